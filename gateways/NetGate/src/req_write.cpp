// Writes of values and limits and controls to the field for remote clients (13), decided by
// the client's rights and the point's control link and I/O server; the check that the
// computer a client names is the one it connects from.
#include <arpa/inet.h>
#include <netdb.h>
#include <strings.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/controls.h"
#include "client/events.h"
#include "client/numtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/valproc.h"
#include "gateways/NetGate/netgate.h"
#include "gateways/NetGate/ngwconf.h"
#include "gateways/NetGate/ngwconn.h"
#include "gateways/NetGate/ngwlog.h"
#include "gateways/NetGate/ngwreq.h"
#include "gateways/NetGate/ngwreq_values.h"
#include "client/RecordHeader.h"

int Ngw_check_peer = 1;

namespace {

constexpr const char* kLabel13 = "REQ_WRITE_CTRL(13)";
constexpr int kLimitTries = 10;
constexpr useconds_t kLimitPauseUs = 5000;
constexpr std::size_t kControlLink = 264;  // i16, 0: the value is written directly
constexpr int kNumericSize = 472;
constexpr int kLargestRecord = 592;        // text points

// Names go into the logs as the client sent them, but a control character must not start a
// line of its own there.
std::string LogSafe(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

int ValueSizeOf(int type, const std::uint8_t* value, int room) {
  switch (type) {
    case RecType::Logical:
    case RecType::MultiState:
      return 1;
    case RecType::Numeric:
    case RecType::Accumulator:
      return 8;
    case RecType::Text:
      return room >= 2 ? 2 + NgwGetI16(value) : -1;
    default:
      return -1;
  }
}

// A NUL-terminated string starting at data[at], ended before data[end]: its length, or -1.
int BoundedString(const std::uint8_t* data, int at, int end) {
  if (at >= end) return -1;
  const void* nul = std::memchr(data + at, 0, std::size_t(end - at));
  if (!nul) return -1;
  return int(static_cast<const std::uint8_t*>(nul) - (data + at));
}

using Outcome = NgwOutcome;

// A write the server stored whose history was not taken (its queue was full, or no historian
// runs): done, and the client is told that the history missed it (any1 -6). Asking again
// would store it, and raise its alarm and its event, once more.
Outcome HistoryMissed(const char* who, const char* call, int status) {
  log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0, "%s Записано, архив не принял: rc(%s)=%d", who, call,
           status);
  return {NGW_RC_DONE, DB_STATUS_HIST_QUEUE_FULL};
}

// The kind a control of a point type travels as: accumulators send their f64 as numeric
// controls, multi-state points their state byte as logical ones.
int ControlKind(int type) {
  switch (type) {
    case RecType::Numeric:
    case RecType::Accumulator:
      return CTRL_KIND_NUMERIC;
    case RecType::Logical:
    case RecType::MultiState:
      return CTRL_KIND_LOGICAL;
    default:
      return CTRL_KIND_TEXT;
  }
}

Outcome write_val(const WriteCtrlRequest& r, std::uint16_t index, const RecordData& rec,
                  const char* who) {
  if (rec.Flags() & RecordFlag::Overwritten) {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0, "%s На точке 'Ручная перезапись'", who);
    return {NGW_RC_OVERWRITTEN, 0};
  }
  if (r.type == RecType::Text) {
    int st = WriteText(GszServerName, index, r.text, nullptr);
    if (!DbWriteStored(st)) {
      log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0, "%s Ош.зап.в БД rc(WriteText)=%d", who, st);
      return {NGW_RC_WRITE_FAILED, 0};
    }
    if (st != DB_STATUS_DONE) return HistoryMissed(who, "WriteText", st);
    return {NGW_RC_DONE, 0};
  }
  const void* value = (r.type == RecType::Numeric || r.type == RecType::Accumulator)
                          ? static_cast<const void*>(&r.number)
                          : static_cast<const void*>(&r.state);
  int st = ProcessData(index, r.type, 0, 0, value, 0);
  if (st == 1) return {NGW_RC_DONE, 0};
  if (st == DB_STATUS_HIST_QUEUE_FULL) return HistoryMissed(who, "ProcessData", st);
  log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0, "%s Ош.зап.в БД rc(ProcessData)=%d", who, st);
  return {NGW_RC_WRITE_FAILED, 0};
}

