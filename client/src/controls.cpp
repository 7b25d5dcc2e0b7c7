// Control-manager requests of the client library: operator side and I/O-server side.
#include "client/controls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/DatabaseMsgHeader.h"
#include "client/RecordHeader.h"
#include "client/RequestType.h"
#include "client/codepage.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/src/transport_internal.h"
#include "client/transport.h"

int GnIOServerId = 0;
int GnCtrlMgrCoid = -1;
int GnCtrlMgrNode = 0;

namespace {

// The control manager's server entry and slot (the connection is the slot's).
ServerListEntry* g_ctrlEntry = nullptr;
int g_ctrlSlot = -1;
unsigned g_ctrlSlotCloses = 0;  // the slot's closes at the attach


// Sends a control request already in the request buffer to a located server.
int SendControl(const char* server) {
  ServerListEntry* entry = ZarnServerLoc(server);
  if (!entry) return DB_RESULT_NOT_LOCATED;
  DbPutI32(GvpMessageBuffer, DBMSG_OFF_NODE, getnid());
  DbPutU8(GvpMessageBuffer, DBMSG_OFF_FLAGS, DBMSG_FLAG_CLIENT);
  if (DoSend(entry) != 0) return DB_RESULT_SEND_FAILED;
  return DbMsgStatus(GvpMessageBuffer);
}

// The I/O-server side's header: the 24 bytes cleared, then type (low byte only), sizes and
// the own node.
void IosHeader(int type, std::size_t dataLength) {
  std::memset(GvpMessageBuffer, 0, CTRL_HEADER_SIZE);
  DbPutU8(GvpMessageBuffer, DBMSG_OFF_TYPE, std::uint8_t(type));
  DbPutU16(GvpMessageBuffer, DBMSG_OFF_HEADER_SIZE, CTRL_HEADER_SIZE);
  DbPutU16(GvpMessageBuffer, DBMSG_OFF_DATA_LENGTH, std::uint16_t(dataLength));
  DbPutI32(GvpMessageBuffer, DBMSG_OFF_NODE, getnid());
  DbPutI16(GvpMessageBuffer, CTRL_OFF_IOS_ID, std::int16_t(GnIOServerId));
}

// One exchange with the control manager; 0 or a failure.
int CtrlExchange(std::size_t length, std::size_t replyMax) {
  if (!g_ctrlEntry || g_ctrlSlot < 0 || GnCtrlMgrCoid <= 0) return -1;
  // The slot was dropped since the attach: a connection made since (by another request) may
  // have the same id, but it reaches a server that may have restarted without the queue.
  const ServerSlot& slot = g_ctrlEntry->slot[g_ctrlSlot];
  if (slot.connection != GnCtrlMgrCoid || slot.closes != g_ctrlSlotCloses) {
    GnCtrlMgrCoid = -1;
    return -1;
  }
  int r = ZarnSlotExchange(g_ctrlEntry, g_ctrlSlot, GvpMessageBuffer, GvpMessageBuffer,
                           int(length), int(replyMax));
  if (r != 0) GnCtrlMgrCoid = -1;
  return r;
}

// The bytes of a CP866 text that a text control carries: up to the first character the
// system does not store, or to CTRL_TEXT_MAX bytes. The characters stored are those strPrm_UTF8
// allows, in their CP866 bytes: tab, line feed, form feed, printable ASCII, and the Cyrillic
// letters of the table (0x80-0xAF, 0xE0-0xEF, 0xF0 and 0xF1). *whole tells whether that is all
// of the text.
std::size_t ControlTextBytes(const char* text, bool* whole) {
  auto stored = [](unsigned char c) {
    return c == 0x09 || c == 0x0A || c == 0x0C || (c >= 0x20 && c <= 0x7E) ||
           (c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xF1);
  };
  std::size_t n = 0;
  while (n < CTRL_TEXT_MAX && text[n] && stored(static_cast<unsigned char>(text[n]))) ++n;
  if (whole) *whole = text[n] == 0;
  return n;
}

// Execute handler of the record functions: the 8-byte value item of kinds 1 and 2.
int ExecFromRecords(const char* server, int kind, int index, int flag, double value) {
  std::uint8_t item[8] = {};
  if (kind == CTRL_KIND_LOGICAL)
    item[0] = std::uint8_t(int(value));
  else
    std::memcpy(item, &value, sizeof value);
  return ExecControl(server, kind, index, flag, item);
}

}  // namespace

