// I/O server management client: the menu of a table, the table kept when the server cannot
// be reached, and the I/O servers' requests on a failed connection.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "client/iosmgr.h"
#include "client/transport.h"
#include "server/Zarn/tests/ios_fixture.h"

namespace ios_test {
namespace {

void Put(IOSConfigRecord* table, int id, const char* program, const std::string& description) {
  IOSConfigRecord& r = table[id];
  std::memset(&r, 0, sizeof r);
  r.id = id;
  std::snprintf(r.program, sizeof r.program, "%s", program);
  std::snprintf(r.description, sizeof r.description, "%s", description.c_str());
}

TEST(IosMenu, EntriesWithAndWithoutDescriptions) {
  std::vector<IOSConfigRecord> table(IOS_TABLE_SIZE);
  std::memset(table.data(), 0, table.size() * sizeof table[0]);
  Put(table.data(), 1, "ModbusRtu", "Boiler house");
  Put(table.data(), 2, "Profi", " blank first");
  Put(table.data(), 3, "Empty", "");
  Put(table.data(), 4, "Sep|Prog", "Boiler;1|2");  // the menu's separators as look-alikes
  std::string hundred(100, 'd');
  Put(table.data(), 12, "Long", hundred);
  Put(table.data(), 20, "", "no program");
  Put(table.data(), 21, "Wrong", "");
  table[21].id = 22;  // id field not the slot's: left out
  std::string want = std::string(" 1 :ModbusRtu    -Boiler house|1;") + " 2 :Profi       |2;" +
                     " 3 :Empty       |3;" + " 4 :Sep/Prog     -Boiler,1/2|4;" + "12 :Long         -" + std::string(80, 'd') + "|12;";
  EXPECT_EQ(std::string(MakeIOSMenu(table.data())), want);
  EXPECT_EQ(std::strlen(table[12].description), 80u);  // cut in the table too
  EXPECT_EQ(MakeIOSMenu(nullptr), nullptr);
  IOSClientReset();
}

TEST(IosMenu, AFullTableFitsWhole) {
  std::vector<IOSConfigRecord> table(IOS_TABLE_SIZE);
  std::memset(table.data(), 0, table.size() * sizeof table[0]);
  for (int id = 1; id <= 255; ++id) Put(table.data(), id, "ProgramName1", std::string(84, 'x'));
  std::string menu = MakeIOSMenu(table.data());
  size_t items = 0;
  for (char c : menu) items += c == ';';
  EXPECT_EQ(items, 255u);
  EXPECT_NE(menu.find("255 :ProgramName1 -" + std::string(80, 'x') + "|255;"), std::string::npos);
  IOSClientReset();
}

class ClientIosMgr : public IosEnv {};

TEST_F(ClientIosMgr, TableStaysWhenTheServerIsGoneAndFailedConnectionsSendNothing) {
  // Not attached yet: nothing can be sent.
  EXPECT_EQ(AddFBToStats(4, 1, "BUS"), 0);
  StartServer();
  IOSConfigRecord r{};
  r.id = 4;
  std::strcpy(r.program, "IOSim");
  std::strcpy(r.description, "Kept");
  ASSERT_EQ(WriteIOServerInfo(4, &r, nullptr), 1);
  IOSConfigRecord* table = GetAllIOSData(nullptr);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table[4].id, 4);

  // A connection marked failed: 0 without sending.
  int connection = _GnServerPid;
  _GnServerPid = -1;
  EXPECT_EQ(AddFBToStats(4, 1, "BUS"), 0);
  EXPECT_EQ(UpdateFBStats(4, 1, 0), 0);
  _GnServerPid = connection;
  EXPECT_EQ(GetNumFBs(nullptr, 4), 0);  // the server saw none of it
  EXPECT_FALSE(LastIOSRequestFailed());
  EXPECT_EQ(GetIOSData(nullptr, 9), nullptr);  // no such I/O server: answered, not failed
  EXPECT_FALSE(LastIOSRequestFailed());
  EXPECT_EQ(AddFBToStats(4, 1, std::string(90, 'n').c_str()), 1);
  FieldBusStats* s = GetIOSFBData(nullptr, 4, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s->name), std::string(80, 'n'));
  EXPECT_EQ(s->fieldBusId, 1);

