// Damaged trend definition files against the reader, then drawn: seeds written by the engine's
// own writer, mutated with the aim on field widths, state counts, record types and the counts
// and lengths of the file; every file that loads is laid out, read from history and drawn
// (page, graphs, tracks, legends with values, the cursor) into a memory context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "trend_fixture.h"
#include "platform/gui/draw.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvlstyle.h"
#include "trend/engine/trend.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendfile.h"
#include "trend/engine/trendlayout.h"
#include "trend/engine/trendretrieve.h"
#include "trend/engine/trendzoom.h"

namespace {

using drivers_test::Image;
namespace ts = dovrel::test;

constexpr size_t kSlotGroup = QV_FIELD_SIZE + DB_INFO_SIZE + READ_INFO_SIZE;

// The engine's clock in these tests: what an input draws depends on the time (the window's
// end, the points not yet come, the clock field's value), so that every run draws input n the
// same and a failing input replays. The start of 2026, the history fed in the hour before it.
constexpr double kClock = 1767225600;

class TrendFileFuzzTest : public drivers_test::TrendEnv {
 protected:
  void SetUp() override {
    TrendEnv::SetUp();
    Clock() = kClock;
    Qvbuild_font_list(nullptr);
    QvCreateLineStyleList(nullptr);
    snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root_.path().c_str());
    DB_id = 4;
    OnlineOperation = 0;
  }
  void TearDown() override {
    PW_Root_Dir[0] = '\0';
    TrendEnv::TearDown();
  }

  int Assign(TrendRec* t, DbSelectInfo s) {
    return assign_data_structs(&s, 0, &t->used, 4, t->fields, t->dbinfos, t->readinfos,
                               t->count, TREND_POINTS);
  }

  // Half h of g with its own index and window, the clock as its independent field.
  void OwnHalf(TrendRec* t, GraphRec* g, int h) {
    g->dbndx[h] = static_cast<DbndxInfo*>(calloc(1, sizeof(DbndxInfo)));
    *g->dbndx[h] = t->dbndx;
    g->own_dbndx[h] = 1;
    g->rtrv[h] = static_cast<RtrvParams*>(calloc(1, sizeof(RtrvParams)));
    *g->rtrv[h] = t->rtrv;
    g->own_rtrv[h] = 1;
    DbSelectInfo clock{};
    get_ZarnDBInfo(nullptr, nullptr, nullptr, 11, 0, 0, &clock);
    g->slots[h][1] = static_cast<int16_t>(Assign(t, clock));
  }

