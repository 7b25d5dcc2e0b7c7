// Automatic axis scales.
#include "toolkit/qvscale.h"

#include <cmath>

namespace {

// Candidate steps for auto_scales2, scaled to two or three digits. They must stay ascending, as
// the first one that covers the range is taken.
const double kMantissas[] = {10, 12, 15, 16, 20, 25, 30, 40, 50, 60, 75, 80, 100, 120, 150};

}  // namespace

// Rounds to one leading digit: 'n' gives 30 for 34 and -40 for -34, 'x' gives 40 and -30. A value
// already at one digit still moves up with 'x': 200 gives 300.
double round_it(double value, char mode) {
  if (value == 0) return 0;
  double a = fabs(value);
  double p = pow(10.0, floor(log10(a)));
  // The small allowance keeps 0.3 / 0.1 from coming out as 2.999...
  double k = floor(a / p + 1e-9);
  if (value > 0) return mode == 'n' ? k * p : (k + 1) * p;
  return mode == 'x' ? -k * p : -(k + 1) * p;
}

int auto_scales2(double a, double b, int32_t divisions, double min_division, double* out_min,
                 double* out_max) {
  double lo = a < b ? a : b;
  double hi = a < b ? b : a;
  // Equal ends are widened evenly: 5 with 10 divisions of 1 becomes 0 to 10.
  if (lo == hi) {
    double half = divisions * min_division / 2.0;
    lo -= half;
    hi += half;
  }
  bool mirrored = false;
  // A range at or below zero is searched as its mirror image, and the limits are negated and
  // swapped on the way out.
  if (hi <= 0) {
    double t = lo;
    lo = -hi;
    hi = -t;
    mirrored = true;
  }
  int32_t n = divisions < 1 ? 1 : divisions;
  double span = hi - lo;
  if (span > 0 && std::isfinite(span)) {
    // If no step fits, the division count is doubled, at most twice.
    for (int trial = 0; trial < 3; ++trial, n *= 2) {
      double l = span / n;
      if (!(l > 0)) break;  // a span too small to divide: no nice limits
      double m = l;
      while (m < 10) m *= 10;
      while (m > 100) m /= 10;
      // For 3 to 47 in 5 divisions, l is 8.8, m is 88 and f is 0.1. Candidate 100 gives step 10,
      // so the limits are 0 and 50.
      double f = l / m;
      for (double r : kMantissas) {
        if (r < m) continue;
        double d = r * f;
        double lower = floor(lo / d) * d;
        double upper = lower + n * d;
        if (upper >= hi) {
          *out_min = mirrored ? -upper : lower;
          *out_max = mirrored ? -lower : upper;
          return 1;
        }
      }
    }
  }
  *out_min = mirrored ? -hi : lo;
  *out_max = mirrored ? -lo : hi;
  // The plain ends are handed out with 0.
  return 0;
}

int auto_scales(double* min, double* max, int32_t divisions, double min_step) {
  if (!(*min < *max)) return 0;
  if (divisions < 1) divisions = 1;
  // 0 to 95 in 10 divisions gives 9.5, rounded up to step 10; the maximum becomes 100 and the
  // minimum 100 - 10 * 10 = 0.
  double s = round_it((*max - *min) / divisions, 'x');
  if (min_step > s) s = min_step;
  *max = ceil(*max / s) * s;
  *min = *max - divisions * s;
  return 1;
}
