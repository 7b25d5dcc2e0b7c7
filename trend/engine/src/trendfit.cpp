// Fitted lines of a track: least squares, plot coordinates, parameters, intersections, deleting
// and writing the results.
#include "trend/engine/trendfit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/qvconv.h"
#include "toolkit/qvmsg.h"
#include "trend/engine/trendlayout.h"
#include "trenddrawing.h"

using trend_detail::last_drawn;

namespace {

// Element numbers of the independent and dependent coordinates of a line's end points, which
// are held in screen order (x1, y1, x2, y2).
struct Axes {
  int i1, d1, i2, d2;
};
Axes axes_of(int orientation) { return orientation == 0 ? Axes{0, 1, 2, 3} : Axes{1, 0, 3, 2}; }

QvField* field_at(QvField** fields, int index) {
  return fields && index >= 0 && index < TREND_SLOTS ? fields[index] : nullptr;
}

double through(const QvField* f, double v, int inverse) {
  return f && f->transform_type ? convert_value(&v, f, 0, static_cast<int16_t>(inverse)) : v;
}

bool fitted(const FittedLine& l) { return l.flags0 & 0x01; }

// The line's end points as pixels (values of the fields' stored units when they are given).
void to_pixels(TrakRec* t, FittedLine& l, const double p1[2], const double p2[2],
               const QvField* fi = nullptr, const QvField* fd = nullptr) {
  PhPoint_t a{}, b{};
  convert_trak_real_to_pixel_coords(t, p1, &a, fi, fd);
  convert_trak_real_to_pixel_coords(t, p2, &b, fi, fd);
  l.p1[0] = a.x;
  l.p1[1] = a.y;
  l.p2[0] = b.x;
  l.p2[1] = b.y;
}

// A point in screen order from independent and dependent values.
void screen(int orientation, double indep, double dep, double out[2]) {
  out[orientation == 0 ? 0 : 1] = indep;
  out[orientation == 0 ? 1 : 0] = dep;
}

}  // namespace

int calc_least_squares_line(TrakRec* t, int indep_index, QvField** fields) {
  if (!t) return 0;
  LineFitStruct* lf = t->line_fit;
  if (!lf) {
    snprintf(PW_err_msg, sizeof PW_err_msg,
             "calc_least_squares_line(): No line fitting structure for trak#%d ?", t->number + 1);
    return 0;
  }
  if (indep_index < 0) {
    snprintf(PW_err_msg, sizeof PW_err_msg,
             "calc_least_squares_line(): Invalid independant data field index ?");
    return 0;
  }
  const ReadElement* ys = static_cast<const ReadElement*>(t->slot_values[0]);
  if (!ys) {
    snprintf(PW_err_msg, sizeof PW_err_msg,
             "calc_least_squares_line(): plot points dval[%d] pointer is NULL ?\n", 0);
    return 0;
  }
  const QvField* fi = field_at(fields, indep_index);
  const QvField* fy = trend_slot_field(fields, t->slots[0]);
  const ReadInfo* ri = fi ? fi->readinfo : nullptr;
  const ReadInfo* ry = fy ? fy->readinfo : nullptr;
  if (!ri || !ri->values[0].array || !ry) {
    snprintf(PW_err_msg, sizeof PW_err_msg,
             "calc_least_squares_line(): Invalid independant data field index ?");
    return 0;
  }
  // The plotted values' count: that of the array in use.
  uint32_t ny = 0;
  for (const ReadArray& a : ry->values)
    if (a.array == ys) ny = a.filled;
  FittedLine& l = lf->lines[lf->current % 3];
  const Axes ax = axes_of(t->orientation);
  const bool inverted = t->independent.flags & SCL_INVERTED;
  const double m = std::min(l.real[ax.i1], l.real[ax.i2]), g = std::max(l.real[ax.i1], l.real[ax.i2]);
  const double h = std::min(l.real[ax.d1], l.real[ax.d2]), top = std::max(l.real[ax.d1], l.real[ax.d2]);
  // The independent corners in screen order.
  const double first = t->orientation == 0 ? (inverted ? g : m) : (inverted ? m : g);
  l.real[ax.i1] = first;
  l.real[ax.i2] = first == m ? g : m;
  const int n_points = static_cast<int>(std::min<uint32_t>({ri->values[0].filled, ny, TREND_POINTS}));
  int n = 0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int j = 0; j < n_points; ++j) {
    // A step without a sample (a gap of the track) is no point of the line.
    if (!(ys[j].flags & 0x01) || !(ri->values[0].array[j].flags & 0x01)) continue;
    const double x = through(fi, ri->values[0].array[j].value, 0);
    const double y = through(fy, ys[j].value, 0);
    if (x < m || x > g || y < h || y > top) continue;
    const double xp = x - m;
    ++n;
    sx += xp;
    sy += y;
    sxx += xp * xp;
    sxy += xp * y;
  }
  if (n < 2) {
    snprintf(PW_err_msg, sizeof PW_err_msg, "Insufficient data for line fitting");
    return 0;
  }
  const double d = n * sxx - sx * sx;
  if (std::fabs(d) > DBL_EPSILON) {
    l.slope = (n * sxy - sx * sy) / d;
    l.intercept = (sxx * sy - sx * sxy) / d - m * l.slope;
  }
  // The end points: the line at the rectangle's two independent corners.
  const double a = l.real[ax.i1], b = l.real[ax.i2];
  double p1[2], p2[2];
  screen(t->orientation, through(fi, a, 1), through(fy, l.intercept + l.slope * a, 1), p1);
  screen(t->orientation, through(fi, b, 1), through(fy, l.intercept + l.slope * b, 1), p2);
  l.real[0] = p1[0];
  l.real[1] = p1[1];
  l.real[2] = p2[0];
  l.real[3] = p2[1];
  to_pixels(t, l, p1, p2, fi, fy);
  l.flags0 |= 0x01;
  return 1;
}

