// Control on the demo plant's server, with its simulating I/O server: who may control, what
// reaches the record (a logical state through the I/O server), what the event list records, and
// the refusals (nobody logged in, a barred user, an inhibited point on every control path).
#include "outside/Control/control.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RecordHeader.h"
#include "client/RequestType.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/controls.h"
#include "client/faultlog.h"
#include "client/iosmgr.h"
#include "client/numtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "client/valproc.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/other_server.h"

namespace {

namespace ts = dovrel::test;

constexpr const char* kServer = "DEMO";

// Characters of a UTF-8 text.
size_t Letters(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

UserRecord User(const char* name, const char* password, uint32_t functions) {
  UserRecord user{};
  snprintf(user.name, sizeof user.name, "%s", name);
  snprintf(user.password, sizeof user.password, "%s", password);
  memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
  user.functions = functions;
  return user;
}

std::string Cp866(const char* utf8) {
  std::vector<char> out(strlen(utf8) + 1);
  unc_to_cp866(utf8, out.data(), int(out.size()));
  return out.data();
}

// What the boxes said, and the value the value box gets.
std::vector<std::string> gBoxes;
// Of each box: the name of the window it was told over ("" none) and what that window's value
// field held then.
std::vector<std::string> gBoxOwners, gTypedUnderBox;
std::string gTyped;
// Typed in turn each time the value box asks, before gTyped.
std::vector<std::string> gTypings;
std::string gHint;
// Done once while the value box stands, before it is answered; when it answers the box itself
// it sets gAnswered, and nothing more is typed that time.
std::function<void()> gWhileAsking;
bool gAnswered = false;
// The value is typed and the field left with Tab; the box, seen again still standing, is
// cancelled.
bool gTabThenCancel = false;
bool gTabbed = false, gStoodAfterTab = false;

// The time stamp of a numeric record's last write.
double Stamp(int index) {
  std::vector<uint8_t> head(kRecordHeaderSize, 0);
  uint16_t at = uint16_t(index);
  EXPECT_EQ(CSReadRecord(kServer, nullptr, 1, nullptr, int(head.size()), &at, head.data()), index);
  double t;
  std::memcpy(&t, head.data() + RecHead::TimeStamp, 8);
  return t;
}

int AnswerWindows(void*, unsigned) {
  // A click processes events, this timer's too: a box still up inside it is not answered twice.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (message && PtTestIsVisible(message)) {  // a box closed is findable until it is gone
    gBoxes.push_back(PtTestText(message));
    PtWidget_t* over = PtWidgetParent(PtGetWindow(message));
    over = over ? PtGetWindow(over) : nullptr;
    gBoxOwners.push_back(over && ApName(over) ? ApName(over) : "");
    PtWidget_t* field = over ? ApGetWidgetPtr(over, "value") : nullptr;
    gTypedUnderBox.push_back(field ? PtTestText(field) : "");
    PtTestClick(PtTestFind(PtGetWindow(message), "btn1"));
    return Pt_CONTINUE;
  }
  PtWidget_t* value = PtTestFind(nullptr, "value");
  if (value && PtTestIsVisible(value)) {
    PtWidget_t* window = PtGetWindow(value);
    gHint = PtTestText(PtTestFind(window, "hint"));
    gHint += " | " + std::string(PtTestText(PtTestFind(window, "point")));
    for (const char* button : {"ОК", "Отмена"})
      if (PtTestFind(window, button)) gHint += std::string(" | ") + button;
    if (gWhileAsking) {
      std::function<void()> once = std::move(gWhileAsking);
      gWhileAsking = nullptr;
      once();
      if (gAnswered) {
        gAnswered = false;
        return Pt_CONTINUE;
      }
    }
    if (gTabThenCancel) {
      if (!gTabbed) {
        gTabbed = true;
        PtTestType(value, gTyped.c_str());
        PtTestKey(value, Pk_Tab, 0);
        return Pt_CONTINUE;
      }
      gStoodAfterTab = true;
      PtTestClick(PtTestFind(window, "cancel"));
      return Pt_CONTINUE;
    }
    std::string typed = gTyped;
    if (!gTypings.empty()) typed = gTypings.front(), gTypings.erase(gTypings.begin());
    PtTestKey(value, 'a', Pk_KM_Ctrl);  // over what the field holds
    PtTestType(value, typed.c_str());
    PtTestClick(PtTestFind(window, "ok"));
  }
  return Pt_CONTINUE;
}

class ControlOnThePlant : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"Zarn", "DemoPlant", "IOSim"})
      if (access(ts::BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
    conf_ = tmp_ / "conf";
    mvr_ = tmp_ / "mvr";
    for (const std::string& d : {conf_, conf_ + "/System", conf_ + "/Database", conf_ + "/Events",
                                 conf_ + "/History", mvr_, mvr_ + "/default"})
      mkdir(d.c_str(), 0755);
    ASSERT_EQ(symlink(DOVREL_BIN_DIR, (mvr_ + "/bin").c_str()), 0);
    // The server starts its I/O servers from the installation's IOServers directory.
    mkdir((mvr_ + "/IOServers").c_str(), 0755);
    ASSERT_EQ(symlink(ts::BinPath("IOSim").c_str(), (mvr_ + "/IOServers/IOSim").c_str()), 0);
    const std::string demo = std::string(DOVREL_SOURCE_DIR) + "/demo/";
    for (const char* f : {"RecTypes.dat", "Numeric.rfd", "Logical.rfd", "Text.rfd",
                          "Accumulator.rfd", "Status.rfd", "SrvrMessages", "GUIMessages",
                          "UserTypes.dat"})
      ts::WriteFile(mvr_ + "/default/" + f, ts::ReadFile(demo + "install/default/" + f));
    // The demo plant and a text point that its simulating I/O server serves.
    const std::string plant = tmp_ / "plant.txt";
    ts::WriteFile(plant, ts::ReadFile(demo + "plant.txt") +
                             "group ORDERS\nS ORDER desc=\"Shift order\" text=none ios=1\n");
    ts::Child build(ts::BinPath("DemoPlant"), {"build", mvr_ + "/default", conf_ + "/Database",
                                               kServer, plant});
    ASSERT_EQ(build.Wait(20000), 0);
    env_ = {std::string("SRVRNAME=") + kServer, std::string("SRVRLIST=") + kServer + ",[1]/net/node1",
            "CONFPATH=" + conf_, "MVRPATH=" + mvr_, "MVRNODE=1", "DOVREL_NODENAME=node1"};
    ts::SetEnvironment(env_);
    ZarnPathsReset();
    ZarnServerListReset();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir((mvr_ + "/bin").c_str()), 0);
    zarn_ = ts::Child(ts::BinPath("Zarn"), {"-d"}, env_);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_TRUE(ts::WaitForName(std::string("MRTDBS/") + kServer, 30000));
    ASSERT_TRUE(ts::WaitUntil([] { return DefaultServerAttach(64000) != nullptr; }, 20000));
    int level = 0;
    ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);  // no users yet: everyone is 240
    UserRecord chief = User("chief", "c1", 0);
    UserRecord oper = User("oper", "o1", 0);
    UserRecord barred = User("barred", "b1", kUserBarControls);
    ASSERT_EQ(AddUserAM(&chief, 240, nullptr), 1);
    ASSERT_EQ(AddUserAM(&oper, 16, nullptr), 1);
    ASSERT_EQ(AddUserAM(&barred, 16, nullptr), 1);
    ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
    ASSERT_EQ(PtInit("control_test"), 0);
    ASSERT_EQ(AlarmsRegister(kServer, 0, 0), 0);
    // The I/O server the server starts has its queue once a control is taken.
    ASSERT_TRUE(ts::WaitUntil([] {
      return ExecInfoIOS(kServer, CTRL_KIND_LOGICAL, Index("PUMPS", 2, "PUMP2"), 206, nullptr) == 1;
    }, 30000));
    gBoxes.clear();
    gBoxOwners.clear();
    gTypedUnderBox.clear();
    gTypings.clear();
    gTyped.clear();
    gHint.clear();
    gWhileAsking = nullptr;
    gAnswered = false;
    gTabThenCancel = gTabbed = gStoodAfterTab = false;
    timer_ = PtAppAddTimer(30, 30, AnswerWindows, nullptr);
  }
  void TearDown() override {
    if (timer_) PtAppRemoveTimer(timer_);
  }

  static int Index(const char* group, int type, const char* record) {
    return int(CSGetIndex(kServer, group, type, record) & 0xFFFF);
  }
  // Control as PanelView starts it (arguments after the program name).
  int Control(std::vector<std::string> args) {
    args.insert(args.begin(), "Control");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int status = ControlRun(int(args.size()), argv.data());
    GszAppName = "control_test";
    return status;
  }
  bool As(const char* user, const char* password) {
    int level = 0;
    return LoginAM(user, password, 0, &level, nullptr) == 1;
  }
  // The events the server listed since the last call.
  std::vector<AlarmEventRecord> NewEvents() {
    std::vector<AlarmEventRecord> out;
    std::vector<uint8_t> reply(62000);
    ServerListEntry* entry = ZarnServerLoc(kServer);
    if (!entry) return out;
    _SetHeader(REQ_ALARM_READ, getnid(), 20, 0);
    if (ZARN_MsgSend(entry, GvpMessageBuffer, reply.data(), 20, int(reply.size())) != 0)
      return out;
    int header = DbGetU16(reply.data(), DBMSG_OFF_HEADER_SIZE);
    int count = DbGetI16(reply.data(), 18);
    for (int i = 0; i < count && header + (i + 1) * int(kAlarmEventRecordSize) <= 62000; ++i) {
      AlarmEventRecord r;
      DecodeAlarmEvent(reply.data() + header + size_t(i) * kAlarmEventRecordSize, r);
      out.push_back(r);
    }
    return out;
  }
  // The operator events for a record among the new events: "user=value" each.
  std::vector<std::string> Controls(const char* record) {
    std::vector<std::string> found;
    for (const AlarmEventRecord& e : NewEvents())
      if (e.kind == AlarmKind::OperatorEvent && std::string(e.body.op.record) == record)
        found.push_back(std::string(e.body.op.user) + "=" + e.body.op.value);
    return found;
  }
  double SetPoint() { return ReadNumeric(kServer, Index("BOILER", 1, "TEMP_SP")); }
  int Pump2() { return ReadLogical(kServer, Index("PUMPS", 2, "PUMP2")); }
  // Lockout's inhibit of TEMP_SP with its reason record.
  void Inhibit(const char* reason) {
    ASSERT_EQ(HeaderBits(kServer, Index("BOILER", 1, "TEMP_SP"), 4, 1), 1);
    std::vector<uint8_t> text(592, 0);
    std::snprintf(reinterpret_cast<char*>(text.data() + TextRec::Value), 201, "%s",
                  Cp866(reason).c_str());
    ASSERT_EQ(CSQuery(REQ_WRITE_RECORD, kServer, "BOILER", RecType::Text, "1-TEMP_SP", nullptr,
                      nullptr, int(text.size()), text.data()),
              1);
  }

  ts::RunDir run_;
  ts::TempDir tmp_;
  std::string conf_, mvr_;
  std::vector<std::string> env_;
  ts::Child zarn_;
  unsigned timer_ = 0;
};

