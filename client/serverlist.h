// Server list, location and attachment: the servers of SRVRLIST with their one or two node
// slots (a QNX-style node or a TCP host), the state of each slot, the attachment of the process
// to its server, the registered-name helpers and the node helpers.
//
// SRVRLIST: tokens split at "," and "]". A name token starts a server entry; behind it up to two
// slots: "[<node>" then the node path "/net/<node name>", or "@" / "@[<node>" then a host name.
// Example: "S1,[1]/net/alpha,[2]/net/beta,S2,@[3]plant3".
#pragma once

#include <cstdint>

struct UpdmRecNode;  // watched records of the update-manager client

constexpr int SERVER_NAME_MAX = 12;        // longer server names are refused (text 28008)
constexpr int NODE_PATH_MAX = 1024;
// A TCP host name (or dotted address) is kept whole: cut, "192.168.1.101" would name another
// host, and a longer name none. Any name the resolver takes fits.
constexpr int HOST_NAME_MAX_LENGTH = 255;

constexpr int SLOT_KIND_OWN = 0;           // own node (also a TCP slot naming the own host)
constexpr int SLOT_KIND_REMOTE = 1;        // another QNX-style node under /net
constexpr int SLOT_KIND_TCP = 0x80;        // TCP host: the request goes through Zarnd

constexpr int SLOT_STATE_ACTIVE = 1;
constexpr int SLOT_STATE_STANDBY = 0;
constexpr int SLOT_STATE_UNKNOWN = -1;

struct ServerSlot {
  char path[NODE_PATH_MAX + 1];   // node path; empty for a TCP slot
  int nd;                         // node descriptor: -1 unknown, 0 own node reached as TCP slot
  int node;                       // node number
  int state;                      // SLOT_STATE_*
  int kind;                       // SLOT_KIND_*
  int connection;                 // connection id or TCP socket; -1 none
  unsigned closes;                // connections closed on the slot so far: a later connection
                                  // may get the id of a closed one
  char host[HOST_NAME_MAX_LENGTH + 1]; // TCP host name, whole
};

struct ServerListEntry {
  char name[SERVER_NAME_MAX + 1];
  ServerSlot slot[2];
  int current;                    // index of the slot requests go to, -1 none
  int slotCount;                  // 0, 1 or 2
  std::uint32_t lastRescan;       // seconds; 0 before the first rescan
  // Update-manager list of watched records.
  UpdmRecNode* updmFirst;
  UpdmRecNode* updmLast;
  int updmCount;
  std::uint16_t* updmIndexBuf;
  std::uint16_t reread;           // set after a rescan; cleared once the records are re-read
  // The record set as last asked (UpdmRecordSetGeneration): the server's time of its last
  // structure change, the steady time in ms at which that time was first seen, whether it
  // has stood since long enough, the generation given, and the wall clock less the steady
  // one (ms) at that answer.
  std::uint32_t structureTime;
  std::uint64_t structureSeen;
  bool structureSettled;
  std::uint32_t recordSetGeneration;
  std::int64_t structureClockOffset;
  ServerListEntry* next;
};

// ---- Process-wide state (owned by serverlist.cpp) -------------------------------------------

extern ServerListEntry* _GstServerList;          // list head (reverse order of SRVRLIST)
extern char _GszDefServer[SERVER_NAME_MAX + 1];  // default server from SRVRNAME
extern char _GszServerName[SERVER_NAME_MAX + 1]; // server attached to
// The server and group a suite program currently works on (set by the program; the start-up
// sets the server to the default one).
constexpr int GROUP_NAME_MAX = 80;
extern char GszServer[SERVER_NAME_MAX + 1];
extern char GszGroup[GROUP_NAME_MAX + 1];
extern int _GnMyNid;                             // own node number once attached
extern int GnPrime;                              // node of the active slot (ServerNodesPlease)
extern int GnBackup;                             // node of the standby slot (ServerNodesPlease)

// ---- List and slots --------------------------------------------------------------------------

