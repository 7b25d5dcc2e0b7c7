// IoSetup's window: the slot list, the slot menus and the edit dialog, the settings file.
#include "admin/IoSetup/iosetup.h"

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
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/gui/config.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/proc/proc.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "suite/dvlfont.h"
#include "suite/dvllist.h"
#include "suite/dvlpaths.h"
#include "suite/dvlsrvlist.h"
#include "suite/dvlwindow.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"

char GszIOSDir[512] = "";
IOSConfigRecord GstTempRec{};
int GbDataChanged = 0;
int GbDialog = 0;
IoSetupSettings GstSettings{};
int GnConfigOpened = 0;
void (*GIoSetupExit)(int status) = std::exit;

namespace {

constexpr const char* kProgram = "IoSetup";
constexpr int kLevelSetup = 128, kLevelChoose = 32;
constexpr int kTextNoServer = 28004, kTextYes = 29682, kTextNo = 29683, kTextCancel = 29658;
constexpr int kTextMissing = 30264, kTextTooLong = 30265, kTextSave = 30380;
constexpr int kTextRunning = 30381, kTextStopped = 30382;
constexpr int kTextNoAccess = 28030, kTextRefused = 30383, kTextOutside = 30384;
constexpr int kTextNoCode = 29580;
constexpr int kTextFieldTooLong = 29612;  // a format of the field's length
// A description holding ';' or '|': they separate the items of the I/O server menu that
// shows it (the record form's choice of I/O server, the statistics display's).
constexpr int kDescSeparator = 30389;
constexpr int kTextNotDone = 30385, kTextNotSaved = 30386, kTextNoSettings = 30387;
constexpr int kTextNoTable = 31300;
constexpr int kCells = 4;
constexpr const char* kHeaders[kCells] = {"LL1", "LL2", "LL3", "LL7"};
const IoSetupSettings kBuiltIn = {100, 100, 100, 70, 1, 1, 1, 750, 460, -1000, -1000};

PtWidget_t* gWindow = nullptr;
PtWidget_t* gDialog = nullptr;
PtModalCtrl_t gModal{};
char gFont[20] = "";
std::string gYes = "Yes", gNo = "No";
IOSConfigRecord* gTable = nullptr;
// The list's items and cells, allocated once and reused.
std::vector<DvlListItem> gItems;
std::vector<DvlListCell> gCells;
std::vector<std::string> gTexts;

PtWidget_t* Find(const char* name) { return gWindow ? ApGetWidgetPtr(gWindow, name) : nullptr; }
PtWidget_t* FindD(const char* name) { return gDialog ? ApGetWidgetPtr(gDialog, name) : nullptr; }

[[noreturn]] void End(int status) {
  GIoSetupExit(status);
  std::abort();
}

std::string Utf8(const char* cp866) {
  char utf8[2048];
  cp866_to_unc(cp866 ? cp866 : "", utf8, sizeof utf8);
  return utf8;
}

std::string Msg(int number) {
  const char* text = GetMsg(number, nullptr);
  return text ? text : "";
}

void SetText(PtWidget_t* w, const char* cp866) {
  if (w) PtSetResource(w, Pt_ARG_TEXT_STRING, Utf8(cp866).c_str(), 0);
}

void Box(const std::string& cp866) {
  PtAskQuestion(gDialog ? gDialog : gWindow, kProgram, Utf8(cp866.c_str()).c_str(), "helv14",
                "&Ok", nullptr, nullptr, 1);
}

// A program name of the table that stays inside the I/O server directory.
bool InsideName(const char* name) {
  if (!*name || name[0] == '/') return false;
  std::string n = name;
  return n != "." && n != ".." && n.find("../") != 0 && n.find("/..") == std::string::npos;
}

std::string ProgramPath(const char* format) {
  char file[64];
  snprintf(file, sizeof file, format, GstTempRec.program);
  return std::string(GszIOSDir) + "/" + file;
}

// The user in force at the node when a change is sent must hold the level the program asks at
// its start: a logout or another user's login since then refuses the change, told.
bool Entitled() {
  if (CurrentAccessLevelAM() >= kLevelSetup) return true;
  std::string text = Msg(kTextNoAccess);
  FaultLog(kProgram, text.c_str());
  Box(text);
  return false;
}

// A request the server did not carry out, told with the slot.
void TellNotDone(int slot) {
  char number[16];
  snprintf(number, sizeof number, "%d", slot);
  char message[1024];
  QvFormatText(message, sizeof message, Msg(kTextNotDone).c_str(), GszServer, number);
  Box(message);
}

// The table of the server shown. A table not had (the server not reached or refusing) is
// shown empty and told: the one last read may be the table of the server shown before a change,
// and no slot is edited from it.
void Fetch() {
  gTable = GetIOSTable(GszServer, nullptr);
  if (gTable) return;
  char message[1024];
  QvFormatText(message, sizeof message, Msg(kTextNoTable).c_str(), GszServer);
  FaultLog(kProgram, message);
  Box(message);
}

int Dim(const char* name, bool width) {
  PhArea_t area{};
  if (PtWidget_t* w = Find(name)) PtWidgetArea(w, &area);
  return width ? area.size.w : area.size.h;
}

void SetDim(PtWidget_t* w, int width, int height) {
  if (!w) return;
  PhArea_t area{};
  PtWidgetArea(w, &area);
  PhDim_t dim{static_cast<unsigned short>(width < 0 ? area.size.w : width),
              static_cast<unsigned short>(height < 0 ? area.size.h : height)};
  PtSetResource(w, Pt_ARG_DIM, &dim, 0);
}

// The list's columns follow the widths of the headers.
void ArrangeColumns() {
  PtWidget_t* list = Find("IOSList");
  if (!list) return;
  PtListColumn_t cols[kCells];
  short at = 0;
  for (int c = 0; c < kCells; ++c) {
    int w = Dim(kHeaders[c], true);
    cols[c].from = at;
    cols[c].to = static_cast<short>(at + w - 1);
    at = static_cast<short>(at + w);
  }
  PtSetResource(list, Pt_ARG_LIST_COLUMN_POS, cols, kCells);
}

void Unblock(int result) {
  GbDialog = result;
  if (!gModal.done) PtModalUnblock(&gModal, nullptr);
}

// A typed or chosen text into a CP866 field of capacity bytes (0: no limit), through the
// suite's one conversion: a character the table's CP866 texts have no code for (stored as other
// letters) or a text longer than the field (cut) is refused with a box, and a field shows again
// what the record holds. False when refused.
bool TakeTyped(const char* utf8, size_t capacity, std::string* cp866, PtWidget_t* field,
               const char* held) {
  switch (TypedTextToCp866(utf8, capacity, cp866)) {
    case kTypedTextTaken: return true;
    case kTypedTextNoCode: Box(Msg(kTextNoCode)); break;
    case kTypedTextTooLong: {
      char text[512];
      QvFormatMsg(text, sizeof text, kTextFieldTooLong, std::to_string(capacity - 1).c_str());
      Box(text);
      break;
    }
  }
  SetText(field, held);
  return false;
}

int IOSCmdLineArg(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  std::string typed;
  if (!TakeTyped(PtGetString(w, Pt_ARG_TEXT_STRING), sizeof GstTempRec.arguments, &typed, w,
                 GstTempRec.arguments))
    return Pt_CONTINUE;
  snprintf(GstTempRec.arguments, sizeof GstTempRec.arguments, "%s", typed.c_str());
  return Pt_CONTINUE;
}

int IOSDesc(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  std::string typed;
  if (!TakeTyped(PtGetString(w, Pt_ARG_TEXT_STRING), sizeof GstTempRec.description, &typed, w,
                 GstTempRec.description))
    return Pt_CONTINUE;
  if (typed.find_first_of(";|") != std::string::npos) {
    Box(Msg(kDescSeparator));
    SetText(w, GstTempRec.description);
    return Pt_CONTINUE;
  }
  snprintf(GstTempRec.description, sizeof GstTempRec.description, "%s", typed.c_str());
  return Pt_CONTINUE;
}

int IOSApply(PtWidget_t*, void*, PtCallbackInfo_t*) {
  GbDataChanged = 1;
  Unblock(GstTempRec.program[0] ? 1 : -1);
  return Pt_CONTINUE;
}

int IOSCancel(PtWidget_t*, void*, PtCallbackInfo_t*) {
  Unblock(-1);
  return Pt_CONTINUE;
}

// The dialog closed through its frame counts as Cancel.
int DialogEvent(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* event = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (event && event->event_f == Ph_WM_CLOSE) Unblock(-1);
  return Pt_CONTINUE;
}

void SetupIOSInfo(PtWidget_t* dialog) {
  DvlInitContainerText(dialog);
  char number[16];
  snprintf(number, sizeof number, "%02d", GstTempRec.id);
  SetText(FindD("IOSIOD"), number);
  if (!GstTempRec.arguments[0] || GstTempRec.arguments[0] == ' ')
    snprintf(GstTempRec.arguments, sizeof GstTempRec.arguments, "-i %d", GstTempRec.id);
  // The fields take what the dialog allows, or what the record holds already when that is
  // more: a field shorter than its text would cut it, and the cut text go back at Apply.
  auto limit = [](int field, const char* held) {
    return long(std::max(size_t(field), strnlen(held, 1024)));
  };
  if (PtWidget_t* w = FindD("IOSCMD"))
    PtSetResource(w, Pt_ARG_MAX_LENGTH, limit(kIOSArgsField, GstTempRec.arguments), 0);
  if (PtWidget_t* w = FindD("IOSDESC"))
    PtSetResource(w, Pt_ARG_MAX_LENGTH, limit(kIOSDescField, GstTempRec.description), 0);
  SetText(FindD("IOSCMD"), GstTempRec.arguments);
  SetText(FindD("IOSDESC"), GstTempRec.description);
  SetText(FindD("IOSNAME"), GstTempRec.program);
  if (PtWidget_t* sel = FindD("IOSSEL")) {
    // Given in the UTF-8 the selector takes: a CP866 path under a Cyrillic name listed nothing.
    DvlFileSelDirectory(sel, GszIOSDir, GszIOSDir);
    PtSetResource(sel, Pt_ARG_FS_FILE_SPEC, "*IOS", 0);
  }
  if (FontGetCoeff(gFont) > 1) FontArrangeWindowF(dialog, gFont, nullptr);
  DvlKeepWindowWhole(dialog);  // made small, Apply and Cancel were cut off
}

void ShowCells(int slot, const IOSConfigRecord& r) {
  DvlListCell* cells = &gCells[static_cast<size_t>((slot - 1) * kCells)];
  std::string* texts = &gTexts[static_cast<size_t>((slot - 1) * kCells)];
  char text[128];
  snprintf(text, sizeof text, "%02d", slot);
  texts[0] = text;
  bool used = r.id == slot;
  int color = 0;
  if (used) {
    snprintf(text, sizeof text, "%-12s", r.program);
    texts[1] = Utf8(text);
    snprintf(text, sizeof text, "%-28s", r.description);
    texts[2] = Utf8(text);
    texts[3] = Utf8(Msg(r.run ? kTextRunning : kTextStopped).c_str());
    color = r.run ? 0x00FF00 : 0xFF0000;
  } else {
    texts[1] = texts[2] = texts[3] = "";
  }
  // Green and red made to read on the list's white (pure green on it is 1.4:1); the list makes
  // a selected row's text read on its bar as it draws it.
  const int32_t readable = used ? DvlReadableOn(Find("IOSList"), color) : -1;
  for (int c = 0; c < kCells; ++c) {
    cells[c] = DvlListCell{};
    cells[c].text = texts[c].c_str();
    cells[c].color = c == 3 ? readable : -1;
    cells[c].fill = -1;
  }
}

}  // namespace

