// Trend definition files against the real server: a trend written, read back and written
// again; the repairs the reader makes; files it refuses, leaving the current trend; the checks
// of the trend's points; and the small files of the trend root.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "drivers_fixture.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvargs.h"
#include "toolkit/qvfont.h"
#include "trend/engine/trend.h"
#include "trend/engine/trendfile.h"
#include "trend/engine/trendlayout.h"

namespace {

using drivers_test::Image;
namespace ts = dovrel::test;

std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  const std::string d = s.str();
  return std::vector<uint8_t>(d.begin(), d.end());
}

void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

class TrendFileTest : public drivers_test::DriversEnv {
 protected:
  void SetUp() override {
    DriversEnv::SetUp();
    Qvbuild_font_list(nullptr);
    snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root_.path().c_str());
    DB_id = 4;
  }
  void TearDown() override {
    free_trend(&Trend);
    Trnd_ptr = nullptr;
    reset_trend_hooks();
    SrvrPtrn = nullptr;
    PointIndex = 0;
    PW_Root_Dir[0] = '\0';
    DriversEnv::TearDown();
  }

  void StartWithPoints() {
    ASSERT_NO_FATAL_FAILURE(StartPlant(false));
    ASSERT_GT(Make("PRESSURE", Image(1).f64(12, 6.35).text(288, "bar").f64(328, 0)
                                   .f64(336, 16).u16(400, 2)),
              0);
    ASSERT_GT(Make("NOTE", Image(3).text(288, "Second shift")), 0);
    ASSERT_TRUE(get_ZarnDBInfo(nullptr, nullptr, nullptr, 0, 0, 0, nullptr)) << PW_err_msg;
  }

  int Assign(TrendRec* t, const DbSelectInfo& s) {
    DbSelectInfo copy = s;
    return assign_data_structs(&copy, 0, &t->used, 4, t->fields, t->dbinfos, t->readinfos,
                               t->count, TREND_POINTS);
  }

  // A trend of two graphs: graph 0 with two halves, half 1 sharing half 0's window; graph 1
  // with separate windows; tracks on axes, a fitted line with saved data, filled slots.
  TrendRec* Build() {
    TrendRec* t = static_cast<TrendRec*>(calloc(1, sizeof(TrendRec)));
    t->driver_id = 4;
    t->count = TREND_SLOTS;
    get_ZarnDBInfo(nullptr, &t->dbndx, nullptr, 11, 0, 0, nullptr);
    t->rtrv.flags = 0x05;
    t->rtrv.window_stop = 1800.0 * 1000000;
    t->rtrv.window_start = t->rtrv.window_stop - 1800;
    t->rtrv.span = 1800;
    Trend = Trnd_ptr = t;
    EXPECT_EQ(set_plot_defaults(&t->plot, 1, 0, 0), 1);
    PlotRec* p = t->plot;
    p->dbndx = &t->dbndx;
    p->rtrv = &t->rtrv;
    strcpy(p->description.text, "Boiler house");
    const int pressure = Assign(t, Selection(1, "PRESSURE"));
    const int note = Assign(t, Selection(3, "NOTE"));
    const int missing = Assign(t, Selection(1, "NONE"));
    EXPECT_EQ(pressure, 1);
    EXPECT_EQ(note, 2);
    EXPECT_EQ(missing, 3);
    // Checked against the database as the reader checks them.
    for (int k = 0; k < 3; ++k)
      ZarnDB_fld_info_check(4, nullptr, t->fields[k], t->dbinfos[k], t->readinfos[k]);

    GraphRec* g0 = p->graphs[0];
    g0->format = 1;
    g0->dbndx[0] = static_cast<DbndxInfo*>(calloc(1, sizeof(DbndxInfo)));
    *g0->dbndx[0] = t->dbndx;
    g0->own_dbndx[0] = 1;
    g0->rtrv[0] = static_cast<RtrvParams*>(calloc(1, sizeof(RtrvParams)));
    *g0->rtrv[0] = t->rtrv;
    g0->own_rtrv[0] = 1;
    g0->dbndx[1] = g0->dbndx[0];
    g0->rtrv[1] = g0->rtrv[0];
    strcpy(g0->title.text, "Drum");
    update_graph_axis_array(g0, t->fields);
    set_track_defaults(&g0->tracks[0], 0, 0, 0, 3, 0);
    g0->tracks[0]->slots[0] = static_cast<int16_t>(pressure);
    update_axis_trak_num_array(g0->axes[2], 1, 'a');
    set_track_defaults(&g0->tracks[1], 0, 1, 1, 7, 0);
    TrakRec* fit = g0->tracks[1];
    fit->slots[0] = static_cast<int16_t>(missing);
    fit->slots[1] = static_cast<int16_t>(note);
    fit->slot_kind[0] = 1;
    update_axis_trak_num_array(g0->axes[6], 2, 'a');
    fit->flags |= TRK_LINE_FIT | TRK_OWN_LINE_FIT;
    fit->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
    FittedLine& l0 = fit->line_fit->lines[0];
    l0.flags0 = 1;
    l0.flags1 = FL_OWN_SAVED;
    l0.slope = 0.25;
    l0.saved_len = 5;
    l0.saved = static_cast<uint8_t*>(malloc(5));
    memcpy(l0.saved, "\x01\x02\x03\x04\x05", 5);
    fit->line_fit->lines[1].flags1 = FL_OWN_SAVED;  // owned but empty: nothing stored
    fit->line_fit->results.size.w = 120;
    update_graph_axis_array(g0, t->fields);
    g0->annotation_block[0] = 1;  // as the reader finds them

    GraphRec* g1 = p->graphs[1];
    g1->format = 2;
    g1->options |= GR_SEPARATE_WINDOWS;
    g1->own_window[0] = g1->own_window[1] = 1;
    for (int h = 0; h < 2; ++h) {
      g1->dbndx[h] = static_cast<DbndxInfo*>(calloc(1, sizeof(DbndxInfo)));
      *g1->dbndx[h] = t->dbndx;
      g1->own_dbndx[h] = 1;
      g1->rtrv[h] = static_cast<RtrvParams*>(calloc(1, sizeof(RtrvParams)));
      *g1->rtrv[h] = t->rtrv;
      g1->rtrv[h]->window_start -= 3600 * h;
      g1->own_rtrv[h] = 1;
    }
    set_track_defaults(&g1->tracks[4], 1, 1, 4, 8, 0);
    g1->tracks[4]->slots[0] = static_cast<int16_t>(pressure);
    g1->tracks[4]->dependent.user_max = 16;
    update_graph_axis_array(g1, t->fields);
    update_axis_trak_num_array(g1->axes[7], 5, 'a');
    g1->annotation_block[0] = g1->annotation_block[1] = 1;
    // The value masks as the reader takes them from the fields.
    for (GraphRec* g : {g0, g1})
      for (TrakRec* k : g->tracks)
        if (k && k->slots[0]) strcpy(k->mask.text, t->fields[k->slots[0] - 1]->mask);
    p->page = PhArea_t{{0, 0}, {800, 600}};
    set_plot_areas(p);
    return t;
  }

  std::string Path(const char* name) { return root_ / name; }

  ts::TempDir root_;
};

