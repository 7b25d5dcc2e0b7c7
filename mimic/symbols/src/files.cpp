// PixelEdit's dialogs and symbol files: a new image, saving into a group of the symbol library,
// opening a symbol and the File menu.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "client/codepage.h"
#include "client/msgtext.h"
#include "mimic/symbols/pixeledit.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "toolkit/qvfiles.h"
#include "toolkit/qvlist.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvsymsel.h"

namespace {

// Save dialog state.
char RootPath_g[1025] = "";
// The chosen group and symbol (CP866) as typed or chosen, whole: a name longer than the
// symbol's own group and name take is refused when applied, never cut into another name.
std::string Group_g;
std::string Symbol_g;
int NewGroupFlag_g = 0;
int Button_g = 0;
int Pressed_g = 0;
PtWidget_t* gSaveDlg = nullptr;
PtWidget_t* gNewDlg = nullptr;
std::string gApplyText;  // the apply button's own text for the dialog

// Enter in a name field takes the name and saves, as the save button does: the fields act on
// Enter themselves, so that the dialog's own Enter never reached its default button. A new
// group typed saves once it is made (SaveAfterNewGroup_g); refused, the dialog stays.
int SaveAfterNewGroup_g = 0;
bool EnteredByKey(const PtCallbackInfo_t* info) {
  return info && info->reason_subtype == Pt_CB_ACTIVATE_KEY;
}
void PressSave() {
  Button_g = 0;
  Pressed_g = 1;
}

std::string Text(int number) { return PixelEdit_Text(number); }

constexpr int kMsgNotLoaded = 29416;  // the picture %s could not be loaded
constexpr int kMsgTooLong = 30265;    // the name %s is longer than %d characters
constexpr int kMsgNoCode = 27760;     // a name with a character CP866 has no code for

PtWidget_t* D(const char* name) { return gSaveDlg ? ApGetWidgetPtr(gSaveDlg, name) : nullptr; }

void Message(PtWidget_t* parent, int text) {
  PtMessageBox(parent, Text(30395).c_str(), Text(text).c_str(), nullptr, Text(30398).c_str());
}

// The longest group and symbol names the symbol keeps (CP866 bytes, a letter a byte): those a
// mimic's image object holds (a group of 48 letters, a symbol of 42), so that every symbol
// saved here can be placed on a mimic; a longer symbol name was saved and then refused by the
// mimic editor.
constexpr int kGroupMax = sizeof SymGroup_g - 1;
constexpr int kSymbolMax = 42;

// Whether the name (CP866) fits its limit; a longer one is told, named as typed.
bool NameFits(const std::string& name, int limit) {
  if (name.size() <= static_cast<size_t>(limit)) return true;
  char message[1024];
  QvFormatText(message, sizeof message, Text(kMsgTooLong).c_str(),
               Cp866ToUtf8(name.c_str()).c_str(), std::to_string(limit).c_str());
  PtMessageBox(gSaveDlg, Text(30395).c_str(), message, nullptr, Text(30398).c_str());
  return false;
}

// The names are CP866, the label UTF-8; an image not yet saved has no name to show.
void ShowSymbolName() {
  char text[160] = "";
  if (SymGroup_g[0] || SymName_g[0]) std::snprintf(text, sizeof text, "/%s/%s", SymGroup_g, SymName_g);
  PtSetResource(ApGetWidgetPtr(PixelEdit_base, "Sym_name"), Pt_ARG_TEXT_STRING,
                Cp866ToUtf8(text).c_str(), 0);
}

// A name from a widget (UTF-8) as it is kept and on disk (CP866).
std::string Kept(const std::string& utf8) { return Utf8ToCp866(utf8.c_str()); }

const char* Selected(PtWidget_t* list) {
  intptr_t n = 0;
  const auto* sel = static_cast<const unsigned short*>(PtGetData(list, Pt_ARG_SELECTION_INDEXES, &n));
  if (!sel || n < 1) return nullptr;
  intptr_t count = 0;
  const auto* items = static_cast<const char* const*>(PtGetData(list, Pt_ARG_ITEMS, &count));
  return items && sel[0] >= 1 && sel[0] <= count ? items[sel[0] - 1] : nullptr;
}

// Fills the list and chooses its first item; an empty list keeps the chosen name.
void Fill(PtWidget_t* list, const char* text, PtWidget_t* field, std::string* chosen) {
  short index = 1;
  if (UpdateListWidgetList(list, text, 1, 0, nullptr, &index, 0) < 0) return;
  PtListSelectPos(list, 1);
  if (const char* first = Selected(list)) *chosen = Kept(first);
  PtSetResource(field, Pt_ARG_TEXT_STRING, Cp866ToUtf8(chosen->c_str()).c_str(), 0);
}

// Whether the chosen symbol is one of the group's symbols (saving would replace it).
bool Replacing() {
  const std::string shown = Cp866ToUtf8(Symbol_g.c_str());
  return !Symbol_g.empty() && PtListItemPos(D("LstSymbols"), shown.c_str()) > 0;
}

// The apply button's text; a text that cannot be had leaves the picture's own.
void LabelApply(const std::string& text) {
  if (!text.empty()) PtSetResource(D("BtnApply"), Pt_ARG_TEXT_STRING, text.c_str(), 0);
}

// The apply button says what saving does with the chosen name: replace a symbol of the list,
// save a new one, or (no name yet) the dialog's own text.
void ShowReplacing() {
  if (Replacing())
    LabelApply(Text(30424));
  else
    LabelApply(!Symbol_g.empty() ? Text(30409) : gApplyText);
}

// The group's symbols are listed, none of them chosen: the name stays the one typed (or the
// image's own), so that an existing symbol is never taken for a new one's name.
void SetSymbolList() {
  const std::string whole = std::string(RootPath_g) + "/" + Group_g;
  const char* dir = whole.c_str();
  // Every symbol of the group is listed, however many (a list of its own size).
  std::unique_ptr<char, decltype(&free)> list(
      make_file_list(dir, nullptr, 10001, nullptr, ';', QV_LIST_FILES, nullptr, 1, 1), &free);
  PtListDeleteAllItems(D("LstSymbols"));
  short index = 0;
  UpdateListWidgetList(D("LstSymbols"), list ? list.get() : "", 1, 0, nullptr, &index, 0);
  PtSetResource(D("EbSymbName"), Pt_ARG_TEXT_STRING, Cp866ToUtf8(Symbol_g.c_str()).c_str(), 0);
  ShowReplacing();
}

void SetGroupList() {
  std::unique_ptr<char, decltype(&free)> list(
      make_file_list(RootPath_g, nullptr, 1001, nullptr, ';', QV_LIST_DIRS, nullptr, 0, 1), &free);
  if (list) Fill(D("LstGroups"), list.get(), D("EbGroupName"), &Group_g);
}

int GroupSelected(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* l = static_cast<PtListCallback_t*>(info->cbdata);
  if (!l || !l->item || info->reason_subtype != Pt_LIST_SELECTION_FINAL) return Pt_CONTINUE;
  std::string item = l->item;
  PtSetResource(D("EbGroupName"), Pt_ARG_TEXT_STRING, item.c_str(), 0);
  Group_g = Kept(item);
  SetSymbolList();
  return Pt_CONTINUE;
}

int SymbSelected(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* l = static_cast<PtListCallback_t*>(info->cbdata);
  if (!l || !l->item || info->reason_subtype != Pt_LIST_SELECTION_FINAL) return Pt_CONTINUE;
  std::string item = l->item;
  PtSetResource(D("EbSymbName"), Pt_ARG_TEXT_STRING, item.c_str(), 0);
  Symbol_g = Kept(item);
  ShowReplacing();
  return Pt_CONTINUE;
}

int GroupNameChanged(PtWidget_t* field, void*, PtCallbackInfo_t* info) {
  std::string text = PtGetString(field, Pt_ARG_TEXT_STRING);
  int pos = PtListItemPos(D("LstGroups"), text.c_str());
  if (pos > 0) {
    PtListSelectPos(D("LstGroups"), pos);
    Group_g = Kept(text);
    SetSymbolList();
    if (EnteredByKey(info)) PressSave();
  } else {
    NewGroupFlag_g = 1;
    SaveAfterNewGroup_g = EnteredByKey(info);
  }
  return Pt_CONTINUE;
}

int SymbNameChanged(PtWidget_t* field, void*, PtCallbackInfo_t* info) {
  std::string text = PtGetString(field, Pt_ARG_TEXT_STRING);
  int pos = PtListItemPos(D("LstSymbols"), text.c_str());
  if (pos > 0) PtListSelectPos(D("LstSymbols"), pos);
  Symbol_g = Kept(text);
  ShowReplacing();
  if (EnteredByKey(info)) PressSave();
  return Pt_CONTINUE;
}

// Every change of the typed name is the chosen name at once, and the apply button follows it.
int SymbNameTyped(PtWidget_t* field, void*, PtCallbackInfo_t*) {
  std::string text = PtGetString(field, Pt_ARG_TEXT_STRING);
  Symbol_g = Kept(text);
  ShowReplacing();
  return Pt_CONTINUE;
}

// Saving over a symbol of the group is asked for; the default answer keeps the symbol.
bool MayReplace() {
  if (!Replacing()) return true;
  return PtAskQuestion(gSaveDlg, Text(30395).c_str(), Text(30393).c_str(), nullptr,
                       Text(30424).c_str(), Text(30392).c_str(), nullptr, 2) == 1;
}

int ButtonPress(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  Button_g = static_cast<int>(reinterpret_cast<intptr_t>(data));
  Pressed_g = 1;
  return Pt_CONTINUE;
}

// The group field back to the list's selected group.
void RestoreGroupField() {
  const char* selected = Selected(D("LstGroups"));
  PtSetResource(D("EbGroupName"), Pt_ARG_TEXT_STRING, selected ? selected : "", 0);
}

// True when the typed group was made and chosen.
bool AddNewGroup() {
  // Names on disk are CP866: a character it has no code for would make another name.
  if (!Utf8HasCp866(PtGetString(D("EbGroupName"), Pt_ARG_TEXT_STRING))) {
    Message(gSaveDlg, kMsgNoCode);
    RestoreGroupField();
    return false;
  }
  const std::string typed = Kept(PtGetString(D("EbGroupName"), Pt_ARG_TEXT_STRING));
  int answer = PtAskQuestion(gSaveDlg, Text(30404).c_str(), Text(30405).c_str(), nullptr,
                             Text(30406).c_str(), Text(30407).c_str(), nullptr, 1);
  if (answer == 1) {
    if (!PixelEdit_ValidName(typed.c_str())) {
      Message(gSaveDlg, 30412);
    } else if (NameFits(typed, kGroupMax)) {
      std::string dir = std::string(RootPath_g) + "/" + typed;
      if (mkdir(dir.c_str(), 0777) != 0) {
        Message(gSaveDlg, 30408);
      } else {
        const std::string shown = Cp866ToUtf8(typed.c_str());
        const char* item = shown.c_str();
        PtListAddItems(D("LstGroups"), &item, 1, 0);
        int pos = PtListItemPos(D("LstGroups"), item);
        if (pos > 0) {
          PtListSelectPos(D("LstGroups"), pos);
          Group_g = typed;
          SetSymbolList();
          return true;
        }
      }
    }
  }
  RestoreGroupField();
  return false;
}

int NewDlg_Apply(PtWidget_t*, void*, PtCallbackInfo_t*) {
  static const int kFormats[] = {Pi_FORMAT_BMP, Pi_FORMAT_PNG, Pi_FORMAT_GIF};
  static const int kTypes[] = {Pg_IMAGE_DIRECT_888, Pg_IMAGE_DIRECT_8888, Pg_IMAGE_PALETTE_BYTE};
  long format = PtGetLong(ApGetWidgetPtr(gNewDlg, "CbImageFormat"), Pt_ARG_CBOX_SEL_ITEM);
  long type = PtGetLong(ApGetWidgetPtr(gNewDlg, "CbImageType"), Pt_ARG_CBOX_SEL_ITEM);
  long width = PtGetLong(ApGetWidgetPtr(gNewDlg, "NiImageWidth"), Pt_ARG_NUMERIC_VALUE);
  long height = PtGetLong(ApGetWidgetPtr(gNewDlg, "NiImageHeight"), Pt_ARG_NUMERIC_VALUE);
  bool valid = format >= 1 && format <= 3 && type >= 1 && type <= 3 && width >= 1 &&
               width <= PXE_NEW_MAX && height >= 1 && height <= PXE_NEW_MAX;
  PtDestroyWidget(gNewDlg);
  gNewDlg = nullptr;
  if (valid)
    PixelEdit_CreateImage({static_cast<unsigned short>(width), static_cast<unsigned short>(height)},
                          kFormats[format - 1], kTypes[type - 1]);
  return Pt_CONTINUE;
}

int NewDlgCancel(PtWidget_t*, void*, PtCallbackInfo_t*) {
  PtDestroyWidget(gNewDlg);
  gNewDlg = nullptr;
  return Pt_CONTINUE;
}

}  // namespace

