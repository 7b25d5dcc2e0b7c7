// The File menu of PanelSmith (new, open, save, save as, details, delete, load and save a bare
// drawing file, exit), the save prompt, and the mimic details dialog MimicDet.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "client/msgtext.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "mimic/objects/gobfile.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "suite/dvlfont.h"
#include "suite/dvlnodesel.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvmsg.h"

int GbInDialog;
void (*GPanelSmithExit)(int status) = [](int status) { PtExit(status); };

namespace {

PtWidget_t* gDet = nullptr;
bool gDetApplied = false;  // the details dialog last run ended by Apply

// The canvas title: text 30445 with the mimic's name and title.
void CanvasTitle() {
  PtWidget_t* canvas = DrawFrameWindow();
  if (canvas == nullptr) return;
  char text[256];
  QvFormatMsg(text, sizeof text, 30445, GstPS.mimic.name, GstPS.mimic.title);
  PtSetResource(canvas, Pt_ARG_WINDOW_TITLE, ps::Utf8(text).c_str(), 0);
}

void Fresh() {
  CanvasTitle();
  SetMode("2");
  TmpSetDrawingSize(DrawFrameWindow(), &GstPS.drawing);
  DrawGobsForExtent(nullptr);
  GstPS.modified = 0;
}

// The links read come out in the reverse order of their file; the editor keeps them in the
// file's order, which a save writes back. The viewer acts on a mimic's links in the order it reads
// them (of two objects with one hot key the first acts; a group's colour and a member's own, the
// one applied last shows), so an unchanged save keeps that order and the file's bytes.
void InFileOrder(DynLinkNode** list) {
  DynLinkNode* turned = nullptr;
  for (DynLinkNode* node = *list; node != nullptr;) {
    DynLinkNode* next = node->next;
    node->next = turned;
    node->prev = nullptr;
    if (turned != nullptr) turned->prev = node;
    turned = node;
    node = next;
  }
  *list = turned;
}

// A box of a numbered text (CP866, formatted with the argument) over the Tools window.
// The argument (a mimic's name in CP866, or a drawing's path as it is on disk: an installation
// under "Завод — 1" with CP866 names below it) is turned into UTF-8 apart from the text.
void Tell(int number, const char* argument = nullptr) {
  const std::string text = QvFormatUtf8(Qvmsgtxt(number, nullptr, nullptr, 0),
                                        argument != nullptr ? PathToUtf8(argument).c_str() : nullptr);
  PtMessageBox(ToolsWindow(), "PanelSmith", text.c_str(), GszFont, ps::Msg(30241).c_str());
}

// Whether the user says to replace the mimic or drawing file of a name already there; No is
// the default.
bool AskReplace(PtWidget_t* over) {
  return PtAskQuestion(over, "PanelSmith", ps::Msg(29414).c_str(), GszFont, Yes, No, nullptr, 2) ==
         1;
}

// The mimic whose links file could not be read whole when it was opened: saving it under its
// name replaces that file by the links read, which is asked first. Empty when none.
std::string gLinksReadInPart;

// Saves the mimic. A failed save is told in a box and the drawing stays as it is, changed,
// with what can be undone; a save made empties the undo buffer when asked.
bool SaveNow(bool clear_undo) {
  if (!ps::MayChange()) {
    GstPS.modified = 1;
    return false;
  }
  // A name the mimic menus cannot hold is not saved: the mimic could not be chosen again.
  if (!MimicNameFitsMenu(GstPS.mimic.name)) {
    Tell(29419, GstPS.mimic.name);
    GstPS.modified = 1;
    return false;
  }
  if (!gLinksReadInPart.empty() && gLinksReadInPart == GstPS.mimic.name) {
    char text[512];
    QvFormatMsg(text, sizeof text, 29435, GstPS.mimic.name);
    if (PtAskQuestion(ToolsWindow(), "PanelSmith", ps::Utf8(text).c_str(), GszFont, Yes, No,
                      nullptr, 2) != 1) {
      GstPS.modified = 1;
      return false;
    }
  }
  if (SaveDynamix(ToolsWindow(), nullptr) == 1) {
    GstPS.modified = 0;
    if (gLinksReadInPart == GstPS.mimic.name) gLinksReadInPart.clear();
    if (clear_undo) ClearUndoBuf();
    return true;
  }
  GstPS.modified = 1;
  Tell(29415, GstPS.mimic.name);
  return false;
}

// The save prompt of new, open, load and exit: whether the command may go on. It stops when
// the question is not answered, or the answer was to save and the mimic was not saved. A
// messages file without the question's text (or with an empty one) gets it in these words:
// left unasked, it was never answered, and the editor could not be left nor another mimic
// opened.
bool SavePrompt(bool clear_undo_when_saving = false) {
  if (!GstPS.modified) return true;
  const int answer = DvlAskMsg(nullptr, 29750, "Мнемосхема изменена. Сохранить?", "PanelSmith",
                               Yes, No, nullptr, GszFont);
  if (answer == 2) return true;
  if (answer != 1) return false;
  if (GstPS.mimic.name[0] == '\0') MimicMenuDialog();
  if (GstPS.mimic.name[0] == '\0') return false;
  return SaveNow(clear_undo_when_saving);
}

// A choice from the mimic menu of every mimic of the index; "" when none was chosen.
std::string ChooseMimic() {
  char* menu = BuildMimicMenu(GszServer, 255);
  if (menu == nullptr || menu[0] == '\0') {
    free(menu);
    return {};
  }
  const std::string title = ps::Msg(30437);
  const char* tag = DvlDoDialog(ToolsWindow(), title.c_str(), GszFont, menu);
  std::string name = tag != nullptr ? tag : "";
  free(menu);
  return name;
}

std::string ChooseFile(int title, int b1, int b2) {
  PtFileSelectionInfo_t info{};
  const std::string t = ps::Msg(title), one = ps::Msg(b1), two = ps::Msg(b2);
  // The selector takes its directory in UTF-8, as it shows it: the pictures' directory as the
  // system holds it (CP866 names, or UTF-8 ones such as "Завод — 1", each directory in its own)
  // given as it stands named none when its path has a Cyrillic letter.
  const std::string root = PathToUtf8(DovrelPictPath());
  if (PtFileSelection(ToolsWindow(), nullptr, t.c_str(), root.c_str(), "*.dvp", one.c_str(),
                      two.c_str(), nullptr, &info, 0) != 0 ||
      info.ret != Pt_FSDIALOG_BTN1)
    return {};
  // The selector's path is UTF-8: a drawing is read and written by its name on disk.
  return ps::ChosenPath(info.path, ".dvp");
}

bool Save() {
  if (GstPS.mimic.name[0] == '\0') MimicMenuDialog();
  if (GstPS.mimic.name[0] == '\0') return false;
  return SaveNow(true);
}

}  // namespace