TEST_F(ControlOnThePlant, NobodyLoggedInOrABarredUserSendsNothing) {
  const double before = SetPoint();
  NewEvents();
  for (const char* user : {"", "barred"}) {
    SCOPED_TRACE(user);
    if (*user) ASSERT_TRUE(As(user, "b1"));
    gBoxes.clear();
    EXPECT_EQ(Control({"-D", kServer, "-G", "BOILER", "-R", "TEMP_SP", "-T", "1", "-V", "90",
                       "-S1"}),
              kControlRefused);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(gBoxes[0].find(*user ? "запрещено пользователю barred" : "нет пользователя"),
              std::string::npos)
        << gBoxes[0];
    EXPECT_NEAR(SetPoint(), before, 1);
    EXPECT_TRUE(Controls("TEMP_SP").empty());
  }
  EXPECT_NE(ts::ReadFile(conf_ + "/System/FaultLog.dat").find("Control"), std::string::npos);
}

// The rights are those of the user in force when the value is sent, not when the box opened.
TEST_F(ControlOnThePlant, TheUserInForceWhenTheValueIsSentDecides) {
  ASSERT_TRUE(As("oper", "o1"));
  const double before = SetPoint();
  NewEvents();
  gTyped = "91";
  gWhileAsking = [] {
    int level = 0;
    LogoutAM(&level, 0, nullptr);
  };
  EXPECT_EQ(Control({"-D", kServer, "-G", "BOILER", "-R", "TEMP_SP", "-T", "1"}),
            kControlRefused);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("нет пользователя"), std::string::npos) << gBoxes[0];
  EXPECT_TRUE(Controls("TEMP_SP").empty());
  EXPECT_NEAR(SetPoint(), before, 1);

  ASSERT_TRUE(As("oper", "o1"));
  gBoxes.clear();
  gWhileAsking = [this] { ASSERT_TRUE(As("barred", "b1")); };
  EXPECT_EQ(Control({"-D", kServer, "-G", "BOILER", "-R", "TEMP_SP", "-T", "1"}),
            kControlRefused);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("запрещено пользователю barred"), std::string::npos) << gBoxes[0];

  ASSERT_TRUE(As("oper", "o1"));
  gWhileAsking = [this] { ASSERT_TRUE(As("chief", "c1")); };
  EXPECT_EQ(Control({"-D", kServer, "-G", "BOILER", "-R", "TEMP_SP", "-T", "1"}), kControlDone);
  EXPECT_EQ(Controls("TEMP_SP"), std::vector<std::string>{"chief=91.0"});
}

