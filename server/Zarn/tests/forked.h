// A second client beside the test: a function run in a child process (on connections of its
// own), whose numbers come back through a pipe; and the times such clients measure.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace zarn_forked {

inline double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The value below which the fraction q of the values lie (0 when there are none).
inline double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t at = size_t(q * double(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

class Forked {
 public:
  explicit Forked(const std::function<std::vector<double>()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::vector<double> out = body();
      const char* p = reinterpret_cast<const char*>(out.data());
      for (size_t left = out.size() * sizeof(double); left > 0;) {
        ssize_t n = write(fds[1], p, left);
        if (n <= 0) _exit(1);
        p += n;
        left -= size_t(n);
      }
      _exit(0);
    }
    close(fds[1]);
    fd_ = pid_ > 0 ? fds[0] : -1;
    if (pid_ < 0) close(fds[0]);
  }
  ~Forked() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  Forked(const Forked&) = delete;
  Forked& operator=(const Forked&) = delete;

  bool ok() const { return pid_ > 0; }

  // Waits at most timeout_ms for the child's end: its numbers, or none when it failed.
  std::vector<double> Results(int timeout_ms) {
    std::vector<char> bytes;
    double until = NowMs() + timeout_ms;
    while (fd_ >= 0) {
      pollfd p{fd_, POLLIN, 0};
      int left = int(until - NowMs());
      if (left <= 0 || poll(&p, 1, left) <= 0) return {};
      char chunk[4096];
      ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return {};
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::vector<double> out(bytes.size() / sizeof(double));
    std::copy(bytes.begin(), bytes.begin() + long(out.size() * sizeof(double)),
              reinterpret_cast<char*>(out.data()));
    return out;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

}  // namespace zarn_forked
