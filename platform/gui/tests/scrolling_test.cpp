// Scroll containers: the operator's scrolling reported with the new position, positions the
// program sets taken without a report, the scroll bars shown as asked; labels that get focus;
// a label's text placed by its alignment; a container telling its new size.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"

namespace {

struct Seen {
  int count = 0;
  PhPoint_t pos{-1, -1};
};

int Scrolled(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  auto* seen = static_cast<Seen*>(data);
  ++seen->count;
  PhPoint_t* at = nullptr;
  PtGetResource(w, Pt_ARG_SCROLL_AREA_POS, &at, 0);
  if (at) seen->pos = *at;
  return Pt_CONTINUE;
}

PtWidget_t* Make(PtWidgetClassRef_t cls, PtWidget_t* parent, int x, int y, int w, int h) {
  PhPoint_t pos{(short)x, (short)y};
  PhDim_t dim{(unsigned short)w, (unsigned short)h};
  PtArg_t a[2];
  PtSetArg(&a[0], Pt_ARG_POS, &pos, 0);
  PtSetArg(&a[1], Pt_ARG_DIM, &dim, 0);
  return PtCreateWidget(cls, parent, 2, a);
}

class Scrolling : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PtInit("scrolling_test"), 0);
    win = Make(PtWindow, Pt_NO_PARENT, 40, 40, 400, 300);
    ASSERT_NE(win, nullptr);
  }
  void TearDown() override {
    if (PtWidgetIsAlive(win)) PtDestroyWidget(win);
    PtProcessPending();
  }
  PtWidget_t* win = nullptr;
};

TEST_F(Scrolling, OperatorScrollingIsReportedProgramPositionsAreNot) {
  PtWidget_t* sc = Make(PtScrollContainer, win, 10, 10, 200, 150);
  PtWidget_t* inside = Make(PtLabel, sc, 0, 0, 1000, 1000);
  PtSetResource(inside, Pt_ARG_FILL_COLOR, 0xFF0000, 0);
  PtWidget_t* marker = Make(PtLabel, sc, 300, 200, 20, 20);
  PtSetResource(marker, Pt_ARG_FILL_COLOR, 0x0000FF, 0);
  Seen seen;
  PtAddCallback(sc, Pt_CB_SCROLLED, Scrolled, &seen);
  PtRealizeWidget(win);
  PtTestWait(20);

  // Set by the program: taken, shown, not reported.
  PhPoint_t to{295, 195};
  PtSetResource(sc, Pt_ARG_SCROLL_AREA_POS, &to, 0);
  PtTestWait(20);
  EXPECT_EQ(seen.count, 0);
  EXPECT_EQ(PtTestPixel(sc, 10, 10), 0x0000FFu);

  // The operator pages down in the vertical bar: reported with the new position.
  PtTestClickAt(sc, 192, 100, Ph_BUTTON_SELECT, 1);
  PtTestWait(20);
  EXPECT_GE(seen.count, 1);
  EXPECT_EQ(seen.pos.x, 295);
  EXPECT_GT(seen.pos.y, 195);
  PhPoint_t* now = nullptr;
  PtGetResource(sc, Pt_ARG_SCROLL_AREA_POS, &now, 0);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->y, seen.pos.y);
}

TEST_F(Scrolling, ScrollBarsNeverShownStillScroll) {
  PtWidget_t* sc = Make(PtScrollContainer, win, 10, 10, 200, 40);
  PtSetResource(sc, Pt_ARG_SCROLLBAR_X_DISPLAY, Pt_NEVER, 0);
  PtSetResource(sc, Pt_ARG_SCROLLBAR_Y_DISPLAY, Pt_NEVER, 0);
  PtWidget_t* wide = Make(PtLabel, sc, 0, 0, 1000, 40);
  PtSetResource(wide, Pt_ARG_FILL_COLOR, 0xFF0000, 0);
  PtWidget_t* marker = Make(PtLabel, sc, 600, 0, 20, 40);
  PtSetResource(marker, Pt_ARG_FILL_COLOR, 0x00FF00, 0);
  PtRealizeWidget(win);
  PtTestWait(20);
  // No bar takes room: the whole height shows the contents.
  EXPECT_EQ(PtTestPixel(sc, 195, 35), 0xFF0000u);
  PhPoint_t to{595, 0};
  PtSetResource(sc, Pt_ARG_SCROLL_AREA_POS, &to, 0);
  PtTestWait(20);
  EXPECT_EQ(PtTestPixel(sc, 10, 20), 0x00FF00u);
  EXPECT_EQ(PtTestPixel(sc, 30, 20), 0xFF0000u);
}

