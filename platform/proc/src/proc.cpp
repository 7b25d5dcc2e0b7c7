/*
 * Starts, replaces, reaps and signals processes through POSIX calls, and looks them up by reading
 * /proc. Both spawnvp and proc_spawn_task end in proc_spawn, which collects the child itself under
 * P_WAIT; after P_NOWAIT the caller has to collect it with proc_reap or proc_reap_status, and
 * until then an ended child still counts as alive for proc_alive. Searches by name go through
 * OwnProcessRuns, which checks the owner before ProgramIs compares names. The environment carries
 * the starter's pid from proc_spawn_task to proc_starter in the child.
 */
#include "platform/proc/proc.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

// Exit code of a wait status: the code of a normal exit, 128 + the signal of a killed child.
int ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // SIGTERM (15) gives 143, the same as a plain "exit 143"; proc_reap_status keeps the two apart.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Reads a small /proc file into buf (NUL-terminated); its length or -1.
ssize_t ReadSmall(const char* path, char* buf, size_t size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  // A single read: longer content is cut to size - 1 bytes, which leaves room for the terminator.
  ssize_t n = read(fd, buf, size - 1);
  close(fd);
  if (n < 0) return -1;
  buf[n] = '\0';
  return n;
}

const char* BaseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Whether process pid runs a program called name: the kernel's command name (cut to 15
// characters), the base name of argv[0], or of the executable.
bool ProgramIs(pid_t pid, const char* name) {
  char path[64], buf[4096];
  snprintf(path, sizeof path, "/proc/%d/cmdline", static_cast<int>(pid));
  ssize_t n = ReadSmall(path, buf, sizeof buf);
  // The arguments in cmdline are separated by NUL bytes, so buf read as a string is argv[0] alone.
  if (n > 0 && strcmp(BaseName(buf), name) == 0) return true;
  snprintf(path, sizeof path, "/proc/%d/exe", static_cast<int>(pid));
  n = readlink(path, buf, sizeof buf - 1);
  if (n > 0) {
    buf[n] = '\0';
    // A replaced executable reads "<path> (deleted)".
    if (char* deleted = strstr(buf, " (deleted)")) *deleted = '\0';
    if (strcmp(BaseName(buf), name) == 0) return true;
  }
  // n holds readlink's result here: comm is consulted only when the link could not be read, not
  // when its name differed.
  if (n < 0 && strlen(name) > 0) {
    // The executable cannot be read (another user's or a zombie): fall back to comm.
    snprintf(path, sizeof path, "/proc/%d/comm", static_cast<int>(pid));
    if (ReadSmall(path, buf, sizeof buf) > 0) {
      buf[strcspn(buf, "\n")] = '\0';
      // The equal length rules out mere prefixes: "sleep" does not match a comm of "sleeper" (5
      // against 7), while a 20-character name matches a comm holding its first 15.
      if (strncmp(buf, name, 15) == 0 && strlen(buf) == std::min<size_t>(strlen(name), 15))
        return true;
    }
  }
  return false;
}

}  // namespace

int proc_spawn(int mode, const char* file, char* const argv[], char* const envp[]) {
  if (file == nullptr || argv == nullptr || (mode != P_WAIT && mode != P_NOWAIT)) {
    errno = EINVAL;
    return -1;
  }
  // The child starts with default signal handling and an empty mask, like a fresh program.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, file, nullptr, &attr, argv, envp ? envp : environ);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns the error number instead of setting errno, so it is copied over for the
  // callers.
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  if (mode == P_NOWAIT) return pid;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return ExitCode(status);
}

int spawnvp(int mode, const char* file, char* const argv[]) {
  return proc_spawn(mode, file, argv, nullptr);
}

namespace {
constexpr char kStarterVar[] = "DOVREL_STARTER_PID";
}

int proc_spawn_task(const char* file, char* const argv[]) {
  const size_t nameLength = sizeof kStarterVar - 1;
  std::vector<char*> envp;
  for (char** e = environ; e && *e; ++e)
    if (!(strncmp(*e, kStarterVar, nameLength) == 0 && (*e)[nameLength] == '=')) envp.push_back(*e);
  std::string starter = std::string(kStarterVar) + "=" + std::to_string(getpid());
  // envp only borrows this pointer, so starter must stay alive and unchanged until proc_spawn
  // returns.
  envp.push_back(starter.data());
  envp.push_back(nullptr);
  return proc_spawn(P_NOWAIT, file, argv, envp.data());
}

pid_t proc_starter() {
  const char* value = getenv(kStarterVar);
  char* end = nullptr;
  long pid = value ? strtol(value, &end, 10) : 0;
  // The whole value must be a number above 1: "", "x", "12x" and "1" all fall back to getppid().
  // The upper bound keeps the cast to pid_t lossless.
  const bool given = value && end != value && *end == '\0' && pid > 1 && pid <= 0x3FFFFFFF;
  // Comes after the parsing because value points into the environment. A second call finds nothing
  // and returns getppid().
  unsetenv(kStarterVar);
  return given ? pid_t(pid) : getppid();
}

