#include "client/src/clientlog.h"

#include <cerrno>
#include <cstdio>

// FAULTLOG-BRIDGE: until the system error log is in the library, the library's numbered texts
// go to standard error under the program name. To be replaced by the FaultLog call.
void ZarnLogText(int msgNumber) {
  std::fprintf(stderr, "%s: message %d\n", program_invocation_short_name, msgNumber);
}
