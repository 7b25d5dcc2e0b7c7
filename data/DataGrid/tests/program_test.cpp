// The program around the table: the settings file, the argument vector and barred entries of
// the row actions, and, against the server, the window: acknowledge, the row menu and the
// refusal of users whose disable bits forbid them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/RecordHeader.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "data/DataGrid/datagrid.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/windowfit.h"
#include "platform/testsupport/smallscreen.h"
#include "platform/testsupport/xdisplay.h"
#include "demo/testing/demo_server.h"
#include "demo/testing/other_server.h"
#include "platform/gui/draw.h"

namespace {

namespace ts = dovrel::test;

const DataGridSettings kBuiltIn = {100, 200, 50, 70, 80, 100, 1, 1, 1, 750, 460, -1000, -1000, 1, 1};

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir((dir_ / "System").c_str(), 0777);
    setenv("CONFPATH", dir_.path().c_str(), 1);
    ZarnPathsReset();
    GstSettings = kBuiltIn;
  }
  void TearDown() override {
    unsetenv("CONFPATH");
    ZarnPathsReset();
  }
  std::string File() { return dir_ / "System/DataGrid.ini"; }
  ts::TempDir dir_;
};

TEST_F(Settings, MissingFileKeepsBuiltInsAndIsCreatedOnChange) {
  EXPECT_EQ(get_config_file(), 0);
  EXPECT_EQ(GnConfigOpened, 0);
  EXPECT_EQ(GstSettings.name, 100);
  int same[DG_COLUMNS] = {100, 200, 50, 70, 100, 80};  // Name Description Value Status Time Units
  EXPECT_EQ(SaveDataGridSettings(same, 750, 460), 0);
  EXPECT_NE(access(File().c_str(), F_OK), 0);
  int changed[DG_COLUMNS] = {100, 200, 50, 70, 100, 90};
  EXPECT_EQ(SaveDataGridSettings(changed, 750, 460), 1);
  EXPECT_EQ(ts::ReadFile(File()),
            "[Window]\nMIN=1\nRESIZE=1\nHELP=1\nX=-1000\nY=-1000\nWidth=750\nHeight=460\n\n"
            "[Misc]\nMENU=1\nEXIT=1\n\n[Columns]\nName=100\nDescription=200\nValue=50\n"
            "Status=70\nUnits=90\nTime=100\n");
}

TEST_F(Settings, ReadsKeysWithDefaultsAndWritesOnlyChanges) {
  ASSERT_TRUE(ts::WriteFile(File(), "[Columns]\nName=120\n[Window]\nWidth=800\nX=5\n[Misc]\nMENU=0\n"));
  EXPECT_EQ(get_config_file(), 1);
  EXPECT_EQ(GnConfigOpened, 1);
  const DataGridSettings& s = GstSettings;
  EXPECT_EQ(s.name, 120);
  EXPECT_EQ(s.description, 250);  // defaults for missing keys differ from the built-ins
  EXPECT_EQ(s.status, 100);
  EXPECT_EQ(s.units, 100);
  EXPECT_EQ(s.width, 800);
  EXPECT_EQ(s.height, 460);
  EXPECT_EQ(s.x, 5);
  EXPECT_EQ(s.y, -1000);
  EXPECT_EQ(s.menu, 0);
  EXPECT_EQ(s.exit, 1);
  int widths[DG_COLUMNS] = {120, 250, 50, 100, 100, 100};
  EXPECT_EQ(SaveDataGridSettings(widths, 800, 460), 0);  // unchanged: nothing written
  widths[1] = 260;
  EXPECT_EQ(SaveDataGridSettings(widths, 800, 460), 1);
  EXPECT_EQ(ts::ReadFile(File()),
            "[Columns]\nName=120\nDescription=260\nValue=50\nStatus=100\nUnits=100\nTime=100\n"
            "[Window]\nWidth=800\nX=5\nHeight=460\n[Misc]\nMENU=0\n");
}

TEST(RowActions, ArgumentVectors) {
  const std::string kLongWord = "Control " + std::string(128, 'w');
  const std::string kFitWord = "Control " + std::string(127, 'w');
  const std::string kFitArgs = kFitWord + " -D DEMO -G BOILER -R FLOW -T 1";
  setenv("MVRPATH", "/opt/dovrel", 1);
  ZarnPathsReset();
  struct Case {
    const char* tag;
    bool ok;
    const char* path;
    const char* args;
  } cases[] = {
      {"DbForge", true, "/opt/dovrel/bin/DbForge", "DbForge -D DEMO -G BOILER -R FLOW -T 1"},
      {" Control  -x 2", true, "/opt/dovrel/bin/Control", "Control -x 2 -D DEMO -G BOILER -R FLOW -T 1"},
      {"../x", false, "", ""},
      {"/bin/sh -c", false, "", ""},
      {"", false, "", ""},
      {"..", false, "", ""},
      // Eight words and the record's eight options fill the vector; a ninth word is refused.
      {"Control 1 2 3 4 5 6 7", true, "/opt/dovrel/bin/Control",
       "Control 1 2 3 4 5 6 7 -D DEMO -G BOILER -R FLOW -T 1"},
      {"Control 1 2 3 4 5 6 7 8", false, "", ""},
      {"Control 1 2 3 4 5 6 7 8 9 10 11 12 13 14", false, "", ""},
      // A word longer than its slot is refused, not cut; one that fits is passed whole.
      {kLongWord.c_str(), false, "", ""},
      {kFitWord.c_str(), true, "/opt/dovrel/bin/Control",
       kFitArgs.c_str()},
  };
  for (const Case& c : cases) {
    char path[512] = "", args[16][128];
    int n = 0;
    ASSERT_EQ(DgActionArgv(c.tag, "DEMO", "BOILER", "FLOW", 1, path, args, &n), c.ok) << c.tag;
    if (!c.ok) continue;
    std::string joined;
    for (int i = 0; i < n; ++i) joined += (i ? " " : "") + std::string(args[i]);
    EXPECT_STREQ(path, c.path);
    EXPECT_EQ(joined, c.args);
  }
  unsetenv("MVRPATH");
  ZarnPathsReset();
}

TEST(RowActions, BarredEntries) {
  // The bars of the table's server and those of the user's own: the recipes and the trends are
  // judged by his own server's, the programs acting on the row's point (Control and HandEntry
  // among them) by the table's.
  struct Case {
    const char* text;
    uint32_t table, own;
    const char* out;
  } cases[] = {
      {"A|Control;B|DbForge;C|Other", 0x1 | 0x8, 0x1 | 0x8, "A|^~Control;B|^~DbForge;C|Other"},
      {"A|Control;B|DbForge", 0x8, 0x8, "A|Control;B|^~DbForge"},
      {"A|CurveWatch;B|CurveSmith;H|HandEntry", 0x4000 | 0x200, 0x4000 | 0x200,
       "A|CurveWatch;B|^~CurveSmith;H|^~HandEntry"},
      {"A|Lockout", 0, 0, "A|Lockout"},
      {"A|CurveWatch;B|CurveSmith;R|RecipePanel;F|DbForge;C|Control", 0x2000 | 0x4000 | 0x400, 0x8 | 0x1,
       "A|CurveWatch;B|CurveSmith;R|RecipePanel;F|DbForge;C|Control"},
      {"A|CurveWatch;B|CurveSmith;R|RecipePanel;F|DbForge;C|Control", 0x8 | 0x1, 0x2000 | 0x4000 | 0x400,
       "A|^~CurveWatch;B|^~CurveSmith;R|^~RecipePanel;F|^~DbForge;C|^~Control"},
      {"H|HandEntry", 0x200, 0, "H|^~HandEntry"},
      {"H|HandEntry", 0, 0x200, "H|HandEntry"},
  };
  for (const Case& c : cases) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s", c.text);
    DgBarEntries(buf, sizeof buf, c.table, c.own);
    EXPECT_STREQ(buf, c.out) << c.text;
  }
}


// ---- the window against the server ----

