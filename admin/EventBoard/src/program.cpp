// The EventBoard program: options, start-up, the settings file, the window and its filter
// controls, and leaving.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "admin/EventBoard/eventboard.h"
#include "client/access.h"
#include "client/alevformat.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "platform/gui/config.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"
#include "suite/dvlsrvlist.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"

EventBoardSettings GstSettings = {1, 1, 1, 750, 460, -1000, -1000, 1};
int GnConfigOpened = 0;
char OutputPath[1025] = "";
char OutputFile[256] = "";

namespace {

char gProgram[] = "EventBoard";
char gFname[256] = "";
char gProcName[33] = "QVASEVBOARD";
int gOneOnly = 0;
char GszFont[20] = "TextFont09";
PtWidget_t* gWindow = nullptr;
constexpr int kLevelView = 16;
constexpr int kTextNoAccess = 28030;
constexpr int kTextEventTypes = 28880, kTextAlarmTypes = 28886;
constexpr int kTextTypeNames = 30151;
constexpr int kTextSizeNotSaved = 29365;  // the settings file
constexpr int kTextNoCode = 29580;        // a typed character without a CP866 code
constexpr int kTextTooLong = 29612;       // a format of the field's length
constexpr int kTextNoDays = 28970;        // the server, the reason

PtWidget_t* Find(const char* name) { return gWindow ? ApGetWidgetPtr(gWindow, name) : nullptr; }

std::string ConfigFile() { return std::string(SystemDataPath()) + "/EventBoard.ini"; }

void SetText(const char* name, const std::string& utf8) {
  if (PtWidget_t* w = Find(name)) PtSetResource(w, Pt_ARG_TEXT_STRING, utf8.c_str(), 0);
}
void ShowMsg(const char* name, int number) { SetText(name, Cp866ToUtf8(GetMsg(number, nullptr))); }

void ShowDay() { SetText("DateSel", GszFileName); }

// A text typed or chosen for a CP866 filter field of capacity bytes (0: no limit), through the
// suite's one conversion: a character without a CP866 code (stored as another letter, the
// events of another name filtered) or a text too long (cut into another name) is refused in a
// box, the typing left to be mended. False when refused.
bool TakeTyped(const char* utf8, size_t capacity, std::string* cp866) {
  // A combo box reports its text as chosen again when the box takes its focus: told once.
  static bool telling = false;
  const TypedTextResult taken = TypedTextToCp866(utf8 ? utf8 : "", capacity, cp866);
  if (taken == kTypedTextTaken) return true;
  if (telling) return false;
  telling = true;
  char text[512];
  if (taken == kTypedTextNoCode)
    std::snprintf(text, sizeof text, "%s", GetMsg(kTextNoCode, nullptr));
  else
    QvFormatMsg(text, sizeof text, kTextTooLong, std::to_string(capacity - 1).c_str());
  PtAskQuestion(gWindow, gProgram, Cp866ToUtf8(text).c_str(), nullptr, "&OK", nullptr, nullptr, 1);
  telling = false;
  return false;
}

void ShowFilters() {
  SetText("CbxGroup", Cp866ToUtf8(GszGroup));
  SetText("CbxRecord", Cp866ToUtf8(GszRecord));
  SetText("RecType", Cp866ToUtf8(GszRecType));
  ShowMsg("EventType", kTextEventTypes + GnEventType);
  ShowMsg("AlarmType", kTextAlarmTypes + GnAlarmType);
  DvlSetIntNumber(Find("Level"), GuAlmEventLevel);
  DvlSetIntNumber(Find("HourS"), GnHourS);
  DvlSetIntNumber(Find("Hour"), GnHour);
}

void Rebuild() {
  init_event_var();
  BuildEventList(0);
}

void Today() {
  TodayName(GszFileName);
  std::snprintf(SelectDay, sizeof SelectDay, "%s", GszFileName);
  ShowDay();
}

// The tag of a menu of a dialog file, as a number in 0..max (anything else 0); -1 none chosen.
int MenuChoice(PtWidget_t* parent, const char* dialog, int max) {
  char* text = DvlLoadDialog(dialog);
  if (!text) return -1;
  const char* tag = DvlDialogMenu(parent, gProgram, GszFont, text);
  int choice = -1;
  if (tag) {
    char* end = nullptr;
    long v = std::strtol(tag, &end, 10);
    choice = end != tag && *end == 0 && v >= 0 && v <= max ? int(v) : 0;
  }
  std::free(text);
  return choice;
}

int FinalItem(PtCallbackInfo_t* info, std::string* item) {
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (!cb || info->reason_subtype != Pt_LIST_SELECTION_FINAL || !cb->item) return 0;
  *item = cb->item;
  return 1;
}

// ---- callbacks ----
int ServerSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  std::string item, name;
  if (!FinalItem(info, &item)) return Pt_CONTINUE;
  // The combo box also reports its text as chosen when it loses the focus (a message box of
  // the export coming up): the server in force chosen again changes nothing, so that the day
  // and the filters the operator set stay.
  if (TypedTextToCp866(item.c_str(), 0, &name) == kTypedTextTaken && name == GszEvServer)
    return Pt_CONTINUE;
  SelectServer(item.c_str());
  return Pt_CONTINUE;
}
int GroupSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  std::string item;
  if (FinalItem(info, &item)) SelectGroup(item.c_str());
  return Pt_CONTINUE;
}
int RecordSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  std::string item;
  std::string record;
  if (!FinalItem(info, &item) || !TakeTyped(item.c_str(), sizeof GszRecord, &record))
    return Pt_CONTINUE;
  std::snprintf(GszRecord, sizeof GszRecord, "%s", record.c_str());
  SetText("CbxRecord", item);
  return Pt_CONTINUE;
}
int DateSel(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  char* days = EvFileMenu(GszEvServer);
  if (!days) {
    // A list that could not be had is not a server without event files: told, the day shown
    // stays.
    if (LastMenuFailed()) {
      char text[512];
      QvFormatText(text, sizeof text,
                   DvlMsgOr(kTextNoDays, "Список дней событий сервера %s не получен: %s").c_str(),
                   GszEvServer, DvlMenuFailure().c_str());
      PtAskQuestion(gWindow, gProgram, Cp866ToUtf8(text).c_str(), GszFont, "&OK", nullptr,
                    nullptr, 1);
    }
    return Pt_CONTINUE;
  }
  const char* tag = DvlDoDialog(w, gProgram, GszFont, days);
  if (tag && std::strlen(tag) == 8) {
    std::snprintf(GszFileName, sizeof GszFileName, "%s", tag);
    std::snprintf(SelectDay, sizeof SelectDay, "%s", tag);
    ShowDay();
    Rebuild();
  }
  std::free(days);
  return Pt_CONTINUE;
}
int RecType(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  int type = DvlTypeMenu(w, gProgram, GszFont, GszEvServer, GszGroup, GszGroup[0] ? 0 : 255);
  if (type < 1 || type > 254) return Pt_CONTINUE;
  GuRecType = type;
  if (char* name = RecordTypeName(GszEvServer, type)) {
    static const char* const kNames[] = {"Numeric", "Logical", "Text", "Accumulator", "Status"};
    std::string shown = name;
    for (int i = 0; i < 5; ++i)
      if (shown == kNames[i]) shown = GetMsg(kTextTypeNames + i, nullptr);
    std::snprintf(GszRecType, sizeof GszRecType, "%s", shown.c_str());
    std::free(name);
    SetText("RecType", Cp866ToUtf8(GszRecType));
  }
  ClearRecord();
  SetText("CbxRecord", "");
  DvlInitRecordList(Find("CbxRecord"), GszEvServer, GszGroup, type);
  return Pt_CONTINUE;
}
int EventType(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  int choice = MenuChoice(w, "AlmEvType", 5);
  if (choice < 0) return Pt_CONTINUE;
  GnEventType = choice;
  ShowMsg("EventType", kTextEventTypes + GnEventType);
  return Pt_CONTINUE;
}
int AlarmType(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  int choice = MenuChoice(w, "AlmAlarmType", 6);
  if (choice < 0) return Pt_CONTINUE;
  GnAlarmType = choice;
  ShowMsg("AlarmType", kTextAlarmTypes + GnAlarmType);
  return Pt_CONTINUE;
}
int EvLevel(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  GuAlmEventLevel = uint8_t(PtGetLong(w, Pt_ARG_NUMERIC_VALUE));
  return Pt_CONTINUE;
}
int HourSSel(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  GnHourS = int(PtGetLong(w, Pt_ARG_NUMERIC_VALUE));
  return Pt_CONTINUE;
}
int HourSel(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  GnHour = int(PtGetLong(w, Pt_ARG_NUMERIC_VALUE));
  return Pt_CONTINUE;
}
int FiltApply(PtWidget_t*, void*, PtCallbackInfo_t*) {
  // A record name typed into the record selector is the record filtered, as one chosen from its
  // list is (typed, it was ignored and the list stayed unfiltered).
  // One refused is told and nothing is applied: the list stays as it was read.
  if (PtWidget_t* record = Find("CbxRecord")) {
    std::string typed;
    if (!TakeTyped(PtGetString(record, Pt_ARG_TEXT_STRING), sizeof GszRecord, &typed))
      return Pt_CONTINUE;
    std::snprintf(GszRecord, sizeof GszRecord, "%s", typed.c_str());
  }
  std::snprintf(GszGroupPattern, sizeof GszGroupPattern, "%s", GszGroup[0] ? GszGroup : "*");
  std::snprintf(GszRecordPattern, sizeof GszRecordPattern, "%s", GszRecord[0] ? GszRecord : "*");
  Rebuild();
  return Pt_CONTINUE;
}
int FiltReset(PtWidget_t*, void*, PtCallbackInfo_t*) {
  ResetFilter();
  ShowFilters();
  Rebuild();
  return Pt_CONTINUE;
}
int PrintMenu(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  int choice = MenuChoice(w, "Print", 1);
  if (choice == 0) print_to_file(nullptr);
  else if (choice == 1) OpenPrintWindow();
  return Pt_CONTINUE;
}
int Exit(PtWidget_t*, void*, PtCallbackInfo_t*) {
  close_win();
  PtExit(0);
}
int WindowEvent(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* wm = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (wm && wm->event_f == Ph_WM_HELP) DovrelHelp("User Guide/eventviewer.html");
  return Pt_CONTINUE;
}

