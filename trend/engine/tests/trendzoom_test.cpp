// Zoom and unzoom of graph halves as tables, the cursor read-out in the legends, and printing:
// hardcopy-only to a BMP file compared at chosen pixels, and through the print dialog.
#include "trend/engine/trendzoom.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "platform/gui/print.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvlstyle.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvpict.h"
#include "toolkit/tests/qvdialog_fixture.h"
#include "trend/engine/trendavg.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendlayout.h"
#include "trend/engine/trendretrieve.h"

namespace {

// Index 0 counts the hook calls that undo a zoom, index 1 those that set one. SetUp clears both,
// so each test counts from zero.
int g_zoom_calls[2];
int SetZoom(int graph, int zoom) {
  ++g_zoom_calls[zoom ? 1 : 0];
  return graph;
}

// Fixture that builds one trend with a single graph by hand, without a server. The trend, graph,
// window and tracks belong to trend_ and go with free_trend, while the fields and their samples
// belong to made_ and are freed separately.
class TrendZoomTest : public qvtest::DialogTest {
 protected:
  // The base class's SetUp is not run here, so a test that needs a dialog has to call Install
  // itself. Until then parent_ stays null, which TearDown relies on.
  void SetUp() override {
    Qvbuild_font_list(nullptr);
    QvCreateLineStyleList(nullptr);
    trend_hooks.set_zoom = SetZoom;
    g_zoom_calls[0] = g_zoom_calls[1] = 0;
    trend_ = static_cast<TrendRec*>(calloc(1, sizeof(TrendRec)));
    trend_->count = TREND_SLOTS;
    // Both globals name the same heap block. It is freed once, through Trend, and Trnd_ptr is then
    // cleared by hand.
    Trend = Trnd_ptr = trend_;
    set_plot_defaults(&trend_->plot, 0, 0, 0);
    g_ = trend_->plot->graphs[0];
    update_graph_axis_array(g_, nullptr);
    // With this area and the axis of 0 to 1000 set below, one pixel across is 10 units. The
    // expected zoom limits in the tests follow from that.
    g_->data[0] = PhArea_t{{10, 20}, {100, 50}};
    g_->rtrv[0] = static_cast<RtrvParams*>(calloc(1, sizeof(RtrvParams)));
    g_->own_rtrv[0] = 1;
    Independent(g_->scaling[0][1], 0, 1000);
    // Slots count from 1 and 0 means none, so slot 1 is entry 0 of the fields array, which
    // Field(1, 1) fills.
    g_->slots[0][1] = 1;
    Field(1, 1);
  }
  void TearDown() override {
    // The fields are taken out of the trend, and the slot numbers out of tracks and graphs, before
    // free_trend runs. The loop over made_ can then free each field once.
    for (QvField*& f : trend_->fields) f = nullptr;
    for (GraphRec* g : trend_->plot->graphs)
      if (g) {
        for (TrakRec* t : g->tracks)
          if (t) memset(t->slots, 0, sizeof t->slots);
        memset(g->slots, 0, sizeof g->slots);
      }
    free_trend(&Trend);
    Trnd_ptr = nullptr;
    reset_trend_hooks();
    // These are globals of the whole process. Left set, they would carry the hardcopy mode and its
    // file name into the print tests that follow.
    HardcopyOnly = 0;
    OutputFile[0] = '\0';
    for (QvField* f : made_) {
      // Freed from the inside out: the sample arrays are reached through the readinfo, and the
      // readinfo through the field.
      if (f->readinfo) {
        for (ReadArray& a : f->readinfo->values) free(a.array);
        free(f->readinfo);
      }
      free(f);
    }
    // The base teardown is only for a test that has a parent widget, as its SetUp was skipped
    // above.
    if (parent_) qvtest::DialogTest::TearDown();
  }

