// Conversions into drawing coordinates, which are 16-bit: a value beyond is held at the edge
// (an object that far out is off every window), and a value that is no number counts as 0.
#pragma once

#include <algorithm>
#include <cmath>

namespace coords {

inline short Short(long v) { return static_cast<short>(std::clamp<long>(v, -32768, 32767)); }
inline short Short(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<short>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}
// A distance in pixels worked out from values (truncated); held within +-2^20, which keeps sums
// with coordinates well inside an int.
inline int Pixels(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -1048576.0, 1048576.0));
}

}  // namespace coords
