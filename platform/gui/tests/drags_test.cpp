// Drags by their flags as the trend and mimic programs start them (moving an outline,
// stretching its right and bottom edges, a rubber band, a tracked one-pixel rectangle and a
// tracked whole line), and the console the layer reports.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"

namespace {

// Plays whole mouse drags on a raw widget and checks which drag events arrive and where the
// rectangle ends; the later tests check the console and work area queries and the placing of a
// window. A press runs StartDrag, which begins a drag with the flags of the current table row. The
// drag events then reach NoteDrag, which records them in the Seen that both handlers share, and
// after the release the loop compares that record with the row.
struct DragCase {
  const char* what;
  unsigned flags;
  PhRect_t start;  // relative to the press point when from_press
  bool from_press;
  PhPoint_t press;
  std::vector<PhPoint_t> moves;
  unsigned short move_buttons;
  PhPoint_t release;
  PhRect_t expect;
  bool reports_moves;
};

// Handler data for one row: c must be set before the press because StartDrag reads it, and rect
// holds the rectangle of the latest drag event.
struct Seen {
  const DragCase* c = nullptr;
  std::vector<unsigned short> subtypes;
  PhRect_t rect{};
};

int StartDrag(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  auto* s = (Seen*)data;
  // A press that comes while a drag is running must not start a second one.
  if (PhDragActive()) return Pt_CONTINUE;
  auto* pe = (PhPointerEvent_t*)PhGetData(info->event);
  PhRect_t r = s->c->start;
  // A start rectangle (0,0)-(1,1) with a press at (40,30) becomes (40,30)-(41,31).
  if (s->c->from_press) {
    r.ul.x += pe->pos.x;
    r.ul.y += pe->pos.y;
    r.lr.x += pe->pos.x;
    r.lr.y += pe->pos.y;
  }
  // The corners are inclusive, so this is the whole 200 x 150 raw widget; a rubber band released
  // at (260,190) therefore ends at (199,149).
  PhRect_t boundary{{0, 0}, {199, 149}};
  EXPECT_EQ(PhInitDrag(PtWidgetRid(w), s->c->flags, &r, &boundary, 0, nullptr, nullptr, nullptr,
                       nullptr, nullptr), 0);
  return Pt_CONTINUE;
}

// Each event overwrites rect, so after the release it holds the completion rectangle, while the
// subtypes pile up in order.
int NoteDrag(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* s = (Seen*)data;
  s->subtypes.push_back(info->event->subtype);
  s->rect = ((PhDragEvent_t*)PhGetData(info->event))->rect;
  return Pt_CONTINUE;
}

TEST(Drags, EachFlagSetGivesItsCompletionRectangle) {
  ASSERT_EQ(PtInit("drags_test"), 0);
  // In the first row the pointer goes from (30,30) to (80,70), so both corners move by (50,40) and
  // (20,20)-(59,39) ends at (70,60)-(109,79). In the turned over row the dragged corner (101,81)
  // moves by (-60,-50) to (41,31), passes the fixed corner (100,80), and the result is given with
  // its corners in order again.
  const DragCase cases[] = {
      {"move (15)", 15, {{20, 20}, {59, 39}}, false, {30, 30}, {{60, 50}}, Ph_BUTTON_SELECT,
       {80, 70}, {{70, 60}, {109, 79}}, false},
      {"right and bottom (10)", 10, {{20, 20}, {59, 39}}, false, {59, 39}, {{70, 50}},
       Ph_BUTTON_SELECT, {99, 79}, {{20, 20}, {99, 79}}, false},
      {"rubber band down (9)", 9, {{0, 0}, {1, 1}}, true, {40, 30}, {{90, 60}}, Ph_BUTTON_SELECT,
       {120, 90}, {{40, 30}, {121, 91}}, false},
      {"rubber band turned over (9)", 9, {{0, 0}, {1, 1}}, true, {100, 80}, {{70, 60}},
       Ph_BUTTON_SELECT, {40, 30}, {{41, 31}, {100, 80}}, false},
      {"rubber band at the boundary (9)", 9, {{0, 0}, {1, 1}}, true, {100, 80}, {},
       Ph_BUTTON_SELECT, {260, 190}, {{100, 80}, {199, 149}}, false},
      {"one-pixel rectangle (47)", 47, {{0, 0}, {1, 1}}, true, {50, 50}, {{60, 55}, {70, 60}},
       Ph_BUTTON_SELECT, {70, 60}, {{70, 60}, {71, 61}}, true},
      {"whole line (111)", 111, {{-100, 0}, {99, 0}}, true, {100, 40}, {{100, 70}, {110, 80}},
       0, {120, 90}, {{0, 90}, {199, 90}}, true},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.what);
    PhPoint_t pos{20, 20};
    PhDim_t dim{300, 240};
    PtArg_t a[2];
    PtSetArg(&a[0], Pt_ARG_POS, &pos, 0);
    PtSetArg(&a[1], Pt_ARG_DIM, &dim, 0);
    PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 2, a);
    PhPoint_t rpos{10, 10};
    PhDim_t rdim{200, 150};
    PtSetArg(&a[0], Pt_ARG_POS, &rpos, 0);
    PtSetArg(&a[1], Pt_ARG_DIM, &rdim, 0);
    PtWidget_t* raw = PtCreateWidget(PtRaw, win, 2, a);
    Seen seen;
    seen.c = &c;
    PtAddEventHandler(raw, Ph_EV_BUT_PRESS, StartDrag, &seen);
    PtAddEventHandler(raw, Ph_EV_DRAG, NoteDrag, &seen);
    PtRealizeWidget(win);

