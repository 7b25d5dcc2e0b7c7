// Registered names, the /net directory and the node helpers.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/paths.h"
#include "client/serverlist.h"
#include "client/src/netdir.h"
#include "platform/ipc/ipc.h"
#include "platform/proc/proc.h"

namespace {

// One stream shared by is_qnet and node_exists: each reads it from the start through NetDir, so a
// scan must end before another begins.
DIR* gNetDir;            // /net, opened once and rewound for each look-up
char gOwnHost[HOST_NAME_MAX_LENGTH + 1];
bool gOwnHostKnown;

// The real directory behind a path of the emulated name space ("/net/...", "/dev/name/...").
std::string RealPath(const std::string& path) {
  // When the path cannot be mapped, it is used as given.
  char real[4096];
  if (ipc_real_path(path.c_str(), real, sizeof real) < 0) return path;
  return real;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(RealPath(path).c_str(), &st) == 0;
}

DIR* NetDir() {
  if (!gNetDir) {
    const char* dir = ipc_qnet_dir();
    if (dir) gNetDir = opendir(dir);
  } else {
    // Rewinding also makes the stream reflect the directory as it is now, so nodes that came or
    // went since the last scan are seen.
    rewinddir(gNetDir);
  }
  return gNetDir;
}

// Node name of a node path "/net/<name>[/...]".
std::string NodeNameOf(const char* nodePath) {
  if (!nodePath || std::strncmp(nodePath, "/net/", 5) != 0) return "";
  std::string name = nodePath + 5;
  std::size_t slash = name.find('/');
  return slash == std::string::npos ? name : name.substr(0, slash);
}

std::string OwnNodePath() { return std::string("/net/") + ZarnOwnNodeName(); }

}  // namespace

const char* ZarnOwnNodeName() {
  const char* name = ipc_node_name();
  return name ? name : "";
}

const char* ZarnOwnHostName() {
  if (!gOwnHostKnown) {
    char host[HOST_NAME_MAX_LENGTH + 1] = {};
    // The length leaves out the last zeroed byte, so a host name cut short still ends in a
    // terminator.
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    std::snprintf(gOwnHost, sizeof gOwnHost, "%s", host);
    gOwnHostKnown = true;
  }
  return gOwnHost;
}

void ZarnNetDirReset() {
  if (gNetDir) closedir(gNetDir);
  gNetDir = nullptr;
  gOwnHostKnown = false;
}

