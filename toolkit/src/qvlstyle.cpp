// The line-style table, its file, the style menu and applying a style.
#include "toolkit/qvlstyle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/gui/draw.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "client/paths.h"
#include "toolkit/src/qvwtext.h"

// Owns its records. A style's index here is its number in menus and in the calls that apply it, so
// reloading from another file can change what a number means.
LineStyle* QvLineStyle[QV_MAX_LINE_STYLES];
// Zero also means not loaded yet, which is what EnsureLoaded tests.
int16_t QvLineStyleCnt = 0;
// Path of the file the table came from, or empty when the built-in styles are in use.
char QvDefLineStyleFname[256];

namespace {

// The read buffer adds two bytes to this, so a line of 511 characters fits with its newline and
// terminator.
constexpr int kLineMax = 511;
constexpr const char* kStyleFile = "QvLineStyles.def";

struct BuiltIn {
  const char* name;
  int count;
  unsigned char dashes[QV_MAX_DASHES];
};
// The order fixes the style numbers when no file can be used. Solid comes first because
// QvSetLineStyle falls back to index 0; its count of 0 means no dash list.
const BuiltIn kBuiltIn[] = {
    {"Solid", 0, {}},
    {"Dotted", 1, {1}},
    {"Big Dots", 1, {2}},
    {"Dashed", 2, {8, 4}},
    {"Long Dashes", 2, {32, 4}},
    {"Dash Dot Dot", 6, {32, 2, 1, 2, 1, 2}},
    {"Long Pattern", 16, {3, 2, 5, 2, 8, 2, 11, 2, 13, 2, 11, 2, 8, 2, 5, 2}},
    {"Complex", 7, {16, 1, 12, 2, 9, 3, 6}},
};

// A new style record; NULL when memory runs out.
LineStyle* NewStyle(const char* name, size_t name_len, int count, const unsigned char* dashes) {
  // The braces zero the record, so dashes past count are 0. The count must not exceed
  // QV_MAX_DASHES. The name comes from malloc and the record from new, matching the free and
  // delete in delete_line_style.
  auto* s = new (std::nothrow) LineStyle{};
  if (!s) return nullptr;
  s->name = static_cast<char*>(malloc(name_len + 1));
  if (!s->name) {
    delete s;
    return nullptr;
  }
  memcpy(s->name, name, name_len);
  s->name[name_len] = '\0';
  s->count = count;
  memcpy(s->dashes, dashes, static_cast<size_t>(count));
  return s;
}

void ClearTable() {
  free_line_style_array(QvLineStyle, QV_MAX_LINE_STYLES);
  // Reset together with the records, so that loops up to the count do not run over emptied slots
  // and the next use loads again.
  QvLineStyleCnt = 0;
}

// One line of the file: false when it holds no style (no ',' or no '\' after it).
bool ParseLine(const char* line, std::string& name, int& count, unsigned char* dashes) {
  const char* comma = strchr(line, ',');
  if (!comma) return false;
  const char* p = strchr(comma + 1, '\\');
  if (!p) return false;
  name.assign(line, comma);
  count = 0;
  while (p && count < QV_MAX_DASHES) {
    char* end = nullptr;
    // Numbers are octal: "Dashed,\10\4" gives the name "Dashed" and the dashes 8 and 4. Values
    // above 255 become 255 and negative ones 1, to fit a byte without turning into 0.
    long v = strtol(p + 1, &end, 8);
    if (end != p + 1) {
      // A zero ends the list, so "Solid,\0" is a valid style with a count of 0. A '\' with no
      // number after it is passed over instead, and numbers beyond QV_MAX_DASHES are ignored.
      if (v == 0) break;
      dashes[count++] = static_cast<unsigned char>(v > 255 ? 255 : v < 0 ? 1 : v);
    }
    p = strchr(p + 1, '\\');
  }
  return true;
}

// The table loaded on first use from the installation's Dial directory.
void EnsureLoaded() {
  // Each public call that uses the table starts here, so no separate setup is needed. If even the
  // built-in styles could not be allocated, the count stays 0 and the next call tries again.
  if (QvLineStyleCnt > 0) return;
  char found[256];
  std::string path;
  if (QvGetAppPath(found, nullptr, "Dial", kStyleFile, 1)) {
    path = found;
  } else {
    if (Monitor) QvConsoleMsg(nullptr);
    // The installation's Dial directory, whatever the working directory; whole under a root of
    // any length (cut, it would name another file).
    path = std::string(RootPath()) + "/Dial/" + kStyleFile;
  }
  if (QvCreateLineStyleList(path.c_str()) == 0) QvConsoleMsg(nullptr);
}

long Scale(long dash_scale) { return dash_scale > 0 ? dash_scale : Pg_DASH_SCALE_1; }

}  // namespace

