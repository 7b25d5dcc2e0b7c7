// HandEntry: options, start-up checks, the four modes, the window with its time stamp,
// update-current-value toggle, point chooser and file menu, and the ways the program ends.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "client/ByteOrder.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/transport.h"
#include "data/HandEntry/handentry.h"
#include "platform/gui/events.h"
#include "platform/ipc/ipc.h"
#include "suite/dvlapp.h"
#include "suite/dvlpaths.h"
#include "toolkit/dial.h"
#include "toolkit/qvargs.h"
#include "toolkit/qvdbpoint.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvtime.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvunits.h"
#include "toolkit/qvwindow.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/dbhistory.h"

int HndMode = 0;
int UpdateCV = 1;
int SingleShot = 0;
int HndCloseOnFocusLoss = 1;
int HndErrorBoxOpen = 0;
bool HndUnsent = false;
double DBIndexVal = 0;
char PictFile[49] = "";
char HndServer[81] = "";
char HndDefServer[81] = "";
char HndGroupPattern[256] = "";
char HndTypePattern[11] = "";
uint8_t HndLevel = 0;
DbSelectInfo HndSelect{};
PtWidget_t* HndWindow = nullptr;
HndRows HndRowWidgets{};

namespace {

[[noreturn]] void ExitProgram(int status) { PtExit(status); }

constexpr int kLevelEntry = 16;
constexpr int kLevelSuper = 240;
constexpr uint32_t kDisableEntry = 0x200;
constexpr int kWorkBufferSize = 65535;
const char kPictMenu[] = "HND_PictMenu.dial";
constexpr int kMsgCloseUnsent = 25036, kMsgOpenUnsent = 25037;
const char kPicture[] = "HandEntryWindow.wgtw";
const char kTimeFormat[] = "%d/%m/%y %H:%M:%S.ttt";

// The options.
char gPhServer[256] = "";
short gInitX = -1, gInitY = -1;
char gMainMenu[49] = "HND_MainMenu.dial";
char gGroup[81] = "", gRecord[81] = "";
short gRecType = 0, gDataClass = 0;
char gGroupOption[256] = "", gTypeOption[11] = "", gIndexText[31] = "";
int gKeepInFront = 0;

ClArg gArgs[] = {
    {'m', CLARG_TOGGLE, &Monitor, sizeof Monitor, "Enable Monitor Mode"},
    {'s', CLARG_STRING, gPhServer, 255, "Photon Server - node number, full path or relative path"},
    {'x', CLARG_SHORT, &gInitX, sizeof gInitX, "Initial x position (default is current cursor position)"},
    {'y', CLARG_SHORT, &gInitY, sizeof gInitY, "Initial y position (default is current cursor position)"},
    {'P', CLARG_STRING, PW_Run_Dir, 255, "Runtime Root Path for Executable Files"},
    {'p', CLARG_STRING, PW_Root_Dir, 255, "Applications Root Path (for data files)"},
    {'f', CLARG_STRING, gMainMenu, 48, "Main Menu Dialog File Name"},
    {'d', CLARG_STRING, PictFile, 48, "Dialog File Name defining contents of picture"},
    {'M', CLARG_INT, &HndMode, sizeof HndMode, "Mode - 0-Picture, 1-Menu, 2-DB Interface, 3-Specified Record"},
    {'D', CLARG_STRING, HndServer, 80, "Server Name (Default is nodes 'default' server)"},
    {'G', CLARG_STRING, gGroup, 80, "Group Name - for specifying a single record"},
    {'T', CLARG_SHORT, &gRecType, sizeof gRecType, "Record Type (1=Num, 2=Log, 3=Text, 5=Status)"},
    {'R', CLARG_STRING, gRecord, 80, "Record Name  - for specifying a single record"},
    {'I', CLARG_SHORT, &gDataClass, sizeof gDataClass,
     "Data Modifier - Data Is 1=UTC Time (Secs), 2=Msg.Index, 3=Symbol Name, 4=Color"},
    {'r', CLARG_CLEAR, &UpdateCV, sizeof UpdateCV, "Update the historical value only (NOT the current value)"},
    {'g', CLARG_STRING, gGroupOption, 255, "Group Name Pattern, eg. +SEP1_,-_MEAS,+GLOBALS"},
    {'t', CLARG_STRING, gTypeOption, 10, "Record Types Pattern - 'N'um, 'A'cc, 'L'og, 'S'tr (Text), 'T'ime"},
    {'i', CLARG_STRING, gIndexText, 30, "Initial Value for DB Index (eg. Time - DD/MM/YY hh:mm:ss)"},
    {'q', CLARG_CLEAR, &HndCloseOnFocusLoss, sizeof HndCloseOnFocusLoss, "Do NOT exit on loss of focus"},
    {'F', CLARG_SET, &gKeepInFront, sizeof gKeepInFront, "Force window to front"},
    {'1', CLARG_SET, &SingleShot, sizeof SingleShot, "Single Shot - Exit on Apply"},
};
static_assert(sizeof gArgs / sizeof gArgs[0] == 21, "HandEntry's option table");

short gScreenW = 800, gScreenH = 600;
char* gWorkBuffer = nullptr;
int gChannel = -1;
PtInputId_t* gChannelInput = nullptr;  // the channel's handler, from the registration on
char gSpec[250] = "";
ApDBase_t* gPicture = nullptr;
std::string gPicturePath;

// The frame widgets of the picture.
enum Frame {
  F_WINDOW, F_MENUBAR, F_FILE, F_TOOLBAR, F_TSTAMP_LABEL, F_TSTAMP_FORMAT, F_TSTAMP, F_TSTAMP_SET,
  F_UPDATE_CV, F_DBSELECT_LABEL, F_DBSELECT_BUTTON, F_SCROLLAREA, F_COUNT
};
const char* const kFrameNames[F_COUNT] = {
    "HandEntryWindow", "hnd_menubar",     "hnd_file_button",    "hnd_toolbar",
    "hnd_tstamp_label", "hnd_tstamp_format", "hnd_tstamp",       "hnd_tstamp_set",
    "hnd_update_cv",   "hnd_dbselect_label", "hnd_dbselect_button", "hnd_scrollarea"};
PtWidget_t* gFrame[F_COUNT] = {};

// Ends hnd_init with status 1 after the reason on the console.
// Every message waiting on the registered channel, one by one to hnd_msg_cb.
int ChannelInput(void*, int) {
  static char message[IPC_MAX_MESSAGE];
  for (;;) {
    _msg_info info{};
    int rcvid = MsgReceiveTimeout(gChannel, message, sizeof message, &info, 0);
    if (rcvid < 0) break;
    if (rcvid == 0) continue;  // pulses (a client that went away) need nothing
    const size_t size = info.msglen > 0 ? size_t(info.msglen) : 0;
    if (size < QV_WAKEUP_SIZE) std::memset(message + size, 0, QV_WAKEUP_SIZE - size);
    hnd_msg_cb(nullptr, rcvid, message, size);
  }
  return Pt_CONTINUE;
}

int Fail() {
  QvConsoleMsg(PW_exec_name);
  std::fflush(stdout);
  HndEndProgram(1);
  return 0;
}

std::string Utf8(const char* cp866) {
  char out[1024];
  if (cp866_to_unc(cp866 ? cp866 : "", out, sizeof out) < 0) return cp866 ? cp866 : "";
  return out;
}

// The time stamp field as the program last filled it, and whether that was the clock's time
// (at the start without -i, or by the set button) rather than one the operator gave.
std::string gShownTime;
bool gTimeByClock = true;

void ShowTime(double time) {
  char text[40];
  Qvdstrftime(text, sizeof text, kTimeFormat, 't', time > 0 ? time : double(std::time(nullptr)));
  PtSetResource(gFrame[F_TSTAMP], Pt_ARG_TEXT_STRING, text, 0);
  gShownTime = PtGetString(gFrame[F_TSTAMP], Pt_ARG_TEXT_STRING);
}

// While the time is the clock's and current values are written, the field follows the clock
// (a write is stamped when it is made): it kept the time the window opened, which no write
// got. A time the operator typed or is typing stays: the field is not written while it has
// the keyboard, nor when the second shown is still the clock's, as each write puts the caret
// at the end and drops a selection.
unsigned gClockTimer = 0;
int FollowClock(void*, unsigned) {
  PtWidget_t* field = gFrame[F_TSTAMP];
  if (!field || !PtWidgetIsAlive(field)) {
    gClockTimer = 0;
    return Pt_END;
  }
  if (!UpdateCV || !gTimeByClock || PtContainerFindFocus(field) == field) return Pt_CONTINUE;
  const std::string text = PtGetString(field, Pt_ARG_TEXT_STRING);
  if (gShownTime != text) return Pt_CONTINUE;
  char now[40];
  Qvdstrftime(now, sizeof now, kTimeFormat, 't', double(std::time(nullptr)));
  if (text != now) ShowTime(double(std::time(nullptr)));
  return Pt_CONTINUE;
}

void DestroyRows() {
  for (auto& row : HndRowWidgets)
    for (PtWidget_t*& w : row) {
      if (w && PtWidgetIsAlive(w)) PtDestroyWidget(w);
      w = nullptr;
    }
}

// The user's disable word for the values entered on the server worked on, read where each write
// reads it: on that server where it holds the user, else on his own. A word that cannot be read
// bars everything, held telling why.
UserDisableBitsHeld UserDisableBits() {
  UserDisableBitsHeld held;
  held.how = DisableBitsRead::Read;
  held.bits = 0;
  if (CurrentAccessLevelAM() <= 0) return held;
  return UserDisableBitsWhereHeldAM(GszUserName, HndServer);
}

bool Readable(const char* dir, int mode) { return dir[0] && access(dir, mode) == 0; }

// ---- window callbacks ----

int NoAction(PtWidget_t*, void*, PtCallbackInfo_t*) { return Pt_CONTINUE; }

// Whether the values taken and not written may go: asked only when there are some, the
// answer defaulting to keeping them.
bool MayDropUnsent(int question) {
  if (!HndUnsent) return true;
  char text[129], yes[41], no[41];
  Qvmsgtxt(question, text, nullptr, 128);
  Qvmsgtxt(25210, yes, nullptr, 40);
  Qvmsgtxt(25211, no, nullptr, 40);
  HndErrorBoxOpen = 1;
  const int answer = PtAskQuestion(HndWindow, "HandEntry", Utf8(text).c_str(), "helv12",
                                   Utf8(yes).c_str(), Utf8(no).c_str(), nullptr, 2);
  HndErrorBoxOpen = 0;
  return answer == 1;
}

void CloseAsked() {
  if (HndWindow && MayDropUnsent(kMsgCloseUnsent)) PtDestroyWidget(HndWindow);
}

int hnd_window_lost_focus_cb(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  // Our own boxes and menus take the focus for a while: the window stays; so it does with
  // values not yet written, which the operator would lose without a word.
  if (HndCloseOnFocusLoss && !HndErrorBoxOpen && !HndUnsent && PtModalDepth() == 0 &&
      !PtFocusInOtherOwnWindow(window))
    PtDestroyWidget(window);
  return Pt_CONTINUE;
}

// The title bar's close button: as EXIT.
int hnd_window_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* wm = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (wm && wm->event_f == Ph_WM_CLOSE) CloseAsked();
  return Pt_CONTINUE;
}

