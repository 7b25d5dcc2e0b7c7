// Historian reader Ledgerscan: announces itself ready to the server with request 53 and
// answers each history request handed to it from the history files (histfile.h): a history
// read (60) fills the export buffer with the samples of the asked interval (as stored, or one
// sample per step holding the last value), at most 1600 (text 150) per answer, with a
// continuation when more follow; a history file menu (67) lists the days, newest first.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/paths.h"
#include "outside/Ledgerline/histfile.h"
#include "platform/ipc/ipc.h"

namespace {

namespace R = histfile::read;

// A day file's mapping: unmapped when the last one holding it lets go.
struct Mapping {
  const uint8_t* map = nullptr;
  size_t bytes = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  ~Mapping() {
    if (map) munmap(const_cast<uint8_t*>(map), bytes);
  }
};

// Day files stay mapped from one answer to the next: a client reads a long interval block
// after block, and mapping and unmapping the same file for every block of 1600 samples cost
// more than reading the samples. A file is mapped again when it is another file or its size
// has changed (the writer appends to the day's file); at most kKept files are kept, enough
// for a trend over two months to be read again (zoomed, scrolled, redrawn) without mapping
// its files afresh, whose first reading costs a page fault every few blocks.
class Mappings {
 public:
  std::shared_ptr<const Mapping> Get(const std::string& path) {
    struct stat st{};
    auto it = kept_.find(path);
    if (stat(path.c_str(), &st) != 0 || st.st_size <= 0) {
      if (it != kept_.end()) kept_.erase(it);
      return nullptr;
    }
    const size_t bytes = size_t(st.st_size);
    if (it != kept_.end() && it->second.mapping->bytes == bytes &&
        it->second.mapping->ino == st.st_ino && it->second.mapping->dev == st.st_dev) {
      it->second.used = ++clock_;
      return it->second.mapping;
    }
    auto m = std::make_shared<Mapping>();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat now{};
    if (fstat(fd, &now) == 0 && now.st_size > 0) {
      void* p = mmap(nullptr, size_t(now.st_size), PROT_READ, MAP_SHARED, fd, 0);
      if (p != MAP_FAILED) {
        m->map = static_cast<const uint8_t*>(p);
        m->bytes = size_t(now.st_size);
        m->dev = now.st_dev;
        m->ino = now.st_ino;
      }
    }
    close(fd);
    if (!m->map) return nullptr;
    if (kept_.size() >= kKept && kept_.find(path) == kept_.end()) {
      auto oldest = kept_.begin();
      for (auto k = kept_.begin(); k != kept_.end(); ++k)
        if (k->second.used < oldest->second.used) oldest = k;
      kept_.erase(oldest);
    }
    kept_[path] = Kept{m, ++clock_};
    return m;
  }

