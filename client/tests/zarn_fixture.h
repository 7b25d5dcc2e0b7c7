// Shared pieces of the transport and server list tests: a private environment per test, the
// scripted server, Zarnd, a settable clock and loopback ports.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/paths.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/ipc/ipc.h"
#include "platform/testsupport/testsupport.h"

namespace zarn_test {

namespace ts = dovrel::test;

inline std::uint32_t gNow = 1000;
inline std::uint32_t TestClock() { return gNow; }

// Each test: its own run directory and files, node 1 named "node1", the library state reset.
class ClientEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("MVRNODE", "1", 1);
    setenv("DOVREL_NODENAME", "node1", 1);
    unsetenv("SRVRLIST");
    unsetenv("SRVRNAME");
    unsetenv("ZARN_PORT");
    // The system error log lands in the test's own configuration tree.
    mkdir((tmp_ / "conf").c_str(), 0700);
    mkdir((tmp_ / "conf/System").c_str(), 0700);
    setenv("CONFPATH", (tmp_ / "conf").c_str(), 1);
    ResetLibrary();
    gNow = 1000;
    ZarnSetRescanClock(TestClock);
  }
  void TearDown() override {
    ResetLibrary();
    unsetenv("CONFPATH");
  }
  std::string FaultLogText() { return ts::ReadFile(tmp_ / "conf/System/FaultLog.dat"); }
  static void ResetLibrary() {
    ZarnServerListReset();
    ZarnTransportReset();
    ZarnPathsReset();
  }

  // The scripted server "name" on node (node name "node<n>"), logging request codes.
  ts::Child StartServer(const std::string& name, int node, int state = 1,
                        const std::vector<std::string>& extra = {}) {
    std::string nodeName = "node" + std::to_string(node);
    std::vector<std::string> args = {"-n", name, "-s", std::to_string(state), "-l",
                                     LogOf(name, node)};
    args.insert(args.end(), extra.begin(), extra.end());
    ts::Child child(ts::BinPath("zarn_script_server"), args,
                    {"MVRNODE=" + std::to_string(node), "DOVREL_NODENAME=" + nodeName});
    EXPECT_TRUE(child.ok());
    EXPECT_TRUE(ts::WaitForName("MRTDBS/" + name, 5000, node == 1 ? "" : "/net/" + nodeName));
    // Other nodes find the server by its pid:chid entry, registered just after the name.
    std::string directory = "/net/" + nodeName + "/dev/name/local/MRTDBS";
    std::string entry = std::to_string(child.pid()) + ":";
    EXPECT_TRUE(ts::WaitUntil([&] {
      char real[4096];
      if (ipc_real_path(directory.c_str(), real, sizeof real) < 0) return false;
      DIR* dir = opendir(real);
      if (!dir) return false;
      bool found = false;
      while (dirent* d = readdir(dir)) found = found || std::string(d->d_name).rfind(entry, 0) == 0;
      closedir(dir);
      return found;
    }, 5000));
    return child;
  }
  std::string LogOf(const std::string& name, int node) {
    return tmp_ / ("requests-" + name + "-" + std::to_string(node));
  }
  // Request codes the server received, in order.
  std::vector<int> Received(const std::string& name, int node) {
    return ts::ReadNumberLines(LogOf(name, node));
  }

  ts::RunDir run_;
  ts::TempDir tmp_;
};

using ts::FreePort;

// A connected TCP socket to address:port, or -1.
inline int ConnectTo(const char* address, int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, address, &a.sin_addr);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
  close(s);
  return -1;
}

// Zarnd relaying to server "name" on the own node, listening on address at a fresh port, which
// is also set as ZARN_PORT for this process.
inline ts::Child StartZarnd(const std::string& name, const char* address, int* port) {
  *port = FreePort();
  setenv("ZARN_PORT", std::to_string(*port).c_str(), 1);
  ts::Child child(ts::BinPath("Zarnd"), {"-a", address},
                  {"SRVRNAME=" + name, "ZARN_PORT=" + std::to_string(*port)});
  EXPECT_TRUE(child.ok());
  int p = *port;
  std::string at = address;
  EXPECT_TRUE(ts::WaitUntil([&] {
    int s = ConnectTo(at.c_str(), p);
    if (s < 0) return false;
    close(s);
    return true;
  }, 5000));
  return child;
}

}  // namespace zarn_test
