// Record requests of the client library against the real server: names, lengths, the
// read-for-update writers, flag changes, controls and the small requests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/RequestType.h"
#include "client/records.h"
#include "client/transport.h"
#include "server/Zarn/tests/records_fixture.h"

namespace records_test {
namespace {

class ClientRecords : public RecordsEnv {};

TEST_F(ClientRecords, NamesLengthsAndLocation) {
  StartZarn({"-d", "-E", "-H"});
  std::string n80(80, 'N'), n81(81, 'N');
  EXPECT_GT(MakeRecord("G", 1, n80.c_str(), Image(1, 1)), 0);
  EXPECT_NE(CSGetIndex(nullptr, "G", 1, n80.c_str()), 0u);
  EXPECT_EQ(CSQuery(6, nullptr, "G", 1, n81.c_str(), nullptr, nullptr, 0, nullptr), -11);
  EXPECT_EQ(CSQuery(6, nullptr, n81.c_str(), 1, "X", nullptr, nullptr, 0, nullptr), -11);
  EXPECT_EQ(ZarnQuery(7, nullptr, nullptr, 1, nullptr, nullptr, nullptr, 100,
                      int(_GuMaxSize) - 50, nullptr),
            -7);
  EXPECT_EQ(CSQuery(7, nullptr, nullptr, 1, nullptr, nullptr, nullptr, int(_GuMaxSize) + 1,
                    nullptr),
            -7);
  EXPECT_EQ(CSQuery(6, "NOSUCH", "G", 1, "X", nullptr, nullptr, 0, nullptr), -8);
  // The attached server without relocation, and a read by names into the record buffer.
  EXPECT_NE(DbGetIndex("G", 1, n80.c_str()), 0u);
  uint16_t idx = 0;
  EXPECT_GT(CSReadRecord(nullptr, "G", 1, n80.c_str(), 68, nullptr, nullptr), 0);
  EXPECT_EQ(CSReadRecord(nullptr, "G", 1, n80.c_str(), 68, &idx, nullptr), 0);  // index 0
}

TEST_F(ClientRecords, WritersThroughALockHeldElsewhere) {
  StartZarn({"-d", "-E", "-H"});
  std::vector<uint8_t> img = Image(1, 1);
  DbPutU32(img.data(), 260, 0x00FF00);  // normal colour
  int idx = MakeRecord("W", 1, "N", img);
  ASSERT_GT(idx, 0);
  // Someone reads with lock and never writes: the writer waits ~50 ms, then writes anyway.
  uint16_t index = uint16_t(idx);
  std::vector<uint8_t> other(68);
  ASSERT_EQ(CSQuery(11, nullptr, nullptr, 1, nullptr, &index, nullptr, 68, other.data()), 1);
  EXPECT_EQ(WriteRawNumeric(nullptr, idx, 42.5), 1);
  std::vector<uint8_t> back = Read(idx, 68);
  EXPECT_EQ(DbGetF64(back.data(), 12), 42.5);
  EXPECT_EQ(DbGetU32(back.data(), 24), 0x00FF00u);
  EXPECT_GT(DbGetF64(back.data(), 4), 1e9);  // stamped now
  // A missing record: the read's status.
  EXPECT_EQ(WriteRawNumeric(nullptr, 5000, 1), 0);

  int t = MakeRecord("W", 3, "T", Image(3, 0));
  ASSERT_GT(t, 0);
  std::time_t at = 1700000000;
  EXPECT_EQ(WriteText(nullptr, t, "hello", &at), 1);
  back = Read(t, kTextSize);
  EXPECT_STREQ(reinterpret_cast<const char*>(back.data() + 288), "hello");
  EXPECT_EQ(DbGetF64(back.data(), 4), 1700000000.0);
  // A text writer gives up on a record locked elsewhere.
  index = uint16_t(t);
  ASSERT_EQ(CSQuery(11, nullptr, nullptr, 3, nullptr, &index, nullptr, 68, other.data()), 1);
  EXPECT_EQ(WriteText(nullptr, t, "late", nullptr), -12);
}

TEST_F(ClientRecords, HeaderBitsChangeFlagsAndReleaseTheLock) {
  StartZarn({"-d", "-E", "-H"});
  int idx = MakeRecord("H", 1, "A", Image(1, 1));
  ASSERT_GT(idx, 0);
  auto flags = [&] { return DbGetU32(Read(idx, 68).data(), 20); };
  // Acknowledge with nothing to acknowledge: no change, and the lock is not left behind.
  EXPECT_EQ(HeaderBits(nullptr, idx, 1, 0), 1);
  uint16_t index = uint16_t(idx);
  std::vector<uint8_t> buf(68);
  EXPECT_EQ(CSQuery(11, nullptr, nullptr, 1, nullptr, &index, nullptr, 68, buf.data()), 1);
  EXPECT_EQ(WriteRawNumeric(nullptr, idx, 2), 1);  // releases it again

  EXPECT_EQ(HeaderBits(nullptr, idx, 1, 1), 1);
  EXPECT_TRUE(flags() & 0x4);
  EXPECT_FALSE(flags() & 0x2000);  // the skip-once mark does not stay
  EXPECT_EQ(HeaderBits(nullptr, idx, 1, 0), 1);
  EXPECT_FALSE(flags() & 0x4);
  EXPECT_EQ(HeaderBits(nullptr, idx, 4, 1), 1);
  EXPECT_TRUE(flags() & 0x400);
  EXPECT_EQ(HeaderBits(nullptr, idx, 4, 0), 1);
  EXPECT_FALSE(flags() & 0x400);
  EXPECT_EQ(HeaderBits(nullptr, idx, 2, 1), 1);
  EXPECT_TRUE(flags() & 0x10);
}

int gControls = 0;
int FakeControl(const char*, int kind, int, int flag, double value) {
  ++gControls;
  return kind == 1 && flag == 1 && value == 3.0 ? 1 : 0;
}

TEST_F(ClientRecords, ControlsGoThroughTheControlManagerOnlyWithALink) {
  StartZarn({"-d", "-E", "-H"});
  int plain = MakeRecord("C", 1, "PLAIN", Image(1, 0));
  std::vector<uint8_t> linked = Image(1, 0);
  DbPutI16(linked.data(), 264, 1);
  int withLink = MakeRecord("C", 1, "LINKED", linked);
  ASSERT_GT(plain, 0);
  ASSERT_GT(withLink, 0);
  EXPECT_EQ(DoNumericControl(nullptr, plain, 3.0), 1);
  EXPECT_DOUBLE_EQ(ReadNumeric(nullptr, plain), 3.0);
  EXPECT_EQ(DoNumericControl(nullptr, withLink, 3.0), 2);  // no control manager yet
  EXPECT_DOUBLE_EQ(ReadNumeric(nullptr, withLink), 0.0);
  SetExecControlHandler(FakeControl);
  EXPECT_EQ(DoNumericControl(nullptr, withLink, 3.0), 0);
  EXPECT_EQ(gControls, 1);
  // Without value processing a new value is written as it is.
  EXPECT_EQ(WriteNumeric(plain, 8.0), 1);
  EXPECT_DOUBLE_EQ(ReadNumeric(nullptr, plain), 8.0);
}

TEST_F(ClientRecords, IndirectAddressWrittenReadAndResolved) {
  std::string mvr = tree_.conf().substr(0, tree_.conf().rfind('/')) + "/mvr";
  ts::WriteFile(mvr + "/default/RecTypes.dat", std::string(zarn_test::kRecTypes) + "Indirect,7,436,6\n");
  StartZarn({"-d", "-E", "-H"});
  int target = MakeRecord("G", 1, "TGT", Image(1, 1));
  ASSERT_GT(target, 0);
  std::vector<uint8_t> empty(436, 0);
  int ind = MakeRecord("G", 7, "IND", empty);
  ASSERT_GT(ind, 0);
  RecordAddress a{};
  std::strcpy(a.server, kServer);
  std::strcpy(a.group, "G");
  std::strcpy(a.record, "TGT");
  a.recordType = 1;
  EXPECT_EQ(WriteIndirectAddressInfo(nullptr, ind, &a), 1);
  EXPECT_EQ(WriteIndirectAddressInfo(nullptr, ind, nullptr), 1);

  RecordAddress byNames{}, byIndex{};
  EXPECT_EQ(ReadIndirectAddressInfo(kServer, "G", "IND", 0, &byNames), 1);
  EXPECT_STREQ(byNames.record, "TGT");
  EXPECT_EQ(byNames.index, target);  // resolved
  EXPECT_EQ(ReadIndirectAddressInfo(nullptr, nullptr, nullptr, ind, &byIndex), 1);
  EXPECT_EQ(byIndex.index, target);
  EXPECT_EQ(ReadIndirectAddressInfo(nullptr, "G", "IND", 0, &byIndex), 0);  // no server named
  // A block whose target is missing: the lookup's status.
  std::strcpy(a.record, "GONE");
  ASSERT_EQ(WriteIndirectAddressInfo(nullptr, ind, &a), 1);
  EXPECT_EQ(ReadIndirectAddressInfo(nullptr, nullptr, nullptr, ind, &byIndex), 0);
  EXPECT_EQ(byIndex.index, 0);
}

std::uint32_t g_now = 1000;
std::uint32_t Clock() { return g_now; }

// The attached server stops and is started again: the request after the one that failed
// reaches the new server, by the attached route as by the named one.
TEST_F(ClientRecords, TheAttachedServerIsFoundAgainAfterItWasRestarted) {
  StartZarn({"-d", "-E", "-H"});
  ZarnSetRescanClock(Clock);
  ASSERT_GT(MakeRecord("G", 1, "R", Image(1, 1)), 0);
  ASSERT_NE(DbGetIndex("G", 1, "R"), 0u);
  server_ = ts::Child();
  server_ = tree_.StartServing({"-d", "-E", "-H"});
  ASSERT_TRUE(server_.ok());
  std::uint16_t idx = 0;
  EXPECT_EQ(DbQuery(REQ_READ_RECORD, "G", 1, "R", &idx, nullptr, 0, nullptr),
            DB_RESULT_SEND_FAILED);  // over the connection to the server that stopped
  g_now += 31;                       // past the pause between two searches for a server
  int status = DbQuery(REQ_READ_RECORD, "G", 1, "R", &idx, nullptr, 0, nullptr);
  EXPECT_NE(status, DB_RESULT_SEND_FAILED);
  EXPECT_NE(status, DB_RESULT_NOT_LOCATED);
  EXPECT_EQ(DbGetIndex("G", 1, "R"), 0u);  // the new server does not know the record
  ASSERT_GT(MakeRecord("G", 1, "R", Image(1, 1)), 0);
  EXPECT_NE(DbGetIndex("G", 1, "R"), 0u);
  ZarnSetRescanClock(nullptr);
}

// An attach to a server that is not there leaves the program on the server it is attached
// to: its requests over the attachment still go there, not to the server never attached.
TEST_F(ClientRecords, AFailedAttachKeepsTheAttachedServer) {
  StartZarn({"-d", "-E", "-H"});
  ASSERT_GT(MakeRecord("G", 1, "R", Image(1, 1)), 0);
  setenv("SRVRLIST", (std::string(kServer) + ",[1]/net/node1,AWAY,[1]/net/node1").c_str(), 1);
  ZarnServerListReset();
  setenv("SRVRNAME", kServer, 1);
  ASSERT_NE(ClientServerAttach(64000, kServer), nullptr);
  EXPECT_EQ(ClientServerAttach(64000, "AWAY"), nullptr);
  EXPECT_STREQ(_GszServerName, kServer);
  EXPECT_NE(DbGetIndex("G", 1, "R"), 0u);
}

// A field written by an operator or a recipe: a time stamp written into the head keeps the time
// written; a type whose head has no room for the stamp (a damaged type file) is refused, the
// record untouched and not left locked; a type the server writes nothing of by index leaves no
// lock behind either, so that the next writer is not refused.
TEST_F(ClientRecords, AFieldWrittenKeepsItsOwnStampAndLeavesNoLock) {
  std::string mvr = tree_.conf().substr(0, tree_.conf().rfind('/')) + "/mvr";
  ts::WriteFile(mvr + "/default/RecTypes.dat",
                std::string(zarn_test::kRecTypes) + "Tiny,10,8,4\nPlain,11,100,2\nShort,12,16,4\n");
  StartZarn({"-d", "-E", "-H"});
  enum Stored { kWritten, kUntouched, kUnasked };
  struct Case {
    const char* what;
    int type, size, offset;
    int status;     // WriteFieldStamped's answer; 0: not asked
    Stored stored;  // the field's bytes afterwards
  } cases[] = {
      {"the time stamp of a numeric record", 1, kNumericSize, 4, 1, kWritten},
      {"a head too short for a stamp", 10, 8, 4, DB_RESULT_DATA_TOO_LONG, kUntouched},
      {"a head with a stamp and no flags word", 12, 16, 4, 1, kWritten},
      {"a head of a type not written by index", 9, 40, 20, 0, kUnasked},
      {"beyond the head of a type not written by index", 11, 100, 80, 0, kUnasked},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> img(size_t(c.size), 0);
    DbPutU16(img.data(), 2, uint16_t(c.type));
    const int idx = MakeRecord("F", c.type, ("R" + std::to_string(++n)).c_str(), img);
    ASSERT_GT(idx, 0);
    const int length = std::min(8, c.size - c.offset);
    uint8_t bytes[8];
    DbPutF64(bytes, 0, 1700000000.0);
    const int status = WriteFieldStamped(nullptr, c.type, idx, c.offset, bytes, length, false);
    if (c.status != 0) {
      EXPECT_EQ(status, c.status);
    }
    std::vector<uint8_t> back = Read(idx, c.size);
    ASSERT_EQ(back.size(), size_t(c.size));
    const std::vector<uint8_t> field(back.begin() + c.offset, back.begin() + c.offset + length);
    if (c.stored == kWritten) {
      EXPECT_EQ(field, std::vector<uint8_t>(bytes, bytes + length));
    } else if (c.stored == kUntouched) {
      EXPECT_EQ(field, std::vector<uint8_t>(size_t(length), 0));
    }
    // Not locked: a read for update is granted at once, and its write ends it.
    uint16_t index = uint16_t(idx);
    EXPECT_EQ(CSQuery(11, nullptr, nullptr, c.type, nullptr, &index, nullptr, 4, nullptr), 1);
    EXPECT_EQ(WriteByIndex(idx, {}, 0, c.type), 1);
  }
}

// An operator's value held on a point (the overwritten bit set in the flags word) and let go
// again: the hold's event names the writer's node, whose user it shows; the release's names
// none, as an event with a user node and no alarm standing is told as an acknowledgement.
TEST_F(ClientRecords, AHoldSetNamesTheWritersNodeAndItsReleaseNoAcknowledger) {
  StartZarn({"-d", "-E", "-H"});
  std::vector<uint8_t> img = Image(1, 20.0);
  RecordData(img.data(), img.size()).Put<double>(NumericRec::EuHigh, 100);  // within its range
  const int idx = MakeRecord("H", 1, "HELD", img);
  ASSERT_GT(idx, 0);
  Subscribe();
  for (uint32_t flags : {RecordFlag::Overwritten, 0u}) {
    SCOPED_TRACE(flags);
    uint8_t word[4];
    DbPutU32(word, 0, flags);
    ASSERT_EQ(WriteFieldStamped(nullptr, 1, idx, RecHead::Flags, word, 4, false), 1);
    const std::vector<AlarmEventRecord> raised = NewAlarms(idx);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].flags & RecordFlag::Overwritten, flags);
    if (flags) {
      EXPECT_EQ(raised[0].userNode, getnid() & 0x7F);
      EXPECT_NE(raised[0].userNode, 0);
    } else {
      EXPECT_EQ(raised[0].userNode, 0) << "a release told as an acknowledgement";
    }
  }
  // A node the byte cannot carry (beyond 127) names none, never the node of its low bits.
  const std::string node = getenv("MVRNODE") ? getenv("MVRNODE") : "";
  setenv("MVRNODE", "130", 1);
  uint8_t word[4];
  DbPutU32(word, 0, RecordFlag::Overwritten);
  const int held = WriteFieldStamped(nullptr, 1, idx, RecHead::Flags, word, 4, false);
  const std::vector<AlarmEventRecord> raised = NewAlarms(idx);
  if (node.empty()) unsetenv("MVRNODE"); else setenv("MVRNODE", node.c_str(), 1);
  ASSERT_EQ(held, 1);
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].userNode, 0);
}

TEST_F(ClientRecords, SmallRequestsAndStoppingTheServer) {
  StartZarn({"-d", "-E", "-H"});
  EXPECT_EQ(AlarmsRegister(nullptr, 0, 1), 0);
  EXPECT_EQ(AlarmUnRegister(nullptr), 0);
  EXPECT_EQ(AlarmsRegister("NOSUCH", 0, 1), -1);
  EXPECT_EQ(GetHistState(nullptr, 51), 0);
  EXPECT_EQ(ExitServer(), 1);
  EXPECT_EQ(server_.Wait(10000), 0);
}

}  // namespace
}  // namespace records_test
