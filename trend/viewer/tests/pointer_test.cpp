// CurveWatch's pointer on the drawn trend, offscreen against the real server: rubber-band
// zooming and the cursor line, the right-button emulation, the track and graph menus with
// alarm-limit lines and snapshots, fitted lines from the axis menu; the trend of one point named
// by its index, averaging kept out of saved trend files, and the name rules.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/ByteOrder.h"
#include "client/access.h"
#include "client/codepage.h"
#include "platform/gui/image.h"
#include "client/records.h"
#include "data/testing/op_events.h"
#include "demo/testing/answer_boxes.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/ipc/ipc.h"
#include "toolkit/qvargs.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvmenu.h"
#include "trend/common/mcontext.h"
#include "trend/common/trenddefaults.h"
#include "trend/common/trendsave.h"
#include "trend/engine/trendavg.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendfile.h"
#include "trend/viewer/remotecontrol.h"
#include "trend/viewer/tests/curvewatch_fixture.h"

namespace drivers_test {
namespace {

// The drawing widget rendered once and its pixels read from the picture (a pixel at a time
// renders the widget for each).
class Shot {
 public:
  explicit Shot(PtWidget_t* widget) {
    const std::string png = dir_ / "shot.png";
    if (PtTestRender(widget, png.c_str()) == 0) image_ = PxLoadImage(png.c_str(), nullptr);
  }
  ~Shot() {
    if (!image_) return;
    PhReleaseImage(image_);
    free(image_);
  }
  unsigned long At(int x, int y) const {
    return image_ ? PiGetPixelRGB(image_, x, y) & 0xFFFFFF : 0xFF000000ul;
  }

 private:
  ts::TempDir dir_;
  PhImage_t* image_ = nullptr;
};

class CurveWatchPointer : public CurveWatchGui {
 protected:
  void SetUp() override {
    CurveWatchGui::SetUp();
    install_trend_program_hooks();
    install_curvewatch_hooks();
    memset(Zoom, 0, sizeof Zoom);
    if (!el_buf) el_buf = static_cast<char*>(calloc(1, EL_BUF_SIZE));  // as start-up makes it
  }
  void TearDown() override {
    PointIndex = 0;
    SrvrPtrn = GrpPtrn = RecPtrn = nullptr;
    CurveWatchGui::TearDown();
  }

  // A drag with the select button from a to b on the drawing widget.
  static void Drag(PhPoint_t a, PhPoint_t b) {
    PtTestPress(TrendWidget, a.x, a.y, Ph_BUTTON_SELECT);
    PtTestMove(TrendWidget, (a.x + b.x) / 2, (a.y + b.y) / 2, Ph_BUTTON_SELECT);
    PtTestMove(TrendWidget, b.x, b.y, Ph_BUTTON_SELECT);
    PtTestRelease(TrendWidget, b.x, b.y, Ph_BUTTON_SELECT);
    PtTestWait(20);
  }

  // run, the operator choosing the pop-up item of text (a menu list) or of tag (the track
  // menu) as soon as it shows.
  struct Pick {
    const char* text;
    const char* tag;
    bool done;
  };
  static int PickItem(void* data, unsigned) {
    auto* p = static_cast<Pick*>(data);
    if (p->done) return Pt_CONTINUE;
    PtWidget_t* item = nullptr;
    if (p->tag && TrakAddMenu && PtMenuIsUp(TrakAddMenu)) item = QvFindTaggedItem(TrakAddMenu, p->tag, 0);
    if (p->text) item = PtTestFind(nullptr, p->text);
    if (item) {
      p->done = true;
      PtTestClick(item);
    }
    return Pt_CONTINUE;
  }
  static void Answer(std::vector<Pick> picks, const std::function<void()>& run) {
    std::vector<unsigned> timers;
    for (Pick& p : picks) timers.push_back(PtAppAddTimer(20, 20, PickItem, &p));
    run();
    for (unsigned t : timers) PtAppRemoveTimer(t);
    for (const Pick& p : picks) EXPECT_TRUE(p.done) << (p.text ? p.text : p.tag);
  }
  void TrackMenu(TrakRec* t, const char* tag) {
    Answer({{nullptr, tag, false}}, [&] { trak_add_dial(TrendWidget, nullptr, g_, t); });
  }
};

// An alarm line's label shows at most 40 bytes of the track's Russian label, cut between
// letters, and the limit.
TEST(CurveWatchAlarmLine, TheLabelIsCutBetweenLetters) {
  TrakRec t{};
  std::string label = "T";
  for (int i = 0; i < 30; ++i) label += "ж";  // 61 bytes: byte 40 falls inside a letter
  snprintf(t.label.text, sizeof t.label.text, "%s", label.c_str());
  const std::string text = alarm_line_text(&t, nullptr, 120);
  EXPECT_EQ(text, label.substr(0, 39) + " 120.0");
  t.label.text[0] = '\0';
  snprintf(t.legend.text, sizeof t.legend.text, "%s", "PRESSURE");
  EXPECT_EQ(alarm_line_text(&t, nullptr, 6.4), "PRESSURE 6.4");
}

TEST_F(CurveWatchPointer, ZoomBandsAndTheCursorLine) {
  ASSERT_NO_FATAL_FAILURE(Open());
  redraw_whole_trend();
  Choose("ZOOM");
  const RtrvParams before = *g_->rtrv[0];
  const PhArea_t& d = g_->data[0];
  const PhPoint_t a{static_cast<short>(d.pos.x + d.size.w / 2), static_cast<short>(d.pos.y + 10)};
  const PhPoint_t b{static_cast<short>(a.x + 40), static_cast<short>(a.y + 30)};
  // A band one pixel wide changes nothing.
  Drag(a, PhPoint_t{static_cast<short>(a.x - 1), b.y});
  EXPECT_DOUBLE_EQ(g_->rtrv[0]->window_start, before.window_start);
  EXPECT_DOUBLE_EQ(g_->rtrv[0]->window_stop, before.window_stop);
  EXPECT_EQ(Zoom[0], 0);
  // A larger one narrows the half's window and sets the zoom letter.
  Drag(a, b);
  const RtrvParams zoomed = *g_->rtrv[0];
  EXPECT_GT(zoomed.window_start, before.window_start);
  EXPECT_LT(zoomed.window_stop - zoomed.window_start, before.window_stop - before.window_start);
  EXPECT_EQ(Zoom[0], 'a');
  // With the cursor on too a press starts a cursor line: no zoom.
  Choose("CURSOR");
  PtTestPress(TrendWidget, a.x, a.y, Ph_BUTTON_SELECT);
  EXPECT_TRUE(PhDragActive());
  PtTestMove(TrendWidget, b.x, b.y, Ph_BUTTON_SELECT);
  PtTestRelease(TrendWidget, b.x, b.y, Ph_BUTTON_SELECT);
  PtTestWait(20);
  EXPECT_DOUBLE_EQ(g_->rtrv[0]->window_start, zoomed.window_start);
  EXPECT_EQ(Zoom[0], 'a');
  // The cursor line stays where the drag ended; the next drag takes it along; switching the
  // cursor off takes it away.
  // Orange on a light data area, yellow on a dark one: not the grid's colour.
  const PgColor_t line = (g_->data_background & 0xFFFFFF) > 0x808080 ? 0xFF8000 : 0xFFFF00;
  auto on_line = [&](int x) {
    const Shot shot(TrendWidget);
    int n = 0;
    for (int y = d.pos.y; y < d.pos.y + d.size.h; ++y) n += shot.At(x, y) == line;
    return n;
  };
  EXPECT_GE(on_line(b.x), d.size.h * 9 / 10);
  const short c = static_cast<short>(b.x + 25);
  PtTestPress(TrendWidget, c, a.y, Ph_BUTTON_SELECT);
  PtTestMove(TrendWidget, c, b.y, Ph_BUTTON_SELECT);
  PtTestRelease(TrendWidget, c, b.y, Ph_BUTTON_SELECT);
  PtTestWait(20);
  EXPECT_GE(on_line(c), d.size.h * 9 / 10);
  EXPECT_LT(on_line(b.x), d.size.h / 2) << "the earlier line gone";
  Choose("CURSOR");
  PtTestWait(20);
  EXPECT_LT(on_line(c), d.size.h / 2);
}

// A zoomed trend maximized: its points stand at their times on the time axis and the cursor
// on a point's time reads that time. A zoom to 1000 s of a trend read every 60 s spread its 17
// points over the whole axis: the last, 960 s on, stood at the axis's end, 40 s later, and the
// cursor at its time read a point before it.
TEST_F(CurveWatchPointer, AZoomedTrendMaximizedReadsTheTimeUnderTheCursor) {
  Qvbuild_font_list(nullptr);  // as start-up builds it: the legends take their fonts' height
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    const int flow = static_cast<int>(DbGetIndex("PLANT", 1, "FLOW") & 0xFFFF);
    ASSERT_NO_FATAL_FAILURE(FeedHour(flow, "FLOW", [](int j) { return double(j); }));
  }));
  // Read every 70 s: a zoom's window, whatever hour the trend was fed at, is no whole number of
  // intervals (its ends fall on the axis's whole minutes).
  g_->rtrv[0]->interval = 70;
  redraw_whole_trend();
  Choose("ZOOM");
  const PhArea_t before = g_->data[0];
  const PhPoint_t a{static_cast<short>(before.pos.x + before.size.w / 2),
                    static_cast<short>(before.pos.y + 10)};
  Drag(a, PhPoint_t{static_cast<short>(a.x + 30), static_cast<short>(a.y + 30)});
  ASSERT_EQ(Zoom[0], 'a');
  const RtrvParams& w = *g_->rtrv[0];
  ASSERT_NE(std::fmod(w.list_stop - w.list_start, w.interval), 0) << "a window off the interval";
  const PhDim_t maximized{900, 700};
  PtSetResource(TrendWindow, Pt_ARG_DIM, &maximized, 0);
  PtTestWindowEvent(TrendWindow, Ph_WM_MAX, 0);
  PtTestWait(20);
  const PhArea_t& d = g_->data[0];
  ASSERT_GT(d.size.w, before.size.w);
  const ScalingInfo& s = g_->scaling[0][1];
  const TrakPixels& drawn = g_->tracks[0]->pixels[0];
  ASSERT_GE(drawn.count, 3);
  for (int j = 0; j < drawn.count; ++j) {
    const double time = w.list_start + j * g_->sample_step[0];
    EXPECT_NEAR(drawn.current[j].x, (time - s.eff_min) * s.ppu, 2.5) << "point " << j;
  }
  // The cursor on the last point's time reads as on the point drawn (a pixel on, where the
  // point's own pixel may still read the point before): that point's time.
  const int last = drawn.count - 1;
  const double time = w.list_start + last * g_->sample_step[0];
  const PhArea_t& legend = g_->legend_area[0];
  auto read_out = [&](int x) {
    x = std::min(x, d.pos.x + d.size.w - 1);  // within the data area
    PtTestPress(TrendWidget, x, d.pos.y + 10, Ph_BUTTON_SELECT);
    PtTestMove(TrendWidget, x, d.pos.y + 40, Ph_BUTTON_SELECT);
    PtTestRelease(TrendWidget, x, d.pos.y + 40, Ph_BUTTON_SELECT);
    PtTestWait(20);
    const Shot shot(TrendWidget);
    std::vector<unsigned long> pixels;
    for (int y = legend.pos.y; y < legend.pos.y + legend.size.h; ++y)
      for (int i = legend.pos.x; i < legend.pos.x + legend.size.w; ++i) pixels.push_back(shot.At(i, y));
    return pixels;
  };
  Choose("CURSOR");
  const std::vector<unsigned long> on_time =
      read_out(d.pos.x + static_cast<int>(std::ceil((time - s.eff_min) * s.ppu)));
  const std::vector<unsigned long> on_point =
      read_out(std::min(d.pos.x + drawn.current[last].x + 1, d.pos.x + d.size.w - 1));
  const unsigned long fill = g_->background & 0xFFFFFF;
  EXPECT_GT(std::count_if(on_point.begin(), on_point.end(), [&](unsigned long c) { return c != fill; }), 20)
      << "a time read out";
  EXPECT_EQ(on_time, on_point) << "the read-out of the time under the cursor";
  Choose("CURSOR");
}

TEST_F(CurveWatchPointer, AnAnnotationOnATextTrack) {
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    ASSERT_GT(Make("NOTE", Image(3, kHist)), 0);
    const int flow = static_cast<int>(DbGetIndex("PLANT", 1, "FLOW") & 0xFFFF);
    ASSERT_NO_FATAL_FAILURE(FeedHour(flow, "FLOW", [](int) { return 50.0; }));
    TrakRec* t = g_->tracks[0];
    t->slots[1] = static_cast<int16_t>(Assign(Selection(3, "NOTE")));
    t->slot_kind[0] = 1;
  }));
  redraw_whole_trend();
  Choose("ANOTATE");
  ASSERT_EQ(g_->annotation_mode[0], 1);
  const PhArea_t& d = g_->data[0];
  const PhPoint_t at{static_cast<short>(d.pos.x + d.size.w / 2), static_cast<short>(d.pos.y + d.size.h / 2)};
  qvtest::Operator op{"anotate_dialog", [](PtWidget_t* w) {
                        PtTestType(PtTestFind(w, "anot_text"), "Пуск");
                        PtTestClick(PtTestFind(w, "anot_apply"));
                      }};
  const unsigned timer = PtAppAddTimer(20, 20, qvtest::Act, &op);
  Drag(at, at);  // a line drag: the dialog at its end
  PtAppRemoveTimer(timer);
  EXPECT_TRUE(op.done) << "the annotation dialog at the release";
  // The text reaches the record's history and the redrawn graph shows it.
  ReadInfo* note = Trend->readinfos[g_->tracks[0]->slots[1] - 1];
  char want[16];
  unc_to_cp866("Пуск", want, sizeof want);
  bool written = false;
  ts::WaitUntil([&] {
    redraw_whole_trend();
    for (uint32_t j = 0; j < note->values[0].filled && !written; ++j) {
      const ReadElement& e = note->values[0].array[j];
      written = e.text && (e.flags & 1) && strcmp(e.text, want) == 0;
    }
    return written;
  }, 10000);
  EXPECT_TRUE(written);
  EXPECT_GE(g_->tracks[0]->nannotations, 1);
  Choose("ANOTATE");
}

// On a vertical trend, and on a horizontal one scrolling to the right, the time axis runs from
// the far end: a click on a drawn point annotates that point, up to the newest at the end (the
// click was read two pixels off, the neighbouring point's time offered and written, and a click
// on the newest point found no track).
TEST_F(CurveWatchPointer, AnAnnotationOnAnAxisFromTheFarEndIsAtThePointClicked) {
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    ASSERT_GT(Make("NOTE", Image(3, kHist)), 0);
    const int flow = static_cast<int>(DbGetIndex("PLANT", 1, "FLOW") & 0xFFFF);
    ASSERT_NO_FATAL_FAILURE(FeedHour(flow, "FLOW", [](int j) { return double(j); }));
    TrakRec* t = g_->tracks[0];
    t->slots[1] = static_cast<int16_t>(Assign(Selection(3, "NOTE")));
    t->slot_kind[0] = 1;
  }));
  struct Case {
    uint8_t orientation, scroll;
    bool newest;  // the point at the axis's far end, else one in the middle
    double shift;  // of the window, so that no case clicks on an earlier case's annotation
  } cases[] = {{1, 3, false, 0}, {1, 3, true, 0}, {0, 1, false, -600}, {0, 1, true, -600}};
  ReadInfo* note = Trend->readinfos[g_->tracks[0]->slots[1] - 1];
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "orientation " << int(c.orientation) << " scroll "
                                      << int(c.scroll) << (c.newest ? " newest" : " middle"));
    g_->orientation = c.orientation;
    g_->scroll = c.scroll;
    g_->tracks[0]->orientation = c.orientation;
    update_graph_axis_array(g_, Trend->fields);
    set_plot_areas(Trend->plot);
    // A step of a pixel: point j drawn j pixels from the axis's start.
    Window(t0_ + c.shift, t0_ + c.shift + 3600, 0, 0x01);
    redraw_whole_trend();
    ASSERT_EQ(g_->points_per_pixel[0], 1.0);
    ASSERT_TRUE(g_->scaling[0][1].flags & SCL_INVERTED ? c.orientation == 0 : c.orientation == 1)
        << "the time axis from the far end";
    Choose("ANOTATE");
    ASSERT_EQ(g_->annotation_mode[0], 1);
    const PhArea_t& d = g_->data[0];
    const TrakPixels& drawn = g_->tracks[0]->pixels[0];
    int j = c.newest ? drawn.count - 1 : drawn.count / 2;
    while (j > 0 && trak_gap(drawn.current[j])) --j;
    ASSERT_GT(j, 2);
    const PhPoint_t at{static_cast<short>(d.pos.x + drawn.current[j].x),
                       static_cast<short>(d.pos.y + drawn.current[j].y)};
    const double time = g_->dbndx[0]->points[j].value;
    const std::string text = "Пуск " + std::to_string(&c - cases);
    qvtest::Operator op{"anotate_dialog", [&](PtWidget_t* w) {
                          PtTestType(PtTestFind(w, "anot_text"), text.c_str());
                          PtTestClick(PtTestFind(w, "anot_apply"));
                        }};
    const unsigned timer = PtAppAddTimer(20, 20, qvtest::Act, &op);
    Drag(at, at);
    PtAppRemoveTimer(timer);
    EXPECT_TRUE(op.done) << "the annotation dialog for the point clicked";
    char want[32];
    unc_to_cp866(text.c_str(), want, sizeof want);
    double written = -1;
    if (op.done)
      ts::WaitUntil([&] {
        redraw_whole_trend();
        for (uint32_t k = 0; k < note->values[0].filled && written < 0; ++k) {
          const ReadElement& e = note->values[0].array[k];
          if (!e.text || !(e.flags & 1) || strcmp(e.text, want) != 0) continue;
          // A sample's own time, else the index point it was read at.
          const ReadArray& at_times = note->times[0];
          written = at_times.array && k < at_times.filled ? at_times.array[k].value
                                                          : g_->dbndx[0]->points[k].value;
        }
        return written >= 0;
      }, 10000);
    EXPECT_NEAR(written, time, 0.5) << "the time of point " << j;
    Choose("ANOTATE");
  }
}

