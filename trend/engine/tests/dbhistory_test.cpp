// History read and write of the drivers through the real server, its historian writer
// Ledgerline and reader Ledgerscan.
#include "trend/engine/dbhistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "trend/engine/tests/drivers_fixture.h"

namespace drivers_test {
namespace {

constexpr uint32_t kHist = 0x800, kHistOnly = 0x4000;

TEST(GenerateDbIndexData, EquallySpacedTimes) {
  DbndxInfo x{};
  RtrvParams w{};
  w.flags = 0x02;
  w.list_start = 0;
  w.list_stop = 100;
  ASSERT_EQ(generate_db_index_data(&x, &w, 10, 1281), 11);
  EXPECT_EQ(x.count, 11u);
  for (int j = 0; j < 11; ++j) {
    EXPECT_DOUBLE_EQ(x.points[j].value, 10.0 * j);
    EXPECT_EQ(x.points[j].flags & 7, 2);
  }
  EXPECT_DOUBLE_EQ(w.next_index_time, 110);
  EXPECT_EQ(w.total, 11u);
  EXPECT_EQ(w.flags & 0x02, 0);
  EXPECT_EQ(generate_db_index_data(&x, &w, 10, 1281), 0) << "nothing left before the stop";
  EXPECT_EQ(generate_db_index_data(&x, &w, 0, 1281), 0) << "no interval";
  // A window longer than the point limit is cut to it.
  w.flags = 0x02;
  w.list_stop = 1e6;
  EXPECT_EQ(generate_db_index_data(&x, &w, 1, 100), 100);
  EXPECT_DOUBLE_EQ(w.next_index_time, 100);
  free_dbndx_info_data(&x);
}

class DbHistoryTest : public DriversEnv {
 protected:
  static constexpr int kSlots = 8;
  QvField* fields_[kSlots] = {};
  DbInfo* infos_[kSlots] = {};
  ReadInfo* reads_[kSlots] = {};
  int16_t used_ = 0;
  double t0_ = 0;

  void TearDown() override {
    delete_data_structs(0, &used_, fields_, infos_, reads_, kSlots, 1281);
    DriversEnv::TearDown();
  }

  void Start() {
    ASSERT_NO_FATAL_FAILURE(StartPlant(true));
    ASSERT_TRUE(get_ZarnDBInfo(nullptr, nullptr, nullptr, 0, 0, 0, nullptr)) << PW_err_msg;
    t0_ = std::floor(double(std::time(nullptr)) / 10) * 10 - 3600;
  }

  ReadInfo* Slot(int type, const char* name, int16_t field = 0) {
    DbSelectInfo s = Selection(type, name, field);
    int slot = assign_data_structs(&s, 0, &used_, 4, fields_, infos_, reads_, kSlots, 1281);
    EXPECT_GT(slot, 0) << PW_err_msg;
    return slot > 0 ? reads_[slot - 1] : nullptr;
  }

  // One sample into the record's history: a head written for the historian only.
  int Feed(int index, int type, double time, double value, uint8_t cls = 0) {
    std::vector<uint8_t> head(68, 0);
    LePutU16(head.data(), 2, uint16_t(type));
    LePutF64(head.data(), 4, time);
    LePutF64(head.data(), 12, value);
    LePutU32(head.data(), 20, kHist | kHistOnly);
    LePutU8(head.data(), 28, cls);
    return WriteByIndex(index, head, 0, type);
  }

  // Raw samples of the window from t0, read again until want samples are kept.
  int RawUntil(ReadInfo* r, int want, RtrvParams& w) {
    r->statistics_mask = READ_RAW;
    int n = 0;
    ts::WaitUntil([&] {
      w = RtrvParams{};
      w.flags = 0x02;
      w.list_start = t0_;
      w.list_stop = t0_ + 100;
      n = read_ZRdata(r, nullptr, &w, 100, 0);
      return n >= want;
    }, 10000);
    return n;
  }
};

TEST_F(DbHistoryTest, WrittenSeriesReadBackRaw) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_GT(Make("FLOW2", Image(1, kHist).text(68, "Flow two").f64(336, 100)), 0);
  ReadInfo* r = Slot(1, "FLOW2");
  ASSERT_TRUE(r);
  // Values 1, 1, 1, 2 at four index times 10 s apart, no history yet.
  DbndxInfo x{};
  RtrvParams w{};
  w.flags = 0x02;
  w.list_start = t0_;
  w.list_stop = t0_ + 30;
  ASSERT_EQ(generate_db_index_data(&x, &w, 10, 1281), 4);
  ReadArray& v = r->values[0];
  v.array = static_cast<ReadElement*>(calloc(4, sizeof(ReadElement)));
  v.allocated = 4;
  v.filled = 4;
  v.flags = 1;
  const double series[4] = {1, 1, 1, 2};
  for (int j = 0; j < 4; ++j) v.array[j].value = series[j];
  EXPECT_EQ(write_ZRdata(0, r, &x, 0), 1) << PW_err_msg;

