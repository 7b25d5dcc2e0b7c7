// The online update: each tick slides every graph half to the present and redraws what changed.
#include "trend/engine/trendonline.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/codepage.h"
#include "platform/gui/draw.h"
#include "toolkit/qvmsg.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/dbhistory.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendretrieve.h"

namespace {

// Moves the first count elements of a by n places towards the end (mode 2) or the front
// (mode 1); the elements pushed out lose their texts, the places opened are cleared.
void shift(ReadElement* a, int count, int n, int mode) {
  if (!a || n <= 0 || n > count) return;
  const size_t keep = size_t(count - n) * sizeof(ReadElement);
  if (mode == ONLINE_INSERTED) {
    for (int i = count - n; i < count; ++i) free(a[i].text);
    memmove(a + n, a, keep);
    memset(a, 0, size_t(n) * sizeof(ReadElement));
  } else {
    for (int i = 0; i < n; ++i) free(a[i].text);
    memmove(a, a + n, keep);
    memset(a + count - n, 0, size_t(n) * sizeof(ReadElement));
  }
}

// A statistic's times move with its values: a value keeps the moment it was taken at.
void shift_times(ReadArray& times, int count, int n, int mode) {
  if (!times.array) return;
  shift(times.array, std::min(count, static_cast<int>(times.allocated)), n, mode);
}

bool is_clock(const QvField* f, const ReadInfo* r) {
  return (f && f->rec_type == CLOCK_REC_TYPE) || (r && (r->flags0 & 0x20));
}

// The current value of a slot's record, found by its names: the index kept from the set-up
// may since belong to another record. The text of a text record goes into its DbInfo's
// buffer. 0, or -1 with the reason in PW_err_msg.
int current_value(DbInfo* db, ReadInfo* r, double now, double* value, const char** text,
                  double* stamp) {
  *stamp = 0;
  int rc;
  if (!db->record[0]) db->db_index = r->db_index;
  if (r->rec_type == 3) {
    if (!db->cur_text) {
      db->cur_text = static_cast<char*>(calloc(1, DB_INFO_TEXT_COPY));
      if (!db->cur_text) {
        QvSetErrMsg(25004);
        return -1;
      }
    }
    rc = get_ZarnDBValByName(db, 3, r->subindex, stamp, db->cur_text);
    *text = db->cur_text;
    *value = 0;
  } else {
    rc = get_ZarnDBValByName(db, r->rec_type, r->subindex, stamp, &db->cur_value);
    *value = db->cur_value;
    *text = nullptr;
  }
  if (rc == -1) {
    // The point shows no value while it cannot be read (deleted, or the server away). A text
    // point keeps its buffer, emptied: its field shows the text from there.
    if (r->rec_type == 3 && db->cur_text) {
      db->cur_text[0] = '\0';
      db->cur_valid = 0;
    } else {
      update_dbinfo_cur_val(db, nullptr);
    }
    *text = nullptr;
    *value = db->cur_value;
    return -1;
  }
  db->cur_valid |= 1;
  r->db_index = db->db_index;
  if (*stamp <= 0) *stamp = now;
  return 0;
}

// The entries first..last of a statistic's values (and their times) have no sample: they
// are drawn as a gap.
void mark_missing(ReadInfo* r, int st, int first, int last) {
  ReadArray& a = r->values[st];
  ReadArray& tm = r->times[st];
  for (int j = std::max(first, 0); j <= last; ++j) {
    if (a.array && uint32_t(j) < a.allocated) {
      ReadElement& e = a.array[j];
      free(e.text);
      e.text = nullptr;
      e.value = r->default_value;
      e.flags &= static_cast<uint8_t>(~0x03);
    }
    if (tm.array && uint32_t(j) < tm.allocated) tm.array[j].flags &= static_cast<uint8_t>(~0x01);
  }
}

// The first failure of a tick is the one told; the tick goes on with the other fields.
struct Failure {
  bool failed = false;
  char text[sizeof PW_err_msg] = "";
  void note() {
    if (failed) return;
    failed = true;
    snprintf(text, sizeof text, "%s", PW_err_msg);
  }
};

struct Half {
  GraphRec* g;
  int h;
  DbndxInfo* x;
  int count;    // index points
  int n = 0;    // steps shifted
  int point = 0;
  int16_t mode = ONLINE_NONE;
};

// Moves the window to end now, its length kept.
void follow_clock(RtrvParams* w, double now) {
  if (!w) return;
  const double span = w->window_stop - w->window_start;
  w->window_stop = w->list_stop = now;
  w->window_start = w->list_start = now - span;
}

// Step 3: the shift of the half's index; false when the half is to be read again.
bool shift_index(Half& s, double now) {
  DbndxInfo* x = s.x;
  const double step = s.g->sample_step[s.h];
  const int P = s.count;
  const double t0 = x->points[0].value, t1 = x->points[P - 1].value;
  // The steps passed are counted in doubles first: a long pause over a small step (or a time
  // that is no number) counts more steps than an int holds, and the index is then read again.
  if (t0 > now) {
    const double steps = (t0 - now) / step;
    s.point = 0;
    if (!(steps < P + 1.0)) return false;
    s.n = static_cast<int>(steps);
    if (s.n > 0) {
      const int k = std::min<int>(s.n, static_cast<int>(x->allocated));
      shift(x->points, P, k, ONLINE_INSERTED);
      for (int i = 0; i < k; ++i) {
        x->points[i].value = t0 - (k - i) * step;
        x->points[i].flags |= 0x02;
      }
      s.mode = ONLINE_INSERTED;
    }
  } else if (now <= t1) {
    s.n = 0;
    s.point = static_cast<int>(std::min((now - t0) / step, P - 1.0));
  } else {
    const double steps = (now - t1) / step;
    s.point = P - 1;
    if (!(steps < P + 1.0)) return false;
    s.n = static_cast<int>(steps);
    if (s.n > 0) {
      shift(x->points, P, s.n, ONLINE_APPENDED);
      for (int i = 0; i < s.n; ++i) {
        x->points[P - s.n + i].value = t1 + (i + 1) * step;
        x->points[P - s.n + i].flags |= 0x02;
      }
      s.mode = ONLINE_APPENDED;
    }
  }
  follow_clock(s.g->rtrv[s.h], now);
  return true;
}

// Step 5: the independent field's value into its first array.
void independent_value(Half& s, double now, QvField** fields, ReadInfo** reads, DbInfo** dbs,
                       Failure& failure) {
  const int slot = s.g->slots[s.h][1];
  QvField* f = trend_slot_field(fields, slot);
  ReadInfo* r = slot > 0 && slot <= TREND_SLOTS && reads ? reads[slot - 1] : nullptr;
  DbInfo* db = slot > 0 && slot <= TREND_SLOTS && dbs ? dbs[slot - 1] : nullptr;
  if (!f || !r) return;
  double value = 0;
  bool missing = false;
  if (is_clock(f, r)) {
    value = s.x->points[std::min(s.point, s.count - 1)].value;
  } else {
    if (!db) return;
    const char* text;
    double stamp;
    // A value that cannot be read still takes its steps, as missing samples.
    if (current_value(db, r, now, &value, &text, &stamp) < 0) {
      failure.note();
      missing = true;
    }
  }
  ReadArray& a = r->values[0];
  // A written entry holds a sample, or none when the value could not be read.
  auto put = [&](int i) {
    a.array[i].value = missing ? r->default_value : value;
    if (missing)
      a.array[i].flags &= static_cast<uint8_t>(~0x03);
    else
      a.array[i].flags |= 0x01;
  };
  if (a.array) {
    if (a.filled == 0 && uint32_t(s.count) <= a.allocated) a.filled = uint32_t(s.count);
    const int count = static_cast<int>(a.filled), n = s.n;
    if (s.mode == ONLINE_NONE || n == 0) {
      if (s.point < count) put(s.point);
    } else if (count < n) {
      put(0);
    } else if (s.mode == ONLINE_INSERTED) {
      shift(a.array, count, n, s.mode);
      shift_times(r->times[0], count, n, s.mode);
      for (int i = 0; i < n; ++i) put(i);
      if (!missing) {
        a.array[0].flags |= 0x02;
        if (n < count && a.array[n].value != value) a.array[n].flags |= 0x02;
      }
    } else {
      shift(a.array, count, n, s.mode);
      shift_times(r->times[0], count, n, s.mode);
      for (int i = count - n; i < count; ++i) put(i);
      if (!missing && count - n > 0 && a.array[count - n - 1].value != value)
        a.array[count - n].flags |= 0x02;
    }
  }
  if (missing) return;
  r->data_min = std::min(r->data_min, value);
  r->data_max = std::max(r->data_max, value);
}

// The value-axis length of a track's half.
uint16_t value_length(const GraphRec* g, const TrakRec* t) {
  const PhArea_t& d = g->data[t->half == 1 ? 1 : 0];
  return t->orientation == 0 ? d.size.h : d.size.w;
}

AxisRec* track_axis(GraphRec* g, const TrakRec* t) {
  return t->axis > 0 && t->axis <= GRAPH_AXES ? g->axes[t->axis - 1] : nullptr;
}

ScalingInfo* track_scaling(GraphRec* g, TrakRec* t) {
  AxisRec* a = track_axis(g, t);
  return a && (a->flags & AX_COMMON) ? &a->scaling : &t->dependent;
}

// The limit lines of the tracks drawn against scale s taken away where they stand: a new scale
// moves them, and the tick draws the data area again only under the tracks and the grid, so an
// old line would stay at its stale height. Only erased here; the tick draws them again.
void erase_alarm_lines(GraphRec* g, const ScalingInfo* s) {
  if (!trend_hooks.draw_alms) return;
  for (int h = 0; h < 2; ++h) {
    std::vector<TrakRec*> shown;
    for (TrakRec* o : g->tracks)
      if (o && o->half == h && (o->state & TRS_ALARM_LINES) && track_scaling(g, o) == s) {
        o->state = static_cast<uint8_t>((o->state | TRS_ERASE_ALARM_LINES) & ~TRS_ALARM_LINES);
        shown.push_back(o);
      }
    if (shown.empty()) continue;
    trend_hooks.draw_alms(g, h);
    for (TrakRec* o : shown) o->state |= TRS_ALARM_LINES;
  }
}

// Step 6.4: the track's scale grown or fitted again when its values ask for it.
void rescale(GraphRec* g, TrakRec* t, int point, QvField** fields, ReadInfo** reads) {
  ScalingInfo* s = track_scaling(g, t);
  if (s->method == 0 || !t->slots[0]) return;
  QvField* f = trend_slot_field(fields, t->slots[0]);
  ReadInfo* r = reads ? reads[t->slots[0] - 1] : nullptr;
  if (!f || !r) return;
  bool refit = true;
  if ((r->flags0 & 0x02) && r->rec_type != 3) {
    refit = false;
    int first = -1;
    for (int k = 0; k < READ_STATISTICS && !refit; ++k) {
      const ReadArray& a = r->values[k];
      if (!(r->statistics_mask & type_flag_array[k]) || !a.array) continue;
      if (first < 0) first = k;
      // A step without a sample (its value could not be read) does not leave the scale.
      if (point < 0 || uint32_t(point) >= a.filled || !(a.array[point].flags & 0x01)) continue;
      const double v = a.array[point].value;
      if (v < s->eff_min) {
        r->data_min = v;
        refit = true;
      } else if (v > s->eff_max) {
        r->data_max = v;
        refit = true;
      }
    }
    if (!refit && first >= 0 && t->online_count >= int(r->values[first].filled) / 2) {
      t->online_count = 0;
      // Only samples read count: a step without one holds a filler, drawn as a gap.
      bool any = s->flags & SCL_COMPUTED;
      double lo = any ? s->eff_min : 0, hi = any ? s->eff_max : 0;
      auto widen = [&](const ReadInfo* ri) {
        for (int k = 0; k < READ_STATISTICS; ++k) {
          const ReadArray& a = ri->values[k];
          if (!(ri->statistics_mask & type_flag_array[k]) || !a.array) continue;
          for (uint32_t j = 0; j < a.filled; ++j) {
            if (!(a.array[j].flags & 0x01)) continue;
            const double v = a.array[j].value;
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
          }
        }
      };
      widen(r);
      // A common axis is fitted to the values of every track on it: the others' counters need
      // not reach half a window in the same tick.
      AxisRec* common = track_axis(g, t);
      if (common && (common->flags & AX_COMMON) && s == &common->scaling)
        for (TrakRec* other : g->tracks)
          if (other && other != t && other->slots[0] && track_axis(g, other) == common &&
              other->slots[0] != t->slots[0])
            if (const ReadInfo* ro = reads[other->slots[0] - 1]; ro && (ro->flags0 & 0x02))
              widen(ro);
      if (any) {
        r->data_min = lo;
        r->data_max = hi;
        refit = true;
      }
    }
  }
  if (!refit) return;
  AxisRec* a = track_axis(g, t);
  erase_alarm_lines(g, s);
  set_scale_min_max(s, f, r->data_min, r->data_max, 0, f->precision,
                    static_cast<int16_t>(a ? a->major : 1), value_length(g, t));
  recalc_alm2pix();
  if (a) {
    const long colour = (a->flags & AX_TRACK_COLOURS) ? long(t->colour) : -1;
    draw_axis_scale_values(a, &g->outer, f, colour, long(g->background));
  }
}

// Step 6.2: the slots' current values into their arrays.
void slot_values(Half& s, TrakRec* t, double now, ReadInfo** reads, DbInfo** dbs,
                 Failure& failure) {
  for (int k = 0; k < 4; ++k) {
    const int slot = t->slots[k];
    ReadInfo* r = slot > 0 && slot <= TREND_SLOTS && reads ? reads[slot - 1] : nullptr;
    DbInfo* db = slot > 0 && slot <= TREND_SLOTS && dbs ? dbs[slot - 1] : nullptr;
    if (!r || !db) {
      if (k == 0) break;
      continue;
    }
    double value, stamp;
    const char* text;
    // A field whose value cannot be read keeps its place in the steps with missing samples;
    // the other fields of the tick go on.
    const bool missing = current_value(db, r, now, &value, &text, &stamp) < 0;
    if (missing) failure.note();
    int point = s.point, n = s.n, mode = s.mode;
    for (int st = 0; st < READ_STATISTICS; ++st) {
      if (!(r->statistics_mask & type_flag_array[st])) continue;
      ReadArray& a = r->values[st];
      ReadSample& last = r->last_out[st];
      if (!a.array) continue;
      if (point == 0 || uint32_t(point - 1) >= a.filled) {
        last.flags = 0;
      } else if (r->rec_type == 3) {
        if (last.flags & READ_SAMPLE_OWNS_TEXT) free(last.text);
        const char* before = a.array[point - 1].text;
        last.text = before ? strdup(before) : nullptr;
        last.flags = static_cast<uint8_t>(0x02 | (last.text ? READ_SAMPLE_OWNS_TEXT : 0));
      } else {
        last.value = a.array[point - 1].value;
        last.flags |= 0x02;
      }
      if (a.filled == 0 && uint32_t(s.count) <= a.allocated) a.filled = uint32_t(s.count);
      if (int(a.filled) < n) {
        point = n = mode = 0;
      } else if (mode != ONLINE_NONE) {
        shift(a.array, static_cast<int>(a.filled), n, mode);
        shift_times(r->times[st], static_cast<int>(a.filled), n, mode);
      }
    }
    int first = point, last = point;
    if (mode == ONLINE_INSERTED) {
      first = 0;
      last = n - 1;
    } else if (mode == ONLINE_APPENDED) {
      first = s.count - n;
      last = s.count - 1;
    }
    if (missing) {
      for (int st = 0; st < READ_STATISTICS; ++st)
        if (r->statistics_mask & type_flag_array[st]) mark_missing(r, st, first, last);
      continue;
    }
    qv_value_statistics(r->statistics_mask, r, r->rec_type == 3 ? r->default_value : value, stamp,
                        mode != ONLINE_NONE);
    // Storing a new point starts a field's data range afresh at its value; online the range
    // stays the window's, widened by the new value.
    const double lo = r->data_min, hi = r->data_max;
    for (int j = first; j <= last; ++j) {
      int fresh = mode != ONLINE_NONE;
      write_to_read_data_arrays(r, text, 0, j, &fresh);
    }
    r->data_min = std::min(lo, r->data_min);
    r->data_max = std::max(hi, r->data_max);
  }
}

void draw_track_set(GraphRec* g, int h, int16_t mode) {
  const long bg = long(g->data_background);
  if (mode == ONLINE_NONE) {
    const uint8_t averaging = TRS_AVERAGING | TRS_AVERAGES_PENDING;
    for (TrakRec* t : g->tracks)
      if (t && t->half == h && (t->state & averaging) == averaging) erase_trak(t, 1, bg, nullptr, 0);
    trend_hooks.draw_alms(g, h);
    for (TrakRec* t : g->tracks) {
      if (!t || t->half != h) continue;
      if ((t->state & TRS_VISIBLE) && (t->state & TRS_AVERAGES_PENDING)) {
        draw_graph_grid(g, h);
        draw_trak(t, 1, 0, bg, nullptr, 0);
        t->state &= static_cast<uint8_t>(~TRS_AVERAGES_PENDING);
      }
      t->state |= TRS_UPDATED;
    }
  } else {
    for (TrakRec* t : g->tracks)
      if (t && t->half == h) erase_trak(t, 1, bg, nullptr, 0);
    draw_graph_grid(g, h);
    trend_hooks.draw_alms(g, h);
    for (TrakRec* t : g->tracks) {
      if (!t || t->half != h) continue;
      if (t->state & TRS_VISIBLE) draw_trak(t, 1, 0, bg, nullptr, 0);
      t->state |= TRS_UPDATED;
    }
  }
  PgFlush();
}

// Step 8: the time axis follows the window; the legends show the newest values.
void time_axis_and_legends(GraphRec* g, int h, QvField** fields) {
  const int slot = g->slots[h][1];
  QvField* f = trend_slot_field(fields, slot);
  const int an = g->axis_num[h][1];
  AxisRec* a = an > 0 && an <= GRAPH_AXES ? g->axes[an - 1] : nullptr;
  ScalingInfo* s = &g->scaling[h][1];
  if (!g->xy[h] && f && is_clock(f, f->readinfo) && a && (a->flags & 3) == 1 && s->method &&
      g->rtrv[h]) {
    const PhArea_t& d = g->data[h];
    set_scale_min_max(s, f, g->rtrv[h]->list_start, g->rtrv[h]->list_stop, 1, f->precision,
                      static_cast<int16_t>(a->major), g->orientation == 0 ? d.size.w : d.size.h);
    draw_axis_scale_values(a, &g->outer, f, -1, long(g->background));
  }
  draw_independant_legends(g, h, fields, nullptr, nullptr, long(g->background), 1);
  for (TrakRec* t : g->tracks)
    if (t && t->half == h)
      if (QvField* tf = trend_slot_field(fields, t->slots[0]))
        draw_trak_legend(t, tf, nullptr, long(g->background), 1);
  PgFlush();
}

}  // namespace

