// The online update tick by tick with a set clock, through the real server and its historian:
// a value within a step, a step, a pause longer than the window, the clock set back, automatic
// scales growing and fitted again, two tracks on a common axis.
#include "trend/engine/trendonline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "trend/engine/src/trenddrawing.h"
#include "trend/engine/tests/trend_fixture.h"

namespace drivers_test {
namespace {

class TrendOnlineTest : public TrendEnv {
 protected:
  void SetUp() override {
    TrendEnv::SetUp();
    OnlineOperation = 1;
  }

  // The plant, a trend of one graph over ten minutes ending at t_ (a minute a point on an
  // 11-pixel-wide data area), FLOW's history of those minutes at 10.
  void Start() {
    ASSERT_NO_FATAL_FAILURE(StartTrend(PhArea_t{{10, 10}, {11, 101}}));
    flow_ = Make("FLOW", Image(1, kHist).f64(336, 1000));
    level_ = Make("LEVEL", Image(1, kHist).f64(336, 1000));
    ASSERT_GT(flow_, 0);
    ASSERT_GT(level_, 0);
    t_ = t0_ + 3600;
    Clock() = t_;
    for (int j = 0; j <= 10; ++j) ASSERT_EQ(Feed(flow_, t_ - 600 + 60 * j, 10), 1);
    Window(t_ - 600, t_, 0, 0x01);
  }

  // The record's current value.
  void Set(int index, double value) {
    ASSERT_EQ(put_ZarnDBVal(kServer, 1, index, 12, &value, nullptr, nullptr, 0), 1) << PW_err_msg;
  }
  // The first read, as switching online does; the history of FLOW waited for.
  void GoOnline() {
    ts::WaitUntil([&] {
      Retrieve();
      ReadInfo* r = Trend->readinfos[g_->tracks[0]->slots[0] - 1];
      return r->values[0].filled == 11 && r->values[0].array[10].value == 10;
    }, 10000);
    InitOnlineOperation = 1;
  }
  int16_t Tick(double at) {
    Clock() = at;
    return realtime_trak_data_update(nullptr, Trend->fields, Trend->readinfos, Trend->dbinfos);
  }
  const ReadElement* Sampled(const TrakRec* t) {
    return Trend->readinfos[t->slots[0] - 1]->values[0].array;
  }

  int flow_ = 0, level_ = 0;
  double t_ = 0;
};

TEST_F(TrendOnlineTest, StepsPausesAndTheClockSetBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TrakRec* t = Track(0, "FLOW", 3);
  ASSERT_NO_FATAL_FAILURE(GoOnline());
  DbndxInfo* x = g_->dbndx[0];
  ASSERT_EQ(x->count, 11u);
  ASSERT_DOUBLE_EQ(g_->sample_step[0], 60);
  const PhPoint_t* drawn = t->pixels[0].current;

  // Two ticks within the step: the current point replaced, nothing moved, nothing rebuilt.
  Set(flow_, 42);
  EXPECT_EQ(Tick(t_ + 10), ONLINE_NONE);
  EXPECT_DOUBLE_EQ(Sampled(t)[10].value, 42);
  Set(flow_, 43);
  EXPECT_EQ(Tick(t_ + 20), ONLINE_NONE);
  EXPECT_DOUBLE_EQ(Sampled(t)[10].value, 43);
  EXPECT_DOUBLE_EQ(x->points[0].value, t_ - 600);
  EXPECT_EQ(t->pixels[0].current, drawn) << "the track was not rebuilt";
  EXPECT_EQ(t->online_count, 0);
  EXPECT_DOUBLE_EQ(g_->rtrv[0]->list_stop, t_ + 20) << "the window follows the clock";

  // One step later: a point appended, the oldest dropped, the time axis advanced.
  Set(flow_, 44);
  EXPECT_EQ(Tick(t_ + 65), ONLINE_APPENDED);
  EXPECT_DOUBLE_EQ(x->points[0].value, t_ - 540);
  EXPECT_DOUBLE_EQ(x->points[10].value, t_ + 60);
  EXPECT_EQ(x->points[10].flags & 2, 2) << "the new point marked";
  EXPECT_DOUBLE_EQ(Sampled(t)[9].value, 43) << "the replaced value moved with its point";
  EXPECT_DOUBLE_EQ(Sampled(t)[10].value, 44);
  EXPECT_DOUBLE_EQ(g_->scaling[0][1].eff_max, t_ + 65);
  EXPECT_DOUBLE_EQ(g_->scaling[0][1].eff_min, t_ + 65 - 600);
  EXPECT_EQ(t->online_count, 1);
  EXPECT_NE(t->pixels[0].current, drawn) << "rebuilt";
  EXPECT_EQ(t->pixels[0].prev_count, 11);
  EXPECT_EQ(t->options & 0x08, 0x08);

  // The clock set back before the first point by less than the window: points in front.
  EXPECT_EQ(Tick(t_ - 540 - 125), ONLINE_INSERTED);
  EXPECT_DOUBLE_EQ(x->points[0].value, t_ - 540 - 120);
  EXPECT_DOUBLE_EQ(x->points[2].value, t_ - 540);
  EXPECT_DOUBLE_EQ(g_->rtrv[0]->list_stop, t_ - 540 - 125) << "the window still ends now";
  EXPECT_EQ(x->count, 11u);

  // A pause longer than the window: read again, every counter back to 0.
  EXPECT_EQ(Tick(t_ + 3600), ONLINE_REREAD);
  EXPECT_DOUBLE_EQ(x->points[0].value, t_ + 3000);
  EXPECT_EQ(t->online_count, 0);
  EXPECT_DOUBLE_EQ(g_->rtrv[0]->list_start, t_ + 3000);
}

// The trend's record deleted and its index given to another record: the other record's values
// are not shown as the trend's; the record made again elsewhere is followed.
TEST_F(TrendOnlineTest, ARecordDeletedAndItsIndexTakenByAnother) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TrakRec* t = Track(0, "FLOW", 3);
  ASSERT_NO_FATAL_FAILURE(GoOnline());
  ReadInfo* r = Trend->readinfos[t->slots[0] - 1];
  Set(flow_, 42);
  ASSERT_EQ(Tick(t_ + 10), ONLINE_NONE);
  ASSERT_DOUBLE_EQ(Sampled(t)[10].value, 42);

