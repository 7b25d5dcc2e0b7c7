// Value processing on write against the real server: scaling, range, limits with hysteresis,
// rate of change, logical, multi-state and accumulator records, quality, the colours and
// flags written back, the alarm events the server raises from them, and the repeated writes
// while the historian's queue is full.
#include "client/valproc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "client/records.h"
#include "client/transport.h"
#include "server/Zarn/tests/records_fixture.h"

namespace records_test {
namespace {

constexpr int kAccumulatorSize = 480, kMultiStateSize = 300;

constexpr uint32_t kNormal = 0x00FF00, kHH = 0xFF0000, kH = 0xFFFF00, kL = 0x00FFFF,
                   kLL = 0x0000FF, kRise = 0xFF00FF, kFall = 0x800080, kWhite = 0xFFFFFF;

// A numeric record: EU 0..100 from raw 0..100, limits HH 90, H 80, L 20, LL 10 with
// hysteresis 2, alarm level 2.
std::vector<uint8_t> NumericImage(uint8_t level = 2) {
  std::vector<uint8_t> img = Image(1, 50);
  RecordData r(img.data(), img.size());
  r.Put<uint8_t>(RecHead::AlarmLevel, level);
  r.Put<double>(NumericRec::RawLow, 0);
  r.Put<double>(NumericRec::RawHigh, 100);
  r.Put<double>(NumericRec::EuLow, 0);
  r.Put<double>(NumericRec::EuHigh, 100);
  r.Put<double>(NumericRec::HighHighLimit, 90);
  r.Put<double>(NumericRec::HighLimit, 80);
  r.Put<double>(NumericRec::LowLimit, 20);
  r.Put<double>(NumericRec::LowLowLimit, 10);
  r.Put<double>(NumericRec::Hysteresis, 2);
  r.Put<uint32_t>(NumericRec::NormalColour, kNormal);
  r.Put<uint32_t>(NumericRec::HighHighColour, kHH);
  r.Put<uint32_t>(NumericRec::HighColour, kH);
  r.Put<uint32_t>(NumericRec::LowColour, kL);
  r.Put<uint32_t>(NumericRec::LowLowColour, kLL);
  return img;
}

// A numeric record with a rate-of-change check only (limits without colours).
std::vector<uint8_t> RateImage(int16_t mode, float limit, uint16_t hold = 0) {
  std::vector<uint8_t> img = NumericImage();
  RecordData r(img.data(), img.size());
  for (size_t c : {NumericRec::HighHighColour, NumericRec::HighColour, NumericRec::LowColour,
                   NumericRec::LowLowColour})
    r.Put<uint32_t>(c, 0);
  r.Put<double>(RecHead::Value, 0);
  r.Put<double>(NumericRec::EuLow, -1e6);
  r.Put<double>(NumericRec::EuHigh, 1e6);
  r.Put<int16_t>(NumericRec::RateMode, mode);
  r.Put<uint16_t>(NumericRec::RateHoldTime, hold);
  r.Put<float>(NumericRec::RiseLimit, limit);
  r.Put<float>(NumericRec::FallLimit, limit);
  r.Put<uint32_t>(NumericRec::RiseColour, kRise);
  r.Put<uint32_t>(NumericRec::FallColour, kFall);
  return img;
}

class ValueProcessing : public RecordsEnv {
 protected:
  void SetUp() override {
    // Accumulator and multi-state types beside the fixture's own.
    std::string mvr = tree_.conf().substr(0, tree_.conf().rfind('/')) + "/mvr";
    ts::WriteFile(mvr + "/default/RecTypes.dat",
                  std::string(zarn_test::kRecTypes) + "Accumulator,4," +
                      std::to_string(kAccumulatorSize) + ",14\nMultiState,6," +
                      std::to_string(kMultiStateSize) + ",14\n");
  }

  int Make(int type, const char* name, const std::vector<uint8_t>& img) {
    int idx = MakeRecord("VP", type, name, img);
    EXPECT_GT(idx, 0) << name;
    return idx;
  }
  static int Put(int idx, double v, std::time_t seconds = 0, int ms = 0, uint32_t quality = 0) {
    return ProcessData(idx, 1, seconds, ms, &v, quality);
  }
  static int PutState(int idx, int type, uint8_t state, std::time_t seconds = 0) {
    return ProcessData(idx, type, seconds, 0, &state, 0);
  }
  RecordData Back(int idx, int size = kNumericSize) {
    back_ = Read(idx, size);
    EXPECT_EQ(back_.size(), size_t(size));
    return RecordData(back_.data(), back_.size());
  }

