// IoStatus on the demo plant's server with a fake I/O server announcing three field buses:
// the rows and their texts and colours, the refresh on the change counter, acknowledge and
// reset, the I/O server choice and the control menus.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "admin/IoStatus/iostatus.h"
#include "client/AlarmEventRecord.h"
#include "client/ByteOrder.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/controls.h"
#include "client/msgtext.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/shownwhole.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"
#include "demo/testing/other_server.h"
#include "demo/testing/users.h"

namespace {

namespace ts = dovrel::test;

struct Exited {
  int status;
};

// The I/O server 5 of the tests, announcing its field buses as an I/O server program does.
struct FakeIOServer {
  static constexpr int kId = 5;
  // To server (null: the default one), the attached server being the same.
  bool Announce(const char* server = nullptr) {
    IOSConfigRecord r{};
    r.id = kId;
    std::strcpy(r.program, "IOSim");
    std::strcpy(r.description, "Fake");
    if (WriteIOServerInfo(kId, &r, server) != 1) return false;
    // Announced A, B, C: the server lists the newest first.
    for (int bus = 1; bus <= 3; ++bus) {
      const char* names[] = {"", "BUS-A", "BUS-B", "BUS-C"};
      if (AddFBToStats(kId, bus, names[bus]) != 1) return false;
    }
    // C: 1000 updates, 990 good, status 0 at the end; B: status 2; A: failed, status 3.
    for (int i = 0; i < 1000; ++i) Update(3, i < 10 ? 0x8003 : 0);
    Update(2, 2);
    Update(1, 0x8000 | 3);
    return true;
  }
  void Update(int bus, int status) { UpdateFBStats(kId, bus, status); }
};

// The IoServer events the server puts in its alarm list, as AlarmBoard reads them.
struct AlarmTap {
  explicit AlarmTap(const char* server = DemoServer::kName) : server_(server) {
    Send(REQ_ALARM_SUBSCRIBE);
  }
  const char* server_;
  std::vector<AlarmEventRecord> Read() {
    std::vector<AlarmEventRecord> out;
    std::vector<std::uint8_t> reply(62000);
    if (!Send(REQ_ALARM_READ, &reply)) return out;
    int header = DbGetU16(reply.data(), DBMSG_OFF_HEADER_SIZE);
    int n = DbGetI16(reply.data(), 18);
    for (int i = 0; i < n; ++i) {
      AlarmEventRecord e;
      std::memcpy(&e, reply.data() + header + size_t(i) * sizeof e, sizeof e);
      if (e.kind == AlarmKind::IoServerEvent) out.push_back(e);
    }
    return out;
  }
  bool Send(int type, std::vector<std::uint8_t>* out = nullptr) {
    std::vector<std::uint8_t> reply(62000);
    ServerListEntry* entry = LocateServer(server_);
    if (!entry) return false;
    _SetHeader(type, getnid_TCP(), 20, 0);
    if (ZARN_MsgSend(entry, GvpMessageBuffer, reply.data(), 20, 62000) != 0) return false;
    if (out) *out = reply;
    return true;
  }
};

// The menu's item chosen by text when a menu comes up (null: close it); whether one came.
struct Operator {
  const char* item = nullptr;
  bool menu_seen = false;
  void (*while_up)() = nullptr;  // done while the menu is up, before the item is chosen
};
Operator gOperator;
std::vector<std::string> gBoxes;

int Answer(void*, unsigned) {
  if (PtWidget_t* message = PtTestFind(nullptr, "message")) {
    PtWidget_t* window = PtGetWindow(message);
    if (std::string(PtGetString(window, Pt_ARG_WINDOW_TITLE)) != "\1") {
      gBoxes.push_back(PtTestText(message));
      PtSetResource(window, Pt_ARG_WINDOW_TITLE, "\1", 0);
      PtTestClick(PtTestFind(window, "btn1"));
    }
  }
  PtWidget_t* base = PtTestFind(nullptr, "base");
  if (!base) return Pt_CONTINUE;
  for (PtWidget_t* top = PtWidgetFamily(base, nullptr); top; top = PtWidgetFamily(base, top)) {
    if (PtWidgetClass(top) != PtMenu || !PtMenuIsUp(top)) continue;
    gOperator.menu_seen = true;
    if (gOperator.while_up) gOperator.while_up();
    for (PtWidget_t* i = PtWidgetFamily(top, nullptr); i; i = PtWidgetFamily(top, i))
      if (PtWidgetClass(i) == PtLabel && gOperator.item &&
          std::string(PtTestText(i)).find(gOperator.item) != std::string::npos) {
        PtTestClick(i);
        return Pt_CONTINUE;
      }
    PtTestKey(top, Pk_Escape, 0);
  }
  return Pt_CONTINUE;
}

std::string Utf8Msg(int number) {
  char utf8[512];
  cp866_to_unc(GetMsg(number, nullptr), utf8, sizeof utf8);
  return utf8;
}

class IoStat : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem = server_.Start(DOVREL_SOURCE_DIR, tree_.path());
    if (problem.find("not built") != std::string::npos) GTEST_SKIP() << problem;
    ASSERT_EQ(problem, "");
    ASSERT_TRUE(fake_.Announce());
    ASSERT_EQ(PtInit("iostatus_test"), 0);
    GIoStatusExit = [](int status) { throw Exited{status}; };
    gBoxes.clear();
    gOperator = {};
    timer_ = PtAppAddTimer(30, 30, Answer, nullptr);
  }
  void TearDown() override {
    PtAppRemoveTimer(timer_);
    if (window_) PtDestroyWidget(window_);
  }
  void Open() {
    window_ = IoStatusOpenWindow();
    ASSERT_NE(window_, nullptr);
  }
  std::vector<FieldBusRow*> Rows() {
    std::vector<FieldBusRow*> rows;
    for (FieldBusRow* r = GspRows; r; r = r->next) rows.push_back(r);
    return rows;
  }
  PtWidget_t* W(const char* name) { return ApGetWidgetPtr(window_, name); }
  // Clicks row n (from 0) of the list.
  void ClickRow(int n) {
    PtWidget_t* list = W("IOSList");
    int h = PtGenListFirstItem(list)->size.h;
    PtTestClickAt(list, 40, h * n + h / 2, Ph_BUTTON_SELECT, 1);
    PtTestWait(200);
  }

  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  FakeIOServer fake_;
  unsigned timer_ = 0;
  PtWidget_t* window_ = nullptr;
};

