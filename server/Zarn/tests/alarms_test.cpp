// The alarm and event list: overwrite at 6000, subscriptions and their read positions,
// expiry, refusals, request 43, and the alarm sounds on the POSIX queue.
#include "server/Zarn/alarms.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <mqueue.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/events.h"
#include "client/serverlist.h"
#include "client/timestamp.h"
#include "platform/ipc/ipc.h"
#include "platform/testsupport/testsupport.h"
#include "client/RecordHeader.h"

namespace {

// Tests the alarm list through the same calls the server makes, mostly in one process with a clock
// that moves only when a test changes this variable. The fixture builds raw requests in one shared
// buffer, hands them to the list's handlers and decodes the reply from that same buffer. Sounds
// travel over a real POSIX queue, which the tests drain to see what was sent. The list, the
// subscriptions and the queue descriptor are globals, so they must be reset after each test. The
// last test forks a client and serves it from the parent.
double gNow = 1.7e9;
double TestClock() { return gNow; }

// The stamp lies one second before the test clock, so it is neither zero nor in the future and
// PutInList stores it as given. The default code 0 is outside the sounding range, so list tests
// put nothing on the queue.
AlarmEventRecord Alarm(uint16_t index, uint8_t level = 2, uint16_t code = 0,
                       uint16_t type = RecType::Numeric, uint32_t flags = 0) {
  AlarmEventRecord r{};
  r.kind = AlarmKind::RecordAlarm;
  r.index = index;
  r.recordType = type;
  r.timeStamp = gNow - 1;
  r.level = level;
  r.alarmCode = code;
  r.flags = flags;
  r.colour = 0xFFFFFF;
  return r;
}

AlarmEventRecord Event(uint8_t kind, double stamp) {
  AlarmEventRecord r{};
  r.kind = kind;
  r.timeStamp = stamp;
  return r;
}

class AlarmListTest : public ::testing::Test {
 protected:
  // The queue name holds the process id and the test name, so tests running side by side don't
  // read each other's sounds. The unlink clears a queue left by an earlier run that had the same
  // name.
  void SetUp() override {
    gNow = 1.7e9;
    SetAlarmClock(TestClock);
    queue_ = "/dovrel_sound_test_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    mq_unlink(queue_.c_str());
    // This points into queue_'s own storage, so queue_ must not change while the test runs, and
    // TearDown has to set the pointer back before the fixture is destroyed.
    usr_queue_name = queue_.c_str();
    buf_.assign(ZARN_MAX_MESSAGE, 0);
  }
  void TearDown() override {
    ResetAlarmList();
    SetAlarmClock(nullptr);
    mq_unlink(queue_.c_str());
    usr_queue_name = "/dovrel_sound";
  }

  // Clears and refills the one buffer, so a reply must be examined before the next request is
  // built, and a pointer from an earlier call then shows the new request.
  uint8_t* Request(int code, int node, int16_t at18 = 0) {
    std::fill(buf_.begin(), buf_.end(), 0);
    DbPutU16(buf_.data(), DBMSG_OFF_TYPE, static_cast<uint16_t>(code));
    DbMsgSetHeaderSize(buf_.data(), kAlarmReplyHeaderSize);
    DbPutI32(buf_.data(), DBMSG_OFF_NODE, node);
    DbPutI16(buf_.data(), kAlarmReplyCountOffset, at18);
    return buf_.data();
  }
  int Subscribe(int node, int rcvid, int16_t minLevel = 0) {
    return AddSubs(Request(40, node, minLevel), rcvid);
  }
  // Request 42: the indexes of the entries delivered (kind 0) or 1000 + kind for events.
  std::vector<int> Read(int node, int rcvid, int* status = nullptr) {
    // The handler writes its reply over the request, so everything below reads buf_ again. A
    // status other than 1 means no entries are decoded.
    int st = SubReadQueue(Request(42, node), rcvid);
    if (status) *status = st;
    std::vector<int> got;
    if (st != 1) return got;
    int n = DbGetI16(buf_.data(), kAlarmReplyCountOffset);
    EXPECT_EQ(DbMsgHeaderSize(buf_.data()), 20);
    EXPECT_EQ(DbMsgDataLength(buf_.data()), n * 436);
    for (int i = 0; i < n; ++i) {
      // Entries follow the 20 byte header back to back, 436 bytes each: the third (i = 2) starts
      // at 20 + 872 = 892.
      AlarmEventRecord r;
      DecodeAlarmEvent(buf_.data() + 20 + 436 * i, r);
      got.push_back(r.kind == 0 ? r.index : 1000 + r.kind);
    }
    return got;
  }
  // Messages waiting on the test queue.
  std::vector<SoundMessage> Sounds() {
    // Reading removes the messages, so each call returns just the sounds sent since the last one.
    // A queue that doesn't exist yet counts as no sounds.
    std::vector<SoundMessage> out;
    mqd_t q = mq_open(queue_.c_str(), O_RDONLY | O_NONBLOCK);
    if (q == static_cast<mqd_t>(-1)) return out;
    char msg[8192];
    unsigned prio = 0;
    // The queue is opened non-blocking, so on an empty queue mq_receive returns -1 and the loop
    // ends instead of hanging.
    while (mq_receive(q, msg, sizeof msg, &prio) == 16) {
      EXPECT_EQ(prio, 10u);
      SoundMessage s;
      std::memcpy(&s, msg, sizeof s);
      out.push_back(s);
    }
    mq_close(q);
    return out;
  }

