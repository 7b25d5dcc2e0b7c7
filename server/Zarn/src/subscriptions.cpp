// Update subscriptions of the display programs (requests 30, 31 and 33).
#include "server/Zarn/subscriptions.h"

#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "client/DatabaseMsgHeader.h"
#include "client/RecordHeader.h"
#include "server/Zarn/alarms.h"
#include "server/Zarn/model.h"
#include "server/Zarn/zarn.h"
#include "platform/ipc/ipc.h"

// Collects, for each subscribed display connection, the records changed since its last read. A
// subscription is keyed by node and rcvid; PutInUpdList copies the head of a changed record into
// the rows of those whose filter takes it, and SubReadList hands the rows over and empties them.
// Nothing is pushed, so a subscriber has to keep reading: one whose lastRead is older than
// kUpdExpirySeconds is removed by PutInUpdList or ExpireUpdSubs. GnSubscriberCount must follow
// each link and unlink in GstUpdList, because AddUpdSubs checks its limit against it.
UpdateSubscription* GstUpdList = nullptr;
int GnSubscriberCount = 0;

namespace {

double SystemClock() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return double(tv.tv_sec) + double(tv.tv_usec) / 1e6;
}

UpdClockFn g_clock = SystemClock;

double Now() { return g_clock(); }

UpdateSubscription* Find(uint32_t node, int rcvid) {
  for (UpdateSubscription* s = GstUpdList; s; s = s->next)
    if (s->node == node && s->rcvid == rcvid) return s;
  return nullptr;
}

void FreeSubscription(UpdateSubscription* s) {
  std::free(s->filter);
  std::free(s->rows);
  delete s;
}

// Takes the filter of a request 30: the count at 20, bounded by what the data part carries.
void TakeFilter(UpdateSubscription* s, const uint8_t* request) {
  // The old filter goes first, so each early return below leaves a null filter, which Wants takes
  // as every record.
  std::free(s->filter);
  s->filter = nullptr;
  s->filterCount = 0;
  size_t hs = DbMsgHeaderSize(request), dl = DbMsgDataLength(request);
  if (hs > GnReceiveBufSize) return;
  if (hs + dl > GnReceiveBufSize) dl = GnReceiveBufSize - hs;
  size_t count = DbGetU16(request, kUpdOffFilterCount);
  // An index takes two bytes: a count of 10 with only 6 data bytes gives 3 indexes.
  if (count > dl / 2) count = dl / 2;
  if (count == 0) return;
  // Room for count + 1 indexes; without it the subscription receives every record.
  auto* f = static_cast<uint16_t*>(std::malloc((count + 1) * sizeof(uint16_t)));
  if (!f) return;
  for (size_t i = 0; i < count; ++i) f[i] = DbGetU16(request, hs + 2 * i);
  s->filter = f;
  s->filterCount = int32_t(count);
}

bool Wants(const UpdateSubscription* s, uint16_t index) {
  if (!s->filter) return true;
  for (int32_t i = 0; i < s->filterCount; ++i)
    if (s->filter[i] == index) return true;
  return false;
}

// Unlinks s (prev its predecessor or null) and frees it.
void Remove(UpdateSubscription* prev, UpdateSubscription* s) {
  if (prev)
    prev->next = s->next;
  else
    GstUpdList = s->next;
  FreeSubscription(s);
  --GnSubscriberCount;
}

}  // namespace

