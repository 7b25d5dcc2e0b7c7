// The event logger Diarist, started by the server without arguments: subscribes to the
// server's alarm and event list (request 40), reads what is new every second (request 42) and
// appends each 436-byte entry to the daily event file of the entry's local date in the event
// directory, named "YYMMDD". EventPump reads these files.
//
// A file always holds whole records: a write that fails part-way is cut back, and a partial
// record left by an earlier crash is cut off before the next append. After a dropped
// subscription the server delivers its whole list again; entries already written are skipped.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "client/timestamp.h"
#include "platform/files/files.h"
#include "platform/ipc/ipc.h"
#include "platform/proc/proc.h"

namespace {

constexpr size_t kRec = kAlarmEventRecordSize;
constexpr size_t kAlarmHeader = 20;       // requests and replies 40-42
constexpr size_t kAlarmCount = 18;        // i16: number of entries in a reply of 42
constexpr size_t kRememberedEntries = 6000;  // as many as the server's list holds
volatile sig_atomic_t g_stop = 0;
void OnTerm(int) { g_stop = 1; }

// Entries written lately, so that a list delivered again is not written twice.
class Written {
 public:
  bool Seen(std::string_view entry) const { return set_.count(std::string(entry)) != 0; }
  void Add(std::string_view entry) {
    auto [it, added] = set_.emplace(entry);
    if (!added) return;
    order_.push_back(&*it);
    if (order_.size() > kRememberedEntries) {
      set_.erase(*order_.front());
      order_.pop_front();
    }
  }

 private:
  std::unordered_set<std::string> set_;
  std::deque<const std::string*> order_;
};

std::string DayFileName(double stamp) {
  time_t t = TimeStamp2Sec(stamp);
  if (t <= 0) t = std::time(nullptr);
  char name[8];
  HistDataFileName(&t, name, sizeof name);
  return name;
}

// Appends whole records to a day file; false (and the file as it was) when that fails.
bool Append(const std::string& path, const std::string& records) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = fstat(fd, &st) == 0;
  off_t at = ok ? (st.st_size / off_t(kRec)) * off_t(kRec) : 0;  // drop a partial record
  ok = ok && PWriteAll(fd, records.data(), records.size(), at);
  if (ok) ok = ::fdatasync(fd) == 0;
  if (!ok && ftruncate(fd, at) != 0) ok = false;  // no half record stays behind
  ::close(fd);
  return ok;
}

void LogFailure(const std::string& what) { FaultLog("Diarist", what.c_str()); }

bool Subscribe(int coid) {
  uint8_t req[kAlarmHeader] = {}, rep[kAlarmHeader] = {};
  DbPutU16(req, DBMSG_OFF_TYPE, REQ_ALARM_SUBSCRIBE);
  DbPutU16(req, DBMSG_OFF_HEADER_SIZE, kAlarmHeader);
  DbPutI32(req, DBMSG_OFF_NODE, getnid());
  return MsgSend(coid, req, sizeof req, rep, sizeof rep) >= 0 &&
         DbMsgStatus(rep) == DB_STATUS_ACCEPTED;
}

// Writes the entries of one reply, grouped by day file. false when a write failed.
bool WriteEntries(const std::string& dir, const uint8_t* data, size_t count, Written& written) {
  std::map<std::string, std::string> byFile;
  std::vector<std::string_view> fresh;
  for (size_t i = 0; i < count; ++i) {
    std::string_view entry(reinterpret_cast<const char*>(data + i * kRec), kRec);
    if (written.Seen(entry)) continue;
    double stamp = LeGetF64(entry.data(), AlarmEventOffset::TimeStamp);
    byFile[DayFileName(stamp)].append(entry);
    fresh.push_back(entry);
  }
  bool ok = true;
  for (auto& [name, records] : byFile) {
    std::string path = dir + "/" + name;
    if (!Append(path, records)) {
      LogFailure("Unable to write event file " + path);
      ok = false;
    }
  }
  for (std::string_view e : fresh) written.Add(e);
  return ok;
}

}  // namespace

int main(int, char**) {
  // The server that started us; we end with it, also while it has not taken our subscription.
  const pid_t parent = proc_starter();
  GszAppName = "Diarist";
  const char* server = std::getenv("SRVRNAME");
  if (!server || !*server) {
    LogFailure("SRVRNAME is not set");
    return 1;
  }
  std::string dir = EventDataPath();
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    LogFailure("Unable to create the event directory " + dir);
    return 1;
  }
  struct sigaction sa{};
  sa.sa_handler = OnTerm;
  sigaction(SIGTERM, &sa, nullptr);

  std::string name = std::string("MRTDBS/") + server;
  int coid = -1;
  for (int tries = 0; tries < 150 && coid < 0 && !g_stop && getppid() == parent; ++tries) {
    coid = name_open(name.c_str(), 0);
    if (coid < 0) usleep(100 * 1000);
  }
  if (coid < 0) {
    LogFailure("Unable to communicate with server " + std::string(server));
    return 1;
  }
  Written written;
  bool subscribed = Subscribe(coid);
  std::vector<uint8_t> rep(IPC_MAX_MESSAGE);
  while (!g_stop && getppid() == parent) {
    if (!subscribed) {
      subscribed = Subscribe(coid);
    } else {
      uint8_t req[kAlarmHeader] = {};
      DbPutU16(req, DBMSG_OFF_TYPE, REQ_ALARM_READ);
      DbPutU16(req, DBMSG_OFF_HEADER_SIZE, kAlarmHeader);
      DbPutI32(req, DBMSG_OFF_NODE, getnid());
      if (MsgSend(coid, req, sizeof req, rep.data(), rep.size()) < 0) break;  // server gone
      if (DbMsgStatus(rep.data()) == DB_STATUS_DONE) {
        int announced = DbGetI16(rep.data(), kAlarmCount);
        size_t count = announced > 0 ? size_t(announced) : 0;
        size_t headerSize = DbMsgHeaderSize(rep.data());
        size_t got = std::min(MsgSendReplyLength(), rep.size());
        if (headerSize < kAlarmHeader || headerSize > got) count = 0;
        else count = std::min(count, (got - headerSize) / kRec);
        WriteEntries(dir, rep.data() + headerSize, count, written);
        if (count >= 141) continue;  // more waiting: read again at once
      } else {
        subscribed = false;  // dropped (not read for 30 seconds, or a new server): again
      }
    }
    for (int i = 0; i < 10 && !g_stop; ++i) usleep(100 * 1000);
  }
  name_close(coid);
  return 0;
}
