// The I/O server manager: configuration table and file, starting, stopping and watching the
// I/O server programs, invalid marks on their records, field-bus statistics and their events.
#include "server/Zarn/iosmgr.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "client/AlarmEventRecord.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/codepage.h"
#include "client/paths.h"
#include "client/timestamp.h"
#include "platform/files/files.h"
#include "platform/ipc/ipc.h"
#include "platform/proc/proc.h"
#include "server/Zarn/alarms.h"
#include "server/Zarn/controls.h"
#include "server/Zarn/model.h"
#include "server/Zarn/subscriptions.h"
#include "server/Zarn/zarn.h"

// Keeps a table of I/O server programs, starts and stops them as child processes, and tracks the
// field buses they report. Two arrays indexed by the same id carry the state: the configuration,
// loaded from and saved to a file, and the run entry with process id and field-bus list. A
// configuration id of 0 is an empty slot, a pid of 0 a program not running. Requests are answered
// in place in the receive buffer; stops, deaths and bus status changes become events and, for
// stops and deaths, invalid marks on records. LoadIOSData has to come before StartAllIOServers,
// which goes by the loaded run flags.
IOSConfigRecord GstIOSRec[256];
IOSRunEntry IOSEntry[256];
uint32_t GuNumberOfIOS = 0;
uint16_t GuUpdateCount = 0;

