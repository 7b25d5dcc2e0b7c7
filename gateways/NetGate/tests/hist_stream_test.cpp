// History answers through a connection's queue, in process: one end of a socket pair is the
// connection's slot, the test is the client at the other end. A client that takes the packets as
// they come gets the whole answer however long; one that takes nothing gets an answer that ends
// within the queue as a read stopped by its limit (any2 1), also when nothing of it could go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gateways/NetGate/TcpPack.h"
#include "gateways/NetGate/ngwconn.h"
#include "gateways/NetGate/ngwlog.h"
#include "gateways/NetGate/src/hist_stream.h"
#include "platform/testsupport/testsupport.h"

namespace {

using dovrel::test::TempDir;

constexpr int kElem = 24;                          // a numeric sample's element
constexpr int kPerPacket = TCPPACK_MAX_DATA / kElem;

class HistQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DOVREL_NGW_LOGDIR", logs_.path().c_str(), 1);
    make_log_files(1);
    ngw_conn_init();
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    sock_ = sv[0];
    client_ = sv[1];
    ASSERT_LT(sock_, NGW_MAX_CONN);
    ::fcntl(sock_, F_SETFL, ::fcntl(sock_, F_GETFL) | O_NONBLOCK);
    ::fcntl(client_, F_SETFL, ::fcntl(client_, F_GETFL) | O_NONBLOCK);
    Log_con[sock_].socket = sock_;
  }
  void TearDown() override {
    close_sock(sock_);
    ::close(client_);
  }
  // Takes what has come: the headers of the whole packets go to packets_.
  void Take() {
    std::uint8_t buf[65536];
    for (;;) {
      ssize_t n = ::recv(client_, buf, sizeof buf, 0);
      if (n <= 0) break;
      bytes_.insert(bytes_.end(), buf, buf + n);
    }
    std::size_t at = 0;
    while (bytes_.size() - at >= TCPPACK_HEADER) {
      TcpPackHeader h = DecodeTcpPackHeader(bytes_.data() + at);
      if (bytes_.size() - at < TCPPACK_HEADER + std::size_t(h.data_len)) break;
      packets_.push_back(h);
      at += TCPPACK_HEADER + std::size_t(h.data_len);
    }
    bytes_.erase(bytes_.begin(), bytes_.begin() + long(at));
  }
  // An answer of up to n elements as the history read makes it; the client takes the packets
  // as they come when taking. The elements sent.
  int Answer(int pack_ID, int n, bool taking) {
    NgwHistStream out(sock_, 81, pack_ID, 0);
    std::uint8_t elem[kElem] = {};
    for (int i = 0; i < n && !out.LimitReached(); ++i) {
      if (!out.Append(elem, kElem)) break;
      if (taking) Take();
    }
    out.Finish();
    return out.sent();
  }

  TempDir logs_;
  int sock_ = -1, client_ = -1;
  std::vector<std::uint8_t> bytes_;
  std::vector<TcpPackHeader> packets_;
};

TEST_F(HistQueue, AClientTakingThePacketsGetsAnAnswerLongerThanTheQueue) {
  const int n = (NGW_QUEUE_CAP + 1000) * kPerPacket;
  EXPECT_EQ(Answer(1, n, true), n);
  Take();
  ASSERT_EQ(packets_.size(), std::size_t(NGW_QUEUE_CAP + 1000));
  long elems = 0;
  for (const TcpPackHeader& h : packets_) elems += h.any1;
  EXPECT_EQ(elems, n);
  EXPECT_EQ(packets_.back().packet_type, PACK_TYPE_LAST);
  EXPECT_EQ(packets_.back().any2, 0);
  EXPECT_TRUE(ngw_conn_open(sock_));
}

TEST_F(HistQueue, AnAnswerTheQueueStopsIsMarkedStoppedAlsoWithNothingSent) {
  // The client takes nothing: the first answer ends within the queue, the second can send
  // nothing; both say that the read was stopped, and the connection stays.
  const int first = Answer(1, 2 * NGW_QUEUE_CAP * kPerPacket, false);
  EXPECT_GT(first, 0);
  EXPECT_LT(first, 2 * NGW_QUEUE_CAP * kPerPacket);
  EXPECT_EQ(Answer(2, 10, false), 0);
  EXPECT_TRUE(ngw_conn_open(sock_));
  for (int i = 0; i < 100000 && (packets_.empty() || packets_.back().pack_ID != 2); ++i) {
    Take();
    send_remain_packets(sock_);
  }
  ASSERT_FALSE(packets_.empty());
  TcpPackHeader last1{}, last2{};
  long elems = 0;
  for (const TcpPackHeader& h : packets_) {
    if (h.pack_ID == 1) elems += h.any1;
    if (h.packet_type == PACK_TYPE_LAST) (h.pack_ID == 1 ? last1 : last2) = h;
  }
  EXPECT_EQ(elems, first);
  EXPECT_EQ(last1.any2, 1);
  EXPECT_EQ(last2.pack_ID, 2);
  EXPECT_EQ(last2.data_len, 0);
  EXPECT_EQ(last2.ret_code, 0);
  EXPECT_EQ(last2.any2, 1);
}

}  // namespace
