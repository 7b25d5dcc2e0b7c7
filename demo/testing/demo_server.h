// The database server Zarn running the demo plant in a tree of its own, with this process
// attached to it as a suite program is after its start-up. Shared by the list tests and the
// screenshot program.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/testsupport/testsupport.h"

class DemoServer {
 public:
  static constexpr const char* kName = "DEMO";
  // Lines added to the plant's record types at the next Start ("name,number,size,inheritance").
  std::string extra_types;

  // Builds the demo plant (or the plant file given) below root (a directory of the caller's),
  // starts the server and attaches to it. An empty text when it serves, else what went wrong.
  std::string Start(const std::string& source_root, const std::string& root,
                    const std::string& plant = "") {
    namespace ts = dovrel::test;
    for (const char* p : {"Zarn", "DemoPlant"})
      if (access(ts::BinPath(p).c_str(), X_OK) != 0) return std::string(p) + " not built";
    const std::string mvr = root + "/mvr", conf = root + "/conf";
    for (const std::string& d : {mvr, mvr + "/default", conf, conf + "/Database",
                                 conf + "/System", conf + "/Events", conf + "/History"})
      mkdir(d.c_str(), 0777);
    if (symlink(DOVREL_BIN_DIR, (mvr + "/bin").c_str()) != 0) return "no bin directory";
    const std::string demo = source_root + "/demo/";
    for (const char* f : {"RecTypes.dat", "Numeric.rfd", "Logical.rfd", "Text.rfd",
                          "Accumulator.rfd", "Status.rfd", "SrvrMessages", "GUIMessages",
                          "UserTypes.dat"})
      if (!ts::WriteFile(mvr + "/default/" + f, ts::ReadFile(demo + "install/default/" + f) +
                                                    (std::strcmp(f, "RecTypes.dat") == 0 ? extra_types : "")))
        return std::string("cannot copy ") + f;
    ts::Child build(ts::BinPath("DemoPlant"),
                    {"build", mvr + "/default", conf + "/Database", kName,
                      plant.empty() ? demo + "plant.txt" : plant});
    if (build.Wait(20000) != 0) return "the demo plant is not built";
    setenv("MVRNODE", "1", 1);
    setenv("DOVREL_NODENAME", "node1", 1);
    setenv("CONFPATH", conf.c_str(), 1);
    setenv("MVRPATH", mvr.c_str(), 1);
    setenv("SRVRNAME", kName, 1);
    setenv("SRVRLIST", "DEMO,[1]/net/node1", 1);
    Reset();
    mvr_ = mvr;
    return Resume(true);
  }

  // Starts the server again on its tree after Halt; with reattach the process attaches afresh
  // once it serves (the client library's server list is made anew), else it returns when the
  // server's name is registered and the process's next requests find the server.
  // The server's options at the next start.
  std::vector<std::string> zarn_args = {"-d"};

  std::string Resume(bool reattach = false) {
    namespace ts = dovrel::test;
    // The server runs from <MVRPATH>/bin, where it finds its tasks.
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd) || chdir((mvr_ + "/bin").c_str()) != 0) return "no bin directory";
    zarn_ = std::make_unique<ts::Child>(ts::BinPath("Zarn"), zarn_args);
    if (chdir(cwd) != 0) return "cannot return to the working directory";
    if (!zarn_->ok() || !ts::WaitForName(std::string("MRTDBS/") + kName, 20000))
      return "the server does not start";
    if (!reattach) return std::string();
    // The server serves once its standby check is done: attach afresh until it answers.
    bool serves = ts::WaitUntil(
        [] {
          ZarnServerListReset();
          ZarnTransportReset();
          // As a program starts: attached, with the user's level (menus are built for a user).
          if (!ClientServerAttach(64000, kName) || CurrentAccessLevelAM() == 0) return false;
          char* groups = GroupMenu(kName, MENU_SELECT_ALL);
          std::free(groups);
          return groups != nullptr;
        },
        20000);
    return serves ? std::string() : "the server does not answer";
  }

  // Stops the server and leaves the process as it is (environment, attachment): requests fail
  // to send until Resume. The server's exit status.
  int Halt() {
    int status = 0;
    if (zarn_) {
      zarn_->Signal(SIGTERM);
      status = zarn_->Wait(30000);
      zarn_.reset();
    }
    return status;
  }

  // Stops the server; its exit status (0 for a clean end), 0 when it was not started.
  int Stop() {
    int status = Halt();
    for (const char* v : {"MVRNODE", "DOVREL_NODENAME", "CONFPATH", "MVRPATH", "SRVRNAME",
                          "SRVRLIST"})
      unsetenv(v);
    Reset();
    return status;
  }
  ~DemoServer() { Stop(); }

 private:
  static void Reset() {
    ZarnPathsReset();
    ZarnServerListReset();
    ZarnTransportReset();
    GetMsgReset();
  }

  std::unique_ptr<dovrel::test::Child> zarn_;
  std::string mvr_;
};

// For a screenshot program: starts the server below root; false, with the reason on the
// error output, when it cannot.
inline bool StartDemoForShot(DemoServer& server, const std::string& source_root,
                             const std::string& root) {
  std::string problem = server.Start(source_root, root);
  if (problem.empty()) return true;
  std::fprintf(stderr, "%s\n", problem.c_str());
  return false;
}