namespace {

pid_t RealSpawn(const char* path, char* const argv[]) {
  int pid = proc_spawn_task(path, argv);
  return pid > 0 ? pid_t(pid) : -1;
}
IOSSpawnFn g_spawn = RealSpawn;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr int kMsgStarted = 28040, kMsgStopped = 28041, kMsgBusBase = 28050;
constexpr int kMsgNoDbDir = 28014, kMsgCannotOpen = 28027, kMsgBadFile = 28039,
              kMsgNoIosDir = 28042;
// Configurations in one reply of request 127 after the 24-byte header.
constexpr size_t kMaxConfigsInReply = (GnReceiveBufSize - IOS_HEADER_SIZE) / kIOSConfigRecordSize;

// Slot 0 is not used, so a zeroed record (id 0) counts as empty. Both arrays have 256 entries, so
// IOS_MAX_ID must not exceed 255.
bool ValidId(int id) { return id >= 1 && id <= IOS_MAX_ID; }

std::string FilePath() { return std::string(DatabasePath()) + "/" + kIOSMgrFile; }

// An I/O-server event: kind 1, record type 99, now, the id and program name.
AlarmEventRecord& NewEvent(int id) {
  // The event is built in the one global record, so it must go to PutInList before the next
  // NewEvent call wipes it. The id indexes GstIOSRec unchecked; callers pass a valid one.
  AlarmEventRecord& e = GstAlmData;
  std::memset(&e, 0, sizeof e);
  e.kind = AlarmKind::IoServerEvent;
  e.recordType = 99;
  e.timeStamp = TimeStamp(0, 0);
  e.colour = kWhite;
  e.body.ioServer.ioServerId = uint16_t(id);
  char program[IOS_PROGRAM_MAX + 1];
  std::snprintf(program, sizeof program, "%.*s", int(IOS_PROGRAM_MAX), GstIOSRec[id].program);
  SetAlarmText(e.body.ioServer.program, program);
  return e;
}

void SetBus(AlarmEventRecord& e, const FieldBusStats& fb, int status) {
  e.index = fb.fieldBusId;
  char name[FB_NAME_MAX + 1];
  std::snprintf(name, sizeof name, "%.*s", int(FB_NAME_MAX), fb.name);
  SetAlarmText(e.body.ioServer.fieldBus, name);
  // The text number follows the status: 0 gives message 28050, and -1, set when a program dies,
  // gives 28049.
  SetAlarmText(e.body.ioServer.text, ZarnMsgText(kMsgBusBase + status).c_str());
}

void IOSLogEvent(int id, int msgNo) {
  AlarmEventRecord& e = NewEvent(id);
  e.level = 1;
  SetAlarmText(e.body.ioServer.text, ZarnMsgText(msgNo).c_str());
  PutInList(e);
}

// A negative status is an alarm: level 99, flags 7, red. Otherwise the event is level 1 and keeps
// the white colour and zero flags that NewEvent left.
void IOSAlarmEvent(int id, const FieldBusStats& fb, int status) {
  AlarmEventRecord& e = NewEvent(id);
  if (status < 0) {
    e.level = 99;
    e.flags = 7;
    e.colour = kRed;
  } else {
    e.level = 1;
  }
  SetBus(e, fb, status);
  PutInList(e);
}

// An id out of range gives null just as an unknown bus does, so callers can pass the id of a
// request unchecked.
FieldBusEntry* FindFB(int id, int fieldBusId) {
  if (!ValidId(id)) return nullptr;
  for (FieldBusEntry* f = IOSEntry[id].fbList; f; f = f->next)
    if (f->stats.fieldBusId == fieldBusId) return f;
  return nullptr;
}

void FreeFBs(int id) {
  for (FieldBusEntry* f = IOSEntry[id].fbList; f;) {
    // The link is read before the entry holding it is deleted.
    FieldBusEntry* next = f->next;
    delete f;
    f = next;
  }
  IOSEntry[id].fbList = nullptr;
  IOSEntry[id].fbCount = 0;
}

void ResetCounters(FieldBusStats& s) {
  s.updates = 0;
  s.goodUpdates = 0;
  s.percentGood = 0;
}

bool EnsureDir(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // EEXIST counts as success, since the directory may have appeared between stat and mkdir.
  return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

// Copies a text field into a record field of size n, cut and NUL-terminated.
void Terminate(char* field, size_t size) { field[size - 1] = 0; }

// A program name that fills its field without its end is no name of ours: cut to its first 12
// characters it could name another program of the directory.
bool ProgramNameEnds(const IOSConfigRecord& r) {
  return std::memchr(r.program, 0, sizeof r.program) != nullptr;
}

// Arguments and description that fill their fields lose their last character to the NUL. The
// program name is not cut, because callers first refuse one without an end.
void SanitizeRecord(IOSConfigRecord& r) {
  Terminate(r.program, sizeof r.program);
  Terminate(r.arguments, sizeof r.arguments);
  Terminate(r.description, sizeof r.description);
}

}  // namespace

// StartIt appends the name to the IOServers path, so a slash, "." or ".." would lead to something
// other than a program directly in that directory.
bool ValidIOSProgramName(const char* name) {
  if (!name || !*name) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strchr(name, '/') == nullptr;
}

std::vector<std::string> IOSArguments(const IOSConfigRecord& record) {
  std::vector<std::string> args;
  char program[IOS_PROGRAM_MAX + 1];
  std::snprintf(program, sizeof program, "%.*s", int(IOS_PROGRAM_MAX), record.program);
  args.emplace_back(program);
  char text[IOS_ARGS_MAX + 1];
  std::snprintf(text, sizeof text, "%.*s", int(IOS_ARGS_MAX), record.arguments);
  char* save = nullptr;
  // The program name is already args[0], so testing size <= kIOSMaxArgs allows that many words
  // after it: with a limit of 2, words are taken at sizes 1 and 2 and the loop stops at 3. Further
  // words are dropped.
  for (char* word = strtok_r(text, " \n", &save); word && args.size() <= size_t(kIOSMaxArgs);
       word = strtok_r(nullptr, " \n", &save)) {
    StringTrim(word);
    if (*word) args.emplace_back(word);
  }
  return args;
}

void SetIOSSpawner(IOSSpawnFn fn) { g_spawn = fn ? fn : RealSpawn; }

void LoadIOSData() {
  std::string dir = DatabasePath();
  // mkdir is tried whenever the directory cannot be entered. If it exists but lacks permission,
  // mkdir fails too and the server exits.
  if (access(dir.c_str(), X_OK) != 0 && mkdir(dir.c_str(), 0777) != 0) {
    ZarnFaultLog(kMsgNoDbDir);
    std::exit(-1);
  }
  std::string path = FilePath();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    ZarnFaultLog(kMsgCannotOpen, {path});
    return;
  }
  uint8_t bytes[kIOSConfigRecordSize];
  // An incomplete record at the end of the file ends the loop and is ignored. A bad id stops the
  // reading but keeps what was loaded before it, while a bad program name skips just its own
  // record.
  while (std::fread(bytes, 1, sizeof bytes, f) == sizeof bytes) {
    IOSConfigRecord r;
    DecodeIOSConfig(bytes, r);
    if (!ValidId(r.id)) {
      ZarnFaultLog(kMsgBadFile);
      break;
    }
    if (!ProgramNameEnds(r)) continue;
    SanitizeRecord(r);
    // Only programs of the IOServers directory are ever started.
    if (!ValidIOSProgramName(r.program)) continue;
    // Stored under its own id, whatever its place in the file; a later record with the same id
    // replaces the earlier one.
    GstIOSRec[r.id] = r;
  }
  std::fclose(f);
}

