// Client-side evaluation of limits, alarm states and accumulation before a record write.
#include "trend/engine/dbalarms.h"

#include <initializer_list>

#include "client/ByteOrder.h"

namespace {

// Record data fields (byte offsets).
constexpr size_t kStamp = 4, kValue = 12, kFlags = 20, kColour = 24, kShown = 28, kLevel = 29,
                 kNormalColour = 260, kAccMode = 264, kAlarmState = 292, kRangeLow = 328,
                 kRangeHigh = 336, kLimit = 352, kLimitDeadband = 384, kLimitColour = 404,
                 kStateColour = 464, kFactor = 312, kDivisor = 320, kLastReading = 328,
                 kLastInput = 336, kLastStep = 344, kElement = 348, kPeriodTotal = 372,
                 kRollover = 444;
constexpr int kElements = 12;

// n counts from 1: limit 3 lies at 352 + 16 = 368.
double Limit(const uint8_t* r, int n) { return LeGetF64(r, kLimit + 8 * size_t(n - 1)); }
// A colour of 0 or 1 switches the limit off.
bool LimitOn(const uint8_t* r, int n) { return LeGetU32(r, kLimitColour + 4 * size_t(n - 1)) > 1; }
uint32_t LimitFlag(int n) { return ZREC_LIMIT1 << (n - 1); }

// The range is judged first, then the alarm switch and level, then the limits. Every path leaves
// through finish, because flags is a local copy that reaches the record only there.
void Numeric(uint8_t* r, double value) {
  uint32_t flags = LeGetU32(r, kFlags);
  const uint32_t normal = LeGetU32(r, kNormalColour);
  auto finish = [&](uint32_t colour) {
    LePutU32(r, kColour, colour);
    LePutU32(r, kFlags, flags);
  };
  if (value > LeGetF64(r, kRangeHigh) || value < LeGetF64(r, kRangeLow)) {
    // Raised on entry only: while ZREC_OUT_OF_RANGE stays set, a bit cleared in the meantime is
    // not set again by the next value outside the range.
    if (!(flags & ZREC_OUT_OF_RANGE)) flags = (flags & 0x80FFFFF8u) | 0x40000007u;
    return finish(0xFFFFFF);
  }
  if (flags & ZREC_OUT_OF_RANGE) flags = (flags & ~ZREC_OUT_OF_RANGE) | ZREC_CHANGED;
  if ((flags & ZREC_ALARMS_OFF) || LeGetU8(r, kLevel) < 2) {
    if (flags & ZREC_IN_ALARM) flags = (flags & 0x80FFFFF8u) | ZREC_CHANGED;
    return finish(normal);
  }
  const double deadband = LeGetF64(r, kLimitDeadband);
  // The first limit exceeded ends the search, so the outer limits 1 and 4 go before 2 and 3. With
  // limit 1 at 90 and limit 2 at 80, a value of 95 has to stop at limit 1.
  for (int n : {1, 2, 4, 3}) {
    if (!LimitOn(r, n)) continue;
    const bool high = n <= 2;
    const double limit = Limit(r, n);
    if (high ? value > limit : value < limit) {
      if (!(flags & LimitFlag(n))) flags = (flags & 0xC0FFFFFFu) | LimitFlag(n) | 7;
      return finish(LeGetU32(r, kLimitColour + 4 * size_t(n - 1)));
    }
    // With a high limit of 80 and a deadband of 2, a value of 79 keeps the flag and 77 drops it.
    if (high ? value < limit - deadband : value > limit + deadband) flags &= ~LimitFlag(n);
  }
  if (flags & ZREC_IN_ALARM) {
    // Back to normal only once clear of the deadband of the nearest limits.
    bool clear = true;
    if (LimitOn(r, 2))
      clear = value < Limit(r, 2) - deadband;
    else if (LimitOn(r, 1))
      clear = value < Limit(r, 1) - deadband;
    if (LimitOn(r, 3))
      clear = clear && value > Limit(r, 3) + deadband;
    else if (LimitOn(r, 4))
      clear = clear && value > Limit(r, 4) + deadband;
    if (clear) flags = (flags & 0x80FFFFFDu) | ZREC_CHANGED;
  }
  // The colour returns to normal as soon as no limit is exceeded, even while the deadband still
  // holds the alarm flags.
  finish(normal);
}

void Logical(uint8_t* r, double value) {
  const int s = int(value);
  uint32_t flags = LeGetU32(r, kFlags);
  const uint8_t level = LeGetU8(r, kLevel);
  // The record must still hold the previous state here; if the new value were stored before the
  // call, no change would be seen.
  if (int(LeGetU8(r, kValue)) != s && level != 0) flags |= ZREC_CHANGED;
  if (s >= 0 && s <= 7) LePutU32(r, kColour, LeGetU32(r, kStateColour + 4 * size_t(s)));
  if (!(flags & ZREC_ALARMS_OFF) && level >= 2) {
    // Compared untruncated: 1.5 takes the colour of state 1 but does not match alarm state 1.
    if (value == double(LeGetU16(r, kAlarmState))) {
      if (!(flags & ZREC_IN_ALARM)) flags |= ZREC_IN_ALARM | ZREC_UNACKNOWLEDGED;
    } else {
      // Leaving the alarm state keeps ZREC_UNACKNOWLEDGED, while switching alarms off below drops
      // both flags.
      flags &= ~ZREC_IN_ALARM;
    }
  } else {
    flags &= ~(ZREC_IN_ALARM | ZREC_UNACKNOWLEDGED);
  }
  LePutU32(r, kFlags, flags);
}

// The mode decides what the reading adds: a counter difference (1), value times elapsed time (2),
// or nothing (0 and 3). The record's value then becomes the element shown.
void Accumulator(uint8_t* r, int element, double value) {
  auto elem = [&](int e) { return LeGetF64(r, kElement + 8 * size_t(e)); };
  auto setElem = [&](int e, double v) { LePutF64(r, kElement + 8 * size_t(e), v); };
  double factor = LeGetF64(r, kFactor), divisor = LeGetF64(r, kDivisor);
  // A zero factor or divisor is replaced by 1 in the record too, which keeps the division in mode
  // 1 defined.
  if (factor == 0) LePutF64(r, kFactor, factor = 1);
  if (divisor == 0) LePutF64(r, kDivisor, divisor = 1);
  setElem(0, value);
  LePutF64(r, kLastInput, value);
  uint32_t flags = LeGetU32(r, kFlags);
  const uint16_t mode = LeGetU16(r, kAccMode);
  int shown = LeGetU8(r, kShown);
  double increment = 0;
  switch (mode) {
    case 1: {
      // The first reading, and the one after a restart, is the baseline and adds nothing: the
      // writer marks it, having judged the record before the reading's time stamp went in.
      if (flags & ZREC_FIRST_READING) {
        flags &= ~ZREC_FIRST_READING;
      } else {
        const double last = LeGetF64(r, kLastReading);
        // A reading below the last one means the counter wrapped: with rollover 10000, last 9990
        // and value 15, the increment is 10 + 15 = 25.
        increment = value >= last ? value - last : LeGetF64(r, kRollover) - last + value;
      }
      LePutF64(r, kLastReading, value);
      shown = 1;
      setElem(0, value + increment);
      increment = increment / divisor * factor;
      setElem(1, elem(1) + increment);
      break;
    }
    case 0:
      flags &= ~ZREC_FIRST_READING;
      if (element >= 0 && element < kElements) {
        shown = element;
        setElem(element, value);
      }
      break;
    case 2: {
      flags &= ~ZREC_FIRST_READING;
      const double stamp = LeGetF64(r, kStamp);
      const uint32_t lastStep = LeGetU32(r, kLastStep);
      // Without an earlier step there is no interval to multiply by, so this reading only sets the
      // starting time.
      if (lastStep != 0) {
        shown = 1;
        increment = (stamp - double(lastStep)) * factor * value;
        setElem(1, elem(1) + increment);
      }
      LePutU32(r, kLastStep, uint32_t(stamp));
      break;
    }
    case 3:
      flags &= ~ZREC_FIRST_READING;
      break;
    default:
      break;
  }
  if (mode == 1 || mode == 2)
    for (int p = 0; p < 5; ++p) {
      const size_t at = kPeriodTotal + 16 * size_t(p);
      LePutF64(r, at, LeGetF64(r, at) + increment);
    }
  // Keeps the element read below inside the twelve, since the stored byte can be larger.
  if (shown >= kElements) shown = 0;
  LePutU8(r, kShown, uint8_t(shown));
  LePutU32(r, kFlags, flags);
  LePutF64(r, kValue, elem(shown));
}

}  // namespace

void proc_ZarnAlarms(int type, int element, uint8_t* record, double value) {
  if (!record) return;
  switch (type) {
    case 1: Numeric(record, value); break;
    case 2: Logical(record, value); break;
    case 4: Accumulator(record, element, value); break;
    default: break;
  }
}