int get_config_file() {
  GstSettings = kBuiltIn;
  std::string file = std::string(SystemDataPath()) + "/IoSetup.ini";
  PxCONFIG_CONTEXT* cx = PxConfigOpenCx(file.c_str(), PxCONFIG_READ, 0);
  GnConfigOpened = cx != nullptr;
  if (!cx) return 0;
  IoSetupSettings& s = GstSettings;
  PxConfigReadIntCx(cx, "Columns", "ID_Server", 70, &s.idServer);
  PxConfigReadIntCx(cx, "Columns", "Name_Server", 70, &s.nameServer);
  PxConfigReadIntCx(cx, "Columns", "Description", 250, &s.description);
  PxConfigReadIntCx(cx, "Columns", "State", 100, &s.state);
  PxConfigReadIntCx(cx, "Window", "MIN", 1, &s.min);
  PxConfigReadIntCx(cx, "Window", "RESIZE", 1, &s.resize);
  PxConfigReadIntCx(cx, "Window", "HELP", 1, &s.help);
  PxConfigReadIntCx(cx, "Window", "Width", 750, &s.width);
  PxConfigReadIntCx(cx, "Window", "Height", 460, &s.height);
  PxConfigReadIntCx(cx, "Window", "X", -1000, &s.x);
  PxConfigReadIntCx(cx, "Window", "Y", -1000, &s.y);
  PxConfigCloseCx(cx);
  // Sizes and places are screen coordinates: whatever the file holds, the layout's arithmetic
  // stays within them.
  for (int* size : {&s.idServer, &s.nameServer, &s.description, &s.state, &s.width, &s.height})
    *size = std::clamp(*size, 0, 32767);
  s.x = std::clamp(s.x, -32768, 32767);
  s.y = std::clamp(s.y, -32768, 32767);
  return 1;
}