// Made small by the operator, the window keeps its buttons, the headings and the list whole.
TEST_F(IoStat, AWindowMadeSmallKeepsItsButtonsAndList) {
  Open();
  ASSERT_EQ(PtTestWindowResize(window_, 200, 100), 0);
  EXPECT_EQ(ts::CutWidgets(window_), std::vector<std::string>{});
}

TEST_F(IoStat, RowsTextsAndColours) {
  Open();
  std::vector<FieldBusRow*> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_STREQ(rows[0]->text[0], " 05 IOSim       ");
  EXPECT_STREQ(rows[1]->text[0], "");
  EXPECT_STREQ(rows[2]->text[0], "");
  EXPECT_STREQ(rows[0]->text[1], "BUS-C");
  EXPECT_STREQ(rows[2]->text[1], "BUS-A");
  // 1000 updates, 990 good, status 0: its message in its colour.
  EXPECT_STREQ(rows[0]->text[2], "     990");
  EXPECT_STREQ(rows[0]->text[3], "      10");
  EXPECT_STREQ(rows[0]->text[4], " 99.0");
  EXPECT_STREQ(rows[0]->text[5], " 0");
  EXPECT_EQ(rows[0]->text[6], Utf8Msg(28050));
  // The message's green (0x00C000, 2.5:1 on white) darkened, keeping its hue, until it reads
  // (4.5:1) on the list's white (the list makes a selected row read on its bar as it draws it).
  int attribute = 0;
  GetMsg(28050, &attribute);
  EXPECT_EQ(attribute & 0xFFFFFF, 0x00C000);
  const long fill = PtGetLong(W("IOSList"), Pt_ARG_FILL_COLOR);
  for (const DvlListCell& cell : rows[0]->cells) {
    EXPECT_EQ(cell.color, 0x008400);
    EXPECT_GE(DvlContrast(cell.color, int32_t(fill)), 4.5) << std::hex << fill;
  }
  EXPECT_EQ(rows[1]->text[6], Utf8Msg(28052));
  EXPECT_STREQ(rows[1]->text[5], " 2");
  EXPECT_EQ(rows[0]->cells[6].text, rows[0]->text[6]);
}

