// Per-program fonts from font.cfg and the scaling of windows to them.
#include "suite/dvlfont.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/faultlog.h"
#include "platform/gui/fonts.h"

// Looks up the font a program should use in font.cfg and enlarges its windows to match. The lookup
// goes from this table's key, through the file, to the common setting and then the built-in
// default. The size number in the font name found, divided by the default font's, gives the factor
// by which the arranging functions scale positions and sizes. Scaling starts from a widget's
// present geometry and keeps no record of it, so arranging a window twice scales it twice: a
// factor of 1.5 ends as 2.25.
const FontDefRec FontDef[kFontDefCount] = {
    {0, "Dovrel", "FONT_DOVREL"},
    {1, "AlarmBoard", "FONT_ALARMBOARD"},
    {2, "Access", "FONT_ACCESS"},
    {3, "DataGrid", "FONT_DATAGRID"},
    {4, "EventBoard", "FONT_EVENTBOARD"},
    {5, "IoStatus", "FONT_IOSTATUS"},
    {6, "ServerBoard", "FONT_SERVERBOARD"},
    {7, "SheetPress", "FONT_SHEETPRESS"},
    {8, "RecipePanel", "FONT_RECIPEPANEL"},
    {9, "DbForge", "FONT_DBFORGE"},
    {10, "DbTransfer", "FONT_DBTRANSFER"},
    {11, "PanelSmith", "FONT_PANELSMITH"},
    {12, "SheetCraft", "FONT_SHEETCRAFT"},
    {13, "HistoryView", "FONT_HISTORYVIEW"},
    {14, "IoSetup", "FONT_IOSETPU"},  // the installed files use this spelling
    {15, "AlarmSetup", "FONT_ALARMSETUP"},
    {16, "FaultLog", "FONT_FAULTLOG"},
    {17, "MsgSmith", "FONT_MSGSMITH"},
    {18, "RightSmith", "FONT_RIGHTSMITH"},
    {19, "RecipeSmith", "FONT_RECIPESMITH"},
    {20, "Control", "FONT_CONTROL"},
    {21, "Lockout", "FONT_LOCKOUT"},
    {22, "AlarmGate", "FONT_ALARMGATE"},
    {23, "Dizuvovaz", "FONT_DIZUVOVAZ"},
    {24, "DialogSmith", "FONT_DIALOGSMITH"},
    {25, "ClockSet", "FONT_CLOCKSET"},
};

namespace {

constexpr int kLineMax = 1024;      // lines of up to 1023 characters
constexpr int kConfPathMax = 1007;  // leaves room for "/System/font.cfg"
constexpr const char* kFontFile = "/System/font.cfg";
constexpr const char* kCommonKey = "FONT=";

// The classes whose text font follows the program's font, and those whose list font does.
bool HasTextFont(PtWidget_t* w) {
  for (PtWidgetClassRef_t c : {PtLabel, PtButton, PtText, PtMultiText, PtMenuButton, PtTree,
                               PtNumericFloat, PtNumericInteger, PtComboBox, PtToggleButton,
                               PtOnOffButton})
    if (PtWidgetIsClass(w, c)) return true;
  return false;
}
bool HasListFont(PtWidget_t* w) { return PtWidgetIsClass(w, PtList) || PtWidgetIsClass(w, PtFileSel); }

// Marks where a font name ends and its style suffix begins: what follows the last digit is the
// style. Null when the name has no digit, which callers take as "no style to split off".
const char* LastDigit(const char* s) {
  const char* last = nullptr;
  for (; *s; ++s)
    if (std::isdigit((unsigned char)*s)) last = s;
  return last;
}

PhPoint_t Pos(PtWidget_t* w) {
  PhArea_t a{};
  PtWidgetArea(w, &a);
  return a.pos;
}
PhDim_t Dim(PtWidget_t* w) {
  PhArea_t a{};
  PtWidgetArea(w, &a);
  return a.size;
}
// Coordinates and sizes are 16-bit: a value scaled past its range stays at the end of it
// (it wrapped round to a far place on the other side, or to a small size).
constexpr double kCoordMax = 32767;
void SetPos(PtWidget_t* w, int x, int y) {
  PhPoint_t p{(short)x, (short)y};
  PtSetResource(w, Pt_ARG_POS, &p, 0);
}
void SetDim(PtWidget_t* w, int width, int height) {
  PhDim_t d{(unsigned short)width, (unsigned short)height};
  PtSetResource(w, Pt_ARG_DIM, &d, 0);
}
constexpr double kDimMax = 65535;
int Clamped(double scaled, double low, double high) {
  // Both limits are tested before the cast, because converting a double outside int's range is
  // undefined. The fraction is cut off, not rounded: 7 * 1.5 = 10.5 gives 10.
  if (!(scaled < high)) return (int)high;  // also a factor that is no number
  if (scaled < low) return (int)low;
  return (int)scaled;
}
// For example, 30000 * 1.5 = 45000 is held at 32767.
int Scaled(int v, float k) { return Clamped((double)v * k, -kCoordMax - 1, kCoordMax); }
int ScaledDim(int v, float k) { return Clamped((double)v * k, 0, kDimMax); }

}  // namespace