namespace {

// The room the headings and the list leave to the window's right and bottom edges, and what the
// last heading leaves to the divider's end.
constexpr int kEdgeRight = 2, kEdgeBottom = 4, kHeadingsEnd = 10;
// Rows of the list a window made as small as it goes still shows, and the least width of the
// state column (its heading and "Остановлен" whole).
constexpr int kLeastRows = 3;
constexpr int kLeastState = 100;

// The pane, the headings and the list take the window's width, the list the height below the
// headings; the state column the width the other columns leave.
void FitToWindow(int width, int height) {
  SetDim(Find("UserPane"), width, -1);
  if (PtWidget_t* list = Find("IOSList")) {
    PhArea_t area{};
    PtWidgetArea(list, &area);
    SetDim(list, std::max(1, width - kEdgeRight), std::max(1, height - area.pos.y - kEdgeBottom));
  }
  SetDim(Find("div"), std::max(1, width - kEdgeRight), -1);
  const int others = Dim("LL1", true) + Dim("LL2", true) + Dim("LL3", true);
  SetDim(Find("LL7"), std::max(1, width - kEdgeRight - others - kHeadingsEnd), -1);
  if (PtWidget_t* div = Find("div")) PtExtentWidget(div);  // the headings placed by their widths
  ArrangeColumns();
}

// The window cannot be made smaller than the server box and Выход (Выход was cut off and could
// not be reached), the headings with the state column whole, and a few rows of the list; the list
// takes what the window has more. Asked once the fonts and the settings have placed the controls
// and sized the columns.
void KeepLeastSize(PtWidget_t* window) {
  std::vector<PtWidget_t*> controls;
  if (PtWidget_t* pane = Find("UserPane"))
    for (PtWidget_t* w = PtWidgetChildFront(pane); w; w = PtWidgetBrotherInFront(w))
      controls.push_back(w);
  PhDim_t least{1, 1};
  PtWindowShownSize(window, controls.data(), static_cast<int>(controls.size()), &least);
  const int others = Dim("LL1", true) + Dim("LL2", true) + Dim("LL3", true);
  int w = std::max<int>(least.w, others + kLeastState + kHeadingsEnd + kEdgeRight), h = least.h;
  if (PtWidget_t* list = Find("IOSList")) {
    PhArea_t area{};
    PtWidgetArea(list, &area);
    h = std::max(h, area.pos.y + DvlListHeightFor(list, kLeastRows) + kEdgeBottom);
  }
  least = PhDim_t{static_cast<unsigned short>(std::min(w, 32767)),
                  static_cast<unsigned short>(std::min(h, 32767))};
  PtWindowLeastSize(window, &least);
  PhArea_t area{};
  PtWidgetArea(window, &area);
  FitToWindow(area.size.w, area.size.h);  // grown before it is shown, it is told by nobody
  // A size of the settings file below the least is not the operator's to keep: the window
  // opened at the least size is the size unchanged at the end.
  IoSetupSettings& s = GstSettings;
  if (s.width < least.w) s.width = std::max<int>(s.width, area.size.w);
  if (s.height < least.h) s.height = std::max<int>(s.height, area.size.h);
}

// The window's size as it came up (from the settings, the fonts and the least size), once shown,
// and whether the operator has resized it since: only a size of his is written to the settings,
// never one the layout chose (the least size after a change of the controls or the fonts).
bool gShown = false;
PhDim_t gShownSize{};
bool gResized = false;

int WindowResized(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  PhArea_t area{};
  PtWidgetArea(window, &area);
  FitToWindow(area.size.w, area.size.h);
  // Nor is the size the screen made it, fitted again once its frame was known (after it was shown).
  PhDim_t fitted{};
  const bool screens =
      PtWindowFittedSize(window, &fitted) == 0 && area.size.w == fitted.w && area.size.h == fitted.h;
  if (gShown && !screens && (area.size.w != gShownSize.w || area.size.h != gShownSize.h)) gResized = true;
  return Pt_CONTINUE;
}

}  // namespace

