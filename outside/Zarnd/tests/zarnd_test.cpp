// Zarnd against the scripted server, spoken to as a raw TCP client: the bytes on the stream
// are exactly the messages.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/DatabaseMsgHeader.h"
#include "client/tests/zarn_fixture.h"

namespace {

using zarn_test::ClientEnv;
using zarn_test::ConnectTo;

class ZarndTest : public ClientEnv {
 protected:
  void SetUp() override {
    ClientEnv::SetUp();
    server_ = StartServer("Z", 1);
    zarnd_ = zarn_test::StartZarnd("Z", "127.0.0.1", &port_);
  }
  int Connect() { return ConnectTo("127.0.0.1", port_); }

  dovrel::test::Child server_;
  dovrel::test::Child zarnd_;
  int port_ = 0;
};

std::vector<std::uint8_t> Request(int code, int headerSize, int dataLength) {
  std::vector<std::uint8_t> m(static_cast<std::size_t>(headerSize + dataLength), 0);
  DbPutU16(m.data(), DBMSG_OFF_TYPE, static_cast<std::uint16_t>(code));
  DbMsgSetHeaderSize(m.data(), static_cast<std::size_t>(headerSize));
  DbMsgSetDataLength(m.data(), static_cast<std::size_t>(dataLength));
  for (int i = 0; i < dataLength; ++i) m[static_cast<std::size_t>(headerSize + i)] = static_cast<std::uint8_t>(i);
  return m;
}

bool SendAll(int s, const std::vector<std::uint8_t>& m) {
  return send(s, m.data(), m.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(m.size());
}

// Everything the peer sends (until it pauses ms after its first bytes, or closes).
std::vector<std::uint8_t> ReadFor(int s, int ms, bool* closed = nullptr) {
  std::vector<std::uint8_t> got;
  if (closed) *closed = false;
  for (;;) {
    // The first bytes (or the close) may be slow on a loaded machine; once they came, ms of
    // silence ends the reply.
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, got.empty() ? std::max(ms, 10000) : ms) <= 0) break;
    std::uint8_t b[70000];
    ssize_t n = recv(s, b, sizeof b, 0);
    if (n <= 0) {
      if (closed) *closed = true;
      break;
    }
    got.insert(got.end(), b, b + n);
  }
  return got;
}

TEST_F(ZarndTest, RepliesWithExactlyTheAnnouncedLength) {
  int s = Connect();
  ASSERT_GE(s, 0);
  // The state request: 20 bytes, state in byte 12.
  std::vector<std::uint8_t> state(STATE_REQUEST_SIZE);
  DbMsgPutStateRequest(state.data(), 0);
  ASSERT_TRUE(SendAll(s, state));
  std::vector<std::uint8_t> r = ReadFor(s, 300);
  ASSERT_EQ(r.size(), 20u);
  EXPECT_EQ(DbMsgValue(r.data()), 1);
  // Header only: 16 bytes.
  ASSERT_TRUE(SendAll(s, Request(0x0100, 16, 0)));
  r = ReadFor(s, 300);
  ASSERT_EQ(r.size(), 16u);
  EXPECT_EQ(DbGetU32(r.data(), DBMSG_OFF_NODE), 12345u);
  // An echo with data, sent in two pieces.
  std::vector<std::uint8_t> echo = Request(12, 32, 1000);
  ASSERT_EQ(send(s, echo.data(), 10, 0), 10);
  usleep(50 * 1000);
  ASSERT_EQ(send(s, echo.data() + 10, echo.size() - 10, 0), static_cast<ssize_t>(echo.size() - 10));
  r = ReadFor(s, 300);
  ASSERT_EQ(r.size(), echo.size());
  EXPECT_EQ(DbMsgStatus(r.data()), 1);
  EXPECT_EQ(std::memcmp(r.data() + 32, echo.data() + 32, 1000), 0);
  close(s);
}

