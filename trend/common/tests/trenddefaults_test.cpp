// A new trend's defaults with a set clock, and values written back through the real server and
// its historian: history only for an old period, history and current value for a recent one,
// units converted into the record's through the units server, units that cannot be converted,
// a text record.
#include "trend/common/trenddefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/access.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/transport.h"
#include "toolkit/qvconv.h"
#include "toolkit/qvunits.h"
#include "trend/engine/dbhistory.h"
#include "trend/engine/tests/drivers_fixture.h"
#include "trend/engine/trendretrieve.h"

namespace drivers_test {
namespace {

constexpr uint32_t kHist = 0x800;
double g_now = 0;
double TestNow() { return g_now; }

class TrendDefaultsTest : public DriversEnv {
 protected:
  void SetUp() override {
    DriversEnv::SetUp();
    DB_id = 4;
    set_trend_clock(TestNow);
  }
  void TearDown() override {
    free_trend(&trend_);
    delete_data_structs(0, &used_, fields_, infos_, reads_, kSlots, TREND_POINTS);
    Trnd_ptr = nullptr;
    set_trend_clock(nullptr);
    DriversEnv::TearDown();
  }
  void Start() {
    ASSERT_NO_FATAL_FAILURE(StartPlant(true));
    ASSERT_TRUE(get_ZarnDBInfo(nullptr, nullptr, nullptr, 0, 0, 0, nullptr)) << PW_err_msg;
  }
  QvField* Slot(int type, const char* name) {
    DbSelectInfo s = Selection(type, name);
    const int slot = assign_data_structs(&s, 0, &used_, 4, fields_, infos_, reads_, kSlots,
                                         TREND_POINTS);
    EXPECT_GT(slot, 0) << PW_err_msg;
    return slot > 0 ? fields_[slot - 1] : nullptr;
  }
  // The raw samples of the record's history over the period, waited for until count show.
  std::vector<double> History(QvField* f, double from, double to, size_t count) {
    std::vector<double> got;
    ts::WaitUntil([&] {
      got.clear();
      ReadInfo* r = f->readinfo;
      r->statistics_mask = READ_RAW;
      RtrvParams w{};
      w.flags = 0x02;
      w.list_start = from;
      w.list_stop = to;
      const int n = read_ZRdata(r, nullptr, &w, 100, 0);
      for (int j = 0; j < n; ++j) got.push_back(r->times[4].array[j].value);
      return got.size() >= count;
    }, 10000);
    return got;
  }
  double Current(QvField* f) {
    double v = -1;
    get_ZarnDBVal(kServer, 1, 0, 0, f->readinfo->db_index, nullptr, nullptr, &v, nullptr, nullptr);
    return v;
  }

