// gui_window_peer <program> <kind>: a program of the window placing tests: its window (titled
// with the program's name, of the kind given, "" none) at 400, 300 until it is killed.
#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  PtInit(argv[1]);
  const PhPoint_t pos{400, 300};
  const PhDim_t dim{300, 200};
  PtArg_t a[3];
  PtSetArg(&a[0], Pt_ARG_POS, &pos, 0);
  PtSetArg(&a[1], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&a[2], Pt_ARG_WINDOW_TITLE, argv[1], 0);
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 3, a);
  if (!window) return 1;
  PtWindowKind(window, argv[2]);
  PtRealizeWidget(window);
  PtMainLoop();
  return 0;
}
