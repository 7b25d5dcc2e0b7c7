// A stand-in for the clock script: appends its arguments (day month year hour minute second
// scope, as ClockSet passes them) as one line to <CONFPATH>/System/TimeAlign.log. It sets no
// clock (that needs privileges the suite does not take), and says so by its exit status 3, so
// that ClockSet does not report the time as set; 1 when it cannot write its line.
#include <cstdio>
#include <cstdlib>
#include <string>

constexpr int kNothingSet = 3;

int main(int argc, char** argv) {
  const char* conf = getenv("CONFPATH");
  if (!conf) return 1;
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  FILE* log = fopen((std::string(conf) + "/System/TimeAlign.log").c_str(), "a");
  if (!log) return 1;
  fprintf(log, "%s\n", line.c_str());
  return fclose(log) == 0 ? kNothingSet : 1;
}
