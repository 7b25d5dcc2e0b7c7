// Request transport: the header, location before and after attach, exchanges on the own node,
// on an emulated second node and over TCP through Zarnd, time-outs, and the 30-second rescan.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/controls.h"
#include "client/records.h"
#include "client/tests/zarn_fixture.h"

namespace {

using zarn_test::ClientEnv;
using zarn_test::gNow;
namespace ts = dovrel::test;

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(DatabaseMsgHeaderTest, EncodesLittleEndian) {
  DatabaseMsgHeader h{};
  h.type = 0x0117;
  h.headerSize = 196;
  h.dataLength = 0x1234;
  h.status = -17;
  h.node = 0x01020304;
  h.value = 9;
  h.flags = DBMSG_FLAG_CLIENT;
  std::uint8_t m[16];
  std::memset(m, 0xEE, sizeof m);
  h.reserved[0] = h.reserved[1] = 0;
  DbMsgPutHeader(m, h);
  const std::uint8_t expected[16] = {0x17, 0x01, 196, 0, 0x34, 0x12, 0xEF, 0xFF,
                                     0x04, 0x03, 0x02, 0x01, 9, 1, 0, 0};
  EXPECT_EQ(std::memcmp(m, expected, 16), 0);
  DatabaseMsgHeader back = DbMsgGetHeader(m);
  EXPECT_EQ(back.type, h.type);
  EXPECT_EQ(back.status, -17);
  EXPECT_EQ(back.node, 0x01020304);
  EXPECT_EQ(DbMsgCode(m), 0x17);
  EXPECT_EQ(DbMsgSubtype(m), 1);
  EXPECT_EQ(DbMsgLength(m), 196u + 0x1234u);
  std::uint8_t state[STATE_REQUEST_SIZE];
  DbMsgPutStateRequest(state, 1);
  const std::uint8_t expectedState[20] = {23, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(state, expectedState, 20), 0);
}

class TransportTest : public ClientEnv {
 protected:
  // Whether a 32-byte header and dataLength bytes fit the request buffer as it is now (it is
  // NULL before attach and _GuMaxSize + DBMSG_MAX_HEADER bytes after).
  static bool EchoFits(int dataLength) {
    return GvpMessageBuffer && dataLength >= 0 &&
           32 + static_cast<std::size_t>(dataLength) <= std::size_t(_GuMaxSize) + DBMSG_MAX_HEADER;
  }
  // Fills a request with data bytes 0, 1, 2, ... and sends it.
  int SendEcho(int dataLength) {
    if (!EchoFits(dataLength)) {
      ADD_FAILURE() << dataLength << " data bytes do not fit the request buffer";
      return DB_RESULT_DATA_TOO_LONG;
    }
    _SetHeader(REQ_RECORD_COUNT, 0, 32, dataLength);
    for (int i = 0; i < dataLength; ++i) GvpMessageBuffer[32 + i] = static_cast<std::uint8_t>(i * 7);
    ServerListEntry* e = ZarnServerLoc(nullptr);
    if (!e) return DB_RESULT_NOT_LOCATED;
    return DoSend(e);
  }
  bool EchoCameBack(int dataLength) {
    if (!EchoFits(dataLength)) return false;
    for (int i = 0; i < dataLength; ++i)
      if (GvpMessageBuffer[32 + i] != static_cast<std::uint8_t>(i * 7)) return false;
    return DbMsgStatus(GvpMessageBuffer) == 1 && DbMsgDataLength(GvpMessageBuffer) == dataLength;
  }
  static int Count(const std::vector<int>& codes, int code) {
    int n = 0;
    for (int c : codes) n += c == code;
    return n;
  }
};

TEST_F(TransportTest, NothingIsSentBeforeAttach) {
  auto server = StartServer("S", 1);
  setenv("SRVRLIST", "S,[1]/net/node1", 1);
  setenv("SRVRNAME", "S", 1);
  EXPECT_EQ(ZarnServerLoc(nullptr), nullptr);
  EXPECT_EQ(ZarnServerLoc("S"), nullptr);
  _SetHeader(REQ_RECORD_COUNT, 0, 32, 0);  // no buffer yet: does nothing
  EXPECT_EQ(Received("S", 1), std::vector<int>{});
  ASSERT_NE(DefaultServerAttach(1000), nullptr);
  EXPECT_EQ(Received("S", 1), std::vector<int>{REQ_ACTIVE_OR_STANDBY});
}

TEST_F(TransportTest, AttachAndExchangeOnTheOwnNode) {
  auto server = StartServer("S", 1);
  setenv("SRVRLIST", "S,[1]/net/node1", 1);
  setenv("SRVRNAME", "S", 1);
  void* record = DefaultServerAttach(1000);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record, _GstDbRec);
  EXPECT_EQ(_GuMaxSize, 1000u);
  EXPECT_GT(_GnServerPid, 0);
  EXPECT_EQ(si_GnServerPid, LocateServer("S"));
  EXPECT_STREQ(_GszServerName, "S");
  EXPECT_EQ(_GnMyNid, 1);