int hnd_window_destroyed_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  HndWindow = nullptr;
  for (PtWidget_t*& w : gFrame) w = nullptr;
  for (auto& row : HndRowWidgets)
    for (PtWidget_t*& w : row) w = nullptr;
  hnd_free_dbinfo_list(&HndList);
  HndEndProgram(0);
  return Pt_CONTINUE;
}

int hnd_dbindex_activate_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  const char* text = PtGetString(widget, Pt_ARG_TEXT_STRING);
  int order[TIME_COMPONENTS];
  if (text[0] && check_date_time_string(text, HND_DATE_MASK, order))
    DBIndexVal = get_double_time2(text, order);
  else
    hnd_error_box();
  return Pt_CONTINUE;
}

int hnd_dbindex_set_activate_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  DBIndexVal = double(std::time(nullptr));
  ShowTime(DBIndexVal);
  gTimeByClock = true;
  return Pt_CONTINUE;
}

int hnd_update_cv_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  UpdateCV = (PtWidgetFlags(widget) & Pt_SET) ? 1 : 0;
  return Pt_CONTINUE;
}

int hnd_dbselect_cb(PtWidget_t* button, void*, PtCallbackInfo_t*) {
  // Another point replaces the rows: values taken and not written are asked about first.
  if (!MayDropUnsent(kMsgOpenUnsent)) return Pt_CONTINUE;
  PhPoint_t at{};
  PtWidgetOffset(button, &at);
  if (DvlDBSelectDialog(button, DBSEL_AT_POSITION | DBSEL_NO_DATA_IS | DBSEL_NO_RESET, &at,
                        "helv12b", "helv12", &HndSelect, nullptr, HndGroupPattern,
                        HndTypePattern, nullptr, nullptr) != 1)
    return Pt_CONTINUE;
  char text[DBREC_STRING_SIZE + 8];
  make_dbrec_string_from_db_select_info(text, &HndSelect, '.', 0);
  PtSetResource(button, Pt_ARG_TEXT_STRING, Utf8(text).c_str(), 0);
  std::snprintf(gSpec, sizeof gSpec, "%s.%d", text, int(HndSelect.data_is_index));
  hnd_make_dbinfo_list(gSpec, nullptr, nullptr, &HndList);
  if (!hnd_draw_window(2)) hnd_error_box();
  return Pt_CONTINUE;
}

