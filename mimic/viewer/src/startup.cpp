// PanelView's start: the command line, the environment and the server, the one-instance
// registration, the access check, the window and its characteristics, loading and replacing
// the mimic, and the end of the program.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/numtext.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/sysinfo.h"
#include "client/updm.h"
#include "mimic/objects/gobfile.h"
#include "mimic/objects/dynvalues.h"
#include "mimic/viewer/panelview.h"
#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "suite/dvlapp.h"
#include "toolkit/qvaltu.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvunits.h"

PVState GstPV;

int OneOnly = 0;
int UseBigCursor = 0;
char SrvrReplacementStr[37];
char GrpReplacementStr[241];
char RecReplacementStr[241];
uint8_t ServerActive = 1;
int DisplNum = 0;
char PVProcName[33];
int16_t ButtonRepeatInterval = 8;
int XOffset = 0, YOffset = 0;
int XOffsetSet = 0, YOffsetSet = 0;
int GnMonitor = 0;
PVCursorInfo CursorInfo{static_cast<unsigned short>(Ph_CURSOR_POINTER), 0xFFFFE0};
int GnETPid[PV_MAX_TRENDS];
int GnETCount = 0;
PhRid_t GDrawingRid = 0;

namespace {

// What the program takes, shown when it is started without arguments. (The repeat interval
// is 8, whatever the text says.)
const char kUsage[] =
    "useage: PanelView <options>\n"
    "(Ver.2.04, 10.02.2009)\n"
    "\n"
    "-f Mimic Name\n"
    "-B Use Big Cursor\n"
    "\n"
    "-D [Runtime Server Name replacement PATTERN]\n"
    "-G [Runtime Group Name replacement PATTERN]\n"
    "-R [Runtime Record Name replacement PATTERN]\n"
    "    PATTERN:\n"
    "     1) item1,item2  - Replaces all references 'item1' in the names to 'item2'\n"
    "     2) Add prefix or suffix\n"
    "      2.1) xxx_  - adds prefix 'xxx_' to the names\n"
    "           xxx*  - adds prefix 'xxx' to the names\n"
    "      2.2) _xxx  - adds suffix '_xxx' to the names\n"
    "           *xxx  - adds suffix 'xxx' to the names\n"
    "  NOT PATTERN - When launching another mimic via a mimic link then any name\n"
    "      replacment (server, group or record) args will be applied to the new\n"
    "      mimic as well.\n"
    "\n"
    "-1 Allow one instance only per node (moved to front if it already exists)\n"
    "-n Name to resgister for 'One Only' use (max 32 char)\n"
    "-r Button/Key repeat speed. The larger the value the slower the repeat interval\n"
    "   (default 10)\n"
    "-x Horizontal Offset, pixels (default 0)\n"
    "-y Vertical Offset, pixels (default 0)\n"
    "-l Display Number (if more than 1 monitor is used)\n"
    "Note: If \"LocalDisplayOffset\" characteristic is set all offsets are taken\n"
    "   with respect to a monitor defined by -l (if multi monitors configuration\n"
    "   is used)\n";

void ExitWithStatus(int status) { PtExit(status); }

// The first pattern or name of the command line longer than its field, which refuses the start:
// cut, it would name another server, group, record or instance.
const char* gTooLong = nullptr;
size_t gTooLongMax = 0;

// Copies text into out (of max + 1 bytes); a text longer than max characters is kept out and
// noted for the refusal.
void CopyOption(char* out, size_t max, const char* text) {
  if (text && std::strlen(text) > max) {
    if (!gTooLong) gTooLong = text, gTooLongMax = max;
    return;
  }
  std::snprintf(out, max + 1, "%s", text ? text : "");
}

// The first number of the command line that is none or does not fit its own, as given: wrapped
// ("-S 256" as 0) it would tell the control program another server state; read as far as it
// is a number ("-x 12O" as 12, "-r abc" as 0) it would place the window or repeat otherwise.
std::string gBadNumber;

// The option's value as a whole number within [low, high]; false (noted for the refusal, the
// variable left as it is) for any other text.
bool TakeNumber(char option, const char* text, long long low, long long high, long long* out) {
  if (TextToWhole(text, low, high, out)) return true;
  if (gBadNumber.empty()) gBadNumber = std::string("-") + option + " " + text;
  return false;
}

// A name longer than its field, or a number that does not fit its own: said in the system
// error log and on the console, and the start ends.
void RefuseBadOption() {
  if (!gTooLong && gBadNumber.empty()) return;
  const char* given = gTooLong ? gTooLong : gBadNumber.c_str();
  std::string text(std::strlen(given) + 512, '\0');
  if (gTooLong)
    QvFormatMsg(text.data(), static_cast<int>(text.size()), 30265, gTooLong,
                std::to_string(gTooLongMax).c_str());
  else
    QvFormatMsg(text.data(), static_cast<int>(text.size()), 27569, given);
  FaultLog(GszAppName, text.c_str());
  std::fprintf(stderr, "%s: %s\n", GszAppName, ConsoleText(text.c_str()).c_str());
  PvExit(-1);
}

// The -f name as given: one longer than a mimic name is no mimic (cut, it could be another's).
char gGivenName[256];

int LostFocus(PtWidget_t*, void*, PtCallbackInfo_t*);
int mv_window_cb(PtWidget_t*, void*, PtCallbackInfo_t* info);

int TermSignal(int, void*) {
  ShutDown();
  return Pt_CONTINUE;
}

}  // namespace

