// The database files: text parsing, the group file and real-time values file layouts, and the
// real server's load, save and restart on them.
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <map>

#include "server/Zarn/tests/zarn_tree.h"

namespace zarn_test {
namespace {

using dovrel::test::Child;
using dovrel::test::ReadFile;
using dovrel::test::WriteFile;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(DbFiles, RecTypeLinesAreParsedAndSkippedByTheRules) {
  std::string text =
      "Numeric,1,480,14\n"
      "# a comment\n"
      " Blank,2,10,0\n"      // begins with a blank
      "ab\n"                 // shorter than 4 with its line end
      "Two,3\n"              // fewer than four fields
      "Logical,258,512,270\n"  // number and flags stored in 8 bits
      + std::string(90, 'X') + ",4,1,1," + std::string(156, 'y') +
      "Ghost,6,10,0\n"      // cut to 253 characters: the rest is not a line of its own
      "Last,5,300,6";        // no line end
  std::vector<RecTypeLine> t = ParseRecTypesText(text);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].name, "Numeric");
  EXPECT_EQ(t[0].number, 1);
  EXPECT_EQ(t[0].dataSize, 480);
  EXPECT_EQ(t[0].inheritance, 14);
  EXPECT_EQ(t[1].number, 2);
  EXPECT_EQ(t[1].inheritance, 14);
  EXPECT_EQ(t[2].name, std::string(80, 'X'));
  EXPECT_EQ(t[2].number, 4);
  EXPECT_EQ(t[3].name, "Last");
}

// A number field that is not a whole decimal number marks its line, never reads as 0 or as
// its leading digits; blanks around a number are no fault.
TEST(DbFiles, RecTypeNumbersMustBeWholeNumbers) {
  struct Case {
    const char* line;
    const char* badField;  // null: a good line
  } cases[] = {
      {"Numeric,1,40O,14", "40O"}, {"Numeric,1,,14", ""},       {"Numeric,1,4 0,14", "4 0"},
      {"Numeric,1,-40,14", "-40"}, {"Numeric,1,99999,14", "99999"},
      {"Numeric,1x,40,14", "1x"},  {"Numeric,1,40,14;", "14;"}, {"Numeric, 1 , 40 ,14\r", nullptr},
  };
  for (const Case& c : cases) {
    std::vector<RecTypeLine> t = ParseRecTypesText(std::string("# types\n") + c.line + "\n");
    ASSERT_EQ(t.size(), 1u) << c.line;
    EXPECT_EQ(t[0].lineNumber, 2) << c.line;
    EXPECT_EQ(t[0].numbersGood, c.badField == nullptr) << c.line;
    if (c.badField) {
      EXPECT_EQ(t[0].badField, c.badField) << c.line;
    } else {
      EXPECT_EQ(t[0].number, 1);
      EXPECT_EQ(t[0].dataSize, 40);
      EXPECT_EQ(t[0].inheritance, 14);
    }
  }
}

TEST(DbFiles, FieldLinesReadHexForBitFieldsAndTheFlagMask) {
  std::vector<FieldLine> f = ParseFieldText(
      "1,D,12,8,Value,03\n"
      "2,F,20,0x800,Historian,ff\n"
      "3,F,20,20,Invalid\n"
      "4,S,68,161\n"  // four fields: skipped
      "5,Size,0,4," + std::string(60, 'n') + ",1FF\n");
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].kind, 'D');
  EXPECT_EQ(f[0].value, 8);
  EXPECT_EQ(f[0].flagMask, 3);
  EXPECT_EQ(f[1].value, 0x800);
  EXPECT_EQ(f[1].flagMask, 0xFF);
  EXPECT_EQ(f[2].value, 0x20);
  EXPECT_EQ(f[2].flagMask, 0);
  EXPECT_EQ(f[3].kind, 'S');
  EXPECT_EQ(f[3].name.size(), 48u);
  EXPECT_EQ(f[3].flagMask, 0xFF);
}