  static constexpr int kSlots = 8;
  QvField* fields_[kSlots] = {};
  DbInfo* infos_[kSlots] = {};
  ReadInfo* reads_[kSlots] = {};
  int16_t used_ = 0;
  TrendRec* trend_ = nullptr;
};

TEST_F(TrendDefaultsTest, ANewTrendOnTheHalfHourBefore) {
  ASSERT_NO_FATAL_FAILURE(Start());
  g_now = 1797157020;  // 2026-12-13 10:17:00 UTC
  ASSERT_EQ(set_trend_defaults(&trend_, 1), 1);
  EXPECT_EQ(Trnd_ptr, trend_);
  const RtrvParams& w = trend_->rtrv;
  EXPECT_EQ(w.flags, 0x05);
  EXPECT_DOUBLE_EQ(w.window_stop, 1797156000);  // 10:00
  EXPECT_DOUBLE_EQ(w.window_start, 1797156000 - 1800);
  EXPECT_DOUBLE_EQ(w.list_start, w.window_start);
  EXPECT_DOUBLE_EQ(w.span, 1800);
  PlotRec* p = trend_->plot;
  ASSERT_EQ(p->ngraphs, 2);
  EXPECT_EQ(p->rtrv, &trend_->rtrv);
  EXPECT_EQ(p->dbndx, &trend_->dbndx);
  for (GraphRec* g : {p->graphs[0], p->graphs[1]}) {
    EXPECT_EQ(g->own_rtrv[0], 1);
    ASSERT_TRUE(g->rtrv[0]);
    EXPECT_DOUBLE_EQ(g->rtrv[0]->window_stop, 1797156000);
    EXPECT_EQ(g->dbndx[0]->rec_type, CLOCK_REC_TYPE);
    EXPECT_EQ(g->rtrv[1], nullptr) << "one half: none for half 1";
    EXPECT_EQ(g->own_rtrv[1], 0);
    ASSERT_GT(g->slots[0][1], 0);
    EXPECT_EQ(trend_->fields[g->slots[0][1] - 1]->rec_type, CLOCK_REC_TYPE);
    EXPECT_TRUE(g->scaling[0][1].flags & SCL_TIME);
    ASSERT_TRUE(g->axes[0]);
  }
  EXPECT_EQ(trend_->used, 4) << "two time fields a graph";
  // Reset in place keeps the record.
  TrendRec* same = trend_;
  ASSERT_EQ(set_trend_defaults(&trend_, 0), 1);
  EXPECT_EQ(trend_, same);
  EXPECT_EQ(trend_->used, 2);
  free_trend(&trend_);
  EXPECT_EQ(trend_, nullptr);
  free_trend(&trend_);
}

TEST_F(TrendDefaultsTest, WriteBackIntoHistoryAndCurrentValue) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_GT(Make("FLOW", Image(1, kHist).text(288, "bar").f64(336, 100)), 0);
  ASSERT_GT(Make("NOTE", Image(3, kHist)), 0);
  QvField* flow = Slot(1, "FLOW");
  QvField* note = Slot(3, "NOTE");
  ASSERT_TRUE(flow && note);
  ASSERT_STREQ(infos_[0]->units, "bar");
  QvField source{};
  strcpy(source.units, "bar");
  const double now = std::floor(double(std::time(nullptr)));
  g_now = now;
  // Nothing for a start of 1 or less.
  double v = 5;
  EXPECT_EQ(send_fld_data_to_db_server(flow, &source, &v, 1.0, now), 1);
  // A stop 10 minutes back on a period under 600 s: history only.
  v = 42;
  EXPECT_EQ(send_fld_data_to_db_server(flow, &source, &v, now - 900, now - 600), 1);
  EXPECT_EQ(History(flow, now - 1000, now, 2), (std::vector<double>{now - 900, now - 600}));
  EXPECT_DOUBLE_EQ(Current(flow), 0);
  // 4 minutes back: both.
  v = 43;
  EXPECT_EQ(send_fld_data_to_db_server(flow, &source, &v, now - 540, now - 240), 1);
  EXPECT_EQ(History(flow, now - 1000, now, 4).size(), 4u);
  EXPECT_DOUBLE_EQ(Current(flow), 43);
  // Units that do not convert: nothing written.
  strcpy(source.units, "kPa");
  v = 44;
  EXPECT_EQ(send_fld_data_to_db_server(flow, &source, &v, now - 120, now - 60), 0);
  const std::string error = PW_err_msg;
  EXPECT_NE(error.find("bar"), std::string::npos) << error;
  EXPECT_NE(error.find("kPa"), std::string::npos) << error;
  EXPECT_DOUBLE_EQ(Current(flow), 43);
  // A value that is no number is not written, into the history nor as the current value.
  strcpy(source.units, "bar");
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    PW_err_msg[0] = '\0';
    EXPECT_EQ(send_fld_data_to_db_server(flow, &source, &bad, now - 100, now - 50), 0) << bad;
    EXPECT_NE(std::string(PW_err_msg).find("FLOW"), std::string::npos) << PW_err_msg;
  }
  EXPECT_DOUBLE_EQ(Current(flow), 43);
  EXPECT_EQ(History(flow, now - 1000, now, 4).size(), 4u);
  // A text record takes the given text as its current value.
  char text[] = "Shift two";
  EXPECT_EQ(send_fld_data_to_db_server(note, nullptr, text, now - 60, now - 30), 1);
  char shown[301] = "";
  get_ZarnDBVal(kServer, 3, 0, 0, note->readinfo->db_index, nullptr, nullptr, shown, nullptr,
                nullptr);
  EXPECT_STREQ(shown, "Shift two");
}


