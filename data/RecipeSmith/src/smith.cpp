// RecipeSmith: start-up, the window, the header and the File menu.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "data/RecipeSmith/recipesmith.h"
#include "data/recipe/recipe.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/ipc/ipc.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "suite/dvlfont.h"
#include "suite/dvlnodesel.h"
#include "suite/dvlpaths.h"
#include "toolkit/dial.h"
#include "toolkit/qvdbpoint.h"
#include "toolkit/qvfilesel.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvlist.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvtime.h"
#include "toolkit/qvunits.h"

char GszFont[20] = "TextFont09";
char* ActionList = nullptr;
char* AccessList = nullptr;
RecipeEntry CPBuffer{};
PtWidget_t* GRecpWindow = nullptr;
void (*RecpExit)(int status) = PtExit;

namespace {

constexpr int kMsgUnits = 25032,
              kMsgNoRecipe = 25038, kMsgError = 25209, kMsgYes = 25210, kMsgNo = 25211,
              kMsgClose = 25227, kMsgQuit = 24995, kMsgNodes = 27722, kMsgNodesCancel = 27723,
              kMsgNodesApply = 27724, kMsgRefused = 28030, kMsgTypeLetters = 28456,
              kMsgTypeNames = 28200, kMsgNoNodes = 27738, kMsgSaveRefused = 27739;
constexpr int kMsgTextNoCode = 29580, kMsgTextTooLong = 27751, kMsgQuitUnsaved = 27752,
              kMsgDropUnsaved = 27753;
// The recipe as its file would hold it when last opened, saved or made new: the work is
// changed, by whatever path, when it differs from this.
std::string gSavedImage;
constexpr int kBuilderLevel = 128;  // the builders' own minimum
char gProgram[] = "RecipeSmith";
std::string gWork;           // the work text (the units server's failure)
DbSelectInfo gSelection{};   // the point dialog's working selection, kept for the process

const char* RecipeName() { return RecpFSpec + kRecpFSpecName; }

std::string MsgUtf8(int number, int max = 128) { return recipe_msg_utf8(number, max); }

void SetText(const char* name, const std::string& utf8) {
  if (PtWidget_t* w = RecpFind(name)) PtSetResource(w, Pt_ARG_TEXT_STRING, utf8.c_str(), 0);
}

bool FailureEnd(int* status) {
  QvConsoleMsg(nullptr);
  RecpShowError(DefServer[0] ? kMsgError : 0);
  *status = -1;
  return false;
}

std::string RecipeImage(const RecipeHeader& r) {
  std::string image(kRecipeHeaderSize, '\0');
  EncodeRecipeHeader(r, reinterpret_cast<uint8_t*>(image.data()));
  uint8_t entry[kRecipeEntrySize];
  for (const RecipeEntry* e = r.head; e; e = e->next) {
    EncodeRecipeEntry(*e, entry);
    image.append(reinterpret_cast<const char*>(entry), sizeof entry);
  }
  return image;
}
void MarkSaved() { gSavedImage = RecipeImage(Recp); }
bool Changed() { return RecipeImage(Recp) != gSavedImage; }

// Whether the unsaved work may go: asked only when there is some.
bool MayDropWork() {
  if (!Changed()) return true;
  return PtAskQuestion(GRecpWindow, gProgram, MsgUtf8(kMsgDropUnsaved, 120).c_str(), GszFont,
                       MsgUtf8(kMsgYes, 40).c_str(), MsgUtf8(kMsgNo, 40).c_str(), nullptr, 2) == 1;
}

bool AskQuit() {
  // Rows or a header not saved are named in the question, which then defaults to staying.
  if (Changed())
    return PtAskQuestion(GRecpWindow, gProgram, MsgUtf8(kMsgQuitUnsaved, 120).c_str(), GszFont,
                         MsgUtf8(kMsgYes, 40).c_str(), MsgUtf8(kMsgNo, 40).c_str(), nullptr, 2) == 1;
  std::string text = MsgUtf8(kMsgQuit, 60);
  return PtAskQuestion(GRecpWindow, gProgram, text.c_str(), GszFont, MsgUtf8(kMsgYes, 40).c_str(),
                       MsgUtf8(kMsgNo, 40).c_str(), nullptr, 1) == 1;
}

// A dialog file of the program: from the working directory's ../Dial, else from the
// installation's Dial directory. A new string, or null.
char* LoadProgramDialog(const char* name) {
  if (char* text = DvlLoadDialog(name)) return text;
  std::string path = std::string(RootPath()) + "/Dial/" + gProgram + "/" + name;
  if (path.find(".dial") == std::string::npos) path += ".dial";
  return DvlLoadDialog(path.c_str());
}

// The menu button in the rows' area outside the rows: the edit menu.
int item_area_press_cb(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  const auto* pe = info && info->event ? static_cast<const PhPointerEvent_t*>(PhGetData(info->event)) : nullptr;
  if (!pe || pe->buttons != Ph_BUTTON_MENU) return Pt_CONTINUE;
  item_area_menu_cb(w, data, info);
  return Pt_END;
}

// The file selector on the recipe directory; true with RecpFSpec set to the choice.
bool ChooseFile(int mode) {
  char dir[256], name[49];
  std::snprintf(dir, sizeof dir, "%s", RecpFSpec);
  std::snprintf(name, sizeof name, "%s", RecipeName());
  // The selector stays within the recipe directory, and a name typed with a path in it is
  // refused: a recipe outside would be run by the loaders from wherever it was put.
  int r = disp_file_select_dial(GRecpWindow, nullptr, nullptr, nullptr, dir, name,
                                DovrelRecpPath(), nullptr, mode, mode == 'S');
  if (r < 0) RecpShowError(kMsgError);
  if (r != 1 || !name[0]) return false;
  if (!recipe_choice_allowed(dir, name)) {
    RecpShowError(kMsgError);
    return false;
  }
  std::snprintf(RecpFSpec, kRecipeDirMax + 1, "%s", dir);
  std::snprintf(RecpFSpec + kRecpFSpecName, kRecipeNameMax + 1, "%s", name);
  return true;
}

void OpenRecipe() {
  char saved[sizeof RecpFSpec];
  std::memcpy(saved, RecpFSpec, sizeof saved);
  if (!ChooseFile('R')) {
    std::memcpy(RecpFSpec, saved, sizeof saved);
    return;
  }
  if (!is_file_version_okay(RecpFSpec, RecipeName(), kRecipeMagic)) {
    RecpShowError(kMsgClose);
    std::memcpy(RecpFSpec, saved, sizeof saved);
    return;
  }
  RecipeHeader* h = read_recipe_file(RecpFSpec, RecipeName(), 0);
  if (!h) {
    std::memcpy(RecpFSpec, saved, sizeof saved);
    RecpShowError(kMsgError);
    update_recipe_hdr_display(&Recp);
    return;
  }
  // A damaged file opens with what could be read, and the engineer is told so before a save
  // replaces it.
  const bool whole = RecpLastReadWhole;
  char path[sizeof PW_FullPath];
  std::snprintf(path, sizeof path, "%s", PW_FullPath);
  char name[sizeof RecpFSpec];
  std::memcpy(name, RecpFSpec, sizeof name);
  clear_recipe(&Recp);
  std::memcpy(RecpFSpec, name, sizeof name);
  Recp = *h;
  delete h;
  CurrEntry = Recp.count ? 1 : 0;
  update_recipe_disp(&Recp);
  update_recipe_hdr_display(&Recp);
  MarkSaved();
  if (!whole) {
    QvSetErrMsg(25001, path);
    RecpShowError(kMsgError);
  }
}

void SaveRecipe(bool as) {
  // The file written: the recipe's own, or the one chosen for Save As. The recipe takes the
  // name chosen only once its file is written: a save refused or failed leaves it under its
  // name, with its load record and its changes.
  char target[sizeof RecpFSpec];
  std::memcpy(target, RecpFSpec, sizeof target);
  bool renamed = false;
  if (as || !RecipeName()[0]) {
    // The selector leaves its choice in RecpFSpec: it goes to target, the name stays.
    const bool chosen = ChooseFile('S');
    std::swap_ranges(target, target + sizeof target, RecpFSpec);
    if (!chosen) return;
    renamed = std::strcmp(target, RecpFSpec) != 0 ||
              std::strcmp(target + kRecpFSpecName, RecpFSpec + kRecpFSpecName) != 0;
  }
  const char* targetName = target + kRecpFSpecName;
  // The user in force at the node now: nobody, or a level below the builders', saves nothing.
  if (UpdateUserInfo() < kBuilderLevel) {
    char reason[129];
    Qvmsgtxt(kMsgRefused, reason, nullptr, 80);
    QvSetErrMsg(kMsgSaveRefused, reason);
    RecpShowError(kMsgError);
    return;
  }
  // The load record is the loaders': a load recorded since the recipe was opened stays, not the
  // one read at opening (the save wiped the newer one). A recipe saved under another name is a
  // new file nobody has loaded yet.
  const double loadedAt = Recp.loadTime;
  char loadedBy[sizeof Recp.loadUser];
  std::memcpy(loadedBy, Recp.loadUser, sizeof loadedBy);
  if (renamed) {
    Recp.loadTime = 0;
    std::memset(Recp.loadUser, 0, sizeof Recp.loadUser);
  } else if (RecipeHeader* now = read_recipe_file(target, targetName, 1)) {
    Recp.loadTime = now->loadTime;
    std::memcpy(Recp.loadUser, now->loadUser, sizeof Recp.loadUser);
    delete_recipe(&now, 0, 1);
  }
  // What the file held is kept in memory until the write is done: a failed write leaves the
  // recipe being edited as it was.
  const double savedAt = Recp.saveTime;
  char savedBy[sizeof Recp.saveUser];
  std::memcpy(savedBy, Recp.saveUser, sizeof savedBy);
  Recp.saveTime = double(std::time(nullptr));
  std::snprintf(Recp.saveUser, sizeof Recp.saveUser, "%.30s", GszUserName);
  // A failed write, or a copy to the partner node that failed (2), is told.
  const int written = write_recipe_file(target, targetName, &Recp, 0);
  if (written == 0) {
    Recp.saveTime = savedAt;
    std::memcpy(Recp.saveUser, savedBy, sizeof savedBy);
    if (renamed) {
      Recp.loadTime = loadedAt;
      std::memcpy(Recp.loadUser, loadedBy, sizeof loadedBy);
    }
  } else {
    std::memcpy(RecpFSpec, target, sizeof target);
    MarkSaved();
  }
  if (written != 1) {
    RecpShowError(kMsgError);
  } else {
    // A recipe allowed on no node cannot be loaded anywhere: the save says so.
    bool anyNode = false;
    for (uint8_t b : Recp.nodes) anyNode = anyNode || b != 0;
    if (!anyNode) {
      QvSetErrMsg(kMsgNoNodes);
      RecpShowError(kMsgError);
    }
  }
  update_recipe_hdr_display(&Recp);
}

}  // namespace

