// Renders IoStatus's window on the demo plant's server, with a field bus of its I/O server
// moving, to the PNG named last.
#include <cstdio>
#include <cstring>
#include <string>

#include "admin/IoStatus/iostatus.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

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
  // The demo's slot 1 announces its field bus as IOSim does, with a few failed updates.
  AddFBToStats(1, 1, "SIM-BUS-1");
  for (int i = 0; i < 200; ++i) UpdateFBStats(1, 1, i % 40 == 0 ? 0x8001 : 0);
  char arg0[] = "IoStatus";
  char* args[] = {arg0, nullptr};
  ApInitialize(1, args);
  PtWidget_t* window = IoStatusOpenWindow();
  if (!window) return 1;
  PtTestWait(300);
  return PtTestRender(window, argv[argc - 1]) == 0 ? 0 : 1;
}