  ASSERT_EQ(SendEcho(600), 0);
  EXPECT_TRUE(EchoCameBack(600));
  EXPECT_EQ(DbMsgNode(GvpMessageBuffer), 1);  // own node filled in by _SetHeader
  EXPECT_EQ(DbMsgFlags(GvpMessageBuffer), DBMSG_FLAG_CLIENT);
  EXPECT_EQ(_GuSessionId, static_cast<std::uint16_t>(getpid()));

  // _SetHeader clears what the previous reply left.
  _SetHeader(REQ_SAVE, 5, 16, 8);
  EXPECT_EQ(DbMsgNode(GvpMessageBuffer), 5);
  EXPECT_EQ(DbGetU32(GvpMessageBuffer, 16), 0u);

  // A header announcing more than the buffer holds is not sent.
  _SetHeader(REQ_RECORD_COUNT, 0, 248, 1001);
  EXPECT_EQ(DoSend(ZarnServerLoc(nullptr)), DB_RESULT_DATA_TOO_LONG);

  EXPECT_EQ(MyServerState(), 1);
  EXPECT_EQ(CheckServerActive("S", _GnServerPid), 1);
  EXPECT_EQ(CheckServerActive("S", -1), -1);
  EXPECT_EQ(ServerNode("S"), 1);
  EXPECT_GT(ServerPid("S"), 0);
  EXPECT_EQ(Count(Received("S", 1), REQ_RECORD_COUNT), 1);

  // A second attach of the same size keeps both buffers: a pointer taken from the first
  // attachment stays valid, and GstDbRec is the record buffer itself.
  std::uint8_t* request = GvpMessageBuffer;
  ASSERT_EQ(ClientServerAttach(1000, "S"), record);
  EXPECT_EQ(GvpMessageBuffer, request);
  EXPECT_EQ(GstDbRec, static_cast<std::uint8_t*>(record));
  ASSERT_NE(ClientServerAttach(2000, nullptr), nullptr);
  EXPECT_EQ(_GuMaxSize, 2000u);
  EXPECT_EQ(GstDbRec, _GstDbRec);
  EXPECT_EQ(&GstDbRec, &_GstDbRec);
}

// A read reply that carries more record data than was asked for fills only the caller's
// buffer of the length it asked for.
TEST_F(TransportTest, ReadReplyLongerThanAskedStaysInTheCallersBuffer) {
  auto server = StartServer("S", 1, 1, {"-x", "64"});
  setenv("SRVRLIST", "S,[1]/net/node1", 1);
  setenv("SRVRNAME", "S", 1);
  ASSERT_NE(DefaultServerAttach(1000), nullptr);
  std::vector<std::uint8_t> buffer(68 + 64, 0);
  std::uint16_t index = 3;
  ASSERT_EQ(CSQuery(REQ_READ_RECORD_BY_INDEX, nullptr, nullptr, 1, nullptr, &index, nullptr, 68,
                    buffer.data()),
            1);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 68),
            std::vector<std::uint8_t>(68, 0xEE));
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 68, buffer.end()),
            std::vector<std::uint8_t>(64, 0));
}

