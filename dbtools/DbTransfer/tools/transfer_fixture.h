// DbTransfer on the demo plant served by a real Zarn: the installation's DbTransfer dialog
// file laid out beside the server's tree, the working directory an installation's bin
// directory, and the main window opened as the program opens it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "client/faultlog.h"
#include "dbtools/DbTransfer/dbtransfer.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

class TransferFixture {
 public:
  // Starts the server in a tree of its own (a private run directory for its messaging);
  // rfd: record-type field files (name, text) put in place of the demo's before the server
  // reads them. An empty text when it is up.
  std::string Start(const std::string& source_root,
                    std::initializer_list<std::pair<const char*, std::string>> rfd = {}) {
    namespace ts = dovrel::test;
    const std::string& root = tree_.path();
    std::string error = server_.Start(source_root, root);
    if (!error.empty()) return error;
    if (rfd.size()) {
      // The server reads the field files at its start: started again on the new ones.
      server_.Halt();
      for (const auto& [name, text] : rfd)
        if (!ts::WriteFile(root + "/mvr/default/" + name, text)) return "cannot write the fields";
      error = server_.Resume(true);
      if (!error.empty()) return error;
    }
    const std::string work = root + "/work";
    for (const std::string& d : {work, work + "/bin", work + "/Dial", work + "/Dial/DbTransfer"})
      mkdir(d.c_str(), 0777);
    const std::string dial = source_root + "/demo/install/Dial/DbTransfer/File.dial";
    if (!ts::WriteFile(work + "/Dial/DbTransfer/File.dial", ts::ReadFile(dial)))
      return "cannot copy File.dial";
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) cwd_ = cwd;
    if (chdir((work + "/bin").c_str()) != 0) return "no working directory";
    return std::string();
  }
  // The program's start-up, then its main window; an empty text when it is open.
  std::string Open() {
    char arg0[] = "DbTransfer";
    char* argv[] = {arg0, nullptr};
    if (InitDbTransfer(1, argv) != 0) return "refused";
    window_ = ApLinkWindow(nullptr, "dbTransfer", SetupDbTransfer, nullptr);
    return window_ ? std::string() : "no window";
  }
  void Close() {
    if (window_ && PtWidgetIsAlive(window_)) PtDestroyWidget(window_);
    window_ = nullptr;
    if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) cwd_.clear();
    server_.Stop();
  }
  ~TransferFixture() { Close(); }
  const std::string& root() const { return tree_.path(); }
  std::string database() const { return tree_.path() + "/conf/Database"; }
  DemoServer& server() { return server_; }

 private:
  dovrel::test::RunDir run_;
  dovrel::test::TempDir tree_;
  DemoServer server_;
  PtWidget_t* window_ = nullptr;
  std::string cwd_;
};
