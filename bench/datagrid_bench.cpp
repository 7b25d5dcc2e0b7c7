// DataGrid's live table at 5,000 numeric records in 50 groups, against the server: the full
// build (record list, subscription, rows) and one refresh tick after 500 records changed.
// Targets: the full build within 1 s; a tick within 20 ms (medians). Exits 1 when missed.
//
//   datagrid_bench [ticks]   (default 21)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/records.h"
#include "client/serverlist.h"
#include "data/DataGrid/datagrid.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "bench/bench_server.h"
#include "bench/bench_timing.h"

namespace {

constexpr int kGroups = 50;
constexpr int kPerGroup = 100;
constexpr int kChanged = 500;
using bench::Clock;
using bench::Median;
using bench::Ms;

}  // namespace

int main(int argc, char** argv) {
  int ticks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tree;
  DemoServer server;
  if (!bench::StartNumericPlant(server, tree, kGroups, kPerGroup)) return 2;
  PtCreateDvlListClass();
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtWidget_t* list = PtCreateWidget(PtDvlList, win, 0, nullptr);
  PhDim_t dim{1000, 700};
  PtSetResource(list, Pt_ARG_DIM, &dim, 0);
  PtRealizeWidget(win);
  std::snprintf(GszServer, sizeof GszServer, "%s", DemoServer::kName);
  GnFilter = 10;  // every record of every group

  std::vector<double> builds;
  for (int i = 0; i < 3; ++i) {
    auto t0 = Clock::now();
    NDispList(list);
    builds.push_back(Ms(t0, Clock::now()));
  }
  std::vector<int> indexes;
  for (UpdmRecNode* n = GstSumm->first; n; n = n->next) indexes.push_back(UpdmNodeIndex(n));

  std::vector<double> tickMs;
  double value = 2;
  for (int t = 0; t < ticks; ++t, value += 1) {
    for (int k = 0; k < kChanged; ++k)
      WriteRawNumeric(DemoServer::kName, indexes[(t * kChanged + k) % indexes.size()], value);
    PtTestWait(20);
    auto t0 = Clock::now();
    UpdateList(list);
    tickMs.push_back(Ms(t0, Clock::now()));
  }
  double build = Median(builds), tick = Median(tickMs);
  std::printf("records %d (%d rows with headings)\n", GstSumm->nRecords, GnItems);
  std::printf("full build:                 %8.3f ms\n", build);
  std::printf("refresh tick, %d changed:  %8.3f ms\n", kChanged, tick);
  bool ok = true;
  if (build >= 1000) ok = false, std::printf("MISSED: the full build takes 1 s or more\n");
  if (tick >= 20) ok = false, std::printf("MISSED: a tick takes 20 ms or more\n");
  return ok ? 0 : 1;
}
