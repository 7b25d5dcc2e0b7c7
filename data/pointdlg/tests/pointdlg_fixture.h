// The single-point dialogs' tests: the server on the dialogs' test plant, the program started
// in the test's process with its end recorded, message boxes answered, the point's record, the
// operator events of the event files, and users of given levels and disable bits. Include in
// one file of a test, which is linked with -Wl,--wrap=_Z6DoSendP15ServerListEntry (below).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "client/ByteOrder.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RecordHeader.h"
#include "client/RequestType.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "data/pointdlg/pointdlg.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"
#include "demo/testing/other_server.h"

namespace pointdlg_test {

namespace ts = dovrel::test;

// The answers to request 106 (a user's record, whose disable bits the dialogs read) of the
// server named here are changed: "no such user" as its answer to a user deleted there since he
// logged in, or refused as by a busy server. The request itself goes to the server.
inline std::string gUserDeletedOn, gUserDataBusyOn;

inline int gEnded = -2;
inline void RecordEnd(int status) { gEnded = status; }

// The text of the message box that came up last; the box is answered with its first button.
inline std::string gBox;
inline int AnswerBox(void*, unsigned) {
  if (PtWidget_t* message = PtTestFind(nullptr, "message")) {
    gBox = PtTestText(message);
    PtTestClick(PtTestFind(PtGetWindow(message), "btn1"));
  }
  return Pt_CONTINUE;
}

struct User {
  const char* name;
  int level;
  uint32_t bits;
};

class PointDialogTest : public ::testing::Test {
 protected:
  using InitF = int (*)(int, char**);
  using OpenF = PtWidget_t* (*)();

  PointDialogTest(const char* program, InitF init, OpenF open) : program_(program), init_(init), open_(open) {}

  void SetUp() override {
    problem_ = server_.Start(DOVREL_SOURCE_DIR, tree_.path(),
                             std::string(DOVREL_SOURCE_DIR) + "/data/pointdlg/tests/plant.txt");
    if (!problem_.empty()) GTEST_SKIP() << problem_;
    std::string name = program_;
    char* args[] = {name.data(), nullptr};
    ApInitialize(1, args);
    PdEndProgram = RecordEnd;
    gEnded = -2;
    gBox.clear();
    gUserDeletedOn.clear();
    gUserDataBusyOn.clear();
    timer_ = PtAppAddTimer(30, 30, AnswerBox, nullptr);
  }
  void TearDown() override {
    if (timer_) PtAppRemoveTimer(timer_);
    if (window_) PtDestroyWidget(window_);
  }