// A control on another server's point is judged by that server's bar where it holds the user,
// else by his own server's, his level being his own server's. Held there and barred there alone
// (clerk): refused, nothing queued; not held there and barred at home (eng): refused; held there
// and let through there though barred at home (op): the control reaches the point's I/O server.
TEST_F(ControlOnThePlant, AControlOnAnotherServersPointIsJudgedByThatServersBar) {
  ASSERT_TRUE(As("chief", "c1"));
  OtherServer other;
  ASSERT_EQ(other.Start(DOVREL_SOURCE_DIR,
                        "group KEPT\nN K1 desc=\"Kept\" value=1 eu=0,100 prec=1 ios=7\n"),
            "");
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, OtherServer::kName), 1);  // no users there yet
  const struct {
    const char* name;
    const char* server;
    uint32_t bits;
  } users[] = {{"clerk", kServer, 0},
               {"clerk", OtherServer::kName, kUserBarControls},
               {"eng", kServer, kUserBarControls},
               {"op", kServer, kUserBarControls},
               {"op", OtherServer::kName, 0}};
  for (const auto& x : users) {
    UserRecord u = User(x.name, "pw", x.bits);
    ASSERT_EQ(AddUserAM(&u, 16, x.server), 1) << x.name << " " << x.server;
  }
  // The point's I/O server on OTHER: its queue takes the control that passes.
  IOSConfigRecord ios{};
  ios.id = 7;
  std::strcpy(ios.program, "IOSim");
  ASSERT_EQ(WriteIOServerInfo(7, &ios, OtherServer::kName), 1);
  ASSERT_NE(IOServerAttachCtrlMgr(OtherServer::kName, 7, 10), nullptr);
  const int k1 = int(CSGetIndex(OtherServer::kName, "KEPT", 1, "K1") & 0xFFFF);
  ASSERT_GT(k1, 0);
  for (const char* name : {"clerk", "eng", "op"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(As(name, "pw"));
    const bool lets = std::strcmp(name, "op") == 0;
    gBoxes.clear();
    EXPECT_EQ(Control({"-D", OtherServer::kName, "-G", "KEPT", "-R", "K1", "-T", "1", "-V", "5"}),
              lets ? kControlDone : kControlRefused);
    EXPECT_EQ(gBoxes, std::vector<std::string>(
                          lets ? 0 : 1, "Управление запрещено пользователю " + std::string(name) + "."));
    std::vector<uint8_t> queued(400, 0);
    void* got = GetControl(queued.data(), int(queued.size()));
    EXPECT_EQ(got != nullptr, lets);
    if (got) EXPECT_EQ(DbGetU16(static_cast<uint8_t*>(got), 18), k1);
  }
  IOServerDetachCtrlMgr();
}

