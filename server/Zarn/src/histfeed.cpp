// Historian feed: fixed-size messages to the historian tasks registered on the own node.
#include "server/Zarn/histfeed.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "client/DatabaseMsgHeader.h"
#include "client/faultlog.h"
#include "client/serverlist.h"
#include "platform/ipc/ipc.h"
#include "client/RecordHeader.h"
#include "server/Zarn/model.h"
#include "server/Zarn/zarn.h"

int GbHistDisable = 0;
int GbFastHistDisable = 0;
uint8_t GstHistMsg[HistDirectMessage::Size];

namespace {

// The server serves nobody while it waits for a historian, so a historian that hangs must not
// hold it up: a send waits at most kHistSendTimeoutMs. After one send that fails or times out
// the destination is out: its entries are counted and not sent, and one send is tried again
// at most every kHistRetryMs; the first that is answered ends the outage. An outage gets one
// line in the system error log when it begins, and one with its count when it ends.
constexpr int kHistSendTimeoutMs = 500;
constexpr int64_t kHistRetryMs = 3000;

struct Destination {
  const int none;          // the connection id meaning "none"
  int coid;
  bool out = false;
  int64_t retryAt = 0;     // monotonic milliseconds
  uint64_t missed = 0;     // entries of this outage not sent or not answered
};

Destination g_queue{0, 0};       // "MVRHDQ"
Destination g_fast{0, 0};        // "MVRHSQ"
Destination g_direct{-1, -1};    // "MVRHST/<server>"
uint8_t g_entry[HistQueueEntry::Size];
// The historian writer that took the last suspend order and no resume since (0: none). It
// answers what it is sent and keeps none of it; one started afresh under its names keeps
// what it takes again.
pid_t g_suspendedWriter = 0;

bool Connected(int coid) { return coid > 0; }

int Locate(const char* name) {
  int coid = qnx6_name_locate("", name);
  return coid > 0 ? coid : -1;
}

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::string DirectName() {
  return std::string(kHistDirectPrefix) + (GstDatabase ? GstDatabase->serverName : "");
}

// One exchange with a 4-byte reply. A connection that fails otherwise than by the time-out is
// dropped, to be located again; one that times out is kept (a late answer is known by its
// number and dropped), so that the retries pile no connections up at a historian that hangs.
bool Exchange(Destination& d, const char* name, const void* msg, size_t size, int32_t* reply) {
  if (!Connected(d.coid)) {
    d.coid = Locate(name);
    if (!Connected(d.coid)) {
      d.coid = d.none;
      return false;
    }
  }
  int32_t answer = 0;
  if (MsgSendTimeout(d.coid, msg, size, &answer, sizeof answer, kHistSendTimeoutMs) < 0) {
    if (errno != ETIMEDOUT) {
      qnx6_vc_detach(d.coid);
      d.coid = d.none;
    }
    return false;
  }
  if (reply) *reply = answer;
  return true;
}

// An entry for a destination: sent, or counted and not sent while it is out; false when it
// did not reach it.
bool Send(Destination& d, const char* name, const void* msg, size_t size, int32_t* reply) {
  if (d.out && NowMs() < d.retryAt) {
    ++d.missed;
    return false;
  }
  if (Exchange(d, name, msg, size, reply)) {
    if (d.out) {
      FaultLog("Zarn", ("Historian " + std::string(name) + " answers again; " +
                        std::to_string(d.missed) + " entries were not sent or not answered")
                           .c_str());
      d.out = false;
      d.missed = 0;
    }
    return true;
  }
  ++d.missed;
  if (!d.out) {
    FaultLog("Zarn", ("Historian " + std::string(name) + " does not answer: its entries are " +
                      "not sent, and it is tried again every " +
                      std::to_string(kHistRetryMs / 1000) + " s")
                         .c_str());
    d.out = true;
  }
  d.retryAt = NowMs() + kHistRetryMs;
  return false;
}

// The process holding a historian name on the own node (0: none known).
pid_t Owner(const std::string& name) {
  pid_t pid = 0;
  if (name_owner(("/dev/name/local/" + name).c_str(), &pid, nullptr) != 0) return 0;
  return pid;
}

// Whether the writer behind name was told to suspend and has not been told to resume.
bool WriterSuspended(const std::string& name) {
  return g_suspendedWriter > 0 && Owner(name) == g_suspendedWriter;
}

// The 'E' message of a text record; 1 sent, -1 not. The writer's answer goes to reply.
int SendText(const RecordData& r, int32_t* reply = nullptr) {
  GstHistMsg[HistDirectMessage::Kind] = uint8_t(HistDirectMessage::KindText);
  std::memset(GstHistMsg + 1, 0, 15);
  std::memset(GstHistMsg + HistDirectMessage::Head, 0,
              HistDirectMessage::Size - HistDirectMessage::Head);
  std::memcpy(GstHistMsg + HistDirectMessage::Head, r.data(),
              r.size() < HistDirectMessage::HeadSize ? r.size() : HistDirectMessage::HeadSize);
  char text[HistDirectMessage::TextSize];
  r.GetText(288, HistDirectMessage::TextSize, text, sizeof text);
  std::memcpy(GstHistMsg + HistDirectMessage::Text, text, std::strlen(text) + 1);
  std::string name = DirectName();
  return Send(g_direct, name.c_str(), GstHistMsg, HistDirectMessage::Size, reply) ? 1 : -1;
}

int SendKind(char kind) {
  GstHistMsg[HistDirectMessage::Kind] = uint8_t(kind);
  std::string name = DirectName();
  if (!Send(g_direct, name.c_str(), GstHistMsg, HistDirectMessage::Size, nullptr)) return -1;
  g_suspendedWriter = kind == HistDirectMessage::KindSuspend ? Owner(name) : 0;
  return 1;
}

void FillEntry(const RecordData& r) {
  std::memset(g_entry, 0, sizeof g_entry);
  std::memcpy(g_entry, r.data(),
              r.size() < HistQueueEntry::HeadSize ? r.size() : HistQueueEntry::HeadSize);
}

}  // namespace