TEST_F(IoStat, RefreshesOnlyWhenTheCounterMoves) {
  Open();
  std::vector<FieldBusRow*> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  UpdateList();  // the counter as at start: nothing
  for (FieldBusRow* r : rows) std::strcpy(r->text[2], "kept");
  UpdateList();
  EXPECT_STREQ(rows[0]->text[2], "kept");
  fake_.Update(3, 0);  // BUS-C moves
  UpdateList();
  EXPECT_STREQ(rows[0]->text[2], "     991");
  EXPECT_STREQ(rows[1]->text[2], "kept");
  EXPECT_STREQ(rows[2]->text[2], "kept");
  // The timer does the same on its own.
  fake_.Update(2, 2);
  PtTestWait(1500);
  EXPECT_STREQ(rows[1]->text[2], "       2");
}

// A field bus the I/O server announces while the rows are shown comes first in its list and
// moves the others on: the refresh shows every bus under its own name, none left out.
TEST_F(IoStat, ABusAnnouncedLaterIsShownAndNoneIsLeftOut) {
  Open();
  ASSERT_EQ(Rows().size(), 3u);
  ASSERT_EQ(AddFBToStats(FakeIOServer::kId, 4, "BUS-D"), 1);
  fake_.Update(4, 0);
  UpdateList();
  std::vector<FieldBusRow*> rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  const char* names[] = {"BUS-D", "BUS-C", "BUS-B", "BUS-A"};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_STREQ(rows[i]->text[1], names[i]) << i;
    EXPECT_EQ(rows[i]->row, static_cast<int>(i));
  }
  EXPECT_STREQ(rows[0]->text[0], " 05 IOSim       ");
  EXPECT_STREQ(rows[1]->text[0], "");
  EXPECT_STREQ(rows[1]->text[2], "     990");
  EXPECT_EQ(PtGenListItemCount(W("IOSList")), 4);
}

TEST_F(IoStat, AcknowledgeSkipsGoodBusesAndHonoursTheDisableBit) {
  Open();
  AlarmTap tap;
  tap.Read();
  PtTestClick(W("Ack"));
  std::vector<AlarmEventRecord> events = tap.Read();
  std::vector<std::string> buses;
  for (const AlarmEventRecord& e : events)
    if (e.level == 5) buses.push_back(e.body.ioServer.fieldBus);
  EXPECT_EQ(buses, (std::vector<std::string>{"BUS-B", "BUS-A"}));
  // Reset: every bus starts again.
  PtTestClick(W("Reset"));
  for (int position = 0; position < 3; ++position)
    EXPECT_EQ(GetIOSFBData(nullptr, FakeIOServer::kId, position)->updates, 0) << position;
  // A user with the acknowledge disable bit below level 240: refused with 28030.
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  UserRecord user{};
  std::snprintf(user.name, sizeof user.name, "noack");
  std::memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
  LePutU32(&user, offsetof(UserRecord, functions), 0x4);
  ASSERT_EQ(AddUserAM(&user, 200, nullptr), 1);
  ASSERT_EQ(LoginAM("noack", "", 0, &level, nullptr), 1);
  fake_.Update(1, 0x8000 | 3);
  tap.Read();
  PtTestClick(W("Ack"));
  PtTestWait(200);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], Utf8Msg(28030));
  for (const AlarmEventRecord& e : tap.Read()) EXPECT_NE(e.level, 5);
}

