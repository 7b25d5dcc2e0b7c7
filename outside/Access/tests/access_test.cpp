// The login program and the alarm sweep against the real server with two users: the login
// and the logout from Access's window, and AlarmSweep's acknowledgement by level and
// restriction bit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/RecordHeader.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "outside/Access/access.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvinit.h"

namespace {

namespace ts = dovrel::test;

int gExit = -1;

UserRecord User(const char* name, const char* password, uint32_t functions) {
  UserRecord user{};
  snprintf(user.name, sizeof user.name, "%s", name);
  snprintf(user.password, sizeof user.password, "%s", password);
  memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
  user.functions = functions;
  return user;
}

class AccessAndSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"Zarn", "DemoPlant", "AlarmSweep"})
      if (access(ts::BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
    conf_ = tmp_ / "conf";
    mvr_ = tmp_ / "mvr";
    for (const std::string& d : {conf_, conf_ + "/System", conf_ + "/Database", conf_ + "/Events",
                                 conf_ + "/History", mvr_, mvr_ + "/default"})
      mkdir(d.c_str(), 0755);
    ASSERT_EQ(symlink(DOVREL_BIN_DIR, (mvr_ + "/bin").c_str()), 0);
    const std::string demo = std::string(DOVREL_SOURCE_DIR) + "/demo/install/default/";
    for (const char* f : {"RecTypes.dat", "Numeric.rfd", "Logical.rfd", "Text.rfd",
                          "Accumulator.rfd", "Status.rfd", "SrvrMessages", "GUIMessages"})
      ts::WriteFile(mvr_ + "/default/" + f, ts::ReadFile(demo + f));
    ts::WriteFile(tmp_ / "plant.txt",
                  "group G\n"
                  "N HOT desc=\"hot\" value=50 units=C eu=0,150 limits=120,105,40,20 prec=1 level=2\n"
                  "L FAIL desc=\"fail\" state=0 states=Normal,Failure level=2 alarm=1\n"
                  "N CALM desc=\"calm\" value=1 units=C eu=0,10 prec=1\n");
    ts::Child build(ts::BinPath("DemoPlant"),
                    {"build", mvr_ + "/default", conf_ + "/Database", "S1", tmp_ / "plant.txt"});
    ASSERT_EQ(build.Wait(20000), 0);
    env_ = {"SRVRNAME=S1", "SRVRLIST=S1,[1]/net/node1", "CONFPATH=" + conf_, "MVRPATH=" + mvr_,
            "MVRNODE=1", "DOVREL_NODENAME=node1"};
    ts::SetEnvironment(env_);
    ZarnPathsReset();
    ZarnServerListReset();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir((mvr_ + "/bin").c_str()), 0);
    zarn_ = ts::Child(ts::BinPath("Zarn"), {"-d"}, env_);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_TRUE(ts::WaitForName("MRTDBS/S1", 30000));
    ASSERT_TRUE(ts::WaitUntil([] { return DefaultServerAttach(64000) != nullptr; }, 20000));
    int level = 0;
    ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);  // no users yet: everyone is 240
    UserRecord chief = User("chief", "c1", 0);
    UserRecord oper = User("oper", "o1", 0);
    ASSERT_EQ(AddUserAM(&chief, 240, nullptr), 1);
    ASSERT_EQ(AddUserAM(&oper, 16, nullptr), 1);
    ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
    ASSERT_EQ(PtInit("access_test"), 0);
    gExit = -1;
    GAccessExit = [](int status) { gExit = status; };
  }
  void TearDown() override {
    if (window_) PtDestroyWidget(window_);
    Qv_detach();  // the node's login window, when a test registered it
  }

  void LogInThroughWindow(const char* user, const char* password) {
    window_ = AccessOpenWindow();
    ASSERT_NE(window_, nullptr);
    PtTestType(ApGetWidgetPtr(window_, "User"), user);
    PtTestType(ApGetWidgetPtr(window_, "Password"), password);
    PtTestClick(ApGetWidgetPtr(window_, "Login"));
  }
  // The unacknowledged flag of a record of group G.
  bool Unacknowledged(int type, const char* record) {
    std::vector<uint8_t> buffer(ZarnSizeof(type));
    if (CSReadRecord("S1", "G", type, record, int(buffer.size()), nullptr, buffer.data()) <= 0)
      return false;
    uint32_t flags;
    memcpy(&flags, buffer.data() + RecHead::Flags, sizeof flags);
    return flags & RecordFlag::AlarmUnacknowledged;
  }
  void RaiseAlarms() {
    int saved = GuAccessLevel;
    GuAccessLevel = kSuperUserLevel;
    for (auto [type, record] : {std::pair{1, "HOT"}, std::pair{2, "FAIL"}}) {
      int index = CSReadRecord("S1", "G", type, record, kRecordHeaderSize, nullptr, nullptr);
      ASSERT_GT(index, 0);
      ASSERT_EQ(HeaderBits("S1", index, 1, 1), 1);
      ASSERT_TRUE(Unacknowledged(type, record));
    }
    GuAccessLevel = saved;
  }
  // The user logged in at this node from now on.
  bool As(const char* user, const char* password) {
    int level = 0;
    LogoutAM(&level, 0, nullptr);
    return LoginAM(user, password, 0, &level, nullptr) == 1;
  }
  int Sweep() {
    ts::Child sweep(ts::BinPath("AlarmSweep"), {"-S", "S1"}, env_);
    return sweep.Wait(30000);
  }

  ts::RunDir run_;
  ts::TempDir tmp_;
  std::string conf_, mvr_;
  std::vector<std::string> env_;
  ts::Child zarn_;
  PtWidget_t* window_ = nullptr;
};

