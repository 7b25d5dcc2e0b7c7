// Server list: the SRVRLIST grammar, the node list read straight from it, the server menu,
// the path functions and the node helpers.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/histread.h"
#include "client/tests/zarn_fixture.h"

namespace {

using zarn_test::ClientEnv;

// "name{kind,node,path-or-@host}..." for every entry, in list order.
std::string Describe(const ServerListEntry* head) {
  std::string text;
  for (const ServerListEntry* e = head; e; e = e->next) {
    text += std::string(e->name) + "{";
    for (int i = 0; i < e->slotCount; ++i) {
      const ServerSlot& s = e->slot[i];
      if (i) text += "|";
      text += std::to_string(s.kind) + "," + std::to_string(s.node) + "," +
              (s.host[0] ? std::string("@") + s.host : std::string(s.path));
    }
    text += "} ";
  }
  return text;
}

class ServerListTest : public ClientEnv {};

TEST_F(ServerListTest, ParsesTheGrammar) {
  struct Case {
    const char* list;
    const char* expected;
  } cases[] = {
      // Reverse order; own node path gives kind 0 and the own node number (1).
      {"A,[1]/net/node1,B,[2]/net/node2", "B{1,2,/net/node2} A{0,1,/net/node1} "},
      // A pair on two nodes.
      {"P,[1]/net/node1,[2]/net/node2", "P{0,1,/net/node1|1,2,/net/node2} "},
      // "[" alone or a non-digit gives node 0.
      {"S,[,/net/far,T,[x]/net/far2", "T{1,0,/net/far2} S{1,0,/net/far} "},
      // TCP hosts: "@" alone is the own node number, "@[n" gives n.
      {"S,@,hostb,T,@[3]host3", "T{128,3,@host3} S{128,1,@hostb} "},
      // A third slot starts a server entry named by the token; its path another.
      {"S,[1]/net/a,[2]/net/b,[3]/net/c", "/net/c{} [3{} S{1,1,/net/a|1,2,/net/b} "},
      // A server name over 12 characters is refused with its slots (cut, it would be the
      // next server's); host names are kept whole (cut, the address 192.168.1.101 would be
      // 192.168.1.10, another host).
      {"ABCDEFGHIJKLM,[1]/net/a,[2]/net/b,ABCDEFGHIJKL,@[2]averyveryverylonghost",
       "ABCDEFGHIJKL{128,2,@averyveryverylonghost} "},
      {"ABCDEFGHIJKLMNOP,@[2]h,S", "S{} "},
      {"S,@[2]192.168.1.101", "S{128,2,@192.168.1.101} "},
      // Empty tokens are skipped; "]" separates like ",".
      {",A,,]B,", "B{} A{} "},
      // A slot before any server name is skipped with its path.
      {"[1]/net/x,S", "S{} "},
      {"", ""},
  };
  for (const Case& c : cases) {
    ResetLibrary();
    setenv("SRVRLIST", c.list, 1);
    EXPECT_EQ(Describe(BuildZozodizServerList()), c.expected) << "SRVRLIST=" << c.list;
  }
}

TEST_F(ServerListTest, ListIsBuiltOnceAndStartsUnconnected) {
  setenv("SRVRLIST", "A,[1]/net/node1,[2]/net/node2", 1);
  ServerListEntry* head = BuildZozodizServerList();
  ASSERT_NE(head, nullptr);
  setenv("SRVRLIST", "Z", 1);
  EXPECT_EQ(BuildZozodizServerList(), head);
  EXPECT_EQ(LocateServer("A"), head);
  EXPECT_EQ(LocateServer("Z"), nullptr);
  EXPECT_EQ(LocateServer(""), nullptr);
  EXPECT_EQ(LocateServer(nullptr), nullptr);
  EXPECT_EQ(head->current, -1);
  for (const ServerSlot& s : head->slot) {
    EXPECT_EQ(s.connection, -1);
    EXPECT_EQ(s.state, SLOT_STATE_UNKNOWN);
  }
}

TEST_F(ServerListTest, UnsetListLocatesNothing) {
  EXPECT_EQ(BuildZozodizServerList(), nullptr);
  EXPECT_EQ(LocateServer("A"), nullptr);
  int nodes[2];
  EXPECT_EQ(GetZozodizServerNodeList(nodes, "A"), 0);
  EXPECT_EQ(nodes[0], -1);
  EXPECT_EQ(nodes[1], -1);
  EXPECT_NE(FaultLogText().find("28006"), std::string::npos) << FaultLogText();
}

TEST_F(ServerListTest, TcpSlotNamingTheOwnHostIsAnOwnNodeSlot) {
  std::string list = std::string("S,@[7]") + ZarnOwnHostName();
  setenv("SRVRLIST", list.c_str(), 1);
  ServerListEntry* e = LocateServer("S");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->slot[0].kind, SLOT_KIND_OWN);
  EXPECT_EQ(e->slot[0].node, 1);
  EXPECT_EQ(e->slot[0].nd, 0);
  EXPECT_STREQ(e->slot[0].path, "");
}

