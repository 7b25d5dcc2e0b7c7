// The screenshot switch: with DOVREL_SCREENSHOT_DIR set, each top-level window is written
// there once, shortly after its first draw, as <program>-<window>.png.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/image.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/testsupport.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

PtWidget_t* Window(const char* name, const char* title, PgColor_t fill) {
  PhDim_t dim{120, 80};
  PtArg_t a[3];
  PtSetArg(&a[0], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&a[1], Pt_ARG_WINDOW_TITLE, title, 0);
  PtSetArg(&a[2], Pt_ARG_FILL_COLOR, fill, 0);
  PtWidget_t* w = PtCreateWidget(PtWindow, Pt_NO_PARENT, 3, a);
  if (name) ApSetName(w, name);
  return w;
}

TEST(ScreenshotSwitch, EachWindowOnceByProgramAndName) {
  ASSERT_EQ(PtInit("screenshot_test"), 0);
  dovrel::test::TempDir dir;
  const std::string program = program_invocation_short_name;
  const std::string named = dir / (program + "-Boiler.png");
  const std::string titled = dir / (program + "-Trend.png");

  // Without the variable nothing is written.
  unsetenv("DOVREL_SCREENSHOT_DIR");
  PtWidget_t* quiet = Window("Quiet", "", Pg_BLUE);
  PtRealizeWidget(quiet);
  PtTestWait(200);
  EXPECT_FALSE(Exists(dir / (program + "-Quiet.png")));

  setenv("DOVREL_SCREENSHOT_DIR", dir.path().c_str(), 1);
  PtWidget_t* boiler = Window("Boiler", "Котельная", Pg_RED);
  PtWidget_t* trend = Window(nullptr, "Trend", Pg_GREEN);
  PtRealizeWidget(boiler);
  PtRealizeWidget(trend);
  ASSERT_TRUE(dovrel::test::WaitUntil(
      [&] {
        PtTestWait(20);
        return Exists(named) && Exists(titled);
      },
      5000));
  // What the window showed.
  PhImage_t* image = PxLoadImage(named.c_str(), nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size.w, 120);
  PhReleaseImage(image);
  free(image);

  // A menu of no window (a menu program's only window) is written as <program>-menu.png.
  PtWidget_t* menu = PtCreateWidget(PtMenu, Pt_NO_PARENT, 0, nullptr);
  PtArg_t item[1];
  PtSetArg(&item[0], Pt_ARG_TEXT_STRING, "Котельная", 0);
  PtCreateWidget(PtMenuButton, menu, 1, item);
  PtRealizeWidget(menu);
  const std::string menu_shot = dir / (program + "-menu.png");
  EXPECT_TRUE(dovrel::test::WaitUntil(
      [&] {
        PtTestWait(20);
        return Exists(menu_shot);
      },
      5000));
  PtUnrealizeWidget(menu);

  // Once: a later draw writes nothing again.
  ASSERT_EQ(unlink(named.c_str()), 0);
  PtDamageWidget(boiler);
  PtTestWait(200);
  EXPECT_FALSE(Exists(named));
  unsetenv("DOVREL_SCREENSHOT_DIR");
}

// A window its children cover whole (a scroll container filling it, a drawing inside) is
// written too: the window itself may never be asked to paint.
TEST(ScreenshotSwitch, WindowCoveredByItsChildren) {
  ASSERT_EQ(PtInit("screenshot_test"), 0);
  dovrel::test::TempDir dir;
  const std::string shot = dir / (std::string(program_invocation_short_name) + "-Covered.png");
  setenv("DOVREL_SCREENSHOT_DIR", dir.path().c_str(), 1);
  PtWidget_t* window = Window("Covered", "", Pg_BLUE);
  const PhDim_t all{120, 80}, inner{300, 200};
  const PhPoint_t origin{0, 0};
  PtArg_t a[4];
  PtSetArg(&a[0], Pt_ARG_POS, &origin, 0);
  PtSetArg(&a[1], Pt_ARG_DIM, &all, 0);
  PtSetArg(&a[2], Pt_ARG_BORDER_WIDTH, 0, 0);
  PtSetArg(&a[3], Pt_ARG_FILL_COLOR, Pg_GREEN, 0);
  PtWidget_t* scroller = PtCreateWidget(PtScrollContainer, window, 4, a);
  PtSetArg(&a[1], Pt_ARG_DIM, &inner, 0);
  PtSetArg(&a[3], Pt_ARG_FILL_COLOR, Pg_RED, 0);
  PtCreateWidget(PtRaw, scroller, 4, a);
  PtRealizeWidget(window);
  ASSERT_TRUE(dovrel::test::WaitUntil(
      [&] {
        PtTestWait(20);
        return Exists(shot);
      },
      5000));
  // The picture is the window as shown: the drawing within it.
  PhImage_t* image = PxLoadImage(shot.c_str(), nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size.w, 120);
  EXPECT_EQ(image->size.h, 80);
  PhReleaseImage(image);
  free(image);
  unsetenv("DOVREL_SCREENSHOT_DIR");
}

}  // namespace
