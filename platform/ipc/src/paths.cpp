// Run directory, node roots and the "/net" mapping: several emulated nodes on one host.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "platform/ipc/ipc.h"
#include "platform/ipc/src/internal.h"

namespace {

// The paths are rebuilt when the environment that names them changes (tests set it per case).
struct PathState {
  // run_key records which variable and value produced run_dir, and run_ok whether that directory
  // passed its checks; ipc_run_dir reuses the path on both together.
  std::string run_key, run_dir;
  bool run_ok = false;
  // Starts empty, which matches no real key because ipc_node_name prefixes its keys with a letter.
  std::string name_key, node_name;
  // node_root and qnet_dir are stored together with root_key, so one matching key vouches for
  // both.
  std::string root_key, node_root, qnet_dir;
};
// The public functions return c_str() pointers into these strings, so a returned path holds until
// a changed environment makes the string be rebuilt.
PathState& State() {
  static PathState state;
  return state;
}

// An empty variable counts as unset.
const char* Env(const char* name) {
  const char* v = getenv(name);
  return v && *v ? v : nullptr;
}

// The run directory must be a real directory of this user that nobody else can enter.
bool CheckOwnDir(const std::string& path) {
  struct stat st;
  // lstat does not follow a symlink, so a link fails the directory test below even when it leads
  // to a directory of this user.
  if (lstat(path.c_str(), &st) != 0) return false;
  // lstat succeeded, so errno has to be set here for the message that ipc_run_dir prints.
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    errno = EACCES;
    return false;
  }
  // 077 masks the group and other bits: 0755 leaves 055 and is tightened to 0700, while 0700
  // leaves 0 and skips the chmod.
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

// Link "<run dir>/net/<name>" -> "../node/<n>" for the own node, replaced when it names another.
void LinkOwnNode(const std::string& qnet, const std::string& name, int node) {
  // The name becomes a single path component under the net directory, so one that would lead
  // elsewhere gets no link.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return;
  std::string link = qnet + "/" + name;
  // The target is relative to the net directory, so it stays right whichever path leads to the run
  // directory.
  std::string target = "../node/" + std::to_string(node);
  char buf[PATH_MAX];
  // readlink adds no terminator, hence the explicit length below. A missing link gives -1 and goes
  // on to be created.
  ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  if (n >= 0 && std::string(buf, n) == target) return;
  // The new link is built under a name of this process and then renamed over the old one, so
  // readers find the old target or the new one but no gap.
  std::string tmp = link + ".tmp" + std::to_string(getpid());
  // A leftover with the same process number would make symlink fail with EEXIST.
  unlink(tmp.c_str());
  if (symlink(target.c_str(), tmp.c_str()) == 0 && rename(tmp.c_str(), link.c_str()) != 0)
    unlink(tmp.c_str());
}

// Address for path; a path too long for sun_path goes through the directory's descriptor.
// *dirfd is set to that descriptor (to close after the call) or -1.
bool MakeAddress(const std::string& path, sockaddr_un* addr, int* dirfd) {
  *dirfd = -1;
  memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // The strict comparison leaves room for the terminating NUL: with a 108-byte sun_path, 107
  // characters still fit.
  if (path.size() < sizeof addr->sun_path) {
    memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
  }
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    errno = ENAMETOOLONG;
    return false;
  }
  // A slash at position 0 means the parent is the root, for which substr would give an empty
  // string.
  std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  *dirfd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (*dirfd < 0) return false;
  // With descriptor 7, a long ".../proc/120/3" becomes "/proc/self/fd/7/3". The kernel resolves it
  // through the open directory, so the descriptor must stay open until bind or connect has
  // returned.
  int n = snprintf(addr->sun_path, sizeof addr->sun_path, "/proc/self/fd/%d/%s", *dirfd,
                   path.c_str() + slash + 1);
  // snprintf returns the length it needed, so a value equal to the buffer size already means a cut
  // path.
  if (n < 0 || static_cast<size_t>(n) >= sizeof addr->sun_path) {
    // Closed before errno is set, since close may change errno.
    close(*dirfd);
    *dirfd = -1;
    errno = ENAMETOOLONG;
    return false;
  }
  return true;
}