struct Box {
  std::string title, text;
  int shown = 0;
};
Box gBox;
int AnswerBox(void*, unsigned) {
  // The click processes events, this timer's next tick too: not again inside itself.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message) return Pt_CONTINUE;
  PtWidget_t* window = PtGetWindow(message);
  gBox.title = PtGetString(window, Pt_ARG_WINDOW_TITLE);
  gBox.text = PtTestText(message);
  ++gBox.shown;
  PtTestClick(PtTestFind(window, "btn1"));
  return Pt_END;
}

// Clicks the window's Ack button with the boxes answered, until the first box has been shown
// (gBox); false when none came.
bool AckAnswered(PtWidget_t* window) {
  gBox = {};
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  PtTestClick(PtTestFind(window, "Ack"));
  const bool shown = PtTestWaitUntil([] { return gBox.shown > 0; }, 30000);
  PtAppRemoveTimer(timer);
  return shown;
}

struct Operator {
  const char* item = nullptr;
  std::vector<std::string> seen, greyed;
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
    if (PtWidgetFlags(w) & (Pt_BLOCKED | Pt_GHOST)) gOperator.greyed.push_back(text);
    if (gOperator.item && text == gOperator.item) chosen = w;
  }
  if (chosen) PtTestClick(chosen);
  else PtTestKey(menu, Pk_Escape, 0);
  return Pt_END;
}

class Window : public ::testing::Test {
 protected:
  // What a test needs started before the program opens (a problem, or "").
  virtual std::string BeforeTheWindow() { return ""; }
  void SetUp() override {
    problem_ = server_.Start(DOVREL_SOURCE_DIR, tree_.path(),
                             std::string(DOVREL_SOURCE_DIR) + "/data/DataGrid/tests/plant.txt");
    if (!problem_.empty()) GTEST_SKIP() << problem_;
    const std::string beside = BeforeTheWindow();
    ASSERT_EQ(beside, "");
    const std::string mvr = tree_.path() + "/mvr";
    for (const std::string& d : {mvr + "/work", mvr + "/Dial", mvr + "/Dial/DataGrid"})
      mkdir(d.c_str(), 0777);
    ts::WriteFile(mvr + "/Dial/DataGrid/Select.dial",
                  ts::ReadFile(std::string(DOVREL_SOURCE_DIR) +
                               "/demo/install/Dial/DataGrid/Select.dial"));
    ts::WriteFile(mvr + "/Dial/DataGrid/Numeric.dial", "Stub|datagrid_stub -x;Forge|DbForge;");
    log_ = tree_.path() + "/stub.log";
    setenv("DATAGRID_STUB_LOG", log_.c_str(), 1);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
    ASSERT_EQ(chdir((mvr + "/work").c_str()), 0);
    char arg0[] = "DataGrid", g[] = "-G", group[] = "BOILER";
    char* args[] = {arg0, g, group, nullptr};
    ApInitialize(3, args);
    ASSERT_EQ(InitDataGrid(3, args), 1);
    window_ = DgOpenWindow();
    ASSERT_NE(window_, nullptr);
    gRoot = window_;
    PtTestWait(200);
  }
  void TearDown() override {
    if (window_) PtDestroyWidget(window_);
    unsetenv("DATAGRID_STUB_LOG");
    if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << cwd_;
  }
  // The test's users (added while the process is the administrator), by level and disable bits.
  void AddUsers() {
    int level = 0;
    ASSERT_EQ(LoginAM("admin", "", 0, &level, DemoServer::kName), 1);  // no users yet
    struct {
      const char* name;
      int level;
      uint32_t bits;
    } users[] = {{"op", 0x40, 0x4}, {"chief", 0xF0, 0x4}, {"boss", 0xF0, 0x8000 | 0x8},
                 {"clerk", 0x40, 0x8000}};
    for (const auto& x : users) {
      UserRecord u{};
      std::snprintf(u.name, sizeof u.name, "%s", x.name);
      std::snprintf(u.password, sizeof u.password, "pw");
      u.level = uint8_t(x.level);
      std::memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
      u.functions = x.bits;
      ASSERT_EQ(AddUserAM(&u, x.level, DemoServer::kName), 1) << x.name;
    }
  }
  void LogIn(const char* name, int level) {
    int got = 0;
    ASSERT_EQ(LoginAM(name, "pw", 0, &got, DemoServer::kName), 1) << name;
    ASSERT_EQ(got, level);
  }
  uint32_t Flags(const char* group, int type, const char* name) {
    uint8_t head[68] = {};
    CSQuery(6, DemoServer::kName, group, type, name, nullptr, nullptr, 68, head);
    return LeGetU32(head, RecHead::Flags);
  }
  // Clicks row n (from 0) of the table.
  void ClickRow(int n) {
    PtWidget_t* list = PtTestFind(window_, "DvlList");
    int h = PtGenListFirstItem(list)->size.h;
    PtTestClickAt(list, 40, h * n + h / 2, Ph_BUTTON_SELECT, 1);
  }

  ts::RunDir run_;  // a messaging space of this test's own
  ts::TempDir tree_;
  DemoServer server_;
  std::string problem_, log_, cwd_;
  PtWidget_t* window_ = nullptr;
};

// A server name typed into the selector that is no server's is refused in a box, the server
// shown staying: one longer than a server name (28008; cut to its first 12 characters it named
// another server, whose points were shown, and one past 255 bytes was taken as no name at all)
// and one with a sign without a code (29580; it was stored as other letters).
TEST_F(Window, AServerNameTypedThatIsNoServersIsRefused) {
  PtWidget_t* servers = PtTestFind(window_, "Server");
  ASSERT_NE(servers, nullptr);
  const std::string noCode = Cp866ToUtf8(GetMsg(29580, nullptr));
  ASSERT_FALSE(noCode.empty());
  struct Case {
    std::string typed, told;
  } cases[] = {
      {"DEMO_BOILER_2X", "DEMO_BOILER_2X"},
      {std::string(300, 'D'), std::string(300, 'D')},
      {"DEMO«", noCode},
      {"DEMO—2", noCode},
  };
  // A group other than the first chosen: a refused name leaves it, and the table of it, as they were.
  PtWidget_t* groups = PtTestFind(window_, "Group");
  ASSERT_NE(groups, nullptr);
  PtTestSelect(groups, 2);
  const std::string group = GszGroup, shown = PtTestText(groups);
  ASSERT_FALSE(group.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    gBox = Box{};
    const unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
    PtTestClick(servers);
    PtTestKey(servers, 'a', Pk_KM_Ctrl);
    PtTestPaste(servers, c.typed.c_str());
    PtTestKey(servers, Pk_Return, 0);
    PtAppRemoveTimer(timer);
    EXPECT_EQ(gBox.shown, 1);
    EXPECT_NE(gBox.text.find(c.told), std::string::npos) << gBox.text;
    EXPECT_STREQ(GszServer, DemoServer::kName);
    EXPECT_STREQ(PtTestText(servers), DemoServer::kName);
    EXPECT_EQ(GszGroup, group);
    EXPECT_EQ(PtTestText(groups), shown);
  }
}

