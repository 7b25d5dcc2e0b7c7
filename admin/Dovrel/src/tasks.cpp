// The node's start file, the task list of the programs started in the background, the
// collection of their ends as they come and the update timer.
#include "admin/Dovrel/dovrel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "admin/Dovrel/dovrelmsgs.h"
#include "admin/Dovrel/src/internal.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "platform/files/files.h"
#include "platform/proc/proc.h"
#include "suite/dvlapp.h"
#include "toolkit/qvinit.h"

TaskEntry* GTaskList = nullptr;
TaskEntry* GEndList = nullptr;
int nAccessPid = 0;

void TaskAppend(TaskEntry* entry) {
  entry->next = nullptr;
  entry->prev = GEndList;
  if (GEndList) GEndList->next = entry;
  else GTaskList = entry;
  GEndList = entry;
}

void TaskRemove(TaskEntry* entry) {
  if (entry->prev) entry->prev->next = entry->next;
  else GTaskList = entry->next;
  if (entry->next) entry->next->prev = entry->prev;
  else GEndList = entry->prev;
  free(entry);
}

void TaskAdd(const char* name, int pid) {
  if (pid == -1) return;
  auto* entry = static_cast<TaskEntry*>(calloc(1, sizeof(TaskEntry)));
  if (!entry) return;
  snprintf(entry->name, sizeof entry->name, "%.63s", name);
  entry->pid = pid;
  TaskAppend(entry);
}

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool LineEnd(char c) { return c == '\0' || c == '\r' || c == '\n'; }

}  // namespace

int CmdPart(const char* line, int* wait, char* text, char* name, char** args) {
  size_t length = strlen(line);
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
  if (length > static_cast<size_t>(kStartLineMax)) return -4;
  size_t end = length;
  while (end > 0 && Blank(line[end - 1])) --end;
  *wait = 1;
  if (end > 0 && line[end - 1] == '&') {
    *wait = 0;
    --end;
  }
  // The words stay CP866, as stored: every program of the suite takes names on its command
  // line that way and looks them up as they stand.
  std::string rest(line, end);

  int count = 0;
  char* out = text;
  const char* p = rest.c_str();
  for (;;) {
    while (*p && Blank(*p)) ++p;
    if (!*p) break;
    char* start = out;
    bool quoted = *p == '"';
    if (quoted) ++p;
    for (;;) {
      if (quoted ? LineEnd(*p) : (!*p || Blank(*p))) {
        if (quoted) return -1;
        break;
      }
      if (*p == '"') {
        if (!quoted) return -3;
        ++p;
        break;
      }
      if (*p == '\\') {
        char next = p[1];
        if (LineEnd(next) || next == '"' || next == '\\') return -2;
        *out++ = next;
        p += 2;
        continue;
      }
      *out++ = *p++;
    }
    if (out == start) continue;  // "" gives no word
    *out++ = '\0';
    if (count >= kTaskArgs - 1) return -4;
    args[count++] = start;
  }
  args[count] = nullptr;
  if (count > 0) snprintf(name, kTaskNameSize, "%.63s", args[0]);
  return count;
}

int TaskPause(const TaskEntry* entry) {
  if (!entry->args[0]) return 0;
  const char* base = strrchr(entry->args[0], '/');
  base = base ? base + 1 : entry->args[0];
  if (strcmp(base, "sleep") != 0) return 0;
  const char* seconds = entry->args[1];
  if (!seconds || *seconds < '0' || *seconds > '9') return 1;
  int n = atoi(seconds);
  return n < 1 ? 1 : n > 10 ? 10 : n;
}