std::size_t EncodeControlRequest(std::uint8_t* msg, int type, int kind, int index, int flag,
                                 const void* value) {
  std::size_t dataLength = ControlDataLength(kind);
  std::memset(msg, 0, CTRL_HEADER_SIZE + dataLength);
  DbPutU16(msg, DBMSG_OFF_TYPE, std::uint16_t(type));
  DbPutU16(msg, DBMSG_OFF_HEADER_SIZE, CTRL_HEADER_SIZE);
  DbPutU16(msg, DBMSG_OFF_DATA_LENGTH, std::uint16_t(dataLength));
  DbPutI16(msg, CTRL_OFF_INDEX, std::int16_t(index));
  DbPutI16(msg, CTRL_OFF_KIND, std::int16_t(kind));
  DbPutI16(msg, CTRL_OFF_EXTRA, std::int16_t(flag));
  std::uint8_t* data = msg + CTRL_HEADER_SIZE;
  DbPutI16(data, CTRL_DATA_INDEX, std::int16_t(index));
  DbPutI16(data, CTRL_DATA_KIND, std::int16_t(kind));
  if (kind != CTRL_KIND_TEXT) {
    if (value) std::memcpy(data + CTRL_DATA_VALUE, value, 8);
  } else if (value) {
    // Only what the system can store goes out: the text is cut before the first character
    // that is not allowed or would pass the limit.
    const char* text = static_cast<const char*>(value);
    std::memcpy(data + CTRL_DATA_TEXT, text, ControlTextBytes(text, nullptr));
  }
  return CTRL_HEADER_SIZE + dataLength;
}

int ControlInhibitReason(const char* server, const char* group, int recordType,
                         const char* record, char* reason, std::size_t size) {
  if (!reason || size == 0) return 0;
  reason[0] = 0;
  if (!group || !record) return 0;
  char name[96];
  std::snprintf(name, sizeof name, "%d-%.80s", recordType, record);
  std::uint8_t text[TextRec::Value + TextRec::ValueSize] = {};
  if (CSReadRecord(server, group, RecType::Text, name, int(sizeof text), nullptr, text) <= 0)
    return 0;
  const char* t = reinterpret_cast<const char*>(text + TextRec::Value);
  std::size_t n = strnlen(t, TextRec::ValueSize - 1);
  while (n > 0 && (*t == ' ' || *t == '\t')) ++t, --n;
  while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\t' || t[n - 1] == '\n')) --n;
  if (n > size - 1) n = size - 1;
  std::memcpy(reason, t, n);
  reason[n] = 0;
  return 1;
}

// A text control goes to the field whole or not at all: a text the request cannot carry whole
// (longer than its field, or with a character the system does not store) would reach the
// field cut, as another text, while the operator is told it was sent. The text is CP866, as
// the record keeps it and every caller holds it; a window converts what is typed once.
static bool TextGoesWhole(int kind, const void* value) {
  if (kind != CTRL_KIND_TEXT || !value) return true;
  bool whole = false;
  ControlTextBytes(static_cast<const char*>(value), &whole);
  return whole;
}

bool ControlTextCarried(const char* text) { return TextGoesWhole(CTRL_KIND_TEXT, text ? text : ""); }

int ExecControl(const char* server, int kind, int index, int waitFlag, const void* value) {
  if (!GvpMessageBuffer) return DB_RESULT_NOT_LOCATED;
  if (!TextGoesWhole(kind, value)) return DB_RESULT_DATA_TOO_LONG;
  EncodeControlRequest(GvpMessageBuffer, REQ_CTRL_EXEC, kind, index, waitFlag, value);
  return SendControl(server);
}

int ExecInfoIOS(const char* server, int kind, int index, int requestType, const void* value) {
  if (!GvpMessageBuffer) return DB_RESULT_NOT_LOCATED;
  if (!TextGoesWhole(kind, value)) return DB_RESULT_DATA_TOO_LONG;
  EncodeControlRequest(GvpMessageBuffer, requestType, kind, index, 0, value);
  return SendControl(server);
}

int SpecControl(const char* server, int actionCode, int fieldBus, int iosId) {
  if (!GvpMessageBuffer) return DB_RESULT_NOT_LOCATED;
  std::memset(GvpMessageBuffer, 0, CTRL_HEADER_SIZE);
  DbPutU16(GvpMessageBuffer, DBMSG_OFF_TYPE, REQ_CTRL_SPECIAL);
  DbPutU16(GvpMessageBuffer, DBMSG_OFF_HEADER_SIZE, CTRL_HEADER_SIZE);
  DbPutI16(GvpMessageBuffer, CTRL_OFF_IOS_ID, std::int16_t(iosId));
  DbPutI16(GvpMessageBuffer, CTRL_OFF_INDEX, std::int16_t(fieldBus));
  DbPutI16(GvpMessageBuffer, CTRL_OFF_KIND, std::int16_t(actionCode));
  return SendControl(server);
}

