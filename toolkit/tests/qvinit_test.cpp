// Process identity and the single-instance start, with real processes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ipc/ipc.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"

namespace {

using dovrel::test::BinPath;
using dovrel::test::Child;
using dovrel::test::ReadFile;
using dovrel::test::RunDir;
using dovrel::test::TempDir;
using dovrel::test::WaitUntil;

// Runs Qv_init_process in this process and in child programs to check how a program learns its own
// names, registers under a service name, and wakes an instance that already runs. The mode letter
// picks the path: the tests use 'l' to look without registering and 'A' to register, while 'W'
// with no service name only sets the identity. Results land in the global PW_ variables and in one
// registration per process, which Qv_detach gives up. The children report through log files, which
// the tests poll because the processes run on their own time.
class QvInitTest : public testing::Test {
 protected:
  // The names are globals that outlive a test, and an empty argv0 leaves the old name standing, so
  // a leftover from an earlier test could pass for a result.
  void SetUp() override {
    PW_err_msg[0] = '\0';
    PW_exec_name[0] = '\0';
    PW_proc_name[0] = '\0';
  }
  // Gives up the registration while run_ and tmp_ still exist, since the fixture's members are
  // destroyed only after TearDown. The variable is unset because the environment is shared by all
  // tests in the process.
  void TearDown() override {
    Qv_detach();
    unsetenv("QvPhUTILS_HELPPATH");
  }
  RunDir run_;
  TempDir tmp_;
};

TEST_F(QvInitTest, IdentityFromArgv0AndEnvironment) {
  struct Case {
    const char* argv0;
    const char* help;  // NULL: unset
    const char* exec_name;
    const char* help_dir;
  };
  // The order of the rows matters: the last two expect "other", left by the third, because neither
  // an empty argv0 nor one ending in a slash holds a name. A help path of slashes only counts as
  // none and gives the default.
  const Case cases[] = {
      {"/usr/bin/prog", nullptr, "prog", "../Help"},
      {"prog", "///", "prog", "../Help"},
      {"./other", "/opt/help", "other", "/opt/help"},
      {"", nullptr, "other", "../Help"},     // empty: the name stays as it was
      {"/usr/bin/", nullptr, "other", "../Help"},
  };
  for (const Case& c : cases) {
    if (c.help)
      setenv("QvPhUTILS_HELPPATH", c.help, 1);
    else
      unsetenv("QvPhUTILS_HELPPATH");
    EXPECT_EQ(Qv_init_process(nullptr, 0, nullptr, 'W', c.argv0), 0);
    EXPECT_STREQ(PW_exec_name, c.exec_name) << c.argv0;
    EXPECT_STREQ(PW_Help_Dir, c.help_dir) << c.argv0;
  }
  EXPECT_EQ(PW_my_pid, static_cast<int>(getpid()));
  EXPECT_EQ(PW_my_nid, 0);
  EXPECT_EQ(PW_my_nameid, -1);
  EXPECT_GT(strlen(PW_host_name), 0u);
  // Of the 60 characters after the last slash, 48 are kept.
  std::string long_name = "/bin/" + std::string(60, 'p');
  Qv_init_process("", 0, nullptr, 'W', long_name.c_str());
  EXPECT_EQ(strlen(PW_exec_name), 48u);
}

TEST_F(QvInitTest, LookOnlyAndRegistration) {
  EXPECT_EQ(Qv_init_process("qvas/look", 0, nullptr, 'l', "/bin/prog"), -1);
  // The message names the program, taken from argv0, not the service looked for. The service name
  // is stored even though the look failed.
  EXPECT_STREQ(PW_err_msg, "Unable to locate prog");
  EXPECT_STREQ(PW_proc_name, "qvas/look");

  int chid = -1;
  EXPECT_EQ(Qv_init_process("qvas/look", 0, &chid, 'A', "/bin/prog"), 0);
  EXPECT_GT(chid, 0);
  EXPECT_EQ(Qv_registration_chid(), chid);
  int again = -1;
  EXPECT_EQ(Qv_init_process("qvas/look", 0, &again, 'x', "/bin/prog"), 0);  // reuses it
  // A second start in the process that holds the name gets the same channel back. Only a live
  // instance in another process makes registering fail, as the next test shows.
  EXPECT_EQ(again, chid);
  EXPECT_EQ(Qv_detach(), 0);
  EXPECT_EQ(Qv_registration_chid(), -1);
  EXPECT_EQ(Qv_detach(), 0);  // nothing left to give up
  // Looking again finds nothing, which shows that detaching gave up the name itself and not just
  // the local record of it.
  EXPECT_EQ(Qv_init_process("qvas/look", 0, nullptr, 'l', "/bin/prog"), -1);
}

// Starts the single-instance program; returns once it has registered.
Child StartFirst(const std::string& name, const std::string& log, const char* mode = nullptr) {
  std::vector<std::string> args = {name, log};
  if (mode) args.push_back(mode);
  Child first(BinPath("qvtoolkit_single_instance"), args);
  // EXPECT, not ASSERT, because a gtest ASSERT can only be used in a function returning void.
  EXPECT_TRUE(first.ok());
  // The log must hold exactly this line, so each call needs a path of its own: a log left by an
  // earlier run would end the wait too soon.
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(log) == "ready\n"; }, 10000));
  return first;
}

