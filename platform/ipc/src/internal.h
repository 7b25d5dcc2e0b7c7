// Helpers shared by the messaging layer's source files.
#pragma once

#include <string>
#include <sys/types.h>

namespace ipc_internal {

// Creates directory path and its missing parents with mode 0700; true when it exists after.
bool MakeDirs(const std::string& path);
// Root directory of node descriptor nd (0: own node); "" with errno when unknown.
std::string NodeRootOf(int nd);
// Socket file of channel chid of process pid below a node root.
std::string ChannelPath(const std::string& node_root, pid_t pid, int chid);
// Parses "<...>/proc/<pid>/<chid>" (a channel path, e.g. a registry link's target).
bool ParseChannelPath(const std::string& path, pid_t* pid, int* chid);
// A connected SOCK_SEQPACKET socket to the socket file at path (symlinks followed), or -1.
int ConnectPath(const std::string& path);
// Binds fd to path, which must not exist; 0 or -1.
int BindPath(int fd, const std::string& path);
// A self connection: a connection of this process to its own channel chid; coid or -1.
int ConnectSelf(int chid);
// Whether chid is a live channel of this process.
bool OwnChannel(int chid);
// Takes a connected socket to a channel as a new client connection; returns coid (the fd is
// owned by the table afterwards) or -1 (the fd is closed).
int AdoptConnection(int fd);

}  // namespace ipc_internal
