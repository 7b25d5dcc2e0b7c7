// HandEntry's picture files (the points of a window: a title line, then
// "label|group.type.record.class" per row, blank rows and marks), damaged: the reader takes what
// it can and never reads outside its buffers. The seed holds every kind of line the reader
// knows; no server is asked (the rows stay points not found).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "data/HandEntry/handentry.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;

TEST(PictureFileFuzz, DamagedPicturesAreReadWithoutFault) {
  ts::TempDir dir;
  std::snprintf(HndServer, sizeof HndServer, "NONE");
  const std::string path = dir / "points";
  const std::string seed =
      "<Котельная|x\n"
      "Температура|BOILER.N.TEMP_OUT.0\n"
      "!\n"
      "Горелка|BOILER.L.BURNER.1\n"
      ";\n"
      "-\n"
      "Режим|BOILER.S.MODE_TEXT.0\n"
      "Счетчик|METERING.A.GAS_TOTAL.2;tail\n"
      "Сервер|DEMO.PUMPS.N.FLOW.0\n";
  int rows = 0;
  ts::FuzzLoader({{"picture", seed, {}}}, ts::FuzzRuns(2000), [&](const std::string& bytes) {
    ASSERT_TRUE(ts::WriteFile(path, bytes));
    char title[81] = "";
    rows += hnd_make_dbinfo_list(nullptr, path.c_str(), title, &HndList);
    EXPECT_LT(std::strlen(title), sizeof title);
    int count = 0;
    for (DbInfo* d = HndList; d; d = d->next) ++count;
    EXPECT_EQ(count, HndCount);
    hnd_free_dbinfo_list(&HndList);
  });
  EXPECT_GT(rows, 0);
}

}  // namespace