TEST_F(ServerListTest, NodeListStraightFromTheVariable) {
  setenv("SRVRLIST", "A,[4]/net/x,@[9]h,B,[,/net/y,C,@,h2,D", 1);
  struct Case {
    const char* name;
    int count, first, second;
  } cases[] = {{"A", 2, 4, 9}, {"B", 1, 0, -1}, {"C", 1, 1, -1}, {"D", 0, -1, -1}, {"E", 0, -1, -1}};
  for (const Case& c : cases) {
    int nodes[2];
    EXPECT_EQ(GetZozodizServerNodeList(nodes, c.name), c.count) << c.name;
    EXPECT_EQ(nodes[0], c.first) << c.name;
    EXPECT_EQ(nodes[1], c.second) << c.name;
  }
}

TEST_F(ServerListTest, MenuMarksServersWithoutAnswer) {
  auto server = StartServer("B", 1);
  setenv("SRVRLIST", "A,[1]/net/node1,B,[1]/net/node1", 1);
  char* menu = ServerMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(menu, "B;A^~;");
  std::free(menu);
}

TEST_F(ServerListTest, PathFunctions) {
  setenv("CONFPATH", "/srv/conf", 1);
  setenv("MVRPATH", "/opt/mvr/", 1);
  EXPECT_STREQ(ConfPath(), "/srv/conf");
  EXPECT_STREQ(HistDataPath(), "/srv/conf/History");
  EXPECT_STREQ(EventDataPath(), "/srv/conf/Events");
  EXPECT_STREQ(SystemDataPath(), "/srv/conf/System");
  EXPECT_STREQ(DatabasePath(), "/srv/conf/Database");
  EXPECT_STREQ(RootPath(), "/opt/mvr/");
  EXPECT_STREQ(DefaultPath(), "/opt/mvr/default");
  EXPECT_STREQ(RunPath(), "/opt/mvr/bin");
  EXPECT_STREQ(DialPath(), "/opt/mvr/dial");
  EXPECT_STREQ(PictPath(), "/opt/mvr/pict");
  const char* kept = SystemDataPath();
  setenv("CONFPATH", "/other", 1);
  EXPECT_EQ(SystemDataPath(), kept);  // built once
  ZarnPathsReset();
  unsetenv("CONFPATH");
  unsetenv("MVRPATH");
  ZarnPathsReset();
  EXPECT_STREQ(ConfPath(), "/");
  EXPECT_STREQ(SystemDataPath(), "/System");
  EXPECT_STREQ(RunPath(), "/bin");
  ZarnPathsReset();
}

TEST_F(ServerListTest, NodeHelpers) {
  EXPECT_EQ(getnid(), 1);
  setenv("MVRNODE", "17", 1);
  EXPECT_EQ(getnid(), 17);
  EXPECT_EQ(getnid_TCP(), 17);
  unsetenv("MVRNODE");
  EXPECT_EQ(getnid(), 0);
  setenv("MVRNODE", "1", 1);
  EXPECT_EQ(IsNodeUp(-1, 0), 1);
  EXPECT_EQ(IsNodeUp(-1, 1), 1);
  EXPECT_EQ(IsNodeUp(-1, 5), 0);  // no other node here
  EXPECT_EQ(IsItRemote(1), 0);
  EXPECT_EQ(IsItRemote(2), 1);
  EXPECT_EQ(IsItRemoteName("/net/node1"), 0);
  EXPECT_EQ(IsItRemoteName("/net/node2"), 1);
}

