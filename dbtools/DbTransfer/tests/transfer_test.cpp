// DbTransfer against the real server: the export compared with a golden file, the import's
// request sequences (taken from the client library's sends), values by kind, versions and
// faults, a round trip of the demo's groups, and the window headless.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/ByteOrder.h"
#include "client/DatabaseMsgHeader.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/numtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/valproc.h"
#include "client/transport.h"
#include "dbtools/DbTransfer/tools/transfer_fixture.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/deepdir.h"
#include "suite/dvlapp.h"
#include "suite/dvlcolorsel.h"
#include "demo/testing/answer_boxes.h"
#include "demo/testing/users.h"
#include "toolkit/qvmsg.h"

namespace ts = dovrel::test;

// ---- the request log: every request the client library sends, while logging is on ----------

struct Sent {
  int type;
  std::string name;  // the record's name, else the group's
  int progress;      // the progress bar at that moment, -1 without a progress window
};
std::vector<Sent> gLog;
bool gLogging = false;
// A record whose request of type gFailType (a write unless told) is answered with this status
// in place of the server's; kUnreached: the request does not reach the server.
std::string gFailWrite;
int gFailStatus = 0;
int gFailType = 8;
constexpr int kUnreached = 1000;

extern "C" int __real__Z6DoSendP15ServerListEntry(ServerListEntry* entry);
extern "C" int __wrap__Z6DoSendP15ServerListEntry(ServerListEntry* entry) {
  const std::uint8_t* m = GvpMessageBuffer;
  int type = m[0];
  std::string record(reinterpret_cast<const char*>(m + 113), strnlen(reinterpret_cast<const char*>(m + 113), 80));
  std::string group(reinterpret_cast<const char*>(m + 32), strnlen(reinterpret_cast<const char*>(m + 32), 80));
  if (gLogging) {
    PtWidget_t* bar = IEProgressWindow() ? ApGetWidgetPtr(IEProgressWindow(), "ProgMet") : nullptr;
    bool named = type <= 14;
    gLog.push_back({type, named ? (record.empty() ? group : record) : "",
                    bar ? int(PtGetLong(bar, Pt_ARG_GAUGE_VALUE)) : -1});
  }
  if (type == gFailType && !gFailWrite.empty() && (record == gFailWrite || gFailWrite == "*")) {
    if (gFailStatus == kUnreached) return -1;
    LePutI16(GvpMessageBuffer, DBMSG_OFF_STATUS, static_cast<std::int16_t>(gFailStatus));
    return 0;
  }
  return __real__Z6DoSendP15ServerListEntry(entry);
}

namespace {

// The record requests of the log (group and record requests and the save), as "type name".
std::vector<std::string> Requests() {
  std::vector<std::string> out;
  for (const Sent& s : gLog)
    if (s.type == 1 || s.type == 3 || s.type == 5 || s.type == 6 || s.type == 8 || s.type == 10 ||
        s.type == 14)
      out.push_back(std::to_string(s.type) + (s.name.empty() ? "" : " " + s.name));
  return out;
}

std::string Cp(const char* utf8) { return Utf8ToCp866(utf8); }

// A numbered text before its first argument.
std::string MsgStart(int number) {
  std::string text = DvlMsgUtf8(number);
  return text.substr(0, text.find('%'));
}
std::string Msg25000Start() { return MsgStart(25000); }

// The names in a directory (hidden ones too), sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Record types with every kind of field: the status type exported field by field, the
// accumulator with no field marked for export.
const std::string kStatusFields = Cp(
    "1,D,12,8,Value,03\n10,U,20,4,Flags,03\n11,F,20,2,AlarmActive,03\n"
    "14,F,20,800,HistorianFlagSet,02\n28,F,20,30,TwoBits,02\n16,C,24,4,Colour,03\n"
    "17,B,29,1,AlarmLevel,02\n18,u,30,2,AlarmCode,02\n20,S,68,161,Description,03\n"
    "21,i,270,2,Shorty,02\n22,I,272,4,Integer,02\n23,L,276,4,Long,02\n24,T,280,4,Time,02\n"
    "25,f,284,4,Real,02\n26,X,288,4,Other,02\n27,S,292,8,ПусковойТекст,02\n"
    "30,u,2,2,RecordType,01\n");
const std::string kAccumulatorFields = "1,D,12,8,Value,01\n20,S,68,161,Description,01\n";

constexpr int kStatus = 5, kAccumulator = 4;

std::vector<std::uint8_t> Read(const char* group, int type, const char* record) {
  std::vector<std::uint8_t> image(std::size_t(ZarnSizeof(type)), 0);
  if (CSQuery(6, nullptr, group, type, record, nullptr, nullptr, int(image.size()), image.data()) != 1)
    image.clear();
  return image;
}

std::string Text(const std::vector<std::uint8_t>& image, int offset) {
  return image.size() > std::size_t(offset) ? std::string(reinterpret_cast<const char*>(&image[offset])) : "";
}

class Transfer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(PtInit("transfer_test"), 0); }
  void TearDown() override {
    gLogging = false;
    gFailWrite.clear();
    gFailType = 8;
    if (timer_) PtAppRemoveTimer(timer_);
    fixture_.Close();
  }
  // The server started (with the record types' field files given); boxes answered.
  void Start(std::initializer_list<std::pair<const char*, std::string>> rfd = {}) {
    std::string error = fixture_.Start(DOVREL_SOURCE_DIR, rfd);
    if (error.find("not built") != std::string::npos) GTEST_SKIP() << error;
    ASSERT_EQ(error, "");
    GszAppName = "DbTransfer";
    out_ = fixture_.root() + "/out";
    mkdir(out_.c_str(), 0777);
    std::snprintf(Export_Path, sizeof Export_Path, "%s", out_.c_str());
    GnImpMode = 0;
    gBoxes.clear();
    gAnswer = 1;
    timer_ = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  }
  // A file written in the output directory (UTF-8 text stored as CP866).
  std::string File(const char* name, const std::string& utf8) {
    std::string path = out_ + "/" + name;
    EXPECT_TRUE(ts::WriteFile(path, Cp(utf8.c_str())));
    return path;
  }
  int Import(const std::string& path, int mode) {
    GnImpMode = mode;
    gLog.clear();
    gLogging = true;
    int result = DoImport(path.c_str());
    gLogging = false;
    return result;
  }
  std::string FaultLines() { return ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat"); }

  TransferFixture fixture_;
  std::string out_;
  unsigned timer_ = 0;
};

// The export of a group: lines 1-6, the header of the exported fields, a record line with each
// kind's value; the accumulator without exported fields counted in the progress, not written.
TEST_F(Transfer, ExportWritesTheGroupFile) {
  Start({{"Status.rfd", kStatusFields}, {"Accumulator.rfd", kAccumulatorFields}});
  ASSERT_EQ(CSQuery(1, nullptr, "FIXTURE", 0, nullptr, nullptr, nullptr, 0, nullptr), 1);
  std::vector<std::uint8_t> image(std::size_t(ZarnSizeof(kStatus)), 0);
  ASSERT_EQ(image.size(), 300u);
  LePutF64(image.data(), 12, 6.35);
  LePutU32(image.data(), 20, 0x80000830u);  // as the server keeps it for a new record
  LePutU32(image.data(), 24, 0x00FF8000u);
  image[29] = 7;
  LePutU16(image.data(), 30, 1100);
  std::strcpy(reinterpret_cast<char*>(&image[68]), "Tab\there \"quoted\"\r\nend");
  LePutI16(image.data(), 270, -5);
  LePutI32(image.data(), 272, -100000);
  LePutI32(image.data(), 276, 123456);
  LePutI32(image.data(), 280, 1700000000);
  LePutF32(image.data(), 284, 1.5f);
  std::strcpy(reinterpret_cast<char*>(&image[292]), Cp("Пуск").c_str());
  ASSERT_EQ(CSQuery(8, nullptr, "FIXTURE", kStatus, "ST1", nullptr, nullptr, 300, image.data()), 1);
  std::vector<std::uint8_t> acc(std::size_t(ZarnSizeof(kAccumulator)), 0);
  ASSERT_EQ(CSQuery(8, nullptr, "FIXTURE", kAccumulator, "ACC1", nullptr, nullptr, int(acc.size()), acc.data()), 1);

  gLog.clear();
  gLogging = true;
  EXPECT_EQ(DoExport("FIXTURE"), 1);
  gLogging = false;
  std::string golden = ts::ReadFile(DOVREL_SOURCE_DIR "/dbtools/DbTransfer/tests/data/FIXTURE.txt");
  std::string index = std::to_string(CSGetIndex(nullptr, "FIXTURE", kStatus, "ST1") & 0xFFFF);
  golden.replace(golden.find("@INDEX@"), 7, index);
  EXPECT_EQ(ts::ReadFile(out_ + "/FIXTURE.txt"), golden);
  // ST1 is read with one of the two records done: the accumulator counted.
  int reads = 0;
  for (const Sent& s : gLog)
    if (s.type == 6) {
      ++reads;
      EXPECT_EQ(s.name, "ST1");
      EXPECT_EQ(s.progress, 50);
    }
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(IEProgressWindow(), nullptr);

  // A disk that fails on opening, halfway or at the end: told, the file written before whole.
  for (const char* stage : {"open", "write", "commit"}) {
    SCOPED_TRACE(stage);
    gBoxes.clear();
    {
      ts::FailingWrites full(out_, stage);
      EXPECT_EQ(DoExport("FIXTURE"), 0);
    }
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(gBoxes[0].find(out_ + "/FIXTURE.txt"), std::string::npos) << gBoxes[0];
    EXPECT_EQ(ts::ReadFile(out_ + "/FIXTURE.txt"), golden);
  }
  gBoxes.clear();

  // A directory that cannot take the file: the box with 25000 and the path, nothing written.
  std::snprintf(Export_Path, sizeof Export_Path, "%s/none", out_.c_str());
  EXPECT_EQ(DoExport("FIXTURE"), 0);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find(Msg25000Start()), std::string::npos) << gBoxes[0];
  EXPECT_NE(gBoxes[0].find(out_ + "/none/FIXTURE.txt"), std::string::npos) << gBoxes[0];
  // The same with a directory named with signs CP866 has no code for: the path shown whole.
  gBoxes.clear();
  std::snprintf(Export_Path, sizeof Export_Path, "%s/«Котёл»—é", out_.c_str());
  EXPECT_EQ(DoExport("FIXTURE"), 0);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find(Msg25000Start() + out_ + "/«Котёл»—é/FIXTURE.txt"), std::string::npos)
      << gBoxes[0];
}

