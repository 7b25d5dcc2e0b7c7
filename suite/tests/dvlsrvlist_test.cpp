// Lists and combo boxes filled from list texts, dialog files and, against the real server with
// the demo plant, from its groups, records, servers and users; the record-type menu and the
// user-group menu answered by clicks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/gui/testing.h"
#include "platform/ipc/ipc.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvldial.h"
#include "suite/dvlsrvlist.h"
#include "demo/testing/demo_server.h"

namespace {

namespace ts = dovrel::test;

std::string Cp866(const std::string& utf8) {
  std::vector<char> out(utf8.size() + 1);
  unc_to_cp866(utf8.c_str(), out.data(), int(out.size()));
  return out.data();
}

std::vector<std::string> Items(PtWidget_t* w) {
  intptr_t n = 0;
  auto items = static_cast<const char* const*>(PtGetData(w, Pt_ARG_ITEMS, &n));
  std::vector<std::string> out;
  for (intptr_t i = 0; items && i < n; ++i) out.emplace_back(items[i]);
  return out;
}

// The operator's answer to the next message box: its title and text, then "OK".
struct Box {
  std::string title, text, button;
  int shown = 0;
};
Box gBox;
int AnswerBox(void*, unsigned) {
  // A click below processes events, this timer's too: the box still up is not seen twice.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message) return Pt_CONTINUE;
  PtWidget_t* window = PtGetWindow(message);
  gBox.title = PtGetString(window, Pt_ARG_WINDOW_TITLE);
  gBox.text = PtTestText(message);
  PtWidget_t* ok = PtTestFind(window, "btn1");
  gBox.button = ok ? PtTestText(ok) : "";
  ++gBox.shown;
  PtTestClick(ok);
  return Pt_END;
}

// What the operator does with the next pop-up menu: clicks the item shown with that text, or
// with null dismisses the menu. The items seen are kept.
struct Operator {
  const char* item = nullptr;
  std::vector<std::string> seen;
  bool done = false;
};
Operator gOperator;
PtWidget_t* gRoot = nullptr;

int AnswerMenu(void*, unsigned) {
  if (gOperator.done) return Pt_CONTINUE;
  PtWidget_t* menu = nullptr;
  for (PtWidget_t* w = PtWidgetFamily(gRoot, nullptr); w && !menu; w = PtWidgetFamily(gRoot, w))
    if (PtWidgetClass(w) == PtMenu && PtMenuIsUp(w)) menu = w;
  if (!menu) return Pt_CONTINUE;
  gOperator.done = true;
  PtWidget_t* chosen = nullptr;
  for (PtWidget_t* w = PtWidgetChildFront(menu); w; w = PtWidgetBrotherInFront(w)) {
    std::string text = PtGetString(w, Pt_ARG_TEXT_STRING);
    gOperator.seen.push_back(text);
    if (gOperator.item && text == gOperator.item) chosen = w;
  }
  if (chosen) PtTestClick(chosen);
  else PtTestKey(menu, Pk_Escape, 0);
  return Pt_END;
}

class SuiteLists : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"SRVRNAME", "SRVRLIST", "MVRPATH"}) unsetenv(v);
    ASSERT_EQ(PtInit("dvllist_test"), 0);
    PhPoint_t pos{0, 0};
    PtArg_t a;
    PtSetArg(&a, Pt_ARG_POS, &pos, 0);
    win_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &a);
    PtRealizeWidget(win_);
    gRoot = win_;
  }
  void TearDown() override {
    PtDestroyWidget(win_);
    PtProcessPending();
  }
  PtWidget_t* Make(PtWidgetClassRef_t cls, const char* user_data = nullptr) {
    PtArg_t a;
    PtSetArg(&a, Pt_ARG_USER_DATA, user_data, 0);
    PtWidget_t* w = PtCreateWidget(cls, win_, user_data ? 1 : 0, &a);
    PtRealizeWidget(w);
    return w;
  }

  ts::RunDir run_;
  ts::TempDir tmp_;
  PtWidget_t* win_ = nullptr;
};

