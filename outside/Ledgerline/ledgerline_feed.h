// Feeding the historian writer as the server does, for its tests and its benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "client/ByteOrder.h"
#include "platform/ipc/ipc.h"

namespace ledgerline_feed {

constexpr std::size_t kEntrySize = 40;  // HistQueueEntry: the record head and 4 spare bytes

// Six in the morning yesterday, local time: an hour of samples from then stays on one day.
inline double Morning() {
  std::time_t now = std::time(nullptr);
  struct tm tm{};
  localtime_r(&now, &tm);
  tm.tm_mday -= 1;
  tm.tm_hour = 6;
  tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  return double(std::mktime(&tm));
}

// One sample of a record to the writer's queue (connection coid); the writer's answer (0: its
// queue is full), -1 when it was not sent.
inline std::int32_t SendSample(int coid, std::uint16_t index, std::uint16_t type, double time,
                               double value) {
  std::uint8_t entry[kEntrySize] = {};
  LePutU16(entry, 0, index);
  LePutU16(entry, 2, type);
  LePutF64(entry, 4, time);
  LePutF64(entry, 12, value);
  std::int32_t answer = -1;
  if (MsgSend(coid, entry, sizeof entry, &answer, sizeof answer) != 0) return -1;
  return answer;
}

}  // namespace ledgerline_feed
