// History retrieval of a graph through the real server and its historian: the sample step and
// point count, the X-Y index and its fallback, points up to now only, values clamped to the
// data area, a common axis fitted once, a half without a window.
#include "trend/engine/trendretrieve.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "trend/engine/src/trenddrawing.h"
#include "trend/engine/tests/trend_fixture.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendzoom.h"

namespace drivers_test {
namespace {

class TrendRetrieveTest : public TrendEnv {
 protected:
  // The plant with FLOW (0-100) and LEVEL historised; the trend on 101 x 51 pixels.
  void Start() {
    ASSERT_NO_FATAL_FAILURE(StartTrend(PhArea_t{{10, 10}, {101, 51}}));
    flow_ = Make("FLOW", Image(1, kHist).f64(336, 100));
    level_ = Make("LEVEL", Image(1, kHist).f64(336, 100));
    ASSERT_GT(flow_, 0);
    ASSERT_GT(level_, 0);
  }

  int flow_ = 0, level_ = 0;
};

TEST_F(TrendRetrieveTest, SampleStepAndPointCount) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Case {
    const char* name;
    double span, interval;
    int online;
    double step, ppp;
    unsigned index_points;
  } cases[] = {
      // 101 pixels: 100 intervals across the data area.
      {"interval kept", 3600, 60, 0, 60, 60 / 100.0, 61},
      {"shorter than an interval", 30, 60, 0, 30, 1 / 100.0, 2},
      {"more than 1280 steps", 3600, 1, 0, 3600 / 1280.0, 1280 / 100.0, 1281},
      {"no interval", 3600, 0, 0, 36, 1, 101},
      {"online: the span over the pixels", 3600, 60, 1, 36, 1, 101},
  };
  for (const Case& c : cases) {
    OnlineOperation = c.online;
    Window(t0_, t0_ + c.span, c.interval);
    EXPECT_EQ(Retrieve(), 1) << c.name;
    EXPECT_DOUBLE_EQ(g_->sample_step[0], c.step) << c.name;
    EXPECT_DOUBLE_EQ(g_->points_per_pixel[0], c.ppp) << c.name;
    EXPECT_EQ(g_->dbndx[0]->count, c.index_points) << c.name;
    EXPECT_DOUBLE_EQ(g_->dbndx[0]->points[0].value, t0_) << c.name;
  }
  // The time axis fitted to the window as it stands.
  EXPECT_DOUBLE_EQ(g_->scaling[0][1].eff_min, t0_);
  EXPECT_DOUBLE_EQ(g_->scaling[0][1].eff_max, t0_ + 3600);
  EXPECT_NEAR(g_->scaling[0][1].ppu, 101 / 3600.0, 1e-12);
}

// An hour read at the data area's own step (online, or without an interval) is a whole number
// of steps, however span / (width - 1) divides back: point j stands at pixel j, where the
// cursor reads it. On 110 pixels the hour divides back a hair above 109 steps, which drew every
// point but the first a pixel early; on 102 a hair below 101, which counted 100 steps and drew
// the last point a pixel late.
TEST_F(TrendRetrieveTest, AWindowOfTheAreasOwnStepPutsPointJAtPixelJ) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(FeedHour(flow_, "FLOW", [](int j) { return double(j); }));
  TrakRec* t = Track(0, "FLOW", 3);
  const struct {
    unsigned short width;
    double interval;
    int online;
  } cases[] = {{110, 60, 1}, {110, 0, 0}, {102, 60, 1}, {102, 0, 0}, {101, 60, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " pixels, online " << c.online);
    g_->data[0].size.w = c.width;
    OnlineOperation = c.online;
    Window(t0_, t0_ + 3600, c.interval);
    Retrieve();
    const TrakPixels& b = t->pixels[0];
    EXPECT_GE(b.count, c.width - 1);
    int off = -1;  // the first point off its pixel
    for (int j = 0; j < b.count && off < 0; ++j)
      if (b.current[j].x != j) off = j;
    EXPECT_EQ(off, -1) << "at pixel " << (off < 0 ? 0 : b.current[off].x);
  }
  OnlineOperation = 0;
}