int AddUpdSubs(uint8_t* request, int rcvid) {
  uint32_t node = DbGetU32(request, DBMSG_OFF_NODE);
  int status;
  // Subscribing again reuses the entry and skips the limits below; rows gathered under the old
  // filter are dropped.
  if (UpdateSubscription* s = Find(node, rcvid)) {
    if (s->pendingCount > 0) s->missed = true;  // the changes dropped here are told at the read
    s->pendingCount = 0;
    s->lastRead = Now();
    TakeFilter(s, request);
    status = DB_STATUS_ACCEPTED;
  } else if (node > uint32_t(GnMaxNodes) ||
             GnSubscriberCount >= GnMaxNodes * kUpdSubscriptionsPerNode) {
    // The limit is on the total, so one node may hold more than kUpdSubscriptionsPerNode while
    // others hold fewer.
    status = -17;
  } else {
    auto* n = new (std::nothrow) UpdateSubscription{};
    // All rows are allocated here at full size, so recording a change later needs no memory.
    uint8_t* rows = n ? static_cast<uint8_t*>(std::calloc(kUpdMaxRows, kUpdRowSize)) : nullptr;
    if (!rows) {
      delete n;
      status = 0;
    } else {
      n->node = node;
      n->rcvid = rcvid;
      n->rows = rows;
      n->lastRead = Now();
      TakeFilter(n, request);
      n->next = GstUpdList;
      GstUpdList = n;
      ++GnSubscriberCount;
      status = DB_STATUS_ACCEPTED;
    }
  }
  // Must follow TakeFilter, which still needs the request's own header size and data length from
  // this buffer.
  DbMsgSetHeaderSize(request, DBMSG_HEADER_SIZE);
  DbMsgSetDataLength(request, 0);
  return status;
}

void DelUpdSubs(uint32_t node, int rcvid) {
  UpdateSubscription* prev = nullptr;
  for (UpdateSubscription* s = GstUpdList; s; prev = s, s = s->next) {
    if (s->node == node && s->rcvid == rcvid) {
      Remove(prev, s);
      return;
    }
  }
}

int SubReadList(uint8_t* request, int rcvid) {
  UpdateSubscription* s = Find(DbGetU32(request, DBMSG_OFF_NODE), rcvid);
  if (!s) {
    DbMsgSetDataLength(request, 0);
    return 0;
  }
  DbPutI32(request, kUpdOffRowCount, s->pendingCount);
  std::memcpy(request + kUpdOffRows, s->rows, size_t(s->pendingCount) * kUpdRowSize);
  DbMsgSetHeaderSize(request, DBMSG_HEADER_SIZE);
  // The 4 bytes are the row count: three rows give 4 + 3 * kUpdRowSize.
  DbMsgSetDataLength(request, 4 + size_t(s->pendingCount) * kUpdRowSize);
  s->pendingCount = 0;
  s->lastRead = Now();
  // A loss is reported once, even when no rows are pending, as after a repeated subscribe.
  bool missed = s->missed;
  s->missed = false;
  return missed ? DB_STATUS_UPD_MISSED : DB_STATUS_DONE;
}

