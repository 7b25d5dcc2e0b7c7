// Reading and writing trend definition files, and the two small files of the trend root.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "toolkit/qvdbsel.h"
#include "toolkit/qvmask.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvmsg.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/trendfile.h"
#include "trend/engine/trendlayout.h"
#include "trendcommon.h"

using namespace trend_detail;

namespace {

std::string root_file(const char* name) {
  return std::string(PW_Root_Dir) + "/" + name;
}

const char* base_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The name LastTrendFile keeps for the trend file at path: its path relative to the trend
// root's Formats when it lies in Formats or below (so that a trend of a subdirectory is found
// again, not another of its name), else its base name.
std::string last_name_of(const char* path) {
  const char* base = base_name(path);
  const std::string dir(path, static_cast<size_t>(base - path));
  char* real_dir = realpath(dir.empty() ? "." : dir.c_str(), nullptr);
  char* real_formats = realpath(root_file("Formats").c_str(), nullptr);
  std::string name = base;
  if (real_dir && real_formats) {
    const std::string d = real_dir, f = real_formats;
    if (d.size() > f.size() && d.compare(0, f.size(), f) == 0 && d[f.size()] == '/')
      name = d.substr(f.size() + 1) + "/" + base;
  }
  free(real_dir);
  free(real_formats);
  return name;
}

// The first line of a file, trailing white space removed, at most max bytes read; false when
// the file cannot be opened.
bool first_line(const std::string& path, size_t max, std::string& line) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<char> buf(max + 1, '\0');
  size_t n = fread(buf.data(), 1, max, f);
  fclose(f);
  line.assign(buf.data(), strnlen(buf.data(), n));
  size_t nl = line.find('\n');
  if (nl != std::string::npos) line.resize(nl);
  while (!line.empty() && isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return true;
}

// The clock's settings that the database check reads hold the time they were read at: its high
// raw and range values, its current value and the word at 688 are the time of every opening. A
// trend opened and saved unchanged is written as it was read: a clock slot left as the opening
// set it up is written with the times its file held.
constexpr size_t kClockTimes[][2] = {{592, 8}, {624, 8}, {632, 16}, {688, 8}};
struct ReadClock {
  const TrendRec* trend = nullptr;  // the trend read; none: nothing kept
  std::vector<uint8_t> stored;      // the slot's DbInfo as the file held it
  std::vector<uint8_t> opened;      // as the opening left it, its times cleared
};
ReadClock ReadClocks[TREND_SLOTS];

std::vector<uint8_t> without_clock_times(const DbInfo& d) {
  std::vector<uint8_t> b(DB_INFO_SIZE);
  db_info_encode(d, b.data());
  for (const auto& [at, size] : kClockTimes) memset(b.data() + at, 0, size);
  return b;
}

// ---- Writing ----------------------------------------------------------------------------------

struct Out {
  std::vector<uint8_t> bytes;
  template <class R>
  void put(const R& rec, size_t size, void (*encode)(const R&, uint8_t*)) {
    size_t at = bytes.size();
    bytes.resize(at + size);
    encode(rec, bytes.data() + at);
  }
  void raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
};

void put_line_fit(Out& out, const LineFitStruct& f) {
  out.put(f, LINE_FIT_STRUCT_SIZE, line_fit_encode);
  for (const FittedLine& l : f.lines)
    if ((l.flags1 & FL_OWN_SAVED) && l.saved_len && l.saved) out.raw(l.saved, l.saved_len);
}

// What of a track only lives while it is shown: its pixel arrays' counts and flags, its colour
// runs' and annotations' counts. A reader builds these anew and keeps none of them from the
// file; they are written as a reader keeps them, so that a trend opened, shown and saved
// unchanged is written as it was read.
void clear_trak_runtime(TrakRec& t) {
  for (TrakPixels& b : t.pixels) {
    b.flags = 0;
    b.capacity = 0;
    b.count = 0;
    b.prev_count = 0;
  }
  t.ncolour_runs = 0;
  t.colour_slot = 0;
  t.nannotations = 0;
  t.annotation_slot = 0;
}

// A slot's reading state that only lives while the trend is read: its values read as a
// track's (their span kept) and a new series begun. Every read sets them anew.
constexpr uint8_t kReadRuntimeFlags0 = 0x02 | 0x04;

void put_read_info(Out& out, const ReadInfo& r) {
  ReadInfo stored = r;
  stored.flags0 &= static_cast<uint8_t>(~kReadRuntimeFlags0);
  out.put(stored, READ_INFO_SIZE, read_info_encode);
}

void put_graph(Out& out, const GraphRec& g) {
  out.put(g, GRAPH_REC_SIZE, graph_rec_encode);
  for (int h = 0; h < 2; ++h)
    if (g.own_dbndx[h] && g.dbndx[h]) out.put(*g.dbndx[h], DBNDX_INFO_SIZE, dbndx_info_encode);
  for (int h = 0; h < 2; ++h)
    if (g.own_rtrv[h] && g.rtrv[h]) out.put(*g.rtrv[h], RTRV_PARAMS_SIZE, rtrv_params_encode);
  for (TrakRec* t : g.tracks) {
    if (!t) continue;
    TrakRec* patched = trend_hooks.patch_trak_fwrite1(t);
    TrakRec stored = patched ? *patched : *t;
    clear_trak_runtime(stored);
    out.put(stored, TRAK_REC_SIZE, trak_rec_encode);
    trend_hooks.patch_trak_fwrite2(t);
    if ((t->flags & (TRK_LINE_FIT | TRK_OWN_LINE_FIT)) == (TRK_LINE_FIT | TRK_OWN_LINE_FIT) &&
        t->line_fit)
      put_line_fit(out, *t->line_fit);
  }
  for (AxisRec* a : g.axes) {
    if (!a) continue;
    // Its ticks and scrolling controls are laid out while it is shown, and only while it is
    // active: a reader keeps none of them from the file, and an axis made inactive kept those
    // of its last layout in memory.
    AxisRec stored = *a;
    stored.nticks = 0;
    stored.ticks = nullptr;
    stored.tick_end = 0;
    stored.scroll[0] = stored.scroll[1] = nullptr;
    out.put(stored, AXIS_REC_SIZE, axis_rec_encode);
  }
}

}  // namespace