// The clock defaults the reader's checks set carry the time of setting: the only bytes that
// may differ between two writes seconds apart. They are put to one time before each write.
void FixSetTimes(TrendRec* t) {
  t->dbndx.set_time = 1.0e9;
  for (GraphRec* g : t->plot->graphs)
    if (g)
      for (DbndxInfo* d : g->dbndx)
        if (d) d->set_time = 1.0e9;
}

size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

TEST_F(TrendFileTest, WrittenAndReadBackEqual) {
  ASSERT_NO_FATAL_FAILURE(StartWithPoints());
  TrendRec* built = Build();
  // The programs' patch around each track: the stored copy is theirs to adjust.
  static int patched;
  patched = 0;
  trend_hooks.patch_trak_fwrite1 = [](TrakRec* t) { return ++patched, t; };
  trend_hooks.patch_trak_fwrite2 = [](TrakRec* t) { return ++patched, t; };
  FixSetTimes(built);
  ASSERT_EQ(write_trend_file(Path("Boiler").c_str()), 1) << PW_err_msg;
  EXPECT_EQ(patched, 2 * 3);
  const std::vector<uint8_t> first = Bytes(Path("Boiler"));
  ASSERT_GT(first.size(), 21u + TREND_REC_SIZE);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data())), "TREND_2.010");
  for (int i = 12; i < 21; ++i) ASSERT_EQ(first[i], 0);

  // Reading the file makes its trend current and frees the built one.
  ASSERT_EQ(read_trend_file(Path("Boiler").c_str()), 1) << PW_err_msg;
  EXPECT_STREQ(PW_err_msg, "");
  TrendRec* t = Trend;
  ASSERT_NE(t, nullptr);
  // The reader's checks keep the time each time index was set: written again, it is as read.
  EXPECT_EQ(t->dbndx.set_time, 1.0e9);
  for (GraphRec* g : t->plot->graphs)
    if (g)
      for (DbndxInfo* d : g->dbndx)
        if (d) EXPECT_EQ(d->set_time, 1.0e9);
  EXPECT_NE(t, built);
  EXPECT_EQ(Trnd_ptr, t);
  ASSERT_NE(t->plot, nullptr);
  EXPECT_EQ(Plt_ptr, t->plot);
  EXPECT_EQ(Gr_ptr, t->plot->graphs[0]);
  EXPECT_EQ(t->used, 3);

  // Half 1 of graph 0 shares half 0's time index and window; graph 1 owns both of its own.
  GraphRec* g0 = t->plot->graphs[0];
  GraphRec* g1 = t->plot->graphs[1];
  EXPECT_EQ(g0->dbndx[1], g0->dbndx[0]);
  EXPECT_EQ(g0->rtrv[1], g0->rtrv[0]);
  EXPECT_EQ(g0->own_rtrv[1], 0);
  EXPECT_EQ(g0->own_rtrv[0], 1);
  EXPECT_NE(g1->rtrv[1], g1->rtrv[0]);
  EXPECT_EQ(g1->rtrv[0]->window_start - g1->rtrv[1]->window_start, 3600);
  EXPECT_EQ(g1->own_window[0] + g1->own_window[1], 2);
  EXPECT_EQ(g1->rtrv[0]->flags & 1, 1) << "the clock: a time window";
  EXPECT_EQ(t->plot->rtrv, &t->rtrv);
  EXPECT_EQ(t->plot->dbndx, &t->dbndx);

  // The fitted line and its saved data; the empty one stores nothing.
  TrakRec* fit = g0->tracks[1];
  ASSERT_NE(fit->line_fit, nullptr);
  EXPECT_EQ(fit->line_fit->lines[0].saved_len, 5);
  ASSERT_NE(fit->line_fit->lines[0].saved, nullptr);
  EXPECT_EQ(memcmp(fit->line_fit->lines[0].saved, "\x01\x02\x03\x04\x05", 5), 0);
  EXPECT_EQ(fit->line_fit->lines[0].slope, 0.25);
  EXPECT_EQ(fit->line_fit->lines[1].saved, nullptr);
  EXPECT_EQ(fit->line_fit->lines[1].saved_len, 0);

  // The points: found ones with their masks; the missing point keeps its slot, marked.
  ASSERT_NE(t->fields[2], nullptr);
  EXPECT_EQ(t->fields[2]->flags & QVF_POINT_MISSING, QVF_POINT_MISSING);
  EXPECT_EQ(t->fields[0]->flags & QVF_POINT_MISSING, 0);
  EXPECT_EQ(t->fields[0]->dbinfo, t->dbinfos[0]);
  EXPECT_EQ(t->fields[0]->readinfo, t->readinfos[0]);
  EXPECT_STREQ(g0->tracks[0]->mask.text, t->fields[0]->mask);
  EXPECT_EQ(g0->annotation_block[0], 1);
  EXPECT_EQ(g0->annotation_block[1], 0) << "a text point annotates half 1";
  // Axes show their scalings again and the page is laid out.
  EXPECT_EQ(g0->axes[2]->in_use, &g0->tracks[0]->dependent);
  EXPECT_EQ(g0->axes[0]->in_use, &g0->scaling[0][1]);
  EXPECT_EQ(g0->axes[0]->layout & AXL_CENTRED_ENDS, AXL_CENTRED_ENDS);
  EXPECT_GT(g0->data[0].size.w, 0);
  EXPECT_EQ(t->plot->graphs[1]->tracks[4]->dependent.user_max, 16);

  // Written again, and again after reading that: the same bytes.
  FixSetTimes(t);
  ASSERT_EQ(write_trend_file(Path("Again").c_str()), 1) << PW_err_msg;
  ASSERT_EQ(read_trend_file(Path("Again").c_str()), 1) << PW_err_msg;
  FixSetTimes(Trend);
  ASSERT_EQ(write_trend_file(Path("Third").c_str()), 1) << PW_err_msg;
  const std::vector<uint8_t> again = Bytes(Path("Again")), third = Bytes(Path("Third"));
  EXPECT_EQ(FirstDifference(first, again), first.size()) << again.size();
  EXPECT_EQ(FirstDifference(again, third), again.size()) << third.size();

  // Line fitting on without a structure gets a fresh one of its own.
  ASSERT_EQ(set_track_defaults(&Trend->plot->graphs[0]->tracks[2], 0, 0, 2, 3, 0), 1);
  Trend->plot->graphs[0]->tracks[2]->flags |= TRK_LINE_FIT;
  ASSERT_EQ(write_trend_file(Path("Third").c_str()), 1) << PW_err_msg;
  EXPECT_EQ(Bytes(Path("Third")).size(), third.size() + TRAK_REC_SIZE);
  ASSERT_EQ(read_trend_file(Path("Third").c_str()), 1) << PW_err_msg;
  TrakRec* bare = Trend->plot->graphs[0]->tracks[2];
  ASSERT_NE(bare->line_fit, nullptr);
  EXPECT_EQ(bare->flags & TRK_OWN_LINE_FIT, TRK_OWN_LINE_FIT);

  char name[48] = "unchanged";
  ASSERT_EQ(last_trend_filename(name, 'r'), name);
  EXPECT_STREQ(name, "Third");
  EXPECT_EQ(Bytes(Path("LastTrendFile")), (std::vector<uint8_t>{'T', 'h', 'i', 'r', 'd', 0}));
}