// A group of two items written by the model, with an empty item between.
std::vector<uint8_t> SampleGroupFile() {
  EXPECT_EQ(InitDatabase("T1"), 0);
  AddRecTypeDef("Numeric", 1, 100, 14);
  AddRecTypeDef("Text", 3, 80, 6);
  DbGroup* g = AddGroup("G");
  DbItem* n = AddItem(g, 1, 100);
  AddItem(g, 2, 0);
  DbItem* t = AddItem(g, 3, 80);
  std::vector<uint8_t> data(100, 7);
  AddRecord(n, "B", 7, g->number, data.data(), 100);
  AddRecord(n, "A", 3, g->number, data.data(), 100);
  AddRecord(t, "T", 0, g->number, data.data(), 80);
  std::vector<uint8_t> bytes = EncodeGroupFile(*g);
  FreeDatabase();
  return bytes;
}

TEST(DbFiles, GroupFileLayoutRoundTrips) {
  std::vector<uint8_t> bytes = SampleGroupFile();
  // Header, three item headers (the empty one alone), three records.
  EXPECT_EQ(bytes.size(), 107u + 3 * 21 + 2 * (93 + 100) + (93 + 80));
  EXPECT_EQ(DbGetI16(bytes.data(), 0), 4);
  EXPECT_EQ(DbGetI16(bytes.data(), 101), 3);
  GroupFileImage image;
  ASSERT_EQ(DecodeGroupFile(bytes.data(), bytes.size(), image), GroupDecode::kOk);
  EXPECT_STREQ(image.head.name, "G");
  ASSERT_EQ(image.items.size(), 3u);
  ASSERT_EQ(image.items[0].records.size(), 2u);
  EXPECT_STREQ(image.items[0].records[0].head.name, "A");  // name order
  EXPECT_EQ(image.items[0].records[0].head.index, 3);
  EXPECT_EQ(image.items[0].records[1].head.index, 7);
  EXPECT_TRUE(image.items[1].records.empty());
  EXPECT_EQ(image.items[2].records[0].data.size(), 80u);
}

TEST(DbFiles, BrokenGroupFilesAreRefusedWhole) {
  std::vector<uint8_t> good = SampleGroupFile();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    GroupDecode expected;
  };
  std::vector<uint8_t> v3 = good;
  DbPutI16(v3.data(), 0, 3);
  std::vector<uint8_t> hugeSize = good;
  DbPutI32(hugeSize.data(), 107 + 1, 0x7FFFFFFF);
  std::vector<uint8_t> negCount = good;
  DbPutI32(negCount.data(), 107 + 5, -1);
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  std::vector<Case> cases = {
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 100), GroupDecode::kShortHeader},
      {"version 3", v3, GroupDecode::kBadVersion},
      {"cut in an item header", std::vector<uint8_t>(good.begin(), good.begin() + 110), GroupDecode::kCorrupt},
      {"cut in a record", std::vector<uint8_t>(good.begin(), good.end() - 50), GroupDecode::kCorrupt},
      {"cut at the end", std::vector<uint8_t>(good.begin(), good.end() - 1), GroupDecode::kCorrupt},
      {"impossible data size", hugeSize, GroupDecode::kCorrupt},
      {"negative record count", negCount, GroupDecode::kCorrupt},
      {"bytes after the last record", trailing, GroupDecode::kCorrupt},
  };
  for (const Case& c : cases) {
    GroupFileImage image;
    EXPECT_EQ(DecodeGroupFile(c.bytes.data(), c.bytes.size(), image), c.expected) << c.what;
  }
}

TEST(DbFiles, RealTimeValuesFileCheck) {
  dovrel::test::TempDir dir;
  uint8_t block[68] = {1, 0, 1, 0};
  std::vector<uint8_t> good = EncodeRtValues({block, block});
  ASSERT_EQ(good.size(), 30u + 2 * 68 + 4);
  EXPECT_EQ(std::memcmp(good.data(), "_ZarnRTDataValues_&V03_090412", 30), 0);
  EXPECT_EQ(DbGetU32(good.data(), good.size() - 4), good.size());

  std::vector<uint8_t> badTrailer = good;
  badTrailer.back() ^= 1;
  std::vector<uint8_t> badSignature = good;
  badSignature[5] = '!';
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int result;
    const char* printed;
  } cases[] = {
      {"good", good, 1, ""},
      {"trailer", badTrailer, 0, "Check sum error for "},
      {"signature", badSignature, 0, "Invalid signature (_Zarn!TDataValues_&V03_090412) for "},
      {"empty", {}, 0, "Invalid signature () for "},
  };
  for (const Case& c : cases) {
    std::string path = dir / "S.rtd";
    WriteFile(path, std::string(c.bytes.begin(), c.bytes.end()));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CheckRtFile(f, path.c_str()), c.result) << c.what;
    std::string out = testing::internal::GetCapturedStdout();
    std::fclose(f);
    if (*c.printed) {
      EXPECT_EQ(out, c.printed + path + "\n") << c.what;
    } else {
      EXPECT_EQ(out, "") << c.what;
    }
  }
}