  std::vector<uint8_t> back_;
};

TEST_F(ValueProcessing, ScalingByConversionMode) {
  StartZarn({"-d", "-E", "-H"});
  struct Case {
    const char* name;
    int16_t mode;
    double rawLow, rawHigh, euLow, euHigh, raw, eu;
  } cases[] = {
      {"LINEAR", 1, 0, 1000, 0, 100, 500, 50},
      {"LINEAR_OFFSET", 1, 4, 20, 0, 160, 12, 80},
      {"LINEAR_FLAT", 1, 5, 5, 0, 100, 42, 42},     // empty raw range: EU = raw
      {"SQRT", 2, 0, 100, 0, 10, 25, 5},
      {"SQRT_FLAT", 2, 3, 3, 0, 100, 7, 7},
      {"NONE", 0, 0, 1000, 0, 100, 33, 33},
      {"UNKNOWN", 7, 0, 1000, 0, 100, 33, 33},      // other modes as none
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> img = NumericImage();
    RecordData r(img.data(), img.size());
    r.Put<int16_t>(NumericRec::ConversionMode, k.mode);
    r.Put<double>(NumericRec::RawLow, k.rawLow);
    r.Put<double>(NumericRec::RawHigh, k.rawHigh);
    r.Put<double>(NumericRec::EuLow, k.euLow);
    r.Put<double>(NumericRec::EuHigh, k.euHigh);
    for (size_t c : {NumericRec::HighHighColour, NumericRec::HighColour, NumericRec::LowColour,
                     NumericRec::LowLowColour})
      r.Put<uint32_t>(c, 0);
    int idx = Make(1, k.name, img);
    EXPECT_EQ(Put(idx, k.raw), 1) << k.name;
    RecordData b = Back(idx);
    EXPECT_DOUBLE_EQ(b.Get<double>(RecHead::Value), k.eu) << k.name;
    EXPECT_DOUBLE_EQ(b.Get<double>(NumericRec::RawValue), k.raw) << k.name;
    EXPECT_EQ(b.Get<uint32_t>(RecHead::Colour), kNormal) << k.name;
    EXPECT_GT(b.Get<double>(RecHead::TimeStamp), 1e9) << k.name;  // stamped now
  }
}

TEST_F(ValueProcessing, LimitsWithHysteresisRangeAndTheAlarmsRaised) {
  StartZarn({"-d", "-E", "-H"});
  int idx = Make(1, "T", NumericImage());
  Subscribe();
  constexpr uint32_t kActive = 0x2 | 0x4;
  struct Step {
    double value;
    uint32_t colour;
    uint32_t flags;  // 0x7F000006 of the record read back (the server clears 0x1)
    size_t alarms;   // alarm events raised
  } steps[] = {
      {50, kNormal, 0, 0},
      {80, kNormal, 0, 0},                        // equal to H: no alarm
      {81, kH, RecordFlag::High | kActive, 1},
      {85, kH, RecordFlag::High | kActive, 0},
      {90, kH, RecordFlag::High | kActive, 0},    // equal to HH
      {91, kHH, RecordFlag::HighHigh | kActive, 1},
      {89, kH, RecordFlag::High | kActive, 1},    // back under HH, still over H
      {79, kNormal, RecordFlag::High | kActive, 0},  // inside H's hysteresis: still active
      {77, kNormal, 0x4, 1},                      // left: back to normal, not acknowledged
      {19, kL, RecordFlag::Low | kActive, 1},
      {9, kLL, RecordFlag::LowLow | kActive, 1},
      {21, kNormal, kActive, 0},                  // LL cleared, inside L's hysteresis
      {30, kNormal, 0x4, 1},
      {101, kWhite, RecordFlag::OutOfRange | kActive, 1},
      {120, kWhite, RecordFlag::OutOfRange | kActive, 0},  // raised once
      {50, kNormal, 0x4, 1},                      // back in range and back to normal
      {-1, kWhite, RecordFlag::OutOfRange | kActive, 1},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(Put(idx, s.value), 1) << s.value;
    RecordData b = Back(idx);
    EXPECT_EQ(b.Get<double>(RecHead::Value), s.value);
    EXPECT_EQ(b.Get<uint32_t>(RecHead::Colour), s.colour) << s.value;
    EXPECT_EQ(b.Flags() & 0x7F000007u, s.flags) << s.value;
    EXPECT_EQ(NewAlarms(idx).size(), s.alarms) << s.value;
  }
  // The out-of-range alarm reports the range limit passed.
  ASSERT_EQ(Put(idx, 50), 1);
  ASSERT_EQ(Put(idx, 150), 1);
  std::vector<AlarmEventRecord> raised = NewAlarms(idx);
  ASSERT_EQ(raised.size(), 2u);
  EXPECT_EQ(double{raised[1].body.alarm.detail.numeric.limit}, 100);  // packed: by value
  EXPECT_EQ(raised[1].colour, kWhite);
}

TEST_F(ValueProcessing, AlarmLevelAndDisabledAlarmsGiveNormalColourOnly) {
  StartZarn({"-d", "-E", "-H"});
  int events = Make(1, "EVENTS_ONLY", NumericImage(1));
  std::vector<uint8_t> img = NumericImage();
  RecordData(img.data(), img.size()).SetFlags(RecordFlag::AlarmsDisabled);
  int disabled = Make(1, "DISABLED", img);
  for (int idx : {events, disabled}) {
    ASSERT_EQ(Put(idx, 95), 1);
    RecordData b = Back(idx);
    EXPECT_EQ(b.Get<uint32_t>(RecHead::Colour), kNormal);
    EXPECT_EQ(b.Flags() & 0x7F000006u, 0u);
  }
  // An alarm active when alarms are switched off ends with an event.
  int idx = Make(1, "SWITCHED", NumericImage());
  ASSERT_EQ(Put(idx, 95), 1);
  ASSERT_TRUE(Back(idx).Flags() & RecordFlag::AlarmActive);
  ASSERT_EQ(HeaderBits(nullptr, idx, 2, 1), 1);  // alarms disabled
  Subscribe();
  ASSERT_EQ(Put(idx, 95), 1);
  EXPECT_EQ(Back(idx).Flags() & 0x7F000006u, 0u);
  EXPECT_EQ(NewAlarms(idx).size(), 1u);
}

// An acknowledgement names the acknowledging node, also one beyond the seven bits the writer
// byte carries (130 was named node 2, and another operator with it).
TEST_F(ValueProcessing, AnAcknowledgementNamesItsNode) {
  StartZarn({"-d", "-E", "-H"});
  const std::string node = getenv("MVRNODE") ? getenv("MVRNODE") : "";
  for (const char* at : {"5", "130"}) {
    SCOPED_TRACE(at);
    const int idx = Make(1, at[0] == '5' ? "ACK_NEAR" : "ACK_FAR", NumericImage());
    // The alarm gone before it is acknowledged: the node alone tells the acknowledgement.
    ASSERT_EQ(Put(idx, 95), 1);
    ASSERT_EQ(Put(idx, 50), 1);
    ASSERT_TRUE(Back(idx).Flags() & RecordFlag::AlarmUnacknowledged);
    Subscribe();
    setenv("MVRNODE", at, 1);
    const int acked = HeaderBits(nullptr, idx, 1, 0);
    if (node.empty()) unsetenv("MVRNODE"); else setenv("MVRNODE", node.c_str(), 1);
    ASSERT_EQ(acked, 1);
    const std::vector<AlarmEventRecord> told = NewAlarms(idx);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].userNode, std::atoi(at));
  }
}