std::string RecpUtf8(const char* cp866) { return recipe_utf8(cp866); }
std::string RecpCp866(const char* utf8) { return recipe_cp866(utf8); }

bool RecpTypedText(const char* utf8, std::size_t capacity, std::string* cp866) {
  switch (TypedTextToCp866(utf8, capacity, cp866)) {
    case kTypedTextTaken: return true;
    case kTypedTextNoCode: QvSetErrMsg(kMsgTextNoCode); break;
    case kTypedTextTooLong: QvSetErrMsg(kMsgTextTooLong, std::to_string(capacity - 1).c_str()); break;
  }
  RecpShowError(kMsgError);
  return false;
}

PtWidget_t* RecpFind(const char* name) {
  return GRecpWindow ? ApGetWidgetPtr(GRecpWindow, name) : nullptr;
}

void RecpShowError(int button) {
  // A recipe's name or path in the text (CP866, or UTF-8 as on disk) shown whole.
  std::string text = QvErrMsgUtf8();
  std::string label = button ? MsgUtf8(button) : std::string("&OK");
  PtAskQuestion(GRecpWindow, gProgram, text.c_str(), "helv12", label.c_str(), nullptr, nullptr, 1);
}

const char* DovrelKrelPath() {
  static std::string path;
  if (path.empty()) {
    const char* k = std::getenv("KRELPATH");
    path = k ? k : std::string(ConfPath()) + "/Krel";
  }
  return path.c_str();
}

