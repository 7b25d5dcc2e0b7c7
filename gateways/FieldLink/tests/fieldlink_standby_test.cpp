// FieldLink started beside a standby server: it serves nobody until its server takes over.
#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "gateways/FieldLink/tests/fieldlink_fixture.h"

namespace fieldlink_test {
namespace {

using zarn_test::PlantRecord;
using zarn_test::ZarnTree;

constexpr const char* kList = "T1,[1]/net/alpha,[2]/net/beta";

// Sockets a process holds: its connections to the servers, once it has attached.
int Sockets(pid_t pid) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    n += std::filesystem::read_symlink(e.path(), ec).string().rfind("socket:", 0) == 0;
  return n;
}

// Role of the server on a node: 1 active, 0 standby, -1 not there yet.
int Role(const char* node) {
  int coid = qnx6_name_locate((std::string("/net/") + node).c_str(), "MRTDBS/T1");
  if (coid < 0) return -1;
  std::vector<std::uint8_t> buf(ZARN_MAX_MESSAGE, 0);
  DbPutU16(buf.data(), DBMSG_OFF_TYPE, REQ_ACTIVE_OR_STANDBY);
  DbPutU16(buf.data(), DBMSG_OFF_HEADER_SIZE, 20);
  DbPutI32(buf.data(), DBMSG_OFF_NODE, 3);
  DbPutU8(buf.data(), DBMSG_OFF_FLAGS, DBMSG_FLAG_CLIENT);
  std::vector<std::uint8_t> out(buf.begin(), buf.begin() + 20);
  long n = MsgSend(coid, out.data(), 20, buf.data(), buf.size());
  qnx6_vc_detach(coid);
  return n < 0 || MsgSendReplyLength() != 20 ? -1 : DbGetU8(buf.data(), DBMSG_OFF_VALUE);
}

int WaitRole(const char* node) {
  int role = -1;
  ts::WaitUntil([&] { return (role = Role(node)) >= 0; }, 20000);
  return role;
}

ts::Child StartServer(ZarnTree& t, int node, const char* name) {
  return t.Start({"-d", "-E", "-H"}, {"MVRNODE=" + std::to_string(node),
                                      std::string("DOVREL_NODENAME=") + name,
                                      std::string("SRVRLIST=") + kList});
}

// A pair, alpha active and beta standby, and FieldLink on beta's node on a port of its own.
struct Pair {
  Pair() {
    ::setenv("MVRNODE", "3", 1);
    ::setenv("DOVREL_NODENAME", "gamma", 1);
    const std::vector<PlantRecord> plant = {{"G1", 1, "R1", 4, 1.5}};
    alpha.WritePlant(plant);
    beta.WritePlant(plant);
  }
  ~Pair() {
    for (const char* v : {"MVRNODE", "DOVREL_NODENAME"}) ::unsetenv(v);
  }
  ts::Child StartLink() {
    return ts::Child(ts::BinPath("FieldLink"), {"-p", std::to_string(port)},
                     {"MVRNODE=2", "DOVREL_NODENAME=beta", std::string("SRVRLIST=") + kList,
                      "SRVRNAME=T1", "CONFPATH=" + beta.conf()});
  }
  ZarnTree alpha, beta;
  const int port = FreePort();
};

TEST(FieldLinkStandby, ServesOnlyOnceItsServerIsActive) {
  Pair p;
  ZarnTree& alpha = p.alpha;
  ZarnTree& beta = p.beta;
  const int port = p.port;
  ts::Child a = StartServer(alpha, 1, "alpha");
  ASSERT_EQ(WaitRole("alpha"), 1);
  ts::Child b = StartServer(beta, 2, "beta");
  ASSERT_EQ(WaitRole("beta"), 0);

  ts::Child link = p.StartLink();
  ASSERT_TRUE(link.ok());
  // The listener is open, but no message is served while the server is standby.
  Peer peer;
  ASSERT_TRUE(ts::WaitUntil([&] { return peer.Connect(port); }, 10000));
  Msg m = M(63);
  ASSERT_TRUE(peer.SendRaw(m.data(), m.size()));
  EXPECT_FALSE(peer.ClosedWithin(2000));
  EXPECT_EQ(link.Wait(0), -1);  // still running, waiting

  // The active server is lost; its partner takes over and the message is answered.
  a.Kill();
  ASSERT_TRUE(ts::WaitUntil([] { return Role("beta") == 1; }, 15000));
  Msg r{};
  ASSERT_EQ(recv(PeerFd(peer), r.data(), r.size(), MSG_WAITALL), ssize_t(r.size()));
  EXPECT_EQ(Result(r), 0);
  EXPECT_EQ(Text(r, 4), "T1");
  link.Kill();
  b.Kill();
}

// The server FieldLink waits on restarts: the connection it had is gone for good. While its
// own server is down the partner on the other node is active, and FieldLink still waits; it
// finds its server again and goes on once that one takes over.
TEST(FieldLinkStandby, WaitFindsItsServerAgainAfterARestart) {
  Pair p;
  ts::Child a = StartServer(p.alpha, 1, "alpha");
  ASSERT_EQ(WaitRole("alpha"), 1);
  ts::Child b = StartServer(p.beta, 2, "beta");
  ASSERT_EQ(WaitRole("beta"), 0);
  ts::Child link = p.StartLink();
  ASSERT_TRUE(link.ok());
  // Attached: its listener and a connection to each server of the pair.
  ASSERT_TRUE(ts::WaitUntil([&] { return Sockets(link.pid()) >= 3; }, 10000));
  Peer peer;
  ASSERT_TRUE(ts::WaitUntil([&] { return peer.Connect(p.port); }, 10000));
  // Sent now: any serving from here on answers it.
  Msg m = M(63);
  ASSERT_TRUE(peer.SendRaw(m.data(), m.size()));

  // Whenever FieldLink next asks, it asks over the connection to the server that is gone.
  b.Kill();
  ASSERT_TRUE(ts::WaitUntil([] { return Role("beta") < 0; }, 10000));
  // It has asked, failed and dropped that connection (the listener and alpha's are left); a few
  // rounds of its wait later it has served nobody.
  ASSERT_TRUE(ts::WaitUntil([&] { return Sockets(link.pid()) == 2; }, 10000));
  pollfd answer{PeerFd(peer), POLLIN, 0};
  EXPECT_EQ(poll(&answer, 1, 4000), 0) << "served while its own server was down";
  EXPECT_EQ(link.Wait(0), -1);

  b = StartServer(p.beta, 2, "beta");
  ASSERT_EQ(WaitRole("beta"), 0);
  a.Kill();
  ASSERT_TRUE(ts::WaitUntil([] { return Role("beta") == 1; }, 15000));

  Msg r{};
  ASSERT_EQ(recv(PeerFd(peer), r.data(), r.size(), MSG_WAITALL), ssize_t(r.size()));
  EXPECT_EQ(Result(r), 0);
  EXPECT_EQ(Text(r, 4), "T1");
  link.Kill();
  b.Kill();
}

// FieldLink started while its own server is not up, the partner active on the other node: it
// attaches, but serves only once its own server has come and taken over.
TEST(FieldLinkStandby, StartedWhileItsServerIsDownWaitsForIt) {
  Pair p;
  ts::Child a = StartServer(p.alpha, 1, "alpha");
  ASSERT_EQ(WaitRole("alpha"), 1);
  ts::Child link = p.StartLink();
  ASSERT_TRUE(link.ok());
  // Attached: its listener and a connection to alpha.
  ASSERT_TRUE(ts::WaitUntil([&] { return Sockets(link.pid()) >= 2; }, 10000));
  Peer peer;
  ASSERT_TRUE(ts::WaitUntil([&] { return peer.Connect(p.port); }, 10000));
  Msg m = M(63);
  ASSERT_TRUE(peer.SendRaw(m.data(), m.size()));
  pollfd answer{PeerFd(peer), POLLIN, 0};
  EXPECT_EQ(poll(&answer, 1, 3000), 0) << "served while its own server was down";

  ts::Child b = StartServer(p.beta, 2, "beta");
  ASSERT_EQ(WaitRole("beta"), 0);
  a.Kill();
  ASSERT_TRUE(ts::WaitUntil([] { return Role("beta") == 1; }, 15000));
  Msg r{};
  ASSERT_EQ(recv(PeerFd(peer), r.data(), r.size(), MSG_WAITALL), ssize_t(r.size()));
  EXPECT_EQ(Result(r), 0);
  link.Kill();
  b.Kill();
}

}  // namespace
}  // namespace fieldlink_test