bool IsMimicFileName(const char* name) {
  return name != nullptr && name[0] != '\0' && strchr(name, '/') == nullptr &&
         strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

bool SplitPath(const char* path, char* directory, size_t dsize, char* name, size_t nsize) {
  std::string p = path != nullptr ? path : "";
  const size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "." : p.substr(0, slash);
  std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
  if (dir.empty()) dir = "/";
  // Only a final ".dvp" goes: a.b.dvp is the drawing a.b, not a.
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".dvp") == 0) base.resize(base.size() - 4);
  // A part that does not fit is refused, both parts left empty: cut, it would name another file.
  if (dir.size() >= dsize || base.size() >= nsize) {
    if (dsize > 0) directory[0] = '\0';
    if (nsize > 0) name[0] = '\0';
    return false;
  }
  memcpy(directory, dir.c_str(), dir.size() + 1);
  memcpy(name, base.c_str(), base.size() + 1);
  return true;
}

int OpenMimic(const char* name) {
  MimicRec record{};
  if (!IsMimicFileName(name) || GetMimicData(&record, name) != 1) return 0;
  MimicDrawing drawing{};
  drawing.header.background = GstPS.drawing.header.background;
  uint32_t last = 0;
  ps::TakeSymbolRoot();  // a refused one is told: the drawing opens without its symbols
  if (LoadDrawing(&drawing, DovrelPictPath(), name, &last) != 1) {
    ClearList(&drawing.head, &drawing.tail);
    return 0;
  }
  // Loaded: only now does the current mimic go.
  FreeDynamix(&GstPS.links);
  FreeDrawing();
  GstPS.drawing = drawing;
  GstPS.mimic = record;
  GstPS.last_id = last;
  gLinksReadInPart.clear();
  const bool whole = LoadDynRecs(&GstPS.links, name, &GstPS.drawing) == 1;
  InFileOrder(&GstPS.links);
  MimicBackgroundColor = GstPS.drawing.header.background;
  Fresh();
  if (!whole) {
    gLinksReadInPart = name;
    Tell(29434, name);
  }
  return 1;
}