void SetFonts(PtWidget_t* window) {
  if (FontGetCoeff(GszFont) <= 1) return;
  FontArrangeWindowF(window, GszFont, nullptr);
}

// The room the pane and the list leave to the window's right and bottom edges.
constexpr int kEdge = 6;

// The pane's filters and buttons scroll across in a window narrower than they are (a larger
// font makes them wider than the screen: Печать, Выход, Применить and Сбросить stood past its
// edge and could not be reached); the list then stands below the scroll bar.
struct PaneFrame {
  bool taken = false;
  PhArea_t pane{};  // as the picture, the font and the settings placed it
  int own = 0;      // the width that shows its controls whole
  int gap = 0;      // between the pane and the list
};
PaneFrame gPane;
constexpr int kScrollBarRoom = 20;

void ScrollPaneAcross(PtWidget_t* window) {
  PtWidget_t* pane = Find("ControlPane");
  if (!pane) return;
  PaneFrame& f = gPane;
  PtWidgetArea(pane, &f.pane);
  std::vector<PtWidget_t*> controls;
  for (PtWidget_t* w = PtWidgetChildFront(pane); w; w = PtWidgetBrotherInFront(w)) controls.push_back(w);
  PhDim_t whole{f.pane.size.w, f.pane.size.h};
  PtWindowShownSize(window, controls.data(), static_cast<int>(controls.size()), &whole);
  f.own = whole.w - f.pane.pos.x;
  PhArea_t list{};
  if (PtWidget_t* l = Find("EventList")) PtWidgetArea(l, &list);
  f.gap = list.pos.y - (f.pane.pos.y + f.pane.size.h);
  PtArg_t a[6];
  PtSetArg(&a[0], Pt_ARG_POS, &f.pane.pos, 0);
  PtSetArg(&a[1], Pt_ARG_DIM, &f.pane.size, 0);
  PtSetArg(&a[2], Pt_ARG_BORDER_WIDTH, 0, 0);
  PtSetArg(&a[3], Pt_ARG_SCROLLBAR_Y_DISPLAY, Pt_NEVER, 0);
  PtSetArg(&a[4], Pt_ARG_SCROLLBAR_X_DISPLAY, Pt_AS_REQUIRED, 0);
  PtSetArg(&a[5], Pt_ARG_FLAGS, Pt_FALSE, Pt_GETS_FOCUS);
  PtWidget_t* scroll = PtCreateWidget(PtScrollContainer, window, 6, a);
  ApSetName(scroll, "pane_scroll");
  PtReParentWidget(pane, scroll);
  const PhPoint_t origin{0, 0};
  PtSetResource(pane, Pt_ARG_POS, &origin, 0);
  f.taken = true;
}

