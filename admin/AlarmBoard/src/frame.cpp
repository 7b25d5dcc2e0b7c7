// AlarmBoard's frame: command line, start-up, connection and alarm registration, the window
// and its controls, its placement by the alarm line format, fonts, window events and signals.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "admin/AlarmBoard/alarmboard.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/numtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"
#include "suite/dvlsrvlist.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"

char GszServerName[kAlarmServerNameSize] = "";
char Fname[256] = "";
char ALProcName[33] = "QVASALMBOARD";
int OneOnly = 0, NoTitleBar = 0;
int16_t Monitor_g = 0, MessageLevel_g = 0;
char GszFont[20] = "TextFont09";
PhArea_t OldWinArea = {};
PtWidget_t* MainWindow_g = nullptr;

namespace {

constexpr const char* kProgram = "AlarmBoard";
constexpr int kMinimumLevel = 2;  // the registration's lowest alarm level
constexpr int kTextAttachFailed = 28004;
constexpr int kTextRegisterFailed = 28016;
int AttachFailureReported = 0;

const char* TextOr(int number, const char* fallback) {
  const char* text = GetMsg(number, nullptr);
  return MsgMissing(text) ? fallback : text;
}

void Usage() {
  std::printf(
      "Show alarms from an Zarn server\n"
      "AlarmBoard [-m] [-M level] [-D server] [-f file] [-t] [-1] [-n name] [-s server]\n"
      "  -m        Monitor mode, corresponds to -M2\n"
      "  -M level  Message level (0-9) default 0\n"
      "  -D server database server\n"
      "  -f file   alarm line format file of the system data directory\n"
      "  -t        window without title bar\n"
      "  -1        one instance per node\n"
      "  -n name   registered name of the single instance\n"
      "  -s server Photon server\n");
}

int Signal(int signo, void*) {
  if (signo == SIGTERM) {
    std::printf("[AlarmBoard] Shutdown by SIGTERM\n");
    std::fflush(stdout);
    std::exit(0);
  }
  std::printf("[AlarmBoard] SIGNAL PIPE\n");
  std::fflush(stdout);
  return Pt_CONTINUE;
}

// An option's value into its buffer whole; a value too long for it would be cut into another
// name (a server, a format file, the instance's name): told and refused.
bool Take(char* into, size_t size, const char* value, char option) {
  if (std::strlen(value) < size) {
    std::snprintf(into, size, "%s", value);
    return true;
  }
  std::printf("AlarmBoard: '%s' is too long for -%c (at most %d characters)\n", value, option,
              int(size) - 1);
  return false;
}

PtWidget_t* Find(const char* name) {
  return MainWindow_g ? ApGetWidgetPtr(MainWindow_g, name) : nullptr;
}

void Area(PtWidget_t* w, PhArea_t* area) {
  *area = PhArea_t{};
  if (w) PtWidgetArea(w, area);
}

}  // namespace

int AlarmBoardInit(int argc, char** argv) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGPIPE);
  PtAppAddSignalProc(nullptr, &set, Signal, nullptr);
  char server[kAlarmServerNameSize] = "";
  optind = 1;
  int c;
  while ((c = getopt(argc, argv, "f:mM:D:tX1n:s:")) != -1) {
    switch (c) {
      case 'f':
        if (!Take(Fname, sizeof Fname, optarg, 'f')) return 1;
        break;
      case 'm': Monitor_g = 1; break;
      case 'M': {
        // A level is one of 0-9: a text that is no such number ("abc", "2x", "65538", which
        // would wrap to 2) is a bad option, not a level.
        long long level = 0;
        if (!TextToWhole(optarg, 0, 9, &level)) {
          Usage();
          return 1;
        }
        MessageLevel_g = int16_t(level);
        if (MessageLevel_g > 1) Monitor_g = 1;
        break;
      }
      case 'D':
        if (!Take(server, sizeof server, optarg, 'D')) return 1;
        break;
      case 't': NoTitleBar = 1; break;
      case '1': OneOnly = 1; break;
      case 'n':
        if (!Take(ALProcName, sizeof ALProcName, optarg, 'n')) return 1;
        break;
      case 'X':
      case 's': break;
      default: Usage(); return 1;
    }
  }
  if (Monitor_g && MessageLevel_g < 2) MessageLevel_g = 2;
  // Started bare (the launcher's alarm button starts it so) it is the node's one list: a list
  // already running under the name is brought forward instead of a second one opening.
  if (argc == 1) OneOnly = 1;
  if (OneOnly) {
    int r = Qv_init_process(ALProcName, 0, nullptr, 'W', argv[0]);
    if (r == 1) {
      std::printf("[AlarmBoard] - Exit 1\n");
      return QV_EXIT_RUNNING_COPY;
    }
    if (r < 0) {
      QvConsoleMsg(kProgram);
      return 1;
    }
  }
  if (Fname[0]) {
    // A plain file of the system data directory: a name with a path is not one.
    std::string path = std::string(SystemDataPath()) + "/" + Fname;
    if (std::strchr(Fname, '/') || access(path.c_str(), R_OK) != 0) {
      std::printf("AlarmBoard: Unable to access '%s'\n", Fname);
      return 1;
    }
  }
  if (ConnectToZarn(server) != 0) {
    if (MessageLevel_g > 0) std::printf("AlarmBoard:AlarmBoardInit:Failed to connect\n");
    std::printf("[AlarmBoard] - Exit 2\n");
    return 1;
  }
  GetSavedFont(GszFont, sizeof GszFont);
  return 0;
}

