// History retrieval, time indexes, scale fitting and the pixel arrays of tracks.
#include "trend/engine/trendretrieve.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "client/numtext.h"
#include "toolkit/qvconv.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvscale.h"
#include "toolkit/qvtime.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/dbhistory.h"
#include "trend/engine/trendavg.h"
#include "trend/engine/trendfit.h"
#include "trend/engine/trenddraw.h"

namespace {

double (*clock_override)() = nullptr;

constexpr uint16_t kAllStatistics = READ_SAMPLED | READ_AVERAGE | READ_MINIMUM | READ_MAXIMUM;

ReadInfo* slot_read(ReadInfo** reads, int slot) {
  return reads && slot > 0 && slot <= TREND_SLOTS ? reads[slot - 1] : nullptr;
}

bool is_clock(const QvField* f) { return f && f->rec_type == CLOCK_REC_TYPE; }

void monitor_error() {
  if (Monitor) QvConsoleMsg(nullptr);
}

// The read info's own copy of the window (made on first use), restarting at the list start.
void own_window(ReadInfo* r, const RtrvParams* window) {
  if (!r->rtrv) {
    r->rtrv = static_cast<RtrvParams*>(calloc(1, sizeof(RtrvParams)));
    if (!r->rtrv) Qvmemfail("retrieve_graph_data()");
    r->flags2 |= RDI_OWN_RTRV;
  }
  *r->rtrv = *window;
  r->rtrv->flags |= 0x02;
}

// Reads one slot's statistics at the half's index; the result of read_ZRdata.
int read_slot(ReadInfo* r, const QvField* f, DbndxInfo* index, const RtrvParams* window) {
  // A text point has no averages or extremes: only its sampled texts are read.
  r->statistics_mask = f && f->rec_type == 3 ? READ_SAMPLED : kAllStatistics;
  own_window(r, window);
  const int n = read_ZRdata(r, index, r->rtrv, TREND_POINTS, 0);
  if (n == 0) monitor_error();
  return n;
}

// The half's sample step and points-per-pixel factor from its window and data-area length.
void sample_step(GraphRec* g, int h, const RtrvParams* w) {
  const PhArea_t& d = g->data[h];
  const int len = g->orientation == 0 ? d.size.w : d.size.h;
  const int intervals = len < 2 ? 1 : len - 1;
  const double span = w->list_stop - w->list_start;
  double step = w->interval;
  if (OnlineOperation || (w->flags & 0x04) || step <= 0) step = span / intervals;
  const double count = step > 0 ? std::trunc(span / step + 1) : 0;
  // The points stand at their times: a window that is no whole number of steps (a zoom's)
  // spreads its points over span / step steps of the axis, not over the whole of it.
  double steps;
  if (!(count >= 2)) {
    step = span;
    steps = 1;
  } else if (count > TREND_POINTS) {
    step = span / (TREND_POINTS - 1);
    steps = TREND_POINTS - 1;
  } else {
    // A whole number of steps (a step of span / intervals among them) may divide back a hair
    // off it, and a hair above it would draw every point a pixel before its time.
    const double exact = span / step, whole = std::round(exact);
    steps = std::fabs(exact - whole) <= 1e-9 * whole ? whole : std::max(count - 1, exact);
  }
  g->sample_step[h] = step;
  g->points_per_pixel[h] = steps / intervals;
}

// The index of an X-Y half from its independent history, else equally spaced times.
void make_index(GraphRec* g, int h, DbndxInfo* index, QvField** fields, ReadInfo** reads) {
  RtrvParams* w = g->rtrv[h];
  const int slot = g->slots[h][1];
  QvField* f = trend_slot_field(fields, slot);
  ReadInfo* r = slot_read(reads, slot);
  if (g->xy[h] && !OnlineOperation && f && r) {
    const PhArea_t& d = g->data[h];
    const int len = g->orientation == 0 ? d.size.w : d.size.h;
    const int npoints = len < 2 ? 2 : len;
    double deadband = 0;
    if (generate_xy_db_index_data(index, w, r, f, npoints, &deadband, TREND_POINTS)) {
      g->sample_step[h] = deadband;
      return;
    }
    // An abandoned X-Y index falls back to times at the window's own step, not the deadband.
  }
  w->flags |= 0x02;
  generate_db_index_data(index, w, g->sample_step[h], TREND_POINTS);
}

// The block drawn for a statistic.
TrakPixels& block_of(TrakRec* t, int statistic) {
  return t->pixels[statistic <= 1 ? 0 : statistic - 1];
}

// A fresh build of a block: the arrays swapped (or made) and the count reset.
void start_block(TrakPixels& b) {
  b.prev_count = b.count;
  b.count = 0;
  if (b.current) {
    std::swap(b.current, b.previous);
    b.flags |= 0x01;
  } else {
    b.current = static_cast<PhPoint_t*>(calloc(TRAK_PIXELS, sizeof(PhPoint_t)));
    b.previous = static_cast<PhPoint_t*>(calloc(TRAK_PIXELS, sizeof(PhPoint_t)));
    if (!b.current || !b.previous) Qvmemfail("create_trak_point_arrays()");
    b.capacity = TRAK_PIXELS;
    // New arrays hold no line drawn before: whatever counts and flags the block had (a
    // track read from a file brings its writer's) describe arrays that are not these.
    b.prev_count = 0;
    b.flags &= static_cast<uint8_t>(~0x01);
  }
}

// A track of a half that is not read: no points, its last line kept for erasing.
void empty_trak(TrakRec* t) {
  for (TrakPixels& b : t->pixels)
    if (b.current) start_block(b);
}

void clear_computed(ScalingInfo& s) { s.flags &= static_cast<uint8_t>(~SCL_COMPUTED); }

int axis_majors(const AxisRec* a) { return a ? a->major : 1; }

// Fits the independent scale of half h to its field: the window for the clock, else the data.
void fit_independent(GraphRec* g, int h, QvField* f, ReadInfo* r) {
  const RtrvParams* w = g->rtrv[h];
  ScalingInfo* s = &g->scaling[h][1];
  const AxisRec* axis = g->axis_num[h][1] > 0 ? g->axes[g->axis_num[h][1] - 1] : nullptr;
  const PhArea_t& d = g->data[h];
  const uint16_t len = g->orientation == 0 ? d.size.w : d.size.h;
  if (is_clock(f))
    set_scale_min_max(s, f, w->list_start, w->list_stop, 1, s->decimals,
                      static_cast<int16_t>(axis_majors(axis)), len);
  else
    set_scale_min_max(s, f, r->data_min, r->data_max, 0, s->decimals,
                      static_cast<int16_t>(axis_majors(axis)), len);
}

// Step 2 of a retrieval: option -N splits the halves' windows of graph 0 once.
void apply_split(GraphRec* g, QvField** fields) {
  if (g->number != 0 || !(g->options & GR_SEPARATE_WINDOWS) || !SplitMin2[0]) return;
  char text[sizeof SplitMin2];
  memcpy(text, SplitMin2, sizeof text);
  text[sizeof text - 1] = '\0';
  SplitMin2[0] = '\0';
  if (!g->rtrv[0] || !g->rtrv[1]) return;
  ScalingInfo* s = &g->scaling[1][1];
  double v = 0;
  if (s->flags & SCL_TIME) {
    if (!get_double_time(text, &v)) {
      monitor_error();
      return;
    }
  } else if (!TextToReal(text, &v)) {
    // "3,5" is taken as meant; a text that is no number splits nothing.
    QvSetErrMsg(26103, text);
    monitor_error();
    return;
  }
  // Fixed only once the value is known: a text that splits nothing leaves the scale as it was.
  s->method = 0;
  s->flags &= static_cast<uint8_t>(~SCL_HALF_LINKED);
  const QvField* f = trend_slot_field(fields, g->slots[1][1]);
  s->user_min = f ? convert_value(&v, f, 0, 0) : v;
  if (!g->xy[1]) {
    const double stop = g->rtrv[1]->list_stop;
    s->user_max = f ? convert_value(&stop, f, 0, 0) : stop;
  }
  g->rtrv[1]->window_start = g->rtrv[1]->list_start = v;
  g->rtrv[0]->window_stop = g->rtrv[0]->list_stop = v;
}

// Fits the scale a track is drawn on (step 5) and builds its arrays; read says whether its
// slots are to be read first.
void fit_and_build(GraphRec* g, TrakRec* t, QvField** fields, ReadInfo** reads, DbInfo** dbs,
                   bool read) {
  const int h = t->half;
  QvField* f = trend_slot_field(fields, t->slots[0]);
  ReadInfo* r = slot_read(reads, t->slots[0]);
  if (!f || !r) return;
  if (read) {
    if (t->dependent.method)
      r->flags0 |= 0x02;
    else
      r->flags0 &= static_cast<uint8_t>(~0x02);
    read_slot(r, f, g->dbndx[h], g->rtrv[h]);
    for (int k = 1; k < 4; ++k) {
      QvField* fk = trend_slot_field(fields, t->slots[k]);
      ReadInfo* rk = slot_read(reads, t->slots[k]);
      if (!rk) continue;
      rk->flags0 &= static_cast<uint8_t>(~0x02);
      const int stat = fk && fk->statistic < READ_STATISTICS ? fk->statistic : 0;
      ReadArray& times = rk->times[stat];
      if (!times.array) {
        times.array = static_cast<ReadElement*>(calloc(TREND_POINTS, sizeof(ReadElement)));
        if (!times.array) Qvmemfail("retrieve_graph_data()");
        times.allocated = TREND_POINTS;
        times.filled = 0;
        times.flags |= 0x01;
      }
      read_slot(rk, fk, g->dbndx[h], g->rtrv[h]);
    }
  } else if (is_clock(f) && !r->rtrv) {
    printf("ERROR rescale_graph_data(): read->rtrv==NULL for 'fndx' %d?\n", t->slots[0] - 1);
    return;
  }
  AxisRec* axis = t->axis > 0 && t->axis <= GRAPH_AXES ? g->axes[t->axis - 1] : nullptr;
  ScalingInfo* s = axis && (axis->flags & AX_COMMON) ? &axis->scaling : &t->dependent;
  if (!(s->flags & SCL_COMPUTED)) {
    const PhArea_t& d = g->data[h];
    const uint16_t len = g->orientation == 0 ? d.size.h : d.size.w;
    const int16_t majors = static_cast<int16_t>(axis_majors(axis));
    if (is_clock(f) && r->rtrv)
      set_scale_min_max(s, f, r->rtrv->list_start, r->rtrv->list_stop, 1, s->decimals, majors,
                        len);
    else
      set_scale_min_max(s, f, r->data_min, r->data_max, 0, s->decimals, majors, len);
  }
  create_trak_point_arrays(t, g->xy[h], g->dbndx[h], g->slots[h][1], g->points_per_pixel[h],
                           reads, fields, dbs, &g->scaling[h][1], s);
}

int halves(const GraphRec* g) { return g->format ? 2 : 1; }

// Fits (reading first with read) the independent scales of the halves.
void independent_fields(GraphRec* g, QvField** fields, ReadInfo** reads, const bool skip[2],
                        bool read) {
  for (int h = 0; h < halves(g); ++h) {
    if (skip[h]) continue;
    const int slot = g->slots[h][1];
    QvField* f = trend_slot_field(fields, slot);
    ReadInfo* r = slot_read(reads, slot);
    if (!f || !r) continue;
    if (read && (h == 0 || slot != g->slots[0][1])) {
      r->flags0 |= 0x02;
      own_window(r, g->rtrv[h]);
      r->statistics_mask = kAllStatistics;
      if (read_ZRdata(r, g->dbndx[h], r->rtrv, TREND_POINTS, 0) == 0) monitor_error();
    } else if (!read && is_clock(f) && !r->rtrv) {
      printf("ERROR rescale_graph_data(): read->rtrv == NULL for 'fndx' %d ?\n", slot - 1);
      continue;
    }
    fit_independent(g, h, f, r);
    set_indep2scale_from_indep1scale(g, h, fields);
  }
}

// Step 5 for every track in use (reading first with read); a track of a half passed over
// gets no points.
void tracks(GraphRec* g, QvField** fields, ReadInfo** reads, DbInfo** dbs, const bool skip[2],
            bool read) {
  for (TrakRec* t : g->tracks) {
    if (!t || !(t->flags & TRK_IN_USE)) continue;
    clear_computed(t->dependent);
    clear_computed(t->independent);
    clear_computed(t->third);
    const int h = t->half == 1 ? 1 : 0;
    t->data_area = &g->data[h];
    if (skip[h] || (h == 1 && g->format == 0)) {
      empty_trak(t);
      continue;
    }
    fit_and_build(g, t, fields, reads, dbs, read);
  }
}

void clear_marks(GraphRec* g) {
  for (AxisRec* a : g->axes)
    if (a) clear_computed(a->scaling);
  for (auto& half : g->scaling)
    for (ScalingInfo& s : half) clear_computed(s);
}

}  // namespace

