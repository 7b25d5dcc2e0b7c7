// The palette file and Index2RGB, and the palette selector over a parent window.
#include "suite/dvlcolorsel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "client/paths.h"
#include "platform/testsupport/testsupport.h"
#include "suite/tests/selector_fixture.h"

namespace {

namespace ts = dovrel::test;

// n records: record k (1-based) is blue k, green k+1, red k+2, 0 (bytes).
std::string Records(int n) {
  std::string data;
  for (int k = 1; k <= n; ++k)
    data += {char(k & 0xFF), char((k + 1) & 0xFF), char((k + 2) & 0xFF), '\0'};
  return data;
}

class Palette : public seltest::Selector {
 protected:
  void SetUp() override {
    seltest::Selector::SetUp();
    setenv("MVRPATH", root.path().c_str(), 1);
    ZarnPathsReset();
    PalFileReset();
  }
  void TearDown() override {
    PalFileReset();
    seltest::Selector::TearDown();
  }
  void Install(const std::string& data) {
    mkdir((root / "data").c_str(), 0755);
    ts::WriteFile(root / kPaletteFile, data);
  }
  ts::TempDir root;
};

TEST_F(Palette, FileRecordsAndIndexes) {
  // No file: every index gives 0, and the file is looked for again.
  EXPECT_EQ(LoadPalFile(nullptr), nullptr);
  for (int index : {0, 1, 256, 257}) EXPECT_EQ(Index2RGB(index), 0) << index;
  Install(Records(300));
  ASSERT_NE(LoadPalFile(nullptr), nullptr);
  EXPECT_EQ(Index2RGB(0), -1);
  EXPECT_EQ(Index2RGB(1), 0x030201);
  EXPECT_EQ(Index2RGB(256), (258 & 0xFF) << 16 | (257 & 0xFF) << 8 | (256 & 0xFF));
  EXPECT_EQ(Index2RGB(257), 0);
  EXPECT_EQ(Index2RGB(-1), 0);

  // Blue, green, red, unused; a short file leaves the rest 0, a short last record goes as far
  // as it does.
  ts::TempDir other;
  ts::WriteFile(other / "QW.pal", std::string("\x0A\x14\x1E\x00\x05\x06", 6));
  PalFileReset();
  ASSERT_NE(LoadPalFile((other / "QW.pal").c_str()), nullptr);
  EXPECT_EQ(Index2RGB(1), 0x1E140A);
  EXPECT_EQ(Index2RGB(2), 0x000605);
  EXPECT_EQ(Index2RGB(3), 0);
}

TEST_F(Palette, DialogAppliesAnIndexAndShowsPercentages) {
  Install(Records(256));
  auto dialog = [] { return PtGetWindow(PtTestFind(nullptr, "Apply")); };
  seltest::AnswerWhenUp("Apply", [&] {
    PtWidget_t* swatch = seltest::ByNumber(dialog(), PtRect, 40);
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(seltest::AreaOf(seltest::ByNumber(dialog(), PtRect, 7)).size.w, 12);
    EXPECT_EQ(PtGetLong(swatch, Pt_ARG_FILL_COLOR), 0x2A2928);
    PtTestMove(swatch, 8, 8, 0);
    // 0x2A = 42 -> 16%, 0x29 = 41 -> 16%, 0x28 = 40 -> 15%.
    EXPECT_NE(PtTestFind(dialog(), "16%R 16%G 15%B"), nullptr);
    PtTestClick(swatch);
    EXPECT_EQ(seltest::AreaOf(swatch).size.w, 12);
    EXPECT_EQ(seltest::AreaOf(seltest::ByNumber(dialog(), PtRect, 7)).size.w, 16);
    PtTestClick(PtTestFind(dialog(), "Apply"));
  });
  EXPECT_EQ(DvlIndexColorSel(parent, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 7, 0,
                             nullptr),
            40);
  EXPECT_FALSE(Blocked());
  seltest::AnswerWhenUp("Apply", [&] {
    PtTestClickAt(seltest::ByNumber(dialog(), PtRect, 3), 8, 8, Ph_BUTTON_SELECT, 2);
  });
  EXPECT_EQ(DvlColorSel(parent, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 7, 0,
                        nullptr),
            0x050403);
  seltest::AnswerWhenUp("Apply", [&] {
    PtTestClick(PtTestFind(dialog(), "Transparent"));
    PtTestClick(PtTestFind(dialog(), "Apply"));
  });
  EXPECT_EQ(DvlColorSel(parent, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 7, 0,
                        nullptr),
            -1);
  seltest::AnswerWhenUp("Apply", [&] { PtTestClick(PtTestFind(dialog(), "Cancel")); });
  EXPECT_EQ(DvlColorSel(parent, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 7, 0,
                        nullptr),
            7);
}

// A swatch clicked, then the selector left by its Cancel, by Escape or by its frame's close: the
// caller gets the colour it gave. Escape did nothing, the caller waiting on the selector.
TEST_F(Palette, CancelEscapeAndCloseKeepTheColourGiven) {
  Install(Records(256));
  for (PtTestLeaving how : PtTestLeavings) {
    SCOPED_TRACE(PtTestLeavingName(how));
    int left = 1;
    seltest::AnswerWhenUp("Apply", [&] {
      PtWidget_t* dialog = PtGetWindow(PtTestFind(nullptr, "Apply"));
      PtTestClick(seltest::ByNumber(dialog, PtRect, 40));
      left = PtTestLeaveUnsaved(dialog, how);
      // Still up after it (the key did nothing): closed by its Cancel, and the test fails.
      if (PtWidgetIsAlive(dialog) && PtTestIsVisible(dialog)) {
        left = -2;
        PtTestClick(PtTestFind(dialog, "Cancel"));
      }
    });
    EXPECT_EQ(DvlColorSel(parent, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 7, 0,
                          nullptr),
              7);
    EXPECT_EQ(left, 0);
    EXPECT_FALSE(Blocked());
  }
}

}  // namespace