int hnd_file_menu_button_cb(PtWidget_t* button, void*, PtCallbackInfo_t*) {
  char path[256];
  if (!QvGetAppPath(path, nullptr, "Dial", "HandEntry_file.dial", 1) &&
      !QvGetAppPath(path, PW_Run_Dir, "Dial", "HandEntry_file.dial", 1))
    return Pt_CONTINUE;
  char list[4097];
  PtWidget_t* menu = nullptr;
  if (make_dial_list_from_file(list, 4096, path, nullptr))
    menu = QvCreateMenu(button, list, nullptr, 0, nullptr, nullptr, 1);
  if (!menu) {
    QvConsoleMsg(PW_exec_name);
    std::fflush(stdout);
  } else {
    if (SingleShot || HndMode == 2 || HndMode == 3) QvChangeMenuItem(menu, "OPEN", 0, 0, nullptr);
    const char* chosen = QvDisplayDialogMenu(button, 0, 0, menu);
    const std::string tag = chosen ? chosen : "";
    if (PtWidgetIsAlive(menu)) PtDestroyWidget(menu);
    if (tag == "OPEN") {
      if (!MayDropUnsent(kMsgOpenUnsent)) return Pt_CONTINUE;
      PictFile[0] = 0;
      gSpec[0] = 0;
      if (hnd_setup() < 0) hnd_error_box();
    } else if (tag == "SEND") {
      hnd_send();
    } else if (tag == "EXIT") {
      CloseAsked();
      return Pt_CONTINUE;
    }
  }
  if (PtWidgetIsAlive(button)) PtSetResource(button, Pt_ARG_FLAGS, 0L, Pt_SET);
  return Pt_CONTINUE;
}

// Escape closes the window, as the file menu's EXIT and the title bar's close button do.
int hnd_escape_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  CloseAsked();
  return Pt_CONTINUE;
}

const PhDim_t* Dim(PtWidget_t* w) {
  return static_cast<const PhDim_t*>(PtGetData(w, Pt_ARG_DIM, nullptr));
}

PhPoint_t Pos(PtWidget_t* w) {
  const auto* p = w ? static_cast<const PhPoint_t*>(PtGetData(w, Pt_ARG_POS, nullptr)) : nullptr;
  return p ? *p : PhPoint_t{0, 0};
}

// Room the picture's scrolled area keeps for its scroll bar.
constexpr int kScrollBarRoom = 20;

