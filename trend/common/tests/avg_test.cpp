// Period averaging of a track with the clock in UTC: windows inside one period and over whole
// days, scrolling within and across periods, the limit of the block, switching off; and a
// historised point on the real server and its historian, whose first and last periods are
// completed from history.
#include "trend/common/avg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvmsg.h"
#include "trend/engine/tests/trend_fixture.h"
#include "trend/engine/trenddraw.h"

namespace drivers_test {
namespace {

constexpr double kDay = 86400, kHour = 3600;
constexpr double kBase = 1767225600;  // 2026-01-01 00:00 UTC

// A trend in memory: one graph, one track on slot 1 whose read info holds the time-weighted
// averages the test gives, at the time index of the graph's first half.
class AvgMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    Trend = Trnd_ptr = static_cast<TrendRec*>(calloc(1, sizeof(TrendRec)));
    Trend->count = TREND_SLOTS;
    ASSERT_EQ(set_plot_defaults(&Trend->plot, 0, 0, 0), 1);
    g_ = Trend->plot->graphs[0];
    g_->dbndx[0] = &index_;
    set_track_defaults(&g_->tracks[0], 0, 0, 0, 3, 0);
    t_ = g_->tracks[0];
    t_->slots[0] = 1;
    t_->averaging = a_ = new_avg_info();
    Trend->readinfos[0] = &read_;
    Trend->dbinfos[0] = &db_;
  }
  void TearDown() override {
    free_avg_info(&a_);
    t_->averaging = nullptr;
    g_->dbndx[0] = nullptr;
    Trend->readinfos[0] = nullptr;
    Trend->dbinfos[0] = nullptr;
    free_trend(&Trend);
    Trnd_ptr = nullptr;
    unsetenv("TZ");
  }
  // Index points every step seconds from start to stop, value(time) at each.
  void Window(double start, double stop, double step, double (*value)(double)) {
    times_.clear();
    values_.clear();
    for (double t = start; t <= stop + 1e-6; t += step) {
      times_.push_back(ReadElement{t, nullptr, 0x02, 0, {}});
      values_.push_back(ReadElement{value(t), nullptr, 0x01, 0, {}});
    }
    index_.points = times_.data();
    index_.count = uint32_t(times_.size());
    read_.values[1] = ReadArray{0, {}, uint32_t(values_.size()), 0, 0, 0, values_.data()};
  }
  void Start(int code) { a_->flags = uint8_t((code << 1) | AVG_SET_PERIOD); }
  float Value(int j) const { return float(a_->values.array[j].value); }

  TrakRec* t_ = nullptr;
  GraphRec* g_ = nullptr;
  AvgInfo* a_ = nullptr;
  DbndxInfo index_{};
  ReadInfo read_{};
  DbInfo db_{};
  std::vector<ReadElement> times_, values_;
};

// The hour of the day as value: every average over one hour is known.
double HourOfDay(double t) { return std::floor(std::fmod(t, kDay) / kHour); }
// The day number from the base.
double DayNumber(double t) { return std::floor((t - kBase) / kDay); }

TEST_F(AvgMemory, AWindowInsideOnePeriodGivesOneValue) {
  Window(kBase + 10 * kHour + 600, kBase + 10 * kHour + 3000, 60, HourOfDay);
  Start(1);
  void* out = nullptr;
  ASSERT_EQ(calc_avg(nullptr, nullptr, &out, t_), 0);
  EXPECT_EQ(out, a_);
  EXPECT_EQ(a_->bounds, 0);
  EXPECT_EQ(a_->first_bound, -1);
  EXPECT_EQ(a_->period, 3600);
  ASSERT_EQ(a_->values.filled, times_.size());
  for (size_t j = 0; j < times_.size(); ++j) EXPECT_FLOAT_EQ(Value(int(j)), 10.f) << j;
}

