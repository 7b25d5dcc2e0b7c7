// AlarmSetup: the editor of the alarm and event line layout.
//   AlarmSetup [-f file]
#include "admin/AlarmSetup/alarmsetup.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  if (int status = InitApp(argc, argv)) return status;
  if (!AlarmSetupOpenWindow()) return -1;
  PtMainLoop();
  return 0;
}
