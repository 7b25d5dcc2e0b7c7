// The trend of one point named by its index, the run-time blocks of every track (alarm-limit
// lines, averaging block), drawing the alarm-limit lines, keeping averaging out of saved trend
// files, and the replacement rules for the names of the points a trend shows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/ByteOrder.h"
#include "client/codepage.h"
#include "client/RecordHeader.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/gui/draw.h"
#include "toolkit/qvargs.h"
#include "toolkit/qvconv.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvnames.h"
#include "trend/common/avg.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendavg.h"
#include "trend/engine/trendlayout.h"
#include "trend/viewer/curvewatch.h"

namespace {

// The point's record as the server returns it.
uint8_t rec[64000];

// Offsets in the record.
constexpr size_t kIndex = 0, kType = 2, kValue = 12, kFlags = 20, kAlarmData = 272, kUnits = 288,
                 kStateBits = 290, kStateTexts = 294, kRawLow = 312, kRawHigh = 320,
                 kEuLow = 328, kEuHigh = 336, kLimit1 = 376, kColour1 = 416, kStateColours = 464;
constexpr uint32_t kHistorised = 0x1800;
constexpr uint8_t kDbiHistorised = 0x02;

// Copies n characters of the record from at, terminated.
void record_text(char* out, size_t at, size_t n) {
  memcpy(out, rec + at, n);
  out[n] = '\0';
}

void set_text(char* out, size_t size, const char* text) {
  const size_t n = strnlen(text, size - 1);
  memcpy(out, text, n);
  out[n] = '\0';
}

// A CP866 text of the database (a description, a record name, units) into a trend text,
// which is held in UTF-8: converted, and cut to size - 1 bytes between characters.
void set_shown_text(char* out, size_t size, const std::string& cp866) {
  const std::string utf8 = Cp866ToUtf8(cp866.c_str());
  const size_t n = Utf8CutLength(utf8, size - 1);
  memcpy(out, utf8.data(), n);
  out[n] = '\0';
}

// The legend-source bits: the track's word after its two flag bytes, without its lowest bit.
uint16_t source_word(const TrakRec* t) { return LeGetU16(t->program_flags); }
void set_source_bits(TrakRec* t, uint16_t bits) {
  LePutU16(t->program_flags, 0, static_cast<uint16_t>((source_word(t) & 1) | (bits << 1)));
}

// The rules of a list option in the order given (the list holds the newest first).
std::vector<const char*> rules_of(const ClArgNode* list) {
  std::vector<const char*> rules;
  for (; list; list = list->next)
    if (list->text) rules.insert(rules.begin(), list->text);
  return rules;
}

// Applies one rule to a name of at most max characters: 1 changed, 0 left (the rule does not
// match), -1 when the rule makes a name longer than that. No point has such a name, and the
// name left as it stood would be another point's.
int apply_rule(char* name, size_t max, const char* rule) {
  char whole[256];
  snprintf(whole, sizeof whole, "%s", name);
  if (Qv_replace_name(whole, rule, static_cast<int>(sizeof whole - 1))) {
    if (strlen(whole) > max) return -1;
    memcpy(name, whole, strlen(whole) + 1);
    return 1;
  }
  // Not applied: a rule that matches (an old text the name holds; a rule without a comma always
  // does) whose result would not fit even the copy.
  const char* comma = strchr(rule, ',');
  if (!comma) return rule[0] ? -1 : 0;
  const std::string old_text(rule, static_cast<size_t>(comma - rule));
  return !old_text.empty() && strstr(name, old_text.c_str()) ? -1 : 0;
}

// A slot whose names the rules cannot form shows no point: its names are emptied, so that it is
// found by none, and its indexes cleared.
void drop_point(DbInfo* D, ReadInfo* R) {
  printf("Point (s/g/n): %s/%s/%s: the name rules make a name too long\n", D->server, D->group,
         D->record);
  D->group[0] = D->record[0] = '\0';
  D->db_index = 0;
  D->word568 = 0;
  if (R) R->db_index = 0, R->word98 = 0;
}

// The axis title "<record>, <units>", or the record name alone.
void axis_title(AxisRec* axis, const char* record, const QvField* field) {
  if (!axis) return;
  std::string title = record;
  if (field && field->units[0]) title = title + ", " + field->units;
  set_shown_text(axis->title.text, sizeof axis->title.text, title);
}

// A label made from the point's name (CurveSmith makes it so when the point is chosen) names
// the new point; a label the engineer typed stays.
void follow_label(TrakRec* t, const QvField* F, const char* made_before) {
  if (!F || !t->label.text[0] || strcmp(t->label.text, made_before) != 0) return;
  generate_label(t->label.text, F, nullptr);
  set_text_area(t->label.text, t->label.font, 0, t->label.area.pos.x, t->label.area.pos.y,
                &t->label.area);
}

}  // namespace

