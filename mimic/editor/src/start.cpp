// PanelSmith's start-up, its two permanent windows, the preferences with Pref.cfg and their
// dialog, and the grid.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "mimic/objects/gobdraw.h"
#include "platform/files/files.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvlcolorsel.h"
#include "suite/dvldial.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvsymbol.h"
#include "toolkit/qvwindow.h"

// The image template starts without a transparent colour: a symbol chosen without picking one
// is drawn as it is, not with its black taken out.
PanelSmithState GstPS = [] {
  PanelSmithState state{};
  state.image_template.key_colour = -1;
  state.image_template.tint = state.image_template.last_tint = -1;
  return state;
}();
char GszFont[20];
char GszFontB[20];
char Yes[64], No[64];
uint32_t GnNewBackgroundColour;
int X = PS_NO_VALUE, Y = PS_NO_VALUE, W = PS_NO_VALUE, H = PS_NO_VALUE;
int ShiftHeld;

namespace {

constexpr const char* kPrefFile = "Pref.cfg";
constexpr size_t kPrefSize = 36;
PtWidget_t* gDrawFrame = nullptr;
PtWidget_t* gTools = nullptr;
PtWidget_t* gPref = nullptr;

std::string PrefPath() { return std::string(SystemDataPath()) + "/" + kPrefFile; }

}  // namespace

namespace ps {

std::string Utf8(const char* cp866) {
  if (cp866 == nullptr) return {};
  std::string out(strlen(cp866) * 3 + 1, '\0');
  cp866_to_unc(cp866, out.data(), static_cast<int>(out.size()));
  out.resize(strlen(out.c_str()));
  return out;
}

std::string Msg(int number) { return Utf8(GetMsg(number, nullptr)); }

void Tell(int number, const char* argument) {
  char text[512];
  QvFormatMsg(text, sizeof text, number, argument);
  TellWords(Utf8(text));
}
void TellWords(const std::string& utf8) {
  PtMessageBox(ToolsWindow(), "PanelSmith", utf8.c_str(), GszFont, Msg(30241).c_str());
}

bool TakeSymbolRoot() {
  if (QvSetSymbolRoot(DovrelSymbPath())) return true;
  const std::string why = PW_err_msg;
  std::string text(strlen(DovrelSymbPath()) + why.size() + 512, '\0');
  QvFormatMsg(text.data(), static_cast<int>(text.size()), 29441, DovrelSymbPath(), why.c_str());
  PtMessageBox(ToolsWindow(), "PanelSmith", Utf8(text.c_str()).c_str(), GszFont, Msg(30241).c_str());
  return false;
}

bool NameFits(const std::string& cp866, size_t size) {
  if (cp866.size() < size) return true;
  std::string text(cp866.size() + 512, '\0');
  QvFormatMsg(text.data(), static_cast<int>(text.size()), 30265, cp866.c_str(),
              std::to_string(size - 1).c_str());
  PtMessageBox(ToolsWindow(), "PanelSmith", Utf8(text.c_str()).c_str(), GszFont, Msg(30241).c_str());
  return false;
}

bool MayChange() {
  if (GPanelSmithAccessLevel() >= kPanelSmithLevel) return true;
  FaultLog("PanelSmith", GetMsg(28030, nullptr));
  Tell(28030);
  return false;
}

void SetCursor(long cursor) {
  if (gDrawFrame != nullptr) PtSetResource(gDrawFrame, Pt_ARG_CURSOR_TYPE, cursor, 0);
}

// The RGB colour selector on a colour, as every colour choice of the editor opens it; -2 when
// it was cancelled.
int ChooseColour(int title, int colour, PtWidget_t* from) {
  const std::string t = Msg(title), transparent = Msg(29935), model = Msg(29987),
                    cancel = Msg(30392), apply = Msg(30241);
  PtWidget_t* owner = from != nullptr && PtGetWindow(from) != nullptr ? PtGetWindow(from) : gTools;
  // At the press that asked for it (kept on the screen), over its window: centred on the
  // screen it opened far from the window it belongs to.
  return DvlRGBColorSel(owner, t.c_str(), transparent.c_str(), model.c_str(), "helv10b",
                        cancel.c_str(), apply.c_str(), colour, 0x02, nullptr);
}

void ShowColour(const char* patch, uint32_t colour) {
  if (PtWidget_t* w = ToolsWidget(patch))
    PtSetResource(w, Pt_ARG_FILL_COLOR, colour == 0xFFFFFFFFu ? Pg_TRANSPARENT : colour, 0);
}

void ShowNumber(const char* name, long value) {
  if (PtWidget_t* w = ToolsWidget(name)) PtSetResource(w, Pt_ARG_NUMERIC_VALUE, value, 0);
}

void ShowState(const char* name, int on) {
  if (PtWidget_t* w = ToolsWidget(name)) PtSetResource(w, Pt_ARG_ONOFF_STATE, on ? 1 : 0, 0);
}

void ShowText(const char* name, const char* utf8) {
  if (PtWidget_t* w = ToolsWidget(name)) PtSetResource(w, Pt_ARG_TEXT_STRING, utf8, 0);
}

void ForgetWindows() { gDrawFrame = gTools = gPref = nullptr; }

}  // namespace ps

