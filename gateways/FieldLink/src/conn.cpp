// The service loop: accepting the OPC side's connections, receiving each 1028-byte message
// under the I/O time-out, performing it and sending it back.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "gateways/FieldLink/bridge.h"
#include "gateways/FieldLink/fieldlink.h"

// A single select loop serves the listening socket and the open connections in turn. Each complete
// request is turned into its reply in place by the operation groups and sent back before the next
// socket is read. The descriptor number doubles as the index into the connection table, and
// closing a socket also releases its slot. A slow peer or operation therefore holds up the other
// connections.
BridgeConn GConn[kMaxConnections];

namespace {
std::uint8_t gMsg[bridge::kMessageSize];
}

// Also run on a slot that is already empty, before a new connection takes it over; the slots are
// static, so shrinking is what gives the stores' memory back.
void BridgeConn::Release() {
  if (file) std::fclose(file);
  file = nullptr;
  hist.clear();
  hist.shrink_to_fit();
  histText = false;
  histBase = 0;
  histOn = {};
  events.clear();
  events.shrink_to_fit();
  lastFile = false;
  inUse = false;
}

void CloseConnection(int fd) {
  if (fd >= 0 && fd < kMaxConnections) GConn[fd].Release();
  close(fd);
}

int adm_tcp_main(int listenSocket) {
  for (;;) {
    fd_set rd;
    // select overwrites the set with the ready descriptors, so it is rebuilt on each pass.
    FD_ZERO(&rd);
    FD_SET(listenSocket, &rd);
    int top = listenSocket;
    for (int fd = 0; fd < kMaxConnections; ++fd)
      if (GConn[fd].inUse) {
        FD_SET(fd, &rd);
        if (fd > top) top = fd;
      }
    timeval tv{5, 0};
    int n = select(top + 1, &rd, nullptr, nullptr, &tv);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::perror("select");
      return 1;
    }
    if (n == 0) continue;
    if (FD_ISSET(listenSocket, &rd)) make_new_echo(listenSocket);
    // A connection accepted just above was not in the set, so it is first read on a later pass.
    for (int fd = 0; fd < kMaxConnections; ++fd)
      if (GConn[fd].inUse && FD_ISSET(fd, &rd)) read_and_echo(fd);
  }
}

void make_new_echo(int listenSocket) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  int fd = accept(listenSocket, reinterpret_cast<sockaddr*>(&peer), &len);
  if (fd < 0) {
    MonPrint("\n\rCould not accept new connection");
    return;
  }
  char address[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
  if (peer.sin_family != AF_INET || !PeerAllowed(peer.sin_addr.s_addr)) {
    MonPrint("\n\rRefused connection from %s:%d\n", address, int(ntohs(peer.sin_port)));
    close(fd);
    return;
  }
  // The limit is on the descriptor number, not the count: with 0 to 3 taken by the standard
  // streams and the listener, 28 slots remain.
  if (fd >= kMaxConnections) {
    MonPrint("\n\rNo room for connection from %s:%d\n", address, int(ntohs(peer.sin_port)));
    close(fd);
    return;
  }
  GConn[fd].Release();
  GConn[fd].inUse = true;
  MonPrint("\n\rCreated socket #%d from %s:%d\n", fd, address, int(ntohs(peer.sin_port)));
}

void read_and_echo(int fd) {
  std::memset(gMsg, 0, sizeof gMsg);
  ArmTimer(1);
  // TCP may deliver a message in pieces, so this waits for all 1028 bytes; after a short read of,
  // say, 500, the remainder would be taken for the next message's start, hence the close below.
  ssize_t l = recv(fd, gMsg, sizeof gMsg, MSG_WAITALL);
  ArmTimer(0);
  // A whole message counts even when the timer ran out just after it came.
  if (l <= 0 || std::size_t(l) != sizeof gMsg) {
    MonPrint("\n\rREAD:Closing socket #%d, l:%d s:%d r:%d\n", fd, int(l), int(GBrokenPipe),
             int(GIoTimedOut));
    CloseConnection(fd);
    return;
  }
  CtrlPrint("read_and_echo: msg_type=%d\n", int(bridge::GetI16(gMsg, bridge::kOffType)));
  if (!BridgeExecute(GConn[fd], gMsg)) {
    MonPrint("\n\rREAD:Closing socket #%d", fd);
    CloseConnection(fd);
    return;
  }
  write_and_echo(fd, gMsg);
}

bool write_and_echo(int fd, const std::uint8_t* msg) {
  ArmTimer(1);
  ssize_t rc = send(fd, msg, bridge::kMessageSize, MSG_NOSIGNAL);
  // Saved first, since disarming the timer may change errno.
  int err = errno;
  ArmTimer(0);
  if (rc != ssize_t(bridge::kMessageSize)) {
    MonPrint("\n\rWRITE:Closing socket #%d, rc:%d, errno=%d, s:%d r:%d\n", fd, int(rc), err,
             int(GBrokenPipe), int(GIoTimedOut));
    CloseConnection(fd);
    return false;
  }
  return true;
}

bool BridgeExecute(BridgeConn& conn, std::uint8_t* msg) {
  const int type = bridge::GetI16(msg, bridge::kOffType);
  if (type == bridge::kClose) return false;
  // The groups are tried in order until one claims the type; otherwise the result is -999.
  bool known = false;
  int result = ExecDatabase(type, msg, &known);
  if (!known) result = ExecExport(conn, type, msg, &known);
  if (!known) result = ExecFileOrSystem(conn, type, msg, &known);
  if (!known) result = bridge::kResultUnknownType;
  // The echo types come back exactly as they came.
  if (type != bridge::kEcho9 && type != bridge::kEcho10)
    bridge::PutI16(msg, bridge::kOffResult, result);
  return true;
}
