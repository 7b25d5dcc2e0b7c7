// The server's side of standby operation: the initial role, the messenger's verdict, the
// messenger protocol, mirroring of changing requests and the queue that holds them.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "platform/ipc/ipc.h"
#include "platform/proc/proc.h"
#include "server/Zarn/model.h"
#include "server/Zarn/src/zarn_internal.h"
#include "server/Zarn/zarn.h"

namespace {

bool g_messengerWaiting = false;  // its request 17 is held (GbDMNotReadyForWork clear)
int GuMessengerReplyPid = 0;      // receive id of the messenger's last message
bool g_fullUpdatePending = false;
bool g_queueConfigured = false;
size_t GnMaxLength = 100;
bool g_unboundedQueue = false;    // while the full update runs nothing may be dropped
std::deque<std::vector<uint8_t>> GstQueue;

ServerListEntry* OwnEntry() {
  const char* list = std::getenv("SRVRLIST");
  if (!list || !*list) return nullptr;  // no list: a single server, nothing to mirror to
  return LocateServer(GstDatabase->serverName);
}

int PartnerNode(const ServerListEntry* e) {
  int own = getnid();
  for (int i = 0; i < e->slotCount && i < 2; ++i)
    if (e->slot[i].node != own) return e->slot[i].node;
  return -1;
}

int QueuePut(const uint8_t* msg, size_t len) {
  if (!g_queueConfigured) return 0;
  if (GstQueue.size() >= GnMaxLength && !g_unboundedQueue) {
    std::printf("Message is lost\n");
    return 0;
  }
  GstQueue.emplace_back(msg, msg + len);
  return 1;
}

void ReplyToMessenger(size_t len) {
  ReplyBuffer(GuMessengerReplyPid, len);
  g_messengerWaiting = false;
}

}  // namespace

void RegistrationStartZarn() {
  if (!GstDatabase) {
    std::printf("Initialization() should be called first\n");
    std::exit(1);
  }
  ServerListEntry* e = OwnEntry();
  if (!e || e->slotCount < 1) return;  // active
  if (e->slotCount == 1) {
    GbBackupAvail = 0;
    return;
  }
  GbBackupAvail = 1;
  if ((e->slot[0].kind & SLOT_KIND_TCP) || (e->slot[1].kind & SLOT_KIND_TCP)) return;
  int own = getnid();
  int partner;
  if (e->slot[0].node == own) partner = 1;
  else if (e->slot[1].node == own) partner = 0;
  else {
    std::printf("Configurartion error\n");
    std::exit(1);
  }
  GbStatus = IsRemoteServerRunning(e->slot[partner].path, GstDatabase->serverName) ? 0 : 1;
}

void StateWeShouldBe() {
  char server[32], size[32];
  std::snprintf(server, sizeof server, "-s=%s", GstDatabase->serverName);
  std::snprintf(size, sizeof size, "-k=%u", unsigned(GuMaxIndex));
  const char* args[] = {server, size, nullptr};
  GuMessengerPid = StartTask("Twinlink", args, 28018);
  if (GuMessengerPid <= 0) {
    GbBackupAvail = 0;
    return;  // go on with the role found from the server list
  }
  GbBackupAvail = 1;
  SetTaskPriority(GuMessengerPid, 20);

  int role = GbStatus;
  GbStatus = -1;
  while (GbStatus == -1) {
    _msg_info info{};
    int rcvid = MsgReceiveTimeout(GnChid, GcpReceiveBuf, 20, &info, 1000);
    if (rcvid < 0) {
      // A messenger that ended without a verdict leaves the role from the server list.
      if (errno == ETIMEDOUT && proc_reap(GuMessengerPid, nullptr, false) == GuMessengerPid) {
        GuMessengerPid = 0;
        GbBackupAvail = 0;
        GbStatus = role;
      }
      continue;
    }
    if (rcvid == 0) continue;  // pulses wait
    if (info.pid != GuMessengerPid) {
      MsgError(rcvid, EINVAL);  // clients come back once the role is known
      continue;
    }
    uint8_t ack = 1;
    int type = DbMsgCode(GcpReceiveBuf);
    int verdict = DbGetU8(GcpReceiveBuf, DBMSG_OFF_VALUE);
    MsgReply(rcvid, 0, &ack, 1);
    if (type == REQ_STATE) GbStatus = verdict;
  }
}

void StartStandbyTimer() { timer_settime_ms(GnStandbyTimer, 1000, 0); }

void StandbyTimerExpired() {
  if (g_messengerWaiting) {
    std::memset(GcpReceiveBuf, 0, 20);
    DbPutU16(GcpReceiveBuf, DBMSG_OFF_TYPE, REQ_SBY_IDLE);
    ReplyToMessenger(20);
  }
  StartStandbyTimer();
}

void MessengerConnectionGone(int scoid) {
  if (scoid == GuMessengerReplyPid) {
    g_messengerWaiting = false;
    GuMessengerReplyPid = 0;
  }
}

void QueueConfig(int capacity) {
  if (capacity > 0) GnMaxLength = size_t(capacity);
  g_queueConfigured = true;
}

