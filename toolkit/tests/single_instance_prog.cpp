// A toolkit program that keeps one instance: qvtoolkit_single_instance <name> <log file>
// [gui|channel].
// The first start registers the name, writes "ready" to the log and answers messages for at
// most 60 seconds. Without "gui" it receives itself and logs "wakeup <length> <bytes 16-23>"
// for each wake-up and "other" for anything else; with "gui" it opens a window and lets the
// toolkit answer wake-ups from the GUI loop, logging "other" for anything else; with "channel"
// it opens a window and takes every message of the channel in its own handler from the GUI
// loop, logging "wakeup" for each wake-up it answered and "other" for anything else. A second start
// wakes the first and exits with status 3; -1 from the start gives status 2.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/gui/events.h"
#include "platform/gui/widgets.h"
#include "platform/ipc/ipc.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"

namespace {

const char* g_log = nullptr;

void log_line(const char* line) {
  FILE* f = fopen(g_log, "a");
  if (!f) return;
  fprintf(f, "%s\n", line);
  fclose(f);
}

void on_other(void*, int rcvid, const _msg_info*, void*) {
  log_line("other");
  MsgError(rcvid, ENOSYS);
}

void on_channel(void* msg, int rcvid, const _msg_info* info, void* data) {
  if (Qv_process_wakeup_msg(msg, rcvid) != -1)
    log_line("wakeup");
  else
    on_other(msg, rcvid, info, data);
}

int run_gui(bool all) {
  PtInit(nullptr);
  PtWidget_t* window = PtCreateWidget(PtWindow, nullptr, 0, nullptr);
  PtRealizeWidget(window);
  int added = all ? Qv_add_channel_input(on_channel, nullptr)
                  : Qv_add_wakeup_input(window, on_other, nullptr);
  if (added != 0) return 4;
  PtAppAddTimer(60000, 0, [](void*, unsigned) -> int { PtExit(0); }, nullptr);
  log_line("ready");
  PtMainLoop();
  return 0;
}

int run_plain(int chid) {
  log_line("ready");
  const time_t end = time(nullptr) + 60;
  while (time(nullptr) < end) {
    char buf[256] = {};
    _msg_info info{};
    int rcvid = MsgReceiveTimeout(chid, buf, sizeof buf, &info, 200);
    if (rcvid <= 0) continue;
    char line[64];
    snprintf(line, sizeof line, "wakeup %d %.8s", info.msglen, buf + 16);
    if (Qv_process_wakeup_msg(buf, rcvid) == 0)
      log_line(line);
    else
      on_other(buf, rcvid, &info, nullptr);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  g_log = argv[2];
  int chid = -1;
  int rc = Qv_init_process(argv[1], 0, &chid, 'W', argv[0]);
  if (rc == 1) return 3;
  if (rc != 0) {
    printf("%s: %s\n", PW_exec_name, PW_err_msg);
    return 2;
  }
  const char* mode = argc > 3 ? argv[3] : "";
  rc = strcmp(mode, "gui") == 0       ? run_gui(false)
       : strcmp(mode, "channel") == 0 ? run_gui(true)
                                      : run_plain(chid);
  Qv_detach();
  return rc;
}