// The bars take the window's width; in the picture mode the rows' scrolled area takes the rest
// of the window below them, and scrolls to the rows it cannot show.
void LayOutWindow() {
  PtWidget_t* w = HndWindow;
  const PhDim_t* now = w ? Dim(w) : nullptr;
  if (!now) return;
  for (int bar : {F_MENUBAR, F_TOOLBAR}) {
    if (!gFrame[bar]) continue;
    PhDim_t d{now->w, 0};
    if (const PhDim_t* was = Dim(gFrame[bar])) d.h = was->h;
    PtSetResource(gFrame[bar], Pt_ARG_DIM, &d, 0);
  }
  if (PtWidget_t* area = gFrame[F_SCROLLAREA]) {
    const int top = Pos(area).y;
    const PhDim_t d{now->w, static_cast<unsigned short>(now->h > top + 1 ? now->h - top : 1)};
    PtSetResource(area, Pt_ARG_DIM, &d, 0);
  }
}

int hnd_window_resized_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  LayOutWindow();
  return Pt_CONTINUE;
}

// The window cannot be made smaller than its time stamp, its buttons and its rows (the time
// stamp's Set button and the values were cut off and could not be reached); in the picture
// mode the rows scroll, and the window keeps room for the first of them and the scroll bar.
void KeepLeastSize(int mode) {
  std::vector<PtWidget_t*> shown;
  for (int f : {F_FILE, F_TSTAMP_LABEL, F_TSTAMP_FORMAT, F_TSTAMP, F_TSTAMP_SET, F_UPDATE_CV,
                F_DBSELECT_LABEL, F_DBSELECT_BUTTON})
    if (gFrame[f]) shown.push_back(gFrame[f]);
  if (mode != 0)
    for (auto& row : HndRowWidgets)
      for (PtWidget_t* r : row)
        if (r) shown.push_back(r);
  PhDim_t least{1, 1};
  PtWindowShownSize(HndWindow, shown.data(), static_cast<int>(shown.size()), &least);
  if (PtWidget_t* area = gFrame[F_SCROLLAREA]; mode == 0 && area) {
    int row = 0;
    for (PtWidget_t* r : HndRowWidgets[0])
      if (r) row = std::max(row, Pos(r).y + (Dim(r) ? Dim(r)->h : 0));
    const int h = Pos(area).y + row + 2 + kScrollBarRoom;
    least.h = static_cast<unsigned short>(std::max<int>(least.h, h));
  }
  PtWindowLeastSize(HndWindow, &least);
}

// Creates a frame widget of the picture under parent.
PtWidget_t* Frame(int which, PtWidget_t* parent) {
  PtSetParentWidget(parent);
  gFrame[which] = ApCreateWidget(gPicture, kFrameNames[which], -1, -1, 0, nullptr);
  return gFrame[which];
}

bool CreateFrame(int mode) {
  PtWidget_t* w = Frame(F_WINDOW, Pt_NO_PARENT);
  if (!w) return false;
  HndWindow = w;
  PtAddCallback(w, Pt_CB_WINDOW, hnd_window_cb, nullptr);
  PtSetResource(w, Pt_ARG_WINDOW_MANAGED_FLAGS, 0L, Ph_WM_CLOSE);
  PtSetResource(w, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE, Ph_WM_CLOSE);
  PtAddCallback(w, Pt_CB_LOST_FOCUS, hnd_window_lost_focus_cb, nullptr);
  PtAddCallback(w, Pt_CB_WINDOW_CLOSING, NoAction, nullptr);
  PtAddCallback(w, Pt_CB_DESTROYED, hnd_window_destroyed_cb, nullptr);
  PtAddHotkeyHandler(w, Pk_Escape, 0, 0, nullptr, hnd_escape_cb);
  // The launcher's shutdown closes the window as its title bar's close does: values taken and
  // not written are asked about.
  DvlCloseOnSignal(w);
  if (gKeepInFront)
    PtSetResource(w, Pt_ARG_WINDOW_STATE, Ph_WM_STATE_ISFRONT, Ph_WM_STATE_ISFRONT);
  if (mode >= 1 && mode <= 3) {
    PtSetResource(w, Pt_ARG_WINDOW_RENDER_FLAGS, 0L,
                  Ph_WM_RENDER_RESIZE | Ph_WM_RENDER_MIN | Ph_WM_RENDER_MAX);
    PtSetResource(w, Pt_ARG_WINDOW_MANAGED_FLAGS, 0L, Ph_WM_RESIZE | Ph_WM_MAX | Ph_WM_HIDE);
  }
  if (!Frame(F_MENUBAR, w) || !Frame(F_FILE, gFrame[F_MENUBAR])) return false;
  PtAddCallback(gFrame[F_FILE], Pt_CB_ACTIVATE, hnd_file_menu_button_cb, nullptr);
  if (!Frame(F_TOOLBAR, w)) return false;
  PtWidget_t* bar = gFrame[F_TOOLBAR];
  if (!Frame(F_TSTAMP_LABEL, bar) || !Frame(F_TSTAMP_FORMAT, bar) || !Frame(F_TSTAMP, bar) ||
      !Frame(F_TSTAMP_SET, bar) || !Frame(F_UPDATE_CV, bar))
    return false;
  PtSetResource(gFrame[F_TSTAMP_FORMAT], Pt_ARG_TEXT_STRING, HND_DATE_MASK, 0);
  PtSetResource(gFrame[F_TSTAMP], Pt_ARG_EDIT_MASK, "##/##/## ##:##:##.###", 0);
  ShowTime(DBIndexVal);
  if (gClockTimer) PtAppRemoveTimer(gClockTimer);
  gClockTimer = PtAppAddTimer(500, 500, FollowClock, nullptr);
  PtAddCallback(gFrame[F_TSTAMP], Pt_CB_ACTIVATE, hnd_dbindex_activate_cb, nullptr);
  PtAddCallback(gFrame[F_TSTAMP_SET], Pt_CB_ACTIVATE, hnd_dbindex_set_activate_cb, nullptr);
  PtSetResource(gFrame[F_UPDATE_CV], Pt_ARG_FLAGS, UpdateCV ? long(Pt_SET) : 0L, Pt_SET);
  PtAddCallback(gFrame[F_UPDATE_CV], Pt_CB_ACTIVATE, hnd_update_cv_cb, nullptr);
  if (mode == 0 && !Frame(F_SCROLLAREA, w)) return false;
  PtAddCallback(w, Pt_CB_RESIZE, hnd_window_resized_cb, nullptr);
  if (mode == 2) {
    PtSetParentWidget(w);
    gFrame[F_DBSELECT_LABEL] = ApCreateWidget(gPicture, kFrameNames[F_DBSELECT_LABEL], 5, 110, 0, nullptr);
    gFrame[F_DBSELECT_BUTTON] = ApCreateWidget(gPicture, kFrameNames[F_DBSELECT_BUTTON], 5, 130, 0, nullptr);
    if (!gFrame[F_DBSELECT_LABEL] || !gFrame[F_DBSELECT_BUTTON]) return false;
    PtSetResource(gFrame[F_DBSELECT_BUTTON], Pt_ARG_TEXT_STRING, "", 0);
    PtAddCallback(gFrame[F_DBSELECT_BUTTON], Pt_CB_ACTIVATE, hnd_dbselect_cb, nullptr);
  }
  return true;
}