// Leaving the value field (Tab towards the buttons) sends nothing and keeps the box: only
// Enter in the field or "ОК" sends.
TEST_F(ControlOnThePlant, TabOutOfTheValueSendsNothing) {
  ASSERT_TRUE(As("oper", "o1"));
  const double before = SetPoint();
  NewEvents();
  gTyped = "64";
  gTabThenCancel = true;
  EXPECT_EQ(Control({"-D", kServer, "-G", "BOILER", "-R", "TEMP_SP", "-T", "1"}),
            kControlRefused);
  EXPECT_TRUE(gTabbed);
  EXPECT_TRUE(gStoodAfterTab) << "the box closed as the field was left";
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_TRUE(Controls("TEMP_SP").empty());
  EXPECT_NEAR(SetPoint(), before, 0.01);
}

TEST_F(ControlOnThePlant, ALogicalStateReachesThePumpThroughTheIOServer) {
  ASSERT_TRUE(As("oper", "o1"));
  ASSERT_EQ(Pump2(), 0);
  NewEvents();
  // As the mimic's "Насос 2" starts it: no value, the box asks.
  gTyped = "1";
  EXPECT_EQ(Control({"-D", kServer, "-G", "PUMPS", "-R", "PUMP2", "-T", "2", "-S1"}),
            kControlDone);
  EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
  EXPECT_NE(gHint.find("Состояния: 0 — Остановлен, 1 — Работает"), std::string::npos) << gHint;
  EXPECT_NE(gHint.find("PUMPS.PUMP2"), std::string::npos) << gHint;
  EXPECT_NE(gHint.find("| ОК | Отмена"), std::string::npos) << gHint;
  EXPECT_TRUE(ts::WaitUntil([&] { return Pump2() == 1; }, 20000));
  EXPECT_EQ(Controls("PUMP2"), std::vector<std::string>{"oper=" + Cp866("Работает")});
  // A state the record does not take is refused in words; a state's name is taken too.
  EXPECT_EQ(Control({"-D", kServer, "-G", "PUMPS", "-R", "PUMP2", "-T", "2", "-V", "2"}),
            kControlRefused);
  ASSERT_EQ(gBoxes.size(), 1u) << gBoxes[0] << "/" << gBoxes[1];
  EXPECT_NE(gBoxes[0].find("от 0 до 1"), std::string::npos) << gBoxes[0];
  const std::string stopped = Cp866("Остановлен");
  EXPECT_EQ(Control({"-D", kServer, "-G", "PUMPS", "-R", "PUMP2", "-T", "2", "-V", stopped}),
            kControlDone);
  EXPECT_TRUE(ts::WaitUntil([&] { return Pump2() == 0; }, 20000));
}

// The event of a control names the user in force and tells the value sent with the record's
// decimals where they tell it as it is (84.0), else with every digit it has.
TEST_F(ControlOnThePlant, EventsNameTheUserInForceWithTheRecordsPrecision) {
  ASSERT_TRUE(As("oper", "o1"));
  NewEvents();
  EXPECT_EQ(Control({"-D", kServer, "-G", "BOILER", "-R", "TEMP_SP", "-T", "1", "-V",
                     "86.054951", "-S1"}),
            kControlDone);
  // Its one decimal would tell another number (86.1): the event keeps every digit sent.
  EXPECT_EQ(Controls("TEMP_SP"), std::vector<std::string>{"oper=86.054951"});
  EXPECT_TRUE(ts::WaitUntil([&] { return std::abs(SetPoint() - 86.054951) < 0.5; }, 20000));
  // A second login at the node takes over: the next control and acknowledgement name it.
  ASSERT_TRUE(As("chief", "c1"));
  EXPECT_EQ(Control({"-D", kServer, "-G", "BOILER", "-R", "TEMP_SP", "-T", "1", "-V", "84"}),
            kControlDone);
  EXPECT_EQ(Controls("TEMP_SP"), std::vector<std::string>{"chief=84.0"});
  // The outlet temperature (no I/O server moves it) beyond its high-high limit, acknowledged.
  const int out = Index("BOILER", 1, "TEMP_OUT");
  const double hot = 130;
  // (The historian of the tree is not running: the head is stored, the feed's answer is not 1.)
  ProcessData(out, RecType::Numeric, 0, 0, &hot, 0);
  ASSERT_EQ(ReadNumeric(kServer, out), 130);
  NewEvents();
  ASSERT_EQ(HeaderBits(kServer, out, 1, 0), 1);
  std::vector<std::string> users;
  for (const AlarmEventRecord& e : NewEvents())
    if (e.kind == AlarmKind::RecordAlarm && std::string(e.body.alarm.record) == "TEMP_OUT")
      users.push_back(e.body.alarm.user);
  EXPECT_EQ(users, std::vector<std::string>{"chief"});
}

