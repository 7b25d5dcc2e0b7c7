// Database operations of the bridge: record requests, events, the control manager, statistics,
// menus in pages, record indexes, and packed reads and writes of values.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RecordHeader.h"
#include "client/access.h"
#include "client/controls.h"
#include "client/events.h"
#include "client/faultlog.h"
#include "client/iosmgr.h"
#include "client/menus.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "client/valproc.h"
#include "gateways/FieldLink/bridge.h"
#include "gateways/FieldLink/fieldlink.h"

using namespace bridge;

namespace {

constexpr std::size_t kDbRecordData = 178;
constexpr int kDbRecordMax = 500;
constexpr std::size_t kMenuPage = 200;
constexpr double kFileTimeTo1970 = 11644473600.0;  // seconds from 1601 to 1970

// Requests to the attached server go through the relocating forms, so that they follow the
// server's take-over by its standby.
int Query(int type, const char* group, int recordType, const char* record, std::uint16_t* index,
          int length, void* buffer) {
  return CSQuery(type, nullptr, group, recordType, record, index, nullptr, length, buffer);
}

int Index16(std::uint32_t found) { return found ? int(found & 0xFFFF) : 0; }

const char* ServerOrDefault(const char* name) { return name[0] ? name : nullptr; }

// Type 1: a database request of the record interface.
int DbRequest(std::uint8_t* m) {
  const int request = GetI32(m, 4);
  if (request <= 0 || request > 11) return -1;
  if (request >= 2 && request <= 5) return 0;
  int recordType = GetI16(m, 8);
  char group[81], record[81];
  GetText(m, 10, 80, group);
  GetText(m, 90, 80, record);
  int length = GetI32(m, 170);
  std::uint16_t index = GetU16(m, 174);
  if (request == 7 || request == 11) recordType = GetU16(m, 176);
  const bool write = request == 8 || request == 9;
  const bool byIndex = request == 7 || request == 9 || request == 11;
  const bool read = request == 6 || request == 7 || request == 10 || request == 11;
  if (length < 0) length = 0;
  if (write && length > kDbRecordMax) length = kDbRecordMax;
  if (length > int(ZARN_MAX_MESSAGE - DBMSG_MAX_HEADER)) length = int(ZARN_MAX_MESSAGE - DBMSG_MAX_HEADER);
  std::vector<std::uint8_t> data(std::size_t(std::max(length, kDbRecordMax)), 0);
  if (write) std::memcpy(data.data(), m + kDbRecordData, std::size_t(length));
  int status = Query(request, group, recordType, record, &index, length, data.data());
  if (status == DB_STATUS_DONE) {
    if (!byIndex) PutU16(m, 174, index);
    if (read) std::memcpy(m + kDbRecordData, data.data(), kDbRecordMax);
  }
  return status;
}

int SysEvent(std::uint8_t* m) {
  char server[13], text[160];
  GetText(m, 14, 12, server);
  GetText(m, 26, 159, text);
  GenSysLogEvent(ServerOrDefault(server), GetI32(m, 4), GetI32(m, 8), text, GetI16(m, 12));
  return 0;
}

// The control queue FieldLink serves as an I/O server, as last asked for (with -i at start or
// by a type 3), and the ids of the controls handed out through type 4 that the OPC side has not
// completed yet, oldest first. The OPC side names a control in its completion by the id's low
// byte only, while the server counts ids in 16 bits: the byte is matched here against the ids
// handed out, and the whole id goes to the server.
struct ControlQueueLink {
  char server[SERVER_NAME_MAX + 1] = "";
  int iosId = 0;  // 0: no queue asked for
  int capacity = 0;
  bool lost = false;  // the loss of the connection was logged, the queue not attached since
  // A failed attach is not tried again before then: an attach to a server that does not answer
  // waits, and every connection waits with it.
  std::chrono::steady_clock::time_point nextAttach{};
  std::vector<std::int16_t> handedOut;
};
ControlQueueLink gCtrlQueue;

bool AttachQueue() {
  // A new queue: the controls handed out before are not in it.
  gCtrlQueue.handedOut.clear();
  return IOServerAttachCtrlMgr(gCtrlQueue.server, gCtrlQueue.iosId, gCtrlQueue.capacity) != nullptr;
}

void NoteHandedOut(std::int16_t id) {
  // An id handed out 256 or more controls before with the same low byte cannot be told apart
  // from this one by the OPC side's byte; it is one the OPC side never completed (the server
  // has timed it out), and keeping it would take the completions of this one and of every
  // 256th after it.
  std::erase_if(gCtrlQueue.handedOut, [id](std::int16_t h) { return (h & 0xFF) == (id & 0xFF); });
  gCtrlQueue.handedOut.push_back(id);
}

// The control handed out whose id has the low byte, taken off the list; false when none has.
bool TakeHandedOut(std::uint8_t low, std::int16_t* id) {
  auto& ids = gCtrlQueue.handedOut;
  auto it =
      std::find_if(ids.begin(), ids.end(), [low](std::int16_t h) { return (h & 0xFF) == low; });
  if (it == ids.end()) return false;
  *id = *it;
  ids.erase(it);
  return true;
}

int AttachCtrl(std::uint8_t* m) {
  char server[13];
  GetText(m, 4, 12, server);
  int capacity = GetI32(m, 18);
  if (capacity < 1) capacity = 1;
  if (capacity > 32767) capacity = 32767;
  return AttachControlQueue(server[0] ? server : _GszServerName, GetI16(m, 16), capacity) ? 0 : -1;
}

// A poll that failed is no empty queue: the connection to the control manager is lost (the
// server restarted, or the connection dropped), and with it the queue, which nothing else would
// attach again while operators' controls to this I/O server are refused. It is attached again
// as a type 3 would, and the poll asked once more.
const std::uint8_t* PollControl(std::uint8_t* data, int size) {
  const auto* r = static_cast<const std::uint8_t*>(GetControl(data, size));
  if (r || GnCtrlMgrCoid > 0 || gCtrlQueue.iosId <= 0) return r;
  if (!gCtrlQueue.lost) {
    gCtrlQueue.lost = true;
    OutPrint("Control queue %d on server %s lost: attaching it again\n", gCtrlQueue.iosId,
             gCtrlQueue.server);
    LogNumberedText(28301, "Control queue connection lost: attaching the queue again");
  }
  const auto now = std::chrono::steady_clock::now();
  if (now < gCtrlQueue.nextAttach) return nullptr;
  if (!AttachQueue()) {
    gCtrlQueue.nextAttach = now + std::chrono::seconds(1);
    return nullptr;
  }
  gCtrlQueue.lost = false;
  OutPrint("Control queue %d on server %s attached again\n", gCtrlQueue.iosId, gCtrlQueue.server);
  LogNumberedText(28302, "Control queue attached again");
  return static_cast<const std::uint8_t*>(GetControl(data, size));
}

int NextControl(std::uint8_t* m) {
  std::uint8_t data[CTRL_REPLY_MAX] = {};
  const std::uint8_t* r = PollControl(data, int(sizeof data));
  if (!r) {
    PutI16(m, 4, 0);
    return 0;
  }
  const int type = GetU16(r, 0) & 0xFF;
  const std::int16_t id = GetI16(r, CTRL_OFF_EXTRA);
  NoteHandedOut(id);
  PutI16(m, 4, 1);
  PutI16(m, 6, type);
  PutI16(m, 8, id);
  PutI16(m, 10, GetI16(r, CTRL_OFF_KIND));
  if (type == 205) {
    PutI16(m, 12, GetI16(r, CTRL_OFF_INDEX));
    std::memcpy(m + 14, data + CTRL_DATA_VALUE, 8);
  }
  return 0;
}

int CompleteControl(std::uint8_t* m) {
  const int idByte = std::int8_t(m[4]);
  const int error = std::int8_t(m[6]);
  OutPrint("CId = %d\n", idByte);
  OutPrint("nError= %d\n", error);
  for (int i = 0; i < 4; ++i) OutPrint("msg_data[%d] = %d\n", i, int(m[4 + i]));
  // A byte that names no control handed out names none the OPC side carried out: sent as an
  // id, it could complete a control of the queue that was never handed out.
  std::int16_t id = 0;
  if (!TakeHandedOut(m[4], &id)) {
    OutPrint("No control handed out has id byte %d: the completion is not passed on\n", int(m[4]));
    return 0;
  }
  ControlComplete(error == 0 ? 1 : 0, id);
  return 0;
}

int Control(std::uint8_t* m) {
  const int kind = GetI16(m, 16);
  const int index = GetI16(m, 18);
  const int flag = GetI16(m, 20);
  GenSysLogEvent(_GszServerName, 28300, 28917, nullptr, 0);
  int res = 0;
  if (kind == CTRL_KIND_NUMERIC) {
    double v = GetF64(m, 22);
    // A number that is none never goes to the field.
    res = std::isfinite(v) ? ExecControl(_GszServerName, kind, index, flag, &v) : 0;
    CtrlPrint("Srvr: '%s', id: %d, type: Numeric, value: %f, res: %d\n", _GszServerName, index, v,
              res);
  } else if (kind == CTRL_KIND_LOGICAL) {
    std::uint8_t state[8] = {m[22]};
    res = ExecControl(_GszServerName, kind, index, flag, state);
    CtrlPrint("Srvr: '%s', id: %d, type: Logical, value: %d, res: %d\n", _GszServerName, index,
              int(state[0]), res);
  } else {
    CtrlPrint("Server: '%s', index: %d, Error type!!!\n", _GszServerName, index);
  }
  return res;
}

// Types 11 and 14: 200 bytes of the menu from the offset; the result is the whole length.
int MenuPage(std::uint8_t* m, char* menu, unsigned offset) {
  std::memset(m + 4, 0, kMenuPage);
  if (!menu) return 0;
  const std::size_t len = std::strlen(menu);
  if (offset < len) std::memcpy(m + 4, menu + offset, std::min(kMenuPage, len - offset));
  std::free(menu);
  return int(std::min<std::size_t>(len, 32767));
}

int MenuItem(std::uint8_t* m) {
  const int n = GetI32(m, 4);
  char menu[201];
  GetText(m, 8, 200, menu);
  const char* item = n >= 0 ? GetMenuItem(menu, n) : nullptr;
  std::memset(m + 4, 0, 81);
  if (item) PutText(m, 4, 81, item);
  return 0;
}

// Accumulator values travel as i32: truncated toward zero and clamped.
std::int32_t AccuToI32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return std::int32_t(std::trunc(v));
}

