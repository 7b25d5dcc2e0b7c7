// DialogSmith, the dialog file editor.
#include "admin/DialogSmith/dialogsmith.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

// Prepares toolkit and file before the window, then hands control to the event loop.
int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  // Its result goes unchecked because a failure ends the process inside.
  eddial_init(argc, argv);
  if (!DialogSmithOpenWindow()) return -1;
  PtMainLoop();
  return 0;
}