int write_trend_file(const char* path, bool record) {
  if (SrvrPtrn || GrpPtrn || RecPtrn) return 0;
  if (!path || !Trend) {
    QvSetErrMsg(25002, path ? path : "");
    return 0;
  }
  PW_err_msg[0] = '\0';
  Out out;
  char header[TREND_FILE_HEADER_SIZE] = {};
  memcpy(header, TREND_FILE_HEADER, sizeof TREND_FILE_HEADER);
  out.raw(header, sizeof header);
  TrendRec* t = Trend;
  // Every slot group is written; the stored count says so.
  const int16_t count = t->count;
  t->count = TREND_SLOTS;
  out.put(*t, TREND_REC_SIZE, trend_rec_encode);
  t->count = count;
  if (PlotRec* p = t->plot) {
    out.put(*p, PLOT_REC_SIZE, plot_rec_encode);
    if ((p->flags & PL_OWN_DBNDX) && p->dbndx)
      out.put(*p->dbndx, DBNDX_INFO_SIZE, dbndx_info_encode);
    if ((p->flags & PL_OWN_RTRV) && p->rtrv)
      out.put(*p->rtrv, RTRV_PARAMS_SIZE, rtrv_params_encode);
    for (GraphRec* g : p->graphs)
      if (g) put_graph(out, *g);
  }
  for (int s = 0; s < TREND_SLOTS; ++s) {
    if (t->fields[s]) out.put(*t->fields[s], QV_FIELD_SIZE, qv_field_encode);
    if (const DbInfo* d = t->dbinfos[s]) {
      const ReadClock& c = ReadClocks[s];
      const size_t at = out.bytes.size();
      out.put(*d, DB_INFO_SIZE, db_info_encode);
      if (c.trend == t && d->rec_type == CLOCK_REC_TYPE && without_clock_times(*d) == c.opened)
        for (const auto& [from, size] : kClockTimes)
          memcpy(out.bytes.data() + at + from, c.stored.data() + from, size);
    }
    if (t->readinfos[s]) put_read_info(out, *t->readinfos[s]);
  }
  AtomicFile file(path, 0644 | kKeepFileMode);
  if (!file.IsOpen()) {
    QvSetErrMsg(25000, path);
    return 0;
  }
  if (file.Write(out.bytes.data(), out.bytes.size()) != 0 || file.Commit() != 0) {
    if (!PW_err_msg[0]) QvSetErrMsg(25002, path);
    return 0;
  }
  if (record) {
    std::string name = last_name_of(path);
    last_trend_filename(name.data(), 'w');
  }
  return 1;
}

