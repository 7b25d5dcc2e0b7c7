// Access, the login program started by the launcher's login button and the viewer.
//   Access [-S<n>] [-C]
#include <cstdio>
#include <cstring>

#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/serverlist.h"
#include "outside/Access/access.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "toolkit/qvinit.h"

int main(int argc, char** argv) {
  GszAppName = "Access";
  for (int i = 1; i < argc; ++i)
    if (strncmp(argv[i], "-S", 2) != 0 && strcmp(argv[i], "-C") != 0) {
      fprintf(stderr, "usage: Access [-S<n>] [-C]\n");
      return 2;
    }
  if (AccessOnlyOne(argv[0])) return QV_EXIT_RUNNING_COPY;
  if (ApInitialize(argc, argv) != 0) return 1;
  if (!DefaultServerAttach(64000)) {
    FaultLog(GszAppName, GetMsg(28004, nullptr));
    return 1;
  }
  if (!AccessOpenWindow()) return 1;
  PtMainLoop();
  return 0;
}