  // Sets the wanted limits and the effective ones alike and clears the zoomed and inverted flags,
  // so a test starts from a plain rising axis whatever an earlier zoom left in it.
  static void Independent(ScalingInfo& s, double lo, double hi) {
    s.user_min = s.eff_min = lo;
    s.user_max = s.eff_max = hi;
    s.flags &= static_cast<uint8_t>(~(SCL_ZOOMED | SCL_INVERTED));
  }
  // A numeric field in slot with sampled values j * 10.
  QvField* Field(int slot, int type) {
    QvField* f = static_cast<QvField*>(calloc(1, sizeof(QvField)));
    ReadInfo* r = static_cast<ReadInfo*>(calloc(1, sizeof(ReadInfo)));
    f->rec_type = static_cast<uint16_t>(type);
    f->format_kind = 1;
    f->width = 8;
    f->precision = 1;
    f->readinfo = r;
    r->rec_type = static_cast<uint16_t>(type);
    // Each statistic gets the same curve, so sample j reads 10 * j whichever array a track style
    // draws from; sample 30 is 300 in all of them. Only the first 100 of the TREND_POINTS elements
    // are filled.
    for (ReadArray& a : r->values) {
      a.array = static_cast<ReadElement*>(calloc(TREND_POINTS, sizeof(ReadElement)));
      a.allocated = TREND_POINTS;
      a.filled = 100;
      for (int j = 0; j < 100; ++j) a.array[j] = ReadElement{10.0 * j, nullptr, 1, 0, {}};
    }
    trend_->fields[slot - 1] = f;
    made_.push_back(f);
    return f;
  }
  // The track index k counts from 0 but the axis number from 1, so axis 3 is g_->axes[2]. Method 0
  // gives a fixed dependent scale and 1 an automatic one; both start at 0 to 100.
  TrakRec* Track(int k, int slot, int method, int axis) {
    set_track_defaults(&g_->tracks[k], 0, 0, k, axis, 0);
    TrakRec* t = g_->tracks[k];
    t->slots[0] = static_cast<int16_t>(slot);
    t->dependent.method = static_cast<int16_t>(method);
    t->dependent.user_min = t->dependent.eff_min = 0;
    t->dependent.user_max = t->dependent.eff_max = 100;
    // The axis lists its tracks by numbers from 1, hence k + 1.
    update_axis_trak_num_array(g_->axes[axis - 1], k + 1, 'a');
    return t;
  }