int LoadDrawingFile(const char* path) {
  char directory[PATH_MAX], name[NAME_MAX + 1];
  if (!SplitPath(path, directory, sizeof directory, name, sizeof name)) return 0;
  MimicDrawing drawing{};
  drawing.header.background = GstPS.drawing.header.background;
  uint32_t last = 0;
  ps::TakeSymbolRoot();
  if (LoadDrawing(&drawing, directory, name, &last) != 1) {
    ClearList(&drawing.head, &drawing.tail);
    return 0;
  }
  FreeDynamix(&GstPS.links);
  FreeDrawing();
  GstPS.drawing = drawing;
  GstPS.last_id = last;
  MimicBackgroundColor = GstPS.drawing.header.background;
  TmpSetDrawingSize(DrawFrameWindow(), &GstPS.drawing);
  DrawGobsForExtent(nullptr);
  return 1;
}

int SaveDrawingFile(const char* path) {
  char directory[PATH_MAX], name[NAME_MAX + 1];
  if (!SplitPath(path, directory, sizeof directory, name, sizeof name)) return 0;
  ps::GaugesAsOpened();
  return SaveDrawing(&GstPS.drawing, directory, name);
}

void DeleteMimic() {
  const std::string name = ChooseMimic();
  MimicRec record{};
  if (name.empty() || GetMimicData(&record, name.c_str()) != 1) return;
  char text[512];
  QvFormatMsg(text, sizeof text, 30442, record.title, record.name);
  auto ask = [](const char* question) {
    return PtAskQuestion(ToolsWindow(), "PanelSmith", ps::Utf8(question).c_str(), GszFont, Yes, No,
                         nullptr, 2) == 1;
  };
  if (!ask(text) || !IsMimicFileName(name.c_str()) || !ps::MayChange()) return;
  // The files go only once the index no longer names the mimic.
  if (DelMimicEntry(name.c_str()) != 1) {
    Tell(29429, name.c_str());
    return;
  }
  const std::string base = std::string(DovrelPictPath()) + "/" + name;
  // A file that stays (one already gone is no fault) is told with the reason.
  auto remove = [](const std::string& path) {
    if (unlink(path.c_str()) == 0 || errno == ENOENT) return;
    const std::string why = strerror(errno);
    std::string text(path.size() + why.size() + 512, '\0');
    QvFormatMsg(text.data(), static_cast<int>(text.size()), 29440, path.c_str(), why.c_str());
    PtMessageBox(ToolsWindow(), "PanelSmith", ps::Utf8(text.c_str()).c_str(), GszFont,
                 ps::Msg(30241).c_str());
  };
  if (ask(GetMsg(30443, nullptr)) && ps::MayChange()) remove(base + ".dyn");
  if (ask(GetMsg(30444, nullptr)) && ps::MayChange()) remove(base + ".dvp");
}

void NewMimic() {
  gLinksReadInPart.clear();
  FreeDynamix(&GstPS.links);
  FreeDrawing();
  GstPS.mimic = MimicRec{};
  GstPS.mimic_edit = MimicRec{};
  GstPS.drawing.header.width = 796;
  GstPS.drawing.header.height = 480;
  Fresh();
}

namespace {
int g_closing = 0;  // the question before the editor ends (and what it opens) stands

// The question before the editor ends, noted while it stands.
bool SavePromptToEnd() {
  ++g_closing;
  const bool go = SavePrompt(true);
  --g_closing;
  return go;
}
}  // namespace

