// Operator and system events: the bytes of request 43 as a scripted server receives them from
// another process, the choice of texts and colour, and what happens when no server takes them.
#include "client/events.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "client/DatabaseMsgHeader.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/timestamp.h"
#include "client/transport.h"
#include "platform/ipc/ipc.h"
#include "platform/testsupport/testsupport.h"

namespace {

struct Text {
  int attribute;
  std::string text;
};

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("MVRNODE", "12", 1);
    setenv("DOVREL_NODENAME", "evhost", 1);
    setenv("SRVRNAME", "S1", 1);
    setenv("SRVRLIST", "S1,[12]/net/evhost", 1);
    setenv("CONFPATH", conf_.path().c_str(), 1);
    ASSERT_EQ(::mkdir((conf_.path() + "/System").c_str(), 0755), 0);
    ZarnPathsReset();
  }
  void TearDown() override {
    for (const char* v : {"MVRNODE", "DOVREL_NODENAME", "SRVRNAME", "SRVRLIST", "CONFPATH"})
      unsetenv(v);
    ZarnPathsReset();
  }

  // Runs body in a child process attached to the scripted server "MRTDBS/S1" served here: the
  // state request answers "active", request 240 answers from texts_, request 43 is recorded
  // (and left unanswered with the server gone when dropEvents is set). The child's exit code,
  // or -1 on time-out.
  int RunClient(const std::function<int()>& body, bool dropEvents = false) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
      int rc = 100;
      if (dovrel::test::WaitForName("MRTDBS/S1", 5000) && DefaultServerAttach(64000)) rc = body();
      _exit(rc);
    }
    name_attach_t* attach = qnx6_name_attach(1, "MRTDBS/S1");
    EXPECT_NE(attach, nullptr);
    std::vector<uint8_t> buf(ZARN_MAX_MESSAGE);
    int code = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (attach && std::chrono::steady_clock::now() < deadline) {
      int st = 0;
      if (waitpid(child, &st, WNOHANG) == child) {
        code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        break;
      }
      _msg_info info{};
      int rcvid = MsgReceiveTimeout(attach->chid, buf.data(), buf.size(), &info, 50);
      if (rcvid == 0) {
        _pulse pulse;
        std::memcpy(&pulse, buf.data(), sizeof pulse);
        if (pulse.code == _PULSE_CODE_DISCONNECT) ConnectDetach(pulse.scoid);
        continue;
      }
      if (rcvid < 0) continue;
      uint8_t* msg = buf.data();
      size_t length = DbMsgLength(msg);
      switch (DbMsgCode(msg)) {
        case 23:
          DbMsgSetValue(msg, 1);
          DbMsgSetStatus(msg, 1);
          length = 20;
          break;
        case 240: {
          if (dropTexts_) {  // the server goes while a text is asked for
            name_detach(attach, 0);
            attach = nullptr;
            continue;
          }
          int number = DbGetI32(msg, DbMsgHeaderSize(msg));
          auto it = texts_.find(number);
          DbMsgSetStatus(msg, it == texts_.end() ? 0 : 1);
          if (it != texts_.end()) {
            MsgTextRecord r;
            r.number = number;
            r.attribute = it->second.attribute;
            r.length = static_cast<int32_t>(it->second.text.size());
            std::snprintf(r.text, sizeof r.text, "%s", it->second.text.c_str());
            DbMsgSetDataLength(msg, EncodeMsgTextRecord(r, msg + 16));
          }
          length = DbMsgLength(msg);
          break;
        }
        case 43:
          events_.emplace_back(msg, msg + length);
          if (dropEvents) {
            name_detach(attach, 0);
            attach = nullptr;
            continue;
          }
          DbMsgSetStatus(msg, 1);
          DbMsgSetHeaderSize(msg, 16);
          DbMsgSetDataLength(msg, 0);
          length = 16;
          break;
      }
      MsgReply(rcvid, 0, msg, length);
    }
    if (attach) name_detach(attach, 0);
    if (code < 0) {
      // Bounded: a child that did not end is killed.
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      int st = 0;
      while (code < 0 && std::chrono::steady_clock::now() < until) {
        if (waitpid(child, &st, WNOHANG) == child)
          code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        else
          usleep(10000);
      }
      if (code < 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
      }
    }
    return code;
  }

  AlarmEventRecord Event(size_t i) {
    AlarmEventRecord r{};
    if (i < events_.size() && events_[i].size() >= 32 + kAlarmEventRecordSize)
      DecodeAlarmEvent(events_[i].data() + 32, r);
    return r;
  }
  std::string Log() { return dovrel::test::ReadFile(conf_.path() + "/System/FaultLog.dat"); }

  dovrel::test::RunDir run_;
  dovrel::test::TempDir conf_;
  std::map<int, Text> texts_;
  bool dropTexts_ = false;
  std::vector<std::vector<uint8_t>> events_;
};