bool RecpInit(int argc, char** argv, int* status) {
  GszAppName = gProgram;
  (void)argc;
  if (GetSavedFont(GszFont, sizeof GszFont) != 0) std::snprintf(GszFont, sizeof GszFont, "TextFont09");
  if (!recipe_second_root()) return FailureEnd(status);
  const char* server = std::getenv("SRVRNAME");
  DefServer[0] = 0;
  if (!server || !*server) {
    std::printf("SRVRNAME environment variable not defined.\n");
    *status = 1;
    return false;
  }
  if (!recipe_default_server(server)) return FailureEnd(status);
  if (!ClientServerAttach(64000, DefServer)) {
    *status = 1;
    return false;
  }
  if (!recipe_directory_ready()) return FailureEnd(status);
  if (UpdateUserInfo() < kBuilderLevel) {
    const char* text = GetMsg(kMsgRefused, nullptr);
    FaultLog(gProgram, text ? text : "");
    DvlDisplayMsg(kMsgRefused, nullptr, gProgram, nullptr, nullptr, nullptr);
    *status = 1;
    return false;
  }
  SetAppToSuper();
  int chid = -1;
  int r = Qv_init_process("qvas/RCPSMITH", 0, &chid, 'W', argv ? argv[0] : gProgram);
  if (r == 1) {
    *status = 1;
    return false;
  }
  if (r < 0) return FailureEnd(status);
  if (link_uc_tab() < 0) {
    char reason[200];
    QvFormatMsg(reason, sizeof reason, kMsgUnits);
    gWork = std::string(reason) + ": " + PW_err_msg;
  }
  std::free(ActionList);
  ActionList = LoadProgramDialog("RecpAction");
  if (!ActionList || std::strlen(ActionList) > 1024) {
    QvSetErrMsg(25000, "RecpAction.dial");
    std::free(ActionList);
    ActionList = nullptr;
    Qv_detach();
    return FailureEnd(status);
  }
  clear_recipe(&Recp);
  CPBuffer = RecipeEntry{};
  return true;
}

