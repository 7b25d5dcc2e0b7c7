// The page layout with the real font metrics: where the legends go on a wide and on a narrow
// page, the room below their last row, and the room the viewer's on/off switch needs above a
// graph at the top of the page.
#include "trend/engine/trendlayout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "toolkit/qvfont.h"
#include "trend/engine/trend.h"
#include "trend/engine/trenddraw.h"

namespace {

class TrendLayoutTest : public testing::Test {
 protected:
  void SetUp() override {
    Qvbuild_font_list(nullptr);
    OnlineOnly = 0;
    ASSERT_EQ(set_plot_defaults(&plot_, 0, 0, 0), 1);
    g_ = plot_->graphs[0];
    update_graph_axis_array(g_, nullptr);
  }
  void TearDown() override {
    free_plot(&plot_);
    OnlineOnly = 0;
  }
  // Four tracks with legends and values as the Boiler trend has them.
  void FourTracks() {
    const char* legends[4] = {"TEMP_OUT, degC", "TEMP_IN, degC", "TEMP_SP, degC", "PRESSURE, bar"};
    for (int k = 0; k < 4; ++k) {
      ASSERT_EQ(set_track_defaults(&g_->tracks[k], 0, 0, k, 3, 0), 1);
      TrakRec* t = g_->tracks[k];
      t->flags |= TRK_IN_USE | TRK_LEGEND;
      strcpy(t->legend.text, legends[k]);
      strcpy(t->mask.text, "#####.#");
    }
  }
  void Page(int w, int h) {
    plot_->page = PhArea_t{{0, 0}, {static_cast<unsigned short>(w), static_cast<unsigned short>(h)}};
    ASSERT_EQ(set_plot_areas(plot_), 1);
  }
  // What a legend with its value needs, as the drawing places them.
  static int Needed(const TrakRec* t) {
    return 35 + t->legend.area.size.w + 2 * QvFontList[t->mask.font]->width + t->mask.area.size.w +
           11;
  }

  PlotRec* plot_ = nullptr;
  GraphRec* g_ = nullptr;
};

TEST_F(TrendLayoutTest, LegendsTwoToARowOrOneWhereTwoWouldRunIntoEachOther) {
  ASSERT_NO_FATAL_FAILURE(FourTracks());
  struct Case {
    const char* name;
    int w, h;
    bool one_column;
  } cases[] = {{"the standalone window", 800, 520, false}, {"an embedded trend", 420, 260, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Page(c.w, c.h));
    const PhArea_t& d = g_->data[0];
    const int row = g_->tracks[0]->legend.area.size.h;
    ASSERT_GT(row, 0);
    for (int k = 0; k < 4; ++k) {
      const PhArea_t& box = g_->tracks[k]->legend_box;
      const int place = c.one_column ? k : k / 2;
      EXPECT_EQ(box.pos.x, c.one_column || k % 2 == 0 ? d.pos.x : d.pos.x + d.size.w / 2) << k;
      EXPECT_EQ(box.pos.y - g_->tracks[0]->legend_box.pos.y, place * row) << k;
      // Two to a row only where each has room for its value; else each has the whole width.
      if (c.one_column)
        EXPECT_EQ(box.size.w, d.size.w) << k;
      else
        EXPECT_GE(box.size.w, Needed(g_->tracks[k])) << k << ": its value beside it";
    }
    // The last row keeps clear of the graph's frame.
    const PhArea_t& last = g_->tracks[3]->legend_box;
    EXPECT_LE(last.pos.y + last.size.h, g_->outer.pos.y + g_->outer.size.h - 2);
  }
}

// A trend of one point (as PanelView and HistoryView open it) in a narrow window: its legend
// takes the whole width when its value would not fit beside it in half.
TEST_F(TrendLayoutTest, ALoneLegendHasRoomForItsValue) {
  ASSERT_EQ(set_track_defaults(&g_->tracks[0], 0, 0, 0, 3, 0), 1);
  TrakRec* t = g_->tracks[0];
  t->flags |= TRK_IN_USE | TRK_LEGEND;
  strcpy(t->legend.text, "TEMP_OUT, degC (Average)");
  strcpy(t->mask.text, "#####.#");
  for (int w : {800, 420}) {
    ASSERT_NO_FATAL_FAILURE(Page(w, 260));
    const PhArea_t& d = g_->data[0];
    ASSERT_GT(Needed(t), d.size.w / 2) << w;
    EXPECT_EQ(t->legend_box.size.w, d.size.w) << w;
    EXPECT_EQ(t->legend_box.pos.x, d.pos.x) << w;
  }
  ASSERT_NO_FATAL_FAILURE(Page(800, 260));
  EXPECT_GE(t->legend_box.size.w, Needed(t)) << "its value beside it";
}

TEST_F(TrendLayoutTest, TheOnOffSwitchLeavesTheTopLabelOfALeftAxis) {
  // A one-point trend: its graph at the top of the page, titled, no plot description.
  strcpy(g_->title.text, "Point");
  const AxisRec* left = g_->axes[2];
  ASSERT_TRUE(left && left->vertical && left->side == 1);
  const int label_h = QvFontList[left->value_font]->height;
  ASSERT_NO_FATAL_FAILURE(Page(800, 520));
  // The switch stands at 5,5 and is 16 high; the top label is centred on the data's top.
  EXPECT_GE(g_->data[0].pos.y - label_h / 2, 5 + 16 + 1);
  // Online only there is no switch: the title's strip alone.
  OnlineOnly = 1;
  ASSERT_NO_FATAL_FAILURE(Page(800, 520));
  const int th = g_->title.area.size.h;
  EXPECT_EQ(g_->data[0].pos.y, g_->outer.pos.y + 1 + th + 4 + (th & 1));
}

}  // namespace

