// Stands in for a program started by a row action: appends its arguments, one line, to the
// file named by DATAGRID_STUB_LOG.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* log = std::getenv("DATAGRID_STUB_LOG");
  if (!log) return 1;
  FILE* f = std::fopen(log, "a");
  if (!f) return 1;
  for (int i = 0; i < argc; ++i) std::fprintf(f, i ? " %s" : "%s", argv[i]);
  std::fprintf(f, "\n");
  std::fclose(f);
  return 0;
}