double trend_now() { return clock_override ? clock_override() : Qvdtime(); }
void set_trend_clock(double (*now)()) { clock_override = now; }

int retrieve_graph_data(GraphRec* g, DbndxInfo* index, QvField** fields, ReadInfo** reads,
                        DbInfo** dbs, int16_t* done) {
  if (!g) return 0;
  int result = 1;
  for (AxisRec* a : g->axes)
    if (a) clear_computed(a->scaling);
  apply_split(g, fields);
  bool skip[2] = {false, false};
  for (int h = 0; h < 2; ++h) {
    if (h == 1 && g->format == 0) {
      g->sample_step[1] = g->sample_step[0];
      g->points_per_pixel[1] = g->points_per_pixel[0];
      break;
    }
    RtrvParams* w = g->rtrv[h];
    const bool own = g->own_dbndx[h] != 0;
    if (!w) {
      skip[h] = true;
      if (!own && !(done && *done)) {
        snprintf(PW_err_msg, sizeof PW_err_msg, "OOPS! - NO retrieve data for Graph#%d (%s Half)\n",
                 g->number + 1, h == 0 ? "LwrOrLeft" : "UprOrRight");
        result = 0;
      }
      continue;
    }
    w->flags |= 0x02;
    // The start of a time window read anew is the time of the picture shown (its snapshots are
    // named by it), whatever brought the window: start-up, a trend opened, the retrieval
    // dialog, remote control, a zoom or a scroll. A window read again as its index already
    // stands (another half or graph drawn with it) leaves the time of the one changed.
    const DbndxInfo* before = own ? g->dbndx[h] : (done && *done) ? nullptr : index;
    const bool anew = before ? !(before->count > 0 && before->points &&
                                 before->points[0].value == w->list_start)
                             : own;
    if (anew && (w->flags & 0x01) && std::isfinite(w->list_start))
      _HTimeStamp = std::trunc(w->list_start);
    sample_step(g, h, w);
    if (own) {
      if (g->dbndx[h]) make_index(g, h, g->dbndx[h], fields, reads);
    } else {
      if (index && !(done && *done)) {
        make_index(g, h, index, fields, reads);
        if (done) *done = 1;
      }
      g->dbndx[h] = index;
    }
  }
  for (auto& half : g->scaling)
    for (ScalingInfo& s : half) clear_computed(s);
  independent_fields(g, fields, reads, skip, true);
  tracks(g, fields, reads, dbs, skip, true);
  // The alarm-limit lines follow the scales just fitted.
  recalc_alm2pix();
  return result;
}