std::string alarm_line_text(const TrakRec* t, const QvField* field, double limit) {
  // The point's name (UTF-8) cut to 40 bytes between letters, and the limit.
  const std::string name = t->label.text[0] ? t->label.text : t->legend.text;
  char value[64];
  snprintf(value, sizeof value, "%.*f", field ? std::clamp<int>(field->precision, 0, 9) : 1,
           limit);
  return name.substr(0, Utf8CutLength(name, 40)) + " " + value;
}

namespace {

// An alarm line's colour tells how severe its limit is, not whose it is: each line carries the
// track's point and the limit, in the track's colour, above its right end (below it when the
// line is at the top of the data area). Erasing fills the label's place with the data colour.
void alarm_line_label(const TrakRec* t, const QvField* field, const TrakAlarmLine& line,
                      const PhArea_t& data, bool erase, PgColor_t background) {
  const std::string text = alarm_line_text(t, field, line.limit);
  const uint16_t font = t->legend.font;
  if (font >= QvFontCount || !QvFontList[font]) return;
  PhArea_t area{};
  set_text_area(text.c_str(), font, 0, 0, 0, &area);
  const int x = std::max<int>(data.pos.x + 2, line.x2 - 3 - area.size.w);
  int y = line.y1 - 1 - area.size.h;
  if (y < data.pos.y) y = line.y1 + 2;
  if (erase) {
    PgSetFillColor(background);
    PgDrawIRect(x, y, x + area.size.w, y + area.size.h, Pg_DRAW_FILL);
    return;
  }
  PgSetFont(QvFontList[font]->font_name);
  PgSetTextColor(t->colour);
  const PhPoint_t at{static_cast<short>(x), static_cast<short>(y)};
  PgDrawText(text.c_str(), -1, &at, Pg_TEXT_LEFT | Pg_TEXT_TOP);
}

// The remembered state of the track being written.
TrakRec* g_written = nullptr;
uint8_t g_written_style = 0;
uint8_t g_written_bit = 0;

}  // namespace

int PointFound = 1;

