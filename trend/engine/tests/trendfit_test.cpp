// Line fitting on a track as tables: least squares, lines kept inside the data area,
// intersections, deleting, and the results handed to the write-back with their targets.
#include "trend/engine/trendfit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/qvconv.h"
#include "toolkit/qvmsg.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendlayout.h"

namespace {

struct Sent {
  QvField* target;
  QvField* source;
  double value, start, stop;
  int kind;
};
std::vector<Sent> g_sent;
int Send(QvField* target, QvField* source, void* value, double start, double stop, int kind) {
  g_sent.push_back({target, source, *static_cast<double*>(value), start, stop, kind});
  return 1;
}

class TrendFitTest : public testing::Test {
 protected:
  void SetUp() override {
    g_sent.clear();
    trend_hooks.send_fld_data_to_db_server = Send;
    set_track_defaults(&t_, 0, 0, 0, 0, 0);
    area_ = PhArea_t{{10, 20}, {101, 101}};
    t_->data_area = &area_;
    for (ScalingInfo* s : {&t_->independent, &t_->dependent}) {
      s->flags = 0;
      s->user_min = s->eff_min = 0;
      s->user_max = s->eff_max = 100;
      s->ppu = 1.0;
    }
    t_->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
    t_->flags |= TRK_LINE_FIT | TRK_OWN_LINE_FIT;
    t_->slots[0] = 2;
    // x = j and y = 2 j + 5 at 100 points.
    Field(1, [](int j) { return double(j); });
    Field(2, [](int j) { return 2.0 * j + 5; });
    t_->slot_values[0] = fields_[1]->readinfo->values[0].array;
  }
  void TearDown() override {
    t_->slots[0] = 0;
    free_track(&t_, nullptr);
    for (QvField* f : fields_)
      if (f) {
        if (f->readinfo) free(f->readinfo->values[0].array);
        free(f->readinfo);
        free(f);
      }
    reset_trend_hooks();
  }
  template <class F>
  void Field(int slot, F value) {
    QvField* f = fields_[slot - 1] = static_cast<QvField*>(calloc(1, sizeof(QvField)));
    ReadInfo* r = f->readinfo = static_cast<ReadInfo*>(calloc(1, sizeof(ReadInfo)));
    f->rec_type = r->rec_type = 1;
    ReadArray& a = r->values[0];
    a.array = static_cast<ReadElement*>(calloc(100, sizeof(ReadElement)));
    a.allocated = a.filled = 100;
    for (int j = 0; j < 100; ++j) {
      a.array[j].value = value(j);
      a.array[j].flags = 0x01;
    }
  }
  FittedLine& Line(int i, double x1, double y1, double x2, double y2) {
    FittedLine& l = t_->line_fit->lines[i];
    const double r[4] = {x1, y1, x2, y2};
    memcpy(l.real, r, sizeof r);
    t_->line_fit->current = static_cast<uint8_t>(i);
    return l;
  }

