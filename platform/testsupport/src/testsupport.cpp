/*
 * Gives tests scratch directories, temporary environment settings, child programs and polled
 * waits, mostly as objects whose destructors undo what their constructors did. Environment changes
 * act on the whole process, and a Child copies the environment when it is constructed, so a
 * setting must be in place before the program is started. In Child, a pid_ above 0 means started
 * and not yet reaped; Wait and Kill reap the process, reset pid_ and keep the exit code for later
 * calls. WaitUntil is the polling loop under both Child::Wait and WaitForName.
 */
#include "platform/testsupport/testsupport.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <sched.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <chrono>
#include <unistd.h>

#include "platform/ipc/ipc.h"
#include "platform/proc/proc.h"

extern char** environ;

namespace dovrel::test {
namespace {

// Goes depth first, because rmdir takes only an empty directory. lstat does not follow symbolic
// links, so a link to a directory is unlinked itself and its target stays untouched.
void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        RemoveTree(path + "/" + e->d_name);
      }
      closedir(d);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

TempDir::TempDir() {
  const char* base = getenv("DOVREL_TEST_TMP");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/dovrel-t.XXXXXX";
  // mkdtemp writes the chosen name over the X characters, so it needs a writable, terminated copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    fprintf(stderr, "TempDir: mkdtemp %s: %s\n", templ.c_str(), strerror(errno));
    abort();
  }
  path_ = buf.data();
}

TempDir::~TempDir() { RemoveTree(path_); }

RunDir::RunDir() {
  for (const char* name : {"DOVREL_RUNDIR", "MVRNODE", "DOVREL_NODENAME"}) {
    const char* old = getenv(name);
    saved_.emplace_back(name, old ? old : "\1");
  }
  setenv("DOVREL_RUNDIR", (dir_.path() + "/run").c_str(), 1);
  unsetenv("MVRNODE");
  unsetenv("DOVREL_NODENAME");
}

RunDir::~RunDir() {
  // The "\1" marker keeps unset apart from empty: a variable that was set to "" comes back as "",
  // not as missing.
  for (const auto& [name, value] : saved_) {
    if (value == "\1") unsetenv(name.c_str());
    else setenv(name.c_str(), value.c_str(), 1);
  }
}

std::string BinPath(const std::string& name) { return std::string(DOVREL_BIN_DIR) + "/" + name; }

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& env, const ChildHost& host) {
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string key = entry.substr(0, entry.find('='));
    bool overridden = false;
    // Comparing the name together with its "=" keeps longer names apart: for CODE the first five
    // characters must be "CODE=", so an entry "CODEX=1" does not override it. Overridden entries
    // are left out, so the name is not in the list twice.
    for (const auto& o : env) overridden |= o.compare(0, key.size() + 1, key + "=") == 0;
    if (!overridden) envs.push_back(entry);
  }
  for (const auto& o : env) envs.push_back(o);
  std::vector<char*> argv, envp;
  std::string arg0 = program;
  argv.push_back(arg0.data());
  // argv and envp point into these strings, so the vectors must be complete before the pointers
  // are taken and must outlive the exec call.
  std::vector<std::string> argcopy = args;
  for (auto& a : argcopy) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The child dies with the test: a crashed test must not leave servers behind that keep
  // ctest's output pipe open. Only async-signal-safe calls between fork and exec.
  int report[2];
  // Both ends close on exec. A started program therefore gives the parent end of file, while a
  // failed step before or in exec sends its errno through the pipe.
  if (pipe2(report, O_CLOEXEC) != 0) return;
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    close(report[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before prctl took effect, and then no death signal would come; a
    // changed parent id shows that.
    if (getppid() != parent) _exit(127);
    // A process group of its own: what it starts in turn ends with it at the test's end.
    setpgid(0, 0);
    if (!host.netns.empty()) {
      int ns = open(host.netns.c_str(), O_RDONLY | O_CLOEXEC);
      if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
        int e = errno;
        (void)!write(report[1], &e, sizeof e);
        _exit(127);
      }
    }
    if (!host.hostname.empty() &&
        (unshare(CLONE_NEWUTS) != 0 || sethostname(host.hostname.data(), host.hostname.size()) != 0)) {
      int e = errno;
      (void)!write(report[1], &e, sizeof e);
      _exit(127);
    }
    if (program.find('/') != std::string::npos) execve(program.c_str(), argv.data(), envp.data());
    else execvpe(program.c_str(), argv.data(), envp.data());
    int e = errno;
    (void)!write(report[1], &e, sizeof e);
    _exit(127);
  }
  // The parent's own write end must go first, or the read below would never see end of file.
  close(report[1]);
  int e = 0;
  // Blocks until the child has called exec or failed. By then a started child is past setpgid, so
  // its pid is also a valid group id for kill(-pid_).
  if (pid_ > 0 && read(report[0], &e, sizeof e) == static_cast<ssize_t>(sizeof e)) {
    waitpid(pid_, nullptr, 0);  // exec failed
    pid_ = -1;
  } else if (pid_ < 0) {
    e = errno;
  }
  close(report[0]);
  if (pid_ <= 0) {
    fprintf(stderr, "Child: cannot start %s: %s\n", program.c_str(), strerror(e));
    pid_ = -1;
  }
}