void set_point_params(int db_index, int dummy) {
  PointFound = 0;
  TrendRec* T = Trend;
  GraphRec* g = T && T->plot ? T->plot->graphs[0] : nullptr;
  TrakRec* t = g ? g->tracks[0] : nullptr;
  if (!t) return;
  constexpr int slot = 3;
  t->slots[0] = slot;
  QvField* F = T->fields[slot - 1];
  DbInfo* D = T->dbinfos[slot - 1];
  ReadInfo* R = T->readinfos[slot - 1];
  if (!F || !D || !R) {
    printf("Point not found in DB\n");
    return;
  }
  // The record by index, on the point's server when one is named, else on the attached server,
  // whose index it then is: the slot names that server too.
  const char* server = PointServer[0] ? PointServer : _GszServerName;
  set_text(D->server, sizeof D->server, server);
  set_text(R->server, 13, server);
  auto read = [&](int type) {
    uint16_t index = static_cast<uint16_t>(db_index);
    const int length = ZarnSizeof(type);
    if (length <= 0 || length > static_cast<int>(sizeof rec)) return 0;
    return PointServer[0] ? CSQuery(7, PointServer, nullptr, type, nullptr, &index, nullptr, length, rec)
                          : DbQuery(7, nullptr, type, nullptr, &index, nullptr, length, rec);
  };
  printf("idx =%d %d\n", LeGetU16(rec, kIndex), db_index);
  printf("%s\n", _GszServerName);
  int status = read(1);
  if (status != 1) {
    // A record shorter than a numeric one is read at its own size.
    int type = 0;
    if (GetRecInfo(server, db_index, &type, nullptr, nullptr, nullptr) == 1 && type != 1) status = read(type);
  }
  if (status != 1) {
    printf("Point not found in DB\n");
    return;
  }
  const int type = LeGetU16(rec, kType);
  printf("idx=%d  type=%d\n", LeGetU16(rec, kIndex), type);
  PointFound = 1;
  if (GetRecInfo(server, db_index, nullptr, D->group, D->record, nullptr) != 1) {
    printf("Unable to get rec info\n");
    exit(-1);
  }
  snprintf(TrendName, sizeof TrendName, "%.22s : %.23s", D->group, D->record);
  D->db_index = R->db_index = LeGetU16(rec, kIndex);
  D->rec_type = R->rec_type = static_cast<uint16_t>(type);
  D->rec_u272 = LeGetU32(rec, kAlarmData);
  D->rec_u276 = LeGetU32(rec, kAlarmData + 4);
  for (int i = 0; i < 4; ++i) D->rec_u280[i] = LeGetU16(rec, kAlarmData + 8 + 2 * size_t(i));
  if (LeGetU32(rec, kFlags) & kHistorised) D->status |= kDbiHistorised;
  else D->status &= static_cast<uint8_t>(~kDbiHistorised);
  t->state |= TRS_VISIBLE;
  AxisRec* axis = g->axes[2];
  if (type == 1) {
    record_text(F->units, kUnits, 80);
    D->raw_low = LeGetF64(rec, kRawLow);
    D->raw_high = LeGetF64(rec, kRawHigh);
    D->range_low = LeGetF64(rec, kEuLow);
    D->range_high = LeGetF64(rec, kEuHigh);
    D->cur_value = LeGetF64(rec, kValue);
    R->data_min = R->data_max = 0;
    t->dependent.method = 0;
    if (dummy) {
      t->dependent.user_min = D->range_low;
      t->dependent.user_max = D->range_high;
    }
    if (axis) axis->major = 4;
  } else if (type == 2) {
    const int bits = std::min<int>(LeGetU16(rec, kStateBits), 16);
    const double states = std::ldexp(1.0, bits);
    D->raw_low = 0;
    D->raw_high = states - 1;
    D->range_low = -1;
    D->range_high = states;
    D->raw_value = 0;
    D->width = 20;
    D->precision = 0;
    D->state_count = 8;
    for (int j = 0; j < 8; ++j) {
      record_text(D->state_text[j], kStateTexts + 21 * size_t(j), 20);
      D->state_colour[j] = LeGetI32(rec, kStateColours + 4 * size_t(j));
    }
    R->state_count = 8;
    memset(t->mask.text, 'X', 20);
    t->mask.text[20] = '\0';
    t->dependent.flags |= SCL_DISCRETE;
    t->dependent.method = 0;
    if (dummy) {
      t->dependent.user_min = -1;
      t->dependent.user_max = states;
    }
    if (axis) {
      axis->flags &= static_cast<uint8_t>(~AX_GRID);
      axis->major = static_cast<int32_t>(states) + 1;
    }
  } else {
    F->units[0] = '\0';
  }
  char made_label[sizeof t->label.text];
  generate_label(made_label, F, nullptr);
  set_shown_text(t->legend.text, sizeof t->legend.text, D->record);
  axis_title(axis, D->record, F);
  set_text(F->rec_name, sizeof F->rec_name, D->record);
  follow_label(t, F, made_label);
}

