// Control queues of the server: queueing, handing out, completion, time-outs and feedback.
#include "server/Zarn/controls.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/controls.h"
#include "client/timestamp.h"
#include "platform/ipc/ipc.h"
#include "server/Zarn/alarms.h"
#include "server/Zarn/model.h"
#include "server/Zarn/records.h"
#include "server/Zarn/subscriptions.h"
#include "server/Zarn/zarn.h"

// Holds one queue of controls for each attached I/O server and follows every control from request
// to end. A write checks the request and appends an entry; the I/O server that attached the queue
// reads entries in order and later reports each by its control id. Reading only moves the queue's
// unread pointer, so an entry stays linked until a report, its deadline or a matching field value
// ends it. A requester may stay blocked meanwhile, and is answered on completion, time-out or
// removal of the queue. The Handle functions at the end run these steps on the shared receive
// buffer.
ControlQueue* GstCtrlList = nullptr;

namespace {

uint32_t SystemSeconds() { return uint32_t(std::time(nullptr)); }
ControlClockFn g_clock = SystemSeconds;

constexpr uint8_t kFailAlarmLevel = 11;
constexpr uint16_t kQualityClearedOnFailure = 0x0004 | 0x0008 | 0x0020;

ControlQueue* FindQueue(int id) {
  for (ControlQueue* q = GstCtrlList; q; q = q->next)
    if (q->iosId == id) return q;
  return nullptr;
}

// The queue of the id when the sender attached it.
ControlQueue* OwnQueue(int id, const CtrlSender& from) {
  ControlQueue* q = FindQueue(id);
  if (!q || q->node != from.node) return nullptr;
  // A zero process id on either side skips this test and leaves the node alone to decide.
  if (q->pid && from.pid && q->pid != from.pid) return nullptr;
  return q;
}

DbRecord* RecordAt(unsigned index) {
  DbRecord* rec = nullptr;
  if (index == 0 || index >= GuMaxIndex) return nullptr;
  return GetHandleByIndex(index, &rec) ? rec : nullptr;
}

// Turns the request itself into its reply: a header without data. The other header fields keep
// what the requester sent.
void Bare(uint8_t* msg, int status) {
  DbPutU16(msg, DBMSG_OFF_HEADER_SIZE, DBMSG_HEADER_SIZE);
  DbPutU16(msg, DBMSG_OFF_DATA_LENGTH, 0);
  DbMsgSetStatus(msg, status);
}

// Answers a requester waiting for a control's end with a zero message of that status.
void AnswerWaiter(int rcvid, size_t bytes, int status) {
  // A negative rcvid, set as -1 on new entries, means nobody waits. The byte count must not exceed
  // kCtrlRefuseReply, the size of the buffer below.
  if (rcvid < 0) return;
  uint8_t reply[kCtrlRefuseReply] = {};
  if (bytes == DBMSG_HEADER_SIZE) DbPutU16(reply, DBMSG_OFF_HEADER_SIZE, DBMSG_HEADER_SIZE);
  DbMsgSetStatus(reply, status);
  MsgReply(rcvid, 0, reply, bytes);
}

// Time-outs and feedback raise the update count here; a report from the I/O server does not.
void ClearPending(DbRecord* rec, bool raiseCounter) {
  RecordData d = rec->view();
  d.SetFlags(d.Flags() & ~RecordFlag::ControlPending);
  if (raiseCounter) RaiseUpdateCount(rec);
  PutInUpdList(rec->data(), 0);
}

// Unlinks entry (whose predecessor is prev, null for the first) and frees it.
void RemoveEntry(ControlQueue* q, ControlEntry* prev, ControlEntry* entry) {
  if (prev)
    prev->next = entry->next;
  else
    q->first = entry->next;
  // When the only entry goes, prev is null and so both first and last end up null.
  if (q->last == entry) q->last = prev;
  // An entry can end before it was read. The next read must then start at its successor, not at
  // freed memory.
  if (q->nextUnread == entry) q->nextUnread = entry->next;
  --q->count;
  delete entry;
}

// Frees the entries and the queue but does not unlink it; the caller takes it out of GstCtrlList
// first.
void FreeQueue(ControlQueue* q, bool answer) {
  for (ControlEntry* e = q->first; e;) {
    ControlEntry* next = e->next;
    if (answer) AnswerWaiter(e->waitingWriter, kCtrlRefuseReply, -2);
    delete e;
    e = next;
  }
  delete q;
}

// Whether a read 205 entry with a feedback check has reached its commanded value.
bool FeedbackReached(const ControlEntry& e, DbRecord* rec) {
  RecordData d = rec->view();
  int type = DbGetU16(e.image, RecHead::Type);
  if (type == RecType::Numeric) {
    double v = d.Get<double>(RecHead::Value);
    double c = DbGetF64(e.image, RecHead::Value);
    // A field value of about zero has reached only a command of about zero: a control to 100
    // whose value stays at 0 has failed, not succeeded.
    if (std::fabs(v) <= kFeedbackNearZero) return std::fabs(c) <= kFeedbackNearZero;
    // The deviation is relative to the field value: a command of 100 with the field at 98 gives |1
    // - 100/98|, about 0.0204, which must not exceed GdFeedbackCheck. The near-zero case above
    // keeps the division away from zero, and a NaN field value fails both comparisons, so it
    // counts as not reached.
    double deviation = std::fabs(1.0 - c / v);
    return deviation <= GdFeedbackCheck;
  }
  if (type == RecType::Logical)
    return d.Get<uint8_t>(RecHead::State) == DbGetU8(e.image, RecHead::State);
  return false;
}

}  // namespace

