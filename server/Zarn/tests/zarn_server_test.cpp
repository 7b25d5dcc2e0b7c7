// The real server on a temporary tree: start-up, names, the loop's own requests, the reader
// forwarding, the environment checks and both ways of shutting down.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <dirent.h>

#include "client/AlarmEventRecord.h"
#include "client/RecordHeader.h"
#include "server/Zarn/tests/zarn_tree.h"

namespace zarn_test {
namespace {

using dovrel::test::Child;
using dovrel::test::WaitForName;
using dovrel::test::WaitUntil;

bool NameAnswers(const std::string& name) {
  int coid = name_open(name.c_str(), 0);
  if (coid <= 0) return false;
  name_close(coid);
  return true;
}

TEST(ZarnServer, StartsWithItsTasksAndAnswersTheLoopRequests) {
  ZarnTree tree;
  tree.WritePlant({{"G1", 1, "A", 0, 1.5}, {"G1", 1, "B", 0, 2.5}, {"G2", 3, "T", 0, 0}});
  uint32_t before = uint32_t(std::time(nullptr));
  Child zarn = tree.StartServing();

  // The name and its "<pid>:<chid>" entry; the historian writer's names (started from bin).
  char real[4096];
  ASSERT_GT(ipc_real_path("/dev/name/local/MRTDBS", real, sizeof real), 0);
  bool pidEntry = false;
  if (DIR* d = opendir(real)) {
    while (dirent* e = readdir(d))
      pidEntry |= std::string(e->d_name).rfind(std::to_string(zarn.pid()) + ":", 0) == 0;
    closedir(d);
  }
  EXPECT_TRUE(pidEntry);
  // The queue's name is the writer's last: once it answers, so does the direct name.
  EXPECT_TRUE(WaitForName("MVRHDQ", 10000));
  EXPECT_TRUE(NameAnswers(std::string("MVRHST/") + kServer));

  Client c;
  ASSERT_TRUE(c.ok());
  // 23: 20 bytes, byte 12 = active (the messenger's verdict on a single node).
  c.Request(REQ_ACTIVE_OR_STANDBY, 20);
  EXPECT_EQ(c.Send(20), 20);
  EXPECT_EQ(DbGetU8(c.buf(), DBMSG_OFF_VALUE), 1);

  // 0 with subtype 1: 16 bytes with the time of the last structure change (the start).
  c.Request(REQ_PING | 1 << 8, 16);
  EXPECT_EQ(c.Send(16), 16);
  uint32_t changed = DbGetU32(c.buf(), 8);
  EXPECT_GE(changed, before);
  EXPECT_LE(changed, uint32_t(std::time(nullptr)));
  c.Request(REQ_PING, 16);
  EXPECT_EQ(c.Send(16), 16);

  // 12: the number of records at 18.
  c.Request(REQ_RECORD_COUNT, 20);
  EXPECT_EQ(c.Send(20), 20);
  EXPECT_EQ(c.status(), 1);
  EXPECT_EQ(DbGetU16(c.buf(), 18), 3);

  // Requests the server does not serve come back as they were sent; so does a menu request
  // without an access level (byte 100).
  for (int type : {32, 34, 246, int(REQ_GROUP_MENU)}) {
    uint8_t* m = c.Request(type, 104, 8);
    for (int i = 16; i < 112; ++i) m[i] = uint8_t(i);
    m[100] = 0;
    std::vector<uint8_t> sent(m, m + 112);
    ASSERT_EQ(c.Send(112), 112) << type;
    EXPECT_EQ(std::vector<uint8_t>(c.buf(), c.buf() + 112), sent) << type;
  }

  // A request that claims more data than it carries: the echo holds zeros there, never what
  // an earlier request left in the server's buffer.
  uint8_t* filled = c.Request(246, 16, 1000);
  std::memset(filled + 16, 0xAB, 1000);
  ASSERT_EQ(c.Send(1016), 1016);
  c.Request(246, 16, 1000);
  ASSERT_EQ(c.Send(16), 1016);
  EXPECT_EQ(std::vector<uint8_t>(c.buf() + 16, c.buf() + 1016), std::vector<uint8_t>(1000, 0));

  // Users and access from an impossible node: type 111, echoed.
  for (int node : {0, 257}) {
    c.Request(REQ_AM_LOGOUT, 16);
    DbPutI32(c.buf(), DBMSG_OFF_NODE, node);
    ASSERT_EQ(c.Send(16), 16);
    EXPECT_EQ(DbGetU8(c.buf(), 0), 111) << node;
  }

  // 43 then 40/42: an event goes into the alarm list and comes back to a subscriber.
  AlarmEventRecord ev{};
  ev.kind = AlarmKind::OperatorEvent;
  ev.timeStamp = double(std::time(nullptr));
  std::strcpy(ev.body.op.action, "test");
  uint8_t* m = c.Request(REQ_PUT_EVENT, 16, sizeof ev);
  std::memcpy(m + 16, &ev, sizeof ev);
  EXPECT_EQ(c.Send(16 + sizeof ev), 16);
  EXPECT_EQ(c.status(), 1);
  c.Request(REQ_ALARM_SUBSCRIBE, 20);
  c.Send(20);
  EXPECT_EQ(c.status(), 255);
  c.Request(REQ_ALARM_READ, 20);
  ASSERT_GT(c.Send(20), 20);
  EXPECT_EQ(c.status(), 1);
  EXPECT_GE(DbGetI16(c.buf(), 18), 1);

  // 31 and (below) 15 are answered with the bare header whatever header the request had:
  // header size 16, no data.
  c.Request(REQ_UPD_UNSUBSCRIBE, 32);
  EXPECT_EQ(c.Send(32), 16);
  EXPECT_EQ(DbMsgHeaderSize(c.buf()), 16);
  EXPECT_EQ(DbMsgDataLength(c.buf()), 0);
  EXPECT_EQ(c.status(), 1);

  // 15: 16-byte answer after the save, then the server and its tasks end.
  c.Request(REQ_STOP_SERVER, 20);
  EXPECT_EQ(c.Send(20), 16);
  EXPECT_EQ(DbMsgHeaderSize(c.buf()), 16);
  EXPECT_EQ(DbMsgDataLength(c.buf()), 0);
  EXPECT_EQ(c.status(), 1);
  EXPECT_EQ(zarn.Wait(10000), 0);
  EXPECT_TRUE(WaitUntil([] { return !NameAnswers("MVRHDQ"); }, 10000));
  EXPECT_GT(dovrel::test::ReadFile(tree.db("G1.Group")).size(), 0u);
  EXPECT_GT(dovrel::test::ReadFile(tree.db(std::string(kServer) + ".rtd")).size(), 0u);
}

// A historian reader of the test's own in a child process: it announces itself with 53,
// answers `answers` requests with status 7, then takes one more and dies holding it.
pid_t ForkReader(int answers) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int coid = name_open((std::string("MRTDBS/") + kServer).c_str(), 0);
  std::vector<uint8_t> buf(ZARN_MAX_MESSAGE);
  for (int i = 0; coid > 0; ++i) {
    uint8_t ready[16] = {};
    DbPutU16(ready, DBMSG_OFF_TYPE, REQ_HIST_READER_READY);
    DbPutU16(ready, DBMSG_OFF_HEADER_SIZE, 16);
    if (MsgSend(coid, ready, sizeof ready, buf.data(), buf.size()) < 0) break;
    if (i == answers) _exit(0);
    DbPutI16(buf.data(), DBMSG_OFF_STATUS, 7);
    DbPutU16(buf.data(), DBMSG_OFF_DATA_LENGTH, 0);
    uint8_t ack[4];
    if (MsgSend(coid, buf.data(), size_t(DbMsgHeaderSize(buf.data())), ack, sizeof ack) < 0) break;
  }
  _exit(1);
}

bool AnsweredByReader(Client& c) {
  return WaitUntil(
      [&] {
        c.Request(REQ_HIST_READ, 248);
        return c.Send(248) == 248 && c.status() == 7;
      },
      10000);
}

TEST(ZarnServer, HistoryRequestsGoToTheReaderOrAreBusy) {
  ZarnTree tree;
  {
    // -R: no reader is started; the first process that sends 53 becomes the reader.
    Child zarn = tree.StartServing({"-d", "-E", "-R"});
    Client c;
    pid_t reader = ForkReader(1);
    EXPECT_TRUE(AnsweredByReader(c));
    // The next request is handed over and the reader dies with it: the client gets busy.
    // Until the reader has announced itself again, requests are answered busy at once too:
    // ask until it has taken one and ended.
    int status = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
          c.Request(REQ_HIST_READ, 248);
          EXPECT_EQ(c.Send(248), 16);
          EXPECT_EQ(c.status(), 10);
          return waitpid(reader, &status, WNOHANG) == reader;
        },
        10000));
    // The next process that announces itself is the reader now.
    pid_t second = ForkReader(100);
    EXPECT_TRUE(AnsweredByReader(c));
    kill(second, SIGKILL);
    waitpid(second, &status, 0);
    EXPECT_TRUE(zarn.Signal(SIGTERM));
    EXPECT_EQ(zarn.Wait(10000), 0);
  }
  {
    // Without a reader (-H), a client is answered busy at once: 16 bytes, status 10.
    Child zarn = tree.StartServing({"-d", "-H", "-E"});
    Client c;
    for (int type : {int(REQ_HIST_READ), int(REQ_HIST_FILE_MENU), int(REQ_EVENT_READ)}) {
      c.Request(type, 248);
      EXPECT_EQ(c.Send(248), 16) << type;
      EXPECT_EQ(c.status(), 10) << type;
      EXPECT_EQ(DbMsgHeaderSize(c.buf()), 0) << type;
    }
    EXPECT_TRUE(zarn.Signal(SIGTERM));
    EXPECT_EQ(zarn.Wait(10000), 0);
  }
}