// Node number of a node link's target "../node/<n>"; -1 when it is not one.
int NodeOfLink(const std::string& link) {
  char buf[PATH_MAX];
  ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  // Covers a missing entry and one that is not a symlink, as readlink fails for both.
  if (n <= 0) return -1;
  buf[n] = '\0';
  // Only the last component counts: "../node/2" yields 2.
  const char* slash = strrchr(buf, '/');
  const char* digits = slash ? slash + 1 : buf;
  char* end;
  long node = strtol(digits, &end, 10);
  // Without the empty check a target ending in a slash would read as 0, which is a valid node
  // number. The *end check refuses "2x".
  if (*digits == '\0' || *end != '\0' || node < 0 || node > 65535) return -1;
  return static_cast<int>(node);
}

}  // namespace

namespace ipc_internal {

// Tries the full path first and climbs to the parent only when that is missing. With just "a"
// present, "a/b/c" fails, the recursion makes "a/b", and the last mkdir adds "c".
bool MakeDirs(const std::string& path) {
  if (path.empty()) return false;
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
    struct stat st;
    // EEXIST says only that the name is taken, so its type is checked. stat follows symlinks here,
    // unlike CheckOwnDir.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    // For a plain file in the way, stat succeeds and errno still holds mkdir's EEXIST, which is
    // turned into ENOTDIR.
    if (errno != ENOENT) {
      errno = ENOTDIR;
      return false;
    }
  }
  if (errno != ENOENT) return false;
  size_t slash = path.rfind('/');
  // Ends the recursion: there is no parent left to create.
  if (slash == std::string::npos || slash == 0) return false;
  if (!MakeDirs(path.substr(0, slash))) return false;
  // Another process may have made the directory since the first attempt, so EEXIST is accepted.
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Returns an empty string with errno set on failure. The own root is created on demand by
// ipc_node_root, while another node's root is merely looked up.
std::string NodeRootOf(int nd) {
  const char* own = ipc_node_root();
  if (!own) return "";
  if (nd == 0 || nd == ipc_node_number()) return own;
  if (nd < 0 || nd > 65535) {
    errno = EINVAL;
    return "";
  }
  // ipc_run_dir cannot be null here, because ipc_node_root has just succeeded with it.
  std::string root = std::string(ipc_run_dir()) + "/node/" + std::to_string(nd);
  struct stat st;
  if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    errno = EHOSTDOWN;
    return "";
  }
  return root;
}

std::string ChannelPath(const std::string& node_root, pid_t pid, int chid) {
  return node_root + "/proc/" + std::to_string(pid) + "/" + std::to_string(chid);
}

// Reads the path from its end, the reverse of ChannelPath: "/r/proc/120/3" gives pid 120 and chid
// 3. The outputs are written once both numbers have passed.
bool ParseChannelPath(const std::string& path, pid_t* pid, int* chid) {
  size_t last = path.rfind('/');
  // A last slash at 0 would make last - 1 wrap around in the next search.
  if (last == std::string::npos || last == 0) return false;
  size_t prev = path.rfind('/', last - 1);
  if (prev == std::string::npos || prev < 5 || path.compare(prev - 5, 5, "/proc") != 0)
    return false;
  char* end;
  long p = strtol(path.c_str() + prev + 1, &end, 10);
  // The number must end exactly at the last slash, so "12x/3" is refused.
  if (end != path.c_str() + last || p <= 0) return false;
  long c = strtol(path.c_str() + last + 1, &end, 10);
  if (*end != '\0' || c <= 0) return false;
  *pid = static_cast<pid_t>(p);
  *chid = static_cast<int>(c);
  return true;
}