// ---- Reading ----------------------------------------------------------------------------------

namespace {

struct BadFile {};  // unreadable: short, or a count or number out of range

struct In {
  const std::vector<uint8_t>& bytes;
  size_t at = 0;
  const uint8_t* take(size_t n) {
    if (bytes.size() - at < n) throw BadFile{};
    const uint8_t* p = bytes.data() + at;
    at += n;
    return p;
  }
};

void check(bool ok) {
  if (!ok) throw BadFile{};
}

constexpr int kMaxRecType = 7;  // the record types of the drivers, 0-7

template <class R>
R* alloc() {
  return static_cast<R*>(alloc_record(sizeof(R), "read_trend_file()"));
}

// The run-time part of a time index: flags, counts and point array.
void clear_dbndx_runtime(DbndxInfo* d) {
  if (!d) return;
  d->flags = 0;
  d->count = d->reserved8 = d->reserved12 = d->allocated = 0;
  d->points = nullptr;
}

// Texts from a file end within their fields, whatever the file holds.
template <size_t N>
void terminate(char (&text)[N]) {
  text[N - 1] = '\0';
}

void check_scaling(const ScalingInfo& s) {
  check(s.major >= 0 && s.major <= AXIS_INTERVALS_MAX && s.minor >= 0 &&
        s.minor <= AXIS_INTERVALS_MAX);
}

void check_slot(int slot, int count) { check(slot >= 0 && slot <= count); }

bool is_clock(const DbndxInfo* d) { return d && d->rec_type == 5 && d->subindex == 0; }

void set_time_window(RtrvParams* r, const DbndxInfo* d) {
  if (!r) return;
  if (is_clock(d))
    r->flags |= 0x01;
  else
    r->flags &= static_cast<uint8_t>(~0x01);
}

LineFitStruct* read_line_fit(In& in, int count) {
  // The bytes first: a short file then leaves nothing allocated behind.
  const uint8_t* bytes = in.take(LINE_FIT_STRUCT_SIZE);
  LineFitStruct* f = alloc<LineFitStruct>();
  uint32_t words[3];
  line_fit_decode(bytes, *f, words);
  for (int k = 0; k < 3; ++k) {
    FittedLine& l = f->lines[k];
    if ((l.flags1 & FL_OWN_SAVED) && l.saved_len && words[k]) {
      const uint8_t* p = nullptr;
      try {
        p = in.take(l.saved_len);
      } catch (BadFile&) {
        l.saved_len = 0;
        free_line_fit_struct(&f);
        throw;
      }
      l.saved = static_cast<uint8_t*>(alloc_record(l.saved_len, "read_trend_file()"));
      memcpy(l.saved, p, l.saved_len);
    } else {
      l.saved_len = 0;
    }
  }
  try {
    for (int k = 1; k < 11; ++k) check_slot(f->links[k], count);
    for (const FittedLine& l : f->lines)
      for (int16_t s : l.links) check_slot(s, count);
  } catch (BadFile&) {
    for (FittedLine& l : f->lines) memset(l.links, 0, sizeof l.links);
    memset(f->links, 0, sizeof f->links);
    free_line_fit_struct(&f);
    throw;
  }
  return f;
}

TrakRec* read_track(In& in, int count) {
  const uint8_t* bytes = in.take(TRAK_REC_SIZE);
  TrakRec* t = alloc<TrakRec>();
  uint32_t words[1];
  trak_rec_decode(bytes, *t, words);
  // Nothing of the track is owned yet: a refusal frees only the record.
  const uint8_t flags = t->flags;
  t->flags &= static_cast<uint8_t>(~TRK_OWN_LINE_FIT);
  const int16_t slots[4] = {t->slots[0], t->slots[1], t->slots[2], t->slots[3]};
  memset(t->slots, 0, sizeof t->slots);
  try {
    check(t->number >= 0 && t->number < GRAPH_TRACKS);
    check(t->axis >= 0 && t->axis <= GRAPH_AXES);
    check(t->half == 0 || t->half == 1);
    for (int16_t s : slots) check_slot(s, count);
    check_scaling(t->dependent);
    check_scaling(t->independent);
    check_scaling(t->third);
    if ((flags & (TRK_LINE_FIT | TRK_OWN_LINE_FIT)) == (TRK_LINE_FIT | TRK_OWN_LINE_FIT) &&
        words[0])
      t->line_fit = read_line_fit(in, count);
  } catch (BadFile&) {
    free(t);
    throw;
  }
  t->flags = flags;
  memcpy(t->slots, slots, sizeof slots);
  for (MvText* text : {&t->label, &t->legend, &t->mask}) terminate(text->text);
  // The point symbol's name fills its 48 bytes without a terminator when it has 48 letters, as
  // PixelEdit names symbols; whoever uses it takes at most those bytes.
  for (ScalingInfo* s : {&t->dependent, &t->independent, &t->third})
    s->flags &= static_cast<uint8_t>(~SCL_ZOOMED);
  // The pixel arrays are built after reading: the counts and flags their writer had are not
  // those of arrays that exist here.
  clear_trak_runtime(*t);
  return t;
}

AxisRec* read_axis(In& in, const GraphRec& g) {
  const uint8_t* bytes = in.take(AXIS_REC_SIZE);
  AxisRec* a = alloc<AxisRec>();
  axis_rec_decode(bytes, *a);
  try {
    check(a->number >= 0 && a->number < GRAPH_AXES);
    check(a->ntracks >= 0 && a->ntracks <= AXIS_TRACKS);
    for (int16_t id : a->tracks) check(id >= 0 && id <= GRAPH_TRACKS);
    check(a->current >= 0 && a->current < AXIS_TRACKS);
    check(a->half == 0 || a->half == 1);
    check(a->kind <= 2 && a->side <= 3);
    check(a->major >= 0 && a->major <= AXIS_INTERVALS_MAX && a->minor >= 0 &&
          a->minor <= AXIS_INTERVALS_MAX);
    check_scaling(a->scaling);
  } catch (BadFile&) {
    free(a);
    throw;
  }
  a->scaling.flags &= static_cast<uint8_t>(~SCL_ZOOMED);
  terminate(a->title.text);
  a->in_use = &a->scaling;
  a->nticks = 0;
  a->tick_end = 0;
  if (!a->vertical && g.format != 2) a->layout |= AXL_CENTRED_ENDS;
  return a;
}

// A time index or retrieve window of a graph half or the plot: its own (read, or a copy of
// shared when the file holds none) or shared.
template <class R, class Decode>
void read_half_block(In& in, R*& block, uint8_t& owned, bool own, uint32_t word, R* shared,
                     size_t size, Decode decode) {
  if (!own) {
    block = shared;
    return;
  }
  block = alloc<R>();
  owned = 1;
  if (word)
    decode(in.take(size), *block);
  else if (shared)
    *block = *shared;
}

GraphRec* read_graph(In& in, PlotRec& p, int count) {
  const uint8_t* bytes = in.take(GRAPH_REC_SIZE);
  GraphRec* g = alloc<GraphRec>();
  uint32_t words[22];
  graph_rec_decode(bytes, *g, words);
  // Until its blocks are in place the graph owns nothing.
  uint8_t own_dbndx[2] = {g->own_dbndx[0], g->own_dbndx[1]};
  uint8_t own_rtrv[2] = {g->own_rtrv[0], g->own_rtrv[1]};
  int16_t slots[2][3];
  memcpy(slots, g->slots, sizeof slots);
  memset(g->own_dbndx, 0, 2);
  memset(g->own_rtrv, 0, 2);
  memset(g->slots, 0, sizeof g->slots);
  try {
    check(g->number >= 0 && g->number < TREND_MAX_GRAPHS);
    check(g->orientation <= 1 && g->format <= 2 && g->scroll <= 3);
    for (int h = 0; h < 2; ++h)
      for (int k = 0; k < 3; ++k) {
        check_slot(slots[h][k], count);
        check(g->axis_num[h][k] >= 0 && g->axis_num[h][k] <= GRAPH_AXES);
        check_scaling(g->scaling[h][k]);
      }
  } catch (BadFile&) {
    free(g);
    throw;
  }
  memcpy(g->slots, slots, sizeof slots);
  terminate(g->title.text);
  for (int h = 0; h < 2; ++h) {
    terminate(g->legend[h].text);
    terminate(g->value[h].text);
    g->zoom_mode[h] = g->cursor_mode[h] = g->annotation_mode[h] = 0;
    for (ScalingInfo& s : g->scaling[h]) s.flags &= static_cast<uint8_t>(~SCL_ZOOMED);
  }
  try {
    for (int h = 0; h < 2; ++h) {
      read_half_block(in, g->dbndx[h], g->own_dbndx[h], own_dbndx[h], words[h],
                      h == 0 ? p.dbndx : g->dbndx[0], DBNDX_INFO_SIZE,
                      [](const uint8_t* b, DbndxInfo& d) { dbndx_info_decode(b, d); });
      if (g->own_dbndx[h]) clear_dbndx_runtime(g->dbndx[h]);
    }
    for (int h = 0; h < 2; ++h)
      read_half_block(in, g->rtrv[h], g->own_rtrv[h], own_rtrv[h], words[2 + h],
                      h == 0 ? p.rtrv : g->rtrv[0], RTRV_PARAMS_SIZE, rtrv_params_decode);
    for (int k = 0; k < GRAPH_TRACKS; ++k)
      if (words[4 + k]) g->tracks[k] = read_track(in, count);
    for (int k = 0; k < GRAPH_AXES; ++k)
      if (words[12 + k]) g->axes[k] = read_axis(in, *g);
  } catch (BadFile&) {
    free_graph(&g);
    throw;
  }
  return g;
}

PlotRec* read_plot(In& in, TrendRec& t) {
  const uint8_t* bytes = in.take(PLOT_REC_SIZE);
  PlotRec* p = alloc<PlotRec>();
  uint32_t words[6];
  plot_rec_decode(bytes, *p, words);
  static const uint16_t kGraphs[5] = {1, 2, 2, 3, 4};
  const uint8_t flags = p->flags;
  p->flags &= static_cast<uint8_t>(~(PL_OWN_DBNDX | PL_OWN_RTRV));
  try {
    check(p->type <= 4 && p->ngraphs == kGraphs[p->type]);
    check(p->current_graph < p->ngraphs && p->current_half <= 1);
    uint8_t own_dbndx = 0, own_rtrv = 0;
    read_half_block(in, p->dbndx, own_dbndx, (flags & PL_OWN_DBNDX) && words[0], 1, &t.dbndx,
                    DBNDX_INFO_SIZE,
                    [](const uint8_t* b, DbndxInfo& d) { dbndx_info_decode(b, d); });
    if (own_dbndx) p->flags |= PL_OWN_DBNDX;
    clear_dbndx_runtime(p->dbndx);
    read_half_block(in, p->rtrv, own_rtrv, (flags & PL_OWN_RTRV) && words[1], 1, &t.rtrv,
                    RTRV_PARAMS_SIZE, rtrv_params_decode);
    if (own_rtrv) p->flags |= PL_OWN_RTRV;
    // A plot flag without its block refers to the trend's record.
    p->flags = static_cast<uint8_t>((flags & ~(PL_OWN_DBNDX | PL_OWN_RTRV)) |
                                    (p->flags & (PL_OWN_DBNDX | PL_OWN_RTRV)));
    for (int g = 0; g < TREND_MAX_GRAPHS; ++g)
      if (words[2 + g]) {
        check(g < p->ngraphs);
        p->graphs[g] = read_graph(in, *p, t.count);
      }
  } catch (BadFile&) {
    free_plot(&p);
    throw;
  }
  p->runtime[0] = p->runtime[1] = 0;
  terminate(p->description.text);
  return p;
}

// The slot groups of the stored trend record's pointer words.
void read_slots(In& in, TrendRec& t, const uint32_t* words, ReadClock* clocks) {
  for (int s = 0; s < t.count; ++s) {
    if (words[1 + s]) {
      QvField* f = alloc<QvField>();
      t.fields[s] = f;
      qv_field_decode(in.take(QV_FIELD_SIZE), *f);
      // Widths, record types and state counts size texts and index tables: out of their
      // ranges the file is not a trend's.
      check(f->rec_type <= kMaxRecType && f->width <= QV_MAX_MASK);
      terminate(f->mask);
      terminate(f->units);
      terminate(f->rec_name);
      terminate(f->transform_name);
      // A stored field refers to its slot's records; it owns nothing of its own.
      f->flags &= static_cast<uint8_t>(~(QVF_OWN_VALUE | QVF_OWN_SECOND | QVF_OWN_DBINFO |
                                         QVF_OWN_READINFO | QVF_OWN_LAST));
    }
    if (words[201 + s]) {
      DbInfo* d = alloc<DbInfo>();
      t.dbinfos[s] = d;
      const uint8_t* stored = in.take(DB_INFO_SIZE);
      db_info_decode(stored, *d);
      if (d->rec_type == CLOCK_REC_TYPE) clocks[s].stored.assign(stored, stored + DB_INFO_SIZE);
      check(d->rec_type <= kMaxRecType && d->state_count >= 0 && d->state_count <= 8);
      d->cur_value = 0;
      d->cur_text = nullptr;
      d->cur_valid = 0;
      memset(d->pad641, 0, sizeof d->pad641);
      d->word644 = 0;
      d->options &= static_cast<uint8_t>(~DBI_OPT_EXTRA_OWNED);
      memset(d->reserved708, 0, sizeof d->reserved708);
      d->extra = nullptr;
    }
    if (words[401 + s]) {
      ReadInfo* r = alloc<ReadInfo>();
      t.readinfos[s] = r;
      read_info_decode(in.take(READ_INFO_SIZE), *r);
      check(r->rec_type <= kMaxRecType && r->state_count <= 8);
      r->flags2 &= static_cast<uint8_t>(~RDI_OWN_RTRV);
      r->flags1 &= static_cast<uint8_t>(~RDI_OWN_DBNDX);
      memset(r->reserved580, 0, sizeof r->reserved580);
      r->previous = ReadSample{};
      for (ReadSample& l : r->last_out) l = ReadSample{};
      for (ReadArray& a : r->values) a = ReadArray{};
      for (ReadArray& a : r->times) a = ReadArray{};
    }
    if (QvField* f = t.fields[s]) {
      f->dbinfo = t.dbinfos[s];
      f->readinfo = t.readinfos[s];
    }
  }
}

// The checks against the database and the settings derived from the fields.
bool validate(TrendRec& t) {
  if (!ZarnDB_fld_info_check(t.driver_id, &t.dbndx, nullptr, nullptr, nullptr)) return false;
  set_time_window(&t.rtrv, &t.dbndx);
  PlotRec* p = t.plot;
  if (p && (p->flags & PL_OWN_DBNDX)) {
    if (!ZarnDB_fld_info_check(t.driver_id, p->dbndx, nullptr, nullptr, nullptr)) return false;
    if (p->flags & PL_OWN_RTRV) set_time_window(p->rtrv, p->dbndx);
  }
  for (int s = 0; s < t.count; ++s) {
    QvField* f = t.fields[s];
    if (!f) continue;
    ReadInfo* r = t.readinfos[s];
    DbndxInfo* own = r && (r->flags1 & RDI_OWN_DBNDX) ? r->dbndx : nullptr;
    if (!ZarnDB_fld_info_check(t.driver_id, own, f, t.dbinfos[s], r)) return false;
  }
  if (!p) return true;
  for (int gi = 0; gi < p->ngraphs && gi < TREND_MAX_GRAPHS; ++gi) {
    GraphRec* g = p->graphs[gi];
    if (!g) continue;
    for (TrakRec* tr : g->tracks) {
      if (!tr) continue;
      QvField* f = trend_slot_field(t.fields, tr->slots[0]);
      copy_text(tr->mask.text, sizeof tr->mask.text, f ? f->mask : nullptr);
      if (f && tr->dependent.digits == 0) {
        int digits = static_cast<uint8_t>(f->width) - static_cast<uint8_t>(f->precision);
        tr->dependent.digits = static_cast<uint8_t>(digits < 1 ? 1 : digits);
      }
      if ((tr->flags & TRK_LINE_FIT) && !(tr->flags & TRK_OWN_LINE_FIT) && !tr->line_fit) {
        tr->line_fit = alloc<LineFitStruct>();
        tr->flags |= TRK_OWN_LINE_FIT;
      }
    }
    own_halves_windows(&t, g, false);
    for (int h = 0; h < 2; ++h) {
      if (g->own_dbndx[h] &&
          !ZarnDB_fld_info_check(t.driver_id, g->dbndx[h], nullptr, nullptr, nullptr))
        return false;
      if (g->own_rtrv[h]) set_time_window(g->rtrv[h], g->dbndx[h]);
      QvField* f = trend_slot_field(t.fields, g->slots[h][1]);
      generate_legend_or_title(g->legend[h].text, f, "");
      copy_text(g->value[h].text, sizeof g->value[h].text, f ? f->mask : nullptr);
      uint8_t block = 1;
      if (!g->xy[h])
        for (TrakRec* tr : g->tracks) {
          if (!tr || tr->half != h) continue;
          for (int k = 1; k < 4; ++k) {
            QvField* af = trend_slot_field(t.fields, tr->slots[k]);
            if (af && af->rec_type == 3 && tr->slot_kind[k - 1] != 2) block = 0;
          }
        }
      g->annotation_block[h] = block;
    }
    for (AxisRec* a : g->axes) set_axis_scaling_info(a, nullptr, g);
  }
  return true;
}

// The whole file into bytes: 1, or 0 with the reason in PW_err_msg (25000 not opened, 25001 not
// read, 25011 not a trend file).
int read_file_bytes(const char* path, std::vector<uint8_t>& bytes) {
  FILE* file = fopen(path, "rb");
  if (!file) {
    QvSetErrMsg(25000, path);
    return 0;
  }
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  const bool failed = ferror(file);
  fclose(file);
  if (failed) {
    QvSetErrMsg(25001, path);
    return 0;
  }
  if (bytes.size() < TREND_FILE_HEADER_SIZE ||
      memcmp(bytes.data(), TREND_FILE_HEADER, sizeof TREND_FILE_HEADER) != 0) {
    QvSetErrMsg(25011, path, TREND_FILE_HEADER);
    return 0;
  }
  return 1;
}

// The records of the file after its header into t (made here; the caller frees it, also when
// BadFile is thrown), as stored: nothing is checked against the database.
void decode_trend(const std::vector<uint8_t>& bytes, TrendRec*& t, ReadClock* clocks) {
  In in{bytes, TREND_FILE_HEADER_SIZE};
  t = alloc<TrendRec>();
  // Slots freed while the new trend is built are its own.
  Trnd_ptr = t;
  uint32_t words[601];
  trend_rec_decode(in.take(TREND_REC_SIZE), *t, words);
  check(t->count >= 0 && t->count <= TREND_SLOTS);
  clear_dbndx_runtime(&t->dbndx);
  if (words[0]) t->plot = read_plot(in, *t);
  read_slots(in, *t, words, clocks);
}

// Makes t the current trend (the globals the engine works on).
void make_current(TrendRec* t) {
  Trend = Trnd_ptr = t;
  Plt_ptr = t ? t->plot : nullptr;
  Gr_ptr = Plt_ptr ? Plt_ptr->graphs[Plt_ptr->current_graph] : nullptr;
  Gr_id = Plt_ptr ? Plt_ptr->current_half : 0;
}

}  // namespace