TEST_F(SuiteLists, ListTextsShowTheirLabels) {
  struct Case {
    std::string text;
    bool combo;
    std::vector<std::string> items;
  };
  std::vector<std::string> many;
  std::string text25;
  for (int i = 1; i <= 25; ++i) {
    many.push_back("R" + std::to_string(i));
    text25 += "R" + std::to_string(i) + "|" + std::to_string(i) + ";";
  }
  const Case cases[] = {
      {"A|1;B|2;C", false, {"A", "B", "C"}},
      {"A|1;B|2;C", true, {"A", "B", "C"}},
      {"S1;S2^~;", true, {"S1"}},
      {"S1;S2^~;", false, {"S1", "S2^"}},
      {"One\r\nrest;Two|x\n;Three", false, {"One", "Two", "Three"}},
      {Cp866("Котёл|1;Насосы;"), false, {"Котёл", "Насосы"}},
      {"", false, {}},
      {"A;;B", false, {"A", "", "B"}},
      {text25, true, many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PtWidget_t* w = Make(c.combo ? PtComboBox : PtList);
    DvlCreateList(w, c.text.c_str(), nullptr);
    EXPECT_EQ(Items(w), c.items);
    EXPECT_EQ(PtGetLong(w, Pt_ARG_LIST_FLAGS) & 2, 2);
    if (c.combo) {
      EXPECT_EQ(PtGetLong(w, Pt_ARG_VISIBLE_COUNT), long(std::min<std::size_t>(c.items.size(), 20)));
    }
  }
  // A combo box shows the selected text; the caller's text is left as it was.
  const std::string groups = Cp866("КОТЁЛ;НАСОСЫ;");
  PtWidget_t* combo = Make(PtComboBox);
  DvlCreateList(combo, groups.c_str(), Cp866("НАСОСЫ").c_str());
  EXPECT_STREQ(PtTestText(combo), "НАСОСЫ");
  EXPECT_EQ(groups, Cp866("КОТЁЛ;НАСОСЫ;"));

  struct Count {
    const char* text;
    int items;
  };
  for (const Count& c : {Count{"A;B;C", 3}, Count{"A;B;C;", 3}, Count{"A", 1}, Count{";", 1},
                         Count{"", 1}, Count{nullptr, 0}})
    EXPECT_EQ(DvlHowManyDialogItems(c.text), c.items) << (c.text ? c.text : "null");

  char split[] = "A|1;B~x;C";
  int count = -1;
  char** labels = DvlListFromDialog(split, &count, 1);
  ASSERT_NE(labels, nullptr);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(labels[0], "A");
  EXPECT_STREQ(labels[1], "C");
  EXPECT_EQ(labels[2], nullptr);
  std::free(labels);
}

TEST_F(SuiteLists, DialogListsFromUserData) {
  mkdir((tmp_ / "bin").c_str(), 0775);
  mkdir((tmp_ / "Dial").c_str(), 0775);
  mkdir((tmp_ / "Dial/Setup").c_str(), 0775);
  ASSERT_TRUE(ts::WriteFile(tmp_ / "Dial/Setup/modes.dial", Cp866("Авто|1;\nРучной|2;\n")));
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir((tmp_ / "bin").c_str()), 0);
  const char* saved = GszAppName;
  GszAppName = "Setup";

  PtWidget_t* combo = Make(PtComboBox, "@modes");
  EXPECT_EQ(DvlInitDialogList(combo), 0);
  EXPECT_EQ(Items(combo), (std::vector<std::string>{"Авто", "Ручной"}));
  EXPECT_STREQ(PtTestText(combo), "Авто");
  PtWidget_t* list = Make(PtList, "X|1;Y|2");
  EXPECT_EQ(DvlInitDialogList(list), 0);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(DvlInitDialogList(Make(PtList, "@nosuch")), 2);
  PtWidget_t* bare = Make(PtList);
  EXPECT_EQ(DvlInitDialogList(bare), 0);
  EXPECT_TRUE(Items(bare).empty());

  GszAppName = saved;
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(SuiteLists, NotAttachedGivesTheBoxAnd2) {
  ZarnTransportReset();
  ASSERT_EQ(GstDbRec, nullptr);
  struct Filler {
    const char* name;
    int (*fill)(PtWidget_t*);
  };
  const Filler fillers[] = {
      {"records", [](PtWidget_t* w) { return DvlInitRecordList(w, "DEMO", "BOILER", 0); }},
      {"groups", [](PtWidget_t* w) { return DvlInitGroupList(w, "DEMO"); }},
      {"servers", [](PtWidget_t* w) { return DvlInitServerList(w); }},
      {"users", [](PtWidget_t* w) { return DvlInitUserList(w); }},
  };
  for (const Filler& f : fillers) {
    SCOPED_TRACE(f.name);
    gBox = Box{};
    PtWidget_t* list = Make(PtList);
    unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
    EXPECT_EQ(f.fill(list), 2);
    PtAppRemoveTimer(timer);
    EXPECT_EQ(gBox.shown, 1);
    EXPECT_EQ(gBox.title, "Error");
    EXPECT_EQ(gBox.text, "Not attached to default server");
    EXPECT_EQ(gBox.button, "OK");
    EXPECT_TRUE(Items(list).empty());
  }
}

// ---- against the server with the demo plant ---------------------------------------------------

constexpr const char* kServer = DemoServer::kName;

class DemoPlantLists : public SuiteLists {
 protected:
  void SetUp() override {
    SuiteLists::SetUp();
    std::string problem = server_.Start(DOVREL_SOURCE_DIR, tmp_.path());
    if (problem.find("not built") != std::string::npos) GTEST_SKIP() << problem;
    ASSERT_EQ(problem, "");
    std::snprintf(GszServer, sizeof GszServer, "%s", kServer);
    GszGroup[0] = '\0';
  }
  void TearDown() override {
    EXPECT_EQ(server_.Stop(), 0);
    SuiteLists::TearDown();
  }

  // The result of show() while the operator answers its pop-up menu.
  template <typename F>
  auto Choose(const char* item, F show) {
    gOperator = Operator{item, {}, false};
    unsigned timer = PtAppAddTimer(30, 30, AnswerMenu, nullptr);
    auto result = show();
    PtAppRemoveTimer(timer);
    return result;
  }

  DemoServer server_;
};

TEST_F(DemoPlantLists, GroupsRecordsServersAndUsers) {
  // An empty current group: the first group is selected and becomes the current group.
  PtWidget_t* groups = Make(PtComboBox);
  ASSERT_EQ(DvlInitGroupList(groups, kServer), 0);
  std::vector<std::string> names = Items(groups);
  ASSERT_EQ(names.size(), 4u);
  for (const char* g : {"BOILER", "PUMPS", "METERING", "GLOBALS"})
    EXPECT_NE(std::find(names.begin(), names.end(), g), names.end()) << g;
  EXPECT_EQ(std::string(GszGroup), names[0]);
  EXPECT_EQ(std::string(PtTestText(groups)), names[0]);
  // A current group is kept and shown.
  std::strcpy(GszGroup, "PUMPS");
  PtWidget_t* again = Make(PtComboBox);
  ASSERT_EQ(DvlInitGroupList(again, nullptr), 0);
  EXPECT_STREQ(GszGroup, "PUMPS");
  EXPECT_STREQ(PtTestText(again), "PUMPS");

  PtWidget_t* records = Make(PtList);
  ASSERT_EQ(DvlInitRecordList(records, kServer, "BOILER", 0), 0);
  std::vector<std::string> numeric = Items(records);
  std::sort(numeric.begin(), numeric.end());
  EXPECT_EQ(numeric, (std::vector<std::string>{"PRESSURE", "TEMP_IN", "TEMP_OUT", "TEMP_SP"}));
  ASSERT_EQ(DvlInitRecordList(records, kServer, "BOILER", 2), 0);
  std::vector<std::string> logical = Items(records);
  std::sort(logical.begin(), logical.end());
  EXPECT_EQ(logical, (std::vector<std::string>{"BURNER", "FLAME_FAIL"}));
  ASSERT_EQ(DvlInitRecordList(records, "NOSUCH", "BOILER", 1), 0);
  EXPECT_EQ(Items(records), std::vector<std::string>{"NO RECORDS"});

  PtWidget_t* servers = Make(PtComboBox, "#29657");
  ASSERT_EQ(DvlInitServerList(servers), 0);
  EXPECT_EQ(Items(servers), std::vector<std::string>{"DEMO"});
  EXPECT_STREQ(PtTestText(servers), "DEMO");

  // Users who may log in on this node, added by the super-user of a server without users.
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "pw", 0, &level, nullptr), 1);
  for (const char* name : {"ivanov", "Петров"}) {
    UserRecord user{};
    std::snprintf(user.name, sizeof user.name, "%s", Cp866(name).c_str());
    std::strcpy(user.password, "secret");
    std::memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
    ASSERT_EQ(AddUserAM(&user, 0x20, nullptr), 1) << name;
  }
  PtWidget_t* users = Make(PtList, "#29657");
  ASSERT_EQ(DvlInitUserList(users), 0);
  EXPECT_EQ(Items(users), (std::vector<std::string>{"ivanov", "Петров"}));
}