  server_.Kill();
  EXPECT_EQ(GetAllIOSData(nullptr), table);
  EXPECT_EQ(table[4].id, 4);
  EXPECT_STREQ(table[4].description, "Kept");
  EXPECT_EQ(GetIOSData(nullptr, 4), nullptr);
  EXPECT_TRUE(LastIOSRequestFailed());
  EXPECT_EQ(FBUpdate(nullptr), 0);
}


// A request the server refuses leaves the table as it was: the display keeps what it showed.
TEST_F(ClientIosMgr, ARefusedRequestLeavesTheTableAsItWas) {
  StartServer({"DOVREL_TEST_REFUSE_REQUESTS=127", "DOVREL_TEST_REFUSE_FROM=2"});
  IOSConfigRecord r{};
  r.id = 4;
  std::strcpy(r.program, "IOSim");
  ASSERT_EQ(WriteIOServerInfo(4, &r, nullptr), 1);
  IOSConfigRecord* table = GetAllIOSData(nullptr);  // answered
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table[4].id, 4);
  EXPECT_EQ(GetAllIOSData(nullptr), table);  // refused
  EXPECT_EQ(table[4].id, 4);
  EXPECT_STREQ(table[4].program, "IOSim");
}

// The table only from a request that read it: a refusal or a server gone gives none (the table
// last read may be another server's) and says why.
TEST_F(ClientIosMgr, TheTableOnlyWhenThisRequestReadIt) {
  StartServer({"DOVREL_TEST_REFUSE_REQUESTS=127", "DOVREL_TEST_REFUSE_FROM=2"});
  IOSConfigRecord r{};
  r.id = 4;
  std::strcpy(r.program, "IOSim");
  ASSERT_EQ(WriteIOServerInfo(4, &r, nullptr), 1);
  int status = 0;
  IOSConfigRecord* table = GetIOSTable(nullptr, &status);  // answered
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(status, DB_STATUS_DONE);
  EXPECT_EQ(table[4].id, 4);
  EXPECT_EQ(GetIOSTable(nullptr, &status), nullptr);  // refused
  EXPECT_NE(status, DB_STATUS_DONE);
  EXPECT_GE(status, 0);
  server_.Kill();
  EXPECT_EQ(GetIOSTable(nullptr, &status), nullptr);  // not answered
  EXPECT_EQ(status, DB_RESULT_SEND_FAILED);
  EXPECT_EQ(GetAllIOSData(nullptr), table);  // the table last read, as it was
  EXPECT_STREQ(table[4].program, "IOSim");
}

TEST_F(ClientIosMgr, TheServerStartedAgainIsFoundAgain) {
  // The statistics display asks every second: once the server has gone and is back (or its
  // standby has taken over), its requests reach it again.
  StartServer();
  IOSConfigRecord r{};
  r.id = 4;
  std::strcpy(r.program, "IOSim");
  ASSERT_EQ(WriteIOServerInfo(4, &r, nullptr), 1);
  server_.Kill();
  EXPECT_EQ(WriteIOServerInfo(4, &r, nullptr), 0);
  std::string list = std::string(zarn_test::kServer) + ",[1]/net/node1";
  server_ = tree_.StartServing({"-d", "-E", "-H"}, {"SRVRLIST=" + list});
  EXPECT_EQ(WriteIOServerInfo(4, &r, nullptr), 1);
  IOSConfigRecord* table = GetAllIOSData(nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[4].id, 4);
  EXPECT_STREQ(table[4].program, "IOSim");
}

}  // namespace
}  // namespace ios_test
