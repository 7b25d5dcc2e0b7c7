// The alarm and event line layout file AlmMsgCfg.dat as outside input: damaged layouts (widths
// and columns of any size, a date pattern without its end) are loaded and every kind of line is
// formatted with them. Nothing may crash, hang or write past a line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/alevformat.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;

// Each line is a message number, a colour in hex and the text. The escaped bytes are CP866, the
// encoding of the message files.
const char* kMessages =
    "28500,0,-\n28501,0,N\n28502,0,!\n28503,0,!!\n28504,0,!!!\n28505,0,K\n"
    "28013,0,%s System event\n29376,0,node\n28600,0,Value change\n28601,00FF0000,HH limit\n"
    "28605,00FF00FF,Out of range\n28701,00FF0000,\x92\xe0\xa5\xa2\xae\xa3\xa0\n"
    "28705,00FF0000,Control failed\n30001,0,Pump started\n";

// A layout written by code: every field shown, milliseconds on.
std::string FullLayout() {
  // DefaultAlmEvCfg leaves bytes it has no default for as they were (noAckButton, the rest of
  // dateFormat), so the zero start keeps the seed the same on every run.
  AlEvFormat f{};
  DefaultAlmEvCfg(&f);
  // These codes give "07.03.2024 00:00:00", 19 characters. The milliseconds therefore start at
  // column 19, take 4 (".250"), and the server column follows at 24.
  std::snprintf(f.dateFormat, sizeof f.dateFormat, "0.1.8 3:4:5");
  f.serverWidth = 8, f.serverPos = 24;
  f.descriptionWidth = 30, f.descriptionPos = 120;
  f.millisWidth = 4, f.millisPos = 19;
  return std::string(reinterpret_cast<const char*>(&f), sizeof f);
}

std::string DefaultLayout() {
  AlEvFormat f{};
  DefaultAlmEvCfg(&f);
  return std::string(reinterpret_cast<const char*>(&f), sizeof f);
}

// The widths and start columns, the lines count and the window fields: 32-bit numbers.
std::vector<ts::FuzzField> Fields() {
  std::vector<ts::FuzzField> fields;
  // Offsets 28 to 140 in steps of 4 make 29 fields, each handed to the fuzzer as a whole number so
  // that it can be replaced with extreme values.
  for (size_t at = 28; at <= 140; at += 4) fields.push_back({at, 4});
  return fields;
}

AlarmEventRecord Event(int kind, int type, uint32_t flags) {
  AlarmEventRecord e{};
  e.kind = kind;
  e.index = 5;
  e.recordType = uint16_t(type);
  // The quarter second gives the milliseconds column something to show: 250.
  e.timeStamp = 1709769600.25;
  e.value = 123.456;
  e.flags = flags;
  e.level = 4;
  SetAlarmText(e.body.alarm.group, "BOILER");
  SetAlarmText(e.body.alarm.record, "A_RECORD_NAME_OF_THIRTY_TWO_CHARS");
  SetAlarmText(e.body.alarm.description, "A long description of the point, as long as it gets");
  SetAlarmText(e.body.alarm.units, "degC");
  e.body.alarm.detail.numeric.limit = 120;
  e.body.alarm.detail.numeric.precision = 2;
  return e;
}

TEST(AlarmLineLayoutFile, DamagedLayoutsFormatSafely) {
  ts::RunDir run;
  ts::TempDir tmp;
  setenv("TZ", "UTC0", 1);
  tzset();
  for (const char* d : {"mvr", "mvr/default", "conf", "conf/System"}) mkdir((tmp / d).c_str(), 0700);
  ASSERT_TRUE(ts::WriteFile(tmp / "mvr/default/SrvrMessages", kMessages));
  setenv("MVRPATH", (tmp / "mvr").c_str(), 1);
  setenv("CONFPATH", (tmp / "conf").c_str(), 1);
  unsetenv("SRVRLIST");
  ZarnPathsReset();
  GetMsgReset();
  // The manager inherits the environment, so it starts only after the message file is written and
  // MVRPATH is set.
  ts::Child manager(ts::BinPath("RIZIV"));
  ASSERT_TRUE(manager.ok());
  ASSERT_TRUE(ts::WaitForName(kMsgManagerName, 5000));

  const std::string file = tmp / "conf/System/Fuzz.dat";
  // In order: a numeric HH limit, a numeric value out of range, a logical alarm and a system
  // event, so that each takes a different path through the formatter.
  const AlarmEventRecord events[] = {
      Event(AlarmKind::RecordAlarm, 1, 0x6 | 0x1000000),
      Event(AlarmKind::RecordAlarm, 1, 0x6 | 0x40000000),
      Event(AlarmKind::RecordAlarm, 2, 0x6),
      Event(AlarmKind::SystemEvent, 0, 0),
  };
  int runs = ts::FuzzLoader(
      {{"full", FullLayout(), Fields()}, {"defaults", DefaultLayout(), Fields()}},
      ts::FuzzRuns(1000), [&](const std::string& bytes) {
        ts::WriteFile(file, bytes);
        AlEvFormat f;
        // A file that is too short leaves the buffer untouched, so it is filled with a known
        // non-zero pattern first.
        std::memset(&f, 0xAA, sizeof f);
        LoadAlmEvCfg(0, &f, "Fuzz.dat");
        // Taken by value because formatting writes into the record (colour, a system event's
        // description); each run must start from the same events.
        for (AlarmEventRecord e : events) {
          // A failed ASSERT leaves only this lambda, so the cleanup after the loop still runs.
          const char* line = ConstructAlmMsg(&e, "T1");
          ASSERT_NE(line, nullptr);
          ASSERT_LE(std::strlen(line), 322u);
          AlarmEventRecord copy = e;
          AlmMsgPieces* pieces = ConstructMP(&copy, "T1");
          ASSERT_NE(pieces, nullptr);
          // strnlen stops at the end of the array, so a missing terminator fails here instead of
          // being read past.
          ASSERT_LT(strnlen(pieces->text, sizeof pieces->text), sizeof pieces->text);
        }
        char date[64];
        fmt_date(date, sizeof date, GstAlEvFormat.dateFormat, 1709769600);
      });
  // Guards against passing without a single layout tried.
  EXPECT_GT(runs, 0);
  manager.Kill();
  GetMsgReset();
  // The variables are process-wide; they are removed before the paths are reset so that later
  // tests don't inherit this directory.
  for (const char* v : {"MVRPATH", "CONFPATH", "TZ"}) unsetenv(v);
  ZarnPathsReset();
}

}  // namespace