TEST_F(AvgMemory, TwoWholeDaysAreTheFirstDayAndOneFullPeriod) {
  Window(kBase, kBase + 2 * kDay, 600, DayNumber);
  Start(3);
  ASSERT_EQ(calc_avg(nullptr, nullptr, nullptr, t_), 0);
  EXPECT_EQ(a_->first_bound, int32_t(kBase + kDay));
  EXPECT_EQ(a_->bounds, 2);
  EXPECT_EQ(a_->current_start, int32_t(kBase + 2 * kDay));
  EXPECT_EQ(a_->covered, 0);
  // Each index average covers the interval ending at its point: (T0, L] is day 0 but its
  // last point, which already reads day 1.
  EXPECT_NEAR(a_->avgs[0], 0.0 + 1.0 / 144, 1e-4);
  EXPECT_NEAR(a_->avgs[1], 1.0 + 1.0 / 144, 1e-4);
  EXPECT_FALSE(a_->flags & AVG_FIRST_WHOLE) << "a point without history covers only the window";
  // The step curve: the first day's points, then the second's.
  EXPECT_FLOAT_EQ(Value(0), a_->avgs[0]);
  EXPECT_FLOAT_EQ(Value(143), a_->avgs[0]);
  EXPECT_FLOAT_EQ(Value(144), a_->avgs[1]);
  EXPECT_FLOAT_EQ(Value(287), a_->avgs[1]);
  EXPECT_EQ(a_->values.filled, times_.size());
}

TEST_F(AvgMemory, ScrollingKeepsOrShiftsTheStoredAverages) {
  // Hourly averages over ten hours; the value is the hour of the day.
  Window(kBase + 1800, kBase + 10 * kHour + 1800, 300, HourOfDay);
  Start(1);
  ASSERT_EQ(calc_avg(nullptr, nullptr, nullptr, t_), 0);
  ASSERT_EQ(a_->bounds, 10);
  std::vector<float> before(a_->avgs, a_->avgs + 11);
  // By 10 minutes: the same periods, the new samples merged into the current one.
  a_->avgs[3] = 99;  // a stored average is not computed again
  Window(kBase + 2400, kBase + 10 * kHour + 2400, 300, HourOfDay);
  ASSERT_EQ(calc_avg(nullptr, nullptr, nullptr, t_), 0);
  EXPECT_EQ(a_->bounds, 10);
  EXPECT_FLOAT_EQ(a_->avgs[3], 99);
  EXPECT_FLOAT_EQ(a_->avgs[0], 0.25f) << "the part of the first hour inside the window";
  EXPECT_EQ(a_->covered, 2400);
  EXPECT_NEAR(a_->avgs[10], 10, 1e-4);
  a_->avgs[3] = before[3];
  // By two hours: the stored averages move down by two, the new hours computed.
  Window(kBase + 2 * kHour + 2400, kBase + 12 * kHour + 2400, 300, HourOfDay);
  ASSERT_EQ(calc_avg(nullptr, nullptr, nullptr, t_), 0);
  EXPECT_EQ(a_->first_bound, int32_t(kBase + 3 * kHour));
  EXPECT_EQ(a_->bounds, 10);
  EXPECT_FLOAT_EQ(a_->avgs[0], 2.25f);
  for (int i = 1; i <= 7; ++i) EXPECT_FLOAT_EQ(a_->avgs[i], before[i + 2]) << i;
  EXPECT_NEAR(a_->avgs[8], 10, 0.1);
  EXPECT_NEAR(a_->avgs[9], 11, 0.1);
  EXPECT_NEAR(a_->avgs[10], 12, 1e-4);
  // Another length is a full computation.
  Window(kBase + 2 * kHour + 2400, kBase + 11 * kHour + 2400, 300, HourOfDay);
  a_->avgs[3] = 99;
  ASSERT_EQ(calc_avg(nullptr, nullptr, nullptr, t_), 0);
  EXPECT_NEAR(a_->avgs[3], 5, 0.1);
}