  ASSERT_EQ(ZarnQuery(5, nullptr, "PLANT", 1, "FLOW", nullptr, nullptr, 0, 0, nullptr), 1);
  ASSERT_EQ(MakeRecord("PLANT", 1, "OTHER", Image(1, kHist).f64(12, 77).d, unsigned(flow_)),
            flow_);
  EXPECT_EQ(Tick(t_ + 20), -1);
  EXPECT_NE(std::string(PW_err_msg).find("FLOW"), std::string::npos) << PW_err_msg;
  EXPECT_NE(Sampled(t)[10].value, 77) << "OTHER's value shown as FLOW's";
  EXPECT_EQ(Sampled(t)[10].flags & 1, 0) << "the step shows no sample";

  const int again = Make("FLOW", Image(1, kHist).f64(12, 5));
  ASSERT_GT(again, 0);
  ASSERT_NE(again, flow_);
  EXPECT_EQ(Tick(t_ + 30), ONLINE_NONE) << PW_err_msg;
  EXPECT_DOUBLE_EQ(Sampled(t)[10].value, 5);
  EXPECT_EQ(r->db_index, again);
}

// A point of the trend deleted: its track shows missing samples at the steps it cannot be
// read, told each tick; the other tracks keep moving, and every track keeps its steps in line
// with the time index, also after the point is made again.
TEST_F(TrendOnlineTest, APointDeletedLeavesAGapAndTheOthersMoveOn) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TrakRec* f = Track(0, "FLOW", 3);
  TrakRec* l = Track(1, "LEVEL", 3);
  ASSERT_NO_FATAL_FAILURE(GoOnline());
  DbndxInfo* x = g_->dbndx[0];
  Set(flow_, 41);
  Set(level_, 51);
  ASSERT_EQ(Tick(t_ + 60), ONLINE_APPENDED);
  ASSERT_DOUBLE_EQ(Sampled(f)[10].value, 41);
  const double flow_scale = f->dependent.eff_min;

