// One entry of the alarm and event list: 436 bytes, little-endian, the same in the server's
// list, in requests 42 and 43, in the daily event files and in event reads. A producer starts
// from an all-zero record; texts are NUL-terminated within their fields and cut to them.
// This header is the one place that knows the layout.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "alarm and event records are little-endian and mapped directly");

// Kinds of entries.
namespace AlarmKind {
constexpr uint8_t RecordAlarm = 0;
constexpr uint8_t IoServerEvent = 1;
constexpr uint8_t LoginEvent = 2;
constexpr uint8_t SystemEvent = 3;
constexpr uint8_t OperatorEvent = 4;
}  // namespace AlarmKind

#pragma pack(push, 1)
struct AlarmEventRecord {
  uint8_t kind;
  uint8_t zero1[3];
  uint16_t index;        // kind 0: record index; kind 1: field-bus id
  uint16_t recordType;   // kind 0: record type; kind 1: 99
  double timeStamp;      // seconds since 1970 UTC
  double value;          // kind 0: the record's value (logical: state byte at 16)
  uint32_t flags;        // kind 0: the record's flags word; kind 1: bits 0-2
  uint32_t colour;       // 0xRRGGBB
  uint8_t userNode;      // kind 0, types 1 and 2: node of the user whose write raised it
  uint8_t level;
  uint16_t alarmCode;    // kind 0: the record's alarm code; kind 3: description message
  uint8_t head32[4];     // kind 0: record data bytes 32-35

  union Body {
    struct RecordAlarm {       // kind 0
      char group[81];
      char record[81];
      char units[21];          // numeric: units; logical: text of the current state
      char description[161];
      union {
        struct {
          double limit;        // the limit the alarm reports
          double second;       // a second value (failed control: its failure flags)
          uint16_t precision;
          uint8_t pad[6];
        } numeric;
        char previousState[21];  // logical: text of the previous state
      } detail;
      char user[25];           // user of userNode, "????" or empty
      uint8_t pad[3];
    } alarm;
    struct IoServerEvent {     // kind 1
      uint16_t ioServerId;
      char program[13];
      char fieldBus[81];
      char text[122];
    } ioServer;
    struct LoginEvent {        // kind 2
      char title[25];
      char user[25];
      char node[13];
      char action[45];
    } login;
    struct SystemEvent {       // kind 3
      uint32_t zero;
      char source[25];
      char description[160];
    } system;
    struct OperatorEvent {     // kind 4
      char group[81];
      char record[81];
      char user[25];
      char node[13];
      char action[51];
      char value[21];
    } op;
    uint8_t bytes[396];
  } body;
};
#pragma pack(pop)

constexpr size_t kAlarmEventRecordSize = 436;
static_assert(sizeof(AlarmEventRecord) == kAlarmEventRecordSize);
static_assert(offsetof(AlarmEventRecord, kind) == 0);
static_assert(offsetof(AlarmEventRecord, index) == 4);
static_assert(offsetof(AlarmEventRecord, recordType) == 6);
static_assert(offsetof(AlarmEventRecord, timeStamp) == 8);
static_assert(offsetof(AlarmEventRecord, value) == 16);
static_assert(offsetof(AlarmEventRecord, flags) == 24);
static_assert(offsetof(AlarmEventRecord, colour) == 28);
static_assert(offsetof(AlarmEventRecord, userNode) == 32);
static_assert(offsetof(AlarmEventRecord, level) == 33);
static_assert(offsetof(AlarmEventRecord, alarmCode) == 34);
static_assert(offsetof(AlarmEventRecord, head32) == 36);
static_assert(offsetof(AlarmEventRecord, body) == 40);
static_assert(offsetof(AlarmEventRecord, body.alarm.group) == 40);
static_assert(offsetof(AlarmEventRecord, body.alarm.record) == 121);
static_assert(offsetof(AlarmEventRecord, body.alarm.units) == 202);
static_assert(offsetof(AlarmEventRecord, body.alarm.description) == 223);
static_assert(offsetof(AlarmEventRecord, body.alarm.detail.numeric.limit) == 384);
static_assert(offsetof(AlarmEventRecord, body.alarm.detail.previousState) == 384);
static_assert(offsetof(AlarmEventRecord, body.alarm.detail.numeric.second) == 392);
static_assert(offsetof(AlarmEventRecord, body.alarm.detail.numeric.precision) == 400);
static_assert(offsetof(AlarmEventRecord, body.alarm.user) == 408);
static_assert(offsetof(AlarmEventRecord, body.ioServer.ioServerId) == 40);
static_assert(offsetof(AlarmEventRecord, body.ioServer.program) == 42);
static_assert(offsetof(AlarmEventRecord, body.ioServer.fieldBus) == 55);
static_assert(offsetof(AlarmEventRecord, body.ioServer.text) == 136);
static_assert(offsetof(AlarmEventRecord, body.login.title) == 40);
static_assert(offsetof(AlarmEventRecord, body.login.user) == 65);
static_assert(offsetof(AlarmEventRecord, body.login.node) == 90);
static_assert(offsetof(AlarmEventRecord, body.login.action) == 103);
static_assert(offsetof(AlarmEventRecord, body.system.zero) == 40);
static_assert(offsetof(AlarmEventRecord, body.system.source) == 44);
static_assert(offsetof(AlarmEventRecord, body.system.description) == 69);
static_assert(offsetof(AlarmEventRecord, body.op.group) == 40);
static_assert(offsetof(AlarmEventRecord, body.op.record) == 121);
static_assert(offsetof(AlarmEventRecord, body.op.user) == 202);
static_assert(offsetof(AlarmEventRecord, body.op.node) == 227);
static_assert(offsetof(AlarmEventRecord, body.op.action) == 240);
static_assert(offsetof(AlarmEventRecord, body.op.value) == 291);

// Byte offsets within the record, for code that works on a byte image.
namespace AlarmEventOffset {
constexpr size_t Kind = offsetof(AlarmEventRecord, kind);
constexpr size_t Index = offsetof(AlarmEventRecord, index);
constexpr size_t RecordType = offsetof(AlarmEventRecord, recordType);
constexpr size_t TimeStamp = offsetof(AlarmEventRecord, timeStamp);
constexpr size_t Flags = offsetof(AlarmEventRecord, flags);
constexpr size_t Level = offsetof(AlarmEventRecord, level);
constexpr size_t AlarmCode = offsetof(AlarmEventRecord, alarmCode);
constexpr size_t HeadCopy = 4;       // kind 0: bytes 4-39 copy the record's data bytes 0-35
constexpr size_t HeadCopySize = 36;
}  // namespace AlarmEventOffset

// Stores a text into a field, cut to the field's size - 1 and NUL-terminated, the rest zero.
template <size_t N>
inline void SetAlarmText(char (&field)[N], const char* text) {
  size_t n = 0;
  if (text)
    while (n + 1 < N && text[n] != 0) ++n;
  if (n) std::memcpy(field, text, n);
  std::memset(field + n, 0, N - n);
}

// The record as its 436 wire bytes, and back.
inline void EncodeAlarmEvent(const AlarmEventRecord& record, void* out) {
  std::memcpy(out, &record, kAlarmEventRecordSize);
}
inline void DecodeAlarmEvent(const void* in, AlarmEventRecord& record) {
  std::memcpy(&record, in, kAlarmEventRecordSize);
}
