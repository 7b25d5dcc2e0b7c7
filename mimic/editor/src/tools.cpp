// The Tools window's callbacks, the modal wait of the editor's dialogs, the group library and
// the entry points the link, file and property parts fill in.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "client/msgtext.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "mimic/objects/gobdraw.h"
#include "mimic/objects/gobfile.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvmsg.h"

MimicDrawing GogDrawing;
int GnScale = 1;

namespace {

constexpr int kNameTooLong = 30265;  // the name %s is longer than %d characters
constexpr int kGroupNotFound = 29420;  // group %s not found in the library

PtWidget_t* gGog = nullptr;

const char* TextOf(PtCallbackInfo_t* info, PtWidget_t* w) {
  auto* cb = info != nullptr ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  if (cb != nullptr && cb->text != nullptr) return cb->text;
  const char* text = nullptr;
  PtGetResource(w, Pt_ARG_TEXT_STRING, &text, 0);
  return text != nullptr ? text : "";
}

int ToolCb(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  const char* name = ApName(w);
  PhEvent_t* event = info != nullptr ? info->event : nullptr;
  auto* ptr = event != nullptr && (event->type == Ph_EV_BUT_RELEASE || event->type == Ph_EV_BUT_PRESS)
                  ? static_cast<PhPointerEvent_t*>(PhGetData(event))
                  : nullptr;
  // The text tool with the menu button chooses the font of new texts; the bevel tool with
  // Shift their bevel colour.
  if (ptr != nullptr && strcmp(name, "Text") == 0 && ptr->buttons == Ph_BUTTON_MENU) {
    if (const char* font = PtFontSelection(ToolsWindow(), nullptr, nullptr, GstPS.text_font, -1, 0, nullptr))
      snprintf(GstPS.text_font, sizeof GstPS.text_font, "%s", font);
  }
  if (ptr != nullptr && strcmp(name, "Bevel") == 0 && (ptr->key_mods & Pk_KM_Shift)) {
    const int c = ps::ChooseColour(30390, static_cast<int>(GstPS.bevel), w);
    if (c != -2) {
      GstPS.bevel = static_cast<uint32_t>(c);
      ps::ShowColour("Bevel", GstPS.bevel);
    }
  }
  ToolButton(name);
  return Pt_CONTINUE;
}

// The menu of the dialog file of a menu button; its chosen tag, or NULL.
const char* MenuTag(PtWidget_t* button, const char* dial) {
  return DvlDialogMenu(button, nullptr, GszFont, dial);
}
int FileMenuCb(PtWidget_t* button, void*, PtCallbackInfo_t*) {
  FileMenu(MenuTag(button, "@File.dial"));
  return Pt_CONTINUE;
}

#define ACTION(name, call)                                   \
  int name(PtWidget_t*, void*, PtCallbackInfo_t*) {          \
    call;                                                    \
    return Pt_CONTINUE;                                      \
  }
ACTION(ToBackCb, ToBack())
ACTION(ToFrontCb, ToFront())
ACTION(UndoCb, Undo())
ACTION(PasteCb, Paste())
ACTION(CopyCb, Copy())
ACTION(CutCb, Cut())
ACTION(GroupCb, DoGroup())
ACTION(UnGroupCb, UnGroup())
ACTION(DrawCb, SetMode("1"))
ACTION(EditCb, SetMode("2"))
ACTION(DynamicCb, SetMode("3"))
ACTION(BackCb, SelectObjectBehind())
ACTION(ForwardCb, SelectObjectInFront())
ACTION(RotateCb, Rotate())
ACTION(HflipCb, Hflip())
ACTION(VflipCb, Vflip())
#undef ACTION


int WidthCb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtNumericIntegerCallback_t*>(info->cbdata) : nullptr;
  if (cb != nullptr) SetLineWidth(static_cast<int>(cb->numeric_value));
  return Pt_CONTINUE;
}
int EnterGrpCb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtOnOffCallback_t*>(info->cbdata) : nullptr;
  EnterSelectedGroups(cb != nullptr && cb->state ? 1 : 0);
  return Pt_CONTINUE;
}
int EntryCb(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  const char* name = ApName(w);
  const char* text = TextOf(info, w);
  if (strcmp(name, "X") == 0) XPos(text);
  else if (strcmp(name, "Y") == 0) YPos(text);
  else if (strcmp(name, "W") == 0) Width(text);
  else if (strcmp(name, "H") == 0) Height(text);
  return Pt_CONTINUE;
}
int SelIdCb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  SelectedGobID(static_cast<int>(PtGetLong(w, Pt_ARG_NUMERIC_VALUE)));
  return Pt_CONTINUE;
}
int HelpCb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* wm = info != nullptr ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (wm != nullptr && wm->event_f == Ph_WM_HELP) DovrelHelp("Developers Guide/panelsmith.html");
  if (wm != nullptr && wm->event_f == Ph_WM_CLOSE) CloseAll();
  return Pt_CONTINUE;
}

}  // namespace