// The group and the filter are chosen, never typed: a group typed (and one with a sign
// without a code) was taken as a group of no records, the table then showing nothing of it.
TEST_F(Window, TheGroupAndTheFilterTakeNoTypedText) {
  const std::string group = GszGroup;
  for (const char* name : {"Group", "Filter"}) {
    PtWidget_t* box = PtTestFind(window_, name);
    ASSERT_NE(box, nullptr) << name;
    const std::string shown = PtTestText(box);
    EXPECT_EQ(PtGetLong(box, Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0) << name;
    PtTestClick(box);
    PtTestKey(box, Pk_Escape, 0);
    PtTestType(box, "Цех «2»");
    PtTestKey(box, Pk_Return, 0);
    EXPECT_EQ(PtTestText(box), shown) << name;
  }
  EXPECT_EQ(GszGroup, group);
}

// The group box shows the group the table is built of: at the start, after a filter of all
// groups and back, after the server is chosen again under either, and after a group is chosen
// under the filter.
TEST_F(Window, TheGroupBoxShowsWhatTheTableShows) {
  PtWidget_t* groups = PtTestFind(window_, "Group");
  PtWidget_t* filter = PtTestFind(window_, "Filter");
  PtWidget_t* servers = PtTestFind(window_, "Server");
  ASSERT_TRUE(groups && filter && servers);
  const std::string all = Cp866ToUtf8(GetMsg(30374, nullptr));
  ASSERT_FALSE(all.empty());
  EXPECT_STREQ(GszGroup, "BOILER");
  EXPECT_STREQ(PtTestText(groups), "BOILER");
  EXPECT_STREQ(PtGetString(groups, Pt_ARG_TEXT_STRING), "BOILER");
  const int server = PtListItemPos(servers, DemoServer::kName);
  ASSERT_GT(server, 0);
  struct Step {
    int filter;
    const char* shows;
  } steps[] = {{2, all.c_str()}, {1, "BOILER"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.filter);
    PtTestSelect(filter, step.filter);
    EXPECT_EQ(GnFilter, step.filter - 1);
    EXPECT_STREQ(PtTestText(groups), step.shows);
    PtTestSelect(servers, server);
    EXPECT_EQ(GnFilter, step.filter - 1);
    EXPECT_STREQ(GszGroup, "BOILER");
    EXPECT_STREQ(PtTestText(groups), step.shows);
  }
  // A group chosen under the filter of every group: the table is of that group again.
  const std::string first = PtTestText(filter);
  PtTestSelect(filter, 2);
  const int boiler = PtListItemPos(groups, "BOILER");
  ASSERT_GT(boiler, 0);
  PtTestSelect(groups, boiler);
  EXPECT_EQ(GnFilter, 0);
  EXPECT_EQ(PtTestText(filter), first);
  EXPECT_STREQ(PtTestText(groups), "BOILER");
}

TEST_F(Window, AcknowledgeAndRefusal) {
  // The time colours came from _SYSTEM_DATA.User_color's first four state colours.
  EXPECT_EQ(BitColor_00, 0x808080);
  EXPECT_EQ(BitColor_01, 0x00FF00);
  EXPECT_EQ(BitColor_11, 0x00FF00);
  int flow = int(CSGetIndex(DemoServer::kName, "BOILER", 1, "FLOW") & 0xFFFF);
  ASSERT_EQ(HeaderBits(DemoServer::kName, flow, 1, 1), 1);
  ASSERT_TRUE(ts::WaitUntil([&] { return (Flags("BOILER", 1, "FLOW") & 0x4) != 0; }, 30000));
  // The table learns of the alarm at a tick: its row shows it unacknowledged.
  ASSERT_TRUE(PtTestWaitUntil([] {
    for (UpdmRecNode* n = GstSumm ? GstSumm->first : nullptr; n; n = n->next)
      if (LeGetU32(n->head, RecHead::Flags) & RecordFlag::AlarmUnacknowledged) return true;
    return false;
  }, 30000));

  AddUsers();
  LogIn("op", 0x40);  // may not acknowledge
  EXPECT_TRUE(AckAnswered(window_));
  EXPECT_EQ(gBox.shown, 1);
  EXPECT_EQ(gBox.title, "DataGrid");
  EXPECT_EQ(gBox.text, "Недостаточно прав доступа");
  EXPECT_NE(Flags("BOILER", 1, "FLOW") & 0x4, 0u);
  // Nobody logged in (the operator logged out since the start): refused the same way.
  int level = 0;
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  EXPECT_TRUE(AckAnswered(window_));
  EXPECT_EQ(gBox.shown, 1);
  EXPECT_NE(Flags("BOILER", 1, "FLOW") & 0x4, 0u);

  LogIn("chief", 0xF0);  // the bit does not count at 240
  PtTestClick(PtTestFind(window_, "Ack"));
  EXPECT_TRUE(ts::WaitUntil([&] { return (Flags("BOILER", 1, "FLOW") & 0x4) == 0; }, 30000));
}

// An acknowledgement the server does not take (its read with lock or its write refused, or the
// server gone before the click) is told in a box naming the server's reason and the record,
// and logged; the alarm stays unacknowledged.
struct AckRefusal {
  const char* refuse;  // DOVREL_TEST_REFUSE_REQUESTS of the server; null: the server stops
  const char* reason;
};
class AckNotTaken : public Window, public ::testing::WithParamInterface<AckRefusal> {
 protected:
  void SetUp() override {
    if (GetParam().refuse) setenv("DOVREL_TEST_REFUSE_REQUESTS", GetParam().refuse, 1);
    Window::SetUp();
    unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  }
};

TEST_P(AckNotTaken, IsToldAndTheAlarmStays) {
  const AckRefusal& c = GetParam();
  // The focus leaves the server's box now, while the server serves (leaving it chooses the
  // server again, which asks the server for its groups).
  PtGiveFocus(PtTestFind(window_, "Ack"), nullptr);
  PtTestWait(50);
  // FLOW unacknowledged, written by name (taken by a server refusing the requests of an
  // acknowledgement), and the table showing it so.
  std::vector<uint8_t> rec(size_t(ZarnSizeof(1)));
  ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 1, "FLOW", nullptr, nullptr, int(rec.size()),
                    rec.data()), 1);
  LePutU32(rec.data(), RecHead::Flags, LeGetU32(rec.data(), RecHead::Flags) | 0x4 | 0x1);
  ASSERT_EQ(CSQuery(8, DemoServer::kName, "BOILER", 1, "FLOW", nullptr, nullptr, int(rec.size()),
                    rec.data()), 1);
  ASSERT_TRUE(PtTestWaitUntil([] {
    for (UpdmRecNode* n = GstSumm ? GstSumm->first : nullptr; n; n = n->next)
      if (std::strcmp(n->record, "FLOW") == 0 &&
          (LeGetU32(n->head, RecHead::Flags) & RecordFlag::AlarmUnacknowledged))
        return true;
    return false;
  }, 30000));
  if (!c.refuse) ASSERT_EQ(server_.Halt(), 0);
  EXPECT_TRUE(AckAnswered(window_));
  EXPECT_EQ(gBox.shown, 1);
  EXPECT_EQ(gBox.title, "DataGrid");
  EXPECT_EQ(gBox.text, std::string("Сервер DEMO не принял квитирование: ") + c.reason +
                           ". Остались неквитированными: FLOW");
  if (c.refuse) {
    EXPECT_NE(Flags("BOILER", 1, "FLOW") & 0x4, 0u);
  } else {
    // Its row still shows it unacknowledged (the server started again keeps no alarm states).
    bool shown = false;
    for (UpdmRecNode* n = GstSumm ? GstSumm->first : nullptr; n; n = n->next)
      if (std::strcmp(n->record, "FLOW") == 0)
        shown = LeGetU32(n->head, RecHead::Flags) & RecordFlag::AlarmUnacknowledged;
    EXPECT_TRUE(shown);
  }
  char logged[200];
  unc_to_cp866(c.reason, logged, sizeof logged);
  EXPECT_NE(ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat").find(logged),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, AckNotTaken,
    ::testing::Values(AckRefusal{"11", "сервер отказал в запросе (код 0)"},  // the read with lock
                      AckRefusal{"11:10", "сервер отказал в запросе (код 10)"},
                      AckRefusal{"9", "сервер отказал в запросе (код 0)"},  // the write
                      AckRefusal{nullptr, "нет связи с сервером"}));

