// AlarmSetup's layout engine: the date codes and patterns, the fields on the sample line and
// the rules by which a field is placed, widened or refused.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "admin/AlarmSetup/alarmsetup.h"

// Keeps one layout in two matching forms: GstAlmFormat holds a start and width for each field, and
// GszDispMsg shows which letter occupies which column. NewStart, NewLen and DisplayDate decide by
// reading the sample line, then update both forms, so a change to one alone makes later placements
// wrong. GszDate is the third shared piece, as its length sets where fields may begin. Code that
// replaces the whole record must blank the sample and empty GszDate before DisplayCfg, which
// places the fields first and the date last.
AlEvFormat GstAlmFormat;
char GszDispMsg[kSampleColumns + 1];
char GszDate[64] = "";
int bDataChanged = 0;

namespace {

// The pattern letters of the date codes, CP866.
constexpr char kDay[] = "\x84\x84", kMonth[] = "\x8C\x8C", kYear2[] = "\x83\x83",
               kYear4[] = "\x83\x83\x83\x83", kHour[] = "\xE7\xE7", kMinute[] = "\xAC\xAC",
               kSecond[] = "\xE1\xE1";
constexpr char kDefaultPattern[] =
    "\x84\x84/\x8C\x8C/\x83\x83\x83\x83 \xE7\xE7:\xAC\xAC:\xE1\xE1";  // ДД/ММ/ГГГГ чч:мм:сс

// The range test comes first because ispunct on bytes from 0x80 up depends on the locale, and
// those bytes are CP866 letters here.
bool Separator(unsigned char c) { return c == ' ' || (c < 0x80 && std::ispunct(c)); }

// CP866 has one byte per character, so the byte length is also the number of columns; it is 0
// while no pattern is in force.
int DateLength() { return int(std::strlen(GszDate)); }

// Columns off the line are skipped, so the terminator at index 160 is never overwritten.
void Fill(int from, int count, char c) {
  for (int i = from; i < from + count && i < kSampleColumns; ++i)
    if (i >= 0) GszDispMsg[i] = c;
}

void Draw(int start, int width, char letter) {
  if (width <= 0) return;
  if (letter == 'M') {
    Fill(start, 1, '.');
    Fill(start + 1, width - 1, 'M');
  } else {
    Fill(start, width, letter);
  }
}

// A column off the line counts as taken, so callers that let a field touch the line's end test
// that edge themselves.
bool Blank(int c) { return c >= 0 && c < kSampleColumns && GszDispMsg[c] == ' '; }

// The field a pattern letter (CP866) names: 0 day .. 5 second, -1 none.
int FieldLetter(unsigned char c) {
  // The parameter must be unsigned: as a negative char, a byte such as 0x84 would match no case.
  // Letter case matters too, since M is the month and m the minute.
  switch (c) {
    case 'D': case 0x84: return 0;
    case 'M': case 0x8C: return 1;
    case 'Y': case 0x83: return 2;
    case 'h': case 0xE7: return 3;
    case 'm': case 0xAC: return 4;
    case 's': case 'c': case 0xE1: return 5;
    default: return -1;
  }
}

}  // namespace

// Until this has run the array holds zero bytes, which Blank does not accept, so no field could be
// placed.
void BlankSample() {
  std::memset(GszDispMsg, ' ', kSampleColumns);
  GszDispMsg[kSampleColumns] = 0;
}

// The pointers lead into GstAlmFormat itself, so writing through them edits the layout. For an
// unknown letter they are left unset.
bool FieldOf(char letter, int** start, int** width) {
  AlEvFormat& f = GstAlmFormat;
  switch (letter) {
    case 'S': *start = &f.serverPos, *width = &f.serverWidth; return true;
    case 'G': *start = &f.groupPos, *width = &f.groupWidth; return true;
    case 'R': *start = &f.recordPos, *width = &f.recordWidth; return true;
    case 'V': *start = &f.valuePos, *width = &f.valueWidth; return true;
    case 'U': *start = &f.unitsPos, *width = &f.unitsWidth; return true;
    case 'D': *start = &f.descriptionPos, *width = &f.descriptionWidth; return true;
    case 'C': *start = &f.commentPos, *width = &f.commentWidth; return true;
    case 'P': *start = &f.markerPos, *width = &f.markerWidth; return true;
    case 'M': *start = &f.millisPos, *width = &f.millisWidth; return true;
    default: return false;
  }
}