void calc_line_parameters(FittedLine* l, int orientation, const QvField* fi, const QvField* fd,
                          int transform_only, double lower, double upper, double eval) {
  if (!l) return;
  const Axes ax = axes_of(orientation);
  auto display = [&](const QvField* f, double v) {
    if (!f || (transform_only && !f->transform_type)) return v;
    return convert_value(&v, f, 0, 0);
  };
  l->display[ax.i1] = display(fi, l->real[ax.i1]);
  l->display[ax.i2] = display(fi, l->real[ax.i2]);
  l->display[ax.d1] = display(fd, l->real[ax.d1]);
  l->display[ax.d2] = display(fd, l->real[ax.d2]);
  const double dx = l->display[ax.i2] - l->display[ax.i1];
  const double dy = l->display[ax.d2] - l->display[ax.d1];
  if (std::fabs(dy) < DBL_EPSILON) {
    l->slope = 0;
    l->intercept = l->at_low = l->at_high = l->at_eval = l->display[ax.d1];
  } else if (std::fabs(dx) < DBL_EPSILON) {
    l->slope = l->intercept = l->at_low = l->at_high = l->at_eval = 0;
  } else {
    l->slope = dy / dx;
    l->intercept = l->display[ax.d1] - l->slope * l->display[ax.i1];
    l->at_low = l->intercept + l->slope * lower;
    l->at_high = l->intercept + l->slope * upper;
    l->at_eval = l->intercept + l->slope * eval;
  }
}

