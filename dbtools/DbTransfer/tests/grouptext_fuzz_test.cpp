// Group text files, damaged: the import takes what it can of a file into the real server, in
// the add and the replace mode, tells what went wrong, and never crashes, hangs or reads outside
// its buffers. The seeds are files the export wrote of the demo's groups.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "dbtools/DbTransfer/dbtransfer.h"
#include "dbtools/DbTransfer/tools/transfer_fixture.h"
#include "platform/gui/events.h"
#include "platform/testsupport/fuzz.h"

namespace ts = dovrel::test;

// The boxes the import shows, answered at once with their first button.
int gBoxes = 0;
extern "C" int __wrap__Z13PtAskQuestionP8PtWidgetPKcS2_S2_S2_S2_S2_i(
    PtWidget_t*, const char*, const char*, const char*, const char*, const char*, const char*,
    int) {
  ++gBoxes;
  return 1;
}

namespace {

TEST(GroupTextFuzz, DamagedFilesAreImportedWithoutFault) {
  ASSERT_EQ(PtInit("grouptext_fuzz_test"), 0);
  TransferFixture fixture;
  std::string error = fixture.Start(DOVREL_SOURCE_DIR);
  if (error.find("not built") != std::string::npos) GTEST_SKIP() << error;
  ASSERT_EQ(error, "");
  GszAppName = "DbTransfer";
  const std::string out = fixture.root() + "/out";
  mkdir(out.c_str(), 0777);
  std::snprintf(Export_Path, sizeof Export_Path, "%s", out.c_str());
  std::vector<ts::FuzzSeed> seeds;
  for (const char* group : {"BOILER", "PUMPS"}) {
    ASSERT_EQ(DoExport(group), 1) << group;
    seeds.push_back({group, ts::ReadFile(out + "/" + group + ".txt"), {}});
  }
  const std::string path = out + "/fuzz.txt";
  int inputs = 0, whole = 0;
  ts::FuzzLoader(seeds, ts::FuzzRuns(300), [&](const std::string& bytes) {
    ASSERT_TRUE(ts::WriteFile(path, bytes));
    GnImpMode = inputs++ % 2;
    whole += DoImport(path.c_str());
    EXPECT_EQ(IEProgressWindow(), nullptr);
  });
  EXPECT_GT(whole, 0);
  EXPECT_GT(gBoxes, 0);
  fixture.Close();
}

}  // namespace
