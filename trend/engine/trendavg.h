// A track's period-averaging block: the trend viewer keeps one per track (TrakRec::averaging)
// and computes it (trend/common/avg.h); the engine draws the averaged curve from its pixel
// points in place of the track's first pixel block while the track is in averaging mode.
#pragma once

#include <cstdint>

#include "platform/gui/geometry.h"
#include "toolkit/qvfield.h"

constexpr int AVG_PERIODS = 1284;  // averages of the first, the full and the current periods
constexpr int AVG_POINTS = 1282;   // room of the value index and of each pixel array

// flags
constexpr uint8_t AVG_SET_PERIOD = 0x01;   // take the period from the code at the next computation
constexpr uint8_t AVG_CODE_MASK = 0x0E;    // period code << 1: 1 hour, 2 six hours, 3 day, 4 30 days
constexpr uint8_t AVG_COMPUTED = 0x10;
constexpr uint8_t AVG_FIRST_WHOLE = 0x20;  // the first period's average covers the whole period
constexpr uint8_t AVG_TOLD_TOO_LONG = 0x40;  // the window's being too long to average was told
constexpr uint8_t AVG_FIRST_HIST = 0x80;   // the first period's average was read from history

// What a block's averages are of: the point (its server, database index, record type and
// subindex, and its names) and the period code. Averages kept for one point are never carried on
// for another, though the window stays where it was.
struct AvgSource {
  char server[16];
  char group[81];
  char record[81];
  uint16_t db_index;
  uint16_t rec_type;
  int16_t subindex;
  uint8_t code;
};

struct AvgInfo {
  uint8_t flags;
  int32_t period;         // P, seconds
  int32_t bounds;         // M, period boundaries of the last computation
  int32_t t0;             // window start and end of the last computation
  int32_t t1;
  int32_t covered;        // seconds covered by the current period's average
  int32_t current_start;  // K, start of the current (last) period
  int32_t first_bound;    // L, first boundary after t0, -1 none
  float current_avg;
  float first_avg;
  int32_t saved_style;    // the track's style before averaging, -1 none
  AvgSource source;       // what the last computation averaged
  float avgs[AVG_PERIODS];  // [0] first period, [1..M-1] full periods, [M] current period
  ReadArray values;       // the step curve at the time index's points
  ReadElement value_points[AVG_POINTS];
  uint32_t prev_count;
  uint32_t count;
  PhPoint_t* current;
  PhPoint_t* previous;
  PhPoint_t pixels[2][AVG_POINTS];
};

// The period of a code (1-4), 0 for any other.
inline int32_t avg_period_of(int code) {
  static const int32_t periods[5] = {0, 3600, 21600, 86400, 2592000};
  return code >= 1 && code <= 4 ? periods[code] : 0;
}