void (*PvExitProc)(int status) = ExitWithStatus;
int (*PvQueryVisibleProc)(unsigned flags, unsigned long rid, int input_group,
                          PhRect_t* rect) = PhWindowQueryVisible;

void PvExit(int status) {
  PvExitProc(status);
  std::exit(status);  // a replaced end that returns still ends here
}

// ---- the command line ----

void PVParseOptions(int argc, char** argv) {
  opterr = 0;
  optind = 0;  // a full restart of the scan
  gTooLong = nullptr;
  gBadNumber.clear();
  long long number = 0;
  int c;
  while ((c = getopt(argc, argv, "f:D:G:S:R:B1n:mr:x:y:l:")) != -1) {
    switch (c) {
      case 'f':
        std::snprintf(gGivenName, sizeof gGivenName, "%s", optarg);  // for the words only
        if (std::strlen(optarg) > kMimicNameSize - 1)
          GstPV.name[0] = '\0';
        else
          CopyOption(GstPV.name, kMimicNameSize - 1, optarg);
        break;
      case 'D': CopyOption(SrvrReplacementStr, 36, optarg); break;
      case 'G': CopyOption(GrpReplacementStr, 240, optarg); break;
      case 'R': CopyOption(RecReplacementStr, 240, optarg); break;
      case 'S':
        if (TakeNumber('S', optarg, 0, 255, &number)) ServerActive = static_cast<uint8_t>(number);
        break;
      case 'B': UseBigCursor = 1; break;
      case '1': OneOnly = 1; break;
      case 'n': CopyOption(PVProcName, 32, optarg); break;
      case 'm': Monitor = GnMonitor = 1; break;
      case 'r':
        if (TakeNumber('r', optarg, INT16_MIN, INT16_MAX, &number)) {
          ButtonRepeatInterval = static_cast<int16_t>(number);
          if (ButtonRepeatInterval < 0) ButtonRepeatInterval = 1;
        }
        break;
      case 'x':
        if (TakeNumber('x', optarg, INT16_MIN, INT16_MAX, &number))
          XOffset = static_cast<int>(number), XOffsetSet = 1;
        break;
      case 'y':
        if (TakeNumber('y', optarg, INT16_MIN, INT16_MAX, &number))
          YOffset = static_cast<int>(number), YOffsetSet = 1;
        break;
      case 'l':
        if (TakeNumber('l', optarg, INT16_MIN, INT16_MAX, &number)) DisplNum = static_cast<int>(number);
        break;
      default: break;
    }
  }
}