int Recp_Setup(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  GRecpWindow = window;
  if (FontGetCoeff(GszFont) > 1) FontArrangeWindowF(window, GszFont, nullptr);
  DvlInitContainerText(window);
  if (!AccessList) {
    AccessList = UserGroupMenu(DefServer);
    if (!AccessList) std::printf("WARNING: Unable to create user access list ?\n");
  }
  update_recipe_hdr_display(&Recp);
  return Pt_CONTINUE;
}

PtWidget_t* RecpOpenWindow() {
  PtWidget_t* window = ApCreateModule("RecpB_window", nullptr, nullptr);
  if (!window) return nullptr;
  GRecpWindow = window;
  auto add = [&](const char* name, long reason, PtCallbackF_t f) {
    if (PtWidget_t* w = RecpFind(name)) PtAddCallback(w, reason, f, nullptr);
  };
  add("Recp_file", Pt_CB_ACTIVATE, file_menu_button_cb);
  add("Recp_desc", Pt_CB_ACTIVATE, desc_cb);
  add("Recp_access", Pt_CB_SELECTION, min_access_cb);
  add("Recp_nodes", Pt_CB_ACTIVATE, nodes_cb);
  add("Recp_inhibit_rec", Pt_CB_ACTIVATE, inhibit_rec_cb);
  add("Recp_desc_rec", Pt_CB_ACTIVATE, desc_rec_cb);
  if (PtWidget_t* items = RecpFind("Recp_items"))
    PtAddEventHandler(items, Ph_EV_BUT_PRESS, item_area_press_cb, nullptr);
  if (PtWidget_t* d = RecpFind("Recp_desc")) PtSetResource(d, Pt_ARG_MAX_LENGTH, 80L, 0);
  // The minimum level is one of the server's user groups, chosen, never typed.
  if (PtWidget_t* a = RecpFind("Recp_access")) PtSetResource(a, Pt_ARG_TEXT_FLAGS, 0L, Pt_EDITABLE);
  PtAddCallback(window, Pt_CB_WINDOW, main_window_event_cb, nullptr);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_HELP | Ph_WM_CLOSE,
                Ph_WM_HELP | Ph_WM_CLOSE);
  PtSetResource(window, Pt_ARG_WINDOW_MANAGED_FLAGS, 0L, Ph_WM_CLOSE);
  // The launcher's shutdown ends the program as its frame's close does.
  DvlCloseOnSignal(window);
  Recp_Setup(window, nullptr, nullptr);
  update_recipe_disp(&Recp);
  MarkSaved();
  PtRealizeWidget(window);
  if (Qv_registration_chid() >= 0 && Qv_add_channel_input(nonphoton_msg_cb, nullptr) != 0)
    std::printf("%s: Unable to add input handler ?\n", gProgram);
  return window;
}

