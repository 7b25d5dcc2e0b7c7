// The end of the suite on the node: the operator's question, the logout, the programs started
// here signalled newest first, the viewers stopped by name and the server asked to stop.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "admin/Dovrel/dovrel.h"
#include "admin/Dovrel/dovrelmsgs.h"
#include "admin/Dovrel/src/internal.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/events.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "platform/ipc/ipc.h"
#include "platform/proc/proc.h"

namespace {

// The title of the shutdown questions: message 29217 in UTF-8.
const char* QuestionTitle(char* out, int size) {
  cp866_to_unc(GetMsg(29217, nullptr), out, size);
  return out;
}

bool ThisHostHoldsASlot() { return DovrelSlotIsThisHost(0) || DovrelSlotIsThisHost(1); }

// Stops every instance of the program on this node, and only there: another suite's programs
// on the same machine run on another node.
void SlayOnNode(const char* program) {
  pid_t pids[256];
  int found = proc_find_by_name(program, pids, 256);
  for (int i = 0; i < found && i < 256; ++i)
    if (ipc_pid_on_own_node(pids[i])) proc_signal(pids[i], SIGTERM);
}

// Whether the user in force at the node now may end the run; told when not.
bool MayShutDown() {
  if (CurrentAccessLevelAM() >= 64) return true;
  PutErrorMsg(65, nullptr);
  return false;
}

// The bound of the wait for the programs to end, in steps of 50 ms: 30 s.
constexpr int kProgramEndWaits = 600;

// Whether the program has ended (collected now, or before); the entry then keeps pid 0.
bool Collected(TaskEntry* entry) {
  if (entry->pid <= 0) return true;
  int code = 0;
  const pid_t got = proc_reap(entry->pid, &code, false);
  if (got == entry->pid || (got < 0 && !proc_alive(entry->pid))) entry->pid = 0;
  return entry->pid <= 0;
}

// Whether a program started here (the server aside) still runs.
bool AnyProgramRunning() {
  bool running = false;
  for (TaskEntry* entry = GEndList; entry; entry = entry->prev)
    if (strcmp(entry->name, "Zarn") != 0 && !Collected(entry)) running = true;
  return running;
}

}  // namespace

int nMsgAssign() { return GnBackup <= 0 ? 203 : 205; }

void DoWeShutdown() {
  if (!MayShutDown()) return;
  int number = 202;
  if (!GnWorkstation) {
    ServerNodesPlease(GszServer);
    if (ThisHostHoldsASlot()) number = nMsgAssign();
    else if (GnPrime != 0) number = getnid() == GnPrime ? nMsgAssign() : 204;
    else number = 30;
  }
  char title[160];
  int answer = Dvl_DispQuestByNum(number, QuestionTitle(title, sizeof title), 1, 2, 0, GszFont);
  if (answer != 1 && answer != -1) return;
  // The rights of whoever is logged in when the question is answered: the user who asked may
  // have logged out, and another logged in, while it stood open.
  if (!MayShutDown()) return;
  PtProcessPending();
  PtFlush();
  GenSysLogEvent(GszServer, GnWorkstation ? 29216 : 29215, 28917, nullptr, 0);
  Shutdown(0);
}

void Shutdown(int signal) {
  if (signal == 0 && !GnWorkstation && CheckServerActive(GszServer, 0) == 1) {
    bool active = ThisHostHoldsASlot() || getnid() == GnPrime;
    if (active && GnBackup > 0) {
      char title[160];
      int answer = Dvl_DispQuestByNum(205, QuestionTitle(title, sizeof title), 1, 2, 0, GszFont);
      if (answer != 1 && answer != -1) return;
      if (!MayShutDown()) return;
    }
    PtFlush();
  }
  DovrelSetShuttingDown();
  // The programs are asked to end first, while their user is logged in and the server runs: a
  // program that offers to save its work can still save it. Those that end at once end the wait
  // at once; one still running after the bound is signalled again after the logout, as before.
  // Newest first, a moment apart, as after the logout: a program started after another may
  // depend on it, and ends first.
  for (TaskEntry* entry = GEndList; entry; entry = entry->prev)
    if (strcmp(entry->name, "Zarn") != 0 && entry->pid > 0) {
      proc_signal(entry->pid, SIGTERM);
      DovrelSleep(50);
    }
  for (int waits = 0; waits < kProgramEndWaits && AnyProgramRunning(); ++waits) DovrelSleep(50);
  int level = 0;
  if (!LogoutAM(&level, 0, nullptr)) puts("Zarn Server Shutdown: Failed to issue logout on exit");
  DovrelSleep(2000);
  for (TaskEntry* entry = GEndList; entry; entry = entry->prev) {
    if (strcmp(entry->name, "Zarn") != 0 && entry->pid > 0 && !Collected(entry))
      proc_signal(entry->pid, SIGTERM);
    DovrelSleep(50);
  }
  for (const char* viewer : {"PanelView", "CurveWatch", "DbForge"}) SlayOnNode(viewer);
  UCM_DeleteList();
  if (!GnWorkstation || signal != 0) {
    // A server that ran before the launcher is left running.
    if (!DovrelServerFound() && ExitServer() == 1)
      for (int waits = 0; waits < 60 && IsLocalZarnServerRunning(); ++waits) DovrelSleep(1000);
    DovrelExit(1);
  }
  DovrelSleep(2000);
  DovrelExit(0);
}

void sig_hdr() {
  DovrelSetShuttingDown();
  int level = 0;
  LogoutAM(&level, 0, nullptr);
  DovrelExit(0);
}
