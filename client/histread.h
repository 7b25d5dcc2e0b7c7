// History and event reads of the client library. A history read (request 60) goes through the
// server to the historian reader and comes back in a HistExportBuffer; an event read (request
// 80) goes through the server to EventPump and comes back in the block of an EventReadRequest.
// Both blocks are allocated zeroed by the export functions and freed by the caller with free().
//
// Layouts are little-endian and mapped directly; this header is the one place that knows them
// on the client side (the historian reader checks its own constants against it).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "client/AlarmEventRecord.h"

static_assert(std::endian::native == std::endian::little,
              "history and event read blocks are little-endian and mapped directly");

// ---- Errors ----------------------------------------------------------------------------------

// Set to 0 at the start of every export function and to one of these on failure.
extern int HistErrno;
constexpr int HIST_ERR_NOT_LOCATED = -1;
constexpr int HIST_ERR_NOT_ATTACHED = 28150;   // also the buffer's status after a failed send
constexpr int HIST_ERR_NO_MEMORY = 28151;
constexpr int HIST_ERR_NOT_FOUND = 28152;
constexpr int HIST_ERR_NOT_HISTORISED = 28153;
constexpr int HIST_ERR_BAD_TIME = 28154;
constexpr int HIST_ERR_BAD_FILE_NAME = 28157;

// Record flags that say which historian keeps a record.
constexpr uint32_t HIST_FLAG_NORMAL = 0x800;
constexpr uint32_t HIST_FLAG_FAST = 0x1000;

// Status of a history read's reply: 2 when more samples follow (continue with the reply's
// continuation and start).
constexpr int HIST_STATUS_MORE = 2;

// ---- History read block (request 60) ---------------------------------------------------------

constexpr size_t HIST_HEADER_SIZE = 76;
constexpr size_t HIST_SAMPLE_SIZE = 36;
constexpr size_t HIST_TEXT_SAMPLE_SIZE = 340;
constexpr size_t HIST_TEXT_SIZE = 304;
constexpr int HIST_MAX_SAMPLES = 1600;
constexpr int HIST_MAX_TEXT_SAMPLES = 150;
constexpr size_t HIST_EXPORT_SIZE = 57720;
constexpr size_t HIST_SAMPLES_AREA = 57636;    // from 76 up to the cursor
// The value that stands for a missing value.
constexpr double HIST_NO_VALUE = 2.2250738585072014e-308;

#pragma pack(push, 1)
// One sample; text records carry their text behind it (HistTextSample).
struct HistSample {
  int32_t head;          // filled by the historian
  double time;           // seconds
  union {
    double value;        // numeric and accumulator records
    uint8_t state;       // logical records
  };
  int32_t flags;         // filled by the historian
  uint8_t reserved24[4];
  uint8_t status;        // accumulators: compared with the buffer's marker
  uint8_t reserved29[3];
  int16_t extra32;       // filled by the historian
  int16_t extra34;
};

struct HistTextSample {
  HistSample sample;
  char text[HIST_TEXT_SIZE];
};

struct HistExportBuffer {
  uint8_t header[16];    // DatabaseMsgHeader: type 60, header size 76; the reply's status
  double start;          // seconds; moved on by a reply with status 2
  double end;
  double step;           // numeric records: seconds between samples; 0 as stored
  char server[13];
  uint8_t reserved53;
  int16_t index;
  int16_t recordType;    // 1 numeric, 2 logical, 3 text, 4 accumulator
  uint8_t reserved58[2];
  int32_t continuation;  // 0 in a first request; from a reply with status 2
  int32_t wanted;
  int32_t returned;
  uint8_t historian;     // 1 normal, 2 high-speed
  uint8_t accuMarker;    // accumulators: the status byte of the samples to use
  uint8_t reserved74[2];
  uint8_t samples[HIST_SAMPLES_AREA];
  int32_t cursor;        // navigation (histnav.h)
  int32_t endFlag;
};
#pragma pack(pop)

