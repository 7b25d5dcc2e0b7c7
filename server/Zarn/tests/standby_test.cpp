// A server pair on two emulated nodes, each server with its own messenger Twinlink: roles,
// mirrored changes, the full update of a standby through the queue's overflow file and with the
// structure made while it was away, the take-over when the active server is killed or hangs,
// clients finding the new active server (also when a standby refuses their change), the return
// of the lost or hung server as the standby. Also the standby queue itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/access.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/ipc/ipc.h"
#include "platform/proc/proc.h"
#include "platform/testsupport/testsupport.h"
#include "client/RecordHeader.h"
#include "server/Zarn/standby.h"
#include "server/Zarn/tests/zarn_tree.h"

namespace {

using dovrel::test::Child;
using dovrel::test::TempDir;
using dovrel::test::WaitUntil;
using zarn_test::NamedRequest;
using zarn_test::PlantRecord;
using zarn_test::ZarnTree;

constexpr const char* kList = "T1,[1]/net/alpha,[2]/net/beta";
constexpr int kClientNode = 3;

struct Node {
  const char* name;
  int number;
  std::string path() const { return std::string("/net/") + name; }
};
const Node kAlpha{"alpha", 1}, kBeta{"beta", 2};

// A connection from this process (node 3) to the server on a node, with a request buffer.
struct Conn : zarn_test::Client {
  explicit Conn(const Node& n) : Client(n.path(), kClientNode) {}
};

// Role of the server on a node: 1, 0, or -1 (not there, or still waiting for its verdict).
int Role(const Node& n) {
  Conn c(n);
  c.Request(REQ_ACTIVE_OR_STANDBY, 20);
  if (c.Send(20) != 20) return -1;
  return DbGetU8(c.buf(), DBMSG_OFF_VALUE);
}

// Writes a numeric record's value by index; the status, or -1.
int WriteValue(Conn& c, int index, double value) {
  uint8_t* m = c.Request(REQ_WRITE_RECORD_BY_INDEX, 32, 68);
  DbPutU8(m, 16, 1);
  DbPutU16(m, 18, uint16_t(index));
  DbPutU32(m, 24, 68);
  DbPutU16(m + 32, RecHead::Index, uint16_t(index));
  DbPutU16(m + 32, RecHead::Type, 1);
  DbPutF64(m + 32, RecHead::Value, value);
  if (c.Send(32 + 68) != 16) return -1;
  return c.status();
}

double ReadValue(Conn& c, int index) {
  uint8_t* m = c.Request(REQ_READ_RECORD_BY_INDEX, 32);
  DbPutU8(m, 16, 1);
  DbPutU16(m, 18, uint16_t(index));
  DbPutU32(m, 24, 68);
  if (c.Send(32) < 32 + 68 || c.status() != 1) return -1e300;
  return DbGetF64(c.buf() + 32, RecHead::Value);
}

// An access request for a user from node 3; byte 0 of the reply (110 success), or -1.
int AccessAsk(Conn& c, int type, const char* name, const char* password, int level = 0) {
  uint8_t* m = c.Request(type, int(kAccessHeaderSize));
  UserRecord u{};
  std::snprintf(u.name, sizeof u.name, "%s", name);
  std::snprintf(u.password, sizeof u.password, "%s", password);
  u.level = uint8_t(level);
  std::memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
  EncodeUserRecord(u, m + kAccessRecordOffset);
  if (c.Send(kAccessHeaderSize) < 1) return -1;
  return DbGetU8(c.buf(), 0);
}

// Two configuration trees, one per node, in one messaging run directory (the trees' own run
// directories are made one after the other; the later one is in force for both servers). This
// process is a client on a third node.
class Pair {
 public:
  Pair() {
    ZarnServerListReset();  // the /net directory of an earlier run directory is not this one
    ::setenv("MVRNODE", std::to_string(kClientNode).c_str(), 1);
    ::setenv("DOVREL_NODENAME", "gamma", 1);
  }

  Child Start(ZarnTree& t, const Node& n) {
    return t.Start({"-d", "-E", "-H"}, {"MVRNODE=" + std::to_string(n.number),
                                        std::string("DOVREL_NODENAME=") + n.name,
                                        std::string("SRVRLIST=") + kList});
  }
  // Waits until the server on the node answers with its role; the role or -1.
  static int WaitRole(const Node& n) {
    int role = -1;
    WaitUntil([&] { return (role = Role(n)) >= 0; }, 20000);
    return role;
  }
  // Waits until the active server on from has brought the standby on to up to date: a write
  // then reaches it.
  static bool WaitFed(const Node& from, const Node& to, int index) {
    Conn a(from), b(to);
    double v = 1000;
    return WaitUntil(
        [&] {
          v += 1;
          return WriteValue(a, index, v) == 1 && ReadValue(b, index) == v;
        },
        20000);
  }

  // Writes the plant into both trees, starts the server on alpha (active), then the one on
  // beta (its standby), and waits until beta has been brought up to date.
  void StartFed(const std::vector<PlantRecord>& plant) {
    alpha.WritePlant(plant);
    beta.WritePlant(plant);
    a = Start(alpha, kAlpha);
    ASSERT_EQ(WaitRole(kAlpha), 1);
    b = Start(beta, kBeta);
    ASSERT_EQ(WaitRole(kBeta), 0);
    ASSERT_TRUE(WaitFed(kAlpha, kBeta, 4));
  }
  // Stops both servers; each ends with status 0.
  void Stop() {
    EXPECT_TRUE(a.Signal(SIGTERM));
    EXPECT_TRUE(b.Signal(SIGTERM));
    EXPECT_EQ(a.Wait(10000), 0);
    EXPECT_EQ(b.Wait(10000), 0);
  }

  ZarnTree alpha, beta;
  Child a, b;  // the servers started by StartFed
};

std::vector<PlantRecord> Plant(int count, double base) {
  std::vector<PlantRecord> out;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "R%d", i);
    out.push_back({"G1", 1, name, unsigned(4 + i), base + i});
  }
  return out;
}

