// Control queues against the real server: controls through the simulating I/O server and
// back, time-outs with their alarm, full queues, queue owners, reported failures and replaced
// queues; the feedback rule in the server's own code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <thread>

#include "client/RequestType.h"
#include "client/controls.h"
#include "client/records.h"
#include "server/Zarn/controls.h"
#include "server/Zarn/model.h"
#include "server/Zarn/tests/ios_fixture.h"

namespace ios_test {
namespace {

class ServerControls : public IosEnv {};

// A plain connection acting as the I/O server of a queue.
struct RawIoServer {
  zarn_test::Client c;
  int node = 1;
  int Attach(int id, int capacity) {
    uint8_t* m = c.Request(REQ_CTRL_ATTACH_QUEUE, 24);
    DbPutI32(m, DBMSG_OFF_NODE, node);
    DbPutU16(m, CTRL_OFF_IOS_ID, uint16_t(id));
    DbPutU16(m, CTRL_OFF_EXTRA, uint16_t(capacity));
    return c.Send(24) >= 16 ? c.status() : -1000;
  }
  // 202: the reply's status (control in c.buf()).
  int Poll(int id) {
    uint8_t* m = c.Request(REQ_CTRL_READ_QUEUE, 24);
    DbPutI32(m, DBMSG_OFF_NODE, node);
    DbPutU16(m, CTRL_OFF_IOS_ID, uint16_t(id));
    return c.Send(24) >= 16 ? c.status() : -1000;
  }
  long Complete(int id, int controlId, int result) {
    uint8_t* m = c.Request(REQ_CTRL_COMPLETE, 24);
    DbPutI32(m, DBMSG_OFF_NODE, node);
    DbPutI16(m, DBMSG_OFF_STATUS, int16_t(result));
    DbPutU16(m, CTRL_OFF_IOS_ID, uint16_t(id));
    DbPutI16(m, CTRL_OFF_EXTRA, int16_t(controlId));
    return c.Send(24);
  }
  int Detach(int id, long* length = nullptr) {
    uint8_t* m = c.Request(REQ_CTRL_DELETE_QUEUE, 24);
    DbPutI32(m, DBMSG_OFF_NODE, node);
    DbPutU16(m, CTRL_OFF_IOS_ID, uint16_t(id));
    long n = c.Send(24);
    if (length) *length = n;
    return n >= 16 ? c.status() : -1000;
  }
};

TEST_F(ServerControls, ControlsWithWaitGoThroughTheSimulatorAndBack) {
  StartServer();
  int sp = ServedRecord("SETPOINT", 1, 20.0, 1, 3, 5);
  int pump = ServedRecord("PUMP", 2, 0, 1, 1, 5);
  ASSERT_GT(sp, 0);
  ASSERT_GT(pump, 0);
  ts::Child sim = StartSimulator({"-i", "1", "-v", "-p", "20"});
  ASSERT_TRUE(WaitForBuses(1));

  double v = 55.5;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ExecControl(nullptr, CTRL_KIND_NUMERIC, sp, 1, &v), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_DOUBLE_EQ(Value(sp), 55.5);
  EXPECT_EQ(Flags(sp) & 0x300u, 0u);  // neither pending nor failed

  uint8_t on[8] = {1};
  EXPECT_EQ(ExecControl(nullptr, CTRL_KIND_LOGICAL, pump, 1, on), 1);
  EXPECT_EQ(ReadLogical(nullptr, pump), 1);
  EXPECT_EQ(Flags(pump) & 0x300u, 0u);

  // The record functions' operator path goes the same way.
  InstallControlManager();
  EXPECT_EQ(DoNumericControl(nullptr, sp, 60.0), 0);
  EXPECT_DOUBLE_EQ(Value(sp), 60.0);
  EXPECT_EQ(DoLogicalControl(nullptr, pump, 0), 0);
  EXPECT_EQ(ReadLogical(nullptr, pump), 0);

  // Without the wait flag the reply comes at once; the feedback then finishes the control.
  v = 70.0;
  EXPECT_EQ(ExecControl(nullptr, CTRL_KIND_NUMERIC, sp, 0, &v), 1);
  EXPECT_TRUE(ts::WaitUntil([&] { return Value(sp) == 70.0 && (Flags(sp) & 0x100u) == 0; }, 5000));
  EXPECT_EQ(Flags(sp) & 0x200u, 0u);
}

// The simulator moves its measured values each second; a set point stays exactly where its
// control set it.
TEST_F(ServerControls, TheSimulatorHoldsASetPointWhereItsControlSetIt) {
  StartServer();
  int sp = ServedRecord("SETPOINT", 1, 20.0, 1, 3, 5);
  int measured = ServedRecord("MEASURED", 1, 500.0, 1);
  ASSERT_GT(sp, 0);
  ASSERT_GT(measured, 0);
  ts::Child sim = StartSimulator({"-i", "1", "-p", "20"});
  ASSERT_TRUE(WaitForBuses(1));
  double v = 90.0;
  ASSERT_EQ(ExecControl(nullptr, CTRL_KIND_NUMERIC, sp, 1, &v), 1);
  for (int second = 0; second < 4; ++second) {
    double before = Value(measured);
    ASSERT_TRUE(ts::WaitUntil([&] { return Value(measured) != before; }, 5000)) << second;
    EXPECT_EQ(Value(sp), 90.0) << second;
  }
}

TEST_F(ServerControls, ControlNeverCompletedTimesOutWithAlarm) {
  StartServer();
  int idx = ServedRecord("VALVE", 1, 10.0, 2, 0, 2);  // time-out 2 seconds
  ASSERT_GT(idx, 0);
  RawIoServer ios;
  ASSERT_EQ(ios.Attach(2, 10), 1);
  AlarmReader alarms;
  ASSERT_TRUE(alarms.ok());
  alarms.Read();

  double v = 42.0;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ExecControl(nullptr, CTRL_KIND_NUMERIC, idx, 1, &v), -1);
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::seconds(5));
  uint32_t flags = Flags(idx);
  EXPECT_EQ(flags & 0x100200u, 0x100200u);
  EXPECT_EQ(flags & 0x100u, 0u);