int SaveIOSData() {
  std::string path = FilePath();
  // The old file stays until the new one is whole.
  AtomicFile file(path.c_str(), 0644);
  if (!file.IsOpen()) {
    ZarnFaultLog(kMsgCannotOpen, {path});
    return 0;
  }
  for (int id = 1; id <= IOS_MAX_ID; ++id) {
    if (!ValidId(GstIOSRec[id].id)) continue;
    uint8_t bytes[kIOSConfigRecordSize];
    EncodeIOSConfig(GstIOSRec[id], bytes);
    if (file.Write(bytes, sizeof bytes) != 0) {
      ZarnFaultLog(kMsgBadFile);
      return 0;
    }
  }
  if (file.Commit() != 0) {
    ZarnFaultLog(kMsgCannotOpen, {path});
    return 0;
  }
  return 1;
}

int IOServerAdd(int id, const IOSConfigRecord& record) {
  if (!ValidId(id) || record.id != id) return 0;
  // Worked on as a copy, so the caller's record stays unchanged and RemoveIOServer can zero the
  // slot before the new record goes in.
  IOSConfigRecord r = record;
  if (!ProgramNameEnds(r)) return 0;
  SanitizeRecord(r);
  if (!ValidIOSProgramName(r.program)) return 0;
  // A running program is stopped before its configuration is replaced. The new one is not started
  // here; that takes a StartIt call.
  if (IOSEntry[id].pid > 0) RemoveIOServer(id);
  if (!EnsureDir(std::string(DatabasePath()) + "/" + kIOServersDir)) ZarnFaultLog(kMsgNoIosDir);
  GstIOSRec[id] = r;
  return 1;
}

void RemoveIOServer(int id) {
  if (!ValidId(id)) return;
  StopIt(id);
  // StopIt returns early for a program that is not running, and one that died by itself still has
  // its bus list. It must be freed before the run entry is overwritten, or the list would leak.
  FreeFBs(id);
  IOSEntry[id] = IOSRunEntry{};
  std::memset(&GstIOSRec[id], 0, sizeof GstIOSRec[id]);
}

void StartIt(int id) {
  if (!ValidId(id) || GstIOSRec[id].id != id) return;
  IOSConfigRecord& r = GstIOSRec[id];
  std::vector<std::string> words = IOSArguments(r);
  if (!ValidIOSProgramName(words[0].c_str())) {
    r.run = 0;
    return;
  }
  std::string path = std::string(RootPath()) + "/" + kIOServersDir + "/" + words[0];
  std::vector<char*> argv;
  // argv points into the strings of words, so words must stay unchanged until the spawn has
  // returned.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // A program already running under this id is ended first, so an id never has two known
  // processes. StopIt also clears the run flag, which is set again only after a successful spawn.
  StopIt(id);
  pid_t pid = g_spawn(path.c_str(), argv.data());
  ++GuNumberOfIOS;
  if (pid <= 0) {
    r.run = 0;
    return;
  }
  IOSEntry[id].pid = pid;
  r.run = 1;
  IOSLogEvent(id, kMsgStarted);
}

void StartAllIOServers() {
  for (int id = 1; id <= IOS_MAX_ID; ++id)
    if (GstIOSRec[id].id == id && GstIOSRec[id].run == 1) StartIt(id);
}

void StopIt(int id) {
  if (!ValidId(id) || IOSEntry[id].pid <= 0) return;
  // Logged while the slot is still filled, as the event takes its program name from there.
  IOSLogEvent(id, kMsgStopped);
  DelIOServer(id);
  proc_signal(IOSEntry[id].pid, SIGTERM);
  GstIOSRec[id].run = 0;
  // With the pid cleared, CheckDeadTasks no longer matches this process when it ends, so an
  // ordered stop raises no bus alarms.
  IOSEntry[id].pid = 0;
  SetPointsInvalid(id);
  FreeFBs(id);
}

void StopAllIOServers() {
  for (int id = 1; id <= IOS_MAX_ID; ++id) StopIt(id);
}

// Sends only the signal: unlike StopAllIOServers, it leaves run flags, pids and records as they
// are and logs no events.
void IOSShutdown() {
  for (int id = 1; id <= IOS_MAX_ID; ++id)
    if (IOSEntry[id].pid > 0) proc_signal(IOSEntry[id].pid, SIGTERM);
}

