// Operator and system events sent into the server's alarm and event list (request 43).
#include "client/events.h"

#include <cstdio>
#include <cstring>

#include "client/AlarmEventRecord.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/timestamp.h"
#include "client/transport.h"

namespace {

// SendEvent passes this to _SetHeader and also encodes the record this many bytes into the request
// buffer, so both uses must stay the same number.
constexpr int kEventHeaderSize = 32;  // header bytes 16-31 stay zero
constexpr uint32_t kWhite = 0xFFFFFF;

// Returns 0 when DoSend succeeds and DB_RESULT_SEND_FAILED otherwise; the status in the server's
// reply is not examined. The buffer is tested only after _SetHeader and before the first write
// made here.
int SendEvent(ServerListEntry* entry, const AlarmEventRecord& record) {
  _SetHeader(REQ_PUT_EVENT, 0, kEventHeaderSize, static_cast<int>(kAlarmEventRecordSize));
  if (!GvpMessageBuffer) return DB_RESULT_SEND_FAILED;
  EncodeAlarmEvent(record, GvpMessageBuffer + kEventHeaderSize);
  return DoSend(entry) == 0 ? 0 : DB_RESULT_SEND_FAILED;
}

// A numbered text, or null when none can be had; *attribute follows the last text found.
const char* LookUp(int number, int* attribute) {
  // A local takes the attribute, so a number without a text leaves the caller's *attribute as an
  // earlier lookup set it.
  int attr = 0;
  const char* text = GetMsg(number, &attr);
  if (!text || !*text) return nullptr;
  *attribute = attr;
  return text;
}

}  // namespace

int GenOpLogEvent(const char* group, const char* record, const char* user, int node,
                  const char* value, const char* action) {
  return GenOpLogEventOn(nullptr, group, record, user, node, value, action);
}

// Returns 0 both when the event was sent and when no server was located; the second case leaves
// only the fault log line. A failed send is logged too and returns DB_RESULT_SEND_FAILED.
int GenOpLogEventOn(const char* server, const char* group, const char* record, const char* user,
                    int node, const char* value, const char* action) {
  ServerListEntry* entry = ZarnServerLoc(server);
  int result = 0;
  if (entry) {
    AlarmEventRecord r{};
    r.kind = AlarmKind::OperatorEvent;
    r.timeStamp = TimeStamp(0, 0);
    r.colour = kWhite;
    r.level = 1;
    SetAlarmText(r.body.op.group, group);
    SetAlarmText(r.body.op.record, record);
    SetAlarmText(r.body.op.user, user);
    char nodeText[16];
    std::snprintf(nodeText, sizeof nodeText, "%d", node);
    SetAlarmText(r.body.op.node, nodeText);
    SetAlarmText(r.body.op.action, action);
    if (value) SetAlarmText(r.body.op.value, value);
    result = SendEvent(entry, r);
    if (result == 0) return 0;
  }
  // An operator action must not vanish without a trace.
  char line[256];
  // Group G, record R, user U, node 3, action A and value 5 give "OPLOG G.R U/3 A 5". Null texts
  // become empty, and a line over 255 characters is cut.
  std::snprintf(line, sizeof line, "OPLOG %s.%s %s/%d %s %s", group ? group : "",
                record ? record : "", user ? user : "", node, action ? action : "",
                value ? value : "");
  FaultLog(GszAppName, line);
  return result;
}

// Returns 0 without any log line when no server is located, otherwise the result of SendEvent.
int GenSysLogEvent(const char* server, int descMsg, int sourceMsg, const char* descText,
                   int level) {
  ServerListEntry* entry = ZarnServerLoc(server);
  if (!entry) return 0;

  // The texts are looked up before the request is built: a lookup may itself use the request
  // buffer.
  int attribute = 0;
  // Stays empty when sourceMsg is 0. A number with no text is shown as such, for example "BADMSG
  // 12", so the event still tells which message was asked for.
  char source[32] = "";
  if (sourceMsg != 0) {
    const char* text = LookUp(sourceMsg, &attribute);
    if (text)
      std::snprintf(source, sizeof source, "%.24s", text);
    else
      std::snprintf(source, sizeof source, "BADMSG %d", sourceMsg);
  }
  char description[160];
  // The first source given decides: the message number, then the caller's text, then the source
  // text. A nonzero descMsg without a text does not fall back to descText; desc stays null and the
  // description becomes "BADMSGNUM" with the number.
  const char* desc = nullptr;
  if (descMsg != 0) {
    desc = LookUp(descMsg, &attribute);
  } else if (descText) {
    desc = descText;
  } else if (sourceMsg != 0) {
    desc = source;
  }
  if (desc)
    std::snprintf(description, sizeof description, "%s", desc);
  else
    std::snprintf(description, sizeof description, "BADMSGNUM %d", descMsg);

  AlarmEventRecord r{};
  r.kind = AlarmKind::SystemEvent;
  r.timeStamp = TimeStamp(0, 0);
  // The description is looked up after the source, so its attribute wins when both texts are
  // found. With no text found, or an attribute of 0, the event is white.
  r.colour = attribute != 0 ? static_cast<uint32_t>(attribute) : kWhite;
  // Only the low byte is kept, and a result of 0 is raised to 1: level 256 becomes 0 here and is
  // sent as 1.
  r.level = static_cast<uint8_t>(level & 0xFF);
  if (r.level == 0) r.level = 1;
  r.alarmCode = static_cast<uint16_t>(descMsg);
  if (sourceMsg != 0) SetAlarmText(r.body.system.source, source);
  SetAlarmText(r.body.system.description, description);
  return SendEvent(entry, r);
}
