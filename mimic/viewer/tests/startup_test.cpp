// PanelView started as a child process: its exit statuses without arguments, without its
// environment or its server, and the one-instance start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mimic/viewer/panelview.h"
#include "mimic/viewer/tests/pv_fixture.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvinit.h"

namespace {

namespace ts = dovrel::test;
using pvtest::Mimic;
using pvtest::Viewer;

const std::string kProg = ts::BinPath("panelview_prog");

TEST(PanelViewExit, ExitStatusesOfTheEnvironment) {
  ts::RunDir run;
  ts::TempDir tmp;
  const std::string report = tmp / "boxes";
  mkdir((tmp / "System").c_str(), 0777);  // the system error log's place
  for (const char* v : {"SRVRNAME", "SRVRLIST", "CONFPATH", "MVRPATH"}) unsetenv(v);
  setenv("PV_BOX_REPORT", report.c_str(), 1);
  const std::string conf = "CONFPATH=" + tmp.path(), mvr = "MVRPATH=" + tmp.path();
  struct Case {
    std::vector<std::string> args, env;
    int status;  // the exit code seen: 256 + the program's status
    const char* box;
  } cases[] = {
      {{}, {}, 255, nullptr},
      {{"-f", "Boiler"}, {conf, mvr}, 255, "SRVRNAME environment variable not defined."},
      {{"-f", "Boiler"}, {"SRVRNAME=S1", conf, mvr}, 254,
       "SRVRLIST environment variable not defined."},
      {{"-f", "Boiler"}, {"SRVRNAME=S1", "SRVRLIST=S1,[1]/net/node1", mvr}, 253,
       "CONFPATH environment variable not defined."},
      {{"-f", "Boiler"}, {"SRVRNAME=S1", "SRVRLIST=S1,[1]/net/node1", conf}, 252,
       "MVRPATH environment variable not defined."},
      // Every variable, but no server to attach to.
      {{"-f", "Boiler"}, {"SRVRNAME=S1", "SRVRLIST=S1,[1]/net/node1", conf, mvr}, 255, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    unlink(report.c_str());
    ts::Child child(kProg, c.args, c.env);
    ASSERT_TRUE(child.ok());
    EXPECT_EQ(child.Wait(30000), c.status);
    const std::string boxes = ts::ReadFile(report);
    EXPECT_EQ(boxes, c.box ? std::string("box ERROR|") + c.box + "\n" : std::string());
  }
  unsetenv("PV_BOX_REPORT");
}

// Started without arguments it says what it takes and ends with -1.
TEST(PanelViewExit, UsageWithoutArguments) {
  FILE* out = popen((kProg + " 2>/dev/null").c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buffer[512];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  const int status = pclose(out);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(text.rfind("useage: PanelView <options>\n(Ver.2.04, 10.02.2009)\n\n-f Mimic Name\n", 0),
            0u)
      << text;
  EXPECT_NE(text.find("-r Button/Key repeat speed."), std::string::npos);
  EXPECT_NE(text.find("   is used)\n"), std::string::npos);
}

class PanelViewOneInstance : public Viewer {};

TEST_F(PanelViewOneInstance, SecondStartWakesTheFirstAndEnds) {
  {
    Mimic m(200, 120, 0xFFFFFF);
    m.Rect(10, 10, 50, 50, 0x00FF00);
    m.Save("Boiler");
  }
  std::vector<std::string> args = {"-f", "Boiler", "-1"};
  char* argv[] = {const_cast<char*>("PanelView"), args[0].data(), args[1].data(),
                  args[2].data()};
  char name[33];
  PVMakeProcName(4, argv, "Boiler", name);

  ts::Child first(kProg, args);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(ts::WaitForName(name, 30000)) << name;
  ts::Child second(kProg, args);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.Wait(30000), QV_EXIT_RUNNING_COPY);  // not a failure to whoever started it
  EXPECT_EQ(first.Wait(300), -1);  // still showing its window

  // Other arguments form another name: the viewer runs beside the first.
  std::vector<std::string> other = {"-f", "Boiler", "-1", "-x", "40"};
  ts::Child third(kProg, other);
  ASSERT_TRUE(third.ok());
  char* argv3[] = {const_cast<char*>("PanelView"), other[0].data(), other[1].data(),
                   other[2].data(), other[3].data(), other[4].data()};
  char name3[33];
  PVMakeProcName(6, argv3, "Boiler", name3);
  EXPECT_STRNE(name, name3);
  ASSERT_TRUE(ts::WaitForName(name3, 30000)) << name3;
  EXPECT_EQ(first.Wait(100), -1);
  // SIGTERM ends a viewer through its event loop, with status 0.
  ASSERT_TRUE(third.Signal(SIGTERM));
  EXPECT_EQ(third.Wait(30000), 0);
  ASSERT_TRUE(first.Signal(SIGTERM));
  EXPECT_EQ(first.Wait(30000), 0);
}

// An installation root longer than the viewer's path holds ends the start with a box: cut, it
// names another installation.
TEST_F(PanelViewOneInstance, AnInstallationRootTooLongEndsTheStart) {
  const std::string kept = getenv("MVRPATH");
  const std::string other = tree_.path() + "/" + std::string(254 - tree_.path().size(), 'i');
  ASSERT_EQ(other.size(), 255u);
  ASSERT_EQ(mkdir(other.c_str(), 0777), 0);
  ASSERT_EQ(mkdir((other + "2").c_str(), 0777), 0);
  setenv("MVRPATH", (other + "2").c_str(), 1);
  const int status = Start({"-f", "Boiler"});
  setenv("MVRPATH", kept.c_str(), 1);
  EXPECT_EQ(status, 1);
  ASSERT_EQ(pvtest::gBoxes.size(), 1u);
  EXPECT_EQ(pvtest::gBoxes[0], "ERROR|Путь из переменной окружения длиннее 255 символов");
}

// A -f name longer than a mimic name can be is no mimic: not the mimic named by its first 60
// characters.
TEST_F(PanelViewOneInstance, ANameLongerThanAMimicNameOpensNoOtherMimic) {
  const std::string name(60, 'M');
  {
    Mimic m(200, 120, 0xFFFFFF);
    m.Save(name.c_str());
  }
  ts::Child viewer(kProg, {"-f", name + "2"});
  ASSERT_TRUE(viewer.ok());
  EXPECT_EQ(viewer.Wait(30000), 1);  // the mimic cannot be loaded
}

// A pattern or a name longer than its field (-D 36 characters, -G and -R 240, -n 32), or a
// server state (-S) that is no number of a byte, refuses the start, said with what was given in
// the system error log and on the console: cut or wrapped, it would name another server, group,
// record or instance, or another state. One of the field's length is taken.
TEST_F(PanelViewOneInstance, ANameOrNumberBeyondItsFieldRefusesTheStart) {
  {
    Mimic m(200, 120, 0xFFFFFF);
    m.Save("Boiler");
  }
  const struct {
    const char* option;
    size_t field;
  } cases[] = {{"-D", 36}, {"-G", 240}, {"-R", 240}, {"-n", 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const std::string name = "BOILER_PLANT," + std::string(c.field - 13, 'P');
    testing::internal::CaptureStderr();
    EXPECT_EQ(Start({"-f", "Boiler", c.option, name + "2"}), -1);
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("PanelView: Имя " + name + "2 длиннее " + std::to_string(c.field)),
              std::string::npos)
        << console;
    // The log's line holds the name's head at least.
    const std::string log = ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat");
    EXPECT_NE(log.find(name.substr(0, 30)), std::string::npos) << log;
    Reset();
    EXPECT_EQ(Start({"-f", "Boiler", c.option, name}), -1000);
    Reset();
  }
  EXPECT_STREQ(RecReplacementStr, "");
  // A number that is none, or does not fit its own, likewise: the server state passed on to
  // the control program is a byte (256 was passed as 0); the repeat a 16-bit number (65544
  // was taken as 8); a position or display number a 16-bit number, as a window's position is
  // ("12O" was taken as 12, "abc" as 0, 4294967336 as 40, -x 70000 placed the window at 4464).
  const struct {
    const char* option;
    const char* given;
  } bad[] = {{"-S", "256"},  {"-S", "1x"},        {"-S", "-1"},  {"-r", "abc"},
             {"-r", "65544"}, {"-r", "8,5"},      {"-x", "12O"}, {"-x", "4294967336"},
             {"-y", "abc"},   {"-y", ""},         {"-l", "1a"},  {"-l", "-9999999999"},
             {"-x", "70000"}, {"-y", "-40000"},   {"-l", "70000"}};
  for (const auto& c : bad) {
    SCOPED_TRACE(std::string(c.option) + " " + c.given);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Start({"-f", "Boiler", c.option, c.given}), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(std::string("Неверное значение: ") +
                                                         c.option + " " + c.given),
              std::string::npos);
    Reset();
  }
  EXPECT_EQ(Start({"-f", "Boiler", "-S", "255", "-r", "-3", "-x", "-20", "-y", "35", "-l", "1"}),
            -1000);
  EXPECT_EQ(ServerActive, 255);
  EXPECT_EQ(ButtonRepeatInterval, 1);  // a negative repeat is 1
  EXPECT_EQ(XOffset, -20);
  EXPECT_EQ(YOffset, 35);
  EXPECT_EQ(DisplNum, 1);
  ServerActive = 1;
  ButtonRepeatInterval = 8;
}

// Two mimics whose long names begin alike, each started with -1, run side by side: the second
// start does not wake the first and end.
TEST_F(PanelViewOneInstance, LongNamesThatBeginAlikeRunSideBySide) {
  const std::string names[2] = {"BoilerHouseNorthFeedPumpsLine1", "BoilerHouseNorthFeedPumpsLine2"};
  for (const std::string& n : names) {
    Mimic m(200, 120, 0xFFFFFF);
    m.Rect(10, 10, 50, 50, 0x00FF00);
    m.Save(n.c_str());
  }
  std::vector<std::string> args[2] = {{"-f", names[0], "-1"}, {"-f", names[1], "-1"}};
  char procNames[2][33];
  for (int i = 0; i < 2; ++i) {
    char* argv[] = {const_cast<char*>("PanelView"), args[i][0].data(), args[i][1].data(),
                    args[i][2].data()};
    PVMakeProcName(4, argv, names[i].c_str(), procNames[i]);
  }
  ASSERT_STRNE(procNames[0], procNames[1]);
  ts::Child first(kProg, args[0]);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(ts::WaitForName(procNames[0], 30000)) << procNames[0];
  ts::Child second(kProg, args[1]);
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(ts::WaitForName(procNames[1], 30000)) << procNames[1];
  EXPECT_EQ(second.Wait(100), -1);  // showing its own mimic
  ASSERT_TRUE(second.Signal(SIGTERM));
  EXPECT_EQ(second.Wait(30000), 0);
  ASSERT_TRUE(first.Signal(SIGTERM));
  EXPECT_EQ(first.Wait(30000), 0);
}

}  // namespace
