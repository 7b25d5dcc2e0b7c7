// EventBoard's settings file EventBoard.ini as outside input: damaged files are read with their
// defaults, and what is read stays a size and place the window can take.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "admin/EventBoard/eventboard.h"
#include "client/paths.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;

TEST(EventBoardSettingsFile, DamagedFiles) {
  ts::TempDir tmp;
  mkdir((tmp / "System").c_str(), 0755);
  setenv("CONFPATH", tmp.path().c_str(), 1);
  ZarnPathsReset();
  const std::string ini =
      "[Window]\nMIN=1\nRESIZE=0\nHELP=1\nWidth=800\nHeight=500\nX=-1000\nY=-1000\n\n"
      "[Misc]\nPRINT=1\n";
  int runs = ts::FuzzLoader({{"EventBoard.ini", ini, {}}}, ts::FuzzRuns(2000),
                            [&](const std::string& bytes) {
                              ts::WriteFile(tmp / "System/EventBoard.ini", bytes);
                              get_config_file();
                              const EventBoardSettings& s = GstSettings;
                              ASSERT_GE(s.width, 0);
                              ASSERT_LE(s.width, 32767);
                              ASSERT_GE(s.height, 0);
                              ASSERT_LE(s.height, 32767);
                              ASSERT_GE(s.x, -32768);
                              ASSERT_LE(s.y, 32767);
                            });
  EXPECT_GT(runs, 0);
  unsetenv("CONFPATH");
  ZarnPathsReset();
}

}  // namespace