// How long a connect waits for a listener whose backlog is full.
constexpr long long kConnectTimeoutMs = 5000;

// Returns a connected descriptor owned by the caller, or -1 with errno set. SOCK_SEQPACKET keeps
// message boundaries.
int ConnectPath(const std::string& path) {
  sockaddr_un addr;
  int dirfd;
  if (!MakeAddress(path, &addr, &dirfd)) return -1;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    // A listener that stopped accepting, its backlog full, would hold connect forever: the
    // send time-out bounds the wait (EAGAIN), and is cleared again for the connection's use.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // An absolute deadline makes retries after signals share one budget of 5000 ms instead of
    // starting it afresh.
    const long long deadline = now.tv_sec * 1000LL + now.tv_nsec / 1000000 + kConnectTimeoutMs;
    int rc;
    for (;;) {
      clock_gettime(CLOCK_MONOTONIC, &now);
      long long left = deadline - (now.tv_sec * 1000LL + now.tv_nsec / 1000000);
      // Also keeps a zero timeval from reaching setsockopt, where it would mean no time limit.
      if (left <= 0) {
        rc = -1;
        errno = ETIMEDOUT;
        break;
      }
      // 4321 ms left become 4 s and 321000 us.
      timeval tv{static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000 * 1000)};
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      if (rc == 0 || errno != EINTR) break;
    }
    if (rc != 0 && errno == EAGAIN) errno = ETIMEDOUT;
    if (rc == 0) {
      timeval none{};
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
    }
    if (rc != 0) {
      // close may overwrite the errno that explains the failed connect.
      int e = errno;
      close(fd);
      fd = -1;
      errno = e;
    }
  }
  if (dirfd >= 0) {
    int e = errno;
    close(dirfd);
    errno = e;
  }
  return fd;
}

// The socket stays the caller's, also on failure; the result and errno are those of bind.
int BindPath(int fd, const std::string& path) {
  sockaddr_un addr;
  int dirfd;
  if (!MakeAddress(path, &addr, &dirfd)) return -1;
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (dirfd >= 0) {
    int e = errno;
    close(dirfd);
    errno = e;
  }
  return rc;
}

}  // namespace ipc_internal

namespace {

// The run directory named by an environment (get returns a variable's value, null or empty
// when unset), and a key that changes whenever the directory does.
template <typename Get>
std::string RunDirOf(Get get, std::string* key) {
  auto set = [](const char* v) { return v && *v; };
  // The letter in the key keeps sources apart: the same "/a" means "/a" in DOVREL_RUNDIR but
  // "/a/dovrel" through XDG_RUNTIME_DIR.
  if (const char* v = get("DOVREL_RUNDIR"); set(v)) {
    *key = std::string("R") + v;
    return v;
  }
  if (const char* x = get("XDG_RUNTIME_DIR"); set(x)) {
    *key = std::string("X") + x;
    return std::string(x) + "/dovrel";
  }
  // The user id keeps users apart in the shared /tmp: uid 1000 gets "/tmp/dovrel-1000".
  std::string dir = "/tmp/dovrel-" + std::to_string(getuid());
  *key = "T" + dir;
  return dir;
}

// Unset, malformed and out-of-range values all fall back to node 0, for example "2x" or "70000".
int NodeNumberOf(const char* v) {
  if (!v || !*v) return 0;
  char* end;
  long n = strtol(v, &end, 10);
  if (*end != '\0' || n < 0 || n > 65535) return 0;
  return static_cast<int>(n);
}

// A path that does not resolve is returned as written, so it can still be compared as text.
std::string Canonical(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? std::string(real) : path;
}

}  // namespace

