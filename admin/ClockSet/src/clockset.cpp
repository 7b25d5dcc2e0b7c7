// ClockSet's start, window and the run of the clock script.
#include "admin/ClockSet/clockset.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/proc/proc.h"
#include "suite/dvlapp.h"
#include "suite/dvlfont.h"
#include "suite/dvlwindow.h"
#include "toolkit/qvargs.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvtime.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvwindow.h"

int AllNodes = 1;
int QuitOnLostFocus = 1;
int ForceFront = 1;
char ScriptName[kScriptNameMax + 1] = "TimeAlign";
int DialogActive = 0;
void (*GClockExit)(int status) = std::exit;

namespace {

constexpr int kFontRow = 25;
char gFont[20] = "";
PtWidget_t* gWindow = nullptr;

PtWidget_t* Find(const char* name) { return gWindow ? ApGetWidgetPtr(gWindow, name) : nullptr; }

[[noreturn]] void End(int status) {
  GClockExit(status);
  std::abort();
}

std::string Text(int number) { return DvlMsgUtf8(number); }

constexpr int kTextSetThisNode = 27525, kTextSetAllNodes = 27526;  // formats of the time
constexpr int kTextNotSet = 27527;  // the time, the script and its exit status
constexpr int kTextNoAccess = 28030;
constexpr int kTextNobodyIn = 28035;  // nobody logged in at the node

// A box over the window (an error, or what was done); the focus it takes does not end the
// program.
void ErrorBox(const char* utf8) {
  DialogActive = 1;
  PtAskQuestion(gWindow, nullptr, utf8, "helv12", "OK", nullptr, nullptr, 1);
  DialogActive = 0;
}

// A numbered message that quotes the typed time (UTF-8) whole and as typed: made in CP866 with
// a mark in the text's place, the text put in after the conversion. Passed through CP866 it
// was cut (a long text) or shown as other letters (a character without a code).
std::string WithTyped(int number, const std::string& typed, const char* arg2 = nullptr,
                      const char* arg3 = nullptr) {
  static const std::string kMark = "{typed}";
  char message[512], utf8[1024];
  QvFormatMsg(message, sizeof message, number, kMark.c_str(), arg2, arg3);
  cp866_to_unc(message, utf8, sizeof utf8);
  std::string text = utf8;
  if (size_t at = text.find(kMark); at != std::string::npos) text.replace(at, kMark.size(), typed);
  return text;
}

bool MaySetClock() {
  if (CurrentAccessLevelAM() >= kSuperUserLevel) return true;
  char message[512], utf8[1024];
  QvFormatMsg(message, sizeof message, GszUserName[0] ? kTextNoAccess : kTextNobodyIn);
  FaultLog(GszAppName, message);
  cp866_to_unc(message, utf8, sizeof utf8);
  ErrorBox(utf8);
  return false;
}

// Whether the time is the one typed: the calendar takes a day, month, hour, minute or second
// out of range as a later one (31/02 as 03/03, 24:00 as the next day), and the clock would be
// set to a time the operator never entered.
bool AsTyped(const char* text, time_t time) {
  int v[6];
  if (sscanf(text, "%d%*c%d%*c%d%*c%d%*c%d%*c%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
    return false;
  struct tm local;
  if (!localtime_r(&time, &local)) return false;
  const int year = local.tm_year + 1900;
  const bool same_year = v[2] < 0      ? false
                         : v[2] < 100  ? year % 100 == v[2]
                         : v[2] < 1900 ? local.tm_year == v[2]
                                       : year == v[2];
  return same_year && local.tm_mday == v[0] && local.tm_mon + 1 == v[1] &&
         local.tm_hour == v[3] && local.tm_min == v[4] && local.tm_sec == v[5];
}

}  // namespace

int init_date_time(int argc, char** argv) {
  gWindow = nullptr;  // made after the start-up's checks, whose boxes stand alone
  AllNodes = 1;
  QuitOnLostFocus = 1;
  ForceFront = 1;
  snprintf(ScriptName, sizeof ScriptName, "TimeAlign");
  Monitor = 0;
  DialogActive = 0;
  Qv_init_process("", 0, nullptr, 0, argv[0]);
  GszAppName = "ClockSet";
  ClArg table[] = {
      {'m', CLARG_SET, &Monitor, sizeof Monitor, "Enable Monitor Mode"},
      {'a', CLARG_CLEAR, &AllNodes, sizeof AllNodes, "Update Date/Time on local node only"},
      {'q', CLARG_CLEAR, &QuitOnLostFocus, sizeof QuitOnLostFocus,
       "Do NOT Exit on loss of focus"},
      {'F', CLARG_SET, &ForceFront, sizeof ForceFront, "Force window to front"},
      {'c', CLARG_STRING, ScriptName, kScriptNameMax, "Name of executable Set Date/Time script"},
  };
  Qv_PhApp = 1;
  if (procargs(argc, argv, table, static_cast<int>(sizeof table / sizeof table[0])) != 0) {
    QvConsoleMsg(PW_exec_name);
    End(-1);
  }
  if (!DefaultServerAttach(64000)) End(-1);
  // Started from the bar's clock by a user who may not set it: told, not ended without a word.
  if (!MaySetClock()) End(-1);
  return GetSavedFontByNum(gFont, sizeof gFont, kFontRow) == 0 ? 0 : 2;
}

int setup_date_time(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  gWindow = window;
  QvInitContainerWidgets(window);
  PtSetResource(window, Pt_ARG_WINDOW_STATE, ForceFront ? Ph_WM_STATE_ISFRONT : 0,
                Ph_WM_STATE_ISFRONT);
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof text, "%d/%m/%y %H:%M:%S", &local);
  PtSetResource(Find("tstamp"), Pt_ARG_TEXT_STRING, text, 0);
  if (AllNodes) {
    PtSetResource(Find("all_nodes"), Pt_ARG_FLAGS, Pt_SET, Pt_SET);
  } else {
    PtSetResource(Find("local_node"), Pt_ARG_FLAGS, Pt_SET, Pt_SET);
    PtSetResource(Find("all_nodes"), Pt_ARG_FLAGS, Pt_GHOST | Pt_BLOCKED, Pt_GHOST | Pt_BLOCKED);
  }
  float factor = FontGetCoeff(gFont);
  if (factor > 1) {
    FontChangePropDim(window, factor);
    FontArrangeWindow(window, gFont, nullptr);
  }
  return Pt_CONTINUE;
}

int scope_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (!(PtWidgetFlags(widget) & Pt_SET)) {
    // The chosen scope clicked again stays chosen: with neither toggle set, nothing would show
    // the scope Apply uses.
    PtWidget_t* other = Find(widget == Find("all_nodes") ? "local_node" : "all_nodes");
    if (!other || !(PtWidgetFlags(other) & Pt_SET)) PtSetResource(widget, Pt_ARG_FLAGS, Pt_SET, Pt_SET);
    return Pt_CONTINUE;
  }
  auto* tag = static_cast<int*>(QvDecodeUserData(widget, nullptr, '|'));
  if (!tag || (*tag != 0 && *tag != 1)) return Pt_CONTINUE;
  AllNodes = *tag;
  // The two toggles exclude each other.
  PtWidget_t* other = Find(widget == Find("all_nodes") ? "local_node" : "all_nodes");
  if (other) PtSetResource(other, Pt_ARG_FLAGS, 0, Pt_SET);
  return Pt_CONTINUE;
}