void FileMenu(const char* tag) {
  if (tag == nullptr) return;
  GstPS.mimic_edit = GstPS.mimic;
  switch (tag[0]) {
    // The undo buffer goes once the drawing may go: a save that failed keeps it.
    case 'N':
      if (!SavePrompt()) break;
      ClearUndoBuf();
      NewMimic();
      break;
    case 'O':
      if (!SavePrompt()) break;
      ClearUndoBuf();
      LoadDynamix();
      break;
    case 'S':
      Save();
      break;
    case 'A': {
      // Cancelled, nothing is saved: the mimic stays under its name, changed as it was. The
      // name typed is the mimic's only once it is saved under it: a save refused or failed
      // leaves the mimic under its own name (the other details applied stay, changed), and the
      // next Save writes there.
      char kept[sizeof GstPS.mimic.name];
      memcpy(kept, GstPS.mimic.name, sizeof kept);
      if (MimicMenuDialog() && !Save() && strcmp(kept, GstPS.mimic.name) != 0) {
        memcpy(GstPS.mimic.name, kept, sizeof kept);
        CanvasTitle();
      }
      break;
    }
    case 'C':
      MimicMenuDialog();
      break;
    case 'D':
      DeleteMimic();
      break;
    case 'L': {
      if (!SavePrompt()) break;
      ClearUndoBuf();
      const std::string path = ChooseFile(30446, 30447, 30448);
      if (!path.empty() && !LoadDrawingFile(path.c_str())) Tell(29416, path.c_str());
      break;
    }
    case 'P':
      SaveIt();
      break;
    case 'E':
      // A mimic that was to be saved and was not keeps the editor open.
      if (SavePromptToEnd()) GPanelSmithExit(0);
      break;
    default:
      break;
  }
}

int LoadDynamix() {
  const std::string name = ChooseMimic();
  return name.empty() || OpenMimic(name.c_str()) == 1 ? 1 : 0;
}

void SaveIt() {
  std::string path = ChooseFile(30439, 30440, 30441);
  if (path.empty()) return;
  // The file written is the one the drawing is loaded from (the name cut at its first dot).
  char directory[PATH_MAX], name[NAME_MAX + 1];
  if (!SplitPath(path.c_str(), directory, sizeof directory, name, sizeof name)) {
    Tell(29417, path.c_str());
    return;
  }
  const std::string target = std::string(directory) + "/" + name + ".dvp";
  if (access(target.c_str(), F_OK) == 0 && !AskReplace(ToolsWindow())) return;
  if (ps::MayChange() && SaveDrawingFile(path.c_str()) != 1) Tell(29417, path.c_str());
}

bool CloseAllAsking() { return g_closing > 0; }

void CloseAll() {
  GstPS.mimic_edit = GstPS.mimic;
  if (!SavePromptToEnd()) return;
  if (PtWidget_t* canvas = DrawFrameWindow()) PtDestroyWidget(canvas);
  GPanelSmithExit(0);
}

// ---- The details dialog ------------------------------------------------------------------------

namespace {

struct Toggle {
  const char* name;
  uint32_t bit;
};
constexpr Toggle kToggles[] = {
    {"WindowPinned", 0x0001},     {"WindowResizeable", 0x0002}, {"CloseWhenCovered", 0x0004},
    {"TitleBar", 0x0008},         {"WindowNotMoveable", 0x0010}, {"Exclusive", 0x0020},
    {"Front", 0x0080},            {"BigCursor", 0x0100},       {"OneOnly", 0x0200},
    {"LocalDisplayOffset", 0x0400}, {"Hidden", 0x8000},
};

PtWidget_t* Det(const char* name) { return ps::DialogWidget(gDet, name); }

// Whether a mimic of the name is there: named in the index, or its drawing or links on disk.
bool MimicExists(const char* name) {
  MimicRec record{};
  const std::string base = std::string(DovrelPictPath()) + "/" + name;
  return GetMimicData(&record, name) == 1 || access((base + ".dvp").c_str(), F_OK) == 0 ||
         access((base + ".dyn").c_str(), F_OK) == 0;
}

// Every toggle of the dialog: its bit of the window flags.
int ToggleCb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  for (const Toggle& t : kToggles)
    if (strcmp(ApName(w), t.name) == 0) DvlGetAndSetFlag(w, &GstPS.mimic_edit.windowFlags, t.bit);
  return Pt_CONTINUE;
}

