// ServerBoard: the node pair of a server entry, the list lines, and the historian switch from
// the list's menu on the demo plant's server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "admin/ServerBoard/serverboard.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/shownwhole.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

namespace {

ServerListEntry Entry(const char* name, int slots, int node0, int state0, int node1, int state1) {
  ServerListEntry entry{};
  snprintf(entry.name, sizeof entry.name, "%s", name);
  entry.slotCount = slots;
  entry.slot[0].node = node0;
  entry.slot[0].state = state0;
  entry.slot[1].node = node1;
  entry.slot[1].state = state1;
  return entry;
}

TEST(ServerBoardLines, NodePairs) {
  struct Case {
    const char* what;
    int slots, node0, state0, node1, state1;
    int active, standby;
  };
  const Case cases[] = {
      {"one slot active", 1, 3, 1, 0, 0, 3, 0},
      {"one slot silent", 1, 3, -1, 0, 0, -3, 0},
      {"pair, second active", 2, 3, 0, 4, 1, 4, 3},
      {"pair, first active", 2, 3, 1, 4, 0, 3, 4},
      {"pair, none answers", 2, 3, -1, 4, -1, -3, -4},
      {"pair, only the second answers as standby", 2, 3, -1, 4, 0, -3, 4},
      {"pair, first active, second silent", 2, 3, 1, 4, -1, 3, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ServerListEntry entry = Entry("S", c.slots, c.node0, c.state0, c.node1, c.state1);
    int pair[2];
    WorkoutServerState(&entry, pair);
    EXPECT_EQ(pair[0], c.active);
    EXPECT_EQ(pair[1], c.standby);
  }
}

TEST(ServerBoardLines, Formats) {
  dovrel::test::RunDir run;
  char line[kServerLineSize];
  // No server answers the historian questions: both columns "* ERROR *".
  ServerListEntry entry = Entry("NOWHERE", 2, 3, 1, 4, 0);
  EXPECT_STREQ(BuildServerStatusMessage(&entry, line),
               "NOWHERE             \t  3\t  4\t* ERROR *           \t* ERROR *           ");
  entry = Entry("NOWHERE", 1, 3, -1, 0, 0);
  EXPECT_STREQ(BuildServerStatusMessage(&entry, line),
               "NOWHERE             \t -3\t   \t* ERROR *           \t* ERROR *           ");
  // Active and standby on one node.
  entry = Entry("TWICE", 2, 5, 1, 5, 0);
  EXPECT_STREQ(BuildServerStatusMessage(&entry, line), "TWICE               \t*** ERROR ***");
  // A name in Russian (CP866, as the server list holds it) is shown in the list's UTF-8,
  // padded by characters.
  char name[sizeof ServerListEntry{}.name];
  ASSERT_GT(unc_to_cp866("ЦЕХ-1", name, sizeof name), 0);
  entry = Entry(name, 2, 3, 1, 4, 0);
  EXPECT_STREQ(BuildServerStatusMessage(&entry, line),
               "ЦЕХ-1               \t  3\t  4\t* ERROR *           \t* ERROR *           ");
  entry = Entry(name, 2, 5, 1, 5, 0);
  EXPECT_STREQ(BuildServerStatusMessage(&entry, line), "ЦЕХ-1               \t*** ERROR ***");
}

// The menu's item chosen by text when the menu comes up (null: close it); whether one came.
struct Operator {
  const char* item = nullptr;
  bool menu_seen = false;
  void (*while_up)() = nullptr;  // done once while the menu is up, before the item is chosen
};
Operator gOperator;

int AnswerMenu(void*, unsigned) {
  // Its clicks process events, this timer's next tick too: not again inside itself.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* window = PtTestFind(nullptr, "base");
  if (!window) return Pt_CONTINUE;
  for (PtWidget_t* w = PtWidgetFamily(window, nullptr); w; w = PtWidgetFamily(window, w)) {
    if (PtWidgetClass(w) != PtMenu || !PtMenuIsUp(w)) continue;
    gOperator.menu_seen = true;
    if (gOperator.while_up) {
      gOperator.while_up();
      gOperator.while_up = nullptr;
    }
    for (PtWidget_t* i = PtWidgetFamily(w, nullptr); i; i = PtWidgetFamily(w, i))
      if (PtWidgetClass(i) == PtLabel && gOperator.item && strcmp(PtTestText(i), gOperator.item) == 0) {
        PtTestClick(i);
        return Pt_CONTINUE;
      }
    PtTestKey(w, Pk_Escape, 0);
    return Pt_CONTINUE;
  }
  return Pt_CONTINUE;
}

class Board : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem = server_.Start(DOVREL_SOURCE_DIR, tree_.path());
    if (problem.find("not built") != std::string::npos) GTEST_SKIP() << problem;
    ASSERT_EQ(problem, "");
    // The dialog files are found from the working directory as ../Dial/ServerBoard/.
    const std::string mvr = tree_.path() + "/mvr";
    mkdir((mvr + "/work").c_str(), 0777);
    ASSERT_EQ(symlink(DOVREL_SOURCE_DIR "/demo/install/Dial", (mvr + "/Dial").c_str()), 0);
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir((mvr + "/work").c_str()), 0);
    ASSERT_EQ(PtInit("serverboard_test"), 0);
    window_ = ServerBoardOpenWindow();
    ASSERT_NE(window_, nullptr);
    timer_ = PtAppAddTimer(30, 30, AnswerMenu, nullptr);
  }
  void TearDown() override {
    PtAppRemoveTimer(timer_);
    if (window_) PtDestroyWidget(window_);
    if (cwd_[0]) EXPECT_EQ(chdir(cwd_), 0);
  }
  std::string Line(int n) {
    PtArg_t arg;
    PtSetArg(&arg, Pt_ARG_ITEMS, 0, 0);
    PtGetResources(ApGetWidgetPtr(window_, "ServerList"), 1, &arg);
    return n <= arg.len ? ((const char**)arg.value)[n - 1] : "";
  }
  void Choose(const char* item) {
    gOperator = {item, false};
    PtTestSelect(ApGetWidgetPtr(window_, "ServerList"), 1);
    PtTestWait(200);
  }

  dovrel::test::RunDir run_;
  dovrel::test::TempDir tree_;
  DemoServer server_;
  char cwd_[4096] = "";
  PtWidget_t* window_ = nullptr;
  unsigned timer_ = 0;
};