void SizeWindow(int mode, int width, int height) {
  PtWidget_t* w = HndWindow;
  PhDim_t dim{};
  if (const PhDim_t* d = Dim(w)) dim = *d;
  if (width + 5 > dim.w) dim.w = static_cast<unsigned short>(width + 5);
  if (mode == 0) {
    PhPoint_t at{};
    if (auto* p = static_cast<const PhPoint_t*>(PtGetData(gFrame[F_SCROLLAREA], Pt_ARG_POS, nullptr)))
      at = *p;
    int left = 0, top = 0, right = 0, bottom = 0;
    PtFrameSize(Ph_WM_RENDER_TITLE | Ph_WM_RENDER_BORDER | Ph_WM_RENDER_RESIZE |
                    Ph_WM_RENDER_MENU | Ph_WM_RENDER_CLOSE | Ph_WM_RENDER_HELP |
                    Ph_WM_RENDER_MIN | Ph_WM_RENDER_MAX | Ph_WM_RENDER_MOVE,
                0, &left, &top, &right, &bottom);
    int h = height + at.y, most = gScreenH - at.y - top - bottom;
    dim.h = static_cast<unsigned short>(h < most ? h : most);
    PhDim_t area{dim.w, static_cast<unsigned short>(dim.h - at.y)};
    PtSetResource(gFrame[F_SCROLLAREA], Pt_ARG_DIM, &area, 0);
  } else {
    // The window's own height, or more when the rows reach lower: the value row stays whole.
    int h = mode == 2 ? 220 : 160;
    for (auto& row : HndRowWidgets)
      for (PtWidget_t* r : row) {
        if (!r) continue;
        auto* p = static_cast<const PhPoint_t*>(PtGetData(r, Pt_ARG_POS, nullptr));
        const PhDim_t* d = Dim(r);
        if (p && d && p->y + d->h + 5 > h) h = p->y + d->h + 5;
      }
    dim.h = static_cast<unsigned short>(h);
  }
  PtSetResource(w, Pt_ARG_DIM, &dim, 0);
  LayOutWindow();
}

// A menu tag longer than the name it is taken for: PW_err_msg says so (text 30265); -1.
int TooLong(const char* tag, int limit) {
  QvSetErrMsg(30265, tag, std::to_string(limit).c_str());
  return -1;
}

}  // namespace

void (*HndEndProgram)(int status) = ExitProgram;

void hnd_make_patterns(const char* group, const char* type, char* group_out, char* type_out) {
  char p[129];
  Qvmsgtxt(25510, p, nullptr, 80);
  if (!group[0]) std::snprintf(group_out, 256, "-%s", p);
  else if (group[0] == '+' || group[0] == '-') std::snprintf(group_out, 256, "%s", group);
  else if (std::strstr(group, p)) std::snprintf(group_out, 256, "-%s", group);
  else std::snprintf(group_out, 256, "-%s,-%s", group, p);
  if (!type[0]) std::snprintf(type_out, 11, "-T");
  else if (type[0] == '+' || type[0] == '-') std::snprintf(type_out, 11, "%s", type);
  else std::snprintf(type_out, 11, "-%s%s", type, std::strchr(type, 'T') ? "" : "-T");
}

