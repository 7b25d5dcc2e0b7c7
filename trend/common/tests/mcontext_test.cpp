// Off-screen drawing: nested sequences blit once at the outermost end, the mode switch, the
// zoom letters and snapshot files named by the window's time and read back.
#include "trend/common/mcontext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/testsupport.h"
#include "trend/engine/trend.h"
#include "trend/engine/trendretrieve.h"

namespace {

double g_now = 0;
double TestNow() { return g_now; }

class McontextTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    ASSERT_EQ(PtInit("mcontext_test"), 0);
    PhArea_t area{{0, 0}, {200, 120}};
    PtArg_t a[1];
    PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
    window_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
    raw_ = PtCreateWidget(PtRaw, window_, 1, a);
    PtRealizeWidget(window_);
    PtTestWait(20);
    set_trend_clock(TestNow);
  }
  void TearDown() override {
    McDestroy();
    SetMcMode(1);
    PtDestroyWidget(window_);
    set_trend_clock(nullptr);
    OnlineOperation = 0;
    for (char& z : Zoom) z = 0;
    unsetenv("TZ");
  }
  void Fill(PgColor_t colour) {
    PgSetFillColor(colour);
    PgDrawIRect(0, 0, 199, 119, Pg_DRAW_FILL);
  }
  PgColor_t Shown() {
    PtTestWait(10);
    return static_cast<PgColor_t>(PtTestPixel(raw_, 50, 50));
  }

  PtWidget_t* window_ = nullptr;
  PtWidget_t* raw_ = nullptr;
};

TEST_F(McontextTest, NestedSequencesBlitOnce) {
  McInit(raw_);  // leaves a sequence started
  ASSERT_NE(McImage(), nullptr);
  EXPECT_EQ(McImage()->size.w, 201);
  EXPECT_EQ(McImage()->size.h, 121);
  Fill(Pg_RED);
  McStart();
  Fill(Pg_BLUE);
  McStop();
  EXPECT_NE(Shown(), Pg_BLUE) << "an inner end shows nothing";
  McStop();
  EXPECT_EQ(Shown(), Pg_BLUE) << "the outermost end shows the picture";
  // A closed sequence draws off-screen without showing it.
  McStart();
  Fill(Pg_GREEN);
  McClose();
  EXPECT_EQ(Shown(), Pg_BLUE);
  McStart();
  McStop();
  EXPECT_EQ(Shown(), Pg_GREEN);
  // Unbalanced ends change nothing.
  McStop();
  McStop();
}

TEST_F(McontextTest, ModeOffDrawsStraightToTheWidget) {
  SetMcMode(0);
  EXPECT_EQ(GetMcMode(), 0);
  McInit(raw_);
  EXPECT_EQ(McImage(), nullptr);
  McStart();
  McStop();
  EXPECT_EQ(NSaveTrend(0), -1) << "no picture to save";
}

// Off-screen drawing switched off after the picture was drawn in it: the context keeps that
// old picture while the window is drawn straight on; a snapshot has no picture of now to write.
TEST_F(McontextTest, SnapshotAfterTheModeWentOffWritesNoOldPicture) {
  dovrel::test::TempDir dir;
  snprintf(SnapFullName, sizeof SnapFullName, "%s/Tr[0]", dir.path().c_str());
  McInit(raw_);
  Fill(Pg_RED);
  McStop();
  SetMcMode(0);
  Fill(Pg_BLUE);  // straight to the window
  OnlineOperation = 1;
  g_now = 1704164645;  // 2024-01-02 03:04:05
  EXPECT_EQ(NSaveTrend(0), -1) << "no picture to save";
  EXPECT_FALSE(std::filesystem::exists(dir / "Tr[0]240102_030405.bmp"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(McontextTest, ZoomLettersAndSnapshots) {
  struct Case {
    int graph, zoom;
    char letter;
  } cases[] = {{1, 1, 'a'}, {1, 1, 'b'}, {2, 1, 'a'}, {1, 0, 0}, {1, 1, 'a'}, {1, 1, 'b'}};
  for (const Case& c : cases) {
    EXPECT_EQ(set_zoom(c.graph, c.zoom), c.graph);
    EXPECT_EQ(Zoom[c.graph], c.letter);
  }
  EXPECT_EQ(set_zoom(4, 1), 4) << "graph numbers above 3 are ignored";

  dovrel::test::TempDir dir;
  snprintf(SnapFullName, sizeof SnapFullName, "%s/Tr[0]", dir.path().c_str());
  McInit(raw_);
  Fill(Pg_RED);
  McStop();
  // Offline: the time of the window shown; graph 1 zoomed twice.
  _HTimeStamp = 1710497730;  // 2024-03-15 10:15:30
  ASSERT_EQ(NSaveTrend(1), 0);
  const std::string zoomed = dir / "Tr[1]240315_101530Zb.bmp";
  PhImage_t* image = PxLoadImage(zoomed.c_str(), nullptr);
  ASSERT_NE(image, nullptr) << zoomed;
  EXPECT_EQ(image->size.w, 201);
  EXPECT_EQ(PiGetPixelRGB(image, 10, 10), Pg_RED);
  PhReleaseImage(image);
  free(image);
  EXPECT_STREQ(SnapFullName, (dir.path() + "/Tr[1]").c_str()) << "the digit stays";
  // Online: now; graph 0 not zoomed.
  OnlineOperation = 1;
  g_now = 1704164645;  // 2024-01-02 03:04:05
  ASSERT_EQ(NSaveTrend(0), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "Tr[0]240102_030405.bmp"));
  // A stem with no room for the name writes nothing.
  std::string longer(240, 'd');
  snprintf(SnapFullName, sizeof SnapFullName, "/%s/Tr[0]", longer.c_str());
  EXPECT_EQ(NSaveTrend(0), -1);
}

}  // namespace
