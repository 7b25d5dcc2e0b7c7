// The launcher's start-up: registration, the environment, the node's role, the standby
// question, the history file check and the start of the database server.
#include "admin/Dovrel/dovrel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "admin/Dovrel/dovrelmsgs.h"
#include "admin/Dovrel/src/internal.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/events.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/timestamp.h"
#include "platform/gui/events.h"
#include "platform/ipc/ipc.h"
#include "platform/proc/proc.h"
#include "suite/dvlfont.h"

int GnWorkstation = 0;
int GnServerPid = 0;
int StandbyType = 0;
uint8_t ServerActive = 0;
char GszFont[20] = "";
char GszDialogMenu[31] = "";
int GnSplashOpen = 0;
int GnSplashCount = 0;
int GnMenuAssigned = 0;

namespace {

char g_regname[32];
name_attach_t* g_attach = nullptr;
bool g_server_found = false;     // the server ran before the launcher: never stopped by it
bool g_shutting = false;         // a shutdown is under way: signals and the timer stand still
bool g_term_meanwhile = false;   // a SIGTERM came while it was under way

// Text number formatted with the arguments, written to the system error log and shown.
[[noreturn]] void FatalText(int number, const char* a1, const char* a2, const char* a3,
                            int status) {
  char text[512];
  DovrelFormatMsg(text, sizeof text, number, nullptr, a1, a2, a3);
  PutErrorMsg(number, text);
  DovrelExit(status);
}

int OnSignal(int signo, void*) {
  if (g_shutting) {
    if (signo == SIGTERM) g_term_meanwhile = true;
    return Pt_CONTINUE;
  }
  if (signo == SIGHUP) sig_hdr();
  Shutdown(signo);
  return Pt_CONTINUE;
}

void NoReturnExit(int status) { std::exit(status); }

}  // namespace

DovrelHooks GDovrelHooks = {DovrelSpawnDefault, DovrelSleepDefault, NoReturnExit};

bool DovrelShuttingDown() { return g_shutting; }
void DovrelSetShuttingDown() {
  g_shutting = true;
  g_term_meanwhile = false;
}
bool DovrelTermMeanwhile() { return g_shutting && g_term_meanwhile; }
bool DovrelServerFound() { return g_server_found; }

int DovrelSpawnDefault(int mode, const char* path, char* const argv[]) {
  return spawnvp(mode, path, argv);
}

void DovrelSleepDefault(int ms) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    DovrelCheckSignals();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (spent >= ms) break;
    long slice = ms - spent < 20 ? ms - spent : 20;
    timespec pause = {0, slice * 1000000};
    nanosleep(&pause, nullptr);
  }
}

void DovrelExit(int status) {
  GDovrelHooks.exit(status);
  std::abort();  // an exit hook must not return
}

void DovrelSleep(int ms) { GDovrelHooks.sleep(ms); }

void DovrelCheckSignals() { PtProcessPending(); }

void DovrelInstallSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  PtAppAddSignalProc(nullptr, &set, OnSignal, nullptr);
  DovrelCollectChildren();
}

const char* DovrelRegName() {
  snprintf(g_regname, sizeof g_regname, "%s_%u", "DOVREL", static_cast<unsigned>(getnid_TCP()));
  return g_regname;
}

namespace {

// Whether a slot of the server stands for this host: a TCP (or own) slot with this host name.
bool SlotIsThisHost(const ServerSlot& slot) {
  const char* host = ZarnOwnHostName();
  return (slot.kind == SLOT_KIND_TCP || slot.kind == SLOT_KIND_OWN) && host && *host &&
         strcmp(slot.host, host) == 0;
}

// The value of "Workstation=" in the [Node] section of Dovrel.ini; -1 without one.
int ReadRole() {
  std::string path = std::string(SystemDataPath()) + "/Dovrel.ini";
  FILE* file = fopen(path.c_str(), "r");
  if (!file) return -1;
  char line[256];
  bool in_node = false;
  int role = -1;
  while (fgets(line, sizeof line, file)) {
    const size_t n = strlen(line);
    if (n == sizeof line - 1 && line[n - 1] != '\n') {
      // The rest of a longer line is no line of its own.
      for (int c; (c = fgetc(file)) != EOF && c != '\n';) {
      }
    }
    StringTrim(line);
    char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '[') {
      in_node = strncmp(p, "[Node]", 6) == 0;
    } else if (in_node && strncmp(p, "Workstation", 11) == 0) {
      p += 11;
      while (*p == ' ' || *p == '\t') ++p;
      if (*p == '=') role = atoi(p + 1) != 0 ? 1 : 0;
    }
  }
  fclose(file);
  return role;
}

}  // namespace

bool DovrelEntrySlotIsThisHost(const ServerListEntry* entry, int index) {
  return entry && index < entry->slotCount && SlotIsThisHost(entry->slot[index]);
}

