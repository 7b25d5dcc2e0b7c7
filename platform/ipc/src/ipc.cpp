// Channels, connections, messages, pulses and timers over AF_UNIX SOCK_SEQPACKET sockets.
//
// A channel is a listening socket plus an epoll set holding it, every connection accepted on it
// and the timers that raise pulses on it. A receive id names one accepted connection: it is
// (generation << 16 | slot), so an id stays the same for every message on the connection and a
// stale id never reaches a later connection in the same slot.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>
#include <dirent.h>
#include <fcntl.h>
#include <vector>

#include "platform/ipc/ipc.h"
#include "platform/ipc/src/frame.h"
#include "platform/ipc/src/internal.h"

using ipc_frame::Header;

namespace {

constexpr size_t kHeader = sizeof(Header);
constexpr int kMaxSlots = 1 << 16;
constexpr int kReadyMax = 32;

// epoll data: what became ready.
// kWake: a queued message became deliverable (see Channel::queued).
enum Source : uint32_t { kListen = 1, kConn = 2, kTimer = 3, kWake = 4 };
inline uint64_t Tag(Source s, uint32_t id) { return (uint64_t{s} << 32) | id; }

struct Channel {
  bool live = false;
  unsigned flags = 0;
  int node = 0;                           // own node number when it was created
  int listen_fd = -1;
  int epfd = -1;
  std::string path;                       // socket file <node root>/proc/<pid>/<chid>
  epoll_event ready[kReadyMax];
  int nready = 0, next = 0;
  std::vector<char> buf;                  // a record of two largest messages + 1
  int last_rcvid = 0;                     // message whose bytes are still in buf
  std::vector<int> conns;                 // receive ids of its connections
  // Connections holding a message queued behind the one they sent (MsgSendThen): it is the
  // next one received once that one is replied to. For callers that wait on ChannelFd, wake_fd
  // (an eventfd in the epoll set, made when ChannelFd is first asked) polls readable then.
  std::vector<int> queued;
  int wake_fd = -1;
};

// One accepted connection (the server side).
struct ServerConn {
  int fd = -1;
  int rcvid = 0;        // 0: slot free
  uint16_t gen = 0;
  int chid = 0;
  pid_t pid = 0;
  bool heard = false;   // sent at least one frame: only then is its loss announced
  bool awaiting = false;
  uint32_t seq = 0;
  _msg_info info{};
  std::vector<char> whole;  // a message longer than the receive buffer, for MsgRead
  bool has_whole = false;
  Header next_h{};          // the message queued behind the one awaiting a reply
  std::vector<char> next;
  bool has_next = false;
  // The reply to a message with another queued behind it (frame and payload), sent right
  // before the queued message's answer: the sender waits for both, and is woken once for both.
  std::vector<char> held;
  bool has_held = false;
};

// One connection of this process to a channel (the client side).
struct ClientConn {
  int fd = -1;          // -1: free
  bool dead = false;
  int self_chid = 0;    // leads to this process's own channel
  int self_rcvid = 0;   // that channel's side of it
  uint32_t seq = 0;
  uint16_t node = 0;
};

struct Timer {
  int fd = -1;          // -1: free
  uint16_t gen = 0;
  int id = 0;
  int chid = 0;
  int8_t code = 0;
  int32_t value = 0;
  int scoid = 0;
};

struct IpcState {
  std::vector<Channel> channels{1};       // index = chid; 0 unused
  std::vector<ServerConn> sconns{1};      // index = slot; 0 unused
  std::vector<int> free_sconns;
  std::vector<ClientConn> cconns{1};      // index = coid; 0 unused
  std::vector<Timer> timers{1};           // index = slot; 0 unused
  size_t last_reply_len = 0;
  pid_t owner = 0;                        // process that created the files below
  std::string proc_dir;                   // <node root>/proc/<pid>
  bool cleanup_registered = false;
};

IpcState& S() {
  static IpcState* state = new IpcState;  // never destroyed: used from atexit
  return *state;
}

Channel* GetChannel(int chid) {
  IpcState& s = S();
  if (chid <= 0 || static_cast<size_t>(chid) >= s.channels.size() || !s.channels[chid].live) {
    errno = EINVAL;
    return nullptr;
  }
  return &s.channels[chid];
}

ServerConn* GetServerConn(int rcvid) {
  IpcState& s = S();
  size_t slot = static_cast<uint32_t>(rcvid) & 0xffff;
  if (rcvid <= 0 || slot == 0 || slot >= s.sconns.size() || s.sconns[slot].rcvid != rcvid) {
    errno = ESRCH;
    return nullptr;
  }
  return &s.sconns[slot];
}

ClientConn* GetClientConn(int coid) {
  IpcState& s = S();
  if (coid <= 0 || static_cast<size_t>(coid) >= s.cconns.size() || s.cconns[coid].fd < 0) {
    errno = EBADF;
    return nullptr;
  }
  return &s.cconns[coid];
}

Timer* GetTimer(int id) {
  IpcState& s = S();
  size_t slot = static_cast<uint32_t>(id) & 0xffff;
  if (id <= 0 || slot == 0 || slot >= s.timers.size() || s.timers[slot].id != id ||
      s.timers[slot].fd < 0) {
    errno = EINVAL;
    return nullptr;
  }
  return &s.timers[slot];
}

int NextId(uint16_t* gen, size_t slot) {
  *gen = static_cast<uint16_t>(*gen % 0x7fff + 1);  // 1..0x7fff: ids stay positive
  return static_cast<int>((static_cast<uint32_t>(*gen) << 16) | slot);
}

void RemoveOwnFiles() {
  IpcState& s = S();
  if (s.owner != getpid()) return;  // a forked child leaves its parent's files alone
  for (size_t chid = 1; chid < s.channels.size(); ++chid)
    if (s.channels[chid].live) unlink(s.channels[chid].path.c_str());
  if (!s.proc_dir.empty()) rmdir(s.proc_dir.c_str());
}

// Removes what killed processes left below <node root>/proc: their channel sockets.
void SweepDeadProcesses(const std::string& proc_root) {
  DIR* d = opendir(proc_root.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    char* end;
    long pid = strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == getpid()) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;
    std::string dir = proc_root + "/" + e->d_name;
    if (DIR* sub = opendir(dir.c_str())) {
      while (dirent* f = readdir(sub))
        if (f->d_name[0] != '.') unlink((dir + "/" + f->d_name).c_str());
      closedir(sub);
    }
    rmdir(dir.c_str());
  }
  closedir(d);
}