TEST_F(Scrolling, AScrolledAreaGivenByTheProgramIsAtLeastThatSize) {
  PtWidget_t* sc = Make(PtScrollContainer, win, 10, 10, 200, 150);
  PtWidget_t* small = Make(PtLabel, sc, 0, 0, 30, 30);
  PtSetResource(small, Pt_ARG_FILL_COLOR, 0xFF0000, 0);
  const PhDim_t area{600, 400};
  ASSERT_EQ(PtScrollAreaSize(sc, &area), 0);
  PtRealizeWidget(win);
  PtTestWait(20);
  // The area reaches beyond the small child: it scrolls away from it.
  EXPECT_EQ(PtTestPixel(sc, 10, 10), 0xFF0000u);
  PhPoint_t to{300, 200};
  PtSetResource(sc, Pt_ARG_SCROLL_AREA_POS, &to, 0);
  PtTestWait(20);
  EXPECT_NE(PtTestPixel(sc, 10, 10), 0xFF0000u);
  EXPECT_EQ(PtScrollAreaSize(small, &area), -1);  // only scroll containers have one
}

TEST_F(Scrolling, ALabelThatGetsFocusTakesItAndTheKeys) {
  PtWidget_t* a = Make(PtLabel, win, 10, 10, 80, 20);
  PtWidget_t* b = Make(PtLabel, win, 10, 40, 80, 20);
  for (PtWidget_t* l : {a, b}) PtSetResource(l, Pt_ARG_FLAGS, Pt_GETS_FOCUS, Pt_GETS_FOCUS);
  struct Focus {
    int got = 0, lost = 0, keys = 0;
  } fa, fb;
  auto got = [](PtWidget_t*, void* d, PtCallbackInfo_t*) -> int { return ++static_cast<Focus*>(d)->got, Pt_CONTINUE; };
  auto lost = [](PtWidget_t*, void* d, PtCallbackInfo_t*) -> int { return ++static_cast<Focus*>(d)->lost, Pt_CONTINUE; };
  auto key = [](PtWidget_t*, void* d, PtCallbackInfo_t* info) -> int {
    auto* k = static_cast<PhKeyEvent_t*>(PhGetData(info->event));
    if (k && k->key_sym == Pk_Right && (k->key_flags & Pk_KF_Key_Down)) ++static_cast<Focus*>(d)->keys;
    return Pt_CONTINUE;
  };
  for (auto [l, f] : {std::pair{a, &fa}, std::pair{b, &fb}}) {
    PtAddCallback(l, Pt_CB_GOT_FOCUS, got, f);
    PtAddCallback(l, Pt_CB_LOST_FOCUS, lost, f);
    PtAddEventHandler(l, Ph_EV_KEY, key, f);
  }
  PtRealizeWidget(win);
  PtTestWait(20);
  PtTestClick(a);
  EXPECT_EQ(fa.got, 1);
  PtGiveFocus(b, nullptr);
  PtTestWait(20);
  EXPECT_EQ(fa.lost, 1);
  EXPECT_EQ(fb.got, 1);
  PtTestKey(b, Pk_Right, 0);
  EXPECT_EQ(fb.keys, 1);
  EXPECT_EQ(PtContainerFindFocus(win), b);
}

