// Blocking, window placement on the console the GUI layer reports, inner window sizes, the
// drag starters on a raw widget, and the geometry helpers.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvwindow.h"

namespace {

// An area is a position and a size, while a rectangle is two corners that both belong to it. So x
// 10 with width 5 ends at 10 + 5 - 1 = 14, and height 1 puts both corners on row 20. Each function
// returns the address of the area it was given, or null when that is null.
TEST(QvGeometry, AreasAndRectangles) {
  PhArea_t area{{10, 20}, {5, 1}};
  PhPoint_t ul{}, lr{};
  EXPECT_EQ(set_rect_from_area(&ul, &lr, nullptr, &area), &area);
  EXPECT_EQ(ul.x, 10);
  EXPECT_EQ(ul.y, 20);
  EXPECT_EQ(lr.x, 14);
  EXPECT_EQ(lr.y, 20);
  PhArea_t back{};
  EXPECT_EQ(set_area_from_rect(&ul, &lr, nullptr, &back), &back);
  EXPECT_EQ(back.pos.x, 10);
  EXPECT_EQ(back.pos.y, 20);
  EXPECT_EQ(back.size.w, 5);
  EXPECT_EQ(back.size.h, 1);

  // The offset moves the result without changing its size: 10 + 100 = 110 and 20 - 5 = 15, with
  // the width still 5.
  PhPoint_t offset{100, -5};
  set_area_from_rect(&ul, &lr, &offset, &back);
  EXPECT_EQ(back.pos.x, 110);
  EXPECT_EQ(back.pos.y, 15);
  EXPECT_EQ(back.size.w, 5);
  set_rect_from_area(nullptr, &lr, &offset, &area);  // either output may be missing
  EXPECT_EQ(lr.x, 114);
  EXPECT_EQ(lr.y, 15);
  EXPECT_EQ(set_rect_from_area(&ul, &lr, nullptr, nullptr), nullptr);
  EXPECT_EQ(set_area_from_rect(&ul, &lr, nullptr, nullptr), nullptr);
  // Corners turned over (as an edge dragged past the opposite one reports them) give the same
  // area, never a size wrapped round to some 65500.
  const struct {
    PhPoint_t ul, lr;
  } turned[] = {{{14, 20}, {10, 20}}, {{10, 20}, {14, 20}}};
  for (const auto& c : turned) {
    PhArea_t a{};
    set_area_from_rect(&c.ul, &c.lr, &offset, &a);
    EXPECT_EQ(a.pos.x, 110);
    EXPECT_EQ(a.pos.y, 15);
    EXPECT_EQ(a.size.w, 5);
    EXPECT_EQ(a.size.h, 1);
  }
  // Just the vertical order is turned over here. Each axis is sorted by itself, giving width 12 -
  // 10 + 1 = 3 and height 40 - 20 + 1 = 21.
  const PhPoint_t up{10, 40}, down{12, 20};
  set_area_from_rect(&up, &down, nullptr, &back);
  EXPECT_EQ(back.pos.x, 10);
  EXPECT_EQ(back.pos.y, 20);
  EXPECT_EQ(back.size.w, 3);
  EXPECT_EQ(back.size.h, 21);
  // The true width is 32767 + 32768 + 1 = 65536, one more than a 16-bit size can hold.
  const PhPoint_t far_left{-32768, 0}, far_right{32767, 0};
  set_area_from_rect(&far_left, &far_right, nullptr, &back);
  EXPECT_EQ(back.size.w, 0xFFFF) << "held at the largest, not wrapped to 0";

  // The area covers x 10 to 14 on row 20 alone, so x 15 and y 21 are the first values outside.
  const struct {
    PhPoint_t p;
    int in;
  } points[] = {{{10, 20}, 1}, {{14, 20}, 1}, {{15, 20}, 0}, {{9, 20}, 0}, {{10, 21}, 0}};
  for (const auto& c : points) EXPECT_EQ(is_point_in_area(&c.p, &area), c.in) << c.p.x << "," << c.p.y;
}

// The three tests differ in one case of the table, where b lies strictly inside a. In these cases
// overlap2 is 1 just when an end of a falls within b, so 0..10 against 3..4 gives 0, while the
// same intervals exchanged give 1.
TEST(QvGeometry, OneDimensionalOverlaps) {
  const struct {
    int a1, a2, b1, b2;
    int overlap2_, overlap_, overlap_1d;
  } cases[] = {
      {0, 10, 3, 4, 0, 1, 1},     // b inside a: only overlap and the 1-d test see it
      {3, 4, 0, 10, 1, 1, 1},
      {0, 10, 11, 20, 0, 0, 0},
      {0, 10, 10, 20, 1, 1, 1},   // touching intervals overlap
      {5, 15, 0, 10, 1, 1, 1},
      {-20, -10, -5, 5, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a1 << ".." << c.a2 << " / " << c.b1 << ".." << c.b2);
    EXPECT_EQ(overlap2(c.a1, c.a2, c.b1, c.b2), c.overlap2_);
    EXPECT_EQ(overlap(c.a1, c.a2, c.b1, c.b2), c.overlap_);
    EXPECT_EQ(Qvcheck_overlap_1d(c.a1, c.a2, c.b1, c.b2), c.overlap_1d);
    // The 1-d test takes each pair in either order.
    EXPECT_EQ(Qvcheck_overlap_1d(c.a2, c.a1, c.b2, c.b1), c.overlap_1d);
  }
  // The length of this interval does not fit in an int, so a test that subtracted the ends would
  // overflow.
  EXPECT_EQ(Qvcheck_overlap_1d(-2147483647 - 1, 2147483647, 0, 0), 1);

  // Both limits belong to the range and may come in either order.
  const struct {
    int p, l1, l2, in;
  } limits[] = {{5, 10, 0, 1}, {5, 0, 10, 1}, {0, 0, 10, 1}, {10, 10, 0, 1}, {11, 0, 10, 0}, {-1, 10, 0, 0}};
  for (const auto& c : limits) EXPECT_EQ(Qvcheck_point_limits(c.p, c.l1, c.l2), c.in) << c.p;
}

// Keeps the visible console, against which positions and sizes are measured, and a list of the
// windows to destroy. Window() adds to the list by itself; a test that calls PtCreateWidget for a
// top window must push it onto windows_ too.
class QvWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PtInit("qvwindow_test"), 0);
    // Asserted, because without the console rectangle the expected positions below would mean
    // nothing.
    ASSERT_EQ(PhWindowQueryVisible(Ph_QUERY_WORKSPACE, 0, PhInputGroup(nullptr), &console_), 0);
  }
  void TearDown() override {
    for (PtWidget_t* w : windows_)
      if (PtWidgetIsAlive(w)) PtDestroyWidget(w);
    PtProcessPending();
  }
  // A 200 x 100 window with only a border from the window manager (4 pixels each side).
  PtWidget_t* Window(int x, int y) {
    PhPoint_t pos{(short)x, (short)y};
    PhDim_t dim{200, 100};
    PtArg_t a[3];
    PtSetArg(&a[0], Pt_ARG_POS, &pos, 0);
    PtSetArg(&a[1], Pt_ARG_DIM, &dim, 0);
    // The full mask makes the value replace all the render flags, so border alone remains and the
    // frame size is known.
    PtSetArg(&a[2], Pt_ARG_WINDOW_RENDER_FLAGS, Ph_WM_RENDER_BORDER, ~0UL);
    PtWidget_t* w = PtCreateWidget(PtWindow, Pt_NO_PARENT, 3, a);
    windows_.push_back(w);
    return w;
  }
  static PhPoint_t Pos(PtWidget_t* w) {
    PhArea_t a{};
    PtWidgetArea(w, &a);
    return a.pos;
  }
  PhRect_t console_{};
  std::vector<PtWidget_t*> windows_;
};

