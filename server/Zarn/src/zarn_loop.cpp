// The receive loop: pulses, the per-second work, the dispatch table with its reply rules,
// forwarding to the reader tasks, and shutdown.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "platform/ipc/ipc.h"
#include "platform/proc/proc.h"
#include "server/Zarn/access.h"
#include "server/Zarn/alarms.h"
#include "server/Zarn/controls.h"
#include "server/Zarn/dbfiles.h"
#include "server/Zarn/histfeed.h"
#include "server/Zarn/iosmgr.h"
#include "server/Zarn/menus.h"
#include "server/Zarn/model.h"
#include "client/msgstore.h"
#include "server/Zarn/records.h"
#include "server/Zarn/src/zarn_internal.h"
#include "server/Zarn/standby.h"
#include "server/Zarn/subscriptions.h"
#include "server/Zarn/zarn.h"

size_t ReceivedLength() {
  size_t n = size_t(DbMsgHeaderSize(GcpReceiveBuf)) + size_t(DbMsgDataLength(GcpReceiveBuf));
  return n > GnReceiveBufSize ? GnReceiveBufSize : n;
}

void ReplyBuffer(int rcvid, size_t bytes) {
  MsgReply(rcvid, 0, GcpReceiveBuf, bytes > GnReceiveBufSize ? GnReceiveBufSize : bytes);
}