    PtTestPress(raw, c.press.x, c.press.y, Ph_BUTTON_SELECT);
    ASSERT_TRUE(PhDragActive());
    for (const PhPoint_t& m : c.moves) PtTestMove(raw, m.x, m.y, c.move_buttons);
    // A drag that follows moves without a button gets one more before the release.
    if (!c.move_buttons) PtTestMove(raw, c.release.x, c.release.y, 0);
    PtTestRelease(raw, c.release.x, c.release.y, Ph_BUTTON_SELECT);
    EXPECT_FALSE(PhDragActive());
    ASSERT_FALSE(seen.subtypes.empty());
    EXPECT_EQ(seen.subtypes.back(), Ph_EV_DRAG_COMPLETE);
    // The one-pixel row moves twice with the button held and expects 2 move events; the whole line
    // row moves twice without it, gets the extra move and expects 3. The other rows expect the
    // completion alone.
    size_t expect_moves = c.reports_moves ? c.moves.size() + (c.move_buttons ? 0 : 1) : 0;
    EXPECT_EQ(seen.subtypes.size(), expect_moves + 1);
    for (size_t i = 0; i + 1 < seen.subtypes.size(); ++i)
      EXPECT_EQ(seen.subtypes[i], Ph_EV_DRAG_MOVE);
    EXPECT_EQ(seen.rect.ul.x, c.expect.ul.x);
    EXPECT_EQ(seen.rect.ul.y, c.expect.ul.y);
    EXPECT_EQ(seen.rect.lr.x, c.expect.lr.x);
    EXPECT_EQ(seen.rect.lr.y, c.expect.lr.y);
    // The handlers hold the address of seen, so the window goes before seen leaves its scope.
    PtDestroyWidget(win);
    PtProcessPending();
  }
}

TEST(Console, WholeConsoleAndWorkArea) {
  ASSERT_EQ(PtInit("drags_test"), 0);
  PhDim_t size = PhotonScreenSize();
  PhRect_t console{}, work{};
  ASSERT_EQ(PhWindowQueryVisible(Ph_QUERY_CONSOLE, 0, PhInputGroup(nullptr), &console), 0);
  EXPECT_EQ(console.ul.x, 0);
  EXPECT_EQ(console.ul.y, 0);
  // The lower right corner is the last pixel inside, hence one less than the size.
  EXPECT_EQ(console.lr.x, size.w - 1);
  EXPECT_EQ(console.lr.y, size.h - 1);
  ASSERT_EQ(PhWindowQueryVisible(Ph_QUERY_WORKSPACE, 0, PhInputGroup(nullptr), &work), 0);
  EXPECT_GE(work.ul.x, console.ul.x);
  EXPECT_GE(work.ul.y, console.ul.y);
  EXPECT_LE(work.lr.x, console.lr.x);
  EXPECT_LE(work.lr.y, console.lr.y);
  EXPECT_LT(work.ul.x, work.lr.x);
  EXPECT_LT(work.ul.y, work.lr.y);
  // Without a rectangle to fill in, the query fails.
  EXPECT_EQ(PhWindowQueryVisible(Ph_QUERY_CONSOLE, 0, 1, nullptr), -1);
}

// A window placed at a point keeps all of itself on the work area, its frame too: a box asked
// for at the bottom right corner (or beyond the top left) moves in by its size and its frame.
TEST(Console, APlacedWindowKeepsItsFrameOnTheScreen) {
  ASSERT_EQ(PtInit("drags_test"), 0);
  PhRect_t work{};
  ASSERT_EQ(PhWindowQueryVisible(Ph_QUERY_WORKSPACE, 0, PhInputGroup(nullptr), &work), 0);
  int left = 0, top = 0, right = 0, bottom = 0;
  PtFrameSize(Ph_WM_RENDER_TITLE | Ph_WM_RENDER_BORDER, 0, &left, &top, &right, &bottom);
  // With no title height the case beyond the top left corner could not show that the frame is
  // counted.
  ASSERT_GT(top, 0);
  const PhDim_t size{300, 120};
  struct Case {
    PhPoint_t at;
    PhPoint_t expect;
  };
  // For a work area ending at x 1023 and a right frame of 4, the box moves to 1024 - 300 - 4 =
  // 720: it covers 720 to 1019 and its frame 1020 to 1023. The last case already fits and must
  // stay where it was asked for.
  const Case cases[] = {
      {{work.lr.x, work.lr.y},
       {short(work.lr.x + 1 - 300 - right), short(work.lr.y + 1 - 120 - bottom)}},
      {{short(work.ul.x - 50), short(work.ul.y - 50)},
       {short(work.ul.x + left), short(work.ul.y + top)}},
      {{short(work.ul.x + 200), short(work.ul.y + 200)},
       {short(work.ul.x + 200), short(work.ul.y + 200)}},
  };
  for (const Case& c : cases) {
    PhPoint_t got{};
    ASSERT_EQ(PtCalcAbsPosition(nullptr, &c.at, &size, &got), 0);
    EXPECT_EQ(got.x, c.expect.x) << c.at.x << "," << c.at.y;
    EXPECT_EQ(got.y, c.expect.y) << c.at.x << "," << c.at.y;
  }
}

}  // namespace