void delete_line_style(LineStyle** style) {
  if (!style || !*style) return;
  free((*style)->name);
  delete *style;
  *style = nullptr;
}

void free_line_style_array(LineStyle** table, int count) {
  if (!table) return;
  // Limits the walk to the size of the style table. Each slot is set to null as it is freed, so
  // clearing the table twice does no harm.
  if (count > QV_MAX_LINE_STYLES) count = QV_MAX_LINE_STYLES;
  for (int i = 0; i < count; ++i) delete_line_style(&table[i]);
}

// Fills the table and returns the number of styles, but leaves QvLineStyleCnt for
// QvCreateLineStyleList to set. If the file cannot be opened, the old table is kept; once it is
// open, the old records are dropped before reading.
int QvCreateLSListFromFile(const char* path) {
  FILE* f = path ? fopen(path, "r") : nullptr;
  if (!f) {
    QvSetErrMsg(25001, path ? path : "");
    return 0;
  }
  ClearTable();
  char line[kLineMax + 2];
  int n = 0;
  while (n < QV_MAX_LINE_STYLES && fgets(line, sizeof line, f)) {
    size_t len = strlen(line);
    // Must be noted before the line end is stripped. A last line without a newline also counts as
    // not whole, but the skipping loop then meets the end of the file at once and the line is
    // still parsed.
    bool whole = len > 0 && line[len - 1] == '\n';
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = '\0';
    if (!whole) {  // the rest of an overlong line is passed over
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {
      }
    }
    std::string name;
    int count = 0;
    unsigned char dashes[QV_MAX_DASHES];
    // Lines without a style take up no slot, so indexes count styles rather than lines of the
    // file.
    if (!ParseLine(line, name, count, dashes)) continue;
    LineStyle* s = NewStyle(name.data(), name.size(), count, dashes);
    if (!s) {
      fclose(f);
      ClearTable();
      QvSetErrMsg(25004);
      return 0;
    }
    QvLineStyle[n++] = s;
  }
  fclose(f);
  if (n == 0) QvSetErrMsg(25001, path);
  return n;
}

int QvCreateLineStyleList(const char* path) {
  // A null or empty path goes straight to the built-in styles; a file that cannot be read or holds
  // no style ends up there as well.
  if (path && *path) {
    int n = QvCreateLSListFromFile(path);
    if (n > 0) {
      QvLineStyleCnt = static_cast<int16_t>(n);
      snprintf(QvDefLineStyleFname, sizeof QvDefLineStyleFname, "%s", path);
      return n;
    }
    QvConsoleMsg("QvCreateLineStyleList()");
  }
  // Needed even after a failed file, because a file that could not be opened leaves the previous
  // records in the table, and the assignments below would leak them.
  ClearTable();
  int n = 0;
  for (const BuiltIn& b : kBuiltIn) {
    LineStyle* s = NewStyle(b.name, strlen(b.name), b.count, b.dashes);
    if (!s) {
      ClearTable();
      QvSetErrMsg(25004);
      return 0;
    }
    QvLineStyle[n++] = s;
  }
  QvDefLineStyleFname[0] = '\0';
  QvLineStyleCnt = static_cast<int16_t>(n);
  return n;
}

