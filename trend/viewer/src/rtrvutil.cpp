// Window utilities: a usable retrieve window, its list window on the interval's grid, and the
// checks of a window against bounds.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "toolkit/qvmsg.h"
#include "trend/engine/trendretrieve.h"
#include "trend/viewer/curvewatch.h"

namespace {

// PW_err_msg: message 26215 around the text of message number; -1.
int refuse(int number) {
  char inner[129];
  Qvmsgtxt(number, inner, nullptr, 128);
  char outer[101];
  QvFormatMsg(outer, sizeof outer, 26215, inner);
  snprintf(PW_err_msg, sizeof PW_err_msg, "%s", outer);
  return -1;
}

bool interval_ok(const RtrvParams* r) {
  return (r->flags & 0x01) ? r->interval >= 0.001 : r->interval > 1e-6;
}

}  // namespace

void set_default_rtrv_vals(RtrvParams* r) {
  if (!r) return;
  if (r->interval <= 0) r->interval = (r->flags & 0x01) ? 30 : 10;
  if (r->window_stop - r->window_start <= 0) {
    if (r->flags & 0x01) {
      r->window_stop = std::floor(trend_now() / 60) * 60;
      r->window_start = r->window_stop - 1800;
    } else {
      r->window_start = 0;
      r->window_stop = 100;
    }
  }
  r->span = r->window_stop - r->window_start;
  set_rtrv_list_vals(r, 2);
}

int set_rtrv_list_vals(RtrvParams* r, int mode) {
  if (!r) return 0;
  if (mode == 0 || mode == 2) {
    r->list_start = r->window_start;
    r->list_stop = r->window_stop;
    if (mode == 0) return 1;
  }
  if (!interval_ok(r)) {
    refuse(26207);
    return 0;
  }
  if (mode == 1 || mode == 2) {
    const double iv = r->interval;
    r->list_start = iv * std::trunc(r->list_start / iv);
    const double stop = iv * std::trunc(r->list_stop / iv);
    r->list_stop = stop < r->list_stop ? stop + iv : stop;
  }
  return 1;
}

int check_rtrv_params(RtrvParams* r, int checks, int list_mode, double lower, double upper) {
  if (!r) return -1;
  if (r->flags & (0x20 | 0x40)) {
    checks = 1;
    list_mode = 0;
  }
  if (upper == lower) upper = lower + ((r->flags & 0x01) ? trend_now() : 10000000.0);
  // Not a number or endless is never inside (a bound made from the window itself may be
  // endless too).
  auto inside = [&](double v) { return std::isfinite(v) && v >= lower && v <= upper; };
  if (checks & 1) {
    if (!inside(r->window_start)) return refuse(26203);
    if (r->flags & 0x40) {
      r->window_stop = r->list_start = r->list_stop = r->window_start;
      r->span = 0;
    }
    if (checks == 1) return 0;
  }
  if ((checks & 2) && (r->window_stop < r->window_start || !inside(r->window_stop)))
    return refuse(26204);
  r->span = r->window_stop - r->window_start;
  if (list_mode != -1) {
    if (!set_rtrv_list_vals(r, list_mode)) return -1;
  } else if (checks & (4 | 8 | 16)) {
    if ((checks & 4) && !inside(r->list_start)) return refuse(26205);
    if ((checks & 8) && (r->list_stop < r->list_start || !inside(r->list_stop)))
      return refuse(26206);
    if ((checks & 16) && !interval_ok(r)) return refuse(26207);
    if (r->interval > 0) {
      r->list_stop = r->list_start +
                     r->interval * std::trunc(std::fabs(r->list_stop - r->list_start) / r->interval);
      if (r->list_stop == r->list_start) r->list_stop += r->interval;
      const double two = 2 * r->interval;
      if (std::fabs(r->window_start - r->list_start) > two ||
          std::fabs(r->window_stop - r->list_stop) > two || r->list_start > r->window_stop ||
          r->list_stop < r->window_start) {
        Qvmsgtxt(26216, PW_err_msg, nullptr, 128);
        return -1;
      }
      const double length = r->list_stop - r->list_start;
      if (length < r->interval || length > upper - lower) return refuse(26210);
    }
  }
  // A window of more samples than the count holds is none that can be retrieved.
  if (r->interval > 0 && !(std::trunc((r->list_stop - r->list_start) / r->interval) < 4294967295.0))
    return refuse(26210);
  r->next_index_time = r->list_start;
  r->flags |= 0x02;
  r->max_points = r->returned = 0;
  // Without an interval there is no sample count (never a division by 0).
  r->total = r->interval > 0
                 ? static_cast<uint32_t>(std::trunc((r->list_stop - r->list_start) / r->interval) + 1)
                 : 0;
  return 1;
}
