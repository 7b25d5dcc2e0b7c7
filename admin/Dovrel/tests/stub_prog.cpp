// A stand-in for the programs the launcher starts: appends "start <argv...> cwd=<dir>" to the
// file DOVREL_STUB_LOG, then "term <argv0>" on SIGTERM. With DOVREL_STUB_REGISTER it registers
// that name first. Waited programs (an argument "--exit") end at once; others run until
// SIGTERM (at most two minutes). With "--slow" it ends a second after SIGTERM, as a program
// that asks about its work does, and logs the node's access level then ("term <argv0> level=N");
// with "--stay" it does not end on SIGTERM. With "--start=<path>" it starts that program (argv[0]
// its base name) as a program starts another, and logs "started <name>".
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/access.h"
#include "client/serverlist.h"
#include "platform/ipc/ipc.h"
#include "platform/proc/proc.h"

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
  bool exit_now = false, slow = false;
  for (int i = 0; i < argc; ++i) {
    line += std::string(" ") + argv[i];
    if (strcmp(argv[i], "--exit") == 0) exit_now = true;
    if (strcmp(argv[i], "--slow") == 0) slow = true;
    if (strcmp(argv[i], "--stay") == 0) signal(SIGTERM, SIG_IGN);
  }
  char cwd[1024] = "";
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
  Log(line + " cwd=" + cwd + " pid=" + std::to_string(getpid()));
  if (const char* name = getenv("DOVREL_STUB_REGISTER")) name_attach(nullptr, name, 0);
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "--start=", 8) != 0) continue;
    const char* path = argv[i] + 8;
    std::string name = strrchr(path, '/') ? strrchr(path, '/') + 1 : path;
    char* started[] = {name.data(), nullptr};
    if (proc_spawn(P_NOWAIT, path, started, nullptr) > 0) Log("started " + name);
  }
  if (exit_now) return 0;
  for (int i = 0; i < 1200 && !g_term; ++i) usleep(100000);
  if (g_term && slow) {
    sleep(1);
    const int level = DefaultServerAttach(64000) ? CurrentAccessLevelAM() : -1;
    Log(std::string("term ") + argv[0] + " level=" + std::to_string(level));
  } else if (g_term) {
    Log(std::string("term ") + argv[0]);
  }
  return 0;
}
