// The second process of the messaging tests.
//
//   ipc_test_peer server <name> [buffer bytes] [pidchid]
//     registers <name> (and, with "pidchid", the entry "<dir>/<pid>:<chid>" beside it, whose
//     channel is then destroyed: clients reach the first channel by pid and chid) and serves
//     the commands below, selected by the first byte of each message.
//   ipc_test_peer client <name> <command bytes> [hang]
//     sends one message to <name>; exits with the reply status, or 100 + errno on failure;
//     with "hang" it sends a pulse (code 5, value 42) first and stays after the reply.
//   ipc_test_peer then <name> <first> <next>
//     sends <first> with <next> queued behind it (MsgSendThen); exits with 10 x the first
//     reply's status + the second's when the replies are "<first>!" and "<next>!", 99 when
//     they are not, or 100 + errno on failure.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/ipc/ipc.h"

namespace {

// What the server answers to command 'R': how the message arrived.
struct Seen {
  int32_t pid, nd, scoid, rcvid, msglen, srcmsglen, dstmsglen;
};

struct PulseSeen {
  int32_t code, value, scoid;
};

int Serve(const char* name, size_t bufsize, bool pidchid) {
  name_attach_t* att = name_attach(nullptr, name, 0);
  if (!att) {
    fprintf(stderr, "peer: name_attach %s: %s\n", name, strerror(errno));
    return 2;
  }
  if (pidchid) {
    std::string n = name;
    std::string dir = n.find('/') == std::string::npos ? "" : n.substr(0, n.rfind('/') + 1);
    std::string entry = dir + std::to_string(getpid()) + ":" + std::to_string(att->chid);
    name_attach_t* second = name_attach(nullptr, entry.c_str(), 0);
    if (!second) return 2;
    ChannelDestroy(second->chid);
  }
  std::vector<char> buf(bufsize > 16 ? bufsize : 16);
  std::vector<PulseSeen> pulses;
  int deferred = 0;
  for (;;) {
    _msg_info info;
    int rcvid = MsgReceive(att->chid, buf.data(), buf.size(), &info);
    if (rcvid < 0) {
      if (errno == EINTR) continue;
      return 3;
    }
    if (rcvid == 0) {
      _pulse p;
      memcpy(&p, buf.data(), sizeof p);
      pulses.push_back({p.code, p.value.sival_int, p.scoid});
      continue;
    }
    char cmd = info.msglen > 0 ? buf[0] : '?';
    std::string arg(buf.data() + (info.msglen > 0 ? 1 : 0),
                    info.msglen > 0 ? static_cast<size_t>(info.msglen) - 1 : 0);
    switch (cmd) {
      case 'E': {  // echo the whole message; status = its length
        std::vector<char> all(info.srcmsglen);
        ssize_t n = MsgRead(rcvid, all.data(), all.size(), 0);
        if (n != info.srcmsglen) MsgError(rcvid, EIO);
        else MsgReply(rcvid, info.srcmsglen, all.data(), all.size());
        break;
      }
      case 'R': {
        Seen s{info.pid, static_cast<int32_t>(info.nd), info.scoid, rcvid, info.msglen,
               info.srcmsglen, info.dstmsglen};
        MsgReply(rcvid, 0, &s, sizeof s);
        break;
      }
      case 'X':  // fail the send with the errno given
        MsgError(rcvid, atoi(arg.c_str()));
        break;
      case 'D':  // keep the sender waiting
        deferred = rcvid;
        break;
      case 'H':  // whether a sender is kept waiting
        MsgReply(rcvid, deferred ? 1 : 0, nullptr, 0);
        break;
      case 'F':  // answer the waiting sender with status 7, then this one
        if (deferred) MsgReply(deferred, 7, "late", 4);
        deferred = 0;
        MsgReply(rcvid, 0, nullptr, 0);
        break;
      case 'W':  // answer after 300 ms
        usleep(300000);
        MsgReply(rcvid, 1, "slow", 4);
        break;
      case 'Z': {  // a reply of the given length, bytes i % 251
        size_t n = strtoul(arg.c_str(), nullptr, 10);
        std::vector<char> out(n);
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i % 251);
        if (MsgReply(rcvid, static_cast<long>(n), out.data(), n) != 0) MsgError(rcvid, errno);
        break;
      }
      case 'Q':  // the pulses received so far
        MsgReply(rcvid, static_cast<long>(pulses.size()), pulses.data(),
                 pulses.size() * sizeof(PulseSeen));
        break;
      case 'S':  // die while the sender waits
        _exit(9);
      case 'K':  // a normal end: the names go at exit
        MsgReply(rcvid, 0, nullptr, 0);
        exit(0);
      default:
        MsgError(rcvid, ENOSYS);
    }
  }
}

int Client(const char* name, const char* command, bool hang) {
  int coid = name_open(name, 0);
  if (coid <= 0) return 100 + errno;
  if (hang && MsgSendPulse(coid, 10, 5, 42) != 0) return 100 + errno;
  char reply[64];
  long status = MsgSend(coid, command, strlen(command), reply, sizeof reply);
  if (status < 0) return 100 + errno;
  if (hang)
    for (;;) pause();
  return static_cast<int>(status);
}

int Then(const char* name, const std::string& first, const std::string& next) {
  int coid = name_open(name, 0);
  if (coid <= 0) return 100 + errno;
  // One buffer for both messages and both replies: both go out before a reply is written.
  std::vector<char> buf(first.size() + 64);
  memcpy(buf.data(), first.data(), first.size());
  char queued[64] = {};
  memcpy(queued, next.data(), std::min(next.size(), sizeof queued));
  long status1 = -1;
  long status2 = MsgSendThen(coid, buf.data(), first.size(), buf.data(), buf.size(), queued,
                             next.size(), queued, sizeof queued, &status1);
  if (status2 < 0) return 100 + errno;
  if (std::string(queued, std::min(MsgSendReplyLength(), sizeof queued)) != next + "!") return 99;
  if (std::string(buf.data(), first.size() + 1) != first + "!") return 99;
  return static_cast<int>(status1 * 10 + status2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && strcmp(argv[1], "server") == 0) {
    size_t bufsize = argc >= 4 ? strtoul(argv[3], nullptr, 10) : IPC_MAX_MESSAGE;
    bool pidchid = argc >= 5 && strcmp(argv[4], "pidchid") == 0;
    return Serve(argv[2], bufsize, pidchid);
  }
  if (argc >= 5 && strcmp(argv[1], "then") == 0) return Then(argv[2], argv[3], argv[4]);
  if (argc >= 4 && strcmp(argv[1], "client") == 0)
    return Client(argv[2], argv[3], argc >= 5 && strcmp(argv[4], "hang") == 0);
  fprintf(stderr, "usage: ipc_test_peer server <name> [bytes] [pidchid] | client <name> <cmd>\n");
  return 2;
}
