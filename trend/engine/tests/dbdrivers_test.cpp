// The driver entry, field slots and current values against the real server.
#include "trend/engine/dbdrivers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>

#include "client/access.h"
#include "client/codepage.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "trend/engine/tests/drivers_fixture.h"
#include "trend/engine/trendlayout.h"

namespace drivers_test {
namespace {

constexpr uint32_t kHist = 0x800;

class DbDriversTest : public DriversEnv {
 protected:
  // The plant: numeric with limits and colours, a narrow numeric, logical, text, accumulator
  // and multi-state records.
  void MakePlant() {
    ASSERT_GT(Make("PRESSURE", Image(1, kHist | 0x8000 | 0x800000)
                                   .f64(12, 6.35).f64(36, 635).text(68, "Drum pressure   ")
                                   .text(229, "PT101  ").u32(260, 0x00FF00).u16(44, 1)
                                   .text(288, "bar").f64(312, 0).f64(320, 1600).f64(328, 0)
                                   .f64(336, 16).f64(344, 0.25).f64(352, 12).f64(360, 10)
                                   .f64(368, 2).f64(376, 1).f64(384, 0.5).u16(400, 2)
                                   .u32(404, 0xFF0000).u32(408, 0xFFFF00).u32(412, 0x0000FF)
                                   .u32(416, 0xFF00FF).f64(448, 0.8).u8(29, 2)),
              0);
    ASSERT_GT(Make("NARROW", Image(1).f64(328, 5).f64(336, 5.00000001).f64(448, 1).u16(400, 3)),
              0);
    Image pump(2, kHist);
    pump.u8(12, 1).text(68, "Pump").u16(290, 1).u16(292, 1).u32(60, 7u);
    pump.text(294, "Stopped").text(294 + 21, "Running").u32(464, 0x808080).u32(468, 0x00FF00);
    ASSERT_GT(Make("PUMP", pump), 0);
    ASSERT_GT(Make("NOTE", Image(3, kHist).text(68, "Shift note").text(288, "Second shift")), 0);
    Image gas(4, kHist);
    gas.text(288, "m3").f64(312, 2).f64(320, 10).f64(444, 1e6).f64(452, 42);
    for (int e = 0; e < 12; ++e) gas.f64(348 + 8 * size_t(e), 100.0 * e);
    ASSERT_GT(Make("GAS", gas), 0);
    // A multi-state record whose state texts are the statistics' names (25412 on).
    ASSERT_GT(Make("VALVE", Image(6).u8(12, 1).u16(38, 25412).u16(290, 1).u32(40, 9)), 0);
  }
};

TEST_F(DbDriversTest, SettingsOfEveryRecordType) {
  ASSERT_NO_FATAL_FAILURE(StartPlant(false));
  ASSERT_NO_FATAL_FAILURE(MakePlant());
  uint8_t level = 99;
  ASSERT_STREQ(get_ZarnDBInfo(nullptr, nullptr, &level, 0, 0, 0, nullptr), kServer) << PW_err_msg;
  EXPECT_EQ(level, uint8_t(GuAccessLevel));

  // Numeric, with the extra block of alarm settings.
  uint8_t extra[84];
  memset(extra, 0xEE, sizeof extra);
  DbInfo d = Named(1, "PRESSURE");
  d.options = DBI_OPT_EXTRA_WANTED;
  d.extra = extra;
  d.extra_size = sizeof extra;
  ASSERT_EQ(get_ZarnDBInfo(&d, nullptr, nullptr, 8, 0, 0, nullptr),
            reinterpret_cast<char*>(ZRDBmsgPtr)) << PW_err_msg;
  EXPECT_EQ(d.driver_id, 4);
  EXPECT_NE(d.db_index, 0);
  EXPECT_EQ(d.status, DBI_FOUND | 0x02 | 0x40);
  EXPECT_EQ(d.alarm_flags & 0x10, 0x10);
  EXPECT_STREQ(d.description, "Drum pressure");
  EXPECT_STREQ(d.tag_text, "PT101");
  EXPECT_STREQ(d.units, "bar");
  EXPECT_EQ(d.state_colour[0], 0x00FF00);
  EXPECT_EQ(d.conv_mode, 1);
  EXPECT_DOUBLE_EQ(d.cur_value, 6.35);
  EXPECT_EQ(d.cur_valid & 1, 1);
  EXPECT_DOUBLE_EQ(d.raw_value, 635);
  EXPECT_DOUBLE_EQ(d.raw_high, 1600);
  EXPECT_DOUBLE_EQ(d.range_high, 16);
  EXPECT_DOUBLE_EQ(d.value680, 0.25);
  EXPECT_EQ(d.precision, 2);
  EXPECT_EQ(d.width, 5) << "\"16.00\"";
  EXPECT_DOUBLE_EQ(d.deadband, 5.0) << "0.8 of a range of 16";
  EXPECT_DOUBLE_EQ(LeGetF64(extra, 0), 12);
  EXPECT_DOUBLE_EQ(LeGetF64(extra, 24), 1);
  EXPECT_DOUBLE_EQ(LeGetF64(extra, 32), 0.5);
  EXPECT_EQ(LeGetU32(extra, 68), 0xFF0000u);
  EXPECT_EQ(LeGetU32(extra, 80), 0xFF00FFu);

  DbInfo narrow = Named(1, "NARROW");
  ASSERT_TRUE(get_ZarnDBInfo(&narrow, nullptr, nullptr, 8, 0, 0, nullptr)) << PW_err_msg;
  EXPECT_EQ(narrow.deadband, 0) << "a range below 1e-7 has no deadband";
  EXPECT_EQ(narrow.width, 5);
  EXPECT_EQ(narrow.status & 0x02, 0) << "not historised";

  // Logical: two states of its own, six of the no-data text in white.
  DbInfo pump = Named(2, "PUMP");
  pump.options = DBI_OPT_EXTRA_WANTED;
  pump.extra = extra;
  pump.extra_size = sizeof extra;
  ASSERT_TRUE(get_ZarnDBInfo(&pump, nullptr, nullptr, 8, 0, 0, nullptr)) << PW_err_msg;
  EXPECT_EQ(pump.state_count, 8);
  EXPECT_EQ(pump.state_bits, 1);
  EXPECT_DOUBLE_EQ(pump.cur_value, 1);
  EXPECT_STREQ(pump.state_text[0], "Stopped");
  EXPECT_STREQ(pump.state_text[1], "Running");
  EXPECT_EQ(pump.state_colour[1], 0x00FF00);
  for (int s = 2; s < 8; ++s) {
    EXPECT_EQ(pump.state_text[s], Msg(25010)) << s;
    EXPECT_EQ(pump.state_colour[s], 0xFFFFFF) << s;
  }
  EXPECT_DOUBLE_EQ(pump.range_high, 2);
  EXPECT_DOUBLE_EQ(pump.value608, 7);
  EXPECT_EQ(pump.width, 20);
  EXPECT_EQ(extra[40], 1) << "the alarm state";

  // Multi-state: the state texts are the messages from the record's base on.
  DbInfo valve = Named(6, "VALVE");
  ASSERT_TRUE(get_ZarnDBInfo(&valve, nullptr, nullptr, 8, 0, 0, nullptr)) << PW_err_msg;
  EXPECT_EQ(valve.state_text[0], Msg(25412));
  EXPECT_EQ(valve.state_text[1], Msg(25413));
  EXPECT_EQ(valve.state_text[2], Msg(25010));
  EXPECT_DOUBLE_EQ(valve.value608, 9);

  DbInfo note = Named(3, "NOTE");
  ASSERT_TRUE(get_ZarnDBInfo(&note, nullptr, nullptr, 8, 0, 0, nullptr)) << PW_err_msg;
  ASSERT_NE(note.cur_text, nullptr);
  EXPECT_STREQ(note.cur_text, "Second shift");
  EXPECT_EQ(note.width, 303);  // the record's 303 characters
  free_dbinfo(nullptr);
  DbInfo* heap = static_cast<DbInfo*>(calloc(1, sizeof(DbInfo)));
  copy_dbinfo(heap, &note);
  ASSERT_NE(heap->cur_text, note.cur_text) << "a copy of its own";
  EXPECT_STREQ(heap->cur_text, "Second shift");
  free_dbinfo(&heap);
  copy_dbinfo(&note, nullptr);
  EXPECT_EQ(note.cur_text, nullptr);

  // Accumulator element 3.
  DbInfo gas = Named(4, "GAS", 3);
  ASSERT_TRUE(get_ZarnDBInfo(&gas, nullptr, nullptr, 8, 0, 0, nullptr)) << PW_err_msg;
  EXPECT_DOUBLE_EQ(gas.cur_value, 300);
  EXPECT_STREQ(gas.units, "m3");
  EXPECT_DOUBLE_EQ(gas.range_low, 2);
  EXPECT_DOUBLE_EQ(gas.range_high, 10);
  EXPECT_DOUBLE_EQ(gas.raw_high, 1e6);
  EXPECT_DOUBLE_EQ(gas.value680, 42);
  EXPECT_EQ(gas.width, 9);

  // Not found: the names stay, the index is 0, the reason names the record.
  DbInfo none = Named(1, "NONE");
  none.db_index = 77;
  EXPECT_EQ(get_ZarnDBInfo(&none, nullptr, nullptr, 8, 0, 0, nullptr), nullptr);
  EXPECT_NE(std::string(PW_err_msg).find("PLANT.NONE"), std::string::npos) << PW_err_msg;
  EXPECT_EQ(none.db_index, 0);
  EXPECT_EQ(none.status & (DBI_FOUND | DBI_NOT_FOUND), DBI_NOT_FOUND);
  EXPECT_EQ(get_ZarnDBInfo(&none, nullptr, nullptr, 10, 0, 0, nullptr), nullptr);
  DbInfo found = Named(1, "PRESSURE");
  found.status = DBI_NOT_FOUND;
  char* index = get_ZarnDBInfo(&found, nullptr, nullptr, 10, 0, 0, nullptr);
  ASSERT_EQ(index, reinterpret_cast<char*>(&found.db_index));
  EXPECT_EQ(found.db_index, d.db_index);
  EXPECT_EQ(found.status & DBI_NOT_FOUND, 0);
  found.word568 = 5;
  EXPECT_EQ(get_ZarnDBInfo(&found, nullptr, nullptr, 9, 0, 0, nullptr),
            reinterpret_cast<char*>(&found.word568));
  EXPECT_EQ(found.word568, 0);
  EXPECT_STREQ(get_ZarnDBInfo(nullptr, nullptr, nullptr, 15, 0, 0, nullptr), kServer);
  EXPECT_EQ(get_ZarnDBInfo(nullptr, nullptr, nullptr, 16, 0, 0, nullptr), nullptr);
  level = 99;
  EXPECT_STREQ(get_ZarnDBInfo(nullptr, nullptr, &level, 2, 0, 0, nullptr), kServer);
  EXPECT_EQ(level, uint8_t(GuAccessLevel));
}

// A field's legend names its statistic in at most 20 bytes of UTF-8: a longer text of the
// installation is cut between characters, never inside one.
TEST_F(DbDriversTest, StatisticNameCutBetweenCharacters) {
  char name[64];
  unc_to_cp866("Ср.значение", name, sizeof name);  // 5 + 16 bytes in UTF-8
  const std::string def = MvrPath() + "/default/";
  ts::WriteFile(def + "RecTypes.dat", kPlantRecTypes);
  ts::WriteFile(def + "GUIMessages", std::string("25413,00000000,") + name + "\n");
  StartZarn({"-d", "-E", "-H"});
  def_srvr[0] = '\0';
  ASSERT_EQ(Msg(25413), name);
  QvField f{};
  strcpy(f.rec_name, "LEVEL");
  f.statistic = 1;
  char legend[81];
  generate_legend_or_title(legend, &f, nullptr);
  EXPECT_STREQ(legend, "LEVEL (Ср.значени)");
}

TEST_F(DbDriversTest, ClockDetachedAndNoServerName) {
  ASSERT_NO_FATAL_FAILURE(StartPlant(false));
  ZarnTransportReset();  // as a program that has not attached yet
  DbInfo clock = Named(5, "");
  EXPECT_EQ(get_ZarnDBInfo(&clock, nullptr, nullptr, 8, 0, 0, nullptr), nullptr);
  EXPECT_NE(std::string(PW_err_msg).find(kServer), std::string::npos) << PW_err_msg;
  EXPECT_EQ(std::string(PW_err_msg).rfind(Msg(25452).substr(0, 10), 0), 0u) << PW_err_msg;

  // Attached with command 0 and a time index: the clock defaults come with it.
  DbndxInfo x{};
  DbSelectInfo sel{};
  ASSERT_STREQ(get_ZarnDBInfo(nullptr, &x, nullptr, 0, 0, 0, &sel), kServer) << PW_err_msg;
  EXPECT_EQ(x.rec_type, 5);
  EXPECT_STREQ(x.name, TimeRecText[0]);
  EXPECT_EQ(x.units, Msg(25511));
  EXPECT_EQ(Msg(25511).find("MNI"), std::string::npos) << "the installation's texts are served";
  EXPECT_STREQ(x.display_units, x.units);
  EXPECT_DOUBLE_EQ(x.value172, 1);
  EXPECT_DOUBLE_EQ(x.value180, 0.01);
  EXPECT_NEAR(x.set_time, double(std::time(nullptr)), 5);
  EXPECT_STREQ(sel.server, kServer);
  EXPECT_EQ(sel.type_index, 5);
  EXPECT_EQ(sel.data_is_index, 1);
  EXPECT_EQ(sel.group, Msg(25510).substr(0, 12));
  EXPECT_EQ(get_ZarnDBInfo(nullptr, nullptr, nullptr, 11, 0, 0, nullptr), nullptr);

  // The clock is answered without a request; "" is its first record, a prefix picks one.
  struct {
    const char* name;
    uint16_t subindex;
    int16_t width, precision;
  } clocks[] = {{"", 0, 17, 0}, {TimeRecText[1], 1, 8, 0}, {TimeRecText[2], 2, 10, 4}};
  std::string prefix(TimeRecText[2]);
  for (const auto& c : clocks) {
    DbInfo k = Named(5, c.name);
    k.status = 0x80;
    double before = double(std::time(nullptr));
    ASSERT_EQ(get_ZarnDBInfo(&k, nullptr, nullptr, 8, 0, 0, nullptr),
              reinterpret_cast<char*>(ZRDBmsgPtr)) << c.name;
    EXPECT_EQ(k.subindex, c.subindex) << c.name;
    EXPECT_EQ(k.width, c.width) << c.name;
    EXPECT_EQ(k.precision, c.precision) << c.name;
    EXPECT_STREQ(k.description, TimeRecDesc[c.subindex]);
    EXPECT_EQ(k.status, 0x80 | DBI_FOUND | 0x02 | 0x08);
    EXPECT_EQ(k.data_class, 1);
    EXPECT_GE(k.cur_value, before);
    EXPECT_DOUBLE_EQ(k.range_high, k.cur_value);
  }

  // Without SRVRNAME every command fails.
  def_srvr[0] = '\0';
  unsetenv("SRVRNAME");
  for (int command : {0, 1, 2, 8, 10, 11, 15}) {
    PW_err_msg[0] = '\0';
    EXPECT_EQ(get_ZarnDBInfo(&clock, &x, nullptr, command, 0, 0, nullptr), nullptr) << command;
    EXPECT_NE(std::string(PW_err_msg).find("SRVRNAME"), std::string::npos) << PW_err_msg;
  }

  // The clock asks nothing of the server: it answers with the server gone.
  setenv("SRVRNAME", kServer, 1);
  server_ = ts::Child();
  DbInfo alone = Named(5, "");
  EXPECT_TRUE(get_ZarnDBInfo(&alone, nullptr, nullptr, 8, 0, 0, nullptr)) << PW_err_msg;
  double now = 0;
  EXPECT_EQ(get_ZarnDBVal(kServer, 5, 0, 0, 0, nullptr, nullptr, &now, nullptr, nullptr), 0);
  EXPECT_NEAR(now, double(std::time(nullptr)), 5);
  // A record's settings read from a server not reached: told as the server, not as a record
  // missing.
  for (int attempt = 0; attempt < 2; ++attempt) {
    DbInfo level = Named(1, "LEVEL");
    PW_err_msg[0] = '\0';
    EXPECT_EQ(get_ZarnDBInfo(&level, nullptr, nullptr, 8, 0, 0, nullptr), nullptr);
    EXPECT_EQ(std::string(PW_err_msg).rfind(Msg(25449).substr(0, 10), 0), 0u) << PW_err_msg;
    EXPECT_NE(std::string(PW_err_msg).find(kServer), std::string::npos) << PW_err_msg;
    EXPECT_FALSE(level.status & DBI_FOUND);
  }
}

TEST_F(DbDriversTest, FieldSlots) {
  ASSERT_NO_FATAL_FAILURE(StartPlant(false));
  ASSERT_NO_FATAL_FAILURE(MakePlant());
  constexpr int kSlots = 200;
  ASSERT_TRUE(get_ZarnDBInfo(nullptr, nullptr, nullptr, 0, 0, 0, nullptr)) << PW_err_msg;
  QvField* fields[kSlots] = {};
  DbInfo* infos[kSlots] = {};
  ReadInfo* reads[kSlots] = {};
  int16_t used = 0;
  auto assign = [&](DbSelectInfo s, int slot) {
    return assign_data_structs(&s, slot, &used, DB_id = 4, fields, infos, reads, kSlots, 1281);
  };
  ASSERT_EQ(assign(Selection(1, "PRESSURE"), 0), 1);
  EXPECT_EQ(used, 1);
  ASSERT_TRUE(fields[0] && infos[0] && reads[0]);
  EXPECT_EQ(fields[0]->dbinfo, infos[0]);
  EXPECT_EQ(fields[0]->readinfo, reads[0]);
  EXPECT_EQ(fields[0]->value, &infos[0]->cur_value);
  EXPECT_STREQ(fields[0]->units, "bar");
  EXPECT_STREQ(fields[0]->rec_name, "PRESSURE");
  EXPECT_EQ(fields[0]->precision, 2);
  EXPECT_EQ(reads[0]->db_index, infos[0]->db_index);
  EXPECT_EQ(reads[0]->flags1 & 1, 1) << "historised";
  EXPECT_STREQ(reads[0]->server, kServer);

  // Replacing an occupied slot keeps the counter.
  ASSERT_EQ(assign(Selection(2, "PUMP"), 0), 2);
  ASSERT_EQ(assign(Selection(4, "GAS", 3), 1), 1);
  EXPECT_EQ(used, 2);
  EXPECT_STREQ(infos[0]->record, "GAS");
  EXPECT_EQ(fields[1]->state_text, 1);
  EXPECT_EQ(fields[1]->subindex, 1);

  // A point the database does not have keeps its slot.
  ASSERT_EQ(assign(Selection(1, "NONE"), 0), 3);
  EXPECT_EQ(infos[2]->status & DBI_NOT_FOUND, DBI_NOT_FOUND);
  // The clock's seconds take the clock's precision.
  ASSERT_EQ(assign(Selection(5, TimeRecText[2], 2), 0), 4);
  EXPECT_EQ(fields[3]->precision, 4);

  for (int i = 4; i < kSlots; ++i) ASSERT_EQ(assign(Selection(1, "NARROW"), 0), i + 1);
  EXPECT_EQ(used, kSlots);
  PW_err_msg[0] = '\0';
  EXPECT_EQ(assign(Selection(1, "NARROW"), 0), 0);
  EXPECT_NE(std::string(PW_err_msg).find("200"), std::string::npos) << PW_err_msg;
  EXPECT_EQ(assign(Selection(1, "NARROW"), kSlots + 1), 0) << "past the slots";

  delete_data_structs(5, &used, fields, infos, reads, kSlots, 1281);
  EXPECT_EQ(used, kSlots - 1);
  EXPECT_TRUE(!fields[4] && !infos[4] && !reads[4]);
  EXPECT_EQ(assign(Selection(1, "PRESSURE"), 0), 5) << "the first free slot";
  EXPECT_EQ(used, kSlots);
  delete_data_structs(0, &used, fields, infos, reads, kSlots, 1281);
  EXPECT_EQ(used, 0);
  for (int i = 0; i < kSlots; ++i) ASSERT_TRUE(!fields[i] && !infos[i] && !reads[i]) << i;
}

TEST_F(DbDriversTest, SelectionsAndTheLoadedFieldCheck) {
  ASSERT_NO_FATAL_FAILURE(StartPlant(false));
  ASSERT_NO_FATAL_FAILURE(MakePlant());
  ASSERT_TRUE(get_ZarnDBInfo(nullptr, nullptr, nullptr, 0, 0, 0, nullptr)) << PW_err_msg;
  DbSelectInfo a = Selection(4, "GAS", 3);
  DbInfo d{};
  get_ZarnDBSelectInfo(&a, &d);
  ASSERT_EQ(d.status & DBI_FOUND, DBI_FOUND);
  DbSelectInfo b{};
  set_db_select_info(&b, &d, 0x20);
  EXPECT_EQ(changed_db_selection(&a, &b), 0);
  EXPECT_EQ(b.type_text, Msg(28204));
  EXPECT_EQ(b.field_text, Msg(28853));
  EXPECT_STREQ(b.units, "m3");
  EXPECT_EQ(b.flags, 0x20u);
  DbSelectInfo c = b;
  c.field_index = 4;
  EXPECT_EQ(changed_db_selection(&b, &c), 1);
  c = b;
  c.data_is_index = 2;
  EXPECT_EQ(changed_db_selection(&b, &c), 1);
  c = b;
  c.group[0] = 'Q';
  EXPECT_EQ(changed_db_selection(&b, &c), 1);

  // An 80-character record name is kept whole, the description cut at 20.
  DbInfo longName{};
  memset(longName.record, 'R', 80);
  memset(longName.tag_text, 'T', 20);
  set_db_select_info(&b, &longName, 0);
  EXPECT_EQ(strlen(b.record), 80u);
  EXPECT_EQ(strlen(b.point_text), 20u);

  // A loaded field checked against the database: a missing point is marked, not refused.
  QvField field{};
  DbInfo missing = Named(1, "NONE");
  ReadInfo read{};
  EXPECT_EQ(ZarnDB_fld_info_check(2, nullptr, &field, &missing, &read), 0);
  EXPECT_EQ(ZarnDB_fld_info_check(4, nullptr, &field, &missing, &read), 1);
  EXPECT_EQ(field.flags & QVF_POINT_MISSING, QVF_POINT_MISSING);
  EXPECT_EQ(field.dbinfo, &missing);
  DbInfo pressure = Named(1, "PRESSURE");
  field.default_value = -1;
  DbndxInfo x{};
  EXPECT_EQ(ZarnDB_fld_info_check(4, &x, &field, &pressure, &read), 1);
  EXPECT_EQ(field.flags & QVF_POINT_MISSING, 0);
  EXPECT_EQ(read.db_index, pressure.db_index);
  EXPECT_EQ(read.flags0 & 0x04, 0x04) << "the next read starts a new series";
  EXPECT_DOUBLE_EQ(read.default_value, -1);
  EXPECT_EQ(x.rec_type, 5);
  EXPECT_EQ(field.value, &pressure.cur_value);
}

TEST_F(DbDriversTest, WritingCurrentValues) {
  ASSERT_NO_FATAL_FAILURE(StartPlant(false));
  ASSERT_NO_FATAL_FAILURE(MakePlant());
  const int flow = Make("FLOW", Image(1).f64(12, 1).f64(336, 100));
  const int held = Make("HELD", Image(1, 0x40).f64(12, 3).f64(336, 100));
  Image sel(2);
  sel.u16(290, 2).u32(464 + 8, 0x123456);
  const int state = Make("SEL", sel);
  ASSERT_TRUE(flow && held && state);
  ASSERT_TRUE(get_ZarnDBInfo(nullptr, nullptr, nullptr, 0, 0, 0, nullptr)) << PW_err_msg;
  double value = 0, time = 0;
  uint32_t flags = 0;
  auto read = [&](int index, int type = 1) {
    return get_ZarnDBVal(kServer, type, 0, 0, index, &flags, &time, &value, nullptr, nullptr);
  };
  // The write holds the record's lock until it ends.
  auto unlocked = [&](int index) {
    uint16_t idx = uint16_t(index);
    std::vector<uint8_t> buf(68);
    if (CSQuery(11, kServer, nullptr, 1, nullptr, &idx, nullptr, 68, buf.data()) != 1)
      return false;
    CSQuery(9, kServer, nullptr, 1, nullptr, &idx, nullptr, 0, buf.data());
    return true;
  };

  struct {
    int mode;
    double value;
    uint32_t status;
    double expectValue;
  } writes[] = {
      {12, 7.5, 0x400000, 7.5},             // a trend field's value
      {8, 99, 0x200000 | 0x800000, 7.5},    // status bits and time only
      {13, 8.5, 0x800000, 8.5},             // also to the historian
  };
  time_t stamp = std::time(nullptr) - 600;
  for (const auto& w : writes) {
    SCOPED_TRACE(w.mode);
    timespec ts{stamp, 250000000};
    ASSERT_EQ(put_ZarnDBVal(kServer, 1, flow, w.mode, &w.value, &w.status, &ts, 0), 1)
        << PW_err_msg;
    ASSERT_EQ(read(flow), 0) << PW_err_msg;
    EXPECT_DOUBLE_EQ(value, w.expectValue);
    EXPECT_DOUBLE_EQ(time, double(stamp) + 0.25);
    EXPECT_EQ(flags & 0xF80000, w.status);
    EXPECT_EQ(flags & 0x4000, 0u);
    EXPECT_TRUE(unlocked(flow));
    ++stamp;
  }
  // Seconds 0 stand for now, which the caller gets back.
  timespec now{0, 0};
  double v = 9.25;
  ASSERT_EQ(put_ZarnDBVal(kServer, 1, flow, 12, &v, nullptr, &now, 0), 1);
  EXPECT_NEAR(double(now.tv_sec), double(std::time(nullptr)), 5);
  ASSERT_EQ(read(flow), 0);
  EXPECT_DOUBLE_EQ(time, double(now.tv_sec) + double(now.tv_nsec) / 1e9);
  EXPECT_EQ(flags & 0xF80000, 0x800000u) << "status bits not given stay";

  // A held value is not written (but its lock is ended), except for the historian: refused in
  // words, never told as done.
  PW_err_msg[0] = '\0';
  ASSERT_EQ(put_ZarnDBVal(kServer, 1, held, 12, &v, nullptr, nullptr, 0), 0);
  EXPECT_NE(Cp866ToUtf8(PW_err_msg).find("удерживается"), std::string::npos)
      << Cp866ToUtf8(PW_err_msg);
  ASSERT_EQ(read(held), 0);
  EXPECT_DOUBLE_EQ(value, 3);
  EXPECT_TRUE(unlocked(held));

  // Logical values are cut toward zero.
  for (auto [in, out] : {std::pair{2.9, 2.0}, {-0.5, 0.0}, {1.0, 1.0}}) {
    ASSERT_EQ(put_ZarnDBVal(kServer, 2, state, 12, &in, nullptr, nullptr, 0), 1);
    ASSERT_EQ(read(state, 2), 0);
    EXPECT_DOUBLE_EQ(value, out) << in;
  }
  // A value no state byte holds is refused, not stored wrapped as another state; the refusal
  // names the value with every digit it has (256.0000001 is not the state 256 it would round to).
  const struct {
    double in;
    const char* told;
  } refused[] = {{300.0, "300"},   {256.0, "256"},     {256.0000001, "256.0000001"},
                 {-1.0, "-1"},     {1e20, "1e+20"},    {-12.3456789, "-12.3456789"},
                 {std::nan(""), "nan"}};
  for (const auto& [in, told] : refused) {
    PW_err_msg[0] = '\0';
    EXPECT_EQ(put_ZarnDBVal(kServer, 2, state, 12, &in, nullptr, nullptr, 0), 0) << in;
    EXPECT_NE(Cp866ToUtf8(PW_err_msg).find(std::string("Значение ") + told + " не"),
              std::string::npos)
        << Cp866ToUtf8(PW_err_msg);
    ASSERT_EQ(read(state, 2), 0);
    EXPECT_DOUBLE_EQ(value, 1.0) << in;
    EXPECT_TRUE(unlocked(state)) << in;
  }
  // A text, and an invalid type.
  int note = CSGetIndex(kServer, "PLANT", 3, "NOTE") & 0xFFFF;
  ASSERT_EQ(put_ZarnDBVal(kServer, 3, note, 12, "Third shift", nullptr, nullptr, 0), 1);
  char text[301];
  ASSERT_EQ(get_ZarnDBVal(kServer, 3, 0, 0, note, nullptr, nullptr, text, nullptr, nullptr), 0);
  EXPECT_STREQ(text, "Third shift");
  EXPECT_EQ(put_ZarnDBVal(kServer, 9, note, 12, &v, nullptr, nullptr, 0), 0);
  EXPECT_STREQ(PW_err_msg, "put_ZarnDBVal(): Invalid Record Type (9)");
  EXPECT_EQ(get_ZarnDBVal(kServer, 9, 0, 0, note, nullptr, nullptr, &v, nullptr, nullptr), -1);
  EXPECT_EQ(get_ZarnDBVal(kServer, 1, 0, 0, 4000, nullptr, nullptr, &v, nullptr, nullptr), -1);
  EXPECT_NE(std::string(PW_err_msg).find("4000"), std::string::npos) << PW_err_msg;

  // A whole numeric record is evaluated against its limits before it is written.
  int pressure = CSGetIndex(kServer, "PLANT", 1, "PRESSURE") & 0xFFFF;
  v = 12.5;
  uint32_t colour = 0;
  ASSERT_EQ(put_ZarnDBVal(kServer, 1, pressure, 12, &v, nullptr, nullptr, 1), 1) << PW_err_msg;
  ASSERT_EQ(get_ZarnDBVal(kServer, 1, 0, 0, pressure, &flags, nullptr, &value, nullptr, &colour),
            0);
  EXPECT_DOUBLE_EQ(value, 12.5);
  EXPECT_EQ(flags & 0x1000002, 0x1000002u) << std::hex << flags;
  EXPECT_EQ(colour, 0xFF0000u);

  // An accumulator written as a counter advances its running total.
  int gas = Make("COUNTER", Image(4).u16(264, 1).f64(328, 990).f64(356, 500).f64(444, 1000));
  v = 10;
  ASSERT_EQ(put_ZarnDBVal(kServer, 4, gas, 12, &v, nullptr, nullptr, 1), 1);
  double total = 0;
  ASSERT_EQ(get_ZarnDBVal(kServer, 4, 1, 0, gas, nullptr, nullptr, &total, nullptr, nullptr), 0);
  EXPECT_DOUBLE_EQ(total, 520);
  // A new counter's first reading, the meter's standing, is its baseline and adds nothing; the
  // next reading adds its advance. Also for a counter made showing its total (slot 1), which the
  // first reading's time stamp would make look as if it had read before.
  for (const auto& [name, shown] : {std::pair<const char*, uint8_t>{"METER", 0}, {"SHOWN", 1}}) {
    const int meter = Make(name, Image(4).u8(28, shown).u16(264, 1).f64(356, 500).f64(444, 1e9));
    for (const auto& [reading, expected] : {std::pair<double, double>{123456, 500}, {123460, 504}}) {
      v = reading;
      ASSERT_EQ(put_ZarnDBVal(kServer, 4, meter, 12, &v, nullptr, nullptr, 1), 1) << PW_err_msg;
      ASSERT_EQ(get_ZarnDBVal(kServer, 4, 1, 0, meter, nullptr, nullptr, &total, nullptr, nullptr), 0);
      EXPECT_DOUBLE_EQ(total, expected) << name << " " << reading;
    }
  }
}

TEST(CopyDbInfo, OwnTextAndExtraBlockAndTheCallersFields) {
  DbInfo src{}, dst{}, other{};
  src.rec_type = 1;
  src.cur_value = 5;
  src.options = DBI_OPT_EXTRA_OWNED;
  src.extra_size = 81;
  src.extra = malloc(81);
  memset(src.extra, 0xAB, 81);
  dst.next = &other;
  dst.gen_data_type = 3;
  copy_dbinfo(&dst, &src);
  EXPECT_EQ(dst.rec_type, 1);
  EXPECT_DOUBLE_EQ(dst.cur_value, 5);
  EXPECT_EQ(dst.cur_valid & 1, 1);
  ASSERT_NE(dst.extra, src.extra) << "an owned block is not shared";
  EXPECT_EQ(static_cast<uint8_t*>(dst.extra)[80], 0);
  EXPECT_EQ(dst.next, &other);
  EXPECT_EQ(dst.gen_data_type, 3);
  copy_dbinfo(&dst, nullptr);
  EXPECT_EQ(dst.extra, nullptr);
  EXPECT_EQ(dst.rec_type, 0);
  EXPECT_EQ(dst.next, &other) << "the caller's list stays linked";
  free(src.extra);

  DbInfo text{};
  text.rec_type = 3;
  std::string longer(400, 'x');
  update_dbinfo_cur_val(&text, longer.c_str());
  ASSERT_NE(text.cur_text, nullptr);
  EXPECT_EQ(strlen(text.cur_text), 303u);
  update_dbinfo_cur_val(&text, nullptr);
  EXPECT_EQ(text.cur_text, nullptr);
  EXPECT_EQ(text.cur_valid, 0);
  DbInfo num{};
  num.rec_type = 1;
  num.default_value = -7;
  num.cur_valid = 1;
  update_dbinfo_cur_val(&num, nullptr);
  EXPECT_DOUBLE_EQ(num.cur_value, -7);
  EXPECT_EQ(num.cur_valid, 0);
}

TEST(FieldFromDbInfo, WidthIsAtMostAMaskWide) {
  // A record whose ranges print wider than a display field, or whose transform does.
  struct Case {
    const char* name;
    int16_t width;
    uint8_t transform;
    int16_t precision;
    uint16_t want;
  } cases[] = {
      {"printed ranges", 300, 0, 2, 132},
      {"ordinary", 9, 0, 2, 9},
      {"transform with a long precision", 9, 1, 200, 132},
  };
  for (const Case& c : cases) {
    DbInfo d{};
    d.rec_type = 1;
    d.width = c.width;
    d.precision = c.precision;
    d.range_high = 100;
    QvField f{};
    f.transform_type = c.transform;
    init_fld_from_db_info(&d, &f);
    EXPECT_EQ(f.width, c.want) << c.name;
  }
}

// A server whose historian never takes a write: a write it stored anyway (-6 the queue full,
// 28153 no historian) is done, sent once; a write for the historian only is not, and a full
// queue is tried five times.
TEST(DbDriversScript, AStoredWriteIsNotSentAgain) {
  ts::RunDir run;
  ts::TempDir tmp;
  const std::string log = tmp / "requests";
  setenv("MVRNODE", "1", 1);
  setenv("DOVREL_NODENAME", "node1", 1);
  setenv("SRVRLIST", "S6,[1]/net/node1", 1);
  setenv("SRVRNAME", "S6", 1);
  const struct {
    int answer, mode, writes, result;
  } cases[] = {
      {-6, 12, 1, 1}, {28153, 12, 1, 1}, {-6, 13, 1, 1}, {-6, 14, 5, -6}, {28153, 14, 1, -6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.answer) + " mode " + std::to_string(c.mode));
    unlink(log.c_str());
    ts::Child server(ts::BinPath("zarn_script_server"),
                     {"-n", "S6", "-w", std::to_string(c.answer), "-l", log});
    ASSERT_TRUE(ts::WaitForName("MRTDBS/S6", 10000));
    ZarnServerListReset();
    ZarnTransportReset();
    def_srvr[0] = '\0';
    ASSERT_TRUE(get_ZarnDBInfo(nullptr, nullptr, nullptr, 0, 0, 0, nullptr)) << PW_err_msg;
    double v = 1;
    EXPECT_EQ(put_ZarnDBVal("S6", 1, 5, c.mode, &v, nullptr, nullptr, 0), c.result);
    std::ifstream in(log);
    int writes = 0;
    for (std::string line; std::getline(in, line);) writes += line == "9";
    EXPECT_EQ(writes, c.writes);
  }
  ZarnServerListReset();
  ZarnTransportReset();
  def_srvr[0] = '\0';
  for (const char* e : {"MVRNODE", "DOVREL_NODENAME", "SRVRLIST", "SRVRNAME"}) unsetenv(e);
}

// A default server name longer than a server name can be is refused: cut, it would name
// another server of the list, whose points the program would then show.
TEST(DbDriversScript, ALongDefaultServerNameIsRefused) {
  ts::RunDir run;
  setenv("MVRNODE", "1", 1);
  setenv("DOVREL_NODENAME", "node1", 1);
  setenv("SRVRLIST", "PLANTSERVER1,[1]/net/node1", 1);
  setenv("SRVRNAME", "PLANTSERVER12", 1);
  ts::Child server(ts::BinPath("zarn_script_server"), {"-n", "PLANTSERVER1"});
  ASSERT_TRUE(ts::WaitForName("MRTDBS/PLANTSERVER1", 10000));
  ZarnServerListReset();
  ZarnTransportReset();
  def_srvr[0] = '\0';
  for (int command : {0, 1, 11}) {
    PW_err_msg[0] = '\0';
    DbndxInfo x{};
    EXPECT_EQ(get_ZarnDBInfo(nullptr, &x, nullptr, command, 0, 0, nullptr), nullptr)
        << command << ": " << def_srvr;
    EXPECT_NE(std::string(PW_err_msg).find("PLANTSERVER12"), std::string::npos) << PW_err_msg;
    EXPECT_STREQ(def_srvr, "");
  }
  ZarnServerListReset();
  ZarnTransportReset();
  def_srvr[0] = '\0';
  for (const char* e : {"MVRNODE", "DOVREL_NODENAME", "SRVRLIST", "SRVRNAME"}) unsetenv(e);
}

// The real server with its historian's queue full: a whole record written past its limit is
// stored once, raising its alarm once, and counted as written.
TEST_F(DbDriversTest, AWriteTheFullQueueMissesRaisesItsAlarmOnce) {
  setenv("LEDGERLINE_HOLD", "1", 1);  // the historian's disk stalls: its queue fills
  ASSERT_NO_FATAL_FAILURE(StartPlant(true, {"-l", "3"}));
  ASSERT_NO_FATAL_FAILURE(MakePlant());
  ASSERT_TRUE(get_ZarnDBInfo(nullptr, nullptr, nullptr, 0, 0, 0, nullptr)) << PW_err_msg;
  const int pressure = CSGetIndex(kServer, "PLANT", 1, "PRESSURE") & 0xFFFF;
  Subscribe();
  // A second apart, so that the historian's minimum interval keeps every one.
  const time_t t = std::time(nullptr) - 600;
  for (int i = 0; i < 3; ++i) {
    timespec at{t + i, 0};
    double v = 5 + i;
    ASSERT_EQ(put_ZarnDBVal(kServer, 1, pressure, 13, &v, nullptr, &at, 1), 1) << PW_err_msg;
  }
  EXPECT_TRUE(NewAlarms(pressure).empty());
  timespec at{t + 3, 0};
  double v = 12.5;
  EXPECT_EQ(put_ZarnDBVal(kServer, 1, pressure, 13, &v, nullptr, &at, 1), 1) << PW_err_msg;
  double value = 0;
  ASSERT_EQ(get_ZarnDBVal(kServer, 1, 0, 0, pressure, nullptr, nullptr, &value, nullptr, nullptr),
            0);
  EXPECT_DOUBLE_EQ(value, 12.5);
  EXPECT_EQ(NewAlarms(pressure).size(), 1u);
}

}  // namespace
}  // namespace drivers_test
