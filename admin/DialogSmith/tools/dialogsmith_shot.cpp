// Renders DialogSmith's window on a dialog file of the demo to the PNG named last.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "admin/DialogSmith/dialogsmith.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

// Brings up a demo server on a temporary tree, then the editor with a fixed command line; exits 2
// without an argument, 1 when server, window or picture fails.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tree;
  DemoServer server;
  std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path());
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  std::string dial = std::string(DOVREL_SOURCE_DIR) + "/demo/install/Dial/IoSetup";
  // Set before the editor initialises; the 1 replaces any value inherited from the shell.
  setenv("DIALOGS", dial.c_str(), 1);
  char arg0[] = "DialogSmith", f[] = "-f", file[] = "EditStop.dial", d[] = "-d", type[] = "1",
       i[] = "-i", flags[] = "1";
  // Seven words, the closing null not counted; they are arrays because literals cannot bind to
  // char*.
  char* args[] = {arg0, f, file, d, type, i, flags, nullptr};
  ApInitialize(7, args);
  eddial_init(7, args);
  PtWidget_t* window = DialogSmithOpenWindow();
  if (!window) return 1;
  PtTestWait(200);
  // With argc 2 this is argv[1]; extra arguments before the last are ignored.
  return PtTestRender(window, argv[argc - 1]) == 0 ? 0 : 1;
}
