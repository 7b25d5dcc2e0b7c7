// HistoryView's frame: options, the settings file, the window, the choice of server, history
// day and start time of day, and the ends.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/timestamp.h"
#include "data/HistoryView/historyview.h"
#include "platform/gui/config.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/proc/proc.h"
#include "suite/dvlapp.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"
#include "suite/dvlsrvlist.h"
#include "toolkit/dial.h"
#include "toolkit/qvargs.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvlist.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvwindow.h"
#include "trend/engine/dbdrivers.h"

namespace {
[[noreturn]] void ExitProgram(int status) { PtExit(status); }
}  // namespace

void (*HvEndProgram)(int status) = ExitProgram;

// Built-in values: the file was not read.
constexpr HvSettings kNotRead = {100, 200, 1, 1, 1, 1, 750, 460, -1000, -1000};
HvSettings GstHvSettings = kNotRead;
int GnConfigRead = 0;
char CurrSrvr[81] = "", CurrGroup[81] = "", CurrRecord[81] = "";
int CurrTypeRecord = 0;
int HvCloseOnFocusLoss = 0;
PtWidget_t* HvWindow = nullptr;

namespace {

constexpr int kTextNoDays = 28971, kTextNoGroups = 28972;  // the server, the reason
char gDefSrvr[81] = "";
int gEditing = 0;
PhDim_t gOpenedSize{};  // the window's size as it opened: the settings', grown to its least
std::string gHFileList;  // the current server's history files, a menu string
char* gWorkBuffer = nullptr;

ClArg gArgs[] = {
    {'m', CLARG_SET, &Monitor, sizeof Monitor, "Enable Monitor Mode"},
    {'D', CLARG_STRING, CurrSrvr, 80, "Named DB Server"},
    {'e', CLARG_SET, &gEditing, sizeof gEditing, "Enable Data Editing"},
    {'q', CLARG_SET, &HvCloseOnFocusLoss, sizeof HvCloseOnFocusLoss, "Exit on loss of focus"},
    {'r', CLARG_SET, &ShowMSECS, sizeof ShowMSECS, "Display Time w/msec resoulution"},
    {'G', CLARG_STRING, CurrGroup, 80, "Named DB Group"},
    {'T', CLARG_INT, &CurrTypeRecord, sizeof CurrTypeRecord, "Type DB Record"},
    {'R', CLARG_STRING, CurrRecord, 80, "Name DB Record"},
};

PtWidget_t* Find(const char* name) { return HvWindow ? ApGetWidgetPtr(HvWindow, name) : nullptr; }

std::string ConfigFile() { return std::string(ConfPath()) + "/System/HistoryView.ini"; }

const PhDim_t* Dim(PtWidget_t* w) { return w ? static_cast<const PhDim_t*>(PtGetData(w, Pt_ARG_DIM, nullptr)) : nullptr; }
PhPoint_t Pos(PtWidget_t* w) {
  const PhPoint_t* p = w ? static_cast<const PhPoint_t*>(PtGetData(w, Pt_ARG_POS, nullptr)) : nullptr;
  return p ? *p : PhPoint_t{0, 0};
}
void SetDim(PtWidget_t* w, int width, int height) {
  if (!w) return;
  PhDim_t d{static_cast<unsigned short>(width > 1 ? width : 1), static_cast<unsigned short>(height > 1 ? height : 1)};
  PtSetResource(w, Pt_ARG_DIM, &d, 0);
}

// The start time of day as typed (the clock's time, also on the days it is put forward or back).
void ShowTimeOfDay() {
  const long whole = CurrTime >= 0 && CurrTime < 86400 ? long(CurrTime) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  PtSetResource(Find("hist_view_time"), Pt_ARG_TEXT_STRING, text, 0);
}

void ShowDay() {
  const time_t at = time_t(CurrDate);
  char text[16] = "";
  if (CurrDate > 0) std::strftime(text, sizeof text, "%d.%m.%y", std::localtime(&at));
  PtSetResource(Find("hist_view_date"), Pt_ARG_TEXT_STRING, text, 0);
}

// Room the samples' scrolled area keeps beside the tree, and the height the tree and the samples
// keep below the bars, when the window is made as small as it goes: a few rows and the scroll bars.
constexpr int kLeastValuesWidth = 150;
constexpr int kLeastPaneHeight = 100;

// The bars take the window's width; the tree, of the width given, and the samples' scrolled
// area beside it take the rest of the window below them.
void LayOutWindow(int width, int height, int tree) {
  const int dw = width - 6;
  for (const char* name : {"hist_view_toolbar", "hist_view_selection_pane"})
    if (PtWidget_t* p = Find(name)) SetDim(p, dw, Dim(p) ? Dim(p)->h : 1);
  // The record chosen is named in what the pane shows of it.
  if (PtWidget_t* chosen = Find("hist_view_selection"))
    SetDim(chosen, dw - Pos(chosen).x - 5, Dim(chosen) ? Dim(chosen)->h : 1);
  // The divider places them inside its border.
  PtWidget_t* divider = Find("hist_view_divider");
  const int dh = height - Pos(divider).y, border = divider ? int(PtGetLong(divider, Pt_ARG_BORDER_WIDTH)) : 0;
  SetDim(divider, dw + 2 * border, dh);
  SetDim(HvTree, tree, dh - 2 * border);
  SetDim(Find("hist_view_scrollarea"), dw - tree, dh - 2 * border);
}

int WindowResized(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  const PhDim_t* now = Dim(window);
  if (!now || !Find("hist_view_divider")) return Pt_CONTINUE;
  LayOutWindow(now->w, now->h, Dim(HvTree) ? Dim(HvTree)->w : GstHvSettings.tree);
  return Pt_CONTINUE;
}

// The window cannot be made smaller than its row of buttons and fields (Выход, the time, the
// page buttons and Тренд were cut off and could not be reached) nor than the tree beside a
// strip of the samples, a few rows high: what they do not show they scroll to.
void KeepLeastSize(PtWidget_t* window) {
  std::vector<PtWidget_t*> shown;
  if (PtWidget_t* bar = Find("hist_view_toolbar"))
    for (PtWidget_t* w = PtWidgetChildFront(bar); w; w = PtWidgetBrotherInFront(w)) shown.push_back(w);
  PhDim_t least{1, 1};
  PtWindowShownSize(window, shown.data(), static_cast<int>(shown.size()), &least);
  least.w = static_cast<unsigned short>(least.w + 6);  // the bars are narrower than the window
  const PhDim_t* tree = Dim(HvTree);
  const int w = 6 + (tree ? tree->w : 0) + kLeastValuesWidth;
  const int h = Pos(Find("hist_view_divider")).y + kLeastPaneHeight;
  least.w = static_cast<unsigned short>(std::max<int>(least.w, w));
  least.h = static_cast<unsigned short>(std::max<int>(least.h, h));
  PtWindowLeastSize(window, &least);
}

void SetParamViewer() {
  const HvSettings& s = GstHvSettings;
  PtWidget_t* w = HvWindow;
  if (s.x != -1000 || s.y != -1000) {
    PhPoint_t p{short(s.x), short(s.y)};
    PtSetResource(w, Pt_ARG_POS, &p, 0);
  }
  auto flag = [&](int on, long bit) { PtSetResource(w, Pt_ARG_WINDOW_RENDER_FLAGS, on ? bit : 0L, bit); };
  flag(s.min, Ph_WM_RENDER_MIN);
  flag(s.max, Ph_WM_RENDER_MAX);
  flag(s.resize, Ph_WM_RENDER_RESIZE);
  flag(s.help, Ph_WM_RENDER_HELP);
  SetDim(w, s.width, s.height);
  LayOutWindow(s.width, s.height, s.tree);
}

void SetFonts(PtWidget_t* window) {
  const float f = FontGetCoeff(GszFont);
  if (f <= 1) return;
  for (long limit : {Pt_ARG_MIN_WIDTH, Pt_ARG_MIN_HEIGHT}) {
    long v = PtGetLong(window, limit);
    if (v > 0) PtSetResource(window, limit, long(std::lround(v * f)), 0);
  }
  PtWidget_t* skip[] = {Find("item_index"), Find("item_value"), nullptr};
  FontArrangeWindowF(window, GszFont, skip);
}

// The server list as a dialog list: each name followed by ';' (the list holds the servers
// found last first).
std::string make_server_dial(const ServerListEntry* list) {
  std::string servers;
  for (const ServerListEntry* e = list; e; e = e->next) servers = std::string(e->name) + ";" + servers;
  return servers;
}

// ---- callbacks ----

int hist_view_get_data(PtWidget_t*, void*, PtCallbackInfo_t*) {
  // Without a record chosen there is nothing to read: said, and the table kept.
  if (!Fld || !Fld->readinfo) {
    char text[400];
    if (cp866_to_unc(GetMsg(25012, nullptr), text, sizeof text) < 0) text[0] = 0;
    PtAskQuestion(HvWindow, GszAppName, text, nullptr, "&OK", nullptr, nullptr, 1);
    return Pt_CONTINUE;
  }
  NewRequest = 1;
  std::memset(PrevPageArr, 0, sizeof PrevPageArr);
  PrevPageNum = 0;
  get_data(0);
  return Pt_CONTINUE;
}

int page_up_down_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  if (!info) return Pt_CONTINUE;
  if (info->reason_subtype == Pt_UPDOWN_UP) get_data(1);
  else if (info->reason_subtype == Pt_UPDOWN_DOWN) get_data(2);
  return Pt_CONTINUE;
}

