// The editing state every dialog touches: the changed flag with the save button's look, the
// lock on the lines of the current page, saving (button, menu, leaving, the automatic-save
// timer), and the actions that end or restart the program: a new form, deleting the form,
// and the report executor for the form.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "platform/proc/proc.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"

int MINUTE = 0;
uint16_t uIndex = 0;
PtWidget_t* Dyn_timer_wdg = nullptr;

namespace {

std::vector<pid_t> gStarted;  // report executors started and not yet reaped
unsigned gReaper = 0;

int ReapStarted(void*, unsigned) {
  std::erase_if(gStarted, [](pid_t pid) { return proc_reap(pid, nullptr, false) != 0; });
  if (!gStarted.empty()) return Pt_CONTINUE;
  gReaper = 0;
  return Pt_END;
}

int DefaultStart(int mode, const char* path, char* const argv[], char* const envp[]) {
  if (mode == kReplaceProgram) return proc_exec(path, argv, envp);
  int pid = proc_spawn(P_NOWAIT, path, argv, envp);
  if (pid > 0) {
    // Ended executors are reaped by a look every second while any runs.
    gStarted.push_back(pid);
    if (!gReaper) gReaper = PtAppAddTimer(1000, 1000, ReapStarted, nullptr);
  }
  return pid;
}

int Ask(const char* question, const char* b1, const char* b2, const char* b3, int def) {
  return PtAskQuestion(window, nullptr, question, "dutchs10b", b1, b2, b3, def);
}

// The page whose lines the lock holds (-1: none).
int locked_page = -1;

// The lines of the current page's body, each with its row and its text.
template <typename F>
void ForBodyLines(F f) {
  if (cur_page < 0) return;
  int first = cur_page * REPORT_PAGE;
  for (int line = first; line < first + REPORT_PAGE && line < kMaxLines; ++line)
    if (String_wdg[line]) f(line);
}

void SetEditable(int line, bool editable) {
  if (PtWidgetIsClass(String_wdg[line], PtText))
    PtSetResource(String_wdg[line], Pt_ARG_TEXT_FLAGS, editable ? long{Pt_EDITABLE} : 0L,
                  Pt_EDITABLE);
}

// "<MVRPATH>/bin/<program>", whole however long the root.
std::string ProgramPath(const char* program) {
  return std::string(RootPath()) + "/bin/" + program;
}

}  // namespace

int (*ReportStart)(int mode, const char* path, char* const argv[], char* const envp[]) =
    DefaultStart;

void SaveDeblock() {
  if (Save_wgt) {
    PtSetResource(Save_wgt, Pt_ARG_FLAGS, 0, Pt_BLOCKED | Pt_GHOST);
    PtSetResource(Save_wgt, Pt_ARG_COLOR, 0x000000, 0);
  }
  Report_changed = 0;
}

void Blocking() {
  ForBodyLines([](int line) {
    SetEditable(line, false);
    if (Parent_wdg[line]) PtSetResource(Parent_wdg[line], Pt_ARG_FLAGS, Pt_BLOCKED, Pt_BLOCKED);
  });
  locked_page = cur_page;
}

void DeBlock() {
  auto release = [](int line) {
    SetEditable(line, true);
    if (Parent_wdg[line]) PtSetResource(Parent_wdg[line], Pt_ARG_FLAGS, 0, Pt_BLOCKED);
  };
  // The pages may have been turned while a dialog held the lock: the rows it locked are
  // released too (their line texts went with the turn), not only those of the page in front.
  if (locked_page >= 0 && locked_page != cur_page && locked_page <= NUM_PAGE)
    for (int line = locked_page * REPORT_PAGE; line < (locked_page + 1) * REPORT_PAGE && line < kMaxLines; ++line)
      if (Parent_wdg[line]) PtSetResource(Parent_wdg[line], Pt_ARG_FLAGS, 0, Pt_BLOCKED);
  ForBodyLines(release);
  locked_page = -1;
}

void TrueEdit() {
  ForBodyLines([](int line) { SetEditable(line, true); });
}

void FalseEdit() {
  ForBodyLines([](int line) { SetEditable(line, false); });
}

long SavePeriodMs(double minutes) {
  // Whole minutes; the product is held at the longest period the timer takes.
  if (!(minutes >= 1)) return 0;
  double whole = std::trunc(minutes);
  if (whole >= static_cast<double>(kLongestTimerMs) / 60000) return kLongestTimerMs;
  return static_cast<long>(whole) * 60000;
}

long ReadSavePeriod() {
  uIndex = static_cast<uint16_t>(DbGetIndex("_SYSTEM_DATA", 1, "PERIOD") & 0xFFFF);
  if (!uIndex) return -1;
  double value = ReadNumeric(_GszServerName, uIndex);
  long ms = SavePeriodMs(value);
  MINUTE = static_cast<int>(ms / 60000);
  return ms;
}

namespace {

void ArmSaveTimer(long ms) {
  if (!Dyn_timer_wdg || ms < 0) return;
  PtSetResource(Dyn_timer_wdg, Pt_ARG_TIMER_INITIAL, ms, 0);
  PtSetResource(Dyn_timer_wdg, Pt_ARG_TIMER_REPEAT, ms, 0);
}

}  // namespace

int pSave_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  // The automatic save asks nobody: refused, it is logged and the changes wait on screen.
  if (Report_changed && Argc > 1 && crt_name[0] && MayChangeForms(false)) SaveReportAsItStands();
  ArmSaveTimer(ReadSavePeriod());
  return Pt_CONTINUE;
}

