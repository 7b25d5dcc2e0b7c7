// Request dispatch, point lookup and the simple requests.
#include "gateways/NetGate/ngwreq.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/menus.h"
#include "client/records.h"
#include "gateways/NetGate/netgate.h"
#include "gateways/NetGate/ngwconn.h"
#include "gateways/NetGate/ngwlog.h"
#include "gateways/NetGate/ngwhist.h"
#include "gateways/NetGate/ngwreq_values.h"

// Turns a complete request into a call of its handler and holds the simpler handlers. proc_request
// finds the type in kNgwRequests and passes on the socket number alone; the handlers shown here
// that answer decode the header again from the slot and repeat its msg_type and pack_ID in the
// answer. get_GrpPntRecord fetches the record of a named point and, when that fails, works out
// which name was not found.
std::uint8_t RecordDB[NGW_RECORD_BUFFER];

// The request table: one line per request type.
const NgwRequest kNgwRequests[] = {
    {NGW_REQ_POINT_CONST_INFO, req_const_info_point, "REQ_POINT_CONST_INFO(12)"},
    {NGW_REQ_WRITE_CTRL, req_write_ctrl, "REQ_WRITE_CTRL(13)"},
    {NGW_REQ_SERVER_STATE, req_is_ZARN, "REQ_IS_ZARN(52)"},
    {NGW_REQ_PACK_DYN_VAL, req_DynInfo60, "REQ_PACK_DYN_VAL(60)"},
    {NGW_REQ_SERVER_NAME, req_server_name, "ZARN_GET_SERVER_NAME(63)"},
    {NGW_REQ_HIST_COUNT, GetHistInfo, "HIST_INFO(80)"},
    {NGW_REQ_HIST_READ, GetHistData, "HIST_READ(81)"},
    {NGW_REQ_HIST_AT_TIME, histAtTime, "HIST_AT_TIME(86)"},
    {NGW_REQ_UTC_TIME, req_utc_time, "REQ_UTC_TIME(110)"},
    {NGW_REQ_SET_UTC_TIME, set_utc_time, "SET_UTC_TIME(112)"},
    {NGW_REQ_CLIENT_TERMINATE, req_client_terminate, "CLIENT_TERMINATE(200)"},
    {0, nullptr, nullptr},
};

// Record size in bytes. ReadByNames passes it to CSQuery with the buffer, so the buffer must hold
// that much, 592 bytes for type 3. Unknown types, 5 among them, give 0.
int getPointTypeSize(int type) {
  switch (type) {
    case 1: return 472;
    case 2: return 500;
    case 3: return 592;
    case 4: return 460;
    case 6: return 296;
    default: return 0;
  }
}

// Uses the same type numbers as getPointTypeSize and also gives 0 for the rest.
int valueSize(int type) {
  switch (type) {
    case 1: return 8;
    case 2: return 1;
    case 3: return 301;
    case 4: return 8;
    case 6: return 1;
    default: return 0;
  }
}

// The result lies in one of two static buffers, so two names can be used in one message when their
// slots differ. The next call with the same slot overwrites it.
const char* ngw_log_name(const char* utf8, int slot) {
  static char buf[2][NGW_NAME_MAX * 2 + 2];
  char* out = buf[slot ? 1 : 0];
  utf8_to_cp866(utf8, out, int(sizeof buf[0]));
  // Names come from clients: a control character must not start a line of its own in the logs.
  for (char* p = out; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) *p = '?';
  return out;
}

void proc_request(int sock) {
  TcpPackHeader h = DecodeTcpPackHeader(Log_con[sock].request);
  for (const NgwRequest* r = kNgwRequests; r->handler; ++r) {
    if (r->msg_type == h.msg_type) {
      r->handler(sock);
      // The slot must not be used after the handler, which may have closed it, as
      // req_client_terminate does.
      return;
    }
  }
  log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "Запр.от %s. Тип запроса=%d НЕ ПРЕДУСМОТРЕН",
           Log_con[sock].addr, h.msg_type);
  MakeAnswHdrOnly(sock, h.msg_type, h.pack_ID, NGW_RC_UNKNOWN_TYPE, 0, 0);
}