void rescale_graph_data(GraphRec* g, QvField** fields, ReadInfo** reads, DbInfo** dbs) {
  if (!g) return;
  clear_marks(g);
  const bool skip[2] = {!g->rtrv[0], !g->rtrv[1]};
  independent_fields(g, fields, reads, skip, false);
  tracks(g, fields, reads, dbs, skip, false);
  recalc_alm2pix();
}

void set_scale_min_max(ScalingInfo* s, QvField* f, double min, double max, int16_t independent,
                       int16_t precision, int16_t divisions, uint16_t length) {
  if (!s) return;
  if (divisions < 1) divisions = 1;
  const bool transform = f && f->transform_type;
  const int16_t skip = f && (f->flags & QVF_DEFAULT_IS_NODATA) ? 1 : 0;
  auto forward = [&](double v) { return f ? convert_value(&v, f, skip, 0) : v; };
  auto back = [&](double v) { return f ? convert_value(&v, f, skip, 1) : v; };
  double step = 0.0001;
  if (s->method != 0) {
    s->eff_min = min;
    s->eff_max = max;
    s->user_min = forward(min);
    s->user_max = forward(max);
    const bool exact = independent || (f && (f->rec_type == 2 || f->rec_type == 6));
    if (!exact) {
      step = transform ? 1.0 : precision != 0 ? std::pow(10.0, -std::abs(precision)) : 0.1;
      double lo = s->user_min, hi = s->user_max;
      auto_scales2(lo, hi, divisions, step, &s->user_min, &s->user_max);
    }
  }
  s->eff_min = transform ? s->user_min : back(s->user_min);
  s->eff_max = transform ? s->user_max : back(s->user_max);
  if (!(s->eff_max - s->eff_min >= step * divisions)) {
    s->eff_max = s->eff_min + step * divisions;
    // The axis is labelled from the user limits and the points are placed over the effective
    // ones: a fixed scale widened here shows the widened maximum too, or the labels would
    // disagree with the line.
    s->user_max = transform ? s->eff_max : forward(s->eff_max);
  }
  s->ppu = length == 0 ? 1.0 : length / (s->eff_max - s->eff_min);
  if (!(s->flags & SCL_ZOOMED)) {
    s->saved_min = s->user_min;
    s->saved_max = s->user_max;
    s->saved_third = s->user_third;
  }
  s->flags |= SCL_COMPUTED;
}