// The widths w's resize callbacks are told, one a call, into *seen.
void WatchWidths(PtWidget_t* w, std::vector<int>* seen) {
  PtAddCallback(w, Pt_CB_RESIZE, [](PtWidget_t* w, void* d, PtCallbackInfo_t*) -> int {
    PhArea_t a{};
    PtWidgetArea(w, &a);
    static_cast<std::vector<int>*>(d)->push_back(a.size.w);
    return Pt_CONTINUE;
  }, seen);
}

// Without a border a container has no frame: what is at (x, y) of its area is at (x, y) of
// the container, before and after scrolling by the program.
TEST_F(Scrolling, WithoutABorderTheAreaStartsAtTheCorner) {
  PtWidget_t* sc = Make(PtScrollContainer, win, 10, 10, 200, 150);
  PtSetResource(sc, Pt_ARG_BORDER_WIDTH, 0, 0);
  PtWidget_t* inside = Make(PtLabel, sc, 0, 0, 400, 300);
  PtSetResource(inside, Pt_ARG_FILL_COLOR, 0xFF0000, 0);
  PtWidget_t* marker = Make(PtLabel, sc, 100, 150, 10, 10);
  PtSetResource(marker, Pt_ARG_FILL_COLOR, 0x0000FF, 0);
  PtRealizeWidget(win);
  PtTestWait(20);
  EXPECT_EQ(PtTestPixel(sc, 0, 0), 0xFF0000u);
  EXPECT_EQ(PtTestPixel(sc, 100, 120), 0xFF0000u);
  PhPoint_t to{0, 150};
  PtSetResource(sc, Pt_ARG_SCROLL_AREA_POS, &to, 0);
  PtTestWait(20);
  EXPECT_EQ(PtTestPixel(sc, 100, 0), 0x0000FFu);
  EXPECT_EQ(PtTestPixel(sc, 99, 0), 0xFF0000u);
}

// A scroll container whose flags leave out Pt_GETS_FOCUS takes no focus: a click on what it
// shows leaves the focus in the field that had it.
TEST_F(Scrolling, AContainerKeptFromTheFocusLeavesItWhereItWas) {
  PtWidget_t* field = Make(PtText, win, 220, 10, 100, 24);
  PtWidget_t* sc = Make(PtScrollContainer, win, 10, 10, 200, 150);
  PtSetResource(sc, Pt_ARG_FLAGS, Pt_FALSE, Pt_GETS_FOCUS);
  PtWidget_t* inside = Make(PtRaw, sc, 0, 0, 400, 300);
  PtRealizeWidget(win);
  PtTestWait(20);
  PtGiveFocus(field, nullptr);
  PtTestWait(20);
  ASSERT_EQ(PtContainerFindFocus(win), field);
  PtTestClickAt(inside, 50, 50, Ph_BUTTON_SELECT, 1);
  PtTestWait(20);
  EXPECT_EQ(PtContainerFindFocus(win), field);
}

TEST_F(Scrolling, AContainerTellsItsNewSize) {
  PtWidget_t* pane = Make(PtContainer, win, 10, 10, 200, 100);
  std::vector<int> seen;
  WatchWidths(pane, &seen);
  PtRealizeWidget(win);
  PtTestWait(20);
  seen.clear();
  for (unsigned short w : {300, 300, 250}) {
    PhDim_t dim{w, 100};
    PtSetResource(pane, Pt_ARG_DIM, &dim, 0);
  }
  EXPECT_EQ(seen, (std::vector<int>{300, 250}));
}

// The operator's resize of a window is told to its resize callbacks; the program's own is not.
TEST_F(Scrolling, AWindowResizedByTheOperatorTellsItsNewSize) {
  std::vector<int> seen;
  WatchWidths(win, &seen);
  PtRealizeWidget(win);
  PtTestWait(20);
  seen.clear();
  EXPECT_EQ(PtTestWindowResize(win, 500, 300), 0);
  PhDim_t dim{450, 300};
  PtSetResource(win, Pt_ARG_DIM, &dim, 0);
  PtTestWait(20);
  EXPECT_EQ(seen, std::vector<int>{500});
}