void ClockSetCommand(const struct tm& local, int scope, char store[8][64], char* argv[9]) {
  int year = local.tm_year > 99 ? local.tm_year - 100 : local.tm_year;
  const int values[7] = {local.tm_mday, local.tm_mon + 1, year, local.tm_hour, local.tm_min,
                         local.tm_sec, scope};
  snprintf(store[0], 64, "%s", ScriptName);
  argv[0] = store[0];
  for (int i = 0; i < 7; ++i) {
    snprintf(store[i + 1], 64, "%d", values[i]);
    argv[i + 1] = store[i + 1];
  }
  argv[8] = nullptr;
}

std::string ClockSetScriptPath(const char* name) {
  if (strchr(name, '/')) return name;
  if (const char* dirs = getenv("PATH")) {
    std::string all = dirs;
    for (size_t at = 0; at <= all.size();) {
      size_t end = all.find(':', at);
      if (end == std::string::npos) end = all.size();
      std::string dir = all.substr(at, end - at);
      std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      at = end + 1;
    }
  }
  // Whole under a root of any length: cut, it would name another program.
  return std::string(RunPath()) + "/" + name;
}

int apply_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  // The whole text: one cut to the field's usual length could read as a time not typed.
  const char* shown = PtGetString(Find("tstamp"), Pt_ARG_TEXT_STRING);
  const std::string text = shown ? shown : "";
  time_t wanted = get_long_time(text.c_str());
  if (wanted == 0 || !AsTyped(text.c_str(), wanted)) {
    // The window stays for another try.
    ErrorBox(WithTyped(25035, text).c_str());
    return Pt_CONTINUE;
  }
  // The user in force at the node when the clock is set must be a super-user still.
  if (!MaySetClock()) return Pt_CONTINUE;
  time_t now = time(nullptr);
  if (wanted - now > kConfirmSeconds || now - wanted > kConfirmSeconds) {
    std::string question = Text(27524), yes = Text(25200), no = Text(25198);
    DialogActive = 1;
    int answer = PtAskQuestion(gWindow, nullptr, question.c_str(), "helv12", yes.c_str(),
                               no.c_str(), nullptr, 1);
    DialogActive = 0;
    if (answer != 1) return Pt_CONTINUE;
    usleep(250000);
    PtBkgdHandlerProcess();
    if (!MaySetClock()) return Pt_CONTINUE;
  }
  struct tm local;
  localtime_r(&wanted, &local);
  char store[8][64];
  char* argv[9];
  ClockSetCommand(local, AllNodes, store, argv);
  std::string command;
  for (int i = 0; argv[i]; ++i) command += (i ? " " : "") + std::string(argv[i]);
  if (Monitor) printf("Command String -\n%s\n", command.c_str());
  const std::string path = ClockSetScriptPath(ScriptName);
  char error[1200] = "";
  int code = 0, signal = 0;
  pid_t pid = spawnvp(P_NOWAIT, path.c_str(), argv);
  if (pid <= 0 || proc_reap_status(pid, &code, &signal, true) != pid)
    snprintf(error, sizeof error, "%s\nCould Not Be Run", command.c_str());
  else if (code == 255 || signal != 0)
    snprintf(error, sizeof error, "%s\nreturned error - %s", command.c_str(),
             signal ? strsignal(signal) : strerror(errno ? errno : EIO));
  if (error[0]) {
    if (Monitor) printf("%s: %s\n", PW_exec_name, ConsoleText(error).c_str());
    ErrorBox(error);
    End(1);
  }
  // The operator is told what the script did, and where, before the window goes: only its
  // status 0 says that the clock was set.
  std::string told;
  if (code == 0) {
    told = WithTyped(AllNodes ? kTextSetAllNodes : kTextSetThisNode, text);
  } else {
    char status[16];
    snprintf(status, sizeof status, "%d", code);
    told = WithTyped(kTextNotSet, text, ScriptName, status);
    if (Monitor) printf("%s: %s\n", PW_exec_name, ConsoleText(told.c_str()).c_str());
  }
  ErrorBox(told.c_str());
  End(0);
}

