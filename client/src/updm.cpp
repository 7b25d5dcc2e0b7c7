// Update-manager client: watched-record lists per server entry and requests 30, 31 and 33.
#include "client/updm.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RecordHeader.h"
#include "client/RequestType.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"

namespace {

constexpr int kHeaderSize = 32;
constexpr std::size_t kCountOffset = 20;
constexpr std::size_t kRowsOffset = 4;  // in the reply data: i32 count, then rows

const char* NameOrDefault(const char* server) { return server ? server : _GszDefServer; }

ServerListEntry* Entry(const char* server) { return LocateServer(NameOrDefault(server)); }

void CopyName(char* out, const char* in, std::size_t size) {
  std::size_t n = in ? strnlen(in, size - 1) : 0;
  if (n) std::memcpy(out, in, n);
  out[n] = 0;
}

void SetFlags(ServerListEntry* e, int flag) {
  if (!e) return;
  for (UpdmRecNode* n = e->updmFirst; n; n = n->next) n->updateFlag = std::int16_t(flag);
}

int gNodesHeld = 0;  // the nodes of every list, for UpdmNodesHeld

void FreeNode(UpdmRecNode* n) {
  std::free(n->userData);
  std::free(n);
  --gNodesHeld;
}

void FreeList(ServerListEntry* e) {
  for (UpdmRecNode* n = e->updmFirst; n;) {
    UpdmRecNode* next = n->next;
    FreeNode(n);
    n = next;
  }
  e->updmFirst = e->updmLast = nullptr;
  e->updmCount = 0;
  std::free(e->updmIndexBuf);
  e->updmIndexBuf = nullptr;
}

// Reads length bytes of the node's record by its index into the record buffer.
int ReadByIndex(const char* server, UpdmRecNode* n, int length) {
  std::uint16_t idx = UpdmNodeIndex(n);
  int status = CSQuery(REQ_READ_RECORD_BY_INDEX, server, nullptr, n->recordType, nullptr, &idx,
                       nullptr, length, nullptr);
  if (status == DB_STATUS_DONE) std::memcpy(n->head, &idx, 2);
  return status;
}

// A server's time of its last structure change is in whole seconds: a change made later in
// the same second leaves it as it was. Once the time has stood for longer than a second since
// it was first seen, every change of its second was made before the next request; two
// seconds leave room for the two clocks.
constexpr std::uint64_t kStructureSettleMs = 2000;

std::uint64_t SteadyMs() {
  return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
}
UpdmClockFn gClock = SteadyMs;

// The wall clock, in ms since the epoch.
std::uint64_t WallMs() {
  return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
}
UpdmClockFn gWallClock = WallMs;

// A clock set back (ClockSet sets every node's) runs the seconds it was set back over once
// more: a change made in one of them can give the server the very time of its last structure
// change again. A step back of more than this is taken for such a setting.
constexpr std::int64_t kClockStepMs = 1000;

// Generations of every server's record set: one count for the process.
std::uint32_t gGenerations = 0;
std::uint32_t NewGeneration() {
  if (++gGenerations == 0) ++gGenerations;
  return gGenerations;
}

}  // namespace

// ---- The list --------------------------------------------------------------------------------

UpdmRecNode* UpdmFindRec(ServerListEntry* entry, const char* group, int recordType,
                         const char* record) {
  if (!entry || !group || !record) return nullptr;
  for (UpdmRecNode* n = entry->updmFirst; n; n = n->next)
    if (UpdmNodeType(n) == recordType && std::strcmp(n->group, group) == 0 &&
        std::strcmp(n->record, record) == 0)
      return n;
  return nullptr;
}

