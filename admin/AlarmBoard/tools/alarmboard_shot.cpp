// Renders AlarmBoard's banner on the demo plant, with a few of its alarms raised, to the PNG
// named last.
#include <cstdio>
#include <string>

#include "admin/AlarmBoard/alarmboard.h"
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
  // Alarms: the outlet temperature past its high alarm limit, the drum pressure past its
  // warning limit (then acknowledged), the flow below its low warning limit.
  auto index = [](const char* group, const char* record) {
    return int(CSGetIndex(DemoServer::kName, group, 1, record) & 0xFFFF);
  };
  WriteNumeric(index("BOILER", "TEMP_OUT"), 126.5);
  WriteNumeric(index("BOILER", "PRESSURE"), 7.1);
  HeaderBits(DemoServer::kName, index("BOILER", "PRESSURE"), 1, 0);
  WriteNumeric(index("PUMPS", "FLOW"), 8.4);
  char arg0[] = "AlarmBoard";
  char* args[] = {arg0, nullptr};
  ApInitialize(1, args);
  if (AlarmBoardInit(1, args) != 0) return 1;
  PtWidget_t* window = AlarmBoardOpenWindow();
  if (!window) return 1;
  PtTestWait(1600);
  return PtTestRender(window, argv[argc - 1]) == 0 ? 0 : 1;
}
