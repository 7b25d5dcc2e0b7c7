// RecipeWrite <description> <recipe directory> <recipe name>: writes the recipe a text
// describes (the demo's recipes) through the recipe writer.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "client/codepage.h"
#include "data/recipe/recipe.h"
#include "toolkit/qvmsg.h"

// Reads the whole description into memory, parses it into a new recipe header, stamps that with
// time and user, and writes it out; exits with 2 for a wrong argument count, 1 when a step fails.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: RecipeWrite <description> <recipe directory> <recipe name>\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "RecipeWrite: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  RecipeHeader* recipe = new_recipe_header();
  std::string error;
  if (!ParseRecipeDescription(text.str(), recipe, &error)) {
    std::fprintf(stderr, "RecipeWrite: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  recipe->saveTime = double(std::time(nullptr));
  std::snprintf(recipe->saveUser, sizeof recipe->saveUser, "RecipeWrite");
  AccessLevel = 255;
  // The result is not checked, as mkdir also fails for a directory that already exists; it makes
  // the last path component only, so parents must exist.
  mkdir(argv[2], 0777);
  // Nonzero means written; kept in ok so that the recipe is freed on either outcome before the
  // exit code is chosen.
  int ok = write_recipe_file(argv[2], argv[3], recipe, 0);
  delete_recipe(&recipe, 0, 1);
  if (!ok) {
    std::fprintf(stderr, "RecipeWrite: %s/%s: %s\n", argv[2], argv[3], ConsoleText(PW_err_msg).c_str());
    return 1;
  }
  return 0;
}
