// PanelSmith started as a program on the demo plant served by a real Zarn: it comes up (a plant
// without users gives level 240), and ends with -1 and text 28138 in the system error log when
// its picture directory cannot be made.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "client/access.h"
#include "client/codepage.h"
#include "mimic/editor/panelsmith.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"
#include "demo/testing/demo_server.h"

namespace ts = dovrel::test;

namespace {

class Start : public testing::Test {
 protected:
  void SetUp() override {
    const std::string error = server_.Start(DOVREL_SOURCE_DIR, tree_.path());
    if (!error.empty()) GTEST_SKIP() << error;
    if (access(ts::BinPath("PanelSmith").c_str(), X_OK) != 0) GTEST_SKIP() << "PanelSmith not built";
  }
  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
};

TEST_F(Start, ComesUpOnThePlantAndRefusesAnUnusablePictureDirectory) {
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen"};
  ts::Child editor(ts::BinPath("PanelSmith"), {}, env);
  ASSERT_TRUE(editor.ok());
  EXPECT_EQ(editor.Wait(3000), -1);  // still running
  editor.Signal(SIGTERM);
  editor.Wait(10000);

  const std::string blocker = tree_ / "file";
  ts::WriteFile(blocker, "x");
  ts::Child refused(ts::BinPath("PanelSmith"), {},
                    {"QT_QPA_PLATFORM=offscreen", "PICTURES=" + blocker + "/Pictures"});
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(refused.Wait(20000), 255);
  const std::string log = ts::ReadFile(tree_ / "conf/System/FaultLog.dat");
  char text[256];
  unc_to_cp866("Нет доступа к каталогу мнемосхем", text, sizeof text);
  EXPECT_NE(log.find(text), std::string::npos) << log;
}

TEST_F(Start, TheEditorsLevelIs128) {
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);  // no users yet: the super-user
  for (const auto& [name, user_level] : {std::pair<const char*, int>{"viewer", 127}, {"engineer", 128}}) {
    UserRecord user{};
    snprintf(user.name, sizeof user.name, "%s", name);
    snprintf(user.password, sizeof user.password, "secret1");
    for (auto& b : user.nodeBits) b = 0xFF;
    ASSERT_EQ(AddUserAM(&user, user_level, nullptr), 1) << name;
  }
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen"};
  ASSERT_EQ(LoginAM("viewer", "secret1", 0, &level, nullptr), 1);
  ASSERT_EQ(CurrentAccessLevelAM(), 127);
  ts::Child refused(ts::BinPath("PanelSmith"), {}, env);
  EXPECT_EQ(refused.Wait(20000), 255);
  ASSERT_EQ(LoginAM("engineer", "secret1", 0, &level, nullptr), 1);
  ASSERT_EQ(CurrentAccessLevelAM(), 128);
  ts::Child editor(ts::BinPath("PanelSmith"), {}, env);
  EXPECT_EQ(editor.Wait(3000), -1);  // up
  editor.Signal(SIGTERM);
  editor.Wait(10000);
}

// The editor's changes go to disk only for the user logged in at the node when the save is made:
// the engineer who opened the mimic logged out, or a user below the editor's level logged in
// since: refused in a box, nothing written, the drawing kept changed in the editor.
class RightsAtTheAction : public Start {};

std::vector<std::string> gBoxTexts;
int AnswerBox(void*, unsigned) {
  if (PtWidget_t* message = PtTestFind(nullptr, "message")) {
    ApSetName(message, "");
    gBoxTexts.push_back(PtTestText(message));
    PtTestClick(PtTestFind(PtGetWindow(message), "btn1"));
  }
  return Pt_CONTINUE;
}

TEST_F(RightsAtTheAction, SaveAfterALogoutOrForALowerUser) {
  ASSERT_EQ(PtInit("PanelSmith"), 0);
  mkdir((tree_ / "conf/Pictures").c_str(), 0777);
  DovrelPathsReset();
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);  // no users yet: the super-user
  for (const auto& [name, user_level] : {std::pair<const char*, int>{"viewer", 127}, {"engineer", 128}}) {
    UserRecord user{};
    snprintf(user.name, sizeof user.name, "%s", name);
    snprintf(user.password, sizeof user.password, "secret1");
    for (auto& b : user.nodeBits) b = 0xFF;
    ASSERT_EQ(AddUserAM(&user, user_level, nullptr), 1) << name;
  }
  ASSERT_EQ(LoginAM("engineer", "secret1", 0, &level, nullptr), 1);
  // The engineer's mimic, changed in the editor.
  FreeDrawing();
  FreeDynamix(&GstPS.links);
  GstPS.mimic = MimicRec{};
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Rights");
  Gob* gob = AllocGob(GT_Rect);
  GobBox(gob)->x1 = 10, GobBox(gob)->y1 = 10, GobBox(gob)->x2 = 50, GobBox(gob)->y2 = 40;
  gob->id = ++GstPS.last_id;
  SetGobExtent(gob);
  AddGobToDrawing(gob, &GstPS.drawing);
  GstPS.modified = 1;
  const std::string drawing = tree_ / "conf/Pictures/Rights.dvp";
  const unsigned answer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  for (int step = 0; step < 2; ++step) {
    SCOPED_TRACE(step);
    LogoutAM(&level, 0, nullptr);
    if (step == 1) ASSERT_EQ(LoginAM("viewer", "secret1", 0, &level, nullptr), 1);
    gBoxTexts.clear();
    FileMenu("S");
    EXPECT_EQ(gBoxTexts.size(), 1u);  // the refusal
    EXPECT_NE(access(drawing.c_str(), F_OK), 0);
    MimicRec out{};
    EXPECT_EQ(GetMimicData(&out, "Rights"), 0);
    EXPECT_EQ(+GstPS.modified, 1);
    EXPECT_NE(+GstPS.drawing.head, nullptr);
  }
  ASSERT_EQ(LoginAM("engineer", "secret1", 0, &level, nullptr), 1);
  gBoxTexts.clear();
  FileMenu("S");
  EXPECT_TRUE(gBoxTexts.empty());
  EXPECT_EQ(access(drawing.c_str(), F_OK), 0);
  EXPECT_EQ(+GstPS.modified, 0);
  PtAppRemoveTimer(answer);
  LogoutAM(&level, 0, nullptr);
  FreeDrawing();
}

}  // namespace
