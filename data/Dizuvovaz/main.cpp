// Dizuvovaz: operator value of one point.
//   Dizuvovaz -D server -G group -R record -T type [-I session]
#include "data/Dizuvovaz/dizuvovaz.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  if (!Init(argc, argv)) return -1;
  if (!DzOpenWindow()) return 1;
  PtMainLoop();
  return 0;
}