// The tool buttons, each choosing its tool (ToolCb: the text and bevel tools' extras).
#define TOOL_BUTTON(name)                                                  \
  int name(PtWidget_t* w, void* data, PtCallbackInfo_t* info) { return ToolCb(w, data, info); }
TOOL_BUTTON(GobTypeLine)
TOOL_BUTTON(GobTypePoly)
TOOL_BUTTON(GobTypePipe)
TOOL_BUTTON(GobTypeBox)
TOOL_BUTTON(GobTypeBevel)
TOOL_BUTTON(GobTypeElipse)
TOOL_BUTTON(GobTypeChord)
TOOL_BUTTON(GobTypeArcPie)
TOOL_BUTTON(GobTypeArc)
TOOL_BUTTON(GobTypeBezier)
TOOL_BUTTON(GobTypeText)
TOOL_BUTTON(GobTypeSymbol)
TOOL_BUTTON(GobTypeDial)
TOOL_BUTTON(GobTypeBar)
TOOL_BUTTON(GobTypeGroupImp)
#undef TOOL_BUTTON

int SelectStrokeColour(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  int c = ps::ChooseColour(30432, static_cast<int>(GstPS.stroke), w);
  if (c != -2) ApplyStrokeColour(static_cast<uint32_t>(c));
  return Pt_CONTINUE;
}
int SelectFillColour(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  int c = ps::ChooseColour(30432, static_cast<int>(GstPS.fill), w);
  if (c != -2) ApplyFillColour(static_cast<uint32_t>(c));
  return Pt_CONTINUE;
}
int FillOnOff(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtOnOffCallback_t*>(info->cbdata) : nullptr;
  SetFillOnOff(cb != nullptr && cb->state ? 1 : 0);
  return Pt_CONTINUE;
}

int ModeMenu(PtWidget_t* button, void*, PtCallbackInfo_t*) {
  SetMode(MenuTag(button, "@Mode.dial"));
  return Pt_CONTINUE;
}
int EditMenu(PtWidget_t* button, void*, PtCallbackInfo_t*) {
  if (const char* tag = MenuTag(button, "@Edit.dial")) DoEditMenu(tag);
  return Pt_CONTINUE;
}
int ToolsMenu(PtWidget_t* button, void*, PtCallbackInfo_t*) {
  SelectTool(MenuTag(button, "@Tools.dial"));
  return Pt_CONTINUE;
}