// The result is a count of entries, not a yes or no: callers here test for more than 1, since a
// single entry gives no other node to reach.
int is_qnet() {
  DIR* dir = NetDir();
  if (!dir) return 0;
  int count = 0;
  while (dirent* entry = readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++count;
  return count;
}

// Unlike the rewind in NetDir, closing first makes ipc_qnet_dir be asked again, so a changed
// directory location is picked up.
int reread_net_dir() {
  if (gNetDir) closedir(gNetDir);
  gNetDir = nullptr;
  return is_qnet();
}

int node_exists(const char* nodePath) {
  std::string name = NodeNameOf(nodePath);
  DIR* dir = name.empty() ? nullptr : NetDir();
  if (!dir) return 0;
  while (dirent* entry = readdir(dir))
    if (name == entry->d_name) return 1;
  return 0;
}

int IsNodeUp(int nd, int node) {
  if (node == 0 || node == getnid()) return 1;
  return is_qnet() > 1 && netmgr_remote_nd(nd, 0) != -1 ? 1 : 0;
}

// The whole string is compared, so a longer path below the own node, or null, counts as remote.
// While the own node name is empty, nothing does.
int IsItRemoteName(const char* nodePath) {
  if (!*ZarnOwnNodeName()) return 0;
  return OwnNodePath() != (nodePath ? nodePath : "") ? 1 : 0;
}

int IsItRemote(int node) { return node != getnid() ? 1 : 0; }

// Returns -1 when the directory cannot be opened, 1 when the name was seen and 0 when it was not.
// Even with 0, pid and chid may hold another name's entry, so callers must check for the name too.
int name2pid(const char* directory, const char* name, int* pid, int* chid) {
  int foundPid = 0, foundChid = 0;
  DIR* dir = opendir(RealPath(directory ? directory : "").c_str());
  if (!dir) {
    if (pid) *pid = 0;
    if (chid) *chid = 0;
    return -1;
  }
  // The name's own process: with several names in the directory (two servers on one node)
  // the "<pid>:<chid>" entry is the one of that process, not whichever is read last.
  pid_t owner = 0;
  int ownerChid = 0;
  if (name && *name) name_owner((std::string(directory ? directory : "") + "/" + name).c_str(),
                                &owner, &ownerChid);
  int found = 0;
  bool own = false;
  while (dirent* entry = readdir(dir)) {
    const char* d = entry->d_name;
    if (name && std::strcmp(d, name) == 0) found = 1;
    // "<pid>:<chid>" entries: the name's own, else the last one read.
    const char* colon = std::strchr(d, ':');
    // With owner 120 and entries "120:1" then "345:2", the first sets own and the second is
    // skipped, giving 120 and 1. With owner 0, own stays false and the last entry wins.
    if (d[0] >= '1' && d[0] <= '9' && colon && !own) {
      foundPid = std::atoi(d);
      foundChid = std::atoi(colon + 1);
      own = owner > 0 && foundPid == owner;
    }
  }
  closedir(dir);
  if (pid) *pid = foundPid;
  if (chid) *chid = foundChid;
  return found;
}

name_attach_t* qnx6_name_attach(int flag, const char* name) {
  name_attach_t* first = name_attach(nullptr, name, 0);
  if (!first || !flag) return first;
  std::string directory = name;
  std::size_t slash = directory.rfind('/');
  // The slash is kept so that the entry lands beside the name: "MRTDBS/main" with pid 345 and
  // channel 2 gives "MRTDBS/345:2", the form name2pid parses.
  directory = slash == std::string::npos ? "" : directory.substr(0, slash + 1);
  char entry[512];
  std::snprintf(entry, sizeof entry, "%s%d:%d", directory.c_str(), static_cast<int>(getpid()),
                first->chid);
  name_attach_t* second = name_attach(nullptr, entry, 0);
  if (!second) {
    // The name is withdrawn too, so a failed call does not leave it registered without its entry.
    name_detach(first, 0);
    return nullptr;
  }
  // Only the entry is wanted: clients of other nodes connect to the first channel.
  ChannelDestroy(second->chid);
  return first;
}

int qnx6_name_locate(const char* nodePath, const char* name) {
  if (!*ZarnOwnNodeName() || !name) return -1;
  if (!nodePath || !*nodePath || OwnNodePath() == nodePath) return name_open(name, 0);
  if (is_qnet() <= 1 || !node_exists(nodePath)) return -1;
  std::string full = std::string(nodePath) + "/dev/name/local/" + name;
  // The name may hold slashes itself, so the split is made on the full path: "MRTDBS/main" is
  // looked up as "main" inside ".../local/MRTDBS", where its pid entry lies.
  std::size_t slash = full.rfind('/');
  std::string directory = full.substr(0, slash);
  std::string leaf = full.substr(slash + 1);
  int pid = 0, chid = 0;
  if (name2pid(directory.c_str(), leaf.c_str(), &pid, &chid) != 1 || pid == 0 || chid == 0)
    return -1;
  int nd = netmgr_strtond(nodePath, nullptr);
  if (nd == -1) return -1;
  return ConnectAttach(static_cast<uint32_t>(nd), pid, chid, _NTO_SIDE_CHANNEL, 0);
}

int qnx6_vc_detach(int connection) { return name_close(connection); }

int IsLocalServerRunning(const char* server) {
  if (!server) return 0;
  // Checked first because name2pid would report some other server's pid from the same directory
  // when this name is absent.
  if (!Exists(std::string("/dev/name/local/MRTDBS/") + server)) return 0;
  int pid = 0, chid = 0;
  name2pid("/dev/name/local/MRTDBS", server, &pid, &chid);
  // An entry left by a server that died is not a running server.
  return pid > 0 && proc_alive(pid) ? pid : 0;
}

// Goes by the registered name alone: unlike the local check, it does not ask whether the process
// is alive, and it returns 1 rather than a pid.
int IsRemoteServerRunning(const char* nodePath, const char* server) {
  if (!nodePath || !server) return 0;
  if (is_qnet() <= 1 || !node_exists(nodePath)) return 0;
  return Exists(std::string(nodePath) + "/dev/name/local/MRTDBS/" + server) ? 1 : 0;
}