// The process's directory of channel sockets, created (and the dead swept) on first use.
const std::string* ProcDir() {
  IpcState& s = S();
  const char* root = ipc_node_root();
  if (!root) return nullptr;
  std::string dir = std::string(root) + "/proc/" + std::to_string(getpid());
  if (s.owner != getpid() || s.proc_dir != dir) {
    if (s.owner != getpid()) SweepDeadProcesses(std::string(root) + "/proc");
    if (!ipc_internal::MakeDirs(dir)) return nullptr;
    s.owner = getpid();
    s.proc_dir = dir;
  }
  if (!s.cleanup_registered) {
    s.cleanup_registered = true;
    atexit(RemoveOwnFiles);
  }
  return &s.proc_dir;
}

// Registers a connected socket as a connection of channel chid; its receive id or -1.
int AddServerConn(Channel& ch, int chid, int fd, pid_t pid) {
  IpcState& s = S();
  size_t slot;
  if (!s.free_sconns.empty()) {
    slot = s.free_sconns.back();
    s.free_sconns.pop_back();
  } else {
    if (s.sconns.size() >= kMaxSlots) {
      close(fd);
      errno = EAGAIN;
      return -1;
    }
    slot = s.sconns.size();
    s.sconns.emplace_back();
  }
  ServerConn& c = s.sconns[slot];
  uint16_t gen = c.gen;
  c = ServerConn{};
  c.gen = gen;
  c.rcvid = NextId(&c.gen, slot);
  c.fd = fd;
  c.chid = chid;
  c.pid = pid;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = Tag(kConn, static_cast<uint32_t>(c.rcvid));
  if (epoll_ctl(ch.epfd, EPOLL_CTL_ADD, fd, &ev) != 0) {
    int e = errno;
    close(fd);
    c.fd = -1;
    c.rcvid = 0;
    s.free_sconns.push_back(static_cast<int>(slot));
    errno = e;
    return -1;
  }
  ch.conns.push_back(c.rcvid);
  return c.rcvid;
}

void Unqueue(Channel& ch, int rcvid) {
  for (size_t i = 0; i < ch.queued.size(); ++i)
    if (ch.queued[i] == rcvid) {
      ch.queued.erase(ch.queued.begin() + static_cast<long>(i));
      return;
    }
}

void DropServerConn(ServerConn& c) {
  IpcState& s = S();
  if (c.rcvid == 0) return;
  if (Channel* ch = GetChannel(c.chid)) {
    epoll_ctl(ch->epfd, EPOLL_CTL_DEL, c.fd, nullptr);
    for (size_t i = 0; i < ch->conns.size(); ++i)
      if (ch->conns[i] == c.rcvid) {
        ch->conns[i] = ch->conns.back();
        ch->conns.pop_back();
        break;
      }
    if (c.has_next) Unqueue(*ch, c.rcvid);
    if (ch->last_rcvid == c.rcvid) ch->last_rcvid = 0;
  }
  close(c.fd);
  size_t slot = static_cast<uint32_t>(c.rcvid) & 0xffff;
  c.fd = -1;
  c.rcvid = 0;
  c.whole.clear();
  c.whole.shrink_to_fit();
  c.has_next = false;
  c.next.clear();
  c.next.shrink_to_fit();
  c.has_held = false;
  c.held.clear();
  c.held.shrink_to_fit();
  s.free_sconns.push_back(static_cast<int>(slot));
}