void hnd_reset() {
  HndMode = 0;
  UpdateCV = 1;
  SingleShot = 0;
  HndCloseOnFocusLoss = 1;
  HndErrorBoxOpen = 0;
  HndUnsent = false;
  DBIndexVal = 0;
  gShownTime.clear();
  gTimeByClock = true;
  PictFile[0] = HndServer[0] = HndDefServer[0] = 0;
  std::snprintf(gMainMenu, sizeof gMainMenu, "HND_MainMenu.dial");
  gGroup[0] = gRecord[0] = gGroupOption[0] = gTypeOption[0] = gIndexText[0] = gSpec[0] = 0;
  gRecType = gDataClass = 0;
  gKeepInFront = 0;
  gChannel = -1;
  if (gChannelInput) PtAppRemoveInput(nullptr, gChannelInput);
  gChannelInput = nullptr;
  HndSelect = DbSelectInfo{};
  if (gPicture) ApCloseDBase(gPicture);
  gPicture = nullptr;
  HndWindow = nullptr;
  for (PtWidget_t*& w : gFrame) w = nullptr;
  for (auto& row : HndRowWidgets)
    for (PtWidget_t*& w : row) w = nullptr;
  hnd_free_dbinfo_list(&HndList);
}

int hnd_init(int argc, char** argv) {
  std::snprintf(PW_exec_name, sizeof PW_exec_name, "HandEntry");
  // A directory too long for its path ends the start: cut, it would name another directory,
  // whose dialogs and pictures would be used.
  const char* dial = DovrelDialPath();
  if (dial && dial[0] && std::strcmp(dial, "///") != 0 &&
      !Qv_take_dir(PW_Root_Dir, sizeof PW_Root_Dir, dial))
    return Fail();
  const char* root = RootPath();
  if (root && root[0] && std::strcmp(root, "///") != 0 &&
      !Qv_take_dir(PW_Run_Dir, sizeof PW_Run_Dir, root))
    return Fail();
  Qv_PhApp = 1;
  if (procargs(argc, argv, gArgs, int(sizeof gArgs / sizeof gArgs[0])) != 0) {
    HndEndProgram(1);
    return 0;
  }
  int order[TIME_COMPONENTS];
  DBIndexVal = 0;
  if (gIndexText[0] && check_date_time_string(gIndexText, HND_DATE_MASK, order))
    DBIndexVal = get_double_time2(gIndexText, order);
  gTimeByClock = DBIndexVal <= 1;
  if (DBIndexVal <= 1) DBIndexVal = double(std::time(nullptr));
  if (QvGetDisplayResolution(0, &gScreenW, &gScreenH, nullptr, nullptr, nullptr, nullptr) == -1) {
    gScreenW = 800;
    gScreenH = 600;
  }
  const char* server = get_ZarnDBInfo(nullptr, nullptr, &HndLevel, 0, 0, 0, nullptr);
  if (!server) return Fail();
  std::snprintf(HndDefServer, sizeof HndDefServer, "%.80s", server);
  if (!HndServer[0]) std::snprintf(HndServer, sizeof HndServer, "%s", HndDefServer);
  if (HndLevel < kLevelEntry) {
    QvSetErrMsg(28901);
    return Fail();
  }
  const UserDisableBitsHeld held = UserDisableBits();
  if (HndLevel < kLevelSuper && held.how != DisableBitsRead::Read) {
    DvlRefuseRightsUnread(nullptr, "HandEntry", GszUserName, held.asked.c_str(), held.how, nullptr,
                          held.notHeld.empty() ? nullptr : held.notHeld.c_str());
    HndEndProgram(1);
    return 0;
  }
  if (HndLevel < kLevelSuper && (held.bits & kDisableEntry)) {
    char text[129];
    Qvmsgtxt(28030, text, nullptr, 0);
    FaultLog("HandEntry", text);
    DvlDispMsgByNum(28030, "HandEntry", 29010, 0, 0, nullptr);
    HndEndProgram(1);
    return 0;
  }
  if (!Readable(PW_Run_Dir, R_OK)) {
    QvSetErrMsg(25000, PW_Run_Dir);
    return Fail();
  }
  if (!Readable(PW_Root_Dir, R_OK | W_OK)) {
    QvSetErrMsg(25000, PW_Root_Dir);
    return Fail();
  }
  hnd_make_patterns(gGroupOption, gTypeOption, HndGroupPattern, HndTypePattern);
  // A second start wakes the running one and goes on with a window of its own.
  int chid = -1;
  int rc = Qv_init_process("qvas/HANDENTRY", 0, &chid, 'W', argv[0]);
  if (rc < 0) return Fail();
  gChannel = rc == 0 ? chid : -1;
  // Answered from here on: the opening menus wait in the event loop too, and a second start
  // waits for the answer.
  if (gChannel > 0 && !gChannelInput) {
    const int fd = ChannelFd(gChannel);
    if (fd < 0 || !(gChannelInput = PtAppAddInput(nullptr, fd, ChannelInput, nullptr))) {
      std::snprintf(PW_err_msg, sizeof PW_err_msg, "Unable to add input handler ?");
      return Fail();
    }
  }
  link_uc_tab();
  if (!gWorkBuffer && !(gWorkBuffer = static_cast<char*>(std::malloc(kWorkBufferSize))))
    Qvmemfail("soe_init()");
  const bool named = gGroup[0] && gRecord[0] && gRecType != 0;
  if (HndMode == 3 || named) {
    if (!named || gRecType < 1 || gRecType > 5) {
      char type[16];
      std::snprintf(type, sizeof type, "%d", int(gRecType));
      QvSetErrMsg(25447, type);
      return Fail();
    }
    HndMode = 3;
  }
  return 1;
}

