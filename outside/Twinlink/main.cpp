// Twinlink, the standby messenger of a server pair. Each server of the pair starts its own;
// it settles which server is active, carries the mirrored requests of its server (when active)
// to the partner's server unchanged, watches the partner and tells its server when the partner
// is lost or back (19 become active, 20 standby lost, 24 standby back).
//
// The partner is the other slot of the server's SRVRLIST entry: a node under /net (reached by
// the registered name) or a TCP host (reached through its network daemon). The partner's
// server is asked its state (request 23) every quarter second; a server that refuses while it
// waits for its own messenger's verdict is "starting". Access requests (users and logins) go
// to the partner's messenger instead, which hands them to its own server: a server takes the
// user's node from a request only when a relay on its own node passes it on, and applies a
// user change without checking the administrator (the active server did) only when its own
// messenger hands it over. So the messenger takes them from the partner's messenger process
// alone, not from any process of the partner's node. Over a TCP slot there is no such relay:
// they go to the partner's server through its network daemon, and the partner checks the
// administrator itself, against the logins passed on the same way. A user change the partner
// refuses (or never answers), or that comes while the partner is not a fed standby, goes back
// to the own server with the next request 17 (the change behind the header, the partner's
// answer at byte 12, 0 for none), which tells it in its log.
//
// A change is passed on before the next one is asked for; the server holds its client's
// acknowledgement until then, so an acknowledged change is on both servers.
//
// Who was away: a partner that does not answer at all (a hung process) counts as lost only
// after it has been silent for kSilentMs; one whose connection breaks (a dead process) after two
// failed requests. The standby that then takes over keeps the active role when the old active
// server answers again: that one was away and gives way (its own messenger sees the standby it
// fed, or lost, active now), and its server refuses the client changes the new active server
// has not had. An exchange that fails long after its time-out tells that this process itself
// was stopped: it says nothing about the partner (a change is passed on once more).
//
// A server without a partner (no SRVRLIST entry, one slot, or own node not in the entry) is told
// it is active and its mirrored requests are taken and dropped. Test switches: TWINLINK_LOG
// appends every mirrored request to that file (u32 length, then the message);
// TWINLINK_VERDICT=0 makes a server without a partner the standby of a pair it stands in for.
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/access.h"
#include "client/RequestType.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/ipc/ipc.h"

namespace {

constexpr int kProbeMs = 250;        // partner state request period
constexpr int kProbeTimeoutMs = 2000;
constexpr int kForwardTimeoutMs = 5000;
constexpr int kGoneProbes = 2;       // failed probes in a row before the partner counts as lost
constexpr int kSilentMs = 4000;      // a partner that only times out must be silent this long
constexpr int kLateMs = 1500;        // a failure this much after its time-out: we were stopped
constexpr int kBothActiveMs = 5000;  // both active this long: the fallback rules below decide
constexpr int kTcpAttempts = 3;      // receive attempts of a TCP exchange, each with the time-out

enum PartnerState { kGone = -1, kStarting = -2, kSilent = -3, kLate = -4, kStandby = 0, kActive = 1 };

int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SleepMs(int ms) { usleep(useconds_t(ms) * 1000); }

// A registered name on the partner's node (its server, or its messenger), reached over the
// partner's slot; over a TCP slot always the partner's server through its network daemon.
class Partner {
 public:
  Partner(const ServerSlot& slot, std::string name) : slot_(slot), name_(std::move(name)) {}
  ~Partner() { Close(); }