namespace {

void Fatal(const char* text) {
  PutErrorMsg(0, text);
  Shutdown(1);
  DovrelExit(1);
}

void FatalMsg(int number, const char* a1, const char* a2 = nullptr, const char* a3 = nullptr) {
  char text[512];
  DovrelFormatMsg(text, sizeof text, number, nullptr, a1, a2, a3);
  Fatal(text);
}

bool Readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// A directory that cannot be searched is made (0755: it holds what the launcher runs).
void EnsureDirectory(const char* dir, int number) {
  if (access(dir, X_OK) == 0) return;
  if (mkdir(dir, 0755) != 0) FatalMsg(number, dir);
}

// Copies the default start file to path with plain file I/O (atomically); false when the
// copy could not be written.
bool CopyStartFile(const std::string& from, const std::string& to) {
  FILE* in = fopen(from.c_str(), "rb");
  if (!in) return true;  // nothing to copy: told as a missing file below
  std::string data;
  char block[4096];
  for (size_t n; (n = fread(block, 1, sizeof block, in)) > 0;) data.append(block, n);
  fclose(in);
  return WriteFileAtomic(to.c_str(), data.data(), data.size(), 0644) == 0;
}

std::string ProgramPath(const char* program) {
  if (program[0] == '/') return program;
  return std::string(RunPath()) + "/" + program;
}

// A box that waits for nobody: the start file's run and the bar go on while it stands; its
// button (or the window's close) takes it away.
int NoticeOk(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  PtDestroyWidget(PtGetWindow(widget));
  return Pt_CONTINUE;
}

void ShowNotice(const char* text) {
  char title[65];
  if (GetDovrelStartMsg(3, title, sizeof title) != 0) snprintf(title, sizeof title, "ERROR");
  PtArg_t a[2];
  PtSetArg(&a[0], Pt_ARG_WINDOW_TITLE, title, 0);
  PtSetArg(&a[1], Pt_ARG_WINDOW_MANAGED_FLAGS, Ph_WM_CLOSE, Ph_WM_CLOSE);
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 2, a);
  PhPoint_t at{10, 10};
  PtSetArg(&a[0], Pt_ARG_TEXT_STRING, text, 0);
  PtSetArg(&a[1], Pt_ARG_POS, &at, 0);
  PtWidget_t* label = PtCreateWidget(PtLabel, window, 2, a);
  ApSetName(label, "message");
  PtExtentWidget(label);
  PhArea_t area;
  PtWidgetArea(label, &area);
  const int width = std::max<int>(area.size.w + 20, 120);
  PhPoint_t under{short((width - 90) / 2), short(area.size.h + 20)};
  PhDim_t button_size{90, 26};
  PtArg_t b[3];
  PtSetArg(&b[0], Pt_ARG_TEXT_STRING, "OK", 0);
  PtSetArg(&b[1], Pt_ARG_POS, &under, 0);
  PtSetArg(&b[2], Pt_ARG_DIM, &button_size, 0);
  PtWidget_t* ok = PtCreateWidget(PtButton, window, 3, b);
  ApSetName(ok, "btn1");
  PtAddCallback(ok, Pt_CB_ACTIVATE, NoticeOk, nullptr);
  PhDim_t size{(unsigned short)width, (unsigned short)(area.size.h + 60)};
  PtSetResource(window, Pt_ARG_DIM, &size, 0);
  PhPoint_t pos;
  PtCalcAbsPosition(nullptr, nullptr, &size, &pos);
  PtSetResource(window, Pt_ARG_POS, &pos, 0);
  PtRealizeWidget(window);
}

}  // namespace

void DovrelLogAndShow(const char* text) {
  // The system error log is CP866 like every text file of the suite; the box shows UTF-8. The
  // box waits for nobody: the start file goes on (and the bar comes) on a node nobody watches.
  FaultLog(GszAppName, Utf8ToCp866(text).c_str());
  ShowNotice(text);
}

