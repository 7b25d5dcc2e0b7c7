// Command line, the time-out timer of blocking I/O, the allowed peers and start-up.
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/access.h"
#include "client/controls.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "gateways/FieldLink/fieldlink.h"

// Starts the bridge and keeps the process-wide state its blocking I/O relies on. FieldLinkMain
// creates the timer, reads the options into GFieldLink, resolves the allowed peers, opens the
// listening socket, attaches to the server, waits until it is active and then hands the socket to
// adm_tcp_main. Signal handlers only set flags; ArmTimer clears these before a blocking call, so
// that afterwards they speak of that call. The peer list must be resolved before PeerAllowed can
// match a host named with -A.
FieldLinkOptions GFieldLink;
volatile int GIoTimedOut = 0;
volatile int GBrokenPipe = 0;

namespace {

// Lets sighand ignore a tick that arrives once the timer has been switched off; it would otherwise
// mark a finished call as timed out.
volatile sig_atomic_t gIoInProgress = 0;
timer_t gTimer;
bool gTimerMade = false;
// The one place the time-out is kept: SetTimeout fills it, ArmTimer starts the timer with it and
// TimeoutMs reads it back. Until it is filled it is zero, which would stop the timer rather than
// start it.
struct itimerspec gTimeout {};
// One name may add several addresses here. They stay in network order, so PeerAllowed compares
// them without conversion.
std::vector<std::uint32_t> gPeerAddresses;  // network order

// The flag only records the reason; it is the arrival of the signal that makes the blocking call
// return.
void sighand(int) {
  if (gIoInProgress) GIoTimedOut = 1;
}

// With SIGPIPE caught, writing to a closed connection fails with EPIPE instead of ending the
// process.
void MyHandler(int) { GBrokenPipe = 1; }

// The whole text must be a decimal number: "12x", an empty text and a value too large for long are
// refused, and out is then left unchanged.
bool ParseNumber(const char* text, long* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (!text[0] || *end || errno) return false;
  *out = v;
  return true;
}

void VPrint(const char* format, va_list ap) {
  std::vprintf(format, ap);
  // Many texts do not end in a newline and would otherwise wait in the buffer of a terminal.
  std::fflush(stdout);
}

}  // namespace

void MonPrint(const char* format, ...) {
  if (!GFieldLink.monitor) return;
  va_list ap;
  va_start(ap, format);
  VPrint(format, ap);
  va_end(ap);
}

void CtrlPrint(const char* format, ...) {
  if (!GFieldLink.ctrlMonitor) return;
  va_list ap;
  va_start(ap, format);
  VPrint(format, ap);
  va_end(ap);
}

void OutPrint(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  VPrint(format, ap);
  va_end(ap);
}

void LogNumberedText(int number, const char* fallback) {
  const char* text = GetMsg(number, nullptr);
  // A message text with either of these prefixes counts as not found, just like a null or empty
  // one.
  if (!text || !text[0] || std::strncmp(text, "M.E.", 4) == 0 || std::strncmp(text, "MNI:", 4) == 0)
    text = fallback;
  FaultLog(GszAppName, text);
}

// ---- Timer ---------------------------------------------------------------------------------------

int CreatTimer() {
  if (gTimerMade) return 1;
  struct sigaction sa {};
  sa.sa_handler = sighand;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: the signal cuts the blocking call short
  // The handler goes in before the timer exists, since an uncaught SIGUSR2 ends the process.
  if (sigaction(SIGUSR2, &sa, nullptr) != 0) return -1;
  struct sigevent ev {};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = SIGUSR2;
  if (timer_create(CLOCK_REALTIME, &ev, &gTimer) != 0) return -1;
  gTimerMade = true;
  // Called before the options are read, this sets the default time; FieldLinkMain sets it again
  // after getargs.
  SetTimeout(GFieldLink.timeoutUnits);
  return 1;
}

// Units are 50 ms: 150 units make 7500 ms, stored as 7 s and 500000000 ns. Less than one unit is
// raised to one, because a zero time would disarm the timer. A timer already running keeps its old
// time until it is armed again.
void SetTimeout(int units) {
  if (units < 1) units = 1;
  long ms = long(units) * 50;
  gTimeout.it_value.tv_sec = ms / 1000;
  gTimeout.it_value.tv_nsec = (ms % 1000) * 1000000L;
  // No interval: the timer fires once for each arming.
  gTimeout.it_interval = {};
}

int TimeoutMs() {
  return int(gTimeout.it_value.tv_sec * 1000 + gTimeout.it_value.tv_nsec / 1000000L);
}

