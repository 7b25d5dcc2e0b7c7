// Renders EventBoard's window (with --print its print window) on the demo plant's day, with a
// few events logged, to the PNG named last.
#include <cstdio>
#include <string>

#include "admin/EventBoard/eventboard.h"
#include "client/events.h"
#include "client/records.h"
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
  int out = int(CSGetIndex(DemoServer::kName, "BOILER", 1, "TEMP_OUT") & 0xFFFF);
  WriteNumeric(out, 126.5);
  GenOpLogEvent("BOILER", "TEMP_SP", "operator", 1, "85.0", "set point changed");
  WriteNumeric(out, 95);
  char arg0[] = "EventBoard";
  char* args[] = {arg0, nullptr};
  ApInitialize(1, args);
  if (InitDisp(1, args) != 0) return 1;
  PtTestWait(1500);  // the event logger writes the day's file
  PtWidget_t* window = EventBoardOpenWindow();
  if (!window) return 1;
  PtTestWait(1500);
  // With --print: the print window over it.
  if (argc > 2 && std::string(argv[1]) == "--print") {
    window = OpenPrintWindow();
    if (!window) return 1;
    PtTestWait(200);
  }
  return PtTestRender(window, argv[argc - 1]) == 0 ? 0 : 1;
}