TEST(Standby, PairSettlesRolesAndEveryChangeReachesTheStandby) {
  Pair p;
  p.alpha.WritePlant(Plant(2, 1.5));
  p.beta.WritePlant(Plant(2, 1.5));
  Child a = p.Start(p.alpha, kAlpha);
  ASSERT_EQ(Pair::WaitRole(kAlpha), 1);  // first up: active
  Child b = p.Start(p.beta, kBeta);
  ASSERT_EQ(Pair::WaitRole(kBeta), 0);   // its partner runs: standby
  ASSERT_TRUE(Pair::WaitFed(kAlpha, kBeta, 4));

  Conn ca(kAlpha), cb(kBeta);
  // An acknowledged write is on the standby already: no waiting between write and check.
  for (int i = 1; i <= 50; ++i) {
    ASSERT_EQ(WriteValue(ca, 5, i), 1);
    ASSERT_EQ(ReadValue(cb, 5), double(i)) << i;
  }
  // A client's write to the standby itself is refused and not applied.
  EXPECT_EQ(WriteValue(cb, 5, -7.0), DB_STATUS_NOT_ACTIVE);
  EXPECT_EQ(ReadValue(cb, 5), 50.0);
  EXPECT_EQ(ReadValue(ca, 5), 50.0);

  // Structure: a new group, item and record.
  NamedRequest(ca, REQ_CREATE_GROUP, "NEW", "", 0);
  ca.Send(196);
  EXPECT_EQ(ca.status(), 1);
  NamedRequest(ca, REQ_CREATE_ITEM, "NEW", "", 1);
  ca.Send(196);
  EXPECT_EQ(ca.status(), 1);
  uint8_t* m = NamedRequest(ca, REQ_WRITE_RECORD, "NEW", "R1", 1, 68);
  DbPutU32(m, 24, 68);
  DbPutF64(m + 196, RecHead::Value, 4.25);
  ASSERT_EQ(ca.Send(196 + 68), 196);
  ASSERT_EQ(ca.status(), 1);
  int index = DbGetU16(ca.buf(), 18);
  m = NamedRequest(cb, REQ_READ_RECORD, "NEW", "R1", 1);
  DbPutU32(m, 24, 68);
  ASSERT_GE(cb.Send(196), 196);
  EXPECT_EQ(cb.status(), 1);
  EXPECT_EQ(DbGetU16(cb.buf(), 18), index);  // the same index on both
  EXPECT_EQ(DbGetF64(cb.buf() + 196, RecHead::Value), 4.25);

  // The messenger of a node takes access requests from its partner's node only.
  {
    int relay = qnx6_name_locate(kBeta.path().c_str(), "TWINLINK/T1");
    ASSERT_GE(relay, 0);
    uint8_t* req = cb.Request(REQ_AM_LOGIN, int(kAccessHeaderSize));
    uint8_t answer[16];
    errno = 0;
    EXPECT_LT(MsgSend(relay, req, kAccessHeaderSize, answer, sizeof answer), 0);
    EXPECT_EQ(errno, EPERM);
    qnx6_vc_detach(relay);
  }

  // Users: the bootstrap super-user adds one; the standby learns both through the messengers.
  ASSERT_EQ(AccessAsk(ca, REQ_AM_LOGIN, "admin", ""), kAccessOk);
  ASSERT_EQ(AccessAsk(ca, REQ_AM_ADD_USER, "op", "secret", 0x40), kAccessOk);
  EXPECT_TRUE(WaitUntil([&] { return AccessAsk(cb, REQ_AM_USER_DATA, "op", "") == kAccessOk; },
                        10000));
  // The standby's copy takes the password it was given.
  ASSERT_EQ(AccessAsk(ca, REQ_AM_LOGIN, "op", "secret"), kAccessOk);
  int result = -1;
  std::string who;
  bool in = WaitUntil(
      [&] {
        result = AccessAsk(cb, REQ_AM_CURRENT_USER, "", "");
        who = reinterpret_cast<const char*>(cb.buf() + kAccessRecordOffset);
        return who == "op";
      },
      10000);
  EXPECT_TRUE(in) << result << " " << who;

  EXPECT_TRUE(a.Signal(SIGTERM));
  EXPECT_TRUE(b.Signal(SIGTERM));
  EXPECT_EQ(a.Wait(10000), 0);
  EXPECT_EQ(b.Wait(10000), 0);
}

// A user change the active server cannot save is refused and undone there: the standby never
// takes it. The next change that stands reaches the standby as before.
TEST(Standby, AUserChangeTheActiveServerCannotSaveIsNotKeptByTheStandby) {
  Pair p;
  p.StartFed(Plant(2, 1.5));
  Conn ca(kAlpha), cb(kBeta);
  ASSERT_EQ(AccessAsk(ca, REQ_AM_LOGIN, "admin", ""), kAccessOk);
  // The active server's new user file cannot be made.
  ASSERT_EQ(::mkdir(p.alpha.db("access.data.new").c_str(), 0777), 0);
  EXPECT_EQ(AccessAsk(ca, REQ_AM_ADD_USER, "lost", "x", 0x40), kAccessFailed);
  ASSERT_EQ(::rmdir(p.alpha.db("access.data.new").c_str()), 0);
  ASSERT_EQ(AccessAsk(ca, REQ_AM_ADD_USER, "kept", "y", 0x40), kAccessOk);
  // Changes reach the standby in order: once the later one is there, the earlier would be.
  ASSERT_TRUE(WaitUntil([&] { return AccessAsk(cb, REQ_AM_USER_DATA, "kept", "") == kAccessOk; },
                        10000));
  EXPECT_EQ(AccessAsk(cb, REQ_AM_USER_DATA, "lost", ""), kAccessFailed);
  EXPECT_EQ(AccessAsk(ca, REQ_AM_USER_DATA, "lost", ""), kAccessFailed);
  p.Stop();
}

// Every user of a server, sorted (a server that loaded its file holds them in another order).
std::vector<std::string> Users(Conn& c) {
  if (AccessAsk(c, REQ_AM_LIST_USERS, "", "", 1) != kAccessOk) return {"(refused)"};
  std::vector<std::string> names;
  std::string list(reinterpret_cast<const char*>(c.buf() + kAccessHeaderSize));
  for (size_t at = 0, end; (end = list.find(';', at)) != std::string::npos; at = end + 1)
    names.push_back(list.substr(at, end - at));
  std::sort(names.begin(), names.end());
  return names;
}