// The control pane and the list take the window's width, the list the height below the pane.
void FitToWindow(int width, int height) {
  if (width < kEdge + 2) width = kEdge + 2;
  PtWidget_t* pane = Find("ControlPane");
  PtWidget_t* scroll = Find("pane_scroll");
  if (pane && scroll && gPane.taken) {
    const int shown = width - kEdge;
    const bool across = gPane.own > shown;
    const unsigned short h = gPane.pane.size.h;
    PhDim_t d{static_cast<unsigned short>(std::max(shown, gPane.own)), h};
    PtSetResource(pane, Pt_ARG_DIM, &d, 0);
    d = PhDim_t{static_cast<unsigned short>(shown), static_cast<unsigned short>(h + (across ? kScrollBarRoom : 0))};
    PtSetResource(scroll, Pt_ARG_DIM, &d, 0);
    PtExtentWidget(scroll);  // its scrolled area follows the pane
    if (PtWidget_t* list = Find("EventList")) {
      PhArea_t a;
      PtWidgetArea(list, &a);
      const PhPoint_t at{a.pos.x, static_cast<short>(gPane.pane.pos.y + d.h + gPane.gap)};
      PtSetResource(list, Pt_ARG_POS, &at, 0);
    }
  } else if (pane) {
    PhArea_t a;
    PtWidgetArea(pane, &a);
    PhDim_t d{static_cast<unsigned short>(width - kEdge), a.size.h};
    PtSetResource(pane, Pt_ARG_DIM, &d, 0);
  }
  if (PtWidget_t* list = Find("EventList")) {
    PhArea_t a;
    PtWidgetArea(list, &a);
    int h = height - a.pos.y - kEdge;
    PhDim_t d{static_cast<unsigned short>(width - kEdge),
              static_cast<unsigned short>(h > 1 ? h : 1)};
    PtSetResource(list, Pt_ARG_DIM, &d, 0);
  }
}