  // The first, third and fourth were written, at their index times.
  RtrvParams raw{};
  ASSERT_EQ(RawUntil(r, 3, raw), 3) << PW_err_msg;
  const double times[3] = {t0_, t0_ + 20, t0_ + 30}, values[3] = {1, 1, 2};
  for (int j = 0; j < 3; ++j) {
    EXPECT_DOUBLE_EQ(r->values[4].array[j].value, values[j]) << j;
    EXPECT_DOUBLE_EQ(r->times[4].array[j].value, times[j]) << j;
    EXPECT_EQ(r->values[4].array[j].flags & 1, 1) << j;
  }
  EXPECT_EQ(raw.returned, 3u);
  EXPECT_DOUBLE_EQ(raw.next_index_time, raw.list_stop + 1);

  // Written again over that history: only what differs from it is written.
  const double changed[4] = {1, 3, 1, 2};
  for (int j = 0; j < 4; ++j) v.array[j].value = changed[j];
  EXPECT_EQ(write_ZRdata(0, r, &x, 0), 1) << PW_err_msg;
  ASSERT_EQ(RawUntil(r, 4, raw), 4) << PW_err_msg;
  for (int j = 0; j < 4; ++j) {
    EXPECT_DOUBLE_EQ(r->values[4].array[j].value, changed[j]) << j;
    EXPECT_DOUBLE_EQ(r->times[4].array[j].value, t0_ + 10 * j) << j;
  }
  // The historian keeps writes in order: a duplicate would have come before the last sample.
  EXPECT_EQ(raw.returned, 4u) << "the equal values were not written again";

  // Texts: an empty one is not written; the reader gives them raw and per interval.
  ASSERT_GT(Make("NOTE", Image(3, kHist).text(68, "Shift note")), 0);
  ReadInfo* note = Slot(3, "NOTE");
  ASSERT_TRUE(note);
  w.flags = 0x02;
  ASSERT_EQ(generate_db_index_data(&x, &w, 10, 1281), 4);
  ReadArray& tv = note->values[0];
  tv.array = static_cast<ReadElement*>(calloc(4, sizeof(ReadElement)));
  tv.allocated = tv.filled = 4;
  tv.flags = 1;
  const char* texts[4] = {"Start", "Second", "", "Stop"};
  for (int j = 0; j < 4; ++j) {
    tv.array[j].text = strdup(texts[j]);
    tv.array[j].cls = uint8_t(j + 1);
  }
  EXPECT_EQ(write_ZRdata(0, note, &x, 1), 1) << PW_err_msg;
  ASSERT_EQ(RawUntil(note, 3, raw), 3) << PW_err_msg;
  const char* kept[3] = {"Start", "Second", "Stop"};
  const uint8_t classes[3] = {1, 2, 4};
  for (int j = 0; j < 3; ++j) {
    ASSERT_NE(note->values[4].array[j].text, nullptr) << j;
    EXPECT_STREQ(note->values[4].array[j].text, kept[j]);
    EXPECT_EQ(note->values[4].array[j].cls, classes[j]);
  }
  note->statistics_mask = READ_SAMPLED;
  note->flags0 |= 0x04;
  w.flags = 0x02;
  w.max_points = 0;
  ASSERT_EQ(read_ZRdata(note, &x, &w, 1281, 0), 4) << PW_err_msg;
  const char* shown[4] = {"Start", "Second", "Second", "Stop"};
  const uint8_t fresh[4] = {2, 2, 0, 2};
  for (int j = 0; j < 4; ++j) {
    ASSERT_NE(note->values[0].array[j].text, nullptr) << j;
    EXPECT_STREQ(note->values[0].array[j].text, shown[j]) << j;
    EXPECT_EQ(note->values[0].array[j].flags & 3, 1 | fresh[j]) << j;
  }