UpdmRecNode* UpdmAddRecToList(const char* server, const char* group, int recordType,
                              const char* record) {
  ServerListEntry* e = Entry(server);
  if (!e || !group || !record) return nullptr;
  int size = ZarnSizeof(recordType);
  if (UpdmRecNode* n = UpdmFindRec(e, group, recordType, record)) {
    if (size > 0) ReadByIndex(e->name, n, size);
    return n;
  }
  if (size <= 0) return nullptr;
  std::uint16_t idx = 0;
  if (CSQuery(REQ_READ_RECORD, e->name, group, recordType, record, &idx, nullptr, size,
              nullptr) != DB_STATUS_DONE)
    return nullptr;
  auto* n = static_cast<UpdmRecNode*>(std::calloc(1, sizeof(UpdmRecNode)));
  if (!n) return nullptr;
  ++gNodesHeld;
  CopyName(n->group, group, sizeof n->group);
  CopyName(n->record, record, sizeof n->record);
  n->recordType = std::int16_t(recordType);
  std::memcpy(n->head, _GstDbRec, size < UPDM_HEAD_SIZE ? std::size_t(size) : UPDM_HEAD_SIZE);
  n->updateFlag = UPDM_CHANGED;
  n->prev = e->updmLast;
  if (e->updmLast)
    e->updmLast->next = n;
  else
    e->updmFirst = n;
  e->updmLast = n;
  if (!n->prev)
    e->updmCount = 1;
  else if (e->updmCount < UPDM_MAX_LISTED)
    ++e->updmCount;
  return n;
}

UpdmRecNode* UpdmGetFirst(const char* server) {
  ServerListEntry* e = Entry(server);
  return e ? e->updmFirst : nullptr;
}

UpdmRecNode* UpdmGetLast(const char* server) {
  ServerListEntry* e = Entry(server);
  return e ? e->updmLast : nullptr;
}

void UpdmDelRecFromList(const char* server, UpdmRecNode* node) {
  ServerListEntry* e = Entry(server);
  if (!e || !node) return;
  UpdmRecNode* n = e->updmFirst;
  while (n && n != node) n = n->next;
  if (!n) return;
  if (e->updmFirst == node && e->updmLast == node) {
    UpdmDoUnregister(e);
    FreeList(e);
    return;
  }
  if (node->prev) node->prev->next = node->next;
  else e->updmFirst = node->next;
  if (node->next) node->next->prev = node->prev;
  else e->updmLast = node->prev;
  FreeNode(node);
  // The count follows the nodes, saturating as it does when they are added.
  int count = 0;
  for (UpdmRecNode* m = e->updmFirst; m && count < UPDM_MAX_LISTED; m = m->next) ++count;
  e->updmCount = count;
}

int UpdmFreeRecList(const char* server) {
  if (server) {
    if (ServerListEntry* e = LocateServer(server)) FreeList(e);
    return 1;
  }
  for (ServerListEntry* e = _GstServerList; e; e = e->next) FreeList(e);
  return 1;
}

int UpdmNodesHeld() { return gNodesHeld; }

int UpdmReadRec(const char* server, UpdmRecNode* node) {
  if (!node) return 0;
  int size = ZarnSizeof(node->recordType);
  if (size <= 0) return size;
  return ReadByIndex(NameOrDefault(server), node, size);
}

// ---- Subscription ----------------------------------------------------------------------------

