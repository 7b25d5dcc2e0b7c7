// DataGrid.ini, damaged: the settings reader takes what it can of the file (every key it cannot
// read gets its default) and never reads outside its buffers. The seed is a file the program's
// own writer made.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "client/paths.h"
#include "data/DataGrid/datagrid.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;

TEST(DataGridIniFuzz, DamagedSettingsAreReadWithoutFault) {
  ts::TempDir dir;
  mkdir((dir / "System").c_str(), 0777);
  setenv("CONFPATH", dir.path().c_str(), 1);
  ZarnPathsReset();
  const std::string file = dir / "System/DataGrid.ini";
  // The program's own file: every key of the three sections.
  ASSERT_EQ(get_config_file(), 0);
  const int widths[DG_COLUMNS] = {120, 260, 90, 110, 170, 80};
  ASSERT_EQ(SaveDataGridSettings(widths, 800, 500), 1);
  const std::string seed = ts::ReadFile(file);
  ASSERT_NE(seed.find("[Columns]"), std::string::npos);
  int opened = 0;
  ts::FuzzLoader({{"DataGrid.ini", seed, {}}}, ts::FuzzRuns(2000), [&](const std::string& bytes) {
    ASSERT_TRUE(ts::WriteFile(file, bytes));
    opened += get_config_file();
  });
  EXPECT_GT(opened, 0);
  unsetenv("CONFPATH");
  ZarnPathsReset();
}

}  // namespace