Outcome write_field(const WriteCtrlRequest& r, std::uint16_t index, int limit, const char* who) {
  std::uint8_t buf[kNumericSize];
  int st = 0;
  for (int i = 0; i < kLimitTries; ++i) {
    std::uint16_t idx = index;
    st = ZarnQuery(REQ_READ_RECORD_BY_INDEX_LOCK, GszServerName, nullptr, RecType::Numeric,
                   nullptr, &idx, nullptr, kNumericSize, 0, buf);
    if (st == 1) break;
    if (i + 1 < kLimitTries) ::usleep(kLimitPauseUs);
  }
  // Without the lock the whole record written back could undo another writer's change.
  if (st != 1) {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0, "%s Запись порога(%d): запись не захвачена, rc=%d",
             who, limit, st);
    return {NGW_RC_LIMIT_FAILED, 2};
  }
  if (Monitor_mode >= 1)
    log_mesf(NGW_LOG_MAIN, 0, "%s Запись порога(%d). Знач=%f", who, limit, r.number);
  RecordData rec(buf, sizeof buf);
  switch (limit) {
    case 1:
      rec.Put<double>(NumericRec::LowLowLimit, r.number);
      rec.Put<std::uint32_t>(NumericRec::LowLowColour, 14);
      break;
    case 2:
      rec.Put<double>(NumericRec::LowLimit, r.number);
      rec.Put<std::uint32_t>(NumericRec::LowColour, 10);
      break;
    case 3:
      rec.Put<double>(NumericRec::HighLimit, r.number);
      rec.Put<std::uint32_t>(NumericRec::HighColour, 10);
      break;
    default:
      rec.Put<double>(NumericRec::HighHighLimit, r.number);
      rec.Put<std::uint32_t>(NumericRec::HighHighColour, 14);
      break;
  }
  std::uint16_t idx = index;
  st = ZarnQuery(REQ_WRITE_RECORD_BY_INDEX, GszServerName, nullptr, RecType::Numeric, nullptr,
                 &idx, nullptr, kNumericSize, 0, buf);
  if (!DbWriteStored(st)) {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0, "%s Запись порога(%d): Ош.зап.в БД rc=%d", who, limit,
             st);
    return {NGW_RC_LIMIT_FAILED, 3};
  }
  // The whole record written back is fed to the historian like any value write.
  if (st != DB_STATUS_DONE) return HistoryMissed(who, "Запись порога", st);
  return {NGW_RC_DONE, 0};
}

// One address of the hosts database entry equals the peer's.
bool EntryHasAddress(const hostent* e, const in_addr& peer) {
  if (e->h_addrtype != AF_INET || e->h_length != int(sizeof(in_addr))) return false;
  for (char** a = e->h_addr_list; a && *a; ++a)
    if (std::memcmp(*a, &peer, sizeof peer) == 0) return true;
  return false;
}

bool EntryHasName(const hostent* e, const char* name) {
  if (e->h_name && strcasecmp(e->h_name, name) == 0) return true;
  for (char** n = e->h_aliases; n && *n; ++n)
    if (strcasecmp(*n, name) == 0) return true;
  return false;
}