TEST_F(Scrolling, LabelTextFollowsItsAlignment) {
  struct Case {
    long align;
    int from, to;  // where the text's ink lies, in tenths of the width
  } cases[] = {{Pt_LEFT, 0, 4}, {Pt_CENTER, 3, 7}, {Pt_RIGHT, 6, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    PtWidget_t* l = Make(PtLabel, win, 10, 10, 300, 24);
    PtSetResource(l, Pt_ARG_FILL_COLOR, 0xFFFFFF, 0);
    PtSetResource(l, Pt_ARG_TEXT_STRING, "MMMM", 0);
    PtSetResource(l, Pt_ARG_HORIZONTAL_ALIGNMENT, c.align, 0);
    PtRealizeWidget(win);
    PtTestWait(20);
    int first = -1, last = -1;
    for (int x = 0; x < 300; ++x)
      for (int y = 4; y < 20; ++y)
        if (PtTestPixel(l, x, y) != 0xFFFFFFu) {
          if (first < 0) first = x;
          last = x;
        }
    EXPECT_GE(first, c.from * 30);
    EXPECT_LE(last, c.to * 30);
    PtDestroyWidget(l);
  }
}

// A label's margin keeps its text that far in from the left and right edges.
TEST_F(Scrolling, LabelMarginKeepsTextFromTheEdges) {
  auto ink = [this](long align, int margin, int* first, int* last) {
    PtWidget_t* l = Make(PtLabel, win, 10, 10, 100, 24);
    PtSetResource(l, Pt_ARG_FILL_COLOR, 0xFFFFFF, 0);
    PtSetResource(l, Pt_ARG_MARGIN_WIDTH, margin, 0);
    PtSetResource(l, Pt_ARG_TEXT_STRING, "MMMM", 0);
    PtSetResource(l, Pt_ARG_HORIZONTAL_ALIGNMENT, align, 0);
    PtRealizeWidget(win);
    PtTestWait(20);
    *first = *last = -1;
    for (int x = 0; x < 100; ++x)
      for (int y = 4; y < 20; ++y)
        if (PtTestPixel(l, x, y) != 0xFFFFFFu) {
          if (*first < 0) *first = x;
          *last = x;
        }
    PtDestroyWidget(l);
  };
  int first0, last0, first6, last6;
  ink(Pt_LEFT, 0, &first0, &last0);
  ink(Pt_LEFT, 6, &first6, &last6);
  ASSERT_GE(first0, 0);
  EXPECT_EQ(first6, first0 + 6);
  ink(Pt_RIGHT, 0, &first0, &last0);
  ink(Pt_RIGHT, 6, &first6, &last6);
  ASSERT_GE(last0, 0);
  EXPECT_EQ(last6, last0 - 6);
}

}  // namespace

namespace {

// The wheel turned over a drawing inside a scroll container scrolls the container: the
// drawing kept the wheel to itself, and a mimic larger than its window could not be wheeled.
TEST_F(Scrolling, TheWheelOverADrawingScrollsItsContainer) {
  PtWidget_t* sc = Make(PtScrollContainer, win, 10, 10, 200, 150);
  PtWidget_t* drawing = Make(PtRaw, sc, 0, 0, 1000, 1000);
  Seen seen;
  PtAddCallback(sc, Pt_CB_SCROLLED, Scrolled, &seen);
  PtRealizeWidget(win);
  PtTestWait(20);
  ASSERT_EQ(PtTestWheel(drawing, 50, 50, -2), 0);  // towards the operator: down
  EXPECT_GE(seen.count, 1);
  EXPECT_GT(seen.pos.y, 0);
  PhPoint_t* now = nullptr;
  PtGetResource(sc, Pt_ARG_SCROLL_AREA_POS, &now, 0);
  ASSERT_NE(now, nullptr);
  EXPECT_GT(now->y, 0);
  const int down = now->y;
  ASSERT_EQ(PtTestWheel(drawing, 50, 50 + down, 1), 0);  // and back up
  PtGetResource(sc, Pt_ARG_SCROLL_AREA_POS, &now, 0);
  EXPECT_LT(now->y, down);
}

}  // namespace

