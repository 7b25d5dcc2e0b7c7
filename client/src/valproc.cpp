// Value processing on write, in the writer's process: read for update, scale, check, colour,
// flag, write the head back.
#include "client/valproc.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/timestamp.h"
#include "client/transport.h"
#include "client/RecordHeader.h"

namespace {

constexpr int kLockTries = 10;
constexpr useconds_t kLockPauseUs = 5000;
constexpr int kWriteTries = 5;
constexpr useconds_t kWritePauseUs = 10000;
constexpr int kAccumulatorWriteBack = 460;  // head and the accumulation fields
constexpr int kHistorianQueueFull = DB_STATUS_HIST_QUEUE_FULL;

constexpr std::uint32_t kEventActiveUnacked = RecordFlag::EventToReport |
                                              RecordFlag::AlarmActive |
                                              RecordFlag::AlarmUnacknowledged;
constexpr std::uint32_t kLimitBits = 0x3F000000;  // HH, H, L, LL and both rate bits
constexpr std::uint32_t kAlarmBits = kLimitBits | RecordFlag::OutOfRange;
constexpr std::uint32_t kRateBits = RecordFlag::RateRising | RecordFlag::RateFalling;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kPassThroughColour = 255;
constexpr std::uint8_t kQualityPassThrough = 0x20;  // quality word high byte
constexpr std::size_t kSlotCount = 12;              // value slots 348 .. 436

// Which of the two tests of "limit colour set" applies.
enum class ColourTest { kData, kData2 };

bool ColourSet(std::uint32_t colour, ColourTest test) {
  return test == ColourTest::kData ? colour != 0 && colour != 0xFFFFFFFFu : colour > 1;
}

const char* AttachedServer() { return _GszServerName[0] ? _GszServerName : nullptr; }

// The record being processed: the record buffer, bounded by the size of the record's type.
struct Work {
  const char* server;
  int index;
  int type;
  std::uint16_t counter;  // update counter answered by the read; 1: the record's first write
  RecordData rec;
  std::uint32_t flags;    // kept here and stored before the write-back
};

std::uint8_t* RecordBuffer(const void* record) {
  return static_cast<std::uint8_t*>(const_cast<void*>(record));
}

// Read by index with lock, 10 tries 5 ms apart; then once without lock. The read's status.
int ReadForUpdate(Work& w) {
  for (int i = 0; i < kLockTries; ++i) {
    std::uint16_t idx = std::uint16_t(w.index);
    w.counter = 0;
    int status = CSQuery(REQ_READ_RECORD_BY_INDEX_LOCK, w.server, nullptr, w.type, nullptr, &idx,
                         &w.counter, int(w.rec.size()), nullptr);
    if (status == DB_STATUS_DONE) return status;
    // Neither a missing server nor a refused length gets better by waiting.
    if (status == DB_RESULT_NOT_LOCATED || status == DB_RESULT_DATA_TOO_LONG) break;
    if (i + 1 < kLockTries) usleep(kLockPauseUs);
  }
  std::uint16_t idx = std::uint16_t(w.index);
  w.counter = 0;
  return CSQuery(REQ_READ_RECORD_BY_INDEX, w.server, nullptr, w.type, nullptr, &idx, &w.counter,
                 int(w.rec.size()), nullptr);
}

int WriteByIndex(const Work& w, int length) {
  std::uint16_t idx = std::uint16_t(w.index);
  return CSQuery(REQ_WRITE_RECORD_BY_INDEX, w.server, nullptr, w.type, nullptr, &idx, nullptr,
                 length, nullptr);
}

int Result(int status) {
  if (status == DB_STATUS_DONE) return 1;
  // Stored, but the history did not take it: the value is in the record all the same.
  return DbWriteStored(status) ? kHistorianQueueFull : 0;
}

// Ends the lock without changing the record (a write of length 0).
int Release(const Work& w) { return Result(WriteByIndex(w, 0)); }

// A record whose layout cannot take the value (a logical record without a valid number of
// state bits): the lock ends, and the writer is told that nothing was stored.
int NotStored(const Work& w) {
  Release(w);
  return 0;
}

// The head (460 bytes for accumulators) back to the server. While the historian's queue is
// full the head was stored already: the repeats carry the historian-only bit so that they
// reach the historian without replacing the record or raising its alarms again.
int WriteBack(Work& w) {
  int length = w.type == RecType::Accumulator ? kAccumulatorWriteBack : int(kRecordHeaderSize);
  length = std::min(length, int(w.rec.size()));
  w.flags &= ~RecordFlag::HistorianOnlyWrite;
  w.rec.SetFlags(w.flags);
  int status = WriteByIndex(w, length);
  for (int n = 1; status == kHistorianQueueFull && n < kWriteTries; ++n) {
    usleep(kWritePauseUs);
    w.rec.SetFlags(w.flags | RecordFlag::HistorianOnlyWrite);
    status = WriteByIndex(w, length);
  }
  // A repeat the historian did not take leaves the head stored by the first write.
  if (status == DB_STATUS_HIST_ONLY_NOT_FED) status = kHistorianQueueFull;
  return Result(status);
}

void StampHead(Work& w, double stamp) {
  w.rec.Put<double>(RecHead::TimeStamp, stamp);
  w.rec.Put<std::uint16_t>(RecHead::Index, std::uint16_t(w.index));
  w.rec.Put<std::uint16_t>(RecHead::Type, std::uint16_t(w.type));
}

void SetColour(Work& w, std::uint32_t colour) { w.rec.Put<std::uint32_t>(RecHead::Colour, colour); }

// Quality code and word from ProcessData's quality flags.
void ApplyQuality(Work& w, std::uint32_t quality, bool ownTime) {
  w.rec.Put<std::uint16_t>(RecHead::QualityCode,
                           std::uint16_t((quality >> ValueQuality::CodeShift) & 0xFFFF));
  std::uint16_t word = w.rec.Get<std::uint16_t>(RecHead::QualityWord);
  std::uint8_t low = std::uint8_t(word & (0x01 | 0x02 | 0x10));
  low |= 0x04 | 0x08 | 0x20;
  if (ownTime) low |= 0x80;
  if (quality & ValueQuality::Bit7) low |= 0x40;
  std::uint8_t high = std::uint8_t(quality >> ValueQuality::HighByteShift);
  w.rec.Put<std::uint16_t>(RecHead::QualityWord, std::uint16_t(low | (high << 8)));
}

void SetInvalid(Work& w, bool invalid) {
  if (invalid)
    w.flags |= RecordFlag::ValueInvalid;
  else
    w.flags &= ~RecordFlag::ValueInvalid;
}

// ---- Numeric records -------------------------------------------------------------------------

struct NumericFields {
  double rawLow, rawHigh, euLow, euHigh, deadBand, hh, h, l, ll, hysteresis;
  std::uint32_t normal, hhColour, hColour, lColour, llColour, riseColour, fallColour;
  std::int16_t conversion, rateMode;
};

NumericFields ReadNumericFields(const RecordData& r) {
  NumericFields n{};
  n.rawLow = r.Get<double>(NumericRec::RawLow);
  n.rawHigh = r.Get<double>(NumericRec::RawHigh);
  n.euLow = r.Get<double>(NumericRec::EuLow);
  n.euHigh = r.Get<double>(NumericRec::EuHigh);
  n.deadBand = r.Get<double>(NumericRec::DeadBand);
  n.hh = r.Get<double>(NumericRec::HighHighLimit);
  n.h = r.Get<double>(NumericRec::HighLimit);
  n.l = r.Get<double>(NumericRec::LowLimit);
  n.ll = r.Get<double>(NumericRec::LowLowLimit);
  n.hysteresis = r.Get<double>(NumericRec::Hysteresis);
  n.normal = r.Get<std::uint32_t>(NumericRec::NormalColour);
  n.hhColour = r.Get<std::uint32_t>(NumericRec::HighHighColour);
  n.hColour = r.Get<std::uint32_t>(NumericRec::HighColour);
  n.lColour = r.Get<std::uint32_t>(NumericRec::LowColour);
  n.llColour = r.Get<std::uint32_t>(NumericRec::LowLowColour);
  n.riseColour = r.Get<std::uint32_t>(NumericRec::RiseColour);
  n.fallColour = r.Get<std::uint32_t>(NumericRec::FallColour);
  n.conversion = r.Get<std::int16_t>(NumericRec::ConversionMode);
  n.rateMode = r.Get<std::int16_t>(NumericRec::RateMode);
  return n;
}

double LinearScale(double raw, const NumericFields& n) {
  if (n.rawHigh == n.rawLow) return raw;
  return n.euLow + (raw - n.rawLow) * ((n.euHigh - n.euLow) / (n.rawHigh - n.rawLow));
}

double SquareRootScale(double raw, const NumericFields& n) {
  if (n.rawHigh == n.rawLow) return raw;
  return n.euLow + std::sqrt(std::fabs((raw - n.rawLow) / (n.rawHigh - n.rawLow))) *
                       (n.euHigh - n.euLow);
}

// Limit checks in the order HH, H, LL, L; true when one fired, which ends the processing.
bool CheckLimits(Work& w, const NumericFields& n, double eu, ColourTest test) {
  struct Limit {
    bool upper;
    double limit;
    std::uint32_t colour, bit;
  } limits[] = {{true, n.hh, n.hhColour, RecordFlag::HighHigh},
                {true, n.h, n.hColour, RecordFlag::High},
                {false, n.ll, n.llColour, RecordFlag::LowLow},
                {false, n.l, n.lColour, RecordFlag::Low}};
  for (const Limit& k : limits) {
    if (!ColourSet(k.colour, test)) continue;
    bool beyond = k.upper ? eu > k.limit : eu < k.limit;
    if (beyond) {
      SetColour(w, k.colour);
      if (!(w.flags & k.bit)) w.flags = (w.flags & ~kLimitBits) | k.bit | kEventActiveUnacked;
      return true;
    }
    bool cleared = k.upper ? eu < k.limit - n.hysteresis : eu > k.limit + n.hysteresis;
    if (cleared) w.flags &= ~k.bit;
  }
  return false;
}

// Normal colour; an active alarm ends only once the value is beyond the hysteresis bands of
// the nearest limits (the unacknowledged bit stays for the operator).
void ReturnToNormal(Work& w, const NumericFields& n, double eu, ColourTest test) {
  SetColour(w, n.normal);
  if (!(w.flags & RecordFlag::AlarmActive)) return;
  if (ColourSet(n.hColour, test) || ColourSet(n.hhColour, test)) {
    double ref = ColourSet(n.hColour, test) ? n.h : n.hh;
    if (!(eu < ref - n.hysteresis)) return;
  }
  if (ColourSet(n.lColour, test) || ColourSet(n.llColour, test)) {
    double ref = ColourSet(n.lColour, test) ? n.l : n.ll;
    if (!(eu > ref + n.hysteresis)) return;
  }
  w.flags = (w.flags | RecordFlag::EventToReport) & ~(RecordFlag::AlarmActive | kAlarmBits);
}

void NumericData(Work& w, double stamp, double raw) {
  w.rec.Put<std::uint32_t>(NumericRec::WriterFlags, 0);
  if (w.rec.Get<std::uint8_t>(RecHead::QualityWord + 1) & kQualityPassThrough) {
    w.rec.Put<double>(RecHead::TimeStamp, stamp);
    SetColour(w, kPassThroughColour);
    w.rec.Put<double>(RecHead::Value, raw);
    return;
  }
  if (w.flags & RecordFlag::Overwritten) return;
  double oldValue = w.rec.Get<double>(RecHead::Value);
  double oldTime = w.rec.Get<double>(RecHead::TimeStamp);
  StampHead(w, stamp);
  w.rec.Put<double>(NumericRec::RawValue, raw);
  NumericFields n = ReadNumericFields(w.rec);
  double eu = n.conversion == 1 ? LinearScale(raw, n)
              : n.conversion == 2 ? SquareRootScale(raw, n)
                                  : raw;
  w.rec.Put<double>(RecHead::Value, eu);

  if (eu > n.euHigh || eu < n.euLow) {
    SetColour(w, kWhite);
    if (!(w.flags & RecordFlag::OutOfRange))
      w.flags = (w.flags & ~(0x7u | kAlarmBits)) | RecordFlag::OutOfRange | kEventActiveUnacked;
    return;
  }
  if (w.flags & RecordFlag::OutOfRange)
    w.flags = (w.flags & ~RecordFlag::OutOfRange) | RecordFlag::EventToReport;

  if ((w.flags & RecordFlag::AlarmsDisabled) || w.rec.Get<std::uint8_t>(RecHead::AlarmLevel) < 2) {
    SetColour(w, n.normal);
    if (w.flags & RecordFlag::AlarmActive)
      w.flags = (w.flags & ~(RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged |
                             kAlarmBits)) |
                RecordFlag::EventToReport;
    return;
  }

  if (CheckLimits(w, n, eu, ColourTest::kData)) return;

  if (n.rateMode != 0 && ColourSet(n.riseColour, ColourTest::kData) &&
      ColourSet(n.fallColour, ColourTest::kData)) {
    w.rec.SetFlags(w.flags);  // the verdict reads the alarm bits from the head
    int verdict = setROCal(w.rec.data(), w.rec.data(), oldValue, oldTime, w.rec.size());
    if (verdict == 1 || verdict == 2) {
      bool rise = verdict == 1;
      SetColour(w, rise ? n.riseColour : n.fallColour);
      w.flags = (w.flags & ~kLimitBits) |
                (rise ? RecordFlag::RateRising : RecordFlag::RateFalling) | kEventActiveUnacked;
      w.rec.Put<std::uint32_t>(NumericRec::RateAlarmTime, std::uint32_t(TimeStamp2Sec(stamp)));
      return;
    }
    if (verdict == 3) return;
    // The rate alarm that ends here goes to the server with the head.
    std::uint32_t ended = (w.flags & RecordFlag::RateRising)    ? RecordFlag::RateRising
                          : (w.flags & RecordFlag::RateFalling) ? RecordFlag::RateFalling
                                                                : 0;
    w.rec.Put<std::uint32_t>(NumericRec::WriterFlags, ended);
    w.flags &= ~kRateBits;
  }

  ReturnToNormal(w, n, eu, ColourTest::kData);
}

}  // namespace

