// Value conversion and field text.
#include "toolkit/qvconv.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "toolkit/qvfield.h"
#include "toolkit/qvmask.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvtime.h"
#include "toolkit/qvunits.h"

namespace {

// The power each of the types 5-8 raises to.
double type_power(uint8_t type, double power) {
  switch (type) {
    case 5: return power;
    case 6: return 0.5;
    case 7: return 0.25;
    default: return 1.0 / 3.0;
  }
}

// Whether value to the power p is defined: not at 0 or below for a power of 0 or below, and not
// below 0 for a fractional power (a square or other root of a negative value).
bool power_defined(double value, double p) {
  if (value <= 0 && p <= 0) return false;
  return !(value < 0 && p != std::trunc(p));
}

// The value conversion (at 0) or text conversion (at 37) of a field, terminated.
void field_conversion(const QvField* f, bool text, char* out, bool check) {
  const char* src = f->conv_spec + (text ? QV_TEXT_CONV_OFFSET : 0);
  size_t room = text ? QV_CONV_SPEC_SIZE - QV_TEXT_CONV_OFFSET : QV_TEXT_CONV_OFFSET;
  size_t n = strnlen(src, room);
  if (n >= room) n = room - 1;
  memcpy(out, src, n);
  out[n] = '\0';
  if (check && !valid_conversion(out, text)) strcpy(out, text ? "%-*.*s" : "%*.*f");
}

// Bytes of the first whole UTF-8 characters of text within max bytes, and their count.
size_t utf8_prefix(const char* text, size_t max, int* chars) {
  size_t i = 0;
  int n = 0;
  while (i < max && text[i]) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A byte that starts no valid sequence counts as one character.
    for (size_t k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    }
    if (i + len > max) break;
    i += len;
    ++n;
  }
  if (chars) *chars = n;
  return i;
}

}  // namespace

// A conversion of a field is used only in the forms the conversion builder writes, so a field
// read from a file can never make printf read what was not passed.
bool valid_conversion(const char* conv, bool text) {
  if (conv[0] != '%') return false;
  const char* p = conv + 1;
  while (*p == '-' || *p == '0') ++p;
  if (strncmp(p, "*.*", 3) != 0) return false;
  p += 3;
  if (text) return p[0] == 's' && p[1] == '\0';
  return strchr("fFeEgG", p[0]) && p[0] != '\0' && p[1] == '\0';
}


double transform_val(uint8_t type, double value, double power, double fallback) {
  switch (type) {
    case 1: return value <= 0 ? fallback : log10(value);
    case 2: return value <= 0 ? fallback : log2(value);
    case 3: return value <= 0 ? fallback : log(value);
    case 4: return exp(value);
    case 5:
    case 6:
    case 7:
    case 8: {
      double p = type_power(type, power);
      if (!power_defined(value, p)) return fallback;
      return pow(value, p);
    }
    default: return value;
  }
}

double inv_transform_val(uint8_t type, double value, double power, double fallback) {
  switch (type) {
    case 1: return pow(10.0, value);
    case 2: return pow(2.0, value);
    case 3: return exp(value);
    case 4: return value <= 0 ? fallback : log(value);
    case 5:
    case 6:
    case 7:
    case 8: {
      double p = type_power(type, power);
      if (p == 0) return fallback;
      double ip = 1.0 / p;
      if (!power_defined(value, ip)) return fallback;
      return pow(value, ip);
    }
    default: return value;
  }
}

bool inv_transform_defined(uint8_t type, double value, double power) {
  switch (type) {
    case 4: return value > 0;
    case 5:
    case 6:
    case 7:
    case 8: {
      // The power must give value from some plain one (no root is below 0) and be undone at it.
      double p = type_power(type, power);
      return p != 0 && power_defined(value, p) && power_defined(value, 1.0 / p);
    }
    default: return true;
  }
}

double eu_pcntfs_conv(int16_t to_percent, double value, double eu_low, double eu_high) {
  double span = eu_high - eu_low;
  if (fabs(span) < DBL_MIN) {
    Qvmsgtxt(7151, PW_err_msg, nullptr, 128);
    return DBL_MIN;
  }
  if (to_percent) return (value - eu_low) * 100.0 / span;
  return eu_low + value * span / 100.0;
}

