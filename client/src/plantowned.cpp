/*
 * Decides which bytes of a record belong to the running plant, and carries them from a held record
 * into an image of the same record. One table of stretches by record type serves both the
 * single-byte test and the merge, so the two agree about the data. The flag word is handled apart
 * from the table, bit by bit, through one mask.
 */
#include "client/plantowned.h"

#include <cstddef>
#include <cstring>

#include "client/ByteOrder.h"
#include "client/RecordHeader.h"

namespace {

// A stretch of a record type's data that the plant owns.
struct Owned {
  int type;  // 0: every type with a head
  std::size_t offset, size;
};
const Owned kPlantOwned[] = {
    {0, RecHead::TimeStamp, 8},
    {0, RecHead::Value, 8},  // logical: the state and the previous state; multi-state: the state
    {0, RecHead::Colour, 4},
    {0, RecHead::QualityCode, 4},
    {RecType::Numeric, NumericRec::RawValue, 8},
    {RecType::Numeric, NumericRec::WriterFlags, 8},  // with the time of the last rate alarm
    {RecType::Numeric, NumericRec::HistLastValue, 8},
    {RecType::Numeric, NumericRec::HistLastSeconds, 6},
    {RecType::Logical, LogicalRec::CurrentStateText, LogicalRec::StateTextSize},
    {RecType::Logical, LogicalRec::AlarmSeconds, 4},
    {RecType::Logical, LogicalRec::HistLastState, 2},
    {RecType::Text, TextRec::Value, TextRec::ValueSize},
    {RecType::Accumulator, RecHead::SlotShown, 1},  // the slot its readings show
    {RecType::Accumulator, AccumulatorRec::PreviousReading,
     AccumulatorRec::WrapValue - AccumulatorRec::PreviousReading},  // readings, slots, totals
    {RecType::MultiState, MultiStateRec::StateMessage, 2},
    {RecType::MultiState, MultiStateRec::AlarmSeconds, 4},
};

// The flag word mixes these state bits with others, so it is masked instead of being copied as a
// whole stretch.
constexpr uint32_t kStateFlags =
    RecordFlag::EventToReport | RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged |
    RecordFlag::LevelRaise | RecordFlag::ValueInvalid | RecordFlag::Overwritten |
    RecordFlag::ControlPending | RecordFlag::ControlFailed | RecordFlag::SkipHistorianOnce |
    RecordFlag::HistorianOnlyWrite | RecordFlag::AlarmActiveUnacked | RecordFlag::ControlTimedOut |
    RecordFlag::ControlReportedFailed | RecordFlag::HighHigh | RecordFlag::High | RecordFlag::Low |
    RecordFlag::LowLow | RecordFlag::RateRising | RecordFlag::RateFalling | RecordFlag::OutOfRange;

bool OfType(const Owned& o, int recordType) { return o.type == 0 || o.type == recordType; }

}  // namespace

// A stretch is half open: one at offset 4 with size 8 owns bytes 4 to 11.
bool RecordBytePlantOwned(int recordType, int at) {
  if (at < 0) return false;
  for (const Owned& o : kPlantOwned)
    if (OfType(o, recordType) && std::size_t(at) >= o.offset && std::size_t(at) < o.offset + o.size)
      return true;
  return false;
}

uint32_t RecordStateFlags() { return kStateFlags; }

// With a null since, each fitting stretch comes from held. Otherwise since is the base of a
// three-way merge, and what the image changed against it stays.
void KeepPlantOwned(const uint8_t* held, uint8_t* image, int recordType, int size,
                    const uint8_t* since, int index) {
  // An image too short for a head, or a held record of another type, leaves the image untouched.
  if (size < int(kShortRecordHeaderSize) || LeGetU16(held, RecHead::Type) != recordType) return;
  // A negative index skips this test.
  if (index >= 0 && LeGetU16(held, RecHead::Index) != index) return;
  for (const Owned& o : kPlantOwned) {
    // A stretch that would run past the image is left out whole.
    if (!OfType(o, recordType) || o.offset + o.size > std::size_t(size)) continue;
    if (since && std::memcmp(image + o.offset, since + o.offset, o.size) != 0) continue;
    std::memcpy(image + o.offset, held + o.offset, o.size);
  }
  const uint32_t flags = LeGetU32(image, RecHead::Flags), live = LeGetU32(held, RecHead::Flags);
  // The state bits move together: one changed bit keeps them all as the image has them.
  if (since && (flags & kStateFlags) != (LeGetU32(since, RecHead::Flags) & kStateFlags)) return;
  LePutU32(image, RecHead::Flags, (flags & ~kStateFlags) | (live & kStateFlags));
}