  TrakRec* t_ = nullptr;
  PhArea_t area_{};
  QvField* fields_[TREND_SLOTS] = {};
};

TEST_F(TrendFitTest, LeastSquares) {
  struct Case {
    const char* name;
    double x1, y1, x2, y2;
    int result;
    const char* error;
    double slope, intercept;
  } cases[] = {
      {"eleven points on the line", 20, 100, 10, 0, 1, "", 2, 5},
      {"one point", 10, 0, 10.5, 100, 0, "Insufficient data for line fitting", 7, 3},
      {"no point in the rectangle", 10, 0, 20, 10, 0, "Insufficient data for line fitting", 7, 3},
  };
  for (const Case& c : cases) {
    FittedLine& l = Line(0, c.x1, c.y1, c.x2, c.y2);
    l.slope = 7;
    l.intercept = 3;
    PW_err_msg[0] = '\0';
    EXPECT_EQ(calc_least_squares_line(t_, 0, fields_), c.result) << c.name;
    EXPECT_STREQ(PW_err_msg, c.error) << c.name;
    EXPECT_NEAR(l.slope, c.slope, 1e-9) << c.name;
    EXPECT_NEAR(l.intercept, c.intercept, 1e-9) << c.name;
  }
  // The fitted line's ends at the rectangle's independent corners, left first.
  const FittedLine& l = Line(0, 20, 100, 10, 0);
  ASSERT_EQ(calc_least_squares_line(t_, 0, fields_), 1);
  EXPECT_TRUE(l.flags0 & 1);
  EXPECT_DOUBLE_EQ(l.real[0], 10);
  EXPECT_DOUBLE_EQ(l.real[1], 25);
  EXPECT_DOUBLE_EQ(l.real[2], 20);
  EXPECT_DOUBLE_EQ(l.real[3], 45);
  EXPECT_EQ(l.p1[0], 10 + 10);
  EXPECT_EQ(l.p1[1], 20 + 100 - 25);

  // A gap in the rectangle (steps without a sample, drawn as no line) adds no points: its
  // entries hold the default value, 0, inside the rectangle's range.
  ReadElement* ys = fields_[1]->readinfo->values[0].array;
  for (int j = 12; j <= 14; ++j) ys[j] = ReadElement{};
  FittedLine& gap = Line(2, 10, 0, 20, 100);
  ASSERT_EQ(calc_least_squares_line(t_, 0, fields_), 1);
  EXPECT_NEAR(gap.slope, 2, 1e-9);
  EXPECT_NEAR(gap.intercept, 5, 1e-9);

  // Points all on one vertical: the previous slope and intercept stay.
  for (int j = 0; j < 100; ++j) fields_[0]->readinfo->values[0].array[j].value = 50;
  FittedLine& v = Line(1, 40, 0, 60, 1000);
  v.slope = 7;
  v.intercept = 3;
  EXPECT_EQ(calc_least_squares_line(t_, 0, fields_), 1);
  EXPECT_DOUBLE_EQ(v.slope, 7);
  EXPECT_DOUBLE_EQ(v.intercept, 3);

  // Errors of the set-up.
  EXPECT_EQ(calc_least_squares_line(t_, -1, fields_), 0);
  EXPECT_STREQ(PW_err_msg, "calc_least_squares_line(): Invalid independant data field index ?");
  free_line_fit_struct(&t_->line_fit);
  EXPECT_EQ(calc_least_squares_line(t_, 0, fields_), 0);
  EXPECT_STREQ(PW_err_msg, "calc_least_squares_line(): No line fitting structure for trak#1 ?");
}

TEST_F(TrendFitTest, LinesKeptInsideTheDataArea) {
  struct Case {
    const char* name;
    double x1, y1, x2, y2;
    PhPoint_t p1, p2;
  } cases[] = {
      // y = 10 x - 200 leaves the box at y 0 (x 20) and y 100 (x 30).
      {"steeper than the box", 21, 10, 22, 20, {10 + 20, 20 + 100}, {10 + 30, 20}},
      {"flat: across the independent range", 30, 40, 60, 40, {10, 20 + 100 - 40}, {10 + 100, 20 + 100 - 40}},
      {"vertical: across the dependent range", 50, 10, 50, 90, {10 + 50, 20 + 100}, {10 + 50, 20}},
  };
  for (const Case& c : cases) {
    FittedLine& l = Line(0, c.x1, c.y1, c.x2, c.y2);
    l.flags0 = 1;
    ASSERT_EQ(calc_fitted_line_plot_coords(t_, 0, 0, fields_), 1) << c.name;
    EXPECT_EQ(l.p1[0], c.p1.x) << c.name;
    EXPECT_EQ(l.p1[1], c.p1.y) << c.name;
    EXPECT_EQ(l.p2[0], c.p2.x) << c.name;
    EXPECT_EQ(l.p2[1], c.p2.y) << c.name;
  }
  // The results: the independent limits, 0 and the evaluation value.
  t_->line_fit->eval = 12;
  calc_fitted_line_plot_coords(t_, 0, -1, fields_);
  EXPECT_DOUBLE_EQ(t_->line_fit->result[0], 0);
  EXPECT_DOUBLE_EQ(t_->line_fit->result[1], 100);
  EXPECT_DOUBLE_EQ(t_->line_fit->result[3], 12);
  EXPECT_EQ(calc_fitted_line_plot_coords(t_, -1, 0, fields_), 0);
  EXPECT_EQ(calc_fitted_line_plot_coords(t_, 0, 3, fields_), 0);
}

TEST_F(TrendFitTest, Intersections) {
  struct Case {
    const char* name;
    double a[4], b[4];
    int orientation, result;
    double x, y;
  } cases[] = {
      {"crossing", {0, 0, 10, 10}, {0, 10, 10, 0}, 0, 1, 5, 5},
      {"dependent first when vertical", {0, 0, 10, 10}, {0, 10, 10, 0}, 1, 1, 5, 5},
      {"parallel", {0, 0, 10, 10}, {0, 5, 10, 15}, 0, 0, -1, -1},
      {"a flat one", {0, 4, 10, 4}, {0, 0, 10, 10}, 0, 1, 4, 4},
      {"a vertical one", {3, 0, 3, 10}, {0, 0, 10, 20}, 0, 1, 3, 6},
  };
  for (const Case& c : cases) {
    FittedLine a{}, b{};
    memcpy(a.real, c.a, sizeof c.a);
    memcpy(b.real, c.b, sizeof c.b);
    calc_line_parameters(&a, 0, nullptr, nullptr, 1, 0, 10, 0);
    calc_line_parameters(&b, 0, nullptr, nullptr, 1, 0, 10, 0);
    double out[2] = {-1, -1};
    EXPECT_EQ(calc_intersection_point(&a, &b, c.orientation, out), c.result) << c.name;
    EXPECT_DOUBLE_EQ(out[c.orientation == 0 ? 0 : 1], c.x) << c.name;
    EXPECT_DOUBLE_EQ(out[c.orientation == 0 ? 1 : 0], c.y) << c.name;
  }
}

TEST_F(TrendFitTest, DeletingKeepsLinksAndResultsReachTheirTargets) {
  LineFitStruct* lf = t_->line_fit;
  Field(3, [](int) { return 0.0; });
  Field(4, [](int) { return 0.0; });
  Field(5, [](int) { return 0.0; });
  // Lines 0 and 1 crossing at (5, 5), line 2 not fitted.
  Line(0, 0, 0, 10, 10).flags0 = 3;
  Line(1, 0, 10, 10, 0).flags0 = 3;
  lf->links[1] = 3;   // result 1: the independent lower limit
  lf->links[5] = 4;   // intersection 1-2, its independent value
  lf->links[6] = 5;   // and its dependent value
  lf->links[7] = 5;   // intersection 1-3: line 3 not fitted, nothing sent
  lf->lines[0].links[0] = 3;  // line 1's slope
  lf->lines[2].links[4] = 4;
  ASSERT_EQ(calc_fitted_line_plot_coords(t_, 0, -1, fields_), 1);
  RtrvParams w{};
  w.window_start = 1000;
  w.window_stop = 4600;
  ASSERT_EQ(send_fitted_line_params(t_, 0, &w, fields_), 1);
  // Each with what it is: values converted whole into their records' units, the slope (the
  // dependent units per independent unit) by the conversion's factor alone.
  struct Want {
    int target, source;
    double value;
    int kind;
  } want[] = {{3, 1, 0, SEND_VALUE}, {4, 1, 5, SEND_VALUE}, {5, 2, 5, SEND_VALUE},
              {3, 2, 1, SEND_RATIO}};
  ASSERT_EQ(g_sent.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(g_sent[k].target, fields_[want[k].target - 1]) << k;
    EXPECT_EQ(g_sent[k].source, fields_[want[k].source - 1]) << k;
    EXPECT_NEAR(g_sent[k].value, want[k].value, 1e-9) << k;
    EXPECT_EQ(g_sent[k].kind, want[k].kind) << k;
    EXPECT_DOUBLE_EQ(g_sent[k].start, 1000);
    EXPECT_DOUBLE_EQ(g_sent[k].stop, 4600);
  }

  // Deleting every line keeps every link; a line that was shown keeps its ends to be erased.
  lf->lines[0].flags1 = FL_OWN_SAVED;
  lf->lines[0].saved = static_cast<uint8_t*>(malloc(4));
  lf->lines[0].saved_len = 4;
  const int16_t p1x = lf->lines[0].p1[0];
  lf->current = 1;
  delete_fitted_line(t_, -1);
  EXPECT_EQ(lf->current, 0);
  EXPECT_EQ(lf->links[1], 3);
  EXPECT_EQ(lf->links[7], 5);
  EXPECT_EQ(lf->lines[0].links[0], 3);
  EXPECT_EQ(lf->lines[2].links[4], 4);
  EXPECT_EQ(lf->lines[0].flags0, 0x04);
  EXPECT_EQ(lf->lines[0].p1[0], p1x);
  EXPECT_EQ(lf->lines[0].saved, nullptr);
  EXPECT_DOUBLE_EQ(lf->lines[0].slope, 0);
  EXPECT_DOUBLE_EQ(lf->intersection[0][0], 0) << "no fitted pair left";
  g_sent.clear();
  EXPECT_EQ(send_fitted_line_params(t_, 0, &w, fields_), 1);
  EXPECT_EQ(g_sent.size(), 1u) << "only the result link";
  EXPECT_EQ(send_fitted_line_params(t_, 9, &w, fields_), 0) << "no independent field";
}

// Against an independent field on a log scale a line's slope is one of logarithms: it has no
// value in any record's units, is refused in words naming its record and goes nowhere, while the
// line's values (the write-back makes them plain) still go. Where nothing is to be written at
// all, nothing is refused either.
TEST_F(TrendFitTest, ASlopeAgainstALogScaleIsRefused) {
  LineFitStruct* lf = t_->line_fit;
  Field(3, [](int) { return 0.0; });
  Field(4, [](int) { return 0.0; });
  DbInfo slope_record{};
  strcpy(slope_record.record, "SLOPE1");
  fields_[2]->dbinfo = &slope_record;
  fields_[0]->transform_type = 1;  // log10
  Line(0, 1, 10, 100, 50).flags0 = 3;
  lf->lines[0].links[0] = 3;  // the slope
  lf->lines[0].links[1] = 4;  // the value at the lower limit
  ASSERT_EQ(calc_fitted_line_plot_coords(t_, 0, -1, fields_), 1);
  RtrvParams w{};
  w.window_start = 1000;
  w.window_stop = 4600;
  PW_err_msg[0] = '\0';
  EXPECT_EQ(send_fitted_line_params(t_, 0, &w, fields_), 0);
  const std::string told = PW_err_msg;
  EXPECT_EQ(told, std::string(QvSetErrMsg(26248, "SLOPE1")));
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].target, fields_[3]);
  EXPECT_EQ(g_sent[0].kind, SEND_VALUE);
  // With no period to write into the slope is nothing to do, as the line's other results are:
  // no refusal told.
  g_sent.clear();
  w.window_start = 1.0;
  PW_err_msg[0] = '\0';
  EXPECT_EQ(send_fitted_line_params(t_, 0, &w, fields_), 1) << PW_err_msg;
  EXPECT_STREQ(PW_err_msg, "");
  fields_[2]->dbinfo = nullptr;
}