TEST_F(TrendRetrieveTest, HistoryToPixelsUpToNowAndClamped) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // FLOW climbs 0, 1, ... 60 over the hour.
  ASSERT_NO_FATAL_FAILURE(FeedHour(flow_, "FLOW", [](int j) { return double(j); }));
  TrakRec* t = Track(0, "FLOW", 3);
  t->dependent.method = 0;  // fixed 10 .. 50: the first and last values lie outside
  t->dependent.user_min = 10;
  t->dependent.user_max = 50;
  // Alarm limits at 30 and 70: placed on the scale by the retrieval, 70 off it.
  TrakAlarmLine lines[2] = {};
  lines[0].limit = 30;
  lines[1].limit = 70;
  t->alarm_lines[0] = &lines[0];
  t->alarm_lines[1] = &lines[1];
  // The window reaches half an hour past now.
  Clock() = t0_ + 1800;
  Window(t0_, t0_ + 3600, 60);
  Retrieve();
  EXPECT_EQ(lines[0].y1, 10 + 51 - static_cast<int>((30 - 10) * 51 / 40.0));
  EXPECT_EQ(lines[1].pixel, -1) << "a limit above the scale has no line";
  t->alarm_lines[0] = t->alarm_lines[1] = nullptr;
  ASSERT_TRUE(t->data_area);
  const TrakPixels& b = t->pixels[0];
  ASSERT_TRUE(b.current);
  EXPECT_EQ(b.count, 31) << "points after now are not built";
  // Point j at x = j / 0.6; value j mapped over 10 .. 50 on 51 pixels, clamped to the edges.
  for (int j : {0, 5, 10, 20, 30}) {
    EXPECT_EQ(b.current[j].x, static_cast<int>(j / 0.6)) << j;
    const double v = j;
    const int want = v < 10 ? 50 : v > 50 ? 0 : 50 - static_cast<int>((v - 10) * 51 / 40);
    EXPECT_EQ(b.current[j].y, want) << j;
  }
  // A value above the scale: at the top edge, inside the data area.
  Clock() = t0_ + 3600;
  Retrieve();
  EXPECT_EQ(t->pixels[0].count, 61);
  EXPECT_EQ(t->pixels[0].current[60].y, 0);
  EXPECT_EQ(t->pixels[0].flags & 1, 1) << "the previous line kept for erasing";
  EXPECT_EQ(t->pixels[0].prev_count, 31);
}

// A root scale (square, fourth, cube or any fractional power) of a flow that goes below 0:
// the negative samples take the field's fallback value, so the automatic axis keeps numbers
// for its limits, every sample has its place on the scale and the legend shows a number (they
// were "nan", the limits no numbers and the curve flat at the bottom).
TEST_F(TrendRetrieveTest, ARootScaleOfNegativeSamples) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(
      FeedHour(flow_, "FLOW", [](int j) { return j % 2 ? -0.2 : double(j) * j; }));
  TrakRec* t = Track(0, "FLOW", 3);
  QvField* f = Trend->fields[t->slots[0] - 1];
  ASSERT_TRUE(f);
  Window(t0_, t0_ + 3600, 60);
  const struct {
    uint8_t type;
    double power;
  } cases[] = {{6, 0}, {7, 0}, {8, 0}, {5, 0.5}, {5, 1.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.power);
    f->transform_type = c.type;
    f->transform_power = c.power;
    t->dependent.method = 1;
    t->dependent.flags &= static_cast<uint8_t>(~SCL_COMPUTED);
    Retrieve();
    const ScalingInfo& s = t->dependent;
    EXPECT_TRUE(std::isfinite(s.user_min) && std::isfinite(s.user_max))
        << s.user_min << " " << s.user_max;
    EXPECT_TRUE(std::isfinite(s.eff_min) && std::isfinite(s.eff_max))
        << s.eff_min << " " << s.eff_max;
    EXPECT_DOUBLE_EQ(s.user_min, 0) << "the fallback at the bottom";
    const TrakPixels& b = t->pixels[0];
    ASSERT_EQ(b.count, 61);
    // Sample 60 (3600) high, sample 1 (-0.2) at the fallback, the bottom.
    EXPECT_LT(b.current[60].y, 25);
    EXPECT_EQ(b.current[1].y, 50);
    EXPECT_GT(b.current[30].y, b.current[60].y);
    EXPECT_LT(b.current[30].y, b.current[2].y);
    char text[160];
    int32_t colour = -1;
    const double negative = -0.2;
    ASSERT_NE(trend_detail::field_value_text(text, sizeof text, f, &negative, &colour), nullptr);
    EXPECT_EQ(std::string(text).find("nan"), std::string::npos) << text;
  }
}

