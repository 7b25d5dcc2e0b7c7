// A server pair on two hosts that reach each other over TCP only, through their network
// daemons: two network namespaces joined by a veth pair, one address and one host name each.
// The roles settle, the active server's writes reach the standby, and when the active server
// is killed the standby takes over with every acknowledged write, and a client that lists
// both servers finds it. The users added and deleted on the active server are the standby's
// too. Making the namespaces needs root; elsewhere the test is skipped.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>

#include "client/access.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "server/Zarn/tests/zarn_tree.h"

namespace zarn_test {
namespace {

using dovrel::test::Child;
using dovrel::test::ChildHost;
using dovrel::test::WaitUntil;

constexpr const char* kPort = "17081";
constexpr int kRecord = 4;

// Runs ip with args; its exit code (-1 when it cannot be started).
int Ip(const std::vector<std::string>& args) {
  Child ip("ip", args);
  return ip.ok() ? ip.Wait(10000) : -1;
}

// Two network namespaces joined by a veth pair, removed at the end.
class Network {
 public:
  Network() {
    RemoveLeftovers();
    std::string tag = std::to_string(getpid());
    for (int i = 0; i < 2; ++i) ns_[i] = "dovrel" + std::string(1, char('a' + i)) + tag;
    if (Ip({"netns", "add", ns_[0]}) != 0 || Ip({"netns", "add", ns_[1]}) != 0) {
      why_ = "network namespaces cannot be made here (needs root and iproute2)";
      return;
    }
    std::string veth[2] = {"dva" + tag, "dvb" + tag};
    if (Ip({"link", "add", veth[0], "netns", ns_[0], "type", "veth", "peer", "name", veth[1],
            "netns", ns_[1]}) != 0) {
      why_ = "no veth pair between network namespaces here";
      return;
    }
    for (int i = 0; i < 2; ++i)
      if (Ip({"-n", ns_[i], "addr", "add", address(i) + "/24", "dev", veth[i]}) != 0 ||
          Ip({"-n", ns_[i], "link", "set", veth[i], "up"}) != 0 ||
          Ip({"-n", ns_[i], "link", "set", "lo", "up"}) != 0) {
        why_ = "the veth pair cannot be given its addresses";
        return;
      }
  }
  ~Network() {
    for (const std::string& n : ns_)
      if (!n.empty()) Ip({"netns", "del", n});
  }
  // Empty when the network is there; else why not.
  const std::string& why() const { return why_; }
  std::string path(int i) const { return "/run/netns/" + ns_[i]; }
  static std::string address(int i) { return "10.81.0." + std::to_string(i + 1); }
  // The pair as SRVRLIST gives it: a TCP slot on each host.
  static std::string serverList() { return "T1,@[1]" + address(0) + ",@[2]" + address(1); }

 private:
  // Namespaces of an earlier run of this test that died before it could remove them.
  static void RemoveLeftovers() {
    DIR* d = opendir("/run/netns");
    if (!d) return;
    std::vector<std::string> gone;
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() < 8 || n.compare(0, 6, "dovrel") != 0 || (n[6] != 'a' && n[6] != 'b')) continue;
      pid_t pid = pid_t(std::atol(n.c_str() + 7));
      if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) gone.push_back(n);
    }
    closedir(d);
    for (const std::string& n : gone) Ip({"netns", "del", n});
  }

  std::string ns_[2];
  std::string why_;
};

// The calling thread in another network namespace until the end of the scope.
class InNetwork {
 public:
  explicit InNetwork(const std::string& path) {
    own_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    int ns = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ok_ = own_ >= 0 && ns >= 0 && setns(ns, CLONE_NEWNET) == 0;
    if (ns >= 0) close(ns);
  }
  ~InNetwork() {
    if (ok_) setns(own_, CLONE_NEWNET);
    if (own_ >= 0) close(own_);
  }
  bool ok() const { return ok_; }

 private:
  int own_ = -1;
  bool ok_ = false;
};

// One host of the pair: its tree, its server (without the historian and event tasks) and its
// network daemon listening on its address.
class Host {
 public:
  Host(const Network& net, int i) : i_(i) {
    tree_.WritePlant({{"G1", 1, "A", kRecord, 1.5}});
    env_ = tree_.Env();
    std::erase_if(env_, [](const std::string& e) { return e.starts_with("SRVRLIST="); });
    for (const std::string& e :
         {"SRVRLIST=" + Network::serverList(),
          "DOVREL_RUNDIR=" + run_.path() + "/run", "MVRNODE=" + std::to_string(i + 1),
          std::string("ZARN_PORT=") + kPort})
      env_.push_back(e);
    host_ = {net.path(i), Network::address(i)};
  }
  void Start() {
    zarn_ = Child(dovrel::test::BinPath("Zarn"), {"-d", "-H", "-E"}, env_, host_);
    zarnd_ = Child(dovrel::test::BinPath("Zarnd"), {"-a", Network::address(i_)}, env_, host_);
  }
  void KillServer() {
    zarn_.Signal(SIGKILL);
    zarn_.Wait(5000);
  }