// The controlling process turns the trend online while the user annotates it offline: annotate
// mode ends, the trend moves with the plant, and the on/off button and the menu are the user's.
TEST_F(CurveWatchPointer, GoingOnlineRemotelyEndsAnnotateMode) {
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    ASSERT_GT(Make("NOTE", Image(3, kHist)), 0);
    TrakRec* t = g_->tracks[0];
    t->slots[1] = static_cast<int16_t>(Assign(Selection(3, "NOTE")));
    t->slot_kind[0] = 1;
  }));
  redraw_whole_trend();
  Choose("ANOTATE");
  ASSERT_EQ(g_->annotation_mode[0], 1);
  ASSERT_TRUE(Ghosted(OnlineOfflineButton));
  ASSERT_EQ(init_remote_control(0, nullptr), 1);
  OnlineUpdateRate = 30;
  RemoteControlMsg m{};
  m.type = RC_MSG_TYPE;
  m.flags = RC_ONLINE;
  const std::string name = "CurveWatch-rc/" + std::to_string(getpid());
  const pid_t controller = fork();  // a process of its own: a process does not send to itself
  if (controller == 0) {
    const int coid = name_open(name.c_str(), 0);
    char reply[64];
    _exit(coid > 0 && MsgSendTimeout(coid, &m, sizeof m, reply, sizeof reply, 20000) == 0 ? 0 : 1);
  }
  ASSERT_GT(controller, 0);
  ts::WaitUntil([&] { PtTestWait(20); return OnlineOperation == 1; }, 20000);
  int status = -1;
  ASSERT_EQ(waitpid(controller, &status, 0), controller);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "answered";
  ASSERT_EQ(OnlineOperation, 1);
  EXPECT_EQ(g_->annotation_mode[0], 0);
  EXPECT_EQ(PlotUserMode, 0);
  EXPECT_FALSE(Ghosted(OnlineOfflineButton));
  EXPECT_EQ(PtGetLong(TrendWidget, Pt_ARG_CURSOR_TYPE), long(Ph_CURSOR_POINTER));
  EXPECT_FALSE(Ghosted(Item("ZOOM")));
  EXPECT_FALSE(Ghosted(Item("CURSOR")));
  EXPECT_TRUE(Ghosted(Item("ANOTATE")));
  // The next ticks show the plant's value.
  ReadInfo* r = Trend->readinfos[g_->tracks[0]->slots[0] - 1];
  const double current = 42;
  ASSERT_EQ(put_ZarnDBVal(kServer, 1, r->db_index, 12, &current, nullptr, nullptr, 0), 1);
  Clock() = t0_ + 3600 + 65;
  auto newest = [&] { return r->values[0].filled ? r->values[0].array[r->values[0].filled - 1].value : 0; };
  ts::WaitUntil([&] { PtTestWait(20); return newest() == 42; }, 10000);
  EXPECT_DOUBLE_EQ(newest(), 42) << "online updates";
  // The button takes the trend offline again; annotate mode can be chosen once more.
  PtTestClick(OnlineOfflineButton);
  EXPECT_EQ(OnlineOperation, 0);
  Choose("ANOTATE");
  EXPECT_EQ(g_->annotation_mode[0], 1);
  Choose("ANOTATE");
  disable_remote_control();
  Qv_detach();
}

// The controlling process turns the trend online, or gives it a new window, while the
// annotation dialog is open on a point of the offline trend: the dialog closes with the change,
// and nothing of it reaches the plant, even when the user then presses Apply where the dialog
// stood. The parameter: the message's flags.
class AnnotationDialogAndRemoteControl : public CurveWatchPointer,
                                        public ::testing::WithParamInterface<uint32_t> {};

TEST_P(AnnotationDialogAndRemoteControl, TheDialogClosesAndWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    ASSERT_GT(Make("NOTE", Image(3, kHist)), 0);
    const int flow = static_cast<int>(DbGetIndex("PLANT", 1, "FLOW") & 0xFFFF);
    ASSERT_NO_FATAL_FAILURE(FeedHour(flow, "FLOW", [](int) { return 50.0; }));
    TrakRec* t = g_->tracks[0];
    t->slots[1] = static_cast<int16_t>(Assign(Selection(3, "NOTE")));
    t->slot_kind[0] = 1;
  }));
  ASSERT_TRUE(OperatorEventsStart(kServer));
  redraw_whole_trend();
  Choose("ANOTATE");
  ASSERT_EQ(g_->annotation_mode[0], 1);
  ASSERT_EQ(init_remote_control(0, nullptr), 1);
  OnlineUpdateRate = 30;
  // A new window is the one shown, an hour earlier.
  struct Steps {
    RemoteControlMsg m{};
    pid_t controller = -1;
    bool typed = false, applied = false;
  } steps;
  steps.m.type = RC_MSG_TYPE;
  steps.m.flags = GetParam();
  const RtrvParams& w = *g_->rtrv[0];
  LePutF64(steps.m.window[0], RC_WINDOW_START, w.window_start - 3600);
  LePutF64(steps.m.window[0], RC_WINDOW_STOP, w.window_stop - 3600);
  LePutF64(steps.m.window[0], RC_WINDOW_LIST_START, w.list_start - 3600);
  LePutF64(steps.m.window[0], RC_WINDOW_LIST_STOP, w.list_stop - 3600);
  // The user types a text; meanwhile the controlling process (a process of its own: a process
  // does not send to itself) sends the message. Once it has its answer (the message is applied
  // by then), the user presses Apply on the dialog if it is still there.
  auto act = [](void* data, unsigned) -> int {
    auto* st = static_cast<Steps*>(data);
    PtWidget_t* dialog = ApGetWidgetPtr(nullptr, "anotate_dialog");
    if (!st->typed) {
      if (!dialog || !PtTestIsVisible(dialog)) return Pt_CONTINUE;
      st->typed = true;
      PtTestType(PtTestFind(dialog, "anot_text"), "Пуск");
      const std::string name = "CurveWatch-rc/" + std::to_string(getpid());
      st->controller = fork();
      if (st->controller == 0) {
        const int coid = name_open(name.c_str(), 0);
        char reply[64];
        _exit(coid > 0 && MsgSendTimeout(coid, &st->m, sizeof st->m, reply, sizeof reply, 20000) == 0
                  ? 0
                  : 1);
      }
    } else if (st->controller > 0) {
      int status = 0;
      if (waitpid(st->controller, &status, WNOHANG) != st->controller) return Pt_CONTINUE;
      st->controller = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -2;
      if (dialog && PtTestIsVisible(dialog)) {
        st->applied = true;
        PtTestClick(PtTestFind(dialog, "anot_apply"));
      }
    }
    return Pt_CONTINUE;
  };
  const PhArea_t& d = g_->data[0];
  const PhPoint_t at{static_cast<short>(d.pos.x + d.size.w / 2), static_cast<short>(d.pos.y + d.size.h / 2)};
  const unsigned timer = PtAppAddTimer(20, 20, act, &steps);
  Drag(at, at);  // a line drag: the dialog at its end, until it closes
  ASSERT_TRUE(steps.typed) << "the annotation dialog at the release";
  // The dialog closed with the message: the controlling process is reaped here.
  ts::WaitUntil([&] { PtTestWait(20); return steps.controller <= 0; }, 20000);
  PtAppRemoveTimer(timer);
  EXPECT_EQ(steps.controller, 0) << "the message answered";
  EXPECT_FALSE(steps.applied) << "the dialog stayed open on the changed trend";
  EXPECT_EQ(ApGetWidgetPtr(nullptr, "anotate_dialog"), nullptr);
  EXPECT_EQ(OnlineOperation, GetParam() & RC_ONLINE ? 1 : 0);
  EXPECT_TRUE(OperatorEvents(kServer).empty()) << "nothing written to the plant";
  if (OnlineOperation) PtTestClick(OnlineOfflineButton);
  if (g_->annotation_mode[0]) Choose("ANOTATE");
  disable_remote_control();
  Qv_detach();
}

INSTANTIATE_TEST_SUITE_P(Message, AnnotationDialogAndRemoteControl,
                         ::testing::Values(RC_ONLINE, RC_NEW_WINDOW0));

// A click on a track whose line is drawn from its extremes (the maximum line of style 3, the
// minimum line of style 4, the minimum and maximum pairs of style 5) hits it and annotates it.
class AnnotationOnAStyle : public CurveWatchPointer, public ::testing::WithParamInterface<int> {};

TEST_P(AnnotationOnAStyle, AClickOnTheLineHitsTheTrack) {
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    ASSERT_GT(Make("NOTE", Image(3, kHist)), 0);
    const int flow = static_cast<int>(DbGetIndex("PLANT", 1, "FLOW") & 0xFFFF);
    ASSERT_NO_FATAL_FAILURE(FeedHour(flow, "FLOW", [](int) { return 50.0; }));
    TrakRec* t = g_->tracks[0];
    t->style = static_cast<uint8_t>(GetParam());
    t->slots[1] = static_cast<int16_t>(Assign(Selection(3, "NOTE")));
    t->slot_kind[0] = 1;
  }));
  redraw_whole_trend();
  Choose("ANOTATE");
  ASSERT_EQ(g_->annotation_mode[0], 1);
  const PhArea_t& d = g_->data[0];
  qvtest::Operator op{"anotate_dialog", [](PtWidget_t* w) {
                        PtTestType(PtTestFind(w, "anot_text"), "Пуск");
                        PtTestClick(PtTestFind(w, "anot_apply"));
                      }};
  const unsigned timer = PtAppAddTimer(20, 20, qvtest::Act, &op);
  Drag(PhPoint_t{static_cast<short>(d.pos.x + d.size.w / 2), static_cast<short>(d.pos.y + d.size.h / 2)},
       PhPoint_t{static_cast<short>(d.pos.x + d.size.w / 2), static_cast<short>(d.pos.y + d.size.h / 2)});
  PtAppRemoveTimer(timer);
  EXPECT_TRUE(op.done) << "the annotation dialog at the release";
  ReadInfo* note = Trend->readinfos[g_->tracks[0]->slots[1] - 1];
  char want[16];
  unc_to_cp866("Пуск", want, sizeof want);
  bool written = false;
  ts::WaitUntil([&] {
    redraw_whole_trend();
    for (uint32_t j = 0; j < note->values[0].filled && !written; ++j) {
      const ReadElement& e = note->values[0].array[j];
      written = e.text && (e.flags & 1) && strcmp(e.text, want) == 0;
    }
    return written;
  }, 10000);
  EXPECT_TRUE(written);
  Choose("ANOTATE");
}

INSTANTIATE_TEST_SUITE_P(Styles, AnnotationOnAStyle, ::testing::Values(3, 4, 5));

// The annotation dialog typed at the most, the least and the middle and applied: the text goes
// into the record's history whole, and the dialog opened again at the point shows what was
// typed.
TEST_F(CurveWatchPointer, EveryAnnotationFieldTypedIsWrittenAndOpensAgainTheSame) {
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    ASSERT_GT(Make("NOTE", Image(3, kHist)), 0);
    const int flow = static_cast<int>(DbGetIndex("PLANT", 1, "FLOW") & 0xFFFF);
    ASSERT_NO_FATAL_FAILURE(FeedHour(flow, "FLOW", [](int) { return 50.0; }));
    TrakRec* t = g_->tracks[0];
    t->slots[1] = static_cast<int16_t>(Assign(Selection(3, "NOTE")));
    t->slot_kind[0] = 1;
  }));
  redraw_whole_trend();
  Choose("ANOTATE");
  ASSERT_EQ(g_->annotation_mode[0], 1);
  const PhArea_t& d = g_->data[0];
  const PhPoint_t at{static_cast<short>(d.pos.x + d.size.w / 2), static_cast<short>(d.pos.y + d.size.h / 2)};
  ReadInfo* note = Trend->readinfos[g_->tracks[0]->slots[1] - 1];
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    std::vector<PtTestField> typed;
    {
      qvtest::Operator op{"anotate_dialog", [&](PtWidget_t* w) {
                            EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(w)), "");
                            PtTestFillOptions options;
                            options.choice = choice;
                            options.edit_in_middle = pass.edit_in_middle;
                            // The point's time is a time: letters there are refused and told on
                            // Apply (the dialog stays open); the time is left as the point's.
                            options.skip = [](PtWidget_t* f) {
                              return ApName(f) && strcmp(ApName(f), "rt_anot_ndx") == 0;
                            };
                            typed = PtTestFillFields(w, options);
                            PtTestClick(PtTestFind(w, "anot_apply"));
                          }};
      const unsigned timer = PtAppAddTimer(20, 20, qvtest::Act, &op);
      Drag(at, at);
      PtAppRemoveTimer(timer);
      ASSERT_TRUE(op.done);
    }
    std::string text;
    for (const PtTestField& f : typed)
      if (f.key == "anot_text") text = f.typed;
    char want[256];
    unc_to_cp866(text.c_str(), want, sizeof want);
    EXPECT_TRUE(ts::WaitUntil([&] {
      redraw_whole_trend();
      for (uint32_t j = 0; j < note->values[0].filled; ++j) {
        const ReadElement& e = note->values[0].array[j];
        if (e.text && (e.flags & 1) && strcmp(e.text, want) == 0) return true;
      }
      return false;
    }, 10000)) << "in the history: " << text;
    // Opened again with a click on the start of the text shown (where it has an extent), beside
    // its point, else at the point clicked before.
    PhPoint_t again = at;
    const TrakRec* tr = g_->tracks[0];
    const auto* shown = static_cast<const TrakAnnotation*>(tr->annotations);
    for (int i = 0; shown && i < tr->nannotations; ++i) {
      const ReadElement& e = note->values[0].array[shown[i].point];
      if (e.text && strcmp(e.text, want) == 0 && shown[i].area.size.w > 0)
        again = PhPoint_t{static_cast<short>(shown[i].area.pos.x + 1),
                          static_cast<short>(shown[i].area.pos.y + shown[i].area.size.h - 2)};
    }
    std::vector<std::string> wrong;
    {
      qvtest::Operator op{"anotate_dialog", [&](PtWidget_t* w) {
                            wrong = PtTestCompareFields(w, typed);
                            PtTestClick(PtTestFind(w, "anot_cancel"));
                          }};
      const unsigned timer = PtAppAddTimer(20, 20, qvtest::Act, &op);
      Drag(again, again);
      PtAppRemoveTimer(timer);
      ASSERT_TRUE(op.done);
    }
    EXPECT_EQ(PtTestJoin(wrong), "");
    // Once, at the longest: every field changed and the dialog left by its cancel button, by
    // Escape or by its frame's close: the history holds the texts it held, at their times, and
    // the dialog opened again shows what it showed. Applied unchanged, the history is the same.
    if (choice != PtTestMaximum || pass.edit_in_middle) continue;
    auto history = [&] {
      redraw_whole_trend();
      std::vector<std::pair<double, std::string>> held;
      for (uint32_t j = 0; j < note->values[0].filled; ++j) {
        const ReadElement& e = note->values[0].array[j];
        if (e.text && (e.flags & 1)) held.emplace_back(note->times[0].array[j].value, e.text);
      }
      return held;
    };
    const auto before = history();
    ASSERT_FALSE(before.empty());
    // The dialog answered by act; left (given) is set -2 when the dialog is still up a tick
    // after act left it (the key did nothing): closed then by its cancel button, so that the
    // test fails rather than waits.
    auto at_dialog = [&](const std::function<void(PtWidget_t*)>& act, int* left = nullptr) {
      qvtest::Operator still{"anotate_dialog", [&](PtWidget_t* w) {
                               *left = -2;
                               PtTestClick(PtTestFindCancel(w));
                             }};
      unsigned rescue = 0;
      qvtest::Operator op{"anotate_dialog", [&](PtWidget_t* w) {
                            act(w);
                            if (left) rescue = PtAppAddTimer(20, 20, qvtest::Act, &still);
                          }};
      const unsigned timer = PtAppAddTimer(20, 20, qvtest::Act, &op);
      Drag(again, again);
      PtAppRemoveTimer(timer);
      if (rescue) PtAppRemoveTimer(rescue);
      EXPECT_TRUE(op.done);
      EXPECT_EQ(ApGetWidgetPtr(nullptr, "anotate_dialog"), nullptr);
    };
    for (PtTestLeaving how : PtTestLeavings) {
      SCOPED_TRACE(PtTestLeavingName(how));
      std::vector<PtTestField> shown;
      int left = 1;
      at_dialog([&](PtWidget_t* w) {
        shown = PtTestReadFields(w);
        PtTestFillOptions options;
        options.choice = PtTestMinimum;
        PtTestFillFields(w, options);
        left = PtTestLeaveUnsaved(w, how);
      }, &left);
      EXPECT_EQ(left, 0);
      EXPECT_EQ(history(), before);
      wrong = {"not opened again"};
      at_dialog([&](PtWidget_t* w) {
        wrong = PtTestCompareFields(w, shown);
        PtTestClick(PtTestFindCancel(w));
      });
      EXPECT_EQ(PtTestJoin(wrong), "");
    }
    at_dialog([&](PtWidget_t* w) { PtTestClick(PtTestFind(w, "anot_apply")); });
    EXPECT_EQ(history(), before);
  }
  Choose("ANOTATE");
}