// A pair fed with two users: the super-user "chief", logged in from node 3 on the active
// server, and "retired"; then the standby is restarted (it loads the users from its own file and
// knows nobody's login) and brought in step again.
void StartWithRestartedStandby(Pair& p) {
  ASSERT_NO_FATAL_FAILURE(p.StartFed(Plant(2, 1.5)));
  Conn ca(kAlpha);
  ASSERT_EQ(AccessAsk(ca, REQ_AM_LOGIN, "admin", ""), kAccessOk);
  ASSERT_EQ(AccessAsk(ca, REQ_AM_ADD_USER, "chief", "pw", kSuperUserLevel), kAccessOk);
  ASSERT_EQ(AccessAsk(ca, REQ_AM_ADD_USER, "retired", "x", 0x40), kAccessOk);
  ASSERT_EQ(AccessAsk(ca, REQ_AM_LOGIN, "chief", "pw"), kAccessOk);
  // A write acknowledged after them is on the standby: so is everything passed on before it.
  ASSERT_EQ(WriteValue(ca, 5, 6.0), 1);
  ASSERT_TRUE(p.b.Signal(SIGTERM));
  ASSERT_EQ(p.b.Wait(10000), 0);
  p.b = p.Start(p.beta, kBeta);
  ASSERT_EQ(Pair::WaitRole(kBeta), 0);
  ASSERT_TRUE(Pair::WaitFed(kAlpha, kBeta, 4));
  Conn cb(kBeta);
  ASSERT_EQ(Users(cb), (std::vector<std::string>{"chief", "retired"}));
  ASSERT_EQ(AccessAsk(cb, REQ_AM_CURRENT_USER, "", ""), kAccessFailed);  // no login there
}

// The engineer stays logged in on the active server while the standby restarts: the users he
// adds and deletes afterwards are the same on the standby, which takes what the active server
// checked and passed on. A process of the active server's node that is not its messenger cannot
// pass a change to the standby's messenger as the active server's.
TEST(Standby, AUserChangeReachesAStandbyThatRestartedWhileTheEngineerStayedLoggedIn) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(StartWithRestartedStandby(p));
  Conn ca(kAlpha), cb(kBeta);
  ASSERT_EQ(AccessAsk(ca, REQ_AM_ADD_USER, "new", "y", 0x40), kAccessOk);
  ASSERT_EQ(AccessAsk(ca, REQ_AM_DELETE_USER, "retired", ""), kAccessOk);
  ASSERT_EQ(WriteValue(ca, 5, 7.0), 1);  // the standby has had them
  EXPECT_EQ(Users(ca), (std::vector<std::string>{"chief", "new"}));
  EXPECT_EQ(Users(cb), Users(ca));

  // A program on the active server's node (node 1) sends a new super-user straight to the
  // standby's messenger.
  ::setenv("MVRNODE", std::to_string(kAlpha.number).c_str(), 1);
  int relay = qnx6_name_locate(kBeta.path().c_str(), "TWINLINK/T1");
  ::setenv("MVRNODE", std::to_string(kClientNode).c_str(), 1);
  ASSERT_GE(relay, 0);
  uint8_t* m = ca.Request(REQ_AM_ADD_USER, int(kAccessHeaderSize));
  DbPutI32(m, DBMSG_OFF_NODE, kAlpha.number);
  UserRecord u{};
  std::snprintf(u.name, sizeof u.name, "intruder");
  u.level = kSuperUserLevel;
  EncodeUserRecord(u, m + kAccessRecordOffset);
  uint8_t answer[kAccessHeaderSize];
  errno = 0;
  EXPECT_LT(MsgSend(relay, m, kAccessHeaderSize, answer, sizeof answer), 0);
  EXPECT_EQ(errno, EPERM);
  qnx6_vc_detach(relay);
  EXPECT_EQ(AccessAsk(cb, REQ_AM_USER_DATA, "intruder", ""), kAccessFailed);

  // A change sent to the standby itself, by a super-user logged in there, would never reach
  // the active server: it is refused as a write is.
  ASSERT_EQ(AccessAsk(cb, REQ_AM_LOGIN, "chief", "pw"), kAccessOk);
  EXPECT_EQ(AccessAsk(cb, REQ_AM_ADD_USER, "aside", "z", 0x40), kAccessFailed);
  EXPECT_EQ(cb.status(), DB_STATUS_NOT_ACTIVE);
  EXPECT_EQ(Users(cb), (std::vector<std::string>{"chief", "new"}));
  p.Stop();
}

// A change the standby cannot save is undone there; the active server, which keeps it, tells
// it in its log, naming the user and the node the change came from.
TEST(Standby, AUserChangeTheStandbyCannotSaveIsToldAtTheActiveServer) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(StartWithRestartedStandby(p));
  Conn ca(kAlpha), cb(kBeta);
  ASSERT_EQ(::mkdir(p.beta.db("access.data.new").c_str(), 0777), 0);
  ASSERT_EQ(AccessAsk(ca, REQ_AM_ADD_USER, "unsaved", "y", 0x40), kAccessOk);
  ASSERT_EQ(AccessAsk(ca, REQ_AM_DELETE_USER, "retired", ""), kAccessOk);
  ASSERT_EQ(WriteValue(ca, 5, 7.0), 1);
  EXPECT_EQ(Users(ca), (std::vector<std::string>{"chief", "unsaved"}));
  EXPECT_EQ(Users(cb), (std::vector<std::string>{"chief", "retired"}));
  int added = 0, deleted = 0;
  for (const std::string& line : p.alpha.FaultLines()) {
    bool fromNode = line.find(" 3)") != std::string::npos;  // the engineer's node
    added += line.find("unsaved") != std::string::npos && fromNode;
    deleted += line.find("retired") != std::string::npos && fromNode;
  }
  EXPECT_EQ(added, 1);
  EXPECT_EQ(deleted, 1);
  ASSERT_EQ(::rmdir(p.beta.db("access.data.new").c_str()), 0);
  p.Stop();
}

// Lines of a server's log that name a user and the node of the change (the engineer's, 3).
int UserLines(ZarnTree& t, const std::string& user) {
  int n = 0;
  for (const std::string& line : t.FaultLines())
    n += line.find(user) != std::string::npos && line.find(" 3)") != std::string::npos;
  return n;
}