// The acknowledge bar that cannot be read (the server does not give the user's record) bars
// too: nothing is acknowledged, and the operator is told why in words.
TEST_F(IoStat, AcknowledgeWithTheBitsUnreadIsRefusedInWords) {
  ASSERT_EQ(server_.Halt(), 0);
  ts::SetEnvironment({"DOVREL_TEST_REFUSE_REQUESTS=106"});
  std::string resumed = server_.Resume(true);
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  ASSERT_EQ(resumed, "");
  ASSERT_TRUE(fake_.Announce());
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  UserRecord user{};
  std::snprintf(user.name, sizeof user.name, "op");
  std::memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
  ASSERT_EQ(AddUserAM(&user, 200, nullptr), 1);
  ASSERT_EQ(LoginAM("op", "", 0, &level, nullptr), 1);
  Open();
  AlarmTap tap;
  tap.Read();
  PtTestClick(W("Ack"));
  PtTestWait(200);
  EXPECT_EQ(gBoxes, std::vector<std::string>{
                        "Права пользователя op не прочитаны с сервера DEMO. Действие запрещено"});
  for (const AlarmEventRecord& e : tap.Read()) EXPECT_NE(e.level, 5);
}

TEST_F(IoStat, ChoosingAnIOServerAndTheServerAgain) {
  Open();
  ASSERT_EQ(Rows().size(), 3u);
  gOperator = {"Fake", false};
  PtTestClick(W("IOSSel"));
  PtTestWait(100);
  EXPECT_TRUE(gOperator.menu_seen);
  EXPECT_EQ(GuCompareId, 5u);
  EXPECT_STREQ(GszIOSPattern, "5: IOSim");
  EXPECT_EQ(Rows().size(), 3u);
  // Another I/O server with a bus of its own: shown only when all are.
  IOSConfigRecord r{};
  r.id = 9;
  std::strcpy(r.program, "IOSim");
  ASSERT_EQ(WriteIOServerInfo(9, &r, nullptr), 1);
  ASSERT_EQ(AddFBToStats(9, 1, "NINE"), 1);
  BuildIOSDataList();
  EXPECT_EQ(Rows().size(), 3u);
  // The server chosen again: all I/O servers.
  PtTestSelect(W("CbxServer"), 1);
  PtTestWait(100);
  EXPECT_EQ(GuCompareId, 0u);
  std::vector<FieldBusRow*> rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_STREQ(rows[3]->text[0], " 09 IOSim       ");
  EXPECT_EQ(std::string(PtTestText(W("IOSSel"))), Utf8Msg(29409));
}

// A server name typed that is no server's (none located, a sign without a code) was taken as
// SRVRNAME's server without a word while the box showed the name typed. Refused once in words
// (Enter, then the focus leaving the box); the server, and the box, stay as they were.
TEST_F(IoStat, AServerNameTypedThatIsNoServersIsRefusedInWords) {
  Open();
  PtWidget_t* box = W("CbxServer");
  ASSERT_NE(box, nullptr);
  const std::string server = GszServer;
  for (const char* typed : {"NOSUCH", "DE«MO"}) {
    SCOPED_TRACE(typed);
    gBoxes.clear();
    PtTestClick(box);
    PtTestKey(box, 'a', Pk_KM_Ctrl);
    PtTestType(box, typed);
    PtTestKey(box, Pk_Return, 0);
    PtTestKey(box, Pk_Tab, 0);
    PtTestWait(100);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].find(typed[2] == 'S' ? Utf8Msg(28192) : Utf8Msg(29580)), 0u) << gBoxes[0];
    EXPECT_EQ(std::string(GszServer), server);
    EXPECT_EQ(std::string(PtTestText(box)), server);
  }
}

