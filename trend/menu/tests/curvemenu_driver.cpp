// curvemenu_driver <action> <report> [CurveMenu options...]: CurveMenu run in this process with
// an operator of the test's making. Before the program starts, a press at 250,160 of the
// console (in a window made for it and gone again) gives the "last press". Once the menu shows,
// the report file gets "menu <x> <y> <w> <h>", "press <x> <y>" and "console <w> <h>"; then the
// action: "dismiss" closes the menu with Escape, "none" leaves it, any other text chooses the
// item of that text; a box it brings up is reported ("box <text>") and closed with its first
// button. The process ends as CurveMenu ends it.
#include <cstdio>
#include <string>

#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "trend/menu/curvemenu.h"

namespace {

std::string g_action, g_report;

int Drive(void*, unsigned) {
  // Its clicks process events, this timer's next tick too: not again inside itself.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  if (!TrendMenu || !PtTestIsVisible(TrendMenu)) return Pt_CONTINUE;
  PhArea_t area{};
  PtWidgetArea(TrendMenu, &area);
  const PhPoint_t press = PtLastPointerPress();
  PhRect_t console{};
  PhWindowQueryVisible(Ph_QUERY_CONSOLE, 0, 1, &console);
  if (FILE* f = fopen(g_report.c_str(), "w")) {
    fprintf(f, "menu %d %d %d %d\npress %d %d\nconsole %d %d\n", area.pos.x, area.pos.y,
            area.size.w, area.size.h, press.x, press.y, console.lr.x + 1, console.lr.y + 1);
    fclose(f);
  }
  if (g_action == "dismiss") {
    PtTestKey(TrendMenu, Pk_Escape, 0);
  } else if (g_action != "none") {
    PtWidget_t* item = PtTestFind(TrendMenu, g_action.c_str());
    if (!item) PtExit(99);
    PtTestClick(item);
  }
  return Pt_END;
}

// A box the choice brought up: its text goes into the report, and it is closed.
int AnswerBox(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  if (PtWidget_t* message = PtTestFind(nullptr, "message")) {
    if (FILE* f = fopen(g_report.c_str(), "a")) {
      fprintf(f, "box %s\n", PtTestText(message));
      fclose(f);
    }
    PtTestClick(PtTestFind(PtGetWindow(message), "btn1"));
  }
  return Pt_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: curvemenu_driver <action> <report> [options...]\n");
    return 2;
  }
  g_action = argv[1];
  g_report = argv[2];
  PtInit("CurveMenu");
  PhArea_t at{{200, 100}, {300, 200}};
  PtArg_t a;
  PtSetArg(&a, Pt_ARG_AREA, &at, 0);
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &a);
  PtRealizeWidget(window);
  PtTestWait(50);
  PhPoint_t offset{};
  PtWidgetOffset(window, &offset);
  PtTestPress(window, 250 - offset.x, 160 - offset.y, Ph_BUTTON_SELECT);
  PtTestRelease(window, 250 - offset.x, 160 - offset.y, Ph_BUTTON_SELECT);
  PtDestroyWidget(window);
  PtAppAddTimer(50, 50, Drive, nullptr);
  PtAppAddTimer(50, 50, AnswerBox, nullptr);
  argv[2] = argv[0];
  return curvemenu_main(argc - 2, argv + 2);
}