int UpdmDoRegister(ServerListEntry* entry) {
  if (!entry || !entry->updmFirst) return 1;
  ServerListEntry* e = ZarnServerLoc(entry->name);
  if (!e || !GvpMessageBuffer) return -1;
  int count = entry->updmCount;
  if (count < 1 || count > UPDM_MAX_LISTED) return -2;
  if (count < UPDM_MAX_LISTED) {
    auto* buf = static_cast<std::uint16_t*>(
        std::realloc(entry->updmIndexBuf, std::size_t(count) * sizeof(std::uint16_t)));
    if (!buf) return -2;  // the old buffer stays
    entry->updmIndexBuf = buf;
    int i = 0;
    for (UpdmRecNode* n = entry->updmFirst; n && i < count; n = n->next) buf[i++] = UpdmNodeIndex(n);
    count = i;
  }
  int dataLength = count < UPDM_MAX_LISTED ? 2 * count : 0;
  _SetHeader(REQ_UPD_SUBSCRIBE, 0, kHeaderSize, dataLength);
  if (dataLength) {
    DbPutU16(GvpMessageBuffer, kCountOffset, std::uint16_t(count));
    for (int i = 0; i < count; ++i)
      DbPutU16(GvpMessageBuffer, kHeaderSize + 2 * std::size_t(i), entry->updmIndexBuf[i]);
  }
  if (DoSend(e) != 0) return -2;
  int status = DbMsgStatus(GvpMessageBuffer);
  if (status == DB_STATUS_ACCEPTED) return status;
  std::free(entry->updmIndexBuf);
  entry->updmIndexBuf = nullptr;
  return status;
}

int UpdmDoUnregister(ServerListEntry* entry) {
  if (!entry || !entry->updmFirst) return 1;
  ServerListEntry* e = ZarnServerLoc(entry->name);
  if (!e || !GvpMessageBuffer || entry->updmCount == 0) return -1;
  _SetHeader(REQ_UPD_UNSUBSCRIBE, 0, kHeaderSize, 0);
  if (DoSend(e) != 0) return -2;
  return DbMsgStatus(GvpMessageBuffer);
}

int UpdmDoGet(ServerListEntry* entry) {
  if (!entry) return -1;
  ServerListEntry* e = ZarnServerLoc(entry->name);
  if (!e || !GvpMessageBuffer) return -1;
  _SetHeader(REQ_UPD_READ, 0, kHeaderSize, 0);
  if (DoSend(e) != 0) {
    entry->reread = 1;
    SetFlags(entry, UPDM_INVALID);
    return -2;
  }
  if (entry->reread) {
    // After a rescan or a lost fetch the rows may have missed changes: read every head.
    for (UpdmRecNode* n = entry->updmFirst; n; n = n->next) {
      if (ReadByIndex(entry->name, n, UPDM_HEAD_SIZE) == DB_STATUS_DONE) {
        std::memcpy(n->head, _GstDbRec, UPDM_HEAD_SIZE);
        n->updateFlag = UPDM_CHANGED;
      } else {
        n->updateFlag = UPDM_INVALID;
      }
    }
    entry->reread = 0;
    return 1;
  }
  int status = DbMsgStatus(GvpMessageBuffer);
  if (status != DB_STATUS_DONE && status != DB_STATUS_UPD_MISSED) {
    // The server no longer knew the subscription: what changed meanwhile was not noted.
    UpdmRegisterList(entry->name);
    entry->reread = 1;
    return status;
  }
  // Changes the server could not note: every head is read again at the next fetch.
  if (status == DB_STATUS_UPD_MISSED) entry->reread = 1;
  std::size_t hs = DbMsgHeaderSize(GvpMessageBuffer), dl = DbMsgDataLength(GvpMessageBuffer);
  std::size_t cap = std::size_t(_GuMaxSize) + DBMSG_MAX_HEADER;
  if (hs > cap || dl < kRowsOffset) return 0;
  if (dl > _GuMaxSize) dl = _GuMaxSize;
  if (hs + dl > cap) dl = cap - hs;
  std::memcpy(_GstDbRec, GvpMessageBuffer + hs, dl);
  int rows = DbGetI32(_GstDbRec, 0);
  int fit = int((dl - kRowsOffset) / UPDM_HEAD_SIZE);
  if (rows < 0) rows = 0;
  if (rows > fit) rows = fit;
  for (int i = 0; i < rows; ++i) {
    const std::uint8_t* row = _GstDbRec + kRowsOffset + std::size_t(i) * UPDM_HEAD_SIZE;
    std::uint16_t index = DbGetU16(row, 0);
    for (UpdmRecNode* n = entry->updmFirst; n; n = n->next) {
      if (UpdmNodeIndex(n) != index) continue;
      std::memcpy(n->head, row, UPDM_HEAD_SIZE);
      n->updateFlag = UPDM_CHANGED;
      break;
    }
  }
  return rows;
}

