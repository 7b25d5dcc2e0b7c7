// DbForge's record table: all records of one type in a group, one row per record named in a
// fixed left column, one column per field line of the type's layout, each cell drawn from the
// record's image; the header, name and value areas scrolling together, the focused cell and
// its row highlighted, rows inserted and removed.
#include "dbtools/DbForge/table.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/faultlog.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "dbtools/DbForge/dbforge.h"
#include "dbtools/DbForge/recpict.h"
#include "dbtools/DbForge/src/forge_internal.h"
#include "platform/gui/events.h"
#include "platform/gui/fonts.h"
#include "suite/dvlapp.h"

std::vector<TableColumn> ColumnPosition;
std::vector<TableRow*> AreaPoint;
namespace {
// The rows are the list's to free: when the table is cleared, and when the program ends.
void FreeRows() {
  for (TableRow* row : AreaPoint) delete row;
  AreaPoint.clear();
}
struct RowsFreedAtExit {
  ~RowsFreedAtExit() { FreeRows(); }
} gRowsFreedAtExit;
}  // namespace
int CntPoint = 0;
int w_first_field = 0;
int cnt_v_points = 0;
int max_x = 0, max_y = 0;
int curRecType = DBF_NO_TYPE;
int FlagSort_Name = 1;
PtWidget_t *sa_h = nullptr, *sa_t = nullptr, *sa_p = nullptr, *GroupNamePoints = nullptr;
PtWidget_t* wgt_Point = nullptr;
PgColor_t color_Point = 0;
PgColor_t t_color = 0, b_color = 0, f_color = 0;

using namespace forge;

