// The database pickers of the item dialog: the server's groups, the points of a group with
// their total, and the group window that makes group-name items.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/RecordHeader.h"
#include "client/codepage.h"
#include "client/menus.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "platform/gui/fonts.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"

char Pcu_name[81] = "", GszGroupName[81] = "", GszRecordName[81] = "";
PtWidget_t* Groups_wdg = nullptr;
PtWidget_t* PointMenu_wdg = nullptr;
int group_rend = 0;

namespace {

// What the group window places: its own placeholder (by id: ids are never given again) and
// header, taken when it opens. A click elsewhere while it is up (an item of the title band,
// a title line) makes another widget and header the current ones.
unsigned long group_holder_rid = 0;
dyn_header group_head{};

PtWidget_t* GroupHolder() {
  return group_holder_rid ? PtWidgetByRid(group_holder_rid) : nullptr;
}

// The items of a menu string (CP866), empty ones left out; the string is freed.
std::vector<std::string> MenuItems(char* menu) {
  std::vector<std::string> out;
  if (!menu) return out;
  for (int n = 0;; ++n) {
    const char* item = GetMenuItem(menu, n);
    if (!item) break;
    if (*item) out.emplace_back(item);
  }
  free(menu);
  return out;
}

std::string Utf8(const std::string& cp866) {
  char out[400];
  cp866_to_unc(cp866.c_str(), out, sizeof out);
  return out;
}

void SetField(PtWidget_t* w, const std::string& utf8) {
  if (!w) return;
  PtSetResource(w, Pt_ARG_TEXT_STRING, utf8.c_str(), 0);
  PtSetResource(w, Pt_ARG_TEXT_FONT, DynFont, 0);
}

// The name (CP866) a picker's entry carries.
std::string EntryName(PtWidget_t* w) {
  intptr_t len = 0;
  const char* d = static_cast<const char*>(PtGetData(w, Pt_ARG_USER_DATA, &len));
  if (!d || len <= 0) return "";
  return std::string(d, strnlen(d, static_cast<size_t>(len)));
}

void SetName(PtArg_t* arg, char (&name)[81], const std::string& cp866) {
  memset(name, 0, sizeof name);
  snprintf(name, sizeof name, "%s", cp866.c_str());
  PtSetArg(arg, Pt_ARG_USER_DATA, name, sizeof name);
}

// Cells of a grid of four columns, all of the widest entry's size.
struct Grid {
  int w = 0, h = 0;
  PhPoint_t At(int i) const {
    return {static_cast<short>((i % 4) * (w + 2)), static_cast<short>((i / 4) * (h + 2))};
  }
  PhDim_t Size(int n) const {
    int rows = (n + 3) / 4;
    return {static_cast<unsigned short>(4 * (w + 2)), static_cast<unsigned short>(rows * (h + 2))};
  }
};

Grid GridFor(const std::vector<std::string>& names, const char* font, int pad, int height) {
  Grid g;
  g.h = height;
  for (const std::string& n : names) {
    int w = PfTextWidth(font, Utf8(n).c_str(), -1) + pad;
    if (w > g.w) g.w = w;
  }
  if (g.w < 40) g.w = 40;
  return g;
}

// The length a point of the record type is read with: the table's, but never past the record
// the server holds (asked for more, the server refuses the read: a text record is shorter
// than the table says). What the read does not reach is cleared, so that no field shows what
// an earlier record left there.
int PointReadLength(int type) {
  const int table = static_cast<int>(RecSize[type]);
  const int held = ZarnSizeofAt(_GszServerName, type);
  const int length = held > 0 && held < table ? held : table;
  memset(Db_record + length, 0, static_cast<size_t>(table - length));
  return length;
}

}  // namespace

