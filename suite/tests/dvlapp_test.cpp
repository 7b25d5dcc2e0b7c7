// The start-up of a suite program, run in a small program of its own: the checks of the
// environment in order (exit status, system error log line, question box), the attachment to
// the default server and the user's level, with the real server.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlapp.h"

namespace {

namespace ts = dovrel::test;

const char* const kStartVariables[] = {"SRVRNAME", "SRVRLIST", "CONFPATH", "MVRPATH", "MVRNODE",
                                       "DOVREL_NODENAME"};


class AppInit : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kStartVariables) unsetenv(v);
    // This process and every program it starts are on node 1.
    setenv("MVRNODE", "1", 1);
    setenv("DOVREL_NODENAME", "node1", 1);
    conf_ = tmp_ / "conf";
    mvr_ = tmp_ / "mvr";
    for (const std::string& d : {conf_, conf_ + "/System", conf_ + "/Database", conf_ + "/Events",
                                 conf_ + "/History", mvr_, mvr_ + "/default"})
      mkdir(d.c_str(), 0777);
  }

  // Runs the program with env; its exit code, the report lines in *report.
  int Run(const std::vector<std::string>& env, std::vector<std::string>* report,
          const std::vector<std::string>& name = {}) {
    std::string file = tmp_ / ("report" + std::to_string(++runs_));
    std::vector<std::string> args = {file};
    args.insert(args.end(), name.begin(), name.end());
    ts::Child program(ts::BinPath("suite_appinit_prog"), args, env);
    EXPECT_TRUE(program.ok());
    int code = program.Wait(30000);
    report->clear();
    std::string all = ts::ReadFile(file);
    for (std::size_t at = 0; at < all.size();) {
      std::size_t end = all.find('\n', at);
      report->push_back(all.substr(at, end - at));
      at = end == std::string::npos ? all.size() : end + 1;
    }
    return code;
  }

  // Texts of the system error log's lines (each line: date, time, program, node, text).
  std::vector<std::string> FaultLines() const {
    std::string all = ts::ReadFile(conf_ + "/System/FaultLog.dat");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at + 240 <= all.size(); at += 240) lines.emplace_back(all.c_str() + at);
    return lines;
  }

  void InstallTexts() {
    const std::string install = std::string(DOVREL_SOURCE_DIR) + "/demo/install/default/";
    for (const char* f : {"RecTypes.dat", "Numeric.rfd", "Logical.rfd", "Text.rfd",
                          "Accumulator.rfd", "Status.rfd", "SrvrMessages", "GUIMessages"})
      ASSERT_TRUE(ts::WriteFile(mvr_ + "/default/" + f, ts::ReadFile(install + f))) << f;
  }

  ts::RunDir run_;
  ts::TempDir tmp_;
  std::string conf_, mvr_;
  int runs_ = 0;
};

TEST_F(AppInit, EachMissingVariableInTurn) {
  struct Case {
    std::vector<std::string> env;
    const char* text;
    int status;  // the exit code seen: 256 + the program's status
    bool logged; // with CONFPATH the log line lands in this tree
  };
  const std::string conf = "CONFPATH=" + conf_;
  const Case cases[] = {
      {{conf}, "SRVRNAME environment variable not defined.", 255, true},
      {{"MVRPATH=" + mvr_}, "SRVRNAME environment variable not defined.", 255, false},
      {{"SRVRNAME=S1", conf, "MVRPATH=" + mvr_}, "SRVRLIST environment variable not defined.", 254,
       true},
      {{"SRVRNAME=S1", "SRVRLIST=S1,[1]/net/node1", "MVRPATH=" + mvr_},
       "CONFPATH environment variable not defined.", 253, false},
      {{"SRVRNAME=S1", "SRVRLIST=S1,[1]/net/node1", conf},
       "MVRPATH environment variable not defined.", 252, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::size_t logged = FaultLines().size();
    std::vector<std::string> report;
    EXPECT_EQ(Run(c.env, &report, {"Checker"}), c.status);
    // One box, the first missing variable's, and no start-up beyond it.
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0], std::string("box ERROR|") + c.text);
    std::vector<std::string> lines = FaultLines();
    if (!c.logged) {
      EXPECT_EQ(lines.size(), logged);
      continue;
    }
    ASSERT_EQ(lines.size(), logged + 1);
    EXPECT_NE(lines.back().find("Checker"), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find(c.text), std::string::npos) << lines.back();
  }
}