// Online, a point of the trend deleted: the failure is told once, not at every tick, the
// point's track shows missing samples, and the other track keeps taking its values, step by
// step with the time index.
TEST_F(CurveWatchPointer, APointDeletedOnlineIsToldOnceAndShowsMissing) {
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    ASSERT_GT(Make("LEVEL", Image(1, kHist).f64(12, 7)), 0);
    Track(1, "LEVEL", 3);
  }));
  ReadInfo* flow = Trend->readinfos[g_->tracks[0]->slots[0] - 1];
  ReadInfo* level = Trend->readinfos[g_->tracks[1]->slots[0] - 1];
  OnlineUpdateRate = 30;
  int ticks = 0;
  PtAddEventHandler(TrendWidget, Ph_EV_TIMER, [](PtWidget_t*, void* n, PtCallbackInfo_t*) -> int {
    ++*static_cast<int*>(n);
    return Pt_CONTINUE;
  }, &ticks);
  auto wait_ticks = [&](int more) {
    const int until = ticks + more;
    EXPECT_TRUE(ts::WaitUntil([&] { PtTestWait(20); return ticks >= until; }, 10000));
  };
  PtTestClick(OnlineOfflineButton);
  ASSERT_EQ(OnlineOperation, 1);
  wait_ticks(1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(ZarnQuery(5, nullptr, "PLANT", 1, "FLOW", nullptr, nullptr, 0, 0, nullptr), 1);
  wait_ticks(3);
  Clock() += 60;
  const double eight = 8;
  ASSERT_EQ(put_ZarnDBVal(kServer, 1, level->db_index, 12, &eight, nullptr, nullptr, 0), 1);
  wait_ticks(3);
  const std::string out = testing::internal::GetCapturedStdout();
  size_t told = 0;
  for (size_t at = out.find("FLOW"); at != std::string::npos; at = out.find("FLOW", at + 1)) ++told;
  EXPECT_EQ(told, 1u) << out;
  ASSERT_TRUE(level->values[0].array && flow->values[0].array && g_->tracks[0]->pixels[0].current);
  ASSERT_GT(level->values[0].filled, 1u);
  const uint32_t last = level->values[0].filled - 1;
  // The step of the moment the clock was moved on from.
  const DbndxInfo* x = g_->dbndx[0];
  uint32_t before = 0;
  while (before + 1 < x->count && x->points[before + 1].value <= Clock() - 60) ++before;
  ASSERT_LT(before, last);
  EXPECT_DOUBLE_EQ(level->values[0].array[last].value, 8);
  EXPECT_DOUBLE_EQ(level->values[0].array[before].value, 7) << "the step before kept";
  EXPECT_EQ(flow->values[0].filled, level->values[0].filled);
  EXPECT_EQ(flow->values[0].array[last].flags & 1, 0);
  EXPECT_EQ(flow->values[0].array[before].flags & 1, 0);
  const TrakPixels& drawn = g_->tracks[0]->pixels[0];
  ASSERT_GT(drawn.count, 0);
  EXPECT_EQ(drawn.current[drawn.count - 1].y, TRAK_GAP) << "drawn as a gap";
  PtTestClick(OnlineOfflineButton);
  EXPECT_EQ(OnlineOperation, 0);
}

// Online, a value past the automatic scale grows it: the limit line moves with the scale, and
// where it stood is the data area's background again.
TEST_F(CurveWatchPointer, AnOnlineRescaleLeavesNoOldLimitLine) {
  TrakRec* hot = nullptr;
  int index = 0;
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    // Limit 1 at 55 in red; the hour's values between 10 and 90.
    index = Make("HOT", Image(1, kHist).f64(12, 90).f64(336, 100).f64(376, 55).u32(416, 0xFF0000));
    ASSERT_GT(index, 0);
    for (int m = 0; m <= 60; m += 5) ASSERT_EQ(Feed(index, t0_ + 60 * m, m % 10 ? 90 : 10), 1);
    hot = Track(1, "HOT", 4);
  }));
  ASSERT_NE(hot->dependent.method, 0) << "an automatic scale";
  patch_new_pars();
  hot->state |= TRS_ALARM_LINES;
  hot->colour = 0x00A0F0;  // the line's label in the track's colour, told from the line's red
  auto* line = static_cast<TrakAlarmLine*>(hot->alarm_lines[0]);
  ASSERT_TRUE(line);
  const PhArea_t& d = g_->data[0];
  auto red = [&](int y) {
    int n = 0;
    for (int x = d.pos.x; x < d.pos.x + d.size.w; ++x) n += PtTestPixel(TrendWidget, x, y) == 0xFF0000u;
    return n;
  };
  OnlineUpdateRate = 30;
  PtTestClick(OnlineOfflineButton);
  ASSERT_EQ(OnlineOperation, 1);
  ASSERT_TRUE(ts::WaitUntil([&] {
    PtTestWait(20);
    return line->pixel >= 0 && red(line->y1) > d.size.w / 2;
  }, 10000)) << "the line drawn online";
  const int before = line->y1;
  Clock() += 60;
  const double high = 500;
  ASSERT_EQ(put_ZarnDBVal(kServer, 1, index, 12, &high, nullptr, nullptr, 0), 1) << PW_err_msg;
  ASSERT_TRUE(ts::WaitUntil([&] {
    PtTestWait(20);
    return line->y1 != before && red(line->y1) > d.size.w / 2;
  }, 10000)) << "the line at the grown scale";
  EXPECT_EQ(red(before), 0) << "the old line erased";
  PtTestClick(OnlineOfflineButton);
  EXPECT_EQ(OnlineOperation, 0);
}

// A trend opened with a point whose record was deleted: online, the point's legend shows no
// value, where it showed the default value that stands in for none, "0.0"; the other track's
// legend shows its value.
TEST_F(CurveWatchPointer, ANewTrendShowsADeletedPointWithoutAValue) {
  Qvbuild_font_list(nullptr);  // as start-up builds it: the legends take their fonts' height
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    ASSERT_GT(Make("LEVEL", Image(1, kHist).f64(12, 7)), 0);
    Track(1, "LEVEL", 3);
    ASSERT_EQ(ZarnQuery(5, nullptr, "PLANT", 1, "FLOW", nullptr, nullptr, 0, 0, nullptr), 1);
  }));
  const PhDim_t wide{800, 400};  // room for the legends' values
  PtSetResource(TrendWindow, Pt_ARG_DIM, &wide, 0);
  PtTestWindowEvent(TrendWindow, Ph_WM_MAX, 0);
  OnlineUpdateRate = 30;
  testing::internal::CaptureStdout();  // the failed read is told there
  PtTestClick(OnlineOfflineButton);
  ASSERT_EQ(OnlineOperation, 1);
  ReadInfo* level = Trend->readinfos[g_->tracks[1]->slots[0] - 1];
  EXPECT_TRUE(ts::WaitUntil([&] {
    PtTestWait(20);
    return level->values[0].filled > 1;
  }, 10000));
  PtTestWait(100);
  const Shot shot(TrendWidget);
  testing::internal::GetCapturedStdout();
  auto ink = [&](const TrakRec* t) {
    const PhArea_t& a = t->mask.area;
    int n = 0;
    for (int y = a.pos.y; y < a.pos.y + a.size.h; ++y)
      for (int x = a.pos.x; x < a.pos.x + a.size.w; ++x) n += shot.At(x, y) != (g_->background & 0xFFFFFF);
    return n;
  };
  EXPECT_GT(ink(g_->tracks[1]), 10) << "LEVEL's value";
  EXPECT_EQ(ink(g_->tracks[0]), 0) << "no value for FLOW";
  PtTestClick(OnlineOfflineButton);
  EXPECT_EQ(OnlineOperation, 0);
}

TEST_F(CurveWatchPointer, RightButtonToggleOpensTheMenuOnce) {
  FlagRightButton = 1;
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(RightButtonMouse);
  PtSetResource(RightButtonMouse, Pt_ARG_ONOFF_STATE, 1L, 0);
  const PhArea_t& d = g_->data[0];
  PtTestClickAt(TrendWidget, d.pos.x + 20, d.pos.y + 20, Ph_BUTTON_SELECT, 1);
  PtTestWait(50);
  EXPECT_TRUE(PtMenuIsUp(TrendPopupMenu));
  EXPECT_EQ(PtGetLong(RightButtonMouse, Pt_ARG_ONOFF_STATE), 0);
  PtUnrealizeWidget(TrendPopupMenu);
  // Off: a left click opens nothing.
  PtTestClickAt(TrendWidget, d.pos.x + 20, d.pos.y + 20, Ph_BUTTON_SELECT, 1);
  PtTestWait(50);
  EXPECT_FALSE(PtMenuIsUp(TrendPopupMenu));
}

TEST_F(CurveWatchPointer, TrackMenuShowsTracksAlarmLinesAndSnapshots) {
  TrakRec* hot = nullptr;
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    // Limit 1 at 55 in red, limit 2 at 45 without a colour.
    ASSERT_GT(Make("HOT", Image(1, kHist).f64(336, 100).f64(376, 55).u32(416, 0xFF0000).f64(368, 45)), 0);
    hot = Track(1, "HOT", 4);  // on an axis of its own from 0 to 100
    hot->dependent.method = 0;
    hot->dependent.user_min = 0;
    hot->dependent.user_max = 100;
  }));
  ASSERT_TRUE(TrakAddMenu) << "the track menu from the installation's list";
  EXPECT_EQ(Cp866ToUtf8(CancelStr), "-;Закрыть|CANCEL");
  ASSERT_GT(Qvbuild_font_list(nullptr), 0) << "the texts' fonts, as the program has them";
  patch_new_pars();
  redraw_whole_trend();
  recalc_alm2pix();
  auto* line = static_cast<TrakAlarmLine*>(hot->alarm_lines[0]);
  ASSERT_TRUE(line);
  EXPECT_DOUBLE_EQ(line->limit, 55);
  EXPECT_EQ(line->colour, 0xFF0000);
  EXPECT_EQ(static_cast<TrakAlarmLine*>(hot->alarm_lines[1])->colour, 0);
  const PhArea_t& d = g_->data[0];
  ASSERT_GT(line->y1, d.pos.y);
  ASSERT_LT(line->y1, d.pos.y + d.size.h);
  auto red = [&] {  // red pixels along the line
    int n = 0;
    for (int x = d.pos.x; x < d.pos.x + d.size.w; ++x) n += PtTestPixel(TrendWidget, x, line->y1) == 0xFF0000u;
    return n;
  };
  // The line says whose limit it is: the track's point and the limit above its right end, in
  // the track's colour.
  hot->colour = 0x00A0F0;
  auto label = [&] {
    const Shot shot(TrendWidget);
    int n = 0;
    for (int y = line->y1 - 20; y < line->y1; ++y)
      for (int x = d.pos.x + d.size.w / 2; x < d.pos.x + d.size.w; ++x)
        n += shot.At(x, y) == 0x00A0F0u;
    return n;
  };
  TrackMenu(hot, "1");
  EXPECT_TRUE(hot->state & TRS_ALARM_LINES);
  EXPECT_GT(red(), d.size.w / 2) << "the line at the limit";
  EXPECT_GT(label(), 20) << "HOT 55.0 beside it";
  TrackMenu(hot, "1");
  EXPECT_FALSE(hot->state & (TRS_ALARM_LINES | TRS_ERASE_ALARM_LINES));
  EXPECT_EQ(red(), 0) << "erased";
  EXPECT_EQ(label(), 0) << "erased with its label";
  // Hidden and shown again.
  const uint8_t shown = hot->state & TRS_VISIBLE;
  TrackMenu(hot, "0");
  EXPECT_NE(hot->state & TRS_VISIBLE, shown);
  TrackMenu(hot, "0");
  EXPECT_EQ(hot->state & TRS_VISIBLE, shown);
  // The graph's snapshot.
  ts::TempDir snaps;
  snprintf(SnapFullName, sizeof SnapFullName, "%s/Tr[0]", snaps.path().c_str());
  TrackMenu(hot, "7");
  int bitmaps = 0;
  if (DIR* dir = opendir(snaps.path().c_str())) {
    while (dirent* e = readdir(dir)) bitmaps += strncmp(e->d_name, "Tr[0]", 5) == 0 && strstr(e->d_name, ".bmp");
    closedir(dir);
  }
  EXPECT_EQ(bitmaps, 1);
  // A snapshot that cannot be written, at each stage: told in a box naming the file, nothing
  // of it on disk, and the trend goes on (the next snapshot is written).
  for (const char* at : {"open", "write", "commit"}) {
    SCOPED_TRACE(at);
    gBoxes.clear();
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
    {
      ts::FailingWrites failing(snaps.path(), at);
      ++_HTimeStamp;
      TrackMenu(hot, "7");
    }
    PtAppRemoveTimer(answer);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(gBoxes[0].find(snaps.path() + "/Tr[0]"), std::string::npos) << gBoxes[0];
    EXPECT_NE(gBoxes[0].find(Text(25002).substr(0, 10)), std::string::npos) << gBoxes[0];
    int files = 0;
    if (DIR* dir = opendir(snaps.path().c_str())) {
      while (dirent* e = readdir(dir)) files += e->d_name[0] != '.' || strlen(e->d_name) > 2;
      closedir(dir);
    }
    EXPECT_EQ(files, 1) << "only the snapshot written before";
  }
  ++_HTimeStamp;
  TrackMenu(hot, "7");
  int after = 0;
  if (DIR* dir = opendir(snaps.path().c_str())) {
    while (dirent* e = readdir(dir)) after += strstr(e->d_name, ".bmp") != nullptr;
    closedir(dir);
  }
  EXPECT_EQ(after, 2);
  // With off-screen drawing switched off the window is drawn straight on: the picture left
  // in the context is of before the switch, and a snapshot of it would bear the time of now.
  // No picture is written and that is told.
  Choose("MC");
  ASSERT_EQ(GetMcMode(), 0);
  gBoxes.clear();
  {
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
    ++_HTimeStamp;
    TrackMenu(hot, "7");
    PtAppRemoveTimer(answer);
  }
  EXPECT_EQ(gBoxes.size(), 1u);
  int off = 0;
  if (DIR* dir = opendir(snaps.path().c_str())) {
    while (dirent* e = readdir(dir)) off += strstr(e->d_name, ".bmp") != nullptr;
    closedir(dir);
  }
  EXPECT_EQ(off, 2);
  Choose("MC");
  ASSERT_EQ(GetMcMode(), 1);
  // Dismissed without a choice: the menu's loop ends.
  const unsigned dismiss = PtAppAddTimer(30, 0, [](void*, unsigned) -> int {
    PtUnrealizeWidget(TrakAddMenu);
    return Pt_END;
  }, nullptr);
  trak_add_dial(TrendWidget, nullptr, g_, hot);
  PtAppRemoveTimer(dismiss);
  EXPECT_EQ(TrakDialActive, 0);
}

