// FaultLog, the display of the node's system error log. No options.
#include "admin/FaultLog/faultlog.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  if (!FaultLogOpenWindow()) return 1;
  PtMainLoop();
  return 0;
}