bool DovrelSlotIsThisHost(int index) {
  return DovrelEntrySlotIsThisHost(LocateServer(GszServer), index);
}

int DovrelIsWorkstation() {
  int role = ReadRole();
  if (role >= 0) return role;
  ServerListEntry* entry = LocateServer(getenv("SRVRNAME"));
  if (!entry) return 1;
  for (int i = 0; i < entry->slotCount; ++i) {
    const ServerSlot& slot = entry->slot[i];
    if (slot.kind == SLOT_KIND_TCP ? SlotIsThisHost(slot) : slot.node == getnid()) return 0;
  }
  return 1;
}

int cnt_examples() { return name_count_live("DOVREL_"); }

int IsLocalZarnServerRunning() {
  char name[64];
  snprintf(name, sizeof name, "MRTDBS/%s", GszServer);
  int coid = qnx6_name_locate("", name);
  if (coid > 0) {
    qnx6_vc_detach(coid);
    GnServerPid = coid;
    return coid;
  }
  GnServerPid = 0;
  return 0;
}

void IsStandby() {
  StandbyType = 0;
  ServerListEntry* entry = LocateServer(GszServer);
  if (!entry) return;
  for (int i = 0; i < entry->slotCount; ++i) {
    int kind = entry->slot[i].kind;
    StandbyType = (kind & SLOT_KIND_TCP) ? 2 : kind != 0 ? 1 : 0;
  }
}

void DoUserStuff() {
  UserRecord record;
  CurrentAccessDataAM(&record, nullptr);
  char title[sizeof record.title + 1];
  snprintf(title, sizeof title, "%.*s", static_cast<int>(sizeof record.title), record.title);
  StringTrim(title);
  // Twelve blanks stand for the super-user's menus: only a wholly empty title is "Viewer".
  bool empty = record.title[0] == '\0';
  snprintf(GszDialogMenu, sizeof GszDialogMenu, "%.30s", empty ? "Viewer" : record.title);
  snprintf(GszUserName, sizeof GszUserName, "%.24s", record.name);
}

int DoWeStartup() {
  ServerNodesPlease(GszServer);
  ServerListEntry* entry = LocateServer(GszServer);
  if (GnPrime != -1 || !entry) return 1;
  if (entry->slotCount < 2) return 1;
  const ServerSlot& second = entry->slot[1];
  bool here = (second.node == getnid() && second.kind == SLOT_KIND_OWN) || SlotIsThisHost(second);
  if (!here) return 1;
  char text[257], yes[33], no[33];
  GetDovrelStartMsg(29, text, sizeof text);
  GetDovrelStartMsg(1, yes, sizeof yes);
  GetDovrelStartMsg(2, no, sizeof no);
  return PtAskQuestion(nullptr, GszAppName, text, GszFont, yes, no, nullptr, 1) == 1 ? 1 : 0;
}

void CheckFS(int error, const char* path) {
  if (error != EACCES && error != EIO) return;
  char number[16];
  snprintf(number, sizeof number, "%d", error);
  FatalText(50, path, number, nullptr, 1);
}

void CheckHistorianFiles() {
  // A history directory that can be neither searched nor made would end the launcher inside
  // HistorianFile with no more than a line in the system error log: it is told here, with the
  // directory and the error, before the server is started.
  if (int error = HistorianDirError()) {
    char number[16];
    snprintf(number, sizeof number, "%d", error);
    FatalText(50, HistDataPath(), number, nullptr, 1);
  }
  // The day's file of the history directory in a buffer of the directory's own length: one of
  // a fixed size is refused for a long configuration path, and its unset bytes named the files
  // checked.
  std::string base(std::strlen(HistDataPath()) + 16, '\0');
  char day[8];
  if (!HistorianFile(nullptr, base.data(), base.size()) ||
      !HistDataFileName(nullptr, day, sizeof day))
    return;
  base.resize(std::strlen(base.c_str()));
  const std::string paths[3] = {base + ".dat", base + ".hsd",
                                std::string(ConfPath()) + "/Events/" + day};
  for (const std::string& path : paths) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) CheckFS(errno, path.c_str());
  }
}

int ZarnOptions(char* argv[32], std::vector<std::string>* store) {
  store->assign(1, "Zarn");
  std::string path = std::string(SystemDataPath()) + "/ZarnOptions.dat";
  if (FILE* file = fopen(path.c_str(), "r")) {
    // Whole lines and whole words: a long line read in pieces would cut an option in two, or
    // make a comment of its rest, and a word cut to a buffer would be another option.
    char* line = nullptr;
    size_t capacity = 0;
    while (getline(&line, &capacity, file) >= 0) {
      if (line[0] == '#' || line[0] == '\n') continue;
      char* save = nullptr;
      for (char* word = strtok_r(line, " \n", &save); word; word = strtok_r(nullptr, " \n", &save)) {
        StringTrim(word);
        if (!*word || store->size() > 30) continue;
        store->push_back(word);
      }
    }
    free(line);
    fclose(file);
  }
  int argc = 0;
  for (std::string& word : *store) argv[argc++] = word.data();
  argv[argc] = nullptr;
  return argc;
}

