// Renders RightSmith's window on the demo plant's server to the PNG named last.
#include "admin/RightSmith/rightsmith.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

// Starts the demo server in a temporary tree before opening the window, then renders it; exits 2
// without an argument, 1 when the server, window or rendering fails.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tree;
  DemoServer server;
  if (!StartDemoForShot(server, DOVREL_SOURCE_DIR, tree.path())) return 1;
  // RightSmith is given a bare program name, not this tool's PNG path.
  char arg0[] = "RightSmith";
  char* args[] = {arg0, nullptr};
  ApInitialize(1, args);
  InitRightSmith(1, args);
  PtWidget_t* window = RightSmithOpenWindow();
  if (!window) return 1;
  PtTestWait(200);
  return PtTestRender(window, argv[argc - 1]) == 0 ? 0 : 1;
}