  std::string queue_;
  std::vector<uint8_t> buf_;
};

TEST_F(AlarmListTest, WrapsAt6000ReusingTheOldest) {
  ASSERT_EQ(Subscribe(1, 11), 255);
  // 43 reads are enough to reach the end: 42 full replies of 141 entries cover 5922, and the last
  // one brings the remaining 78.
  for (int i = 1; i <= GnMaxAlarms; ++i) ASSERT_EQ(PutInList(Alarm(i)), 1);
  // Subscriber 11 reads everything: its cursor is the newest entry.
  for (int i = 0; i < 43; ++i) Read(1, 11);
  EXPECT_EQ(GstAlmList.count, GnMaxAlarms);

  // Subscriber 12 has read the first 141 entries.
  ASSERT_EQ(Subscribe(1, 12), 255);
  EXPECT_EQ(Read(1, 12).size(), 141u);
  ASSERT_EQ(Subscribe(1, 13), 255);
  // A new subscription goes to the front of the list, so the head is the one just made; the rcvid
  // check guards that.
  AlarmSubscription* s13 = GstSubList;
  ASSERT_EQ(s13->rcvid, 13);
  // Sets by hand the state of a subscriber that has delivered just index 1, the very entry the
  // next insertion reuses. A normal read would have moved it on by up to 141 entries.
  s13->cursor = GstAlmList.head;  // has delivered the oldest entry (index 1)
  s13->started = 1;

  ASSERT_EQ(PutInList(Alarm(6001)), 1);
  EXPECT_EQ(GstAlmList.count, GnMaxAlarms);
  EXPECT_EQ(GstAlmList.head->record.index, 2);
  EXPECT_EQ(GstAlmList.tail->record.index, 6001);

  // The subscriber whose last entry was reused goes on with the new oldest entry.
  std::vector<int> got = Read(1, 13);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), 2);
  // The one that had read everything gets just the new entry.
  EXPECT_EQ(Read(1, 11), std::vector<int>{6001});
  // The one in the middle goes on where it stopped.
  EXPECT_EQ(Read(1, 12).front(), 142);
}

