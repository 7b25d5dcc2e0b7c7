// Windows on a real X display (Xvfb with the openbox window manager) smaller than they were made
// for: a window opens no larger than the screen shows with its frame around it, and its program
// is told the size it got, as by the window manager, to lay itself out to it. Without the X
// server or its tools the test is skipped with the reason.
#include <gtest/gtest.h>

#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/xdisplay.h"

namespace ts = dovrel::test;

namespace {

struct Told {
  int resizes = 0;
  PhDim_t dim{};
};

int Resized(PtWidget_t* window, void* data, PtCallbackInfo_t*) {
  auto* told = static_cast<Told*>(data);
  ++told->resizes;
  if (const auto* d = static_cast<const PhDim_t*>(PtGetData(window, Pt_ARG_DIM, nullptr))) told->dim = *d;
  return Pt_CONTINUE;
}

// A window made for a larger screen (its size, and a least size past the screen), given a place
// at the screen's corner and given none, opens with its whole frame on an 800 by 600 screen, and
// so does a shown window its program makes that large (it stood past the screen's right and
// bottom edges); its program was told the size it got, which is the size the screen made it.
TEST(WindowFit, AWindowLargerThanTheScreenOpensWithinIt) {
  constexpr int kWidth = 800, kHeight = 600;
  ts::XDisplay display(kWidth, kHeight);
  if (!display.why().empty()) GTEST_SKIP() << display.why();
  ASSERT_EQ(display.error(), "");
  display.Use();
  ASSERT_EQ(PtInit("window_fit_test"), 0);
  struct Case {
    const char* title;
    bool placed;
    PhDim_t least;
    bool grown;  // opened small, made large once shown
  } cases[] = {{"Placed", true, {0, 0}, false},
               {"Unplaced", false, {0, 0}, false},
               {"Least", true, {1100, 700}, false},
               {"Grown", true, {0, 0}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const PhDim_t dim{1200, 900}, small{400, 300};
    const PhPoint_t pos{0, 0};
    PtArg_t a[3];
    int n = 0;
    PtSetArg(&a[n++], Pt_ARG_DIM, c.grown ? &small : &dim, 0);
    PtSetArg(&a[n++], Pt_ARG_WINDOW_TITLE, c.title, 0);
    if (c.placed) PtSetArg(&a[n++], Pt_ARG_POS, &pos, 0);
    PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, n, a);
    ASSERT_NE(window, nullptr);
    Told told;
    PtAddCallback(window, Pt_CB_RESIZE, Resized, &told);
    if (c.least.w) PtWindowLeastSize(window, &c.least);
    PtRealizeWidget(window);
    ts::XDisplay::Frame frame;
    if (c.grown) {
      ASSERT_TRUE(PtTestWaitUntil([&] { return (frame = display.FrameOf(PtWindowNativeId(window))).shown; }, 20000));
      PtSetResource(window, Pt_ARG_DIM, &dim, 0);
    }
    ASSERT_TRUE(PtTestWaitUntil([&] { return display.Whole(frame = display.FrameOf(PtWindowNativeId(window))); }, 20000))
        << frame.x << "," << frame.y << " " << frame.w << "x" << frame.h;
    PhArea_t got{};
    PtWidgetArea(window, &got);
    EXPECT_GE(told.resizes, 1);
    EXPECT_EQ(told.dim.w, got.size.w);
    EXPECT_EQ(told.dim.h, got.size.h);
    EXPECT_LT(got.size.w, kWidth);
    EXPECT_LT(got.size.h, kHeight);
    PhDim_t fitted{};
    ASSERT_EQ(PtWindowFittedSize(window, &fitted), 0);
    EXPECT_EQ(fitted.w, got.size.w);
    EXPECT_EQ(fitted.h, got.size.h);
    PtDestroyWidget(window);
    PtTestWait(50);
  }
}

}  // namespace