void MessengerMessage(int rcvid) {
  GuMessengerReplyPid = rcvid;
  int code = DbMsgCode(GcpReceiveBuf);
  size_t len = ReceivedLength();
  switch (code) {
    case REQ_STATE:
      GbStatus = DbGetU8(GcpReceiveBuf, DBMSG_OFF_VALUE);
      if (GbStatus == 0) StartStandbyTimer();
      break;
    case REQ_SBY_NEXT:
      if (GstQueue.empty()) {
        g_messengerWaiting = true;  // answered by the next mirrored request or the timer
        return;
      }
      {
        std::vector<uint8_t> msg = std::move(GstQueue.front());
        GstQueue.pop_front();
        std::memcpy(GcpReceiveBuf, msg.data(), msg.size());
        ReplyToMessenger(msg.size());
      }
      return;
    case REQ_SBY_BECOME_ACTIVE:
      GbStatus = 1;
      GbBackupAvail = 0;
      g_fullUpdatePending = true;
      ResetAllUpdateCount();
      break;
    case REQ_SBY_STANDBY_LOST:
      GbBackupAvail = 0;
      g_fullUpdatePending = true;
      StartStandbyTimer();
      break;
    case REQ_SBY_STANDBY_BACK:
      GbBackupAvail = 1;
      ReplyToMessenger(len);
      if (g_fullUpdatePending) {
        UpdateStandby();  // after the answer: the update uses the receive buffer
        g_fullUpdatePending = false;
      }
      return;
    default: break;
  }
  ReplyToMessenger(len);
}

int MirrorToStandby(const uint8_t* msg, size_t len) {
  if (!GbBackupAvail || !(DbMsgFlags(msg) & DBMSG_FLAG_CLIENT)) return 1;
  ServerListEntry* e = OwnEntry();
  if (!e) return 1;
  // The copy goes to the partner; the request itself stays as its sender made it, so the
  // handler still sees the writer's node.
  std::vector<uint8_t> copy(msg, msg + len);
  int partner = PartnerNode(e);
  if (partner >= 0) DbPutI32(copy.data(), DBMSG_OFF_NODE, partner);
  DbPutU8(copy.data(), DBMSG_OFF_FLAGS, DbMsgFlags(msg) & ~DBMSG_FLAG_CLIENT);
  if (g_messengerWaiting) {
    MsgReply(GuMessengerReplyPid, 0, copy.data(), copy.size());
    g_messengerWaiting = false;
    return 1;
  }
  return QueuePut(copy.data(), copy.size());
}

int SendToStandbyServer() { return MirrorToStandby(GcpReceiveBuf, ReceivedLength()); }

int SendAccessToStandby() {
  if (!OwnEntry()) return 1;
  size_t len = ReceivedLength();
  if (g_messengerWaiting) {
    ReplyToMessenger(len);
    return 1;
  }
  return QueuePut(GcpReceiveBuf, len);
}

void UpdateStandby() {
  std::printf("Update Standby from Active\n");
  g_unboundedQueue = true;
  for (DbGroup* g = GstDatabase->firstGroup; g; g = g->next) {
    if (std::strcmp(g->name, "_SYSTEM_DATA") == 0) continue;
    for (DbItem* it = g->firstItem; it; it = it->next) {
      for (DbRecord* r = it->firstRecord; r; r = r->next) {
        if (r->dataSize == 0) continue;
        RecordData d = r->view();
        uint32_t flags = d.Flags();
        bool inAlarm = flags & (RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged);
        if (inAlarm) d.SetFlags(flags | RecordFlag::EventToReport);  // the standby raises it again
        size_t size = r->dataSize > GnReceiveBufSize - 32 ? GnReceiveBufSize - 32 : r->dataSize;
        std::memset(GcpReceiveBuf, 0, 248);
        DbPutU16(GcpReceiveBuf, DBMSG_OFF_TYPE, REQ_WRITE_RECORD_BY_INDEX);
        DbPutI32(GcpReceiveBuf, DBMSG_OFF_NODE, getnid());
        DbPutU8(GcpReceiveBuf, DBMSG_OFF_FLAGS, DBMSG_FLAG_CLIENT);
        DbPutU16(GcpReceiveBuf, 16, r->type);
        DbPutU16(GcpReceiveBuf, 18, r->index);
        DbPutU16(GcpReceiveBuf, 20, 0);
        DbPutU32(GcpReceiveBuf, 24, uint32_t(size));
        DbPutU16(GcpReceiveBuf, DBMSG_OFF_HEADER_SIZE, 32);
        DbPutU16(GcpReceiveBuf, DBMSG_OFF_DATA_LENGTH, uint16_t(size));
        std::memcpy(GcpReceiveBuf + 32, r->data(), size);
        SendToStandbyServer();
        if (inAlarm) d.SetFlags(d.Flags() & ~RecordFlag::EventToReport);
      }
    }
  }
  g_unboundedQueue = false;
  std::printf("Completed Update of Standby from Active\n");
  GuLastDBUpdate = uint32_t(std::time(nullptr));
}
