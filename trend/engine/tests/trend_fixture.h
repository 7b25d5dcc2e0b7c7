// A trend on the real server and its historian: the plant of drivers_fixture.h, a trend of one
// graph whose half 0 keeps its own time index and retrieve window with the clock as
// independent field, tracks on records, history samples, and the engine's clock set by the
// test.
#pragma once

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "toolkit/qvfont.h"
#include "trend/engine/dbhistory.h"
#include "trend/engine/tests/drivers_fixture.h"
#include "trend/engine/trendlayout.h"
#include "trend/engine/trendretrieve.h"

namespace drivers_test {

constexpr uint32_t kHist = 0x800, kHistOnly = 0x4000;

class TrendEnv : public DriversEnv {
 protected:
  void SetUp() override {
    DriversEnv::SetUp();
    OnlineOperation = 0;
    set_trend_clock(Now);
    fonts_were_built_ = QvFontCount > 0;
    font_dial_list_was_ = QvFontDialList;
  }
  void TearDown() override {
    // The font list a test built, as start-up does, is emptied again (a source other than the
    // built-in table leaves it empty): the next test lays out its values as it would alone.
    if (!fonts_were_built_ && QvFontCount > 0) Qvbuild_font_list("none");
    if (!font_dial_list_was_ && QvFontDialList) {
      free(QvFontDialList);
      QvFontDialList = nullptr;
    }
    free_trend(&Trend);
    Trnd_ptr = nullptr;
    Plt_ptr = nullptr;
    set_trend_clock(nullptr);
    OnlineOperation = 0;
    InitOnlineOperation = 0;
    reset_trend_hooks();
    DriversEnv::TearDown();
  }

  // The engine's clock.
  static double& Clock() {
    static double now = 0;
    return now;
  }
  static double Now() { return Clock(); }

  // The plant, attached, and the trend with half 0's data area; t0_ the start of the last whole
  // hour, so that what a test derives from it (nice zoom limits, day files) is the same at
  // every time of day.
  void StartTrend(const PhArea_t& data) {
    ASSERT_NO_FATAL_FAILURE(StartPlant(true));
    ASSERT_TRUE(get_ZarnDBInfo(nullptr, nullptr, nullptr, 0, 0, 0, nullptr)) << PW_err_msg;
    t0_ = std::floor(double(std::time(nullptr)) / 3600) * 3600 - 3600;
    Clock() = t0_ + 3600;
    Trend = Trnd_ptr = static_cast<TrendRec*>(calloc(1, sizeof(TrendRec)));
    Trend->count = TREND_SLOTS;
    Trend->driver_id = 4;
    ASSERT_EQ(set_plot_defaults(&Trend->plot, 0, 0, 0), 1);
    g_ = Trend->plot->graphs[0];
    g_->dbndx[0] = static_cast<DbndxInfo*>(calloc(1, sizeof(DbndxInfo)));
    g_->own_dbndx[0] = 1;
    get_ZarnDBInfo(nullptr, g_->dbndx[0], nullptr, 11, 0, 0, nullptr);
    g_->rtrv[0] = static_cast<RtrvParams*>(calloc(1, sizeof(RtrvParams)));
    g_->own_rtrv[0] = 1;
    DbSelectInfo clock{};
    get_ZarnDBInfo(nullptr, nullptr, nullptr, 11, 0, 0, &clock);
    g_->slots[0][1] = static_cast<int16_t>(Assign(clock));
    ASSERT_EQ(g_->slots[0][1], 1);
    update_graph_axis_array(g_, Trend->fields);
    g_->data[0] = data;
  }

  int Assign(DbSelectInfo s) {
    return assign_data_structs(&s, 0, &Trend->used, 4, Trend->fields, Trend->dbinfos,
                               Trend->readinfos, Trend->count, TREND_POINTS);
  }

  // One sample into a numeric record's history (for the historian only).
  int Feed(int index, double time, double value) {
    std::vector<uint8_t> head(68, 0);
    LePutU16(head.data(), 2, 1);
    LePutF64(head.data(), 4, time);
    LePutF64(head.data(), 12, value);
    LePutU32(head.data(), 20, kHist | kHistOnly);
    return WriteByIndex(index, head, 0, 1);
  }
  // Samples every 60 s of the hour from t0_ (from minute `from` on), value(j); waits until the
  // last one reads back.
  void FeedHour(int index, const char* name, double (*value)(int), int from = 0) {
    for (int j = from; j <= 60; ++j) ASSERT_EQ(Feed(index, t0_ + 60 * j, value(j)), 1);
    EXPECT_TRUE(WaitStored(name, t0_, t0_ + 3600, 61 - from))
        << name << ": the hour's samples not all read back from the history";
  }
  // Waits until the history of the numeric record name holds at least count samples from start
  // to stop (the historian stores them a while after they are sent, later on a loaded machine).
  bool WaitStored(const char* name, double start, double stop, int count) {
    const int slot = Assign(Selection(1, name));
    ReadInfo* r = Trend->readinfos[slot - 1];
    r->statistics_mask = READ_RAW;
    const bool stored = ts::WaitUntil([&] {
      RtrvParams w{};
      w.flags = 0x02;
      w.list_start = start;
      w.list_stop = stop;
      return read_ZRdata(r, nullptr, &w, count + 40, 0) >= count;
    }, 60000);
    free_read_data(r, 4, 0);
    delete_data_structs(slot, &Trend->used, Trend->fields, Trend->dbinfos, Trend->readinfos,
                        Trend->count, TREND_POINTS);
    return stored;
  }

  // Track k of half 0 on axis (1-based) showing the record of type.
  TrakRec* Track(int k, const char* name, int axis, int type = 1) {
    set_track_defaults(&g_->tracks[k], 0, 0, k, axis, 0);
    TrakRec* t = g_->tracks[k];
    t->slots[0] = static_cast<int16_t>(Assign(Selection(type, name)));
    t->state |= TRS_VISIBLE;
    update_axis_trak_num_array(g_->axes[axis - 1], k + 1, 'a');
    return t;
  }

  // Half 0's window: a time window when flags say so.
  void Window(double start, double stop, double interval, uint8_t flags = 0) {
    RtrvParams& w = *g_->rtrv[0];
    w = RtrvParams{};
    w.flags = flags;
    w.window_start = w.list_start = start;
    w.window_stop = w.list_stop = stop;
    w.interval = interval;
    w.span = stop - start;
  }

  // The graph read; the result of the retrieval.
  int Retrieve() {
    int16_t done = 0;
    return retrieve_graph_data(g_, &Trend->dbndx, Trend->fields, Trend->readinfos,
                               Trend->dbinfos, &done);
  }

  double t0_ = 0;
  GraphRec* g_ = nullptr;

 private:
  bool fonts_were_built_ = false;
  char* font_dial_list_was_ = nullptr;
};

}  // namespace drivers_test