int show_msecs_cb(PtWidget_t* toggle, void*, PtCallbackInfo_t*) {
  ShowMSECS = (PtWidgetFlags(toggle) & Pt_SET) ? 1 : 0;
  return Pt_CONTINUE;
}

int HourSel(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  GnHour = int(PtGetLong(w, Pt_ARG_NUMERIC_VALUE));
  return Pt_CONTINUE;
}
int MinSel(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  GnMin = int(PtGetLong(w, Pt_ARG_NUMERIC_VALUE));
  return Pt_CONTINUE;
}

int server_selection_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (!cb || !cb->item) return Pt_CONTINUE;
  // A typed name with a sign without a code, or longer than a server name (cut, it would name
  // another server), is refused in words; the server shown stays.
  std::string name;
  if (!DvlTypedServerName(HvWindow, Find("hist_view_server"), cb->item, CurrSrvr, GszAppName,
                          GszFont[0] ? GszFont : nullptr, &name))
    return Pt_CONTINUE;
  if (name != CurrSrvr) change_server(name.c_str());
  return Pt_CONTINUE;
}

int date_selection_cb(PtWidget_t* combo, void*, PtCallbackInfo_t* info) {
  if (info && info->reason == Pt_CB_TEXT_CHANGED) return Pt_CONTINUE;
  const std::string text = PtGetString(combo, Pt_ARG_TEXT_STRING);
  double day = 0;
  if (!is_item_in_list(gHFileList.c_str(), text.c_str(), ';', 0, 0) ||
      !convert_hfile_to_double_time(text.c_str(), &day)) {
    ShowDay();
    return Pt_CONTINUE;
  }
  if (day != CurrDate) {
    CurrDate = day;
    clear_page_history();
  }
  return Pt_CONTINUE;
}