TEST_F(AlarmListTest, ReadPositionsAndLevelFilter) {
  int st = 0;
  ASSERT_EQ(Subscribe(3, 7), 255);
  // The answer to a subscription carries the list's capacity in the count field, not the number of
  // entries present, which is 0 here.
  EXPECT_EQ(DbGetI16(buf_.data(), 18), GnMaxAlarms);
  EXPECT_EQ(DbMsgHeaderSize(buf_.data()), 20);
  EXPECT_TRUE(Read(3, 7, &st).empty());  // empty list: the bare header
  EXPECT_EQ(st, 1);

  // 300 entries take three replies: 141 + 141 + 18.
  for (int i = 1; i <= 300; ++i) PutInList(Alarm(i));
  std::vector<int> first = Read(3, 7);
  ASSERT_EQ(first.size(), 141u);
  EXPECT_EQ(first.front(), 1);
  EXPECT_EQ(first.back(), 141);
  std::vector<int> second = Read(3, 7);
  ASSERT_EQ(second.size(), 141u);
  EXPECT_EQ(second.front(), 142);
  EXPECT_EQ(Read(3, 7).size(), 18u);
  EXPECT_TRUE(Read(3, 7).empty());

  // A minimum level of 3: record alarms below it are skipped unless they carry the level
  // raise bit; events of the other kinds always come.
  ASSERT_EQ(Subscribe(3, 8, 3), 255);
  // None of the 300 older entries reaches level 3 or carries the raise bit, so they can't appear
  // in the exact list expected below.
  Read(3, 8);
  Read(3, 8);
  Read(3, 8);
  PutInList(Alarm(401, 2));
  PutInList(Alarm(402, 2, 0, RecType::Numeric, RecordFlag::LevelRaise));
  PutInList(Alarm(403, 3));
  for (uint8_t kind = 1; kind <= 4; ++kind) PutInList(Event(kind, gNow));
  // 401 is left out at level 2, 402 has the same level but carries the raise bit, and 403 shows
  // that the minimum itself is included. The events have level 0 and still arrive.
  EXPECT_EQ(Read(3, 8), (std::vector<int>{402, 403, 1001, 1002, 1003, 1004}));

  // Requests 42 must come under the node and receive id of request 40.
  Read(4, 8, &st);
  EXPECT_EQ(st, 0);
  Read(3, 9, &st);
  EXPECT_EQ(st, 0);

  // Subscribing again under the same pair starts over from the list, at its oldest entry.
  ASSERT_EQ(Subscribe(3, 8, 0), 255);
  EXPECT_EQ(Read(3, 8).front(), 1);

  EXPECT_EQ(DelSubs(3, 8), 1);
  EXPECT_EQ(DelSubs(3, 8), 0);
  Read(3, 8, &st);
  EXPECT_EQ(st, 0);
}

TEST_F(AlarmListTest, NodeLimit) {
  EXPECT_EQ(Subscribe(257, 1), 0);
  EXPECT_EQ(DbMsgHeaderSize(buf_.data()), 20);
  EXPECT_EQ(DbMsgDataLength(buf_.data()), 0);
  EXPECT_EQ(Subscribe(-1, 1), 0);
  // 256 is the highest node accepted. The refused calls before it must leave nothing behind, so
  // this is the sole subscription.
  EXPECT_EQ(Subscribe(256, 1), 255);
  EXPECT_EQ(GstSubList->next, nullptr);
}

TEST_F(AlarmListTest, SilentSubscriberIsDropped) {
  ASSERT_EQ(Subscribe(1, 5), 255);
  ASSERT_EQ(Subscribe(1, 6), 255);
  gNow += 20;
  // Reading renews the subscription: when the clock stands at 31 s, subscriber 6 has been silent
  // for 11 s and subscriber 5 for 31 s.
  Read(1, 6);
  gNow += 10;  // subscriber 5: exactly 30 s silent, stays
  RemoveOldSubs();
  int st = 0;
  gNow += 1;  // 31 s
  RemoveOldSubs();
  EXPECT_EQ(GstSubList->rcvid, 6);
  EXPECT_EQ(GstSubList->next, nullptr);

  uint8_t* req = Request(42, 1);
  // A data length that a normal read request doesn't have, so any rewriting of the refused message
  // would show.
  DbMsgSetDataLength(req, 4);
  st = SubReadQueue(req, 5);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(DbMsgHeaderSize(req), 20);  // left as sent
  EXPECT_EQ(DbMsgDataLength(req), 4);
  Read(1, 6, &st);
  EXPECT_EQ(st, 1);
}

