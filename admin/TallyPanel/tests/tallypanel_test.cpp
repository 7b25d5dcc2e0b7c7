// TallyPanel on the demo plant's server: the totals shown whole, the refresh of changed fields
// only, a wrong type, a missing record and names too long for their fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "admin/TallyPanel/tallypanel.h"
#include "client/codepage.h"
#include "client/numtext.h"
#include "client/records.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/shownwhole.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/answer_boxes.h"
#include "demo/testing/demo_server.h"

namespace {

class Tally : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem = server_.Start(DOVREL_SOURCE_DIR, tree_.path());
    if (problem.find("not built") != std::string::npos) GTEST_SKIP() << problem;
    ASSERT_EQ(problem, "");
    ASSERT_EQ(PtInit("tallypanel_test"), 0);
    GTallyExit = [](int status) { throw Exited{status}; };
    gBoxes.clear();
    timer_ = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
    // The totals of the gas meter: whole, a fraction below one half, negative, and fractions
    // of more than three places.
    const double totals[kTallyValues] = {152340.5, 0.4, 12, 13.6, -2.5, 0,
                                         0.0625, 1234.56789, 3, 4, 5, 6};
    WriteTotals(totals);
  }
  void TearDown() override {
    PtAppRemoveTimer(timer_);
    if (window_) PtDestroyWidget(window_);
  }
  void WriteTotals(const double* totals) {
    std::vector<uint8_t> record(ZarnSizeof(4));
    std::uint16_t index = 0;
    ASSERT_EQ(CSQuery(6, "DEMO", "METERING", 4, "GAS_TOTAL", &index, nullptr,
                      int(record.size()), record.data()), 1);
    memcpy(record.data() + kTallyValuesOffset, totals, kTallyValues * sizeof(double));
    ASSERT_EQ(CSQuery(8, "DEMO", "METERING", 4, "GAS_TOTAL", &index, nullptr,
                      int(record.size()), record.data()), 1);
  }
  // Starts with the arguments; the exit status, or -1000 when the window stays.
  int Start(std::vector<std::string> words) {
    words.insert(words.begin(), "TallyPanel");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    snprintf(GszTallyServer, sizeof GszTallyServer, "Server");
    snprintf(GszTallyGroup, sizeof GszTallyGroup, "Group");
    snprintf(GszTallyRecord, sizeof GszTallyRecord, "Record");
    GnTallyType = 4;
    if (TallyPanelInit(int(words.size()), argv.data()) != 0) return -2;
    try {
      window_ = TallyPanelOpenWindow();
    } catch (const Exited& e) {
      return e.status;
    }
    return -1000;
  }
  const char* Field(const char* name) { return PtTestText(ApGetWidgetPtr(window_, name)); }

  dovrel::test::RunDir run_;
  dovrel::test::TempDir tree_;
  DemoServer server_;
  unsigned timer_ = 0;
  PtWidget_t* window_ = nullptr;
};

TEST_F(Tally, ShowsTheTotalsAndRefreshesChangedFields) {
  ASSERT_EQ(Start({"-D", "DEMO", "-G", "METERING", "-R", "GAS_TOTAL", "-T", "4"}), -1000);
  ASSERT_NE(window_, nullptr);
  EXPECT_STREQ(Field("Server"), "DEMO");
  EXPECT_STREQ(Field("Record"), "GAS_TOTAL");
  EXPECT_STREQ(PtGetString(window_, Pt_ARG_WINDOW_TITLE), "Отображение регистра интегратора");
  // The totals with every digit of their fractions, not rounded to whole numbers nor to three
  // places.
  const char* shown[kTallyValues] = {"152340.5", "0.4",   "12",         "13.6", "-2.5", "0",
                                     "0.0625",   "1234.56789", "3",   "4",    "5",    "6"};
  for (int i = 0; i < kTallyValues; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(Field(("AccVal" + std::to_string(i)).c_str()), shown[i]);
  }
  // A field whose value did not change is not written again.
  PtSetResource(ApGetWidgetPtr(window_, "AccVal5"), Pt_ARG_TEXT_STRING, "kept", 0);
  const double changed[kTallyValues] = {152341.5, 0.4, 12, 13.6, -2.5, 0,
                                        0.0625, 1234.56789, 3, 4, 5, 7};
  WriteTotals(changed);
  TallyPanelTimer();
  EXPECT_STREQ(Field("AccVal0"), "152341.5");
  EXPECT_STREQ(Field("AccVal11"), "7");
  EXPECT_STREQ(Field("AccVal5"), "kept");
  EXPECT_TRUE(gBoxes.empty());
}

// Totals of any size are shown whole, never cut to another number: the text shown reads back
// as the very total.
TEST_F(Tally, HugeTotalsAreShownWhole) {
  const double totals[kTallyValues] = {1e70, -1e300, 123456789012.125, 1e-9, 0, 0, 0, 0, 0, 0, 0, 0};
  WriteTotals(totals);
  ASSERT_EQ(Start({"-D", "DEMO", "-G", "METERING", "-R", "GAS_TOTAL", "-T", "4"}), -1000);
  for (int i : {0, 1, 2, 3}) {
    SCOPED_TRACE(i);
    const char* shown = Field(("AccVal" + std::to_string(i)).c_str());
    double back = 0;
    ASSERT_TRUE(TextToReal(shown, &back)) << shown;
    EXPECT_EQ(back, totals[i]) << shown;
  }
}

