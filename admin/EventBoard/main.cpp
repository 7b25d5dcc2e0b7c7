// EventBoard: the day's event list of a server.
//   EventBoard [-f file] [-1] [-n name] [-O directory]
#include "admin/EventBoard/eventboard.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  if (int status = InitDisp(argc, argv)) return status;
  if (!EventBoardOpenWindow()) return 1;
  PtMainLoop();
  return 0;
}