double get_last_write_time(uint32_t seconds, uint16_t milliseconds) {
  return double(seconds) + double(milliseconds < 1000 ? milliseconds : 1000) / 1000.0;
}

int UpdateHistorian(uint8_t* record, size_t size, uint8_t inheritance, bool ownEntry) {
  if (!(inheritance & Inherit::ShortHead)) return 1;
  RecordData r(record, size);
  if (!r.Has(0, HistQueueEntry::HeadSize)) return 1;
  uint32_t flags = r.Flags();
  bool normal = (flags & RecordFlag::Historian) && !GbHistDisable;
  bool fast = (flags & RecordFlag::HighSpeedHistorian) && !GbFastHistDisable;
  // A history-only write stores nothing but its entry: with no historian to send it to (the
  // record kept by neither, or by a suspended one only) nothing is kept.
  const bool historyOnly = (flags & RecordFlag::HistorianOnlyWrite) != 0;
  if (!normal && !fast) return historyOnly ? -1 : 1;
  uint16_t type = r.Get<uint16_t>(RecHead::Type);
  // What the record notes of the last entry the normal historian took, as it stood before
  // this one: put back when this entry does not reach it (queue full, historian away), so that
  // the record's next write offers the change again. Left as sent, a value or state that then
  // stays as it is would never reach the history.
  bool noted = false;
  double lastValue = 0;
  uint32_t lastSeconds = 0;
  uint16_t lastMillis = 0, lastState = 0;

  if (historyOnly) {
    r.SetFlags(flags & ~RecordFlag::HistorianOnlyWrite);
    // Such a write stores nothing else: an entry the historian did not take is lost, and
    // the writer is told so (an entry dropped while the historian is out is one of them).
    // A text goes to the historian writer whichever historian keeps the record, and is kept
    // when the writer takes it: not when it is away, its queue is full or it is suspended.
    if (type == RecType::Text) {
      int32_t reply = 1;
      if (SendText(r, &reply) < 0) return -1;
      if (reply == 0) return 0;
      return WriterSuspended(DirectName()) ? -1 : 1;
    }
    FillEntry(r);
  } else {
    switch (type) {
      case RecType::Numeric: {
        double t = get_last_write_time(r.Get<uint32_t>(NumericRec::HistLastSeconds),
                                       r.Get<uint16_t>(NumericRec::HistLastMillis));
        double value = r.Get<double>(RecHead::Value);
        double stamp = r.Get<double>(RecHead::TimeStamp);
        if (!ownEntry && std::fabs(r.Get<double>(NumericRec::HistLastValue) - value) <
                             r.Get<double>(NumericRec::HistDeadBand))
          return 1;
        bool tooSoon = !ownEntry && std::fabs(stamp - t) < dMinHWriteInterval;
        if (tooSoon && !fast) return 1;
        noted = true;
        lastValue = r.Get<double>(NumericRec::HistLastValue);
        lastSeconds = r.Get<uint32_t>(NumericRec::HistLastSeconds);
        lastMillis = r.Get<uint16_t>(NumericRec::HistLastMillis);
        r.Put<double>(NumericRec::HistLastValue, value);
        FillEntry(r);
        if (tooSoon) {
          normal = false;
        } else {
          double whole = std::trunc(stamp);
          r.Put<uint32_t>(NumericRec::HistLastSeconds, uint32_t(whole));
          r.Put<uint16_t>(NumericRec::HistLastMillis, uint16_t((stamp - whole) * 1000.0));
        }
        break;
      }
      case RecType::Logical: {
        uint16_t state = r.Get<uint8_t>(RecHead::State);
        lastState = r.Get<uint16_t>(LogicalRec::HistLastState);
        if (state == lastState && !ownEntry) return 1;
        noted = true;
        r.Put<uint16_t>(LogicalRec::HistLastState, state);
        FillEntry(r);
        break;
      }
      case RecType::Text:
        return SendText(r);
      case RecType::Accumulator:
        FillEntry(r);
        break;
      default:
        return 1;  // no entry of its own to send
    }
  }

  // Each historian gets its entry whatever became of the other's: the failure of the normal
  // one is told after the high-speed one was sent.
  int result = 1;
  if (normal) {
    int32_t reply = 0;
    result = Send(g_queue, kHistQueueName, g_entry, HistQueueEntry::Size, &reply) ? reply : -1;
    if (noted && result <= 0) {
      if (type == RecType::Numeric) {
        r.Put<double>(NumericRec::HistLastValue, lastValue);
        r.Put<uint32_t>(NumericRec::HistLastSeconds, lastSeconds);
        r.Put<uint16_t>(NumericRec::HistLastMillis, lastMillis);
      } else {
        r.Put<uint16_t>(LogicalRec::HistLastState, lastState);
      }
    }
  }
  int32_t fastReply = 0;
  const bool fastSent =
      fast && Send(g_fast, kFastHistQueueName, g_entry, HistQueueEntry::Size, &fastReply);
  if (!historyOnly) return result;
  // The entry of a history-only write is kept when either historian took it: the high-speed
  // queue when it answered not 0, the normal one when it did and its writer is not suspended
  // (a suspended writer answers and keeps nothing). Otherwise the normal historian's failure
  // is told first, then the high-speed queue's.
  if (fastSent && fastReply != 0) return 1;
  if (normal) return result > 0 && WriterSuspended(kHistQueueName) ? -1 : result;
  return fastSent ? 0 : -1;
}