char* make_date_format(const char* codes, char* pattern) {
  // Codes that do not begin with a field (none at all among them) are printed as the default
  // date: the line shows that date, so that what is edited is what is printed.
  if (!codes || !codes[0] || !std::strchr("0123458", codes[0])) codes = kDefaultDateFormat;
  // Each digit grows into its letters and separators are copied, so "0/1/8" becomes 10 columns.
  std::string out;
  for (const char* p = codes; *p; ++p) {
    switch (*p) {
      case '0': out += kDay; break;
      case '1': out += kMonth; break;
      case '2': out += kYear2; break;
      case '8': out += kYear4; break;
      case '3': out += kHour; break;
      case '4': out += kMinute; break;
      case '5': out += kSecond; break;
      default:
        if (!Separator(static_cast<unsigned char>(*p))) {
          std::snprintf(pattern, 64, "%s", kDefaultPattern);
          return pattern;
        }
        out += *p;
    }
  }
  std::snprintf(pattern, 64, "%s", out.c_str());
  return pattern;
}

int ParseDatePattern(const char* pattern, char codes[28]) {
  // Letters and separators are gathered per field and written out in code order, each separator
  // staying with the field it followed: "MM-DD" gives "01-".
  struct Field {
    int count = 0;
    std::string separators;
  } fields[6];
  int current = -1;
  bool seen[6] = {};
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern); *p; ++p) {
    int field = FieldLetter(*p);
    if (field >= 0) {
      if (field != current) {
        if (seen[field]) return -1;  // the field starts again after another one
        seen[field] = true;
        current = field;
      } else if (!fields[field].separators.empty()) {
        return -1;
      }
      ++fields[field].count;
    } else if (current < 0) {
      // Whatever precedes the first field is dropped, not refused.
      continue;  // before the first field
    } else if (Separator(*p)) {
      // Separators past the third are dropped, so six fields need at most 24 characters of the 27
      // that codes can hold.
      if (fields[current].separators.size() < 3) fields[current].separators += char(*p);
    } else {
      return -1;
    }
  }
  // A pattern that names no field would show a line without a date, which no reader prints:
  // every line begins with a date, the default one when the codes name no field.
  if (current < 0) return -1;
  // The year has no fixed code: two letters give 2 and four give 8.
  static const char kCodes[6] = {'0', '1', 0, '3', '4', '5'};
  std::string out;
  for (int i = 0; i < 6; ++i) {
    if (!seen[i]) continue;
    int n = fields[i].count;
    if (i == 2) {
      if (n != 2 && n != 4) return -1;
      out += n == 2 ? '2' : '8';
    } else {
      if (n != 2) return -1;
      out += kCodes[i];
    }
    out += fields[i].separators;
  }
  if (out.size() > 27) return -1;
  std::snprintf(codes, 28, "%s", out.c_str());
  return 0;
}

bool DisplayDate(const char* pattern, const char* codes) {
  AlEvFormat& f = GstAlmFormat;
  int oldLength = DateLength();
  // The milliseconds stand directly after the date and would block a longer pattern, so they are
  // lifted off before the test and put back below.
  if (f.millisWidth > 0) Fill(f.millisPos, f.millisWidth, ' ');
  int length = int(std::strlen(pattern));
  // Every column the new date takes, and the free one after it, must be the date's or blank:
  // a longer pattern must not run over the next field.
  bool fits = length < kSampleColumns && length < int(sizeof GszDate);
  for (int c = 0; fits && c <= length; ++c) fits = GszDispMsg[c] == ' ' || GszDispMsg[c] == 'T';
  if (fits) {
    std::snprintf(GszDate, sizeof GszDate, "%s", pattern);
    std::snprintf(f.dateFormat, sizeof f.dateFormat, "%s", codes);
    Fill(0, length, 'T');
    // Going from 19 columns to 17 frees columns 17 and 18.
    if (length < oldLength) Fill(length, oldLength - length, ' ');
  }
  if (f.millisWidth > 0) {
    // Read again on purpose: this is the new length if the date was taken and the old one if
    // refused. After a 17-column date, columns 17 to 21 must be blank: four for the field and one
    // gap. Otherwise the milliseconds go off.
    int at = DateLength();
    bool free = true;
    for (int c = at; c <= at + f.millisWidth; ++c) free = free && Blank(c);
    if (free) {
      f.millisPos = at;
      Draw(at, f.millisWidth, 'M');
    } else {
      f.millisWidth = f.millisPos = 0;
    }
  }
  return fits;
}