// An axis keeps the ticks of its last layout while it is not laid out again (made inactive):
// the reader keeps none of them, so the writer stores none, and a trend written, read and
// written again is the same bytes.
TEST_F(TrendFileTest, AnAxisIsWrittenWithoutTheTicksOfItsLastLayout) {
  ASSERT_NO_FATAL_FAILURE(StartWithPoints());
  TrendRec* built = Build();
  AxisRec* a = built->plot->graphs[0]->axes[0];
  ASSERT_NE(a, nullptr);
  free(a->ticks);
  a->nticks = 3;
  a->ticks = static_cast<int16_t*>(calloc(3, sizeof(int16_t)));
  a->tick_end = 42;
  FixSetTimes(built);
  ASSERT_EQ(write_trend_file(Path("Ticks").c_str()), 1) << PW_err_msg;
  ASSERT_EQ(read_trend_file(Path("Ticks").c_str()), 1) << PW_err_msg;
  FixSetTimes(Trend);
  ASSERT_EQ(write_trend_file(Path("Again").c_str()), 1) << PW_err_msg;
  const std::vector<uint8_t> first = Bytes(Path("Ticks")), again = Bytes(Path("Again"));
  EXPECT_EQ(FirstDifference(first, again), first.size()) << again.size();
}

// A point symbol's name fills the track's 48 bytes without a terminator (PixelEdit names
// symbols of 48 letters): read back whole, where the reader cut its last letter and the track
// then drew no symbols.
TEST_F(TrendFileTest, APointSymbolOfFortyEightLettersIsReadWhole) {
  ASSERT_NO_FATAL_FAILURE(StartWithPoints());
  TrendRec* built = Build();
  const std::string name(sizeof built->plot->graphs[0]->tracks[0]->symbol, 's');
  memcpy(built->plot->graphs[0]->tracks[0]->symbol, name.data(), name.size());
  ASSERT_EQ(write_trend_file(Path("Symbol").c_str()), 1) << PW_err_msg;
  ASSERT_EQ(read_trend_file(Path("Symbol").c_str()), 1) << PW_err_msg;
  const TrakRec* t = Trend->plot->graphs[0]->tracks[0];
  EXPECT_EQ(std::string(t->symbol, strnlen(t->symbol, sizeof t->symbol)), name);
}