TEST_F(TrendRetrieveTest, CommonAxisFittedOnceFromTheFirstTrack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(FeedHour(flow_, "FLOW", [](int j) { return 2.0 + j % 7; }));
  ASSERT_NO_FATAL_FAILURE(FeedHour(level_, "LEVEL", [](int j) { return 100.0 + j; }));
  TrakRec* a = Track(0, "FLOW", 3);
  TrakRec* b = Track(1, "LEVEL", 3);
  AxisRec* axis = g_->axes[2];
  axis->flags |= AX_COMMON;
  axis->scaling.method = 1;
  update_graph_axis_array(g_, Trend->fields);
  Window(t0_, t0_ + 3600, 60);
  Retrieve();
  // Fitted to FLOW's 2 .. 8, the level's values above it on the top edge.
  EXPECT_LE(axis->scaling.eff_min, 2);
  EXPECT_GE(axis->scaling.eff_max, 8);
  EXPECT_LT(axis->scaling.eff_max, 100);
  EXPECT_TRUE(axis->scaling.flags & SCL_COMPUTED);
  EXPECT_DOUBLE_EQ(a->dependent.eff_max, axis->scaling.eff_max);
  EXPECT_DOUBLE_EQ(b->dependent.eff_max, axis->scaling.eff_max);
  for (int j = 0; j < b->pixels[0].count; ++j) ASSERT_EQ(b->pixels[0].current[j].y, 0) << j;
}

TEST_F(TrendRetrieveTest, XYIndexAndItsFallback) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // LEVEL runs -60 .. 0 in steps of 1, one sample a minute.
  ASSERT_NO_FATAL_FAILURE(FeedHour(level_, "LEVEL", [](int j) { return -60.0 + j; }));
  const int slot = Assign(Selection(1, "LEVEL"));
  ReadInfo* r = Trend->readinfos[slot - 1];
  QvField* f = Trend->fields[slot - 1];
  RtrvParams w{};
  w.list_start = t0_ - 1;
  w.list_stop = t0_ + 3601;
  DbndxInfo x{};
  double band = 0;
  // 61 samples over 30 points: a deadband of 60 / 30, every second sample taken.
  EXPECT_EQ(generate_xy_db_index_data(&x, &w, r, f, 30, &band, TREND_POINTS), 31u);
  EXPECT_DOUBLE_EQ(band, 2.0);
  EXPECT_DOUBLE_EQ(x.points[1].value, t0_ + 120);
  EXPECT_EQ(x.points[1].flags & 7, 2);
  // More points than the index holds: abandoned.
  EXPECT_EQ(generate_xy_db_index_data(&x, &w, r, f, 30, &band, 10), 0u);
  EXPECT_EQ(x.count, 0u);
  free_dbndx_info_data(&x);

  // An X-Y half indexes the level's changes, the deadband its sample step.
  g_->xy[0] = 1;
  g_->slots[0][1] = static_cast<int16_t>(slot);
  Window(t0_ - 1, t0_ + 3601, 60);
  Retrieve();
  EXPECT_EQ(g_->dbndx[0]->count, 61u);
  EXPECT_DOUBLE_EQ(g_->sample_step[0], 60.0 / 101);
}

TEST_F(TrendRetrieveTest, AnAbandonedXYIndexTakesTheWindowsOwnStep) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // FLOW jumps between 0 and 100 every 2 s over the hour: more changes than an index holds.
  constexpr int kSamples = 1800;
  for (int j = 0; j < kSamples; ++j) ASSERT_EQ(Feed(flow_, t0_ + 2 * j, 100.0 * (j % 2)), 1);
  const int slot = Assign(Selection(1, "FLOW"));
  ReadInfo* r = Trend->readinfos[slot - 1];
  r->statistics_mask = READ_RAW;
  ASSERT_TRUE(ts::WaitUntil([&] {
    RtrvParams w{};
    w.flags = 0x02;
    w.list_start = t0_ + 2 * (kSamples - 1);
    w.list_stop = t0_ + 3600;
    return read_ZRdata(r, nullptr, &w, 100, 0) >= 1;
  }, 30000));
  free_read_data(r, 4, 0);
  g_->xy[0] = 1;
  g_->slots[0][1] = static_cast<int16_t>(slot);
  Window(t0_ - 1, t0_ + 3599, 60);
  Retrieve();
  // The time index over the whole window at its interval, not at the deadband's 100 / 101.
  EXPECT_DOUBLE_EQ(g_->sample_step[0], 60);
  ASSERT_EQ(g_->dbndx[0]->count, 61u);
  EXPECT_DOUBLE_EQ(g_->dbndx[0]->points[60].value, t0_ + 3599);
}