TEST(DbFiles, AtomicWriteReplacesWholeOrNothing) {
  dovrel::test::TempDir dir;
  std::string path = dir / "x.Group";
  WriteFile(path, "old");
  std::vector<uint8_t> next = Bytes("new content");
  ASSERT_TRUE(WriteFileAtomically(path, next.data(), next.size()));
  EXPECT_EQ(ReadFile(path), "new content");
  // A directory that is gone: the write fails and leaves nothing behind.
  EXPECT_FALSE(WriteFileAtomically(dir / "missing/x.Group", next.data(), next.size()));
}

// ---- The real server on the files ----

// Records with indexes that must survive: a numeric record served by an I/O server (starts
// "invalid"), one in another group, a text record, and a record too short for a head.
std::vector<PlantRecord> Plant() {
  return {{"BOILER", 1, "TEMP", 300, 20.0, 3},
          {"BOILER", 1, "PRESS", 9, 5.0},
          {"BOILER", 3, "NOTE", 5, 0},
          {"PUMPS", 1, "FLOW", 1200, 40.0},
          {"PUMPS", 9, "RAW", 77, 0}};
}

struct Loaded {
  uint16_t index;
  double value;
  uint32_t flags;
};

// Reads a record's index and head from a group file.
std::map<std::string, Loaded> ReadGroup(const std::string& path) {
  std::map<std::string, Loaded> out;
  std::vector<uint8_t> bytes = Bytes(ReadFile(path));
  GroupFileImage image;
  if (DecodeGroupFile(bytes.data(), bytes.size(), image) != GroupDecode::kOk) return out;
  for (const GroupFileItem& it : image.items)
    for (const GroupFileRecord& r : it.records) {
      RecordData d(const_cast<uint8_t*>(r.data.data()), r.data.size());
      out[r.head.name] = {r.head.index, d.Get<double>(RecHead::Value), d.Flags()};
    }
  return out;
}

int RecordCount() {
  Client c;
  c.Request(REQ_RECORD_COUNT, 20);
  if (c.Send(20) != 20) return -1;
  return DbGetU16(c.buf(), 18);
}

void StopWithRequest15(Child& zarn) {
  Client c;
  c.Request(REQ_STOP_SERVER, 16);
  EXPECT_EQ(c.Send(16), 16);
  EXPECT_EQ(zarn.Wait(10000), 0);
}