int ConnectToZarn(const char* server) {
  GszAppName = kProgram;
  const char* name = server && *server ? server : std::getenv("SRVRNAME");
  if (!name || !*name) {
    std::printf("Server name not found\n");
    std::exit(-1);
  }
  // SRVRNAME too long to hold names no server of ours once cut: refused, as a missing one.
  if (std::strlen(name) >= sizeof GszServerName) {
    std::printf("AlarmBoard: server name '%s' is too long (at most %d characters)\n", name,
                int(sizeof GszServerName) - 1);
    std::exit(-1);
  }
  // A copy first: the name is GszServerName itself when the server in force is attached again.
  const std::string chosen = name;
  std::snprintf(GszServerName, sizeof GszServerName, "%s", chosen.c_str());
  if (!ClientServerAttach(64000, GszServerName)) {
    if (!AttachFailureReported)
      FaultLog(GszAppName, TextOr(kTextAttachFailed, "Failed attach to Zarn server"));
    AttachFailureReported = 1;
    return -1;
  }
  AttachFailureReported = 0;
  LocateServer(GszServerName);
  ServerNodesPlease(GszServerName);
  ReloadAlarmFormat();
  AwaitTakenLinesAgain();  // before the request: the list may be sent again though no answer came
  if (AlarmsRegister(GszServerName, getnid_TCP(), kMinimumLevel) != 0) {
    FaultLog(GszAppName, TextOr(kTextRegisterFailed, "Alarm registration failed"));
    return -2;
  }
  return 0;
}

void ReloadAlarmFormat() {
  auto order = [] {
    return (GstAlmFormat.displayFlags & AlEvFlagA::SortByLevel) |
           ((GstAlmFormat.displayFlags2 & AlEvFlagB::OldestFirst) << 8);
  };
  int before = order();
  LoadAlmEvCfg(0, &GstAlmFormat, Fname);
  // The alarms listed stand in the order they came in by; the new ones go in by the new order,
  // which needs a list in that order.
  if (order() != before) SortAlarmList(&GstAlmList);
}

void SetFonts(PtWidget_t* window) {
  PtWidget_t* list = Find("AlmList");
  if (FontGetCoeff(GszFont) <= 1) {
    // The lines are laid out by character position: the list draws them in the layout's
    // fixed-pitch font, never in a proportional one.
    const char* layout = list ? PtGetString(list, Pt_ARG_TEXT_FONT) : nullptr;
    if (list) PtSetResource(list, Pt_ARG_LIST_FONT, layout && *layout ? layout : "cour13", 0);
    return;
  }
  FontArrangeWindowF(window, GszFont, nullptr);
  const char* digits = GszFont;
  while (*digits && (*digits < '0' || *digits > '9')) ++digits;
  char font[32];
  if (std::atoi(digits) <= 9) std::snprintf(font, sizeof font, "cour14");
  else std::snprintf(font, sizeof font, "cour%s", digits);
  if (list) PtSetResource(list, Pt_ARG_LIST_FONT, font, 0);
}