int time_changed_cb(PtWidget_t* field, void*, PtCallbackInfo_t* info) {
  const std::string text = PtGetString(field, Pt_ARG_TEXT_STRING);
  double seconds = 0;
  const bool ok = convert_time_str_to_double_time(text.c_str(), &seconds);
  if (info && info->reason == Pt_CB_TEXT_CHANGED) {
    // Taken as it is typed; the pages read from the time before go with it (Enter then finds
    // the time taken already, and would leave them).
    if (ok && seconds != CurrTime) {
      CurrTime = seconds;
      clear_page_history();
    }
    return Pt_CONTINUE;
  }
  if (!ok) {
    ShowTimeOfDay();
    return Pt_CONTINUE;
  }
  if (seconds != CurrTime) {
    CurrTime = seconds;
    clear_page_history();
  }
  return Pt_CONTINUE;
}

int ExitPro(PtWidget_t*, void*, PtCallbackInfo_t*) {
  close_win();
  while (proc_reap(-1, nullptr, false) > 0) {
  }
  HvEndProgram(0);
  return Pt_CONTINUE;
}

// Its own boxes take the focus before their loop starts: the window stays for them.
int hist_view_window_lost_focus_cb(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  if (HvCloseOnFocusLoss && PtModalDepth() == 0 && !PtFocusInOtherOwnWindow(window)) HvEndProgram(0);
  return Pt_CONTINUE;
}

