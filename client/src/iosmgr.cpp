// I/O server management requests of the client library.
#include "client/iosmgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/menus.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/transport.h"

namespace {

IOSConfigRecord* g_table = nullptr;
char* g_menu = nullptr;
// 255 entries of at most "%2d :" (5) + 12 + " -" + 80 + "|255;" (5): 104 characters each.
constexpr std::size_t kMenuEntryMax = 5 + IOS_PROGRAM_MAX + 2 + 80 + 5;
constexpr std::size_t kMenuSize = IOS_MAX_ID * kMenuEntryMax + 1;
// Entries 0-254 and the first byte of entry 255 are cleared before a refresh.
constexpr std::size_t kTableClear = 255 * kIOSConfigRecordSize + 1;

// The server's entry. A failed send drops the entry's slot: the server is then located again
// as for every request of the library (at most every 30 seconds), or the statistics display,
// which asks every second, would never reach a server started again or the standby that took
// over.
ServerListEntry* Find(const char* server) {
  const char* name = server && *server ? server : _GszDefServer;
  if (!*name) {
    const char* env = std::getenv("SRVRNAME");
    name = env ? env : "";
  }
  if (!*name) return nullptr;
  ServerListEntry* entry = ZarnServerLoc(name);
  if (!entry || entry->current < 0 || !GvpMessageBuffer) return nullptr;
  return entry;
}

// Whether the last Send was not sent or not answered: see LastIOSRequestFailed.
bool g_iosFailed = false;

// Header of a management request with the id and the field-bus field; the sent status or -1.
int Send(int type, const char* server, int id, int fb = 0, const void* data = nullptr,
         std::size_t dataLength = 0) {
  g_iosFailed = true;
  ServerListEntry* entry = Find(server);
  if (!entry) return -1;
  _SetHeader(type, 0, IOS_HEADER_SIZE, int(dataLength));
  DbPutU16(GvpMessageBuffer, IOS_OFF_ID, std::uint16_t(id));
  DbPutU16(GvpMessageBuffer, IOS_OFF_FB, std::uint16_t(fb));
  if (data) std::memcpy(GvpMessageBuffer + IOS_HEADER_SIZE, data, dataLength);
  if (DoSend(entry) != 0) return -1;
  g_iosFailed = false;
  return DbMsgStatus(GvpMessageBuffer);
}

int StatusOrZero(int status) { return status < 0 ? 0 : status; }

// 140 and 141 over the attached server's connection: only the named fields are written.
int SendIos(int type, int id, int fb, int status, const void* data, std::size_t dataLength) {
  if (_GnServerPid <= 0 || !si_GnServerPid || !GvpMessageBuffer) return 0;
  std::uint8_t* m = GvpMessageBuffer;
  DbPutI16(m, DBMSG_OFF_STATUS, 0);
  DbPutU8(m, DBMSG_OFF_TYPE, std::uint8_t(type));
  DbPutU8(m, DBMSG_OFF_TYPE + 1, 0);
  DbPutU16(m, DBMSG_OFF_HEADER_SIZE, IOS_HEADER_SIZE);
  DbPutU16(m, DBMSG_OFF_DATA_LENGTH, std::uint16_t(dataLength));
  DbPutI32(m, DBMSG_OFF_NODE, getnid());
  DbPutU16(m, IOS_OFF_ID, std::uint16_t(id));
  DbPutU16(m, IOS_OFF_FB, std::uint16_t(fb));
  if (type == REQ_IOS_UPDATE_FB_STATS) DbPutI16(m, IOS_OFF_STATUS, std::int16_t(status));
  if (data) std::memcpy(m + IOS_HEADER_SIZE, data, dataLength);
  if (ZARN_MsgSend(si_GnServerPid, m, m, int(IOS_HEADER_SIZE + dataLength),
                   int(IOS_HEADER_SIZE)) != 0) {
    SendFailed(si_GnServerPid);
    return 0;
  }
  return DbMsgStatus(m);
}

}  // namespace

