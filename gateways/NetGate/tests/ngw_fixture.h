// A real server on a tree of the test's own, NetGate started against it on a free loopback
// port with its logs in a private directory, and a scripted TCP client.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "gateways/NetGate/TcpPack.h"
#include "gateways/NetGate/ngwlog.h"
#include "platform/testsupport/testsupport.h"
#include "server/Zarn/tests/zarn_tree.h"

namespace ngw_test {

using dovrel::test::BinPath;
using dovrel::test::Child;
using dovrel::test::FreePort;
using dovrel::test::ReadFile;
using dovrel::test::WaitUntil;
using dovrel::test::WriteFile;

// A text as it stands in the CP866 logs.
inline std::string Cp(const std::string& utf8) {
  // CP866 has one byte per character, so the UTF-8 length plus a terminator is room enough: "Код"
  // goes from 6 bytes to 3. The result ends at the first zero byte.
  std::vector<char> out(utf8.size() + 1);
  utf8_to_cp866(utf8.c_str(), out.data(), int(out.size()));
  return out.data();
}

// Lies outside int16, so it can't be mistaken for a length a test forges on purpose, such as -1 or
// 1425.
constexpr int kDataSize = -100000;  // data_len = the data's size

// Passing data_len makes the header disagree with the bytes that follow. All the fields are cut to
// 16 bits, so an id of 40000 would go out as -25536.
inline std::vector<uint8_t> Pack(int type, int id, int ret = 0, int any1 = 0, int any2 = 0,
                                 const std::vector<uint8_t>& data = {},
                                 int data_len = kDataSize) {
  std::vector<uint8_t> p(TCPPACK_HEADER + data.size());
  TcpPackHeader h;
  h.msg_type = int16_t(type);
  h.pack_ID = int16_t(id);
  h.data_len = int16_t(data_len == kDataSize ? int(data.size()) : data_len);
  h.ret_code = int16_t(ret);
  h.any1 = int16_t(any1);
  h.any2 = int16_t(any2);
  EncodeTcpPackHeader(h, p.data());
  std::copy(data.begin(), data.end(), p.begin() + TCPPACK_HEADER);
  return p;
}

struct Answer {
  TcpPackHeader h;
  std::vector<uint8_t> data;
};

// A scripted client on 127.0.0.1; every wait is bounded.
class TcpClient {
 public:
  explicit TcpClient(int port, int rcvbuf = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Must precede connect: TCP settles its window scaling in the handshake.
    if (rcvbuf > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      ::close(fd_);
      // Leaves ok() false; the tests check it, or the first Send fails on the bad descriptor.
      fd_ = -1;
    }
  }
  ~TcpClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool Send(const std::vector<uint8_t>& bytes) {
    // A partial send counts as failure. MSG_NOSIGNAL turns a write to a closed peer into an error
    // instead of a SIGPIPE that would end the test program.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  // Reads exactly n bytes; false on time-out, close or error.
  bool Recv(uint8_t* out, size_t n, int timeout_ms = 10000) {
    // One deadline for all n bytes, so a peer that trickles them can't stretch the wait. Bytes
    // taken before a time-out are gone from the stream.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    size_t got = 0;
    while (got < n) {
      int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                         end - std::chrono::steady_clock::now()).count());
      if (left <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, left) <= 0) return false;
      ssize_t r = ::recv(fd_, out + got, n - got, 0);
      if (r <= 0) return false;
      got += size_t(r);
    }
    return true;
  }
  // Header and data each get timeout_ms, so a call may last twice that. If the data fails to
  // arrive, a.h already holds the new header.
  bool Read(Answer& a, int timeout_ms = 10000) {
    uint8_t h[TCPPACK_HEADER];
    if (!Recv(h, sizeof h, timeout_ms)) return false;
    a.h = DecodeTcpPackHeader(h);
    // A negative data_len is read as no data.
    a.data.assign(size_t(a.h.data_len > 0 ? a.h.data_len : 0), 0);
    return a.data.empty() || Recv(a.data.data(), a.data.size(), timeout_ms);
  }
  // True when the peer closed (EOF or reset) within the time, with no bytes before it.
  bool Closed(int timeout_ms = 10000) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    uint8_t b;
    // Takes a byte off the stream if one was waiting, so an unread answer gives false and loses
    // its first byte.
    return ::recv(fd_, &b, 1, 0) <= 0;
  }

 private:
  int fd_ = -1;
};