TEST_F(ServerListTest, RegisteredServerOnThisAndAnotherNode) {
  EXPECT_EQ(IsLocalServerRunning("L"), 0);
  auto local = StartServer("L", 1);
  auto remote = StartServer("R", 2);
  EXPECT_EQ(IsLocalServerRunning("L"), local.pid());
  EXPECT_EQ(IsRemoteServerRunning("/net/node2", "R"), 1);
  EXPECT_EQ(IsRemoteServerRunning("/net/node2", "L"), 0);
  EXPECT_EQ(IsRemoteServerRunning("/net/node9", "R"), 0);
  EXPECT_GE(is_qnet(), 2);
  EXPECT_EQ(node_exists("/net/node2"), 1);
  EXPECT_EQ(node_exists("/net/node9"), 0);
  int pid = 0, chid = 0;
  EXPECT_EQ(name2pid("/net/node2/dev/name/local/MRTDBS", "R", &pid, &chid), 1);
  EXPECT_EQ(pid, remote.pid());
  EXPECT_GT(chid, 0);
  EXPECT_EQ(name2pid("/net/node2/dev/name/local/MRTDBS", "X", &pid, &chid), 0);
  EXPECT_EQ(name2pid("/net/node2/dev/name/local/NOSUCH", "R", &pid, &chid), -1);
  // Located by the pid:chid entry, but only when the name itself is registered there.
  int connection = qnx6_name_locate("/net/node2", "MRTDBS/R");
  EXPECT_GT(connection, 0);
  qnx6_vc_detach(connection);
  EXPECT_EQ(qnx6_name_locate("/net/node2", "MRTDBS/X"), -1);
  EXPECT_EQ(qnx6_name_locate("/net/node9", "MRTDBS/R"), -1);
  connection = qnx6_name_locate("", "MRTDBS/L");
  EXPECT_GT(connection, 0);
  qnx6_vc_detach(connection);
  // A server that has died is not running, even while its entry is still there.
  local.Kill();
  EXPECT_EQ(IsLocalServerRunning("L"), 0);
}

// Two servers on another node: each name leads to its own server's pid:chid entry, whichever
// entry the directory gives last, and a client of this node reaches the server it names.
TEST_F(ServerListTest, TwoServersOnOneNodeAreEachFoundByTheirName) {
  auto first = StartServer("A", 2);
  auto second = StartServer("B", 2);
  const char* dir = "/net/node2/dev/name/local/MRTDBS";
  for (auto [name, pid] : {std::pair{"A", first.pid()}, std::pair{"B", second.pid()}}) {
    int found = 0, chid = 0;
    EXPECT_EQ(name2pid(dir, name, &found, &chid), 1) << name;
    EXPECT_EQ(found, pid) << name;
    int connection = qnx6_name_locate("/net/node2", (std::string("MRTDBS/") + name).c_str());
    ASSERT_GT(connection, 0) << name;
    std::uint8_t msg[20] = {};
    DbPutU16(msg, DBMSG_OFF_TYPE, REQ_PING);
    DbPutU16(msg, DBMSG_OFF_HEADER_SIZE, 16);
    std::uint8_t reply[64] = {};
    EXPECT_EQ(MsgSend(connection, msg, 16, reply, sizeof reply), 0) << name;
    qnx6_vc_detach(connection);
  }
  std::vector<int> a = Received("A", 2), b = Received("B", 2);
  EXPECT_EQ(std::count(a.begin(), a.end(), int(REQ_PING)), 1);
  EXPECT_EQ(std::count(b.begin(), b.end(), int(REQ_PING)), 1);
}

TEST_F(ServerListTest, ProbeWithoutKeepClosesConnectionsToOtherNodes) {
  auto local = StartServer("L", 1);
  auto remote = StartServer("R", 2, 0);
  setenv("SRVRLIST", "L,[1]/net/node1,R,[2]/net/node2", 1);
  ASSERT_NE(BuildServerList(nullptr), nullptr);
  const ServerSlot& own = LocateServer("L")->slot[0];
  EXPECT_GT(own.connection, 0);
  EXPECT_EQ(own.state, SLOT_STATE_ACTIVE);
  const ServerSlot& other = LocateServer("R")->slot[0];
  EXPECT_EQ(other.connection, -1);
  // With keep the connection stays and the state is known.
  ASSERT_NE(UpdateServerList("R", 1), nullptr);
  EXPECT_GT(other.connection, 0);
  EXPECT_EQ(other.state, SLOT_STATE_STANDBY);
  EXPECT_EQ(LocateServer("R")->current, 0);  // the first slot asked
  EXPECT_EQ(QueryServer("R", 1, -1), nullptr);  // no active slot
  EXPECT_NE(QueryServer("R", 0, 0), nullptr);   // the standby
  EXPECT_NE(QueryServer("R", 1, 1), nullptr);   // a slot on another node
}

