// gui_window_peer <program> <kind> <height> [<program> <kind> <height>]: a program of the window
// placing tests: its window (titled with the program's name, of the kind given, "" none, 440
// wide) given no position until it is killed; of the kind "box", no window but a message box
// given no parent, titled so, until it is answered (a refusal told before the program's first
// window). Given a second program, it starts that one once its window is up, with its window as
// the owner of the other's windows of a kind.
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "platform/proc/proc.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 7) return 2;
  PtInit(argv[1]);
  if (std::strcmp(argv[2], "box") == 0)
    return PtAskQuestion(nullptr, argv[1], "Refused.", nullptr, "OK", nullptr, nullptr, 1) == 1 ? 0 : 1;
  const PhDim_t dim{440, static_cast<unsigned short>(std::atoi(argv[3]))};
  PtArg_t a[2];
  PtSetArg(&a[0], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&a[1], Pt_ARG_WINDOW_TITLE, argv[1], 0);
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 2, a);
  if (!window) return 1;
  PtWindowKind(window, argv[2]);
  PtRealizeWidget(window);
  if (argc == 7) {
    std::signal(SIGCHLD, SIG_IGN);
    char* child[] = {argv[0], argv[4], argv[5], argv[6], nullptr};
    PtWindowOwnStarted(window);
    if (proc_spawn(P_NOWAIT, argv[0], child, nullptr) < 0) return 1;
    PtWindowOwnStarted(nullptr);
  }
  PtMainLoop();
  return 0;
}