void CreateSaveTimer() {
  long ms = ReadSavePeriod();
  if (ms < 0 || !window) return;
  PtArg_t a[2];
  PtSetArg(&a[0], Pt_ARG_TIMER_INITIAL, ms, 0);
  PtSetArg(&a[1], Pt_ARG_TIMER_REPEAT, ms, 0);
  Dyn_timer_wdg = PtCreateWidget(PtTimer, window, 2, a);
  PtAddCallback(Dyn_timer_wdg, Pt_CB_TIMER_ACTIVATE, pSave_cb, nullptr);
  if (PtWidgetIsRealized(window)) PtRealizeWidget(Dyn_timer_wdg);
}

int Save_cb(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  bool leave = data != nullptr;
  if (leave && Ask("ВЫЙТИ ИЗ РЕДАКТОРА?", "ДА", "НЕТ", nullptr, 2) == 2) return Pt_CONTINUE;
  long ms = ReadSavePeriod();
  if (ms >= 0) ArmSaveTimer(ms);
  if (!Report_changed) {
    if (leave) ReportExit(0);
    return Pt_CONTINUE;
  }
  int answer = Ask("СОХРАНИТЬ ОТЧЕТ?", "ДА", "НЕТ", nullptr, 2);
  if (answer == 1 && Argc == 1) {
    ReportNotice("Выполните: СОХРАНИТЬ КАК..");
  } else if (answer == 1) {
    // A failed or refused save has told the user; the program stays with its changes.
    if (MayChangeForms(true) && SaveReport() == 0 && leave) ReportExit(0);
  } else if (answer == 2 && leave) {
    ReportExit(0);
  }
  return Pt_CONTINUE;
}

void CloseByFrame() {
  // Nothing to lose: the program ends at once, as the frame asks.
  if (!Report_changed) {
    ReportExit(0);
    return;
  }
  // A changed form is not dropped without a word: saved first, left unsaved, or kept.
  const int answer = Ask("СОХРАНИТЬ ОТЧЕТ?", "ДА", "НЕТ", "ПРЕРВАТЬ", 3);
  if (answer == 2) {
    ReportExit(0);
  } else if (answer == 1 && Argc == 1) {
    ReportNotice("Выполните: СОХРАНИТЬ КАК..");
  } else if (answer == 1) {
    // A failed or refused save has told the user; the program stays with its changes.
    if (MayChangeForms(true) && SaveReport() == 0) ReportExit(0);
  }
}

int RestartReportSmith(const char* name) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("ReportSmith"));
  if (name) {
    argv.push_back(const_cast<char*>("-F"));
    argv.push_back(const_cast<char*>(name));
  }
  argv.push_back(const_cast<char*>("-d"));
  argv.push_back(nullptr);
  return ReportStart(kReplaceProgram, ProgramPath("ReportSmith").c_str(), argv.data(), nullptr);
}

int new_file_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (Report_changed && Argc > 1) {
    // Escape and the box's close are "ПРЕРВАТЬ": only "НЕТ" gives the changes up.
    int answer = Ask("СОХРАНИТЬ ОТЧЕТ?", "ДА", "НЕТ", "ПРЕРВАТЬ", 1);
    if (answer != 1 && answer != 2) return Pt_CONTINUE;
    if (answer == 1 && (!MayChangeForms(true) || SaveReport() != 0))
      return Pt_CONTINUE;  // the changes stay on screen
  }
  if (Report_changed && Argc == 1 &&
      Ask("ОТЧЕТ НЕ СОХРАНЕН, ПРЕРВАТЬ?", "ДА", "НЕТ", nullptr, 1) != 2)
    return Pt_CONTINUE;  // only "НЕТ" goes on without the new form
  RestartReportSmith(nullptr);
  return Pt_CONTINUE;
}

int RemoveFormFiles(const char* name) {
  if (!FormNameValid(name)) return -1;
  int rc = 0;
  for (const char* dir : {"reports", "rg", "print"}) {
    std::string path = std::string(ConfPath()) + "/Reports_1/" + dir + "/" + name;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);  // a link is removed, not followed
    if (ec) rc = -1;
  }
  return rc;
}

int CloseReport_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (Ask("УДАЛИТЬ ОТЧЕТ?", "ДА", "НЕТ", nullptr, 2) != 1) return Pt_CONTINUE;
  if (!MayChangeForms(true)) return Pt_CONTINUE;
  if (RemoveFormFiles(crt_name) != 0) {
    // What could not be removed stays listed; the form stays open.
    std::string text = std::string("Не могу удалить отчет\n") + crt_name;
    ReportNotice(text.c_str());
    return Pt_CONTINUE;
  }
  RestartReportSmith(nullptr);
  return Pt_CONTINUE;
}

int ShowDyn_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!crt_name[0]) return Pt_CONTINUE;
  // The executor reads the forms under HOME: it is given the configuration root there.
  extern char** environ;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (strncmp(*e, "HOME=", 5) != 0) env.emplace_back(*e);
  env.push_back(std::string("HOME=") + ConfPath());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>("ReportRun"), const_cast<char*>("-F"), crt_name,
                  const_cast<char*>("-d"), nullptr};
  // An executor that cannot be started is told (the request did nothing visible).
  errno = 0;
  if (ReportStart(kStartBeside, ProgramPath("ReportRun").c_str(), argv, envp.data()) < 0) {
    const int e = errno;
    const std::string text = std::string("НЕ МОГУ ЗАПУСТИТЬ ОТЧЕТ\n") + ProgramPath("ReportRun") +
                             "\n" + strerror(e ? e : ENOEXEC);
    ReportNotice(text.c_str());
  }
  return Pt_CONTINUE;
}
