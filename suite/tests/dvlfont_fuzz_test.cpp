// Damaged font lists (font.cfg): every program's font read from them, and a window of each
// kind of widget scaled to the font and laid out. Every input must give a font (the file's or
// the default), never a crash, a hang or a read outside a buffer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/faultlog.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlfont.h"

namespace {

namespace ts = dovrel::test;

class FontListFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PtInit("dvlfont_fuzz_test"), 0);
    mkdir((tmp_ / "System").c_str(), 0755);
    setenv("CONFPATH", tmp_.path().c_str(), 1);
    saved_name_ = GszAppName;
    GszAppName = "PanelSmith";
  }
  void TearDown() override {
    unsetenv("CONFPATH");
    GszAppName = saved_name_;
  }

  void Load(const std::string& bytes) {
    const std::string path = tmp_ / "System/font.cfg";
    unlink(path.c_str());  // a file written over is flushed to the disk when closed: slow
    ts::WriteFile(path, bytes);
    char font[64];
    for (int size : {64, 11, 1}) {
      ASSERT_LE(GetSavedFont(font, size), 0);
      if (size > 1 && GetSavedFont(font, size) == 0) ASSERT_LT(strlen(font), size_t(size));
    }
    for (int row = 0; row < kFontDefCount; ++row) GetSavedFontByNum(font, sizeof font, row);
    GetSavedFontByStr(font, sizeof font, "FONT_DBFORGE=");
    if (GetSavedFont(font, sizeof font) != 0) return;
    // A window of the scaled kinds, arranged to the font and laid out.
    PhArea_t area{{10, 10}, {300, 200}};
    PtArg_t arg;
    PtSetArg(&arg, Pt_ARG_AREA, &area, 0);
    PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &arg);
    for (PtWidgetClassRef_t cls : {PtLabel, PtButton, PtText, PtList, PtComboBox, PtToggleButton,
                                   PtNumericInteger, PtBitmap, PtTimer}) {
      PhArea_t a{{20, 20}, {80, 24}};
      PtArg_t args[2];
      PtSetArg(&args[0], Pt_ARG_AREA, &a, 0);
      PtSetArg(&args[1], Pt_ARG_TEXT_FONT, "helv10b", 0);
      PtCreateWidget(cls, window, cls == PtTimer ? 0 : 2, args);
    }
    FontArrangeWindowF(window, font, nullptr);
    PtRealizeWidget(window);
    PtDestroyWidget(window);
    PtProcessPending();
  }

  ts::TempDir tmp_;
  const char* saved_name_ = nullptr;
};

TEST_F(FontListFuzz, DamagedFontListsGiveAFont) {
  std::vector<ts::FuzzSeed> seeds = {
      {"keys",
       "# fonts of the suite\nFONT = TextFont12   # every program\nFONT_PANELSMITH=TextFont14b\n"
       "FONT_DBFORGE = helv10\nFONT_IOSETPU=TextFont16\n\nFONT_CURVEWATCH=TextFont09\n",
       {}},
      {"one", "FONT_PANELSMITH=TextFont18", {}},
  };
  EXPECT_GT(ts::FuzzLoader(seeds, ts::FuzzRuns(1000), [&](const std::string& b) { Load(b); }), 0);
}

}  // namespace