// A super-user added while the standby is away never reaches it (the full update brings the
// records, not the users): the active server tells so. An edit of him later, with the password
// left empty to keep it, names a user the standby lacks: it must not make him there with no
// password, which would let anyone in as him after a take-over. The standby refuses it and the
// active server tells that too.
TEST(Standby, AUserTheStandbyMissedIsNeverMadeThereWithoutAPassword) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.StartFed(Plant(2, 1.5)));
  Conn ca(kAlpha);
  ASSERT_EQ(AccessAsk(ca, REQ_AM_LOGIN, "admin", ""), kAccessOk);
  ASSERT_EQ(AccessAsk(ca, REQ_AM_ADD_USER, "chief", "pw", kSuperUserLevel), kAccessOk);
  ASSERT_EQ(AccessAsk(ca, REQ_AM_LOGIN, "chief", "pw"), kAccessOk);
  ASSERT_EQ(WriteValue(ca, 5, 5.0), 1);  // the standby has had them
  ASSERT_TRUE(p.b.Signal(SIGTERM));
  ASSERT_EQ(p.b.Wait(10000), 0);
  // Acknowledged once the messenger has tried the standby: it then knows it is lost.
  ASSERT_EQ(WriteValue(ca, 5, 6.0), 1);
  ASSERT_EQ(AccessAsk(ca, REQ_AM_ADD_USER, "boss", "secret", kSuperUserLevel), kAccessOk);
  EXPECT_TRUE(WaitUntil([&] { return UserLines(p.alpha, "boss") == 1; }, 10000));

  p.b = p.Start(p.beta, kBeta);
  ASSERT_EQ(Pair::WaitRole(kBeta), 0);
  ASSERT_TRUE(Pair::WaitFed(kAlpha, kBeta, 4));
  Conn cb(kBeta);
  ASSERT_EQ(Users(cb), std::vector<std::string>{"chief"});
  ASSERT_EQ(AccessAsk(ca, REQ_AM_ADD_USER, "boss", "", kSuperUserLevel), kAccessOk);
  ASSERT_EQ(WriteValue(ca, 5, 7.0), 1);  // the standby has had the edit
  EXPECT_EQ(AccessAsk(cb, REQ_AM_USER_DATA, "boss", ""), kAccessFailed);
  EXPECT_EQ(AccessAsk(cb, REQ_AM_LOGIN, "boss", "wrong"), kAccessFailed);
  EXPECT_TRUE(WaitUntil([&] { return UserLines(p.alpha, "boss") == 2; }, 10000));
  // The active server kept his password.
  EXPECT_EQ(AccessAsk(ca, REQ_AM_LOGIN, "boss", "wrong"), kAccessFailed);
  EXPECT_EQ(AccessAsk(ca, REQ_AM_LOGIN, "boss", "secret"), kAccessOk);
  // A user the active server makes new without a password is made on the standby the same,
  // and an edit of him that keeps the (empty) password is taken there too.
  ASSERT_EQ(AccessAsk(ca, REQ_AM_ADD_USER, "guest", "", 1), kAccessOk);
  ASSERT_EQ(AccessAsk(ca, REQ_AM_ADD_USER, "guest", "", 2), kAccessOk);
  ASSERT_EQ(WriteValue(ca, 5, 8.0), 1);  // the standby has had both
  EXPECT_EQ(AccessAsk(cb, REQ_AM_USER_DATA, "guest", ""), kAccessOk);
  EXPECT_EQ(UserLines(p.alpha, "guest"), 0);
  p.Stop();
}

TEST(Standby, FullUpdateBringsEveryRecordThroughTheOverflowFile) {
  Pair p;
  constexpr int kRecords = 400;  // four times what the queue holds in memory
  // The system group is each server's own and is not sent.
  std::vector<PlantRecord> plantA = Plant(kRecords, 100.0), plantB = Plant(kRecords, 0.0);
  plantA.push_back({"_SYSTEM_DATA", 1, "S", 1000, 9.0});
  plantB.push_back({"_SYSTEM_DATA", 1, "S", 1000, 1.0});
  p.alpha.WritePlant(plantA);
  p.beta.WritePlant(plantB);
  Child a = p.Start(p.alpha, kAlpha);
  ASSERT_EQ(Pair::WaitRole(kAlpha), 1);
  Child b = p.Start(p.beta, kBeta);
  ASSERT_EQ(Pair::WaitRole(kBeta), 0);
  Conn cb(kBeta);
  int wrong = kRecords;
  WaitUntil(
      [&] {
        wrong = 0;
        for (int i = 0; i < kRecords; ++i) wrong += ReadValue(cb, 4 + i) != 100.0 + i;
        return wrong == 0;
      },
      30000);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(ReadValue(cb, 1000), 1.0);
  // Nothing is left behind in the run directory: the overflow file has no name.
  std::string run = ipc_run_dir();
  DIR* d = opendir(run.c_str());
  ASSERT_TRUE(d);
  while (dirent* e = readdir(d)) EXPECT_NE(std::strncmp(e->d_name, "ZarnQueue", 9), 0) << e->d_name;
  closedir(d);
}

TEST(Standby, PairStartedTogetherHasOneActiveServer) {
  Pair p;
  p.alpha.WritePlant(Plant(2, 1.5));
  p.beta.WritePlant(Plant(2, 1.5));
  Child a = p.Start(p.alpha, kAlpha);
  Child b = p.Start(p.beta, kBeta);
  int ra = Pair::WaitRole(kAlpha), rb = Pair::WaitRole(kBeta);
  EXPECT_EQ(ra + rb, 1) << ra << " " << rb;
  // Settled for good: the active one feeds the other.
  if (ra == 1) {
    EXPECT_TRUE(Pair::WaitFed(kAlpha, kBeta, 4));
  } else if (rb == 1) {
    EXPECT_TRUE(Pair::WaitFed(kBeta, kAlpha, 4));
  }
  EXPECT_EQ(Role(kAlpha) + Role(kBeta), 1);
}

uint32_t g_clock = 1000;
uint32_t TestClock() { return g_clock; }

// This process as a client of the pair through the client library, on the given node (the
// client's node 3 unless given): attached to the server of its own node when it has one, else
// to the active one. The rescan clock is the test's.
struct LibraryClient {
  explicit LibraryClient(const Node* own = nullptr) {
    if (own) {
      ::setenv("MVRNODE", std::to_string(own->number).c_str(), 1);
      ::setenv("DOVREL_NODENAME", own->name, 1);
    }
    ::mkdir((conf / "System").c_str(), 0777);
    ::setenv("CONFPATH", conf.path().c_str(), 1);
    ::setenv("SRVRNAME", "T1", 1);
    ::setenv("SRVRLIST", kList, 1);
    ZarnPathsReset();
    ZarnServerListReset();
    ZarnSetRescanClock(TestClock);
    attached = DefaultServerAttach(64000) != nullptr;
  }
  ~LibraryClient() {
    ZarnSetRescanClock(nullptr);
    ZarnServerListReset();
    ::setenv("MVRNODE", std::to_string(kClientNode).c_str(), 1);
    ::setenv("DOVREL_NODENAME", "gamma", 1);
  }
  TempDir conf;
  bool attached = false;
};