void SetControlClock(ControlClockFn clock) { g_clock = clock ? clock : SystemSeconds; }

// Marks a point's control as failed and raises the alarm for it. An index without a record is
// ignored, so callers need not check it.
void ContFail(unsigned index, uint32_t failureFlags) {
  DbRecord* rec = RecordAt(index);
  if (!rec) return;
  RecordData d = rec->view();
  d.SetFlags(d.Flags() | failureFlags | 0xF);
  uint8_t level = d.Get<uint8_t>(RecHead::AlarmLevel);
  // The level is only lent for the alarm: ProcessAlarm works on the record itself, so the failure
  // level, flags and time must stand in it before the call, and the point's own level is put back
  // after it.
  d.Put<uint8_t>(RecHead::AlarmLevel, kFailAlarmLevel);
  d.Put<double>(RecHead::TimeStamp, TimeStamp(0, 0));
  d.Put<uint16_t>(RecHead::QualityWord,
                  uint16_t(d.Get<uint16_t>(RecHead::QualityWord) & ~kQualityClearedOnFailure));
  AlarmWriterInfo writer;
  writer.flags = failureFlags;
  writer.node = 0;
  ProcessAlarm(rec, writer);
  d.Put<uint8_t>(RecHead::AlarmLevel, level);
  RaiseUpdateCount(rec);
  PutInUpdList(rec->data(), 0);
}

int AddIOServer(uint8_t* request, const CtrlSender& from) {
  int id = DbGetU16(request, CTRL_OFF_IOS_ID);
  int capacity = DbGetU16(request, CTRL_OFF_EXTRA);
  int status = 0;
  if (from.node <= GnMaxNodes && id >= 1 && id <= 255) {
    // A new attach under a used id drops the old queue with its entries, whose waiters get -2.
    // This comes before the allocation, so if that fails the id is left without a queue.
    DelIOServer(id);
    ControlQueue* q = new (std::nothrow) ControlQueue{};
    if (q) {
      q->iosId = int16_t(id);
      q->node = from.node;
      q->pid = from.pid;
      q->capacity = uint16_t(capacity);
      q->next = GstCtrlList;
      GstCtrlList = q;
      status = DB_STATUS_DONE;
    }
  }
  Bare(request, status);
  return status;
}

void DelIOServer(int id) {
  for (ControlQueue** at = &GstCtrlList; *at; at = &(*at)->next) {
    if ((*at)->iosId != id) continue;
    ControlQueue* q = *at;
    *at = q->next;
    FreeQueue(q, true);
    return;
  }
}

// Ownership is tested here because DelIOServer removes the queue of an id without asking who
// attached it.
int DelIOServerRequest(uint8_t* request, const CtrlSender& from) {
  int id = DbGetU16(request, CTRL_OFF_IOS_ID);
  int status = 0;
  if (OwnQueue(id, from)) {
    DelIOServer(id);
    status = DB_STATUS_DONE;
  }
  Bare(request, status);
  return status;
}