int own_halves_windows(TrendRec* t, GraphRec* g, bool check) {
  if (!t || !g) return 1;
  int result = 1;
  if (g->options & GR_SEPARATE_WINDOWS) g->own_window[0] = g->own_window[1] = 1;
  for (int h = 0; h < 2; ++h) {
    if (h == 0 || g->own_window[1] || g->xy[1]) {
      if (!g->own_rtrv[h] || !g->rtrv[h]) {
        RtrvParams* r = alloc<RtrvParams>();
        *r = t->rtrv;
        g->rtrv[h] = r;
        g->own_rtrv[h] = 1;
      }
      if (!g->own_dbndx[h] || !g->dbndx[h]) {
        g->dbndx[h] = alloc<DbndxInfo>();
        g->own_dbndx[h] = 1;
        if (check) {
          if (!ZarnDB_fld_info_check(t->driver_id, g->dbndx[h], nullptr, nullptr, nullptr)) result = 0;
          set_time_window(g->rtrv[h], g->dbndx[h]);
        }
      }
    } else if (g->format != 0) {
      if (!g->own_rtrv[h]) g->rtrv[h] = g->rtrv[0];
      if (!g->own_dbndx[h]) g->dbndx[h] = g->dbndx[0];
    }
  }
  return result;
}

unsigned TrendLoads = 0;