TEST_F(AlarmListTest, RefusalsAndFutureStamps) {
  AlarmEventRecord noStamp = Alarm(5);
  noStamp.timeStamp = 0;
  EXPECT_EQ(PutInList(noStamp), 0);
  // Index 0 is refused at level 2 but accepted at level 1 below. A zero stamp likewise stops a
  // record alarm but not a system event.
  EXPECT_EQ(PutInList(Alarm(0, 2)), 0);
  EXPECT_EQ(GstAlmList.count, 0);
  EXPECT_EQ(PutInList(Alarm(0, 1)), 1);
  EXPECT_EQ(PutInList(Event(AlarmKind::SystemEvent, 0)), 1);
  AlarmEventRecord future = Alarm(9);
  future.timeStamp = gNow + 3600;
  EXPECT_EQ(PutInList(future), 1);
  EXPECT_EQ(GstAlmList.tail->record.timeStamp, gNow);
  EXPECT_EQ(GstAlmList.count, 3);
  // A stamp that is no time at all is taken as now.
  for (double stamp : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    AlarmEventRecord odd = Event(AlarmKind::SystemEvent, stamp);
    EXPECT_EQ(PutInList(odd), 1);
    EXPECT_EQ(GstAlmList.tail->record.timeStamp, gNow) << stamp;
  }
}

TEST_F(AlarmListTest, Request43TakesTheDataPart) {
  // The stamp is in the past, so it is stored unchanged and the whole record can be compared byte
  // for byte.
  AlarmEventRecord r = Event(AlarmKind::OperatorEvent, gNow - 5);
  SetAlarmText(r.body.op.group, "Plant");
  SetAlarmText(r.body.op.action, "Start");
  uint8_t* req = Request(43, 2);
  // A header of 32 bytes instead of the usual 20 shows that the record is found by the header size
  // in the message, not at a fixed offset.
  DbMsgSetHeaderSize(req, 32);
  DbMsgSetDataLength(req, 436);
  EncodeAlarmEvent(r, req + 32);
  EXPECT_EQ(PutInListRequest(req), 1);
  EXPECT_EQ(DbMsgHeaderSize(req), 16);
  EXPECT_EQ(DbMsgDataLength(req), 0);
  ASSERT_EQ(GstAlmList.count, 1);
  EXPECT_EQ(std::memcmp(&GstAlmList.tail->record, &r, sizeof r), 0);

  // A request without a whole record is refused, and nothing is read past it.
  req = Request(43, 2);
  DbMsgSetHeaderSize(req, 16);
  DbMsgSetDataLength(req, 100);
  EXPECT_EQ(PutInListRequest(req), 0);
  req = Request(43, 2);
  // The data length is right this time, so it is the header size alone that must get the request
  // refused.
  DbMsgSetHeaderSize(req, 65000);
  DbMsgSetDataLength(req, 436);
  EXPECT_EQ(PutInListRequest(req), 0);
  // A refused record alarm answers 0 too.
  req = Request(43, 2);
  DbMsgSetHeaderSize(req, 32);
  DbMsgSetDataLength(req, 436);
  AlarmEventRecord bad = Alarm(0, 3);
  EncodeAlarmEvent(bad, req + 32);
  EXPECT_EQ(PutInListRequest(req), 0);
  EXPECT_EQ(GstAlmList.count, 1);
}

TEST_F(AlarmListTest, SoundsForAlarmCodes) {
  const uint32_t active = RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged;
  struct Case {
    uint16_t code;
    uint16_t type;
    uint32_t flags;
    bool sounds;
  };
  // Codes 1000 to 2000 sound, both ends included. Numeric and logical records also need the active
  // and unacknowledged flags together, and level raise, disabled alarms or an overwritten value
  // each silence them. Unrelated bits such as 0x1 and 0x800 change nothing.
  const std::vector<Case> cases = {
      {999, RecType::Numeric, active, false},
      {1000, RecType::Numeric, active, true},
      {2000, RecType::Logical, active, true},
      {2001, RecType::Numeric, active, false},
      {1500, RecType::Numeric, active | RecordFlag::LevelRaise, false},
      {1500, RecType::Numeric, active | RecordFlag::AlarmsDisabled, false},
      {1500, RecType::Numeric, RecordFlag::AlarmActive, false},
      {1500, RecType::Numeric, active | 0x1 | 0x800, true},
      {1500, RecType::Numeric, active | RecordFlag::Overwritten, false},  // the operator's value
      {1500, RecType::Logical, active | RecordFlag::Overwritten, false},
      {1500, RecType::Status, 0, true},  // other types need no flag condition
  };
  // Starts at 1 because index 0 would be refused at level 4, and differs per case so that a
  // message can be tied to the alarm that caused it.
  int index = 1;
  for (const auto& c : cases) {
    ASSERT_EQ(PutInList(Alarm(static_cast<uint16_t>(index), 4, c.code, c.type, c.flags)), 1);
    std::vector<SoundMessage> got = Sounds();
    ASSERT_EQ(got.size(), c.sounds ? 1u : 0u) << "code " << c.code << " flags " << c.flags;
    if (c.sounds) {
      EXPECT_EQ(got[0].one, 1);
      EXPECT_EQ(got[0].alarmCode, c.code);
      EXPECT_EQ(got[0].recordType, c.type);
      EXPECT_EQ(got[0].recordIndex, index);
      EXPECT_EQ(got[0].level, 4);
      EXPECT_EQ(got[0].zero[0] | got[0].zero[1] | got[0].zero[2], 0);
    }
    ++index;
  }
  // Events never sound.
  AlarmEventRecord ev = Event(AlarmKind::SystemEvent, gNow);
  // The code is inside the sounding range, so it is the kind alone that keeps this entry silent.
  ev.alarmCode = 1200;
  PutInList(ev);
  EXPECT_TRUE(Sounds().empty());
  EXPECT_NE(usr_mqdes, -1);  // kept open
}

