// ReportRun's real replacement by ReportView: a child process builds the time dialog of a
// report, the operator's "a" makes the report, and the same process goes on as ReportView
// with the chosen arguments (its own output and exit status show it). Kept apart from the
// in-process tests so that the child starts the window system afresh.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/report_plant.h"
#include "report/run/reportrun.h"

namespace {

using dovrel::test::BinPath;

TEST(ReportRunExec, TheSameProcessGoesOnAsReportView) {
  for (const char* p : {"Zarn", "DemoPlant", "ReportView"})
    if (access(BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
  dovrel::test::RunDir run;
  dovrel::test::TempDir tmp;
  dovrel::test::ReportPlant plant(tmp.path(), "group BOILER\nN PI value=1\n", "RPE");
  ASSERT_TRUE(plant.ok());
  const std::string wgt = plant.mvr() + "/data/DATE/wgt";
  for (const std::string& d : {plant.mvr() + "/data", plant.mvr() + "/data/DATE", wgt})
    mkdir(d.c_str(), 0777);
  ASSERT_TRUE(dovrel::test::WriteFile(
      wgt + "/DATE.wgtp", dovrel::test::ReadFile(std::string(DOVREL_SOURCE_DIR) +
                                                 "/report/run/data/DATE/wgt/DATE.wgtp")));
  ASSERT_TRUE(plant.Start());
  const std::string out = tmp / "run.out";
  fflush(stdout);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    // A report without a form: ReportView says so and ends with -1.
    const char* args[] = {"ReportRun", "-F", "NOFORM"};
    if (ReportRunInit(3, const_cast<char**>(args)) != kRunRunning) _exit(90);
    PtSetResource(DateWidget("d"), Pt_ARG_FLAGS, 0, Pt_SET);
    PtTestClick(DateWidget("a"));
    _exit(91);  // still here: ReportView did not take the process over
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_NE(dovrel::test::ReadFile(out).find("ReportView: "), std::string::npos)
      << dovrel::test::ReadFile(out);
}

}  // namespace
