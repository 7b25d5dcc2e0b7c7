// For ReportSmith's window tests: the program's end recorded, and modal questions answered by
// clicks on their buttons, as the operator does.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/paths.h"

#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "report/builder/reportsmith.h"
#include "report/form/form.h"

namespace report_test {

inline int g_exit_status = 1000;
inline void RecordExit(int status) { g_exit_status = status; }

// Clicks the buttons of these texts in the next modal questions, in turn, once each is up;
// the questions' texts are kept.
inline std::vector<std::string> g_answers;
inline std::string g_question;
inline int g_answer_ticks = 0;
inline bool g_in_box = false;  // the buttons only of a question box, not of a window behind it
// The window whose button is being clicked: a tick due while the click is handled (the click
// processes events, this timer's too) finds that box still up and would give it the next answer
// as well (two "ДА" in a row), the question after it then waiting for ever.
inline unsigned long g_clicking = 0;
// Answers that are no button: the question box left with Escape, or closed by its frame.
inline const char* const kEscape = "<Escape>";
inline const char* const kClose = "<close>";
inline int AnswerProc(void*, unsigned) {
  if (g_answers.empty()) return Pt_END;
  // A question box up answers with its own button first.
  PtWidget_t* b = nullptr;
  PtWidget_t* box = PtTestFind(nullptr, "message");
  if (box && PtTestIsVisible(box) && g_clicking != 0 && PtWidgetRid(PtFindDisjoint(box)) == g_clicking)
    return Pt_CONTINUE;
  if (g_answers.front() == kEscape || g_answers.front() == kClose) {
    // The answer is taken when its box has gone: a key given before the box could take it (on
    // a loaded machine) is given again at the next tick, as the user presses it once it shows.
    static unsigned long sent_to = 0;
    const bool up = box && PtTestIsVisible(box);
    const unsigned long rid = up ? PtWidgetRid(PtFindDisjoint(box)) : 0;
    if (sent_to != 0 && rid != sent_to) {
      sent_to = 0;
      g_answers.erase(g_answers.begin());
      g_answer_ticks = 0;
      return g_answers.empty() ? Pt_END : Pt_CONTINUE;
    }
    if (!up) return Pt_CONTINUE;  // not up yet
    PtWidget_t* win = PtFindDisjoint(box);
    if (sent_to == 0)
      for (PtWidget_t* w = PtWidgetFamily(win, nullptr); w; w = PtWidgetFamily(win, w))
        if (PtWidgetIsClass(w, PtLabel)) g_question += PtTestText(w) + std::string("|");
    const bool escape = g_answers.front() == kEscape;
    sent_to = rid;
    const unsigned long was = g_clicking;
    g_clicking = PtWidgetRid(win);
    if (escape) {
      // The key goes where the keyboard is in the box (its first button as it came up).
      PtWidget_t* focus = PtContainerFindFocus(win);
      PtTestKey(focus ? focus : PtTestFind(win, "btn1"), Pk_Escape, 0);
    } else {
      PtTestWindowClose(win);
    }
    g_clicking = was;
    return Pt_CONTINUE;
  }
  if (box && PtTestIsVisible(box)) b = PtTestFind(PtFindDisjoint(box), g_answers.front().c_str());
  if (!b && !g_in_box) b = PtTestFind(nullptr, g_answers.front().c_str());
  if (!b || !PtTestIsVisible(b)) {
    // Another question than the one awaited is up for long: it is noted and cancelled, so that
    // the test goes on to tell of it.
    PtWidget_t* cancel = ++g_answer_ticks > 100 ? PtTestFind(nullptr, "ПРЕРВАТЬ") : nullptr;
    if (!cancel || !PtTestIsVisible(cancel)) return Pt_CONTINUE;  // not up yet: the timer comes again
    b = cancel;
    g_question += "(not awaited) ";
  }
  g_answer_ticks = 0;
  PtWidget_t* win = PtFindDisjoint(b);
  for (PtWidget_t* w = PtWidgetFamily(win, nullptr); w; w = PtWidgetFamily(win, w))
    if (PtWidgetIsClass(w, PtLabel)) g_question += PtTestText(w) + std::string("|");
  g_answers.erase(g_answers.begin());
  const unsigned long was = g_clicking;
  g_clicking = PtWidgetRid(win);
  PtTestClick(b);
  g_clicking = was;
  return g_answers.empty() ? Pt_END : Pt_CONTINUE;
}
inline void AnswerNext(std::vector<std::string> buttons) {
  g_in_box = false;
  g_answers = std::move(buttons);
  g_question.clear();
  g_answer_ticks = 0;
  PtAppAddTimer(30, 30, AnswerProc, nullptr);
}
inline void AnswerNext(const char* button) { AnswerNext(std::vector<std::string>{button}); }
// The same where an open window has a button of that text too: only the question's is pressed.
inline void AnswerInBox(const char* button) {
  AnswerNext(button);
  g_in_box = true;
}

// A pointer click with that button on an item, as the operator gives it: pressed and released
// a few pixels into it.
inline void ClickWith(PtWidget_t* w, unsigned short button) {
  PhArea_t area{};
  PtWidgetArea(w, &area);
  PtTestClickAt(w, 3, area.size.h / 2, button, 1);
  PtTestWait(5);
}

// A click into a line's text at column (the caret goes there), as the operator gives it: the
// pointer on the edge between that column's character and the one before it.
inline void ClickLine(PtWidget_t* text, const char* font, int column,
                      unsigned short button = Ph_BUTTON_SELECT) {
  PhArea_t area{};
  PtWidgetArea(text, &area);
  PtTestClickAt(text, 3 + ColumnOffset(font, column), area.size.h / 2, button, 1);
  PtTestWait(10);
}

// Steps a counter to value as the operator does: the arrow keys, a step a press.
inline void StepCounter(PtWidget_t* w, long value) {
  const long steps = value - PtGetLong(w, Pt_ARG_NUMERIC_VALUE);
  for (long i = 0; i < std::labs(steps); ++i) PtTestKey(w, steps > 0 ? Pk_Up : Pk_Down, 0);
  PtTestWait(10);
}

// The number label of a line.
inline PtWidget_t* Number(int line) {
  for (int p = 0; p <= NUM_PAGE; ++p)
    for (PtWidget_t* c = NumStr_wdg[p] ? PtWidgetChildFront(NumStr_wdg[p]) : nullptr; c; c = PtWidgetBrotherInFront(c))
      if (PtGetLong(c, Pt_ARG_DATA) == line) return c;
  return nullptr;
}

// A change to the form as the engineer makes one: a line of the page in front cleared from its
// number's menu ("УДАЛИТЬ", then "ДА" to the clearing).
inline void ClearALine() {
  AnswerNext({"УДАЛИТЬ", "ДА"});
  ClickWith(Number(cur_page * REPORT_PAGE + 1), Ph_BUTTON_MENU);
  ASSERT_TRUE(g_answers.empty()) << "not asked: " << g_question;
  ASSERT_EQ(Report_changed, 1);
}

// The File menu ("ОТЧЕТ") opened with a click and its entry of that text clicked.
inline void FileMenu(const char* entry) {
  PtTestClick(File_wgt);
  PtTestWait(10);
  PtWidget_t* menu = PtWidgetChildBack(File_wgt);
  for (PtWidget_t* c = menu ? PtWidgetChildFront(menu) : nullptr; c; c = PtWidgetBrotherInFront(c))
    if (!PtWidgetIsClass(c, PtSeparator) && std::string(PtTestText(c)) == entry) {
      PtTestClick(c);
      PtTestWait(10);
      return;
    }
  ADD_FAILURE() << "no entry " << entry;
}

// The form saved under name as the operator saves it: "СОХРАНИТЬ КАК..", the name typed over
// the name field's text, "СОХРАНИТЬ" (and "ДА" to the question about a form of that name).
// The list is gone and the form bears the name.
inline void SaveAs(const char* name) {
  const bool exists = access(FormStringPath(ConfPath(), name).c_str(), F_OK) == 0;
  FileMenu("СОХРАНИТЬ КАК..");
  ASSERT_NE(Crt_name_wdg, nullptr);
  PtTestKey(Crt_name_wdg, 'a', Pk_KM_Ctrl);
  PtTestType(Crt_name_wdg, name);
  if (exists) AnswerNext("ДА");
  PtTestClick(PtTestFind(pane_wdg, "СОХРАНИТЬ"));
  PtTestWait(10);
  if (exists) {
    ASSERT_TRUE(PtTestWaitUntil([] { return g_answers.empty(); }, 10000)) << "no question";
    EXPECT_NE(g_question.find("УЖЕ СУЩЕСТВУЕТ"), std::string::npos) << g_question;
  }
  ASSERT_EQ(pane_wdg, nullptr) << "the list stays: not saved";
  ASSERT_STREQ(crt_name, name);
}

// An item of a form in cour10 at column of line y.
inline FormItem Item(int32_t dt, int y, int column = 2, const char* text = "ТЕКСТ") {
  FormItem item;
  item.head.dt = dt;
  item.head.y = static_cast<int16_t>(y);
  item.head.column = static_cast<uint8_t>(column);
  item.head.x = static_cast<int16_t>(ColumnOffset("cour10", column));
  item.head.db_type = 1;
  item.head.width = 6;
  item.head.prec = 1;
  item.head.period = 1;
  item.text = text;
  return item;
}

}  // namespace report_test