// A fitted line's result shown in other units than its record's is written in the record's:
// 100 kPa into a bar record is 1 (the conversion taken the wrong way wrote 10000), 20 degC into a
// K record 293.15; a slope converts by the factor alone (2 degC an hour is 2 K an hour); a number
// without units goes as it is. A field on a log or root scale gives its values plain, while its
// slope has no plain form and is refused in words, as is a value the scale gives from no plain
// one (below 0 on a root scale, which squaring made positive; 0 or below on an exp scale, made
// the field's fallback); units without a conversion are refused as ever. A value is written
// without the field's zero offset (100 shown with an offset of 10 is 90 in the record), a slope
// as it is. Nothing is written for a refusal.
TEST_F(TrendDefaultsTest, AResultGoesIntoTheRecordInItsUnits) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ts::TempDir tmp;
  const std::string file = tmp / "units.cfg";
  ASSERT_TRUE(ts::WriteFile(file, "group temperature\ndegC 1 0\nK 1 273.15\n"
                                  "group pressure\nbar 1 0\nkPa 100 0\n"));
  ts::Child units(ts::BinPath("QvUcServer"), {file});
  ASSERT_TRUE(units.ok() && ts::WaitForName(UC_SERVER_NAME, 10000));
  ASSERT_GT(link_uc_tab(), 0) << PW_err_msg;
  ASSERT_GT(Make("PRESS", Image(1).text(288, "bar").f64(336, 100)), 0);
  ASSERT_GT(Make("TEMP", Image(1).text(288, "K").f64(336, 1000)), 0);
  QvField* press = Slot(1, "PRESS");
  QvField* temp = Slot(1, "TEMP");
  ASSERT_TRUE(press && temp);
  const double now = std::floor(double(std::time(nullptr)));
  g_now = now;
  struct Case {
    const char* what;
    QvField* target;
    const char* units;
    uint8_t transform;  // 1: log10, 4: exp, 6: square root
    double zero_offset;
    int kind;
    double value;
    int result;
    double written;  // the record's value after, the one before for a refusal
    const char* told;  // a refusal's reason holds this
  } const cases[] = {
      {"kPa into bar", press, "kPa", 0, 0, SEND_VALUE, 100, 1, 1, ""},
      {"same units", press, "bar", 0, 0, SEND_VALUE, 2.5, 1, 2.5, ""},
      {"no conversion known", press, "m3/h", 0, 0, SEND_VALUE, 7, 0, 2.5, "m3/h"},
      {"a bare number", press, "kPa", 0, 0, SEND_BARE, 12, 1, 12, ""},
      {"degC into K", temp, "degC", 0, 0, SEND_VALUE, 20, 1, 293.15, ""},
      {"a slope in degC into K", temp, "degC", 0, 0, SEND_RATIO, 2, 1, 2, ""},
      {"a value on a log scale", temp, "degC", 1, 0, SEND_VALUE, 2, 1, 373.15, ""},
      {"a slope on a log scale", temp, "degC", 1, 0, SEND_RATIO, 0.5, 0, 373.15, "TEMP"},
      {"a bare number on a log scale", temp, "degC", 1, 0, SEND_BARE, 3, 1, 3, ""},
      {"a value on a root scale", temp, "degC", 6, 0, SEND_VALUE, 4, 1, 289.15, ""},
      {"below 0 on a root scale", temp, "degC", 6, 0, SEND_VALUE, -3, 0, 289.15, "TEMP"},
      {"at 0 or below on an exp scale", temp, "degC", 4, 0, SEND_VALUE, -1, 0, 289.15, "TEMP"},
      {"a value with a zero offset", press, "bar", 0, 10, SEND_VALUE, 100, 1, 90, ""},
      {"a slope with a zero offset", temp, "degC", 0, 10, SEND_RATIO, 2, 1, 2, ""},
      {"an offset value on a root scale", temp, "degC", 6, 10, SEND_VALUE, 4, 1, 279.15, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QvField source{};
    strcpy(source.units, c.units);
    source.transform_type = c.transform;
    source.zero_offset = c.zero_offset;
    double v = c.value;
    PW_err_msg[0] = '\0';
    EXPECT_EQ(send_fld_data_to_db_server(c.target, &source, &v, now - 60, now - 30, c.kind),
              c.result);
    EXPECT_NEAR(Current(c.target), c.written, 1e-9);
    if (!c.result) {
      EXPECT_NE(std::string(PW_err_msg).find(c.told), std::string::npos) << PW_err_msg;
    }
  }
  // The refusals in the installation's words: the two unit names, the slope's record.
  QvField source{};
  strcpy(source.units, "m3/h");
  double v = 7;
  ASSERT_EQ(send_fld_data_to_db_server(press, &source, &v, now - 60, now - 30), 0);
  const std::string units_told = PW_err_msg;
  EXPECT_EQ(units_told, std::string(QvSetErrMsg(26242, "bar", "m3/h")));
  strcpy(source.units, "degC");
  source.transform_type = 1;
  ASSERT_EQ(send_fld_data_to_db_server(temp, &source, &v, now - 60, now - 30, SEND_RATIO), 0);
  const std::string slope_told = PW_err_msg;
  EXPECT_EQ(slope_told, std::string(QvSetErrMsg(26248, "TEMP")));
  source.transform_type = 6;
  v = -3;
  ASSERT_EQ(send_fld_data_to_db_server(temp, &source, &v, now - 60, now - 30), 0);
  const std::string root_told = PW_err_msg;
  EXPECT_EQ(root_told, std::string(QvSetErrMsg(26249, "TEMP")));
  for (const std::string& told : {units_told, slope_told, root_told})
    EXPECT_EQ(told.find("Msg#"), std::string::npos) << told;
  uc_client_reset();
}

