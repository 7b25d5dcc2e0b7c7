// RecipePanel: start-up, the window with the recipe's header, the file menu and Apply.
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "data/RecipePanel/recipepanel.h"
#include "data/recipe/recipe.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/ipc/ipc.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvfilesel.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvtime.h"
#include "toolkit/qvunits.h"

int QuitOnLostFocus = 0;
int DialogActive = 0;
char GszFont[20] = "TextFont09";
void (*RecpLExit)(int status) = PtExit;

namespace {

constexpr int kMsgNoRecipe = 25038,
              kMsgYes = 25210, kMsgNo = 25211, kMsgClose = 25227,
              kMsgExit = 27735, kMsgQuit = 24995, kMsgRefused = 28030, kMsgCloseButton = 29010;
char gProgram[] = "RecipePanel";
PtWidget_t* gWindow = nullptr;
bool gSingle = true;
std::string gWork;  // the work buffer's text (the units server's failure)

PtWidget_t* Find(const char* name) { return gWindow ? ApGetWidgetPtr(gWindow, name) : nullptr; }

std::string Utf8(const char* cp866) { return recipe_utf8(cp866); }
std::string MsgUtf8(int number) { return recipe_msg_utf8(number); }

void SetText(const char* name, const std::string& utf8) {
  if (PtWidget_t* w = Find(name)) PtSetResource(w, Pt_ARG_TEXT_STRING, utf8.c_str(), 0);
}

// A question box with the error text and one button; the program's dialogs count as open.
void ShowError(int button) {
  ++DialogActive;
  // A recipe's name or path in the text (CP866, or UTF-8 as on disk) shown whole.
  std::string text = QvErrMsgUtf8();
  std::string label = button ? MsgUtf8(button) : std::string("&OK");
  PtAskQuestion(gWindow, gProgram, text.c_str(), "helv12", label.c_str(), nullptr, nullptr, 1);
  --DialogActive;
}

// The failure end of the start-up: the box, the text printed, status -1.
bool FailureEnd(int* status) {
  QvConsoleMsg(nullptr);
  ShowError(DefServer[0] ? kMsgClose : 0);
  *status = -1;
  return false;
}

const char* RecipeName() { return RecpFSpec + kRecpFSpecName; }

bool Ask(int number) {
  ++DialogActive;
  // At most 80 characters, cut before the conversion: never within a character.
  std::string text = recipe_msg_utf8(number, 80);
  int answer = PtAskQuestion(gWindow, gProgram, text.c_str(), GszFont, MsgUtf8(kMsgYes).c_str(),
                             MsgUtf8(kMsgNo).c_str(), nullptr, 1);
  --DialogActive;
  return answer == 1;
}

// Replaces the shown recipe by the header of the named one; false (told, the shown recipe left
// as it is) when that header cannot be read whole.
bool OpenRecipe(const char* dir, const char* name) {
  RecipeHeader* h = read_recipe_file(dir, name, 1);
  if (h && !RecpLastReadWhole) {
    delete h;  // a header cut short: PW_err_msg says the file could not be read
    h = nullptr;
  }
  if (!h) {
    ShowError(kMsgClose);
    return false;
  }
  Recp = *h;
  Recp.head = Recp.tail = nullptr;
  delete h;
  return true;
}


}  // namespace

std::string create_nodes_string(const unsigned char nodes[32]) {
  std::string s;
  for (int n = 1; n <= 256; ++n)
    if (CheckNodeBits(nodes, n)) s += std::to_string(n) + ",";
  if (!s.empty()) s.pop_back();
  return s;
}