namespace ps {

void AttachToolsCallbacks(PtWidget_t* tools) {
  struct Entry {
    const char* name;
    long type;
    PtCallbackF_t fn;
  };
  static const Entry kEntries[] = {
      {"Pref", Pt_CB_ACTIVATE, OpenPrefDialog}, {"ToBack", Pt_CB_ARM, ToBackCb},
      {"ToFront", Pt_CB_ARM, ToFrontCb},        {"Undo", Pt_CB_ARM, UndoCb},
      {"Paste", Pt_CB_ARM, PasteCb},            {"Copy", Pt_CB_ARM, CopyCb},
      {"Cut", Pt_CB_ARM, CutCb},                {"Stroke", Pt_CB_ACTIVATE, SelectStrokeColour},
      {"Fill", Pt_CB_ACTIVATE, SelectFillColour}, {"LineThickness", Pt_CB_NUMERIC_CHANGED, WidthCb},
      {"FillOnOff", Pt_CB_ONOFF_NEW_VALUE, FillOnOff}, {"EnterGrp", Pt_CB_ONOFF_NEW_VALUE, EnterGrpCb},
      {"DoGroup", Pt_CB_ACTIVATE, GroupCb},     {"UnGroup", Pt_CB_ACTIVATE, UnGroupCb},
      {"Draw", Pt_CB_ACTIVATE, DrawCb},         {"Edit", Pt_CB_ACTIVATE, EditCb},
      {"Dynamic", Pt_CB_ACTIVATE, DynamicCb},   {"X", Pt_CB_ACTIVATE, EntryCb},
      {"Y", Pt_CB_ACTIVATE, EntryCb},           {"W", Pt_CB_ACTIVATE, EntryCb},
      {"H", Pt_CB_ACTIVATE, EntryCb},           {"Back", Pt_CB_ACTIVATE, BackCb},
      {"Forward", Pt_CB_ACTIVATE, ForwardCb},   {"Rotate", Pt_CB_ACTIVATE, RotateCb},
      {"Hflip", Pt_CB_ACTIVATE, HflipCb},       {"Vflip", Pt_CB_ACTIVATE, VflipCb},
      {"SelGobID", Pt_CB_ACTIVATE, SelIdCb},
  };
  for (const Entry& e : kEntries)
    if (PtWidget_t* w = ApGetWidgetPtr(tools, e.name)) PtAddCallback(w, e.type, e.fn, nullptr);
  // The line width is kept in 16 bits by every object that has one; a width below 0 draws
  // nothing a width of 0 does not, and narrows the object's extent inside what it draws.
  ps::SetRange(ApGetWidgetPtr(tools, "LineThickness"), 0, INT16_MAX);
  static const Entry kTools[] = {
      {"Line", Pt_CB_ACTIVATE, GobTypeLine},       {"Poly", Pt_CB_ACTIVATE, GobTypePoly},
      {"Box", Pt_CB_ACTIVATE, GobTypeBox},         {"Bevel", Pt_CB_ACTIVATE, GobTypeBevel},
      {"Circle", Pt_CB_ACTIVATE, GobTypeElipse},   {"ArcChord", Pt_CB_ACTIVATE, GobTypeChord},
      {"ArcPie", Pt_CB_ACTIVATE, GobTypeArcPie},   {"Arc", Pt_CB_ACTIVATE, GobTypeArc},
      {"Bezier", Pt_CB_ACTIVATE, GobTypeBezier},   {"Text", Pt_CB_ACTIVATE, GobTypeText},
      {"Gog", Pt_CB_ACTIVATE, GobTypeGroupImp},    {"Symbol", Pt_CB_ACTIVATE, GobTypeSymbol},
      {"Dial", Pt_CB_ACTIVATE, GobTypeDial},       {"Bar", Pt_CB_ACTIVATE, GobTypeBar},
      {"Pipe", Pt_CB_ACTIVATE, GobTypePipe},
  };
  for (const Entry& t : kTools)
    if (PtWidget_t* w = ApGetWidgetPtr(tools, t.name)) PtAddCallback(w, t.type, t.fn, nullptr);
  // The Text tool pressed with the menu button chooses the font of new texts.
  if (PtWidget_t* w = ApGetWidgetPtr(tools, "Text")) PtSetResource(w, Pt_ARG_FLAGS, Pt_ALL_BUTTONS, Pt_ALL_BUTTONS);
  static const Entry kMenus[] = {{"MFile", Pt_CB_ACTIVATE, FileMenuCb},
                                 {"DMode", Pt_CB_ACTIVATE, ModeMenu},
                                 {"MEdit", Pt_CB_ACTIVATE, EditMenu},
                                 {"MTool", Pt_CB_ACTIVATE, ToolsMenu}};
  for (const Entry& m : kMenus)
    if (PtWidget_t* w = ApGetWidgetPtr(tools, m.name)) PtAddCallback(w, m.type, m.fn, nullptr);
  PtSetResource(tools, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_HELP | Ph_WM_CLOSE, Ph_WM_HELP | Ph_WM_CLOSE);
  // The program decides on the close: it stays when a mimic to be saved could not be.
  PtSetResource(tools, Pt_ARG_WINDOW_MANAGED_FLAGS, 0L, Ph_WM_CLOSE);
  PtAddCallback(tools, Pt_CB_WINDOW, HelpCb, nullptr);
}

int LineWidthLimit(int type) {
  if (type == GT_Bevel) return kMaxBevelDepth;
  if (type == GT_Pipe) return kMaxPipeHalfWidth;
  return INT16_MAX;
}

void ModalWait(PtWidget_t* window) {
  // The editor's other windows take no input meanwhile: a command of the Tools window (a new
  // mimic, an open) would free the object or the links the dialog edits.
  PtBlockedList_t* blocked = PtBlockAllWindows(window, 0, 0);
  const int modal = PtModalStart();
  while (GstPS.dialog_result == 0 && PtWidgetIsAlive(window)) PtProcessEvent();
  PtModalEnd(modal);
  PtUnblockWindows(blocked);
  if (PtWidgetIsAlive(window)) PtDestroyWidget(window);
  if (GstPS.dialog_result == 0) GstPS.dialog_result = -1;
  // However the dialog went (its frame's close too), the drawing is free again.
  BlockCanvas(false);
}

void LoadDynTypes() { LoadDynToGobData(); }

namespace {
int Forget(PtWidget_t* widget, void* data, PtCallbackInfo_t*) {
  auto* window = static_cast<PtWidget_t**>(data);
  if (*window == widget) *window = nullptr;
  return Pt_CONTINUE;
}
}  // namespace

void ForgetWhenGone(PtWidget_t** window) {
  if (*window != nullptr) PtAddCallback(*window, Pt_CB_DESTROYED, Forget, window);
}

}  // namespace ps

