#include "client/transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "client/RequestType.h"
#include "client/controls.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/src/transport_internal.h"
#include "platform/ipc/ipc.h"

// ---- Process-wide state ----------------------------------------------------------------------

DatabaseMsgHeader* _GstDatabaseMsg = nullptr;
std::uint8_t* GvpMessageBuffer = nullptr;
std::uint8_t* _GstDbRec = nullptr;
std::uint8_t*& GstDbRec = _GstDbRec;
unsigned _GuMaxSize = 0;
int _GnServerPid = 0;
ServerListEntry* si_GnServerPid = nullptr;
std::uint16_t _GuSessionId = 0;
volatile int recv_pipe = -1;

namespace {

constexpr std::uint32_t kRescanSeconds = 30;
constexpr int kDefaultTcpTimeoutMs = 3000;
constexpr int kReceiveAttempts = 3;
constexpr int kDefaultZarnPort = 7010;
// The longest the server holds a control whose sender waits for its outcome: the record's
// control time-out (16-bit seconds) and the once-a-second check that answers at its end.
constexpr std::int64_t kHeldControlSeconds = 65535 + 2;

std::uint32_t SystemSeconds() { return static_cast<std::uint32_t>(std::time(nullptr)); }

ZarnClockFn gClock = SystemSeconds;
ZarnReachFn gReach = ping;
int gTcpTimeoutMs = kDefaultTcpTimeoutMs;
unsigned short gPingSequence;  // counts every echo request this process sends

std::size_t BufferCapacity() { return static_cast<std::size_t>(_GuMaxSize) + DBMSG_MAX_HEADER; }

void DropCurrent(ServerListEntry* entry, int index) {
  ZarnCloseSlot(entry->slot[index]);
  if (entry->current == index) entry->current = -1;
}

// The wait for a held control's reply past the receive attempts: on, after each further
// time-out, while the server may still hold it and its host answers.
struct HeldWait {
  std::chrono::steady_clock::time_point until;
  const char* host;
  bool KeepWaiting() const {
    return std::chrono::steady_clock::now() < until && ZarnReach(host) != 0;
  }
};

// Receives exactly n bytes, at most three attempts, and past them while held (when given) says
// so. What arrived before a time-out is kept, so the stream stays in step. 0, -1 (closed or
// failing), -2 (timed out).
int ReceiveExactly(int sock, std::uint8_t* into, std::size_t n, const HeldWait* held = nullptr) {
  std::size_t got = 0;
  bool timedOut = false;
  for (int attempt = 0;; ++attempt) {
    if (attempt >= kReceiveAttempts && !(timedOut && held && held->KeepWaiting())) break;
    ssize_t k = recv(sock, into + got, n - got, MSG_WAITALL);
    if (k == 0) return -1;
    if (k > 0) {
      got += static_cast<std::size_t>(k);
      if (got == n) return 0;
      timedOut = true;  // a short read ends only on the receive time-out
      continue;
    }
    timedOut = errno == EAGAIN || errno == EWOULDBLOCK;
  }
  return timedOut ? -2 : -1;
}

// A control whose sender waits for its outcome: the server answers only when the I/O server
// reports completion or the control's time-out has run out, which may be long after the
// receive attempts of an ordinary request.
bool HeldControl(const std::uint8_t* request, int length) {
  return length >= static_cast<int>(CTRL_HEADER_SIZE) && DbMsgCode(request) == REQ_CTRL_EXEC &&
         DbGetI16(request, CTRL_OFF_EXTRA) != 0;
}

// One exchange over a TCP socket (IPSend); held, when given, extends the wait for the reply's
// header past the receive attempts.
int Exchange(int sock, const void* request, void* reply, int length, int replyMax,
             const HeldWait* held) {
  std::size_t capacity = replyMax > 0 ? static_cast<std::size_t>(replyMax) : BufferCapacity();
  if (length <= 0 || capacity < DBMSG_HEADER_SIZE) return -1;
  const auto* out = static_cast<const std::uint8_t*>(request);
  auto* in = static_cast<std::uint8_t*>(reply);
  std::size_t sent = 0;
  errno = 0;
  while (sent < static_cast<std::size_t>(length)) {
    ssize_t n = send(sock, out + sent, static_cast<std::size_t>(length) - sent, 0);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE) {
      recv_pipe = 0;
      return -1;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return -2;
    return -1;
  }
  int result = ReceiveExactly(sock, in, DBMSG_HEADER_SIZE, held);
  if (result != 0) return result;
  std::size_t total = DbMsgLength(in);
  if (total <= DBMSG_HEADER_SIZE) return 0;
  // A reply that would not fit is refused; the caller drops the connection, whose stream is
  // out of step from here on.
  if (total > capacity) return -1;
  return ReceiveExactly(sock, in + DBMSG_HEADER_SIZE, total - DBMSG_HEADER_SIZE);
}

bool ResolveHost(const char* host, in_addr* address) {
  if (!host || !*host) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
  *address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

void SetSocketTimeouts(int sock, int ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

std::uint16_t InternetChecksum(const std::uint8_t* data, std::size_t n) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < n; i += 2) sum += static_cast<std::uint32_t>(data[i] | (data[i + 1] << 8));
  if (n & 1) sum += data[n - 1];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// The 64-byte echo request: type 8, code 0, identifier 0, the sequence number, the time of day
// at byte 8, and data bytes that hold their own index within the data.
void BuildEchoRequest(std::uint8_t (&packet)[64], std::uint16_t sequence) {
  std::memset(packet, 0, sizeof packet);
  packet[0] = 8;
  DbPutU16(packet, 6, htons(sequence));
  timeval now{};
  gettimeofday(&now, nullptr);
  DbPutU32(packet, 8, static_cast<std::uint32_t>(now.tv_sec));
  DbPutU32(packet, 12, static_cast<std::uint32_t>(now.tv_usec));
  for (int i = 16; i < 64; ++i) packet[i] = static_cast<std::uint8_t>(i - 8);
  DbPutU16(packet, 2, InternetChecksum(packet, sizeof packet));
}

// Echo test over an ICMP socket of the given type (raw, or the unprivileged datagram kind).
// 1 answered, 0 no answer, -1 this kind of socket cannot be used.
int EchoTest(const in_addr& target, int type) {
  int sock = socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (sock < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = target;
  int result = 0;
  for (int attempt = 0; attempt < 3 && result == 0; ++attempt) {
    std::uint8_t packet[64];
    std::uint16_t sequence = ++gPingSequence;
    BuildEchoRequest(packet, sequence);
    if (sendto(sock, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
      if (errno == EPERM || errno == EACCES) result = -1;
      continue;
    }
    // Wait up to 10 ms for the echo reply from the target; other ICMP traffic (our own request
    // on loopback, answers to other programs) does not count.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now()).count();
      pollfd p{sock, POLLIN, 0};
      if (left < 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
      std::uint8_t in[4096];
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      ssize_t n = recvfrom(sock, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n <= 0) break;
      std::size_t icmp = 0;
      if (type == SOCK_RAW) icmp = static_cast<std::size_t>(in[0] & 0x0F) * 4;  // IP header
      if (static_cast<std::size_t>(n) < icmp + 8) continue;
      if (from.sin_addr.s_addr != target.s_addr || in[icmp] != 0) continue;  // echo reply
      result = 1;
      break;
    }
  }
  close(sock);
  return result;
}

// Without ICMP: a one-second TCP connect to the service port. A refusal is an answer too.
int ConnectTest(const in_addr& target) {
  int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (sock < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = target;
  to.sin_port = htons(static_cast<std::uint16_t>(ZarnServicePort()));
  int result = 0;
  if (connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    result = 1;
  } else if (errno == ECONNREFUSED) {
    result = 1;
  } else if (errno == EINPROGRESS) {
    pollfd p{sock, POLLOUT, 0};
    if (poll(&p, 1, 1000) > 0) {
      int error = 0;
      socklen_t length = sizeof error;
      getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length);
      result = (error == 0 || error == ECONNREFUSED) ? 1 : 0;
    }
  }
  close(sock);
  return result;
}

}  // namespace

// ---- Buffers and slots -------------------------------------------------------------------------

void* ZarnAllocBuffers(unsigned size) {
  if (!GvpMessageBuffer || size != _GuMaxSize) {
    std::free(GvpMessageBuffer);
    GvpMessageBuffer = static_cast<std::uint8_t*>(
        std::calloc(static_cast<std::size_t>(size) + DBMSG_MAX_HEADER, 1));
    _GstDatabaseMsg = reinterpret_cast<DatabaseMsgHeader*>(GvpMessageBuffer);
    if (!GvpMessageBuffer) {
      _GuMaxSize = 0;
      std::free(_GstDbRec);
      _GstDbRec = nullptr;
      return nullptr;
    }
  }
  if (_GstDbRec && size == _GuMaxSize) return _GstDbRec;
  _GuMaxSize = size;
  std::free(_GstDbRec);
  _GstDbRec = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(size) + 1, 1));
  return _GstDbRec;
}

void ZarnCloseSlot(ServerSlot& slot) {
  if (slot.connection >= 0) {
    if (slot.kind & SLOT_KIND_TCP)
      close(slot.connection);
    else
      qnx6_vc_detach(slot.connection);
    ++slot.closes;
  }
  slot.connection = -1;
  slot.state = SLOT_STATE_UNKNOWN;
}

int ZarnReach(const char* host) { return gReach(host); }

int ZarnSlotExchange(ServerListEntry* entry, int index, const void* request, void* reply,
                     int length, int replyMax) {
  if (!entry || index < 0 || index >= entry->slotCount) return -1;
  ServerSlot& slot = entry->slot[index];
  if (slot.connection < 0) return -1;
  if (slot.kind & SLOT_KIND_TCP) {
    // Into the request buffer a reply may fill the whole buffer, not only _GuMaxSize: the
    // stream must be read to the end of the reply to stay in step.
    int capacity = replyMax;
    if (reply == GvpMessageBuffer && static_cast<std::size_t>(capacity) < BufferCapacity())
      capacity = static_cast<int>(BufferCapacity());
    // A control the server holds until its outcome is waited for as long as the server may
    // take, while its host still answers: given up earlier, the operator would be told it
    // failed although the field carries it out.
    HeldWait held{};
    const bool isHeld = HeldControl(static_cast<const std::uint8_t*>(request), length);
    if (isHeld)
      held = {std::chrono::steady_clock::now() + std::chrono::seconds(kHeldControlSeconds), slot.host};
    int result = Exchange(slot.connection, request, reply, length, capacity, isHeld ? &held : nullptr);
    if (result == 0) return 0;
    // A stream that timed out is dropped, also while the host does not answer: the request is
    // still outstanding, and its reply, come once the network is back, would be read as the
    // answer to the next request sent on the stream (a state, a status, a record of another
    // request). The slot is connected afresh when the host answers again.
    DropCurrent(entry, index);
    return result;
  }
  long result = MsgSend(slot.connection, request, static_cast<std::size_t>(length), reply,
                        static_cast<std::size_t>(replyMax > 0 ? replyMax : 0));
  if (result == 0) return 0;
  DropCurrent(entry, index);
  return result == -1 ? -1 : static_cast<int>(result);
}

// ---- Requests ----------------------------------------------------------------------------------

void _SetHeader(int type, int node, int headerSize, int dataLength) {
  if (!GvpMessageBuffer) return;
  std::size_t length = static_cast<std::size_t>(headerSize > 0 ? headerSize : 0) +
                       static_cast<std::size_t>(dataLength > 0 ? dataLength : 0);
  if (length < DBMSG_HEADER_SIZE) length = DBMSG_HEADER_SIZE;
  if (length > BufferCapacity()) length = BufferCapacity();
  std::memset(GvpMessageBuffer, 0, length);
  DatabaseMsgHeader header{};
  header.type = static_cast<std::uint16_t>(type);
  header.headerSize = static_cast<std::uint16_t>(headerSize);
  header.dataLength = static_cast<std::uint16_t>(dataLength);
  header.node = node != 0 ? node : getnid_TCP();
  header.flags = DBMSG_FLAG_CLIENT;
  DbMsgPutHeader(GvpMessageBuffer, header);
  if (_GuSessionId == 0) _GuSessionId = static_cast<std::uint16_t>(getpid());
}

ServerListEntry* ZarnServerLoc(const char* serverName) {
  // Before the process has attached nothing may be sent, not even a state request.
  if (!_GstDbRec) return nullptr;
  ServerListEntry* entry = LocateServer(serverName ? serverName : _GszDefServer);
  if (!entry) return nullptr;
  auto connected = [entry] {
    return entry->current >= 0 && entry->current < entry->slotCount &&
           entry->slot[entry->current].connection >= 0;
  };
  if (!connected()) {
    std::uint32_t now = gClock();
    // Unsigned difference: a clock set back counts as elapsed too.
    if (entry->lastRescan == 0 || static_cast<std::uint32_t>(now - entry->lastRescan) > kRescanSeconds) {
      UpdateServerList(entry->name, 1);
      entry->lastRescan = now;
      entry->reread = 1;
    }
    if (!connected()) return nullptr;
  }
  return entry;
}

int DoSend(ServerListEntry* entry) {
  if (!GvpMessageBuffer) return DB_RESULT_NOT_LOCATED;
  std::size_t length = DbMsgLength(GvpMessageBuffer);
  if (length < DBMSG_HEADER_SIZE || length > BufferCapacity()) return DB_RESULT_DATA_TOO_LONG;
  // A change may be refused by a server that is no longer the active one of its pair: it is
  // then sent once more, to the active server. The reply overwrites the request: keep a copy.
  static std::vector<std::uint8_t> change;
  bool mayMove = IsChangeRequest(DbMsgCode(GvpMessageBuffer)) &&
                 (DbMsgFlags(GvpMessageBuffer) & DBMSG_FLAG_CLIENT);
  if (mayMove) change.assign(GvpMessageBuffer, GvpMessageBuffer + length);
  if (ZARN_MsgSend(entry, GvpMessageBuffer, GvpMessageBuffer, static_cast<int>(length),
                   static_cast<int>(_GuMaxSize)) != 0)
    return SendFailed(entry);
  if (!mayMove || DbMsgStatus(GvpMessageBuffer) != DB_STATUS_NOT_ACTIVE || !LocateActive(entry))
    return 0;
  std::memcpy(GvpMessageBuffer, change.data(), length);
  if (ZARN_MsgSend(entry, GvpMessageBuffer, GvpMessageBuffer, static_cast<int>(length),
                   static_cast<int>(_GuMaxSize)) != 0)
    return SendFailed(entry);
  return 0;
}

bool LocateActive(ServerListEntry* entry) {
  if (!entry) return false;
  int before = entry->current;
  UpdateServerList(entry->name, 1);
  entry->lastRescan = gClock();
  int now = entry->current;
  if (now < 0 || now >= entry->slotCount || entry->slot[now].state != SLOT_STATE_ACTIVE ||
      entry->slot[now].connection < 0)
    return false;
  if (now != before) entry->reread = 1;  // another server: watched records are read again
  if (entry == si_GnServerPid) _GnServerPid = entry->slot[now].connection;
  return true;
}

int SendFailed(ServerListEntry* entry) {
  _GnServerPid = -1;
  if (entry && entry->current >= 0 && entry->current < entry->slotCount)
    DropCurrent(entry, entry->current);
  return DB_RESULT_SEND_FAILED;
}

int ZARN_MsgSend(ServerListEntry* entry, const void* request, void* reply, int length,
                 int replyMax) {
  if (!entry || entry->current < 0) return -1;
  return ZarnSlotExchange(entry, entry->current, request, reply, length, replyMax);
}

int IPSend(int sock, const void* request, void* reply, int length, int replyMax) {
  return Exchange(sock, request, reply, length, replyMax, nullptr);
}

int ZarnDConnect(const char* host) {
  if (ZarnReach(host) == 0) return -1;  // "cannot test" counts as reachable
  if (recv_pipe < 0) {
    std::signal(SIGPIPE, pipe_handler);
    recv_pipe = 0;
  }
  in_addr address{};
  if (!ResolveHost(host, &address)) return -1;
  int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return -1;
  SetSocketTimeouts(sock, gTcpTimeoutMs);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = address;
  to.sin_port = htons(static_cast<std::uint16_t>(ZarnServicePort()));
  if (connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 || errno == EISCONN)
    return sock;
  close(sock);
  return -1;
}

int ping(const char* host) {
  in_addr address{};
  if (!ResolveHost(host, &address)) {
    std::printf("ping: unknown host %s\n", host ? host : "");
    return -1;
  }
  // Raw ICMP needs privileges; the datagram kind needs the ping group; the service port
  // always works.
  int result = EchoTest(address, SOCK_RAW);
  if (result < 0) result = EchoTest(address, SOCK_DGRAM);
  if (result < 0) result = ConnectTest(address);
  return result;
}

void pipe_handler(int) { recv_pipe = 1; }

int ZarnServicePort() {
  if (servent* service = getservbyname("Zarn", "tcp")) return ntohs(static_cast<std::uint16_t>(service->s_port));
  if (const char* value = std::getenv("ZARN_PORT")) {
    char* end = nullptr;
    long port = std::strtol(value, &end, 10);
    if (end != value && *end == '\0' && port > 0 && port < 65536) return static_cast<int>(port);
  }
  return kDefaultZarnPort;
}

// ---- Seams -------------------------------------------------------------------------------------

void ZarnSetRescanClock(ZarnClockFn clock) { gClock = clock ? clock : SystemSeconds; }
void ZarnSetReachabilityTest(ZarnReachFn fn) { gReach = fn ? fn : ping; }
void ZarnSetTcpTimeout(int ms) { gTcpTimeoutMs = ms > 0 ? ms : kDefaultTcpTimeoutMs; }

void ZarnTransportReset() {
  std::free(GvpMessageBuffer);
  std::free(_GstDbRec);
  GvpMessageBuffer = nullptr;
  _GstDatabaseMsg = nullptr;
  _GstDbRec = nullptr;
  _GuMaxSize = 0;
  _GnServerPid = 0;
  si_GnServerPid = nullptr;
  _GuSessionId = 0;
  if (recv_pipe >= 0) std::signal(SIGPIPE, SIG_DFL);
  recv_pipe = -1;
  gClock = SystemSeconds;
  gReach = ping;
  gTcpTimeoutMs = kDefaultTcpTimeoutMs;
}
