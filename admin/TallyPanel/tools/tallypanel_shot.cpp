// Renders TallyPanel's window on the demo plant's gas total to the PNG named last.
#include "admin/TallyPanel/tallypanel.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

// Starts a demo server on a temporary tree, gives TallyPanel a fixed command line for one record
// and saves the window it opens. The exit status is 2 without an argument, 1 when the server, the
// panel or the rendering fails.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tree;
  DemoServer server;
  if (!StartDemoForShot(server, DOVREL_SOURCE_DIR, tree.path())) return 1;
  char arg0[] = "TallyPanel", d[] = "-D", s[] = "DEMO", g[] = "-G", group[] = "METERING",
       r[] = "-R", record[] = "GAS_TOTAL", t[] = "-T", type[] = "4";
  // The closing null is not counted, so both calls below take 9.
  char* args[] = {arg0, d, s, g, group, r, record, t, type, nullptr};
  ApInitialize(9, args);
  if (TallyPanelInit(9, args) != 0) return 1;
  PtWidget_t* window = TallyPanelOpenWindow();
  if (!window) return 1;
  PtTestWait(200);
  return PtTestRender(window, argv[argc - 1]) == 0 ? 0 : 1;
}
