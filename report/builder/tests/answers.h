// For ReportSmith's window tests: the program's end recorded, and modal questions answered by
// clicks on their buttons, as the operator does.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/events.h"
#include "platform/gui/testing.h"

namespace report_test {

inline int g_exit_status = 1000;
inline void RecordExit(int status) { g_exit_status = status; }

// Clicks the buttons of these texts in the next modal questions, in turn, once each is up;
// the questions' texts are kept.
inline std::vector<std::string> g_answers;
inline std::string g_question;
inline int AnswerProc(void*, unsigned) {
  if (g_answers.empty()) return Pt_END;
  PtWidget_t* b = PtTestFind(nullptr, g_answers.front().c_str());
  if (!b || !PtTestIsVisible(b)) return Pt_CONTINUE;  // not up yet: the timer comes again
  PtWidget_t* win = PtFindDisjoint(b);
  for (PtWidget_t* w = PtWidgetFamily(win, nullptr); w; w = PtWidgetFamily(win, w))
    if (PtWidgetIsClass(w, PtLabel)) g_question += PtTestText(w) + std::string("|");
  g_answers.erase(g_answers.begin());
  PtTestClick(b);
  return g_answers.empty() ? Pt_END : Pt_CONTINUE;
}
inline void AnswerNext(std::vector<std::string> buttons) {
  g_answers = std::move(buttons);
  g_question.clear();
  PtAppAddTimer(30, 30, AnswerProc, nullptr);
}
inline void AnswerNext(const char* button) { AnswerNext(std::vector<std::string>{button}); }

}  // namespace report_test
