// The real server on a test's own tree, the real FieldLink attached to it, and a scripted OPC
// peer that speaks 1028-byte bridge messages to it over loopback TCP.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "gateways/FieldLink/bridge.h"
#include "server/Zarn/tests/records_fixture.h"

namespace fieldlink_test {

namespace ts = dovrel::test;
using Msg = std::array<std::uint8_t, bridge::kMessageSize>;

inline Msg M(int type) {
  Msg m{};
  bridge::PutI16(m.data(), 0, type);
  return m;
}
inline int Result(const Msg& m) { return bridge::GetI16(m.data(), bridge::kOffResult); }
inline int I16(const Msg& m, std::size_t at) { return bridge::GetI16(m.data(), at); }
inline int I32(const Msg& m, std::size_t at) { return bridge::GetI32(m.data(), at); }
inline std::string Text(const Msg& m, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(m.data() + at),
                     strnlen(reinterpret_cast<const char*>(m.data() + at), bridge::kMessageSize - at));
}
inline void PutText(Msg& m, std::size_t at, std::size_t size, const char* text) {
  bridge::PutText(m.data(), at, size, text);
}

using ts::FreePort;

// The OPC side.
class Peer {
 public:
  Peer() = default;
  ~Peer() { Close(); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Connects to 127.0.0.1:port, from the local address from when given.
  bool Connect(int port, const char* from = nullptr, const char* to = "127.0.0.1") {
    Close();
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (from) {
      sockaddr_in me{};
      me.sin_family = AF_INET;
      inet_pton(AF_INET, from, &me.sin_addr);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0) return false;
    }
    timeval tv{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    inet_pton(AF_INET, to, &a.sin_addr);
    return connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool SendRaw(const void* data, std::size_t n) {
    return send(fd_, data, n, MSG_NOSIGNAL) == ssize_t(n);
  }
  // One exchange; the reply (all zero with type -1 when none came).
  Msg Ask(const Msg& m) {
    Msg r{};
    bridge::PutI16(r.data(), 0, -1);
    if (!SendRaw(m.data(), m.size())) return r;
    if (recv(fd_, r.data(), r.size(), MSG_WAITALL) != ssize_t(r.size())) {
      r.fill(0);
      bridge::PutI16(r.data(), 0, -1);
    }
    return r;
  }
  // Whether the other side closes the connection within ms.
  bool ClosedWithin(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char c;
    return recv(fd_, &c, 1, MSG_DONTWAIT) == 0;
  }

 private:
  friend int PeerFd(const Peer& p);
  int fd_ = -1;
};
inline int PeerFd(const Peer& p) { return p.fd_; }

class FieldLinkEnv : public records_test::RecordsEnv {
 protected:
  void TearDown() override {
    if (link_.ok()) link_.Kill();
    RecordsEnv::TearDown();
  }

  // Starts the server (with its historian) and FieldLink with args on a port of its own.
  void StartAll(const std::vector<std::string>& args = {},
                const std::vector<std::string>& env = {}) {
    StartZarn({"-d", "-E"});
    StartLink(args, env);
  }
  void StartLink(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    port_ = FreePort();
    std::vector<std::string> all = {"-p", std::to_string(port_), "-t", "20"};
    all.insert(all.end(), args.begin(), args.end());
    link_ = ts::Child(ts::BinPath("FieldLink"), all, env);
    ASSERT_TRUE(link_.ok());
    ASSERT_TRUE(ts::WaitUntil([&] {
      Peer probe;
      if (!probe.Connect(port_)) return false;
      return bridge::GetI16(probe.Ask(M(9)).data(), 0) == 9;
    }, 20000));
    ASSERT_TRUE(peer_.Connect(port_));
  }

  ts::Child link_;
  int port_ = 0;
  Peer peer_;
};

}  // namespace fieldlink_test
