// FastQueue's queue and its receive loop.
#include "server/FastQueue/fastqueue.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/ByteOrder.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/serverlist.h"
#include "platform/ipc/ipc.h"

FastHistQueue GstFastQueue = {};
bool GbHistOverun = false;

namespace {

constexpr int kOwnPriority = 16;
constexpr int kMsgOverrun = 28024;
constexpr int kMsgPulseFailed = 28037;

const char* gProgramPath = kFastQueueName;

void SayByeBye() { std::printf("[%s] - bye bye\n", gProgramPath); }

// The numbered text, or a plain fallback when no message store answers.
void LogMsg(int number, const char* fallback) {
  const char* text = GetMsg(number, nullptr);
  if (!text || !*text || !std::strncmp(text, "M.E.", 4) || !std::strncmp(text, "MNI:", 4))
    text = fallback;
  FaultLog(kFastQueueName, text);
}

// The pulse to FastHist over a connection made on first use; a pulse that cannot be sent ends
// the task, since nobody would ever take the entries.
struct Parent {
  pid_t pid = 0;
  int chid = 0;
  int coid = -1;

  void Pulse() {
    if (coid < 0) coid = ConnectAttach(ND_LOCAL_NODE, pid, chid, _NTO_SIDE_CHANNEL, 0);
    if (coid < 0 || MsgSendPulse(coid, kOwnPriority, kFastHistPulseCode, 0) != 0) Fail();
  }
  [[noreturn]] static void Fail() {
    LogMsg(kMsgPulseFailed, "Unable to notify the high-speed historian FastHist");
    std::exit(1);
  }
};

void SetOwnPriority() {
  sched_param p{};
  p.sched_priority = kOwnPriority;
  sched_setscheduler(0, SCHED_RR, &p);  // refused without privileges: normal priority then
}

}  // namespace

int FastQueueEnqueue(const uint8_t* entry, size_t length, bool* overrunStarted) {
  if (overrunStarted) *overrunStarted = false;
  if (length < kFastQueueEntrySize) return 0;
  if (LeGetI16(entry) == 0 || LeGetF64(entry, 4) == 0.0) return 0;
  FastHistQueue& q = GstFastQueue;
  if (q.count >= GnMaxLength) {
    if (!GbHistOverun && overrunStarted) *overrunStarted = true;
    GbHistOverun = true;
    return 0;
  }
  if (GbHistOverun) return 0;
  int slot = (q.oldest + q.count) % GnMaxLength;
  std::memcpy(q.entries[slot], entry, kFastQueueEntrySize);
  q.count++;
  return 1;
}

bool FastQueueTakeFullNotice() {
  FastHistQueue& q = GstFastQueue;
  if (q.count < GnMaxLength || q.fullNotice) return false;
  q.fullNotice = true;
  return true;
}

int FastQueueDequeue(uint8_t message[kFastQueueEntrySize]) {
  FastHistQueue& q = GstFastQueue;
  if (q.count < GnTellHistorianLevel && GbHistOverun) GbHistOverun = false;
  if (q.count > 0) {
    std::memcpy(message, q.entries[q.oldest], kFastQueueEntrySize);
    q.oldest = (q.oldest + 1) % GnMaxLength;
    q.count--;
  }
  int32_t left = q.count;
  LePutI32(message, kFastQueueLeftOffset, left);
  q.fullNotice = false;
  return left;
}

void FastQueueReset() {
  GstFastQueue.oldest = 0;
  GstFastQueue.count = 0;
  GstFastQueue.fullNotice = false;
  GbHistOverun = false;
}

int FastQueueMain(int argc, char** argv) {
  GszAppName = kFastQueueName;
  if (argc > 0 && argv[0]) gProgramPath = argv[0];
  std::atexit(SayByeBye);
  SetOwnPriority();

  Parent parent;
  const char* name = nullptr;
  int opt;
  while ((opt = getopt(argc, argv, "w:p:n:s:")) != -1) {
    switch (opt) {
      case 'p': parent.pid = std::atoi(optarg); break;
      case 's': parent.chid = std::atoi(optarg); break;
      case 'n': name = optarg; break;
      default: break;  // -w is accepted and ignored
    }
  }
  if (parent.pid <= 0 || parent.chid <= 0 || !name || !*name) return 1;

  name_attach_t* attach = qnx6_name_attach(0, name);
  if (!attach) {
    std::fprintf(stderr, "%s - Unable to attach name %s\n", gProgramPath, name);
    return 1;
  }
  const char* server = std::getenv("SRVRNAME");
  pid_t serverPid = server && *server ? IsLocalServerRunning(server) : 0;
  if (serverPid <= 0) {
    std::fprintf(stderr, "Unable to locate Zarn server\n");
    return 1;
  }

  int timerCoid = ConnectAttach(ND_LOCAL_NODE, 0, attach->chid, _NTO_SIDE_CHANNEL, 0);
  int timer = timerCoid > 0 ? timer_create_pulse(timerCoid, kFastQueueTimerCode, 0) : -1;
  if (timer < 0) {
    std::fprintf(stderr, "%s - Unable to start the timer: %s\n", gProgramPath,
                 std::strerror(errno));
    return 1;
  }
  const pid_t ownParent = parent.pid;  // who started us, as it told us
  timer_settime_ms(timer, kFastQueueTimerMs, 0);

  // A pulse (16 bytes) fits the 40-byte buffer.
  uint8_t msg[kFastQueueEntrySize];
  for (;;) {
    std::memset(msg, 0, sizeof msg);
    _msg_info info{};
    int rcvid = MsgReceive(attach->chid, msg, sizeof msg, &info);
    if (rcvid < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (rcvid == 0) {
      _pulse pulse;
      std::memcpy(&pulse, msg, sizeof pulse);
      if (pulse.code != kFastQueueTimerCode) continue;
      // An orphaned task would hold its entries for nobody: the parent's end counts as a
      // pulse that could not be sent.
      if (getppid() != ownParent) Parent::Fail();
      if (GstFastQueue.count > 0) parent.Pulse();
      timer_settime_ms(timer, kFastQueueTimerMs, 0);
      continue;
    }
    if (info.pid == ownParent) {
      FastQueueDequeue(msg);
      MsgReply(rcvid, 0, msg, sizeof msg);
      continue;
    }
    uint16_t type = LeGetU16(msg);
    bool system = type >= kFastQueueConnectType && type <= kFastQueueSystemLast;
    if (system && info.pid != serverPid) {
      // The server may have been started again since it was looked up: an entry of a record
      // with such an index from the server running now is an entry.
      pid_t running = IsLocalServerRunning(server);
      if (running > 0) serverPid = running;
    }
    if (system && info.pid != serverPid) {
      if (type == kFastQueueConnectType) {
        uint8_t ok[4] = {};
        MsgReply(rcvid, 0, ok, sizeof ok);
      } else {
        MsgError(rcvid, ENOSYS);
      }
      continue;
    }
    bool overrunStarted = false;
    int32_t taken = FastQueueEnqueue(msg, size_t(info.msglen), &overrunStarted);
    // The server waits for the answer: it goes first, the log line after it.
    MsgReply(rcvid, 0, &taken, sizeof taken);
    if (overrunStarted) LogMsg(kMsgOverrun, "High-speed historian queue overrun");
    if (FastQueueTakeFullNotice()) parent.Pulse();
  }
}