// Creates a numeric record by a write by names; its index, or 0.
int CreateNumeric(Client& c, const char* record, double value) {
  uint8_t* m = NamedRequest(c, REQ_WRITE_RECORD, "NEW", record, 1, 68);
  DbPutU32(m, 24, 68);
  DbPutF64(m + 196, RecHead::Value, value);
  if (c.Send(196 + 68) != 196 || c.status() != 1) return 0;
  return DbGetU16(c.buf(), 18);
}

// Reads a numeric record by names: its index and value.
std::pair<int, double> ReadNumericByNames(Client& c, const char* record) {
  uint8_t* m = NamedRequest(c, REQ_READ_RECORD, "NEW", record, 1);
  DbPutU32(m, 24, 68);
  if (c.Send(196) < 196 || c.status() != 1) return {0, 0};
  return {DbGetU16(c.buf(), 18), DbGetF64(c.buf() + 196, RecHead::Value)};
}

TEST(ZarnServer, CreatedRecordsKeepIndexesAndValuesAcrossARestart) {
  ZarnTree tree;
  {
    Child zarn = tree.StartServing();
    Client c;
    c.Request(REQ_PING | 1 << 8, 16);
    c.Send(16);
    uint32_t started = DbGetU32(c.buf(), 8);
    usleep(1100 * 1000);
    NamedRequest(c, REQ_CREATE_GROUP, "NEW", "", 0);
    EXPECT_GE(c.Send(196), 16);
    EXPECT_EQ(c.status(), 1);
    c.Request(REQ_PING | 1 << 8, 16);
    c.Send(16);
    EXPECT_GT(DbGetU32(c.buf(), 8), started);  // a structure change moves the time
    NamedRequest(c, REQ_CREATE_ITEM, "NEW", "", 1);
    c.Send(196);
    EXPECT_EQ(c.status(), 1);
    EXPECT_EQ(CreateNumeric(c, "R0", 1.0), 1);
    EXPECT_EQ(CreateNumeric(c, "R1", 2.0), 2);
    NamedRequest(c, REQ_PURGE_RECORD, "NEW", "R0", 1);
    c.Send(196);
    EXPECT_EQ(c.status(), 1);
    EXPECT_EQ(CreateNumeric(c, "R2", 3.0), 1);  // the lowest free index
    c.Request(REQ_SAVE, 16);
    EXPECT_EQ(c.Send(16), 16);
    // A new value by index after the save: it reaches the files with request 15.
    NumericByIndex(c.Request(REQ_WRITE_RECORD_BY_INDEX, 32, 68), 2, 9.5);
    EXPECT_EQ(c.Send(32 + 68), 16);
    EXPECT_EQ(c.status(), 1);
    c.Request(REQ_STOP_SERVER, 16);
    EXPECT_EQ(c.Send(16), 16);
    EXPECT_EQ(zarn.Wait(10000), 0);
  }
  Child zarn = tree.StartServing();
  Client c;
  EXPECT_EQ(ReadNumericByNames(c, "R1"), std::make_pair(2, 9.5));
  EXPECT_EQ(ReadNumericByNames(c, "R2"), std::make_pair(1, 3.0));
  EXPECT_EQ(ReadNumericByNames(c, "R0").first, 0);
  EXPECT_TRUE(zarn.Signal(SIGTERM));
  EXPECT_EQ(zarn.Wait(10000), 0);
}

