// The end of the suite on the node: the operator's question, the programs started here, the
// programs of the node that ask about their unsaved work at their end (whoever started them) and
// the viewers of the node asked to end and waited for (the operator asked about those that do
// not), the logout, and the server asked to stop.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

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
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "platform/ipc/ipc.h"
#include "platform/proc/proc.h"
#include "suite/dvlapp.h"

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

// The bound of a wait for the programs to end, in steps of 50 ms: 30 s.
constexpr int kProgramEndWaits = 600;
// The bound of the wait for the programs the operator chose to end at once: 5 s.
constexpr int kKilledEndWaits = 100;

// Whether the program has ended (collected now, or before); the entry then keeps pid 0.
bool Collected(TaskEntry* entry) {
  if (entry->pid <= 0) return true;
  int code = 0;
  const pid_t got = proc_reap(entry->pid, &code, false);
  if (got == entry->pid || (got < 0 && !proc_alive(entry->pid))) entry->pid = 0;
  return entry->pid <= 0;
}

// A program asked to end by the shutdown: a task started here, or a program of this node found
// by its registration or its name. An editor started by another program (a symbol editor from
// the mimic editor, a configuration builder from a mimic's menu) is no task of the launcher,
// and may hold unsaved work as well as one started from the bar.
struct Ending {
  pid_t pid;
  std::string name;     // as the operator is told it (UTF-8)
  TaskEntry* entry;     // the task, or null for a program found on the node
  std::string program;  // a program found on the node: its name as the system holds it
};

bool HasEnded(Ending& program) {
  if (program.entry) return Collected(program.entry);
  // Another program's child that ended stays until its parent collects it: it has ended.
  return !proc_runs(program.pid, program.program.c_str()) || proc_ended(program.pid);
}

bool Listed(const std::vector<Ending>& ending, pid_t pid) {
  return std::any_of(ending.begin(), ending.end(), [&](const Ending& e) { return e.pid == pid; });
}

// The programs of this node registered as asking about their unsaved work at their end, the
// launcher aside; at most max.
int AskingPrograms(pid_t* pids, int max) {
  const int found = std::min(name_owners_under(kDvlAskingAtEnd, pids, max), max);
  int kept = 0;
  for (int i = 0; i < found; ++i)
    if (pids[i] != getpid()) pids[kept++] = pids[i];
  return kept;
}

bool AllEnded(std::vector<Ending>* ending) {
  bool all = true;
  for (Ending& program : *ending)
    if (!HasEnded(program)) all = false;
  return all;
}