namespace {

constexpr const char* table_font = "helv12";
constexpr int kRow = 24;
constexpr PgColor_t kBorder = 0x606060;
constexpr int kMargin = 4;        // a cell's text from its left and right edges: neighbours read apart
constexpr int kHeaderMargin = 2;  // a header's text, in a column just as wide as it

int TextWidth(const std::string& utf8) {
  PhRect_t r{};
  PhPoint_t at{0, 0};
  if (!PfExtentText(&r, &at, table_font, utf8.c_str(), -1)) return 0;
  return r.lr.x - r.ul.x;
}

// The rows the value area shows in a pane of that height: the area, below the headers and
// with its scroll bar under the rows, stays inside the pane.
int VisibleRows(int height) { return std::max(0, (height - 59 - 18) / kRow); }

void PaneSize(int* width, int* height) {
  PhRect_t r{};
  PtWidgetExtent(DbForgeWidget("RecordData"), &r);
  *width = r.lr.x - r.ul.x;
  *height = r.lr.y - r.ul.y;
}

PtWidget_t* Label(PtWidget_t* parent, int x, int y, int w, int h, const std::string& text,
                  long align, PgColor_t fill, int margin = kMargin) {
  PtArg_t args[10];
  PhPoint_t pos{static_cast<short>(x), static_cast<short>(y)};
  PhDim_t dim{static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
  PtSetArg(&args[0], Pt_ARG_TEXT_FONT, table_font, 0);  // first: the text is laid out once
  PtSetArg(&args[1], Pt_ARG_POS, &pos, 0);
  PtSetArg(&args[2], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&args[3], Pt_ARG_BORDER_WIDTH, 0, 0);
  PtSetArg(&args[4], Pt_ARG_OUTLINE_COLOR, kBorder, 0);
  PtSetArg(&args[5], Pt_ARG_INLINE_COLOR, kBorder, 0);
  PtSetArg(&args[6], Pt_ARG_HORIZONTAL_ALIGNMENT, align, 0);
  PtSetArg(&args[7], Pt_ARG_FILL_COLOR, fill, 0);
  // The texts of neighbouring cells (a right-aligned one beside a left-aligned one) kept
  // apart.
  PtSetArg(&args[8], Pt_ARG_MARGIN_WIDTH, margin, 0);
  PtSetArg(&args[9], Pt_ARG_TEXT_STRING, text.c_str(), 0);
  return PtCreateWidget(PtLabel, parent, 10, args);
}

PtWidget_t* Scroller(PtWidget_t* parent, int x, int y, int w, int h, bool bars) {
  PtArg_t args[4];
  PhPoint_t pos{static_cast<short>(x), static_cast<short>(y)};
  PhDim_t dim{static_cast<unsigned short>(w > 1 ? w : 1), static_cast<unsigned short>(h > 1 ? h : 1)};
  PtSetArg(&args[0], Pt_ARG_POS, &pos, 0);
  PtSetArg(&args[1], Pt_ARG_DIM, &dim, 0);
  long display = bars ? Pt_AS_REQUIRED : Pt_NEVER;
  PtSetArg(&args[2], Pt_ARG_SCROLLBAR_X_DISPLAY, display, 0);
  PtSetArg(&args[3], Pt_ARG_SCROLLBAR_Y_DISPLAY, display, 0);
  return PtCreateWidget(PtScrollContainer, parent, 4, args);
}

// The header text of an entry: its label, else the field's name from the server.
std::string HeaderText(const PictItem* e) {
  return Utf8(e->hasLabel ? e->label.c_str() : FieldName(e->description).c_str());
}

// The width of an entry's column before the header rule.
int CalculateColumn(const PictItem* e) {
  int u = Unit();
  switch (e->kind) {
    case 'B': case 'R': case 'c': return 100;
    case 'C': case 'b': return u * (e->width + 1);
    case 'D': case 'T':
      return u * ((e->width > 0 ? e->width : FieldSize(e->description)) + 1);
    case 'F': return u * MaxFloatLen(e->minimum, e->maximum);
    case 'N': return u * MaxIntLen(e->first, e->second);
    case 'H': return u * (HexChars(e) + 1);
    case 'U': return u * MaxUnsLen(0, 4294967295UL);
    case 'I': return 41 * u;
    case 'L': return u * ((e->hasLabel ? static_cast<int>(e->label.size()) : 0) + 1);
    default: return 0;
  }
}

// The text colour of a section's headers: the value attached to the section's tab caption.
PgColor_t SectionColour(int section) {
  static PgColor_t colours[PICT_SECTIONS];
  static bool fetched = false;
  if (!fetched) {
    fetched = true;
    for (int s = 0; s < PICT_SECTIONS; ++s) {
      int attribute = 0;
      colours[s] = GetMsg(30201 + s, &attribute) ? static_cast<PgColor_t>(attribute) : 0;
    }
  }
  return colours[section];
}

void CalculateColumnPosition(RecPict* layout) {
  ColumnPosition.clear();
  int x = 0;
  for (int s = 0; s < PICT_SECTIONS; ++s) {
    for (PictItem* e = layout->list[s]; e; e = e->next) {
      if (!e->fieldId) continue;
      TableColumn c;
      c.x = x;
      c.width = CalculateColumn(e);
      int header = TextWidth(HeaderText(e));
      if (c.width < header) c.width = header;
      c.width += 6;
      c.item = e;
      c.section = s;
      ColumnPosition.push_back(c);
      x += c.width;
    }
  }
}

PtWidget_t* my_inflate(PtWidget_t* window, PtWidget_t* widget, int position, const char*,
                           const char* font, PgColor_t fill, PgColor_t text_color) {
  auto* row = static_cast<TableRow* const*>(PtGetData(widget, Pt_ARG_USER_DATA, nullptr));
  char text[32];
  std::snprintf(text, sizeof text, "INDEX : %u\n", row && *row ? static_cast<unsigned>((*row)->index) : 0u);
  return PtInflateBalloon(window, widget, position, text, font, fill, text_color);
}

RecPict* gLayout = nullptr;     // the layout of the table shown
TableRow* gPastedRow = nullptr;  // the row a record was pasted onto, and that record
std::vector<std::uint8_t> gPastedImage;
PtWidget_t* gFocusCell = nullptr;  // the cell shown highlighted
PhPoint_t gApplied{-1, -1};     // the value area's position last applied to the other areas

PhPoint_t ScrollPos(PtWidget_t* area) {
  PhPoint_t* at = nullptr;
  if (area) PtGetResource(area, Pt_ARG_SCROLL_AREA_POS, &at, 0);
  return at ? *at : PhPoint_t{0, 0};
}

void ScrollTo(PtWidget_t* area, int x, int y) {
  if (!area) return;
  PhPoint_t p{static_cast<short>(x), static_cast<short>(y)};
  PtSetResource(area, Pt_ARG_SCROLL_AREA_POS, &p, 0);
}

// The rows that come into view of the value area are shown (realized); the others wait, so
// that a table of many rows costs only what is seen.
}  // namespace

void ShowRowsInView() {
  if (!sa_p || !PtWidgetIsRealized(sa_p)) return;
  PhPoint_t at = ScrollPos(sa_p);
  int first = at.y / kRow, last = (at.y + (cnt_v_points + 2) * kRow) / kRow;
  // A widget taking focus costs more: the rows get it as they are shown.
  auto show = [](PtWidget_t* w) {
    if (PtWidgetIsRealized(w)) return;
    PtSetResource(w, Pt_ARG_FLAGS, Pt_GETS_FOCUS, Pt_GETS_FOCUS);
    PtRealizeWidget(w);
  };
  for (int r = first < 0 ? 0 : first; r <= last && r < static_cast<int>(AreaPoint.size()); ++r) {
    show(AreaPoint[r]->label);
    for (TableColumn& c : ColumnPosition)
      if (r < static_cast<int>(c.cells.size())) show(c.cells[r]);
  }
}

namespace {

// The value area alone scrolls: the header area follows across, the name area down.
void AreaScrolled() {
  if (!sa_p) return;
  PhPoint_t now = ScrollPos(sa_p);
  if (now.x != gApplied.x) ScrollTo(sa_h, now.x, 0);
  if (now.y != gApplied.y) {
    ScrollTo(sa_t, 0, now.y);
    ShowRowsInView();
  }
  gApplied = now;
}

PgColor_t Colour(PtWidget_t* w, long type) {
  const PgColor_t* c = nullptr;
  PtGetResource(w, type, &c, 0);
  return c ? *c : 0;
}

TableRow* RowOfLabel(PtWidget_t* label) {
  auto* row = static_cast<TableRow* const*>(PtGetData(label, Pt_ARG_USER_DATA, nullptr));
  return row ? *row : nullptr;
}

// A name typed in the Tag field is that of the record the highlighted row's cells make: before
// another row is chosen it is saved or dropped, as the user answers. False when it stays
// (the question cancelled, or its save did not go through): the highlight and the name stay.
bool LeaveRenamedRow(TableRow* row) {
  if (row->label == wgt_Point || !GbNameModified || GbSingleRecordMode) return true;
  CheckSaveRecord();
  if (GbRecordModified && GbNameModified) return false;
  GbNameModified = 0;  // saved, or dropped by the answer no
  return true;
}

// The cell whose row was refused as it got the focus, and when the question was put away: the
// second press of that double click (it comes at once) opens nothing and asks nothing again; a
// press that comes later (a new double click after a refused click, Tab, or a first press whose
// second the box took) asks again.
PtWidget_t* gRefusedCell = nullptr;
std::chrono::steady_clock::time_point gRefusedAt;
constexpr std::chrono::milliseconds kSameDoubleClick{400};

// The row's name label highlighted (the one highlighted before gets its fill back), and its
// record the one selected: the Tag field shows its name and the Save button writes it. A name still
// typed for this row's new record stays.
void HighlightRow(TableRow* row) {
  if (row->label != wgt_Point) {
    if (wgt_Point && PtWidgetIsAlive(wgt_Point)) PtSetResource(wgt_Point, Pt_ARG_FILL_COLOR, color_Point, 0);
    wgt_Point = row->label;
    color_Point = Colour(row->label, Pt_ARG_FILL_COLOR);
    PtSetResource(row->label, Pt_ARG_FILL_COLOR, 0x00FF00, 0);
    DvlChangeText(DbForgeWidget("Tag"), PtGetString(row->label, Pt_ARG_TEXT_STRING));
  }
  nItemSelLevel = DBF_LEVEL_RECORD;
  GuRecType = curRecType;
  SetSaveAllowed(true);  // the row's cells are its record's, read when the row was built
  if (!GbNameModified) std::snprintf(GszRecord, sizeof GszRecord, "%s", RowName(row).c_str());
}

// The value area scrolled; or a cell got the focus: it is scrolled into view, highlighted
// with its row.
int cb_scroll(PtWidget_t* cell, void*, PtCallbackInfo_t*) {
  if (cell == sa_p) {
    AreaScrolled();
    return Pt_CONTINUE;
  }
  CellInfo* info = CellInfoOf(cell);
  int col = CellColumn(cell);
  if (!info || !info->row || col < 0 || !sa_p) return Pt_CONTINUE;
  gRefusedCell = nullptr;
  if (!LeaveRenamedRow(info->row)) {
    gRefusedCell = cell;
    gRefusedAt = std::chrono::steady_clock::now();
    return Pt_CONTINUE;
  }
  const TableColumn& c = ColumnPosition[col];
  PhPoint_t at = ScrollPos(sa_p);
  int top = info->row->position * kRow;
  if (top >= at.y + max_y || top < at.y) {
    at.y = static_cast<short>(top);
    ScrollTo(sa_t, 0, top);
  }
  if (c.x >= at.x + max_x || c.x + c.width >= at.x + max_x || c.x < at.x) {
    at.x = static_cast<short>(col == 0 ? 0 : c.x - 1);
    ScrollTo(sa_h, at.x, 0);
  }
  ScrollTo(sa_p, at.x, at.y);
  gApplied = ScrollPos(sa_p);
  ShowRowsInView();
  if (gFocusCell != cell) {  // its own colours kept, not the highlight's
    t_color = Colour(cell, Pt_ARG_OUTLINE_COLOR);
    b_color = Colour(cell, Pt_ARG_INLINE_COLOR);
    f_color = Colour(cell, Pt_ARG_FILL_COLOR);
  }
  gFocusCell = cell;
  PtSetResource(cell, Pt_ARG_OUTLINE_COLOR, 0xFF0000, 0);
  PtSetResource(cell, Pt_ARG_INLINE_COLOR, 0xFF0000, 0);
  PtSetResource(cell, Pt_ARG_FILL_COLOR, 0x00FFFF, 0);
  HighlightRow(info->row);
  DestroyEditor();
  return Pt_CONTINUE;
}

int cb_lost_focus(PtWidget_t* cell, void*, PtCallbackInfo_t*) {
  if (cell == gRefusedCell) gRefusedCell = nullptr;
  if (cell != gFocusCell) return Pt_CONTINUE;
  gFocusCell = nullptr;
  PtSetResource(cell, Pt_ARG_OUTLINE_COLOR, t_color, 0);
  PtSetResource(cell, Pt_ARG_INLINE_COLOR, b_color, 0);
  PtSetResource(cell, Pt_ARG_FILL_COLOR, f_color, 0);
  return Pt_CONTINUE;
}

// A row name got the focus: its record becomes the selected one.
int cb_got_focus_t(PtWidget_t* label, void*, PtCallbackInfo_t*) {
  TableRow* row = RowOfLabel(label);
  if (!row || !LeaveRenamedRow(row)) return Pt_CONTINUE;
  if (sa_p) {
    PhPoint_t names = ScrollPos(sa_t), values = ScrollPos(sa_p);
    ScrollTo(sa_p, values.x, names.y);
    gApplied = ScrollPos(sa_p);
    ShowRowsInView();
  }
  HighlightRow(row);
  DestroyEditor();
  return Pt_CONTINUE;
}

// The name header: a double click sorts the rows by name.
void DrawTag(PtWidget_t* pane) {
  PtWidget_t* name = Label(pane, 10, 25, w_first_field, kRow, Msg(30243), Pt_CENTER, 0xC0C0C0,
                           kHeaderMargin);
  PtAddEventHandler(name, Ph_EV_BUT_PRESS, cb_sort, nullptr);
}

// The header of column i in the header area: pressed it starts a column drag, a double click
// sorts by it.
void DoLabelColumn(size_t i) {
  TableColumn& c = ColumnPosition[i];
  c.header = Label(sa_h, c.x, 0, c.width, kRow, HeaderText(c.item), Pt_CENTER, 0xC0C0C0,
                   kHeaderMargin);
  PtSetResource(c.header, Pt_ARG_COLOR, SectionColour(c.section), 0);
  int index = static_cast<int>(i);
  PtSetResource(c.header, Pt_ARG_USER_DATA, &index, sizeof index);
  PtSetResource(c.header, Pt_ARG_FLAGS, Pt_SELECTABLE, Pt_SELECTABLE);
  PtAddEventHandler(c.header, Ph_EV_BUT_PRESS, cb_sort, c.header);
  PtAddCallback(c.header, Pt_CB_ARM, initiateDraggingCB, nullptr);
}

// Every column's header.
void DrawNameColumn() {
  for (size_t i = 0; i < ColumnPosition.size(); ++i) DoLabelColumn(i);
}

void DrawNameCol(RecPict* layout) {
  PtWidget_t* pane = DbForgeWidget("RecordData");
  int width, height;
  PaneSize(&width, &height);
  if (!w_first_field) w_first_field = 41 * Unit();
  DrawTag(pane);
  sa_h = Scroller(pane, w_first_field + 20, 25, width - w_first_field - 55, kRow, false);
  CalculateColumnPosition(layout);
  DrawNameColumn();
}

}  // namespace

bool ChooseCellRow(PtWidget_t* cell, bool secondPress) {
  CellInfo* info = CellInfoOf(cell);
  if (!info || !info->row) return false;
  if (info->row->label == wgt_Point) return true;
  if (secondPress && cell == gRefusedCell) {
    // Asked at this double click's first press: its second one is swallowed, once; a later
    // double click on the cell asks again.
    gRefusedCell = nullptr;
    if (std::chrono::steady_clock::now() - gRefusedAt < kSameDoubleClick) return false;
  }
  cb_scroll(cell, nullptr, nullptr);
  return info->row->label == wgt_Point;
}

namespace {

// What a cell shows: its text (kinds but c), its fill (c) and the value of a menu cell.
struct CellContent {
  std::string shown;
  long value = 0;
  double real = 0;  // a real's value, every digit
  bool hasFill = false;
  PgColor_t fill = 0xFFFFFF;
};

// The content of one cell from the record image, by the column's kind.
CellContent ContentOf(const PictItem* e) {
  CellContent content;
  std::string& shown = content.shown;
  long& value = content.value;
  const std::uint8_t* f = FieldPtr(e);
  char text[PICT_MENU_TEXT] = "";
  if (f || e->kind == 'L') {
    switch (e->kind) {
      case 'B': shown = IsDataTrue(e->description, f) ? "1" : "0"; break;
      case 'R': shown = IsDataTrueR(e->description, f, e->mask) ? "1" : "0"; break;
      case 'C': {
        value = GetIntValue(e->description, f);
        const char* t = GetDialItemWithNumTag(e->menu, e->description, f, text);
        shown = t ? Utf8(t) : "";
        break;
      }
      case 'b': {
        value = GetBitGroupValue(e->description, f, e->first, e->second);
        const char* t = GetDialbItemWithNumTag(e->menu, e->description, f, e->first, e->second, text);
        shown = t ? Utf8(t) : "";
        break;
      }
      case 'D': case 'N':
        shown = std::to_string(GetIntValue(e->description, f));
        break;
      case 'H':
        shown = HexText(GetIntValue(e->description, f));
        break;
      case 'U': {
        // The field's value by its own type, as the form shows it: four bytes read from a
        // 16-bit field took the next field's bytes into the number.
        char number[64];
        std::snprintf(number, sizeof number, "%.0f", GetDoubleValue(e->description, f));
        shown = number;
        break;
      }
      case 'T': {
        int len = FieldSize(e->description);
        shown = Utf8(std::string(reinterpret_cast<const char*>(f),
                                 strnlen(reinterpret_cast<const char*>(f), len)).c_str());
        break;
      }
      case 'F':
        content.real = GetDoubleValue(e->description, f);
        shown = ShownReal(e, content.real);
        break;
      case 'I': {
        char* t = MakeIOSText(static_cast<int>(GetIntValue(e->description, f)));
        shown = Utf8(t);
        value = t ? std::atoi(t) : 0;
        std::free(t);
        break;
      }
      case 'L': shown = Utf8(e->label.c_str()); break;
      case 'c': {
        std::uint32_t colour;
        std::memcpy(&colour, f, 4);
        content.hasFill = true;
        content.fill = colour;
        break;
      }
      default: break;
    }
  }
  return content;
}

constexpr PgColor_t kLabelText = 0x0000A0;  // the text of a label column

}  // namespace

void FillCell(PtWidget_t* cell, const PictItem* e, CellInfo* info) {
  CellContent content = ContentOf(e);
  if (e->kind == 'L') PtSetResource(cell, Pt_ARG_COLOR, kLabelText, 0);
  if (content.hasFill) PtSetResource(cell, Pt_ARG_FILL_COLOR, content.fill, 0);
  if (e->kind != 'c') PtSetResource(cell, Pt_ARG_TEXT_STRING, content.shown.c_str(), 0);
  if (info) {
    info->value = static_cast<std::int32_t>(content.value);
    info->drawnReal = e->kind == 'F';
    info->real = content.real;
  }
}


namespace {

long AlignOf(int kind) {
  switch (kind) {
    case 'B': case 'R': return Pt_CENTER;
    case 'F': case 'H': case 'N': case 'U': return Pt_RIGHT;
    default: return Pt_LEFT;
  }
}

PtWidget_t* DoElement(TableColumn& c, TableRow* row) {
  // Made with its content at once: every later change of a label costs.
  CellContent content = ContentOf(c.item);
  PtWidget_t* cell = Label(c.group, 0, row->position * kRow, c.width, kRow, content.shown,
                           AlignOf(c.item->kind), content.fill);
  if (c.item->kind == 'L') PtSetResource(cell, Pt_ARG_COLOR, kLabelText, 0);
  c.item->widget = nullptr;
  CellInfo info{};
  info.row = row;
  info.item = c.item;
  info.value = static_cast<std::int32_t>(content.value);
  info.drawnReal = c.item->kind == 'F';
  info.real = content.real;
  PtSetResource(cell, Pt_ARG_USER_DATA, &info, sizeof info);
  PtAddCallback(cell, Pt_CB_GOT_FOCUS, cb_scroll, nullptr);
  PtAddCallback(cell, Pt_CB_LOST_FOCUS, cb_lost_focus, nullptr);
  PtAddEventHandler(cell, Ph_EV_KEY | Ph_EV_BUT_PRESS, raw, nullptr);
  return cell;
}

// The cells of a new row, one per column, appended to the columns.
void DrawStrArea(TableRow* row) {
  for (TableColumn& c : ColumnPosition) c.cells.push_back(DoElement(c, row));
}

void DrawRowName(TableRow* row, const char* name) {
  row->label = Label(GroupNamePoints, 0, row->position * kRow, w_first_field, kRow,
                     Utf8(name), Pt_LEFT, 0xFFFFFF);
  PtSetResource(row->label, Pt_ARG_USER_DATA, &row, sizeof row);
  PtAddCallback(row->label, Pt_CB_GOT_FOCUS, cb_got_focus_t, nullptr);
  PtSetResource(row->label, Pt_ARG_LABEL_FLAGS, Pt_SHOW_BALLOON, Pt_SHOW_BALLOON);
  PtSetResource(row->label, Pt_ARG_LABEL_BALLOON, my_inflate, 0);
  char balloon[32];
  std::snprintf(balloon, sizeof balloon, "INDEX : %u\n", static_cast<unsigned>(row->index));
  PtSetResource(row->label, Pt_ARG_BALLOON_TEXT, balloon, 0);
}

// The sizes of the three areas by the pane's size.
void AreaGeometry() {
  int width, height;
  PaneSize(&width, &height);
  cnt_v_points = VisibleRows(height);
  auto size = [](PtWidget_t* area, int w, int h) {
    if (!area) return;
    PhDim_t dim{static_cast<unsigned short>(w > 1 ? w : 1), static_cast<unsigned short>(h > 1 ? h : 1)};
    PtSetResource(area, Pt_ARG_DIM, &dim, 0);
  };
  size(sa_h, width - w_first_field - 55, kRow);
  size(sa_t, w_first_field, cnt_v_points * kRow);
  size(sa_p, width - w_first_field - 40, cnt_v_points * kRow + 18);
  if (sa_p) {
    PhArea_t area{};
    PtWidgetArea(sa_p, &area);
    max_x = area.size.w - 25;
    max_y = area.size.h - 40;
  }
}

// The sizes of the name stack and of the column stacks: their rows (the cells are shown only
// as they come into view, so the stacks do not learn the size from them).
void StackSizes() {
  auto size = [](PtWidget_t* stack, int w) {
    if (!stack) return;
    PhDim_t dim{static_cast<unsigned short>(w > 1 ? w : 1),
                static_cast<unsigned short>(CntPoint > 0 ? CntPoint * kRow : 1)};
    PtSetResource(stack, Pt_ARG_DIM, &dim, 0);
  };
  size(GroupNamePoints, w_first_field);
  for (TableColumn& c : ColumnPosition) size(c.group, c.width);
}

// The width a real cell needs to show its text whole within its margins.
int RealCellWidth(PtWidget_t* cell) {
  return TextWidth(PtGetString(cell, Pt_ARG_TEXT_STRING)) + 2 * kMargin + 2;
}

// The columns side by side from the first by their widths: headers, stacks and cells follow,
// and the header and value areas take the new breadth.
void PlaceColumns() {
  int x = 0;
  for (TableColumn& c : ColumnPosition) {
    c.x = x;
    x += c.width;
    PhPoint_t pos{static_cast<short>(c.x), 0};
    PhDim_t dim{static_cast<unsigned short>(c.width), static_cast<unsigned short>(kRow)};
    if (c.header) {
      PtSetResource(c.header, Pt_ARG_POS, &pos, 0);
      PtSetResource(c.header, Pt_ARG_DIM, &dim, 0);
    }
    if (c.group) PtSetResource(c.group, Pt_ARG_POS, &pos, 0);
    for (PtWidget_t* cell : c.cells) {
      PhArea_t area{};
      PtWidgetArea(cell, &area);
      if (area.size.w != dim.w) PtSetResource(cell, Pt_ARG_DIM, &dim, 0);
    }
  }
  StackSizes();
  for (PtWidget_t* w : {sa_h, sa_p})
    if (w) PtExtentWidget(w);
}

// The name and value areas with their stacks, empty; false when the table has no rows.
bool DrawAreas(int recordType, std::vector<std::string>* names, int* expected) {
  PtWidget_t* pane = DbForgeWidget("RecordData");
  *expected = PointCountOfType(GszGroup, recordType);
  if (*expected <= 0) return false;
  char* records = RecordMenu(GszServer, GszGroup, recordType, MENU_SELECT_ALL);
  if (!records) return false;
  for (int i = 0, n = MenuItemCount(records); i < n; ++i) names->push_back(GetMenuItem(records, i));
  std::free(records);
  sa_t = Scroller(pane, 10, 59, w_first_field, cnt_v_points * kRow, false);
  PtArg_t args[1];
  PhPoint_t origin{0, 0};
  PtSetArg(&args[0], Pt_ARG_POS, &origin, 0);
  GroupNamePoints = PtCreateWidget(PtContainer, sa_t, 1, args);
  // The names and cells get their widgets as they come into view (ShowRowsInView).
  PtLazyChildren(GroupNamePoints, 1);
  sa_p = Scroller(pane, w_first_field + 20, 59, 1, 1, true);
  PtSetResource(sa_p, Pt_ARG_FILL_COLOR, 0xFFFFFF, 0);
  AreaGeometry();
  for (TableColumn& c : ColumnPosition) {
    PhPoint_t pos{static_cast<short>(c.x), 0};
    PtSetArg(&args[0], Pt_ARG_POS, &pos, 0);
    c.group = PtCreateWidget(PtContainer, sa_p, 1, args);
    PtLazyChildren(c.group, 1);
    PtSetResource(c.group, Pt_ARG_USER_DATA, &c.header, sizeof c.header);
    c.cells.clear();
  }
  PtAddCallback(sa_p, Pt_CB_SCROLLED, cb_scroll, nullptr);
  return true;
}

// One row per record of the list that is read.
void DrawStringPoints(int recordType, const std::vector<std::string>& names, int expected) {
  int size = RecordSize(recordType);
  for (const std::string& name : names) {
    if (CntPoint >= expected) break;
    std::uint16_t index = 0;
    if (size < 4 || CSQuery(6, GszServer, GszGroup, recordType, name.c_str(), &index, nullptr, size,
                            GstTempRec) != 1) {
      FaultLog("DbForge", "Error reading record");
      continue;
    }
    auto* row = new TableRow;
    row->index = index;
    row->position = CntPoint;
    row->read.assign(GstTempRec, GstTempRec + size);  // the table's type is not current yet
    AreaPoint.push_back(row);
    DrawRowName(row, name.c_str());
    DrawStrArea(row);
    ++CntPoint;
  }
  StackSizes();
  FitRealColumns();
}

// Places every row's name and cells at its row's position.
void PlaceRows() {
  for (TableRow* row : AreaPoint) {
    PhPoint_t pos{0, static_cast<short>(row->position * kRow)};
    PtSetResource(row->label, Pt_ARG_POS, &pos, 0);
  }
  for (TableColumn& c : ColumnPosition)
    for (size_t r = 0; r < c.cells.size(); ++r) {
      PhPoint_t pos{0, static_cast<short>(r * kRow)};
      PtSetResource(c.cells[r], Pt_ARG_POS, &pos, 0);
    }
}

// The scrolled areas take the size of their rows anew.
void RefitAreas() {
  StackSizes();
  for (PtWidget_t* w : {sa_t, sa_p})
    if (w) PtExtentWidget(w);
  ShowRowsInView();
}

}  // namespace

void FitRealColumns(PtWidget_t* cell) {
  bool grown = false;
  for (size_t i = 0; i < ColumnPosition.size(); ++i) {
    TableColumn& c = ColumnPosition[i];
    if (!c.item || c.item->kind != 'F') continue;
    int need = c.width;
    if (!cell) {
      for (PtWidget_t* each : c.cells) need = std::max(need, RealCellWidth(each));
    } else if (CellColumn(cell) == static_cast<int>(i)) {
      need = std::max(need, RealCellWidth(cell));
    }
    if (need > c.width) c.width = need, grown = true;
  }
  if (grown) PlaceColumns();
}

CellInfo* CellInfoOf(PtWidget_t* cell) {
  if (!cell || !PtWidgetIsAlive(cell)) return nullptr;
  intptr_t len = 0;
  auto* info = static_cast<const CellInfo*>(PtGetData(cell, Pt_ARG_USER_DATA, &len));
  return info && len == sizeof(CellInfo) ? const_cast<CellInfo*>(info) : nullptr;
}

int CellColumn(PtWidget_t* cell) {
  PtWidget_t* stack = cell ? PtWidgetParent(cell) : nullptr;
  auto* header = stack ? static_cast<PtWidget_t* const*>(PtGetData(stack, Pt_ARG_USER_DATA, nullptr))
                       : nullptr;
  auto* index = header && *header ? static_cast<const int*>(PtGetData(*header, Pt_ARG_USER_DATA, nullptr))
                                  : nullptr;
  if (!index || *index < 0 || *index >= static_cast<int>(ColumnPosition.size())) return -1;
  return *index;
}

PgColor_t CellColour(PtWidget_t* cell) {
  return cell == gFocusCell ? f_color : Colour(cell, Pt_ARG_FILL_COLOR);
}

std::string RowName(const TableRow* row) {
  return Cp866(row && row->label ? PtGetString(row->label, Pt_ARG_TEXT_STRING) : "");
}

RecPict* TableLayout() { return nEditPane == DBF_PANE_TABLE ? gLayout : nullptr; }

void clear_RecordData() {
  DestroyEditor();
  gFocusCell = nullptr;
  if (PtWidget_t* pane = DbForgeWidget("RecordData")) PtClearWidget(pane);
  FreeRows();
  gPastedRow = nullptr;
  ColumnPosition.clear();
  CntPoint = 0;
  sa_h = sa_t = sa_p = GroupNamePoints = nullptr;
  w_first_field = 0;
  FlagSort_Name = 1;
  wgt_Point = nullptr;
  gLayout = nullptr;
  gApplied = PhPoint_t{-1, -1};
  PtFlush();
}

void DrawPictureTable(RecPict* layout, int recordType) {
  PtWidget_t* pane = DbForgeWidget("RecordData");
  if (!pane || !layout) return;
  gLayout = layout;
  DrawNameCol(layout);
  std::vector<std::string> names;
  int expected = 0;
  bool rows = DrawAreas(recordType, &names, &expected);
  for (PtWidget_t* w = PtWidgetChildFront(pane); w; w = PtWidgetBrotherInFront(w))
    PtRealizeWidget(w);
  if (rows) {
    DrawStringPoints(recordType, names, expected);
    RefitAreas();
  }
  PtDamageWidget(pane);
}

void DisplayPictureTable(int recordType) {
  ClearPane();
  PtWidget_t* pane = DbForgeWidget("RecordData");
  if (!pane) return;
  static PtWidget_t* bound = nullptr;  // the pane whose drags move the columns
  if (bound != pane) {
    bound = pane;
    PtAddEventHandler(pane, Ph_EV_DRAG, draggingCB, nullptr);
  }
  PtSetParentWidget(pane);
  long cursor = PtGetLong(pane, Pt_ARG_CURSOR_TYPE);
  PtSetResource(pane, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_WAIT, 0);
  int width, height;
  PaneSize(&width, &height);
  cnt_v_points = VisibleRows(height);
  int savedType = GuRecType;
  GuRecType = recordType;  // the field bounds of the rows' type
  if (RecPict* layout = LoadRecPictData(recordType)) DrawPictureTable(layout, recordType);
  GuRecType = savedType;
  PtSetResource(pane, Pt_ARG_CURSOR_TYPE, cursor, 0);
  std::memset(GstTempRec, 0, sizeof GstTempRec);
  gRecordRead = false;
  curRecType = recordType;
  KeepLeastSize();
}

void forge::TableLeastSize(int* width, int* height) {
  if (!gLayout || !w_first_field) return;
  // The name column beside a strip of the values, a few rows high: the rest scrolls.
  constexpr int kLeastValues = 80, kLeastRows = 3;
  *width = w_first_field + 40 + kLeastValues;
  *height = 59 + kLeastRows * kRow + 18 + 2;
}

void TableResize() {
  if (nEditPane != DBF_PANE_TABLE || !sa_h || !sa_t || !sa_p) return;
  AreaGeometry();
  ShowRowsInView();
}

void add_record_in_table(RecPict* layout, int position, std::uint16_t index, const char* name) {
  if (!layout || layout != gLayout || position < 0 || position > CntPoint) return;
  if (!sa_p) {
    // A table of headers only has no areas for rows yet: built anew, it shows the record the
    // server now holds. The record image stays the new record's.
    std::vector<std::uint8_t> image(GstTempRec, GstTempRec + sizeof GstTempRec);
    bool read = gRecordRead;
    DisplayPictureTable(curRecType);
    std::memcpy(GstTempRec, image.data(), image.size());
    gRecordRead = read;
    return;
  }
  int savedType = GuRecType;
  GuRecType = curRecType;
  auto* row = new TableRow;
  row->index = index;
  row->position = position;
  KeepRowRead(row);  // the image is the new record's
  for (TableRow* r : AreaPoint)
    if (r->position >= position) ++r->position;
  AreaPoint.insert(AreaPoint.begin() + position, row);
  DrawRowName(row, name);
  for (TableColumn& c : ColumnPosition) c.cells.insert(c.cells.begin() + position, DoElement(c, row));
  ++CntPoint;
  GuRecType = savedType;
  PlaceRows();
  FitRealColumns();
  RefitAreas();
}

void del_ele_scroll_area(PtWidget_t* label) {
  DestroyEditor();
  auto it = AreaPoint.begin();
  while (it != AreaPoint.end() && (*it)->label != label) ++it;
  if (it == AreaPoint.end()) return;
  TableRow* row = *it;
  int position = row->position;
  for (TableColumn& c : ColumnPosition) {
    if (position >= static_cast<int>(c.cells.size())) continue;
    if (c.cells[position] == gFocusCell) gFocusCell = nullptr;
    PtDestroyWidget(c.cells[position]);
    c.cells.erase(c.cells.begin() + position);
  }
  if (wgt_Point == label) wgt_Point = nullptr;
  PtDestroyWidget(label);
  AreaPoint.erase(it);
  if (row == gPastedRow) gPastedRow = nullptr;
  delete row;
  for (TableRow* r : AreaPoint)
    if (r->position > position) --r->position;
  --CntPoint;
  PlaceRows();
  RefitAreas();
}

void PasteOntoRow(TableRow* row) {
  gPastedRow = row;
  if (row) gPastedImage.assign(GstTempRec, GstTempRec + sizeof GstTempRec);
}

void KeepRowRead(TableRow* row) {
  const int size = RecordSize(curRecType);
  if (row && size > 0) row->read.assign(GstTempRec, GstTempRec + size);
}

namespace {
// The row's record read anew into the record image; when the server does not give it now (the
// record gone, or no answer), the record as the row last had it: a row is never taken away
// here, under the user's click that asked the question (the handlers go on with the row).
void ReadRowAnew(TableRow* row, int size) {
  if (CSQuery(6, GszServer, GszGroup, curRecType, RowName(row).c_str(), nullptr, nullptr, size,
              GstTempRec) == 1) {
    KeepRowRead(row);
    return;
  }
  FaultLog("DbForge", "Error reading record");
  std::memset(GstTempRec, 0, sizeof GstTempRec);
  std::memcpy(GstTempRec, row->read.data(), std::min(row->read.size(), sizeof GstTempRec));
}
}  // namespace

void DropPasteOntoRow() {
  TableRow* row = gPastedRow;
  gPastedRow = nullptr;
  const int size = RecordSize(curRecType);
  if (!row || size < 4) return;
  // The cells the paste wrote (it replaced what was typed before it) come back unmarked; those
  // typed since keep what was typed, for the rows' own question.
  ReadRowAnew(row, size);
  ChangeValueColumn(row, RowCells::Unedited);
  // The image is no record's read for the form.
  std::memset(GstTempRec, 0, sizeof GstTempRec);
  gRecordRead = false;
}

void DropRowEdits() {
  DestroyEditor();
  const int size = RecordSize(curRecType);
  for (TableRow* row : AreaPoint) {
    if (row->state != 1) continue;
    row->state = 0;
    if (!PastedImage(row)) {
      if (size < 4) continue;
      ReadRowAnew(row, size);
    }
    ChangeValueColumn(row, RowCells::Edited);
  }
  // The image is no record's read for the form.
  std::memset(GstTempRec, 0, sizeof GstTempRec);
  gRecordRead = false;
}

bool PastedImage(TableRow* row) {
  if (!row || row != gPastedRow || gPastedImage.size() != sizeof GstTempRec) return false;
  std::memcpy(GstTempRec, gPastedImage.data(), sizeof GstTempRec);
  return true;
}

int find_num_col_by_spItem(const PictItem* item) {
  for (size_t i = 0; i < ColumnPosition.size(); ++i)
    if (ColumnPosition[i].item == item) return static_cast<int>(i);
  return -1;
}

int find_num_col_by_fid(int fieldId) {
  for (size_t i = 0; i < ColumnPosition.size(); ++i)
    if (ColumnPosition[i].item->fieldId == fieldId) return static_cast<int>(i);
  return -1;
}

int isNewPoint(const char* name) {
  for (TableRow* row : AreaPoint)
    if (RowName(row) == name) return row->position;
  return -1;
}

void ForEachRowCell(TableRow* row, const std::function<void(TableColumn&, PtWidget_t*)>& fn) {
  if (!row) return;
  int savedType = GuRecType;
  GuRecType = curRecType;  // the field bounds of the table's type
  for (TableColumn& c : ColumnPosition)
    if (row->position < static_cast<int>(c.cells.size())) fn(c, c.cells[row->position]);
  GuRecType = savedType;
}

void ChangeValueColumn(TableRow* row, RowCells which) {
  ForEachRowCell(row, [which](TableColumn& c, PtWidget_t* cell) {
    CellInfo* info = CellInfoOf(cell);
    const bool edited = info && info->changed;
    if ((which == RowCells::Unedited && edited) || (which == RowCells::Edited && !edited)) return;
    if ((which == RowCells::Edited || which == RowCells::Replaced) && info) info->changed = 0;
    FillCell(cell, c.item, info);
    if (cell == gFocusCell && c.item->kind == 'c') {
      // The highlight stays; the colour is the cell's own once the focus leaves.
      f_color = Colour(cell, Pt_ARG_FILL_COLOR);
      PtSetResource(cell, Pt_ARG_FILL_COLOR, 0x00FFFF, 0);
    }
    if (c.item->kind == 'F') FitRealColumns(cell);
  });
  if (which == RowCells::Replaced && row) {
    // No typing of the row is left: the rows' question stays for the other rows' edits only.
    row->state = 0;
    FlagChange = std::any_of(AreaPoint.begin(), AreaPoint.end(),
                             [](const TableRow* r) { return r->state == 1; }) ? 1 : 0;
  }
}