namespace {

// The room between neighbouring values of an axis and what its widest value takes along it.
struct Spacing {
  double between;
  int value;
};
Spacing ValueSpacing(AxisRec* a) {
  const ScalingInfo* s = a->in_use ? a->in_use : &a->scaling;
  char text[128];
  make_axis_value_string(text, sizeof text, s, 0, 0, 0, s->decimals, s->user_max, nullptr, 0);
  // A time is drawn as the date above the time.
  if (char* blank = (s->flags & SCL_TIME) ? std::strchr(text, ' ') : nullptr) *blank = '\0';
  PhArea_t area{};
  set_text_area(text, a->value_font, 0, 0, 0, &area);
  const int n = a->major > 0 ? a->major : 1;
  if (a->vertical)
    return {double(a->area.size.h) / n, QvFontList[a->value_font]->height * ((s->flags & SCL_TIME) ? 2 : 1)};
  return {double(a->area.size.w) / n, area.size.w};
}

// A trend window made small (a point trend at 300 by 150) ran the time values into each other;
// on the least page the values of the time axis stand side by side and those of the value axis
// one above the other. The plot is laid out on its own page again afterwards.
TEST_F(TrendLayoutTest, TheLeastPageKeepsTheValuesOfTheAxesApart) {
  strcpy(g_->title.text, "Point");
  ASSERT_NO_FATAL_FAILURE(Page(800, 520));
  AxisRec* time = g_->axes[0];
  AxisRec* values = g_->axes[2];
  ASSERT_TRUE(time && !time->vertical && values && values->vertical);
  ASSERT_TRUE((time->in_use ? time->in_use : &time->scaling)->flags & SCL_TIME);
  const PhArea_t data = g_->data[0];
  const PhDim_t least = least_plot_page(plot_);
  EXPECT_EQ(plot_->page.size.w, 800);
  EXPECT_EQ(plot_->page.size.h, 520);
  EXPECT_EQ(std::memcmp(&g_->data[0], &data, sizeof data), 0) << "laid out on its own page again";
  EXPECT_LT(least.w, 800);
  EXPECT_LT(least.h, 520);
  struct Case {
    const char* page;
    int w, h;
    bool apart;
  } cases[] = {{"the least", least.w, least.h, true}, {"300 by 150", 300, 150, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    ASSERT_NO_FATAL_FAILURE(Page(c.w, c.h));
    for (AxisRec* a : {time, values}) {
      const Spacing s = ValueSpacing(a);
      ASSERT_GT(s.value, 0);
      if (c.apart)
        EXPECT_GT(s.between, s.value) << (a->vertical ? "values" : "times") << " over each other";
      else if (a == time)
        EXPECT_LT(s.between, s.value) << "the fault this keeps from the window";
    }
  }
}

// With four tracks of short legends, two to a row on the page as opened and one to a row on a
// narrow one, which shortens the value axis: the least page holds together, its value axis' title whole and its values apart at
// the least width and the least height at once.
TEST_F(TrendLayoutTest, TheLeastPageOfFourTracksKeepsTheValueAxisTitleWhole) {
  ASSERT_NO_FATAL_FAILURE(FourTracks());
  for (int k = 0; k < 4; ++k) std::snprintf(g_->tracks[k]->legend.text, 8, "T%d, C", k);
  AxisRec* values = g_->axes[2];
  ASSERT_TRUE(values && values->vertical);
  values->flags |= AX_TITLE_SHOWN;
  std::snprintf(values->title.text, sizeof values->title.text, "TEMP_OUT / TEMP_IN / TEMP_SP, degC");
  ASSERT_NO_FATAL_FAILURE(Page(690, 520));
  const PhDim_t least = least_plot_page(plot_);
  ASSERT_NO_FATAL_FAILURE(Page(least.w, least.h));
  ASSERT_GT(values->title.area.size.h, 0);
  EXPECT_GE(values->area.size.h, values->title.area.size.h)
      << "the title cut at " << least.w << "x" << least.h;
  const Spacing sp = ValueSpacing(values);
  EXPECT_GT(sp.between, sp.value) << "values over each other";
}

}  // namespace
