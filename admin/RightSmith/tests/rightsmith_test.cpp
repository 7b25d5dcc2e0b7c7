// RightSmith on the demo plant's server with an administrator and a user below its level: the
// level check, the own record at start, a new user by its name and password, the deletion and
// a refused request.
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "admin/RightSmith/rightsmith.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/paths.h"
#include "client/transport.h"
#include "platform/gui/events.h"
#include "platform/gui/fonts.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/shownwhole.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvltesting.h"
#include "demo/testing/answer_boxes.h"
#include "demo/testing/demo_server.h"

namespace {

namespace ts = dovrel::test;

// Chooses, in the pop-up menu up in gMenuWindow, the one item whose text is gItem (a timer
// procedure: the menu waits in a loop of its own). A menu where that item cannot be chosen (no
// item has the text, more than one has it, or it is shown disabled) is put away with Escape, as
// the operator does who does not find the name, and the reason is kept in gMenuFault, for the
// test to fail on: a disabled item was clicked on and on, and the menu stayed up until the
// test's time ran out. gShown: the texts of the items of the last menu.
PtWidget_t* gMenuWindow = nullptr;
const char* gItem = nullptr;
std::vector<std::string> gShown;
std::string gMenuFault;
int ChooseItem(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard || !gItem || !PtWidgetIsAlive(gMenuWindow)) return Pt_CONTINUE;
  for (PtWidget_t* m = PtWidgetFamily(gMenuWindow, nullptr); m;
       m = PtWidgetFamily(gMenuWindow, m)) {
    if (PtWidgetClass(m) != PtMenu || !PtMenuIsUp(m)) continue;
    gShown.clear();
    std::vector<PtWidget_t*> items;
    for (PtWidget_t* i = PtWidgetFamily(m, nullptr); i; i = PtWidgetFamily(m, i)) {
      if (PtWidgetClass(i) != PtLabel) continue;
      // The item's own text: the layer shows it as it stands (the action's text doubles "&").
      gShown.push_back(PtGetString(i, Pt_ARG_TEXT_STRING));
      if (gShown.back() == gItem) items.push_back(i);
    }
    if (items.size() != 1)
      gMenuFault = std::string(gItem) + (items.empty() ? ": not in the menu" : ": in the menu " +
                                         std::to_string(items.size()) + " times");
    else if (PtTestClick(items[0]) != 0)
      gMenuFault = std::string(gItem) + ": shown disabled in the menu";
    if (!gMenuFault.empty() && PtWidgetIsAlive(m) && PtMenuIsUp(m)) PtTestKey(m, Pk_Escape, 0);
    return Pt_CONTINUE;
  }
  return Pt_CONTINUE;
}

class Rights : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem = server_.Start(DOVREL_SOURCE_DIR, tree_.path());
    if (problem.find("not built") != std::string::npos) GTEST_SKIP() << problem;
    ASSERT_EQ(problem, "");
    int level = 0;
    for (auto [name, group] : users_) {
      if (level == 0) ASSERT_EQ(LoginAM("chief", "", 0, &level, nullptr), 1);  // no users: 240
      UserRecord user{};
      snprintf(user.name, sizeof user.name, "%s", name);
      snprintf(user.password, sizeof user.password, "pw");
      memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
      ASSERT_EQ(AddUserAM(&user, group, nullptr), 1);
    }
    ASSERT_EQ(PtInit("rightsmith_test"), 0);
    GRsExit = [](int status) { throw Exited{status}; };
    gBoxes.clear();
    gAnswer = 1;
    timer_ = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  }
  void TearDown() override {
    PtAppRemoveTimer(timer_);
    if (window_) PtDestroyWidget(window_);
  }
  void As(const char* user) {
    int level = 0;
    LogoutAM(&level, 0, nullptr);
    ASSERT_EQ(LoginAM(user, "pw", 0, &level, nullptr), 1);
  }
  // Starts with the options; the exit status, or -1000 while the window stays.
  int Start(std::vector<std::string> words) {
    words.insert(words.begin(), "RightSmith");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    try {
      InitRightSmith(int(words.size()), argv.data());
      window_ = gMenuWindow = RightSmithOpenWindow();
    } catch (const Exited& e) {
      return e.status;
    }
    return -1000;
  }
  PtWidget_t* W(const char* name) { return ApGetWidgetPtr(window_, name); }
  // Clicks the button and chooses the item of the menu it brings (ChooseItem must run); why the
  // item could not be chosen, or "".
  std::string Choose(const char* button, const char* item) {
    gItem = item;
    gMenuFault.clear();
    PtTestClick(W(button));
    gItem = nullptr;
    return gMenuFault;
  }

  // The users the server is given before the test; none: a new installation.
  std::vector<std::pair<const char*, int>> users_ = {{"chief", 240}, {"almost", 239}};
  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  unsigned timer_ = 0;
  PtWidget_t* window_ = nullptr;
};

// Made small by the operator, the window keeps the user's fields and every right whole.
TEST_F(Rights, AWindowMadeSmallKeepsItsFieldsAndRights) {
  As("chief");
  ASSERT_EQ(Start({}), -1000);
  ASSERT_EQ(PtTestWindowResize(window_, 200, 100), 0);
  EXPECT_EQ(ts::CutWidgets(window_), std::vector<std::string>{});
}

