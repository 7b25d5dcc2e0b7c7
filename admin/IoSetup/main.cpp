// IoSetup, the I/O server configuration program.
#include "admin/IoSetup/iosetup.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  if (!IoSetupOpenWindow()) return 1;
  PtMainLoop();
  return 0;
}