bool PixelEdit_ValidName(const char* name) {
  return name && name[0] && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

const char* PixelEdit_Extension(uint8_t* format) {
  switch (*format) {
    case Pi_FORMAT_GIF: return "gif";
    case Pi_FORMAT_PNG: return "png";
    case Pi_FORMAT_BMP: return "bmp";
    default:
      *format = Pi_FORMAT_BMP;
      return "bmp";
  }
}

int PixelEdit_SaveImage() {
  if (!SymName_g[0]) {
    Message(PixelEdit_base, 30396);
    return -1;
  }
  if (!SymGroup_g[0]) {
    Message(PixelEdit_base, 30397);
    return -1;
  }
  if (!PixelEdit_ValidName(SymName_g) || !PixelEdit_ValidName(SymGroup_g)) {
    Message(PixelEdit_base, 30412);
    return -1;
  }
  const char* ext = PixelEdit_Extension(&Image_g.format);
  char path[1300];
  std::snprintf(path, sizeof path, "%s/%s/%s.%s", SymbPath_g, SymGroup_g, SymName_g, ext);
  if (Pxe_SaveImage(&Image_g, path) != 0) {
    // A failed write is reported and the image stays unsaved.
    Message(PixelEdit_base, 30411);
    return -1;
  }
  ImageChanged_g = 0;
  ShowSymbolName();
  return 0;
}

int PixelEdit_QuerySaveImage(const char* question) {
  std::string text = question ? question : Text(30399);
  int answer = PtAskQuestion(PixelEdit_base, Text(30402).c_str(), text.c_str(), nullptr,
                             Text(30400).c_str(), Text(30401).c_str(), Text(30392).c_str(), 1);
  if (answer == 3 || answer == 0) return 0;
  // Yes: the image is saved (through the save dialog when it has no name yet); when it
  // still is not saved, the caller stops.
  if (answer == 1 && (SaveImage() != 0 || ImageChanged_g)) return 0;
  return 1;
}

int PixelEdit_CreateImage(PhDim_t size, int format, int type) {
  if (ImageChanged_g && !PixelEdit_QuerySaveImage(Text(30403).c_str())) return 0;
  ImageChanged_g = 0;
  Pxe_InitializeImage(&Image_g, size, format, type);
  Pxei_InitializeImage(1);
  return 1;
}

void NewDialog() {
  if (gNewDlg) return;
  gNewDlg = ApCreateModule("NewDlg", nullptr, nullptr);
  if (!gNewDlg) return;
  NewDlg_Setup(gNewDlg);
  // Closed by its frame the dialog is gone as by Cancel: forgotten, so that the menu opens it
  // again (it was held open for ever, and New image did nothing).
  PtAddCallback(gNewDlg, Pt_CB_DESTROYED, [](PtWidget_t* w, void*, PtCallbackInfo_t*) -> int {
    if (gNewDlg == w) gNewDlg = nullptr;
    return Pt_CONTINUE;
  }, nullptr);
  PtRealizeWidget(gNewDlg);
}

void NewDlg_Setup(PtWidget_t* dialog) {
  DvlInitContainerText(dialog);
  PixelEdit_ArrangeWindow(dialog);
  // The items in the interface's language, in the order NewDlg_Apply takes them: the types
  // 24-bit, 32-bit and palette; the formats BMP, PNG and GIF.
  const struct {
    const char* name;
    int first;
  } items[] = {{"CbImageType", 30456}, {"CbImageFormat", 30459}};
  for (const auto& list : items) {
    std::string texts[3];
    const char* shown[3];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
      texts[i] = Text(list.first + i);
      if (!texts[i].empty()) shown[n++] = texts[i].c_str();
    }
    // A text missing keeps the picture's own items: three, the order NewDlg_Apply takes.
    if (n == 3) PtSetResource(ApGetWidgetPtr(dialog, list.name), Pt_ARG_ITEMS, shown, 3);
  }
  for (const char* name : {"CbImageType", "CbImageFormat"}) {
    PtWidget_t* box = ApGetWidgetPtr(dialog, name);
    // A choice of the items only: a text typed would be an item that makes no image.
    PtSetResource(box, Pt_ARG_TEXT_FLAGS, 0, Pt_EDITABLE);
    PtSetResource(box, Pt_ARG_CBOX_SEL_ITEM, 1, 0);
  }
  // The sizes a new image takes: a size past them was typed, and Create then made nothing.
  for (const char* name : {"NiImageWidth", "NiImageHeight"}) {
    PtWidget_t* field = ApGetWidgetPtr(dialog, name);
    PtSetResource(field, Pt_ARG_NUMERIC_MIN, 1, 0);
    PtSetResource(field, Pt_ARG_NUMERIC_MAX, PXE_NEW_MAX, 0);
    PtSetResource(field, Pt_ARG_NUMERIC_VALUE, 16, 0);
  }
  PtAddCallback(ApGetWidgetPtr(dialog, "BtnApply_NewDlg"), Pt_CB_ACTIVATE, NewDlg_Apply, nullptr);
  PtAddCallback(ApGetWidgetPtr(dialog, "BtnCancel_NewDlg"), Pt_CB_ACTIVATE, NewDlgCancel, nullptr);
  // Enter creates, Escape cancels, as in every dialog.
  PtDialogButtons(dialog, ApGetWidgetPtr(dialog, "BtnApply_NewDlg"),
                  ApGetWidgetPtr(dialog, "BtnCancel_NewDlg"));
}

