// Hit codes on a laid-out plot, the trend window's flags, and the scrolling controls made from
// the installation's picture, placed at the axis ends and pressed as an operator does.
#include "trend/engine/trendcontrols.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendlayout.h"
#include "trend/engine/trendretrieve.h"

namespace {

// Builds trend plots in memory and checks what a click on them hits, which window flags they give
// and how their scrolling controls move the retrieve window. The fixture makes a zeroed trend the
// current one, and Plot and Field fill it. A test then lays the plot out before it takes
// coordinates from its areas. The scrolling tests also retrieve data and draw the controls, then
// press buttons and read back the shared RtrvParams and the axis scale. Time comes from g_now, so
// a test can fix the present.
double g_now = 0;
double TestNow() { return g_now; }

class TrendControlsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PtInit("trendcontrols_test"), 0);
    Qvbuild_font_list(nullptr);
    OnlineOperation = 0;
    OnlineOnly = 0;
    ScrollKeySize = 0;
    set_trend_clock(TestNow);
    // Zeroed memory matters here: plot, fields and readinfos start as null, and the helpers fill
    // in just what a test needs.
    trend_ = static_cast<TrendRec*>(calloc(1, sizeof(TrendRec)));
    trend_->count = TREND_SLOTS;
    Trend = Trnd_ptr = trend_;
  }
  void TearDown() override {
    // The fields and read infos belong to made_, which frees them below. The trend's pointers and
    // the slot numbers in graphs and tracks are cleared first, so that free_trend meets no
    // reference to them.
    for (QvField*& f : trend_->fields) f = nullptr;
    for (ReadInfo*& r : trend_->readinfos) r = nullptr;
    if (trend_->plot)
      for (GraphRec* g : trend_->plot->graphs)
        if (g) {
          for (TrakRec* t : g->tracks)
            if (t) memset(t->slots, 0, sizeof t->slots);
          memset(g->slots, 0, sizeof g->slots);
        }
    free_trend(&Trend);
    Trnd_ptr = nullptr;
    TrendWidget = nullptr;
    PW_exec_name[0] = PW_Run_Dir[0] = '\0';
    set_trend_clock(nullptr);
    // Runs after free_trend. The value arrays and rtrv go before the read info that points to
    // them, and the read info before its field.
    for (QvField* f : made_) {
      if (f->readinfo) {
        for (ReadArray& a : f->readinfo->values) free(a.array);
        free(f->readinfo->rtrv);
        free(f->readinfo);
      }
      free(f);
    }
  }

  // The plot belongs to trend_ and is freed with it. The page is set here because set_plot_areas,
  // which the tests call later, lays the plot out.
  PlotRec* Plot(int type) {
    set_plot_defaults(&trend_->plot, type, 0, 0);
    trend_->plot->page = PhArea_t{{0, 0}, {800, 600}};
    return trend_->plot;
  }
  // A field of record type in slot with values of sampled statistic value(j).
  template <class F>
  QvField* Field(int slot, int type, int n, F value) {
    // Slot counts from 1, as the slot numbers stored in graphs and tracks do, so slot 3 fills
    // fields[2]. All value arrays of the read info get the same series. With n = 0 they are
    // allocated but hold no samples; n may not exceed TREND_POINTS + 2, the room allocated.
    QvField* f = static_cast<QvField*>(calloc(1, sizeof(QvField)));
    ReadInfo* r = static_cast<ReadInfo*>(calloc(1, sizeof(ReadInfo)));
    f->rec_type = static_cast<uint16_t>(type);
    f->readinfo = r;
    r->rec_type = static_cast<uint16_t>(type);
    if (type == 5) r->flags0 |= 0x20;
    r->statistics_mask = 15;
    for (ReadArray& a : r->values) {
      a.array = static_cast<ReadElement*>(calloc(TREND_POINTS + 2, sizeof(ReadElement)));
      a.allocated = TREND_POINTS + 2;
      a.filled = n;
      for (int j = 0; j < n; ++j) a.array[j] = ReadElement{value(j), nullptr, 1, 0, {}};
    }
    trend_->fields[slot - 1] = f;
    trend_->readinfos[slot - 1] = r;
    // Ownership is recorded per call, so a slot filled twice would still have both fields freed.
    made_.push_back(f);
    return f;
  }

  TrendRec* trend_ = nullptr;
  std::vector<QvField*> made_;
};

