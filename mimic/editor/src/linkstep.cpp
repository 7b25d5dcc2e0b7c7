// Dynamic mode: the link step on a click, the action-link window SystemLink with its panes, the
// link tree DispDynInfo, the shortcut-key text and the server and group search and replace.
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/RecordHeader.h"
#include "client/codepage.h"
#include "client/menus.h"
#include "client/records.h"
#include "client/msgtext.h"
#include "client/serverlist.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "suite/dvlpaths.h"
#include "suite/dvlsrvlist.h"

DynRec GstDynRec, GstCopyDynRec, GstLastDynRec;
uint32_t GuDynType;
DynLinkNode* GspEditDynRec;

namespace {

struct KeyName {
  uint16_t sym;
  const char* text;
};
constexpr KeyName kModTab[] = {{0xF0E1, "Shft-"}, {0xF0E2, "Shft-"}, {0xF0E3, "Ctrl-"},
                               {0xF0E4, "Ctrl-"}, {0xF0E9, "Alt-"},  {0xF0EA, "Alt-"}};
constexpr KeyName kKeyTab[] = {
    {0x20, "Space"},   {0xF0BE, "F1"},    {0xF0BF, "F2"},   {0xF0C0, "F3"},   {0xF0C1, "F4"},
    {0xF0C2, "F5"},    {0xF0C3, "F6"},    {0xF0C4, "F7"},   {0xF0C5, "F8"},   {0xF0C6, "F9"},
    {0xF0C7, "F10"},   {0xF0C8, "F11"},   {0xF0C9, "F12"},  {0xF008, "BS"},   {0xF009, "Tab"},
    {0xF00A, "LF"},    {0xF00B, "Clr"},   {0xF00D, "Ret"},  {0xF013, "Pause"}, {0xF014, "Scrlk"},
    {0xF01B, "Esc"},   {0xF063, "Ins"},   {0xF0FF, "Del"},  {0xF050, "Home"}, {0xF051, "Left"},
    {0xF052, "Up"},    {0xF053, "Right"}, {0xF054, "Down"}, {0xF055, "PgUp"}, {0xF056, "PgDn"},
    {0xF057, "End"},   {0xF058, "Bol"},   {0xF07F, "NumLk"}, {0xF0B0, "KP0"}, {0xF0B1, "KP1"},
    {0xF0B2, "KP2"},   {0xF0B3, "KP3"},   {0xF0B4, "KP4"},  {0xF0B5, "KP5"},  {0xF0B6, "KP6"},
    {0xF0B7, "KP7"},   {0xF0B8, "KP8"},   {0xF0B9, "KP9"},  {0xF0AF, "KP/"},  {0xF0AA, "KP*"},
    {0xF0AD, "KP-"},   {0xF0AB, "KP+"},   {0xF08D, "KPEnt"}, {0xF0AE, "KPDel"},
};
static_assert(sizeof kKeyTab / sizeof kKeyTab[0] == 49);

PtWidget_t* gSys = nullptr;
PtWidget_t* gTree = nullptr;
int gKeyOneShot;
uint16_t gKeyMod;

PtWidget_t* Sys(const char* name) { return ps::DialogWidget(gSys, name); }

void ShowKey() {
  if (PtWidget_t* w = Sys("KeyCode"))
    PtSetResource(w, Pt_ARG_TEXT_STRING, KeyConv(GstDynRec.h.modifiers, GstDynRec.h.key), 0);
}

const char* TextOf(PtWidget_t* w, PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  if (cb != nullptr && cb->text != nullptr) return cb->text;
  const char* text = nullptr;
  if (w != nullptr) PtGetResource(w, Pt_ARG_TEXT_STRING, &text, 0);
  return text != nullptr ? text : "";
}

// A text typed, kept in the record at offset, at most size bytes with its NUL, CP866. Its field
// takes no more (SetLimit): a text with a character CP866 has no code for is told and refused,
// the record keeping the text it had and the field what was typed, to be mended; converted, it
// was kept as other letters without a word.
bool PutText(int offset, int size, const char* utf8) {
  std::string text;
  if (!ps::TypedFileName(utf8, &text)) return false;
  snprintf(reinterpret_cast<char*>(GstDynRec.data) + offset - kDynRecHeaderSize, size, "%s", text.c_str());
  return true;
}
// The pane's texts act on Enter themselves (they are taken then), so the window's Enter never
// reached Apply: Enter takes the text and applies the link, as Apply does. A text refused is
// told and the window stays, to mend it.
int SysLinkApply(PtWidget_t*, void*, PtCallbackInfo_t*);
int TakeText(PtWidget_t* w, PtCallbackInfo_t* info, int offset, int size) {
  const bool taken = PutText(offset, size, TextOf(w, info));
  if (taken && info != nullptr && info->reason_subtype == Pt_CB_ACTIVATE_KEY) SysLinkApply(w, nullptr, info);
  return Pt_CONTINUE;
}
// A text field of the pane takes no more than the record holds: one CP866 byte a letter, its NUL
// apart. A longer text was cut into another without a word while the field showed it whole.
void SetLimit(const char* name, long letters) {
  if (PtWidget_t* w = ps::DialogWidget(gSys, name)) PtSetResource(w, Pt_ARG_MAX_LENGTH, letters, 0);
}
// The arguments kept for the link type: a command's at 101 (120 letters), the others' at 102 (119).
int ArgsOffset() { return GuDynType == 202 ? 101 : 102; }
int ArgsSize() { return GuDynType == 202 ? 121 : 120; }
std::string GetText(int offset) {
  return ps::Utf8(reinterpret_cast<const char*>(GstDynRec.data) + offset - kDynRecHeaderSize);
}
uint8_t& Byte(int offset) { return GstDynRec.data[offset - kDynRecHeaderSize]; }

int MimicNameCb(PtWidget_t* w, void*, PtCallbackInfo_t* info) { return TakeText(w, info, 20, 81); }
int SelectMimic(PtWidget_t*, void*, PtCallbackInfo_t*) {
  char* menu = BuildMimicMenu(GszServer, 255);
  if (menu != nullptr && menu[0] != '\0') {
    const std::string title = ps::Msg(30437);
    if (const char* tag = DvlDoDialog(gSys, title.c_str(), GszFont, menu)) {
      snprintf(reinterpret_cast<char*>(GstDynRec.data), 81, "%s", tag);
      if (PtWidget_t* w = Sys("MimicName"))
        PtSetResource(w, Pt_ARG_TEXT_STRING, GetText(20).c_str(), 0);
    }
  }
  free(menu);
  return Pt_CONTINUE;
}
int MimicReplace(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  Byte(101) = ps::IsSet(w) ? 1 : 0;
  return Pt_CONTINUE;
}
int MimicCtrlKeyInterlock(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (ps::IsSet(w)) GstDynRec.h.flags |= 0x1000;
  else GstDynRec.h.flags &= ~0x1000;
  return Pt_CONTINUE;
}
int ExecCommand(PtWidget_t* w, void*, PtCallbackInfo_t* info) { return TakeText(w, info, 20, 81); }
int CommandArgs(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  return TakeText(w, info, ArgsOffset(), ArgsSize());
}
int ExecWait(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  Byte(222) = ps::IsSet(w) ? 1 : 0;
  return Pt_CONTINUE;
}
int ExecClose(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  Byte(223) = ps::IsSet(w) ? 1 : 0;
  return Pt_CONTINUE;
}
// The trend's name typed, taken on Enter or on leaving the field as the dialog list's is: one
// the names on disk cannot hold is told and refused, the name kept before, the field keeping
// what was typed to be mended.
int TrendName(PtWidget_t* w, void*, PtCallbackInfo_t* info) { return TakeText(w, info, 20, 81); }
// The key button keeps the keyboard after its click: Enter there is the dialog's Enter (its
// Apply), not another capture, which took the next key typed as the link's.
int SelectKeyCode(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  if (ps::PressedByEnter(info)) return ps::PressForEnter(Sys("SysApply"), info);
  ArmShortcutCapture();
  ShowKey();  // a key refused before is told no more: the key stands until another is taken
  return Pt_CONTINUE;
}
int ClearKeyCode(PtWidget_t*, void*, PtCallbackInfo_t*) {
  GstDynRec.h.key = GstDynRec.h.modifiers = 0;
  ShowKey();
  return Pt_CONTINUE;
}
int GetKeyEv(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  PhEvent_t* event = info != nullptr ? info->event : nullptr;
  auto* key = event != nullptr ? static_cast<PhKeyEvent_t*>(PhGetData(event)) : nullptr;
  if (key == nullptr || !(key->key_flags & Pk_KF_Key_Down)) return Pt_CONTINUE;
  const int r = CaptureShortcut(static_cast<uint16_t>(key->key_sym),
                                static_cast<uint16_t>(key->key_cap), key->key_mods);
  if (r == 1) ShowKey();
  // An armed capture has every key, Enter included: passed on, Enter pressed the focused key
  // button or the dialog's Apply as well.
  return r == -2 ? Pt_CONTINUE : Pt_END;
}
int SysLinkApply(PtWidget_t*, void*, PtCallbackInfo_t*) {
  GstPS.dialog_result = 1;
  return Pt_CONTINUE;
}
int SysLinkCancel(PtWidget_t*, void*, PtCallbackInfo_t*) {
  GstPS.dialog_result = -1;
  return Pt_CONTINUE;
}

// The names typed or chosen in the pane, as shown (UTF-8): taken into CP866 when the replacement
// is made, one with a character that has no code or longer than a link holds told and refused,
// never converted or cut into another name.
std::string GszSrchServer, GszSrchGroup, GszReplServer, GszReplGroup;

int SrchCb(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  const char* text = nullptr;
  auto* list = info != nullptr && info->reason == Pt_CB_SELECTION
                   ? static_cast<PtListCallback_t*>(info->cbdata)
                   : nullptr;
  if (list != nullptr) text = list->item;
  if (text == nullptr) text = TextOf(w, info);
  const std::string name_text = text != nullptr ? text : "";
  const char* name = ApName(w);
  if (strcmp(name, "SrchServer") == 0) GszSrchServer = name_text;
  else if (strcmp(name, "SrchGroup") == 0) GszSrchGroup = name_text;
  else if (strcmp(name, "ReplServer") == 0) GszReplServer = name_text;
  else if (strcmp(name, "ReplGroup") == 0) GszReplGroup = name_text;
  return Pt_CONTINUE;
}

void CreateSearchPane(PtWidget_t* box) {
  if (ApCreateModule("SrchRepl", box, nullptr) == nullptr) return;
  DvlInitContainerText(box);
  GszSrchServer = GszReplServer = ps::Utf8(GszServer);
  GszSrchGroup.clear();
  GszReplGroup.clear();
  for (const char* name : {"SrchServer", "ReplServer"}) {
    DvlInitServerList(Sys(name));
    if (PtWidget_t* w = Sys(name)) PtSetResource(w, Pt_ARG_TEXT_STRING, ps::Utf8(GszServer).c_str(), 0);
  }
  for (const char* name : {"SrchGroup", "ReplGroup"}) {
    DvlInitGroupList(Sys(name), GszServer);
    if (PtWidget_t* w = Sys(name)) PtSetResource(w, Pt_ARG_TEXT_STRING, "", 0);
  }
  for (const char* name : {"SrchServer", "SrchGroup", "ReplServer", "ReplGroup"})
    if (PtWidget_t* w = Sys(name)) {
      PtAddCallback(w, Pt_CB_SELECTION, SrchCb, nullptr);
      PtAddCallback(w, Pt_CB_TEXT_CHANGED, SrchCb, nullptr);
    }
}

// The balloons action link is its balloon settings: the record's header and data read as one.
static_assert(offsetof(DynRec, data) == offsetof(DynRec, h) + sizeof(DynRecHeader));
BalloonSettings* BalloonRecord() { return reinterpret_cast<BalloonSettings*>(&GstDynRec.h); }

// The trend formats' directory the trend panes choose from.
std::string TrendFormats() { return std::string(DovrelTrendPath()) + "/Formats"; }

int TrendSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtFileSelCallback_t*>(info->cbdata) : nullptr;
  if (cb == nullptr || cb->path == nullptr || cb->type != Pt_FS_FILE) return Pt_CONTINUE;
  // The name is relative to the formats' directory: a file outside it cannot be named.
  const std::string name = ps::ChosenFileName(cb->path, TrendFormats().c_str());
  if (name.empty() || !ps::NameFits(name, 81)) return Pt_CONTINUE;
  snprintf(reinterpret_cast<char*>(GstDynRec.data), 81, "%s", name.c_str());
  if (PtWidget_t* w = Sys("TrendName")) PtSetResource(w, Pt_ARG_TEXT_STRING, GetText(20).c_str(), 0);
  return Pt_CONTINUE;
}