// Offline snapshots are named by the start of the window shown, however it came: taken of the
// trend at start-up and again after OPEN read a trend of another hour, both are kept (the
// second replaced the first, both named by a time only a zoom or a scroll set).
TEST_F(CurveWatchPointer, SnapshotsOfTrendsOpenedOneAfterTheOther) {
  _HTimeStamp = 0;
  ASSERT_NO_FATAL_FAILURE(Open());
  TrakRec* flow = g_->tracks[0];
  ts::TempDir root;
  ASSERT_EQ(system(("mkdir -p " + (root / "Formats")).c_str()), 0);
  snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root.path().c_str());
  // The same trend two hours earlier, as another trend file.
  const RtrvParams shown = *g_->rtrv[0], trends = Trend->rtrv;
  for (RtrvParams* w : {g_->rtrv[0], &Trend->rtrv}) {
    w->window_start = w->list_start = t0_ - 7200;
    w->window_stop = w->list_stop = t0_ - 3600;
  }
  ASSERT_EQ(write_trend_file((root / "Formats/Earlier").c_str()), 1) << PW_err_msg;
  *g_->rtrv[0] = shown;
  Trend->rtrv = trends;
  redraw_whole_trend();  // as at start-up
  ts::TempDir snaps;
  snprintf(SnapFullName, sizeof SnapFullName, "%s/Tr[0]", snaps.path().c_str());
  TrackMenu(flow, "7");
  ts::TempDir run;
  ASSERT_EQ(system(("mkdir -p " + (run / "Pict")).c_str()), 0);
  ts::WriteFile(run / "Pict/Qvfile_select_window.wgtd",
                ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/toolkit/pict/Qvfile_select_window.wgtd"));
  const std::string run_dir = PW_Run_Dir;
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", run.path().c_str());
  Choose("OPEN", "Qvfile_select_window", [](PtWidget_t* w) {
    PtWidget_t* files = PtTestFind(w, "file_select");
    for (int row = 1; row < 20 && strcmp(PtTestText(PtTestFind(w, "file_select_name")), "Earlier"); ++row)
      PtTestSelect(files, row);
    PtTestClick(PtTestFind(w, "file_select_apply"));
  });
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", run_dir.c_str());
  ASSERT_STREQ(TrendName, "Earlier");
  g_ = Trend->plot->graphs[0];
  ASSERT_DOUBLE_EQ(g_->rtrv[0]->list_start, t0_ - 7200);
  TrackMenu(g_->tracks[0], "7");
  auto name = [](double at) {
    const time_t t = static_cast<time_t>(at);
    struct tm tm {};
    localtime_r(&t, &tm);
    char text[64];
    snprintf(text, sizeof text, "Tr[0]%d%02d%02d_%02d%02d%02d.bmp", tm.tm_year - 100,
             tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return std::string(text);
  };
  std::vector<std::string> files;
  if (DIR* dir = opendir(snaps.path().c_str())) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') files.push_back(e->d_name);
    closedir(dir);
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{name(t0_ - 7200), name(t0_)}));
}

TEST_F(CurveWatchPointer, GraphMenuNumbersTheTracksWithAField) {
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    ASSERT_GT(Make("HOT", Image(1, kHist).text(68, "Hot water")), 0);
    // A description holding the list's delimiters is listed whole, its item with its tag.
    ASSERT_GT(Make("COLD", Image(1, kHist).text(68, Utf8ToCp866("Cold (in); #2|a!").c_str())), 0);
    set_track_defaults(&g_->tracks[1], 0, 0, 1, 3, 0);  // no field
    Track(2, "HOT", 3);
    Track(3, "COLD", 3);
  }));
  struct Case {
    const char* item;
    int track;
  } cases[] = {{" 2: Hot water", 2}, {" 3: Cold [in], №2/a ", 3}};
  for (const Case& c : cases) {
    uint8_t before[4];
    for (int k = 0; k < 4; ++k) before[k] = g_->tracks[k]->state;
    Answer({{c.item, nullptr, false}, {nullptr, "0", false}},
           [&] { graph_add_dial(TrendWidget, nullptr, g_); });
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ((g_->tracks[k]->state ^ before[k]) & TRS_VISIBLE, k == c.track ? TRS_VISIBLE : 0)
          << c.item << ": track " << k;
  }
}

// A track whose legend is turned off keeps the box it had where another legend now stands: a
// click on that legend is the shown track's, and its menu acts on it.
TEST_F(CurveWatchPointer, AClickOnALegendIsTheTrackShownThere) {
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    for (const char* name : {"F2", "F3", "F4"}) ASSERT_GT(Make(name, Image(1, kHist).text(68, name)), 0);
    Track(1, "F2", 3);
    Track(2, "F3", 3);
    Track(3, "F4", 3);
  }));
  ASSERT_GT(Qvbuild_font_list(nullptr), 0) << "the legends take their fonts' height";
  // Maximized: room for the legends in two columns.
  const PhDim_t maximized{900, 700};
  PtSetResource(TrendWindow, Pt_ARG_DIM, &maximized, 0);
  PtTestWindowEvent(TrendWindow, Ph_WM_MAX, 0);
  PtTestWait(20);
  const PhArea_t first = g_->tracks[0]->legend_box;
  ASSERT_GT(first.size.h, 0);
  const PhArea_t second = g_->tracks[1]->legend_box;
  ASSERT_EQ(second.pos.y, first.pos.y) << "legends in two columns";
  ASSERT_GT(second.pos.x, first.pos.x);
  g_->tracks[0]->flags &= static_cast<uint8_t>(~TRK_LEGEND);
  set_plot_areas(Trend->plot);
  redraw_whole_trend();
  // A place of track 2's legend now within the box track 1's legend had.
  const PhArea_t& now = g_->tracks[1]->legend_box;
  const PhPoint_t at{static_cast<short>(std::max(now.pos.x, first.pos.x) + 5),
                     static_cast<short>(std::max(now.pos.y, first.pos.y) + 1)};
  auto within = [&](const PhArea_t& a) {
    return at.x < a.pos.x + a.size.w && at.y < a.pos.y + a.size.h;
  };
  ASSERT_TRUE(within(now) && within(first)) << "track 2's legend where track 1's was";
  uint8_t before[4];
  for (int k = 0; k < 4; ++k) before[k] = g_->tracks[k]->state;
  Answer({{nullptr, "0", false}}, [&] {
    PtTestClickAt(TrendWidget, at.x, at.y, Ph_BUTTON_SELECT, 1);
  });
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ((g_->tracks[k]->state ^ before[k]) & TRS_VISIBLE, k == 1 ? TRS_VISIBLE : 0)
        << "track " << k;
}

// Notes in *seen that the graph menu listed FLOW, chooses it and closes its track menu.
int FlowMenu(void* seen, unsigned) {
  // Its clicks process events, this timer's next tick too: not again inside itself.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  if (TrakAddMenu && PtMenuIsUp(TrakAddMenu)) {
    PtTestClick(QvFindTaggedItem(TrakAddMenu, "CANCEL", 0));
  } else if (PtWidget_t* item = PtTestFind(nullptr, " 1: Flow")) {
    *static_cast<bool*>(seen) = true;
    PtTestClick(item);
  }
  return Pt_CONTINUE;
}

TEST_F(CurveWatchPointer, AReloadedTrendForgetsTheLastPress) {
  ASSERT_NO_FATAL_FAILURE(Open());
  snprintf(Trend->plot->description.text, sizeof Trend->plot->description.text, "Flow");
  redraw_whole_trend();
  const PhArea_t& d = g_->data[0];
  PtTestClickAt(TrendWidget, d.pos.x + 20, d.pos.y + 20, Ph_BUTTON_SELECT, 1);  // the graph kept
  // Before a reload a press on the description opens the kept graph's menu.
  bool before = false;
  const unsigned answer = PtAppAddTimer(20, 20, FlowMenu, &before);
  Trend->plot->description.area = PhArea_t{{150, 2}, {100, 12}};
  PtTestClickAt(TrendWidget, 200, 8, Ph_BUTTON_SELECT, 1);
  PtTestWait(60);
  PtAppRemoveTimer(answer);
  EXPECT_TRUE(before);
  PtTestClickAt(TrendWidget, d.pos.x + 20, d.pos.y + 20, Ph_BUTTON_SELECT, 1);
  ts::TempDir dir;
  ASSERT_TRUE(write_trend_file((dir / "Flow").c_str())) << PW_err_msg;
  ASSERT_TRUE(read_trend_file((dir / "Flow").c_str())) << PW_err_msg;
  Trnd_ptr = Trend;
  g_ = Trend->plot->graphs[0];
  redraw_whole_trend();
  // A press on the plot description would open the menu of the graph kept: it is gone.
  bool menu = false;
  const unsigned timer = PtAppAddTimer(20, 20, FlowMenu, &menu);
  PhArea_t& text = Trend->plot->description.area;
  text = PhArea_t{{150, 2}, {100, 12}};
  PtTestClickAt(TrendWidget, text.pos.x + text.size.w / 2, text.pos.y + text.size.h / 2, Ph_BUTTON_SELECT, 1);
  PtTestWait(60);
  PtAppRemoveTimer(timer);
  EXPECT_FALSE(menu);
}

// The axis dialog: from the axis menu's first item on an axis whose track has fitted lines, and
// at once from a click on another axis; each time for that axis, closed by Cancel.
TEST_F(CurveWatchPointer, AxisDialogFromTheAxisMenuAndFromAClick) {
  ASSERT_NO_FATAL_FAILURE(Open());
  TrakRec* t = g_->tracks[0];
  t->flags |= TRK_LINE_FIT | TRK_OWN_LINE_FIT;
  t->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
  redraw_whole_trend();
  static int shown = 0;
  shown = 0;
  auto cancel = [](void*, unsigned) -> int {
    PtWidget_t* w = ApGetWidgetPtr(nullptr, "axis_dialog");
    if (w && PtTestIsVisible(w) && shown == 0) {
      shown = 1;
      PtTestClick(PtTestFind(w, "axis_cancel"));
    }
    return Pt_CONTINUE;
  };
  auto centre = [](const AxisRec* a) {
    return PhPoint_t{static_cast<short>(a->area.pos.x + a->area.size.w / 2),
                     static_cast<short>(a->area.pos.y + a->area.size.h / 2)};
  };
  AxisRec* fitted = g_->axes[2];
  ASSERT_TRUE(fitted && fitted->kind == 0);
  const PhPoint_t on_fitted = centre(fitted);
  unsigned timer = PtAppAddTimer(20, 20, cancel, nullptr);
  Answer({{"Параметры оси...", nullptr, false}},
         [&] { PtTestClickAt(TrendWidget, on_fitted.x, on_fitted.y, Ph_BUTTON_SELECT, 1); });
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(Gr_ptr, g_);

  AxisRec* other = nullptr;
  for (AxisRec* a : g_->axes)
    if (a && a != fitted && a->area.size.w > 0 && a->area.size.h > 0) other = a;
  ASSERT_NE(other, nullptr);
  shown = 0;
  const PhPoint_t on_other = centre(other);
  PtTestClickAt(TrendWidget, on_other.x, on_other.y, Ph_BUTTON_SELECT, 1);
  PtTestWait(50);
  PtAppRemoveTimer(timer);
  EXPECT_EQ(shown, 1);
}

TEST_F(CurveWatchPointer, FittedLinesFromTheAxisMenu) {
  int slope = 0, slope_slot = 0;
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    ASSERT_GT(slope = Make("SLOPE", Image(1)), 0);
    slope_slot = Assign(Selection(1, "SLOPE"));
  }));
  TrakRec* t = g_->tracks[0];
  t->flags |= TRK_LINE_FIT | TRK_OWN_LINE_FIT;
  t->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
  t->line_fit->lines[1].links[0] = static_cast<int16_t>(slope_slot);  // line 2's slope
  redraw_whole_trend();
  AxisRec* axis = g_->axes[2];
  ASSERT_TRUE(axis && axis->kind == 0);
  const PhPoint_t on_axis{static_cast<short>(axis->area.pos.x + axis->area.size.w / 2),
                          static_cast<short>(axis->area.pos.y + axis->area.size.h / 2)};
  auto axis_menu = [&](const char* item) {
    Answer({{item, nullptr, false}},
           [&] { PtTestClickAt(TrendWidget, on_axis.x, on_axis.y, Ph_BUTTON_SELECT, 1); });
  };
  // LFIT_1: line 1 current, a definition started.
  axis_menu("Задать линию 2");
  LineFitStruct* lf = t->line_fit;
  EXPECT_EQ(lf->current, 1);
  EXPECT_EQ(g_->line_fit_state[0], 1);
  EXPECT_TRUE(t->flags & TRK_FIT_RESULTS);
  EXPECT_EQ(lf->lines[1].flags0 & 0x07, 0x02);
  // A drag defines it.
  const PhArea_t& d = g_->data[0];
  Drag(PhPoint_t{static_cast<short>(d.pos.x + 10), static_cast<short>(d.pos.y + d.size.h - 10)},
       PhPoint_t{static_cast<short>(d.pos.x + d.size.w - 10), static_cast<short>(d.pos.y + 10)});
  EXPECT_TRUE(lf->lines[1].flags0 & 0x01);
  EXPECT_EQ(g_->line_fit_state[0], 0);
  EXPECT_GT(lf->lines[1].slope, 0) << "rising to the right";
  EXPECT_DOUBLE_EQ(ReadNumeric(kServer, slope), lf->lines[1].slope) << "the linked record";
  // LFIT_ with all lines (from a list of another installation) does nothing.
  {
    ts::TempDir run;
    ASSERT_EQ(system(("mkdir -p " + (run / "Dial/CurveWatch")).c_str()), 0);
    char cp[64];
    unc_to_cp866("Все линии", cp, sizeof cp);
    ts::WriteFile(run / "Dial/CurveWatch/axis_edit.dial", std::string(cp) + "|LFIT_32768\n");
    char saved[sizeof PW_Run_Dir];
    snprintf(saved, sizeof saved, "%s", PW_Run_Dir);
    snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", run.path().c_str());
    const uint8_t flags = t->flags;
    axis_menu("Все линии");
    EXPECT_EQ(lf->current, 1);
    EXPECT_EQ(g_->line_fit_state[0], 0);
    EXPECT_EQ(t->flags, flags);
    EXPECT_TRUE(lf->lines[1].flags0 & 0x01);
    snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", saved);
  }
  // LDEL_ with all lines deletes them.
  axis_menu("Удалить все линии");
  for (const FittedLine& l : lf->lines) EXPECT_FALSE(l.flags0 & 0x01);
  // A result window made 5 x 5 is 20 x 20.
  t->flags |= TRK_FIT_RESULTS;
  lf->results = PhArea_t{{static_cast<short>(d.pos.x + 20), static_cast<short>(d.pos.y + 20)}, {40, 30}};
  const PhPoint_t corner{static_cast<short>(d.pos.x + 20 + 40 - 3), static_cast<short>(d.pos.y + 20 + 30 - 3)};
  Drag(corner, PhPoint_t{static_cast<short>(corner.x - 35), static_cast<short>(corner.y - 25)});
  EXPECT_EQ(lf->results.size.w, 20);
  EXPECT_EQ(lf->results.size.h, 20);
  EXPECT_EQ(lf->results.pos.x, d.pos.x + 20) << "a resize keeps the corner";
}

// A fitted line's result linked to a record whose value the operator holds: nothing is written
// (and no event tells of a write), and the user is told why in words.
TEST_F(CurveWatchPointer, AResultForAHeldRecordIsRefusedInWords) {
  int slope = 0, slope_slot = 0;
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    ASSERT_GT(slope = Make("SLOPE", Image(1, 0x40).f64(12, 3)), 0);
    slope_slot = Assign(Selection(1, "SLOPE"));
  }));
  ASSERT_TRUE(OperatorEventsStart(kServer));
  TrakRec* t = g_->tracks[0];
  t->flags |= TRK_LINE_FIT | TRK_OWN_LINE_FIT;
  t->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
  t->line_fit->lines[0].links[0] = static_cast<int16_t>(slope_slot);
  redraw_whole_trend();
  AxisRec* axis = g_->axes[2];
  const PhPoint_t on_axis{static_cast<short>(axis->area.pos.x + axis->area.size.w / 2),
                          static_cast<short>(axis->area.pos.y + axis->area.size.h / 2)};
  Answer({{"Задать линию 1", nullptr, false}},
         [&] { PtTestClickAt(TrendWidget, on_axis.x, on_axis.y, Ph_BUTTON_SELECT, 1); });
  const PhArea_t& d = g_->data[0];
  gBoxes.clear();
  const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  Drag(PhPoint_t{static_cast<short>(d.pos.x + 10), static_cast<short>(d.pos.y + d.size.h - 10)},
       PhPoint_t{static_cast<short>(d.pos.x + d.size.w - 10), static_cast<short>(d.pos.y + 10)});
  PtAppRemoveTimer(answer);
  EXPECT_GT(t->line_fit->lines[0].slope, 0) << "the line is drawn";
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("удерживается"), std::string::npos) << gBoxes[0];
  EXPECT_DOUBLE_EQ(ReadNumeric(kServer, slope), 3) << "nothing written";
  EXPECT_TRUE(OperatorEvents(kServer).empty());
}