// Two servers whose names share their first 12 characters never meet as one: the longer
// name is refused at every door, with its name in the system error log.
TEST_F(ServerListTest, NameLongerThanTwelveIsRefusedNotCut) {
  auto shorter = StartServer("PLANT_BOILER", 1);
  setenv("SRVRLIST", "PLANT_BOILER,[1]/net/node1,PLANT_BOILER_B,[1]/net/node1", 1);
  setenv("SRVRNAME", "PLANT_BOILER_B", 1);
  EXPECT_EQ(DefaultServerAttach(1000), nullptr);
  EXPECT_EQ(ClientServerAttach(1000, "PLANT_BOILER_B"), nullptr);
  EXPECT_EQ(ClientServerAttach(1000, nullptr), nullptr);
  EXPECT_EQ(LocateServer("PLANT_BOILER_B"), nullptr);
  EXPECT_STREQ(_GszDefServer, "");
  EXPECT_EQ(Received("PLANT_BOILER", 1), std::vector<int>{});
  EXPECT_NE(FaultLogText().find("28008 PLANT_BOILER_B"), std::string::npos) << FaultLogText();
  // The server whose name fits is still reached by its own name.
  EXPECT_NE(ClientServerAttach(64000, "PLANT_BOILER"), nullptr);
  // History and event reads naming the longer server are not sent to it either.
  EXPECT_EQ(dHistExportByIndex("PLANT_BOILER_B", 5, 1, 1000, 0, 0, 0, 0, HIST_FLAG_NORMAL),
            nullptr);
  EXPECT_EQ(HistErrno, HIST_ERR_NOT_LOCATED);
  EXPECT_EQ(HistExport("PLANT_BOILER_B", "G", 1, "R", 1000, 0, 0, 0), nullptr);
  EXPECT_EQ(HistErrno, HIST_ERR_NOT_LOCATED);
  EXPECT_EQ(EventExport("240307", "PLANT_BOILER_B", "", "", 0, 0, 0, 0, 1, 0, 10), nullptr);
  EXPECT_EQ(HistErrno, HIST_ERR_NOT_LOCATED);
  EXPECT_EQ(Received("PLANT_BOILER", 1), (std::vector<int>{23}));
}

// A pair with its server up only on the other node: the default attachment reaches that one;
// the own-node attachment does not, and leaves nothing that a state request could go to, until
// this node's server answers. A server without a slot here is attached wherever it runs.
TEST_F(ServerListTest, OwnNodeAttachReachesThisNodesServerOnly) {
  auto other = StartServer("P", 2, 1);
  auto elsewhere = StartServer("R", 2, 1);
  setenv("SRVRLIST", "P,[1]/net/node1,[2]/net/node2,R,[2]/net/node2", 1);
  setenv("SRVRNAME", "P", 1);
  ASSERT_NE(DefaultServerAttach(1000), nullptr);
  EXPECT_EQ(CheckServerActive("P", _GnServerPid), 1);
  EXPECT_EQ(OwnServerAttach(1000), nullptr);
  EXPECT_EQ(_GnServerPid, -1);
  EXPECT_EQ(CheckServerActive("P", _GnServerPid), -1);

  auto own = StartServer("P", 1, 0);
  ASSERT_NE(OwnServerAttach(1000), nullptr);
  EXPECT_GT(_GnServerPid, 0);
  EXPECT_EQ(CheckServerActive("P", _GnServerPid), 0);  // this node's standby, not the other's

  setenv("SRVRNAME", "R", 1);
  ASSERT_NE(OwnServerAttach(1000), nullptr);
  EXPECT_EQ(CheckServerActive("R", _GnServerPid), 1);
}

TEST_F(ServerListTest, DefaultAttachWithoutServerNameEnds) {
  EXPECT_EXIT(DefaultServerAttach(1000), ::testing::ExitedWithCode(255), "");
  EXPECT_NE(FaultLogText().find("28005"), std::string::npos) << FaultLogText();
}

}  // namespace
