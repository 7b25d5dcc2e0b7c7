// Damaged alternative-units files: read into the table of a small database's units, the table
// written back and read again. Every input must give a table or an error, never a crash, a
// hang or a read outside a buffer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvaltu.h"
#include "toolkit/qvmsg.h"

namespace {

using dovrel::test::FuzzLoader;
using dovrel::test::FuzzRuns;
using dovrel::test::FuzzSeed;
using dovrel::test::TempDir;
using dovrel::test::WriteFile;

// A database of numeric records whose units are bar, degC and %.
constexpr int kNumericSize = 472;
const char* const kUnits[] = {"bar", "degC", "%"};

char* GroupMenu(const char*, int) { return strdup("BOILER;"); }
char* RecordMenu(const char*, const char*, int type, int) {
  return strdup(type == 1 ? "P|1;T|2;L|3;" : "");
}
int Query(int request, const char*, const char*, int type, const char* record, uint16_t*,
          uint16_t*, int length, int offset, void* buffer) {
  if (request != 6 || type != 1 || offset != 0 || length < 288 + 20) return -1;
  memset(buffer, 0, static_cast<size_t>(length));
  const char* units = record[0] == 'P' ? kUnits[0] : record[0] == 'T' ? kUnits[1] : kUnits[2];
  memcpy(static_cast<char*>(buffer) + 288, units, strlen(units));
  return 1;
}
uint32_t GetIndex(const char*, const char*, int, const char*) { return 0; }
int WriteRawLogical(const char*, int, int) { return -1; }
void* FieldData(const char*, int, int, int, int*) { return nullptr; }
int SizeOf(int type) { return type == 1 || type == 4 ? kNumericSize : 500; }
const QvAltuDb kDb = {GroupMenu, RecordMenu, Query, GetIndex, WriteRawLogical, FieldData, SizeOf};

class QvAltuFuzz : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SRVRNAME", "S1", 1);
    qv_altu_reset();
    qv_altu_set_db(&kDb);
    ASSERT_EQ(qv_init_au_tab_from_db(nullptr), 1) << PW_err_msg;
    ASSERT_EQ(AltUnitsCnt, 3);
  }
  void TearDown() override {
    qv_altu_set_db(nullptr);
    qv_altu_reset();
    unsetenv("SRVRNAME");
  }

  void Load(const std::string& bytes) {
    const std::string in = tmp_ / "in.altu", out = tmp_ / "out.altu";
    unlink(in.c_str());  // a file written over is flushed to the disk when closed: slow
    WriteFile(in, bytes);
    qv_update_au_tab_from_file(in.c_str());
    for (int u = 1; u <= AltUnitsCnt; ++u)
      for (int s = 0; s < AltUnitsSysCnt; ++s)
        if (AltUnitsSysTab[s][u]) EXPECT_LE(strlen(AltUnitsSysTab[s][u]->name), 20u);
    // Written back and read again now and then (a write waits for the disk).
    if (++loads_ % 8 == 0 && qv_write_altu_file(out.c_str())) qv_update_au_tab_from_file(out.c_str());
  }

  int loads_ = 0;

  dovrel::test::RunDir run_;  // no units server: names stay the database's where it would convert
  TempDir tmp_;
};

TEST_F(QvAltuFuzz, DamagedUnitsFilesGiveATableOrAnError) {
  const std::string written =
      "DB_UNITS                 Imperial                 Lab                      \n"
      "____________________________________________________________________________\n"
      "\n"
      "bar                      psi                      kPa                      \n"
      "degC                     degF                     K                        \n"
      "%                        %                        %                        \n";
  std::vector<FuzzSeed> seeds = {
      {"written", written, {}},
      {"by hand", "DB_UNITS Imperial\r\n# comment\r\nbar psi\r\ndegC degF extra\r\nm3 ft3\r\n", {}},
  };
  EXPECT_GT(FuzzLoader(seeds, FuzzRuns(1500), [&](const std::string& b) { Load(b); }), 0);
}

}  // namespace