void ShowText(const char* name, const std::string& value) {
  if (PtWidget_t* w = Sys(name)) PtSetResource(w, Pt_ARG_TEXT_STRING, value.c_str(), 0);
}

void AttachKeyPane() {
  static const ps::Cb kCbs[] = {{"KeySel", Pt_CB_ACTIVATE, SelectKeyCode},
                                {"KeyClear", Pt_CB_ACTIVATE, ClearKeyCode}};
  ps::Attach(gSys, kCbs, 2);
  ShowKey();
}

// Open a mimic (201): its name, arguments, replace and Ctrl interlock switches, the key.
void SetupMimicSel() {
  SetLimit("MimicName", 80);
  SetLimit("Args", ArgsSize() - 1);
  ShowText("MimicName", GetText(20));
  ShowText("Args", GetText(ArgsOffset()));
  ps::SetSet(Sys("Replace"), Byte(101) != 0);
  ps::SetSet(Sys("CtrlLock"), GstDynRec.h.flags & 0x1000);
  static const ps::Cb kCbs[] = {
      // Texts are taken on Enter or on leaving the field, as the trend's name: one refused is told
      // once, not at each key.
      {"MimicName", Pt_CB_ACTIVATE, MimicNameCb}, {"SelMimic", Pt_CB_ACTIVATE, SelectMimic},
      {"Replace", Pt_CB_ACTIVATE, MimicReplace},  {"CtrlLock", Pt_CB_ACTIVATE, MimicCtrlKeyInterlock},
      {"Args", Pt_CB_ACTIVATE, CommandArgs},
  };
  ps::Attach(gSys, kCbs, sizeof kCbs / sizeof kCbs[0]);
  AttachKeyPane();
}

