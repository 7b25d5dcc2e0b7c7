// Stand-in for the historian writer Ledgerline. It registers the normal historian queue
// "MVRHDQ" and the direct name "MVRHST/<server>", answers every message at once (the server's
// loop is blocked while it sends) and keeps what it receives in memory.
#include <poll.h>
#include <algorithm>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ipc/ipc.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void OnTerm(int) { g_stop = 1; }

constexpr size_t kQueueEntrySize = 40;     // HistQueueEntry
constexpr size_t kDirectMessageSize = 356; // HistDirectMessage
constexpr size_t kMaxKept = 1000000;       // bounded: a stand-in must not eat the machine

struct Kept {
  std::vector<std::vector<uint8_t>> entries;
  std::vector<std::vector<uint8_t>> direct;
  bool suspended = false;
};

void Serve(int chid, bool queue, Kept& kept) {
  uint8_t buf[512];
  _msg_info info{};
  int rcvid = MsgReceiveTimeout(chid, buf, sizeof buf, &info, 0);
  if (rcvid < 0) return;
  if (rcvid == 0) {
    const _pulse* p = reinterpret_cast<const _pulse*>(buf);
    if (p->code == _PULSE_CODE_DISCONNECT) ConnectDetach(p->scoid);
    return;
  }
  size_t len = std::min<size_t>(size_t(info.msglen), sizeof buf);
  if (queue) {
    if (len >= kQueueEntrySize && kept.entries.size() < kMaxKept)
      kept.entries.emplace_back(buf, buf + kQueueEntrySize);
    int32_t accepted = 1;  // 0 would mean "queue full"
    MsgReply(rcvid, 0, &accepted, sizeof accepted);
  } else {
    if (len >= 17) {
      char kind = char(buf[16]);
      if (kind == '?') kept.suspended = true;
      if (kind == '@') kept.suspended = false;
    }
    if (len > 0 && kept.direct.size() < kMaxKept)
      kept.direct.emplace_back(buf, buf + std::min(len, kDirectMessageSize));
    int32_t ok = 1;
    MsgReply(rcvid, 0, &ok, sizeof ok);
  }
}

}  // namespace

int main(int, char**) {
  // "-l <n>" sizes the real historian's queue; the stand-in has no queue to size.
  const char* server = std::getenv("SRVRNAME");
  if (!server || !*server) {
    std::fprintf(stderr, "Ledgerline: SRVRNAME not set\n");
    return 1;
  }
  struct sigaction sa{};
  sa.sa_handler = OnTerm;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  name_attach_t* hdq = name_attach(nullptr, "MVRHDQ", 0);
  std::string direct = std::string("MVRHST/") + server;
  name_attach_t* hst = name_attach(nullptr, direct.c_str(), 0);
  if (!hdq || !hst) {
    std::fprintf(stderr, "Ledgerline: unable to attach name %s\n", hdq ? direct.c_str() : "MVRHDQ");
    return 1;
  }
  Kept kept;
  const pid_t parent = getppid();  // the server that started us; we end with it
  while (!g_stop && getppid() == parent) {
    pollfd fds[2] = {{ChannelFd(hdq->chid), POLLIN, 0}, {ChannelFd(hst->chid), POLLIN, 0}};
    int n = poll(fds, 2, 500);
    if (n <= 0) continue;
    if (fds[0].revents) Serve(hdq->chid, true, kept);
    if (fds[1].revents) Serve(hst->chid, false, kept);
  }
  name_detach(hdq, 0);
  name_detach(hst, 0);
  return 0;
}
