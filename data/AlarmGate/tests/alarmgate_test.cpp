// AlarmGate against the server: the flags a disable and an enable leave, the operator events,
// the password, focus loss and the refusals at start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "client/ByteOrder.h"
#include "client/RecordHeader.h"
#include "client/access.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/transport.h"
#include "data/AlarmGate/alarmgate.h"
#include "data/pointdlg/pointdlg.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/tools/demo_server.h"

namespace {

namespace ts = dovrel::test;
const std::string kSource = DOVREL_SOURCE_DIR;

int gEnded = -2;
void RecordEnd(int status) { gEnded = status; }

std::string gBox;
int AnswerBox(void*, unsigned) {
  if (PtWidget_t* message = PtTestFind(nullptr, "message")) {
    gBox = PtTestText(message);
    PtTestClick(PtTestFind(PtGetWindow(message), "btn1"));
  }
  return Pt_CONTINUE;
}

class Gate : public ::testing::Test {
 protected:
  void SetUp() override {
    problem_ = server_.Start(kSource, tree_.path(), kSource + "/data/pointdlg/tests/plant.txt");
    if (!problem_.empty()) GTEST_SKIP() << problem_;
    char arg0[] = "AlarmGate";
    char* args[] = {arg0, nullptr};
    ApInitialize(1, args);
    PdEndProgram = RecordEnd;
    gEnded = -2;
    gBox.clear();
    timer_ = PtAppAddTimer(30, 30, AnswerBox, nullptr);
  }
  void TearDown() override {
    if (timer_) PtAppRemoveTimer(timer_);
    if (window_) PtDestroyWidget(window_);
  }
  int Start(std::vector<std::string> args) {
    args.insert(args.begin(), "AlarmGate");
    argv_.clear();
    words_ = args;
    for (std::string& a : words_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    QuitOnLostFocus = 1;
    if (!Init(int(words_.size()), argv_.data())) return 0;
    window_ = AgOpenWindow();
    PtTestWait(20);
    return window_ != nullptr;
  }
  void Click(const char* name) { PtTestClick(PtTestFind(window_, name)); }
  std::vector<uint8_t> Record(int type, const char* record) {
    std::vector<uint8_t> r(600);
    CSQuery(6, DemoServer::kName, "PLANT", type, record, nullptr, nullptr, ZarnSizeof(type), r.data());
    return r;
  }
  uint32_t Flags(int type, const char* record) { return LeGetU32(Record(type, record).data(), RecHead::Flags); }
  // Sets and clears flag bits of a record directly.
  void Poke(int type, const char* record, uint32_t set, uint32_t clear) {
    uint16_t index = uint16_t(CSGetIndex(DemoServer::kName, "PLANT", type, record) & 0xFFFF);
    uint8_t head[68];
    ASSERT_EQ(CSQuery(11, DemoServer::kName, nullptr, type, nullptr, &index, nullptr, 68, head), 1);
    LePutU32(head, RecHead::Flags, (LeGetU32(head, RecHead::Flags) | set) & ~clear);
    ASSERT_EQ(CSQuery(9, DemoServer::kName, nullptr, type, nullptr, &index, nullptr, 68, head), 1);
  }
  // The actions of the operator events in the event files so far.
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    char day[16];
    std::time_t now = std::time(nullptr);
    std::strftime(day, sizeof day, "%y%m%d", std::localtime(&now));
    std::string file = ts::ReadFile(std::string(EventDataPath()) + "/" + day);
    for (size_t at = 0; at + sizeof(AlarmEventRecord) <= file.size(); at += sizeof(AlarmEventRecord)) {
      AlarmEventRecord e;
      std::memcpy(&e, file.data() + at, sizeof e);
      if (e.kind == AlarmKind::OperatorEvent)
        out.push_back(std::string(e.body.op.record) + ":" + e.body.op.action);
    }
    return out;
  }
  bool EventSeen(const std::string& record, int text) {
    const std::string want = record + ":" + GetMsg(text, nullptr);
    return ts::WaitUntil([&] {
      for (const std::string& e : Events())
        if (e == want) return true;
      return false;
    }, 5000);
  }
  std::string FaultLines() { return ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat"); }

  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  std::string problem_;
  std::vector<std::string> words_;
  std::vector<char*> argv_;
  PtWidget_t* window_ = nullptr;
  unsigned timer_ = 0;
};

TEST_F(Gate, DisableAndEnableANumericPoint) {
  Poke(1, "LEVEL", 0x02 | 0x04 | 0x01000000 | 0x40000000, 0);
  ASSERT_EQ(Start({"-G", "PLANT", "-R", "LEVEL"}), 1);  // the default server, type 1
  EXPECT_TRUE(PtTestIsSet(PtTestFind(window_, "ENABLE")));
  EXPECT_STREQ(PtTestText(PtTestFind(window_, "Type")), "Числовая");
  Click("DISABLE");
  Click("Apply");
  EXPECT_EQ(gEnded, 0);
  auto r = Record(1, "LEVEL");
  const uint32_t f = LeGetU32(r.data(), RecHead::Flags);
  EXPECT_NE(f & 0x10, 0u);  // (0x01, the event to report, the server takes at once)
  EXPECT_EQ(f & (0x02 | 0x04 | 0x3F000000 | 0x40000000), 0u);
  EXPECT_EQ(LeGetU32(r.data(), RecHead::Colour), LeGetU32(r.data(), RECFIELD_NORMAL_COLOUR));
  EXPECT_TRUE(EventSeen("LEVEL", 28920));

  PtDestroyWidget(window_);
  window_ = nullptr;
  gEnded = -2;
  ASSERT_EQ(Start({"-D", "DEMO", "-G", "PLANT", "-R", "LEVEL", "-T", "1"}), 1);
  EXPECT_TRUE(PtTestIsSet(PtTestFind(window_, "DISABLE")));
  Click("ENABLE");
  Click("Apply");
  EXPECT_EQ(gEnded, 0);
  EXPECT_EQ(Flags(1, "LEVEL") & 0x10, 0u);
  EXPECT_TRUE(EventSeen("LEVEL", 28921));
}

TEST_F(Gate, UntouchedAndTextPointsKeepTheirState) {
  Poke(2, "PUMP", 0x10, 0);
  ASSERT_EQ(Start({"-G", "PLANT", "-R", "PUMP", "-T", "2"}), 1);
  Click("Apply");  // the pending choice is the point's state: disabled
  EXPECT_EQ(gEnded, 0);
  EXPECT_NE(Flags(2, "PUMP") & 0x10, 0u);
  EXPECT_TRUE(EventSeen("PUMP", 28920));

  PtDestroyWidget(window_);
  window_ = nullptr;
  const uint32_t before = Flags(3, "NOTE");
  ASSERT_EQ(Start({"-G", "PLANT", "-R", "NOTE", "-T", "3"}), 1);
  Click("DISABLE");
  Click("Apply");
  EXPECT_EQ(Flags(3, "NOTE"), before);
  EXPECT_TRUE(EventSeen("NOTE", 28920));
}

TEST_F(Gate, PasswordAndFocusLoss) {
  ASSERT_EQ(Start({"-G", "PLANT", "-R", "LEVEL", "-P", "secret"}), 1);
  // The password left the argument vector at once.
  for (char* a : argv_)
    if (a) EXPECT_EQ(std::string(a).find("secret"), std::string::npos);
  Click("DISABLE");
  Click("Apply");  // empty
  EXPECT_EQ(gBox, "Неверный пароль");
  EXPECT_EQ(gEnded, -2);
  gBox.clear();
  PtWidget_t* field = PtTestFind(window_, "password");
  PtTestType(field, "secrex");
  EXPECT_STREQ(PtTestText(field), "******");
  Click("Apply");
  EXPECT_EQ(gBox, "Неверный пароль");
  EXPECT_EQ(Flags(1, "LEVEL") & 0x10, 0u);
  PtTestType(field, "secret");
  Click("Apply");
  EXPECT_EQ(gEnded, 0);
  EXPECT_NE(Flags(1, "LEVEL") & 0x10, 0u);

  PtDestroyWidget(window_);
  window_ = nullptr;
  gEnded = -2;
  ASSERT_EQ(Start({"-G", "PLANT", "-R", "LEVEL", "-X"}), 1);
  PtTestWindowEvent(window_, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_EQ(gEnded, -2);
  PtDestroyWidget(window_);
  window_ = nullptr;
  ASSERT_EQ(Start({"-G", "PLANT", "-R", "LEVEL"}), 1);
  PtTestWindowEvent(window_, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_EQ(gEnded, 0);
}

TEST_F(Gate, RefusalsAtStart) {
  EXPECT_EQ(Start({"-G", "PLANT", "-R", "NOWHERE"}), 0);
  EXPECT_EQ(gEnded, -1);
  EXPECT_EQ(window_, nullptr);
  EXPECT_NE(FaultLines().find("(DEMO->PLANT->1->NOWHERE)"), std::string::npos);

  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, DemoServer::kName), 1);
  struct {
    const char* name;
    int level;
    uint32_t bits;
  } users[] = {{"viewer", 16, 0}, {"op", 0x40, 0x02}, {"chief", 0xF0, 0x02}};
  for (const auto& x : users) {
    UserRecord u{};
    std::snprintf(u.name, sizeof u.name, "%s", x.name);
    std::snprintf(u.password, sizeof u.password, "pw");
    u.level = uint8_t(x.level);
    std::memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
    u.functions = x.bits;
    ASSERT_EQ(AddUserAM(&u, x.level, DemoServer::kName), 1) << x.name;
  }
  for (const char* who : {"viewer", "op"}) {
    ASSERT_EQ(LoginAM(who, "pw", 0, &level, DemoServer::kName), 1);
    gEnded = -2;
    gBox.clear();
    EXPECT_EQ(Start({"-G", "PLANT", "-R", "LEVEL"}), 0) << who;
    EXPECT_EQ(gEnded, -1) << who;
    EXPECT_EQ(gBox, "Недостаточно прав доступа") << who;
  }
  ASSERT_EQ(LoginAM("chief", "pw", 0, &level, DemoServer::kName), 1);
  gEnded = -2;
  EXPECT_EQ(Start({"-G", "PLANT", "-R", "LEVEL"}), 1);
  EXPECT_EQ(gEnded, -2);
}

}  // namespace