int read_trend_file(const char* path, bool record) {
  if (!path) return 0;
  std::vector<uint8_t> bytes;
  if (!read_file_bytes(path, bytes)) return 0;
  PW_err_msg[0] = '\0';
  TrendRec* t = nullptr;
  TrendRec* const old_trend = Trend;
  // Drops the new trend and puts the engine's globals back as they were.
  auto refuse = [&, old_ptr = Trnd_ptr, old_plot = Plt_ptr, old_graph = Gr_ptr,
                 old_half = Gr_id](const char* reason) {
    const std::string text = reason;
    free_trend(&t);
    Trend = old_trend;
    Trnd_ptr = old_ptr;
    Plt_ptr = old_plot;
    Gr_ptr = old_graph;
    Gr_id = old_half;
    copy_text(PW_err_msg, sizeof PW_err_msg, text.c_str());
    return 0;
  };
  std::string driver_text;
  ReadClock clocks[TREND_SLOTS];
  try {
    decode_trend(bytes, t, clocks);
  } catch (BadFile&) {
    return refuse(QvSetErrMsg(25001, path));
  }
  if (t->driver_id != DB_id) {
    char desc[128];
    message_text(desc, sizeof desc, 25406 + (DB_id >= 0 && DB_id < DB_DRIVERS ? DB_id : 0),
                 nullptr);
    QvSetErrMsg(25455, path, desc);
    driver_text = PW_err_msg;
  }
  // The new trend is current while the programs adjust it and the database checks it.
  make_current(t);
  if (PointIndex) trend_hooks.set_point_params(PointIndex, strstr(path, "Dummy") != nullptr);
  trend_hooks.subst_name();
  PW_err_msg[0] = '\0';
  if (!validate(*t)) {
    if (!PW_err_msg[0]) QvSetErrMsg(25001, path);
    return refuse(PW_err_msg);
  }
  if (old_trend) {
    TrendRec* old = old_trend;
    free_trend(&old);
    make_current(t);
  }
  ++TrendLoads;
  for (int s = 0; s < TREND_SLOTS; ++s) {
    if (!clocks[s].stored.empty() && t->dbinfos[s] && t->dbinfos[s]->rec_type == CLOCK_REC_TYPE) {
      clocks[s].trend = t;
      clocks[s].opened = without_clock_times(*t->dbinfos[s]);
    }
    ReadClocks[s] = std::move(clocks[s]);
  }
  set_plot_areas(t->plot);
  if (record) {
    std::string name = last_name_of(path);
    last_trend_filename(name.data(), 'w');
  }
  PlotUserMode = 0;
  copy_text(PW_err_msg, sizeof PW_err_msg, driver_text.c_str());
  return 1;
}