TEST_F(ZarndTest, RefusesARequestAboveTheMessageLimit) {
  int s = Connect();
  ASSERT_GE(s, 0);
  std::vector<std::uint8_t> head = Request(12, 248, 0);
  DbMsgSetDataLength(head.data(), ZARN_MAX_MESSAGE - 248 + 1);
  head.resize(16);
  ASSERT_TRUE(SendAll(s, head));
  bool closed = false;
  EXPECT_TRUE(ReadFor(s, 2000, &closed).empty());
  EXPECT_TRUE(closed);
  close(s);
  EXPECT_EQ(Received("Z", 1), std::vector<int>{});  // nothing reached the server
}

TEST_F(ZarndTest, CopesWithAClientGoneWhileItsRequestWasHeld) {
  int gone = Connect();
  ASSERT_GE(gone, 0);
  ASSERT_TRUE(SendAll(gone, Request(33, 32, 0)));  // held by the server
  ASSERT_TRUE(dovrel::test::WaitUntil([&] { return Received("Z", 1).size() == 1; }, 3000));
  close(gone);
  int other = Connect();
  ASSERT_GE(other, 0);
  ASSERT_TRUE(SendAll(other, Request(31, 32, 0)));  // releases the held request too
  std::vector<std::uint8_t> r = ReadFor(other, 500);
  ASSERT_EQ(r.size(), 16u);
  EXPECT_EQ(DbMsgStatus(r.data()), 1);
  close(other);
  // The daemon lives on and serves the next client.
  int next = Connect();
  ASSERT_GE(next, 0);
  ASSERT_TRUE(SendAll(next, Request(0x0100, 16, 0)));
  EXPECT_EQ(ReadFor(next, 500).size(), 16u);
  close(next);
  EXPECT_EQ(zarnd_.Wait(0), -1);  // still running
}

// A daemon that cannot start (its port held, here by the running one; no server named; an
// address mistyped) ends with 1 and says why in the system error log, which the fault viewer
// shows the operator: a mistyped address as such, with no error number of a call that failed.
TEST_F(ZarndTest, AFailedStartIsToldInTheSystemErrorLog) {
  struct Case {
    std::string server;
    std::string address;
    std::string told;    // in the line's text, after the program's name
    std::string absent;  // not in it
  } cases[] = {
      {"Z", "127.0.0.1", "127.0.0.1:" + std::to_string(port_) + " (errno=" + std::to_string(EADDRINUSE) + ")", ""},
      {"", "127.0.0.1", "28005", ""},
      {"Z", "127.0.0.1.5", "127.0.0.1.5:" + std::to_string(port_), "errno"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    std::remove((tmp_ / "conf/System/FaultLog.dat").c_str());
    dovrel::test::Child second(dovrel::test::BinPath("Zarnd"), {"-a", c.address},
                               {"SRVRNAME=" + c.server, "ZARN_PORT=" + std::to_string(port_)});
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.Wait(10000), 1);
    const std::string log = FaultLogText();
    ASSERT_GE(log.size(), 240u);
    const std::string line = log.c_str() + (log.size() / 240 - 1) * 240;
    EXPECT_NE(line.find("[Zarnd "), std::string::npos) << line;
    EXPECT_NE(line.find(c.told), std::string::npos) << line;
    if (!c.absent.empty()) {
      EXPECT_EQ(line.find(c.absent), std::string::npos) << line;
    }
  }
  EXPECT_EQ(zarnd_.Wait(0), -1);  // the running one serves on
}

TEST_F(ZarndTest, ClosesTheStreamWhenTheServerIsGone) {
  server_.Kill();
  int s = Connect();
  ASSERT_GE(s, 0);
  ASSERT_TRUE(SendAll(s, Request(0x0100, 16, 0)));
  bool closed = false;
  EXPECT_TRUE(ReadFor(s, 2000, &closed).empty());
  EXPECT_TRUE(closed);
  close(s);
}

}  // namespace
