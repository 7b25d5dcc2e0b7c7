// Alternative unit systems: the table from a database and a units file, the units-system
// record, against a small database of the test's own and against the real server.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "client/menus.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvaltu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvunits.h"

namespace {

using dovrel::test::BinPath;
using dovrel::test::Child;
using dovrel::test::ReadFile;
using dovrel::test::WriteFile;

const char kUnits[] =
    "group temperature\ndegC 1 0\ndegF 1.8 32\nK 1 273.15\n"
    "group pressure\nbar 1 0\npsi 14.503774 0\nkPa 100 0\n";

// ---- A database of the test's own ------------------------------------------------------------

struct FakeRecord {
  std::string group, name;
  int type;
  std::vector<uint8_t> data;
};

struct FakeDb {
  std::vector<FakeRecord> records;
  int lock_failures = 0;    // lock reads that fail before one succeeds
  int busy_writes = 0;      // writes stored and answered -6 (the history missed)
  int writes = 0;
  int lock_reads = 0;
};
FakeDb g_db;

constexpr int kLogicalSize = 500;
constexpr int kNumericSize = 472;

FakeRecord* Find(const char* group, int type, const char* record) {
  for (FakeRecord& r : g_db.records)
    if (r.group == group && r.type == type && r.name == record) return &r;
  return nullptr;
}

char* FakeGroupMenu(const char*, int) {
  std::string menu;
  for (const FakeRecord& r : g_db.records)
    if (menu.find(r.group + ";") == std::string::npos) menu += r.group + ";";
  return strdup(menu.c_str());
}

char* FakeRecordMenu(const char*, const char* group, int type, int) {
  std::string menu;
  for (const FakeRecord& r : g_db.records)
    if (r.group == group && r.type == type) menu += r.name + "|7;";
  return strdup(menu.c_str());
}

int FakeQuery(int request, const char*, const char* group, int type, const char* record,
              uint16_t* index, uint16_t*, int length, int offset, void* buffer) {
  FakeRecord* r = nullptr;
  if (request == 6) {
    r = Find(group, type, record);
  } else if (index && *index < g_db.records.size()) {
    r = &g_db.records[*index];
  }
  if (!r || offset + length > static_cast<int>(r->data.size())) return -1;
  if (request == 11) {
    ++g_db.lock_reads;
    if (g_db.lock_failures > 0) {
      --g_db.lock_failures;
      return -6;
    }
  }
  if (request == 9) {
    ++g_db.writes;
    memcpy(r->data.data() + offset, buffer, static_cast<size_t>(length));
    if (g_db.busy_writes > 0) {
      --g_db.busy_writes;
      return -6;
    }
    return 1;
  }
  memcpy(buffer, r->data.data() + offset, static_cast<size_t>(length));
  return 1;
}

uint32_t FakeGetIndex(const char*, const char* group, int type, const char* record) {
  for (size_t i = 0; i < g_db.records.size(); ++i) {
    const FakeRecord& r = g_db.records[i];
    if (r.group == group && r.type == type && r.name == record)
      return 0xFFFF0000u + static_cast<uint32_t>(i);
  }
  return 0;
}

int FakeWriteRawLogical(const char*, int index, int state) {
  if (index < 0 || static_cast<size_t>(index) >= g_db.records.size()) return -1;
  ++g_db.writes;
  g_db.records[static_cast<size_t>(index)].data[12] = static_cast<uint8_t>(state);
  if (g_db.busy_writes > 0) {
    --g_db.busy_writes;
    return 28153;  // stored; no historian took it
  }
  return 1;
}

uint8_t g_field_desc[64];
void* FakeFieldData(const char*, int type, int field, int selector, int* n) {
  if (type != 2 || field != 1 || selector != 19) return nullptr;
  *n = 1;
  int32_t offset = 12, length = 1;
  memcpy(g_field_desc + 4, &offset, 4);
  memcpy(g_field_desc + 8, &length, 4);
  return g_field_desc;
}

int FakeSizeOf(int type) { return type == 2 ? kLogicalSize : kNumericSize; }

const QvAltuDb kFakeDb = {FakeGroupMenu, FakeRecordMenu,      FakeQuery, FakeGetIndex,
                          FakeWriteRawLogical, FakeFieldData, FakeSizeOf};

void AddNumeric(const char* group, int type, const char* name, const char* units) {
  FakeRecord r{group, name, type, std::vector<uint8_t>(kNumericSize)};
  strncpy(reinterpret_cast<char*>(r.data.data() + 288), units, 20);
  g_db.records.push_back(r);
}

void AddUnitsSystem(const char* group, const char* name, int state,
                    const std::vector<std::string>& names) {
  FakeRecord r{group, name, 2, std::vector<uint8_t>(kLogicalSize)};
  r.data[12] = static_cast<uint8_t>(state);
  for (size_t i = 0; i < names.size(); ++i) {
    strncpy(reinterpret_cast<char*>(r.data.data() + 294 + 21 * i), names[i].c_str(), 20);
    int32_t colour = 0x100 * static_cast<int32_t>(i + 1);
    memcpy(r.data.data() + 464 + 4 * i, &colour, 4);
  }
  g_db.records.push_back(r);
}

class QvAltuTest : public testing::Test {
 protected:
  void SetUp() override {
    GetMsgReset();
    uc_client_reset();
    qv_altu_reset();
    g_db = FakeDb{};
    setenv("SRVRNAME", "S1", 1);
    unsetenv("SRVRLIST");
    PW_err_msg[0] = '\0';
  }
  void TearDown() override {
    qv_altu_set_db(nullptr);
    qv_altu_reset();
    uc_client_reset();
    GetMsgReset();
    unsetenv("SRVRNAME");
  }