  // Starts the program on args (its name put first): 1 with its window open, 0 when it ended.
  int Start(std::vector<std::string> args) {
    args.insert(args.begin(), program_);
    words_ = args;
    argv_.clear();
    for (std::string& a : words_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    if (window_) PtDestroyWidget(window_);
    window_ = nullptr;
    gEnded = -2;
    gBox.clear();
    if (!init_(int(words_.size()), argv_.data())) return 0;
    window_ = open_();
    PtTestWait(20);
    return window_ != nullptr;
  }
  PtWidget_t* Find(const char* name) { return PtTestFind(window_, name); }
  void Click(const char* name) { PtTestClick(Find(name)); }

  // Every field changed at choice, then the window left without applying, each way (its cancel
  // button, Escape, its close): the program ends, what held() reads from the server is as
  // before, and the window opened again shows what it showed.
  void ExpectLeftUnsavedKeeps(const std::vector<std::string>& args, const std::function<std::string()>& held,
                              PtTestChoice choice = PtTestMaximum) {
    for (PtTestLeaving how : PtTestLeavings) {
      SCOPED_TRACE(PtTestLeavingName(how));
      ASSERT_EQ(Start(args), 1);
      const std::string before = held();
      const std::vector<PtTestField> shown = PtTestReadFields(window_);
      PtTestFillOptions options;
      options.choice = choice;
      EXPECT_FALSE(PtTestFillFields(window_, options).empty());
      ASSERT_EQ(PtTestLeaveUnsaved(window_, how), 0);
      // Ended: by the program's own end, or (the frame's close) by its last window gone.
      if (!PtWidgetIsAlive(window_)) window_ = nullptr;
      EXPECT_TRUE(gEnded == 0 || (gEnded == -2 && !window_)) << gEnded << " " << gBox;
      EXPECT_EQ(PtTestBytesDifference(before, held()), "");
      ASSERT_EQ(Start(args), 1);
      EXPECT_EQ(PtTestJoin(PtTestCompareFields(window_, shown)), "");
    }
  }
  std::string RecordBytes(int type, const char* record) {
    const std::vector<uint8_t> r = Record(type, record);
    return std::string(r.begin(), r.end());
  }

  std::vector<uint8_t> Record(int type, const char* record) {
    std::vector<uint8_t> r(600);
    CSQuery(6, DemoServer::kName, "PLANT", type, record, nullptr, nullptr, ZarnSizeof(type), r.data());
    return r;
  }
  uint32_t Flags(int type, const char* record) { return LeGetU32(Record(type, record).data(), RecHead::Flags); }
  int Index(int type, const char* record) {
    return int(CSGetIndex(DemoServer::kName, "PLANT", type, record) & 0xFFFF);
  }

  // Makes a record of the type in PLANT, zeroed: its index.
  int Make(int type, const char* record) {
    std::vector<uint8_t> image(size_t(ZarnSizeof(type)), 0);
    uint16_t index = 0;
    EXPECT_EQ(CSQuery(8, DemoServer::kName, "PLANT", type, record, &index, nullptr,
                      int(image.size()), image.data()), 1) << record;
    return index;
  }
  // Deletes the point and makes another record of its type that takes its index.
  void GiveIndexAway(int type, const char* record, const char* other) {
    const int former = Index(type, record);
    ASSERT_EQ(CSQuery(5, DemoServer::kName, "PLANT", type, record, nullptr, nullptr, 0, nullptr), 1);
    ASSERT_EQ(Make(type, other), former);
  }
  // The box of an action on a point deleted since the window opened.
  static std::string GoneBox(const char* record) {
    return std::string("Точка DEMO:PLANT.") + record +
           " не изменена: запись удалена с сервера или её номер занят другой записью";
  }

  // The operator events of today's event file: "record:action:value".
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
  bool EventSeen(const std::string& record, int text, const std::string& value = "") {
    const std::string want = record + ":" + GetMsg(text, nullptr) + ":" + value;
    return ts::WaitUntil([&] {
      for (const std::string& e : Events())
        if (e == want) return true;
      return false;
    }, 5000);
  }

  // The users on a server that holds none yet.
  void AddUsers(const std::vector<User>& users, const char* server = DemoServer::kName) {
    int level = 0;
    ASSERT_EQ(LoginAM("admin", "", 0, &level, server), 1);  // no users yet
    for (const User& x : users) PutUser(x, server);
  }
  // Adds or replaces a user (the node's user in force there an administrator).
  void PutUser(const User& x, const char* server) {
    UserRecord u{};
    std::snprintf(u.name, sizeof u.name, "%s", x.name);
    std::snprintf(u.password, sizeof u.password, "pw");
    u.level = uint8_t(x.level);
    std::memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
    u.functions = x.bits;
    ASSERT_EQ(AddUserAM(&u, x.level, server), 1) << x.name;
  }
  void LogIn(const char* name, const char* server = DemoServer::kName) {
    int level = 0;
    ASSERT_EQ(LoginAM(name, "pw", 0, &level, server), 1) << name;
  }
  // Below 32, and with the program's disable bit below 240, the start is refused with a box;
  // the bit does not count at 240.
  void ExpectRefusals(uint32_t bit, const std::vector<std::string>& args) {
    AddUsers({{"viewer", 16, 0}, {"op", 0x40, bit}, {"chief", 0xF0, bit}});
    for (const char* who : {"viewer", "op"}) {
      LogIn(who);
      EXPECT_EQ(Start(args), 0) << who;
      EXPECT_EQ(gEnded, -1) << who;
      EXPECT_EQ(gBox, "Недостаточно прав доступа") << who;
    }
    LogIn("chief");
    EXPECT_EQ(Start(args), 1);
    EXPECT_EQ(gEnded, -2);
  }

  // The window opened by a user entitled to the action (240); then a logout, a user below 32,
  // or a user holding the program's bit: the action (prepare, then a click on button) is
  // refused with box 28030 (28035 while nobody is logged in), the program goes on and the
  // point's record is unchanged. Last, a
  // user entitled now takes the action, and the event names that user.
  void ExpectRefusedAtTheAction(uint32_t bit, const std::vector<std::string>& args, int type,
                                const char* record, const std::function<void()>& prepare,
                                const char* button) {
    AddUsers({{"viewer", 16, 0}, {"op", 0x40, bit}, {"chief", 0xF0, bit}, {"other", 0x40, 0}});
    const std::vector<uint8_t> before = Record(type, record);
    for (const char* who : {static_cast<const char*>(nullptr), "viewer", "op"}) {
      const std::string label = who ? who : "logged out";
      LogIn("chief");
      ASSERT_EQ(Start(args), 1) << label;
      prepare();
      int level = 0;
      if (who) LogIn(who);
      else ASSERT_EQ(LogoutAM(&level, 0, DemoServer::kName), 1);
      gBox.clear();
      Click(button);
      EXPECT_EQ(gBox, who ? "Недостаточно прав доступа" : "Никто не вошёл в систему") << label;
      EXPECT_EQ(gEnded, -2) << label;
      EXPECT_EQ(Record(type, record), before) << label;
    }
    LogIn("other");
    gBox.clear();
    Click(button);
    EXPECT_EQ(gBox, "") << gBox;
    EXPECT_EQ(gEnded, 0);
    EXPECT_NE(Record(type, record), before);
    bool named = false;
    const std::time_t now = std::time(nullptr);
    char day[16];
    std::strftime(day, sizeof day, "%y%m%d", std::localtime(&now));
    ts::WaitUntil(
        [&] {
          const std::string file = ts::ReadFile(std::string(EventDataPath()) + "/" + day);
          for (std::size_t at = 0; at + sizeof(AlarmEventRecord) <= file.size(); at += sizeof(AlarmEventRecord)) {
            AlarmEventRecord e;
            std::memcpy(&e, file.data() + at, sizeof e);
            if (e.kind == AlarmKind::OperatorEvent && std::string(e.body.op.record) == record &&
                std::string(e.body.op.user) == "other")
              named = true;
          }
          return named;
        },
        10000);
    EXPECT_TRUE(named) << "no event of " << record << " names the user in force";
  }

  // The point on a second server, OTHER, which keeps users of its own. A user OTHER holds is
  // judged by the bits OTHER holds for him, whatever his own server (DEMO, where he logged in)
  // holds; one OTHER does not hold is judged by DEMO's, so that an operator need not be defined
  // on every server. Refused as barred at the start and at the action (prepare, then a click on
  // button) with the program's bit there, acting without it. Bits that no server gives are
  // refused in words, the point unchanged: OTHER not answering, DEMO not answering after OTHER,
  // or neither holding the user.
  void ExpectRightsReadAtThePointsServer(uint32_t bit, int type, const char* record,
                                         const std::function<void()>& prepare,
                                         const char* button) {
    OtherServer other;
    ASSERT_EQ(other.Start(DOVREL_SOURCE_DIR,
                          ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/data/pointdlg/tests/plant.txt")),
              "");
    const std::vector<std::string> args = {"-D", OtherServer::kName, "-G", "PLANT", "-R", record,
                                           "-T", std::to_string(type)};
    const auto point = [&] {
      std::vector<uint8_t> r(size_t(ZarnSizeof(type)));
      EXPECT_EQ(CSQuery(6, OtherServer::kName, "PLANT", type, record, nullptr, nullptr,
                        int(r.size()), r.data()), 1);
      return r;
    };
    const std::string barred = "Недостаточно прав доступа";
    const auto unread = [](const char* who, const char* server) {
      return std::string("Права пользователя ") + who + " не прочитаны с сервера " + server +
             ". Действие запрещено";
    };
    const auto refused = [&](const char* who, const std::string& box) {
      SCOPED_TRACE(std::string(who) + ": " + box);
      LogIn(who);
      EXPECT_EQ(Start(args), 0);
      EXPECT_EQ(gEnded, -1);
      EXPECT_EQ(gBox, box);
      const std::vector<uint8_t> before = point();
      LogIn("chief");  // 240 passes without the bits
      ASSERT_EQ(Start(args), 1);
      prepare();
      LogIn(who);
      gBox.clear();
      Click(button);
      EXPECT_EQ(gBox, box);
      EXPECT_EQ(gEnded, -2);
      EXPECT_EQ(point(), before);
    };
    const auto acts = [&](const char* who) {
      SCOPED_TRACE(who);
      LogIn(who);
      const std::vector<uint8_t> before = point();
      ASSERT_EQ(Start(args), 1);
      prepare();
      gBox.clear();
      Click(button);
      EXPECT_EQ(gBox, "");
      EXPECT_EQ(gEnded, 0);
      EXPECT_NE(point(), before);
    };
    AddUsers({{"op", 0x40, bit}, {"clerk", 0x40, 0}, {"chief", 0xF0, 0}});

    // OTHER holds no users at all: DEMO's bits.
    refused("op", barred);
    acts("clerk");
    gUserDeletedOn = DemoServer::kName;
    refused("clerk", "Права пользователя clerk не прочитаны: на серверах OTHER и DEMO нет этого "
                     "пользователя. Действие запрещено");
    gUserDeletedOn.clear();
    gUserDataBusyOn = DemoServer::kName;
    refused("clerk", unread("clerk", DemoServer::kName));
    gUserDataBusyOn.clear();

    // Held on OTHER: OTHER's bits, not DEMO's.
    AddUsers({{"clerk", 0x40, bit}, {"op", 0x40, 0}, {"boss", 0xF0, 0}}, OtherServer::kName);
    refused("clerk", barred);
    other.Halt();
    Click(button);  // the window of the refusal, clerk still in force
    EXPECT_EQ(gBox, unread("clerk", OtherServer::kName));
    EXPECT_EQ(gEnded, -2);
    EXPECT_EQ(Start(args), 0);
    EXPECT_EQ(gEnded, -1);
    EXPECT_EQ(gBox, unread("clerk", OtherServer::kName));
    ASSERT_EQ(other.Resume(), "");
    acts("op");
  }

  // The server started again, refusing the requests given (DOVREL_TEST_REFUSE_REQUESTS, ""
  // none); the process attached to it afresh.
  void ServeRefusing(const std::string& refuse) {
    ASSERT_EQ(server_.Halt(), 0);
    ts::SetEnvironment({"DOVREL_TEST_REFUSE_REQUESTS=" + refuse});
    const std::string problem = server_.Resume(true);
    unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
    ASSERT_EQ(problem, "");
    ServerResumed();
  }
  // What a test keeps of the server's own state beyond the records (say an I/O server's
  // control queue), made again on the server started afresh.
  virtual void ServerResumed() {}

  struct Refusal {
    const char* refuse;  // the requests the server refuses; null: the server stops at the click
    const char* reason;  // the reason told (UTF-8)
  };
  // For each refusal: the action (prepare, then a click on button) on a server refusing it is
  // told in a box naming the point and the reason, the window stays (the program does not
  // end) and the point's record is unchanged. Then, on a server taking it, the same window
  // takes the action and ends: one event of text is logged for it, none for the refused ones.
  void ExpectRefusedWritesTold(const std::vector<Refusal>& cases,
                               const std::vector<std::string>& args, int type, const char* record,
                               const std::function<void()>& prepare, const char* button,
                               int text) {
    const auto events = [&] {
      int n = 0;
      for (const std::string& e : Events())
        if (e.rfind(std::string(record) + ":" + GetMsg(text, nullptr) + ":", 0) == 0) ++n;
      return n;
    };
    const int before = events();
    for (const Refusal& c : cases) {
      const std::string label = c.refuse ? c.refuse : "server stopped";
      ServeRefusing(c.refuse ? c.refuse : "");
      const std::vector<uint8_t> unchanged = Record(type, record);
      ASSERT_EQ(Start(args), 1) << label;
      prepare();
      if (!c.refuse) ASSERT_EQ(server_.Halt(), 0);
      Click(button);
      EXPECT_EQ(gBox, std::string("Точка DEMO:PLANT.") + record + " не изменена: " + c.reason)
          << label;
      EXPECT_EQ(gEnded, -2) << label;
      EXPECT_NE(window_, nullptr);
      if (!c.refuse) ASSERT_EQ(server_.Resume(true), "");
      EXPECT_EQ(Record(type, record), unchanged) << label;
      char logged[300];
      unc_to_cp866(c.reason, logged, sizeof logged);
      EXPECT_NE(ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat").find(logged),
                std::string::npos) << label;
    }
    ServeRefusing("");
    const std::vector<uint8_t> unchanged = Record(type, record);
    gBox.clear();
    Click(button);  // the window of the last refusal, as the operator left it
    EXPECT_EQ(gBox, "");
    EXPECT_EQ(gEnded, 0);
    EXPECT_NE(Record(type, record), unchanged);
    EXPECT_TRUE(ts::WaitUntil([&] { return events() > before; }, 10000));
    EXPECT_EQ(events(), before + 1);
  }

  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  std::string problem_;
  std::string program_;
  InitF init_;
  OpenF open_;
  std::vector<std::string> words_;
  std::vector<char*> argv_;
  PtWidget_t* window_ = nullptr;
  unsigned timer_ = 0;
};

}  // namespace pointdlg_test

extern "C" int __real__Z6DoSendP15ServerListEntry(ServerListEntry* entry);
extern "C" int __wrap__Z6DoSendP15ServerListEntry(ServerListEntry* entry) {
  using namespace pointdlg_test;
  const int code = GvpMessageBuffer ? DbMsgCode(GvpMessageBuffer) : 0;
  const int sent = __real__Z6DoSendP15ServerListEntry(entry);
  if (sent != 0 || code != REQ_AM_USER_DATA || !entry) return sent;
  if (gUserDeletedOn == entry->name) {
    // As the server answers a name it does not hold (its result byte, the status left 0).
    DbPutU8(GvpMessageBuffer, DBMSG_OFF_TYPE, kAccessFailed);
    DbMsgSetStatus(GvpMessageBuffer, 0);
    std::memset(GvpMessageBuffer + kAccessRecordOffset, 0, kUserRecordSize);
  } else if (gUserDataBusyOn == entry->name) {
    // As the server refuses a request it cannot serve now: the request's code, a status.
    DbPutU8(GvpMessageBuffer, DBMSG_OFF_TYPE, REQ_AM_USER_DATA);
    DbMsgSetStatus(GvpMessageBuffer, DB_STATUS_BUSY);
  }
  return sent;
}
