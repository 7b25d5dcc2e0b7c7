// What the messaging benchmarks are measured against: a raw SOCK_SEQPACKET ping-pong with a
// forked peer, and a console reporter that keeps the median of each benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ipc/ipc.h"

namespace bench {

// A forked helper must not outlive the benchmark, however it ends.
inline void DieWithParent() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

// A peer on a socket pair: each request's first 4 bytes give the size of its answer, so one
// peer serves every pair of message sizes.
class RawPingPong {
 public:
  void Start() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) exit(1);
    peer_ = fork();
    if (peer_ == 0) {
      DieWithParent();
      close(sv[0]);
      static char buf[IPC_MAX_MESSAGE];
      for (;;) {
        ssize_t n = recv(sv[1], buf, sizeof buf, 0);
        if (n < 4) _exit(0);
        std::uint32_t size;
        std::memcpy(&size, buf, 4);
        send(sv[1], buf, size, MSG_NOSIGNAL);
      }
    }
    close(sv[1]);
    fd_ = sv[0];
  }

  // One round trip of a request and a reply of the given sizes.
  bool Exchange(size_t request, size_t reply) {
    static char out[IPC_MAX_MESSAGE], in[IPC_MAX_MESSAGE];
    std::uint32_t r = std::uint32_t(reply);
    std::memcpy(out, &r, 4);
    return send(fd_, out, request, MSG_NOSIGNAL) == ssize_t(request) &&
           recv(fd_, in, sizeof in, 0) == ssize_t(reply);
  }

  void Stop() {
    close(fd_);
    kill(peer_, SIGKILL);
    waitpid(peer_, nullptr, 0);
  }

 private:
  pid_t peer_ = -1;
  int fd_ = -1;
};

// Console output as usual, keeping the median time of each benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  explicit MedianReporter(OutputOptions options = OO_Defaults) : ConsoleReporter(options) {}
  std::map<std::string, double> medians;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.aggregate_name == "median") medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace bench
