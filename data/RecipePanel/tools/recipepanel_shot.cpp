// Renders RecipePanel's window on the demo plant's warm-up recipe to the PNG named last.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "data/RecipePanel/recipepanel.h"
#include "data/recipe/recipe.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

// Starts a demo server in a temporary tree, writes the parsed recipe text there as a recipe file,
// and opens the panel on it through the panel's own start-up calls. The save and load times are
// constants, so they do not follow the clock from one run to the next. A missing argument exits
// with 2, a failure it checks for with 1.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tree;
  DemoServer server;
  std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path());
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  // The demo's recipe, written as the demo writes it, saved and loaded once.
  const std::string recipes = tree.path() + "/conf/Recipes";
  mkdir(recipes.c_str(), 0777);
  RecipeHeader* recipe = new_recipe_header();
  std::string error;
  if (!ParseRecipeDescription(
          dovrel::test::ReadFile(DOVREL_SOURCE_DIR "/demo/recipes/BOILER_WARMUP.txt"), recipe,
          &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  recipe->saveTime = 1765620000;
  std::snprintf(recipe->saveUser, sizeof recipe->saveUser, "engineer");
  recipe->loadTime = 1765650600;
  std::snprintf(recipe->loadUser, sizeof recipe->loadUser, "operator");
  AccessLevel = 255;
  if (!write_recipe_file(recipes.c_str(), "BOILER_WARMUP", recipe, 0)) return 1;
  delete_recipe(&recipe, 0, 1);
  // The fixed stamps convert to the same local time on any host once tzset has read this zone.
  setenv("TZ", "UTC0", 1);
  tzset();
  char arg0[] = "RecipePanel", f[] = "-f", name[] = "BOILER_WARMUP", one[] = "-1";
  // The count of 4 passed below leaves out the null, which only ends the array as in a real argv.
  char* args[] = {arg0, f, name, one, nullptr};
  ApInitialize(4, args);
  int status = 0;
  if (!RecpLInit(4, args, &status)) return 1;
  PtWidget_t* window = RecpLOpenWindow();
  if (!window) return 1;
  PtTestWait(300);
  return PtTestRender(window, argv[argc - 1]) == 0 ? 0 : 1;
}
