#include "platform/proc/proc.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/testsupport/testsupport.h"

namespace {

using dovrel::test::TempDir;
using dovrel::test::WaitUntil;

struct WaitCase {
  std::vector<std::string> argv;
  int code;
};

TEST(ProcSpawn, WaitReturnsExitCode) {
  const WaitCase cases[] = {
      {{"true"}, 0},
      {{"false"}, 1},
      {{"/bin/sh", "-c", "exit 7"}, 7},
      {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.argv;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(spawnvp(P_WAIT, argv[0], argv.data()), c.code) << args.back();
  }
}

// An exit with a high code and an end by a signal are told apart.
TEST(ProcSpawn, ReapTellsSignalsFromExits) {
  const struct {
    const char* script;
    int code, signal;
  } cases[] = {{"exit 255", 255, 0}, {"exit 143", 143, 0}, {"kill -TERM $$", -1, SIGTERM}};
  for (const auto& c : cases) {
    char sh[] = "/bin/sh", dash_c[] = "-c";
    std::string script = c.script;
    char* argv[] = {sh, dash_c, script.data(), nullptr};
    pid_t pid = spawnvp(P_NOWAIT, sh, argv);
    ASSERT_GT(pid, 0);
    int code = 99, signal = 99;
    ASSERT_EQ(proc_reap_status(pid, &code, &signal, true), pid);
    EXPECT_EQ(code, c.code) << c.script;
    EXPECT_EQ(signal, c.signal) << c.script;
  }
}

TEST(ProcSpawn, ArgumentsReachTheProgramWithoutAShell) {
  TempDir dir;
  // A file name with shell characters must arrive as one argument and not be interpreted.
  std::string target = dir / "a b;$(x)";
  char* argv[] = {const_cast<char*>("touch"), target.data(), nullptr};
  ASSERT_EQ(spawnvp(P_WAIT, "touch", argv), 0);
  EXPECT_EQ(access(target.c_str(), F_OK), 0);
}

// A task learns who started it from the starter itself, not from whoever is its parent by
// the time it looks; the starter's own starter does not pass on.
TEST(ProcSpawn, ATaskKnowsItsStarter) {
  TempDir dir;
  std::string out = dir / "starter";
  std::string script = "echo \"$DOVREL_STARTER_PID\" > '" + out + "'";
  setenv("DOVREL_STARTER_PID", "1", 1);  // what a starter's starter gave it
  char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), script.data(), nullptr};
  int pid = proc_spawn_task("/bin/sh", argv);
  ASSERT_GT(pid, 0);
  int code = -1;
  ASSERT_EQ(proc_reap(pid, &code, true), pid);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(dovrel::test::ReadFile(out), std::to_string(getpid()) + "\n");

  for (const char* bad : {"1", "x", "12x", ""}) {
    setenv("DOVREL_STARTER_PID", bad, 1);
    EXPECT_EQ(proc_starter(), getppid()) << bad;
  }
  setenv("DOVREL_STARTER_PID", "4242", 1);
  EXPECT_EQ(proc_starter(), 4242);
  EXPECT_EQ(getenv("DOVREL_STARTER_PID"), nullptr);  // taken once
  EXPECT_EQ(proc_starter(), getppid());
}

TEST(ProcSpawn, MissingProgramFails) {
  char* argv[] = {const_cast<char*>("no-such-program-dovrel"), nullptr};
  errno = 0;
  EXPECT_EQ(spawnvp(P_NOWAIT, "no-such-program-dovrel", argv), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(ProcSpawn, NoWaitFindSignalReap) {
  TempDir dir;
  // A uniquely named program so that parallel tests do not see each other's processes.
  std::string name = "dovrel-sleeper-" + std::to_string(getpid());
  std::string link = dir / name;
  ASSERT_EQ(symlink("/bin/sleep", link.c_str()), 0);
  char* argv[] = {link.data(), const_cast<char*>("30"), nullptr};
  pid_t pid = spawnvp(P_NOWAIT, link.c_str(), argv);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(proc_alive(pid));
  EXPECT_EQ(proc_reap(pid, nullptr, false), 0) << "still running";

  pid_t found[4];
  ASSERT_TRUE(WaitUntil([&] { return proc_find_by_name(name.c_str(), found, 4) == 1; }, 5000));
  EXPECT_EQ(found[0], pid);
  EXPECT_EQ(proc_find_by_name("dovrel-no-such-name", found, 4), 0);
  EXPECT_TRUE(proc_runs(pid, name.c_str()));
  EXPECT_TRUE(proc_runs(pid, ("/some/dir/" + name).c_str()));
  EXPECT_FALSE(proc_runs(pid, "sleep-not"));
  EXPECT_FALSE(proc_runs(getpid(), name.c_str()));
  char program[64];
  ASSERT_EQ(proc_program_name(pid, program, sizeof program), 0);
  EXPECT_EQ(std::string(program), name);
  EXPECT_FALSE(proc_ended(pid));

  EXPECT_EQ(proc_kill_by_name(name.c_str(), SIGTERM), 1);
  // Ended, not yet collected: it still exists, and runs nothing.
  ASSERT_TRUE(WaitUntil([&] { return proc_ended(pid); }, 5000));
  EXPECT_TRUE(proc_alive(pid));
  EXPECT_EQ(proc_program_name(pid, program, sizeof program), -1);
  int code = -1;
  EXPECT_EQ(proc_reap(pid, &code, true), pid);
  EXPECT_TRUE(proc_ended(pid));
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_FALSE(proc_alive(pid));
  EXPECT_EQ(proc_reap(pid, &code, false), -1);
  EXPECT_EQ(proc_signal(0, SIGTERM), -1) << "never a process group";
}

}  // namespace

namespace {

TEST(ProcExec, ReplacesTheProcessWithoutItsDescriptors) {
  TempDir dir;
  std::string out = dir / "fds";
  // Inherited by the fork, not by the exec; high, so that no descriptor of ls takes its number.
  int low = open(out.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(low, 3);
  int fd = fcntl(low, F_DUPFD, 40);
  close(low);
  ASSERT_GE(fd, 40);
  pid_t pid = fork();
  if (pid == 0) {
    // The new program lists its descriptors (the shell's own is the one it reads with).
    std::string script = "ls /proc/self/fd > '" + out + ".list'; exit 5";
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), script.data(), nullptr};
    proc_exec("/bin/sh", argv, nullptr);
    _exit(99);
  }
  close(fd);
  int code = -1;
  ASSERT_EQ(proc_reap(pid, &code, true), pid);
  EXPECT_EQ(code, 5);
  std::string list = dovrel::test::ReadFile(out + ".list");
  std::string needle = "\n";
  needle += std::to_string(fd);
  needle += "\n";
  EXPECT_EQ(list.find(needle), std::string::npos) << list;

  // A program that cannot be started leaves the process as it was.
  char* argv[] = {const_cast<char*>("none"), nullptr};
  errno = 0;
  EXPECT_EQ(proc_exec("/no/such/program", argv, nullptr), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