  // One exchange: 0 answered, kGone (no connection or it broke), kSilent (no answer within
  // the time-out), kStarting (refused: the partner waits for its messenger's verdict), kLate
  // (failed long after the time-out: this process did not run meanwhile).
  int Exchange(const uint8_t* msg, size_t len, uint8_t* reply, size_t max, int timeoutMs) {
    if (conn_ < 0) conn_ = Connect();
    if (conn_ < 0) return kGone;
    int64_t start = NowMs();
    int result;
    if (tcp()) {
      // The socket's time-out bounds each of the receive attempts: in all, the time-out given.
      int each = timeoutMs / kTcpAttempts;
      timeval tv{each / 1000, (each % 1000) * 1000};
      setsockopt(conn_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      setsockopt(conn_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      int r = IPSend(conn_, msg, reply, int(len), int(max));
      if (r == 0) return 0;
      result = r == -2 ? kSilent : kGone;
    } else {
      if (MsgSendTimeout(conn_, msg, len, reply, max, timeoutMs) >= 0) return 0;
      if (errno == EINVAL) return kStarting;
      result = errno == ETIMEDOUT ? kSilent : kGone;
    }
    Close();
    return NowMs() - start > timeoutMs + kLateMs ? kLate : result;
  }

  bool Connected() const { return conn_ >= 0; }

  int State() {
    uint8_t req[STATE_REQUEST_SIZE] = {};
    DbPutU16(req, DBMSG_OFF_TYPE, REQ_ACTIVE_OR_STANDBY);
    DbPutU16(req, DBMSG_OFF_HEADER_SIZE, STATE_REQUEST_SIZE);
    DbPutI32(req, DBMSG_OFF_NODE, getnid());
    uint8_t reply[DBMSG_MAX_HEADER] = {};
    int r = Exchange(req, sizeof req, reply, sizeof reply, kProbeTimeoutMs);
    if (r != 0) return r;
    int v = DbMsgValue(reply);
    if (v == 1) return kActive;
    if (v == 0) return kStandby;
    return kStarting;  // 255: it is still waiting for its verdict
  }

 private:
  bool tcp() const { return slot_.kind & SLOT_KIND_TCP; }
  int Connect() {
    if (tcp()) return ZarnDConnect(slot_.host);
    return qnx6_name_locate(slot_.path, name_.c_str());
  }
  void Close() {
    if (conn_ < 0) return;
    if (tcp()) close(conn_);
    else qnx6_vc_detach(conn_);
    conn_ = -1;
  }

  ServerSlot slot_;
  std::string name_;
  int conn_ = -1;
};

class Messenger {
 public:
  Messenger(int own, std::string server) : own_(own), server_(std::move(server)) {
    if (const char* l = std::getenv("TWINLINK_LOG")) log_ = l;
  }
  ~Messenger() {
    delete partner_;
    delete relay_;
  }
  Messenger(const Messenger&) = delete;
  Messenger& operator=(const Messenger&) = delete;

  // Finds the partner slot of the server's entry; false when there is none.
  bool FindPartner() {
    const char* list = std::getenv("SRVRLIST");
    if (!list || !*list) return false;
    ServerListEntry* e = LocateServer(server_.c_str());
    if (!e || e->slotCount != 2) return false;
    int me = -1;
    for (int i = 0; i < 2; ++i)
      if (!(e->slot[i].kind & SLOT_KIND_TCP) && e->slot[i].node == getnid()) me = i;
    if (me < 0)
      for (int i = 0; i < 2; ++i)
        if (e->slot[i].kind == SLOT_KIND_OWN) me = i;
    if (me < 0) return false;
    ownIndex_ = me;
    const ServerSlot& other = e->slot[1 - me];
    partner_ = new Partner(other, "MRTDBS/" + server_);
    if (!(other.kind & SLOT_KIND_TCP)) {
      partnerNode_ = other.node;
      partnerRelay_ = std::string(other.path) + "/dev/name/local/TWINLINK/" + server_;
      relay_ = new Partner(other, "TWINLINK/" + server_);
      // The partner's messenger hands us its access requests (see Relay).
      attach_ = qnx6_name_attach(1, ("TWINLINK/" + server_).c_str());
    }
    return true;
  }

  // The role this server starts in.
  int Decide() {
    if (!partner_) {
      const char* v = std::getenv("TWINLINK_VERDICT");
      return v && std::strcmp(v, "0") == 0 ? 0 : 1;
    }
    int64_t start = NowMs();
    for (;;) {
      int waited = int(NowMs() - start);
      switch (partner_->State()) {
        case kGone:
        case kSilent:
        case kLate: return 1;
        case kActive: return 0;
        case kStandby:
          // A standby whose active server was this node's: it takes over when it sees us
          // starting; should it not, this one goes ahead.
          if (waited > 5000) return 1;
          break;
        case kStarting:
          // Both start: the first slot's server is active, unless the other one settles first.
          if (ownIndex_ == 0 && waited > 1000) return 1;
          if (waited > 10000) return 0;
          break;
      }
      SleepMs(100);
    }
  }

  // Tells the own server something (types 16 to 24); false when the server is gone.
  bool Tell(int type, int value = 0) {
    uint8_t msg[20] = {};
    DbPutU16(msg, DBMSG_OFF_TYPE, uint16_t(type));
    DbPutU16(msg, DBMSG_OFF_HEADER_SIZE, 20);
    DbPutU8(msg, DBMSG_OFF_VALUE, uint8_t(value));
    uint8_t ack[20];
    return MsgSend(own_, msg, sizeof msg, ack, sizeof ack) >= 0;
  }

  int Run() {
    role_ = Decide();
    if (!Tell(REQ_STATE, role_)) return 1;
    std::vector<uint8_t> msg(IPC_MAX_MESSAGE), reply(IPC_MAX_MESSAGE);
    std::vector<uint8_t> next;
    std::vector<uint8_t> untaken;  // a user change the partner did not take
    int untakenAnswer = 0;
    int64_t nextProbe = 0;
    for (;;) {
      if (partner_ && NowMs() >= nextProbe) {
        if (!Watch()) return 0;
        nextProbe = NowMs() + kProbeMs;
      }
      if (!Relay()) return 0;
      next.assign(16, 0);
      DbPutU16(next.data(), DBMSG_OFF_TYPE, REQ_SBY_NEXT);
      DbPutU16(next.data(), DBMSG_OFF_HEADER_SIZE, 16);
      if (!untaken.empty()) {
        DbPutU16(next.data(), DBMSG_OFF_DATA_LENGTH, uint16_t(untaken.size()));
        DbPutU8(next.data(), DBMSG_OFF_VALUE, uint8_t(untakenAnswer));
        next.insert(next.end(), untaken.begin(), untaken.end());
        untaken.clear();
      }
      if (MsgSend(own_, next.data(), next.size(), msg.data(), msg.size()) < 0) return 0;  // server gone
      size_t len = std::min(MsgSendReplyLength(), msg.size());
      if (len < DBMSG_HEADER_SIZE || DbMsgCode(msg.data()) == REQ_SBY_IDLE) continue;
      Log(msg.data(), len);
      // Only an active server's changes go over, and only to a partner that has been brought
      // up to date; the next request 17 tells the server this one is through.
      // Access requests go through the partner's messenger: its server takes a user's node
      // only from a relay on its own node.
      int code = DbMsgCode(msg.data());
      Partner* to = relay_ && code >= REQ_ACCESS_FIRST && code <= REQ_ACCESS_LAST ? relay_ : partner_;
      if (!partner_ || role_ != 1) continue;
      // The own server took this change: one the partner has not is told there. A standby that
      // is not fed misses it for good, since the full update brings the records, not the users.
      bool userChange = code == REQ_AM_ADD_USER || code == REQ_AM_DELETE_USER;
      if (!fed_ && !userChange) continue;
      reply[0] = 0;
      bool passed = fed_ && Forward(to, msg.data(), len, reply);
      if (userChange && (!passed || reply[0] != kAccessOk) && len <= IPC_MAX_MESSAGE - 16) {
        untaken.assign(msg.begin(), msg.begin() + long(len));
        untakenAnswer = passed ? reply[0] : 0;
      }
      if (fed_ && !passed) {
        LoseStandby();
        if (!Tell(REQ_SBY_STANDBY_LOST)) return 0;
      }
    }
  }

 private:
  // Passes a change on; a failure that only shows that this process was stopped is tried once
  // more (the partner may have the change already: its requests bear repeating). So is one on a
  // connection kept from before that broke: the partner's process was restarted since (the
  // relay to its messenger carries only access requests and may be long unused), and the new
  // one takes the change on a new connection.
  bool Forward(Partner* to, const uint8_t* msg, size_t len, std::vector<uint8_t>& reply) {
    bool kept = to->Connected();
    int r = to->Exchange(msg, len, reply.data(), reply.size(), kForwardTimeoutMs);
    if (r == kLate || (r == kGone && kept))
      r = to->Exchange(msg, len, reply.data(), reply.size(), kForwardTimeoutMs);
    return r == 0;
  }

  void LoseStandby() {
    if (fed_) lostStandby_ = true;
    fed_ = false;
  }

  // Whether this active server gives way to a partner that is active too.
  bool GiveWayToActivePartner() {
    int64_t now = NowMs();
    if (bothActiveSince_ == 0) bothActiveSince_ = now;
    bool long_ = now - bothActiveSince_ > kBothActiveMs;
    // This one took over from a partner that was away: the partner gives way. Should both have
    // taken over (both were standbys), the second slot does after a while.
    if (tookOver_) return ownIndex_ == 1 && long_;
    // The standby this server fed (or lost) took over while this one was away; or both started
    // at the same moment and the second slot gives way; or the partner is still active after a
    // while: then it has taken over.
    return fed_ || lostStandby_ || ownIndex_ == 1 || long_;
  }

  // Asks the partner its state and acts on a change; false when the own server is gone.
  bool Watch() {
    int64_t now = NowMs();
    int st = partner_->State();
    if (st == kLate) return true;  // this process was stopped: no news of the partner
    if (st == kGone || st == kSilent) {
      ++gone_;
      if (st == kGone) broken_ = true;
    } else {
      gone_ = 0;
      broken_ = false;
      lastAnswer_ = now;
    }
    if (lastAnswer_ == 0) lastAnswer_ = now;
    // A dead partner is lost at once; a silent one (hung, or its node cut off) only after a
    // while, so that a short stall only delays its clients.
    bool lost = (gone_ >= kGoneProbes && (broken_ || now - lastAnswer_ >= kSilentMs)) ||
                st == kStarting;
    if (st != kActive || role_ != 1) bothActiveSince_ = 0;
    if (role_ == 1) {
      if (st == kStandby) {
        if (!fed_) {
          // A standby that (re)appears gets the whole database.
          fed_ = true;
          tookOver_ = false;
          lostStandby_ = false;
          return Tell(REQ_SBY_STANDBY_LOST) && Tell(REQ_SBY_STANDBY_BACK);
        }
      } else if (st == kActive) {
        if (GiveWayToActivePartner()) {
          // The other one then brings this one up to date. The server refuses the changes it
          // holds that the partner has not had; everything passed on before is there.
          std::printf("Twinlink: %s is active on the partner, giving way\n", server_.c_str());
          std::fflush(stdout);
          role_ = 0;
          fed_ = lostStandby_ = tookOver_ = false;
          bothActiveSince_ = 0;
          return Tell(REQ_STATE, 0);
        }
      } else if (lost && fed_) {
        LoseStandby();
        return Tell(REQ_SBY_STANDBY_LOST);
      }
      return true;
    }
    if (lost || (st == kStandby && ownIndex_ == 0)) {
      std::printf("Twinlink: partner of %s lost, taking over\n", server_.c_str());
      std::fflush(stdout);
      role_ = 1;
      fed_ = lostStandby_ = false;
      tookOver_ = true;
      return Tell(REQ_SBY_BECOME_ACTIVE);
    }
    return true;
  }

  // Passes access requests from the partner's messenger to the own server and its answer back;
  // others are refused. False when the own server is gone.
  bool Relay() {
    if (!attach_) return true;
    for (;;) {
      _msg_info info{};
      int rcvid = MsgReceiveTimeout(attach_->chid, relayBuf_.data(), relayBuf_.size(), &info, 0);
      if (rcvid < 0) return true;
      if (rcvid == 0) {
        _pulse p;
        std::memcpy(&p, relayBuf_.data(), sizeof p);
        if (p.code == _PULSE_CODE_DISCONNECT) ConnectDetach(p.scoid);
        continue;
      }
      int code = DbMsgCode(relayBuf_.data());
      size_t len = std::min(size_t(info.msglen), relayBuf_.size());
      // The partner's messenger: the process that registered its relay name. Any other process
      // of that node would otherwise pass its user changes as ones the active server checked.
      pid_t peer = 0;
      bool fromPeer = name_owner(partnerRelay_.c_str(), &peer, nullptr) == 0 && peer == info.pid;
      if (!fromPeer || int(info.nd) != partnerNode_ || info.msglen < int(DBMSG_HEADER_SIZE) ||
          info.srcmsglen > info.msglen || code < REQ_ACCESS_FIRST || code > REQ_ACCESS_LAST) {
        MsgError(rcvid, EPERM);
        continue;
      }
      std::vector<uint8_t> answer(IPC_MAX_MESSAGE);
      if (MsgSend(own_, relayBuf_.data(), len, answer.data(), answer.size()) < 0) {
        MsgError(rcvid, EIO);
        return false;
      }
      MsgReply(rcvid, 0, answer.data(), std::min(MsgSendReplyLength(), answer.size()));
    }
  }

  void Log(const uint8_t* m, size_t len) {
    if (log_.empty()) return;
    if (std::FILE* f = std::fopen(log_.c_str(), "ab")) {
      uint8_t n[4];
      DbPutU32(n, 0, uint32_t(len));
      std::fwrite(n, 1, 4, f);
      std::fwrite(m, 1, len, f);
      std::fclose(f);
    }
  }

  int own_;
  std::string server_;
  std::string log_;
  Partner* partner_ = nullptr;
  Partner* relay_ = nullptr;      // the partner's messenger (QNX-style slots)
  name_attach_t* attach_ = nullptr;
  int partnerNode_ = -1;
  std::string partnerRelay_;      // registry path of the partner's messenger
  std::vector<uint8_t> relayBuf_ = std::vector<uint8_t>(IPC_MAX_MESSAGE);
  int ownIndex_ = 0;
  int role_ = 1;
  bool fed_ = false;  // the partner is a standby that has had the full update
  bool lostStandby_ = false;  // this active server fed a standby and lost it since
  bool tookOver_ = false;     // this server took over and has not seen the partner as standby since
  bool broken_ = false;       // the last failed probe found no connection (not a time-out)
  int64_t lastAnswer_ = 0;    // when the partner last answered a probe
  int64_t bothActiveSince_ = 0;
  int gone_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);  // a partner's daemon that goes is seen at the next exchange
  std::string server;
  if (const char* s = std::getenv("SRVRNAME")) server = s;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-s=", 3) == 0) server = argv[i] + 3;
    // -k=<index table size>: the server's; nothing here depends on it.
  }
  if (server.empty() || server.size() > size_t(SERVER_NAME_MAX)) {
    std::fprintf(stderr, "Twinlink: no server name\n");
    return 1;
  }
  std::string name = "MRTDBS/" + server;
  int coid = -1;
  for (int tries = 0; tries < 100 && coid < 0; ++tries) {  // the server registers before it starts us
    coid = name_open(name.c_str(), 0);
    if (coid < 0) SleepMs(100);
  }
  if (coid < 0) {
    std::fprintf(stderr, "Twinlink: cannot reach %s\n", name.c_str());
    return 1;
  }
  Messenger m(coid, server);
  m.FindPartner();
  int rc = m.Run();
  name_close(coid);
  return rc;
}