TEST(DbFilesServer, SaveAndRestartKeepIndexesAndValues) {
  ZarnTree tree;
  tree.WritePlant(Plant(), 100.0);  // the values file is 100 ahead of the group files
  std::string rtd = tree.db(std::string(kServer) + ".rtd");
  for (int run = 0; run < 2; ++run) {
    Child zarn = tree.StartServing();
    EXPECT_EQ(RecordCount(), 5);
    if (run == 0) {
      // 14: answered at once, the files are written after the reply.
      std::remove(tree.db("PUMPS.Group").c_str());
      Client c;
      c.Request(REQ_SAVE, 16);
      EXPECT_EQ(c.Send(16), 16);
      EXPECT_EQ(c.status(), 1);
      EXPECT_TRUE(dovrel::test::WaitUntil([&] { return !ReadGroup(tree.db("PUMPS.Group")).empty(); }, 5000));
      // 13: the same into the backup files.
      std::remove(tree.db("PUMPS.BUGroup").c_str());
      c.Request(REQ_SAVE_BACKUP, 16);
      EXPECT_EQ(c.Send(16), 16);
      EXPECT_EQ(c.status(), 1);
      EXPECT_TRUE(dovrel::test::WaitUntil([&] { return !ReadGroup(tree.db("PUMPS.BUGroup")).empty(); }, 5000));
    }
    StopWithRequest15(zarn);
    for (const char* group : {"BOILER.Group", "PUMPS.Group"}) {
      std::map<std::string, Loaded> g = ReadGroup(tree.db(group));
      ASSERT_FALSE(g.empty()) << group;
    }
    std::map<std::string, Loaded> boiler = ReadGroup(tree.db("BOILER.Group"));
    std::map<std::string, Loaded> pumps = ReadGroup(tree.db("PUMPS.Group"));
    EXPECT_EQ(boiler["TEMP"].index, 300);
    EXPECT_EQ(boiler["PRESS"].index, 9);
    EXPECT_EQ(boiler["NOTE"].index, 5);
    EXPECT_EQ(pumps["FLOW"].index, 1200);
    EXPECT_EQ(pumps["RAW"].index, 77);
    // The newer values of the real-time values file were loaded and saved; loading them
    // cleared "value invalid" of the record served by an I/O server.
    EXPECT_DOUBLE_EQ(boiler["TEMP"].value, 120.0);
    EXPECT_DOUBLE_EQ(pumps["FLOW"].value, 140.0);
    EXPECT_EQ(boiler["TEMP"].flags & RecordFlag::ValueInvalid, 0u);
    // The values file: signature, one block per record with a full head (RAW has none).
    std::string values = ReadFile(rtd);
    EXPECT_EQ(values.size(), 30u + 4 * 68 + 4);
    EXPECT_EQ(ReadFile(tree.db(std::string(kServer) + ".BUrtd")).size(), values.size());
  }
}

TEST(DbFilesServer, StopSaysWhenAGroupCouldNotBeSaved) {
  ZarnTree tree;
  tree.WritePlant(Plant());
  Child zarn = tree.StartServing();
  // BOILER's file cannot be replaced: a non-empty directory stands in its place (root writes
  // anywhere, but renames no file over that).
  std::string boiler = tree.db("BOILER.Group");
  ASSERT_EQ(std::remove(boiler.c_str()), 0);
  ASSERT_EQ(::mkdir(boiler.c_str(), 0777), 0);
  WriteFile(boiler + "/keep", "x");
  Client c;
  c.Request(REQ_STOP_SERVER, 16);
  EXPECT_EQ(c.Send(16), 16);
  EXPECT_EQ(c.status(), 0);
  EXPECT_EQ(zarn.Wait(10000), 0);  // it stops all the same
  EXPECT_FALSE(ReadGroup(tree.db("PUMPS.Group")).empty());
}

TEST(DbFilesServer, BrokenGroupFileFallsBackToItsBackup) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;
    const char* logged;  // the end of the log line
  } cases[] = {
      {"truncated", [](std::string& b) { b.resize(b.size() - 10); }, ".Group"},
      {"version 3", [](std::string& b) { b[0] = 3; }, ".Group"},
      {"other name", [](std::string& b) { b[18] = 'X'; }, ".Group"},
  };
  for (const Case& c : cases) {
    ZarnTree tree;
    tree.WritePlant(Plant());
    std::string path = tree.db("BOILER.Group");
    std::string bytes = ReadFile(path);
    c.spoil(bytes);
    WriteFile(path, bytes);
    Child zarn = tree.StartServing();
    EXPECT_EQ(RecordCount(), 5) << c.what;
    EXPECT_TRUE(zarn.Signal(SIGTERM));
    EXPECT_EQ(zarn.Wait(10000), 0) << c.what;
    EXPECT_EQ(ReadFile(path), bytes) << c.what;  // SIGTERM saves nothing
    bool logged = false;
    for (const std::string& line : tree.FaultLines()) {
      std::string text = line.substr(0, line.find_last_not_of(' ') + 1);
      logged |= text.find("BOILER") != std::string::npos &&
                text.size() >= std::strlen(c.logged) &&
                text.compare(text.size() - std::strlen(c.logged), std::string::npos, c.logged) == 0;
    }
    EXPECT_TRUE(logged) << c.what;
  }
}

