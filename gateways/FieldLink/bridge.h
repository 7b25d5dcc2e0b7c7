// The OPC bridge message: a fixed 1028-byte block exchanged in both directions over TCP between
// FieldLink and the OPC server or client on the Windows side. i16 message type at 0, i16 result
// at 2 (set in the reply), then 1024 bytes of request fields that the reply overwrites.
// Little-endian throughout. This header is the one place that knows the layout of the message
// and of its packed elements; the peer in the tests uses it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "client/ByteOrder.h"

namespace bridge {

constexpr std::size_t kMessageSize = 1028;
constexpr std::size_t kOffType = 0;
constexpr std::size_t kOffResult = 2;
constexpr std::size_t kOffPayload = 4;
constexpr int kResultUnknownType = -999;
constexpr int kDefaultPort = 6000;

// Message types.
enum MessageType : int {
  kDbQuery = 1, kSysEvent = 2, kAttachCtrlMgr = 3, kGetControl = 4, kControlComplete = 5,
  kExecControl = 6, kAddFbStats = 7, kUpdateFbStats = 8, kEcho9 = 9, kEcho10 = 10,
  kGroupMenu = 11, kMenuItem = 12, kGetIndex = 13, kRecordMenu = 14, kControlPending = 15,
  kCsGetIndex = 16, kGetPoints = 17, kGetHistory = 18, kGetTime = 19, kGetEvents = 20,
  kCheckServer = 52, kValueText = 55, kFindRecord = 56, kPackRead = 60, kPackIndexes = 61,
  kPackReadLocated = 62, kServerName = 63, kPackWrite = 64,
  kFileOpen = 81, kFileOpen2 = 100, kFileTime = 120, kTimeZone = 123, kGetEnv = 124,
  kDateText = 125, kNameLocate = 126, kRawMessage = 127, kClose = 200,
};

// ---- Packed values ----------------------------------------------------------------------------
constexpr int kPackReadMax = 51;       // elements of 60 and 62 (20 x 51 = 1020 reply bytes)
constexpr int kPackIndexMax = 10;      // elements of 61
constexpr int kPackWriteMax = 46;      // elements of 64 (6 + 46 x 22 = 1018 request bytes)
constexpr std::size_t kPackReadElem60 = 20;
constexpr std::size_t kPackReadElem62 = 18;
constexpr std::size_t kPackReadItem = 4;    // request: i16 record type, i16 index
constexpr std::size_t kPackIndexItem = 18;  // i16 group position, i16 type, 14-byte name
constexpr std::size_t kPackWriteItem = 22;  // i16 type, u16 index, i16 quality, FILETIME, value
constexpr std::size_t kPackWriteReply = 6;  // i16 code, i16 type, u16 index
constexpr std::size_t kPackTextLength = 20; // type 64 with one text element: u16 length here
constexpr std::size_t kPackTextOffset = 28; // and the text from here
constexpr std::size_t kPackTextMax = 300;

// Bytes read for a record type by the value operations (0: none).
constexpr int ValueRecordSize(int recordType) {
  return recordType == 1 ? 472 : recordType == 2 ? 500 : recordType == 4 ? 460 : 0;
}

// ---- Exports ------------------------------------------------------------------------------------
constexpr std::size_t kPointsEntries = 12;   // type 17: entries from here, 1016 bytes of room
constexpr std::size_t kPointsRoom = 1016;
constexpr std::size_t kPointName = 81;
// Data-part size of a point entry of a record type (0 for the groups), -1 for no such type.
constexpr int PointDataSize(int recordType) {
  switch (recordType) {
    case 0: return 36;
    case 1: return 472;
    case 2: return 500;
    case 3: return 592;
    case 4: return 460;
    case 6: return 296;
    default: return -1;
  }
}
constexpr int PointEntrySize(int recordType) { return PointDataSize(recordType) + 84; }

constexpr std::size_t kHistSamples = 12;     // type 18: samples from here
constexpr std::size_t kHistSample = 16;      // f64 time, f64 value
constexpr std::size_t kHistTextSample = 312; // f64 time, 301 text, 3 zero
constexpr std::size_t kHistText = 301;
constexpr int kHistPerReply = 63;
constexpr int kHistTextPerReply = 3;
constexpr int kHistStoreMax = 1600;
constexpr int kHistTextStoreMax = 150;

constexpr std::size_t kEventsOffset = 16;    // type 20: events from here
constexpr int kEventsPerReply = 2;
constexpr int kEventSlice = 140;

// ---- File and system calls ----------------------------------------------------------------------
constexpr std::size_t kFileNameOffset = 6;
constexpr std::size_t kFileNameSize = 100;
constexpr std::size_t kFileModeOffset = 106;
constexpr std::size_t kFileModeSize = 10;
constexpr std::size_t kFileDataOffset = 10;    // 83, 84
constexpr std::size_t kGetsLineOffset = 8;     // 88, 92, 93
constexpr std::size_t kEnvNameSize = 50;       // 124: name at 4, value at 54
constexpr std::size_t kEnvValueOffset = 54;
constexpr std::size_t kRawOffset = 14;         // 127: message at 14, reply behind it
constexpr int kRawMax = 300;

// ---- Little-endian fields -----------------------------------------------------------------------
// The suite's byte-order helpers under the names the bridge code uses.
inline std::int16_t GetI16(const std::uint8_t* m, std::size_t at) { return LeGetI16(m, at); }
inline std::uint16_t GetU16(const std::uint8_t* m, std::size_t at) { return LeGetU16(m, at); }
inline std::int32_t GetI32(const std::uint8_t* m, std::size_t at) { return LeGetI32(m, at); }
inline std::uint64_t GetU64(const std::uint8_t* m, std::size_t at) { return LeGetU64(m, at); }
inline double GetF64(const std::uint8_t* m, std::size_t at) { return LeGetF64(m, at); }
inline float GetF32(const std::uint8_t* m, std::size_t at) { return LeGetF32(m, at); }
inline void PutU16(std::uint8_t* m, std::size_t at, std::uint16_t v) { LePutU16(m, at, v); }
inline void PutI16(std::uint8_t* m, std::size_t at, int v) { LePutU16(m, at, std::uint16_t(v)); }
inline void PutU32(std::uint8_t* m, std::size_t at, std::uint32_t v) { LePutU32(m, at, v); }
inline void PutI32(std::uint8_t* m, std::size_t at, std::int32_t v) { LePutI32(m, at, v); }
inline void PutU64(std::uint8_t* m, std::size_t at, std::uint64_t v) { LePutU64(m, at, v); }
inline void PutF64(std::uint8_t* m, std::size_t at, double v) { LePutF64(m, at, v); }
inline void PutF32(std::uint8_t* m, std::size_t at, float v) { LePutF32(m, at, v); }
// A text field of size bytes: copied to out (size + 1 bytes) and ended there at the latest.
inline void GetText(const std::uint8_t* m, std::size_t at, std::size_t size, char* out) {
  std::memcpy(out, m + at, size);
  out[size] = '\0';
}
// Writes text into a field of size bytes, cut to size - 1, zero-filled.
inline void PutText(std::uint8_t* m, std::size_t at, std::size_t size, const char* text) {
  std::size_t n = text ? std::strlen(text) : 0;
  if (n > size - 1) n = size - 1;
  std::memset(m + at, 0, size);
  if (n) std::memcpy(m + at, text, n);
}

// ---- Conversions --------------------------------------------------------------------------------
// Quality flags of the value processing for an OPC quality word.
std::uint32_t QualityToFlags(int quality);

// Windows FILETIME (100 ns since 1601) to seconds since 1970 and back.
double FILETIME_to_ZARNtime(std::uint64_t filetime);
void ZARNtime_to_FILETIME(double seconds, std::uint64_t* filetime);

// Event file names ("YYMMDD" of the local date) and their days.
// Local midnight of a file name's day (two-digit years below 70 are 2000 and later); -1 for a
// name that is not six digits.
std::time_t get_time(const char* name);
// Local midnight of a menu item "DD.MM.YY"; -1 when it is not one.
std::time_t get_menu_day(const char* item);
// The file name of a time's local date into buffer (7 bytes), and of now.
void get_filename(std::time_t t, char* buffer);
void get_cur_filename(char* buffer);
std::time_t next_day(std::time_t* t);
int get_hour(std::time_t t);

// Time-zone offset in seconds west of UTC as the 16-bit field carries it (clamped).
int ClampZoneOffset(long seconds);

}  // namespace bridge