  // Not historised: nothing is written.
  ASSERT_GT(Make("PLAIN", Image(1).f64(336, 100)), 0);
  ReadInfo* plain = Slot(1, "PLAIN");
  EXPECT_EQ(write_ZRdata(0, plain, &x, 0), 1);
  EXPECT_EQ(PW_err_msg, Msg(25460));
  free_dbndx_info_data(&x);
}

TEST_F(DbHistoryTest, StatisticsPerInterval) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const int flow = Make("FLOW", Image(1, kHist).f64(336, 100));
  ASSERT_GT(flow, 0);
  ASSERT_GT(Make("PLAIN", Image(1).f64(336, 100)), 0);
  ASSERT_GT(Make("NOTE", Image(3, kHist)), 0);
  const double samples[4][2] = {{5, 10}, {15, 20}, {18, 30}, {35, 40}};
  for (const auto& s : samples) ASSERT_EQ(Feed(flow, 1, t0_ + s[0], s[1]), 1);
  ReadInfo* r = Slot(1, "FLOW");
  ASSERT_TRUE(r);
  RtrvParams w{};
  ASSERT_EQ(RawUntil(r, 4, w), 4);

  // The stepper: an end equal to the start reads one second, an end before it nothing.
  HistExportBuffer* block = nullptr;
  double at = 0;
  ReadSample sample{};
  EXPECT_EQ(get_ZRhist_data(r, t0_ + 5, t0_ + 5, 0, &block, &at, &sample, 0, 0), 0);
  EXPECT_DOUBLE_EQ(at, t0_ + 5);
  EXPECT_DOUBLE_EQ(sample.value, 10);
  EXPECT_EQ(get_ZRhist_data(r, t0_ + 5, t0_ + 5, 0, &block, &at, &sample, 0, 0), -1);
  free(block);
  block = nullptr;
  EXPECT_EQ(get_ZRhist_data(r, t0_ + 5, t0_ + 4, 0, &block, &at, &sample, 0, 0), -1);
  EXPECT_EQ(block, nullptr);

