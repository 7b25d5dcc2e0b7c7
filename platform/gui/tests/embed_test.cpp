// Regions over a window of another process: the second process (gui_embed_peer) keeps its
// region at its place over this process's window as the window moves.
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;

// The region's area as published, waiting (with this process's events going on) until pred
// holds for it.
template <typename Pred>
bool WaitArea(unsigned long parent, PhArea_t* area, Pred pred) {
  for (int i = 0; i < 300; ++i) {
    if (PtTestEmbeddedArea(parent, area) == 0 && pred(*area)) return true;
    PtTestWait(50);
  }
  return false;
}

TEST(EmbeddedRegion, StaysAtItsPlaceOverAWindowOfAnotherProcess) {
  ts::RunDir run;
  ASSERT_EQ(PtInit("embed_test"), 0);
  const PhArea_t at{{120, 90}, {400, 300}};
  PtArg_t a;
  PtSetArg(&a, Pt_ARG_AREA, &at, 0);
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &a);
  PtRealizeWidget(window);
  PtTestWait(50);
  const unsigned long id = PtWindowNativeId(window);
  ASSERT_NE(id, 0u);
  ts::Child peer(ts::BinPath("gui_embed_peer"), {std::to_string(id), "20", "30", "100", "50"});
  ASSERT_TRUE(peer.ok());
  PhPoint_t origin{};
  PtWidgetOffset(window, &origin);
  PhArea_t region{};
  EXPECT_TRUE(WaitArea(id, &region, [&](const PhArea_t& r) {
    return r.pos.x == origin.x + 20 && r.pos.y == origin.y + 30;
  })) << region.pos.x << "," << region.pos.y << " over " << origin.x << "," << origin.y;
  EXPECT_EQ(region.size.w, 100);
  EXPECT_EQ(region.size.h, 50);
  // The window moves; the region follows.
  const PhPoint_t moved{300, 200};
  PtSetResource(window, Pt_ARG_POS, &moved, 0);
  PtTestWait(50);
  PtWidgetOffset(window, &origin);
  EXPECT_TRUE(WaitArea(id, &region, [&](const PhArea_t& r) {
    return r.pos.x == origin.x + 20 && r.pos.y == origin.y + 30;
  })) << region.pos.x << "," << region.pos.y << " over " << origin.x << "," << origin.y;
  // Gone with its process; the id of another window is another.
  peer.Kill();
  EXPECT_EQ(PtTestEmbeddedArea(id, &region), -1);
  PtWidget_t* other = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &a);
  PtRealizeWidget(other);
  EXPECT_NE(PtWindowNativeId(other), id);
  PtDestroyWidget(other);
  PtDestroyWidget(window);
}

// A region over a drawing in a scroll container keeps its place on the drawing as it scrolls.
TEST(EmbeddedRegion, FollowsADrawingAsItScrolls) {
  ts::RunDir run;
  ASSERT_EQ(PtInit("embed_test"), 0);
  const PhArea_t at{{120, 90}, {300, 200}};
  const PhPoint_t origin{0, 0};
  const PhDim_t drawing{800, 600};
  PtArg_t a[3];
  PtSetArg(&a[0], Pt_ARG_AREA, &at, 0);
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  PtSetArg(&a[0], Pt_ARG_POS, &origin, 0);
  PtSetArg(&a[1], Pt_ARG_DIM, &at.size, 0);
  PtSetArg(&a[2], Pt_ARG_BORDER_WIDTH, 0, 0);
  PtWidget_t* scroller = PtCreateWidget(PtScrollContainer, window, 3, a);
  PtSetArg(&a[1], Pt_ARG_DIM, &drawing, 0);
  PtWidget_t* canvas = PtCreateWidget(PtRaw, scroller, 3, a);
  PtRealizeWidget(window);
  PtTestWait(50);
  const unsigned long id = PtWindowNativeId(canvas);
  ASSERT_NE(id, 0u);
  ts::Child peer(ts::BinPath("gui_embed_peer"), {std::to_string(id), "200", "150", "100", "50"});
  ASSERT_TRUE(peer.ok());
  PhPoint_t shown{};
  PtWidgetOffset(window, &shown);
  PhArea_t region{};
  EXPECT_TRUE(WaitArea(id, &region, [&](const PhArea_t& r) {
    return r.pos.x == shown.x + 200 && r.pos.y == shown.y + 150;
  })) << region.pos.x << "," << region.pos.y << " over " << shown.x << "," << shown.y;
  const PhPoint_t scrolled{150, 100};
  PtSetResource(scroller, Pt_ARG_SCROLL_AREA_POS, &scrolled, 0);
  PtTestWait(50);
  EXPECT_TRUE(WaitArea(id, &region, [&](const PhArea_t& r) {
    return r.pos.x == shown.x + 50 && r.pos.y == shown.y + 50;
  })) << region.pos.x << "," << region.pos.y << " over " << shown.x << "," << shown.y;
  peer.Kill();
  PtDestroyWidget(window);
}

}  // namespace