// The constructor changes the environment of the whole test process, so only one run should exist
// at a time.
class NetGateRun {
 public:
  NetGateRun() {
    // The server list names the server on this node; NetGate and the server inherit it.
    setenv("DOVREL_NODENAME", "ngwnode", 1);
    setenv("SRVRLIST", "T1,[0]/net/ngwnode", 1);
    cfg_ = tmp_ / "Ngw.cfg";
    // Comments alone load as an empty list; the reload test gets result=0 for such a file and -1
    // for a missing one.
    WriteFile(cfg_, "# no rights\n");
  }
  ~NetGateRun() {
    unsetenv("SRVRLIST");
    unsetenv("DOVREL_NODENAME");
  }

  zarn_test::ZarnTree& tree() { return tree_; }
  const std::string& logdir() const { return tmp_.path(); }
  const std::string& cfg() const { return cfg_; }
  int port() const { return port_; }

  std::vector<std::string> Env(std::vector<std::string> extra = {}) const {
    std::vector<std::string> env = tree_.Env();
    std::erase_if(env, [](const std::string& e) { return e.rfind("SRVRLIST=", 0) == 0; });
    env.push_back("SRVRLIST=T1,[0]/net/ngwnode");
    env.push_back("DOVREL_NGW_LOGDIR=" + tmp_.path());
    for (std::string& e : extra) {
      // The key keeps its '=', so "SRVRNAME=OTHER" replaces just that variable, and "SRVRNAME="
      // only removes it. Each entry needs an '=': without one the key is empty and matches the
      // whole list.
      std::string key = e.substr(0, e.find('=') + 1);
      std::erase_if(env, [&](const std::string& a) { return a.rfind(key, 0) == 0; });
      if (e.back() != '=') env.push_back(e);
    }
    return env;
  }

  Child StartServer(const std::vector<std::string>& args = {"-d"},
                    std::vector<std::string> env = {}) {
    tree_.WritePlant({{"PLANT", 1, "P1", 0, 1.5}, {"PLANT", 3, "T1TEXT", 0, 0}});
    env.insert(env.begin(), "SRVRLIST=T1,[0]/net/ngwnode");
    return tree_.StartServing(args, env);
  }

  // Starts NetGate on a fresh port; waits until it listens. args come after -h/-p/-D.
  Child Start(std::vector<std::string> args = {}, std::vector<std::string> env = {},
              bool wait = true) {
    // Each Start moves port(), so create clients after the Start they are meant for. A -p in args
    // doesn't change port().
    port_ = FreePort();
    std::vector<std::string> all = {"-h", "127.0.0.1", "-p", std::to_string(port_), "-D",
                                    tmp_.path()};
    all.insert(all.end(), args.begin(), args.end());
    Child c(BinPath("NetGate"), all, Env(env));
    if (wait) {
      // Each probe is a real connection, closed at once, so NetGate has seen a client before the
      // test's first. Pass wait = false when NetGate is expected to exit.
      bool up = WaitUntil([&] { return TcpClient(port_).ok(); }, 15000);
      EXPECT_TRUE(up) << "NetGate does not listen";
    }
    return c;
  }

  std::string Log(const std::string& kind, int instance = 1) const {
    return ReadFile(tmp_ / ("Ngw_" + kind + ".cur-" + std::to_string(instance) + ".txt"));
  }
  std::string StartStop() const { return ReadFile(tmp_ / "Ngw_Start.cur.txt"); }
  // Polls because NetGate writes from its own process. It searches the whole current file, so
  // older text matches too, while text rotated away does not.
  bool LogHas(const std::string& kind, const std::string& utf8, int timeout_ms = 10000,
              int instance = 1) const {
    return WaitUntil([&] { return Log(kind, instance).find(Cp(utf8)) != std::string::npos; },
                     timeout_ms);
  }

 private:
  zarn_test::ZarnTree tree_;
  dovrel::test::TempDir tmp_;
  std::string cfg_;
  int port_ = 0;
};

}  // namespace ngw_test