// Run a command (202): command, arguments, wait and close switches, the key.
void SetupExecComd() {
  SetLimit("Command", 80);
  SetLimit("Args", ArgsSize() - 1);
  ShowText("Command", GetText(20));
  ShowText("Args", GetText(101));
  ps::SetSet(Sys("Wait"), Byte(222) != 0);
  ps::SetSet(Sys("CloseAfter"), Byte(223) != 0);
  static const ps::Cb kCbs[] = {
      {"Command", Pt_CB_ACTIVATE, ExecCommand}, {"Args", Pt_CB_ACTIVATE, CommandArgs},
      {"Wait", Pt_CB_ACTIVATE, ExecWait},       {"CloseAfter", Pt_CB_ACTIVATE, ExecClose},
  };
  ps::Attach(gSys, kCbs, sizeof kCbs / sizeof kCbs[0]);
  AttachKeyPane();
}

// A trend (204, 210): the trend chosen in the formats' directory (or typed), its arguments;
// the key for the trend viewer only.
void SetTrendFileSel() {
  // The name field takes what the link holds, 80 bytes (one CP866 byte a letter): a longer name
  // was cut into another without a word while the field showed it whole.
  SetLimit("TrendName", 80);
  SetLimit("Args", ArgsSize() - 1);
  ShowText("TrendName", GetText(20));
  ShowText("Args", GetText(102));
  if (PtWidget_t* sel = Sys("TrendSel")) {
    // The formats' directory and below only, its paths in UTF-8: a file above it has no name
    // the link can hold, and was refused without a word when chosen.
    DvlFileSelDirectory(sel, TrendFormats().c_str(), TrendFormats().c_str());
    PtSetResource(sel, Pt_ARG_FS_LBL_NAME, ps::Msg(30266).c_str(), 0);
  }
  static const ps::Cb kCbs[] = {{"TrendSel", Pt_CB_FS_SELECTION, TrendSel},
                                {"TrendName", Pt_CB_ACTIVATE, TrendName},
                                {"Args", Pt_CB_ACTIVATE, CommandArgs}};
  ps::Attach(gSys, kCbs, sizeof kCbs / sizeof kCbs[0]);
  if (GuDynType == 204) {
    AttachKeyPane();
  } else {
    for (const char* name : {"LKey", "KeySel", "KeyCode", "KeyClear"})
      if (PtWidget_t* w = Sys(name)) PtDestroyWidget(w);
  }
}

