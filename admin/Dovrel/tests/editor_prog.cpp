// A stand-in editor with unsaved work, for the launcher's shutdown tests. It starts as a suite
// program does (DvlAppInit), takes the end signal as the suite's editors do (DvlCloseOnSignal)
// and asks at its window's close whether to save. The operator's answer is given once the file
// DOVREL_EDITOR_ANSWER exists: its first byte is the button pressed ('1' save, '2' do not save,
// '3' stay). A save goes through the server as a real one does: it is made only while the user
// is logged in there. The steps are appended to DOVREL_EDITOR_LOG: "ready pid=N", "asked",
// "saved level=N" (the level the server gave at the save) or "refused".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/access.h"
#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "suite/dvlapp.h"

namespace {

PtWidget_t* gWindow = nullptr;

void Log(const std::string& line) {
  const char* path = getenv("DOVREL_EDITOR_LOG");
  if (!path) return;
  if (FILE* f = fopen(path, "a")) {
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
  }
}

// The answer the operator gave, '\0' while none.
char Answer() {
  const char* path = getenv("DOVREL_EDITOR_ANSWER");
  FILE* f = path ? fopen(path, "r") : nullptr;
  if (!f) return '\0';
  const int c = fgetc(f);
  fclose(f);
  return c == EOF ? '\0' : static_cast<char>(c);
}

// The operator presses the button once the answer is there and the question is up.
int Operator(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* message = PtTestFind(nullptr, "message");
  const char answer = Answer();
  if (!message || !PtTestIsVisible(message) || !answer) return Pt_CONTINUE;
  ApSetName(message, "");
  PtTestClick(PtTestFind(PtGetWindow(message), (std::string("btn") + answer).c_str()));
  return Pt_CONTINUE;
}

int WindowEvent(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* event = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (!event || event->event_f != Ph_WM_CLOSE) return Pt_CONTINUE;
  Log("asked");
  switch (PtAskQuestion(gWindow, "Editor", "Work not saved: save it?", nullptr, "Save",
                        "Do not save", "Cancel", 1)) {
    case 1: {
      const int level = CurrentAccessLevelAM();
      if (level <= 0) {
        Log("refused");  // the work is kept: the window stays
        return Pt_CONTINUE;
      }
      Log("saved level=" + std::to_string(level));
      Log("ended");
      exit(0);
    }
    case 2:
      Log("ended");
      exit(0);
    default:
      return Pt_CONTINUE;
  }
}

}  // namespace

int main() {
  PtInit("Editor");
  char name[] = "Editor";
  DvlAppInit(name);
  gWindow = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtSetResource(gWindow, Pt_ARG_WINDOW_TITLE, "Editor", 0);
  PtSetResource(gWindow, Pt_ARG_WINDOW_MANAGED_FLAGS, 0L, Ph_WM_CLOSE);
  PtSetResource(gWindow, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE, Ph_WM_CLOSE);
  PtAddCallback(gWindow, Pt_CB_WINDOW, WindowEvent, nullptr);
  PtRealizeWidget(gWindow);
  if (DvlCloseOnSignal(gWindow) != 0) return 2;
  PtAppAddTimer(20, 20, Operator, nullptr);
  Log("ready pid=" + std::to_string(getpid()));
  PtMainLoop();
  return 0;
}