PtWidget_t* DrawFrameWindow() { return gDrawFrame; }
PtWidget_t* ToolsWindow() { return gTools; }
PtWidget_t* ToolsWidget(const char* name) {
  return gTools != nullptr ? ApGetWidgetPtr(gTools, name) : nullptr;
}

int InitDrawing() {
  char name[] = "PanelSmith";
  DvlAppInit(name);
  bool font_ok = GetSavedFont(GszFont, sizeof GszFont) == 0;
  // Without the program's font the editor goes on in the default one: the access check below
  // must run all the same.
  if (!font_ok) snprintf(GszFont, sizeof GszFont, "%s", "TextFont09");
  // The answers of every question, in these words when the messages file lacks them.
  snprintf(Yes, sizeof Yes, "%s", DvlUtf8(DvlMsgOr(29682, "&Да").c_str()).c_str());
  snprintf(No, sizeof No, "%s", DvlUtf8(DvlMsgOr(29683, "&Нет").c_str()).c_str());
  const char* pictures = DovrelPictPath();
  if (access(pictures, R_OK | W_OK) != 0 && mkdir(pictures, 0777) != 0) {
    char text[512];
    QvFormatMsg(text, sizeof text, 28138, pictures);
    FaultLog(GszAppName, text);
    exit(-1);
  }
  if (GszServer[0] == '\0' && getenv("SRVRNAME") != nullptr)
    snprintf(GszServer, sizeof GszServer, "%s", getenv("SRVRNAME"));
  if (CurrentAccessLevelAM() < kPanelSmithLevel) exit(-1);
  ps::LoadDynTypes();
  GstPS.stroke = 0;
  GstPS.fill = 0xFFFFFFFFu;
  GstPS.line_width = 1;
  GstPS.tool = GT_Line;
  GstPS.drawing.header.background = 0xC0C0C0;
  LoadPreferences();
  MimicBackgroundColor = GstPS.drawing.header.background;
  PgSetDrawBufferSize(16384);
  return 0;
}

static int FrameWindowCb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* wm = info != nullptr ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (wm != nullptr && wm->event_f == Ph_WM_CLOSE) CloseAll();
  return Pt_CONTINUE;
}

// Asked to end by a signal (the launcher's shutdown, the session's end): the editor ends as by
// File -> Exit, so a changed mimic is offered for saving and the editor stays when it is not
// saved. The question waits while a dialog or question of the editor is open (it works on the
// mimic, and asking in its loop would throw its edits away), and is not asked again while Exit's
// or the window close's question stands.
static bool g_end_pending = false;

static int AskEndWhenFree(void*, unsigned) {
  if (PtModalDepth() > 0) return Pt_CONTINUE;
  g_end_pending = false;
  if (!CloseAllAsking()) CloseAll();
  return Pt_END;
}

static int EndAsked(int, void*) {
  if (CloseAllAsking() || g_end_pending) return Pt_CONTINUE;
  if (PtModalDepth() > 0) {
    g_end_pending = true;
    PtAppAddTimer(100, 100, AskEndWhenFree, nullptr);
    return Pt_CONTINUE;
  }
  CloseAll();
  return Pt_CONTINUE;
}