TEST_F(Rights, LevelBelowTheAdministratorsEnds) {
  As("almost");
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-O"}}) {
    gBoxes.clear();
    EXPECT_EQ(Start(options), -1);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(gBoxes[0].find("администратора"), std::string::npos) << gBoxes[0];
  }
  EXPECT_NE(ts::ReadFile(tree_.path() + "/conf/System/FaultLog.dat").find("-O ignored"),
            std::string::npos);
}

// Every right's toggle shows its whole text within the window (the messages' texts are longer
// than the English ones: "Программа пользователя 4 (резерв)" was cut at the window's edge).
TEST_F(Rights, EveryRightsTextIsShownWhole) {
  As("chief");
  ASSERT_EQ(Start({}), -1000);
  PhArea_t window{};
  PtWidgetArea(window_, &window);
  int toggles = 0;
  for (PtWidget_t* w = PtWidgetFamily(window_, nullptr); w; w = PtWidgetFamily(window_, w)) {
    if (PtWidgetClass(w) != PtToggleButton) continue;
    const std::string text = PtGetString(w, Pt_ARG_TEXT_STRING);
    if (text.empty()) continue;
    ++toggles;
    SCOPED_TRACE(text);
    PhArea_t area{};
    PtWidgetArea(w, &area);
    PhRect_t extent{};
    PhPoint_t at{0, 0};
    const char* font = PtGetString(w, Pt_ARG_TEXT_FONT);
    PfExtentText(&extent, &at, font && *font ? font : "TextFont09", text.c_str(), -1);
    // The indicator and its gap before the text, as the state toggles are wide.
    EXPECT_LE(extent.lr.x - extent.ul.x + 1 + 24, area.size.w);
    EXPECT_LE(area.pos.x + area.size.w, window.size.w);
  }
  EXPECT_EQ(toggles, 13);
}

// A new user typed into every field (at the fields' longest, shortest and in between), saved
// through the menu, is shown the same when chosen again in a new window; its password is the
// one typed. Chosen and saved unchanged, the server's user file keeps every byte.
TEST_F(Rights, EveryFieldTypedIsSavedAndOpensAgainTheSame) {
  const std::string file = tree_.path() + "/conf/Database/access.data";
  unsigned chooser = PtAppAddTimer(30, 30, ChooseItem, nullptr);
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    As("chief");
    ASSERT_EQ(Start({}), -1000);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(window_)), "");
    PtTestFillOptions options;
    options.choice = choice;
    options.edit_in_middle = pass.edit_in_middle;
    // The logged-in toggle is no field of the record: clearing it logs a user out at once.
    options.skip = [&](PtWidget_t* w) { return w == W("State"); };
    std::vector<PtTestField> typed = PtTestFillFields(window_, options);
    ASSERT_GE(typed.size(), 14u);
    ASSERT_EQ(typed[0].key, "UserName");
    ASSERT_EQ(typed[1].key, "Password");
    const std::string name = typed[0].typed, password = typed[1].typed;
    memset(GstUser.nodeBits, 0xFF, sizeof GstUser.nodeBits);  // as the node dialog gives them
    gBoxes.clear();
    PtTestClick(W("Save"));
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(gBoxes[0].find("сохранён"), std::string::npos) << gBoxes[0];
    PtDestroyWidget(window_);
    window_ = nullptr;
    ASSERT_EQ(Start({}), -1000);
    ASSERT_EQ(Choose("Select", name.c_str()), "");
    // No stored password is shown: it is checked by a login below.
    typed.erase(typed.begin() + 1);
    std::vector<std::string> wrong = PtTestCompareFields(window_, typed);
    EXPECT_TRUE(wrong.empty()) << PtTestJoin(wrong);
    const std::string before = PtTestFileBytes(file.c_str());
    gBoxes.clear();
    PtTestClick(W("Save"));
    EXPECT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(PtTestBytesDifference(before, PtTestFileBytes(file.c_str())), "");
    PtDestroyWidget(window_);
    window_ = nullptr;
    int level = 0;
    LogoutAM(&level, 0, nullptr);
    EXPECT_EQ(LoginAM(Utf8ToCp866(name.c_str()).c_str(), Utf8ToCp866(password.c_str()).c_str(),
                      0, &level, nullptr), 1);
  }
  PtAppRemoveTimer(chooser);
}

// A name or password typed with a character that has no CP866 code is refused in a box and the
// field keeps what it held: stored, "—" came back as other letters.
TEST_F(Rights, ATypedCharacterWithoutACodeIsRefused) {
  As("chief");
  ASSERT_EQ(Start({}), -1000);
  PtSetResource(W("UserName"), Pt_ARG_TEXT_STRING, "", 0);
  for (const char* field : {"UserName", "Password"}) {
    SCOPED_TRACE(field);
    gBoxes.clear();
    PtTestClick(W(field));
    PtTestType(W(field), "Иван—1");
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(gBoxes[0].find("без кода"), std::string::npos) << gBoxes[0];
    EXPECT_STREQ(PtGetString(W(field), Pt_ARG_TEXT_STRING), "Иван1");
  }
  EXPECT_EQ(std::string(GstUser.name), Utf8ToCp866("Иван1"));
  EXPECT_EQ(std::string(GstUser.password), Utf8ToCp866("Иван1"));
  memset(GstUser.nodeBits, 0xFF, sizeof GstUser.nodeBits);
  gBoxes.clear();
  PtTestClick(W("Save"));
  ASSERT_EQ(gBoxes.size(), 1u);
  int level = 0;
  LogoutAM(&level, 0, nullptr);
  EXPECT_EQ(LoginAM(Utf8ToCp866("Иван1").c_str(), Utf8ToCp866("Иван1").c_str(), 0, &level,
                    nullptr), 1);
}

