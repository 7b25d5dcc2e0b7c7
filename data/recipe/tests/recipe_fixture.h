// The recipe programs' tests: the server on a plant below a tree of the test's own, the
// simulating I/O server started by it with its values held still (so that what a recipe
// writes stays), and the users the tests log in.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/access.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

namespace recipe_test {

// Starts the server on plant (a plant file; empty: the demo plant) below root. The demo
// plant's I/O server is given -v. An empty text when it serves, else what went wrong.
inline std::string StartWithIOSim(DemoServer& server, const std::string& root,
                                  const std::string& plant = "") {
  namespace ts = dovrel::test;
  const std::string mvr = root + "/mvr";
  mkdir(mvr.c_str(), 0777);
  mkdir((mvr + "/IOServers").c_str(), 0777);
  if (symlink(ts::BinPath("IOSim").c_str(), (mvr + "/IOServers/IOSim").c_str()) != 0)
    return "no IOSim";
  std::string file = plant;
  if (file.empty()) {
    std::string text = ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/demo/plant.txt");
    const std::string args = "args=\"-i 1\"";
    if (text.find(args) == std::string::npos) return "the demo plant has no I/O server line";
    text.replace(text.find(args), args.size(), "args=\"-i 1 -v\"");
    file = root + "/plant.txt";
    if (!ts::WriteFile(file, text)) return "cannot write the plant";
  }
  return server.Start(DOVREL_SOURCE_DIR, root, file);
}

// Adds a user with the password "pw" and a title (the loading user is recorded only then),
// allowed on every node; the process must be the administrator (logged in as "admin" while
// there are no users).
inline void AddUser(const char* name, int level, uint32_t bits = 0) {
  UserRecord u{};
  std::snprintf(u.name, sizeof u.name, "%s", name);
  std::snprintf(u.password, sizeof u.password, "pw");
  std::snprintf(u.title, sizeof u.title, "Operator");
  u.level = uint8_t(level);
  u.functions = bits;
  std::memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
  ASSERT_EQ(AddUserAM(&u, level, DemoServer::kName), 1) << name;
}

// Logs the user in at this node, whoever was logged in before.
inline void LogIn(const char* name) {
  int level = 0;
  LogoutAM(&level, 0, DemoServer::kName);
  ASSERT_EQ(LoginAM(name, "pw", 0, &level, DemoServer::kName), 1) << name;
}

// Starts the server again refusing the requests of codes (DOVREL_TEST_REFUSE_REQUESTS), and
// logs user in once it serves (a restarted server has nobody logged in). An empty text when it
// serves, else what went wrong.
inline std::string RestartRefusing(DemoServer& server, const char* codes, const char* user) {
  namespace ts = dovrel::test;
  server.Halt();
  setenv("DOVREL_TEST_REFUSE_REQUESTS", codes, 1);
  std::string problem = server.Resume(false);
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  if (!problem.empty()) return problem;
  const bool serves = ts::WaitUntil(
      [&] {
        ZarnServerListReset();
        ZarnTransportReset();
        int level = 0;
        if (!ClientServerAttach(64000, DemoServer::kName) ||
            LoginAM(user, "pw", 0, &level, DemoServer::kName) != 1)
          return false;
        char* groups = GroupMenu(DemoServer::kName, MENU_SELECT_ALL);
        std::free(groups);
        return groups != nullptr;
      },
      20000);
  GetMsgReset();  // the texts of the server started now
  return serves ? std::string() : "the server does not answer";
}

// The process as the administrator of a server without users.
inline void BeAdministrator() {
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, DemoServer::kName), 1);
}

}  // namespace recipe_test