// A record shown in the table is deleted and a record of another group made since takes its
// index: the acknowledgement does not reach the new record, whose alarm the operator never
// saw, and is told as not taken; the new record's values do not show under the deleted
// record's name (the table is built again from the names).
TEST_F(Window, ARecordDeletedGivesItsIndexToNoneOfItsRow) {
  PtGiveFocus(PtTestFind(window_, "Ack"), nullptr);
  auto node = [](const char* name) -> UpdmRecNode* {
    for (UpdmRecNode* n = GstSumm ? GstSumm->first : nullptr; n; n = n->next)
      if (std::strcmp(n->record, name) == 0) return n;
    return nullptr;
  };
  // DEBT unacknowledged, and the table showing it so.
  std::vector<uint8_t> rec(size_t(ZarnSizeof(1)));
  ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 1, "DEBT", nullptr, nullptr, int(rec.size()),
                    rec.data()), 1);
  LePutU32(rec.data(), RecHead::Flags, LeGetU32(rec.data(), RecHead::Flags) | 0x4 | 0x1);
  ASSERT_EQ(CSQuery(8, DemoServer::kName, "BOILER", 1, "DEBT", nullptr, nullptr, int(rec.size()),
                    rec.data()), 1);
  ASSERT_TRUE(PtTestWaitUntil([&] {
    UpdmRecNode* n = node("DEBT");
    return n && (LeGetU32(n->head, RecHead::Flags) & RecordFlag::AlarmUnacknowledged);
  }, 30000));
  const uint16_t index = UpdmNodeIndex(node("DEBT"));
  AddUsers();
  LogIn("chief", 0xF0);
  // Deleted; PUMPS.N9, made and awaiting acknowledgement, takes its index.
  ASSERT_EQ(CSQuery(5, DemoServer::kName, "BOILER", 1, "DEBT", nullptr, nullptr, 0, nullptr), 1);
  std::vector<uint8_t> image(rec.size(), 0);
  uint16_t made = 0;
  ASSERT_EQ(CSQuery(8, DemoServer::kName, "PUMPS", 1, "N9", &made, nullptr, int(image.size()),
                    image.data()), 1);
  ASSERT_EQ(made, index);
  ASSERT_EQ(HeaderBits(DemoServer::kName, made, 1, 1), 1);
  ASSERT_NE(Flags("PUMPS", 1, "N9") & 0x4, 0u);
  // Acknowledged before the table's next refresh (the row still shows DEBT awaiting it).
  gBox = {};
  unsigned answer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  PtTestClick(PtTestFind(window_, "Ack"));
  EXPECT_TRUE(PtTestWaitUntil([] { return gBox.shown > 0; }, 30000));
  PtAppRemoveTimer(answer);
  EXPECT_EQ(gBox.shown, 1);
  EXPECT_EQ(gBox.text, "Сервер DEMO не принял квитирование: запись удалена с сервера или её номер "
                       "занят другой записью. Остались неквитированными: DEBT");
  EXPECT_NE(Flags("PUMPS", 1, "N9") & 0x4, 0u);

  // The new record's value, written by index, reaches the table: not as DEBT's.
  LePutU32(image.data(), RecHead::Flags, 0);
  const double value = 777;
  std::memcpy(image.data() + RecHead::Value, &value, sizeof value);
  ASSERT_EQ(CSQuery(9, DemoServer::kName, nullptr, 1, nullptr, &made, nullptr, 68, image.data()), 1);
  ASSERT_TRUE(PtTestWaitUntil([&] {
    UpdmRecNode* n = node("DEBT");
    return !n || LeGetU16(n->head, 0) != index || (n->userData &&
                   std::string(static_cast<PointRow*>(n->userData)->value).find("777") == 0);
  }, 30000));
  EXPECT_EQ(node("DEBT"), nullptr);
  for (int i = 0; i < GnItems; ++i)
    for (int c = 0; c < GspItemList[i].ncells; ++c) {
      const char* text = GspItemList[i].cells[c].text;
      EXPECT_TRUE(!text || std::string(text).find("777") == std::string::npos) << text;
    }
  EXPECT_NE(node("FLOW"), nullptr);
}

// Bits that cannot be read (the server does not give the user's record) bar as the bits do,
// told in words: below 240 no acknowledgement and no row menu.
TEST_F(Window, RightsThatCannotBeReadAreRefusedInWords) {
  AddUsers();
  // The library looks for a lost server again at most every 30 seconds: its clock is advanced
  // past that while the server, started again, is awaited.
  static uint32_t now = 1000;
  ZarnSetRescanClock([] { return now; });
  struct SystemClockAtEnd {
    ~SystemClockAtEnd() { ZarnSetRescanClock(nullptr); }
  } restore;
  ASSERT_EQ(server_.Halt(), 0);
  // The table refreshes while the server is down: the library has looked for it in vain.
  PtWidget_t* timer = PtTestFind(window_, "UpdateTimer");
  ASSERT_NE(timer, nullptr);
  for (int tick = 0; tick < 3; ++tick) PtTestExpire(timer);
  setenv("DOVREL_TEST_REFUSE_REQUESTS", "106", 1);
  const std::string resumed = server_.Resume();
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  ASSERT_EQ(resumed, "");
  ASSERT_TRUE(PtTestWaitUntil([] {
    now += 31;
    int got = 0;
    return LoginAM("op", "pw", 0, &got, DemoServer::kName) == 1;
  }, 20000));
  int flow = int(CSGetIndex(DemoServer::kName, "BOILER", 1, "FLOW") & 0xFFFF);
  ASSERT_EQ(HeaderBits(DemoServer::kName, flow, 1, 1), 1);
  ASSERT_TRUE(ts::WaitUntil([&] { return (Flags("BOILER", 1, "FLOW") & 0x4) != 0; }, 30000));
  ASSERT_TRUE(PtTestWaitUntil([] {
    for (UpdmRecNode* n = GstSumm ? GstSumm->first : nullptr; n; n = n->next)
      if (LeGetU32(n->head, RecHead::Flags) & RecordFlag::AlarmUnacknowledged) return true;
    return false;
  }, 30000));
  EXPECT_TRUE(AckAnswered(window_));
  EXPECT_EQ(gBox.text, "Права пользователя op не прочитаны с сервера DEMO. Действие запрещено");
  EXPECT_NE(Flags("BOILER", 1, "FLOW") & 0x4, 0u);

  LogIn("clerk", 0x40);
  gOperator = {};
  gBox = {};
  unsigned menu = PtAppAddTimer(30, 30, AnswerMenu, nullptr);
  unsigned box = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  ClickRow(1);
  EXPECT_TRUE(PtTestWaitUntil([] { return gBox.shown > 0; }, 30000));
  PtAppRemoveTimer(menu);
  PtAppRemoveTimer(box);
  EXPECT_TRUE(gOperator.seen.empty());
  EXPECT_EQ(gBox.text, "Права пользователя clerk не прочитаны с сервера DEMO. Действие запрещено");
}

TEST_F(Window, RowMenuStartsTheChosenProgram) {
  AddUsers();
  LogIn("boss", 0xF0);
  ASSERT_GT(GnItems, 2);
  ASSERT_NE(FindSelectedItem(1), nullptr);
  EXPECT_STREQ(FindSelectedItem(1)->record, "DEBT");  // the menu at 240 despite 0x8000; DbForge greyed
  // Row 0 is the heading "Числовая": no menu.
  gOperator = {};
  unsigned timer = PtAppAddTimer(30, 30, AnswerMenu, nullptr);
  ClickRow(0);
  PtTestWait(150);
  EXPECT_TRUE(gOperator.seen.empty());
  gOperator = {};
  gOperator.item = "Stub";
  ClickRow(1);
  EXPECT_TRUE(PtTestWaitUntil([] { return gOperator.done; }, 30000));
  PtAppRemoveTimer(timer);
  EXPECT_EQ(gOperator.seen, (std::vector<std::string>{"Stub", "Forge"}));
  EXPECT_EQ(gOperator.greyed, (std::vector<std::string>{"Forge"}));
  ASSERT_TRUE(ts::WaitUntil([&] { return !ts::ReadFile(log_).empty(); }, 5000));
  // Started with the table's window as the owner of its point dialogs, which the window manager
  // then keeps over the table as the operator clicks its rows; DataGrid itself is not.
  EXPECT_EQ(ts::ReadFile(log_), "datagrid_stub -x -D DEMO -G BOILER -R DEBT -T 1 (owner " +
                                    std::to_string(PtWindowNativeId(window_)) + ")\n");
  EXPECT_EQ(getenv("DOVREL_OWNER_WINDOW"), nullptr);

  LogIn("clerk", 0x40);  // no menu below 240 with 0x8000
  gOperator = {};
  gBox = {};
  timer = PtAppAddTimer(30, 30, AnswerMenu, nullptr);
  unsigned box = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  ClickRow(1);
  EXPECT_TRUE(PtTestWaitUntil([] { return gBox.shown > 0; }, 30000));
  PtAppRemoveTimer(timer);
  PtAppRemoveTimer(box);
  EXPECT_TRUE(gOperator.seen.empty());
  EXPECT_EQ(gBox.shown, 1);
}