// Close the viewer (203), acknowledge alarms (205, 214): the key alone.
void SetupClose() { AttachKeyPane(); }

// The pane of the link type in the SysInfo container, filled from GstDynRec.
void SetupSysLink() {
  PtWidget_t* box = Sys("SysInfo");
  if (GuDynType == 999) {
    if (box != nullptr) CreateSearchPane(box);
    return;
  }
  if (GuDynType == 213) {
    GspBalloonInfo = BalloonRecord();
    ps::SetupBalloonInfo(box, true);
    AttachKeyPane();
    return;
  }
  const char* pane = nullptr;
  void (*setup)() = nullptr;
  switch (GuDynType) {
    case 201: pane = "MimicSelect", setup = SetupMimicSel; break;
    case 202: pane = "ExecuteCommand", setup = SetupExecComd; break;
    case 203: pane = "PxClose", setup = SetupClose; break;
    case 204: case 210: pane = "PxTrendSel", setup = SetTrendFileSel; break;
    case 205: case 214: pane = "PxAck", setup = SetupClose; break;
    default: return;
  }
  if (box == nullptr || ApCreateModule(pane, box, nullptr) == nullptr) return;
  DvlInitContainerText(box);
  setup();
}

}  // namespace

const char* KeyConv(uint16_t modifier, uint16_t key) {
  static char szKey[21];
  szKey[0] = '\0';
  if (modifier & 0xF000)
    for (const KeyName& k : kModTab)
      if (k.sym == modifier) snprintf(szKey, sizeof szKey, "%s", k.text);
  const size_t n = strlen(szKey);
  if ((key & 0xF000) || key == 0x20) {
    for (const KeyName& k : kKeyTab)
      if (k.sym == key) snprintf(szKey + n, sizeof szKey - n, "%s", k.text);
  } else if (key != 0) {
    snprintf(szKey + n, sizeof szKey - n, "%c", toupper(static_cast<unsigned char>(key)));
  }
  return szKey;
}

int CaptureShortcut(uint16_t sym, uint16_t cap, unsigned long mods) {
  // Keys typed into the fields are no shortcut: only a capture asked for takes one, whatever the
  // key (Enter too: a link may have it).
  if (!gKeyOneShot) return -2;
  if (gKeyMod == 0 && (mods & (Pk_KM_Shift | Pk_KM_Ctrl)) && (sym & 0xFF00) == 0xF000 &&
      (sym == 0xF0E1 || sym == 0xF0E2 || sym == 0xF0E3 || sym == 0xF0E4)) {
    gKeyMod = sym;
    return 0;
  }
  for (DynLinkNode* node = GstPS.links; node != nullptr; node = node->next)
    for (DynRec* r = node->first; r != nullptr; r = r->next)
      if (r->h.modifiers == gKeyMod && r->h.key == cap) {
        if (PtWidget_t* w = Sys("KeyCode")) PtSetResource(w, Pt_ARG_TEXT_STRING, ps::Msg(30451).c_str(), 0);
        return -1;
      }
  gKeyOneShot = 0;
  GstDynRec.h.modifiers = gKeyMod;
  gKeyMod = 0;
  GstDynRec.h.key = cap;
  return 1;
}