// A write through the client library in a process of its own, with its own connections, made
// at once; the write is sent on Go() and may wait as long as the server it goes to is stopped.
// Result() is the write's status.
class WriterProcess {
 public:
  WriterProcess(int index, double value) {
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      ZarnServerListReset();
      char c = DefaultServerAttach(64000) ? 'r' : 'f';
      if (::write(ready[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) _exit(98);
      int status = WriteRawNumeric(nullptr, index, value);
      ServerListEntry* e = LocateServer("T1");
      std::printf("write of %g: status %d, ended on the slot %d\n", value, status, e->current);
      std::fflush(stdout);
      _exit(status == 1 ? 0 : status == DB_STATUS_NOT_ACTIVE ? 11 : 99);
    }
    ::close(ready[1]);
    ::close(go[0]);
    go_ = go[1];
    char c = 0;
    ready_ = ::read(ready[0], &c, 1) == 1 && c == 'r';
    ::close(ready[0]);
  }
  ~WriterProcess() {
    if (go_ >= 0) ::close(go_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Result(10000);
    }
  }
  bool ready() const { return ready_; }
  void Go() {
    char c = 'g';
    EXPECT_EQ(::write(go_, &c, 1), 1);
  }
  // 1 done, DB_STATUS_NOT_ACTIVE, -1 another failure, -1000 still waiting after timeout_ms.
  int Result(int timeout_ms) {
    if (pid_ <= 0) return result_;
    int code = -1;
    if (!WaitUntil([&] { return proc_reap(pid_, &code, false) == pid_; }, timeout_ms)) return -1000;
    pid_ = -1;
    result_ = code == 0 ? 1 : code == 11 ? DB_STATUS_NOT_ACTIVE : -1;
    return result_;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool ready_ = false;
  int result_ = -1000;
};

// Stops or continues the server of a node: the Zarn process alone, or its whole process group
// (with its messenger).
void SignalServer(Child& c, bool group, int sig) {
  if (group)
    ASSERT_EQ(::kill(-c.pid(), sig), 0);
  else
    ASSERT_TRUE(c.Signal(sig));
}

// An active server that hangs longer than the take-over time is taken over. When it runs
// again it gives way to the server that took over, which keeps every write it acknowledged and
// brings it up to date; a client write held in its socket meanwhile is either passed on to the
// new active server or refused and sent there again by the client library.
class StandbyHang : public ::testing::TestWithParam<bool> {};

TEST_P(StandbyHang, AServerThatHungGivesWayToTheOneThatTookOver) {
  const bool group = GetParam();
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.StartFed(Plant(4, 1.5)));
  Child& a = p.a;
  LibraryClient lib;
  ASSERT_TRUE(lib.attached);
  ASSERT_EQ(ServerNode("T1"), kAlpha.number);

  // Two writes wait in the stopped server's socket: passed on to the new active server, or
  // refused when the server gives way and sent there again by the library.
  WriterProcess held(5, 66.0), held2(7, 77.0);
  ASSERT_TRUE(held.ready() && held2.ready());
  SignalServer(a, group, SIGSTOP);
  auto stopped = std::chrono::steady_clock::now();
  held.Go();
  usleep(100 * 1000);
  held2.Go();
  ASSERT_TRUE(WaitUntil([] { return Role(kBeta) == 1; }, 30000));
  std::printf("taken over after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - stopped).count()));
  {
    Conn cb(kBeta);
    ASSERT_EQ(WriteValue(cb, 4, 55.0), 1);
  }
  std::this_thread::sleep_until(stopped + std::chrono::seconds(8));
  SignalServer(a, group, SIGCONT);

  // The held write ends as done wherever it was applied.
  EXPECT_EQ(held.Result(30000), 1);
  EXPECT_EQ(held2.Result(30000), 1);
  // One active server, the one that took over, from within a few seconds on.
  EXPECT_TRUE(WaitUntil([] { return Role(kAlpha) == 0; }, 20000));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Role(kBeta), 1);
    EXPECT_EQ(Role(kAlpha), 0);
    usleep(100 * 1000);
  }
  // Both hold both writes once the new active server has brought the other up to date.
  Conn ca(kAlpha), cb(kBeta);
  EXPECT_EQ(ReadValue(cb, 4), 55.0);
  EXPECT_EQ(ReadValue(cb, 5), 66.0);
  EXPECT_EQ(ReadValue(cb, 7), 77.0);
  EXPECT_TRUE(WaitUntil(
      [&] { return ReadValue(ca, 4) == 55.0 && ReadValue(ca, 5) == 66.0 && ReadValue(ca, 7) == 77.0; },
      20000));
  EXPECT_TRUE(Pair::WaitFed(kBeta, kAlpha, 6));
  // A client with both slots reads them back, and its writes go to the active server.
  ZarnServerListReset();
  ASSERT_TRUE(DefaultServerAttach(64000));
  EXPECT_EQ(ReadNumeric(nullptr, 4), 55.0);
  EXPECT_EQ(ReadNumeric(nullptr, 5), 66.0);
  EXPECT_EQ(ReadNumeric(nullptr, 7), 77.0);
  EXPECT_EQ(WriteRawNumeric(nullptr, 5, 67.0), 1);
  EXPECT_EQ(ReadValue(cb, 5), 67.0);
  EXPECT_EQ(ReadValue(ca, 5), 67.0);

  p.Stop();
}

INSTANTIATE_TEST_SUITE_P(Stopped, StandbyHang, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WholeProcessGroup" : "ServerAlone";
                         });

// A stall shorter than the take-over time only delays the clients: the held write is done, on
// both servers, and the roles stay.
TEST(Standby, AShortStallOnlyDelaysTheClients) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.StartFed(Plant(2, 1.5)));
  Child& a = p.a;
  LibraryClient lib;
  ASSERT_TRUE(lib.attached);

  WriterProcess held(5, 33.0);
  ASSERT_TRUE(held.ready());
  ASSERT_TRUE(a.Signal(SIGSTOP));
  auto stopped = std::chrono::steady_clock::now();
  held.Go();
  while (std::chrono::steady_clock::now() < stopped + std::chrono::seconds(3)) {
    EXPECT_NE(Role(kBeta), 1);
    usleep(200 * 1000);
  }
  ASSERT_TRUE(a.Signal(SIGCONT));
  EXPECT_EQ(held.Result(20000), 1);
  Conn ca(kAlpha), cb(kBeta);
  EXPECT_EQ(ReadValue(ca, 5), 33.0);
  EXPECT_EQ(ReadValue(cb, 5), 33.0);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Role(kAlpha), 1);
    EXPECT_EQ(Role(kBeta), 0);
    usleep(100 * 1000);
  }
  p.Stop();
}