// A value typed in the box reaches the plant as the operator meant it, with a decimal point or
// a decimal comma, whatever the machine's locale (the Release tests run under ru_RU.UTF-8); a
// text that is more than a number is refused in words and nothing is sent.
TEST_F(ControlOnThePlant, ATypedValueReachesThePlantAsMeantOrIsRefused) {
  ASSERT_TRUE(As("oper", "o1"));
  NewEvents();
  struct Case {
    const char* typed;
    double sent;     // NAN: refused
    const char* event;
  } cases[] = {{"86,5", 86.5, "oper=86.5"}, {"85.5", 85.5, "oper=85.5"},
               {" 84,75 ", 84.75, "oper=84.75"}, {"12a", NAN, ""}, {"3,5,1", NAN, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    gBoxes.clear();
    gTyped = c.typed;
    const double before = SetPoint();
    // Typed in the box; a refused text comes with the start (the box would ask again).
    const int status = std::isnan(c.sent)
        ? Control({"-D", kServer, "-G", "BOILER", "-R", "TEMP_SP", "-T", "1", "-V", c.typed})
        : Control({"-D", kServer, "-G", "BOILER", "-R", "TEMP_SP", "-T", "1"});
    if (std::isnan(c.sent)) {
      EXPECT_EQ(status, kControlRefused);
      ASSERT_EQ(gBoxes.size(), 1u);
      EXPECT_NE(gBoxes[0].find("Значение должно быть числом"), std::string::npos) << gBoxes[0];
      EXPECT_TRUE(Controls("TEMP_SP").empty());
      EXPECT_EQ(SetPoint(), before);
    } else {
      EXPECT_EQ(status, kControlDone);
      EXPECT_EQ(Controls("TEMP_SP"), std::vector<std::string>{c.event});
      EXPECT_TRUE(ts::WaitUntil([&] { return SetPoint() == c.sent; }, 20000)) << SetPoint();
    }
  }
}

// A value typed in the box that the point does not take is told over the box, which the layer
// keeps over it and places as the box, a point's dialog beside the others: the box still holds
// what was typed, and the value typed over it is sent. A control the server refuses is told over
// the box too.
TEST_F(ControlOnThePlant, ARefusalIsToldOverTheValueBox) {
  ASSERT_TRUE(As("oper", "o1"));
  NewEvents();
  gTypings = {"12a"};
  gTyped = "86,5";
  EXPECT_EQ(Control({"-D", kServer, "-G", "BOILER", "-R", "TEMP_SP", "-T", "1"}), kControlDone);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("Значение должно быть числом"), std::string::npos) << gBoxes[0];
  EXPECT_EQ(gBoxOwners, std::vector<std::string>{"Control"});
  EXPECT_EQ(gTypedUnderBox, std::vector<std::string>{"12a"});
  EXPECT_EQ(Controls("TEMP_SP"), std::vector<std::string>{"oper=86.5"});
  EXPECT_TRUE(ts::WaitUntil([&] { return SetPoint() == 86.5; }, 20000)) << SetPoint();
  // Inhibited while the box stood: the refusal is told over it.
  gBoxes.clear(), gBoxOwners.clear(), gTypedUnderBox.clear();
  gTyped = "70";
  gWhileAsking = [this] { Inhibit("Ремонт"); };
  EXPECT_EQ(Control({"-D", kServer, "-G", "BOILER", "-R", "TEMP_SP", "-T", "1"}), kControlRefused);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("Ремонт"), std::string::npos) << gBoxes[0];
  EXPECT_EQ(gBoxOwners, std::vector<std::string>{"Control"});
  EXPECT_EQ(gTypedUnderBox, std::vector<std::string>{"70"});
  EXPECT_EQ(SetPoint(), 86.5);
}