void set_parameters(PtWidget_t* window) {
  const IoSetupSettings& s = GstSettings;
  if (s.x != -1000 || s.y != -1000) {
    PhPoint_t p{static_cast<short>(s.x), static_cast<short>(s.y)};
    PtSetResource(window, Pt_ARG_POS, &p, 0);
  }
  const std::pair<int, unsigned long> flags[] = {
      {s.min, Ph_WM_RENDER_MIN}, {s.resize, Ph_WM_RENDER_RESIZE}, {s.help, Ph_WM_RENDER_HELP}};
  for (auto [on, flag] : flags)
    PtSetResource(window, Pt_ARG_WINDOW_RENDER_FLAGS, on ? flag : 0, flag);
  SetDim(window, s.width, s.height);
  SetDim(Find("LL1"), s.idServer, -1);
  SetDim(Find("LL2"), s.nameServer, -1);
  SetDim(Find("LL3"), s.description, -1);
  FitToWindow(s.width, s.height);
}

int close_win() {
  if (!gWindow) return 0;
  int widths[kCells];
  for (int c = 0; c < kCells; ++c) widths[c] = Dim(kHeaders[c], true);
  PhArea_t area{};
  PtWidgetArea(gWindow, &area);
  IoSetupSettings& s = GstSettings;
  // The state column takes the width the others leave in the window: written with what the
  // operator changed, never alone. The window's size is written only when he resized it.
  const bool sized = gResized && (area.size.w != s.width || area.size.h != s.height);
  const bool headings =
      widths[0] != s.idServer || widths[1] != s.nameServer || widths[2] != s.description;
  if (!sized && !headings) return 0;
  std::string file = std::string(SystemDataPath()) + "/IoSetup.ini";
  bool readable = access(file.c_str(), R_OK) == 0;
  PxCONFIG_CONTEXT* cx =
      PxConfigOpenCx(file.c_str(), readable ? PxCONFIG_WRITE : PxCONFIG_CREATE, 0);
  if (!cx) return -1;
  if (!readable) {
    PxConfigWriteIntCx(cx, "Window", "MIN", PXCONFIG_FMT_INT_DECIMAL, 1);
    PxConfigWriteIntCx(cx, "Window", "RESIZE", PXCONFIG_FMT_INT_DECIMAL, 1);
    PxConfigWriteIntCx(cx, "Window", "HELP", PXCONFIG_FMT_INT_DECIMAL, 1);
    PxConfigWriteIntCx(cx, "Window", "X", PXCONFIG_FMT_INT_DECIMAL, -1000);
    PxConfigWriteIntCx(cx, "Window", "Y", PXCONFIG_FMT_INT_DECIMAL, -1000);
  }
  const char* keys[kCells] = {"ID_Server", "Name_Server", "Description", "State"};
  for (int c = 0; c < kCells; ++c)
    PxConfigWriteIntCx(cx, "Columns", keys[c], PXCONFIG_FMT_INT_DECIMAL, widths[c]);
  if (sized) {
    PxConfigWriteIntCx(cx, "Window", "Width", PXCONFIG_FMT_INT_DECIMAL, area.size.w);
    PxConfigWriteIntCx(cx, "Window", "Height", PXCONFIG_FMT_INT_DECIMAL, area.size.h);
  }
  return PxConfigCloseCx(cx) == 0 ? 1 : -1;
}