// Lines made parallel after they crossed meet nowhere: the point where they met before is no
// result of theirs and goes to no record.
TEST_F(TrendFitTest, ParallelLinesSendNoIntersection) {
  LineFitStruct* lf = t_->line_fit;
  Field(3, [](int) { return 0.0; });
  Field(4, [](int) { return 0.0; });
  Line(0, 0, 0, 10, 10).flags0 = 3;
  Line(1, 0, 10, 10, 0).flags0 = 3;
  lf->links[5] = 3;  // intersection 1-2, its independent value
  lf->links[6] = 4;  // and its dependent value
  ASSERT_EQ(calc_fitted_line_plot_coords(t_, 0, -1, fields_), 1);
  RtrvParams w{};
  ASSERT_EQ(send_fitted_line_params(t_, 0, &w, fields_), 1);
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_NEAR(g_sent[0].value, 5, 1e-9);

  // Line 2 defined again, level with line 1's start: now both flat, parallel.
  Line(0, 0, 4, 10, 4);
  Line(1, 0, 6, 10, 6);
  ASSERT_EQ(calc_fitted_line_plot_coords(t_, 0, -1, fields_), 1);
  g_sent.clear();
  EXPECT_EQ(send_fitted_line_params(t_, 0, &w, fields_), 1);
  EXPECT_TRUE(g_sent.empty()) << "sent " << g_sent.size();
}

// The results window tells a line's slope and value with their digits: a drift of 0.1 a day
// against a time axis is 1.16e-6 a second, never "0.000001".
TEST_F(TrendFitTest, ResultsTellEveryDigitOfASmallSlope) {
  LineFitStruct* lf = t_->line_fit;
  struct Case {
    double slope, at_low;
    const char* slope_text;
    const char* at_low_text;
  } cases[] = {{0.1 / 86400, 20.25, "1.1574074074e-06", "20.25"},
               {-4e-09, -1234.5678901, "-4e-09", "-1234.5678901"},
               {2, 0, "2", "0"}};
  auto ends = [](const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slope_text);
    FittedLine& l = lf->lines[1];
    l.flags0 = 3;
    l.slope = c.slope;
    l.at_low = c.at_low;
    const std::vector<std::string> lines = fitted_lines_results_texts(lf);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(ends(lines[1], std::string(" = ") + c.slope_text)) << lines[1];
    EXPECT_TRUE(ends(lines[2], std::string(" = ") + c.at_low_text)) << lines[2];
  }
}

}  // namespace