// The table of another server's points: the user's bars are that server's when it holds him
// (eng, barred from the row menu on OTHER alone: refused, no menu), else his own server's (op,
// held on DEMO only: the menu).
// The second server is started before the program opens: starting it sets the client library's
// server list up again, which a program holding its table's records never sees.
class WindowBesideAnotherServer : public Window {
 protected:
  std::string BeforeTheWindow() override {
    return other_.Start(DOVREL_SOURCE_DIR,
                        "group BOILER\nN FLOW desc=\"Flow\" value=1\nN DEBT desc=\"Debt\" value=2\n");
  }
  OtherServer other_;
};
TEST_F(WindowBesideAnotherServer, TheBarsOfTheTablesServerCount) {
  AddUsers();
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, OtherServer::kName), 1);
  for (const char* server : {DemoServer::kName, OtherServer::kName}) {
    UserRecord u{};
    std::snprintf(u.name, sizeof u.name, "eng");
    std::snprintf(u.password, sizeof u.password, "pw");
    std::memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
    u.functions = std::strcmp(server, OtherServer::kName) == 0 ? 0x8000 : 0;
    ASSERT_EQ(AddUserAM(&u, 0x40, server), 1) << server;
  }
  PtWidget_t* servers = PtTestFind(window_, "Server");
  ASSERT_NE(servers, nullptr);
  PtTestClick(servers);
  PtTestKey(servers, 'a', Pk_KM_Ctrl);
  PtTestPaste(servers, OtherServer::kName);
  PtTestKey(servers, Pk_Return, 0);
  ASSERT_STREQ(GszServer, OtherServer::kName);
  ASSERT_TRUE(PtTestWaitUntil([] { return GnItems > 2; }, 30000));
  ASSERT_NE(FindSelectedItem(1), nullptr);

  LogIn("eng", 0x40);
  gOperator = {};
  gBox = {};
  unsigned menu = PtAppAddTimer(30, 30, AnswerMenu, nullptr);
  unsigned box = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  ClickRow(1);
  EXPECT_TRUE(PtTestWaitUntil([] { return gBox.shown > 0 || gOperator.done; }, 30000));
  PtAppRemoveTimer(menu);
  PtAppRemoveTimer(box);
  EXPECT_TRUE(gOperator.seen.empty());
  EXPECT_EQ(gBox.shown, 1);
  EXPECT_EQ(gBox.text, "Недостаточно прав доступа");

  LogIn("op", 0x40);
  gOperator = {};
  gBox = {};
  menu = PtAppAddTimer(30, 30, AnswerMenu, nullptr);
  ClickRow(1);
  EXPECT_TRUE(PtTestWaitUntil([] { return gOperator.done; }, 30000));
  PtAppRemoveTimer(menu);
  EXPECT_EQ(gOperator.seen, (std::vector<std::string>{"Stub", "Forge"}));
  EXPECT_EQ(gBox.shown, 0);
}

// The row menu of another server's table greys each program by the bars it reads itself: DbForge,
// Control and HandEntry, acting on the row's server, by that server's (each reads the user's bar
// there, at its start and at the action); the trend viewer by the user's own server's. A user
// barred from building on OTHER and from trends at home sees both greyed; one barred the other
// way round, neither; one barred from controls and entry at home alone, neither of those; one
// barred from them on OTHER alone, both.
TEST_F(WindowBesideAnotherServer, EachProgramIsGreyedByTheBarsItReads) {
  AddUsers();
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, OtherServer::kName), 1);
  const struct {
    const char* name;
    uint32_t home, other;
    std::vector<std::string> greyed;
  } cases[] = {{"tr", 0x2000, 0x8, {"Forge", "Trend"}},
               {"bd", 0x8, 0x2000, {}},
               {"ch", 0x1 | 0x200, 0, {}},
               {"hh", 0, 0x1 | 0x200, {"Ctl", "Hand"}}};
  for (const auto& c : cases)
    for (const char* server : {DemoServer::kName, OtherServer::kName}) {
      UserRecord u{};
      std::snprintf(u.name, sizeof u.name, "%s", c.name);
      std::snprintf(u.password, sizeof u.password, "pw");
      std::memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
      u.functions = std::strcmp(server, DemoServer::kName) == 0 ? c.home : c.other;
      ASSERT_EQ(AddUserAM(&u, 0x40, server), 1) << c.name << " " << server;
    }
  ASSERT_TRUE(ts::WriteFile(tree_.path() + "/mvr/Dial/DataGrid/Numeric.dial",
                            "Forge|DbForge;Trend|CurveWatch;Ctl|Control;Hand|HandEntry;"));
  PtWidget_t* servers = PtTestFind(window_, "Server");
  ASSERT_NE(servers, nullptr);
  PtTestClick(servers);
  PtTestKey(servers, 'a', Pk_KM_Ctrl);
  PtTestPaste(servers, OtherServer::kName);
  PtTestKey(servers, Pk_Return, 0);
  ASSERT_STREQ(GszServer, OtherServer::kName);
  ASSERT_TRUE(PtTestWaitUntil([] { return GnItems > 2; }, 30000));
  ASSERT_NE(FindSelectedItem(1), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogIn(c.name, 0x40);
    gOperator = {};
    const unsigned menu = PtAppAddTimer(30, 30, AnswerMenu, nullptr);
    ClickRow(1);
    EXPECT_TRUE(PtTestWaitUntil([] { return gOperator.done; }, 30000));
    PtAppRemoveTimer(menu);
    EXPECT_EQ(gOperator.seen, (std::vector<std::string>{"Forge", "Trend", "Ctl", "Hand"}));
    EXPECT_EQ(gOperator.greyed, c.greyed);
  }
}

// A menu the server does not give while the table is built (a group's record types, or the
// groups under a filter of every group) is no empty one: the table is not shown short of that
// group's or type's rows, nor is a group said missing; the row says why, and the table fills
// when the server gives its menus again.
TEST_F(Window, AMenuNotGivenAtTheBuildIsNoEmptyOne) {
  PtWidget_t* groups = PtTestFind(window_, "Group");
  PtWidget_t* filter = PtTestFind(window_, "Filter");
  ASSERT_TRUE(groups && filter);
  static uint32_t now = 1000;
  ZarnSetRescanClock([] { return now; });
  struct SystemClockAtEnd {
    ~SystemClockAtEnd() { ZarnSetRescanClock(nullptr); }
  } restore;
  // The server started again with the refusals (each start counts its requests afresh).
  auto restart = [&](const char* refuse, const char* from) {
    ASSERT_EQ(server_.Halt(), 0);
    if (refuse) setenv("DOVREL_TEST_REFUSE_REQUESTS", refuse, 1);
    if (from) setenv("DOVREL_TEST_REFUSE_FROM", from, 1);
    const std::string resumed = server_.Resume();
    unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
    unsetenv("DOVREL_TEST_REFUSE_FROM");
    ASSERT_EQ(resumed, "");
    // Found again by the library (a request of no menu's).
    ASSERT_TRUE(PtTestWaitUntil([] {
      now += 31;
      return (CSGetIndex(DemoServer::kName, "BOILER", 1, "FLOW") & 0xFFFF) != 0;
    }, 20000));
  };
  struct Case {
    const char* refuse;  // request codes: 26 a group's records of a type, 25 the groups
    const char* from;    // the first of them refused
    int filter;          // chosen in the filter box (2: numeric records of every group); 0: the
                         // group PUMPS chosen
  } cases[] = {{"26:10", "2", 0}, {"25:10", "1", 0}, {"26:10", "2", 2}, {"25:10", "2", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.refuse) + " from " + c.from + " filter " + std::to_string(c.filter));
    restart(c.refuse, c.from);
    if (c.filter) {
      PtTestSelect(filter, c.filter);
    } else {
      const int pumps = PtListItemPos(groups, "PUMPS");
      ASSERT_GT(pumps, 0);
      PtTestSelect(groups, pumps);
    }
    EXPECT_EQ(GnItems, 1);
    EXPECT_EQ(FindSelectedItem(0), nullptr);
    const char* text = GnItems > 0 ? GspItemList[0].cells[1].text : nullptr;
    const std::string row = text ? text : "";
    EXPECT_EQ(row.find("Записи сервера DEMO не показаны: сервер отказал в запросе (код 10)"), 0u)
        << row;
    restart(nullptr, nullptr);
    ASSERT_TRUE(PtTestWaitUntil([] { return GnItems > 1; }, 20000))
        << Cp866ToUtf8(DgTableFailure());
    EXPECT_STREQ(DgTableFailure(), "");
    // Back to the group of the start, for the next case.
    PtTestSelect(filter, 1);
    PtTestSelect(groups, PtListItemPos(groups, "BOILER"));
  }
}

