// EventPump's reads of the daily event files and its exchange with the server.
#include "server/EventPump/eventpump.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/faultlog.h"
#include "client/histread.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/timestamp.h"
#include "platform/ipc/ipc.h"

namespace {

constexpr long kRec = long(kAlarmEventRecordSize);
constexpr int kHourSearchAbove = 1000;  // files with more events are searched by hour
constexpr size_t kWindowRecords = 256;  // records read from the file at a time

// Whole records of an open event file, read through a small window.
class EventFile {
 public:
  explicit EventFile(int fd) : fd_(fd) {
    struct stat st{};
    if (fstat(fd, &st) == 0 && st.st_size > 0) length_ = (long(st.st_size) / kRec) * kRec;
  }
  long length() const { return length_; }
  long count() const { return length_ / kRec; }
  // The record at byte position pos, or null when it does not lie wholly in the file.
  const AlarmEventRecord* At(long pos) {
    if (pos < 0 || pos + kRec > length_) return nullptr;
    if (pos < winStart_ || pos + kRec > winStart_ + winBytes_) {
      // Centre-less window: backward readers get the records before pos too.
      long start = backward_ ? std::max(0L, pos + kRec - long(kWindowRecords) * kRec) : pos;
      long bytes = std::min(long(kWindowRecords) * kRec, length_ - start);
      window_.resize(size_t(bytes));
      ssize_t got = pread(fd_, window_.data(), size_t(bytes), start);
      if (got < kRec) {
        // Short of what the file's length promised: the disk failed, or the file was cut.
        if (got < 0) failed_ = true;
        winBytes_ = 0;
        return nullptr;
      }
      winStart_ = start;
      winBytes_ = (long(got) / kRec) * kRec;
      if (pos + kRec > winStart_ + winBytes_) return nullptr;
    }
    return reinterpret_cast<const AlarmEventRecord*>(window_.data() + (pos - winStart_));
  }
  void SetBackward(bool b) { backward_ = b; }
  // Whether a read of the file failed: the records after it were not read.
  bool failed() const { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
  long length_ = 0;
  std::vector<uint8_t> window_;
  long winStart_ = 0, winBytes_ = 0;
  bool backward_ = false;
};

int LocalHour(const AlarmEventRecord& r) {
  time_t t = TimeStamp2Sec(r.timeStamp);
  return HourSinceMidnight(&t);
}

// A pattern field as a string; "" passes everything, as does one beginning with "*".
std::string Pattern(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

bool Matches(const std::string& pattern, const char* text, size_t size) {
  std::string s(text, strnlen(text, size));
  return fnmatch(pattern.c_str(), s.c_str(), 0) == 0;
}

bool AlarmTypePasses(int s, const AlarmEventRecord& r) {
  if (s == 0) return true;
  if (r.kind != AlarmKind::RecordAlarm || r.index == 0) return false;
  uint32_t f = r.flags;
  int t = r.recordType, l = r.level;
  bool raisedUnacked = (f & 0x6) == 0x6;
  switch (s) {
    case 1: return raisedUnacked;
    case 2: return raisedUnacked && ((t == 1 && (f & 0x9000000)) || (t == 2 && (l == 14 || l == 4)));
    case 3: return raisedUnacked && ((t == 1 && (f & 0x6000000)) || (t == 2 && l == 3));
    case 4: return (t == 1 && (f & 0x7F000200) == 0) || (t == 2 && l != 1 && (f & 0x202) == 0);
    case 5: return (f & 0x6) == 0x2;
    case 6: return l == 1;
    default: return true;
  }
}

struct Filter {
  int hour;
  bool forward;
  int kind;        // 0xFFFF all
  int minLevel;
  int alarmType;
  std::string group, record;
  int recordType;

  bool Passes(const AlarmEventRecord& r) const {
    if (hour != 0) {
      int h = LocalHour(r);
      if (forward ? h < hour : h >= hour) return false;
    }
    if (kind != 0xFFFF && kind != r.kind) return false;
    if (minLevel != 0 && r.level < minLevel) return false;
    if (!AlarmTypePasses(alarmType, r)) return false;
    if (!group.empty() && group[0] != '*') {
      if (r.kind == AlarmKind::RecordAlarm || r.kind == AlarmKind::OperatorEvent) {
        if (!Matches(group, r.body.alarm.group, sizeof r.body.alarm.group)) return false;
      } else if (r.kind == AlarmKind::IoServerEvent) {
        if (!Matches(group, r.body.ioServer.fieldBus, sizeof r.body.ioServer.fieldBus)) return false;
      } else {
        return false;
      }
    }
    if (recordType != 0 && r.kind == AlarmKind::RecordAlarm && r.recordType != recordType)
      return false;
    if (!record.empty() && record[0] != '*') {
      switch (r.kind) {
        case AlarmKind::RecordAlarm:
        case AlarmKind::OperatorEvent:
          return Matches(record, r.body.alarm.record, sizeof r.body.alarm.record);
        case AlarmKind::IoServerEvent:
          return Matches(record, r.body.ioServer.program, sizeof r.body.ioServer.program);
        case AlarmKind::LoginEvent:
          return Matches(record, r.body.login.user, sizeof r.body.login.user);
        default: return false;
      }
    }
    return true;
  }
};

// Position of the last record before the hour, found from an estimate; -1 when none.
long HourSearch(EventFile& f, int hour, int lastHour) {
  long n = f.count();
  long pos = (n / (lastHour == 0 ? 1 : lastHour)) * std::min(hour, 24) * kRec;
  pos = std::clamp(pos, 0L, f.length());
  const AlarmEventRecord* r;
  while ((r = f.At(pos)) && LocalHour(*r) < hour) pos += kRec;
  if (!r) return -1;
  for (pos -= kRec;; pos -= kRec) {
    r = f.At(pos);
    if (!r) return -1;
    if (LocalHour(*r) < hour) return pos;
  }
}

bool IsSixDigits(const char* field, size_t size) {
  if (size < 7 || field[6] != 0) return false;
  for (int i = 0; i < 6; ++i)
    if (field[i] < '0' || field[i] > '9') return false;
  return true;
}

// The status telling why the event directory could not be read.
int DirectoryFailure(int error) {
  switch (error) {
    case ENOENT: return DB_STATUS_DIR_MISSING;
    case ENOTDIR: return DB_STATUS_DIR_NOT_DIR;
    case EACCES: case EPERM: return DB_STATUS_DIR_NO_ACCESS;
    default: return DB_STATUS_DIR_UNREADABLE;
  }
}

// The status of a day file that could not be opened (error): -1 for a day without a file, in an
// event directory that is there; else why the directory or the file cannot be read, for the
// reader must not take such a day for one without events.
int DayFileFailure(int error, const char* dir) {
  struct stat st{};
  switch (error) {
    case ENOENT:
      if (stat(dir, &st) != 0) return DirectoryFailure(errno);
      return S_ISDIR(st.st_mode) ? -1 : DB_STATUS_DIR_NOT_DIR;
    case ENOTDIR: return DB_STATUS_DIR_NOT_DIR;
    case EISDIR: return DB_STATUS_FILE_NOT_FILE;
    case EACCES: case EPERM:
      // No search right in the directory is the directory's, no read right the file's.
      return access(dir, X_OK) != 0 ? DB_STATUS_DIR_NO_ACCESS : DB_STATUS_FILE_NO_ACCESS;
    default: return DB_STATUS_FILE_UNREADABLE;
  }
}

size_t EventRead(uint8_t* buf, const char* dir) {
  auto* q = reinterpret_cast<EventReadRequest*>(buf);
  q->returned = 0;
  DbMsgSetHeaderSize(buf, EVREAD_HEADER_SIZE);
  DbMsgSetDataLength(buf, 0);
  // Only a day name reaches the file system: nothing outside the event directory is opened.
  int fd = -1;
  if (IsSixDigits(q->fileName, sizeof q->fileName)) {
    std::string path = std::string(dir) + "/" + std::string(q->fileName, 6);
    // Not held up by a pipe under the day's name: it is told below as no file.
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  }
  int failure = -1;  // a name that is no day's names no file
  if (fd < 0) {
    if (IsSixDigits(q->fileName, sizeof q->fileName)) failure = DayFileFailure(errno, dir);
  } else {
    // Opened, a directory or a device under the day's name reads as no events, or never ends.
    struct stat st{};
    if (fstat(fd, &st) != 0) failure = DB_STATUS_FILE_UNREADABLE;
    else if (!S_ISREG(st.st_mode)) failure = DB_STATUS_FILE_NOT_FILE;
    else failure = 0;
    if (failure != 0) close(fd);
  }
  if (failure != 0) {
    DbMsgSetStatus(buf, failure);
    return EVREAD_HEADER_SIZE;
  }
  EventFile f(fd);
  Filter filter;
  filter.hour = q->hour;
  filter.forward = q->direction != EVREAD_BACKWARD;
  filter.kind = ((q->kindSelector & 0xFFFF) - 1) & 0xFFFF;
  filter.minLevel = q->minLevel;
  filter.alarmType = int((uint32_t(q->kindSelector) >> 16) & 0xFFFF);
  filter.group = Pattern(q->groupPattern, sizeof q->groupPattern);
  filter.record = Pattern(q->recordPattern, sizeof q->recordPattern);
  filter.recordType = q->recordType;
  f.SetBackward(!filter.forward);

  q->inFile = int32_t(f.count());
  int lastHour = 0;
  if (const AlarmEventRecord* last = f.At(f.length() - kRec)) lastHour = LocalHour(*last);

  long pos = q->position;
  int wanted = std::min(q->wanted, EVREAD_MAX_EVENTS);
  if (pos == 0) {
    long found = -1;
    if (filter.hour != 0 && f.count() > kHourSearchAbove) found = HourSearch(f, filter.hour, lastHour);
    if (found >= 0) pos = found;
    else pos = filter.forward ? 0 : f.length() - kRec;
  } else if (pos < 0) {
    wanted = 0;  // a position before the start reads nothing
  } else {
    pos -= pos % kRec;  // within a record: that record, never bytes of two records as one
  }
  int n = 0;
  bool moved = false;
  while (n < wanted) {
    if (pos < 0) break;
    const AlarmEventRecord* r = f.At(pos);
    if (!r) break;
    long next = filter.forward ? pos + kRec : pos - kRec;
    if (filter.Passes(*r)) {
      std::memcpy(buf + EVREAD_HEADER_SIZE + size_t(n) * kAlarmEventRecordSize, r, kAlarmEventRecordSize);
      ++n;
    }
    pos = next;
    q->position = int32_t(pos);
    moved = true;
  }
  close(fd);
  // A read that failed leaves the events after it unread: no batch, lest it pass for the day's.
  if (f.failed()) {
    q->returned = 0;
    DbMsgSetStatus(buf, DB_STATUS_FILE_UNREADABLE);
    return EVREAD_HEADER_SIZE;
  }
  // Backward, the next record to read may be the day's first, at 0; but 0 sent back means
  // "the reader chooses" and would start from the newest again, so the first event would never
  // be read. A place within that record is given instead: it reads the record from its start.
  if (!filter.forward && q->position == 0 && moved) q->position = 1;
  q->returned = n;
  DbMsgSetDataLength(buf, size_t(n) * kAlarmEventRecordSize);
  DbMsgSetStatus(buf, 1);
  return EVREAD_HEADER_SIZE + size_t(n) * kAlarmEventRecordSize;
}

// Sort key of a day name: two-digit years 70-99 are 19xx, so the newest day comes first.
long DayKey(const std::string& d) {
  int yy = (d[0] - '0') * 10 + (d[1] - '0');
  return long(yy >= 70 ? 1900 + yy : 2000 + yy) * 10000 + std::atol(d.c_str() + 2);
}

size_t FileList(uint8_t* buf, const char* dir) {
  DbMsgSetHeaderSize(buf, DBMSG_HEADER_SIZE);
  DbMsgSetDataLength(buf, 0);
  // A directory not read is told with its cause: the status left as sent read as a refusal
  // for the user's rights.
  DIR* d = opendir(dir);
  if (!d) {
    DbMsgSetStatus(buf, DirectoryFailure(errno));
    return DBMSG_HEADER_SIZE;
  }
  std::vector<std::string> names;
  bool brokeOff = false;  // a read that broke off would list some days as if they were all
  for (;;) {
    errno = 0;
    dirent* e = readdir(d);
    if (!e) {
      brokeOff = errno != 0;
      break;
    }
    if (int(names.size()) >= kEventPumpMaxFiles) break;
    const char* s = e->d_name;
    if (std::strlen(s) == 6 && std::all_of(s, s + 6, [](char c) { return c >= '0' && c <= '9'; }))
      names.emplace_back(s);
  }
  closedir(d);
  if (brokeOff) {
    DbMsgSetStatus(buf, DB_STATUS_DIR_UNREADABLE);
    return DBMSG_HEADER_SIZE;
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return DayKey(a) > DayKey(b); });
  if (int(names.size()) > kEventPumpListedFiles) names.resize(kEventPumpListedFiles);  // newest
  char* out = reinterpret_cast<char*>(buf + DBMSG_HEADER_SIZE);
  size_t len = 0;
  for (const std::string& s : names) {
    std::memcpy(out + len, s.data() + 4, 2);
    out[len + 2] = '.';
    std::memcpy(out + len + 3, s.data() + 2, 2);
    out[len + 5] = '.';
    std::memcpy(out + len + 6, s.data(), 2);
    out[len + 8] = ';';
    len += 9;
  }
  out[len++] = 0;
  DbMsgSetDataLength(buf, len);
  DbMsgSetStatus(buf, 1);
  return DBMSG_HEADER_SIZE + len;
}

void LogNoServer() {
  const char* text = GetMsg(28003, nullptr);
  if (!text || !*text || !std::strncmp(text, "M.E.", 4) || !std::strncmp(text, "MNI:", 4))
    text = "Unable to communicate with parent server.";
  FaultLog(kEventPumpName, text);
}

}  // namespace

size_t EventPumpAnswer(uint8_t* buffer, size_t received, const char* dir) {
  int code = received >= DBMSG_HEADER_SIZE ? DbMsgCode(buffer) : 0;
  if (code == REQ_EVENT_READ && received >= EVREAD_HEADER_SIZE) return EventRead(buffer, dir);
  if (code == REQ_EVENT_FILE_MENU) return FileList(buffer, dir);
  DbMsgSetHeaderSize(buffer, DBMSG_HEADER_SIZE);
  DbMsgSetDataLength(buffer, 0);
  DbMsgSetStatus(buffer, -1);
  return DBMSG_HEADER_SIZE;
}

int EventPumpMain() {
  GszAppName = kEventPumpName;
  const char* server = std::getenv("SRVRNAME");
  std::string name = std::string("MRTDBS/") + (server ? server : "");
  // The server registers its name after starting its tasks: wait for it, within bounds.
  int coid = -1;
  for (int tries = 0; tries < 150 && coid < 0 && server && *server; ++tries) {
    coid = name_open(name.c_str(), 0);
    if (coid < 0) usleep(100 * 1000);
  }
  if (coid < 0) {
    LogNoServer();
    return -1;
  }
  std::vector<uint8_t> buf(ZARN_MAX_MESSAGE);
  const std::string dir = EventDataPath();
  uint8_t ready[DBMSG_HEADER_SIZE] = {};
  DbPutU16(ready, DBMSG_OFF_TYPE, REQ_EVENT_READER_READY);
  DbPutU16(ready, DBMSG_OFF_HEADER_SIZE, DBMSG_HEADER_SIZE);
  // Idle: the first request comes as the reply to the ready message.
  long got = MsgSend(coid, ready, sizeof ready, buf.data(), buf.size());
  while (got >= 0) {
    size_t received = std::min(MsgSendReplyLength(), buf.size());
    size_t answer = EventPumpAnswer(buf.data(), received, dir.c_str());
    // The answer goes with the next ready message queued behind it: the server takes that as
    // soon as it has passed the answer on, so the client's next request always finds the pump
    // ready (a ready message sent after the acknowledgement races that request, which is then
    // answered busy). The next request comes as the reply to the ready message.
    uint8_t ack[4];
    got = MsgSendThen(coid, buf.data(), answer, ack, sizeof ack, ready, sizeof ready, buf.data(),
                      buf.size(), nullptr);
  }
  LogNoServer();
  name_close(coid);
  return -1;
}
