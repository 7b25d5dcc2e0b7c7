// The database model: names, indexes, limits, ordering, purges, heads and inheritance.
#include "server/Zarn/model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/paths.h"
#include "platform/testsupport/testsupport.h"
#include "server/Zarn/iosmgr.h"
#include "server/Zarn/records.h"
#include "server/Zarn/zarn.h"

namespace {

using dovrel::test::TempDir;

constexpr uint8_t kNumeric = RecType::Numeric;
constexpr uint8_t kAccum = RecType::Accumulator;
constexpr uint8_t kBlock = 9;    // a plain data block: no head
constexpr uint8_t kTiny = 10;    // a headed type too small for most fields

// "<prefix><n>" (std::to_string concatenation trips a false -Wrestrict in GCC 12).
std::string Name(const char* prefix, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%d", prefix, n);
  return buf;
}

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("CONFPATH", tmp_.path().c_str(), 1);
    ZarnPathsReset();
    Fresh();
    IOSEntry[1].pid = getpid();  // the I/O server 1 of the served records is at work
  }
  // An empty database with the test's record types (again: a server of a pair, say).
  void Fresh() {
    FreeDatabase();
    ASSERT_EQ(InitDatabase("S1"), 0);
    AddRecTypeDef("Numeric", kNumeric, 472, Inherit::FullHead | Inherit::Alarms);
    AddRecTypeDef("Accum", kAccum, 452, Inherit::FullHead);
    AddRecTypeDef("Block", kBlock, 40, 0);
    AddRecTypeDef("Tiny", kTiny, 10, Inherit::ShortHead);
  }
  void TearDown() override {
    IOSEntry[1].pid = 0;
    FreeDatabase();
    unsetenv("CONFPATH");
    ZarnPathsReset();
  }

  DbItem* Item(const char* group, uint8_t type) {
    DbGroup* g = AddGroup(group);
    DbItem* it = FindItem(g, type);
    return it ? it : AddItem(g, type, GetGlobRecordSize(type));
  }
  DbRecord* Add(const char* group, const char* name, uint8_t type = kNumeric, unsigned idx = 0) {
    DbItem* it = Item(group, type);
    std::vector<uint8_t> data(it ? it->dataSize : 0);
    return AddRecord(it, name, idx, FindGroup(group)->number, data.data(), data.size());
  }

  TempDir tmp_;
};

TEST_F(ModelTest, NameRules) {
  struct Case {
    std::string name;
    int want;
  };
  const std::vector<Case> cases = {
      {"PUMP_1", 1},
      {"a+b-c_d", 1},
      {std::string(80, 'x'), 1},
      {std::string(81, 'x'), ModelResult::BadNameLength},
      {"", ModelResult::BadNameLength},
      {"two words", ModelResult::BadNameChar},
      {"tab\tname", ModelResult::BadNameChar},
      {"dot.name", ModelResult::BadNameChar},
      {"semi;colon", ModelResult::BadNameChar},
      {"bar|name", ModelResult::BadNameChar},
      {"slash/name", ModelResult::BadNameChar},
      {"\x8D\xA0\xE1\xAE\xE1", 1},  // CP866 letters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidZarnNameGroup(c.name.c_str()), c.want) << c.name;
    EXPECT_EQ(ValidZarnNameRecord(c.name.c_str()), c.want) << c.name;
  }
  EXPECT_EQ(ValidZarnNameRecord(nullptr), ModelResult::BadNameLength);

  EXPECT_EQ(AddGroup("bad name"), nullptr);
  EXPECT_EQ(MVRerror, ModelResult::BadNameChar);
  EXPECT_EQ(Add("G", "bad.name"), nullptr);
  EXPECT_EQ(MVRerror, ModelResult::BadNameChar);
  EXPECT_EQ(GstDatabase->recordCount, 0);
}

TEST_F(ModelTest, IndexesAreReusedLowestFirst) {
  EXPECT_EQ(Add("G", "A")->index, 1);
  EXPECT_EQ(Add("G", "B")->index, 2);
  EXPECT_EQ(Add("G", "C")->index, 3);
  EXPECT_EQ(PurgeRecord("G", kNumeric, "B"), 1);
  EXPECT_EQ(GstDatabase->recordCount, 2);
  EXPECT_EQ(Add("G", "D")->index, 2);
  EXPECT_EQ(Add("G", "E")->index, 4);

  // A requested index whose slot is free is kept; a taken or out-of-range one gives the
  // lowest free index.
  EXPECT_EQ(Add("G", "F", kNumeric, 500)->index, 500);
  EXPECT_EQ(Add("G", "H", kNumeric, 500)->index, 5);
  EXPECT_EQ(Add("G", "I", kNumeric, 65001)->index, 6);
  DbRecord* r = nullptr;
  ASSERT_NE(GetHandleByIndex(500, &r), nullptr);
  EXPECT_STREQ(r->name, "F");
  EXPECT_EQ(Add("G", "J")->index, 7);
}