double convert_value(const double* value, const QvField* f, int16_t skip_default,
                     int16_t inverse) {
  double v = *value;
  if (skip_default && v == f->default_value) return v;
  const UcTabEntry* e = f->uc_index ? uc_entry(f->uc_index) : nullptr;
  // The zero offset shifts the value in the point's units, before it is converted into the
  // field's: a shift has no zero point, so only the entry's factor applies to it (an offset of
  // 10 degC is 18 degF; taken as a temperature, 50 degF, 32 degF was added a second time).
  if (!inverse) {
    double r = e ? v * e->factor + e->offset + f->zero_offset * e->factor : v + f->zero_offset;
    if (f->transform_type != 0)
      r = transform_val(f->transform_type, r, f->transform_power, f->default_value);
    return r;
  }
  if (f->transform_type != 0)
    v = inv_transform_val(f->transform_type, v, f->transform_power, f->default_value);
  const UcTabEntry* r = e ? uc_entry(e->reverse) : nullptr;
  if (!e || !r) return v - f->zero_offset;
  return (v - f->zero_offset * e->factor) * r->factor + r->offset;
}

int to_record_units(double value, int kind, const QvField* source, const char* units,
                    const char* record, double* out) {
  if (kind == SEND_BARE) {
    *out = value;
    return 1;
  }
  if (source && source->transform_type) {
    // A slope or a span taken on a log or other scale is no ratio of the plain units at all.
    if (kind == SEND_RATIO) {
      QvSetErrMsg(26248, record ? record : "");
      return 0;
    }
    // A line drawn on the scale can reach where no plain value lies (below 0 on a root scale).
    if (!inv_transform_defined(source->transform_type, value, source->transform_power)) {
      QvSetErrMsg(26249, record ? record : "");
      return 0;
    }
    value = inv_transform_val(source->transform_type, value, source->transform_power,
                              source->default_value);
  }
  // A value shown holds the field's zero offset (in the point's units, so by the factor of the
  // field's own conversion); a ratio has none, the offset cancels in it.
  if (source && kind == SEND_VALUE) {
    const UcTabEntry* own = source->uc_index ? uc_entry(source->uc_index) : nullptr;
    value -= own ? source->zero_offset * own->factor : source->zero_offset;
  }
  const char* from = source ? source->units : "";
  const char* to = units ? units : "";
  int conversion = 0;
  get_uc_info(0, from, to, 0, 0, &conversion);
  const UcTabEntry* e = conversion ? uc_entry(conversion) : nullptr;
  if (!e && strcmp(from, to) != 0) {
    QvSetErrMsg(26242, to, from);
    return 0;
  }
  if (e) value = kind == SEND_RATIO ? value * e->factor : value * e->factor + e->offset;
  *out = value;
  return 1;
}

char* centre_justify(char* text, int width, int pad) {
  if (!text) return nullptr;
  int len = static_cast<int>(strlen(text));
  while (len > 1 && strchr("\t\n\v\f\r ", text[len - 1])) --len;
  int n = (width - len) / 2;
  if (n <= 0) return text;
  char fill = pad == 1 ? '0' : ' ';
  memmove(text + n, text, static_cast<size_t>(len));
  memset(text, fill, static_cast<size_t>(n));
  for (int i = n + len; i < width; ++i) text[i] = fill;
  text[width] = '\0';
  return text;
}