TEST_F(QvWindowTest, BlockingRestoresFlagAndCursor) {
  EXPECT_EQ(QvBlockWidget(nullptr, Ph_CURSOR_WAIT), 0);
  QvUnblockWidget(nullptr, Ph_CURSOR_WAIT);  // nothing to do, no crash
  PtWidget_t* w = Window(10, 10);
  PtSetResource(w, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_CROSSHAIR, 0);
  // Blocking hands back the cursor that was set before. The caller must keep it and pass it to
  // QvUnblockWidget, which cannot otherwise be told what to restore.
  unsigned short before = QvBlockWidget(w, Ph_CURSOR_WAIT);
  EXPECT_EQ(before, Ph_CURSOR_CROSSHAIR);
  EXPECT_EQ(PtGetLong(w, Pt_ARG_CURSOR_TYPE), Ph_CURSOR_WAIT);
  EXPECT_TRUE(PtGetLong(w, Pt_ARG_FLAGS) & Pt_BLOCKED);
  EXPECT_TRUE(PtWidgetIsBlocked(w));
  QvUnblockWidget(w, before);
  EXPECT_EQ(PtGetLong(w, Pt_ARG_CURSOR_TYPE), Ph_CURSOR_CROSSHAIR);
  EXPECT_FALSE(PtGetLong(w, Pt_ARG_FLAGS) & Pt_BLOCKED);
}