// Lines of the list a window made as small as it goes still shows.
constexpr int kLeastLines = 3;

// The window cannot be made smaller than the pane's two rows of filters and buttons (Выход and
// Сброс were cut off and could not be reached) nor than a few lines of the list; the list takes
// what the window has more. Asked again after the fonts and the settings placed the controls
// (a font's size moves them, a print button left out takes its room away).
PhDim_t KeepLeastSize(PtWidget_t* window) {
  std::vector<PtWidget_t*> controls;
  if (PtWidget_t* pane = Find("ControlPane"))
    for (PtWidget_t* w = PtWidgetChildFront(pane); w; w = PtWidgetBrotherInFront(w))
      controls.push_back(w);
  PhDim_t least{1, 1};
  PtWindowShownSize(window, controls.data(), static_cast<int>(controls.size()), &least);
  int w = least.w + kEdge, h = least.h;
  if (PtWidget_t* list = Find("EventList")) {
    PhArea_t a;
    PtWidgetArea(list, &a);
    int top = a.pos.y;
    // Controls wider than the screen scroll across: the list stands below the scroll bar.
    if (gPane.taken) {
      int left = 0, top_frame = 0, right = 0, bottom = 0;
      PtFrameSize(PtGetLong(window, Pt_ARG_WINDOW_RENDER_FLAGS), 0, &left, &top_frame, &right, &bottom);
      const bool across = gPane.own + kEdge + left + right > int(PhotonScreenSize().w);
      top = gPane.pane.pos.y + gPane.pane.size.h + (across ? kScrollBarRoom : 0) + gPane.gap;
    }
    h = std::max(h, top + DvlListHeightFor(list, kLeastLines) + kEdge);
  }
  least = PhDim_t{static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
  PtWindowLeastSize(window, &least);
  // A window grown to it before it is shown is told of it by nobody: its pane and list follow.
  PhArea_t area;
  PtWidgetArea(window, &area);
  FitToWindow(area.size.w, area.size.h);
  return least;
}

// Whether the settings file gave the window's width: without one the window opens wide enough
// for a whole line of the list (the last column of the line format and who acknowledged).
bool gWidthGiven = false;

// The width of a window whose list shows a whole line in the list's font, within the screen.
int WholeLineWidth() {
  const AlEvFormat& f = GstAlEvFormat;
  int chars = 0;
  const int32_t columns[][2] = {{f.millisPos, f.millisWidth},     {f.serverPos, f.serverWidth},
                                {f.groupPos, f.groupWidth},       {f.recordPos, f.recordWidth},
                                {f.valuePos, f.valueWidth},       {f.unitsPos, f.unitsWidth},
                                {f.descriptionPos, f.descriptionWidth},
                                {f.commentPos, f.commentWidth},   {f.markerPos, f.markerWidth}};
  for (const auto& c : columns)
    if (c[1] > 0 && c[0] >= 0 && c[0] < 1000 && c[1] < 1000) chars = std::max(chars, int(c[0] + c[1]));
  // Who acknowledged, after the text: " (" user "," node ")".
  chars += 2 + 24 + 1 + 3 + 1;
  PhRect_t e{};
  PhPoint_t at{0, 0};
  if (!PgExtentText(&e, &at, GszFontList, "M", 1)) return 0;
  // The list's frame, its scroll bar and a cell's margins, then the window's border round it.
  const int width = chars * (e.lr.x - e.ul.x + 1) + 2 * 2 + 16 + 2 * 3 + 6;
  const PhDim_t screen = PhotonScreenSize();
  return std::min(width, int(screen.w));
}

void set_parameters(PtWidget_t* window) {
  const EventBoardSettings& s = GstSettings;
  if (!s.print)
    if (PtWidget_t* print = Find("PrintAlm1")) PtDestroyWidget(print);
  if (s.x != -1000 || s.y != -1000) {
    PhPoint_t p{short(s.x), short(s.y)};
    PtSetResource(window, Pt_ARG_POS, &p, 0);
  }
  PtSetResource(window, Pt_ARG_WINDOW_RENDER_FLAGS, s.min ? long(Ph_WM_RENDER_MIN) : 0L,
                Ph_WM_RENDER_MIN);
  PtSetResource(window, Pt_ARG_WINDOW_RENDER_FLAGS, s.resize ? long(Ph_WM_RENDER_RESIZE) : 0L,
                Ph_WM_RENDER_RESIZE);
  PtSetResource(window, Pt_ARG_WINDOW_RENDER_FLAGS, s.help ? long(Ph_WM_RENDER_HELP) : 0L,
                Ph_WM_RENDER_HELP);
  PhDim_t dim{static_cast<unsigned short>(s.width), static_cast<unsigned short>(s.height)};
  PtSetResource(window, Pt_ARG_DIM, &dim, 0);
  FitToWindow(s.width, s.height);
}

// The window resized by the operator: the pane and the list follow it, so that a wider window
// shows more of each line.
int WinResize(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  PhArea_t area;
  PtWidgetArea(window, &area);
  FitToWindow(area.size.w, area.size.h);
  return Pt_CONTINUE;
}

}  // namespace