int ValueText(std::uint8_t* m) {
  char group[23], record[21];
  GetText(m, 4, 22, group);
  GetText(m, 26, 20, record);
  const int type = GetI16(m, 84);
  std::uint16_t index = 0;
  std::vector<std::uint8_t> rec(1024, 0);
  int status = Query(6, group, type, record, &index, ValueRecordSize(type), rec.data());
  if (status != DB_STATUS_DONE) return status;
  // Room for the widest value "%20.5f" gives (309 digits and the fraction): a number is sent
  // whole or not at all.
  char text[336] = "";
  if (type == 1)
    std::snprintf(text, sizeof text, "%20.5f", GetF64(rec.data(), 12));
  else if (type == 2)
    std::snprintf(text, sizeof text, "%d", int(rec[12]));
  else if (type == 4)
    std::snprintf(text, sizeof text, "%d", int(AccuToI32(GetF64(rec.data(), 12))));
  if (text[0]) PutText(m, 46, std::strlen(text) + 1, text);
  return status;
}

int FindRecord(std::uint8_t* m) {
  char group[81], record[81];
  GetText(m, 4, 80, group);
  GetText(m, 86, 80, record);
  const int type = GetI16(m, 84);
  std::uint16_t index = 0;
  return Query(6, group, type, record, &index, ValueRecordSize(type), nullptr);
}