// Parses SRVRLIST once; later calls return the same list. NULL (and text 28006 in the system
// error log) while SRVRLIST is unset. A server name longer than SERVER_NAME_MAX is left out of
// the list with its slots, and text 28008 naming it goes to the system error log.
ServerListEntry* BuildZozodizServerList();
// Entry of that server name, building the list first; NULL for NULL/empty or unknown names.
ServerListEntry* LocateServer(const char* name);
// Connects and asks every slot of the named entry (every entry for NULL) for its state. keep 0
// closes new connections to other nodes after asking. The entry (or the head); NULL if unknown.
ServerListEntry* UpdateServerList(const char* name, int keep);
// State request 23 over the entry's current slot: 1 active, 0 standby, -1 failure.
int CheckServerActive(const char* name, int connection);
// Refreshes the entry and chooses a slot: flag != 0 and mode -1 the active slot, mode 0 the
// own-node slot, mode 1 a slot on another node; flag 0 the standby slot. NULL when none.
ServerListEntry* QueryServer(const char* name, int flag, int mode);
// Refreshes the entry and sets GnPrime and GnBackup.
ServerListEntry* ServerNodesPlease(const char* name);
// Attaches the process to the active slot; its connection, 0 when none is active.
int SetPrimeServer(const char* name);
// Connection of the active slot without changing the attachment; 0 when none.
int GetPrimeServerPID(const char* name);
// Node number of the active slot, 0 when none.
int ServerNode(const char* name);
// Connection of the active slot, -1 when none.
int ServerPid(const char* name);
// State of the attached server (its own-node slot, else its active slot); -1 on failure.
int MyServerState();
// Hand-over request (23 with byte 16 = 1) to the active slot; the reply's state or -1.
int SetActiveToStandby(const char* name);
// Connection to the active (which 1) or standby (which 0) slot into *connection, made anew for
// the caller when the slot is unconnected; -1 when that fails, 0 when no slot matches. Nothing
// is done when *connection is non-zero, name is NULL or which is neither 0 nor 1.
int AttachServer(int* connection, const char* name, int which);
// Builds the list and probes the named entry (every entry for NULL) with keep 0.
ServerListEntry* BuildServerList(const char* name);
// Menu string of all servers: "name;" each, "name^~;" when no slot's state is known. Caller
// frees it (free). NULL without a list.
char* ServerMenu();
// Node numbers of the (at most two) slots of a server, straight from SRVRLIST; how many.
int GetZozodizServerNodeList(int nodes[2], const char* name);

// ---- Attachment ------------------------------------------------------------------------------

// Attaches to the server of SRVRNAME (exit -1 with text 28005 when unset); the record buffer,
// or NULL (also, with text 28008, for a name longer than SERVER_NAME_MAX). Photon programs
// pass 64000.
void* DefaultServerAttach(unsigned size);
// As DefaultServerAttach, but a server with a slot on this node is attached there only: when
// that server does not answer, NULL, and _GnServerPid is -1, so that CheckServerActive answers
// -1 and does not ask the server of the other node. Only _GnServerPid is dropped: a record
// request made then still goes to the server the list made current, which may be the other
// node's. For programs that wait on their own node's server with state requests only. A
// server without a slot on this node is attached as DefaultServerAttach does.
void* OwnServerAttach(unsigned size);
// Attaches to the named server (the default server for NULL); the record buffer, or NULL. A
// name longer than SERVER_NAME_MAX is refused with text 28008; so is a default name, which
// then leaves no default server.
void* ClientServerAttach(unsigned size, const char* name);

// ---- Registered names and nodes --------------------------------------------------------------

struct name_attach_t;
// Registers name; with flag also the "<pid>:<chid>" entry beside it for other nodes.
name_attach_t* qnx6_name_attach(int flag, const char* name);
// Connection to a registered name on the own node (empty path) or another node; -1 on failure.
int qnx6_name_locate(const char* nodePath, const char* name);
// Closes a connection from qnx6_name_locate.
int qnx6_vc_detach(int connection);
// Reads a registry directory: 1 when name exists (-1 when the directory cannot be opened, else
// 0); *pid and *chid from its "<pid>:<chid>" entry (the last one read), else 0.
int name2pid(const char* directory, const char* name, int* pid, int* chid);
// Entry count of /net (opened once); Qnet counts as present above 1.
int is_qnet();
int reread_net_dir();
// Whether /net lists the node of a node path "/net/<name>".
int node_exists(const char* nodePath);
// 1 for node 0 or the own node, else whether Qnet is present and the node answers.
int IsNodeUp(int nd, int node);
// 1 when a node path is not the own one ("/net/<own node name>").
int IsItRemoteName(const char* nodePath);
// Whether a node number is not the own one.
int IsItRemote(int node);
// Process id of the server registered on this node, 0 when not running.
int IsLocalServerRunning(const char* server);
// 1 when the server is registered on the node of nodePath (Qnet present, node listed).
int IsRemoteServerRunning(const char* nodePath, const char* server);
// Own host name (gethostname), whole.
const char* ZarnOwnHostName();

// ---- Tests -----------------------------------------------------------------------------------

// Closes every connection, frees the list and resets the attachment state, so that SRVRLIST
// and SRVRNAME are read again. The update-manager lists of its entries go with it (as
// UpdmFreeRecList(nullptr) frees them, each node's userData too, unsubscribing nothing): a
// node a program kept from before is freed, and the program must not use it again.
void ZarnServerListReset();
