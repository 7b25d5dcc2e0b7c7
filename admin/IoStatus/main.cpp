// IoStatus, the I/O server statistics display.
#include "admin/IoStatus/iostatus.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  if (!IoStatusOpenWindow()) return 1;
  PtMainLoop();
  return 0;
}