int PcuList(int) {
  // The point was forgotten with the group: the item waits for a point again, whether a group
  // is chosen or the menu is closed.
  EnableButton(Apply_wdg, false);
  std::vector<std::string> groups = MenuItems(GroupMenu(_GszServerName, 255));
  if (groups.empty()) {
    // No list from the server: the dialog stays as it is.
    PtBeep();
    return -1;
  }
  PtArg_t a[1];
  PtSetArg(&a[0], Pt_ARG_MENU_FLAGS, Pt_MENU_AUTO, Pt_MENU_AUTO);
  PtWidget_t* menu = PtCreateWidget(PtMenu, DynWnd ? DynWnd : window, 1, a);
  // The groups in a grid of four columns of equal cells, one menu button each.
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_ASIS, 0);
  PtWidget_t* grid_group = PtCreateWidget(PtGroup, menu, 1, a);
  Grid grid = GridFor(groups, mFont, 16, 26);
  for (size_t i = 0; i < groups.size(); ++i) {
    PtArg_t e[4];
    char name[81];
    std::string text = Utf8(groups[i]);
    PhArea_t area{grid.At(static_cast<int>(i)),
                  {static_cast<unsigned short>(grid.w), static_cast<unsigned short>(grid.h)}};
    PtSetArg(&e[0], Pt_ARG_TEXT_STRING, text.c_str(), 0);
    PtSetArg(&e[1], Pt_ARG_TEXT_FONT, mFont, 0);
    PtSetArg(&e[2], Pt_ARG_AREA, &area, 0);
    SetName(&e[3], name, groups[i]);
    PtWidget_t* item = PtCreateWidget(PtMenuButton, grid_group, 4, e);
    PtAddCallback(item, Pt_CB_ACTIVATE, Pcu_render_cb, nullptr);
  }
  PtPositionMenu(menu, nullptr);
  PtRealizeWidget(menu);
  return 0;
}

int Pcu_render_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  std::string name = EntryName(widget);
  SetField(Head.pcu, Utf8(name));
  snprintf(Pcu_name, sizeof Pcu_name, "%s", name.c_str());
  snprintf(GszGroupName, sizeof GszGroupName, "%s", name.c_str());
  memset(Dyn_data.group, 0, sizeof Dyn_data.group);
  snprintf(Dyn_data.group, sizeof Dyn_data.group, "%s", name.c_str());
  return Pt_CONTINUE;
}

int PointList(int) {
  if (Dyn_typ < 1) {
    // No record type chosen yet: there is nothing to list the points by.
    PtBeep();
    return 0;
  }
  char* menu = RecordMenu(_GszServerName, Pcu_name, Dyn_typ, 255);
  if (!menu) {
    char text[200];
    snprintf(text, sizeof text, "Нет Точек типа %d в Pcu %s\n", Dyn_data.db_type, Utf8(Pcu_name).c_str());
    PtNotice(window, nullptr, nullptr, nullptr, text, mFont, "ПРОДОЛЖИТЬ", mFont, 0);
    return 0;
  }
  DrawPointMenu(menu);
  free(menu);
  return 0;
}