  // Index points t0 .. t0 + 40 by 10; the statistics of each interval up to its point.
  DbndxInfo x{};
  w = RtrvParams{};
  w.flags = 0x02;
  w.list_start = t0_;
  w.list_stop = t0_ + 40;
  ASSERT_EQ(generate_db_index_data(&x, &w, 10, 1281), 5);
  w.flags = 0x02;
  r->statistics_mask = READ_SAMPLED | READ_AVERAGE | READ_MINIMUM | READ_MAXIMUM;
  for (int k = 0; k < 5; ++k) free_read_data(r, k, 0);
  ASSERT_EQ(read_ZRdata(r, &x, &w, 1281, 0), 5) << PW_err_msg;
  struct {
    double sampled, average, minimum, maximum;
    bool valid;
  } expect[5] = {
      {0, 0, 0, 0, false},   // before the first sample
      {10, 10, 0, 10, true},
      {30, 20, 20, 30, true},
      {30, 20, 25, 25, true},  // no sample: minimum and maximum collapse to their mean
      {40, 40, 40, 40, true},
  };
  for (int j = 0; j < 5; ++j) {
    SCOPED_TRACE(j);
    const double got[4] = {r->values[0].array[j].value, r->values[1].array[j].value,
                           r->values[2].array[j].value, r->values[3].array[j].value};
    EXPECT_DOUBLE_EQ(got[0], expect[j].sampled);
    EXPECT_DOUBLE_EQ(got[1], expect[j].average);
    EXPECT_DOUBLE_EQ(got[2], expect[j].minimum);
    EXPECT_DOUBLE_EQ(got[3], expect[j].maximum);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r->values[k].array[j].flags & 1, expect[j].valid) << k;
  }
  EXPECT_EQ(r->values[0].array[3].flags & 2, 0) << "the sampled value did not change";
  EXPECT_EQ(r->values[2].array[3].flags & 2, 2) << "the minimum did";
  EXPECT_EQ(w.returned, 5u);
  EXPECT_EQ(r->values[0].filled, 5u);
  EXPECT_EQ(r->flags0 & 0x04, 0) << "the series goes on";

  // A window that starts between samples opens with the value held before it; a window
  // without samples of its own holds that value throughout.
  struct Window {
    const char* name;
    double start, stop, step;
    std::vector<double> sampled;
  } windows[] = {
      {"starting between samples", 12, 20, 4, {10, 20, 30}},
      {"no sample inside", 20, 30, 5, {30, 30, 30}},
  };
  for (const Window& c : windows) {
    DbndxInfo wx{};
    RtrvParams ww{};
    ww.flags = 0x02;
    ww.list_start = t0_ + c.start;
    ww.list_stop = t0_ + c.stop;
    ASSERT_EQ(generate_db_index_data(&wx, &ww, c.step, 1281), int(c.sampled.size())) << c.name;
    ww.flags = 0x02;
    ASSERT_EQ(read_ZRdata(r, &wx, &ww, 1281, 0), int(c.sampled.size())) << c.name;
    for (size_t j = 0; j < c.sampled.size(); ++j) {
      EXPECT_DOUBLE_EQ(r->values[0].array[j].value, c.sampled[j]) << c.name << " " << j;
      EXPECT_EQ(r->values[0].array[j].flags & 1, 1) << c.name << " " << j;
    }
    free_dbndx_info_data(&wx);
  }

  // A point that is not historised gives n default values and says so.
  ReadInfo* plain = Slot(1, "PLAIN");
  plain->statistics_mask = READ_SAMPLED;
  plain->default_value = -1;
  w.flags = 0x02;
  EXPECT_EQ(read_ZRdata(plain, &x, &w, 1281, 0), 5);
  EXPECT_EQ(PW_err_msg, Msg(25460));
  for (int j = 0; j < 5; ++j) {
    EXPECT_DOUBLE_EQ(plain->values[0].array[j].value, -1);
    EXPECT_EQ(plain->values[0].array[j].flags & 7, 0);
  }
  EXPECT_EQ(w.returned, 0u);

  // Masks the reader refuses.
  r->statistics_mask = READ_RAW | READ_SAMPLED;
  EXPECT_EQ(read_ZRdata(r, &x, &w, 1281, 0), 0);
  EXPECT_EQ(PW_err_msg, Msg(25419));
  ReadInfo* note = Slot(3, "NOTE");
  note->statistics_mask = READ_AVERAGE;
  EXPECT_EQ(read_ZRdata(note, &x, &w, 1281, 0), 0);
  EXPECT_EQ(PW_err_msg, Msg(25461));
  r->statistics_mask = READ_SAMPLED;
  EXPECT_EQ(read_ZRdata(r, nullptr, &w, 1281, 0), 0) << "no time index";
  EXPECT_EQ(read_ZRdata(r, &x, nullptr, 1281, 0), 0) << "no window";

  // The clock's values are the index times; its date record cuts them to the day.
  ReadInfo* day = Slot(5, TimeRecText[1], 1);
  ASSERT_TRUE(day);
  ASSERT_EQ(day->flags0 & 0x20, 0x20);
  w.flags = 0x02;
  ASSERT_EQ(read_ZRdata(day, &x, &w, 1281, 0), 5);
  for (int j = 0; j < 5; ++j)
    EXPECT_DOUBLE_EQ(day->values[0].array[j].value, std::floor((t0_ + 10 * j) / 86400) * 86400);
  free_dbndx_info_data(&x);
}

TEST_F(DbHistoryTest, ValueForTheHistorianOnly) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // A held value: a normal write leaves it, a write for the historian goes to history only.
  const int held = Make("HELD", Image(1, kHist | 0x40).f64(12, 3).f64(336, 100));
  ASSERT_GT(held, 0);
  double v = 55;
  timespec ts{time_t(t0_) + 50, 0};
  ASSERT_EQ(put_ZarnDBVal(kServer, 1, held, 12, &v, nullptr, &ts, 0), 0);
  ASSERT_EQ(put_ZarnDBVal(kServer, 1, held, 14, &v, nullptr, &ts, 0), 1) << PW_err_msg;
  double value = 0;
  ASSERT_EQ(get_ZarnDBVal(kServer, 1, 0, 0, held, nullptr, nullptr, &value, nullptr, nullptr), 0);
  EXPECT_DOUBLE_EQ(value, 3);
  ReadInfo* r = Slot(1, "HELD");
  ASSERT_TRUE(r);
  RtrvParams w{};
  ASSERT_EQ(RawUntil(r, 1, w), 1) << PW_err_msg;
  EXPECT_DOUBLE_EQ(r->values[4].array[0].value, 55);
  EXPECT_DOUBLE_EQ(r->times[4].array[0].value, t0_ + 50);
}