// A control that comes without its data part (the scripted server echoes the request) is not
// handed on: the bytes of the control read before it must not go to the field again.
TEST_F(TransportTest, ControlReplyWithoutItsDataIsNotCarriedOut) {
  auto server = StartServer("S", 1);
  setenv("SRVRLIST", "S,[1]/net/node1", 1);
  setenv("SRVRNAME", "S", 1);
  ASSERT_NE(DefaultServerAttach(1000), nullptr);
  ASSERT_NE(IOServerAttachCtrlMgr(nullptr, 9, 5), nullptr);
  std::memset(GvpMessageBuffer + CTRL_HEADER_SIZE, 0xAB, CTRL_DATA_SIZE);  // an earlier control
  std::vector<std::uint8_t> data(CTRL_DATA_SIZE, 0);
  EXPECT_EQ(GetControl(data.data(), int(data.size())), nullptr);
  EXPECT_EQ(data, std::vector<std::uint8_t>(CTRL_DATA_SIZE, 0));
  EXPECT_EQ(Count(Received("S", 1), REQ_CTRL_READ_QUEUE), 1);
  IOServerDetachCtrlMgr();
  ControlsReset();
}

TEST_F(TransportTest, AttachAndExchangeOnAnotherNode) {
  auto server = StartServer("R", 2);
  setenv("SRVRLIST", "R,[2]/net/node2", 1);
  ASSERT_NE(ClientServerAttach(1000, "R"), nullptr);
  ServerListEntry* e = LocateServer("R");
  EXPECT_EQ(e->current, 0);
  EXPECT_EQ(e->slot[0].kind, SLOT_KIND_REMOTE);
  EXPECT_EQ(e->slot[0].state, SLOT_STATE_ACTIVE);
  _GszDefServer[0] = '\0';
  _SetHeader(REQ_RECORD_COUNT, 0, 32, 100);
  ASSERT_EQ(DoSend(ZarnServerLoc("R")), 0);
  EXPECT_EQ(DbMsgStatus(GvpMessageBuffer), 1);
  EXPECT_EQ(Count(Received("R", 2), REQ_RECORD_COUNT), 1);
}

TEST_F(TransportTest, DefaultAttachReachesAServerUpOnlyOnAnotherNode) {
  auto server = StartServer("R", 2);
  setenv("SRVRLIST", "R,[1]/net/node1,[2]/net/node2", 1);
  setenv("SRVRNAME", "R", 1);
  auto start = std::chrono::steady_clock::now();
  ASSERT_NE(DefaultServerAttach(1000), nullptr);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(LocateServer("R")->current, 1);
  ASSERT_EQ(SendEcho(10), 0);
  EXPECT_TRUE(EchoCameBack(10));
}

TEST_F(TransportTest, ServerGoneGivesMinus10AndIsFoundAgainAfter30Seconds) {
  auto server = StartServer("S", 1);
  setenv("SRVRLIST", "S,[1]/net/node1", 1);
  setenv("SRVRNAME", "S", 1);
  ASSERT_NE(DefaultServerAttach(1000), nullptr);
  server.Kill();
  EXPECT_EQ(SendEcho(10), DB_RESULT_SEND_FAILED);
  EXPECT_EQ(_GnServerPid, -1);
  ServerListEntry* e = LocateServer("S");
  EXPECT_EQ(e->current, -1);
  EXPECT_EQ(e->slot[0].connection, -1);
  // The first location after the loss rescans at once, and finds nothing.
  EXPECT_EQ(SendEcho(10), DB_RESULT_NOT_LOCATED);
  EXPECT_EQ(e->lastRescan, 1000u);

  std::remove(LogOf("S", 1).c_str());
  server = StartServer("S", 1);
  gNow = 1010;  // within 30 seconds: no rescan, nothing sent
  EXPECT_EQ(SendEcho(10), DB_RESULT_NOT_LOCATED);
  gNow = 1030;
  EXPECT_EQ(SendEcho(10), DB_RESULT_NOT_LOCATED);
  EXPECT_EQ(Received("S", 1), std::vector<int>{});
  e->reread = 0;
  gNow = 1031;
  ASSERT_EQ(SendEcho(10), 0);
  EXPECT_TRUE(EchoCameBack(10));
  EXPECT_EQ(e->reread, 1);
  EXPECT_EQ(e->lastRescan, 1031u);

  // A clock set back counts as elapsed.
  server.Kill();
  EXPECT_EQ(SendEcho(10), DB_RESULT_SEND_FAILED);
  server = StartServer("S", 1);
  gNow = 500;
  ASSERT_EQ(SendEcho(10), 0);
}