std::uint32_t HeldValueAlarmFlags(const void* record, std::size_t size) {
  RecordData given(RecordBuffer(record), size);
  if (!record || size < kNumericProcessedSize) return size >= kShortRecordHeaderSize ? given.Flags() : 0;
  std::vector<std::uint8_t> copy(given.data(), given.data() + size);  // the colour stays
  Work w{nullptr, 0, RecType::Numeric, 0, RecordData(copy.data(), copy.size()), given.Flags()};
  NumericFields n = ReadNumericFields(w.rec);
  double eu = w.rec.Get<double>(RecHead::Value);
  if (!std::isfinite(eu) || eu > n.euHigh || eu < n.euLow) {
    if (!(w.flags & RecordFlag::OutOfRange))
      w.flags = (w.flags & ~(0x7u | kAlarmBits)) | RecordFlag::OutOfRange | kEventActiveUnacked;
    return w.flags;
  }
  if (w.flags & RecordFlag::OutOfRange)
    w.flags = (w.flags & ~RecordFlag::OutOfRange) | RecordFlag::EventToReport;
  if ((w.flags & RecordFlag::AlarmsDisabled) || w.rec.Get<std::uint8_t>(RecHead::AlarmLevel) < 2) {
    if (w.flags & RecordFlag::AlarmActive)
      w.flags = (w.flags & ~(RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged |
                             kAlarmBits)) |
                RecordFlag::EventToReport;
    return w.flags;
  }
  if (!CheckLimits(w, n, eu, ColourTest::kData)) ReturnToNormal(w, n, eu, ColourTest::kData);
  return w.flags;
}

