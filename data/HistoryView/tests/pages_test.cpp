// The history pages: the row geometry, the row texts, paging through a fixture history with
// the page history, and the trend start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/paths.h"
#include "client/records.h"
#include "client/timestamp.h"
#include "data/HistoryView/historyview.h"
#include "demo/testing/histgen.h"
#include "platform/gui/events.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "trend/engine/dbdrivers.h"

namespace {

namespace ts = dovrel::test;
const std::string kSource = DOVREL_SOURCE_DIR;

TEST(Rows, Geometry) {
  struct Case {
    int height, border;
    double factor;
    int pitch, rows;
  } cases[] = {
      {25, 1, 1.0, 30, 27},  // 841 = 28 x 30 + 1: one less
      {24, 1, 1.0, 29, 29},  // 841 = 29 x 29
      {-5, 1, 1.0, 22, 38},  // pitch 0
      {25, 1, 1.5, 43, 18},
  };
  for (const Case& c : cases) {
    int pitch = 0, rows = 0;
    HvRowLayout(c.height, c.border, c.factor, &pitch, &rows);
    EXPECT_EQ(pitch, c.pitch) << c.height << "/" << c.factor;
    EXPECT_EQ(rows, c.rows) << c.height << "/" << c.factor;
  }
}

// A field whose raw samples the test fills.
void MakeField(int type, int precision) {
  free_qv_field(&Fld, 100);
  Fld = static_cast<QvField*>(std::calloc(1, sizeof(QvField)));
  Fld->dbinfo = static_cast<DbInfo*>(std::calloc(1, sizeof(DbInfo)));
  Fld->readinfo = static_cast<ReadInfo*>(std::calloc(1, sizeof(ReadInfo)));
  Fld->flags = QVF_OWN_DBINFO | QVF_OWN_READINFO;
  Fld->precision = int16_t(precision);
  Fld->dbinfo->rec_type = uint16_t(type);
  std::snprintf(Fld->dbinfo->state_text[1], 21, "Running");
  Fld->dbinfo->state_colour[1] = 0x00C000;
  for (ReadArray* a : {&Fld->readinfo->values[4], &Fld->readinfo->times[4]}) {
    a->array = static_cast<ReadElement*>(std::calloc(4, sizeof(ReadElement)));
    a->allocated = 4;
    a->flags = 1;
  }
}

TEST(Rows, ValueTexts) {
  struct Case {
    int type, precision;
    double value;
    int cls;
    const char* text;
    std::string want;
    long colour;
  } cases[] = {
      {1, 2, 6.351, 0, nullptr, "        6.35", 0},
      {7, 1, 2.0, 0, nullptr, "         2.0", 0},       // other types: numbers too
      {2, 0, 1, 0, nullptr, "Running", 0x00C000},
      {6, 0, 9, 0, nullptr, "????", 0},                // a state above 7
      {4, 0, 152.5, 3, nullptr, "152.500000000 (3)", 0},
      {3, 0, 0, 0, "all well", "all well", 0},
      {3, 0, 0, 0, nullptr, "", 0},
  };
  for (const Case& c : cases) {
    MakeField(c.type, c.precision);
    ReadElement& s = Fld->readinfo->values[4].array[0];
    s.value = c.value;
    s.cls = uint8_t(c.cls);
    s.text = c.text ? strdup(c.text) : nullptr;
    long colour = -1;
    EXPECT_EQ(HvValueText(0, &colour), c.want) << c.type;
    EXPECT_EQ(colour, c.colour) << c.type;
    std::free(s.text);
    s.text = nullptr;
  }
  free_qv_field(&Fld, 100);
}

// On the days the clock is put forward or back, the start time of day is the clock's: 10:00 is
// not ten hours after midnight there.
TEST(Rows, StartTimeOfDayIsTheClocksOnChangeDays) {
  setenv("TZ", "CET-1CEST-2,M3.5.0/2,M10.5.0/3", 1);
  tzset();
  MakeField(1, 1);
  struct Case {
    int month, day;
    const char* start;
    const char* end;
  } cases[] = {
      {3, 31, "31/03/24 10:00:00", "01/04/24 10:00:00"},   // summer time from 02:00
      {10, 27, "27/10/24 10:00:00", "28/10/24 10:00:00"},  // winter time from 03:00
      {6, 3, "03/06/24 10:00:00", "04/06/24 10:00:00"},
  };
  for (const Case& c : cases) {
    struct tm midnight {};
    midnight.tm_year = 124;
    midnight.tm_mon = c.month - 1;
    midnight.tm_mday = c.day;
    midnight.tm_isdst = -1;
    CurrDate = double(std::mktime(&midnight));
    CurrTime = 10 * 3600;
    const std::vector<std::string> args = HvTrendArgs();
    ASSERT_GE(args.size(), 6u);
    EXPECT_EQ(args[3], c.start);
    EXPECT_EQ(args[5], c.end);
  }
  free_qv_field(&Fld, 100);
  CurrDate = CurrTime = 0;
  unsetenv("TZ");
  tzset();
}

class Paging : public ::testing::Test {
 protected:
  void SetUp() override {
    problem_ = server_.Start(kSource, tree_.path(), kSource + "/data/HistoryView/tests/plant.txt");
    if (!problem_.empty()) GTEST_SKIP() << problem_;
    ASSERT_NE(get_ZarnDBInfo(nullptr, nullptr, &level_, 0, 0, 0, nullptr), nullptr) << PW_err_msg;
    // Yesterday: a sample a minute from midnight for 200 minutes, and one sample of SINGLE.
    const time_t now = std::time(nullptr) - 86400;
    day_ = double(SecsAtMidnight(&now));
    Write("LEVEL", histgen::DailyCycle(day_, day_ + 200 * 60, 60, 40, 5, 1, 1));
    Write("SINGLE", {{day_ + 600, 1.5}});
    DispCount = 27;
    CurrDate = day_;
    CurrTime = 0;
  }
  void TearDown() override {
    free_qv_field(&Fld, 100);
    std::memset(PrevPageArr, 0, sizeof PrevPageArr);
    PrevPageNum = 0;
  }
  void Write(const char* record, const std::vector<histgen::Sample>& samples) {
    std::string error;
    const uint16_t index = uint16_t(CSGetIndex(DemoServer::kName, "PLANT", 1, record) & 0xFFFF);
    ASSERT_TRUE(histgen::WriteHistory(tree_.path() + "/conf/History", index, 1, samples, &error)) << error;
  }
  void Choose(const char* record) {
    CurrDBRec = DbSelectInfo{};
    std::snprintf(CurrDBRec.server, sizeof CurrDBRec.server, "%s", DemoServer::kName);
    std::snprintf(CurrDBRec.group, sizeof CurrDBRec.group, "PLANT");
    std::snprintf(CurrDBRec.record, sizeof CurrDBRec.record, "%s", record);
    CurrDBRec.type_index = 1;
    ASSERT_EQ(assign_fld_data_structs(), 1);
    NewRequest = 1;
    std::memset(PrevPageArr, 0, sizeof PrevPageArr);
    PrevPageNum = 0;
  }
  double First() { return Fld->readinfo->times[4].array[0].value; }

  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  std::string problem_;
  uint8_t level_ = 0;
  double day_ = 0;
};

TEST_F(Paging, ForwardAndBackThroughThePageHistory) {
  Choose("LEVEL");
  ASSERT_EQ(get_data(0), 27);
  EXPECT_DOUBLE_EQ(First(), day_);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(get_data(2), 27);
  ASSERT_EQ(PrevPageNum, 4);
  // Each page starts with the sample after the last one of the page before: none is shown twice.
  for (int p = 1; p < 4; ++p) EXPECT_DOUBLE_EQ(PrevPageArr[p].first, PrevPageArr[p - 1].last + 60) << p;
  for (int page = 3; page >= 1; --page) {
    ASSERT_EQ(get_data(1), 27);
    EXPECT_EQ(PrevPageNum, page);
    EXPECT_DOUBLE_EQ(First(), PrevPageArr[page - 1].first) << page;
  }
  EXPECT_EQ(get_data(1), 0);  // on the first page: nothing
  EXPECT_EQ(PrevPageNum, 1);
  // "next" after paging back reads the page recorded after the current one.
  ASSERT_EQ(get_data(2), 27);
  EXPECT_DOUBLE_EQ(First(), PrevPageArr[1].first);
  EXPECT_EQ(PrevPageNum, 2);
}

// The values of the rows shown.
std::vector<double> Shown(int rows) {
  std::vector<double> values;
  for (int i = 0; i < rows; ++i) values.push_back(Fld->readinfo->values[4].array[i].value);
  return values;
}

TEST_F(Paging, SamplesOfOneTimeRunOverPagesEachShownOnce) {
  // Ten samples a minute apart, forty stored at one time, ten more: every value differs.
  std::vector<histgen::Sample> samples;
  std::vector<double> stored;
  for (int i = 0; i < 10; ++i) samples.push_back({day_ + 60.0 * i, double(i)});
  for (int i = 0; i < 40; ++i) samples.push_back({day_ + 700, 100.0 + i});
  for (int i = 0; i < 10; ++i) samples.push_back({day_ + 800 + 60.0 * i, 200.0 + i});
  for (const histgen::Sample& s : samples) stored.push_back(s.value);
  Write("SINGLE", samples);
  Choose("SINGLE");
  std::vector<double> read;
  std::vector<std::vector<double>> pages;
  int rows = get_data(0);
  for (int page = 0; rows > 0 && page < 10; ++page, rows = get_data(2)) {
    pages.push_back(Shown(rows));
    read.insert(read.end(), pages.back().begin(), pages.back().end());
  }
  EXPECT_EQ(read, stored);  // each once, in order: none repeated at a page's end, none lost
  ASSERT_EQ(PrevPageNum, 3);
  EXPECT_EQ(get_data(2), 0);  // nothing after the last page: it stays
  EXPECT_EQ(PrevPageNum, 3);
  // Back through the pages: each is read again as it was shown.
  for (int page = 2; page >= 1; --page) {
    ASSERT_EQ(get_data(1), int(pages[size_t(page - 1)].size())) << page;
    EXPECT_EQ(Shown(int(pages[size_t(page - 1)].size())), pages[size_t(page - 1)]) << page;
  }
  ASSERT_EQ(get_data(2), int(pages[1].size()));
  EXPECT_EQ(Shown(int(pages[1].size())), pages[1]);
}

TEST_F(Paging, OneTimePagesAndTheHundredPageBound) {
  Choose("SINGLE");
  CurrTime = 300;
  ASSERT_EQ(get_data(0), 1);
  EXPECT_EQ(PrevPageNum, 1);
  EXPECT_EQ(get_data(2), 0);  // the one sample is the history's last: the page stays
  EXPECT_EQ(PrevPageNum, 1);

  Choose("LEVEL");
  for (int i = 0; i < HV_MAX_PAGES; ++i)
    PrevPageArr[i] = PrevPage{int16_t(i + 1), day_ + i, day_ + 60 * 50 + i, 1, 0, 0};
  PrevPageArr[HV_MAX_PAGES - 1].last = day_ + 60 * 50;
  PrevPageNum = HV_MAX_PAGES;
  NewRequest = 0;
  ASSERT_EQ(get_data(2), 27);
  EXPECT_DOUBLE_EQ(First(), day_ + 60 * 50);
  // A full page history lets its oldest page go: paging on goes on, and back too.
  EXPECT_EQ(PrevPageNum, HV_MAX_PAGES);
  EXPECT_DOUBLE_EQ(PrevPageArr[0].first, day_ + 1);
  EXPECT_EQ(PrevPageArr[0].page, 1);
  EXPECT_DOUBLE_EQ(PrevPageArr[HV_MAX_PAGES - 1].first, day_ + 60 * 50);
  ASSERT_EQ(get_data(2), 27);
  EXPECT_DOUBLE_EQ(First(), day_ + 60 * 50 + 27 * 60);
  ASSERT_EQ(get_data(1), 27);
  EXPECT_DOUBLE_EQ(First(), day_ + 60 * 50);
}

TEST_F(Paging, TrendStartsCurveWatchOverTheSpan) {
  Choose("LEVEL");
  CurrTime = 3600;
  std::vector<std::string> args = HvTrendArgs();
  char b[40], e[40];
  const time_t start = time_t(day_ + 3600), end = start + 24 * 3600;
  std::strftime(b, sizeof b, "%d/%m/%y %H:%M:%S", std::localtime(&start));
  std::strftime(e, sizeof e, "%d/%m/%y %H:%M:%S", std::localtime(&end));
  const std::string index = std::to_string(CSGetIndex(DemoServer::kName, "PLANT", 1, "LEVEL") & 0xFFFF);
  EXPECT_EQ(args, (std::vector<std::string>{"CurveWatch", "-O", "-b", b, "-e", e, "-i", index, "-J", "DEMO"}));

  // Started from the run directory, without a shell: a stand-in logs what it was given.
  const std::string root = tree_.path() + "/stubroot";
  mkdir(root.c_str(), 0777);
  mkdir((root + "/bin").c_str(), 0777);
  ASSERT_EQ(symlink(ts::BinPath("historyview_stub").c_str(), (root + "/bin/CurveWatch").c_str()), 0);
  const std::string log = tree_.path() + "/stub.log";
  setenv("HISTORYVIEW_STUB_LOG", log.c_str(), 1);
  setenv("MVRPATH", root.c_str(), 1);
  ZarnPathsReset();
  trend_view();
  ASSERT_TRUE(ts::WaitUntil([&] { return ts::ReadFile(log).find("\n\n") != std::string::npos; }, 5000));
  std::string want;
  for (const std::string& a : args) want += a + "\n";
  EXPECT_EQ(ts::ReadFile(log), want + "\n");
  unsetenv("HISTORYVIEW_STUB_LOG");
}

}  // namespace
