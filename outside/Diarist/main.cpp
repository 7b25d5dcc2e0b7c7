// Stand-in for the event logger Diarist: subscribes to the server's alarm list (request 40),
// reads what is new every second (request 42) and appends each 436-byte entry to the daily
// event file of its local date in <CONFPATH>/Events, named by six digits YYMMDD.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/ipc/ipc.h"

namespace {

constexpr size_t kEntrySize = 436;  // AlarmEventRecord
volatile sig_atomic_t g_stop = 0;
void OnTerm(int) { g_stop = 1; }

uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

std::string DayFile(double stamp) {
  time_t t = time_t(stamp);
  if (t <= 0) t = std::time(nullptr);
  struct tm lt{};
  localtime_r(&t, &lt);
  char name[40];
  std::snprintf(name, sizeof name, "%02d%02d%02d", lt.tm_year % 100, lt.tm_mon + 1, lt.tm_mday);
  return name;
}

void Append(const std::string& dir, const uint8_t* entry) {
  double stamp;
  std::memcpy(&stamp, entry + 8, sizeof stamp);
  std::string path = dir + "/" + DayFile(stamp);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < kEntrySize) {
    ssize_t n = ::write(fd, entry + done, kEntrySize - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  ::close(fd);
}

bool Subscribe(int coid) {
  uint8_t req[20] = {}, rep[20] = {};
  PutU16(req, 40);
  PutU16(req + 2, 20);
  return MsgSend(coid, req, sizeof req, rep, sizeof rep) >= 0 && int16_t(GetU16(rep + 6)) == 255;
}

}  // namespace

int main(int, char**) {
  const char* server = std::getenv("SRVRNAME");
  if (!server || !*server) {
    std::fprintf(stderr, "Diarist: SRVRNAME not set\n");
    return 1;
  }
  const char* conf = std::getenv("CONFPATH");
  std::string dir = std::string(conf && *conf ? conf : "") + "/Events";
  ::mkdir(dir.c_str(), 0777);
  struct sigaction sa{};
  sa.sa_handler = OnTerm;
  sigaction(SIGTERM, &sa, nullptr);

  std::string name = std::string("MRTDBS/") + server;
  int coid = -1;
  for (int tries = 0; tries < 100 && coid < 0 && !g_stop; ++tries) {
    coid = name_open(name.c_str(), 0);
    if (coid < 0) usleep(100 * 1000);
  }
  if (coid < 0) return 1;
  bool subscribed = Subscribe(coid);
  std::vector<uint8_t> rep(IPC_MAX_MESSAGE);
  while (!g_stop) {
    if (!subscribed) {
      subscribed = Subscribe(coid);
    } else {
      uint8_t req[20] = {};
      PutU16(req, 42);
      PutU16(req + 2, 20);
      if (MsgSend(coid, req, sizeof req, rep.data(), rep.size()) < 0) break;  // server gone
      int16_t status = int16_t(GetU16(rep.data() + 6));
      if (status == 1) {
        size_t count = GetU16(rep.data() + 18);
        size_t headerSize = GetU16(rep.data() + 2);
        size_t got = MsgSendReplyLength();
        for (size_t i = 0; i < count && headerSize + (i + 1) * kEntrySize <= got; ++i)
          Append(dir, rep.data() + headerSize + i * kEntrySize);
        if (count >= 141) continue;  // more waiting: read again at once
      } else {
        subscribed = false;  // dropped (for example after a server restart): subscribe again
      }
    }
    sleep(1);
  }
  name_close(coid);
  return 0;
}