  ASSERT_EQ(ZarnQuery(5, nullptr, "PLANT", 1, "FLOW", nullptr, nullptr, 0, 0, nullptr), 1);
  Set(level_, 52);
  EXPECT_EQ(Tick(t_ + 120), -1) << "the failure told";
  EXPECT_NE(std::string(PW_err_msg).find("FLOW"), std::string::npos) << PW_err_msg;
  EXPECT_DOUBLE_EQ(x->points[10].value, t_ + 120);
  EXPECT_DOUBLE_EQ(Sampled(l)[10].value, 52) << "the other track moved on";
  EXPECT_DOUBLE_EQ(Sampled(l)[9].value, 51);
  EXPECT_DOUBLE_EQ(Sampled(f)[9].value, 41) << "the missing track moved its step too";
  EXPECT_EQ(Sampled(f)[10].flags & 1, 0) << "no sample at the step";
  EXPECT_EQ(f->pixels[0].current[10].y, TRAK_GAP) << "drawn as a gap";
  EXPECT_NE(f->pixels[0].current[9].y, TRAK_GAP);
  EXPECT_EQ(Trend->dbinfos[f->slots[0] - 1]->cur_valid & 1, 0) << "the legend shows no value";
  EXPECT_DOUBLE_EQ(f->dependent.eff_min, flow_scale) << "the missing sample fits no scale";

  // Still missing, several steps at once.
  Set(level_, 53);
  EXPECT_EQ(Tick(t_ + 240), -1);
  EXPECT_DOUBLE_EQ(Sampled(l)[10].value, 53);
  EXPECT_DOUBLE_EQ(Sampled(l)[8].value, 52);
  EXPECT_DOUBLE_EQ(Sampled(f)[7].value, 41);
  for (int j = 8; j <= 10; ++j) EXPECT_EQ(Sampled(f)[j].flags & 1, 0) << j;

  // Made again: read by its name, at the step of the index, the gap kept behind it.
  ASSERT_GT(Make("FLOW", Image(1, kHist).f64(12, 44)), 0);
  EXPECT_EQ(Tick(t_ + 300), ONLINE_APPENDED) << PW_err_msg;
  EXPECT_DOUBLE_EQ(Sampled(f)[10].value, 44);
  EXPECT_EQ(Sampled(f)[10].flags & 1, 1);
  EXPECT_EQ(Sampled(f)[9].flags & 1, 0);
  EXPECT_DOUBLE_EQ(Sampled(f)[6].value, 41);
  EXPECT_DOUBLE_EQ(Sampled(l)[9].value, 53);
  EXPECT_NE(f->pixels[0].current[10].y, TRAK_GAP);
}

// A text point that cannot be read shows no text: the legend reads the point's own text
// buffer, which stays the field's, empty, and takes the texts read again later.
TEST_F(TrendOnlineTest, ATextPointDeletedShowsNoTextInItsOwnBuffer) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Track(0, "FLOW", 3);
  ASSERT_GT(Make("NOTE", Image(3, kHist).text(288, "Second shift")), 0);
  TrakRec* n = Track(1, "NOTE", 3, 3);
  ASSERT_NO_FATAL_FAILURE(GoOnline());
  QvField* f = Trend->fields[n->slots[0] - 1];
  DbInfo* db = Trend->dbinfos[n->slots[0] - 1];
  ASSERT_EQ(Tick(t_ + 10), ONLINE_NONE) << PW_err_msg;
  ASSERT_TRUE(db->cur_text);
  ASSERT_EQ(f->value, db->cur_text) << "the legend reads the point's text";
  EXPECT_STREQ(db->cur_text, "Second shift");

  ASSERT_EQ(ZarnQuery(5, nullptr, "PLANT", 3, "NOTE", nullptr, nullptr, 0, 0, nullptr), 1);
  EXPECT_EQ(Tick(t_ + 20), -1);
  EXPECT_NE(std::string(PW_err_msg).find("NOTE"), std::string::npos) << PW_err_msg;
  EXPECT_EQ(db->cur_valid & 1, 0);
  ASSERT_EQ(f->value, db->cur_text) << "the legend's text is not a freed one";
  EXPECT_STREQ(static_cast<const char*>(f->value), "") << "no text shown";
  EXPECT_EQ(Tick(t_ + 30), -1);
  ASSERT_EQ(f->value, db->cur_text);

  ASSERT_GT(Make("NOTE", Image(3, kHist).text(288, "Third shift")), 0);
  EXPECT_EQ(Tick(t_ + 40), ONLINE_NONE) << PW_err_msg;
  ASSERT_EQ(f->value, db->cur_text);
  EXPECT_STREQ(static_cast<const char*>(f->value), "Third shift");
}