double g_retiredNow = 1000;
double RetiredClock() { return g_retiredNow; }

// The index of a deleted record that an I/O server served is not given to a new record while
// requests by that index still come (its I/O server writes on until it notices the delete):
// the new record would get the deleted point's values and alarms. A minute after the last such
// request it is given again. A record served by nobody gives its index again at once.
TEST_F(ModelTest, ADeletedServedRecordsIndexIsKeptBackWhileItIsStillWritten) {
  SetRetiredClock(RetiredClock);
  g_retiredNow = 1000;
  DbRecord* served = Add("G", "TEMP_IN");
  ASSERT_NE(served, nullptr);
  served->view().Put<uint16_t>(CommonRec::IoServerId, 1);
  ASSERT_EQ(Add("G", "B")->index, 2);
  ASSERT_EQ(served->index, 1);
  ASSERT_EQ(PurgeRecord("G", kNumeric, "TEMP_IN"), 1);
  EXPECT_EQ(Add("G", "TEMP_RET")->index, 3);
  g_retiredNow += 50;
  std::vector<uint8_t> write(32, 0);
  DbPutU16(write.data(), DBMSG_OFF_TYPE, 9);
  GcpCurrentRequest = write.data();
  EXPECT_EQ(GetHandleByIndex(1, nullptr), nullptr);  // the I/O server's next write
  GcpCurrentRequest = nullptr;
  g_retiredNow += 50;
  EXPECT_EQ(Add("G", "C")->index, 4);
  g_retiredNow += 61;  // quiet for more than a minute
  EXPECT_EQ(Add("G", "D")->index, 1);
  // Not served: given again at once.
  ASSERT_EQ(PurgeRecord("G", kNumeric, "B"), 1);
  EXPECT_EQ(Add("G", "E")->index, 2);
  // Served by an I/O server that is not at work (no program runs for it, none attached its
  // control queue): nothing can still come by the index, given again at once.
  IOSEntry[1].pid = 0;
  DbRecord* idle = Add("G", "IDLE");
  ASSERT_NE(idle, nullptr);
  idle->view().Put<uint16_t>(CommonRec::IoServerId, 1);
  const unsigned idleIndex = idle->index;
  ASSERT_EQ(PurgeRecord("G", kNumeric, "IDLE"), 1);
  EXPECT_EQ(Add("G", "F")->index, idleIndex);
  SetRetiredClock(nullptr);
}

// A request as a client sends it, in a receive-sized buffer: by index (header 32) or by names.
std::vector<uint8_t> Request(int code, unsigned index, const char* group = nullptr,
                             const char* record = nullptr) {
  std::vector<uint8_t> m(GnReceiveBufSize, 0);
  DbPutU16(m.data(), DBMSG_OFF_TYPE, uint16_t(code));
  DbPutU8(m.data(), DBMSG_OFF_FLAGS, DBMSG_FLAG_CLIENT);
  DbMsgSetHeaderSize(m.data(), group ? RecReq::ByNamesHeaderSize : RecReq::ByIndexHeaderSize);
  DbPutU8(m.data(), RecReq::RecordType, kNumeric);
  DbPutU16(m.data(), RecReq::Index, uint16_t(index));
  if (group) std::memcpy(m.data() + RecReq::Group, group, std::strlen(group));
  if (record) std::memcpy(m.data() + RecReq::Record, record, std::strlen(record));
  return m;
}