  bool StartUnitsServer() {
    if (access(BinPath("QvUcServer").c_str(), X_OK) != 0) return false;
    WriteFile(tmp_ / "QvUnits.cfg", kUnits);
    units_ = Child(BinPath("QvUcServer"), {tmp_ / "QvUnits.cfg"});
    return units_.ok() && dovrel::test::WaitForName(UC_SERVER_NAME, 10000) && link_uc_tab() > 0;
  }

  // The plant of the examples: bar, degC and % in the database.
  void Plant(int state = 0) {
    AddNumeric("BOILER", 1, "PRESSURE", "bar");
    AddNumeric("BOILER", 1, "TEMP_OUT", "degC");
    AddNumeric("BOILER", 1, "TEMP_IN", "DEGC");      // the same unit in other letters
    AddNumeric("BOILER", 1, "LEVEL", "%");
    AddNumeric("BOILER", 1, "COUNT", "");            // no units
    AddNumeric("METERING", 4, "GAS", " m3");         // begins with a blank: not a unit
    AddUnitsSystem("GLOBALS", "UNITS_SYSTEM", state, {"DB_UNITS", "Imperial"});
    qv_altu_set_db(&kFakeDb);
  }

  dovrel::test::RunDir run_;
  dovrel::test::TempDir tmp_;
  Child units_;
};

TEST_F(QvAltuTest, TableFromDatabaseAndFile) {
  if (!StartUnitsServer()) GTEST_SKIP() << "QvUcServer not built";
  Plant();
  std::string file = tmp_ / "S1.altu";
  WriteFile(file,
            "DB_UNITS                 Imperial\n"
            "_________________________________\n"
            "\n"
            "bar                      psi\n"
            "degC                     degF\n"
            "furlong                  chain\n"            // not a database unit: ignored
            "%                        %        extra\n");  // more words than systems
  ASSERT_EQ(qv_altu_init(nullptr, nullptr, nullptr, file.c_str()), 1) << PW_err_msg;
  EXPECT_EQ(AltUnitsSysInitialized, 1);
  EXPECT_EQ(AltUnitsCnt, 3);
  EXPECT_EQ(AltUnitsSysCnt, 2);
  EXPECT_STREQ(AltUnitsSysName[1], "Imperial");
  EXPECT_EQ(AltUnitsID, 0);  // the record's state

  int bar = qv_get_altu_ndx("bar"), degc = qv_get_altu_ndx("DEGC"), pct = qv_get_altu_ndx("%");
  ASSERT_GT(bar, 0);
  ASSERT_GT(degc, 0);
  ASSERT_GT(pct, 0);
  EXPECT_EQ(qv_get_altu_ndx("m3"), 0);
  EXPECT_EQ(qv_get_altu_ndx(""), 0);
  EXPECT_STREQ(AltUnitsSysTab[1][bar]->name, "psi");
  EXPECT_STREQ(AltUnitsSysTab[1][degc]->name, "degF");
  EXPECT_STREQ(AltUnitsSysTab[1][pct]->name, "%");
  EXPECT_EQ(AltUnitsSysTab[1][pct]->uc_index, 0);
  int index = 0;
  get_uc_info(UC_CONV_INDEX, "degC", "degF", 0, 0, &index);
  EXPECT_EQ(AltUnitsSysTab[1][degc]->uc_index, index);
  const UcTabEntry* e = uc_entry(AltUnitsSysTab[1][degc]->uc_index);
  ASSERT_NE(e, nullptr);
  EXPECT_NEAR(100 * e->factor + e->offset, 212, 1e-9);
  EXPECT_NE(AltUnitsSysTab[1][bar]->uc_index, 0);

  // Written and read back: the same names.
  std::string copy = tmp_ / "copy.altu";
  ASSERT_EQ(qv_write_altu_file(copy.c_str()), 1);
  std::string text = ReadFile(copy);
  EXPECT_EQ(text.substr(0, text.find('\n')), "DB_UNITS                 Imperial                 ");
  char names[3][21];
  for (int u = 1; u <= 3; ++u) strcpy(names[u - 1], AltUnitsSysTab[1][u]->name);
  for (int u = 1; u <= 3; ++u) strcpy(AltUnitsSysTab[1][u]->name, "x");
  ASSERT_EQ(qv_update_au_tab_from_file(copy.c_str()), 1);
  for (int u = 1; u <= 3; ++u) EXPECT_STREQ(AltUnitsSysTab[1][u]->name, names[u - 1]);

  // A unit that cannot be converted into shows the database unit unconverted.
  WriteFile(file, "DB_UNITS Metric\n\nbar kPa\ndegC furlong\n");
  ASSERT_EQ(qv_update_au_tab_from_file(file.c_str()), 1);
  EXPECT_STREQ(AltUnitsSysTab[1][bar]->name, "kPa");
  EXPECT_STREQ(AltUnitsSysTab[1][degc]->name, "degC");
  EXPECT_EQ(AltUnitsSysTab[1][degc]->uc_index, 0);
  EXPECT_STREQ(AltUnitsSysTab[1][pct]->name, "%");
}

TEST_F(QvAltuTest, FilesWithoutUnitsServer) {
  Plant();
  ASSERT_EQ(qv_init_au_tab_from_db(nullptr), 1);
  EXPECT_EQ(AltUnitsCnt, 3);
  EXPECT_STREQ(AltUnitsSysName[1], "Alt. 1");
  EXPECT_EQ(AltUnitsID, 1);
  // A header with one name: only the database column; no names come from unit lines.
  std::string file = tmp_ / "one.altu";
  WriteFile(file, "  indented line is skipped\nDB_UNITS\n____\n\nbar psi\n");
  ASSERT_EQ(qv_update_au_tab_from_file(file.c_str()), 1);
  EXPECT_EQ(AltUnitsSysCnt, 1);
  // System 1, in use since the scan, still has readable entries.
  EXPECT_STREQ(AltUnitsSysTab[AltUnitsID][qv_get_altu_ndx("bar")]->name, "bar");

  // Without a units server every name stays the database unit.
  WriteFile(file, "DB_UNITS Imperial Other\nbar psi\n");
  ASSERT_EQ(qv_update_au_tab_from_file(file.c_str()), 1);
  EXPECT_EQ(AltUnitsSysCnt, 3);
  EXPECT_STREQ(AltUnitsSysTab[1][qv_get_altu_ndx("bar")]->name, "bar");
  EXPECT_STREQ(AltUnitsSysTab[2][qv_get_altu_ndx("bar")]->name, "bar");

  EXPECT_EQ(qv_update_au_tab_from_file((tmp_ / "missing.altu").c_str()), 0);
  EXPECT_EQ(std::string(PW_err_msg).rfind("Msg#25001", 0), 0u) << PW_err_msg;
  EXPECT_EQ(qv_write_altu_file((tmp_ / "no/such/dir.altu").c_str()), 0);
  EXPECT_EQ(std::string(PW_err_msg).rfind("Msg#25002", 0), 0u) << PW_err_msg;

  // A failed load names the file.
  EXPECT_EQ(qv_altu_init(nullptr, nullptr, nullptr, (tmp_ / "missing.altu").c_str()), 0);
  EXPECT_EQ(std::string(PW_err_msg).rfind("Msg#26254", 0), 0u) << PW_err_msg;
  EXPECT_EQ(AltUnitsSysInitialized, 0);

  // Systems up to seven.
  qv_init_au_tab_from_db(nullptr);
  for (int s = 2; s <= 7; ++s) EXPECT_EQ(qv_init_alt_sys(0, ""), s);
  EXPECT_EQ(qv_init_alt_sys(0, "eighth"), 0);
  EXPECT_EQ(qv_init_alt_sys(8, "x"), 0);
  EXPECT_STREQ(AltUnitsSysName[7], "DB_UNITS");
  EXPECT_EQ(AltUnitsSysCnt, 8);
}

// Lines are read up to 511 characters: a line of 510 is a line (the next one is read too),
// and the rest of a longer line is dropped rather than read as a line of its own.
TEST_F(QvAltuTest, LongLines) {
  Plant();
  ASSERT_EQ(qv_init_au_tab_from_db(nullptr), 1);
  const std::string header = "DB_UNITS Imperial Other\n";
  const struct {
    std::string content;
    int systems;
    const char* first;
  } cases[] = {
      {std::string(510, ' ') + "\n" + header, 3, "Imperial"},
      {std::string(509, ' ') + "\n" + header, 3, "Imperial"},
      {std::string(511, ' ') + "\n" + header, 3, "Imperial"},
      {std::string(511, ' ') + "Bogus\n" + header, 3, "Imperial"},
      {std::string(600, ' ') + "Bogus Two\n" + header, 3, "Imperial"},
      {"Header One" + std::string(500, ' ') + "\n" + header, 2, "One"},
  };
  std::string file = tmp_ / "long.altu";
  for (const auto& c : cases) {
    WriteFile(file, c.content);
    ASSERT_EQ(qv_update_au_tab_from_file(file.c_str()), 1);
    EXPECT_EQ(AltUnitsSysCnt, c.systems) << c.content.size();
    EXPECT_STREQ(AltUnitsSysName[1], c.first) << c.content.size();
  }
}

TEST_F(QvAltuTest, UnitsSystemRecord) {
  Plant(0);
  AddUnitsSystem("SITE", "UNITS", 0, {});
  std::string file = tmp_ / "S1.altu";
  WriteFile(file, "DB_UNITS Imperial Third\n\nbar psi x\n");
  ASSERT_EQ(qv_altu_init("S1", nullptr, nullptr, file.c_str()), 1) << PW_err_msg;
  EXPECT_EQ(AltUnitsSysCnt, 3);

  AltUnitsID = 2;
  ASSERT_EQ(qv_update_units_system_rec(nullptr), 1);
  const FakeRecord* rec = Find("GLOBALS", 2, "UNITS_SYSTEM");
  EXPECT_EQ(rec->data[12], 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(rec->data.data() + 294 + 42), "Third");
  int32_t colour;
  memcpy(&colour, rec->data.data() + 24, 4);
  EXPECT_EQ(colour, 0);  // the third state had no colour of its own
  char* list = qv_get_unit_sys_dial_list(nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list, "DB_UNITS|0;Imperial|1;Third|2");
  free(list);
  // Names holding the dialog list's own characters keep their items and tags.
  std::string odd = tmp_ / "odd.altu";
  WriteFile(odd, "DB_UNITS US(gal) A;B|c#\n\nbar psi x\n");
  ASSERT_EQ(qv_altu_init("S1", nullptr, nullptr, odd.c_str()), 1) << PW_err_msg;
  ASSERT_EQ(qv_update_units_system_rec(nullptr), 1);
  list = qv_get_unit_sys_dial_list(nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list, "DB_UNITS|0;US[gal]|1;A,B/c\xFC|2");
  free(list);
  ASSERT_EQ(qv_altu_init("S1", nullptr, nullptr, file.c_str()), 1) << PW_err_msg;
  ASSERT_EQ(qv_update_units_system_rec(nullptr), 1);

  // Another program switches: the change is seen once.
  AltUnitsID = 0;
  EXPECT_EQ(qv_unit_system_has_changed(nullptr), 1);
  EXPECT_EQ(AltUnitsID, 2);
  EXPECT_EQ(qv_unit_system_has_changed(nullptr), 0);
  EXPECT_EQ(CurrStateOffset, 12);
  EXPECT_EQ(CurrStateLength, 1);

  AltUnitsID = 1;
  ASSERT_EQ(qv_change_units_system_rec(nullptr), 1);
  EXPECT_STREQ(qv_get_current_units_system(nullptr), "Imperial");

  // A state naming no known system leaves the system in use.
  g_db.records[static_cast<size_t>(UnitSysRecNdx)].data[12] = 5;
  EXPECT_EQ(qv_get_current_units_system(nullptr), nullptr);
  EXPECT_EQ(AltUnitsID, 1);

  // A write the server stored with its history missed is done: counted as written, sent once.
  AltUnitsID = 2;
  g_db.busy_writes = 1;
  int before = g_db.writes;
  ASSERT_EQ(qv_change_units_system_rec(nullptr), 1) << PW_err_msg;
  EXPECT_EQ(g_db.writes, before + 1);
  AltUnitsID = 1;
  // The lock is had at the fifth try.
  g_db.records[static_cast<size_t>(UnitSysRecNdx)].data[12] = 0;
  g_db.lock_failures = 4;
  g_db.busy_writes = 2;
  before = g_db.writes;
  ASSERT_EQ(qv_update_units_system_rec(nullptr), 1);
  EXPECT_EQ(g_db.records[static_cast<size_t>(UnitSysRecNdx)].data[12], 1);
  EXPECT_EQ(g_db.writes, before + 1);
  g_db.busy_writes = 0;
  // Without the lock nothing is written.
  int writes = g_db.writes;
  g_db.lock_failures = 5;
  g_db.lock_reads = 0;
  EXPECT_EQ(qv_update_units_system_rec(nullptr), 0);
  EXPECT_EQ(g_db.lock_reads, 5);
  EXPECT_EQ(g_db.writes, writes);
  EXPECT_EQ(std::string(PW_err_msg).rfind("Msg#25453", 0), 0u) << PW_err_msg;

  // Another record named: found by its own names.
  ASSERT_EQ(qv_altu_init("S1", "SITE", "UNITS", file.c_str()), 1) << PW_err_msg;
  EXPECT_STREQ(UnitSysRec, "SITE.UNITS");
  EXPECT_EQ(UnitSysRecNdx, g_db.records.size() - 1);
}

TEST_F(QvAltuTest, Failures) {
  unsetenv("SRVRNAME");
  qv_altu_set_db(&kFakeDb);
  EXPECT_EQ(qv_altu_init(nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(PW_err_msg, "Msg#26259");
  EXPECT_EQ(qv_get_current_units_system(""), nullptr);
  EXPECT_EQ(qv_unit_system_has_changed(nullptr), 0);

  setenv("SRVRNAME", "S1", 1);
  // No units-system record.
  EXPECT_EQ(qv_altu_init(nullptr, nullptr, nullptr, (tmp_ / "x.altu").c_str()), 0);
  EXPECT_EQ(std::string(PW_err_msg).rfind("Msg#25451", 0), 0u) << PW_err_msg;
  EXPECT_NE(std::string(PW_err_msg).find("GLOBALS"), std::string::npos);
  EXPECT_EQ(qv_get_unit_sys_dial_list(nullptr, nullptr), nullptr);
  EXPECT_EQ(qv_change_units_system_rec(nullptr), 0);

  // A database without units.
  AddUnitsSystem("GLOBALS", "UNITS_SYSTEM", 0, {});
  AddNumeric("G", 1, "N", "");
  EXPECT_EQ(qv_altu_init(nullptr, nullptr, nullptr, (tmp_ / "x.altu").c_str()), 0);
  EXPECT_EQ(std::string(PW_err_msg).rfind("Msg#26253", 0), 0u) << PW_err_msg;

  AltUnitEntry a{0, 1, "degC", 0}, b{0, 2, "bar", 0};
  AltUnitEntry* list[3] = {nullptr, &a, &b};
  EXPECT_EQ(qv_is_unit_in_list(list, 2, "DEGC"), 1);
  EXPECT_EQ(qv_is_unit_in_list(list, 2, "BAR"), 2);
  EXPECT_EQ(qv_is_unit_in_list(list, 1, "bar"), -1);
  EXPECT_EQ(qv_is_unit_in_list(list, 2, ""), -1);
  EXPECT_EQ(qv_is_unit_in_list(list, 2, nullptr), -1);
}

// The units file of the server is read from the database directory of CONFPATH however long
// that is: cut, the directory's name was another directory's, whose file was read.
TEST_F(QvAltuTest, UnitsFileOfALongDatabaseDirectory) {
  Plant();
  // <outer>/c/Database: cut where the old path ended (207 characters), it named <outer>.
  const std::string outer = tmp_.path() + "/" + std::string(206 - tmp_.path().size(), 'a');
  const std::string conf = outer + "/c";
  ASSERT_EQ(outer.size(), 207u);
  ASSERT_EQ(mkdir(outer.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(conf.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((conf + "/Database").c_str(), 0700), 0);
  WriteFile(conf + "/Database/S1.altu", "DB_UNITS Metric\n\nbar kPa\n");
  WriteFile(outer + "/S1.altu", "DB_UNITS Imperial\n\nbar psi\n");
  const char* was = getenv("CONFPATH");
  const std::string before = was ? was : "";
  setenv("CONFPATH", conf.c_str(), 1);
  ZarnPathsReset();
  const int loaded = qv_altu_init("S1", nullptr, nullptr, nullptr);
  if (was) setenv("CONFPATH", before.c_str(), 1);
  else unsetenv("CONFPATH");
  ZarnPathsReset();
  ASSERT_EQ(loaded, 1) << PW_err_msg;
  EXPECT_STREQ(AltUnitsSysName[1], "Metric");
}

// ---- Against the real server ------------------------------------------------------------------

TEST_F(QvAltuTest, SwitchedOnAndOffThroughZarn) {
  for (const char* p : {"Zarn", "DemoPlant", "QvUcServer"})
    if (access(BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
  // The demo installation's files, a plant of the test's own.
  std::string mvr = tmp_ / "mvr", conf = tmp_ / "conf";
  for (const std::string& d : {mvr, mvr + "/default", conf, conf + "/Database", conf + "/System",
                               conf + "/Events", conf + "/History"})
    mkdir(d.c_str(), 0777);
  ASSERT_EQ(symlink(DOVREL_BIN_DIR, (mvr + "/bin").c_str()), 0);
  const std::string install = std::string(DOVREL_SOURCE_DIR) + "/demo/install/default/";
  for (const char* f : {"RecTypes.dat", "Numeric.rfd", "Logical.rfd", "Text.rfd",
                        "Accumulator.rfd", "Status.rfd", "SrvrMessages", "GUIMessages"})
    ASSERT_TRUE(WriteFile(mvr + "/default/" + f, ReadFile(install + f))) << f;
  WriteFile(tmp_ / "plant.txt",
            "group BOILER\n"
            "N PRESSURE desc=\"Drum pressure\" value=6.35 units=bar eu=0,16 prec=2\n"
            "N TEMP_OUT desc=\"Outlet temperature\" value=82.4 units=degC eu=0,150 prec=1\n"
            "N LEVEL desc=\"Drum level\" value=50 units=% eu=0,100 prec=1\n"
            "group GLOBALS\n"
            "L UNITS_SYSTEM desc=\"Units system\" state=0 states=DB_UNITS,Imperial\n");
  const char* server = "ALTU";
  Child build(BinPath("DemoPlant"), {"build", mvr + "/default", conf + "/Database", server,
                                     tmp_ / "plant.txt"});
  ASSERT_EQ(build.Wait(20000), 0);
  setenv("MVRNODE", "1", 1);
  setenv("DOVREL_NODENAME", "node1", 1);
  setenv("CONFPATH", conf.c_str(), 1);
  setenv("MVRPATH", mvr.c_str(), 1);
  setenv("SRVRNAME", server, 1);
  setenv("SRVRLIST", "ALTU,[1]/net/node1", 1);
  ZarnPathsReset();
  ZarnServerListReset();
  ZarnTransportReset();
  RecordRequestsReset();
  // The server runs from <MVRPATH>/bin, where it finds its tasks.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir((mvr + "/bin").c_str()), 0);
  Child zarn(BinPath("Zarn"), {"-d"});
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(zarn.ok());
  ASSERT_TRUE(dovrel::test::WaitForName(std::string("MRTDBS/") + server, 20000));
  // A server not found is looked for again only after a while: start afresh at each try.
  ASSERT_TRUE(dovrel::test::WaitUntil(
      [&] {
        ZarnServerListReset();
        ZarnTransportReset();
        // A program attaches to its server before it asks anything.
        return ClientServerAttach(64000, server) != nullptr &&
               CSGetIndex(server, "GLOBALS", 2, "UNITS_SYSTEM") != 0;
      },
      20000))
      << "the server does not answer";
  ASSERT_TRUE(StartUnitsServer());

  // The units file in the database directory, found by the server's name.
  WriteFile(conf + "/Database/ALTU.altu",
            "DB_UNITS                 Imperial\n"
            "_________________________________\n\n"
            "bar                      psi\n"
            "degC                     degF\n");
  qv_altu_set_db(nullptr);
  ASSERT_EQ(qv_altu_init(nullptr, nullptr, nullptr, nullptr), 1) << PW_err_msg;
  EXPECT_EQ(AltUnitsCnt, 3);
  EXPECT_EQ(AltUnitsID, 0);
  int degc = qv_get_altu_ndx("degC");
  ASSERT_GT(degc, 0);
  EXPECT_STREQ(AltUnitsSysTab[1][degc]->name, "degF");
  EXPECT_NE(AltUnitsSysTab[1][degc]->uc_index, 0);
  EXPECT_STREQ(AltUnitsSysTab[1][qv_get_altu_ndx("%")]->name, "%");

  // Switched on: the record carries the system and its names; every program sees it.
  AltUnitsID = 1;
  ASSERT_EQ(qv_update_units_system_rec(nullptr), 1) << PW_err_msg;
  EXPECT_EQ(ReadLogical(server, UnitSysRecNdx), 1);
  char* list = qv_get_unit_sys_dial_list(nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list, "DB_UNITS|0;Imperial|1");
  free(list);
  AltUnitsID = 0;
  EXPECT_EQ(qv_unit_system_has_changed(nullptr), 1);
  EXPECT_EQ(AltUnitsID, 1);
  EXPECT_EQ(qv_unit_system_has_changed(nullptr), 0);

  // Switched off again.
  AltUnitsID = 0;
  ASSERT_EQ(qv_change_units_system_rec(nullptr), 1) << PW_err_msg;
  EXPECT_EQ(ReadLogical(server, UnitSysRecNdx), 0);
  AltUnitsID = 1;
  EXPECT_STREQ(qv_get_current_units_system(nullptr), "DB_UNITS");
  EXPECT_EQ(AltUnitsID, 0);
  EXPECT_EQ(qv_unit_system_has_changed(nullptr), 0);

  zarn.Signal(SIGTERM);
  EXPECT_EQ(zarn.Wait(30000), 0);
  for (const char* v : {"MVRNODE", "DOVREL_NODENAME", "CONFPATH", "MVRPATH", "SRVRLIST"})
    unsetenv(v);
  ZarnPathsReset();
  ZarnServerListReset();
  ZarnTransportReset();
}

}  // namespace
