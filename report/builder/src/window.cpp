// ReportSmith's start-up, main window, bar and File menu, and the window-manager handling.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "report/builder/reportsmith.h"
#include "suite/dvlpaths.h"
#include "report/builder/src/builder_internal.h"
#include "suite/dvlapp.h"

char crt_name[40] = "";
int Argc = 1;
int Debug = 1;
int Report_changed = 0;
int UserLevel = 0;
int calc_mode = 0;

PtWidget_t* window = nullptr;
PtWidget_t *Save_wgt, *RenderButton, *File_wgt, *BACK_wgt, *Pager_wdg;
PtWidget_t *ControlPane, *ControlGroup, *ResetButton, *X_POS_wdg, *Y_PANE_wdg, *Y_POS_wdg, *Y_POS;
PtWidget_t* PagePane = nullptr;

static void DefaultExit(int status) { PtExit(status); }
void (*ReportExit)(int status) = DefaultExit;

namespace {

// The level of the editors of the system: users below it may not change report forms.
constexpr int kEditorLevel = 128;
constexpr const char* kMenuFont = "dutchs10b";

void Notice(const char* text) {
  PtNotice(window, nullptr, nullptr, nullptr, text, "cour14b", "ПРОДОЛЖИТЬ", nullptr, 0);
}

std::string LevelRefusedText(int level) {
  char text[160];
  snprintf(text, sizeof text, "Уровень доступа %d недостаточен для изменения отчетов", level);
  return text;
}

void LogLevelRefused(int level) {
  char stored[160];
  unc_to_cp866(LevelRefusedText(level).c_str(), stored, sizeof stored);
  FaultLog(GszAppName, stored);
}

// The suite's help on the builder's page.
int ShowBuilderHelp() { return DovrelHelp("Developers Guide/dozazo.html"); }

int ToBack_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  PtWindowToBack(window);
  return Pt_CONTINUE;
}

int ToFront_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  PtWindowToFront(window);
  return Pt_CONTINUE;
}

PtWidget_t* MenuItem(PtWidget_t* menu, const char* text, PtCallbackF_t cb, long color = -1,
                     void* data = nullptr) {
  PtArg_t a[3];
  int n = 0;
  PtSetArg(&a[n++], Pt_ARG_TEXT_STRING, text, 0);
  PtSetArg(&a[n++], Pt_ARG_TEXT_FONT, kMenuFont, 0);
  if (color >= 0) PtSetArg(&a[n++], Pt_ARG_COLOR, color, 0);
  PtWidget_t* item = PtCreateWidget(PtMenuButton, menu, n, a);
  PtAddCallback(item, Pt_CB_ACTIVATE, cb, data);
  return item;
}

PtWidget_t* BarButton(PtWidget_t* bar, PtWidgetClassRef_t cls, const char* text) {
  PtArg_t a[2];
  PtSetArg(&a[0], Pt_ARG_TEXT_STRING, text, 0);
  PtSetArg(&a[1], Pt_ARG_TEXT_FONT, kMenuFont, 0);
  return PtCreateWidget(cls, bar, 2, a);
}

PtWidget_t* Counter(PtWidget_t* parent, const char* prefix, long min, long max, long value) {
  PtArg_t a[6];
  PtSetArg(&a[0], Pt_ARG_NUMERIC_PREFIX, prefix, 0);
  PtSetArg(&a[1], Pt_ARG_NUMERIC_MIN, min, 0);
  PtSetArg(&a[2], Pt_ARG_NUMERIC_MAX, max, 0);
  PtSetArg(&a[3], Pt_ARG_NUMERIC_VALUE, value, 0);
  PtSetArg(&a[4], Pt_ARG_TEXT_FONT, kMenuFont, 0);
  PhDim_t d{110, 24};
  PtSetArg(&a[5], Pt_ARG_DIM, &d, 0);
  return PtCreateWidget(PtNumericInteger, parent, 6, a);
}

}  // namespace