// A server whose table of subscriptions is full frees a place only as other programs end: a
// table it refused is built again (every record read again) every ten seconds, not every second.
class FullSubscriptions : public Window {
 protected:
  void SetUp() override {
    setenv("DOVREL_TEST_REFUSE_REQUESTS", "30:-17", 1);
    Window::SetUp();
    unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  }
};

TEST_F(FullSubscriptions, AreAskedAgainEveryTenSeconds) {
  PtWidget_t* groups = PtTestFind(window_, "Group");
  ASSERT_NE(groups, nullptr);
  PtTestSelect(groups, PtListItemPos(groups, "BOILER"));
  ASSERT_NE(Cp866ToUtf8(DgTableFailure()).find("(код -17)"), std::string::npos)
      << Cp866ToUtf8(DgTableFailure());
  PtWidget_t* timer = PtTestFind(window_, "UpdateTimer");
  ASSERT_NE(timer, nullptr);
  // The server started again with room, found again by the library.
  static uint32_t now = 1000;
  ZarnSetRescanClock([] { return now; });
  struct SystemClockAtEnd {
    ~SystemClockAtEnd() { ZarnSetRescanClock(nullptr); }
  } restore;
  ASSERT_EQ(server_.Halt(), 0);
  ASSERT_EQ(server_.Resume(), "");
  ASSERT_TRUE(ts::WaitUntil([] {
    now += 31;
    return (CSGetIndex(DemoServer::kName, "BOILER", 1, "FLOW") & 0xFFFF) != 0;
  }, 20000));
  for (int tick = 0; tick < 20; ++tick) PtTestExpire(timer);  // two seconds of the refresh
  EXPECT_STRNE(DgTableFailure(), "");
  for (int tick = 0; tick < 100; ++tick) PtTestExpire(timer);
  EXPECT_STREQ(DgTableFailure(), "");
  EXPECT_GT(GnItems, 1);
}

}  // namespace

namespace {

// The system error log's lines, as text.
std::string FaultLines() {
  return ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat");
}

TEST_F(Window, NobodyLoggedInEndsTheStartAndFailedStartsAreLogged) {
  // A row action whose program cannot be started: a line in the system error log.
  AddUsers();
  LogIn("boss", 0xF0);
  ts::WriteFile(tree_.path() + "/mvr/Dial/DataGrid/Numeric.dial", "Missing|NoSuchProgram;");
  gOperator = {};
  gOperator.item = "Missing";
  unsigned timer = PtAppAddTimer(30, 30, AnswerMenu, nullptr);
  ClickRow(1);
  PtTestWait(150);
  PtAppRemoveTimer(timer);
  EXPECT_NE(FaultLines().find("NoSuchProgram"), std::string::npos);

  // Nobody logged in: the start writes 28030 to the log and ends.
  int level = 0;
  ASSERT_EQ(LogoutAM(&level, 0, DemoServer::kName), 1);
  char arg0[] = "DataGrid";
  char* args[] = {arg0, nullptr};
  EXPECT_EQ(InitDataGrid(1, args), 0);
  char text[100];
  unc_to_cp866("Недостаточно прав доступа", text, sizeof text);  // the log holds CP866
  EXPECT_NE(FaultLines().find(text), std::string::npos);
}

// A session (-I) beyond 16 bits or no number refuses the start, said with the option as given:
// 70000 was kept as 4464, a text as 0.
TEST_F(Window, ASessionThatIsNoSixteenBitNumberRefusesTheStart) {
  const uint16_t before = _GuSessionId;
  for (const char* given : {"70000", "-1", "12a", ""}) {
    SCOPED_TRACE(given);
    char arg0[] = "DataGrid", i[] = "-I";
    std::string value = given;
    char* args[] = {arg0, i, value.data(), nullptr};
    EXPECT_EQ(InitDataGrid(3, args), 0);
    EXPECT_EQ(_GuSessionId, before);
    char told[100];
    unc_to_cp866(("Неверное значение: -I " + value).c_str(), told, sizeof told);
    EXPECT_NE(FaultLines().find(told), std::string::npos);
  }
  char arg0[] = "DataGrid", i[] = "-I", value[] = "65535";
  char* args[] = {arg0, i, value, nullptr};
  EXPECT_EQ(InitDataGrid(3, args), 1);
  EXPECT_EQ(_GuSessionId, 65535);
}

TEST_F(Window, ANameLongerThanItsFieldRefusesTheStart) {
  // Cut to its field, "BOILER_PLANT_2" would name the server "BOILER_PLANT" and a group of 81
  // letters another group: the start is refused with the name, and nothing is shown.
  const std::string group81 = "BOILER" + std::string(75, 'X');
  const struct {
    const char* option;
    std::string name;
    const char* told;  // the message's text before the name
  } cases[] = {{"-D", "BOILER_PLANT_2", "Имя сервера длиннее 12 символов"},
               {"-G", group81, "длиннее 80 символов"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const std::string server = GszServer, group = GszGroup;
    std::string name = c.name;
    char arg0[] = "DataGrid";
    char* args[] = {arg0, const_cast<char*>(c.option), name.data(), nullptr};
    EXPECT_EQ(InitDataGrid(3, args), 0);
    EXPECT_EQ(GszServer, server);
    EXPECT_EQ(GszGroup, group);
    char told[100];
    unc_to_cp866(c.told, told, sizeof told);
    const std::string log = FaultLines();
    EXPECT_NE(log.find(told), std::string::npos);
    EXPECT_NE(log.find(c.name), std::string::npos);
  }
}

}  // namespace

namespace {

TEST_F(Window, SettingsFileSwitchesMenuAndExitOffAndSizesTheWindow) {
  EXPECT_NE(PtTestFind(window_, "bExit"), nullptr);
  ts::WriteFile(std::string(SystemDataPath()) + "/DataGrid.ini",
                "[Columns]\nName=90\nUnits=120\n[Window]\nWidth=700\nHeight=400\n"
                "[Misc]\nMENU=0\nEXIT=0\n");
  ASSERT_EQ(get_config_file(), 1);
  PtDestroyWidget(window_);
  window_ = DgOpenWindow();
  ASSERT_NE(window_, nullptr);
  gRoot = window_;
  PtTestWait(200);
  EXPECT_EQ(ApGetWidgetPtr(window_, "bExit"), nullptr);
  auto width = [&](const char* name) {
    const auto* d = static_cast<const PhDim_t*>(PtGetData(PtTestFind(window_, name), Pt_ARG_DIM, nullptr));
    return d ? int(d->w) : -1;
  };
  EXPECT_EQ(width("Tag"), 90);
  EXPECT_EQ(width("Units"), 120);  // the saved Units width is applied too
  EXPECT_EQ(width("Desc"), 250);
  const auto* d = static_cast<const PhDim_t*>(PtGetData(window_, Pt_ARG_DIM, nullptr));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->w, 700);
  EXPECT_EQ(d->h, 400);