namespace {

// ProcessData2's numeric processing: range with hysteresis, the significant-change test, no
// rate of change. false: the change is not significant and the record is only released.
bool NumericData2(Work& w, double stamp, const double* value, bool force) {
  w.rec.Put<std::uint32_t>(NumericRec::WriterFlags, 0);
  if (w.flags & RecordFlag::Overwritten) return true;
  NumericFields n = ReadNumericFields(w.rec);
  double oldValue = w.rec.Get<double>(RecHead::Value);
  double eu = oldValue;  // no value: the present one is evaluated again
  StampHead(w, stamp);
  if (value) {
    double raw = *value;
    w.rec.Put<double>(NumericRec::RawValue, raw);
    eu = n.conversion == 1   ? LinearScale(raw, n)
         : n.conversion == 2 ? std::sqrt(std::fabs(raw))
                             : raw;
  }

  double lo = std::min(n.euLow, n.euHigh), hi = std::max(n.euLow, n.euHigh);
  double range = hi - lo;
  bool wasOut = w.flags & RecordFlag::OutOfRange;
  bool out = wasOut ? (eu < lo - 0.009 * range || eu > hi + 0.009 * range)
                    : (eu > hi + 0.01 * range || eu < lo - 0.01 * range);

  if (!force && out == wasOut && std::fabs(oldValue - eu) < std::fabs(n.deadBand)) {
    bool reachesEdge = (eu <= lo && lo < oldValue) || (eu >= hi && hi > oldValue);
    bool toZero = n.euLow != 0 && n.euHigh != 0 && std::fabs(eu) < 1e-9 &&
                  std::fabs(oldValue) >= 1e-9;
    if (toZero)
      eu = 0;
    else if (!reachesEdge)
      return false;
  }
  w.rec.Put<double>(RecHead::Value, eu);

  if (out) {
    SetColour(w, kWhite);
    if (!wasOut)
      w.flags = (w.flags & ~(0x7u | 0x4F000000u)) | RecordFlag::OutOfRange | kEventActiveUnacked;
    return true;
  }
  if (wasOut) w.flags = (w.flags & ~RecordFlag::OutOfRange) | RecordFlag::EventToReport;

  if (w.rec.Get<std::uint8_t>(RecHead::AlarmLevel) < 2) {
    SetColour(w, GetNumericPresentColor(w.rec.data(), eu,
                                        w.rec.Get<std::uint32_t>(RecHead::Colour), w.rec.size()));
    if (w.flags & RecordFlag::AlarmActive)
      w.flags = (w.flags & ~(RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged |
                             kLimitBits)) |
                RecordFlag::EventToReport;
    return true;
  }
  if (w.flags & RecordFlag::AlarmsDisabled) {
    SetColour(w, n.normal);
    if (w.flags & RecordFlag::AlarmActive)
      w.flags = (w.flags & ~(RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged |
                             kAlarmBits)) |
                RecordFlag::EventToReport;
    return true;
  }
  if (!CheckLimits(w, n, eu, ColourTest::kData2)) ReturnToNormal(w, n, eu, ColourTest::kData2);
  return true;
}

// ---- Logical and multi-state records ---------------------------------------------------------

bool IsAlarmState(std::uint16_t mask, unsigned state) { return state < 16 && ((mask >> state) & 1); }

// Time counted in alarm states: whole seconds between the old and the new time stamp. A
// record never written has no old time stamp to count from.
void CountAlarmTime(Work& w, std::size_t at, double oldTime, double stamp) {
  if (oldTime <= 0) return;
  std::int64_t add = std::int64_t(TimeStamp2Sec(stamp)) - std::int64_t(TimeStamp2Sec(oldTime));
  w.rec.Put<std::int32_t>(at, std::int32_t(w.rec.Get<std::int32_t>(at) + add));
}

// Returns false when the record's state bit count is not 1-3: it is only released.
bool LogicalData(Work& w, double stamp, std::uint8_t state, bool data2) {
  std::int16_t bits = w.rec.Get<std::int16_t>(LogicalRec::StateBits);
  if (bits < 1 || bits > 3) return false;
  if (!data2) state &= std::uint8_t((1u << bits) - 1);
  if (!data2 && (w.rec.Get<std::uint8_t>(RecHead::QualityWord + 1) & kQualityPassThrough)) {
    w.rec.Put<double>(RecHead::TimeStamp, stamp);
    SetColour(w, kPassThroughColour);
    w.rec.Put<std::uint8_t>(RecHead::State, state);
    return true;
  }
  if (w.flags & RecordFlag::Overwritten) return true;
  std::uint8_t old = w.rec.Get<std::uint8_t>(RecHead::State);
  double oldTime = w.rec.Get<double>(RecHead::TimeStamp);
  std::uint8_t level = w.rec.Get<std::uint8_t>(RecHead::AlarmLevel);
  std::uint16_t mask = w.rec.Get<std::uint16_t>(LogicalRec::AlarmStateMask);
  bool alarmState = IsAlarmState(mask, state);
  if ((state != old || w.counter == 1) && level != 0) w.flags |= RecordFlag::EventToReport;
  if ((w.flags & RecordFlag::CountAlarmTime) && alarmState)
    CountAlarmTime(w, LogicalRec::AlarmSeconds, oldTime, stamp);
  if (!data2) w.rec.Put<std::uint8_t>(RecHead::PreviousState, old);
  StampHead(w, stamp);
  w.rec.Put<std::uint8_t>(RecHead::State, state);
  // States beyond the table have no colour or text (the server leaves them alone too).
  if (state <= LogicalRec::MaxState) {
    SetColour(w, w.rec.Get<std::uint32_t>(LogicalRec::StateColour(state)));
    char text[LogicalRec::StateTextSize];
    w.rec.GetText(LogicalRec::StateText(state), LogicalRec::StateTextSize, text, sizeof text);
    w.rec.PutText(LogicalRec::CurrentStateText, LogicalRec::StateTextSize, text);
  }
  std::uint8_t previous = w.rec.Get<std::uint8_t>(RecHead::PreviousState);
  if ((w.flags & RecordFlag::AlarmsDisabled) || level < 2) {
    w.flags &= ~(RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged);
  } else if (alarmState) {
    if (!(w.flags & RecordFlag::AlarmActive))
      w.flags |= RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged;
    else if (state != previous)
      w.flags |= RecordFlag::AlarmUnacknowledged;
  } else {
    w.flags &= ~RecordFlag::AlarmActive;
  }
  return true;
}

void MultiStateData(Work& w, double stamp, std::uint8_t state, bool data2) {
  if (!data2 && (w.rec.Get<std::uint8_t>(RecHead::QualityWord + 1) & kQualityPassThrough)) {
    w.rec.Put<double>(RecHead::TimeStamp, stamp);
    SetColour(w, kPassThroughColour);
    w.rec.Put<std::uint8_t>(RecHead::State, state);
    return;
  }
  if (w.flags & RecordFlag::Overwritten) return;
  std::uint8_t old = w.rec.Get<std::uint8_t>(RecHead::State);
  double oldTime = w.rec.Get<double>(RecHead::TimeStamp);
  std::uint8_t level = w.rec.Get<std::uint8_t>(RecHead::AlarmLevel);
  bool alarmState = IsAlarmState(w.rec.Get<std::uint16_t>(MultiStateRec::AlarmStateMask), state);
  if ((state != old || w.counter == 1) && level != 0) w.flags |= RecordFlag::EventToReport;
  if ((w.flags & RecordFlag::CountAlarmTime) && alarmState)
    CountAlarmTime(w, MultiStateRec::AlarmSeconds, oldTime, stamp);
  StampHead(w, stamp);
  w.rec.Put<std::uint8_t>(RecHead::State, state);
  w.rec.Put<std::int16_t>(MultiStateRec::StateMessage,
                          std::int16_t(state + w.rec.Get<std::int16_t>(MultiStateRec::Base)));
  if ((w.flags & RecordFlag::AlarmsDisabled) || level < 2)
    w.flags &= ~(RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged);
  else if (alarmState)
    w.flags |= (w.flags & RecordFlag::AlarmActive)
                   ? RecordFlag::AlarmUnacknowledged
                   : RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged;
  else
    w.flags &= ~RecordFlag::AlarmActive;
}

// ---- Accumulators ----------------------------------------------------------------------------

std::size_t Slot(std::size_t n) { return AccumulatorRec::Slot0 + 8 * n; }

double FactorOrOne(const RecordData& r, std::size_t at) {
  double f = r.Get<double>(at);
  return f == 0 ? 1.0 : f;
}

// What an input adds to the totals in counter (1) and integration (2) mode: the counter's
// advance (across its wrap value), or the input integrated over the time since the previous
// one. 0 in the other modes, after an overwrite (restart), and for the first counter reading
// and the first integrated input.
double AccumulatorIncrement(const Work& w, double stamp, double input) {
  using namespace AccumulatorRec;
  const RecordData& r = w.rec;
  switch (r.Get<std::uint16_t>(Mode)) {
    case 1: {
      if (w.flags & RecordFlag::Overwritten) return 0;
      if (!CounterHadReading(r)) return 0;
      double previous = r.Get<double>(PreviousReading);
      return input >= previous ? input - previous : r.Get<double>(WrapValue) - previous + input;
    }
    case 2: {
      std::int64_t previous = r.Get<std::int32_t>(PreviousInputTime);
      if (previous == 0) return 0;
      std::int64_t now = std::int32_t(TimeStamp2Sec(stamp));
      return double(now - previous) * FactorOrOne(r, FactorA) * input;
    }
    default:
      return 0;
  }
}

// Whether the input keeps every total a number. A reading so far off that a total would
// become endless (a huge value scaled by the factors or by the time) would stay in the totals
// for good: such an input is kept out like an invalid value.
bool AccumulationStaysFinite(const Work& w, double stamp, double input) {
  using namespace AccumulatorRec;
  const RecordData& r = w.rec;
  std::uint16_t mode = r.Get<std::uint16_t>(Mode);
  if (mode != 1 && mode != 2) return true;
  double increment = AccumulatorIncrement(w, stamp, input);
  double total = mode == 1 ? increment * FactorOrOne(r, FactorB) * FactorOrOne(r, FactorA)
                           : increment;
  if (!std::isfinite(increment) || !std::isfinite(r.Get<double>(Slot1) + total)) return false;
  if (mode == 1 && !std::isfinite(input + increment)) return false;
  for (std::size_t at : PeriodTotals)
    if (!std::isfinite(r.Get<double>(at) + increment)) return false;
  return true;
}

void AccumulatorData(Work& w, double stamp, double input, bool data2, int element) {
  using namespace AccumulatorRec;
  RecordData& r = w.rec;
  r.Put<double>(RecHead::TimeStamp, stamp);
  r.Put<std::uint16_t>(RecHead::Type, RecType::Accumulator);
  SetColour(w, r.Get<std::uint32_t>(Colour));
  double a = r.Get<double>(FactorA), b = r.Get<double>(FactorB);
  if (a == 0) r.Put<double>(FactorA, a = 1.0);
  if (b == 0) r.Put<double>(FactorB, b = 1.0);
  r.Put<double>(Slot0, input);
  r.Put<double>(LastInput, input);
  std::uint8_t shown = r.Get<std::uint8_t>(RecHead::SlotShown);
  double increment = 0;
  bool addPeriods = false;
  switch (r.Get<std::uint16_t>(Mode)) {
    case 0:
      w.flags &= ~RecordFlag::Overwritten;
      if (data2) {
        // The writer names the slot; slots stop before the wrap value.
        std::size_t slot = element >= 0 && std::size_t(element) < kSlotCount ? element : 0;
        r.Put<double>(Slot(slot), input);
        shown = std::uint8_t(slot);
      } else {
        r.Put<double>(Slot1, input);
        shown = 0;
      }
      break;
    case 1: {
      increment = AccumulatorIncrement(w, stamp, input);
      w.flags &= ~RecordFlag::Overwritten;  // accumulation restarts from this reading
      r.Put<double>(PreviousReading, input);
      r.Put<double>(Slot0, input + increment);
      r.Put<double>(Slot1, r.Get<double>(Slot1) + increment * b * a);
      shown = 1;
      addPeriods = true;
      break;
    }
    case 2: {
      w.flags &= ~RecordFlag::Overwritten;
      std::int32_t now = std::int32_t(TimeStamp2Sec(stamp));
      if (r.Get<std::int32_t>(PreviousInputTime) != 0) {
        increment = AccumulatorIncrement(w, stamp, input);
        r.Put<double>(Slot1, r.Get<double>(Slot1) + increment);
        shown = 1;
        addPeriods = true;
      }
      r.Put<std::int32_t>(PreviousInputTime, now);
      break;
    }
    case 3:
      w.flags &= ~RecordFlag::Overwritten;
      break;
    default:
      break;
  }
  if (addPeriods)
    for (std::size_t at : PeriodTotals) r.Put<double>(at, r.Get<double>(at) + increment);
  r.Put<std::uint8_t>(RecHead::SlotShown, shown);
  r.Put<double>(RecHead::Value, r.Get<double>(Slot(shown), r.Get<double>(RecHead::Value)));
}

// ---- Entry points ----------------------------------------------------------------------------

// Reads the record for update into the record buffer. false: nothing could be read.
bool Begin(Work& w, int index, int recordType) {
  w.server = AttachedServer();
  w.index = index;
  w.type = recordType;
  w.counter = 0;
  // Asked of the server the value goes to: the default server may be another one, or none.
  int size = ZarnSizeofAt(w.server, recordType);
  if (size <= 0 || !_GstDbRec || unsigned(size) > _GuMaxSize) return false;
  w.rec = RecordData(_GstDbRec, std::size_t(size));
  if (ReadForUpdate(w) != DB_STATUS_DONE) return false;
  w.flags = w.rec.Flags();
  return true;
}

// A numeric or accumulator value that is no finite number (NaN from a failed conversion in
// the field, an endless one) is no measurement: it would pass every range and limit test as
// "in range" and stay in an accumulator's totals for good. It is kept out like an invalid
// value.
bool NoFiniteNumber(int recordType, const void* value) {
  if (!value || (recordType != RecType::Numeric && recordType != RecType::Accumulator))
    return false;
  double v;
  std::memcpy(&v, value, sizeof v);
  return !std::isfinite(v);
}

// The invalid value: only the time stamp and the colour change, the value stays.
int WriteInvalid(Work& w, double stamp) {
  w.rec.Put<double>(RecHead::TimeStamp, stamp);
  SetColour(w, kWhite);
  return WriteBack(w);
}

// A record of another type than the caller named would be overwritten with a wrong layout.
bool TypeMismatch(const Work& w) {
  std::uint16_t stored = w.rec.Get<std::uint16_t>(RecHead::Type);
  return stored != 0 && stored != w.type;
}

}  // namespace