// The names of the programs still running, each once, in the order they were asked to end.
std::string RunningNames(std::vector<Ending>* ending) {
  std::vector<std::string> names;
  for (Ending& program : *ending)
    if (!HasEnded(program) && std::find(names.begin(), names.end(), program.name) == names.end())
      names.push_back(program.name);
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

// Asks the programs started here (the server aside) to end, newest first and a moment apart (a
// program started after another may depend on it, and ends first), then the programs of this
// node that ask about their unsaved work at their end and its viewers.
std::vector<Ending> AskProgramsToEnd() {
  std::vector<Ending> ending;
  for (TaskEntry* entry = GEndList; entry; entry = entry->prev) {
    if (strcmp(entry->name, "Zarn") == 0 || entry->pid <= 0) continue;
    std::string name = Cp866ToUtf8(entry->name);
    name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    ending.push_back({entry->pid, name, entry, {}});
    proc_signal(entry->pid, SIGTERM);
    DovrelSleep(50);
  }
  pid_t pids[256];
  const int asking = AskingPrograms(pids, 256);
  for (int i = 0; i < asking; ++i) {
    char program[256];
    if (Listed(ending, pids[i]) || proc_program_name(pids[i], program, sizeof program) != 0)
      continue;  // a task, signalled above, or ended meanwhile
    ending.push_back({pids[i], Cp866ToUtf8(program), nullptr, program});
    proc_signal(pids[i], SIGTERM);
  }
  for (const char* viewer : {"PanelView", "CurveWatch", "DbForge"}) {
    const int found = proc_find_by_name(viewer, pids, 256);
    for (int i = 0; i < found && i < 256; ++i) {
      if (!ipc_pid_on_own_node(pids[i]) || Listed(ending, pids[i])) continue;
      ending.push_back({pids[i], viewer, nullptr, viewer});
      proc_signal(pids[i], SIGTERM);
    }
  }
  return ending;
}

// A launcher text, or the fallback when the launcher's file lacks it.
std::string LauncherText(int number, const char* fallback) {
  char text[257];
  return GetDovrelStartMsg(number, text, sizeof text) == 0 ? text : fallback;
}

// The operator's answer about the programs still running after the wait.
// A SIGTERM that came while the box stood closes it as well: the shutdown goes on.
enum StillRunningAnswer { kWaitLonger = 1, kEndThemNow = 2, kAllEnded = 3, kTermMeanwhile = 4 };

struct StillRunningBox {
  PtModalCtrl_t ctrl{};
  std::vector<Ending>* ending = nullptr;
  PtWidget_t* message = nullptr;
  std::string first_line;  // the names the message shows now
  int answer = kWaitLonger;
};

void AnswerStillRunning(StillRunningBox* box, int answer) {
  if (box->ctrl.done) return;
  box->answer = answer;
  PtModalUnblock(&box->ctrl, nullptr);
}

std::string StillRunningLine(std::vector<Ending>* ending) {
  char line[512];
  const std::string names = RunningNames(ending);
  return DovrelFormatMsg(line, sizeof line, 70, "Programs still running: %s", names.c_str());
}

// The box gives way by itself once every program has ended (an editor whose question was
// answered with a save has saved and gone), or once a SIGTERM came (a service manager or a
// power script ending the system: nobody may be at the screen, and the server must save the
// database in time), and names only those still running meanwhile.
int WatchStillRunning(void* data, unsigned) {
  auto* box = static_cast<StillRunningBox*>(data);
  if (box->ctrl.done) return Pt_END;
  if (DovrelTermMeanwhile()) {
    AnswerStillRunning(box, kTermMeanwhile);
    return Pt_END;
  }
  if (AllEnded(box->ending)) {
    AnswerStillRunning(box, kAllEnded);
    return Pt_END;
  }
  const std::string line = StillRunningLine(box->ending);
  if (line != box->first_line) {
    const std::string text = PtGetString(box->message, Pt_ARG_TEXT_STRING);
    box->first_line = line;
    PtSetResource(box->message, Pt_ARG_TEXT_STRING,
                  (line + text.substr(std::min(text.find('\n'), text.size()))).c_str(), 0);
  }
  return Pt_CONTINUE;
}

int StillRunningButton(PtWidget_t* widget, void* data, PtCallbackInfo_t*) {
  const char* name = ApName(widget);
  AnswerStillRunning(static_cast<StillRunningBox*>(data), name[3] - '0');
  return Pt_CONTINUE;
}

int StillRunningClosed(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  if (info->reason_subtype == Ph_WM_CLOSE)
    AnswerStillRunning(static_cast<StillRunningBox*>(data), kWaitLonger);
  return Pt_CONTINUE;
}

int StillRunningEscape(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  AnswerStillRunning(static_cast<StillRunningBox*>(data), kWaitLonger);
  return Pt_CONTINUE;
}

// Asks the operator what to do about the programs still running after the wait: wait longer,
// or end them now (their unsaved work is lost). There is no way back: the shutdown was asked
// and confirmed, and every program of the node already told to end; a launcher running on
// without the mimic, the lists and the start file's programs would be a node half shut down.
// Closed or Escape: wait, which loses nothing. kAllEnded when they all ended while the box
// stood, kTermMeanwhile when a SIGTERM came.
int AskAboutStillRunning(std::vector<Ending>* ending) {
  StillRunningBox box;
  box.ending = ending;
  box.first_line = StillRunningLine(ending);
  const std::string text =
      box.first_line + "\n" +
      LauncherText(71, "They may be asking about their unsaved work: the server stops only after "
                       "they end.") +
      "\n" + LauncherText(75, "Wait: for them to end. End them: they are closed without saving.");
  char title[160];
  PtArg_t args[3];
  PtSetArg(&args[0], Pt_ARG_WINDOW_TITLE, QuestionTitle(title, sizeof title), 0);
  PtSetArg(&args[1], Pt_ARG_WINDOW_MANAGED_FLAGS, 0, Ph_WM_CLOSE);
  PtSetArg(&args[2], Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE, Ph_WM_CLOSE);
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 3, args);
  PtAddCallback(window, Pt_CB_WINDOW, StillRunningClosed, &box);
  PtAddHotkeyHandler(window, Pk_Escape, 0, 0, &box, StillRunningEscape);
  PhPoint_t at{10, 10};
  PtArg_t label[3];
  int n = 0;
  PtSetArg(&label[n++], Pt_ARG_TEXT_STRING, text.c_str(), 0);
  PtSetArg(&label[n++], Pt_ARG_POS, &at, 0);
  if (GszFont[0]) PtSetArg(&label[n++], Pt_ARG_TEXT_FONT, GszFont, 0);
  box.message = PtCreateWidget(PtLabel, window, n, label);
  ApSetName(box.message, "message");
  PtExtentWidget(box.message);
  PhArea_t area;
  PtWidgetArea(box.message, &area);
  const int button_width = 130, gap = 10, buttons_width = 2 * button_width + gap;
  const int width = std::max<int>(area.size.w + 20, buttons_width + 20);
  const int y = area.size.h + 20;
  const struct {
    int number;
    const char* fallback;
  } buttons[2] = {{72, "Wait"}, {73, "End them"}};
  PtWidget_t* first = nullptr;
  for (int i = 0; i < 2; ++i) {
    const std::string label_text = LauncherText(buttons[i].number, buttons[i].fallback);
    PhPoint_t pos{static_cast<short>((width - buttons_width) / 2 + i * (button_width + gap)),
                  static_cast<short>(y)};
    PhDim_t dim{static_cast<unsigned short>(button_width), 26};
    PtArg_t b[3];
    PtSetArg(&b[0], Pt_ARG_TEXT_STRING, label_text.c_str(), 0);
    PtSetArg(&b[1], Pt_ARG_POS, &pos, 0);
    PtSetArg(&b[2], Pt_ARG_DIM, &dim, 0);
    PtWidget_t* button = PtCreateWidget(PtButton, window, 3, b);
    char name[8];
    snprintf(name, sizeof name, "btn%d", i + 1);
    ApSetName(button, name);
    PtAddCallback(button, Pt_CB_ACTIVATE, StillRunningButton, &box);
    if (!first) first = button;
  }
  PhDim_t dim{static_cast<unsigned short>(width), static_cast<unsigned short>(y + 40)};
  PtSetResource(window, Pt_ARG_DIM, &dim, 0);
  PhPoint_t pos;
  PtCalcAbsPosition(nullptr, nullptr, &dim, &pos);
  PtSetResource(window, Pt_ARG_POS, &pos, 0);
  PtDialogButtons(window, first, nullptr);
  PtRealizeWidget(window);
  // The bar waits for the answer: nothing else is started meanwhile.
  PtBlockedList_t* blocked = PtBlockAllWindows(window, Ph_CURSOR_NOINPUT, 0);
  const unsigned watch = PtAppAddTimer(250, 250, WatchStillRunning, &box);
  PtModalBlock(&box.ctrl, 0);
  PtAppRemoveTimer(watch);
  PtUnblockWindows(blocked);
  if (PtWidgetIsAlive(window)) PtDestroyWidget(window);
  return box.answer;
}

