// Lockout against the server: the inhibit bit, the reason record and the operator events, the
// display-only start and the refusals.
#include <gtest/gtest.h>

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
#include "data/Lockout/lockout.h"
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

class Lock : public ::testing::Test {
 protected:
  void SetUp() override {
    problem_ = server_.Start(kSource, tree_.path(), kSource + "/data/pointdlg/tests/plant.txt");
    if (!problem_.empty()) GTEST_SKIP() << problem_;
    char arg0[] = "Lockout";
    char* args[] = {arg0, nullptr};
    ApInitialize(1, args);
    PdEndProgram = RecordEnd;
    gEnded = -2;
  }
  void TearDown() override {
    if (window_) PtDestroyWidget(window_);
  }
  int Start(std::vector<std::string> args) {
    args.insert(args.begin(), "Lockout");
    words_ = args;
    argv_.clear();
    for (std::string& a : words_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    if (window_) PtDestroyWidget(window_);
    window_ = nullptr;
    gEnded = -2;
    if (!Init(int(words_.size()), argv_.data())) return 0;
    window_ = LoOpenWindow();
    PtTestWait(20);
    return window_ != nullptr;
  }
  uint32_t Flags(int type, const char* record) {
    uint8_t head[68] = {};
    CSQuery(6, DemoServer::kName, "PLANT", type, record, nullptr, nullptr, 68, head);
    return LeGetU32(head, RecHead::Flags);
  }
  // The reason record: its text and description, or "-" when there is none.
  std::string ReasonRecord(const char* name) {
    uint8_t rec[600] = {};
    if (CSQuery(6, DemoServer::kName, "PLANT", 3, name, nullptr, nullptr, 592, rec) != 1) return "-";
    return std::string(reinterpret_cast<char*>(rec + 288)) + "|" + reinterpret_cast<char*>(rec + 68);
  }
  bool EventSeen(const std::string& record, int text) {
    const std::string want = record + ":" + GetMsg(text, nullptr);
    return ts::WaitUntil([&] {
      char day[16];
      std::time_t now = std::time(nullptr);
      std::strftime(day, sizeof day, "%y%m%d", std::localtime(&now));
      std::string file = ts::ReadFile(std::string(EventDataPath()) + "/" + day);
      for (size_t at = 0; at + sizeof(AlarmEventRecord) <= file.size(); at += sizeof(AlarmEventRecord)) {
        AlarmEventRecord e;
        std::memcpy(&e, file.data() + at, sizeof e);
        if (e.kind == AlarmKind::OperatorEvent && record + ":" + e.body.op.action == want) return true;
      }
      return false;
    }, 5000);
  }
  PtWidget_t* Find(const char* name) { return PtTestFind(window_, name); }
  std::string Cp866(const char* utf8) {
    char out[400];
    unc_to_cp866(utf8, out, sizeof out);
    return out;
  }

  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  std::string problem_;
  std::vector<std::string> words_;
  std::vector<char*> argv_;
  PtWidget_t* window_ = nullptr;
};

TEST_F(Lock, InhibitWritesTheReasonAndReleaseDeletesIt) {
  const std::vector<std::string> pump = {"-D", "DEMO", "-G", "PLANT", "-R", "PUMP", "-T", "2"};
  ASSERT_EQ(Start(pump), 1);
  EXPECT_STREQ(PtTestText(Find("Reason")), " ");  // no reason yet
  EXPECT_FALSE(PtTestIsSet(Find("Inhibit")));
  PtTestClick(Find("Inhibit"));
  PtSetResource(Find("Reason"), Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(Find("Reason"), "Ремонт насоса");
  PtTestClick(Find("Apply"));
  EXPECT_EQ(gEnded, 0);
  EXPECT_NE(Flags(2, "PUMP") & 0x400, 0u);
  EXPECT_EQ(ReasonRecord("2-PUMP"), Cp866("Ремонт насоса") + "|" + GetMsg(29312, nullptr));
  EXPECT_TRUE(EventSeen("PUMP", 28922));

  ASSERT_EQ(Start(pump), 1);  // the reason is shown again
  EXPECT_TRUE(PtTestIsSet(Find("Inhibit")));
  EXPECT_STREQ(PtTestText(Find("Reason")), "Ремонт насоса");
  PtTestClick(Find("Inhibit"));
  PtTestClick(Find("Apply"));
  EXPECT_EQ(Flags(2, "PUMP") & 0x400, 0u);
  EXPECT_EQ(ReasonRecord("2-PUMP"), "-");
  EXPECT_TRUE(EventSeen("PUMP", 28923));

  // Releasing a point that was not inhibited deletes its reason record all the same.
  const std::vector<std::string> level = {"-D", "DEMO", "-G", "PLANT", "-R", "LEVEL", "-T", "1"};
  ASSERT_EQ(Start(level), 1);
  PtTestClick(Find("Inhibit"));
  PtTestClick(Find("Apply"));
  ASSERT_NE(ReasonRecord("1-LEVEL"), "-");
  PtDestroyWidget(window_);
  window_ = nullptr;
  HeaderBits(DemoServer::kName, int(CSGetIndex(DemoServer::kName, "PLANT", 1, "LEVEL") & 0xFFFF), 4, 0);
  ASSERT_EQ(Start(level), 1);
  EXPECT_FALSE(PtTestIsSet(Find("Inhibit")));
  PtTestClick(Find("Apply"));
  EXPECT_EQ(ReasonRecord("1-LEVEL"), "-");
}

TEST_F(Lock, DisplayOnlyAndCancelAndStarts) {
  ASSERT_EQ(Start({"-D", "DEMO", "-G", "PLANT", "-R", "PUMP", "-T", "2", "-V"}), 1);
  EXPECT_EQ(Find("Apply"), nullptr);
  EXPECT_TRUE(PtWidgetFlags(Find("Inhibit")) & Pt_BLOCKED);
  EXPECT_TRUE(PtWidgetFlags(Find("Reason")) & Pt_BLOCKED);
  PtTestWindowEvent(window_, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_EQ(gEnded, 0);

  ASSERT_EQ(Start({"-D", "DEMO", "-G", "PLANT", "-R", "PUMP", "-T", "2"}), 1);
  PtTestClick(Find("Inhibit"));
  PtTestType(Find("Reason"), "x");
  PtTestClick(Find("Cancel"));
  EXPECT_EQ(gEnded, 0);
  EXPECT_EQ(Flags(2, "PUMP") & 0x400, 0u);
  EXPECT_EQ(ReasonRecord("2-PUMP"), "-");

  // Without -D or -T the point cannot be read: the start ends.
  EXPECT_EQ(Start({"-G", "PLANT", "-R", "PUMP", "-T", "2"}), 0);
  EXPECT_EQ(gEnded, -1);
  EXPECT_EQ(Start({"-D", "DEMO", "-G", "PLANT", "-R", "PUMP"}), 0);
  EXPECT_EQ(gEnded, -1);
}

TEST_F(Lock, RefusalsByLevelAndDisableBit) {
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, DemoServer::kName), 1);
  struct {
    const char* name;
    int level;
    uint32_t bits;
  } users[] = {{"viewer", 16, 0}, {"op", 0x40, 0x80}, {"chief", 0xF0, 0x80}};
  for (const auto& x : users) {
    UserRecord u{};
    std::snprintf(u.name, sizeof u.name, "%s", x.name);
    std::snprintf(u.password, sizeof u.password, "pw");
    u.level = uint8_t(x.level);
    std::memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
    u.functions = x.bits;
    ASSERT_EQ(AddUserAM(&u, x.level, DemoServer::kName), 1) << x.name;
  }
  const std::vector<std::string> pump = {"-D", "DEMO", "-G", "PLANT", "-R", "PUMP", "-T", "2"};
  unsigned timer = PtAppAddTimer(30, 30, [](void*, unsigned) -> int {
    if (PtWidget_t* message = PtTestFind(nullptr, "message"))
      PtTestClick(PtTestFind(PtGetWindow(message), "btn1"));
    return Pt_CONTINUE;
  }, nullptr);
  for (const char* who : {"viewer", "op"}) {
    ASSERT_EQ(LoginAM(who, "pw", 0, &level, DemoServer::kName), 1);
    EXPECT_EQ(Start(pump), 0) << who;
    EXPECT_EQ(gEnded, -1) << who;
  }
  ASSERT_EQ(LoginAM("chief", "pw", 0, &level, DemoServer::kName), 1);
  EXPECT_EQ(Start(pump), 1);
  PtAppRemoveTimer(timer);
}

}  // namespace
