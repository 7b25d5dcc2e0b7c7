// The client-side evaluation of limits, alarm states and accumulation on record buffers.
#include "trend/engine/dbalarms.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "client/ByteOrder.h"

namespace {

// Builds raw little-endian records by byte offset, runs proc_ZarnAlarms on them and checks the
// bytes it leaves behind. Numeric, Logical and Accumulator give the starting records; a case may
// adjust one further before the call. The table drives one loop in which each case gets a fresh
// record, so no state passes between cases. The offsets in the builders and checks must agree with
// the record layout the function works on.
constexpr uint32_t kNormal = 0x00FF00, kHH = 0xFF0000, kH = 0xFFFF00, kL = 0x0000FF,
                   kLL = 0xFF00FF;

// A numeric record: range 0-16, limits 12, 10, 4, 2 with colours, deadband 0.5, level 2.
std::vector<uint8_t> Numeric() {
  // Whatever is not set below stays 0, including the flags at 20, so a case starts without an
  // alarm unless it writes them.
  std::vector<uint8_t> r(480, 0);
  uint8_t* p = r.data();
  LePutU16(p, 2, 1);
  LePutU8(p, 29, 2);
  LePutU32(p, 24, kNormal);
  LePutU32(p, 260, kNormal);
  LePutF64(p, 328, 0);
  LePutF64(p, 336, 16);
  const double limits[4] = {12, 10, 4, 2};
  const uint32_t colours[4] = {kHH, kH, kL, kLL};
  // Limits lie 8 bytes apart from 352 and their colours 4 bytes apart from 404, both in the order
  // high to low.
  for (int i = 0; i < 4; ++i) {
    LePutF64(p, 352 + 8 * size_t(i), limits[i]);
    LePutU32(p, 404 + 4 * size_t(i), colours[i]);
  }
  LePutF64(p, 384, 0.5);
  return r;
}

// A logical record in state 0 with state colours 0x10 + state, alarm state 1.
std::vector<uint8_t> Logical(uint8_t level) {
  std::vector<uint8_t> r(512, 0);
  LePutU16(r.data(), 2, 2);
  LePutU8(r.data(), 29, level);
  LePutU16(r.data(), 292, 1);
  // The colour of state s is at 464 + 4 * s: state 1 reads 0x11 from offset 468.
  for (int s = 0; s < 8; ++s) LePutU32(r.data(), 464 + 4 * size_t(s), 0x10u + unsigned(s));
  return r;
}

std::vector<uint8_t> Accumulator(uint16_t mode) {
  std::vector<uint8_t> r(460, 0);
  LePutU16(r.data(), 2, 4);
  // The cases use mode 0 for direct accumulation, 1 for a counter and 2 for a rate.
  LePutU16(r.data(), 264, mode);
  return r;
}

uint32_t Flags(const std::vector<uint8_t>& r) { return LeGetU32(r.data(), 20); }
uint32_t Colour(const std::vector<uint8_t>& r) { return LeGetU32(r.data(), 24); }
double F64(const std::vector<uint8_t>& r, size_t at) { return LeGetF64(r.data(), at); }

struct Case {
  const char* name;
  // A function rather than a buffer, so the record is built when its case runs.
  std::function<std::vector<uint8_t>()> record;
  int type, element;
  double value;
  std::function<void(const std::vector<uint8_t>&)> check;
};

TEST(ProcZarnAlarms, EdgesOnRecordBuffers) {
  const Case cases[] = {
      {"numeric exactly on a high limit does not cross it", Numeric, 1, 0, 10,
       [](auto& r) {
         // The comparison is strict: 10 against the limit 10 sets neither the alarm bits nor the
         // changed bit.
         EXPECT_EQ(Flags(r), 0u);
         EXPECT_EQ(Colour(r), kNormal);
       }},
      {"numeric just above a high limit crosses it", Numeric, 1, 0, 10.01,
       [](auto& r) {
         // 0x2000000 is the bit of limit 2. In the 7, bit 1 marks the change, bit 2 the alarm, and
         // bit 4 is the one that remains after the alarm is left.
         EXPECT_EQ(Flags(r), 0x2000007u);
         EXPECT_EQ(Colour(r), kH);
       }},
      {"numeric just above limit 1 crosses it", Numeric, 1, 0, 12.01,
       [](auto& r) {
         // 12.01 is above 10 as well, yet only the bit of limit 1 is set.
         EXPECT_EQ(Flags(r), 0x1000007u);
         EXPECT_EQ(Colour(r), kHH);
       }},
      {"numeric below limit 4 crosses it before limit 3", Numeric, 1, 0, 1,
       [](auto& r) {
         // 1 is below both 4 and 2; the outer limit wins and the bit of limit 3 stays clear.
         EXPECT_EQ(Flags(r), 0x8000007u);
         EXPECT_EQ(Colour(r), kLL);
       }},
      {"numeric out of range", Numeric, 1, 0, 16.5,
       [](auto& r) {
         // 16.5 is past the range end of 16 and past both high limits, but only the range bit is
         // reported, with white in place of a limit colour.
         EXPECT_EQ(Flags(r), 0x40000007u);
         EXPECT_EQ(Colour(r), 0xFFFFFFu);
       }},
      {"numeric limits switched off by colours 0 and 1: no alarm, still out of range",
       [] {
         auto r = Numeric();
         // The colours become 0, 1, 0, 1, so 15 passes the limits 12 and 10 without an alarm.
         for (int i = 0; i < 4; ++i) LePutU32(r.data(), 404 + 4 * size_t(i), uint32_t(i % 2));
         return r;
       },
       1, 0, 15,
       [](auto& r) {
         EXPECT_EQ(Flags(r), 0u);
         EXPECT_EQ(Colour(r), kNormal);
       }},
      {"numeric back in range clears out of range and marks the change",
       [] {
         auto r = Numeric();
         LePutU32(r.data(), 20, 0x40000000);
         return r;
       },
       1, 0, 7,
       [](auto& r) {
         // 7 lies between the limits 4 and 10, so only the changed bit is left.
         EXPECT_EQ(Flags(r), 1u);
         EXPECT_EQ(Colour(r), kNormal);
       }},
      {"numeric in alarm stays in alarm inside the deadband",
       [] {
         auto r = Numeric();
         LePutU32(r.data(), 20, 0x2000006);
         return r;
       },
       1, 0, 9.8,
       [](auto& r) {
         // The alarm ends below 10 - 0.5 = 9.5, so 9.8 keeps it and nothing counts as changed.
         EXPECT_EQ(Flags(r), 0x2000006u) << "limit flag kept inside the deadband";
         EXPECT_EQ(Colour(r), kNormal);
       }},
      {"numeric in alarm leaves it past the deadband",
       [] {
         auto r = Numeric();
         LePutU32(r.data(), 20, 0x2000006);
         return r;
       },
       1, 0, 9.4,
       [](auto& r) {
         EXPECT_EQ(Flags(r), 5u) << "limit flag and in-alarm cleared, changed set";
         EXPECT_EQ(Colour(r), kNormal);
       }},
      {"numeric with alarms off",
       [] {
         auto r = Numeric();
         LePutU32(r.data(), 20, 0x10 | 0x2000002);
         return r;
       },
       1, 0, 14,
       [](auto& r) {
         // Bit 0x10 switches the alarms off and is kept. The old limit and alarm bits go, although
         // 14 is above 12.
         EXPECT_EQ(Flags(r), 0x11u);
         EXPECT_EQ(Colour(r), kNormal);
       }},
      {"logical with alarm level 1 marks the change but never alarms", [] { return Logical(1); },
       2, 0, 1,
       [](auto& r) {
         EXPECT_EQ(Flags(r), 1u);
         EXPECT_EQ(Colour(r), 0x11u);
       }},
      {"logical entering its alarm state", [] { return Logical(2); }, 2, 0, 1,
       [](auto& r) {
         EXPECT_EQ(Flags(r), 7u);
         EXPECT_EQ(Colour(r), 0x11u);
       }},
      {"logical 1.5 takes state 1's colour without an alarm", [] { return Logical(2); }, 2, 0,
       1.5,
       [](auto& r) {
         // The colour goes by the whole part, 1, while the alarm needs the value to equal the
         // state.
         EXPECT_EQ(Flags(r), 1u);
         EXPECT_EQ(Colour(r), 0x11u);
       }},
      {"logical leaving its alarm state",
       [] {
         auto r = Logical(2);
         LePutU8(r.data(), 12, 1);
         LePutU32(r.data(), 20, 6);
         return r;
       },
       2, 0, 0,
       [](auto& r) {
         // As with the numeric record, 6 turns into 5: the alarm bit goes, bit 4 stays and the
         // change is marked.
         EXPECT_EQ(Flags(r), 5u);
         EXPECT_EQ(Colour(r), 0x10u);
       }},
      {"counter rolling over from 990 to 10 at 1000",
       [] {
         auto r = Accumulator(1);
         // Last reading 990, total 500, rollover at 1000, factor 3 and divisor 2. The step is 1000
         // - 990 + 10 = 20, which adds 30 to the total.
         LePutF64(r.data(), 328, 990);
         LePutF64(r.data(), 356, 500);
         LePutF64(r.data(), 444, 1000);
         LePutF64(r.data(), 312, 3);
         LePutF64(r.data(), 320, 2);
         return r;
       },
       4, 1, 10,
       [](auto& r) {
         EXPECT_DOUBLE_EQ(F64(r, 356), 530) << "increment 20 / 2 x 3";
         EXPECT_DOUBLE_EQ(F64(r, 348), 30);
         EXPECT_DOUBLE_EQ(F64(r, 328), 10);
         // The same increment is added to five further sums, 16 bytes apart.
         for (size_t at : {372, 388, 404, 420, 436}) EXPECT_DOUBLE_EQ(F64(r, at), 30) << at;
         EXPECT_EQ(LeGetU8(r.data(), 28), 1);
         EXPECT_DOUBLE_EQ(F64(r, 12), 530);
       }},
      {"counter's first reading adds nothing",
       [] {
         auto r = Accumulator(1);
         // Flag 0x40 marks a counter without an earlier reading; the call clears it and only
         // stores 77 as the base for the next step.
         LePutU32(r.data(), 20, 0x40);
         LePutF64(r.data(), 356, 500);
         return r;
       },
       4, 1, 77,
       [](auto& r) {
         EXPECT_EQ(Flags(r), 0u);
         EXPECT_DOUBLE_EQ(F64(r, 356), 500);
         EXPECT_DOUBLE_EQ(F64(r, 328), 77);
         EXPECT_DOUBLE_EQ(F64(r, 312), 1) << "a factor of 0 is taken as 1";
       }},
      {"direct accumulation into element 0", [] { return Accumulator(0); }, 4, 0, 42.5,
       [](auto& r) {
         EXPECT_DOUBLE_EQ(F64(r, 348), 42.5);
         EXPECT_DOUBLE_EQ(F64(r, 12), 42.5);
         // The sum at 372 that the counter case raises is left alone here.
         EXPECT_DOUBLE_EQ(F64(r, 372), 0);
       }},
      {"rate accumulation over the time since the last step",
       [] {
         auto r = Accumulator(2);
         LePutF64(r.data(), 4, 1000.7);
         LePutU32(r.data(), 344, 990);
         LePutF64(r.data(), 312, 2);
         return r;
       },
       4, 1, 3,
       [](auto& r) {
         // From 990 to 1000.7 is 10.7, times factor 2 and rate 3 gives 64.2. The time is then
         // stored as a whole number, 1000.
         EXPECT_NEAR(F64(r, 356), 10.7 * 2 * 3, 1e-9);
         EXPECT_EQ(LeGetU32(r.data(), 344), 1000u);
         EXPECT_NEAR(F64(r, 436), 64.2, 1e-9);
       }},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, as the checks share one loop.
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> r = c.record();
    proc_ZarnAlarms(c.type, c.element, r.data(), c.value);
    c.check(r);
  }
}

TEST(ProcZarnAlarms, OtherTypesAreLeftAlone) {
  for (int type : {3, 5, 6, 7}) {
    // A non-zero fill makes a write of zeros show up too, and the copy is taken before the call.
    std::vector<uint8_t> r(600, 0xA5), before = r;
    proc_ZarnAlarms(type, 0, r.data(), 1);
    EXPECT_EQ(r, before) << type;
  }
}

}  // namespace