int InitDrawFrame(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  gDrawFrame = window;
  static const PtRawCallback_t kRaw[] = {
      {Ph_EV_KEY | Ph_EV_BUT_PRESS | Ph_EV_BUT_RELEASE | Ph_EV_PTR_MOTION_NOBUTTON |
           Ph_EV_PTR_MOTION_BUTTON | Ph_EV_BOUNDARY | Ph_EV_EXPOSE | Ph_EV_WM,
       DrawEventHandler, nullptr}};
  PtAddEventHandlers(window, kRaw, 1);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_RESIZE | Ph_WM_CLOSE,
                Ph_WM_RESIZE | Ph_WM_CLOSE);
  // Closed by its frame (or by the session ending) the editor ends as from the Tools window:
  // a changed mimic is offered for saving first, and the editor stays when it is not saved.
  PtSetResource(window, Pt_ARG_WINDOW_MANAGED_FLAGS, 0L, Ph_WM_CLOSE);
  PtAddCallback(window, Pt_CB_WINDOW, FrameWindowCb, nullptr);
  static const bool ends_as_asked = [] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return PtAppAddSignalProc(nullptr, &set, EndAsked, nullptr) == 0;
  }();
  (void)ends_as_asked;
  DvlAsksAtItsEnd();
  PtSetResource(window, Pt_ARG_WINDOW_TITLE, ps::Msg(30464).c_str(), 0);
  PhArea_t area{};
  PtWidgetArea(window, &area);
  GstPS.drawing.header.width = static_cast<int16_t>(area.size.w);
  GstPS.drawing.header.height = static_cast<int16_t>(area.size.h);
  DrawGobsForExtent(nullptr);
  ps::SetCursor(Ph_CURSOR_CROSSHAIR);
  return Pt_CONTINUE;
}

int InitTools(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  gTools = window;
  DvlInitContainerText(window);
  ps::ShowColour("Fill", GstPS.fill);
  ps::ShowColour("Stroke", GstPS.stroke);
  ps::ShowState("EnterGrp", GstPS.enter_groups);
  ps::ShowNumber("LineThickness", GstPS.line_width);
  if (FontGetCoeff(GszFont) > 1) FontArrangeWindow(window, GszFont, nullptr);
  ps::AttachToolsCallbacks(window);
  SetDefaults();
  return Pt_CONTINUE;
}

void SetDefaults() { SetMode("2"); }

// ---- Preferences -------------------------------------------------------------------------------

void LoadPreferences() {
  FILE* f = fopen(PrefPath().c_str(), "rb");
  if (f == nullptr) return;
  // A short file leaves the fields after its end as they are.
  uint8_t bytes[kPrefSize];
  const size_t n = fread(bytes, 1, sizeof bytes, f);
  fclose(f);
  auto take = [&](size_t offset, void* field, size_t size) {
    if (offset + size <= n) memcpy(field, bytes + offset, size);
  };
  take(0, &GstPS.grid, sizeof GstPS.grid);
  take(20, &GstPS.drawing.header.background, 4);
  take(24, &GstPS.stroke, 4);
  take(28, &GstPS.fill, 4);
  take(32, &GstPS.line_width, 4);
  // A width is what an object keeps (16 bits, not below 0): one past that was shown in the Tools
  // window as it stood while the next object took another.
  GstPS.line_width = std::clamp<int>(GstPS.line_width, 0, INT16_MAX);
  MimicBackgroundColor = GstPS.drawing.header.background;
}

int (*GPanelSmithAccessLevel)() = CurrentAccessLevelAM;

bool SavePreferences() {
  uint8_t bytes[kPrefSize];
  memcpy(bytes, &GstPS.grid_edit, 20);
  memcpy(bytes + 20, &GnNewBackgroundColour, 4);
  memcpy(bytes + 24, &GstPS.stroke, 4);
  memcpy(bytes + 28, &GstPS.fill, 4);
  memcpy(bytes + 32, &GstPS.line_width, 4);
  // Written whole or not at all.
  return WriteFileAtomic(PrefPath().c_str(), bytes, sizeof bytes) == 0;
}

