// Lockout: control inhibit of one point.
//   Lockout -D server -G group -R record -T type [-I session] [-V]
#include "data/Lockout/lockout.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  if (!Init(argc, argv)) return -1;
  if (!LoOpenWindow()) return 1;
  PtMainLoop();
  return 0;
}
