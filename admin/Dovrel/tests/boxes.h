// The launcher's boxes answered as the operator would, its starts recorded and its end caught,
// for the tests that run its paths in process.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"
#include "platform/proc/proc.h"

// The replaced spawner: every start recorded; background starts get gNextPid (counting up),
// or fail with -1 while it is 0; waited ones return 0.
struct Spawned {
  int mode;
  std::string path;
  std::vector<std::string> args;
};
inline std::vector<Spawned> gSpawned;
inline int gNextPid = 0;
inline int FakeSpawn(int mode, const char* path, char* const argv[]) {
  Spawned s{mode, path, {}};
  for (int i = 0; argv[i]; ++i) s.args.push_back(argv[i]);
  gSpawned.push_back(s);
  if (mode == P_WAIT) return 0;
  return gNextPid ? gNextPid++ : -1;
}

// Thrown by the replaced process end.
struct Exited {
  int status;
};
inline void FakeExit(int status) { throw Exited{status}; }

// title|text of every box shown; each is answered with its first button.
inline std::vector<std::string> gBoxes;

inline int AnswerBoxes(void*, unsigned) {
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message) return Pt_CONTINUE;
  PtWidget_t* window = PtGetWindow(message);
  // A box already answered may stay until its modal loop ends: its title marks it.
  std::string title = PtGetString(window, Pt_ARG_WINDOW_TITLE);
  if (title == "\1answered") return Pt_CONTINUE;
  gBoxes.push_back(title + "|" + PtTestText(message));
  PtSetResource(window, Pt_ARG_WINDOW_TITLE, "\1answered", 0);
  PtTestClick(PtTestFind(window, "btn1"));
  return Pt_CONTINUE;
}

// Runs f and returns the exit status it ended with, -1000 when it returned.
template <typename F>
int ExitStatus(F f) {
  try {
    f();
  } catch (const Exited& e) {
    return e.status;
  }
  return -1000;
}
