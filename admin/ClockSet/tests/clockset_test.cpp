// ClockSet on the demo plant's server with a stand-in clock script that logs its arguments:
// the question for far changes, the scope, the focus, the years, the script's path and its
// failures.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <string>
#include <vector>

#include "admin/ClockSet/clockset.h"
#include "client/access.h"
#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/deepdir.h"
#include "platform/testsupport/shownwhole.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/answer_boxes.h"
#include "demo/testing/demo_server.h"

namespace {

namespace ts = dovrel::test;

std::string TimeText(time_t t) {
  struct tm local;
  localtime_r(&t, &local);
  char text[32];
  strftime(text, sizeof text, "%d/%m/%y %H:%M:%S", &local);
  return text;
}

// The arguments the script gets for a time and scope.
std::string Arguments(time_t t, int scope) {
  struct tm local;
  localtime_r(&t, &local);
  char text[64];
  snprintf(text, sizeof text, "%d %d %d %d %d %d %d", local.tm_mday, local.tm_mon + 1,
           local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec, scope);
  return text;
}

class Clock : public ::testing::Test {
 protected:
  // The program ends by exit(), thrown through the toolkit here: see LeaksNotChecked.
  ts::LeaksNotChecked leaks_;
  void SetUp() override {
    std::string problem = server_.Start(DOVREL_SOURCE_DIR, tree_.path());
    if (problem.find("not built") != std::string::npos) GTEST_SKIP() << problem;
    ASSERT_EQ(problem, "");
    log_ = tree_ / "script.log";
    // The script's path must fit the program's 40 characters: a short directory of its own.
    char dir[] = "/tmp/csXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    short_ = dir;
    script_ = short_ + "/align";
    ts::WriteFile(script_, "#!/bin/sh\necho \"$@\" >> " + log_ + "\nexit ${CLOCK_EXIT:-0}\n");
    chmod(script_.c_str(), 0755);
    unsetenv("CLOCK_EXIT");
    ASSERT_EQ(PtInit("clockset_test"), 0);
    GClockExit = [](int status) { throw Exited{status}; };
    gBoxes.clear();
    gAnswer = 1;
    timer_ = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  }
  void TearDown() override {
    if (!short_.empty()) std::filesystem::remove_all(short_);
    PtAppRemoveTimer(timer_);
    if (window_) PtDestroyWidget(window_);
    window_ = nullptr;
  }
  // Starts with the options; the exit status, or -1000 while the window stays.
  int Start(std::vector<std::string> words) {
    words.insert(words.begin(), "ClockSet");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (window_) PtDestroyWidget(window_);
    window_ = nullptr;
    try {
      init_date_time(int(words.size()), argv.data());
      window_ = ClockSetOpenWindow();
    } catch (const Exited& e) {
      return e.status;
    }
    return -1000;
  }
  // Types the time and applies; the exit status, or -1000 while the window stays.
  int Apply(const std::string& text) {
    PtSetResource(ApGetWidgetPtr(window_, "tstamp"), Pt_ARG_TEXT_STRING, text.c_str(), 0);
    try {
      PtTestClick(ApGetWidgetPtr(window_, "apply"));
    } catch (const Exited& e) {
      return e.status;
    }
    return -1000;
  }
  std::string Log() { return ts::ReadFile(log_); }

  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  std::string log_, script_, short_;
  unsigned timer_ = 0;
  PtWidget_t* window_ = nullptr;
};

TEST_F(Clock, FarChangesAreAskedFirst) {
  time_t now = time(nullptr);
  ASSERT_EQ(Start({"-c", script_}), -1000);
  EXPECT_TRUE(PtTestIsSet(ApGetWidgetPtr(window_, "all_nodes")));
  // 14 minutes away: at once, and the operator is told what was done.
  EXPECT_EQ(Apply(TimeText(now + 14 * 60)), 0);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Дата и время " + TimeText(now + 14 * 60) +
                           " установлены на всех активных узлах");
  EXPECT_EQ(Log(), Arguments(now + 14 * 60, 1) + "\n");
  // 16 minutes back: the question; "no" keeps the window and runs nothing.
  ASSERT_EQ(Start({"-c", script_}), -1000);
  gAnswer = 2;
  gBoxes.clear();
  EXPECT_EQ(Apply(TimeText(now - 16 * 60)), -1000);
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(Log(), Arguments(now + 14 * 60, 1) + "\n");
  // "yes" runs it; the years 99 and 5 pass as two digits without the century.
  gAnswer = 1;
  EXPECT_EQ(Apply("31/12/99 23:59:59"), 0);
  ASSERT_EQ(Start({"-c", script_}), -1000);
  EXPECT_EQ(Apply("01/01/05 00:00:00"), 0);
  EXPECT_EQ(Log(), Arguments(now + 14 * 60, 1) + "\n31 12 99 23 59 59 1\n1 1 5 0 0 0 1\n");
}