TEST_F(TransportTest, PairFollowsTheActiveAndFallsBackToTheStandby) {
  auto standby = StartServer("P", 1, 0);
  auto active = StartServer("P", 2, 1);
  setenv("SRVRLIST", "P,[1]/net/node1,[2]/net/node2", 1);
  setenv("SRVRNAME", "P", 1);
  ASSERT_NE(ClientServerAttach(1000, nullptr), nullptr);
  ServerListEntry* e = LocateServer("P");
  EXPECT_EQ(e->current, 1);
  EXPECT_EQ(e->slot[0].state, SLOT_STATE_STANDBY);
  EXPECT_EQ(e->slot[1].state, SLOT_STATE_ACTIVE);
  ASSERT_EQ(SendEcho(10), 0);
  EXPECT_EQ(Count(Received("P", 2), REQ_RECORD_COUNT), 1);
  EXPECT_EQ(Count(Received("P", 1), REQ_RECORD_COUNT), 0);

  EXPECT_EQ(GetPrimeServerPID("P"), e->slot[1].connection);
  EXPECT_EQ(SetPrimeServer("P"), e->slot[1].connection);
  EXPECT_EQ(_GnServerPid, e->slot[1].connection);
  ServerNodesPlease("P");
  EXPECT_EQ(GnPrime, 2);
  EXPECT_EQ(GnBackup, 1);
  int connection = 0;
  EXPECT_GT(AttachServer(&connection, "P", 0), 0);  // the standby's connection

  active.Kill();
  EXPECT_EQ(SendEcho(10), DB_RESULT_SEND_FAILED);
  gNow = 1100;  // the first rescan: the standby answers and takes the requests
  ASSERT_EQ(SendEcho(10), 0);
  EXPECT_EQ(e->current, 0);
  EXPECT_EQ(Count(Received("P", 1), REQ_RECORD_COUNT), 1);
}

// A change refused by a server that is not the active one is sent once more, to the active
// server found by asking every slot at once; with no active server the refusal stands.
TEST_F(TransportTest, AChangeRefusedAsNotActiveGoesToTheActiveServerOnce) {
  auto standby = StartServer("P", 1, 0);
  auto active = StartServer("P", 2, 1);
  setenv("SRVRLIST", "P,[1]/net/node1,[2]/net/node2", 1);
  setenv("SRVRNAME", "P", 1);
  ASSERT_NE(DefaultServerAttach(1000), nullptr);  // the own node's server: the standby
  ServerListEntry* e = LocateServer("P");
  ASSERT_EQ(e->current, 0);
  e->reread = 0;
  EXPECT_EQ(WriteRawNumeric(nullptr, 4, 1.5), 1);
  EXPECT_EQ(Count(Received("P", 1), REQ_WRITE_RECORD_BY_INDEX), 1);
  EXPECT_EQ(Count(Received("P", 2), REQ_WRITE_RECORD_BY_INDEX), 1);
  EXPECT_EQ(e->current, 1);
  EXPECT_EQ(_GnServerPid, e->slot[1].connection);
  EXPECT_EQ(e->reread, 1);
  // Reads are not moved: a standby serves them.
  _SetHeader(REQ_RECORD_COUNT, 0, 32, 0);
  e->current = 0;
  ASSERT_EQ(DoSend(e), 0);
  EXPECT_EQ(e->current, 0);

  // No active server: the standby's refusal is the answer, and nothing is sent again.
  active.Kill();
  EXPECT_EQ(WriteRawNumeric(nullptr, 4, 2.5), DB_STATUS_NOT_ACTIVE);
  EXPECT_EQ(Count(Received("P", 1), REQ_WRITE_RECORD_BY_INDEX), 2);
}

// ---- TCP through Zarnd ---------------------------------------------------------------------

int gReachAnswer = 1;
int gReachCalls = 0;
int ScriptedReach(const char*) {
  ++gReachCalls;
  return gReachAnswer;
}

class TcpTransportTest : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    server_ = StartServer("T", 1);
    zarnd_ = zarn_test::StartZarnd("T", "127.0.0.2", &port_);
    setenv("SRVRLIST", "T,@[1]127.0.0.2", 1);
    setenv("SRVRNAME", "T", 1);
    ZarnSetTcpTimeout(500);  // three attempts: 1.5 s to answer
  }
  ServerListEntry* Attach() {
    if (!ClientServerAttach(1000, "T")) return nullptr;
    return LocateServer("T");
  }
  ts::Child server_;
  ts::Child zarnd_;
  int port_ = 0;
};