// The point deleted while shown and its index given to another accumulator made since: the
// other's totals are not shown under this point's names (the fields show stars); the point made
// again is followed.
TEST_F(Tally, FollowsThePointNotItsFormerIndex) {
  ASSERT_EQ(Start({"-D", "DEMO", "-G", "METERING", "-R", "GAS_TOTAL", "-T", "4"}), -1000);
  const uint16_t former = GnTallyIndex;
  ASSERT_NE(former, 0);
  ASSERT_EQ(CSQuery(5, "DEMO", "METERING", 4, "GAS_TOTAL", nullptr, nullptr, 0, nullptr), 1);
  auto make = [](const char* name, double first) {
    std::vector<uint8_t> record(ZarnSizeof(4), 0);
    const double totals[kTallyValues] = {first, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    memcpy(record.data() + kTallyValuesOffset, totals, sizeof totals);
    std::uint16_t index = 0;
    EXPECT_EQ(CSQuery(8, "DEMO", "METERING", 4, name, &index, nullptr, int(record.size()),
                      record.data()),
              1);
    return index;
  };
  ASSERT_EQ(make("WATER_TOTAL", 777), former);
  TallyPanelTimer();
  EXPECT_STREQ(Field("AccVal0"), "********");
  EXPECT_STREQ(Field("Record"), "GAS_TOTAL");
  ASSERT_NE(make("GAS_TOTAL", 999), former);
  TallyPanelTimer();
  EXPECT_STREQ(Field("AccVal0"), "999");
}

// The server stopped while the totals are shown: no field goes on showing a total as if it
// were current; with the server back every total is shown again, also one that did not change.
TEST_F(Tally, TotalsThatCannotBeReadShowStars) {
  ASSERT_EQ(Start({"-D", "DEMO", "-G", "METERING", "-R", "GAS_TOTAL", "-T", "4"}), -1000);
  ASSERT_STREQ(Field("AccVal0"), "152340.5");
  ASSERT_EQ(server_.Halt(), 0);
  TallyPanelTimer();
  for (int i = 0; i < kTallyValues; ++i)
    EXPECT_STREQ(Field(("AccVal" + std::to_string(i)).c_str()), "********") << i;
  ASSERT_EQ(server_.Resume(true), "");
  const double totals[kTallyValues] = {152340.5, 0.4, 12, 13.6, -2.5, 0, 1, 2, 3, 4, 5, 6};
  WriteTotals(totals);
  TallyPanelTimer();
  EXPECT_STREQ(Field("AccVal0"), "152340.5");
  EXPECT_STREQ(Field("AccVal1"), "0.4");
  EXPECT_STREQ(Field("AccVal11"), "6");
  EXPECT_TRUE(gBoxes.empty());
}

// Made small by the operator, the window keeps every total and the Close button whole: it
// cannot be made smaller than they are.
TEST_F(Tally, AWindowMadeSmallKeepsEveryTotalAndClose) {
  ASSERT_EQ(Start({"-D", "DEMO", "-G", "METERING", "-R", "GAS_TOTAL", "-T", "4"}), -1000);
  ASSERT_EQ(PtTestWindowResize(window_, 200, 150), 0);
  EXPECT_EQ(dovrel::test::CutWidgets(window_), std::vector<std::string>{});
}

TEST_F(Tally, RefusedPoints) {
  // Another record type: the end at once, no window, no box. A type that is no whole number,
  // or one beyond an int, is no type: never taken as 4.
  for (const char* type : {"1", "4294967300", "-4294967292", "4x", "x", ""}) {
    EXPECT_EQ(Start({"-D", "DEMO", "-G", "METERING", "-R", "GAS_TOTAL", "-T", type}), 0) << type;
    EXPECT_TRUE(gBoxes.empty()) << type;
  }
  struct Case {
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {{"-D", "DEMO", "-G", "METERING", "-R", "NO_SUCH"}},
      {{"-G", "METERING", "-R", "GAS_TOTAL"}},  // the server "Server"
      {{"-D", "DEMO", "-G", "METERING", "-R", "GAS_TOTAL" + std::string(80, 'X')}},
      {{"-D", "DEMO_LONG_NAME", "-G", "METERING", "-R", "GAS_TOTAL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    gBoxes.clear();
    EXPECT_EQ(Start(c.args), 0);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(gBoxes[0].find("METERING"), std::string::npos) << "[" << gBoxes[0] << "]";
  }
}

// The server gone after the attach: the first request's failure is told and the program ends,
// no record of a size it never learnt.
TEST_F(Tally, ALostServerIsToldNotAnEnd) {
  ASSERT_EQ(server_.Halt(), 0);
  RecordRequestsReset();  // the record sizes learnt before are forgotten, as at a start
  gBoxes.clear();
  EXPECT_EQ(Start({"-D", "DEMO", "-G", "METERING", "-R", "GAS_TOTAL"}), 0);
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(window_, nullptr);
}

}  // namespace