int ControlPending() { return 1; }

void InstallControlManager() { SetExecControlHandler(ExecFromRecords); }

void* IOServerAttachCtrlMgr(const char* server, int iosId, int capacity) {
  GnIOServerId = iosId;
  const char* name = server && *server ? server : _GszDefServer;
  if (!*name) {
    const char* env = std::getenv("SRVRNAME");
    name = env ? env : "";
  }
  // The slot on the own node, else the active one; the query leaves it as the current slot
  // when it is connected. A current slot of any other kind (another node, or a TCP host) is
  // the own slot unconnected: only an active server there is attached to.
  ServerListEntry* entry = QueryServer(name, 1, 0);
  if (!entry || entry->current < 0 || entry->slot[entry->current].kind != SLOT_KIND_OWN) {
    entry = QueryServer(name, 1, -1);
    if (!entry || entry->current < 0 ||
        entry->slot[entry->current].state != SLOT_STATE_ACTIVE)
      return nullptr;
  }
  int index = entry->current;
  ServerSlot& slot = entry->slot[index];
  if (!IsNodeUp(slot.nd, slot.node)) return nullptr;
  if (slot.connection <= 0) return nullptr;
  if (!GvpMessageBuffer) return nullptr;
  g_ctrlEntry = entry;
  g_ctrlSlot = index;
  g_ctrlSlotCloses = slot.closes;
  GnCtrlMgrCoid = slot.connection;
  GnCtrlMgrNode = slot.node;
  IosHeader(REQ_CTRL_ATTACH_QUEUE, 0);
  DbPutI16(GvpMessageBuffer, CTRL_OFF_EXTRA, std::int16_t(capacity));
  if (CtrlExchange(CTRL_HEADER_SIZE, DBMSG_HEADER_SIZE) != 0) return nullptr;
  if (DbMsgStatus(GvpMessageBuffer) <= 0) return nullptr;
  return GvpMessageBuffer;
}

void* GetControl(void* buffer, int length) {
  if (!GvpMessageBuffer) return nullptr;
  IosHeader(REQ_CTRL_READ_QUEUE, 0);
  // The data part too: a reply that falls short never hands on the previous control's bytes.
  std::size_t clear = std::min(CTRL_REPLY_MAX, std::size_t(_GuMaxSize) + DBMSG_MAX_HEADER);
  if (clear > CTRL_HEADER_SIZE)
    std::memset(GvpMessageBuffer + CTRL_HEADER_SIZE, 0, clear - CTRL_HEADER_SIZE);
  if (CtrlExchange(CTRL_HEADER_SIZE, CTRL_REPLY_MAX) != 0) return nullptr;
  if (DbMsgStatus(GvpMessageBuffer) <= 0) return nullptr;
  // A control whose data part did not come whole is damaged: it is not carried out.
  std::size_t whole = ControlDataLength(DbGetI16(GvpMessageBuffer, CTRL_OFF_KIND));
  if (DbMsgDataLength(GvpMessageBuffer) < whole) return nullptr;
  if (buffer && length > 0) {
    std::size_t n = whole;
    if (n > std::size_t(length)) n = std::size_t(length);
    std::memcpy(buffer, GvpMessageBuffer + CTRL_HEADER_SIZE, n);
  }
  return GvpMessageBuffer;
}

void ControlComplete(int result, int controlId) {
  if (!GvpMessageBuffer) return;
  IosHeader(REQ_CTRL_COMPLETE, 0);
  DbPutI16(GvpMessageBuffer, DBMSG_OFF_STATUS, std::int16_t(result));
  DbPutI16(GvpMessageBuffer, CTRL_OFF_EXTRA, std::int16_t(controlId));
  CtrlExchange(CTRL_HEADER_SIZE, DBMSG_HEADER_SIZE);
}

int IOServerDetachCtrlMgr() {
  if (!GvpMessageBuffer) return 0;
  IosHeader(REQ_CTRL_DELETE_QUEUE, 0);
  if (CtrlExchange(CTRL_HEADER_SIZE, DBMSG_HEADER_SIZE) != 0) return 0;
  return DbMsgStatus(GvpMessageBuffer) == DB_STATUS_DONE ? 1 : 0;
}

void ControlsReset() {
  GnIOServerId = 0;
  GnCtrlMgrCoid = -1;
  GnCtrlMgrNode = 0;
  g_ctrlEntry = nullptr;
  g_ctrlSlot = -1;
  g_ctrlSlotCloses = 0;
}