// ---- saved fonts ----

int rm_sc(char* line) {
  // Works in place, which is possible because the result is never longer than the input. Only
  // blanks go, also those inside a value; tabs and the line end stay. "FONT = TextFont12 # big"
  // becomes "FONT=TextFont12".
  if (!line) return 0;
  char* out = line;
  for (char* in = line; *in && *in != '#'; ++in)
    if (*in != ' ') *out++ = *in;
  *out = 0;
  return 0;
}

int RestoreDefaultFont(char* out, int size) {
  // The comparison counts the terminator: size must exceed the name's length. On -2 the buffer is
  // left as it was.
  if (!out || size <= (int)std::strlen(kDvlDefaultFont)) return -2;
  std::strcpy(out, kDvlDefaultFont);
  return 0;
}

// Returns 0 with the value in out, -1 without CONFPATH, -2 when the file cannot be opened or the
// value does not fit, -3 when the key has no value, and -4 when the path is too long or no line
// has the key. Nothing is written to out unless the result is 0.
int FontFindStringWithFont(const char* key, char* out, int size) {
  if (!key) key = kCommonKey;
  // The installation's own tree: the client library's default path is no font setting.
  const char* conf = std::getenv("CONFPATH");
  if (!conf) return -1;
  if (std::strlen(conf) > (size_t)kConfPathMax) return -4;
  std::string path = std::string(conf) + kFontFile;
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return -2;
  char line[kLineMax];
  int status = -4;
  while (std::fgets(line, sizeof line, f)) {
    // The rest of a line longer than a line can be is passed over: read as a line of its own,
    // a comment's tail would be taken for a setting.
    if (!std::strchr(line, '\n')) {
      int c;
      while ((c = std::fgetc(f)) != EOF && c != '\n') {
      }
    }
    // Must come before the search: keys are given as "NAME=" without blanks, and a setting behind
    // a '#' must not be found.
    rm_sc(line);
    // The key may stand anywhere in the line, and the first line holding it decides, even when its
    // value is empty or too long. The "=" in the key keeps "FONT=" from matching a line such as
    // "FONT_ACCESS=...".
    const char* at = std::strstr(line, key);
    if (!at) continue;
    const char* word = at + std::strlen(key);
    while (*word && std::isspace((unsigned char)*word)) ++word;
    size_t len = 0;
    while (word[len] && !std::isspace((unsigned char)word[len])) ++len;
    if (len == 0) status = -3;
    else if (!out || len >= (size_t)size) status = -2;
    else {
      std::memcpy(out, word, len);
      out[len] = 0;
      status = 0;
    }
    break;
  }
  std::fclose(f);
  return status;
}

// The mode says what key points to: an int compared with the record's number for 0, a string
// compared with its name, case included, for 1. A null out merely tests whether the record exists;
// otherwise it must have room for the record's key.
int FontFindDefRecord(char* out, int mode, const void* key) {
  if (mode != 0 && mode != 1) return -1;
  if (!key) return -2;
  for (const FontDefRec& row : FontDef) {
    bool match = mode == 0 ? row.number == *static_cast<const int*>(key)
                           : std::strcmp(row.name, static_cast<const char*>(key)) == 0;
    if (match) {
      if (out) std::strcpy(out, row.key);
      return 0;
    }
  }
  return -2;
}

int FontGetFontByParam(char* out, int size, int mode, const void* key) {
  // One byte more than the record's key field, for the "=" appended below.
  char setting[sizeof FontDef[0].key + 1];
  // An unknown program and any failure to read its setting both fall through to the common
  // setting, then to the default. The result is therefore nonzero only when even the default does
  // not fit in out.
  if (FontFindDefRecord(setting, mode, key) == 0) {
    std::strcat(setting, "=");
    if (FontFindStringWithFont(setting, out, size) == 0) return 0;
  }
  if (FontFindStringWithFont(kCommonKey, out, size) == 0) return 0;
  return RestoreDefaultFont(out, size);
}