int calc_fitted_line_plot_coords(TrakRec* t, int indep_index, int line, QvField** fields) {
  if (!t || !t->line_fit || line > 2) return 0;
  if (indep_index < 0) {
    snprintf(PW_err_msg, sizeof PW_err_msg,
             "calc_fitted_line_plot_coords(): Invalid independant data field index ?");
    return 0;
  }
  LineFitStruct* lf = t->line_fit;
  const QvField* fi = field_at(fields, indep_index);
  const QvField* fd = trend_slot_field(fields, t->slots[0]);
  const Axes ax = axes_of(t->orientation);
  const ScalingInfo& is = t->independent;
  const ScalingInfo& ds = t->dependent;
  const double x0 = is.eff_min, x1 = is.eff_max, y0 = ds.eff_min, y1 = ds.eff_max;
  for (int i = line < 0 ? 0 : line; i <= (line < 0 ? 2 : line); ++i) {
    FittedLine& l = lf->lines[i];
    if (!fitted(l)) continue;
    calc_line_parameters(&l, t->orientation, fi, fd, 1, x0, x1, lf->eval);
    double a[2], b[2];
    const double dx = l.display[ax.i2] - l.display[ax.i1];
    const double dy = l.display[ax.d2] - l.display[ax.d1];
    if (std::fabs(dx) < DBL_EPSILON) {
      screen(t->orientation, l.display[ax.i1], y0, a);
      screen(t->orientation, l.display[ax.i1], y1, b);
    } else if (std::fabs(dy) < DBL_EPSILON) {
      screen(t->orientation, x0, l.display[ax.d1], a);
      screen(t->orientation, x1, l.display[ax.d1], b);
    } else {
      // Across the independent range, each end pulled onto the dependent limit it passes.
      auto end = [&](double x, double out[2]) {
        double y = l.intercept + l.slope * x;
        if (y < y0 || y > y1) {
          y = y < y0 ? y0 : y1;
          x = (y - l.intercept) / l.slope;
        }
        screen(t->orientation, x, y, out);
      };
      end(x0, a);
      end(x1, b);
    }
    to_pixels(t, l, a, b);
  }
  lf->result[0] = is.user_min;
  lf->result[1] = is.user_max;
  lf->result[2] = 0;
  if (!lf->links[4]) lf->result[3] = lf->eval;
  for (FittedLine& l : lf->lines)
    if (fitted(l))
      calc_line_parameters(&l, t->orientation, fi, fd, 0, lf->result[0], lf->result[1],
                           lf->result[3]);
  calc_fitted_line_intersections(lf, t->orientation);
  return 1;
}

void delete_fitted_line(TrakRec* t, int line) {
  if (!t || !t->line_fit || line > 2) return;
  LineFitStruct* lf = t->line_fit;
  for (int i = line < 0 ? 0 : line; i <= (line < 0 ? 2 : line); ++i) {
    FittedLine& l = lf->lines[i];
    int16_t links[5];
    memcpy(links, l.links, sizeof links);
    const bool shown = (l.flags0 & 0x03) == 0x03;
    const int16_t p1[2] = {l.p1[0], l.p1[1]}, p2[2] = {l.p2[0], l.p2[1]};
    if (l.flags1 & FL_OWN_SAVED) free(l.saved);
    memset(&l, 0, sizeof l);
    memcpy(l.links, links, sizeof links);
    if (shown) {
      // The line last drawn stays to be erased.
      memcpy(l.p1, p1, sizeof p1);
      memcpy(l.p2, p2, sizeof p2);
      const int16_t drawn[4] = {p1[0], p1[1], p2[0], p2[1]};
      memcpy(last_drawn(l), drawn, sizeof drawn);
      l.flags0 = 0x04;
    }
    if (lf->current == i) lf->current = 0;
  }
  if (line < 0) lf->current = 0;
  calc_fitted_line_intersections(lf, t->orientation);
}

int calc_intersection_point(const FittedLine* a, const FittedLine* b, int orientation,
                            double out[2]) {
  if (!a || !b || !out || std::fabs(a->slope - b->slope) < DBL_EPSILON) return 0;
  const Axes ax = axes_of(orientation);
  double x, y;
  const bool a_flat = std::fabs(a->slope) < DBL_EPSILON, b_flat = std::fabs(b->slope) < DBL_EPSILON;
  if (a_flat || b_flat) {
    const FittedLine& flat = a_flat ? *a : *b;
    const FittedLine& other = a_flat ? *b : *a;
    if (std::fabs(flat.display[ax.i2] - flat.display[ax.i1]) < DBL_EPSILON) {
      x = flat.display[ax.i1];
      y = other.intercept + other.slope * x;
    } else {
      y = flat.display[ax.d1];
      x = (y - other.intercept) / other.slope;
    }
  } else {
    x = (b->intercept - a->intercept) / (a->slope - b->slope);
    y = (a->intercept * b->slope - b->intercept * a->slope) / (b->slope - a->slope);
  }
  out[0] = orientation == 0 ? x : y;
  out[1] = orientation == 0 ? y : x;
  return 1;
}