size_t ReadCtrlQueue(uint8_t* request, const CtrlSender& from) {
  ControlQueue* q = OwnQueue(DbGetU16(request, CTRL_OFF_IOS_ID), from);
  ControlEntry* e = q ? q->nextUnread : nullptr;
  // A sender that does not own the queue gets the same empty answer as one with nothing left to
  // read.
  if (!e) {
    Bare(request, 0);
    return DBMSG_HEADER_SIZE;
  }
  size_t dataLength = ControlDataLength(e->valueKind);
  std::memcpy(request + CTRL_HEADER_SIZE, e->image, CTRL_DATA_SIZE);
  if (dataLength > CTRL_DATA_SIZE)
    std::memcpy(request + CTRL_HEADER_SIZE + CTRL_DATA_SIZE, e->text, CTRL_TEXT_SIZE);
  DbPutU16(request, DBMSG_OFF_TYPE, uint16_t(e->requestType & 0xFF));
  DbPutU16(request, CTRL_OFF_INDEX, e->recordIndex);
  DbPutI16(request, CTRL_OFF_KIND, e->valueKind);
  // The I/O server returns this id in the same field when it reports, which is how
  // UpdateCtrlComplete finds the entry.
  DbPutI16(request, CTRL_OFF_EXTRA, e->controlId);
  DbMsgSetStatus(request, DB_STATUS_DONE);
  DbPutU16(request, DBMSG_OFF_HEADER_SIZE, CTRL_HEADER_SIZE);
  DbPutU16(request, DBMSG_OFF_DATA_LENGTH, uint16_t(dataLength));
  // From now on CheckForTimeOuts may compare the field value with the command.
  e->read = 1;
  q->nextUnread = e->next;
  return CTRL_HEADER_SIZE + dataLength;
}

// Returns the number of bytes to reply, or 0 when the requester is kept waiting. All refusals come
// before the entry is linked, so a refused request leaves the queue unchanged.
size_t WriteCtrlQueue(uint8_t* request, int rcvid, size_t received) {
  int type = DbMsgCode(request);
  unsigned index = DbGetU16(request, CTRL_OFF_INDEX);
  uint32_t now = g_clock();
  DbRecord* rec = nullptr;
  int queueId = 0;
  uint32_t deadline = now;
  bool failMarks = false;
  auto refuse = [&](bool mark) {
    if (mark) ContFail(index, kCtrlFailed);
    DbMsgSetStatus(request, 0);
    return kCtrlRefuseReply;
  };
  switch (type) {
    case REQ_CTRL_EXEC: {
      rec = RecordAt(index);
      if (!rec) return refuse(true);
      RecordData d = rec->view();
      // Controls of an inhibited point are refused whichever program sends them (writes
      // are not controls and stay allowed); the point is not marked failed.
      if (d.Flags() & RecordFlag::ControlsInhibited) {
        DbMsgSetStatus(request, CTRL_STATUS_INHIBITED);
        return kCtrlRefuseReply;
      }
      queueId = d.Get<uint16_t>(CommonRec::IoServerId);
      uint32_t timeOut = d.Get<uint16_t>(ControlRec::TimeOut);
      // With now at 1000, a time-out of 30 gives 1030; a record time-out of 0 takes the default
      // instead.
      deadline = now + (timeOut ? timeOut : kCtrlDefaultTimeOut);
      // Affects only the missing-queue refusal below; an incomplete value or a full queue does not
      // mark the point failed.
      failMarks = true;
      break;
    }
    case REQ_CTRL_OVERWRITE_206:
    case REQ_CTRL_OVERWRITE_207:
      rec = RecordAt(index);
      // Without a record the queue id stays 0, which is refused below without a failure mark.
      queueId = rec ? rec->view().Get<uint16_t>(CommonRec::IoServerId) : 0;
      deadline = now + kCtrlInfoTimeOut;
      break;
    case REQ_CTRL_SPECIAL:
      // A special control names its queue itself. Its rec stays null, so no value is copied into
      // the entry and its sender is never kept waiting.
      queueId = DbGetU16(request, CTRL_OFF_IOS_ID);
      deadline = now + kCtrlSpecialTimeOut;
      break;
    default:
      return refuse(false);
  }
  // A value that did not come whole is never sent to the field.
  if (type != REQ_CTRL_SPECIAL &&
      received < CTRL_HEADER_SIZE + ControlDataLength(DbGetI16(request, CTRL_OFF_KIND)))
    return refuse(false);
  // Nor a number that is none, whichever program sends it.
  if (type == REQ_CTRL_EXEC && DbGetI16(request, CTRL_OFF_KIND) == CTRL_KIND_NUMERIC &&
      !std::isfinite(DbGetF64(request, CTRL_HEADER_SIZE + CTRL_DATA_VALUE)))
    return refuse(false);
  ControlQueue* q = queueId ? FindQueue(queueId) : nullptr;
  if (!q) return refuse(failMarks);
  if (q->count >= q->capacity) return refuse(false);
  ControlEntry* e = new (std::nothrow) ControlEntry{};
  if (!e) return refuse(false);

  // The id wraps: 32767 is followed by -32768, and -1 by 0. It is a tag compared for equality, not
  // a running count.
  q->idCounter = int16_t(uint16_t(q->idCounter) + 1);
  ++q->count;
  if (q->last)
    q->last->next = e;
  else
    q->first = e;
  q->last = e;
  // Null means everything before has been read, so the new entry is the next to hand out.
  if (!q->nextUnread) q->nextUnread = e;

  int kind = DbGetI16(request, CTRL_OFF_KIND);
  if (rec) {
    std::memcpy(e->image, request + CTRL_HEADER_SIZE, CTRL_DATA_SIZE);
    if (kind == CTRL_KIND_TEXT)
      std::memcpy(e->text, request + CTRL_HEADER_SIZE + CTRL_DATA_SIZE, CTRL_TEXT_SIZE);
  }
  e->controlId = q->idCounter;
  e->requestType = int16_t(type);
  e->recordIndex = uint16_t(index);
  e->deadline = deadline;
  e->valueKind = int16_t(kind);
  e->waitingWriter = -1;

  if (type == REQ_CTRL_EXEC) {
    RecordData d = rec->view();
    // Set only once the entry is linked, since it is the end of an entry that clears this flag
    // again.
    d.SetFlags(d.Flags() | RecordFlag::ControlPending);
    PutInUpdList(rec->data(), 0);
  }
  DbMsgSetStatus(request, DB_STATUS_DONE);
  // The requester is held only if it asked for that with a non-zero extra field. The 0 returned
  // tells HandleCtrlWrite to send nothing yet.
  if (rec && type != REQ_CTRL_SPECIAL && DbGetI16(request, CTRL_OFF_EXTRA) != 0 && rcvid > 0) {
    e->waitingWriter = rcvid;
    return 0;
  }
  return DBMSG_HEADER_SIZE;
}

