// Historian writer Ledgerline. Registers the normal historian queue "MVRHDQ" and the direct
// name "MVRHST/<server>", answers every message at once (the server's loop waits meanwhile),
// and stores every entry it takes in the history files of its record and day (histfile.h).
//
// The receiving loop only queues; a writer thread moves the queue to the files. The queue
// holds "-l n" entries (default 5000): only when it really is full does an entry get the
// answer 0 ("queue full"). On SIGTERM the queue is written out before the end.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/paths.h"
#include "outside/Ledgerline/histfile.h"
#include "platform/files/files.h"
#include "platform/ipc/ipc.h"
#include "platform/proc/proc.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void OnTerm(int) { g_stop = 1; }

constexpr size_t kQueueEntrySize = 40;      // HistQueueEntry
constexpr size_t kDirectMessageSize = 356;  // HistDirectMessage
constexpr size_t kDirectHead = 16, kDirectText = 52;

struct Entry {
  uint8_t head[histfile::kHeadSize];
  uint8_t text[histfile::kTextSize];  // text records only
};

// ---- The queue between the receiving loop and the writer ----

class Queue {
 public:
  explicit Queue(size_t capacity) : capacity_(capacity) {}
  bool Push(const Entry& e) {
    std::lock_guard<std::mutex> lock(mu_);
    if (items_.size() >= capacity_) return false;
    items_.push_back(e);
    if (items_.size() == 1) cv_.notify_one();  // the writer waits only on an empty queue
    return true;
  }
  // Waits for entries (or the end) and takes them all; false once ended and empty.
  bool Take(std::vector<Entry>& out, bool hold) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(500),
                 [&] { return (!items_.empty() && !hold) || ended_; });
    if (!hold || ended_) out.swap(items_);
    return !(ended_ && out.empty());
  }
  void End() {
    std::lock_guard<std::mutex> lock(mu_);
    ended_ = true;
    cv_.notify_one();
  }

 private:
  size_t capacity_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Entry> items_;
  bool ended_ = false;
};

// ---- History files ----

bool MakeDir(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }


struct OpenFile {
  int fd = -1;
  size_t size = 0;      // bytes of a stored sample
  uint64_t count = 0;   // whole samples in the file
  double last = 0;      // time of the last sample
  bool dirty = false;
  // Back-filled samples (older than the file's last one) in the order they came, not yet in
  // the file: they go to their places in time together, in one rewrite of the file.
  std::vector<uint8_t> pending;
};

// A file's back-filled samples are merged into it at the latest when this many wait, else at
// the next sync (about once a second): a back-fill of an hour of 1-second samples then costs
// a few rewrites of the file, not one synced rewrite per sample.
constexpr size_t kMergeAt = 4096;

class Store {
 public:
  explicit Store(std::string root) : root_(std::move(root)) {}
  ~Store() { CloseAll(true); }