void ArmShortcutCapture() {
  gKeyOneShot = 1;
  gKeyMod = 0;
}
void DisarmShortcutCapture() {
  // Ended without a key: a key refused meanwhile is told no more, the key kept shown.
  if (gKeyOneShot && gSys != nullptr && PtWidgetIsAlive(gSys)) ShowKey();
  gKeyOneShot = 0;
  gKeyMod = 0;
}

PtWidget_t* OpenSystemLink() {
  GstPS.dialog_result = 0;
  DisarmShortcutCapture();
  gSys = ApCreateModule("SystemLink", nullptr, nullptr);
  if (gSys == nullptr) return nullptr;
  DvlInitContainerText(gSys);
  SetupSysLink();
  static const ps::Cb kCbs[] = {{"SysApply", Pt_CB_ACTIVATE, SysLinkApply},
                                {"SysCancel", Pt_CB_ACTIVATE, SysLinkCancel}};
  ps::Attach(gSys, kCbs, 2);
  static const PtRawCallback_t kRaw[] = {{Ph_EV_KEY, GetKeyEv, nullptr}};
  PtAddEventHandlers(gSys, kRaw, 1);
  PtRealizeWidget(gSys);
  return gSys;
}

void CloseSystemLink() {
  DisarmShortcutCapture();
  if (gSys != nullptr && PtWidgetIsAlive(gSys)) PtDestroyWidget(gSys);
  gSys = nullptr;
}

int SystemLinks(int reset) {
  if (reset && GstDynRec.h.type != static_cast<int32_t>(GuDynType)) {
    ClearDynRecord(&GstDynRec);
    if (GuDynType == 213) ps::BalloonInfoDefaults(BalloonRecord());
  }
  if (GuDynType == 206 || GuDynType == 207 || GuDynType == 209) return 1;
  if (OpenSystemLink() == nullptr) return -1;
  ps::ModalWait(gSys);
  gSys = nullptr;
  return GstPS.dialog_result;
}

void TakeLinkTemplate() {
  GstDynRec = GstLastDynRec;  // the template's field list passes to the working record
  ClearDynRecord(&GstLastDynRec);
  // A new object's link starts as the last one (its server, group, record, type and dynamics,
  // so that the next object is linked to the same record or to one picked beside it), but
  // without its shortcut: a key belongs to one link.
  GstDynRec.h.key = GstDynRec.h.modifiers = 0;
}

void AddLink(int x, int y) {
  GstPS.modified = 1;
  if (GstPS.event != EV_PRESS) return;
  GstPS.selected = nullptr;
  DrawGobsForExtent(&GstPS.area);
  Gob* gob = FindGobAt(x, y);
  if (gob == nullptr) return;
  GstPS.selected = gob;
  GstPS.link_id = gob->id;
  ps::ClearSelection();
  GstPS.area = gob->extent;
  GstPS.area.ul.x = static_cast<short>(GstPS.area.ul.x - 7), GstPS.area.ul.y = static_cast<short>(GstPS.area.ul.y - 7);
  GstPS.area.lr.x = static_cast<short>(GstPS.area.lr.x + 7), GstPS.area.lr.y = static_cast<short>(GstPS.area.lr.y + 7);
  DrawGobsForExtent(&GstPS.area);
  const std::string title = ps::Msg(30438);
  const char* tag = DvlDialogMenu(DrawFrameWindow(), title.c_str(), GszFont, "@BaseDynType");
  if (tag == nullptr) return;
  char choice = tag[0];
  const bool pasted = choice == 'P';
  if (choice == 'P') {
    choice = GstCopyDynRec.h.type > 200 ? 'S' : 'D';
    // A copied database link is the template of the one pasted; an action link is not the
    // template of any database link (its texts would be read as a server, group and record).
    if (choice == 'D') CopyDynRecord(&GstLastDynRec, &GstCopyDynRec);
    else GstDynRec = GstCopyDynRec, GstDynRec.fields = nullptr;
    // A shortcut belongs to one link: the new one starts without the copied link's.
    GstLastDynRec.h.key = GstLastDynRec.h.modifiers = 0;
    GstDynRec.h.key = GstDynRec.h.modifiers = 0;
  }
  if (choice == 'S') {
    char* menu = BuildDynDialForGob(gob->type);
    if (menu == nullptr) return;
    const char* type = DvlDoDialog(DrawFrameWindow(), nullptr, GszFont, menu);
    const int t = type != nullptr ? atoi(type) : 0;
    free(menu);
    if (t <= 200) return;
    GuDynType = static_cast<uint32_t>(t);
    // A new link starts as the last one of its type, but without its shortcut: a key belongs to
    // one link (the one last made or edited kept it, and two links answered one key).
    GstDynRec.h.key = GstDynRec.h.modifiers = 0;
    if (SystemLinks(1) == 1) {
      GstDynRec.h.type = t;
      PSAddDynRec(&GstPS.links, gob->id, gob, t, &GstDynRec);
      DrawEditArea();
    }
  }
  if (choice == 'D' && !pasted) {
    // An object that has a database link is asked about: that link edited (the dialog opens on
    // it, every field as it stands, and Apply puts it back in place) or another one added from
    // the template (one record filling it, another hiding it); closed, nothing is done.
    DynRec* had = nullptr;
    for (DynLinkNode* node = FindGobInDynRecList(GstPS.links, gob->id); node != nullptr; node = nullptr)
      for (DynRec* r = node->first; r != nullptr && had == nullptr; r = r->next)
        if (r->h.type == DYN_DB_LINK) had = r;
    if (had != nullptr) {
      const std::string edit = ps::Msg(29433), add = ps::Msg(29694), cancel = ps::Msg(30240);
      const int answer = PtAskQuestion(DrawFrameWindow(), "PanelSmith", ps::Msg(29445).c_str(), GszFont,
                                       edit.c_str(), add.c_str(), cancel.c_str(), 1);
      if (answer != 1 && answer != 2) return;
      if (answer == 1) {
        EditLink(had);
        DrawEditArea();
        return;
      }
    }
  }
  if (choice == 'D') {
    GuDynType = 0;
    TakeLinkTemplate();
    if (RunDBSelect(gob->type) == 1) {
      GstDynRec.h.type = DYN_DB_LINK;
      // The added record takes the field list itself: the template's copy is taken first, or
      // the next link would start with the record but none of its dynamics.
      DynField* kept = CopyFieldList(GstDynRec.fields);
      PSAddDynRec(&GstPS.links, gob->id, gob, DYN_DB_LINK, &GstDynRec);
      FreeFieldList(GstLastDynRec.fields);
      GstLastDynRec = GstDynRec;
      GstLastDynRec.fields = kept;
      FreeFieldList(GstDynRec.fields);  // left only when the record could not be added
      GstDynRec.fields = nullptr;
      DrawEditArea();
    } else {
      FreeFieldList(GstDynRec.fields);
      GstDynRec.fields = nullptr;
    }
  }
}

