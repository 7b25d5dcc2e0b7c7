// The I/O server manager against the real server and the real simulator: configuration and
// its refusals, start and stop from the IOServers directory, a dead I/O server, the saved
// table started again at the next server start, and the field-bus statistics.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/RequestType.h"
#include "client/iosmgr.h"
#include "client/records.h"
#include "server/Zarn/iosmgr.h"
#include "server/Zarn/tests/ios_fixture.h"

namespace ios_test {
namespace {

class ServerIosMgr : public IosEnv {};

IOSConfigRecord Config(int id, const char* program, const char* args, int run = 0,
                       const char* description = "") {
  IOSConfigRecord r{};
  r.id = id;
  std::strncpy(r.program, program, sizeof r.program - 1);
  std::strncpy(r.arguments, args, sizeof r.arguments - 1);
  r.run = uint8_t(run);
  std::strncpy(r.description, description, sizeof r.description - 1);
  return r;
}

bool HasEvent(const std::vector<AlarmEventRecord>& list, int id, int level) {
  for (const AlarmEventRecord& e : list)
    if (e.kind == AlarmKind::IoServerEvent && e.body.ioServer.ioServerId == id && e.level == level)
      return true;
  return false;
}

TEST_F(ServerIosMgr, ProgramNamesOutsideTheDirectoryAndWrongIdsAreRefused) {
  StartServer();
  struct Case { int id; const char* program; int status; } cases[] = {
      {1, "", 0}, {1, ".", 0}, {1, "..", 0}, {1, "../bin", 0}, {1, "a/b", 0},
      {0, "IOSim", 0}, {256, "IOSim", 0}, {1, "IOSim", 1}};
  for (const Case& k : cases) {
    IOSConfigRecord r = Config(k.id, k.program, "-v");
    EXPECT_EQ(WriteIOServerInfo(k.id, &r, nullptr), k.status) << k.program << " " << k.id;
  }
  // A name of 13 characters fills its field without an end: refused, not cut to the 12 that
  // would name another program.
  IOSConfigRecord unended = Config(4, "", "-v");
  std::memcpy(unended.program, "IOSimIOSimXYZ", sizeof unended.program);
  EXPECT_EQ(WriteIOServerInfo(4, &unended, nullptr), 0);
  EXPECT_EQ(GetIOSData(nullptr, 4), nullptr);
  IOSConfigRecord other = Config(3, "IOSim", "");
  EXPECT_EQ(WriteIOServerInfo(2, &other, nullptr), 0);  // the record's id differs
  EXPECT_EQ(GetIOSData(nullptr, 2), nullptr);

  // Read back: the one stored; an empty slot answers status 0 with a 16-byte header.
  IOSConfigRecord* got = GetIOSData(nullptr, 1);
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got->program, "IOSim");
  zarn_test::Client c;
  DbPutU16(c.Request(REQ_IOS_GET_DATA, 24), IOS_OFF_ID, 9);
  EXPECT_EQ(c.Send(24), 16);
  EXPECT_EQ(c.status(), 0);
  IOSConfigRecord* table = GetAllIOSData(nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[1].id, 1);
  EXPECT_EQ(table[3].id, 0);
  // Starting an empty slot does nothing and still answers 1.
  EXPECT_EQ(StartIOServer(9, nullptr), 1);
  // A program missing from IOServers cannot be started: the run flag stays 0, no event.
  AlarmReader alarms;
  alarms.Read();
  IOSConfigRecord missing = Config(6, "NoSuchProg", "", 1);
  ASSERT_EQ(WriteIOServerInfo(6, &missing, nullptr), 1);
  EXPECT_EQ(StartIOServer(6, nullptr), 1);
  EXPECT_EQ(GetAllIOSData(nullptr)[6].run, 0);
  EXPECT_TRUE(alarms.Read().empty());
}

TEST_F(ServerIosMgr, StartStopAndDeathFromTheIOServersDirectory) {
  InstallSimulator();
  StartServer();
  int flow = ServedRecord("FLOW", 1, 10.0, 1);
  int other = ServedRecord("LEVEL", 1, 10.0, 2);
  ASSERT_GT(flow, 0);
  AlarmReader alarms;
  alarms.Read();

  IOSConfigRecord r = Config(1, "IOSim", "-i 1 -p 20\n-b BUS-A");
  ASSERT_EQ(WriteIOServerInfo(1, &r, nullptr), 1);
  ASSERT_EQ(StartIOServer(1, nullptr), 1);
  ASSERT_TRUE(WaitForBuses(1));
  FieldBusStats* fb = GetIOSFBData(nullptr, 1, 0);
  ASSERT_NE(fb, nullptr);
  EXPECT_STREQ(fb->name, "BUS-A");  // the arguments of both lines arrived
  // The simulator writes its values: the record becomes valid.
  EXPECT_TRUE(ts::WaitUntil([&] { return (Flags(flow) & 0x20u) == 0; }, 5000));
  EXPECT_TRUE(GetAllIOSData(nullptr)[1].run == 1);
  EXPECT_TRUE(HasEvent(alarms.Read(), 1, 1));

  // Stop: records invalid, field buses gone, run flag cleared, a stopped event.
  uint32_t otherFlags = Flags(other);
  ASSERT_EQ(StopIOServer(1, nullptr), 1);
  EXPECT_NE(Flags(flow) & 0x20u, 0u);
  EXPECT_EQ(Flags(other), otherFlags);  // another I/O server's record
  EXPECT_EQ(GetNumFBs(nullptr, 1), 0);
  EXPECT_EQ(GetAllIOSData(nullptr)[1].run, 0);
  EXPECT_TRUE(HasEvent(alarms.Read(), 1, 1));
  EXPECT_TRUE(ts::WaitUntil([&] { return ChildrenNamed(server_.pid(), "IOSim").empty(); }, 5000));

  // Death: noticed within about a second; the field bus goes to -1 with a red event.
  ASSERT_EQ(StartIOServer(1, nullptr), 1);
  ASSERT_TRUE(WaitForBuses(1));
  ASSERT_TRUE(ts::WaitUntil([&] { return (Flags(flow) & 0x20u) == 0; }, 5000));
  std::vector<pid_t> sims = ChildrenNamed(server_.pid(), "IOSim");
  ASSERT_EQ(sims.size(), 1u);
  alarms.Read();
  ASSERT_EQ(::kill(sims[0], SIGKILL), 0);
  EXPECT_TRUE(ts::WaitUntil([&] { return (Flags(flow) & 0x20u) != 0; }, 2500));
  fb = GetIOSFBData(nullptr, 1, 0);  // the field buses stay
  ASSERT_NE(fb, nullptr);
  EXPECT_EQ(fb->lastStatus, -1);
  bool red = false;
  for (const AlarmEventRecord& e : alarms.Read())
    if (e.kind == AlarmKind::IoServerEvent && e.level == 99) {
      red = true;
      EXPECT_EQ(e.flags, 7u);
      EXPECT_EQ(e.colour, 0xFF0000u);
      EXPECT_STREQ(e.body.ioServer.program, "IOSim");
      EXPECT_STREQ(e.body.ioServer.fieldBus, "BUS-A");
    }
  EXPECT_TRUE(red);
  EXPECT_EQ(GetAllIOSData(nullptr)[1].run, 0);

  // Delete: stopped if running, slot empty.
  ASSERT_EQ(DeleteIOServer(1, nullptr), 1);
  EXPECT_EQ(GetIOSData(nullptr, 1), nullptr);
}

TEST_F(ServerIosMgr, SavedTableStartsItsRunningServersAtTheNextStart) {
  InstallSimulator();
  StartServer();
  IOSConfigRecord run = Config(7, "IOSim", "-i 7 -p 20", 0, "Simulated boiler house");
  IOSConfigRecord idle = Config(8, "IOSim", "-i 8", 0, "Spare");
  ASSERT_EQ(WriteIOServerInfo(7, &run, nullptr), 1);
  ASSERT_EQ(WriteIOServerInfo(8, &idle, nullptr), 1);
  ASSERT_EQ(StartIOServer(7, nullptr), 1);  // the run flag becomes 1 in memory
  ASSERT_TRUE(WaitForBuses(7));
  ASSERT_EQ(SaveIoSetupToDisk(nullptr), 1);
  std::string file = ts::ReadFile(tree_.db("IOSMgr.dat"));
  ASSERT_EQ(file.size(), 2 * kIOSConfigRecordSize);
  EXPECT_EQ(uint8_t(file[274]), 1);
  EXPECT_EQ(uint8_t(file[360 + 274]), 0);

  // A bad name in the file is skipped, as is a name of 13 characters without its end (cut to 12
  // it would start another program); a bad id ends the reading.
  IOSConfigRecord bad = Config(9, "../IOSim", "");
  IOSConfigRecord unended = Config(11, "", "", 1);
  std::memcpy(unended.program, "IOSimIOSimXYZ", sizeof unended.program);
  IOSConfigRecord badId = Config(300, "IOSim", "");
  IOSConfigRecord after = Config(10, "IOSim", "");
  std::string more(4 * kIOSConfigRecordSize, '\0');
  EncodeIOSConfig(bad, more.data());
  EncodeIOSConfig(unended, more.data() + kIOSConfigRecordSize);
  EncodeIOSConfig(badId, more.data() + 2 * kIOSConfigRecordSize);
  EncodeIOSConfig(after, more.data() + 3 * kIOSConfigRecordSize);
  ASSERT_TRUE(ts::WriteFile(tree_.db("IOSMgr.dat"), file + more));

  server_.Kill();
  StartServer();
  ASSERT_TRUE(WaitForBuses(7));  // started by the server itself
  EXPECT_EQ(GetNumFBs(nullptr, 8), 0);
  IOSConfigRecord* table = GetAllIOSData(nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[7].id, 7);
  EXPECT_STREQ(table[7].description, "Simulated boiler house");
  EXPECT_EQ(table[8].id, 8);
  EXPECT_EQ(table[9].id, 0);
  EXPECT_EQ(table[10].id, 0);
  EXPECT_EQ(table[11].id, 0);
  zarn_test::Client c;
  c.Request(130, 24);
  c.Send(24);
  EXPECT_EQ(DbGetI16(c.buf(), 18), 1);  // one start attempt since this start
}

// A table that cannot be written is told to the requester; the file saved before stays whole.
TEST_F(ServerIosMgr, ASaveThatFailsIsToldAndKeepsTheOldFile) {
  ASSERT_TRUE(ts::WriteFile(tree_.db("IOSMgr.dat"), ""));
  ts::FailingWrites failing(tree_.db("IOSMgr.dat"), "write");
  StartServer();
  IOSConfigRecord spare = Config(8, "IOSim", "-i 8", 0, "Spare");
  ASSERT_EQ(WriteIOServerInfo(8, &spare, nullptr), 1);
  EXPECT_EQ(SaveIoSetupToDisk(nullptr), 0);
  EXPECT_EQ(ts::ReadFile(tree_.db("IOSMgr.dat")), "");
}

TEST_F(ServerIosMgr, FieldBusStatisticsAndTheirEvents) {
  StartServer();
  AlarmReader alarms;
  alarms.Read();
  // Field buses of a configured I/O server (no program runs: the requests come from here).
  IOSConfigRecord r = Config(5, "IOSim", "");
  ASSERT_EQ(WriteIOServerInfo(5, &r, nullptr), 1);
  EXPECT_EQ(AddFBToStats(5, 7, "BUS7"), 1);
  EXPECT_EQ(AddFBToStats(5, 8, "BUS8"), 1);
  EXPECT_EQ(AddFBToStats(5, 7, "BUS7-RENAMED"), 1);  // same id: only the name changes
  EXPECT_EQ(GetNumFBs(nullptr, 5), 2);
  ASSERT_NE(GetIOSFBData(nullptr, 5, 1), nullptr);
  EXPECT_STREQ(GetIOSFBData(nullptr, 5, 1)->name, "BUS7-RENAMED");  // newest first
  EXPECT_EQ(GetIOSFBData(nullptr, 5, 2), nullptr);
  EXPECT_EQ(AddFBToStats(300, 1, "X"), 1);  // an id outside 1-255 changes nothing
  EXPECT_EQ(GetNumFBs(nullptr, 300), 0);

  int before = FBUpdate(nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(UpdateFBStats(5, 7, i < 2 ? 0x8000 : 5), 1);
  FieldBusStats* s = GetIOSFBData(nullptr, 5, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->updates, 10);
  EXPECT_EQ(s->goodUpdates, 8);
  EXPECT_DOUBLE_EQ(s->percentGood, 80.0);
  EXPECT_EQ(s->lastStatus, 5);
  EXPECT_EQ(FBUpdate(nullptr), uint16_t(before + 10));
  // Status changes only raise events: 0x8000 (as i16 negative: red), then 5 once.
  std::vector<AlarmEventRecord> list = alarms.Read();
  int events = 0;
  for (const AlarmEventRecord& e : list)
    if (e.kind == AlarmKind::IoServerEvent) ++events;
  EXPECT_EQ(events, 2);
  EXPECT_TRUE(HasEvent(list, 5, 99));
  EXPECT_TRUE(HasEvent(list, 5, 1));
  std::string statusFive;
  for (const AlarmEventRecord& e : list)
    if (e.kind == AlarmKind::IoServerEvent && e.level == 1) statusFive = e.body.ioServer.text;
  EXPECT_EQ(UpdateFBStats(5, 7, -3), 1);
  list = alarms.Read();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].level, 99);
  EXPECT_EQ(list[0].colour, 0xFF0000u);
  EXPECT_EQ(list[0].index, 7);
  // The texts of the bus states are numbered from 28050 by the status: a status the installation
  // gives no text (5 here) shows none of another subject. Every bus text begins with one word.
  std::string bus = list[0].body.ioServer.text;
  ASSERT_NE(bus.find(':'), std::string::npos) << bus;
  bus.resize(bus.find(':') + 1);
  EXPECT_TRUE(statusFive.empty() || statusFive.starts_with(bus)) << statusFive;