int WindowOp(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* wm = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (wm && wm->event_f == Ph_WM_HELP) DovrelHelp("Developers Guide/historyview.html");
  return Pt_CONTINUE;
}

// The server's lists that could not be had at the last choice of the server for want of the
// server (not reached or busy): read again each second, without a word, until it gives them.
bool gTreeRetry = false, gDaysRetry = false;

// The day list of the server's history files into the day box, the newest day shown. False,
// with why in *reason (CP866), when the list could not be had: the box is then empty.
bool ReadDayList(std::string* reason) {
  char* files = HistFileMenu(CurrSrvr);
  const bool failed = !files && LastMenuFailed();
  if (failed) *reason = DvlMenuFailure();
  gDaysRetry = failed && DvlMenuRetry();
  PtWidget_t* day = Find("hist_view_date");
  gHFileList = files ? files : "";
  std::free(files);
  if (!gHFileList.empty()) {
    char selected[256] = "";
    short index = 1;
    UpdateListWidgetList(day, gHFileList.c_str(), 1, 0, selected, &index, 0);
    const char* first = get_dial_item_by_index(gHFileList.c_str(), 0, 0);
    double at = 0;
    CurrDate = first && convert_hfile_to_double_time(first, &at) ? at : 0;
    ShowDay();
  } else {
    if (day) PtListDeleteAllItems(day);
    PtSetResource(day, Pt_ARG_TEXT_STRING, "", 0);
    CurrDate = 0;
  }
  return !failed;
}

int Reap(void*, unsigned) {
  while (proc_reap(-1, nullptr, false) > 0) {
  }
  std::string ignored;
  if (gTreeRetry) BuildDynTree(CurrSrvr, &ignored, &gTreeRetry);
  if (gDaysRetry) ReadDayList(&ignored);
  return Pt_CONTINUE;
}

}  // namespace

int convert_hfile_to_double_time(const char* name, double* time) {
  int d = 0, m = 0, y = 0;
  if (!name || std::sscanf(name, "%2d.%2d.%2d", &d, &m, &y) != 3 || m < 1 || m > 12 || d < 1 || d > 31) {
    GetMsg(27435, nullptr);
    *time = 0;
    return 0;
  }
  struct tm t{};
  t.tm_mday = d;
  t.tm_mon = m - 1;
  t.tm_year = (y < 70 ? 2000 + y : 1900 + y) - 1900;
  t.tm_isdst = -1;
  double at = double(std::mktime(&t));
  // A day after today is taken as today, from its local midnight. (Midnight in UTC, a whole
  // multiple of 86400 seconds, would put today's file at the evening before west of Greenwich,
  // and east of it at the day before during the first hours after midnight.)
  const double today = double(SecsAtMidnight(nullptr));
  if (at > today) at = today;
  *time = at;
  return 1;
}

int convert_time_str_to_double_time(const char* text, double* seconds) {
  int h = -1, m = -1, s = -1;
  if (!text || std::sscanf(text, "%2d:%2d:%2d", &h, &m, &s) != 3 || h < 0 || h > 23 || m < 0 ||
      m > 59 || s < 0 || s > 59) {
    GetMsg(27436, nullptr);
    *seconds = 0;
    return 0;
  }
  *seconds = h * 3600.0 + m * 60.0 + s;
  return 1;
}

