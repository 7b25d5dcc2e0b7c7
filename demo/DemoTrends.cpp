// DemoTrends: writes the demo's trends through the trend engine into the trend root:
// Formats/Boiler (the last 30 minutes, live: the three boiler temperatures on Y1, the drum
// pressure on Y2), Formats/Pumps (the flows; the pump and burner states) and Formats/BoilerDay
// (two graphs over the last 24 hours), the files LastTrendFile and SnapshotDir, the point list
// Dial/trend_trak.dial of the viewer's track dialog, and the single-point template
// <installation>/default/Dummy. It runs beside the server it names.
//   DemoTrends <trend root> <installation root> <server>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "platform/files/files.h"
#include "toolkit/qvdbsel.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvmsg.h"
#include "trend/common/trenddefaults.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/trendfile.h"
#include "trend/engine/trendlayout.h"

namespace {

std::string g_server;

struct Point {
  const char* group;
  const char* record;
  int type;
};

int Assign(const Point& p, int slot = 0) {
  DbSelectInfo s{};
  snprintf(s.server, sizeof s.server, "%s", g_server.c_str());
  snprintf(s.group, sizeof s.group, "%s", p.group);
  snprintf(s.record, sizeof s.record, "%s", p.record);
  s.type_index = static_cast<int16_t>(p.type);
  return assign_data_structs(&s, slot, &Trend->used, ZARN_DRIVER_ID, Trend->fields, Trend->dbinfos,
                             Trend->readinfos, Trend->count, TREND_POINTS);
}

// Track k of graph g on axis (1-based) showing the point; colour and style given.
void Track(GraphRec* g, int k, int axis, const Point& p, uint32_t colour, int style) {
  set_track_defaults(&g->tracks[k], g->number, 0, k, axis, 0);
  TrakRec* t = g->tracks[k];
  t->slots[0] = static_cast<int16_t>(Assign(p));
  t->state |= TRS_VISIBLE;
  if (t->slots[0] > 0) generate_trak_legend_and_label(t, Trend->fields[t->slots[0] - 1]);
  t->colour = colour;
  t->style = static_cast<uint8_t>(style);
  t->line_style = 0;
  update_axis_trak_num_array(g->axes[axis - 1], k + 1, 'a');
}

// The tracks of the axis on one fixed scale.
void Fixed(GraphRec* g, int axis, double lo, double hi) {
  AxisRec* a = g->axes[axis - 1];
  a->flags |= AX_COMMON;
  a->scaling.method = 0;
  a->scaling.user_min = lo;
  a->scaling.user_max = hi;
}

// A UTF-8 text into an MvText (the trend's texts are held in UTF-8).
void Text(MvText& t, const char* utf8) { snprintf(t.text, sizeof t.text, "%s", utf8); }

// Every graph's windows: span seconds ending now, read afresh at each start.
void Span(double span) {
  RtrvParams& w = Trend->rtrv;
  w.window_start = w.list_start = w.window_stop - span;
  w.span = span;
  w.update_rate = 1000;
  for (GraphRec* g : Trend->plot->graphs)
    if (g)
      for (RtrvParams* r : g->rtrv)
        if (r) *r = w;
}

bool Write(const std::string& path) {
  for (GraphRec* g : Trend->plot->graphs) {
    if (!g) continue;
    update_graph_axis_array(g, Trend->fields);
    // Value axes without tracks take no room.
    for (AxisRec* a : g->axes)
      if (a && a->kind == 0 && a->ntracks == 0) a->flags |= AX_EXCLUDED;
  }
  Trend->plot->page = PhArea_t{{0, 0}, {Trend->plot->width, Trend->plot->height}};
  set_plot_areas(Trend->plot);
  if (!write_trend_file(path.c_str())) {
    fprintf(stderr, "DemoTrends: %s: %s\n", path.c_str(), ConsoleText(PW_err_msg).c_str());
    return false;
  }
  return true;
}

const Point kOut{"BOILER", "TEMP_OUT", 1}, kIn{"BOILER", "TEMP_IN", 1},
    kSet{"BOILER", "TEMP_SP", 1}, kPressure{"BOILER", "PRESSURE", 1},
    kBurner{"BOILER", "BURNER", 2}, kFlow{"PUMPS", "FLOW", 1}, kGas{"METERING", "GAS_FLOW", 1},
    kPump1{"PUMPS", "PUMP1", 2}, kPump2{"PUMPS", "PUMP2", 2};

bool Boiler(const std::string& formats) {
  set_trend_defaults(&Trend, 0);
  Trend->plot->x = 904;  // beside the mimic, below the bar and the alarm list
  Trend->plot->y = 240;
  Trend->plot->width = 690;
  Trend->plot->height = 520;
  Text(Trend->plot->description, "Котельная");
  GraphRec* g = Trend->plot->graphs[0];
  update_graph_axis_array(g, Trend->fields);
  Text(g->title, "Температуры и давление");
  Track(g, 0, 3, kOut, 0xC00000, 2);
  Track(g, 1, 3, kIn, 0x0000C0, 2);
  Track(g, 2, 3, kSet, 0x008000, 2);
  Track(g, 3, 4, kPressure, 0x800080, 2);
  Fixed(g, 3, 40, 100);
  Span(1800);
  return Write(formats + "/Boiler");
}

bool Pumps(const std::string& formats) {
  set_trend_defaults(&Trend, 0);
  Trend->plot->x = 800;  // beside the mimic, below the bar and the alarm list
  Trend->plot->y = 260;
  Trend->plot->width = 800;
  Trend->plot->height = 520;
  Text(Trend->plot->description, "Насосы и горелка");
  GraphRec* g = Trend->plot->graphs[0];
  update_graph_axis_array(g, Trend->fields);
  Text(g->title, "Расходы и состояния");
  Track(g, 0, 3, kFlow, 0x0000C0, 2);
  Track(g, 1, 3, kGas, 0xC06000, 2);
  Track(g, 2, 4, kPump1, 0x008000, 2);
  Track(g, 3, 4, kPump2, 0x00A0A0, 2);
  Track(g, 4, 4, kBurner, 0xC00000, 2);
  Fixed(g, 3, 0, 120);
  Fixed(g, 4, 0, 2);
  Span(3600);
  return Write(formats + "/Pumps");
}

bool BoilerDay(const std::string& formats) {
  set_trend_defaults(&Trend, 1);
  Trend->plot->x = 700;  // beside the mimic, below the bar and the alarm list
  Trend->plot->y = 280;
  Trend->plot->width = 900;
  Trend->plot->height = 640;
  Text(Trend->plot->description, "Котельная за сутки");
  GraphRec* top = Trend->plot->graphs[0];
  GraphRec* bottom = Trend->plot->graphs[1];
  update_graph_axis_array(top, Trend->fields);
  update_graph_axis_array(bottom, Trend->fields);
  Text(top->title, "Температуры");
  Text(bottom->title, "Давление и расход");
  Track(top, 0, 3, kOut, 0xC00000, 0);
  Track(top, 1, 3, kIn, 0x0000C0, 0);
  Fixed(top, 3, 40, 100);
  Track(bottom, 0, 3, kPressure, 0x800080, 2);
  Track(bottom, 1, 4, kFlow, 0x0000C0, 2);
  Span(86400);
  return Write(formats + "/BoilerDay");
}

// The template of single-point trends: one track whose point, in field slot 3, the viewer
// fills in.
bool Dummy(const std::string& install) {
  set_trend_defaults(&Trend, 0);
  Trend->plot->x = 60;  // over the mimic, below the bar and the alarm list
  Trend->plot->y = 250;
  Trend->plot->width = 800;
  Trend->plot->height = 520;
  GraphRec* g = Trend->plot->graphs[0];
  update_graph_axis_array(g, Trend->fields);
  Text(g->title, "Тренд точки");
  set_track_defaults(&g->tracks[0], 0, 0, 0, 3, 0);
  TrakRec* t = g->tracks[0];
  t->slots[0] = static_cast<int16_t>(Assign(kOut, 3));
  t->state |= TRS_VISIBLE;
  t->colour = 0xC00000;
  t->style = 2;
  t->line_style = 0;
  update_axis_trak_num_array(g->axes[2], 1, 'a');
  Span(3600);
  return Write(install + "/default/Dummy");
}

bool Line(const std::string& path, const std::string& text) {
  const std::string line = text + "\n";
  if (WriteFileAtomic(path.c_str(), line.data(), line.size()) != 0) {
    fprintf(stderr, "DemoTrends: %s: %s\n", path.c_str(), strerror(errno));
    return false;
  }
  return true;
}

// The points a track of a trend viewer started with -T may be changed to: the designations of
// the demo's numeric points, one item each.
bool PointList(const std::string& dial) {
  std::string items;
  for (const Point* p : {&kOut, &kIn, &kSet, &kPressure, &kFlow, &kGas}) {
    DbSelectInfo s{};
    snprintf(s.server, sizeof s.server, "%s", g_server.c_str());
    snprintf(s.group, sizeof s.group, "%s", p->group);
    snprintf(s.record, sizeof s.record, "%s", p->record);
    s.type_index = static_cast<int16_t>(p->type);
    char text[DBREC_STRING_SIZE];
    items += (items.empty() ? "" : ";") + std::string(make_dbrec_string_from_db_select_info(text, &s, '.', 1));
  }
  return Line(dial + "/trend_trak.dial", items);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s <trend root> <installation root> <server>\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1], install = argv[2];
  g_server = argv[3];
  const std::string formats = root + "/Formats", snapshots = root + "/Snapshots", dial = root + "/Dial";
  for (const std::string& dir : {root, formats, snapshots, dial})
    if (mkdir(dir.c_str(), 0775) != 0 && errno != EEXIST) {
      fprintf(stderr, "DemoTrends: %s: %s\n", dir.c_str(), strerror(errno));
      return 1;
    }
  snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root.c_str());
  snprintf(def_srvr, sizeof def_srvr, "%s", g_server.c_str());
  DB_id = ZARN_DRIVER_ID;
  Qvbuild_font_list(nullptr);
  // The points' settings and the clock's defaults come from the running server.
  if (!get_ZarnDBInfo(nullptr, nullptr, nullptr, 0, 0, 0, nullptr)) {
    fprintf(stderr, "DemoTrends: %s\n", ConsoleText(PW_err_msg).c_str());
    return 1;
  }
  const bool ok = Boiler(formats) && Pumps(formats) && BoilerDay(formats) && Dummy(install) &&
                  Line(root + "/LastTrendFile", "Boiler") && Line(root + "/SnapshotDir", snapshots) && PointList(dial);
  free_trend(&Trend);
  if (ok) printf("DemoTrends: Boiler, Pumps and BoilerDay written to %s\n", formats.c_str());
  return ok ? 0 : 1;
}