int hnd_setup() {
  char spec[300] = "";
  switch (HndMode) {
    case 3:
      std::snprintf(spec, sizeof spec, "%s.%s.%c.%s.%d", HndServer, gGroup,
                    RecTypeMnem[gRecType], gRecord, int(gDataClass));
      break;
    case 1: {
      char list[600];
      std::snprintf(list, sizeof list, "@%s/%s", PW_Root_Dir, gMainMenu);
      const char* tag = QvDialogMenu(nullptr, nullptr, nullptr, list);
      if (!tag) return 0;
      // A point's text cut to its 249 characters would name another record or data class.
      if (std::strlen(tag) > 249) return TooLong(tag, 249);
      std::snprintf(spec, sizeof spec, "%s", tag);
      break;
    }
    case 0:
      if (!PictFile[0]) {
        char list[600];
        std::snprintf(list, sizeof list, "@%s/%s", PW_Root_Dir, kPictMenu);
        const char* tag = QvDialogMenu(nullptr, nullptr, nullptr, list);
        if (!tag) return 0;
        // Cut to its 48 characters, the name would open another picture file (or none).
        if (std::strlen(tag) >= sizeof PictFile) return TooLong(tag, int(sizeof PictFile) - 1);
        std::snprintf(PictFile, sizeof PictFile, "%s", tag);
      }
      break;
    case 2:
      break;
    default:
      return 0;
  }
  int count = 0;
  if (HndMode != 2) {
    char path[600];
    std::snprintf(path, sizeof path, "%s/%s", PW_Root_Dir, PictFile);
    count = hnd_make_dbinfo_list(spec, spec[0] ? nullptr : path, nullptr, &HndList);
    if (count == 0) {
      // The old rows named the entries just freed.
      DestroyRows();
      return -1;
    }
  }
  return hnd_draw_window(HndMode) ? 1 : -1;
}

int hnd_draw_window(int mode) {
  static bool classes = false;
  if (!classes) {
    ApAddClass("PtScrollArea", &PtScrollContainer);
    classes = true;
  }
  if (!gPicture) {
    char path[256];
    if (QvGetAppPath(path, PW_Run_Dir, "Pict", kPicture, 1)) {
      gPicturePath = path;
    } else {
      if (Monitor) QvConsoleMsg(PW_exec_name);
      gPicturePath = std::string(PW_Run_Dir) + "/Pict/" + kPicture;
    }
    gPicture = ApOpenDBaseFile(gPicturePath.c_str());
    if (!gPicture) {
      QvSetErrMsg(25000, gPicturePath.c_str());
      return 0;
    }
  }
  QvFormatText(PW_err_msg, sizeof PW_err_msg, "Error creating widget from %s",
               gPicturePath.c_str());
  const bool first = HndWindow == nullptr;
  if (first) {
    if (!CreateFrame(mode)) {
      if (HndWindow) {
        PtWidget_t* w = HndWindow;
        PtRemoveAllCallbacks(w, Pt_CB_DESTROYED);
        HndWindow = nullptr;
        PtDestroyWidget(w);
      }
      ApCloseDBase(gPicture);
      gPicture = nullptr;
      return 0;
    }
  } else {
    DestroyRows();
  }
  PtWidget_t* parent = mode == 0 ? gFrame[F_SCROLLAREA] : HndWindow;
  int width = 0, height = 0;
  HndUnsent = false;  // the rows show the points' own values
  if (!hnd_build_rows(parent, mode, gPicture, HndList, HndCount, HndRowWidgets, &width, &height)) {
    ApCloseDBase(gPicture);
    gPicture = nullptr;
    return 0;
  }
  if (!first) {
    for (auto& row : HndRowWidgets)
      for (PtWidget_t* w : row)
        if (w) PtRealizeWidget(w);
    if (mode == 0) PtRealizeWidget(gFrame[F_SCROLLAREA]);
    KeepLeastSize(mode);
  } else {
    QvInitContainerWidgets(HndWindow);
    PhPoint_t away{-32767, -32767};
    PtSetResource(HndWindow, Pt_ARG_POS, &away, 0);
    PtRealizeWidget(HndWindow);
    SizeWindow(mode, width, height);
    KeepLeastSize(mode);
    QvSetWindowPos(HndWindow, 1, 0);
    PtWindowFocus(HndWindow);
  }
  PW_err_msg[0] = 0;
  return 1;
}

int hnd_msg_cb(void*, int rcvid, void* message, size_t) {
  if (Qv_process_wakeup_msg(message, rcvid) != -1) {
    if (HndWindow) PtWindowToFront(HndWindow);
  } else {
    MsgError(rcvid, ENOSYS);
  }
  return Pt_CONTINUE;
}