  // A trend of plot type `type` whose graph 0 has two halves: tracks of a numeric, a logical
  // and a multi-state point, a text point annotating the first, a fitted line with saved data;
  // written by the writer into a seed with the places to aim at.
  ts::FuzzSeed Seed(const char* name, int type) {
    TrendRec* t = static_cast<TrendRec*>(calloc(1, sizeof(TrendRec)));
    t->driver_id = 4;
    t->count = TREND_SLOTS;
    get_ZarnDBInfo(nullptr, &t->dbndx, nullptr, 11, 0, 0, nullptr);
    t->rtrv.flags = 0x05;
    t->rtrv.window_stop = kClock;
    t->rtrv.window_start = t->rtrv.window_stop - 1800;
    t->rtrv.list_start = t->rtrv.window_start;
    t->rtrv.list_stop = t->rtrv.window_stop;
    t->rtrv.span = 1800;
    free_trend(&Trend);
    Trend = Trnd_ptr = t;
    EXPECT_EQ(set_plot_defaults(&t->plot, type, 0, 0), 1);
    PlotRec* p = t->plot;
    p->dbndx = &t->dbndx;
    p->rtrv = &t->rtrv;
    strcpy(p->description.text, "Boiler house");
    GraphRec* g = p->graphs[0];
    g->format = 1;
    OwnHalf(t, g, 0);
    g->dbndx[1] = g->dbndx[0];
    g->rtrv[1] = g->rtrv[0];
    g->slots[1][1] = g->slots[0][1];
    strcpy(g->title.text, "Drum");
    update_graph_axis_array(g, t->fields);
    const struct {
      int type;
      const char* record;
      int half, axis;
    } points[] = {{1, "PRESSURE", 0, 3}, {2, "PUMP", 0, 4}, {6, "MODE", 1, 7}};
    const int note = Assign(t, Selection(3, "NOTE"));
    for (int k = 0; k < 3; ++k) {
      set_track_defaults(&g->tracks[k], 0, points[k].half, k, points[k].axis, 0);
      TrakRec* tr = g->tracks[k];
      tr->slots[0] = static_cast<int16_t>(Assign(t, Selection(points[k].type, points[k].record)));
      tr->state |= TRS_VISIBLE;
      tr->draw_mode = static_cast<uint16_t>(k);
      update_axis_trak_num_array(g->axes[points[k].axis - 1], k + 1, 'a');
    }
    TrakRec* fit = g->tracks[0];
    fit->slots[1] = static_cast<int16_t>(note);
    fit->slot_kind[0] = 1;
    fit->flags |= TRK_LINE_FIT | TRK_OWN_LINE_FIT | TRK_FIT_RESULTS;
    fit->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
    FittedLine& l0 = fit->line_fit->lines[0];
    l0.flags0 = 3;
    l0.flags1 = FL_OWN_SAVED;
    l0.slope = 0.25;
    l0.saved_len = 6;
    l0.saved = static_cast<uint8_t*>(malloc(6));
    memcpy(l0.saved, "\x01\x02\x03\x04\x05\x06", 6);
    update_graph_axis_array(g, t->fields);
    if (GraphRec* g1 = p->graphs[1]) {
      OwnHalf(t, g1, 0);
      update_graph_axis_array(g1, t->fields);
      set_track_defaults(&g1->tracks[0], 1, 0, 0, 3, 0);
      g1->tracks[0]->slots[0] = g->tracks[0]->slots[0];
      update_axis_trak_num_array(g1->axes[2], 1, 'a');
    }
    for (int s = 0; s < t->count; ++s)
      if (t->fields[s])
        ZarnDB_fld_info_check(4, nullptr, t->fields[s], t->dbinfos[s], t->readinfos[s]);
    p->page = PhArea_t{{0, 0}, {640, 480}};
    set_plot_areas(p);
    const std::string path = root_ / "Seed";
    EXPECT_EQ(write_trend_file(path.c_str()), 1) << PW_err_msg;
    ts::FuzzSeed seed{name, ts::ReadFile(path), {}};

    // Where to aim: the trend's slot count, the plot's type and graph count, graph 0's format
    // and slot numbers, its tracks' numbers, axes, styles, modes and slots, the fitted line's
    // saved length, graph 0's axes' counts and intervals, and every slot's widths, record
    // types and state counts.
    auto aim = [&](size_t at, int width) { seed.fields.push_back({at, width}); };
    const size_t trend = TREND_FILE_HEADER_SIZE, plot = trend + TREND_REC_SIZE;
    aim(trend + 276, 2);
    aim(plot + 193, 1);
    aim(plot + 194, 2);
    const size_t graph = plot + PLOT_REC_SIZE;
    aim(graph + 7, 1);
    for (int k = 0; k < 6; ++k) aim(graph + 742 + 2 * k, 2);
    size_t at = graph + GRAPH_REC_SIZE + DBNDX_INFO_SIZE + RTRV_PARAMS_SIZE;
    for (int k = 0; k < 3; ++k) {
      for (size_t o : {4, 6, 10, 1286, 1288}) aim(at + o, 2);
      for (size_t o : {12, 13, 14, 16, 17}) aim(at + o, 1);
      aim(at + 23, 2);
      at += TRAK_REC_SIZE;
      if (k == 0) {
        aim(at + 44 + 271, 2);
        aim(at + 44 + 1, 1);
        at += LINE_FIT_STRUCT_SIZE + l0.saved_len;
      }
    }
    for (int a = 0; a < GRAPH_AXES; ++a, at += AXIS_REC_SIZE) {
      if (!g->axes[a]) continue;
      for (size_t o : {6, 8, 24}) aim(at + o, 2);
      for (size_t o : {314, 316}) aim(at + o, 1);
      for (size_t o : {325, 329}) aim(at + o, 4);
    }
    for (size_t s = seed.bytes.size() - kSlotGroup * size_t(t->used); s < seed.bytes.size();
         s += kSlotGroup) {
      aim(s + 26, 2);
      aim(s + 170, 2);
      aim(s + 172, 2);
      aim(s + 502, 1);
      aim(s + 504, 1);
      aim(s + QV_FIELD_SIZE + 4, 2);
      aim(s + QV_FIELD_SIZE + 564, 2);
      aim(s + QV_FIELD_SIZE + 696, 2);
      aim(s + QV_FIELD_SIZE + DB_INFO_SIZE + 86, 2);
      aim(s + QV_FIELD_SIZE + DB_INFO_SIZE + 100, 2);
      aim(s + QV_FIELD_SIZE + DB_INFO_SIZE + 102, 2);
    }
    free_trend(&Trend);
    Trnd_ptr = nullptr;
    return seed;
  }

