// ReportSmith started as the operator starts it, against the real server on a plant of the
// test's own: the start-up statuses, the user's level, and the demo's form opened.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/access.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/report_plant.h"
#include "report/form/form.h"

namespace {

using dovrel::test::BinPath;
using dovrel::test::Child;
using dovrel::test::ReadFile;

constexpr const char* kServer = "RPT";

class ReportSmithStart : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"Zarn", "DemoPlant", "ReportSmith"})
      if (access(BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
    plant_ = std::make_unique<dovrel::test::ReportPlant>(
        tmp_.path(),
        "group BOILER\n"
        "N TEMP_OUT desc=\"Outlet temperature\" value=82.4 units=degC eu=0,150 prec=1 hist=1\n"
        "N TEMP_IN desc=\"Return temperature\" value=61.8 units=degC eu=0,150 prec=1 hist=1\n",
        kServer);
    ASSERT_TRUE(plant_->ok());
    mvr_ = plant_->mvr();
    conf_ = plant_->conf();
    env_ = plant_->env();
    ASSERT_EQ(symlink(DOVREL_SOURCE_DIR "/report/builder/data", (mvr_ + "/data").c_str()), 0);
  }
  void TearDown() override { plant_.reset(); }
  void StartServer() { ASSERT_TRUE(plant_->Start()) << "the server does not answer"; }
  // Runs ReportSmith with args and the environment less the names in drop; its status, or
  // -1000 when it still runs after wait_ms (it is then ended).
  int Run(const std::vector<std::string>& args, const std::vector<std::string>& drop = {},
          int wait_ms = 10000) {
    std::vector<std::string> env;
    for (const std::string& e : env_) {
      bool dropped = false;
      for (const std::string& d : drop) dropped |= e.rfind(d + "=", 0) == 0;
      env.push_back(dropped ? d_empty(e) : e);
    }
    Child rs(BinPath("ReportSmith"), args, env);
    int code = rs.Wait(wait_ms);
    if (code == -1) {
      rs.Kill();
      return -1000;
    }
    return code;
  }
  static std::string d_empty(const std::string& e) { return e.substr(0, e.find('=') + 1); }

  dovrel::test::RunDir run_;
  dovrel::test::TempDir tmp_;
  std::unique_ptr<dovrel::test::ReportPlant> plant_;
  std::string mvr_, conf_;
  std::vector<std::string> env_;
};

TEST_F(ReportSmithStart, StatusesWithoutWhatItNeeds) {
  // The environment and the form name are checked before the server is asked.
  EXPECT_EQ(Run({}, {"CONFPATH"}), 1);
  EXPECT_EQ(Run({}, {"SRVRNAME"}), 1);
  for (const char* name : {"", ".", "..", "a/b", "1234567890123456789012345678901234567890"})
    EXPECT_EQ(Run({"-F", name}), 255) << name;
  // No server: -1.
  EXPECT_EQ(Run({"-d"}), 255);
}

TEST_F(ReportSmithStart, OpensTheDemoFormAndRefusesAMissingOne) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ReportForm form;
  std::string error;
  ASSERT_EQ(ParseFormDescription(ReadFile(DOVREL_SOURCE_DIR "/demo/reports/SHIFT.txt"), &form, &error), 0);
  ASSERT_EQ(WriteForm(conf_.c_str(), "SHIFT", form, &error), 0) << error;
  EXPECT_EQ(Run({"-F", "SHIFT"}, {}, 3000), -1000);  // up and editing
  EXPECT_EQ(Run({"-d"}, {}, 3000), -1000);           // a new form
  EXPECT_EQ(Run({"-F", "MISSING"}), 255);
}

TEST_F(ReportSmithStart, UsersBelowTheEditorsLevelAreRefused) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);  // no users yet: the super-user
  UserRecord user{};
  snprintf(user.name, sizeof user.name, "viewer");
  snprintf(user.password, sizeof user.password, "secret1");
  for (auto& b : user.nodeBits) b = 0xFF;
  ASSERT_EQ(AddUserAM(&user, 127, nullptr), 1);
  ASSERT_EQ(LoginAM("viewer", "secret1", 0, &level, nullptr), 1);
  ASSERT_EQ(CurrentAccessLevelAM(), 127);
  EXPECT_EQ(Run({"-d"}), 255);
  std::string log = ReadFile(conf_ + "/System/FaultLog.dat");
  EXPECT_NE(log.find("ReportSmith"), std::string::npos);
}

}  // namespace