TEST(DbFilesServer, FilesThatAreNoGroupFilesAreIgnored) {
  ZarnTree tree;
  std::vector<PlantRecord> plant = Plant();
  plant.push_back({"LONE", 1, "X", 0, 1.0});
  tree.WritePlant(plant);
  std::remove(tree.db("LONE.Group").c_str());  // its backup alone is not loaded
  WriteFile(tree.db("bad name.Group"), "junk");
  WriteFile(tree.db("BOILER.Group.tmp"), "junk");
  WriteFile(tree.db(".Group"), "junk");
  Child zarn = tree.StartServing();
  EXPECT_EQ(RecordCount(), 5);
  EXPECT_TRUE(zarn.Signal(SIGTERM));
  EXPECT_EQ(zarn.Wait(10000), 0);
}

TEST(DbFilesServer, UnusableGroupFileAndBackupStopTheStart) {
  ZarnTree tree;
  tree.WritePlant(Plant());
  WriteFile(tree.db("BOILER.Group"), "short");
  WriteFile(tree.db("BOILER.BUGroup"), "short");
  Child zarn = tree.Start();
  EXPECT_EQ(zarn.Wait(10000), 255);
}

TEST(DbFilesServer, BadValuesFileFallsBackToItsBackupAndSkipsStrangers) {
  ZarnTree tree;
  tree.WritePlant(Plant(), 100.0);
  std::string rtd = tree.db(std::string(kServer) + ".rtd");
  std::string values = ReadFile(rtd);
  // The backup carries the good values, except one block whose type no longer matches.
  std::string backup = values;
  size_t block = 30;  // the first block: BOILER's first numeric record (PRESS, index 9)
  ASSERT_EQ(DbGetU16(backup.data() + block, 0), 9);
  DbPutU16(backup.data() + block, 2, 3);
  WriteFile(tree.db(std::string(kServer) + ".BUrtd"), backup);
  values.back() ^= 1;  // the trailer no longer equals the length
  WriteFile(rtd, values);

  Child zarn = tree.StartServing();
  StopWithRequest15(zarn);
  std::map<std::string, Loaded> boiler = ReadGroup(tree.db("BOILER.Group"));
  EXPECT_DOUBLE_EQ(boiler["TEMP"].value, 120.0);  // from the backup
  EXPECT_DOUBLE_EQ(boiler["PRESS"].value, 5.0);   // its block was skipped
}

TEST(DbFilesServer, MissingRecordTypeFileLosesNoRecordsOnStop) {
  // A wrong MVRPATH: the installation has the server's texts but no RecTypes.dat.
  ZarnTree tree;
  std::vector<PlantRecord> plant = Plant();
  for (PlantRecord& p : plant) p.ioServer = 0;  // nothing changes on load
  tree.WritePlant(plant);
  dovrel::test::TempDir other;
  ::mkdir((other / "default").c_str(), 0777);
  ASSERT_EQ(::symlink(DOVREL_BIN_DIR, (other / "bin").c_str()), 0);
  WriteFile(other / "default/SrvrMessages",
            ReadFile(std::string(DOVREL_SOURCE_DIR) + "/demo/install/default/SrvrMessages"));
  std::vector<std::string> files = {"BOILER.Group", "PUMPS.Group", "BOILER.BUGroup",
                                    std::string(kServer) + ".rtd"};
  std::map<std::string, std::string> before;
  for (const std::string& f : files) before[f] = ReadFile(tree.db(f));

  Child zarn = tree.StartServing({"-d"}, {"MVRPATH=" + other.path()});
  EXPECT_EQ(RecordCount(), 5);
  StopWithRequest15(zarn);
  for (const std::string& f : files) EXPECT_TRUE(ReadFile(tree.db(f)) == before[f]) << f;
  bool logged = false;
  for (const std::string& line : tree.FaultLines())
    logged |= line.find("RecTypes.dat") != std::string::npos;
  EXPECT_TRUE(logged);
}