int SelectServer(const char* server) {
  // A name typed longer than a server name is no server's: cut, it would name another server,
  // whose events would be shown for it. Told; the server shown stays.
  std::string name;
  if (!TakeTyped(server, 0, &name)) return -1;
  if (!DvlTypedServerFits(gWindow, Find("CbxServer"), name.c_str(), GszEvServer, gProgram,
                          nullptr))
    return -1;
  std::snprintf(GszEvServer, sizeof GszEvServer, "%s", name.c_str());
  ResetFilter();
  ShowFilters();
  Today();
  DvlInitGroupList(Find("CbxGroup"), GszEvServer);
  GszGroup[0] = 0;  // the list chose the first group: none is chosen here
  SetText("CbxGroup", "");
  Rebuild();
  return 0;
}

int SelectGroup(const char* group) {
  std::string name;
  if (!TakeTyped(group, sizeof GszGroup, &name)) return -1;
  std::snprintf(GszGroup, sizeof GszGroup, "%s", name.c_str());
  SetText("CbxGroup", group);
  ClearType();
  ClearRecord();
  SetText("RecType", "");
  SetText("CbxRecord", "");
  return 0;
}

namespace {
// An option's value into its buffer whole; a value too long for it would be cut into another
// name (the export directory, a format file, the instance's name): told and refused.
bool Take(char* into, size_t size, const char* value, char option) {
  if (std::strlen(value) < size) {
    std::snprintf(into, size, "%s", value);
    return true;
  }
  std::printf("EventBoard: '%s' is too long for -%c (at most %d characters)\n", value, option,
              int(size) - 1);
  return false;
}
}  // namespace