// The server chosen is put in force; a name of no server is refused in words and the server in
// force stays, or, itself gone, SRVRNAME's server.
TEST_F(DemoPlantLists, ServerChosenOrTheDefaultAgain) {
  PtWidget_t* selector = Make(PtComboBox);
  char server[16] = "OLD";
  EXPECT_EQ(DvlSelectServer(win_, selector, kServer, server, sizeof server, "T", nullptr), 1);
  EXPECT_STREQ(server, kServer);
  std::strcpy(server, "OLD");  // no server: gone
  gBox = Box{};
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  EXPECT_EQ(DvlSelectServer(win_, selector, "NOSUCH", server, sizeof server, "T", nullptr), 1);
  PtAppRemoveTimer(timer);
  EXPECT_EQ(gBox.shown, 1);
  EXPECT_STREQ(server, kServer);  // SRVRNAME's server
  EXPECT_EQ(std::string(PtTestText(selector)), kServer);
  std::string keep = std::getenv("SRVRNAME");
  unsetenv("SRVRNAME");
  std::strcpy(server, "OLD");
  timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  EXPECT_EQ(DvlSelectServer(win_, selector, "NOSUCH", server, sizeof server, "T", nullptr), -1);
  PtAppRemoveTimer(timer);
  EXPECT_STREQ(server, "OLD");
  setenv("SRVRNAME", keep.c_str(), 1);
}