// A record size in RecTypes.dat that is no number stops the start with the reason, before any
// group file is read or written.
TEST(DbFilesServer, RecordTypeFileWithNoNumberStopsTheStart) {
  for (const char* size : {"48O", "", "4 80"}) {
    ZarnTree tree;
    tree.WritePlant(Plant());
    const std::string before = ReadFile(tree.db("BOILER.Group"));
    WriteFile(tree.conf() + "/../mvr/default/RecTypes.dat",
              std::string("Numeric,1,480,14\nLogical,2,512,14\nText,3,") + size + ",6\n");
    Child zarn = tree.Start();
    EXPECT_EQ(zarn.Wait(10000), 255) << size;
    EXPECT_EQ(ReadFile(tree.db("BOILER.Group")), before) << size;
    bool logged = false;
    for (const std::string& line : tree.FaultLines())
      logged |= line.find("RecTypes.dat: ") != std::string::npos &&
                line.find(" 3: ") != std::string::npos &&
                line.find(std::string("\"") + size + "\"") != std::string::npos;
    EXPECT_TRUE(logged) << size;
  }
}

// A type defined smaller than its records were stored with: the records stay whole, and the
// next save writes them back as they were.
TEST(DbFilesServer, SmallerRecordTypeKeepsStoredRecordsWhole) {
  ZarnTree tree;
  std::vector<PlantRecord> plant = Plant();
  for (PlantRecord& p : plant) p.ioServer = 0;  // nothing changes on load
  tree.WritePlant(plant);
  std::string boiler = ReadFile(tree.db("BOILER.Group"));
  // The last byte of TEMP's data (the numeric item comes first, TEMP after PRESS).
  const size_t last = 107 + 21 + 2 * (93 + 480) - 1;
  boiler[last] = 0x5A;
  WriteFile(tree.db("BOILER.Group"), boiler);
  WriteFile(tree.conf() + "/../mvr/default/RecTypes.dat",
            "Numeric,1,100,14\nLogical,2,512,14\nText,3,600,6\nShort,9,40,0\n");
  Child zarn = tree.StartServing();
  EXPECT_EQ(RecordCount(), 5);
  StopWithRequest15(zarn);
  EXPECT_TRUE(ReadFile(tree.db("BOILER.Group")) == boiler);
  bool logged = false;
  for (const std::string& line : tree.FaultLines())
    logged |= line.find("BOILER") != std::string::npos && line.find(" 480 ") != std::string::npos &&
              line.find(" 100)") != std::string::npos;
  EXPECT_TRUE(logged);
}

void SetModified(const std::string& path, time_t when) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The head of a numeric record by index: value and flags.
std::pair<double, uint32_t> NumericHead(Client& c, int index) {
  NumericByIndex(c.Request(REQ_READ_RECORD_BY_INDEX, 32), index);
  if (c.Send(32) < 32 + 68 || c.status() != 1) return {-1, 0};
  return {DbGetF64(c.buf() + 32, RecHead::Value), DbGetU32(c.buf() + 32, RecHead::Flags)};
}

// The values file is laid over the records whatever the files' times say: the clock set back
// before a stop, or a restored copy of the directory, gives the group files the later times.
TEST(DbFilesServer, ValuesAreLoadedWhateverTheFilesTimes) {
  ZarnTree tree;
  tree.WritePlant(Plant(), 100.0);
  const time_t now = std::time(nullptr);
  SetModified(tree.db(std::string(kServer) + ".rtd"), now - 86400);
  for (const char* g : {"BOILER.Group", "PUMPS.Group"}) SetModified(tree.db(g), now);
  Child zarn = tree.StartServing();
  Client c;
  std::pair<double, uint32_t> temp = NumericHead(c, 300);
  EXPECT_DOUBLE_EQ(temp.first, 120.0);
  EXPECT_EQ(temp.second & RecordFlag::ValueInvalid, 0u);
  EXPECT_DOUBLE_EQ(NumericHead(c, 9).first, 105.0);
  EXPECT_DOUBLE_EQ(NumericHead(c, 1200).first, 140.0);
  EXPECT_TRUE(zarn.Signal(SIGTERM));
  EXPECT_EQ(zarn.Wait(10000), 0);
}