int UpdmRegisterList(const char* server) {
  if (server) {
    ServerListEntry* e = LocateServer(server);
    return e ? UpdmDoRegister(e) : -1;
  }
  for (ServerListEntry* e = BuildZozodizServerList(); e; e = e->next)
    if (UpdmDoRegister(e) == -17) break;
  return 1;
}

int UpdmUnregisterList(const char* server) {
  if (server) {
    ServerListEntry* e = LocateServer(server);
    return e ? UpdmDoUnregister(e) : -1;
  }
  for (ServerListEntry* e = BuildZozodizServerList(); e; e = e->next) UpdmDoUnregister(e);
  return 1;
}

int UpdmGetData(const char* server) {
  if (server) {
    ServerListEntry* e = LocateServer(server);
    return e ? UpdmDoGet(e) : -1;
  }
  bool failed = false, delivered = false;
  for (ServerListEntry* e = BuildZozodizServerList(); e; e = e->next) {
    if (!e->updmFirst) continue;
    int r = UpdmDoGet(e);
    if (r == -2) failed = true;
    else if (r > 0) delivered = true;
  }
  return failed ? 254 : delivered ? 1 : 0;
}

// ---- The record set ------------------------------------------------------------------------

std::uint32_t UpdmRecordSetGeneration(const char* server) {
  ServerListEntry* entry = Entry(server);
  if (!entry) return 0;
  const std::uint64_t asked = gClock();
  ServerListEntry* e = ZarnServerLoc(entry->name);
  bool answered = false;
  if (e && GvpMessageBuffer) {
    _SetHeader(REQ_PING | 1 << 8, 0, int(DBMSG_HEADER_SIZE), 0);
    answered = DoSend(e) == 0 && DbMsgStatus(GvpMessageBuffer) == DB_STATUS_DONE;
  }
  if (!answered) {
    entry->recordSetGeneration = 0;  // the next answer starts afresh
    return 0;
  }
  const std::uint32_t time = DbGetU32(GvpMessageBuffer, 8);
  const std::uint64_t now = gClock();
  const std::int64_t offset = std::int64_t(gWallClock() - now);
  const std::int64_t back = entry->structureClockOffset - offset;
  entry->structureClockOffset = offset;
  // With the clocks set back, the server's clock comes back to the time it told only once
  // the time set back has passed again: the time stands from then on.
  const std::uint64_t again = back > kClockStepMs ? std::uint64_t(back) : 0;
  if (entry->recordSetGeneration == 0 || time != entry->structureTime) {
    entry->structureTime = time;
    entry->structureSeen = now + again;
    entry->structureSettled = false;
    return entry->recordSetGeneration = NewGeneration();
  }
  if (again) {
    entry->structureSeen = std::max(entry->structureSeen, now + again);
    entry->structureSettled = false;
  }
  if (entry->structureSettled) return entry->recordSetGeneration;
  // Still within reach of a change in the same second: every call is a new generation, the
  // first one asked after the time has stood long enough the last.
  if (asked >= entry->structureSeen + kStructureSettleMs) entry->structureSettled = true;
  return entry->recordSetGeneration = NewGeneration();
}