void CopyText(char* field, size_t size, PtWidget_t* w, PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  const char* text = cb != nullptr ? cb->text : nullptr;
  if (text == nullptr) PtGetResource(w, Pt_ARG_TEXT_STRING, &text, 0);
  if (text == nullptr) text = "";
  unc_to_cp866(text, field, static_cast<int>(size));
  field[size - 1] = '\0';
}
int ChgMimicName(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  CopyText(GstPS.mimic_edit.name, sizeof GstPS.mimic_edit.name, w, info);
  return Pt_CONTINUE;
}
int ChgMenuName(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  CopyText(GstPS.mimic_edit.title, sizeof GstPS.mimic_edit.title, w, info);
  return Pt_CONTINUE;
}
long NumberOf(PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtNumericIntegerCallback_t*>(info->cbdata) : nullptr;
  return cb != nullptr ? cb->numeric_value : 0;
}
// The offsets are 16-bit and the drawing's size is read back within kGobFileMinimumSize and
// kGobFileMaximumSize: the fields go no further (OpenMimicDet), and a number past them is held
// at the end rather than wrapped (70000 would be a width of 4464).
int16_t Offset(PtCallbackInfo_t* info) {
  return static_cast<int16_t>(std::clamp<long>(NumberOf(info), INT16_MIN, INT16_MAX));
}
int16_t Size(PtCallbackInfo_t* info) {
  return static_cast<int16_t>(std::clamp<long>(NumberOf(info), kGobFileMinimumSize, kGobFileMaximumSize));
}
int SetXOffset(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  GstPS.mimic_edit.xOffset = Offset(info);
  return Pt_CONTINUE;
}
int SetYOffset(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  GstPS.mimic_edit.yOffset = Offset(info);
  return Pt_CONTINUE;
}
int SetUpdateRate(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  GstPS.mimic_edit.updatePeriod = static_cast<int32_t>(NumberOf(info));
  return Pt_CONTINUE;
}
int SetPicWidth(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  GstPS.edit_width = Size(info);
  return Pt_CONTINUE;
}
int SetPicHeight(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  GstPS.edit_height = Size(info);
  return Pt_CONTINUE;
}
void ShowAccess() {
  // The group's name as the engineer reads it (a level without a name shows its number).
  const std::string group = DvlUserGroupText(GszServer, GstPS.mimic_edit.accessLevel);
  if (PtWidget_t* w = Det("Access"))
    PtSetResource(w, Pt_ARG_TEXT_STRING, ps::Utf8(DvlUserGroupNameText(group.c_str()).c_str()).c_str(), 0);
}
int InitAccessMenu(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  const char* tag = DvlInitAccessMenu(w, "Access Level", GszFont, GszServer, DvlUserGroupNameText);
  if (tag != nullptr) {
    GstPS.mimic_edit.accessLevel = static_cast<int16_t>(atoi(tag));
    ShowAccess();
  }
  return Pt_CONTINUE;
}
// The nodes button shows the nodes the mimic is offered on ("1-4, 7"), "-" for none.
void ShowNodes() {
  PtWidget_t* button = Det("Nodes");
  if (button == nullptr) return;
  std::string text;
  const uint8_t* bits = GstPS.mimic_edit.nodeBits;
  auto on = [&](int node) { return (bits[(node - 1) / 8] >> ((node - 1) % 8)) & 1; };
  for (int node = 1; node <= 256; ++node) {
    if (!on(node)) continue;
    int last = node;
    while (last < 256 && on(last + 1)) ++last;
    if (!text.empty()) text += ", ";
    text += std::to_string(node);
    if (last > node) text += (last > node + 1 ? "-" : ", ") + std::to_string(last);
    node = last;
  }
  if (text.size() > 40) text = text.substr(0, text.rfind(',', 40)) + ", ...";
  PtSetResource(button, Pt_ARG_TEXT_STRING, text.empty() ? "-" : text.c_str(), 0);
}
int SetNodeAccess(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  const std::string title = ps::Msg(29657), cancel = ps::Msg(29658), apply = ps::Msg(29659);
  uint32_t bits[kNodeBitmapWords];
  memcpy(bits, GstPS.mimic_edit.nodeBits, sizeof bits);
  PhArea_t area{};
  PtWidgetArea(w, &area);
  const PhPoint_t at{area.pos.x, static_cast<short>(area.pos.y + area.size.h)};
  // The node selector takes CP866 texts.
  if (DvlNodeSel(gDet, Utf8ToCp866(title.c_str()).c_str(), GszFontB,
                 Utf8ToCp866(cancel.c_str()).c_str(), Utf8ToCp866(apply.c_str()).c_str(), bits, 0,
                 0xFF0000, 0xC0C0C0, 2, &at) == 1) {
    memcpy(GstPS.mimic_edit.nodeBits, bits, sizeof bits);
    ShowNodes();
  }
  return Pt_CONTINUE;
}
int ApplyMimicDetails(PtWidget_t*, void*, PtCallbackInfo_t*) {
  // A name typed longer than the index holds stays in the dialog, refused: cut, it would be the
  // name of another mimic.
  // The name and the title are taken as shown, whole: one with a character that has no code is
  // refused in words as well (converted, the menus and the title showed other letters).
  struct Shown {
    const char* field;
    char* kept;
    size_t size;
  };
  const Shown kShown[] = {{"MimicName", GstPS.mimic_edit.name, sizeof GstPS.mimic_edit.name},
                          {"MenuNameAndTitle", GstPS.mimic_edit.title, sizeof GstPS.mimic_edit.title}};
  for (const Shown& f : kShown) {
    const char* typed = nullptr;
    if (PtWidget_t* field = Det(f.field)) PtGetResource(field, Pt_ARG_TEXT_STRING, &typed, 0);
    if (typed == nullptr) continue;
    std::string cp866;
    if (!ps::TypedName(typed, f.size, &cp866)) return Pt_CONTINUE;
    snprintf(f.kept, f.size, "%s", cp866.c_str());
  }
  // A mimic name is one file name: anything else stays in the dialog, refused.
  if (GstPS.mimic_edit.name[0] != '\0' && !IsMimicFileName(GstPS.mimic_edit.name)) {
    const std::string text = ps::Msg(29412);
    PtMessageBox(gDet, "PanelSmith", text.c_str(), GszFont, ps::Msg(30241).c_str());
    return Pt_CONTINUE;
  }
  // The name of another mimic: its drawing, links and index record would be replaced by the
  // next save; that is asked, and the default answer keeps the dialog open.
  if (GstPS.mimic_edit.name[0] != '\0' &&
      strcmp(GstPS.mimic_edit.name, GstPS.mimic.name) != 0 &&
      MimicExists(GstPS.mimic_edit.name) && !AskReplace(gDet))
    return Pt_CONTINUE;
  // The dialog edits copies: only what Apply puts in place changes the mimic, and that is
  // marked changed so that exit, New and Open ask before it is lost.
  bool changed = false;
  if (GstPS.mimic_edit.name[0] != '\0') {
    changed = memcmp(&GstPS.mimic, &GstPS.mimic_edit, sizeof GstPS.mimic) != 0;
    GstPS.mimic = GstPS.mimic_edit;
  }
  if (GstPS.edit_width != GstPS.drawing.header.width ||
      GstPS.edit_height != GstPS.drawing.header.height) {
    GstPS.drawing.header.width = GstPS.edit_width;
    GstPS.drawing.header.height = GstPS.edit_height;
    TmpSetDrawingSize(DrawFrameWindow(), &GstPS.drawing);
    DrawGobsForExtent(nullptr);
    changed = true;
  }
  if (changed) GstPS.modified = 1;
  gDetApplied = true;
  CanvasTitle();
  GbInDialog = 0;
  return Pt_CONTINUE;
}
int CancelMimicDialog(PtWidget_t*, void*, PtCallbackInfo_t*) {
  GbInDialog = 0;
  return Pt_CONTINUE;
}
int CloseCb(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  auto* wm = info != nullptr ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (wm != nullptr && wm->event_f == Ph_WM_CLOSE) CancelMimicDialog(w, data, info);
  return Pt_CONTINUE;
}

}  // namespace