int AddClientConn(int fd, int self_chid, int self_rcvid) {
  IpcState& s = S();
  size_t coid = 1;
  while (coid < s.cconns.size() && s.cconns[coid].fd >= 0) ++coid;
  if (coid >= kMaxSlots) {
    close(fd);
    errno = EAGAIN;
    return -1;
  }
  if (coid == s.cconns.size()) s.cconns.emplace_back();
  ClientConn& c = s.cconns[coid];
  c = ClientConn{};
  c.fd = fd;
  c.self_chid = self_chid;
  c.self_rcvid = self_rcvid;
  c.node = static_cast<uint16_t>(ipc_node_number());
  return static_cast<int>(coid);
}

void FillPulse(void* msg, size_t bytes, int8_t code, int32_t value, int scoid) {
  _pulse p{};
  p.type = _PULSE_TYPE;
  p.subtype = _PULSE_SUBTYPE;
  p.code = code;
  p.value.sival_int = value;
  p.scoid = scoid;
  if (msg) memcpy(msg, &p, bytes < sizeof p ? bytes : sizeof p);
}

void FillInfo(_msg_info* info, const ServerConn& c, const Header& h, size_t copied, int chid,
              int own) {
  _msg_info& i = *info;
  i = _msg_info{};
  i.nd = i.srcnd = h.node == own ? ND_LOCAL_NODE : h.node;
  i.pid = c.pid;
  i.tid = 1;
  i.chid = chid;
  i.scoid = c.rcvid;
  i.coid = h.coid;
  i.msglen = static_cast<int32_t>(copied);
  i.srcmsglen = static_cast<int32_t>(h.length);
  i.dstmsglen = h.kind != ipc_frame::kPulse ? static_cast<int32_t>(h.value) : 0;
}