  ts::TempDir root_;
};

TEST_F(TrendFileFuzzTest, DamagedFilesAreRefusedOrDrawn) {
  ASSERT_NO_FATAL_FAILURE(StartPlant(true));
  const int pressure = Make("PRESSURE", Image(1, 0x800).f64(12, 6.35).text(288, "bar")
                                             .f64(328, 0).f64(336, 16).u16(400, 2));
  ASSERT_GT(pressure, 0);
  ASSERT_GT(Make("PUMP", Image(2, 0x800).u8(12, 1).u16(290, 1).text(294, "Off").text(315, "On")),
            0);
  ASSERT_GT(Make("MODE", Image(6).u8(12, 2)), 0);
  ASSERT_GT(Make("NOTE", Image(3, 0x800).text(288, "Second shift")), 0);
  ASSERT_TRUE(get_ZarnDBInfo(nullptr, nullptr, nullptr, 0, 0, 0, nullptr)) << PW_err_msg;
  // PRESSURE's history over the hour before the clock, every minute.
  Trend = Trnd_ptr = static_cast<TrendRec*>(calloc(1, sizeof(TrendRec)));
  Trend->count = TREND_SLOTS;
  Trend->driver_id = 4;
  t0_ = kClock - 3600;
  FeedHour(pressure, "PRESSURE", [](int j) { return 4 + 6 * std::sin(j / 7.0); });
  free_trend(&Trend);
  Trnd_ptr = nullptr;
  const std::vector<ts::FuzzSeed> seeds = {Seed("one graph", 0), Seed("two graphs", 1)};
  ASSERT_FALSE(seeds[0].bytes.empty());

  const std::string path = root_ / "Fuzzed";
  int loaded = 0;
  const int runs = ts::FuzzLoader(seeds, ts::FuzzRuns(600), [&](const std::string& bytes) {
    ts::WriteFile(path, bytes);
    if (!read_trend_file(path.c_str())) return;
    ++loaded;
    PlotRec* p = Trend->plot;
    PhImage_t image{};
    image.type = Pg_IMAGE_DIRECT_888;
    PhDim_t dim{640, 480};
    PmMemoryContext_t* mc = PmMemCreateMC(&image, &dim, nullptr);
    PmMemStart(mc);
    if (p) {
      p->page = PhArea_t{{0, 0}, {640, 480}};
      set_plot_areas(p);
    }
    // Every eighth file is read from history too (the reads are what takes the time).
    trend_draw(nullptr, nullptr, 0, loaded % 8 == 1);
    if (p) {
      draw_plot_traks(p, 1, 0, nullptr, Trend->fields, Trend->readinfos, Trend->dbinfos,
                      nullptr);
      OnlineOperation = 1;
      for (GraphRec* g : p->graphs) {
        if (!g) continue;
        draw_graph_legends(g, Trend->fields, -1);
        for (int h = 0; h < 2; ++h) {
          g->cursor_mode[h] = 1;
          draw_cursor_data(g, h, g->data[h].pos.x + g->data[h].size.w / 2, 0, 0, Trend->fields,
                           Trend->readinfos);
          draw_cursor_data(g, h, g->data[h].pos.y + g->data[h].size.h / 2, 0, 0, Trend->fields,
                           Trend->readinfos);
        }
      }
      OnlineOperation = 0;
    }
    PmMemStop(mc);
    PmMemReleaseMC(mc);
    PhReleaseImage(&image);
  });
  EXPECT_GT(runs, 2);
  EXPECT_GE(loaded, 2) << "at least the seeds load and are drawn";
}

}  // namespace
