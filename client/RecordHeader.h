// The data image of a database record: the common 68-byte head every typed record starts
// with, its flags word, and the offsets of the per-type fields that the server and the
// client library interpret. The image is the same in memory, in requests and in the
// database files (little-endian, packed). This header is the one place that knows these
// offsets.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "record images are little-endian and mapped directly");

#pragma pack(push, 1)
// The common head of a record's data. Types with inheritance 4 but not 2 carry only the
// first 36 bytes (up to and including the quality word).
struct RecordHeader {
  uint16_t index;        // kept equal to the record's index by the server
  uint16_t type;         // kept equal to the record's type by the server
  double timeStamp;      // seconds since 1970-01-01 00:00 UTC with fraction
  union {
    double value;        // numeric and accumulator value
    uint8_t state[8];    // logical: [0] current state, [1] previous; multi-state: [0]
  };
  uint32_t flags;        // RecordFlag bits
  uint32_t colour;       // present colour, 0xRRGGBB
  uint8_t slotShown;     // accumulators: the value slot shown
  uint8_t alarmLevel;    // 0 nothing reported, 1 events, 2 and above alarms
  uint16_t alarmCode;    // base of the record's alarm sounds and messages
  uint16_t qualityCode;
  uint16_t qualityWord;
  uint8_t typeSpecific[32];
};
#pragma pack(pop)

static_assert(sizeof(RecordHeader) == 68);
static_assert(offsetof(RecordHeader, index) == 0);
static_assert(offsetof(RecordHeader, type) == 2);
static_assert(offsetof(RecordHeader, timeStamp) == 4);
static_assert(offsetof(RecordHeader, value) == 12);
static_assert(offsetof(RecordHeader, state) == 12);
static_assert(offsetof(RecordHeader, flags) == 20);
static_assert(offsetof(RecordHeader, colour) == 24);
static_assert(offsetof(RecordHeader, slotShown) == 28);
static_assert(offsetof(RecordHeader, alarmLevel) == 29);
static_assert(offsetof(RecordHeader, alarmCode) == 30);
static_assert(offsetof(RecordHeader, qualityCode) == 32);
static_assert(offsetof(RecordHeader, qualityWord) == 34);
static_assert(offsetof(RecordHeader, typeSpecific) == 36);

constexpr size_t kRecordHeaderSize = sizeof(RecordHeader);  // 68
constexpr size_t kShortRecordHeaderSize = 36;               // types with inheritance 4 only

// Offsets of the head fields, for code that works on a byte image.
namespace RecHead {
constexpr size_t Index = offsetof(RecordHeader, index);
constexpr size_t Type = offsetof(RecordHeader, type);
constexpr size_t TimeStamp = offsetof(RecordHeader, timeStamp);
constexpr size_t Value = offsetof(RecordHeader, value);
constexpr size_t State = 12;
constexpr size_t PreviousState = 13;
constexpr size_t Flags = offsetof(RecordHeader, flags);
constexpr size_t Colour = offsetof(RecordHeader, colour);
constexpr size_t SlotShown = offsetof(RecordHeader, slotShown);
constexpr size_t AlarmLevel = offsetof(RecordHeader, alarmLevel);
constexpr size_t AlarmCode = offsetof(RecordHeader, alarmCode);
constexpr size_t QualityCode = offsetof(RecordHeader, qualityCode);
constexpr size_t QualityWord = offsetof(RecordHeader, qualityWord);
constexpr size_t TypeSpecific = offsetof(RecordHeader, typeSpecific);
}  // namespace RecHead

// The flags word (head bytes 20-23).
namespace RecordFlag {
constexpr uint32_t EventToReport = 0x1;
constexpr uint32_t AlarmActive = 0x2;
constexpr uint32_t AlarmUnacknowledged = 0x4;
constexpr uint32_t LevelRaise = 0x8;
constexpr uint32_t AlarmsDisabled = 0x10;
constexpr uint32_t ValueInvalid = 0x20;
constexpr uint32_t Overwritten = 0x40;
constexpr uint32_t ControlPending = 0x100;
constexpr uint32_t ControlFailed = 0x200;
constexpr uint32_t ControlsInhibited = 0x400;
constexpr uint32_t Historian = 0x800;
constexpr uint32_t HighSpeedHistorian = 0x1000;
constexpr uint32_t SkipHistorianOnce = 0x2000;
constexpr uint32_t HistorianOnlyWrite = 0x4000;
constexpr uint32_t Hidden = 0x8000;
constexpr uint32_t LocalOnly = 0x10000;
constexpr uint32_t CountAlarmTime = 0x20000;
constexpr uint32_t AlarmActiveUnacked = 0x80000;
constexpr uint32_t ControlTimedOut = 0x100000;
constexpr uint32_t ControlReportedFailed = 0x200000;
constexpr uint32_t HighHigh = 0x1000000;
constexpr uint32_t High = 0x2000000;
constexpr uint32_t Low = 0x4000000;
constexpr uint32_t LowLow = 0x8000000;
constexpr uint32_t RateRising = 0x10000000;
constexpr uint32_t RateFalling = 0x20000000;
constexpr uint32_t OutOfRange = 0x40000000;
// Bits kept when a record is created or loaded: clears 0x1, 0x2, 0x4, 0x200, 0x2000,
// 0x4000, 0x100000 and 0x200000.
constexpr uint32_t KeptAtCreation = 0xFFCF9DF8;
}  // namespace RecordFlag