// The chosen scope clicked again stays chosen and shown: the scope shown is the one applied.
TEST_F(Clock, TheScopeShownIsTheOneApplied) {
  time_t now = time(nullptr);
  ASSERT_EQ(Start({"-c", script_}), -1000);
  PtWidget_t* all = ApGetWidgetPtr(window_, "all_nodes");
  PtWidget_t* local = ApGetWidgetPtr(window_, "local_node");
  PtTestClick(all);
  EXPECT_TRUE(PtTestIsSet(all));
  EXPECT_FALSE(PtTestIsSet(local));
  PtTestClick(local);
  EXPECT_TRUE(PtTestIsSet(local));
  EXPECT_FALSE(PtTestIsSet(all));
  PtTestClick(local);
  EXPECT_TRUE(PtTestIsSet(local));
  EXPECT_EQ(Apply(TimeText(now)), 0);
  EXPECT_EQ(Log(), Arguments(now, 0) + "\n");
}

TEST_F(Clock, ScopeFocusAndScriptPath) {
  time_t now = time(nullptr);
  // -a: this node only; the all-nodes toggle cannot be chosen.
  ASSERT_EQ(Start({"-a", "-q", "-c", script_}), -1000);
  PtWidget_t* all = ApGetWidgetPtr(window_, "all_nodes");
  EXPECT_TRUE(PtTestIsSet(ApGetWidgetPtr(window_, "local_node")));
  EXPECT_TRUE(PtWidgetFlags(all) & Pt_GHOST);
  PtTestClick(all);
  EXPECT_EQ(AllNodes, 0);
  // -q: the window stays when it loses the focus.
  PtTestWindowEvent(window_, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_EQ(Apply(TimeText(now)), 0);
  EXPECT_EQ(Log(), Arguments(now, 0) + "\n");
  ASSERT_FALSE(gBoxes.empty());
  EXPECT_NE(gBoxes.back().find("установлены на этом узле"), std::string::npos) << gBoxes.back();
  // Without -q the focus loss ends the program.
  ASSERT_EQ(Start({"-c", script_}), -1000);
  int status = -1000;
  try {
    PtTestWindowEvent(window_, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  } catch (const Exited& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 0);
  // A script named by a 40-character path.
  std::string dir = short_;
  std::string path = dir + "/" + std::string(40 - dir.size() - 1, 's');
  ASSERT_EQ(path.size(), 40u);
  ASSERT_EQ(symlink(script_.c_str(), path.c_str()), 0);
  EXPECT_EQ(Start({"-c", path}), -1000);
  EXPECT_EQ(Apply(TimeText(now)), 0);
  EXPECT_EQ(Log(), Arguments(now, 0) + "\n" + Arguments(now, 1) + "\n");
}

// A script found in the program directory of an installation root of a thousand bytes is run
// by its whole path, not as <root>/bin/alig, another script there, which the cut path names.
TEST_F(Clock, TheScriptUnderALongRootIsRunByItsWholePath) {
  time_t now = time(nullptr);
  const std::string root = ts::DeepDir(tree_.path(), 1023 - strlen("/bin/alig"));
  ASSERT_NE(root, "");
  ASSERT_EQ(mkdir((root + "/bin").c_str(), 0755), 0);
  ASSERT_TRUE(ts::WriteFile(root + "/bin/align", ts::ReadFile(script_)));
  ASSERT_TRUE(ts::WriteFile(root + "/bin/alig", "#!/bin/sh\necho wrong >> " + log_ + "\n"));
  chmod((root + "/bin/align").c_str(), 0755);
  chmod((root + "/bin/alig").c_str(), 0755);
  ASSERT_EQ(Start({"-c", "align"}), -1000);
  const std::string mvr = getenv("MVRPATH");
  setenv("MVRPATH", root.c_str(), 1);
  ZarnPathsReset();
  const int status = Apply(TimeText(now));
  setenv("MVRPATH", mvr.c_str(), 1);
  ZarnPathsReset();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Log(), Arguments(now, 1) + "\n");
}

TEST_F(Clock, FailuresAreShown) {
  time_t now = time(nullptr);
  // An unreadable time: text 25035, the window stays.
  ASSERT_EQ(Start({"-c", script_}), -1000);
  EXPECT_EQ(Apply("xx/01/26 10:00:00"), -1000);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("xx/01/26"), std::string::npos) << gBoxes[0];
  // Status 255: the box and the end with 1.
  setenv("CLOCK_EXIT", "255", 1);
  EXPECT_EQ(Apply(TimeText(now)), 1);
  ASSERT_EQ(gBoxes.size(), 2u);
  EXPECT_NE(gBoxes[1].find("returned error"), std::string::npos) << gBoxes[1];
  // Another status: the clock was not set, and the box says so with the status.
  setenv("CLOCK_EXIT", "3", 1);
  ASSERT_EQ(Start({"-c", script_}), -1000);
  EXPECT_EQ(Apply(TimeText(now)), 0);
  ASSERT_EQ(gBoxes.size(), 3u);
  EXPECT_EQ(gBoxes[2], "Дата и время " + TimeText(now) + " не установлены: сценарий часов " +
                           script_ + " закончил работу с кодом 3");
  unsetenv("CLOCK_EXIT");
  gBoxes.erase(gBoxes.begin() + 2);
  // A script that cannot be started.
  ASSERT_EQ(Start({"-c", tree_ / "missing"}), -1000);
  EXPECT_EQ(Apply(TimeText(now)), 1);
  ASSERT_EQ(gBoxes.size(), 3u);
  EXPECT_NE(gBoxes[2].find("Could Not Be Run"), std::string::npos) << gBoxes[2];
  // Below level 240 the program ends at once with -1.
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);  // no users yet: 240
  for (auto [name, group] : {std::pair{"admin", 240}, std::pair{"almost", 239}}) {
    UserRecord user{};
    snprintf(user.name, sizeof user.name, "%s", name);
    memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
    ASSERT_EQ(AddUserAM(&user, group, nullptr), 1);
  }
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  // Told (the bar's clock starts it for whoever is at the node): a lower user is refused for
  // his rights, nobody logged in is told so.
  ASSERT_EQ(LoginAM("almost", "", 0, &level, nullptr), 1);
  gBoxes.clear();
  EXPECT_EQ(Start({"-c", script_}), -1);
  EXPECT_EQ(gBoxes, std::vector<std::string>{"Недостаточно прав доступа"});
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  gBoxes.clear();
  EXPECT_EQ(Start({"-c", script_}), -1);
  EXPECT_EQ(gBoxes, std::vector<std::string>{"Никто не вошёл в систему"});
}