// A window moved by the scroll buttons keeps its length: forward it is computed on from the
// stored averages, backward (towards older values) the stored ones belong to later periods and
// it is computed afresh. Either way the step curve is the one a full computation gives.
TEST_F(AvgMemory, AWindowScrolledEitherWayAveragesAsAFreshOne) {
  struct Shift {
    const char* name;
    double by;
  } shifts[] = {{"forward 10 min", 600},  {"forward 2 h", 2 * kHour}, {"back 10 min", -600},
                {"back 50 min", -3000},   {"back 2 h", -2 * kHour},   {"not moved", 0}};
  const double start = kBase + 5 * kHour + 1800, stop = kBase + 15 * kHour + 1800;
  for (const Shift& s : shifts) {
    Window(start, stop, 300, HourOfDay);
    Start(1);
    ASSERT_EQ(calc_avg(nullptr, nullptr, nullptr, t_), 0) << s.name;
    Window(start + s.by, stop + s.by, 300, HourOfDay);
    ASSERT_EQ(calc_avg(nullptr, nullptr, nullptr, t_), 0) << s.name;
    std::vector<float> scrolled;
    for (uint32_t j = 0; j < a_->values.filled; ++j) scrolled.push_back(Value(int(j)));
    Start(1);
    ASSERT_EQ(calc_avg(nullptr, nullptr, nullptr, t_), 0) << s.name;
    ASSERT_EQ(scrolled.size(), a_->values.filled) << s.name;
    for (size_t j = 0; j < scrolled.size(); ++j)
      ASSERT_NEAR(scrolled[j], Value(int(j)), 1e-3) << s.name << ", point " << j;
  }
}

TEST_F(AvgMemory, LimitsAndSwitchingOff) {
  struct Case {
    const char* name;
    double span;
    int code;
    int result;
  } cases[] = {
      {"1283 boundaries", 1283 * kHour, 1, 0},
      {"1284 boundaries", 1284 * kHour, 1, -1},
      {"a code beyond 30 days", kHour, 5, -1},
  };
  for (const Case& c : cases) {
    Window(kBase + 1800, kBase + 1800 + c.span, c.span / 1280, HourOfDay);
    a_->values.filled = 0;
    Start(c.code);
    EXPECT_EQ(calc_avg(nullptr, nullptr, nullptr, t_), c.result) << c.name;
    if (c.result < 0) EXPECT_EQ(a_->values.filled, 0u) << c.name;
  }
  // Off: nothing is computed.
  Window(kBase, kBase + kHour, 60, HourOfDay);
  a_->flags = AVG_SET_PERIOD;
  a_->values.filled = 7;
  EXPECT_EQ(calc_avg(nullptr, nullptr, nullptr, t_), 0);
  EXPECT_EQ(a_->values.filled, 7u);
  // Without a block, value field or time index there is nothing to build.
  t_->averaging = nullptr;
  EXPECT_EQ(calc_avg(nullptr, nullptr, nullptr, t_), -1);
  t_->averaging = a_;
  g_->dbndx[0] = nullptr;
  EXPECT_EQ(calc_avg(nullptr, nullptr, nullptr, t_), -1);
  g_->dbndx[0] = &index_;
  t_->slots[0] = 0;
  EXPECT_EQ(calc_avg(nullptr, nullptr, nullptr, t_), -1);
  t_->slots[0] = 1;
}

TEST_F(AvgMemory, TheStepCurveAsPixelPoints) {
  // Two days, daily: the first day's points at 0, the second's at 1, on a scale 0 to 2 over a
  // data area 101 pixels high; the index points across 289 pixels.
  Window(kBase, kBase + 2 * kDay, 600, DayNumber);
  PhArea_t area{{0, 0}, {289, 101}};
  t_->data_area = &area;
  t_->dependent.eff_min = 0;
  t_->dependent.eff_max = 2;
  t_->dependent.ppu = 50;
  Start(3);
  t_->state |= TRS_AVERAGING | TRS_AVERAGES_PENDING | 0x40;
  ASSERT_EQ(calc_avg(nullptr, nullptr, nullptr, t_), 0);
  EXPECT_FALSE(t_->state & 0x40);
  ASSERT_EQ(a_->count, times_.size());
  EXPECT_EQ(a_->prev_count, 0u) << "a recomputation starts afresh";
  EXPECT_EQ(a_->current[0].x, 0);
  EXPECT_EQ(a_->current[200].x, 200);
  EXPECT_EQ(a_->current[0].y, 100 - int(a_->avgs[0] * 50));
  EXPECT_EQ(a_->current[200].y, 100 - int(a_->avgs[1] * 50));
  // Once more: the last points become the previous ones.
  EXPECT_EQ(point2pix_arrays(g_, t_, &index_, a_), int(times_.size()));
  EXPECT_EQ(a_->prev_count, times_.size());
  t_->data_area = nullptr;
}

