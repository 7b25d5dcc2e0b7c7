// The server's start-up: options, environment, database, registered name, timers, tasks.
#include <getopt.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/faultlog.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "platform/ipc/ipc.h"
#include "platform/proc/proc.h"
#include "server/Zarn/access.h"
#include "server/Zarn/alarms.h"
#include "server/Zarn/dbfiles.h"
#include "server/Zarn/iosmgr.h"
#include "server/Zarn/model.h"
#include "server/Zarn/records.h"
#include "client/msgstore.h"
#include "server/Zarn/src/zarn_internal.h"
#include "server/Zarn/zarn.h"

// ZarnMain runs the start-up steps once, in a fixed order, and hands control to ReceiveLoop.
// Options and environment fill globals first, then the database, whose server name the role lookup
// and the registered name both use. The receive channel must exist before the timers, which pulse
// into it, and before StateWeShouldBe, which waits on it for the messenger's verdict. A required
// step that fails ends the process, while a task that cannot be started is logged and start-up
// goes on.
uint8_t* GcpReceiveBuf = nullptr;
int GnChid = -1;
int GnTimerCoid = -1;

bool bHistorian = true;
bool bEventTasks = true;
bool bHistReader = true;
bool bNetDaemon = true;
int GnHistWriterArg = 5000;
int GnRtSaveRate = 10;
double dMinHWriteInterval = 0.25;

pid_t GnHistWriterPid = 0, GnEventLoggerPid = 0, GnEventPumpPid = 0, GnHistReaderPid = 0,
      GnNetDaemonPid = 0, GuMessengerPid = -1;

// 1 is active and 0 is standby; -1 holds only while StateWeShouldBe waits for the messenger's
// verdict.
int GbStatus = 1;
// While this is zero, MirrorToStandby passes nothing on and ReplyAfterStandby answers clients at
// once.
int GbBackupAvail = 0;
int GbActiveStandby = 1;
uint32_t GuLastDBUpdate = 0;
// Counted in seconds: the default of 10 minutes in GnRtSaveRate gives 600.
int GnTicksBetweenSaves = 600;

int GnSecondTimer = -1;
int GnStandbyTimer = -1;
volatile int GnTermRequested = 0;

const char kZarnUsage[] =
    "Usage: Zarn [options] &\n"
    " -H        do not start the Historian writer or reader tasks.\n"
    " -E        do not start the event data logging task. (Note: see Alarm Message Configuration)\n"
    " -r rate   where rate is the rate in minutes at which the real-time database\n"
    "           will save the record headers to disk.\n"
    " -w        Min. interval between Hist Writes for Numeric records (default 0.25 secs)\n"
    "           This can prevent normal historian queue overruns.\n";

// A rate of 5 gives 300. Zero, a negative rate or text that atoi reads as 0 falls back to 600, so
// saving cannot be switched off this way.
int TicksBetweenSaves(int rateMinutes) { return rateMinutes > 0 ? rateMinutes * 60 : 600; }

// Keeps the interval within 0.1 to 5 seconds: 7 becomes 5, and text that atof reads as 0 becomes
// 0.1, not the 0.25 default.
double ClampHistWriteInterval(double seconds) {
  if (!(seconds >= 0.1)) return 0.1;  // also NaN
  if (seconds > 5) return 5;
  return seconds;
}

void ParseZarnOptions(int argc, char** argv) {
  // getopt keeps its position in a global, so parsing starts from the first argument even if
  // getopt ran before in this process.
  optind = 1;
  opterr = 0;  // other letters are ignored
  int c;
  while ((c = getopt(argc, argv, "HdEr:Rw:l:")) != -1) {
    switch (c) {
      case 'H': bHistorian = false; break;
      case 'E': bEventTasks = false; break;
      case 'R': bHistReader = false; break;
      case 'd': bNetDaemon = false; break;
      case 'l': GnHistWriterArg = std::atoi(optarg); break;
      case 'r': GnRtSaveRate = std::atoi(optarg); break;
      case 'w': dMinHWriteInterval = ClampHistWriteInterval(std::atof(optarg)); break;
      default: break;
    }
  }
}

// A pid of 0 means the calling process. Refusal is not an error for the caller, and the flag is
// shared by all pids, so only the first refusal is printed.
void SetTaskPriority(pid_t pid, int priority) {
  static bool logged = false;
  sched_param p{};
  p.sched_priority = priority;
  if (sched_setscheduler(pid, SCHED_RR, &p) != 0 && !logged) {
    logged = true;  // an unprivileged server runs at normal priority; say so once
    std::printf("Zarn: round-robin priority %d refused (%s); running at normal priority\n",
                priority, std::strerror(errno));
    std::fflush(stdout);
  }
}

// args may be null or must end with a null pointer; the program name is put in front as argv[0].
// Failure is logged under msgNo and returned as -1, so callers test for a pid above 0.
pid_t StartTask(const char* program, const char* const* args, int msgNo) {
  std::string path = std::string(RunPath()) + "/" + program;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  for (const char* const* a = args; a && *a; ++a) argv.push_back(const_cast<char*>(*a));
  argv.push_back(nullptr);
  pid_t pid = proc_spawn_task(path.c_str(), argv.data());
  if (pid <= 0) {
    ZarnFaultLog(msgNo);
    return -1;
  }
  return pid;
}