// Without a historian a value written into history goes nowhere: the write is told as failed.
TEST_F(DbHistoryTest, HistoryWriteWithoutHistorianFails) {
  ASSERT_NO_FATAL_FAILURE(StartPlant(false));
  ASSERT_TRUE(get_ZarnDBInfo(nullptr, nullptr, nullptr, 0, 0, 0, nullptr)) << PW_err_msg;
  t0_ = std::floor(double(std::time(nullptr)) / 10) * 10 - 3600;
  ASSERT_GT(Make("FLOW3", Image(1, kHist).text(68, "Flow three").f64(336, 100)), 0);
  ReadInfo* r = Slot(1, "FLOW3");
  ASSERT_TRUE(r);
  DbndxInfo x{};
  RtrvParams w{};
  w.flags = 0x02;
  w.list_start = t0_;
  w.list_stop = t0_ + 10;
  ASSERT_EQ(generate_db_index_data(&x, &w, 10, 1281), 2);
  ReadArray& v = r->values[0];
  v.array = static_cast<ReadElement*>(calloc(2, sizeof(ReadElement)));
  v.allocated = v.filled = 2;
  v.flags = 1;
  v.array[0].value = 4;
  v.array[1].value = 5;
  PW_err_msg[0] = '\0';
  EXPECT_LE(write_ZRdata(0, r, &x, 1), 0);
  EXPECT_STRNE(PW_err_msg, "");
  free_dbndx_info_data(&x);
}

// A state no state byte holds is not written into history wrapped as another state, and the
// write of the series is told as failed though the values after it were written.
TEST_F(DbHistoryTest, HistoryWriteRefusesAStateOutOfItsByte) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_GT(Make("PUMP", Image(2, kHist).text(68, "Pump")), 0);
  ReadInfo* r = Slot(2, "PUMP");
  ASSERT_TRUE(r);
  DbndxInfo x{};
  RtrvParams w{};
  w.flags = 0x02;
  w.list_start = t0_;
  w.list_stop = t0_ + 20;
  ASSERT_EQ(generate_db_index_data(&x, &w, 10, 1281), 3);
  ReadArray& v = r->values[0];
  v.array = static_cast<ReadElement*>(calloc(3, sizeof(ReadElement)));
  v.allocated = v.filled = 3;
  v.flags = 1;
  const double series[3] = {1, 300.000001, 0};
  for (int j = 0; j < 3; ++j) v.array[j].value = series[j];
  PW_err_msg[0] = '\0';
  EXPECT_LE(write_ZRdata(0, r, &x, 1), 0);
  // The value is named with every digit it has, not as the 300 it would round to.
  EXPECT_NE(Cp866ToUtf8(PW_err_msg).find("Значение 300.000001 не"), std::string::npos)
      << Cp866ToUtf8(PW_err_msg);
  // The first and the last are in history, nothing at the refused one's time.
  RtrvParams raw{};
  ASSERT_EQ(RawUntil(r, 2, raw), 2) << PW_err_msg;
  EXPECT_DOUBLE_EQ(r->values[4].array[0].value, 1);
  EXPECT_DOUBLE_EQ(r->times[4].array[0].value, t0_);
  EXPECT_DOUBLE_EQ(r->values[4].array[1].value, 0);
  EXPECT_DOUBLE_EQ(r->times[4].array[1].value, t0_ + 20);
  free_dbndx_info_data(&x);
}

TEST_F(DbHistoryTest, AccumulatorElements) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const int gas = Make("GAS", Image(4, kHist));
  ASSERT_GT(gas, 0);
  // Samples of elements 1 and 3 in turn.
  const double samples[4][3] = {{1, 1, 100}, {2, 3, 300}, {3, 1, 101}, {4, 3, 301}};
  for (const auto& s : samples) ASSERT_EQ(Feed(gas, 4, t0_ + s[0], s[2], uint8_t(s[1])), 1);
  ReadInfo* all = Slot(4, "GAS", 3);
  ASSERT_TRUE(all);
  all->subindex = 255;
  RtrvParams w{};
  ASSERT_EQ(RawUntil(all, 4, w), 4);
  for (int j = 0; j < 4; ++j) {
    EXPECT_DOUBLE_EQ(all->values[4].array[j].value, samples[j][2]) << j;
    EXPECT_EQ(all->values[4].array[j].cls, samples[j][1]) << j;
  }
  // Element 3 only.
  ReadInfo* three = Slot(4, "GAS", 3);
  ASSERT_EQ(three->subindex, 3);
  ASSERT_EQ(RawUntil(three, 2, w), 2);
  EXPECT_DOUBLE_EQ(three->values[4].array[0].value, 300);
  EXPECT_DOUBLE_EQ(three->times[4].array[0].value, t0_ + 2);
  EXPECT_DOUBLE_EQ(three->values[4].array[1].value, 301);
  EXPECT_DOUBLE_EQ(three->times[4].array[1].value, t0_ + 4);
}

}  // namespace
}  // namespace drivers_test