bool hnd_user_may_enter(std::map<std::string, std::string>* refused) {
  if (refused) refused->clear();
  UserRecord user{};
  const int level = CurrentAccessDataAM(&user, HndDefServer[0] ? HndDefServer : nullptr);
  if (level <= 0 && LastAccessResultAM() == 0) {
    // No answer: the server is lost, which the operator is told as such. Its numbered texts
    // come from the server too: without it, the words are the program's own.
    QvSetErrMsg(25452, HndDefServer);
    if (std::strncmp(PW_err_msg, "Msg#", 4) == 0 || MsgMissing(PW_err_msg)) {
      char text[200];
      if (unc_to_cp866("Нет связи с сервером базы данных", text, sizeof text) < 0) text[0] = 0;
      std::snprintf(PW_err_msg, sizeof PW_err_msg, "%s %.80s", text, HndDefServer);
    }
    return false;
  }
  if (level < kLevelEntry) {
    QvSetErrMsg(28901);
    return false;
  }
  if (level < kLevelSuper) {
    char name[kUserNameSize];
    std::snprintf(name, sizeof name, "%.*s", int(kUserNameSize - 1), user.name);
    // The bits of each server written to, read where the user is held (that server, else his
    // own): a server's own bar stands for its points, whatever his own server allows. A server
    // that bars him or cannot tell keeps only its own rows from being written.
    std::vector<std::string> servers;  // in the order of the rows written
    for (const DbInfo* d = HndList; d; d = d->next) {
      if (d->rec_type == 0) continue;
      const std::string server = d->server[0] ? d->server : HndServer;
      if (std::find(servers.begin(), servers.end(), server) == servers.end())
        servers.push_back(server);
    }
    if (servers.empty()) servers.push_back(HndServer);
    std::map<std::string, std::string> barred;
    std::string first;
    for (const std::string& server : servers) {
      const UserDisableBitsHeld held = UserDisableBitsWhereHeldAM(name, server.c_str());
      if (held.how != DisableBitsRead::Read) {
        std::snprintf(PW_err_msg, sizeof PW_err_msg, "%s",
                      DvlRightsUnreadText(name, held.asked.c_str(), held.how,
                                          held.notHeld.empty() ? nullptr : held.notHeld.c_str())
                          .c_str());
      } else if (held.bits & kDisableEntry) {
        QvSetErrMsg(28030);
      } else {
        continue;
      }
      barred[server] = PW_err_msg;
      if (first.empty()) first = PW_err_msg;
    }
    if (barred.size() == servers.size()) {
      std::snprintf(PW_err_msg, sizeof PW_err_msg, "%s", first.c_str());
      return false;
    }
    if (refused) *refused = std::move(barred);
  }
  return true;
}

namespace {

// Marks the rows the last send did not write (their label with text 27568, in red) and
// gives the others back their own label.
void MarkUnwritten() {
  static std::string suffix;
  if (suffix.empty()) suffix = " (" + Utf8(GetMsg(27568, nullptr)) + ")";
  int pos = 0;
  for (DbInfo* d = HndList; d && pos < HND_MAX_ROWS; d = d->next, ++pos) {
    PtWidget_t* desc = HndRowWidgets[pos][HND_DESC];
    if (!desc || !PtWidgetIsAlive(desc)) continue;
    const bool unwritten = d->alarm_flags & HND_ROW_UNWRITTEN;
    const std::string label = Utf8(static_cast<const char*>(d->extra));
    const bool marked = PtGetString(desc, Pt_ARG_TEXT_STRING) != label;
    if (unwritten == marked) continue;
    // The label's own colour is kept while the row is marked.
    static std::map<PtWidget_t*, long> own;
    if (unwritten) {
      own[desc] = PtGetLong(desc, Pt_ARG_COLOR);
      PtSetResource(desc, Pt_ARG_COLOR, 0xFF0000L, 0);
      PtSetResource(desc, Pt_ARG_TEXT_STRING, (label + suffix).c_str(), 0);
    } else {
      if (auto at = own.find(desc); at != own.end()) {
        PtSetResource(desc, Pt_ARG_COLOR, at->second, 0);
        own.erase(at);
      }
      PtSetResource(desc, Pt_ARG_TEXT_STRING, label.c_str(), 0);
    }
  }
}

}  // namespace

int hnd_send() {
  const char* field = gFrame[F_TSTAMP] ? PtGetString(gFrame[F_TSTAMP], Pt_ARG_TEXT_STRING) : "";
  // A current value is stamped when it is written, not when the window opened, unless the
  // operator gave the time: with the opening time its value and alarm went to the past,
  // before the operator's own event.
  if (UpdateCV && gTimeByClock && gFrame[F_TSTAMP] && gShownTime == field) {
    ShowTime(double(std::time(nullptr)));
    field = PtGetString(gFrame[F_TSTAMP], Pt_ARG_TEXT_STRING);
  }
  const std::string text = field;
  int order[TIME_COMPONENTS];
  if (!check_date_time_string(text.c_str(), HND_DATE_MASK, order)) {
    QvSetErrMsg(25035, text.empty() ? " " : text.c_str());
    hnd_error_box();
    return 0;
  }
  DBIndexVal = get_double_time2(text.c_str(), order);
  if (DBIndexVal > double(std::time(nullptr))) {
    QvSetErrMsg(25035, text.c_str());
    hnd_error_box();
    return 0;
  }
  // The user in force now, not the one who opened the window: nothing is sent otherwise.
  std::map<std::string, std::string> refused;
  if (!hnd_user_may_enter(&refused)) {
    char reason[sizeof PW_err_msg];
    std::snprintf(reason, sizeof reason, "%s", PW_err_msg);
    FaultLog("HandEntry", reason);
    hnd_error_box(reason);
    return 0;
  }
  for (const auto& [server, reason] : refused) FaultLog("HandEntry", reason.c_str());
  const int written = send_hnddata(HndList, DBIndexVal, 0, 0, UpdateCV ? 13 : 14, &refused);
  MarkUnwritten();
  if (written) HndUnsent = false;
  if (!written) {
    // The window stays with its values: the operator sees what was not written and why.
    hnd_error_box();
    return 0;
  }
  if ((SingleShot || HndMode == 3) && HndWindow) PtDestroyWidget(HndWindow);
  return 1;
}
