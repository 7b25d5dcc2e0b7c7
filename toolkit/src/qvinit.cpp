// Process identity and the single-instance start of a toolkit program.
#include "toolkit/qvinit.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ipc/ipc.h"
#include "toolkit/qvmsg.h"

// Records the identity of the process in the PW_ globals, then looks for a running holder of its
// name and registers the name itself when the mode lets it go on. In mode 'W' a holder that is
// found gets a wake-up message, which it answers through Qv_process_wakeup_msg, and the second
// start ends there. The registration is held in attach until Qv_detach drops it.
int PW_my_pid;
int PW_my_nid;
int PW_my_nameid = -1;
char PW_host_name[256];
char PW_Help_Dir[256];
char PW_exec_name[49];
char PW_proc_name[49];
char PW_Root_Dir[256];
char PW_Run_Dir[256];
int Monitor;

namespace {

name_attach_t* attach = nullptr;  // the one registration of this process

// A running instance that does not answer must not keep the second start waiting forever.
constexpr int kWakeUpTimeoutMs = 10000;

void copy_text(char* dst, size_t size, const char* src) {
  snprintf(dst, size, "%s", src ? src : "");
}

void set_identity(const char* argv0) {
  PW_my_nid = 0;
  PW_my_pid = static_cast<int>(getpid());
  PW_my_nameid = -1;
  char host[256];
  if (gethostname(host, sizeof host) == 0) {
    // gethostname may leave a name that was cut without a terminator.
    host[sizeof host - 1] = '\0';
    copy_text(PW_host_name, sizeof PW_host_name, host);
  } else {
    PW_host_name[0] = '\0';
  }
  const char* help = getenv("QvPhUTILS_HELPPATH");
  if (!help || strcmp(help, "///") == 0)
    copy_text(PW_Help_Dir, sizeof PW_Help_Dir, "../Help");
  else
    copy_text(PW_Help_Dir, sizeof PW_Help_Dir, help);

  // "../bin/panel" gives "panel"; a missing path or one ending in a slash leaves PW_exec_name as
  // it was.
  if (argv0 && *argv0 && argv0[strlen(argv0) - 1] != '/') {
    const char* slash = strrchr(argv0, '/');
    copy_text(PW_exec_name, sizeof PW_exec_name, slash ? slash + 1 : argv0);
  }
}

void report_system_error() {
  copy_text(PW_err_msg, sizeof PW_err_msg, strerror(errno));
  if (Monitor) QvConsoleMsg(nullptr);
}

}  // namespace

int Qv_init_process(const char* regname, int global, int* chid, int mode, const char* argv0) {
  set_identity(argv0);
  // Without a name just the identity is set: nothing is registered and chid is not written.
  if (!regname || !*regname) return 0;
  copy_text(PW_proc_name, sizeof PW_proc_name, regname);

  if (mode != 'A') {
    int coid = name_open(regname, 0);
    if (coid <= 0) {
      snprintf(PW_err_msg, sizeof PW_err_msg, "Unable to locate %s", PW_exec_name);
      if (mode == 'l') return -1;
    } else {
      snprintf(PW_err_msg, sizeof PW_err_msg,
               global ? "%s is already running on the network" : "%s is already running on this node",
               regname);
      if (mode == 'W') {
        QvWakeUpMsg msg{};
        memcpy(msg.text, "QvWakeUp", sizeof msg.text);
        QvWakeUpMsg reply{};
        long rc = MsgSendTimeout(coid, &msg, sizeof msg, &reply, sizeof reply, kWakeUpTimeoutMs);
        // 1 tells the caller that another instance took the wake-up and this one is not
        // registered; the reply's text is not examined.
        int result = 1;
        if (rc == -1) {
          // Must come before name_close, which could change errno.
          report_system_error();
          result = -1;
        }
        name_close(coid);
        return result;
      }
      name_close(coid);
      if (mode == 'l') return 0;
    }
  }

  if (!attach) {
    // Names stay on the own node: nothing listens on the network for them.
    attach = name_attach(nullptr, regname, 0);
    if (!attach) {
      report_system_error();
      return -1;
    }
  }
  if (chid) *chid = attach->chid;
  return 0;
}

int Qv_process_wakeup_msg(void* msg, int rcvid) {
  auto* bytes = static_cast<char*>(msg);
  // Any other message gives -1 and is left unanswered and unchanged for the caller to handle. The
  // buffer must hold QV_WAKEUP_SIZE bytes, as the reply is written into it and sent from it.
  if (!bytes || memcmp(bytes + 16, "QvWakeUp", 8) != 0) return -1;
  bytes[16] = 'O';
  bytes[17] = 'K';
  bytes[18] = '\0';
  if (MsgReply(rcvid, 0, bytes, QV_WAKEUP_SIZE) == -1) return -2;
  return 0;
}

int Qv_detach() {
  if (!attach) return 0;
  name_attach_t* a = attach;
  // Cleared before the detach, so even after a failure the process counts as unregistered and a
  // later Qv_init_process attaches anew.
  attach = nullptr;
  if (name_detach(a, 0) == -1) {
    if (Monitor) printf("Qv_detach(): %s\n", strerror(errno));
    return -1;
  }
  return 0;
}

int Qv_registration_chid() { return attach ? attach->chid : -1; }