void get_config_file() {
  PxCONFIG_CONTEXT* cx = PxConfigOpenCx(ConfigFile().c_str(), PxCONFIG_READ, 0);
  if (!cx) return;
  HvSettings& s = GstHvSettings;
  PxConfigReadIntCx(cx, "Columns", "Tree", 320, &s.tree);
  PxConfigReadIntCx(cx, "Columns", "Values", 360, &s.values);
  PxConfigReadIntCx(cx, "Window", "MIN", 1, &s.min);
  PxConfigReadIntCx(cx, "Window", "MAX", 1, &s.max);
  PxConfigReadIntCx(cx, "Window", "RESIZE", 1, &s.resize);
  PxConfigReadIntCx(cx, "Window", "HELP", 1, &s.help);
  PxConfigReadIntCx(cx, "Window", "Width", 750, &s.width);
  PxConfigReadIntCx(cx, "Window", "Height", 460, &s.height);
  PxConfigReadIntCx(cx, "Window", "X", -1000, &s.x);
  PxConfigReadIntCx(cx, "Window", "Y", -1000, &s.y);
  PxConfigCloseCx(cx);
  GnConfigRead = 1;
}

namespace {

// The settings file could not be written (it stays as it was): told on the console and in the
// system error log, the program's last word as it ends. -1.
int SettingsNotWritten(const std::string& file) {
  QvSetErrMsg(25002, file.c_str());
  QvConsoleMsg(GszAppName ? GszAppName : "HistoryView");
  FaultLog(GszAppName ? GszAppName : "HistoryView", PW_err_msg);
  return -1;
}

}  // namespace

int close_win() {
  if (!HvWindow) return 0;
  const PhDim_t* tree = Dim(HvTree);
  const PhDim_t* values = Dim(Find("hist_view_scrollarea"));
  const PhDim_t* win = Dim(HvWindow);
  const int t = tree ? tree->w : 0;
  int v = values ? values->w : 0;
  int w = win ? win->w : 0, h = win ? win->h : 0;
  HvSettings& s = GstHvSettings;
  // At the size the screen made it (as it opened, and again once its frame was known), not
  // sized since: the size it opened at, the samples as wide as they were in it.
  PhDim_t fitted{};
  if (PtWindowFittedSize(HvWindow, &fitted) == 0 && w == fitted.w && h == fitted.h) {
    v += gOpenedSize.w - w;
    w = gOpenedSize.w, h = gOpenedSize.h;
  }
  // A window the operator did not size keeps the size the file gave, grown or not to what it
  // must show: the least size it opened at is no size of his to write over the file's.
  if (GnConfigRead && w == gOpenedSize.w && h == gOpenedSize.h) w = s.width, h = s.height;
  if (t == s.tree && v == s.values && w == s.width && h == s.height) return 0;
  if (!ConfPath() || !ConfPath()[0]) return 0;
  const std::string file = ConfigFile();
  const bool readable = access(file.c_str(), R_OK) == 0;
  PxCONFIG_CONTEXT* cx = PxConfigOpenCx(file.c_str(), readable ? PxCONFIG_WRITE : PxCONFIG_CREATE, 0);
  if (!cx) return SettingsNotWritten(file);
  if (!readable) {
    for (const char* key : {"MIN", "MAX", "RESIZE", "HELP"})
      PxConfigWriteIntCx(cx, "Window", key, PXCONFIG_FMT_INT_DECIMAL, 1);
    PxConfigWriteIntCx(cx, "Window", "X", PXCONFIG_FMT_INT_DECIMAL, -1000);
    PxConfigWriteIntCx(cx, "Window", "Y", PXCONFIG_FMT_INT_DECIMAL, -1000);
  }
  PxConfigWriteIntCx(cx, "Columns", "Tree", PXCONFIG_FMT_INT_DECIMAL, t);
  PxConfigWriteIntCx(cx, "Columns", "Values", PXCONFIG_FMT_INT_DECIMAL, v);
  PxConfigWriteIntCx(cx, "Window", "Width", PXCONFIG_FMT_INT_DECIMAL, w);
  PxConfigWriteIntCx(cx, "Window", "Height", PXCONFIG_FMT_INT_DECIMAL, h);
  if (PxConfigCloseCx(cx) != 0) return SettingsNotWritten(file);
  s.tree = t;
  s.values = v;
  s.width = w;
  s.height = h;
  return 0;
}

