// Renders HistoryView's window paging through the demo plant's boiler outlet temperature to
// the PNG named last: a day of history written for the record, its first page read.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "client/records.h"
#include "data/HistoryView/historyview.h"
#include "demo/testing/histgen.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

namespace {
// Installed as HvEndProgram below: it ignores the code and returns, so a call through that hook
// does not end the process before the picture is rendered.
void KeepRunning(int) {}
}  // namespace

int main(int argc, char** argv) {
  // Without this check argv[argc - 1] below would be the program's own path.
  if (argc < 2) return 2;
  // Locals are destroyed in reverse order, so the server goes before the tree it was started on.
  dovrel::test::RunDir run;
  dovrel::test::TempDir tree;
  DemoServer server;
  std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path());
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  const int index = int(CSGetIndex(DemoServer::kName, "BOILER", 1, "TEMP_OUT") & 0xFFFF);
  // Rounded down to a whole minute, so the 60-second samples fall on minute marks: 1000000030
  // becomes 1000000020.
  const double now = std::floor(double(std::time(nullptr)) / 60) * 60;
  std::string error;
  if (!histgen::WriteHistory(tree.path() + "/conf/History", uint16_t(index), 1,
                             histgen::DailyCycle(now - 86400, now, 60, 82.4, 7.5, 1.5, 1), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // Writable arrays, because argv elements are char* and string literals are const; nine
  // arguments, with the closing nullptr not counted.
  char arg0[] = "HistoryView", d[] = "-D", srv[] = "DEMO", g[] = "-G", group[] = "BOILER",
       t[] = "-T", type[] = "1", r[] = "-R", record[] = "TEMP_OUT";
  char* args[] = {arg0, d, srv, g, group, t, type, r, record, nullptr};
  ApInitialize(9, args);
  HvEndProgram = KeepRunning;
  if (hist_view_init(9, args) < 0) return 1;
  PtWidget_t* window = HvOpenWindow();
  if (!window) return 1;
  PtTestWait(200);
  PtTestSelect(HvTree, 3);  // group, type, record
  PtTestWait(100);
  PtTestClick(PtTestFind(window, "hist_view_get_data"));
  PtTestWait(400);
  return PtTestRender(window, argv[argc - 1]) == 0 ? 0 : 1;
}