// Shutting a node down stops its own server only: when that one has died, the stop request
// goes nowhere, never to the partner node's active server.
TEST_F(TransportTest, StoppingTheServerNeverStopsThePartnerNodes) {
  auto own = StartServer("S", 1, 1);
  auto partner = StartServer("S", 2, 1);
  setenv("SRVRLIST", "S,[1]/net/node1,[2]/net/node2", 1);
  setenv("SRVRNAME", "S", 1);
  ASSERT_NE(DefaultServerAttach(1000), nullptr);
  own.Kill();
  gNow += 31;  // a search for the server is due
  EXPECT_NE(ExitServer(), 1);
  std::vector<int> got = Received("S", 2);
  EXPECT_EQ(std::count(got.begin(), got.end(), int(REQ_STOP_SERVER)), 0);
}

// An I/O server whose own node's slot is unconnected attaches to the active server only: a
// partner reached over TCP (numbered as this node, as hosts without a node network are) that
// answers standby is not attached to.
TEST_F(TransportTest, AnIoServerDoesNotAttachToAStandbyPartnerOverTcp) {
  auto standby = StartServer("P", 2, 0);
  int port = zarn_test::FreePort();
  ts::Child zarnd(ts::BinPath("Zarnd"), {"-a", "127.0.0.2"},
                  {"SRVRNAME=P", "ZARN_PORT=" + std::to_string(port), "MVRNODE=2",
                   "DOVREL_NODENAME=node2"});
  ASSERT_TRUE(zarnd.ok());
  ASSERT_TRUE(ts::WaitUntil([&] {
    int s = zarn_test::ConnectTo("127.0.0.2", port);
    if (s < 0) return false;
    close(s);
    return true;
  }, 5000));
  setenv("ZARN_PORT", std::to_string(port).c_str(), 1);
  // The process's buffers come with its attachment to another server.
  auto other = StartServer("A", 1);
  setenv("SRVRLIST", "A,[1]/net/node1,P,[1]/net/node1,@[1]127.0.0.2", 1);
  setenv("SRVRNAME", "A", 1);
  ZarnSetTcpTimeout(500);
  ASSERT_NE(ClientServerAttach(1000, "A"), nullptr);
  EXPECT_EQ(IOServerAttachCtrlMgr("P", 9, 5), nullptr);
  EXPECT_EQ(Count(Received("P", 2), REQ_CTRL_ATTACH_QUEUE), 0);
  // As the attach found them: the partner asked over TCP answered standby, the own slot none.
  ServerListEntry* e = LocateServer("P");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->slot[1].kind, SLOT_KIND_TCP);
  EXPECT_EQ(e->slot[1].state, SLOT_STATE_STANDBY);
  EXPECT_LE(e->slot[0].connection, 0);
}

TEST_F(TcpTransportTest, ExchangesThroughZarnd) {
  EXPECT_EQ(ping("127.0.0.2"), 1);
  ServerListEntry* e = Attach();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->slot[0].kind, SLOT_KIND_TCP);
  EXPECT_GE(e->slot[0].connection, 0);
  EXPECT_GE(recv_pipe, 0);
  // A 16-byte reply: header only.
  _SetHeader(REQ_PING | 0x100, 0, 16, 0);
  ASSERT_EQ(DoSend(ZarnServerLoc(nullptr)), 0);
  EXPECT_EQ(DbMsgStatus(GvpMessageBuffer), 1);
  EXPECT_EQ(DbGetU32(GvpMessageBuffer, DBMSG_OFF_NODE), 12345u);
  // A 20-byte reply: the state request.
  EXPECT_EQ(MyServerState(), 1);
  EXPECT_EQ(SetActiveToStandby("T"), 1);
  // Data both ways.
  ASSERT_EQ(SendEcho(900), 0);
  EXPECT_TRUE(EchoCameBack(900));
}

// A host given longer than twelve characters (here a dotted address of fifteen) is reached by
// its whole name: cut, it would name another host or none.
TEST_F(TcpTransportTest, ALongHostNameIsReachedWhole) {
  setenv("SRVRLIST", "T,@[1]127.000.000.002", 1);
  ServerListEntry* e = Attach();
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->slot[0].host, "127.000.000.002");
  EXPECT_EQ(e->slot[0].kind, SLOT_KIND_TCP);
  _SetHeader(REQ_PING | 0x100, 0, 16, 0);
  ASSERT_EQ(DoSend(ZarnServerLoc(nullptr)), 0);
  EXPECT_EQ(DbMsgStatus(GvpMessageBuffer), 1);
}