// ---- The group library -----------------------------------------------------------------------

void FreeGog() { ClearList(&GogDrawing.head, &GogDrawing.tail); }

void RendGog() {
  FreeGog();
  for (Gob* g = GstPS.copy.head; g != nullptr; g = g->next)
    AddGobToDrawing(DupGob(g), &GogDrawing);
}

namespace {

void DrawGogExtent() {
  PtWidget_t* area = gGog != nullptr ? ApGetWidgetPtr(gGog, "GogArea") : nullptr;
  if (area == nullptr) return;
  PgSetRegion(PtWidgetRid(area));
  PhArea_t a{};
  PtWidgetArea(area, &a);
  const PhRect_t r{{0, 0}, {static_cast<short>(a.size.w - 1), static_cast<short>(a.size.h - 1)}};
  PgSetFillColor(0xC0C0C0);
  PgDrawRect(&r, Pg_DRAW_FILL);
  MarkGobsInExtent(&r, &GogDrawing);
  RedrawDamaged(&GogDrawing);
  PgFlush();
}

int GogFileCb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  const char* text = nullptr;
  PtGetResource(w, Pt_ARG_TEXT_STRING, &text, 0);
  if (text != nullptr) GogFileSel(text);
  return Pt_CONTINUE;
}
int ScaleCb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  const char* name = ApName(w);
  Gscale(name != nullptr && strlen(name) > 2 ? atoi(name + 2) : 1);
  return Pt_CONTINUE;
}
int RawGogEvent(PtWidget_t*, void*, PtCallbackInfo_t*) {
  TakeGog();
  return Pt_CONTINUE;
}
int GogWinClose(PtWidget_t*, void*, PtCallbackInfo_t*) {
  GstPS.dialog_result = 1;
  ClearCopyBuffer();
  FreeGog();
  return Pt_CONTINUE;
}

}  // namespace

