// Period averaging of tracks: averages per clock period from the values retrieved for the
// window and, for a historised point, from extra history reads for the parts of the first and
// last periods outside the window; the step curve at the time index's points.
#include "trend/common/avg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gui/events.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "trend/common/trendsave.h"
#include "trend/engine/dbhistory.h"
#include "trend/engine/trendretrieve.h"

namespace {

constexpr int kStatAverage = 1;         // the read info's time-weighted average per sample
constexpr int kTooManyPeriods = 26270;  // "... %s period boundaries ..."

// A text told as the trend tells its errors, once the drawing under way is done (calc_avg runs
// inside it).
std::string& untold() {
  static std::string text;
  return text;
}
int tell_untold(void*, unsigned) {
  const std::string text = untold();
  untold().clear();
  if (!text.empty()) {
    snprintf(PW_err_msg, sizeof PW_err_msg, "%s", text.c_str());
    tell_trend_error(TrendWidget);
  }
  return Pt_END;
}
void tell_later(const char* text) {
  const bool pending = !untold().empty();
  untold() = text;
  if (!pending) PtAppAddTimer(1, 0, tell_untold, nullptr);
}

GraphRec* graph_of(const TrakRec* t) {
  if (!Trnd_ptr || !Trnd_ptr->plot || t->graph < 0 || t->graph >= TREND_MAX_GRAPHS) return nullptr;
  return Trnd_ptr->plot->graphs[t->graph];
}

const DbInfo* slot_dbinfo(int slot) {
  return Trnd_ptr && slot > 0 && slot <= TREND_SLOTS ? Trnd_ptr->dbinfos[slot - 1] : nullptr;
}

// The history arrays of avg_add_hist, made on first use and kept.
struct HistState {
  ReadElement values[READ_STATISTICS][TREND_POINTS];
  ReadElement times[READ_STATISTICS][TREND_POINTS];
  ReadElement index_points[TREND_POINTS];
  DbndxInfo index;
  RtrvParams window;
  ReadInfo read;
};
HistState* hist_state = nullptr;

// History points for the part span of the window's count points over its length.
int hist_points(int count, long part, long length) {
  const long n = length > 0 ? long(double(count) * double(part) / double(length)) : 1;
  return int(std::clamp(n, 1L, long(TREND_POINTS)));
}

// old averaged over covered seconds, merged with add over added seconds.
float merged(float old, int32_t covered, double add, long added) {
  const double total = double(covered) + double(added);
  return total > 0 ? float((covered * double(old) + added * add) / total) : float(add);
}

// What the averages of read at code are of (padding zeroed: the sources are compared whole).
AvgSource source_of(const ReadInfo* read, const DbInfo* db, int code) {
  AvgSource s;
  memset(&s, 0, sizeof s);
  memcpy(s.server, read->server, sizeof s.server);
  if (db) {
    static_assert(sizeof s.group == sizeof db->group && sizeof s.record == sizeof db->record);
    memcpy(s.group, db->group, sizeof s.group);
    memcpy(s.record, db->record, sizeof s.record);
  }
  s.db_index = read->db_index;
  s.rec_type = read->rec_type;
  s.subindex = read->subindex;
  s.code = uint8_t(code);
  return s;
}

}  // namespace

AvgInfo* new_avg_info() {
  auto* a = static_cast<AvgInfo*>(calloc(1, sizeof(AvgInfo)));
  if (!a) Qvmemfail("calc_avg()");
  a->saved_style = -1;
  a->values.flags = 0x01;
  a->values.allocated = TREND_POINTS;
  a->values.array = a->value_points;
  a->current = a->pixels[0];
  a->previous = a->pixels[1];
  return a;
}

void free_avg_info(AvgInfo** info) {
  if (!info || !*info) return;
  free(*info);
  *info = nullptr;
}

double average(const DbndxInfo* x, const ReadArray* v, double from, double to, int start,
               int* pos) {
  if (!x || !x->points || !v || !v->array) {
    if (pos) *pos = std::max(start, 0);
    return 0;
  }
  const int n = int(std::min(x->count, v->filled));
  // The index is in time order: the first point after from by halving.
  int j = std::max(start, 0), hi = n;
  while (j < hi) {
    const int mid = j + (hi - j) / 2;
    if (x->points[mid].value <= from) j = mid + 1;
    else hi = mid;
  }
  double sum = 0;
  int used = 0;
  for (; j < n && x->points[j].value <= to; ++j, ++used) sum += v->array[j].value;
  if (pos) *pos = j;
  if (used) return sum / used;
  // Nothing in range: the point just before it.
  int before = j - 1;
  while (before >= 0 && before < n && x->points[before].value > from) --before;
  return before >= 0 && before < n ? v->array[before].value : 0;
}

