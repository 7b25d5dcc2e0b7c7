// History files of the historian (written by Ledgerline, read by Ledgerscan): one directory per
// local day under the history directory, named "YYMMDD", and in it one file per record,
// "R<index>_<type>.hst", holding the record's samples in time order. A sample is the record's
// head bytes 4-35 as the server sent them (time stamp, value, flags, colour, status bytes);
// text records add their 304-byte text. Fixed-size samples let a reader search by time.
//
// Also the layouts of the history read (60) and the history file menu (67) as the reader
// answers them. Little-endian throughout.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/ByteOrder.h"
#include "client/histread.h"

namespace histfile {

constexpr size_t kHeadSize = 36;        // record head bytes 0-35 (index, type, ... quality)
constexpr size_t kStoredHead = 32;      // bytes 4-35: index and type are in the file name
constexpr size_t kTextSize = 304;
constexpr size_t kSampleSize = kStoredHead;               // numeric, logical, accumulator
constexpr size_t kTextSampleSize = kStoredHead + kTextSize;  // text records
constexpr uint16_t kTextType = 3;

inline size_t StoredSize(uint16_t type) { return type == kTextType ? kTextSampleSize : kSampleSize; }

inline double SampleTime(const uint8_t* stored) {
  return LeGetF64(stored, 0);  // head byte 4 is stored at 0
}

// "YYMMDD" of the local date of a time stamp.
inline std::string DayName(double stamp) {
  time_t s = time_t(stamp);
  struct tm tm{};
  localtime_r(&s, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u%02u%02u", unsigned(tm.tm_year % 100 + 100) % 100,
                unsigned(tm.tm_mon + 1) % 100, unsigned(tm.tm_mday) % 100);
  return buf;
}

// Sort key of a day name: two-digit years 70-99 are 19xx, the others 20xx.
inline int DayKey(const std::string& day) {
  int yy = (day[0] - '0') * 10 + (day[1] - '0');
  return (yy >= 70 ? 1900 + yy : 2000 + yy) * 10000 + std::atoi(day.c_str() + 2);
}

inline bool IsDayName(const char* name) {
  if (std::strlen(name) != 6) return false;
  for (int i = 0; i < 6; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

inline std::string FileName(uint16_t index, uint16_t type) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "R%u_%u.hst", unsigned(index), unsigned(type));
  return buf;
}

// ---- History read (request 60): the HistExportBuffer ------------------------------------------
namespace read {
constexpr size_t HeaderSize = 76;
constexpr size_t Start = 16;          // f64
constexpr size_t End = 24;            // f64
constexpr size_t Step = 32;           // f64, numeric only; 0 the samples as stored
constexpr size_t Server = 40;         // 13 bytes
constexpr size_t Index = 54;          // i16
constexpr size_t RecordType = 56;     // i16
constexpr size_t Continuation = 60;   // i32
constexpr size_t Wanted = 64;         // i32
constexpr size_t Returned = 68;       // i32
constexpr size_t Historian = 72;      // u8: 1 normal, 2 high-speed
constexpr size_t Samples = 76;
constexpr size_t SampleSize = 36;     // HistSample; text records 340
constexpr size_t TextSampleSize = 340;
constexpr size_t SampleFlags = 20;    // the record's flags word
constexpr int MaxSamples = 1600;
constexpr int MaxTextSamples = 150;
constexpr int StatusDone = 1;
constexpr int StatusMore = 2;
}  // namespace read

// The client library reads the reader's answers through its HistExportBuffer: the reader's
// constants must agree with it.
static_assert(read::HeaderSize == HIST_HEADER_SIZE &&
              read::Start == offsetof(HistExportBuffer, start) &&
              read::End == offsetof(HistExportBuffer, end) &&
              read::Step == offsetof(HistExportBuffer, step) &&
              read::Server == offsetof(HistExportBuffer, server) &&
              read::Index == offsetof(HistExportBuffer, index) &&
              read::RecordType == offsetof(HistExportBuffer, recordType) &&
              read::Continuation == offsetof(HistExportBuffer, continuation) &&
              read::Wanted == offsetof(HistExportBuffer, wanted) &&
              read::Returned == offsetof(HistExportBuffer, returned) &&
              read::Historian == offsetof(HistExportBuffer, historian) &&
              read::Samples == offsetof(HistExportBuffer, samples) &&
              read::SampleSize == HIST_SAMPLE_SIZE &&
              read::TextSampleSize == HIST_TEXT_SAMPLE_SIZE &&
              read::SampleFlags == offsetof(HistSample, flags) &&
              read::MaxSamples == HIST_MAX_SAMPLES &&
              read::MaxTextSamples == HIST_MAX_TEXT_SAMPLES &&
              read::StatusMore == HIST_STATUS_MORE,
              "the reader's export layout differs from the client library's");

constexpr int kFileMenuRequest = 67;
constexpr int kReadRequest = 60;
constexpr int kReaderReady = 53;

}  // namespace histfile
