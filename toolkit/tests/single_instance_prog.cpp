// A toolkit program that keeps one instance: qvtoolkit_single_instance <name> <log file>.
// The first start registers the name, writes "ready" to the log and answers messages for at
// most 60 seconds, logging "wakeup <length> <bytes 16-23>" for each wake-up and "other" for
// anything else. A second start wakes the first and exits with status 3; -1 from the start
// gives status 2.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/ipc/ipc.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"

namespace {

void log_line(const char* path, const char* line) {
  FILE* f = fopen(path, "a");
  if (!f) return;
  fprintf(f, "%s\n", line);
  fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  int chid = -1;
  int rc = Qv_init_process(argv[1], 0, &chid, 'W', argv[0]);
  if (rc == 1) return 3;
  if (rc != 0) {
    printf("%s: %s\n", PW_exec_name, PW_err_msg);
    return 2;
  }
  log_line(argv[2], "ready");
  const time_t end = time(nullptr) + 60;
  while (time(nullptr) < end) {
    char buf[256] = {};
    _msg_info info{};
    int rcvid = MsgReceiveTimeout(chid, buf, sizeof buf, &info, 200);
    if (rcvid <= 0) continue;
    char line[64];
    snprintf(line, sizeof line, "wakeup %d %.8s", info.msglen, buf + 16);
    if (Qv_process_wakeup_msg(buf, rcvid) == 0) {
      log_line(argv[2], line);
    } else {
      log_line(argv[2], "other");
      MsgError(rcvid, ENOSYS);
    }
  }
  Qv_detach();
  return 0;
}