// Inheritance flags of a record type.
namespace Inherit {
constexpr uint8_t FullHead = 2;    // the full 68-byte head
constexpr uint8_t ShortHead = 4;   // at least 36 bytes; writes by index and the historian
constexpr uint8_t Alarms = 8;      // alarm processing on writes by index; full head
constexpr uint8_t AnyHead = FullHead | ShortHead | Alarms;
}  // namespace Inherit

// Record type numbers; their letters in texts are "GNLSATMR".
namespace RecType {
constexpr uint8_t Numeric = 1;
constexpr uint8_t Logical = 2;
constexpr uint8_t Text = 3;
constexpr uint8_t Accumulator = 4;
constexpr uint8_t Status = 5;
constexpr uint8_t MultiState = 6;
constexpr uint8_t IndirectAddress = 7;
constexpr char Letters[] = "GNLSATMR";
}  // namespace RecType

// Every type with a head.
namespace CommonRec {
constexpr size_t Description = 68;       // 161 bytes, at most 160 characters and a NUL
constexpr size_t DescriptionSize = 161;
constexpr size_t IoServerId = 270;       // u16, 0 none
constexpr size_t Tag = 229;              // 21 bytes, at most 20 characters and a NUL
constexpr size_t TagSize = 21;
constexpr size_t NormalColour = 260;     // i32 (indirect-address records: IndirectRec)
constexpr size_t ModeWord = 264;         // u16
}  // namespace CommonRec

namespace NumericRec {
constexpr size_t RawValue = 36;          // f64
constexpr size_t ConversionMode = 44;    // i16: 0 none, 1 linear, 2 square root
constexpr size_t WriterFlags = 48;       // u32: rate alarm just ended / writer flags
constexpr size_t RateAlarmTime = 52;     // u32 seconds
constexpr size_t NormalColour = 260;     // u32
constexpr size_t Units = 288;            // 21 bytes
constexpr size_t UnitsSize = 21;
constexpr size_t RawLow = 312, RawHigh = 320;          // f64
constexpr size_t EuLow = 328, EuHigh = 336;            // f64
constexpr size_t DeadBand = 344;                       // f64
constexpr size_t HighHighLimit = 352, HighLimit = 360, LowLimit = 368, LowLowLimit = 376;
constexpr size_t Hysteresis = 384;                     // f64
constexpr size_t Precision = 400;                      // u16
constexpr size_t HighHighColour = 404, HighColour = 408, LowColour = 412, LowLowColour = 416;
constexpr size_t RateMode = 420;                       // i16: 0 off .. 4 per hour
constexpr size_t RateHoldTime = 422;                   // u16 seconds
constexpr size_t RiseLimit = 428, FallLimit = 432;     // f32
constexpr size_t RiseColour = 440, FallColour = 444;   // u32
constexpr size_t HistDeadBand = 448;                   // f64
constexpr size_t HistLastValue = 456;                  // f64
constexpr size_t HistLastSeconds = 464;                // u32
constexpr size_t HistLastMillis = 468;                 // u16
}  // namespace NumericRec

namespace LogicalRec {
constexpr size_t CurrentStateText = 36;  // 21 bytes
constexpr size_t StateTextSize = 21;
constexpr size_t AlarmSeconds = 60;      // i32
constexpr size_t StateCount = 64;        // u16 in the head: 2 to the power of the state bits
constexpr size_t StateBits = 290;        // i16: 1, 2 or 3
constexpr size_t AlarmStateMask = 292;   // u16
constexpr size_t StateTexts = 294;       // 21 bytes each, state n at 294 + 21 n, n = 0..7
constexpr size_t StateColours = 464;     // u32 each, state n at 464 + 4 n
constexpr size_t HistLastState = 496;    // u16
constexpr size_t MaxState = 7;
constexpr size_t StateText(size_t n) { return StateTexts + StateTextSize * n; }
constexpr size_t StateColour(size_t n) { return StateColours + 4 * n; }
}  // namespace LogicalRec