  gOperator = {};
  unsigned timer = PtAppAddTimer(30, 30, AnswerMenu, nullptr);
  ClickRow(1);
  PtTestWait(150);
  PtAppRemoveTimer(timer);
  EXPECT_TRUE(gOperator.seen.empty());  // MENU=0: no row menu
  // Closing without a change writes nothing.
  std::string before = ts::ReadFile(std::string(SystemDataPath()) + "/DataGrid.ini");
  EXPECT_EQ(close_win(), 0);
  EXPECT_EQ(ts::ReadFile(std::string(SystemDataPath()) + "/DataGrid.ini"), before);
}

// In a larger font (the operator's font list gives DataGrid twice the standard size), the rows are
// as high as their font needs, and the window made as small as it goes still shows three of them
// whole under the headings, above the scroll bar: its least size counted rows of 21 pixels, and
// the list stood under headings 22 high, its last row below the window.
class WindowInALargeFont : public Window {
 protected:
  std::string BeforeTheWindow() override {
    return ts::WriteFile(std::string(SystemDataPath()) + "/font.cfg", "FONT_DATAGRID = TextFont18\n")
               ? ""
               : "the font list cannot be written";
  }
};
TEST_F(WindowInALargeFont, MadeSmallTheTableShowsThreeRowsWhole) {
  PtWidget_t* list = PtTestFind(window_, "DvlList");
  PtWidget_t* scroll = PtTestFind(window_, "table_scroll");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(scroll, nullptr);
  ASSERT_EQ(PtTestWindowResize(window_, 40, 40), 0);
  PtTestWait(50);
  const PtGenListItem_t* row = PtGenListFirstItem(list);
  ASSERT_NE(row, nullptr);
  PhArea_t rows{}, room{}, headings{};
  PtWidgetArea(list, &rows);
  PtWidgetArea(scroll, &room);
  PtWidgetArea(PtTestFind(window_, "div"), &headings);
  EXPECT_GE(rows.pos.y, headings.pos.y + headings.size.h) << "the rows stand under the headings";
  const int border = int(PtGetLong(list, Pt_ARG_BORDER_WIDTH));
  EXPECT_GE(rows.size.h - 2 * border, 3 * row->size.h) << "rows of " << row->size.h;
  // The table is wider than the window: the scroll bar across takes the bottom of the room.
  EXPECT_LE(rows.pos.y + rows.size.h, room.size.h - 16);
}

// In that font the row of boxes and buttons is wider than the screen: the window made as narrow
// as it goes (no wider than the screen) shows Квитировать and Выход whole, the boxes narrower;
// made wide again, the boxes take their own widths back.
TEST_F(WindowInALargeFont, MadeNarrowTheBoxesGiveWayToTheButtons) {
  PhArea_t designed{};
  PtWidgetArea(PtTestFind(window_, "Filter"), &designed);
  ASSERT_EQ(PtTestWindowResize(window_, 40, 40), 0);
  PtTestWait(50);
  EXPECT_EQ(PtTestJoin(ts::ControlsNotWhole(window_)), "");
  PhArea_t narrow{}, window{};
  PtWidgetArea(PtTestFind(window_, "Filter"), &narrow);
  PtWidgetArea(window_, &window);
  EXPECT_LT(narrow.size.w, designed.size.w);
  ASSERT_EQ(PtTestWindowResize(window_, 3000, 700), 0);
  PtTestWait(50);
  PhArea_t wide{};
  PtWidgetArea(PtTestFind(window_, "Filter"), &wide);
  EXPECT_EQ(wide.size.w, designed.size.w);
  EXPECT_EQ(wide.pos.x, designed.pos.x);
}

// On a screen smaller than the size the settings file gives (800 by 600, under a window
// manager, its frame as its theme draws it and with a border thicker than the one guessed before
// the frame is known), the window opens no larger than the screen, and closed without the
// operator sizing it leaves the file's size as it was (it wrote the screen's size as his; under
// the thicker border, the size the window was fitted to again once its frame was known).
class WindowOnASmallScreen : public dovrel::test::OnASmallScreen<Window> {
 protected:
  std::string BeforeTheWindow() override {
    return ts::WriteFile(std::string(SystemDataPath()) + "/DataGrid.ini", "[Window]\nWidth=1200\nHeight=800\n")
               ? ""
               : "no settings file";
  }
};
INSTANTIATE_TEST_SUITE_P(Borders, WindowOnASmallScreen, ::testing::Values(0, 8));
TEST_P(WindowOnASmallScreen, OpensWithinItAndKeepsTheFilesSize) {
  // Whole on the screen once the window manager's own frame is known (it was fitted again to it
  // after the size it showed at was taken, and that was written as the operator's).
  ts::XDisplay::Frame frame;
  ASSERT_TRUE(PtTestWaitUntil([&] { return display_->Whole(frame = display_->FrameOf(PtWindowNativeId(window_))); }, 20000))
      << frame.x << "," << frame.y << " " << frame.w << "x" << frame.h;
  EXPECT_LE(frame.w, 800);
  EXPECT_LE(frame.h, 600);
  EXPECT_EQ(PtTestJoin(ts::ControlsNotWhole(window_)), "");
  const std::string ini = std::string(SystemDataPath()) + "/DataGrid.ini";
  close_win();
  const std::string after = ts::ReadFile(ini);
  EXPECT_NE(after.find("Width=1200\n"), std::string::npos) << after;
  EXPECT_NE(after.find("Height=800\n"), std::string::npos) << after;
}

// The table lays out to the window the operator sizes: wider, the Description column takes
// the width and the rows the height; narrower than the columns, the table keeps them and
// scrolls across, headings with the rows. The width the layout gave is not saved as his.
TEST_F(Window, TheTableLaysOutToTheWindowsSize) {
  auto dim = [&](const char* name) {
    const auto* d = static_cast<const PhDim_t*>(PtGetData(PtTestFind(window_, name), Pt_ARG_DIM, nullptr));
    return d ? *d : PhDim_t{0, 0};
  };
  auto area = [&](const char* name) {
    PhArea_t a{};
    PtWidgetArea(PtTestFind(window_, name), &a);
    return a;
  };
  PtWidget_t* scroll = PtTestFind(window_, "table_scroll");
  ASSERT_NE(scroll, nullptr);
  // Narrower than the columns (as narrow as the window goes: its row of boxes and buttons
  // whole): they keep their widths, and the table scrolls across to its last column.
  ASSERT_EQ(PtTestWindowResize(window_, 400, 300), 0);
  PtTestWait(50);
  PhArea_t window{};
  PtWidgetArea(window_, &window);
  const int narrow = window.size.w;
  EXPECT_GT(narrow, 400) << "made smaller than its buttons";
  const int desc = dim("Desc").w;
  int others = 0;
  for (const char* name : {"Tag", "Value", "Status", "Time", "Units"}) others += dim(name).w;
  const int table = dim("div").w;
  EXPECT_GE(table, others + desc);
  EXPECT_EQ(dim("DvlList").w, table);
  EXPECT_LE(area("Units").pos.x + area("Units").size.w, table);
  ASSERT_LT(narrow, table);
  EXPECT_EQ(dim("table_scroll").w, narrow);
  EXPECT_LE(area("os_container").pos.y + area("table_scroll").size.h, 300);
  const PhPoint_t end{static_cast<short>(table - narrow), 0};
  PtSetResource(scroll, Pt_ARG_SCROLL_AREA_POS, &end, 0);
  PtTestWait(20);
  PhPoint_t units{}, shown{};
  PtWidgetOffset(PtTestFind(window_, "Units"), &units);
  PtWidgetOffset(scroll, &shown);
  const int right = units.x - shown.x + dim("Units").w;
  EXPECT_LE(right, narrow);
  EXPECT_GT(right, narrow - 10);

  // Wider: the Description column takes the width, the list the width and the height.
  const int wide = table + 300;
  ASSERT_EQ(PtTestWindowResize(window_, static_cast<unsigned short>(wide), 700), 0);
  PtTestWait(50);
  EXPECT_EQ(dim("Desc").w, desc + 300 - 2);
  EXPECT_EQ(dim("div").w, wide - 2);
  EXPECT_EQ(dim("DvlList").w, wide - 2);
  EXPECT_LE(area("Units").pos.x + area("Units").size.w, wide - 2);
  const PhArea_t list = area("DvlList");
  EXPECT_GT(list.size.h, 700 - 75 - 22 - 10);
  EXPECT_LE(area("os_container").pos.y + list.pos.y + list.size.h, 700);

  // Closed so: the Description's own width is what is saved.
  EXPECT_EQ(close_win(), 1);
  const std::string ini = ts::ReadFile(std::string(SystemDataPath()) + "/DataGrid.ini");
  EXPECT_NE(ini.find("Description=" + std::to_string(desc) + "\n"), std::string::npos) << ini;
}

// A settings file that cannot be written at the end stays as it was, and the failure is told.
TEST_F(Window, ASettingsFileThatCannotBeWrittenIsTold) {
  const std::string file = std::string(SystemDataPath()) + "/DataGrid.ini";
  ts::WriteFile(file, "[Columns]\nName=90\n");
  ASSERT_EQ(get_config_file(), 1);
  for (const char* at : {"open", "write", "commit"}) {
    ts::FailingWrites failing(file, at);
    testing::internal::CaptureStdout();
    EXPECT_EQ(close_win(), -1) << at;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DataGrid.ini"), std::string::npos) << at << ": " << out;
    EXPECT_EQ(ts::ReadFile(file), "[Columns]\nName=90\n") << at;
    EXPECT_NE(ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat").find("DataGrid.ini"),
              std::string::npos) << at;
  }
  EXPECT_EQ(close_win(), 1);  // not taken as saved: written at the next end
  EXPECT_NE(ts::ReadFile(file), "[Columns]\nName=90\n");
}

}  // namespace