TEST_F(ValueProcessing, RateOfChangePerSecondMinuteAndHour) {
  StartZarn({"-d", "-E", "-H"});
  const std::time_t t = std::time(nullptr) - 3600;
  struct Step {
    std::time_t dt;
    int ms;
    double value;
    uint32_t colour;
    uint32_t rateBits;
    size_t alarms;  // raised or ended: an event each
  };
  constexpr uint32_t R = RecordFlag::RateRising, F = RecordFlag::RateFalling;
  struct Case {
    const char* name;
    int16_t mode;
    uint16_t hold;
    std::vector<Step> steps;
  } cases[] = {
      {"PER_WRITE", 1, 0, {{0, 0, 0, kNormal, 0, 0}, {1, 0, 6, kRise, R, 1},
                           {2, 0, 7, kNormal, 0, 1}, {3, 0, 1, kFall, F, 1}}},
      {"PER_SECOND", 2, 0, {{0, 0, 0, kNormal, 0, 0}, {1, 0, 10, kRise, R, 1},
                            {3, 0, 12, kNormal, 0, 1}, {4, 0, 0, kFall, F, 1}}},
      {"PER_MINUTE", 3, 0, {{0, 0, 0, kNormal, 0, 0}, {60, 0, 4, kNormal, 0, 0},
                            {70, 0, 5, kRise, R, 1}}},
      {"PER_HOUR", 4, 0, {{0, 0, 0, kNormal, 0, 0}, {1000, 0, 1, kNormal, 0, 0},
                          {1500, 0, 2, kRise, R, 1}}},
      // One time stamp twice is no rate at all.
      {"SAME_STAMP", 2, 0, {{0, 500, 0, kNormal, 0, 0}, {0, 500, 100, kNormal, 0, 0}}},
      // Within the hold time the same alarm again changes nothing; later it is raised anew.
      {"HOLD", 2, 60, {{0, 0, 0, kNormal, 0, 0}, {1, 0, 10, kRise, R, 1},
                       {2, 0, 20, kRise, R, 0}, {100, 0, 1000, kRise, R, 1}}},
  };
  for (const Case& k : cases) {
    int idx = Make(1, k.name, RateImage(k.mode, 5, k.hold));
    Subscribe();
    for (const Step& s : k.steps) {
      ASSERT_EQ(Put(idx, s.value, t + s.dt, s.ms), 1) << k.name;
      RecordData b = Back(idx);
      EXPECT_EQ(b.Get<uint32_t>(RecHead::Colour), s.colour) << k.name << " " << s.value;
      EXPECT_EQ(b.Flags() & 0x30000002u, s.rateBits | (s.rateBits ? 0x2 : 0))
          << k.name << " " << s.value;
      EXPECT_EQ(NewAlarms(idx).size(), s.alarms) << k.name << " " << s.value;
    }
  }
  // The alarm that ends reports the limit it had passed.
  int idx = Make(1, "ENDS", RateImage(2, 5));
  Subscribe();
  ASSERT_EQ(Put(idx, 0, t), 1);
  ASSERT_EQ(Put(idx, 10, t + 1), 1);
  ASSERT_EQ(Put(idx, 11, t + 2), 1);
  std::vector<AlarmEventRecord> raised = NewAlarms(idx);
  ASSERT_EQ(raised.size(), 2u);
  EXPECT_EQ(double{raised[1].body.alarm.detail.numeric.limit}, 5);  // packed: by value
  EXPECT_EQ(raised[1].flags & 0x30000002u, 0u);
  EXPECT_EQ(Back(idx).Get<uint32_t>(NumericRec::RateAlarmTime), uint32_t(t + 1));
}

TEST_F(ValueProcessing, QualityInvalidPassThroughAndOverwritten) {
  StartZarn({"-d", "-E", "-H"});
  std::vector<uint8_t> img = NumericImage();
  RecordData(img.data(), img.size()).Put<uint16_t>(RecHead::QualityWord, 0x0011);
  int idx = Make(1, "Q", img);
  const std::time_t t = 1700000000;
  // Code 0x1234, bit 7, high byte 0x41: quality word 0x41 << 8 | 0x11 kept | 0x2C | 0x80 | 0x40.
  uint32_t q = (0x1234u << 8) | 0x80 | (0x41u << 24);
  ASSERT_EQ(Put(idx, 60, t, 250, q), 1);
  RecordData b = Back(idx);
  EXPECT_EQ(b.Get<uint16_t>(RecHead::QualityCode), 0x1234);
  EXPECT_EQ(b.Get<uint16_t>(RecHead::QualityWord), 0x41FD);
  EXPECT_DOUBLE_EQ(b.Get<double>(RecHead::TimeStamp), t + 0.25);
  EXPECT_EQ(b.Get<double>(RecHead::Value), 60);
  // Now, no bit 7: 0x80 and 0x40 cleared.
  ASSERT_EQ(Put(idx, 61), 1);
  EXPECT_EQ(Back(idx).Get<uint16_t>(RecHead::QualityWord), 0x003D);

  // Invalid: only the time stamp and the colour change.
  ASSERT_EQ(Put(idx, 95, t + 10, 0, ValueQuality::Invalid), 1);
  b = Back(idx);
  EXPECT_EQ(b.Get<double>(RecHead::Value), 61);
  EXPECT_EQ(b.Get<uint32_t>(RecHead::Colour), kWhite);
  EXPECT_DOUBLE_EQ(b.Get<double>(RecHead::TimeStamp), t + 10);
  EXPECT_TRUE(b.Flags() & RecordFlag::ValueInvalid);
  EXPECT_FALSE(b.Flags() & RecordFlag::AlarmActive);
  ASSERT_EQ(Put(idx, 62), 1);  // valid again
  EXPECT_FALSE(Back(idx).Flags() & RecordFlag::ValueInvalid);

  // Pass-through: stored as it comes, unscaled, colour 255.
  std::vector<uint8_t> scaled = NumericImage();
  RecordData(scaled.data(), scaled.size()).Put<int16_t>(NumericRec::ConversionMode, 1);
  RecordData(scaled.data(), scaled.size()).Put<double>(NumericRec::RawHigh, 1000);
  int pass = Make(1, "PASS", scaled);
  ASSERT_EQ(Put(pass, 500, 0, 0, ValueQuality::PassThrough), 1);
  b = Back(pass);
  EXPECT_EQ(b.Get<double>(RecHead::Value), 500);
  EXPECT_EQ(b.Get<uint32_t>(RecHead::Colour), 255u);
  ASSERT_EQ(Put(pass, 500), 1);
  EXPECT_EQ(Back(pass).Get<double>(RecHead::Value), 50);

  // Overwritten by the operator: the value stays.
  std::vector<uint8_t> over = NumericImage();
  RecordData(over.data(), over.size()).SetFlags(RecordFlag::Overwritten);
  int manual = Make(1, "MANUAL", over);
  ASSERT_EQ(Put(manual, 99), 1);
  EXPECT_EQ(Back(manual).Get<double>(RecHead::Value), 50);
}