int proc_exec(const char* file, char* const argv[], char* const envp[]) {
  if (file == nullptr || argv == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // Descriptors above 2 close with the exec only: they stay when it fails.
  if (DIR* dir = opendir("/proc/self/fd")) {
    int own = dirfd(dir);
    while (dirent* e = readdir(dir)) {
      int fd = atoi(e->d_name);
      // "." and ".." become 0 through atoi and are skipped with the standard descriptors; the
      // directory's own descriptor is left to closedir.
      if (fd > 2 && fd != own) {
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
      }
    }
    closedir(dir);
  }
  // A signal mask survives execve, so it has to be emptied beforehand and put back if the call
  // returns. errno is saved across that restore.
  sigset_t none, old;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, &old);
  execve(file, argv, envp ? envp : environ);
  int e = errno;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = e;
  return -1;
}

pid_t proc_reap(pid_t pid, int* code, bool wait) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, wait ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  // With WNOHANG and a child still running r is 0, and *code stays untouched.
  if (r > 0 && code) *code = ExitCode(status);
  return r;
}

pid_t proc_reap_status(pid_t pid, int* code, int* signal, bool wait) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, wait ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r > 0) {
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (signal) *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return r;
}

int proc_signal(pid_t pid, int sig) {
  if (pid <= 0) {
    errno = EINVAL;  // never a process group by accident
    return -1;
  }
  return kill(pid, sig);
}

bool proc_alive(pid_t pid) {
  if (pid <= 0) return false;
  // Signal 0 delivers nothing and only checks the pid; EPERM means that the process exists but may
  // not be signalled.
  return kill(pid, 0) == 0 || errno == EPERM;
}

bool proc_ended(pid_t pid) {
  if (pid <= 0) return true;
  char path[64], buf[512];
  snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(pid));
  if (ReadSmall(path, buf, sizeof buf) <= 0) return !proc_alive(pid);
  // "pid (comm) S ...": the command may hold parentheses and spaces, the state follows the last.
  const char* close = strrchr(buf, ')');
  // For "12 (a) b) Z 1" the last parenthesis is the one before " Z", so the state is read
  // correctly.
  return close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}

int proc_program_name(pid_t pid, char* name, size_t size) {
  if (pid <= 0 || name == nullptr || size == 0) {
    errno = EINVAL;
    return -1;
  }
  char path[64], buf[4096];
  struct stat st;
  snprintf(path, sizeof path, "/proc/%ld", static_cast<long>(pid));
  if (stat(path, &st) != 0 || st.st_uid != getuid() || proc_ended(pid)) {
    errno = ESRCH;
    return -1;
  }
  snprintf(path, sizeof path, "/proc/%ld/cmdline", static_cast<long>(pid));
  ssize_t n = ReadSmall(path, buf, sizeof buf);
  // An empty command line, or an argv[0] ending in "/", gives no base name, so the executable's
  // link is used instead.
  if (n <= 0 || *BaseName(buf) == '\0') {
    snprintf(path, sizeof path, "/proc/%ld/exe", static_cast<long>(pid));
    n = readlink(path, buf, sizeof buf - 1);
    if (n <= 0) {
      errno = ESRCH;
      return -1;
    }
    buf[n] = '\0';
    if (char* deleted = strstr(buf, " (deleted)")) *deleted = '\0';
  }
  snprintf(name, size, "%s", BaseName(buf));
  return 0;
}

namespace {

bool OwnProcessRuns(pid_t pid, const char* base) {
  char path[64];
  struct stat st;
  snprintf(path, sizeof path, "/proc/%ld", static_cast<long>(pid));
  return stat(path, &st) == 0 && st.st_uid == getuid() && ProgramIs(pid, base);
}

}  // namespace

bool proc_runs(pid_t pid, const char* name) {
  if (pid <= 0 || name == nullptr || *name == '\0') return false;
  return OwnProcessRuns(pid, BaseName(name));
}

int proc_find_by_name(const char* name, pid_t* pids, int max) {
  if (name == nullptr || *name == '\0') return 0;
  name = BaseName(name);
  DIR* d = opendir("/proc");
  if (!d) return 0;
  pid_t self = getpid();
  int found = 0;
  while (dirent* e = readdir(d)) {
    char* end;
    long pid = strtol(e->d_name, &end, 10);
    // Entries such as "self" or "meminfo" are not numbers and leave *end on a letter.
    if (*end != '\0' || pid <= 0 || pid == self) continue;
    if (!OwnProcessRuns(static_cast<pid_t>(pid), name)) continue;
    // Counting continues past max, so the result can exceed the entries stored; with pids null it
    // only counts.
    if (found < max && pids) pids[found] = static_cast<pid_t>(pid);
    ++found;
  }
  closedir(d);
  return found;
}

int proc_kill_by_name(const char* name, int sig) {
  pid_t pids[256];
  int n = proc_find_by_name(name, pids, 256);
  if (n > 256) n = 256;
  int killed = 0;
  // A process that ended since the search makes proc_signal fail and is not counted.
  for (int i = 0; i < n; ++i) killed += proc_signal(pids[i], sig) == 0;
  return killed;
}