// Add mode: the group created only when missing, 6 then 8 per new record, an existing record
// passed over with the rest of the file read; lines without a digit or a name skipped; a comma
// inside a quoted text kept. Replace mode: the group kept, a record met again read with lock
// (6, 10, 8); once the whole file was read, the records of the types the file speaks of (by a
// record line or a type header line) that it does not hold are deleted (5); a type it does not
// speak of keeps its records; a file ended early deletes nothing. Then the values read back.
TEST_F(Transfer, ImportAddAndReplaceModes) {
  Start();
  std::string add = File("add.txt",
                         "#(V2.0)\n#\n0\t\"NEWG\"\n"
                         "1\t\"N1\"\t0\t(1)12.500000\t(20)\"Desc, with comma\tand tab\"\n"
                         "junk\t\"X\"\n1\t\"   \"\t0\t(1)3\n1\n"
                         "2\t\t\"L1\"\t0\t(1)1\t(14)1\n3\t\"T1\"\t0\n");
  EXPECT_EQ(Import(add, 0), 1);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"1 NEWG", "6 N1", "8 N1", "6 L1", "8 L1", "6 T1",
                                                 "8 T1"}));
  std::vector<std::uint8_t> n1 = Read("NEWG", 1, "N1");
  ASSERT_FALSE(n1.empty());
  EXPECT_EQ(LeGetF64(n1.data(), 12), 12.5);
  EXPECT_EQ(Text(n1, 68), "Desc, with comma and tab");
  std::vector<std::uint8_t> l1 = Read("NEWG", 2, "L1");
  ASSERT_FALSE(l1.empty());
  EXPECT_EQ(l1[12], 1);
  EXPECT_EQ(LeGetU32(l1.data(), 20) & 0x800u, 0x800u);

  std::string again = File("again.txt", "#(V2.0)\n0\t\"NEWG\"\n1\t\"N1\"\t0\t(1)99\n"
                                        "1\t\"N2\"\t0\t(1)2\n");
  EXPECT_EQ(Import(again, 0), 1);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"6 N1", "6 N2", "8 N2"}));
  EXPECT_EQ(LeGetF64(Read("NEWG", 1, "N1").data(), 12), 12.5);
  std::uint32_t n1Index = CSGetIndex(nullptr, "NEWG", 1, "N1");

  // Ended early at a refused write: nothing deleted.
  std::string cut = File("cut.txt", "#(V2.0)\n0\t\"NEWG\"\n1\t\"N1\"\t0\t(1)7\n");
  gFailWrite = "N1";
  gFailStatus = -14;
  EXPECT_EQ(Import(cut, 1), 0);
  gFailWrite.clear();
  EXPECT_EQ(Requests(), (std::vector<std::string>{"6 N1", "10 N1", "8 N1"}));
  EXPECT_NE(CSGetIndex(nullptr, "NEWG", 1, "N2"), 0u);
  gBoxes.clear();

  std::string replace = File("replace.txt", "#(V2.0)\n0\t\"NEWG\"\n1\t\"N1\"\t0\t(1)7\t(20)\"First\"\n"
                                            "1\t\"N1\"\t0\t(1)8\t(20)\"Second\"\n"
                                            "#\"Logical     \"\t\"Tag\"\t\"Index\"\t\"State       \"\n");
  ImportResult result;
  GnImpMode = 1;
  gLog.clear();
  gLogging = true;
  EXPECT_EQ(DoImport(replace.c_str(), &result), 1);
  gLogging = false;
  EXPECT_EQ(Requests(), (std::vector<std::string>{"6 N1", "10 N1", "8 N1", "6 N1", "10 N1", "8 N1",
                                                 "5 N2", "5 L1"}));
  EXPECT_EQ(result.replaced, 2);
  EXPECT_EQ(result.added, 0);
  EXPECT_EQ(result.deleted, 2);
  // The record's configuration is the file's last line; its value stays as the server holds it.
  EXPECT_EQ(LeGetF64(Read("NEWG", 1, "N1").data(), 12), 12.5);
  EXPECT_EQ(Text(Read("NEWG", 1, "N1"), 68), "Second");
  EXPECT_EQ(CSGetIndex(nullptr, "NEWG", 1, "N1"), n1Index);
  EXPECT_EQ(CSGetIndex(nullptr, "NEWG", 1, "N2"), 0u);
  EXPECT_EQ(CSGetIndex(nullptr, "NEWG", 2, "L1"), 0u);
  EXPECT_NE(CSGetIndex(nullptr, "NEWG", 3, "T1"), 0u);
  EXPECT_EQ(gBoxes, std::vector<std::string>{});
}

// Values by kind: a version 1.0 colour from 0 to 256 is a palette entry, 300 stays, a version
// 2.0 colour stays; 'U' -1 is all 32 bits (of the flags word, all but those of the record's
// state); 'F' 1 sets every bit of its mask, 0 clears them and leaves the others; a line of 3,000 characters is one line. Faults: a wrong version mark
// (30262, nothing sent), a file that cannot be opened (25000 and the path), a write answered
// -14 (a line in the system error log, the rest of the file not read).
TEST_F(Transfer, ImportValuesVersionsAndFaults) {
  Start({{"Status.rfd", kStatusFields}});
  mkdir((std::string(RootPath()) + "/data").c_str(), 0777);
  std::string palette;
  for (int k = 1; k <= 256; ++k) palette += std::string{char(k), char(k * 2), char(k * 3), 0};
  ASSERT_TRUE(ts::WriteFile(std::string(RootPath()) + "/data/QW.pal", palette)) << RootPath();
  PalFileReset();
  std::string longText(3000, 'a');
  // Replace mode; each record met again is written over as it stands (the server fixes the
  // flags of a record it creates).
  std::string v1 = File("v1.txt",
                        "#(V1.0)\n0\t\"FIX\"\n"
                        "5\t\"S1\"\t0\t(16)3\n5\t\"S1\"\t0\t(10)-1\n"
                        "5\t\"S2\"\t0\t(16)300\n5\t\"S2\"\t0\t(10)0\t(11)1\t(28)1\n"
                        "5\t\"S3\"\t0\n"
                        "5\t\"S3\"\t0\t(10)-1\t(11)0\t(28)0\t(20)\"" + longText + "\"\t(22)42\n");
  EXPECT_EQ(Import(v1, 1), 1);
  std::vector<std::uint8_t> s1 = Read("FIX", kStatus, "S1"), s2 = Read("FIX", kStatus, "S2"),
                            s3 = Read("FIX", kStatus, "S3");
  ASSERT_FALSE(s1.empty() || s2.empty() || s3.empty());
  EXPECT_EQ(LeGetU32(s1.data(), 24), 0x090603u);  // entry 3: blue 3, green 6, red 9
  EXPECT_EQ(LeGetU32(s1.data(), 24), std::uint32_t(Index2RGB(3)));
  // The bits of the flags word that tell the record's state stay as the server holds them (here
  // none: the records were created by the lines before); the file gives the others.
  const std::uint32_t state = 0x7F38636Fu;
  EXPECT_EQ(LeGetU32(s1.data(), 20), 0xFFFFFFFFu & ~state);
  EXPECT_EQ(LeGetU32(s2.data(), 24), 300u);
  EXPECT_EQ(LeGetU32(s2.data(), 20), 0x32u & ~state);
  EXPECT_EQ(LeGetU32(s3.data(), 20), 0xFFFFFFCDu & ~state);
  EXPECT_EQ(Text(s3, 68), std::string(160, 'a'));
  EXPECT_EQ(LeGetI32(s3.data(), 272), 42);
  std::string v2 = File("v2.txt", "#(V2.0)\n0\t\"FIX\"\n5\t\"S4\"\t0\t(16)3\n");
  EXPECT_EQ(Import(v2, 0), 1);
  EXPECT_EQ(LeGetU32(Read("FIX", kStatus, "S4").data(), 24), 3u);

  std::string bad = File("bad.txt", "#(V3.0)\n0\t\"FIX\"\n5\t\"S9\"\t0\t(16)3\n");
  EXPECT_EQ(Import(bad, 0), 0);
  EXPECT_EQ(Requests(), std::vector<std::string>{});
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], DvlMsgUtf8(30262));
  EXPECT_EQ(Import(out_ + "/missing.txt", 0), 0);
  ASSERT_EQ(gBoxes.size(), 2u);
  EXPECT_NE(gBoxes[1].find(Msg25000Start() + out_ + "/missing.txt"), std::string::npos) << gBoxes[1];

  std::string full = File("full.txt", "#(V2.0)\n0\t\"FIX\"\n5\t\"W1\"\t0\t(16)1\n"
                                      "5\t\"W2\"\t0\t(16)2\n");
  gFailWrite = "W1";
  gFailStatus = -14;
  EXPECT_EQ(Import(full, 0), 0);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"6 W1", "8 W1"}));
  EXPECT_NE(FaultLines().find("Error write record to database"), std::string::npos);
  // ... and told: the file and the record where it ended.
  ASSERT_EQ(gBoxes.size(), 3u);
  EXPECT_NE(gBoxes[2].find(MsgStart(30255) + full + " "), std::string::npos) << gBoxes[2];
  EXPECT_NE(gBoxes[2].find(" W1"), std::string::npos) << gBoxes[2];
}