int ProcessData(int index, int recordType, std::time_t seconds, int milliseconds,
                const void* value, std::uint32_t quality) {
  if (!value) return 0;
  Work w{nullptr, 0, 0, 0, RecordData(nullptr, 0), 0};
  if (!Begin(w, index, recordType)) return 0;
  if (TypeMismatch(w)) {
    Release(w);
    return 0;
  }
  ApplyQuality(w, quality, seconds != 0);
  SetInvalid(w, (quality & ValueQuality::Invalid) || NoFiniteNumber(recordType, value));
  double stamp = TimeStamp(seconds, milliseconds);
  if (w.flags & RecordFlag::ValueInvalid) return WriteInvalid(w, stamp);
  switch (recordType) {
    case RecType::Numeric: {
      double raw;
      std::memcpy(&raw, value, sizeof raw);
      NumericData(w, stamp, raw);
      break;
    }
    case RecType::Logical:
      if (!LogicalData(w, stamp, *static_cast<const std::uint8_t*>(value), false))
        return NotStored(w);
      break;
    case RecType::MultiState:
      MultiStateData(w, stamp, *static_cast<const std::uint8_t*>(value), false);
      break;
    case RecType::Accumulator: {
      double input;
      std::memcpy(&input, value, sizeof input);
      if (!AccumulationStaysFinite(w, stamp, input)) {
        SetInvalid(w, true);
        return WriteInvalid(w, stamp);
      }
      AccumulatorData(w, stamp, input, false, 0);
      break;
    }
    default:
      break;
  }
  return WriteBack(w);
}