int set_indep2scale_from_indep1scale(GraphRec* g, int h, QvField** fields) {
  if (!g || h < 0 || h > 1) return 0;
  const int a = g->axis_num[h][2];
  if (a <= 0 || a > GRAPH_AXES || !g->axes[a - 1] || !(g->axes[a - 1]->flags & AX_ACTIVE))
    return 0;
  const ScalingInfo& one = g->scaling[h][1];
  ScalingInfo& two = g->scaling[h][2];
  two.eff_min = one.eff_min;
  two.eff_max = one.eff_max;
  two.reserved76 = one.reserved76;
  if (const QvField* f = trend_slot_field(fields, g->slots[h][2])) {
    two.user_min = convert_value(&two.eff_min, f, 0, 0);
    two.user_max = convert_value(&two.eff_max, f, 0, 0);
    two.user_third = convert_value(&two.reserved76, f, 0, 0);
  }
  if (!(two.flags & SCL_ZOOMED)) {
    two.saved_min = two.user_min;
    two.saved_max = two.user_max;
    two.saved_third = two.user_third;
  }
  return 1;
}

namespace {

// The colour of a colour-field value; keep when the value names none.
uint32_t colour_of(const QvField* f, const DbInfo* db, double v, uint32_t keep) {
  if ((f->rec_type == 2 || f->rec_type == 6) && db) {
    if (v < 0 || v >= db->state_count || v >= 8) return keep;
    return static_cast<uint32_t>(db->state_colour[static_cast<int>(v)]);
  }
  if (f->format_kind == 1) return static_cast<uint32_t>(static_cast<int64_t>(v));
  return keep;
}

void colour_runs(TrakRec* t, const QvField* f, const DbInfo* db, const ReadElement* values,
                 int n) {
  if (!t->colour_runs) {
    t->colour_runs = calloc(TREND_POINTS, sizeof(TrakColourRun));
    if (!t->colour_runs) Qvmemfail("create_trak_point_arrays(colors[])");
  }
  TrakColourRun* runs = static_cast<TrakColourRun*>(t->colour_runs);
  int nr = 1;
  uint32_t colour = t->colour;
  runs[0] = {0, 0, colour};
  for (int j = 0; j < n; ++j) {
    const bool last = j == n - 1 && j > 0;
    if (j == 0 || last || (values[j].flags & 0x02)) {
      const uint32_t c = colour_of(f, db, values[j].value, colour);
      if ((c != colour || last) && nr < TREND_POINTS) {
        runs[nr - 1].colour = colour;
        runs[nr++] = {j, 0, c};
        colour = c;
      }
    }
    ++runs[nr - 1].count;
  }
  t->ncolour_runs = static_cast<uint16_t>(nr);
}

}  // namespace