int PackRead(std::uint8_t* m, bool located) {
  int n = std::min<int>(GetI16(m, 4), kPackReadMax);
  if (n < 0) n = 0;
  const std::size_t elem = located ? kPackReadElem62 : kPackReadElem60;
  std::vector<std::uint8_t> items(m + 6, m + 6 + std::size_t(n) * kPackReadItem);
  std::uint8_t out[kMessageSize - 4] = {};
  std::uint8_t rec[512];
  for (int i = 0; i < n; ++i) {
    const int type = GetI16(items.data(), std::size_t(i) * 4);
    std::uint16_t index = GetU16(items.data(), std::size_t(i) * 4 + 2);
    int size = ValueRecordSize(type);
    // The head carries flags and time stamp for every type; types without a value size read it.
    if (size == 0) size = 68;
    std::memset(rec, 0, sizeof rec);
    int status = Query(7, nullptr, type, nullptr, &index, size, rec);
    // The index is the OPC side's, kept from an earlier lookup: when the record there now is of
    // another type (the point deleted and its index given to a new record), its bytes are no
    // value of the point.
    if (status == DB_STATUS_DONE && GetU16(rec, RecHead::Type) != type) {
      OutPrint("Packed read: type %d asked, the record at index %u is of type %d\n", type,
               unsigned(index), int(GetU16(rec, RecHead::Type)));
      status = 0;
    }
    std::uint8_t* e = out + std::size_t(i) * elem;
    PutI16(e, 0, status);
    if (status != DB_STATUS_DONE) continue;
    const std::size_t at = located ? 2 : 4;
    PutU32(e, at, std::uint32_t(GetI32(rec, 20)));
    PutF32(e, at + 4, float(GetF64(rec, 4)));
    if (type == 1)
      std::memcpy(e + at + 8, rec + 12, 8);
    else if (type == 4)
      PutI32(e, at + 8, AccuToI32(GetF64(rec, 12)));
    else if (type == 2)
      e[at + 8] = rec[12];
  }
  std::memcpy(m + 4, out, std::size_t(n) * elem);
  return 0;
}

