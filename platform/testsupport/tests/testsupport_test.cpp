#include "platform/testsupport/testsupport.h"

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace dovrel::test;

TEST(TestSupport, DirectoriesArePrivateAndRemoved) {
  std::string kept;
  const char* before = getenv("DOVREL_RUNDIR");
  std::string old = before ? before : "";
  {
    TempDir dir;
    kept = dir.path();
    ASSERT_TRUE(WriteFile(dir / "a", "text"));
    EXPECT_EQ(ReadFile(dir / "a"), "text");
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
    ASSERT_TRUE(WriteFile(dir / "sub/b", "x"));
    // A directory opens and its reading fails, as the status of a process that ends between
    // the two: nothing read, no exception (the /proc scans of the tests rely on it).
    EXPECT_EQ(ReadFile(dir / "sub"), "");
    RunDir run;
    EXPECT_EQ(std::string(getenv("DOVREL_RUNDIR")), run.path() + "/run");
  }
  EXPECT_NE(access(kept.c_str(), F_OK), 0);
  const char* after = getenv("DOVREL_RUNDIR");
  EXPECT_EQ(after ? after : "", old);
}

TEST(TestSupport, ChildGetsArgumentsAndEnvironment) {
  struct Case {
    std::vector<std::string> args, env;
    int code;
  };
  const Case cases[] = {
      {{"-c", "exit 3"}, {}, 3},
      {{"-c", "exit $CODE"}, {"CODE=12"}, 12},
      {{"-c", "[ \"$1\" = 'a b' ]", "sh", "a b"}, {}, 0},
  };
  for (const Case& c : cases) {
    Child child("/bin/sh", c.args, c.env);
    ASSERT_TRUE(child.ok());
    EXPECT_EQ(child.Wait(5000), c.code) << c.args[1];
  }
  Child sleeper("/bin/sleep", {"30"});
  EXPECT_EQ(sleeper.Wait(20), -1) << "bounded wait on a running child";
  EXPECT_EQ(sleeper.Kill(), 128 + SIGKILL);
  EXPECT_FALSE(WaitUntil([] { return false; }, 30));
}

TEST(TestSupport, ChildOnAHostOfItsOwn) {
  // A host name of its own; the test's stays.
  std::string own = ReadFile("/proc/sys/kernel/hostname");
  Child named("/bin/sh", {"-c", "[ \"$(cat /proc/sys/kernel/hostname)\" = plant-b ]"}, {},
              {.netns = "", .hostname = "plant-b"});
  if (!named.ok()) GTEST_SKIP() << "no host name of its own here (needs root)";
  EXPECT_EQ(named.Wait(5000), 0);
  EXPECT_EQ(ReadFile("/proc/sys/kernel/hostname"), own);
  // A network that is not there: not started.
  Child nowhere("/bin/true", {}, {}, {.netns = "/run/netns/no-such-network", .hostname = ""});
  EXPECT_FALSE(nowhere.ok());
}

// Gone or a zombie (a reaper may be slow or absent in containers).
bool Gone(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return stat.empty() || (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0);
}

TEST(TestSupport, ChildDiesWithACrashedTest) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t test = fork();
  ASSERT_GE(test, 0);
  if (test == 0) {
    // A test that ends without running its destructors.
    Child sleeper("/bin/sleep", {"30"});
    pid_t pid = sleeper.pid();
    (void)!write(fds[1], &pid, sizeof pid);
    _exit(0);
  }
  close(fds[1]);
  pid_t pid = 0;
  ASSERT_EQ(read(fds[0], &pid, sizeof pid), static_cast<ssize_t>(sizeof pid));
  close(fds[0]);
  ASSERT_EQ(waitpid(test, nullptr, 0), test);
  EXPECT_TRUE(WaitUntil([&] { return Gone(pid); }, 5000));
}

}  // namespace