// A results window resized past its own left and top edges is the window the outline showed,
// turned over its corner, never some 65500 pixels wide: its size, reckoned from the corners as
// the drag reported them, went negative and wrapped.
TEST_F(CurveWatchPointer, AResultsWindowResizedPastItsCornerTurnsOver) {
  ASSERT_NO_FATAL_FAILURE(Open());
  TrakRec* t = g_->tracks[0];
  t->flags |= TRK_LINE_FIT | TRK_OWN_LINE_FIT | TRK_FIT_RESULTS;
  t->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
  LineFitStruct* lf = t->line_fit;
  const PhArea_t& d = g_->data[0];
  const short x = static_cast<short>(d.pos.x + 80), y = static_cast<short>(d.pos.y + 60);
  const struct {
    const char* name;
    short dx, dy;
    PhArea_t after;
  } drags[] = {
      // The right and bottom edges to 31 and 21 pixels left of and above the corner.
      {"past both", -70, -50, {{static_cast<short>(x - 31), static_cast<short>(y - 21)}, {32, 22}}},
      {"past the left", -70, 10, {{static_cast<short>(x - 31), y}, {32, 40}}},
      {"past the top", 10, -50, {{x, static_cast<short>(y - 21)}, {50, 22}}},
      // Just past: no smaller than 20 x 20 either way.
      {"just past", -45, -35, {{static_cast<short>(x - 6), static_cast<short>(y - 6)}, {20, 20}}},
  };
  for (const auto& drag : drags) {
    SCOPED_TRACE(drag.name);
    lf->results = PhArea_t{{x, y}, {40, 30}};
    redraw_whole_trend();
    const PhPoint_t corner{static_cast<short>(x + 40 - 3), static_cast<short>(y + 30 - 3)};
    Drag(corner, PhPoint_t{static_cast<short>(corner.x + drag.dx), static_cast<short>(corner.y + drag.dy)});
    EXPECT_EQ(lf->results.pos.x, drag.after.pos.x);
    EXPECT_EQ(lf->results.pos.y, drag.after.pos.y);
    EXPECT_EQ(lf->results.size.w, drag.after.size.w);
    EXPECT_EQ(lf->results.size.h, drag.after.size.h);
  }
}

// A line defined again from the axis menu is that line, defined anew: the other lines keep their
// fits and the values they wrote to their linked records. Deleting the line first made line 1
// current, so the drag overwrote line 1 and wrote its slope, and the line chosen stayed deleted
// and "being defined".
TEST_F(CurveWatchPointer, ALineDefinedAgainLeavesTheOthers) {
  int slope[2] = {}, slot[2] = {};
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    for (int i = 0; i < 2; ++i) {
      const std::string name = "SLOPE" + std::to_string(i + 1);
      ASSERT_GT(slope[i] = Make(name.c_str(), Image(1)), 0);
      slot[i] = Assign(Selection(1, name.c_str()));
    }
  }));
  TrakRec* t = g_->tracks[0];
  t->flags |= TRK_LINE_FIT | TRK_OWN_LINE_FIT;
  t->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
  LineFitStruct* lf = t->line_fit;
  for (int i = 0; i < 2; ++i) lf->lines[i].links[0] = static_cast<int16_t>(slot[i]);
  redraw_whole_trend();
  AxisRec* axis = g_->axes[2];
  ASSERT_TRUE(axis && axis->kind == 0);
  const PhPoint_t on_axis{static_cast<short>(axis->area.pos.x + axis->area.size.w / 2),
                          static_cast<short>(axis->area.pos.y + axis->area.size.h / 2)};
  const PhArea_t& d = g_->data[0];
  const short left = static_cast<short>(d.pos.x + 10), right = static_cast<short>(d.pos.x + d.size.w - 10);
  const short top = static_cast<short>(d.pos.y + 10), bottom = static_cast<short>(d.pos.y + d.size.h - 10);
  const short middle = static_cast<short>(d.pos.y + d.size.h / 2);
  auto choose = [&](int n) {
    const std::string item = "Задать линию " + std::to_string(n);
    Answer({{item.c_str(), nullptr, false}},
           [&] { PtTestClickAt(TrendWidget, on_axis.x, on_axis.y, Ph_BUTTON_SELECT, 1); });
  };
  choose(1);
  Drag(PhPoint_t{left, bottom}, PhPoint_t{right, top});
  choose(2);
  // Falling, from the right: clear of the results window, which shows at the upper left.
  Drag(PhPoint_t{right, bottom}, PhPoint_t{left, top});
  const FittedLine first = lf->lines[0];
  ASSERT_TRUE(first.flags0 & 0x01);
  ASSERT_GT(first.slope, 0);
  ASSERT_LT(lf->lines[1].slope, 0);
  ASSERT_DOUBLE_EQ(ReadNumeric(kServer, slope[0]), first.slope);
  ASSERT_DOUBLE_EQ(ReadNumeric(kServer, slope[1]), lf->lines[1].slope);

  // Line 2 again: it is the one being defined, line 1 untouched.
  choose(2);
  EXPECT_EQ(lf->current, 1);
  EXPECT_EQ(g_->line_fit_state[0], 1);
  EXPECT_EQ(lf->lines[1].flags0 & 0x07, 0x02);
  EXPECT_EQ(lf->lines[0].flags0, first.flags0);
  Drag(PhPoint_t{left, bottom}, PhPoint_t{right, middle});
  EXPECT_EQ(g_->line_fit_state[0], 0);
  EXPECT_TRUE(lf->lines[1].flags0 & 0x01) << "line 2 defined";
  EXPECT_GT(lf->lines[1].slope, 0) << "rising now";
  EXPECT_LT(lf->lines[1].slope, first.slope) << "less steep than line 1";
  EXPECT_EQ(lf->lines[0].flags0, first.flags0);
  EXPECT_DOUBLE_EQ(lf->lines[0].slope, first.slope) << "line 1 kept";
  EXPECT_EQ(memcmp(lf->lines[0].p1, first.p1, sizeof first.p1), 0);
  EXPECT_EQ(memcmp(lf->lines[0].p2, first.p2, sizeof first.p2), 0);
  EXPECT_DOUBLE_EQ(ReadNumeric(kServer, slope[0]), first.slope) << "line 1's record kept";
  EXPECT_DOUBLE_EQ(ReadNumeric(kServer, slope[1]), lf->lines[1].slope) << "line 2's record";
}

// A line deleted from the axis menu while another is being defined leaves that definition
// pending, made by the next drag; the line being defined deleted, alone or with all the lines,
// ends the definition: the next drag makes nothing and writes nothing. The delete made line 1
// current with the definition still on, so the drag overwrote line 1, deleted or not, and wrote
// its slope to line 1's record.
TEST_F(CurveWatchPointer, ADeleteWhileALineIsBeingDefined) {
  int slope[3] = {}, slot[3] = {};
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    for (int i = 0; i < 3; ++i) {
      const std::string name = "SLOPE" + std::to_string(i + 1);
      ASSERT_GT(slope[i] = Make(name.c_str(), Image(1)), 0);
      slot[i] = Assign(Selection(1, name.c_str()));
    }
  }));
  TrakRec* t = g_->tracks[0];
  t->flags |= TRK_LINE_FIT | TRK_OWN_LINE_FIT;
  t->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
  LineFitStruct* lf = t->line_fit;
  for (int i = 0; i < 3; ++i) lf->lines[i].links[0] = static_cast<int16_t>(slot[i]);
  redraw_whole_trend();
  AxisRec* axis = g_->axes[2];
  ASSERT_TRUE(axis && axis->kind == 0);
  const PhPoint_t on_axis{static_cast<short>(axis->area.pos.x + axis->area.size.w / 2),
                          static_cast<short>(axis->area.pos.y + axis->area.size.h / 2)};
  const PhArea_t& d = g_->data[0];
  const short left = static_cast<short>(d.pos.x + 10), right = static_cast<short>(d.pos.x + d.size.w - 10);
  const short top = static_cast<short>(d.pos.y + 10), bottom = static_cast<short>(d.pos.y + d.size.h - 10);
  auto axis_menu = [&](const std::string& item) {
    Answer({{item.c_str(), nullptr, false}},
           [&] { PtTestClickAt(TrendWidget, on_axis.x, on_axis.y, Ph_BUTTON_SELECT, 1); });
  };
  const struct {
    const char* name;
    int defined;  // the line chosen to be defined, 1..3
    const char* deleted;
    bool pending;  // after the delete
  } cases[] = {
      {"a line never defined deleted", 3, "Удалить линию 2", true},
      {"a defined line deleted", 2, "Удалить линию 1", true},
      {"the line being defined deleted", 3, "Удалить линию 3", false},
      {"all lines deleted", 2, "Удалить все линии", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Line 1 defined, rising, and written to its record.
    axis_menu("Удалить все линии");
    axis_menu("Задать линию 1");
    Drag(PhPoint_t{left, bottom}, PhPoint_t{right, top});
    ASSERT_TRUE(lf->lines[0].flags0 & 0x01);
    ASSERT_GT(lf->lines[0].slope, 0);
    ASSERT_DOUBLE_EQ(ReadNumeric(kServer, slope[0]), lf->lines[0].slope);

    const int k = c.defined - 1;
    axis_menu("Задать линию " + std::to_string(c.defined));
    ASSERT_EQ(g_->line_fit_state[0], 1);
    axis_menu(c.deleted);
    EXPECT_EQ(g_->line_fit_state[0], c.pending ? 1 : 0);
    if (c.pending) {
      EXPECT_EQ(lf->current, k) << "the line chosen stays the one being defined";
      EXPECT_EQ(lf->lines[k].flags0 & 0x07, 0x02);
    } else {
      EXPECT_EQ(lf->lines[k].flags0 & 0x03, 0) << "neither defined nor being defined";
    }
    FittedLine was[3];
    double written[3];
    for (int i = 0; i < 3; ++i) {
      was[i] = lf->lines[i];
      written[i] = ReadNumeric(kServer, slope[i]);
    }
    // Falling, from the right: clear of the results window, which shows at the upper left.
    Drag(PhPoint_t{right, bottom}, PhPoint_t{left, top});
    EXPECT_EQ(g_->line_fit_state[0], 0);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("line " + std::to_string(i + 1));
      if (c.pending && i == k) {
        EXPECT_TRUE(lf->lines[i].flags0 & 0x01) << "defined by the drag";
        EXPECT_LT(lf->lines[i].slope, 0);
        EXPECT_DOUBLE_EQ(ReadNumeric(kServer, slope[i]), lf->lines[i].slope);
        continue;
      }
      EXPECT_EQ(lf->lines[i].flags0, was[i].flags0);
      EXPECT_DOUBLE_EQ(lf->lines[i].slope, was[i].slope);
      EXPECT_DOUBLE_EQ(ReadNumeric(kServer, slope[i]), written[i]) << "its record kept";
    }
  }
}

// A results window moved or resized while a line is being defined only moves or resizes: the
// definition stays pending, made later from its own press and drag. The window's drag made the
// line from the stale start point and the window's corner and wrote it to the plant.
TEST_F(CurveWatchPointer, AResultsWindowDraggedWhileALineIsPendingDefinesNothing) {
  int slope = 0, slope_slot = 0;
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    ASSERT_GT(slope = Make("SLOPE", Image(1)), 0);
    slope_slot = Assign(Selection(1, "SLOPE"));
  }));
  TrakRec* t = g_->tracks[0];
  t->flags |= TRK_LINE_FIT | TRK_OWN_LINE_FIT | TRK_FIT_RESULTS;
  t->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
  LineFitStruct* lf = t->line_fit;
  lf->lines[0].links[0] = static_cast<int16_t>(slope_slot);
  const PhArea_t& d = g_->data[0];
  lf->results = PhArea_t{{static_cast<short>(d.pos.x + 20), static_cast<short>(d.pos.y + 20)}, {40, 30}};
  redraw_whole_trend();
  AxisRec* axis = g_->axes[2];
  ASSERT_TRUE(axis && axis->kind == 0);
  const PhPoint_t on_axis{static_cast<short>(axis->area.pos.x + axis->area.size.w / 2),
                          static_cast<short>(axis->area.pos.y + axis->area.size.h / 2)};
  Answer({{"Задать линию 1", nullptr, false}},
         [&] { PtTestClickAt(TrendWidget, on_axis.x, on_axis.y, Ph_BUTTON_SELECT, 1); });
  ASSERT_EQ(g_->line_fit_state[0], 1);
  const struct {
    const char* name;
    PhPoint_t at;  // from the window's corner
    short dx, dy;
    PhArea_t after;  // from the window's corner
  } drags[] = {
      {"moved", {10, 10}, 30, 20, {{30, 20}, {40, 30}}},
      {"resized", {37, 27}, 15, 10, {{0, 0}, {55, 40}}},
  };
  for (const auto& drag : drags) {
    SCOPED_TRACE(drag.name);
    const PhArea_t was = lf->results;
    const PhPoint_t from{static_cast<short>(was.pos.x + drag.at.x), static_cast<short>(was.pos.y + drag.at.y)};
    Drag(from, PhPoint_t{static_cast<short>(from.x + drag.dx), static_cast<short>(from.y + drag.dy)});
    EXPECT_EQ(lf->results.pos.x, was.pos.x + drag.after.pos.x);
    EXPECT_EQ(lf->results.pos.y, was.pos.y + drag.after.pos.y);
    EXPECT_EQ(lf->results.size.w, drag.after.size.w);
    EXPECT_EQ(lf->results.size.h, drag.after.size.h);
    EXPECT_EQ(g_->line_fit_state[0], 1) << "still pending";
    EXPECT_EQ(lf->lines[0].flags0 & 0x07, 0x02) << "being defined, not defined";
    EXPECT_EQ(ReadNumeric(kServer, slope), 0) << "nothing written";
  }
  // The definition pending is made by its own press and drag.
  Drag(PhPoint_t{static_cast<short>(d.pos.x + 10), static_cast<short>(d.pos.y + d.size.h - 10)},
       PhPoint_t{static_cast<short>(d.pos.x + d.size.w - 10), static_cast<short>(d.pos.y + 10)});
  EXPECT_EQ(g_->line_fit_state[0], 0);
  EXPECT_TRUE(lf->lines[0].flags0 & 0x01);
  EXPECT_GT(lf->lines[0].slope, 0) << "rising to the right";
  EXPECT_DOUBLE_EQ(ReadNumeric(kServer, slope), lf->lines[0].slope);
}