  TrendRec* trend_ = nullptr;
  GraphRec* g_ = nullptr;
  std::vector<QvField*> made_;
};

// The offset is counted from the end where the scale begins. Across, the rectangle starts 30 - 10
// = 20 pixels in; reversed it is 100 - 20 - 20 = 60. Down, it starts at 25 - 20 = 5, and reversed
// at 50 - 5 - 10 = 35.
TEST_F(TrendZoomTest, SelectionOffsets) {
  const PhArea_t area{{10, 20}, {100, 50}}, rect{{30, 25}, {20, 10}};
  struct Case {
    int vertical, reversed;
    int16_t length, selected, offset;
  } cases[] = {{0, 0, 100, 20, 20}, {0, 1, 100, 20, 60}, {1, 0, 50, 10, 5}, {1, 1, 50, 10, 35}};
  for (const Case& c : cases) {
    int16_t l = 0, s = 0, o = 0;
    set_zoom_dimensions(c.vertical, c.reversed, &area, &rect, &l, &s, &o);
    EXPECT_EQ(l, c.length) << c.vertical << c.reversed;
    EXPECT_EQ(s, c.selected) << c.vertical << c.reversed;
    EXPECT_EQ(o, c.offset) << c.vertical << c.reversed;
  }
}

TEST_F(TrendZoomTest, ZoomTwiceUnzoomOnce) {
  RtrvParams& w = *g_->rtrv[0];
  TrakRec* fixed = Track(0, 1, 0, 3);
  TrakRec* automatic = Track(1, 1, 1, 4);
  // x 30..49 of the 100-pixel area: 200 .. 400 of 0 .. 1000; y 25..34 of the 50: the top.
  const PhArea_t rect{{30, 25}, {20, 10}};
  EXPECT_EQ(zoom_graph_scales(g_, 0, &rect, trend_->fields), 1);
  // A reference into the graph, so the checks after the second zoom and the unzoom read the
  // current limits through it.
  const ScalingInfo& x = g_->scaling[0][1];
  EXPECT_DOUBLE_EQ(x.user_min, 200);
  EXPECT_DOUBLE_EQ(x.user_max, 400);
  EXPECT_TRUE(x.flags & SCL_ZOOMED);
  EXPECT_DOUBLE_EQ(x.ppu, 100 / 200.0);
  EXPECT_DOUBLE_EQ(w.list_start, 200) << "a time half's window follows the axis";
  EXPECT_DOUBLE_EQ(w.window_stop, 400);
  EXPECT_DOUBLE_EQ(w.span, 200);
  EXPECT_DOUBLE_EQ(_HTimeStamp, 200);
  EXPECT_EQ(g_zoom_calls[1], 1);
  // The fixed dependent scale zoomed to the rectangle's rows (counted from the bottom), the
  // automatic one left for the next retrieval.
  EXPECT_TRUE(fixed->dependent.flags & SCL_ZOOMED);
  // The rectangle ends 15 rows below the top of 50, which is row 35 from the bottom. At 2 units a
  // row it covers 70 to 90, and the bounds leave room for widening to round limits.
  EXPECT_GE(fixed->dependent.user_min, 60);
  EXPECT_LE(fixed->dependent.user_max, 100);
  EXPECT_FALSE(automatic->dependent.flags & SCL_ZOOMED);
  EXPECT_DOUBLE_EQ(automatic->dependent.user_max, 100);

  // Again inside the zoomed scale; one unzoom goes back to before the first zoom.
  const PhArea_t again{{60, 25}, {25, 10}};
  // The scale now runs from 200 to 400 over 100 pixels, 2 units each. The rectangle starts 50
  // pixels in and is 25 wide, so it covers 300 to 350 before any widening.
  EXPECT_EQ(zoom_graph_scales(g_, 0, &again, trend_->fields), 1);
  EXPECT_GE(x.user_min, 290);
  EXPECT_LE(x.user_max, 360);
  // The limits kept for the unzoom must be those from before the first zoom. Had the second zoom
  // stored its own starting limits, this would come back to 200 and 400.
  EXPECT_EQ(reset_graph_scales(g_, 0, trend_->fields, 1), 1);
  EXPECT_DOUBLE_EQ(x.user_min, 0);
  EXPECT_DOUBLE_EQ(x.user_max, 1000);
  EXPECT_FALSE(x.flags & SCL_ZOOMED);
  EXPECT_DOUBLE_EQ(w.list_start, 0);
  EXPECT_DOUBLE_EQ(w.list_stop, 1000);
  EXPECT_DOUBLE_EQ(fixed->dependent.user_min, 0);
  EXPECT_DOUBLE_EQ(fixed->dependent.user_max, 100);
  EXPECT_EQ(g_zoom_calls[0], 1);
  // Nothing zoomed: a second unzoom changes nothing.
  EXPECT_EQ(reset_graph_scales(g_, 0, trend_->fields, 1), 0);
}

// In these rows the result is 1 just where the half's window moved. The X-Y row shows the
// difference: its independent scale is zoomed, yet the result is 0.
TEST_F(TrendZoomTest, RectanglesAxesAndGraphs) {
  struct Case {
    const char* name;
    PhArea_t rect;
    int xy, common, allowed;
    int result;
    bool independent_zoomed, window_moved;
  } cases[] = {
      {"zero width: the time scale unchanged", {{30, 25}, {0, 10}}, 0, 0, 1, 0, false, false},
      {"an X-Y half: no window moves", {{30, 25}, {20, 10}}, 1, 0, 1, 0, true, false},
      {"a common axis takes the zoomed scaling", {{30, 25}, {20, 10}}, 0, 1, 1, 1, true, true},
      {"zooming not allowed", {{30, 25}, {20, 10}}, 0, 0, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    // The row before may have zoomed the scale and moved the window, so both are set back. The
    // window is all zeros, which makes a list_stop other than 0 the sign that it moved.
    Independent(g_->scaling[0][1], 0, 1000);
    *g_->rtrv[0] = RtrvParams{};
    g_->xy[0] = static_cast<uint8_t>(c.xy);
    // Bit 0x02 of the graph's options permits zooming. Without it neither the independent scale
    // nor the track's fixed one may change.
    g_->options = static_cast<uint8_t>(c.allowed ? g_->options | 0x02 : g_->options & ~0x02);
    TrakRec* t = Track(0, 1, 0, 3);
    AxisRec* axis = g_->axes[2];
    axis->flags = static_cast<uint8_t>(c.common ? axis->flags | AX_COMMON : axis->flags & ~AX_COMMON);
    // A limit that no zoom here would give, so the comparison with the track's scale below holds
    // only if the zoom wrote the common axis.
    axis->scaling.user_max = -1;
    EXPECT_EQ(zoom_graph_scales(g_, 0, &c.rect, trend_->fields), c.result) << c.name;
    EXPECT_EQ((g_->scaling[0][1].flags & SCL_ZOOMED) != 0, c.independent_zoomed) << c.name;
    EXPECT_EQ(g_->rtrv[0]->list_stop != 0, c.window_moved) << c.name;
    if (c.common) {
      EXPECT_DOUBLE_EQ(axis->scaling.user_max, t->dependent.user_max) << c.name;
    }
    if (!c.allowed) {
      EXPECT_FALSE(t->dependent.flags & SCL_ZOOMED) << c.name;
    }
    t->slots[0] = 0;  // the field stays the test's
    free_track(&g_->tracks[0], g_->axes);
  }
}

// ---- Cursor -----------------------------------------------------------------------------------

TEST_F(TrendZoomTest, CursorValuesInTheLegends) {
  // Two halves one above the other; the upper one without an independent axis of its own.
  g_->format = 1;
  update_graph_axis_array(g_, trend_->fields);
  g_->axes[1]->flags &= static_cast<uint8_t>(~AX_ACTIVE);
  Field(2, 1);
  TrakRec* upper = Track(0, 2, 0, 7);
  upper->half = 1;
  upper->state |= TRS_VISIBLE;
  trend_->plot->page = PhArea_t{{0, 0}, {1000, 400}};
  // The areas are laid out from the page before the track's points are built, because the data
  // area and legend boxes used below come from this call.
  set_plot_areas(trend_->plot);
  g_->cursor_mode[0] = g_->cursor_mode[1] = 1;
  // At 0.2 points a pixel the cursor 30 pixels into the area stands on point 6, whose value is 60.
  // The same factor is passed when the points are built; the two must agree for the cursor to find
  // the point drawn there.
  g_->points_per_pixel[1] = 0.2;
  upper->data_area = &g_->data[1];
  ReadInfo* reads[TREND_SLOTS] = {};
  reads[0] = trend_->fields[0]->readinfo;
  reads[1] = trend_->fields[1]->readinfo;
  create_trak_point_arrays(upper, 0, nullptr, 1, 0.2, reads, trend_->fields, nullptr, nullptr,
                           nullptr);
  ASSERT_GT(upper->pixels[0].count, 10);

  PhImage_t image{};
  image.type = Pg_IMAGE_DIRECT_888;
  PhDim_t dim{1000, 400};
  PmMemoryContext_t* mc = PmMemCreateMC(&image, &dim, nullptr);
  PmMemStart(mc);
  // The page is first filled with the graph's background, so that any pixel of another colour in a
  // legend counts as drawn text.
  PgSetFillColor(g_->background);
  PgDrawIRect(0, 0, 999, 399, Pg_DRAW_FILL);
  const PhArea_t& d1 = g_->data[1];
  draw_cursor_data(g_, 1, d1.pos.x + 30, 0, 0, trend_->fields, nullptr);
  PmMemFlush(mc, &image);
  // Reads the image and not the memory context, so PmMemFlush has to come before each count.
  auto ink = [&](const PhArea_t& a) {
    int n = 0;
    for (int y = a.pos.y; y < a.pos.y + a.size.h; ++y)
      for (int x = a.pos.x; x < a.pos.x + a.size.w; ++x)
        n += PiGetPixelRGB(&image, x, y) != g_->background;
    return n;
  };
  EXPECT_GT(ink(g_->legend_area[0]), 10) << "the value in the lower half's legend";
  // The upper half has no active independent axis, so the cursor's position is shown in the lower
  // half's legend and this one stays bare.
  EXPECT_EQ(ink(g_->legend_area[1]), 0);
  const PhArea_t& box = upper->legend_box;
  const PhArea_t value{{upper->mask.area.pos.x, box.pos.y},
                       {150, box.size.h}};
  EXPECT_GT(ink(value), 10) << "the track's value after its legend";
  // Moved on to where there is no point: no value stays from the place before.
  g_->points_per_pixel[1] = 1;
  // The image is not cleared between the two draws. The empty legends checked below therefore
  // prove that draw_cursor_data wipes the old values itself.
  draw_cursor_data(g_, 1, d1.pos.x + d1.size.w - 1, 0, 0, trend_->fields, nullptr);
  PmMemFlush(mc, &image);
  EXPECT_EQ(ink(value), 0);
  EXPECT_EQ(ink(g_->legend_area[0]), 0);
  PmMemStop(mc);
  PmMemReleaseMC(mc);
  PhReleaseImage(&image);
}

// A track in averaging mode draws its averages: the cursor's legend value is the average its
// line shows at that point, not the sample there; so too for a min-max track (two positions a
// sample in the block it draws without averaging).
TEST_F(TrendZoomTest, CursorOnAnAveragedTrackReadsTheAverage) {
  Field(2, 1);
  auto* avg = static_cast<AvgInfo*>(calloc(1, sizeof(AvgInfo)));
  for (int style : {2, 5}) {
    SCOPED_TRACE(style);
    TrakRec* t = Track(0, 2, 0, 3);
    t->style = static_cast<uint8_t>(style);
    t->state |= TRS_VISIBLE;
    // Averaging is off while the points are built, so they are the samples' own. Their positions
    // are then lent to the averaged curve.
    t->state &= static_cast<uint8_t>(~TRS_AVERAGING);
    trend_->plot->page = PhArea_t{{0, 0}, {600, 400}};
    set_plot_areas(trend_->plot);
    t->data_area = &g_->data[0];
    g_->points_per_pixel[0] = 1;
    ReadInfo* reads[TREND_SLOTS] = {};
    reads[0] = trend_->fields[0]->readinfo;
    reads[1] = trend_->fields[1]->readinfo;
    create_trak_point_arrays(t, 0, nullptr, 1, 1, reads, trend_->fields, nullptr, nullptr,
                             nullptr);
    // Style 5 keeps two positions a sample in block 1, the other style one in block 0. Dividing
    // the count by step gives samples, and index j * step is the first position of sample j.
    const int step = style == 5 ? 2 : 1;
    const TrakPixels& own = t->pixels[style == 5 ? 1 : 0];
    ASSERT_GT(own.count / step, 40);
    // The averaged curve: 77.5 at every point, drawn where the samples are.
    *avg = AvgInfo{};
    // The array points into the same structure, so it has to be set again each time the structure
    // has been cleared.
    avg->values.array = avg->value_points;
    avg->values.allocated = AVG_POINTS;
    avg->values.filled = avg->count = static_cast<uint32_t>(own.count / step);
    // The samples are multiples of 10, so 77.5 cannot be mistaken for any of them.
    for (uint32_t j = 0; j < avg->count; ++j) {
      avg->value_points[j] = ReadElement{77.5, nullptr, 1, 0, {}};
      avg->pixels[0][j] = own.current[j * step];
    }
    avg->current = avg->pixels[0];
    avg->previous = avg->pixels[1];
    avg->saved_style = -1;
    t->averaging = avg;
    t->state |= TRS_AVERAGING;

    QvField* f = trend_->fields[1];
    const PhArea_t& box = t->legend_box;
    const PhArea_t value{{static_cast<short>(box.pos.x + 35), box.pos.y}, {200, box.size.h}};
    // The legend's pixels after draw.
    auto legend = [&](const std::function<void()>& draw) {
      // Each drawing gets a fresh image with the same background. Two results can then be compared
      // pixel for pixel, with nothing left over from the drawing before.
      PhImage_t image{};
      image.type = Pg_IMAGE_DIRECT_888;
      PhDim_t dim{600, 400};
      PmMemoryContext_t* mc = PmMemCreateMC(&image, &dim, nullptr);
      PmMemStart(mc);
      PgSetFillColor(g_->background);
      PgDrawIRect(0, 0, 599, 399, Pg_DRAW_FILL);
      draw();
      PmMemFlush(mc, &image);
      std::vector<PgColor_t> pixels;
      for (int y = value.pos.y; y < value.pos.y + value.size.h; ++y)
        for (int x = value.pos.x; x < value.pos.x + value.size.w; ++x)
          pixels.push_back(PiGetPixelRGB(&image, x, y));
      PmMemStop(mc);
      PmMemReleaseMC(mc);
      PhReleaseImage(&image);
      return pixels;
    };
    const std::vector<PgColor_t> cursor = legend(
        [&] { draw_cursor_data(g_, 0, g_->data[0].pos.x + 30, 0, 0, trend_->fields, nullptr); });
    // At one point a pixel the cursor 30 pixels in stands on sample 30, which is 300, while the
    // averaged line shows 77.5 there.
    double average = 77.5, sample = 300;
    const std::vector<PgColor_t> averaged =
        legend([&] { draw_trak_legend(t, f, &average, long(g_->background), 1); });
    const std::vector<PgColor_t> sampled =
        legend([&] { draw_trak_legend(t, f, &sample, long(g_->background), 1); });
    // If both values drew the same pixels, the next check would pass whichever one the cursor had
    // read.
    ASSERT_NE(averaged, sampled);
    EXPECT_EQ(cursor, averaged);
  }
}

// A min-max track holds two positions a sample: the cursor reads the sample under it, and no
// value where that sample holds no minimum and maximum (sample 20 here) or past the samples.
TEST_F(TrendZoomTest, CursorOnAMinMaxTrackReadsItsSample) {
  QvField* f = Field(2, 1);
  // Sample 20 loses its flags only in the arrays of the minimum and maximum. The other arrays
  // still hold 200 there, which the cursor must not show for this style.
  for (int k : {2, 3}) f->readinfo->values[k].array[20].flags = 0;
  TrakRec* t = Track(0, 2, 0, 3);
  t->style = 5;
  t->state |= TRS_VISIBLE;
  trend_->plot->page = PhArea_t{{0, 0}, {600, 400}};
  set_plot_areas(trend_->plot);
  t->data_area = &g_->data[0];
  g_->points_per_pixel[0] = 1;
  // The furthest cursor position tried is 150 pixels in, and it has to lie inside the data area.
  ASSERT_GT(g_->data[0].size.w, 160);
  ReadInfo* reads[TREND_SLOTS] = {};
  reads[0] = trend_->fields[0]->readinfo;
  reads[1] = trend_->fields[1]->readinfo;
  create_trak_point_arrays(t, 0, nullptr, 1, 1, reads, trend_->fields, nullptr, nullptr,
                           nullptr);
  // 100 samples at two positions each.
  ASSERT_EQ(t->pixels[1].count, 200);
  const PhArea_t& box = t->legend_box;
  const PhArea_t value{{static_cast<short>(box.pos.x + 35), box.pos.y}, {200, box.size.h}};
  auto legend = [&](const std::function<void()>& draw) {
    PhImage_t image{};
    image.type = Pg_IMAGE_DIRECT_888;
    PhDim_t dim{600, 400};
    PmMemoryContext_t* mc = PmMemCreateMC(&image, &dim, nullptr);
    PmMemStart(mc);
    PgSetFillColor(g_->background);
    PgDrawIRect(0, 0, 599, 399, Pg_DRAW_FILL);
    draw();
    PmMemFlush(mc, &image);
    std::vector<PgColor_t> pixels;
    for (int y = value.pos.y; y < value.pos.y + value.size.h; ++y)
      for (int x = value.pos.x; x < value.pos.x + value.size.w; ++x)
        pixels.push_back(PiGetPixelRGB(&image, x, y));
    PmMemStop(mc);
    PmMemReleaseMC(mc);
    PhReleaseImage(&image);
    return pixels;
  };
  const long fill = long(g_->background);
  // The legend drawn without a field or value is the reference for a cursor that finds nothing.
  const std::vector<PgColor_t> none =
      legend([&] { draw_trak_legend(t, nullptr, nullptr, fill, 0); });
  // Sample 20 has no minimum and maximum, and sample 40 reads 400. Index 150 is past the 100
  // samples but still within the 200 positions, so a cursor that took positions for samples would
  // show a value there.
  for (int index : {20, 40, 150}) {
    SCOPED_TRACE(index);
    double sample = 10.0 * index;
    const std::vector<PgColor_t> want =
        index < 100 && index != 20 ? legend([&] { draw_trak_legend(t, f, &sample, fill, 1); })
                                   : none;
    const int x = g_->data[0].pos.x + index;
    EXPECT_EQ(legend([&] { draw_cursor_data(g_, 0, x, 0, 0, trend_->fields, nullptr); }), want);
  }
}

// ---- Printing ---------------------------------------------------------------------------------

TEST_F(TrendZoomTest, HardcopyToABmpFile) {
  dovrel::test::TempDir dir;
  const std::string out = dir / "trend.bmp";
  PlotRec* p = trend_->plot;
  p->page = PhArea_t{{0, 0}, {400, 300}};
  p->background = 0xC0C0C0;
  set_plot_areas(p);
  // With this set the plot goes straight to OutputFile, which is why no parent widget is passed to
  // print_plot.
  HardcopyOnly = 1;
  snprintf(OutputFile, sizeof OutputFile, "%s", out.c_str());
  ASSERT_EQ(print_plot(p, trend_->fields, 0, nullptr, nullptr), 1) << PW_err_msg;
  EXPECT_EQ(PrtInfo.pc, nullptr) << "the context goes with the job";
  PhImage_t* page = PxLoadImage(out.c_str(), nullptr);
  ASSERT_NE(page, nullptr) << out;
  // The page may be larger than the plot, so only its least size is checked. The pixels read below
  // all lie within the 400 by 300 plot.
  ASSERT_GE(page->size.w, 400);
  ASSERT_GE(page->size.h, 300);
  const PhArea_t& d = g_->data[0];
  EXPECT_EQ(PiGetPixelRGB(page, d.pos.x - 1, d.pos.y + 10), g_->frame_colour);
  EXPECT_EQ(PiGetPixelRGB(page, d.pos.x + 5, d.pos.y + 5), g_->data_background);
  EXPECT_EQ(PiGetPixelRGB(page, 0, 100), Pg_BLACK) << "the border";
  EXPECT_EQ(PiGetPixelRGB(page, 1, 1), g_->background);
  // PhReleaseImage frees what the image holds, and the structure returned by PxLoadImage is freed
  // on its own afterwards.
  PhReleaseImage(page);
  free(page);
}

TEST_F(TrendZoomTest, PrintDialogPath) {
  // The dialog has to be installed first, as it gives the parent widget that print_plot is called
  // with.
  ASSERT_NO_FATAL_FAILURE(Install("trendzoom_test", {"print_dialog.wgtd"}));
  PlotRec* p = trend_->plot;
  p->page = PhArea_t{{0, 0}, {400, 300}};
  set_plot_areas(p);
  // Cancelled: the dialog's result, nothing printed.
  EXPECT_EQ(Answered("print_dialog",
                     [](PtWidget_t* w) { PtTestClick(PtTestFind(w, "print_cancel")); },
                     [&] { return print_plot(p, trend_->fields, 1, parent_, nullptr); }),
            0);
  // Printed to a file chosen in the dialog.
  dovrel::test::TempDir dir;
  const std::string out = dir / "dialog.bmp";
  EXPECT_EQ(Answered("print_dialog",
                     [&](PtWidget_t* w) {
                       // The printer is looked up by name because its place in the list depends on
                       // the system. List items count from 1, hence i + 1.
                       PtWidget_t* printer = PtTestFind(w, "print_select");
                       const char* const* names = nullptr;
                       const int n = PpQueryPrinters(&names);
                       for (int i = 0; i < n; ++i)
                         if (strcmp(names[i], "bmp") == 0) PtTestSelect(printer, i + 1);
                       PtTestType(PtTestFind(w, "print_file"), out.c_str());
                       PtTestClick(PtTestFind(w, "print_apply"));
                     },
                     [&] { return print_plot(p, trend_->fields, 1, parent_, nullptr); }),
            1);
  // A BMP file begins with the letters BM, enough to show that the job reached the file in that
  // format.
  EXPECT_EQ(dovrel::test::ReadFile(out).substr(0, 2), "BM");
}

}  // namespace
