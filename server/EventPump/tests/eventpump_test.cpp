// EventPump's reads on event files written by code: directions and positions, the filters, the
// hour search, file names that are refused, and the file list.
#include "server/EventPump/eventpump.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "client/DatabaseMsgHeader.h"
#include "client/histread.h"
#include "platform/testsupport/testsupport.h"
#include "server/Zarn/tests/zarn_tree.h"

namespace {

namespace ts = dovrel::test;

// 2024-03-07 00:00:00 UTC; the tests run in UTC so that local hours are known.
constexpr double kDay = 1709769600.0;

AlarmEventRecord Record(uint8_t kind, double time, int value = 0) {
  AlarmEventRecord r{};
  r.kind = kind;
  r.timeStamp = time;
  r.value = value;
  return r;
}

AlarmEventRecord RecordAlarm(double time, int type, uint32_t flags, int level, const char* group,
                             const char* record) {
  AlarmEventRecord r = Record(AlarmKind::RecordAlarm, time);
  r.index = 7;
  r.recordType = uint16_t(type);
  r.flags = flags;
  r.level = uint8_t(level);
  SetAlarmText(r.body.alarm.group, group);
  SetAlarmText(r.body.alarm.record, record);
  return r;
}

struct Result {
  int status = 0;
  int position = 0;
  int inFile = 0;
  std::vector<AlarmEventRecord> events;
};

class EventPumpRead : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void Write(const std::string& name, const std::vector<AlarmEventRecord>& records) {
    std::string bytes;
    for (const AlarmEventRecord& r : records)
      bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    ASSERT_TRUE(ts::WriteFile(dir_ / name, bytes));
  }
  // One request 80 answered by EventPump; fill sets the request's fields.
  template <typename Fill>
  Result Read(const char* file, Fill fill) {
    std::vector<uint8_t> buf(ZARN_MAX_MESSAGE, 0);
    auto* q = reinterpret_cast<EventReadRequest*>(buf.data());
    DbPutU16(buf.data(), DBMSG_OFF_TYPE, 80);
    DbPutU16(buf.data(), DBMSG_OFF_HEADER_SIZE, 248);
    std::memcpy(q->fileName, file, strnlen(file, sizeof q->fileName));
    q->direction = EVREAD_FORWARD;
    q->wanted = 140;
    fill(*q);
    size_t len = EventPumpAnswer(buf.data(), 248, (at_.empty() ? dir_.path() : at_).c_str());
    Result r;
    r.status = DbMsgStatus(buf.data());
    r.position = q->position;
    r.inFile = q->inFile;
    EXPECT_EQ(DbMsgHeaderSize(buf.data()), 248);
    EXPECT_EQ(size_t(DbMsgDataLength(buf.data())), size_t(q->returned) * 436);
    EXPECT_EQ(len, 248 + size_t(q->returned) * 436);
    for (int i = 0; i < q->returned; ++i) r.events.push_back(*EventReadRecord(q, i));
    return r;
  }
  Result Read(const char* file) {
    return Read(file, [](EventReadRequest&) {});
  }
  ts::TempDir dir_;
  std::string at_;  // the event directory read, when not dir_
};

std::vector<int> Values(const Result& r) {
  std::vector<int> v;
  for (const AlarmEventRecord& e : r.events) v.push_back(int(e.value));
  return v;
}