// Made small by the operator, the window keeps the time, the scope and its buttons whole.
TEST_F(Clock, AWindowMadeSmallKeepsItsFieldsAndButtons) {
  ASSERT_EQ(Start({}), -1000);
  ASSERT_EQ(PtTestWindowResize(window_, 100, 60), 0);
  EXPECT_EQ(ts::CutWidgets(window_), std::vector<std::string>{});
}

// A day, month, hour, minute or second that is not on the calendar is refused with the text
// as typed (whole, every sign as typed), and the script is not run: the calendar would take it as a later time (31/02 as
// 03/03), and the clock would be set to a time nobody entered. A leap day is a day.
TEST_F(Clock, ATimeOffTheCalendarIsRefused) {
  ASSERT_EQ(Start({"-c", script_}), -1000);
  for (const char* text : {"31/02/26 10:00:00", "29/02/27 10:00:00", "00/06/26 10:00:00",
                           "15/13/26 10:00:00", "15/00/26 10:00:00", "15/06/26 24:00:00",
                           "15/06/26 10:60:00", "15/06/26 10:00:60",
                           // quoted whole and as typed: a long text, a sign without a code
                           "31/02/26 10:00:00 по времени соседнего сервера",
                           "31/02/26 10:00:00 — ±"}) {
    gBoxes.clear();
    EXPECT_EQ(Apply(text), -1000) << text;
    ASSERT_EQ(gBoxes.size(), 1u) << text;
    EXPECT_EQ(gBoxes[0], std::string("Неверная дата или время: ") + text);
    EXPECT_EQ(Log(), "") << text;
  }
  EXPECT_EQ(Apply("29/02/28 10:00:00"), 0);
  EXPECT_EQ(Log(), "29 2 28 10 0 0 1\n");
}

