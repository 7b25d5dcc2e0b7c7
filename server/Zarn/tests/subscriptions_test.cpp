// Update subscriptions: rows noted per subscriber, filters, the body mark, reads that clear,
// unsubscribing, expiry and the limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "server/Zarn/model.h"
#include "server/Zarn/subscriptions.h"
#include "server/Zarn/tests/records_fixture.h"
#include "server/Zarn/zarn.h"

namespace records_test {
namespace {

class Subscriptions : public RecordsEnv {};

// Rows of a request 33 reply: index -> flags.
std::vector<std::pair<int, uint32_t>> Rows(zarn_test::Client& c) {
  std::vector<std::pair<int, uint32_t>> rows;
  int n = DbGetI32(c.buf(), 16);
  for (int i = 0; i < n; ++i) {
    const uint8_t* r = c.buf() + 20 + 68 * size_t(i);
    rows.push_back({DbGetU16(r, 0), DbGetU32(r, 20)});
  }
  return rows;
}

TEST_F(Subscriptions, RowsAfterWritesThroughTheRealServer) {
  StartZarn({"-d", "-E", "-H"});
  int a = MakeRecord("UPD", 1, "A", Image(1, 1));
  int b = MakeRecord("UPD", 1, "B", Image(1, 2));
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  zarn_test::Client sub;
  uint8_t* m = sub.Request(30, 32, 2);
  DbPutU16(m, 20, 1);
  DbPutU16(m, 32, uint16_t(a));  // only a
  ASSERT_EQ(sub.Send(34), 16);
  ASSERT_EQ(sub.status(), 255);

  // a three times (once with more than the head), b once: one row of a, body mark kept.
  ASSERT_EQ(WriteRawNumeric(nullptr, a, 10), 1);
  std::vector<uint8_t> whole = Image(1, 11);
  ASSERT_EQ(ZarnQuery(8, nullptr, "UPD", 1, "A", nullptr, nullptr, kNumericSize, 0, whole.data()), 1);
  ASSERT_EQ(WriteRawNumeric(nullptr, a, 12), 1);
  ASSERT_EQ(WriteRawNumeric(nullptr, b, 13), 1);

  sub.Request(33, 32);
  ASSERT_GE(sub.Send(32), 20);
  ASSERT_EQ(sub.status(), 1);
  auto rows = Rows(sub);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, a);
  EXPECT_TRUE(rows[0].second & kUpdBodyChanged);
  EXPECT_EQ(DbGetF64(sub.buf() + 20, 12), 12.0);
  EXPECT_EQ(DbMsgDataLength(sub.buf()), 4 + 68);

  // The read cleared the rows; a 20-byte write at 12 brings the head without the body mark.
  std::vector<uint8_t> part(20, 0);
  DbPutF64(part.data(), 0, 14.0);
  ASSERT_EQ(WriteByIndex(a, part, 12), 1);
  sub.Request(33, 32);
  ASSERT_GE(sub.Send(32), 20);
  rows = Rows(sub);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].second & kUpdBodyChanged);

  // Unsubscribed: a read answers status 0 with the bare 16-byte header.
  sub.Request(31, 32);
  ASSERT_EQ(sub.Send(32), 16);
  EXPECT_EQ(sub.status(), 1);
  sub.Request(33, 32);
  EXPECT_EQ(sub.Send(32), 16);
  EXPECT_EQ(sub.status(), 0);
}

// Deleting a record type of a group, or a whole group, tells whoever watches its records, as
// deleting one record does: each deleted record comes as a row.
TEST_F(Subscriptions, DeletingATypeOrAGroupTellsTheWatchers) {
  StartZarn({"-d", "-E", "-H"});
  int a = MakeRecord("UPD", 1, "A", Image(1, 1));
  int b = MakeRecord("UPD", 1, "B", Image(1, 2));
  int c = MakeRecord("UPD", 2, "C", Image(2, 1));
  int d = MakeRecord("GONE", 1, "D", Image(1, 4));
  int e = MakeRecord("GONE", 2, "E", Image(2, 0));
  int kept = MakeRecord("KEPT", 1, "K", Image(1, 5));
  for (int i : {a, b, c, d, e, kept}) ASSERT_GT(i, 0);
  zarn_test::Client sub;
  sub.Request(30, 32, 0);  // every record
  ASSERT_EQ(sub.Send(32), 16);
  ASSERT_EQ(sub.status(), 255);
  auto indexes = [&] {
    std::vector<int> out;
    sub.Request(33, 32);
    EXPECT_GE(sub.Send(32), 20);
    for (auto [index, flags] : Rows(sub)) out.push_back(index);
    std::sort(out.begin(), out.end());
    return out;
  };
  indexes();  // nothing yet, or the creations
  struct Case {
    int request;
    const char* group;
    int type;
    std::vector<int> told;
  } cases[] = {{4, "UPD", 1, {a, b}}, {3, "GONE", 0, {d, e}}};
  for (Case& k : cases) {
    std::sort(k.told.begin(), k.told.end());
    ASSERT_EQ(ZarnQuery(k.request, nullptr, k.group, k.type, nullptr, nullptr, nullptr, 0, 0,
                        nullptr),
              1)
        << k.group;
    EXPECT_EQ(indexes(), k.told) << k.group;
  }
}

// ---- The subscriptions in this process, with a clock of the test's own ----

double gNow = 1000;
double Clock() { return gNow; }