int PackIndexes(std::uint8_t* m) {
  int n = std::min<int>(GetI16(m, 4), kPackIndexMax);
  if (n <= 0) return 0;
  char* menu = GroupMenu(nullptr, 1);
  if (!menu) return 0;
  std::vector<std::uint8_t> items(m + 6, m + 6 + std::size_t(n) * kPackIndexItem);
  std::vector<int> found(std::size_t(n), 0);
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* it = items.data() + std::size_t(i) * kPackIndexItem;
    const int pos = GetI16(it, 0);
    const int type = GetI16(it, 2);
    char record[15];
    GetText(it, 4, 14, record);
    const char* item = pos >= 0 ? GetMenuItem(menu, pos) : nullptr;
    if (!item) continue;
    char group[82];
    std::snprintf(group, sizeof group, "%s", item);
    found[std::size_t(i)] = Index16(CSGetIndex(nullptr, group, type, record));
  }
  std::free(menu);
  for (int i = 0; i < n; ++i) PutI16(m, 4 + std::size_t(i) * 2, found[std::size_t(i)]);
  return 0;
}

// The reply element's code: 0 when the record holds what was written, its history missed
// included (-6 of the value processing, 28153 of a text write): the OPC side must not send a
// stored value again.
int WriteCode(int rc) { return DbWriteStored(rc) ? 0 : rc < 0 ? rc : -1; }

int PackWrite(std::uint8_t* m) {
  int n = std::min<int>(GetI16(m, 4), kPackWriteMax);
  if (n < 0) n = 0;
  std::vector<std::uint8_t> items(m + 6, m + 6 + std::size_t(n) * kPackWriteItem);
  char text[kPackTextMax + 1] = "";
  std::size_t textLen = GetU16(m, kPackTextLength);
  const bool textOk = n == 1 && textLen <= kPackTextMax;
  if (textOk) GetText(m, kPackTextOffset, textLen, text);
  std::uint8_t out[kMessageSize - 4] = {};
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* it = items.data() + std::size_t(i) * kPackWriteItem;
    const int type = GetI16(it, 0);
    const int index = GetU16(it, 2);
    const int quality = GetI16(it, 4);
    OutPrint("exec_put_pack_val() dbtype=%d db_index=%d\n", type, index);
    // Seconds and milliseconds from the FILETIME's own 100 ns ticks: the f64 of the time lies
    // just below most milliseconds, and cut it gave the one before.
    const std::uint64_t ticks = GetU64(it, 6);
    double whole = double(ticks / 10000000u) - kFileTimeTo1970;
    int ms = int(ticks / 10000u % 1000u);
    if (!(whole > 0) || whole > 4e9) whole = 0, ms = 0;  // nonsense times: now
    const std::time_t seconds = std::time_t(whole);
    const std::uint32_t flags = QualityToFlags(quality);
    int rc;
    if (type == 3) {
      rc = textOk ? WriteText(nullptr, index, text, &seconds) : -1;
    } else if (type == 1 || type == 4) {
      double v = type == 1 ? GetF64(it, 14) : double(GetI32(it, 14));
      rc = ProcessData(index, type, seconds, ms, &v, flags);
    } else {
      std::uint8_t state = it[14];
      rc = ProcessData(index, type, seconds, ms, &state, flags);
    }
    if (rc != 1) CtrlPrint("exec_put_pack_val: rc(ProcessData)=%d\n", rc);
    std::uint8_t* e = out + std::size_t(i) * kPackWriteReply;
    PutI16(e, 0, WriteCode(rc));
    PutI16(e, 2, type);
    PutU16(e, 4, std::uint16_t(index));
  }
  std::memcpy(m + 4, out, std::size_t(n) * kPackWriteReply);
  return 0;
}