double avg_add_hist(ReadInfo* read, int npoints, double from, double to, int* error) {
  if (error) *error = 0;
  if (!read) {
    if (error) *error = 1;
    return 0;
  }
  if (!hist_state) {
    hist_state = static_cast<HistState*>(calloc(1, sizeof(HistState)));
    if (!hist_state) Qvmemfail("calc_avg()");
  }
  HistState& h = *hist_state;
  const int n = std::clamp(npoints, 1, TREND_POINTS);
  // The private read info: the field's, on the module's arrays, time index and window.
  h.read = *read;
  h.read.flags1 &= uint8_t(~RDI_OWN_DBNDX);
  h.read.flags2 &= uint8_t(~RDI_OWN_RTRV);
  h.read.previous.flags &= uint8_t(~READ_SAMPLE_OWNS_TEXT);
  for (ReadSample& s : h.read.last_out) s.flags &= uint8_t(~READ_SAMPLE_OWNS_TEXT);
  for (int k = 0; k < READ_STATISTICS; ++k) {
    h.read.values[k] = ReadArray{0, {}, 0, 0, 0, TREND_POINTS, h.values[k]};
    h.read.times[k] = ReadArray{0, {}, 0, 0, 0, TREND_POINTS, h.times[k]};
  }
  h.read.statistics_mask = READ_SAMPLED | READ_AVERAGE | READ_MINIMUM | READ_MAXIMUM;
  h.index = DbndxInfo{};
  h.index.rec_type = 5;
  h.index.points = h.index_points;
  h.index.allocated = TREND_POINTS;
  h.index.count = uint32_t(n);
  const double step = std::trunc((to - from) / n);
  // Each point at the end of its part: its average is that part's. (A point at the start holds
  // the value at the start alone: one point gave the period's first value for its average.)
  for (int k = 0; k < n; ++k)
    h.index_points[k] = ReadElement{from + step * (k + 1), nullptr, 0x02, 0, {}};
  h.window = RtrvParams{};
  h.window.flags = uint8_t((read->rtrv ? read->rtrv->flags : 0) | 0x03);
  h.window.window_start = h.window.list_start = from;
  h.window.window_stop = h.window.list_stop = to;
  h.window.span = read->rtrv ? read->rtrv->span : to - from;
  h.window.max_points = uint32_t(n);
  h.read.dbndx = &h.index;
  h.read.rtrv = &h.window;
  const int got = read_ZRdata(&h.read, &h.index, &h.window, TREND_POINTS, 0);
  const int count = std::min<int>(got, int(h.read.values[kStatAverage].filled));
  if (got <= 0 || count <= 0) {
    printf("read_ZRdata failed\n");
    if (error) *error = 1;
    return read->default_value;
  }
  double sum = 0;
  for (int k = 0; k < count; ++k) sum += h.values[kStatAverage][k].value;
  return sum / count;
}

int point2pix_arrays(GraphRec* g, TrakRec* t, DbndxInfo* x, AvgInfo* a) {
  if (!g || !t || !x || !a) return 0;
  std::swap(a->current, a->previous);
  a->prev_count = a->count;
  a->count = 0;
  const int h = t->half == 1 ? 1 : 0;
  QvField** fields = Trnd_ptr ? Trnd_ptr->fields : nullptr;
  const QvField* fi = g->xy[h] ? trend_slot_field(fields, g->slots[h][1]) : nullptr;
  const QvField* f0 = trend_slot_field(fields, t->slots[0]);
  // Against a field in an X-Y half, else the point numbers (the index's times are the bound).
  const ReadElement* iv = x->points;
  if (fi && fi->readinfo && fi->readinfo->values[0].array) iv = fi->readinfo->values[0].array;
  const int n = int(std::min<uint32_t>({x->count, a->values.filled, uint32_t(TREND_POINTS)}));
  a->count = uint32_t(trak_pixel_points(t, fi != nullptr, iv, fi, a->values.array, f0, n,
                                        g->points_per_pixel[h], a->current));
  return int(a->count);
}