int GogFileSel(const char* typed) {
  // The field shows the path in UTF-8; the library's names on disk are CP866 (a path with a
  // character CP866 has no code for is told there). A name typed may leave out its ".gog".
  std::string path = ps::ChosenPath(typed, ".gog");
  if (path.empty()) return 0;
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 && stat((path + ".gog").c_str(), &st) == 0) path += ".gog";
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    // The path as typed (UTF-8), put into the text turned into UTF-8: a "—" in it is shown.
    ps::TellWords(QvFormatUtf8(Qvmsgtxt(kGroupNotFound, nullptr, nullptr, 0), typed));
    return 0;
  }
  snprintf(GstPS.gog_path, sizeof GstPS.gog_path, "%s", path.c_str());
  FreeGog();
  ClearCopyBuffer();
  LoadGroup(path.c_str(), &GstPS.copy.head, &GstPS.copy.tail);
  RendGog();
  GnScale = 1;
  DrawGogExtent();
  return 1;
}

void Gscale(int divisor) {
  RendGog();
  GnScale = divisor < 1 ? 1 : divisor;
  if (GnScale > 1 && GogDrawing.tail != nullptr && GogDrawing.tail->type == GT_GroupEnd) {
    PhRect_t& e = GogDrawing.tail->extent;
    e.ul.x = static_cast<short>(e.ul.x / GnScale), e.ul.y = static_cast<short>(e.ul.y / GnScale);
    e.lr.x = static_cast<short>(e.lr.x / GnScale), e.lr.y = static_cast<short>(e.lr.y / GnScale);
    RescaleGroup(GogDrawing.tail, 0);
  }
  DrawGogExtent();
}

void TakeGog() {
  GstPS.dialog_result = 1;
  ClearCopyBuffer();
  for (Gob* g = GogDrawing.head; g != nullptr; g = g->next)
    AddGobToList(DupGob(g), &GstPS.copy.head, &GstPS.copy.tail);
  FreeGog();
}

void LoadGog() {
  GstPS.tool = PS_TOOL_GOG;
  GstPS.dialog_result = 0;
  gGog = ApCreateModule("GogSelect", nullptr, nullptr);
  if (gGog == nullptr) return;
  DvlInitContainerText(gGog);
  GnScale = 1;
  if (PtWidget_t* f = ApGetWidgetPtr(gGog, "GogFile")) {
    // The library's path, each directory in CP866 or in UTF-8 ("Завод — 1"), shown whole.
    PtSetResource(f, Pt_ARG_TEXT_STRING, PathToUtf8(DovrelGogsPath()).c_str(), 0);
    PtAddCallback(f, Pt_CB_ACTIVATE, GogFileCb, nullptr);
  }
  for (const char* b : {"gd1", "gd2", "gd4", "gd8", "gd10", "gd16"})
    if (PtWidget_t* w = ApGetWidgetPtr(gGog, b)) PtAddCallback(w, Pt_CB_ACTIVATE, ScaleCb, nullptr);
  if (PtWidget_t* area = ApGetWidgetPtr(gGog, "GogArea")) {
    static const PtRawCallback_t kRaw[] = {{Ph_EV_BUT_PRESS, RawGogEvent, nullptr}};
    PtAddEventHandlers(area, kRaw, 1);
  }
  PtSetResource(gGog, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE, Ph_WM_CLOSE);
  PtAddCallback(gGog, Pt_CB_WINDOW, GogWinClose, nullptr);
  // Cancel (and Escape) leave as the window's close does: nothing is placed. Enter stays with
  // the path's field, which shows the group; a click on it takes it.
  if (PtWidget_t* cancel = ApGetWidgetPtr(gGog, "GogCancel")) {
    PtAddCallback(cancel, Pt_CB_ACTIVATE, GogWinClose, nullptr);
    PtDialogButtons(gGog, nullptr, cancel);
  }
  PtRealizeWidget(gGog);
  ps::ModalWait(gGog);
  gGog = nullptr;
}

