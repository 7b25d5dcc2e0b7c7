// Chimed's configuration, the alarm states, the sound list and the main loop.
#include "server/Chimed/chimed.h"

#include <fcntl.h>
#include <mqueue.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <memory>

#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/sound/sound.h"
#include "client/RecordHeader.h"
#include "server/Zarn/alarms.h"

namespace {

constexpr int kOwnPriority = 12;
constexpr int kPauseMs = 200;
constexpr int kMsgNoServer = 8000;
constexpr int kMaxReopens = 5;  // a device that takes nothing this often in a row is given up

bool FileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SoundFile(const std::string& dir, int number, const std::string& ext) {
  return dir + "/" + std::to_string(number) + "." + ext;
}

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

void Pause() { usleep(kPauseMs * 1000); }

// One record that sounded.
struct SoundEntry {
  int kind = 0;          // i32 at 0 of its last message
  int code = 0;
  int recordType = 0;
  int index = 0;
  int level = 0;
  int mode = kChimedModeRepeat;
  int plays = 0;
  int intervalMs = 0;
  std::string dir, ext;
  int played = 0;
  double lastPlay = 0;   // ms of the real-time clock
};

// ---- Reading the queue ---------------------------------------------------------------------

class SoundQueue {
 public:
  explicit SoundQueue(std::string name) : name_(std::move(name)) {}
  ~SoundQueue() { Close(); }
  // One waiting message; false when none waits (or the queue cannot be read now).
  bool Read(SoundMessage* msg) {
    if (q_ == mqd_t(-1)) {
      q_ = mq_open(name_.c_str(), O_RDWR | O_NONBLOCK);
      if (q_ == mqd_t(-1)) {
        std::printf("*mqdes = -1 queue_name=%s\n", name_.c_str());
        std::fflush(stdout);
        return false;
      }
      mq_attr attr{};
      if (mq_getattr(q_, &attr) != 0 || attr.mq_msgsize < long(sizeof(SoundMessage))) {
        Close();
        return false;
      }
      buf_.assign(size_t(attr.mq_msgsize), 0);
    }
    ssize_t n = mq_receive(q_, reinterpret_cast<char*>(buf_.data()), buf_.size(), nullptr);
    if (n < 0) {
      if (errno != EAGAIN) Close();  // opened again next round
      return false;
    }
    if (size_t(n) < sizeof(SoundMessage)) return false;
    std::memcpy(msg, buf_.data(), sizeof *msg);
    return true;
  }

