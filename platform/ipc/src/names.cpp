// Registered names: a link <node root>/dev/name/local/<name> -> the channel's socket file
// <node root>/proc/<pid>/<chid>. A link whose owner is gone (dead process, connection refused)
// is stale: it counts as absent and is replaced.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/ipc/ipc.h"
#include "platform/ipc/src/internal.h"

namespace {

struct NameEntry : name_attach_t {
  std::string link;    // registry path
  std::string target;  // channel socket path it points at
  pid_t owner = 0;
};

std::vector<NameEntry*>& Registered() {
  static auto* names = new std::vector<NameEntry*>;  // never destroyed: used from atexit
  return *names;
}

std::string ReadLink(const std::string& path) {
  char buf[PATH_MAX];
  ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, n) : std::string();
}

// Removes the link only while it still points at our channel (not at a later owner's).
void RemoveLink(const NameEntry& e) {
  if (ReadLink(e.link) == e.target) unlink(e.link.c_str());
}

void RemoveAtExit() {
  for (NameEntry* e : Registered())
    if (e->owner == getpid()) RemoveLink(*e);
}

bool PidGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Whether a registry entry is stale: its owner process is gone, or its socket refuses.
bool Stale(const std::string& link) {
  std::string target = ReadLink(link);
  pid_t pid;
  int chid;
  if (!target.empty() && ipc_internal::ParseChannelPath(target, &pid, &chid) && PidGone(pid))
    return true;
  int fd = ipc_internal::ConnectPath(link);
  if (fd >= 0) {
    close(fd);
    return false;
  }
  return errno == ECONNREFUSED || errno == ENOENT;
}

// Entries of one registry directory left by processes that are gone (killed servers leave
// their names and "<pid>:<chid>" entries behind).
void SweepDeadEntries(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string link = dir + "/" + e->d_name;
    std::string target = ReadLink(link);
    pid_t pid;
    int chid;
    if (!target.empty() && ipc_internal::ParseChannelPath(target, &pid, &chid) && PidGone(pid))
      unlink(link.c_str());
  }
  closedir(d);
}

// A registered name: relative, no empty, "." or ".." parts.
bool ValidName(const char* name) {
  if (!name || !*name || *name == '/') return false;
  std::string n = name;
  if (n.size() > 255 || n.back() == '/') return false;
  size_t start = 0;
  while (start <= n.size()) {
    size_t slash = n.find('/', start);
    if (slash == std::string::npos) slash = n.size();
    std::string part = n.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = slash + 1;
  }
  return true;
}

std::string RegistryPath(const char* name) {
  const char* root = ipc_node_root();
  if (!root) return "";
  return std::string(root) + "/dev/name/local/" + name;
}

}  // namespace

int name_owner(const char* path, pid_t* pid, int* chid) {
  char real[PATH_MAX];
  if (!path || ipc_real_path(path, real, sizeof real) < 0) return -1;
  pid_t p = 0;
  int c = 0;
  std::string target = ReadLink(real);
  if (target.empty() || !ipc_internal::ParseChannelPath(target, &p, &c)) return -1;
  if (pid) *pid = p;
  if (chid) *chid = c;
  return 0;
}

