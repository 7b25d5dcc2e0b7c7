// Display masks, conversion specifications and typed-character checks.
#include "toolkit/qvmask.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "toolkit/qvfield.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"

// Builds the display masks of fields, checks masks that callers supply, and translates between
// masks such as "DD/MM/YY" and strftime or printf formats. Qvmake_mask derives a mask from record
// type, width and decimals; Qvvalid_mask tidies a mask in place and, when it passes, stores it in
// the field. Qvmake_conv_spec turns the result into a pair of output formats, through
// Qvmake_time_fmt_str for dates and Qvjust_and_pad otherwise. QvDataVerify applies QvIsValidChar
// to text byte by byte. Failed mask checks leave their message in the shared PW_err_msg.
const char TMnems[] = "DMYhmst ";
const char NMnems[] = "xXeE+-.";
const char def_cspec[] = "%d/%m/%y %H:%M:%S";

namespace {

const char kDateTimeMask[] = "DD/MM/YY hh:mm:ss.ttt";
const char kDateMask[] = "DD-MMM-YYYY";
// Shared by all calls that pass no buffer, so the next such call overwrites the earlier result.
char buf[37];  // mask result when the caller gives no buffer

int clamp_width(int width) {
  if (width < 0) return 0;
  return width > QV_MAX_MASK ? QV_MAX_MASK : width;
}

// Needs width + 1 bytes in mask, as the terminator follows the last copied character.
void cut_copy(char* mask, const char* text, int width) {
  size_t n = strnlen(text, static_cast<size_t>(width));
  memcpy(mask, text, n);
  mask[n] = '\0';
}

// Fits the date-time template to the width, then rebuilds the fraction to the wanted decimals.
// Width 20 with 3 decimals leaves 3 places after "ss", so the mask ends in "ss.tt".
void date_time_mask(char* mask, int width, int decimals) {
  cut_copy(mask, kDateTimeMask, width);
  char* s = strchr(mask, 's');
  // Below width 16 the cut falls before the seconds, and the shortened template stands as it is.
  if (!s) return;
  while (*s == 's') ++s;
  *s = '\0';
  int len = static_cast<int>(s - mask);
  int room = width - len;
  // A point with no digit after it would be useless, so at least two free places are required.
  if (room >= 2 && decimals > 0) {
    mask[len++] = '.';
    int t = decimals < room - 1 ? decimals : room - 1;
    for (int i = 0; i < t; ++i) mask[len++] = 't';
    mask[len] = '\0';
  }
}

void number_mask(char* mask, int width, int decimals) {
  memset(mask, 'X', static_cast<size_t>(width));
  mask[width] = '\0';
  // Width 8 with 2 decimals puts the point at index 5, giving "XXXXX.XX". When the decimals leave
  // no place for a point, the mask stays all 'X'.
  if (decimals > 0 && width - decimals - 1 >= 0) mask[width - decimals - 1] = '.';
}

bool is_ascii_punct(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // ispunct needs a value in unsigned char range, and the 0x80 bound keeps national letters out
  // whatever the locale says.
  return u < 0x80 && ispunct(u);
}

// Appends text to out when it fits within max characters; false when it does not.
bool append(char* out, size_t& len, size_t max, const char* text) {
  size_t n = strlen(text);
  if (len + n > max) return false;
  memcpy(out + len, text, n);
  len += n;
  out[len] = '\0';
  return true;
}

}  // namespace

// Writes at most QV_MAX_MASK characters and a terminator into mask. An unknown rec_type returns
// null with both mask and format_kind untouched.
char* Qvmake_mask(char* mask, int rec_type, int subindex, int data_class, int16_t* format_kind,
                  int width, int decimals) {
  if (!mask) return nullptr;
  width = clamp_width(width);
  int16_t kind;
  switch (rec_type) {
    case 2:
    case 6:
      number_mask(mask, width, 0);
      kind = subindex == 1 ? QV_KIND_TEXT : QV_KIND_NUMBER;
      break;
    case 1:
    case 4:
      if (data_class == 1) {
        date_time_mask(mask, width, decimals);
        kind = QV_KIND_DATE_TIME;
      } else {
        number_mask(mask, width, decimals);
        kind = QV_KIND_NUMBER;
      }
      break;
    case 3:
      number_mask(mask, width, 0);
      kind = QV_KIND_TEXT;
      break;
    case 5:
      if (subindex == 0) {
        date_time_mask(mask, width, decimals);
        kind = QV_KIND_DATE_TIME;
      } else if (subindex == 2) {
        number_mask(mask, width, decimals);
        kind = QV_KIND_NUMBER;
      } else {
        cut_copy(mask, kDateMask, width);
        kind = QV_KIND_DATE_TIME;
      }
      break;
    default:
      return nullptr;
  }
  if (format_kind) *format_kind = kind;
  return mask;
}