long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// Sends one frame; MSG_NOSIGNAL so that a gone peer is an error, not a signal.
ssize_t SendFrame(int fd, const Header& h, const void* data, size_t bytes, int flags) {
  iovec iov[2] = {{const_cast<Header*>(&h), kHeader}, {const_cast<void*>(data), bytes}};
  msghdr m{};
  m.msg_iov = iov;
  m.msg_iovlen = bytes ? 2 : 1;
  ssize_t n;
  do {
    n = sendmsg(fd, &m, flags | MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Hands message h of connection c, its payload at data, to the receiver. A message not in the
// channel's buffer (inBuf false), or longer than the receiver's buffer, is kept whole for
// MsgRead until it is replied to.
int Deliver(Channel& ch, int chid, ServerConn& c, const Header& h, const char* data, bool inBuf,
            void* msg, size_t bytes, _msg_info* info) {
  size_t len = h.length;
  size_t copied = len < bytes ? len : bytes;
  if (copied) memcpy(msg, data, copied);
  c.awaiting = true;
  c.seq = h.seq;
  FillInfo(&c.info, c, h, copied, chid, ch.node);
  if (info) *info = c.info;
  if (!inBuf) {
    c.has_whole = true;  // data is c.whole already
  } else if (len > copied) {
    c.whole.assign(data, data + len);
    c.has_whole = true;
  } else {
    c.has_whole = false;
  }
  if (inBuf) ch.last_rcvid = c.rcvid;
  return c.rcvid;
}

// The first queued message whose sender's previous message has been replied to, handed to the
// receiver; -2 when there is none.
int DeliverQueued(Channel& ch, int chid, void* msg, size_t bytes, _msg_info* info) {
  for (size_t i = 0; i < ch.queued.size(); ++i) {
    ServerConn* c = GetServerConn(ch.queued[i]);  // a dropped connection is unqueued with it
    if (!c || c->awaiting) continue;
    ch.queued.erase(ch.queued.begin() + static_cast<long>(i));
    c->has_next = false;
    c->whole.swap(c->next);
    c->next.clear();
    return Deliver(ch, chid, *c, c->next_h, c->whole.data(), false, msg, bytes, info);
  }
  return -2;
}

// The channel's wake descriptor; false when it cannot be made.
bool MakeWake(Channel& ch, int chid) {
  if (ch.wake_fd >= 0) return true;
  int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return false;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = Tag(kWake, static_cast<uint32_t>(chid));
  if (epoll_ctl(ch.epfd, EPOLL_CTL_ADD, fd, &ev) != 0) {
    close(fd);
    return false;
  }
  ch.wake_fd = fd;
  return true;
}

// Handles one ready source of a channel. Returns > 0 receive id, 0 pulse, or -2 for "nothing
// for the caller" (a new connection, a silent close, a spurious wake-up).
int HandleReady(Channel& ch, int chid, uint64_t tag, void* msg, size_t bytes, _msg_info* info) {
  Source src = static_cast<Source>(tag >> 32);
  int id = static_cast<int>(tag & 0xffffffffu);
  if (src == kListen) {
    int fd = accept4(ch.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return -2;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
      close(fd);  // the run directory is private; another user's peer is refused all the same
      return -2;
    }
    AddServerConn(ch, chid, fd, cred.pid);
    return -2;
  }
  if (src == kWake) {
    uint64_t count;
    if (ch.wake_fd >= 0 && read(ch.wake_fd, &count, sizeof count) < 0) {
      // Not signalled (read already): nothing to reset.
    }
    return -2;  // the receive loop delivers the queued message
  }
  if (src == kTimer) {
    Timer* t = GetTimer(id);
    if (!t) return -2;
    uint64_t expirations;
    if (read(t->fd, &expirations, sizeof expirations) != sizeof expirations) return -2;
    FillPulse(msg, bytes, t->code, t->value, t->scoid);
    if (info) {
      *info = _msg_info{};
      info->pid = getpid();
      info->tid = 1;
      info->chid = chid;
      info->scoid = t->scoid;
      info->msglen = info->srcmsglen = sizeof(_pulse);
    }
    return 0;
  }
  ServerConn* c = GetServerConn(id);
  if (!c) return -2;
  Header* h = reinterpret_cast<Header*>(ch.buf.data());
  ssize_t n;
  do {
    n = recv(c->fd, ch.buf.data(), ch.buf.size(), MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return -2;
  Header then{};  // the message queued behind a kMessageThen
  bool broken = n <= 0 || static_cast<size_t>(n) < kHeader || h->length > IPC_MAX_MESSAGE;
  if (!broken) {
    size_t after = static_cast<size_t>(n) - kHeader;  // bytes behind the first header
    if (h->kind == ipc_frame::kMessageThen) {
      // One queued message at a time: the sender waits for both replies before it goes on.
      broken = c->has_next || after < h->length + kHeader;
      if (!broken) {
        memcpy(&then, ch.buf.data() + kHeader + h->length, kHeader);
        broken = then.kind != ipc_frame::kMessage || then.length > IPC_MAX_MESSAGE ||
                 then.length != after - h->length - kHeader;
      }
    } else {
      broken = h->length != after ||
               (h->kind != ipc_frame::kMessage && h->kind != ipc_frame::kPulse);
    }
  }
  if (broken) {
    // Closed, reset or speaking nonsense: the connection is gone.
    int scoid = c->rcvid;
    bool announce = c->heard && (ch.flags & _NTO_CHF_DISCONNECT);
    DropServerConn(*c);
    if (!announce) return -2;
    FillPulse(msg, bytes, static_cast<int8_t>(_PULSE_CODE_DISCONNECT), scoid, scoid);
    if (info) {
      *info = _msg_info{};
      info->tid = 1;
      info->chid = chid;
      info->scoid = scoid;
      info->msglen = info->srcmsglen = sizeof(_pulse);
    }
    return 0;
  }
  c->heard = true;
  if (h->kind == ipc_frame::kPulse) {
    FillPulse(msg, bytes, h->code, static_cast<int32_t>(h->value), c->rcvid);
    if (info) FillInfo(info, *c, *h, sizeof(_pulse), chid, ch.node);
    return 0;
  }
  if (h->kind == ipc_frame::kMessageThen) {
    const char* data = ch.buf.data() + kHeader + h->length + kHeader;
    c->next_h = then;
    c->next.assign(data, data + then.length);
    c->has_next = true;
    ch.queued.push_back(c->rcvid);
  }
  return Deliver(ch, chid, *c, *h, ch.buf.data() + kHeader, true, msg, bytes, info);
}

int Receive(int chid, void* msg, size_t bytes, _msg_info* info, int timeout_ms) {
  Channel* ch = GetChannel(chid);
  if (!ch) return -1;
  if (bytes && !msg) {
    errno = EFAULT;
    return -1;
  }
  long long deadline = timeout_ms >= 0 ? NowMs() + timeout_ms : 0;
  for (;;) {
    // A message queued behind one just replied to comes before anything else.
    if (!ch->queued.empty()) {
      int r = DeliverQueued(*ch, chid, msg, bytes, info);
      if (r > 0) return r;
    }
    if (ch->next >= ch->nready) {
      int wait = -1;
      if (timeout_ms >= 0) {
        long long left = deadline - NowMs();
        wait = left > 0 ? static_cast<int>(left < INT_MAX ? left : INT_MAX) : 0;
      }
      int n = epoll_wait(ch->epfd, ch->ready, kReadyMax, wait);
      if (n < 0) return -1;  // EINTR reaches the caller, as a signal should
      if (n == 0) {
        errno = ETIMEDOUT;
        return -1;
      }
      ch->nready = n;
      ch->next = 0;
    }
    uint64_t tag = ch->ready[ch->next++].data.u64;
    int r = HandleReady(*ch, chid, tag, msg, bytes, info);
    if (r >= 0) return r;
    ch = GetChannel(chid);
    if (!ch) return -1;
  }
}

int Answer(int rcvid, const Header& h, const void* msg, size_t bytes) {
  ServerConn* c = GetServerConn(rcvid);
  if (!c) return -1;
  if (!c->awaiting) {
    errno = ESRCH;  // nothing waits for an answer under this id
    return -1;
  }
  if (bytes > IPC_MAX_MESSAGE) {
    errno = EMSGSIZE;
    return -1;
  }
  if (bytes && !msg) {
    errno = EFAULT;
    return -1;
  }
  Header out = h;
  out.seq = c->seq;
  c->awaiting = false;
  c->has_whole = false;
  c->whole.clear();
  if (c->has_next) {
    // The sender's queued message is the next one received: wake a caller polling the channel.
    Channel* ch = GetChannel(c->chid);
    uint64_t one = 1;
    if (ch && ch->wake_fd >= 0 && write(ch->wake_fd, &one, sizeof one) < 0) {
      // Cannot overflow in practice; it polls readable all the same.
    }
    // A plain reply leaves the sender waiting for its queued message's reply: it goes with that
    // one, so that the sender is woken once, not twice (a task switch saved per exchange of a
    // reader that answers and at once waits for its next job). An error or a negative status
    // ends the sender's wait at once, so it goes now.
    if (h.kind == ipc_frame::kReply && h.value >= 0) {
      c->held.resize(kHeader + bytes);
      memcpy(c->held.data(), &out, kHeader);
      if (bytes) memcpy(c->held.data() + kHeader, msg, bytes);
      c->has_held = true;
      return 0;
    }
  }
  if (c->has_held) {
    c->has_held = false;
    ssize_t n;
    do {
      n = send(c->fd, c->held.data(), c->held.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    c->held.clear();
    if (n < 0) {
      if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) errno = ESRCH;
      return -1;
    }
  }
  if (SendFrame(c->fd, out, msg, bytes, MSG_DONTWAIT) < 0) {
    if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) errno = ESRCH;
    return -1;
  }
  return 0;
}

// Waits until fd is readable or writable (events) for at most the time left; false: timed out.
bool WaitFd(int fd, short events, long long deadline) {
  for (;;) {
    long long left = deadline - NowMs();
    if (left < 0) left = 0;
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, static_cast<int>(left < INT_MAX ? left : INT_MAX));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return true;  // let the following call report the error
  }
}

// Waits for the reply to message seq on connection c into rmsg (cut to rbytes); the reply
// status, or -1 with errno. Replies to other (earlier, timed-out) messages are dropped.
long AwaitReply(ClientConn* c, uint32_t seq, void* rmsg, size_t rbytes, int timeout_ms,
                long long deadline) {
  IpcState& s = S();
  int fd = c->fd;
  Header r{};
  iovec iov[2] = {{&r, kHeader}, {rmsg, rbytes}};
  msghdr m{};
  m.msg_iov = iov;
  m.msg_iovlen = rbytes ? 2 : 1;
  for (;;) {
    if (timeout_ms >= 0 && !WaitFd(fd, POLLIN, deadline)) {
      errno = ETIMEDOUT;  // a reply that comes later is recognised by its number and dropped
      return -1;
    }
    ssize_t n = recvmsg(fd, &m, timeout_ms >= 0 ? MSG_DONTWAIT : 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && timeout_ms >= 0) continue;
    if (n < static_cast<ssize_t>(kHeader)) {
      c->dead = true;
      errno = ESRCH;
      return -1;
    }
    if (r.seq != seq) continue;  // the answer to a send that timed out
    if (r.kind == ipc_frame::kReply) {
      s.last_reply_len = r.length;
      return static_cast<long>(r.value);
    }
    if (r.kind == ipc_frame::kError) {
      s.last_reply_len = 0;
      errno = static_cast<int>(r.value);
      return -1;
    }
  }
}

// The connection for a send of sbytes (and nbytes queued behind), or null with errno.
ClientConn* SendingConn(int coid, const void* smsg, size_t sbytes, void* rmsg, size_t rbytes) {
  ClientConn* c = GetClientConn(coid);
  if (!c) return nullptr;
  if (c->dead) {
    errno = ESRCH;
    return nullptr;
  }
  if (sbytes > IPC_MAX_MESSAGE) {
    errno = EMSGSIZE;
    return nullptr;
  }
  if ((sbytes && !smsg) || (rbytes && !rmsg)) {
    errno = EFAULT;
    return nullptr;
  }
  if (c->self_chid) {
    errno = EDEADLK;  // one thread cannot wait for its own reply
    return nullptr;
  }
  return c;
}

long Send(int coid, const void* smsg, size_t sbytes, void* rmsg, size_t rbytes, int timeout_ms) {
  ClientConn* c = SendingConn(coid, smsg, sbytes, rmsg, rbytes);
  if (!c) return -1;
  long long deadline = timeout_ms >= 0 ? NowMs() + timeout_ms : 0;
  Header h{};
  h.kind = ipc_frame::kMessage;
  h.node = c->node;
  h.length = static_cast<uint32_t>(sbytes);
  h.coid = coid;
  h.seq = ++c->seq;
  h.value = static_cast<int64_t>(rbytes);
  int fd = c->fd;
  for (;;) {
    if (timeout_ms >= 0 && !WaitFd(fd, POLLOUT, deadline)) {
      errno = ETIMEDOUT;
      return -1;
    }
    if (SendFrame(fd, h, smsg, sbytes, timeout_ms >= 0 ? MSG_DONTWAIT : 0) >= 0) break;
    if (timeout_ms >= 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    c->dead = true;
    errno = ESRCH;
    return -1;
  }
  return AwaitReply(c, c->seq, rmsg, rbytes, timeout_ms, deadline);
}

}  // namespace

namespace ipc_internal {

bool OwnChannel(int chid) {
  IpcState& s = S();
  return chid > 0 && static_cast<size_t>(chid) < s.channels.size() && s.channels[chid].live;
}

int ConnectSelf(int chid) {
  Channel* ch = GetChannel(chid);
  if (!ch) {
    errno = ESRCH;
    return -1;
  }
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return -1;
  int rcvid = AddServerConn(*ch, chid, sv[0], getpid());
  if (rcvid < 0) {
    close(sv[1]);
    return -1;
  }
  // The channel side must never block the process.
  int fl = fcntl(sv[0], F_GETFL);
  fcntl(sv[0], F_SETFL, fl | O_NONBLOCK);
  return AddClientConn(sv[1], chid, rcvid);
}

int AdoptConnection(int fd) { return AddClientConn(fd, 0, 0); }

}  // namespace ipc_internal

int ChannelCreate(unsigned flags) {
  IpcState& s = S();
  const std::string* dir = ProcDir();
  if (!dir) return -1;
  size_t chid = 1;
  while (chid < s.channels.size() && s.channels[chid].live) ++chid;
  if (chid == s.channels.size()) s.channels.emplace_back();
  Channel& ch = s.channels[chid];
  ch = Channel{};
  ch.flags = flags;
  ch.node = ipc_node_number();
  ch.path = *dir + "/" + std::to_string(chid);
  ch.listen_fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  ch.epfd = epoll_create1(EPOLL_CLOEXEC);
  if (ch.listen_fd < 0 || ch.epfd < 0) goto fail;
  // A file left by an earlier process with this pid is dead by definition.
  unlink(ch.path.c_str());
  if (ipc_internal::BindPath(ch.listen_fd, ch.path) != 0 || listen(ch.listen_fd, SOMAXCONN) != 0)
    goto fail;
  {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = Tag(kListen, static_cast<uint32_t>(chid));
    if (epoll_ctl(ch.epfd, EPOLL_CTL_ADD, ch.listen_fd, &ev) != 0) goto fail;
  }
  ch.buf.resize(2 * (kHeader + IPC_MAX_MESSAGE) + 1);
  ch.live = true;
  return static_cast<int>(chid);
fail:
  int e = errno;
  if (ch.listen_fd >= 0) close(ch.listen_fd);
  if (ch.epfd >= 0) close(ch.epfd);
  unlink(ch.path.c_str());
  ch = Channel{};
  errno = e;
  return -1;
}

int ChannelDestroy(int chid) {
  IpcState& s = S();
  Channel* ch = GetChannel(chid);
  if (!ch) return -1;
  std::vector<int> conns = ch->conns;
  for (int rcvid : conns)
    if (ServerConn* c = GetServerConn(rcvid)) DropServerConn(*c);
  // Self connections into it now lead nowhere; their timers stop with the epoll set.
  for (ClientConn& c : s.cconns)
    if (c.fd >= 0 && c.self_chid == chid) c.dead = true;
  for (Timer& t : s.timers)
    if (t.fd >= 0 && t.chid == chid) t.chid = 0;
  close(ch->listen_fd);
  close(ch->epfd);
  if (ch->wake_fd >= 0) close(ch->wake_fd);
  unlink(ch->path.c_str());
  *ch = Channel{};
  return 0;
}

int ChannelFd(int chid) {
  Channel* ch = GetChannel(chid);
  if (!ch) return -1;
  // A queued message that becomes receivable must wake the poller too (Answer signals it);
  // one receivable already polls readable from now on.
  if (MakeWake(*ch, chid)) {
    bool receivable = false;
    for (int rcvid : ch->queued)
      if (ServerConn* c = GetServerConn(rcvid)) receivable |= !c->awaiting;
    uint64_t one = 1;
    if (receivable && write(ch->wake_fd, &one, sizeof one) < 0) {
      // Cannot overflow in practice.
    }
  }
  return ch->epfd;
}

int ConnectAttach(uint32_t nd, pid_t pid, int chid, unsigned, int) {
  int own = ipc_node_number();
  bool local = nd == ND_LOCAL_NODE || static_cast<int>(nd) == own;
  if (local && (pid == 0 || pid == getpid())) return ipc_internal::ConnectSelf(chid);
  if (pid <= 0 || chid <= 0) {
    errno = EINVAL;
    return -1;
  }
  std::string root = ipc_internal::NodeRootOf(local ? 0 : static_cast<int>(nd));
  if (root.empty()) return -1;
  int fd = ipc_internal::ConnectPath(ipc_internal::ChannelPath(root, pid, chid));
  if (fd < 0) {
    errno = ESRCH;
    return -1;
  }
  return ipc_internal::AdoptConnection(fd);
}

int ConnectDetach(int coid) {
  IpcState& s = S();
  if (coid > 0xffff) {
    // A server connection id, as a disconnect pulse names it.
    ServerConn* c = GetServerConn(coid);
    if (!c) {
      errno = EINVAL;
      return -1;
    }
    DropServerConn(*c);
    return 0;
  }
  ClientConn* c = GetClientConn(coid);
  if (!c) return -1;
  if (c->self_rcvid)
    if (ServerConn* sc = GetServerConn(c->self_rcvid)) DropServerConn(*sc);
  for (Timer& t : s.timers)
    if (t.fd >= 0 && t.scoid == c->self_rcvid && c->self_rcvid) timer_delete_pulse(t.id);
  close(c->fd);
  *c = ClientConn{};
  return 0;
}

long MsgSend(int coid, const void* smsg, size_t sbytes, void* rmsg, size_t rbytes) {
  return Send(coid, smsg, sbytes, rmsg, rbytes, -1);
}

long MsgSendTimeout(int coid, const void* smsg, size_t sbytes, void* rmsg, size_t rbytes,
                    int timeout_ms) {
  return Send(coid, smsg, sbytes, rmsg, rbytes, timeout_ms < 0 ? 0 : timeout_ms);
}

long MsgSendThen(int coid, const void* smsg, size_t sbytes, void* rmsg, size_t rbytes,
                 const void* next, size_t nbytes, void* nreply, size_t nrbytes, long* first) {
  ClientConn* c = SendingConn(coid, smsg, sbytes, rmsg, rbytes);
  if (!c || !SendingConn(coid, next, nbytes, nreply, nrbytes)) return -1;
  // Both messages in one record: the server cannot receive the first without the second.
  Header h{}, t{};
  h.kind = ipc_frame::kMessageThen;
  t.kind = ipc_frame::kMessage;
  h.node = t.node = c->node;
  h.coid = t.coid = coid;
  h.length = static_cast<uint32_t>(sbytes);
  h.value = static_cast<int64_t>(rbytes);
  h.seq = ++c->seq;
  t.length = static_cast<uint32_t>(nbytes);
  t.value = static_cast<int64_t>(nrbytes);
  t.seq = ++c->seq;
  iovec iov[4] = {{&h, kHeader},
                  {const_cast<void*>(smsg), sbytes},
                  {&t, kHeader},
                  {const_cast<void*>(next), nbytes}};
  msghdr m{};
  m.msg_iov = iov;
  m.msg_iovlen = 4;
  ssize_t n;
  do {
    n = sendmsg(c->fd, &m, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    c->dead = true;
    errno = ESRCH;
    return -1;
  }
  long status = AwaitReply(c, h.seq, rmsg, rbytes, -1, 0);
  if (first) *first = status;
  if (status < 0) return -1;  // the queued message's reply, when it comes, is dropped
  return AwaitReply(c, t.seq, nreply, nrbytes, -1, 0);
}

size_t MsgSendReplyLength() { return S().last_reply_len; }

int MsgSendPulse(int coid, int, int code, int value) {
  ClientConn* c = GetClientConn(coid);
  if (!c) return -1;
  if (code < -128 || code > 127) {
    errno = EINVAL;
    return -1;
  }
  if (c->dead) {
    errno = ESRCH;
    return -1;
  }
  Header h{};
  h.kind = ipc_frame::kPulse;
  h.code = static_cast<int8_t>(code);
  h.node = c->node;
  h.coid = coid;
  h.value = value;
  // Never waits: a receiver that does not drain its pulses makes this fail with EAGAIN.
  if (SendFrame(c->fd, h, nullptr, 0, MSG_DONTWAIT) < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      c->dead = true;
      errno = ESRCH;
    }
    return -1;
  }
  return 0;
}

int MsgReceive(int chid, void* msg, size_t bytes, struct _msg_info* info) {
  return Receive(chid, msg, bytes, info, -1);
}

int MsgReceiveTimeout(int chid, void* msg, size_t bytes, struct _msg_info* info, int timeout_ms) {
  return Receive(chid, msg, bytes, info, timeout_ms < 0 ? 0 : timeout_ms);
}

ssize_t MsgRead(int rcvid, void* msg, size_t bytes, size_t offset) {
  ServerConn* c = GetServerConn(rcvid);
  if (!c) return -1;
  if (!c->awaiting) {
    errno = ESRCH;
    return -1;
  }
  const char* data;
  size_t len = static_cast<size_t>(c->info.srcmsglen);
  if (c->has_whole) {
    data = c->whole.data();
  } else {
    Channel* ch = GetChannel(c->chid);
    if (!ch || ch->last_rcvid != rcvid) {
      // A message that fitted the receive buffer is kept only until the next receive.
      errno = ESRCH;
      return -1;
    }
    data = ch->buf.data() + kHeader;
  }
  if (offset >= len) return 0;
  size_t n = len - offset < bytes ? len - offset : bytes;
  if (n && !msg) {
    errno = EFAULT;
    return -1;
  }
  memcpy(msg, data + offset, n);
  return static_cast<ssize_t>(n);
}

int MsgInfo(int rcvid, struct _msg_info* info) {
  ServerConn* c = GetServerConn(rcvid);
  if (!c) return -1;
  if (info) *info = c->info;
  return 0;
}

int MsgReply(int rcvid, long status, const void* msg, size_t bytes) {
  Header h{};
  h.kind = ipc_frame::kReply;
  h.length = static_cast<uint32_t>(bytes);
  h.value = status;
  return Answer(rcvid, h, msg, bytes);
}

int MsgError(int rcvid, int err) {
  Header h{};
  h.kind = ipc_frame::kError;
  h.value = err;
  return Answer(rcvid, h, nullptr, 0);
}

int timer_create_pulse(int coid, int code, int value) {
  IpcState& s = S();
  ClientConn* c = GetClientConn(coid);
  if (!c) return -1;
  if (code < -128 || code > 127) {
    errno = EINVAL;
    return -1;
  }
  if (!c->self_chid || c->dead) {
    // Timers deliver into a channel of this process, through the process's own epoll set.
    errno = EINVAL;
    return -1;
  }
  Channel* ch = GetChannel(c->self_chid);
  if (!ch) return -1;
  size_t slot = 1;
  while (slot < s.timers.size() && s.timers[slot].fd >= 0) ++slot;
  if (slot >= kMaxSlots) {
    errno = EAGAIN;
    return -1;
  }
  if (slot == s.timers.size()) s.timers.emplace_back();
  Timer& t = s.timers[slot];
  int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) return -1;
  uint16_t gen = t.gen;
  t = Timer{};
  t.gen = gen;
  t.id = NextId(&t.gen, slot);
  t.fd = fd;
  t.chid = c->self_chid;
  t.code = static_cast<int8_t>(code);
  t.value = value;
  t.scoid = c->self_rcvid;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = Tag(kTimer, static_cast<uint32_t>(t.id));
  if (epoll_ctl(ch->epfd, EPOLL_CTL_ADD, fd, &ev) != 0) {
    int e = errno;
    close(fd);
    t.fd = -1;
    errno = e;
    return -1;
  }
  return t.id;
}

int timer_settime_ms(int timerid, long first_ms, long period_ms) {
  Timer* t = GetTimer(timerid);
  if (!t) return -1;
  if (first_ms < 0 || period_ms < 0) {
    errno = EINVAL;
    return -1;
  }
  itimerspec its{};
  its.it_value.tv_sec = first_ms / 1000;
  its.it_value.tv_nsec = (first_ms % 1000) * 1000000L;
  if (first_ms > 0) {
    its.it_interval.tv_sec = period_ms / 1000;
    its.it_interval.tv_nsec = (period_ms % 1000) * 1000000L;
  }
  return timerfd_settime(t->fd, 0, &its, nullptr);
}

int timer_delete_pulse(int timerid) {
  Timer* t = GetTimer(timerid);
  if (!t) return -1;
  if (Channel* ch = GetChannel(t->chid)) epoll_ctl(ch->epfd, EPOLL_CTL_DEL, t->fd, nullptr);
  close(t->fd);
  t->fd = -1;
  t->id = 0;
  return 0;
}