TEST_F(QvWindowTest, WindowsStayOnTheVisibleConsole) {
  int left = 0, top = 0, right = 0, bottom = 0;
  PtFrameSize(Ph_WM_RENDER_BORDER, 0, &left, &top, &right, &bottom);
  ASSERT_EQ(left + right, 8);
  // The lower right corner still belongs to the console, hence the 1 added to the difference.
  const int room_w = console_.lr.x + 1 - console_.ul.x;
  const int room_h = console_.lr.y + 1 - console_.ul.y;

  // Passing the right and bottom edges: pushed left and up to end inside.
  PtWidget_t* w = Window(console_.lr.x - 100, console_.lr.y - 20);
  EXPECT_EQ(QvSetWindowPos(w, 0, 0), 1);
  // What has to fit is the outer width, 200 plus both sides of the frame, not the window's own
  // 200.
  EXPECT_EQ(Pos(w).x, console_.ul.x + room_w + 1 - (200 + left + right));
  EXPECT_EQ(Pos(w).y, console_.ul.y + room_h + 1 - (100 + top + bottom));

  // Left of and above the console: stays there.
  PtWidget_t* off = Window(console_.ul.x - 50, console_.ul.y - 30);
  EXPECT_EQ(QvKeepInView(off), 0);
  // Correction works for the right and bottom edges; a negative overhang on the left or top is
  // left as it was asked for.
  EXPECT_EQ(Pos(off).x, console_.ul.x - 50);
  EXPECT_EQ(Pos(off).y, console_.ul.y - 30);

  // Given no position: left to the window manager, which keeps it on the screen.
  PhDim_t dim{200, 100};
  PtArg_t a;
  PtSetArg(&a, Pt_ARG_DIM, &dim, 0);
  PtWidget_t* unplaced = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &a);
  windows_.push_back(unplaced);
  EXPECT_EQ(QvKeepInView(unplaced), 0);
  // The position resource must stay unset, since setting one would take the placing away from the
  // window manager.
  EXPECT_FALSE(PtWidgetHasResource(unplaced, Pt_ARG_POS));

  // Inside: not moved.
  PtWidget_t* in = Window(console_.ul.x + 20, console_.ul.y + 20);
  // The result is 1 even though the window does not move, so it is no sign of a correction.
  EXPECT_EQ(QvSetWindowPos(in, 0, 0), 1);
  EXPECT_EQ(Pos(in).x, console_.ul.x + 20);
  EXPECT_EQ(Pos(in).y, console_.ul.y + 20);

  // To the last pointer press.
  PtRealizeWidget(in);
  PtTestPress(in, 30, 40, Ph_BUTTON_SELECT);
  PtTestRelease(in, 30, 40, Ph_BUTTON_SELECT);
  // The press is read back from the GUI layer, so the test needs no conversion of 30, 40 into the
  // coordinates that QvSetWindowPos uses.
  PhPoint_t press = PtLastPointerPress();
  PtWidget_t* moved = Window(console_.ul.x, console_.ul.y);
  EXPECT_EQ(QvSetWindowPos(moved, 1, 0), 1);
  EXPECT_EQ(Pos(moved).x, press.x);
  EXPECT_EQ(Pos(moved).y, press.y);

  PhPoint_t p{5, 6};
  Qvset_pos_relative(&p, 0);
  EXPECT_EQ(p.x, 5 + console_.ul.x);
  EXPECT_EQ(p.y, 6 + console_.ul.y);
  // With the flag set, the point's old content is dropped and the last press takes its place; the
  // console's origin is added either way.
  Qvset_pos_relative(&p, 1);
  EXPECT_EQ(p.x, press.x + console_.ul.x);
  EXPECT_EQ(p.y, press.y + console_.ul.y);
}