// Returns 1 when the mask is accepted and 0 when it is refused. The mask is edited in place even
// when it is then refused, and field may be null for a check alone.
int Qvvalid_mask(char* mask, int format_kind, QvField* field) {
  if (!mask) return 0;
  int text_number;
  const char* text_arg;
  bool bad = false;
  int precision = 0;
  switch (format_kind) {
    case QV_KIND_DATE_TIME:
      del_str_space(mask, 'l', nullptr);
      text_number = 25018;
      text_arg = TMnems;
      for (const char* p = mask; *p; ++p) {
        if (!strchr(TMnems, *p) && !is_ascii_punct(*p)) bad = true;
        // For dates the precision is the number of 't' letters, so "ss.ttt" gives 3.
        if (*p == 't') ++precision;
      }
      break;
    case QV_KIND_NUMBER: {
      del_str_space(mask, 'b', nullptr);
      text_number = 25019;
      text_arg = NMnems;
      const char* point = nullptr;
      for (const char* p = mask; *p; ++p) {
        if (!strchr(NMnems, *p)) bad = true;
        if (*p == '.') {
          if (point) bad = true;
          point = p;
        }
      }
      // The precision is the count of characters after the point: 2 for "XXXXX.XX".
      if (point) precision = static_cast<int>(strlen(point + 1));
      break;
    }
    case QV_KIND_TEXT:
      del_str_space(mask, 'b', nullptr);
      text_number = 25020;
      text_arg = "X";
      // Only the length of a text mask counts, so whatever was typed becomes 'X' and nothing is
      // refused.
      for (char* p = mask; *p; ++p) *p = 'X';
      break;
    default:
      snprintf(PW_err_msg, sizeof PW_err_msg, "Qvvalid_mask(): Invalid Data Type");
      return 0;
  }
  if (bad) {
    QvSetErrMsg(text_number, text_arg);
    return 0;
  }
  // An empty mask is accepted but not stored: the field keeps its old mask, while the message is
  // still set.
  if (!*mask) {
    QvSetErrMsg(text_number, text_arg);
    return 1;
  }
  if (field) {
    size_t n = strnlen(mask, QV_MAX_MASK);
    memcpy(field->mask, mask, n);
    field->mask[n] = '\0';
    field->width = static_cast<uint16_t>(n);
    field->format_kind = static_cast<int16_t>(format_kind);
    field->precision = static_cast<int16_t>(precision);
  }
  return 1;
}

// Replaces each run of one letter by a single conversion, the run's length choosing the form:
// "DD-MMM-YYYY" becomes "%d-%b-%Y". Spaces, 't' and ASCII punctuation are copied, other characters
// dropped. The out buffer needs 37 bytes.
char* Qvmake_time_fmt_str(const char* mask, char* out) {
  if (!out) return out;
  out[0] = '\0';
  if (!mask) return out;
  // Formats are cut at 36 characters; a conversion is never split.
  const size_t max = 36;
  size_t len = 0;
  for (const char* p = mask; *p && len <= 35;) {
    char c = *p;
    bool hour = c == 'h' || c == 'H';
    size_t n = 1;
    while (p[n] && (hour ? (p[n] == 'h' || p[n] == 'H') : p[n] == c)) ++n;
    const char* conv = nullptr;
    switch (c) {
      case 'D': conv = "%d"; break;
      case 'h':
      case 'H': conv = "%H"; break;
      case 'M': conv = n >= 4 ? "%B" : n == 3 ? "%b" : "%m"; break;
      case 'Y': conv = n >= 3 ? "%Y" : "%y"; break;
      case 'm': conv = "%M"; break;
      case 's': conv = "%S"; break;
      default: break;
    }
    if (conv) {
      if (!append(out, len, max, conv)) break;
      p += n;
      continue;
    }
    if (c == 't' || c == ' ' || is_ascii_punct(c)) {
      char one[2] = {c, '\0'};
      // A lone '%' would start a conversion: it is written as "%%".
      if (!append(out, len, max, c == '%' ? "%%" : one)) break;
    }
    ++p;
  }
  return out;
}