int calc_avg(ReadInfo* read, DbndxInfo* x, void** out, TrakRec* t) {
  if (!t || !t->averaging) return -1;
  AvgInfo* a = static_cast<AvgInfo*>(t->averaging);
  GraphRec* g = graph_of(t);
  if (!read) {
    if (t->slots[0] <= 0 || !Trnd_ptr || t->slots[0] > TREND_SLOTS) return -1;
    read = Trnd_ptr->readinfos[t->slots[0] - 1];
    if (!read) return -1;
  }
  if (!x) {
    x = g ? g->dbndx[t->half == 1 ? 1 : 0] : nullptr;
    if (!x) return -1;
  }
  if (out) *out = a;
  const int code = (a->flags & AVG_CODE_MASK) >> 1;
  if (code == 0) return 0;
  const int count = int(std::min<uint32_t>(x->count, TREND_POINTS));
  if (count <= 0 || !x->points) return 0;
  const long T0 = long(std::trunc(x->points[0].value));
  const long T1 = long(std::trunc(x->points[count - 1].value));
  const DbInfo* db = slot_dbinfo(t->slots[0]);
  // The averages held build on only while they are of the same point at the same period: a
  // track moved to another point (or another period) over the same window starts again.
  const AvgSource source = source_of(read, db, code);
  const bool same_source = memcmp(&source, &a->source, sizeof source) == 0;

  // Mode: full, or incremental while the window only scrolled.
  bool full;
  // Whether a window too long was told outlives the computation's own flags: it is told once.
  constexpr uint8_t kKept = 0x0F | AVG_TOLD_TOO_LONG;
  if (a->flags & AVG_SET_PERIOD) {
    // Averaging asked anew: a window too long is told again.
    a->flags &= 0x0F;
    a->period = avg_period_of(code);
    if (!a->period) return -1;
    a->flags &= uint8_t(~AVG_SET_PERIOD);
    full = true;
  } else {
    if (!a->period || !same_source) a->period = avg_period_of(code);
    if (!a->period) return -1;
    // Only a window moved forward (or not at all) builds on the stored averages: moved back,
    // they belong to later periods than the ones now in the window.
    full = !(same_source && T1 - a->t1 == T0 - a->t0 && T1 >= a->t1 && T0 < a->t1 &&
             T1 > a->t0 && (a->flags & AVG_COMPUTED));
    if (full) a->flags &= kKept;
  }
  const long P = a->period;
  const ReadArray* v = &read->values[kStatAverage];
  const bool historised = db && (db->status & 0x02);

  // Boundaries.
  const long K = P * (T1 / P);
  long L = -1, M = 0;
  if (T0 < K) {
    L = P * (T0 / P + 1);
    M = (K - L) / P + 1;
  }
  // The block holds the averages of at most AVG_PERIODS - 1 boundaries.
  if (M >= AVG_PERIODS) {
    // The averages held are another window's: drawn over this one's axis they would pass for
    // its own. They are dropped (the line drawn is erased) and the next window computes anew.
    std::swap(a->current, a->previous);
    a->prev_count = a->count;
    a->count = 0;
    a->values.filled = 0;
    a->flags &= uint8_t(~AVG_COMPUTED);
    char n[24];
    snprintf(n, sizeof n, "%ld", M);
    QvSetErrMsg(kTooManyPeriods, n);
    if (!(a->flags & AVG_TOLD_TOO_LONG)) {
      a->flags |= AVG_TOLD_TOO_LONG;
      tell_later(PW_err_msg);
    } else if (Monitor) {
      QvConsoleMsg(nullptr);
    }
    return -1;
  }
  a->flags &= uint8_t(~AVG_TOLD_TOO_LONG);
  const long prevL = a->first_bound, prevM = a->bounds, prevK = a->current_start;
  const long prevT1 = a->t1;
  const bool prev_whole = a->flags & AVG_FIRST_WHOLE;
  // Periods the first boundary moved by: the stored averages move down by as many, whether or
  // not the first period's average covered its whole period.
  const long S = L > 0 && prevL > 0 ? std::labs(L - prevL) / P : 0;
  const long span = T1 - T0;

  // The first period: the part of the window before L.
  float first = a->first_avg;
  bool whole = false, complete_first = false;
  int pos = 0;
  // Offline, a period that ended before the present's is completed from its history up to its
  // end: its average then already holds the samples a forward scroll brings into the window.
  const bool completed =
      !OnlineOperation && historised && P * long(trend_now() / double(P)) >= K + P;
  // A first period that was the current one is read from history as a full computation reads
  // it: its average held only what the window showed, or (completed) the history after it.
  const bool current_now_first = L > prevL && S > 0 && S >= prevM;
  if (L <= 0) {
    a->flags &= uint8_t(~AVG_FIRST_HIST);
  } else if (L < prevL || !prev_whole || full || (historised && current_now_first)) {
    int err = 1;
    // The whole period is read, at the window's resolution over the period: the same average
    // whatever part of it the window shows, as a later scroll keeps it.
    if (historised)
      first = float(avg_add_hist(read, hist_points(count, P, span), double(L - P), double(L),
                                 &err));
    if (err) {
      // The period's history not read (or none): the values retrieved stand for it, as for a
      // point without history, not the read's default value; not being a whole period's, it
      // is read again at the next computation.
      first = float(average(x, v, double(T0), double(L), 0, &pos));
      a->flags &= uint8_t(~AVG_FIRST_HIST);
    } else {
      a->flags |= AVG_FIRST_HIST;
      whole = true;
    }
  } else if (L > prevL && S > 0) {
    if (S < prevM) {
      first = a->avgs[S];
    } else {
      first = a->current_avg;
      complete_first = true;
    }
    whole = true;
  } else {
    whole = true;
  }

  // Full periods 1 .. M-1.
  long from_period = 1;
  if (!full) {
    const long moved = std::max(0L, prevM - S - 1);
    if (moved > 0) memmove(&a->avgs[1], &a->avgs[S + 1], size_t(moved) * sizeof(float));
    from_period = moved + 1;
  }
  for (long i = from_period; i < M; ++i)
    a->avgs[i] = float(average(x, v, double(L + (i - 1) * P), double(L + i * P), pos, &pos));

  // The current period.
  float current = a->current_avg;
  int32_t covered = a->covered;
  if (full || completed) {
    // A completed period is computed whole each time, never merged with the samples added:
    // they are in its history part already.
    int err = 1;
    if (K <= T0 && historised)
      current = float(avg_add_hist(read, hist_points(count, T1 - K, span), double(K), double(T1),
                                   &err));
    // Without its history the current period is the values retrieved, as the first period.
    if (err) current = float(average(x, v, double(K), double(T1), 0, nullptr));
    covered = int32_t(T1 - K);
    if (completed) {
      const long r = K + P - T1;
      if (r > 0) {
        int err = 0;
        const double rest = avg_add_hist(read, hist_points(count, r, span), double(T1),
                                         double(K + P), &err);
        if (!err) current = float((1 - double(r) / P) * current + double(r) / P * rest);
      }
    }
  } else if (K == prevK) {
    const double added = average(x, v, double(prevT1), double(T1), 0, nullptr);
    current = merged(current, covered, added, T1 - prevT1);
    covered += int32_t(T1 - prevT1);
  } else {
    if (complete_first) {
      const double added = average(x, v, double(prevT1), double(L), 0, nullptr);
      first = merged(first, covered, added, L - prevT1);
    }
    const long start = std::max(K, T0);
    current = float(average(x, v, double(start), double(T1), 0, nullptr));
    covered = int32_t(T1 - start);
  }

  // Bookkeeping.
  a->source = source;
  a->t0 = int32_t(T0);
  a->t1 = int32_t(T1);
  a->current_start = int32_t(K);
  a->first_bound = int32_t(L);
  a->bounds = int32_t(M);
  a->covered = covered;
  a->first_avg = first;
  a->current_avg = current;
  a->flags = uint8_t((a->flags & ~AVG_FIRST_WHOLE) | (whole ? AVG_FIRST_WHOLE : 0) | AVG_COMPUTED);
  a->avgs[0] = first;
  a->avgs[M] = current;

  // The step curve: each index point the average of its period.
  int j = 0;
  if (L > 0)
    for (; j < count && x->points[j].value < double(L); ++j) a->value_points[j].value = a->avgs[0];
  for (long p = 1; p <= M; ++p) {
    const double end = double(L + p * P);
    for (; j < count && (p == M || x->points[j].value < end); ++j)
      a->value_points[j].value = a->avgs[p];
  }
  if (M == 0)
    for (; j < count; ++j) a->value_points[j].value = a->avgs[0];
  for (int k = 0; k < j; ++k) a->value_points[k].flags = 0x01;
  a->values.filled = uint32_t(j);

  // A recomputation starts the pixel points afresh. They are rebuilt whether or not an earlier
  // call this pass already did (the engine calls this while building and again before drawing).
  if (t->state & TRS_AVERAGES_PENDING) {
    a->count = a->prev_count = 0;
    point2pix_arrays(g, t, x, a);
    t->state &= uint8_t(~0x40);
  }
  return 0;
}