bool CheckDeadTasks(pid_t ended) {
  // Idle slots have pid 0, so a pid of 0 must not reach the comparison below.
  if (ended <= 0) return false;
  for (int id = 1; id <= IOS_MAX_ID; ++id) {
    if (IOSEntry[id].pid != ended) continue;
    GstIOSRec[id].run = 0;
    IOSEntry[id].pid = 0;
    for (FieldBusEntry* f = IOSEntry[id].fbList; f; f = f->next) {
      // The buses stay listed with status -1, also across a restart, so the first later update
      // with another status raises an event.
      f->stats.lastStatus = -1;
      IOSAlarmEvent(id, f->stats, -1);
    }
    SetPointsInvalid(id);
    return true;
  }
  return false;
}

void SetPointsInvalid(int id) {
  if (!GstDatabase || !ValidId(id)) return;
  for (DbGroup* g = GstDatabase->firstGroup; g; g = g->next)
    for (DbItem* it = g->firstItem; it; it = it->next)
      for (DbRecord* r = it->firstRecord; r; r = r->next) {
        RecordData d = r->view();
        // Records too short to hold the server id are passed over before the field is read.
        if (!d.Has(CommonRec::IoServerId, 2) || d.Get<uint16_t>(CommonRec::IoServerId) != id)
          continue;
        d.SetFlags(d.Flags() | RecordFlag::ValueInvalid);
        // Readers that compare update counters see the change too.
        RaiseUpdateCount(r);
        PutInUpdList(r->data(), 0);
      }
}

void AddFB(int id, const FieldBusStats& stats) {
  if (!ValidId(id)) return;
  FieldBusStats s = stats;
  Terminate(s.name, sizeof s.name);
  if (FieldBusEntry* f = FindFB(id, s.fieldBusId)) {
    // A bus that is already known only gets its name refreshed; its counters and last status
    // stand.
    std::memcpy(f->stats.name, s.name, sizeof s.name);
    return;
  }
  FieldBusEntry* f = new (std::nothrow) FieldBusEntry{};
  if (!f) return;
  f->stats = s;
  ResetCounters(f->stats);
  // New buses go to the front, so position 0 in GetFBNData is the latest added and older ones move
  // up by one.
  f->next = IOSEntry[id].fbList;
  IOSEntry[id].fbList = f;
  ++IOSEntry[id].fbCount;
}

void UpdateFB(int id, int fieldBusId, int status) {
  FieldBusEntry* f = FindFB(id, fieldBusId);
  if (!f) return;
  // Counts the updates of all buses together and wraps from 65535 to 0, so it is fit for detecting
  // a change, not for a total.
  ++GuUpdateCount;
  FieldBusStats& s = f->stats;
  ++s.updates;
  if (!(uint16_t(status) & FB_STATUS_FAILED)) ++s.goodUpdates;
  // For example, 3 good updates out of 4 give 75.0.
  s.percentGood = s.goodUpdates ? double(s.goodUpdates) / double(s.updates) * 100.0 : 0.0;
  int16_t st = int16_t(status);
  // Repeated reports of the same status are counted but raise no event.
  if (st == s.lastStatus) return;
  IOSAlarmEvent(id, s, st);
  s.lastStatus = st;
}

// Returns the live entry, not a copy; the pointer holds only until the bus list is freed.
FieldBusStats* GetFBNData(int id, int position) {
  if (!ValidId(id) || position < 0) return nullptr;
  FieldBusEntry* f = IOSEntry[id].fbList;
  for (int i = 0; f && i < position; ++i) f = f->next;
  return f ? &f->stats : nullptr;
}

int AckFBNError(int id, int fieldBusId) {
  FieldBusEntry* f = FindFB(id, fieldBusId);
  if (!f) return 0;
  AlarmEventRecord& e = NewEvent(id);
  e.level = 5;
  // Acknowledging only reports: flags are 3 while the bus is still failing and 1 once it has
  // recovered, and the stored status does not change.
  e.flags = f->stats.lastStatus < 0 ? 3 : 1;
  SetBus(e, f->stats, f->stats.lastStatus);
  PutInList(e);
  return 1;
}