  // One request through the host's network daemon: the reply's status, or -1 without one.
  int Exchange(uint8_t* msg, int len) {
    if (sock_ < 0) sock_ = ZarnDConnect(Network::address(i_).c_str());
    if (sock_ >= 0 && IPSend(sock_, msg, msg, len, ZARN_MAX_MESSAGE) == 0) return DbMsgStatus(msg);
    if (sock_ >= 0) close(sock_);
    sock_ = -1;
    return -1;
  }
  // 1 active, 0 standby, -1 no answer.
  int Role() {
    std::vector<uint8_t> m(ZARN_MAX_MESSAGE);
    DbPutU16(m.data(), DBMSG_OFF_TYPE, REQ_ACTIVE_OR_STANDBY);
    DbPutU16(m.data(), DBMSG_OFF_HEADER_SIZE, 20);
    DbPutI32(m.data(), DBMSG_OFF_NODE, 9);
    DbPutU8(m.data(), DBMSG_OFF_FLAGS, DBMSG_FLAG_CLIENT);
    return Exchange(m.data(), 20) == 1 ? DbGetU8(m.data(), DBMSG_OFF_VALUE) : -1;
  }
  // A client's write of the record's value: acknowledged (status 1) or not.
  bool Write(double value) {
    std::vector<uint8_t> m(ZARN_MAX_MESSAGE);
    IndexRequest(m.data(), REQ_WRITE_RECORD_BY_INDEX, 68);
    NumericByIndex(m.data(), kRecord, value);
    return Exchange(m.data(), 32 + 68) == 1;
  }
  // An access request of a user from a node, with flag bit 0 as a client's library sets it or
  // (client false) without it, as the active server passes it on: byte 0 of the reply (110
  // success), or -1 without one; *status the reply's status.
  int Access(int type, const char* name, const char* password, int level = 0, bool client = true,
             int node = 9, int* status = nullptr) {
    std::vector<uint8_t> m(ZARN_MAX_MESSAGE);
    DbPutU16(m.data(), DBMSG_OFF_TYPE, uint16_t(type));
    DbPutU16(m.data(), DBMSG_OFF_HEADER_SIZE, uint16_t(kAccessHeaderSize));
    DbPutI32(m.data(), DBMSG_OFF_NODE, node);
    DbPutU8(m.data(), DBMSG_OFF_FLAGS, client ? DBMSG_FLAG_CLIENT : 0);
    UserRecord u{};
    std::snprintf(u.name, sizeof u.name, "%s", name);
    std::snprintf(u.password, sizeof u.password, "%s", password);
    u.level = uint8_t(level);
    std::memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
    EncodeUserRecord(u, m.data() + kAccessRecordOffset);
    int st = Exchange(m.data(), int(kAccessHeaderSize));
    if (status) *status = st;
    return st < 0 ? -1 : DbGetU8(m.data(), 0);
  }
  // The record's value, NaN without an answer.
  double Value() {
    std::vector<uint8_t> m(ZARN_MAX_MESSAGE);
    IndexRequest(m.data(), REQ_READ_RECORD_BY_INDEX, 0);
    return Exchange(m.data(), 32) == 1 ? DbGetF64(m.data() + 32, RecHead::Value) : std::nan("");
  }
  ~Host() {
    if (sock_ >= 0) close(sock_);
  }

  static void IndexRequest(uint8_t* m, int type, int dataLength) {
    std::memset(m, 0, 32);
    DbPutU16(m, DBMSG_OFF_TYPE, uint16_t(type));
    DbPutU16(m, DBMSG_OFF_HEADER_SIZE, 32);
    DbPutU16(m, DBMSG_OFF_DATA_LENGTH, uint16_t(dataLength));
    DbPutI32(m, DBMSG_OFF_NODE, 9);
    DbPutU8(m, DBMSG_OFF_FLAGS, DBMSG_FLAG_CLIENT);
    NumericByIndex(m, kRecord);
  }

 private:
  int i_;
  ZarnTree tree_;
  dovrel::test::TempDir run_;  // the host's own messaging directory
  std::vector<std::string> env_;
  ChildHost host_;
  Child zarn_, zarnd_;
  int sock_ = -1;
};

