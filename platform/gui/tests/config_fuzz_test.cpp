// Damaged program settings files: read, changed and written back. Every input must give its
// values (or the defaults), never a crash, a hang or a read outside a buffer, and what is
// written reads back with the values written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/gui/config.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;

class ConfigFuzz : public ::testing::Test {
 protected:
  void Load(const std::string& bytes) {
    const std::string path = tmp_ / "settings.cfg";
    unlink(path.c_str());  // a file written over is flushed to the disk when closed: slow
    ts::WriteFile(path, bytes);
    const char* keys[][2] = {{"Window", "X"}, {"Window", "Width"}, {"Columns", "Name"}, {"", ""}};
    if (PxCONFIG_CONTEXT* cx = PxConfigOpenCx(path.c_str(), PxCONFIG_READ, 0)) {
      int v;
      for (auto& k : keys) PxConfigReadIntCx(cx, k[0], k[1], -7, &v);
      PxConfigCloseCx(cx);
    }
    if (++loads_ % 4) return;  // written back now and then (a write waits for the disk)
    PxCONFIG_CONTEXT* cx = PxConfigOpenCx(path.c_str(), PxCONFIG_WRITE, 0);
    if (!cx) return;
    PxConfigWriteIntCx(cx, "Window", "X", PXCONFIG_FMT_INT_DECIMAL, -120);
    PxConfigWriteIntCx(cx, "New", "Flags", PXCONFIG_FMT_INT_HEX, 0x7F);
    ASSERT_EQ(PxConfigCloseCx(cx), 0);
    cx = PxConfigOpenCx(path.c_str(), PxCONFIG_READ, 0);
    ASSERT_NE(cx, nullptr);
    int x = 0, flags = 0;
    EXPECT_EQ(PxConfigReadIntCx(cx, "Window", "X", 0, &x), 1);
    EXPECT_EQ(PxConfigReadIntCx(cx, "New", "Flags", 0, &flags), 1);
    EXPECT_EQ(x, -120);
    EXPECT_EQ(flags, 0x7F);
    PxConfigCloseCx(cx);
  }

  ts::TempDir tmp_;
  int loads_ = 0;
};

TEST_F(ConfigFuzz, DamagedSettingsFilesGiveValues) {
  std::vector<ts::FuzzSeed> seeds = {
      {"settings",
       "; written by the program\n[Window]\nX=16\nY = -5\nWidth=0x280\n\n[Columns]\nName=120\n"
       "Value=-5\nodd line\n[Misc]\nName=99\n",
       {}},
      {"crlf", "[Window]\r\nX=2147483647\r\nWidth=0xFFFFFFFFF\r\n", {}},
  };
  EXPECT_GT(ts::FuzzLoader(seeds, ts::FuzzRuns(1000), [&](const std::string& b) { Load(b); }), 0);
}

}  // namespace
