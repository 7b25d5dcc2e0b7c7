// Drawing a trend page and its tracks into a memory context: ticks, scale values, line runs,
// point symbols, erasing, colour runs, alarm-limit pixels and a whole page checked at chosen
// pixels (kept as a PNG).
#include "trend/engine/trenddraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvlstyle.h"
#include "toolkit/qvsymbol.h"
#include "trend/engine/trendavg.h"
#include "trend/engine/trendlayout.h"
#include "trend/engine/trendretrieve.h"
#include "trend/engine/src/trenddrawing.h"

namespace {

constexpr PgColor_t kPaper = 0x102030;
constexpr double kNow = 1.8e9;
double FixedNow() { return kNow; }

// A memory context of the size, filled with kPaper; pixels read after a flush.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h) {
    image_.type = Pg_IMAGE_DIRECT_888;
    PhDim_t dim{static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
    mc_ = PmMemCreateMC(&image_, &dim, nullptr);
    PmMemStart(mc_);
    PgSetFillColor(kPaper);
    PgDrawIRect(0, 0, w - 1, h - 1, Pg_DRAW_FILL);
  }
  ~Canvas() {
    PmMemStop(mc_);
    PmMemReleaseMC(mc_);
    PhReleaseImage(&image_);
  }
  PgColor_t At(int x, int y) {
    PmMemFlush(mc_, &image_);
    return PiGetPixelRGB(&image_, x, y);
  }
  int Count(PgColor_t colour, int x0, int y0, int x1, int y1) {
    PmMemFlush(mc_, &image_);
    int n = 0;
    for (int y = std::max(y0, 0); y <= y1 && y < h_; ++y)
      for (int x = std::max(x0, 0); x <= x1 && x < w_; ++x) n += PiGetPixelRGB(&image_, x, y) == colour;
    return n;
  }
  void Save(const std::string& path) {
    PmMemFlush(mc_, &image_);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    PxWriteImage(path.c_str(), &image_, nullptr, Pi_FORMAT_PNG, 0);
  }

 private:
  int w_, h_;
  PhImage_t image_{};
  PmMemoryContext_t* mc_ = nullptr;
};

// Field slots held by the test: a field, its read info with the four statistics and, for
// states, its DbInfo.
struct Slots {
  QvField* fields[TREND_SLOTS] = {};
  ReadInfo* reads[TREND_SLOTS] = {};
  DbInfo* dbs[TREND_SLOTS] = {};

  ~Slots() {
    for (int i = 0; i < TREND_SLOTS; ++i) {
      if (reads[i])
        for (int k = 0; k < READ_STATISTICS; ++k) free(reads[i]->values[k].array);
      free(reads[i]);
      free(fields[i]);
      free(dbs[i]);
    }
  }
  // Slot (1-based) of record type with the values of every statistic k: value(k, j).
  template <class F>
  void Set(int slot, int type, int n, F value) {
    QvField* f = fields[slot - 1] = static_cast<QvField*>(calloc(1, sizeof(QvField)));
    ReadInfo* r = reads[slot - 1] = static_cast<ReadInfo*>(calloc(1, sizeof(ReadInfo)));
    f->rec_type = static_cast<uint16_t>(type);
    f->width = 8;
    f->readinfo = r;
    r->rec_type = static_cast<uint16_t>(type);
    for (int k = 0; k < 4; ++k) {
      ReadArray& a = r->values[k];
      a.array = static_cast<ReadElement*>(calloc(n + 2, sizeof(ReadElement)));
      a.allocated = n + 2;
      a.filled = n;
      for (int j = 0; j < n; ++j) {
        a.array[j].value = value(k, j);
        a.array[j].flags = 1;
      }
    }
    if (type == 2 || type == 6) {
      DbInfo* d = dbs[slot - 1] = static_cast<DbInfo*>(calloc(1, sizeof(DbInfo)));
      f->dbinfo = d;
      d->state_count = 3;
      for (int s = 0; s < 3; ++s) d->state_colour[s] = 0x110000 * (s + 1);
    }
  }
};

class TrendDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    Qvbuild_font_list(nullptr);
    QvCreateLineStyleList(nullptr);
    set_trend_clock(FixedNow);
    OnlineOperation = 0;
    OnlineOnly = 0;
  }
  void TearDown() override {
    free_trak();
    set_trend_clock(nullptr);
    reset_trend_hooks();
    Trnd_ptr = nullptr;
  }
  void free_trak() {
    if (track_) free_track(&track_, nullptr);
  }

  // A track of style over a data area of w x h at (x, y) with fixed scales: the independent
  // one the point numbers 0 .. n - 1, the dependent one 0 .. 100.
  TrakRec* Track(int style, int x, int y, int w, int h) {
    set_track_defaults(&track_, 0, 0, 0, 0, 0);
    track_->style = static_cast<uint8_t>(style);
    track_->state |= TRS_VISIBLE;
    area_ = PhArea_t{{static_cast<short>(x), static_cast<short>(y)},
                     {static_cast<unsigned short>(w), static_cast<unsigned short>(h)}};
    track_->data_area = &area_;
    track_->dependent.method = 0;
    track_->dependent.user_min = 0;
    track_->dependent.user_max = 100;
    set_scale_min_max(&track_->dependent, nullptr, 0, 100, 0, 1, 5, static_cast<uint16_t>(h));
    track_->independent.flags = 0;
    return track_;
  }
  // Pixel arrays of the track from the slots: value slot 2, independent slot 1.
  void Build(double ppp) {
    track_->slots[0] = 2;
    create_trak_point_arrays(track_, 0, nullptr, 1, ppp, slots_.reads, slots_.fields, slots_.dbs,
                             nullptr, nullptr);
  }

  Slots slots_;
  TrakRec* track_ = nullptr;
  PhArea_t area_{};
};

// ---- Ticks and scale values -------------------------------------------------------------------