TEST_F(QvWindowTest, InnerSizeTakesTheFrameOff) {
  PtWidget_t* w = Window(0, 0);
  PhDim_t dim{};
  // A width or height of 0 stands for the console's full extent, from which the 8 pixels of border
  // are then taken.
  EXPECT_EQ(QvCalcWindowDim(w, 0, 0, &dim), &dim);
  EXPECT_EQ(dim.w, console_.lr.x - console_.ul.x + 1 - 8);
  EXPECT_EQ(dim.h, console_.lr.y - console_.ul.y + 1 - 8);
  QvCalcWindowDim(w, 300, 6, &dim);
  // Each direction is handled by itself: 300 - 8 = 292, although the height of 6 is too small to
  // be reduced.
  EXPECT_EQ(dim.w, 292);
  EXPECT_EQ(dim.h, 6);  // no room for the frame: the size stays
  EXPECT_EQ(QvCalcWindowDim(nullptr, 300, 200, &dim), nullptr);
  EXPECT_EQ(QvCalcWindowDim(w, 300, 200, nullptr), nullptr);

  // A window that sets no render flags has the full frame (border and title).
  PhPoint_t pos{0, 0};
  PtArg_t a;
  PtSetArg(&a, Pt_ARG_POS, &pos, 0);
  PtWidget_t* plain = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &a);
  windows_.push_back(plain);
  int left = 0, top = 0, right = 0, bottom = 0;
  // The expected frame comes from PtFrameSize, so the title's height is not written into the test.
  PtFrameSize(0x73F0, 0, &left, &top, &right, &bottom);
  QvCalcWindowDim(plain, 400, 300, &dim);
  EXPECT_EQ(dim.w, 400 - left - right);
  EXPECT_EQ(dim.h, 300 - top - bottom);
}

// A drag starter run from the press in a raw widget; what it reports is kept.
struct Starter {
  int which = 0;  // 0 outline move, 1 outline stretch, 2 line end, 3 horizontal line, 4 vertical, 5 rubber band
  std::vector<unsigned short> subtypes;
  // Overwritten by each drag event, so after the release it holds the completion's rectangle.
  PhRect_t rect{};
};

// Runs inside the press event, where a drag has to begin, and starts the kind chosen by which. The
// outline kinds begin from a fixed rectangle covering x 20 to 59 and y 20 to 49; the others begin
// from the pointer's position.
int StartOnPress(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  auto* s = (Starter*)data;
  auto* pe = (PhPointerEvent_t*)PhGetData(info->event);
  PhArea_t bounds{{0, 0}, {200, 150}};
  PhArea_t outline{{20, 20}, {40, 30}};
  unsigned long rid = PtWidgetRid(w);
  // Stays -1 if which matches no case, so the check after the switch fails instead of passing
  // unnoticed.
  int rc = -1;
  switch (s->which) {
    case 0: rc = outline_move(rid, &bounds, &outline, 0, 1); break;
    case 1: rc = outline_move(rid, &bounds, &outline, 0, 0); break;
    case 2: rc = stretch_a_line(rid, &bounds, &pe->pos, 0); break;
    case 3: rc = line_drag(rid, &bounds, &pe->pos, 0, 1); break;
    case 4: rc = line_drag(rid, &bounds, &pe->pos, 0, 0); break;
    case 5: rc = rubber_band(rid, &bounds, &pe->pos, 0); break;
  }
  EXPECT_EQ(rc, 0);
  return Pt_CONTINUE;
}

