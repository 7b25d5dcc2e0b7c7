// The FastHist stand-in's control exchange, for the tests and tools that drive it: 8-byte
// requests (i32 command, i32 argument) on its registered name "FastHist".
//   1 take: dequeue at most argument entries from FastQueue now; reply i32 count, then the
//     40-byte dequeue replies (entries left in each entry's i32 at 36).
//   2 hold: argument 1 stops draining on pulses, 0 drains again (and drains at once); reply
//     i32 0.
//   3 pulses: reply i32 pulses received, i32 entries taken in all, i32 times stored, then up
//     to kFastHistPulseTimes f64 seconds (monotonic clock) of the first pulses.
#pragma once

#include <cstddef>

constexpr const char* kFastHistControlName = "FastHist";
constexpr int kFastHistTake = 1;
constexpr int kFastHistHold = 2;
constexpr int kFastHistPulses = 3;
constexpr int kFastHistTakeMax = 1500;   // entries of one take reply
constexpr int kFastHistPulseTimes = 64;
