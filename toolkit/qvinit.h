// Process start of a toolkit program: its identity globals and the single-instance start.
//
// A single-instance program registers a name ("qvas/" and an abbreviation of the program) on
// the own node; a second start finds it, sends the running instance the 40-byte wake-up
// message and exits, and the running instance answers and brings its window to the front.
#pragma once

#include <cstddef>
#include <cstdint>

struct PtWidget;
struct _msg_info;

// Process identity, set by Qv_init_process.
extern int PW_my_pid;           // getpid()
extern int PW_my_nid;           // 0
extern int PW_my_nameid;        // -1
extern char PW_host_name[256];  // host name, empty when it cannot be read
extern char PW_Help_Dir[256];   // QvPhUTILS_HELPPATH, else "../Help"
extern char PW_exec_name[49];   // program name: argv[0] after its last '/'
extern char PW_proc_name[49];   // the registered name
// Roots of the configuration and installation trees, from the programs' -p and -P options
// (empty: "../" is used).
extern char PW_Root_Dir[256];
extern char PW_Run_Dir[256];
// Monitor mode (-m): progress and error texts are also printed on standard output.
extern int Monitor;

// The wake-up message: 40 bytes, "QvWakeUp" in bytes 16-23, the rest zero. The reply carries
// "OK" and a NUL in bytes 16-18 and the rest as received.
struct QvWakeUpMsg {
  uint8_t head[16];
  char text[8];
  uint8_t tail[16];
};
static_assert(sizeof(QvWakeUpMsg) == 40, "wake-up message layout");
static_assert(offsetof(QvWakeUpMsg, text) == 16 && offsetof(QvWakeUpMsg, tail) == 24,
              "wake-up message layout");
constexpr size_t QV_WAKEUP_SIZE = 40;

// Sets up the process identity from argv0 and, with a non-empty regname, the single instance.
// global is accepted for the callers' sake; names are always registered on the own node.
// chid (may be NULL) receives the channel of the registration. mode:
//   'A' register without looking first;
//   'l' look only: 0 when an instance is running, -1 when none is;
//   'W' look; when one runs, wake it and return 1 (the caller exits); else register, 0;
//   other: look (sets PW_err_msg only), then register.
// Registration gives 0, or -1 with the reason in PW_err_msg.
int Qv_init_process(const char* regname, int global, int* chid, int mode, const char* argv0);

// The exit status of a single-instance program whose start found its copy running and brought
// it forward (Qv_init_process gave 1): what was asked is done, so whoever started it (the
// launcher's start file) does not tell it as a failure.
constexpr int QV_EXIT_RUNNING_COPY = 100;

// For every message received on the registration's channel: -1 when msg (at least 40 bytes)
// is not a wake-up message (left to the caller, not replied); 0 when it was answered (the
// caller then raises its main window); -2 when the reply failed.
int Qv_process_wakeup_msg(void* msg, int rcvid);

// Gives up the registration: 0 (also when there is none), -1 when detaching fails.
int Qv_detach();

// The channel of the registration, -1 when there is none.
int Qv_registration_chid();

// Handler of a message on the registration's channel that is not a wake-up message; it must
// reply (MsgReply or MsgError) to rcvid.
typedef void (*QvOtherMsgProc)(void* msg, int rcvid, const struct _msg_info* info, void* data);

// In a windowed program: answers every wake-up message on the registration's channel from the
// GUI loop and brings window to the front. Other messages go to other, or are refused (ENOSYS)
// when it is NULL; pulses are passed over. 0, or -1 when there is no registration or the GUI
// loop does not take the channel.
int Qv_add_wakeup_input(struct PtWidget* window, QvOtherMsgProc other, void* data);

// The same with every message on the channel, wake-up messages too, given to handler (which
// answers a wake-up with Qv_process_wakeup_msg and raises its window itself).
int Qv_add_channel_input(QvOtherMsgProc handler, void* data);