namespace {

int Count(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  ++*static_cast<int*>(data);
  return Pt_CONTINUE;
}

// The wheel turned to scroll a form passes over its value fields: one the operator is not
// working in keeps its value and the form scrolls (a set point changed silently, a choice or a
// tab switched under the pointer, before); one with the keyboard focus takes the wheel.
TEST_F(Scrolling, TheWheelOverAnUnfocusedValueFieldScrollsTheFormAndLeavesTheValue) {
  struct Case {
    const char* name;
    PtWidgetClassRef_t cls;
    long changed;  // the callback that tells of a new value
    PhPoint_t focus;  // a click there gives the field the focus; x < 0: the Tab key only
  };
  const Case cases[] = {
      {"whole number", PtNumericInteger, Pt_CB_NUMERIC_CHANGED, {10, 12}},
      {"real number", PtNumericFloat, Pt_CB_NUMERIC_CHANGED, {10, 12}},
      {"combo box", PtComboBox, Pt_CB_SELECTION, {10, 12}},
      {"slider", PtSlider, Pt_CB_SLIDER_MOVE, {60, 12}},  // on the handle: no page
      {"tabs", PtPanelGroup, Pt_CB_PG_PANEL_SWITCHING, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtWidget_t* form = Make(PtWindow, Pt_NO_PARENT, 40, 40, 400, 300);
    PtWidget_t* other = Make(PtText, form, 250, 10, 100, 24);  // where the operator typed last
    PtWidget_t* sc = Make(PtScrollContainer, form, 10, 10, 200, 150);
    Make(PtLabel, sc, 0, 0, 150, 1000);  // a long form
    PtWidget_t* field = Make(c.cls, sc, 10, 20, 120, c.cls == PtPanelGroup ? 80 : 24);
    if (c.cls == PtComboBox) {
      const char* items[] = {"первый", "второй", "третий"};
      PtListAddItems(field, items, 3, 0);
      PtSetResource(field, Pt_ARG_CBOX_SEL_ITEM, 2, 0);
    } else if (c.cls == PtSlider) {
      PtSetResource(field, Pt_ARG_GAUGE_MAXIMUM, 100, 0);
      PtSetResource(field, Pt_ARG_GAUGE_VALUE, 50, 0);
    } else if (c.cls == PtPanelGroup) {
      for (const char* title : {"Один", "Два", "Три"}) {
        PtWidget_t* pane = Make(PtPane, field, 0, 0, 100, 40);
        PtSetResource(pane, Pt_ARG_TITLE, title, 0);
      }
      PtPanelGroupSwitch(field, 1);
    }
    int changes = 0;
    PtAddCallback(field, c.changed, Count, &changes);
    Seen seen;
    PtAddCallback(sc, Pt_CB_SCROLLED, Scrolled, &seen);
    PtRealizeWidget(form);
    PtTestWait(20);
    ASSERT_EQ(PtTestClick(other), 0);

    ASSERT_EQ(PtTestWheel(field, 10, 8, -1), 0);
    EXPECT_EQ(changes, 0);
    EXPECT_GE(seen.count, 1);
    EXPECT_GT(seen.pos.y, 0);

    if (c.focus.x >= 0) {
      ASSERT_EQ(PtTestClickAt(field, c.focus.x, c.focus.y, Ph_BUTTON_SELECT, 1), 0);
      changes = 0;
      ASSERT_EQ(PtTestWheel(field, 10, 8, -1), 0);
      EXPECT_EQ(changes, 1);
    }
    PtDestroyWidget(form);
    PtProcessPending();
  }
}

}  // namespace
