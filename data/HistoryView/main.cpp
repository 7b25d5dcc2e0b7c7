// HistoryView: a record's stored history as a paged table.
//   HistoryView [-m] [-D server] [-G group] [-T type -R record] [-e] [-q] [-r]
#include "data/HistoryView/historyview.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  if (hist_view_init(argc, argv) < 0) return -1;
  if (!HvOpenWindow()) return 1;
  PtMainLoop();
  return 0;
}