TEST_F(EventPumpRead, DirectionsAndPositions) {
  Write("240307", {Record(4, kDay + 1, 0), Record(4, kDay + 2, 1), Record(4, kDay + 3, 2)});
  // Backward from 0: the newest first, and a position before the start.
  Result back = Read("240307", [](EventReadRequest& q) {
    q.direction = EVREAD_BACKWARD;
    q.wanted = 10;
  });
  EXPECT_EQ(back.status, 1);
  EXPECT_EQ(back.inFile, 3);
  EXPECT_EQ(Values(back), (std::vector<int>{2, 1, 0}));
  EXPECT_LT(back.position, 0);
  // A negative start reads nothing.
  Result neg = Read("240307", [](EventReadRequest& q) { q.position = -436; });
  EXPECT_EQ(neg.status, 1);
  EXPECT_TRUE(neg.events.empty());

  // Forward in slices: the reply's position continues without repeating a record.
  std::vector<AlarmEventRecord> many;
  for (int i = 0; i < 300; ++i) many.push_back(Record(4, kDay + i, i));
  Write("240308", many);
  Result first = Read("240308");
  ASSERT_EQ(first.events.size(), 140u);
  EXPECT_EQ(first.position, 140 * 436);
  Result second = Read("240308", [&](EventReadRequest& q) {
    q.position = first.position;
    q.wanted = 500;  // limited to 140
  });
  ASSERT_EQ(second.events.size(), 140u);
  EXPECT_EQ(second.events.front().value, 140);
  Result third = Read("240308", [&](EventReadRequest& q) { q.position = second.position; });
  ASSERT_EQ(third.events.size(), 20u);
  EXPECT_EQ(double{third.events.back().value}, 299);  // packed: by value
  EXPECT_EQ(third.position, 300 * 436);
  // Backward from a given position goes on before it.
  Result before = Read("240308", [&](EventReadRequest& q) {
    q.direction = EVREAD_BACKWARD;
    q.position = 10 * 436;
    q.wanted = 3;
  });
  EXPECT_EQ(Values(before), (std::vector<int>{10, 9, 8}));
  EXPECT_EQ(before.position, 7 * 436);
  // A position within a record reads from that record's start, in both directions.
  for (int direction : {EVREAD_FORWARD, EVREAD_BACKWARD}) {
    Result inside = Read("240308", [&](EventReadRequest& q) {
      q.direction = direction;
      q.position = 10 * 436 + 100;
      q.wanted = 2;
    });
    EXPECT_EQ(Values(inside), direction == EVREAD_FORWARD ? (std::vector<int>{10, 11})
                                                          : (std::vector<int>{10, 9}));
    EXPECT_EQ(inside.position % 436, 0);
  }
}

// Read backward in slices until the position says nothing is left: every event comes once,
// also when a slice ends just after the day's first event (0 is the reader's own choice of
// start, not the first event).
TEST_F(EventPumpRead, BackwardSlicesReachTheFirstEvent) {
  for (int count : {141, 281, 3, 140}) {
    std::vector<AlarmEventRecord> day;
    for (int i = 0; i < count; ++i) day.push_back(Record(4, kDay + i, i));
    Write("240309", day);
    std::vector<int> seen;
    int position = 0;
    for (int slice = 0; slice < 10; ++slice) {
      Result r = Read("240309", [&](EventReadRequest& q) {
        q.direction = EVREAD_BACKWARD;
        q.position = position;
      });
      ASSERT_EQ(r.status, 1);
      for (int v : Values(r)) seen.push_back(v);
      position = r.position;
      if (position <= 0 || r.events.size() < 140) break;
    }
    std::vector<int> want;
    for (int i = count - 1; i >= 0; --i) want.push_back(i);
    EXPECT_EQ(seen, want) << count;
  }
}

TEST_F(EventPumpRead, OnlyDayNamesAreOpened) {
  Write("240307", {Record(4, kDay)});
  ASSERT_TRUE(ts::WriteFile(dir_ / "secret", std::string(436, 'x')));
  for (const char* name : {"", "24030", "2403x7", "../240", "secret", "/etc/p"}) {
    Result r = Read(name);
    EXPECT_EQ(r.status, -1) << name;
    EXPECT_TRUE(r.events.empty()) << name;
  }
  EXPECT_EQ(Read("240399").status, -1);  // missing
  EXPECT_EQ(Read("240307").events.size(), 1u);
  // A partial record at the end (a write in progress) is not read.
  std::string bytes = ts::ReadFile(dir_ / "240307") + std::string(100, 'z');
  ASSERT_TRUE(ts::WriteFile(dir_ / "240307", bytes));
  EXPECT_EQ(Read("240307").inFile, 1);
}

// A day whose file is there but cannot be read, or whose event directory cannot be, is told
// with its cause: it was told as a day without a file, and its events went missing unnoticed.
// A day without a file in a directory that is there stays -1.
TEST_F(EventPumpRead, ADayThatCannotBeReadIsToldWhy) {
  ASSERT_EQ(::mkdir((dir_ / "240308").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo((dir_ / "240309").c_str(), 0600), 0);  // a pipe would hold the reader up
  ASSERT_TRUE(ts::WriteFile(dir_ / "plain", ""));
  const struct {
    const char* dir;  // below dir_; "" for dir_ itself
    const char* day;
    int status;
  } cases[] = {
      {"", "240308", DB_STATUS_FILE_NOT_FILE},
      {"", "240309", DB_STATUS_FILE_NOT_FILE},
      {"missing", "240307", DB_STATUS_DIR_MISSING},
      {"plain", "240307", DB_STATUS_DIR_NOT_DIR},
      {"", "240307", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + "/" + c.day);
    at_ = *c.dir ? dir_ / c.dir : std::string();
    Result r = Read(c.day);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.events.empty());
  }
}