namespace {

// Only sets a flag, since little else may be done inside a signal handler.
void OnSigterm(int) { GnTermRequested = 1; }

// The I/O-server table comes with its own module.
void LoadUsers() {
  LoadUserData();
  // The alarm events of a node's writes name the user in force there.
  SetUserOfNode(UserOfNode);
}
void LoadAndStartIOServers() {
  LoadIOSData();
  StartAllIOServers();
}

// A msgNo of 0 exits without a log entry. A status of -1 is seen by the parent process as 255.
[[noreturn]] void Fail(int msgNo, int status) {
  if (msgNo) ZarnFaultLog(msgNo);
  std::exit(status);
}

void StartTasks() {
  // Sixteen bytes hold any 32-bit int: the longest, -2147483648, takes 11 characters and the
  // terminator.
  char writerArg[16];
  std::snprintf(writerArg, sizeof writerArg, "%d", GnHistWriterArg);
  if (bHistorian) {
    const char* args[] = {"-l", writerArg, nullptr};
    GnHistWriterPid = StartTask("Ledgerline", args, 28019);
  }
  if (bEventTasks) {
    GnEventLoggerPid = StartTask("Diarist", nullptr, 28020);
    GnEventPumpPid = StartTask("EventPump", nullptr, 28021);
  }
  // The reader depends on both switches: -H stops writer and reader, -R the reader alone.
  if (bHistorian && bHistReader) GnHistReaderPid = StartTask("Ledgerscan", nullptr, 28022);
  if (bNetDaemon) {
    GnNetDaemonPid = StartTask("Zarnd", nullptr, 28133);
    // Priority 20 puts the daemon above the server's own 18, the same level the messenger gets.
    if (GnNetDaemonPid > 0) SetTaskPriority(GnNetDaemonPid, 20);
  }
}

}  // namespace

int ZarnMain(int argc, char** argv) {
  // Line buffering makes each message appear at its newline even when stdout is a file or pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  GszAppName = "Zarn";
  ParseZarnOptions(argc, argv);

  const char* conf = std::getenv("CONFPATH");
  if (!conf || !*conf) Fail(28007, -1);
  // The sound queue Chimed reads, when the installation names another (as Chimed takes it).
  if (const char* queue = std::getenv("DOVREL_SOUND_QUEUE"); queue && *queue) usr_queue_name = queue;

  GnTicksBetweenSaves = TicksBetweenSaves(GnRtSaveRate);
  SetTaskPriority(0, 18);
  LoadAllMsgFiles();

  if (getnid() > GnMaxNodes) Fail(28132, -1);

  const char* server = std::getenv("SRVRNAME");
  if (!server || !*server) Fail(28005, -1);
  // Cut, the name would be another server's, or two servers' as one: refused.
  if (std::strlen(server) > std::size_t(SERVER_NAME_MAX)) {
    ZarnFaultLog(28008, {server});
    std::exit(-1);
  }
  // The server's name is also the client library's default server.
  std::snprintf(_GszDefServer, sizeof _GszDefServer, "%s", server);
  switch (InitDatabase(server)) {
    case 0: break;
    case 1: Fail(28009, 1);
    default: Fail(28009, -1);
  }
  // One buffer serves received requests, replies and the messages built for the standby, so
  // filling it for one use destroys what it held.
  GcpReceiveBuf = static_cast<uint8_t*>(std::calloc(1, GnReceiveBufSize));
  if (!GcpReceiveBuf) Fail(28009, -1);
  GstDatabase->lowestFreeIndex = 1;

  // Sets a provisional role from the server list; StateWeShouldBe falls back on it when no
  // messenger gives a verdict.
  RegistrationStartZarn();

  SetDatabaseDirs(DefaultPath(), DatabasePath());
  LoadDatabase();
  GuLastDBUpdate = uint32_t(std::time(nullptr));
  LoadAllRtValues();
  LoadUsers();

  // AttachMyName: the registered channel is the receive channel.
  std::string name = std::string("MRTDBS/") + GstDatabase->serverName;
  name_attach_t* attach = qnx6_name_attach(1, name.c_str());
  if (!attach) Fail(28017, -1);
  GnChid = attach->chid;

  // CreateProxy: timer pulses come over a connection to the own channel.
  GnTimerCoid = ConnectAttach(ND_LOCAL_NODE, 0, GnChid, _NTO_SIDE_CHANNEL, 0);
  if (GnTimerCoid < 0) Fail(0, -1);
  // Both timers pulse over the same connection, so only the pulse code tells them apart.
  GnSecondTimer = timer_create_pulse(GnTimerCoid, kSecondTimerCode, 0);
  GnStandbyTimer = timer_create_pulse(GnTimerCoid, kStandbyTimerCode, 0);
  if (GnSecondTimer < 0 || GnStandbyTimer < 0) Fail(0, -1);

  // Blocks until the messenger reports a role or ends; other senders get EINVAL meanwhile. Without
  // a messenger it clears GbBackupAvail, and the queue and standby timer below are skipped.
  StateWeShouldBe();
  if (GbBackupAvail) {
    // Up to 100 messages stay in memory. No overflow file is opened here; UpdateStandby opens one
    // for a full update.
    QueueConfig(100);
    StartStandbyTimer();
  }
  StartTasks();

  struct sigaction sa{};
  sa.sa_handler = OnSigterm;  // no SA_RESTART: the receive returns and the loop shuts down
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  // Writing to a closed pipe or socket then fails with EPIPE instead of killing the server.
  signal(SIGPIPE, SIG_IGN);

  // Started after StateWeShouldBe, whose wait loop receives pulses and drops them, so a tick
  // during it would be lost.
  timer_settime_ms(GnSecondTimer, 1000, 0);
  LoadAndStartIOServers();
  ReceiveLoop();
}