// Work that fails half-way is told and never passes for done. Export: the server gone at a
// record's read leaves the group's earlier file as it was, and no temporary file; a group the
// server no longer lists is not written. Import: the server gone at a record's read ends the
// file there; writes refused otherwise and lines of a type the server lacks are counted and
// told, the rest of the file read.
TEST_F(Transfer, HalfWayFaultsAreToldAndLeaveNoHalfFile) {
  Start();
  ASSERT_EQ(DoExport("BOILER"), 1);
  const std::string path = out_ + "/BOILER.txt", before = ts::ReadFile(path);
  ASSERT_NE(before.find("TEMP_OUT"), std::string::npos);
  gFailType = 6;
  gFailWrite = "TEMP_IN";
  gFailStatus = kUnreached;
  EXPECT_EQ(DoExport("BOILER"), 0);
  EXPECT_EQ(ts::ReadFile(path), before);
  EXPECT_EQ(Names(out_), std::vector<std::string>{"BOILER.txt"});
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find(MsgStart(30259) + "BOILER"), std::string::npos) << gBoxes[0];
  EXPECT_NE(gBoxes[0].find(path), std::string::npos) << gBoxes[0];
  EXPECT_EQ(IEProgressWindow(), nullptr);
  // A group the server does not list (gone since the list was filled): no file of its line alone.
  EXPECT_EQ(DoExport("GONE"), 0);
  EXPECT_EQ(Names(out_), std::vector<std::string>{"BOILER.txt"});
  ASSERT_EQ(gBoxes.size(), 2u);
  EXPECT_NE(gBoxes[1].find(MsgStart(30259) + "GONE"), std::string::npos) << gBoxes[1];
  gBoxes.erase(gBoxes.begin() + 1);

  std::string file = File("half.txt", "#(V2.0)\n0\t\"HALF\"\n1\t\"H1\"\t0\t(1)1\n"
                                      "1\t\"TEMP_IN\"\t0\t(1)2\n1\t\"H3\"\t0\t(1)3\n"
                                      "77\t\"NO_TYPE\"\t0\t(1)4\n99999999999999999999\t\"BIG\"\n");
  EXPECT_EQ(Import(file, 0), 0);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"1 HALF", "6 H1", "8 H1", "6 TEMP_IN"}));
  ASSERT_EQ(gBoxes.size(), 2u);
  EXPECT_NE(gBoxes[1].find(MsgStart(30255) + file + " "), std::string::npos) << gBoxes[1];
  EXPECT_NE(gBoxes[1].find(" TEMP_IN"), std::string::npos) << gBoxes[1];

  gFailType = 8;
  gFailStatus = -4;
  EXPECT_EQ(Import(file, 1), 0);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"6 H1", "10 H1", "8 H1", "6 TEMP_IN", "8 TEMP_IN",
                                                 "6 H3", "8 H3"}));
  ASSERT_EQ(gBoxes.size(), 3u);
  EXPECT_NE(gBoxes[2].find(MsgStart(30258) + file), std::string::npos) << gBoxes[2];
  EXPECT_EQ(gBoxes[2].substr(gBoxes[2].size() - 2), " 2") << gBoxes[2];  // TEMP_IN, NO_TYPE
  EXPECT_EQ(LeGetF64(Read("HALF", 1, "H3").data(), 12), 3.0);
}

// The demo's groups exported, imported back in the replace mode and exported again: every
// field reads back equal (the files agree but for the indexes), texts with commas included.
TEST_F(Transfer, RoundTripOfTheDemoGroups) {
  Start();
  const char* groups[] = {"BOILER", "PUMPS", "METERING", "GLOBALS"};
  // A real of some 300 digits in "%f" goes out and comes back whole.
  std::vector<std::uint8_t> temp = Read("BOILER", 1, "TEMP_OUT");
  ASSERT_FALSE(temp.empty());
  LePutF64(temp.data(), 12, -1.5e300);
  ASSERT_EQ(CSQuery(8, nullptr, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, int(temp.size()), temp.data()), 1);
  std::string first = out_ + "/first", second = out_ + "/second";
  mkdir(first.c_str(), 0777);
  mkdir(second.c_str(), 0777);
  std::snprintf(Export_Path, sizeof Export_Path, "%s", first.c_str());
  for (const char* g : groups) ASSERT_EQ(DoExport(g), 1) << g;
  // The demo plant's texts are Russian: CP866 in the records and in the files.
  const std::string mode = Cp("Автомат, двухступенчатое горение");
  EXPECT_NE(ts::ReadFile(first + "/BOILER.txt").find("\"" + mode + "\""), std::string::npos);
  for (const char* g : groups) EXPECT_EQ(Import(first + "/" + g + ".txt", 1), 1) << g;
  std::snprintf(Export_Path, sizeof Export_Path, "%s", second.c_str());
  for (const char* g : groups) ASSERT_EQ(DoExport(g), 1) << g;
  // The index column (the third) left out.
  auto withoutIndexes = [](const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      std::string line = text.substr(at, end - at);
      at = end == std::string::npos ? text.size() : end + 1;
      if (!line.empty() && line[0] != '#' && line[0] != '0') {
        size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
        line.erase(b, c - b);
        // The server marks a record served by an I/O server invalid when it creates it.
        size_t invalid = line.find("(19)1");
        if (invalid != std::string::npos) line[invalid + 4] = '0';
        size_t flags = line.find("(10)");
        if (flags != std::string::npos) {
          long value = std::atol(line.c_str() + flags + 4) & ~0x20L;
          line.replace(flags + 4, line.find('\t', flags) - flags - 4, std::to_string(value));
        }
      }
      out += line + "\n";
    }
    return out;
  };
  for (const char* g : groups) {
    std::string a = ts::ReadFile(first + "/" + g + ".txt"), b = ts::ReadFile(second + "/" + g + ".txt");
    EXPECT_GT(a.size(), 200u) << g;
    EXPECT_EQ(withoutIndexes(a), withoutIndexes(b)) << g;
  }
  EXPECT_EQ(Text(Read("BOILER", 3, "MODE_TEXT"), 288), mode);
  EXPECT_EQ(LeGetF64(Read("BOILER", 1, "TEMP_OUT").data(), 12), -1.5e300);
}