// The reverse of Qvmake_time_fmt_str. If order is given it needs room for 7 entries and receives
// the parts in sequence: 0 day, 1 month, 2 year, 3 hour, 4 minute, 5 second, 6 for the first
// literal 't'. Entries past the last part found are not written. A null spec uses def_cspec,
// giving "DD/MM/YY hh:mm:ss" and 0 to 5.
char* Qvmake_date_time_format_from_conv_spec(const char* spec, char* out, int* order) {
  if (!spec) spec = def_cspec;
  if (!out) out = buf;
  size_t len = 0;
  int codes = 0;
  bool first_t = true;
  out[0] = '\0';
  auto code = [&](int c) {
    if (order && codes < 7) order[codes] = c;
    if (codes < 7) ++codes;
  };
  // The longest piece is 4 characters, so starting at 31 at the latest ends at 35 and stays within
  // the 37 bytes of buf.
  for (const char* p = spec; *p && len <= 31; ++p) {
    if (*p == '%') {
      ++p;
      if (!*p) break;
      const char* m = nullptr;
      int c = -1;
      switch (*p) {
        case 'd': m = "DD"; c = 0; break;
        case 'a': m = "DDD"; c = 0; break;
        case 'A': m = "DDDD"; c = 0; break;
        case 'm': m = "MM"; c = 1; break;
        case 'h': m = "MMM"; c = 1; break;
        case 'B': m = "MMMM"; c = 1; break;
        case 'y': m = "YY"; c = 2; break;
        case 'Y': m = "YYYY"; c = 2; break;
        case 'H': m = "hh"; c = 3; break;
        case 'M': m = "mm"; c = 4; break;
        case 'S': m = "ss"; c = 5; break;
        default: break;
      }
      if (m) {
        size_t n = strlen(m);
        memcpy(out + len, m, n);
        len += n;
        code(c);
      } else {
        // An unlisted conversion leaves just its letter, and "%%" thus yields one '%'.
        out[len++] = *p;
      }
    } else {
      out[len++] = *p;
      if (*p == 't' && first_t) {
        first_t = false;
        code(6);
      }
    }
    out[len] = '\0';
  }
  return out;
}

// Fills spec with two printf formats, one for the value at the start and one for text at
// QV_TEXT_CONV_OFFSET; it must hold QV_CONV_SPEC_SIZE bytes. Justification 2 and above aligns
// right, anything lower left.
void Qvjust_and_pad(char* spec, const char* letters, int justification, int pad) {
  if (!spec) return;
  if (!letters) letters = "";
  const char* value_fmt;
  const char* text_conv;
  if (justification >= 2) {
    // These strings pass through snprintf first, hence the doubled '%': with "f" the zero-padded
    // one becomes "%0*.*f", whose width and precision are given when printing.
    value_fmt = pad == 1 ? "%%0*.*%s" : "%%*.*%s";
    text_conv = "%*.*s";
  } else {
    value_fmt = pad == 1 ? "%%-0*.*%s" : "%%-*.*%s";
    text_conv = "%-*.*s";
  }
  snprintf(spec, QV_TEXT_CONV_OFFSET, value_fmt, letters);
  snprintf(spec + QV_TEXT_CONV_OFFSET, QV_CONV_SPEC_SIZE - QV_TEXT_CONV_OFFSET, "%s", text_conv);
}

void Qvmake_conv_spec(char* spec, const char* time_mask, int kind, int subindex,
                      int justification, int pad, int exponent) {
  if (!spec || kind <= 0 || kind > 6) return;
  // A date field of any subindex but 2 prints with the format of its mask.
  if (kind == QV_KIND_DATE_TIME && subindex != 2) {
    char fmt[38];
    Qvmake_time_fmt_str(time_mask, fmt);
    // The format goes in as an argument because its own '%' signs would otherwise be taken as
    // conversions.
    snprintf(spec, QV_TEXT_CONV_OFFSET, "%s", fmt);
    snprintf(spec + QV_TEXT_CONV_OFFSET, QV_CONV_SPEC_SIZE - QV_TEXT_CONV_OFFSET, "%s", fmt);
    return;
  }
  const char* letter = kind == QV_KIND_TEXT ? "s" : exponent ? "E" : "f";
  Qvjust_and_pad(spec, letter, justification, pad);
}

int QvIsValidChar(int32_t ch, int16_t rec_type, int16_t is_float) {
  // These two codes are accepted before the type is looked at, so even an unknown rec_type lets
  // them through.
  if (ch == 0xF0FF || ch == 0xF008) return 1;
  bool digit = ch >= '0' && ch <= '9';
  switch (rec_type) {
    case 1:
    case 4:
      if (digit || ch == '+' || ch == '-') return 1;
      // A decimal comma too: an operator on a machine set up in Russian types "3,5" for 3.5,
      // and the value is read with the comma taken as the point.
      return is_float && (ch == '.' || ch == ',' || ch == 'E' || ch == 'e') ? 1 : 0;
    case 3:
      return 1;
    case 2:
    case 5:
    case 6:
      return digit ? 1 : 0;
    default:
      return 0;
  }
}

// Returns how many leading characters are acceptable: "12a4" with rec_type 2 gives 2. Characters
// are judged singly, so a sign in the middle of a number also passes.
int QvDataVerify(const char* text, int length, int16_t rec_type, int16_t is_float) {
  if (!text) return 0;
  int n = 0;
  while (n < length && text[n] &&
         QvIsValidChar(static_cast<unsigned char>(text[n]), rec_type, is_float))
    ++n;
  return n;
}