void NewStart(int* start, int* width, char letter, int newStart) {
  if (newStart == 0) {
    if (*width > 0 && *start > 0) Fill(*start, *width, ' ');
    *width = *start = 0;
    return;
  }
  bool fresh = false;
  if (*width == 0) {
    // These two get their width from SetAutoField, so a start alone cannot switch them on.
    if (letter == 'P' || letter == 'M') {
      *start = 0;
      return;
    }
    *width = 1;
    fresh = true;
  }
  int dateLength = DateLength();
  // With a 19-column date, a start of 1 to 18 becomes 20, leaving column 19 free.
  if (letter != 'M' && newStart <= dateLength - 1) newStart = dateLength + 1;
  if (newStart + *width > kSampleColumns) {
    if (fresh) *width = 0;
    return;
  }
  int oldWidth = fresh ? 0 : *width;
  // The field's own columns are cleared first so that it can move to a place overlapping its old
  // one.
  if (oldWidth > 0 && *start >= dateLength) Fill(*start, oldWidth, ' ');
  bool placed = false;
  if (*width == 1) {
    // A one-column field slides right to the first column that is blank on both sides.
    for (int c = newStart; c < kSampleColumns && !placed; ++c) {
      bool free = GszDispMsg[c] == letter ||
                  (Blank(c) && (c == 0 || Blank(c - 1)) && (c + 1 >= kSampleColumns || Blank(c + 1)));
      if (free) {
        *start = c;
        placed = true;
      }
    }
  } else {
    // A wider field is not moved along: it fits where asked or stays put. Start 20 with width 16
    // needs columns 19 to 36 free, which keeps a gap on each side.
    bool ok = letter == 'M' || Blank(newStart - 1);
    for (int c = newStart; ok && c <= newStart + *width && c < kSampleColumns; ++c)
      ok = Blank(c) || GszDispMsg[c] == letter;
    if (ok) {
      *start = newStart;
      placed = true;
    }
  }
  if (!placed && fresh) {  // nowhere to go and nowhere it was
    *width = 0;
    *start = 0;
    return;
  }
  // After a refusal this redraws the field at its old start, restoring the columns cleared above.
  Draw(*start, *width, letter);
}

void NewLen(int* start, int* width, char letter, int newWidth) {
  if (newWidth == 0 && *width > 0) {
    if (*start > 0) Fill(*start, *width, ' ');
    *width = *start = 0;
    // Redraws the remaining fields, the date and the controls. It cannot loop, as DisplayCfg
    // places fields through NewStart.
    DisplayCfg();
    return;
  }
  // A field without a place takes no width; it needs a start first.
  if (*start == 0) return;
  int dateLength = DateLength();
  if (*start < dateLength && !(letter == 'M' && *start == dateLength)) {
    *width = *start = 0;
    return;
  }
  if (*start + newWidth > kSampleColumns) return;
  Fill(*start, *width, ' ');
  bool ok = true;
  for (int c = *start; ok && c < *start + newWidth; ++c)
    ok = Blank(c) || GszDispMsg[c] == letter || GszDispMsg[c] == '.';
  // If the new width does not fit, the old one is kept and drawn again, but the milliseconds go
  // off instead.
  if (ok) {
    *width = newWidth;
  } else if (letter == 'M') {
    *width = *start = 0;
    return;
  }
  Draw(*start, *width, letter);
}

