// Access-manager client against a scripted server: what each function sends, which level it
// sets, and the user list sorted.
#include "client/access.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>

#include "client/RequestType.h"
#include "client/faultlog.h"
#include "client/tests/am_script_server.h"

namespace {

using AccessRequests = am_script::ScriptedServer;

TEST_F(AccessRequests, LevelsOnlyFromLoginAndCurrentUser) {
  int level = -1;
  GuAccessLevel = 9;
  EXPECT_EQ(LoginAM("ok", "pw", 0, &level, nullptr), 1);
  EXPECT_EQ(level, 0x33);
  EXPECT_EQ(GuAccessLevel, 0x33);
  UserRecord back;
  DecodeUserRecord(_GstDbRec, back);
  EXPECT_STREQ(back.name, "ok");

  EXPECT_EQ(LoginAM("bad", "pw", 0, &level, nullptr), 0);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(GuAccessLevel, 0);

  // 102, 103 and 106 fill the caller's level only.
  GuAccessLevel = 50;
  UserRecord r{};
  std::strcpy(r.name, "ok");
  r.level = 1;
  level = 0x21;
  EXPECT_EQ(AccessAM(&r, REQ_AM_ADD_USER, &level, nullptr), 1);
  EXPECT_EQ(level, 0x21);  // the level sent for 102 comes back
  EXPECT_EQ(DbGetU8(_GstDbRec, 50), 0x21);
  EXPECT_EQ(AddUserAM(&r, 0x44, nullptr), 1);
  std::strcpy(r.name, "bad");
  EXPECT_EQ(AddUserAM(&r, 0x44, nullptr), 0);
  EXPECT_EQ(DelUserAM("bad", nullptr, nullptr), 0);
  EXPECT_EQ(DelUserAM("ok", "pw", nullptr), 1);
  EXPECT_EQ(UserDataAM("bad", nullptr), 0);
  EXPECT_EQ(UserDataAM("ok", nullptr), 1);
  EXPECT_EQ(AccessAM(nullptr, REQ_AM_USER_DATA, &level, nullptr), 0);
  EXPECT_EQ(GuAccessLevel, 50);

  EXPECT_EQ(CurrentAccessLevelAM(), 0x33);
  EXPECT_EQ(GuAccessLevel, 0x33);
  UserRecord cur;
  std::memset(&cur, 0x77, sizeof cur);
  EXPECT_EQ(CurrentAccessDataAM(&cur, "MX"), 0x33);
  EXPECT_EQ(cur.level, 0x33);

  level = 5;
  EXPECT_EQ(LogoutAM(&level, 0, nullptr), 1);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(GuAccessLevel, 0);
  EXPECT_EQ(SetAppToSuper(), 240);
  EXPECT_EQ(GuAccessLevel, 240);

  std::vector<int> codes = Received();
  std::vector<int> access(codes.begin(), codes.end());
  access.erase(std::remove_if(access.begin(), access.end(), [](int c) { return c < 100; }),
               access.end());
  EXPECT_EQ(access, (std::vector<int>{100, 100, 102, 102, 102, 103, 103, 106, 106, 105, 105, 101}));
}

TEST_F(AccessRequests, UserListSorted) {
  char* names = UserListAM(0, nullptr);
  ASSERT_TRUE(names);
  EXPECT_STREQ(names, "p;q;");
  std::free(names);
  EXPECT_EQ(UserListAM(0, "NOSUCH"), nullptr);
}

// A list without its closing ";" came damaged: NULL, said in the system error log, nothing
// kept (the sanitizer run checks the leak).
TEST_F(AccessRequests, DamagedUserListIsAnError) {
  ASSERT_EQ(::mkdir((tmp_ / "System").c_str(), 0777), 0);
  const char* name = GszAppName;
  GszAppName = "AmTest";
  EXPECT_EQ(UserListAM(1, nullptr), nullptr);
  GszAppName = name;
  std::string log = am_script::ts::ReadFile(tmp_ / "System/FaultLog.dat");
  EXPECT_NE(log.find("Damaged user list"), std::string::npos) << log;
}

// A request to a server that cannot be located has no answer: the last result is none, not
// the one of the request before (a point dialog took a lost server for a refusal of the user).
TEST_F(AccessRequests, ARequestNoServerAnsweredLeavesNoResult) {
  int level = 0;
  UserRecord r{};
  std::strcpy(r.name, "ok");
  const std::vector<std::pair<const char*, std::function<void()>>> requests = {
      {"user data", [&] { AccessAM(&r, REQ_AM_USER_DATA, &level, "NOSUCH"); }},
      {"user list", [] { std::free(UserListAM(0, "NOSUCH")); }},
      {"current user", [&] { CurrentAccessDataAM(&r, "NOSUCH"); }},
      {"logout", [&] { LogoutAM(&level, 0, "NOSUCH"); }},
  };
  for (const auto& [name, request] : requests) {
    SCOPED_TRACE(name);
    ASSERT_EQ(LoginAM("ok", "pw", 0, &level, nullptr), 1);
    ASSERT_NE(LastAccessResultAM(), 0);
    request();
    EXPECT_EQ(LastAccessResultAM(), 0);
  }
}

TEST(AccessClientHelpers, NodeBits) {
  uint32_t words[8] = {};
  words[1] = 1;            // node 33
  words[7] = 0x80000000u;  // node 256
  struct {
    int node, bit;
  } cases[] = {{33, 1}, {1, 0}, {32, 0}, {34, 0}, {256, 1}, {257, 0}, {0, 0}, {-1, 0}};
  for (auto c : cases) EXPECT_EQ(CheckNodeBits(words, c.node), c.bit) << c.node;
  EXPECT_EQ(CheckNodeBits(nullptr, 1), 0);
  EXPECT_EQ(AccessPath(nullptr, "/x"), nullptr);
}

}  // namespace