TEST(Average, PointsInRangeOrTheOneBefore) {
  std::vector<ReadElement> times, values;
  for (int j = 0; j < 5; ++j) {
    times.push_back(ReadElement{100.0 + 10 * j, nullptr, 0x02, 0, {}});
    values.push_back(ReadElement{double(j), nullptr, 0x01, 0, {}});
  }
  DbndxInfo x{};
  x.points = times.data();
  x.count = 5;
  ReadArray v{0, {}, 5, 0, 0, 0, values.data()};
  struct Case {
    double from, to;
    int start;
    double want;
    int pos;
  } cases[] = {
      {100, 120, 0, 1.5, 3}, {95, 140, 0, 2, 5}, {121, 129, 0, 2, 3},
      {50, 90, 0, 0, 0},     {100, 140, 3, 3.5, 5}, {100, 140, -4, 2.5, 5},
  };
  for (const Case& c : cases) {
    int pos = -1;
    EXPECT_DOUBLE_EQ(average(&x, &v, c.from, c.to, c.start, &pos), c.want) << c.from << " " << c.to;
    EXPECT_EQ(pos, c.pos) << c.from << " " << c.to;
  }
}

// A historised point: samples every five minutes, 10 up to the end of the first hour, 20 in the
// first half of the second and 40 in its second half. The hours are yesterday's at ten (on a
// whole hour), whatever the time of day the test runs at, and the trend's clock stands two
// hours after them.
class AvgHistory : public TrendEnv {
 protected:
  static double YesterdayAtTen() {
    const time_t now = std::time(nullptr);
    struct tm day;
    localtime_r(&now, &day);
    day.tm_mday -= 1;
    day.tm_hour = 10;
    day.tm_min = day.tm_sec = 0;
    day.tm_isdst = -1;
    return std::floor(double(mktime(&day)) / kHour) * kHour;
  }
};

TEST_F(AvgHistory, PeriodsOutsideAnOfflineWindowComeFromHistory) {
  ASSERT_NO_FATAL_FAILURE(StartTrend(PhArea_t{{0, 0}, {400, 200}}));
  const double h = YesterdayAtTen();
  Clock() = h + 4 * kHour;
  const int flow = Make("FLOW", Image(1, kHist).f64(336, 100));
  ASSERT_GT(flow, 0);
  auto value = [](double off) { return off < kHour ? 10.0 : off < 1.5 * kHour ? 20.0 : 40.0; };
  for (int j = -12; j < 36; ++j) ASSERT_EQ(Feed(flow, h + 300 * j, value(300 * j)), 1);
  // Every sample stored before the history is read.
  ASSERT_TRUE(WaitStored("FLOW", h - kHour, h + 300 * 35, 48));
  TrakRec* t = Track(0, "FLOW", 3);
  ASSERT_TRUE(Trend->dbinfos[t->slots[0] - 1]->status & 0x02) << "historised";
  // The window from the middle of the first hour to the middle of the second.
  Window(h + 1800, h + 5340, 60, 0x01);
  Retrieve();
  const ReadArray& read = Trend->readinfos[t->slots[0] - 1]->values[1];
  ASSERT_GT(read.filled, 0u);
  EXPECT_EQ(read.array[read.filled - 1].value, 20);
  AvgInfo* a = new_avg_info();
  t->averaging = a;
  a->flags = (1 << 1) | AVG_SET_PERIOD;
  ASSERT_EQ(calc_avg(nullptr, nullptr, nullptr, t), 0);
  EXPECT_EQ(a->bounds, 1);
  EXPECT_TRUE(a->flags & AVG_FIRST_HIST);
  EXPECT_TRUE(a->flags & AVG_FIRST_WHOLE);
  EXPECT_NEAR(a->avgs[0], 10, 0.01) << "the whole first hour from history";
  EXPECT_NEAR(a->avgs[1], 30, 1.5) << "the second hour completed from history";
  // Online, the current hour is not completed.
  OnlineOperation = 1;
  a->flags = (1 << 1) | AVG_SET_PERIOD;
  ASSERT_EQ(calc_avg(nullptr, nullptr, nullptr, t), 0);
  EXPECT_NEAR(a->avgs[1], 20, 0.01);
  OnlineOperation = 0;
  // A read of history that finds nothing: the default value with the error set.
  int err = 0;
  ReadInfo* r = Trend->readinfos[t->slots[0] - 1];
  r->default_value = -7;
  EXPECT_EQ(avg_add_hist(r, 10, h - 20 * kDay, h - 19 * kDay, &err), -7);
  EXPECT_EQ(err, 1);
  EXPECT_NEAR(avg_add_hist(r, 12, h, h + kHour, &err), 10, 0.01);
  EXPECT_EQ(err, 0);
  t->averaging = nullptr;
  free_avg_info(&a);
}