size_t IOServer(uint8_t* request) {
  int code = DbMsgCode(request);
  int id = DbGetU16(request, IOS_OFF_ID);
  int fb = DbGetU16(request, IOS_OFF_FB);
  int dataLength = DbMsgDataLength(request);
  // The reply is written over the request, so its lengths are read here before the header fields
  // below are overwritten. The status starts as done, and cases that fail replace it.
  int headerSize = DbMsgHeaderSize(request);
  DbMsgSetStatus(request, DB_STATUS_DONE);
  DbPutU16(request, DBMSG_OFF_HEADER_SIZE, IOS_HEADER_SIZE);
  DbPutU16(request, DBMSG_OFF_DATA_LENGTH, 0);
  uint8_t* data = request + IOS_HEADER_SIZE;
  bool valid = ValidId(id);
  switch (code) {
    case REQ_IOS_WRITE_INFO:
      if (dataLength > 0) {
        int result = 0;
        // The record is taken where the request's header said its data starts.
        if (dataLength >= int(kIOSConfigRecordSize) &&
            size_t(headerSize) + kIOSConfigRecordSize <= GnReceiveBufSize) {
          IOSConfigRecord r;
          DecodeIOSConfig(request + headerSize, r);
          result = IOServerAdd(id, r);
        }
        DbMsgSetStatus(request, result);
      }
      break;
    case REQ_IOS_DELETE: RemoveIOServer(id); break;
    case REQ_IOS_STOP: StopIt(id); break;
    case REQ_IOS_START: StartIt(id); break;
    case REQ_IOS_SAVE_SETUP: DbMsgSetStatus(request, SaveIOSData()); break;  // 0: not saved
    case REQ_IOS_GET_DATA:
      if (valid && GstIOSRec[id].id == id) {
        EncodeIOSConfig(GstIOSRec[id], data);
        DbPutU16(request, DBMSG_OFF_DATA_LENGTH, kIOSConfigRecordSize);
      } else {
        DbPutU16(request, DBMSG_OFF_HEADER_SIZE, DBMSG_HEADER_SIZE);
        DbMsgSetStatus(request, 0);
      }
      break;
    case REQ_IOS_FB_ACK_ERROR: DbMsgSetStatus(request, AckFBNError(id, fb)); break;
    case REQ_IOS_GET_ALL_DATA: {
      // What does not fit one reply is left out; the count says how many came.
      size_t n = 0;
      for (int i = 1; i <= IOS_MAX_ID && n < kMaxConfigsInReply; ++i) {
        if (GstIOSRec[i].id != i) continue;
        EncodeIOSConfig(GstIOSRec[i], data + n * kIOSConfigRecordSize);
        ++n;
      }
      // The field that carries the bus number in a request carries the count in this reply.
      DbPutI16(request, IOS_OFF_FB, int16_t(n));
      DbPutU16(request, DBMSG_OFF_DATA_LENGTH, uint16_t(n * kIOSConfigRecordSize));
      break;
    }
    case 130: DbPutI16(request, IOS_OFF_FB, int16_t(GuNumberOfIOS)); break;
    case REQ_IOS_NUM_FBS: DbPutI16(request, IOS_OFF_FB, valid ? IOSEntry[id].fbCount : 0); break;
    case REQ_IOS_FB_DATA:
      if (FieldBusStats* s = GetFBNData(id, fb)) {
        EncodeFieldBusStats(*s, data);
        DbPutU16(request, DBMSG_OFF_DATA_LENGTH, kFieldBusStatsSize);
      } else {
        DbMsgSetStatus(request, 0);
      }
      break;
    case REQ_IOS_FB_RESET:
      if (FieldBusEntry* f = FindFB(id, fb))
        ResetCounters(f->stats);
      else
        DbMsgSetStatus(request, 0);
      break;
    case 134:
      if (valid)
        for (FieldBusEntry* f = IOSEntry[id].fbList; f; f = f->next) ResetCounters(f->stats);
      break;
    case REQ_IOS_FB_UPDATE: DbPutU16(request, IOS_OFF_FB, GuUpdateCount); break;
    case REQ_IOS_ADD_FB_STATS:
      if (dataLength >= int(kFieldBusStatsSize) &&
          size_t(headerSize) + kFieldBusStatsSize <= GnReceiveBufSize) {
        FieldBusStats s;
        DecodeFieldBusStats(request + headerSize, s);
        AddFB(id, s);
      }
      break;
    case REQ_IOS_UPDATE_FB_STATS: UpdateFB(id, fb, DbGetI16(request, IOS_OFF_STATUS)); break;
    default: break;
  }
  return DbMsgLength(request);
}

void HandleIOServer(int rcvid) {
  size_t n = IOServer(GcpReceiveBuf);
  MsgReply(rcvid, 0, GcpReceiveBuf, n > GnReceiveBufSize ? GnReceiveBufSize : n);
}

void ResetIOSManager() {
  // The lists are freed before memset clears the pointers to them.
  for (int id = 0; id < 256; ++id) FreeFBs(id);
  std::memset(GstIOSRec, 0, sizeof GstIOSRec);
  std::memset(IOSEntry, 0, sizeof IOSEntry);
  GuNumberOfIOS = 0;
  GuUpdateCount = 0;
  g_spawn = RealSpawn;
}