namespace {

// Block 1 of styles 5 and 6: each sample's minimum and then its maximum, so that the line runs
// through the whole range of every interval.
void build_extremes_block(TrakRec* t, int xy, ReadInfo* ri, QvField* fi, ReadInfo* r0,
                          QvField* f0, double ppp) {
  TrakPixels& b = t->pixels[1];
  const ReadArray& lo = r0->values[2];
  const ReadArray& hi = r0->values[3];
  const ReadArray& ilo = ri->values[2].array ? ri->values[2] : ri->values[0];
  const ReadArray& ihi = ri->values[3].array ? ri->values[3] : ri->values[0];
  if (!lo.array || !hi.array || !ilo.array || !ihi.array) {
    b.prev_count = b.count;
    b.count = 0;
    return;
  }
  start_block(b);
  const int n = static_cast<int>(
      std::min<uint32_t>({lo.filled, hi.filled, ilo.filled, ihi.filled, TREND_POINTS}));
  // Scratch kept between rebuilds: this runs for every paired track at every online tick.
  static PhPoint_t mins[TREND_POINTS], maxs[TREND_POINTS];
  const int nlo = trak_pixel_points(t, xy, ilo.array, fi, lo.array, f0, n, ppp, mins);
  const int nhi = trak_pixel_points(t, xy, ihi.array, fi, hi.array, f0, n, ppp, maxs);
  const int m = std::min(nlo, nhi);
  for (int j = 0; j < m; ++j) {
    b.current[2 * j] = mins[j];
    b.current[2 * j + 1] = maxs[j];
  }
  b.count = static_cast<int16_t>(2 * m);
}

}  // namespace