int GetDisplayResolution(int inputGroup, int* width, int* height, int* workWidth,
                         int* workHeight, int* row, int* column) {
  short w = 0, h = 0, ww = 0, wh = 0, r = 0, c = 0;
  int number = QvGetDisplayResolution(inputGroup, &w, &h, &ww, &wh, &r, &c);
  if (number < 0) return -1;
  if (width) *width = w;
  if (height) *height = h;
  if (workWidth) *workWidth = ww;
  if (workHeight) *workHeight = wh;
  if (row) *row = r;
  if (column) *column = c;
  return number;
}

PhArea_t AlarmBoardArea(const AlarmBoardGeometry& g, const AlEvFormat& format) {
  int height = format.alarmLines * g.lineHeight + (g.windowHeight - g.listHeight);
  if (height > g.consoleHeight) height = g.consoleHeight;
  int width = (format.displayFlags2 & AlEvFlagB::FullWidth)
                  ? g.consoleWidth - g.frameLeft - g.frameRight
                  : g.windowWidth;
  int x = g.column * g.unitWidth + (g.consoleWidth - width - g.frameLeft - g.frameRight) / 2;
  int y = 0;
  if (format.windowPosition == 1)
    y = (g.consoleHeight - height - g.frameTop - g.frameBottom) / 2;
  else if (format.windowPosition == 2)
    y = g.consoleHeight - height - g.frameTop - g.frameBottom;
  y += format.verticalOffset + g.row * g.unitHeight;
  PhArea_t area;
  area.pos = PhPoint_t{short(x), short(y)};
  area.size = PhDim_t{static_cast<unsigned short>(width > 0 ? width : 1),
                      static_cast<unsigned short>(height > 0 ? height : 1)};
  return area;
}

int PlaceAlarmBoardWindow(PtWidget_t* window, const AlEvFormat* format) {
  PtWidget_t* list = AlmListWidget_g;
  if (!window || !list || !format) return -1;
  PtContainerHold(window);
  // The band across the screen is the alarm list's: the suite's other windows open clear of it.
  PtWindowReserveBand(window, 1);
  constexpr long kButtons = Ph_WM_RENDER_CLOSE | Ph_WM_RENDER_MIN | Ph_WM_RENDER_MAX |
                            Ph_WM_RENDER_MENU | Ph_WM_RENDER_HELP | Ph_WM_RENDER_COLLAPSE;
  if (NoTitleBar) {
    PtSetResource(window, Pt_ARG_WINDOW_RENDER_FLAGS, 0L,
                  kButtons | Ph_WM_RENDER_TITLE | Ph_WM_RENDER_RESIZE);
  } else {
    bool close = format->displayFlags2 & AlEvFlagB::CloseButton;
    PtSetResource(window, Pt_ARG_WINDOW_RENDER_FLAGS,
                  close ? long(Ph_WM_RENDER_CLOSE) : long(Ph_WM_RENDER_MIN),
                  Ph_WM_RENDER_CLOSE | Ph_WM_RENDER_MIN);
  }
  AlarmBoardGeometry g{};
  if (GetDisplayResolution(1, &g.consoleWidth, &g.consoleHeight, &g.unitWidth, &g.unitHeight,
                           &g.row, &g.column) < 0) {
    PtContainerRelease(window);
    return -1;
  }
  PtFrameSize(static_cast<unsigned long>(PtGetLong(window, Pt_ARG_WINDOW_RENDER_FLAGS)), 0,
              &g.frameLeft, &g.frameTop, &g.frameRight, &g.frameBottom);
  PhRect_t extent{};
  PhPoint_t at{0, 0};
  const char* font = PtGetString(list, Pt_ARG_LIST_FONT);
  int textHeight = PgExtentText(&extent, &at, *font ? font : "TextFont09", "WghGHX", 6)
                       ? extent.lr.y - extent.ul.y + 1
                       : 12;
  g.lineHeight = textHeight + 2 * int(PtGetLong(list, Dvl_ARG_ITEM_MARGIN)) +
                 2 * int(PtGetLong(list, Dvl_ARG_TEXT_MARGIN)) + 1;
  PhArea_t win, listArea;
  Area(window, &win);
  Area(list, &listArea);
  g.windowWidth = win.size.w;
  g.windowHeight = win.size.h;
  g.listHeight = listArea.size.h;
  PhArea_t area = AlarmBoardArea(g, *format);
  OldWinArea = area;
  // The area is the frame's; the window's position is its canvas's, inside the frame.
  PhArea_t canvas = area;
  canvas.pos.x = static_cast<short>(area.pos.x + g.frameLeft);
  canvas.pos.y = static_cast<short>(area.pos.y + g.frameTop);
  PtSetResource(window, Pt_ARG_AREA, &canvas, 0);
  // The list takes what the window gained or lost; the choice pane spans the window.
  PhDim_t listDim{area.size.w, static_cast<unsigned short>(
                                   area.size.h - (g.windowHeight - g.listHeight) > 1
                                       ? area.size.h - (g.windowHeight - g.listHeight)
                                       : 1)};
  PtSetResource(list, Pt_ARG_DIM, &listDim, 0);
  if (PtWidget_t* pane = Find("ChoicePane")) {
    PhArea_t p;
    Area(pane, &p);
    PhDim_t d{area.size.w, p.size.h};
    PtSetResource(pane, Pt_ARG_DIM, &d, 0);
  }
  PtContainerRelease(window);
  return 0;
}