namespace {
// The texts told while the form being opened is read.
std::vector<std::string> told_while_opening;
}  // namespace

void ReportNotice(const char* text) {
  // While a form is read, each text is told once: a damaged form may hold an item hundreds of
  // times over, each one with the same box for the operator to close.
  if (Open_dyns) {
    const std::string said = text ? text : "";
    if (std::find(told_while_opening.begin(), told_while_opening.end(), said) !=
        told_while_opening.end())
      return;
    told_while_opening.push_back(said);
  }
  Notice(text);
}

void ReportNoticesForget() { told_while_opening.clear(); }

int (*GReportSmithAccessLevel)() = CurrentAccessLevelAM;

bool MayChangeForms(bool tell) {
  // Whoever is logged in at the node now: the editor who opened the window may have left.
  const int level = GReportSmithAccessLevel();
  if (level >= kEditorLevel) return true;
  LogLevelRefused(level);
  if (tell) Notice(LevelRefusedText(level).c_str());
  return false;
}

// The File menu: its entries follow the form's state.
static PtWidget_t* create_Main_items(PtWidget_t* menu) {
  MenuItem(menu, "СОЗДАТЬ", new_file_cb);
  MenuItem(menu, "ОТКРЫТЬ", MenuDisplay_cb);
  if (Argc > 1) MenuItem(menu, "СОХРАНИТЬ", Save_cb);
  MenuItem(menu, "СОХРАНИТЬ КАК..", SaveAs_cb);
  if (Argc == 1 && !Report_changed) MenuItem(menu, "НАСТРОИТЬ СТРАНИЦУ", Adjust_cb, 0xFF0000);
  else MenuItem(menu, "НАСТРОЙКА СТРАНИЦЫ", Adjust_printer_cb);
  if (Argc > 1) MenuItem(menu, "УДАЛИТЬ", CloseReport_cb);
  PtCreateWidget(PtSeparator, menu, 0, nullptr);
  static int leave = 1;
  MenuItem(menu, "ВЫХОД", Save_cb, -1, &leave);
  return menu;
}

// The File menu last posted (it goes with the window).
static PtWidget_t* File_menu = nullptr;

int post_menu_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (File_menu && PtWidgetIsAlive(File_menu)) PtDestroyWidget(File_menu);
  PhPoint_t at{};
  PtWidgetOffset(widget, &at);
  PhArea_t area{};
  PtWidgetArea(widget, &area);
  at.y = static_cast<short>(at.y + area.size.h);
  PtArg_t a[2];
  PtSetArg(&a[0], Pt_ARG_POS, &at, 0);
  PtSetArg(&a[1], Pt_ARG_MENU_FLAGS, Pt_MENU_AUTO, Pt_MENU_AUTO);
  File_menu = PtCreateWidget(PtMenu, widget, 2, a);
  create_Main_items(File_menu);
  PtRealizeWidget(File_menu);
  return Pt_CONTINUE;
}

int Window_op_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* ev = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (!ev) return Pt_CONTINUE;
  if (ev->event_f == Ph_WM_HELP) ShowBuilderHelp();
  else if (ev->event_f == Ph_WM_CLOSE || ev->event_f == Ph_WM_MAX) CloseByFrame();
  return Pt_CONTINUE;
}

int WndResized_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!PagePane || !window) return Pt_CONTINUE;
  // The page area takes the window below the bar.
  PhArea_t win{}, area{};
  PtWidgetArea(window, &win);
  PtWidgetArea(PagePane, &area);
  if (win.size.h <= area.pos.y || win.size.w == 0) return Pt_CONTINUE;
  dim_area = {win.size.w, static_cast<unsigned short>(win.size.h - area.pos.y)};
  PtSetResource(PagePane, Pt_ARG_DIM, &dim_area, 0);
  PhArea_t pane{{0, 0}, dim_area};
  for (int p = 0; p <= NUM_PAGE; ++p)
    if (WndPaneMain[p]) PtSetResource(WndPaneMain[p], Pt_ARG_AREA, &pane, 0);
  return Pt_CONTINUE;
}