// What the operator changes with the pointer that the trend file keeps is asked about before
// Open or Quit loses it: a fitted line chosen from the axis menu, its definition dragged, its
// results window moved, the lines deleted, a track's alarm lines switched from its menu. Saved
// since, or nothing the file keeps changed, nothing is asked: a track hidden is shown again in
// every trend opened, so hiding it is no work to lose. These went without a question.
TEST_F(CurveWatchPointer, PointerChangesTheFileKeepsAreAskedAbout) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ts::TempDir root;
  ASSERT_EQ(system(("mkdir -p " + (root / "Formats")).c_str()), 0);
  snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root.path().c_str());
  snprintf(TrendName, sizeof TrendName, "Flow");
  TrakRec* t = g_->tracks[0];
  t->flags |= TRK_LINE_FIT | TRK_OWN_LINE_FIT;
  t->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
  const PhArea_t& d = g_->data[0];
  t->line_fit->results = PhArea_t{{static_cast<short>(d.pos.x + 20), static_cast<short>(d.pos.y + 20)}, {40, 30}};
  ASSERT_GT(Qvbuild_font_list(nullptr), 0) << "the legends' fonts, as the program has them";
  redraw_whole_trend();
  AxisRec* axis = g_->axes[2];
  ASSERT_TRUE(axis && axis->kind == 0);
  const PhPoint_t on_axis{static_cast<short>(axis->area.pos.x + axis->area.size.w / 2),
                          static_cast<short>(axis->area.pos.y + axis->area.size.h / 2)};
  const PhArea_t& box = t->legend_box;
  ASSERT_GT(box.size.w, 4);
  ASSERT_GT(box.size.h, 4);
  const PhPoint_t on_legend{static_cast<short>(box.pos.x + box.size.w / 2),
                            static_cast<short>(box.pos.y + box.size.h / 2)};
  auto axis_menu = [&](const char* item) {
    Answer({{item, nullptr, false}},
           [&] { PtTestClickAt(TrendWidget, on_axis.x, on_axis.y, Ph_BUTTON_SELECT, 1); });
  };
  auto track_menu = [&](const char* tag) {
    Answer({{nullptr, tag, false}},
           [&] { PtTestClickAt(TrendWidget, on_legend.x, on_legend.y, Ph_BUTTON_SELECT, 1); });
  };
  // The question's text, answered with Cancel; "" when none was asked.
  auto asked = [](const std::function<void()>& action) {
    std::string text;
    qvtest::Operator op{"message", [&text](PtWidget_t* message) {
                          text = PtTestText(message);
                          PtTestClick(PtTestFind(PtGetWindow(message), "btn3"));
                        }};
    const unsigned timer = PtAppAddTimer(20, 20, qvtest::Act, &op);
    action();
    PtTestWait(100);
    PtAppRemoveTimer(timer);
    return text;
  };
  auto open = [this] { Choose("OPEN"); };
  const struct {
    const char* name;
    std::function<void()> act;
    bool asks;
  } steps[] = {
      {"nothing done", [] {}, false},
      {"LFIT_", [&] { axis_menu("Задать линию 2"); }, true},
      {"the line defined",
       [&] {
         Drag(PhPoint_t{static_cast<short>(d.pos.x + 10), static_cast<short>(d.pos.y + d.size.h - 10)},
              PhPoint_t{static_cast<short>(d.pos.x + d.size.w - 10), static_cast<short>(d.pos.y + 10)});
         EXPECT_TRUE(t->line_fit->lines[1].flags0 & 0x01);
       },
       true},
      {"the results window moved",
       [&] {
         const PhArea_t was = t->line_fit->results;
         const PhPoint_t inside{static_cast<short>(was.pos.x + 10), static_cast<short>(was.pos.y + 10)};
         Drag(inside, PhPoint_t{static_cast<short>(inside.x - 5), static_cast<short>(inside.y + 30)});
         EXPECT_EQ(t->line_fit->results.pos.y, was.pos.y + 30);
         EXPECT_EQ(t->line_fit->results.size.w, was.size.w);
       },
       true},
      {"the results window dropped where it was",
       [&] {
         const PhArea_t& was = t->line_fit->results;
         const PhPoint_t inside{static_cast<short>(was.pos.x + 10), static_cast<short>(was.pos.y + 10)};
         Drag(inside, inside);
       },
       false},
      {"LDEL_",
       [&] {
         axis_menu("Удалить все линии");
         EXPECT_FALSE(t->line_fit->lines[1].flags0 & 0x01);
       },
       true},
      {"LDEL_ with none left", [&] { axis_menu("Удалить все линии"); }, false},
      {"alarm lines on", [&] { track_menu("1"); }, true},
      {"alarm lines off", [&] { track_menu("1"); }, true},
      {"the track hidden",
       [&] {
         track_menu("0");
         EXPECT_FALSE(t->state & TRS_VISIBLE);
       },
       false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    if (!step.asks) {
      EXPECT_EQ(asked(open), "");
      continue;
    }
    // Open first: unasked, Quit would end the test program.
    const std::string question = asked(open);
    EXPECT_NE(question.find("Flow"), std::string::npos) << question;
    if (question.empty()) continue;
    EXPECT_NE(asked([this] { Choose("QUIT"); }), "");
    Choose("SAVE");
    EXPECT_EQ(asked(open), "") << "saved since";
  }
}

// A line being defined when another trend is opened is forgotten, even where the trend opened
// after that one holds its graph and track where the first trend's were: a press and drag in
// the data of the trend shown then defines no line of the first trend's track, freed.
TEST_F(CurveWatchPointer, ALineBeingDefinedIsForgottenWithItsTrend) {
  ASSERT_NO_FATAL_FAILURE(Open());
  TrakRec* t = g_->tracks[0];
  t->flags |= TRK_LINE_FIT | TRK_OWN_LINE_FIT;
  t->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
  redraw_whole_trend();
  AxisRec* axis = g_->axes[2];
  ASSERT_TRUE(axis && axis->kind == 0);
  const PhPoint_t on_axis{static_cast<short>(axis->area.pos.x + axis->area.size.w / 2),
                          static_cast<short>(axis->area.pos.y + axis->area.size.h / 2)};
  ts::TempDir dir;
  ASSERT_TRUE(write_trend_file((dir / "Flow").c_str())) << PW_err_msg;
  Answer({{"Задать линию 2", nullptr, false}},
         [&] { PtTestClickAt(TrendWidget, on_axis.x, on_axis.y, Ph_BUTTON_SELECT, 1); });
  ASSERT_EQ(g_->line_fit_state[0], 1);
  // Saved while the line is being defined; opened twice.
  ASSERT_TRUE(write_trend_file((dir / "Pending").c_str())) << PW_err_msg;
  const GraphRec* first_graph = g_;
  const TrakRec* first_track = t;
  ASSERT_TRUE(read_trend_file((dir / "Flow").c_str())) << PW_err_msg;
  ASSERT_TRUE(read_trend_file((dir / "Pending").c_str())) << PW_err_msg;
  Trnd_ptr = Trend;
  g_ = Trend->plot->graphs[0];
  // (The allocator gives the freed places to the next records of their sizes: the trend opened
  // last has its graph and track where the first one's were.)
  if (g_ != first_graph || g_->tracks[0] != first_track) printf("another place: not shown\n");
  ASSERT_EQ(g_->line_fit_state[0], 1) << "saved in the file";
  redraw_whole_trend();
  const PhArea_t& d = g_->data[0];
  Drag(PhPoint_t{static_cast<short>(d.pos.x + 10), static_cast<short>(d.pos.y + d.size.h - 10)},
       PhPoint_t{static_cast<short>(d.pos.x + d.size.w - 10), static_cast<short>(d.pos.y + 10)});
  for (const FittedLine& l : g_->tracks[0]->line_fit->lines) EXPECT_FALSE(l.flags0 & 0x01);
}

// Where two fitted lines meet goes to the pair's links by their meaning, whichever way the graph
// stands: the first link the independent value (a time here), the second the dependent one, each
// through its own field. On a graph with its independent axis vertical the pair, kept in screen
// order, went the other way round: the time's record got the flow and the flow's the time.
class FittedLinesMeet : public CurveWatchPointer, public ::testing::WithParamInterface<int> {};

TEST_P(FittedLinesMeet, EachLinkOfTheMeetingPointGetsTheValueItNames) {
  const int orientation = GetParam();
  int meet[2] = {}, slot[2] = {};
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    // The time's record in seconds, as the clock; the flow's without units, as FLOW.
    ASSERT_GT(meet[0] = Make("MEET_TIME", Image(1).text(288, Utf8ToCp866("с").c_str())), 0);
    ASSERT_GT(meet[1] = Make("MEET_FLOW", Image(1)), 0);
    slot[0] = Assign(Selection(1, "MEET_TIME"));
    slot[1] = Assign(Selection(1, "MEET_FLOW"));
    g_->orientation = static_cast<uint8_t>(orientation);
    g_->scroll = orientation ? 3 : 0;
    TrakRec* t = g_->tracks[0];
    t->orientation = g_->orientation;
    t->scroll = g_->scroll;
  }));
  TrakRec* t = g_->tracks[0];
  t->flags |= TRK_LINE_FIT | TRK_OWN_LINE_FIT;
  t->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
  LineFitStruct* lf = t->line_fit;
  lf->links[5] = static_cast<int16_t>(slot[0]);  // lines 1 and 2 meet: when
  lf->links[6] = static_cast<int16_t>(slot[1]);  // and at what flow
  redraw_whole_trend();
  AxisRec* axis = g_->axes[2];
  ASSERT_TRUE(axis && axis->kind == 0);
  const PhPoint_t on_axis{static_cast<short>(axis->area.pos.x + axis->area.size.w / 2),
                          static_cast<short>(axis->area.pos.y + axis->area.size.h / 2)};
  const PhArea_t& d = g_->data[0];
  const short left = static_cast<short>(d.pos.x + 10), right = static_cast<short>(d.pos.x + d.size.w - 10);
  const short top = static_cast<short>(d.pos.y + 10), bottom = static_cast<short>(d.pos.y + d.size.h - 10);
  auto define = [&](int n, PhPoint_t from, PhPoint_t to) {
    const std::string item = "Задать линию " + std::to_string(n);
    Answer({{item.c_str(), nullptr, false}},
           [&] { PtTestClickAt(TrendWidget, on_axis.x, on_axis.y, Ph_BUTTON_SELECT, 1); });
    Drag(from, to);
  };
  // The two diagonals of the data area, from below (clear of the results window, at the upper
  // left): they cross in its middle.
  gBoxes.clear();
  const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  define(1, PhPoint_t{left, bottom}, PhPoint_t{right, top});
  define(2, PhPoint_t{right, bottom}, PhPoint_t{left, top});
  PtAppRemoveTimer(answer);
  for (const std::string& box : gBoxes) ADD_FAILURE() << box;
  const FittedLine& a = lf->lines[0];
  const FittedLine& b = lf->lines[1];
  ASSERT_TRUE((a.flags0 & 0x01) && (b.flags0 & 0x01));
  ASSERT_GT(std::fabs(a.slope - b.slope), 0) << "the lines cross";
  const double when = ReadNumeric(kServer, meet[0]), flow = ReadNumeric(kServer, meet[1]);
  // A time inside the hour shown, and the flow both lines have then, inside the flow's scale.
  EXPECT_GT(when, t->independent.eff_min);
  EXPECT_LT(when, t->independent.eff_max);
  EXPECT_NEAR(flow, a.intercept + a.slope * when, 1e-6);
  EXPECT_NEAR(flow, b.intercept + b.slope * when, 1e-6);
  EXPECT_GT(flow, t->dependent.eff_min);
  EXPECT_LT(flow, t->dependent.eff_max);
}

INSTANTIATE_TEST_SUITE_P(Orientation, FittedLinesMeet, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return p.param ? std::string("IndependentVertical")
                                          : std::string("IndependentHorizontal");
                         });

// A result refused while the others are written is told with its reason: the later writes
// cleared the text, and the operator got a box with nothing in it.
TEST_F(CurveWatchPointer, AResultRefusedAmongOthersIsToldWithItsReason) {
  int flow_rec = 0, slot[2] = {};
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    // The time's record without units: a time in seconds does not go into it.
    ASSERT_GT(Make("MEET_TIME", Image(1)), 0);
    ASSERT_GT(flow_rec = Make("MEET_FLOW", Image(1)), 0);
    slot[0] = Assign(Selection(1, "MEET_TIME"));
    slot[1] = Assign(Selection(1, "MEET_FLOW"));
  }));
  TrakRec* t = g_->tracks[0];
  t->flags |= TRK_LINE_FIT | TRK_OWN_LINE_FIT;
  t->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
  LineFitStruct* lf = t->line_fit;
  lf->links[5] = static_cast<int16_t>(slot[0]);
  lf->links[6] = static_cast<int16_t>(slot[1]);
  redraw_whole_trend();
  AxisRec* axis = g_->axes[2];
  const PhPoint_t on_axis{static_cast<short>(axis->area.pos.x + axis->area.size.w / 2),
                          static_cast<short>(axis->area.pos.y + axis->area.size.h / 2)};
  const PhArea_t& d = g_->data[0];
  const short left = static_cast<short>(d.pos.x + 10), right = static_cast<short>(d.pos.x + d.size.w - 10);
  const short top = static_cast<short>(d.pos.y + 10), bottom = static_cast<short>(d.pos.y + d.size.h - 10);
  gBoxes.clear();
  const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  for (int n : {1, 2}) {
    const std::string item = "Задать линию " + std::to_string(n);
    Answer({{item.c_str(), nullptr, false}},
           [&] { PtTestClickAt(TrendWidget, on_axis.x, on_axis.y, Ph_BUTTON_SELECT, 1); });
    if (n == 1) Drag(PhPoint_t{left, bottom}, PhPoint_t{right, top});
    else Drag(PhPoint_t{right, bottom}, PhPoint_t{left, top});
  }
  PtAppRemoveTimer(answer);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("не преобразуются"), std::string::npos) << "[" << gBoxes[0] << "]";
  EXPECT_NE(ReadNumeric(kServer, flow_rec), 0) << "the flow written still";
}

// A fitted line's results go into the plant's records only for the user logged in at the node
// when the line is made, who may: a barred user or nobody writes nothing, and is told.
class RightsAtTheAction : public CurveWatchPointer {
 protected:
  void TearDown() override {
    set_trend_change_right(-1, 0);
    CurveWatchPointer::TearDown();
  }
};

TEST_F(RightsAtTheAction, FittedLineResultsAreWrittenForTheUserLoggedInNow) {
  int slope = 0, slope_slot = 0, level = 0;
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    ASSERT_GT(slope = Make("SLOPE", Image(1)), 0);
    slope_slot = Assign(Selection(1, "SLOPE"));
    ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
    for (uint32_t functions : {kUserBarTrends, 0u}) {
      UserRecord u{};
      strcpy(u.name, functions ? "op" : "eng");
      strcpy(u.password, "pw");
      memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
      u.functions = functions;
      ASSERT_EQ(AddUserAM(&u, 0x25, nullptr), 1);
    }
  }));
  set_trend_change_right(1, kUserBarTrends);  // as the start-up sets it
  TrakRec* t = g_->tracks[0];
  t->flags |= TRK_LINE_FIT | TRK_OWN_LINE_FIT;
  t->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
  for (FittedLine& l : t->line_fit->lines) l.links[0] = static_cast<int16_t>(slope_slot);
  redraw_whole_trend();
  AxisRec* axis = g_->axes[2];
  const PhPoint_t on_axis{static_cast<short>(axis->area.pos.x + axis->area.size.w / 2),
                          static_cast<short>(axis->area.pos.y + axis->area.size.h / 2)};
  const PhArea_t& d = g_->data[0];
  // Line n defined by a drag; its slope.
  auto fit = [&](int n) {
    const std::string item = "Задать линию " + std::to_string(n);
    Answer({{item.c_str(), nullptr, false}},
           [&] { PtTestClickAt(TrendWidget, on_axis.x, on_axis.y, Ph_BUTTON_SELECT, 1); });
    Drag(PhPoint_t{static_cast<short>(d.pos.x + 10), static_cast<short>(d.pos.y + d.size.h - 10)},
         PhPoint_t{static_cast<short>(d.pos.x + d.size.w - 10), static_cast<short>(d.pos.y + 10)});
    return t->line_fit->lines[n - 1].slope;
  };
  // The barred user logged in at the node since the window opened: the line is drawn, its
  // result not written, and the user is told.
  ASSERT_EQ(LoginAM("op", "pw", 0, &level, nullptr), 1);
  gBoxes.clear();
  const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  EXPECT_GT(fit(1), 0) << "the line is drawn";
  PtAppRemoveTimer(answer);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("Недостаточно прав"), std::string::npos) << gBoxes[0];
  EXPECT_EQ(ReadNumeric(kServer, slope), 0) << "nothing written";
  // Nobody logged in: no change either.
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  EXPECT_EQ(trend_user_may_change(), 0);
  // A user who may: written.
  ASSERT_EQ(LoginAM("eng", "pw", 0, &level, nullptr), 1);
  const double written = fit(2);
  EXPECT_GT(written, 0);
  EXPECT_DOUBLE_EQ(ReadNumeric(kServer, slope), written);
}