// A historian that fails every read: the periods whose averages come from history take the
// values retrieved for the window instead, not the read's default value, and are not kept as
// whole periods, so that the next computation reads their history again.
TEST_F(AvgHistory, PeriodsWhoseHistoryFailsTakeTheRetrievedValues) {
  setenv("DOVREL_TEST_REFUSE_REQUESTS", "60:-1", 1);
  ASSERT_NO_FATAL_FAILURE(StartTrend(PhArea_t{{0, 0}, {400, 200}}));
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  const double h = YesterdayAtTen();
  Clock() = h + 4 * kHour;
  ASSERT_GT(Make("FLOW", Image(1, kHist).f64(336, 100)), 0);
  TrakRec* t = Track(0, "FLOW", 3);
  ASSERT_TRUE(Trend->dbinfos[t->slots[0] - 1]->status & 0x02) << "historised";
  ReadInfo* r = Trend->readinfos[t->slots[0] - 1];
  r->default_value = -7;
  AvgInfo* a = new_avg_info();
  t->averaging = a;
  struct Case {
    const char* what;
    double start, stop;
    int bounds;
  } const cases[] = {
      {"a first and a current period", h + 1800, h + 5340, 1},
      {"a window inside the current period", h + 4000, h + 5340, 0},
  };
  for (const Case& c : cases) {
    Window(c.start, c.stop, 60, 0x01);
    Retrieve();
    // The values retrieved for the window: 25 throughout.
    const DbndxInfo* x = g_->dbndx[0];
    ASSERT_GT(x->count, 0u) << c.what;
    ReadArray& v = r->values[1];
    ASSERT_GE(v.allocated, x->count) << c.what;
    for (uint32_t j = 0; j < x->count; ++j) v.array[j] = ReadElement{25, nullptr, 0x01, 0, {}};
    v.filled = x->count;
    a->flags = (1 << 1) | AVG_SET_PERIOD;
    ASSERT_EQ(calc_avg(nullptr, nullptr, nullptr, t), 0) << c.what;
    EXPECT_EQ(a->bounds, c.bounds) << c.what;
    for (int p = 0; p <= c.bounds; ++p) EXPECT_FLOAT_EQ(a->avgs[p], 25) << c.what << " " << p;
    EXPECT_FALSE(a->flags & AVG_FIRST_HIST) << c.what;
    if (c.bounds) {
      EXPECT_FALSE(a->flags & AVG_FIRST_WHOLE) << c.what;
    }
  }
  t->averaging = nullptr;
  free_avg_info(&a);
}