namespace {

// The least width the window had before it kept to its bar, and the height a page keeps below
// the bar when the window is made as small as it goes: a few lines and the scroll bar.
constexpr int kLeastWidth = 650;
constexpr int kLeastPageHeight = 80;

// The window cannot be made smaller than its bar with the shift pad and the position counters
// the object modes show in it (ЗАПРОС ОТЧЕТА, the page number and the counters were cut off and
// could not be reached), nor than a few lines of the page below it, which scrolls to the rest.
void KeepLeastSize(PtWidget_t* bar) {
  PhDim_t least{1, 1};
  PtWindowShownSize(window, &bar, 1, &least);
  int top = 0;  // the page's top in the window
  for (PtWidget_t* w = PagePane; w && w != window; w = PtWidgetParent(w)) {
    PhArea_t a{};
    PtWidgetArea(w, &a);
    top += a.pos.y;
  }
  least.w = static_cast<unsigned short>(std::max<int>(least.w, kLeastWidth));
  least.h = static_cast<unsigned short>(std::max<int>(least.h, top + kLeastPageHeight));
  PtWindowLeastSize(window, &least);
}

}  // namespace

int BuildReportWindow() {
  PtArg_t a[8];
  int n = 0;
  PtSetArg(&a[n++], Pt_ARG_WINDOW_TITLE, Argc > 1 ? crt_name : "Новый Отчет", 0);
  PtSetArg(&a[n++], Pt_ARG_MIN_WIDTH, kLeastWidth, 0);
  PtSetArg(&a[n++], Pt_ARG_MIN_HEIGHT, 20, 0);
  PtSetArg(&a[n++], Pt_ARG_MAX_WIDTH, 1024, 0);
  PtSetArg(&a[n++], Pt_ARG_MAX_HEIGHT, 768, 0);
  PtSetArg(&a[n++], Pt_ARG_WINDOW_MANAGED_FLAGS, 0, Ph_WM_CLOSE | Ph_WM_HELP);
  const long notify = Ph_WM_CLOSE | Ph_WM_HELP | Ph_WM_MAX | Ph_WM_RESIZE;
  PtSetArg(&a[n++], Pt_ARG_WINDOW_NOTIFY_FLAGS, notify, notify);
  window = PtCreateWidget(PtWindow, Pt_NO_PARENT, n, a);
  PtAddCallback(window, Pt_CB_WINDOW, Window_op_cb, nullptr);
  // The launcher's shutdown ends the program as its frame's close does.
  DvlCloseOnSignal(window);
  PtAddCallback(window, Pt_CB_GOT_FOCUS, ToFront_cb, nullptr);
  PtAddCallback(window, Pt_CB_RESIZE, WndResized_cb, nullptr);

  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_VERTICAL, 0);
  PtWidget_t* column = PtCreateWidget(PtGroup, window, 1, a);
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_HORIZONTAL, 0);
  PtSetArg(&a[1], Pt_ARG_GROUP_SPACING, 4, 0);
  PtWidget_t* bar = PtCreateWidget(PtGroup, column, 2, a);
  File_wgt = BarButton(bar, PtMenuButton, "ОТЧЕТ");
  PtAddCallback(File_wgt, Pt_CB_ARM, post_menu_cb, nullptr);
  BACK_wgt = BarButton(bar, PtButton, "НАЗАД");
  PtAddCallback(BACK_wgt, Pt_CB_ACTIVATE, ToBack_cb, nullptr);
  Save_wgt = BarButton(bar, PtButton, "СОХРАНИТЬ");
  PtAddCallback(Save_wgt, Pt_CB_ACTIVATE, Save_cb, nullptr);
  RenderButton = BarButton(bar, PtButton, "ЗАПРОС ОТЧЕТА");
  PtAddCallback(RenderButton, Pt_CB_ACTIVATE, ShowDyn_cb, nullptr);
  if (Argc == 1)
    for (PtWidget_t* b : {Save_wgt, RenderButton})
      PtSetResource(b, Pt_ARG_FLAGS, Pt_BLOCKED | Pt_GHOST, Pt_BLOCKED | Pt_GHOST);
  Pager_wdg = Counter(bar, "СТРН ", 1, MaxPage, 1);
  PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_SUFFIX, "ИЗ 100  ", 0);
  PhDim_t pd{150, 24};
  PtSetResource(Pager_wdg, Pt_ARG_DIM, &pd, 0);
  PtAddCallback(Pager_wdg, Pt_CB_NUMERIC_CHANGED, Move_cb, nullptr);

  PtSetArg(&a[0], Pt_ARG_BORDER_WIDTH, 0, 0);
  ControlPane = PtCreateWidget(PtPane, bar, 1, a);
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_HORIZONTAL, 0);
  PtSetArg(&a[1], Pt_ARG_GROUP_SPACING, 4, 0);
  ControlGroup = PtCreateWidget(PtGroup, ControlPane, 2, a);
  ResetButton = BarButton(ControlGroup, PtButton, "РЕЖИМ РАБОТЫ\n С ОБЪЕКТАМИ");
  PtAddCallback(ResetButton, Pt_CB_ACTIVATE, Reset_cb, nullptr);
  BlankOper("operators");
  X_POS_wdg = Counter(ControlGroup, "X=", 1, 128, 1);
  PtAddCallback(X_POS_wdg, Pt_CB_NUMERIC_CHANGED, Move_cb, nullptr);
  Y_PANE_wdg = PtCreateWidget(PtPane, ControlGroup, 0, nullptr);
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_VERTICAL, 0);
  PtWidget_t* ys = PtCreateWidget(PtGroup, Y_PANE_wdg, 1, a);
  // One below the first line: its arrow down steps, and moves an item on line 0 down.
  Y_POS_wdg = Counter(ys, "Y=", -1, kMaxLines, 0);
  PtAddCallback(Y_POS_wdg, Pt_CB_NUMERIC_CHANGED, Move_cb, nullptr);
  Y_POS = Counter(ys, "Y=", 0, kMaxLines, 0);
  PtSetResource(Y_POS, Pt_ARG_FILL_COLOR, 0xC0C0C0, 0);
  PtSetResource(Y_POS, Pt_ARG_FLAGS, Pt_BLOCKED, Pt_BLOCKED);

  PtSetArg(&a[0], Pt_ARG_DIM, &dim_area, 0);
  PtSetArg(&a[1], Pt_ARG_BORDER_WIDTH, 0, 0);
  PagePane = PtCreateWidget(PtContainer, column, 2, a);

  Page_border = REPORT_PAGE * 100;
  report_page = Title_lines + Subtitle_lines;
  if (PictOpen(Argc, crt_name) != 0 && Argc != 1) return -1;
  PtRealizeWidget(window);
  SetPagerSuffix();
  PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_VALUE, 1, 0);
  PtSetResource(ResetButton, Pt_ARG_FILL_COLOR, 0xFFFFFF, 0);
  PtSetResource(ResetButton, Pt_ARG_COLOR, 0xFF0000, 0);
  PtSetResource(ResetButton, Pt_ARG_BORDER_WIDTH, 2, 0);
  if (Argc > 1 && OpenDyns() != 0) return -1;
  cur_page = 0;
  Current_Page = WndPaneMain[0];
  ShowPage(0);
  memset(&Dyn_data, 0, sizeof Dyn_data);
  dyn_data = nullptr;
  KeepLeastSize(bar);
  PtUnrealizeWidget(ResetButton);
  PtUnrealizeWidget(ControlGroup);
  PtFlush();
  return 0;
}