char* create_fld_data_str(char* out, const QvField* f, const void* value, int16_t state_count,
                          const int32_t* state_colours, const char* state_texts,
                          int32_t* colour, int16_t use_states) {
  if (!out || !f) return nullptr;
  if (!value) value = f->value;
  if (!value) return nullptr;
  const int type = f->rec_type;
  const bool state_type = type == 2 || type == 6;
  const int width = f->width;
  const size_t cap = static_cast<size_t>(width) + 1;

  int kind = f->format_kind;
  if (kind == 0) {
    if (type == 1 || state_type) kind = QV_KIND_NUMBER;
    else if (type == 5) kind = f->subindex == 2 ? QV_KIND_NUMBER : QV_KIND_DATE_TIME;
    else if (type == 3) kind = QV_KIND_TEXT;
    else return nullptr;
  }

  bool text_path = (state_type && f->state_text) || kind == QV_KIND_TEXT;
  bool no_value = false;
  bool is_default = false;
  const bool numeric_value = type == 1 || type == 4 || (state_type && !f->state_text);
  double v = 0;
  if (numeric_value || state_type || kind != QV_KIND_TEXT) v = *static_cast<const double*>(value);
  if (numeric_value) {
    if ((f->flags & QVF_DEFAULT_IS_NODATA) && v == f->default_value) {
      if (f->no_value_text == 1) no_value = true;
      else is_default = true;
    }
    if (!no_value && f->data_class == 2) {
      text_path = true;
      if (is_default) no_value = true;
    }
  }

  int centre_width = width;
  if (no_value) {
    char conv[QV_CONV_SPEC_SIZE];
    field_conversion(f, true, conv, true);
    char text[129];
    int attr = 0;
    Qvmsgtxt(25010, text, &attr, width > 0 && width < 128 ? width : 128);
    if (colour) *colour = attr;
    snprintf(out, cap, conv, width, width, text);
  } else if (text_path) {
    char conv[QV_CONV_SPEC_SIZE];
    field_conversion(f, true, conv, true);
    if (state_type) {
      // State values always show their state: callers pass use_states, and the value is never
      // a text.
      (void)use_states;
      int count = state_count <= 0 ? 16 : state_count;
      int state = static_cast<int>(std::trunc(v));
      int prec = width < 20 ? width : 20;
      if (state < 0 || state >= count || std::isnan(v)) {
        out[0] = '\0';
      } else if (state_texts) {
        char text[21];
        memcpy(text, state_texts + 21 * state, 20);
        text[20] = '\0';
        snprintf(out, cap, conv, width, prec, text);
      } else {
        char text[32];
        snprintf(text, sizeof text, "State#%d", state);
        snprintf(out, cap, conv, width, prec, text);
      }
      if (state >= 0 && state < count && state_colours && colour)
        *colour = state_colours[state];
    } else if (f->data_class == 2 && numeric_value) {
      char text[129];
      int attr = 0;
      Qvmsgtxt(static_cast<int>(std::trunc(v)), text, &attr, width > 0 && width < 128 ? width : 128);
      if (colour) *colour = attr;
      snprintf(out, cap, conv, width, width, text);
    } else {
      const char* text = static_cast<const char*>(value);
      int chars = 0;
      // Whole characters of the first width bytes: the precision counts bytes.
      size_t bytes = utf8_prefix(text, static_cast<size_t>(width), &chars);
      snprintf(out, cap, conv, static_cast<int>(bytes), static_cast<int>(bytes), text);
      if (*out) centre_width = chars;
    }
  } else if (kind == QV_KIND_DATE_TIME) {
    char conv[QV_TEXT_CONV_OFFSET + 1];
    field_conversion(f, false, conv, false);
    Qvdstrftime(out, static_cast<uint16_t>(cap > 0xFFFF ? 0xFFFF : cap), conv, 't', v);
    return out;
  } else if (kind == QV_KIND_NUMBER) {
    char conv[QV_TEXT_CONV_OFFSET + 1];
    field_conversion(f, false, conv, true);
    double shown = (is_default || state_type) ? v : convert_value(&v, f, 0, 0);
    const int needed = snprintf(out, cap, conv, width, static_cast<int>(f->precision), shown);
    if (needed > width) {
      // A number wider than the field would show cut as another number (123456 as 1234):
      // the field is filled with '*' instead.
      memset(out, '*', static_cast<size_t>(width));
      out[width] = '\0';
      return out;
    }
    if (f->justify == 1) {
      centre_justify(out, width, f->pad);
    } else if (f->justify == 0 && f->pad == 1) {
      for (int i = static_cast<int>(strlen(out)) - 1; i >= 1 && out[i] == ' '; --i) out[i] = '0';
    }
    return out;
  } else {
    return nullptr;
  }
  if (f->justify == 1) centre_justify(out, centre_width, f->pad);
  return out;
}