void DisplayData() {
  Fetch();
  if (gItems.empty()) {
    gItems.resize(IOS_MAX_ID);
    gCells.resize(IOS_MAX_ID * kCells);
    gTexts.resize(IOS_MAX_ID * kCells);
  }
  static const IOSConfigRecord kFree{};
  for (int slot = 1; slot <= IOS_MAX_ID; ++slot) {
    ShowCells(slot, gTable ? gTable[slot] : kFree);
    DvlListItem& item = gItems[static_cast<size_t>(slot - 1)];
    item = DvlListItem{};
    item.ncells = kCells;
    item.cells = &gCells[static_cast<size_t>((slot - 1) * kCells)];
  }
  if (PtWidget_t* list = Find("IOSList"))
    PtSetResource(list, Dvl_ARG_LIST_ITEMS, gItems.data(), static_cast<long>(gItems.size()));
}

void EditSlot(int slot) {
  GstTempRec = gTable ? gTable[slot] : IOSConfigRecord{};
  GstTempRec.id = slot;
  // A record the server refuses is told, and the dialog comes back with the entry as it was
  // typed, for correction or Cancel; the list shows only what the server holds.
  for (;;) {
    GbDialog = 0;
    gDialog = ApCreateModule("ServerDetails", nullptr, nullptr);
    if (!gDialog) return;
    SetupIOSInfo(gDialog);
    auto add = [](const char* name, long reason, PtCallbackF_t f) {
      if (PtWidget_t* w = FindD(name)) PtAddCallback(w, reason, f, nullptr);
    };
    add("IOSCMD", Pt_CB_TEXT_CHANGED, IOSCmdLineArg);
    add("IOSDESC", Pt_CB_TEXT_CHANGED, IOSDesc);
    add("IOSSEL", Pt_CB_FS_SELECTION, IOSFileSel);
    add("IOSHELP", Pt_CB_ACTIVATE, IOSHelp);
    add("IOSPARAM", Pt_CB_ACTIVATE, IOSParams);
    add("Apply", Pt_CB_ACTIVATE, IOSApply);
    add("Cancel", Pt_CB_ACTIVATE, IOSCancel);
    PtAddCallback(gDialog, Pt_CB_WINDOW, DialogEvent, nullptr);
    PtDialogButtons(gDialog, FindD("Apply"), FindD("Cancel"));  // Enter applies, Escape cancels
    PtSetResource(gDialog, Pt_ARG_WINDOW_MANAGED_FLAGS, 0, Ph_WM_CLOSE);
    PtSetResource(gDialog, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE, Ph_WM_CLOSE);
    PtRealizeWidget(gDialog);
    // The slot list and the server box wait for the dialog: another slot or server chosen
    // meanwhile would have this dialog's entry sent under that slot, or to that server.
    PtBlockedList_t* blocked = PtBlockAllWindows(gDialog, Ph_CURSOR_NOINPUT, 0);
    gModal = PtModalCtrl_t{};
    if (GbDialog == 0) PtModalBlock(&gModal, 0);
    PtUnblockWindows(blocked);
    PtDestroyWidget(gDialog);
    gDialog = nullptr;
    if (GbDialog != 1) return;
    if (!Entitled()) return;
    GstTempRec.run = 0;
    if (WriteIOServerInfo(slot, &GstTempRec, GszServer) == 1) break;
    char message[1024];
    if (!InsideName(GstTempRec.program)) {
      QvFormatText(message, sizeof message, Msg(kTextOutside).c_str(), GstTempRec.program,
                   GszIOSDir);
    } else {
      char number[16];
      snprintf(number, sizeof number, "%d", slot);
      QvFormatText(message, sizeof message, Msg(kTextRefused).c_str(), GszServer, number,
                   GstTempRec.program);
    }
    Box(message);
    DisplayData();
  }
  if (gTable) gTable[slot] = GstTempRec;
  usleep(100000);
  if (gTable) gTable[slot] = IOSConfigRecord{};
  DisplayData();
}