TEST_F(AppInit, FailedAttachmentLogsAndEnds) {
  const std::vector<std::string> env = {"SRVRNAME=NOSRV", "SRVRLIST=NOSRV,[1]/net/node1",
                                        "CONFPATH=" + conf_, "MVRPATH=" + mvr_};
  std::vector<std::string> report;
  // Without the message manager or a server, text 28004 cannot be had: the plain text.
  EXPECT_EQ(Run(env, &report, {"-null"}), 255);
  EXPECT_TRUE(report.empty());
  std::vector<std::string> lines = FaultLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("NoAppName"), std::string::npos) << lines.back();
  EXPECT_NE(lines.back().find("Failed attach to Zarn server"), std::string::npos);

  // With the message manager: the installation's text 28004.
  ASSERT_NO_FATAL_FAILURE(InstallTexts());
  ts::Child manager(ts::BinPath("RIZIV"), {}, {"MVRPATH=" + mvr_, "CONFPATH=" + conf_});
  ASSERT_TRUE(manager.ok());
  ASSERT_TRUE(ts::WaitForName("RIZIV", 10000));
  EXPECT_EQ(Run(env, &report), 255);
  lines = FaultLines();
  char expected[128];
  unc_to_cp866("Не удалось подключиться к серверу Zarn", expected, sizeof expected);
  EXPECT_NE(lines.back().find(expected), std::string::npos) << lines.back();
}

// SRVRNAME longer than a server name may be: refused, not cut into the name of the server
// whose name is its first 12 characters.
TEST_F(AppInit, ServerNameTooLongIsRefusedNotCut) {
  ts::Child other(ts::BinPath("zarn_script_server"), {"-n", "PLANT_BOILER"},
                  {"MVRNODE=1", "DOVREL_NODENAME=node1"});
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(ts::WaitForName("MRTDBS/PLANT_BOILER", 10000));
  const std::vector<std::string> env = {
      "SRVRNAME=PLANT_BOILER_B", "SRVRLIST=PLANT_BOILER,[1]/net/node1,PLANT_BOILER_B,[1]/net/node1",
      "CONFPATH=" + conf_, "MVRPATH=" + mvr_};
  std::vector<std::string> report;
  EXPECT_EQ(Run(env, &report, {"Checker"}), 255);
  EXPECT_TRUE(report.empty()) << report[0];
  std::vector<std::string> lines = FaultLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("PLANT_BOILER_B"), std::string::npos) << lines[0];
}

TEST_F(AppInit, AttachesToTheRunningServerAndReadsTheLevel) {
  for (const char* p : {"Zarn", "DemoPlant"})
    if (access(ts::BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
  ASSERT_NO_FATAL_FAILURE(InstallTexts());
  ASSERT_EQ(symlink(DOVREL_BIN_DIR, (mvr_ + "/bin").c_str()), 0);
  ts::WriteFile(tmp_ / "plant.txt", "group G\nN X desc=\"x\" value=1 units=bar eu=0,10 prec=1\n");
  ts::Child build(ts::BinPath("DemoPlant"),
                  {"build", mvr_ + "/default", conf_ + "/Database", "S1", tmp_ / "plant.txt"});
  ASSERT_EQ(build.Wait(20000), 0);
  const std::vector<std::string> env = {"SRVRNAME=S1", "SRVRLIST=S1,[1]/net/node1",
                                        "CONFPATH=" + conf_, "MVRPATH=" + mvr_};
  // The server runs from <MVRPATH>/bin, where it finds its tasks.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir((mvr_ + "/bin").c_str()), 0);
  ts::Child zarn(ts::BinPath("Zarn"), {"-d"}, env);
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(zarn.ok());
  ASSERT_TRUE(ts::WaitForName("MRTDBS/S1", 20000));

  // A name of 35 characters is cut to 30, in the caller's string too. The server serves once
  // its standby check is done: until then the start-up fails, so it is tried again.
  const std::string name35 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789";
  const std::string name30 = name35.substr(0, 30);
  std::vector<std::string> report;
  ASSERT_TRUE(ts::WaitUntil([&] { return Run(env, &report, {name35}) == 0; }, 20000));
  ASSERT_EQ(report.size(), 1u);
  // Without an access file the server gives everyone the super-user level.
  EXPECT_EQ(report[0], "ok 1 app=" + name30 + " arg=" + name30 +
                           " def=S1 cur=S1 rec=1 level=240 user=");
}

}  // namespace

// ---- the end asked by a signal ----

namespace closing {

PtWidget_t* gWindow = nullptr;
std::vector<std::string> gSeen;  // "close" for each close of the window, the questions shown
int gAnswer = 2;
bool gSignalWhileAsked = false;

// The window's close as an editor's: it asks about the work first.
int WindowEvent(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* event = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (!event || event->event_f != Ph_WM_CLOSE) return Pt_CONTINUE;
  gSeen.push_back("close");
  PtAskQuestion(gWindow, "Editor", "Work not saved: save it?", nullptr, "Yes", "No", nullptr, 1);
  return Pt_CONTINUE;
}

// The operator answers each question once it is up; with gSignalWhileAsked a SIGTERM comes
// first, and is taken in by the program, while the question stands.
int Answer(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message || !PtTestIsVisible(message)) return Pt_CONTINUE;
  if (gSignalWhileAsked) {
    gSignalWhileAsked = false;
    kill(getpid(), SIGTERM);
    PtProcessPending();
  }
  gSeen.push_back(PtTestText(message));
  ApSetName(message, "");
  PtTestClick(PtTestFind(PtGetWindow(message), ("btn" + std::to_string(gAnswer)).c_str()));
  return Pt_CONTINUE;
}

}  // namespace closing