// A historian that fails while the X-Y index is built (its first pass read the whole window,
// the second fails after its first block): the index is abandoned for the time index, not the
// changes of the first block drawn as those of the whole window.
TEST_F(TrendRetrieveTest, AnXYIndexCutByAFailingHistorianIsAbandoned) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // FLOW climbs 0, 1, ... every 2 s over the hour: more samples than one block of the history.
  constexpr int kSamples = 1800;
  static_assert(kSamples > HIST_MAX_SAMPLES && kSamples <= 2 * HIST_MAX_SAMPLES);
  for (int j = 0; j < kSamples; ++j) ASSERT_EQ(Feed(flow_, t0_ + 2 * j, j), 1);
  ASSERT_TRUE(WaitStored("FLOW", t0_ + 2 * (kSamples - 1), t0_ + 3600, 1));
  // The server saved and started again, failing history exports from the fourth on: the
  // first pass takes two blocks, the second one block and then the refusal.
  const std::string saved = tree_.conf() + "/Database/PLANT.Group";
  unlink(saved.c_str());
  ASSERT_EQ(ZarnQuery(14, nullptr, "PLANT", 0, nullptr, nullptr, nullptr, 0, 0, nullptr), 1);
  ASSERT_TRUE(ts::WaitUntil([&] { return access(saved.c_str(), F_OK) == 0; }, 10000)) << saved;
  server_ = ts::Child();
  setenv("DOVREL_TEST_REFUSE_REQUESTS", "60:-1", 1);  // as the reader fails a read
  setenv("DOVREL_TEST_REFUSE_FROM", "4", 1);
  StartZarn({"-d", "-E"});
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  unsetenv("DOVREL_TEST_REFUSE_FROM");
  ASSERT_TRUE(ts::WaitForName("MVRHDQ", 10000));
  const int slot = Assign(Selection(1, "FLOW"));
  ASSERT_GT(slot, 0);
  g_->xy[0] = 1;
  g_->slots[0][1] = static_cast<int16_t>(slot);
  Window(t0_ - 1, t0_ + 3599, 60);
  Retrieve();
  EXPECT_DOUBLE_EQ(g_->sample_step[0], 60);
  ASSERT_EQ(g_->dbndx[0]->count, 61u);
  EXPECT_DOUBLE_EQ(g_->dbndx[0]->points[60].value, t0_ + 3599);
}

TEST_F(TrendRetrieveTest, AZoomedTimeHalfReadsOnlyItsPeriod) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(FeedHour(flow_, "FLOW", [](int j) { return double(j); }));
  TrakRec* t = Track(0, "FLOW", 3);
  Window(t0_, t0_ + 3600, 60);
  Retrieve();
  ASSERT_EQ(t->pixels[0].count, 61);
  // The middle fifth of the 101 pixels: about 12 minutes of the hour, widened to nice limits.
  const PhArea_t& d = g_->data[0];
  const PhArea_t rect{{static_cast<short>(d.pos.x + 40), d.pos.y}, {20, d.size.h}};
  ASSERT_EQ(zoom_graph_scales(g_, 0, &rect, Trend->fields), 1);
  // The widening depends on where the hour falls on the clock: the period is checked against
  // the window the zoom chose.
  const double start = g_->rtrv[0]->list_start, stop = g_->rtrv[0]->list_stop;
  EXPECT_GT(start, t0_);
  EXPECT_LT(stop, t0_ + 3600);
  EXPECT_LE(stop - start, 1800) << "narrowed to about a fifth, widened to round limits";
  Retrieve();
  const DbndxInfo* x = g_->dbndx[0];
  EXPECT_DOUBLE_EQ(x->points[0].value, start);
  EXPECT_LE(x->points[x->count - 1].value, stop);
  // The values read are those of the period only.
  const ReadInfo* r = Trend->readinfos[t->slots[0] - 1];
  EXPECT_GE(r->values[0].array[1].value, std::floor((start - t0_) / 60));
  EXPECT_LE(r->data_max, std::ceil((stop - t0_) / 60));
  EXPECT_TRUE(g_->scaling[0][1].flags & SCL_ZOOMED) << "the retrieval keeps the zoom";
  EXPECT_DOUBLE_EQ(g_->scaling[0][1].eff_min, start);
}