int lost_focus_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* event = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (!event || event->event_f != Ph_WM_FOCUS || event->event_state != Ph_WM_EVSTATE_FOCUSLOST)
    return Pt_CONTINUE;
  if (!DialogActive && QuitOnLostFocus) End(0);
  return Pt_CONTINUE;
}

namespace {

int Cancel(PtWidget_t*, void*, PtCallbackInfo_t*) { End(0); }

}  // namespace

PtWidget_t* ClockSetOpenWindow() {
  ApOpenEmbeddedDBase("ClockSet.wgtw");
  PtWidget_t* window = ApCreateModule("date_time_window", nullptr, nullptr);
  if (!window) return nullptr;
  setup_date_time(window);
  for (const char* toggle : {"local_node", "all_nodes"})
    if (PtWidget_t* w = Find(toggle)) PtAddCallback(w, Pt_CB_ACTIVATE, scope_cb, nullptr);
  if (PtWidget_t* w = Find("apply")) PtAddCallback(w, Pt_CB_ACTIVATE, apply_cb, nullptr);
  if (PtWidget_t* w = Find("cancel")) PtAddCallback(w, Pt_CB_ACTIVATE, Cancel, nullptr);
  PtDialogButtons(window, Find("apply"), Find("cancel"));
  PtAddCallback(window, Pt_CB_WINDOW, lost_focus_cb, nullptr);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_FOCUS, Ph_WM_FOCUS);
  DvlKeepWindowWhole(window);  // made small, the time and Apply were cut off
  QvKeepInView(window);
  PtRealizeWidget(window);
  return window;
}
