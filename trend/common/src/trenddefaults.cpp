// A new trend record, scalings from database settings, and values written back to records.
#include "trend/common/trenddefaults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/records.h"
#include "toolkit/qvconv.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmask.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvunits.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/dbhistory.h"
#include "trend/engine/plantevent.h"
#include "trend/engine/trendlayout.h"
#include "trend/engine/trendretrieve.h"

int set_trend_defaults(TrendRec** pp, int plot_type) {
  if (!pp) return 0;
  const bool made = *pp == nullptr;
  TrendRec* t = *pp;
  if (!t) {
    t = static_cast<TrendRec*>(calloc(1, sizeof(TrendRec)));
    if (!t) Qvmemfail("set_trend_defaults()");
  }
  t->count = TREND_SLOTS;
  t->driver_id = DB_id;
  DbSelectInfo select{};
  get_ZarnDBInfo(nullptr, &t->dbndx, nullptr, 11, 0, 0, &select);
  const bool time_window = select.data_is_index == 1;
  RtrvParams& w = t->rtrv;
  w = RtrvParams{};
  w.flags = static_cast<uint8_t>((time_window ? 0x01 : 0) | 0x04);
  if (time_window) {
    w.window_stop = std::floor(trend_now() / 1800) * 1800;
    w.window_start = w.window_stop - 1800;
  } else {
    w.window_start = t->dbndx.value164;
    w.window_stop = t->dbndx.value172;
  }
  w.span = w.window_stop - w.window_start;
  w.list_start = w.window_start;
  w.list_stop = w.window_stop;
  if (!set_plot_defaults(&t->plot, plot_type, 0, 0)) {
    if (made) free(t);
    return 0;
  }
  t->used = 0;
  PlotRec* p = t->plot;
  p->dbndx = &t->dbndx;
  p->rtrv = &t->rtrv;
  delete_data_structs(0, nullptr, t->fields, t->dbinfos, t->readinfos, TREND_SLOTS, TREND_POINTS);
  Trnd_ptr = t;
  for (int i = 0; i < p->ngraphs && i < TREND_MAX_GRAPHS; ++i) {
    GraphRec* g = p->graphs[i];
    if (!g) continue;
    for (int h = 0; h < 2; ++h) {
      if (h == 1 && g->format == 0) {
        if (g->own_dbndx[1]) free_dbndx_info(&g->dbndx[1]);
        if (g->own_rtrv[1]) free(g->rtrv[1]);
        g->dbndx[1] = nullptr;
        g->rtrv[1] = nullptr;
        g->own_dbndx[1] = g->own_rtrv[1] = 0;
        continue;
      }
      g->own_dbndx[h] = 1;
      if (!g->dbndx[h]) g->dbndx[h] = static_cast<DbndxInfo*>(calloc(1, sizeof(DbndxInfo)));
      g->own_rtrv[h] = 1;
      if (!g->rtrv[h]) g->rtrv[h] = static_cast<RtrvParams*>(calloc(1, sizeof(RtrvParams)));
      if (!g->dbndx[h] || !g->rtrv[h]) Qvmemfail("set_trend_defaults()");
      get_ZarnDBInfo(nullptr, g->dbndx[h], nullptr, 11, 0, 0, nullptr);
      *g->rtrv[h] = t->rtrv;
    }
    // The time fields of both halves.
    for (int h = 0; h < 2; ++h) {
      DbSelectInfo copy = select;
      const int slot = assign_data_structs(&copy, 0, &t->used, t->driver_id, t->fields,
                                           t->dbinfos, t->readinfos, t->count, TREND_POINTS);
      if (slot <= 0) {
        QvConsoleMsg("set_trend_defaults()");
        continue;
      }
      g->slots[h][1] = static_cast<int16_t>(slot);
      set_scaling_info_from_db(&g->scaling[h][1], t->dbinfos[slot - 1], 0);
    }
    update_graph_axis_array(g, t->fields);
  }
  *pp = t;
  return 1;
}

void set_scaling_info_from_db(ScalingInfo* s, const DbInfo* info, int flags_only) {
  if (!s) return;
  s->flags &= static_cast<uint8_t>(~0x07);
  if (!info) return;
  if (info->data_class == 1 || info->rec_type == CLOCK_REC_TYPE)
    s->flags |= SCL_TIME;
  else if (info->rec_type == 2 || info->rec_type == 6)
    s->flags |= SCL_DISCRETE;
  if (flags_only) return;
  if (info->rec_type != 3) {
    s->user_min = info->range_low;
    s->user_max = info->range_high;
  }
  // Stored in trend files whole: what the conversions leave unwritten holds zeros.
  char spec[QV_CONV_SPEC_SIZE] = {};
  Qvmake_conv_spec(spec, "DD/MM/YY hh:mm:ss.tt", info->rec_type, info->subindex, 0, 0, 0);
  memcpy(s->conv, spec, sizeof s->conv);
  memset(spec, 0, sizeof spec);
  Qvmake_conv_spec(spec, "DD/MM/YY hh:mm:ss.tt", info->rec_type, info->subindex, 2, 0, 0);
  memcpy(s->conv_right, spec, sizeof s->conv_right);
  const uint8_t width = static_cast<uint8_t>(static_cast<uint8_t>(info->width) -
                                             static_cast<uint8_t>(info->precision));
  s->digits = width ? width : 1;
}