TEST_F(AlarmListTest, FullQueueDropsTheOldest) {
  const uint32_t active = RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged;
  // The first sound opens the queue, which gives mq_getattr a valid descriptor.
  ASSERT_EQ(PutInList(Alarm(1, 2, 1001, RecType::Numeric, active)), 1);
  mq_attr attr{};
  ASSERT_EQ(mq_getattr(usr_mqdes, &attr), 0);
  long capacity = attr.mq_maxmsg;
  ASSERT_GT(capacity, 1);
  EXPECT_EQ(attr.mq_msgsize, 16);
  // Sends one sound more than fits. With a capacity of 10, indexes 1 to 11 are sent and 2 to 11
  // remain.
  for (long i = 2; i <= capacity + 1; ++i)
    ASSERT_EQ(PutInList(Alarm(static_cast<uint16_t>(i), 2, 1001, RecType::Numeric, active)), 1);
  std::vector<SoundMessage> got = Sounds();
  ASSERT_EQ(static_cast<long>(got.size()), capacity);
  EXPECT_EQ(got.front().recordIndex, 2);  // the first sound was dropped
  EXPECT_EQ(got.back().recordIndex, capacity + 1);
}

TEST_F(AlarmListTest, LostQueueIsOpenedAgain) {
  const uint32_t active = RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged;
  SoundMessage m{};
  m.one = 1;
  ASSERT_EQ(usr_queue_msg_write(queue_.c_str(), &usr_mqdes, 16, &m, sizeof m), 0);
  // The descriptor goes bad (closed under the server): the send fails and the next sound
  // opens the queue again.
  mq_close(usr_mqdes);
  EXPECT_EQ(usr_queue_msg_write(queue_.c_str(), &usr_mqdes, 16, &m, sizeof m), -1);
  EXPECT_EQ(usr_mqdes, -1);
  ASSERT_EQ(PutInList(Alarm(7, 2, 1100, RecType::Logical, active)), 1);
  std::vector<SoundMessage> got = Sounds();
  // The queue lives on under its name while no descriptor is open, so the first message is still
  // there. The failed one was never queued, which leaves index 7 second.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].recordIndex, 7);
}

