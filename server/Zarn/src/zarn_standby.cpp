// The server's side of standby operation: the initial role, the messenger's verdict, the
// messenger protocol, mirroring of changing requests, the queue that holds them and the full
// update of a standby that comes back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "platform/files/files.h"
#include "platform/ipc/ipc.h"
#include "platform/proc/proc.h"
#include "server/Zarn/access.h"
#include "server/Zarn/model.h"
#include "server/Zarn/records.h"
#include "server/Zarn/src/zarn_internal.h"
#include "server/Zarn/standby.h"
#include "server/Zarn/zarn.h"

namespace {

bool g_messengerWaiting = false;  // its request 17 is held (GbDMNotReadyForWork clear)
int GuMessengerReplyPid = 0;      // receive id of the messenger's last message
bool g_fullUpdatePending = false;

// ---- The standby queue ----

struct QueueEntry {
  std::vector<uint8_t> bytes;  // empty when the message is in the overflow file
  uint32_t length = 0;
  bool inFile = false;
};

struct StandbyQueue {
  int inMemory = 0;
  int held = 0;
  int fd = -1;               // overflow file, -1 none
  int64_t fileBytes = 0;     // bytes held in the file
  int64_t readOffset = 0;
  int64_t writeOffset = 0;
  std::deque<QueueEntry> entries;
};

StandbyQueue* GstQueue = nullptr;
int GnMaxLength = 100;
bool g_fileForUpdate = false;  // opened by the full update, closed once it has drained



// ---- Mirrored requests the messenger has not confirmed, and the replies that wait ----

// Counts of mirrored requests: put into the queue or handed over, handed to the messenger,
// and confirmed (the messenger asked for the next one after it had been handed this one).
uint64_t g_mirrored = 0, g_handed = 0, g_confirmed = 0;
// Mirrored count at the end of the last full update: until the standby has had all of it, it is
// not a copy yet and holding a client's reply would only delay it.
uint64_t g_updateEnd = 0;
bool g_pair = false;  // the own entry has two slots: there can be a standby to wait for

struct HeldReply {
  int rcvid;
  uint64_t waitsFor;  // confirmed count that releases it
  time_t since;
  std::vector<uint8_t> bytes;
};
std::deque<HeldReply> g_heldReplies;
constexpr int kMaxHoldSeconds = 10;  // a stuck messenger must not stall the clients

void ReleaseConfirmed() {
  while (!g_heldReplies.empty() && g_heldReplies.front().waitsFor <= g_confirmed) {
    HeldReply& h = g_heldReplies.front();
    MsgReply(h.rcvid, 0, h.bytes.data(), h.bytes.size());
    g_heldReplies.pop_front();
  }
}

// Purges made on this active server (the latest kMaxPurges): every full update sends them
// again first, so that what was deleted while the standby was away goes there too (a purge of
// something the standby does not have does nothing; what was made again since is made again
// after them).
std::deque<std::vector<uint8_t>> g_purges;
constexpr size_t kMaxPurges = 4096;

void NotePurge(const uint8_t* msg, size_t len) {
  int code = DbMsgCode(msg);
  if (code != REQ_PURGE_GROUP && code != REQ_PURGE_ITEM && code != REQ_PURGE_RECORD) return;
  if (!g_pair || GbStatus != 1) return;
  if (g_purges.size() >= kMaxPurges) g_purges.pop_front();
  g_purges.emplace_back(msg, msg + len);
}

ServerListEntry* OwnEntry() {
  const char* list = std::getenv("SRVRLIST");
  if (!list || !*list) return nullptr;  // no list: a single server, nothing to mirror to
  return LocateServer(GstDatabase->serverName);
}

// The node of the other slot; the own node when the entry has no other one.
int PartnerNode(const ServerListEntry* e) {
  int own = getnid();
  for (int i = 0; i < e->slotCount && i < 2; ++i)
    if (e->slot[i].node != own) return e->slot[i].node;
  return own;
}

void ReplyToMessenger(size_t len) {
  ReplyBuffer(GuMessengerReplyPid, len);
  g_messengerWaiting = false;
}

// Hands a whole message to the waiting messenger, or queues it.
int PassOn(const uint8_t* msg, size_t len) {
  if (g_messengerWaiting) {
    MsgReply(GuMessengerReplyPid, 0, msg, len);
    g_messengerWaiting = false;
    ++g_mirrored;
    ++g_handed;
    return 1;
  }
  int put = QueuePut(msg, len);
  if (put) ++g_mirrored;
  return put;
}

// The messenger asks for the next message: everything handed to it before is confirmed.
void NextForMessenger() {
  g_confirmed = g_handed;
  ReleaseConfirmed();
  if (!QueueGet(GcpReceiveBuf)) {
    g_messengerWaiting = true;  // answered by the next mirrored request or the timer
    return;
  }
  ++g_handed;
  ReplyToMessenger(ReceivedLength());
}

}  // namespace