// The engineer's round trip: BOILER exported (descriptions, units, limits and state texts in
// the file), one limit edited, the file imported in the replace mode. Every record keeps its
// index and every other byte; a value written by index (as the I/O server writes) lands in the
// record of its name; the result counts what was done.
TEST_F(Transfer, ReplaceKeepsIndexesAndFieldsTheFileDoesNotChange) {
  Start();
  struct Record {
    int type;
    std::string name;
    std::uint32_t index;
    std::vector<std::uint8_t> image;
  };
  std::vector<Record> before;
  for (int type = 1; type <= 5; ++type) {
    char* menu = RecordMenu(nullptr, "BOILER", type, MENU_SELECT_ALL);
    for (int i = 0; i < MenuItemCount(menu); ++i) {
      std::string name = GetMenuItem(menu, i);
      before.push_back({type, name, CSGetIndex(nullptr, "BOILER", type, name.c_str()),
                        Read("BOILER", type, name.c_str())});
    }
    std::free(menu);
  }
  ASSERT_GE(before.size(), 6u);
  ASSERT_EQ(DoExport("BOILER"), 1);
  std::string text = ts::ReadFile(out_ + "/BOILER.txt");
  const std::string carried[] = {Cp("Температура воды на выходе котла"), "(32)\"degC\"",
                                 "(39)105.000000", "(34)\"" + Cp("Вкл.") + "\"", "(43)1"};
  for (const std::string& c : carried)
    EXPECT_NE(text.find(c), std::string::npos) << c << "\n" << text;
  size_t line = text.find("\"TEMP_OUT\"");
  size_t at = text.find("(39)105.000000", line);
  ASSERT_LT(at, text.find('\n', line));
  text.replace(at, 14, "(39)97.500000");
  ASSERT_TRUE(ts::WriteFile(out_ + "/BOILER.txt", text));

  GnImpMode = 1;
  ImportResult result;
  EXPECT_EQ(DoImport((out_ + "/BOILER.txt").c_str(), &result), 1);
  EXPECT_EQ(result.replaced, int(before.size()));
  EXPECT_EQ(result.added, 0);
  EXPECT_EQ(result.deleted, 0);
  EXPECT_EQ(gBoxes, std::vector<std::string>{});
  for (Record& r : before) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(CSGetIndex(nullptr, "BOILER", r.type, r.name.c_str()), r.index);
    if (r.name == "TEMP_OUT") LePutF64(r.image.data(), 360, 97.5);
    EXPECT_EQ(Read("BOILER", r.type, r.name.c_str()), r.image);
  }
  // Live values still reach their records.
  std::uint32_t pressure = CSGetIndex(nullptr, "BOILER", 1, "PRESSURE") & 0xFFFF;
  ASSERT_TRUE(DbWriteStored(WriteRawNumeric(nullptr, int(pressure), 6.5)));
  EXPECT_EQ(LeGetF64(Read("BOILER", 1, "PRESSURE").data(), 12), 6.5);
  for (const Record& r : before) {
    if (r.name == "TEMP_IN") EXPECT_EQ(Read("BOILER", 1, "TEMP_IN"), r.image);
  }
}

// Reals go out so that they come back exactly (a limit of 4e-7, a third), in the form the file
// always had where six decimals give the value back; whatever the locale, the file holds a
// decimal point. A value its field cannot hold (not a number, infinite, beyond the field's bits,
// text, a number with more after it) leaves its record as it was and is named in the result and
// in the box; the file's other lines are taken.
TEST_F(Transfer, RealsComeBackExactlyAndValuesTheFieldCannotHoldAreRefused) {
  Start();
  std::vector<std::uint8_t> temp = Read("BOILER", 1, "TEMP_OUT");
  ASSERT_FALSE(temp.empty());
  LePutF64(temp.data(), 360, 4e-7);      // HighLimit
  LePutF64(temp.data(), 368, 1.0 / 3);   // LowLimit
  LePutF32(temp.data(), 428, 0.1f);      // the rise limit, a 32-bit real the file does not carry
  ASSERT_EQ(CSQuery(8, nullptr, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, int(temp.size()), temp.data()), 1);
  ASSERT_EQ(DoExport("BOILER"), 1);
  const std::string path = out_ + "/BOILER.txt", text = ts::ReadFile(path);
  EXPECT_NE(text.find("(39)4e-07\t"), std::string::npos) << text;
  EXPECT_NE(text.find("(40)0.3333333333333333\t"), std::string::npos) << text;
  EXPECT_NE(text.find("(38)120.000000\t"), std::string::npos) << text;  // six decimals as ever
  EXPECT_EQ(text.find("(39)0,"), std::string::npos) << text;
  // The limits cleared at the server, then the file imported back.
  LePutF64(temp.data(), 360, 0);
  LePutF64(temp.data(), 368, 0);
  ASSERT_EQ(CSQuery(8, nullptr, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, int(temp.size()), temp.data()), 1);
  EXPECT_EQ(Import(path, 1), 1);
  temp = Read("BOILER", 1, "TEMP_OUT");
  EXPECT_EQ(LeGetF64(temp.data(), 360), 4e-7);
  EXPECT_EQ(LeGetF64(temp.data(), 368), 1.0 / 3);

  const std::vector<std::uint8_t> pressure = Read("BOILER", 1, "PRESSURE");
  std::string bad = File("bad.txt",
                         "#(V2.0)\n0\t\"BOILER\"\n"
                         "1\t\"PRESSURE\"\t0\t(20)\"Изменено\"\t(39)nan\n"
                         "1\t\"NEW_INF\"\t0\t(39)inf\n"
                         "1\t\"NEW_BIG\"\t0\t(43)70000\n"
                         "1\t\"NEW_TEXT\"\t0\t(1)abc\n"
                         "1\t\"NEW_CUT\"\t0\t(38)12a\n"
                         "1\t\"NEW_OK\"\t0\t(38)12,5\t(43)3\n");
  gBoxes.clear();
  GnImpMode = 0;
  ImportResult result;
  EXPECT_EQ(DoImport(bad.c_str(), &result), 0);
  // The add mode passes over PRESSURE, which exists.
  EXPECT_EQ(result.refused, (std::vector<std::string>{"NEW_INF (39)inf", "NEW_BIG (43)70000",
                                                       "NEW_TEXT (1)abc", "NEW_CUT (38)12a"}));
  EXPECT_EQ(result.added, 1);
  GnImpMode = 1;
  EXPECT_EQ(DoImport(bad.c_str(), &result), 0);
  EXPECT_EQ(result.refused, (std::vector<std::string>{"PRESSURE (39)nan", "NEW_INF (39)inf", "NEW_BIG (43)70000",
                                                       "NEW_TEXT (1)abc", "NEW_CUT (38)12a"}));
  EXPECT_EQ(result.replaced, 1);
  EXPECT_EQ(Read("BOILER", 1, "PRESSURE"), pressure);  // not even its description changed
  for (const char* none : {"NEW_INF", "NEW_BIG", "NEW_TEXT", "NEW_CUT"})
    EXPECT_EQ(CSGetIndex(nullptr, "BOILER", 1, none), 0u) << none;
  std::vector<std::uint8_t> ok = Read("BOILER", 1, "NEW_OK");
  ASSERT_FALSE(ok.empty());
  EXPECT_EQ(LeGetF64(ok.data(), 352), 12.5);  // a decimal comma taken as meant
  EXPECT_EQ(LeGetU16(ok.data(), 400), 3);
  ASSERT_EQ(gBoxes.size(), 2u);
  EXPECT_NE(gBoxes[1].find(MsgStart(30275) + bad), std::string::npos) << gBoxes[1];
  EXPECT_NE(gBoxes[1].find("NEW_BIG (43)70000"), std::string::npos) << gBoxes[1];
}

// A record or group name longer than 80 characters is not cut into another name: the import
// stops at it and says so, and in the replace mode nothing is deleted.
TEST_F(Transfer, ImportRefusesANameLongerThanItsField) {
  Start();
  const std::string a80(80, 'A');
  for (int mode : {0, 1}) {
    for (const std::string& line : {"1\t\"" + a80 + "B\"\t0\t(38)1\n",
                                    "0\t\"" + a80 + "G\"\n1\t\"NEW_REC\"\t0\t(38)1\n"}) {
      SCOPED_TRACE(line);
      std::string path = File("long.txt", "#(V2.0)\n0\t\"BOILER\"\n" + line);
      gBoxes.clear();
      GnImpMode = mode;
      ImportResult result;
      EXPECT_EQ(DoImport(path.c_str(), &result), 0);
      EXPECT_EQ(CSGetIndex(nullptr, "BOILER", 1, a80.c_str()), 0u);
      EXPECT_EQ(CSGetIndex(nullptr, a80.c_str(), 1, "NEW_REC"), 0u);
      EXPECT_NE(CSGetIndex(nullptr, "BOILER", 1, "TEMP_OUT"), 0u);  // the replace deletes nothing
      ASSERT_EQ(gBoxes.size(), 1u);
      EXPECT_NE(gBoxes[0].find(MsgStart(30255) + path), std::string::npos) << gBoxes[0];
    }
  }
  GnImpMode = 0;
}