// Serves "MRTDBS/S1" until the child exits (at most timeoutMs): the state request is answered
// "active", request 43 goes to the list's handler, anything else is echoed. The child's exit
// code, or -1 on time-out.
int ServeUntilChildExits(pid_t child, int timeoutMs) {
  name_attach_t* attach = qnx6_name_attach(1, "MRTDBS/S1");
  EXPECT_NE(attach, nullptr);
  if (!attach) return -1;
  std::vector<uint8_t> buf(ZARN_MAX_MESSAGE);
  int code = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int st = 0;
    if (waitpid(child, &st, WNOHANG) == child) {
      // A child ended by a signal gives 128 plus its number, as in a shell: signal 9 becomes 137,
      // which can't be mistaken for the child's own small codes.
      code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    _msg_info info{};
    int rcvid = MsgReceiveTimeout(attach->chid, buf.data(), buf.size(), &info, 50);
    // A receive id of 0 is a pulse, which takes no reply. On a disconnect the server connection id
    // has to be detached, or it stays allocated.
    if (rcvid == 0) {
      _pulse pulse;
      std::memcpy(&pulse, buf.data(), sizeof pulse);
      if (pulse.code == _PULSE_CODE_DISCONNECT) ConnectDetach(pulse.scoid);
      continue;
    }
    if (rcvid < 0) continue;
    uint8_t* msg = buf.data();
    size_t length = DbMsgLength(msg);
    if (DbMsgCode(msg) == 23) {
      DbMsgSetValue(msg, 1);
      DbMsgSetStatus(msg, 1);
      length = 20;
    } else if (DbMsgCode(msg) == 43) {
      DbMsgSetStatus(msg, PutInListRequest(msg));
      // The handler has rewritten the header, so the length taken before the call no longer fits
      // the reply.
      length = DbMsgLength(msg);
    }
    // The sender stays blocked in its send until it gets a reply, so unknown requests are echoed
    // rather than ignored.
    MsgReply(rcvid, 0, msg, length);
  }
  name_detach(attach, 0);
  // The deadline passed with the child still running; it is killed and then waited for, so no
  // zombie remains.
  if (code < 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return code;
}

TEST(AlarmListProcesses, Request43FromAnotherProcess) {
  dovrel::test::RunDir run;
  dovrel::test::TempDir conf;
  setenv("MVRNODE", "1", 1);
  setenv("DOVREL_NODENAME", "zhost", 1);
  setenv("SRVRNAME", "S1", 1);
  setenv("SRVRLIST", "S1,[1]/net/zhost", 1);
  setenv("CONFPATH", conf.path().c_str(), 1);
  // The child stamps its events in its own process, so the list must use the real clock here for
  // the two to agree.
  SetAlarmClock(nullptr);
  double before = TimeStamp(0, 0);

  // The environment is set before the fork so that both processes share it. The parent registers
  // the name only afterwards, which is why the child waits for it.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The exit code tells which step failed: 1 for no connection, 2 for the system event, 4 for
    // the operator event, 6 for both.
    int rc = 1;
    if (dovrel::test::WaitForName("MRTDBS/S1", 5000) && DefaultServerAttach(64000)) {
      rc = 0;
      if (GenSysLogEvent(nullptr, 0, 0, "Pump P1 tripped", 3) != 0) rc |= 2;
      if (GenOpLogEvent("Plant", "FT_101", "ivanov", 1, "12.5", "Write") != 0) rc |= 4;
    }
    // Leaves without running the exit handlers and static destructors copied from the parent, and
    // without returning into the test runner.
    _exit(rc);
  }
  EXPECT_EQ(ServeUntilChildExits(child, 20000), 0);

  ASSERT_EQ(GstAlmList.count, 2);
  const AlarmEventRecord& sys = GstAlmList.head->record;
  EXPECT_EQ(sys.kind, AlarmKind::SystemEvent);
  EXPECT_EQ(sys.level, 3);
  EXPECT_STREQ(sys.body.system.description, "Pump P1 tripped");
  EXPECT_GE(sys.timeStamp, before - 1);
  EXPECT_LE(sys.timeStamp, TimeStamp(0, 0));
  const AlarmEventRecord& op = GstAlmList.tail->record;
  EXPECT_EQ(op.kind, AlarmKind::OperatorEvent);
  EXPECT_STREQ(op.body.op.group, "Plant");
  EXPECT_STREQ(op.body.op.record, "FT_101");
  EXPECT_STREQ(op.body.op.user, "ivanov");
  EXPECT_STREQ(op.body.op.node, "1");
  EXPECT_STREQ(op.body.op.action, "Write");
  EXPECT_STREQ(op.body.op.value, "12.5");
  // This test doesn't use the fixture, so it has to empty the global list and clear the
  // environment itself.
  ResetAlarmList();
  for (const char* v : {"MVRNODE", "DOVREL_NODENAME", "SRVRNAME", "SRVRLIST", "CONFPATH"})
    unsetenv(v);
}

}  // namespace