TEST(ZarnServer, TestsCanMakeItRefuseChosenRequests) {
  ZarnTree tree;
  Child zarn = tree.StartServing({"-d"}, {"DOVREL_TEST_REFUSE_REQUESTS=12,8:10"});
  Client c;
  ASSERT_TRUE(c.ok());
  // The refused requests get the status named and nothing is done; the others are served.
  c.Request(REQ_RECORD_COUNT, 20);
  EXPECT_EQ(c.Send(20), 16);
  EXPECT_EQ(c.status(), 10);
  NamedRequest(c, REQ_CREATE_GROUP, "NEW", "", 0);
  c.Send(196);
  EXPECT_EQ(c.status(), 1);
  NamedRequest(c, REQ_CREATE_ITEM, "NEW", "", 1);
  c.Send(196);
  EXPECT_EQ(c.status(), 1);
  EXPECT_EQ(CreateNumeric(c, "B", 2.0), 0);
  EXPECT_EQ(ReadNumericByNames(c, "B").first, 0);
  EXPECT_TRUE(zarn.Signal(SIGTERM));
  EXPECT_EQ(zarn.Wait(10000), 0);
}

// The messages the messenger stand-in was given, from its log.
std::vector<std::vector<uint8_t>> Mirrored(const std::string& log) {
  std::string all = dovrel::test::ReadFile(log);
  std::vector<std::vector<uint8_t>> out;
  for (size_t at = 0; at + 4 <= all.size();) {
    uint32_t n = DbGetU32(all.data(), at);
    if (at + 4 + n > all.size()) break;
    out.emplace_back(all.begin() + long(at) + 4, all.begin() + long(at + 4 + n));
    at += 4 + n;
  }
  return out;
}