TEST_F(ValueProcessing, LogicalAndMultiStateRecords) {
  StartZarn({"-d", "-E", "-H"});
  std::vector<uint8_t> img = Image(2, 0, RecordFlag::CountAlarmTime);
  RecordData r(img.data(), img.size());
  r.Put<uint8_t>(RecHead::AlarmLevel, 2);
  r.Put<int16_t>(LogicalRec::StateBits, 2);
  r.Put<uint16_t>(LogicalRec::AlarmStateMask, 1u << 2);
  for (size_t s = 0; s < 8; ++s) {
    r.PutText(LogicalRec::StateText(s), 21, ("STATE" + std::to_string(s)).c_str());
    r.Put<uint32_t>(LogicalRec::StateColour(s), 0x100u + unsigned(s));
  }
  int idx = Make(2, "PUMP", img);
  Subscribe();
  const std::time_t t = std::time(nullptr) - 100;
  struct Step {
    uint8_t state;
    std::time_t dt;
    uint8_t stored, previous;
    uint32_t flags;  // 0x6
    size_t alarms;
    int32_t alarmSeconds;
  } steps[] = {
      {0, 0, 0, 0, 0, 1, 0},       // first write of the record: reported though unchanged
      {0, 5, 0, 0, 0, 0, 0},
      {6, 10, 2, 0, 0x6, 1, 5},    // masked to 2 bits: an alarm state
      {2, 30, 2, 2, 0x6, 0, 25},   // unchanged: counted, not reported
      {1, 40, 1, 2, 0x4, 1, 25},   // back to normal: unacknowledged stays
  };
  for (const Step& s : steps) {
    ASSERT_EQ(PutState(idx, 2, s.state, t + s.dt), 1);
    RecordData b = Back(idx, kLogicalSize);
    EXPECT_EQ(b.Get<uint8_t>(RecHead::State), s.stored);
    EXPECT_EQ(b.Get<uint8_t>(RecHead::PreviousState), s.previous);
    EXPECT_EQ(b.Get<uint32_t>(RecHead::Colour), 0x100u + s.stored);
    char text[21];
    b.GetText(LogicalRec::CurrentStateText, 21, text, sizeof text);
    EXPECT_EQ(std::string(text), "STATE" + std::to_string(s.stored));
    EXPECT_EQ(b.Flags() & 0x6u, s.flags) << int(s.state);
    EXPECT_EQ(NewAlarms(idx).size(), s.alarms) << int(s.state);
    EXPECT_EQ(b.Get<int32_t>(LogicalRec::AlarmSeconds), s.alarmSeconds) << int(s.state);
  }
  // The plain writer goes through the same processing.
  ASSERT_EQ(WriteLogical(idx, 6), 1);
  EXPECT_EQ(Back(idx, kLogicalSize).Get<uint8_t>(RecHead::State), 2);
  EXPECT_TRUE(Back(idx, kLogicalSize).Flags() & RecordFlag::AlarmActive);

  // No valid bit count: released unchanged, the lock does not stay, and the writer learns
  // that nothing was stored.
  std::vector<uint8_t> bad = Image(2, 1);
  int broken = Make(2, "BROKEN", bad);
  ASSERT_EQ(PutState(broken, 2, 0), 0);
  ASSERT_EQ(WriteLogical(broken, 0), 0);
  uint8_t zero = 0;
  ASSERT_EQ(ProcessData2(broken, 2, 0, 0, &zero, 0, 0, 1), 0);
  EXPECT_EQ(Back(broken, kLogicalSize).Get<uint8_t>(RecHead::State), 1);
  uint16_t index = uint16_t(broken);
  std::vector<uint8_t> head(68);
  EXPECT_EQ(CSQuery(11, nullptr, nullptr, 2, nullptr, &index, nullptr, 68, head.data()), 1);

  // Multi-state: state plus base, alarm again on every write in an alarm state.
  std::vector<uint8_t> ms(kMultiStateSize, 0);
  RecordData m(ms.data(), ms.size());
  m.Put<uint16_t>(RecHead::Type, 6);
  m.Put<uint8_t>(RecHead::AlarmLevel, 2);
  m.Put<int16_t>(MultiStateRec::Base, 100);
  m.Put<uint16_t>(MultiStateRec::AlarmStateMask, 1u << 3);
  m.SetFlags(RecordFlag::CountAlarmTime);
  int multi = Make(6, "VALVE", ms);
  ASSERT_EQ(PutState(multi, 6, 3, t), 1);
  RecordData b = Back(multi, kMultiStateSize);
  EXPECT_EQ(b.Get<uint8_t>(RecHead::State), 3);
  EXPECT_EQ(b.Get<int16_t>(MultiStateRec::StateMessage), 103);
  EXPECT_EQ(b.Flags() & 0x6u, 0x6u);
  std::vector<uint8_t> f(4);  // acknowledged (the time stamp stays)
  DbPutU32(f.data(), 0, b.Flags() & ~RecordFlag::AlarmUnacknowledged);
  ASSERT_EQ(WriteByIndex(multi, f, RecHead::Flags, 6), 1);
  EXPECT_EQ(Back(multi, kMultiStateSize).Flags() & 0x4u, 0u);
  ASSERT_EQ(PutState(multi, 6, 3, t + 7), 1);
  b = Back(multi, kMultiStateSize);
  EXPECT_EQ(b.Flags() & 0x6u, 0x6u);
  EXPECT_EQ(b.Get<int32_t>(MultiStateRec::AlarmSeconds), 7);
  ASSERT_EQ(PutState(multi, 6, 9, t + 8), 1);
  b = Back(multi, kMultiStateSize);
  EXPECT_EQ(b.Get<int16_t>(MultiStateRec::StateMessage), 109);
  EXPECT_EQ(b.Flags() & 0x2u, 0u);
}

// A value that is no finite number is kept out like an invalid one: the value, the alarm state
// and an accumulator's totals stay as they were; a finite value is processed again after it.
TEST_F(ValueProcessing, NoFiniteNumberIsKeptOutAsInvalid) {
  StartZarn({"-d", "-E", "-H"});
  const std::time_t t = 1700000000;
  std::vector<uint8_t> acc(kAccumulatorSize, 0);
  RecordData a(acc.data(), acc.size());
  a.Put<uint16_t>(RecHead::Type, 4);
  a.Put<uint16_t>(AccumulatorRec::Mode, 1);
  a.Put<double>(AccumulatorRec::PreviousReading, 10);
  a.Put<double>(AccumulatorRec::WrapValue, 1000);
  a.Put<double>(AccumulatorRec::Slot1, 100);
  a.Put<double>(RecHead::Value, 100);
  int counter = Make(4, "NFCOUNTER", acc);
  std::vector<uint8_t> high = NumericImage();
  RecordData(high.data(), high.size()).SetFlags(RecordFlag::OutOfRange | RecordFlag::AlarmActive);
  int numeric = Make(1, "NFNUMERIC", high);
  const double kNan = std::nan(""), kInf = HUGE_VAL;
  for (double v : {kNan, kInf, -kInf}) {
    for (int data2 = 0; data2 < 2; ++data2) {
      SCOPED_TRACE(std::to_string(v) + (data2 ? " ProcessData2" : " ProcessData"));
      ASSERT_EQ(data2 ? ProcessData2(numeric, 1, t, 0, &v, 0, 0, 0) : Put(numeric, v, t), 1);
      RecordData b = Back(numeric);
      EXPECT_EQ(b.Get<double>(RecHead::Value), 50);
      EXPECT_EQ(b.Get<uint32_t>(RecHead::Colour), kWhite);
      EXPECT_EQ(b.Flags() & (RecordFlag::ValueInvalid | RecordFlag::OutOfRange),
                RecordFlag::ValueInvalid | RecordFlag::OutOfRange);
      ASSERT_EQ(data2 ? ProcessData2(counter, 4, t, 0, &v, 0, 0, 0)
                      : ProcessData(counter, 4, t, 0, &v, 0),
                1);
      b = Back(counter, kAccumulatorSize);
      EXPECT_EQ(b.Get<double>(AccumulatorRec::Slot1), 100);
      EXPECT_EQ(b.Get<double>(AccumulatorRec::PreviousReading), 10);
      for (size_t at : AccumulatorRec::PeriodTotals) EXPECT_EQ(b.Get<double>(at), 0);
      EXPECT_TRUE(b.Flags() & RecordFlag::ValueInvalid);
    }
  }
  double next = 15;
  ASSERT_EQ(ProcessData(counter, 4, t + 1, 0, &next, 0), 1);
  RecordData b = Back(counter, kAccumulatorSize);
  EXPECT_EQ(b.Get<double>(RecHead::Value), 105);
  EXPECT_FALSE(b.Flags() & RecordFlag::ValueInvalid);
  ASSERT_EQ(Put(numeric, 60, t + 1), 1);
  b = Back(numeric);
  EXPECT_EQ(b.Get<double>(RecHead::Value), 60);
  EXPECT_FALSE(b.Flags() & (RecordFlag::ValueInvalid | RecordFlag::OutOfRange));
}