namespace {

// The target record found again by its names just before the write: the index kept from the
// set-up may since belong to another record, which must not get the value nor its history.
// False with the reason in PW_err_msg when the record is gone.
bool current_target_index(const QvField* target, ReadInfo* r) {
  DbInfo* db = target->dbinfo;
  if (!db || !db->record[0]) {
    // Neither a name nor an index (the name rules could not form the record's name): no record
    // to write, index 0 included.
    if (r->db_index) return true;
    QvSetErrMsg(26246, r->server);
    return false;
  }
  const uint32_t found = CSGetIndex(db->server, db->group, r->rec_type, db->record);
  if (!found) {
    char type_name[129];
    Qvmsgtxt(28200 + r->rec_type, type_name, nullptr, 80);
    QvSetErrMsg(25450, type_name, db->server, db->group, db->record);
    return false;
  }
  db->db_index = r->db_index = static_cast<uint16_t>(found & 0xFFFF);
  return true;
}

}  // namespace

int send_fld_data_to_db_server(QvField* target, QvField* source, void* value, double start,
                               double stop, int kind) {
  if (nothing_to_send(target, value, start)) return 1;
  ReadInfo* r = target->readinfo;
  const int type = r->rec_type;
  if (stop < start) stop = start;
  // The private time index of two points and the read copy that carries the two samples.
  static DbndxInfo index;
  static ReadElement times[4];
  static ReadElement samples[2];
  if (index.rec_type == 0) get_ZarnDBInfo(nullptr, &index, nullptr, 11, 0, 0, nullptr);
  for (ReadElement& e : samples) {
    free(e.text);
    e = ReadElement{};
  }
  double number = 0;
  const char* text = nullptr;
  if ((type == 1 || type == 4) && target->dbinfo) {
    // From the units the source field shows into the record's own: nothing written when they
    // do not convert.
    if (!to_record_units(*static_cast<const double*>(value), kind, source, target->dbinfo->units,
                         target->dbinfo->record, &number))
      return 0;
  } else if (type == 3) {
    text = static_cast<const char*>(value);
  } else {
    number = *static_cast<const double*>(value);
  }
  // A result that is no number (a vertical fitted line's slope, say) is not written into the
  // plant's record and its history.
  if (type != 3 && !std::isfinite(number)) {
    QvSetErrMsg(26243, target->dbinfo ? target->dbinfo->record : "");
    return 0;
  }
  if (!current_target_index(target, r)) return 0;
  int result = 1;
  bool written = false;  // into the history or as the current value: the plant changed
  const bool historised = r->flags1 & 0x01;
  if (historised) {
    ReadInfo copy = *r;
    for (int k = 0; k < READ_STATISTICS; ++k) copy.values[k] = copy.times[k] = ReadArray{};
    copy.dbndx = nullptr;
    copy.rtrv = nullptr;
    for (int j = 0; j < 2; ++j) {
      samples[j].value = number;
      samples[j].text = text ? strdup(text) : nullptr;
      samples[j].flags = 0x01;
    }
    copy.values[0].array = samples;
    copy.values[0].allocated = copy.values[0].filled = 2;
    index.points = times;
    index.allocated = 4;
    index.count = 2;
    times[0].value = start;
    times[1].value = stop;
    times[0].flags = times[1].flags = 0x02;
    // The history not taken (a full historian queue included) is not written: told, not
    // hidden behind the current value written after it.
    const int wrote = write_ZRdata(0, &copy, &index, 0);
    if (wrote != 1) {
      if (wrote > 0) QvSetErrMsg(7069, r->server, std::to_string(r->db_index).c_str());
      if (Monitor) QvConsoleMsg(nullptr);
      result = 0;
    } else {
      written = true;
    }
  }
  const double now = trend_now();
  if (!historised || stop >= now - 0.5 * std::max(stop - start, 600.0)) {
    timespec stamp{};
    stamp.tv_sec = static_cast<time_t>(std::floor(start));
    stamp.tv_nsec = static_cast<long>((start - std::floor(start)) * 1e9);
    // 1 is a stored write (a "done, but" answer included); anything else stored nothing.
    const int status = put_ZarnDBVal(r->server, type, r->db_index, 12,
                                     type == 3 ? static_cast<const void*>(text ? text : "")
                                               : static_cast<const void*>(&number),
                                     nullptr, &stamp, 0);
    if (status != 1) {
      if (status > 0) QvSetErrMsg(25453, r->server, std::to_string(r->db_index).c_str());
      result = 0;
    } else {
      written = true;
    }
  }
  if (written) log_plant_write(r->server, target->dbinfo, type, number, text);
  return result;
}