int ReportSmithInit(int argc, char** argv) {
  GszAppName = "ReportSmith";
  const char* conf = getenv("CONFPATH");
  if (!conf || !conf[0]) return 1;
  // The options: -F name, -d; the rest is passed over.
  Argc = 1;
  crt_name[0] = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-d") == 0) {
      Debug = 1;
    } else if (strncmp(argv[i], "-F", 2) == 0) {
      const char* name = argv[i][2] ? argv[i] + 2 : (i + 1 < argc ? argv[++i] : "");
      if (!FormNameValid(name)) return -1;
      snprintf(crt_name, sizeof crt_name, "%s", name);
      Argc = 3;
    }
  }
  const char* server = getenv("SRVRNAME");
  if (!server || !server[0]) return 1;
  if (!DefaultServerAttach(64000)) return -1;
  UserLevel = CurrentAccessLevelAM();
  if (UserLevel < kEditorLevel) {
    LogLevelRefused(UserLevel);
    return -1;
  }
  GuAccessLevel = UserLevel;  // the menus carry the user's own level
  if (PtInit(nullptr) != 0) return 1;
  if (Argc == 1) {
    AdjustBlankInit("adjust");
  }
  if (BuildReportWindow() != 0) return -1;
  // The automatic save runs when the system's save period exists.
  CreateSaveTimer();
  return kReportRunning;
}

