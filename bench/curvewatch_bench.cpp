// The trend viewer's two recurring costs, drawn off-screen into a memory context: a full
// redraw of a page of 4 graphs of 8 tracks, each track 1281 points (target under 100 ms), and
// one online tick of that page against the real server, every track taking its newest value
// and moving one sample step (target under 50 ms).
//   curvewatch_bench [runs]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/report_plant.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvlstyle.h"
#include "toolkit/qvmsg.h"
#include "trend/common/trenddefaults.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendlayout.h"
#include "trend/engine/trendonline.h"
#include "trend/engine/trendretrieve.h"

namespace {

// Builds one plot of four graphs, reads their history once, then in each run times a redraw
// followed by an online update on that same trend state. The trend code is given Now() as its
// clock, so a run moves g_now forward by a minute instead of waiting for one. The medians are
// printed beside their targets, but a missed target leaves the exit status at 0; only a failed
// set-up returns 1.
constexpr const char* kServer = "CB";
double g_now = 0;
double Now() { return g_now; }

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}
// Takes its own copy, so the caller's samples keep their order. An even count gives the upper of
// the two middle values: with 10 runs, v[5], the sixth smallest. The list must not be empty, which
// the minimum of one run ensures.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Text that atoi reads as 0, or a negative number, still gives one run; without exactly one
  // argument there are 10.
  const int runs = argc == 2 ? std::max(1, std::atoi(argv[1])) : 10;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tmp;
  std::string plant = "group TREND\n";
  for (int k = 1; k <= 8; ++k)
    plant += "N P" + std::to_string(k) + " value=50 eu=0,100 prec=2 hist=1\n";
  dovrel::test::ReportPlant tree(tmp.path(), plant, kServer, 2);
  if (!tree.ok() || !tree.Start()) {
    fprintf(stderr, "curvewatch_bench: the server does not answer\n");
    return 1;
  }
  Qvbuild_font_list(nullptr);
  QvCreateLineStyleList(nullptr);
  if (!get_ZarnDBInfo(nullptr, nullptr, nullptr, 0, 0, 0, nullptr)) {
    fprintf(stderr, "curvewatch_bench: %s\n", ConsoleText(PW_err_msg).c_str());
    return 1;
  }
  DB_id = ZARN_DRIVER_ID;
  // 4 graphs of 8 tracks over 1280 one-minute steps ending now, each graph 1281 pixels wide.
  const double now = std::floor(double(std::time(nullptr)) / 60) * 60;
  g_now = now;
  set_trend_clock(Now);
  set_trend_defaults(&Trend, 4);
  PlotRec* p = Trend->plot;
  p->page = PhArea_t{{0, 0}, {2800, 1400}};
  for (GraphRec* g : p->graphs) {
    update_graph_axis_array(g, Trend->fields);
    for (int k = 0; k < GRAPH_TRACKS; ++k) {
      // Tracks alternate between two axes: k = 4 passes 3 here and joins axes[2] below as track 5,
      // while k = 5 passes 4 and joins axes[3] as track 6.
      set_track_defaults(&g->tracks[k], g->number, 0, k, 3 + k % 2, 0);
      TrakRec* t = g->tracks[k];
      DbSelectInfo s{};
      snprintf(s.server, sizeof s.server, "%s", kServer);
      snprintf(s.group, sizeof s.group, "TREND");
      snprintf(s.record, sizeof s.record, "P%d", k + 1);
      s.type_index = 1;
      t->slots[0] = static_cast<int16_t>(assign_data_structs(
          &s, 0, &Trend->used, ZARN_DRIVER_ID, Trend->fields, Trend->dbinfos, Trend->readinfos,
          Trend->count, TREND_POINTS));
      t->state |= TRS_VISIBLE;
      t->line_style = 0;
      update_axis_trak_num_array(g->axes[2 + k % 2], k + 1, 'a');
    }
    // Repeated because the first call came before the graph had its tracks, their fields and their
    // places on the axes.
    update_graph_axis_array(g, Trend->fields);
    for (RtrvParams* r : g->rtrv)
      if (r) {
        // 1280 steps of 60 s make a span of 76800 s; counting both ends gives 1281 points.
        r->window_start = r->list_start = now - 1280 * 60;
        r->window_stop = r->list_stop = now;
        r->span = 1280 * 60;
      }
  }
  set_plot_areas(p);
  for (GraphRec* g : p->graphs) g->data[0].size.w = 1281;  // one pixel a point

  PhImage_t image{};
  image.type = Pg_IMAGE_DIRECT_888;
  PhDim_t dim{2800, 1400};
  PmMemoryContext_t* mc = PmMemCreateMC(&image, &dim, nullptr);
  PmMemStart(mc);
  OnlineOperation = 1;
  int16_t done = 0;
  for (GraphRec* g : p->graphs)
    retrieve_graph_data(g, &Trend->dbndx, Trend->fields, Trend->readinfos, Trend->dbinfos, &done);
  // Counted once before the timed runs; 32 tracks holding 1281 points each would give 40992.
  int points = 0;
  for (GraphRec* g : p->graphs)
    for (TrakRec* t : g->tracks) points += t->pixels[0].count;

  std::vector<double> redraw, tick;
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    trend_draw(nullptr, nullptr, 0, 0);
    draw_plot_traks(p, 1, 0, nullptr, Trend->fields, Trend->readinfos, Trend->dbinfos, nullptr);
    // The flush stays inside the timed stretch, so that drawing still queued in the memory context
    // is rendered into the image and counted.
    PmMemFlush(mc, &image);
    redraw.push_back(Ms(t0));
    g_now += 60;  // one sample step: every track appends a point and is drawn again
    t0 = Clock::now();
    if (realtime_trak_data_update(&Trend->dbndx, Trend->fields, Trend->readinfos,
                                  Trend->dbinfos) < 0)
      fprintf(stderr, "curvewatch_bench: %s\n", ConsoleText(PW_err_msg).c_str());
    PmMemFlush(mc, &image);
    tick.push_back(Ms(t0));
  }
  // The picture shows the page as the last run's online tick left it, not the full redraw before
  // it.
  PxWriteImage("curvewatch_bench.png", &image, nullptr, Pi_FORMAT_PNG, 0);
  PmMemStop(mc);
  PmMemReleaseMC(mc);
  printf("curvewatch_bench: 4 graphs x 8 tracks, %d points drawn\n", points);
  printf("  full redraw %.1f ms (target under 100 ms)\n", Median(redraw));
  printf("  online tick against the server %.1f ms (target under 50 ms)\n", Median(tick));
  printf("  median of %d runs\n", runs);
  free_trend(&Trend);
  // free_trend is handed only Trend, so this second global is cleared by hand and cannot go on
  // pointing at freed memory.
  Trnd_ptr = nullptr;
  set_trend_clock(nullptr);
  return 0;
}
