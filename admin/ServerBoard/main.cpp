// ServerBoard, the server status display.
#include "admin/ServerBoard/serverboard.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

// Opens the window before entering the event loop, which then runs its timer and selection
// callbacks.
int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  if (!ServerBoardOpenWindow()) return 1;
  PtMainLoop();
  return 0;
}
