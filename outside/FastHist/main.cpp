// Stand-in for the high-speed historian FastHist. It starts FastQueue with its own process and
// channel ("-p <pid> -s <chid> -n <queue name>"), and on each pulse of code 127 takes the
// waiting entries with the 40-byte dequeue exchange and appends each to its history file as a
// text line "<index> <type> <time stamp> <value>". Its channel is registered as "FastHist", so
// tests can hold the draining, take entries themselves and count the pulses (fasthist.h).
//
// Options: -n queue name (default "MVRHSQ"), -q FastQueue program (default: beside this
// program), -o history file (default <CONFPATH>/History/FastHist.txt), -H start held.
// Ends when FastQueue ends (with its status), and stops FastQueue on SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/ByteOrder.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "outside/FastHist/fasthist.h"
#include "platform/ipc/ipc.h"
#include "platform/proc/proc.h"

namespace {

constexpr size_t kEntry = 40;
constexpr size_t kLeftOffset = 36;
constexpr int kPulseCode = 127;

volatile sig_atomic_t g_stop = 0;
void OnTerm(int) { g_stop = 1; }

double Monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Stand {
  std::string queueName = "MVRHSQ";
  std::string output;
  bool held = false;
  int queueCoid = -1;
  int pulses = 0;
  int taken = 0;
  std::vector<double> pulseTimes;

  // One dequeue exchange; false when FastQueue cannot be reached.
  bool DequeueOne(uint8_t reply[kEntry]) {
    if (queueCoid < 0) queueCoid = name_open(queueName.c_str(), 0);
    if (queueCoid < 0) return false;
    uint8_t request[kEntry] = {};
    if (MsgSend(queueCoid, request, sizeof request, reply, kEntry) < 0) {
      name_close(queueCoid);
      queueCoid = -1;
      return false;
    }
    return true;
  }
  static bool IsEntry(const uint8_t* e) { return LeGetI16(e, 0) != 0 && LeGetF64(e, 4) != 0.0; }
  static int32_t Left(const uint8_t* e) { return LeGetI32(e, kLeftOffset); }
  void Store(const uint8_t* e) {
    uint16_t index = LeGetU16(e, 0), type = LeGetU16(e, 2);
    double stamp = LeGetF64(e, 4), value = LeGetF64(e, 12);
    if (FILE* f = std::fopen(output.c_str(), "a")) {
      std::fprintf(f, "%u %u %.3f %.17g\n", index, type, stamp, value);
      std::fclose(f);
    }
  }
  // Takes up to max entries; each reply is added to out when given, every entry is stored.
  int Take(int max, std::vector<uint8_t>* out) {
    int n = 0;
    uint8_t reply[kEntry];
    while (n < max && DequeueOne(reply)) {
      if (out) out->insert(out->end(), reply, reply + kEntry);
      ++n;
      if (IsEntry(reply)) {
        Store(reply);
        ++taken;
      }
      if (Left(reply) <= 0) break;
    }
    return n;
  }
  void Drain() { Take(1 << 30, nullptr); }
};

void Answer(Stand& s, int rcvid, const uint8_t* msg, size_t len) {
  int32_t command = 0, argument = 0;
  if (len >= 8) {
    std::memcpy(&command, msg, 4);
    std::memcpy(&argument, msg + 4, 4);
  }
  std::vector<uint8_t> reply(4, 0);
  switch (command) {
    case kFastHistTake: {
      int max = argument < 0 ? 0 : argument > kFastHistTakeMax ? kFastHistTakeMax : argument;
      std::vector<uint8_t> entries;
      int32_t n = s.Take(max, &entries);
      std::memcpy(reply.data(), &n, 4);
      reply.insert(reply.end(), entries.begin(), entries.end());
      break;
    }
    case kFastHistHold:
      s.held = argument != 0;
      if (!s.held) s.Drain();
      break;
    case kFastHistPulses: {
      int32_t head[3] = {s.pulses, s.taken, int32_t(s.pulseTimes.size())};
      reply.assign(reinterpret_cast<uint8_t*>(head), reinterpret_cast<uint8_t*>(head) + 12);
      for (double t : s.pulseTimes) {
        uint8_t b[8];
        std::memcpy(b, &t, 8);
        reply.insert(reply.end(), b, b + 8);
      }
      break;
    }
    default:
      MsgError(rcvid, ENOSYS);
      return;
  }
  MsgReply(rcvid, 0, reply.data(), reply.size());
}

}  // namespace

int main(int argc, char** argv) {
  Stand s;
  std::string program;
  int opt;
  while ((opt = getopt(argc, argv, "n:q:o:H")) != -1) {
    switch (opt) {
      case 'n': s.queueName = optarg; break;
      case 'q': program = optarg; break;
      case 'o': s.output = optarg; break;
      case 'H': s.held = true; break;
      default:
        std::fprintf(stderr, "usage: %s [-n queue] [-q FastQueue] [-o file] [-H]\n", argv[0]);
        return 2;
    }
  }
  if (program.empty()) {
    std::string self = argv[0];
    size_t slash = self.rfind('/');
    program = slash == std::string::npos ? "FastQueue" : self.substr(0, slash + 1) + "FastQueue";
  }
  if (s.output.empty()) s.output = std::string(HistDataPath()) + "/FastHist.txt";

  name_attach_t* attach = name_attach(nullptr, kFastHistControlName, 0);
  if (!attach) {
    std::fprintf(stderr, "FastHist: cannot register %s: %s\n", kFastHistControlName,
                 std::strerror(errno));
    return 1;
  }
  struct sigaction sa{};
  sa.sa_handler = OnTerm;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  std::string pid = std::to_string(getpid()), chid = std::to_string(attach->chid);
  std::vector<char*> args = {const_cast<char*>("FastQueue"), const_cast<char*>("-w"),
                             const_cast<char*>("0"), const_cast<char*>("-p"), pid.data(),
                             const_cast<char*>("-s"), chid.data(), const_cast<char*>("-n"),
                             s.queueName.data(), nullptr};
  pid_t child = spawnvp(P_NOWAIT, program.c_str(), args.data());
  if (child <= 0) {
    std::fprintf(stderr, "FastHist: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
  }

  std::vector<uint8_t> msg(64);
  while (!g_stop) {
    _msg_info info{};
    int rcvid = MsgReceiveTimeout(attach->chid, msg.data(), msg.size(), &info, 500);
    if (rcvid < 0) {
      int code = 0;
      if (proc_reap(child, &code, false) == child) return code;
      continue;
    }
    if (rcvid == 0) {
      _pulse pulse;
      std::memcpy(&pulse, msg.data(), sizeof pulse);
      if (pulse.code != kPulseCode) continue;
      s.pulses++;
      if (s.pulseTimes.size() < size_t(kFastHistPulseTimes)) s.pulseTimes.push_back(Monotonic());
      if (!s.held) s.Drain();
      continue;
    }
    Answer(s, rcvid, msg.data(), size_t(info.msglen));
  }
  proc_signal(child, SIGTERM);
  proc_reap(child, nullptr, true);
  name_detach(attach, 0);
  return 0;
}
