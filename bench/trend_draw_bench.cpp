// A trend drawn from a million samples: one graph with one min-max track (style 0) of a
// historised numeric record over a window holding 1,000,000 samples (one a second, made up
// beforehand in the historian's own day files), read through the server and its historian
// reader with every sample read (window maximum 0), drawn off-screen into a memory context.
// Measured: the full draw (trend_draw with retrieval, then the tracks), split into the history
// read, the statistics, the pixel arrays and the drawing; beside it, in the same run, a bare
// loop over the same history blocks through the client library, and the round trips alone
// (as many history reads of an empty interval, and record reads, as the window has blocks),
// with the blocks that were answered busy first (the historian reader had not yet announced
// itself ready again: the client waits 100 ms). Target: the full draw under 100 ms. The page
// is written as trend_draw_bench.png in the current directory.
//   trend_draw_bench [runs]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/histread.h"
#include "client/records.h"
#include "demo/testing/histgen.h"
#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/report_plant.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvlstyle.h"
#include "toolkit/qvmsg.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/dbhistory.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendlayout.h"
#include "trend/engine/trendretrieve.h"

namespace {

constexpr const char* kServer = "TB";
constexpr int kSamples = 1000000;

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A block that comes back after more than this was answered busy at least once: the client
// library waits 100 ms before it asks again.
constexpr double kBusyMs = 50;

// Every sample of the window through the client library, block after block; *busy counts the
// blocks that were answered busy first.
long BareLoop(int index, double start, double end, double* sum, int* busy) {
  long n = 0;
  auto t0 = Clock::now();
  HistExportBuffer* b = dHistExportByIndex(kServer, index, 1, start, end, 0, 0, 0, HIST_FLAG_NORMAL);
  *busy = Ms(t0) > kBusyMs;
  while (b) {
    const int k = std::min(int(b->returned), HistSampleCapacity(b));
    for (int i = 0; i < k; ++i) *sum += HistExpSample(b, i)->value;
    n += k;
    if (HistExpStatus(b) != HIST_STATUS_MORE) break;
    t0 = Clock::now();
    HistExportBuffer* next =
        dHistExportByIndex(kServer, index, 1, b->start, end, 0, 0, b->continuation, HIST_FLAG_NORMAL);
    *busy += Ms(t0) > kBusyMs;
    std::free(b);
    b = next;
  }
  std::free(b);
  return n;
}

// As many history reads as the window takes blocks, each of an empty interval: the round trip
// through the server and its historian reader alone.
void EmptyReads(int index, double start, int blocks) {
  for (int i = 0; i < blocks; ++i)
    std::free(dHistExportByIndex(kServer, index, 1, start + 0.25, start + 0.75, 0, 0, 0,
                                 HIST_FLAG_NORMAL));
}

// As many record reads by index (request 7): the round trip through the server alone.
void RecordReads(uint16_t index, int blocks) {
  uint8_t rec[68];
  for (int i = 0; i < blocks; ++i) {
    uint16_t at = index;
    CSQuery(7, kServer, nullptr, 1, nullptr, &at, nullptr, sizeof rec, rec);
  }
}

// Every sample of the window through the drivers' sample stepper, without statistics.
void StepperLoop(ReadInfo* r, double start, double end, double* sum) {
  HistExportBuffer* block = nullptr;
  double time = 0;
  ReadSample sample{};
  while (get_ZRhist_data(r, start, end, 0, &block, &time, &sample, 0, 0) >= 0) *sum += sample.value;
  std::free(block);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc == 2 ? std::max(1, std::atoi(argv[1])) : 5;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tmp;
  dovrel::test::ReportPlant tree(
      tmp.path(), "group TREND\nN FLOW desc=\"Flow\" value=50 eu=0,100 prec=2 hist=1\n", kServer);
  if (!tree.ok()) {
    std::fprintf(stderr, "trend_draw_bench: the tree could not be laid out\n");
    return 1;
  }
  const double end = std::floor(double(std::time(nullptr)) / 60) * 60 - 60;
  const double start = end - kSamples;
  std::string error;
  if (!histgen::WriteHistory(tree.conf() + "/History", 1, 1,
                             histgen::DailyCycle(start, end - 1, 1, 50, 30, 5, 7), &error)) {
    std::fprintf(stderr, "trend_draw_bench: %s\n", error.c_str());
    return 1;
  }
  if (!tree.Start()) {
    std::fprintf(stderr, "trend_draw_bench: the server does not answer\n");
    return 1;
  }
  Qvbuild_font_list(nullptr);
  QvCreateLineStyleList(nullptr);
  if (!get_ZarnDBInfo(nullptr, nullptr, nullptr, 0, 0, 0, nullptr)) {
    std::fprintf(stderr, "trend_draw_bench: %s\n", ConsoleText(PW_err_msg).c_str());
    return 1;
  }
  DB_id = ZARN_DRIVER_ID;

  // The trend: graph 0 of a page 800 x 500, the clock along the bottom, FLOW as min-max bars.
  TrendRec* t = Trend = Trnd_ptr = static_cast<TrendRec*>(calloc(1, sizeof(TrendRec)));
  t->count = TREND_SLOTS;
  t->driver_id = ZARN_DRIVER_ID;
  DbSelectInfo clock{};
  get_ZarnDBInfo(nullptr, &t->dbndx, nullptr, 11, 0, 0, &clock);
  t->rtrv.window_start = t->rtrv.list_start = start;
  t->rtrv.window_stop = t->rtrv.list_stop = end;
  t->rtrv.span = end - start;
  t->rtrv.max_points = 0;
  set_plot_defaults(&t->plot, 0, 0, 0);
  PlotRec* p = t->plot;
  p->dbndx = &t->dbndx;
  p->rtrv = &t->rtrv;
  p->page = PhArea_t{{0, 0}, {800, 500}};
  std::snprintf(p->description.text, sizeof p->description.text, "A million samples");
  GraphRec* g = p->graphs[0];
  g->rtrv[0] = &t->rtrv;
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
  track->style = 0;
  track->line_style = 0;
  track->state |= TRS_VISIBLE;
  if (g->slots[0][1] <= 0 || track->slots[0] <= 0) {
    std::fprintf(stderr, "trend_draw_bench: %s\n", ConsoleText(PW_err_msg).c_str());
    return 1;
  }
  update_axis_trak_num_array(g->axes[2], 1, 'a');
  update_graph_axis_array(g, t->fields);
  set_plot_areas(p);
  const int index = t->dbinfos[track->slots[0] - 1]->db_index;

  PhImage_t image{};
  image.type = Pg_IMAGE_DIRECT_888;
  PhDim_t dim{800, 500};
  PmMemoryContext_t* mc = PmMemCreateMC(&image, &dim, nullptr);
  PmMemStart(mc);

  // The page with its tracks, read first with retrieve.
  auto draw = [&](int retrieve) {
    const auto t0 = Clock::now();
    trend_draw(nullptr, nullptr, 0, retrieve);
    draw_plot_traks(p, 1, 0, nullptr, t->fields, t->readinfos, t->dbinfos, nullptr);
    PmMemFlush(mc, &image);
    return Ms(t0);
  };
  ReadInfo* read = t->readinfos[track->slots[0] - 1];
  std::vector<double> full, bare, stepper, retrieve, arrays, drawing, empty, records, busies;
  long samples = 0;
  const int blocks = (kSamples + HIST_MAX_SAMPLES - 1) / HIST_MAX_SAMPLES;
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    double sum = 0;
    int busy = 0;
    samples = BareLoop(index, start, end, &sum, &busy);
    bare.push_back(Ms(t0));
    busies.push_back(busy);
    t0 = Clock::now();
    EmptyReads(index, start, blocks);
    empty.push_back(Ms(t0));
    t0 = Clock::now();
    RecordReads(uint16_t(index), blocks);
    records.push_back(Ms(t0));
    full.push_back(draw(1));
    // The parts: the drivers' sample stepper alone, reading with the statistics, the pixel
    // arrays alone, the drawing alone.
    t0 = Clock::now();
    StepperLoop(read, start, end, &sum);
    stepper.push_back(Ms(t0));
    int16_t done = 0;
    t0 = Clock::now();
    retrieve_graph_data(g, &t->dbndx, t->fields, t->readinfos, t->dbinfos, &done);
    retrieve.push_back(Ms(t0));
    t0 = Clock::now();
    rescale_graph_data(g, t->fields, t->readinfos, t->dbinfos);
    arrays.push_back(Ms(t0));
    drawing.push_back(draw(0));
  }
  PxWriteImage("trend_draw_bench.png", &image, nullptr, Pi_FORMAT_PNG, 0);
  PmMemStop(mc);
  PmMemReleaseMC(mc);