// The pixel counts and flags in a stored track were its writer's: read back, a track has no
// arrays and no counts, so that nothing erases a line that is not there.
TEST_F(TrendFileTest, ReadTracksHoldNoPixelCounts) {
  ASSERT_NO_FATAL_FAILURE(StartWithPoints());
  TrendRec* built = Build();
  for (TrakPixels& b : built->plot->graphs[0]->tracks[0]->pixels) {
    b.flags = 0x01;
    b.capacity = 9999;
    b.count = 3000;
    b.prev_count = 32767;
  }
  ASSERT_EQ(write_trend_file(Path("Counts").c_str()), 1) << PW_err_msg;
  ASSERT_EQ(read_trend_file(Path("Counts").c_str()), 1) << PW_err_msg;
  for (const TrakPixels& b : Trend->plot->graphs[0]->tracks[0]->pixels) {
    EXPECT_EQ(b.flags, 0);
    EXPECT_EQ(b.capacity, 0);
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(b.prev_count, 0);
    EXPECT_EQ(b.current, nullptr);
  }
}

TEST_F(TrendFileTest, RefusedFilesLeaveTheCurrentTrend) {
  ASSERT_NO_FATAL_FAILURE(StartWithPoints());
  Build();
  ASSERT_EQ(write_trend_file(Path("Good").c_str()), 1) << PW_err_msg;
  ASSERT_EQ(read_trend_file(Path("Good").c_str()), 1) << PW_err_msg;
  const std::vector<uint8_t> good = Bytes(Path("Good"));
  TrendRec* current = Trend;
  PlotRec* plot = Plt_ptr;

  auto patched = [&](size_t at, std::vector<uint8_t> with) {
    std::vector<uint8_t> b = good;
    memcpy(&b[at], with.data(), with.size());
    return b;
  };
  const size_t trend = TREND_FILE_HEADER_SIZE, plot_at = trend + TREND_REC_SIZE;
  const size_t graph = plot_at + PLOT_REC_SIZE;
  const size_t track = graph + GRAPH_REC_SIZE + DBNDX_INFO_SIZE + RTRV_PARAMS_SIZE;
  // The three slot groups end the file; the first is PRESSURE's.
  const size_t field = good.size() - 3 * (QV_FIELD_SIZE + DB_INFO_SIZE + READ_INFO_SIZE);
  const size_t db = field + QV_FIELD_SIZE, read = db + DB_INFO_SIZE;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int text;
  };
  const Case cases[] = {
      {"bad header", patched(0, {'T', 'R', 'E', 'N', 'D', '_', '2', '.', '0', '0', '9'}), 25011},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 15), 25011},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), 25001},
      // Cut inside a record: nothing read of it stays allocated (the sanitizer build sees it).
      {"cut in a graph", std::vector<uint8_t>(good.begin(), good.begin() + graph + 100), 25001},
      {"cut in a track", std::vector<uint8_t>(good.begin(), good.begin() + track + 100), 25001},
      {"slot count 300", patched(trend + 276, {0x2C, 0x01}), 25001},
      {"plot type 7", patched(plot_at + 193, {7}), 25001},
      {"three graphs for type 1", patched(plot_at + 194, {3, 0}), 25001},
      {"graph format 3", patched(graph + 7, {3}), 25001},
      {"slot 201 of a half", patched(graph + 742 + 2, {201, 0}), 25001},
      {"track number 9", patched(track + 4, {9, 0}), 25001},
      {"track slot 250", patched(track + 1286, {250, 0}), 25001},
      {"field width 160", patched(field + 170, {160, 0}), 25001},
      {"field record type 9", patched(field + 26, {9, 0}), 25001},
      {"point record type 8", patched(db + 4, {8, 0}), 25001},
      {"9 states", patched(db + 564, {9, 0}), 25001},
      {"read record type 200", patched(read + 86, {200, 0}), 25001},
      {"read 40 states", patched(read + 100, {40, 0}), 25001},
      {"foreign driver", patched(trend, {5, 0}), 25448},
  };
  for (const Case& c : cases) {
    Put(Path("Bad"), c.bytes);
    PW_err_msg[0] = '\0';
    EXPECT_EQ(read_trend_file(Path("Bad").c_str()), 0) << c.what;
    char want[512];
    std::string text = QvFormatMsg(want, sizeof want, c.text, Path("Bad").c_str(), "TREND_2.010");
    if (c.text == 25448) text = QvFormatMsg(want, sizeof want, c.text);
    EXPECT_EQ(std::string(PW_err_msg), text) << c.what;
    EXPECT_EQ(Trend, current) << c.what;
    EXPECT_EQ(Plt_ptr, plot) << c.what;
    EXPECT_EQ(Trnd_ptr, current) << c.what;
  }
  EXPECT_EQ(read_trend_file(Path("Missing").c_str()), 0);
  EXPECT_EQ(Trend, current);

  // A trend of the other accepted driver is read, with the note left in the text.
  Put(Path("Other"), patched(trend, {3, 0}));
  ASSERT_EQ(read_trend_file(Path("Other").c_str()), 1) << PW_err_msg;
  EXPECT_NE(std::string(PW_err_msg).find(Path("Other")), std::string::npos) << PW_err_msg;
  EXPECT_NE(Trend, current);

  // A text that fills its field without an end is ended within it.
  Put(Path("Long"), patched(track + 207 + 4, std::vector<uint8_t>(81, 'A')));
  ASSERT_EQ(read_trend_file(Path("Long").c_str()), 1) << PW_err_msg;
  EXPECT_EQ(strlen(Trend->plot->graphs[0]->tracks[0]->legend.text), 80u);
}