TEST_F(EventPumpRead, Filters) {
  std::vector<AlarmEventRecord> recs;
  recs.push_back(RecordAlarm(kDay + 1, 1, 0x6 | 0x1000000, 5, "BOILER", "TEMP"));  // 0
  recs.push_back(RecordAlarm(kDay + 2, 2, 0x6, 4, "BOILER", "PUMP"));              // 1
  recs.push_back(RecordAlarm(kDay + 3, 2, 0x6, 3, "TANK", "VALVE"));               // 2
  recs.push_back(RecordAlarm(kDay + 4, 1, 0x2, 1, "TANK", "LEVEL"));               // 3
  AlarmEventRecord io = Record(AlarmKind::IoServerEvent, kDay + 5, 4);
  SetAlarmText(io.body.ioServer.fieldBus, "BUS1");
  SetAlarmText(io.body.ioServer.program, "Modbus");
  recs.push_back(io);
  AlarmEventRecord login = Record(AlarmKind::LoginEvent, kDay + 6, 5);
  SetAlarmText(login.body.login.user, "ivanov");
  recs.push_back(login);
  AlarmEventRecord sys = Record(AlarmKind::SystemEvent, kDay + 7, 6);
  recs.push_back(sys);
  AlarmEventRecord op = Record(AlarmKind::OperatorEvent, kDay + 8, 7);
  SetAlarmText(op.body.op.group, "BOILER");
  SetAlarmText(op.body.op.record, "TEMP");
  op.level = 2;
  recs.push_back(op);
  for (int i = 0; i < 4; ++i) recs[size_t(i)].value = i;
  Write("240307", recs);

  struct Case {
    const char* name;
    int kind;
    int type;      // alarm-type selector
    int level;
    int recType;
    const char* group;
    const char* record;
    std::vector<int> want;
  } cases[] = {
      {"all", 0, 0, 0, 0, "", "", {0, 1, 2, 3, 4, 5, 6, 7}},
      {"record alarms", 1, 0, 0, 0, "", "", {0, 1, 2, 3}},
      {"operator events", 5, 0, 0, 0, "", "", {7}},
      {"level 4 or more", 0, 0, 4, 0, "", "", {0, 1}},
      {"selector 1", 0, 1, 0, 0, "", "", {0, 1, 2}},
      {"selector 2: numeric HH, logical level 4", 0, 2, 0, 0, "", "", {0, 1}},
      {"selector 3: logical level 3", 0, 3, 0, 0, "", "", {2}},
      {"selector 5", 0, 5, 0, 0, "", "", {3}},
      {"selector 6", 0, 6, 0, 0, "", "", {3}},
      {"selector 9", 0, 9, 0, 0, "", "", {0, 1, 2, 3}},
      {"group pattern", 0, 0, 0, 0, "BOIL*", "", {0, 1, 7}},
      {"group pattern on the field bus", 0, 0, 0, 0, "BUS?", "", {4}},
      {"star passes all", 0, 0, 0, 0, "*X", "*Y", {0, 1, 2, 3, 4, 5, 6, 7}},
      {"record pattern", 0, 0, 0, 0, "", "TEMP", {0, 7}},
      {"program and user names", 0, 0, 0, 0, "", "[Mi]*", {4, 5}},
      {"record type of record alarms", 0, 0, 0, 2, "", "", {1, 2, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    Result r = Read("240307", [&](EventReadRequest& q) {
      q.kindSelector = c.kind | (c.type << 16);
      q.minLevel = uint8_t(c.level);
      q.recordType = uint8_t(c.recType);
      std::strcpy(q.groupPattern, c.group);
      std::strcpy(q.recordPattern, c.record);
    });
    EXPECT_EQ(Values(r), c.want) << c.name;
  }
}

TEST_F(EventPumpRead, HourFilterWithAndWithoutTheSearch) {
  for (int count : {900, 1200}) {
    // Events spread evenly over 00:00 to 11:59.
    std::vector<AlarmEventRecord> recs;
    for (int i = 0; i < count; ++i) recs.push_back(Record(4, kDay + i * (12 * 3600.0 / count), i));
    Write("240307", recs);
    int firstAt6 = (6 * count + 11) / 12;  // first event at 06:00 or later
    Result fwd = Read("240307", [](EventReadRequest& q) { q.hour = 6; });
    ASSERT_FALSE(fwd.events.empty()) << count;
    EXPECT_EQ(int(fwd.events.front().value), firstAt6) << count;
    Result bwd = Read("240307", [](EventReadRequest& q) {
      q.hour = 6;
      q.direction = EVREAD_BACKWARD;
    });
    ASSERT_FALSE(bwd.events.empty()) << count;
    EXPECT_EQ(int(bwd.events.front().value), firstAt6 - 1) << count;
    // An hour after the last event: nothing going forward, everything before it going back.
    EXPECT_TRUE(Read("240307", [](EventReadRequest& q) { q.hour = 13; }).events.empty());
  }
}

TEST_F(EventPumpRead, FileListNewestFirst) {
  for (const char* name : {"231231", "240131", "991231", "24013x", "2401311", "240101"})
    ASSERT_TRUE(ts::WriteFile(dir_ / name, ""));
  ::mkdir((dir_ / "sub").c_str(), 0700);
  std::vector<uint8_t> buf(ZARN_MAX_MESSAGE, 0);
  DbPutU16(buf.data(), DBMSG_OFF_TYPE, 81);
  DbPutU16(buf.data(), DBMSG_OFF_HEADER_SIZE, 16);
  size_t len = EventPumpAnswer(buf.data(), 16, dir_.path().c_str());
  std::string want = "31.01.24;01.01.24;31.12.23;31.12.99;";
  EXPECT_EQ(DbMsgStatus(buf.data()), 1);
  EXPECT_EQ(DbMsgHeaderSize(buf.data()), 16);
  EXPECT_EQ(size_t(DbMsgDataLength(buf.data())), want.size() + 1);
  EXPECT_EQ(len, 16 + want.size() + 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data() + 16)), want);

  // No directory, or a file in its place: nothing listed, the cause in the status (the status
  // left as sent was read as no rights); other requests are refused.
  std::vector<uint8_t> none(ZARN_MAX_MESSAGE, 0);
  for (const char* name : {"missing", "231231"}) {
    SCOPED_TRACE(name);
    DbPutU16(none.data(), DBMSG_OFF_TYPE, 81);
    DbMsgSetStatus(none.data(), 0);
    EXPECT_EQ(EventPumpAnswer(none.data(), 16, (dir_ / name).c_str()), 16u);
    EXPECT_EQ(DbMsgDataLength(none.data()), 0);
    EXPECT_EQ(DbMsgStatus(none.data()), name[0] == 'm' ? DB_STATUS_DIR_MISSING : DB_STATUS_DIR_NOT_DIR);
  }
  DbPutU16(none.data(), DBMSG_OFF_TYPE, 82);
  EXPECT_EQ(EventPumpAnswer(none.data(), 16, dir_.path().c_str()), 16u);
  EXPECT_EQ(DbMsgStatus(none.data()), -1);
}

