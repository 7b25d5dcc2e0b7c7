#include "client/src/clientlog.h"

#include <cerrno>
#include <cstdio>

#include "client/faultlog.h"
#include "client/msgtext.h"

void ZarnLogText(int msgNumber) {
  // Looking the text up may itself need the server list; a fault on that road is logged by
  // number only instead of looping.
  static bool busy = false;
  const char* program = GszAppName && *GszAppName ? GszAppName : program_invocation_short_name;
  char fallback[32];
  std::snprintf(fallback, sizeof fallback, "%d", msgNumber);
  const char* text = fallback;
  if (!busy) {
    busy = true;
    const char* found = GetMsg(msgNumber, nullptr);
    if (found && *found) text = found;
    busy = false;
  }
  FaultLog(program, text);
}
