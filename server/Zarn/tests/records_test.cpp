// Record requests against the real server: creation, reads by names and by index, the update
// counter, locks, whole-head writes with alarm processing, bulk requests and information.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "server/Zarn/records.h"
#include "server/Zarn/tests/records_fixture.h"

namespace records_test {
namespace {

class ServerRecords : public RecordsEnv {};

TEST_F(ServerRecords, CreateReadByNamesAndIndexWithCounter) {
  StartZarn({"-d", "-E", "-H"});
  int idx = MakeRecord("PLANT", 1, "FLOW", Image(1, 12.5), 40);
  ASSERT_EQ(idx, 40);  // the requested index was free
  EXPECT_EQ(CSGetIndex(nullptr, "PLANT", 1, "FLOW"), 0xFFFF0000u + 40);
  EXPECT_EQ(CSGetIndex(nullptr, "PLANT", 1, "NOPE"), 0u);
  EXPECT_EQ(CSGetIndex(nullptr, "NOGROUP", 1, "FLOW"), 0u);
  EXPECT_DOUBLE_EQ(ReadNumeric(nullptr, idx), 12.5);
  EXPECT_EQ(ReadNumeric(nullptr, 41), NO_NUMERIC_VALUE);

  // By names: the index and counter come back.
  uint16_t index = 0, counter = 0;
  std::vector<uint8_t> buf(kNumericSize);
  ASSERT_EQ(CSQuery(6, nullptr, "PLANT", 1, "FLOW", &index, &counter, 68, buf.data()), 1);
  EXPECT_EQ(index, 40);
  EXPECT_EQ(DbGetF64(buf.data(), 12), 12.5);

  // The current counter answers 2 and leaves the buffer; counter 0 always answers the data.
  std::vector<uint8_t> untouched(68, 0xAB);
  uint16_t c = counter;
  EXPECT_EQ(CSQuery(7, nullptr, nullptr, 1, nullptr, &index, &c, 68, untouched.data()), 2);
  EXPECT_EQ(untouched, std::vector<uint8_t>(68, 0xAB));
  c = 0;
  EXPECT_EQ(CSQuery(7, nullptr, nullptr, 1, nullptr, &index, &c, 68, untouched.data()), 1);
  EXPECT_EQ(c, counter);
  // A write raises the counter: the old one reads the data again.
  ASSERT_EQ(WriteRawNumeric(nullptr, idx, 13.0), 1);
  c = counter;
  EXPECT_EQ(CSQuery(7, nullptr, nullptr, 1, nullptr, &index, &c, 68, untouched.data()), 1);
  EXPECT_NE(c, counter);

  // Reads past the record are refused; a missing index answers 0.
  EXPECT_EQ(ZarnQuery(7, nullptr, nullptr, 1, nullptr, &index, nullptr, 100, kNumericSize - 50,
                      buf.data()),
            -7);
  uint16_t missing = 999;
  EXPECT_EQ(CSQuery(7, nullptr, nullptr, 1, nullptr, &missing, nullptr, 68, buf.data()), 0);
}

TEST_F(ServerRecords, LocksBlockSecondReadUntilWrite) {
  StartZarn({"-d", "-E", "-H"});
  int idx = MakeRecord("PLANT", 1, "LEVEL", Image(1, 1.0));
  ASSERT_GT(idx, 0);
  uint16_t index = uint16_t(idx);
  std::vector<uint8_t> buf(kNumericSize);
  EXPECT_EQ(CSQuery(11, nullptr, nullptr, 1, nullptr, &index, nullptr, 68, buf.data()), 1);
  EXPECT_EQ(CSQuery(11, nullptr, nullptr, 1, nullptr, &index, nullptr, 68, buf.data()), -12);
  EXPECT_EQ(CSQuery(10, nullptr, "PLANT", 1, "LEVEL", nullptr, nullptr, 68, buf.data()), 0);
  // A write by index (even of length 0) ends the lock.
  EXPECT_EQ(WriteByIndex(idx, {}), 1);
  EXPECT_EQ(CSQuery(10, nullptr, "PLANT", 1, "LEVEL", nullptr, nullptr, 68, buf.data()), 1);
  EXPECT_EQ(CSQuery(11, nullptr, nullptr, 1, nullptr, &index, nullptr, 68, buf.data()), -12);
  // A write by names ends it too.
  EXPECT_EQ(CSQuery(8, nullptr, "PLANT", 1, "LEVEL", nullptr, nullptr, 68, buf.data()), 1);
  EXPECT_EQ(CSQuery(11, nullptr, nullptr, 1, nullptr, &index, nullptr, 68, buf.data()), 1);
}

TEST_F(ServerRecords, WritesStayWithinTheirDataAndTheRecord) {
  StartZarn({"-d", "-E", "-H"});
  int idx = MakeRecord("PLANT", 1, "TEMP", Image(1, 5.0));
  ASSERT_GT(idx, 0);
  zarn_test::Client c;
  // A length above the data carried, and a write past the record's end: -7, nothing written.
  struct Case { int length, offset, carried; } cases[] = {{68, 0, 20}, {40, kNumericSize - 20, 40}};
  for (const Case& k : cases) {
    uint8_t* m = c.Request(9, 32, k.carried);
    DbPutU16(m, 18, uint16_t(idx));
    DbPutI32(m, 24, k.length);
    DbPutI32(m, 28, k.offset);
    std::memset(m + 32, 0x77, size_t(k.carried));
    ASSERT_GE(c.Send(32 + size_t(k.carried)), 16);
    EXPECT_EQ(c.status(), -7) << k.length << "@" << k.offset;
  }
  EXPECT_DOUBLE_EQ(ReadNumeric(nullptr, idx), 5.0);
  // Index and type stay the record's whatever the image says.
  std::vector<uint8_t> head = Image(1, 6.0);
  head.resize(68);
  DbPutU16(head.data(), 0, 999);
  EXPECT_EQ(WriteByIndex(idx, head), 1);
  std::vector<uint8_t> back = Read(idx, 68);
  ASSERT_EQ(back.size(), 68u);
  EXPECT_EQ(DbGetU16(back.data(), 0), idx);
  EXPECT_EQ(DbGetF64(back.data(), 12), 6.0);
  // A new record by names with a short data part: the rest of it is zero.
  std::vector<uint8_t> part = Image(1, 7.0);
  part.resize(68);
  std::memset(part.data() + 36, 0x55, 32);
  uint16_t index = 0;
  ASSERT_EQ(ZarnQuery(8, nullptr, "PLANT", 1, "SHORT", &index, nullptr, 68, 0, part.data()), 1);
  std::vector<uint8_t> whole = Read(index, kNumericSize);
  ASSERT_EQ(whole.size(), size_t(kNumericSize));
  EXPECT_EQ(whole[67], 0x55);
  EXPECT_EQ(whole[68], 0);
  EXPECT_EQ(whole[kNumericSize - 1], 0);
}

TEST_F(ServerRecords, WrittenHeadRaisesAlarmForSubscriber) {
  StartZarn({"-d", "-E", "-H"});
  std::vector<uint8_t> img = Image(1, 0.0);
  RecordData d(img.data(), img.size());
  d.PutText(CommonRec::Description, CommonRec::DescriptionSize, "Reactor temperature");
  d.PutText(NumericRec::Units, NumericRec::UnitsSize, "degC");
  d.Put<double>(NumericRec::EuLow, 0);
  d.Put<double>(NumericRec::EuHigh, 100);
  int idx = MakeRecord("REACTOR", 1, "T1", img);
  ASSERT_GT(idx, 0);

  zarn_test::Client alarms;
  alarms.Request(40, 20);
  ASSERT_GE(alarms.Send(20), 16);
  ASSERT_EQ(alarms.status(), 255);

  struct Case { double value; double limit; } cases[] = {{120, 100}, {-5, 0}};
  for (const Case& k : cases) {
    std::vector<uint8_t> head = Image(1, k.value, 0x1 | 0x2 | 0x8 | RecordFlag::OutOfRange);
    head.resize(68);
    DbPutF64(head.data(), 4, 1.7e9);
    DbPutU8(head.data(), 29, 1);  // level 1; the level raise makes it 2
    EXPECT_EQ(WriteByIndex(idx, head, 0, 0x80 | 5), 1);  // written from node 5

    alarms.Request(42, 20);
    ASSERT_GE(alarms.Send(20), 20);
    ASSERT_EQ(alarms.status(), 1);
    int count = DbGetI16(alarms.buf(), 18);
    ASSERT_GE(count, 1);
    AlarmEventRecord e;
    std::memcpy(&e, alarms.buf() + 20 + size_t(count - 1) * sizeof e, sizeof e);
    EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(e.index, idx);
    EXPECT_STREQ(e.body.alarm.group, "REACTOR");
    EXPECT_STREQ(e.body.alarm.record, "T1");
    EXPECT_STREQ(e.body.alarm.units, "degC");
    EXPECT_STREQ(e.body.alarm.description, "Reactor temperature");
    EXPECT_EQ(e.body.alarm.detail.numeric.limit, k.limit);
    EXPECT_EQ(e.level, 2);
    EXPECT_EQ(e.userNode, 5);
    EXPECT_STREQ(e.body.alarm.user, "????");  // no user logged in there
  }
  // The event flag and the level raise are cleared in the record.
  std::vector<uint8_t> back = Read(idx, 68);
  EXPECT_EQ(DbGetU32(back.data(), 20) & 0x9u, 0u);
}

// An operator's value set on a point in alarm (and taken off again) is reported with the held
// value and the overwritten bit, so that the alarm list never shows the field's value in alarm
// beside the operator's; the first field value after the operator's is reported again.
TEST_F(ServerRecords, AnOperatorsValueOnAPointIsReported) {
  StartZarn({"-d", "-E", "-H"});
  int idx = MakeRecord("BOILER", 1, "TEMP_IN", Image(1, 20.0));
  ASSERT_GT(idx, 0);
  zarn_test::Client alarms;
  alarms.Request(40, 20);
  ASSERT_GE(alarms.Send(20), 16);
  ASSERT_EQ(alarms.status(), 255);
  auto entries = [&] {
    std::vector<AlarmEventRecord> out;
    alarms.Request(42, 20);
    if (alarms.Send(20) < 20 || alarms.status() != 1) return out;
    for (int i = 0; i < DbGetI16(alarms.buf(), 18); ++i) {
      AlarmEventRecord e;
      std::memcpy(&e, alarms.buf() + 20 + size_t(i) * sizeof e, sizeof e);
      if (e.kind == 0 && e.index == idx) out.push_back(e);
    }
    return out;
  };
  auto write = [&](double value, uint32_t flags) {
    std::vector<uint8_t> head = Image(1, value, flags);
    head.resize(68);
    DbPutF64(head.data(), 4, 1.7e9);
    DbPutU8(head.data(), 29, 3);
    return WriteByIndex(idx, head);
  };
  constexpr uint32_t kHigh = 0x2 | 0x4 | 0x2000000;
  ASSERT_EQ(write(97.3, 0x1 | kHigh), 1);  // the field's value crosses the high limit
  ASSERT_EQ(entries().size(), 1u);

  // The field's value processing reads the record and writes its flags back with the bits
  // it sets; the operator's dialog sets or clears 0x40.
  struct Step {
    bool field;
    double value;
    uint32_t flags;
    size_t reported;
  } steps[] = {
      {false, 50.0, kHigh | 0x40, 1},  // the operator holds 50.0
      {true, 50.0, kHigh | 0x40, 0},   // the field's values change nothing while it is held
      {false, 50.0, kHigh, 1},         // taken off
      {true, 97.6, kHigh, 1},  // the field's next value, though the limit was crossed already
      {true, 97.7, kHigh, 0},
  };
  for (const Step& s : steps) {
    uint32_t flags = s.flags;
    if (s.field) flags |= DbGetU32(Read(idx, 68).data(), 20);
    ASSERT_EQ(write(s.value, flags), 1) << s.value;
    std::vector<AlarmEventRecord> got = entries();
    ASSERT_EQ(got.size(), s.reported) << s.value << " " << s.flags;
    if (got.empty()) continue;
    EXPECT_EQ(got[0].value, s.value);
    EXPECT_EQ(got[0].flags & 0x40, s.flags & 0x40);
  }
}

// A value an operator holds on a point is judged against its limits: one past the alarm limit
// raises the alarm the list shows until acknowledged, as a field value would.
TEST_F(ServerRecords, AHeldValuePastALimitRaisesItsAlarm) {
  StartZarn({"-d", "-E", "-H"});
  std::vector<uint8_t> img = Image(1, 82.4);
  RecordData d(img.data(), img.size());
  d.Put<double>(NumericRec::EuLow, 0);
  d.Put<double>(NumericRec::EuHigh, 150);
  double limits[] = {120, 105, 20, 40};  // HH, H, LL, L
  size_t at[] = {NumericRec::HighHighLimit, NumericRec::HighLimit, NumericRec::LowLowLimit,
                 NumericRec::LowLimit};
  size_t colours[] = {NumericRec::HighHighColour, NumericRec::HighColour,
                      NumericRec::LowLowColour, NumericRec::LowColour};
  for (int i = 0; i < 4; ++i) {
    d.Put<double>(at[i], limits[i]);
    d.Put<uint32_t>(colours[i], 0xFF0000);
  }
  d.Put<uint32_t>(NumericRec::NormalColour, 0x00FF00);
  d.Put<uint8_t>(RecHead::AlarmLevel, 2);
  int idx = MakeRecord("BOILER", 1, "TEMP_OUT", img);
  ASSERT_GT(idx, 0);
  Subscribe();
  // What the operator's dialog writes: the record's head with the value and 0x40 set.
  auto hold = [&](double value) {
    std::vector<uint8_t> head = Read(idx, 68);
    DbPutF64(head.data(), RecHead::Value, value);
    DbPutU32(head.data(), RecHead::Flags, DbGetU32(head.data(), RecHead::Flags) | 0x40);
    DbPutU32(head.data(), RecHead::Colour, 255);
    DbPutF64(head.data(), RecHead::TimeStamp, 1.7e9);
    return WriteByIndex(idx, head);
  };
  constexpr uint32_t kActiveUnacked = RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged;
  struct Step {
    double value;
    uint32_t flags;  // of the alarm entry, beside 0x40
    double limit;
  } steps[] = {
      {125.5, kActiveUnacked | RecordFlag::HighHigh, 120},
      {80.0, RecordFlag::AlarmUnacknowledged, 0},  // back inside: over, still to acknowledge
      {10.0, kActiveUnacked | RecordFlag::LowLow, 20},
      {160.0, kActiveUnacked | RecordFlag::OutOfRange, 150},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(hold(s.value), 1) << s.value;
    std::vector<AlarmEventRecord> got = NewAlarms(idx);
    ASSERT_EQ(got.size(), 1u) << s.value;
    EXPECT_EQ(got[0].value, s.value);
    EXPECT_EQ(got[0].flags & (0x7F000000u | kActiveUnacked), s.flags) << s.value;
    EXPECT_TRUE(got[0].flags & 0x40) << s.value;
    EXPECT_EQ(got[0].body.alarm.detail.numeric.limit, s.limit) << s.value;
    EXPECT_EQ(DbGetU32(Read(idx, 68).data(), RecHead::Colour), 255u);  // the held colour stays
  }
}

TEST_F(ServerRecords, LogicalStateGivesColourAndTextUpToState7) {
  StartZarn({"-d", "-E", "-H"});
  std::vector<uint8_t> img = Image(2, 0);
  RecordData d(img.data(), img.size());
  for (int s = 0; s < 8; ++s) {
    d.PutText(LogicalRec::StateText(size_t(s)), 21, ("STATE" + std::to_string(s)).c_str());
    d.Put<uint32_t>(LogicalRec::StateColour(size_t(s)), 0x100u + unsigned(s));
  }
  int idx = MakeRecord("PUMPS", 2, "P1", img);
  ASSERT_GT(idx, 0);
  ASSERT_EQ(WriteRawLogical(nullptr, idx, 3), 1);
  std::vector<uint8_t> back = Read(idx, 68);
  EXPECT_EQ(back[12], 3);
  EXPECT_EQ(DbGetU32(back.data(), 24), 0x103u);
  EXPECT_STREQ(reinterpret_cast<const char*>(back.data() + 36), "STATE3");
  // State 9: the head is written, colour and text stay.
  std::vector<uint8_t> head(back.begin(), back.end());
  head[12] = 9;
  EXPECT_EQ(WriteByIndex(idx, head), 1);
  back = Read(idx, 68);
  EXPECT_EQ(back[12], 9);
  EXPECT_EQ(DbGetU32(back.data(), 24), 0x103u);
  EXPECT_STREQ(reinterpret_cast<const char*>(back.data() + 36), "STATE3");
}

TEST_F(ServerRecords, LogicalRecordKeepsItsStateCountInTheHead) {
  StartZarn({"-d", "-E", "-H"});
  std::vector<uint8_t> img = Image(2, 0);
  RecordData d(img.data(), img.size());
  d.Put<int16_t>(LogicalRec::StateBits, 2);
  d.Put<uint16_t>(LogicalRec::StateCount, 77);  // whatever is written, the server keeps its own
  int idx = MakeRecord("PUMPS", 2, "SEL", img);
  ASSERT_GT(idx, 0);
  EXPECT_EQ(DbGetU16(Read(idx, 68).data(), LogicalRec::StateCount), 4);
  // The state bits change: the count follows, also after a write of the whole head.
  std::vector<uint8_t> bits(2);
  DbPutI16(bits.data(), 0, 3);
  ASSERT_EQ(WriteByIndex(idx, bits, int(LogicalRec::StateBits)), 1);
  EXPECT_EQ(DbGetU16(Read(idx, 68).data(), LogicalRec::StateCount), 8);
  std::vector<uint8_t> head = Read(idx, 68);
  DbPutU16(head.data(), LogicalRec::StateCount, 0);
  ASSERT_EQ(WriteByIndex(idx, head), 1);
  EXPECT_EQ(DbGetU16(Read(idx, 68).data(), LogicalRec::StateCount), 8);
  DbPutI16(bits.data(), 0, 1);
  ASSERT_EQ(WriteByIndex(idx, bits, int(LogicalRec::StateBits)), 1);
  EXPECT_EQ(DbGetU16(Read(idx, 68).data(), LogicalRec::StateCount), 2);
  // Saved and loaded again: the loading server sets the count from the loaded bits.
  std::string saved = tree_.conf() + "/Database/PUMPS.Group";
  unlink(saved.c_str());
  ASSERT_EQ(ZarnQuery(14, nullptr, "PUMPS", 0, nullptr, nullptr, nullptr, 0, 0, nullptr), 1);
  ASSERT_TRUE(ts::WaitUntil([&] { return access(saved.c_str(), F_OK) == 0; }, 10000)) << saved;
  server_ = ts::Child();
  StartZarn({"-d", "-E", "-H"});
  EXPECT_EQ(DbGetU16(Read(idx, 68).data(), LogicalRec::StateCount), 2);
  // Other record types keep those bytes as written.
  std::vector<uint8_t> num = Image(1, 1.0);
  DbPutU16(num.data(), 64, 77);
  int n = MakeRecord("PUMPS", 1, "N", num);
  ASSERT_GT(n, 0);
  EXPECT_EQ(DbGetU16(Read(n, 68).data(), 64), 77);
}

TEST_F(ServerRecords, BlockWriteAndReadByIndex) {
  StartZarn({"-d", "-E", "-H"});
  int a = MakeRecord("BLK", 1, "A", Image(1, 1.0));
  int b = MakeRecord("BLK", 1, "B", Image(1, 2.0));
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  zarn_test::Client c;
  // Items: a of length 0 (skipped), b's value (8 bytes at 12), a whole head of a with 0x4000.
  std::vector<uint8_t> data;
  auto item = [&](int index, int offset, const std::vector<uint8_t>& bytes) {
    uint8_t h[8];
    DbPutU16(h, 0, uint16_t(index));
    DbPutU16(h, 2, 1);
    DbPutU16(h, 4, uint16_t(offset));
    DbPutU16(h, 6, uint16_t(bytes.size()));
    data.insert(data.end(), h, h + 8);
    data.insert(data.end(), bytes.begin(), bytes.end());
  };
  item(a, 0, {});
  std::vector<uint8_t> v(8);
  DbPutF64(v.data(), 0, 22.0);
  item(b, 12, v);
  std::vector<uint8_t> head = Image(1, 33.0, RecordFlag::HistorianOnlyWrite);
  head.resize(68);
  item(a, 0, head);
  uint8_t* m = c.Request(39, 16, int(data.size()));
  std::memcpy(m + 16, data.data(), data.size());
  ASSERT_GE(c.Send(16 + data.size()), 16);
  EXPECT_EQ(c.status(), 1);
  EXPECT_DOUBLE_EQ(ReadNumeric(nullptr, b), 22.0);
  // A block write stores a historian-only head (a write by index does not: see the feed).
  EXPECT_DOUBLE_EQ(ReadNumeric(nullptr, a), 33.0);

  // Block read: b's value and a's head; an item past the record is skipped.
  data.clear();
  auto ask = [&](int index, int offset, int length) {
    uint8_t h[8];
    DbPutU16(h, 0, uint16_t(index));
    DbPutU16(h, 2, 1);
    DbPutU16(h, 4, uint16_t(offset));
    DbPutU16(h, 6, uint16_t(length));
    data.insert(data.end(), h, h + 8);
  };
  ask(b, 12, 8);
  ask(a, kNumericSize - 4, 8);
  ask(a, 0, 68);
  m = c.Request(38, 16, int(data.size()));
  std::memcpy(m + 16, data.data(), data.size());
  ASSERT_GE(c.Send(16 + data.size()), 16);
  EXPECT_EQ(c.status(), 1);
  ASSERT_EQ(DbMsgDataLength(c.buf()), 8 + 8 + 8 + 68);
  EXPECT_EQ(DbGetF64(c.buf(), 16 + 8), 22.0);
  EXPECT_EQ(DbGetU16(c.buf(), 16 + 16), a);
  EXPECT_EQ(DbGetF64(c.buf(), 16 + 24 + 12), 33.0);
}

TEST_F(ServerRecords, BlockReadStopsAfterTheItemThatCrosses62000) {
  StartZarn({"-d", "-E", "-H"});
  int a = MakeRecord("BLK", 3, "TXT", Image(3, 0));
  ASSERT_GT(a, 0);
  zarn_test::Client c;
  const int n = 120;  // 120 x (8 + 600) bytes would pass 62000 after the 102nd
  uint8_t* m = c.Request(38, 16, 8 * n);
  for (int i = 0; i < n; ++i) {
    DbPutU16(m + 16 + 8 * i, 0, uint16_t(a));
    DbPutU16(m + 16 + 8 * i, 2, 3);
    DbPutU16(m + 16 + 8 * i, 6, uint16_t(kTextSize));
  }
  ASSERT_GE(c.Send(16 + 8 * n), 16);
  EXPECT_EQ(c.status(), 1);
  int per = 8 + kTextSize;
  EXPECT_EQ(DbMsgDataLength(c.buf()), (62000 / per + 1) * per);
}

TEST_F(ServerRecords, MultiRecordReadStopsBefore62000AndZeroFillsMissingRecords) {
  StartZarn({"-d", "-E", "-H"});
  std::vector<uint8_t> img = Image(3, 0);
  std::memset(img.data() + 288, 'x', 10);
  ASSERT_GT(MakeRecord("MULTI", 3, "T", img), 0);
  zarn_test::Client c;
  const int n = 110;
  uint8_t* m = c.Request(37, 16, n * 180);
  for (int i = 0; i < n; ++i) {
    uint8_t* e = m + 16 + 180 * i;
    std::strcpy(reinterpret_cast<char*>(e + 13), "MULTI");
    std::strcpy(reinterpret_cast<char*>(e + 94), i == 1 ? "MISSING" : "T");
    DbPutI16(e, 176, 3);
  }
  ASSERT_GE(c.Send(16 + 180 * n), 16);
  EXPECT_EQ(c.status(), 1);
  ASSERT_EQ(DbMsgDataLength(c.buf()), (62000 / kTextSize) * kTextSize);
  EXPECT_EQ(c.buf()[16 + 288], 'x');
  EXPECT_EQ(c.buf()[16 + kTextSize + 288], 0);  // the missing one
  EXPECT_EQ(c.buf()[16 + 2 * kTextSize + 288], 'x');
}

TEST_F(ServerRecords, InformationRequests) {
  std::string mvr = tree_.conf().substr(0, tree_.conf().rfind('/')) + "/mvr";
  ts::WriteFile(mvr + "/default/Numeric.rfd",
                "1,u,0,2,Index,01\n4,D,12,8,Value,03\n10,U,20,4,Flags,02\n");
  StartZarn({"-d", "-E", "-H"});
  struct FieldCase { int id, selector, count; } fields[] = {{0, 255, 3}, {0, 2, 2}, {4, 255, 1}};
  for (const FieldCase& k : fields) {
    int n = -1;
    void* descriptions = GetFieldData(nullptr, 1, k.id, k.selector, &n);
    ASSERT_NE(descriptions, nullptr);
    EXPECT_EQ(n, k.count) << k.id << "/" << k.selector;
  }
  int none = -1;
  EXPECT_EQ(GetFieldData(nullptr, 77, 0, 255, &none), nullptr);
  EXPECT_EQ(none, 0);

  int idx = MakeRecord("INFO", 3, "MSG", Image(3, 0));
  ASSERT_GT(idx, 0);
  int type = 0;
  char group[81], record[81];
  uint16_t counter = 0;
  EXPECT_EQ(GetRecInfo(nullptr, idx, &type, group, record, &counter), 1);
  EXPECT_EQ(type, 3);
  EXPECT_STREQ(group, "INFO");
  EXPECT_STREQ(record, "MSG");
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(GetRecInfo(nullptr, 60000, &type, group, record, &counter), 0);
  EXPECT_EQ(ZarnSizeof(1), kNumericSize);
  EXPECT_EQ(ZarnSizeof(3), kTextSize);
  EXPECT_EQ(ZarnSizeof(0), 0);

  zarn_test::Client c;
  uint8_t* m = c.Request(44, 196);
  std::strcpy(reinterpret_cast<char*>(m + 32), "INFO");
  DbPutU8(m, 16, 3);
  ASSERT_GE(c.Send(196), 16);
  EXPECT_EQ(c.status(), 1);
  EXPECT_EQ(DbGetU16(c.buf(), 18), 1);

  // Purges: the record, then its group.
  EXPECT_EQ(ZarnQuery(5, nullptr, "INFO", 3, "MSG", nullptr, nullptr, 0, 0, nullptr), 1);
  EXPECT_EQ(CSGetIndex(nullptr, "INFO", 3, "MSG"), 0u);
  EXPECT_EQ(ZarnQuery(3, nullptr, "INFO", 0, nullptr, nullptr, nullptr, 0, 0, nullptr), 1);
  EXPECT_EQ(ZarnQuery(3, nullptr, "INFO", 0, nullptr, nullptr, nullptr, 0, 0, nullptr), 0);
  // Group names are checked on creation.
  EXPECT_EQ(ZarnQuery(1, nullptr, "BAD NAME", 0, nullptr, nullptr, nullptr, 0, 0, nullptr), -18);
}

}  // namespace
}  // namespace records_test