// ---- Queue ----

bool QueueConfig(int capacity, bool overflow) {
  if (capacity > 0) GnMaxLength = capacity;
  if (!GstQueue) GstQueue = new (std::nothrow) StandbyQueue;
  if (!GstQueue) return false;
  if (!overflow || GstQueue->fd >= 0) return true;
  const char* dir = ipc_run_dir();  // private to this user (0700), never a shared /tmp name
  if (!dir) return false;
  std::string path = std::string(dir) + "/ZarnQueue.XXXXXX";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  unlink(name.data());  // removed however the process ends
  GstQueue->fd = fd;
  GstQueue->fileBytes = GstQueue->readOffset = GstQueue->writeOffset = 0;
  return true;
}

void QueueConfig(int capacity) { QueueConfig(capacity, false); }

int QueuePut(const uint8_t* message, size_t length) {
  StandbyQueue* q = GstQueue;
  if (!q || length > GnReceiveBufSize) return 0;
  QueueEntry e;
  e.length = uint32_t(length);
  if (q->inMemory < GnMaxLength) {
    e.bytes.assign(message, message + length);
    ++q->inMemory;
  } else if (q->fd >= 0) {
    uint8_t head[4];
    DbPutU32(head, 0, e.length);
    if (!PWriteAll(q->fd, head, 4, off_t(q->writeOffset)) ||
        !PWriteAll(q->fd, message, length, off_t(q->writeOffset + 4)))
      return 0;
    q->writeOffset += 4 + int64_t(length);
    q->fileBytes += 4 + int64_t(length);
    e.inFile = true;
  } else {
    std::printf("Message is lost\n");
    return 0;
  }
  q->entries.push_back(std::move(e));
  ++q->held;
  return 1;
}

uint8_t* QueueGet(uint8_t* buffer) {
  StandbyQueue* q = GstQueue;
  if (!q || q->entries.empty()) return nullptr;
  QueueEntry e = std::move(q->entries.front());
  q->entries.pop_front();
  --q->held;
  uint8_t* result = buffer;
  if (!e.inFile) {
    std::memcpy(buffer, e.bytes.data(), e.length);
    --q->inMemory;
  } else {
    uint8_t head[4];
    bool ok = q->fd >= 0 && PReadAll(q->fd, head, 4, off_t(q->readOffset)) &&
              DbGetU32(head, 0) == e.length && PReadAll(q->fd, buffer, e.length, off_t(q->readOffset + 4));
    q->readOffset += 4 + int64_t(e.length);
    q->fileBytes -= 4 + int64_t(e.length);
    if (!ok) result = nullptr;
    if (q->fileBytes <= 0 && q->fd >= 0) {
      if (g_fileForUpdate) {
        RemQueueFile();
        g_fileForUpdate = false;
      } else if (ftruncate(q->fd, 0) == 0) {
        q->fileBytes = q->readOffset = q->writeOffset = 0;
      }
    }
  }
  return result;
}

void QueueDrop() {
  StandbyQueue* q = GstQueue;
  if (!q) return;
  q->entries.clear();
  q->inMemory = q->held = 0;
  if (q->fd >= 0 && g_fileForUpdate) {
    close(q->fd);
    q->fd = -1;
    g_fileForUpdate = false;
  }
  // A file kept is written again from its start; what is left in it is never read.
  q->fileBytes = q->readOffset = q->writeOffset = 0;
}