void update_hdr_display(const RecipeHeader* r) {
  if (!gWindow || !r) return;
  // A level without a group name shows its number: an empty field would pass for any level.
  SetText("Recp_access", Utf8(DvlUserGroupText(DefServer, r->minLevel & 0xFF).c_str()));
  if (RecipeName()[0])
    SetText("Recp_selected_file", PathToUtf8((std::string(RecpFSpec) + "/" + RecipeName()).c_str()));
  else
    SetText("Recp_selected_file", MsgUtf8(kMsgNoRecipe));
  SetText("Recp_desc", Utf8(r->description));
  SetText("Recp_inhibit_rec", Utf8(make_dbname_str(&r->inhibit)));
  SetText("Recp_desc_rec", Utf8(make_dbname_str(&r->descRecord)));
  SetText("Recp_mod_user", Utf8(r->saveUser));
  SetText("Recp_load_user", Utf8(r->loadUser));
  SetText("Recp_mod_date", recipe_time_text(r->saveTime));
  SetText("Recp_load_date", recipe_time_text(r->loadTime));
  SetText("Recp_nodes", create_nodes_string(r->nodes));
  if (PtWidget_t* apply = Find("Recp_apply")) {
    long flags = AccessLevel < r->minLevel ? long(Pt_BLOCKED | Pt_GHOST) : 0L;
    PtSetResource(apply, Pt_ARG_FLAGS, flags, Pt_BLOCKED | Pt_GHOST);
  }
}

bool RecpLInit(int argc, char** argv, int* status) {
  GszAppName = gProgram;
  const char* name = nullptr;
  gSingle = true;
  QuitOnLostFocus = 0;
  optind = 0;  // a full restart of the option scan (the tests start more than once)
  opterr = 0;
  int c;
  while ((c = getopt(argc, argv, "s:x:y:h:w:S:f:1X")) != -1) {
    if (c == 'f') name = optarg;
    else if (c == '1') gSingle = false;
    else if (c == 'X') QuitOnLostFocus = 1;
  }
  if (!recipe_second_root()) return FailureEnd(status);
  const char* server = std::getenv("SRVRNAME");
  DefServer[0] = 0;
  if (!server || !*server) {
    std::snprintf(PW_err_msg, sizeof PW_err_msg, "SRVRNAME environment variable not defined\n");
    return FailureEnd(status);
  }
  if (!recipe_default_server(server)) return FailureEnd(status);
  if (!ClientServerAttach(64000, DefServer)) {
    *status = 1;
    return false;
  }
  if (!recipe_directory_ready()) return FailureEnd(status);
  // A recipe runs commands: it must lie in the recipe directory, named as written.
  if (name && !recipe_name_allowed(name)) {
    std::snprintf(PW_err_msg, sizeof PW_err_msg, "%s: invalid recipe name '%s'", gProgram, name);
    return FailureEnd(status);
  }
  if (UpdateUserInfo() <= 31) {
    const char* text = GetMsg(kMsgRefused, nullptr);
    FaultLog(gProgram, text ? text : "");
    DvlDisplayMsg(kMsgRefused, gProgram, gProgram, nullptr, nullptr, nullptr);
    *status = 1;
    return false;
  }
  if (std::string reason; recipe_load_barred(&reason)) {
    // The bar, or rights that could not be read: told in words, nothing loaded.
    FaultLog(gProgram, reason.c_str());
    const std::string button = DvlMsgUtf8(kMsgCloseButton);
    PtAskQuestion(nullptr, gProgram, DvlUtf8(reason.c_str()).c_str(), nullptr,
                  button.empty() ? "&OK" : button.c_str(), nullptr, nullptr, 1);
    *status = 1;
    return false;
  }
  if (gSingle) {
    int chid = -1;
    int r = Qv_init_process("qvas/RECIPEPANEL", 0, &chid, 'W', argv[0]);
    if (r < 0) return FailureEnd(status);
    if (r == 1) {
      *status = QV_EXIT_RUNNING_COPY;  // the running copy brought forward: no failure
      return false;
    }
  } else {
    Qv_init_process(nullptr, 0, nullptr, 'A', argv[0]);
  }
  if (link_uc_tab() < 0) gWork = PW_err_msg;
  Recp = RecipeHeader{};
  if (name) {
    std::snprintf(RecpFSpec + kRecpFSpecName, kRecipeNameMax + 1, "%s", name);
    RecipeHeader* h = read_recipe_file(RecpFSpec, name, 1);
    if (!h) return FailureEnd(status);
    Recp = *h;
    Recp.head = Recp.tail = nullptr;
    delete h;
  }
  if (GetSavedFont(GszFont, sizeof GszFont) != 0) std::snprintf(GszFont, sizeof GszFont, "TextFont09");
  return true;
}

