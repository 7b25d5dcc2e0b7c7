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
#include "demo/testing/demo_server.h"

namespace {

constexpr int kGroups = 50;
constexpr int kPerGroup = 100;
constexpr int kChanged = 500;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int ticks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tree;
  std::string plant = tree / "plant.txt", text;
  for (int g = 0; g < kGroups; ++g) {
    text += "group G" + std::to_string(g) + "\n";
    for (int r = 0; r < kPerGroup; ++r)
      text += "N P" + std::to_string(r) + " desc=\"Point\" value=1 units=bar eu=0,1000 prec=2\n";
  }
  dovrel::test::WriteFile(plant, text);
  DemoServer server;
  std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path() + "", plant);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 2;
  }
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