// Waits for the programs asked to end. The operator's shutdown never goes on under a program
// still running after the wait (an editor whose save question stands would have its save
// refused once the user is logged out and the server stopped): the operator is asked. A
// signal-initiated shutdown waits the bound only: the system is ending the session, nobody may
// be at the screen, and the server must still save the database before the system's own end.
// A SIGTERM that comes during the operator's shutdown makes it such a shutdown from then on:
// the wait goes on to its bound (the programs keep the time a signal's shutdown gives them to
// save), the box is not shown, or is closed where it stands.
void ProgramsEnded(std::vector<Ending>* ending, int signal) {
  for (;;) {
    for (int waits = 0; waits < kProgramEndWaits && !AllEnded(ending); ++waits) DovrelSleep(50);
    if (AllEnded(ending) || signal != 0 || DovrelTermMeanwhile()) return;
    switch (AskAboutStillRunning(ending)) {
      case kWaitLonger:
        continue;
      case kEndThemNow:
        for (Ending& program : *ending)
          if (!HasEnded(program)) proc_signal(program.pid, SIGKILL);
        for (int waits = 0; waits < kKilledEndWaits && !AllEnded(ending); ++waits) DovrelSleep(50);
        return;
      default:  // all ended, or a SIGTERM came
        return;
    }
  }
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
  // program that offers to save its work can still save it. The operator is asked about those
  // still running after the wait; a signal's shutdown goes on, and signals them again after the
  // logout. A SIGTERM that came meanwhile makes the operator's shutdown a signal's: on a
  // workstation too the server is then asked to stop.
  std::vector<Ending> ending = AskProgramsToEnd();
  ProgramsEnded(&ending, signal);
  if (DovrelTermMeanwhile()) signal = SIGTERM;
  int level = 0;
  if (!LogoutAM(&level, 0, nullptr)) puts("Zarn Server Shutdown: Failed to issue logout on exit");
  DovrelSleep(2000);
  for (TaskEntry* entry = GEndList; entry; entry = entry->prev) {
    if (strcmp(entry->name, "Zarn") != 0 && entry->pid > 0 && !Collected(entry))
      proc_signal(entry->pid, SIGTERM);
    DovrelSleep(50);
  }
  for (const char* viewer : {"PanelView", "CurveWatch", "DbForge"}) SlayOnNode(viewer);
  pid_t asking[256];
  for (int i = 0, found = AskingPrograms(asking, 256); i < found; ++i)
    proc_signal(asking[i], SIGTERM);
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