int RecpLSetup(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  gWindow = window;
  DvlInitContainerText(window);
  update_hdr_display(&Recp);
  if (FontGetCoeff(GszFont) > 1) FontArrangeWindowF(window, GszFont, nullptr);
  return Pt_CONTINUE;
}

PtWidget_t* RecpLOpenWindow() {
  PtWidget_t* window = ApCreateModule("RecpL_window", nullptr, nullptr);
  if (!window) return nullptr;
  gWindow = window;
  auto add = [&](const char* name, long reason, PtCallbackF_t f) {
    if (PtWidget_t* w = Find(name)) PtAddCallback(w, reason, f, nullptr);
  };
  add("Recp_file", Pt_CB_ACTIVATE, recp_file_menu_cb);
  add("Recp_apply", Pt_CB_ACTIVATE, recp_apply_cb);
  PtAddCallback(window, Pt_CB_WINDOW, main_window_event_cb, nullptr);
  PtAddCallback(window, Pt_CB_WINDOW_CLOSING, main_window_event_cb, nullptr);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_HELP | Ph_WM_FOCUS | Ph_WM_CLOSE,
                Ph_WM_HELP | Ph_WM_FOCUS | Ph_WM_CLOSE);
  PtSetResource(window, Pt_ARG_WINDOW_MANAGED_FLAGS, 0L, Ph_WM_CLOSE);
  RecpLSetup(window, nullptr, nullptr);
  PtRealizeWidget(window);
  if (gSingle && Qv_add_channel_input(nonphoton_msg_cb, nullptr) != 0)
    std::printf("%s: Unable to add input handler ?\n", gProgram);
  return window;
}

void nonphoton_msg_cb(void* msg, int rcvid, const struct _msg_info*, void*) {
  if (Qv_process_wakeup_msg(msg, rcvid) != -1) {
    if (gWindow) PtWindowToFront(gWindow);
  } else {
    MsgError(rcvid, ENOSYS);  // nothing else is asked of this program
  }
}