TEST(ZarnServer, ChangingRequestsAreMirroredAsTheyCame) {
  ZarnTree tree;
  dovrel::test::TempDir logs;
  std::string log = logs / "mirrored";
  // A pair: this node is 0 ("alpha"), the partner 5 ("beta", not running).
  Child zarn = tree.StartServing({"-d"}, {"DOVREL_NODENAME=alpha", "TWINLINK_LOG=" + log,
                                          "SRVRLIST=T1,[0]/net/alpha,[5]/net/beta"});
  Client c;
  NamedRequest(c, REQ_CREATE_GROUP, "NEW", "", 0);
  c.Send(196);
  EXPECT_EQ(c.status(), 1);
  NamedRequest(c, REQ_CREATE_ITEM, "NEW", "", 1);
  c.Send(196);
  EXPECT_EQ(CreateNumeric(c, "R1", 4.0), 1);
  // Without flag bit 0 (as a standby gets them) nothing is passed on.
  NamedRequest(c, REQ_CREATE_GROUP, "OTHER", "", 0);
  DbPutU8(c.buf(), DBMSG_OFF_FLAGS, 0);
  c.Send(196);
  std::vector<std::vector<uint8_t>> got;
  EXPECT_TRUE(WaitUntil([&] { return (got = Mirrored(log)).size() >= 3; }, 10000));
  ASSERT_EQ(got.size(), 3u);
  int types[] = {REQ_CREATE_GROUP, REQ_CREATE_ITEM, REQ_WRITE_RECORD};
  for (size_t i = 0; i < 3; ++i) {
    const std::vector<uint8_t>& m = got[i];
    ASSERT_GE(m.size(), 196u);
    EXPECT_EQ(DbMsgCode(m.data()), types[i]);
    EXPECT_EQ(DbMsgHeaderSize(m.data()), 196);  // the request, not the handler's reply
    EXPECT_EQ(DbMsgNode(m.data()), 5);          // the partner's node
    EXPECT_EQ(DbMsgFlags(m.data()) & DBMSG_FLAG_CLIENT, 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(m.data() + 32), "NEW");
  }
  EXPECT_EQ(got[2].size(), 196u + 68);
  EXPECT_TRUE(zarn.Signal(SIGTERM));
  EXPECT_EQ(zarn.Wait(10000), 0);
  EXPECT_EQ(Mirrored(log).size(), 3u);
}