void load_alarm_lines(TrendRec* T, TrakRec* t) {
  if (!T || !t) return;
  free(t->alarm_lines[0]);
  for (void*& line : t->alarm_lines) line = nullptr;
  const int slot = t->slots[0];
  if (slot < 1 || slot > T->count) return;
  QvField* F = T->fields[slot - 1];
  DbInfo* D = T->dbinfos[slot - 1];
  ReadInfo* R = T->readinfos[slot - 1];
  if (!R || R->rec_type != 1 || !D) return;
  const int length = ZarnSizeof(1);
  bool found = length > 0 && length <= static_cast<int>(sizeof rec) &&
               CSQuery(6, D->server, D->group, 1, D->record, &D->db_index, nullptr, length, rec) == 1;
  if (!found) {
    printf("Point (s/g/n): %s/%s/%s not found\n", D->server, D->group, D->record);
    D->db_index = 0;
  }
  auto* lines = static_cast<TrakAlarmLine*>(calloc(4, sizeof(TrakAlarmLine)));
  if (!lines) {
    printf("patch_new_pars: failed to alloc memory\n");
    exit(1);
  }
  for (int k = 0; k < 4; ++k) {
    t->alarm_lines[k] = &lines[k];
    if (!found) continue;
    double limit = LeGetF64(rec, kLimit1 - 8 * size_t(k));
    if (F && F->transform_type) limit = convert_value(&limit, F, (R->flags1 & 0x10) ? 1 : 0, 0);
    lines[k].limit = limit;
    lines[k].colour = LeGetI32(rec, kColour1 - 4 * size_t(k));
  }
}

void patch_new_pars() {
  TrendRec* T = Trend;
  if (!T || !T->plot) return;
  for (GraphRec* g : T->plot->graphs) {
    if (!g) continue;
    for (TrakRec* t : g->tracks) {
      if (!t) continue;
      t->state |= TRS_VISIBLE | TRS_UPDATED;
      t->state &= static_cast<uint8_t>(~(TRS_AVERAGES_PENDING | TRS_AVERAGING));
      free(t->averaging);
      t->averaging = new_avg_info();  // running out of memory ends the program
      load_alarm_lines(T, t);
    }
  }
}

void draw_alms(GraphRec* graph, int half) {
  if (!graph) return;
  const PhArea_t& D = graph->data[half == 1 ? 1 : 0];
  for (TrakRec* t : graph->tracks) {
    if (!t || t->half != half) continue;
    const QvField* field = Trnd_ptr ? trend_slot_field(Trnd_ptr->fields, t->slots[0]) : nullptr;
    auto draw = [&](bool erase) {
      for (void* p : t->alarm_lines) {
        const auto* line = static_cast<const TrakAlarmLine*>(p);
        if (!line || !line->colour) continue;
        if (!erase) PgSetStrokeColor(static_cast<PgColor_t>(line->colour));
        PgDrawILine(line->x1, line->y1, line->x2, line->y2);
        if (line->pixel >= 0) alarm_line_label(t, field, *line, D, erase, graph->data_background);
      }
    };
    if (t->state & TRS_ERASE_ALARM_LINES) {
      PgSetStrokeColor(graph->data_background);
      PgSetStrokeDash(nullptr, 0, 0x10000);
      PgSetStrokeWidth(1);
      draw(true);
      t->state &= static_cast<uint8_t>(~TRS_ERASE_ALARM_LINES);
    }
    if (t->state & TRS_ALARM_LINES) draw(false);
  }
}

void free_gadds(GraphRec* graph) {
  printf("free_gadds\n");
  if (!graph) return;
  for (TrakRec* t : graph->tracks) {
    if (!t) continue;
    free(t->averaging);
    t->averaging = nullptr;
    free(t->alarm_lines[0]);
    for (void*& line : t->alarm_lines) line = nullptr;
  }
}