// The operator events the server listed since the last call: "record user=value" each.
std::vector<std::string> NewOperatorEvents() {
  std::vector<std::string> out;
  std::vector<uint8_t> reply(62000);
  ServerListEntry* entry = ZarnServerLoc(kServer);
  if (!entry) return out;
  _SetHeader(REQ_ALARM_READ, getnid(), 20, 0);
  if (ZARN_MsgSend(entry, GvpMessageBuffer, reply.data(), 20, int(reply.size())) != 0) return out;
  const int header = DbGetU16(reply.data(), DBMSG_OFF_HEADER_SIZE);
  const int count = DbGetI16(reply.data(), 18);
  for (int i = 0; i < count && header + (i + 1) * int(kAlarmEventRecordSize) <= 62000; ++i) {
    AlarmEventRecord r;
    DecodeAlarmEvent(reply.data() + header + size_t(i) * kAlarmEventRecordSize, r);
    if (r.kind == AlarmKind::OperatorEvent)
      out.push_back(std::string(r.body.op.record) + " " + r.body.op.user + "=" + r.body.op.value);
  }
  return out;
}

// A fitted line's result written into the plant is an operator event naming the user logged in
// and the value with the point's decimals where they tell it as it is, else with every digit it
// has; a write refused (units that do not convert, a value that is no number) is none.
TEST_F(TrendDefaultsTest, AValueWrittenIntoThePlantIsAnEventNamingTheUser) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_GT(Make("FLOW", Image(1, kHist).text(288, "bar").f64(336, 100).u16(400, 4)), 0);
  QvField* flow = Slot(1, "FLOW");
  ASSERT_TRUE(flow);
  ASSERT_EQ(infos_[0]->precision, 4);
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);  // no users yet: everyone is 240
  UserRecord oper{};
  snprintf(oper.name, sizeof oper.name, "oper");
  snprintf(oper.password, sizeof oper.password, "o1");
  memset(oper.nodeBits, 0xFF, sizeof oper.nodeBits);
  ASSERT_EQ(AddUserAM(&oper, 16, nullptr), 1);
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  ASSERT_EQ(LoginAM("oper", "o1", 0, &level, nullptr), 1);
  ASSERT_EQ(AlarmsRegister(kServer, 0, 0), 0);
  NewOperatorEvents();
  QvField source{};
  const double now = std::floor(double(std::time(nullptr)));
  g_now = now;
  // The point's four decimals where they tell the value written, else every digit it has.
  struct Case {
    const char* what;
    const char* units;
    double value, start, stop;
    int result;
    const char* told;
  } const cases[] = {
      {"history and current value", "bar", 43.0123456789, now - 540, now - 240, 1, "43.0123456789"},
      {"history only", "bar", -0.25, now - 900, now - 600, 1, "-0.2500"},
      {"units that do not convert", "kPa", 44, now - 120, now - 60, 0, ""},
      {"no number", "bar", std::nan(""), now - 100, now - 50, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    strcpy(source.units, c.units);
    double v = c.value;
    EXPECT_EQ(send_fld_data_to_db_server(flow, &source, &v, c.start, c.stop), c.result);
    const std::vector<std::string> expected =
        c.result ? std::vector<std::string>{std::string("FLOW oper=") + c.told}
                 : std::vector<std::string>{};
    EXPECT_EQ(NewOperatorEvents(), expected);
  }
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
}