// A save cut short by a kill after the values file was written and before the group file was
// renamed into place: the records come back with the heads of that save (the value and the
// flags an engineer set), laid over the older group file. What the interrupted writes left
// behind is removed at the next start, and nothing else.
TEST(DbFilesServer, ASaveCutShortKeepsTheNewestHeadsAndLeavesNoTemporaryFiles) {
  ZarnTree tree;
  tree.WritePlant(Plant(), 100.0);
  const std::string rtd = tree.db(std::string(kServer) + ".rtd");
  const std::string boiler = tree.db("BOILER.Group");
  const std::string previous = ReadFile(boiler);
  const uint32_t set = RecordFlag::AlarmsDisabled | RecordFlag::ControlsInhibited;
  {
    // Without the historian and event tasks, which a killed server cannot stop.
    Child zarn = tree.StartServing({"-d", "-H", "-E"});
    Client c;
    uint8_t* m = c.Request(REQ_WRITE_RECORD_BY_INDEX, 32, 68);
    NumericByIndex(m, 300, 555.0);
    DbPutU32(m + 32, RecHead::Flags, set);
    ASSERT_EQ(c.Send(32 + 68), 16);
    ASSERT_EQ(NumericHead(c, 300).second & set, set);
    // 14 for the group BOILER: the values file, then its group file.
    m = c.Request(REQ_SAVE, 16, 7);
    std::strcpy(reinterpret_cast<char*>(m + 16), "BOILER");
    ASSERT_EQ(c.Send(16 + 7), 16 + 7);
    EXPECT_TRUE(dovrel::test::WaitUntil([&] { return ReadFile(boiler) != previous; }, 5000));
    EXPECT_DOUBLE_EQ(ReadGroup(boiler)["TEMP"].value, 555.0);
    struct stat values{}, group{};
    ASSERT_EQ(::stat(rtd.c_str(), &values), 0);
    ASSERT_EQ(::stat(boiler.c_str(), &group), 0);
    EXPECT_TRUE(values.st_mtim.tv_sec < group.st_mtim.tv_sec ||
                (values.st_mtim.tv_sec == group.st_mtim.tv_sec &&
                 values.st_mtim.tv_nsec <= group.st_mtim.tv_nsec))
        << "the values file is written first";
    EXPECT_TRUE(zarn.Signal(SIGKILL));
    zarn.Wait(10000);
  }
  // The kill came before the group file: it is the previous save's.
  ASSERT_TRUE(WriteFile(boiler, previous));
  const std::vector<std::string> leftovers = {".BOILER.Group.a1B2c3", ".T1.rtd.Zz9999",
                                              ".PUMPS.BUGroup.000000", ".T1.BUrtd.q1w2e3"};
  const std::vector<std::string> strangers = {"notes.txt", ".notes.txt.abc123",
                                              ".BOILER.Group.old", "BOILER.Group.a1B2c3"};
  for (const std::string& n : leftovers) ASSERT_TRUE(WriteFile(tree.db(n), "x"));
  for (const std::string& n : strangers) ASSERT_TRUE(WriteFile(tree.db(n), "x"));

  Child zarn = tree.StartServing();
  Client c;
  // TEMP as saved, flags and all, with "value invalid" cleared by the load; FLOW (its group
  // not saved) with the values file's newer value.
  std::pair<double, uint32_t> temp = NumericHead(c, 300);
  EXPECT_DOUBLE_EQ(temp.first, 555.0);
  EXPECT_EQ(temp.second & set, set);
  EXPECT_EQ(temp.second & RecordFlag::ValueInvalid, 0u);
  EXPECT_DOUBLE_EQ(NumericHead(c, 1200).first, 140.0);
  EXPECT_DOUBLE_EQ(NumericHead(c, 9).first, 105.0);
  for (const std::string& n : leftovers) EXPECT_FALSE(::access(tree.db(n).c_str(), F_OK) == 0) << n;
  for (const std::string& n : strangers) EXPECT_EQ(ReadFile(tree.db(n)), "x") << n;
  EXPECT_TRUE(zarn.Signal(SIGTERM));
  EXPECT_EQ(zarn.Wait(10000), 0);
}

}  // namespace
}  // namespace zarn_test