  const double f = Median(full), b = Median(bare), st = Median(stepper),
               rd = Median(retrieve), a = Median(arrays), d = Median(drawing);
  const double statistics = std::max(0.0, rd - st - a);
  const int points = track->pixels[1].count;
  std::printf("trend_draw_bench: %ld samples of one record, %d points of min-max bars\n",
              samples, points);
  std::printf("  full draw with retrieval %.1f ms (%.1f ns a sample; target under 100 ms)\n", f,
              f * 1e6 / std::max(samples, 1L));
  std::printf("  history read %.1f ms (%.1f ns a sample); a bare client loop over the same "
              "blocks %.1f ms (%.1f ns a sample)\n",
              st, st * 1e6 / std::max(samples, 1L), b, b * 1e6 / std::max(samples, 1L));
  std::printf("  statistics %.1f ms, pixel arrays %.2f ms, drawing %.1f ms\n", statistics, a, d);
  std::printf("  %d round trips (the blocks of the window): history reads of an empty interval "
              "%.1f ms, record reads %.1f ms; blocks of the bare loop answered busy first: %.0f "
              "(100 ms each)\n",
              blocks, Median(empty), Median(records), Median(busies));
  std::printf("  median of %d runs\n", runs);
  free_trend(&Trend);
  Trnd_ptr = nullptr;
  return samples >= kSamples - 1 ? 0 : 1;
}