// A write the server does not store is told, with its reason: the record's history (a stop 10
// minutes back writes nothing else) or its current value.
TEST_F(TrendDefaultsTest, AWriteNotStoredIsTold) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_GT(Make("FLOW", Image(1, kHist).text(288, "bar").f64(336, 100)), 0);
  ASSERT_GT(Make("LEVEL", Image(1).text(288, "bar").f64(336, 100)), 0);
  QvField* flow = Slot(1, "FLOW");
  QvField* level = Slot(1, "LEVEL");
  ASSERT_TRUE(flow && level);
  ASSERT_TRUE(flow->readinfo->flags1 & 0x01);
  ASSERT_FALSE(level->readinfo->flags1 & 0x01);
  QvField source{};
  strcpy(source.units, "bar");
  const double now = std::floor(double(std::time(nullptr)));
  g_now = now;
  struct Case {
    const char* what;
    QvField* target;
    double start, stop;
  } cases[] = {
      {"history", flow, now - 900, now - 600},
      {"current value", level, now - 60, now - 30},
  };
  for (const Case& c : cases) {
    ReadInfo* r = c.target->readinfo;
    const uint16_t index = r->db_index;
    r->db_index = 4000;  // no record has it
    c.target->dbinfo->record[0] = '\0';  // known by its index only
    PW_err_msg[0] = '\0';
    double v = 7;
    EXPECT_EQ(send_fld_data_to_db_server(c.target, &source, &v, c.start, c.stop), 0) << c.what;
    EXPECT_NE(std::string(PW_err_msg).find("4000"), std::string::npos) << c.what << ": " << PW_err_msg;
    r->db_index = index;
    EXPECT_EQ(send_fld_data_to_db_server(c.target, &source, &v, c.start, c.stop), 1) << c.what;
  }
}

// The record deleted and its index given to another: a fitted line's value and its history
// are not written into the other record, and the write is told as not done; the record made
// again elsewhere is written at its new index.
TEST_F(TrendDefaultsTest, AWriteGoesToTheRecordOfItsName) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const int index = Make("FLOW", Image(1, kHist).text(288, "bar").f64(336, 100));
  ASSERT_GT(index, 0);
  QvField* flow = Slot(1, "FLOW");
  ASSERT_TRUE(flow);
  QvField source{};
  strcpy(source.units, "bar");
  const double now = std::floor(double(std::time(nullptr)));
  g_now = now;
  ASSERT_EQ(ZarnQuery(5, nullptr, "PLANT", 1, "FLOW", nullptr, nullptr, 0, 0, nullptr), 1);
  ASSERT_EQ(MakeRecord("PLANT", 1, "OTHER", Image(1, kHist).text(288, "bar").f64(12, 77).d,
                       unsigned(index)),
            index);
  double v = 42;
  PW_err_msg[0] = '\0';
  EXPECT_EQ(send_fld_data_to_db_server(flow, &source, &v, now - 60, now - 30), 0);
  EXPECT_NE(std::string(PW_err_msg).find("FLOW"), std::string::npos) << PW_err_msg;
  double other = 0;
  get_ZarnDBVal(kServer, 1, 0, 0, index, nullptr, nullptr, &other, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(other, 77) << "OTHER took FLOW's value";
  QvField* taken = Slot(1, "OTHER");
  ASSERT_TRUE(taken);
  ReadInfo* r = taken->readinfo;
  r->statistics_mask = READ_RAW;
  RtrvParams w{};
  w.flags = 0x02;
  w.list_start = now - 100;
  w.list_stop = now;
  EXPECT_EQ(read_ZRdata(r, nullptr, &w, 100, 0), 0) << "OTHER took FLOW's history";

  const int again = Make("FLOW", Image(1, kHist).text(288, "bar").f64(336, 100));
  ASSERT_GT(again, 0);
  ASSERT_NE(again, index);
  EXPECT_EQ(send_fld_data_to_db_server(flow, &source, &v, now - 60, now - 30), 1) << PW_err_msg;
  EXPECT_EQ(flow->readinfo->db_index, again);
  EXPECT_DOUBLE_EQ(Current(flow), 42);
  EXPECT_EQ(History(flow, now - 100, now, 2), (std::vector<double>{now - 60, now - 30}));
}

}  // namespace
}  // namespace drivers_test
