// The alternative-units conversion of gauges and number texts, and the scale helpers dials and
// bars share.
#include "mimic/objects/src/gaugescale.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/paths.h"
#include "mimic/objects/gauges.h"
#include "toolkit/qvaltu.h"
#include "toolkit/qvscale.h"
#include "toolkit/qvunits.h"

namespace {

// The conversion entry of a units index in the selected system, NULL when none.
const UcTabEntry* AltUnitsEntry(int units_index) {
  if (!AltUnitsSysInitialized || AltUnitsID == 0 || AltUnitsID >= ALTU_MAX_SYSTEMS) return nullptr;
  if (units_index <= 0 || units_index > ALTU_MAX_UNITS) return nullptr;
  const AltUnitEntry* unit = AltUnitsSysTab[AltUnitsID][units_index];
  if (unit == nullptr || unit->uc_index <= 0 || unit->uc_index > uc_max_tab_ndx) return nullptr;
  return uc_entry(unit->uc_index);
}

}  // namespace

int DvlAltUnitsActive(int units_index) { return AltUnitsEntry(units_index) != nullptr; }

double DvlAltUnitsValue(double value, int units_index) {
  const UcTabEntry* entry = AltUnitsEntry(units_index);
  return entry != nullptr ? value * entry->factor + entry->offset : value;
}

int16_t LimitInt(int16_t* value, int low, int high) {
  if (*value < low) *value = static_cast<int16_t>(low);
  if (*value > high) *value = static_cast<int16_t>(high);
  return *value;
}

bool DvlFitGaugeIntervals(int16_t* major, int16_t* minor) {
  const int16_t old_major = *major, old_minor = *minor;
  LimitInt(major, 1, kMaxGaugeTicks);
  LimitInt(minor, 1, kMaxGaugeTicks / *major);
  return *major != old_major || *minor != old_minor;
}

namespace gauge {

void CopyBandColours(const int32_t stored[5], int32_t out[5]) {
  // The stored colours lie in a packed record: copied by their bytes.
  memcpy(out, stored, 5 * sizeof(int32_t));
  if (out[BAND_NORMAL] == 0 || out[BAND_NORMAL] == 1) out[BAND_NORMAL] = kGreen;
}

void RoundScaleEnds(double* low, double* high, int divisions, int decimals) {
  if (!std::isfinite(*low) || !std::isfinite(*high)) return;  // no nice ends for those
  decimals = std::min(decimals, kMaxGaugeDecimals);
  divisions = std::min(divisions, kMaxGaugeTicks);
  const double step = decimals > 0 ? std::pow(10.0, -decimals) : 1.0;
  double lo = 0, hi = 0;
  auto_scales2(*low, *high, divisions < 1 ? 1 : divisions, step, &lo, &hi);
  if (*low > *high) {
    *low = hi, *high = lo;
  } else {
    *low = lo, *high = hi;
  }
}

void SetDefAlarmLimits(double* minimum, double* maximum, double limits[4]) {
  if (std::fabs(*maximum - *minimum) < DBL_EPSILON) *maximum = *minimum + 100.0;
  const double lo = std::fmin(*minimum, *maximum);
  const double r = std::fabs(*maximum - *minimum);
  limits[LIMIT_HH] = lo + 0.9 * r;
  limits[LIMIT_H] = lo + 0.8 * r;
  limits[LIMIT_L] = lo + 0.2 * r;
  limits[LIMIT_LL] = lo + 0.1 * r;
}

void FormatLabel(char* out, size_t size, int width, int decimals, double value, bool left) {
  width = std::clamp(width, 0, static_cast<int>(size) - 1);
  decimals = std::clamp(decimals, 0, kMaxGaugeDecimals);
  // A value whose whole digits do not fit the label (a damaged or wild scale) is shown with an
  // exponent: cut, its digits would read as another number (and writing out all 300 digits of
  // a huge value for thousands of labels takes seconds).
  const double magnitude = std::fabs(value);
  const int room = static_cast<int>(size) - 1 - (value < 0 ? 1 : 0) - (decimals > 0 ? decimals + 1 : 0);
  if (std::isfinite(value) && magnitude >= 1 && (room < 1 || std::log10(magnitude) >= room)) {
    snprintf(out, size, left ? "%-*.*g" : "%*.*g", width, std::clamp(static_cast<int>(size) - 8, 1, 6), value);
    return;
  }
  snprintf(out, size, left ? "%-*.*f" : "%*.*f", width, decimals, value);
}

void ClearBands(SegmentedScaleInfo* scale) {
  for (int band = 0; band < 5; ++band) {
    free(scale->band_polygons[band]);
    free(scale->band_rects[band]);
    scale->band_polygons[band] = nullptr;
    scale->band_rects[band] = nullptr;
    scale->band_present[band] = 0;
    scale->band_count[band] = 0;
  }
}

void ClearTicks(SegmentedScaleInfo* scale) {
  free(scale->ticks);
  free(scale->labels);
  free(scale->label_positions);
  scale->ticks = nullptr;
  scale->labels = nullptr;
  scale->label_positions = nullptr;
}

void* ZeroedArray(size_t count, size_t size) {
  void* block = calloc(count == 0 ? 1 : count, size);
  if (block == nullptr) MemoryProblem();
  return block;
}

}  // namespace gauge

namespace {
// The packed record's scale ends and limits worked on as copies.
template <class Data>
void SetDefLimitsOf(Data* data) {
  double minimum = data->minimum, maximum = data->maximum, limits[4];
  memcpy(limits, data->limits, sizeof limits);
  gauge::SetDefAlarmLimits(&minimum, &maximum, limits);
  data->minimum = minimum, data->maximum = maximum;
  memcpy(data->limits, limits, sizeof limits);
}
}  // namespace

void DvlSetDefDialAlarmLimits(GobDialData* dial) {
  if (dial != nullptr) SetDefLimitsOf(dial);
}

void DvlSetDefBarAlarmLimits(GobBarData* bar) {
  if (bar != nullptr) SetDefLimitsOf(bar);
}
