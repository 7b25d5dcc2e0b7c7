// Helpers for the suite's tests: private temporary and run directories, spawned programs that
// are killed and reaped at teardown, and bounded waits. Every wait here has a limit.
#pragma once

#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>

namespace dovrel::test {

// A fresh directory below $DOVREL_TEST_TMP (else /tmp), removed with its content at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A private messaging run directory: sets DOVREL_RUNDIR (and clears MVRNODE and
// DOVREL_NODENAME) for this process and the programs it spawns; restores them at destruction.
class RunDir {
 public:
  RunDir();
  ~RunDir();
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::vector<std::pair<std::string, std::string>> saved_;  // name, old value ("\1" = unset)
};

// Full path of a built program: DOVREL_BIN_DIR/<name>.
std::string BinPath(const std::string& name);

// A spawned program, killed (SIGKILL) and reaped at destruction unless it has been waited for;
// it is killed too when the test process dies.
//
// A child can be placed on a host of its own: a network namespace made beforehand (its path,
// e.g. "/run/netns/<name>") and a host name in a namespace of its own (needs root). A child
// that cannot be placed is not started.
struct ChildHost {
  std::string netns;     // empty: the test's network
  std::string hostname;  // empty: the test's host name
};

class Child {
 public:
  Child() = default;
  // Starts program (a path; see BinPath) with args (argv[1]...), the current environment plus
  // env ("NAME=value" entries override). Check ok() / pid() afterwards.
  Child(const std::string& program, const std::vector<std::string>& args = {},
        const std::vector<std::string>& env = {}, const ChildHost& host = {});
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;

  bool ok() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Sends a signal; false when the child is gone.
  bool Signal(int sig);
  // Waits at most timeout_ms for the end: the exit code (128 + signal when killed), or -1 on
  // time-out (the child keeps running).
  int Wait(int timeout_ms);
  // Kills with SIGKILL and reaps; returns the exit code as Wait.
  int Kill();

 private:
  pid_t pid_ = -1;
  int code_ = -1;
};

// Polls pred every few milliseconds for at most timeout_ms; true as soon as it holds.
bool WaitUntil(const std::function<bool()>& pred, int timeout_ms);

// Waits at most timeout_ms until name is registered (and its owner answers connections) on
// the own node (node_path empty) or on the node of "/net/<name>".
bool WaitForName(const std::string& name, int timeout_ms, const std::string& node_path = "");

// Whole content of a file ("" when it cannot be read), and writing one (true on success).
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& content);

// The numbers of a file written one a line (a stand-in's log of the request codes it got, say),
// in order; a line that is no number reads as 0.
std::vector<int> ReadNumberLines(const std::string& path);

// A TCP port free on loopback at the moment of asking (bound and released: the program under
// test binds it next).
int FreePort();

// For its lifetime this process cannot create, replace or remove files in a directory: mode
// 0555 and, when the test runs as root (which writes anywhere), the effective user "nobody",
// so that saves into it fail as they do for an operator. Files already open stay usable; the
// mode and the user come back at destruction. Only for this process, not for its children.
class UnwritableDir {
 public:
  explicit UnwritableDir(const std::string& path);
  ~UnwritableDir();
  UnwritableDir(const UnwritableDir&) = delete;
  UnwritableDir& operator=(const UnwritableDir&) = delete;
  // Whether writes into the directory now fail.
  bool ok() const { return ok_; }

 private:
  std::string path_;
  unsigned mode_ = 0755;
  bool dropped_ = false;
  bool ok_ = false;
};

// For its lifetime every file replaced under prefix (an absolute path: a directory, or a file's
// full name) fails as on a full disk ("write", ENOSPC halfway), a disk that cannot make the file
// ("open") or a broken disk ("commit", EIO at the sync): in this process and in the programs it
// starts, which inherit the setting. Only replacements made through platform/files fail.
class FailingWrites {
 public:
  explicit FailingWrites(const std::string& prefix, const char* at = "write");
  ~FailingWrites();
  FailingWrites(const FailingWrites&) = delete;
  FailingWrites& operator=(const FailingWrites&) = delete;
};

// Sets each "NAME=value" entry in this process's environment (copied: nothing to keep alive),
// for the client code the test runs in process.
void SetEnvironment(const std::vector<std::string>& entries);

// While it lives, what this thread allocates is left out of the sanitizer run's leak check
// (nothing elsewhere). For the tests of programs that end by exit(), which those tests turn into
// an exception thrown through the GUI toolkit's event dispatch: the unwinding, not the program,
// leaves the toolkit's pending events and texts and the program's window unfreed.
class LeaksNotChecked {
 public:
  LeaksNotChecked();
  ~LeaksNotChecked();
  LeaksNotChecked(const LeaksNotChecked&) = delete;
  LeaksNotChecked& operator=(const LeaksNotChecked&) = delete;
};

}  // namespace dovrel::test