TEST_F(AccessAndSweep, LoginAndLogoutFromTheWindow) {
  // A wrong password: the box (titled as the login window), no end, nobody logged in.
  static std::string title;
  title.clear();
  unsigned answer = PtAppAddTimer(30, 30, [](void*, unsigned) -> int {
    static bool busy = false;  // a click processes events, this timer's too
    PtTestNotWithin guard(busy);
    if (!guard) return Pt_CONTINUE;
    if (PtWidget_t* message = PtTestFind(nullptr, "message")) {
      title = PtGetString(PtGetWindow(message), Pt_ARG_WINDOW_TITLE);
      PtTestClick(PtTestFind(PtGetWindow(message), "btn1"));
    }
    return Pt_CONTINUE;
  }, nullptr);
  LogInThroughWindow("oper", "wrong");
  PtAppRemoveTimer(answer);
  EXPECT_EQ(title, "Вход в систему");
  EXPECT_EQ(gExit, -1);
  EXPECT_EQ(CurrentAccessLevelAM(), 0);
  EXPECT_STREQ(PtGetString(ApGetWidgetPtr(window_, "Password"), Pt_ARG_TEXT_STRING), "");
  // The right one logs in and ends.
  PtTestType(ApGetWidgetPtr(window_, "Password"), "o1");
  PtTestClick(ApGetWidgetPtr(window_, "Login"));
  EXPECT_EQ(gExit, 0);
  EXPECT_EQ(CurrentAccessLevelAM(), 16);
  EXPECT_STREQ(GszUserName, "oper");
  PtDestroyWidget(window_);
  // Logout from a new window ends the login; Cancel changes nothing.
  gExit = -1;
  window_ = AccessOpenWindow();
  PtTestClick(ApGetWidgetPtr(window_, "Cancel"));
  EXPECT_EQ(gExit, 0);
  EXPECT_EQ(CurrentAccessLevelAM(), 16);
  gExit = -1;
  PtTestClick(ApGetWidgetPtr(window_, "Logout"));
  EXPECT_EQ(gExit, 0);
  EXPECT_EQ(CurrentAccessLevelAM(), 0);
}

// One login window at the node: a start of Access while the window is open (the bar's button
// or the viewer's pressed again) opens no second one; it brings the open one to the front and
// ends at once, as a single-instance program that found its copy does.
TEST_F(AccessAndSweep, ASecondStartBringsTheOpenWindowForward) {
  ASSERT_EQ(AccessOnlyOne("Access"), 0);
  window_ = AccessOpenWindow();
  ASSERT_NE(window_, nullptr);
  ts::Child second(ts::BinPath("Access"), {"-S1"}, env_);
  ASSERT_TRUE(second.ok());
  int code = -1;
  // The open window answers the second start from its event loop.
  EXPECT_TRUE(ts::WaitUntil([&] {
    PtProcessPending();
    return (code = second.Wait(0)) != -1;
  }, 20000)) << "a second login window stays open";
  EXPECT_EQ(code, QV_EXIT_RUNNING_COPY);
}

std::vector<std::string> gTold;