int CheckServer(std::uint8_t* m) {
  int ok = 0;
  if (DefaultServerAttach(64000)) {
    GuAccessLevel = kSuperUserLevel;
    ok = CheckServerActive(_GszServerName, _GnServerPid) == 1 ? 1 : 0;
  } else {
    OutPrint("Unable to attach to server %s\n", _GszDefServer);
    LogNumberedText(8000, "Unable to attach to database server");
  }
  PutI16(m, 4, ok);
  return 0;
}

}  // namespace

bool AttachControlQueue(const char* server, int iosId, int capacity) {
  std::snprintf(gCtrlQueue.server, sizeof gCtrlQueue.server, "%s", server ? server : "");
  gCtrlQueue.iosId = iosId;
  gCtrlQueue.capacity = capacity;
  gCtrlQueue.lost = false;
  gCtrlQueue.nextAttach = {};
  return AttachQueue();
}

int ExecDatabase(int type, std::uint8_t* m, bool* known) {
  *known = true;
  switch (type) {
    case kDbQuery: return DbRequest(m);
    case kSysEvent: return SysEvent(m);
    case kAttachCtrlMgr: return AttachCtrl(m);
    case kGetControl: return NextControl(m);
    case kControlComplete: return CompleteControl(m);
    case kExecControl: return Control(m);
    case kAddFbStats: {
      char name[81];
      GetText(m, 8, 80, name);
      PutI16(m, 4, AddFBToStats(GetI16(m, 4), GetI16(m, 6), name));
      return 0;
    }
    case kUpdateFbStats:
      PutI16(m, 4, UpdateFBStats(GetI16(m, 4), GetI16(m, 6), GetI32(m, 8)));
      return 0;
    case kEcho9:
    case kEcho10:
      return GetI16(m, kOffResult);
    case kGroupMenu: {
      char server[13];
      GetText(m, 4, 12, server);
      const unsigned offset = GetU16(m, 16);
      return MenuPage(m, GroupMenu(ServerOrDefault(server), MENU_SELECT_ALL), offset);
    }
    case kMenuItem: return MenuItem(m);
    case kGetIndex: {
      char group[81], record[81];
      GetText(m, 6, 80, group);
      GetText(m, 86, 80, record);
      const int rt = GetI16(m, 4);
      const int idx = Index16(CSGetIndex(nullptr, group, rt, record));
      PutI16(m, 4, idx);
      CtrlPrint("Index for point '%s|%s', type '%d' =  %d\n", group, record, rt, idx);
      return 0;
    }
    case kRecordMenu: {
      char server[13], group[81];
      const int rt = GetI16(m, 4);
      GetText(m, 6, 12, server);
      GetText(m, 18, 80, group);
      const int selector = GetI16(m, 98);
      const unsigned offset = GetU16(m, 100);
      return MenuPage(m, RecordMenu(ServerOrDefault(server), group, rt, selector), offset);
    }
    case kControlPending: return ControlPending();
    case kCsGetIndex: {
      char server[13], group[81], record[81];
      const int rt = GetI16(m, 4);
      GetText(m, 6, 12, server);
      GetText(m, 18, 80, group);
      GetText(m, 98, 80, record);
      const int idx = Index16(CSGetIndex(ServerOrDefault(server), group, rt, record));
      PutI16(m, 4, idx);
      CtrlPrint(" ServerName = '%s'\n RecordName = '%s'\n GroupName = '%s'\n type  =  %d\n uIndex = %d\n",
                server, record, group, rt, idx);
      return 0;
    }
    case kCheckServer: return CheckServer(m);
    case kValueText: return ValueText(m);
    case kFindRecord: return FindRecord(m);
    case kPackRead: return PackRead(m, false);
    case kPackIndexes: return PackIndexes(m);
    case kPackReadLocated: return PackRead(m, true);
    case kServerName: PutText(m, 4, SERVER_NAME_MAX + 1, _GszServerName); return 0;
    case kPackWrite: return PackWrite(m);
    default: *known = false; return 0;
  }
}