static_assert(sizeof(HistSample) == HIST_SAMPLE_SIZE);
static_assert(offsetof(HistSample, time) == 4 && offsetof(HistSample, value) == 12 &&
              offsetof(HistSample, flags) == 20 && offsetof(HistSample, status) == 28 &&
              offsetof(HistSample, extra32) == 32 && offsetof(HistSample, extra34) == 34);
static_assert(sizeof(HistTextSample) == HIST_TEXT_SAMPLE_SIZE);
static_assert(sizeof(HistExportBuffer) == HIST_EXPORT_SIZE);
static_assert(offsetof(HistExportBuffer, start) == 16 && offsetof(HistExportBuffer, end) == 24 &&
              offsetof(HistExportBuffer, step) == 32 && offsetof(HistExportBuffer, server) == 40 &&
              offsetof(HistExportBuffer, index) == 54 &&
              offsetof(HistExportBuffer, recordType) == 56 &&
              offsetof(HistExportBuffer, continuation) == 60 &&
              offsetof(HistExportBuffer, wanted) == 64 &&
              offsetof(HistExportBuffer, returned) == 68 &&
              offsetof(HistExportBuffer, historian) == 72 &&
              offsetof(HistExportBuffer, accuMarker) == 73 &&
              offsetof(HistExportBuffer, samples) == HIST_HEADER_SIZE &&
              offsetof(HistExportBuffer, cursor) == 57712 &&
              offsetof(HistExportBuffer, endFlag) == 57716);
static_assert(HIST_MAX_SAMPLES * HIST_SAMPLE_SIZE <= HIST_SAMPLES_AREA &&
              HIST_MAX_TEXT_SAMPLES * HIST_TEXT_SAMPLE_SIZE <= HIST_SAMPLES_AREA);

// Bytes per sample of the buffer's record type.
inline size_t HistSampleSize(const HistExportBuffer* b) {
  return b->recordType == 3 ? HIST_TEXT_SAMPLE_SIZE : HIST_SAMPLE_SIZE;
}
// Sample i (no bounds check: i below HistSampleCapacity).
inline HistSample* HistExpSample(HistExportBuffer* b, int i) {
  return reinterpret_cast<HistSample*>(b->samples + size_t(i) * HistSampleSize(b));
}
inline const HistSample* HistExpSample(const HistExportBuffer* b, int i) {
  return reinterpret_cast<const HistSample*>(b->samples + size_t(i) * HistSampleSize(b));
}
// The text of sample i of a text record.
inline const char* HistExpSampleText(const HistExportBuffer* b, int i) {
  return reinterpret_cast<const HistTextSample*>(HistExpSample(b, i))->text;
}
inline int HistSampleCapacity(const HistExportBuffer* b) {
  return b->recordType == 3 ? HIST_MAX_TEXT_SAMPLES : HIST_MAX_SAMPLES;
}
// The reply's status (header byte 6).
int HistExpStatus(const HistExportBuffer* b);

// ---- Event read block (request 80) -----------------------------------------------------------

constexpr size_t EVREAD_HEADER_SIZE = 248;
constexpr size_t EVREAD_BLOCK_SIZE = 61732;
constexpr int EVREAD_MAX_EVENTS = 140;
constexpr int EVREAD_FORWARD = 1;
constexpr int EVREAD_BACKWARD = 0;

#pragma pack(push, 1)
struct EventReadRequest {
  uint8_t header[16];      // type 80, header size 248; reply status 1 done, -1 no file, 10 busy
  uint8_t reserved16[16];
  char server[13];
  char fileName[7];        // "YYMMDD"
  int32_t position;        // byte position to start at; 0 the reader chooses; reply: where next
  int32_t direction;       // 1 forward, 0 backward
  int32_t hour;            // 0 none; forward: that hour or later; backward: before it
  int32_t kindSelector;    // low 16: 0 all, else kind + 1; high 16: the alarm-type selector
  uint8_t minLevel;
  uint8_t recordType;
  uint8_t reserved70[2];
  int32_t wanted;          // at most 140
  int32_t returned;        // reply
  int32_t inFile;          // reply: events in the file
  char groupPattern[81];
  char recordPattern[81];
  uint8_t reserved246[2];
};
#pragma pack(pop)

