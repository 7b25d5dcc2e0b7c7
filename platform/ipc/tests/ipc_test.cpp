// Messaging between real processes: the peer program (ipc_test_peer) serves or sends.
#include "platform/ipc/ipc.h"
#include "platform/ipc/src/frame.h"
#include "platform/ipc/src/internal.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testsupport/testsupport.h"

namespace {

using dovrel::test::BinPath;
using dovrel::test::Child;
using dovrel::test::RunDir;
using dovrel::test::WaitForName;
using dovrel::test::WaitUntil;

// Reply to the "R" command, copied straight into this struct, so the order and 32-bit width of the
// fields must match what the peer writes.
struct Seen {
  int32_t pid, nd, scoid, rcvid, msglen, srcmsglen, dstmsglen;
};
// One element of the array that answers the "Q" command; like Seen, it is filled from raw reply
// bytes.
struct PulseSeen {
  int32_t code, value, scoid;
};

// The peer gets "server", the name and then the extra arguments. Returning does not mean the name
// is registered yet, so tests that open it call WaitForName first.
Child StartServer(const std::string& name, const std::vector<std::string>& extra = {},
                  const std::vector<std::string>& env = {}) {
  std::vector<std::string> args = {"server", name};
  args.insert(args.end(), extra.begin(), extra.end());
  return Child(BinPath("ipc_test_peer"), args, env);
}

// Entries of a registry directory (a path of the emulated file system).
std::set<std::string> List(const std::string& dir) {
  char real[4096];
  std::set<std::string> names;
  // A path that cannot be translated gives an empty set, as does a missing directory, so callers
  // cannot tell these from an empty one.
  if (ipc_real_path(dir.c_str(), real, sizeof real) < 0) return names;
  if (DIR* d = opendir(real)) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

std::string PidChid(pid_t pid, int chid) { return std::to_string(pid) + ":" + std::to_string(chid); }

// The pid:chid entry of a registry directory: pid and chid, as clients read them.
bool FindPidChid(const std::string& dir, pid_t* pid, int* chid) {
  // The set is sorted, so with several matching entries the first in text order wins, which need
  // not be the live one.
  for (const std::string& n : List(dir)) {
    // Accepts "120:3" and passes over names such as "S1". atoi stops at the colon, so the first
    // conversion yields just the pid.
    if (n[0] < '1' || n[0] > '9' || n.find(':') == std::string::npos) continue;
    *pid = atoi(n.c_str());
    *chid = atoi(n.c_str() + n.find(':') + 1);
    return true;
  }
  return false;
}

// Returns the status of MsgSend. The default buffer of 65536 bytes is larger than the biggest
// reply used here, 64512.
long Send(int coid, const std::string& msg, std::string* reply = nullptr, size_t max = 65536) {
  std::vector<char> buf(max);
  long status = MsgSend(coid, msg.data(), msg.size(), buf.data(), buf.size());
  // The reported length can exceed the buffer when a reply was cut, so min keeps assign within
  // buf. On failure the caller's string stays as it was.
  if (reply && status >= 0) reply->assign(buf.data(), std::min(max, MsgSendReplyLength()));
  return status;
}

class IpcTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so every test gets its own RunDir.
  RunDir run_;
};

TEST_F(IpcTest, EchoAcrossProcessesOfEverySize) {
  Child server = StartServer("echo");
  ASSERT_TRUE(WaitForName("echo", 5000));
  int coid = name_open("echo", 0);
  ASSERT_GT(coid, 0);
  for (size_t size : {size_t{1}, size_t{2}, size_t{64}, size_t{4096}, IPC_MAX_MESSAGE}) {
    std::string msg(size, 'x');
    // The first byte is the command: 'E' makes the server return the whole message, the letter
    // included.
    msg[0] = 'E';
    // A running pattern shows bytes that are lost or shifted: position 1 holds 'b' and position 26
    // holds 'a' again.
    for (size_t i = 1; i < size; ++i) msg[i] = static_cast<char>('a' + i % 26);
    std::string reply;
    // The server passes the echoed length as the status, so status, reply length and content are
    // checked apart.
    EXPECT_EQ(Send(coid, msg, &reply), static_cast<long>(size)) << size;
    EXPECT_EQ(MsgSendReplyLength(), size);
    EXPECT_EQ(reply, msg) << size;
  }
  // A reply longer than the caller's buffer is cut; its real length stays known.
  char small[10];
  EXPECT_EQ(MsgSend(coid, "Z1000", 5, small, sizeof small), 1000);
  EXPECT_EQ(MsgSendReplyLength(), 1000u);
  // The last byte that fits has its index as value, which shows that the start of the reply was
  // kept.
  EXPECT_EQ(small[9], 9);
  EXPECT_EQ(name_close(coid), 0);
  // After name_close the id no longer names a connection, which is reported as EBADF rather than
  // as a dead peer.
  EXPECT_EQ(MsgSend(coid, "E", 1, small, sizeof small), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(IpcTest, SizeLimit) {
  Child server = StartServer("big");
  ASSERT_TRUE(WaitForName("big", 5000));
  int coid = name_open("big", 0);
  ASSERT_GT(coid, 0);
  // err is compared when status is negative; the successful rows carry 0 as a filler.
  struct Case {
    std::string request;
    long status;
    int err;
  };
  const Case cases[] = {
      {"Z64512", 64512, 0},                          // the largest reply
      {"Z64513", -1, EMSGSIZE},                      // one over: the server's reply fails
      {std::string(IPC_MAX_MESSAGE, 'E'), 64512, 0}, // the largest message
      {std::string(IPC_MAX_MESSAGE + 1, 'E'), -1, EMSGSIZE},
  };
  for (const Case& c : cases) {
    // Cleared so that an EMSGSIZE left by an earlier row cannot satisfy this one.
    errno = 0;
    // The failure text shows eight characters and the size, since some requests are tens of
    // thousands of bytes long.
    EXPECT_EQ(Send(coid, c.request), c.status) << c.request.substr(0, 8) << c.request.size();
    if (c.status < 0) {
      EXPECT_EQ(errno, c.err) << c.request.substr(0, 8);
    }
  }
  // Sent on the same connection after both kinds of refusal, the oversized reply and the oversized
  // request; 3 is the length of "Eok".
  std::string reply;
  EXPECT_EQ(Send(coid, "Eok", &reply), 3) << "the connection survives refused sizes";
}

TEST_F(IpcTest, ErrorReplies) {
  Child server = StartServer("err");
  ASSERT_TRUE(WaitForName("err", 5000));
  int coid = name_open("err", 0);
  ASSERT_GT(coid, 0);
  // The request is "X" and the error number in decimal, so EPERM travels as "X1". The client must
  // find that same number in errno.
  for (int err : {EPERM, EINVAL, EBUSY, ENOSYS}) {
    errno = 0;
    EXPECT_EQ(Send(coid, "X" + std::to_string(err)), -1);
    EXPECT_EQ(errno, err);
  }
  errno = 0;
  // A command the server does not know is answered with ENOSYS, so the client gets an error rather
  // than waiting.
  EXPECT_EQ(Send(coid, "?"), -1);
  EXPECT_EQ(errno, ENOSYS);
}

TEST_F(IpcTest, DeferredReplyWhileAnotherClientIsServed) {
  Child server = StartServer("defer");
  ASSERT_TRUE(WaitForName("defer", 5000));
  // The other client sends "D": the server keeps it waiting.
  Child waiting(BinPath("ipc_test_peer"), {"client", "defer", "D"});
  int coid = name_open("defer", 0);
  ASSERT_GT(coid, 0);
  // The other client starts at its own pace, so "H" is repeated until its status is 1, the one
  // waiting client. Going on earlier could let "F" arrive before there is anyone to answer.
  ASSERT_TRUE(WaitUntil([&] { return Send(coid, "H") == 1; }, 5000));
  std::string reply;
  // An ordinary request is served while the other reply is outstanding, so holding a reply must
  // not block the server.
  EXPECT_EQ(Send(coid, "Ehello", &reply), 6);
  EXPECT_EQ(reply, "Ehello");
  // Wait gives -1 while the child is still running after the 100 ms.
  EXPECT_EQ(waiting.Wait(100), -1) << "the other client still waits";
  // "F" answers the waiting client (status 7) and then us.
  EXPECT_EQ(Send(coid, "F"), 0);
  // The child ends with the status it received, which shows that the deferred reply reached the
  // right client.
  EXPECT_EQ(waiting.Wait(5000), 7);
}

TEST_F(IpcTest, ReceiveIdsStayPerConnectionAndSenderIsKnown) {
  Child server = StartServer("ids");
  ASSERT_TRUE(WaitForName("ids", 5000));
  // Two connections from one process, so a difference in receive ids can come only from the
  // connection and not from the sender.
  int a = name_open("ids", 0), b = name_open("ids", 0);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  Seen s1{}, s2{}, s3{};
  ASSERT_EQ(MsgSend(a, "R", 1, &s1, sizeof s1), 0);
  ASSERT_EQ(MsgSend(a, "R12", 3, &s2, sizeof s2), 0);
  ASSERT_EQ(MsgSend(b, "R", 1, &s3, sizeof s3), 0);
  // The receive id belongs to the connection: both messages on a share it, and the one on b has
  // another.
  EXPECT_EQ(s1.rcvid, s2.rcvid);
  EXPECT_NE(s1.rcvid, s3.rcvid);
  EXPECT_GT(s1.rcvid, 0);
  EXPECT_EQ(s1.scoid, s1.rcvid);
  EXPECT_EQ(s1.pid, getpid());
  // Node 0 stands for the own node, and sender and server run on the same one here.
  EXPECT_EQ(s1.nd, 0);
  // "R12" has three bytes and fits the server's buffer, so the received and the sent length agree.
  EXPECT_EQ(s2.msglen, 3);
  EXPECT_EQ(s2.srcmsglen, 3);
  // dstmsglen is the room the sender offers for the reply, here the size of Seen.
  EXPECT_EQ(s2.dstmsglen, static_cast<int>(sizeof s2));
}

TEST_F(IpcTest, ReadsTheRestOfALongMessage) {
  // The extra argument limits what the server receives at first to 100 bytes, so longer messages
  // have to be read in further steps.
  Child server = StartServer("long", {"100"});
  ASSERT_TRUE(WaitForName("long", 5000));
  int coid = name_open("long", 0);
  ASSERT_GT(coid, 0);
  std::string msg(5000, 'q');
  msg[0] = 'E';
  // As 7 is odd, the values repeat only after 256 positions, so a part fetched from a wrong offset
  // shows up unless it is off by a multiple of 256.
  for (size_t i = 1; i < msg.size(); ++i) msg[i] = static_cast<char>(i * 7);
  std::string reply;
  // The echo can be complete only if the server fetched the 4900 bytes beyond its first 100.
  EXPECT_EQ(Send(coid, msg, &reply), 5000);
  EXPECT_EQ(reply, msg);
  Seen s{};
  ASSERT_EQ(MsgSend(coid, std::string(300, 'R').data(), 300, &s, sizeof s), 0);
  // msglen counts what was received at first and srcmsglen what the sender sent: 100 of 300.
  EXPECT_EQ(s.msglen, 100);
  EXPECT_EQ(s.srcmsglen, 300);
}

TEST_F(IpcTest, PulsesAndDisconnectPulse) {
  // The test process is the server this time, so it sees the pulses and receive ids directly.
  name_attach_t* att = name_attach(nullptr, "pulsed", 0);
  ASSERT_NE(att, nullptr);
  // The client sends pulse (5, 42), then a message, then stays until killed.
  Child client(BinPath("ipc_test_peer"), {"client", "pulsed", "hi", "hang"});
  ASSERT_TRUE(client.ok());
  char buf[256];
  _msg_info info;
  int r = MsgReceiveTimeout(att->chid, buf, sizeof buf, &info, 5000);
  // A result of 0 means a pulse, a positive one is the receive id of a message, and -1 is an
  // error.
  ASSERT_EQ(r, 0);
  _pulse p;
  // Copied out because a char buffer does not promise the alignment that _pulse needs.
  memcpy(&p, buf, sizeof p);
  EXPECT_EQ(p.type, _PULSE_TYPE);
  EXPECT_EQ(p.code, 5);
  EXPECT_EQ(p.value.sival_int, 42);
  EXPECT_EQ(info.pid, client.pid());
  // Kept until the message arrives, whose receive id must name the same connection.
  int pulse_scoid = p.scoid;

  int rcvid = MsgReceiveTimeout(att->chid, buf, sizeof buf, &info, 5000);
  ASSERT_GT(rcvid, 0);
  // The received bytes carry no terminator, so the string is built with the length from info.
  EXPECT_EQ(std::string(buf, info.msglen), "hi");
  EXPECT_EQ(info.pid, client.pid());
  EXPECT_EQ(info.scoid, rcvid);
  EXPECT_EQ(pulse_scoid, rcvid);
  // Status 3 with no data releases the client; the second reply below finds no waiting sender.
  EXPECT_EQ(MsgReply(rcvid, 3, nullptr, 0), 0);
  EXPECT_EQ(MsgReply(rcvid, 3, nullptr, 0), -1) << "nothing waits for a second reply";
  EXPECT_EQ(errno, ESRCH);

  // The kernel closes the client's socket when it is killed, and the channel turns that into a
  // disconnect pulse.
  client.Kill();
  r = MsgReceiveTimeout(att->chid, buf, sizeof buf, &info, 5000);
  ASSERT_EQ(r, 0);
  memcpy(&p, buf, sizeof p);
  // The code is a signed byte: -33 reads as 223 when taken as unsigned, because 256 - 33 = 223.
  EXPECT_EQ(static_cast<uint8_t>(p.code), 223);
  EXPECT_EQ(p.code, _PULSE_CODE_DISCONNECT);
  // The pulse names the lost connection in its value as well as in scoid, so a server can release
  // what it kept under that id.
  EXPECT_EQ(p.value.sival_int, rcvid);
  EXPECT_EQ(p.scoid, rcvid);
  // The id is no longer valid after the disconnect pulse, neither for a reply nor for
  // ConnectDetach.
  EXPECT_EQ(MsgReply(rcvid, 0, nullptr, 0), -1);
  EXPECT_EQ(ConnectDetach(p.scoid), -1) << "already gone";
  // Nothing more follows, so the disconnect is reported once.
  EXPECT_EQ(MsgReceiveTimeout(att->chid, buf, sizeof buf, &info, 50), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_EQ(name_detach(att, 0), 0);
}

// A message queued behind another (MsgSendThen) is the next one received once the first is
// replied to: before a pulse that was waiting already, and it wakes a caller that polls.
TEST_F(IpcTest, QueuedMessageComesRightAfterTheReplyBeforeWhatWaits) {
  name_attach_t* att = name_attach(nullptr, "then", 0);
  ASSERT_NE(att, nullptr);
  // A connection from the process to its own channel, which the timer needs as the target of its
  // pulse.
  int self = ConnectAttach(ND_LOCAL_NODE, 0, att->chid, _NTO_SIDE_CHANNEL, 0);
  ASSERT_GT(self, 0);
  int timer = timer_create_pulse(self, 7, 0);
  ASSERT_GT(timer, 0);
  const int fd = ChannelFd(att->chid);
  ASSERT_GE(fd, 0);
  // Polls from outside, as a select loop would, without taking anything off the channel.
  auto readable = [fd](int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeout_ms) == 1;
  };
  char buf[256];
  _msg_info info;
  // The next message (a client that went away is skipped).
  auto receive = [&](int* rcvid) {
    _pulse gone{};
    // The first client ends before the second part of the test, and its disconnect pulse may come
    // ahead of the next message.
    do {
      *rcvid = MsgReceiveTimeout(att->chid, buf, sizeof buf, &info, 5000);
      memcpy(&gone, buf, sizeof gone);
    } while (*rcvid == 0 && gone.code == _PULSE_CODE_DISCONNECT);
    // A pulse of another kind or a failed receive gives an empty string, which fails the
    // comparison with the expected text.
    return *rcvid > 0 ? std::string(buf, info.msglen) : std::string();
  };
  auto reply = [&](int rcvid, long status, const std::string& text) {
    return MsgReply(rcvid, status, text.data(), text.size());
  };

  // A pulse comes in while the first message waits for its reply: the queued message is still
  // received first.
  Child client(BinPath("ipc_test_peer"), {"then", "then", "first", "next"});
  ASSERT_TRUE(client.ok());
  int first = 0, next = 0;
  ASSERT_EQ(receive(&first), "first");
  // One shot after 1 ms, with no repetition.
  ASSERT_EQ(timer_settime_ms(timer, 1, 0), 0);
  // The pulse must be waiting before the reply is sent. Otherwise receiving "next" first would
  // prove nothing about the order.
  ASSERT_TRUE(readable(5000)) << "the pulse waits";
  ASSERT_EQ(reply(first, 1, "first!"), 0);
  EXPECT_EQ(receive(&next), "next");
  EXPECT_EQ(next, first) << "on the same connection";
  EXPECT_EQ(info.pid, client.pid());
  ASSERT_EQ(reply(next, 2, "next!"), 0);
  // The pulse was put behind the queued message but not lost.
  int pulse = MsgReceiveTimeout(att->chid, buf, sizeof buf, &info, 5000);
  EXPECT_EQ(pulse, 0);
  _pulse p;
  memcpy(&p, buf, sizeof p);
  EXPECT_EQ(p.code, 7);
  // The client's exit status joins the two reply statuses as decimal digits: 1 and 2 give 12, and
  // 3 and 4 give 34 further down.
  EXPECT_EQ(client.Wait(5000), 12) << "both replies reached the sender";

  // Nothing else on the channel: once the first is replied to, a caller that polls is woken
  // for the queued message.
  Child second(BinPath("ipc_test_peer"), {"then", "then", "answer", "ready"});
  ASSERT_TRUE(second.ok());
  ASSERT_EQ(receive(&first), "answer");
  // The queued message has already been sent but must not show as readable while the first is
  // unanswered.
  EXPECT_FALSE(readable(0)) << "not before the reply";
  ASSERT_EQ(reply(first, 3, "answer!"), 0);
  // Polled with no waiting time, so the descriptor has to be readable by the time MsgReply
  // returns.
  EXPECT_TRUE(readable(0));
  EXPECT_EQ(receive(&next), "ready");
  ASSERT_EQ(reply(next, 4, "ready!"), 0);
  EXPECT_EQ(second.Wait(5000), 34);
  EXPECT_EQ(timer_delete_pulse(timer), 0);
  EXPECT_EQ(name_detach(att, 0), 0);
}

// The sender of a message with another queued behind it waits for both replies: a plain reply
// to the first reaches it together with the queued message's (one wake-up, not two); an error
// or a negative status, which end its wait, reach it at once. Seen from a bare socket.
TEST_F(IpcTest, AReplyWaitsForTheQueuedMessagesReplyUnlessItEndsTheWait) {
  using ipc_frame::Header;
  name_attach_t* att = name_attach(nullptr, "held", 0);
  ASSERT_NE(att, nullptr);
  // status holds an error number when error is set and a reply status otherwise; atOnce says
  // whether the sender must see the first answer before the second message is replied to.
  struct Case {
    const char* what;
    bool error;
    long status;
    bool atOnce;
  };
  const Case cases[] = {
      {"plain reply", false, 1, false},
      {"status 0", false, 0, false},
      {"negative status", false, -1, true},
      {"error", true, EIO, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Connects straight to the channel's socket path, so the test sees the separate frames that
    // MsgSend would take in itself.
    int fd = ipc_internal::ConnectPath(ipc_internal::ChannelPath(ipc_node_root(), getpid(), att->chid));
    ASSERT_GE(fd, 0);
    // "first" with "next" queued behind it, as MsgSendThen sends them.
    Header h{}, t{};
    h.kind = ipc_frame::kMessageThen;
    h.length = 5;
    // The sequence numbers 1 and 2 come back in the replies and tell which message each one
    // answers.
    h.seq = 1;
    h.value = 64;
    t.kind = ipc_frame::kMessage;
    t.length = 4;
    t.seq = 2;
    t.value = 64;
    // Room for two headers and the 5 + 4 = 9 payload bytes.
    char out[2 * sizeof(Header) + 9];
    memcpy(out, &h, sizeof h);
    memcpy(out + sizeof h, "first", 5);
    memcpy(out + sizeof h + 5, &t, sizeof t);
    memcpy(out + 2 * sizeof h + 5, "next", 4);
    // A single send on a SOCK_SEQPACKET socket is a single packet, so both messages arrive
    // together.
    ASSERT_EQ(send(fd, out, sizeof out, 0), ssize_t(sizeof out));

    char buf[64];
    _msg_info info;
    int first;
    // A result of 0 is a pulse. Closing the socket at the end of one case leaves a disconnect
    // pulse that the next case meets here.
    do {
      first = MsgReceiveTimeout(att->chid, buf, sizeof buf, &info, 5000);
    } while (first == 0);  // the previous case's socket, gone
    ASSERT_GT(first, 0);
    ASSERT_EQ(std::string(buf, info.msglen), "first");
    if (k.error) ASSERT_EQ(MsgError(first, int(k.status)), 0);
    else ASSERT_EQ(MsgReply(first, k.status, "first!", 6), 0);
    // What the sender has been sent by now (nothing blocks: replies are written at once).
    auto frame = [fd](Header* r, std::string* payload) {
      char in[128];
      // MSG_DONTWAIT makes an empty socket return at once, so a held reply shows as false instead
      // of blocking the test.
      ssize_t n = recv(fd, in, sizeof in, MSG_DONTWAIT);
      if (n < ssize_t(sizeof(Header))) return false;
      memcpy(r, in, sizeof *r);
      payload->assign(in + sizeof *r, size_t(n) - sizeof *r);
      return true;
    };
    Header r{};
    std::string payload;
    // Decides the case: true when the first answer ended the wait, false when it is being held
    // back.
    EXPECT_EQ(frame(&r, &payload), k.atOnce);
    int next = MsgReceiveTimeout(att->chid, buf, sizeof buf, &info, 5000);
    // The queued message is received in both situations, even after an error for the first, and
    // under the same receive id.
    ASSERT_EQ(next, first);
    ASSERT_EQ(std::string(buf, info.msglen), "next");
    ASSERT_EQ(MsgReply(next, 2, "next!", 5), 0);
    // When the first answer came at once it has already been read above, so only the second is
    // left.
    if (!k.atOnce) {
      ASSERT_TRUE(frame(&r, &payload)) << "the held reply goes first";
      EXPECT_EQ(r.kind, ipc_frame::kReply);
      EXPECT_EQ(r.seq, 1u);
      EXPECT_EQ(r.value, k.status);
      EXPECT_EQ(payload, "first!");
    }
    ASSERT_TRUE(frame(&r, &payload));
    EXPECT_EQ(r.kind, ipc_frame::kReply);
    EXPECT_EQ(r.seq, 2u);
    EXPECT_EQ(r.value, 2);
    EXPECT_EQ(payload, "next!");
    // Catches a held reply that is sent twice, or one that is still sent after an error.
    EXPECT_FALSE(frame(&r, &payload)) << "nothing else";
    close(fd);
  }
  EXPECT_EQ(name_detach(att, 0), 0);
}

TEST_F(IpcTest, PulsesReachTheServer) {
  Child server = StartServer("pq");
  ASSERT_TRUE(WaitForName("pq", 5000));
  int coid = name_open("pq", 0);
  ASSERT_GT(coid, 0);
  // Pulses get no answer, so the test asks with "Q" afterwards what the server has seen.
  EXPECT_EQ(MsgSendPulse(coid, 10, 1, 100), 0);
  EXPECT_EQ(MsgSendPulse(coid, 10, 127, -5), 0);
  // A signed byte ends at 127. The refused pulse must not reach the server, which is why "Q"
  // reports 2 and not 3.
  EXPECT_EQ(MsgSendPulse(coid, 10, 128, 0), -1) << "codes are one byte";
  // Larger than the two expected, so extra pulses would be counted rather than cut off.
  PulseSeen seen[4];
  EXPECT_EQ(MsgSend(coid, "Q", 1, seen, sizeof seen), 2);
  // The pulses are reported in the order in which they were sent.
  EXPECT_EQ(seen[0].code, 1);
  EXPECT_EQ(seen[0].value, 100);
  EXPECT_EQ(seen[1].code, 127);
  EXPECT_EQ(seen[1].value, -5);
}

TEST_F(IpcTest, DeadPeerIsAnErrorNotAHang) {
  Child server = StartServer("dies");
  ASSERT_TRUE(WaitForName("dies", 5000));
  int coid = name_open("dies", 0);
  ASSERT_GT(coid, 0);
  errno = 0;
  // "S" makes the server exit without answering, so the waiting send has to be ended by the closed
  // connection.
  EXPECT_EQ(Send(coid, "S"), -1) << "the server exits while we wait";
  EXPECT_EQ(errno, ESRCH);
  // Later use of the same connection fails at once in the same way, for messages and for pulses.
  EXPECT_EQ(Send(coid, "E"), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(MsgSendPulse(coid, 10, 1, 1), -1);
  // 9 is the status the server exits with, which confirms that it ended by itself on the command.
  EXPECT_EQ(server.Wait(5000), 9);
  EXPECT_EQ(name_open("dies", 0), -1) << "its name is stale";
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(IpcTest, ListenerThatNeverAcceptsIsAnErrorNotAHang) {
  // A name whose owner stopped accepting: its socket's backlog is full.
  char path[4096];
  // Translating the path also creates the node's directories, so bind finds the one it needs.
  ASSERT_GT(ipc_real_path("/dev/name/local/stuck", path, sizeof path), 0);
  int listener = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address is filled in directly, without the detour that MakeAddress takes for long paths,
  // so the path has to fit.
  ASSERT_LT(strlen(path), sizeof addr.sun_path);
  strcpy(addr.sun_path, path);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  std::vector<int> queued;
  // Non-blocking connects fill the backlog until one fails. The sockets are kept open, because
  // closing them would not show a listener that is still being held up.
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      break;
    }
    queued.push_back(fd);
    // Ends the test if the backlog never fills.
    ASSERT_LT(queued.size(), 100u);
  }
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(name_open("stuck", 0), -1);
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // ConnectPath gives up after 5000 ms; the limit of 10 s leaves room for a slow machine.
  EXPECT_LT(waited, 10.0);
  for (int fd : queued) close(fd);
  close(listener);
  // Closing a bound socket leaves its file behind, so it is removed by hand.
  unlink(path);
}

TEST_F(IpcTest, SendTimeoutDropsTheLateReply) {
  Child server = StartServer("slow");
  ASSERT_TRUE(WaitForName("slow", 5000));
  int coid = name_open("slow", 0);
  ASSERT_GT(coid, 0);
  char buf[16];
  errno = 0;
  // The server answers "W" later than the 50 ms allowed, so the client leaves while the reply is
  // still to come.
  EXPECT_EQ(MsgSendTimeout(coid, "W", 1, buf, sizeof buf, 50), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  std::string reply;
  // Uses the same connection, on which the reply to "W" still arrives; taking it for this one
  // would give the wrong status and text.
  EXPECT_EQ(Send(coid, "Eabc", &reply), 4) << "not the late reply to W";
  EXPECT_EQ(reply, "Eabc");
  // With enough time the same call succeeds, so an earlier time-out leaves no trace on the
  // connection.
  EXPECT_EQ(MsgSendTimeout(coid, "Edef", 4, buf, sizeof buf, 2000), 4);
}

TEST_F(IpcTest, TimerPulsesOneShotAndPeriodic) {
  int chid = ChannelCreate(0);
  ASSERT_GT(chid, 0);
  int coid = ConnectAttach(ND_LOCAL_NODE, 0, chid, _NTO_SIDE_CHANNEL, 0);
  ASSERT_GT(coid, 0);
  int timer = timer_create_pulse(coid, 6, 77);
  ASSERT_GT(timer, 0);
  char buf[64];
  _msg_info info;
  // Creating a timer does not start it; timer_settime_ms does.
  EXPECT_EQ(MsgReceiveTimeout(chid, buf, sizeof buf, &info, 30), -1) << "not armed yet";
  EXPECT_EQ(errno, ETIMEDOUT);

  // The first value is the delay and the second the interval, where 0 means a single pulse.
  ASSERT_EQ(timer_settime_ms(timer, 20, 0), 0);
  ASSERT_EQ(MsgReceiveTimeout(chid, buf, sizeof buf, &info, 2000), 0);
  _pulse p;
  memcpy(&p, buf, sizeof p);
  EXPECT_EQ(p.code, 6);
  EXPECT_EQ(p.value.sival_int, 77);
  // Waits five times the delay, long enough for a wrongly repeated pulse to arrive.
  EXPECT_EQ(MsgReceiveTimeout(chid, buf, sizeof buf, &info, 100), -1) << "one shot";

  ASSERT_EQ(timer_settime_ms(timer, 10, 0), 0) << "re-armed";
  EXPECT_EQ(MsgReceiveTimeout(chid, buf, sizeof buf, &info, 2000), 0);

  // First after 10 ms and then every 10 ms; three pulses in a row show that it repeats.
  ASSERT_EQ(timer_settime_ms(timer, 10, 10), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(MsgReceiveTimeout(chid, buf, sizeof buf, &info, 2000), 0);
  ASSERT_EQ(timer_settime_ms(timer, 0, 0), 0) << "disarmed";
  // Pulses sent before the timer was disarmed may still be queued. They are drained until 30 ms,
  // three intervals, pass in silence.
  while (MsgReceiveTimeout(chid, buf, sizeof buf, &info, 30) == 0) {
  }
  EXPECT_EQ(MsgReceiveTimeout(chid, buf, sizeof buf, &info, 60), -1);

  // A pulse to the own channel, and the channel's descriptor for select loops.
  int fd = ChannelFd(chid);
  pollfd pfd{fd, POLLIN, 0};
  // An empty channel must not look readable, or a select loop would spin.
  EXPECT_EQ(poll(&pfd, 1, 0), 0);
  EXPECT_EQ(MsgSendPulse(coid, 10, 3, 9), 0);
  EXPECT_EQ(poll(&pfd, 1, 1000), 1);
  EXPECT_EQ(MsgReceive(chid, buf, sizeof buf, &info), 0);
  memcpy(&p, buf, sizeof p);
  EXPECT_EQ(p.code, 3);
  EXPECT_EQ(p.value.sival_int, 9);
  // The one thread that could receive this message is the one that would wait for its reply, so
  // the call is refused with EDEADLK.
  EXPECT_EQ(MsgSend(coid, "x", 1, buf, sizeof buf), -1) << "would wait for itself";
  EXPECT_EQ(errno, EDEADLK);

  EXPECT_EQ(timer_delete_pulse(timer), 0);
  // The id of a deleted timer is refused.
  EXPECT_EQ(timer_settime_ms(timer, 10, 0), -1);
  EXPECT_EQ(ConnectDetach(coid), 0);
  EXPECT_EQ(ChannelDestroy(chid), 0);
  // A destroyed channel gives EINVAL, which sets it apart from an empty one that gives ETIMEDOUT.
  EXPECT_EQ(MsgReceiveTimeout(chid, buf, sizeof buf, &info, 0), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(IpcTest, NameListingStaleReplacementAndConnectByPidChid) {
  // "pidchid" makes the server register a second entry named after its process and channel, beside
  // its own name.
  Child first = StartServer("MRTDBS/S1", {"64512", "pidchid"});
  ASSERT_TRUE(WaitForName("MRTDBS/S1", 5000));
  pid_t pid = 0;
  int chid = 0;
  // The "<pid>:<chid>" entry follows the name.
  ASSERT_TRUE(WaitUntil([&] { return FindPidChid("/dev/name/local/MRTDBS", &pid, &chid); }, 5000));
  EXPECT_EQ(pid, first.pid());
  // Comparing the whole set also catches leftovers such as temporary entries.
  EXPECT_EQ(List("/dev/name/local/MRTDBS"),
            (std::set<std::string>{"S1", PidChid(first.pid(), chid)}));

  // Reached by process and channel, as clients of other nodes do.
  int coid = ConnectAttach(ND_LOCAL_NODE, pid, chid, _NTO_SIDE_CHANNEL, 0);
  ASSERT_GT(coid, 0);
  std::string reply;
  EXPECT_EQ(Send(coid, "Eby pid", &reply), 7);
  // The process lives but has no such channel, and the error is the same ESRCH as for a dead peer.
  EXPECT_EQ(ConnectAttach(ND_LOCAL_NODE, pid, chid + 5, _NTO_SIDE_CHANNEL, 0), -1);
  EXPECT_EQ(errno, ESRCH);

  // A live name is not taken over.
  EXPECT_EQ(name_attach(nullptr, "MRTDBS/S1", 0), nullptr);
  EXPECT_EQ(errno, EEXIST);

  // Killed: its entries stay behind, stale; the next server replaces them.
  first.Kill();
  EXPECT_EQ(name_open("MRTDBS/S1", 0), -1);
  Child second = StartServer("MRTDBS/S1", {"64512", "pidchid"});
  ASSERT_TRUE(WaitForName("MRTDBS/S1", 5000));
  // The pid is part of the condition because the dead server's entry may still be there and be
  // found first.
  ASSERT_TRUE(WaitUntil(
      [&] { return FindPidChid("/dev/name/local/MRTDBS", &pid, &chid) && pid == second.pid(); },
      5000));
  // Two entries are left, the name and the new pid:chid.
  EXPECT_EQ(List("/dev/name/local/MRTDBS").size(), 2u) << "the dead server's entry is gone";
  int coid2 = name_open("MRTDBS/S1", 0);
  ASSERT_GT(coid2, 0);
  EXPECT_EQ(Send(coid2, "Enew", &reply), 4);

  // A normal end (exit without detaching) removes the entries.
  EXPECT_EQ(Send(coid2, "K"), 0);
  EXPECT_EQ(second.Wait(5000), 0);
  EXPECT_EQ(List("/dev/name/local/MRTDBS"), std::set<std::string>{});

  // Own registrations are listed too and go at detach.
  name_attach_t* a = name_attach(nullptr, "qvas/x", 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(List("/dev/name/local/qvas"), std::set<std::string>{"x"});
  EXPECT_EQ(name_detach(a, 0), 0);
  EXPECT_EQ(List("/dev/name/local/qvas"), std::set<std::string>{});
  // Refused are an empty name, an absolute one, one with "..", one with an empty component and one
  // that ends in a slash.
  for (const char* bad : {"", "/abs", "a/../b", "a//b", "dir/"})
    EXPECT_EQ(name_attach(nullptr, bad, 0), nullptr) << bad;
}

TEST_F(IpcTest, NameOnASecondNode) {
  // The test process becomes node 1 named alpha. The paths are keyed on these variables, so the
  // change takes effect at the next call.
  setenv("MVRNODE", "1", 1);
  setenv("DOVREL_NODENAME", "alpha", 1);
  // Creates the root of node 1 and the "alpha" link that the lookups below rely on.
  ASSERT_NE(ipc_node_root(), nullptr);
  Child server = StartServer("MRTDBS/S2", {"64512", "pidchid"},
                             {"MVRNODE=2", "DOVREL_NODENAME=beta"});
  // The prefix makes the wait look in the other node's registry, reached through its link.
  ASSERT_TRUE(WaitForName("MRTDBS/S2", 5000, "/net/beta"));
  EXPECT_EQ(name_open("MRTDBS/S2", 0), -1) << "not on this node";

  EXPECT_EQ(ipc_node_number(), 1);
  EXPECT_STREQ(ipc_node_name(), "alpha");
  char* end = nullptr;
  const char* path = "/net/beta/dev/name/local";
  // The name "beta" leads through its link to "../node/2", hence 2, and end is left at the rest of
  // the path.
  EXPECT_EQ(netmgr_strtond(path, &end), 2);
  EXPECT_STREQ(end, "/dev/name/local");
  EXPECT_EQ(netmgr_strtond("/net/alpha", nullptr), 0) << "the own node";
  EXPECT_EQ(netmgr_strtond("/net/gamma", nullptr), -1);
  // Node 2 knows our node, which is 0 to ourselves, by its number 1.
  EXPECT_EQ(netmgr_remote_nd(2, 0), 1);
  // No node 9 has a root directory, so it counts as down.
  EXPECT_EQ(netmgr_remote_nd(9, 0), -1);
  char name[64];
  EXPECT_GT(netmgr_ndtostr(0, 2, name, sizeof name), 0);
  EXPECT_STREQ(name, "/net/beta");
  EXPECT_EQ(List("/net"), (std::set<std::string>{"alpha", "beta"}));

  pid_t pid = 0;
  int chid = 0;
  ASSERT_TRUE(WaitUntil(
      [&] { return FindPidChid("/net/beta/dev/name/local/MRTDBS", &pid, &chid); }, 5000));
  EXPECT_EQ(pid, server.pid());
  EXPECT_TRUE(List("/net/beta/dev/name/local/MRTDBS").count("S2"));
  // The number from netmgr_strtond selects the node whose channel directory is searched.
  int coid = ConnectAttach(2, pid, chid, _NTO_SIDE_CHANNEL, 0);
  ASSERT_GT(coid, 0);
  Seen s{};
  ASSERT_EQ(MsgSend(coid, "R", 1, &s, sizeof s), 0);
  EXPECT_EQ(s.nd, 1) << "the server sees our node";
  EXPECT_EQ(s.pid, getpid());
  // The process and channel behind a name, on another node and on the own.
  pid_t owner = 0;
  int ownerChid = 0;
  EXPECT_EQ(name_owner("/net/beta/dev/name/local/MRTDBS/S2", &owner, &ownerChid), 0);
  EXPECT_EQ(owner, server.pid());
  EXPECT_EQ(ownerChid, chid);
  // A name that does not exist fails even though its directory does.
  EXPECT_EQ(name_owner("/net/beta/dev/name/local/MRTDBS/NOSUCH", &owner, &ownerChid), -1);
  name_attach_t* mine = name_attach(nullptr, "OWNED", 0);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(name_owner("/dev/name/local/OWNED", &owner, &ownerChid), 0);
  EXPECT_EQ(owner, getpid());
  EXPECT_EQ(ownerChid, mine->chid);
  name_detach(mine, 0);

  // Live names of every node that contain a part; not those below a sub-directory.
  EXPECT_EQ(name_count_live("S2"), 0);
  name_attach_t* own = name_attach(nullptr, "LAUNCH_1", 0);
  Child other = StartServer("LAUNCH_2", {"64512"}, {"MVRNODE=2", "DOVREL_NODENAME=beta"});
  ASSERT_TRUE(WaitForName("LAUNCH_2", 5000, "/net/beta"));
  // One name is on node 1 and the other on node 2, so the count spans both.
  EXPECT_EQ(name_count_live("LAUNCH_"), 2);
  other.Kill();
  // The killed server's entry is still there, but nobody answers behind it.
  EXPECT_EQ(name_count_live("LAUNCH_"), 1);
  name_detach(own, 0);
  EXPECT_EQ(name_count_live("LAUNCH_"), 0);

  // The owners of the names under a registry directory of the own node, while they hold them.
  name_attach_t* asking = name_attach(nullptr, "ASKING/own", 0);
  Child peer = StartServer("ASKING/peer");
  Child elsewhere = StartServer("ASKING/beta", {}, {"MVRNODE=2", "DOVREL_NODENAME=beta"});
  ASSERT_TRUE(WaitForName("ASKING/peer", 5000));
  ASSERT_TRUE(WaitForName("ASKING/beta", 5000, "/net/beta"));
  pid_t owners[4] = {};
  // Three servers hold names under ASKING, but the one on beta is on another node, which leaves
  // two.
  ASSERT_EQ(name_owners_under("ASKING", owners, 4), 2);
  // Compared as a set, so the test does not depend on the order of the owners.
  EXPECT_EQ(std::set<pid_t>(owners, owners + 2), (std::set<pid_t>{getpid(), peer.pid()}));
  peer.Kill();  // its entry stays behind, stale
  ASSERT_EQ(name_owners_under("ASKING", owners, 4), 1);
  EXPECT_EQ(owners[0], getpid());
  name_detach(asking, 0);
  EXPECT_EQ(name_owners_under("ASKING", owners, 4), 0);
  // A directory that does not exist gives 0 owners and not an error.
  EXPECT_EQ(name_owners_under("NOSUCH", owners, 4), 0);
  elsewhere.Kill();
}

TEST_F(IpcTest, RunDirectoryIsPrivate) {
  std::string dir = run_.path() + "/run";
  // Made with 0755 before ipc_run_dir is first called here, so the check has group and other bits
  // to remove.
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  ASSERT_NE(ipc_run_dir(), nullptr);
  EXPECT_EQ(std::string(ipc_run_dir()), dir);
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A symlink in its place is refused.
  std::string other = run_.path() + "/other";
  // The target is a private directory of this user, so being a link is the one reason left for
  // refusing it.
  ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
  std::string link = run_.path() + "/linked";
  ASSERT_EQ(symlink(other.c_str(), link.c_str()), 0);
  setenv("DOVREL_RUNDIR", link.c_str(), 1);
  EXPECT_EQ(ipc_run_dir(), nullptr);
  // Going back to the good directory shows that a refusal does not stick: the key changes and the
  // checks run again.
  setenv("DOVREL_RUNDIR", dir.c_str(), 1);
  EXPECT_NE(ipc_run_dir(), nullptr);
  char real[512];
  ASSERT_GT(ipc_real_path("/dev/name/local/X", real, sizeof real), 0);
  // The whole registry path is appended to the root of node 0.
  EXPECT_EQ(std::string(real), dir + "/node/0/dev/name/local/X");
  // Paths outside "/net" and "/dev/name" pass through unchanged.
  ASSERT_GT(ipc_real_path("/etc/passwd", real, sizeof real), 0);
  EXPECT_STREQ(real, "/etc/passwd");
}

TEST_F(IpcTest, ProcessesOfTheOwnNode) {
  // The own node is the run directory and the node number a process was started with.
  dovrel::test::TempDir other;
  struct Case {
    std::vector<std::string> env;
    bool own;
  } cases[] = {
      {{}, true},
      {{"DOVREL_RUNDIR=" + std::string(ipc_run_dir()) + "/."}, true},  // written otherwise
      {{"DOVREL_RUNDIR=" + other.path()}, false},       // a second suite on the machine
      {{"MVRNODE=3"}, false},                           // another node of the same suite
  };
  // Numbers the names own0, own1 and so on, so servers in the same registry cannot collide.
  int n = 0;
  for (const Case& c : cases) {
    Child peer = StartServer("own" + std::to_string(n++), {}, c.env);
    ASSERT_TRUE(peer.ok());
    // Judged from the environment the peer was started with, so the expected value follows from
    // c.env alone.
    EXPECT_EQ(ipc_pid_on_own_node(peer.pid()), c.own) << testing::PrintToString(c.env);
  }
  EXPECT_TRUE(ipc_pid_on_own_node(getpid()));
  EXPECT_FALSE(ipc_pid_on_own_node(1));  // a process outside the suite
  // 0 is not a process id and is refused before /proc is consulted.
  EXPECT_FALSE(ipc_pid_on_own_node(0));
}

}  // namespace