 private:
  static constexpr size_t kKept = 64;
  struct Kept {
    std::shared_ptr<const Mapping> mapping;
    uint64_t used;
  };
  std::map<std::string, Kept> kept_;
  uint64_t clock_ = 0;
};

Mappings g_mappings;

// A day file mapped for reading; empty when missing. Samples beyond the last whole one (a
// write in progress) are not seen.
class DayFile {
 public:
  DayFile(const std::string& path, size_t sampleSize) : size_(sampleSize) {
    mapping_ = g_mappings.Get(path);
    if (mapping_ && mapping_->bytes >= size_) {
      map_ = mapping_->map;
      count_ = mapping_->bytes / size_;
    }
  }
  DayFile(const DayFile&) = delete;
  DayFile& operator=(const DayFile&) = delete;
  size_t count() const { return count_; }
  const uint8_t* at(size_t i) const { return map_ + i * size_; }
  double time(size_t i) const { return histfile::SampleTime(at(i)); }
  // First sample with time >= t (or > t when after).
  size_t Lower(double t, bool after = false) const {
    size_t lo = 0, hi = count_;
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (after ? time(mid) <= t : time(mid) < t) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

 private:
  size_t size_;
  std::shared_ptr<const Mapping> mapping_;
  const uint8_t* map_ = nullptr;
  size_t count_ = 0;
};

// The day directories under the history directory, oldest first. The list is read again only
// when the directory has changed: a day directory made or removed changes its link count and
// its modification time. A change within the clock tick of the time stamp last seen could
// leave it as it was: the list is kept only once the directory had been unchanged for two
// seconds when it was read. A history directory not made yet holds no days; one that is there
// but cannot be listed gives nullptr: its days are not known, which is not "none".
const std::vector<std::string>* Days(const std::string& root) {
  static std::vector<std::string> days;
  static struct stat seen{};
  static time_t listedAt = 0;
  static bool listed = false;
  const time_t now = time(nullptr);
  struct stat st{};
  if (stat(root.c_str(), &st) != 0) {
    days.clear();
    listed = false;
    return errno == ENOENT ? &days : nullptr;
  }
  if (listed && st.st_dev == seen.st_dev && st.st_ino == seen.st_ino &&
      st.st_nlink == seen.st_nlink && st.st_mtim.tv_sec == seen.st_mtim.tv_sec &&
      st.st_mtim.tv_nsec == seen.st_mtim.tv_nsec && seen.st_mtim.tv_sec + 2 <= listedAt)
    return &days;
  days.clear();
  listed = false;
  DIR* d = opendir(root.c_str());
  if (!d) return nullptr;
  while (dirent* e = readdir(d))
    if (histfile::IsDayName(e->d_name)) days.push_back(e->d_name);
  closedir(d);
  std::sort(days.begin(), days.end(), [](const std::string& a, const std::string& b) {
    return histfile::DayKey(a) < histfile::DayKey(b);
  });
  seen = st;
  listedAt = now;
  listed = true;
  return &days;
}

struct Reader {
  std::string root;
  uint16_t index;
  uint16_t type;
  size_t stored;      // bytes of a stored sample
  size_t out;         // bytes of an answered sample
  uint8_t* samples;   // where answered samples go
  int max;
  int n = 0;