// An annotation's text goes into the plant's text record only for the user logged in at the
// node when it is applied: a barred user writes nothing and is told.
TEST_F(RightsAtTheAction, AnAnnotationIsWrittenForTheUserLoggedInNow) {
  int level = 0;
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    ASSERT_GT(Make("NOTE", Image(3, kHist)), 0);
    const int flow = static_cast<int>(DbGetIndex("PLANT", 1, "FLOW") & 0xFFFF);
    ASSERT_NO_FATAL_FAILURE(FeedHour(flow, "FLOW", [](int) { return 50.0; }));
    TrakRec* t = g_->tracks[0];
    t->slots[1] = static_cast<int16_t>(Assign(Selection(3, "NOTE")));
    t->slot_kind[0] = 1;
    ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
    for (uint32_t functions : {kUserBarTrends, 0u}) {
      UserRecord u{};
      strcpy(u.name, functions ? "op" : "eng");
      strcpy(u.password, "pw");
      memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
      u.functions = functions;
      ASSERT_EQ(AddUserAM(&u, 0x25, nullptr), 1);
    }
  }));
  set_trend_change_right(1, kUserBarTrends);  // as the start-up sets it
  install_trend_program_hooks();
  redraw_whole_trend();
  Choose("ANOTATE");
  const PhArea_t& d = g_->data[0];
  const PhPoint_t at{static_cast<short>(d.pos.x + d.size.w / 2), static_cast<short>(d.pos.y + d.size.h / 2)};
  ReadInfo* note = Trend->readinfos[g_->tracks[0]->slots[1] - 1];
  char want[16];
  unc_to_cp866("Пуск", want, sizeof want);
  auto shown = [&] {
    for (uint32_t j = 0; j < note->values[0].filled; ++j) {
      const ReadElement& e = note->values[0].array[j];
      if (e.text && (e.flags & 1) && strcmp(e.text, want) == 0) return true;
    }
    return false;
  };
  auto annotate = [&] {
    qvtest::Operator op{"anotate_dialog", [](PtWidget_t* w) {
                          PtTestType(PtTestFind(w, "anot_text"), "Пуск");
                          PtTestClick(PtTestFind(w, "anot_apply"));
                        }};
    const unsigned timer = PtAppAddTimer(20, 20, qvtest::Act, &op);
    Drag(at, at);
    PtAppRemoveTimer(timer);
    EXPECT_TRUE(op.done);
  };
  ASSERT_EQ(LoginAM("op", "pw", 0, &level, nullptr), 1);
  gBoxes.clear();
  const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  annotate();
  PtAppRemoveTimer(answer);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("Недостаточно прав"), std::string::npos) << gBoxes[0];
  redraw_whole_trend();
  EXPECT_FALSE(shown()) << "written";
  ASSERT_EQ(LoginAM("eng", "pw", 0, &level, nullptr), 1);
  annotate();
  EXPECT_TRUE(ts::WaitUntil([&] {
    redraw_whole_trend();
    return shown();
  }, 10000));
  Choose("ANOTATE");
}

TEST_F(CurveWatchPointer, TheTrendOfOnePoint) {
  int temp = 0, pump = 0, note = 0;
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    temp = Make("TEMP", Image(1, kHist).text(288, "degC").f64(328, -10).f64(336, 150).f64(376, 120).u32(416, 0xFF0000));
    pump = Make("PUMP", Image(2, kHist).u16(290, 2));
    note = Make("NOTE", Image(3));
    ASSERT_EQ(Assign(Selection(1, "FLOW")), 3) << "the template's point";
  }));
  ASSERT_GT(temp, 0);
  ASSERT_GT(pump, 0);
  ASSERT_GT(note, 0);
  ts::TempDir dir;
  ASSERT_EQ(system(("mkdir -p " + (dir / "default") + " " + (dir / "Formats")).c_str()), 0);
  g_->tracks[0]->dependent.user_min = 0;
  g_->tracks[0]->dependent.user_max = 1;
  // The template's label made from its point's name, as CurveSmith makes it.
  generate_label(g_->tracks[0]->label.text, trend_slot_field(Trend->fields, 3), nullptr);
  const std::string template_legend = g_->tracks[0]->legend.text;
  ASSERT_TRUE(write_trend_file((dir / "default/Dummy").c_str())) << PW_err_msg;
  ASSERT_TRUE(write_trend_file((dir / ("Formats/" + std::to_string(temp))).c_str())) << PW_err_msg;
  snprintf(PointServer, sizeof PointServer, "%s", kServer);
  struct Case {
    const char* name;
    int index;
    std::string file;
    const char* record;
    const char* title;
    double min, max;
    int major;
    double limit;  // alarm line 1, 0: no lines
  } cases[] = {
      {"numeric", temp, "default/Dummy", "TEMP", "TEMP, degC", -10, 150, 4, 120},
      {"logical of 2 bits", pump, "default/Dummy", "PUMP", "PUMP", -1, 4, 5, 0},
      {"text", note, "default/Dummy", "NOTE", "NOTE", 0, 1, -1, 0},
      {"its own file", temp, "Formats/" + std::to_string(temp), "TEMP", "TEMP, degC", 0, 1, 4, 120},
  };
  for (const Case& c : cases) {
    PointIndex = c.index;
    ASSERT_TRUE(read_trend_file((dir / c.file).c_str())) << c.name << ": " << PW_err_msg;
    Trnd_ptr = Trend;
    patch_new_pars();
    GraphRec* g = Trend->plot->graphs[0];
    TrakRec* t = g->tracks[0];
    EXPECT_EQ(t->slots[0], 3) << c.name;
    EXPECT_STREQ(t->legend.text, c.record) << c.name;
    EXPECT_STREQ(t->label.text, c.record) << c.name;
    EXPECT_STREQ(g->axes[2]->title.text, c.title) << c.name;
    EXPECT_EQ(std::string(TrendName), std::string("PLANT : ") + c.record) << c.name;
    EXPECT_DOUBLE_EQ(t->dependent.user_min, c.min) << c.name;
    EXPECT_DOUBLE_EQ(t->dependent.user_max, c.max) << c.name;
    if (c.major >= 0) EXPECT_EQ(g->axes[2]->major, c.major) << c.name;
    const QvField* f = trend_slot_field(Trend->fields, 3);
    ASSERT_TRUE(f && f->dbinfo) << c.name;
    EXPECT_EQ(f->dbinfo->db_index, c.index) << c.name;
    EXPECT_STREQ(f->rec_name, c.record) << c.name;
    if (c.limit) {
      ASSERT_TRUE(t->alarm_lines[0]) << c.name;
      EXPECT_DOUBLE_EQ(static_cast<TrakAlarmLine*>(t->alarm_lines[0])->limit, c.limit) << c.name;
      EXPECT_STREQ(f->units, "degC") << c.name;
      const std::string line = alarm_line_text(t, f, c.limit);
      EXPECT_EQ(line.rfind(std::string(c.record) + " ", 0), 0u) << c.name << ": " << line;
    } else {
      EXPECT_FALSE(t->alarm_lines[0]) << c.name;
    }
  }
  EXPECT_STREQ(trend_slot_field(Trend->fields, 3)->units, "degC");
  // Without -J the index is the attached server's, which the slot then names.
  PointServer[0] = '\0';
  PointIndex = temp;
  ASSERT_TRUE(read_trend_file((dir / "default/Dummy").c_str())) << PW_err_msg;
  Trnd_ptr = Trend;
  patch_new_pars();
  const QvField* f = trend_slot_field(Trend->fields, 3);
  ASSERT_TRUE(f && f->dbinfo && f->readinfo);
  EXPECT_STREQ(f->dbinfo->server, kServer);
  EXPECT_STREQ(f->readinfo->server, kServer);
  TrakRec* t = Trend->plot->graphs[0]->tracks[0];
  ASSERT_TRUE(t->alarm_lines[0]);
  EXPECT_DOUBLE_EQ(static_cast<TrakAlarmLine*>(t->alarm_lines[0])->limit, 120) << "found on it by name";
  // A point that is not there leaves the template as it is.
  PointIndex = 999;
  ASSERT_TRUE(read_trend_file((dir / "default/Dummy").c_str()));
  Trnd_ptr = Trend;
  EXPECT_EQ(Trend->plot->graphs[0]->tracks[0]->legend.text, template_legend);
}

TEST_F(CurveWatchPointer, AveragingStaysOutOfSavedTrends) {
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    ASSERT_GT(Make("HOT", Image(1, kHist)), 0);
    Track(1, "HOT", 3);
  }));
  patch_new_pars();
  TrakRec* averaged = g_->tracks[0];
  TrakRec* plain = g_->tracks[1];
  averaged->style = 2;
  plain->style = 3;
  TrackMenu(averaged, "3");  // hourly averages
  auto* avg = static_cast<AvgInfo*>(averaged->averaging);
  ASSERT_TRUE(avg);
  EXPECT_TRUE(averaged->state & TRS_AVERAGING);
  EXPECT_EQ(avg->saved_style, 2);
  EXPECT_EQ(avg->flags & (AVG_CODE_MASK | AVG_SET_PERIOD), (1 << 1) | AVG_SET_PERIOD);
  averaged->style = 7;  // as the averaged curve is drawn
  const uint8_t states[2] = {averaged->state, plain->state};
  ts::TempDir dir;
  ASSERT_TRUE(write_trend_file((dir / "Avg").c_str())) << PW_err_msg;
  EXPECT_EQ(averaged->state, states[0]);
  EXPECT_EQ(averaged->style, 7);
  EXPECT_EQ(plain->state, states[1]);
  EXPECT_EQ(plain->style, 3);
  ASSERT_TRUE(read_trend_file((dir / "Avg").c_str())) << PW_err_msg;
  Trnd_ptr = Trend;
  g_ = Trend->plot->graphs[0];
  EXPECT_FALSE(g_->tracks[0]->state & TRS_AVERAGING);
  EXPECT_EQ(g_->tracks[0]->style, 2) << "as before averaging";
  EXPECT_FALSE(g_->tracks[1]->state & TRS_AVERAGING);
  EXPECT_EQ(g_->tracks[1]->style, 3);
  // Averaging ended from the menu: the style back.
  patch_new_pars();
  g_->tracks[0]->style = 2;
  TrackMenu(g_->tracks[0], "4");
  g_->tracks[0]->style = 9;
  TrackMenu(g_->tracks[0], "2");
  EXPECT_EQ(g_->tracks[0]->style, 2);
  EXPECT_FALSE(g_->tracks[0]->state & TRS_AVERAGING);
  EXPECT_EQ(static_cast<AvgInfo*>(g_->tracks[0]->averaging)->flags & AVG_CODE_MASK, 0);
}

// Hourly averages from the track menu over a window widened past the periods the averaging
// block holds: the track is blank and the reason told. Averaging turned off from the menu shows
// the window's samples at once; turned on again over the same window, it is told again.
int CountNotices(void* told, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  if (PtWidget_t* message = PtTestFind(nullptr, "message"); message && PtTestIsVisible(message)) {
    ++*static_cast<int*>(told);
    PtTestClick(PtTestFind(nullptr, "btn1"));
  }
  return Pt_CONTINUE;
}

TEST_F(CurveWatchPointer, AveragingOverAWindowTooLongAndOffAgain) {
  ASSERT_NO_FATAL_FAILURE(Open());
  patch_new_pars();
  TrakRec* t = g_->tracks[0];
  t->style = 2;
  const int flow = trend_slot_field(Trend->fields, t->slots[0])->dbinfo->db_index;
  constexpr double kDay = 86400;
  // A sample a day over the quarter before and the last hour's.
  for (int d = 90; d >= 1; d -= 10) ASSERT_EQ(Feed(flow, t0_ - d * kDay, 10 + d % 3 * 40), 1);
  FeedHour(flow, "FLOW", [](int j) { return 20.0 + j % 2 * 60; });
  int told = 0;
  const unsigned answer = PtAppAddTimer(20, 20, CountNotices, &told);
  auto ink = [&] {
    PtTestWait(50);
    const Shot shot(TrendWidget);
    const PhArea_t& a = g_->data[0];
    int n = 0;
    for (int y = a.pos.y; y < a.pos.y + a.size.h; ++y)
      for (int x = a.pos.x; x < a.pos.x + a.size.w; ++x) n += shot.At(x, y) == (t->colour & 0xFFFFFF);
    return n;
  };
  auto quarter = [&] {
    Window(t0_ + 3600 - 91 * kDay, t0_ + 3600, 60, 0x01);
    redraw_whole_trend();
  };
  TrackMenu(t, "3");  // hourly averages
  redraw_whole_trend();
  EXPECT_GT(ink(), 0) << "the hour's average";
  quarter();
  EXPECT_TRUE(ts::WaitUntil([&] { PtTestWait(20); return told > 0; }, 5000));
  EXPECT_EQ(told, 1);
  const auto* a = static_cast<const AvgInfo*>(t->averaging);
  EXPECT_TRUE(trak_shows_averages(t));
  EXPECT_EQ(a->count, 0u) << "no averages drawn over the quarter";
  const int blank = ink();  // (the axis in the track's colour)
  TrackMenu(t, "2");  // averaging off
  EXPECT_FALSE(t->state & TRS_AVERAGING);
  EXPECT_GT(t->pixels[0].count, 0);
  EXPECT_GT(ink(), blank + 20) << "the quarter's samples";
  told = 0;
  TrackMenu(t, "3");
  quarter();
  EXPECT_TRUE(ts::WaitUntil([&] { PtTestWait(20); return told > 0; }, 5000))
      << "asked anew over a window still too long: told again";
  EXPECT_EQ(a->count, 0u);
  EXPECT_EQ(ink(), blank);
  PtAppRemoveTimer(answer);
}

// A click on a scroll key steps the window and nothing else: the axis under the key opens no
// dialog.
int CloseAxisDialog(void* shown, unsigned) {
  if (PtWidget_t* w = ApGetWidgetPtr(nullptr, "axis_dialog"); w && PtTestIsVisible(w)) {
    *static_cast<bool*>(shown) = true;
    PtTestWindowClose(w);
  }
  return Pt_CONTINUE;
}

TEST_F(CurveWatchPointer, AScrollKeyStepsTheWindowAndOpensNoAxisDialog) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Window(t0_ - 7200, t0_ - 3600, 60, 0x01);
  redraw_whole_trend();
  bool shown = false;
  const unsigned guard = PtAppAddTimer(20, 20, CloseAxisDialog, &shown);
  for (const char* key : {"RB1", "LB2"}) {
    SCOPED_TRACE(key);
    const double before = g_->rtrv[0]->window_stop;
    ASSERT_EQ(PtTestClick(PtTestFind(nullptr, key)), 0);
    EXPECT_NE(g_->rtrv[0]->window_stop, before);
    EXPECT_FALSE(shown);
  }
  PtAppRemoveTimer(guard);
}

// Hourly averages of a window of the past scrolled forward with the scroll buttons, step by step
// within the current hour and over into the next: each step's averages are those of the same
// window averaged afresh (averaging off and on again). The current hour of a window of the past
// is completed from its history, which holds the samples a step brings into the window: they
// are not counted again.
TEST_F(CurveWatchPointer, AveragesScrolledForwardOfflineAreThoseOfTheWindowAfresh) {
  ASSERT_NO_FATAL_FAILURE(Open());
  patch_new_pars();
  TrakRec* t = g_->tracks[0];
  t->style = 2;
  const int flow = trend_slot_field(Trend->fields, t->slots[0])->dbinfo->db_index;
  // Three hours before the last one: 0 in the first half of each hour, 60 in the second.
  const double h = t0_ - 3 * 3600;
  for (int m = 0; m <= 180; ++m) ASSERT_EQ(Feed(flow, h + 60 * m, m % 60 < 30 ? 0 : 60), 1);
  ASSERT_TRUE(WaitStored("FLOW", h, h + 180 * 60, 181));
  Window(h + 600, h + 4200, 60, 0x01);
  redraw_whole_trend();
  TrackMenu(t, "3");  // hourly averages
  const auto* a = static_cast<const AvgInfo*>(t->averaging);
  auto curve = [&] {
    std::vector<double> values;
    for (uint32_t j = 0; j < a->values.filled; ++j) values.push_back(a->value_points[j].value);
    return values;
  };
  ASSERT_FALSE(curve().empty());
  const RtrvParams& w = *g_->rtrv[0];
  const double step = [&] {
    const double before = w.window_stop;
    EXPECT_EQ(PtTestClick(PtTestFind(nullptr, "RB1")), 0);
    return w.window_stop - before;
  }();
  ASSERT_GT(step, 0);
  ASSERT_LT(step, 1800);
  // Steps until the window's start has passed into the second hour and its end into the third.
  for (int k = 1; w.window_start <= h + 3600 + step; ++k) {
    SCOPED_TRACE(k);
    if (k > 1) ASSERT_EQ(PtTestClick(PtTestFind(nullptr, "RB1")), 0);
    ASSERT_DOUBLE_EQ(w.window_stop, h + 4200 + k * step);
    const std::vector<double> scrolled = curve();
    TrackMenu(t, "2");
    TrackMenu(t, "3");
    const std::vector<double> afresh = curve();
    ASSERT_EQ(scrolled.size(), afresh.size());
    ASSERT_FALSE(afresh.empty());
    for (size_t j = 0; j < afresh.size(); ++j) ASSERT_NEAR(scrolled[j], afresh[j], 1e-3) << j;
    EXPECT_NEAR(afresh[0], 30, 1) << "the whole first hour";
  }
}

