// TallyPanel, the accumulator display.
#include "admin/TallyPanel/tallypanel.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

// Parses the options before opening the window, because the window's set-up already reads the
// point they name.
int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  if (TallyPanelInit(argc, argv) != 0) return -1;
  if (!TallyPanelOpenWindow()) return 1;
  PtMainLoop();
  return 0;
}