// The change a remote client made goes into the alarm and event list as an operator event
// naming its user, as every program's writes and controls do; the computer it came from is in
// the action text.
void LogOperatorAction(const WriteCtrlRequest& r, int limit, bool control) {
  constexpr size_t kEventValueMax = 20;  // what the event holds of the value
  char value[32] = "";
  // Every digit the number has, as many as the event holds: "%g" forms told another number.
  if (r.type == RecType::Numeric || r.type == RecType::Accumulator)
    std::snprintf(value, sizeof value, "%s", NumberToldText(r.number, -1, kEventValueMax).c_str());
  else if (r.type == RecType::Text)
    std::snprintf(value, sizeof value, "%.20s", LogSafe(r.text).c_str());
  else
    std::snprintf(value, sizeof value, "%d", int(r.state));
  static const char* const kLimitNames[] = {"HH", "LL", "L", "H"};
  char action[64];
  std::string computer = LogSafe(r.computer);
  if (control)
    std::snprintf(action, sizeof action, "NetGate control: %s", computer.c_str());
  else if (limit != 0)
    std::snprintf(action, sizeof action, "NetGate limit %s: %s",
                  kLimitNames[limit >= 1 && limit <= 3 ? limit : 0], computer.c_str());
  else
    std::snprintf(action, sizeof action, "NetGate: %s", computer.c_str());
  GenOpLogEventOn(GszServerName, r.group, r.point, LogSafe(r.user).c_str(), getnid(), value,
                  action);
}

}  // namespace

// A point whose controls are inhibited is refused alike whether its record said so when it
// was read or the server finds the flag set when the control arrives (set in between).
NgwOutcome control_val(const WriteCtrlRequest& r, std::uint16_t index, const RecordData& rec,
                       const char* who) {
  auto inhibited = [who] {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0, "%s На точке 'Запрет УПРАВЛЕНИЯ'", who);
    return NgwOutcome{NGW_RC_CONTROL_INHIBITED, 0};
  };
  if (rec.Flags() & RecordFlag::ControlsInhibited) return inhibited();
  int kind = ControlKind(r.type);
  std::uint8_t value[8] = {};
  const void* arg = value;
  if (kind == CTRL_KIND_NUMERIC) std::memcpy(value, &r.number, 8);
  else if (kind == CTRL_KIND_LOGICAL) value[0] = r.state;
  else arg = r.text;
  int st = ExecControl(GszServerName, kind, index, 0, arg);
  if (st == 1) return {NGW_RC_CONTROL_ACCEPTED, 0};
  if (st == CTRL_STATUS_INHIBITED) return inhibited();
  int any1 = st == -8 ? 1 : st == -10 ? 2 : st == 0 ? 3 : 4;
  log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0, "%s Ош.УПРАВЛЕНИЯ, rc(ExecControl)=%d(a1=%d)", who, st,
           any1);
  return {NGW_RC_CONTROL_REFUSED, any1};
}

int DecodeWriteCtrlRequest(const std::uint8_t* data, int data_len, WriteCtrlRequest* out) {
  if (data_len <= WCR_MIN_LEN) return 1;
  out->type = NgwGetI16(data + WCR_TYPE);
  if (getPointTypeSize(out->type) == 0) return 2;
  if (!std::memchr(data + WCR_GROUP, 0, WCR_NAME_FIELD) ||
      !std::memchr(data + WCR_POINT, 0, WCR_NAME_FIELD))
    return 1;
  out->group = reinterpret_cast<const char*>(data + WCR_GROUP);
  out->point = reinterpret_cast<const char*>(data + WCR_POINT);
  const std::uint8_t* value = data + WCR_VALUE;
  int room = data_len - int(WCR_VALUE);
  int vsize = ValueSizeOf(out->type, value, room);
  if (out->type == RecType::Text) {
    if (room < 2) return 1;
    int len = vsize - 2;
    if (len < 0 || len > WCR_TEXT_MAX) return 4;
  }
  if (vsize > room) return 1;
  switch (out->type) {
    case RecType::Logical:
    case RecType::MultiState:
      out->state = value[0];
      break;
    case RecType::Numeric:
    case RecType::Accumulator:
      out->number = NgwGetF64(value);
      // No value processing, limit or control is made of a number that is none: a NaN limit
      // would silently switch its alarm off.
      if (!std::isfinite(out->number)) return 5;
      break;
    default:
      out->text_len = vsize - 2;
      std::memcpy(out->text, value + 2, std::size_t(out->text_len));
      out->text[out->text_len] = 0;
      break;
  }
  int at = int(WCR_VALUE) + vsize;
  int clen = BoundedString(data, at, data_len);
  if (clen < 0) return 1;
  int ulen = BoundedString(data, at + clen + 1, data_len);
  if (ulen < 0) return 1;
  if (data_len != at + clen + 1 + ulen + 1) return 1;
  out->computer = reinterpret_cast<const char*>(data + at);
  out->user = reinterpret_cast<const char*>(data + at + clen + 1);
  return 0;
}

