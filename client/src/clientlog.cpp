#include "client/src/clientlog.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "client/faultlog.h"
#include "client/msgtext.h"

void ZarnLogText(int msgNumber) { ZarnLogText(msgNumber, nullptr); }

void ZarnLogText(int msgNumber, const char* argument) {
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
  if (!argument) {
    FaultLog(program, text);
    return;
  }
  std::string line = text;
  std::size_t at = text != fallback ? line.find("%s") : std::string::npos;
  if (at != std::string::npos)
    line.replace(at, 2, argument);
  else
    line = line + " " + argument;
  FaultLog(program, line.c_str());
}