// A replace import into records that exist takes their configuration from the file and keeps
// what the plant owns as the server holds it at the import: values and their time stamps
// written since the export, a logical record's state, an alarm and control state. A record
// the import creates takes the file's values.
TEST_F(Transfer, ReplaceImportKeepsTheLiveValuesTimeStampsAndStates) {
  Start();
  ASSERT_EQ(DoExport("BOILER"), 1);
  const std::string path = out_ + "/BOILER.txt";
  std::string text = ts::ReadFile(path);
  const std::string old = Cp("Давление в барабане котла"), edited = Cp("Давление пара в барабане");
  ASSERT_NE(text.find(old), std::string::npos);
  text.replace(text.find(old), old.size(), edited);
  // The present colour the file carries is the export's: the plant's stays.
  const size_t burner_line = text.find("\"BURNER\"");
  ASSERT_NE(burner_line, std::string::npos);
  const size_t colour = text.find("(16)", burner_line);
  ASSERT_NE(colour, std::string::npos);
  text.replace(colour + 4, text.find('\t', colour) - colour - 4, "12345");
  ASSERT_TRUE(ts::WriteFile(path, text));
  // The plant goes on between the export and the import.
  const int pressure = int(CSGetIndex(nullptr, "BOILER", 1, "PRESSURE") & 0xFFFF);
  const int temp = int(CSGetIndex(nullptr, "BOILER", 1, "TEMP_OUT") & 0xFFFF);
  const int burner = int(CSGetIndex(nullptr, "BOILER", 2, "BURNER") & 0xFFFF);
  ASSERT_TRUE(DbWriteStored(WriteRawNumeric(nullptr, pressure, 7.25)));
  ASSERT_TRUE(DbWriteStored(WriteRawNumeric(nullptr, temp, 85.2)));
  ASSERT_TRUE(DbWriteStored(WriteRawLogical(nullptr, burner, 0)));
  ASSERT_EQ(HeaderBits(nullptr, pressure, 3, 1), 1);  // a failed control: an alarm to acknowledge
  const std::vector<std::uint8_t> p = Read("BOILER", 1, "PRESSURE"), t = Read("BOILER", 1, "TEMP_OUT"),
                                  b = Read("BOILER", 2, "BURNER");
  ASSERT_EQ(LeGetU32(p.data(), 20) & 0x206u, 0x206u);
  ASSERT_EQ(b[12], 0);
  // Created again by the import, from the file.
  ASSERT_EQ(CSQuery(5, nullptr, "BOILER", 1, "TEMP_IN", nullptr, nullptr, 0, nullptr), 1);

  GnImpMode = 1;
  ImportResult result;
  EXPECT_EQ(DoImport(path.c_str(), &result), 1);
  EXPECT_EQ(result.added, 1);
  const std::vector<std::uint8_t> p2 = Read("BOILER", 1, "PRESSURE"), t2 = Read("BOILER", 1, "TEMP_OUT"),
                                  b2 = Read("BOILER", 2, "BURNER");
  EXPECT_EQ(Text(p2, 68), edited);
  EXPECT_EQ(LeGetF64(p2.data(), 12), 7.25);
  EXPECT_EQ(LeGetF64(p2.data(), 4), LeGetF64(p.data(), 4));
  EXPECT_EQ(LeGetU32(p2.data(), 20), LeGetU32(p.data(), 20));
  EXPECT_EQ(LeGetF64(t2.data(), 12), 85.2);
  EXPECT_EQ(LeGetF64(t2.data(), 4), LeGetF64(t.data(), 4));
  EXPECT_EQ(b2[12], 0);
  EXPECT_EQ(b2[13], b[13]);
  EXPECT_EQ(Text(b2, 36), Text(b, 36));
  EXPECT_EQ(LeGetU32(b2.data(), 24), LeGetU32(b.data(), 24));
  EXPECT_NE(LeGetU32(b2.data(), 24), 12345u);
  // The created record has the file's value.
  std::vector<std::uint8_t> in = Read("BOILER", 1, "TEMP_IN");
  ASSERT_FALSE(in.empty());
  std::string line = text.substr(text.find("\"TEMP_IN\""));
  line = line.substr(0, line.find('\n'));
  const size_t value = line.find("(1)");
  ASSERT_NE(value, std::string::npos) << line;
  double filed = 0;
  ASSERT_TRUE(TextToReal(line.substr(value + 3, line.find('\t', value) - value - 3), &filed)) << line;
  EXPECT_EQ(LeGetF64(in.data(), 12), filed) << line;
}

// An accumulator that integrated, turned to counting by a replace import (its mode in the file
// edited): the import keeps the plant's totals and its first reading as a counter is its baseline.
// The integration's time stamp and shown total made it count as having read, and the first
// reading put the meter's whole standing into the total.
TEST_F(Transfer, AnAccumulatorTheImportTurnsToCountingCountsFromItsNextReading) {
  Start();
  const int index = int(CSGetIndex(nullptr, "METERING", 4, "HEAT_TOTAL") & 0xFFFF);
  ASSERT_GT(index, 0);
  std::vector<std::uint8_t> image = Read("METERING", 4, "HEAT_TOTAL");
  ASSERT_FALSE(image.empty());
  LePutU16(image.data(), AccumulatorRec::Mode, 2);
  LePutF64(image.data(), AccumulatorRec::WrapValue, 1e9);
  ASSERT_EQ(CSQuery(8, nullptr, "METERING", 4, "HEAT_TOTAL", nullptr, nullptr, int(image.size()),
                    image.data()),
            1);
  auto input = [&](double value) { return DbWriteStored(ProcessData(index, 4, 0, 0, &value, 0)); };
  ASSERT_TRUE(input(50));
  ASSERT_TRUE(input(50));
  ASSERT_EQ(DoExport("METERING"), 1);
  const std::string path = out_ + "/METERING.txt";
  std::string text = ts::ReadFile(path);
  const size_t line = text.find("\"HEAT_TOTAL\"");
  ASSERT_NE(line, std::string::npos);
  const size_t mode = text.find("(30)", line);
  ASSERT_NE(mode, std::string::npos) << text.substr(line, 200);
  text.replace(mode + 4, text.find_first_of("\t\n", mode) - mode - 4, "1");
  ASSERT_TRUE(ts::WriteFile(path, text));
  GnImpMode = 1;
  ImportResult result;
  EXPECT_EQ(DoImport(path.c_str(), &result), 1);
  GnImpMode = 0;
  const std::vector<std::uint8_t> imported = Read("METERING", 4, "HEAT_TOTAL");
  ASSERT_EQ(LeGetU16(imported.data(), AccumulatorRec::Mode), 1);
  const double total = LeGetF64(imported.data(), AccumulatorRec::Slot1);
  ASSERT_TRUE(input(123456));
  EXPECT_EQ(LeGetF64(Read("METERING", 4, "HEAT_TOTAL").data(), AccumulatorRec::Slot1), total)
      << "the first reading as a counter added to the total";
}

bool Blocked(const char* name) { return PtWidgetIsBlocked(DbTransferWidget(name)) != 0; }