int16_t realtime_trak_data_update(DbndxInfo*, QvField** fields, ReadInfo** reads, DbInfo** dbs) {
  if (!Plt_ptr) {
    QvSetErrMsg(26102);
    return -1;
  }
  if (TrendRid) PgSetRegion(TrendRid);
  const double now = trend_now();
  int16_t result = ONLINE_NONE;
  Failure failure;
  // The indexes moved in this tick, each with the steps it moved or whether it was read again.
  struct Moved {
    DbndxInfo* x;
    GraphRec* g;
    int n, point;
    int16_t mode;
    bool reread;
    int independent;  // the independent field slot moved with it
  };
  constexpr int kMaxMoved = TREND_MAX_GRAPHS * 2;
  Moved moved[kMaxMoved];
  int nmoved = 0;
  for (GraphRec* g : Plt_ptr->graphs) {
    if (!g) continue;
    for (AxisRec* a : g->axes)
      if (a) a->scaling.flags &= static_cast<uint8_t>(~SCL_COMPUTED);
    for (TrakRec* t : g->tracks)
      if (t) t->dependent.flags &= static_cast<uint8_t>(~SCL_COMPUTED);
    bool reread = false;
    for (int h = 0; h < (g->format ? 2 : 1); ++h) {
      Half s{g, h, g->dbndx[h], 0};
      // A half without an index or a step has no point to write to: it is passed over whole.
      if (!s.x || !s.x->points || s.x->count == 0 || g->sample_step[h] <= 0) continue;
      s.count = static_cast<int>(std::min(s.x->count, s.x->allocated));
      // Halves on one index (the two halves of a graph on one window, graphs on the trend's
      // index) move by the steps the first of them moved it: the index has moved already. An
      // index read again for another graph has this graph read again on it as it stands.
      const Moved* before = nullptr;
      for (int i = 0; i < nmoved && !before; ++i)
        if (moved[i].x == s.x) before = &moved[i];
      bool shifted, independent = true;
      int16_t done = 0;
      if (!before) {
        shifted = shift_index(s, now);
        if (nmoved < kMaxMoved) moved[nmoved++] = Moved{s.x, g, s.n, s.point, s.mode, !shifted, g->slots[h][1]};
      } else if (!before->reread) {
        s.n = before->n;
        s.point = before->point;
        s.mode = before->mode;
        follow_clock(g->rtrv[h], now);
        shifted = true;
        // The independent field moved with the index is not moved again.
        independent = before->independent != g->slots[h][1];
      } else if (before->g == g) {
        shifted = shift_index(s, now);  // read with the graph: nothing to move
      } else {
        shifted = false;
        done = 1;
      }
      if (!shifted) {
        follow_clock(g->rtrv[h], now);
        if (!retrieve_graph_data(g, s.x, fields, reads, dbs, &done)) fputs(ConsoleText(PW_err_msg).c_str(), stdout);
        reread = true;
        result = ONLINE_REREAD;
        time_axis_and_legends(g, h, fields);
        continue;
      }
      if (independent) independent_value(s, now, fields, reads, dbs, failure);
      for (TrakRec* t : g->tracks) {
        if (!t || !(t->flags & TRK_IN_USE) || t->half != h) continue;
        if (InitOnlineOperation) {
          t->online_count = 0;
          InitOnlineOperation = 0;
        } else {
          t->online_count = static_cast<int16_t>(t->online_count + s.n);
        }
        if (s.mode != ONLINE_NONE)
          t->options |= 0x08;
        else
          t->options &= static_cast<uint8_t>(~0x08);
        slot_values(s, t, now, reads, dbs, failure);
        if (s.mode == ONLINE_NONE && !(t->state & TRS_AVERAGES_PENDING)) continue;
        rescale(g, t, s.point, fields, reads);
        create_trak_point_arrays(t, g->xy[h], s.x, g->slots[h][1], g->points_per_pixel[h], reads,
                                 fields, dbs, &g->scaling[h][1], track_scaling(g, t));
      }
      draw_track_set(g, h, s.mode);
      time_axis_and_legends(g, h, fields);
      result = s.mode;
    }
    if (reread) {
      draw_graph(g, fields, nullptr);
      for (TrakRec* t : g->tracks) {
        if (!t) continue;
        t->online_count = 0;
        if (t->state & TRS_VISIBLE) draw_trak(t, 1, 0, long(g->data_background), nullptr, 0);
      }
      PgFlush();
    }
  }
  if (failure.failed) {
    snprintf(PW_err_msg, sizeof PW_err_msg, "%s", failure.text);
    return -1;
  }
  return result;
}