void SlotChosen(int slot) {
  if (slot < 1 || slot > IOS_MAX_ID || GuAccessLevel < kLevelChoose) return;
  // Without the server's table a slot that looks free may hold an I/O server: asked again.
  if (!gTable) DisplayData();
  if (!gTable) return;
  if (gTable[slot].id != slot) {
    EditSlot(slot);
    return;
  }
  bool running = gTable[slot].run != 0;
  const char* tag = DvlDialogMenu(gWindow, nullptr, gFont, running ? "@EditStop" : "@EditStart");
  if (!tag) return;
  switch (tag[0]) {
    case 'S':
      if (!Entitled()) break;
      if ((running ? StopIOServer(slot, GszServer) : StartIOServer(slot, GszServer)) != 1)
        TellNotDone(slot);
      GbDataChanged = 1;
      DisplayData();
      break;
    case 'Y':
      if (!Entitled()) break;
      if (DeleteIOServer(slot, GszServer) != 1) {
        TellNotDone(slot);
        DisplayData();
        break;
      }
      GbDataChanged = 1;
      usleep(100000);
      if (gTable) gTable[slot] = IOSConfigRecord{};
      DisplayData();
      break;
    case 'E':
      EditSlot(slot);
      break;
    default:
      break;
  }
}

int IOSFileSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtFileSelCallback_t*>(info->cbdata) : nullptr;
  if (!cb || !cb->path || cb->type != Pt_FS_FILE) return Pt_CONTINUE;
  std::string path;
  if (!TakeTyped(cb->path, 0, &path, nullptr, nullptr)) return Pt_CONTINUE;
  std::string dir = std::string(GszIOSDir) + "/";
  std::string name = path.compare(0, dir.size(), dir) == 0 ? path.substr(dir.size()) : path;
  if (name.size() > IOS_PROGRAM_MAX) {
    char text[512];
    snprintf(text, sizeof text, "%d", static_cast<int>(IOS_PROGRAM_MAX));
    char message[1024];
    QvFormatText(message, sizeof message, Msg(kTextTooLong).c_str(), name.c_str(), text);
    Box(message);
    return Pt_CONTINUE;
  }
  snprintf(GstTempRec.program, sizeof GstTempRec.program, "%s", name.c_str());
  SetText(FindD("IOSNAME"), GstTempRec.program);
  return Pt_CONTINUE;
}