// A finite reading so large that a total would become endless (scaled by a factor, or
// integrated over the time) is kept out like an invalid value: the totals stay as they were,
// and the next sound reading goes on from them.
TEST_F(ValueProcessing, AReadingThatWouldMakeATotalEndlessIsKeptOut) {
  StartZarn({"-d", "-E", "-H"});
  const std::time_t t = 1700000000;
  auto image = [&](uint16_t mode) {
    std::vector<uint8_t> img(kAccumulatorSize, 0);
    RecordData r(img.data(), img.size());
    r.Put<uint16_t>(RecHead::Type, 4);
    r.Put<uint16_t>(AccumulatorRec::Mode, mode);
    r.Put<double>(AccumulatorRec::FactorA, 2.0);
    r.Put<double>(AccumulatorRec::PreviousReading, 10);
    r.Put<double>(AccumulatorRec::WrapValue, 1000);
    r.Put<int32_t>(AccumulatorRec::PreviousInputTime, int32_t(t));
    r.Put<double>(AccumulatorRec::Slot1, 100);
    return img;
  };
  int counter = Make(4, "BIGCOUNTER", image(1));
  int integral = Make(4, "BIGINTEGRAL", image(2));
  const double huge = 1e308;
  for (int data2 = 0; data2 < 2; ++data2) {
    for (int idx : {counter, integral}) {
      SCOPED_TRACE(std::string(idx == counter ? "counter" : "integral") +
                   (data2 ? " ProcessData2" : " ProcessData"));
      ASSERT_EQ(data2 ? ProcessData2(idx, 4, t + 60, 0, &huge, 0, 0, 0)
                      : ProcessData(idx, 4, t + 60, 0, &huge, 0),
                1);
      RecordData b = Back(idx, kAccumulatorSize);
      EXPECT_EQ(b.Get<double>(AccumulatorRec::Slot1), 100);
      EXPECT_EQ(b.Get<double>(AccumulatorRec::PreviousReading), 10);
      EXPECT_EQ(b.Get<int32_t>(AccumulatorRec::PreviousInputTime), int32_t(t));
      for (size_t at : AccumulatorRec::PeriodTotals) EXPECT_EQ(b.Get<double>(at), 0);
      EXPECT_TRUE(b.Flags() & RecordFlag::ValueInvalid);
      EXPECT_EQ(b.Get<uint32_t>(RecHead::Colour), kWhite);
    }
  }
  double next = 15;
  ASSERT_EQ(ProcessData(counter, 4, t + 70, 0, &next, 0), 1);
  RecordData b = Back(counter, kAccumulatorSize);
  EXPECT_EQ(b.Get<double>(AccumulatorRec::Slot1), 110);  // (15 - 10) x 2
  EXPECT_FALSE(b.Flags() & RecordFlag::ValueInvalid);
  ASSERT_EQ(ProcessData(integral, 4, t + 70, 0, &next, 0), 1);
  b = Back(integral, kAccumulatorSize);
  EXPECT_EQ(b.Get<double>(AccumulatorRec::Slot1), 100 + 70 * 2 * 15);
  EXPECT_FALSE(b.Flags() & RecordFlag::ValueInvalid);
}

