// HistoryView.ini, damaged: the settings reader takes what it can of the file (every key it
// cannot read gets its default) and never reads outside its buffers. The seed is written by
// the configuration writer the program writes its settings with.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "client/paths.h"
#include "data/HistoryView/historyview.h"
#include "platform/gui/config.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;

TEST(HistoryViewIniFuzz, DamagedSettingsAreReadWithoutFault) {
  ts::TempDir dir;
  mkdir((dir / "System").c_str(), 0777);
  setenv("CONFPATH", dir.path().c_str(), 1);
  ZarnPathsReset();
  const std::string file = dir / "System/HistoryView.ini";
  PxCONFIG_CONTEXT* cx = PxConfigOpenCx(file.c_str(), PxCONFIG_CREATE, 0);
  ASSERT_NE(cx, nullptr);
  const struct {
    const char* section;
    const char* key;
    int value;
  } keys[] = {{"Columns", "Tree", 250}, {"Columns", "Values", 400}, {"Window", "MIN", 1},
              {"Window", "MAX", 0},     {"Window", "RESIZE", 1},   {"Window", "HELP", 1},
              {"Window", "Width", 800}, {"Window", "Height", 520}, {"Window", "X", -1000},
              {"Window", "Y", 40}};
  for (const auto& k : keys) PxConfigWriteIntCx(cx, k.section, k.key, PXCONFIG_FMT_INT_DECIMAL, k.value);
  PxConfigCloseCx(cx);
  const std::string seed = ts::ReadFile(file);
  ASSERT_NE(seed.find("Tree"), std::string::npos);
  int read = 0;
  ts::FuzzLoader({{"HistoryView.ini", seed, {}}}, ts::FuzzRuns(2000), [&](const std::string& bytes) {
    ASSERT_TRUE(ts::WriteFile(file, bytes));
    GnConfigRead = 0;
    get_config_file();
    read += GnConfigRead;
  });
  EXPECT_GT(read, 0);
  unsetenv("CONFPATH");
  ZarnPathsReset();
}

}  // namespace