bool ngw_computer_is_peer(const char* computer, const char* peer) {
  in_addr want{};
  if (!computer || !*computer || inet_pton(AF_INET, peer, &want) != 1) return false;
  in_addr given{};
  if (inet_pton(AF_INET, computer, &given) == 1) return given.s_addr == want.s_addr;
  // Only the hosts database is asked: a name server could keep the single-threaded gateway
  // waiting.
  bool found = false;
  sethostent(0);
  while (const hostent* e = gethostent()) {
    if (EntryHasName(e, computer) && EntryHasAddress(e, want)) {
      found = true;
      break;
    }
  }
  endhostent();
  return found;
}

bool ngw_peer_listed(const char* peer) {
  for (CompUser* p = HeadCompUser; p; p = p->next)
    if (ngw_computer_is_peer(p->computer, peer)) return true;
  return false;
}

void req_write_ctrl(int sock) {
  const ConnSlot& c = Log_con[sock];
  TcpPackHeader h = DecodeTcpPackHeader(c.request);
  const std::uint8_t* data = c.request + TCPPACK_HEADER;
  int msg_type = h.msg_type, pack_ID = h.pack_ID;
  WriteCtrlRequest r;
  int bad = DecodeWriteCtrlRequest(data, h.data_len, &r);
  if (bad && (h.data_len <= WCR_MIN_LEN || bad == 2)) {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "%s. Ошибка в данных запроса. Данных=%d,rc=%d,a1=%d",
             kLabel13, int(h.data_len), NGW_RC_BAD_REQUEST, bad);
    MakeAnswHdrOnly(sock, msg_type, pack_ID, NGW_RC_BAD_REQUEST, bad, 0);
    return;
  }
  Outcome o;
  int rights = NGW_NO_RIGHTS;
  bool foreign = false;  // the named computer is not the one the request comes from
  if (bad) {
    o = {NGW_RC_BAD_REQUEST, bad};
  } else if (Ngw_check_peer && !ngw_computer_is_peer(r.computer, c.addr)) {
    foreign = true;
    o = {NGW_RC_NO_RIGHTS, 1};
  } else if (find_comp_user(r.computer, r.user, &rights) == NGW_NO_RIGHTS) {
    o = {NGW_RC_NO_RIGHTS, 1};
  }
  char who[64 + 2 * TCPPACK_MAX_DATA];
  std::snprintf(who, sizeof who, "Упр.от %s('%s';'%s')", c.addr, LogSafe(r.computer).c_str(),
                LogSafe(r.user).c_str());
  if (o.rc != 0) {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "%s. Ошибка запроса. Данных=%d,rc=%d,a1=%d", kLabel13,
             int(h.data_len), o.rc, o.any1);
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0, "%s", who);
    if (foreign)
      log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0, "    Компьютер '%s' не имеет адреса %s",
               LogSafe(r.computer).c_str(), c.addr);
    MakeAnswHdrOnly(sock, msg_type, pack_ID, o.rc, o.any1, 0);
    return;
  }
  std::string group = LogSafe(r.group), point = LogSafe(r.point);
  if (Monitor_mode >= 1) {
    log_mesf(NGW_LOG_MAIN, 1, "%s:%s", kLabel13, who);
    if (r.type == RecType::Text)
      log_mesf(NGW_LOG_MAIN, 0, "    Грп='%s',Тчк='%s'(БД=%d), Знач: \n%s", group.c_str(),
               point.c_str(), r.type, LogSafe(r.text).c_str());
    else if (r.type == RecType::Numeric || r.type == RecType::Accumulator)
      log_mesf(NGW_LOG_MAIN, 0, "    Грп='%s',Тчк='%s'(БД=%d), Знач: %f", group.c_str(),
               point.c_str(), r.type, r.number);
    else
      log_mesf(NGW_LOG_MAIN, 0, "    Грп='%s',Тчк='%s'(БД=%d), Знач: %d", group.c_str(),
               point.c_str(), r.type, int(r.state));
  }

  std::uint16_t index = 0;
  int found = get_GrpPntRecord(GszServerName, r.group, r.point, r.type, &index, RecordDB);
  if (found != 0) {
    o = {found, 0};
  } else {
    // The record is copied: the value processing and the controls use the record buffer too.
    std::uint8_t record[kLargestRecord];
    int size = getPointTypeSize(r.type);
    if (size > kLargestRecord) size = kLargestRecord;
    std::memcpy(record, RecordDB, std::size_t(size));
    RecordData rec(record, std::size_t(size));
    // A state the point does not have would show another point's texts (a multi-state point
    // takes its state text from its base message number plus the state).
    if (r.type == RecType::Logical || r.type == RecType::MultiState) {
      int bits = rec.Get<std::int16_t>(r.type == RecType::Logical ? LogicalRec::StateBits
                                                                   : MultiStateRec::StateBits);
      if (bits < 0) bits = 0;
      if (bits > 8) bits = 8;
      int limit = 1 << bits;
      if (r.state >= limit) {
        log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1,
                 "%s. Ошибка в данных запроса. Знач=%d,Допустимо:от 0 до %d", kLabel13,
                 int(r.state), limit - 1);
        MakeAnswHdrOnly(sock, msg_type, pack_ID, NGW_RC_BAD_REQUEST, 3, 0);
        return;
      }
    }
    // An accumulator's word at the control link's place is its mode: it is written directly.
    int link = r.type == RecType::Accumulator ? 0 : rec.Get<std::int16_t>(kControlLink);
    int ios = rec.Get<std::uint16_t>(CommonRec::IoServerId);
    const char* reason = nullptr;
    if (r.type == RecType::Numeric && h.any1 != 0) {
      if (rights & NGW_RIGHT_WRITE) o = write_field(r, index, h.any1, who);
      else o = {NGW_RC_NO_RIGHTS, 2}, reason = "Нет прав на ЗАПИСЬ";
    } else if (rights == NGW_RIGHT_WRITE) {
      if (link == 1) o = {NGW_RC_NO_RIGHTS, 4}, reason = "Нет условий на ЗАПИСЬ";
      else o = write_val(r, index, rec, who);
    } else if (rights == NGW_RIGHT_CONTROL) {
      if (link != 0 && ios != 0) o = control_val(r, index, rec, who);
      else if (link == 0) o = {NGW_RC_NO_RIGHTS, 5}, reason = "Нет условий на УПРАВЛЕНИЕ";
      else o = {NGW_RC_NO_RIGHTS, 6}, reason = "Нет условий на УПРАВЛЕНИЕ";
    } else if (rights == (NGW_RIGHT_WRITE | NGW_RIGHT_CONTROL)) {
      if (link == 0 || ((link == 2 || link == 3) && ios == 0)) o = write_val(r, index, rec, who);
      else if (ios != 0) o = control_val(r, index, rec, who);
      else o = {NGW_RC_NO_RIGHTS, 7}, reason = "Нет условий на ЗАПИСЬ/УПРАВЛЕНИЕ";
    } else {
      o = {NGW_RC_NO_RIGHTS, 3}, reason = "Нет прав на ЗАПИСЬ/УПР.";
    }
    if (reason)
      log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "%s %s(rc=%d a1=%d)", who, reason, o.rc, o.any1);
  }
  if (o.rc == NGW_RC_DONE || o.rc == NGW_RC_CONTROL_ACCEPTED)
    LogOperatorAction(r, r.type == RecType::Numeric ? h.any1 : 0,
                      o.rc == NGW_RC_CONTROL_ACCEPTED);
  if (o.rc < 0 && check_ZARN() < 0) o = {NGW_RC_NO_SERVER, 0};
  MakeAnswHdrOnly(sock, msg_type, pack_ID, o.rc, o.any1, 0);
}