TEST_F(QvInitTest, SecondStartWakesTheFirstAndExits) {
  const std::string log = tmp_ / "first.log";
  Child first = StartFirst("qvas/demo", log);

  Child second(BinPath("qvtoolkit_single_instance"), {"qvas/demo", tmp_ / "second.log"});
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.Wait(15000), 3);  // woke the first and ended
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(log) == "ready\nwakeup 40 QvWakeUp\n"; }, 5000))
      << ReadFile(log);
  // Without a "ready" line the second program ended before it became an instance.
  EXPECT_EQ(ReadFile(tmp_ / "second.log"), "");

  // Looking from this process: an instance runs.
  EXPECT_EQ(Qv_init_process("qvas/demo", 0, nullptr, 'l', "/bin/tester"), 0);
  // For a look, 0 means that an instance was found, and the message then gives the service name.
  EXPECT_STREQ(PW_err_msg, "qvas/demo is already running on this node");
  // Registering over a live instance fails.
  EXPECT_EQ(Qv_init_process("qvas/demo", 0, nullptr, 'A', "/bin/tester"), -1);

  // Once the first has gone, a new start becomes the instance.
  first.Kill();
  // A fresh log, since first.log already holds more than "ready".
  Child third = StartFirst("qvas/demo", tmp_ / "third.log");
  EXPECT_TRUE(third.ok());
}

TEST_F(QvInitTest, WakeUpSenderGetsOkAndOtherMessagesAreLeftAlone) {
  const std::string log = tmp_ / "first.log";
  Child first = StartFirst("qvas/reply", log);
  int coid = name_open("qvas/reply", 0);
  ASSERT_GT(coid, 0);

  QvWakeUpMsg msg{};
  memcpy(msg.text, "QvWakeUp", 8);
  // Marks at both ends, set to values other than zero so that bytes sent back can be told from the
  // zeroed reply buffer.
  msg.head[3] = 0x5A;
  msg.tail[15] = 0xA5;
  QvWakeUpMsg reply{};
  ASSERT_NE(MsgSendTimeout(coid, &msg, sizeof msg, &reply, sizeof reply, 5000), -1);
  // Only three bytes are overwritten: "OK" and its terminator replace "QvW", and "akeUp" remains
  // from the request.
  EXPECT_EQ(memcmp(reply.text, "OK\0akeUp", 8), 0);
  EXPECT_EQ(reply.head[3], 0x5A);  // the rest comes back as sent
  EXPECT_EQ(reply.tail[15], 0xA5);

  QvWakeUpMsg other{};
  memcpy(other.text, "QvSleep!", 8);
  errno = 0;
  EXPECT_EQ(MsgSendTimeout(coid, &other, sizeof other, &reply, sizeof reply, 5000), -1);
  EXPECT_EQ(errno, ENOSYS);  // the program's own answer: the toolkit did not reply
  name_close(coid);
  EXPECT_TRUE(WaitUntil(
      [&] { return ReadFile(log) == "ready\nwakeup 40 QvWakeUp\nother\n"; }, 5000))
      << ReadFile(log);
}

// From the GUI loop, the toolkit answers wake-ups itself ("gui") or hands every message to
// the program's own handler ("channel").
TEST_F(QvInitTest, WindowedInstanceAnswersFromItsGuiLoop) {
  struct Case {
    const char* mode;
    const char* log;
  };
  // Both modes get the same two wake-ups and one other message. In "gui" the wake-ups leave no
  // line, as the toolkit has answered them before the program sees them; in "channel" the program
  // logs both.
  const Case cases[] = {{"gui", "ready\nother\n"}, {"channel", "ready\nwakeup\nwakeup\nother\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string log = tmp_ / (std::string(c.mode) + ".log");
    Child first = StartFirst("qvas/window", log, c.mode);
    // Two starts in a row show that the loop goes on answering after the first wake-up.
    for (int k = 0; k < 2; ++k) {
      Child second(BinPath("qvtoolkit_single_instance"), {"qvas/window", tmp_ / "second.log"});
      ASSERT_TRUE(second.ok());
      EXPECT_EQ(second.Wait(15000), 3);
    }
    int coid = name_open("qvas/window", 0);
    ASSERT_GT(coid, 0);
    char other[12] = "hello";
    char reply[40];
    errno = 0;
    EXPECT_EQ(MsgSendTimeout(coid, other, sizeof other, reply, sizeof reply, 5000), -1);
    EXPECT_EQ(errno, ENOSYS);
    name_close(coid);
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(log) == c.log; }, 5000)) << ReadFile(log);
    // Both modes use the same service name, so this instance has to go before the next one can
    // register.
    first.Kill();
  }
}

}  // namespace