void UpdateCtrlComplete(uint8_t* request, const CtrlSender& from) {
  ControlQueue* q = OwnQueue(DbGetU16(request, CTRL_OFF_IOS_ID), from);
  if (!q) return;
  int16_t id = DbGetI16(request, CTRL_OFF_EXTRA);
  ControlEntry* prev = nullptr;
  ControlEntry* e = q->first;
  while (e && e->controlId != id) {
    prev = e;
    e = e->next;
  }
  // A report for an entry that has already timed out finds nothing and changes nothing.
  if (!e) return;
  if (e->requestType == REQ_CTRL_EXEC)
    if (DbRecord* rec = RecordAt(e->recordIndex)) ClearPending(rec, false);
  DbPutU16(request, DBMSG_OFF_HEADER_SIZE, CTRL_HEADER_SIZE);
  DbPutU16(request, DBMSG_OFF_DATA_LENGTH, 0);
  // A special control's index is a field-bus number, not a record to mark.
  if (DbMsgStatus(request) == 0 && e->requestType != REQ_CTRL_SPECIAL)
    ContFail(e->recordIndex, kCtrlFailedReported);
  // The waiter gets the I/O server's own report, status included, with the header sizes rewritten
  // above.
  if (e->waitingWriter >= 0) MsgReply(e->waitingWriter, 0, request, kCtrlRefuseReply);
  RemoveEntry(q, prev, e);
}