int GetSavedFont(char* out, int size) { return FontGetFontByParam(out, size, 1, GszAppName); }

int GetSavedFontByNum(char* out, int size, int number) {
  return FontGetFontByParam(out, size, 0, &number);
}

// Here the key is the text searched for in the file, so it has to bring its own "=".
int GetSavedFontByStr(char* out, int size, const char* key) {
  if (key && FontFindStringWithFont(key, out, size) == 0) return 0;
  if (FontFindStringWithFont(kCommonKey, out, size) == 0) return 0;
  return RestoreDefaultFont(out, size);
}

// ---- factor and font names ----

int FontGetSize(const char* font, int* number) {
  int n = 0;
  if (font) {
    const char* s = font;
    while (*s && !std::isdigit((unsigned char)*s)) ++s;
    while (std::isdigit((unsigned char)*s) && n < 100000) n = n * 10 + (*s++ - '0');
  }
  if (number) *number = n;
  return n != 0 ? 0 : -1;
}

float FontGetCoeff(const char* font) {
  int size = 0, reference = 0;
  FontGetSize(font, &size);
  FontGetSize(kDvlDefaultFont, &reference);
  // The negative factor falls under the "k <= 1" tests of the scaling functions, so a font without
  // a size leaves the window as it is.
  if (size == 0) return -1;
  return (float)size / (float)reference;
}

// Replaces whatever follows the last digit with style: "TextFont09b" and "i" give "TextFont09i",
// and a null style just drops the "b". A name without digits is copied unchanged. The caller
// provides room for the stem, the style and the terminator.
char* FontMakeStrE(char* out, const char* font, const char* style) {
  if (!out) return out;
  if (!font) {
    *out = 0;
    return out;
  }
  const char* last = LastDigit(font);
  if (!last) {
    std::memmove(out, font, std::strlen(font) + 1);
    return out;
  }
  size_t stem = (size_t)(last - font) + 1;
  // Built in a separate string first, so out may be the same buffer as font or style.
  std::string name(font, stem);
  if (style) name += style;
  std::memcpy(out, name.c_str(), name.size() + 1);
  return out;
}

// Needs 16 bytes at out and cuts a longer style to 15 characters. The result is 0 in every case;
// an empty out is what tells that there is no style.
int FontGetStyle(PtWidget_t* widget, char* out) {
  if (!out) return 0;
  *out = 0;
  const char* font = nullptr;
  if (HasTextFont(widget)) font = PtGetString(widget, Pt_ARG_TEXT_FONT);
  else if (HasListFont(widget)) font = PtGetString(widget, Pt_ARG_LIST_FONT);
  if (!font) return 0;
  const char* last = LastDigit(font);
  if (!last) return 0;
  std::snprintf(out, 16, "%s", last + 1);
  return 0;
}

// ---- window scaling ----

int FontSetResOneElem(PtWidget_t* widget, const char* font) {
  float k = FontGetCoeff(font);
  if (k <= 1) return 0;
  FontQueryInfo info;
  // Asked before anything is changed, so a font that cannot be queried leaves the widget
  // untouched.
  if (PfQueryFont(font, &info) != 0) return -1;
  if (PtWidgetIsClass(widget, PtTimer)) return 0;
  FontChangePropPos(widget, k);
  char style[16];
  // The style has to be read before the new font is set, since it comes from the widget's present
  // font name.
  FontGetStyle(widget, style);
  std::vector<char> styled(std::strlen(font) + sizeof style);
  // A widget's own style replaces the one in font; a widget without a style gets font exactly as
  // given.
  const char* fresh = *style ? FontMakeStrE(styled.data(), font, style) : font;
  // A bitmap is moved with its neighbours but keeps its size.
  if (!PtWidgetIsClass(widget, PtBitmap)) FontChangePropDim(widget, k);
  if (HasTextFont(widget)) {
    PtSetResource(widget, Pt_ARG_TEXT_FONT, fresh, 0);
    if (PtWidgetIsClass(widget, PtComboBox)) PtSetResource(widget, Pt_ARG_LIST_FONT, fresh, 0);
    if (PtWidgetIsClass(widget, PtToggleButton) || PtWidgetIsClass(widget, PtOnOffButton))
      FontChangeIndicatorDim(widget, info.size);
  } else if (HasListFont(widget)) {
    PtSetResource(widget, Pt_ARG_LIST_FONT, fresh, 0);
    if (PtWidgetIsClass(widget, PtFileSel)) PtSetResource(widget, Pt_ARG_TITLE_FONT, fresh, 0);
  }
  return 0;
}