TEST_F(TrendDrawTest, TickPositions) {
  struct Case {
    const char* name;
    int vertical, side, type, majors, minors, inverted;
    std::vector<int> want;  // from the start of the axis area
  };
  const int step = 25;
  const int log_minor = static_cast<int>(step * std::log10(5.5));
  const Case cases[] = {
      {"linear 4 majors", 0, 0, 0, 4, 0, 0, {0, 25, 50, 75, 100}},
      {"5 x 2 gives 11", 0, 0, 0, 5, 2, 0, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
      {"log10 minor", 0, 0, 1, 4, 2, 0, {0, log_minor, 25, 25 + log_minor, 50, 50 + log_minor,
                                         75, 75 + log_minor, 100}},
      {"inverted", 0, 0, 0, 4, 0, 1, {100, 75, 50, 25, 0}},
      {"vertical from the bottom", 1, 1, 0, 4, 0, 0, {100, 75, 50, 25, 0}},
      {"vertical inverted", 1, 3, 0, 4, 0, 1, {0, 25, 50, 75, 100}},
  };
  for (const Case& c : cases) {
    AxisRec* a = nullptr;
    set_axis_defaults(&a, 0, 0, 2, nullptr, 0, 0, 0, 0, c.vertical, c.side);
    a->layout |= AXL_LAID_OUT;
    a->area = c.vertical ? PhArea_t{{40, 10}, {30, 101}} : PhArea_t{{40, 10}, {101, 30}};
    a->major = c.majors;
    a->minor = c.minors;
    a->scaling.type = static_cast<int16_t>(c.type);
    if (c.inverted) a->scaling.flags |= SCL_INVERTED;
    calc_axis_tick_pos(a, 6);
    std::vector<int> got;
    for (int i = 0; i < a->nticks; ++i) got.push_back(a->ticks[i] - (c.vertical ? 10 : 40));
    EXPECT_EQ(got, c.want) << c.name;
    // Ticks point away from the data area: below, left, above, right.
    const int start = c.vertical ? (c.side == 1 ? 40 + 29 : 40) : 10;
    EXPECT_EQ(a->tick_end, start + 6 * AxisPosSign[c.side]) << c.name;
    free_axis(&a, nullptr);
  }
  EXPECT_DOUBLE_EQ(calc_non_linear_interval_fact(1, 2), 4.5);
  EXPECT_DOUBLE_EQ(calc_non_linear_interval_fact(3, 0), 0);
}

// An axis of more ticks than their count holds keeps its major ticks only: each is drawn as a
// major tick with its scale value, not taken for a minor one by the minor intervals asked.
TEST_F(TrendDrawTest, AnAxisKeptToItsMajorTicksDrawsEachAsMajor) {
  AxisRec* a = nullptr;
  set_axis_defaults(&a, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0);
  a->layout |= AXL_LAID_OUT;
  a->area = PhArea_t{{40, 10}, {401, 40}};
  a->major = 40;
  a->minor = 1000;  // 40 x 1000 ticks are more than the count holds
  a->scaling.user_min = 0;
  a->scaling.user_max = 40;
  calc_axis_tick_pos(a, 8);
  ASSERT_EQ(a->nticks, 41);
  constexpr PgColor_t kLine = 0xFF0000, kText = 0x00FF00, kFill = 0x000000;
  Canvas c(500, 80);
  draw_graph_axis(a, nullptr, nullptr, 8, long(kLine), long(kText), long(kFill));
  for (int i = 0; i < a->nticks; ++i) {
    const int x = a->ticks[i];
    EXPECT_EQ(c.At(x, 10 + 6), kLine) << "tick " << i << " at its major length";
    const int side = i + 1 < a->nticks ? x + 1 : x - 1;  // the last one's right is outside
    EXPECT_EQ(c.At(side, 10 + 3), kLine) << "tick " << i << " with its side lines";
  }
  // Scale values under the middle tick and at the axis' end too (the title lies below them).
  const int mid = a->ticks[20], end = a->ticks[40];
  EXPECT_GT(c.Count(kText, mid - 4, 19, mid + 4, 27), 0);
  EXPECT_GT(c.Count(kText, end - 20, 19, end, 27), 0);
  free_axis(&a, nullptr);
}

TEST_F(TrendDrawTest, ValueStrings) {
  ScalingInfo time{}, number{};
  set_scaling_info_defaults(&time, 1);
  set_scaling_info_defaults(&number, 0);
  setenv("TZ", "UTC0", 1);
  tzset();
  char buf[80];
  // 2026-12-13 10:30:15.25 UTC: date and time, the fraction cut to the precision.
  const double t = 1797157815.25;
  make_axis_value_string(buf, sizeof buf, &time, 0, 0, 9, 0, t, nullptr, 0);
  EXPECT_STREQ(buf, "13/12/26 10:30:15");
  make_axis_value_string(buf, sizeof buf, &time, 0, 0, 9, 2, t, nullptr, 0);
  EXPECT_STREQ(buf, "13/12/26 10:30:15.25");
  // A date written with points keeps them: only the seconds' fraction is cut.
  ScalingInfo dotted = time;
  snprintf(dotted.conv, 37, "%s", "%d.%m.%y %H:%M:%S.ttt");
  struct {
    int precision;
    const char* want;
  } const fractions[] = {{0, "13.12.26 10:30:15"}, {1, "13.12.26 10:30:15.2"},
                         {3, "13.12.26 10:30:15.250"}, {5, "13.12.26 10:30:15.250"}};
  for (const auto& c : fractions) {
    make_axis_value_string(buf, sizeof buf, &dotted, 0, 0, 9, c.precision, t, nullptr, 0);
    EXPECT_STREQ(buf, c.want) << c.precision;
  }
  snprintf(dotted.conv, 37, "%s", "%H:%M:%S.tt %d.%m.%y");
  make_axis_value_string(buf, sizeof buf, &dotted, 0, 0, 9, 0, t, nullptr, 0);
  EXPECT_STREQ(buf, "10:30:15 13.12.26");
  // Numbers left- and right-justified in the width.
  make_axis_value_string(buf, sizeof buf, &number, 0, 0, 7, 1, 12.5, nullptr, 0);
  EXPECT_STREQ(buf, "12.5   ");
  make_axis_value_string(buf, sizeof buf, &number, 1, 0, 7, 1, 12.5, nullptr, 0);
  EXPECT_STREQ(buf, "   12.5");
  // States: a state text, or its number past the state count.
  number.flags |= SCL_DISCRETE;
  char texts[8][21] = {"Stop", "Run"};
  make_axis_value_string(buf, sizeof buf, &number, 0, 1, 7, 0, 1, texts[0], 2);
  EXPECT_STREQ(buf, "Run    ");
  make_axis_value_string(buf, sizeof buf, &number, 0, 1, 8, 0, 9, texts[0], 8);
  EXPECT_STREQ(buf, "State#9 ");
  // A state text of the record (CP866) is shown in its letters, cut between them to the room.
  strcpy(texts[1], Utf8ToCp866("Работа").c_str());
  make_axis_value_string(buf, sizeof buf, &number, 0, 1, 7, 0, 1, texts[0], 2);
  EXPECT_STREQ(buf, "Работа ");
  make_axis_value_string(buf, 6, &number, 0, 1, 7, 0, 1, texts[0], 2);
  EXPECT_STREQ(buf, "Ра");
  // A conversion from a file that is not a number conversion is not given to printf.
  strcpy(number.conv, "%s%s%n");
  number.flags = 0;
  make_axis_value_string(buf, sizeof buf, &number, 0, 0, 4, 1, 2.5, nullptr, 0);
  EXPECT_STREQ(buf, "2.5 ");
  unsetenv("TZ");
}

TEST_F(TrendDrawTest, ScaleValuesDistinctAndEvenlyStepped) {
  // A scale's values as the axis draws them: min + k x step with the decimals the step needs.
  struct Case {
    const char* name;
    double min, max;
    int majors, decimals;
    std::vector<std::string> want;
  } cases[] = {
      {"a pressure fitted at 0.01", 5.55, 6.05, 5, 1,
       {"5.55", "5.65", "5.75", "5.85", "5.95", "6.05"}},
      {"a step of 0.125", 5.5, 6.0, 4, 1, {"5.500", "5.625", "5.750", "5.875", "6.000"}},
      {"a step the decimals carry", 40, 100, 5, 1, {"40.0", "52.0", "64.0", "76.0", "88.0", "100.0"}},
      {"no decimals asked, none needed", 0, 100, 4, 0, {"0", "25", "50", "75", "100"}},
      {"no decimals asked, a half step", 0, 10, 4, 0, {"0.0", "2.5", "5.0", "7.5", "10.0"}},
  };
  for (const Case& c : cases) {
    ScalingInfo s{};
    set_scaling_info_defaults(&s, 0);
    s.user_min = c.min;
    s.user_max = c.max;
    s.decimals = static_cast<uint8_t>(c.decimals);
    s.digits = 3;
    const int decimals = axis_value_decimals(&s, c.majors);
    std::vector<std::string> got;
    for (int k = 0; k <= c.majors; ++k) {
      char buf[80];
      const double v = c.min + k * (c.max - c.min) / c.majors;
      make_axis_value_string(buf, sizeof buf, &s, 0, 0, 0, decimals, v, nullptr, 0);
      got.emplace_back(buf);
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
  // Time scales keep their own.
  ScalingInfo time{};
  set_scaling_info_defaults(&time, 1);
  time.user_min = 1.8e9 + 0.5;
  time.user_max = 1.8e9 + 3600;
  EXPECT_EQ(axis_value_decimals(&time, 4), 0);
}

// ---- Track lines ------------------------------------------------------------------------------

TEST_F(TrendDrawTest, LineRunsAndBounds) {
  TrakRec* t = Track(2, 0, 0, 100, 100);
  int runs[4][2];
  ASSERT_EQ(trak_line_runs(t, 0, 2500, runs, 4), 3);
  const int want[3][2] = {{0, 1022}, {1021, 1023}, {2043, 457}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(runs[k][0], want[k][0]) << k;
    EXPECT_EQ(runs[k][1], want[k][1]) << k;
  }
  EXPECT_EQ(trak_line_runs(t, 0, 1022, runs, 4), 1);

  // DrawTrakLine draws only inside the array's point count.
  slots_.Set(1, 5, 10, [](int, int j) { return j; });
  slots_.Set(2, 1, 10, [](int k, int j) { return 10.0 * k + j; });
  Build(1.0 / 9);
  Canvas c(120, 120);
  const PhPoint_t origin{0, 0};
  struct Case {
    int style, first, count, previous, want;
  } cases[] = {{2, 0, 10, 0, 0}, {2, 5, 5, 0, 0}, {2, 5, 6, 0, -1}, {2, 0, 0, 0, -1},
               {2, 0, 1, 1, -1}, {0, 0, 10, 0, -1}, {0, 0, 10, 0, 0}, {0, 3, 8, 0, -1},
               {0, 0, 10, 1, 0}};
  ASSERT_EQ(t->pixels[0].count, 10);
  for (const Case& k : cases) {
    // Style 0 first without its extremes, then built with them (the previous build kept).
    if (k.style == 0 && t->style == 0) Build(1.0 / 9);
    t->style = static_cast<uint8_t>(k.style);
    EXPECT_EQ(DrawTrakLine(t, 0, k.first, k.count, &origin, k.previous), k.want)
        << k.style << " " << k.first << "+" << k.count;
  }
  // Min-max bars need both series of one length.
  t->pixels[2].count = 9;
  EXPECT_EQ(DrawTrakLine(t, 0, 0, 5, &origin, 0), -1);
}

// A track read from a file brings the pixel counts and the swapped flag its writer had, with no
// arrays: the first build makes arrays that hold no earlier line, and erasing reads the previous
// array up to its last point and never past it.
TEST_F(TrendDrawTest, ErasingReadsThePreviousArrayToItsEndAndNoFurther) {
  TrakRec* t = Track(2, 0, 0, 100, 100);
  t->colour = Pg_RED;
  for (TrakPixels& b : t->pixels) {
    b.flags = 0x01;
    b.count = 3000;
    b.prev_count = 3000;
  }
  slots_.Set(1, 5, 10, [](int, int j) { return j; });
  slots_.Set(2, 1, 10, [](int, int j) { return 10.0 * j; });
  Build(1.0 / 9);
  ASSERT_EQ(t->pixels[0].count, 10);
  EXPECT_EQ(t->pixels[0].capacity, TRAK_PIXELS);
  EXPECT_EQ(t->pixels[0].prev_count, 0) << "new arrays hold no earlier line";
  EXPECT_EQ(t->pixels[0].flags & 0x01, 0);
  Canvas c(120, 120);
  erase_trak(t, 1, Pg_RED, nullptr, 0);
  EXPECT_EQ(c.Count(Pg_RED, 0, 0, 119, 119), 0) << "nothing to erase after the first build";

  // A previous line that fills the whole array is erased to its last point.
  Build(1.0 / 9);
  TrakPixels& b = t->pixels[0];
  for (int j = 0; j < TRAK_PIXELS; ++j) b.previous[j] = PhPoint_t{static_cast<short>(j % 100), 50};
  b.prev_count = TRAK_PIXELS;
  b.flags |= 0x01;
  const PhPoint_t origin{0, 0};
  EXPECT_EQ(DrawTrakLine(t, 0, TRAK_PIXELS - 10, 10, &origin, 1), 0);
  erase_trak(t, 1, Pg_RED, nullptr, 0);
  EXPECT_GT(c.Count(Pg_RED, 0, 50, 99, 50), 90);
  EXPECT_EQ(b.flags & 0x01, 0);
  // A count past the array's room draws nothing.
  b.prev_count = TRAK_PIXELS + 1;
  b.flags |= 0x01;
  EXPECT_EQ(DrawTrakLine(t, 0, 0, TRAK_PIXELS + 1, &origin, 1), -1);
  EXPECT_EQ(DrawTrakLine(t, 0, TRAK_PIXELS - 1, 2, &origin, 1), -1);
  erase_trak(t, 1, Pg_WHITE, nullptr, 0);
  EXPECT_EQ(c.Count(Pg_WHITE, 0, 0, 119, 119), 0);
}

TEST_F(TrendDrawTest, NoLineWhereTheSamplesHoldNoData) {
  // 11 points 10 px apart at value 50; points 0-3 and 7 hold no data (valid bit clear, the
  // reader's default 0 in them).
  TrakRec* t = Track(2, 10, 10, 101, 101);
  t->colour = Pg_RED;
  slots_.Set(1, 5, 11, [](int, int j) { return j; });
  slots_.Set(2, 1, 11, [](int, int) { return 50.0; });
  for (int k = 0; k < 4; ++k)
    for (int j : {0, 1, 2, 3, 7}) {
      slots_.reads[1]->values[k].array[j].value = 0;
      slots_.reads[1]->values[k].array[j].flags = 0;
    }
  Build(10.0 / 100);
  ASSERT_EQ(t->pixels[0].count, 11);
  for (int j = 0; j < 11; ++j) EXPECT_EQ(trak_gap(t->pixels[0].current[j]), j < 4 || j == 7) << j;
  Canvas c(130, 130);
  draw_trak(t, 1, 0, kPaper, nullptr, 0);
  const int y = 10 + 100 - 50;
  // Nothing on the bottom edge, nothing in the spans without data, the line elsewhere.
  EXPECT_EQ(c.Count(Pg_RED, 0, 10 + 100, 129, 129), 0) << "no stroke at the scale's bottom";
  EXPECT_EQ(c.Count(Pg_RED, 0, 0, 10 + 39, 129), 0) << "no line before the first data";
  EXPECT_EQ(c.Count(Pg_RED, 10 + 61, 0, 10 + 79, 129), 0) << "no line through point 7";
  EXPECT_EQ(c.At(10 + 45, y), Pg_RED);
  EXPECT_EQ(c.At(10 + 90, y), Pg_RED);
  // Erasing the built line leaves nothing either.
  Build(10.0 / 100);
  erase_trak(t, 1, kPaper, nullptr, 0);
  EXPECT_EQ(c.Count(Pg_RED, 0, 0, 129, 129), 0);
}

TEST_F(TrendDrawTest, AValueWiderThanItsTextIsCut) {
  // A field as wide as a field can be and wider: its value drawn after the legend, cut to the
  // text it is formatted into.
  TrakRec* t = Track(2, 10, 10, 101, 101);
  t->colour = Pg_RED;
  t->flags |= TRK_LEGEND;
  t->legend_box = PhArea_t{{0, 110}, {300, 16}};
  t->mask.area = PhArea_t{{60, 110}, {200, 16}};
  strcpy(t->legend.text, "FLOW");
  slots_.Set(2, 1, 1, [](int, int) { return 12.5; });
  QvField* f = slots_.fields[1];
  for (uint16_t width : {132, 200, 1000, 65535}) {
    f->width = width;
    f->precision = 1;
    f->format_kind = 1;
    strcpy(f->conv_spec, "%-*.*f");
    const double v = 12.5;
    Canvas c(320, 130);
    draw_trak_legend(t, f, &v, kPaper, 1);
    EXPECT_GT(c.Count(Pg_RED, 60, 110, 319, 129), 0) << width;
  }
}

// A state's text in the legend stands on a box of the state's colour, in black or white
// whichever reads on it, so that a light green or a grey state is legible on the graph.
TEST_F(TrendDrawTest, AStateValueReadsOnItsColour) {
  TrakRec* t = Track(2, 10, 10, 101, 101);
  t->colour = Pg_RED;
  t->flags |= TRK_LEGEND;
  t->legend_box = PhArea_t{{0, 110}, {300, 16}};
  strcpy(t->legend.text, "PUMP1");
  set_text_area(t->legend.text, t->legend.font, 0, 0, 0, &t->legend.area);
  slots_.Set(2, 2, 1, [](int, int) { return 1.0; });
  QvField* f = slots_.fields[1];
  f->width = 20;
  f->state_text = 1;
  DbInfo* d = slots_.dbs[1];
  strcpy(d->state_text[0], "Stopped");
  strcpy(d->state_text[1], "Running");
  struct Case {
    PgColor_t state, text;
  } cases[] = {{0x00FF00, Pg_BLACK}, {0x909090, Pg_BLACK}, {0x000080, Pg_WHITE}};
  for (const Case& c : cases) {
    d->state_colour[1] = static_cast<int32_t>(c.state);
    const double v = 1;
    Canvas canvas(320, 130);
    draw_trak_legend(t, f, &v, 0x909090, 1);
    EXPECT_GT(canvas.Count(c.text, 40, 110, 319, 129), 10) << std::hex << c.state;
    EXPECT_GT(canvas.Count(c.state, 40, 110, 319, 129), 100) << std::hex << c.state;
  }
}

// A state's text and the no-value text come from the record and the message files in CP866;
// the legend draws them in their own letters, cut between letters to the text's room.
TEST_F(TrendDrawTest, ALegendValueTextIsShownInItsLetters) {
  slots_.Set(2, 2, 1, [](int, int) { return 1.0; });
  QvField* f = slots_.fields[1];
  f->width = 20;
  f->state_text = 1;
  DbInfo* d = slots_.dbs[1];
  const std::string running = Utf8ToCp866("Насос работает");
  strcpy(d->state_text[1], running.c_str());
  const double v = 1;
  int32_t colour = -1;
  const struct {
    size_t size;
    const char* shown;
  } cases[] = {{160, "Насос работает"}, {8, "Нас"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<char> text(c.size, 'x');
    ASSERT_NE(trend_detail::field_value_text(text.data(), c.size, f, &v, &colour), nullptr);
    std::string shown = text.data();
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(TrendDrawTest, MinMaxBarsAndErasingOnce) {
  // Style 0 of 5 points 20 px apart: each interval's bar from its minimum to its maximum.
  TrakRec* t = Track(0, 10, 10, 81, 101);
  t->colour = Pg_RED;
  slots_.Set(1, 5, 5, [](int, int j) { return j; });
  slots_.Set(2, 1, 5, [](int k, int j) { return k == 2 ? 20.0 + j : k == 3 ? 60.0 + j : 40.0; });
  Build(4.0 / 80);
  Canvas c(120, 130);
  draw_trak(t, 1, 0, kPaper, nullptr, 0);
  // Point 1 at x = 10 + 20: a bar from value 21 to 61 (y = 10 + 100 - trunc(v * 1.01)).
  EXPECT_EQ(c.At(30, 10 + 100 - 21), Pg_RED);
  EXPECT_EQ(c.At(30, 10 + 100 - 61), Pg_RED);
  EXPECT_EQ(c.At(30, 10 + 100 - 40), Pg_RED);
  EXPECT_EQ(c.At(20, 10 + 100 - 40), kPaper) << "no line through the averages";
  const int drawn = c.Count(Pg_RED, 0, 0, 119, 129);

  // A new build keeps the old bars for erasing: erased once, the second erase draws nothing.
  slots_.reads[1]->values[2].array[1].value = 50;
  Build(4.0 / 80);
  erase_trak(t, 1, kPaper, nullptr, 0);
  EXPECT_EQ(c.Count(Pg_RED, 0, 0, 119, 129), 0);
  PgSetFillColor(Pg_RED);
  PgDrawIRect(10, 10, 90, 110, Pg_DRAW_FILL);
  erase_trak(t, 1, kPaper, nullptr, 0);
  EXPECT_EQ(c.Count(Pg_RED, 0, 0, 119, 129), 81 * 101);
  EXPECT_GT(drawn, 0);
}

// Each data type draws the statistics its name tells, from the one history: sampled 50,
// average 40, minimum 20, maximum 80 at each of 5 points 20 px apart. The track was built as
// style 2 first, so that a line left from an earlier build would show. A new build then erases
// what was drawn, every line of it.
TEST_F(TrendDrawTest, EachDataTypeDrawsItsStatistics) {
  const int kExact = 10 + 100 - 50, kAverage = 10 + 100 - 40, kMin = 10 + 100 - 20,
            kMax = 10 + 100 - 80;
  struct Case {
    int style;
    std::vector<int> rows;  // rows with a line along them between points 1 and 2
    bool bars;              // a stroke from the minimum to the maximum at point 2
  } const cases[] = {
      {0, {}, true},        {1, {kAverage}, false}, {2, {kExact}, false}, {3, {kMax}, false},
      {4, {kMin}, false},   {5, {}, true},          {6, {kExact}, true},
  };
  slots_.Set(1, 5, 5, [](int, int j) { return j; });
  slots_.Set(2, 1, 5, [](int k, int) { return std::vector<double>{50, 40, 20, 80}[k]; });
  for (const Case& k : cases) {
    SCOPED_TRACE(k.style);
    free_trak();
    TrakRec* t = Track(2, 10, 10, 81, 101);
    t->colour = Pg_RED;
    Build(4.0 / 80);
    t->style = static_cast<uint8_t>(k.style);
    Build(4.0 / 80);
    Canvas c(120, 130);
    draw_trak(t, 1, 0, kPaper, nullptr, 0);
    for (int y : {kExact, kAverage, kMin, kMax}) {
      const bool line = std::find(k.rows.begin(), k.rows.end(), y) != k.rows.end();
      EXPECT_EQ(c.Count(Pg_RED, 35, y, 45, y) == 11, line) << "row " << y;
    }
    EXPECT_EQ(c.Count(Pg_RED, 50, kMax + 1, 50, kMin - 1) == kMin - kMax - 1, k.bars);
    Build(4.0 / 80);
    erase_trak(t, 1, kPaper, nullptr, 0);
    EXPECT_EQ(c.Count(Pg_RED, 0, 0, 119, 129), 0) << "all erased";
  }

  // The arrays: style 4 the minimums in block 1; styles 5 and 6 minimum and maximum of each
  // point in turn in block 1, style 6 the sampled values in block 0.
  for (int style : {4, 5, 6}) {
    SCOPED_TRACE(style);
    free_trak();
    TrakRec* t = Track(style, 10, 10, 81, 101);
    Build(4.0 / 80);
    const TrakPixels& b = t->pixels[1];
    const int step = style == 4 ? 1 : 2;
    ASSERT_EQ(b.count, 5 * step);
    for (int j = 0; j < 5; ++j) {
      EXPECT_EQ(b.current[j * step].x, 20 * j);
      EXPECT_EQ(b.current[j * step].y, kMin - 10);
      if (step == 2) {
        EXPECT_EQ(b.current[2 * j + 1].x, 20 * j);
        EXPECT_EQ(b.current[2 * j + 1].y, kMax - 10);
      }
    }
    if (style == 6) {
      ASSERT_EQ(t->pixels[0].count, 5);
      for (int j = 0; j < 5; ++j) EXPECT_EQ(t->pixels[0].current[j].y, kExact - 10);
    }
    // Slot 0's values are those the legend reads: the minimum for style 4, else the samples.
    EXPECT_EQ(static_cast<const ReadElement*>(t->slot_values[0])[0].value, style == 4 ? 20 : 50);
  }
}

namespace {
// The averaging computation stands in for the period averages: 65 at every point.
AvgInfo* g_averages = nullptr;
int AveragesOf65(ReadInfo*, DbndxInfo*, void** block, TrakRec*) {
  *block = g_averages;
  for (int j = 0; j < 5; ++j) g_averages->value_points[j] = ReadElement{65, nullptr, 1, 0, {}};
  g_averages->values.array = g_averages->value_points;
  g_averages->values.filled = 5;
  return 0;
}
}  // namespace

// A track in averaging mode draws its averages in place of the statistics of its data type,
// and erases them again; the same history as above, averaged to 65.
TEST_F(TrendDrawTest, AveragedTracksDrawTheirAverages) {
  const int kAveraged = 10 + 100 - 65, kExact = 10 + 100 - 50, kMin = 10 + 100 - 20,
            kMax = 10 + 100 - 80;
  auto avg = std::make_unique<AvgInfo>();
  avg->current = avg->pixels[0];
  avg->previous = avg->pixels[1];
  avg->saved_style = -1;
  g_averages = avg.get();
  trend_hooks.calc_avg = AveragesOf65;
  slots_.Set(1, 5, 5, [](int, int j) { return j; });
  slots_.Set(2, 1, 5, [](int k, int) { return std::vector<double>{50, 40, 20, 80}[k]; });
  for (int style = 0; style <= 6; ++style) {
    SCOPED_TRACE(style);
    free_trak();
    *avg = AvgInfo{};
    avg->current = avg->pixels[0];
    avg->previous = avg->pixels[1];
    TrakRec* t = Track(style, 10, 10, 81, 101);
    t->colour = Pg_RED;
    t->averaging = avg.get();
    t->state |= TRS_AVERAGING;
    Build(4.0 / 80);
    Canvas c(120, 130);
    draw_trak(t, 1, 0, kPaper, nullptr, 0);
    EXPECT_EQ(c.Count(Pg_RED, 35, kAveraged, 45, kAveraged), 11);
    for (int y : {kExact, kMin, kMax}) EXPECT_EQ(c.Count(Pg_RED, 0, y, 119, y), 0) << "row " << y;
    EXPECT_EQ(c.Count(Pg_RED, 50, kMax, 50, kMin), 1) << "no bar, only the average's point";
    Build(4.0 / 80);
    erase_trak(t, 1, kPaper, nullptr, 0);
    EXPECT_EQ(c.Count(Pg_RED, 0, 0, 119, 129), 0) << "all erased";
    t->averaging = nullptr;
  }
}

TEST_F(TrendDrawTest, SymbolsOnlyWhereThePositionChanges) {
  snprintf(QvSymbolRootPath, sizeof QvSymbolRootPath, "%s/../symbols", DOVREL_BIN_DIR);
  TrakRec* t = Track(2, 10, 10, 100, 50);
  t->draw_mode = 2;
  t->colour = Pg_BLUE;
  t->options |= 0x02;
  // A flat series of 100 points with one step at point 60.
  slots_.Set(1, 5, 100, [](int, int j) { return j; });
  slots_.Set(2, 1, 100, [](int, int j) { return j < 60 ? 50.0 : 80.0; });
  Build(99.0 / 99);
  Canvas c(130, 80);
  draw_trak(t, 1, 0, kPaper, nullptr, 0);
  const PhPoint_t* p = t->pixels[0].current;
  for (int j : {0, 60, 99}) EXPECT_EQ(c.At(10 + p[j].x, 10 + p[j].y), Pg_BLUE) << j;
  for (int j : {30, 59, 80}) EXPECT_EQ(c.At(10 + p[j].x, 10 + p[j].y), kPaper) << j;

  // A symbol that does not exist leaves the line alone.
  free_trak();
  TrakRec* u = Track(2, 10, 10, 100, 50);
  strcpy(u->symbol, "nothing");
  u->draw_mode = 1;
  u->colour = Pg_GREEN;
  Build(1);
  draw_trak(u, 1, 0, kPaper, nullptr, 0);
  EXPECT_EQ(u->symbol_image, nullptr);
  EXPECT_EQ(c.At(10 + 30, 10 + u->pixels[0].current[30].y), Pg_GREEN);
}

// The symbols of a min-max track (its minimum and maximum at each sample) take the colour of
// their own sample's state: states 0 0 0 1 1 2.
TEST_F(TrendDrawTest, MinMaxSymbolsInTheirSamplesColours) {
  snprintf(QvSymbolRootPath, sizeof QvSymbolRootPath, "%s/../symbols", DOVREL_BIN_DIR);
  slots_.Set(1, 5, 6, [](int, int j) { return j; });
  slots_.Set(2, 1, 6, [](int k, int) { return std::vector<double>{50, 40, 20, 80}[k]; });
  const double states[6] = {0, 0, 0, 1, 1, 2};
  slots_.Set(3, 6, 6, [&](int, int j) { return states[j]; });
  for (int j : {0, 3, 5}) slots_.reads[2]->values[0].array[j].flags |= 2;
  for (int style : {5, 6}) {
    SCOPED_TRACE(style);
    free_trak();
    TrakRec* t = Track(style, 10, 10, 101, 101);
    t->slots[1] = 3;
    t->slot_kind[0] = 2;
    t->draw_mode = 2;  // points only
    Build(5.0 / 100);
    Canvas c(130, 130);
    draw_trak(t, 1, 0, kPaper, nullptr, 0);
    const PhPoint_t* p = t->pixels[1].current;
    ASSERT_EQ(t->pixels[1].count, 12);
    for (int j = 0; j < 12; ++j)
      EXPECT_EQ(c.At(10 + p[j].x, 10 + p[j].y), PgColor_t(0x110000 * (states[j / 2] + 1))) << j;
  }
}

TEST_F(TrendDrawTest, ColourRunsFromAStateField) {
  TrakRec* t = Track(2, 0, 0, 100, 100);
  slots_.Set(1, 5, 6, [](int, int j) { return j; });
  slots_.Set(2, 1, 6, [](int, int) { return 50.0; });
  // States 0 0 1 1 1 2, new at each change.
  const double states[6] = {0, 0, 1, 1, 1, 2};
  slots_.Set(3, 6, 6, [&](int, int j) { return states[j]; });
  for (int j : {0, 2, 5}) slots_.reads[2]->values[0].array[j].flags |= 2;
  t->slots[1] = 3;
  t->slot_kind[0] = 2;
  Build(1);
  ASSERT_EQ(t->colour_slot, 1);
  const TrakColourRun* runs = static_cast<const TrakColourRun*>(t->colour_runs);
  // Run 0 opens in the track colour and closes at once in the colour of state 0.
  struct Run { int first, count; uint32_t colour; } want[] = {
      {0, 0, t->colour}, {0, 2, 0x110000}, {2, 3, 0x220000}, {5, 1, 0x330000}};
  ASSERT_EQ(t->ncolour_runs, 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(runs[k].first, want[k].first) << k;
    EXPECT_EQ(runs[k].count, want[k].count) << k;
    EXPECT_EQ(runs[k].colour, want[k].colour) << k;
  }
}

// A track whose colour comes from a state field draws its line in the colours of the states,
// whatever statistics its data type draws: states 0 0 0 1 1 over the history above.
TEST_F(TrendDrawTest, EachDataTypeDrawsItsLineInTheStatesColours) {
  const int kAverage = 10 + 100 - 40, kExact = 10 + 100 - 50, kMin = 10 + 100 - 20,
            kMax = 10 + 100 - 80;
  slots_.Set(1, 5, 5, [](int, int j) { return j; });
  slots_.Set(2, 1, 5, [](int k, int) { return std::vector<double>{50, 40, 20, 80}[k]; });
  slots_.Set(3, 6, 5, [](int, int j) { return j < 3 ? 0.0 : 1.0; });
  for (int j : {0, 3}) slots_.reads[2]->values[0].array[j].flags |= 2;
  const int rows[] = {-1, kAverage, kExact, kMax, kMin, -1, kExact};
  for (int style = 0; style <= 6; ++style) {
    SCOPED_TRACE(style);
    free_trak();
    TrakRec* t = Track(style, 10, 10, 81, 101);
    t->colour = Pg_RED;
    t->slots[1] = 3;
    t->slot_kind[0] = 2;
    Build(4.0 / 80);
    Canvas c(120, 130);
    draw_trak(t, 1, 0, kPaper, nullptr, 0);
    if (rows[style] >= 0) {
      EXPECT_EQ(c.Count(0x110000, 15, rows[style], 25, rows[style]), 11) << "state 0";
      EXPECT_EQ(c.Count(0x220000, 75, rows[style], 85, rows[style]), 11) << "state 1";
    } else {
      EXPECT_EQ(c.Count(0x110000, 30, kMax + 1, 30, kMin - 1), kMin - kMax - 1) << "state 0";
      EXPECT_EQ(c.Count(0x220000, 90, kMax + 1, 90, kMin - 1), kMin - kMax - 1) << "state 1";
    }
    EXPECT_EQ(c.Count(Pg_RED, 0, 0, 119, 129), 0);
  }
}

TEST_F(TrendDrawTest, AlarmLinePixels) {
  TrendRec trend{};
  PlotRec* plot = nullptr;
  set_plot_defaults(&plot, 0, 0, 0);
  trend.plot = plot;
  trend.count = TREND_SLOTS;
  memcpy(trend.fields, slots_.fields, sizeof trend.fields);
  slots_.Set(1, 1, 2, [](int, int) { return 0.0; });
  trend.fields[0] = slots_.fields[0];
  Trnd_ptr = &trend;
  GraphRec* g = plot->graphs[0];
  g->data[0] = PhArea_t{{20, 30}, {200, 100}};
  set_track_defaults(&g->tracks[0], 0, 0, 0, 0, 0);
  TrakRec* t = g->tracks[0];
  t->slots[0] = 1;
  set_scale_min_max(&t->dependent, nullptr, 0, 50, 0, 0, 5, 100);
  TrakAlarmLine lines[4] = {};
  const double limits[4] = {-5, 25, 50, 80};
  for (int i = 0; i < 4; ++i) lines[i].limit = limits[i];
  for (int i = 0; i < 4; ++i) t->alarm_lines[i] = &lines[i];
  recalc_alm2pix();
  // Limits outside the 0 .. 50 scale have no line, neither on the bottom nor on the top edge.
  const int want[4] = {-1, 80, 30, -1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i].pixel, want[i]) << i;
    const bool shown = want[i] >= 0;
    EXPECT_EQ(lines[i].y1, shown ? want[i] : -32768) << i;
    EXPECT_EQ(lines[i].x1, shown ? 20 : -32768) << i;
    EXPECT_EQ(lines[i].x2, shown ? 220 : -32768) << i;
  }
  // After a re-scale the lines follow: 80 now inside 0 .. 100.
  set_scale_min_max(&t->dependent, nullptr, 0, 100, 0, 0, 5, 100);
  recalc_alm2pix();
  EXPECT_EQ(lines[3].pixel, 130 - 80);
  EXPECT_EQ(lines[0].pixel, -1);
  // An inverted scale puts high values at the bottom, as the trace does.
  t->dependent.flags |= SCL_INVERTED;
  recalc_alm2pix();
  EXPECT_EQ(lines[3].y1, 30 + 80);
  t->dependent.flags &= static_cast<uint8_t>(~SCL_INVERTED);
  // A vertical trend: values run across the data area and the line runs down it.
  t->orientation = 1;
  recalc_alm2pix();
  EXPECT_EQ(lines[3].x1, 20 + 80);
  EXPECT_EQ(lines[3].x2, 20 + 80);
  EXPECT_EQ(lines[3].y1, 30);
  EXPECT_EQ(lines[3].y2, 130);
  EXPECT_EQ(lines[0].x1, -32768);
  for (void*& p : t->alarm_lines) p = nullptr;
  t->slots[0] = 0;
  trend.fields[0] = nullptr;
  free_plot(&plot);
}

// ---- A whole page -----------------------------------------------------------------------------

TEST_F(TrendDrawTest, FixturePage) {
  TrendRec* trend = static_cast<TrendRec*>(calloc(1, sizeof(TrendRec)));
  trend->count = TREND_SLOTS;
  Trnd_ptr = trend;
  ASSERT_EQ(set_plot_defaults(&trend->plot, 0, 0, 0), 1);
  PlotRec* p = trend->plot;
  p->page = PhArea_t{{0, 0}, {640, 400}};
  p->background = 0xC0C0C0;
  strcpy(p->description.text, "Boiler house");
  GraphRec* g = p->graphs[0];
  strcpy(g->title.text, "Drum");
  // An hour of a minute's samples: a sine (style 2) and min-max bars (style 0).
  const int n = 61;
  const double t0 = kNow - 3600;
  slots_.Set(1, 5, n, [&](int, int j) { return t0 + 60.0 * j; });
  slots_.Set(2, 1, n, [](int, int j) { return 50 + 40 * std::sin(j / 6.0); });
  slots_.Set(3, 1, n, [](int k, int j) { return k == 2 ? 10.0 + j % 5 : k == 3 ? 30.0 + j % 7 : 20; });
  g->slots[0][1] = 1;
  set_track_defaults(&g->tracks[0], 0, 0, 0, 3, 0);
  set_track_defaults(&g->tracks[1], 0, 0, 1, 4, 0);
  g->tracks[0]->slots[0] = 2;
  g->tracks[1]->slots[0] = 3;
  g->tracks[1]->style = 0;
  g->tracks[0]->colour = 0x0000C0;
  g->tracks[1]->line_style = 0;
  for (TrakRec* t : {g->tracks[0], g->tracks[1]}) {
    t->state |= TRS_VISIBLE;
    t->dependent.method = 0;
  }
  update_axis_trak_num_array(g->axes[2], 1, 'a');
  update_axis_trak_num_array(g->axes[3], 2, 'a');
  for (int i = 0; i < TREND_SLOTS; ++i) trend->fields[i] = slots_.fields[i];
  update_graph_axis_array(g, trend->fields);
  ASSERT_EQ(set_plot_areas(p), 1);
  const PhArea_t D = g->data[0];
  ASSERT_GT(D.size.w, 300);
  // Scales: the hour on the time axis, 0-100 on the value axes.
  ScalingInfo& time = g->scaling[0][1];
  set_scale_min_max(&time, nullptr, t0, kNow, 1, 0, 4, D.size.w);
  for (TrakRec* t : {g->tracks[0], g->tracks[1]}) {
    t->data_area = &g->data[0];
    set_scale_min_max(&t->dependent, nullptr, 0, 100, 0, 1, 5, D.size.h);
    create_trak_point_arrays(t, 0, nullptr, 1, double(n - 1) / (D.size.w - 1), slots_.reads,
                             trend->fields, slots_.dbs, &time, nullptr);
  }
  update_graph_axis_array(g, trend->fields);
  set_plot_areas(p);

  Canvas c(640, 400);
  trend_draw(nullptr, nullptr, 0, 0);
  draw_plot_traks(p, 1, 0, nullptr, trend->fields, slots_.reads, slots_.dbs, nullptr);
  c.Save(std::string(DOVREL_BIN_DIR) + "/../artefacts/trend_engine_fixture_page.png");

  // The frame one pixel outside the data area, the data background inside.
  EXPECT_EQ(c.At(D.pos.x - 1, D.pos.y + D.size.h / 2), g->frame_colour);
  EXPECT_EQ(c.At(D.pos.x + D.size.w, D.pos.y + 5), g->frame_colour);
  EXPECT_EQ(c.At(D.pos.x + 3, D.pos.y + 3), g->data_background);
  // The time axis below: its line and its major ticks in the axis colour.
  const AxisRec* x = g->axes[0];
  ASSERT_TRUE(x->ticks);
  ASSERT_EQ(x->nticks, 9);
  for (int i = 0; i < 9; i += 2)
    EXPECT_EQ(c.At(x->ticks[i], x->area.pos.y + 2), x->line_colour) << "tick " << i;
  EXPECT_EQ(x->ticks[0], D.pos.x);
  EXPECT_EQ(x->ticks[8], D.pos.x + D.size.w - 1);
  // The sine at point 10 and a min-max bar at point 20, in the tracks' colours.
  const TrakRec* sine = g->tracks[0];
  const PhPoint_t s10 = sine->pixels[0].current[10];
  EXPECT_EQ(c.At(D.pos.x + s10.x, D.pos.y + s10.y), sine->colour);
  EXPECT_EQ(s10.y, D.size.h - 1 -
                       static_cast<int>((50 + 40 * std::sin(10 / 6.0)) * (D.size.h / 100.0)));
  const TrakRec* bars = g->tracks[1];
  const PhPoint_t lo = bars->pixels[1].current[20], hi = bars->pixels[2].current[20];
  EXPECT_EQ(lo.x, hi.x);
  for (int y = hi.y; y <= lo.y; ++y)
    EXPECT_EQ(c.At(D.pos.x + lo.x, D.pos.y + y), bars->colour) << y;
  // Nothing of the tracks outside the data area.
  EXPECT_EQ(c.Count(sine->colour, 0, 0, D.pos.x - 2, 399), 0);
  EXPECT_EQ(c.Count(sine->colour, 0, D.pos.y + D.size.h + 1, 639,
                    x->area.pos.y + x->area.size.h - 1), 0);
  // The title and description drawn in their places.
  EXPECT_GT(c.Count(g->title.colour, g->title.area.pos.x, g->title.area.pos.y,
                    g->title.area.pos.x + g->title.area.size.w,
                    g->title.area.pos.y + g->title.area.size.h), 5);

  for (TrakRec* t : g->tracks)
    if (t) t->slots[0] = 0;
  g->slots[0][1] = 0;
  for (QvField*& f : trend->fields) f = nullptr;
  free_plot(&trend->plot);
  free(trend);
}

}  // namespace