int recp_file_menu_cb(PtWidget_t* button, void*, PtCallbackInfo_t*) {
  // The menu of the program's dialog file, from the working directory's ../Dial, else from
  // the installation's Dial directory.
  char* text = DvlLoadDialog("RecipePanel_file");
  if (!text) {
    std::string path = std::string(RootPath()) + "/Dial/RecipePanel/RecipePanel_file.dial";
    text = DvlLoadDialog(path.c_str());
  }
  if (!text || std::strlen(text) > 4096) {
    if (!text) QvSetErrMsg(25000, "RecipePanel_file.dial");
    QvConsoleMsg(gProgram);
    std::free(text);
    return Pt_CONTINUE;
  }
  std::string menu = text;
  std::free(text);
  if (!RecipeName()[0]) recipe_menu_disable(menu, "PRINT");
  ++DialogActive;
  std::string tag;
  if (const char* chosen = DvlDoDialog(button, gProgram, GszFont, menu.data())) tag = chosen;
  if (tag == "OPEN") {
    char dir[256], name[49];
    std::snprintf(dir, sizeof dir, "%s", RecpFSpec);
    std::snprintf(name, sizeof name, "%s", RecipeName());
    // Within the recipe directory only: Apply runs the recipe's commands.
    int r = disp_file_select_dial(gWindow, nullptr, nullptr, nullptr, dir, name, DovrelRecpPath(),
                                  nullptr, 'R', 0);
    if (r == 1 && !recipe_choice_allowed(dir, name)) {
      ShowError(kMsgClose);
    } else if (r == 1) {
      char before[sizeof RecpFSpec];
      std::memcpy(before, RecpFSpec, sizeof before);
      std::snprintf(RecpFSpec, kRecipeDirMax + 1, "%s", dir);
      std::snprintf(RecpFSpec + kRecpFSpecName, kRecipeNameMax + 1, "%s", name);
      if (!is_file_version_okay(dir, name, kRecipeMagic)) {
        ShowError(kMsgClose);
        // No recipe is chosen now: nothing of the one shown before stays on display beside
        // "no recipe" (its description, nodes, last load).
        RecpFSpec[kRecpFSpecName] = 0;
        Recp = RecipeHeader{};
      } else if (!OpenRecipe(dir, name)) {
        // The recipe shown before stays the one chosen, under its own name: Apply runs what
        // is shown.
        std::memcpy(RecpFSpec, before, sizeof before);
      }
      update_hdr_display(&Recp);
    } else if (r < 0) {
      ShowError(kMsgClose);
      update_hdr_display(&Recp);
    }
  } else if (tag == "EXIT") {
    if (!RecipeName()[0] || Ask(kMsgExit)) {
      --DialogActive;
      RecpLExit(0);
      return Pt_CONTINUE;
    }
  }
  --DialogActive;
  return Pt_CONTINUE;
}

int recp_apply_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!RecipeName()[0]) return Pt_CONTINUE;
  RecipeHeader* recipe = read_recipe_file(RecpFSpec, RecipeName(), 0);
  if (recipe && !RecpLastReadWhole) {
    // A damaged recipe is not run in part.
    std::snprintf(PW_FullPath, sizeof PW_FullPath, "%s/%s", RecpFSpec, RecipeName());
    QvSetErrMsg(25001, PW_FullPath);
    delete_recipe(&recipe, 0, 1);
  }
  bool failed = recipe == nullptr;
  if (recipe) {
    if (process_recipe(recipe)) {
      // A recipe loaded in part is told: which entries were written and which not.
      std::string told = RecpRunFailures ? PW_err_msg : "";
      // A failed write, or a copy to the partner node that failed (2), is told.
      if (write_recipe_file(RecpFSpec, RecipeName(), recipe, 1) != 1) {
        failed = true;
        if (PW_err_msg[0]) told += (told.empty() ? "" : "\n") + std::string(PW_err_msg);
      }
      if (!told.empty()) {
        std::snprintf(PW_err_msg, sizeof PW_err_msg, "%s", told.c_str());
        failed = true;
      }
      std::memcpy(Recp.loadUser, recipe->loadUser, sizeof Recp.loadUser);
      Recp.loadTime = recipe->loadTime;
    } else {
      failed = true;
    }
    delete_recipe(&recipe, 0, 1);
  }
  recipe_reap_children();
  update_hdr_display(&Recp);
  if (failed) ShowError(kMsgClose);
  return Pt_CONTINUE;
}

int recp_cancel_cb(PtWidget_t*, void*, PtCallbackInfo_t*) { return Pt_CONTINUE; }

int main_window_lost_focus_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (QuitOnLostFocus && !DialogActive) RecpLExit(0);
  return Pt_CONTINUE;
}

int main_window_event_cb(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  auto* wm = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (!wm) return Pt_CONTINUE;
  if (wm->event_f == Ph_WM_FOCUS && wm->event_state == Ph_WM_EVSTATE_FOCUSLOST)
    return main_window_lost_focus_cb(w, data, info);
  if (wm->event_f == Ph_WM_HELP) DovrelHelp("User Guide/recipepanel.html");
  if (wm->event_f == Ph_WM_CLOSE && Ask(kMsgQuit)) RecpLExit(0);
  return Pt_CONTINUE;
}