int IOSHelp(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!GstTempRec.program[0]) return Pt_CONTINUE;
  std::string page = ProgramPath("%s.html");
  if (!InsideName(GstTempRec.program) || access(page.c_str(), R_OK) != 0) {
    char message[1024];
    QvFormatText(message, sizeof message, Msg(kTextMissing).c_str(), page.c_str());
    Box(message);
    return Pt_CONTINUE;
  }
  DovrelHelpAt(GszIOSDir, (std::string(GstTempRec.program) + ".html").c_str());
  return Pt_CONTINUE;
}

namespace {

// The parameter tools started and not yet reaped: each is collected when it ends, so that no
// ended tool stays behind as a zombie while IoSetup runs.
std::vector<pid_t> gTools;
unsigned gReaper = 0;

int ReapTools(void*, unsigned) {
  std::erase_if(gTools, [](pid_t pid) { return proc_reap(pid, nullptr, false) != 0; });
  if (!gTools.empty()) return Pt_CONTINUE;
  gReaper = 0;
  return Pt_END;
}

}  // namespace

int IoSetupToolsRunning() {
  ReapTools(nullptr, 0);
  return int(gTools.size());
}

int IOSParams(PtWidget_t*, void*, PtCallbackInfo_t*) {
  std::string tool = ProgramPath("%s_cfg");
  if (!GstTempRec.program[0] || !InsideName(GstTempRec.program) ||
      access(tool.c_str(), X_OK) != 0) {
    char message[1024];
    QvFormatText(message, sizeof message, Msg(kTextMissing).c_str(), tool.c_str());
    Box(message);
    return Pt_CONTINUE;
  }
  std::string arg0 = std::string(GstTempRec.program) + "_cfg";
  char option[32];
  snprintf(option, sizeof option, "-i %d", GstTempRec.id);
  char* argv[] = {arg0.data(), option, nullptr};
  pid_t pid = spawnvp(P_NOWAIT, tool.c_str(), argv);
  if (pid > 0) {
    gTools.push_back(pid);
    if (!gReaper) gReaper = PtAppAddTimer(1000, 1000, ReapTools, nullptr);
  }
  return Pt_CONTINUE;
}

namespace {

// The changes sent to the server and not yet on its disk, asked about before the server is
// left (another server chosen, the same one again, the end). Yes saves them (a save refused or
// failed is told and stays with this server), no leaves them unsaved; Cancel, Escape and the
// box's close stay. Whether the caller may go on.
bool UnsavedWorkSettled() {
  if (!GbDataChanged) return true;
  const std::string cancel = Utf8(Msg(kTextCancel).c_str());
  int answer = PtAskQuestion(gWindow, kProgram, Utf8(Msg(kTextSave).c_str()).c_str(), nullptr,
                             gYes.c_str(), gNo.c_str(), cancel.empty() ? "Cancel" : cancel.c_str(),
                             1);
  if (answer == 2) return true;
  if (answer != 1) return false;
  // The save is a change too: the user in force at the node now must be entitled to it.
  if (!Entitled()) return false;
  if (SaveIoSetupToDisk(GszServer) != 1) {
    char message[1024];
    QvFormatText(message, sizeof message, Msg(kTextNotSaved).c_str(), GszServer);
    Box(message);
    return false;
  }
  GbDataChanged = 0;
  return true;
}

}  // namespace

void IoSetupLeave() {
  if (!UnsavedWorkSettled()) return;
  if (gWindow) PtUnrealizeWidget(gWindow);
  if (close_win() < 0) {
    char message[1024];
    std::string file = std::string(SystemDataPath()) + "/IoSetup.ini";
    QvFormatText(message, sizeof message, Msg(kTextNoSettings).c_str(), file.c_str());
    Box(message);
  }
  End(0);
}

