// ReportRun against the real server on a plant of the test's own, driven in the test's
// process: the report list, the time dialog built from the installation's DATE picture, the
// flags word and the time handed to ReportView, and the start-up failures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/deepdir.h"
#include "platform/testsupport/testsupport.h"
#include "report/form/form.h"
#include "demo/testing/report_plant.h"
#include "report/run/reportrun.h"
#include "suite/dvlpaths.h"

namespace {

using dovrel::test::BinPath;

int g_exit = 1000;
void RecordExit(int status) { g_exit = status; }
std::string g_path;
std::vector<std::string> g_args;
int g_execs = 0;
int RecordExec(const char* path, char* const argv[]) {
  ++g_execs;
  errno = ENOENT;  // as a missing program
  g_path = path;
  g_args.clear();
  for (int i = 0; argv[i]; ++i) g_args.push_back(argv[i]);
  return -1;
}

// Closes the next message box once it is up and keeps its text.
std::string g_message;
int CloseMessage(void*, unsigned) {
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message || !PtTestIsVisible(message)) return Pt_CONTINUE;
  g_message = PtTestText(message);
  PtTestWindowClose(PtGetWindow(message));
  return Pt_END;
}

std::string g_help;
int RecordHelp(const char* page) {
  g_help = page;
  return 0;
}

class ReportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"Zarn", "DemoPlant"})
      if (access(BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
    plant_ = std::make_unique<dovrel::test::ReportPlant>(
        tmp_.path(), "group BOILER\nN PI desc=\"Boiler\" value=1\n", "RPR");
    ASSERT_TRUE(plant_->ok());
    const std::string wgt = plant_->mvr() + "/data/DATE/wgt";
    for (const std::string& d : {plant_->mvr() + "/data", plant_->mvr() + "/data/DATE", wgt})
      mkdir(d.c_str(), 0777);
    ASSERT_TRUE(dovrel::test::WriteFile(
        wgt + "/DATE.wgtp",
        dovrel::test::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/report/run/data/DATE/wgt/DATE.wgtp")));
  }
  void TearDown() override {
    ReportRunReset();
    plant_.reset();
  }
  void Form(const std::string& name) {
    ReportForm form;
    std::string error;
    ASSERT_EQ(ParseFormDescription("font cour10\nlines 0 4 0\nlength 40\npages 1\n"
                                   "item text b0:0 col=1 text=A\n",
                                   &form, &error), 0) << error;
    ASSERT_EQ(WriteForm(plant_->conf().c_str(), name.c_str(), form, &error), 0) << error;
  }
  int Run(std::vector<const char*> args) {
    ReportRunReset();
    RunExit = RecordExit;
    ReportExec = RecordExec;
    g_exit = 1000;
    g_execs = 0;
    args.insert(args.begin(), "ReportRun");
    return ReportRunInit(static_cast<int>(args.size()), const_cast<char**>(args.data()));
  }
  void Set(const char* role, bool on) {
    PtSetResource(DateWidget(role), Pt_ARG_FLAGS, on ? Pt_SET : 0, Pt_SET);
  }

  dovrel::test::RunDir run_;
  dovrel::test::TempDir tmp_;
  std::unique_ptr<dovrel::test::ReportPlant> plant_;
};

TEST_F(ReportRunTest, FlagsWordAndTimeGivenToReportView) {
  ASSERT_TRUE(plant_->Start());
  Form("day");
  struct Case {
    bool d_option, f, d, p, end, begin;
    const char* word;
  } cases[] = {
      {false, false, false, false, true, false, "-Ue"},
      {false, false, false, false, false, false, "-U"},
      {true, false, true, true, true, false, "-ped"},
      {false, true, true, false, false, true, "-fb"},
      {false, false, true, false, false, false, ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> args{"-F", "day"};
    if (c.d_option) args.push_back("-d");
    ASSERT_EQ(Run(args), kRunRunning);
    EXPECT_STREQ(PtGetString(Run_window, Pt_ARG_WINDOW_TITLE), "day");
    time_t opened = set_time;
    Set("f", c.f), Set("d", c.d), Set("p", c.p), Set("end", c.end), Set("begin", c.begin);
    // The recorded start fails as a missing ReportView would: told, the dialog stays.
    g_message.clear();
    PtAppAddTimer(20, 20, CloseMessage, nullptr);
    PtTestClick(DateWidget("a"));
    ASSERT_EQ(g_execs, 1) << c.word;
    EXPECT_EQ(g_message.rfind("НЕ МОГУ ЗАПУСТИТЬ ОТЧЕТ\n" + plant_->mvr() + "/bin/ReportView", 0), 0u)
        << g_message;
    EXPECT_TRUE(DateWidget("a")) << "the dialog stays";
    EXPECT_EQ(g_path, plant_->mvr() + "/bin/ReportView");
    // The current time is the report time ("curr" chosen).
    ASSERT_EQ(g_args.size(), 6u);
    EXPECT_EQ(g_args[0], "ReportView");
    EXPECT_EQ(g_args[1], "-F");
    EXPECT_EQ(g_args[2], "day");
    EXPECT_EQ(g_args[3], "-T");
    EXPECT_GE(atol(g_args[4].c_str()), static_cast<long>(opened));
    EXPECT_EQ(g_args[5], c.word);
  }
}

// Enter makes the report whatever box was ticked last ("Печать" too), Escape cancels.
TEST_F(ReportRunTest, EnterMakesTheReportAndEscapeCancels) {
  ASSERT_TRUE(plant_->Start());
  Form("day");
  ASSERT_EQ(Run({"-F", "day"}), kRunRunning);
  PtTestClick(DateWidget("p"));
  ASSERT_TRUE(PtTestIsSet(DateWidget("p")));
  // The recorded start fails as a missing ReportView would: its box is closed.
  g_message.clear();
  const unsigned timer = PtAppAddTimer(20, 20, CloseMessage, nullptr);
  PtTestKey(DateWidget("p"), Pk_Return, 0);
  PtAppRemoveTimer(timer);
  EXPECT_EQ(g_execs, 1);
  EXPECT_FALSE(g_message.empty());
  EXPECT_TRUE(PtTestIsSet(DateWidget("p")));  // not ticked off again
  ASSERT_EQ(Run({"-F", "day"}), kRunRunning);
  g_exit = 1000;
  PtGiveFocus(DateWidget("p"), nullptr);
  PtTestKey(DateWidget("p"), Pk_Escape, 0);
  EXPECT_EQ(g_exit, 0);
  EXPECT_EQ(g_execs, 0);
}

TEST_F(ReportRunTest, TimeDialogChoicesAndFields) {
  ASSERT_TRUE(plant_->Start());
  Form("day");
  ASSERT_EQ(Run({"-F", "day"}), kRunRunning);
  // At the start "curr", "end" and "d" are chosen; the fields are hidden.
  EXPECT_TRUE(PtTestIsSet(DateWidget("curr")));
  EXPECT_TRUE(PtTestIsSet(DateWidget("end")));
  EXPECT_FALSE(PtTestIsVisible(DateWidget("SGR")));
  // "set" shows the fields and colours the pair.
  PtTestClick(DateWidget("set"));
  EXPECT_TRUE(PtTestIsVisible(DateWidget("SGR")));
  EXPECT_EQ(PtGetLong(DateWidget("set"), Pt_ARG_COLOR), 0xFF0000);
  EXPECT_EQ(PtGetLong(DateWidget("curr"), Pt_ARG_COLOR), 0x909090);
  PtTestClick(DateWidget("curr"));
  EXPECT_FALSE(PtTestIsVisible(DateWidget("SGR")));
  EXPECT_EQ(PtGetLong(DateWidget("curr"), Pt_ARG_COLOR), 0xFF0000);
  // "begin" hides "curr": the report is made for a chosen time.
  PtTestClick(DateWidget("begin"));
  EXPECT_FALSE(PtTestIsVisible(DateWidget("curr")));
  EXPECT_TRUE(PtTestIsSet(DateWidget("set")));
  EXPECT_EQ(PtGetLong(DateWidget("begin"), Pt_ARG_COLOR), 0xFF0000);
  EXPECT_EQ(PtGetLong(DateWidget("end"), Pt_ARG_COLOR), 0x909090);
  PtTestClick(DateWidget("end"));
  EXPECT_TRUE(PtTestIsVisible(DateWidget("curr")));
  // "set" with the fields untouched: the moment the dialog opened.
  time_t opened = set_time;
  PtTestClick(DateWidget("set"));
  PtAppAddTimer(20, 20, CloseMessage, nullptr);  // the recorded start fails and is told
  PtTestClick(DateWidget("a"));
  ASSERT_EQ(g_execs, 1);
  EXPECT_EQ(g_args[4], std::to_string(static_cast<long long>(opened)));
  // 31 April is 1 May, and the fields say so.
  PtSetResource(DateWidget("Year"), Pt_ARG_NUMERIC_VALUE, 2020, 0);
  PtSetResource(DateWidget("Month"), Pt_ARG_NUMERIC_VALUE, 4, 0);
  PtSetResource(DateWidget("Day"), Pt_ARG_NUMERIC_VALUE, 30, 0);
  PtTestKey(DateWidget("Day"), Pk_Up, 0);
  EXPECT_EQ(PtGetLong(DateWidget("Day"), Pt_ARG_NUMERIC_VALUE), 1);
  EXPECT_EQ(PtGetLong(DateWidget("Month"), Pt_ARG_NUMERIC_VALUE), 5);
  struct tm tm{};
  localtime_r(&set_time, &tm);
  EXPECT_EQ(tm.tm_mon, 4);
  EXPECT_EQ(tm.tm_mday, 1);
  // A time in the future: the message, nothing started, the dialog stays.
  PtSetResource(DateWidget("Year"), Pt_ARG_NUMERIC_VALUE, 2098, 0);
  PtTestKey(DateWidget("Year"), Pk_Up, 0);
  g_message.clear();
  PtAppAddTimer(30, 30, CloseMessage, nullptr);
  PtTestClick(DateWidget("a"));
  EXPECT_EQ(g_message, "НЕ СПЕШИТЕ В БУДУЩЕЕ!");
  EXPECT_EQ(g_execs, 1);
  EXPECT_EQ(g_exit, 1000);
  PtTestClick(DateWidget("c"));
  EXPECT_EQ(g_exit, 0);
}

// Under an installation root of more than 480 bytes the time dialog of a report chosen from
// the list is read whole from <root>/data/DATE/wgt/DATE.wgtp, not from the file its cut path
// names (DATE.wgt beside it, which is no dialog).
TEST_F(ReportRunTest, TheTimeDialogIsReadUnderALongRoot) {
  const std::string root = dovrel::test::DeepDir(tmp_.path(), 511 - strlen("/data/DATE/wgt/DATE.wgt"));
  ASSERT_NE(root, "");
  ASSERT_EQ(std::system(("mkdir -p " + root + "/data/DATE/wgt").c_str()), 0);
  ASSERT_TRUE(dovrel::test::WriteFile(root + "/data/DATE/wgt/DATE.wgtp",
                                      dovrel::test::ReadFile(plant_->mvr() + "/data/DATE/wgt/DATE.wgtp")));
  ASSERT_TRUE(dovrel::test::WriteFile(root + "/data/DATE/wgt/DATE.wgt", "no dialog\n"));
  ASSERT_TRUE(plant_->Start());
  Form("day");
  ASSERT_EQ(Run({}), kRunRunning);
  setenv("MVRPATH", root.c_str(), 1);
  ZarnPathsReset();
  PtTestClick(PtTestFind(Run_window, "day"));
  setenv("MVRPATH", plant_->mvr().c_str(), 1);
  ZarnPathsReset();
  EXPECT_STREQ(PtGetString(Run_window, Pt_ARG_WINDOW_TITLE), "day");
  EXPECT_NE(DateWidget("a"), nullptr);
}

TEST_F(ReportRunTest, ReportListAndStartUpFailures) {
  // No server: the attach fails.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Run({}), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to attach to server RPR\n");
  ASSERT_TRUE(plant_->Start());
  // An empty report directory gives an empty list.
  ASSERT_EQ(Run({}), kRunRunning);
  EXPECT_STREQ(PtGetString(Run_window, Pt_ARG_WINDOW_TITLE), "СПИСОК ОТЧЕТОВ");
  EXPECT_EQ(PtTestFind(Run_window, "day"), nullptr);
  Form("night");
  Form("day");
  Form("ДЕНЬ");
  ASSERT_EQ(Run({}), kRunRunning);
  PtWidget_t* first = PtTestFind(Run_window, "day");
  ASSERT_NE(first, nullptr);
  // Sorted by name.
  PtWidget_t* second = PtWidgetBrotherInFront(first);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(PtTestText(second), "night");
  EXPECT_STREQ(PtTestText(PtWidgetBrotherInFront(second)), "ДЕНЬ");
  // Help opens ReportRun's page of the user guide.
  DovrelSetHelpOpener(RecordHelp);
  PtTestWindowEvent(Run_window, Ph_WM_HELP, 0);
  DovrelSetHelpOpener(nullptr);
  EXPECT_NE(g_help.find("User Guide/outrep.html"), std::string::npos) << g_help;
  PtTestClick(PtTestFind(Run_window, "night"));
  EXPECT_STREQ(PtGetString(Run_window, Pt_ARG_WINDOW_TITLE), "night");
  EXPECT_NE(DateWidget("a"), nullptr);
  PtTestWindowClose(Run_window);
  EXPECT_EQ(g_exit, 0);
  // No report directory: the message, then the end with 0.
  const std::string reports = plant_->conf() + "/Reports_1/reports";
  ASSERT_EQ(rename(reports.c_str(), (reports + ".away").c_str()), 0);
  g_message.clear();
  PtAppAddTimer(30, 30, CloseMessage, nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error open reports dir=" + reports + "\n");
  EXPECT_EQ(g_message, "Не могу открыть директорию \n" + reports);
  ASSERT_EQ(rename((reports + ".away").c_str(), reports.c_str()), 0);
  // The failures before the window.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Run({"-x"}), 0);
  for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_EQ(Run({"-F", bad}), 0);
  EXPECT_EQ(Run({"-F", std::string(40, 'a').c_str()}), 0);
  std::string usage;
  for (int i = 0; i < 6; ++i) usage += "sheet_show 1:Use: Lumo -Ffilename\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), usage);
  unsetenv("SRVRNAME");
  EXPECT_EQ(Run({}), 1);
  unsetenv("HOME");
  testing::internal::CaptureStdout();
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ReportRun:HOME==NULL!!!\n");
}

}  // namespace
