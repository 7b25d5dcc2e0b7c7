// Renders RecipeSmith's window, the demo's warm-up recipe open, to the PNG named last.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "data/RecipeSmith/recipesmith.h"
#include "data/recipe/recipe.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

// Builds a throwaway installation in a temporary tree with a demo server started on it, loads one
// recipe into the program's globals, then opens the window and renders it to the path in the last
// argument. Order matters: files, links and time zone are in place before RecpInit, and Recp,
// RecpFSpec and CurrEntry are filled before RecpOpenWindow. Setup or rendering failures exit with
// 1, a missing argument with 2.
int main(int argc, char** argv) {
  // Without an argument, argv[argc - 1] would be argv[0], making the program's own path the output
  // name.
  if (argc < 2) return 2;
  namespace ts = dovrel::test;
  ts::RunDir run;
  ts::TempDir tree;
  DemoServer server;
  std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path());
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  // The program's dialog files and row picture, as the demo installs them.
  const std::string mvr = tree.path() + "/mvr";
  // mkdir makes one level at a time, so mvr must already exist and Pict must come before its
  // subdirectory.
  mkdir((mvr + "/Pict").c_str(), 0777);
  mkdir((mvr + "/Pict/RecipeSmith").c_str(), 0777);
  ts::WriteFile(mvr + "/Pict/RecipeSmith/RecpB_item_wgts.wgtp",
                ts::ReadFile(DOVREL_SOURCE_DIR "/data/RecipeSmith/pict/RecpB_item_wgts.wgtp"));
  if (symlink(DOVREL_SOURCE_DIR "/demo/install/Dial", (mvr + "/Dial").c_str()) != 0) return 1;
  const std::string recipes = tree.path() + "/conf/Recipes";
  mkdir(recipes.c_str(), 0777);
  // Keeps local-time conversions independent of the host's zone; tzset makes the C library take up
  // the new value.
  setenv("TZ", "UTC0", 1);
  tzset();
  char arg0[] = "RecipeSmith";
  char* args[] = {arg0, nullptr};
  ApInitialize(1, args);
  int status = 0;
  if (!RecpInit(1, args, &status)) return 1;
  // The demo's warm-up recipe, as RecipeSmith shows it after OPEN.
  RecipeHeader* recipe = new_recipe_header();
  std::string error;
  if (!ParseRecipeDescription(ts::ReadFile(DOVREL_SOURCE_DIR "/demo/recipes/BOILER_WARMUP.txt"),
                              recipe, &error))
    return 1;
  recipe->saveTime = 1765620000;
  std::snprintf(recipe->saveUser, sizeof recipe->saveUser, "engineer");
  AccessLevel = 255;
  if (!write_recipe_file(recipes.c_str(), "BOILER_WARMUP", recipe, 0)) return 1;
  delete_recipe(&recipe, 0, 1);
  recipe = read_recipe_file(recipes.c_str(), "BOILER_WARMUP", 0);
  if (!recipe) return 1;
  Recp = *recipe;
  delete recipe;
  // The extra byte leaves room for the terminating null after a name of kRecipeNameMax characters.
  std::snprintf(RecpFSpec + kRecpFSpecName, kRecipeNameMax + 1, "BOILER_WARMUP");
  CurrEntry = 2;
  PtWidget_t* window = RecpOpenWindow();
  if (!window) return 1;
  PtTestWait(400);
  return PtTestRender(window, argv[argc - 1]) == 0 ? 0 : 1;
}