TEST_F(TcpTransportTest, TimeOutWithAnAnsweringHostClosesTheSocket) {
  ServerListEntry* e = Attach();
  ASSERT_NE(e, nullptr);
  int sock = e->slot[0].connection;
  _SetHeader(REQ_UPD_READ, 0, 32, 0);  // held by the server
  EXPECT_EQ(ZARN_MsgSend(e, GvpMessageBuffer, GvpMessageBuffer, 32, static_cast<int>(_GuMaxSize)), -2);
  EXPECT_EQ(e->slot[0].connection, -1);
  EXPECT_EQ(e->current, -1);
  EXPECT_FALSE(IsOpen(sock));
}

// A time-out drops the stream also while the host does not answer: the request is still
// outstanding there, and its reply would answer whatever is sent next.
TEST_F(TcpTransportTest, TimeOutWithASilentHostDropsTheSocketToo) {
  ServerListEntry* e = Attach();
  ASSERT_NE(e, nullptr);
  int sock = e->slot[0].connection;
  gReachAnswer = 0;
  ZarnSetReachabilityTest(ScriptedReach);
  _SetHeader(REQ_UPD_READ, 0, 32, 0);
  EXPECT_EQ(ZARN_MsgSend(e, GvpMessageBuffer, GvpMessageBuffer, 32, static_cast<int>(_GuMaxSize)), -2);
  EXPECT_EQ(e->slot[0].connection, -1);
  EXPECT_EQ(e->current, -1);
  EXPECT_FALSE(IsOpen(sock));
  // An unreachable host is not connected to.
  EXPECT_EQ(ZarnDConnect("127.0.0.2"), -1);
}

// The server answers a timed-out request once the network is back: that reply is never read as
// the answer to the next request (here a ping, whose own answer carries 12345).
TEST_F(TcpTransportTest, ALateReplyIsNeverTheAnswerToTheNextRequest) {
  ServerListEntry* e = Attach();
  ASSERT_NE(e, nullptr);
  gReachAnswer = 0;
  ZarnSetReachabilityTest(ScriptedReach);
  _SetHeader(REQ_UPD_READ, 0, 32, 0);  // held by the server
  ASSERT_NE(ZARN_MsgSend(e, GvpMessageBuffer, GvpMessageBuffer, 32, static_cast<int>(_GuMaxSize)), 0);
  // The network is back and the server answers the held request (another client releases it).
  gReachAnswer = 1;
  int other = qnx6_name_locate("", "MRTDBS/T");
  ASSERT_GT(other, 0);
  std::uint8_t release[32] = {}, answer[32] = {};
  DbPutU16(release, DBMSG_OFF_TYPE, REQ_UPD_UNSUBSCRIBE);
  DbPutU16(release, DBMSG_OFF_HEADER_SIZE, 32);
  ASSERT_EQ(MsgSend(other, release, sizeof release, answer, sizeof answer), 0);
  qnx6_vc_detach(other);
  gNow += 100;
  ServerListEntry* again = ZarnServerLoc("T");
  ASSERT_NE(again, nullptr);
  _SetHeader(REQ_PING | 0x100, 0, 16, 0);
  ASSERT_EQ(DoSend(again), 0);
  EXPECT_EQ(DbGetU32(GvpMessageBuffer, DBMSG_OFF_NODE), 12345u);
  _SetHeader(REQ_PING | 0x100, 0, 16, 0);
  ASSERT_EQ(DoSend(again), 0);
  EXPECT_EQ(DbGetU32(GvpMessageBuffer, DBMSG_OFF_NODE), 12345u);
}

TEST_F(TcpTransportTest, RecordRequestTimedOutOnASilentHostDropsTheSocket) {
  ServerListEntry* e = Attach();
  ASSERT_NE(e, nullptr);
  int sock = e->slot[0].connection;
  gReachAnswer = 0;
  ZarnSetReachabilityTest(ScriptedReach);
  // Held by the server: its late reply must never be read as the answer to a later request.
  EXPECT_EQ(DbQuery(REQ_UPD_READ, "G", 1, "R", nullptr, nullptr, 0, nullptr),
            DB_RESULT_SEND_FAILED);
  EXPECT_EQ(_GnServerPid, -1);
  EXPECT_EQ(e->slot[0].connection, -1);
  EXPECT_EQ(e->current, -1);
  EXPECT_FALSE(IsOpen(sock));
}