// A window widened past the periods the block holds (hourly averages over a quarter): the
// averages of the window before are not drawn over the new axis; the track shows nothing and
// the reason is told in a notice, once while the window stays too long, monitor or not. Back to
// a window that fits, the averages come again.
int AnswerNotice(void* told, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  if (PtWidget_t* message = PtTestFind(nullptr, "message"); message && PtTestIsVisible(message)) {
    static_cast<std::vector<std::string>*>(told)->push_back(PtTestText(message));
    PtTestClick(PtTestFind(nullptr, "btn1"));
  }
  return Pt_CONTINUE;
}

TEST_F(AvgHistory, AWindowTooLongToAverageShowsNoOldAveragesAndIsTold) {
  ASSERT_EQ(PtInit("avg_test"), 0);
  ASSERT_NO_FATAL_FAILURE(StartTrend(PhArea_t{{0, 0}, {400, 200}}));
  const double h = YesterdayAtTen();
  Clock() = h + 4 * kHour;
  const int flow = Make("FLOW", Image(1, kHist).f64(336, 100));
  ASSERT_GT(flow, 0);
  for (int j = 0; j < 12; ++j) ASSERT_EQ(Feed(flow, h - 300 * j, 10.0 + j), 1);
  ASSERT_TRUE(WaitStored("FLOW", h - 3600, h, 12));
  TrakRec* t = Track(0, "FLOW", 3);
  t->style = 2;
  trend_hooks.calc_avg = calc_avg;
  AvgInfo* a = new_avg_info();
  t->averaging = a;
  t->state |= TRS_AVERAGING;
  a->flags = (1 << 1) | AVG_SET_PERIOD;
  std::vector<std::string> told;
  const unsigned answer = PtAppAddTimer(20, 20, AnswerNotice, &told);
  auto shown = [&](double span) {
    Window(h + kHour - span, h + kHour, 60, 0x01);
    Retrieve();
    PtTestWait(50);  // a notice due is shown (and answered) once the drawing is done
    return trak_shows_averages(t) ? int(a->count) : -1;
  };
  EXPECT_GT(shown(kDay), 0) << "a day's hourly averages";
  EXPECT_GT(a->values.filled, 0u);
  told.clear();  // a notice due from an earlier test of this program
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(shown(91 * kDay), 0) << "the day's averages drawn over a quarter";
    EXPECT_EQ(a->values.filled, 0u);
    // The samples' block is this window's (drawn once averaging is off), not the day's.
    const std::vector<PhPoint_t> samples(t->pixels[0].current,
                                         t->pixels[0].current + t->pixels[0].count);
    t->state &= uint8_t(~TRS_AVERAGING);
    Retrieve();
    t->state |= TRS_AVERAGING;
    ASSERT_EQ(int(samples.size()), t->pixels[0].count);
    EXPECT_EQ(memcmp(samples.data(), t->pixels[0].current, samples.size() * sizeof(PhPoint_t)), 0);
  }
  // The text with the number of period boundaries the window crosses.
  char message[200] = "";
  QvFormatMsg(message, sizeof message, 26270, "#");
  const std::string text = Cp866ToUtf8(message);
  const size_t at = text.find('#');
  ASSERT_NE(at, std::string::npos);
  ASSERT_TRUE(PtTestWaitUntil([&] { return !told.empty(); }, 5000));
  ASSERT_EQ(told.size(), 1u) << "told once: " << PtTestJoin(told);
  const std::string& shown_text = told[0];
  ASSERT_GT(shown_text.size(), text.size());
  EXPECT_EQ(shown_text.substr(0, at), text.substr(0, at));
  EXPECT_EQ(shown_text.substr(shown_text.size() - (text.size() - at - 1)), text.substr(at + 1));
  EXPECT_GE(std::stol(shown_text.substr(at)), 1284);
  EXPECT_GT(shown(kDay), 0) << "a window that fits averages again";
  PtAppRemoveTimer(answer);
  t->averaging = nullptr;
  free_avg_info(&a);
  reset_trend_hooks();
}

}  // namespace
}  // namespace drivers_test