// A name typed longer than a server name is no server: cut to its first 12 characters it named
// another server (here DEMO_BOILER_, the demo server under a second name), whose data was shown.
// It is refused; the server in force stays.
TEST_F(DemoPlantLists, AServerNameTooLongIsNoServer) {
  char real[4096];
  ASSERT_GE(ipc_real_path("/dev/name/local/MRTDBS/", real, sizeof real), 0);
  ASSERT_EQ(symlink((std::string(real) + kServer).c_str(),
                    (std::string(real) + "DEMO_BOILER_").c_str()), 0);
  setenv("SRVRLIST", "DEMO,[1]/net/node1,DEMO_BOILER_,[1]/net/node1", 1);
  ZarnServerListReset();
  char server[16] = "OLD";
  ASSERT_EQ(DvlSelectServer(win_, nullptr, "DEMO_BOILER_", server, sizeof server, "T", nullptr), 1);
  EXPECT_STREQ(server, "DEMO_BOILER_");  // the second name serves
  std::strcpy(server, kServer);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  EXPECT_EQ(DvlSelectServer(win_, nullptr, "DEMO_BOILER_2", server, sizeof server, "T", nullptr), 0);
  PtAppRemoveTimer(timer);
  EXPECT_STREQ(server, kServer);
  unlink((std::string(real) + "DEMO_BOILER_").c_str());
}

// A name typed that is no server's: it was taken as SRVRNAME's server without a word (here
// none, the window's server then lost), whose data the window showed under the name typed.
// Refused in a box saying why; the server in force stays, and the selector shows it.
TEST_F(DemoPlantLists, ANameOfNoServerIsRefusedAndTheServerInForceStays) {
  const std::string noCode = Cp866ToUtf8(GetMsg(29580, nullptr));
  const std::string none = Cp866ToUtf8(GetMsg(28192, nullptr));
  ASSERT_FALSE(noCode.empty());
  ASSERT_FALSE(none.empty());
  struct Case {
    const char* typed;
    std::string told;
  } cases[] = {
      {"NOSUCH", none + ": NOSUCH"},
      {"DE«MO", noCode},
      {"DEMOXXXXXXXXXX", "DEMOXXXXXXXXXX"},
  };
  PtWidget_t* selector = Make(PtComboBox);
  char server[16] = "";
  ASSERT_EQ(DvlSelectServer(win_, selector, kServer, server, sizeof server, "T", nullptr), 1);
  const std::string keep = std::getenv("SRVRNAME");
  setenv("SRVRNAME", "ELSEWHERE", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    PtSetResource(selector, Pt_ARG_TEXT_STRING, c.typed, 0);
    gBox = Box{};
    unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
    EXPECT_EQ(DvlSelectServer(win_, selector, c.typed, server, sizeof server, "T", nullptr), 0);
    PtAppRemoveTimer(timer);
    EXPECT_EQ(gBox.shown, 1);
    EXPECT_NE(gBox.text.find(c.told), std::string::npos) << gBox.text;
    EXPECT_STREQ(server, kServer);
    EXPECT_EQ(std::string(PtTestText(selector)), kServer);
  }
  setenv("SRVRNAME", keep.c_str(), 1);
}