namespace {

PtWidget_t* gInfo = nullptr;

// The tree's items, in the order shown, each with the record it belongs to: the records last
// first, a database link followed by its field entries.
std::vector<std::pair<std::string, DynRec*>> gTreeItems;

void FillTree() {
  PtWidget_t* tree = ps::DialogWidget(gInfo, "DynTree");
  gTreeItems.clear();
  if (tree == nullptr || GspEditDynRec == nullptr) return;
  std::vector<DynRec*> records;
  for (DynRec* r = GspEditDynRec->first; r != nullptr; r = r->next) records.insert(records.begin(), r);
  for (DynRec* r : records) {
    gTreeItems.emplace_back(DynTreeText(r), r);
    for (const std::string& field : DynTreeFieldTexts(r)) gTreeItems.emplace_back("    " + field, r);
  }
  PtListDeleteAllItems(tree);
  for (const auto& item : gTreeItems) {
    const std::string text = ps::Utf8(item.first.c_str());
    const char* shown = text.c_str();
    PtListAddItems(tree, &shown, 1, 0);
  }
}

DynRec* RecordAt(int position) {
  return position >= 1 && position <= static_cast<int>(gTreeItems.size())
             ? gTreeItems[static_cast<size_t>(position - 1)].second
             : nullptr;
}

// The entry chosen in the tree. The list selects on the press; its menu comes with the release
// (or Enter), so that the release does not close the menu the press would open.
int gTreePos = 0;
int DynTreeSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (cb != nullptr) gTreePos = cb->item_pos;
  return Pt_CONTINUE;
}
int DynTreeChosen(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  PhEvent_t* event = info != nullptr ? info->event : nullptr;
  if (event == nullptr || gTreePos < 1 || GspEditDynRec == nullptr) return Pt_CONTINUE;
  if (event->type == Ph_EV_BUT_RELEASE) {
    auto* ptr = static_cast<PhPointerEvent_t*>(PhGetData(event));
    if (event->subtype != Ph_EV_RELEASE_REAL || ptr == nullptr || ptr->buttons != Ph_BUTTON_SELECT)
      return Pt_CONTINUE;
  } else if (event->type == Ph_EV_KEY) {
    auto* key = static_cast<PhKeyEvent_t*>(PhGetData(event));
    if (key == nullptr || !(key->key_flags & Pk_KF_Key_Down) ||
        (key->key_sym != Pk_Return && key->key_sym != Pk_KP_Enter))
      return Pt_CONTINUE;
  } else {
    return Pt_CONTINUE;
  }
  DynRec* record = RecordAt(gTreePos);
  gTreePos = 0;
  const char* tag = DvlDialogMenu(gInfo, nullptr, GszFont, "@EmdDynEdit");
  if (record != nullptr && tag != nullptr) DynTreeCommand(record, tag[0]);
  GstPS.dialog_result = 1;
  return Pt_END;
}
int DynTreeClose(PtWidget_t*, void*, PtCallbackInfo_t*) {
  GstPS.dialog_result = 1;
  return Pt_CONTINUE;
}

}  // namespace

