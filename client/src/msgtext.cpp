#include "client/msgtext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/codepage.h"
#include "client/serverlist.h"
#include "client/src/clientlog.h"
#include "client/transport.h"
#include "platform/ipc/ipc.h"

namespace {

// Connection to the message manager: -1 not yet looked up, 0 none, above 0 the connection.
int g_manager = -1;
unsigned char* g_exchange = nullptr;  // kMsgManagerReplyMax bytes
char* g_result = nullptr;             // kMsgTextMaxChars + 1 bytes, the result of every GetMsg

// Copies at most 128 characters of text into the result buffer.
void SetResult(const char* text, size_t available) {
  size_t n = strnlen(text, available < kMsgTextMaxChars ? available : kMsgTextMaxChars);
  std::memcpy(g_result, text, n);
  g_result[n] = '\0';
}

// The data part of the reply in the request buffer.
uint8_t* ReplyData() {
  size_t header = DbMsgHeaderSize(GvpMessageBuffer);
  if (header < DBMSG_HEADER_SIZE || header > DBMSG_MAX_HEADER) header = DBMSG_HEADER_SIZE;
  return GvpMessageBuffer + header;
}

// The text of a record in the reply, cut to 128 characters and trimmed in place.
char* ReplyText(uint8_t* data) {
  char* text = reinterpret_cast<char*>(data + kMsgTextTextOffset);
  text[strnlen(text, kMsgTextMaxChars)] = '\0';
  return StringTrim(text);
}

// Sends the request with a 4-byte data part (a number or a flag); DoSend's result.
int SendNumber(ServerListEntry* entry, int type, int32_t value) {
  _SetHeader(type, 0, DBMSG_HEADER_SIZE, 4);
  DbPutI32(GvpMessageBuffer, DBMSG_HEADER_SIZE, value);
  return DoSend(entry);
}

// The common tail of the storing requests: -8 not located, 0 send failed, else the status.
int SimpleRequest(const char* server, int type, bool with_value, int32_t value) {
  ServerListEntry* entry = ZarnServerLoc(server);
  if (!entry || !GvpMessageBuffer) return DB_RESULT_NOT_LOCATED;
  int sent;
  if (with_value) {
    sent = SendNumber(entry, type, value);
  } else {
    _SetHeader(type, 0, DBMSG_HEADER_SIZE, 0);
    sent = DoSend(entry);
  }
  if (sent != 0) return 0;
  return DbMsgStatus(GvpMessageBuffer);
}

// Asks the message manager; false when the exchange itself failed.
bool AskManager(int number, int* attribute) {
  std::memset(g_exchange, 0, kMsgManagerRequestSize);
  DbPutU8(g_exchange, DBMSG_OFF_TYPE, REQ_MSG_GET);
  DbPutU16(g_exchange, DBMSG_OFF_HEADER_SIZE, kMsgManagerHeaderSize);
  DbPutU16(g_exchange, DBMSG_OFF_DATA_LENGTH, 4);
  DbPutI32(g_exchange, kMsgManagerNumberOffset, number);
  long r = MsgSend(g_manager, g_exchange, kMsgManagerRequestSize, g_exchange, kMsgManagerReplyMax);
  if (r == -1) return false;
  size_t got = MsgSendReplyLength();
  if (got > static_cast<size_t>(kMsgManagerReplyMax)) got = kMsgManagerReplyMax;
  if (got < static_cast<size_t>(kMsgManagerTextOffset) ||
      DbGetI16(g_exchange, kMsgManagerStatusOffset) != DB_STATUS_DONE) {
    snprintf(g_result, kMsgTextMaxChars + 1, "M.E. %d", number);
    return true;
  }
  SetResult(reinterpret_cast<const char*>(g_exchange + kMsgManagerTextOffset),
            got - kMsgManagerTextOffset);
  if (attribute) *attribute = DbGetI32(g_exchange, kMsgManagerAttributeOffset);
  return true;
}

}  // namespace

bool MsgMissing(const char* text) {
  return !text || !*text || std::strncmp(text, "M.E. ", 5) == 0 || std::strncmp(text, "MNI:", 4) == 0;
}

