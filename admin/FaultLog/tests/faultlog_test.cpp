// FaultLog's window over a log of the test's own: the records of both files oldest first, whole
// records only, the Clear button's colour, the clearing, the saved Clear text and the close.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "admin/FaultLog/faultlog.h"
#include "client/access.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/shownwhole.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/answer_boxes.h"
#include "demo/testing/demo_server.h"

namespace {

namespace ts = dovrel::test;

std::string Records(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& t : texts) {
    std::string record(kFaultLogLineSize, '\0');
    record.replace(0, t.size(), t);
    all += record;
  }
  return all;
}

int gExitStatus = -1;

class FaultLogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    conf_ = tmp_ / "conf";
    mvr_ = tmp_ / "mvr";
    for (const std::string& d : {conf_, conf_ + "/System", mvr_, mvr_ + "/Dial",
                                 mvr_ + "/Dial/Dovrel"})
      mkdir(d.c_str(), 0755);
    ts::WriteFile(mvr_ + "/Dial/Dovrel/Dovrel.msgs",
                  "3,Error\n24091,Error log\n24092,Clear it\n24093,No rights to clear\n"
                  "24094,Not cleared: %s\n24095,New lines: look again\n");
    setenv("CONFPATH", conf_.c_str(), 1);
    setenv("MVRPATH", mvr_.c_str(), 1);
    ZarnPathsReset();
    GszAppName = nullptr;
    ASSERT_EQ(PtInit("faultlog_test"), 0);
    gExitStatus = -1;
    GFaultLogExit = [](int status) { gExitStatus = status; };
  }
  void TearDown() override {
    if (window_) PtDestroyWidget(window_);
  }
  std::vector<std::string> Items() {
    PtArg_t arg;
    PtSetArg(&arg, Pt_ARG_ITEMS, 0, 0);
    PtGetResources(ApGetWidgetPtr(window_, "ErrList"), 1, &arg);
    std::vector<std::string> items;
    for (intptr_t i = 0; i < arg.len; ++i) items.push_back(((const char**)arg.value)[i]);
    return items;
  }
  long ClearFill() { return PtGetLong(ApGetWidgetPtr(window_, "Clear"), Pt_ARG_FILL_COLOR); }
  std::string Log(const char* file) { return ts::ReadFile(conf_ + "/System/" + file); }

  ts::RunDir run_;
  ts::TempDir tmp_;
  std::string conf_, mvr_;
  PtWidget_t* window_ = nullptr;
};