TEST_F(IoStat, ControlMenuOfTheIOServerProgram) {
  // The control menu comes from <root>/IOServers/<program>.dial.
  const std::string dir = tree_.path() + "/mvr/IOServers";
  mkdir(dir.c_str(), 0777);
  ASSERT_TRUE(ts::WriteFile(dir + "/IOSim.dial", "Restart|2;"));
  // The I/O server's control queue, which the special controls go to.
  ASSERT_NE(IOServerAttachCtrlMgr(DemoServer::kName, FakeIOServer::kId, 10), nullptr);
  Open();
  gOperator = {"Restart", false};
  gBoxes.clear();
  ClickRow(0);
  EXPECT_TRUE(gOperator.menu_seen);
  EXPECT_TRUE(gBoxes.empty());  // the server took the control
  // The rows built again while the menu is up: the choice still goes to the bus clicked.
  gOperator = {"Restart", false, [] {
                 BuildIOSDataList();
                 DisplayIOSData(0);
               }};
  ClickRow(0);
  EXPECT_TRUE(gOperator.menu_seen);
  // An entry whose tag is no whole number names no action: told, nothing sent in its place.
  for (const char* tag : {"2x", "", "70000", "99999999999"}) {
    ASSERT_TRUE(ts::WriteFile(dir + "/IOSim.dial", std::string("Restart|") + tag + ";"));
    gOperator = {"Restart", false};
    gBoxes.clear();
    ClickRow(0);
    EXPECT_TRUE(gOperator.menu_seen) << tag;
    ASSERT_EQ(gBoxes.size(), 1u) << tag;
    EXPECT_NE(gBoxes[0].find(std::string("\"") + tag + "\""), std::string::npos) << gBoxes[0];
  }
  ASSERT_TRUE(ts::WriteFile(dir + "/IOSim.dial", "Restart|2;"));
  // A program name leaving the directory: no menu.
  IOSConfigRecord* rec = GetIOSData(nullptr, FakeIOServer::kId);
  ASSERT_NE(rec, nullptr);
  std::strcpy(Rows()[0]->program, "../IOSim");
  gOperator = {"Restart", false};
  ClickRow(0);
  EXPECT_FALSE(gOperator.menu_seen);
}

}  // namespace

namespace {

// Reset, acknowledge and a special control go out only for the user in force at the node when
// they are taken: after the opener's logout, and with a user below the control level or barred
// from acknowledging, each is refused with 28030 and nothing reaches the server.
class RightsAtTheAction : public IoStat {};
TEST_F(RightsAtTheAction, IoStatusResetAcknowledgeAndControl) {
  const std::string dir = tree_.path() + "/mvr/IOServers";
  mkdir(dir.c_str(), 0777);
  ASSERT_TRUE(ts::WriteFile(dir + "/IOSim.dial", "Restart|2;"));
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  struct {
    const char* name;
    int level;
    std::uint32_t bits;
  } users[] = {{"eng", 200, 0}, {"viewer", 20, 0x4}};
  for (const auto& x : users) {
    UserRecord user{};
    std::snprintf(user.name, sizeof user.name, "%s", x.name);
    std::memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
    LePutU32(&user, offsetof(UserRecord, functions), x.bits);
    ASSERT_EQ(AddUserAM(&user, x.level, nullptr), 1) << x.name;
  }
  ASSERT_EQ(LoginAM("eng", "", 0, &level, nullptr), 1);
  Open();
  AlarmTap tap;
  tap.Read();
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  for (const char* then : {"", "viewer"}) {
    if (*then) ASSERT_EQ(LoginAM(then, "", 0, &level, nullptr), 1);
    gBoxes.clear();
    GuAccessLevel = 200;  // the level this program had at its start
    PtTestClick(W("Ack"));
    if (!*then) PtTestClick(W("Reset"));  // the viewer may reset
    gOperator = {"Restart", false};
    GuAccessLevel = 200;
    ClickRow(0);
    EXPECT_TRUE(gOperator.menu_seen) << then;
    PtTestWait(200);
    EXPECT_EQ(gBoxes, std::vector<std::string>(*then ? 2 : 3, Utf8Msg(28030))) << then;
    for (const AlarmEventRecord& e : tap.Read()) EXPECT_NE(e.level, 5) << then;
    EXPECT_EQ(GetIOSFBData(nullptr, FakeIOServer::kId, 0)->updates, 1000) << then;
  }
}

}  // namespace