int UpdmIndexesHoldNames(const char* server, UpdmRecNode* const* nodes, int count, int* at) {
  for (int i = 0; i < count; ++i) at[i] = 0;
  ServerListEntry* entry = Entry(server);
  ServerListEntry* e = entry ? ZarnServerLoc(entry->name) : nullptr;
  if (!e || !GvpMessageBuffer) {
    for (int i = 0; i < count; ++i) at[i] = DB_RESULT_NOT_LOCATED;
    return DB_RESULT_NOT_LOCATED;
  }
  // Each answer is the records' data one after the other, each at its type's size, zeros for a
  // record not found: its head's index tells where the record of the names is.
  const std::size_t replyLimit = std::min<std::size_t>(MULTI_READ_LIMIT, _GuMaxSize);
  std::vector<RecordAddress> entries;
  std::vector<int> sizes;
  int next = 0;
  while (next < count) {
    entries.clear();
    sizes.clear();
    std::size_t sum = 0;
    int end = next;
    for (; end < count; ++end) {
      const int size = std::max(ZarnSizeof(nodes[end]->recordType), 0);
      if (end > next && (sum + size > replyLimit ||
                         (entries.size() + 1) * sizeof(RecordAddress) > _GuMaxSize))
        break;
      RecordAddress a{};
      CopyName(a.group, nodes[end]->group, sizeof a.group);
      CopyName(a.record, nodes[end]->record, sizeof a.record);
      a.recordType = nodes[end]->recordType;
      entries.push_back(a);
      sizes.push_back(size);
      sum += size;
    }
    const std::size_t bytes = entries.size() * sizeof(RecordAddress);
    _SetHeader(REQ_MULTI_READ, 0, DBMSG_HEADER_SIZE, int(bytes));
    std::memcpy(GvpMessageBuffer + DBMSG_HEADER_SIZE, entries.data(), bytes);
    int status = DoSend(e) != 0 ? DB_RESULT_SEND_FAILED : DbMsgStatus(GvpMessageBuffer);
    if (status != DB_STATUS_DONE) {
      for (int i = next; i < count; ++i) at[i] = status < 0 ? status : 0;
      return status;
    }
    const std::uint8_t* data = GvpMessageBuffer + DbMsgHeaderSize(GvpMessageBuffer);
    const std::size_t length = DbMsgDataLength(GvpMessageBuffer);
    std::size_t offset = 0;
    for (int i = next; i < end; ++i) {
      const std::size_t size = std::size_t(sizes[i - next]);
      if (size < 4 || offset + size > length) break;  // left out of the answer: asked again
      at[i] = DbGetU16(data, offset + RecHead::Index) == UpdmNodeIndex(nodes[i]) &&
                      DbGetU16(data, offset + RecHead::Type) == std::uint16_t(nodes[i]->recordType)
                  ? 1
                  : 0;
      offset += size;
    }
    next = end;
  }
  return 1;
}

void UpdmSetRecordSetClock(UpdmClockFn clock) { gClock = clock ? clock : SteadyMs; }
void UpdmSetRecordSetWallClock(UpdmClockFn clock) { gWallClock = clock ? clock : WallMs; }

// ---- Flags -----------------------------------------------------------------------------------

int UpdmSetInvalid(ServerListEntry* entry) {
  SetFlags(entry, UPDM_INVALID);
  return 0;
}

int SetChangeDataToFail(ServerListEntry* entry) {
  SetFlags(entry, UPDM_INVALID);
  return 0;
}

int UpdmDoClearUpdFlag(ServerListEntry* entry) {
  SetFlags(entry, UPDM_SEEN);
  return 1;
}

int UpdmDoSetUpdFlag(ServerListEntry* entry) {
  SetFlags(entry, UPDM_CHANGED);
  return 1;
}

int UpdmClearUpdateFlag(const char* server) {
  if (server) {
    SetFlags(LocateServer(server), UPDM_SEEN);
    return 1;
  }
  for (ServerListEntry* e = _GstServerList; e; e = e->next) SetFlags(e, UPDM_SEEN);
  return 1;
}

int UpdmSetUpdateFlag(const char* server) {
  if (server) {
    SetFlags(LocateServer(server), UPDM_CHANGED);
    return 1;
  }
  for (ServerListEntry* e = _GstServerList; e; e = e->next) SetFlags(e, UPDM_CHANGED);
  return 1;
}