void EncodeIOSConfig(const IOSConfigRecord& record, void* out) {
  std::memcpy(out, &record, kIOSConfigRecordSize);
}
void DecodeIOSConfig(const void* in, IOSConfigRecord& record) {
  std::memcpy(&record, in, kIOSConfigRecordSize);
}
void EncodeFieldBusStats(const FieldBusStats& stats, void* out) {
  std::memcpy(out, &stats, kFieldBusStatsSize);
}
void DecodeFieldBusStats(const void* in, FieldBusStats& stats) {
  std::memcpy(&stats, in, kFieldBusStatsSize);
}

int WriteIOServerInfo(int id, const IOSConfigRecord* record, const char* server) {
  std::uint8_t bytes[kIOSConfigRecordSize] = {};
  if (record) EncodeIOSConfig(*record, bytes);
  return StatusOrZero(Send(REQ_IOS_WRITE_INFO, server, id, 0, bytes, sizeof bytes));
}
int DeleteIOServer(int id, const char* server) {
  return StatusOrZero(Send(REQ_IOS_DELETE, server, id));
}
int StopIOServer(int id, const char* server) {
  return StatusOrZero(Send(REQ_IOS_STOP, server, id));
}
int StartIOServer(int id, const char* server) {
  return StatusOrZero(Send(REQ_IOS_START, server, id));
}
int SaveIoSetupToDisk(const char* server) {
  return StatusOrZero(Send(REQ_IOS_SAVE_SETUP, server, 0));
}

IOSConfigRecord* GetIOSData(const char* server, int id) {
  int status = Send(REQ_IOS_GET_DATA, server, id);
  if (status < 0) return nullptr;
  if (status != DB_STATUS_DONE) {
    std::memset(GvpMessageBuffer + IOS_HEADER_SIZE, 0, kIOSConfigRecordSize);
    return nullptr;
  }
  return reinterpret_cast<IOSConfigRecord*>(GvpMessageBuffer + IOS_HEADER_SIZE);
}

int FBSAckError(const char* server, int id, int fieldBusId) {
  return Send(REQ_IOS_FB_ACK_ERROR, server, id, fieldBusId) == DB_STATUS_DONE ? 1 : 0;
}

namespace {

// 127 into the process-wide table. Only an answered request replaces the table: one not sent or
// refused leaves it as it was. The reply's status, or DB_RESULT_SEND_FAILED when nothing was
// answered (nor sent, when the table cannot be allocated).
int ReadAllIOSData(const char* server) {
  if (!g_table) {
    g_table = static_cast<IOSConfigRecord*>(std::calloc(IOS_TABLE_SIZE, sizeof(IOSConfigRecord)));
    if (!g_table) return DB_RESULT_SEND_FAILED;
  }
  int status = Send(REQ_IOS_GET_ALL_DATA, server, 0);
  if (status < 0) return DB_RESULT_SEND_FAILED;
  if (status != DB_STATUS_DONE) return status;
  std::memset(g_table, 0, kTableClear);
  int count = DbGetU16(GvpMessageBuffer, IOS_OFF_FB);
  if (count == 0) return status;
  // Never past what the reply holds, and only ids the table has.
  std::size_t held = DbMsgDataLength(GvpMessageBuffer) / kIOSConfigRecordSize;
  std::size_t room = (std::size_t(_GuMaxSize) + DBMSG_MAX_HEADER - IOS_HEADER_SIZE) /
                     kIOSConfigRecordSize;
  std::size_t n = std::size_t(count);
  if (n > held) n = held;
  if (n > room) n = room;
  for (std::size_t i = 0; i < n; ++i) {
    IOSConfigRecord r;
    DecodeIOSConfig(GvpMessageBuffer + IOS_HEADER_SIZE + i * kIOSConfigRecordSize, r);
    if (r.id < 0 || r.id >= IOS_TABLE_SIZE) continue;
    g_table[r.id] = r;
  }
  return status;
}

}  // namespace