  std::string Path(const std::string& day) const {
    return root + "/" + day + "/" + histfile::FileName(index, type);
  }
  // Appends one answered sample: the head rebuilt from index, type and the stored bytes.
  void Emit(const uint8_t* s, const double* time = nullptr) {
    uint8_t* o = samples + size_t(n) * out;
    std::memcpy(o, &index, 2);
    std::memcpy(o + 2, &type, 2);
    std::memcpy(o + 4, s, histfile::kStoredHead);
    if (time) std::memcpy(o + 4, time, 8);
    if (out > histfile::kHeadSize) {
      size_t text = std::min(stored - histfile::kStoredHead, out - histfile::kHeadSize);
      std::memcpy(o + histfile::kHeadSize, s + histfile::kStoredHead, text);
      std::memset(o + histfile::kHeadSize + text, 0, out - histfile::kHeadSize - text);
    }
    ++n;
  }
};

// The samples as stored from start to end. Returns true when more follow; *next and *skip then
// tell where the next answer starts.
bool ReadStored(Reader& r, const std::vector<std::string>& days, double start, double end,
                int skipAtStart, double* next, int* skip) {
  int firstKey = histfile::DayKey(histfile::DayName(start));
  int lastKey = histfile::DayKey(histfile::DayName(end));
  int skipLeft = skipAtStart;
  for (const std::string& day : days) {
    int key = histfile::DayKey(day);
    if (key < firstKey || key > lastKey) continue;
    DayFile f(r.Path(day), r.stored);
    size_t i = f.Lower(start);
    const size_t stop = std::max(i, f.Lower(end, true));  // the first sample after end
    // Samples at the start that an earlier answer gave already.
    for (; skipLeft > 0 && i < stop && f.time(i) == start; ++i) --skipLeft;
    for (size_t take = std::min(stop - i, size_t(r.max - r.n)); take > 0; --take) r.Emit(f.at(i++));
    if (i < stop) {
      // Full: the next answer starts at this sample.
      double t = f.time(i);
      *next = t;
      // Samples at that same time already answered are skipped by the next answer.
      int same = 0;
      for (int k = r.n - 1; k >= 0; --k) {
        double tk = LeGetF64(r.samples + size_t(k) * r.out, 4);
        if (tk != t) break;
        ++same;
      }
      if (t == start) same += skipAtStart;
      *skip = same;
      return true;
    }
  }
  return false;
}

// The stored sample at or before t, searching back through the days; false when none.
bool LastAtOrBefore(const Reader& r, const std::vector<std::string>& days, double t,
                    std::vector<uint8_t>& sample) {
  int key = histfile::DayKey(histfile::DayName(t));
  for (auto it = days.rbegin(); it != days.rend(); ++it) {
    if (histfile::DayKey(*it) > key) continue;
    DayFile f(r.Path(*it), r.stored);
    size_t i = f.Lower(t, true);
    if (i > 0) {
      sample.assign(f.at(i - 1), f.at(i - 1) + r.stored);
      return true;
    }
  }
  return false;
}

// One sample per step from start to end, each holding the last stored value at its time.
bool ReadStepped(Reader& r, const std::vector<std::string>& days, double start, double end,
                 double step, double* next) {
  std::vector<uint8_t> held;
  bool have = LastAtOrBefore(r, days, start, held);
  // Walk the stored samples forward alongside the steps.
  int firstKey = histfile::DayKey(histfile::DayName(start));
  int lastKey = histfile::DayKey(histfile::DayName(end));
  std::vector<std::string> span;
  for (const std::string& d : days) {
    int k = histfile::DayKey(d);
    if (k >= firstKey && k <= lastKey) span.push_back(d);
  }
  size_t dayAt = 0;
  DayFile* f = nullptr;
  size_t i = 0;
  auto openDay = [&](size_t d) {
    delete f;
    f = d < span.size() ? new DayFile(r.Path(span[d]), r.stored) : nullptr;
    i = f ? f->Lower(start, true) : 0;
  };
  openDay(0);
  bool more = false;
  for (long k = 0;; ++k) {
    double t = start + double(k) * step;
    if (t > end) break;
    // Take every stored sample up to t.
    while (f) {
      if (i < f->count() && f->time(i) <= t) {
        held.assign(f->at(i), f->at(i) + r.stored);
        have = true;
        ++i;
      } else if (i >= f->count()) {
        openDay(++dayAt);
      } else {
        break;
      }
    }
    if (!have) {
      // Nothing stored up to this time: go on at the step of the first sample stored later.
      if (!f) break;
      long first = long(std::ceil((f->time(i) - start) / step));
      if (first > k) k = first - 1;
      continue;
    }
    if (r.n >= r.max) {
      *next = t;
      more = true;
      break;
    }
    r.Emit(held.data(), &t);
  }
  delete f;
  return more;
}

// Request 60 in buf; the answer is written over it. Returns the answer's length.
size_t HistoryRead(uint8_t* buf, const std::string& root) {
  double start = DbGetF64(buf, R::Start), end = DbGetF64(buf, R::End);
  double step = DbGetF64(buf, R::Step);
  int wanted = DbGetI32(buf, R::Wanted);
  int continuation = DbGetI32(buf, R::Continuation);
  Reader r;
  r.root = root;
  r.index = DbGetU16(buf, R::Index);
  r.type = uint16_t(DbGetI16(buf, R::RecordType));
  r.stored = histfile::StoredSize(r.type);
  bool text = r.type == histfile::kTextType;
  r.out = text ? R::TextSampleSize : R::SampleSize;
  int cap = text ? R::MaxTextSamples : R::MaxSamples;
  r.max = wanted > 0 && wanted < cap ? wanted : cap;
  r.samples = buf + R::Samples;

  int status = R::StatusDone;
  // Only the normal historian's history is kept here.
  bool normal = DbGetU8(buf, R::Historian) != 2;
  const std::vector<std::string>* list = nullptr;
  if (normal && r.index != 0 && start == start && end == end && start <= end &&
      !(list = Days(root))) {
    status = -1;  // the day files cannot be listed: a failed read, not an empty interval
  } else if (list) {
    const std::vector<std::string>& days = *list;
    double next = 0;
    int skip = 0;
    bool more;
    if (step > 0 && r.type == 1)
      more = ReadStepped(r, days, start, end, step, &next);
    else
      more = ReadStored(r, days, start, end, continuation > 0 ? continuation - 1 : 0, &next,
                        &skip);
    if (more) {
      status = R::StatusMore;
      DbPutF64(buf, R::Start, next);
      DbPutI32(buf, R::Continuation, skip + 1);
    } else {
      DbPutI32(buf, R::Continuation, 0);
    }
  }
  DbPutI32(buf, R::Returned, r.n);
  DbMsgSetHeaderSize(buf, R::HeaderSize);
  DbMsgSetDataLength(buf, size_t(r.n) * r.out);
  DbMsgSetStatus(buf, status);
  return R::HeaderSize + size_t(r.n) * r.out;
}

// Request 67: "DD.MM.YY;" per day, newest first.
size_t FileMenu(uint8_t* buf, const std::string& root) {
  size_t hs = DbMsgHeaderSize(buf);
  if (hs < DBMSG_HEADER_SIZE || hs > 248) hs = DBMSG_HEADER_SIZE;
  const std::vector<std::string>* list = Days(root);
  if (!list) {
    DbMsgSetHeaderSize(buf, hs);
    DbMsgSetDataLength(buf, 0);
    DbMsgSetStatus(buf, -1);
    return hs;
  }
  const std::vector<std::string>& days = *list;
  std::string menu;
  for (auto it = days.rbegin(); it != days.rend(); ++it) {
    const char* d = it->c_str();
    char item[16];
    std::snprintf(item, sizeof item, "%.2s.%.2s.%.2s;", d + 4, d + 2, d);
    menu += item;
    if (hs + menu.size() + 10 > IPC_MAX_MESSAGE) break;
  }
  std::memcpy(buf + hs, menu.data(), menu.size());
  DbMsgSetHeaderSize(buf, hs);
  DbMsgSetDataLength(buf, menu.size());
  DbMsgSetStatus(buf, 1);
  return hs + menu.size();
}

}  // namespace

int main(int, char**) {
  const char* server = std::getenv("SRVRNAME");
  if (!server || !*server) {
    std::fprintf(stderr, "Ledgerscan: SRVRNAME not set\n");
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  std::string name = std::string("MRTDBS/") + server;
  int coid = -1;
  for (int tries = 0; tries < 100 && coid < 0; ++tries) {
    coid = name_open(name.c_str(), 0);
    if (coid < 0) usleep(100 * 1000);
  }
  if (coid < 0) {
    std::fprintf(stderr, "Ledgerscan: cannot reach %s\n", name.c_str());
    return 1;
  }
  std::string root = HistDataPath();
  std::vector<uint8_t> buf(IPC_MAX_MESSAGE);
  uint8_t ready[16] = {};
  DbPutU16(ready, DBMSG_OFF_TYPE, histfile::kReaderReady);
  DbPutU16(ready, DBMSG_OFF_HEADER_SIZE, 16);
  // Idle: the first request comes as the reply to 53.
  long got = MsgSend(coid, ready, sizeof ready, buf.data(), buf.size());
  while (got >= 0) {
    size_t received = std::min(MsgSendReplyLength(), buf.size());
    size_t answer;
    int code = DbMsgCode(buf.data());
    if (code == histfile::kReadRequest && received >= R::HeaderSize) {
      answer = HistoryRead(buf.data(), root);
    } else if (code == histfile::kFileMenuRequest) {
      answer = FileMenu(buf.data(), root);
    } else {
      DbMsgSetHeaderSize(buf.data(), DBMSG_HEADER_SIZE);
      DbMsgSetDataLength(buf.data(), 0);
      DbMsgSetStatus(buf.data(), -1);
      answer = DBMSG_HEADER_SIZE;
    }
    // The answer goes with the next 53 queued behind it: the server takes the 53 as soon as it
    // has passed the answer on, so the client's next request always finds the reader ready (a
    // 53 sent after the 4-byte acknowledgement races that request, which is then answered busy
    // and waits 100 ms). The next request comes as the reply to that 53.
    uint8_t ack[4];
    got = MsgSendThen(coid, buf.data(), answer, ack, sizeof ack, ready, sizeof ready, buf.data(),
                      buf.size(), nullptr);
  }
  name_close(coid);
  return 0;
}