TEST_F(TrendFileTest, TrendsWithoutPlotOrSlotsAndTheWriterRefusals) {
  ASSERT_NO_FATAL_FAILURE(StartWithPoints());
  // A trend record alone, its slot count 0 but slot words set: no slot groups follow.
  TrendRec* bare = static_cast<TrendRec*>(calloc(1, sizeof(TrendRec)));
  bare->driver_id = 4;
  QvField marker{};
  bare->fields[0] = &marker;
  std::vector<uint8_t> file(TREND_FILE_HEADER_SIZE + TREND_REC_SIZE, 0);
  memcpy(file.data(), TREND_FILE_HEADER, sizeof TREND_FILE_HEADER);
  trend_rec_encode(*bare, file.data() + TREND_FILE_HEADER_SIZE);
  free(bare);
  Put(Path("Bare"), file);
  ASSERT_EQ(read_trend_file(Path("Bare").c_str()), 1) << PW_err_msg;
  EXPECT_EQ(Trend->plot, nullptr);
  EXPECT_EQ(Trend->fields[0], nullptr);
  EXPECT_EQ(Plt_ptr, nullptr);
  EXPECT_EQ(Gr_ptr, nullptr);

  // The viewer's single-point set-up and name substitution run on the trend just read.
  static int point_calls[3];
  point_calls[0] = point_calls[1] = point_calls[2] = 0;
  trend_hooks.set_point_params = [](int index, int dummy) {
    point_calls[0] = index;
    point_calls[1] += dummy;
  };
  trend_hooks.subst_name = [] { ++point_calls[2]; };
  PointIndex = 7;
  Put(Path("Dummy7"), file);
  ASSERT_EQ(read_trend_file(Path("Dummy7").c_str()), 1) << PW_err_msg;
  ASSERT_EQ(read_trend_file(Path("Bare").c_str()), 1) << PW_err_msg;
  PointIndex = 0;
  EXPECT_EQ(point_calls[0], 7);
  EXPECT_EQ(point_calls[1], 1) << "only the path with Dummy";
  EXPECT_EQ(point_calls[2], 2);

  // Name patterns active: nothing is written, the old file stays.
  ClArgNode rule{const_cast<char*>("A,B"), nullptr};
  SrvrPtrn = &rule;
  PW_err_msg[0] = '\0';
  EXPECT_EQ(write_trend_file(Path("Bare").c_str()), 0);
  EXPECT_STREQ(PW_err_msg, "");
  EXPECT_EQ(Bytes(Path("Bare")), file);
  SrvrPtrn = nullptr;
  // A file that cannot be made keeps nothing half-written.
  EXPECT_EQ(write_trend_file((root_ / "no/such/dir/T").c_str()), 0);
  EXPECT_NE(PW_err_msg[0], '\0');
  ASSERT_EQ(write_trend_file(Path("Bare").c_str()), 1);
  EXPECT_EQ(Bytes(Path("Bare")).size(), file.size());

  // The trend root's small files.
  char name[48] = "kept";
  Put(Path("LastTrendFile"), {});
  EXPECT_EQ(last_trend_filename(name, 'r'), nullptr);
  EXPECT_STREQ(name, "kept");
  Put(Path("LastTrendFile"), {' ', '\n'});
  EXPECT_EQ(last_trend_filename(name, 'r'), name);
  EXPECT_STREQ(name, "kept");
  Put(Path("LastTrendFile"), {'B', 'o', 'i', 'l', ' ', '\t', '\n', 'x'});
  EXPECT_EQ(last_trend_filename(name, 'r'), name);
  EXPECT_STREQ(name, "Boil");
  // A name longer than the caller's room is not cut into another trend's name.
  ts::WriteFile(Path("LastTrendFile"), std::string(47, 'a') + "bc\n");
  EXPECT_EQ(last_trend_filename(name, 'r'), nullptr);
  EXPECT_STREQ(name, "Boil");
  char longer[256] = "";
  EXPECT_EQ(last_trend_filename(longer, 'r', sizeof longer), longer);
  EXPECT_EQ(std::string(longer), std::string(47, 'a') + "bc");
  char dir[256] = "/tmp";
  EXPECT_STREQ(snapshot_dirname(dir), "/tmp") << "no SnapshotDir";
  ts::WriteFile(Path("SnapshotDir"), "/var/snaps  \nother\n");
  EXPECT_STREQ(snapshot_dirname(dir), "/var/snaps");
  strcpy(dir, "/home");
  EXPECT_STREQ(snapshot_dirname(dir), "/home") << "only the default is replaced";
}

}  // namespace