void PVMakeProcName(int argc, char** argv, const char* mimic, char out[33]) {
  uint32_t sum = 0;
  for (int i = 1; i < argc; ++i)
    sum = CRCSum(argv[i], static_cast<int>(std::strlen(argv[i])), sum);
  // The checksum stays whole: a long mimic name gives way to it, so that two mimics whose names
  // begin alike (or one mimic with other arguments) never share a name and wake each other.
  char checksum[16];
  std::snprintf(checksum, sizeof checksum, "%8X", sum);
  const int room =
      32 - static_cast<int>(std::strlen("QvASPV/")) - static_cast<int>(std::strlen(checksum));
  std::snprintf(out, 33, "QvASPV/%.*s%s", room, mimic, checksum);
}

// ---- the environment and the server ----

void PVInit(const char* /*argv0*/) {
  static char name[] = "PanelView";
  DvlAppInit(name);
  // An installation root too long for the path ends the start: cut, it would name another
  // installation, whose files would be used.
  if (!Qv_take_dir(PW_Run_Dir, sizeof PW_Run_Dir, std::getenv("MVRPATH"))) {
    char text[512];
    cp866_to_unc(PW_err_msg, text, sizeof text);
    PtAskQuestion(nullptr, "ERROR", text, nullptr, nullptr, nullptr, nullptr, 1);
    FaultLog(GszAppName, PW_err_msg);
    PvExit(1);
    return;
  }
  // The alternative units of the server and the units server's conversions; without a units
  // server the neutral table serves.
  link_uc_tab();
  qv_altu_init(GszServer, nullptr, nullptr, nullptr);
  qv_get_current_units_system(GszServer);
}

int PVAccessAllowed(const MimicRec* mimic, int level, int node) {
  if (level >= kSuperUserLevel) return 1;
  return level >= mimic->accessLevel && CheckNodeBits(mimic->nodeBits, node);
}

// ---- the window ----

int GetDisplayResolution(int input_group, int* width, int* height, int* width2, int* height2,
                         int* row, int* column) {
  if (input_group <= 0) input_group = 1;
  PhRect_t console{};
  if (PvQueryVisibleProc(Ph_QUERY_CONSOLE, 0, input_group, &console) != 0) return -1;
  const int w = console.lr.x - console.ul.x + 1, h = console.lr.y - console.ul.y + 1;
  if (w <= 0 || h <= 0) return -1;
  *width = w, *height = h;
  *column = console.ul.x / w;
  *row = console.ul.y / h;
  PhRect_t work{};
  *width2 = w, *height2 = h;
  if (PvQueryVisibleProc(Ph_QUERY_WORKSPACE, 0, input_group, &work) == 0) {
    const int w2 = work.lr.x - work.ul.x + 1, h2 = work.lr.y - work.ul.y + 1;
    if (w2 > 0 && h2 > 0) *width2 = w2, *height2 = h2;
  }
  return *row * 3 + *column;
}