namespace TextRec {
constexpr size_t NormalColour = 260;     // u32
constexpr size_t Value = 288;            // 304 bytes, at most 303 characters and a NUL
constexpr size_t ValueSize = 304;
}  // namespace TextRec

namespace AccumulatorRec {
constexpr size_t Colour = 260;           // u32
constexpr size_t Mode = 264;             // u16: 0 direct, 1 counter, 2 integrate, 3 reset only
constexpr size_t FactorA = 312, FactorB = 320;             // f64, 0 taken as 1.0
constexpr size_t PreviousReading = 328, LastInput = 336;   // f64
constexpr size_t PreviousInputTime = 344;                  // i32 seconds
constexpr size_t Slot0 = 348, Slot1 = 356;                 // f64 (slot 1: total)
constexpr size_t PeriodTotals[5] = {372, 388, 404, 420, 436};  // f64 each
constexpr size_t WrapValue = 444;                          // f64
}  // namespace AccumulatorRec

namespace MultiStateRec {
constexpr size_t StateMessage = 36;      // u16: state + base, kept by the server
constexpr size_t Base = 38;              // u16
constexpr size_t AlarmSeconds = 40;      // i32
constexpr size_t StateBits = 290;        // i16 n: the record has 2^n states
constexpr size_t AlarmStateMask = 292;   // u16
}  // namespace MultiStateRec

namespace IndirectRec {
constexpr size_t NormalColour = 252;     // i32
constexpr size_t Address = 256;          // 180-byte RecordAddress
constexpr size_t AddressSize = 180;
}  // namespace IndirectRec

// The description of one field of a record type, as request 151 returns it (64 bytes each).
namespace FieldDefImage {
constexpr size_t Number = 0;             // i16 field number
constexpr size_t Kind = 2;               // the kind letter ('F': a bit field)
constexpr size_t Offset = 4;             // i32 byte offset of the field in the record
constexpr size_t Size = 8;               // i32 size in bytes; kind 'F': the bit mask
constexpr size_t Name = 12;              // 48 characters and a NUL
constexpr size_t NameSize = 49;
constexpr size_t FlagMask = 61;          // u8; 0x80: shown in alternative units
constexpr size_t ImageSize = 64;
constexpr uint8_t AltUnits = 0x80;
}  // namespace FieldDefImage

// A bounded view of one record's data. Every field at a fixed offset is reached through
// it, so a record too small for a field simply has no such field: reads give the fallback
// and writes do nothing, never an access past the end of the data.
class RecordData {
 public:
  RecordData(uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool Has(size_t offset, size_t width) const {
    return offset <= size_ && width <= size_ - offset;
  }
  bool HasFullHead() const { return Has(0, kRecordHeaderSize); }

  template <class T>
  T Get(size_t offset, T fallback = T{}) const {
    if (!Has(offset, sizeof(T))) return fallback;
    T v;
    std::memcpy(&v, data_ + offset, sizeof(T));
    return v;
  }
  template <class T>
  bool Put(size_t offset, T v) {
    if (!Has(offset, sizeof(T))) return false;
    std::memcpy(data_ + offset, &v, sizeof(T));
    return true;
  }

  // Copies the NUL-terminated text of a field of the given width into out (always
  // terminated; empty when the field is missing). Returns the length copied.
  size_t GetText(size_t offset, size_t width, char* out, size_t outSize) const {
    if (outSize == 0) return 0;
    size_t n = 0;
    if (Has(offset, width)) {
      while (n < width && n + 1 < outSize && data_[offset + n] != 0) {
        out[n] = static_cast<char>(data_[offset + n]);
        ++n;
      }
    }
    out[n] = 0;
    return n;
  }
  // Stores a text into a field of the given width, cut to width - 1 characters, the rest
  // of the field zeroed.
  bool PutText(size_t offset, size_t width, const char* text) {
    if (width == 0 || !Has(offset, width)) return false;
    size_t n = 0;
    if (text)
      while (n + 1 < width && text[n] != 0) ++n;
    std::memcpy(data_ + offset, text ? text : "", n);
    std::memset(data_ + offset + n, 0, width - n);
    return true;
  }

  uint32_t Flags() const { return Get<uint32_t>(RecHead::Flags); }
  bool SetFlags(uint32_t flags) { return Put<uint32_t>(RecHead::Flags, flags); }

 private:
  uint8_t* data_;
  size_t size_;
};
