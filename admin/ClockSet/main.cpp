// ClockSet, the date and time setter.
#include "admin/ClockSet/clockset.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  init_date_time(argc, argv);
  if (!ClockSetOpenWindow()) return 1;
  PtMainLoop();
  return 0;
}