TEST_F(TcpTransportTest, ReplyLongerThanTheBufferIsRefused) {
  ServerListEntry* e = Attach();
  ASSERT_NE(e, nullptr);
  _SetHeader(REQ_BLOCK_READ_BY_INDEX, 0, 32, 0);
  DbPutU16(GvpMessageBuffer, 16, 5000);
  EXPECT_EQ(DoSend(e), DB_RESULT_SEND_FAILED);
  EXPECT_EQ(e->slot[0].connection, -1);
  // Within the buffer it passes.
  gNow = 2000;
  ASSERT_NE(ZarnServerLoc("T"), nullptr);
  _SetHeader(REQ_BLOCK_READ_BY_INDEX, 0, 32, 0);
  DbPutU16(GvpMessageBuffer, 16, 1200);  // above _GuMaxSize, within the 1248-byte buffer
  EXPECT_EQ(DoSend(e), 0);
  EXPECT_EQ(DbMsgDataLength(GvpMessageBuffer), 1200);
}

TEST_F(TcpTransportTest, DaemonGoneGivesMinus10AndTheProcessLivesOn) {
  ServerListEntry* e = Attach();
  ASSERT_NE(e, nullptr);
  int sock = e->slot[0].connection;
  zarnd_.Kill();
  // Its connection process ends with it: the socket's far end closes.
  EXPECT_TRUE(ts::WaitUntil(
      [&] {
        pollfd p{sock, POLLRDHUP, 0};
        return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
      },
      10000));
  EXPECT_EQ(SendEcho(10), DB_RESULT_SEND_FAILED);
  EXPECT_EQ(e->current, -1);
  EXPECT_EQ(SendEcho(10), DB_RESULT_NOT_LOCATED);  // rescanned at once: no daemon to connect to
}

// A control whose sender waits for its outcome is held by the server until the I/O server
// answers, which may take longer than an ordinary reply: the sender waits for it while the host
// still answers (asked after each receive time-out), sends it once, and gets the field's answer.
// When the host stops answering, the wait ends as a failed send.
std::atomic<int> gReachAsked{0};
std::atomic<int> gReachAnswerNow{1};
int CountingReach(const char*) {
  ++gReachAsked;
  return gReachAnswerNow.load();
}