void RemQueueFile() {
  StandbyQueue* q = GstQueue;
  if (!q || q->fd < 0) return;
  close(q->fd);
  q->fd = -1;
  size_t before = q->entries.size();
  std::erase_if(q->entries, [](const QueueEntry& e) { return e.inFile; });
  size_t dropped = before - q->entries.size();
  q->held -= int(dropped);
  // Dropped messages count as handed over, so that the later ones keep their places.
  g_handed += dropped;
  q->fileBytes = q->readOffset = q->writeOffset = 0;
}

int QueueHeld() { return GstQueue ? GstQueue->held : 0; }
int QueueHeldInFile() { return GstQueue ? GstQueue->held - GstQueue->inMemory : 0; }

void QueueReset() {
  if (!GstQueue) return;
  if (GstQueue->fd >= 0) close(GstQueue->fd);
  delete GstQueue;
  GstQueue = nullptr;
  GnMaxLength = 100;
  g_fileForUpdate = false;
}

// ---- Held replies ----

void ReplyAfterStandby(int rcvid, size_t bytes) {
  if (bytes > GnReceiveBufSize) bytes = GnReceiveBufSize;
  if (!g_pair || g_confirmed >= g_mirrored || !GbBackupAvail || g_confirmed < g_updateEnd) {
    ReplyBuffer(rcvid, bytes);
    return;
  }
  g_heldReplies.push_back({rcvid, g_mirrored, std::time(nullptr),
                           std::vector<uint8_t>(GcpReceiveBuf, GcpReceiveBuf + bytes)});
}

void ReleaseHeldReplies() {
  for (HeldReply& h : g_heldReplies) MsgReply(h.rcvid, 0, h.bytes.data(), h.bytes.size());
  g_heldReplies.clear();
}

// This server gives way to its partner, which took over while it was away. What the
// messenger passed on before is on the partner: those clients are answered as they were to be.
// The changes still waiting in the queue never reach the partner, and the full update from it
// will undo them here: those clients are told that this is not the active server, so that
// their library sends them to the partner.
void GiveWay() {
  g_confirmed = g_handed;
  ReleaseConfirmed();
  for (HeldReply& h : g_heldReplies) {
    DbMsgSetStatus(h.bytes.data(), DB_STATUS_NOT_ACTIVE);
    MsgReply(h.rcvid, 0, h.bytes.data(), h.bytes.size());
  }
  g_heldReplies.clear();
  // A user change still queued stays in force here but never reaches the partner, and the
  // full update from it brings the records, not the users: told in the log.
  std::vector<uint8_t> queued(GnReceiveBufSize);
  while (QueueHeld() > 0) {
    std::memset(queued.data(), 0, kAccessHeaderSize);  // a short message reads as zero beyond
    if (QueueGet(queued.data())) AccessChangeNotTaken(queued.data(), kAccessHeaderSize, 0);
  }
  QueueDrop();
  g_mirrored = g_handed = g_confirmed;
  g_updateEnd = g_mirrored;
  g_purges.clear();
  GbBackupAvail = 0;
  g_fullUpdatePending = true;
}

// ---- Role and messenger ----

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
  g_pair = true;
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
    // A messenger that ended without a verdict leaves the role from the server list (looked
    // at every time: clients asking all the while must not keep the start waiting).
    if (proc_reap(GuMessengerPid, nullptr, false) == GuMessengerPid) {
      GuMessengerPid = 0;
      GbBackupAvail = 0;
      GbStatus = role;
      break;
    }
    int rcvid = MsgReceiveTimeout(GnChid, GcpReceiveBuf, 20, &info, 1000);
    if (rcvid < 0) continue;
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
  if (!g_heldReplies.empty() && std::time(nullptr) - g_heldReplies.front().since > kMaxHoldSeconds)
    ReleaseHeldReplies();
  StartStandbyTimer();
}

void MessengerConnectionGone(int scoid) {
  if (scoid == GuMessengerReplyPid) {
    g_messengerWaiting = false;
    GuMessengerReplyPid = 0;
    // Nobody passes changes on any more: no standby is fed, clients are not kept waiting.
    GbBackupAvail = 0;
    g_fullUpdatePending = true;
    ReleaseHeldReplies();
  }
}