void SetWindowCharacteristics() {
  PtWidget_t* window = GstPV.window;
  if (window == nullptr) return;
  const uint32_t flags = GstPV.mimic.windowFlags;
  int width = 0, height = 0, width2 = 0, height2 = 0, row = 0, column = 0;
  const bool display = GetDisplayResolution(0, &width, &height, &width2, &height2, &row,
                                            &column) >= 0;

  unsigned long render = PtGetLong(window, Pt_ARG_WINDOW_RENDER_FLAGS);
  unsigned long managed = PtGetLong(window, Pt_ARG_WINDOW_MANAGED_FLAGS);
  unsigned long notify = PtGetLong(window, Pt_ARG_WINDOW_NOTIFY_FLAGS);
  auto SetBits = [](unsigned long* word, unsigned long bits, bool on) {
    *word = on ? (*word | bits) : (*word & ~bits);
  };
  const bool closable = !(flags & kMimicNoCloseButton);
  SetBits(&render, Ph_WM_RENDER_CLOSE, closable);
  SetBits(&managed, Ph_WM_CLOSE, closable);
  SetBits(&notify, Ph_WM_CLOSE, closable);
  SetBits(&render, Ph_WM_RENDER_RESIZE, !(flags & kMimicNoResize));
  SetBits(&render, Ph_WM_RENDER_TITLE, !(flags & kMimicNoTitleBar));
  SetBits(&managed, Ph_WM_MOVE, !(flags & kMimicNoMove));
  managed &= ~static_cast<unsigned long>(Ph_WM_TOBACK);
  managed |= Ph_WM_HIDE;
  render &= ~static_cast<unsigned long>(Ph_WM_RENDER_MENU | Ph_WM_RENDER_MIN |
                                        Ph_WM_RENDER_MAX);
  // The focus is watched for the flags that act when it goes.
  notify |= Ph_WM_FOCUS;

  PtArg_t args[8];
  int n = 0;
  PtSetArg(&args[n++], Pt_ARG_WINDOW_RENDER_FLAGS, render, 0);
  PtSetArg(&args[n++], Pt_ARG_WINDOW_MANAGED_FLAGS, managed, 0);
  PtSetArg(&args[n++], Pt_ARG_WINDOW_NOTIFY_FLAGS, notify, 0);
  static char title[4 * sizeof GstPV.mimic.title];
  if (!(flags & kMimicNoTitleBar)) {
    const char* text = GstPV.mimic.title[0] ? GstPV.mimic.title : GstPV.mimic.name;
    cp866_to_unc(text, title, sizeof title);
    PtSetArg(&args[n++], Pt_ARG_WINDOW_TITLE, title, 0);
  }
  // Without the display's geometry the window takes its position as it stands.
  if (!display) width = height = row = column = 0;
  PhPoint_t pos;
  // Worked out wide and held to what a position holds: a sum past it would wrap to the other
  // side of the screen.
  long long x = 1LL * column * width + (XOffsetSet ? XOffset : GstPV.mimic.xOffset);
  const long long y = 1LL * row * height + (YOffsetSet ? YOffset : GstPV.mimic.yOffset);
  if (flags & kMimicLocalDisplay) x += 1LL * width * DisplNum;
  pos.x = static_cast<short>(std::clamp<long long>(x, SHRT_MIN, SHRT_MAX));
  pos.y = static_cast<short>(std::clamp<long long>(y, SHRT_MIN, SHRT_MAX));
  PtSetArg(&args[n++], Pt_ARG_POS, &pos, 0);
  PtSetArg(&args[n++], Pt_ARG_CURSOR_TYPE, CursorInfo.type, 0);
  PtSetArg(&args[n++], Pt_ARG_CURSOR_COLOR, CursorInfo.color, 0);
  PtSetResources(window, n, args);
}

namespace {

int RaiseWindow(void*, unsigned) {
  if (GstPV.window) PtWindowToFront(GstPV.window);
  return Pt_END;
}

int LostFocus(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  const uint32_t flags = GstPV.mimic.windowFlags;
  // Covered is another program's window taking the keyboard: never the viewer's own keypad or
  // box (which takes it as it comes up, before its loop starts), nor while one of them is open.
  if ((flags & kMimicCloseWhenCovered) && PtModalDepth() == 0 && !PtFocusInOtherOwnWindow(window))
    ShutDown();
  if (flags & kMimicAlwaysFront)
    PtAppAddTimer(250, 0, RaiseWindow, nullptr);
  return Pt_CONTINUE;
}

int mv_window_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  const auto* we = info ? static_cast<const PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (we && we->event_f == Ph_WM_CLOSE) ShutDown();
  return Pt_CONTINUE;
}

void PvUseCursorFlag() {
  if (GstPV.mimic.windowFlags & kMimicBigCursor) UseBigCursor = 1;
  CursorInfo.type = static_cast<unsigned short>(UseBigCursor ? Ph_CURSOR_BIG_POINTER
                                                             : Ph_CURSOR_POINTER);
}

// The scroll container takes the window's whole inside.
void PvFitScroller() {
  if (GstPV.window == nullptr || GstPV.scroller == nullptr) return;
  PhDim_t* dim = nullptr;
  PtGetResource(GstPV.window, Pt_ARG_DIM, &dim, 0);
  if (dim) PtSetResource(GstPV.scroller, Pt_ARG_DIM, dim, 0);
}

// The operator sized the window: a mimic loaded into it later keeps his size.
bool gOperatorSized = false;