std::string MsgWithArgs(const char* text, std::initializer_list<const char*> args) {
  std::string out;
  if (!text) text = "";
  auto next = args.begin();
  bool converted = false;
  for (const char* p = text; *p;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    if (p[1] == '%') {
      out += '%';
      p += 2;
      continue;
    }
    // A conversion: flags, width, precision and length letters, then the conversion letter.
    // A "%" with no Latin letter after them is no conversion ("90% нормы" stays as written).
    const char* q = p + 1;
    while (*q && std::strchr("-+ #0123456789.hlLqjzt", *q)) ++q;
    if (!((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z'))) {
      out += *p++;
      continue;
    }
    converted = true;
    if (next != args.end()) {
      if (*next) out += *next;
      ++next;
    }
    p = q + 1;
  }
  if (!converted)
    for (const char* arg : args)
      if (arg) out += std::string(" ") + arg;
  return out;
}

char* GetMsg(int number, int* attribute) {
  if (!g_result) {
    g_result = static_cast<char*>(calloc(kMsgTextMaxChars + 1, 1));
    if (!g_result) return nullptr;
  }
  if (g_manager == -1) {
    int connection = qnx6_name_locate("", kMsgManagerName);
    if (connection <= 0) {
      g_manager = 0;  // no manager: the server's store serves every text of this process
    } else if (!g_exchange &&
               !(g_exchange = static_cast<unsigned char*>(calloc(kMsgManagerReplyMax, 1)))) {
      qnx6_vc_detach(connection);
      g_manager = 0;
    } else {
      std::memset(g_exchange, 0, 4);
      g_manager = connection;
    }
  }

  g_result[0] = '\0';
  if (g_manager > 0) {
    if (!AskManager(number, attribute)) {
      snprintf(g_result, kMsgTextMaxChars + 1, "M.E. %d", number);
      // A manager that has gone is looked up again at the next text, so a restarted one
      // (or the server, when none runs) serves again.
      qnx6_vc_detach(g_manager);
      g_manager = -1;
    }
  } else {
    const char* text = ReadMsg(nullptr, number, attribute);
    if (text)
      SetResult(text, kMsgTextMaxChars);
    else
      g_result[0] = '\0';  // the fault noted on the way may have looked up a text of its own
  }
  return StringTrim(g_result);
}

char* ReadMsg(const char* server, int number, int* attribute) {
  ServerListEntry* entry = ZarnServerLoc(server);
  if (!entry || !GvpMessageBuffer) return nullptr;
  if (SendNumber(entry, REQ_MSG_GET, number) != 0) {
    // The server went while a text was asked for: noted in the system error log, and the
    // caller goes on without the text (the next request locates the server again). Ending
    // the program here would take a data collector or an operator station down for a label.
    ZarnLogText(28003);
    return nullptr;
  }
  uint8_t* data = ReplyData();
  if (DbMsgStatus(GvpMessageBuffer) == DB_STATUS_DONE) {
    if (attribute) *attribute = DbGetI32(data, kMsgTextAttributeOffset);
    return ReplyText(data);
  }
  char* text = reinterpret_cast<char*>(data + kMsgTextTextOffset);
  snprintf(text, kMsgTextMaxChars + 1, "MNI:%d", number);
  return text;
}

char* ReadNextMsg(const char* server, int* number, int* attribute) {
  if (!number) return nullptr;
  ServerListEntry* entry = ZarnServerLoc(server);
  if (!entry || !GvpMessageBuffer) return nullptr;
  if (SendNumber(entry, REQ_MSG_GET_NEXT, *number) != 0 ||
      DbMsgStatus(GvpMessageBuffer) != DB_STATUS_DONE)
    return nullptr;
  uint8_t* data = ReplyData();
  *number = DbGetI32(data, kMsgTextNumberOffset);
  if (attribute) *attribute = DbGetI32(data, kMsgTextAttributeOffset);
  return ReplyText(data);
}

int PutMsg(const char* server, int number, int attribute, char* text) {
  if (number < 1 || number > kMsgLastStorable) return -1;
  ServerListEntry* entry = ZarnServerLoc(server);
  if (!entry || !GvpMessageBuffer) return DB_RESULT_NOT_LOCATED;
  MsgTextRecord record;
  record.number = number;
  record.attribute = attribute;
  if (text) {
    if (strlen(text) > static_cast<size_t>(kMsgTextMaxChars)) text[kMsgTextMaxChars] = '\0';
    record.length = static_cast<int32_t>(strlen(text));
    std::memcpy(record.text, text, record.length);
  }
  _SetHeader(REQ_MSG_PUT, 0, DBMSG_HEADER_SIZE, MsgTextDataLength(record.length));
  EncodeMsgTextRecord(record, GvpMessageBuffer + DBMSG_HEADER_SIZE);
  if (DoSend(entry) != 0) return 0;
  return DbMsgStatus(GvpMessageBuffer);
}

int DeleteMsg(const char* server, int number) {
  if (number < 1 || number > kMsgLastStorable) return -1;
  return SimpleRequest(server, REQ_MSG_DELETE, true, number);
}

int LoadMsgFile(const char* server) { return SimpleRequest(server, REQ_MSG_LOAD, true, 1); }

int SaveMsgFile(const char* server) { return SimpleRequest(server, REQ_MSG_SAVE_GUI, false, 0); }

namespace {

// Sends a request of the given data part to the message manager: 1 or 0 as it answered, -8
// when none runs or the exchange failed.
int AskManagerToStore(int type, const unsigned char* data, int length) {
  if (g_manager <= 0) {
    // Looked up afresh: a manager started after this process's first text counts too. Texts
    // are then read from it as well, through the exchange buffer.
    int connection = qnx6_name_locate("", kMsgManagerName);
    if (connection <= 0) return DB_RESULT_NOT_LOCATED;
    if (!g_exchange && !(g_exchange = static_cast<unsigned char*>(calloc(kMsgManagerReplyMax, 1)))) {
      qnx6_vc_detach(connection);
      return DB_RESULT_NOT_LOCATED;
    }
    g_manager = connection;
  }
  unsigned char request[DBMSG_HEADER_SIZE + MsgTextDataLength(kMsgTextMaxChars)] = {};
  unsigned char reply[DBMSG_HEADER_SIZE + 8] = {};
  DbPutU8(request, DBMSG_OFF_TYPE, uint8_t(type));
  DbPutU16(request, DBMSG_OFF_HEADER_SIZE, DBMSG_HEADER_SIZE);
  DbPutU16(request, DBMSG_OFF_DATA_LENGTH, uint16_t(length));
  std::memcpy(request + DBMSG_HEADER_SIZE, data, size_t(length));
  if (MsgSend(g_manager, request, DBMSG_HEADER_SIZE + size_t(length), reply, sizeof reply) == -1) {
    qnx6_vc_detach(g_manager);
    g_manager = -1;
    return DB_RESULT_NOT_LOCATED;
  }
  if (MsgSendReplyLength() < size_t(kMsgManagerStatusOffset + 2)) return 0;
  return DbGetI16(reply, kMsgManagerStatusOffset) == DB_STATUS_DONE ? 1 : 0;
}

}  // namespace

int MsgMgrPutMsg(int number, int attribute, const char* text) {
  if (number < 1 || number > kMsgLastStorable) return -1;
  MsgTextRecord record;
  record.number = number;
  record.attribute = attribute;
  if (text) {
    record.length = static_cast<int32_t>(strnlen(text, kMsgTextMaxChars));
    std::memcpy(record.text, text, size_t(record.length));
  }
  unsigned char data[MsgTextDataLength(kMsgTextMaxChars)] = {};
  int length = EncodeMsgTextRecord(record, data);
  return AskManagerToStore(REQ_MSG_PUT, data, length);
}

int MsgMgrDeleteMsg(int number) {
  if (number < 1 || number > kMsgLastStorable) return -1;
  unsigned char data[4];
  DbPutI32(data, 0, number);
  return AskManagerToStore(REQ_MSG_DELETE, data, 4);
}

void GetMsgReset() {
  if (g_manager > 0) qnx6_vc_detach(g_manager);
  g_manager = -1;
  free(g_exchange);
  g_exchange = nullptr;
  free(g_result);
  g_result = nullptr;
}