// The clock is set only while the user in force at the node is a super-user: after the
// opener's logout, or with a lower user logged in, Apply is refused, told, and runs nothing.
class RightsAtTheAction : public Clock {};
TEST_F(RightsAtTheAction, ClockSetApply) {
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);  // no users yet: 240
  for (auto [name, group] : {std::pair{"admin", 240}, std::pair{"almost", 239}}) {
    UserRecord user{};
    snprintf(user.name, sizeof user.name, "%s", name);
    memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
    ASSERT_EQ(AddUserAM(&user, group, nullptr), 1);
  }
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  time_t now = time(nullptr);
  ASSERT_EQ(Start({"-q", "-c", script_}), -1000);
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  for (const char* then : {"", "almost"}) {
    if (*then) ASSERT_EQ(LoginAM(then, "", 0, &level, nullptr), 1);
    gBoxes.clear();
    EXPECT_EQ(Apply(TimeText(now)), -1000) << then;
    ASSERT_EQ(gBoxes.size(), 1u) << then;
    EXPECT_EQ(gBoxes[0], *then ? "Недостаточно прав доступа" : "Никто не вошёл в систему") << then;
    EXPECT_EQ(Log(), "") << then;
  }
}

TEST(ClockSetScript, PathAndArguments) {
  EXPECT_EQ(ClockSetScriptPath("/opt/x/TimeAlign"), "/opt/x/TimeAlign");
  const std::string path = ClockSetScriptPath("sh");
  EXPECT_EQ(access(path.c_str(), X_OK), 0) << path;
  setenv("MVRPATH", "/opt/dovrel", 1);
  EXPECT_EQ(ClockSetScriptPath("NoSuchScriptAnywhere"), "/opt/dovrel/bin/NoSuchScriptAnywhere");
}

}  // namespace