TEST_F(ValueProcessing, AccumulatorModes) {
  StartZarn({"-d", "-E", "-H"});
  auto image = [](uint16_t mode) {
    std::vector<uint8_t> img(kAccumulatorSize, 0);
    RecordData r(img.data(), img.size());
    r.Put<uint16_t>(RecHead::Type, 4);
    r.Put<uint32_t>(AccumulatorRec::Colour, 0x123456);
    r.Put<uint16_t>(AccumulatorRec::Mode, mode);
    return img;
  };
  auto put = [](int idx, double v, std::time_t s) { return ProcessData(idx, 4, s, 0, &v, 0); };
  const std::time_t t = 1700000000;

  // Counter: a reading that falls from 990 to 10 with wrap 1000 adds 20 (times the factors).
  std::vector<uint8_t> img = image(1);
  RecordData r(img.data(), img.size());
  r.Put<double>(AccumulatorRec::FactorA, 2.0);
  r.Put<double>(AccumulatorRec::PreviousReading, 990);
  r.Put<double>(AccumulatorRec::WrapValue, 1000);
  r.Put<double>(AccumulatorRec::Slot1, 100);
  int counter = Make(4, "COUNTER", img);
  ASSERT_EQ(put(counter, 10, t), 1);
  RecordData b = Back(counter, kAccumulatorSize);
  EXPECT_EQ(b.Get<double>(AccumulatorRec::FactorB), 1.0);  // 0 taken as 1
  EXPECT_EQ(b.Get<double>(AccumulatorRec::Slot1), 140);
  EXPECT_EQ(b.Get<double>(AccumulatorRec::PreviousReading), 10);
  EXPECT_EQ(b.Get<double>(AccumulatorRec::Slot0), 30);  // reading plus increment
  EXPECT_EQ(b.Get<double>(AccumulatorRec::LastInput), 10);
  for (size_t at : AccumulatorRec::PeriodTotals) EXPECT_EQ(b.Get<double>(at), 20);
  EXPECT_EQ(b.Get<uint8_t>(RecHead::SlotShown), 1);
  EXPECT_EQ(b.Get<double>(RecHead::Value), 140);
  EXPECT_EQ(b.Get<uint32_t>(RecHead::Colour), 0x123456u);
  ASSERT_EQ(put(counter, 15, t + 1), 1);
  EXPECT_EQ(Back(counter, kAccumulatorSize).Get<double>(RecHead::Value), 150);
  // Restart of accumulation: the next reading adds nothing.
  std::vector<uint8_t> f(4);
  DbPutU32(f.data(), 0, Back(counter, kAccumulatorSize).Flags() | RecordFlag::Overwritten);
  ASSERT_EQ(WriteByIndex(counter, f, RecHead::Flags, 4), 1);
  ASSERT_EQ(put(counter, 500, t + 2), 1);
  b = Back(counter, kAccumulatorSize);
  EXPECT_EQ(b.Get<double>(RecHead::Value), 150);
  EXPECT_FALSE(b.Flags() & RecordFlag::Overwritten);
  ASSERT_EQ(put(counter, 501, t + 3), 1);
  EXPECT_EQ(Back(counter, kAccumulatorSize).Get<double>(RecHead::Value), 152);

  // Direct: the input is the value.
  int direct = Make(4, "DIRECT", image(0));
  ASSERT_EQ(put(direct, 7.5, t), 1);
  b = Back(direct, kAccumulatorSize);
  EXPECT_EQ(b.Get<double>(RecHead::Value), 7.5);
  EXPECT_EQ(b.Get<double>(AccumulatorRec::Slot1), 7.5);
  // ProcessData2 puts it into the slot named by the element index.
  double v = 3.25;
  ASSERT_EQ(ProcessData2(direct, 4, t, 0, &v, 0, 2, 0), 1);
  b = Back(direct, kAccumulatorSize);
  EXPECT_EQ(b.Get<double>(AccumulatorRec::Slot0 + 16), 3.25);
  EXPECT_EQ(b.Get<uint8_t>(RecHead::SlotShown), 2);
  EXPECT_EQ(b.Get<double>(RecHead::Value), 3.25);

  // Integration over time: the first input only notes its time.
  std::vector<uint8_t> integ = image(2);
  RecordData(integ.data(), integ.size()).Put<double>(AccumulatorRec::FactorA, 1.5);
  int integral = Make(4, "INTEGRAL", integ);
  ASSERT_EQ(put(integral, 2, t), 1);
  EXPECT_EQ(Back(integral, kAccumulatorSize).Get<double>(AccumulatorRec::Slot1), 0);
  ASSERT_EQ(put(integral, 2, t + 10), 1);
  b = Back(integral, kAccumulatorSize);
  EXPECT_EQ(b.Get<double>(AccumulatorRec::Slot1), 30);
  EXPECT_EQ(b.Get<double>(RecHead::Value), 30);
  EXPECT_EQ(b.Get<int32_t>(AccumulatorRec::PreviousInputTime), int32_t(t + 10));
  // Without a time from the caller the current time is used, never 0.
  ASSERT_EQ(put(integral, 0, 0), 1);
  EXPECT_GT(Back(integral, kAccumulatorSize).Get<int32_t>(AccumulatorRec::PreviousInputTime),
            int32_t(t + 10));
}

// A counter's first reading is its baseline: a meter standing at 123456 when its record is new
// adds nothing, also when invalid values came before it; its advance counts from there. A
// counter that read 0 before (a meter at 0) counts its advance from 0.
TEST_F(ValueProcessing, ACountersFirstReadingIsItsBaseline) {
  StartZarn({"-d", "-E", "-H"});
  const std::time_t t = 1700000000;
  struct Case {
    const char* name;
    bool readZeroBefore;  // slot 1 shown and stamped by an earlier reading of 0
    bool invalidFirst;    // an invalid value came first
    double first, second;
    double totalAfterFirst, totalAfterSecond;
  } cases[] = {
      {"NEWCOUNTER", false, false, 123456, 123460, 100, 104},
      {"INVALIDFIRST", false, true, 123456, 123460, 100, 104},
      {"ZEROBEFORE", true, false, 5, 7, 105, 107},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> img(kAccumulatorSize, 0);
    RecordData r(img.data(), img.size());
    r.Put<uint16_t>(RecHead::Type, 4);
    r.Put<uint16_t>(AccumulatorRec::Mode, 1);
    r.Put<double>(AccumulatorRec::WrapValue, 1e9);
    r.Put<double>(AccumulatorRec::Slot1, 100);
    if (c.readZeroBefore) {
      r.Put<uint8_t>(RecHead::SlotShown, 1);
      r.Put<double>(RecHead::TimeStamp, double(t - 60));
    }
    int idx = Make(4, c.name, img);
    if (c.invalidFirst) {
      double bad = 99;
      ASSERT_EQ(ProcessData(idx, 4, t - 1, 0, &bad, ValueQuality::Invalid), 1);
    }
    ASSERT_EQ(ProcessData(idx, 4, t, 0, &c.first, 0), 1);
    RecordData b = Back(idx, kAccumulatorSize);
    EXPECT_EQ(b.Get<double>(AccumulatorRec::Slot1), c.totalAfterFirst);
    EXPECT_EQ(b.Get<double>(RecHead::Value), c.totalAfterFirst);
    EXPECT_EQ(b.Get<double>(AccumulatorRec::PreviousReading), c.first);
    for (size_t at : AccumulatorRec::PeriodTotals)
      EXPECT_EQ(b.Get<double>(at), c.totalAfterFirst - 100);
    ASSERT_EQ(ProcessData(idx, 4, t + 1, 0, &c.second, 0), 1);
    b = Back(idx, kAccumulatorSize);
    EXPECT_EQ(b.Get<double>(AccumulatorRec::Slot1), c.totalAfterSecond);
    for (size_t at : AccumulatorRec::PeriodTotals)
      EXPECT_EQ(b.Get<double>(at), c.totalAfterSecond - 100);
  }
}