void MessengerMessage(int rcvid) {
  GuMessengerReplyPid = rcvid;
  int code = DbMsgCode(GcpReceiveBuf);
  size_t len = ReceivedLength();
  switch (code) {
    case REQ_STATE: {
      int was = GbStatus;
      GbStatus = DbGetU8(GcpReceiveBuf, DBMSG_OFF_VALUE);
      if (was == 1 && GbStatus == 0) {
        std::printf("The partner is active: this server becomes its standby\n");
        GiveWay();
      }
      if (GbStatus == 0) StartStandbyTimer();
      break;
    }
    case REQ_SBY_NEXT: {
      // The messenger's ask may carry a user change the standby did not take (its answer at
      // byte 12): told here, where the change stands.
      size_t head = size_t(DbMsgHeaderSize(GcpReceiveBuf));
      if (len > head)
        AccessChangeNotTaken(GcpReceiveBuf + head, len - head,
                             DbGetU8(GcpReceiveBuf, DBMSG_OFF_VALUE));
      NextForMessenger();
      return;
    }
    case REQ_SBY_BECOME_ACTIVE:
      GbStatus = 1;
      RenewKeptBack();
      GbBackupAvail = 0;
      g_fullUpdatePending = true;
      ResetAllUpdateCount();
      ReleaseHeldReplies();
      break;
    case REQ_SBY_STANDBY_LOST:
      GbBackupAvail = 0;
      g_fullUpdatePending = true;
      ReleaseHeldReplies();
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

// ---- Mirroring ----

int MirrorToStandby(const uint8_t* msg, size_t len) {
  // The copy's node and flags are written below: a copy is never shorter than the header.
  if (len < DBMSG_HEADER_SIZE) return 0;
  if (!(DbMsgFlags(msg) & DBMSG_FLAG_CLIENT)) return 1;
  NotePurge(msg, len);
  if (!GbBackupAvail) return 1;
  ServerListEntry* e = OwnEntry();
  if (!e) return 1;
  // The copy goes to the partner; the request itself stays as its sender made it, so the
  // handler still sees the writer's node.
  std::vector<uint8_t> copy(msg, msg + len);
  // The copy names the partner as its sender; the client's own node, where it is one the writer
  // byte cannot carry whole (beyond 127), goes in the header's first spare byte, so that the
  // standby names an acknowledgement's node as the active server does.
  const int client = DbMsgNode(msg);
  DbPutU8(copy.data(), DBMSG_OFF_RESERVED, client > 0x7F && client <= 0xFF ? uint8_t(client) : 0);
  DbPutI32(copy.data(), DBMSG_OFF_NODE, PartnerNode(e));
  DbPutU8(copy.data(), DBMSG_OFF_FLAGS, DbMsgFlags(msg) & ~DBMSG_FLAG_CLIENT);
  return PassOn(copy.data(), copy.size());
}

int SendToStandbyServer() { return MirrorToStandby(GcpReceiveBuf, ReceivedLength()); }

int SendAccessToStandby() { return SendAccessToStandby(GcpReceiveBuf, ReceivedLength()); }

int SendAccessToStandby(const uint8_t* msg, size_t len) {
  if (!OwnEntry()) return 1;
  // Flag bit 0 cleared, as in a mirrored write: the standby then tells the active server's
  // copy of a user change from a client's own, also where it comes through the network daemon.
  if (len < DBMSG_HEADER_SIZE) return PassOn(msg, len);
  std::vector<uint8_t> copy(msg, msg + len);
  DbPutU8(copy.data(), DBMSG_OFF_FLAGS, DbMsgFlags(copy.data()) & ~DBMSG_FLAG_CLIENT);
  return PassOn(copy.data(), copy.size());
}

namespace {

// Builds a client request in the receive buffer (the first 248 bytes cleared, the own node, flag
// bit 0) and mirrors it: the copy goes to the standby as the active server's own.
void MirrorBuilt(int type, size_t headerSize, size_t dataLength, const std::function<void(uint8_t*)>& fill) {
  std::memset(GcpReceiveBuf, 0, 248);
  DbPutU16(GcpReceiveBuf, DBMSG_OFF_TYPE, uint16_t(type));
  DbPutI32(GcpReceiveBuf, DBMSG_OFF_NODE, getnid());
  DbPutU8(GcpReceiveBuf, DBMSG_OFF_FLAGS, DBMSG_FLAG_CLIENT);
  DbPutU16(GcpReceiveBuf, DBMSG_OFF_HEADER_SIZE, uint16_t(headerSize));
  DbPutU16(GcpReceiveBuf, DBMSG_OFF_DATA_LENGTH, uint16_t(dataLength));
  fill(GcpReceiveBuf);
  SendToStandbyServer();
}

void PutName(uint8_t* msg, size_t at, const char* name) {
  std::memcpy(msg + at, name, strnlen(name, RecReq::NameSize - 1));
}

bool Sent(const DbGroup* g) { return std::strcmp(g->name, "_SYSTEM_DATA") != 0; }

// Brings the standby's structure in step: the purges it may have missed first, then every
// group, item and record of this server, created there when missing (a group or item that
// exists is left as it is; a write by names of no bytes creates a missing record with this
// server's index and leaves an existing one's data alone).
void UpdateStandbyStructure() {
  std::deque<std::vector<uint8_t>> purges = g_purges;  // mirroring notes them again
  for (const std::vector<uint8_t>& purge : purges) MirrorToStandby(purge.data(), purge.size());
  g_purges = std::move(purges);
  for (DbGroup* g = GstDatabase->firstGroup; g; g = g->next) {
    if (!Sent(g)) continue;
    MirrorBuilt(REQ_CREATE_GROUP, RecReq::ByNamesHeaderSize, 0,
                [g](uint8_t* m) { PutName(m, RecReq::Group, g->name); });
    for (DbItem* it = g->firstItem; it; it = it->next) {
      MirrorBuilt(REQ_CREATE_ITEM, RecReq::ByNamesHeaderSize, 0, [g, it](uint8_t* m) {
        PutName(m, RecReq::Group, g->name);
        DbPutU8(m, RecReq::RecordType, it->type);
      });
      for (DbRecord* r = it->firstRecord; r; r = r->next)
        MirrorBuilt(REQ_WRITE_RECORD, RecReq::ByNamesHeaderSize, 0, [g, r](uint8_t* m) {
          PutName(m, RecReq::Group, g->name);
          PutName(m, RecReq::Record, r->name);
          DbPutU8(m, RecReq::RecordType, r->type);
          DbPutU16(m, RecReq::Index, r->index);
        });
    }
  }
}

}  // namespace

void UpdateStandby() {
  std::printf("Update Standby from Active\n");
  // Every record must reach the standby: what does not fit into memory goes to a file.
  if (GstQueue && GstQueue->fd < 0 && QueueConfig(0, true)) g_fileForUpdate = true;
  UpdateStandbyStructure();
  for (DbGroup* g = GstDatabase->firstGroup; g; g = g->next) {
    if (!Sent(g)) continue;
    for (DbItem* it = g->firstItem; it; it = it->next) {
      for (DbRecord* r = it->firstRecord; r; r = r->next) {
        if (r->dataSize == 0) continue;
        RecordData d = r->view();
        uint32_t flags = d.Flags();
        bool inAlarm = flags & (RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged);
        if (inAlarm) d.SetFlags(flags | RecordFlag::EventToReport);  // the standby raises it again
        size_t size = r->dataSize > GnReceiveBufSize - 32 ? GnReceiveBufSize - 32 : r->dataSize;
        MirrorBuilt(REQ_WRITE_RECORD_BY_INDEX, 32, size, [r, size](uint8_t* m) {
          DbPutU16(m, 16, r->type);
          DbPutU16(m, 18, r->index);
          DbPutU16(m, 20, 0);
          DbPutU32(m, 24, uint32_t(size));
          std::memcpy(m + 32, r->data(), size);
        });
        if (inAlarm) d.SetFlags(d.Flags() & ~RecordFlag::EventToReport);
      }
    }
  }
  if (g_fileForUpdate && QueueHeldInFile() == 0) {
    RemQueueFile();  // everything fitted into memory
    g_fileForUpdate = false;
  }
  g_updateEnd = g_mirrored;
  std::printf("Completed Update of Standby from Active\n");
  GuLastDBUpdate = uint32_t(std::time(nullptr));
}