int SaveGog(Gob* marker) {
  if (marker == nullptr || !IsGroupMarker(marker)) return 0;
  const std::string root = DovrelGogsPath();
  // The selector opens in the directory of the group saved last (the library, or a directory
  // in it): given the group's file itself, it listed nothing.
  std::string dir = root;
  if (const char* slash = strrchr(GstPS.gog_name, '/')) {
    dir += "/" + std::string(GstPS.gog_name, static_cast<size_t>(slash - GstPS.gog_name));
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) dir = root;
  }
  PtFileSelectionInfo_t info{};
  const std::string title = ps::Msg(29846), b1 = ps::Msg(29847), b2 = ps::Msg(29848);
  // The selector takes its directory in UTF-8 (the library's on disk is CP866, the
  // installation's directories above it may be UTF-8: each is read on its own).
  const std::string shown = PathToUtf8(dir.c_str());
  if (PtFileSelection(ToolsWindow(), nullptr, title.c_str(), shown.c_str(), "*.gog", b1.c_str(),
                      b2.c_str(), nullptr, &info, 0) != 0 ||
      info.ret != Pt_FSDIALOG_BTN1)
    return 0;
  // The selector's path is UTF-8: the group is written by its name on disk.
  std::string chosen = ps::ChosenPath(info.path, ".gog");
  if (chosen.empty()) return 0;
  if (chosen.find(".gog") == std::string::npos) chosen += ".gog";
  // Groups are written only inside the library: the name is what follows its directory.
  if (chosen.compare(0, root.size() + 1, root + "/") != 0 ||
      chosen.find("/..") != std::string::npos) {
    const std::string text = ps::Msg(29411);
    PtMessageBox(ToolsWindow(), title.c_str(), text.c_str(), GszFont, ps::Msg(30241).c_str());
    return 0;
  }
  // A name the editor cannot hold whole is refused: cut, it would name another group.
  const std::string name = chosen.substr(root.size() + 1);
  const size_t room =
      root.size() + 2 < sizeof GstPS.gog_path ? sizeof GstPS.gog_path - 2 - root.size() : 0;
  const size_t limit = std::min(sizeof GstPS.gog_name - 1, room);
  if (name.size() > limit) {
    std::string text(name.size() + 512, '\0');
    QvFormatMsg(text.data(), static_cast<int>(text.size()), kNameTooLong, name.c_str(),
                std::to_string(limit).c_str());
    PtMessageBox(ToolsWindow(), title.c_str(), ps::Utf8(text.c_str()).c_str(), GszFont,
                 ps::Msg(30241).c_str());
    return 0;
  }
  // A group of the library under that name is replaced only when the engineer says so.
  if (access(chosen.c_str(), F_OK) == 0) {
    char text[512];
    QvFormatMsg(text, sizeof text, 29436, chosen.c_str() + root.size() + 1);
    if (PtAskQuestion(ToolsWindow(), title.c_str(), ps::Utf8(text).c_str(), GszFont, Yes, No, nullptr,
                      2) != 1)
      return 0;
  }
  snprintf(GstPS.gog_name, sizeof GstPS.gog_name, "%s", name.c_str());
  snprintf(GstPS.gog_path, sizeof GstPS.gog_path, "%s", chosen.c_str());
  // Its dials and bars at the value a group placed from the library shows, as a mimic saved.
  ps::GaugesAsOpened();
  ps::ClearSelection();
  MarkGOBSelected(marker);
  CopySelectedToCopyBuffer();
  Gob* first = GstPS.copy.head;
  if (first == nullptr) return 0;
  // The group's top-left corner at (0, 0); its objects stay selected, as placing expects.
  AdjustPosOfGobsInCopyBuffer(-first->extent.ul.x, -first->extent.ul.y);
  for (Gob* g = GstPS.copy.head; g != nullptr; g = g->next) g->flags |= GOB_SELECTED;
  int rc = 0;
  if (ps::MayChange()) {
    rc = SaveGroup(GstPS.copy.head, GstPS.gog_path);
    if (rc != 1) ps::Tell(29427, GstPS.gog_path);
  }
  ClearCopyBuffer();
  return rc;
}