namespace {

// Lines of the list a window made as small as it goes still shows (fewer when the format asks
// for fewer), and the room the designed pane keeps after its last control.
constexpr int kLeastLines = 3;
constexpr int kPaneEdge = 4;

// The pane spans the window's width, the list takes the width and the height below it.
void FitToWindow(PtWidget_t* window) {
  PhArea_t win;
  Area(window, &win);
  if (PtWidget_t* pane = Find("ChoicePane")) {
    PhArea_t p;
    Area(pane, &p);
    const PhDim_t d{win.size.w, p.size.h};
    PtSetResource(pane, Pt_ARG_DIM, &d, 0);
  }
  if (PtWidget_t* list = AlmListWidget_g) {
    PhArea_t l;
    Area(list, &l);
    const int h = win.size.h - l.pos.y;
    const PhDim_t d{win.size.w, static_cast<unsigned short>(h > 1 ? h : 1)};
    PtSetResource(list, Pt_ARG_DIM, &d, 0);
  }
}

int WindowResized(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  FitToWindow(window);
  return Pt_CONTINUE;
}

// The window cannot be made smaller than its row of controls (Квитировать and the switches at
// the right were cut off and could not be reached) and the pane above a few lines of the list.
// Asked again when what the window shows changes: the controls the format leaves out, the
// fonts that place them, the lines of a format saved meanwhile.
void KeepLeastSize(PtWidget_t* window) {
  PtWidget_t* pane = Find("ChoicePane");
  if (!window || !pane) return;
  PhArea_t p;
  Area(pane, &p);
  // The controls as placed, whichever the format left: a control left out leaves its place
  // empty, and the row still ends at its last control.
  int right = 0;
  for (PtWidget_t* c = PtWidgetChildFront(pane); c; c = PtWidgetBrotherInFront(c)) {
    PhArea_t a;
    Area(c, &a);
    right = std::max(right, p.pos.x + a.pos.x + a.size.w);
  }
  int height = p.pos.y + p.size.h;
  if (PtWidget_t* list = AlmListWidget_g) {
    PhArea_t l;
    Area(list, &l);
    const int lines = std::clamp<int>(GstAlmFormat.alarmLines, 1, kLeastLines);
    height = std::max(height, l.pos.y + DvlListHeightFor(list, lines));
  }
  const PhDim_t least{static_cast<unsigned short>(right + kPaneEdge),
                      static_cast<unsigned short>(height)};
  PtWindowLeastSize(window, &least);
  FitToWindow(window);  // grown before it is shown, it is told by nobody
}

}  // namespace

int WindowOp(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* wm = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (!wm) return Pt_CONTINUE;
  if (wm->event_f == Ph_WM_HELP) {
    DovrelHelp("User Guide/alarmboard.html");
  } else if (wm->event_f == Ph_WM_CLOSE) {
    AlarmUnRegister(GszServerName);
    std::printf("[AlarmBoard] - Exit 3\n");
    std::fflush(stdout);
    PtExit(0);
  } else if (wm->event_f == Ph_WM_FOCUS && wm->event_state == Ph_WM_EVSTATE_FOCUSLOST) {
    // A format saved meanwhile (AlarmSetup) takes effect.
    ReloadAlarmFormat();
    KeepLeastSize(MainWindow_g);
    DisplayQueue();
  }
  return Pt_CONTINUE;
}