TEST(ZarnServer, AStandbyAppliesOnlyWhatComesFromItsPartner) {
  ZarnTree tree;
  tree.WritePlant({{"G1", 1, "A", 4, 1.5}});
  Child zarn = tree.StartServing({"-d", "-E"}, {"TWINLINK_VERDICT=0"});
  Client c;
  c.Request(REQ_ACTIVE_OR_STANDBY, 20);
  EXPECT_EQ(c.Send(20), 20);
  EXPECT_EQ(DbGetU8(c.buf(), DBMSG_OFF_VALUE), 0);
  auto write = [&](double value, bool fromClient) {
    uint8_t* m = c.Request(REQ_WRITE_RECORD_BY_INDEX, 32, 68);
    if (!fromClient) DbPutU8(m, DBMSG_OFF_FLAGS, 0);
    NumericByIndex(m, 4, value);
    EXPECT_EQ(c.Send(32 + 68), 16);
    // A client's write is refused as not the active server's, never answered as done.
    EXPECT_EQ(c.status(), fromClient ? DB_STATUS_NOT_ACTIVE : 1);
  };
  auto value = [&] {
    NumericByIndex(c.Request(REQ_READ_RECORD_BY_INDEX, 32), 4);
    c.Send(32);
    return DbGetF64(c.buf() + 32, RecHead::Value);
  };
  write(7.0, true);  // a client's write: refused, not applied
  EXPECT_EQ(value(), 1.5);
  write(8.0, false);  // as mirrored from the active server: applied
  EXPECT_EQ(value(), 8.0);
  // Every other change of a client, controls included: refused with a bare header, nothing
  // changed.
  struct Change {
    int type;
    int headerSize;
    const char* group;
    const char* record;
  };
  for (const Change& ch : {Change{REQ_CREATE_GROUP, 196, "NEWG", ""},
                           Change{REQ_CREATE_ITEM, 196, "G1", ""},
                           Change{REQ_PURGE_RECORD, 196, "G1", "A"},
                           Change{REQ_PURGE_GROUP, 196, "G1", ""},
                           Change{REQ_WRITE_RECORD, 196, "G1", "NEWR"},
                           Change{REQ_BLOCK_WRITE_BY_INDEX, 32, "", ""},
                           Change{REQ_CTRL_EXEC, 60, "", ""}}) {
    uint8_t* m = c.Request(ch.type, ch.headerSize);
    if (ch.headerSize == 196) {
      std::strcpy(reinterpret_cast<char*>(m + 32), ch.group);
      std::strcpy(reinterpret_cast<char*>(m + 113), ch.record);
      DbPutU8(m, 16, 1);
    }
    EXPECT_EQ(c.Send(size_t(ch.headerSize)), 16) << ch.type;
    EXPECT_EQ(c.status(), DB_STATUS_NOT_ACTIVE) << ch.type;
  }
  EXPECT_EQ(value(), 8.0);
  c.Request(REQ_RECORD_COUNT, 20);
  c.Send(20);
  EXPECT_EQ(DbGetU16(c.buf(), 18), 1);  // A still there, NEWR not made
  // The alarm list is the event logger's alone on a standby.
  c.Request(REQ_ALARM_READ, 20);
  EXPECT_EQ(c.Send(20), 20);
  EXPECT_EQ(c.status(), 0);
  EXPECT_TRUE(zarn.Signal(SIGTERM));
  EXPECT_EQ(zarn.Wait(10000), 0);
}

