// Dovrel, the launcher of the suite on its node.
#include "admin/Dovrel/dovrel.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  DovrelInit();
  if (!DovrelShowBar()) DovrelExit(2);
  PtMainLoop();
  return 0;
}