IOSConfigRecord* GetAllIOSData(const char* server) {
  ReadAllIOSData(server);
  return g_table;
}

IOSConfigRecord* GetIOSTable(const char* server, int* status) {
  const int got = ReadAllIOSData(server);
  if (status) *status = got;
  return got == DB_STATUS_DONE ? g_table : nullptr;
}

int GetNumFBs(const char* server, int id) {
  return Send(REQ_IOS_NUM_FBS, server, id) == DB_STATUS_DONE
             ? DbGetI16(GvpMessageBuffer, IOS_OFF_FB)
             : 0;
}

FieldBusStats* GetIOSFBData(const char* server, int id, int position) {
  if (Send(REQ_IOS_FB_DATA, server, id, position) != DB_STATUS_DONE) return nullptr;
  return reinterpret_cast<FieldBusStats*>(GvpMessageBuffer + IOS_HEADER_SIZE);
}

int FBSReset(const char* server, int id, int fieldBusId) {
  return Send(REQ_IOS_FB_RESET, server, id, fieldBusId) == DB_STATUS_DONE ? 1 : 0;
}

bool LastIOSRequestFailed() { return g_iosFailed; }

int FBUpdate(const char* server) {
  return Send(REQ_IOS_FB_UPDATE, server, 0) == DB_STATUS_DONE
             ? DbGetU16(GvpMessageBuffer, IOS_OFF_FB)
             : 0;
}

std::string IOSMenuText(int id, const IOSConfigRecord& r) {
  char program[IOS_PROGRAM_MAX + 1] = {}, description[81] = {};
  std::snprintf(program, sizeof program, "%.*s", int(IOS_PROGRAM_MAX), r.program);
  std::snprintf(description, sizeof description, "%.*s", 80, r.description);
  char text[IOS_PROGRAM_MAX + sizeof description + 16];
  if (description[0] == 0 || description[0] == ' ')
    std::snprintf(text, sizeof text, "%2d :%-12s", id, program);
  else
    std::snprintf(text, sizeof text, "%2d :%-12s -%-s", id, program, description);
  return MenuItemText(text);
}

const char* MakeIOSMenu(IOSConfigRecord* table) {
  if (!table) return nullptr;
  if (!g_menu) {
    g_menu = static_cast<char*>(std::malloc(kMenuSize));
    if (!g_menu) return nullptr;
  }
  std::memset(g_menu, 0, kMenuSize);
  std::size_t at = 0;
  for (int i = 1; i <= IOS_MAX_ID; ++i) {
    IOSConfigRecord& r = table[i];
    if (r.id != i || r.program[0] == 0) continue;
    r.description[80] = 0;
    int n = std::snprintf(g_menu + at, kMenuSize - at, "%s|%d;", IOSMenuText(i, r).c_str(), i);
    if (n < 0 || std::size_t(n) >= kMenuSize - at) {
      g_menu[at] = 0;  // an entry that does not fit is left out whole
      break;
    }
    at += std::size_t(n);
  }
  return g_menu;
}

int AddFBToStats(int id, int fieldBusId, const char* name) {
  std::uint8_t data[kFieldBusStatsSize] = {};
  if (name) {
    std::size_t n = std::strlen(name);
    std::memcpy(data, name, n > FB_NAME_MAX ? FB_NAME_MAX : n);
  }
  DbPutU16(data, offsetof(FieldBusStats, fieldBusId), std::uint16_t(fieldBusId));
  return SendIos(REQ_IOS_ADD_FB_STATS, id, fieldBusId, 0, data, sizeof data);
}

int UpdateFBStats(int id, int fieldBusId, int status) {
  return SendIos(REQ_IOS_UPDATE_FB_STATS, id, fieldBusId, status, nullptr, 0);
}

void IOSClientReset() {
  std::free(g_table);
  g_table = nullptr;
  std::free(g_menu);
  g_menu = nullptr;
}