// A client of the standby's node writes: the standby refuses it, and the client library sends it
// to the active server, which passes it on.
TEST(Standby, AChangeSentToTheStandbyLandsOnTheActiveServer) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.StartFed(Plant(2, 1.5)));
  {
    LibraryClient lib(&kBeta);
    ASSERT_TRUE(lib.attached);
    EXPECT_EQ(ServerNode("T1"), kAlpha.number);
    ASSERT_EQ(QueryServer("T1", 1, 0), LocateServer("T1"));  // requests go to the standby
    ASSERT_EQ(WriteRawNumeric(nullptr, 5, 12.5), 1);
    EXPECT_EQ(ServerNode("T1"), kAlpha.number);
  }
  Conn ca(kAlpha), cb(kBeta);
  EXPECT_EQ(ReadValue(ca, 5), 12.5);
  EXPECT_EQ(ReadValue(cb, 5), 12.5);
  p.Stop();
}

// So do a user added and a user deleted there (the user rights builder's requests): each is
// made by the active server, and the standby has it from there.
TEST(Standby, AUserChangeSentToTheStandbyLandsOnTheActiveServer) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.StartFed(Plant(2, 1.5)));
  {
    LibraryClient lib(&kBeta);
    ASSERT_TRUE(lib.attached);
    auto toStandby = [] { return QueryServer("T1", 1, 0) == LocateServer("T1"); };
    UserRecord u{};
    std::memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
    // No users yet: every node may add the first one.
    std::snprintf(u.name, sizeof u.name, "chief");
    std::snprintf(u.password, sizeof u.password, "pw");
    ASSERT_TRUE(toStandby());
    EXPECT_EQ(AddUserAM(&u, kSuperUserLevel, nullptr), 1) << LastAccessResultAM();
    // Chief logs in at the active server and adds one, then deletes him from the standby.
    ASSERT_EQ(LoginAM("chief", "pw", 0, nullptr, nullptr), 1);
    std::snprintf(u.name, sizeof u.name, "op");
    ASSERT_EQ(AddUserAM(&u, 0x40, nullptr), 1);
    ASSERT_TRUE(toStandby());
    EXPECT_EQ(DelUserAM("op", "", nullptr), 1) << LastAccessResultAM();
  }
  Conn ca(kAlpha), cb(kBeta);
  ASSERT_EQ(WriteValue(ca, 5, 7.0), 1);  // the standby has had what was passed on before it
  for (Conn* c : {&ca, &cb}) EXPECT_EQ(Users(*c), (std::vector<std::string>{"chief"}));
  p.Stop();
}

// A standby that was away while groups and records were made and deleted on the active server
// is brought in step by the full update: after a take-over nothing is missing and nothing
// deleted comes back.
TEST(Standby, FullUpdateBringsTheStructureMadeWhileTheStandbyWasAway) {
  Pair p;
  std::vector<PlantRecord> plant = Plant(3, 1.5);
  plant.push_back({"G2", 1, "Q", 20, 9.0});
  ASSERT_NO_FATAL_FAILURE(p.StartFed(plant));
  EXPECT_TRUE(p.b.Signal(SIGTERM));
  EXPECT_EQ(p.b.Wait(10000), 0);

  Conn ca(kAlpha);
  struct Named {
    int type;
    const char* group;
    const char* record;
    int recType;
  };
  auto structure = [&](const Named& n) {
    NamedRequest(ca, n.type, n.group, n.record, n.recType);
    return ca.Send(196) >= 16 ? ca.status() : -1;
  };
  for (const Named& n : {Named{REQ_CREATE_GROUP, "NEW", "", 0}, Named{REQ_CREATE_ITEM, "NEW", "", 1}})
    ASSERT_EQ(structure(n), 1) << n.type;
  std::vector<int> made;
  for (const char* name : {"N1", "N2"}) {
    uint8_t* m = NamedRequest(ca, REQ_WRITE_RECORD, "NEW", name, 1, 68);
    DbPutU32(m, 24, 68);
    DbPutF64(m + 196, RecHead::Value, 1.0);
    ASSERT_EQ(ca.Send(196 + 68), 196);
    ASSERT_EQ(ca.status(), 1);
    made.push_back(DbGetU16(ca.buf(), 18));
  }
  ASSERT_EQ(WriteValue(ca, made[0], 41.0), 1);  // last values, written by index
  ASSERT_EQ(WriteValue(ca, made[1], 42.0), 1);
  for (const Named& n : {Named{REQ_PURGE_RECORD, "G1", "R1", 1}, Named{REQ_PURGE_GROUP, "G2", "", 0}})
    ASSERT_EQ(structure(n), 1) << n.type;

  Child b2 = p.Start(p.beta, kBeta);
  ASSERT_EQ(Pair::WaitRole(kBeta), 0);
  ASSERT_TRUE(Pair::WaitFed(kAlpha, kBeta, 4));
  p.a.Kill();
  ASSERT_TRUE(WaitUntil([] { return Role(kBeta) == 1; }, 20000));

  Conn cb(kBeta);
  auto byName = [&](const char* group, const char* record) {
    uint8_t* m = NamedRequest(cb, REQ_READ_RECORD, group, record, 1);
    DbPutU32(m, 24, 68);
    if (cb.Send(196) < 196 || cb.status() != 1) return -1e300;
    return DbGetF64(cb.buf() + 196, RecHead::Value);
  };
  EXPECT_EQ(byName("NEW", "N1"), 41.0);
  EXPECT_EQ(byName("NEW", "N2"), 42.0);
  EXPECT_EQ(ReadValue(cb, made[0]), 41.0);  // under the same indexes
  EXPECT_EQ(ReadValue(cb, made[1]), 42.0);
  EXPECT_EQ(byName("G1", "R1"), -1e300);    // deleted while it was away
  EXPECT_EQ(byName("G2", "Q"), -1e300);
  EXPECT_EQ(ReadValue(cb, 20), -1e300);
  EXPECT_NE(byName("G1", "R0"), -1e300);    // written while checking that it was fed
  EXPECT_EQ(byName("G1", "R2"), 3.5);
  EXPECT_TRUE(b2.Signal(SIGTERM));
  EXPECT_EQ(b2.Wait(10000), 0);
}

