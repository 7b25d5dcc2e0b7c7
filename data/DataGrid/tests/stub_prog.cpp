// Stands in for a program started by a row action: appends its arguments, one line, to the
// file named by DATAGRID_STUB_LOG, and the window given it as the owner of its point dialogs.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* log = std::getenv("DATAGRID_STUB_LOG");
  if (!log) return 1;
  FILE* f = std::fopen(log, "a");
  if (!f) return 1;
  for (int i = 0; i < argc; ++i) std::fprintf(f, i ? " %s" : "%s", argv[i]);
  if (const char* owner = std::getenv("DOVREL_OWNER_WINDOW")) std::fprintf(f, " (owner %s)", owner);
  std::fprintf(f, "\n");
  std::fclose(f);
  return 0;
}