int ProcessData2(int index, int recordType, std::time_t seconds, int milliseconds,
                 const void* value, int invalid, int element, int force) {
  Work w{nullptr, 0, 0, 0, RecordData(nullptr, 0), 0};
  if (!Begin(w, index, recordType)) return 0;
  if (TypeMismatch(w)) {
    Release(w);
    return 0;
  }
  SetInvalid(w, invalid != 0 || NoFiniteNumber(recordType, value));
  double stamp = TimeStamp(seconds, milliseconds);
  if (NoFiniteNumber(recordType, value)) return WriteInvalid(w, stamp);
  switch (recordType) {
    case RecType::Numeric: {
      double raw = 0;
      if (value) std::memcpy(&raw, value, sizeof raw);
      if (!NumericData2(w, stamp, value ? &raw : nullptr, force != 0)) return Release(w);
      break;
    }
    case RecType::Logical: {
      std::uint8_t state = value ? *static_cast<const std::uint8_t*>(value)
                                 : w.rec.Get<std::uint8_t>(RecHead::State);
      if (!LogicalData(w, stamp, state, true)) return NotStored(w);
      break;
    }
    case RecType::MultiState: {
      std::uint8_t state = value ? *static_cast<const std::uint8_t*>(value)
                                 : w.rec.Get<std::uint8_t>(RecHead::State);
      MultiStateData(w, stamp, state, true);
      break;
    }
    case RecType::Accumulator:
      // Without a new input nothing is accumulated.
      if (value) {
        double input;
        std::memcpy(&input, value, sizeof input);
        if (!AccumulationStaysFinite(w, stamp, input)) {
          SetInvalid(w, true);
          return WriteInvalid(w, stamp);
        }
        AccumulatorData(w, stamp, input, true, element);
      }
      break;
    default:
      break;
  }
  return WriteBack(w);
}