// Goes around a blocking call, on before it and off after it. Returns -1 when there is no timer,
// otherwise what timer_settime returns.
int ArmTimer(int on) {
  if (!gTimerMade) return -1;
  if (on) {
    errno = 0;
    // The flags are cleared before the timer starts; cleared later, they could wipe out a tick
    // that had already come.
    GIoTimedOut = 0;
    GBrokenPipe = 0;
    gIoInProgress = 1;
    return timer_settime(gTimer, 0, &gTimeout, nullptr);
  }
  struct itimerspec off {};
  int rc = timer_settime(gTimer, 0, &off, nullptr);
  // Cleared after the timer is stopped, so a tick that comes before the stop still counts as a
  // time-out.
  gIoInProgress = 0;
  return rc;
}

void DelTimer() {
  if (!gTimerMade) return;
  timer_delete(gTimer);
  gTimerMade = false;
}

// ---- Peers ---------------------------------------------------------------------------------------

bool ResolvePeers() {
  // Starting from an empty list keeps a repeated call from adding addresses twice. A single name
  // that cannot be resolved fails the whole list, and FieldLinkMain then ends.
  gPeerAddresses.clear();
  for (const std::string& name : GFieldLink.peers) {
    in_addr a{};
    if (inet_pton(AF_INET, name.c_str(), &a) == 1) {
      gPeerAddresses.push_back(a.s_addr);
      continue;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type getaddrinfo would return the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
    for (addrinfo* p = res; p; p = p->ai_next)
      gPeerAddresses.push_back(reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(res);
  }
  return true;
}

bool PeerAllowed(std::uint32_t address) {
  if (GFieldLink.peers.empty()) return (ntohl(address) >> 24) == 127;  // loopback only
  for (std::uint32_t a : gPeerAddresses)
    if (a == address) return true;
  return false;
}

// ---- Options -------------------------------------------------------------------------------------

void usage() {
  static const char* const lines[] = {
      "\n\rFieldLinkIOS is a administrator/IOscanner of Zarn OPC server/client\n\r",
      "\n\rCOMMAND LINE PARAMETERS:                 DEFAULT VALUES:\n\r",
      "\n\r-i <num> \tControl Queue                 (not default)",
      "\n\r-p <num> \tTCP/IP Port                   (default is 6000)",
      "\n\r-m      \tEnable Monitor Mode           (default is FALSE)",
      "\n\r-C      \tEnable Control Monitor Mode   (default is FALSE)",
      "\n\r-t <num>\tTime out of read requests     (default is 150 in 50 msecs)",
      "\n\r-l <num>\tpriority level                (default is 13)",
      "\n\r-O <string> Own TCP/IP address or Name (no default)",
      "\n\r-A <list>\tOPC hosts allowed to connect, separated by ',' (default is loopback)",
      "\n\r-B <addr>\tLocal address to listen on    (default is any)",
      "\n\r-F <dir>\tBase directory of file calls   (default: file calls refused)",
      "\n\r-Q      \tAllow raw read messages to the server (default is FALSE)",
      "\n\r-?\t        Help",
      "\n\r",
  };
  for (const char* l : lines) std::fputs(l, stdout);
  std::fflush(stdout);
}

// Returns 0 to go on, 1 after help was asked for and -1 after a bad option. Values are stored as
// they are read, so those before a bad option are already set.
int getargs(int argc, char** argv) {
  optind = 1;
  opterr = 1;
  int c;
  long v;
  while ((c = getopt(argc, argv, "i:p:mCt:l:O:A:B:F:Q?")) != -1) {
    switch (c) {
      case 'i':
        // A 16-bit number: one beyond would attach under another I/O server's number.
        if (!ParseNumber(optarg, &v) || v < INT16_MIN || v > INT16_MAX) goto bad;
        GFieldLink.ctrlQueue = int(v);
        break;
      case 'p':
        if (!ParseNumber(optarg, &v) || v < 1 || v > 65535) goto bad;
        GFieldLink.port = int(v);
        break;
      case 'm': GFieldLink.monitor = true; break;
      case 'C': GFieldLink.ctrlMonitor = true; break;
      case 't':
        // 72000 units of 50 ms are one hour.
        if (!ParseNumber(optarg, &v) || v < 1 || v > 72000) goto bad;
        GFieldLink.timeoutUnits = int(v);
        break;
      case 'l':
        if (!ParseNumber(optarg, &v)) goto bad;
        GFieldLink.priority = int(v);
        break;
      case 'O': {
        std::string s = optarg;
        std::size_t slash = s.find('/');
        // "a/b" gives the names a and b. Without a slash the length is npos, which takes the whole
        // text as the first name.
        GFieldLink.ownNames[0] = s.substr(0, slash);
        GFieldLink.ownNames[1] = slash == std::string::npos ? "" : s.substr(slash + 1);
        break;
      }
      case 'A': {
        std::string s = optarg;
        std::size_t at = 0;
        while (at <= s.size()) {
          std::size_t comma = s.find(',', at);
          std::string one = s.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
          // Empty parts are dropped, so "a,,b" gives two peers. A list of commas alone leaves
          // peers empty, which means loopback only. A second -A adds to the first.
          if (!one.empty()) GFieldLink.peers.push_back(one);
          if (comma == std::string::npos) break;
          at = comma + 1;
        }
        break;
      }
      case 'B': GFieldLink.bindAddress = optarg; break;
      case 'F': GFieldLink.fileBase = optarg; break;
      case 'Q': GFieldLink.rawMessages = true; break;
      case '?':
        // getopt returns '?' both for the option -? and for an error, but only an error puts the
        // offending letter in optopt.
        if (optopt == 0 || optopt == '?') {
          usage();
          return 1;
        }
        goto bad;
      default:
        goto bad;
    }
  }
  return 0;
bad:
  usage();
  return -1;
}

// ---- Start-up ------------------------------------------------------------------------------------

namespace {

// A failure here ends the process, so the caller gets a listening socket or does not get control
// back.
int OpenListener() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) {
    std::perror("socket");
    std::exit(1);
  }
  int on = 1;
  // Lets a restarted bridge bind its port while connections of the previous run are still in
  // TIME_WAIT.
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(std::uint16_t(GFieldLink.port));
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!GFieldLink.bindAddress.empty()) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    // A numeric address is written straight into addr; only a name goes to the resolver, and then
    // its first address is used.
    if (inet_pton(AF_INET, GFieldLink.bindAddress.c_str(), &addr.sin_addr) != 1) {
      if (getaddrinfo(GFieldLink.bindAddress.c_str(), nullptr, &hints, &res) != 0 || !res) {
        std::fprintf(stderr, "bind: unknown address %s\n", GFieldLink.bindAddress.c_str());
        std::exit(1);
      }
      addr.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
      freeaddrinfo(res);
    }
  }
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("bind");
    std::exit(1);
  }
  if (listen(s, 5) != 0) {
    std::perror("listen");
    std::exit(1);
  }
  return s;
}

}  // namespace