namespace {

uint8_t* const& Buf = GcpReceiveBuf;

void SetStatus(int status) { DbPutI16(Buf, DBMSG_OFF_STATUS, int16_t(status)); }
void ReplyEcho(int rcvid) { ReplyBuffer(rcvid, ReceivedLength()); }
// A 16-byte reply whose header says so: header size 16, no data.
void ReplyBare(int rcvid, int status) {
  DbPutU16(Buf, DBMSG_OFF_HEADER_SIZE, 16);
  DbPutU16(Buf, DBMSG_OFF_DATA_LENGTH, 0);
  SetStatus(status);
  ReplyBuffer(rcvid, 16);
}

// ---- Handlers of other modules ----
// A request whose module is not in this server yet is answered as an unknown request: the
// request itself. Each entry is the module's handler once it is there.
using Handler = int (*)(int rcvid);

int AlarmSubscribe(int rcvid) { return AddSubs(GcpReceiveBuf, rcvid); }
int AlarmRead(int rcvid) { return SubReadQueue(GcpReceiveBuf, rcvid); }
int MsgGet(int) { return MMGetMsg(GcpReceiveBuf); }
int MsgGetNext(int) { return MMGetNextMsg(GcpReceiveBuf); }
int MsgPut(int) { return MMPutMsg(GcpReceiveBuf); }
int MsgDelete(int) { return MMDeleteMsg(GcpReceiveBuf); }
int MsgLoad(int) { return MMLoadMsgs(GcpReceiveBuf); }
int MsgSaveGui(int) { return MMSaveGUIMsgs(GcpReceiveBuf); }
int MenuFor(int (*build)(uint8_t*), size_t levelAt) {
  return GcpReceiveBuf[levelAt] ? build(GcpReceiveBuf) : DbMsgStatus(GcpReceiveBuf);
}

enum class Reply { kEcho, kFixed16, kFixed196, kByHandler };
enum class Mirror { kNone, kAfter, kBefore, kActiveBefore };

struct Row {
  Handler handler = nullptr;
  Reply reply = Reply::kEcho;
  Mirror mirror = Mirror::kNone;
  bool structure = false;
  void (*prepare)(uint8_t*) = nullptr;  // on the request before it is mirrored and handled
};

struct Table {
  Row rows[256];
  Table() {
    rows[REQ_CREATE_GROUP] = {HandleCreateGroup, Reply::kEcho, Mirror::kAfter, true};
    rows[REQ_CREATE_ITEM] = {HandleCreateItem, Reply::kEcho, Mirror::kAfter, true};
    rows[REQ_PURGE_GROUP] = {HandlePurgeGroup, Reply::kEcho, Mirror::kBefore, true};
    rows[REQ_PURGE_ITEM] = {HandlePurgeItem, Reply::kEcho, Mirror::kAfter, true};
    rows[REQ_PURGE_RECORD] = {HandlePurgeRecord, Reply::kEcho, Mirror::kAfter, true};
    rows[REQ_READ_RECORD] = {HandleReadRecord, Reply::kEcho, Mirror::kNone, false};
    rows[REQ_READ_RECORD_BY_INDEX] = {HandleReadRecordByIndex, Reply::kEcho, Mirror::kNone, false};
    rows[REQ_WRITE_RECORD] = {HandleWriteRecord, Reply::kFixed196, Mirror::kBefore, true,
                              NameNewRecordIndex};
    rows[REQ_WRITE_RECORD_BY_INDEX] = {HandleWriteRecordByIndex, Reply::kFixed16, Mirror::kActiveBefore, false};
    rows[REQ_READ_RECORD_LOCK] = {HandleReadRecordLock, Reply::kEcho, Mirror::kNone, false};
    rows[REQ_READ_RECORD_BY_INDEX_LOCK] = {HandleReadRecordByIndexLock, Reply::kEcho, Mirror::kNone, false};
    for (int code : {REQ_GROUP_MENU, REQ_RECORD_MENU, REQ_TYPE_MENU, REQ_FIELD_MENU, REQ_DB_TREE,
                     REQ_MULTI_READ, REQ_BLOCK_READ_BY_INDEX, REQ_GROUP_POINT_COUNT,
                     REQ_USER_GROUP_MENU, REQ_RECTYPE_NAME, REQ_FIELD_DEFS,
                     REQ_RECINFO_BY_INDEX, REQ_RECTYPE_SIZE})
      rows[code] = {nullptr, Reply::kEcho, Mirror::kNone, false};
    // Menus are built only for a user: level byte 100 (192 for the tree) not 0; else the
    // request comes back unchanged.
    rows[REQ_GROUP_MENU].handler = [](int) { return MenuFor(BuildGroupMenu, 100); };
    rows[REQ_RECORD_MENU].handler = [](int) { return MenuFor(BuildRecordMenu, 100); };
    rows[REQ_TYPE_MENU].handler = [](int) { return MenuFor(BuildTypeMenu, 100); };
    rows[REQ_FIELD_MENU].handler = [](int) { return MenuFor(BuildFieldMenu, 100); };
    rows[REQ_USER_GROUP_MENU].handler = [](int) { return MenuFor(BuildUserGroupMenu, 100); };
    rows[REQ_DB_TREE].handler = [](int) { return MenuFor(BuildServerDBTree, 192); };
    rows[REQ_RECTYPE_NAME].handler = [](int) { return NameOfRecType(GcpReceiveBuf); };
    rows[REQ_USER_GROUP_NAME] = {[](int) { return UserGroupName(GcpReceiveBuf); }, Reply::kEcho,
                                 Mirror::kNone, false};
    rows[REQ_MULTI_READ].handler = HandleMultipleRead;
    rows[REQ_BLOCK_READ_BY_INDEX].handler = HandleBlockRead;
    rows[REQ_GROUP_POINT_COUNT].handler = HandlePointCount;
    rows[REQ_FIELD_DEFS].handler = HandleFieldData;
    rows[REQ_RECINFO_BY_INDEX].handler = HandleRecInfo;
    rows[REQ_RECTYPE_SIZE].handler = HandleRecTypeSize;
    rows[REQ_BLOCK_WRITE_BY_INDEX] = {HandleBlockWrite, Reply::kFixed16, Mirror::kActiveBefore, false};
    rows[REQ_ALARM_SUBSCRIBE] = {AlarmSubscribe, Reply::kEcho, Mirror::kNone, false};
    rows[REQ_ALARM_READ] = {AlarmRead, Reply::kEcho, Mirror::kNone, false};
    for (int code : {REQ_UPD_SUBSCRIBE, REQ_UPD_READ, REQ_CTRL_ATTACH_QUEUE, REQ_CTRL_READ_QUEUE, REQ_CTRL_EXEC,
                     REQ_CTRL_OVERWRITE_206, REQ_CTRL_OVERWRITE_207, REQ_CTRL_SPECIAL})
      rows[code] = {nullptr, Reply::kByHandler, Mirror::kNone, false};
    rows[REQ_UPD_SUBSCRIBE].handler = HandleUpdSubscribe;
    rows[REQ_UPD_READ].handler = HandleUpdRead;
    rows[REQ_CTRL_ATTACH_QUEUE].handler = HandleCtrlAttach;
    rows[REQ_CTRL_READ_QUEUE].handler = HandleCtrlRead;
    for (int code : {REQ_CTRL_EXEC, REQ_CTRL_OVERWRITE_206, REQ_CTRL_OVERWRITE_207, REQ_CTRL_SPECIAL})
      rows[code].handler = HandleCtrlWrite;
    rows[REQ_MSG_GET] = {MsgGet, Reply::kEcho, Mirror::kNone, false};
    rows[REQ_MSG_GET_NEXT] = {MsgGetNext, Reply::kEcho, Mirror::kNone, false};
    rows[REQ_MSG_PUT] = {MsgPut, Reply::kEcho, Mirror::kNone, false};
    rows[REQ_MSG_DELETE] = {MsgDelete, Reply::kEcho, Mirror::kNone, false};
    rows[REQ_MSG_LOAD] = {MsgLoad, Reply::kEcho, Mirror::kNone, false};
    rows[REQ_MSG_SAVE_GUI] = {MsgSaveGui, Reply::kEcho, Mirror::kNone, false};
  }
};

Table& Rows() {
  static Table table;
  return table;
}

// Runs a row of the table: handler, status, mirroring and reply as the row says.
void RunRow(int rcvid, int code) {
  const Row& row = Rows().rows[code];
  if (!row.handler) {
    ReplyEcho(rcvid);
    return;
  }
  if (row.prepare) row.prepare(Buf);
  if (row.mirror == Mirror::kBefore || (row.mirror == Mirror::kActiveBefore && GbStatus == 1))
    SendToStandbyServer();
  // Handlers write their reply over the request: what goes to the standby after the handler
  // is the request as it came.
  std::vector<uint8_t> received;
  if (row.mirror == Mirror::kAfter && (DbMsgFlags(Buf) & DBMSG_FLAG_CLIENT))
    received.assign(Buf, Buf + ReceivedLength());
  int result = row.handler(rcvid);
  if (row.structure) GuLastDBUpdate = uint32_t(std::time(nullptr));
  if (!received.empty()) MirrorToStandby(received.data(), received.size());
  size_t bytes = 0;
  switch (row.reply) {
    case Reply::kEcho: bytes = ReceivedLength(); break;
    case Reply::kFixed16: bytes = 16; break;
    case Reply::kFixed196: bytes = 196; break;
    case Reply::kByHandler: return;
  }
  SetStatus(result);
  // A change is acknowledged once the standby has it too.
  if (row.mirror != Mirror::kNone) ReplyAfterStandby(rcvid, bytes);
  else ReplyBuffer(rcvid, bytes);
}

// ---- Forwarding to the reader tasks ----

struct Reader {
  int readyCode;
  int requests[2];
  pid_t* pid;
  bool adoptFirst;       // the historian reader: the first sender of 53 when none was started
  bool ready = false;
  int readerRcvid = 0;   // the reader's connection (its waiting ready message)
  int clientRcvid = 0;   // the client whose request is being served (0 none)
};

Reader g_histReader{REQ_HIST_READER_READY, {REQ_HIST_READ, REQ_HIST_FILE_MENU}, &GnHistReaderPid,
                    true};
Reader g_eventReader{REQ_EVENT_READER_READY, {REQ_EVENT_READ, REQ_EVENT_FILE_MENU},
                     &GnEventPumpPid, false};
bool g_histReaderAdopted = false;

void ReplyBusy(int rcvid) {
  DbPutU16(Buf, DBMSG_OFF_HEADER_SIZE, 0);
  DbPutU16(Buf, DBMSG_OFF_DATA_LENGTH, 0);
  SetStatus(DB_STATUS_BUSY);
  ReplyBuffer(rcvid, 16);
}

// true when the message was the reader's or a request for it (and has been dealt with).
bool Forward(Reader& r, int rcvid, pid_t sender, int code) {
  bool fromReader = *r.pid > 0 && sender == *r.pid;
  if (!fromReader && r.adoptFirst && code == r.readyCode && *r.pid <= 0) {
    *r.pid = sender;
    g_histReaderAdopted = true;
    fromReader = true;
  }
  if (fromReader) {
    r.readerRcvid = rcvid;
    if (code == r.readyCode) {
      r.ready = true;  // the reader stays blocked until a request is handed over
      return true;
    }
    // The reader's answer: 4 bytes back to it, the whole answer to the waiting client. An
    // answer that no one waits for still frees the reader.
    ReplyBuffer(rcvid, 4);
    if (r.clientRcvid && r.ready) ReplyEcho(r.clientRcvid);
    r.clientRcvid = 0;
    r.ready = false;
    return true;
  }
  if (code != r.requests[0] && code != r.requests[1]) return false;
  if (!r.clientRcvid && r.ready) {
    r.clientRcvid = rcvid;
    ReplyEcho(r.readerRcvid);  // the client's whole request is the reader's reply
  } else {
    ReplyBusy(rcvid);
  }
  return true;
}

void ReaderConnectionGone(Reader& r, int scoid) {
  if (r.clientRcvid && scoid == r.clientRcvid) {
    r.clientRcvid = 0;
    r.ready = false;
  }
  if (r.readerRcvid && scoid == r.readerRcvid) {
    if (r.clientRcvid) ReplyBusy(r.clientRcvid);  // its reader died: the client may retry
    r.clientRcvid = 0;
    r.ready = false;
    r.readerRcvid = 0;
    if (r.adoptFirst && g_histReaderAdopted) {
      *r.pid = 0;  // the next process that sends 53 becomes the reader
      g_histReaderAdopted = false;
    }
  }
}

// ---- Per-second work ----

int g_ticks = 0;

void ReapChildren() {
  for (;;) {
    pid_t pid = proc_reap(-1, nullptr, false);
    if (pid <= 0) break;
    for (pid_t* p : {&GnHistWriterPid, &GnEventLoggerPid, &GnEventPumpPid, &GnHistReaderPid,
                     &GnNetDaemonPid, &GuMessengerPid})
      if (*p == pid) *p = 0;  // never signal a pid that may have been given to another
    CheckDeadTasks(pid);
  }
}

void SecondTick() {
  if (++g_ticks >= GnTicksBetweenSaves) {
    SaveAllRtValues();
    g_ticks = 0;
  }
  // Control time-outs and dead I/O servers are checked here by their modules.
  CheckForTimeOuts();
  ReapChildren();
  RemoveOldSubs();
  ExpireUpdSubs();
  timer_settime_ms(GnSecondTimer, 1000, 0);
}

// ---- Requests the loop handles itself ----

void SaveAfterReply(int code) {
  std::string group;
  if (code == REQ_SAVE) {
    int hs = DbMsgHeaderSize(Buf), dl = DbMsgDataLength(Buf);
    if (dl >= 1 && dl <= 13 && size_t(hs + dl) <= GnReceiveBufSize)
      group.assign(reinterpret_cast<const char*>(Buf + hs), strnlen(reinterpret_cast<const char*>(Buf + hs), size_t(dl)));
  }
  SendToStandbyServer();
  SaveDatabaseAndValues(group.empty() ? nullptr : group.c_str(), code == REQ_SAVE_BACKUP);
}

[[noreturn]] void StopServer(int rcvid) {
  // The I/O servers are stopped first by their manager.
  StopAllIOServers();
  bool saved = true;
  SaveDatabaseAndValues(nullptr, false, &saved);
  sleep(2);
  // The stop goes on either way; the caller learns that group files were not written.
  ReplyBare(rcvid, saved ? DB_STATUS_DONE : 0);
  Shutdown();
}

// Tests make the server refuse requests: DOVREL_TEST_REFUSE_REQUESTS lists request codes
// ("8,102"), optionally followed by ":" and the status the refusal carries (0 by default), or
// ":lost" for no answer at all, the sender's exchange failing as when the server goes away.
// DOVREL_TEST_REFUSE_FROM=N serves the first N-1 requests of those codes and refuses from the
// Nth on. Read once at start; unset, nothing is refused.
struct TestRefusals {
  std::vector<int> codes;
  int status = 0;
  bool lost = false;
  long from = 1;
  mutable long seen = 0;
  TestRefusals() {
    if (const char* n = std::getenv("DOVREL_TEST_REFUSE_FROM")) from = std::atol(n);
    const char* text = std::getenv("DOVREL_TEST_REFUSE_REQUESTS");
    if (!text || !*text) return;
    std::string list = text;
    size_t colon = list.find(':');
    if (colon != std::string::npos) {
      lost = list.compare(colon + 1, std::string::npos, "lost") == 0;
      status = std::atoi(list.c_str() + colon + 1);
      list.resize(colon);
    }
    for (const char* p = list.c_str(); *p;) {
      char* end = nullptr;
      long code = std::strtol(p, &end, 10);
      if (end == p) break;
      codes.push_back(int(code));
      p = *end == ',' ? end + 1 : end;
    }
  }
  bool Refuses(int code) const {
    for (int c : codes)
      if (c == code) return ++seen >= from;
    return false;
  }
};

void Dispatch(int rcvid, const _msg_info& info) {
  int code = DbMsgCode(Buf);
  bool flagged = DbMsgFlags(Buf) & DBMSG_FLAG_CLIENT;
  static const TestRefusals refusals;

  if (code == REQ_PING) {
    if (DbMsgSubtype(Buf) != 0) DbPutU32(Buf, 8, GuLastDBUpdate);
    SetStatus(DB_STATUS_DONE);
    ReplyBuffer(rcvid, 16);
    return;
  }
  if (GbActiveStandby && GuMessengerPid > 0 && info.pid == GuMessengerPid && code >= 16 &&
      code <= 24) {
    MessengerMessage(rcvid);
    return;
  }
  if (code == REQ_ACTIVE_OR_STANDBY) {
    DbPutU8(Buf, DBMSG_OFF_VALUE, uint8_t(GbStatus));
    if (DbGetU8(Buf, 16) && GbBackupAvail) StartStandbyTimer();
    SetStatus(DB_STATUS_DONE);
    ReplyBuffer(rcvid, 20);
    return;
  }
  // The reader tasks' answers carry their request's code: they are not requests to refuse.
  bool fromReader = (GnHistReaderPid > 0 && info.pid == GnHistReaderPid) ||
                    (GnEventPumpPid > 0 && info.pid == GnEventPumpPid);
  if (!fromReader && refusals.Refuses(code)) {
    if (refusals.lost)
      MsgError(rcvid, EIO);
    else
      ReplyBare(rcvid, refusals.status);
    return;
  }
  if (code >= REQ_ACCESS_FIRST && code <= REQ_ACCESS_LAST) {
    int node = DbMsgNode(Buf);
    if (node < 1 || node > GnMaxNodes) {
      DbPutU8(Buf, 0, 111);
      ReplyEcho(rcvid);
      return;
    }
    Access(rcvid, AccessRequesterNode(info), AccessRelayedByPartner(info));
    return;
  }
  if (code >= REQ_IOS_FIRST && code <= REQ_IOS_LAST) {
    HandleIOServer(rcvid);
    return;
  }
  if (Forward(g_histReader, rcvid, info.pid, code) || Forward(g_eventReader, rcvid, info.pid, code))
    return;
  // Only the active server takes a client's changes; the standby applies those the active one
  // passes on (flag bit 0 clear). Nothing is written: the client's library finds the active one.
  if (flagged && GbStatus != 1 && IsChangeRequest(code)) {
    ReplyBare(rcvid, DB_STATUS_NOT_ACTIVE);
    return;
  }

  switch (code) {
    case REQ_RECORD_COUNT:
      SetStatus(DB_STATUS_DONE);
      DbPutU16(Buf, 18, GstDatabase->recordCount);
      ReplyEcho(rcvid);
      return;
    case REQ_SAVE_BACKUP:
    case REQ_SAVE:
      SetStatus(DB_STATUS_DONE);
      ReplyEcho(rcvid);  // the client goes on while the files are written
      SaveAfterReply(code);
      return;
    case REQ_STOP_SERVER: StopServer(rcvid);
    case REQ_STATE:
      SetStatus(DB_STATUS_DONE);
      DbPutU8(Buf, DBMSG_OFF_VALUE, uint8_t(GbStatus));
      StartStandbyTimer();
      ReplyEcho(rcvid);
      return;
    case REQ_UPD_UNSUBSCRIBE:
      ReplyBare(rcvid, DB_STATUS_DONE);  // the subscription is then removed by its module
      HandleUpdUnsubscribe(rcvid);
      return;
    case REQ_ALARM_UNSUBSCRIBE:
      SetStatus(DB_STATUS_DONE);
      ReplyBuffer(rcvid, 20);  // sent before the subscription is removed
      DelSubs(uint32_t(DbMsgNode(Buf)), rcvid);
      return;
    case REQ_ALARM_READ:
      if (GbStatus == 0 && info.pid != GnEventLoggerPid) {
        // A standby serves its alarm list to the event logger only.
        DbPutU16(Buf, DBMSG_OFF_HEADER_SIZE, 20);
        DbPutU16(Buf, DBMSG_OFF_DATA_LENGTH, 0);
        SetStatus(0);
        ReplyEcho(rcvid);
        return;
      }
      RunRow(rcvid, code);
      return;
    case REQ_PUT_EVENT:
      ReplyBare(rcvid, PutInListRequest(Buf));
      return;
    case REQ_HIST_SUSPEND:
    case REQ_FASTHIST_SUSPEND:
      HandleHistState(rcvid);
      return;
    case REQ_CTRL_DELETE_QUEUE:
      // Answered, so that the sender is not left blocked for ever.
      HandleCtrlDelete(rcvid);
      return;
    case REQ_CTRL_COMPLETE:
      HandleCtrlComplete(rcvid);  // answers first; the control queue then records the completion
      return;
    default:
      RunRow(rcvid, code);
      return;
  }
}

void Pulse(const _pulse& p) {
  int code = uint8_t(p.code);
  if (code == kDeadConnectionCode || code == kDisconnectCode) {
    ReaderConnectionGone(g_histReader, p.scoid);
    ReaderConnectionGone(g_eventReader, p.scoid);
    MessengerConnectionGone(p.scoid);
    ConnectDetach(p.scoid);
  } else if (code == kSecondTimerCode) {
    SecondTick();
  } else if (code == kStandbyTimerCode) {
    StandbyTimerExpired();
  }
}

}  // namespace