int InitDisp(int argc, char** argv) {
  // The export directory unless -O names one: cut, the path would name another directory,
  // into which the exports would be written. Refused at the start, as a value too long is.
  OutputPath[0] = '\0';
  const bool fits = Qv_take_dir(OutputPath, sizeof OutputPath, EventDataPath());
  bool given = false;
  optind = 1;
  int c;
  while ((c = getopt(argc, argv, "f:1n:O:s:x:y:h:w:S")) != -1) {
    switch (c) {
      case 'f':
        if (!Take(gFname, sizeof gFname, optarg, 'f')) return 1;
        break;
      case '1': gOneOnly = 1; break;
      case 'n':
        if (!Take(gProcName, sizeof gProcName, optarg, 'n')) return 1;
        break;
      case 'O':
        if (!Take(OutputPath, sizeof OutputPath, optarg, 'O')) return 1;
        given = true;
        break;
      case '?':
        std::printf("EventBoard [-f file] [-1] [-n name] [-O dir] [-s server] [-x x] [-y y]\n"
                    "  -f  Named Configuration File\n");
        return 1;
      default: break;
    }
  }
  if (!fits && !given) {
    QvConsoleMsg(gProgram);
    return 1;
  }
  if (gOneOnly) {
    int r = Qv_init_process(gProcName, 0, nullptr, 'W', argv[0]);
    if (r == 1) return QV_EXIT_RUNNING_COPY;
    if (r < 0) {
      QvConsoleMsg(gProgram);
      return 1;
    }
  }
  if (gFname[0]) {
    // A plain file of the system data directory: a name with a path is not one.
    std::string path = std::string(SystemDataPath()) + "/" + gFname;
    if (std::strchr(gFname, '/') || access(path.c_str(), R_OK) != 0) {
      std::printf("EventBoard: Unable to access '%s'\n", gFname);
      return 1;
    }
  }
  if (ConnectToZarn() != 0) return -1;
  GetSavedFont(GszFont, sizeof GszFont);
  const char* digits = GszFont;
  while (*digits && (*digits < '0' || *digits > '9')) ++digits;
  std::snprintf(GszFontList, sizeof GszFontList, "cour%s", *digits ? digits : "12");
  get_config_file();
  return 0;
}

int ConnectToZarn() {
  DvlAppInit(gProgram);
  if (CurrentAccessLevelAM() < kLevelView) {
    const char* text = GetMsg(kTextNoAccess, nullptr);
    FaultLog(GszAppName, text ? text : "");
    return -1;
  }
  std::snprintf(GszEvServer, sizeof GszEvServer, "%s", GszServer);
  AlEvFormat format;
  LoadAlmEvCfg(0, &format, gFname);
  GbDirection = 0;
  return 0;
}

