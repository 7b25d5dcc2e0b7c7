// Dials and bars: needle, bands, ticks and labels, the bar's value area and its repaint parts,
// alternative units through the units server stand-in, and pixels in a memory context.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas_fixture.h"
#include "gob_fixture.h"
#include "mimic/objects/gauges.h"
#include "mimic/objects/gobdraw.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvaltu.h"
#include "toolkit/qvunits.h"

using namespace gobtest;

namespace {

// A dial over the upper half of a circle: its low end at the left, its high end at the right.
Gob* Dial(int radius, PhPoint_t centre = {100, 100}) {
  const short r = static_cast<short>(radius);
  Gob* gob = Arc(GT_Dial, centre, {static_cast<short>(centre.x + r), centre.y},
                 {static_cast<short>(centre.x - r), centre.y});
  gob->scale = AllocSegmentedScaleInfo();
  DvlInitialiseDial(GobDial(gob));
  return gob;
}

Gob* Bar(int x1, int y1, int x2, int y2, double min, double max, uint32_t flags = 0) {
  Gob* gob = Box(GT_Bar, x1, y1, x2, y2);
  gob->scale = AllocSegmentedScaleInfo();
  GobBarData* bar = GobBar(gob);
  DvlInitialiseBar(bar);
  bar->minimum = min, bar->maximum = max;
  DvlSetDefBarAlarmLimits(bar);
  bar->flags |= flags;
  return gob;
}

// Draws a bar and shows the value.
void Show(Gob* gob, double value) {
  DvlDrawBar(gob);
  GobBar(gob)->flags |= BAR_NEW_VALUE;
  DvlUpdateBarValue(gob, value, nullptr);
}

std::string Points(PhPoint_t p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

class Gauges : public testing::Test {
 protected:
  void SetUp() override { MimicBackgroundColor = static_cast<int32_t>(kBackground); }
  Canvas canvas_{320, 240};
};

// ---- Dials -----------------------------------------------------------------------------------

TEST_F(Gauges, DialNeedleStopsAtTheScaleEnds) {
  Gob* gob = Dial(50);
  GobDialData* dial = GobDial(gob);
  auto tip = [&](double v) {
    dial->value = v;
    EXPECT_EQ(DvlDrawDial(gob), 1);
    return Points(gob->scale->needle.tip);
  };
  const std::string high = tip(100), low = tip(0);
  EXPECT_EQ(tip(150), high);
  EXPECT_EQ(tip(-5), low);
  // No number at all (a NaN in the record): the low end, as for an empty scale.
  tip(50);
  EXPECT_EQ(tip(std::nan("")), low);
  // The low end at the left, the high end at the right, 50 straight up.
  EXPECT_LT(gob->scale->needle.tip.x, 100);
  tip(50);
  EXPECT_EQ(gob->scale->needle.tip.x, 100);
  EXPECT_LT(gob->scale->needle.tip.y, 100 - 45);
  FreeGob(gob);
}

TEST_F(Gauges, DialEndAngleBelowStartDrawsNothing) {
  Gob* gob = Arc(GT_Dial, {100, 100}, {50, 100}, {150, 100});
  gob->scale = AllocSegmentedScaleInfo();
  EXPECT_EQ(DvlDrawDial(gob), 0);
  EXPECT_EQ(canvas_.Count(kBackground, Rect(0, 0, 319, 239)), 320 * 240);
  FreeGob(gob);
}

TEST_F(Gauges, DialBandColours) {
  struct Case {
    const char* name;
    int band;
    int32_t colour;
    bool present;
    int32_t drawn;
  } cases[] = {
      {"LL black left out", BAND_LL, 0, false, 0},
      {"L black left out", BAND_L, 0, false, 0},
      {"H black left out", BAND_H, 0, false, 0},
      {"HH black left out", BAND_HH, 0, false, 0},
      {"HH none left out", BAND_HH, -1, false, 0},
      {"normal 0 green", BAND_NORMAL, 0, true, 0x00FF00},
      {"normal 1 green", BAND_NORMAL, 1, true, 0x00FF00},
      {"normal blue", BAND_NORMAL, 0x0000FF, true, 0x0000FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gob* gob = Dial(50);
    GobDial(gob)->band_colours[c.band] = c.colour;
    DvlDrawDial(gob);
    EXPECT_EQ(gob->scale->band_present[c.band] != 0, c.present);
    if (c.present) EXPECT_EQ(+gob->scale->band_colours[c.band], c.drawn);
    for (int other = 0; other < 5; ++other)
      if (other != c.band) EXPECT_TRUE(gob->scale->band_present[other]) << other;
    FreeGob(gob);
  }
}

TEST_F(Gauges, DialTicksAndLabelsByRadius) {
  struct Case {
    int radius;
    bool minor_ticks;
    std::vector<bool> labels;  // per major tick
  } cases[] = {
      {25, false, {false, false, false, false, false, true}},
      {35, true, {false, false, false, false, false, true}},
      {40, true, {true, false, false, false, false, true}},
      {45, true, {true, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    Gob* gob = Dial(c.radius);
    DvlDrawDial(gob);
    SegmentedScaleInfo* s = gob->scale;
    ASSERT_EQ(s->tick_count, 10);
    const ScaleTick& minor = s->ticks[1];
    EXPECT_EQ(minor.x1 != 0 || minor.y1 != 0, c.minor_ticks);
    for (int j = 0; j <= 5; ++j) EXPECT_EQ(s->labels[j].text[0] != '\0', c.labels[j]) << j;
    if (c.labels[5]) EXPECT_STREQ(s->labels[5].text, "10");  // 100 with the multiplier 10
    FreeGob(gob);
  }
}

TEST_F(Gauges, FullCircleDialSkipsPositionZero) {
  Gob* gob = Arc(GT_Dial, {100, 100}, {100, 150}, {100, 150});
  gob->scale = AllocSegmentedScaleInfo();
  EXPECT_EQ(DvlDrawDial(gob), 1);
  GobDialData* dial = GobDial(gob);
  EXPECT_EQ(+dial->sweep, 65535);
  const ScaleTick& zero = gob->scale->ticks[0];
  EXPECT_TRUE(zero.x1 == 0 && zero.y1 == 0 && zero.x2 == 0 && zero.y2 == 0);
  EXPECT_EQ(gob->scale->labels[0].text[0], '\0');
  EXPECT_NE(gob->scale->labels[1].text[0], '\0');
  FreeGob(gob);
}

TEST_F(Gauges, DefaultLimits) {
  GobDialData dial{};
  dial.minimum = dial.maximum = 20;
  DvlSetDefDialAlarmLimits(&dial);
  EXPECT_DOUBLE_EQ(+dial.maximum, 120);
  EXPECT_DOUBLE_EQ(+dial.limits[LIMIT_HH], 110);
  EXPECT_DOUBLE_EQ(+dial.limits[LIMIT_H], 100);
  EXPECT_DOUBLE_EQ(+dial.limits[LIMIT_L], 40);
  EXPECT_DOUBLE_EQ(+dial.limits[LIMIT_LL], 30);
  GobBarData bar{};
  bar.minimum = 100, bar.maximum = 0;  // reversed: the limits above the smaller end
  DvlSetDefBarAlarmLimits(&bar);
  EXPECT_DOUBLE_EQ(+bar.limits[LIMIT_HH], 90);
  EXPECT_DOUBLE_EQ(+bar.limits[LIMIT_LL], 10);
}

TEST_F(Gauges, PointerExtent) {
  Gob* gob = Dial(50);
  GobDial(gob)->value = 50;
  DvlDrawDial(gob);
  const PhRect_t shown = GobDial(gob)->needle_rect;
  EXPECT_EQ(Str(*DvlCalcPointerExtent(gob, 50)), Str(shown));
  // 100 points right: the box of centre and tip widened by the needle width.
  const PhRect_t right = *DvlCalcPointerExtent(gob, 100);
  const int len = GobDial(gob)->needle_length;
  EXPECT_EQ(Str(PhRect_t{right.ul, {0, right.lr.y}}), Str(Rect(99, 99, 0, 101)));
  EXPECT_NEAR(right.lr.x, 100 + len + 1, 1);
  // Asking changes nothing.
  EXPECT_EQ(Str(GobDial(gob)->needle_rect), Str(shown));
  FreeGob(gob);
}

TEST_F(Gauges, ZeroRangeAndClampedBands) {
  // Both ends equal: the needle at the low end, no band, every label the one value.
  Gob* gob = Dial(50);
  GobDialData* dial = GobDial(gob);
  dial->minimum = dial->maximum = 20, dial->value = 30;
  DvlDrawDial(gob);
  const PhPoint_t tip = gob->scale->needle.tip;
  EXPECT_LT(tip.x, 100 - 45);  // the left end
  for (int b = 0; b < 5; ++b) EXPECT_FALSE(gob->scale->band_present[b]) << b;
  for (int j = 1; j <= 5; ++j) EXPECT_STREQ(gob->scale->labels[j].text, "2") << j;
  FreeGob(gob);

  // HH beyond the scale: the H band ends at the scale's end and HH is not laid; an L below
  // LL would run backwards and is not laid either.
  gob = Dial(50);
  dial = GobDial(gob);
  dial->limits[LIMIT_HH] = 150, dial->limits[LIMIT_L] = 5;
  DvlDrawDial(gob);
  EXPECT_TRUE(gob->scale->band_present[BAND_H]);
  EXPECT_FALSE(gob->scale->band_present[BAND_HH]);
  EXPECT_FALSE(gob->scale->band_present[BAND_L]);
  EXPECT_TRUE(gob->scale->band_present[BAND_LL]);
  FreeGob(gob);

  Gob* bar = Bar(10, 50, 109, 70, 20, 20, BAR_HORIZONTAL);
  GobBar(bar)->minimum = GobBar(bar)->maximum = 20;  // not the default limits' widening
  Show(bar, 20);
  EXPECT_GT(bar->scale->value_rect.ul.x, bar->scale->value_rect.lr.x);  // empty
  for (int b = 0; b < 5; ++b) EXPECT_FALSE(bar->scale->band_present[b]) << b;
  EXPECT_STREQ(bar->scale->labels[0].text, "20");
  EXPECT_STREQ(bar->scale->labels[5].text, "20");
  FreeGob(bar);
}

TEST_F(Gauges, DialPixels) {
  Gob* gob = Dial(60, {150, 120});
  GobDialData* dial = GobDial(gob);
  dial->needle_colour = static_cast<int32_t>(Pg_BLUE);
  dial->needle_width = 2;
  dial->value = 50;
  DvlDrawDial(gob);
  // The needle straight up, the bands along the rim: LL (yellow) at the left end, HH (red) at
  // the right end, normal (green) at the top.
  EXPECT_EQ(canvas_.At(150, 100), Pg_BLUE);
  EXPECT_EQ(canvas_.At(150 - 57, 118), 0xFFFF00u);
  EXPECT_EQ(canvas_.At(150 + 57, 118), 0xFF0000u);
  EXPECT_EQ(canvas_.At(117, 74), 0x00FF00u);
  // A new value: the old needle erased, the new one drawn.
  DvlEraseDialValue(gob);
  dial->value = 0;
  DvlChangeDialValue(gob);
  EXPECT_EQ(canvas_.At(150, 100), kBackground);
  EXPECT_EQ(canvas_.At(150 - 40, 120), Pg_BLUE);
  FreeGob(gob);
}

// ---- Bars ------------------------------------------------------------------------------------

TEST_F(Gauges, BarValueArea) {
  Gob* gob = Bar(10, 50, 109, 70, 0, 100, BAR_HORIZONTAL);
  Show(gob, 50);
  EXPECT_DOUBLE_EQ(+GobBar(gob)->pixels_per_unit, 1.0);
  EXPECT_EQ(Str(GobBar(gob)->value_rect), Str(Rect(10, 50, 59, 70)));
  // Outside the scale: drawn at the end, the clamped value kept as the value shown.
  DvlUpdateBarValue(gob, 150, nullptr);
  EXPECT_EQ(Str(GobBar(gob)->value_rect), Str(Rect(10, 50, 109, 70)));
  EXPECT_DOUBLE_EQ(gob->scale->last_value, 100);
  DvlUpdateBarValue(gob, -20, nullptr);
  EXPECT_DOUBLE_EQ(gob->scale->last_value, 0);
  // No number at all (a NaN in the record): no value shown, not a full bar; a centred bar
  // shows no deflection.
  DvlUpdateBarValue(gob, 100, nullptr);
  DvlUpdateBarValue(gob, std::nan(""), nullptr);
  EXPECT_EQ(Str(GobBar(gob)->value_rect), Str(Rect(10, 50, 9, 70)));
  FreeGob(gob);
  gob = Bar(10, 50, 109, 70, 0, 100, BAR_HORIZONTAL | BAR_CENTRED);
  Show(gob, 80);
  DvlUpdateBarValue(gob, std::nan(""), nullptr);
  const PhRect_t r = GobBar(gob)->value_rect;
  EXPECT_LE(r.lr.x - r.ul.x, 0) << Str(r);
  FreeGob(gob);
}

TEST_F(Gauges, BarUpdateResults) {
  struct Case {
    const char* name;
    uint32_t flags;
    PhRect_t box;
    double before, after;
    int result;
    PhRect_t erase;
  } cases[] = {
      {"raised", BAR_HORIZONTAL, Rect(10, 50, 109, 70), 50, 70, 1, {}},
      {"lowered", BAR_HORIZONTAL, Rect(10, 50, 109, 70), 50, 30, 2, Rect(39, 50, 59, 70)},
      {"lowered vertical", 0, Rect(50, 10, 70, 109), 50, 30, 2, Rect(50, 60, 70, 80)},
      {"centred grows", BAR_HORIZONTAL | BAR_CENTRED, Rect(10, 50, 109, 70), 60, 70, 1, {}},
      {"centred shrinks", BAR_HORIZONTAL | BAR_CENTRED, Rect(10, 50, 109, 70), 80, 60, 2,
       Rect(69, 50, 89, 70)},
      {"centred crosses", BAR_HORIZONTAL | BAR_CENTRED, Rect(10, 50, 109, 70), 80, 30, 2,
       Rect(59, 50, 89, 70)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gob* gob = Bar(c.box.ul.x, c.box.ul.y, c.box.lr.x, c.box.lr.y, 0, 100, c.flags);
    Show(gob, c.before);
    PhRect_t out{};
    EXPECT_EQ(DvlUpdateBarValue(gob, c.after, &out), c.result);
    if (c.result == 2) EXPECT_EQ(Str(out), Str(c.erase));
    // The same value again: nothing, unless it is to be recomputed.
    EXPECT_EQ(DvlUpdateBarValue(gob, c.after, &out), 0);
    GobBar(gob)->flags |= BAR_NEW_VALUE;
    EXPECT_NE(DvlUpdateBarValue(gob, c.after, &out), 0);
    FreeGob(gob);
  }
}

TEST_F(Gauges, BarPixels) {
  // Bar colour 0: the value in the normal band colour; the bands below the bar.
  Gob* gob = Bar(20, 40, 219, 60, 0, 100, BAR_HORIZONTAL | BAR_SCALE_AFTER);
  GobBar(gob)->bar_colour = 0;
  GobBar(gob)->band_colours[BAND_NORMAL] = static_cast<int32_t>(Pg_BLUE);
  Show(gob, 50);
  DrawGob(gob);
  EXPECT_EQ(canvas_.At(30, 50), Pg_BLUE);
  EXPECT_EQ(canvas_.At(150, 50), kBackground);
  const int band_y = 60 + 4 + GobBar(gob)->band_width / 2;
  EXPECT_EQ(canvas_.At(25, band_y), 0xFFFF00u);   // LL
  EXPECT_EQ(canvas_.At(120, band_y), Pg_BLUE);    // normal
  EXPECT_EQ(canvas_.At(215, band_y), 0xFF0000u);  // HH
  // Lowered: the viewer erases the strip it is told, then draws the value.
  PhRect_t erase{};
  ASSERT_EQ(DvlUpdateBarValue(gob, 25, &erase), 2);
  DvlDrawBarValue(gob, &erase);
  DrawGob(gob);
  EXPECT_EQ(canvas_.At(30, 50), Pg_BLUE);
  EXPECT_EQ(canvas_.At(100, 50), kBackground);
  FreeGob(gob);
}

// A scale whose values have more whole digits than a label holds shows them with an exponent:
// cut to the label's length, 1e300 would read as another number.
TEST_F(Gauges, HugeScaleValuesKeepTheirMagnitude) {
  Gob* gob = Bar(20, 20, 60, 200, 0, 1e300);
  DvlDrawBar(gob);
  const SegmentedScaleInfo* s = gob->scale;
  ASSERT_NE(s->labels, nullptr);
  std::string top = s->labels[0].text, bottom = s->labels[s->major_count].text;
  EXPECT_NE(top.find("e+300"), std::string::npos) << top;
  EXPECT_EQ(bottom.substr(0, 1), "0") << bottom;
  FreeGob(gob);
}

TEST_F(Gauges, BarWithoutScale) {
  Gob* with = Bar(20, 40, 219, 60, 0, 100, BAR_HORIZONTAL | BAR_SCALE_AFTER);
  Gob* without = Bar(20, 140, 219, 160, 0, 100, BAR_HORIZONTAL | BAR_SCALE_AFTER | BAR_NO_SCALE);
  Show(with, 50);
  Show(without, 50);
  PhRect_t a{}, b{};
  GetBarGobExtent(GobBar(with), &a);
  GetBarGobExtent(GobBar(without), &b);
  EXPECT_GT(a.lr.y - a.ul.y, b.lr.y - b.ul.y);
  EXPECT_EQ(b.lr.y, 160 + 1 + GobBar(without)->band_width + 4 + 2);
  // No base line of the ticks below the bands.
  const int tick_y = 160 + GobBar(without)->band_width + 7;
  EXPECT_EQ(canvas_.Count(Pg_BLACK, Rect(0, tick_y, 319, tick_y + 10)), 0);
  const int with_tick_y = 60 + GobBar(with)->band_width + 7;
  EXPECT_GT(canvas_.Count(Pg_BLACK, Rect(0, with_tick_y, 319, with_tick_y)), 150);
  FreeGob(with);
  FreeGob(without);
}

TEST_F(Gauges, BarValueLineMarksTheMovingEnd) {
  struct Case {
    const char* name;
    uint32_t flags;
    double min, max;
    PhPoint_t line, fill;  // a pixel of the line, a pixel inside the value area that stays clear
  } cases[] = {
      {"right end", BAR_HORIZONTAL, 0, 100, {59, 50}, {30, 50}},
      {"left end, direction -1", BAR_HORIZONTAL, 100, 0, {59, 50}, {100, 50}},
      {"top", 0, 0, 100, {50, 60}, {50, 90}},
      {"bottom, direction -1", 0, 100, 0, {50, 60}, {50, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(160, 160);
    Gob* gob = c.flags & BAR_HORIZONTAL ? Bar(10, 40, 109, 60, c.min, c.max, c.flags)
                                        : Bar(40, 10, 60, 109, c.min, c.max, c.flags);
    GobBar(gob)->flags |= BAR_VALUE_LINE | BAR_NO_SCALE | BAR_NO_BANDS | BAR_NO_FRAME;
    GobBar(gob)->bar_colour = static_cast<int32_t>(Pg_RED);
    Show(gob, 50);
    DrawGob(gob);
    EXPECT_EQ(canvas.At(c.line.x, c.line.y), Pg_RED);
    EXPECT_EQ(canvas.At(c.fill.x, c.fill.y), kBackground);
    FreeGob(gob);
  }
}

// ---- Alternative units -------------------------------------------------------------------------

class GaugeUnits : public Gauges {
 protected:
  void SetUp() override {
    Gauges::SetUp();
    uc_client_reset();
    if (access(dovrel::test::BinPath("QvUcServer").c_str(), X_OK) != 0) return;
    std::string file = tmp_ / "units.cfg";
    dovrel::test::WriteFile(file, "group temperature\ndegC 1 0\ndegF 1.8 32\n");
    server_ = dovrel::test::Child(dovrel::test::BinPath("QvUcServer"), {file});
    if (!server_.ok() || !dovrel::test::WaitForName(UC_SERVER_NAME, 10000)) return;
    if (link_uc_tab() <= 0) return;
    int index = 0;
    get_uc_info(UC_CONV_INDEX, "degC", "degF", 0, 0, &index);
    if (index <= 0) return;
    entry_ = AltUnitEntry{1, 5, "degF", index};
    AltUnitsSysTab[1][5] = &entry_;
    AltUnitsSysInitialized = 1;
    AltUnitsID = 1;
    ready_ = true;
  }
  void TearDown() override {
    AltUnitsSysTab[1][5] = nullptr;
    AltUnitsSysInitialized = 0;
    AltUnitsID = 0;
    uc_client_reset();
  }
  dovrel::test::RunDir run_;
  dovrel::test::TempDir tmp_;
  dovrel::test::Child server_;
  AltUnitEntry entry_{};
  bool ready_ = false;
};

TEST_F(GaugeUnits, DialAndBarInAnotherSystem) {
  if (!ready_) GTEST_SKIP() << "QvUcServer not built";
  EXPECT_TRUE(DvlAltUnitsActive(5));
  EXPECT_FALSE(DvlAltUnitsActive(6));
  EXPECT_DOUBLE_EQ(DvlAltUnitsValue(100, 5), 212);
  // An index past the units table converts nothing.
  entry_.uc_index = uc_max_tab_ndx + 1;
  EXPECT_FALSE(DvlAltUnitsActive(5));
  EXPECT_DOUBLE_EQ(DvlAltUnitsValue(100, 5), 100);
  entry_.uc_index = 0;
  get_uc_info(UC_CONV_INDEX, "degC", "degF", 0, 0, &entry_.uc_index);

  // 0..100 degC is 32..212 degF, rounded to a nice scale holding it.
  Gob* dial = Dial(50);
  GobDial(dial)->units_index = 5;
  GobDial(dial)->value = 100;
  DvlDrawDial(dial);
  SegmentedScaleInfo* s = dial->scale;
  EXPECT_LE(s->low, 32);
  EXPECT_GE(s->high, 212);
  EXPECT_EQ(std::fmod(s->high - s->low, 5.0), 0);
  EXPECT_DOUBLE_EQ(+s->limits[LIMIT_HH], 90 * 1.8 + 32);
  EXPECT_DOUBLE_EQ(s->last_value, 212);
  FreeGob(dial);

  // A bar's scale is rounded only when its range is not a whole number of major intervals:
  // 32..212 (180) stays, 32..86 (54) becomes 30..90.
  Gob* bar = Bar(10, 50, 109, 70, 0, 100, BAR_HORIZONTAL);
  GobBar(bar)->units_index = 5;
  Show(bar, 100);
  s = bar->scale;
  EXPECT_DOUBLE_EQ(s->low, 32);
  EXPECT_DOUBLE_EQ(s->high, 212);
  EXPECT_DOUBLE_EQ(+s->limits[LIMIT_LL], 10 * 1.8 + 32);
  EXPECT_DOUBLE_EQ(s->last_value, 212);
  EXPECT_EQ(GobBar(bar)->value_rect.lr.x, 109);
  FreeGob(bar);
  bar = Bar(10, 50, 109, 70, 0, 30, BAR_HORIZONTAL);
  GobBar(bar)->units_index = 5;
  Show(bar, 30);
  EXPECT_DOUBLE_EQ(bar->scale->low, 30);
  EXPECT_DOUBLE_EQ(bar->scale->high, 90);
  EXPECT_EQ(GobBar(bar)->value_rect.lr.x, 109 - static_cast<int>(4 * 100 / 60.0));
  FreeGob(bar);
}

}  // namespace