TEST_F(Board, SwitchesTheHistoriansFromTheMenu) {
  EXPECT_EQ(Line(1).rfind("DEMO", 0), 0u) << Line(1);
  EXPECT_NE(Line(1).find("работает"), std::string::npos) << Line(1);
  ASSERT_EQ(GetHistState("DEMO", kHistorian), 0);
  Choose("Приостановить архив");
  EXPECT_TRUE(gOperator.menu_seen);
  EXPECT_EQ(GetHistState("DEMO", kHistorian), 1);
  UpdateList();
  EXPECT_NE(Line(1).find("приостановлен"), std::string::npos) << Line(1);
  Choose("Приостановить быстрый архив");
  EXPECT_EQ(GetHistState("DEMO", kHighSpeedHistorian), 1);
  Choose("Возобновить архив");
  EXPECT_EQ(GetHistState("DEMO", kHistorian), 0);
  Choose("Возобновить быстрый архив");
  EXPECT_EQ(GetHistState("DEMO", kHighSpeedHistorian), 0);

  // Level 127: the line can be selected, no menu opens.
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  UserRecord admin{}, low{};
  snprintf(admin.name, sizeof admin.name, "admin");
  snprintf(low.name, sizeof low.name, "low");
  memset(admin.nodeBits, 0xFF, sizeof admin.nodeBits);
  memset(low.nodeBits, 0xFF, sizeof low.nodeBits);
  ASSERT_EQ(AddUserAM(&admin, 240, nullptr), 1);
  ASSERT_EQ(AddUserAM(&low, 127, nullptr), 1);
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  ASSERT_EQ(LoginAM("low", "", 0, &level, nullptr), 1);
  Choose("Приостановить архив");
  EXPECT_FALSE(gOperator.menu_seen);
  EXPECT_EQ(GetHistState("DEMO", kHistorian), 0);
}