int DrawPointMenu(const char* menu) {
  std::vector<std::string> points = MenuItems(menu ? strdup(menu) : nullptr);
  if (PointMenu_wdg && PtWidgetIsAlive(PointMenu_wdg)) PtDestroyWidget(PointMenu_wdg);
  PtArg_t a[5];
  PtSetArg(&a[0], Pt_ARG_BORDER_WIDTH, 1, 0);
  PhPoint_t at{0, 0};
  PtSetArg(&a[1], Pt_ARG_POS, &at, 0);
  PointMenu_wdg = PtCreateWidget(PtPane, DynWnd ? DynWnd : window, 2, a);
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_VERTICAL, 0);
  PtWidget_t* column = PtCreateWidget(PtGroup, PointMenu_wdg, 1, a);
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_HORIZONTAL, 0);
  PtSetArg(&a[1], Pt_ARG_BORDER_WIDTH, 1, 0);
  PtSetArg(&a[2], Pt_ARG_GROUP_SPACING, 6, 0);
  PtWidget_t* top = PtCreateWidget(PtGroup, column, 3, a);
  PtSetArg(&a[0], Pt_ARG_INDICATOR_COLOR, 0xFF0000, 0);
  PtSetArg(&a[1], Pt_ARG_INDICATOR_WIDTH, 20, 0);
  PtSetArg(&a[2], Pt_ARG_INDICATOR_HEIGHT, 20, 0);
  PtSetArg(&a[3], Pt_ARG_TEXT_STRING, "", 0);
  PtWidget_t* close = PtCreateWidget(PtToggleButton, top, 4, a);
  PtAddCallback(close, Pt_CB_ACTIVATE, CancelMenu_cb, nullptr);
  std::string total = "Всего: " + std::to_string(points.size());
  PtSetArg(&a[0], Pt_ARG_TEXT_STRING, total.c_str(), 0);
  PtSetArg(&a[1], Pt_ARG_TEXT_FONT, DynFont, 0);
  PtSetArg(&a[2], Pt_ARG_TEXT_FLAGS, 0, Pt_EDITABLE);
  PhDim_t td{150, 24};
  PtSetArg(&a[3], Pt_ARG_DIM, &td, 0);
  PtCreateWidget(PtText, top, 4, a);
  PhDim_t sd{385, 265};
  PtSetArg(&a[0], Pt_ARG_DIM, &sd, 0);
  PtWidget_t* scroll = PtCreateWidget(PtScrollContainer, column, 1, a);
  Grid grid = GridFor(points, DynFont, 8, 22);
  PhDim_t gd = grid.Size(static_cast<int>(points.size()));
  PtSetArg(&a[0], Pt_ARG_DIM, &gd, 0);
  PtSetArg(&a[1], Pt_ARG_BORDER_WIDTH, 0, 0);
  PtWidget_t* cells = PtCreateWidget(PtContainer, scroll, 2, a);
  for (size_t i = 0; i < points.size(); ++i) {
    PtArg_t e[6];
    char name[81];
    std::string text = Utf8(points[i]);
    PhArea_t area{grid.At(static_cast<int>(i)),
                  {static_cast<unsigned short>(grid.w), static_cast<unsigned short>(grid.h)}};
    PtSetArg(&e[0], Pt_ARG_TEXT_STRING, text.c_str(), 0);
    PtSetArg(&e[1], Pt_ARG_TEXT_FONT, DynFont, 0);
    PtSetArg(&e[2], Pt_ARG_FLAGS, Pt_SELECTABLE, Pt_SELECTABLE);
    PtSetArg(&e[3], Pt_ARG_AREA, &area, 0);
    PtSetArg(&e[4], Pt_ARG_BORDER_WIDTH, 2, 0);
    SetName(&e[5], name, points[i]);
    PtWidget_t* label = PtCreateWidget(PtLabel, cells, 6, e);
    PtAddCallback(label, Pt_CB_ACTIVATE, Point_render_cb, nullptr);
  }
  PtRealizeWidget(PointMenu_wdg);
  PtWidgetToFront(PointMenu_wdg);
  return 0;
}

int CancelMenu_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  const bool up = PointMenu_wdg && PtWidgetIsAlive(PointMenu_wdg);
  if (up) PtDestroyWidget(PointMenu_wdg);
  PointMenu_wdg = nullptr;
  if (up) FocusDialog();
  return Pt_CONTINUE;
}