// The name of a user the server knows, typed (in the middle too), shows that user's record:
// a save keeps the user's group and password. It gave a blank record of level 0 that the save
// put in the user's place.
TEST_F(Rights, AnExistingUsersNameTypedShowsThatUser) {
  As("chief");
  ASSERT_EQ(Start({}), -1000);
  PtSetResource(W("UserName"), Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(W("UserName"), "amost");
  EXPECT_EQ(bNewUser, 1);
  PtSetResource(W("UserName"), Pt_ARG_CURSOR_POSITION, 1L, 0);
  PtTestType(W("UserName"), "l");
  EXPECT_STREQ(PtTestText(W("UserName")), "almost");
  EXPECT_STREQ(GstUser.name, "almost");
  EXPECT_EQ(GstUser.level, 239);
  EXPECT_EQ(bNewUser + bDataChanged, 0);
  PtTestClick(W("Dis2"));
  gBoxes.clear();
  PtTestClick(W("Save"));
  ASSERT_EQ(gBoxes.size(), 1u);
  ASSERT_EQ(UserDataAM("almost", nullptr), 1);
  UserRecord stored;
  DecodeUserRecord(GstDbRec, stored);
  EXPECT_EQ(stored.level, 239);
  EXPECT_EQ(stored.functions, 0x2u);
  int level = 0;
  LogoutAM(&level, 0, nullptr);
  EXPECT_EQ(LoginAM("almost", "pw", 0, &level, nullptr), 1) << "the password kept";
  As("chief");
}

// Another server chosen (the same one again too) while a record is unsaved: asked first; "no"
// drops the work and shows the record read anew, "yes" saves it. It was dropped unasked.
TEST_F(Rights, AnotherServerChosenAsksAboutUnsavedWork) {
  As("chief");
  ASSERT_EQ(Start({}), -1000);
  unsigned chooser = PtAppAddTimer(30, 30, ChooseItem, nullptr);
  for (int answer : {2, 1}) {
    SCOPED_TRACE(answer);
    const std::string name = answer == 2 ? "dropped" : "kept";
    PtSetResource(W("UserName"), Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(W("UserName"), name.c_str());
    PtTestClick(W("Dis2"));
    gBoxes.clear();
    gAnswer = answer;
    ASSERT_EQ(Choose("Server", DemoServer::kName), "");
    ASSERT_GE(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], "Данные пользователя изменены. Сохранить?");
    EXPECT_STREQ(PtTestText(W("UserName")), "chief");
    EXPECT_EQ(UserDataAM(name.c_str(), nullptr), answer == 1 ? 1 : 0);
  }
  gAnswer = 1;
  PtAppRemoveTimer(chooser);
}

// A user's fields half-typed, then another user or the server chosen: the question answered yes
// saves the first user as typed, no drops the edits, the box put away keeps the first user shown
// with them; the other shows its own record, nothing of the first carried over.
TEST_F(Rights, AnotherUserOrServerChosenHalfWayIsAskedAbout) {
  const std::string file = tree_.path() + "/conf/Database/access.data";
  As("chief");
  ASSERT_EQ(Start({}), -1000);
  // The move answers the questions itself.
  PtAppRemoveTimer(timer_);
  timer_ = 0;
  unsigned chooser = PtAppAddTimer(30, 30, ChooseItem, nullptr);
  // The list of users put away (Escape) after the question, or the server chosen where the user
  // logged in then is no administrator (refused, told): the other is the first user as kept.
  const struct {
    const char* button;
    const char* item;
    const char* as;  // the user logged in for the choice
  } others[] = {{"Server", DemoServer::kName, "almost"},  // first: no password saved yet
                {"Select", "almost", nullptr},
                {"Server", DemoServer::kName, nullptr},
                {"Select", "", nullptr}};
  const struct {
    PtTestSwitchAnswer answer;
    int button;
  } answers[] = {{PtTestSwitchDiscards, 2}, {PtTestSwitchStays, 0}, {PtTestSwitchSaves, 1}};
  for (const auto& o : others)
    for (const auto& a : answers) {
      if ((!*o.item || o.as) && a.answer != PtTestSwitchDiscards) continue;
      SCOPED_TRACE(std::string(o.button) + " «" + o.item + "»" + (o.as ? std::string(" as ") + o.as : "") +
                   ", button " + std::to_string(a.button));
      PtTestSwitch how;
      how.fields = [this] { return window_; };
      how.choose_first = [this] { EXPECT_EQ(Choose("Select", "chief"), ""); };
      how.choose_other = [&, this] {
        EXPECT_EQ(Choose(o.button, o.item), *o.item ? "" : ": not in the menu");
      };
      // The name typed names another user (or a new one); the logged-in toggle logs a user out.
      how.options.skip = [this](PtWidget_t* w) { return w == W("UserName") || w == W("State"); };
      how.options.choice = PtTestMinimum;
      how.unshown = {"Password"};  // no stored password is shown
      how.answer = a.answer;
      how.button = a.button;
      if (o.as) As(o.as);
      how.choose_first();
      const std::string before = PtTestFileBytes(file.c_str());
      EXPECT_EQ(PtTestJoin(PtTestSwitchHalfWay(how)), "");
      if (o.as) As("chief");
      if (a.answer != PtTestSwitchSaves)
        EXPECT_EQ(PtTestBytesDifference(before, PtTestFileBytes(file.c_str())), "");
      if (a.answer == PtTestSwitchStays) {
        EXPECT_STREQ(GstUser.name, "chief");
        EXPECT_EQ(bDataChanged, 1);
        // Dropped for the next case: the question answered no.
        gAnswer = 2;
        timer_ = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
        how.choose_first();
        PtAppRemoveTimer(timer_);
        timer_ = 0;
        gAnswer = 1;
        EXPECT_EQ(bDataChanged, 0);
      }
      ASSERT_EQ(UserDataAM("almost", nullptr), 1);
      UserRecord almost;
      DecodeUserRecord(GstDbRec, almost);
      EXPECT_EQ(almost.level, 239) << "nothing of the first user's saved for the other";
      EXPECT_EQ(almost.functions, 0u);
    }
  PtAppRemoveTimer(chooser);
}

// The unsaved-work question put away with Escape or its window's close (a timer procedure):
// gPutAway 1 Escape, 2 the close; every box so answered is counted.
int gPutAway = 1, gPutAwayCount = 0;
int PutAwayBox(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  PtWidget_t* message = guard ? PtTestFind(nullptr, "message") : nullptr;
  if (!message) return Pt_CONTINUE;
  PtWidget_t* box = PtGetWindow(message);
  if (std::string(PtGetString(box, Pt_ARG_WINDOW_TITLE)) == "\1") return Pt_CONTINUE;
  PtSetResource(box, Pt_ARG_WINDOW_TITLE, "\1", 0);
  ++gPutAwayCount;
  if (gPutAway == 1) PtTestKey(box, Pk_Escape, 0);
  else PtTestWindowClose(box);
  return Pt_CONTINUE;
}

// The question put away (Escape, the box's close) before another user, another server or the
// exit does not go on: the edits stay, shown and marked, and the user and server stay. It went
// on as a "no", the work dropped.
TEST_F(Rights, TheSaveQuestionPutAwayGoesNotOn) {
  As("chief");
  ASSERT_EQ(Start({}), -1000);
  PtAppRemoveTimer(timer_);
  timer_ = PtAppAddTimer(20, 20, PutAwayBox, nullptr);
  unsigned chooser = PtAppAddTimer(30, 30, ChooseItem, nullptr);
  for (int way : {1, 2}) {
    for (const char* action : {"Select", "Server", "close"}) {
      SCOPED_TRACE(std::to_string(way) + action);
      gPutAway = way;
      PtSetResource(W("UserName"), Pt_ARG_TEXT_STRING, "", 0);
      PtTestType(W("UserName"), "pending");
      PtTestClick(W("Dis2"));
      gPutAwayCount = 0;
      gItem = std::string(action) == "Server" ? DemoServer::kName : "chief";
      gMenuFault.clear();
      int status = -1000;
      try {
        if (std::string(action) == "close") PtTestWindowClose(window_);
        else PtTestClick(W(action));
      } catch (const Exited& e) {
        status = e.status;
      }
      gItem = nullptr;
      EXPECT_EQ(gMenuFault, "");
      EXPECT_EQ(status, -1000) << "the program ended";
      EXPECT_EQ(gPutAwayCount, 1);
      EXPECT_STREQ(PtTestText(W("UserName")), "pending");
      EXPECT_STREQ(GstUser.name, "pending");
      EXPECT_EQ(GstUser.functions, 0x2u);
      EXPECT_EQ(bNewUser, 1);
      EXPECT_STREQ(GszRsServer, DemoServer::kName);
      EXPECT_EQ(UserDataAM("pending", nullptr), 0) << "nothing saved";
    }
  }
  PtAppRemoveTimer(chooser);
}

// The nodes dialog with every node toggled, then left by its cancel button, by Escape or by its
// frame's close changes nothing and marks nothing: opened again it shows the nodes it showed,
// leaving the window then asks nothing and the user saved unchanged keeps every byte of the
// file. Cancel marked the record changed.
std::function<void(PtWidget_t*)> gInNodes;
int InNodes(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  PtWidget_t* node = PtTestFind(nullptr, "Node1");
  if (!guard || !node || !gInNodes) return Pt_CONTINUE;
  auto in = std::move(gInNodes);
  gInNodes = nullptr;
  in(PtGetWindow(node));
  return Pt_CONTINUE;
}
TEST_F(Rights, TheNodesDialogCancelledChangesNothing) {
  const std::string file = tree_.path() + "/conf/Database/access.data";
  As("chief");
  ASSERT_EQ(Start({}), -1000);
  ASSERT_EQ(bNewUser + bDataChanged, 0);
  // Saved unchanged first: the file then holds the login's own record.
  PtTestClick(W("Save"));
  const UserRecord before = GstUser;
  const std::string bytes = PtTestFileBytes(file.c_str());
  ASSERT_NE(bytes, "");
  unsigned timer = PtAppAddTimer(30, 30, InNodes, nullptr);
  for (PtTestLeaving how : PtTestLeavings) {
    SCOPED_TRACE(PtTestLeavingName(how));
    std::string shown, changed;
    int left = 1;
    gInNodes = [&](PtWidget_t* dialog) {
      shown = DvlNodeSelShown(dialog);
      EXPECT_GE(DvlNodeSelClickEvery(dialog), 16);
      changed = DvlNodeSelShown(dialog);
      left = PtTestLeaveUnsaved(dialog, how);
    };
    PtTestClick(W("NodeSel"));
    EXPECT_EQ(left, 0);
    EXPECT_NE(changed, shown);
    EXPECT_EQ(memcmp(before.nodeBits, GstUser.nodeBits, sizeof before.nodeBits), 0);
    EXPECT_EQ(bDataChanged, 0);
    std::string again = "not opened again";
    gInNodes = [&](PtWidget_t* dialog) {
      again = DvlNodeSelShown(dialog);
      PtTestClick(PtTestFindCancel(dialog));
    };
    PtTestClick(W("NodeSel"));
    EXPECT_EQ(again, shown);
  }
  PtAppRemoveTimer(timer);
  gBoxes.clear();
  PtTestClick(W("Save"));
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(PtTestBytesDifference(bytes, PtTestFileBytes(file.c_str())), "");
  gBoxes.clear();
  int status = -1000;
  try {
    PtTestWindowClose(window_);
  } catch (const Exited& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
}

TEST_F(Rights, NewUserSavedAndDeleted) {
  As("chief");
  ASSERT_EQ(Start({}), -1000);
  // The administrator's own record, no password shown.
  EXPECT_STREQ(PtTestText(W("UserName")), "chief");
  EXPECT_STREQ(PtGetString(W("Password"), Pt_ARG_TEXT_STRING), "");
  EXPECT_TRUE(PtTestIsSet(W("State")));
  // A typed name starts a new, empty user of level 0; with a password it is saved.
  PtSetResource(W("Dis4"), Pt_ARG_FLAGS, Pt_SET, Pt_SET);
  PtSetResource(W("UserName"), Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(W("UserName"), "newbie");
  EXPECT_STREQ(GstUser.name, "newbie");
  EXPECT_EQ(GstUser.level, 0);
  EXPECT_EQ(GstUser.functions, 0u);
  EXPECT_FALSE(PtTestIsSet(W("Dis4")));
  // Its logins are recorded unless the engineer turns it off.
  EXPECT_EQ(GstUser.logEvents, 1);
  EXPECT_TRUE(PtTestIsSet(W("EvLog")));
  EXPECT_EQ(bNewUser, 1);
  PtTestType(W("Password"), "s3cret");
  PtTestClick(W("Dis2"));
  memset(GstUser.nodeBits, 0xFF, sizeof GstUser.nodeBits);  // as the node dialog gives them
  EXPECT_EQ(GstUser.functions, 0x2u);
  SaveUserData();
  ASSERT_EQ(gBoxes.size(), 1u);  // the save is confirmed
  EXPECT_NE(gBoxes[0].find("Пользователь newbie сохранён"), std::string::npos) << gBoxes[0];
  EXPECT_EQ(bNewUser + bDataChanged, 0);
  ASSERT_EQ(UserDataAM("newbie", nullptr), 1);
  UserRecord stored;
  DecodeUserRecord(GstDbRec, stored);
  EXPECT_EQ(stored.level, 0);
  EXPECT_EQ(stored.functions, 0x2u);
  EXPECT_EQ(stored.logEvents, 1);
  // Saving again without a typed password keeps the stored one.
  PtSetResource(W("UserName"), Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(W("UserName"), "newbie");
  memset(GstUser.nodeBits, 0xFF, sizeof GstUser.nodeBits);
  PtTestClick(W("Dis4"));
  SaveUserData();
  int level = -1;
  LogoutAM(&level, 0, nullptr);
  EXPECT_EQ(LoginAM("newbie", "s3cret", 0, &level, nullptr), 1);
  As("chief");

  // Delete: "no" keeps the user, "yes" deletes it.
  gAnswer = 2;
  DeleteUser();
  EXPECT_EQ(UserDataAM("newbie", nullptr), 1);
  gAnswer = 1;
  DeleteUser();
  EXPECT_EQ(UserDataAM("newbie", nullptr), 0);
  EXPECT_STREQ(PtTestText(W("UserName")), "");
  // A save the server refuses (the administrator has logged out meanwhile): the box.
  PtTestType(W("UserName"), "late");
  LogoutAM(&level, 0, nullptr);
  gBoxes.clear();
  SaveUserData();
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Сервер не выполнил запрос: изменять пользователей может только "
                       "администратор этого узла");
  EXPECT_EQ(bNewUser, 1);  // the work stays for another try
  EXPECT_EQ(UserDataAM("late", nullptr), 0);
  As("chief");
  PtSetResource(W("UserName"), Pt_ARG_TEXT_STRING, "", 0);
  // A deletion the server refuses: the box with the status.
  PtTestType(W("UserName"), "nobody");
  gBoxes.clear();
  DeleteUser();
  ASSERT_EQ(gBoxes.size(), 2u);
  EXPECT_EQ(gBoxes[1], "Сервер не выполнил запрос: такого пользователя нет");
  // Clearing the logged-in toggle of a logged-in user logs that user out at once, unsaved.
  ASSERT_NE(UserDataAM("chief", nullptr), 0);
  DecodeUserRecord(GstDbRec, GstUser);
  DisplayUser(&GstUser);
  ASSERT_TRUE(PtTestIsSet(W("State")));
  PtTestClick(W("State"));
  EXPECT_EQ(CurrentAccessLevelAM(), 0);
  EXPECT_EQ(bDataChanged, 0);
}

// A list the server cannot write: the save and the deletion are refused with that reason
// alone, the work stays, nothing changes at the server.
TEST_F(Rights, AListTheServerCannotWriteIsTold) {
  ASSERT_EQ(server_.Halt(), 0);
  ts::FailingWrites broken(tree_.path() + "/conf/Database/access.data", "commit");
  ASSERT_EQ(server_.Resume(), "");
  int level = 0;
  // Attached afresh once the server serves (its users kept: nobody is logged in yet).
  ASSERT_TRUE(ts::WaitUntil(
      [&] {
        ZarnServerListReset();
        ZarnTransportReset();
        return ClientServerAttach(64000, DemoServer::kName) &&
               LoginAM("chief", "pw", 0, &level, nullptr) == 1;
      },
      20000));
  ASSERT_EQ(Start({}), -1000);
  PtSetResource(W("UserName"), Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(W("UserName"), "newbie");
  PtTestType(W("Password"), "s3cret");
  gBoxes.clear();
  SaveUserData();
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Сервер не выполнил запрос: сервер не смог записать список пользователей");
  EXPECT_EQ(bNewUser, 1);
  EXPECT_EQ(UserDataAM("newbie", nullptr), 0);
  PtSetResource(W("UserName"), Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(W("UserName"), "almost");
  gBoxes.clear();
  DeleteUser();
  ASSERT_EQ(gBoxes.size(), 2u);
  EXPECT_EQ(gBoxes[1], "Сервер не выполнил запрос: сервер не смог записать список пользователей");
  EXPECT_EQ(UserDataAM("almost", nullptr), 1);
}

// The server logs out whoever is in force at this node: clearing the toggle of a user logged
// in elsewhere is refused and told, and the administrator here stays logged in.
TEST_F(Rights, TheLogoutOfAUserElsewhereIsNotTheAdministratorsOwn) {
  As("chief");
  ASSERT_EQ(Start({}), -1000);
  ASSERT_NE(UserDataAM("almost", nullptr), 0);
  DecodeUserRecord(GstDbRec, GstUser);
  GstUser.loggedIn = 1;  // as the record of a user logged in on node 2 shows
  GstUser.node = 2;
  DisplayUser(&GstUser);
  ASSERT_TRUE(PtTestIsSet(W("State")));
  gBoxes.clear();
  PtTestClick(W("State"));
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Пользователь almost не работает на этом узле: выйти из системы он может "
                       "только там");
  EXPECT_EQ(CurrentAccessLevelAM(), 240);
  EXPECT_TRUE(PtTestIsSet(W("State")));
}

// The opener logged out, then a user below the administrators logged in: a save and a
// deletion are refused before they are sent, with that reason.
class RightsAtTheAction : public Rights {};
TEST_F(RightsAtTheAction, RightSmithSaveAndDelete) {
  As("chief");
  ASSERT_EQ(Start({}), -1000);
  int level = 0;
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  for (const char* then : {"", "almost"}) {
    if (*then) ASSERT_EQ(LoginAM(then, "pw", 0, &level, nullptr), 1);
    PtSetResource(W("UserName"), Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(W("UserName"), "newbie");
    gBoxes.clear();
    SaveUserData();
    PtSetResource(W("UserName"), Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(W("UserName"), "almost");
    DeleteUser();
    ASSERT_EQ(gBoxes.size(), 3u) << then;  // the save's refusal, the question, the refusal
    for (int i : {0, 2})
      EXPECT_EQ(gBoxes[i], "Сервер не выполнил запрос: изменять пользователей может только "
                           "администратор этого узла") << then;
    EXPECT_EQ(UserDataAM("newbie", nullptr), 0) << then;
    EXPECT_EQ(UserDataAM("almost", nullptr), 1) << then;
  }
  // The administrator's record still shows logged in: clearing its toggle now would log out
  // the user in force; refused, that user stays.
  ASSERT_NE(UserDataAM("chief", nullptr), 0);
  DecodeUserRecord(GstDbRec, GstUser);
  GstUser.loggedIn = 1;
  DisplayUser(&GstUser);
  ASSERT_TRUE(PtTestIsSet(W("State")));
  gBoxes.clear();
  PtTestClick(W("State"));
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Сервер не выполнил запрос: изменять пользователей может только "
                       "администратор этого узла");
  EXPECT_EQ(CurrentAccessLevelAM(), 239);
  EXPECT_TRUE(PtTestIsSet(W("State")));
}

TEST_F(Rights, NoUserListWithoutAnAdministrator) {
  As("chief");
  ASSERT_EQ(Start({}), -1000);
  // A new user may log in at the node it is made on.
  PtSetResource(W("UserName"), Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(W("UserName"), "ivanov");
  EXPECT_EQ(CheckNodeBits(GstUser.nodeBits, getnid()), 1);
  EXPECT_EQ(CheckNodeBits(GstUser.nodeBits, getnid() + 1), 0);
  // The only administrator made an operator, or deleted: refused in words, nothing saved.
  ASSERT_EQ(UserDataAM("chief", nullptr), 1);
  DecodeUserRecord(GstDbRec, GstUser);
  GstUser.level = 16;
  bDataChanged = 1;
  gBoxes.clear();
  SaveUserData();
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("не останется администратора"), std::string::npos) << gBoxes[0];
  EXPECT_EQ(bDataChanged, 1);
  ASSERT_EQ(UserDataAM("chief", nullptr), 1);
  EXPECT_EQ(GstDbRec[offsetof(UserRecord, level)], 240);
  gBoxes.clear();
  DeleteUser();  // "yes" to the question
  ASSERT_EQ(gBoxes.size(), 2u);
  EXPECT_NE(gBoxes[1].find("не останется администратора"), std::string::npos) << gBoxes[1];
  EXPECT_EQ(UserDataAM("chief", nullptr), 1);
  // With a second administrator the first may go.
  UserRecord deputy{};
  snprintf(deputy.name, sizeof deputy.name, "deputy");
  ASSERT_EQ(AddUserAM(&deputy, 240, nullptr), 1);
  ASSERT_EQ(UserDataAM("chief", nullptr), 1);
  DecodeUserRecord(GstDbRec, GstUser);
  GstUser.level = 16;
  bDataChanged = 1;
  gBoxes.clear();
  SaveUserData();
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("сохранён"), std::string::npos) << gBoxes[0];
}

// A new installation: no user file, nobody logged in. The node is the super-user's, so
// RightSmith opens, and its first user, an administrator, is saved; one who would leave no
// administrator is refused with that reason. Once users exist, a node where nobody is logged
// in is refused as not the administrator's.
class NewInstallation : public Rights {
 public:
  NewInstallation() { users_.clear(); }
};
TEST_F(NewInstallation, RightSmithSavesTheFirstUser) {
  const std::string file = tree_.path() + "/conf/Database/access.data";
  ASSERT_NE(access(file.c_str(), F_OK), 0);
  ASSERT_EQ(Start({}), -1000);
  PtSetResource(W("UserName"), Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(W("UserName"), "first");
  PtTestType(W("Password"), "s3cret");
  memset(GstUser.nodeBits, 0xFF, sizeof GstUser.nodeBits);
  ASSERT_EQ(GstUser.level, 0);
  gBoxes.clear();
  SaveUserData();
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("не останется администратора"), std::string::npos) << gBoxes[0];
  EXPECT_EQ(UserDataAM("first", nullptr), 0);
  GstUser.level = 240;
  gBoxes.clear();
  SaveUserData();
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Пользователь first сохранён.");
  EXPECT_EQ(bNewUser + bDataChanged, 0);
  ASSERT_EQ(UserDataAM("first", nullptr), 1);
  EXPECT_EQ(GstDbRec[offsetof(UserRecord, level)], 240);
  EXPECT_EQ(access(file.c_str(), F_OK), 0);
  // Users exist now and nobody is logged in here: the next one is refused for that reason.
  PtSetResource(W("UserName"), Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(W("UserName"), "second");
  gBoxes.clear();
  SaveUserData();
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Сервер не выполнил запрос: изменять пользователей может только "
                       "администратор этого узла");
  int level = 0;
  ASSERT_EQ(LoginAM("first", "s3cret", 0, &level, nullptr), 1);
  EXPECT_EQ(level, 240);
}

// The characters of a UTF-8 text, as a caret counts them.
long Characters(const std::string& utf8) {
  long n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// User names holding the characters that mean something in a menu text (")" "&" "|" "@" ...)
// are listed once each and chosen whole, and the name is shown with the caret at its end. A
// name was cut or split into several items, or lost its "&", and choosing it showed another
// user or none.
TEST_F(Rights, EveryUserNameIsListedAndChosenWhole) {
  const std::vector<std::string> names = {"a)b", "x&y", "p|q", "m@n", "@etc", "(c",
                                          "-", "#f^g!h", "<t>", "~z", "Иван@(1)"};
  As("chief");
  for (const std::string& name : names) {
    UserRecord user{};
    snprintf(user.name, sizeof user.name, "%s", Utf8ToCp866(name.c_str()).c_str());
    memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
    ASSERT_EQ(AddUserAM(&user, 16, nullptr), 1) << name;
  }
  ASSERT_EQ(Start({}), -1000);
  unsigned chooser = PtAppAddTimer(30, 30, ChooseItem, nullptr);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    gShown.clear();
    EXPECT_EQ(Choose("Select", name.c_str()), "");
    std::vector<std::string> shown = gShown, listed = names;
    listed.insert(listed.end(), {"chief", "almost"});
    std::sort(shown.begin(), shown.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(shown, listed);
    EXPECT_EQ(PtTestText(W("UserName")), name);
    EXPECT_EQ(Cp866ToUtf8(GstUser.name), name);
    EXPECT_EQ(GstUser.level, 16);
    // The caret counts characters, not the bytes of their UTF-8.
    EXPECT_EQ(PtGetLong(W("UserName"), Pt_ARG_CURSOR_POSITION), Characters(name));
  }
  PtAppRemoveTimer(chooser);
}

// A name corrected in its middle (Cyrillic too): each key goes where the caret is and the caret
// stays after it; a key refused (no CP866 code, the ";" that ends a name in the server's list)
// is told and leaves the text and the caret as they were. The record takes the name shown. The
// caret jumped to the name's end after every key, so the next letter went there.
TEST_F(Rights, ANameEditedInItsMiddleIsTakenAsShown) {
  struct Case {
    const char* typed;  // typed first, the caret then at its end
    int left;           // then the caret moved left so many characters
    const char* keys;   // then these typed ('\b': Backspace)
    const char* shown;  // the name shown and taken
    long caret;         // the caret after the keys, in characters
    const char* box;    // part of the box a refused key brings, or null
  };
  const Case cases[] = {
      {"Пеов", 2, "тр", "Петров", 4, nullptr},
      {"jhnsn", 4, "oo", "joohnsn", 3, nullptr},
      {"Орллов", 3, "\b", "Орлов", 2, nullptr},
      {"Сидоов", 2, "р\bр", "Сидоров", 5, nullptr},
      {"Иван", 2, "—о", "Ивоан", 3, "без кода"},
      {"Иван", 2, ";о", "Ивоан", 3, "недопустим"},
  };
  As("chief");
  ASSERT_EQ(Start({}), -1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " " + c.keys);
    PtWidget_t* field = W("UserName");
    PtSetResource(field, Pt_ARG_TEXT_STRING, "", 0);
    PtTestClick(field);
    PtTestType(field, c.typed);
    for (int i = 0; i < c.left; ++i) PtTestKey(field, Pk_Left, 0);
    gBoxes.clear();
    for (const char* key = c.keys; *key;) {
      size_t n = 1;  // the key's character: its lead byte and its continuation bytes
      while ((static_cast<unsigned char>(key[n]) & 0xC0) == 0x80) ++n;
      if (*key == '\b') PtTestKey(field, Pk_BackSpace, 0);
      else PtTestType(field, std::string(key, n).c_str());
      key += n;
    }
    EXPECT_STREQ(PtTestText(field), c.shown);
    EXPECT_EQ(PtGetLong(field, Pt_ARG_CURSOR_POSITION), c.caret);
    EXPECT_EQ(std::string(GstUser.name), Utf8ToCp866(c.shown));
    EXPECT_EQ(bNewUser, 1);
    if (c.box) {
      ASSERT_EQ(gBoxes.size(), 1u);
      EXPECT_NE(gBoxes[0].find(c.box), std::string::npos) << gBoxes[0];
    } else {
      EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
    }
  }
}

// A user's level is shown by the name of its group; a level no group has is shown as its
// number, also after a user of a named group was shown. It was an empty field.
TEST_F(Rights, ALevelWithoutAGroupIsShownAsItsNumber) {
  As("chief");
  UserRecord user{};
  snprintf(user.name, sizeof user.name, "unnamed");
  memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
  ASSERT_EQ(AddUserAM(&user, 0x30, nullptr), 1);
  ASSERT_EQ(Start({}), -1000);
  EXPECT_STREQ(PtTestText(W("UserGroup")), "SuperUser");
  unsigned chooser = PtAppAddTimer(30, 30, ChooseItem, nullptr);
  const struct {
    const char* user;
    const char* shown;
  } cases[] = {{"unnamed", "48"}, {"chief", "SuperUser"}, {"almost", "239"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    EXPECT_EQ(Choose("Select", c.user), "");
    EXPECT_STREQ(PtTestText(W("UserName")), c.user);
    EXPECT_STREQ(PtTestText(W("UserGroup")), c.shown);
  }
  PtAppRemoveTimer(chooser);
}

// A messages file without the text of the unsaved-work question, or with an empty one: the
// question is still asked, in the program's own words, and its answer leaves the window ("yes"
// after the save). The box showed "MNI:29620"; with the empty text no question came, and the
// window could not be closed at all.
TEST_F(Rights, TheSaveQuestionWithoutItsTextStillLetsTheWindowClose) {
  const std::string texts = tree_.path() + "/mvr/default/SrvrMessages";
  const std::string original = ts::ReadFile(texts);
  for (const char* replacement : {"", "29620,00000000,\n"}) {
    SCOPED_TRACE(replacement);
    ASSERT_EQ(server_.Halt(), 0);
    std::istringstream lines(original);
    std::string changed;
    for (std::string line; std::getline(lines, line);)
      changed += line.rfind("29620,", 0) == 0 ? replacement : line + "\n";
    ASSERT_TRUE(ts::WriteFile(texts, changed));
    ASSERT_EQ(server_.Resume(), "");
    GetMsgReset();
    int level = 0;
    // Attached afresh once the server serves (its users kept: nobody is logged in yet).
    ASSERT_TRUE(ts::WaitUntil(
        [&] {
          ZarnServerListReset();
          ZarnTransportReset();
          return ClientServerAttach(64000, DemoServer::kName) &&
                 LoginAM("chief", "pw", 0, &level, nullptr) == 1;
        },
        20000));
    for (int answer : {2, 1}) {
      SCOPED_TRACE(answer);
      ASSERT_EQ(Start({}), -1000);
      const std::string name = std::string(answer == 1 ? "saved" : "dropped") +
                               std::to_string(std::strlen(replacement));
      PtSetResource(W("UserName"), Pt_ARG_TEXT_STRING, "", 0);
      PtTestType(W("UserName"), name.c_str());
      memset(GstUser.nodeBits, 0xFF, sizeof GstUser.nodeBits);
      gBoxes.clear();
      gAnswer = answer;
      int status = -1000;
      try {
        PtTestWindowClose(window_);
      } catch (const Exited& e) {
        status = e.status;
      }
      gAnswer = 1;
      PtDestroyWidget(window_);
      window_ = nullptr;
      EXPECT_EQ(status, 0) << "the window stays";
      ASSERT_GE(gBoxes.size(), 1u);
      EXPECT_EQ(gBoxes[0], "Данные пользователя изменены. Сохранить?");
      EXPECT_EQ(UserDataAM(name.c_str(), nullptr), answer == 1 ? 1 : 0);
    }
  }
}

}  // namespace
