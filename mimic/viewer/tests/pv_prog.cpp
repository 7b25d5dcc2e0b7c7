// PanelView for the tests that run it as a child process: every question box is answered with
// its first button as soon as it is up, and written to the file PV_BOX_REPORT names.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mimic/viewer/panelview.h"
#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"

namespace {

int AnswerBox(void*, unsigned) {
  // A click below processes events, this timer's too: the box still up is not seen twice.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message) return Pt_CONTINUE;
  PtWidget_t* window = PtGetWindow(message);
  if (const char* report = std::getenv("PV_BOX_REPORT"))
    if (FILE* f = std::fopen(report, "a")) {
      std::fprintf(f, "box %s|%s\n", PtGetString(window, Pt_ARG_WINDOW_TITLE),
                   PtTestText(message));
      std::fclose(f);
    }
  PtTestClick(PtTestFind(window, "btn1"));
  return Pt_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  PtInit("PanelView");
  PtAppAddTimer(20, 20, AnswerBox, nullptr);
  return PanelViewMain(argc, argv);
}
