// A stand-in for the programs the launcher starts: appends "start <argv...> cwd=<dir>" to the
// file DOVREL_STUB_LOG, then "term <argv0>" on SIGTERM. With DOVREL_STUB_REGISTER it registers
// that name first. Waited programs (an argument "--exit") end at once; others run until
// SIGTERM (at most two minutes).
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ipc/ipc.h"

namespace {

volatile sig_atomic_t g_term = 0;
void OnTerm(int) { g_term = 1; }

void Log(const std::string& line) {
  const char* path = getenv("DOVREL_STUB_LOG");
  if (!path) return;
  if (FILE* f = fopen(path, "a")) {
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGTERM, OnTerm);
  std::string line = "start";
  bool exit_now = false;
  for (int i = 0; i < argc; ++i) {
    line += std::string(" ") + argv[i];
    if (strcmp(argv[i], "--exit") == 0) exit_now = true;
  }
  char cwd[1024] = "";
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
  Log(line + " cwd=" + cwd + " pid=" + std::to_string(getpid()));
  if (const char* name = getenv("DOVREL_STUB_REGISTER")) name_attach(nullptr, name, 0);
  if (exit_now) return 0;
  for (int i = 0; i < 1200 && !g_term; ++i) usleep(100000);
  if (g_term) Log(std::string("term ") + argv[0]);
  return 0;
}
