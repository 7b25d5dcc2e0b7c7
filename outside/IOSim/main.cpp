// IOSim: a simulating I/O server. It attaches its control queue at the database server, polls
// it, carries each control out by writing the commanded value into the record (through the
// value processing, so that feedback checks see it), reports the control's end, announces one
// field bus with an update each second, and moves the values of the records that carry its id:
// ramps and noise, now and then a limit crossing, a few logical changes; a controlled record
// holds what its last control set.
//
//   IOSim [-i id] [-q capacity] [-S server] [-p poll ms] [-b field-bus name] [-s seed] [-v] [-f]
//
// -v only: values are not moved (controls and statistics go on). -f: a numeric or logical control
// of a point with a feedback check (control link 3) carried out is not reported, as by a field
// driver of such points: the server's feedback check ends it; every other control's end, and a
// control that could not be carried out, is reported as always. The program ends on SIGTERM
// (after deleting its queue), when the process that started it is gone, or when the server
// cannot be reached for 10 seconds.
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/controls.h"
#include "client/faultlog.h"
#include "client/iosmgr.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "client/valproc.h"
#include "platform/proc/proc.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void OnTerm(int) { g_stop = 1; }

// Record fields the simulator reads (record data offsets).
constexpr int kType = 2, kValue = 12, kControlLink = 264, kIoServerId = 270;
constexpr int kLinkFeedback = 3;  // the control link whose end the server's feedback check tells
constexpr int kEuLow = 328, kEuHigh = 336, kHigh = 360, kLow = 368;
constexpr int kReadLength = 384;
constexpr int kFieldBusId = 1;
constexpr int kScanMisses = 200;      // indexes without a record that end a scan
constexpr int kRescanSeconds = 30;
constexpr int kLostSeconds = 10;

struct Point {
  int index;
  int type;             // 1 numeric, 2 logical
  bool controlled;      // has a control link: holds the commanded value
  double value;
  double low, high;     // engineering range
  double limitHigh, limitLow;
  double base;          // value the ramp swings around
  double phase;
  int excursion = 0;    // seconds left of a limit crossing
};

struct Options {
  int id = 1;
  int capacity = 20;
  std::string server;
  int pollMs = 100;
  std::string bus = "SIM-BUS 1";
  unsigned seed = 0;
  bool moveValues = true;
  bool reportsEnd = true;  // -f: the feedback check ends the controls
};

Options g_opt;
std::vector<Point> g_points;
std::mt19937 g_rng;

double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(g_rng); }

// A process value through the value processing: 1 stored (also when the history did not take
// it), else 0.
int WriteValue(int index, int type, double value) {
  std::uint8_t state = std::uint8_t(value);
  int r = type == 1 ? ProcessData(index, 1, 0, 0, &value, 0) : ProcessData(index, 2, 0, 0, &state, 0);
  return DbWriteStored(r) ? 1 : 0;
}

// Finds the records that carry the own id.
void Scan() {
  std::vector<Point> found;
  std::vector<std::uint8_t> data(size_t(kReadLength) + 16);
  int misses = 0;
  for (int index = 1; index < 65001 && misses < kScanMisses; ++index) {
    int type = 0;
    if (GetRecInfo(nullptr, index, &type, nullptr, nullptr, nullptr) != 1) {
      ++misses;
      continue;
    }
    misses = 0;
    if (type != 1 && type != 2) continue;
    std::uint16_t idx = std::uint16_t(index);
    std::memset(data.data(), 0, data.size());
    if (CSQuery(REQ_READ_RECORD_BY_INDEX, nullptr, nullptr, type, nullptr, &idx, nullptr,
                kReadLength, data.data()) != 1)
      continue;
    const std::uint8_t* d = data.data();
    if (DbGetU16(d, kIoServerId) != g_opt.id || DbGetU16(d, kType) != type) continue;
    Point p{};
    p.index = index;
    p.type = type;
    p.controlled = DbGetI16(d, kControlLink) != 0;
    p.value = type == 1 ? DbGetF64(d, kValue) : DbGetU8(d, kValue);
    p.low = DbGetF64(d, kEuLow);
    p.high = DbGetF64(d, kEuHigh);
    if (!(p.high > p.low)) {
      p.low = p.value - 10;
      p.high = p.value + 10;
    }
    p.limitHigh = DbGetF64(d, kHigh);
    p.limitLow = DbGetF64(d, kLow);
    p.base = p.value;
    p.phase = Uniform(0, 6.283);
    // Keep what is known of points seen before.
    for (const Point& old : g_points)
      if (old.index == index) {
        p.base = old.base;
        p.phase = old.phase;
      }
    found.push_back(p);
  }
  g_points = found;
}