// The window: the File menu's I and E change the mode only when it differs; export mode shows
// the export directory; the start buttons wait for a choice; groups exported and unselected, a
// file that cannot be written told with the rest going on; the directory chooser takes a
// directory, or the directory of a file, and Cansel keeps the old one; files imported from the
// chooser, one by its CP866 name through the converted path, then request 14.
TEST_F(Transfer, WindowModesChoosersAndStarts) {
  Start();
  const std::string db = fixture_.database();
  mkdir((db + "/sub").c_str(), 0777);
  ASSERT_EQ(fixture_.Open(), "");
  EXPECT_EQ(std::string(Export_Path), db);
  EXPECT_STREQ(PtTestText(DbTransferWidget("Mode")), DvlMsgUtf8(30252).c_str());
  PtWidget_t* chooser = DbTransferWidget("ImpFile");
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(Blocked("StartImport"));
  FileChoice("I", false);
  EXPECT_EQ(DbTransferWidget("ImpFile"), chooser);
  FileChoice("E", false);
  EXPECT_EQ(GnMode, 1);
  EXPECT_EQ(DbTransferWidget("ImpFile"), nullptr);
  PtWidget_t* list = DbTransferWidget("ExpList");
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(PtTestText(DbTransferWidget("Mode")), DvlMsgUtf8(30253).c_str());
  EXPECT_EQ(std::string(PtTestText(DbTransferWidget("ExportPath"))), db);
  FileChoice("E", false);
  EXPECT_EQ(DbTransferWidget("ExpList"), list);
  FileChoice("Q", false);
  EXPECT_EQ(GnMode, 1);

  EXPECT_TRUE(Blocked("StartExport"));
  PtTestSelect(list, 1);  // BOILER
  PtTestSelect(list, 3);  // METERING
  EXPECT_FALSE(Blocked("StartExport"));
  PtTestClick(DbTransferWidget("StartExport"));
  for (const char* g : {"BOILER", "METERING"}) EXPECT_NE(ts::ReadFile(db + "/" + g + ".txt"), "") << g;
  EXPECT_EQ(ts::ReadFile(db + "/PUMPS.txt"), "");
  // What was done is told.
  char told[400];
  QvFormatMsg(told, sizeof told, 30274, "2", db.c_str());
  EXPECT_EQ(gBoxes, std::vector<std::string>{DvlUtf8(told)});
  gBoxes.clear();
  EXPECT_TRUE(Blocked("StartExport"));
  intptr_t selected = -1;
  PtGetData(list, Pt_ARG_SELECTION_INDEXES, &selected);
  EXPECT_EQ(selected, 0);

  // The directory chooser lists the directories of the export directory and the way up, and
  // shows where it is: a row chosen, ".." chosen, Cansel, a directory opened and the one shown
  // taken.
  struct {
    int row, clicks;
    const char* button;
    std::string shown, path;
  } choices[] = {{2, 1, "SelectPath", db, db + "/sub"}, {1, 1, "SelectPath", db + "/sub", db},
                 {2, 1, "SelectPath0", db, db}, {2, 2, "SelectPath", db + "/sub", db + "/sub"}};
  for (const auto& c : choices) {
    SCOPED_TRACE(c.path);
    PtTestClick(DbTransferWidget("SelExpPath"));
    PtWidget_t* dirs = DbTransferWidget("ExpFileDir");
    ASSERT_NE(dirs, nullptr);
    EXPECT_TRUE(Blocked("SelectPath"));
    EXPECT_EQ(PtTestSelectClicks(dirs, 3, 1), -1);  // "..", "sub/" and no file
    PtTestSelectClicks(dirs, c.row, c.clicks);
    EXPECT_EQ(std::string(PtTestText(DbTransferWidget("ExpDirShown"))), c.shown);
    EXPECT_FALSE(Blocked("SelectPath"));
    PtTestClick(DbTransferWidget(c.button));
    EXPECT_EQ(std::string(Export_Path), c.path);
    ASSERT_NE(DbTransferWidget("ExpList"), nullptr);
    EXPECT_EQ(std::string(PtTestText(DbTransferWidget("ExportPath"))), c.path);
  }
  // A directory whose path the export directory cannot hold whole is not taken cut (that
  // would name another directory): told, and the export directory stays.
  std::string deep = db + "/sub";
  while (deep.size() + 21 <= DBT_PATH_MAX) deep += "/" + std::string(20, 'p');
  const std::string deeper = deep + "/" + std::string(20, 'q');
  ASSERT_EQ(system(("mkdir -p " + deeper).c_str()), 0);
  std::snprintf(Export_Path, sizeof Export_Path, "%s", deep.c_str());
  PtTestClick(DbTransferWidget("SelExpPath"));
  PtTestSelectClicks(DbTransferWidget("ExpFileDir"), 2, 1);
  PtTestClick(DbTransferWidget("SelectPath"));
  EXPECT_EQ(std::string(Export_Path), deep);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find(MsgStart(30276) + deeper), std::string::npos) << gBoxes[0];
  gBoxes.clear();
  std::snprintf(Export_Path, sizeof Export_Path, "%s", (db + "/sub").c_str());
  // GLOBALS cannot be written (a directory holds its name): told, and PUMPS still written.
  mkdir((db + "/sub/GLOBALS.txt").c_str(), 0777);
  PtTestSelect(DbTransferWidget("ExpList"), 2);
  PtTestSelect(DbTransferWidget("ExpList"), 4);
  PtTestClick(DbTransferWidget("StartExport"));
  ASSERT_EQ(gBoxes.size(), 2u);
  EXPECT_NE(gBoxes[0].find(Msg25000Start() + db + "/sub/GLOBALS.txt"), std::string::npos) << gBoxes[0];
  EXPECT_NE(gBoxes[1].find(MsgStart(30274) + "1"), std::string::npos) << gBoxes[1];
  EXPECT_NE(ts::ReadFile(db + "/sub/PUMPS.txt"), "");
  gBoxes.clear();

  // Import: a file named in Cyrillic, shown by the chooser, is stored under its CP866 name
  // by the time the work starts.
  std::string utf8Name = db + "/Котлы.txt", cpName = db + "/" + Cp("Котлы.txt");
  ASSERT_TRUE(ts::WriteFile(utf8Name, "#(V2.0)\n0\t\"KOTLY\"\n1\t\"K1\"\t0\t(1)5\n"));
  PtTestClick(DbTransferWidget("Mode"));
  EXPECT_EQ(GnMode, 0);
  chooser = DbTransferWidget("ImpFile");
  ASSERT_NE(chooser, nullptr);
  PtTestClick(DbTransferWidget("ImpMode"));
  EXPECT_EQ(GnImpMode, 1);
  PtTestClick(DbTransferWidget("ImpMode"));
  EXPECT_EQ(GnImpMode, 0);
  EXPECT_TRUE(Blocked("StartImport"));
  PtTestSelect(chooser, 2);  // BOILER.txt
  PtTestSelect(chooser, 4);  // Котлы.txt
  EXPECT_FALSE(Blocked("StartImport"));
  ASSERT_EQ(std::rename(utf8Name.c_str(), cpName.c_str()), 0);
  gLog.clear();
  gLogging = true;
  PtTestClick(DbTransferWidget("StartImport"));
  gLogging = false;
  std::vector<std::string> requests = Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back(), "14");
  EXPECT_NE(std::find(requests.begin(), requests.end(), "6 TEMP_OUT"), requests.end());
  EXPECT_EQ(LeGetF64(Read("KOTLY", 1, "K1").data(), 12), 5.0);
  // One box tells what each file did: BOILER's records all there already (the add mode passes
  // them over), KOTLY's one added.
  ASSERT_EQ(gBoxes.size(), 1u);
  char boiler[400], kotly[400];
  QvFormatMsg(boiler, sizeof boiler, 30273, (db + "/BOILER.txt").c_str(), "0", "0", "0");
  QvFormatMsg(kotly, sizeof kotly, 30273, cpName.c_str(), "0", "1", "0");
  EXPECT_EQ(gBoxes[0], DvlUtf8(boiler) + "\n" + DvlUtf8(kotly));
  EXPECT_TRUE(Blocked("StartImport"));
  PtFileSelItem_t** items = PtFSGetSelectedItems(chooser);
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items[0], nullptr);
  std::free(items);
  gLog.clear();
  gLogging = true;
  PtTestClick(DbTransferWidget("StartImport"));  // nothing chosen since: the button is off
  gLogging = false;
  EXPECT_EQ(Requests(), std::vector<std::string>{});
}

// An export directory named in CP866 (as the system names its own) below an installation's
// directory named with Cyrillic letters and a dash CP866 has no code for: the directory is
// shown, and what was written told, with the directory whole, as the selector showed it (read
// whole, the CP866 part made the dash "тАФ").
TEST_F(Transfer, TheExportDirectoryIsToldWhole) {
  Start();
  const std::string plant = fixture_.database() + "/Завод — 1";
  ASSERT_EQ(mkdir(plant.c_str(), 0777), 0);
  const std::string dir = plant + "/" + Utf8ToCp866("Выгрузка"), shown = plant + "/Выгрузка";
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  ASSERT_EQ(fixture_.Open(), "");
  std::snprintf(Export_Path, sizeof Export_Path, "%s", dir.c_str());
  FileChoice("E", false);
  EXPECT_EQ(std::string(PtTestText(DbTransferWidget("ExportPath"))), shown);
  PtTestSelect(DbTransferWidget("ExpList"), 1);  // BOILER
  PtTestClick(DbTransferWidget("StartExport"));
  EXPECT_NE(ts::ReadFile(dir + "/BOILER.txt"), "");
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], QvFormatUtf8(Qvmsgtxt(30274, nullptr, nullptr, 0), "1", shown.c_str()));
  EXPECT_NE(gBoxes[0].find(MsgStart(30274) + "1"), std::string::npos) << gBoxes[0];
}