int HistSuspend() { return SendKind(HistDirectMessage::KindSuspend); }
int HistResume() { return SendKind(HistDirectMessage::KindResume); }

int HistStateRequest(uint8_t* request, bool* set) {
  int& flag = DbMsgCode(request) == 51 ? GbFastHistDisable : GbHistDisable;
  bool setting = DbGetU8(request, kHistStateOffSet) != 0;
  if (set) *set = setting;
  if (setting) {
    flag = DbGetU8(request, DBMSG_OFF_VALUE);
    if (flag)
      HistSuspend();
    else
      HistResume();
  } else {
    DbPutU8(request, DBMSG_OFF_VALUE, uint8_t(flag));
  }
  return DB_STATUS_DONE;
}

int HandleHistState(int rcvid) {
  bool set = false;
  int status = HistStateRequest(GcpReceiveBuf, &set);
  DbMsgSetStatus(GcpReceiveBuf, status);
  size_t n = size_t(DbMsgHeaderSize(GcpReceiveBuf)) + DbMsgDataLength(GcpReceiveBuf);
  if (n < DBMSG_HEADER_SIZE) n = DBMSG_HEADER_SIZE;
  if (n > GnReceiveBufSize) n = GnReceiveBufSize;
  MsgReply(rcvid, 0, GcpReceiveBuf, n);
  if (set) SendToStandbyServer();
  return status;
}

void ResetHistFeed() {
  for (Destination* d : {&g_queue, &g_fast, &g_direct}) {
    if (Connected(d->coid)) qnx6_vc_detach(d->coid);
    d->coid = d->none;
    d->out = false;
    d->retryAt = 0;
    d->missed = 0;
  }
  GbHistDisable = 0;
  GbFastHistDisable = 0;
  g_suspendedWriter = 0;
}