void TaskLoader() {
  DovrelStartSplash(true);
  EnsureDirectory(ConfPath(), 20);
  EnsureDirectory(SystemDataPath(), 21);

  const std::string system = SystemDataPath();
  std::string base = GnWorkstation ? "Workstation" : "DovrelStart";
  std::string path = system + "/" + base;
  if (!GnWorkstation) {
    std::string own = path + "." + std::to_string(getnid());
    if (Readable(own)) path = own;
  }
  if (!Readable(path)) {
    std::string model = std::string(DefaultPath()) + "/" + base;
    if (!CopyStartFile(model, path)) {
      // A full or broken disk: told, and the node starts from the default file itself.
      char text[512];
      DovrelFormatMsg(text, sizeof text, 26, nullptr, path.c_str(), model.c_str());
      DovrelLogAndShow(text);
      path = model;
    }
  }
  if (!Readable(path)) FatalMsg(22, base.c_str(), system.c_str(), DefaultPath());
  FILE* file = fopen(path.c_str(), "r");
  if (!file) FatalMsg(23, path.c_str());

  // The lines parsed first, then run: a bad line stops the start before anything runs.
  TaskEntry* first = nullptr;
  TaskEntry* last = nullptr;
  int lines = 0;
  int result = 0;
  char* line = nullptr;
  size_t capacity = 0;
  while (getline(&line, &capacity, file) >= 0) {
    ++lines;
    // An empty line is skipped whatever its line end (a file written with CR LF too).
    const bool empty = line[0] == '\n' || (line[0] == '\r' && (line[1] == '\n' || !line[1]));
    if (line[0] == '#' || line[0] == ' ' || empty) continue;
    auto* entry = static_cast<TaskEntry*>(calloc(1, sizeof(TaskEntry)));
    if (!entry) continue;
    result = CmdPart(line, &entry->wait, entry->text, entry->name, entry->args);
    if (result <= 0) {
      free(entry);
      break;
    }
    entry->prev = last;
    if (last) last->next = entry;
    else first = entry;
    last = entry;
  }
  free(line);
  fclose(file);
  if (result <= 0) {
    while (first) {
      TaskEntry* next = first->next;
      free(first);
      first = next;
    }
    char count[16], code[16];
    snprintf(count, sizeof count, "%d", lines);
    snprintf(code, sizeof code, "%d", result);
    FatalMsg(24, path.c_str(), count, code);
  }

  bool failed = false;
  for (TaskEntry* entry = first; entry;) {
    TaskEntry* next = entry->next;
    if (int seconds = TaskPause(entry)) {
      DovrelSleep(seconds * 1000);
    } else {
      std::string program = ProgramPath(entry->args[0]);
      DovrelSetOperation(Cp866ToUtf8(program.c_str()).c_str());
      entry->pid = GDovrelHooks.spawn(entry->wait ? P_WAIT : P_NOWAIT, program.c_str(),
                                      entry->args);
      if (!entry->wait) {
        // In the list before any event is handled, so that a program ending at its start is
        // collected as it ends; the entry is the list's from here on (freed when collected).
        const bool start_failed = entry->pid == -1;
        char name[kTaskNameSize];
        snprintf(name, sizeof name, "%s", entry->name);
        TaskAppend(entry);  // a failed start stays, with pid -1, and is never signalled
        if (start_failed) {
          char text[512];
          DovrelFormatMsg(text, sizeof text, 25, "Error start %s", Cp866ToUtf8(name).c_str());
          DovrelLogAndShow(text);
          failed = true;
        }
        DovrelCheckSignals();
        DovrelSleep(200);
        entry = next;
        continue;
      }
      DovrelCheckSignals();
      DovrelSleep(200);
    }
    free(entry);
    entry = next;
  }
  if (failed) {
    std::string faultlog = std::string(RunPath()) + "/FaultLog";
    char name[] = "FaultLog";
    char* args[] = {name, nullptr};
    GDovrelHooks.spawn(P_NOWAIT, faultlog.c_str(), args);
  }
  char text[257];
  GetDovrelStartMsg(62, text, sizeof text);
  DovrelSetOperation(text);
  DovrelSleep(2000);
  DovrelSetOperation(" ");
  DovrelStartSplash(false);
}

