// Dizuvovaz against the server: the keypad, overwriting numeric, logical and text points and
// removing the overwrite, with their operator events, and the refusals.
#include <gtest/gtest.h>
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
#include "client/codepage.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "data/Dizuvovaz/dizuvovaz.h"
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

class Overwrite : public ::testing::Test {
 protected:
  void SetUp() override {
    problem_ = server_.Start(kSource, tree_.path(), kSource + "/data/pointdlg/tests/plant.txt");
    if (!problem_.empty()) GTEST_SKIP() << problem_;
    char arg0[] = "Dizuvovaz";
    char* args[] = {arg0, nullptr};
    ApInitialize(1, args);
    PdEndProgram = RecordEnd;
    timer_ = PtAppAddTimer(30, 30, AnswerBox, nullptr);
  }
  void TearDown() override {
    if (timer_) PtAppRemoveTimer(timer_);
    if (window_) PtDestroyWidget(window_);
  }
  int Start(const char* record, int type) {
    words_ = {"Dizuvovaz", "-D", "DEMO", "-G", "PLANT", "-R", record, "-T", std::to_string(type)};
    argv_.clear();
    for (std::string& a : words_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    if (window_) PtDestroyWidget(window_);
    window_ = nullptr;
    gEnded = -2;
    gBox.clear();
    if (!Init(int(words_.size()), argv_.data())) return 0;
    window_ = DzOpenWindow();
    PtTestWait(20);
    return window_ != nullptr;
  }
  std::vector<uint8_t> Record(int type, const char* record) {
    std::vector<uint8_t> r(600);
    CSQuery(6, DemoServer::kName, "PLANT", type, record, nullptr, nullptr, ZarnSizeof(type), r.data());
    return r;
  }
  uint32_t Flags(int type, const char* record) { return LeGetU32(Record(type, record).data(), RecHead::Flags); }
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
        out.push_back(std::string(e.body.op.record) + ":" + e.body.op.action + ":" + e.body.op.value);
    }
    return out;
  }
  bool EventSeen(const std::string& record, int text, const std::string& value) {
    const std::string want = record + ":" + GetMsg(text, nullptr) + ":" + value;
    return ts::WaitUntil([&] {
      for (const std::string& e : Events())
        if (e == want) return true;
      return false;
    }, 5000);
  }
  PtWidget_t* Find(const char* name) { return PtTestFind(window_, name); }

  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  std::string problem_;
  std::vector<std::string> words_;
  std::vector<char*> argv_;
  PtWidget_t* window_ = nullptr;
  unsigned timer_ = 0;
};

TEST_F(Overwrite, KeypadSequences) {
  ASSERT_EQ(Start("LEVEL", 1), 1);
  auto rec = Record(1, "LEVEL");
  const double low = LeGetF64(rec.data(), 328), high = LeGetF64(rec.data(), 336);
  struct Case {
    const char* keys;
    double value;
    const char* entry;
  } cases[] = {
      {"123", 123, "123"},      {"1.5", 1.5, "1.5"},  {"12C", 0, "0"},   {"5M", -5, "-5"},
      {"5MM", 5, "5"},          {"CM", 0, "0"},       {"1234567890123", 123456789012, "123456789012"},
  };
  for (const Case& c : cases) {
    KeypadKey('C');
    for (const char* k = c.keys; *k; ++k) KeypadKey(*k);
    EXPECT_DOUBLE_EQ(GdEnteredValue, c.value) << c.keys;
    EXPECT_STREQ(PtTestText(Find("NUMBER")), c.entry) << c.keys;
  }
  // "E" holds the value to the record's limits.
  KeypadKey('C');
  for (const char* k = "99999E"; *k; ++k) KeypadKey(*k);
  EXPECT_DOUBLE_EQ(GdEnteredValue, high > low ? high : low);
  EXPECT_STREQ(PtTestText(Find("NUMBER")), "");
  // The keys of the keypad reach it.
  KeypadKey('C');
  PtTestClick(Find("B7"));
  PtTestClick(Find("BDOT"));
  PtTestClick(Find("B5"));
  EXPECT_DOUBLE_EQ(GdEnteredValue, 7.5);
}

TEST_F(Overwrite, NumericOverwriteAndRemove) {
  EXPECT_EQ(Start("LEVEL", 1), 1);
  EXPECT_STREQ(PtTestText(Find("CurrValue")), "42.5");
  for (const char* k = "123"; *k; ++k) KeypadKey(*k);  // beyond the limits: written as typed
  PtTestClick(Find("DoDizuvovaz"));
  EXPECT_EQ(gEnded, 0);
  auto r = Record(1, "LEVEL");
  EXPECT_NE(LeGetU32(r.data(), RecHead::Flags) & 0x40, 0u);
  EXPECT_EQ(LeGetU32(r.data(), RecHead::Colour), 255u);
  EXPECT_DOUBLE_EQ(LeGetF64(r.data(), RecHead::Value), 123);
  EXPECT_TRUE(EventSeen("LEVEL", 28926, "123.000000"));

  ASSERT_EQ(Start("LEVEL", 1), 1);
  EXPECT_STREQ(PtTestText(Find("DoDizuvovaz")), "Изменить");
  PtTestClick(Find("Remove"));
  EXPECT_EQ(gEnded, 0);
  r = Record(1, "LEVEL");
  EXPECT_EQ(LeGetU32(r.data(), RecHead::Flags) & 0x40, 0u);
  EXPECT_EQ(LeGetU32(r.data(), RecHead::Colour), LeGetU32(r.data(), RECFIELD_NORMAL_COLOUR));
  EXPECT_TRUE(EventSeen("LEVEL", 28925, ""));

  // Remove on a point that is not overwritten: nothing is written or logged.
  const size_t events = Events().size();
  const double stamp = LeGetF64(Record(1, "LEVEL").data(), RecHead::TimeStamp);
  ASSERT_EQ(Start("LEVEL", 1), 1);
  PtTestClick(Find("Remove"));
  EXPECT_EQ(gEnded, 0);
  PtTestWait(1500);
  EXPECT_EQ(Events().size(), events);
  EXPECT_DOUBLE_EQ(LeGetF64(Record(1, "LEVEL").data(), RecHead::TimeStamp), stamp);
}