TEST(Standby, TakeOverLosesNoAcknowledgedWriteAndTheLostServerReturnsAsStandby) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.StartFed(Plant(2, 1.5)));
  Child& a = p.a;
  Child& b = p.b;

  // A client of the pair through the client library.
  LibraryClient lib;
  ASSERT_TRUE(lib.attached);
  EXPECT_EQ(ServerNode("T1"), kAlpha.number);

  constexpr int kWrites = 300;
  auto first = std::chrono::steady_clock::now();
  for (int i = 1; i <= kWrites; ++i) ASSERT_EQ(WriteRawNumeric(nullptr, 4, i), 1) << i;
  std::printf("%d read-for-update writes on the pair: %lld us each\n", kWrites,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - first).count() /
                                     kWrites));
  // The active server dies right after the last acknowledgement.
  auto lost = std::chrono::steady_clock::now();
  a.Kill();
  ASSERT_TRUE(WaitUntil([] { return Role(kBeta) == 1; }, 15000));
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - lost).count();
  std::printf("take-over after %lld ms\n", static_cast<long long>(took));
  RecordProperty("takeover_ms", std::to_string(took));
  Conn cb(kBeta);
  EXPECT_EQ(ReadValue(cb, 4), double(kWrites));  // the last acknowledged write is there

  // The client's request to the lost server fails; its rescan finds the new active one.
  double seen = -1;
  EXPECT_TRUE(WaitUntil(
      [&] {
        g_clock += 31;
        seen = ReadNumeric(nullptr, 4);
        return seen == double(kWrites);
      },
      10000));
  EXPECT_EQ(ServerNode("T1"), kBeta.number);
  ASSERT_EQ(WriteRawNumeric(nullptr, 5, 77.0), 1);

  // The lost server comes back: standby, brought up to date by the full update.
  Child a2 = p.Start(p.alpha, kAlpha);
  ASSERT_EQ(Pair::WaitRole(kAlpha), 0);
  EXPECT_EQ(Role(kBeta), 1);
  Conn ca(kAlpha);
  EXPECT_TRUE(WaitUntil([&] { return ReadValue(ca, 5) == 77.0 && ReadValue(ca, 4) == kWrites; },
                        20000));
  // From then on every acknowledged write is on it.
  ASSERT_TRUE(WaitUntil([&] { return WriteRawNumeric(nullptr, 5, 78.0) == 1 && ReadValue(ca, 5) == 78.0; }, 10000));
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(WriteRawNumeric(nullptr, 5, 200.0 + i), 1);
    ASSERT_EQ(ReadValue(ca, 5), 200.0 + i);
  }
  EXPECT_TRUE(a2.Signal(SIGTERM));
  EXPECT_TRUE(b.Signal(SIGTERM));
  EXPECT_EQ(a2.Wait(10000), 0);
  EXPECT_EQ(b.Wait(10000), 0);
}

// A pair entry with one slot: the server is active and its changes still go to its messenger,
// with its own node number.
TEST(Standby, OneSlotEntryMirrorsWithTheOwnNode) {
  ZarnTree tree;
  TempDir logs;
  std::string log = logs / "mirrored";
  ::setenv("MVRNODE", "4", 1);  // this process is on the server's node
  ::setenv("DOVREL_NODENAME", "delta", 1);
  Child zarn = tree.StartServing({"-d", "-E", "-H"},
                                 {"TWINLINK_LOG=" + log, "SRVRLIST=T1,[4]/net/delta"});
  zarn_test::Client c;
  c.Request(REQ_ACTIVE_OR_STANDBY, 20);
  ASSERT_EQ(c.Send(20), 20);
  EXPECT_EQ(DbGetU8(c.buf(), DBMSG_OFF_VALUE), 1);
  uint8_t* m = c.Request(REQ_CREATE_GROUP, 196);
  std::strcpy(reinterpret_cast<char*>(m + 32), "ONE");
  c.Send(196);
  EXPECT_EQ(c.status(), 1);
  std::string got;
  ASSERT_TRUE(WaitUntil([&] { return (got = dovrel::test::ReadFile(log)).size() >= 4 + 196; }, 10000));
  EXPECT_EQ(DbMsgCode(got.data() + 4), REQ_CREATE_GROUP);
  EXPECT_EQ(DbMsgNode(got.data() + 4), 4);
  EXPECT_EQ(DbMsgFlags(got.data() + 4) & DBMSG_FLAG_CLIENT, 0);
  EXPECT_TRUE(zarn.Signal(SIGTERM));
  EXPECT_EQ(zarn.Wait(10000), 0);
}

// The messenger started by the server pid (its child), or 0.
pid_t MessengerOf(pid_t server) {
  pid_t found = 0;
  DIR* d = opendir("/proc");
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    pid_t pid = pid_t(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::string stat = dovrel::test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (stat.find("(Twinlink)") == std::string::npos || close == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == server)
      found = pid;
  }
  closedir(d);
  return found;
}

// When the messenger goes, the server's changes are acknowledged at once: nobody waits for a
// standby that can no longer be fed.
TEST(Standby, ChangesAreAcknowledgedWhenTheMessengerIsGone) {
  ZarnTree tree;
  tree.WritePlant(Plant(1, 1.5));
  ::setenv("MVRNODE", "4", 1);
  ::setenv("DOVREL_NODENAME", "delta", 1);
  // A pair whose partner is not running.
  Child zarn = tree.StartServing({"-d", "-E", "-H"}, {"SRVRLIST=T1,[4]/net/delta,[5]/net/epsilon"});
  pid_t messenger = 0;
  ASSERT_TRUE(WaitUntil([&] { return (messenger = MessengerOf(zarn.pid())) > 0; }, 10000));
  ASSERT_EQ(::kill(messenger, SIGKILL), 0);
  Conn c(Node{"delta", 4});
  ASSERT_TRUE(c.ok());
  // Held replies would take ten seconds each and run the test out of time.
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(WriteValue(c, 4, i), 1) << i;
    usleep(50 * 1000);
  }
  EXPECT_EQ(ReadValue(c, 4), 29.0);
  EXPECT_TRUE(zarn.Signal(SIGTERM));
  EXPECT_EQ(zarn.Wait(10000), 0);
}

// A messenger that ends without a verdict leaves the server with the role it found itself.
TEST(Standby, AMessengerThatDiesNeverHangsTheStart) {
  ZarnTree tree;
  std::string mvr;
  for (const std::string& e : tree.Env())
    if (e.rfind("MVRPATH=", 0) == 0) mvr = e.substr(8);
  // An installation whose Twinlink ends at once.
  std::string bin = mvr + "/bin";
  ASSERT_EQ(::unlink(bin.c_str()), 0);
  ASSERT_EQ(::mkdir(bin.c_str(), 0777), 0);
  ASSERT_TRUE(dovrel::test::WriteFile(bin + "/Twinlink", "#!/bin/sh\nexit 3\n"));
  ASSERT_EQ(::chmod((bin + "/Twinlink").c_str(), 0755), 0);
  Child zarn = tree.Start({"-d", "-E", "-H"});
  ASSERT_TRUE(zarn.ok());
  ASSERT_TRUE(dovrel::test::WaitForName("MRTDBS/T1", 10000));
  int role = -1;
  EXPECT_TRUE(WaitUntil(
      [&] {
        zarn_test::Client c;
        c.Request(REQ_ACTIVE_OR_STANDBY, 20);
        if (c.Send(20) != 20) return false;
        role = DbGetU8(c.buf(), DBMSG_OFF_VALUE);
        return true;
      },
      10000));
  EXPECT_EQ(role, 1);
  EXPECT_TRUE(zarn.Signal(SIGTERM));
  EXPECT_EQ(zarn.Wait(10000), 0);
}