void SetAutoField(char letter, int on) {
  AlEvFormat& f = GstAlmFormat;
  int dateLength = DateLength();
  if (letter == 'M') {
    if (!on) {
      NewLen(&f.millisPos, &f.millisWidth, 'M', 0);
      return;
    }
    f.millisPos = dateLength;
    NewLen(&f.millisPos, &f.millisWidth, 'M', 4);
  } else if (letter == 'P') {
    if (!on) {
      NewLen(&f.markerPos, &f.markerWidth, 'P', 0);
      return;
    }
    // With a 19-column date and milliseconds in 19 to 22, the marker starts at 24; without them,
    // at 20. A marker already shown keeps its start.
    if (f.markerWidth == 0 || f.markerPos == 0)
      f.markerPos = f.millisWidth > 0 ? f.millisPos + 5 : dateLength + 1;
    NewLen(&f.markerPos, &f.markerWidth, 'P', 3);
  }
}

void ClearCfg() {
  AlEvFormat& f = GstAlmFormat;
  for (char letter : {'S', 'G', 'R', 'V', 'U', 'D', 'C', 'P', 'M'}) {
    int *start, *width;
    FieldOf(letter, &start, &width);
    *start = *width = 0;
  }
  // Clears the bytes behind the text as well, since layouts are compared byte by byte to detect
  // changes.
  std::memset(f.dateFormat, 0, sizeof f.dateFormat);
  std::snprintf(f.dateFormat, sizeof f.dateFormat, "%s", kDefaultDateFormat);
  f.defaultsMark28 = 2;
  f.defaultsMark32 = 0;
  f.displayFlags = uint8_t(f.displayFlags & ~(AlEvFlagA::SortByLevel | AlEvFlagA::AutoOpen));
  f.displayFlags2 = uint8_t(f.displayFlags2 &
                            ~(AlEvFlagB::OldestFirst | AlEvFlagB::NoGroupSelector |
                              AlEvFlagB::KeepToFront | AlEvFlagB::CloseButton |
                              AlEvFlagB::FullWidth));
  f.alarmLines = f.unused116 = f.noAckButton = f.windowPosition = f.verticalOffset = 0;
  // Letters left from the old layout would count as taken columns when DisplayCfg places the new
  // one.
  BlankSample();
  GszDate[0] = 0;
  DisplayCfg();
  ChgMsg();
  bDataChanged = 1;
}

void DefaultCfg() {
  DefaultAlmEvCfg(&GstAlmFormat);
  BlankSample();
  GszDate[0] = 0;
  DisplayCfg();
  ChgMsg();
  bDataChanged = 1;
}

void DisplayCfg() {
  AlEvFormat& f = GstAlmFormat;
  // A field whose columns do not lie on the line (a damaged file) is shown as not shown; the
  // milliseconds are 4 wide or off.
  for (char letter : {'S', 'G', 'R', 'V', 'U', 'D', 'C', 'P', 'M'}) {
    int *start, *width;
    FieldOf(letter, &start, &width);
    // The start is checked before the subtraction, which avoids the overflow that adding a huge
    // width could cause. Start 150 with width 20 fails, as only 10 columns remain.
    bool on = *width > 0 && *start >= 0 && *start < kSampleColumns &&
              *width <= kSampleColumns - *start && (letter != 'M' || *width == 4);
    if (!on) *start = *width = 0;
  }
  // M is left out because its place depends on the date; DisplayDate sets it.
  for (char letter : {'S', 'G', 'R', 'V', 'U', 'D', 'C', 'P'}) {
    int *start, *width;
    FieldOf(letter, &start, &width);
    NewStart(start, width, letter, *start);
  }
  // One byte longer than the record's field, and read with a precision, because that field may be
  // full with no terminator.
  char codes[sizeof f.dateFormat + 1];
  std::snprintf(codes, sizeof codes, "%.*s", int(sizeof f.dateFormat), f.dateFormat);
  char pattern[64];
  make_date_format(codes, pattern);
  // Comes after the fields so that a date running over one of them is refused.
  DisplayDate(pattern, codes);
  ShowCfgControls();
}
