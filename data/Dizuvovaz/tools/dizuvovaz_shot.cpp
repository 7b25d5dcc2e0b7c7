// Renders Dizuvovaz's window for the demo plant's boiler drum pressure to the PNG named last.
#include <cstdio>
#include <string>

#include "data/Dizuvovaz/dizuvovaz.h"
#include "data/pointdlg/pointdlg.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

namespace {
void KeepRunning(int) {}
}  // namespace

int main(int argc, char** argv) {
  // The PNG path is the last argument; with none given, argv[argc - 1] would be the program's own
  // name.
  if (argc < 2) return 2;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tree;
  DemoServer server;
  std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path());
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  // Writable arrays, since args takes char* and a string literal is const.
  char arg0[] = "Dizuvovaz", d[] = "-D", srv[] = "DEMO", g[] = "-G", group[] = "BOILER", r[] = "-R",
       record[] = "PRESSURE", t[] = "-T", type[] = "1";
  // The 9 passed below counts the entries before the closing null.
  char* args[] = {arg0, d, srv, g, group, r, record, t, type, nullptr};
  ApInitialize(9, args);
  // Set before Init, so a call through this pointer from then on returns to its caller.
  PdEndProgram = KeepRunning;
  if (!Init(9, args)) return 1;
  PtWidget_t* window = DzOpenWindow();
  if (!window) return 1;
  PtTestWait(300);
  return PtTestRender(window, argv[argc - 1]) == 0 ? 0 : 1;
}