  // Acknowledge: an event of level 5, flags 3 for a failing bus; unknown bus: 0.
  EXPECT_EQ(FBSAckError(nullptr, 5, 7), 1);
  list = alarms.Read();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].level, 5);
  EXPECT_EQ(list[0].flags, 3u);
  EXPECT_EQ(FBSAckError(nullptr, 5, 99), 0);

  // Resets: one bus, then all of the id.
  EXPECT_EQ(FBSReset(nullptr, 5, 7), 1);
  EXPECT_EQ(GetIOSFBData(nullptr, 5, 1)->updates, 0);
  EXPECT_EQ(FBSReset(nullptr, 5, 99), 0);
  UpdateFBStats(5, 8, 0);
  zarn_test::Client c;
  DbPutU16(c.Request(134, 24), IOS_OFF_ID, 5);
  c.Send(24);
  EXPECT_EQ(c.status(), 1);
  EXPECT_EQ(GetIOSFBData(nullptr, 5, 0)->updates, 0);
}

// The processes the tests look for are read from a directory laid out as /proc, while other
// processes end: the status of one that ends between its opening and its reading cannot be read
// (as a status that is a directory here) and is passed over; the others are still found.
TEST(IosFixture, ChildrenNamedPassesOverAStatusThatCannotBeRead) {
  ts::TempDir proc;
  const pid_t parent = 4242;
  auto status = [&](const std::string& pid, const std::string& stat) {
    ASSERT_EQ(::mkdir((proc / pid).c_str(), 0700), 0);
    ASSERT_TRUE(ts::WriteFile(proc / (pid + "/stat"), stat));
  };
  ASSERT_EQ(::mkdir((proc / "7").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((proc / "7/stat").c_str(), 0700), 0);
  status("8", "8 (IOSim) S 4242 8 8 0 -1");
  status("9", "9 (IOSim) Z 4242 8 8 0 -1");   // ended, not yet collected
  status("10", "10 (IOSim) S 4243 8 8 0 -1");  // another parent's
  status("11", "11 (Zarn) S 4242 8 8 0 -1");
  std::vector<pid_t> found;
  EXPECT_NO_THROW(found = ChildrenNamed(parent, "IOSim", proc.path()));
  EXPECT_EQ(found, std::vector<pid_t>{8});
}

TEST(IosArguments, SplitAtBlanksAndLineEndsAndTrimmed) {
  IOSConfigRecord r{};
  std::strcpy(r.program, "IOSim");
  std::strcpy(r.arguments, "-i 3,\n -b  BUS\t\n");
  EXPECT_EQ(IOSArguments(r), (std::vector<std::string>{"IOSim", "-i", "3", "-b", "BUS"}));
  std::string many;
  for (int i = 0; i < 40; ++i) {
    many += 'w';
    many += std::to_string(i);
    many += ' ';
  }
  std::strncpy(r.arguments, many.c_str(), sizeof r.arguments - 1);
  EXPECT_EQ(IOSArguments(r).size(), 32u);  // the program name and 31 words
  EXPECT_FALSE(ValidIOSProgramName(".."));
  EXPECT_TRUE(ValidIOSProgramName("IOSim"));
}

}  // namespace
}  // namespace ios_test