int read_trend_file_points(const char* path, std::vector<TrendFilePoint>* points) {
  if (!path || !points) return 0;
  points->clear();
  std::vector<uint8_t> bytes;
  if (!read_file_bytes(path, bytes)) return 0;
  TrendRec* const old_ptr = Trnd_ptr;
  TrendRec* t = nullptr;
  ReadClock clocks[TREND_SLOTS];
  int result = 1;
  try {
    decode_trend(bytes, t, clocks);
    for (int s = 0; s < t->count; ++s)
      if (const DbInfo* d = t->dbinfos[s])
        points->push_back({std::string(d->server, strnlen(d->server, sizeof d->server)),
                           std::string(d->group, strnlen(d->group, sizeof d->group)),
                           std::string(d->record, strnlen(d->record, sizeof d->record)),
                           d->rec_type});
  } catch (BadFile&) {
    points->clear();
    QvSetErrMsg(25001, path);
    result = 0;
  }
  free_trend(&t);
  Trnd_ptr = old_ptr;
  return result;
}

char* last_trend_filename(char* name, int mode, int size) {
  if (!name) return nullptr;
  const std::string path = root_file("LastTrendFile");
  if (mode == 'r') {
    std::string line;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    const int c = fgetc(f);
    fclose(f);
    // One byte more than fits tells a name too long for the caller: cut, it would name
    // another trend.
    const size_t room = size > 1 ? static_cast<size_t>(size - 1) : 0;
    if (c == EOF || !first_line(path, room + 1, line)) return nullptr;
    if (line.empty()) return name;
    if (line.size() > room || !Qv_name_stays_inside(line.c_str())) return nullptr;
    copy_text(name, room + 1, line.c_str());
    return name;
  }
  if (WriteFileAtomic(path.c_str(), name, strlen(name) + 1, 0644 | kKeepFileMode) != 0)
    return nullptr;
  return name;
}

char* snapshot_dirname(char* dir) {
  if (!dir || strcmp(dir, "/tmp") != 0) return dir;
  std::string line;
  if (first_line(root_file("SnapshotDir"), 512, line) && !line.empty())
    copy_text(dir, 256, line.c_str());
  return dir;
}