TEST(ZarnServer, MissingServerNameEndsWithStatusAndLogLine) {
  ZarnTree tree;
  Child zarn = tree.Start({"-d"}, {"SRVRNAME="});
  ASSERT_TRUE(zarn.ok());
  EXPECT_EQ(zarn.Wait(10000), 255);  // exit status -1
  std::vector<std::string> lines = tree.FaultLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[Zarn"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("SRVRNAME"), std::string::npos) << lines[0];  // text 28005
}

// A name over 12 characters would register cut, as another server's name: refused.
TEST(ZarnServer, ServerNameTooLongIsRefusedNotCut) {
  ZarnTree tree;
  Child zarn = tree.Start({"-d"}, {"SRVRNAME=PLANT_BOILER_B"});
  ASSERT_TRUE(zarn.ok());
  EXPECT_EQ(zarn.Wait(10000), 255);  // exit status -1
  std::vector<std::string> lines = tree.FaultLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("PLANT_BOILER_B"), std::string::npos) << lines[0];  // text 28008
  EXPECT_FALSE(WaitForName("MRTDBS/PLANT_BOILER", 0));
}

TEST(ZarnServer, SigtermStopsWithoutSaving) {
  ZarnTree tree;
  tree.WritePlant({{"G1", 1, "A", 0, 1.5}});
  Child zarn = tree.StartServing();
  ASSERT_TRUE(WaitForName("MVRHDQ", 10000));
  std::remove(tree.db("G1.Group").c_str());
  EXPECT_TRUE(zarn.Signal(SIGTERM));
  EXPECT_EQ(zarn.Wait(10000), 0);
  // Nothing was saved on the way out, and the tasks got SIGTERM too.
  EXPECT_EQ(dovrel::test::ReadFile(tree.db("G1.Group")), "");
  EXPECT_TRUE(WaitUntil([] { return !NameAnswers("MVRHDQ"); }, 10000));
}

TEST(ZarnServer, ItsTasksEndWithItEvenWhenItEndedBeforeTheyLooked) {
  ZarnTree tree;
  tree.WritePlant({{"G1", 1, "A", 0, 1.5}});
  // Killed outright, the server leaves no task running.
  {
    Child zarn = tree.StartServing();
    ASSERT_TRUE(WaitForName("MVRHDQ", 10000));
    zarn.Kill();
    EXPECT_TRUE(WaitUntil([] { return !NameAnswers("MVRHDQ"); }, 10000));
  }
  // A server that ended while its task was still starting: the task, adopted by then, knows
  // its starter all the same and does not wait for its adopter to end.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  std::vector<std::string> env = tree.Env();
  env.push_back("DOVREL_STARTER_PID=" + std::to_string(gone));
  for (const char* task : {"Ledgerline", "IOSim", "Diarist"}) {
    Child orphan(dovrel::test::BinPath(task), {}, env);
    ASSERT_TRUE(orphan.ok()) << task;
    EXPECT_NE(orphan.Wait(10000), -1) << task << " still runs";
  }
}

}  // namespace
}  // namespace zarn_test