// Keeps one row per record index in each subscription, so a record changed five times between
// reads takes one row holding its latest head. A nonzero body marks a change beyond the head.
int PutInUpdList(const uint8_t* record, int body) {
  if (!record) return 1;
  uint8_t type = uint8_t(DbGetU16(record, RecHead::Type));
  uint8_t inherit = GetGlobRecordInheritence(type);
  size_t rowLength;
  // The full head wins when a type has the short-head bit as well.
  if (inherit & (Inherit::FullHead | Inherit::Alarms))
    rowLength = kRecordHeaderSize;
  else if (inherit & Inherit::ShortHead)
    rowLength = kShortRecordHeaderSize;
  else
    return 1;  // records of such types are not tracked
  uint16_t index = DbGetU16(record, RecHead::Index);
  double now = Now();
  UpdateSubscription* prev = nullptr;
  for (UpdateSubscription* s = GstUpdList; s;) {
    if (Wants(s, index) && s->pendingCount <= kUpdMaxRows - 1) {
      uint8_t* row = nullptr;
      for (int32_t i = 0; i < s->pendingCount; ++i) {
        uint8_t* r = s->rows + size_t(i) * kUpdRowSize;
        if (DbGetU16(r, RecHead::Index) == index) {
          row = r;
          break;
        }
      }
      bool hadBody = false;
      if (row) {
        // Read before the copy below overwrites the flags: a body change followed by a head-only
        // change must stay marked until the row is read.
        hadBody = DbGetU32(row, RecHead::Flags) & kUpdBodyChanged;
      } else {
        row = s->rows + size_t(s->pendingCount) * kUpdRowSize;
        // Rows are reused after a read, and a short head would leave the tail of an earlier record
        // behind it.
        std::memset(row, 0, kUpdRowSize);
        ++s->pendingCount;
      }
      std::memcpy(row, record, rowLength);
      uint32_t f = DbGetU32(row, RecHead::Flags);
      if (body || hadBody)
        f |= kUpdBodyChanged;
      else
        f &= ~kUpdBodyChanged;
      DbPutU32(row, RecHead::Flags, f);
    } else if (s->pendingCount > kUpdMaxRows - 1 && Wants(s, index)) {
      // Full: rows already pending keep being refreshed; a change of another record is lost
      // here, and the subscriber is told so at its next read.
      bool pending = false;
      for (int32_t i = 0; i < s->pendingCount && !pending; ++i) {
        uint8_t* r = s->rows + size_t(i) * kUpdRowSize;
        if (DbGetU16(r, RecHead::Index) != index) continue;
        pending = true;
        bool hadBody = DbGetU32(r, RecHead::Flags) & kUpdBodyChanged;
        std::memcpy(r, record, rowLength);
        uint32_t f = DbGetU32(r, RecHead::Flags);
        f = (body || hadBody) ? (f | kUpdBodyChanged) : (f & ~kUpdBodyChanged);
        DbPutU32(r, RecHead::Flags, f);
      }
      if (!pending) s->missed = true;
    }
    // Taken before Remove can free s; after a removal prev stays where it is.
    UpdateSubscription* next = s->next;
    if (now - s->lastRead > kUpdExpirySeconds)
      Remove(prev, s);
    else
      prev = s;
    s = next;
  }
  return 1;
}

// Expires silent subscribers even when no record changes; SecondTick calls it.
void ExpireUpdSubs() {
  double now = Now();
  UpdateSubscription* prev = nullptr;
  for (UpdateSubscription* s = GstUpdList; s;) {
    UpdateSubscription* next = s->next;
    if (now - s->lastRead > kUpdExpirySeconds)
      Remove(prev, s);
    else
      prev = s;
    s = next;
  }
}

// Replies itself, since the dispatch table marks this request and the read as kByHandler.
int HandleUpdSubscribe(int rcvid) {
  int status = AddUpdSubs(GcpReceiveBuf, rcvid);
  DbMsgSetStatus(GcpReceiveBuf, status);
  MsgReply(rcvid, 0, GcpReceiveBuf, DBMSG_HEADER_SIZE);
  return status;
}

int HandleUpdRead(int rcvid) {
  int status = SubReadList(GcpReceiveBuf, rcvid);
  // Without a subscription SubReadList leaves the request's header size in place, so it is set
  // here to match the header-only reply.
  if (status == 0) DbMsgSetHeaderSize(GcpReceiveBuf, DBMSG_HEADER_SIZE);
  DbMsgSetStatus(GcpReceiveBuf, status);
  size_t n = status == 0 ? DBMSG_HEADER_SIZE
                         : DBMSG_HEADER_SIZE + size_t(DbMsgDataLength(GcpReceiveBuf));
  MsgReply(rcvid, 0, GcpReceiveBuf, n);
  return status;
}

// Sends no reply, because Dispatch has already answered; the node is still in the buffer then.
void HandleUpdUnsubscribe(int rcvid) { DelUpdSubs(DbGetU32(GcpReceiveBuf, DBMSG_OFF_NODE), rcvid); }

// Null restores the system clock. Existing lastRead values are not converted, so a clock with
// another origin changes when current subscriptions expire.
void SetUpdClock(UpdClockFn clock) { g_clock = clock ? clock : SystemClock; }

void ResetUpdSubs() {
  while (GstUpdList) Remove(nullptr, GstUpdList);
  GnSubscriberCount = 0;
}
