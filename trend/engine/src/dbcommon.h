// Small helpers shared by the driver sources.
#pragma once

#include <cstdio>
#include <ctime>

namespace dbdrv {

// A number as text, for the arguments of numbered texts.
struct Num {
  char text[24];
  explicit Num(long long v) { std::snprintf(text, sizeof text, "%lld", v); }
  operator const char*() const { return text; }
};

// The current real time; false when the clock cannot be read.
inline bool Now(timespec* ts) { return clock_gettime(CLOCK_REALTIME, ts) == 0; }

// Request numbers of the record requests the drivers send.
constexpr int kReadByNames = 6, kReadByIndex = 7, kWriteByIndex = 9, kReadByIndexLock = 11;

}  // namespace dbdrv