// A snapshot is named by the start of the window that was changed: zooming one half of a graph
// whose two halves show other hours, the graph read again keeps the zoomed half's start, not
// the other half's read after it; a window read anew (a trend opened) gives its start.
TEST_F(TrendRetrieveTest, TheSnapshotTimeIsTheStartOfTheWindowChanged) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(FeedHour(flow_, "FLOW", [](int j) { return double(j); }));
  g_->format = 1;
  g_->dbndx[1] = static_cast<DbndxInfo*>(calloc(1, sizeof(DbndxInfo)));
  g_->own_dbndx[1] = 1;
  get_ZarnDBInfo(nullptr, g_->dbndx[1], nullptr, 11, 0, 0, nullptr);
  g_->rtrv[1] = static_cast<RtrvParams*>(calloc(1, sizeof(RtrvParams)));
  g_->own_rtrv[1] = 1;
  DbSelectInfo clock{};
  get_ZarnDBInfo(nullptr, nullptr, nullptr, 11, 0, 0, &clock);
  g_->slots[1][1] = static_cast<int16_t>(Assign(clock));
  update_graph_axis_array(g_, Trend->fields);
  g_->data[1] = PhArea_t{{10, 200}, {101, 50}};
  Track(0, "FLOW", 3);
  Window(t0_, t0_ + 3600, 60, 0x01);
  RtrvParams& upper = *g_->rtrv[1];
  upper = *g_->rtrv[0];
  upper.window_start = upper.list_start = t0_ - 7200;
  upper.window_stop = upper.list_stop = t0_ - 3600;
  _HTimeStamp = 0;
  Retrieve();
  ASSERT_EQ(g_->dbndx[0]->count, 61u);
  ASSERT_EQ(g_->dbndx[1]->count, 61u);
  EXPECT_NE(_HTimeStamp, 0) << "windows read anew give their start";

  const PhArea_t& d = g_->data[0];
  const PhArea_t rect{{static_cast<short>(d.pos.x + 40), d.pos.y}, {20, d.size.h}};
  ASSERT_EQ(zoom_graph_scales(g_, 0, &rect, Trend->fields), 1);
  const double zoomed = std::trunc(g_->rtrv[0]->list_start);
  ASSERT_GT(zoomed, t0_);
  Retrieve();
  EXPECT_DOUBLE_EQ(_HTimeStamp, zoomed) << "not the other half's start";
  Retrieve();
  EXPECT_DOUBLE_EQ(_HTimeStamp, zoomed) << "the same windows read again";
}

TEST_F(TrendRetrieveTest, AWindowStartingBetweenSamplesHoldsTheValueBeforeIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // FLOW 40, 41, ... 100 a minute apart; LEVEL only from the half hour on.
  ASSERT_NO_FATAL_FAILURE(FeedHour(flow_, "FLOW", [](int j) { return 40.0 + j; }));
  ASSERT_NO_FATAL_FAILURE(FeedHour(level_, "LEVEL", [](int j) { return 70.0 + j; }, 30));
  TrakRec* flow = Track(0, "FLOW", 3);
  TrakRec* level = Track(1, "LEVEL", 3);
  Window(t0_, t0_ + 3600, 60);
  Retrieve();
  // LEVEL has no history before t0_ + 1800: no line there, a line from there on.
  const TrakPixels& lb = level->pixels[0];
  ASSERT_EQ(lb.count, 61);
  for (int j = 0; j < lb.count; ++j)
    EXPECT_EQ(trak_gap(lb.current[j]), j < 30) << "LEVEL point " << j;

  // Zoom to a window that starts between two samples of FLOW: the zoom widens its limits to
  // round times, so the rectangle is the first whose zoomed start falls between two minutes.
  const PhArea_t& d = g_->data[0];
  const QvField* clock = Trend->fields[g_->slots[0][1] - 1];
  const int16_t majors = static_cast<int16_t>(g_->axes[0]->major);
  int x = 30;
  for (; x < 70; ++x) {
    ScalingInfo s = g_->scaling[0][1];
    zoom_scale(&s, static_cast<int16_t>(d.size.w), 20, static_cast<int16_t>(x), majors, clock);
    if (std::fmod(s.eff_min - t0_, 60) > 1) break;
  }
  const PhArea_t rect{{static_cast<short>(d.pos.x + x), d.pos.y}, {20, d.size.h}};
  ASSERT_EQ(zoom_graph_scales(g_, 0, &rect, Trend->fields), 1);
  const double start = g_->rtrv[0]->list_start;
  const double before = t0_ + 60 * std::floor((start - t0_) / 60);
  ASSERT_LT(before, start) << "the zoomed window must start between two samples";
  Retrieve();
  const ReadInfo* r = Trend->readinfos[flow->slots[0] - 1];
  const TrakPixels& fb = flow->pixels[0];
  ASSERT_GT(fb.count, 2);
  const double held = 40 + (before - t0_) / 60;
  for (int j = 0; j < fb.count; ++j) {
    const ReadElement& e = r->values[0].array[j];
    EXPECT_TRUE(e.flags & 1) << "FLOW point " << j << " holds data";
    EXPECT_GE(e.value, held) << "FLOW point " << j << " never below the value before the window";
    EXPECT_FALSE(trak_gap(fb.current[j])) << j;
  }
  EXPECT_DOUBLE_EQ(r->values[0].array[0].value, held) << "the first point holds the last sample";
  EXPECT_GE(r->data_min, held) << "the scale fitted without a false zero";
  EXPECT_GT(flow->dependent.eff_min, 40) << "the scale does not reach down to a false zero";
}