namespace {

int ItemSelect(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  if (!info || !info->event || !(info->event->type & (Ph_EV_BUT_PRESS | Ph_EV_BUT_RELEASE)))
    return Pt_CONTINUE;
  auto* cb = static_cast<DvlListCallback_t*>(info->cbdata);
  if (cb) SlotChosen(cb->item_pos);
  return Pt_CONTINUE;
}

int ServerSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (!cb || info->reason_subtype != Pt_LIST_SELECTION_FINAL || !cb->item) return Pt_CONTINUE;
  // The box put back after Cancel is activated again when it is left: the server in force is
  // no choice, and asks nothing.
  if (Utf8(GszServer) == cb->item) return Pt_CONTINUE;
  // The changes sent to the server left are asked about (and saved there) before another is
  // chosen, never sent to the one chosen; staying shows the server left again.
  if (!UnsavedWorkSettled()) {
    SetText(Find("CbxServer"), GszServer);
    return Pt_CONTINUE;
  }
  // A name of no server is refused in words: the server shown, and its table, stay.
  const int chosen = DvlSelectServer(gWindow, Find("CbxServer"), cb->item, GszServer,
                                     sizeof GszServer, kProgram, gFont[0] ? gFont : nullptr);
  if (chosen < 0) {
    FaultLog(kProgram, Msg(kTextNoServer).c_str());
    End(-1);
  }
  if (chosen != 1) return Pt_CONTINUE;
  GbDataChanged = 0;  // the changes of the server left were saved there or given up
  DisplayData();
  return Pt_CONTINUE;
}

int ExitButton(PtWidget_t*, void*, PtCallbackInfo_t*) {
  IoSetupLeave();
  return Pt_CONTINUE;
}

int WindowEvent(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* event = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (!event) return Pt_CONTINUE;
  if (event->event_f == Ph_WM_HELP) DovrelHelp("Developers Guide/iosetup.html");
  else if (event->event_f == Ph_WM_CLOSE) IoSetupLeave();
  return Pt_CONTINUE;
}

int InitDisp(PtWidget_t* window) {
  gWindow = window;
  gShown = gResized = false;
  gTable = nullptr;
  GbDataChanged = 0;
  GszAppName = kProgram;
  if (GetSavedFont(gFont, sizeof gFont) != 0) return -1;
  if (FontGetCoeff(gFont) > 1) FontArrangeWindowF(window, gFont, nullptr);
  if (get_config_file()) set_parameters(window);
  if (!DefaultServerAttach(64000)) {
    std::string text = Msg(kTextNoServer);
    FaultLog(kProgram, text.empty() ? "Failed attach to Zarn server" : text.c_str());
    End(-1);
  }
  gYes = Utf8(Msg(kTextYes).c_str());
  gNo = Utf8(Msg(kTextNo).c_str());
  if (const char* server = getenv("SRVRNAME")) snprintf(GszServer, sizeof GszServer, "%s", server);
  // The parameter tools and help pages are taken from there: cut, the path would name another
  // directory, whose tools would be run. Refused, as a failed start.
  // Kept in the form the program selector gives its paths, so that a chosen program is found
  // below it with a root path of "/" or one ending in "/".
  if (!Qv_take_dir(GszIOSDir, sizeof GszIOSDir,
                   DvlCleanPath((std::string(RootPath()) + "/IOServers").c_str()).c_str())) {
    FaultLog(kProgram, PW_err_msg);
    End(-1);
  }
  if (CurrentAccessLevelAM() < kLevelSetup) End(-1);
  DvlInitContainerText(window);
  DvlReadableSelection(Find("IOSList"));  // a pale bar under the white list
  KeepLeastSize(window);
  SetText(Find("CbxServer"), GszServer);
  DvlInitServerList(Find("CbxServer"));
  DisplayData();
  return 0;
}

}  // namespace

PtWidget_t* IoSetupOpenWindow() {
  PtCreateDvlListClass();
  ApAddClass("PtDvlList", &PtDvlList);
  ApOpenEmbeddedDBase("IoSetup.wgtw");
  PtWidget_t* window = ApCreateModule("base", nullptr, nullptr);
  if (!window) return nullptr;
  InitDisp(window);
  auto add = [&](const char* name, long reason, PtCallbackF_t f) {
    if (PtWidget_t* w = Find(name)) PtAddCallback(w, reason, f, nullptr);
  };
  add("IOSList", Dvl_CB_LIST_SELECTION, ItemSelect);
  add("CbxServer", Pt_CB_SELECTION, ServerSel);
  add("bExit", Pt_CB_ACTIVATE, ExitButton);
  PtAddCallback(window, Pt_CB_WINDOW, WindowEvent, nullptr);
  PtAddCallback(window, Pt_CB_RESIZE, WindowResized, nullptr);
  PtSetResource(window, Pt_ARG_WINDOW_MANAGED_FLAGS, 0, Ph_WM_CLOSE);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE | Ph_WM_HELP,
                Ph_WM_CLOSE | Ph_WM_HELP);
  // The launcher's shutdown ends the program as its frame's close does.
  DvlCloseOnSignal(window);
  PtRealizeWidget(window);
  PhArea_t shown{};
  PtWidgetArea(window, &shown);
  gShownSize = shown.size;
  gShown = true;
  return window;
}
