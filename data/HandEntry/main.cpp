// HandEntry: manual entry of current or history values of database points.
//   HandEntry [-m] [-M mode] [-d picture] [-f menu] [-D server -G group -R record -T type]
//             [-I class] [-r] [-g groups] [-t types] [-i time] [-q] [-F] [-1] [-p dir] [-P dir]
#include <cstdio>

#include "data/HandEntry/handentry.h"
#include "platform/gui/events.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"

int main(int argc, char** argv) {
  // -s names a Photon server; there is one display here, so it is accepted and not used.
  if (ApInitialize(argc, argv) != 0) {
    std::printf("Photon initialization error\n");
    return 1;
  }
  if (!hnd_init(argc, argv)) return 1;
  int rc = hnd_setup();
  if (rc == 1) PtMainLoop();
  if (rc == -1) QvConsoleMsg(PW_exec_name);
  return 0;
}