PtWidget_t* OpenMimicDet() {
  GbInDialog = 1;
  gDet = ApCreateModule("MimicDet", nullptr, nullptr);
  if (gDet == nullptr) {
    GbInDialog = 0;
    return nullptr;
  }
  DvlInitContainerText(gDet);
  // The bold variant of the program's font, and the dialog arranged for the font.
  if (GszFontB[0] == '\0') FontMakeStrE(GszFontB, GszFont, "b");
  if (FontGetCoeff(GszFont) > 1) {
    FontChangePropDim(gDet, FontGetCoeff(GszFont));
    FontArrangeWindow(gDet, GszFont, nullptr);
  }
  // A drawing is read back at least kGobFileMinimumSize and at most kGobFileMaximumSize wide
  // and high: its size fields go no further.
  for (const char* name : {"PicWidth", "PicHeight", "XOffset", "YOffset"}) {
    const bool offset = name[0] == 'X' || name[0] == 'Y';
    PtSetResource(Det(name), Pt_ARG_NUMERIC_MIN, offset ? INT16_MIN : kGobFileMinimumSize, 0);
    PtSetResource(Det(name), Pt_ARG_NUMERIC_MAX, offset ? INT16_MAX : kGobFileMaximumSize, 0);
  }
  // An update period of 0 stands for 1000 milliseconds: the field starts at 1.
  PtSetResource(Det("UpdateRate"), Pt_ARG_NUMERIC_MIN, 1, 0);
  // The title field takes what the index record holds (one CP866 byte a character).
  PtSetResource(Det("MenuNameAndTitle"), Pt_ARG_MAX_LENGTH,
                static_cast<long>(sizeof GstPS.mimic_edit.title - 1), 0);
  // A mimic not yet named shows its drawing and record too (a new one's size reads 796 x 480):
  // a field left as the picture has it would show a size, a period or a window setting the
  // mimic is then saved without.
  MimicRec& m = GstPS.mimic_edit;
  if (m.updatePeriod == 0) m.updatePeriod = 1000;
  PtSetResource(Det("MimicName"), Pt_ARG_TEXT_STRING, ps::Utf8(m.name).c_str(), 0);
  PtSetResource(Det("MenuNameAndTitle"), Pt_ARG_TEXT_STRING, ps::Utf8(m.title).c_str(), 0);
  GstPS.edit_width = GstPS.drawing.header.width;
  GstPS.edit_height = GstPS.drawing.header.height;
  ps::SetNumber(Det("PicWidth"), GstPS.edit_width);
  ps::SetNumber(Det("PicHeight"), GstPS.edit_height);
  ps::SetNumber(Det("XOffset"), m.xOffset);
  ps::SetNumber(Det("YOffset"), m.yOffset);
  ps::SetNumber(Det("UpdateRate"), m.updatePeriod);
  for (const Toggle& t : kToggles) ps::SetSet(Det(t.name), m.windowFlags & t.bit);
  ShowAccess();
  ShowNodes();
  static const ps::Cb kCbs[] = {
      {"MimicName", Pt_CB_TEXT_CHANGED, ChgMimicName},
      {"MenuNameAndTitle", Pt_CB_TEXT_CHANGED, ChgMenuName},
      {"Access", Pt_CB_ACTIVATE, InitAccessMenu},
      {"UpdateRate", Pt_CB_NUMERIC_CHANGED, SetUpdateRate},
      {"XOffset", Pt_CB_NUMERIC_CHANGED, SetXOffset},
      {"YOffset", Pt_CB_NUMERIC_CHANGED, SetYOffset},
      {"PicWidth", Pt_CB_NUMERIC_CHANGED, SetPicWidth},
      {"PicHeight", Pt_CB_NUMERIC_CHANGED, SetPicHeight},
      {"Nodes", Pt_CB_ACTIVATE, SetNodeAccess},
      {"Apply", Pt_CB_ACTIVATE, ApplyMimicDetails},
      {"Cancel", Pt_CB_ACTIVATE, CancelMimicDialog},
  };
  ps::Attach(gDet, kCbs, sizeof kCbs / sizeof kCbs[0]);
  for (const Toggle& t : kToggles)
    if (PtWidget_t* w = Det(t.name)) PtAddCallback(w, Pt_CB_ACTIVATE, ToggleCb, nullptr);
  PtSetResource(gDet, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE, Ph_WM_CLOSE);
  PtAddCallback(gDet, Pt_CB_WINDOW, CloseCb, nullptr);
  PtRealizeWidget(gDet);
  return gDet;
}