int main_window_event_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* wm = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (!wm) return Pt_CONTINUE;
  if (wm->event_f == Ph_WM_HELP) DovrelHelp("Developers Guide/recipesmith.html");
  // The launcher's shutdown asks only about unsaved work: a question with nothing to lose
  // would hold the suite's end and be left standing when it goes.
  if (wm->event_f == Ph_WM_CLOSE && ((DvlClosingOnSignal() && !Changed()) || AskQuit()))
    RecpExit(0);
  return Pt_CONTINUE;
}

int main_window_lost_focus_cb(PtWidget_t*, void*, PtCallbackInfo_t*) { return Pt_CONTINUE; }

void nonphoton_msg_cb(void* msg, int rcvid, const struct _msg_info*, void*) {
  if (Qv_process_wakeup_msg(msg, rcvid) != -1) {
    if (GRecpWindow) PtWindowToFront(GRecpWindow);
  } else {
    MsgError(rcvid, ENOSYS);  // nothing else is asked of this program
  }
}

void update_recipe_hdr_display(const RecipeHeader* r) {
  if (!GRecpWindow || !r) return;
  if (PtWidget_t* access = RecpFind("Recp_access")) {
    // The group shown is the list's item whose code is the level held. A level no group has
    // (none for it, one renamed or removed, the server not answering) is shown as its number
    // with nothing selected: the list put its first group up while the recipe kept, and saved,
    // another level.
    const int level = r->minLevel & 0xFF;
    short position = 0;
    bool found = false;
    for (int i = 0; AccessList && !found && *get_dial_item_by_index(AccessList, i, 0); ++i) {
      const char* tag = get_dial_item_by_index(AccessList, i, 1);
      found = *tag && std::atoi(tag) == level;
      if (found) position = short(i + 1);
    }
    char selected[QV_LIST_SEL_TEXT_MAX + 1] = "";
    if (AccessList) UpdateListWidgetList(access, AccessList, 1, 0, selected, &position, 10);
    if (!found) {
      PtSetResource(access, Pt_ARG_CBOX_SEL_ITEM, 0L, 0);
      PtSetResource(access, Pt_ARG_TEXT_STRING, std::to_string(level).c_str(), 0);
    }
  }
  if (RecipeName()[0])
    SetText("Recp_selected_file", PathToUtf8((std::string(RecpFSpec) + "/" + RecipeName()).c_str()));
  else
    SetText("Recp_selected_file", MsgUtf8(kMsgNoRecipe, 80));
  SetText("Recp_desc", RecpUtf8(r->description));
  SetText("Recp_inhibit_rec", RecpUtf8(make_dbname_str(&r->inhibit)));
  SetText("Recp_desc_rec", RecpUtf8(make_dbname_str(&r->descRecord)));
  SetText("Recp_mod_user", RecpUtf8(r->saveUser));
  SetText("Recp_load_user", RecpUtf8(r->loadUser));
  SetText("Recp_mod_date", recipe_time_text(r->saveTime));
  SetText("Recp_load_date", recipe_time_text(r->loadTime));
}