TEST_F(CurveWatchPointer, NameRules) {
  ASSERT_NO_FATAL_FAILURE(Open());
  TrakRec* t = g_->tracks[0];
  t->flags |= TRK_LEGEND | TRK_AUTO_LEGEND;
  snprintf(t->legend.text, sizeof t->legend.text, "Flow");
  snprintf(g_->axes[2]->title.text, sizeof g_->axes[2]->title.text, "Flow axis");
  const int slot = t->slots[0];
  DbInfo* D = Trend->dbinfos[slot - 1];
  ReadInfo* R = Trend->readinfos[slot - 1];
  const DbInfo d0 = *D;
  const uint16_t r_index = R->db_index;
  ASSERT_GT(d0.db_index, 0);
  const std::string server = kServer;
  struct Case {
    const char* name;
    std::vector<std::string> servers, groups, records;
    const char* server_after;
    const char* group, *record, *legend, *title;
    bool indexes_kept;
  } cases[] = {
      {"none", {}, {}, {}, nullptr, "PLANT", "FLOW", "Flow", "Flow axis", true},
      {"a group rule", {}, {"PLANT,UNIT1"}, {}, nullptr, "UNIT1", "FLOW", "Flow", "Flow axis", false},
      {"a record rule", {}, {}, {"FLOW,FLOW2"}, nullptr, "PLANT", "FLOW2", "FLOW2", "FLOW2", true},
      {"rules in order", {}, {}, {"FLOW,AB", "AB,CD"}, nullptr, "PLANT", "CD", "CD", "CD", true},
      {"a server rule", {server + ",SRV2"}, {}, {}, "SRV2", "PLANT", "FLOW", "Flow", "Flow axis", true},
      // A rule that makes a name too long: the point is found by none, not left as it stood.
      {"a group too long", {}, {"PLANT,PLANT" + std::string(76, 'G')}, {}, nullptr, "", "", "Flow", "Flow axis", false},
      {"a record too long", {}, {}, {"*" + std::string(78, 'R')}, nullptr, "", "", "Flow", "Flow axis", false},
      {"a server too long", {server + ",SERVER_OF_THIRTEEN"}, {}, {}, nullptr, "", "", "Flow", "Flow axis", false},
      // The point is dropped whole: its legend is not made from a name it never takes.
      {"a later rule too long", {}, {}, {"FLOW,AB", "AB,AB" + std::string(79, 'X')}, nullptr, "", "", "Flow", "Flow axis", false},
  };
  for (const Case& c : cases) {
    *D = d0;
    R->db_index = r_index;
    snprintf(R->server, sizeof R->server, "%s", d0.server);
    snprintf(t->legend.text, sizeof t->legend.text, "Flow");
    snprintf(g_->axes[2]->title.text, sizeof g_->axes[2]->title.text, "Flow axis");
    // The option lists hold the newest rule first.
    std::vector<ClArgNode> nodes[3];
    const std::vector<std::string>* texts[3] = {&c.servers, &c.groups, &c.records};
    ClArgNode** heads[3] = {&SrvrPtrn, &GrpPtrn, &RecPtrn};
    for (int k = 0; k < 3; ++k) {
      nodes[k].resize(texts[k]->size());
      *heads[k] = nullptr;
      for (size_t i = 0; i < texts[k]->size(); ++i) {
        nodes[k][i] = ClArgNode{const_cast<char*>((*texts[k])[i].c_str()), *heads[k]};
        *heads[k] = &nodes[k][i];
      }
    }
    subst_name();
    EXPECT_STREQ(D->server, c.server_after ? c.server_after : d0.server) << c.name;
    EXPECT_STREQ(R->server, c.server_after ? c.server_after : d0.server) << c.name;
    EXPECT_STREQ(D->group, c.group) << c.name;
    EXPECT_STREQ(D->record, c.record) << c.name;
    EXPECT_STREQ(t->legend.text, c.legend) << c.name;
    EXPECT_STREQ(g_->axes[2]->title.text, c.title) << c.name;
    EXPECT_EQ(D->db_index == d0.db_index && R->db_index == r_index, c.indexes_kept) << c.name;
    EXPECT_EQ(LeGetU16(t->program_flags) >> 1, 0) << c.name;
    if (!c.record[0]) {
      EXPECT_EQ(get_ZarnDBInfo(D, nullptr, nullptr, 8, 0, 0, nullptr), nullptr) << c.name;
      EXPECT_EQ(R->db_index, 0) << c.name;
    }
    // Saving is refused while rules are given.
    ts::TempDir dir;
    const bool rules = SrvrPtrn || GrpPtrn || RecPtrn;
    EXPECT_EQ(write_trend_file((dir / "Named").c_str()) != 0, !rules) << c.name;
    EXPECT_EQ(ts::ReadFile(dir / "Named").empty(), rules) << c.name;
    SrvrPtrn = GrpPtrn = RecPtrn = nullptr;
  }
}

// A trend of the template plant opened for another with name rules: TEMP1 against LEVEL1, its
// legend made from the name and hidden, HEAT1 on the same axis with a legend and a label typed,
// line 1's slope linked to SLOPE1 and the X range's start to XMIN1; each record in PLANT and as
// <name>2 in PLANT2, all of them valued kUntouched.
class TemplatePlantTrend : public CurveWatchPointer {
 protected:
  static constexpr double kUntouched = -12345;
  enum { kTemp, kHeat, kLevel, kSlope, kXmin, kPoints };
  int index_[2][kPoints] = {};  // [plant][point]

  int Assign(int slot, const char* record) {
    DbSelectInfo s = Selection(1, record);
    return assign_data_structs(&s, slot, &Trend->used, 4, Trend->fields, Trend->dbinfos,
                               Trend->readinfos, Trend->count, TREND_POINTS);
  }
  // The trend written, the program's options given, the trend opened by the operator.
  void OpenWith(std::vector<const char*> options) {
    const char* const names[kPoints] = {"TEMP", "HEAT", "LEVEL", "SLOPE", "XMIN"};
    ASSERT_NO_FATAL_FAILURE(Open([&] {
      for (int p = 0; p < 2; ++p)
        for (int k = 0; k < kPoints; ++k) {
          Image image(1, kHist);
          image.f64(12, kUntouched).f64(336, 100);
          if (k == kTemp) image.f64(376, 95).u32(416, 0xFF0000);
          const std::string name = names[k] + std::to_string(p + 1);
          ASSERT_GT(index_[p][k] = MakeRecord(p ? "PLANT2" : "PLANT", 1, name.c_str(), image.d), 0);
        }
      ASSERT_EQ(Assign(g_->slots[0][1], "LEVEL1"), g_->slots[0][1]);
      g_->xy[0] = 1;
      set_scaling_info_from_db(&g_->scaling[0][1], Trend->dbinfos[g_->slots[0][1] - 1], 0);
      TrakRec* temp = g_->tracks[0];
      ASSERT_EQ(Assign(temp->slots[0], "TEMP1"), temp->slots[0]);
      temp->flags = static_cast<uint8_t>((temp->flags | TRK_AUTO_LEGEND) & ~TRK_LEGEND);
      generate_trak_legend_and_label(temp, Trend->fields[temp->slots[0] - 1]);
      TrakRec* heat = Track(1, "HEAT1", 3);
      heat->flags = static_cast<uint8_t>((heat->flags | TRK_LEGEND) & ~TRK_AUTO_LEGEND);
      snprintf(heat->legend.text, sizeof heat->legend.text, "Нагрев");
      snprintf(heat->label.text, sizeof heat->label.text, "Котёл");
      temp->flags |= TRK_LINE_FIT | TRK_OWN_LINE_FIT;
      temp->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
      temp->line_fit->lines[0].links[0] = static_cast<int16_t>(Assign(0, "SLOPE1"));
      temp->line_fit->links[1] = static_cast<int16_t>(Assign(0, "XMIN1"));
      AxisRec* axis = g_->axes[2];
      axis->flags |= AX_AUTO_TITLE;
      for (int i = 0; i < axis->ntracks; ++i)
        if (axis->tracks[i] == 1) axis->current = static_cast<int16_t>(i);  // TEMP1's axis
      update_graph_axis_array(g_, Trend->fields);
    }));
    ASSERT_EQ(system(("mkdir -p " + (root_ / "Formats")).c_str()), 0);
    snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root_.path().c_str());
    ASSERT_EQ(write_trend_file((root_ / "Formats/Plant").c_str()), 1) << PW_err_msg;
    options.insert(options.begin(), "CurveWatch");
    ASSERT_EQ(procargs(static_cast<int>(options.size()), const_cast<char**>(options.data()), cl_args,
                       CURVEWATCH_OPTIONS),
              0);
    ts::TempDir run;
    ASSERT_EQ(system(("mkdir -p " + (run / "Pict")).c_str()), 0);
    ts::WriteFile(run / "Pict/Qvfile_select_window.wgtd",
                  ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/toolkit/pict/Qvfile_select_window.wgtd"));
    const std::string run_dir = PW_Run_Dir;
    snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", run.path().c_str());
    Choose("OPEN", "Qvfile_select_window", [](PtWidget_t* w) {
      PtWidget_t* files = PtTestFind(w, "file_select");
      for (int row = 1; row < 20 && strcmp(PtTestText(PtTestFind(w, "file_select_name")), "Plant"); ++row)
        PtTestSelect(files, row);
      PtTestClick(PtTestFind(w, "file_select_apply"));
    });
    snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", run_dir.c_str());
    ASSERT_STREQ(TrendName, "Plant");
    g_ = Trend->plot->graphs[0];
    ASSERT_TRUE(g_->xy[0] && g_->tracks[0] && g_->tracks[1] && g_->tracks[0]->line_fit);
    redraw_whole_trend();
  }
  PhPoint_t OnAxis() const {
    const AxisRec* axis = g_->axes[2];
    return PhPoint_t{static_cast<short>(axis->area.pos.x + axis->area.size.w / 2),
                     static_cast<short>(axis->area.pos.y + axis->area.size.h / 2)};
  }
  // Line 1 defined from the axis menu by a drag across the data area.
  void FitLine1() {
    const PhPoint_t on_axis = OnAxis();
    Answer({{"Задать линию 1", nullptr, false}},
           [&] { PtTestClickAt(TrendWidget, on_axis.x, on_axis.y, Ph_BUTTON_SELECT, 1); });
    const PhArea_t& d = g_->data[0];
    Drag(PhPoint_t{static_cast<short>(d.pos.x + 10), static_cast<short>(d.pos.y + d.size.h - 10)},
         PhPoint_t{static_cast<short>(d.pos.x + d.size.w - 10), static_cast<short>(d.pos.y + 10)});
    EXPECT_TRUE(g_->tracks[0]->line_fit->lines[0].flags0 & 0x01) << "the line is defined";
  }
  double Value(int plant, int point) { return ReadNumeric(kServer, index_[plant][point]); }
  // The option lists procargs made, freed as the program's exit would free them.
  void TearDown() override {
    for (ClArgNode** head : {&SrvrPtrn, &GrpPtrn, &RecPtrn})
      while (ClArgNode* node = *head) {
        *head = node->next;
        free(node);
      }
    CurveWatchPointer::TearDown();
  }

  ts::TempDir root_;
};

// Every point the trend shows is the other plant's, the X point of its X-Y graph and the records
// its fitted line writes results into too, so nothing is written into the template plant; the
// legends, labels and titles made from the names name the points shown, and those the engineer
// typed stay.
TEST_F(TemplatePlantTrend, NameRulesReachEveryPointTheTrendShows) {
  ASSERT_NO_FATAL_FAILURE(OpenWith({"-G", "PLANT,PLANT2", "-R", "1,2"}));
  TrakRec* temp = g_->tracks[0];
  TrakRec* heat = g_->tracks[1];
  // The X values are plant 2's.
  const int x = g_->slots[0][1];
  EXPECT_STREQ(Trend->dbinfos[x - 1]->group, "PLANT2");
  EXPECT_STREQ(Trend->dbinfos[x - 1]->record, "LEVEL2");
  EXPECT_EQ(Trend->readinfos[x - 1]->db_index, index_[1][kLevel]);
  EXPECT_STREQ(g_->legend[0].text, "LEVEL2") << "the X legend";
  // What was made from TEMP1's name names TEMP2; what was typed stays.
  QvField* f = trend_slot_field(Trend->fields, temp->slots[0]);
  ASSERT_TRUE(f);
  EXPECT_STREQ(f->rec_name, "TEMP2");
  EXPECT_STREQ(temp->legend.text, "TEMP2") << "a hidden legend shown later";
  EXPECT_STREQ(temp->label.text, "TEMP2");
  EXPECT_STREQ(heat->legend.text, "Нагрев");
  EXPECT_STREQ(heat->label.text, "Котёл");
  ASSERT_TRUE(temp->alarm_lines[0]);
  const std::string line = alarm_line_text(temp, f, static_cast<TrakAlarmLine*>(temp->alarm_lines[0])->limit);
  EXPECT_EQ(line.rfind("TEMP2 95", 0), 0u) << line;

  // A line fitted: its results go into plant 2's records, none into the template plant's.
  FitLine1();
  const LineFitStruct* lf = temp->line_fit;
  EXPECT_DOUBLE_EQ(Value(1, kSlope), lf->lines[0].slope);
  EXPECT_DOUBLE_EQ(Value(1, kXmin), lf->result[0]);
  EXPECT_NE(Value(1, kSlope), kUntouched);
  EXPECT_EQ(Value(0, kSlope), kUntouched) << "SLOPE1 written";
  EXPECT_EQ(Value(0, kXmin), kUntouched) << "XMIN1 written";

  // OK in the axis dialog titles the axis anew from its tracks' names: plant 2's.
  AxisRec* axis = g_->axes[2];
  const PhPoint_t on_axis = OnAxis();
  qvtest::Operator ok{"axis_dialog", [](PtWidget_t* w) { PtTestClick(PtTestFind(w, "axis_apply")); }};
  const unsigned timer = PtAppAddTimer(20, 20, qvtest::Act, &ok);
  Answer({{"Параметры оси...", nullptr, false}},
         [&] { PtTestClickAt(TrendWidget, on_axis.x, on_axis.y, Ph_BUTTON_SELECT, 1); });
  PtAppRemoveTimer(timer);
  EXPECT_TRUE(ok.done);
  EXPECT_STREQ(axis->title.text, "TEMP2 / HEAT2");
  EXPECT_EQ(std::string(temp->legend.text).find("TEMP2"), 0u) << temp->legend.text;
  EXPECT_STREQ(temp->label.text, "TEMP2");
  EXPECT_STREQ(heat->legend.text, "Нагрев");
  EXPECT_STREQ(heat->label.text, "Котёл");
}

// A rule that makes a linked record's name too long leaves the link naming no record: the result
// goes into no plant's record, the template's neither, and the operator is told.
TEST_F(TemplatePlantTrend, AResultLinkTheRulesCannotNameWritesNothing) {
  const std::string too_long = "SLOPE," + std::string(80, 'S');
  ASSERT_NO_FATAL_FAILURE(OpenWith({"-G", "PLANT,PLANT2", "-R", "1,2", "-R", too_long.c_str()}));
  const int link = g_->tracks[0]->line_fit->lines[0].links[0];
  EXPECT_STREQ(Trend->dbinfos[link - 1]->record, "");
  gBoxes.clear();
  const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  FitLine1();
  PtAppRemoveTimer(answer);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("не задана запись"), std::string::npos) << gBoxes[0];
  for (int plant : {0, 1}) EXPECT_EQ(Value(plant, kSlope), kUntouched) << plant;
  EXPECT_EQ(Value(0, kXmin), kUntouched) << "XMIN1 written";
  EXPECT_NE(Value(1, kXmin), kUntouched) << "XMIN2 not written";
}

// Descriptions, record names and units come from the database in CP866; the trend's legends
// and titles hold UTF-8, which the drawing shows.
TEST_F(CurveWatchPointer, DatabaseTextsInTheirOwnLetters) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_GT(MakeRecord("UNIT1", 1, "FLOW",
                       Image(1, kHist)
                           .f64(336, 100)
                           .text(229, Utf8ToCp866("Расход пара").c_str())
                           .text(288, Utf8ToCp866("м3/ч").c_str())
                           .d),
            0);
  TrakRec* t = g_->tracks[0];
  t->flags |= TRK_LEGEND | TRK_AUTO_LEGEND;
  t->state |= 0x01;  // the legend follows the point's description
  DbInfo* D = Trend->dbinfos[t->slots[0] - 1];
  ClArgNode group{const_cast<char*>("PLANT,UNIT1"), nullptr};
  GrpPtrn = &group;
  subst_name();
  GrpPtrn = nullptr;
  EXPECT_STREQ(D->group, "UNIT1");
  EXPECT_STREQ(t->legend.text, "Расход пара");
  EXPECT_EQ(std::string(Trend->fields[t->slots[0] - 1]->units), Utf8ToCp866("м3/ч")) << "data";
  ClArgNode record{const_cast<char*>("FLOW,FLOW2"), nullptr};
  RecPtrn = &record;
  subst_name();
  RecPtrn = nullptr;
  EXPECT_STREQ(g_->axes[2]->title.text, "FLOW2, м3/ч");
}

}  // namespace
}  // namespace drivers_test
