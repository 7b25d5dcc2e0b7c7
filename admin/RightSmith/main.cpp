// RightSmith, the access rights builder.
#include "admin/RightSmith/rightsmith.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

// Starts the toolkit, then loads the font the window's setup needs; without toolkit or window,
// returns 1.
int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  InitRightSmith(argc, argv);
  if (!RightSmithOpenWindow()) return 1;
  PtMainLoop();
  return 0;
}