 private:
  void Close() {
    if (q_ != mqd_t(-1)) mq_close(q_);
    q_ = mqd_t(-1);
  }
  std::string name_;
  mqd_t q_ = mqd_t(-1);
  std::vector<uint8_t> buf_;
};

// ---- Playing -------------------------------------------------------------------------------

// Plays one file whole; blocks until the sound is over. False when nothing was played. A
// channel that fails for good ends the program, as nothing could be played any more.
bool PlayFile(SoundSink& sink, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  if (GChimedMonitor) std::printf("file1 = %p\n", static_cast<void*>(f));
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  bool tooLarge = false;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    if (bytes.size() + n > kWaveMaxFileSize) {
      tooLarge = true;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  std::fclose(f);
  WaveSound sound;
  WaveError error = tooLarge ? WaveError::kUnreadable : WaveParse(bytes.data(), bytes.size(), &sound);
  if (error != WaveError::kNone) {
    std::printf("%s: %s\n", path.c_str(), WaveErrorText(error));
    std::fflush(stdout);
    return false;
  }
  // A sound without one whole frame (a sample for every channel) has nothing to play: it is
  // no sound played, so that a repeating alarm pauses between its tries instead of spinning.
  size_t frame = sound.format.blockAlign
                     ? sound.format.blockAlign
                     : size_t(sound.format.channels) * ((sound.format.bitsPerSample + 7u) / 8u);
  if (frame == 0) frame = 1;
  if (sound.dataLength < frame) {
    std::printf("%s: no whole sample frame to play (%zu bytes)\n", path.c_str(), sound.dataLength);
    std::fflush(stdout);
    return false;
  }
  auto open = [&]() {
    if (!sink.Open(sound.format, path.c_str())) {
      std::printf("%s\n", sink.Error());
      return false;
    }
    // What the channel was set up with: for whoever watches the program (-m), not for the log
    // every sound.
    const SoundSetup& s = sink.Setup();
    if (GChimedMonitor)
      std::printf("Format %s\nFrag Size %d\nTotal Frags %d\nRate %d\nVoices %d\n", s.formatName,
                  s.fragmentSize, s.fragments, s.rate, s.voices);
    return true;
  };
  bool played = false;
  if (open()) {
    size_t done = 0;
    size_t fragment = size_t(sink.Setup().fragmentSize > 0 ? sink.Setup().fragmentSize : 4096);
    int reopens = 0;
    while (done < sound.dataLength) {
      size_t part = std::min(fragment, sound.dataLength - done);
      long w = sink.Write(bytes.data() + sound.dataOffset + done, part);
      if (w == kSoundTimedOut) {
        // The device took nothing for 2 seconds: set it up again and go on where it stopped.
        sink.Close();
        if (++reopens > kMaxReopens || !open()) break;
        continue;
      }
      if (w == kSoundFailed) {
        std::printf("underrun: playback channel prepare error (%s)\n", sink.Error());
        std::fflush(stdout);
        std::exit(1);
      }
      reopens = 0;
      done += part;
    }
    sink.Close();
    played = done >= frame;
  }
  std::fflush(stdout);
  return played;
}

// ---- The program's state -------------------------------------------------------------------

class Chimed {
 public:
  Chimed(std::string soundDir, std::vector<SoundConfigEntry> config,
         std::unique_ptr<SoundSink> sink)
      : soundDir_(std::move(soundDir)), config_(std::move(config)), sink_(std::move(sink)) {}

  // One round of the main loop.
  void Round(SoundQueue& queue) {
    SoundMessage msg{};
    SoundEntry* entry = nullptr;
    std::string file;
    if (queue.Read(&msg)) {
      int type = msg.recordType;
      if (type != RecType::Numeric && type != RecType::Logical) return Pause();
      if (!ReadRecord(type, msg.recordIndex)) return Pause();
      int state = AlarmSoundState(type, record_.data(), record_.size());
      if (state < 0) {
        if (type == RecType::Numeric) Pause();
        return;
      }
      // A new alarm of a record restarts its count; its code, level and sound are taken from
      // this alarm, not kept from an earlier one (the record may have been given another code,
      // or its index another record).
      entry = Add(msg, state);
      if (!entry) return Pause();
      file = SoundFile(entry->dir, entry->code + state, entry->ext);
      if (!FileExists(file)) return;
    } else {
      entry = Unfinished(&file);
      if (!entry) return Pause();
    }
    if (entry->kind == 1 && entry->code >= kSoundCodeFirst && entry->code <= kSoundCodeLast) {
      bool played = PlayFile(*sink_, file);
      entry->lastPlay = NowMs();
      // A sound that cannot be played must not turn a repeating alarm into a busy loop.
      if (!played) Pause();
    }
  }

 private:
  bool ReadRecord(int type, int index) {
    int size = type == RecType::Numeric ? kChimedNumericReadSize : kChimedLogicalReadSize;
    record_.assign(size_t(size), 0);
    uint16_t idx = uint16_t(index);
    return DbQuery(7, nullptr, type, nullptr, &idx, nullptr, size, record_.data()) == 1;
  }

  SoundEntry* Find(int type, int index) {
    for (SoundEntry& e : list_)
      if (e.recordType == type && e.index == index) return &e;
    return nullptr;
  }

  // The entry of the record of msg, made anew: placed after the entries of a higher level and,
  // unless it keeps its level, of the same level (one that keeps its level keeps its place);
  // null, the record's old entry gone, when no sound file belongs to it.
  SoundEntry* Add(const SoundMessage& msg, int state) {
    SoundEntry e;
    e.kind = msg.one;
    e.code = msg.alarmCode;
    e.recordType = msg.recordType;
    e.index = msg.recordIndex;
    e.level = msg.level;
    bool ok = true;
    const SoundConfigEntry* c = nullptr;
    for (const SoundConfigEntry& k : config_)
      if (k.code == msg.alarmCode) {
        c = &k;
        break;
      }
    if (c) {
      e.mode = c->mode;
      e.plays = c->plays;
      e.intervalMs = c->intervalMs;
      e.dir = c->dir;
      e.ext = c->ext;
    } else {
      e.mode = kChimedModeRepeat;
      e.dir = soundDir_;
      if (FileExists(SoundFile(soundDir_, e.code + state, "voc")))
        e.ext = "voc";
      else if (FileExists(SoundFile(soundDir_, e.code + state, "wav")))
        e.ext = "wav";
      else
        ok = false;
    }
    e.lastPlay = NowMs();
    if (ok) {
      if (SoundEntry* old = Find(e.recordType, e.index); old && old->level == e.level) {
        *old = e;
        return old;
      }
    }
    list_.remove_if([&](const SoundEntry& o) {
      return o.recordType == e.recordType && o.index == e.index;
    });
    if (!ok) return nullptr;
    auto at = list_.begin();
    while (at != list_.end() && at->level >= e.level) ++at;
    return &*list_.insert(at, e);
  }

  // The first entry, highest level first, whose alarm still wants its sound.
  SoundEntry* Unfinished(std::string* file) {
    double now = NowMs();
    for (SoundEntry& e : list_) {
      if (!ReadRecord(e.recordType, e.index)) continue;
      RecordData r(record_.data(), record_.size());
      int code = r.Get<uint16_t>(RecHead::AlarmCode);
      if (code < kSoundCodeFirst || code > kSoundCodeLast) continue;
      bool due = false;
      if (e.mode == kChimedModeRepeat)
        due = (r.Flags() & RecordFlag::AlarmUnacknowledged) != 0;
      else if (e.mode == kChimedModeCount)
        due = e.played + 1 < e.plays && now - e.lastPlay >= e.intervalMs;
      if (!due) continue;
      int state = AlarmSoundState(e.recordType, record_.data(), record_.size());
      if (state < 0) continue;
      *file = SoundFile(e.dir, e.code + state, e.ext);
      if (!FileExists(*file)) continue;  // no sound for its present state
      if (e.mode == kChimedModeCount) e.played++;
      return &e;
    }
    return nullptr;
  }

  std::string soundDir_;
  std::vector<SoundConfigEntry> config_;
  std::unique_ptr<SoundSink> sink_;
  std::list<SoundEntry> list_;  // entries keep their place; never removed
  std::vector<uint8_t> record_;
};

void LogNoServer() {
  const char* text = GetMsg(kMsgNoServer, nullptr);
  if (!text || !*text || !std::strncmp(text, "M.E.", 4) || !std::strncmp(text, "MNI:", 4))
    text = "Unable to attach to the database server";
  FaultLog(kChimedName, text);
}

}  // namespace

std::string ChimedSoundDir() {
  if (const char* dir = std::getenv("DOVREL_SOUND_DIR"); dir && *dir) return dir;
  const char* login = getlogin();
  if (login && *login && !std::strchr(login, '/')) return std::string("/home/") + login + "/sounds";
  return "/usr/Dovrel/sounds";
}

std::vector<SoundConfigEntry> ReadSoundConfig(const std::string& soundDir, bool* opened) {
  std::vector<SoundConfigEntry> out;
  std::string path = soundDir + "/" + kChimedConfigFile;
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (opened) *opened = f != nullptr;
  if (!f) return out;
  char line[kChimedConfigLineMax + 1];
  while (std::fgets(line, sizeof line, f)) {
    size_t len = std::strlen(line);
    // The rest of a longer line is dropped, not read as a line of its own.
    if (len == sizeof line - 1 && line[len - 1] != '\n') {
      int c;
      while ((c = std::fgetc(f)) != EOF && c != '\n') {
      }
    }
    if (line[0] == '#') continue;
    long numbers[5];
    int count = 0;
    const char* p = line;
    while (count < 5) {
      char* end = nullptr;
      errno = 0;
      long v = std::strtol(p, &end, 10);
      if (end == p || errno == ERANGE) break;
      numbers[count++] = v;
      p = end;
    }
    if (count < 2) continue;  // also the empty lines
    SoundConfigEntry e;
    e.code = int(numbers[0]);
    e.mode = int(numbers[1]);
    if (e.mode == kChimedModeRepeat) {
      if (count != 2) continue;
    } else if (e.mode == kChimedModeCount) {
      if (count != 4 || numbers[2] < 0 || numbers[3] < 0) continue;
      e.plays = int(numbers[2]);
      e.intervalMs = int(numbers[3]);
    } else {
      continue;
    }
    e.dir = soundDir;
    if (FileExists(SoundFile(soundDir, e.code, "voc")))
      e.ext = "voc";
    else if (FileExists(SoundFile(soundDir, e.code, "wav")))
      e.ext = "wav";
    else
      continue;
    out.push_back(e);
  }
  std::fclose(f);
  return out;
}

int AlarmSoundState(int recordType, const uint8_t* record, size_t size) {
  RecordData r(const_cast<uint8_t*>(record), size);
  if (!r.HasFullHead()) return -1;
  if (recordType == RecType::Numeric) {
    static constexpr uint32_t kOrder[] = {RecordFlag::OutOfRange, RecordFlag::HighHigh,
                                          RecordFlag::LowLow,     RecordFlag::High,
                                          RecordFlag::Low,        RecordFlag::RateRising,
                                          RecordFlag::RateFalling, 0x80000000u};
    uint32_t flags = r.Flags();
    for (int state = 0; state < 8; ++state)
      if (flags & kOrder[state]) return state;
    return -1;
  }
  if (recordType == RecType::Logical) {
    int current = r.Get<uint8_t>(RecHead::State);
    if (current > 15) return -1;
    int bit = 1 << current;
    uint16_t mask = r.Get<uint16_t>(LogicalRec::AlarmStateMask);
    return (mask & bit) ? bit : -1;
  }
  return -1;
}

int GChimedMonitor = 0;

int ChimedMain(int argc, char** argv) {
  GszAppName = kChimedName;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-m") == 0) GChimedMonitor = 1;
  const char* server = std::getenv("SRVRNAME");
  if (!server || !*server) return -2;
  if (!DefaultServerAttach(64000)) {
    std::printf("Unable to attach to server %s\n", server);
    std::fflush(stdout);
    LogNoServer();
    return -1;
  }
  // On the standby node Chimed waits here: only the active server posts sounds. It is this
  // node's server that is asked: while it is down its partner on the other node is active.
  OwnServerAttach(64000);
  for (int state; (state = CheckServerActive(server, _GnServerPid)) != 1;) {
    sleep(1);
    // A request that failed has dropped the connection, and a server that restarted is not
    // reached through the old one: the server is looked up afresh.
    if (state < 0) OwnServerAttach(64000);
  }

  std::string dir = ChimedSoundDir();
  bool opened = false;
  std::vector<SoundConfigEntry> config = ReadSoundConfig(dir, &opened);
  if (!opened) {
    std::printf("\n\rCouldn't open file %s/%s\n\r", dir.c_str(), kChimedConfigFile);
    std::fflush(stdout);
  }
  sched_param p{};
  p.sched_priority = kOwnPriority;
  sched_setscheduler(0, SCHED_RR, &p);  // refused without privileges: normal priority then

  const char* queueName = std::getenv("DOVREL_SOUND_QUEUE");
  SoundQueue queue(queueName && *queueName ? queueName : kChimedQueueName);
  Chimed chimed(dir, std::move(config), std::unique_ptr<SoundSink>(SoundOpenPreferred()));
  for (;;) chimed.Round(queue);
}