void CheckForTimeOuts() {
  uint32_t now = g_clock();
  for (ControlQueue* q = GstCtrlList; q; q = q->next) {
    ControlEntry* prev = nullptr;
    for (ControlEntry* e = q->first; e;) {
      // Taken before the entry can be freed below.
      ControlEntry* next = e->next;
      // The deadline itself counts as passed: an entry due at 1030 ends at 1030.
      bool due = now >= e->deadline;
      bool finish = false;
      // A control whose feedback came did what was asked: a sender waiting for it is told
      // done, as an I/O server's report of success tells it. Told failed, ValveCtl or a
      // waiting recipe step would stop a sequence that went well.
      int answer = -1;
      DbRecord* rec = nullptr;
      // Overwrites and special controls just expire, without a failure mark on any record.
      if (e->requestType != REQ_CTRL_EXEC) {
        finish = due;
      } else {
        rec = RecordAt(e->recordIndex);
        unsigned imageIndex = DbGetU16(e->image, RecHead::Index);
        bool feedback = rec && rec->view().Get<int16_t>(ControlRec::Link) == ControlRec::LinkFeedback;
        int imageType = DbGetU16(e->image, RecHead::Type);
        // An unread entry is not judged by its feedback: a field already at the commanded value
        // would end the control before the I/O server had fetched it.
        if (!feedback || !e->read) {
          if (due) ContFail(imageIndex, kCtrlFailedTimeOut);
          finish = due;
        } else if (imageType == RecType::Numeric || imageType == RecType::Logical) {
          // Tested before the deadline, so a value reached in the very second of the deadline
          // still counts as success.
          if (FeedbackReached(*e, rec)) {
            finish = true;
            answer = DB_STATUS_DONE;
          } else if (due) {
            ContFail(imageIndex, kCtrlFailedTimeOut);
            finish = true;
          }
        } else {
          finish = due;
        }
      }
      if (finish) {
        AnswerWaiter(e->waitingWriter, DBMSG_HEADER_SIZE, answer);
        // rec is set only for executed controls, so the other kinds leave the pending flag alone.
        if (rec) ClearPending(rec, true);
        RemoveEntry(q, prev, e);
      } else {
        prev = e;
      }
      e = next;
    }
  }
}

// Drops all queues without answering their waiters, and goes back to the system clock.
void ResetControlQueues() {
  while (GstCtrlList) {
    ControlQueue* q = GstCtrlList;
    GstCtrlList = q->next;
    FreeQueue(q, false);
  }
  g_clock = SystemSeconds;
}

// ---- Loop entries ----

namespace {

CtrlSender SenderOf(int rcvid) {
  // The node comes from the message in the receive buffer, so this must run before the buffer is
  // rewritten. If MsgInfo fails, the process id keeps its default.
  CtrlSender from;
  from.node = DbMsgNode(GcpReceiveBuf);
  _msg_info info{};
  if (MsgInfo(rcvid, &info) == 0) from.pid = info.pid;
  return from;
}

void Reply(int rcvid, size_t bytes) {
  MsgReply(rcvid, 0, GcpReceiveBuf, bytes > GnReceiveBufSize ? GnReceiveBufSize : bytes);
}

}  // namespace

int HandleCtrlAttach(int rcvid) {
  int status = AddIOServer(GcpReceiveBuf, SenderOf(rcvid));
  Reply(rcvid, DBMSG_HEADER_SIZE);
  return status;
}

int HandleCtrlRead(int rcvid) {
  size_t n = ReadCtrlQueue(GcpReceiveBuf, SenderOf(rcvid));
  Reply(rcvid, n);
  return DbMsgStatus(GcpReceiveBuf);
}

int HandleCtrlWrite(int rcvid) {
  _msg_info info{};
  // A length that cannot be learned counts as 0, so controls and overwrites are then refused as
  // incomplete.
  size_t received = MsgInfo(rcvid, &info) == 0 ? size_t(info.srcmsglen) : 0;
  size_t n = WriteCtrlQueue(GcpReceiveBuf, rcvid, received);
  int status = DbMsgStatus(GcpReceiveBuf);
  if (n) Reply(rcvid, n);
  return status;
}

void HandleCtrlDelete(int rcvid) {
  DelIOServerRequest(GcpReceiveBuf, SenderOf(rcvid));
  Reply(rcvid, DBMSG_HEADER_SIZE);
}

void HandleCtrlComplete(int rcvid) {
  // The sender is looked up before the reply, after which the rcvid no longer stands for a blocked
  // client. The I/O server is released with one byte and does not wait for the update.
  CtrlSender from = SenderOf(rcvid);
  Reply(rcvid, 1);
  UpdateCtrlComplete(GcpReceiveBuf, from);
}
