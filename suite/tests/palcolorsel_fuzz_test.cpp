// Damaged palette files: read, every index looked up, and the palette selector shown with
// them. Every input must give a palette or none, never a crash, a hang or a read outside a
// buffer.
#include "suite/dvlcolorsel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"
#include "suite/tests/selector_fixture.h"

namespace {

namespace ts = dovrel::test;

class PaletteFuzz : public seltest::Selector {
 protected:
  void TearDown() override {
    PalFileReset();
    seltest::Selector::TearDown();
  }

  void Load(const std::string& bytes) {
    const std::string path = tmp_ / "QW.pal";
    unlink(path.c_str());  // a file written over is flushed to the disk when closed: slow
    ts::WriteFile(path, bytes);
    PalFileReset();
    if (!LoadPalFile(path.c_str())) return;
    for (int index = -1; index <= kPaletteEntries + 1; ++index) {
      int rgb = Index2RGB(index);
      ASSERT_TRUE(index == 0 ? rgb == -1 : (rgb & ~0xFFFFFF) == 0) << index;
    }
    // The selector draws the loaded palette.
    PtWidget_t* sel = PtCreateWidget(PtCreateDvlColorSelClass(), parent, 0, nullptr);
    PtRealizeWidget(sel);
    PtProcessPending();
    PtDestroyWidget(sel);
  }

  ts::TempDir tmp_;
};

TEST_F(PaletteFuzz, DamagedPaletteFilesGiveAPalette) {
  std::string full;
  for (int k = 1; k <= kPaletteEntries; ++k)
    full += {char(k & 0xFF), char((k * 7) & 0xFF), char((k * 13) & 0xFF), '\0'};
  std::vector<ts::FuzzSeed> seeds = {{"full", full, {{0, 4}, {4, 4}, {1020, 4}}},
                                     {"short", std::string("\x0A\x14\x1E\x00\x05\x06", 6), {}}};
  EXPECT_GT(ts::FuzzLoader(seeds, ts::FuzzRuns(200), [&](const std::string& b) { Load(b); }), 0);
}

}  // namespace