// Builds a menu with one item per style, shown as its name or as a sample line. The callback
// learns which style was picked from the item's user data, which holds the table index as decimal
// text.
PtWidget_t* QvCreateLineStyleMenu(PtWidget_t* parent, PtCallbackF_t callback, const char* title,
                                  const char* font, long dash_scale, long colour, int,
                                  int as_text, int flag) {
  EnsureLoaded();
  PtArg_t a[4];
  int n = 0;
  bool with_font = font && *font;
  if (with_font) PtSetArg(&a[n++], Pt_ARG_MENU_TITLE_FONT, font, 0);
  // The last argument is the mask of flags to change, so automatic mode is cleared in either case
  // and the transient flag follows the flag argument.
  PtSetArg(&a[n++], Pt_ARG_MENU_FLAGS, flag ? (long)Pt_MENU_TRANSIENT : 0L, Pt_MENU_AUTO | Pt_MENU_TRANSIENT);
  // Creating a container such as a menu makes it the current parent, so the earlier one is kept
  // and put back on both ways out.
  PtWidget_t* saved = PtGetParentWidget();
  PtWidget_t* menu = PtCreateWidget(PtMenu, parent ? parent : Pt_NO_PARENT, n, a);
  if (!menu) {
    PtSetParentWidget(saved);
    return nullptr;
  }
  if (title) {
    // An empty title asks for the default text from the message file, whereas a null title leaves
    // the menu without one.
    std::string shown = *title ? std::string(title) : std::string(Qvmsgtxt(25525, nullptr, nullptr, 0));
    qv_set_widget_text(menu, Pt_ARG_MENU_TITLE, shown.c_str());
  }
  static const PhPoint_t kLine[2] = {{10, 7}, {90, 7}};
  const PhDim_t line_dim{100, 15};
  for (int i = 0; i < QvLineStyleCnt; ++i) {
    const LineStyle* s = QvLineStyle[i];
    if (!s) continue;
    char data[12];
    snprintf(data, sizeof data, "%d", i);
    // A dashed sample line uses all eight entries, so another argument for it needs a larger
    // array.
    PtArg_t ia[8];
    int k = 0;
    PtSetArg(&ia[k++], Pt_ARG_FLAGS, Pt_SELECTABLE, Pt_SELECTABLE);
    // The pointing finger of every menu item (not the "not allowed" sign).
    PtSetArg(&ia[k++], Pt_ARG_CURSOR_TYPE, Ph_CURSOR_FINGER, 0);
    PtSetArg(&ia[k++], Pt_ARG_COLOR, colour, 0);
    // The length includes the terminator, so style 3 stores two bytes and the callback can read
    // the data as a string.
    PtSetArg(&ia[k++], Pt_ARG_USER_DATA, data, strlen(data) + 1);
    PtWidget_t* item;
    if (as_text) {
      if (with_font) PtSetArg(&ia[k++], Pt_ARG_TEXT_FONT, font, 0);
      item = PtCreateWidget(PtLabel, menu, k, ia);
      if (item) qv_set_widget_text(item, Pt_ARG_TEXT_STRING, s->name);
    } else {
      PtSetArg(&ia[k++], Pt_ARG_DIM, &line_dim, 0);
      PtSetArg(&ia[k++], Pt_ARG_POINTS, kLine, 2);
      // A solid style has no dashes to pass, and leaving the argument out keeps the line unbroken.
      if (s->count > 0) PtSetArg(&ia[k++], Pt_ARG_DASH_LIST, s->dashes, s->count);
      PtSetArg(&ia[k++], Pt_ARG_DASH_SCALE, Scale(dash_scale), 0);
      item = PtCreateWidget(PtLine, menu, k, ia);
    }
    if (item && callback) PtAddCallback(item, Pt_CB_ACTIVATE, callback, nullptr);
  }
  PtSetParentWidget(saved);
  return menu;
}

// An index without a style leaves the widget unchanged, unlike QvSetLineStyle, which falls back to
// the first style.
void QvChangeWidgetsLineStyle(PtWidget_t* line, int index, long dash_scale, long colour) {
  EnsureLoaded();
  if (!line || index < 0 || index >= QvLineStyleCnt || !QvLineStyle[index]) return;
  const LineStyle* s = QvLineStyle[index];
  PtArg_t a[3];
  int n = 0;
  // Passed even for a solid style: the null list with count 0 removes dashes the line had from an
  // earlier style.
  PtSetArg(&a[n++], Pt_ARG_DASH_LIST, s->count > 0 ? s->dashes : nullptr, s->count);
  PtSetArg(&a[n++], Pt_ARG_DASH_SCALE, dash_scale, 0);
  // A negative colour means that the line keeps the one it has.
  if (colour >= 0) PtSetArg(&a[n++], Pt_ARG_COLOR, colour, 0);
  PtSetResources(line, n, a);
}

// Applies a style to the current draw context, so it affects what is drawn there afterwards. With
// an empty table the stroke is set to solid and the colours are not used.
void QvSetLineStyle(int index, long dash_scale, long colour1, long colour2) {
  EnsureLoaded();
  PhDrawContext_t* dc = PhDCGetCurrent();
  long scale = Scale(dash_scale);
  if (QvLineStyleCnt <= 0) {
    PgSetStrokeDashCx(dc, nullptr, 0, scale);
    return;
  }
  // An unknown index takes the first style, so drawing goes on with a defined stroke.
  if (index < 0 || index >= QvLineStyleCnt || !QvLineStyle[index]) index = 0;
  const LineStyle* s = QvLineStyle[index];
  PgSetStrokeDashCx(dc, nullptr, 0, Pg_DASH_SCALE_1);
  PgSetStrokeDashCx(dc, s->count > 0 ? s->dashes : nullptr, s->count, scale);
  // The dash bytes also serve as the dither pattern between the two colours. For a solid style
  // they are all 0, since NewStyle zeroes the record.
  PgSetStrokeDitherCx(dc, static_cast<PgColor_t>(colour1), static_cast<PgColor_t>(colour2), s->dashes);
}