TrakRec* patch_trak_fwrite1(TrakRec* track) {
  g_written = nullptr;
  auto* a = track ? static_cast<AvgInfo*>(track->averaging) : nullptr;
  if (!a || !(track->state & TRS_AVERAGING)) return track;
  g_written = track;
  g_written_style = track->style;
  g_written_bit = track->state & TRS_AVERAGING;
  track->state &= static_cast<uint8_t>(~TRS_AVERAGING);
  if (a->saved_style >= 0) track->style = static_cast<uint8_t>(a->saved_style);
  return track;
}

TrakRec* patch_trak_fwrite2(TrakRec* track) {
  if (!track || track != g_written) return track;
  track->style = g_written_style;
  track->state |= g_written_bit;
  g_written = nullptr;
  return track;
}

void prt_times(double start, double end) {
  auto clock_time = [](double when, char* out) {
    const time_t t = static_cast<time_t>(when);
    char text[32] = "";
    ctime_r(&t, text);
    set_text(out, 9, strlen(text) >= 19 ? text + 11 : "");
  };
  char a[9], b[9];
  clock_time(start, a);
  clock_time(end, b);
  printf("(%s,%s]\n", a, b);
}

void modify_legend(TrakRec* track, DbInfo* dbinfo, ReadInfo*, QvField* field) {
  // An automatic legend follows its point hidden too: shown later from the track dialog, it
  // would name the template's point.
  if (!track || !(track->flags & TRK_AUTO_LEGEND)) return;
  if (track->state & 0x01) {
    if (!dbinfo || !dbinfo->group[0] || !dbinfo->record[0]) return;
    dbinfo->db_index = 0;
    if (!_GstDbRec) {
      printf("Programmer's error - _GstDbRec is NULL\n");
      return;
    }
    const int type = dbinfo->rec_type;
    if (DbQuery(6, dbinfo->group, type, dbinfo->record, &dbinfo->db_index, nullptr, ZarnSizeof(type),
                _GstDbRec) != 1) {
      printf("Point %s/%s not found in DB\n", dbinfo->group, dbinfo->record);
      return;
    }
    if (type == 1 && field) {
      memcpy(field->units, _GstDbRec + kUnits, 80);
      field->units[80] = '\0';
    }
    // The description the trend programs show is the record's short one (its tag).
    const char* description = reinterpret_cast<const char*>(_GstDbRec + CommonRec::Tag);
    set_shown_text(track->legend.text, sizeof track->legend.text,
                   std::string(description, strnlen(description, CommonRec::TagSize - 1)));
  } else if (source_word(track) >> 1) {
    set_shown_text(track->legend.text, sizeof track->legend.text, dbinfo ? dbinfo->record : "");
  }
}

