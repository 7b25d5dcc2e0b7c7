// The alarm and event list, its subscriptions and request handlers, and the alarm sounds.
#include "server/Zarn/alarms.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mqueue.h>
#include <new>
#include <type_traits>

#include "client/DatabaseMsgHeader.h"
#include "client/timestamp.h"
#include "client/RecordHeader.h"

static_assert(std::is_same_v<mqd_t, int>, "queue descriptors are kept as int");

AlarmList GstAlmList = {0, nullptr, nullptr};
AlarmSubscription* GstSubList = nullptr;
AlarmEventRecord GstAlmData = {};
const char* usr_queue_name = "/dovrel_sound";
int usr_mqdes = -1;
SoundMessage GspSnd = {};

namespace {

AlarmClockFn gClock = nullptr;

double Now() { return gClock ? gClock() : TimeStamp(0, 0); }

AlarmSubscription* FindSubscription(uint32_t node, int rcvid) {
  for (AlarmSubscription* s = GstSubList; s; s = s->next)
    if (s->node == node && s->rcvid == rcvid) return s;
  return nullptr;
}

bool SoundDue(const AlarmEventRecord& r) {
  if (r.kind != AlarmKind::RecordAlarm) return false;
  if (r.alarmCode < kSoundCodeFirst || r.alarmCode > kSoundCodeLast) return false;
  // A value the operator holds is reported, but it is his own doing, not an alarm to sound.
  if (r.recordType == RecType::Numeric || r.recordType == RecType::Logical)
    return (r.flags & kSoundFlagMask) == kSoundFlagWant && !(r.flags & RecordFlag::Overwritten);
  return true;
}

// The capacity the system grants an unprivileged queue (/proc/sys/fs/mqueue/msg_max).
long SystemQueueLimit() {
  long limit = 10;
  if (FILE* f = std::fopen("/proc/sys/fs/mqueue/msg_max", "r")) {
    long v = 0;
    if (std::fscanf(f, "%ld", &v) == 1 && v > 0) limit = v;
    std::fclose(f);
  }
  return limit;
}

mqd_t OpenQueue(const char* name, long msgSize) {
  mq_attr attr = {};
  attr.mq_maxmsg = USR_QUEUE_LEN;
  attr.mq_msgsize = msgSize;
  mqd_t q = mq_open(name, O_RDWR | O_CREAT | O_NONBLOCK, 0664, &attr);
  if (q == static_cast<mqd_t>(-1) && (errno == EINVAL || errno == ENOMEM || errno == EMFILE)) {
    // Above the system's limit without privileges (or beyond the user's queue memory): take
    // what the system allows an ordinary queue.
    attr.mq_maxmsg = SystemQueueLimit();
    if (attr.mq_maxmsg > USR_QUEUE_LEN) attr.mq_maxmsg = USR_QUEUE_LEN;
    q = mq_open(name, O_RDWR | O_CREAT | O_NONBLOCK, 0664, &attr);
  }
  return q;
}

void CloseQueue(int* descriptor) {
  mq_close(*descriptor);
  *descriptor = -1;
}

}  // namespace

void SetAlarmClock(AlarmClockFn clock) { gClock = clock; }

int usr_queue_msg_write(const char* name, int* descriptor, long msgSize, const void* msg,
                        size_t length) {
  if (!name || !descriptor || !msg) return -1;
  if (*descriptor == -1) {
    mqd_t q = OpenQueue(name, msgSize);
    if (q == static_cast<mqd_t>(-1)) q = OpenQueue(name, msgSize);
    if (q == static_cast<mqd_t>(-1)) return -1;
    *descriptor = q;
  }
  mq_attr attr = {};
  if (mq_getattr(*descriptor, &attr) != 0) {
    CloseQueue(descriptor);
    return -1;
  }
  // Full: drop the oldest waiting sound so that the newest gets in. The capacity is the
  // queue's real one, which the system may have set below what was asked for.
  if (attr.mq_maxmsg > 0 && attr.mq_curmsgs >= attr.mq_maxmsg && attr.mq_msgsize > 0) {
    char* discard = static_cast<char*>(std::malloc(static_cast<size_t>(attr.mq_msgsize)));
    if (discard) {
      mq_receive(*descriptor, discard, static_cast<size_t>(attr.mq_msgsize), nullptr);
      std::free(discard);
    }
  }
  if (mq_send(*descriptor, static_cast<const char*>(msg), length, USR_MSG_PRIO_SEND) != 0) {
    CloseQueue(descriptor);
    std::printf("\n\rusr_queue_msg_write 1-2");
    std::fflush(stdout);
    return -1;
  }
  return 0;
}

int PutInList(const AlarmEventRecord& record) {
  if (record.kind == AlarmKind::RecordAlarm) {
    if (record.timeStamp == 0) return 0;
    if (record.index == 0 && record.level > 1) return 0;
  }
  AlarmEntry* e = nullptr;
  if (GstAlmList.count >= GnMaxAlarms) {
    e = GstAlmList.head;
    if (!e) return 0;
    GstAlmList.head = e->next;
    if (GstAlmList.tail == e) GstAlmList.tail = nullptr;
  } else {
    e = new (std::nothrow) AlarmEntry{};
    if (!e) return 0;
    GstAlmList.count++;
  }
  e->record = record;
  double now = Now();
  // Never later than now; a stamp that is no time at all (NaN, infinite) is taken as now too.
  if (!(e->record.timeStamp <= now) || !std::isfinite(e->record.timeStamp))
    e->record.timeStamp = now;
  e->next = nullptr;
  if (GstAlmList.tail)
    GstAlmList.tail->next = e;
  else
    GstAlmList.head = e;
  GstAlmList.tail = e;

  // A subscriber whose last delivered entry was just reused had read everything up to the
  // old oldest entry: it goes on with the new oldest entry itself, not the one after it.
  for (AlarmSubscription* s = GstSubList; s; s = s->next)
    if (s->cursor == e) {
      s->cursor = nullptr;
      s->started = 0;
    }

  if (SoundDue(e->record)) {
    GspSnd = SoundMessage{};
    GspSnd.one = 1;
    GspSnd.alarmCode = e->record.alarmCode;
    GspSnd.recordType = static_cast<int16_t>(e->record.recordType);
    GspSnd.recordIndex = e->record.index;
    GspSnd.level = e->record.level;
    usr_queue_msg_write(usr_queue_name, &usr_mqdes, kSoundMessageSize, &GspSnd, sizeof GspSnd);
  }
  return 1;
}