TEST_F(ValueProcessing, ProcessData2DeadBandRangeHysteresisAndNewLimits) {
  StartZarn({"-d", "-E", "-H"});
  std::vector<uint8_t> img = NumericImage();
  RecordData r(img.data(), img.size());
  r.Put<double>(NumericRec::DeadBand, 1.0);
  int idx = Make(1, "P2", img);
  auto put2 = [&](double v, int force = 0) {
    return ProcessData2(idx, 1, 0, 0, &v, 0, 0, force);
  };
  struct Step {
    double value;
    int force;
    double stored;
    uint32_t flags;  // 0x7F000006
  } steps[] = {
      {50.5, 0, 50, 0},                                   // inside the dead band: not stored
      {50.5, 1, 50.5, 0},                                 // forced
      {52, 0, 52, 0},
      {100.5, 0, 100.5, RecordFlag::HighHigh | 0x6},      // not 1 % beyond EU high
      {101.5, 0, 101.5, RecordFlag::OutOfRange | 0x6},
      {100.95, 0, 101.5, RecordFlag::OutOfRange | 0x6},   // dead band, still out
      {100.95, 1, 100.95, RecordFlag::OutOfRange | 0x6},  // within 0.9 %: still out
      {100.5, 0, 100.5, RecordFlag::HighHigh | 0x6},      // back in range
      {0.5, 0, 0.5, RecordFlag::LowLow | 0x6},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(put2(s.value, s.force), 1) << s.value;
    RecordData b = Back(idx);
    EXPECT_EQ(b.Get<double>(RecHead::Value), s.stored) << s.value;
    EXPECT_EQ(b.Flags() & 0x7F000006u, s.flags) << s.value;
  }
  // Reaching EU low is stored though it lies within the dead band.
  ASSERT_EQ(put2(0.2), 1);
  EXPECT_EQ(Back(idx).Get<double>(RecHead::Value), 0.5);
  ASSERT_EQ(put2(0), 1);
  EXPECT_EQ(Back(idx).Get<double>(RecHead::Value), 0);

  // A range around zero: a value that falls to zero within the dead band is stored as 0; a
  // turned-round range keeps its edges.
  struct Edge {
    const char* name;
    double euLow, euHigh, old, value, stored;
  } edges[] = {
      {"AROUND_ZERO", -100, 100, 0.5, 0.7, 0.5},
      {"TO_ZERO", -100, 100, 0.5, 1e-10, 0},
      {"TURNED", 100, -100, 99.5, 100, 100},
      {"TURNED_INSIDE", 100, -100, 99.5, 99.2, 99.5},
  };
  for (const Edge& e : edges) {
    std::vector<uint8_t> z = NumericImage();
    RecordData zr(z.data(), z.size());
    zr.Put<double>(RecHead::Value, e.old);
    zr.Put<double>(NumericRec::EuLow, e.euLow);
    zr.Put<double>(NumericRec::EuHigh, e.euHigh);
    zr.Put<double>(NumericRec::DeadBand, 1.0);
    int at = Make(1, e.name, z);
    double x = e.value;
    ASSERT_EQ(ProcessData2(at, 1, 0, 0, &x, 0, 0, 0), 1) << e.name;
    EXPECT_EQ(Back(at).Get<double>(RecHead::Value), e.stored) << e.name;
  }

  // After new limits the present value is evaluated again without a new value.
  ASSERT_EQ(put2(50, 1), 1);
  ASSERT_EQ(Back(idx).Flags() & 0x2u, 0u);
  std::vector<uint8_t> limit(8);
  DbPutF64(limit.data(), 0, 40);
  ASSERT_EQ(WriteByIndex(idx, limit, NumericRec::HighLimit, 1), 1);
  Subscribe();
  ASSERT_EQ(ProcessData2(idx, 1, 0, 0, nullptr, 0, 0, 1), 1);
  RecordData b = Back(idx);
  EXPECT_EQ(b.Get<double>(RecHead::Value), 50);
  EXPECT_EQ(b.Get<uint32_t>(RecHead::Colour), kH);
  EXPECT_EQ(b.Flags() & 0x7F000006u, RecordFlag::High | 0x6);
  EXPECT_EQ(NewAlarms(idx).size(), 1u);

  // Alarm level below 2: the colour by the limits alone, no alarm.
  int level1 = Make(1, "LEVEL1", NumericImage(1));
  double v = 85;
  ASSERT_EQ(ProcessData2(level1, 1, 0, 0, &v, 0, 0, 1), 1);
  b = Back(level1);
  EXPECT_EQ(b.Get<uint32_t>(RecHead::Colour), kH);
  EXPECT_EQ(b.Flags() & 0x7F000006u, 0u);

  // The invalid flag is set or cleared and the value still processed.
  v = 60;
  ASSERT_EQ(ProcessData2(level1, 1, 0, 0, &v, 1, 0, 1), 1);
  b = Back(level1);
  EXPECT_TRUE(b.Flags() & RecordFlag::ValueInvalid);
  EXPECT_EQ(b.Get<double>(RecHead::Value), 60);
}

TEST_F(ValueProcessing, ReadFailuresLocksAndTypes) {
  StartZarn({"-d", "-E", "-H"});
  EXPECT_EQ(Put(5000, 1), 0);  // no such record
  double v = 1;
  EXPECT_EQ(ProcessData(1, 1, 0, 0, nullptr, 0), 0);
  int idx = Make(1, "LOCKED", NumericImage());
  // Locked by someone who never writes: after the tries a plain read, and the value goes in.
  uint16_t index = uint16_t(idx);
  std::vector<uint8_t> head(68);
  ASSERT_EQ(CSQuery(11, nullptr, nullptr, 1, nullptr, &index, nullptr, 68, head.data()), 1);
  EXPECT_EQ(Put(idx, 42), 1);
  EXPECT_EQ(Back(idx).Get<double>(RecHead::Value), 42);
  // A numeric value for a logical record is refused and the record released unchanged.
  int logical = Make(2, "NOT_NUMERIC", Image(2, 1));
  EXPECT_EQ(ProcessData(logical, 1, 0, 0, &v, 0), 0);
  EXPECT_EQ(Back(logical, kLogicalSize).Get<uint8_t>(RecHead::State), 1);
  index = uint16_t(logical);
  EXPECT_EQ(CSQuery(11, nullptr, nullptr, 2, nullptr, &index, nullptr, 68, head.data()), 1);
  // The plain writer: value processing, not a bare number.
  EXPECT_EQ(WriteNumeric(idx, 95), 1);
  EXPECT_EQ(Back(idx).Get<uint32_t>(RecHead::Colour), kHH);
}