int WindowResized(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  // The size the screen made the window (as it opened, once its frame was known, or made
  // larger by a mimic while shown) is not the operator's.
  PhDim_t fitted{};
  const auto* now = static_cast<const PhDim_t*>(PtGetData(window, Pt_ARG_DIM, nullptr));
  if (PtWindowFittedSize(window, &fitted) != 0 || !now || now->w != fitted.w || now->h != fitted.h)
    gOperatorSized = true;
  PvFitScroller();
  return Pt_CONTINUE;
}

// The mimic is drawn into a widget of its own size inside a scroll container that fills the
// window. A window the operator makes smaller than the mimic scrolls it, and every pointer
// position is taken in the drawing widget, so it stays the mimic's own however far it is
// scrolled.
void PvMakeCanvas() {
  const PhPoint_t origin{0, 0};
  PtArg_t args[4];
  PtSetArg(&args[0], Pt_ARG_POS, &origin, 0);
  PtSetArg(&args[1], Pt_ARG_BORDER_WIDTH, 0, 0);
  // The window takes the mimic's keys itself: the container never takes the focus from it.
  PtSetArg(&args[2], Pt_ARG_FLAGS, Pt_FALSE, Pt_GETS_FOCUS);
  GstPV.scroller = PtCreateWidget(PtScrollContainer, GstPV.window, 3, args);
  PtSetArg(&args[0], Pt_ARG_POS, &origin, 0);
  PtSetArg(&args[1], Pt_ARG_BORDER_WIDTH, 0, 0);
  GstPV.canvas = PtCreateWidget(PtRaw, GstPV.scroller, 2, args);
  PtAddCallback(GstPV.window, Pt_CB_RESIZE, WindowResized, nullptr);
}

// Gives the window, the canvas and the scroller the size and background of the drawing in
// GstPV.
void PvFitDrawing() {
  // A mimic that may not be resized gives the window its own size whatever the operator did.
  const bool keep = gOperatorSized && !(GstPV.mimic.windowFlags & kMimicNoResize);
  if (GstPV.window && !keep) {
    SetDrawingSize(GstPV.window, &GstPV.drawing);
    // The window has the mimic's own size now, not the operator's: a mimic opened after this one
    // takes its own size too (after one that may not be resized, not that one's).
    gOperatorSized = false;
  }
  if (GstPV.canvas) {
    SetDrawingSize(GstPV.canvas, &GstPV.drawing);
    PtSetResource(GstPV.scroller, Pt_ARG_FILL_COLOR, GstPV.drawing.header.background, 0);
    PvFitScroller();
    PtExtentWidget(GstPV.scroller);  // its scrolled area follows the drawing's size
    // A mimic opens at its top left corner, not where the operator had scrolled the one before.
    const PhPoint_t corner{0, 0};
    PtSetResource(GstPV.scroller, Pt_ARG_SCROLL_AREA_POS, &corner, 0);
  }
  MimicBackgroundColor = GstPV.drawing.header.background;
  if (GstPV.canvas && GDrawingRid == 0) GDrawingRid = PtWidgetRid(GstPV.canvas);
}

// Loads the drawing of the mimic in GstPV into the window, and its dynamics. 0 when the drawing
// cannot be had.
int PvLoadDrawing(const char* name) {
  if (LoadDrawing(&GstPV.drawing, DovrelPictPath(), name, nullptr) != 1) return 0;
  PvFitDrawing();
  LoadDynRecs(&GstPV.links, name, &GstPV.drawing);
  return 1;
}

// A mimic that cannot be shown ends the program with a line in the system error log.
[[noreturn]] void PvCannotLoad(const char* name) {
  char text[160];
  std::snprintf(text, sizeof text, "The mimic \"%s\" cannot be loaded", name);
  FaultLog(GszAppName, text);
  std::fprintf(stderr, "%s: %s\n", GszAppName, ConsoleText(text).c_str());
  PvExit(1);
}

constexpr int kMsgMimicNotOpened = 29477;  // Mimic %s not opened: file %s not read