// The start: level 128 and up, and below 240 no disable bit 0x8; a refused start leaves a line
// 28030 in the system error log.
TEST_F(Transfer, StartRefusedBelowLevelOrWithTheDisableBit) {
  Start();
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);  // the first login: no users yet
  struct {
    const char* name;
    int level;
    std::uint32_t bits;
    bool allowed;
  } users[] = {{"low", 100, 0, false}, {"barred", 200, 0x8, false}, {"chief", 200, 0x4, true},
               {"super", 240, 0x8, true}};
  for (const auto& u : users) {
    UserRecord record{};
    std::snprintf(record.name, sizeof record.name, "%s", u.name);
    std::snprintf(record.password, sizeof record.password, "pw");
    record.level = std::uint8_t(u.level);
    std::memset(record.nodeBits, 0xFF, sizeof record.nodeBits);
    record.functions = u.bits;
    ASSERT_EQ(AddUserAM(&record, u.level, nullptr), 1) << u.name;
  }
  const std::string refusal = GetMsg(28030, nullptr);
  for (const auto& u : users) {
    SCOPED_TRACE(u.name);
    ASSERT_EQ(LoginAM(u.name, "pw", 0, &level, nullptr), 1);
    size_t before = FaultLines().size();
    char arg0[] = "DbTransfer";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(InitDbTransfer(1, argv), u.allowed ? 0 : -1);
    std::string added = FaultLines().substr(before);
    EXPECT_EQ(added.find(refusal) != std::string::npos, !u.allowed) << added;
  }
}

// A configuration root so long that the database directory does not fit the export directory:
// cut, it would be <root>/Databas, another directory, into which the groups would be written.
// The start is refused and the reason logged.
TEST_F(Transfer, ADatabaseDirectoryTooLongIsRefusedNotCut) {
  Start();
  const std::string root = ts::DeepDir(fixture_.root(), DBT_PATH_MAX - strlen("/Databas"));
  ASSERT_NE(root, "");
  for (const char* d : {"/System", "/Databas", "/Database"})
    ASSERT_EQ(mkdir((root + d).c_str(), 0777), 0) << d;
  const std::string conf = getenv("CONFPATH");
  setenv("CONFPATH", root.c_str(), 1);
  ZarnPathsReset();
  char arg0[] = "DbTransfer";
  char* argv[] = {arg0, nullptr};
  const int result = InitDbTransfer(1, argv);
  const std::string log = FaultLines();
  setenv("CONFPATH", conf.c_str(), 1);
  ZarnPathsReset();
  EXPECT_EQ(result, -1);
  EXPECT_NE(std::string(Export_Path), root + "/Databas");
  EXPECT_NE(log.find(std::to_string(DBT_PATH_MAX)), std::string::npos) << log;
}

// A version 1.0 file (colours as palette numbers) without the installation's palette: refused
// in words naming the palette, nothing written (every colour would have been stored black).
TEST_F(Transfer, AnOldFileWithoutThePaletteIsRefused) {
  Start({{"Status.rfd", kStatusFields}});
  PalFileReset();
  ASSERT_EQ(LoadPalFile(nullptr), nullptr) << "no palette in the test's tree";
  std::string v1 = File("v1.txt", "#(V1.0)\n0\t\"FIX\"\n5\t\"S1\"\t0\t(16)3\n");
  gBoxes.clear();
  EXPECT_EQ(Import(v1, 1), 0);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("/data/QW.pal"), std::string::npos) << gBoxes[0];
  EXPECT_FALSE(GroupExists(nullptr, "FIX"));
}

// The import chooser of a database directory named in Cyrillic (held in CP866, as the disk
// holds it) lists its files: one chosen is imported.
TEST_F(Transfer, TheImportChooserListsADatabaseDirectoryNamedInCyrillic) {
  Start();
  const std::string root = fixture_.root() + "/" + Cp("Станция");
  for (const char* d : {"", "/System", "/Database"})
    ASSERT_EQ(mkdir((root + d).c_str(), 0777), 0) << d;
  ASSERT_TRUE(ts::WriteFile(root + "/Database/KOTLY.txt", "#(V2.0)\n0\t\"KOTLY\"\n1\t\"K1\"\t0\t(1)7\n"));
  const std::string conf = getenv("CONFPATH");
  setenv("CONFPATH", root.c_str(), 1);
  ZarnPathsReset();
  ASSERT_EQ(fixture_.Open(), "");
  PtWidget_t* chooser = DbTransferWidget("ImpFile");
  ASSERT_NE(chooser, nullptr);
  PtTestSelect(chooser, 1);
  const bool chosen = !Blocked("StartImport");
  PtTestClick(DbTransferWidget("StartImport"));
  setenv("CONFPATH", conf.c_str(), 1);
  ZarnPathsReset();
  EXPECT_TRUE(chosen);
  const std::vector<std::uint8_t> k1 = Read("KOTLY", 1, "K1");
  ASSERT_FALSE(k1.empty());
  EXPECT_EQ(LeGetF64(k1.data(), 12), 7.0);
}

// A saved font twice the standard one: the window, its File button (kept out of the
// window-wide scaling and given the font) and the module in the pane grow by the factor.
TEST_F(Transfer, SavedFontScalesTheWindowAndItsModules) {
  Start();
  ASSERT_TRUE(ts::WriteFile(std::string(SystemDataPath()) + "/font.cfg", "FONT_DBTRANSFER = TextFont18\n"));
  ASSERT_EQ(fixture_.Open(), "");
  EXPECT_STREQ(GszFont, "TextFont18");
  auto area = [](PtWidget_t* w) {
    PhArea_t a{};
    PtWidgetArea(w, &a);
    return std::vector<int>{a.pos.x, a.pos.y, a.size.w, a.size.h};
  };
  EXPECT_EQ(area(DbTransferWidget("File")), (std::vector<int>{8, 12, 160, 52}));
  EXPECT_STREQ(PtGetString(DbTransferWidget("File"), Pt_ARG_TEXT_FONT), "TextFont18");
  EXPECT_EQ(area(DbTransferWidget("Mode")), (std::vector<int>{560, 12, 228, 52}));
  EXPECT_EQ(area(DbTransferWidget("StartImport")), (std::vector<int>{180, 712, 440, 60}));
}

// The import checks the user in force at the node when Start is clicked: the window was opened
// by an entitled user; then nobody, a user below the level and a barred user are in force.
// Refused in a box (28030), the server unchanged, the file still chosen; the export the same.
class RightsAtTheAction : public Transfer {};
TEST_F(RightsAtTheAction, DbTransferImportAndExport) {
  Start();
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);  // the first login: no users yet
  ASSERT_EQ(AddTestUsers({{"chief", nullptr, 0}, {"low", nullptr, 0, 100}, {"barred", nullptr, 0x8}},
                         "pw"),
            "");
  ASSERT_EQ(LoginAM("chief", "pw", 0, &level, nullptr), 1);
  const std::string db = fixture_.database();
  ASSERT_TRUE(ts::WriteFile(db + "/A.txt", "#(V2.0)\n0\t\"RIGHTS\"\n1\t\"R1\"\t0\t(1)5\n"));
  ASSERT_EQ(fixture_.Open(), "");
  PtWidget_t* chooser = DbTransferWidget("ImpFile");
  ASSERT_NE(chooser, nullptr);
  PtTestSelect(chooser, 1);
  PtFileSelItem_t** items = PtFSGetSelectedItems(chooser);
  ASSERT_NE(items, nullptr);
  ASSERT_NE(items[0], nullptr);
  EXPECT_EQ(std::string(items[0]->fullpath), db + "/A.txt");
  std::free(items);
  for (const char* who : {"", "low", "barred"}) {
    SCOPED_TRACE(*who ? who : "nobody");
    LogoutAM(&level, 0, nullptr);
    if (*who) ASSERT_EQ(LoginAM(who, "pw", 0, &level, nullptr), 1);
    gBoxes.clear();
    PtTestClick(DbTransferWidget("StartImport"));
    EXPECT_EQ(gBoxes, std::vector<std::string>{DvlMsgUtf8(28030)});
    EXPECT_FALSE(GroupExists(nullptr, "RIGHTS"));
    EXPECT_FALSE(Blocked("StartImport")) << "the file stays chosen";
  }
  // The export writes group files: checked the same, at its Start.
  FileChoice("E", false);
  PtWidget_t* list = DbTransferWidget("ExpList");
  ASSERT_NE(list, nullptr);
  PtTestSelect(list, 1);
  for (const char* who : {"", "low", "barred"}) {
    SCOPED_TRACE(*who ? who : "nobody");
    LogoutAM(&level, 0, nullptr);
    if (*who) ASSERT_EQ(LoginAM(who, "pw", 0, &level, nullptr), 1);
    gBoxes.clear();
    PtTestClick(DbTransferWidget("StartExport"));
    EXPECT_EQ(gBoxes, std::vector<std::string>{DvlMsgUtf8(28030)});
    EXPECT_EQ(access((db + "/BOILER.txt").c_str(), F_OK), -1);
    EXPECT_FALSE(Blocked("StartExport")) << "the group stays chosen";
  }
  LogoutAM(&level, 0, nullptr);
  ASSERT_EQ(LoginAM("chief", "pw", 0, &level, nullptr), 1);
  gBoxes.clear();
  PtTestClick(DbTransferWidget("StartExport"));
  EXPECT_NE(ts::ReadFile(db + "/BOILER.txt"), "");
  FileChoice("I", false);
  PtTestSelect(DbTransferWidget("ImpFile"), 1);
  LogoutAM(&level, 0, nullptr);
  ASSERT_EQ(LoginAM("chief", "pw", 0, &level, nullptr), 1);
  gBoxes.clear();
  // The server refuses to save its groups on disk after the import: told with what was done.
  gFailType = 14;
  gFailWrite = "*";
  PtTestClick(DbTransferWidget("StartImport"));
  EXPECT_TRUE(GroupExists(nullptr, "RIGHTS"));
  ASSERT_EQ(gBoxes.size(), 1u);
  char told[600];
  QvFormatMsg(told, sizeof told, 28104, DatabasePath());
  EXPECT_NE(gBoxes[0].find(DvlUtf8(told)), std::string::npos) << gBoxes[0];
}

