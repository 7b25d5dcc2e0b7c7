// Zarnd: the server's network daemon. Listens on the TCP port of the service "Zarn"/tcp and
// relays each request of a client, unchanged, as one message to the server "MRTDBS/<SRVRNAME>";
// the reply goes back on the stream as header size + data length bytes.
//
// Usage: Zarnd [-a address]   (address to listen on; 127.0.0.1 by default)
//
// Each connection is served by a process of its own, so a request the server holds (a
// subscription read, a control waiting for its completion) never stalls the other clients.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/DatabaseMsgHeader.h"
#include "client/clientlog.h"
#include "client/faultlog.h"
#include "client/transport.h"
#include "platform/ipc/ipc.h"

namespace {

// Reads exactly n bytes; false when the client has gone or the stream broke.
bool ReadExactly(int sock, std::uint8_t* into, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t k = recv(sock, into + got, n - got, 0);
    if (k > 0) {
      got += static_cast<std::size_t>(k);
    } else if (k < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

bool WriteAll(int sock, const std::uint8_t* from, std::size_t n) {
  std::size_t sent = 0;
  while (sent < n) {
    ssize_t k = send(sock, from + sent, n - sent, MSG_NOSIGNAL);
    if (k > 0) {
      sent += static_cast<std::size_t>(k);
    } else if (k < 0 && errno == EINTR) {
      continue;
    } else {
      return false;  // the client has gone, perhaps while the server held its request
    }
  }
  return true;
}

// Serves one client until it closes the stream or an exchange fails.
void Serve(int sock, const std::string& serverName) {
  static std::uint8_t request[ZARN_MAX_MESSAGE];
  static std::uint8_t reply[ZARN_MAX_MESSAGE];
  int coid = -1;
  for (;;) {
    if (!ReadExactly(sock, request, DBMSG_HEADER_SIZE)) break;
    std::size_t length = DbMsgLength(request);
    if (length < DBMSG_HEADER_SIZE) length = DBMSG_HEADER_SIZE;
    if (length > ZARN_MAX_MESSAGE) {
      std::fprintf(stderr, "Zarnd: request of %zu bytes refused\n", length);
      break;
    }
    if (!ReadExactly(sock, request + DBMSG_HEADER_SIZE, length - DBMSG_HEADER_SIZE)) break;
    if (coid < 0) coid = name_open(serverName.c_str(), 0);
    if (coid < 0) break;  // no server: the client sees the stream close
    if (MsgSend(coid, request, length, reply, sizeof reply) == -1) break;
    std::size_t got = MsgSendReplyLength();
    if (got > sizeof reply) got = sizeof reply;
    std::size_t answer = DbMsgLength(reply);
    if (got < DBMSG_HEADER_SIZE) std::memset(reply + got, 0, DBMSG_HEADER_SIZE - got);
    if (answer < DBMSG_HEADER_SIZE) answer = DBMSG_HEADER_SIZE;
    if (answer > sizeof reply) answer = sizeof reply;
    if (answer > got) std::memset(reply + got, 0, answer - got);
    if (!WriteAll(sock, reply, answer)) break;
  }
  if (coid >= 0) name_close(coid);
}

}  // namespace

int main(int argc, char** argv) {
  const char* address = "127.0.0.1";
  int opt;
  while ((opt = getopt(argc, argv, "a:")) != -1) {
    if (opt == 'a') {
      address = optarg;
    } else {
      std::fprintf(stderr, "Usage: Zarnd [-a address]\n");
      return 2;
    }
  }
  // A start that fails is told in the system error log too, which the fault viewer shows the
  // operator: the server that starts the daemon goes on without it, and the standard error
  // reaches only a console nobody reads.
  GszAppName = "Zarnd";
  const char* server = std::getenv("SRVRNAME");
  if (!server || !*server) {
    std::fprintf(stderr, "Zarnd: SRVRNAME is not set\n");
    ZarnLogText(28005);
    return 1;
  }
  std::string serverName = std::string("MRTDBS/") + server;

  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction reap {};
  reap.sa_handler = SIG_IGN;
  reap.sa_flags = SA_NOCLDWAIT;  // connection processes are reaped by the system
  sigaction(SIGCHLD, &reap, nullptr);

  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<std::uint16_t>(ZarnServicePort()));
  const std::string where = std::string(address) + ":" + std::to_string(ZarnServicePort());
  // A mistyped address is told as such: no system call failed, so there is no error number.
  if (inet_pton(AF_INET, address, &at.sin_addr) != 1) {
    std::fprintf(stderr, "Zarnd: cannot listen on %s: not an IPv4 address\n", where.c_str());
    ZarnLogText(28136, where.c_str());
    return 1;
  }
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  if (listener >= 0) setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      listen(listener, 16) != 0) {
    const int error = errno;  // of the call that failed: none is made after it
    std::fprintf(stderr, "Zarnd: cannot listen on %s: %s\n", where.c_str(), std::strerror(error));
    ZarnLogText(28134, (where + " (errno=" + std::to_string(error) + ")").c_str());
    return 1;
  }
  pid_t daemon = getpid();
  for (;;) {
    int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) {
        usleep(100 * 1000);  // out of descriptors: let connections end
        continue;
      }
      std::perror("Zarnd: accept");
      return 1;
    }
    pid_t child = fork();
    if (child == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // ends with the daemon
      if (getppid() != daemon) _exit(0);
      close(listener);
      Serve(client, serverName);
      close(client);
      _exit(0);
    }
    if (child < 0) std::perror("Zarnd: fork");
    close(client);
  }
}
