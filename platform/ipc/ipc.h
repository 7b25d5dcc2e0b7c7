// Native message passing for the suite: channels, connections, send/receive/reply, pulses,
// timers that raise pulses, registered names and node paths. The calls keep the names and
// meanings the programs are written with; everything below them is private to this layer.
//
// Single-threaded per process. A peer that has gone is an error, never a hang.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// ---- Constants -------------------------------------------------------------------------------

constexpr size_t IPC_MAX_MESSAGE = 64512;          // largest message or reply, in bytes

constexpr unsigned _NTO_CHF_DISCONNECT = 0x0004;   // ChannelCreate: raise disconnect pulses
constexpr unsigned _NTO_CHF_COID_DISCONNECT = 0x0040;  // accepted, no effect
constexpr unsigned _NTO_CHF_UNBLOCK = 0x0002;      // accepted, no effect
constexpr unsigned _NTO_SIDE_CHANNEL = 0x40000000; // ConnectAttach index: always pass this
constexpr uint32_t ND_LOCAL_NODE = 0;              // node descriptor of the own node

constexpr int _PULSE_TYPE = 0;                     // _pulse::type of every pulse
constexpr int _PULSE_SUBTYPE = 0;
constexpr int _PULSE_CODE_COIDDEATH = -35;         // reserved (as unsigned byte: 221)
// A client connection that had sent a message or pulse closed or died (223); value = scoid.
// Raised on channels made with _NTO_CHF_DISCONNECT (name_attach's channels have it).
constexpr int _PULSE_CODE_DISCONNECT = -33;
constexpr int _PULSE_CODE_MINAVAIL = 0;            // first code free for programs
constexpr int _PULSE_CODE_MAXAVAIL = 127;          // last code free for programs

constexpr unsigned NAME_FLAG_ATTACH_GLOBAL = 0x0002;  // accepted, no effect

// ---- Structures ------------------------------------------------------------------------------

// What MsgReceive tells about a message or pulse.
struct _msg_info {
  uint32_t nd;         // sender's node descriptor: 0 own node, else its node number
  uint32_t srcnd;      // same as nd
  pid_t pid;           // sender's process id (from the socket credentials)
  int32_t tid;         // always 1
  int32_t chid;        // channel it arrived on
  int32_t scoid;       // server connection id: equals the receive id, and the disconnect value
  int32_t coid;        // the sender's connection id in its own process
  int32_t msglen;      // bytes copied into the receive buffer
  int32_t srcmsglen;   // full length the sender sent (read the rest with MsgRead)
  int32_t dstmsglen;   // reply maximum of the sender
  int16_t priority;
  int16_t flags;
  uint32_t reserved;
};

union _pulse_value {
  int32_t sival_int;
};

// A pulse as MsgReceive stores it into the receive buffer (return value 0): 16 bytes.
struct _pulse {
  uint16_t type;       // _PULSE_TYPE
  uint16_t subtype;    // _PULSE_SUBTYPE
  int8_t code;         // the pulse code (negative codes are the layer's own)
  uint8_t zero[3];
  _pulse_value value;  // the pulse value; the connection id for a disconnect pulse
  int32_t scoid;       // connection the pulse came on (the dead one for a disconnect)
};
static_assert(sizeof(_pulse) == 16, "pulse layout");
static_assert(offsetof(_pulse, code) == 4 && offsetof(_pulse, value) == 8 &&
              offsetof(_pulse, scoid) == 12, "pulse layout");

// A registered name: chid is the channel its clients reach.
struct name_attach_t {
  void* dpp;           // unused, NULL
  int chid;
  int mntid;           // unused, 0
};

// ---- Channels and connections ----------------------------------------------------------------

// New channel of this process (flags _NTO_CHF_*); returns its chid (> 0) or -1 with errno.
int ChannelCreate(unsigned flags);
// Closes a channel, its client connections and its timers' delivery; 0 or -1 (EINVAL).
int ChannelDestroy(int chid);
// A descriptor that polls readable when a receive on chid would not block (for select/GUI loops).
int ChannelFd(int chid);

// Connection to channel chid of process pid on node nd (0 own node); pid 0 or the own pid with
// an own chid connects to the own channel (for timer and self pulses). Returns coid (> 0) or -1.
int ConnectAttach(uint32_t nd, pid_t pid, int chid, unsigned index, int flags);
// Closes a connection (a client coid, or a server connection id from a disconnect pulse).
int ConnectDetach(int coid);

// ---- Messages --------------------------------------------------------------------------------

// Sends a message and waits for the reply; returns the reply status or -1 with errno (EBADF no
// such connection, ESRCH the server is gone, EMSGSIZE too long, or the server's MsgError errno).
// The reply is cut to rbytes. Signals do not cut the wait short: MsgSendTimeout bounds it.
long MsgSend(int coid, const void* smsg, size_t sbytes, void* rmsg, size_t rbytes);
// MsgSend that gives up after timeout_ms (-1 with ETIMEDOUT); a late reply is discarded.
long MsgSendTimeout(int coid, const void* smsg, size_t sbytes, void* rmsg, size_t rbytes,
                    int timeout_ms);
// MsgSend of smsg with the sender's next message queued right behind it: the two travel
// together, and once the server has replied to smsg the next message its channel receives is
// next, before any other message or pulse. For a task that hands in a result and at once waits
// for its next job (a reader that answers and announces itself ready again), so that no one can
// find it away in between. Waits for smsg's reply (into rmsg; its status into *first when given),
// then for next's (into nreply); returns next's reply status (MsgSendReplyLength: its length),
// or -1 with errno as MsgSend (when smsg's send fails, next's reply is not waited for). Both
// messages are sent before any reply is written: rmsg and nreply may be smsg's buffer. A plain
// reply to smsg (status 0 or more) reaches the sender together with next's reply, so that it is
// woken once for both; an error or a negative status reaches it at once.
long MsgSendThen(int coid, const void* smsg, size_t sbytes, void* rmsg, size_t rbytes,
                 const void* next, size_t nbytes, void* nreply, size_t nrbytes, long* first);
