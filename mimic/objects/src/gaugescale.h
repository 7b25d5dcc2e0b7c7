// What dials and bars share: the scale ends, the band walk, the labels and the default limits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mimic/objects/gob.h"

namespace gauge {

constexpr int32_t kGreen = 0x00FF00;
constexpr const char* kLabelFont = "helv10";
// Default band colours LL, L, normal, H, HH.
constexpr int32_t kBandColours[5] = {0xFFFF00, 0x0000FF, 0x00FF00, 0x8500B6, 0xFF0000};

// A band colour of 0 or -1 means the band is absent.
inline bool BandColourValid(int32_t colour) { return colour != 0 && colour != -1; }
// The band colours as drawn: a normal colour of 0 or 1 is green.
void CopyBandColours(const int32_t stored[5], int32_t out[5]);

// Rounds the scale ends to nice limits over the divisions with a step of 10^-decimals (1 when
// decimals is 0 or less), keeping their order (low may be the larger end).
void RoundScaleEnds(double* low, double* high, int divisions, int decimals);

// One band of the walk from the smaller end of the scale to the larger: its values, and whether
// it reaches the larger end.
struct BandSpan {
  int band;
  double from, to;
  bool reaches_top;
};
// Walks the bands over smaller..larger with the limits (LIMIT_*) and the band colours as
// drawn; normal_always lays the normal band whatever the scale's low end (bars). Band ends are
// clamped into the scale and backward bands left out. Calls lay for each band, returns how many.
template <class Lay>
int WalkBands(double smaller, double larger, const double limits[4], const int32_t colours[5],
              bool normal_always, Lay lay);

// Default alarm limits of a scale: an empty range becomes min + 100 (stored), then HH, H, L, LL
// at 0.9, 0.8, 0.2, 0.1 of the range above the smaller end.
void SetDefAlarmLimits(double* minimum, double* maximum, double limits[4]);

// "%*.*f" (left-aligned with left) into a label buffer, cut at its end.
void FormatLabel(char* out, size_t size, int width, int decimals, double value, bool left);

// Frees the band blocks of a scale record and marks every band absent.
void ClearBands(SegmentedScaleInfo* scale);
// Frees the ticks, labels and label positions of a scale record.
void ClearTicks(SegmentedScaleInfo* scale);
// Zeroed memory for count elements, or the end of the program.
void* ZeroedArray(size_t count, size_t size);

// ---- The band walk ----

template <class Lay>
int WalkBands(double smaller, double larger, const double limits[4], const int32_t colours[5],
              bool normal_always, Lay lay) {
  if (!(smaller < larger)) return 0;
  int laid = 0;
  double current = smaller;
  bool done = false;
  auto band = [&](int which, double end) {
    if (done) return;
    if (end > larger) end = larger;
    if (!(end > current)) return;  // backwards or empty: not laid
    const bool top = end >= larger;
    lay(BandSpan{which, current, end, top});
    ++laid;
    current = end;
    done = top;
  };
  if (BandColourValid(colours[BAND_LL]) && smaller < limits[LIMIT_LL] &&
      limits[LIMIT_LL] <= larger)
    band(BAND_LL, limits[LIMIT_LL]);
  if (BandColourValid(colours[BAND_L]) && smaller < limits[LIMIT_L] && limits[LIMIT_L] <= larger)
    band(BAND_L, limits[LIMIT_L]);
  if (normal_always || !(smaller > limits[LIMIT_H])) {
    double upper = BandColourValid(colours[BAND_H])    ? limits[LIMIT_H]
                   : BandColourValid(colours[BAND_HH]) ? limits[LIMIT_HH]
                                                       : larger;
    if (BandColourValid(colours[BAND_NORMAL])) band(BAND_NORMAL, upper < larger ? upper : larger);
  }
  if (BandColourValid(colours[BAND_H]) && current < larger)
    band(BAND_H, BandColourValid(colours[BAND_HH]) ? limits[LIMIT_HH] : larger);
  if (BandColourValid(colours[BAND_HH]) && current < larger) band(BAND_HH, larger);
  return laid;
}

}  // namespace gauge