void hv_reset() {
  GstHvSettings = kNotRead;
  GnConfigRead = 0;
  CurrSrvr[0] = CurrGroup[0] = CurrRecord[0] = 0;
  CurrTypeRecord = 0;
  HvCloseOnFocusLoss = 0;
  ShowMSECS = FlagHiSp = 0;
  GnHour = 24;
  GnMin = 0;
  CurrDate = CurrTime = 0;
  CurrDBRec = DbSelectInfo{};
  free_qv_field(&Fld, 100);
  std::memset(PrevPageArr, 0, sizeof PrevPageArr);
  PrevPageNum = 0;
  NewRequest = 0;
  HDataArr.clear();
  DispCount = 0;
  HvWindow = nullptr;
  HvTree = nullptr;
  free_dblist_data_list();
  gHFileList.clear();
}

int hist_view_init(int argc, char** argv) {
  Qv_init_process(nullptr, 0, nullptr, 0, argv[0]);
  std::snprintf(PW_exec_name, sizeof PW_exec_name, "HistoryView");
  GszAppName = "HistoryView";
  auto fail = [] {
    QvConsoleMsg(PW_exec_name);
    HvEndProgram(-1);
    return -1;
  };
  Qv_PhApp = 1;
  if (procargs(argc, argv, gArgs, int(sizeof gArgs / sizeof gArgs[0])) != 0) {
    HvEndProgram(-1);
    return -1;
  }
  uint8_t level = 0;
  const char* server = get_ZarnDBInfo(nullptr, nullptr, &level, 0, 0, 0, nullptr);
  if (!server) return fail();
  std::snprintf(gDefSrvr, sizeof gDefSrvr, "%.80s", server);
  if (CurrSrvr[0]) {
    if (!LocateServer(CurrSrvr)) QvSetErrMsg(27434, CurrSrvr);
  } else {
    if (!BuildServerList(nullptr)) {
      QvSetErrMsg(27433);
      return fail();
    }
    std::snprintf(CurrSrvr, sizeof CurrSrvr, "%s", gDefSrvr);
  }
  const char* help = DovrelHelpPath();
  if (help && help[0] && std::strcmp(help, "///") != 0) std::snprintf(PW_Help_Dir, sizeof PW_Help_Dir, "%s", help);
  if (!gWorkBuffer && !(gWorkBuffer = static_cast<char*>(std::malloc(65535)))) Qvmemfail("hist_view_init()");
  if (GetSavedFontByNum(GszFont, sizeof GszFont, 13) != 0) return 2;
  get_config_file();
  return 0;
}

void change_server(const char* name) {
  if (name && name[0] && std::strcmp(name, CurrSrvr) == 0) return;
  clear_page_history();
  CurrDBRec = DbSelectInfo{};
  if (name && name[0]) std::snprintf(CurrSrvr, sizeof CurrSrvr, "%.80s", name);
  // Lists the server could not give are told once, not shown as a server without records or
  // days; they are read again until it gives them.
  std::string treeReason, daysReason;
  const bool treeFailed = !BuildDynTree(CurrSrvr, &treeReason, &gTreeRetry);
  const bool daysFailed = !ReadDayList(&daysReason);
  CurrTime = 0;
  ShowTimeOfDay();
  if (!treeFailed && !daysFailed) return;
  std::string told;
  auto add = [&](int number, const char* own, const std::string& reason) {
    char text[512];
    QvFormatText(text, sizeof text, DvlMsgOr(number, own).c_str(), CurrSrvr, reason.c_str());
    told += (told.empty() ? "" : "\n") + std::string(text);
  };
  if (treeFailed) add(kTextNoGroups, "Группы сервера %s не получены: %s", treeReason);
  if (daysFailed) add(kTextNoDays, "Список дней истории сервера %s не получен: %s", daysReason);
  FaultLog(GszAppName ? GszAppName : "HistoryView", told.c_str());
  PtAskQuestion(HvWindow, GszAppName, Cp866ToUtf8(told.c_str()).c_str(), nullptr, "&OK", nullptr, nullptr,
                1);
}