namespace {

// Whether a menu string ("item;" or "item|tag;" each) lists name as an item.
bool MenuHas(const char* menu, const char* name) {
  if (!menu) return false;
  size_t len = std::strlen(name);
  const char* p = menu;
  while (*p) {
    const char* end = p + std::strcspn(p, ";|");
    // Comparing the length first keeps TANK from matching TANK1.
    if (size_t(end - p) == len && std::strncmp(p, name, len) == 0) return true;
    // Skips a tag up to the semicolon, so tags are never compared. In "A|x;B;" the search goes
    // from A straight to B.
    p = end + std::strcspn(end, ";");
    if (*p == ';') ++p;
  }
  return false;
}

int ReadByNames(const char* server, const char* group, const char* point, int type,
                std::uint16_t* index, void* buffer) {
  std::uint16_t idx = 0;
  int rc = CSQuery(6, server, group, type, point, &idx, nullptr, getPointTypeSize(type), buffer);
  // Only 1 counts as success, and index is left untouched otherwise.
  if (rc != 1) return -1;
  if (index) *index = idx;
  return 0;
}

// Finds the reason for a failed read by looking the names up in the menus: -1 no group menu, -2
// group not listed, -3 point not listed, -5 both listed but the read fails again. A missing record
// menu gives -1 or -3, depending on check_ZARN.
int Diagnose(const char* server, const char* group, const char* point, int type,
             std::uint16_t* index, void* buffer) {
  char* groups = GroupMenu(server, MENU_SELECT_ALL);
  if (!groups) return -1;
  bool has_group = MenuHas(groups, group);
  free(groups);
  if (!has_group) return -2;
  char* records = RecordMenu(server, group, type, MENU_SELECT_ALL);
  if (!records) return check_ZARN() < 0 ? -1 : -3;
  bool has_point = MenuHas(records, point);
  free(records);
  if (!has_point) return -3;
  // Both names exist, so the read is tried once more and may now succeed with 0.
  return ReadByNames(server, group, point, type, index, buffer) == 0 ? 0 : -5;
}

}  // namespace

// The menus are fetched only after a failed read, so the usual case costs one query. index may be
// null.
int get_GrpPntRecord(const char* server, const char* group, const char* point, int type,
                     std::uint16_t* index, void* buffer) {
  if (ReadByNames(server, group, point, type, index, buffer) == 0) return 0;
  int rc = Diagnose(server, group, point, type, index, buffer);
  if (rc != 0) {
    log_mesf(NGW_LOG_ERR, 0, "DB=%d,Грп='%s'", type, ngw_log_name(group, 0));
    log_mesf(NGW_LOG_ERR, 0, "  Тчк='%s' ОШИБКА чтения БД=%d", ngw_log_name(point, 1), rc);
  }
  return rc;
}

void req_is_ZARN(int sock) {
  TcpPackHeader h = DecodeTcpPackHeader(Log_con[sock].request);
  int state = check_ZARN();
  // The state travels in the ret_code field; the answer has no data.
  MakeAnswHdrOnly(sock, h.msg_type, h.pack_ID, state, 0, 0);
}

void req_server_name(int sock) {
  TcpPackHeader h = DecodeTcpPackHeader(Log_con[sock].request);
  AnswerPacket* p = get_answ_struct(sock, h.msg_type, h.pack_ID);
  if (!p) return;
  // The answer has a fixed 13 bytes, and the zeros fill what the name leaves: 5 characters are
  // followed by 8 zeros. The name has to fit in them.
  std::memset(AnswData(p), 0, 13);
  std::memcpy(AnswData(p), GszServerName, std::strlen(GszServerName));
  if (Monitor_mode >= 4)
    log_mesf(NGW_LOG_MAIN, 1, "ZARN_GET_SERVER_NAME(%d): Srv='%s'\n", NGW_REQ_SERVER_NAME,
             GszServerName);
  MakeAnswPack(sock, p, h.msg_type, h.pack_ID, 1, PACK_TYPE_LAST, 13, NGW_RC_DONE, ServerStatus,
               0);
}

// The client gets no answer, and answers still queued for it are dropped by close_sock.
void req_client_terminate(int sock) {
  ConnSlot& c = Log_con[sock];
  log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "Запр.CLIENT_TERMINATE от %s,%d.Закр.log_sock=%d",
           c.addr, c.port, sock);
  close_sock(sock);
}