// An I/O server that writes through read-compare-write only reads an index it finds empty:
// every request by a kept-back index holds it, reads as much as writes.
TEST_F(ModelTest, AnyRequestByAKeptBackIndexHoldsIt) {
  SetRetiredClock(RetiredClock);
  const int kinds[] = {REQ_READ_RECORD_BY_INDEX, REQ_READ_RECORD_BY_INDEX_LOCK,
                       REQ_BLOCK_READ_BY_INDEX, REQ_BLOCK_WRITE_BY_INDEX};
  for (int code : kinds) {
    SCOPED_TRACE(code);
    Fresh();
    g_retiredNow = 1000;
    Add("G", "TEMP_IN")->view().Put<uint16_t>(CommonRec::IoServerId, 1);
    ASSERT_EQ(PurgeRecord("G", kNumeric, "TEMP_IN"), 1);
    for (int minute = 0; minute < 3; ++minute) {
      g_retiredNow += 50;
      std::vector<uint8_t> m = Request(code, 1);
      if (code == REQ_BLOCK_READ_BY_INDEX || code == REQ_BLOCK_WRITE_BY_INDEX) {
        uint8_t* item = m.data() + DBMSG_HEADER_SIZE;  // one item: index 1, the value
        DbPutU16(item, BlockItem::Index, 1);
        DbPutU16(item, BlockItem::RecordType, kNumeric);
        DbPutU16(item, BlockItem::Offset, RecHead::Value);
        DbPutU16(item, BlockItem::Length, 8);
        DbMsgSetHeaderSize(m.data(), DBMSG_HEADER_SIZE);
        DbMsgSetDataLength(m.data(), BlockItem::Size + 8);
      }
      GcpCurrentRequest = m.data();
      if (code == REQ_BLOCK_READ_BY_INDEX) EXPECT_EQ(BlockReadByIndex(m.data()), 0);
      else if (code == REQ_BLOCK_WRITE_BY_INDEX) EXPECT_EQ(BlockWriteByIndex(m.data()), 0);
      else EXPECT_EQ(ReadRecordByIndex(m.data(), code == REQ_READ_RECORD_BY_INDEX_LOCK), 0);
      GcpCurrentRequest = nullptr;
    }
    g_retiredNow += 50;
    EXPECT_EQ(Add("G", "NEW")->index, 2);  // 1 still held, 200 s after the delete
  }
  SetRetiredClock(nullptr);
}

// A driver asking every half minute what each index holds (how it finds its points again) does
// not hold a kept-back index: it is given again a minute after the delete.
TEST_F(ModelTest, AScanOfWhatIndexesHoldLetsAKeptBackIndexGo) {
  SetRetiredClock(RetiredClock);
  Fresh();
  g_retiredNow = 1000;
  Add("G", "TEMP_IN")->view().Put<uint16_t>(CommonRec::IoServerId, 1);
  ASSERT_EQ(PurgeRecord("G", kNumeric, "TEMP_IN"), 1);
  for (int scan = 0; scan < 3; ++scan) {
    g_retiredNow += 30;
    std::vector<uint8_t> m = Request(REQ_RECINFO_BY_INDEX, 1);
    GcpCurrentRequest = m.data();
    EXPECT_EQ(RecInfoByIndex(m.data()), 0);
    GcpCurrentRequest = nullptr;
  }
  EXPECT_EQ(Add("G", "NEW")->index, 1);  // 90 s after the delete
  SetRetiredClock(nullptr);
}

// The active server names in a create the index it gives, so that its standby, which never
// saw the reads that hold a kept-back index and let it go, gives the new record the same one.
TEST_F(ModelTest, ACreateCarriesTheIndexTheActiveServerGives) {
  SetRetiredClock(RetiredClock);
  auto plant = [this] {
    Fresh();
    g_retiredNow = 1000;
    Add("G", "TEMP_IN")->view().Put<uint16_t>(CommonRec::IoServerId, 1);
    Add("G", "B");
    ASSERT_EQ(PurgeRecord("G", kNumeric, "TEMP_IN"), 1);
  };
  // Active: the I/O server still reads index 1.
  plant();
  g_retiredNow += 50;
  EXPECT_EQ(GetHandleByIndex(1, nullptr), nullptr);
  g_retiredNow += 50;
  std::vector<uint8_t> create = Request(REQ_WRITE_RECORD, 0, "G", "NEW");
  NameNewRecordIndex(create.data());
  std::vector<uint8_t> copy = create;  // what the standby gets
  DbPutU8(copy.data(), DBMSG_OFF_FLAGS, 0);
  ASSERT_EQ(WriteRecord(create.data()), 1);
  EXPECT_EQ(DbGetU16(create.data(), RecReq::Index), 3);
  // Standby: the same records, no reads: index 1 is quiet there.
  plant();
  g_retiredNow += 100;
  ASSERT_EQ(WriteRecord(copy.data()), 1);
  EXPECT_EQ(DbGetU16(copy.data(), RecReq::Index), 3);
  // A standby taking over holds what it keeps back for a full minute again.
  plant();
  g_retiredNow += 100;
  RenewKeptBack();
  g_retiredNow += 50;
  EXPECT_EQ(Add("G", "C")->index, 3);
  SetRetiredClock(nullptr);
}