TEST_F(ValueProcessing, FullHistorianQueueGivesMinus6WithOneAlarm) {
  setenv("LEDGERLINE_HOLD", "1", 1);  // the historian's disk stalls: its queue fills
  StartZarn({"-d", "-E", "-l", "3"});
  ASSERT_TRUE(ts::WaitForName("MVRHDQ", 10000));
  std::vector<uint8_t> img = NumericImage();
  RecordData(img.data(), img.size()).SetFlags(RecordFlag::Historian);
  int idx = Make(1, "HIST", img);
  Subscribe();
  // A second apart, so that the historian's minimum interval keeps every one.
  const std::time_t t = std::time(nullptr) - 600;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Put(idx, 50 + i, t + i), 1);
  EXPECT_EQ(Put(idx, 95, t + 3), -6);
  RecordData b = Back(idx);
  EXPECT_EQ(b.Get<double>(RecHead::Value), 95);  // stored on the first try
  EXPECT_EQ(b.Flags() & 0x7F000006u, RecordFlag::HighHigh | 0x6);
  EXPECT_FALSE(b.Flags() & RecordFlag::HistorianOnlyWrite);
  // The repeats reach only the historian: one alarm, not five.
  EXPECT_EQ(NewAlarms(idx).size(), 1u);
  double v = 10;
  EXPECT_EQ(ProcessData2(idx, 1, t + 4, 0, &v, 0, 0, 1), -6);
  EXPECT_EQ(Back(idx).Get<double>(RecHead::Value), 10);
  EXPECT_EQ(NewAlarms(idx).size(), 1u);
}

// With no historian running, the server stores the record and answers the write that finds it
// missing with "history not fed": the value is in, as when the queue stays full.
TEST_F(ValueProcessing, NoHistorianStoresTheValueAndGivesMinus6) {
  StartZarn({"-d", "-E", "-H"});
  std::vector<uint8_t> img = NumericImage();
  RecordData(img.data(), img.size()).SetFlags(RecordFlag::Historian);
  int idx = Make(1, "HIST", img);
  EXPECT_EQ(Put(idx, 42), -6);
  EXPECT_EQ(Back(idx).Get<double>(RecHead::Value), 42);
}

// ---- The pure functions ----------------------------------------------------------------------

TEST(ValueFunctions, PresentColourByLimits) {
  std::vector<uint8_t> img = NumericImage();
  struct Case {
    double x;
    uint32_t current, expected;
  } cases[] = {
      {95, kNormal, kHH}, {85, kNormal, kH}, {89, kHH, kH}, {5, kNormal, kLL}, {15, kNormal, kL},
      {50, 0x42, kNormal},
      // Below HH - hysteresis the colour is normal before H's band is looked at.
      {79, kH, kNormal}, {21, kL, kNormal},
  };
  for (const Case& k : cases)
    EXPECT_EQ(GetNumericPresentColor(img.data(), k.x, k.current), k.expected) << k.x;
  EXPECT_EQ(GetNumericPresentColor(nullptr, 50, kH), 0u);
  // No limit in use: the normal colour; a colour of 1 does not count as set.
  RecordData r(img.data(), img.size());
  for (size_t c : {NumericRec::HighHighColour, NumericRec::HighColour, NumericRec::LowColour,
                   NumericRec::LowLowColour})
    r.Put<uint32_t>(c, 1);
  EXPECT_EQ(GetNumericPresentColor(img.data(), 95, 0x42), kNormal);
}

TEST(ValueFunctions, RateVerdicts) {
  struct Case {
    int16_t mode;
    double previous, previousTime, now, nowTime;
    uint32_t flags;
    uint16_t hold;
    uint32_t lastAlarm;
    int verdict;
  } cases[] = {
      {0, 0, 0, 100, 1, 0, 0, 0, 0},       // off
      {1, 0, 0, 6, 0, 0, 0, 0, 1},         // per write, no time needed
      {1, 6, 0, 0, 0, 0, 0, 0, 2},
      {1, 0, 0, 5, 1, 0, 0, 0, 0},         // equal to the limit
      {2, 0, 0, 6, 1, 0, 0, 0, 1},
      {2, 0, 0, 6, 2, 0, 0, 0, 0},         // 3 per second
      {2, 0, 10, 100, 10.0005, 0, 0, 0, 0},  // under 1 ms apart: no verdict
      {3, 0, 0, 1, 10, 0, 0, 0, 1},        // 6 per minute
      {4, 0, 0, 1, 1000, 0, 0, 0, 0},      // 3.6 per hour
      {4, 1, 0, 0, 500, 0, 0, 0, 2},       // 7.2 per hour falling
      {9, 0, 0, 100, 1, 0, 0, 0, 0},       // unknown mode
      {2, 0, 0, 10, 1, RecordFlag::RateRising, 60, 0, 3},       // held
      {2, 0, 99, 10, 100, RecordFlag::RateRising, 60, 30, 1},   // hold time over
      {2, 10, 0, 0, 1, RecordFlag::RateRising, 60, 0, 2},       // other direction
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> img = RateImage(k.mode, 5, k.hold);
    RecordData r(img.data(), img.size());
    r.Put<double>(RecHead::Value, k.now);
    r.Put<double>(RecHead::TimeStamp, k.nowTime);
    r.SetFlags(k.flags);
    r.Put<uint32_t>(NumericRec::RateAlarmTime, k.lastAlarm);
    EXPECT_EQ(setROCal(img.data(), img.data(), k.previous, k.previousTime), k.verdict)
        << k.mode << " " << k.now;
  }
  // The rise colour not set: no rising alarm.
  std::vector<uint8_t> img = RateImage(1, 5);
  RecordData r(img.data(), img.size());
  r.Put<uint32_t>(NumericRec::RiseColour, 0xFFFFFFFF);
  r.Put<double>(RecHead::Value, 10);
  EXPECT_EQ(setROCal(img.data(), img.data(), 0, 0), 0);
}

TEST(ValueFunctions, SquareRootScalingBothWays) {
  std::vector<uint8_t> img = NumericImage();
  RecordData r(img.data(), img.size());
  r.Put<double>(NumericRec::RawLow, 4);
  r.Put<double>(NumericRec::RawHigh, 20);
  r.Put<double>(NumericRec::EuLow, 10);
  r.Put<double>(NumericRec::EuHigh, 110);
  EXPECT_DOUBLE_EQ(conv_2raw(8, img.data()), 60);     // sqrt(0.25) of the span
  EXPECT_DOUBLE_EQ(conv_2raw(0, img.data()), 60);     // |.|: below raw low as above
  r.Put<double>(NumericRec::RawHigh, 4);
  EXPECT_DOUBLE_EQ(conv_2raw(7, img.data()), 7);      // empty raw range
  int status = 1;
  double x = 6;
  EXPECT_DOUBLE_EQ(rev_2eu(&x, 4, 8, 10, 110, &status), 35);  // 10 + 4/16 * 100
  EXPECT_EQ(status, 0);
  EXPECT_EQ(rev_2eu(&x, 4, 8, 110, 110, &status), -1);
  EXPECT_EQ(status, -1);
  status = 0;
  EXPECT_EQ(rev_2eu(&x, 8, 4, 10, 110, &status), -1);
  EXPECT_EQ(status, -1);
}

}  // namespace
}  // namespace records_test