int Point_render_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (Dyn_typ > 4) return Pt_CONTINUE;
  if (Dyn_typ < 1) {
    // No record type chosen yet: nothing to look the point up by.
    PtBeep();
    return Pt_CONTINUE;
  }
  std::string name = EntryName(widget);
  snprintf(GszRecordName, sizeof GszRecordName, "%s", name.c_str());
  SetField(Head.tag, Utf8(name));
  dyn_header& h = Dyn_data;
  h.db_type = static_cast<int16_t>(Dyn_typ);
  // The lookup's index stays here: the save period's record index is another's.
  uint16_t index = 0;
  Db_record_read = ZarnQuery(6, _GszServerName, GszGroupName, Dyn_typ, GszRecordName, &index,
                             nullptr, PointReadLength(Dyn_typ), 0, Db_record) == 1;
  memset(h.tag, 0, sizeof h.tag);
  snprintf(h.tag, sizeof h.tag, "%s", GszRecordName);
  // The point is the one of the group it was looked up in: the report finds it by both names.
  memset(h.group, 0, sizeof h.group);
  snprintf(h.group, sizeof h.group, "%s", GszGroupName);
  CancelMenu_cb(nullptr, nullptr, nullptr);
  if (!Db_record_read) {
    // Another point's index would make the report show that point.
    h.index = 0;
    SetField(Head.desc, "");
    SetField(Head.units, "");
    EnableButton(Apply_wdg, false);
    FocusDialog();
    PtBeep();
    return Pt_CONTINUE;
  }
  h.index = static_cast<int16_t>(index);
  SetField(Head.desc, RecordText(CommonRec::Description, CommonRec::DescriptionSize));
  if (Dyn_typ == 1 || Dyn_typ == 4) SetField(Head.units, RecordText(NumericRec::Units, NumericRec::UnitsSize));
  const int dt = h.dt;
  if (Dyn_typ == 1) {
    char text[200] = "";
    double lo = RecordDouble(NumericRec::EuLow), hi = RecordDouble(NumericRec::EuHigh);
    switch (dt) {
      case calc_dyn: snprintf(text, sizeof text, "%s", "ВЫЧИСЛЕНИЕ"); break;
      case hlim_dyn: snprintf(text, sizeof text, "Порог ВП:%f", RecordDouble(NumericRec::HighLimit)); break;
      case hhlim_dyn: snprintf(text, sizeof text, "Порог ВА:%f", RecordDouble(NumericRec::HighHighLimit)); break;
      case llim_dyn: snprintf(text, sizeof text, "Порог НП:%f", RecordDouble(NumericRec::LowLimit)); break;
      case lllim_dyn: snprintf(text, sizeof text, "Порог НА:%f", RecordDouble(NumericRec::LowLowLimit)); break;
      case value_dyn: snprintf(text, sizeof text, "%s %f %f", "ЗНАЧЕНИЕ", lo, hi); break;
      case stvalue_dyn: snprintf(text, sizeof text, "%s %f %f", "ВРЕМЯ/ЗНАЧ", lo, hi); break;
      case hvalue_dyn: snprintf(text, sizeof text, "%s %f/%f", "ИСТОРИЯ", lo, hi); break;
      default: break;
    }
    if (text[0]) SetField(Head.disptyp, text);
  }
  EnableButton(Apply_wdg, true);
  FocusDialog();
  return Pt_CONTINUE;
}

int GroupList() {
  group_rend = 0;
  // A window still up for another placeholder takes that one with it.
  PtWidget_t* old = GroupHolder();
  if (old && old != Symbol_wdg && !ItemHeader(old)) PtDestroyWidget(old);
  group_holder_rid = Symbol_wdg ? PtWidgetRid(Symbol_wdg) : 0;
  group_head = Dyn_data;
  std::vector<std::string> groups = MenuItems(GroupMenu(_GszServerName, 255));
  if (Groups_wdg && PtWidgetIsAlive(Groups_wdg)) PtDestroyWidget(Groups_wdg);
  Grid grid = GridFor(groups, mFont, 16, 26);
  PhDim_t size = groups.empty() ? PhDim_t{10, 10} : grid.Size(static_cast<int>(groups.size()));
  PtArg_t a[6];
  int n = 0;
  PtSetArg(&a[n++], Pt_ARG_WINDOW_TITLE, "", 0);
  PtSetArg(&a[n++], Pt_ARG_BORDER_WIDTH, 1, 0);
  PtSetArg(&a[n++], Pt_ARG_DIM, &size, 0);
  PtSetArg(&a[n++], Pt_ARG_WINDOW_RENDER_FLAGS, 0,
           Ph_WM_RENDER_MIN | Ph_WM_RENDER_MAX | Ph_WM_RENDER_RESIZE);
  Groups_wdg = PtCreateWidget(PtWindow, window, n, a);
  PtAddCallback(Groups_wdg, Pt_CB_WINDOW_CLOSING, WndClosing_cb, nullptr);
  for (size_t i = 0; i < groups.size(); ++i) {
    PtArg_t e[4];
    char name[81];
    std::string text = Utf8(groups[i]);
    PhArea_t area{grid.At(static_cast<int>(i)),
                  {static_cast<unsigned short>(grid.w), static_cast<unsigned short>(grid.h)}};
    PtSetArg(&e[0], Pt_ARG_TEXT_STRING, text.c_str(), 0);
    PtSetArg(&e[1], Pt_ARG_TEXT_FONT, mFont, 0);
    PtSetArg(&e[2], Pt_ARG_AREA, &area, 0);
    SetName(&e[3], name, groups[i]);
    PtWidget_t* b = PtCreateWidget(PtButton, Groups_wdg, 4, e);
    PtAddCallback(b, Pt_CB_ACTIVATE, Group_render_cb, nullptr);
  }
  PtRealizeWidget(Groups_wdg);
  return 0;
}

