// Stands in for a program started by a recipe: appends its arguments, one line, to the file
// named by RECIPE_STUB_LOG; with RECIPE_STUB_HOME set, also the HOME it was given.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const char* log = std::getenv("RECIPE_STUB_LOG");
  if (!log) return 1;
  FILE* f = std::fopen(log, "a");
  if (!f) return 1;
  // An argument holding a blank is shown in quotes, so that one word is told from two.
  for (int i = 0; i < argc; ++i)
    std::fprintf(f, std::strchr(argv[i], ' ') ? " '%s'" : i ? " %s" : "%s", argv[i]);
  if (std::getenv("RECIPE_STUB_HOME")) {
    const char* home = std::getenv("HOME");
    std::fprintf(f, " HOME=%s", home ? home : "");
  }
  std::fprintf(f, "\n");
  std::fclose(f);
  return 0;
}