// The split value of the command line on a value scale: a decimal comma taken as meant, a text
// that is no number told and nothing split (never a split at its whole part or at 0), the upper
// half's scale left fitted to its data as it was.
TEST_F(TrendRetrieveTest, ASplitValueWithACommaOrNoNumber) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Window(t0_, t0_ + 3600, 60);
  g_->format = 1;
  g_->options |= GR_SEPARATE_WINDOWS;
  g_->rtrv[1] = static_cast<RtrvParams*>(calloc(1, sizeof(RtrvParams)));
  g_->own_rtrv[1] = 1;
  struct Case {
    const char* text;
    bool split;
    double at;
  } cases[] = {{"2.5", true, 2.5}, {"2,5", true, 2.5}, {"2,5x", false, 0}, {"abc", false, 0}};
  for (const Case& c : cases) {
    *g_->rtrv[1] = *g_->rtrv[0];
    ScalingInfo& upper = g_->scaling[1][1];
    upper.flags &= static_cast<uint8_t>(~SCL_TIME);
    upper.method = 1;
    snprintf(SplitMin2, sizeof SplitMin2, "%s", c.text);
    PW_err_msg[0] = '\0';
    Retrieve();
    EXPECT_STREQ(SplitMin2, "") << c.text << ": acts once";
    EXPECT_EQ(upper.method, c.split ? 0 : 1) << c.text << ": fixed only where split";
    if (c.split) {
      EXPECT_DOUBLE_EQ(g_->rtrv[1]->window_start, c.at) << c.text;
      EXPECT_DOUBLE_EQ(g_->rtrv[0]->window_stop, c.at) << c.text;
      Window(t0_, t0_ + 3600, 60);
    } else {
      EXPECT_DOUBLE_EQ(g_->rtrv[1]->window_start, t0_) << c.text;
      EXPECT_DOUBLE_EQ(g_->rtrv[0]->window_stop, t0_ + 3600) << c.text;
      EXPECT_NE(std::string(PW_err_msg).find(c.text), std::string::npos) << PW_err_msg;
    }
  }
}

TEST_F(TrendRetrieveTest, AHalfWithoutAWindow) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(FeedHour(flow_, "FLOW", [](int j) { return double(j); }));
  TrakRec* t = Track(0, "FLOW", 3);
  Window(t0_, t0_ + 3600, 60);
  Retrieve();
  ASSERT_EQ(t->pixels[0].count, 61);
  // Without its window and its own index, the caller's index still to make: drawn empty.
  free(g_->rtrv[0]);
  g_->rtrv[0] = nullptr;
  g_->own_rtrv[0] = 0;
  free_dbndx_info(&g_->dbndx[0]);
  g_->own_dbndx[0] = 0;
  EXPECT_EQ(Retrieve(), 0);
  EXPECT_STREQ(PW_err_msg, "OOPS! - NO retrieve data for Graph#1 (LwrOrLeft Half)\n");
  EXPECT_EQ(t->pixels[0].count, 0);
  EXPECT_EQ(t->pixels[0].prev_count, 61) << "the old line kept for erasing";
  // With the caller's index already made in this pass the half is passed over quietly.
  int16_t done = 1;
  PW_err_msg[0] = '\0';
  EXPECT_EQ(retrieve_graph_data(g_, &Trend->dbndx, Trend->fields, Trend->readinfos,
                                Trend->dbinfos, &done), 1);
  EXPECT_STREQ(PW_err_msg, "");
}

}  // namespace
}  // namespace drivers_test