  void Put(const Entry& e) {
    uint16_t index = LeGetU16(e.head, 0), type = LeGetU16(e.head, 2);
    double t = histfile::SampleTime(e.head + 4);
    if (!(t == t)) return;  // a time stamp that is not a number has no day
    uint8_t sample[histfile::kTextSampleSize];
    size_t size = histfile::StoredSize(type);
    std::memcpy(sample, e.head + 4, histfile::kStoredHead);
    if (type == histfile::kTextType) std::memcpy(sample + histfile::kStoredHead, e.text, histfile::kTextSize);
    std::string day = histfile::DayName(t);
    std::string dir = root_ + "/" + day;
    std::string path = dir + "/" + histfile::FileName(index, type);
    OpenFile* f = Open(dir, path, size);
    if (!f) {
      std::fprintf(stderr, "Ledgerline: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      return;
    }
    if (f->count == 0 || t >= f->last) {
      if (PWriteAll(f->fd, sample, size, off_t(f->count * size))) {
        ++f->count;
        f->last = t;
        f->dirty = true;
      }
      return;
    }
    f->pending.insert(f->pending.end(), sample, sample + size);
    if (f->pending.size() / size >= kMergeAt) Merge(path, *f);
  }

  // Back-filled samples into their files, then the files' appends to the disk.
  void Sync() {
    for (auto it = files_.begin(); it != files_.end();) {
      auto here = it++;  // a file that cannot be opened again after its merge leaves the map
      if (!here->second.pending.empty()) Merge(here->first, here->second);
    }
    for (auto& [path, f] : files_)
      if (f.dirty) {
        fdatasync(f.fd);
        f.dirty = false;
      }
  }
  // Closes the files; one whose back-filled samples could not be written stays open with them
  // for the next sync, unless the writer ends, which then tells what was lost.
  void CloseAll(bool ending = false) {
    Sync();
    for (auto it = files_.begin(); it != files_.end();) {
      OpenFile& f = it->second;
      if (!f.pending.empty() && !ending) {
        ++it;
        continue;
      }
      if (!f.pending.empty())
        std::fprintf(stderr, "Ledgerline: %zu back-filled samples not written to %s\n",
                     f.pending.size() / f.size, it->first.c_str());
      close(f.fd);
      it = files_.erase(it);
    }
  }

 private:
  OpenFile* Open(const std::string& dir, const std::string& path, size_t size) {
    auto it = files_.find(path);
    if (it != files_.end()) return &it->second;
    if (files_.size() >= 256) CloseAll();  // bounded number of open files
    if (!MakeDir(root_) || !MakeDir(dir)) return nullptr;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    struct stat st{};
    fstat(fd, &st);
    OpenFile f;
    f.fd = fd;
    f.size = size;
    f.count = uint64_t(st.st_size) / size;
    // A sample cut short by a crash is dropped, so that every later one stays aligned.
    if (off_t(f.count * size) != st.st_size && ftruncate(fd, off_t(f.count * size)) != 0) {
      close(fd);
      return nullptr;
    }
    if (f.count) {
      uint8_t t[8];
      if (pread(fd, t, 8, off_t((f.count - 1) * size)) == 8) f.last = histfile::SampleTime(t);
    }
    return &files_.emplace(path, f).first->second;
  }

  // The back-filled samples go to their places in time, each after every sample at or before
  // its time and those of the same time in the order they came: the file is rewritten once
  // through a temporary file and a rename, so that a crash leaves the file either as it was or
  // with all of them. Samples that cannot be written stay waiting for the next sync.
  void Merge(const std::string& path, OpenFile& f) {
    const size_t size = f.size, n = f.pending.size() / size;
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    auto time = [&](uint32_t i) { return histfile::SampleTime(f.pending.data() + size_t(i) * size); };
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return time(a) < time(b); });
    std::vector<uint8_t> old(f.count * size);
    if (!old.empty() && pread(f.fd, old.data(), old.size(), 0) != ssize_t(old.size())) {
      std::fprintf(stderr, "Ledgerline: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
      return;
    }
    std::vector<uint8_t> all;
    all.reserve(old.size() + f.pending.size());
    size_t at = 0;
    for (uint32_t i : order) {
      const double t = time(i);
      size_t upto = at;
      while (upto < f.count && histfile::SampleTime(old.data() + upto * size) <= t) ++upto;
      all.insert(all.end(), old.begin() + long(at * size), old.begin() + long(upto * size));
      at = upto;
      const uint8_t* s = f.pending.data() + size_t(i) * size;
      all.insert(all.end(), s, s + size);
    }
    all.insert(all.end(), old.begin() + long(at * size), old.end());
    if (WriteFileAtomic(path.c_str(), all.data(), all.size(), 0644) != 0) {
      std::fprintf(stderr, "Ledgerline: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      return;
    }
    f.count += n;
    f.dirty = false;  // the new file is on the disk whole
    f.pending.clear();
    f.pending.shrink_to_fit();
    // The open descriptor still reads the replaced file: take the new one.
    close(f.fd);
    f.fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (f.fd < 0) files_.erase(path);  // opened afresh by the next sample
  }

  std::string root_;
  std::map<std::string, OpenFile> files_;
};

void WriterThread(Queue& q, Store& store, bool hold) {
  std::vector<Entry> batch;
  auto lastSync = std::chrono::steady_clock::now();
  for (;;) {
    batch.clear();
    if (!q.Take(batch, hold)) break;
    for (const Entry& e : batch) store.Put(e);
    // Let entries gather for a moment: the receiving loop, which the server waits on, then
    // seldom has to wake this thread.
    if (!batch.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto now = std::chrono::steady_clock::now();
    if (now - lastSync > std::chrono::seconds(1)) {
      store.Sync();
      lastSync = now;
    }
  }
  store.CloseAll(true);
}

// ---- Receiving ----

struct State {
  Queue* queue;
  bool suspended = false;
};

void Serve(int chid, bool isQueue, State& st) {
  uint8_t buf[512];
  _msg_info info{};
  int rcvid = MsgReceiveTimeout(chid, buf, sizeof buf, &info, 0);
  if (rcvid < 0) return;
  if (rcvid == 0) {
    _pulse p;
    std::memcpy(&p, buf, sizeof p);
    if (p.code == _PULSE_CODE_DISCONNECT) ConnectDetach(p.scoid);
    return;
  }
  size_t len = std::min<size_t>(size_t(info.msglen), sizeof buf);
  int32_t answer = 1;
  if (isQueue) {
    if (len >= kQueueEntrySize && !st.suspended) {
      Entry e{};
      std::memcpy(e.head, buf, histfile::kHeadSize);
      if (!st.queue->Push(e)) answer = 0;  // queue full
    }
  } else if (len >= 1) {
    char kind = char(buf[0]);
    if (kind == '?') st.suspended = true;
    else if (kind == '@') st.suspended = false;
    else if (kind == 'E' && len >= kDirectMessageSize && !st.suspended) {
      Entry e{};
      std::memcpy(e.head, buf + kDirectHead, histfile::kHeadSize);
      std::memcpy(e.text, buf + kDirectText, histfile::kTextSize);
      e.text[histfile::kTextSize - 1] = 0;
      if (!st.queue->Push(e)) answer = 0;
    }
  }
  MsgReply(rcvid, 0, &answer, sizeof answer);
}

}  // namespace

int main(int argc, char** argv) {
  // The server that started us; we end with it. Taken first thing: a server that ends while
  // we are still starting must not leave us running for good.
  const pid_t parent = proc_starter();
  long capacity = 5000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-l") == 0) capacity = std::atol(argv[i + 1]);
  if (capacity < 1) capacity = 1;
  const char* server = std::getenv("SRVRNAME");
  if (!server || !*server) {
    std::fprintf(stderr, "Ledgerline: SRVRNAME not set\n");
    return 1;
  }
  struct sigaction sa{};
  sa.sa_handler = OnTerm;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  // The direct name first: whoever sees the queue's name finds the writer ready for both.
  std::string direct = std::string("MVRHST/") + server;
  name_attach_t* hst = name_attach(nullptr, direct.c_str(), 0);
  name_attach_t* hdq = hst ? name_attach(nullptr, "MVRHDQ", 0) : nullptr;
  if (!hdq || !hst) {
    std::fprintf(stderr, "Ledgerline: unable to attach name %s\n", hst ? "MVRHDQ" : direct.c_str());
    return 1;
  }
  // LEDGERLINE_HOLD stands for a stalled disk: nothing leaves the queue until the end.
  const char* holdEnv = std::getenv("LEDGERLINE_HOLD");
  bool hold = holdEnv && *holdEnv && std::strcmp(holdEnv, "0") != 0;
  Queue queue{size_t(capacity)};
  Store store(HistDataPath());
  std::thread writer(WriterThread, std::ref(queue), std::ref(store), hold);
  State st{&queue};
  while (!g_stop && getppid() == parent) {
    pollfd fds[2] = {{ChannelFd(hdq->chid), POLLIN, 0}, {ChannelFd(hst->chid), POLLIN, 0}};
    int n = poll(fds, 2, 500);
    if (n <= 0) continue;
    if (fds[0].revents) Serve(hdq->chid, true, st);
    if (fds[1].revents) Serve(hst->chid, false, st);
  }
  name_detach(hdq, 0);
  name_detach(hst, 0);
  queue.End();
  writer.join();
  return 0;
}
