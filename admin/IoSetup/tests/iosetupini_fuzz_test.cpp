// IoSetup's settings file IoSetup.ini as outside input: damaged files are read with their
// defaults, and what is read stays a size and place the window's layout can take.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "admin/IoSetup/iosetup.h"
#include "client/paths.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;

// Feeds damaged variants of one well-formed settings text through get_config_file, by way of a
// temporary System directory that CONFPATH points to, and checks the global GstSettings after each
// load.
TEST(IoSetupSettingsFile, DamagedFiles) {
  ts::TempDir tmp;
  mkdir((tmp / "System").c_str(), 0755);
  setenv("CONFPATH", tmp.path().c_str(), 1);
  // Follows the setenv here and the unsetenv at the end, so that paths worked out under the old
  // value are not kept.
  ZarnPathsReset();
  const std::string ini =
      "[Columns]\nID_Server=70\nName_Server=90\nDescription=250\nState=100\n\n"
      "[Window]\nMIN=1\nRESIZE=1\nHELP=1\nWidth=750\nHeight=460\nX=-1000\nY=-1000\n";
  int runs = ts::FuzzLoader({{"IoSetup.ini", ini, {}}}, ts::FuzzRuns(2000),
                            [&](const std::string& bytes) {
                              ts::WriteFile(tmp / "System/IoSetup.ini", bytes);
                              get_config_file();
                              const IoSetupSettings& s = GstSettings;
                              for (int size : {s.idServer, s.nameServer, s.description, s.state,
                                               s.width, s.height}) {
                                // A failed ASSERT returns from the lambda only, skipping the other
                                // checks for this input. Sizes may be 0 but not negative, unlike X
                                // and Y, which start at -1000.
                                ASSERT_GE(size, 0);
                                ASSERT_LE(size, 32767);
                              }
                              ASSERT_GE(s.x, -32768);
                              ASSERT_LE(s.y, 32767);
                            });
  // With no runs the lambda's checks would pass unexecuted.
  EXPECT_GT(runs, 0);
  unsetenv("CONFPATH");
  ZarnPathsReset();
}

}  // namespace