int RunDialog(const char* apply_text, const char* root, char* group, char* name, int* changed) {
  if (!apply_text || !root || !group || !name || !root[0]) return 0;
  std::snprintf(RootPath_g, sizeof RootPath_g, "%s", root);
  Group_g = group;
  Symbol_g = name;
  NewGroupFlag_g = SaveAfterNewGroup_g = Button_g = Pressed_g = 0;
  gApplyText = apply_text;
  gSaveDlg = ApCreateModule("SaveDlg", nullptr, nullptr);
  if (!gSaveDlg) return 0;
  DvlInitContainerText(gSaveDlg);
  PixelEdit_ArrangeWindow(gSaveDlg);
  LabelApply(apply_text);
  // The name fields take no letter past what the names are kept in.
  PtSetResource(D("EbGroupName"), Pt_ARG_MAX_LENGTH, kGroupMax, 0);
  PtSetResource(D("EbSymbName"), Pt_ARG_MAX_LENGTH, kSymbolMax, 0);
  PtAddCallback(D("BtnApply"), Pt_CB_ACTIVATE, ButtonPress, reinterpret_cast<void*>(0));
  PtAddCallback(D("BtnCancel"), Pt_CB_ACTIVATE, ButtonPress, reinterpret_cast<void*>(1));
  PtDialogButtons(gSaveDlg, D("BtnApply"), D("BtnCancel"));
  PtAddCallback(D("LstGroups"), Pt_CB_SELECTION, GroupSelected, nullptr);
  PtAddCallback(D("LstSymbols"), Pt_CB_SELECTION, SymbSelected, nullptr);
  // A typed name counts once it is entered, or changed and left (the field's activation).
  PtAddCallback(D("EbGroupName"), Pt_CB_ACTIVATE, GroupNameChanged, nullptr);
  PtAddCallback(D("EbSymbName"), Pt_CB_ACTIVATE, SymbNameChanged, nullptr);
  PtAddCallback(D("EbSymbName"), Pt_CB_TEXT_CHANGED, SymbNameTyped, nullptr);
  PtRealizeWidget(gSaveDlg);
  PtBlockedList_t* blocked = PtBlockAllWindows(gSaveDlg, Ph_CURSOR_NOINPUT, 0);
  SetGroupList();
  // Save As starts from a new name: the image's own name only when the group has no symbol of
  // that name.
  SetSymbolList();
  if (Replacing()) {
    Symbol_g.clear();
    SetSymbolList();
  }
  for (;;) {
    while (!Pressed_g && PtWidgetIsAlive(gSaveDlg)) {
      PtProcessEvent();
      if (NewGroupFlag_g) {
        const bool save = SaveAfterNewGroup_g;
        SaveAfterNewGroup_g = 0;
        if (AddNewGroup() && save) PressSave();
        NewGroupFlag_g = 0;
      }
    }
    if (!PtWidgetIsAlive(gSaveDlg)) Button_g = 1;
    if (Button_g != 0) break;
    // Typed names are single file names; others are refused and the dialog stays. A symbol of
    // the group is replaced only when the user says so.
    if (!Utf8HasCp866(PtGetString(D("EbSymbName"), Pt_ARG_TEXT_STRING)))
      Message(gSaveDlg, kMsgNoCode);
    else if (!PixelEdit_ValidName(Group_g.c_str()) || !PixelEdit_ValidName(Symbol_g.c_str()))
      Message(gSaveDlg, 30412);
    else if (!NameFits(Group_g, kGroupMax) || !NameFits(Symbol_g, kSymbolMax))
      ;  // told; the dialog stays with the names as typed
    else if (MayReplace())
      break;
    Pressed_g = 0;
  }
  PtUnblockWindows(blocked);
  if (PtWidgetIsAlive(gSaveDlg)) PtDestroyWidget(gSaveDlg);
  gSaveDlg = nullptr;
  if (Button_g != 0) return 0;
  int differs = 0;
  if (group != Group_g) {
    std::snprintf(group, kGroupMax + 1, "%s", Group_g.c_str());
    differs = 1;
  }
  if (name != Symbol_g) {
    std::snprintf(name, kSymbolMax + 1, "%s", Symbol_g.c_str());
    differs = 1;
  }
  if (changed) *changed = differs;
  return 1;
}