int NoteDrag(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* s = (Starter*)data;
  s->subtypes.push_back(info->event->subtype);
  s->rect = ((PhDragEvent_t*)PhGetData(info->event))->rect;
  return Pt_CONTINUE;
}

TEST_F(QvWindowTest, DragStartersGiveTheirCompletionRectangles) {
  const struct {
    const char* what;
    int which;
    PhPoint_t press, move, release;
    PhRect_t expect;
    // The line drags report each pointer move as well as the end; the outline and rubber band
    // drags report the end alone.
    bool reports_moves;
  } cases[] = {
      {"outline move", 0, {30, 30}, {50, 40}, {70, 50}, {{60, 40}, {99, 69}}, false},
      {"outline stretch", 1, {59, 49}, {70, 60}, {89, 79}, {{20, 20}, {89, 79}}, false},
      {"line end", 2, {50, 50}, {60, 55}, {70, 60}, {{70, 60}, {71, 61}}, true},
      {"horizontal line", 3, {100, 40}, {100, 60}, {120, 90}, {{0, 90}, {199, 90}}, true},
      {"vertical line", 4, {100, 40}, {110, 60}, {130, 90}, {{130, 0}, {130, 149}}, true},
      {"rubber band", 5, {40, 30}, {90, 60}, {120, 90}, {{40, 30}, {121, 91}}, false},
  };
  PtWidget_t* win = Window(20, 20);
  PhDim_t dim{300, 240};
  // The raw widget, 200 x 150 at 10, 10, would not fit in the 200 x 100 that Window() gives.
  PtSetResource(win, Pt_ARG_DIM, &dim, 0);
  PhPoint_t rpos{10, 10};
  PhDim_t rdim{200, 150};
  PtArg_t a[2];
  PtSetArg(&a[0], Pt_ARG_POS, &rpos, 0);
  PtSetArg(&a[1], Pt_ARG_DIM, &rdim, 0);
  PtWidget_t* raw = PtCreateWidget(PtRaw, win, 2, a);
  Starter s;
  PtAddEventHandler(raw, Ph_EV_BUT_PRESS, StartOnPress, &s);
  PtAddEventHandler(raw, Ph_EV_DRAG, NoteDrag, &s);
  PtRealizeWidget(win);
  // Tracing the outline move: the pointer goes from 30, 30 to 70, 50, a shift of 40, 20, so x 20
  // to 59 becomes 60 to 99 and y 20 to 49 becomes 40 to 69. The line drags span the whole bounds,
  // 0 to 199 or 0 to 149. The line end and rubber band give a lower right corner one past the
  // release.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    s.which = c.which;
    // One Starter serves all the cases, so the events of the case before must go first.
    s.subtypes.clear();
    PtTestPress(raw, c.press.x, c.press.y, Ph_BUTTON_SELECT);
    // The press handler has already run by now, so a drag that did not start ends the test here.
    ASSERT_TRUE(PhDragActive());
    PtTestMove(raw, c.move.x, c.move.y, Ph_BUTTON_SELECT);
    PtTestMove(raw, c.release.x, c.release.y, Ph_BUTTON_SELECT);
    PtTestRelease(raw, c.release.x, c.release.y, Ph_BUTTON_SELECT);
    EXPECT_FALSE(PhDragActive());
    std::vector<unsigned short> expect;
    // Two simulated moves give two move events; the second already reaches the release point, and
    // the release adds just the completion.
    if (c.reports_moves) expect = {Ph_EV_DRAG_MOVE, Ph_EV_DRAG_MOVE};
    expect.push_back(Ph_EV_DRAG_COMPLETE);
    EXPECT_EQ(s.subtypes, expect);
    EXPECT_EQ(s.rect.ul.x, c.expect.ul.x);
    EXPECT_EQ(s.rect.ul.y, c.expect.ul.y);
    EXPECT_EQ(s.rect.lr.x, c.expect.lr.x);
    EXPECT_EQ(s.rect.lr.y, c.expect.lr.y);
  }
}

}  // namespace