void DynTreeCommand(DynRec* record, char command) {
  switch (command) {
    case 'C':
      CopyDynRecord(&GstCopyDynRec, record);
      break;
    case 'D':
      DelRecFromList(record);
      GstPS.modified = 1;
      break;
    case 'E':
      EditLink(record);
      break;
    case 'T':
      if (record->h.type == DYN_DB_LINK) {
        FreeFieldList(record->fields);
        record->fields = nullptr;
        DynDbLinkOf(record)->field_count = 0;
        GstPS.modified = 1;
      }
      break;
    default:
      break;
  }
}

namespace {

// The node whose records hold the record; NULL when none.
DynLinkNode* NodeOfDynRec(const DynRec* record) {
  for (DynLinkNode* n = GstPS.links; n != nullptr; n = n->next)
    for (const DynRec* r = n->first; r != nullptr; r = r->next)
      if (r == record) return n;
  return nullptr;
}

}  // namespace

Gob* FindGobPtrForDynRec(const DynRec* record) {
  const DynLinkNode* node = NodeOfDynRec(record);
  return node != nullptr ? FindGobId(node->uGobId, &GstPS.drawing) : nullptr;
}

int DelDynRecInList(DynRec** records, DynRec* record) {
  DynRec** at = records;
  while (*at != nullptr && *at != record) at = &(*at)->next;
  if (*at == nullptr) return 0;
  *at = record->next;
  record->next = nullptr;
  FreeDynRecList(record);
  return 1;
}

void DelRecFromList(DynRec* record) {
  DynLinkNode* node = NodeOfDynRec(record);
  if (node == nullptr || !DelDynRecInList(&node->first, record)) return;
  if (node->uNumDynLinks > 0) --node->uNumDynLinks;
  if (node->first != nullptr) return;
  if (node->prev != nullptr) node->prev->next = node->next;
  else GstPS.links = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  node->next = node->prev = nullptr;
  if (GspEditDynRec == node) GspEditDynRec = nullptr;
  FreeDynamix(&node);
}

void ClearDynRecord(DynRec* record) { *record = DynRec{}; }

void CopyDynRecord(DynRec* to, const DynRec* from) {
  if (to == from) return;
  FreeFieldList(to->fields);
  *to = *from;
  to->next = nullptr;
  to->fields = CopyFieldList(from->fields);
}

void EditLink(DynRec* record) {
  // The object owning the record is the one whose link the dialog edits.
  Gob* gob = FindGobPtrForDynRec(record);
  if (gob == nullptr) return;
  GstPS.link_id = gob->id;
  const int t = record->h.type;
  if (t == DYN_DB_LINK) {
    GstDynRec = *record;
    GstDynRec.fields = CopyFieldList(record->fields);
    if (RunDBSelect(gob->type) == 1) {
      FreeFieldList(record->fields);
      memcpy(record->data, GstDynRec.data, sizeof record->data);
      record->h = GstDynRec.h;
      record->fields = GstDynRec.fields;
      GstPS.modified = 1;
    } else {
      FreeFieldList(GstDynRec.fields);
    }
    GstDynRec.fields = nullptr;
  } else if (t >= 201 && t != 206 && t != 207 && t != 209) {
    GuDynType = static_cast<uint32_t>(t);
    GstDynRec = *record;
    GstDynRec.fields = nullptr;
    if (SystemLinks(0) == 1) {
      const int32_t length = record->h.length;
      memcpy(record->data, GstDynRec.data, sizeof record->data);
      record->h = GstDynRec.h;
      record->h.length = length;
      GstPS.modified = 1;
    }
  }
}

int ShowDynData(int x, int y) {
  Gob* gob = FindGobAt(x, y);
  if (gob == nullptr) return 0;
  DynLinkNode* node = FindGobInDynRecList(GstPS.links, gob->id);
  if (node == nullptr || node->first == nullptr) return 0;
  GstPS.info_id = gob->id;
  GstPS.info = gob;
  GspEditDynRec = node;
  GstPS.dialog_result = 0;
  gInfo = ApCreateModule("DispDynInfo", nullptr, nullptr);
  if (gInfo == nullptr) return 1;
  DvlInitContainerText(gInfo);
  FillTree();
  static const ps::Cb kCbs[] = {{"DynTree", Pt_CB_SELECTION, DynTreeSel},
                                {"DynClose", Pt_CB_ACTIVATE, DynTreeClose}};
  ps::Attach(gInfo, kCbs, 2);
  // Escape closes the list as its button does; Enter stays with the tree (an entry's menu).
  PtDialogButtons(gInfo, nullptr, ps::DialogWidget(gInfo, "DynClose"));
  gTreePos = 0;
  if (PtWidget_t* tree = ps::DialogWidget(gInfo, "DynTree")) {
    static const PtRawCallback_t kRaw[] = {{Ph_EV_BUT_RELEASE | Ph_EV_KEY, DynTreeChosen, nullptr}};
    PtAddEventHandlers(tree, kRaw, 1);
  }
  PtRealizeWidget(gInfo);
  ps::ModalWait(gInfo);
  gInfo = nullptr;
  DrawGobsForExtent(nullptr);
  return 1;
}

