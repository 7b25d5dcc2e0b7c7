// The configuration tree of the editor's window tests: a temporary CONFPATH with its System,
// Pictures and Gogs directories, set before anything asks for a path, and the GUI layer started.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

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

}  // namespace editortest
