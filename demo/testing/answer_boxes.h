// Test support for the suite's programs: the message boxes they show answered as the operator
// would, and their process end caught.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"

// Thrown by a program's replaced process end.
struct Exited {
  int status;
};

// The text of every box shown, in order; each is answered with button gAnswer (1..3; the
// first button when the box has no such button).
inline std::vector<std::string> gBoxes;
inline int gAnswer = 1;

// A timer procedure (PtAppAddTimer) answering the box that is up, once.
inline int AnswerBoxes(void*, unsigned) {
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message) return Pt_CONTINUE;
  PtWidget_t* window = PtGetWindow(message);
  // A box already answered may stay until its modal loop ends: its title marks it.
  if (std::string(PtGetString(window, Pt_ARG_WINDOW_TITLE)) == "\1") return Pt_CONTINUE;
  gBoxes.push_back(PtTestText(message));
  PtSetResource(window, Pt_ARG_WINDOW_TITLE, "\1", 0);
  PtWidget_t* button = PtTestFind(window, ("btn" + std::to_string(gAnswer)).c_str());
  PtTestClick(button ? button : PtTestFind(window, "btn1"));
  return Pt_CONTINUE;
}
