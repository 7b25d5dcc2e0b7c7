// The real server of a pair (its changes mirrored to a standby) fed requests a careless or
// hostile client would send: headers that claim less than themselves, lengths that do not
// match what came, random bytes in every field. It must answer each one and keep serving.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <array>
#include <random>

#include "server/Zarn/tests/zarn_tree.h"

namespace zarn_test {
namespace {

using dovrel::test::Child;

// A pair: this node is 0 ("alpha"), its partner 5 ("beta", not running); the messenger
// stand-in logs what it is given to mirror.
class ZarnPair : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.WritePlant({{"G1", 1, "A", 4, 1.5}, {"G1", 1, "B", 5, 2.5}, {"G2", 3, "T", 6, 0}});
    zarn_ = tree_.StartServing({"-d", "-E", "-H"},
                               {"DOVREL_NODENAME=alpha", "TWINLINK_LOG=" + log_,
                                "SRVRLIST=T1,[0]/net/alpha,[5]/net/beta"});
  }
  void TearDown() override {
    EXPECT_TRUE(zarn_.Signal(SIGTERM)) << "the server is gone";
    EXPECT_EQ(zarn_.Wait(10000), 0);
  }

  // The server still answers, with the records it started with.
  bool Serving() {
    Client c;
    c.Request(REQ_PING | 1 << 8, 16);
    return c.ok() && c.Send(16) == 16 && c.status() == 1;
  }
  size_t MirroredCount() {
    std::string all = dovrel::test::ReadFile(log_);
    size_t n = 0;
    for (size_t at = 0; at + 4 <= all.size(); at += 4 + DbGetU32(all.data(), at)) ++n;
    return n;
  }

  ZarnTree tree_;
  dovrel::test::TempDir logs_;
  std::string log_ = logs_ / "mirrored";
  Child zarn_;
};

// The smallest of them: type 9, header size 0, data length 0, node 1, flags 1. Every request
// that changes the database (and so is mirrored) and the saves, at every header size below
// the header itself: refused before any handler or the mirroring sees it.
TEST_F(ZarnPair, HeadersShorterThanAHeaderAreRefusedBeforeAnyHandler) {
  Client c;
  ASSERT_TRUE(c.ok());
  for (int type : {REQ_CREATE_GROUP, REQ_CREATE_ITEM, REQ_PURGE_GROUP, REQ_PURGE_ITEM,
                   REQ_PURGE_RECORD, REQ_WRITE_RECORD, REQ_WRITE_RECORD_BY_INDEX,
                   REQ_SAVE_BACKUP, REQ_SAVE, REQ_BLOCK_WRITE_BY_INDEX, REQ_RECORD_COUNT,
                   REQ_PING}) {
    for (int hs = 0; hs < 16; ++hs) {
      for (int dl : {0, 4, 196}) {
        SCOPED_TRACE(testing::Message() << "type " << type << " header size " << hs
                                        << " data length " << dl);
        uint8_t* m = c.Request(type, hs, dl);
        ASSERT_EQ(m[0], type);
        ASSERT_EQ(m[8], 1);
        ASSERT_EQ(m[13], 1);
        errno = 0;
        EXPECT_EQ(c.Send(size_t(std::max(16, hs + dl))), -1);
        EXPECT_EQ(errno, EINVAL);
        ASSERT_TRUE(Serving());
      }
    }
  }
  EXPECT_EQ(MirroredCount(), 0u);
  // Nothing reached a handler: the records are as they were.
  c.Request(REQ_RECORD_COUNT, 20);
  ASSERT_EQ(c.Send(20), 20);
  EXPECT_EQ(DbGetU16(c.buf(), 18), 3);
}

// Random requests of every type, most of them mirrored (flag bit 0), half of them with header
// sizes 0 to 15. Types that stop the server or make the sender one of its reader tasks are
// left out; a request the server keeps waiting (a subscription read, say) times out here.
TEST_F(ZarnPair, SurvivesRandomRequestsWithShortHeadersAndMirroring) {
  std::mt19937 rng(81);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Client c;
  ASSERT_TRUE(c.ok());
  int coid = name_open("MRTDBS/T1", 0);
  ASSERT_GT(coid, 0);
  std::vector<uint8_t> msg(ZARN_MAX_MESSAGE), reply(ZARN_MAX_MESSAGE);
  for (int i = 0; i < 3000; ++i) {
    int type;
    do type = pick(0, 255);
    while (type == REQ_STOP_SERVER || type == REQ_HIST_READER_READY ||
           type == REQ_EVENT_READER_READY || (type >= REQ_IOS_FIRST && type <= REQ_IOS_LAST));
    int hs = pick(0, 1) ? pick(0, 15) : pick(16, 300);
    int dl = std::array<int, 3>{15, 600, 8000}[size_t(pick(0, 2))];
    dl = pick(0, dl);
    if (pick(0, 15) == 0) hs = dl = 0;
    size_t claimed = size_t(hs + dl);
    size_t len = pick(0, 3) ? claimed : size_t(pick(0, int(claimed) + 64));
    // Mostly a whole header on the wire, whatever its fields claim.
    len = std::max(len, size_t(pick(0, 7) ? 16 : 1));
    for (size_t k = 0; k < len; ++k) msg[k] = uint8_t(pick(0, 3) ? 0 : pick(0, 255));
    DbPutU16(msg.data(), DBMSG_OFF_TYPE, uint16_t(type | (pick(0, 7) ? 0 : pick(0, 255)) << 8));
    if (len >= 6) {
      DbPutU16(msg.data(), DBMSG_OFF_HEADER_SIZE, uint16_t(hs));
      DbPutU16(msg.data(), DBMSG_OFF_DATA_LENGTH, uint16_t(dl));
    }
    if (len >= 12) DbPutI32(msg.data(), DBMSG_OFF_NODE, pick(0, 3) ? 1 : pick(-5, 300));
    if (len >= 14) msg[DBMSG_OFF_FLAGS] = uint8_t(pick(0, 7) ? DBMSG_FLAG_CLIENT : pick(0, 255));
    MsgSendTimeout(coid, msg.data(), len, reply.data(), reply.size(), 500);
    if (i % 100 == 99) ASSERT_TRUE(Serving()) << "after request " << i << " of type " << type;
  }
  name_close(coid);
  EXPECT_TRUE(Serving());
}

}  // namespace
}  // namespace zarn_test