// A text point missing when the trend was set up, made afterwards: its legend shows the text
// read from then on, as a numeric point's does.
TEST_F(TrendOnlineTest, ATextPointMadeAfterTheTrendShowsItsText) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Track(0, "FLOW", 3);
  TrakRec* n = Track(1, "NOTE", 3, 3);
  ASSERT_NO_FATAL_FAILURE(GoOnline());
  QvField* f = Trend->fields[n->slots[0] - 1];
  char text[160];
  int32_t colour;
  EXPECT_EQ(trend_detail::field_value_text(text, sizeof text, f, nullptr, &colour), nullptr)
      << "no text while the point is missing";

  ASSERT_GT(Make("NOTE", Image(3, kHist).text(288, "Second shift")), 0);
  EXPECT_EQ(Tick(t_ + 10), ONLINE_NONE) << PW_err_msg;
  ASSERT_NE(trend_detail::field_value_text(text, sizeof text, f, nullptr, &colour), nullptr);
  EXPECT_STREQ(text, "Second shift");
}

TEST_F(TrendOnlineTest, AutomaticScalesGrowAndFitAgain) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TrakRec* t = Track(0, "FLOW", 3);
  ASSERT_NO_FATAL_FAILURE(GoOnline());
  ASSERT_LT(t->dependent.eff_max, 100);
  // A value above the scale: the scale grows at the step.
  Set(flow_, 500);
  Tick(t_ + 60);
  EXPECT_GE(t->dependent.eff_max, 500);
  const int top = 100 - static_cast<int>((500 - t->dependent.eff_min) * t->dependent.ppu);
  EXPECT_EQ(t->pixels[0].current[10].y, std::max(top, 0)) << "the new point inside the scale";
  // Values back inside the scale: it stays until half a window of steps have passed, then is
  // fitted to the whole window again.
  Set(flow_, 20);
  for (int step = 2; step <= 4; ++step) {
    Tick(t_ + 60 * step);
    EXPECT_GE(t->dependent.eff_max, 500) << step;
    EXPECT_EQ(t->online_count, step - 1) << step << ": counted from the first tick";
  }
  Tick(t_ + 60 * 5);
  Tick(t_ + 60 * 6);
  EXPECT_EQ(t->online_count, 0) << "half the window's 11 points";
  EXPECT_GE(t->dependent.eff_max, 500) << "the spike still lies in the window";
  for (int step = 7; step <= 16; ++step) Tick(t_ + 60 * step);
  EXPECT_LT(t->dependent.eff_max, 100) << "the spike has left the window";
}

// Steps without a sample (the point could not be read) are gaps, not values: the scale fitted
// again to the window is that of the values read, on a common axis those of every track on it.
// The gaps' filler (0) took the scale down to it.
TEST_F(TrendOnlineTest, GapsAreLeftOutOfTheScaleFittedAgain) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TrakRec* f = Track(0, "FLOW", 3);
  TrakRec* l = Track(1, "LEVEL", 3);
  AxisRec* axis = g_->axes[2];
  axis->flags |= AX_COMMON;
  update_graph_axis_array(g_, Trend->fields);
  ASSERT_NO_FATAL_FAILURE(GoOnline());
  Set(flow_, 500);
  Set(level_, 520);
  ASSERT_EQ(Tick(t_ + 60), ONLINE_APPENDED);
  ASSERT_EQ(ZarnQuery(5, nullptr, "PLANT", 1, "FLOW", nullptr, nullptr, 0, 0, nullptr), 1);
  EXPECT_EQ(Tick(t_ + 120), -1);
  EXPECT_EQ(Tick(t_ + 180), -1);
  ASSERT_GT(Make("FLOW", Image(1, kHist).f64(12, 500)), 0);
  // The history's 10 leaves the window; the gaps stay in it.
  for (int step = 4; step <= 12; ++step) Tick(t_ + 60 * step);
  ASSERT_EQ(Sampled(f)[0].flags & 1, 0) << "a gap still in the window";
  EXPECT_GT(f->dependent.eff_min, 10) << f->dependent.eff_min << ".." << f->dependent.eff_max;
  EXPECT_GT(axis->scaling.eff_min, 10) << axis->scaling.eff_min;
  EXPECT_GE(l->dependent.eff_max, 520);
}

TEST_F(TrendOnlineTest, TwoTracksOnACommonAxis) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TrakRec* a = Track(0, "FLOW", 3);
  TrakRec* b = Track(1, "LEVEL", 3);
  AxisRec* axis = g_->axes[2];
  axis->flags |= AX_COMMON;
  update_graph_axis_array(g_, Trend->fields);
  ASSERT_NO_FATAL_FAILURE(GoOnline());
  Set(flow_, 20);
  Set(level_, 300);
  for (int step = 1; step <= 6; ++step) Tick(t_ + 60 * step);
  // The axis covers both: the level's re-fit started from the limits the flow's had set.
  EXPECT_GE(axis->scaling.eff_max, 300);
  EXPECT_LE(axis->scaling.eff_min, 20);
  EXPECT_DOUBLE_EQ(b->dependent.eff_max, axis->scaling.eff_max);
  EXPECT_GE(a->dependent.eff_max, 20);
}