// A text typed in the box reaches the record whole, in CP866 as the record keeps it; a text
// given longer than a control carries is refused in words, and nothing is sent.
TEST_F(ControlOnThePlant, ATypedTextReachesTheRecordWholeOrIsRefused) {
  ASSERT_TRUE(As("oper", "o1"));
  auto order = [] {
    std::vector<uint8_t> r(592, 0);
    if (CSQuery(REQ_READ_RECORD, kServer, "ORDERS", RecType::Text, "ORDER", nullptr, nullptr,
                int(r.size()), r.data()) != 1)
      return std::string("<unread>");
    return std::string(reinterpret_cast<const char*>(r.data() + TextRec::Value));
  };
  gTyped = "Перейти на ручное управление";
  EXPECT_EQ(Control({"-D", kServer, "-G", "ORDERS", "-R", "ORDER", "-T", "3"}), kControlDone);
  EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
  EXPECT_TRUE(ts::WaitUntil([&] { return order() == Cp866(gTyped.c_str()); }, 20000)) << order();

  // Given longer (the box's field takes no more than a control carries).
  std::string longer;
  for (int i = 0; i < 301; ++i) longer += "я";
  gBoxes.clear();
  EXPECT_EQ(Control({"-D", kServer, "-G", "ORDERS", "-R", "ORDER", "-T", "3", "-V",
                     Cp866(longer.c_str())}),
            kControlRefused);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Текст для точки ORDERS.ORDER не отправлен: он длиннее 300 знаков или в "
                       "нем есть знак вне набора знаков системы.");
  EXPECT_EQ(order(), Cp866("Перейти на ручное управление"));

  // Typed with a character the system's character set has not: told over the box, which keeps
  // it to be mended, and nothing is sent; typed again without it, it is sent once, logged once
  // under the user's name.
  NewEvents();
  gBoxes.clear(), gBoxOwners.clear(), gTypedUnderBox.clear();
  gTypings = {"Цена 5 €"};
  gTyped = "Цена 5 евро";
  EXPECT_EQ(Control({"-D", kServer, "-G", "ORDERS", "-R", "ORDER", "-T", "3"}), kControlDone);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Текст для точки ORDERS.ORDER не отправлен: он длиннее 300 знаков или в "
                       "нем есть знак вне набора знаков системы.");
  EXPECT_EQ(gBoxOwners, std::vector<std::string>{"Control"});
  EXPECT_EQ(gTypedUnderBox, std::vector<std::string>{"Цена 5 €"});
  EXPECT_TRUE(ts::WaitUntil([&] { return order() == Cp866(gTyped.c_str()); }, 20000)) << order();
  EXPECT_EQ(Controls("ORDER"), std::vector<std::string>{"oper=" + Cp866("Цена 5 евро")});
}

// The value box walked as the operator types: its callbacks are those its input raises, and
// what is typed at its field's limits reaches the record whole, read back from the server, or
// is refused in words over the box, which keeps it to be mended. A text point's field takes
// as many characters as a control carries; each text typed begins with "№", which a text
// control does not carry: told, and typed again with "N" for it, it reaches the record whole.
// The value box, its field changed, then left by Отмена, by Escape or by its frame's close: the
// control is not sent (told as cancelled), the record keeps every byte, and the box asked again
// shows what it showed.
TEST_F(ControlOnThePlant, TheValueBoxLeftUnansweredSendsNothing) {
  ASSERT_TRUE(As("oper", "o1"));
  auto record = [] {
    std::vector<uint8_t> r(592, 0);
    if (CSQuery(REQ_READ_RECORD, kServer, "ORDERS", RecType::Text, "ORDER", nullptr, nullptr,
                int(r.size()), r.data()) != 1)
      return std::string("<unread>");
    return std::string(r.begin(), r.end());
  };
  const std::vector<std::string> order = {"-D", kServer, "-G", "ORDERS", "-R", "ORDER", "-T", "3"};
  const std::string before = record();
  for (PtTestLeaving how : PtTestLeavings) {
    SCOPED_TRACE(PtTestLeavingName(how));
    gBoxes.clear();
    std::vector<PtTestField> shown;
    int left = 1;
    gWhileAsking = [&] {
      PtWidget_t* box = PtGetWindow(PtTestFind(nullptr, "value"));
      shown = PtTestReadFields(box);
      EXPECT_EQ(PtTestFillFields(box).size(), 1u);
      left = PtTestLeaveUnsaved(box, how);
      gAnswered = true;
    };
    EXPECT_EQ(Control(order), kControlRefused);
    EXPECT_EQ(left, 0);
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(PtTestJoin(gBoxes), "");
    EXPECT_EQ(PtTestBytesDifference(before, record()), "");
    std::vector<std::string> wrong;
    gWhileAsking = [&] {
      PtWidget_t* box = PtGetWindow(PtTestFind(nullptr, "value"));
      wrong = PtTestCompareFields(box, shown);
      PtTestClick(PtTestFind(box, "cancel"));
      gAnswered = true;
    };
    EXPECT_EQ(Control(order), kControlRefused);
    EXPECT_EQ(PtTestJoin(wrong), "");
  }
}