void calc_fitted_line_intersections(LineFitStruct* lf, int orientation) {
  if (!lf) return;
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (int p = 0; p < 3; ++p) {
    const FittedLine& a = lf->lines[pairs[p][0]];
    const FittedLine& b = lf->lines[pairs[p][1]];
    if (fitted(a) && fitted(b))
      calc_intersection_point(&a, &b, orientation, lf->intersection[p]);
    else
      lf->intersection[p][0] = lf->intersection[p][1] = 0;
  }
}

int send_fitted_line_params(TrakRec* t, int indep_index, const RtrvParams* w,
                            QvField** fields) {
  if (!t || !(t->flags & TRK_LINE_FIT) || !t->line_fit) return 1;
  LineFitStruct* lf = t->line_fit;
  QvField* fi = field_at(fields, indep_index);
  QvField* fd = trend_slot_field(fields, t->slots[0]);
  if (!fi || !fd) return 0;
  const double start = w ? w->window_start : 0, stop = w ? w->window_stop : 0;
  // A value not written makes the result 0; the others still go. The first refusal's reason is
  // kept for the caller to tell: a later write clears PW_err_msg.
  int result = 1;
  std::string reason;
  // Each result with what it is: a value in its source field's units or a slope, the
  // dependent units per independent unit.
  auto send = [&](int slot, QvField* source, double* value, int kind) {
    QvField* target = trend_slot_field(fields, slot);
    if (!target) return;
    if (kind == SEND_RATIO && fi->transform_type && !nothing_to_send(target, value, start)) {
      // Taken against a log or other scale of the independent field: no slope of plain units
      // (told only where a write was due at all).
      QvSetErrMsg(26248, target->dbinfo ? target->dbinfo->record : "");
    } else if (trend_hooks.send_fld_data_to_db_server(target, source, value, start, stop, kind)) {
      return;
    }
    if (result) reason = PW_err_msg;
    result = 0;
  };
  // The independent limits, 0 (where the intercept is taken) and the evaluation value.
  for (int k = 1; k <= 4; ++k)
    if (lf->links[k]) send(lf->links[k], fi, &lf->result[k - 1], SEND_VALUE);
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  // A pair is held in screen order (the dependent value first when the independent axis is
  // vertical), as trend files keep it; its first link takes the independent value and its
  // second the dependent one, whichever way the graph stands.
  const Axes ax = axes_of(t->orientation);
  for (int p = 0; p < 3; ++p) {
    const FittedLine& a = lf->lines[pairs[p][0]];
    const FittedLine& b = lf->lines[pairs[p][1]];
    if (!fitted(a) || !fitted(b)) continue;
    // Parallel lines meet nowhere: the pair still holds where they met before, no result of
    // theirs.
    double meet[2];
    if (!calc_intersection_point(&a, &b, t->orientation, meet)) continue;
    if (lf->links[5 + 2 * p])
      send(lf->links[5 + 2 * p], fi, &lf->intersection[p][ax.i1], SEND_VALUE);
    if (lf->links[6 + 2 * p])
      send(lf->links[6 + 2 * p], fd, &lf->intersection[p][ax.d1], SEND_VALUE);
  }
  for (FittedLine& l : lf->lines) {
    if (!fitted(l)) continue;
    double* values[5] = {&l.slope, &l.at_low, &l.at_high, &l.intercept, &l.at_eval};
    for (int k = 0; k < 5; ++k)
      if (l.links[k]) send(l.links[k], fd, values[k], k == 0 ? SEND_RATIO : SEND_VALUE);
  }
  if (!result) snprintf(PW_err_msg, sizeof PW_err_msg, "%s", reason.c_str());
  return result;
}