// A switch the server does not carry out is told; one taken after the opener logged out, or
// by a lower user, is refused before it is sent.
std::vector<std::string> gBoxes;
int AnswerBoxes(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message) return Pt_CONTINUE;
  PtWidget_t* window = PtGetWindow(message);
  if (std::string(PtGetString(window, Pt_ARG_WINDOW_TITLE)) == "\1") return Pt_CONTINUE;
  PtSetResource(window, Pt_ARG_WINDOW_TITLE, "\1", 0);
  gBoxes.push_back(PtTestText(message));
  PtTestClick(PtTestFind(window, "btn1"));
  return Pt_CONTINUE;
}

// Made small by the operator, the window keeps its headings and the servers' list whole.
TEST_F(Board, AWindowMadeSmallKeepsItsHeadingsAndList) {
  ASSERT_EQ(PtTestWindowResize(window_, 200, 60), 0);
  EXPECT_EQ(dovrel::test::CutWidgets(window_), std::vector<std::string>{});
}

TEST_F(Board, ASwitchTheServerRefusesIsTold) {
  ASSERT_EQ(server_.Halt(), 0);
  dovrel::test::SetEnvironment({"DOVREL_TEST_REFUSE_REQUESTS=50"});
  std::string resumed = server_.Resume(true);
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  ASSERT_EQ(resumed, "");
  unsigned boxes = PtAppAddTimer(30, 30, AnswerBoxes, nullptr);
  gBoxes.clear();
  Choose("Приостановить архив");
  EXPECT_TRUE(gOperator.menu_seen);
  EXPECT_TRUE(dovrel::test::WaitUntil(
      [] {
        PtTestWait(20);
        return !gBoxes.empty();
      },
      10000));
  PtAppRemoveTimer(boxes);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Сервер DEMO не переключил архив");
}

class RightsAtTheAction : public Board {};
TEST_F(RightsAtTheAction, ServerBoardHistorianSwitch) {
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  UserRecord admin{}, low{};
  snprintf(admin.name, sizeof admin.name, "admin");
  snprintf(low.name, sizeof low.name, "low");
  memset(admin.nodeBits, 0xFF, sizeof admin.nodeBits);
  memset(low.nodeBits, 0xFF, sizeof low.nodeBits);
  ASSERT_EQ(AddUserAM(&admin, 240, nullptr), 1);
  ASSERT_EQ(AddUserAM(&low, 127, nullptr), 1);
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  unsigned boxes = PtAppAddTimer(30, 30, AnswerBoxes, nullptr);
  // The menu opened by the administrator; before the choice the administrator logs out, then
  // a lower user logs in (as from another program): the choice is refused.
  static const char* next;
  for (const char* then : {"", "low"}) {
    gBoxes.clear();
    next = then;
    gOperator = {"Приостановить архив", false, [] {
                   int l = 0;
                   LogoutAM(&l, 0, nullptr);
                   if (*next) LoginAM(next, "", 0, &l, nullptr);
                 }};
    ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
    PtTestSelect(ApGetWidgetPtr(window_, "ServerList"), 1);
    ASSERT_TRUE(dovrel::test::WaitUntil(
        [] {
          PtTestWait(20);
          return !gBoxes.empty();
        },
        10000))
        << then;
    EXPECT_TRUE(gOperator.menu_seen) << then;
    ASSERT_EQ(gBoxes.size(), 1u) << then;
    EXPECT_EQ(gBoxes[0], "Недостаточно прав доступа") << then;
    EXPECT_EQ(GetHistState("DEMO", kHistorian), 0) << then;
  }
  PtAppRemoveTimer(boxes);
}

}  // namespace