// Full length of the last reply MsgSend received in this process (before cutting to rbytes).
size_t MsgSendReplyLength();
// Sends a pulse (code, value) without waiting; 0 or -1 with errno. priority is ignored.
int MsgSendPulse(int coid, int priority, int code, int value);

// Waits for a message or pulse on chid: > 0 receive id of a message, 0 a pulse (a _pulse is
// stored in msg), -1 with errno (EINTR, EINVAL). info may be NULL.
int MsgReceive(int chid, void* msg, size_t bytes, struct _msg_info* info);
// MsgReceive waiting at most timeout_ms (0: poll); -1 with ETIMEDOUT when nothing came.
int MsgReceiveTimeout(int chid, void* msg, size_t bytes, struct _msg_info* info, int timeout_ms);
// Reads bytes of the received message from offset, beyond the receive buffer too, until it is
// replied to (a message that fitted the buffer: until the next receive on the channel); returns
// the bytes copied or -1 (ESRCH no such message).
ssize_t MsgRead(int rcvid, void* msg, size_t bytes, size_t offset);
// Info of the message pending under rcvid; 0 or -1 (ESRCH).
int MsgInfo(int rcvid, struct _msg_info* info);
// Replies to the message under rcvid (now or later): the sender's MsgSend returns status with
// these bytes. 0, or -1 with ESRCH when the sender is gone or nothing awaits a reply.
int MsgReply(int rcvid, long status, const void* msg, size_t bytes);
// Fails the sender's MsgSend with errno err; 0 or -1 as MsgReply.
int MsgError(int rcvid, int err);

// ---- Registered names ------------------------------------------------------------------------

// Registers path (e.g. "MRTDBS/S1") on the own node with a new channel; a stale entry (owner
// gone) is replaced, a live one fails with EEXIST. Returns the attachment or NULL with errno.
name_attach_t* name_attach(void* dpp, const char* path, unsigned flags);
// Removes the name and destroys its channel (if not destroyed already); 0 or -1.
int name_detach(name_attach_t* attach, unsigned flags);
// Connection to a name registered on the own node; coid (> 0) or -1 (ENOENT).
int name_open(const char* name, int flags);
// Closes a connection from name_open.
int name_close(int coid);
// The process and channel behind the registry entry at path (an emulated path of any node's
// registry, "/net/<name>/dev/name/local/..." or "/dev/name/local/..."): 0, or -1 when path is
// no registry entry. Several names in one registry directory are told apart by it.
int name_owner(const char* path, pid_t* pid, int* chid);
// Names registered on any node of the run directory whose owner still runs and whose name
// (the part under the node's registry) contains part; how many. Names below a sub-directory
// of the registry are not counted.
int name_count_live(const char* part);
// The owners of the names registered on the own node directly under the registry directory dir
// (e.g. "DIR" for "DIR/<name>") that still hold them (stale entries left by ended processes
// are not counted); stores at most max pids, returns how many were found.
int name_owners_under(const char* dir, pid_t* pids, int max);

// ---- Timers that raise pulses ----------------------------------------------------------------

// A timer that sends pulse (code, value) over coid, a connection to a channel of this process.
// Returns a timer id (> 0) or -1 with errno. Disarmed until timer_settime_ms.
int timer_create_pulse(int coid, int code, int value);
// Arms the timer: first expiry after first_ms, then every period_ms (0: one shot); first_ms 0
// disarms. 0 or -1.
int timer_settime_ms(int timerid, long first_ms, long period_ms);
// Deletes the timer; 0 or -1.
int timer_delete_pulse(int timerid);

// ---- Nodes -----------------------------------------------------------------------------------

// Node descriptor of a node path "/net/<name>[/...]" (0 for the own node); *end (if given) is
// set past the node part. -1 with errno (ENOENT no such node).
int netmgr_strtond(const char* path, char** end);
// Descriptor of node local_nd as seen from remote_nd; -1 (EHOSTDOWN) when remote_nd is unknown.
int netmgr_remote_nd(int remote_nd, int local_nd);
// Writes "/net/<name>" of node descriptor nd into buf; its length, or -1 (ENOENT).
int netmgr_ndtostr(unsigned flags, int nd, char* buf, size_t maxbuf);

// Run directory of this user's messaging (created 0700 on first use); NULL with errno if unusable.
const char* ipc_run_dir();
// Root directory of the own node: <run dir>/node/<MVRNODE>.
const char* ipc_node_root();
// Own node number: MVRNODE as a decimal number, 0 when unset.
int ipc_node_number();
// Own node name: DOVREL_NODENAME, else the host name from uname.
const char* ipc_node_name();
// The directory that stands for "/net": <run dir>/net, one link per node name.
const char* ipc_qnet_dir();
// Whether process pid runs on the own node: its environment names the same run directory and
// node number as this process's. False when its environment cannot be read (another user's
// process, or gone). Several suites run on one machine as several nodes, so whatever acts on
// "the programs of this node" asks this.
bool ipc_pid_on_own_node(pid_t pid);
// Maps a path of the emulated file system to the real one: "/net/<name>/..." to <qnet dir>/
// <name>/..., "/dev/name/..." to <node root>/dev/name/...; other paths are copied. Returns the
// length or -1 (ENAMETOOLONG, or errno of the run directory).
int ipc_real_path(const char* path, char* out, size_t size);