TEST(StandbyQueue, KeepsOrderThroughMemoryAndTheOverflowFile) {
  dovrel::test::RunDir run;
  QueueReset();
  EXPECT_EQ(QueuePut(reinterpret_cast<const uint8_t*>("x"), 1), 0);  // no queue yet
  ASSERT_TRUE(QueueConfig(3, false));
  auto msg = [](int i) {
    std::vector<uint8_t> m(20 + size_t(i) * 7, uint8_t(i));
    DbPutU32(m.data(), 0, uint32_t(i));
    return m;
  };
  for (int i = 0; i < 3; ++i) ASSERT_EQ(QueuePut(msg(i).data(), msg(i).size()), 1);
  EXPECT_EQ(QueuePut(msg(9).data(), msg(9).size()), 0);  // full, no file: lost
  ASSERT_TRUE(QueueConfig(0, true));
  for (int i = 3; i < 12; ++i) ASSERT_EQ(QueuePut(msg(i).data(), msg(i).size()), 1);
  EXPECT_EQ(QueueHeld(), 12);
  EXPECT_EQ(QueueHeldInFile(), 9);
  std::vector<uint8_t> buf(ZARN_MAX_MESSAGE);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 12; ++i) {
      ASSERT_EQ(QueueGet(buf.data()), buf.data()) << i;
      std::vector<uint8_t> want = msg(i);
      EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + long(want.size())), want) << i;
      // Memory frees up while the file drains: new messages keep their place at the end.
      if (round == 0 && i == 1) {
        ASSERT_EQ(QueuePut(msg(12).data(), msg(12).size()), 1);
      }
    }
    if (round == 0) {
      ASSERT_EQ(QueueGet(buf.data()), buf.data());
      EXPECT_EQ(DbGetU32(buf.data(), 0), 12u);
      // The file is emptied once drained and used again.
      for (int i = 0; i < 12; ++i) ASSERT_EQ(QueuePut(msg(i).data(), msg(i).size()), 1);
    }
  }
  EXPECT_EQ(QueueGet(buf.data()), nullptr);
  EXPECT_EQ(QueueHeld(), 0);
  QueueReset();
}

// The node an acknowledgement names on the active server and, after it is gone, on its standby,
// whose copy of the write names the standby's partner as its sender. The acknowledging client's
// node beyond 127 is named whole on both (130 was taken for node 2); a standby on node 130 names
// node 2's acknowledgement node 2, never its own node, whose low bits are the same.
std::vector<int> NodesNamedByAnAcknowledgement(const char* list, const Node& A, const Node& B, int client) {
  std::vector<int> out;
  Pair p;
  p.alpha.WritePlant(Plant(2, 1.5));
  p.beta.WritePlant(Plant(2, 1.5));
  auto start = [&](ZarnTree& t, const Node& n) {
    return t.Start({"-d", "-E", "-H"}, {"MVRNODE=" + std::to_string(n.number),
                                        std::string("DOVREL_NODENAME=") + n.name,
                                        std::string("SRVRLIST=") + list});
  };
  Child a = start(p.alpha, A);
  EXPECT_EQ(Pair::WaitRole(A), 1);
  Child b = start(p.beta, B);
  EXPECT_EQ(Pair::WaitRole(B), 0);
  EXPECT_TRUE(Pair::WaitFed(A, B, 4));
  auto subscribe = [](zarn_test::Client& c) {
    c.Request(40, 20);
    EXPECT_GE(c.Send(20), 16);
    EXPECT_EQ(c.status(), 255);
  };
  auto named = [](zarn_test::Client& c) {
    c.Request(42, 20);
    EXPECT_GE(c.Send(20), 20);
    const int count = DbGetI16(c.buf(), 18);
    int node = -1;
    for (int i = 0; i < count; ++i) {
      AlarmEventRecord e;
      std::memcpy(&e, c.buf() + 20 + size_t(i) * sizeof e, sizeof e);
      if (e.kind == 0 && e.index == 5) node = e.userNode;
    }
    return node;
  };
  zarn_test::Client la(A.path(), 1);
  subscribe(la);
  // The head written back acknowledged, as the client library writes it (its node's low seven
  // bits and the acknowledgement bit in byte 16).
  zarn_test::Client w(A.path(), client);
  uint8_t* m = w.Request(REQ_WRITE_RECORD_BY_INDEX, 32, 68);
  DbPutU8(m, 16, uint8_t(0x80 | (client & 0x7F)));
  DbPutU16(m, 18, 5);
  DbPutU32(m, 24, 68);
  DbPutU16(m + 32, RecHead::Index, 5);
  DbPutU16(m + 32, RecHead::Type, 1);
  DbPutF64(m + 32, RecHead::Value, 3.0);
  DbPutF64(m + 32, RecHead::TimeStamp, 1.7e9);
  DbPutU32(m + 32, RecHead::Flags, 0x1 | 0x8 | 0x2000);
  DbPutU8(m + 32, 29, 2);
  EXPECT_EQ(w.Send(32 + 68), 16);
  EXPECT_EQ(w.status(), 1);
  out.push_back(named(la));
  a.Kill();
  EXPECT_TRUE(WaitUntil([&] { return Role(B) == 1; }, 15000));
  zarn_test::Client lb(B.path(), 1);
  subscribe(lb);
  out.push_back(named(lb));
  EXPECT_TRUE(b.Signal(SIGTERM));
  EXPECT_EQ(b.Wait(10000), 0);
  return out;
}

TEST(StandbyAcknowledgement, EachServerNamesTheNodeItCanTell) {
  EXPECT_EQ(NodesNamedByAnAcknowledgement(kList, kAlpha, kBeta, 130), (std::vector<int>{130, 130}));
  const Node alpha{"alpha", 1}, beta{"beta", 130};
  EXPECT_EQ(NodesNamedByAnAcknowledgement("T1,[1]/net/alpha,[130]/net/beta", alpha, beta, 2),
            (std::vector<int>{2, 2}));
}

}  // namespace
