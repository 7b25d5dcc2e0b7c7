// AlarmGate: alarm enable or disable of one point.
//   AlarmGate [-D server] -G group -R record [-T type] [-I session] [-P password] [-X]
#include "data/AlarmGate/alarmgate.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  if (!Init(argc, argv)) return -1;
  if (!AgOpenWindow()) return 1;
  PtMainLoop();
  return 0;
}