TEST_F(EventsTest, OperatorEventBytes) {
  double before = TimeStamp(0, 0);
  std::string group(100, 'G'), user(30, 'u'), action(60, 'a');
  ASSERT_EQ(RunClient([&] {
              return GenOpLogEvent(group.c_str(), "FT_101", user.c_str(), 12, nullptr,
                                   action.c_str()) == 0 ? 0 : 1;
            }),
            0);
  ASSERT_EQ(events_.size(), 1u);
  const std::vector<uint8_t>& m = events_[0];
  ASSERT_EQ(m.size(), 32u + 436u);
  EXPECT_EQ(DbMsgType(m.data()), 43);
  EXPECT_EQ(DbMsgHeaderSize(m.data()), 32);
  EXPECT_EQ(DbMsgDataLength(m.data()), 436);
  EXPECT_EQ(DbMsgNode(m.data()), 12);
  for (int i = 16; i < 32; ++i) EXPECT_EQ(m[i], 0) << i;

  // The whole record as it must be, time stamp aside.
  AlarmEventRecord got = Event(0);
  EXPECT_GE(got.timeStamp, before - 1);
  EXPECT_LE(got.timeStamp, TimeStamp(0, 0));
  AlarmEventRecord want{};
  want.kind = 4;
  want.timeStamp = got.timeStamp;
  want.colour = 0xFFFFFF;
  want.level = 1;
  std::memcpy(want.body.op.group, group.data(), 80);
  std::memcpy(want.body.op.record, "FT_101", 6);
  std::memcpy(want.body.op.user, user.data(), 24);
  std::memcpy(want.body.op.node, "12", 2);
  std::memcpy(want.body.op.action, action.data(), 50);
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
  EXPECT_EQ(Log(), "");  // sent: nothing in the error log
}

TEST_F(EventsTest, SystemEventTexts) {
  texts_[28501] = {0x00FF00, "SourceTextLongerThanTwentyFourChars"};
  texts_[28500] = {0xFF0000, "Pump P1 tripped"};
  texts_[28502] = {0, "No colour"};
  ASSERT_EQ(RunClient([] {
              int rc = 0;
              if (GenSysLogEvent(nullptr, 0, 0, nullptr, 0) != 0) rc |= 1;
              if (GenSysLogEvent(nullptr, 28500, 28501, nullptr, 0x105) != 0) rc |= 2;
              if (GenSysLogEvent("S1", 0, 28501, "Caller text", 2) != 0) rc |= 4;
              if (GenSysLogEvent(nullptr, 0, 28501, nullptr, 2) != 0) rc |= 8;
              if (GenSysLogEvent(nullptr, 28502, 0, "ignored", 2) != 0) rc |= 16;
              return rc;
            }),
            0);
  ASSERT_EQ(events_.size(), 5u);

  AlarmEventRecord none = Event(0);
  EXPECT_EQ(none.kind, 3);
  EXPECT_STREQ(none.body.system.description, "BADMSGNUM 0");
  EXPECT_STREQ(none.body.system.source, "");
  EXPECT_EQ(none.level, 1);
  EXPECT_EQ(none.colour, 0xFFFFFFu);
  EXPECT_EQ(none.alarmCode, 0);

  AlarmEventRecord numbered = Event(1);
  EXPECT_STREQ(numbered.body.system.source, "SourceTextLongerThanTwen");
  EXPECT_STREQ(numbered.body.system.description, "Pump P1 tripped");
  EXPECT_EQ(numbered.colour, 0xFF0000u);  // the last text looked up
  EXPECT_EQ(numbered.alarmCode, 28500);
  EXPECT_EQ(numbered.level, 5);           // the low byte
  EXPECT_EQ(numbered.body.system.zero, 0u);

  AlarmEventRecord caller = Event(2);
  EXPECT_STREQ(caller.body.system.description, "Caller text");
  EXPECT_EQ(caller.alarmCode, 0);
  EXPECT_EQ(caller.colour, 0x00FF00u);

  AlarmEventRecord sourceOnly = Event(3);
  EXPECT_STREQ(sourceOnly.body.system.description, "SourceTextLongerThanTwen");

  AlarmEventRecord white = Event(4);
  EXPECT_STREQ(white.body.system.description, "No colour");
  EXPECT_EQ(white.colour, 0xFFFFFFu);
}

// The server goes while the text of a system event is asked for: the program goes on (the
// event is not sent, the result says so) and the lost server is in the error log.
TEST_F(EventsTest, ServerGoneDuringTextLookUpEndsNoProgram) {
  texts_[28500] = {0xFF0000, "Pump P1 tripped"};
  dropTexts_ = true;
  EXPECT_EQ(RunClient([] {
              return GenSysLogEvent(nullptr, 28500, 0, nullptr, 2) == DB_RESULT_SEND_FAILED ? 0
                                                                                             : 1;
            }),
            0);
  EXPECT_TRUE(events_.empty());
  std::string log = Log();
  ASSERT_EQ(log.size(), 240u);
  EXPECT_NE(std::string(log.c_str()).find("28003"), std::string::npos) << log.c_str();
}

TEST_F(EventsTest, UnsentOperatorEventsAreLogged) {
  // Not attached: nothing is sent, the result is 0, and the action is in the error log.
  GszAppName = "PanelView";
  EXPECT_EQ(GenOpLogEvent("Plant", "FT_101", "ivanov", 3, "12.5", "Write"), 0);
  EXPECT_EQ(GenSysLogEvent(nullptr, 0, 0, "x", 1), 0);
  std::string log = Log();
  ASSERT_EQ(log.size(), 240u);
  EXPECT_NE(std::string(log.c_str()).find("[PanelView    012]  OPLOG Plant.FT_101 ivanov/3 Write 12.5"),
            std::string::npos)
      << log.c_str();

  // The server goes away while the event is sent: -10, and logged too.
  ASSERT_EQ(RunClient([] { return GenOpLogEvent("Plant", "LT_2", "petrov", 4, nullptr, "Control") ==
                                          DB_RESULT_SEND_FAILED ? 0 : 1; },
                      /*dropEvents=*/true),
            0);
  EXPECT_EQ(events_.size(), 1u);
  log = Log();
  ASSERT_EQ(log.size(), 480u);
  EXPECT_NE(std::string(log.c_str() + 240).find("OPLOG Plant.LT_2 petrov/4 Control"),
            std::string::npos);
  GszAppName = "";
}

}  // namespace