void CloseMimicDet() {
  if (gDet != nullptr && PtWidgetIsAlive(gDet)) PtDestroyWidget(gDet);
  gDet = nullptr;
}

bool MimicMenuDialog() {
  gDetApplied = false;
  if (OpenMimicDet() == nullptr) return false;
  // The editor's other windows take no input meanwhile: a mimic opened or begun from the Tools
  // window would take the drawing's place, and the details applied and saved would be the
  // other mimic's.
  PtBlockedList_t* blocked = PtBlockAllWindows(gDet, 0, 0);
  const int modal = PtModalStart();
  while (GbInDialog && PtWidgetIsAlive(gDet)) PtProcessEvent();
  PtModalEnd(modal);
  PtUnblockWindows(blocked);
  GbInDialog = 0;
  CloseMimicDet();
  return gDetApplied;
}

void DvlGetAndSetFlag(PtWidget_t* toggle, uint32_t* flags, uint32_t bit) {
  // The flags may be a packed record's: read and written through their bytes.
  uint32_t value;
  memcpy(&value, flags, sizeof value);
  value = ps::IsSet(toggle) ? value | bit : value & ~bit;
  memcpy(flags, &value, sizeof value);
}

// ---- The Progress dialog of a save --------------------------------------------------------------

ProgressInfo GstProgress;