namespace {

PtWidget_t* PrefWidget(const char* name) {
  return gPref != nullptr ? ApGetWidgetPtr(gPref, name) : nullptr;
}

// The dialog shows the grid in force (made the one edited) and the drawing's background.
void SetPrefDial() {
  GstPS.grid_edit = GstPS.grid;
  GnNewBackgroundColour = GstPS.drawing.header.background;
  if (PtWidget_t* w = PrefWidget("BGColor"))
    PtSetResource(w, Pt_ARG_FILL_COLOR, GnNewBackgroundColour, 0);
  if (PtWidget_t* w = PrefWidget("XGrid")) PtSetResource(w, Pt_ARG_NUMERIC_VALUE, GstPS.grid.x, 0);
  if (PtWidget_t* w = PrefWidget("YGrid")) PtSetResource(w, Pt_ARG_NUMERIC_VALUE, GstPS.grid.y, 0);
  if (PtWidget_t* w = PrefWidget("GridState"))
    PtSetResource(w, Pt_ARG_ONOFF_STATE, GstPS.grid.on ? 1 : 0, 0);
  if (PtWidget_t* w = PrefWidget("GridColor"))
    PtSetResource(w, Pt_ARG_FILL_COLOR, GstPS.grid.colour, 0);
}

long NumericOf(PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtNumericIntegerCallback_t*>(info->cbdata) : nullptr;
  return cb != nullptr ? cb->numeric_value : 0;
}

int ChangeXGrid(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  GstPS.grid_edit.x = static_cast<int32_t>(NumericOf(info));
  return Pt_CONTINUE;
}
int ChangeYGrid(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  GstPS.grid_edit.y = static_cast<int32_t>(NumericOf(info));
  return Pt_CONTINUE;
}
int GridState(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtOnOffCallback_t*>(info->cbdata) : nullptr;
  GstPS.grid_edit.on = cb != nullptr && cb->state ? 1 : 0;
  return Pt_CONTINUE;
}
int GridColor(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  int c = ps::ChooseColour(30454, static_cast<int>(GstPS.grid_edit.colour), w);
  if (c != -2) {
    GstPS.grid_edit.colour = static_cast<uint32_t>(c);
    PtSetResource(w, Pt_ARG_FILL_COLOR, GstPS.grid_edit.colour, 0);
  }
  return Pt_CONTINUE;
}
int ChangeBGCol(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  int c = ps::ChooseColour(30452, static_cast<int>(GnNewBackgroundColour), w);
  if (c != -2) {
    GnNewBackgroundColour = static_cast<uint32_t>(c);
    PtSetResource(w, Pt_ARG_FILL_COLOR, GnNewBackgroundColour, 0);
  }
  return Pt_CONTINUE;
}
int PrefEnd(int result) {
  GstPS.dialog_result = result;
  return Pt_CONTINUE;
}
int PrefApply(PtWidget_t*, void*, PtCallbackInfo_t*) {
  GstPS.grid = GstPS.grid_edit;
  // The background is the drawing's, saved with it: a new one is a change that exit, New and
  // Open ask about before it is lost.
  if (GstPS.drawing.header.background != static_cast<int32_t>(GnNewBackgroundColour))
    GstPS.modified = 1;
  GstPS.drawing.header.background = static_cast<int32_t>(GnNewBackgroundColour);
  MimicBackgroundColor = GstPS.drawing.header.background;
  DrawGobsForExtent(nullptr);
  return PrefEnd(1);
}
int PrefCancel(PtWidget_t*, void*, PtCallbackInfo_t*) { return PrefEnd(-1); }
int UserLoadPref(PtWidget_t*, void*, PtCallbackInfo_t*) {
  const auto grid = GstPS.grid;
  const int32_t background = GstPS.drawing.header.background;
  LoadPreferences();
  SetPrefDial();
  // The grid and background loaded are the dialog's until Apply: Cancel keeps those in force.
  GstPS.grid = grid;
  GstPS.drawing.header.background = background;
  MimicBackgroundColor = background;
  // The stroke, fill and line width loaded are the next object's at once: the Tools window shows
  // them (it kept showing the old ones, which the next object no longer took).
  ps::ShowColour("Fill", GstPS.fill);
  ps::ShowColour("Stroke", GstPS.stroke);
  ps::ShowNumber("LineThickness", GstPS.line_width);
  return Pt_CONTINUE;
}
int UserSavePref(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (ps::MayChange() && !SavePreferences()) ps::Tell(29428, PrefPath().c_str());
  return Pt_CONTINUE;
}

}  // namespace

