// Start-up of the suite programs and the one-line widget setters.
#include "suite/dvlapp.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/gui/events.h"
#include "platform/ipc/ipc.h"
#include "suite/src/dvl_internal.h"

namespace {

constexpr std::size_t kAppNameMax = 30;
char gAppName[kAppNameMax + 1];

struct RequiredVariable {
  const char* name;
  const char* text;
  int status;
};
constexpr RequiredVariable kRequired[] = {
    {"SRVRNAME", "SRVRNAME environment variable not defined.", -1},
    {"SRVRLIST", "SRVRLIST environment variable not defined.", -2},
    {"CONFPATH", "CONFPATH environment variable not defined.", -3},
    {"MVRPATH", "MVRPATH environment variable not defined.", -4},
};

}  // namespace

namespace dvl {

std::string Utf8Of(const char* cp866) {
  if (!cp866) return {};
  // Each CP866 byte becomes at most three UTF-8 bytes (the number sign and the like).
  std::vector<char> out(std::strlen(cp866) * 3 + 1);
  cp866_to_unc(cp866, out.data(), int(out.size()));
  return out.data();
}

std::string MessageUtf8(int number, int* attribute) {
  int attr = 0;
  const char* text = GetMsg(number, &attr);
  if (attribute) *attribute = attr;
  return text ? Utf8Of(text) : std::string();
}

}  // namespace dvl

namespace {

PtWidget_t* g_close_window = nullptr;
bool g_close_pending = false;  // a close waits for a dialog to go
bool g_close_asking = false;   // the window's close (and its question) is under way

void CloseAsItsFrame() {
  g_close_asking = true;
  PtWindowClose(g_close_window);
  g_close_asking = false;
}

// A dialog of the program stands: a modal section, or a dialog that blocks the window
// without one (its close would be refused by the blocked window, and the signal lost).
bool DialogStands() {
  return PtModalDepth() > 0 ||
         (PtWidgetIsAlive(g_close_window) && PtWidgetIsBlocked(g_close_window));
}

int CloseWhenFree(void*, unsigned) {
  if (DialogStands()) return Pt_CONTINUE;
  g_close_pending = false;
  if (PtWidgetIsAlive(g_close_window)) CloseAsItsFrame();
  return Pt_END;
}

int CloseAsked(int signo, void*) {
  if (!PtWidgetIsAlive(g_close_window)) {
    std::signal(signo, SIG_DFL);
    std::raise(signo);
    return Pt_CONTINUE;
  }
  if (g_close_asking || g_close_pending) return Pt_CONTINUE;
  if (DialogStands()) {
    g_close_pending = true;
    PtAppAddTimer(100, 100, CloseWhenFree, nullptr);
    return Pt_CONTINUE;
  }
  CloseAsItsFrame();
  return Pt_CONTINUE;
}

}  // namespace

int DvlAsksAtItsEnd() {
  static const bool registered = [] {
    const std::string name = std::string(kDvlAskingAtEnd) + "/" + std::to_string(getpid());
    return name_attach(nullptr, name.c_str(), 0) != nullptr;
  }();
  return registered ? 0 : -1;
}

int DvlCloseOnSignal(PtWidget_t* window) {
  g_close_window = window;
  static const bool taken = [] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return PtAppAddSignalProc(nullptr, &set, CloseAsked, nullptr) == 0;
  }();
  // Unregistered, the program still ends as its frame's close: only the launcher's shutdown
  // would not wait for it.
  DvlAsksAtItsEnd();
  return taken ? 0 : -1;
}

bool DvlClosingOnSignal() { return g_close_asking; }

int DvlAppInit(char* name) {
  if (!name) {
    std::snprintf(gAppName, sizeof gAppName, "NoAppName");
  } else {
    if (std::strlen(name) > kAppNameMax) name[kAppNameMax] = '\0';
    std::snprintf(gAppName, sizeof gAppName, "%s", name);
  }
  GszAppName = gAppName;

  for (const RequiredVariable& v : kRequired) {
    if (std::getenv(v.name)) continue;
    PtAskQuestion(nullptr, "ERROR", v.text, nullptr, nullptr, nullptr, nullptr, 1);
    FaultLog(GszAppName, v.text);
    PtExit(v.status);
  }

  // The default server by its whole name: a name too long to hold is refused by the
  // attachment (cut, it could be another server's).
  if (!ClientServerAttach(64000, std::getenv("SRVRNAME"))) {
    const char* text = GetMsg(28004, nullptr);
    if (MsgMissing(text)) text = "Failed attach to Zarn server";
    FaultLog(GszAppName, text);
    PtExit(-1);
  }
  std::snprintf(GszServer, sizeof GszServer, "%s", _GszDefServer);
  // Each program compares the level with its own threshold.
  CurrentAccessLevelAM();
  return 1;
}

void DvlResetCursor(PtWidget_t* widget) {
  if (widget) PtSetResource(widget, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_POINTER, 0);
}

void DvlSetWaitCursor(PtWidget_t* widget) {
  if (widget) PtSetResource(widget, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_WAIT, 0);
}

void DvlSetIntNumber(PtWidget_t* widget, int number) {
  if (widget) PtSetResource(widget, Pt_ARG_NUMERIC_VALUE, number, 0);
}

void DvlSetColor(PtWidget_t* widget, PgColor_t colour) {
  if (widget) PtSetResource(widget, Pt_ARG_COLOR, colour, 0);
}

int DvlChangeIndexColor(PtWidget_t* widget, PgColor_t colour) {
  PtSetResource(widget, Pt_ARG_COLOR, colour, 0);
  return 0;
}

void DvlSetState(PtWidget_t* widget, int state) {
  if (widget) PtSetResource(widget, Pt_ARG_FLAGS, state ? long(Pt_SET) : 0L, Pt_SET);
}

void DvlSetFromFlag(PtWidget_t* widget, unsigned long value, unsigned long mask) {
  DvlSetState(widget, (value & mask) != 0);
}

int DvlChangeText(PtWidget_t* widget, const char* text) {
  if (text) PtSetResource(widget, Pt_ARG_TEXT_STRING, text, 0);
  return 0;
}

int DvlShowUserName(PtWidget_t* widget) {
  std::string name = dvl::Utf8Of(GszUserName);
  PtSetResource(widget, Pt_ARG_TEXT_STRING, name.c_str(), 0);
  return 0;
}

int _DvlShowUserName(PtWidget_t* widget) { return DvlShowUserName(widget); }

void DvlFree(void** pointer) {
  if (!pointer) return;
  std::free(*pointer);
  *pointer = nullptr;
}

int PhotonScreenSize(int16_t size[2]) {
  PhDim_t screen = PhotonScreenSize();
  if (screen.w == 0 || screen.h == 0) return -1;
  size[0] = int16_t(screen.w);
  size[1] = int16_t(screen.h);
  return 0;
}

const char* DvlFindAccelKey(const char* text) {
  const char* amp = text ? std::strchr(text, '&') : nullptr;
  return amp ? amp + 1 : nullptr;
}