std::uint32_t GetNumericPresentColor(const void* record, double x, std::uint32_t c,
                                     std::size_t size) {
  if (!record) return 0;
  NumericFields n = ReadNumericFields(RecordData(RecordBuffer(record), size));
  auto set = [](std::uint32_t colour) { return ColourSet(colour, ColourTest::kData2); };
  if (set(n.hhColour)) {
    if (x > n.hh) return n.hhColour;
    if (x < n.hh - n.hysteresis) c = n.normal;
  }
  if (set(n.hColour)) {
    if (x > n.h) return n.hColour;
    if (x < n.h - n.hysteresis) c = n.normal;
  }
  if (set(n.llColour)) {
    if (x < n.ll) return n.llColour;
    if (x > n.ll + n.hysteresis) c = n.normal;
  }
  if (set(n.lColour)) {
    if (x < n.l) return n.lColour;
    if (x > n.l + n.hysteresis) return n.normal;
  }
  if (!set(n.hhColour) && !set(n.hColour) && !set(n.llColour) && !set(n.lColour)) return n.normal;
  return c;
}

int setROCal(const void* record, const void* head, double previous, double previousTime,
             std::size_t size) {
  if (!record || !head) return 0;
  RecordData r(RecordBuffer(record), size);
  RecordData h(RecordBuffer(head), kRecordHeaderSize);
  double now = h.Get<double>(RecHead::Value), nowTime = h.Get<double>(RecHead::TimeStamp);
  double delta = std::fabs(now - previous);
  double dt = std::fabs(nowTime - previousTime);
  std::int16_t mode = r.Get<std::int16_t>(NumericRec::RateMode);
  double rate;
  if (mode == 1) {
    rate = delta;
  } else if (mode >= 2 && mode <= 4) {
    // Two samples with one time stamp carry no rate at all, not an infinite one.
    if (dt < 0.001) return 0;
    rate = delta * (mode == 2 ? 1.0 : mode == 3 ? 60.0 : 3600.0) / dt;
  } else {
    return 0;
  }
  auto set = [](std::uint32_t colour) { return ColourSet(colour, ColourTest::kData); };
  int verdict = 0;
  if (set(r.Get<std::uint32_t>(NumericRec::RiseColour)) && now > previous &&
      rate > double(r.Get<float>(NumericRec::RiseLimit)))
    verdict = 1;
  if (set(r.Get<std::uint32_t>(NumericRec::FallColour)) && now < previous &&
      rate > double(r.Get<float>(NumericRec::FallLimit)))
    verdict = 2;
  std::uint16_t hold = r.Get<std::uint16_t>(NumericRec::RateHoldTime);
  std::uint32_t flags = h.Get<std::uint32_t>(RecHead::Flags);
  double sinceLast = nowTime - double(r.Get<std::uint32_t>(NumericRec::RateAlarmTime));
  if (hold != 0 && double(hold) > sinceLast &&
      ((verdict == 1 && (flags & RecordFlag::RateRising)) ||
       (verdict == 2 && (flags & RecordFlag::RateFalling))))
    verdict = 3;
  return verdict;
}