// When the only empty slots are kept back, a new record without an index is refused as such,
// not as a full table; an index the active server named is still taken.
TEST_F(ModelTest, OnlyKeptBackSlotsEmptyIsNotAFullTable) {
  SetRetiredClock(RetiredClock);
  g_retiredNow = 1000;
  int n = 0;
  for (int g = 0; n < 65000; ++g) {
    std::string group = Name("H", g);
    for (int i = 0; i < GnMaxRecordsPerItem && n < 65000; ++i, ++n)
      ASSERT_NE(Add(group.c_str(), Name("R", i).c_str()), nullptr) << n;
  }
  DbRecord* served = nullptr;
  ASSERT_NE(GetHandleByIndex(7, &served), nullptr);
  served->view().Put<uint16_t>(CommonRec::IoServerId, 1);
  std::string group = Name("H", 0), name = served->name;
  ASSERT_EQ(PurgeRecord(group.c_str(), kNumeric, name.c_str()), 1);
  EXPECT_EQ(Add("LAST", "R"), nullptr);
  EXPECT_EQ(MVRerror, ModelResult::IndexesKeptBack);
  DbRecord* named = Add("LAST", "R", kNumeric, 7);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->index, 7);
  SetRetiredClock(nullptr);
}

TEST_F(ModelTest, ItemAndTableLimits) {
  for (int i = 0; i < GnMaxRecordsPerItem; ++i)
    ASSERT_NE(Add("G", Name("R", i).c_str()), nullptr) << i;
  EXPECT_EQ(Add("G", "ONE_MORE"), nullptr);
  EXPECT_EQ(MVRerror, ModelResult::ItemFull);

  // Fill the index table to 65000 records across groups.
  int n = GnMaxRecordsPerItem;
  for (int g = 0; n < 65000; ++g) {
    std::string group = Name("H", g);
    for (int i = 0; i < GnMaxRecordsPerItem && n < 65000; ++i, ++n)
      ASSERT_NE(Add(group.c_str(), Name("R", i).c_str()), nullptr) << n;
  }
  EXPECT_EQ(GstDatabase->recordCount, 65000);
  EXPECT_EQ(Add("LAST", "R"), nullptr);
  EXPECT_EQ(MVRerror, ModelResult::IndexTableFull);

  // A freed slot is found again.
  EXPECT_EQ(PurgeRecord("H3", kNumeric, "R7"), 1);
  DbRecord* r = Add("LAST", "R");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(GetHandleByIndex(r->index, nullptr), r->data());
}

TEST_F(ModelTest, ByteWiseOrdering) {
  for (const char* g : {"beta", "Alpha", "alpha", "Beta", "_x"}) AddGroup(g);
  std::vector<std::string> groups;
  for (DbGroup* g = GstDatabase->firstGroup; g; g = g->next) groups.push_back(g->name);
  EXPECT_EQ(groups, (std::vector<std::string>{"Alpha", "Beta", "_x", "alpha", "beta"}));
  EXPECT_STREQ(GstDatabase->lastGroup->name, "beta");

  for (const char* r : {"m", "B", "a", "Z"}) Add("Alpha", r);
  std::vector<std::string> recs;
  for (DbRecord* r = FindItem(FindGroup("Alpha"), kNumeric)->firstRecord; r; r = r->next)
    recs.push_back(r->name);
  EXPECT_EQ(recs, (std::vector<std::string>{"B", "Z", "a", "m"}));
  EXPECT_STREQ(FindItem(FindGroup("Alpha"), kNumeric)->lastRecord->name, "m");

  DbGroup* g = FindGroup("Beta");
  for (uint8_t t : {kBlock, kNumeric, kAccum}) AddItem(g, t, 0);
  EXPECT_EQ(AddItem(g, kNumeric, 0), nullptr);  // one item per type
  std::vector<int> types;
  for (DbItem* it = g->firstItem; it; it = it->next) types.push_back(it->type);
  EXPECT_EQ(types, (std::vector<int>{kNumeric, kAccum, kBlock}));
  EXPECT_EQ(g->itemCount, 3);
  EXPECT_EQ(AddGroup("Beta"), g);  // adding an existing group returns it
}