int get_config_file() {
  GstSettings = EventBoardSettings{1, 1, 1, 750, 460, -1000, -1000, 1};
  gWidthGiven = false;
  PxCONFIG_CONTEXT* cx = PxConfigOpenCx(ConfigFile().c_str(), PxCONFIG_READ, 0);
  GnConfigOpened = cx != nullptr;
  if (!cx) return 0;
  EventBoardSettings& s = GstSettings;
  PxConfigReadIntCx(cx, "Window", "MIN", 1, &s.min);
  PxConfigReadIntCx(cx, "Window", "RESIZE", 1, &s.resize);
  PxConfigReadIntCx(cx, "Window", "HELP", 1, &s.help);
  PxConfigReadIntCx(cx, "Window", "Width", -1, &s.width);
  gWidthGiven = s.width != -1;
  if (!gWidthGiven) s.width = 750;
  PxConfigReadIntCx(cx, "Window", "Height", 460, &s.height);
  PxConfigReadIntCx(cx, "Window", "X", -1000, &s.x);
  PxConfigReadIntCx(cx, "Window", "Y", -1000, &s.y);
  PxConfigReadIntCx(cx, "Misc", "PRINT", 1, &s.print);
  PxConfigCloseCx(cx);
  // A size or place is a screen coordinate: whatever the file holds, the window's arithmetic
  // stays within it.
  s.width = std::clamp(s.width, 0, 32767);
  s.height = std::clamp(s.height, 0, 32767);
  s.x = std::clamp(s.x, -32768, 32767);
  s.y = std::clamp(s.y, -32768, 32767);
  return 1;
}

int SaveEventBoardSize(int width, int height) {
  EventBoardSettings& s = GstSettings;
  if (width == s.width && height == s.height) return 0;
  std::string file = ConfigFile();
  bool readable = access(file.c_str(), R_OK) == 0;
  PxCONFIG_CONTEXT* cx =
      PxConfigOpenCx(file.c_str(), readable ? PxCONFIG_WRITE : PxCONFIG_CREATE, 0);
  if (!cx) return -1;
  if (!readable) {
    for (const char* key : {"MIN", "RESIZE", "HELP"})
      PxConfigWriteIntCx(cx, "Window", key, PXCONFIG_FMT_INT_DECIMAL, 1);
    PxConfigWriteIntCx(cx, "Window", "X", PXCONFIG_FMT_INT_DECIMAL, -1000);
    PxConfigWriteIntCx(cx, "Window", "Y", PXCONFIG_FMT_INT_DECIMAL, -1000);
    PxConfigWriteIntCx(cx, "Misc", "PRINT", PXCONFIG_FMT_INT_DECIMAL, 1);
  }
  PxConfigWriteIntCx(cx, "Window", "Width", PXCONFIG_FMT_INT_DECIMAL, width);
  PxConfigWriteIntCx(cx, "Window", "Height", PXCONFIG_FMT_INT_DECIMAL, height);
  if (PxConfigCloseCx(cx) != 0) return -1;  // the size held stays the one the file has
  s.width = width;
  s.height = height;
  return 1;
}

// The window's size as it opened, before the operator sized it (a size the screen cannot show
// is made smaller as the window opens, and again once its frame is known: not the operator's).
PhDim_t gOpenedSize{};

int close_win() {
  if (!gWindow) return 0;
  PhArea_t area;
  PtWidgetArea(gWindow, &area);
  PhDim_t fitted{};
  if (PtWindowFittedSize(gWindow, &fitted) == 0 && area.size.w == fitted.w && area.size.h == fitted.h)
    area.size = gOpenedSize;
  int saved = SaveEventBoardSize(area.size.w, area.size.h);
  if (saved < 0) {
    std::string text = Cp866ToUtf8(GetMsg(kTextSizeNotSaved, nullptr));
    size_t at = text.find("%s");  // a message text is never a format
    if (at != std::string::npos) text.replace(at, 2, ConfigFile());
    PtAskQuestion(gWindow, "EventBoard", text.c_str(), nullptr, "&OK", nullptr, nullptr, 1);
  }
  return saved;
}