const char* ipc_run_dir() {
  PathState& s = State();
  std::string key;
  std::string dir = RunDirOf([](const char* name) { return getenv(name); }, &key);
  // A directory that failed its checks is tried again on the next call, since run_ok is then
  // false.
  if (key == s.run_key && s.run_ok) return s.run_dir.c_str();
  s.run_key = key;
  s.run_dir = dir;
  s.run_ok = false;
  if (!ipc_internal::MakeDirs(dir) || !CheckOwnDir(dir)) {
    // Saved because fprintf may change errno before the caller reads it.
    int e = errno;
    fprintf(stderr, "ipc: run directory %s unusable: %s\n", dir.c_str(), strerror(e));
    errno = e;
    return nullptr;
  }
  s.run_ok = true;
  return s.run_dir.c_str();
}

int ipc_node_number() { return NodeNumberOf(Env("MVRNODE")); }

bool ipc_pid_on_own_node(pid_t pid) {
  if (pid <= 0) return false;
  if (pid == getpid()) return true;  // its environment may have changed since it started
  const char* own = ipc_run_dir();
  if (!own) return false;
  // The process's environment as it was started: NUL-separated "NAME=value" entries.
  std::string path = "/proc/" + std::to_string(pid) + "/environ";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string env;
  char block[4096];
  // Files in /proc report no useful size, so the text is gathered block by block until read
  // returns nothing more.
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) env.append(block, n);
  close(fd);
  // Behaves like getenv, so RunDirOf applies the same rules to the other process. The pointer
  // leads into env and holds while env is unchanged.
  auto get = [&env](const char* name) -> const char* {
    size_t length = strlen(name);
    for (size_t at = 0; at < env.size(); at = env.find('\0', at) + 1) {
      // The '=' must follow directly, so looking for "MVRNODE" does not match "MVRNODE2=1".
      if (env.compare(at, length, name) == 0 && at + length < env.size() &&
          env[at + length] == '=')
        return env.c_str() + at + length + 1;
      // At the last entry npos + 1 would wrap to 0 and start the search over.
      if (env.find('\0', at) == std::string::npos) break;
    }
    return nullptr;
  };
  std::string key;
  std::string dir = RunDirOf(get, &key);
  // Both the number and the resolved directory must agree; resolving makes "/x/run/." equal to
  // "/x/run".
  return NodeNumberOf(get("MVRNODE")) == ipc_node_number() && Canonical(dir) == Canonical(own);
}

const char* ipc_node_name() {
  PathState& s = State();
  const char* v = Env("DOVREL_NODENAME");
  // The prefix keeps an unset variable ("U") distinct from a node named U ("NU").
  std::string key = v ? std::string("N") + v : "U";
  if (key == s.name_key) return s.node_name.c_str();
  s.name_key = key;
  if (v) {
    s.node_name = v;
  } else {
    utsname u;
    s.node_name = uname(&u) == 0 ? u.nodename : "localhost";
  }
  return s.node_name.c_str();
}

const char* ipc_qnet_dir() {
  // Called for its effect: it creates the directories and fills qnet_dir.
  if (!ipc_node_root()) return nullptr;
  return State().qnet_dir.c_str();
}

const char* ipc_node_root() {
  const char* run = ipc_run_dir();
  if (!run) return nullptr;
  PathState& s = State();
  int node = ipc_node_number();
  std::string name = ipc_node_name();
  // NUL cannot occur in the parts, so different combinations cannot join into the same key.
  std::string key = std::string(run) + '\0' + std::to_string(node) + '\0' + name;
  if (key == s.root_key) return s.node_root.c_str();
  std::string root = std::string(run) + "/node/" + std::to_string(node);
  std::string qnet = std::string(run) + "/net";
  if (!ipc_internal::MakeDirs(root + "/dev/name/local") || !ipc_internal::MakeDirs(root + "/proc") ||
      !ipc_internal::MakeDirs(qnet))
    return nullptr;
  LinkOwnNode(qnet, name, node);
  // Stored after the directories exist, so a failed attempt is repeated on the next call.
  s.root_key = key;
  s.node_root = root;
  s.qnet_dir = qnet;
  return s.node_root.c_str();
}