int AddSubs(uint8_t* request, int rcvid) {
  int status = 0;
  uint32_t node = static_cast<uint32_t>(DbMsgNode(request));
  int16_t minLevel = DbGetI16(request, kAlarmReplyCountOffset);
  if (node <= static_cast<uint32_t>(GnMaxNodes)) {
    if (AlarmSubscription* s = FindSubscription(node, rcvid)) {
      // Starting over means the whole list, its oldest entry too, as for a new subscriber.
      s->cursor = nullptr;
      s->started = 0;
      s->minLevel = minLevel;
      status = DB_STATUS_ACCEPTED;
    } else if (auto* n = new (std::nothrow) AlarmSubscription{}) {
      n->node = node;
      n->rcvid = rcvid;
      n->minLevel = minLevel;
      n->lastRead = Now();
      n->next = GstSubList;
      GstSubList = n;
      status = DB_STATUS_ACCEPTED;
    }
  }
  if (status == DB_STATUS_ACCEPTED) DbPutI16(request, kAlarmReplyCountOffset, GnMaxAlarms);
  DbMsgSetHeaderSize(request, kAlarmReplyHeaderSize);
  DbMsgSetDataLength(request, 0);
  return status;
}

int DelSubs(uint32_t node, int rcvid) {
  AlarmSubscription** link = &GstSubList;
  while (*link) {
    AlarmSubscription* s = *link;
    if (s->node == node && s->rcvid == rcvid) {
      *link = s->next;
      delete s;
      return 1;
    }
    link = &s->next;
  }
  return 0;
}

int SubReadQueue(uint8_t* request, int rcvid) {
  AlarmSubscription* s = FindSubscription(static_cast<uint32_t>(DbMsgNode(request)), rcvid);
  if (!s) return 0;
  s->lastRead = Now();
  DbMsgSetHeaderSize(request, kAlarmReplyHeaderSize);
  DbMsgSetDataLength(request, 0);
  DbPutI16(request, kAlarmReplyCountOffset, 0);
  if (!s->cursor) s->cursor = GstAlmList.head;
  if (!s->cursor) return DB_STATUS_DONE;

  AlarmEntry* e;
  if (s->cursor == GstAlmList.head && !s->started) {
    s->started = 1;
    e = s->cursor;
  } else {
    e = s->cursor->next;
  }
  int count = 0;
  size_t length = 0;
  for (; e; e = e->next) {
    const AlarmEventRecord& r = e->record;
    bool skipped = s->minLevel != 0 && r.kind == AlarmKind::RecordAlarm && r.level < s->minLevel &&
                   !(r.flags & RecordFlag::LevelRaise);
    if (!skipped) {
      EncodeAlarmEvent(r, request + kAlarmReplyHeaderSize + length);
      length += kAlarmEventRecordSize;
      ++count;
    }
    s->cursor = e;
    if (length > kAlarmReplyDataLimit) break;
  }
  DbPutI16(request, kAlarmReplyCountOffset, static_cast<int16_t>(count));
  DbMsgSetDataLength(request, length);
  return DB_STATUS_DONE;
}

int PutInListRequest(uint8_t* request) {
  size_t headerSize = static_cast<size_t>(DbMsgHeaderSize(request));
  size_t dataLength = static_cast<size_t>(DbMsgDataLength(request));
  int status = 0;
  // Only a whole record inside the receive buffer is taken.
  if (headerSize >= DBMSG_HEADER_SIZE && dataLength >= kAlarmEventRecordSize &&
      headerSize + kAlarmEventRecordSize <= ZARN_MAX_MESSAGE) {
    AlarmEventRecord r;
    DecodeAlarmEvent(request + headerSize, r);
    status = PutInList(r);
  }
  DbMsgSetHeaderSize(request, DBMSG_HEADER_SIZE);
  DbMsgSetDataLength(request, 0);
  return status;
}

void RemoveOldSubs() {
  double now = Now();
  AlarmSubscription** link = &GstSubList;
  while (*link) {
    AlarmSubscription* s = *link;
    if (s->lastRead + kAlarmSubscriptionTimeout < now) {
      *link = s->next;
      delete s;
    } else {
      link = &s->next;
    }
  }
}

void ResetAlarmList() {
  while (GstSubList) {
    AlarmSubscription* next = GstSubList->next;
    delete GstSubList;
    GstSubList = next;
  }
  AlarmEntry* e = GstAlmList.head;
  while (e) {
    AlarmEntry* next = e->next;
    delete e;
    e = next;
  }
  GstAlmList = {0, nullptr, nullptr};
  if (usr_mqdes != -1) CloseQueue(&usr_mqdes);
}
