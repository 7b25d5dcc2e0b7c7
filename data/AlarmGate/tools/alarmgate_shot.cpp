// Renders AlarmGate's window for the demo plant's boiler outlet temperature to the PNG named last.
#include <cstdio>
#include <string>

#include "data/AlarmGate/alarmgate.h"
#include "data/pointdlg/pointdlg.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

namespace {
// Does nothing, so a call through PdEndProgram returns to its caller.
void KeepRunning(int) {}
}  // namespace

// Exits with 2 when no argument is given, 1 when the server, the start-up, the window or the
// rendering fails, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tree;
  // Declared after the tree it is started on, so it is destroyed first.
  DemoServer server;
  std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path());
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  char arg0[] = "AlarmGate", g[] = "-G", group[] = "BOILER", r[] = "-R", record[] = "TEMP_OUT",
       x[] = "-X";
  // The closing null is not counted in the 6 passed below.
  char* args[] = {arg0, g, group, r, record, x, nullptr};
  ApInitialize(6, args);
  PdEndProgram = KeepRunning;
  if (!Init(6, args)) return 1;
  PtWidget_t* window = AgOpenWindow();
  if (!window) return 1;
  PtTestWait(300);
  // Arguments before the last are ignored.
  return PtTestRender(window, argv[argc - 1]) == 0 ? 0 : 1;
}
