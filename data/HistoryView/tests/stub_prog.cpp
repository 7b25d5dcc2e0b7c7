// Stands in for CurveWatch: appends its arguments, one a line, then a blank line, to the file
// named by HISTORYVIEW_STUB_LOG.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* log = std::getenv("HISTORYVIEW_STUB_LOG");
  if (!log) return 1;
  FILE* f = std::fopen(log, "a");
  if (!f) return 1;
  for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  std::fprintf(f, "\n");
  std::fclose(f);
  return 0;
}