// Answers every box that comes up with its first button, its text kept in gTold. A click
// processes events, this timer's too: a box still up inside it is told once.
int TellBoxes(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (message && PtTestIsVisible(message)) {
    PtWidget_t* box = PtGetWindow(message);
    if (std::string(PtGetString(box, Pt_ARG_WINDOW_TITLE)) == "\1") return Pt_CONTINUE;
    PtSetResource(box, Pt_ARG_WINDOW_TITLE, "\1", 0);
    gTold.push_back(PtTestText(message));
    PtTestClick(PtTestFind(box, "btn1"));
  }
  return Pt_CONTINUE;
}

TEST_F(AccessAndSweep, ARefusedLoginSaysWhy) {
  int level = 0;
  ASSERT_TRUE(As("chief", "c1"));
  UserRecord far = User("far", "f1", 0);
  memset(far.nodeBits, 0, sizeof far.nodeBits);
  far.nodeBits[0] = 0x2;  // node 2 only
  ASSERT_EQ(AddUserAM(&far, 16, nullptr), 1);
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  gTold.clear();
  unsigned answer = PtAppAddTimer(30, 30, TellBoxes, nullptr);
  // The right password from a node the user may not use; then a wrong one.
  LogInThroughWindow("far", "f1");
  PtTestType(ApGetWidgetPtr(window_, "Password"), "wrong");
  PtTestClick(ApGetWidgetPtr(window_, "Login"));
  PtAppRemoveTimer(answer);
  ASSERT_EQ(gTold.size(), 2u);
  EXPECT_NE(gTold[0].find("не разрешён вход с этого узла (узел 1)"), std::string::npos) << gTold[0];
  EXPECT_NE(gTold[1].find("неверное имя или пароль"), std::string::npos) << gTold[1];
  EXPECT_EQ(gExit, -1);
  EXPECT_EQ(CurrentAccessLevelAM(), 0);
}

// With the server gone, a login is told as unanswered (not as a wrong password) and a logout
// as not done: the window stays (the user seemed logged out while the server kept him in force).
// With nobody logged in at the node, a logout is done.
TEST_F(AccessAndSweep, AServerGoneIsToldNotTakenForAnAnswer) {
  gTold.clear();
  unsigned answer = PtAppAddTimer(30, 30, TellBoxes, nullptr);
  // Nobody logged in at the node: a logout is done, the window ends.
  int level = 0;
  LogoutAM(&level, 0, nullptr);
  ASSERT_EQ(CurrentAccessLevelAM(), 0);
  window_ = AccessOpenWindow();
  ASSERT_NE(window_, nullptr);
  gExit = -1;
  PtTestClick(ApGetWidgetPtr(window_, "Logout"));
  EXPECT_EQ(gExit, 0);
  EXPECT_TRUE(gTold.empty()) << gTold[0];
  PtDestroyWidget(window_);
  window_ = nullptr;
  ASSERT_TRUE(As("oper", "o1"));
  zarn_.Kill();
  gExit = -1;
  window_ = AccessOpenWindow();
  ASSERT_NE(window_, nullptr);
  PtTestClick(ApGetWidgetPtr(window_, "Logout"));
  EXPECT_EQ(gExit, -1);
  PtDestroyWidget(window_);
  LogInThroughWindow("oper", "o1");
  EXPECT_EQ(gExit, -1);
  PtAppRemoveTimer(answer);
  ASSERT_EQ(gTold.size(), 2u);
  EXPECT_NE(gTold[0].find("Выход не выполнен"), std::string::npos) << gTold[0];
  EXPECT_NE(gTold[1].find("сервер базы данных не ответил"), std::string::npos) << gTold[1];
}