class SubscriptionModel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitDatabase("T1"), 0);
    AddRecTypeDef("Numeric", 1, 480, Inherit::FullHead | Inherit::ShortHead | Inherit::Alarms);
    AddRecTypeDef("Short", 4, 60, Inherit::ShortHead);
    AddRecTypeDef("Plain", 9, 40, 0);
    buf_.assign(GnReceiveBufSize, 0);
    gNow = 1000;
    SetUpdClock(Clock);
  }
  void TearDown() override {
    ResetUpdSubs();
    SetUpdClock(nullptr);
    FreeDatabase();
  }
  int Subscribe(uint32_t node, int rcvid, std::vector<uint16_t> filter = {},
                int count = -1, int dataLength = -1) {
    std::fill(buf_.begin(), buf_.begin() + 64, 0);
    DbPutU16(buf_.data(), 0, 30);
    DbPutU16(buf_.data(), 2, 32);
    DbPutU16(buf_.data(), 4, uint16_t(dataLength < 0 ? 2 * filter.size() : size_t(dataLength)));
    DbPutU32(buf_.data(), 8, node);
    DbPutU16(buf_.data(), 20, uint16_t(count < 0 ? int(filter.size()) : count));
    for (size_t i = 0; i < filter.size(); ++i) DbPutU16(buf_.data(), 32 + 2 * i, filter[i]);
    return AddUpdSubs(buf_.data(), rcvid);
  }
  std::vector<int> Read(uint32_t node, int rcvid, int* status = nullptr) {
    DbPutU32(buf_.data(), 8, node);
    int s = SubReadList(buf_.data(), rcvid);
    if (status) *status = s;
    std::vector<int> idx;
    if (s != DB_STATUS_DONE && s != DB_STATUS_UPD_MISSED) return idx;
    for (int i = 0; i < DbGetI32(buf_.data(), 16); ++i)
      idx.push_back(DbGetU16(buf_.data(), 20 + 68 * size_t(i)));
    return idx;
  }
  void Change(uint16_t index, uint16_t type = 1, int body = 0) {
    uint8_t head[68] = {};
    DbPutU16(head, 0, index);
    DbPutU16(head, 2, type);
    PutInUpdList(head, body);
  }
  std::vector<uint8_t> buf_;
};

TEST_F(SubscriptionModel, FiltersTypesAndUnsignedIndexes) {
  ASSERT_EQ(Subscribe(1, 10, {5, 7, 40000}), 255);
  ASSERT_EQ(Subscribe(1, 11), 255);  // every record
  for (uint16_t i : {5, 6, 7, 40000}) Change(i);
  Change(8, 9);  // a type without a head is never noted
  EXPECT_EQ(Read(1, 10), (std::vector<int>{5, 7, 40000}));
  EXPECT_EQ(Read(1, 11), (std::vector<int>{5, 6, 7, 40000}));
  // A filter count above what the data part carries is cut to it.
  ASSERT_EQ(Subscribe(1, 12, {6}, 500, 2), 255);
  Change(6);
  Change(5);
  EXPECT_EQ(Read(1, 12), (std::vector<int>{6}));
  // A second request 30 of the same subscriber replaces the filter and drops the rows.
  Change(6);
  ASSERT_EQ(Subscribe(1, 12, {5}), 255);
  EXPECT_EQ(Read(1, 12), (std::vector<int>{}));
  EXPECT_EQ(GnSubscriberCount, 3);
}

TEST_F(SubscriptionModel, At911RowsFurtherRecordsWaitButPendingRowsRefresh) {
  ASSERT_EQ(Subscribe(2, 1), 255);
  for (int i = 1; i <= 912; ++i) Change(uint16_t(i));
  Change(3, 1, 1);  // pending: refreshed, with the body mark
  int status = 0;
  std::vector<int> rows = Read(2, 1, &status);
  ASSERT_EQ(rows.size(), 911u);
  EXPECT_EQ(rows.back(), 911);
  EXPECT_TRUE(DbGetU32(buf_.data(), 20 + 68 * 2 + 20) & kUpdBodyChanged);
  // The change of record 912 was lost: the read says so, once.
  EXPECT_EQ(status, DB_STATUS_UPD_MISSED);
  Read(2, 1, &status);
  EXPECT_EQ(status, DB_STATUS_DONE);
  // Full with pending records only changing again: nothing is lost.
  for (int i = 1; i <= 911; ++i) Change(uint16_t(i));
  Change(5);
  EXPECT_EQ(Read(2, 1, &status).size(), 911u);
  EXPECT_EQ(status, DB_STATUS_DONE);
  // A second request 30 drops pending rows: the next read says changes were lost.
  Change(7);
  ASSERT_EQ(Subscribe(2, 1), 255);
  EXPECT_TRUE(Read(2, 1, &status).empty());
  EXPECT_EQ(status, DB_STATUS_UPD_MISSED);
}

TEST_F(SubscriptionModel, UnreadFor30SecondsExpires) {
  ASSERT_EQ(Subscribe(1, 1), 255);
  ASSERT_EQ(Subscribe(1, 2), 255);
  gNow += 20;
  Read(1, 2);  // read: stays
  gNow += 11;
  Change(1);  // noting a change drops the one unread for 31 s
  int status = -1;
  Read(1, 1, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(GnSubscriberCount, 1);
  gNow += 31;
  ExpireUpdSubs();  // and so does the per-second work
  EXPECT_EQ(GnSubscriberCount, 0);
}

TEST_F(SubscriptionModel, LimitsOfNodesAndSubscriptions) {
  EXPECT_EQ(Subscribe(257, 1), -17);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(Subscribe(uint32_t(i % 256 + 1), 100 + i), 255);
  EXPECT_EQ(Subscribe(1, 9999), -17);
  DelUpdSubs(1, 100);
  EXPECT_EQ(Subscribe(1, 9999), 255);
}

}  // namespace
}  // namespace records_test