int StartZarnServer() {
  DovrelShowZarnLoad(true);
  DovrelSleep(1000);
  char* argv[32];
  std::vector<std::string> store;
  ZarnOptions(argv, &store);
  std::string path = std::string(RunPath()) + "/Zarn";
  int pid = GDovrelHooks.spawn(P_NOWAIT, path.c_str(), argv);
  for (int failed = 0; !IsLocalZarnServerRunning();) {
    if (++failed >= 59) {
      char text[257];
      GetDovrelStartMsg(42, text, sizeof text);
      DovrelSetLoadText("LoadTime", text);
      DovrelSleep(3000);
      DovrelShowZarnLoad(false);
      // The server started here that has not come is stopped: left running it would come up later
      // with no launcher to stop it, and the next launcher would take it for one it must leave.
      if (pid > 0) proc_signal(pid, SIGTERM);
      PutErrorMsg(43, nullptr);
      std::string faultlog = std::string(RunPath()) + "/FaultLog";
      char name[] = "FaultLog";
      char* args[] = {name, nullptr};
      GDovrelHooks.spawn(P_NOWAIT, faultlog.c_str(), args);
      Shutdown(1);
      DovrelExit(1);
    }
    char count[16];
    snprintf(count, sizeof count, "%d", failed);
    DovrelSetLoadText("LoadTime", count);
    DovrelSleep(1000);
  }
  DovrelShowZarnLoad(false);
  return pid;
}

int DovrelInit() {
  GszAppName = "Dovrel";
  const char* regname = DovrelRegName();
  char text[160];
  int coid = qnx6_name_locate("", regname);
  if (coid > 0) {
    qnx6_vc_detach(coid);
    snprintf(text, sizeof text, "Programm with reg name '%s' already working", regname);
    FaultLog(GszAppName, text);
    DovrelExit(0);
  }
  int count = cnt_examples();
  if (count > kDovrelMaxInstances) {
    snprintf(text, sizeof text, "Count working programm %d > MAX(%d)", count, kDovrelMaxInstances);
    FaultLog(GszAppName, text);
    DovrelExit(0);
  }
  g_attach = qnx6_name_attach(0, regname);
  if (!g_attach) {
    snprintf(text, sizeof text, "Error name attach '%s'", regname);
    FaultLog(GszAppName, text);
    DovrelExit(-1);
  }
  DovrelInstallSignals();
  const struct {
    const char* name;
    int text, status;
  } variables[] = {{"SRVRNAME", 10, -1}, {"SRVRLIST", 11, -2}, {"CONFPATH", 12, -3},
                   {"MVRPATH", 13, -4}};
  for (const auto& v : variables) {
    if (getenv(v.name)) continue;
    PutErrorMsg(v.text, nullptr);
    DovrelExit(v.status);
  }
  if (chdir(RunPath()) != 0) {
    // The programs are started by full paths; the working directory is only inherited.
  }
  // A server name too long to hold would be cut into another server's name.
  if (strlen(getenv("SRVRNAME")) > size_t(SERVER_NAME_MAX)) {
    PutErrorMsg(14, nullptr);
    DovrelExit(-1);
  }
  snprintf(GszServer, sizeof GszServer, "%s", getenv("SRVRNAME"));
  GnWorkstation = DovrelIsWorkstation();
  if (!GnWorkstation) {
    if (!DoWeStartup()) DovrelExit(1);
    if (IsLocalZarnServerRunning()) {
      g_server_found = true;
    } else {
      CheckHistorianFiles();
      int pid = StartZarnServer();
      TaskAdd("Zarn", pid);
    }
  }
  if (!DefaultServerAttach(64000)) {
    PutErrorMsg(41, nullptr);
    DovrelSleep(1000);
    Shutdown(1);
    DovrelExit(1);
  }
  IsStandby();
  TaskLoader();
  GenSysLogEvent(GszServer, GnWorkstation ? 29214 : 29213, 28917, nullptr, 0);
  DoUserStuff();
  if (g_server_found) GnWorkstation = 1;
  return GetSavedFont(GszFont, sizeof GszFont) == 0 ? 0 : 2;
}

void DovrelReset() {
  while (GTaskList) TaskRemove(GTaskList);
  GnWorkstation = GnServerPid = StandbyType = 0;
  ServerActive = 0;
  GszFont[0] = GszDialogMenu[0] = '\0';
  GnSplashOpen = GnSplashCount = GnMenuAssigned = 0;
  nAccessPid = nHelpPid = 0;
  g_server_found = g_shutting = g_term_meanwhile = false;
  if (g_attach) name_detach(g_attach, 0);
  g_attach = nullptr;
}