TEST_F(AccessAndSweep, ATypedNameOrPasswordTheServerCannotHoldIsRefusedInWords) {
  // Passwords holding, in CP866, the bytes a sign without a code would be sent as ("€" is
  // "тВм"), and a name as long as a name may be.
  ASSERT_TRUE(As("chief", "c1"));
  UserRecord euro = User("euro", "\xA0\xE2\x82\xAC\xA1", 0);  // "атВмб"
  UserRecord longest = User("abcdefghijklmnopqrstuvwx", "p", 0);
  ASSERT_EQ(AddUserAM(&euro, 16, nullptr), 1);
  ASSERT_EQ(AddUserAM(&longest, 16, nullptr), 1);
  int level = 0;
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  const struct {
    const char* user;
    const char* password;
    bool paste;
    const char* told;
  } cases[] = {
      {"euro", "а€б", false, "пароль содержит знак без кода"},
      {"eu«ro", "x", false, "имя пользователя содержит знак без кода"},
      {"abcdefghijklmnopqrstuvwxyz", "p", true, "имя пользователя длиннее 24 знаков"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    gTold.clear();
    unsigned answer = PtAppAddTimer(30, 30, [](void*, unsigned) -> int {
      static bool busy = false;
      PtTestNotWithin guard(busy);
      if (!guard) return Pt_CONTINUE;
      PtWidget_t* message = PtTestFind(nullptr, "message");
      if (message && PtTestIsVisible(message)) {
        PtWidget_t* box = PtGetWindow(message);
        if (std::string(PtGetString(box, Pt_ARG_WINDOW_TITLE)) == "\1") return Pt_CONTINUE;
        PtSetResource(box, Pt_ARG_WINDOW_TITLE, "\1", 0);
        gTold.push_back(PtTestText(message));
        PtTestClick(PtTestFind(box, "btn1"));
      }
      return Pt_CONTINUE;
    }, nullptr);
    window_ = AccessOpenWindow();
    ASSERT_NE(window_, nullptr);
    PtWidget_t* user = ApGetWidgetPtr(window_, "User");
    PtWidget_t* password = ApGetWidgetPtr(window_, "Password");
    if (c.paste) PtTestPaste(user, c.user);
    else PtTestType(user, c.user);
    PtTestType(password, c.password);
    PtTestClick(ApGetWidgetPtr(window_, "Login"));
    PtAppRemoveTimer(answer);
    ASSERT_EQ(gTold.size(), 1u);
    EXPECT_NE(gTold[0].find(c.told), std::string::npos) << gTold[0];
    EXPECT_EQ(gExit, -1);
    EXPECT_EQ(CurrentAccessLevelAM(), 0);
    // The window stays with what was typed.
    EXPECT_STREQ(PtGetString(user, Pt_ARG_TEXT_STRING), c.user);
    EXPECT_STREQ(PtGetString(password, Pt_ARG_TEXT_STRING), c.password);
    PtDestroyWidget(window_);
    window_ = nullptr;
  }
}

TEST_F(AccessAndSweep, SweepNeedsAUserAllowedToAcknowledge) {
  RaiseAlarms();
  // Nobody logged in: refused with text 28030 in the system error log.
  EXPECT_EQ(Sweep(), 1);
  EXPECT_TRUE(Unacknowledged(1, "HOT"));
  std::string text = GetMsg(28030, nullptr);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(ts::ReadFile(conf_ + "/System/FaultLog.dat").find(text), std::string::npos);
  // Level 16 with the acknowledge restriction: refused.
  ASSERT_TRUE(As("chief", "c1"));
  UserRecord restricted = User("oper", "", kUserBarAlarmAck);
  ASSERT_EQ(AddUserAM(&restricted, 16, nullptr), 1);
  ASSERT_TRUE(As("oper", "o1"));
  EXPECT_EQ(Sweep(), 1);
  EXPECT_TRUE(Unacknowledged(2, "FAIL"));
  // The super-user's level ignores the bit; the sweep acknowledges every alarm.
  ASSERT_TRUE(As("chief", "c1"));
  EXPECT_EQ(Sweep(), 0);
  EXPECT_FALSE(Unacknowledged(1, "HOT"));
  EXPECT_FALSE(Unacknowledged(2, "FAIL"));
  // Level 16 without the bit may sweep too.
  RaiseAlarms();
  UserRecord oper = User("oper", "", 0);
  ASSERT_EQ(AddUserAM(&oper, 16, nullptr), 1);
  ASSERT_TRUE(As("oper", "o1"));
  EXPECT_EQ(Sweep(), 0);
  EXPECT_FALSE(Unacknowledged(1, "HOT"));
}

// A sweep of another server is judged by that server's acknowledge bar where it holds the user,
// else by his own server's, the user in force and his level being his own server's. Held on S2
// and barred there alone (clerk): refused, told in the system error log; not held on S2 and
// barred at home (eng): refused; held on S2 and let through there though barred at home (op):
// S2's alarm is acknowledged.
TEST_F(AccessAndSweep, ASweepOfAnotherServerIsJudgedByThatServersBar) {
  // S2: a server of its own tree on this node, in the server list beside S1.
  const std::string conf2 = tmp_ / "conf2", mvr2 = tmp_ / "mvr2";
  for (const std::string& d : {conf2, conf2 + "/System", conf2 + "/Database", conf2 + "/Events",
                               conf2 + "/History", mvr2, mvr2 + "/default"})
    mkdir(d.c_str(), 0755);
  ASSERT_EQ(symlink(DOVREL_BIN_DIR, (mvr2 + "/bin").c_str()), 0);
  for (const char* f : {"RecTypes.dat", "Numeric.rfd", "Logical.rfd", "Text.rfd",
                        "Accumulator.rfd", "Status.rfd", "SrvrMessages", "GUIMessages"})
    ts::WriteFile(mvr2 + "/default/" + f, ts::ReadFile(mvr_ + "/default/" + f));
  ts::WriteFile(tmp_ / "plant2.txt",
                "group G\nN FAR desc=\"far\" value=50 units=C eu=0,150 limits=120,105,40,20 "
                "prec=1 level=2\n");
  ts::Child build(ts::BinPath("DemoPlant"),
                  {"build", mvr2 + "/default", conf2 + "/Database", "S2", tmp_ / "plant2.txt"});
  ASSERT_EQ(build.Wait(20000), 0);
  const std::string list = "SRVRLIST=S1,[1]/net/node1,S2,[1]/net/node1";
  const std::vector<std::string> env2 = {"SRVRNAME=S2", list, "CONFPATH=" + conf2,
                                         "MVRPATH=" + mvr2, "MVRNODE=1", "DOVREL_NODENAME=node1"};
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir((mvr2 + "/bin").c_str()), 0);
  ts::Child zarn2(ts::BinPath("Zarn"), {"-d"}, env2);
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(ts::WaitForName("MRTDBS/S2", 30000));
  std::vector<std::string> env = env_;
  for (std::string& entry : env)
    if (entry.rfind("SRVRLIST=", 0) == 0) entry = list;
  ts::SetEnvironment({list});
  ZarnServerListReset();
  ASSERT_TRUE(ts::WaitUntil([] { return ClientServerAttach(64000, "S2") != nullptr; }, 20000));
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, "S2"), 1);  // no users there yet
  ASSERT_TRUE(As("chief", "c1"));
  const struct {
    const char* name;
    const char* server;
    uint32_t bits;
  } users[] = {{"clerk", "S1", 0},
               {"clerk", "S2", kUserBarAlarmAck},
               {"eng", "S1", kUserBarAlarmAck},
               {"op", "S1", kUserBarAlarmAck},
               {"op", "S2", 0}};
  for (const auto& x : users) {
    UserRecord u = User(x.name, "pw", x.bits);
    ASSERT_EQ(AddUserAM(&u, 16, x.server), 1) << x.name << " " << x.server;
  }
  auto unacknowledged = [] {
    std::vector<uint8_t> buffer(ZarnSizeof(1));
    if (CSReadRecord("S2", "G", 1, "FAR", int(buffer.size()), nullptr, buffer.data()) <= 0)
      return false;
    uint32_t flags;
    memcpy(&flags, buffer.data() + RecHead::Flags, sizeof flags);
    return (flags & RecordFlag::AlarmUnacknowledged) != 0;
  };
  GuAccessLevel = kSuperUserLevel;
  const int far = CSReadRecord("S2", "G", 1, "FAR", kRecordHeaderSize, nullptr, nullptr);
  ASSERT_GT(far, 0);
  ASSERT_EQ(HeaderBits("S2", far, 1, 1), 1);
  ASSERT_TRUE(unacknowledged());
  const std::string refused = GetMsg(28030, nullptr);
  ASSERT_FALSE(refused.empty());
  for (const char* name : {"clerk", "eng", "op"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(As(name, "pw"));
    const bool lets = strcmp(name, "op") == 0;
    const size_t logged = ts::ReadFile(conf_ + "/System/FaultLog.dat").size();
    ts::Child sweep(ts::BinPath("AlarmSweep"), {"-S", "S2"}, env);
    EXPECT_EQ(sweep.Wait(30000), lets ? 0 : 1);
    EXPECT_EQ(unacknowledged(), !lets);
    const std::string log = ts::ReadFile(conf_ + "/System/FaultLog.dat");
    EXPECT_EQ(log.find(refused, logged) != std::string::npos, !lets);
  }
  zarn2.Signal(SIGTERM);
  zarn2.Wait(20000);
}

}  // namespace
