// Ngw_TimeMatch: started by NetGate after it has set the system clock for a remote client, it
// brings the machine's hardware clock into line with the system clock.
//
//   Ngw_TimeMatch [UTC]
//
// With "UTC" the hardware clock keeps UTC, otherwise local time. The work is done by the
// system's hardware-clock tool, "hwclock --systohc" with "--utc" or "--localtime", started
// without a shell; DOVREL_HWCLOCK names another program to run in its place (an installation
// without the tool, or tests). Exit status: the tool's, 2 for a wrong argument, 127 when the
// tool cannot be started.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/proc/proc.h"

int main(int argc, char** argv) {
  bool utc = false;
  if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "UTC") != 0 &&
                   std::strcmp(argv[1], "utc") != 0)) {
    std::fprintf(stderr, "usage: %s [UTC]\n", argc > 0 ? argv[0] : "Ngw_TimeMatch");
    return 2;
  }
  if (argc == 2) utc = true;
  const char* tool = std::getenv("DOVREL_HWCLOCK");
  if (!tool || !*tool) tool = "hwclock";
  char* args[] = {const_cast<char*>(tool), const_cast<char*>("--systohc"),
                  const_cast<char*>(utc ? "--utc" : "--localtime"), nullptr};
  int code = proc_spawn(P_WAIT, tool, args, nullptr);
  if (code < 0) {
    std::fprintf(stderr, "Ngw_TimeMatch: '%s' cannot be started: %s\n", tool,
                 std::strerror(errno));
    return 127;
  }
  if (code != 0) std::fprintf(stderr, "Ngw_TimeMatch: '%s' ended with %d\n", tool, code);
  return code;
}