TEST(ZarnPairOverTcp, TheStandbyTakesOverWithEveryAcknowledgedWrite) {
  Network net;
  if (!net.why().empty()) GTEST_SKIP() << net.why();
  // The test talks from the first host's network, under a host name of neither server.
  InNetwork here(net.path(0));
  ASSERT_TRUE(here.ok());
  setenv("ZARN_PORT", kPort, 1);
  Host alpha(net, 0), beta(net, 1);
  alpha.Start();
  ASSERT_TRUE(WaitUntil([&] { return alpha.Role() == 1; }, 20000)) << "alpha never active";
  beta.Start();
  ASSERT_TRUE(WaitUntil([&] { return beta.Role() == 0; }, 20000)) << "beta never standby";
  EXPECT_EQ(alpha.Role(), 1);

  // The active server's writes reach the standby once it has been brought up to date.
  ASSERT_TRUE(WaitUntil([&] { return alpha.Write(2.5) && beta.Value() == 2.5; }, 20000));
  double last = 0;
  for (int i = 1; i <= 50; ++i)
    if (alpha.Write(100.0 + i)) last = 100.0 + i;
  ASSERT_EQ(last, 150.0);
  EXPECT_TRUE(WaitUntil([&] { return beta.Value() == last; }, 10000));

  // The active server dies: the standby takes over within 5 seconds, with the last write.
  alpha.KillServer();
  auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitUntil([&] { return beta.Role() == 1; }, 10000)) << "no takeover";
  EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(5));
  EXPECT_EQ(beta.Value(), last);

  // A client that lists both servers finds the new active one and is served by it.
  setenv("SRVRLIST", Network::serverList().c_str(), 1);
  ASSERT_TRUE(WaitUntil([] { return ServerNodesPlease("T1") && GnPrime == 2; }, 10000));
  ServerListEntry* entry = LocateServer("T1");
  ASSERT_TRUE(entry);
  std::vector<uint8_t> m(ZARN_MAX_MESSAGE);
  Host::IndexRequest(m.data(), REQ_READ_RECORD_BY_INDEX, 0);
  ASSERT_EQ(ZARN_MsgSend(entry, m.data(), m.data(), 32, ZARN_MAX_MESSAGE), 0);
  EXPECT_EQ(DbMsgStatus(m.data()), 1);
  EXPECT_EQ(DbGetF64(m.data() + 32, RecHead::Value), last);
  EXPECT_TRUE(beta.Write(200.0));
}

// The users an engineer adds and deletes on the active server are the standby's too. The
// standby checks the administrator itself (over TCP nothing tells it which sender is the
// partner), with the logins passed on to it; a client's change sent to the standby is refused
// there, one made to look passed on is checked like any other.
TEST(ZarnPairOverTcp, UserChangesOfTheActiveServerReachTheStandby) {
  Network net;
  if (!net.why().empty()) GTEST_SKIP() << net.why();
  InNetwork here(net.path(0));
  ASSERT_TRUE(here.ok());
  setenv("ZARN_PORT", kPort, 1);
  Host alpha(net, 0), beta(net, 1);
  alpha.Start();
  ASSERT_TRUE(WaitUntil([&] { return alpha.Role() == 1; }, 20000)) << "alpha never active";
  beta.Start();
  ASSERT_TRUE(WaitUntil([&] { return beta.Role() == 0; }, 20000)) << "beta never standby";
  ASSERT_TRUE(WaitUntil([&] { return alpha.Write(2.5) && beta.Value() == 2.5; }, 20000));

  // A write acknowledged after a change is on the standby: so is the change, passed on before.
  auto passedOn = [&](double value) {
    return alpha.Write(value) && WaitUntil([&] { return beta.Value() == value; }, 10000);
  };
  // The bootstrap super-user adds "chief"; chief, logged in, adds "op".
  ASSERT_EQ(alpha.Access(REQ_AM_LOGIN, "admin", ""), kAccessOk);
  ASSERT_EQ(alpha.Access(REQ_AM_ADD_USER, "chief", "pw", kSuperUserLevel), kAccessOk);
  ASSERT_EQ(alpha.Access(REQ_AM_LOGIN, "chief", "pw"), kAccessOk);
  ASSERT_EQ(alpha.Access(REQ_AM_ADD_USER, "op", "x", 0x40), kAccessOk);
  ASSERT_TRUE(passedOn(3.5));
  for (Host* h : {&alpha, &beta})
    for (const char* name : {"chief", "op"})
      EXPECT_EQ(h->Access(REQ_AM_USER_DATA, name, ""), kAccessOk) << name;

  ASSERT_EQ(alpha.Access(REQ_AM_DELETE_USER, "op", ""), kAccessOk);
  ASSERT_TRUE(passedOn(4.5));
  for (Host* h : {&alpha, &beta}) {
    EXPECT_EQ(h->Access(REQ_AM_USER_DATA, "chief", ""), kAccessOk);
    EXPECT_EQ(h->Access(REQ_AM_USER_DATA, "op", ""), kAccessFailed);
  }

  // Straight to the standby: a client's change (flag bit 0) is refused as not active, at the
  // node where chief is logged in too; one without the flag, from a node where no administrator
  // is logged in, is refused by the administrator check.
  struct Case {
    const char* name;
    bool client;
    int node;
    int status;
  };
  for (const Case& c : {Case{"aside", true, 9, DB_STATUS_NOT_ACTIVE}, Case{"intruder", false, 5, 0}}) {
    int status = -1;
    EXPECT_EQ(beta.Access(REQ_AM_ADD_USER, c.name, "z", kSuperUserLevel, c.client, c.node, &status),
              kAccessFailed)
        << c.name;
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(beta.Access(REQ_AM_USER_DATA, c.name, ""), kAccessFailed) << c.name;
  }
}

}  // namespace
}  // namespace zarn_test