std::string DynTreeText(const DynRec* r) {
  char text[256];
  if (r->h.type > 200) {
    const DynToGobEntry* row = FindGobToDynData(r->h.type);
    const int t = r->h.type;
    if (t == 208 || t == 211 || t == 212 || t < 201 || t > 214 || row == nullptr) {
      snprintf(text, sizeof text, "type %d unknown", t);
      return text;
    }
    const char* s20 = reinterpret_cast<const char*>(r->data);
    if (t == 201 || t == 204 || t == 210)
      snprintf(text, sizeof text, "%-s -> %-.80s", row->label.c_str(), s20);
    else if (t == 202)
      snprintf(text, sizeof text, "%-s -> %-20.80s -> %-20.120s", row->label.c_str(), s20,
               reinterpret_cast<const char*>(r->data) + 81);
    else
      snprintf(text, sizeof text, "%-s", row->label.c_str());
    return text;
  }
  const auto* link = reinterpret_cast<const DynDbLink*>(r->data);
  if (link->record_type == 0 || link->record_type == 255) {
    snprintf(text, sizeof text, "%.12s -> %.80s -> -> %.80s", link->server, link->group, link->record);
    return text;
  }
  // The record type by the server's name for it (the standard ones in the user's language),
  // its number when the server does not answer.
  char* name = RecordTypeName(link->server, link->record_type);
  std::string type = name != nullptr ? name : std::to_string(link->record_type);
  free(name);
  static const char* const kStandard[] = {"Numeric", "Logical", "Text", "Accumulator", "Status"};
  for (int i = 0; i < 5; ++i)
    if (type == kStandard[i]) type = Utf8ToCp866(ps::Msg(30161 + i).c_str());
  snprintf(text, sizeof text, "%.12s -> %.80s -> %s -> %.80s", link->server, link->group,
           type.c_str(), link->record);
  return text;
}

std::vector<std::string> DynTreeFieldTexts(const DynRec* r) {
  std::vector<std::string> texts;
  if (r->h.type != DYN_DB_LINK) return texts;
  const auto* link = reinterpret_cast<const DynDbLink*>(r->data);
  const int type = link->indirect_type != 0 ? link->indirect_type : link->record_type;
  for (const DynField* f = r->fields; f != nullptr; f = f->next) {
    const DynToGobEntry* row = FindGobToDynData(f->e.dyn_type);
    int n = 0;
    auto* d = row != nullptr
                  ? static_cast<const uint8_t*>(GetFieldData(link->server, type, f->e.field, 1, &n))
                  : nullptr;
    if (d == nullptr || n < 1) continue;
    char name[FieldDefImage::NameSize + 1] = {};
    memcpy(name, d + FieldDefImage::Name, FieldDefImage::NameSize);
    texts.push_back(row->label + " -> " + DvlFieldNameText(name));
  }
  return texts;
}

int DoSearchAndReplace(const char* srch_server, const char* srch_group, const char* repl_server,
                       const char* repl_group) {
  // A replacement longer than a link holds is told and refused, the links left as they are:
  // cut, it would name another server or group.
  if ((repl_server[0] != '\0' && !ps::NameFits(repl_server, sizeof(DynDbLink::server))) ||
      (repl_group[0] != '\0' && repl_group[0] != '*' &&
       !ps::NameFits(repl_group, sizeof(DynDbLink::group))))
    return 0;
  int changed = 0;
  for (DynLinkNode* node = GstPS.links; node != nullptr; node = node->next)
    for (DynRec* r = node->first; r != nullptr; r = r->next) {
      if (r->h.type != DYN_DB_LINK) continue;
      auto* link = reinterpret_cast<DynDbLink*>(r->data);
      if (link->record_type == 0 || link->record_type == 255) continue;
      if (strcmp(link->server, srch_server) != 0 && srch_server[0] != '*') continue;
      if (repl_server[0] != '\0' && strcmp(repl_server, srch_server) != 0) {
        snprintf(link->server, sizeof link->server, "%s", repl_server);
        ++changed;
      }
      const bool group_matches =
          (srch_group[0] != '\0' && strcmp(srch_group, link->group) == 0) || srch_group[0] == '*';
      if (group_matches && repl_group[0] != '\0' && repl_group[0] != '*') {
        snprintf(link->group, sizeof link->group, "%s", repl_group);
        ++changed;
      }
    }
  GuDynType = 0;
  return changed;
}

void GroupSearchAndReplace() {
  GuDynType = 999;
  if (OpenSystemLink() != nullptr) {
    ps::ModalWait(gSys);
    gSys = nullptr;
    std::string names[4];
    const std::string* shown[4] = {&GszSrchServer, &GszSrchGroup, &GszReplServer, &GszReplGroup};
    bool taken = GstPS.dialog_result == 1;
    for (int i = 0; i < 4 && taken; ++i) taken = ps::TypedName(*shown[i], 0, &names[i]);
    // Links replaced are a change of the mimic: New, Open and Exit ask before it is lost.
    if (taken && DoSearchAndReplace(names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str()) > 0)
      GstPS.modified = 1;
  }
  GuDynType = 0;
}