int trak_pixel_points(const TrakRec* t, int xy, const ReadElement* iv, const QvField* fi,
                      const ReadElement* dv, const QvField* f0, int n, double ppp,
                      PhPoint_t* out) {
  if (!t || !iv || !dv || !out) return 0;
  const ScalingInfo& is = t->independent;
  const ScalingInfo& ds = t->dependent;
  const PhArea_t d = t->data_area ? *t->data_area : PhArea_t{};
  const int ilen = t->orientation == 0 ? d.size.w : d.size.h;
  const int dlen = t->orientation == 0 ? d.size.h : d.size.w;
  const bool indep_inverted = is.flags & SCL_INVERTED, dep_inverted = ds.flags & SCL_INVERTED;
  const bool time_scale = is.flags & SCL_TIME;
  const double now = time_scale ? trend_now() : 0;
  auto clamp = [](double v, int len) {
    return static_cast<int>(std::clamp(std::trunc(v), 0.0, double(std::max(len - 1, 0))));
  };
  int built = 0;
  for (int j = 0; j < n; ++j) {
    const double ival = iv[j].value;
    if (time_scale && ival > now) break;
    double ic;
    if (xy) {
      const double v = fi && fi->transform_type ? convert_value(&ival, fi, 0, 0) : ival;
      ic = (v - is.eff_min) * is.ppu;
    } else {
      ic = j / (ppp != 0 ? ppp : 1.0);
    }
    const double dval = f0 && f0->transform_type ? convert_value(&dv[j].value, f0, 0, 0)
                                                 : dv[j].value;
    const int x0 = clamp(ic, ilen);
    const int y0 = dval < ds.eff_min ? 0 : dval > ds.eff_max ? dlen - 1
                                                              : clamp((dval - ds.eff_min) * ds.ppu, dlen);
    PhPoint_t& p = out[built++];
    if (!(dv[j].flags & 0x01) || (xy && !(iv[j].flags & 0x01))) {
      p.x = static_cast<short>(t->orientation == 0 ? (indep_inverted ? ilen - 1 - x0 : x0) : 0);
      p.y = TRAK_GAP;
      continue;
    }
    if (t->orientation == 0) {
      p.x = static_cast<short>(indep_inverted ? ilen - 1 - x0 : x0);
      p.y = static_cast<short>(dep_inverted ? y0 : dlen - 1 - y0);
    } else {
      p.y = static_cast<short>(indep_inverted ? x0 : ilen - 1 - x0);
      p.x = static_cast<short>(dep_inverted ? dlen - 1 - y0 : y0);
    }
    if (p.x < 0) p.x = 0;
    if (p.y < 0) p.y = 0;
  }
  return built;
}