TEST_F(TrendControlsTest, HitCodes) {
  PlotRec* p = Plot(1);  // two graphs one above the other
  strcpy(p->description.text, "Plant");
  GraphRec* g = p->graphs[0];
  g->format = 2;  // halves side by side
  strcpy(g->title.text, "Boiler");
  update_graph_axis_array(g, nullptr);
  // All three tracks join axes[2], under the numbers 1 to 3. Tracks 0 and 1 are set up with 0 and
  // track 2 with 1 as the third argument. The axis array is updated again afterwards to take the
  // tracks in.
  for (int k = 0; k < 3; ++k) {
    set_track_defaults(&g->tracks[k], 0, k == 2 ? 1 : 0, k, 3, 0);
    update_axis_trak_num_array(g->axes[2], k + 1, 'a');
  }
  update_graph_axis_array(g, nullptr);
  update_graph_axis_array(p->graphs[1], nullptr);
  // The data, axis and legend areas read below are valid from here on; the cases take their points
  // from them, not from fixed pixels.
  ASSERT_EQ(set_plot_areas(p), 1);
  draw_plot_page(p, nullptr);  // places the description
  // Centres the title on the graph's top edge: for a graph 800 wide at x 0 and a title 60 wide, it
  // starts at 400 - 30 = 370.
  g->title.area.pos = PhPoint_t{static_cast<short>(g->outer.pos.x + g->outer.size.w / 2 -
                                                   g->title.area.size.w / 2),
                                g->outer.pos.y};
  struct Case {
    const char* name;
    PhPoint_t at;
    int code, half;
  };
  const PhArea_t &d0 = g->data[0], &d1 = g->data[1];
  const AxisRec* left = g->axes[2];
  // pos.y + size.h is the first row under the data, so this is the sixth. It is paired with an x
  // of half 1 to show that the half is found from x outside the data too.
  const short below = static_cast<short>(d0.pos.y + d0.size.h + 5);
  const Case cases[] = {
      {"description", {static_cast<short>(p->description.area.pos.x + 2), 2}, HIT_DESCRIPTION, -1},
      {"between the graphs", {400, static_cast<short>(p->graphs[1]->outer.pos.y - 1)},
       HIT_NOTHING, -1},
      {"half 0's data", {static_cast<short>(d0.pos.x + 5), static_cast<short>(d0.pos.y + 5)},
       HIT_DATA, 0},
      {"half 1's data", {static_cast<short>(d1.pos.x + 5), static_cast<short>(d1.pos.y + 5)},
       HIT_DATA, 1},
      {"below the data, right of half 0", {static_cast<short>(d1.pos.x + 5), below}, HIT_AXIS, 1},
      {"axis", {static_cast<short>(left->area.pos.x + 2), static_cast<short>(left->area.pos.y + 9)},
       HIT_AXIS, 0},
      {"title", {static_cast<short>(g->title.area.pos.x + 1),
                 static_cast<short>(g->title.area.pos.y + 1)}, HIT_TITLE, 0},
      {"legend", {static_cast<short>(g->tracks[1]->legend_box.pos.x + 3),
                  static_cast<short>(g->tracks[1]->legend_box.pos.y + 2)}, HIT_LEGEND, 1},
  };
  for (const Case& c : cases) {
    GraphRec* graph = nullptr;
    // Starts at -1, so a hit that fails to write the half cannot match an expected 0 or 1. A case
    // whose own half is -1 leaves it unchecked.
    int16_t half = -1;
    AxisRec* axis = nullptr;
    TrakRec* track = nullptr;
    MvText* text = nullptr;
    const int code = user_selected(&c.at, p, &graph, &half, &axis, &track, &text, 2);
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(p->last_hit, c.code) << c.name;
    if (c.half >= 0) {
      EXPECT_EQ(half, c.half) << c.name;
    }
    if (code == HIT_DESCRIPTION) {
      EXPECT_EQ(text, &p->description);
    }
    if (code == HIT_TITLE) {
      EXPECT_EQ(text, &g->title);
    }
    if (code == HIT_LEGEND) {
      EXPECT_EQ(text, &g->tracks[1]->legend);
      EXPECT_EQ(axis, g->axes[2]);
      EXPECT_EQ(g->axes[2]->current, 1) << "mode 2 makes the track its axis' current one";
    }
  }
  // The description leaves the current graph as it was.
  p->current_graph = 1;
  const PhPoint_t on{static_cast<short>(p->description.area.pos.x + 2), 2};
  user_selected(&on, p, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(p->current_graph, 1);

  // A track's results window inside the data area, unless a mode of the half is on.
  TrakRec* fit = g->tracks[0];
  fit->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
  fit->flags |= TRK_OWN_LINE_FIT | TRK_LINE_FIT;
  // The window covers 10 to 129 across and 10 to 89 down from the data's corner, so the point at
  // 20, 20 lies in both the results and the data. Which one answers depends on the half's mode.
  fit->line_fit->results = PhArea_t{{static_cast<short>(d0.pos.x + 10),
                                     static_cast<short>(d0.pos.y + 10)}, {120, 80}};
  const PhPoint_t in_results{static_cast<short>(d0.pos.x + 20), static_cast<short>(d0.pos.y + 20)};
  TrakRec* track = nullptr;
  EXPECT_EQ(user_selected(&in_results, p, nullptr, nullptr, nullptr, &track, nullptr, 0),
            HIT_RESULTS);
  EXPECT_EQ(track, fit);
  g->cursor_mode[0] = 1;
  EXPECT_EQ(user_selected(&in_results, p, nullptr, nullptr, nullptr, &track, nullptr, 0),
            HIT_DATA);
  EXPECT_EQ(user_selected(&in_results, p, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            HIT_DATA);
}

// Three flat lines at y 20, 60 and 100 inside the data area, with points 2 pixels apart. Field 3
// is in a slot of tracks 1 and 2 but not of track 0.
TEST_F(TrendControlsTest, NearestAnnotatedTrack) {
  PlotRec* p = Plot(0);
  GraphRec* g = p->graphs[0];
  update_graph_axis_array(g, nullptr);
  set_plot_areas(p);
  const PhArea_t& d = g->data[0];
  ASSERT_GT(d.size.h, 120);
  // Half a point per pixel matches the 2-pixel spacing: a click 40 pixels into the data is point
  // 40 x 0.5 = 20.
  g->points_per_pixel[0] = 0.5;
  // Tracks 0 and 1 flat at y 20 and 60; only track 1 has a text point among its slots.
  Field(3, 3, 0, [](int) { return 0.0; });
  for (int k = 0; k < 3; ++k) {
    set_track_defaults(&g->tracks[k], 0, 0, k, 3, 0);
    TrakPixels& b = g->tracks[k]->pixels[0];
    b.current = static_cast<PhPoint_t*>(calloc(TRAK_PIXELS, sizeof(PhPoint_t)));
    b.capacity = TRAK_PIXELS;
    b.count = 200;
    for (int j = 0; j < 200; ++j) b.current[j] = PhPoint_t{static_cast<short>(2 * j),
                                                           static_cast<short>(20 + 40 * k)};
  }
  // The two tracks hold the field in different slot places, so the search has to look through the
  // slots and not at one fixed place.
  g->tracks[1]->slots[1] = 3;
  g->tracks[2]->slots[2] = 3;
  int index = -1;
  const PhPoint_t click{static_cast<short>(d.pos.x + 40), static_cast<short>(d.pos.y + 25)};
  // At y 25 track 0 is 5 pixels away and track 1 is 35, yet track 1 wins because track 0 has no
  // annotation slot.
  EXPECT_EQ(locate_nearest_track_for_anotation(&click, g, 0, &index), g->tracks[1]);
  EXPECT_EQ(index, 20);
  const PhPoint_t low{static_cast<short>(d.pos.x + 40), static_cast<short>(d.pos.y + 95)};
  EXPECT_EQ(locate_nearest_track_for_anotation(&low, g, 0, nullptr), g->tracks[2]);
  // In annotation mode a click in the data area names the nearest track of all.
  g->annotation_mode[0] = 1;
  TrakRec* track = nullptr;
  EXPECT_EQ(user_selected(&click, p, nullptr, nullptr, nullptr, &track, nullptr, 0), HIT_DATA);
  EXPECT_EQ(track, g->tracks[0]);
  // A line built anew shorter than before: its old pixels past the new end are no points.
  g->tracks[1]->pixels[0].count = 10;
  g->tracks[0]->pixels[0].count = 10;
  EXPECT_EQ(locate_nearest_track_for_anotation(&click, g, 0, &index), g->tracks[2]);
  EXPECT_EQ(user_selected(&click, p, nullptr, nullptr, nullptr, &track, nullptr, 0), HIT_DATA);
  EXPECT_EQ(track, g->tracks[2]);
}

TEST_F(TrendControlsTest, WindowFlagsFromThePlot) {
  PtArg_t a[1];
  const PhDim_t dim{200, 100};
  PtSetArg(&a[0], Pt_ARG_DIM, &dim, 0);
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  // Bit 0x01 allows resizing and 0x02 moving, while 0x04 takes the title bar away: 0x06 gives a
  // window that moves but has no title. One window serves all cases, so 0x00 after 0x03 also
  // proves that old flags are cleared.
  struct Case {
    uint8_t flags;
    bool resize, move, title;
  } cases[] = {{0x03, true, true, true}, {0x00, false, false, true}, {0x06, false, true, false}};
  for (const Case& c : cases) {
    update_plot_window(window, c.flags, "Trend");
    const long render = PtGetLong(window, Pt_ARG_WINDOW_RENDER_FLAGS);
    const long managed = PtGetLong(window, Pt_ARG_WINDOW_MANAGED_FLAGS);
    EXPECT_EQ((render & Ph_WM_RENDER_RESIZE) != 0, c.resize) << int(c.flags);
    EXPECT_EQ((managed & Ph_WM_RESIZE) != 0, c.resize) << int(c.flags);
    EXPECT_EQ((managed & Ph_WM_MOVE) != 0, c.move) << int(c.flags);
    EXPECT_EQ((render & Ph_WM_RENDER_TITLE) != 0, c.title) << int(c.flags);
    EXPECT_STREQ(PtGetString(window, Pt_ARG_WINDOW_TITLE), "Trend");
  }
  PtDestroyWidget(window);
}

TEST_F(TrendControlsTest, ScrollingControlsStepTheWindow) {
  // The controls are made from the installation's picture, so the run directory and program name
  // have to be set before they are drawn. TearDown empties both.
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s/demo/install", DOVREL_SOURCE_DIR);
  snprintf(PW_exec_name, sizeof PW_exec_name, "CurveWatch");
  PtArg_t a[1];
  const PhDim_t dim{800, 600};
  PtSetArg(&a[0], Pt_ARG_DIM, &dim, 0);
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  PtSetArg(&a[0], Pt_ARG_DIM, &dim, 0);
  TrendWidget = PtCreateWidget(PtRaw, window, 1, a);
  PtRealizeWidget(window);

  // A 2-hour time axis of 4 x 2 intervals on a window ending now.
  const double now = 1.8e9;
  g_now = now;
  PlotRec* p = Plot(0);
  GraphRec* g = p->graphs[0];
  g->dbndx[0] = static_cast<DbndxInfo*>(calloc(1, sizeof(DbndxInfo)));
  g->own_dbndx[0] = 1;
  g->rtrv[0] = static_cast<RtrvParams*>(calloc(1, sizeof(RtrvParams)));
  g->own_rtrv[0] = 1;
  RtrvParams& w = *g->rtrv[0];
  // Bit 0x01 marks a window of times; further down it is cleared for a window of plain values.
  w.flags = 0x01;
  w.window_start = w.list_start = now - 7200;
  w.window_stop = w.list_stop = now;
  Field(1, 5, 0, [](int) { return 0.0; });
  g->slots[0][1] = 1;
  update_graph_axis_array(g, trend_->fields);
  AxisRec* axis = g->axes[0];
  ASSERT_TRUE(axis->flags & AX_SCROLLING);
  // The step sizes come from these intervals: 7200 / 4 = 1800 seconds for a major one and 1800 / 2
  // = 900 for a minor one.
  axis->major = 4;
  axis->minor = 2;
  set_plot_areas(p);
  int16_t done = 0;
  // Retrieval puts the window's range on the axis scale. It must come before the controls are
  // used, because a step is a part of that range.
  retrieve_graph_data(g, &trend_->dbndx, trend_->fields, trend_->readinfos, trend_->dbinfos,
                      &done);
  ASSERT_DOUBLE_EQ(axis->in_use->user_max - axis->in_use->user_min, 7200);

  draw_plots_scrolling_controls(p);
  ASSERT_TRUE(axis->scroll[0] && axis->scroll[1]) << PW_err_msg;
  EXPECT_TRUE(PtTestIsVisible(axis->scroll[0]));
  // Back at the left end, forward at the right, at the bottom of the axis below the data.
  PhArea_t back{}, forward{};
  PtWidgetArea(axis->scroll[0], &back);
  PtWidgetArea(axis->scroll[1], &forward);
  const PhArea_t& A = axis->area;
  EXPECT_EQ(back.pos.x, A.pos.x);
  EXPECT_EQ(forward.pos.x + forward.size.w, A.pos.x + A.size.w);
  EXPECT_EQ(back.pos.y + back.size.h, A.pos.y + A.size.h);

  // Forward at the newest window moves nothing; button 1 steps 15 minutes, button 2 30.
  auto press = [](const char* name) { ASSERT_EQ(PtTestClick(PtTestFind(nullptr, name)), 0); };
  press("RB1");
  EXPECT_DOUBLE_EQ(w.window_stop, now);
  press("LB1");
  EXPECT_DOUBLE_EQ(w.window_stop, now - 900);
  EXPECT_DOUBLE_EQ(w.list_start, now - 7200 - 900);
  EXPECT_DOUBLE_EQ(_HTimeStamp, now - 7200 - 900);
  // Adds a major step to the minor one already made: 900 + 1800 = 2700 seconds back.
  press("LB2");
  EXPECT_DOUBLE_EQ(w.window_stop, now - 2700);
  EXPECT_EQ(g->dbndx[0]->points[0].value, now - 7200 - 2700) << "the graph read again";
  press("RB2");
  EXPECT_DOUBLE_EQ(w.window_stop, now - 900);
  // A step past the present ends the window now.
  press("RB2");
  EXPECT_DOUBLE_EQ(w.window_stop, now);
  EXPECT_DOUBLE_EQ(w.window_start, now - 7200);
  // Back before time 0 does nothing.
  w.window_start = w.list_start = 600;
  w.window_stop = w.list_stop = 7800;
  press("LB2");
  EXPECT_DOUBLE_EQ(w.window_start, 600);
  // A window of values on a scale with no end in numbers does not step into infinity.
  w.flags = 0;
  axis->in_use->user_min = -1e308;
  axis->in_use->user_max = 1e308;
  press("LB3");
  press("RB3");
  EXPECT_DOUBLE_EQ(w.window_start, 600);
  EXPECT_DOUBLE_EQ(w.list_stop, 7800);
  w.flags = 0x01;

  // An inverted scale exchanges the ends: back still points towards older times.
  axis->in_use->flags |= SCL_INVERTED;
  // Positions depend on the scale's direction, so the controls are drawn again before the area is
  // read.
  draw_scrolling_controls(TrendWidget, axis, axis->in_use);
  PtWidgetArea(axis->scroll[0], &back);
  EXPECT_EQ(back.pos.x + back.size.w, A.pos.x + A.size.w);
  delete_plots_scrolling_controls(p);
  PtDestroyWidget(window);
}

// Two graphs on one retrieve window and time index: a step of the first's scrolling controls
// moves the window of both, and the second is read again and drawn with it. It kept the old
// window's values and time axis under the index moved.
TEST_F(TrendControlsTest, AStepMovesEveryGraphOnTheWindow) {
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s/demo/install", DOVREL_SOURCE_DIR);
  snprintf(PW_exec_name, sizeof PW_exec_name, "CurveWatch");
  PtArg_t a[1];
  const PhDim_t dim{800, 600};
  PtSetArg(&a[0], Pt_ARG_DIM, &dim, 0);
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  PtSetArg(&a[0], Pt_ARG_DIM, &dim, 0);
  TrendWidget = PtCreateWidget(PtRaw, window, 1, a);
  PtRealizeWidget(window);

  const double now = 1.8e9;
  g_now = now;
  PlotRec* p = Plot(1);  // two graphs one above the other
  GraphRec* first = p->graphs[0];
  GraphRec* second = p->graphs[1];
  first->dbndx[0] = static_cast<DbndxInfo*>(calloc(1, sizeof(DbndxInfo)));
  first->own_dbndx[0] = 1;
  first->rtrv[0] = static_cast<RtrvParams*>(calloc(1, sizeof(RtrvParams)));
  first->own_rtrv[0] = 1;
  // Both graphs point to the same index and window, but the own flags are set on the first alone,
  // so the shared blocks have one owner.
  second->dbndx[0] = first->dbndx[0];
  second->rtrv[0] = first->rtrv[0];
  RtrvParams& w = *first->rtrv[0];
  w.flags = 0x01;
  w.window_start = w.list_start = now - 7200;
  w.window_stop = w.list_stop = now;
  Field(1, 5, 0, [](int) { return 0.0; });
  for (GraphRec* g : {first, second}) {
    g->slots[0][1] = 1;
    update_graph_axis_array(g, trend_->fields);
    g->axes[0]->major = 4;
    g->axes[0]->minor = 2;
  }
  set_plot_areas(p);
  int16_t done = 0;
  for (GraphRec* g : {first, second})
    retrieve_graph_data(g, &trend_->dbndx, trend_->fields, trend_->readinfos, trend_->dbinfos,
                        &done);
  // Taken before the press and read again after it, so the last check sees the second graph's
  // scale change in place.
  const ScalingInfo* time = second->axes[0]->in_use;
  ASSERT_DOUBLE_EQ(time->user_max, now);
  draw_plots_scrolling_controls(p);
  ASSERT_TRUE(first->axes[0]->scroll[0]) << PW_err_msg;
  // The first graph's back button of a major interval.
  PtWidget_t* back = PtTestFind(first->axes[0]->scroll[0], "LB2");
  ASSERT_TRUE(back);
  ASSERT_EQ(PtTestClick(back), 0);
  // One major interval back: 7200 / 4 = 1800. The window is shared and moves once, so the two
  // scales below must both end at this time.
  EXPECT_DOUBLE_EQ(w.window_stop, now - 1800);
  EXPECT_DOUBLE_EQ(first->axes[0]->in_use->user_max, now - 1800);
  EXPECT_DOUBLE_EQ(time->user_max, now - 1800) << "the second graph's time axis";
  delete_plots_scrolling_controls(p);
  PtDestroyWidget(window);
}

}  // namespace