TEST_F(ModelTest, Purges) {
  Add("G", "A");
  Add("G", "B");
  Add("G", "C", kAccum);
  Add("K", "A");
  std::string file = tmp_.path() + "/Database";
  ASSERT_EQ(system(("mkdir -p " + file).c_str()), 0);
  dovrel::test::WriteFile(file + "/G.Group", "x");
  dovrel::test::WriteFile(file + "/G.BUGroup", "x");

  EXPECT_EQ(PurgeRecord("G", kNumeric, "missing"), 0);
  EXPECT_EQ(PurgeRecord("G", kNumeric, "B"), 1);  // the last record: the tail link follows
  EXPECT_STREQ(FindItem(FindGroup("G"), kNumeric)->lastRecord->name, "A");
  Add("G", "D");
  EXPECT_STREQ(FindItem(FindGroup("G"), kNumeric)->lastRecord->name, "D");

  EXPECT_EQ(PurgeItem("G", kBlock), 0);
  EXPECT_EQ(PurgeItem("G", kAccum), 1);
  EXPECT_EQ(FindGroup("G")->itemCount, 1);
  EXPECT_EQ(GstDatabase->recordCount, 3);

  EXPECT_EQ(PurgeGroup("nothing"), 0);
  EXPECT_EQ(PurgeGroup("G"), 1);
  EXPECT_EQ(FindGroup("G"), nullptr);
  EXPECT_EQ(GstDatabase->groupCount, 1);
  EXPECT_EQ(GstDatabase->recordCount, 1);
  EXPECT_EQ(GstDatabase->lowestFreeIndex, 1);
  EXPECT_EQ(dovrel::test::ReadFile(file + "/G.Group"), "");
  EXPECT_EQ(dovrel::test::ReadFile(file + "/G.BUGroup"), "x");
  EXPECT_EQ(Add("G", "A")->index, 1);

  // Group numbers stay unique after a purge, so lookups by number find the right group.
  DbGroup* z = AddGroup("Z");
  EXPECT_NE(z->number, FindGroup("K")->number);
  EXPECT_EQ(FindGroupByIndex(z->number), z);
  EXPECT_EQ(FindGroupByIndex(0), nullptr);
}

TEST_F(ModelTest, HeadIsFixedAtCreation) {
  struct Case {
    uint8_t type;
    uint16_t ioServer;
    uint32_t flagsIn;
    uint32_t flagsOut;
  };
  const uint32_t dirty = 0x1 | 0x2 | 0x4 | 0x8 | 0x40 | 0x200 | 0x2000 | 0x4000 | 0x100000 |
                         0x200000 | 0x800;
  const std::vector<Case> cases = {
      {kNumeric, 3, 0, RecordFlag::ValueInvalid},
      {kNumeric, 0, RecordFlag::ValueInvalid, 0},
      {kNumeric, 0, dirty, 0x8 | 0x40 | 0x800},
      {kAccum, 0, dirty, 0x8 | 0x800},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::vector<uint8_t> image(GetGlobRecordSize(c.type), 0);
    RecordData d(image.data(), image.size());
    d.Put<uint16_t>(RecHead::Index, 999);
    d.Put<uint16_t>(RecHead::Type, 77);
    d.SetFlags(c.flagsIn);
    d.Put<uint16_t>(CommonRec::IoServerId, c.ioServer);
    DbItem* it = Item("G", c.type);
    std::string name = Name("R", n++);
    DbRecord* r = AddRecord(it, name.c_str(), 0, 1, image.data(), image.size());
    ASSERT_NE(r, nullptr);
    RecordData got = r->view();
    EXPECT_EQ(got.Get<uint16_t>(RecHead::Index), r->index) << name;
    EXPECT_EQ(got.Get<uint16_t>(RecHead::Type), c.type) << name;
    EXPECT_EQ(got.Flags(), c.flagsOut) << name;
    EXPECT_EQ(r->updateCount, 1);
  }

  // A plain data block is copied as it comes.
  std::vector<uint8_t> block(40, 0xAB);
  DbRecord* b = AddRecord(Item("G", kBlock), "BLK", 0, 1, block.data(), block.size());
  EXPECT_EQ(std::vector<uint8_t>(b->data(), b->data() + 40), block);

  // A headed type too small for the flags word gets index and type, nothing beyond its end.
  std::vector<uint8_t> tiny(10, 0xFF);
  DbRecord* t = AddRecord(Item("G", kTiny), "TINY", 0, 1, tiny.data(), tiny.size());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->dataSize, 10u);
  EXPECT_EQ(t->view().Get<uint16_t>(RecHead::Type), kTiny);
  EXPECT_EQ(t->view().Flags(), 0u);  // no such field: the fallback

  // Short data leaves the rest of a new image zero.
  DbRecord* s = AddRecord(Item("G", kBlock), "SHORT", 0, 1, block.data(), 4);
  EXPECT_EQ(s->data()[3], 0xAB);
  EXPECT_EQ(s->data()[4], 0);
}