// Bits that cannot be read (the server does not give the user's record) bar as the disable
// bit does, told in words: the import refused in a box, nothing imported, the file still
// chosen; the start refused with the words in the system error log.
TEST_F(RightsAtTheAction, DbTransferWithTheBitsUnread) {
  Start();
  ASSERT_EQ(fixture_.server().Halt(), 0);
  // The user's record is given once (the start) and refused from then on.
  ts::SetEnvironment({"DOVREL_TEST_REFUSE_REQUESTS=106", "DOVREL_TEST_REFUSE_FROM=2"});
  const std::string resumed = fixture_.server().Resume(true);
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  unsetenv("DOVREL_TEST_REFUSE_FROM");
  ASSERT_EQ(resumed, "");
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);  // the first login: no users yet
  UserRecord record{};
  std::snprintf(record.name, sizeof record.name, "chief");
  std::snprintf(record.password, sizeof record.password, "pw");
  std::memset(record.nodeBits, 0xFF, sizeof record.nodeBits);
  ASSERT_EQ(AddUserAM(&record, 200, nullptr), 1);
  ASSERT_EQ(LoginAM("chief", "pw", 0, &level, nullptr), 1);
  const std::string db = fixture_.database();
  ASSERT_TRUE(ts::WriteFile(db + "/A.txt", "#(V2.0)\n0\t\"RIGHTS\"\n1\t\"R1\"\t0\t(1)5\n"));
  ASSERT_EQ(fixture_.Open(), "");
  PtTestSelect(DbTransferWidget("ImpFile"), 1);
  const std::string told = "Права пользователя chief не прочитаны с сервера DEMO. Действие запрещено";
  gBoxes.clear();
  PtTestClick(DbTransferWidget("StartImport"));
  EXPECT_EQ(gBoxes, std::vector<std::string>{told});
  EXPECT_FALSE(GroupExists(nullptr, "RIGHTS"));
  EXPECT_FALSE(Blocked("StartImport")) << "the file stays chosen";
  char arg0[] = "DbTransfer";
  char* argv[] = {arg0, nullptr};
  EXPECT_EQ(InitDbTransfer(1, argv), -1);
  char logged[300];
  unc_to_cp866(told.c_str(), logged, sizeof logged);
  EXPECT_NE(FaultLines().find(logged), std::string::npos);
}

}  // namespace

// A record with two values its fields cannot hold is one record refused: a line of a type the
// server lacks is still told as a record not taken (30258 with 1), beside the values named.
TEST_F(Transfer, RefusedValuesHideNoRecordNotTaken) {
  Start();
  std::string file = File("two_bad.txt", "#(V2.0)\n0\t\"BOILER\"\n"
                                         "1\t\"NEW_TWO\"\t0\t(39)inf\t(43)70000\n"
                                         "77\t\"NO_TYPE\"\t0\t(1)4\n"
                                         "1\t\"NEW_GOOD\"\t0\t(43)2\n");
  gBoxes.clear();
  ImportResult result;
  GnImpMode = 0;
  EXPECT_EQ(DoImport(file.c_str(), &result), 0);
  EXPECT_EQ(result.refused, (std::vector<std::string>{"NEW_TWO (39)inf", "NEW_TWO (43)70000"}));
  EXPECT_EQ(result.added, 1);
  EXPECT_EQ(CSGetIndex(nullptr, "BOILER", 1, "NEW_TWO"), 0u);
  ASSERT_EQ(gBoxes.size(), 2u);
  EXPECT_NE(gBoxes[0].find(MsgStart(30275) + file), std::string::npos) << gBoxes[0];
  EXPECT_NE(gBoxes[1].find(MsgStart(30258) + file), std::string::npos) << gBoxes[1];
  EXPECT_EQ(gBoxes[1].substr(gBoxes[1].size() - 2), " 1") << gBoxes[1];
}

namespace {

// Every record of a group, by type and name, with its bytes as the server holds them.
std::vector<std::string> GroupRecords(const char* group) {
  std::vector<std::string> out;
  char* types = RecordTypeMenu(nullptr, group, 255);
  for (int t = 0, nt = MenuItemCount(types); t < nt; ++t) {
    const char* tag = GetMenuTag(types, t);
    const int type = tag ? std::atoi(tag) : 0;
    char* records = RecordMenu(nullptr, group, type, 255);
    for (int r = 0, nr = MenuItemCount(records); r < nr; ++r) {
      const std::string name = GetMenuItem(records, r);
      std::vector<std::uint8_t> image = Read(group, type, name.c_str());
      out.push_back(std::to_string(type) + " " + name + " " + std::string(image.begin(), image.end()));
    }
    std::free(records);
  }
  std::free(types);
  return out;
}

}  // namespace

// The window's choices as the operator makes them, at the first, the last and a middle item:
// the group chosen in the export list is the file written, and that file chosen in the import
// chooser, in the mode the switch was set to, gives back the same records byte for byte.
// Nothing else in the window edits what is moved: the export directory is shown, not typed
// (its chooser is tested in WindowModesChoosersAndStarts), and the program keeps no settings
// file it writes.
TEST_F(Transfer, TheChoicesMadeAreWhatIsExportedAndImportedAgain) {
  Start();
  const std::string db = fixture_.database();
  ASSERT_EQ(fixture_.Open(), "");
  PtWidget_t* pane = DbTransferWidget("ShowModeInfo");
  ASSERT_NE(pane, nullptr);
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    for (const std::string& name : Names(db))
      if (name.size() > 4 && name.substr(name.size() - 4) == ".txt") std::remove((db + "/" + name).c_str());
    PtTestClick(DbTransferWidget("Mode"));
    ASSERT_EQ(GnMode, 1);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(pane)), "");
    PtTestFillOptions options;
    options.choice = choice;
    options.edit_in_middle = pass.edit_in_middle;
    // The directory chooser's pane, opened and left by its Cansel.
    PtTestClick(DbTransferWidget("SelExpPath"));
    ASSERT_NE(DbTransferWidget("ExpFileDir"), nullptr);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(pane)), "");
    PtTestClick(DbTransferWidget("SelectPath0"));
    ASSERT_NE(DbTransferWidget("ExpList"), nullptr);
    const std::vector<PtTestField> chosen = PtTestFillFields(pane, options);
    ASSERT_EQ(chosen.size(), 1u) << PtTestJoin({chosen.empty() ? "" : chosen[0].key});
    EXPECT_EQ(chosen[0].kind, "list");
    const std::string group = chosen[0].typed;
    const std::vector<std::string> before = GroupRecords(Cp(group.c_str()).c_str());
    ASSERT_FALSE(before.empty()) << group;
    gBoxes.clear();
    PtTestClick(DbTransferWidget("StartExport"));
    ASSERT_NE(ts::ReadFile(db + "/" + group + ".txt"), "") << group;

    PtTestClick(DbTransferWidget("Mode"));
    ASSERT_EQ(GnMode, 0);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(pane)), "");
    PtWidget_t* chooser = DbTransferWidget("ImpFile");
    ASSERT_NE(chooser, nullptr);
    options.skip = [chooser](PtWidget_t* w) { return w == chooser; };
    const std::vector<PtTestField> mode = PtTestFillFields(pane, options);
    ASSERT_EQ(mode.size(), 1u);
    EXPECT_EQ(GnImpMode, mode[0].typed == "1" ? 1 : 0);
    // The chooser, at its root, shows the one file.
    PtTestSelect(chooser, 1);
    EXPECT_FALSE(Blocked("StartImport"));
    gBoxes.clear();
    PtTestClick(DbTransferWidget("StartImport"));
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(gBoxes[0].find(group + ".txt"), std::string::npos) << gBoxes[0];
    EXPECT_EQ(GroupRecords(Cp(group.c_str()).c_str()), before) << group;
  }
}