namespace {
PtWidget_t* gProgress = nullptr;
PtBlockedList_t* gProgressBlocked = nullptr;
}  // namespace

int InitProgress(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  DvlInitContainerText(window);
  if (FontGetCoeff(GszFont) > 1) FontArrangeWindowF(window, GszFont, nullptr);
  if (PtWidget_t* w = ApGetWidgetPtr(window, "ProgressFile"))
    PtSetResource(w, Pt_ARG_TEXT_STRING, ps::Utf8(GstProgress.name).c_str(), 0);
  if (PtWidget_t* w = ApGetWidgetPtr(window, "ProgressDoing"))
    PtSetResource(w, Pt_ARG_TEXT_STRING, GstProgress.text, 0);
  if (PtWidget_t* timer = ApGetWidgetPtr(window, "ProgressTimer"))
    PtAddCallback(timer, Pt_CB_TIMER_ACTIVATE, ProgressUpdate, nullptr);
  ProgressUpdate(nullptr);
  return Pt_CONTINUE;
}

int ProgressUpdate(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (gProgress != nullptr)
    if (PtWidget_t* gauge = ApGetWidgetPtr(gProgress, "DispProgress"))
      PtSetResource(gauge, Pt_ARG_GAUGE_VALUE, GstProgress.percent, 0);
  return Pt_CONTINUE;
}

PtWidget_t* OpenProgress(PtWidget_t* over) {
  CloseProgress();
  gProgress = ApCreateModule("Progress", nullptr, nullptr);
  if (gProgress == nullptr) return nullptr;
  // Over the window of the calling widget.
  PtWidget_t* window = over != nullptr ? PtGetWindow(over) : ToolsWindow();
  if (window == nullptr) window = over;
  if (window != nullptr) {
    PhArea_t area{};
    PtWidgetArea(window, &area);
    PhPoint_t at{static_cast<short>(area.pos.x + 20), static_cast<short>(area.pos.y + 40)};
    PtSetResource(gProgress, Pt_ARG_POS, &at, 0);
  }
  InitProgress(gProgress);
  PtRealizeWidget(gProgress);
  gProgressBlocked = PtBlockAllWindows(gProgress, Ph_CURSOR_WAIT, 0);
  return gProgress;
}

void CloseProgress() {
  if (gProgressBlocked != nullptr) PtUnblockWindows(gProgressBlocked);
  gProgressBlocked = nullptr;
  if (gProgress != nullptr && PtWidgetIsAlive(gProgress)) PtDestroyWidget(gProgress);
  gProgress = nullptr;
}