Point* Find(int index) {
  for (Point& p : g_points)
    if (p.index == index) return &p;
  return nullptr;
}

// Carries out one control; the result for its completion report.
int Carry(const std::uint8_t* reply) {
  int type = DbMsgCode(reply);
  int index = DbGetU16(reply, CTRL_OFF_INDEX);
  int kind = DbGetI16(reply, CTRL_OFF_KIND);
  const std::uint8_t* data = reply + CTRL_HEADER_SIZE;
  if (type != REQ_CTRL_EXEC) return 1;  // overwrite information and special actions: noted
  int status = 0;
  if (kind == CTRL_KIND_NUMERIC) {
    double v = DbGetF64(data, CTRL_DATA_VALUE);
    status = WriteValue(index, 1, v);
    if (Point* p = Find(index)) p->value = p->base = v;
  } else if (kind == CTRL_KIND_LOGICAL) {
    int state = DbGetU8(data, CTRL_DATA_VALUE);
    status = WriteValue(index, 2, state);
    if (Point* p = Find(index)) p->value = p->base = state;
  } else if (kind == CTRL_KIND_TEXT) {
    char text[CTRL_TEXT_SIZE + 1] = {};
    std::memcpy(text, data + CTRL_DATA_TEXT, CTRL_TEXT_SIZE);
    status = WriteText(nullptr, index, text, nullptr);
  }
  return DbWriteStored(status) ? 1 : 0;
}

// After a numeric or logical control carried out, the point's control link is read (an engineer
// may have changed it since the last scan): the point is held where the control set it while it
// has a link. With -f, whether the control's end is left to the server's feedback check: the
// point has that check. A point that cannot be read has its end reported.
bool EndLeftToFeedback(const std::uint8_t* reply, int result) {
  if (result != 1 || DbMsgCode(reply) != REQ_CTRL_EXEC) return false;
  int kind = DbGetI16(reply, CTRL_OFF_KIND);
  if (kind != CTRL_KIND_NUMERIC && kind != CTRL_KIND_LOGICAL) return false;
  const int type = kind == CTRL_KIND_NUMERIC ? 1 : 2;
  std::uint16_t idx = DbGetU16(reply, CTRL_OFF_INDEX);
  std::vector<std::uint8_t> data(size_t(kReadLength) + 16);
  if (CSQuery(REQ_READ_RECORD_BY_INDEX, nullptr, nullptr, type, nullptr, &idx, nullptr,
              kReadLength, data.data()) != 1)
    return false;
  if (DbGetU16(data.data(), kType) != type) return false;
  const int link = DbGetI16(data.data(), kControlLink);
  if (Point* p = Find(idx)) p->controlled = link != 0;  // held where the control set it
  return !g_opt.reportsEnd && link == kLinkFeedback;
}