TEST_F(ModelTest, ItemDataSizeKeepsStoredRecordsWhole) {
  DbGroup* g = AddGroup("G");
  // A group file from a larger definition: its records stay whole, never cut to the type.
  DbItem* it = AddItem(g, kBlock, 100);
  std::vector<uint8_t> image(100, 1);
  DbRecord* r = AddRecord(it, "R", 0, g->number, image.data(), image.size());
  EXPECT_EQ(it->dataSize, 100);
  EXPECT_EQ(r->dataSize, 100u);
  EXPECT_EQ(r->data()[99], 1);

  // A type no longer defined (or a missing type file) keeps the group file's size, so a
  // save writes back what was loaded.
  DbItem* unknown = AddItem(g, 200, 64);
  DbRecord* u = AddRecord(unknown, "U", 0, g->number, image.data(), image.size());
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(unknown->dataSize, 64);
  EXPECT_EQ(u->dataSize, 64u);
  EXPECT_EQ(u->data()[63], 1);
  EXPECT_EQ(GetGlobRecordSize(200), 0);
  EXPECT_EQ(GetGlobRecordName(200), nullptr);
}

TEST_F(ModelTest, InheritanceIsCachedAndLateTypesSeen) {
  EXPECT_EQ(GetGlobRecordInheritence(kNumeric), Inherit::FullHead | Inherit::Alarms);
  EXPECT_EQ(GetGlobRecordInheritence(kBlock), 0);
  EXPECT_EQ(GetGlobRecordInheritence(50), 0);
  AddRecTypeDef("Late", 50, 68, Inherit::FullHead);
  EXPECT_EQ(GetGlobRecordInheritence(50), Inherit::FullHead);
  // The first definition of a number is the one found.
  AddRecTypeDef("Again", kNumeric, 10, 0);
  EXPECT_EQ(GetGlobRecordSize(kNumeric), 472);
  EXPECT_STREQ(GetGlobRecordName(kNumeric), "Numeric");
  EXPECT_EQ(GetGlobRecordInheritence(kNumeric), Inherit::FullHead | Inherit::Alarms);
}

TEST_F(ModelTest, UpdateCounterWraps) {
  DbRecord* r = Add("G", "A");
  r->updateCount = 65000;
  RaiseUpdateCount(r);
  EXPECT_EQ(r->updateCount, 65001);
  RaiseUpdateCount(r);
  EXPECT_EQ(r->updateCount, 1);
  ResetAllUpdateCount();
  EXPECT_EQ(r->updateCount, 0);
}