int SaveImageAs() {
  // The group and name chosen are the image's only once it is saved under them: a failed save
  // leaves it under its own, and the next Save writes there.
  char group[sizeof SymGroup_g], name[sizeof SymName_g];
  std::memcpy(group, SymGroup_g, sizeof group);
  std::memcpy(name, SymName_g, sizeof name);
  int changed = 0;
  if (RunDialog(Text(30410).c_str(), SymbPath_g, SymGroup_g, SymName_g, &changed) != 1) return -1;
  const int saved = PixelEdit_SaveImage();
  if (saved != 0) {
    std::memcpy(SymGroup_g, group, sizeof group);
    std::memcpy(SymName_g, name, sizeof name);
    ShowSymbolName();
  }
  return saved;
}

int SaveImage() {
  if (!SymName_g[0] || !SymGroup_g[0]) return SaveImageAs();
  return PixelEdit_SaveImage();
}

int Pxei_SelectLoadImageFileName(char* group, char* name, char* ext) {
  std::snprintf(group, 49, "%s", SymGroup_g);
  std::snprintf(name, 49, "%s", SymName_g);
  int colour = -1;
  // Only the kinds the New dialog makes and the editor saves (BMP, PNG, GIF) are offered: a
  // JPEG opened here would be saved as a new BMP beside it, which no mimic shows.
  std::snprintf(ext, 16, "bmp,png,gif");
  return QvSymbolSelectDialog(PixelEdit_base, SYMSEL_BLOCK_PARENT, nullptr, nullptr, SymbPath_g,
                              group, name, &colour, ext) == 1 && name[0];
}

