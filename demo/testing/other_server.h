// A second database server beside the demo plant's, for the tests of a program that works with
// two servers: its own tree and plant, named OTHER, in the server list of this process with
// DEMO.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "client/menus.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "demo/testing/demo_server.h"
#include "platform/testsupport/testsupport.h"

class OtherServer {
 public:
  static constexpr const char* kName = "OTHER";
  static constexpr const char* kList = "DEMO,[1]/net/node1,OTHER,[1]/net/node1";
  // Builds the plant (DemoPlant's text: groups and records) with the demo's installation files
  // and starts the server; "" or what went wrong.
  std::string Start(const std::string& source_root, const std::string& plant_text) {
    namespace ts = dovrel::test;
    const std::string root = tree_.path(), conf = root + "/conf";
    mvr_ = root + "/mvr";
    for (const std::string& d : {mvr_, mvr_ + "/default", conf, conf + "/Database",
                                 conf + "/System", conf + "/Events", conf + "/History"})
      mkdir(d.c_str(), 0777);
    if (symlink(DOVREL_BIN_DIR, (mvr_ + "/bin").c_str()) != 0) return "no bin directory";
    for (const char* f : {"RecTypes.dat", "Numeric.rfd", "Logical.rfd", "Text.rfd",
                          "Accumulator.rfd", "Status.rfd", "SrvrMessages", "GUIMessages",
                          "UserTypes.dat"})
      if (!ts::WriteFile(mvr_ + "/default/" + f,
                         ts::ReadFile(source_root + "/demo/install/default/" + f)))
        return std::string("cannot copy ") + f;
    const std::string plant = root + "/plant.txt";
    ts::WriteFile(plant, plant_text);
    ts::Child build(ts::BinPath("DemoPlant"),
                    {"build", mvr_ + "/default", conf + "/Database", kName, plant});
    if (build.Wait(20000) != 0) return "the second plant is not built";
    env_ = {"CONFPATH=" + conf, "MVRPATH=" + mvr_, std::string("SRVRNAME=") + kName,
            std::string("SRVRLIST=") + kList};
    setenv("SRVRLIST", kList, 1);
    return Run();
  }
  // Stops the server (SIGTERM: what it holds in memory only is gone) and starts it again.
  std::string Restart() {
    Stop();
    return Run();
  }
  // Stops the server, the process left as it is: its requests fail until Resume.
  void Halt() { Stop(); }
  // Starts the server again after Halt; "" or what went wrong.
  std::string Resume() { return Run(); }
  ~OtherServer() { Stop(); }

 private:
  std::string Run() {
    namespace ts = dovrel::test;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd) || chdir((mvr_ + "/bin").c_str()) != 0) return "no bin directory";
    zarn_ = std::make_unique<ts::Child>(ts::BinPath("Zarn"), std::vector<std::string>{"-d"}, env_);
    if (chdir(cwd) != 0) return "cannot return";
    if (!zarn_->ok() || !ts::WaitForName(std::string("MRTDBS/") + kName, 20000))
      return "the second server does not start";
    bool serves = ts::WaitUntil(
        [] {
          ZarnServerListReset();
          ZarnTransportReset();
          if (!ClientServerAttach(64000, DemoServer::kName) || !ClientServerAttach(64000, kName))
            return false;
          char* groups = GroupMenu(kName, MENU_SELECT_ALL);
          std::free(groups);
          return groups != nullptr;
        },
        20000);
    return serves ? std::string() : "the second server does not answer";
  }
  void Stop() {
    if (!zarn_) return;
    zarn_->Signal(SIGTERM);
    if (zarn_->Wait(20000) < 0) zarn_->Kill();
    zarn_.reset();
  }
  dovrel::test::TempDir tree_;
  std::string mvr_;
  std::vector<std::string> env_;
  std::unique_ptr<dovrel::test::Child> zarn_;
};