name_attach_t* name_attach(void*, const char* path, unsigned) {
  if (!ValidName(path)) {
    errno = EINVAL;
    return nullptr;
  }
  std::string link = RegistryPath(path);
  if (link.empty()) return nullptr;
  std::string dir = link.substr(0, link.rfind('/'));
  if (!ipc_internal::MakeDirs(dir)) return nullptr;
  int chid = ChannelCreate(_NTO_CHF_DISCONNECT | _NTO_CHF_UNBLOCK);
  if (chid < 0) return nullptr;
  std::string target = ipc_internal::ChannelPath(ipc_node_root(), getpid(), chid);
  SweepDeadEntries(dir);
  bool done = false;
  for (int attempt = 0; attempt < 3 && !done; ++attempt) {
    if (symlink(target.c_str(), link.c_str()) == 0) {
      done = true;
    } else if (errno != EEXIST || !Stale(link)) {
      break;
    } else {
      // Replace the stale entry in one step, so that a racing registrant sees old or new.
      std::string tmp = link + ".new" + std::to_string(getpid());
      unlink(tmp.c_str());
      if (symlink(target.c_str(), tmp.c_str()) == 0 && rename(tmp.c_str(), link.c_str()) == 0)
        done = true;
      else
        unlink(tmp.c_str());
    }
  }
  if (!done) {
    int e = errno == EEXIST || errno == 0 ? EEXIST : errno;
    ChannelDestroy(chid);
    errno = e;
    return nullptr;
  }
  auto* entry = new NameEntry;
  entry->dpp = nullptr;
  entry->chid = chid;
  entry->mntid = 0;
  entry->link = link;
  entry->target = target;
  entry->owner = getpid();
  static bool at_exit = false;
  if (!at_exit) {
    at_exit = true;
    atexit(RemoveAtExit);
  }
  Registered().push_back(entry);
  return entry;
}

int name_detach(name_attach_t* attach, unsigned) {
  auto& names = Registered();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] != attach) continue;
    NameEntry* e = names[i];
    names.erase(names.begin() + static_cast<long>(i));
    RemoveLink(*e);
    if (ipc_internal::OwnChannel(e->chid)) ChannelDestroy(e->chid);
    delete e;
    return 0;
  }
  errno = EINVAL;
  return -1;
}

int name_open(const char* name, int) {
  if (!ValidName(name)) {
    errno = EINVAL;
    return -1;
  }
  std::string link = RegistryPath(name);
  if (link.empty()) return -1;
  // A name of this very process: the connection goes straight into the own channel.
  pid_t pid;
  int chid;
  if (ipc_internal::ParseChannelPath(ReadLink(link), &pid, &chid) && pid == getpid() &&
      ipc_internal::OwnChannel(chid))
    return ipc_internal::ConnectSelf(chid);
  int fd = ipc_internal::ConnectPath(link);
  if (fd < 0) {
    errno = ENOENT;
    return -1;
  }
  return ipc_internal::AdoptConnection(fd);
}

int name_close(int coid) { return ConnectDetach(coid); }

int name_count_live(const char* part) {
  const char* run = ipc_run_dir();
  if (!run || !part) return 0;
  std::string nodes = std::string(run) + "/node";
  DIR* d = opendir(nodes.c_str());
  if (!d) return 0;
  int count = 0;
  while (dirent* n = readdir(d)) {
    if (n->d_name[0] == '.') continue;
    std::string dir = nodes + "/" + n->d_name + "/dev/name/local";
    DIR* r = opendir(dir.c_str());
    if (!r) continue;
    while (dirent* e = readdir(r)) {
      if (e->d_name[0] == '.' || !strstr(e->d_name, part)) continue;
      std::string target = ReadLink(dir + "/" + e->d_name);
      pid_t pid;
      int chid;
      if (!target.empty() && ipc_internal::ParseChannelPath(target, &pid, &chid) && !PidGone(pid))
        ++count;
    }
    closedir(r);
  }
  closedir(d);
  return count;
}

int name_owners_under(const char* dir, pid_t* pids, int max) {
  if (!ValidName(dir)) return 0;
  const std::string path = RegistryPath(dir);
  if (path.empty()) return 0;
  DIR* d = opendir(path.c_str());
  if (!d) return 0;
  int found = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string link = path + "/" + e->d_name;
    pid_t pid;
    int chid;
    if (!ipc_internal::ParseChannelPath(ReadLink(link), &pid, &chid) || Stale(link)) continue;
    if (found < max && pids) pids[found] = pid;
    ++found;
  }
  closedir(d);
  return found;
}