TEST_F(TcpTransportTest, AControlTheServerHoldsIsWaitedForWhileTheHostAnswers) {
  ServerListEntry* e = Attach();
  ASSERT_NE(e, nullptr);
  ZarnSetReachabilityTest(CountingReach);
  struct Case {
    const char* name;
    int hostAnswers;  // the reachability test's answer while the control is held
    int status;       // what ExecControl returns
  } cases[] = {
      {"answered late", 1, 1},
      {"host gone", 0, DB_RESULT_SEND_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gNow += 100;  // a dropped slot is located again at once
    ASSERT_NE(ZarnServerLoc("T"), nullptr);
    gReachAsked = 0;
    gReachAnswerNow = c.hostAnswers;
    // Another client stands for the field's answer: it releases what the server holds.
    auto release = [] {
      int other = qnx6_name_locate("", "MRTDBS/T");
      if (other <= 0) return;
      std::uint8_t request[32] = {}, answer[32] = {};
      DbPutU16(request, DBMSG_OFF_TYPE, REQ_UPD_UNSUBSCRIBE);
      DbPutU16(request, DBMSG_OFF_HEADER_SIZE, 32);
      MsgSend(other, request, sizeof request, answer, sizeof answer);
      qnx6_vc_detach(other);
    };
    // The field answers once the sender has waited past its three receive attempts (1.5 s)
    // and on: the host was asked after each time-out beyond them.
    std::thread field([&] {
      if (c.hostAnswers && ts::WaitUntil([] { return gReachAsked.load() >= 4; }, 20000)) release();
    });
    double value = 42.5;
    int before = Count(Received("T", 1), REQ_CTRL_EXEC);
    EXPECT_EQ(ExecControl(nullptr, CTRL_KIND_NUMERIC, 7, 1, &value), c.status);
    field.join();
    if (!c.hostAnswers) release();
    EXPECT_EQ(Count(Received("T", 1), REQ_CTRL_EXEC), before + 1);  // sent once, never again
    if (c.hostAnswers) {
      EXPECT_GE(e->current, 0);  // the stream stays in step and in use
      _SetHeader(REQ_PING | 0x100, 0, 16, 0);
      ASSERT_EQ(DoSend(ZarnServerLoc(nullptr)), 0);
      EXPECT_EQ(DbGetU32(GvpMessageBuffer, DBMSG_OFF_NODE), 12345u);
    } else {
      EXPECT_EQ(gReachAsked.load(), 1);  // given up at the first unanswered test
      EXPECT_EQ(e->current, -1);
    }
  }
  // A control that does not wait is answered at once.
  gNow += 100;
  gReachAnswerNow = 1;
  ASSERT_NE(ZarnServerLoc("T"), nullptr);
  double value = 1;
  EXPECT_EQ(ExecControl(nullptr, CTRL_KIND_NUMERIC, 7, 0, &value), 1);
}

// ---- IPSend on a stream peer ---------------------------------------------------------------

class IPSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    timeval tv{0, 250 * 1000};
    setsockopt(fds_[0], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fds_[0], SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    DbMsgPutStateRequest(request_, 0);
  }
  void TearDown() override {
    if (peer_.joinable()) peer_.join();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  // The peer reads the request, then writes the pieces with the given pauses before each.
  void Peer(std::vector<std::pair<int, std::vector<std::uint8_t>>> pieces, bool closeAfter) {
    peer_ = std::thread([this, pieces, closeAfter] {
      std::uint8_t in[STATE_REQUEST_SIZE];
      recv(fds_[1], in, sizeof in, MSG_WAITALL);
      for (const auto& [pauseMs, bytes] : pieces) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        send(fds_[1], bytes.data(), bytes.size(), 0);
      }
      if (closeAfter) {
        close(fds_[1]);
        fds_[1] = -1;
      }
    });
  }
  static std::vector<std::uint8_t> Reply20() {
    std::vector<std::uint8_t> r(20, 0);
    DbPutU16(r.data(), DBMSG_OFF_TYPE, 23);
    DbPutU16(r.data(), DBMSG_OFF_HEADER_SIZE, 20);
    r[12] = 1;
    r[16] = 0xAB;
    return r;
  }
  int fds_[2] = {-1, -1};
  std::uint8_t request_[STATE_REQUEST_SIZE];
  std::uint8_t reply_[64] = {};
  std::thread peer_;
};

TEST_F(IPSendTest, KeepsWhatArrivedBeforeATimeOut) {
  std::vector<std::uint8_t> r = Reply20();
  // 10 header bytes, a pause past one receive time-out, the rest of the header, then the 4
  // bytes behind it after another pause.
  Peer({{0, {r.begin(), r.begin() + 10}}, {350, {r.begin() + 10, r.begin() + 16}},
        {350, {r.begin() + 16, r.end()}}},
       false);
  ASSERT_EQ(IPSend(fds_[0], request_, reply_, STATE_REQUEST_SIZE, sizeof reply_), 0);
  EXPECT_EQ(std::memcmp(reply_, r.data(), 20), 0);
}

TEST_F(IPSendTest, ThreeSilentAttemptsAreATimeOut) {
  Peer({}, false);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(IPSend(fds_[0], request_, reply_, STATE_REQUEST_SIZE, sizeof reply_), -2);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
}

TEST_F(IPSendTest, ClosedPeerFails) {
  Peer({{0, {1, 2, 3}}}, true);
  EXPECT_EQ(IPSend(fds_[0], request_, reply_, STATE_REQUEST_SIZE, sizeof reply_), -1);
}

TEST_F(IPSendTest, OversizeReplyIsRefused) {
  std::vector<std::uint8_t> r = Reply20();
  DbMsgSetDataLength(r.data(), 100);  // 120 bytes announced, 64 available
  Peer({{0, r}}, false);
  EXPECT_EQ(IPSend(fds_[0], request_, reply_, STATE_REQUEST_SIZE, sizeof reply_), -1);
}

}  // namespace