TEST_F(ModelTest, LookupsLeaveStatusAndAddNoItem) {
  uint8_t request[32] = {};
  GcpCurrentRequest = request;
  DbRecord* a = Add("G", "A");

  DbRecord* rec = nullptr;
  EXPECT_EQ(GetHandleByIndex(a->index, &rec), a->data());
  EXPECT_EQ(rec, a);
  EXPECT_EQ(GcpRecord, a->data());
  EXPECT_EQ(GetHandleByIndex(0, &rec), nullptr);
  EXPECT_EQ(GetHandleByIndex(GuMaxIndex, &rec), nullptr);
  EXPECT_EQ(request[6], 0);  // out of range leaves the status
  EXPECT_EQ(GetHandleByIndex(77, &rec), nullptr);
  EXPECT_EQ(static_cast<int8_t>(request[6]), ModelResult::IndexEmpty);
  EXPECT_EQ(GcpRecord, nullptr);

  DbGroup* g = nullptr;
  DbItem* it = nullptr;
  request[6] = request[7] = 0;
  EXPECT_EQ(GetRecordHandle(&g, "G", &it, kNumeric, &rec, "A"), a->data());
  EXPECT_EQ(GetRecordHandle(&g, "G", &it, kNumeric, &rec, "B"), nullptr);
  EXPECT_EQ(static_cast<int8_t>(request[6]), ModelResult::RecordNotFound);
  EXPECT_EQ(GetRecordHandle(&g, "nothing", &it, kNumeric, &rec, "A"), nullptr);
  EXPECT_EQ(g, nullptr);

  // By names in a group without that type: none, and the group gains no item of it.
  EXPECT_EQ(FindItem(FindGroup("G"), kAccum), nullptr);
  EXPECT_EQ(GetRecordHandle(&g, "G", &it, kAccum, &rec, "A"), nullptr);
  EXPECT_EQ(g, FindGroup("G"));
  EXPECT_EQ(it, nullptr);
  EXPECT_EQ(FindItem(FindGroup("G"), kAccum), nullptr);
  GcpCurrentRequest = nullptr;
}

TEST_F(ModelTest, OverwritingAnExistingNameKeepsItsIndex) {
  DbRecord* a = Add("G", "A", kNumeric, 40);
  std::vector<uint8_t> image(472, 0);
  RecordData(image.data(), image.size()).Put<double>(RecHead::Value, 12.5);
  DbRecord* again = AddRecord(FindItem(FindGroup("G"), kNumeric), "A", 7, 1, image.data(),
                              image.size());
  EXPECT_EQ(again, a);
  EXPECT_EQ(a->index, 40);
  EXPECT_EQ(a->view().Get<double>(RecHead::Value), 12.5);
  EXPECT_EQ(a->view().Get<uint16_t>(RecHead::Index), 40);
  EXPECT_EQ(GstDatabase->recordCount, 1);
}

TEST_F(ModelTest, NodeImages) {
  DbGroup* g = AddGroup("Plant");
  DbItem* it = AddItem(g, kNumeric, 472);
  DbRecord* r = Add("Plant", "FT_101", kNumeric, 321);
  r->updateCount = 9;

  uint8_t gi[kGroupImageSize];
  EncodeGroupImage(*g, gi);
  EXPECT_EQ(gi[0], 4);
  EXPECT_STREQ(reinterpret_cast<char*>(gi + 18), "Plant");
  EXPECT_EQ(gi[101], 1);  // item count
  GroupImage gd;
  DecodeGroupImage(gi, gd);
  EXPECT_EQ(gd.version, 4);
  EXPECT_STREQ(gd.name, "Plant");
  EXPECT_EQ(gd.itemCount, 1);

  uint8_t ii[kItemImageSize];
  EncodeItemImage(*it, ii);
  EXPECT_EQ(ii[0], kNumeric);
  EXPECT_EQ(ii[1] | ii[2] << 8, 472);
  EXPECT_EQ(ii[5], 1);
  ItemImage id;
  DecodeItemImage(ii, id);
  EXPECT_EQ(id.dataSize, 472);
  EXPECT_EQ(id.recordCount, 1);

  uint8_t ri[kRecordImageHeadSize];
  EncodeRecordImageHead(*r, ri);
  EXPECT_EQ(ri[4], kNumeric);
  EXPECT_STREQ(reinterpret_cast<char*>(ri + 7), "FT_101");
  EXPECT_EQ(ri[88] | ri[89] << 8, 321);
  EXPECT_EQ(ri[90], 9);
  RecordImageHead rd;
  DecodeRecordImageHead(ri, rd);
  EXPECT_EQ(rd.index, 321);
  EXPECT_STREQ(rd.name, "FT_101");

  FieldDef f{};
  f.id = 7;
  f.kind = 'F';
  f.offset = 20;
  f.value = 0x400;
  std::snprintf(f.name, sizeof f.name, "Inhibit");
  f.flagMask = 0x81;
  uint8_t fi[kFieldDefImageSize];
  EncodeFieldDef(f, fi);
  EXPECT_EQ(fi[0], 7);
  EXPECT_EQ(fi[2], 'F');
  EXPECT_EQ(fi[4], 20);
  EXPECT_EQ(fi[9], 4);
  EXPECT_STREQ(reinterpret_cast<char*>(fi + 12), "Inhibit");
  EXPECT_EQ(fi[61], 0x81);
}

}  // namespace