int OpenPrefDialog(PtWidget_t*, void*, PtCallbackInfo_t*) {
  GstPS.dialog_result = 0;
  gPref = ApCreateModule("PrefDialog", nullptr, nullptr);
  if (gPref == nullptr) return Pt_CONTINUE;
  DvlInitContainerText(gPref);
  if (FontGetCoeff(GszFont) > 1) FontArrangeWindowF(gPref, GszFont, nullptr);
  // A grid step is at least 1 and within the drawing's coordinates: a negative one was stored.
  for (const char* name : {"XGrid", "YGrid"}) ps::SetRange(PrefWidget(name), 1, 32767);
  SetPrefDial();
  static const struct {
    const char* name;
    long type;
    PtCallbackF_t fn;
  } kCallbacks[] = {
      {"XGrid", Pt_CB_NUMERIC_CHANGED, ChangeXGrid}, {"YGrid", Pt_CB_NUMERIC_CHANGED, ChangeYGrid},
      {"GridState", Pt_CB_ONOFF_NEW_VALUE, GridState}, {"GridColor", Pt_CB_ACTIVATE, GridColor},
      {"BGColor", Pt_CB_ACTIVATE, ChangeBGCol},        {"GApply", Pt_CB_ACTIVATE, PrefApply},
      {"GCancel", Pt_CB_ACTIVATE, PrefCancel},         {"LoadPref", Pt_CB_ACTIVATE, UserLoadPref},
      {"SavePref", Pt_CB_ACTIVATE, UserSavePref},
  };
  for (const auto& c : kCallbacks)
    if (PtWidget_t* w = PrefWidget(c.name)) PtAddCallback(w, c.type, c.fn, nullptr);
  PtDialogButtons(gPref, PrefWidget("GApply"), PrefWidget("GCancel"));
  // Where the engineer asked for it, over the tool window (kept on the screen).
  QvSetWindowPos(gPref, 1, 0);
  PtRealizeWidget(gPref);
  ps::ModalWait(gPref);
  gPref = nullptr;
  return Pt_CONTINUE;
}

// ---- The grid ----------------------------------------------------------------------------------

void DrawGrid() {
  const PsGridSettings& g = GstPS.grid;
  // Spacings below 1 draw no grid (a negative one would never end the walk).
  if (!g.on || g.x < 1 || g.y < 1) return;
  PgSetStrokeColor(g.colour);
  PgSetStrokeWidth(1);
  int x0 = 0, y0 = 0, x1 = GstPS.drawing.header.width, y1 = GstPS.drawing.header.height;
  // Only the points inside the clip are drawn: the others would be clipped away.
  if (pDvlClipRect != nullptr) {
    const PhRect_t& c = *pDvlClipRect;
    x0 = std::max(0, (c.ul.x + g.x - 1) / g.x * g.x), y0 = std::max(0, (c.ul.y + g.y - 1) / g.y * g.y);
    x1 = std::min<int>(x1, c.lr.x), y1 = std::min<int>(y1, c.lr.y);
  }
  for (int y = y0; y <= y1; y += g.y)
    for (int x = x0; x <= x1; x += g.x) PgDrawILine(x, y, x, y);
}

void FreeDrawing() {
  // The object under construction goes with the drawing: a group being placed is in it, any
  // other is not yet. Left set, it named freed memory at the next press or tool change.
  if (Gob* building = GstPS.building) {
    GstPS.building = nullptr;
    bool placed = false;
    for (Gob* g = GstPS.drawing.head; g != nullptr && !placed; g = g->next) placed = g == building;
    if (!placed) FreeGob(building);
  }
  ClearList(&GstPS.drawing.head, &GstPS.drawing.tail);
  FreeDynamix(&GstPS.links);
  FreeAnchor();
  GstPS.selected = nullptr;
  GstPS.edit_state = ES_NONE;
  GstPS.last_id = 0;
}
