// Period averaging of a trend track: a historised record with 31 days of history (one sample
// every five minutes, made up beforehand in the historian's own day files), read over a 30-day
// window of 1281 points and shown as hourly averages. Measured in the same run: the full
// computation of the averages (the first hour read from history) and the incremental one after
// the window scrolled by one update (one sample step). Target: the incremental computation at
// most a tenth of the full one.
//   curvewatch_avg_bench [runs]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "demo/testing/histgen.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/report_plant.h"
#include "toolkit/qvmsg.h"
#include "trend/common/avg.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/trendlayout.h"
#include "trend/engine/trendretrieve.h"

namespace {

constexpr const char* kServer = "AB";
constexpr double kDay = 86400;

using Clock = std::chrono::steady_clock;
double Us(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc == 2 ? std::max(1, std::atoi(argv[1])) : 21;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tmp;
  dovrel::test::ReportPlant tree(
      tmp.path(), "group TREND\nN FLOW desc=\"Flow\" value=50 eu=0,100 prec=2 hist=1\n", kServer);
  if (!tree.ok()) {
    std::fprintf(stderr, "curvewatch_avg_bench: the tree could not be laid out\n");
    return 1;
  }
  const double end = std::floor(double(std::time(nullptr)) / 60) * 60 - 60;
  const double start = end - 30 * kDay;
  std::string error;
  if (!histgen::WriteHistory(tree.conf() + "/History", 1, 1,
                             histgen::DailyCycle(start - kDay, end - 1, 300, 50, 30, 5, 7), &error)) {
    std::fprintf(stderr, "curvewatch_avg_bench: %s\n", error.c_str());
    return 1;
  }
  if (!tree.Start() || !get_ZarnDBInfo(nullptr, nullptr, nullptr, 0, 0, 0, nullptr)) {
    std::fprintf(stderr, "curvewatch_avg_bench: the server does not answer\n");
    return 1;
  }
  DB_id = ZARN_DRIVER_ID;

  // One graph whose half keeps its own index and window; FLOW on Y1.
  TrendRec* t = Trend = Trnd_ptr = static_cast<TrendRec*>(calloc(1, sizeof(TrendRec)));
  t->count = TREND_SLOTS;
  t->driver_id = ZARN_DRIVER_ID;
  set_plot_defaults(&t->plot, 0, 0, 0);
  GraphRec* g = t->plot->graphs[0];
  g->dbndx[0] = static_cast<DbndxInfo*>(calloc(1, sizeof(DbndxInfo)));
  g->own_dbndx[0] = 1;
  DbSelectInfo clock{};
  get_ZarnDBInfo(nullptr, g->dbndx[0], nullptr, 11, 0, 0, &clock);
  g->rtrv[0] = static_cast<RtrvParams*>(calloc(1, sizeof(RtrvParams)));
  g->own_rtrv[0] = 1;
  RtrvParams& w = *g->rtrv[0];
  w.flags = 0x01;
  w.window_start = w.list_start = start;
  w.window_stop = w.list_stop = end;
  w.span = end - start;
  w.interval = w.span / (TREND_POINTS - 1);
  auto assign = [t](DbSelectInfo s) {
    return assign_data_structs(&s, 0, &t->used, ZARN_DRIVER_ID, t->fields, t->dbinfos,
                               t->readinfos, t->count, TREND_POINTS);
  };
  g->slots[0][1] = int16_t(assign(clock));
  DbSelectInfo flow{};
  std::snprintf(flow.server, sizeof flow.server, "%s", kServer);
  std::snprintf(flow.group, sizeof flow.group, "TREND");
  std::snprintf(flow.record, sizeof flow.record, "FLOW");
  flow.type_index = 1;
  set_track_defaults(&g->tracks[0], 0, 0, 0, 3, 0);
  TrakRec* track = g->tracks[0];
  track->slots[0] = int16_t(assign(flow));
  track->state |= TRS_VISIBLE;
  update_graph_axis_array(g, t->fields);
  g->data[0] = PhArea_t{{0, 0}, {800, 400}};
  int16_t done = 0;
  retrieve_graph_data(g, &t->dbndx, t->fields, t->readinfos, t->dbinfos, &done);
  DbndxInfo* index = g->dbndx[0];
  if (index->count != TREND_POINTS) {
    std::fprintf(stderr, "curvewatch_avg_bench: %u index points, not %d\n", index->count, TREND_POINTS);
    return 1;
  }
  OnlineOperation = 1;
  AvgInfo* a = new_avg_info();
  track->averaging = a;
  const std::vector<ReadElement> base(index->points, index->points + index->count);
  const double step = base[1].value - base[0].value;

  std::vector<double> full, incremental;
  for (int k = 0; k < runs; ++k) {
    // The window where it was, computed in full; then scrolled by one sample step.
    std::copy(base.begin(), base.end(), index->points);
    a->flags = (1 << 1) | AVG_SET_PERIOD;
    Clock::time_point t0 = Clock::now();
    if (calc_avg(nullptr, nullptr, nullptr, track) != 0) {
      std::fprintf(stderr, "curvewatch_avg_bench: calc_avg failed\n");
      return 1;
    }
    full.push_back(Us(t0));
    for (uint32_t j = 0; j < index->count; ++j) index->points[j].value += step;
    t0 = Clock::now();
    calc_avg(nullptr, nullptr, nullptr, track);
    incremental.push_back(Us(t0));
  }
  const double f = Median(full), i = Median(incremental);
  std::printf("30 days, hourly averages, %u points, %d runs (medians)\n", index->count, runs);
  std::printf("  full computation     %10.1f us\n", f);
  std::printf("  after one scroll     %10.1f us  (%.3f of the full one)\n", i, i / f);
  const bool ok = i <= f / 10;
  std::printf("target: incremental at most a tenth of the full computation: %s\n", ok ? "met" : "MISSED");
  track->averaging = nullptr;
  free_avg_info(&a);
  free_trend(&Trend);
  tree.Stop();
  return ok ? 0 : 1;
}