// Another mimic asked for in the running window that cannot be read: the shown one stays. Said
// in the system error log and to the operator, the names whole.
void TellNotOpened(const char* name) {
  const std::string path = std::string(DovrelPictPath()) + "/" + name + ".dvp";
  QvSetErrMsg(kMsgMimicNotOpened, name, path.c_str());
  const std::string shown = QvErrMsgUtf8();
  FaultLog(GszAppName, PW_err_msg);
  PtAskQuestion(GstPV.window, GszAppName, shown.c_str(), nullptr, "OK", nullptr, nullptr, 1);
}

}  // namespace

int LoadDynamix(const char* name) {
  if (!GetMimicData(&GstPV.mimic, name)) return 0;
  PvUseCursorFlag();
  if (!PvLoadDrawing(name)) return 0;
  SetWindowCharacteristics();
  return 1;
}

// ---- replacing the shown mimic ----

int GnMimicLoads = 0;

PvMimic::~PvMimic() {
  FreeDynamix(&links);
  ClearList(&drawing.head, &drawing.tail);
}

bool PvReadMimic(const char* name, PvMimic* next) {
  std::snprintf(next->name, sizeof next->name, "%s", name);
  if (!GetMimicData(&next->mimic, next->name) ||
      LoadDrawing(&next->drawing, DovrelPictPath(), next->name, nullptr) != 1) {
    TellNotOpened(next->name);
    return false;
  }
  LoadDynRecs(&next->links, next->name, &next->drawing);
  return true;
}

void PvShowMimic(PvMimic* next) {
  ++GnMimicLoads;
  DvlResetCursor(GstPV.window);
  HoldUpdates = 1;
  StopTrends(0);
  FreeBalloonList();
  FreeDynamix(&GstPV.links);
  McRelease();
  ClearList(&GstPV.drawing.head, &GstPV.drawing.tail);
  GstPV.clicked = nullptr;
  GstPV.clickedId = 0;
  PvUnregisterAll();
  std::snprintf(GstPV.name, sizeof GstPV.name, "%s", next->name);
  // The mimic read takes the window: its record, drawing and links are GstPV's now.
  GstPV.mimic = next->mimic;
  GstPV.drawing = next->drawing;
  GstPV.links = next->links;
  next->drawing.head = next->drawing.tail = nullptr;
  next->links = nullptr;
  PvUseCursorFlag();
  PvFitDrawing();
  SetWindowCharacteristics();
  if (GstPV.window) ApSetName(GstPV.window, GstPV.name);
  PhRect_t whole = PvWindowRect();
  McInit(&whole);
  PgSetFillColor(static_cast<PgColor_t>(MimicBackgroundColor));
  PgDrawRect(&whole, Pg_DRAW_FILL);
  ResolveZarnLinks();
  McStop(&whole);
  SetDynControlList();
  PhPoint_t pointer{};
  PhQueryCursor(PhInputGroup(nullptr), &pointer);
  PhPoint_t offset{};
  if (GstPV.canvas) PtWidgetOffset(GstPV.canvas, &offset);
  TestAndMarkControlPlace(pointer.x - offset.x, pointer.y - offset.y, 1);
  if (GstPV.mimic.updatePeriod == 0) GstPV.mimic.updatePeriod = 1000;
  if (GstPV.window) {
    PtTimerArm(GstPV.window, 100);
    PtWindowFocus(GstPV.window);
  }
}

int LoadNewMimic(const char* name) {
  PvMimic next;
  if (!PvReadMimic(name, &next)) return 0;
  PvShowMimic(&next);
  return 1;
}

// ---- the end ----

void StopTrends(int pid) {
  if (pid <= 0) {
    for (int& p : GnETPid) {
      if (p > 0) kill(p, SIGTERM);
      p = 0;
    }
    GnETCount = 0;
    return;
  }
  for (int& p : GnETPid)
    if (p == pid) {
      kill(p, SIGTERM);
      p = 0;
      --GnETCount;
      return;
    }
}

void ShutDown() {
  UpdmUnregisterList(nullptr);
  StopTrends(0);
  PvExit(0);
}

// ---- start-up ----

