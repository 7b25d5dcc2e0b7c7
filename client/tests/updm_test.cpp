// Update-manager client against the real server: lists, subscription, fetches, re-reads after
// a rescan, renewal when the server forgot the subscription, the saturated count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/records.h"
#include "client/serverlist.h"
#include "client/updm.h"
#include "server/Zarn/tests/records_fixture.h"

namespace records_test {
namespace {

class Updm : public RecordsEnv {
 protected:
  ServerListEntry* entry() { return LocateServer(kServer); }
};

TEST_F(Updm, ListSubscribeAndFetchChanges) {
  StartZarn({"-d", "-E", "-H"});
  int a = MakeRecord("U", 1, "A", Image(1, 1));
  int b = MakeRecord("U", 1, "B", Image(1, 2));
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  UpdmRecNode* na = UpdmAddRecToList(kServer, "U", 1, "A");
  UpdmRecNode* nb = UpdmAddRecToList(kServer, "U", 1, "B");
  ASSERT_TRUE(na && nb);
  EXPECT_EQ(UpdmAddRecToList(kServer, "U", 1, "A"), na);  // the same node, re-read
  EXPECT_EQ(UpdmAddRecToList(kServer, "U", 1, "MISSING"), nullptr);
  EXPECT_EQ(entry()->updmCount, 2);
  EXPECT_EQ(UpdmNodeIndex(na), a);
  EXPECT_EQ(UpdmGetFirst(kServer), na);
  EXPECT_EQ(UpdmGetLast(kServer), nb);
  EXPECT_EQ(UpdmFindRec(entry(), "U", 1, "B"), nb);

  EXPECT_EQ(UpdmRegisterList(kServer), 255);
  EXPECT_EQ(UpdmClearUpdateFlag(nullptr), 1);
  ASSERT_EQ(WriteRawNumeric(nullptr, b, 20.0), 1);
  EXPECT_EQ(UpdmGetData(kServer), 1);
  EXPECT_EQ(nb->updateFlag, UPDM_CHANGED);
  EXPECT_EQ(na->updateFlag, UPDM_SEEN);
  double v;
  std::memcpy(&v, nb->head + 12, 8);
  EXPECT_EQ(v, 20.0);
  EXPECT_EQ(UpdmGetData(kServer), 0);
  EXPECT_EQ(UpdmGetData(nullptr), 0);

  // The whole records of the list in one request.
  std::vector<uint8_t> out(2 * kNumericSize);
  EXPECT_EQ(ZarnMultRecRead(kServer, na, out.data()), 1);
  EXPECT_EQ(DbGetF64(out.data(), 12), 1.0);
  EXPECT_EQ(DbGetF64(out.data() + kNumericSize, 12), 20.0);

  // A rescan: the next fetch re-reads every node, whatever the rows say.
  UpdmClearUpdateFlag(kServer);
  entry()->reread = 1;
  EXPECT_EQ(UpdmGetData(kServer), 1);
  EXPECT_EQ(na->updateFlag, UPDM_CHANGED);
  EXPECT_EQ(nb->updateFlag, UPDM_CHANGED);
  EXPECT_EQ(entry()->reread, 0);

  // The server forgot the subscription: the fetch answers its status and subscribes again.
  zarn_test::Client other;  // an unrelated subscriber changes nothing for us
  EXPECT_EQ(UpdmUnregisterList(kServer), 1);
  EXPECT_EQ(UpdmGetData(kServer), 0);
  ASSERT_EQ(WriteRawNumeric(nullptr, a, 30.0), 1);
  EXPECT_EQ(UpdmGetData(kServer), 1);
  std::memcpy(&v, na->head + 12, 8);
  EXPECT_EQ(v, 30.0);

  // Removing nodes; the last one takes the list with it.
  UpdmDelRecFromList(kServer, nb);
  EXPECT_EQ(entry()->updmCount, 1);
  UpdmDelRecFromList(kServer, na);
  EXPECT_EQ(UpdmGetFirst(kServer), nullptr);
  EXPECT_EQ(entry()->updmCount, 0);
}

TEST_F(Updm, MoreThan910RecordsSubscribeEveryRecord) {
  StartZarn({"-d", "-E", "-H"});
  std::vector<int> idx;
  for (int i = 0; i < 912; ++i) {
    char name[16], group[16];  // at most 786 records of a type in a group
    std::snprintf(name, sizeof name, "R%d", i);
    std::snprintf(group, sizeof group, "MANY%d", i / 500);
    int x = MakeRecord(group, 1, name, Image(1, i));
    ASSERT_GT(x, 0);
    ASSERT_TRUE(UpdmAddRecToList(kServer, group, 1, name));
    idx.push_back(x);
  }
  EXPECT_EQ(entry()->updmCount, 911);
  EXPECT_EQ(UpdmRegisterList(kServer), 255);
  UpdmClearUpdateFlag(kServer);
  ASSERT_EQ(WriteRawNumeric(nullptr, idx.back(), -1), 1);
  EXPECT_EQ(UpdmGetData(kServer), 1);
  EXPECT_EQ(UpdmGetLast(kServer)->updateFlag, UPDM_CHANGED);

  // Every watched record changes before a fetch: the server's rows hold 911 of the changes and
  // it says that one was lost; the next fetch reads every head again.
  for (size_t i = 0; i < idx.size(); ++i)
    ASSERT_EQ(WriteRawNumeric(nullptr, idx[i], 1000.0 + double(i)), 1);
  EXPECT_EQ(UpdmGetData(kServer), 911);
  UpdmClearUpdateFlag(kServer);
  EXPECT_EQ(UpdmGetData(kServer), 1);
  size_t i = 0;
  for (UpdmRecNode* n = UpdmGetFirst(kServer); n; n = n->next, ++i) {
    double v;
    std::memcpy(&v, n->head + 12, 8);
    EXPECT_EQ(v, 1000.0 + double(i)) << i;
    EXPECT_EQ(n->updateFlag, UPDM_CHANGED) << i;
  }
  EXPECT_EQ(i, idx.size());
  EXPECT_EQ(UpdmFreeRecList(nullptr), 1);
  EXPECT_EQ(entry()->updmFirst, nullptr);
}

// The server list set up again takes the update lists of its entries with it, every time: no
// node is left held (unreachable, a leak), and the new list's entry has no list of the old one.
TEST_F(Updm, AServerListSetUpAgainLeavesNoUpdateList) {
  StartZarn({"-d", "-E", "-H"});
  ASSERT_GT(MakeRecord("U", 1, "A", Image(1, 1)), 0);
  ASSERT_GT(MakeRecord("U", 1, "B", Image(1, 2)), 0);
  ASSERT_EQ(UpdmNodesHeld(), 0);
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(UpdmAddRecToList(kServer, "U", 1, "A")) << round;
    ASSERT_TRUE(UpdmAddRecToList(kServer, "U", 1, "B")) << round;
    EXPECT_EQ(UpdmRegisterList(kServer), 255) << round;
    EXPECT_EQ(UpdmNodesHeld(), 2) << round;
    ResetClient();
    EXPECT_EQ(UpdmNodesHeld(), 0) << round;
    ASSERT_NE(ClientServerAttach(64000, kServer), nullptr) << round;
    EXPECT_EQ(UpdmGetFirst(kServer), nullptr) << round;
    EXPECT_EQ(entry()->updmCount, 0) << round;
  }
}

// Whether nodes' indexes still hold their records, for many nodes in a few requests: a record
// that stays holds; one deleted, and one deleted and made again (at another index) do not;
// more nodes than one answer carries are all answered; the server gone, none is confirmed.
TEST_F(Updm, IndexesHoldNamesForManyNodesAtOnce) {
  StartZarn({"-d", "-E", "-H"});
  std::vector<UpdmRecNode*> nodes;
  for (int i = 0; i < 300; ++i) {  // numeric records: some 130 to an answer
    char name[16];
    std::snprintf(name, sizeof name, "R%d", i);
    ASSERT_GT(MakeRecord("H", 1, name, Image(1, i)), 0);
    nodes.push_back(UpdmAddRecToList(kServer, "H", 1, name));
    ASSERT_TRUE(nodes.back());
  }
  ASSERT_EQ(ZarnQuery(5, nullptr, "H", 1, "R7", nullptr, nullptr, 0, 0, nullptr), 1);
  ASSERT_EQ(ZarnQuery(5, nullptr, "H", 1, "R250", nullptr, nullptr, 0, 0, nullptr), 1);
  ASSERT_GT(MakeRecord("OTHER", 1, "NEW1", Image(1, 1)), 0);  // the freed indexes taken
  ASSERT_GT(MakeRecord("OTHER", 1, "NEW2", Image(1, 1)), 0);
  ASSERT_GT(MakeRecord("H", 1, "R250", Image(1, 250)), 0);    // made again elsewhere
  std::vector<int> at(nodes.size(), 5);
  EXPECT_EQ(UpdmIndexesHoldNames(kServer, nodes.data(), int(nodes.size()), at.data()), 1);
  for (std::size_t i = 0; i < nodes.size(); ++i)
    EXPECT_EQ(at[i], i == 7 || i == 250 ? 0 : 1) << i;

  server_ = ts::Child();
  std::fill(at.begin(), at.end(), 5);
  EXPECT_LT(UpdmIndexesHoldNames(kServer, nodes.data(), 3, at.data()), 0);
  for (int i = 0; i < 3; ++i) EXPECT_LT(at[i], 0) << i;
  EXPECT_EQ(UpdmFreeRecList(nullptr), 1);
}

// The answer carries each record at its type's size, one after the other, zeros for one not
// found: records of every size (numeric 480, logical 512, text 600) asked together are each
// read at their own place, before and after a record deleted whose index another took.
TEST_F(Updm, IndexesHoldNamesReadsEachTypeAtItsPlace) {
  StartZarn({"-d", "-E", "-H"});
  const struct {
    int type;
    const char* name;
    int holds;
  } cases[] = {{1, "N1", 1}, {2, "L1", 0}, {3, "T1", 1}, {1, "N2", 1},
               {3, "T2", 1}, {2, "L2", 1}, {1, "N3", 1}};
  std::vector<UpdmRecNode*> nodes;
  for (const auto& c : cases) {
    ASSERT_GT(MakeRecord("MIX", c.type, c.name, Image(c.type, 7)), 0) << c.name;
    nodes.push_back(UpdmAddRecToList(kServer, "MIX", c.type, c.name));
    ASSERT_TRUE(nodes.back()) << c.name;
  }
  ASSERT_EQ(ZarnQuery(5, nullptr, "MIX", 2, "L1", nullptr, nullptr, 0, 0, nullptr), 1);
  ASSERT_GT(MakeRecord("OTHER", 2, "TAKER", Image(2, 1)), 0);  // the freed index taken
  std::vector<int> at(nodes.size(), 5);
  EXPECT_EQ(UpdmIndexesHoldNames(kServer, nodes.data(), int(nodes.size()), at.data()), 1);
  for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(at[i], cases[i].holds) << cases[i].name;
  EXPECT_EQ(UpdmFreeRecList(nullptr), 1);
}

// The generation of the server's record set moves when records may have been added or
// deleted, and only then: while the server's time of its last structure change (whole seconds)
// may still take another change of the same second every answer is a new generation, then it
// stands until a record is made or deleted; values written leave it. The clocks set back
// (ClockSet), the server's may come to that time again: it is in doubt until the time set
// back has passed and two seconds more. 0 with the server gone.
TEST_F(Updm, RecordSetGenerationMovesOnlyWhenRecordsMayHaveComeOrGone) {
  StartZarn({"-d", "-E", "-H"});
  // The steady clock of the rule and the wall clock, moved by hand here; setBack is a step of
  // the wall clock back.
  static std::uint64_t now = 5000000, setBack = 0;
  UpdmSetRecordSetClock([] { return now; });
  UpdmSetRecordSetWallClock([] { return 1700000000000 + now - setBack; });
  const int a = MakeRecord("U", 1, "A", Image(1, 1));
  ASSERT_GT(a, 0);
  const std::uint32_t first = UpdmRecordSetGeneration(kServer);
  EXPECT_NE(first, 0u);
  // A record made in the same second as the time seen (or the next): a new generation.
  ASSERT_GT(MakeRecord("U", 1, "B", Image(1, 2)), 0);
  const std::time_t made = std::time(nullptr);
  now += 500;
  const std::uint32_t second = UpdmRecordSetGeneration(kServer);
  EXPECT_NE(second, first);
  // Within two seconds of the time seen, still new; the first answer after them the last one.
  now += 1000;
  const std::uint32_t third = UpdmRecordSetGeneration(kServer);
  EXPECT_NE(third, second);
  now += 2000;
  const std::uint32_t settled = UpdmRecordSetGeneration(kServer);
  EXPECT_NE(settled, third);
  EXPECT_EQ(UpdmRecordSetGeneration(kServer), settled);
  ASSERT_EQ(WriteRawNumeric(nullptr, a, 20.0), 1);
  EXPECT_EQ(UpdmRecordSetGeneration(kServer), settled);
  // A record deleted once the server's clock has left the second of the last change.
  ASSERT_TRUE(ts::WaitUntil([&] { return std::time(nullptr) > made; }, 5000));
  ASSERT_EQ(ZarnQuery(5, nullptr, "U", 1, "B", nullptr, nullptr, 0, 0, nullptr), 1);
  now += 10;
  const std::uint32_t deleted = UpdmRecordSetGeneration(kServer);
  EXPECT_NE(deleted, settled);
  EXPECT_NE(deleted, 0u);
  now += 3000;
  const std::uint32_t standing = UpdmRecordSetGeneration(kServer);
  EXPECT_EQ(UpdmRecordSetGeneration(kServer), standing);
  // The clocks set back a minute: new generations until the minute and two seconds are past.
  setBack = 60000;
  std::uint32_t last = standing;
  for (int seconds : {0, 30, 31}) {
    now += seconds * 1000;
    const std::uint32_t g = UpdmRecordSetGeneration(kServer);
    EXPECT_NE(g, last) << seconds;
    last = g;
  }
  now += 1100;
  const std::uint32_t stoodAgain = UpdmRecordSetGeneration(kServer);
  EXPECT_NE(stoodAgain, last);
  EXPECT_EQ(UpdmRecordSetGeneration(kServer), stoodAgain);
  // A step forward leaves it.
  setBack = 0;
  now += 10;
  EXPECT_EQ(UpdmRecordSetGeneration(kServer), stoodAgain);
  // The server gone: 0, and nothing settled is kept for its return.
  server_ = ts::Child();
  EXPECT_EQ(UpdmRecordSetGeneration(kServer), 0u);
  UpdmSetRecordSetClock(nullptr);
  UpdmSetRecordSetWallClock(nullptr);
}

}  // namespace
}  // namespace records_test