TEST_F(Overwrite, LogicalButtonsAndTheSameState) {
  ASSERT_EQ(Start("PUMP", 2), 1);
  EXPECT_STREQ(PtTestText(Find("L0")), "Stopped");
  EXPECT_STREQ(PtTestText(Find("L1")), "Running");
  for (const char* gone : {"L2", "L3", "L4", "L7"}) EXPECT_EQ(ApGetWidgetPtr(window_, gone), nullptr) << gone;
  EXPECT_STREQ(PtTestText(Find("CurrValue")), "Running");
  const uint8_t previous = Record(2, "PUMP")[RecHead::PreviousState];
  PtTestClick(Find("L1"));  // the state it has
  PtTestClick(Find("DoDizuvovaz"));
  auto r = Record(2, "PUMP");
  EXPECT_NE(LeGetU32(r.data(), RecHead::Flags) & 0x40, 0u);
  EXPECT_EQ(r[RecHead::State], 1);
  EXPECT_EQ(r[RecHead::PreviousState], previous);
  EXPECT_TRUE(EventSeen("PUMP", 28926, "Running"));

  ASSERT_EQ(Start("PUMP", 2), 1);
  PtTestClick(Find("L0"));
  EXPECT_STREQ(PtTestText(Find("NewValue")), "Stopped");
  PtTestClick(Find("DoDizuvovaz"));
  r = Record(2, "PUMP");
  EXPECT_EQ(r[RecHead::State], 0);
  EXPECT_EQ(r[RecHead::PreviousState], 1);
}

TEST_F(Overwrite, TextPoint) {
  ASSERT_EQ(Start("NOTE", 3), 1);
  EXPECT_EQ(ApGetWidgetPtr(window_, "CurrValue"), nullptr);
  PtWidget_t* text = Find("TextEntry");
  EXPECT_STREQ(PtTestText(text), "all well");
  PtSetResource(text, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(text, "Смена принята");
  PtTestClick(Find("DoDizuvovaz"));
  EXPECT_EQ(gEnded, 0);
  auto r = Record(3, "NOTE");
  char want[100];
  unc_to_cp866("Смена принята", want, sizeof want);
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + RECFIELD_TEXT), want);
  EXPECT_NE(LeGetU32(r.data(), RecHead::Flags) & 0x40, 0u);
  EXPECT_EQ(LeGetU32(r.data(), RecHead::Colour), 16u);
  EXPECT_TRUE(EventSeen("NOTE", 28926, std::string(want).substr(0, 20)));
}

TEST_F(Overwrite, ARecordLockedElsewhereIsNotChanged) {
  // Another client holds the record locked.
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t child = fork();
  if (child == 0) {
    ZarnServerListReset();
    ZarnTransportReset();
    int rc = 1;
    if (ClientServerAttach(64000, DemoServer::kName)) {
      uint16_t index = uint16_t(CSGetIndex(DemoServer::kName, "PLANT", 1, "LEVEL") & 0xFFFF);
      uint8_t head[300];
      rc = CSQuery(11, DemoServer::kName, nullptr, 1, nullptr, &index, nullptr, 288, head) == 1 ? 0 : 2;
    }
    char c = char('0' + rc);
    if (write(pipefd[1], &c, 1) != 1) _exit(3);
    sleep(4);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(pipefd[0], &c, 1), 1);
  ASSERT_EQ(c, '0');
  ASSERT_EQ(Start("LEVEL", 1), 1);
  const size_t events = Events().size();
  for (const char* k = "7"; *k; ++k) KeypadKey(*k);
  PtTestClick(Find("DoDizuvovaz"));
  EXPECT_EQ(gEnded, -1);
  EXPECT_EQ(gBox.empty(), false);
  EXPECT_EQ(Flags(1, "LEVEL") & 0x40, 0u);
  PtTestWait(1500);
  EXPECT_EQ(Events().size(), events);
  EXPECT_NE(ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat").find("(DEMO->PLANT->1->LEVEL)"),
            std::string::npos);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST_F(Overwrite, Refusals) {
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, DemoServer::kName), 1);
  struct {
    const char* name;
    int level;
    uint32_t bits;
  } users[] = {{"viewer", 16, 0}, {"op", 0x40, 0x100}, {"chief", 0xF0, 0x100}};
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
    EXPECT_EQ(Start("LEVEL", 1), 0) << who;
    EXPECT_EQ(gEnded, -1) << who;
    EXPECT_EQ(gBox, "Недостаточно прав доступа") << who;
  }
  ASSERT_EQ(LoginAM("chief", "pw", 0, &level, DemoServer::kName), 1);
  EXPECT_EQ(Start("LEVEL", 1), 1);
}

}  // namespace