PtWidget_t* PanelViewStart(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stdout);
    std::fflush(stdout);
    PvExit(-1);
  }
  SetBalloonDefaults(&GsBalloonInfo);
  PVParseOptions(argc, argv);
  if (GetMimicData(&GstPV.mimic, GstPV.name)) {
    if (GstPV.mimic.windowFlags & kMimicBigCursor) UseBigCursor = 1;
    if (GstPV.mimic.windowFlags & kMimicOneInstance) OneOnly = 1;
  } else {
    std::memset(&GstPV.mimic, 0, sizeof GstPV.mimic);
  }
  PVInit(argv[0]);
  RefuseBadOption();

  int channel = -1;
  if (OneOnly) {
    if (PVProcName[0] == '\0') PVMakeProcName(argc, argv, GstPV.name, PVProcName);
    const int rc = Qv_init_process(PVProcName, 0, &channel, 'W', argv[0]);
    if (rc == -1) {
      QvConsoleMsg(GszAppName);
      PvExit(1);
    }
    if (rc > 0) PvExit(QV_EXIT_RUNNING_COPY);  // the running copy brought forward: no failure
  }

  PtInit(GszAppName);
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  PtAppAddSignalProc(nullptr, &term, TermSignal, nullptr);

  PvUseCursorFlag();
  if (GstPV.mimic.name[0] == '\0') PvCannotLoad(gGivenName);
  if (!PVAccessAllowed(&GstPV.mimic, GuAccessLevel, getnid())) {
    DvlDisplayMsg(28030, GszAppName, nullptr, nullptr, nullptr, nullptr);
    PvExit(0);
  }

  PhPoint_t pos{static_cast<short>(XOffsetSet ? XOffset : GstPV.mimic.xOffset),
                static_cast<short>(YOffsetSet ? YOffset : GstPV.mimic.yOffset)};
  PtArg_t args[3];
  PtSetArg(&args[0], Pt_ARG_POS, &pos, 0);
  PtSetArg(&args[1], Pt_ARG_CURSOR_TYPE, CursorInfo.type, 0);
  PtSetArg(&args[2], Pt_ARG_CURSOR_COLOR, CursorInfo.color, 0);
  GstPV.window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 3, args);
  ApSetName(GstPV.window, GstPV.name);
  PtAddCallback(GstPV.window, Pt_CB_LOST_FOCUS, LostFocus, nullptr);
  PtAddCallback(GstPV.window, Pt_CB_WINDOW, mv_window_cb, nullptr);
  if (OneOnly && Qv_add_wakeup_input(GstPV.window, nullptr, nullptr) != 0) {
    std::printf("%s: Unable to add input handler ?\n", GszAppName);
    PvExit(1);
  }
  SetWindowCharacteristics();
  gOperatorSized = false;
  PvMakeCanvas();

  if (!PvLoadDrawing(GstPV.name)) PvCannotLoad(GstPV.name);
  if (GstPV.mimic.updatePeriod == 0) GstPV.mimic.updatePeriod = 1000;
  PgSetDrawBufferSize(6144);

  // The first complete update draws the whole mimic into the image.
  HoldUpdates = 1;
  PhRect_t whole = PvWindowRect();
  McInit(&whole);
  ResolveZarnLinks();
  McStop(&whole);
  SetDynControlList();

  PtAddEventHandler(GstPV.window, Ph_EV_KEY | Ph_EV_EXPOSE | Ph_EV_WM | Ph_EV_TIMER,
                    RawEventHandler, nullptr);
  PtAddEventHandler(GstPV.canvas,
                    Ph_EV_BUT_PRESS | Ph_EV_BUT_RELEASE | Ph_EV_PTR_MOTION_NOBUTTON |
                        Ph_EV_BUT_REPEAT,
                    RawEventHandler, nullptr);
  PtTimerArm(GstPV.window, 100);
  PtWindowFocus(GstPV.window);
  setup_add_gob_menu(nullptr);
  return GstPV.window;
}

int PanelViewMain(int argc, char** argv) {
  PanelViewStart(argc, argv);
  PtMainLoop();
  ShutDown();
  return 0;
}