void create_trak_point_arrays(TrakRec* t, int xy, DbndxInfo*, int indep_slot, double ppp,
                              ReadInfo** reads, QvField** fields, DbInfo** dbs,
                              const ScalingInfo* indep, const ScalingInfo* dep) {
  if (!t) return;
  if (indep && indep != &t->independent) t->independent = *indep;
  if (dep && dep != &t->dependent) t->dependent = *dep;
  QvField* f0 = trend_slot_field(fields, t->slots[0]);
  ReadInfo* r0 = slot_read(reads, t->slots[0]);
  QvField* fi = trend_slot_field(fields, indep_slot);
  ReadInfo* ri = slot_read(reads, indep_slot);
  if (!f0 || !r0 || !fi || !ri) return;
  const ScalingInfo& is = t->independent;
  const ScalingInfo& ds = t->dependent;
  // The statistics drawn: style 2 the sampled value, style 0 the average and the extremes,
  // styles 1 and 3 those from the style number to the maximum, style 4 the minimum alone.
  // Styles 5 and 6 draw each interval's minimum and maximum as two positions a sample in
  // block 1; style 6 also the sampled values in block 0.
  int first = 1, last = 3;
  if (t->style == 2 || t->style == 6) first = last = 0;
  else if (t->style == 4) first = last = 2;
  else if (t->style >= 5) first = last + 1;
  else if (t->style != 0) first = t->style;
  bool extremes = t->style == 5 || t->style == 6;
  bool averaged = false;
  if (t->state & TRS_AVERAGING) {
    // No averages for this window (the averaging block is then empty, so nothing is drawn
    // while averaging stays on): the samples' blocks are still built for it, as averaging
    // turned off redraws the track from them without reading again.
    averaged = trend_hooks.calc_avg(nullptr, nullptr, &t->averaging, t) != -1 &&
               t->averaging != nullptr;
  }
  const bool indep_inverted = is.flags & SCL_INVERTED, dep_inverted = ds.flags & SCL_INVERTED;
  for (int k = first; k <= last && k < READ_STATISTICS; ++k) {
    TrakPixels& b = block_of(t, k);
    const ReadArray& iv = ri->values[k].array ? ri->values[k] : ri->values[0];
    const ReadArray& dv = r0->values[k];
    if (!iv.array || !dv.array) {
      b.prev_count = b.count;
      b.count = 0;
      continue;
    }
    start_block(b);
    const int n = static_cast<int>(std::min<uint32_t>({iv.filled, dv.filled, TREND_POINTS}));
    b.count = static_cast<int16_t>(
        trak_pixel_points(t, xy, iv.array, fi, dv.array, f0, n, ppp, b.current));
  }
  if (extremes) build_extremes_block(t, xy, ri, fi, r0, f0, ppp);
  // The averaged curve into the averaging block's own pixel arrays.
  if (averaged && ri->values[0].array) {
    AvgInfo* a = static_cast<AvgInfo*>(t->averaging);
    std::swap(a->current, a->previous);
    a->prev_count = a->count;
    const int n = static_cast<int>(
        std::min<uint32_t>({ri->values[0].filled, a->values.filled, TREND_POINTS}));
    a->count = a->current ? static_cast<uint32_t>(trak_pixel_points(
                                t, xy, ri->values[0].array, fi, a->values.array, f0, n, ppp,
                                a->current))
                          : 0;
  }
  if (t->orientation == 0) {
    t->reversed[0] = indep_inverted;
    t->reversed[1] = !dep_inverted;
  } else {
    t->reversed[1] = !indep_inverted;
    t->reversed[0] = dep_inverted;
  }
  // The field slots and the colour and annotation slots among them.
  t->colour_slot = 0;
  t->annotation_slot = 0;
  for (int s = 0; s < 4; ++s) {
    QvField* f = trend_slot_field(fields, t->slots[s]);
    ReadInfo* r = slot_read(reads, t->slots[s]);
    if (!f || !r) continue;
    t->slot_fields[s] = f;
    // Slot 0's values are those its line shows: the minimum for style 4 (the raw series is
    // not read for a trend).
    const int stat = s == 0 && t->style == 4 ? 2 : s == 0 && t->style <= 3 ? t->style : 0;
    t->slot_values[s] = r->values[stat].array;
    if (!t->slot_values[s])
      printf("WARNING prog. error in create_trak_point_arrays() -\nplots points dval[%d] "
             "pointer is NULL ?\n", s);
    if (s == 0) continue;
    if (t->slot_kind[s - 1] > 1 && !t->colour_slot) {
      t->colour_slot = static_cast<int16_t>(s);
    } else if (t->slot_kind[s - 1] == 1 && f->rec_type == 3 && !t->annotation_slot) {
      t->annotation_slot = static_cast<int16_t>(s);
      if (!t->annotations) {
        t->annotations = calloc(TREND_POINTS, sizeof(TrakAnnotation));
        if (!t->annotations) Qvmemfail("create_trak_point_arrays(anotations[])");
      }
    }
  }
  if (t->colour_slot) {
    const int s = t->colour_slot;
    const ReadElement* values = static_cast<const ReadElement*>(t->slot_values[s]);
    const DbInfo* db = dbs ? dbs[t->slots[s] - 1] : nullptr;
    // Colour runs count the samples of the block the style draws: block 2 the maximum line
    // of style 3, block 1 the minimum line of style 4 and, two positions a sample, the pairs
    // of styles above 4. (The averages, when shown, are one a sample of the same samples.)
    const int n = t->style > 4   ? std::min<int>(t->pixels[1].count / 2, TREND_POINTS)
                  : t->style == 4 ? std::min<int>(t->pixels[1].count, TREND_POINTS)
                  : t->style == 3 ? std::min<int>(t->pixels[2].count, TREND_POINTS)
                                  : std::min<int>(t->pixels[0].count, TREND_POINTS);
    if (values) colour_runs(t, t->slot_fields[s], db, values, n);
  }
  if ((t->flags & TRK_LINE_FIT) && t->line_fit)
    calc_fitted_line_plot_coords(t, indep_slot - 1, -1, fields);
}

