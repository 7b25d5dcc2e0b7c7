// Renders IoSetup's window on the demo plant's I/O server table to the PNG named last.
#include <cstdio>
#include <string>

#include "admin/IoSetup/iosetup.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

// Starts a demo server in a temporary tree, opens the window and renders it; exits with 2 without
// an argument, 1 on failure.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tree;
  // Declared after tree, so destroyed before the directory it was started on.
  DemoServer server;
  std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path());
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  char arg0[] = "IoSetup";
  // The PNG's path is kept from ApInitialize.
  char* args[] = {arg0, nullptr};
  ApInitialize(1, args);
  PtWidget_t* window = IoSetupOpenWindow();
  if (!window) return 1;
  PtTestWait(300);
  return PtTestRender(window, argv[argc - 1]) == 0 ? 0 : 1;
}