// The scope chosen by the harness and a time typed key by key into the time field (a time: the
// field's mask takes digits only, so the harness leaves it to the test) are what the clock
// script is given when Apply is clicked: a time near now, and a far one asked about first.
TEST_F(Clock, EveryFieldTypedIsWhatTheScriptGets) {
  const time_t now = time(nullptr);
  struct Case {
    PtTestChoice choice;
    time_t when;
  };
  for (const Case& c : {Case{PtTestMaximum, now + 400 * 24 * 3600}, Case{PtTestMinimum, now - 60},
                        Case{PtTestMiddle, now + 5 * 60}}) {
    SCOPED_TRACE(c.choice);
    ts::WriteFile(log_, "");
    gBoxes.clear();
    ASSERT_EQ(Start({"-c", script_}), -1000);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(window_)), "");
    PtWidget_t* stamp = ApGetWidgetPtr(window_, "tstamp");
    PtTestFillOptions options;
    options.choice = c.choice;
    options.skip = [stamp](PtWidget_t* w) { return w == stamp; };
    // The two scopes are one pair, one always chosen: the one left chosen is the scope applied.
    EXPECT_EQ(PtTestFillFields(window_, options).size(), 2u);
    const int all = PtTestIsSet(ApGetWidgetPtr(window_, "all_nodes")) ? 1 : 0;
    EXPECT_NE(all, PtTestIsSet(ApGetWidgetPtr(window_, "local_node")) ? 1 : 0) << "one scope";
    PtTestClick(stamp);
    PtTestKey(stamp, Pk_Home, 0);
    PtTestKey(stamp, Pk_End, Pk_KM_Shift);
    PtTestType(stamp, TimeText(c.when).c_str());
    EXPECT_EQ(std::string(PtTestText(stamp)), TimeText(c.when));
    int status = -1000;
    try {
      PtTestClick(ApGetWidgetPtr(window_, "apply"));
    } catch (const Exited& e) {
      status = e.status;
    }
    window_ = nullptr;
    EXPECT_EQ(status, 0) << (gBoxes.empty() ? "" : gBoxes.back());
    EXPECT_EQ(Log(), Arguments(c.when, all) + "\n");
  }
}

// The scope changed and a time typed, then the window left by Cancel, Escape or its close: the
// clock script is not run, and the window opened again shows the scope it showed (its time is
// the clock's own, read again).
TEST_F(Clock, EveryFieldChangedAndLeftUnappliedSetsNoClock) {
  for (PtTestLeaving how : PtTestLeavings) {
    SCOPED_TRACE(PtTestLeavingName(how));
    ts::WriteFile(log_, "");
    ASSERT_EQ(Start({"-c", script_}), -1000);
    PtWidget_t* stamp = ApGetWidgetPtr(window_, "tstamp");
    std::vector<PtTestField> shown = PtTestReadFields(window_);
    shown.erase(std::remove_if(shown.begin(), shown.end(),
                               [](const PtTestField& f) { return f.key == "tstamp"; }),
                shown.end());
    PtTestFillOptions options;
    options.skip = [stamp](PtWidget_t* w) { return w == stamp; };
    EXPECT_EQ(PtTestFillFields(window_, options).size(), 2u);
    PtTestClick(stamp);
    PtTestKey(stamp, Pk_Home, 0);
    PtTestKey(stamp, Pk_End, Pk_KM_Shift);
    PtTestType(stamp, TimeText(time(nullptr) + 3600).c_str());
    int status = -1000;
    try {
      EXPECT_EQ(PtTestLeaveUnsaved(window_, how), 0);
    } catch (const Exited& e) {
      status = e.status;
    }
    // Ended by the program, or (the frame's close) by its last window gone; ended, the
    // process would take its window with it.
    const bool gone = !PtWidgetIsAlive(window_);
    if (status == -1000 && gone) status = 0;
    try {
      if (PtWidgetIsAlive(window_)) PtDestroyWidget(window_);
      PtProcessPending();
    } catch (const Exited& e) {
      if (status == -1000) status = e.status;
    }
    window_ = nullptr;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Log(), "");
    ASSERT_EQ(Start({"-c", script_}), -1000);
    EXPECT_EQ(PtTestJoin(PtTestCompareFields(window_, shown)), "");
  }
}
