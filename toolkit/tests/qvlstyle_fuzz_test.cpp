// Damaged line-style files: read into the table, offered in both menus, put on a line and
// drawn with. Every input must give styles (the file's or the built-in ones), never a crash, a
// hang or a read outside a buffer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvlstyle.h"

namespace {

using dovrel::test::FuzzLoader;
using dovrel::test::FuzzRuns;
using dovrel::test::FuzzSeed;
using dovrel::test::TempDir;
using dovrel::test::WriteFile;

// The window, the line and the memory context are made once and serve all inputs of a run; only
// the style table is read anew for each input.
class QvLineStyleFuzz : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PtInit("qvlstyle_fuzz_test"), 0);
    PhArea_t area{{0, 0}, {100, 15}};
    PtArg_t arg;
    PtSetArg(&arg, Pt_ARG_AREA, &area, 0);
    window_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &arg);
    const PhPoint_t points[2] = {{10, 7}, {90, 7}};
    PtArg_t a[2];
    PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
    PtSetArg(&a[1], Pt_ARG_POINTS, points, 2);
    line_ = PtCreateWidget(PtLine, window_, 2, a);
    PtRealizeWidget(window_);
    // The image member has no initial value, and only its type is set before the context is
    // created, so the other fields must be zeroed first.
    memset(&image_, 0, sizeof image_);
    image_.type = Pg_IMAGE_DIRECT_888;
    PhDim_t dim{60, 10};
    mc_ = PmMemCreateMC(&image_, &dim, nullptr);
  }
  void TearDown() override {
    PmMemReleaseMC(mc_);
    PhReleaseImage(&image_);
    PtDestroyWidget(window_);
    // All slots up to the maximum are freed, whatever the count says. The count is then cleared so
    // that nothing uses the freed entries.
    free_line_style_array(QvLineStyle, QV_MAX_LINE_STYLES);
    QvLineStyleCnt = 0;
  }

  // A failed ASSERT here ends only this call, not the test that made it.
  void Load(const std::string& bytes) {
    const std::string path = tmp_ / "QvLineStyles.def";
    unlink(path.c_str());  // a file written over is flushed to the disk when closed: slow
    WriteFile(path, bytes);
    int n = QvCreateLineStyleList(path.c_str());
    // Even a file without one usable line must give a count above 0, because the built-in styles
    // then take its place.
    ASSERT_GT(n, 0);
    ASSERT_LE(n, QV_MAX_LINE_STYLES);
    for (int as_text : {0, 1}) {
      PtWidget_t* menu = QvCreateLineStyleMenu(window_, nullptr, "", "TextFont09", 0, Pg_BLACK, 0,
                                               as_text, 1);
      // No menu is accepted as a result, so it is destroyed only if there is one.
      if (menu) PtDestroyWidget(menu);
    }
    // Starting the memory context makes it current. The previous one is kept and set again after
    // the stop, so that later widget drawing does not go to the image.
    PhDrawContext_t* previous = PmMemStart(mc_);
    for (int i = 0; i < n; ++i) {
      QvChangeWidgetsLineStyle(line_, i, 0, Pg_RED);
      QvSetLineStyle(i, 3 * Pg_DASH_SCALE_1, Pg_BLACK, Pg_WHITE);
      // The line runs from 0 to 59 in a row of the 60 by 10 image, its full width.
      PgDrawILine(0, 5, 59, 5);
    }
    PmMemFlush(mc_, &image_);
    PmMemStop(mc_);
    PhDCSetCurrent(previous);
    PtProcessPending();
  }

  TempDir tmp_;
  PtWidget_t* window_ = nullptr;
  PtWidget_t* line_ = nullptr;
  PhImage_t image_;
  PmMemoryContext_t* mc_ = nullptr;
};

TEST_F(QvLineStyleFuzz, DamagedStyleFilesGiveStyles) {
  // The first seed mixes good styles with a zero length, a non-digit, a minus sign and "\777",
  // which is 511 in octal and too large for a byte. The second has CRLF line ends, an empty line,
  // a line without a comma and a name without dashes.
  std::vector<FuzzSeed> seeds = {
      {"styles",
       "Solid,\\0\nFine,\\1\\1\nWide,\\40\\10\nDash Dot,\\40\\2\\1\\2\nLong,\\3\\2\\5\\2\\10\\2\\13\\2"
       "\\15\\2\\13\\2\\10\\2\\5\\2\\7\\7\nStops,\\10\\0\\4\nOdd,\\x\\377\\-5\\777\n",
       {}},
      {"crlf", "A,\\10\\4\r\nB,\\1\r\n\r\nNoComma\\10\r\nEmpty,\r\n", {}},
  };
  EXPECT_GT(FuzzLoader(seeds, FuzzRuns(1000), [&](const std::string& b) { Load(b); }), 0);
}

}  // namespace