namespace {

// The Status column shows the widest status text whole in the list's font when its width is a
// default (no settings file, no Status key, or a width the program itself wrote: 70, 90, 100);
// a width the operator chose is kept.
TEST_F(Window, TheStatusColumnFitsItsWidestText) {
  // A status text of a point in use: a marker before the acknowledgement's, UAk and a limit
  // marker.
  UpdmRecNode* flow = nullptr;
  for (UpdmRecNode* n = GstSumm ? GstSumm->first : nullptr; n; n = n->next)
    if (std::strcmp(n->record, "FLOW") == 0) flow = n;
  ASSERT_NE(flow, nullptr);
  const uint32_t flags = 0x40 | 0x2 | 0x4 | 0x40000000;
  std::memcpy(flow->head + RecHead::Flags, &flags, 4);
  char widest[300];
  ASSERT_GE(cp866_to_unc(MakeStatusString(flow), widest, sizeof widest), 0);
  ASSERT_STREQ(widest, "Ручн;НеКвит;Датчик");
  const std::string file = std::string(SystemDataPath()) + "/DataGrid.ini";
  struct Case {
    const char* settings;  // null: no file
    int kept;              // the operator's width, 0: a default
  } cases[] = {
      {nullptr, 0},
      {"[Columns]\nStatus=70\n", 0},
      {"[Columns]\nStatus=90\n", 0},
      {"[Columns]\nStatus=100\n", 0},
      {"[Columns]\nName=90\n", 0},
      {"[Columns]\nStatus=60\n", 60},
      {"[Columns]\nStatus=420\n", 420},
  };
  for (const Case& c : cases) {
    const std::string label = c.settings ? c.settings : "no file";
    unlink(file.c_str());
    if (c.settings) ASSERT_TRUE(ts::WriteFile(file, c.settings));
    GstSettings = kBuiltIn;
    get_config_file();
    PtDestroyWidget(window_);
    window_ = DgOpenWindow();
    ASSERT_NE(window_, nullptr);
    PtTestWait(50);
    const auto* d = static_cast<const PhDim_t*>(
        PtGetData(PtTestFind(window_, "Status"), Pt_ARG_DIM, nullptr));
    ASSERT_NE(d, nullptr) << label;
    if (c.kept) {
      EXPECT_EQ(d->w, c.kept) << label;
    } else {
      // The cell's text room: the column less the list's margins at both sides.
      PtWidget_t* list = PtTestFind(window_, "DvlList");
      const int inset =
          int(PtGetLong(list, Dvl_ARG_ITEM_MARGIN) + PtGetLong(list, Dvl_ARG_TEXT_MARGIN));
      PhRect_t e;
      PhPoint_t at{0, 0};
      ASSERT_NE(PgExtentText(&e, &at, PtGetString(list, Pt_ARG_LIST_FONT), widest, -1), nullptr);
      EXPECT_GE(int(d->w) - 2 * inset, e.lr.x - e.ul.x + 1) << label;
    }
    if (!c.settings) {
      // The window as designed grows with the column: the last column stays in it.
      PtWidget_t* units = PtTestFind(window_, "Units");
      const auto* at = static_cast<const PhPoint_t*>(PtGetData(units, Pt_ARG_POS, nullptr));
      const auto* size = static_cast<const PhDim_t*>(PtGetData(units, Pt_ARG_DIM, nullptr));
      const auto* whole = static_cast<const PhDim_t*>(PtGetData(window_, Pt_ARG_DIM, nullptr));
      ASSERT_TRUE(at && size && whole);
      EXPECT_LE(at->x + size->w, whole->w) << "the units column past the window's edge";
    }
    // Closing unchanged writes nothing over the file read.
    if (c.settings) {
      EXPECT_EQ(close_win(), 0) << label;
      EXPECT_EQ(ts::ReadFile(file), c.settings) << label;
    }
  }
}

// A table chosen while the server is lost is no table without records: a row says why, the
// fault log has it once however long it lasts, and the table fills when the server answers.
TEST_F(Window, ATableThatCannotBeReadSaysWhyAndFillsWhenTheServerAnswers) {
  PtWidget_t* groups = PtTestFind(window_, "Group");
  ASSERT_NE(groups, nullptr);
  const int pumps = PtListItemPos(groups, "PUMPS");
  ASSERT_GT(pumps, 0);
  // The client library looks for a lost server again after 30 seconds: its clock is the test's.
  static uint32_t now = 1000;
  ZarnSetRescanClock([] { return now; });
  struct SystemClockAtEnd {
    ~SystemClockAtEnd() { ZarnSetRescanClock(nullptr); }
  } restore;
  ASSERT_EQ(server_.Halt(), 0);
  PtTestSelect(groups, pumps);
  ASSERT_STREQ(GszGroup, "PUMPS");
  ASSERT_EQ(GnItems, 1);
  const std::string row = GspItemList[0].cells[1].text ? GspItemList[0].cells[1].text : "";
  EXPECT_EQ(row.find("Записи сервера DEMO не показаны: нет связи с сервером"), 0u) << row;
  EXPECT_EQ(FindSelectedItem(0), nullptr);
  // Built again each second while the server is away: told once.
  PtTestWait(2500);
  const std::string log = FaultLines(), told = DgTableFailure();
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(log.find(told), log.rfind(told));
  ASSERT_NE(log.find(told), std::string::npos);
  ASSERT_EQ(server_.Resume(), "");
  now += 31;
  ASSERT_TRUE(PtTestWaitUntil([] { return GnItems > 1; }, 20000)) << Cp866ToUtf8(DgTableFailure());
  EXPECT_STREQ(DgTableFailure(), "");
  UpdmRecNode* first = FindSelectedItem(1);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->group, "PUMPS");
  EXPECT_STREQ(PtTestText(groups), "PUMPS");
}

}  // namespace