namespace {

// A row click of a user of the control level who logged in at the node after the program
// started (with a lower user) brings the I/O server's control menu, and the control goes out.
TEST_F(RightsAtTheAction, IoStatusControlOfAUserLoggedInSinceTheStart) {
  const std::string dir = tree_.path() + "/mvr/IOServers";
  mkdir(dir.c_str(), 0777);
  ASSERT_TRUE(ts::WriteFile(dir + "/IOSim.dial", "Restart|2;"));
  ASSERT_NE(IOServerAttachCtrlMgr(DemoServer::kName, FakeIOServer::kId, 10), nullptr);
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  for (const char* name : {"viewer", "eng"}) {
    UserRecord user{};
    std::snprintf(user.name, sizeof user.name, "%s", name);
    std::memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
    ASSERT_EQ(AddUserAM(&user, name[0] == 'v' ? 20 : 200, nullptr), 1) << name;
  }
  ASSERT_EQ(LoginAM("viewer", "", 0, &level, nullptr), 1);
  Open();
  ASSERT_EQ(GuAccessLevel, 20);
  ASSERT_EQ(LoginAM("eng", "", 0, &level, nullptr), 1);
  GuAccessLevel = 20;  // the level this program knew: the login was another program's
  gOperator = {"Restart", false};
  gBoxes.clear();
  ClickRow(0);
  EXPECT_TRUE(gOperator.menu_seen);
  PtTestWait(200);
  EXPECT_TRUE(gBoxes.empty());
}

// Another server chosen: its I/O servers are acted on, and judged by that server's bar where it
// holds the user, else by his own server's, as he acts. Held there and barred from acknowledging
// there alone (clerk): refused; not held there and barred at home (eng): refused; held there and
// let through there though barred at home (op): acknowledged. The I/O server's control goes to
// the server shown, not to the default one.
TEST_F(RightsAtTheAction, IoStatusOnAnotherServer) {
  OtherServer other;
  ASSERT_EQ(other.Start(DOVREL_SOURCE_DIR, "group KEPT\nN K1 desc=\"Kept\" value=1 eu=0,100\n"), "");
  ASSERT_GT(SetPrimeServer(OtherServer::kName), 0);
  ASSERT_TRUE(fake_.Announce(OtherServer::kName));  // I/O server 5 of OTHER too
  ASSERT_GT(SetPrimeServer(DemoServer::kName), 0);
  const std::string dir = tree_.path() + "/mvr/IOServers";
  mkdir(dir.c_str(), 0777);
  ASSERT_TRUE(ts::WriteFile(dir + "/IOSim.dial", "Restart|2;"));
  ASSERT_NE(IOServerAttachCtrlMgr(OtherServer::kName, FakeIOServer::kId, 10), nullptr);
  int level = 0;
  for (const char* server : {DemoServer::kName, OtherServer::kName})
    ASSERT_EQ(LoginAM("admin", "", 0, &level, server), 1) << server;
  ASSERT_EQ(AddTestUsers({{"clerk", DemoServer::kName, 0},
                          {"clerk", OtherServer::kName, 0x4},
                          {"eng", DemoServer::kName, 0x4},
                          {"op", DemoServer::kName, 0x4},
                          {"op", OtherServer::kName, 0}}),
            "");
  ASSERT_EQ(LoginAM("op", "", 0, &level, nullptr), 1);
  Open();
  PtWidget_t* box = W("CbxServer");
  PtTestClick(box);
  PtTestKey(box, 'a', Pk_KM_Ctrl);
  PtTestType(box, OtherServer::kName);
  PtTestKey(box, Pk_Return, 0);
  PtTestWait(100);
  ASSERT_STREQ(GszServer, OtherServer::kName);
  ASSERT_EQ(Rows().size(), 3u);
  AlarmTap tap(OtherServer::kName);
  tap.Read();
  for (const char* name : {"clerk", "eng", "op"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(LoginAM(name, "", 0, &level, nullptr), 1);
    const bool lets = std::strcmp(name, "op") == 0;
    gBoxes.clear();
    PtTestClick(W("Ack"));
    PtTestWait(200);
    EXPECT_EQ(gBoxes, std::vector<std::string>(lets ? 0 : 1, Utf8Msg(28030)));
    int acknowledged = 0;
    for (const AlarmEventRecord& e : tap.Read()) acknowledged += e.level == 5;
    EXPECT_EQ(acknowledged, lets ? 2 : 0);
  }
  gOperator = {"Restart", false};
  gBoxes.clear();
  ClickRow(0);
  EXPECT_TRUE(gOperator.menu_seen);
  PtTestWait(200);
  EXPECT_TRUE(gBoxes.empty());  // OTHER took the control
}

// Rows built again are never drawn from the rows they replace (the list reads cells in place):
// a repaint between the build and the display draws no freed row.
TEST_F(IoStat, ARepaintBetweenBuildAndDisplayDrawsNoFreedRow) {
  Open();
  ASSERT_EQ(Rows().size(), 3u);
  PtWidget_t* list = W("IOSList");
  BuildIOSDataList();
  PtDamageWidget(list);
  PtTestWait(100);
  EXPECT_EQ(PtGenListItemCount(list), 0);
  DisplayIOSData(0);
  EXPECT_EQ(PtGenListItemCount(list), 3);
}

// The server lost: the list says in one row that the I/O servers' table is not had (an empty
// list reads as "no I/O servers"), logged once; the server back, its I/O servers are listed.
TEST_F(IoStat, AServerLostIsToldInTheListAndItsIOServersComeBack) {
  Open();
  ASSERT_EQ(Rows().size(), 3u);
  PtWidget_t* list = W("IOSList");
  auto Shown = [&] {
    const DvlListItem* items =
        static_cast<const DvlListItem*>(PtGetData(list, Dvl_ARG_LIST_ITEMS, nullptr));
    return items && PtGenListItemCount(list) == 1 && items[0].cells[0].text
               ? std::string(items[0].cells[0].text)
               : std::string();
  };
  const std::string told =
      "Таблица серверов ввода-вывода сервера DEMO не получена: сервер недоступен или отказал в "
      "запросе";
  ASSERT_EQ(server_.Halt(), 0);
  EXPECT_TRUE(PtTestWaitUntil([&] { return Shown() == told; }, 5000)) << Shown();
  EXPECT_TRUE(Rows().empty());
  PtTestWait(1500);  // read again while still lost: the row stays
  EXPECT_EQ(Shown(), told);
  ASSERT_EQ(server_.Resume(true), "");
  ASSERT_TRUE(fake_.Announce());
  EXPECT_TRUE(PtTestWaitUntil([&] { return PtGenListItemCount(list) == 3; }, 10000));
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_STREQ(Rows()[0]->text[1], "BUS-C");
}

// The I/O servers' table of the server chosen not had after another server's was lost: the
// list says so for the server asked, not for the one lost before, and shows nothing else; no
// reset or acknowledgement goes to the I/O servers of the server shown before, and the I/O
// server selector offers none of them.
TEST_F(IoStat, AFailureAfterAnotherServerIsChosenNamesTheServerAskedAlone) {
  // OTHER answers the attachment; every table request to it fails, as to a server lost.
  ts::Child other(ts::BinPath("zarn_script_server"), {"-n", "OTHER", "-q", "125", "-q", "127"});
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(ts::WaitForName("MRTDBS/OTHER", 10000));
  setenv("SRVRLIST", "DEMO,[1]/net/node1,OTHER,[1]/net/node1", 1);
  ZarnServerListReset();
  ZarnTransportReset();
  ASSERT_NE(ClientServerAttach(64000, DemoServer::kName), nullptr);
  Open();
  ASSERT_EQ(Rows().size(), 3u);
  gOperator = {nullptr, false};  // the selector's menu of DEMO's I/O servers, closed
  PtTestClick(W("IOSSel"));
  PtTestWait(100);
  ASSERT_TRUE(gOperator.menu_seen);
  PtWidget_t* list = W("IOSList");
  auto Shown = [&] {
    std::vector<std::string> texts;
    const auto* items = static_cast<const DvlListItem*>(PtGetData(list, Dvl_ARG_LIST_ITEMS, nullptr));
    for (int i = 0; items && i < PtGenListItemCount(list); ++i)
      for (int c = 0; c < items[i].ncells; ++c)
        if (items[i].cells[c].text && *items[i].cells[c].text) texts.push_back(items[i].cells[c].text);
    return texts;
  };
  auto Told = [](const char* server) {
    return std::vector<std::string>{std::string("Таблица серверов ввода-вывода сервера ") + server +
                                    " не получена: сервер недоступен или отказал в запросе"};
  };
  ASSERT_EQ(server_.Halt(), 0);
  ASSERT_TRUE(PtTestWaitUntil([&] { return Shown() == Told("DEMO"); }, 5000));
  PtTestClick(W("CbxServer"));
  PtTestKey(W("CbxServer"), 'a', Pk_KM_Ctrl);
  PtTestType(W("CbxServer"), "OTHER");
  PtTestKey(W("CbxServer"), Pk_Return, 0);
  PtTestWait(100);
  EXPECT_STREQ(GszServer, "OTHER");
  EXPECT_EQ(Shown(), Told("OTHER"));
  EXPECT_TRUE(Rows().empty());
  gOperator = {nullptr, false};
  PtTestClick(W("IOSSel"));
  PtTestWait(100);
  EXPECT_FALSE(gOperator.menu_seen);
  EXPECT_EQ(Shown(), Told("OTHER"));
}

// Reset, acknowledge and a special control the server does not carry out are told.
TEST_F(IoStat, RequestsTheServerRefusesAreTold) {
  const std::string dir = tree_.path() + "/mvr/IOServers";
  mkdir(dir.c_str(), 0777);
  ASSERT_TRUE(ts::WriteFile(dir + "/IOSim.dial", "Restart|2;"));
  ASSERT_EQ(server_.Halt(), 0);
  ts::SetEnvironment({"DOVREL_TEST_REFUSE_REQUESTS=126,133,210"});
  std::string resumed = server_.Resume(true);
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  ASSERT_EQ(resumed, "");
  ASSERT_TRUE(fake_.Announce());
  Open();
  const std::string told = "Сервер DEMO не выполнил команду для сервера ввода-вывода 5";
  gBoxes.clear();
  PtTestClick(W("Ack"));
  PtTestClick(W("Reset"));
  gOperator = {"Restart", false};
  ClickRow(0);
  EXPECT_TRUE(gOperator.menu_seen);
  PtTestWait(200);
  EXPECT_EQ(gBoxes, std::vector<std::string>(3, told));
  EXPECT_EQ(GetIOSFBData(nullptr, FakeIOServer::kId, 0)->updates, 1000);
}

}  // namespace
