// Alarm and event lines: the system-wide column layout of alarm and event texts (AlEvFormat,
// the 300-byte file AlmMsgCfg.dat in the system data directory), the date format codes, and
// the two functions that turn an AlarmEventRecord into a line of at most 160 columns.
//
// Positions and widths count characters; lines are UTF-8, so a column's byte offset is that
// of its character. Single-threaded: the library copy and both line buffers are process-wide.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "client/AlarmEventRecord.h"

static_assert(std::endian::native == std::endian::little, "AlmMsgCfg.dat is little-endian");

constexpr const char* kAlmMsgCfgFile = "AlmMsgCfg.dat";
constexpr const char* kDefaultDateFormat = "0/1/2 3:4:5";
constexpr size_t kAlEvFormatSize = 300;
constexpr int kAlEvColumns = 160;  // the columns of a layout; a loaded field off them is not shown

// Sort bits of the columns (the editor's letters in brackets).
namespace AlEvColumn {
constexpr int Marker = 0x1;        // P: state marker (priority)
constexpr int Server = 0x2;        // S
constexpr int Group = 0x4;         // G
constexpr int Record = 0x8;        // R
constexpr int Description = 0x10;  // D
constexpr int Value = 0x20;        // V
constexpr int Units = 0x40;        // U
constexpr int Comment = 0x80;      // C: alarm or event text
constexpr int Millis = 0x100;      // M: a switch; ".mmm" follows the date
}  // namespace AlEvColumn

// Bits of the alarm display's two flag bytes (displayFlags, displayFlags2).
namespace AlEvFlagA {
constexpr uint8_t SortByLevel = 0x01;
constexpr uint8_t Defaults = 0x02;         // set by the defaults
constexpr uint8_t AutoOpen = 0x04;         // restore a hidden window on new alarms
}  // namespace AlEvFlagA
namespace AlEvFlagB {
constexpr uint8_t OldestFirst = 0x04;
constexpr uint8_t NoGroupSelector = 0x08;
constexpr uint8_t KeepToFront = 0x10;      // raise the window on new alarms
constexpr uint8_t CloseButton = 0x20;      // the frame has a close button, else a minimise one
constexpr uint8_t FullWidth = 0x40;        // as wide as the screen
}  // namespace AlEvFlagB

#pragma pack(push, 1)
struct AlEvFormat {
  char dateFormat[28];       // codes, NUL-terminated
  int32_t defaultsMark28;    // set by the defaults
  int32_t defaultsMark32;
  // Widths in characters (0: not shown).
  int32_t commentWidth, serverWidth, groupWidth, recordWidth, valueWidth, unitsWidth,
      descriptionWidth, markerWidth, millisWidth;
  int32_t unused72;
  // Start columns.
  int32_t millisPos, serverPos, groupPos, recordPos, valuePos, unitsPos, descriptionPos,
      commentPos, markerPos;
  int32_t alarmLines;        // lines of the alarm display
  int32_t unused116;
  int32_t windowPosition;    // position name index of the alarm display
  uint8_t displayFlags;      // AlEvFlagA bits
  uint8_t unused125[3];
  int32_t noAckButton;       // not 0: the alarm display has no acknowledge button
  uint8_t displayFlags2;     // AlEvFlagB bits
  uint8_t unused133[7];
  int32_t verticalOffset;
  uint8_t unused144[156];
};

// The cut line of ConstructMP: the text, then one entry per piece written, in writing order.
struct AlmMsgPieces {
  char text[324];            // 322 characters' room, zero at 322
  int32_t startColumn[10];
  int32_t startByte[10];
  int32_t chars[10];
  int32_t bytes[10];
  int32_t inUse[10];
};
#pragma pack(pop)

static_assert(sizeof(AlEvFormat) == kAlEvFormatSize);
static_assert(offsetof(AlEvFormat, defaultsMark28) == 28 && offsetof(AlEvFormat, commentWidth) == 36 &&
              offsetof(AlEvFormat, serverWidth) == 40 && offsetof(AlEvFormat, groupWidth) == 44 &&
              offsetof(AlEvFormat, recordWidth) == 48 && offsetof(AlEvFormat, valueWidth) == 52 &&
              offsetof(AlEvFormat, unitsWidth) == 56 &&
              offsetof(AlEvFormat, descriptionWidth) == 60 &&
              offsetof(AlEvFormat, markerWidth) == 64 && offsetof(AlEvFormat, millisWidth) == 68 &&
              offsetof(AlEvFormat, millisPos) == 76 && offsetof(AlEvFormat, serverPos) == 80 &&
              offsetof(AlEvFormat, groupPos) == 84 && offsetof(AlEvFormat, recordPos) == 88 &&
              offsetof(AlEvFormat, valuePos) == 92 && offsetof(AlEvFormat, unitsPos) == 96 &&
              offsetof(AlEvFormat, descriptionPos) == 100 &&
              offsetof(AlEvFormat, commentPos) == 104 && offsetof(AlEvFormat, markerPos) == 108 &&
              offsetof(AlEvFormat, alarmLines) == 112 &&
              offsetof(AlEvFormat, windowPosition) == 120 &&
              offsetof(AlEvFormat, displayFlags) == 124 && offsetof(AlEvFormat, noAckButton) == 128 &&
              offsetof(AlEvFormat, displayFlags2) == 132 &&
              offsetof(AlEvFormat, verticalOffset) == 140);
static_assert(sizeof(AlmMsgPieces) == 524 && offsetof(AlmMsgPieces, startColumn) == 324 &&
              offsetof(AlmMsgPieces, startByte) == 364 && offsetof(AlmMsgPieces, chars) == 404 &&
              offsetof(AlmMsgPieces, bytes) == 444 && offsetof(AlmMsgPieces, inUse) == 484);

// The library copy the line functions use; all zero until LoadAlmEvCfg.
extern AlEvFormat GstAlEvFormat;

// Fills the defaults (fields without one keep their contents); returns format.
AlEvFormat* DefaultAlmEvCfg(AlEvFormat* format);
// Loads <system data>/<file> (AlmMsgCfg.dat for null or "") into the library copy and copies it
// to buffer (300 bytes; null: nothing happens). A missing file gives the defaults; a short one
// leaves buffer as it was. Fields off the line's columns are read as not shown.
void LoadAlmEvCfg(int ignored, void* buffer, const char* file);
// Saves a format there (the file replaced whole), and on a server pair's prime or backup node
// once more to the same path on the partner node. 1 when this node's file was written; 0 when it
// was not (null format, a directory that cannot be written): the old file is then as it was, and
// the caller tells the user. The partner's copy follows as it can and is not reported.
int SaveAlmEvCfg(int ignored, const AlEvFormat* format, const char* file);
// The local date text of a time by the codes ("0" day, "1" month, "2" two-digit year, "3" hour,
// "4" minute, "5" second, "8" four-digit year, blanks and punctuation as they are, others ".");
// stops before a piece that would make the text limit characters or longer. Returns output.
char* fmt_date(char* output, int limit, const char* codes, time_t time);
// The shown columns ordered by start column; returns how many.
int sort();
// The event's line (320 characters' room) in a process-wide buffer overwritten by the next call.
// May set the event's colour and fill an empty system event description.
char* ConstructAlmMsg(AlarmEventRecord* event, const char* server);
// The same line cut into pieces for printing.
AlmMsgPieces* ConstructMP(AlarmEventRecord* event, const char* server);