TEST_F(FaultLogWindow, ShowsBothFilesAndClears) {
  ts::WriteFile(conf_ + "/System/FaultLog_old.dat", Records({"old 1", "old 2", "old 3"}));
  // A record cut short at the end is not shown.
  ts::WriteFile(conf_ + "/System/FaultLog.dat",
                Records({"new 1", "new 2"}) + std::string("new 3 cut", 9));
  window_ = FaultLogOpenWindow();
  ASSERT_NE(window_, nullptr);
  EXPECT_EQ(Items(), (std::vector<std::string>{"old 1", "old 2", "old 3", "new 1", "new 2"}));
  EXPECT_EQ(ClearFill(), kFaultLogFilled);
  EXPECT_STREQ(GszAppName, "FaultLog");
  // With no server to give the numbered texts, the title and the button speak the launcher
  // file's language, not the layout's.
  EXPECT_STREQ(PtGetString(window_, Pt_ARG_WINDOW_TITLE), "Error log");
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(window_, "Clear")), "Clear it");

  // Clearing is an administration action: without a server to vouch for the user, refused.
  const std::string before = Log("FaultLog.dat");
  gBoxes.clear();
  unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  PtTestClick(ApGetWidgetPtr(window_, "Clear"));
  PtAppRemoveTimer(answer);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "No rights to clear");
  EXPECT_EQ(Items().size(), 5u);
  EXPECT_EQ(Log("FaultLog_old.dat"), Records({"old 1", "old 2", "old 3"}));

  // A server and a user of the administration level: cleared. A line that holds a message
  // number alone shows the number's text.
  PtDestroyWidget(window_);
  DemoServer server;
  const std::string problem = server.Start(DOVREL_SOURCE_DIR, tmp_.path());
  if (!problem.empty()) GTEST_SKIP() << problem;
  ts::WriteFile(conf_ + "/System/FaultLog.dat",
                Records({"01/01/09 00:00:00 [DialogSmith  000]  28005"}));
  GszAppName = nullptr;  // a new start: the launcher's texts read again
  window_ = FaultLogOpenWindow();
  ASSERT_EQ(Items().size(), 4u);
  EXPECT_EQ(Items()[3],
            "01/01/09 00:00:00 [DialogSmith  000]  28005 Не задана переменная окружения SRVRNAME");
  EXPECT_EQ(FaultLogMayClear(), 1);
  // A log that cannot be emptied is told and stays listed whole, at the first file or the last.
  for (const char* failing : {"/System/FaultLog_old.dat", "/System/FaultLog.dat"}) {
    ts::FailingWrites broken(conf_ + failing, "commit");
    gBoxes.clear();
    unsigned told = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
    PtTestClick(ApGetWidgetPtr(window_, "Clear"));
    PtAppRemoveTimer(told);
    ASSERT_EQ(gBoxes.size(), 1u) << failing;
    EXPECT_EQ(gBoxes[0], "Not cleared: " + conf_ + failing);
    std::vector<std::string> items = Items();
    bool kept = false, old = false;
    for (const std::string& item : items) {
      kept |= item.find("28005") != std::string::npos;
      old |= item == "old 1";
    }
    EXPECT_TRUE(kept) << failing;
    EXPECT_EQ(old, std::string(failing).find("_old") != std::string::npos) << failing;
    EXPECT_EQ(ClearFill(), kFaultLogFilled) << failing;
    EXPECT_NE(Log("FaultLog.dat").find("28005"), std::string::npos);
  }
  // Every program of the node writes the log: the emptied files keep their modes.
  chmod((conf_ + "/System/FaultLog.dat").c_str(), 0666);
  PtTestClick(ApGetWidgetPtr(window_, "Clear"));
  EXPECT_TRUE(Items().empty());
  EXPECT_EQ(ClearFill(), kFaultLogEmpty);
  struct stat st {};
  ASSERT_EQ(stat((conf_ + "/System/FaultLog.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  EXPECT_EQ(Log("FaultLog_old.dat"), "");
  EXPECT_EQ(Log("FaultLog.dat"), "");
  // A new start shows an empty log.
  PtDestroyWidget(window_);
  window_ = FaultLogOpenWindow();
  EXPECT_TRUE(Items().empty());
  EXPECT_EQ(ClearFill(), kFaultLogEmpty);
  EXPECT_EQ(FaultLogHoldsLines(), 0);
}

// Made small by the operator, the window keeps Clear and the log's lines whole.
TEST_F(FaultLogWindow, AWindowMadeSmallKeepsClearAndTheLines) {
  ts::WriteFile(conf_ + "/System/FaultLog.dat", Records({"new 1"}));
  window_ = FaultLogOpenWindow();
  ASSERT_NE(window_, nullptr);
  ASSERT_EQ(PtTestWindowResize(window_, 200, 100), 0);
  EXPECT_EQ(ts::CutWidgets(window_), std::vector<std::string>{});
}

TEST_F(FaultLogWindow, MissingFilesAndWindowEvents) {
  ts::WriteFile(conf_ + "/System/FaultLog.dat", Records({"only"}));
  window_ = FaultLogOpenWindow();
  ASSERT_NE(window_, nullptr);
  EXPECT_EQ(Items(), std::vector<std::string>{"only"});
  EXPECT_EQ(ClearFill(), kFaultLogFilled);
  // Event 4 gives an empty Clear button the launcher's text kept at the start.
  PtWidget_t* clear = ApGetWidgetPtr(window_, "Clear");
  PtSetResource(clear, Pt_ARG_TEXT_STRING, "", 0);
  PtTestWindowEvent(window_, Ph_WM_MENU, 0);
  EXPECT_STREQ(PtTestText(clear), "Clear it");
  PtSetResource(clear, Pt_ARG_TEXT_STRING, "Other", 0);
  PtTestWindowEvent(window_, Ph_WM_MENU, 0);
  EXPECT_STREQ(PtTestText(clear), "Other");
  EXPECT_EQ(gExitStatus, -1);
  PtTestWindowClose(window_);
  EXPECT_EQ(gExitStatus, 0);
}

// Without a server, a line holding a message number alone shows the text of the installation's
// message files (one under a directory named with Cyrillic letters and a dash), read quietly:
// the files the installation does not have (no custom file) put nothing on the console.
TEST_F(FaultLogWindow, ANumberedLineShowsTheInstallationsTextQuietly) {
  const std::string mvr = tmp_ / "Завод — 1";
  for (const std::string& d : {mvr, mvr + "/default", mvr + "/Dial", mvr + "/Dial/Dovrel"})
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0) << d;
  ASSERT_TRUE(ts::WriteFile(mvr + "/Dial/Dovrel/Dovrel.msgs", ts::ReadFile(mvr_ + "/Dial/Dovrel/Dovrel.msgs")));
  ASSERT_TRUE(ts::WriteFile(mvr + "/default/SrvrMessages", "28005,0,Text of the installation\n"));
  setenv("MVRPATH", mvr.c_str(), 1);
  ZarnPathsReset();
  ts::WriteFile(conf_ + "/System/FaultLog.dat", Records({"01/01/09 00:00:00 [DialogSmith  000]  28005"}));
  testing::internal::CaptureStdout();
  window_ = FaultLogOpenWindow();
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_NE(window_, nullptr);
  EXPECT_EQ(Items(), std::vector<std::string>{
                         "01/01/09 00:00:00 [DialogSmith  000]  28005 Text of the installation"});
  EXPECT_EQ(console.find("Unable"), std::string::npos) << console;
}

// A line written while the window is open (another program's failure) is not emptied unseen:
// Clear shows it and says so, and the next Clear empties the log.
TEST_F(FaultLogWindow, LinesWrittenSinceTheListAreShownNotCleared) {
  DemoServer server;
  const std::string problem = server.Start(DOVREL_SOURCE_DIR, tmp_.path());
  if (!problem.empty()) GTEST_SKIP() << problem;
  ts::WriteFile(conf_ + "/System/FaultLog_old.dat", Records({"old"}));
  ts::WriteFile(conf_ + "/System/FaultLog.dat", Records({"first"}));
  window_ = FaultLogOpenWindow();
  ASSERT_EQ(Items().size(), 2u);
  ASSERT_EQ(FaultLog("AlarmBoard", "late line"), 1);
  const std::string grown = Log("FaultLog.dat");
  ASSERT_EQ(grown.size(), 2u * kFaultLogLineSize);
  gBoxes.clear();
  unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  PtTestClick(ApGetWidgetPtr(window_, "Clear"));
  PtAppRemoveTimer(answer);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "New lines: look again");
  ASSERT_EQ(Items().size(), 3u);
  EXPECT_NE(Items()[2].find("late line"), std::string::npos) << Items()[2];
  EXPECT_EQ(Log("FaultLog_old.dat"), Records({"old"}));
  EXPECT_EQ(Log("FaultLog.dat"), grown);
  EXPECT_EQ(ClearFill(), kFaultLogFilled);
  // Seen now: cleared.
  gBoxes.clear();
  PtTestClick(ApGetWidgetPtr(window_, "Clear"));
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_TRUE(Items().empty());
  EXPECT_EQ(Log("FaultLog_old.dat"), "");
  EXPECT_EQ(Log("FaultLog.dat"), "");
}

