// The page layout with the real font metrics: where the legends go on a wide and on a narrow
// page, the room below their last row, and the room the viewer's on/off switch needs above a
// graph at the top of the page.
#include "trend/engine/trendlayout.h"

#include <gtest/gtest.h>

#include <cstring>

#include "toolkit/qvfont.h"
#include "trend/engine/trend.h"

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