int desc_cb(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  // Enter, or the text changed and the field left; typing alone stores nothing.
  if (!info || (info->reason_subtype != Pt_CB_ACTIVATE_KEY &&
                info->reason_subtype != Pt_CHANGE_ACTIVATE && info->reason_subtype != Pt_EDIT_ACTIVATE))
    return Pt_CONTINUE;
  // Stored as shown or refused in words, the text kept in the field to be mended.
  std::string text;
  if (!RecpTypedText(PtGetString(w, Pt_ARG_TEXT_STRING), sizeof Recp.description, &text))
    return Pt_CONTINUE;
  std::snprintf(Recp.description, sizeof Recp.description, "%s", text.c_str());
  return Pt_CONTINUE;
}

int min_access_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (!cb || !cb->item || !AccessList || info->reason_subtype != Pt_LIST_SELECTION_FINAL)
    return Pt_CONTINUE;
  const char* tag = get_dial_item_by_index(AccessList, cb->item_pos - 1, 1);
  if (tag && *tag) Recp.minLevel = uint16_t(std::atoi(tag));
  return Pt_CONTINUE;
}

int nodes_cb(PtWidget_t* button, void*, PtCallbackInfo_t*) {
  char title[129], cancel[129], apply[129];
  Qvmsgtxt(kMsgNodes, title, nullptr, 128);
  Qvmsgtxt(kMsgNodesCancel, cancel, nullptr, 40);
  Qvmsgtxt(kMsgNodesApply, apply, nullptr, 40);
  uint32_t bits[8];
  std::memcpy(bits, Recp.nodes, sizeof bits);
  PhPoint_t at{};
  if (const auto* p = static_cast<const PhPoint_t*>(PtGetData(button, Pt_ARG_POS, nullptr))) at = *p;
  if (DvlNodeSel(GRecpWindow, title, GszFont, cancel, apply, bits, 0, 0xFF0000, 0xC0C0C0, 0x02, &at) == 1)
    std::memcpy(Recp.nodes, bits, sizeof bits);
  return Pt_CONTINUE;
}

char* assign_db_rec(PtWidget_t* button, char* text, DbSelectInfo* selection, const char* types,
                    int chooseField, int useSelection) {
  if (useSelection && selection) gSelection = *selection;
  else if (text && *text) init_dbsinfo_from_str(&gSelection, text);
  gSelection.flags |= DBSEL_NO_PSEUDO_GROUP;
  PhPoint_t at{};
  if (button)
    if (const auto* p = static_cast<const PhPoint_t*>(PtGetData(button, Pt_ARG_POS, nullptr))) at = *p;
  unsigned flags = chooseField ? (DBSEL_AT_POSITION | DBSEL_DEFAULT_SERVER_SWITCH)
                               : (DBSEL_AT_POSITION | DBSEL_NO_FIELD | DBSEL_NO_DATA_IS |
                                  DBSEL_DEFAULT_SERVER_SWITCH);
  char bold[40];
  FontMakeStrE(bold, GszFont, "b");
  int r = DvlDBSelectDialog(GRecpWindow, flags, &at, bold, GszFont, &gSelection, nullptr, nullptr,
                            types, nullptr, nullptr);
  if (r == 1) {
    if (selection) *selection = gSelection;
  } else if (r == -2) {
    if (selection) *selection = DbSelectInfo{};
  } else {
    if (r == -1) RecpShowError(kMsgError);
    return nullptr;
  }
  if (text) std::snprintf(text, 81, "%s", make_dbname_str(selection ? selection : &gSelection));
  return text;
}