int FieldLinkMain(int argc, char** argv) {
  GszAppName = "FieldLink_adm";
  if (CreatTimer() < 0) return -1;
  struct sigaction sa {};
  sa.sa_handler = MyHandler;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGPIPE, &sa, nullptr);

  int rc = getargs(argc, argv);
  if (rc > 0) return 0;
  if (rc < 0) return 1;
  SetTimeout(GFieldLink.timeoutUnits);
  // Priorities of the original system (1 low .. 63 high) have no direct match; a failure to
  // change the niceness is not fatal.
  (void)setpriority(PRIO_PROCESS, 0, GFieldLink.priority >= 10 ? 0 : 10 - GFieldLink.priority);
  for (const std::string& n : GFieldLink.ownNames)
    if (!n.empty()) OutPrint("\n\r%s\n\r", n.c_str());
  if (!ResolvePeers()) {
    std::fprintf(stderr, "Unknown OPC host in -A\n");
    return 1;
  }

  // Opened before the server is looked up, so a port already in use shows at once. Peers that
  // connect during the wait below stay in the listen queue.
  int listener = OpenListener();

  const char* server = std::getenv("SRVRNAME");
  if (!server) {
    std::fputs("\nServer name Error\n", stderr);
    return 1;
  }
  char serverName[SERVER_NAME_MAX + 1] = "";
  std::snprintf(serverName, sizeof serverName, "%s", server);
  if (!DefaultServerAttach(64000)) {
    OutPrint("Unable to attach to server %s\n", serverName);
    LogNumberedText(28004, "Failed attach to Zarn server");
    return -1;
  }
  GuAccessLevel = kSuperUserLevel;
  // A standby (or a server still starting) is waited for, a second at a time. Only the server
  // on this node counts: while it is down its partner may be active on the other node, and
  // serving then would serve beside a server that is not this node's.
  OwnServerAttach(64000);
  // There is no limit to this wait. A state that is neither 1 nor negative keeps the present
  // connection and is simply asked for again.
  for (int state; (state = CheckServerActive(serverName, _GnServerPid)) != 1;) {
    sleep(1);
    // A request that failed has dropped the connection, and a server that restarted is not
    // reached through the old one: the server is looked up afresh.
    if (state < 0) OwnServerAttach(64000);
  }
  if (GFieldLink.ctrlQueue > 0) AttachControlQueue(serverName, GFieldLink.ctrlQueue, 100);
  MonPrint("\n\rMasterServer is ready\n");
  return adm_tcp_main(listener);
}