// One second of the field: every point not held by a control moves. A controlled point (a set
// point, a commanded output) stays where its control set it.
void Move(long second) {
  for (Point& p : g_points) {
    if (p.controlled) continue;
    if (p.type == 1) {
      double span = p.high - p.low;
      if (p.excursion == 0 && p.limitHigh > p.low && Uniform(0, 1) < 1.0 / 600)
        p.excursion = 20;  // now and then a crossing of the high limit
      double swing = 0.04 * span * std::sin(p.phase + double(second) / 90.0);
      double target = p.base + swing + Uniform(-0.005, 0.005) * span;
      if (p.excursion > 0) {
        --p.excursion;
        target = p.limitHigh + 0.02 * span + Uniform(-0.005, 0.005) * span;
      }
      if (target < p.low) target = p.low;
      if (target > p.high) target = p.high;
      p.value = target;
      WriteValue(p.index, 1, target);
    } else if (Uniform(0, 1) < 1.0 / 120) {
      p.value = p.value ? 0 : 1;
      WriteValue(p.index, 2, p.value);
    }
  }
}

void ParseOptions(int argc, char** argv) {
  const char* env = std::getenv("SRVRNAME");
  g_opt.server = env ? env : "";
  g_opt.seed = unsigned(std::time(nullptr)) ^ unsigned(getpid());
  int c;
  while ((c = getopt(argc, argv, "i:q:S:s:p:b:vf")) != -1) {
    switch (c) {
      case 'i': g_opt.id = std::atoi(optarg); break;
      case 'q': g_opt.capacity = std::atoi(optarg); break;
      case 'S': g_opt.server = optarg; break;
      case 's': g_opt.seed = unsigned(std::strtoul(optarg, nullptr, 10)); break;
      case 'p': g_opt.pollMs = std::atoi(optarg); break;
      case 'b': g_opt.bus = optarg; break;
      case 'v': g_opt.moveValues = false; break;
      case 'f': g_opt.reportsEnd = false; break;
      default: break;
    }
  }
  if (g_opt.id < 1 || g_opt.id > 255) g_opt.id = 1;
  if (g_opt.capacity < 1) g_opt.capacity = 20;
  if (g_opt.pollMs < 10) g_opt.pollMs = 10;
}

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

bool Attach() {
  if (!ClientServerAttach(64000, g_opt.server.empty() ? nullptr : g_opt.server.c_str()))
    return false;
  return IOServerAttachCtrlMgr(g_opt.server.c_str(), g_opt.id, g_opt.capacity) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  GszAppName = "IOSim";
  ParseOptions(argc, argv);
  g_rng.seed(g_opt.seed);
  struct sigaction sa{};
  sa.sa_handler = OnTerm;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  pid_t starter = proc_starter();

  double lostSince = -1;
  bool attached = false;
  double nextSecond = 0, nextScan = 0;
  long seconds = 0;
  while (!g_stop) {
    double now = Now();
    if (getppid() != starter) break;  // whoever started us is gone
    if (!attached) {
      attached = Attach();
      if (attached) {
        // The field bus is announced once the points are known.
        lostSince = -1;
        Scan();
        nextScan = now + kRescanSeconds;
        AddFBToStats(g_opt.id, kFieldBusId, g_opt.bus.c_str());
      } else {
        if (lostSince < 0) lostSince = now;
        if (now - lostSince > kLostSeconds) return 1;
        usleep(500 * 1000);
        continue;
      }
    }
    // Every control waiting in the queue.
    while (!g_stop) {
      std::uint8_t* reply = static_cast<std::uint8_t*>(GetControl(nullptr, 0));
      if (!reply) break;
      int id = DbGetI16(reply, CTRL_OFF_EXTRA);
      std::vector<std::uint8_t> control(reply, reply + CTRL_REPLY_MAX);
      int result = Carry(control.data());
      if (!EndLeftToFeedback(control.data(), result)) ControlComplete(result, id);
    }
    if (GnCtrlMgrCoid <= 0) {  // the exchange broke: the server went away
      attached = false;
      continue;
    }
    if (now >= nextScan) {
      Scan();
      nextScan = now + kRescanSeconds;
    }
    if (now >= nextSecond) {
      nextSecond = now + 1.0;
      ++seconds;
      if (g_opt.moveValues) Move(seconds);
      UpdateFBStats(g_opt.id, kFieldBusId, 0);
    }
    usleep(useconds_t(g_opt.pollMs) * 1000);
  }
  if (attached) IOServerDetachCtrlMgr();
  return 0;
}