namespace {

// What follows the end of a program started here (collected with its exit code): the help
// page's opener that failed is told; the login program's end reads the user and the menus
// again (true); a task leaves the list, the server's end told on a server node.
bool Ended(int pid, int code) {
  if (pid == nHelpPid) {
    // The help page's opener: no program could show the page.
    nHelpPid = 0;
    if (code != 0) DovrelHelpFailed();
    return false;
  }
  if (pid == nAccessPid) {
    // The login program ended: the user, the menus and the name may have changed.
    nAccessPid = 0;
    DoUserStuff();
    DovrelLoadMenus();
    if (UCM_ReservedButtons.access) {
      GnMenuAssigned = 1;
      UCM_ShowAccess(UCM_ReservedButtons.access);
    }
    return true;
  }
  for (TaskEntry* entry = GTaskList; entry; entry = entry->next) {
    if (entry->pid != pid) continue;
    if (!GnWorkstation && strcmp(entry->name, "Zarn") == 0) {
      char text[512];
      DovrelFormatMsg(text, sizeof text, 28, nullptr, entry->name);
      PtMessageBox(nullptr, GszAppName, text, "helv12b", nullptr);
      TaskRemove(entry);
      break;
    }
    // A program of the start file runs for the node's life: one that ends with a failure (a
    // gateway whose port is held, a program that cannot reach what it needs) is told in a box
    // over the bar and in the system error log the fault viewer shows; it said so only on its
    // own output, which no operator reads. The box waits for nobody: a modal one held the rest
    // of the start file (and the bar) until answered. A single-instance program that found its
    // copy running (after a restart of the launcher) brought it forward and did not fail.
    const bool told = code != 0 && code != QV_EXIT_RUNNING_COPY && entry->args[0] != nullptr;
    std::string name = Cp866ToUtf8(entry->name);
    TaskRemove(entry);
    if (told) {
      char text[512], number[16];
      snprintf(number, sizeof number, "%d", code);
      DovrelFormatMsg(text, sizeof text, 27, "Program %s ended with code %s", name.c_str(),
                      number);
      FaultLog(GszAppName, Utf8ToCp866(text).c_str());
      ShowNotice(text);
    }
    break;
  }
  return false;
}

// A child ended: the programs the launcher knows it started (the tasks, the login program,
// the help page's opener) are collected at once, from the start file's run on, whether or not
// the bar and its timer are up yet; none stays a zombie. Other children are left to the update
// timer (a part of the program may wait for its own).
int ChildEnded(int, void*) {
  if (DovrelShuttingDown()) return Pt_CONTINUE;
  std::vector<int> known;
  for (TaskEntry* entry = GTaskList; entry; entry = entry->next)
    if (entry->pid > 0) known.push_back(entry->pid);
  for (int pid : {nAccessPid, nHelpPid})
    if (pid > 0) known.push_back(pid);
  // The list is read first: what an end sets off may change it (a box lets events in).
  for (int pid : known) {
    int code = 0;
    if (proc_reap(pid, &code, false) == pid) Ended(pid, code);
  }
  return Pt_CONTINUE;
}

}  // namespace

void DovrelCollectChildren() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGCHLD);
  PtAppAddSignalProc(nullptr, &set, ChildEnded, nullptr);
}

int Update(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (DovrelShuttingDown()) return Pt_CONTINUE;
  if (UCM_ReservedButtons.clock) DvlDateTime(UCM_ReservedButtons.clock);
  if (UCM_ReservedButtons.access && !GnMenuAssigned) {
    GnMenuAssigned = 1;
    DovrelLoadMenus();
    UCM_ShowAccess(UCM_ReservedButtons.access);
  }
  int code = 0;
  const int pid = proc_reap(-1, &code, false);
  if (pid > 0 && Ended(pid, code)) return Pt_CONTINUE;
  DovrelFollowUser();
  if (UCM_ReservedButtons.state) ShowState(UCM_ReservedButtons.state);
  if (GnSplashOpen && GnSplashCount++ > 10) CloseAbout();
  return Pt_CONTINUE;
}
