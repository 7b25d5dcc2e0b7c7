// The operator events of the alarm and event list, for the tests of the data programs: the
// process registers for the list once (OperatorEventsStart) and reads what came since.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"

// Registers this process for the server's alarm and event list; true when it did. The events
// so far are read and dropped.
bool OperatorEventsStart(const char* server);

// The operator events for record (every record when empty) since the last read: "user=value"
// each, in the list's order.
std::vector<std::string> OperatorEvents(const char* server, const std::string& record = "");

inline std::vector<AlarmEventRecord> NewAlarmEvents(const char* server) {
  std::vector<AlarmEventRecord> out;
  std::vector<uint8_t> reply(62000);
  ServerListEntry* entry = ZarnServerLoc(server);
  if (!entry) return out;
  _SetHeader(REQ_ALARM_READ, getnid(), 20, 0);
  if (ZARN_MsgSend(entry, GvpMessageBuffer, reply.data(), 20, int(reply.size())) != 0) return out;
  int header = DbGetU16(reply.data(), DBMSG_OFF_HEADER_SIZE);
  int count = DbGetI16(reply.data(), 18);
  for (int i = 0; i < count && header + (i + 1) * int(kAlarmEventRecordSize) <= 62000; ++i) {
    AlarmEventRecord r;
    DecodeAlarmEvent(reply.data() + header + size_t(i) * kAlarmEventRecordSize, r);
    out.push_back(r);
  }
  return out;
}

inline bool OperatorEventsStart(const char* server) {
  if (AlarmsRegister(server, 0, 0) != 0) return false;
  NewAlarmEvents(server);
  return true;
}

inline std::vector<std::string> OperatorEvents(const char* server, const std::string& record) {
  std::vector<std::string> found;
  for (const AlarmEventRecord& e : NewAlarmEvents(server))
    if (e.kind == AlarmKind::OperatorEvent && (record.empty() || record == e.body.op.record))
      found.push_back(std::string(e.body.op.user) + "=" + e.body.op.value);
  return found;
}