// The window opened while an administrator was logged in; a logout, then a lower user: Clear
// is refused with its reason each time and the log stays whole.
class RightsAtTheAction : public FaultLogWindow {};
TEST_F(RightsAtTheAction, FaultLogClear) {
  DemoServer server;
  const std::string problem = server.Start(DOVREL_SOURCE_DIR, tmp_.path());
  if (!problem.empty()) GTEST_SKIP() << problem;
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);  // no users yet: 240
  for (auto [name, group] : {std::pair{"admin", 240}, std::pair{"low", 127}}) {
    UserRecord user{};
    snprintf(user.name, sizeof user.name, "%s", name);
    memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
    ASSERT_EQ(AddUserAM(&user, group, nullptr), 1);
  }
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  const std::string log = Records({"first", "second"});
  ts::WriteFile(conf_ + "/System/FaultLog.dat", log);
  window_ = FaultLogOpenWindow();
  ASSERT_EQ(Items().size(), 2u);
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  for (const char* then : {"", "low"}) {
    if (*then) ASSERT_EQ(LoginAM(then, "", 0, &level, nullptr), 1);
    gBoxes.clear();
    unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
    PtTestClick(ApGetWidgetPtr(window_, "Clear"));
    PtAppRemoveTimer(answer);
    ASSERT_EQ(gBoxes.size(), 1u) << then;
    EXPECT_EQ(gBoxes[0], "No rights to clear") << then;
    EXPECT_EQ(Items().size(), 2u) << then;
    EXPECT_EQ(Log("FaultLog.dat"), log) << then;
  }
}

}  // namespace