// The programs themselves: the event logger keeps whole records, EventPump logs a server it
// cannot reach.
class EventPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override { unsetenv("TZ"); }
  zarn_test::ZarnTree tree_;
};

TEST_F(EventPrograms, DiaristCutsAPartialRecordBeforeAppending) {
  std::string dir = tree_.conf() + "/Events";
  ::mkdir(dir.c_str(), 0777);
  // A record half written before a crash.
  ASSERT_TRUE(ts::WriteFile(dir + "/240307", std::string(436, 'a') + std::string(100, 'b')));
  ts::Child server = tree_.StartServing({"-d", "-H"});
  zarn_test::Client c;
  AlarmEventRecord e = Record(AlarmKind::OperatorEvent, kDay + 60, 42);
  uint8_t* m = c.Request(43, 16, int(sizeof e));
  std::memcpy(m + 16, &e, sizeof e);
  ASSERT_GE(c.Send(16 + sizeof e), 16);
  ASSERT_EQ(c.status(), 1);
  std::string file;
  ASSERT_TRUE(ts::WaitUntil([&] {
    file = ts::ReadFile(dir + "/240307");
    return file.size() >= 2 * 436;
  }, 10000));
  ASSERT_EQ(file.size(), 2u * 436);
  EXPECT_EQ(file.substr(0, 436), std::string(436, 'a'));
  EXPECT_EQ(std::memcmp(file.data() + 436, &e, sizeof e), 0);
}

TEST_F(EventPrograms, EventPumpWithoutItsServerLogsAndEnds) {
  ts::Child pump(ts::BinPath("EventPump"), {},
                 {"CONFPATH=" + tree_.conf(), "SRVRNAME=", "SRVRLIST="});
  ASSERT_TRUE(pump.ok());
  EXPECT_EQ(pump.Wait(10000), 255);
  bool logged = false;
  for (const std::string& line : tree_.FaultLines())
    logged = logged || (line.find("EventPump") != std::string::npos &&
                        line.find("Unable to communicate with parent server.") != std::string::npos);
  EXPECT_TRUE(logged);
}

}  // namespace