static_assert(sizeof(EventReadRequest) == EVREAD_HEADER_SIZE);
static_assert(offsetof(EventReadRequest, server) == 32 &&
              offsetof(EventReadRequest, fileName) == 45 &&
              offsetof(EventReadRequest, position) == 52 &&
              offsetof(EventReadRequest, direction) == 56 &&
              offsetof(EventReadRequest, hour) == 60 &&
              offsetof(EventReadRequest, kindSelector) == 64 &&
              offsetof(EventReadRequest, minLevel) == 68 &&
              offsetof(EventReadRequest, recordType) == 69 &&
              offsetof(EventReadRequest, wanted) == 72 &&
              offsetof(EventReadRequest, returned) == 76 &&
              offsetof(EventReadRequest, inFile) == 80 &&
              offsetof(EventReadRequest, groupPattern) == 84 &&
              offsetof(EventReadRequest, recordPattern) == 165);
static_assert(EVREAD_HEADER_SIZE + EVREAD_MAX_EVENTS * kAlarmEventRecordSize <= EVREAD_BLOCK_SIZE);

// Event i of a reply block (i below returned).
inline AlarmEventRecord* EventReadRecord(EventReadRequest* r, int i) {
  return reinterpret_cast<AlarmEventRecord*>(reinterpret_cast<uint8_t*>(r) + EVREAD_HEADER_SIZE +
                                             size_t(i) * kAlarmEventRecordSize);
}
int EventReadStatus(const EventReadRequest* r);

// ---- Requests --------------------------------------------------------------------------------

// Sends the buffer as request 60 to the server named in it (default when empty) and receives
// the reply into it; busy replies (10) are asked again 100 ms apart, at most 10 times. Returns
// the reply's status; -1 (HistErrno -1) when the server is not located; 28150 in the buffer's
// status after a failed send.
int HRead(HistExportBuffer* buffer);
// The same for request 80 (a block of EVREAD_BLOCK_SIZE bytes).
int EvRead(EventReadRequest* request);

// History of a record by group, type and name; times in whole seconds (end 0 or later than now:
// now). count and step: numeric records only (count 0: 1600; step 0: as stored; with a count
// the step becomes (end - start) / count). The filled buffer, or null with HistErrno set. The
// record is looked up on its server first: a server not located gives -1, a lookup whose send
// failed 28150, and 28152 (not found) comes only from a server that answered it has no such
// record. The same for the other exports that look the record up.
HistExportBuffer* HistExport(const char* server, const char* group, int recordType,
                             const char* record, time_t start, time_t end, int count, int step);
// The same by index (the record's head is read for its history flags).
HistExportBuffer* HistExportByIndex(const char* server, int index, int recordType, time_t start,
                                    time_t end, int count, int step);
// By index with f64 times and the caller's history flags (0x800, 0x1000) and a continuation.
HistExportBuffer* dHistExportByIndex(const char* server, int index, int recordType, double start,
                                     double end, int count, double step, int continuation,
                                     uint32_t historyFlags);
// By names (request 6 finds the index), then as dHistExportByIndex with continuation 0.
HistExportBuffer* dHistExport(const char* server, const char* group, int recordType,
                              const char* record, double start, double end, int count,
                              double step, uint32_t historyFlags);

// Events of the day file "YYMMDD": patterns may be null or empty (all), kindSelector as the
// block's field, direction 1 forward or 0 backward, startPosition 0 to let the reader choose,
// count at most 140. The filled block, or null with HistErrno set.
EventReadRequest* EventExport(const char* fileName, const char* server, const char* groupPattern,
                              const char* recordPattern, int kindSelector, int recordType,
                              int minLevel, int hour, int direction, int startPosition,
                              int count);
