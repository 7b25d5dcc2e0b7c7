// Historian feed: fixed-size messages to the historian tasks registered on the own node.
#include "server/Zarn/histfeed.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/DatabaseMsgHeader.h"
#include "client/serverlist.h"
#include "platform/ipc/ipc.h"
#include "client/RecordHeader.h"
#include "server/Zarn/model.h"
#include "server/Zarn/zarn.h"

int GbHistDisable = 0;
int GbFastHistDisable = 0;
uint8_t GstHistMsg[HistDirectMessage::Size];

namespace {

// A historian that stops answering must not stop the server for good: a send that takes
// longer than this counts as failed, and the next feed locates the historian again.
constexpr int kHistSendTimeoutMs = 5000;

int g_queueCoid = 0;      // "MVRHDQ": 0 none
int g_fastCoid = 0;       // "MVRHSQ": 0 none
int g_directCoid = -1;    // "MVRHST/<server>": -1 none
uint8_t g_entry[HistQueueEntry::Size];

bool Connected(int coid) { return coid > 0; }

int Locate(const char* name) {
  int coid = qnx6_name_locate("", name);
  return coid > 0 ? coid : -1;
}

std::string DirectName() {
  return std::string(kHistDirectPrefix) + (GstDatabase ? GstDatabase->serverName : "");
}

// One exchange with a 4-byte reply; false when it failed (the connection is then dropped).
bool Send(int& coid, int none, const char* name, const void* msg, size_t size, int32_t* reply) {
  if (!Connected(coid)) {
    coid = Locate(name);
    if (!Connected(coid)) {
      coid = none;
      return false;
    }
  }
  int32_t answer = 0;
  if (MsgSendTimeout(coid, msg, size, &answer, sizeof answer, kHistSendTimeoutMs) < 0) {
    qnx6_vc_detach(coid);
    coid = none;
    return false;
  }
  if (reply) *reply = answer;
  return true;
}

// The 'E' message of a text record; 1 sent, -1 not.
int SendText(const RecordData& r) {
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
  return Send(g_directCoid, -1, name.c_str(), GstHistMsg, HistDirectMessage::Size, nullptr) ? 1
                                                                                           : -1;
}

int SendKind(char kind) {
  GstHistMsg[HistDirectMessage::Kind] = uint8_t(kind);
  std::string name = DirectName();
  return Send(g_directCoid, -1, name.c_str(), GstHistMsg, HistDirectMessage::Size, nullptr) ? 1
                                                                                           : -1;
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

int UpdateHistorian(uint8_t* record, size_t size, uint8_t inheritance) {
  if (!(inheritance & Inherit::ShortHead)) return 1;
  RecordData r(record, size);
  if (!r.Has(0, HistQueueEntry::HeadSize)) return 1;
  uint32_t flags = r.Flags();
  bool normal = (flags & RecordFlag::Historian) && !GbHistDisable;
  bool fast = (flags & RecordFlag::HighSpeedHistorian) && !GbFastHistDisable;
  if (!normal && !fast) return 1;
  uint16_t type = r.Get<uint16_t>(RecHead::Type);

  if (flags & RecordFlag::HistorianOnlyWrite) {
    r.SetFlags(flags & ~RecordFlag::HistorianOnlyWrite);
    if (type == RecType::Text) {
      SendText(r);
      return 1;  // a historian-only text write reports no failure
    }
    FillEntry(r);
  } else {
    switch (type) {
      case RecType::Numeric: {
        double t = get_last_write_time(r.Get<uint32_t>(NumericRec::HistLastSeconds),
                                       r.Get<uint16_t>(NumericRec::HistLastMillis));
        double value = r.Get<double>(RecHead::Value);
        double stamp = r.Get<double>(RecHead::TimeStamp);
        if (std::fabs(r.Get<double>(NumericRec::HistLastValue) - value) <
            r.Get<double>(NumericRec::HistDeadBand))
          return 1;
        bool tooSoon = std::fabs(stamp - t) < dMinHWriteInterval;
        if (tooSoon && !fast) return 1;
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
        if (state == r.Get<uint16_t>(LogicalRec::HistLastState)) return 1;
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

  int result = 1;
  if (normal) {
    int32_t reply = 0;
    if (!Send(g_queueCoid, 0, kHistQueueName, g_entry, HistQueueEntry::Size, &reply)) return -1;
    result = reply;
  }
  if (fast) Send(g_fastCoid, 0, kFastHistQueueName, g_entry, HistQueueEntry::Size, nullptr);
  return result;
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
  if (g_queueCoid > 0) qnx6_vc_detach(g_queueCoid);
  if (g_fastCoid > 0) qnx6_vc_detach(g_fastCoid);
  if (g_directCoid > 0) qnx6_vc_detach(g_directCoid);
  g_queueCoid = 0;
  g_fastCoid = 0;
  g_directCoid = -1;
  GbHistDisable = 0;
  GbFastHistDisable = 0;
}