int init_dbsinfo_from_str(DbSelectInfo* s, const char* text) {
  *s = DbSelectInfo{};
  char server[81] = "", group[81] = "", type[81] = "", record[81] = "";
  int n = std::sscanf(text ? text : "", "%80[^.].%80[^.].%80[^.].%80s", server, group, type, record);
  if (n < 3) return n < 0 ? 0 : n;
  std::snprintf(s->server, sizeof s->server, "%s", server);
  std::snprintf(s->group, sizeof s->group, "%s", group);
  std::snprintf(s->record, sizeof s->record, "%s", record);
  char letters[129];
  Qvmsgtxt(kMsgTypeLetters, letters, nullptr, 8);
  const char* at = type[0] ? std::strchr(letters, type[0]) : nullptr;
  s->type_index = int16_t(at ? at - letters : 0);
  if (std::strcmp(s->server, "DEFSERVER") == 0) {
    s->flags |= DBSEL_DEFAULT_SERVER_ONLY;
    std::snprintf(s->server, sizeof s->server, "%s", DefServer);
  }
  Qvmsgtxt(kMsgTypeNames + s->type_index, s->type_text, nullptr, 80);
  return n;
}

int inhibit_rec_cb(PtWidget_t* button, void*, PtCallbackInfo_t*) {
  char text[81] = "";
  if (assign_db_rec(button, text, &Recp.inhibit, "+NLMR", 0, Recp.inhibit.record[0] != 0))
    PtSetResource(button, Pt_ARG_TEXT_STRING, RecpUtf8(text).c_str(), 0);
  return Pt_CONTINUE;
}

int desc_rec_cb(PtWidget_t* button, void*, PtCallbackInfo_t*) {
  char text[81] = "";
  if (assign_db_rec(button, text, &Recp.descRecord, "+S", 0, Recp.descRecord.record[0] != 0))
    PtSetResource(button, Pt_ARG_TEXT_STRING, RecpUtf8(text).c_str(), 0);
  return Pt_CONTINUE;
}

int file_menu_button_cb(PtWidget_t* button, void*, PtCallbackInfo_t*) {
  char* text = LoadProgramDialog("RecipeSmith_file");
  if (!text || std::strlen(text) > 4096) {
    if (!text) QvSetErrMsg(25000, "RecipeSmith_file.dial");
    QvConsoleMsg(gProgram);
    std::free(text);
    return Pt_CONTINUE;
  }
  std::string menu = text;
  std::free(text);
  if (Recp.count == 0) {
    recipe_menu_disable(menu, "SAVE");
    recipe_menu_disable(menu, "SAVEAS");
  }
  std::string tag;
  if (const char* chosen = DvlDoDialog(button, gProgram, GszFont, menu.data())) tag = chosen;
  if (tag == "NEW") {
    if (!MayDropWork()) return Pt_CONTINUE;
    clear_recipe(&Recp);
    RecpFSpec[kRecpFSpecName] = 0;
    update_recipe_hdr_display(&Recp);
    SetText("Recp_selected_file", PathToUtf8((std::string(RecpFSpec) + "/").c_str()));
    MarkSaved();
  } else if (tag == "OPEN") {
    if (!MayDropWork()) return Pt_CONTINUE;
    OpenRecipe();
  } else if (tag == "SAVE" || tag == "SAVEAS") {
    SaveRecipe(tag == "SAVEAS");
  } else if (tag == "EXIT") {
    if (AskQuit()) RecpExit(0);
  }
  return Pt_CONTINUE;
}