// A number at a numeric record's limits (a double's largest and smallest, with a decimal comma
// and a point) reaches it whole, one just past them is refused, and the event of the control
// holds the value as a number that fits it, not cut into another.
TEST_F(ControlOnThePlant, TheValueBoxTypedAtItsLimitsReachesTheRecordWholeOrIsRefused) {
  ASSERT_TRUE(As("oper", "o1"));
  auto order = [] {
    std::vector<uint8_t> r(592, 0);
    if (CSQuery(REQ_READ_RECORD, kServer, "ORDERS", RecType::Text, "ORDER", nullptr, nullptr,
                int(r.size()), r.data()) != 1)
      return std::string("<unread>");
    return std::string(reinterpret_cast<const char*>(r.data() + TextRec::Value));
  };
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    gBoxes.clear(), gBoxOwners.clear(), gTypedUnderBox.clear();
    std::vector<PtTestField> typed;
    std::string unraised = "<not asked>", again;
    gTypings.clear();
    // The walk answers the box the first time; told, the operator types the text again with
    // "N" for "№", which the timer types the second time.
    gWhileAsking = [&] {
      PtWidget_t* box = PtGetWindow(PtTestFind(nullptr, "value"));
      unraised = PtTestJoin(PtTestUnraisedCallbacks(box));
      PtTestFillOptions options;
      options.choice = choice;
      options.edit_in_middle = pass.edit_in_middle;
      typed = PtTestFillFields(box, options);
      again = typed.empty() ? "" : typed[0].typed;
      const std::string sign = "№";
      for (size_t at; (at = again.find(sign)) != std::string::npos;) again.replace(at, sign.size(), "N");
      gTyped = again;
      PtTestClick(PtTestFind(box, "ok"));
      gAnswered = true;
    };
    EXPECT_EQ(Control({"-D", kServer, "-G", "ORDERS", "-R", "ORDER", "-T", "3"}), kControlDone);
    EXPECT_EQ(unraised, "");
    ASSERT_EQ(typed.size(), 1u);
    const size_t letters = Letters(typed[0].typed);
    if (choice == PtTestMaximum) EXPECT_EQ(letters, CTRL_TEXT_MAX) << typed[0].typed;
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(gBoxes[0].find("знак вне набора знаков системы"), std::string::npos) << gBoxes[0];
    EXPECT_EQ(gBoxOwners, std::vector<std::string>{"Control"});
    EXPECT_EQ(gTypedUnderBox, std::vector<std::string>{typed[0].typed});
    EXPECT_TRUE(ts::WaitUntil([&] { return order() == Cp866(again.c_str()); }, 20000)) << order();
  }

  NewEvents();
  struct Case {
    const char* typed;
    double sent;               // NAN: refused, and the value after it typed
    const char* event = "";    // the event's value, when the number reads back whole
  } cases[] = {{"1,7976931348623157e308", DBL_MAX},
               // A number the event holds keeps its text; one with a whole part the event holds
               // loses only decimals, and reads back the same.
               {"1234567890123456789", 1234567890123456789.0, "1234567890123456768"},
               {"-12345678901234567,8", -12345678901234567.8, "-12345678901234568.0"},
               {"-1.7976931348623157e308", -DBL_MAX},
               {"4,9406564584124654e-324", DBL_TRUE_MIN},
               {"-4.9406564584124654E-324", -DBL_TRUE_MIN},
               {"1,797693134862316e308", NAN},
               {"-1.797693134862316e308", NAN},
               {"2e-324", NAN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    gBoxes.clear(), gBoxOwners.clear(), gTypedUnderBox.clear();
    gTypings.clear();
    const bool refused = std::isnan(c.sent);
    if (refused) gTypings = {c.typed};
    gTyped = refused ? "85,25" : c.typed;
    const double sent = refused ? 85.25 : c.sent;
    EXPECT_EQ(Control({"-D", kServer, "-G", "BOILER", "-R", "TEMP_SP", "-T", "1"}), kControlDone);
    if (refused) {
      ASSERT_EQ(gBoxes.size(), 1u);
      EXPECT_NE(gBoxes[0].find("Значение должно быть числом"), std::string::npos) << gBoxes[0];
      EXPECT_EQ(gTypedUnderBox, std::vector<std::string>{c.typed});
    } else {
      EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
    }
    EXPECT_TRUE(ts::WaitUntil([&] { return SetPoint() == sent; }, 20000)) << SetPoint();
    std::vector<std::string> events = Controls("TEMP_SP");
    ASSERT_EQ(events.size(), 1u);
    const std::string value = events[0].substr(events[0].find('=') + 1);
    double read = 0;
    ASSERT_TRUE(TextToReal(value, &read)) << value;
    EXPECT_NEAR(read, sent, std::abs(sent) * 1e-9 + 0.05) << value;
    if (*c.event) EXPECT_EQ(value, c.event);
  }
}

// A record type that is no whole number of 1 to 255 is refused in words at the start: "1x" is
// not taken as 1, nor 257 as the byte 1 it would be sent as.
TEST_F(ControlOnThePlant, ARecordTypeThatIsNoWholeNumberInRangeIsRefused) {
  ASSERT_TRUE(As("oper", "o1"));
  NewEvents();
  const double before = SetPoint();
  for (const char* type : {"1x", "1.0", "1,0", "257", "-1", "0", ""}) {
    SCOPED_TRACE(type);
    gBoxes.clear();
    EXPECT_EQ(Control({"-D", kServer, "-G", "BOILER", "-R", "TEMP_SP", "-T", type, "-V", "91"}),
              kControlBadArgs);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], "Тип записи \"" + std::string(type) +
                             "\" не целое число от 1 до 255: управление не выполнено.");
  }
  EXPECT_TRUE(Controls("TEMP_SP").empty());
  EXPECT_EQ(SetPoint(), before);
}