void Shutdown() {
  // The I/O servers get SIGTERM first from their manager.
  IOSShutdown();
  for (pid_t pid : {GuMessengerPid, GnHistReaderPid, GnHistWriterPid, GnNetDaemonPid,
                    GnEventPumpPid, GnEventLoggerPid})
    if (pid > 0) proc_signal(pid, SIGTERM);
  std::exit(0);
}

void ReceiveLoop() {
  for (;;) {
    if (GnTermRequested) Shutdown();
    _msg_info info{};
    int rcvid = MsgReceive(GnChid, Buf, GnReceiveBufSize, &info);
    if (rcvid < 0) continue;  // EINTR: SIGTERM is seen at the top
    if (rcvid == 0) {
      _pulse p;
      std::memcpy(&p, Buf, sizeof p);
      Pulse(p);
      continue;
    }
    if (info.srcmsglen > info.msglen) {
      if (size_t(info.srcmsglen) > GnReceiveBufSize) {
        MsgError(rcvid, EMSGSIZE);  // clients never send more than the buffer holds
        continue;
      }
      bool whole = true;
      for (size_t got = size_t(info.msglen); got < size_t(info.srcmsglen);) {
        ssize_t n = MsgRead(rcvid, Buf + got, size_t(info.srcmsglen) - got, got);
        if (n <= 0) {
          whole = false;
          break;
        }
        got += size_t(n);
      }
      if (!whole) {
        MsgError(rcvid, EIO);
        continue;
      }
    }
    // What the sender did not send reads as zeros, never as what an earlier request or reply
    // left in the buffer: up to the length its header claims, and over the fixed-size replies.
    size_t received = size_t(info.srcmsglen > info.msglen ? info.srcmsglen : info.msglen);
    if (received > GnReceiveBufSize) received = GnReceiveBufSize;
    if (received < DBMSG_HEADER_SIZE) std::memset(Buf + received, 0, DBMSG_HEADER_SIZE - received);
    // A request is at least its header: one whose header claims less is refused before any
    // handler or the mirroring reads or copies it by the length it claims.
    if (DbMsgHeaderSize(Buf) < DBMSG_HEADER_SIZE) {
      MsgError(rcvid, EINVAL);
      continue;
    }
    size_t claimed = ReceivedLength();
    size_t clear = claimed > kCtrlRefuseReply ? claimed : kCtrlRefuseReply;
    if (clear > received) std::memset(Buf + received, 0, clear - received);
    GcpCurrentRequest = Buf;
    GnRequestPid = info.pid;
    GnRequestNode = info.nd;
    Dispatch(rcvid, info);
    GcpCurrentRequest = nullptr;
    GnRequestPid = 0;
    GnRequestNode = 0;
  }
}