// The list ends with a null pointer. Parents are checked too, so naming a container in it excludes
// everything inside.
int IsInList(PtWidget_t** list, PtWidget_t* widget) {
  if (!list) return 0;
  for (PtWidget_t* w = widget; w; w = PtWidgetParent(w))
    for (PtWidget_t** p = list; *p; ++p)
      if (*p == w) return 1;
  return 0;
}

int FontSkipBranch(PtWidget_t*, void*) { return 0; }

int FontArrangeWindow(PtWidget_t* window, const char* font, PtWidget_t** skip) {
  if (!window || FontGetCoeff(font) <= 1) return 0;
  // The family is listed first: scaling changes no family, but keeps the walk plain.
  std::vector<PtWidget_t*> family;
  for (PtWidget_t* w = PtWidgetFamily(window, nullptr); w; w = PtWidgetFamily(window, w))
    if (w != window && !IsInList(skip, w)) family.push_back(w);
  for (PtWidget_t* w : family) FontSetResOneElem(w, font);
  return 0;
}

// Also enlarges the window itself, which FontArrangeWindow leaves alone; the window's position
// stays.
int FontArrangeWindowF(PtWidget_t* window, const char* font, PtWidget_t** skip) {
  float k = FontGetCoeff(font);
  if (!window || k <= 1) return 0;
  FontChangePropDim(window, k);
  return FontArrangeWindow(window, font, skip);
}

int FontArrangeWindowWBS(PtWidget_t* window, const char* font) {
  return FontArrangeWindow(window, font, nullptr);
}

// ---- geometry ----

void FontChangePropPos(PtWidget_t* w, float k) {
  PhPoint_t p = Pos(w);
  SetPos(w, Scaled(p.x, k), Scaled(p.y, k));
}
void FontChangePropPosX(PtWidget_t* w, float k) {
  PhPoint_t p = Pos(w);
  SetPos(w, Scaled(p.x, k), p.y);
}
void FontChangePropPosY(PtWidget_t* w, float k) {
  PhPoint_t p = Pos(w);
  SetPos(w, p.x, Scaled(p.y, k));
}
void FontChangePropDim(PtWidget_t* w, float k) {
  PhDim_t d = Dim(w);
  SetDim(w, ScaledDim(d.w, k), ScaledDim(d.h, k));
}
void FontChangePropDimY(PtWidget_t* w, float k) {
  PhDim_t d = Dim(w);
  SetDim(w, d.w, ScaledDim(d.h, k));
}
// A negative coordinate means "keep the present one", so this cannot place a widget at a negative
// position.
void FontChangePos(PtWidget_t* w, int x, int y) {
  PhPoint_t p = Pos(w);
  SetPos(w, x < 0 ? p.x : x, y < 0 ? p.y : y);
}
// Zero keeps the present width or height.
void FontChangeDim(PtWidget_t* w, int width, int height) {
  PhDim_t d = Dim(w);
  SetDim(w, width == 0 ? d.w : width, height == 0 ? d.h : height);
}
// Puts widget directly under the other one with equal left edges; its size is unchanged.
void FontVertAlign(PtWidget_t* above, PtWidget_t* widget) {
  PhArea_t a{};
  PtWidgetArea(above, &a);
  SetPos(widget, a.pos.x, a.pos.y + a.size.h);
}
int FontRBVertAlign(PtWidget_t*, PtWidget_t** widgets, int count, int index) {
  if (!widgets || index < 0 || index >= count) return -1;
  PhArea_t ref{};
  PtWidgetArea(widgets[index], &ref);
  // The others are moved sideways until their right edges meet this one: with the reference at x
  // 100 and 50 wide, a widget 30 wide goes to x 120. Their heights on the window and their sizes
  // stay.
  int right = ref.pos.x + ref.size.w;
  for (int i = 0; i < count; ++i) {
    if (i == index || !widgets[i]) continue;
    PhArea_t a{};
    PtWidgetArea(widgets[i], &a);
    SetPos(widgets[i], right - a.size.w, a.pos.y);
  }
  return 0;
}
void FontChangeIndicatorDim(PtWidget_t* w, int n) {
  PtArg_t args[2];
  PtSetArg(&args[0], Pt_ARG_INDICATOR_WIDTH, n, 0);
  PtSetArg(&args[1], Pt_ARG_INDICATOR_HEIGHT, n, 0);
  PtSetResources(w, 2, args);
}