int hist_view_setup(PtWidget_t* window, void*, PtCallbackInfo_t* info) {
  HvWindow = window;
  HvTree = Find("hist_view_db_tree");
  QvInitContainerWidgets(window);
  // The rows' scrolled area: room for wide values and a page of rows.
  const PhDim_t scrolled{594, 841};
  PtScrollAreaSize(Find("hist_view_scrollarea"), &scrolled);
  PtSetResource(Find("hist_view_selection"), Pt_ARG_TEXT_STRING, "", 0);
  PtSetResource(Find("hist_view_msecs"), Pt_ARG_FLAGS, ShowMSECS ? long(Pt_SET) : 0L, Pt_SET);
  std::string servers = make_server_dial(_GstServerList);
  if (servers.empty()) servers = std::string(CurrSrvr) + ";";
  char selected[256];
  std::snprintf(selected, sizeof selected, "%s", CurrSrvr);
  UpdateListWidgetList(Find("hist_view_server"), servers.c_str(), 1, 0, selected, nullptr, 0);
  PtSetResource(Find("Hour"), Pt_ARG_NUMERIC_VALUE, long(GnHour), 0);
  PtSetResource(Find("MinSel"), Pt_ARG_NUMERIC_VALUE, long(GnMin), 0);
  if (!create_data_display()) return Pt_CONTINUE;
  change_server(nullptr);
  if (info && info->reason == 1) SetFonts(window);
  if (GnConfigRead) SetParamViewer();
  PtAddCallback(window, Pt_CB_RESIZE, WindowResized, nullptr);
  KeepLeastSize(window);
  // Not yet realized, the window grown to its least size (from a smaller one written in the
  // settings) is not told so: the panes are laid out for the size it opens at.
  WindowResized(window, nullptr, nullptr);
  if (const PhDim_t* opened = Dim(window)) gOpenedSize = *opened;
  return Pt_CONTINUE;
}

PtWidget_t* HvOpenWindow() {
  PtWidget_t* window = ApCreateModule("hist_view_window", nullptr, nullptr);
  if (!window) return nullptr;
  HvWindow = window;
  HvTree = Find("hist_view_db_tree");
  auto add = [&](const char* name, long reason, PtCallbackF_t f) {
    if (PtWidget_t* w = Find(name)) PtAddCallback(w, reason, f, nullptr);
  };
  add("hist_view_db_tree", Pt_CB_TREE_SELECTION, dbrec_selection_cb);
  add("hist_view_date", Pt_CB_SELECTION, date_selection_cb);
  add("hist_view_date", Pt_CB_ACTIVATE, date_selection_cb);
  add("hist_view_date", Pt_CB_TEXT_CHANGED, date_selection_cb);
  add("hist_view_time", Pt_CB_TEXT_CHANGED, time_changed_cb);
  add("hist_view_time", Pt_CB_ACTIVATE, time_changed_cb);
  add("hist_view_page", Pt_CB_ACTIVATE, page_up_down_cb);
  add("hist_view_server", Pt_CB_SELECTION, server_selection_cb);
  add("hist_view_get_data", Pt_CB_ACTIVATE, hist_view_get_data);
  add("hist_view_msecs", Pt_CB_ACTIVATE, show_msecs_cb);
  add("b_exit", Pt_CB_ACTIVATE, ExitPro);
  add("trend_view", Pt_CB_ACTIVATE, trend_view);
  add("Hour", Pt_CB_NUMERIC_CHANGED, HourSel);
  add("MinSel", Pt_CB_NUMERIC_CHANGED, MinSel);
  PtAddCallback(window, Pt_CB_LOST_FOCUS, hist_view_window_lost_focus_cb, nullptr);
  PtAddCallback(window, Pt_CB_WINDOW, WindowOp, nullptr);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_HELP, Ph_WM_HELP);
  PtCallbackInfo_t info{};
  info.reason = 1;
  hist_view_setup(window, nullptr, &info);
  PtRealizeWidget(window);
  QvKeepInView(window);
  PtAppAddTimer(1000, 1000, Reap, nullptr);
  return window;
}
