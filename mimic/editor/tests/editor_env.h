// The configuration tree of the editor's window tests: a temporary CONFPATH with its System,
// Pictures and Gogs directories, set before anything asks for a path, and the GUI layer started.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "client/faultlog.h"
#include "platform/gui/events.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"

namespace editortest {

inline dovrel::test::TempDir* gConf = nullptr;

class Env : public testing::Environment {
 public:
  void SetUp() override {
    gConf = new dovrel::test::TempDir;
    for (const char* d : {"System", "Pictures", "Gogs"}) mkdir((*gConf / d).c_str(), 0777);
    setenv("CONFPATH", gConf->path().c_str(), 1);
    DovrelPathsReset();
    PtInit("PanelSmith");
  }
  void TearDown() override { delete gConf; }
};
[[maybe_unused]] inline testing::Environment* const gEnv =
    testing::AddGlobalTestEnvironment(new Env);

// PanelSmith run as installed, from a bin directory beside the installation's menus (Dial);
// the directory and the program's name are put back when the test ends, however it ends.
struct BesideTheMenus {
  dovrel::test::TempDir run;
  char cwd[4096] = "";
  const char* program = GszAppName;
  BesideTheMenus() {
    mkdir((run / "bin").c_str(), 0755);
    EXPECT_EQ(symlink((std::string(DOVREL_SOURCE_DIR) + "/demo/install/Dial").c_str(), (run / "Dial").c_str()), 0);
    EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(chdir((run / "bin").c_str()), 0);
    GszAppName = "PanelSmith";
  }
  ~BesideTheMenus() {
    GszAppName = program;
    EXPECT_EQ(chdir(cwd), 0);
  }
};

}  // namespace editortest