void ReportSmithReset() {
  if (window && PtWidgetIsAlive(window)) {
    PtDestroyWidget(window);
    // Its Qt widgets are deleted once events are processed, as the event loop of a program
    // does: a process reset form after form without it kept every window it built.
    PtProcessPending();
  }
  window = nullptr;
  Save_wgt = RenderButton = File_wgt = BACK_wgt = Pager_wdg = nullptr;
  ControlPane = ControlGroup = ResetButton = X_POS_wdg = Y_PANE_wdg = Y_POS_wdg = Y_POS = nullptr;
  PagePane = Current_Page = OperPane_wdg = Symbol_wdg = Tail_wdg = nullptr;
  Dyn_timer_wdg = pane_wdg = Crt_name_wdg = File_menu = PointMenu_wdg = nullptr;
  for (int p = 0; p < MaxPage; ++p)
    WndPaneMain[p] = ReportPage_wdg[p] = NumStr_wdg[p] = Blank_wdg[p] = nullptr;
  for (int i = 0; i < kMaxLines; ++i) Parent_wdg[i] = String_wdg[i] = nullptr;
  ApplyHeader(FormHeader{});
  crt_name[0] = 0;
  Argc = 1;
  Report_changed = 0;
  cur_page = 0;
  calc_mode = 0;
  stack_ptr = 0;
  Open_dyns = 0;
  NumCreatedPage = 0;
  StringFileName[0] = DynFileName[0] = 0;
  DynWnd = Marker_wdg = Apply_wdg = SymParent = Groups_wdg = DynMenu = Copy_wdg = nullptr;
  Line_wdg = Time_wdg = HistPane_wdg = nullptr;
  from_line = -1;
  copy_mode = size_type = 0;
  copy_data = false;
  Copy_data = dyn_header{};
  Printer_setup = 0;
  FontPane_wdg = nullptr;
  snprintf(NewFont, sizeof NewFont, "%s", "cour10");
  Hist = HistFields{};
  BlankAnim = 0;
  ResetCalcEditor();
  Head = HeadFields{};
  set_dynamic = click_point = group_rend = 0;
  LineEdited = NewLine = 0;
  selvar = 1;
  Dyn_typ = -1;
  Disp_typ = 0;
  Dyn_data = dyn_header{};
  Pcu_name[0] = GszGroupName[0] = GszRecordName[0] = 0;
  ReportExit = DefaultExit;
}

// ---- the pointer on lines and items: line mode, object mode and the item dialogs ----