int OpenImage() {
  char group[49], name[49], ext[16];
  if (!Pxei_SelectLoadImageFileName(group, name, ext)) return 0;
  char path[1300];
  std::snprintf(path, sizeof path, "%s/%s/%s.%s", SymbPath_g, group, name, ext[0] ? ext : "bmp");
  PhImage_t* image = Pxe_LoadImage(path);
  if (!image) {
    // The current image, group and name stay; the operator is told why nothing opened.
    char text[1600];
    QvFormatText(text, sizeof text, Text(kMsgNotLoaded).c_str(), PieceToUtf8(path).c_str());
    PtMessageBox(PixelEdit_base, Text(30395).c_str(), text, nullptr, Text(30398).c_str());
    return -1;
  }
  std::snprintf(SymGroup_g, sizeof SymGroup_g, "%s", group);
  std::snprintf(SymName_g, sizeof SymName_g, "%s", name);
  ShowSymbolName();
  PixelEdit_TakeImage(image);
  ImageChanged_g = 0;
  Pxei_InitializeImage(1);
  return 1;
}

void PixelEdit_File(char tag) {
  switch (tag) {
    case 'N': NewDialog(); break;
    case 'O':
      if (!ImageChanged_g || PixelEdit_QuerySaveImage(nullptr)) OpenImage();
      break;
    case 'S': SaveImage(); break;
    case 'A': SaveImageAs(); break;
    case 'E':
      if (!ImageChanged_g || PixelEdit_QuerySaveImage(nullptr)) GPixelEditExit(0);
      break;
    default: break;
  }
}