  bool found = false;
  for (const AlarmEventRecord& e : alarms.Read())
    if (e.kind == AlarmKind::RecordAlarm && e.index == idx) {
      found = true;
      EXPECT_EQ(e.level, 11);
      EXPECT_EQ(e.body.alarm.detail.numeric.second, double(0x100200));
    }
  EXPECT_TRUE(found);
  // The record's own alarm level is kept.
  EXPECT_EQ(DbGetU8(Read(idx, 68).data(), RecHead::AlarmLevel), 0);
}

// An I/O server that acts in the field and leaves the end of the control to the feedback
// check: the sender waiting for the outcome is told done when the field reaches the commanded
// value, and failed, with the point marked, when it does not within the time-out.
TEST_F(ServerControls, FeedbackDecidesTheAnswerToTheWaitingSender) {
  StartServer();
  RawIoServer ios;
  ASSERT_EQ(ios.Attach(7, 10), 1);
  struct Case {
    const char* name;
    int type;
    double command;
    bool fieldFollows;  // the field value is set to the command once the control is handed out
    int timeOut;        // seconds
    int answer;
  } cases[] = {
      {"REACHED", 1, 42.0, true, 60, 1},
      {"MISSED", 1, 42.0, false, 2, -1},
      {"SWITCHED", 2, 1, true, 60, 1},
      {"STUCK", 2, 1, false, 2, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    int idx = ServedRecord(k.name, k.type, 0, 7, 3, k.timeOut);
    ASSERT_GT(idx, 0);
    // The waiting sender blocks in its own thread; nothing else uses the library meanwhile.
    std::future<int> sender = std::async(std::launch::async, [&] {
      uint8_t value[8] = {};
      if (k.type == 1)
        std::memcpy(value, &k.command, 8);
      else
        value[0] = uint8_t(k.command);
      return ExecControl(nullptr, k.type, idx, 1, value);
    });
    ASSERT_TRUE(ts::WaitUntil([&] { return ios.Poll(7) == 1; }, 5000));
    ASSERT_EQ(DbGetU16(ios.c.buf(), CTRL_OFF_INDEX), idx);
    if (k.fieldFollows) {
      std::vector<uint8_t> field(8, 0);
      if (k.type == 1)
        DbPutF64(field.data(), 0, k.command);
      else
        field[0] = uint8_t(k.command);
      ASSERT_EQ(WriteByIndex(idx, field, int(RecHead::Value)), 1);
    }
    ASSERT_EQ(sender.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(sender.get(), k.answer);
    uint32_t flags = Flags(idx);
    EXPECT_EQ(flags & 0x100u, 0u);  // no longer pending
    EXPECT_EQ(flags & 0x100200u, k.answer == 1 ? 0u : 0x100200u);
  }
}

TEST_F(ServerControls, FullQueueRefusesWithoutMarkingAndIdsCountUp) {
  StartServer();
  int idx = ServedRecord("DAMPER", 1, 1.0, 3, 0, 30);
  ASSERT_GT(idx, 0);
  RawIoServer ios;
  ASSERT_EQ(ios.Attach(3, 2), 1);
  // A control whose value did not come whole is refused.
  zarn_test::Client raw;
  uint8_t* m = raw.Request(REQ_CTRL_EXEC, 24, 68);
  DbPutU16(m, CTRL_OFF_INDEX, uint16_t(idx));
  DbPutI16(m, CTRL_OFF_KIND, 1);
  EXPECT_EQ(raw.Send(24 + 20), 248);
  EXPECT_EQ(raw.status(), 0);
  EXPECT_EQ(Flags(idx) & 0x300u, 0u);
  // Nor is a number that is none.
  for (double none : {std::nan(""), HUGE_VAL}) {
    EXPECT_EQ(ExecControl(nullptr, CTRL_KIND_NUMERIC, idx, 0, &none), 0);
    EXPECT_EQ(Flags(idx) & 0x300u, 0u);
  }
  double v = 5;
  EXPECT_EQ(ExecControl(nullptr, CTRL_KIND_NUMERIC, idx, 0, &v), 1);
  EXPECT_EQ(ExecControl(nullptr, CTRL_KIND_NUMERIC, idx, 0, &v), 1);
  EXPECT_EQ(ExecControl(nullptr, CTRL_KIND_NUMERIC, idx, 0, &v), 0);
  EXPECT_EQ(Flags(idx) & 0x300u, 0x100u);  // pending, not failed

  for (int expected : {1, 2}) {
    ASSERT_EQ(ios.Poll(3), 1);
    EXPECT_EQ(DbMsgCode(ios.c.buf()), REQ_CTRL_EXEC);
    EXPECT_EQ(DbGetI16(ios.c.buf(), CTRL_OFF_EXTRA), expected);
    EXPECT_EQ(DbGetU16(ios.c.buf(), CTRL_OFF_INDEX), idx);
    EXPECT_EQ(DbMsgDataLength(ios.c.buf()), 68);
    EXPECT_DOUBLE_EQ(DbGetF64(ios.c.buf() + 24, 12), 5.0);
  }
  EXPECT_EQ(ios.Poll(3), 0);  // all handed out; they stay queued until completed
  EXPECT_EQ(ExecControl(nullptr, CTRL_KIND_NUMERIC, idx, 0, &v), 0);

  // An unknown control id changes nothing; a known one frees a place.
  EXPECT_EQ(ios.Complete(3, 77, 1), 1);
  EXPECT_EQ(ExecControl(nullptr, CTRL_KIND_NUMERIC, idx, 0, &v), 0);
  EXPECT_EQ(ios.Complete(3, 1, 1), 1);
  EXPECT_EQ(ExecControl(nullptr, CTRL_KIND_NUMERIC, idx, 0, &v), 1);

  // Unknown records and I/O servers: refused, the record marked failed.
  EXPECT_EQ(ExecControl(nullptr, CTRL_KIND_NUMERIC, 999, 0, &v), 0);
  int orphan = ServedRecord("ORPHAN", 1, 1.0, 77);
  EXPECT_EQ(ExecControl(nullptr, CTRL_KIND_NUMERIC, orphan, 0, &v), 0);
  EXPECT_EQ(Flags(orphan) & 0x200u, 0x200u);
}

TEST_F(ServerControls, OnlyTheAttacherMayPollCompleteOrDelete) {
  StartServer();
  int idx = ServedRecord("GATE", 1, 1.0, 4, 0, 30);
  ASSERT_GT(idx, 0);
  RawIoServer owner, stranger;
  stranger.node = 2;
  ASSERT_EQ(owner.Attach(4, 5), 1);
  double v = 9;
  ASSERT_EQ(ExecControl(nullptr, CTRL_KIND_NUMERIC, idx, 0, &v), 1);

  EXPECT_EQ(stranger.Poll(4), 0);
  EXPECT_EQ(stranger.Complete(4, 1, 0), 1);  // answered, but not heard
  EXPECT_EQ(Flags(idx) & 0x300u, 0x100u);
  EXPECT_EQ(stranger.Detach(4), 0);

  // Another process of the same node, here the simulator attached as another id, cannot
  // take this queue either: its own queue is its own.
  ts::Child sim = StartSimulator({"-i", "5", "-v", "-p", "20"});
  ASSERT_TRUE(WaitForBuses(5));
  RawIoServer sameNode;
  EXPECT_EQ(sameNode.Poll(5), 0);

  ASSERT_EQ(owner.Poll(4), 1);
  EXPECT_EQ(owner.Complete(4, 1, 0), 1);  // reported failure
  EXPECT_TRUE(ts::WaitUntil([&] { return (Flags(idx) & 0x200200u) == 0x200200u; }, 2000));
  EXPECT_EQ(Flags(idx) & 0x100u, 0u);

  long length = 0;
  EXPECT_EQ(owner.Detach(4, &length), 1);
  EXPECT_EQ(length, 16);
  EXPECT_EQ(ExecControl(nullptr, CTRL_KIND_NUMERIC, idx, 0, &v), 0);  // no queue any more
}

TEST_F(ServerControls, ReattachAnswersWaitersWithMinusTwoAndSpecialControlsExpire) {
  StartServer();
  int idx = ServedRecord("HEATER", 1, 1.0, 6, 0, 30);
  ASSERT_GT(idx, 0);
  RawIoServer ios;
  ASSERT_EQ(ios.Attach(6, 5), 1);
  // The waiting requester blocks in its own thread; nothing else uses the library meanwhile.
  std::future<int> waiter = std::async(std::launch::async, [&] {
    double v = 3;
    return ExecControl(nullptr, CTRL_KIND_NUMERIC, idx, 1, &v);
  });
  // Read over a connection of its own: the library is busy in the waiting thread.
  auto pending = [&] {
    zarn_test::Client reader;
    uint8_t* m = reader.Request(REQ_READ_RECORD_BY_INDEX, 32);
    DbPutU8(m, 16, 1);
    DbPutU16(m, 18, uint16_t(idx));
    DbPutU32(m, 24, 68);
    return reader.Send(32) >= 32 + 68 && (DbGetU32(reader.buf() + 32, 20) & 0x100u) != 0;
  };
  ASSERT_TRUE(ts::WaitUntil(pending, 5000));
  RawIoServer again;
  ASSERT_EQ(again.Attach(6, 5), 1);
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(waiter.get(), -2);

  // A special control carries no data; it is handed out and then expires by itself.
  EXPECT_EQ(SpecControl(nullptr, 17, 3, 6), 1);
  ASSERT_EQ(again.Poll(6), 1);
  EXPECT_EQ(DbMsgCode(again.c.buf()), REQ_CTRL_SPECIAL);
  EXPECT_EQ(DbGetU16(again.c.buf(), CTRL_OFF_INDEX), 3);
  EXPECT_EQ(DbGetI16(again.c.buf(), CTRL_OFF_KIND), 17);
  EXPECT_EQ(DbMsgDataLength(again.c.buf()), 68);
  for (int i = 0; i < 68; ++i) ASSERT_EQ(again.c.buf()[24 + i], 0) << i;
  EXPECT_EQ(SpecControl(nullptr, 1, 1, 200), 0);  // no such queue
}

// ---- The feedback rule, in the server's own code with a settable clock ----

uint32_t g_now = 1000;
uint32_t Clock() { return g_now; }

class Feedback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitDatabase("T1"), 0);
    RecTypeDef* t = AddRecTypeDef("Numeric", 1, 480, 14);
    ASSERT_TRUE(t);
    ASSERT_TRUE(AddRecTypeDef("Logical", 2, 512, 14));
    DbGroup* g = AddGroup("PLANT");
    num_ = Add(g, 1, "N1");
    log_ = Add(g, 2, "L1");
    SetControlClock(Clock);
    g_now = 1000;
    uint8_t m[64] = {};
    DbPutU16(m, CTRL_OFF_IOS_ID, 1);
    DbPutU16(m, CTRL_OFF_EXTRA, 10);
    ASSERT_EQ(AddIOServer(m, CtrlSender{1, 0}), 1);
  }
  void TearDown() override {
    ResetControlQueues();
    FreeDatabase();
  }
  DbRecord* Add(DbGroup* g, uint8_t type, const char* name) {
    DbItem* it = AddItem(g, type, GetGlobRecordSize(type));
    std::vector<uint8_t> data(size_t(GetGlobRecordSize(type)), 0);
    RecordData d(data.data(), data.size());
    d.Put<uint16_t>(CommonRec::IoServerId, 1);
    d.Put<int16_t>(ControlRec::Link, 3);
    d.Put<uint16_t>(ControlRec::TimeOut, 5);
    unsigned index = 0;
    DbRecord* r = AddRecord(it, name, index, g->number, data.data(), data.size());
    return r;
  }
  // Queues and hands out a control of the record to c; true while it is still queued after
  // the record's value was set to field and one check ran.
  bool StillQueued(DbRecord* rec, double c, double field) {
    std::vector<uint8_t> m(400, 0);
    uint8_t value[8] = {};
    if (rec->type == 1)
      std::memcpy(value, &c, 8);
    else
      value[0] = uint8_t(c);
    EncodeControlRequest(m.data(), REQ_CTRL_EXEC, rec->type, rec->index, 0, value);
    DbPutU16(m.data() + 24, RecHead::Type, rec->type);
    EXPECT_EQ(WriteCtrlQueue(m.data(), -1, m.size()), 16u);
    DbPutU16(m.data(), CTRL_OFF_IOS_ID, 1);
    EXPECT_EQ(ReadCtrlQueue(m.data(), CtrlSender{1, 0}), 24u + 68u);
    RecordData d = rec->view();
    if (rec->type == 1)
      d.Put<double>(RecHead::Value, field);
    else
      d.Put<uint8_t>(RecHead::State, uint8_t(field));
    CheckForTimeOuts();
    bool queued = GstCtrlList->count > 0;
    g_now += 100;  // the next control starts fresh; this one fails and is gone
    CheckForTimeOuts();
    g_now -= 100;
    return queued;
  }
  DbRecord* num_ = nullptr;
  DbRecord* log_ = nullptr;
};