// More steps than an int counts, forward after a long pause or back with the clock set back,
// over a step of a tiny window: the graph is read again (the count wrapped round to a negative
// number moved nothing, and the trend stood still).
TEST_F(TrendOnlineTest, MoreStepsThanAnIntCountsReadsAgain) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Track(0, "FLOW", 3);
  ASSERT_NO_FATAL_FAILURE(GoOnline());
  DbndxInfo* x = g_->dbndx[0];
  struct Case {
    double at;
    double first;  // the index's first time after the tick
  } const cases[] = {{t_ + 60, t_ + 60 - 600}, {t_ - 1200, t_ - 1800}};
  for (const Case& c : cases) {
    g_->sample_step[0] = 1e-8;
    EXPECT_EQ(Tick(c.at), ONLINE_REREAD) << c.at - t_;
    EXPECT_DOUBLE_EQ(g_->rtrv[0]->list_stop, c.at);
    EXPECT_DOUBLE_EQ(x->points[0].value, c.first) << c.at - t_;
    EXPECT_DOUBLE_EQ(g_->sample_step[0], 60) << "the step of the window read again";
  }
}

// A graph of two halves on one window: once the graph has been read again (a pause longer than
// the window), both halves stand on one time index. Each step moves the points of both halves'
// tracks with it; the upper half's tracks stood still, only their newest point changing.
TEST_F(TrendOnlineTest, TwoHalvesOnOneIndexMoveTogether) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TrakRec* lower = Track(0, "FLOW", 3);
  g_->format = 1;
  g_->data[1] = g_->data[0];
  g_->rtrv[1] = g_->rtrv[0];
  g_->slots[1][1] = g_->slots[0][1];
  set_track_defaults(&g_->tracks[1], 0, 1, 1, 0, 0);
  TrakRec* upper = g_->tracks[1];
  upper->slots[0] = static_cast<int16_t>(Assign(Selection(1, "LEVEL")));
  upper->state |= TRS_VISIBLE;
  ASSERT_NO_FATAL_FAILURE(GoOnline());
  Tick(t_ + 3600);
  ASSERT_EQ(g_->dbndx[1], g_->dbndx[0]) << "the halves share the index read again";
  ASSERT_DOUBLE_EQ(g_->dbndx[0]->points[10].value, t_ + 3600);
  const double at = t_ + 3600;
  for (int step = 1; step <= 3; ++step) {
    Set(flow_, 100 + step);
    Set(level_, 200 + step);
    EXPECT_EQ(Tick(at + 60 * step + 5), ONLINE_APPENDED) << step;
    EXPECT_EQ(upper->options & 0x08, 0x08) << step << ": the upper track moved";
  }
  for (const TrakRec* t : {lower, upper}) {
    const double base = t == lower ? 100 : 200;
    for (int step = 1; step <= 3; ++step)
      EXPECT_DOUBLE_EQ(Sampled(t)[7 + step].value, base + step) << base << " step " << step;
  }
  EXPECT_DOUBLE_EQ(g_->dbndx[0]->points[10].value, at + 180);
  // The clock the halves share moved once a step, with the index.
  const ReadElement* clock = Trend->readinfos[g_->slots[0][1] - 1]->values[0].array;
  for (int i = 8; i <= 10; ++i)
    EXPECT_DOUBLE_EQ(clock[i].value, g_->dbndx[0]->points[i].value) << i;
}

TEST_F(TrendOnlineTest, AHalfWithoutAnIndexIsPassedOver) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TrakRec* t = Track(0, "FLOW", 3);
  ASSERT_NO_FATAL_FAILURE(GoOnline());
  const double first = Sampled(t)[10].value;
  g_->sample_step[0] = 0;
  Set(flow_, 77);
  EXPECT_EQ(Tick(t_ + 10), ONLINE_NONE);
  EXPECT_DOUBLE_EQ(Sampled(t)[10].value, first) << "nothing fetched or written";
  // No plot: an error.
  Plt_ptr = nullptr;
  EXPECT_EQ(Tick(t_ + 20), -1);
  EXPECT_EQ(PW_err_msg, Msg(26102));
}

}  // namespace
}  // namespace drivers_test
