// The requests DbForge's tests see go out: the linker wraps the client library's DoSend (the
// test is linked with -Wl,--wrap=_Z6DoSendP15ServerListEntry). Include in one file of a test.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "client/ByteOrder.h"
#include "client/DatabaseMsgHeader.h"
#include "client/serverlist.h"
#include "client/transport.h"

// The record requests (create, delete, read, write and lock by name) sent while logging is
// on, as "server type name" (the record's name, else the group's).
inline std::vector<std::string> gRequests;
inline bool gLogging = false;
// A record whose reads (request 6) fail as if another client had deleted it.
inline std::string gFailRead;
// A record whose reads (request 6) are lost as a broken connection loses them ("GROUP->RECORD").
inline std::string gLoseRead;
// A record whose writes (request 8) the server refuses; saves of the groups (14) refused.
inline std::string gFailWrite;
inline bool gFailGroupSave = false, gFailBackup = false;
// The servers asked to save their groups (request 14), in turn, logging on or off.
inline std::vector<std::string> gGroupSaves;

extern "C" int __real__Z6DoSendP15ServerListEntry(ServerListEntry* entry);
extern "C" int __wrap__Z6DoSendP15ServerListEntry(ServerListEntry* entry) {
  const std::uint8_t* m = GvpMessageBuffer;
  int type = m[0] | m[1] << 8;
  std::string group(reinterpret_cast<const char*>(m + 32), strnlen(reinterpret_cast<const char*>(m + 32), 80));
  std::string record(reinterpret_cast<const char*>(m + 113), strnlen(reinterpret_cast<const char*>(m + 113), 80));
  if (gLogging && (type == 1 || (type >= 3 && type <= 6) || type == 8 || type == 10)) {
    bool named = type != 1 && type != 3 && type != 4;
    gRequests.push_back(std::string(entry ? entry->name : "?") + " " + std::to_string(type) + " " +
                        (named ? record : group));
  }
  if (type == 14) gGroupSaves.push_back(entry ? entry->name : "?");
  if (type == 6 && !gLoseRead.empty() && group + "->" + record == gLoseRead) return -1;
  if ((type == 6 && !gFailRead.empty() && record == gFailRead) ||
      (type == 8 && !gFailWrite.empty() && record == gFailWrite) || (type == 14 && gFailGroupSave) || (type == 13 && gFailBackup)) {
    LePutI16(GvpMessageBuffer, DBMSG_OFF_STATUS, 0);
    return 0;
  }
  return __real__Z6DoSendP15ServerListEntry(entry);
}
