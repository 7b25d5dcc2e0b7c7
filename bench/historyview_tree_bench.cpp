// HistoryView's record tree of a plant of 200 groups, each with 25 numeric records kept by the
// historian, against the server: the median time of the whole tree build and the record-menu
// requests it makes.
//
//   historyview_tree_bench [builds]   (default 21)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/transport.h"
#include "data/HistoryView/historyview.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "bench/bench_timing.h"
#include "demo/testing/demo_server.h"

// Counts the record-menu requests (the linker's wrap of DoSend).
int gRecordMenus = 0;
extern "C" int __real__Z6DoSendP15ServerListEntry(ServerListEntry* entry);
extern "C" int __wrap__Z6DoSendP15ServerListEntry(ServerListEntry* entry) {
  if (GvpMessageBuffer && GvpMessageBuffer[0] == REQ_RECORD_MENU) ++gRecordMenus;
  return __real__Z6DoSendP15ServerListEntry(entry);
}

namespace {

constexpr int kGroups = 200;
constexpr int kPerGroup = 25;

}  // namespace

int main(int argc, char** argv) {
  int builds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tree;
  std::string plant = tree / "plant.txt", text;
  for (int g = 0; g < kGroups; ++g) {
    text += "group G" + std::to_string(g) + "\n";
    for (int r = 0; r < kPerGroup; ++r)
      text += "N P" + std::to_string(r) + " desc=\"Point\" value=1 units=bar eu=0,1000 prec=2 hist=1\n";
  }
  dovrel::test::WriteFile(plant, text);
  DemoServer server;
  std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path() + "", plant);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 2;
  }
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  HvTree = PtCreateWidget(PtTree, win, 0, nullptr);
  PtRealizeWidget(win);
  std::snprintf(CurrSrvr, sizeof CurrSrvr, "%s", DemoServer::kName);

  std::vector<double> ms;
  int menus = 0;
  for (int i = 0; i < builds; ++i) {
    gRecordMenus = 0;
    auto t0 = bench::Clock::now();
    BuildDynTree(DemoServer::kName);
    ms.push_back(bench::Ms(t0, bench::Clock::now()));
    menus = gRecordMenus;
  }
  std::printf("tree build of %d groups x %d records: median %.2f ms, %d record menus\n", kGroups,
              kPerGroup, bench::Median(ms), menus);
  free_dblist_data_list();
  PtDestroyWidget(win);
  return 0;
}
