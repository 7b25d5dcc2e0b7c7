// AlarmBoard: the banner of a server's current alarms.
//   AlarmBoard [-m] [-M level] [-D server] [-f file] [-t] [-1] [-n name]
#include "admin/AlarmBoard/alarmboard.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  if (int status = AlarmBoardInit(argc, argv)) return status;
  if (!AlarmBoardOpenWindow()) return 1;
  PtMainLoop();
  return 0;
}
