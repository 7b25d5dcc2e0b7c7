// Text colours that read on what they are drawn on (relative luminance of sRGB colours).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "platform/gui/draw.h"

namespace {

constexpr double kReadable = 4.5;

double Linear(double v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(double r, double g, double b) {
  return 0.2126 * Linear(r) + 0.7152 * Linear(g) + 0.0722 * Linear(b);
}

double Luminance(PgColor_t c) {
  return Luminance(PgRedValue(c), PgGreenValue(c), PgBlueValue(c));
}

double Ratio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The colour moved toward black (toward 0) or white (toward 255) by step/steps of the way,
// each channel rounded down: the channels keep their order and proportions of difference, and
// so the hue.
PgColor_t Moved(PgColor_t c, int toward, int step, int steps) {
  auto mix = [&](unsigned v) { return unsigned((int(v) * (steps - step) + toward * step) / steps); };
  return PgRGB(mix(PgRedValue(c)), mix(PgGreenValue(c)), mix(PgBlueValue(c)));
}

double Worst(PgColor_t c, double back, double bar) {
  const double l = Luminance(c);
  return std::min(Ratio(l, back), Ratio(l, bar));
}

PgColor_t Legible(PgColor_t colour, PgColor_t background, PgColor_t bar, int steps) {
  const double back = Luminance(background), over = Luminance(bar);
  if (Worst(colour, back, over) >= kReadable) return colour;
  // The least move toward black and the least toward white that read on both; the smaller wins.
  int least[2] = {-1, -1};
  const int toward[2] = {0x00, 0xFF};
  for (int d = 0; d < 2; ++d)
    for (int step = 1; step <= steps; ++step)
      if (Worst(Moved(colour, toward[d], step, steps), back, over) >= kReadable) {
        least[d] = step;
        break;
      }
  if (least[0] < 0 && least[1] < 0)
    return Worst(0x000000, back, over) >= Worst(0xFFFFFF, back, over) ? 0x000000 : 0xFFFFFF;
  const int d = least[1] < 0 || (least[0] >= 0 && least[0] <= least[1]) ? 0 : 1;
  return Moved(colour, toward[d], least[d], steps);
}

struct Key {
  PgColor_t colour, background, bar;
  int steps;
  bool operator==(const Key&) const = default;
};
struct KeyHash {
  size_t operator()(const Key& k) const {
    return std::hash<uint64_t>()(uint64_t(k.colour & 0xFFFFFF) << 40 ^
                                 uint64_t(k.background & 0xFFFFFF) << 20 ^ (k.bar & 0xFFFFFF) ^
                                 uint64_t(k.steps) << 60);
  }
};

}  // namespace

double PgContrast(PgColor_t a, PgColor_t b) { return Ratio(Luminance(a), Luminance(b)); }

PgColor_t PgLegibleOn(PgColor_t colour, PgColor_t background, PgColor_t bar, int steps) {
  static std::unordered_map<Key, PgColor_t, KeyHash> known;
  const Key key{colour & 0xFFFFFF, background & 0xFFFFFF, bar & 0xFFFFFF, std::clamp(steps, 1, 256)};
  if (auto it = known.find(key); it != known.end()) return it->second;
  if (known.size() > 4096) known.clear();  // a plant has a handful of colours
  return known[key] = Legible(key.colour, key.background, key.bar, key.steps);
}