Child::~Child() {
  // The programs the child started (a server's tasks) go too: left behind, they would keep
  // ctest's output pipe open until they noticed on their own. While the child is not reaped
  // its group id cannot be reused.
  if (pid_ > 0) kill(-pid_, SIGKILL);
  if (pid_ > 0) Kill();
}

// The source gives up the pid, so that its destructor does not kill the child that now belongs
// here.
Child::Child(Child&& other) noexcept : pid_(other.pid_), code_(other.code_) { other.pid_ = -1; }

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0) kill(-pid_, SIGKILL);  // as at the end of its life: its group too
    if (pid_ > 0) Kill();
    pid_ = other.pid_;
    code_ = other.code_;
    other.pid_ = -1;
  }
  return *this;
}

bool Child::Signal(int sig) { return pid_ > 0 && proc_signal(pid_, sig) == 0; }

// After a time-out pid_ stays set, so a later Wait or Kill can still collect the child. Once it is
// reaped, further calls return the stored code at once.
int Child::Wait(int timeout_ms) {
  if (pid_ <= 0) return code_;
  int code = -1;
  bool done = WaitUntil([&] { return proc_reap(pid_, &code, false) == pid_; }, timeout_ms);
  if (!done) return -1;
  pid_ = -1;
  code_ = code;
  return code;
}

int Child::Kill() {
  if (pid_ <= 0) return code_;
  proc_signal(pid_, SIGKILL);
  int code = -1;
  proc_reap(pid_, &code, true);
  pid_ = -1;
  code_ = code;
  return code;
}

// pred is tested before the clock, so even a time-out of 0 tests it once. The pauses run 1, 2, 4,
// 8, 16 and then 32 ms for good, so the return can come one pause after the limit.
bool WaitUntil(const std::function<bool()>& pred, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int step = 1;
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    SleepMs(step);
    if (step < 20) step *= 2;
  }
}

bool WaitForName(const std::string& name, int timeout_ms, const std::string& node_path) {
  return WaitUntil(
      [&] {
        // On the own node a connection is opened and closed again as proof; for another node only
        // the presence of the name's entry under its path is checked.
        if (node_path.empty()) {
          int coid = name_open(name.c_str(), 0);
          if (coid <= 0) return false;
          name_close(coid);
          return true;
        }
        char real[4096];
        std::string path = node_path + "/dev/name/local/" + name;
        if (ipc_real_path(path.c_str(), real, sizeof real) < 0) return false;
        return access(real, F_OK) == 0;
      },
      timeout_ms);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << content;
  return static_cast<bool>(out.flush());
}

// A last line without a newline counts, and a final newline adds no entry: "5\n\n7\n" gives 5, 0,
// 7.
std::vector<int> ReadNumberLines(const std::string& path) {
  std::vector<int> numbers;
  std::string text = ReadFile(path);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    numbers.push_back(std::atoi(text.substr(at, end - at).c_str()));
    at = end + 1;
  }
  return numbers;
}

int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, which lets the kernel choose a free one; getsockname then reads back
  // which.
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

// Each early return leaves ok_ false, so the caller must check ok(). The mode is changed before
// the user is dropped, since "nobody" may not change another user's directory.
UnwritableDir::UnwritableDir(const std::string& path) : path_(path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return;
  // The mask keeps the set-id and sticky bits too, so a directory of mode 1777 gets exactly that
  // back.
  mode_ = st.st_mode & 07777;
  if (chmod(path.c_str(), 0555) != 0) return;
  if (geteuid() == 0) {
    constexpr uid_t kNobody = 65534;
    if (seteuid(kNobody) != 0) return;
    dropped_ = true;
  }
  // Check the way a save would fail.
  std::string probe = path + "/.unwritable-probe";
  int fd = open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    close(fd);
    unlink(probe.c_str());
    return;
  }
  ok_ = true;
}

UnwritableDir::~UnwritableDir() {
  // Reverse order of the constructor: root must be back before the mode can be restored.
  if (dropped_ && seteuid(0) != 0) std::abort();  // the rest of the run needs its rights back
  chmod(path_.c_str(), mode_);
}

// The destructor unsets both variables instead of restoring earlier values, so lifetimes should
// not overlap.
FailingWrites::FailingWrites(const std::string& prefix, const char* at) {
  setenv("DOVREL_TEST_FAIL_WRITES", prefix.c_str(), 1);
  setenv("DOVREL_TEST_FAIL_WRITES_AT", at, 1);
}

FailingWrites::~FailingWrites() {
  unsetenv("DOVREL_TEST_FAIL_WRITES");
  unsetenv("DOVREL_TEST_FAIL_WRITES_AT");
}

void SetEnvironment(const std::vector<std::string>& entries) {
  for (const std::string& e : entries) {
    // Splits at the first "=", so "A=b=c" sets A to "b=c"; an entry without "=" is skipped.
    const std::size_t eq = e.find('=');
    if (eq == std::string::npos) continue;
    setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
  }
}

#if defined(__SANITIZE_ADDRESS__)
// The switch is counted per thread, so these objects may nest, but each must be destroyed on the
// thread that made it.
LeaksNotChecked::LeaksNotChecked() { __lsan_disable(); }
LeaksNotChecked::~LeaksNotChecked() { __lsan_enable(); }
#else
LeaksNotChecked::LeaksNotChecked() = default;
LeaksNotChecked::~LeaksNotChecked() = default;
#endif

}  // namespace dovrel::test