TEST_F(Feedback, NumericWithinTheRelativeBandIsReached) {
  struct Case { double field; bool reached; } cases[] = {
      {97.62, true}, {102.5, true}, {100.0, true}, {0.0, false}, {1e-9, false},
      {97.6, false}, {102.51, false}, {50.0, false}};
  for (const Case& k : cases)
    EXPECT_EQ(StillQueued(num_, 100.0, k.field), !k.reached) << k.field;
  // A command of zero is reached by a field value of about zero only.
  EXPECT_FALSE(StillQueued(num_, 0.0, 1e-9));
  EXPECT_TRUE(StillQueued(num_, 0.0, 0.5));
  // Pending is cleared when it finishes either way.
  EXPECT_EQ(num_->view().Flags() & 0x100u, 0u);
}

TEST_F(Feedback, LogicalStateMustMatchAndUnreadControlsWaitForTheDeadline) {
  EXPECT_FALSE(StillQueued(log_, 1, 1));
  EXPECT_TRUE(StillQueued(log_, 1, 0));
  EXPECT_NE(log_->view().Flags() & 0x100200u, 0u);  // the missed one failed at its deadline

  // Not handed out yet: no feedback counts, only the deadline.
  std::vector<uint8_t> m(400, 0);
  uint8_t one[8] = {1};
  EncodeControlRequest(m.data(), REQ_CTRL_EXEC, 2, log_->index, 0, one);
  DbPutU16(m.data() + 24, RecHead::Type, 2);
  WriteCtrlQueue(m.data(), -1, m.size());
  log_->view().Put<uint8_t>(RecHead::State, 1);
  CheckForTimeOuts();
  EXPECT_EQ(GstCtrlList->count, 1);
  g_now += 5;
  CheckForTimeOuts();
  EXPECT_EQ(GstCtrlList->count, 0);
}

}  // namespace
}  // namespace ios_test