// A server name typed goes through the shared conversion: taken in CP866, or refused in a box
// (a sign without a code: 29580; too long: 28008 naming it) with the selector showing the
// current server again and the name out left as it was.
TEST_F(DemoPlantLists, ATypedServerNameIsTakenOrRefusedInWords) {
  const std::string noCode = Cp866ToUtf8(GetMsg(29580, nullptr));
  ASSERT_FALSE(noCode.empty());
  struct Case {
    const char* typed;
    bool taken;
    std::string told;
  } cases[] = {
      {"ЦЕХ_2", true, ""},
      {"DEMO«", false, noCode},
      {"DEMO_BOILER_2", false, "DEMO_BOILER_2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    PtWidget_t* selector = Make(PtComboBox);
    PtSetResource(selector, Pt_ARG_TEXT_STRING, c.typed, 0);
    std::string name = "kept";
    gBox = Box{};
    unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
    EXPECT_EQ(DvlTypedServerName(win_, selector, c.typed, kServer, "T", nullptr, &name), c.taken);
    PtAppRemoveTimer(timer);
    EXPECT_EQ(name, c.taken ? Cp866(c.typed) : std::string("kept"));
    EXPECT_EQ(gBox.shown, c.taken ? 0 : 1);
    if (!c.taken) {
      EXPECT_NE(gBox.text.find(c.told), std::string::npos) << gBox.text;
      EXPECT_EQ(std::string(PtTestText(selector)), kServer);
    }
  }
}

TEST_F(DemoPlantLists, RecordTypeAndUserGroupMenus) {
  PtWidget_t* win = win_;
  // The types of BOILER with the system's names; Numeric is text 30161.
  std::string numeric = GetMsg(30161, nullptr);
  std::vector<char> utf8(numeric.size() * 2 + 1);
  cp866_to_unc(numeric.c_str(), utf8.data(), int(utf8.size()));
  ASSERT_STREQ(utf8.data(), "Числовая");
  EXPECT_EQ(Choose("Числовая",
                   [&] { return DvlTypeMenu(win, nullptr, nullptr, kServer, "BOILER", 255); }),
            1);
  EXPECT_NE(std::find(gOperator.seen.begin(), gOperator.seen.end(), "Логическая"),
            gOperator.seen.end());
  EXPECT_EQ(Choose("Логическая",
                   [&] { return DvlTypeMenu(win, nullptr, nullptr, kServer, "BOILER", 255); }),
            2);
  EXPECT_EQ(Choose(nullptr,
                   [&] { return DvlTypeMenu(win, nullptr, nullptr, kServer, "BOILER", 255); }),
            255);
  EXPECT_EQ(DvlTypeMenu(win, nullptr, nullptr, "NOSUCH", "BOILER", 255), 255);

  // The demo's user groups; the choice is the group's level.
  auto access = [&] {
    const char* tag = DvlInitAccessMenu(win, nullptr, nullptr, nullptr);
    return std::string(tag ? tag : "(null)");
  };
  EXPECT_EQ(Choose("Manager", access), "64");
  EXPECT_EQ(gOperator.seen, (std::vector<std::string>{"Viewer", "SecondOp", "FirstOp", "Manager",
                                                      "Engineer", "SuperUser"}));
  EXPECT_EQ(Choose(nullptr, access), "(null)");
}

// A record type's name as the site wrote it (its text edited in SrvrMessages) holding the menu's
// own characters is listed whole, with the types after it: its ')' ended the menu, its ';' split
// the item. Chosen, it is that type.
TEST_F(DemoPlantLists, ARecordTypeNameTheSiteWroteWithMenuCharactersIsListedWhole) {
  const std::string file = tmp_.path() + "/mvr/default/SrvrMessages";
  std::string texts = dovrel::test::ReadFile(file);
  const std::string numeric = "\n30161,00000000," + Cp866("Числовая") + "\n";
  const size_t at = texts.find(numeric);
  ASSERT_NE(at, std::string::npos);
  texts.replace(at, numeric.size(), "\n30161,00000000," + Cp866("Числовая (изм.); A & B") + "\n");
  ASSERT_TRUE(dovrel::test::WriteFile(file, texts));
  ASSERT_GT(LoadMsgFile(kServer), 0);
  PtWidget_t* win = win_;
  auto types = [&] { return DvlTypeMenu(win, nullptr, nullptr, kServer, "BOILER", 255); };
  EXPECT_EQ(Choose("Числовая [изм.], A + B", types), 1);
  EXPECT_EQ(Choose("Логическая", types), 2);
}

}  // namespace