PtWidget_t* EventBoardOpenWindow() {
  PtCreateDvlListClass();
  ApAddClass("PtDvlList", &PtDvlList);
  PtWidget_t* window = ApCreateModule("base", nullptr, nullptr);
  if (!window) return nullptr;
  gWindow = window;
  EventListWidget_g = Find("EventList");
  DvlReadableSelection(EventListWidget_g);  // a dark bar under the dark list
  // The lines are in the font list's size: the list counts its rows in it before it has any.
  if (EventListWidget_g) PtSetResource(EventListWidget_g, Pt_ARG_LIST_FONT, GszFontList, 0);
  DvlInitContainerText(window);
  auto add = [&](const char* name, long reason, PtCallbackF_t f) {
    if (PtWidget_t* w = Find(name)) PtAddCallback(w, reason, f, nullptr);
  };
  add("CbxServer", Pt_CB_SELECTION, ServerSel);
  add("DateSel", Pt_CB_ACTIVATE, DateSel);
  add("CbxGroup", Pt_CB_SELECTION, GroupSel);
  add("RecType", Pt_CB_ACTIVATE, RecType);
  add("CbxRecord", Pt_CB_SELECTION, RecordSel);
  add("EventType", Pt_CB_ACTIVATE, EventType);
  add("AlarmType", Pt_CB_ACTIVATE, AlarmType);
  add("Level", Pt_CB_NUMERIC_CHANGED, EvLevel);
  add("HourS", Pt_CB_NUMERIC_CHANGED, HourSSel);
  add("Hour", Pt_CB_NUMERIC_CHANGED, HourSel);
  add("FiltApply", Pt_CB_ACTIVATE, FiltApply);
  add("FiltBtnReset", Pt_CB_ACTIVATE, FiltReset);
  add("PrintAlm1", Pt_CB_ACTIVATE, PrintMenu);
  add("bExit", Pt_CB_ACTIVATE, Exit);
  add("EventList", Pt_CB_SCROLLED, cb_scrolled);
  add("EvTimer", Pt_CB_TIMER_ACTIVATE, timer_events);
  PtAddCallback(window, Pt_CB_WINDOW, WindowEvent, nullptr);
  PtAddCallback(window, Pt_CB_RESIZE, WinResize, nullptr);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_HELP, Ph_WM_HELP);
  // First phase: fonts and the settings.
  SetFonts(window);
  if (GnConfigOpened) set_parameters(window);
  ScrollPaneAcross(window);
  if (!gWidthGiven) {
    PhArea_t area;
    PtWidgetArea(window, &area);
    const int whole = WholeLineWidth();
    if (whole > area.size.w) {
      PhDim_t dim{static_cast<unsigned short>(whole), area.size.h};
      PtSetResource(window, Pt_ARG_DIM, &dim, 0);
      FitToWindow(whole, area.size.h);
    }
  }
  // A size of the settings file below the least is not the operator's to keep: the window opens
  // at the least size, and closed so it leaves the file as it was.
  const PhDim_t least = KeepLeastSize(window);
  PhArea_t opened;
  PtWidgetArea(window, &opened);
  EventBoardSettings& s = GstSettings;
  if (s.width < least.w) s.width = std::max<int>(s.width, opened.size.w);
  if (s.height < least.h) s.height = std::max<int>(s.height, opened.size.h);
  PtRealizeWidget(window);
  gOpenedSize = opened.size;
  // Second phase: today, the filters, the selectors and the list.
  Today();
  ResetFilter();
  ShowFilters();
  std::snprintf(GszServer, sizeof GszServer, "%s", GszEvServer);
  DvlInitServerList(Find("CbxServer"));
  DvlInitGroupList(Find("CbxGroup"), GszEvServer);
  GszGroup[0] = 0;  // the list chose the first group: none is chosen here
  SetText("CbxGroup", "");
  Rebuild();
  if (gOneOnly && Qv_registration_chid() >= 0 && Qv_add_wakeup_input(window, nullptr, nullptr) != 0) {
    std::printf("%s: Unable to add input handler ?\n", gProgram);
    std::exit(1);
  }
  return window;
}