TEST_F(ControlOnThePlant, AnInhibitedPointRefusesControlsOnEveryPathButTakesWrites) {
  ASSERT_TRUE(As("oper", "o1"));
  Inhibit(" Ремонт клапана ");
  const double before = SetPoint();
  NewEvents();
  EXPECT_EQ(Control({"-D", kServer, "-G", "BOILER", "-R", "TEMP_SP", "-T", "1", "-V", "90"}),
            kControlRefused);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("запрещено (запрет управления): Ремонт клапана."), std::string::npos)
      << gBoxes[0];
  // Every program's control goes through the server, which refuses it whoever sends it.
  const int sp = Index("BOILER", 1, "TEMP_SP");
  const double ninety = 90;
  EXPECT_EQ(ExecControl(kServer, CTRL_KIND_NUMERIC, sp, 0, &ninety), CTRL_STATUS_INHIBITED);
  EXPECT_EQ(ExecControl(kServer, CTRL_KIND_NUMERIC, sp, 1, &ninety), CTRL_STATUS_INHIBITED);
  EXPECT_NEAR(SetPoint(), before, 1);
  EXPECT_TRUE(Controls("TEMP_SP").empty());
  char reason[64];
  EXPECT_EQ(ControlInhibitReason(kServer, "BOILER", 1, "TEMP_SP", reason, sizeof reason), 1);
  EXPECT_EQ(std::string(reason), Cp866("Ремонт клапана"));
  // A write is not a control (on the outlet temperature, which no I/O server moves).
  const int out = Index("BOILER", 1, "TEMP_OUT");
  ASSERT_EQ(HeaderBits(kServer, out, 4, 1), 1);
  const double seventy = 70;
  ProcessData(out, RecType::Numeric, 0, 0, &seventy, 0);
  EXPECT_EQ(ReadNumeric(kServer, out), 70);
  // Released, the control goes through.
  ASSERT_EQ(HeaderBits(kServer, sp, 4, 0), 1);
  EXPECT_EQ(Control({"-D", kServer, "-G", "BOILER", "-R", "TEMP_SP", "-T", "1", "-V", "90"}),
            kControlDone);
  EXPECT_TRUE(ts::WaitUntil([&] { return std::abs(SetPoint() - 90) < 0.5; }, 20000));
}

TEST_F(ControlOnThePlant, ASubstitutedValueHoldsWhileTheIOServerWrites) {
  // Dizuvovaz's substitute on the return temperature, which the I/O server moves every second.
  const int in = Index("BOILER", 1, "TEMP_IN");
  uint16_t at = uint16_t(in);
  std::vector<uint8_t> head(kRecordHeaderSize + 8, 0);
  ASSERT_EQ(CSQuery(REQ_READ_RECORD_BY_INDEX_LOCK, kServer, nullptr, 1, nullptr, &at, nullptr,
                    int(kRecordHeaderSize), head.data()),
            1);
  uint32_t flags;
  std::memcpy(&flags, head.data() + RecHead::Flags, 4);
  flags |= RecordFlag::Overwritten;
  std::memcpy(head.data() + RecHead::Flags, &flags, 4);
  const double substitute = 55;
  std::memcpy(head.data() + RecHead::Value, &substitute, 8);
  CSQuery(REQ_WRITE_RECORD_BY_INDEX, kServer, nullptr, 1, nullptr, &at, nullptr,
          int(kRecordHeaderSize), head.data());
  ASSERT_EQ(ReadNumeric(kServer, in), 55);
  // Three writes of the I/O server to the drum pressure later (each a new time stamp, whatever
  // the value), the substitute still stands.
  const int pressure = Index("BOILER", 1, "PRESSURE");
  for (int i = 0; i < 3; ++i) {
    const double was = Stamp(pressure);
    ASSERT_TRUE(ts::WaitUntil([&] { return Stamp(pressure) != was; }, 20000));
  }
  EXPECT_EQ(ReadNumeric(kServer, in), 55);
}

TEST_F(ControlOnThePlant, ASubstitutedValueHoldsWhileTheDemoFieldMoves) {
  // The demo moves the outlet temperature at every look at the plant ("DemoPlant show").
  const int out = Index("BOILER", 1, "TEMP_OUT");
  auto show = [&] {
    ts::Child look(ts::BinPath("DemoPlant"), {"show", kServer}, env_);
    return look.Wait(30000);
  };
  const double twelve = 12;
  ProcessData(out, RecType::Numeric, 0, 0, &twelve, 0);
  ASSERT_EQ(ReadNumeric(kServer, out), 12);
  ASSERT_EQ(show(), 0);
  EXPECT_NE(ReadNumeric(kServer, out), 12);  // moved
  // Substituted with 55 (Dizuvovaz's write: the overwritten flag and the value).
  uint16_t at = uint16_t(out);
  std::vector<uint8_t> head(kRecordHeaderSize + 8, 0);
  ASSERT_EQ(CSQuery(REQ_READ_RECORD_BY_INDEX_LOCK, kServer, nullptr, 1, nullptr, &at, nullptr,
                    int(kRecordHeaderSize), head.data()),
            1);
  uint32_t flags;
  std::memcpy(&flags, head.data() + RecHead::Flags, 4);
  flags |= RecordFlag::Overwritten;
  std::memcpy(head.data() + RecHead::Flags, &flags, 4);
  const double substitute = 55;
  std::memcpy(head.data() + RecHead::Value, &substitute, 8);
  CSQuery(REQ_WRITE_RECORD_BY_INDEX, kServer, nullptr, 1, nullptr, &at, nullptr,
          int(kRecordHeaderSize), head.data());
  const double stamp = Stamp(out);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(show(), 0);
  EXPECT_EQ(ReadNumeric(kServer, out), 55);
  EXPECT_EQ(Stamp(out), stamp);  // no new time stamp either
}

}  // namespace