namespace {

// The rules of the three kinds, each in the order given.
struct NameRules {
  std::vector<const char*> servers, groups, records;
};

// What the rules did to the point of one slot. The label is the one made from the point's name
// before the rules, to tell a made label from a typed one.
struct Rewritten {
  bool done = false, regrouped = false, renamed = false;
  char made_label[sizeof(MvText::text)] = "";
};

// The point of a slot renamed by the rules, once however many tracks, halves or links show it: a
// rule applied twice (a suffix added, say) would name another point. A name the rules make too
// long drops the point.
const Rewritten& rewrite_point(TrendRec* T, int slot, const NameRules& rules,
                               std::vector<Rewritten>& done) {
  static const Rewritten none;
  if (slot < 1 || slot > T->count || slot > TREND_SLOTS) return none;
  Rewritten& r = done[static_cast<size_t>(slot)];
  if (r.done) return r;
  r.done = true;
  QvField* F = T->fields[slot - 1];
  DbInfo* D = T->dbinfos[slot - 1];
  ReadInfo* R = T->readinfos[slot - 1];
  // The clock of a time axis is no point of the plant.
  if ((D && D->rec_type == CLOCK_REC_TYPE) || (R && R->rec_type == CLOCK_REC_TYPE)) return r;
  if (F) generate_label(r.made_label, F, nullptr);
  bool formed = true;
  for (const char* rule : rules.servers)
    if (D && apply_rule(D->server, 12, rule) < 0) formed = false;
  for (const char* rule : rules.servers)
    if (R && apply_rule(R->server, 12, rule) < 0) formed = false;
  if (!D) return r;
  for (const char* rule : rules.groups) {
    if (!formed) break;
    const int changed = apply_rule(D->group, 80, rule);
    if (changed < 0) formed = false;
    if (changed <= 0) continue;
    r.regrouped = true;
    D->db_index = 0;
    D->word568 = 0;
    if (R) R->db_index = 0, R->word98 = 0;
  }
  for (const char* rule : rules.records) {
    if (!formed) break;
    const int changed = apply_rule(D->record, 80, rule);
    if (changed < 0) formed = false;
    if (changed > 0) r.renamed = true;
  }
  if (!formed) {
    drop_point(D, R);
    r.regrouped = r.renamed = false;
    return r;
  }
  // The field names its point as the legends, labels and titles made from it do.
  if (r.renamed && F) set_text(F->rec_name, sizeof F->rec_name, D->record);
  return r;
}

}  // namespace

void subst_name() {
  TrendRec* T = Trend;
  if (!T || !T->plot || (!SrvrPtrn && !GrpPtrn && !RecPtrn)) return;
  const NameRules rules{rules_of(SrvrPtrn), rules_of(GrpPtrn), rules_of(RecPtrn)};
  std::vector<Rewritten> done(TREND_SLOTS + 1);
  for (GraphRec* g : T->plot->graphs) {
    if (!g) continue;
    // The X point of an X-Y half is a point of the plant like the tracks'; a time half's clock
    // is none.
    for (int h = 0; h < 2; ++h)
      if (g->xy[h])
        for (int k = 1; k < 3; ++k) rewrite_point(T, g->slots[h][k], rules, done);
    for (TrakRec* t : g->tracks) {
      if (!t) continue;
      for (int k = 1; k < 4; ++k) rewrite_point(T, t->slots[k], rules, done);
      // The fitted lines' results are written into the records their links name: those of the
      // plant shown, never the template's.
      if (LineFitStruct* lf = t->line_fit) {
        for (int k = 1; k < 11; ++k) rewrite_point(T, lf->links[k], rules, done);
        for (const FittedLine& l : lf->lines)
          for (int16_t link : l.links) rewrite_point(T, link, rules, done);
      }
      // The legend, label and axis title name the track's value point, not the records of its
      // annotations or colours.
      const int slot = t->slots[0];
      const Rewritten& r = rewrite_point(T, slot, rules, done);
      if (!r.regrouped && !r.renamed) continue;
      QvField* F = T->fields[slot - 1];
      DbInfo* D = T->dbinfos[slot - 1];
      ReadInfo* R = T->readinfos[slot - 1];
      set_source_bits(t, r.renamed ? 1 : 0);
      modify_legend(t, D, R, F);
      set_source_bits(t, 0);
      if (!r.renamed) continue;
      follow_label(t, F, r.made_label);
      if (t->axis > 0 && t->axis <= GRAPH_AXES) axis_title(g->axes[t->axis - 1], D->record, F);
    }
  }
}

void install_curvewatch_hooks() {
  trend_hooks.set_point_params = set_point_params;
  trend_hooks.subst_name = subst_name;
  trend_hooks.draw_alms = draw_alms;
  trend_hooks.free_gadds = free_gadds;
  trend_hooks.patch_trak_fwrite1 = patch_trak_fwrite1;
  trend_hooks.patch_trak_fwrite2 = patch_trak_fwrite2;
}
