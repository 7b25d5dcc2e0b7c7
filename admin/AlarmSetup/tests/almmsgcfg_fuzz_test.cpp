// The layout file AlmMsgCfg.dat as the editor reads it: damaged layouts (widths and columns of
// any size, a date pattern without its end) are loaded and laid out on the sample line. Nothing
// may crash, hang or write past the line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "admin/AlarmSetup/alarmsetup.h"
#include "client/paths.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;

std::string Layout(bool full) {
  AlEvFormat f{};
  DefaultAlmEvCfg(&f);
  if (full) {
    std::snprintf(f.dateFormat, sizeof f.dateFormat, "0.1.8 3:4:5");
    f.serverWidth = 8, f.serverPos = 140;
    f.descriptionWidth = 10, f.descriptionPos = 150;
    f.millisWidth = 4, f.millisPos = 19;
  }
  return std::string(reinterpret_cast<const char*>(&f), sizeof f);
}

TEST(LayoutEditorFile, DamagedLayouts) {
  ts::TempDir tmp;
  mkdir((tmp / "System").c_str(), 0755);
  setenv("CONFPATH", tmp.path().c_str(), 1);
  ZarnPathsReset();
  std::vector<ts::FuzzField> fields;
  for (size_t at = 28; at <= 140; at += 4) fields.push_back({at, 4});
  int runs = ts::FuzzLoader(
      {{"defaults", Layout(false), fields}, {"full", Layout(true), fields}}, ts::FuzzRuns(2000),
      [&](const std::string& bytes) {
        ts::WriteFile(tmp / "System/Fuzz.dat", bytes);
        LoadAlmEvCfg(0, &GstAlmFormat, "Fuzz.dat");
        BlankSample();
        GszDate[0] = 0;
        DisplayCfg();
        ASSERT_EQ(strnlen(GszDispMsg, kSampleColumns + 1), size_t(kSampleColumns));
        ASSERT_LT(strnlen(GszDate, sizeof GszDate), sizeof GszDate);
        // The engineer widens and moves a field on whatever was loaded.
        NewLen(&GstAlmFormat.recordPos, &GstAlmFormat.recordWidth, 'R', 40);
        NewStart(&GstAlmFormat.valuePos, &GstAlmFormat.valueWidth, 'V', 150);
        ASSERT_EQ(strnlen(GszDispMsg, kSampleColumns + 1), size_t(kSampleColumns));
      });
  EXPECT_GT(runs, 0);
  unsetenv("CONFPATH");
  ZarnPathsReset();
}

}  // namespace