unsigned generate_xy_db_index_data(DbndxInfo* x, RtrvParams* w, ReadInfo* r, QvField* f,
                                   int npoints, double* deadband, int max_count) {
  if (!x || !w || !r) return 0;
  x->count = 0;
  w->flags |= 0x02;
  auto value_of = [f](double v) {
    return f && f->transform_type
               ? transform_val(f->transform_type, v, f->transform_power, f->default_value)
               : v;
  };
  double lo = DBL_MAX, hi = -DBL_MAX;
  HistExportBuffer* block = nullptr;
  double t = 0;
  ReadSample s{};
  for (;;) {
    const int rc = get_ZRhist_data(r, w->list_start, w->list_stop, 0, &block, &t, &s, 0, 0);
    if (rc < 0) {
      if (rc != -1) {
        free(block);
        return x->count;
      }
      break;
    }
    if (t > w->list_start && t < w->list_stop) {
      lo = std::min(lo, s.value);
      hi = std::max(hi, s.value);
    }
  }
  free(block);
  block = nullptr;
  lo = value_of(lo);
  hi = value_of(hi);
  const double band = std::fabs(hi - lo) / (npoints >= 1 && npoints <= TREND_POINTS - 1
                                                ? npoints
                                                : max_count);
  if (deadband) *deadband = band;
  if (!x->points) {
    x->points = static_cast<ReadElement*>(calloc(max_count + 2, sizeof(ReadElement)));
    if (!x->points) Qvmemfail("generate_xy_db_index_data()");
    x->allocated = static_cast<uint32_t>(max_count + 2);
    x->flags |= 0x01;
  }
  const int limit = std::min<int>(max_count, static_cast<int>(x->allocated));
  int count = 0;
  double previous = 0;
  for (;;) {
    const int rc = get_ZRhist_data(r, w->list_start, w->list_stop, 0, &block, &t, &s, 0, 0);
    if (rc < 0) {
      // A historian failing between the passes leaves the index short of the window's end:
      // it is abandoned as after a failing first pass, not drawn as the whole.
      if (rc != -1) {
        count = 0;
        for (uint32_t j = 0; j < x->allocated; ++j) x->points[j].flags = 0;
      }
      break;
    }
    if (!(t > w->list_start && t < w->list_stop)) continue;
    const double v = value_of(s.value);
    if (count > 0 && std::fabs(v - previous) < band) continue;
    if (count >= limit) {
      // More points than the index holds: the caller falls back to a time index.
      count = 0;
      for (uint32_t j = 0; j < x->allocated; ++j) x->points[j].flags = 0;
      break;
    }
    x->points[count].value = t;
    x->points[count].flags = static_cast<uint8_t>((x->points[count].flags & ~0x05) | 0x02);
    previous = v;
    ++count;
  }
  free(block);
  x->count = static_cast<uint32_t>(count);
  for (int j = count; j <= max_count && j < static_cast<int>(x->allocated); ++j)
    x->points[j].flags &= static_cast<uint8_t>(~0x07);
  w->returned = 0;
  return x->count;
}