double conv_2raw(double raw, const void* record, std::size_t size) {
  if (!record) return raw;
  return SquareRootScale(raw, ReadNumericFields(RecordData(RecordBuffer(record), size)));
}

double rev_2eu(const double* value, double a, double b, double c, double d, int* status) {
  if (value && c < d && a < b) {
    if (status) *status = 0;
    double v = *value - a;
    return c + (v * v) / ((b - a) * (b - a)) * (d - c);
  }
  if (status) *status = -1;
  return -1;
}

int ProcessValueOnWrite(int index, int recordType, double value) {
  // An f64 for numeric records, the state in the first byte for logical ones.
  std::uint8_t bytes[sizeof(double)] = {};
  if (recordType == RecType::Logical || recordType == RecType::MultiState)
    bytes[0] = std::uint8_t(int(value));
  else
    std::memcpy(bytes, &value, sizeof value);
  return ProcessData(index, recordType, 0, 0, bytes, 0);
}

// An invalid value stamps the time but takes no reading, so it leaves slot 1 unshown.
bool CounterHadReading(const RecordData& r) {
  if (r.Get<double>(AccumulatorRec::PreviousReading) != 0) return true;
  return r.Get<std::uint8_t>(RecHead::SlotShown) == 1 && r.Get<double>(RecHead::TimeStamp) != 0;
}

void ForgetReadings(RecordData& r, int recordType) {
  if (recordType != RecType::Accumulator) return;
  r.Put<double>(AccumulatorRec::PreviousReading, 0);
  r.Put<std::int32_t>(AccumulatorRec::PreviousInputTime, 0);
  if (r.Get<std::uint16_t>(AccumulatorRec::Mode) == 1) r.Put<std::uint8_t>(RecHead::SlotShown, 0);
}

void ForgetReadingsOnNewMode(RecordData& written, const RecordData& stored, int recordType) {
  if (recordType != RecType::Accumulator) return;
  const std::uint16_t mode = written.Get<std::uint16_t>(AccumulatorRec::Mode);
  if ((mode == 1 || mode == 2) && mode != stored.Get<std::uint16_t>(AccumulatorRec::Mode, mode))
    ForgetReadings(written, recordType);
}