// Asked to end by SIGTERM (the launcher's shutdown) or SIGHUP (the session's end), a program ends
// as when its window's frame is closed, so an editor asks there about its unsaved work; the
// signal ended it at once and the work was lost. A signal that comes while a question of the
// program stands closes once the question is answered; one that comes while the close's own
// question stands asks nothing more.
TEST(CloseOnSignal, TheWindowClosesAsByItsFrameOnceNoQuestionStands) {
  using namespace closing;
  PtInit("closeonsignal");
  gWindow = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtSetResource(gWindow, Pt_ARG_WINDOW_MANAGED_FLAGS, 0L, Ph_WM_CLOSE);
  PtSetResource(gWindow, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE, Ph_WM_CLOSE);
  PtAddCallback(gWindow, Pt_CB_WINDOW, WindowEvent, nullptr);
  PtRealizeWidget(gWindow);
  ASSERT_EQ(DvlCloseOnSignal(gWindow), 0);
  const unsigned timer = PtAppAddTimer(10, 10, Answer, nullptr);
  const std::vector<std::string> asked = {"close", "Work not saved: save it?"};

  for (int signo : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signo);
    gSeen.clear();
    ASSERT_EQ(kill(getpid(), signo), 0);
    EXPECT_TRUE(PtTestWaitUntil([&] { return gSeen.size() >= 2; }, 10000));
    PtTestWait(300);
    EXPECT_EQ(gSeen, asked);
  }

  // The program's own question up when the signal comes: the close follows its answer.
  gSeen.clear();
  gSignalWhileAsked = true;
  PtAskQuestion(gWindow, "Editor", "Overwrite the file?", nullptr, "Yes", "No", nullptr, 1);
  EXPECT_TRUE(PtTestWaitUntil([&] { return gSeen.size() >= 3; }, 10000));
  PtTestWait(300);
  EXPECT_EQ(gSeen, (std::vector<std::string>{"Overwrite the file?", "close", "Work not saved: save it?"}));

  // Signalled again while the close's question stands: one close, one question.
  gSeen.clear();
  gSignalWhileAsked = true;
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  EXPECT_TRUE(PtTestWaitUntil([&] { return gSeen.size() >= 2; }, 10000));
  PtTestWait(500);
  EXPECT_EQ(gSeen, asked);

  // A dialog that blocks the window without a modal section of its own (a format dialog, a
  // directory dialog): the close waits for it to go; closed at once, the blocked window
  // refused it and the signal was lost.
  gSeen.clear();
  PtWidget_t* dialog = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtRealizeWidget(dialog);
  PtBlockedList_t* blocked = PtBlockAllWindows(dialog, 0, 0);
  ASSERT_TRUE(PtWidgetIsBlocked(gWindow));
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  PtTestWait(300);
  EXPECT_TRUE(gSeen.empty()) << "closed under its dialog";
  PtUnblockWindows(blocked);
  PtDestroyWidget(dialog);
  EXPECT_TRUE(PtTestWaitUntil([&] { return gSeen.size() >= 2; }, 10000)) << "the signal lost";
  PtTestWait(300);
  EXPECT_EQ(gSeen, asked);
  PtAppRemoveTimer(timer);
  PtDestroyWidget(gWindow);
}