// Returns the length without the NUL, or -1 with errno set and out unwritten.
int ipc_real_path(const char* path, char* out, size_t size) {
  if (!path || !out) {
    errno = EINVAL;
    return -1;
  }
  std::string real;
  auto starts = [&](const char* prefix) {
    size_t n = strlen(prefix);
    // The prefix must end at a component boundary, so "/network" is not taken for "/net".
    return strncmp(path, prefix, n) == 0 && (path[n] == '\0' || path[n] == '/');
  };
  if (starts("/net")) {
    const char* qnet = ipc_qnet_dir();
    if (!qnet) return -1;
    // Skips the four characters of "/net". In "/net/beta/dev" the link "beta" then leads into that
    // node's root.
    real = std::string(qnet) + (path + 4);
  } else if (starts("/dev/name")) {
    const char* root = ipc_node_root();
    if (!root) return -1;
    real = std::string(root) + path;
  } else {
    real = path;
  }
  if (real.size() >= size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  memcpy(out, real.c_str(), real.size() + 1);
  return static_cast<int>(real.size());
}

int netmgr_strtond(const char* path, char** end) {
  if (!path || strncmp(path, "/net/", 5) != 0 || path[5] == '\0' || path[5] == '/') {
    errno = EINVAL;
    return -1;
  }
  const char* name = path + 5;
  const char* stop = strchr(name, '/');
  if (!stop) stop = name + strlen(name);
  std::string node_name(name, stop - name);
  const char* qnet = ipc_qnet_dir();
  if (!qnet) return -1;
  // The number comes from the link's target, so a node's name need not contain it.
  int node = NodeOfLink(std::string(qnet) + "/" + node_name);
  if (node < 0) {
    errno = ENOENT;
    return -1;
  }
  if (end) *end = const_cast<char*>(stop);
  // Has to precede the test for 0: when the own node is numbered 0, its link gives 0 and is valid.
  if (node == ipc_node_number()) return static_cast<int>(ND_LOCAL_NODE);
  if (node == 0) {
    // Node number 0 is reserved for the own node; another node numbered 0 cannot be named.
    errno = EINVAL;
    return -1;
  }
  return node;
}

// Converts local_nd, a number as this node uses it, into the number that remote_nd would use for
// the same node.
int netmgr_remote_nd(int remote_nd, int local_nd) {
  int own = ipc_node_number();
  if (remote_nd == 0 || remote_nd == own) return local_nd;
  if (ipc_internal::NodeRootOf(remote_nd).empty()) {
    errno = EHOSTDOWN;
    return -1;
  }
  // From node 1, asking how node 2 sees node 0 (ourselves) gives 1.
  if (local_nd == 0) return own;
  // A node sees itself as 0.
  return local_nd == remote_nd ? 0 : local_nd;
}

int netmgr_ndtostr(unsigned, int nd, char* buf, size_t maxbuf) {
  const char* qnet = ipc_qnet_dir();
  if (!qnet || !buf) return -1;
  int node = nd == 0 ? ipc_node_number() : nd;
  std::string found;
  // The own name is known without searching the links; for other nodes the first link with the
  // wanted number is taken.
  if (nd == 0) {
    found = ipc_node_name();
  } else if (DIR* d = opendir(qnet)) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      if (NodeOfLink(std::string(qnet) + "/" + e->d_name) == node) {
        found = e->d_name;
        break;
      }
    }
    closedir(d);
  }
  if (found.empty()) {
    errno = ENOENT;
    return -1;
  }
  std::string result = "/net/" + found;
  if (result.size() >= maxbuf) {
    errno = ENAMETOOLONG;
    return -1;
  }
  memcpy(buf, result.c_str(), result.size() + 1);
  return static_cast<int>(result.size());
}
