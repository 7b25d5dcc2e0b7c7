// RecipeFeed: the options, the checks of the environment and the user, and the load.
#include <unistd.h>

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
#include "data/RecipeFeed/recipefeed.h"
#include "data/recipe/recipe.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvunits.h"

namespace {

constexpr int kMsgUnits = 25032,
              kMsgRefused = 28030;
char gProgram[] = "RecipeFeed";

int Fail() {
  if (Monitor) QvConsoleMsg(nullptr);
  std::fflush(stdout);
  return -1;
}

}  // namespace

int RecipeFeedMain(int argc, char** argv) {
  GszAppName = gProgram;
  const char* name = nullptr;
  optind = 0;  // a full restart of the option scan (the tests start more than once)
  opterr = 0;
  int c;
  while ((c = getopt(argc, argv, "f:om")) != -1) {
    switch (c) {
      case 'f': name = optarg; break;
      case 'o': break;  // the version is checked in every case
      case 'm': Monitor = 1; break;
      default:
        std::printf("%s: Invalid arg '-%c'\n", gProgram, optopt ? optopt : c);
        return -1;
    }
  }
  // A recipe runs commands: it must lie in the recipe directory, named as written.
  if (name && !recipe_name_allowed(name)) {
    std::snprintf(PW_err_msg, sizeof PW_err_msg, "%s: invalid recipe name '%s'", gProgram, name);
    return Fail();
  }
  const char* server = std::getenv("SRVRNAME");
  if (!server || !*server) {
    std::snprintf(PW_err_msg, sizeof PW_err_msg, "No Zarn server specified ?\n");
    return Fail();
  }
  if (!recipe_default_server(server)) return Fail();
  if (!ClientServerAttach(64000, DefServer)) {
    std::snprintf(PW_err_msg, sizeof PW_err_msg, "Unable to attach to Zarn Server %s ?\n", DefServer);
    return Fail();
  }
  if (!recipe_directory_ready()) return Fail();
  std::snprintf(RecpFSpec + kRecpFSpecName, kRecipeNameMax + 1, "%s", name ? name : "");
  std::string barred;
  if (UpdateUserInfo() <= 31 || recipe_load_barred(&barred)) {
    if (barred.empty()) QvFormatMsg(PW_err_msg, 81, kMsgRefused);
    else std::snprintf(PW_err_msg, sizeof PW_err_msg, "%s", barred.c_str());
    FaultLog(gProgram, PW_err_msg);
    return Fail();
  }
  SetAppToSuper();
  if (link_uc_tab() < 0 && Monitor) {
    char reason[600];
    QvFormatMsg(reason, sizeof reason, kMsgUnits);
    std::printf("%s: %s: %s\n", gProgram, ConsoleText(reason).c_str(),
                ConsoleText(PW_err_msg).c_str());
  }
  const char* recipeName = RecpFSpec + kRecpFSpecName;
  if (!is_file_version_okay(RecpFSpec, recipeName, kRecipeMagic)) return Fail();
  RecipeHeader* recipe = read_recipe_file(RecpFSpec, recipeName, 0);
  if (!recipe) return Fail();
  if (!RecpLastReadWhole) {
    // A damaged recipe is not run in part.
    std::snprintf(PW_FullPath, sizeof PW_FullPath, "%s/%s", RecpFSpec, recipeName);
    QvSetErrMsg(25001, PW_FullPath);
    delete_recipe(&recipe, 0, 1);
    return Fail();
  }
  int ok = process_recipe(recipe);
  if (ok) {
    // The load is recorded also when entries failed: the ones written have changed the plant.
    // A recipe loaded in part is a failure end, with which entries were written and which not.
    std::string told = RecpRunFailures ? PW_err_msg : "";
    if (write_recipe_file(RecpFSpec, recipeName, recipe, 1) != 1) {
      ok = 0;
      if (PW_err_msg[0]) told += (told.empty() ? "" : "\n") + std::string(PW_err_msg);
    }
    if (!told.empty()) {
      std::snprintf(PW_err_msg, sizeof PW_err_msg, "%s", told.c_str());
      ok = 0;
    }
  }
  delete_recipe(&recipe, 0, 1);
  if (!ok) return Fail();
  std::fflush(stdout);
  return 0;
}