int MainWinSetup(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  MainWindow_g = window;
  SetFonts(window);
  AlmListWidget_g = Find("AlmList");
  DvlReadableSelection(AlmListWidget_g);  // a dark bar under the dark list
  AckButton_g = Find("BtnAcknowledge");
  PlaceAlarmBoardWindow(window, &GstAlmFormat);
  std::snprintf(GszServer, sizeof GszServer, "%s", GszServerName);
  DvlInitServerList(Find("CbxServer"));
  if (GstAlmFormat.noAckButton != 0 && AckButton_g) {
    PtDestroyWidget(AckButton_g);
    AckButton_g = nullptr;
  }
  if (GstAlmFormat.displayFlags2 & AlEvFlagB::NoGroupSelector) {
    for (const char* name : {"GroupLab", "CbxGroup"})
      if (PtWidget_t* w = Find(name)) PtDestroyWidget(w);
  } else {
    ChangeGroupList(GszServerName);
  }
  BuildAlmListFromDatabase(GszServerName);
  for (int i = 0; i < 5; ++i) {
    if (GetNewAlarms() <= 0) break;
    usleep(50000);
  }
  KeepLeastSize(window);
  if (PtWidget_t* timer = Find("CheckTimer")) {
    PtSetResource(timer, Pt_ARG_TIMER_REPEAT, 500, 0);
    PtSetResource(timer, Pt_ARG_TIMER_INITIAL, 1000, 0);
  }
  return Pt_CONTINUE;
}

PtWidget_t* AlarmBoardOpenWindow() {
  PtCreateDvlListClass();
  ApAddClass("PtDvlList", &PtDvlList);
  PtWidget_t* window = ApCreateModule("base", nullptr, nullptr);
  if (!window) return nullptr;
  MainWindow_g = window;
  DvlInitContainerText(window);
  auto add = [&](const char* name, long reason, PtCallbackF_t f) {
    if (PtWidget_t* w = Find(name)) PtAddCallback(w, reason, f, nullptr);
  };
  add("BtnAcknowledge", Pt_CB_ACTIVATE, UserAckAlarm);
  add("CbxServer", Pt_CB_SELECTION, ServerChanged);
  add("CbxGroup", Pt_CB_SELECTION, GroupChanged);
  add("LevelA", Pt_CB_NUMERIC_CHANGED, SeeEvLevelChanged);
  add("BlockDispl", Pt_CB_ACTIVATE, BlockDisplayAlarm);
  add("TbtAcked", Pt_CB_ACTIVATE, SeeAckedChanged);
  add("PtUrgent", Pt_CB_ACTIVATE, SeeUrgentChanged);
  add("PtCleared", Pt_CB_ACTIVATE, SeeClearedChanged);
  add("TbtInstFail", Pt_CB_ACTIVATE, SeeInstFailChanged);
  add("PtCritical", Pt_CB_ACTIVATE, SeeCriticalChanged);
  add("CheckTimer", Pt_CB_TIMER_ACTIVATE, DoCheckAlarms);
  PtAddCallback(window, Pt_CB_WINDOW, WindowOp, nullptr);
  PtAddCallback(window, Pt_CB_RESIZE, WindowResized, nullptr);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_HELP | Ph_WM_CLOSE | Ph_WM_FOCUS,
                Ph_WM_HELP | Ph_WM_CLOSE | Ph_WM_FOCUS);
  PtSetResource(window, Pt_ARG_WINDOW_MANAGED_FLAGS, 0L, Ph_WM_CLOSE);
  MainWinSetup(window, nullptr, nullptr);
  PtRealizeWidget(window);
  if (OneOnly && Qv_registration_chid() >= 0 && Qv_add_wakeup_input(window, nullptr, nullptr) != 0) {
    std::printf("%s: Unable to add input handler ?\n", kProgram);
    std::exit(1);
  }
  return window;
}