int Group_render_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  std::string name = EntryName(widget);
  std::string text = Utf8(name);
  // A name too long for the item's place: the window stays for another group.
  if (!ItemFitsLine(group_head.column, text.c_str())) return Pt_CONTINUE;
  group_rend = 1;
  // An item dialog opened meanwhile keeps the lines it holds.
  if (!DynWnd) DeBlock();
  PtWidget_t* holder = GroupHolder();
  if (holder && !ItemHeader(holder)) {
    // The placeholder becomes the item: the header as its record in the form holds it.
    dyn_header head{};
    memcpy(&head, &group_head, 16);
    head.dt = group_dyn;
    PhArea_t b{}, area{};
    PtWidgetArea(widget, &b);
    PtWidgetArea(holder, &area);
    area.size = {static_cast<unsigned short>(FontTextWidth(text.c_str())), b.size.h};
    if (area.size.h > LineHeight() - 2) area.size.h = static_cast<unsigned short>(LineHeight() - 2);
    PtSetResource(holder, Pt_ARG_TEXT_STRING, text.c_str(), 0);
    PtSetResource(holder, Pt_ARG_FILL_COLOR, 0xC0C0C0, 0);
    PtSetResource(holder, Pt_ARG_BORDER_WIDTH, 1, 0);
    PtSetResource(holder, Pt_ARG_USER_DATA, &head, static_cast<size_t>(dyn_typ_sizes[group_dyn]));
    PtSetResource(holder, Pt_ARG_FLAGS, Pt_ALL_BUTTONS | Pt_SELECTABLE, Pt_ALL_BUTTONS | Pt_SELECTABLE);
    PtSetResource(holder, Pt_ARG_AREA, &area, 0);
    PtRemoveCallback(holder, Pt_CB_ACTIVATE, ClickText_cb, nullptr);
    PtAddCallback(holder, Pt_CB_ACTIVATE, ClickTime, nullptr);
    ReportChanged();
  }
  DestroyMarker();
  if (Groups_wdg && PtWidgetIsAlive(Groups_wdg)) PtDestroyWidget(Groups_wdg);
  Groups_wdg = nullptr;
  group_rend = 0;  // the window is gone without its closing
  group_holder_rid = 0;
  return Pt_CONTINUE;
}

int WndClosing_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (group_rend) {
    group_rend = 0;
    return Pt_CONTINUE;
  }
  if (!DynWnd) DeBlock();
  PtWidget_t* holder = GroupHolder();
  if (holder && !ItemHeader(holder) && PtWidgetIsClass(holder, PtLabel)) {
    if (Symbol_wdg == holder) Symbol_wdg = nullptr;
    PtDestroyWidget(holder);
  }
  group_holder_rid = 0;
  DestroyMarker();
  Groups_wdg = nullptr;  // the window manager's close destroys it
  return Pt_CONTINUE;
}
