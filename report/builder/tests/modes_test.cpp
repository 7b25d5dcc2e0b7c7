// ReportSmith's line mode, object mode, static texts and shift pad headless: clicks with the
// right and left buttons on line numbers and items, questions answered by clicks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/windowfit.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"
#include "report/builder/tests/answers.h"

namespace {

using dovrel::test::TempDir;
using report_test::AnswerNext;
using report_test::ClickWith;
using report_test::g_question;
using report_test::Item;
using report_test::StepCounter;

class ReportModes : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("CONFPATH", tmp_.path().c_str(), 1);
    setenv("MVRPATH", DOVREL_SOURCE_DIR "/report/builder", 1);
    ZarnPathsReset();
    for (const std::string& d : {tmp_ / "Reports_1", tmp_ / "Reports_1/reports"}) mkdir(d.c_str(), 0755);
    PtInit("ReportSmith");
    g_question.clear();
    // No server here: the user in force is an editor.
    GReportSmithAccessLevel = [] { return 240; };
  }
  void TearDown() override {
    ReportSmithReset();
    PtTestWait(10);
    GReportSmithAccessLevel = CurrentAccessLevelAM;
  }
  void Open(const ReportForm& form) {
    ReportSmithReset();
    ReportExit = report_test::RecordExit;
    std::string error;
    ASSERT_EQ(WriteForm(tmp_.path().c_str(), "F", form, &error), 0) << error;
    snprintf(crt_name, sizeof crt_name, "F");
    Argc = 3;
    ASSERT_EQ(BuildReportWindow(), 0);
    PtTestWait(20);
  }
  static PtWidget_t* Number(int line) {
    for (int p = 0; p <= NUM_PAGE; ++p)
      for (PtWidget_t* c = NumStr_wdg[p] ? PtWidgetChildFront(NumStr_wdg[p]) : nullptr; c; c = PtWidgetBrotherInFront(c))
        if (PtGetLong(c, Pt_ARG_DATA) == line) return c;
    return nullptr;
  }
  static std::vector<PtWidget_t*> Items(int line) {
    std::vector<PtWidget_t*> out;
    for (PtWidget_t* c = Parent_wdg[line] ? PtWidgetChildFront(Parent_wdg[line]) : nullptr; c; c = PtWidgetBrotherInFront(c))
      if (ItemHeader(c)) out.push_back(c);
    return out;
  }
  static int Tails(int from, int to) {
    int n = 0;
    for (int line = from; line < to; ++line)
      for (PtWidget_t* c = Parent_wdg[line] ? PtWidgetChildFront(Parent_wdg[line]) : nullptr; c; c = PtWidgetBrotherInFront(c))
        n += IsTailLabel(c);
    return n;
  }
  // Selects an item with the right button; the hint box is answered.
  // The page of the item turned to first with the page counter, as the operator turns to it.
  static void Select(PtWidget_t* item) {
    const int y = ItemHeader(item)->y;
    const int page = y < Page_border ? y / REPORT_PAGE : (y - Page_border) / report_page;
    if (page != cur_page) StepCounter(Pager_wdg, page + 1);
    AnswerNext("ПРОДОЛЖИТЬ");
    ClickWith(item, Ph_BUTTON_MENU);
  }
  // The shift pad's button of that letter, clicked.
  static void Pad(char letter) {
    PtWidget_t* button = nullptr;
    for (PtWidget_t* w = OperPane_wdg ? PtWidgetFamily(OperPane_wdg, nullptr) : nullptr; w && !button;
         w = PtWidgetFamily(OperPane_wdg, w)) {
      intptr_t len = 0;
      const char* name = static_cast<const char*>(PtGetData(w, Pt_ARG_USER_DATA, &len));
      if (PtWidgetIsClass(w, PtButton) && name && len >= 1 && name[0] == letter) button = w;
    }
    ASSERT_NE(button, nullptr) << letter;
    ASSERT_TRUE(PtTestIsVisible(button)) << letter;
    PtTestClick(button);
    PtTestWait(5);
  }
  // The item-kind menu a click into a line pops up, closed with Escape as the operator leaves
  // it without a choice.
  static void LeaveKindMenu() {
    PtWidget_t* entry = PtTestFind(nullptr, "ВЫЧИСЛЕНИЕ");
    ASSERT_TRUE(entry && PtTestIsVisible(entry)) << "no item-kind menu";
    PtWidget_t* menu = PtWidgetParent(entry);
    PtTestKey(menu, Pk_Escape, 0);
    EXPECT_TRUE(PtTestWaitUntil([menu] { return !PtWidgetIsAlive(menu) || !PtMenuIsUp(menu); }, 5000));
    PtTestWait(5);
  }
  // The button of the item dialog with the text.
  static PtWidget_t* Button(const char* text) {
    for (PtWidget_t* w = PtWidgetFamily(DynWnd, nullptr); w; w = PtWidgetFamily(DynWnd, w))
      if (PtWidgetIsClass(w, PtButton) && std::string(PtGetString(w, Pt_ARG_TEXT_STRING)) == text) return w;
    return nullptr;
  }
  // The form "F" as its files hold it.
  void ReadBack(ReportForm* back) {
    std::string error;
    ASSERT_EQ(ReadForm(FormStringPath(tmp_.path().c_str(), "F"), FormDynaPath(tmp_.path().c_str(), "F"), back,
                       &error),
              0)
        << error;
  }
  // Saved from the bar, its question answered yes, and read back.
  void SaveAndReadBack(ReportForm* back) {
    AnswerNext("ДА");
    PtTestClick(Save_wgt);
    PtTestWait(10);
    EXPECT_EQ(Report_changed, 0);
    ReadBack(back);
  }
  TempDir tmp_;
};


FormItem History(int y, int samples) {
  FormItem h = Item(hvalue_dyn, y, 10, "ИИИ.И");
  h.head.dimSamp = samples;
  h.head.typSampl = 0;
  return h;
}

TEST_F(ReportModes, AClickIntoALinePlacesTheMarkerAtItsColumn) {
  ReportForm form;
  Open(form);
  PtTestClickAt(String_wdg[2], 10, 5, Ph_BUTTON_SELECT, 1);
  PtTestWait(5);
  PtTestClickAt(String_wdg[5], 3 + ColumnOffset(Font, 10) + 2, 5, Ph_BUTTON_SELECT, 1);
  PtTestWait(5);
  EXPECT_EQ(NumLine, 5);
  EXPECT_GE(startPos, 9);
  EXPECT_LE(startPos, 11);
  ASSERT_NE(Marker_wdg, nullptr);
  EXPECT_EQ(PtWidgetParent(Marker_wdg), Parent_wdg[5]);
}

// The right button places an item at the column clicked as the left one does, not at the end
// of the line where the caret was.
TEST_F(ReportModes, ARightClickIntoALinePlacesTheMarkerAtItsColumn) {
  ReportForm form;
  Open(form);
  for (int line : {5, 7}) {
    SCOPED_TRACE(line);
    PtTestClickAt(String_wdg[line], 3 + ColumnOffset(Font, 10) + 2, 5, Ph_BUTTON_MENU, 1);
    PtTestWait(5);
    EXPECT_EQ(NumLine, line);
    EXPECT_GE(startPos, 9);
    EXPECT_LE(startPos, 11);
    ASSERT_NE(Marker_wdg, nullptr);
    EXPECT_EQ(PtWidgetParent(Marker_wdg), Parent_wdg[line]);
    PhArea_t area{};
    PtWidgetArea(Marker_wdg, &area);
    EXPECT_LT(area.pos.x, ColumnOffset(Font, 12)) << "not at the line's end";
    LeaveKindMenu();
  }
}

TEST_F(ReportModes, LineModeCopiesAndClearsLines) {
  ReportForm form;
  form.items = {Item(value_dyn, 2, 4, "XXX.X"), Item(string_dyn, 2, 20, "ИТОГ"), History(10, 5)};
  Open(form);
  // A left click with nothing selected does nothing.
  ClickWith(Number(5), Ph_BUTTON_SELECT);
  EXPECT_TRUE(Items(5).empty());
  EXPECT_EQ(Line_wdg, nullptr);
  AnswerNext({"КОПИРОВАТЬ", "ПРОДОЛЖИТЬ"});
  ClickWith(Number(2), Ph_BUTTON_MENU);
  EXPECT_EQ(Line_wdg, Number(2));
  EXPECT_EQ(PtGetLong(Number(2), Pt_ARG_FILL_COLOR), 0xFF0000);
  EXPECT_NE(g_question.find("УКАЖИТЕ НА НОМЕР СТРОКИ"), std::string::npos);
  EXPECT_TRUE(PtTestIsVisible(ResetButton));
  EXPECT_STREQ(PtTestText(ResetButton), "РЕЖИМ РАБОТЫ\n СО СТРОКАМИ");
  // The selected line's own number: the bell, nothing copied.
  int bells = PtTestBellCount();
  ClickWith(Number(2), Ph_BUTTON_SELECT);
  EXPECT_EQ(PtTestBellCount(), bells + 1);
  EXPECT_EQ(Items(2).size(), 2u);
  for (int to : {4, 6, 8}) {
    ClickWith(Number(to), Ph_BUTTON_SELECT);
    ASSERT_EQ(Items(to).size(), 2u) << to;
    EXPECT_EQ(ItemHeader(Items(to)[0])->y, to);
  }
  EXPECT_EQ(Line_wdg, Number(2));
  // Nothing of object mode meanwhile; a right click on the number leaves the mode.
  ClickWith(Number(2), Ph_BUTTON_MENU);
  EXPECT_EQ(Line_wdg, nullptr);
  EXPECT_FALSE(PtTestIsVisible(ResetButton));
  ClickWith(Number(9), Ph_BUTTON_SELECT);
  EXPECT_TRUE(Items(9).empty());
  // Clearing the history's line takes its tail too.
  EXPECT_EQ(Tails(11, 16), 4);
  AnswerNext({"УДАЛИТЬ", "ДА"});
  ClickWith(Number(10), Ph_BUTTON_MENU);
  EXPECT_TRUE(Items(10).empty());
  EXPECT_EQ(Tails(11, 16), 0);
  EXPECT_EQ(Line_wdg, nullptr);
  EXPECT_EQ(Report_changed, 1);
  // The middle button starts nothing.
  ClickWith(Number(3), Ph_BUTTON_ADJUST);
  EXPECT_EQ(Line_wdg, nullptr);
  EXPECT_EQ(Marker_wdg, nullptr);
}

// "ОЧИСТИТЬ СТРОКУ?" left with Escape or closed by its frame clears nothing: only "ДА" does.
TEST_F(ReportModes, OnlyYesClearsALine) {
  ReportForm form;
  form.items = {Item(value_dyn, 2, 4, "XXX.X"), Item(string_dyn, 2, 20, "ИТОГ")};
  Open(form);
  for (const char* answer : {"НЕТ", report_test::kEscape, report_test::kClose}) {
    SCOPED_TRACE(answer);
    AnswerNext({"УДАЛИТЬ", answer});
    ClickWith(Number(2), Ph_BUTTON_MENU);
    ASSERT_TRUE(PtTestWaitUntil([] { return report_test::g_answers.empty(); }, 10000)) << g_question;
    EXPECT_NE(g_question.find("ОЧИСТИТЬ СТРОКУ?"), std::string::npos) << g_question;
    EXPECT_EQ(Items(2).size(), 2u);
    EXPECT_EQ(Report_changed, 0);
  }
  AnswerNext({"УДАЛИТЬ", "ДА"});
  ClickWith(Number(2), Ph_BUTTON_MENU);
  EXPECT_TRUE(Items(2).empty());
  EXPECT_EQ(Report_changed, 1);
}

TEST_F(ReportModes, ObjectModeMovesWithinTheBands) {
  ReportForm form;
  form.header.NUM_PAGE = 1;
  const int last = 2 * 66 - 1;
  form.items = {Item(value_dyn, 0, 4, "XXX.X"), Item(value_dyn, last, 4, "XXX.X"),
                Item(page_dyn, 6600, 4, "СТРН 0001")};
  Open(form);
  PtWidget_t* top = Items(0).at(0);
  Select(top);
  EXPECT_EQ(Copy_wdg, top);
  EXPECT_EQ(PtGetLong(top, Pt_ARG_FILL_COLOR), 0xFF0000);
  EXPECT_TRUE(PtTestIsVisible(X_POS_wdg));
  EXPECT_EQ(PtGetLong(Y_POS_wdg, Pt_ARG_NUMERIC_VALUE), 0);
  EXPECT_EQ(PtGetLong(X_POS_wdg, Pt_ARG_NUMERIC_VALUE), 4);
  // The counter up moves the item up: not above line 0.
  StepCounter(Y_POS_wdg, 1);
  EXPECT_EQ(ItemHeader(top)->y, 0);
  EXPECT_EQ(PtWidgetParent(top), Parent_wdg[0]);
  StepCounter(Y_POS_wdg, -1);
  EXPECT_EQ(ItemHeader(top)->y, 1);
  EXPECT_EQ(PtWidgetParent(top), Parent_wdg[1]);
  StepCounter(X_POS_wdg, 9);
  EXPECT_EQ(ItemHeader(top)->column, 9);
  PhArea_t a{};
  PtWidgetArea(top, &a);
  EXPECT_EQ(a.pos.x, ColumnOffset(Font, 9));
  // Another item, on the second page turned to: the first goes back to grey.
  PtWidget_t* bottom = Items(last).at(0);
  StepCounter(Pager_wdg, 2);
  Select(bottom);
  EXPECT_EQ(PtGetLong(top, Pt_ARG_FILL_COLOR), 0xC0C0C0);
  StepCounter(Y_POS_wdg, last - 1);
  EXPECT_EQ(ItemHeader(bottom)->y, last);
  Pad('B');
  EXPECT_EQ(ItemHeader(bottom)->y, last);
  // A title item stays among the title and subtitle lines.
  PtWidget_t* page = Items(6600).at(0);
  StepCounter(Pager_wdg, 1);
  Select(page);
  Pad('T');
  EXPECT_EQ(ItemHeader(page)->y, 6600);
  StepCounter(Y_POS_wdg, 6601);
  EXPECT_EQ(ItemHeader(page)->y, 6600);
  // The right click on the selected item ends the mode.
  ClickWith(page, Ph_BUTTON_MENU);
  EXPECT_EQ(Copy_wdg, nullptr);
  EXPECT_FALSE(PtTestIsVisible(X_POS_wdg));
}

// Made as small as the operator can make it, the window keeps its bar whole and a few lines of
// the page below it, which scrolls to the rest. The window went down to its title bar, the bar
// and the page cut.
TEST_F(ReportModes, TheWindowMadeSmallKeepsItsBarWhole) {
  ReportForm form;
  form.items = {Item(value_dyn, 0, 4, "XXX.X")};
  Open(form);
  ASSERT_EQ(PtTestWindowResize(window, 40, 40), 0);
  EXPECT_EQ(PtTestJoin(dovrel::test::ControlsNotWhole(window)), "");
  PhArea_t page{};
  PtWidgetArea(PagePane, &page);
  EXPECT_GE(page.size.h, 80);
}

// The shift pad changes the form only when it moves the item: a press that holds it at the
// line's start or the band's first line leaves nothing to ask about.
TEST_F(ReportModes, AShiftPadPressThatMovesNothingChangesNothing) {
  ReportForm form;
  form.items = {Item(value_dyn, 0, 1, "XXX.X")};
  Open(form);
  PtWidget_t* item = Items(0).at(0);
  Select(item);
  ASSERT_EQ(Copy_wdg, item);
  Pad('L');
  Pad('T');
  EXPECT_EQ(ItemHeader(item)->y, 0);
  EXPECT_EQ(ItemHeader(item)->column, 1);
  EXPECT_EQ(Report_changed, 0);
  Pad('R');
  EXPECT_EQ(ItemHeader(item)->column, 2);
  EXPECT_EQ(Report_changed, 1);
}

// The line display beside the movers shows the number the selected item's line shows: a title
// or subtitle line of the second page is 0008: and the like, not the first page's numbers again.
TEST_F(ReportModes, TheLineDisplayShowsTheNumberOfTheItemsLine) {
  ReportForm form;
  form.header.NUM_PAGE = 1;  // 5 title, 66 body and 2 subtitle lines a page
  const int lines[] = {0, 66, 131, 6600, 6605, 6607, 6611, 6613};
  for (int line : lines) form.items.push_back(Item(value_dyn, line, 4, "XXX.X"));
  Open(form);
  for (int line : lines) {
    StepCounter(Pager_wdg, (line < Page_border ? line / REPORT_PAGE : (line - Page_border) / report_page) + 1);
    PtWidget_t* item = Items(line).at(0);
    Select(item);
    ASSERT_EQ(Copy_wdg, item) << line;
    const long label = std::strtol(PtGetString(Number(line), Pt_ARG_TEXT_STRING), nullptr, 10);
    EXPECT_EQ(PtGetLong(Y_POS, Pt_ARG_NUMERIC_VALUE), label) << line;
    EXPECT_EQ(PtGetLong(Y_POS, Pt_ARG_COLOR), line >= Page_border ? 0xFF0000 : 0) << line;
    Pad('M');
  }
}

// A date/time, page-number or static text item selected with the right button and then deleted
// with the left one ends the object mode: a click into a line starts a new item, copying nothing.
TEST_F(ReportModes, ADeletedSelectedItemLeavesNothingToCopy) {
  ReportForm form;
  form.items = {Item(time_dyn, 2, 4, "ЧЧ:ММ"), Item(page_dyn, 3, 4, "CTPH 0001"),
                Item(string_dyn, 4, 4, "ИТОГ")};
  Open(form);
  for (int line : {2, 3, 4}) {
    SCOPED_TRACE(line);
    PtWidget_t* item = Items(line).at(0);
    Select(item);
    ASSERT_EQ(Copy_wdg, item);
    AnswerNext("УДАЛИТЬ");
    ClickWith(item, Ph_BUTTON_SELECT);
    EXPECT_TRUE(Items(line).empty());
    ASSERT_EQ(Copy_wdg, nullptr);
    EXPECT_FALSE(PtTestIsVisible(X_POS_wdg));
    report_test::ClickLine(String_wdg[8], Font, 3);
    PtTestWait(5);
    EXPECT_TRUE(Items(8).empty());
    EXPECT_NE(Marker_wdg, nullptr);
    LeaveKindMenu();  // up again: the click reached the line
  }
}

// A right click on a static text selects it as it does any item: the text is not offered for
// editing first. A left click then asks about editing it, once.
TEST_F(ReportModes, ARightClickSelectsAStaticText) {
  ReportForm form;
  form.items = {Item(string_dyn, 2, 4, "ИТОГ")};
  Open(form);
  PtWidget_t* text = Items(2).at(0);
  Select(text);
  EXPECT_EQ(Copy_wdg, text);
  EXPECT_EQ(g_question.find("ТЕХТ"), std::string::npos) << g_question;
  EXPECT_NE(g_question.find("УКАЖИТЕ ПОЗИЦИЮ ДЛЯ КОПИИ"), std::string::npos) << g_question;
  EXPECT_TRUE(PtTestIsVisible(X_POS_wdg));
  EXPECT_EQ(LineEdited, 0);
  AnswerNext("ПРЕРВАТЬ");
  ClickWith(text, Ph_BUTTON_SELECT);
  EXPECT_EQ(g_question, "РЕДАКТИРОВАТЬ ТЕКСТ?|");
  EXPECT_EQ(LineEdited, 0);
  EXPECT_EQ(Items(2).size(), 1u);
  // "ДА": the text is typed with the other lines locked until Enter.
  AnswerNext("ДА");
  ClickWith(text, Ph_BUTTON_SELECT);
  EXPECT_EQ(LineEdited, 1);
  EXPECT_NE(PtWidgetFlags(Parent_wdg[5]) & Pt_BLOCKED, 0);
  EXPECT_EQ(PtWidgetFlags(Parent_wdg[2]) & Pt_BLOCKED, 0);
  PtTestKey(text, Pk_Return, 0);
  PtTestWait(5);
  EXPECT_EQ(LineEdited, 0);
  EXPECT_EQ(PtWidgetFlags(Parent_wdg[5]) & Pt_BLOCKED, 0);
}

// A click on a static text that does not take it for editing (a right click selecting it, or a
// left click answered "ПРЕРВАТЬ") leaves it without the keyboard, as the question its focus asks
// does: what the operator types when the window has the keyboard back does not change it.
TEST_F(ReportModes, AStaticTextClickedAndNotEditedTakesNoTyping) {
  ReportForm form;
  form.items = {Item(string_dyn, 2, 4, "ИТОГ")};
  for (bool right : {true, false}) {
    SCOPED_TRACE(right ? "right click" : "left click, ПРЕРВАТЬ");
    Open(form);
    PtWidget_t* text = Items(2).at(0);
    if (right) {
      Select(text);
      ASSERT_EQ(Copy_wdg, text);
    } else {
      AnswerNext("ПРЕРВАТЬ");
      ClickWith(text, Ph_BUTTON_SELECT);
      ASSERT_EQ(g_question, "РЕДАКТИРОВАТЬ ТЕКСТ?|");
    }
    PtWindowFocus(window);
    PtTestWait(10);
    PtWidget_t* keyboard = PtContainerFindFocus(window);
    EXPECT_NE(keyboard, text);
    if (keyboard) PtTestType(keyboard, "Z");
    EXPECT_STREQ(PtTestText(text), "ИТОГ");
    EXPECT_EQ(LineEdited, 0);
  }
}

// And for a static text selected, then deleted: the shift pad has nothing left to move.
TEST_F(ReportModes, ADeletedSelectedTextLeavesNothingToMove) {
  ReportForm form;
  form.items = {Item(string_dyn, 2, 4, "ИТОГ")};
  Open(form);
  PtWidget_t* text = Items(2).at(0);
  Select(text);
  ASSERT_EQ(Copy_wdg, text);
  AnswerNext("УДАЛИТЬ");
  ClickWith(text, Ph_BUTTON_SELECT);
  EXPECT_TRUE(Items(2).empty());
  EXPECT_EQ(Copy_wdg, nullptr);
  EXPECT_FALSE(PtTestIsVisible(X_POS_wdg));
  // The pad went with the mode: there is nothing to click.
  EXPECT_FALSE(PtTestIsVisible(OperPane_wdg));
  EXPECT_TRUE(Items(2).empty() && Items(3).empty());
}

// The same for an item deleted from its dialog, which a middle click opens while it is
// selected.
TEST_F(ReportModes, AnItemDeletedFromItsDialogLeavesNothingToCopy) {
  ReportForm form;
  form.items = {Item(value_dyn, 4, 4, "XXX.X")};
  Open(form);
  PtWidget_t* item = Items(4).at(0);
  Select(item);
  ASSERT_EQ(Copy_wdg, item);
  ClickWith(item, Ph_BUTTON_ADJUST);
  ASSERT_NE(DynWnd, nullptr);
  PtWidget_t* remove = Button("УДАЛИТЬ");
  ASSERT_NE(remove, nullptr);
  PtTestClick(remove);
  PtTestWait(5);
  EXPECT_TRUE(Items(4).empty());
  EXPECT_EQ(Copy_wdg, nullptr);
  EXPECT_FALSE(PtTestIsVisible(X_POS_wdg));
}

// And for an item selected on the last page when that page is deleted.
TEST_F(ReportModes, DeletingThePageOfTheSelectedItemLeavesNothingSelected) {
  ReportForm form;
  form.header.NUM_PAGE = 1;
  form.items = {Item(value_dyn, 66 + 3, 4, "XXX.X")};
  Open(form);
  PtWidget_t* item = Items(66 + 3).at(0);
  Select(item);
  ASSERT_EQ(Copy_wdg, item);
  AnswerNext("УДАЛИТЬ");
  StepCounter(Pager_wdg, NUM_PAGE + 2);
  PtTestWait(20);
  ASSERT_EQ(NUM_PAGE, 0);
  EXPECT_EQ(Copy_wdg, nullptr);
  EXPECT_FALSE(PtTestIsVisible(X_POS_wdg));
}

// A page deleted while a static text is typed on it (a new one or one placed before) or while
// one of its lines is selected for copying takes the text or the line's selection with it: the
// mode ends, its button goes, and the editor goes on on the page in front. Lines, line numbers
// and items answer clicks again; what was typed on the deleted page went with the page.
TEST_F(ReportModes, DeletingThePageOfATypedTextOrASelectedLineEndsItsMode) {
  enum Mode { kNewText, kEditedText, kSelectedLine };
  for (Mode mode : {kNewText, kEditedText, kSelectedLine}) {
    SCOPED_TRACE(mode == kNewText ? "new text" : mode == kEditedText ? "edited text" : "selected line");
    ReportForm form;
    form.header.NUM_PAGE = 1;
    form.items = {Item(value_dyn, 5, 4, "XXX.X"), Item(string_dyn, 66 + 3, 5, "СТАРЫЙ")};
    Open(form);
    StepCounter(Pager_wdg, 2);
    ASSERT_EQ(cur_page, 1);
    if (mode == kNewText) {
      report_test::ClickLine(String_wdg[66 + 8], Font, 4);
      PtWidget_t* entry = PtTestFind(nullptr, "ТЕКСТ");
      ASSERT_TRUE(entry && PtTestIsVisible(entry));
      PtTestClick(entry);
      PtTestWait(5);
      ASSERT_EQ(NewLine, 1);
      PtTestType(Symbol_wdg, "НОВЫЙ");
    } else if (mode == kEditedText) {
      AnswerNext("ДА");
      ClickWith(Items(66 + 3).at(0), Ph_BUTTON_SELECT);
      ASSERT_EQ(LineEdited, 1);
      PtTestType(Items(66 + 3).at(0), "Й");
    } else {
      AnswerNext({"КОПИРОВАТЬ", "ПРОДОЛЖИТЬ"});
      ClickWith(Number(66 + 3), Ph_BUTTON_MENU);
      ASSERT_EQ(Line_wdg, Number(66 + 3));
    }
    ASSERT_TRUE(PtTestIsVisible(ResetButton));
    AnswerNext("УДАЛИТЬ");
    StepCounter(Pager_wdg, NUM_PAGE + 2);
    PtTestWait(20);
    ASSERT_EQ(NUM_PAGE, 0);
    ASSERT_EQ(cur_page, 0);
    EXPECT_EQ(NewLine, 0);
    EXPECT_EQ(LineEdited, 0);
    EXPECT_EQ(Line_wdg, nullptr);
    EXPECT_FALSE(PtTestIsVisible(ResetButton));
    // A click on a line number offers the line's operations.
    AnswerNext("ПРЕРВАТЬ");
    ClickWith(Number(2), Ph_BUTTON_MENU);
    EXPECT_NE(g_question.find("ОПЕРАЦИЯ СО СТРОКОЙ"), std::string::npos) << g_question;
    EXPECT_EQ(Line_wdg, nullptr);
    // A click into a line offers the item kinds.
    report_test::ClickLine(String_wdg[8], Font, 3);
    EXPECT_NE(Marker_wdg, nullptr);
    LeaveKindMenu();
    // A click on an item opens its dialog.
    ClickWith(Items(5).at(0), Ph_BUTTON_SELECT);
    ASSERT_NE(DynWnd, nullptr);
    PtTestClick(Button("ПРЕРВАТЬ"));
    PtTestWait(5);
    EXPECT_EQ(DynWnd, nullptr);
    ReportForm back;
    CollectForm(&back);
    ASSERT_EQ(back.items.size(), 1u);
    EXPECT_EQ(back.items[0].head.y, 5);
  }
}

// An item whose dialog is open when its page is deleted is gone: applying the dialog then
// says so and makes nothing, neither the item again nor a copy where the last click was.
TEST_F(ReportModes, ApplyingTheDialogOfAnItemOnADeletedPageMakesNothing) {
  ReportForm form;
  form.header.NUM_PAGE = 1;
  form.items = {Item(value_dyn, 66 + 3, 4, "XXXX.X")};
  Open(form);
  report_test::ClickLine(String_wdg[5], Font, 7);  // an earlier click
  PtTestWait(5);
  LeaveKindMenu();
  StepCounter(Pager_wdg, 2);
  ClickWith(Items(66 + 3).at(0), Ph_BUTTON_SELECT);
  ASSERT_NE(DynWnd, nullptr);
  EXPECT_EQ(Marker_wdg, nullptr);
  // The page counter's "УДАЛИТЬ" (the dialog's own button has that text too).
  report_test::AnswerInBox("УДАЛИТЬ");
  StepCounter(Pager_wdg, NUM_PAGE + 2);
  PtTestWait(20);
  EXPECT_NE(g_question.find("ДОБАВИТЬ СТРАНИЦУ?"), std::string::npos) << g_question;
  ASSERT_EQ(NUM_PAGE, 0);
  ASSERT_NE(DynWnd, nullptr);
  AnswerNext("ПРОДОЛЖИТЬ");
  PtTestClick(Apply_wdg);
  PtTestWait(5);
  EXPECT_NE(g_question.find("НЕ СОЗДАН"), std::string::npos) << g_question;
  EXPECT_EQ(DynWnd, nullptr);
  EXPECT_TRUE(Items(5).empty());
  ReportForm back;
  CollectForm(&back);
  EXPECT_TRUE(back.items.empty());
}

// Deleting it then deletes nothing else: a widget made later where the item was (a line's text
// of the page shown next, an item) is not the item, and stays.
TEST_F(ReportModes, DeletingTheDialogsItemAfterItWentDeletesNothingElse) {
  ReportForm form;
  form.header.NUM_PAGE = 1;
  form.items = {Item(value_dyn, 66 + 3, 4, "XXXX.X"), Item(value_dyn, 5, 4, "XXXX.X")};
  Open(form);
  StepCounter(Pager_wdg, 2);
  PtWidget_t* const gone = Items(66 + 3).at(0);
  ClickWith(gone, Ph_BUTTON_SELECT);
  ASSERT_NE(DynWnd, nullptr);
  PtDestroyWidget(gone);  // as the deletion of its page does
  PtWidget_t* there = nullptr;
  std::vector<PtWidget_t*> made;
  for (int i = 0; i < 100 && !there; ++i) {
    PtWidget_t* w = PtCreateWidget(PtLabel, Parent_wdg[10], 0, nullptr);
    ASSERT_NE(w, nullptr);
    (w == gone ? there : made.emplace_back()) = w;
  }
  // The Release build gives the freed room again at once; the sanitizer's allocator holds it
  // back, and there only the rest is checked.
  if (there) made.push_back(there);
  PtWidget_t* remove = Button("УДАЛИТЬ");
  ASSERT_NE(remove, nullptr);
  PtTestClick(remove);
  PtTestWait(5);
  EXPECT_EQ(DynWnd, nullptr);
  for (PtWidget_t* w : made) EXPECT_TRUE(PtWidgetIsAlive(w));
  EXPECT_EQ(Items(5).size(), 1u);
  for (PtWidget_t* w : made) PtDestroyWidget(w);
}

TEST_F(ReportModes, CopiesArePlacedByClicksIntoLines) {
  ReportForm form;
  form.items = {History(5, 24), Item(string_dyn, 6600 + 1, 2, "ЗАГОЛОВОК")};
  Open(form);
  Select(Items(5).at(0));
  // A click into line 60: the copy's tail needs a second page, with the title items.
  report_test::ClickLine(String_wdg[60], Font, 30);
  PtTestWait(5);
  EXPECT_EQ(NUM_PAGE, 1);
  ASSERT_EQ(Items(60).size(), 1u);
  EXPECT_EQ(ItemHeader(Items(60)[0])->column, 30);
  EXPECT_EQ(Items(6600 + 7 + 1).size(), 1u);
  EXPECT_EQ(Tails(61, 84), 23);
  // The click that placed it opens no dialog.
  EXPECT_EQ(DynWnd, nullptr);
}

// The click after a copy was placed is the operator's next one and acts: a left click on the
// copy ends object mode and opens its dialog, a right click on it selects it. The click that
// placed the copy (with the same button) did neither.
TEST_F(ReportModes, TheClickAfterACopyIsPlacedActs) {
  for (unsigned short button : {Ph_BUTTON_SELECT, Ph_BUTTON_MENU}) {
    SCOPED_TRACE(button == Ph_BUTTON_SELECT ? "left" : "right");
    ReportForm form;
    form.items = {Item(value_dyn, 5, 4, "XXX.X")};
    Open(form);
    PtWidget_t* original = Items(5).at(0);
    Select(original);
    report_test::ClickLine(String_wdg[8], Font, 10, button);
    ASSERT_EQ(Items(8).size(), 1u);
    ASSERT_EQ(DynWnd, nullptr);
    ASSERT_EQ(Copy_wdg, original);
    PtWidget_t* copy = Items(8)[0];
    if (button == Ph_BUTTON_SELECT) {
      ClickWith(copy, button);
      EXPECT_EQ(Copy_wdg, nullptr);
      ASSERT_NE(DynWnd, nullptr);
      EXPECT_EQ(Symbol_wdg, copy);
      PtTestClick(Button("ПРЕРВАТЬ"));
      PtTestWait(5);
    } else {
      AnswerNext("ПРОДОЛЖИТЬ");
      ClickWith(copy, button);
      EXPECT_EQ(Copy_wdg, copy);
      EXPECT_EQ(DynWnd, nullptr);
    }
  }
}

// A copy is placed only where it fits in the line, as the item itself: one that would run
// past the line's end is refused with a message, and the selection stays for another click.
TEST_F(ReportModes, ACopyIsPlacedOnlyWhereItFits) {
  ReportForm form;
  form.items = {Item(value_dyn, 5, 4, "XXXX.X")};
  Open(form);
  ASSERT_EQ(LEN_STRING, 128);
  PtWidget_t* item = Items(5).at(0);
  ASSERT_STREQ(PtTestText(item), "XXXX.X");
  Select(item);
  AnswerNext("ПРОДОЛЖИТЬ");
  report_test::ClickLine(String_wdg[8], Font, 125);
  PtTestWait(5);
  EXPECT_NE(g_question.find("НЕ ПОМЕЩАЕТСЯ"), std::string::npos) << g_question;
  EXPECT_TRUE(Items(8).empty());
  EXPECT_EQ(Copy_wdg, item);
  EXPECT_EQ(copy_mode, 0);
  report_test::ClickLine(String_wdg[8], Font, 122);
  PtTestWait(5);
  ASSERT_EQ(Items(8).size(), 1u);
  EXPECT_EQ(ItemHeader(Items(8)[0])->column, 122);
}

// A copy shows its whole text: a history item with a date and a time is wider than a bare
// value.
TEST_F(ReportModes, ACopyIsAsWideAsItsText) {
  ReportForm form;
  FormItem history = History(5, 1);
  history.head.typSampl = 2;
  history.head.dMask = 1;
  history.head.tMask = 3;
  form.items = {history};
  Open(form);
  Select(Items(5).at(0));
  report_test::ClickLine(String_wdg[8], Font, 4);
  PtTestWait(5);
  ASSERT_EQ(Items(8).size(), 1u);
  std::string text = PtGetString(Items(8)[0], Pt_ARG_TEXT_STRING);
  EXPECT_EQ(text, PtGetString(Items(5)[0], Pt_ARG_TEXT_STRING));
  PhArea_t area{};
  PtWidgetArea(Items(8)[0], &area);
  EXPECT_GE(area.size.w, FontTextWidth(text.c_str())) << text;
}

TEST_F(ReportModes, StaticTextsAreTypedAndEditedInPlace) {
  ReportForm form;
  form.items = {Item(string_dyn, 3, 5, "ПЕРВЫЙ")};
  Open(form);
  // A new text: typed, Enter.
  report_test::ClickLine(String_wdg[8], Font, 4);
  PtTestWait(5);
  PtWidget_t* menu = nullptr;
  for (PtWidget_t* w = PtWidgetFamily(window, nullptr); w; w = PtWidgetFamily(window, w))
    if (PtWidgetClass(w) == PtMenu && PtMenuIsUp(w)) menu = w;
  ASSERT_NE(menu, nullptr);
  for (PtWidget_t* c = PtWidgetChildFront(menu); c; c = PtWidgetBrotherInFront(c))
    if (std::string(PtGetString(c, Pt_ARG_TEXT_STRING)) == "ТЕКСТ") PtTestClick(c);
  PtTestWait(5);
  ASSERT_NE(Symbol_wdg, nullptr);
  PtWidget_t* text = Symbol_wdg;
  EXPECT_EQ(NewLine, 1);
  EXPECT_STREQ(PtTestText(ResetButton), "РЕЖИМ  ВВОДА\n        ТЕКСТА");
  EXPECT_TRUE(PtTestIsVisible(ResetButton));
  PtSetResource(text, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(text, "ВСЕГО");
  PtTestKey(text, Pk_Return, 0);
  PtTestWait(5);
  EXPECT_STREQ(PtTestText(text), "ВСЕГО");
  EXPECT_EQ(PtGetLong(text, Pt_ARG_COLOR), 0x0000FF);
  intptr_t len = 0;
  PtGetData(text, Pt_ARG_USER_DATA, &len);
  EXPECT_EQ(len, 16);
  EXPECT_EQ(ItemHeader(text)->dt, string_dyn);
  EXPECT_EQ(ItemHeader(text)->column, 4);
  EXPECT_EQ(NewLine, 0);
  EXPECT_FALSE(PtTestIsVisible(ResetButton));
  EXPECT_EQ(Report_changed, 1);

  // An existing text: "ДА", typed, Enter; the leave-mode button only hides itself.
  PtWidget_t* first = Items(3).at(0);
  AnswerNext("ДА");
  ClickWith(first, Ph_BUTTON_SELECT);
  EXPECT_EQ(LineEdited, 1);
  EXPECT_NE(PtGetLong(first, Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
  AnswerNext("ДА");
  PtTestClick(ResetButton);
  EXPECT_FALSE(PtTestIsVisible(ResetButton));
  EXPECT_EQ(LineEdited, 1);
  PtSetResource(first, Pt_ARG_TEXT_STRING, "ВТОРОЙ", 0);
  PtTestKey(first, Pk_Return, 0);
  PtTestWait(5);
  EXPECT_EQ(LineEdited, 0);
  EXPECT_EQ(PtGetLong(first, Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
  EXPECT_STREQ(PtTestText(first), "ВТОРОЙ");
  ReportForm back;
  CollectForm(&back);
  bool found = false;
  for (const FormItem& i : back.items) found |= i.text == "ВТОРОЙ" && i.head.y == 3;
  EXPECT_TRUE(found);
  // "УДАЛИТЬ" removes it.
  AnswerNext("УДАЛИТЬ");
  ClickWith(first, Ph_BUTTON_SELECT);
  EXPECT_TRUE(Items(3).empty());
}

// A click on a value item of the same line while a new static text is typed, and "ПРЕРВАТЬ"
// should its dialog be up: the text keeps its own place when entered, not the item's.
TEST_F(ReportModes, ANewTextKeepsItsPlaceAfterAClickOnAnItemOfItsLine) {
  ReportForm form;
  form.items = {Item(value_dyn, 8, 30, "XXX.X")};
  Open(form);
  PtWidget_t* value = Items(8).at(0);
  report_test::ClickLine(String_wdg[8], Font, 4);
  PtTestWait(5);
  PtWidget_t* entry = PtTestFind(nullptr, "ТЕКСТ");
  ASSERT_TRUE(entry && PtTestIsVisible(entry));
  PtTestClick(entry);
  PtTestWait(5);
  ASSERT_EQ(NewLine, 1);
  PtWidget_t* text = Symbol_wdg;
  PtTestType(text, "ИТОГ");
  ClickWith(value, Ph_BUTTON_SELECT);
  if (DynWnd) {
    PtWidget_t* cancel = Button("ПРЕРВАТЬ");
    ASSERT_NE(cancel, nullptr);
    PtTestClick(cancel);
    PtTestWait(5);
  }
  PtTestKey(text, Pk_Return, 0);
  PtTestWait(5);
  ASSERT_NE(ItemHeader(text), nullptr);
  EXPECT_STREQ(PtTestText(text), "ИТОГ");
  EXPECT_EQ(ItemHeader(text)->dt, string_dyn);
  EXPECT_EQ(ItemHeader(text)->column, 4);
  EXPECT_EQ(ItemHeader(text)->y, 8);
  ReportForm back;
  CollectForm(&back);
  int texts = 0, values = 0;
  for (const FormItem& i : back.items) {
    if (i.head.dt == string_dyn) texts += i.text == "ИТОГ" && i.head.column == 4 && i.head.y == 8;
    if (i.head.dt == value_dyn) values += i.head.column == 30 && i.head.y == 8;
  }
  EXPECT_EQ(texts, 1);
  EXPECT_EQ(values, 1);
}

// A static text edited in its middle, new or placed before: a Russian letter typed between two
// others, a selection typed over, a paste and a delete in the middle. What is stored is what
// the line shows.
TEST_F(ReportModes, AStaticTextEditedInItsMiddleIsStoredAsShown) {
  ReportForm form;
  form.items = {Item(string_dyn, 3, 5, "АБВГ")};
  Open(form);
  auto edit = [](PtWidget_t* text) {
    PtTestKey(text, Pk_Home, 0);
    PtTestKey(text, Pk_Right, 0);
    PtTestType(text, "Ж");                  // АЖБВГ
    PtTestKey(text, Pk_Right, 0);
    PtTestKey(text, Pk_Right, Pk_KM_Shift);
    PtTestType(text, "Д");                  // АЖБДГ
    PtTestPaste(text, "ЁЯ");                // АЖБДЁЯГ
    PtTestKey(text, Pk_Home, 0);
    PtTestKey(text, Pk_Right, 0);
    PtTestKey(text, Pk_Delete, 0);          // АБДЁЯГ
    PtTestKey(text, Pk_Return, 0);
    PtTestWait(5);
  };
  PtWidget_t* placed = Items(3).at(0);
  AnswerNext("ДА");
  ClickWith(placed, Ph_BUTTON_SELECT);
  ASSERT_EQ(LineEdited, 1);
  edit(placed);
  EXPECT_EQ(LineEdited, 0);
  // A new one, typed first.
  report_test::ClickLine(String_wdg[8], Font, 4);
  PtTestWait(5);
  PtWidget_t* entry = PtTestFind(nullptr, "ТЕКСТ");
  ASSERT_TRUE(entry && PtTestIsVisible(entry));
  PtTestClick(entry);
  PtTestWait(5);
  ASSERT_EQ(NewLine, 1);
  PtWidget_t* fresh = Symbol_wdg;
  PtTestType(fresh, "АБВГ");
  edit(fresh);
  EXPECT_EQ(NewLine, 0);
  ReportForm back;
  CollectForm(&back);
  for (PtWidget_t* text : {placed, fresh}) {
    EXPECT_STREQ(PtTestText(text), "АБДЁЯГ");
    const int line = ItemHeader(text)->y;
    int found = 0;
    for (const FormItem& i : back.items) found += i.head.y == line && i.text == "АБДЁЯГ";
    EXPECT_EQ(found, 1) << line;
  }
}

// A static text typed and not yet entered is work: it marks the form changed, so leaving asks,
// and a save takes it as shown, an edited one and a new one alike.
TEST_F(ReportModes, AStaticTextTypedAndNotEnteredIsSavedAndAskedAbout) {
  ReportForm form;
  form.items = {Item(string_dyn, 3, 5, "СТАРЫЙ")};
  Open(form);
  PtWidget_t* placed = Items(3).at(0);
  AnswerNext("ДА");
  ClickWith(placed, Ph_BUTTON_SELECT);
  ASSERT_EQ(LineEdited, 1);
  PtTestKey(placed, Pk_End, 0);
  PtTestType(placed, "Й");
  EXPECT_EQ(Report_changed, 1);
  // Saved from the bar while it is open.
  AnswerNext("ДА");
  PtTestClick(Save_wgt);
  PtTestWait(10);
  EXPECT_EQ(Report_changed, 0);
  EXPECT_EQ(LineEdited, 0);
  // A new text typed, then "ВЫХОД": asked, saved, ended.
  report_test::ClickLine(String_wdg[8], Font, 4);
  PtTestWait(5);
  PtWidget_t* entry = PtTestFind(nullptr, "ТЕКСТ");
  ASSERT_TRUE(entry && PtTestIsVisible(entry));
  PtTestClick(entry);
  PtTestWait(5);
  ASSERT_EQ(NewLine, 1);
  PtTestType(Symbol_wdg, "НОВЫЙ");
  EXPECT_EQ(Report_changed, 1);
  AnswerNext({"ДА", "ДА"});
  report_test::FileMenu("ВЫХОД");
  EXPECT_NE(g_question.find("СОХРАНИТЬ ОТЧЕТ?"), std::string::npos) << g_question;
  EXPECT_EQ(report_test::g_exit_status, 0);
  ReportForm back;
  ASSERT_NO_FATAL_FAILURE(ReadBack(&back));
  int found = 0;
  for (const FormItem& i : back.items)
    found += (i.head.y == 3 && i.head.column == 5 && i.text == "СТАРЫЙЙ") +
             (i.head.y == 8 && i.head.column == 4 && i.text == "НОВЫЙ");
  EXPECT_EQ(found, 2);
}

// Another static text of the line chosen while a new one is typed: the typed one is taken at
// its own place first, so a save writes both as shown; its Enter later (the other text edited
// meanwhile) takes nothing of the other's place.
TEST_F(ReportModes, ChoosingAnotherTextWhileOneIsTypedTakesTheTypedOne) {
  for (bool edit_other : {false, true}) {
    SCOPED_TRACE(edit_other ? "the other edited, Enter later" : "saved");
    ReportForm form;
    form.items = {Item(string_dyn, 8, 30, "ДРУГОЙ")};
    Open(form);
    PtWidget_t* other = Items(8).at(0);
    report_test::ClickLine(String_wdg[8], Font, 4);
    PtTestWait(5);
    PtWidget_t* entry = PtTestFind(nullptr, "ТЕКСТ");
    ASSERT_TRUE(entry && PtTestIsVisible(entry));
    PtTestClick(entry);
    PtTestWait(5);
    ASSERT_EQ(NewLine, 1);
    PtWidget_t* typed = Symbol_wdg;
    PtTestType(typed, "ВСЕГО");
    ClickWith(other, Ph_BUTTON_SELECT);
    std::string other_text = "ДРУГОЙ";
    if (edit_other) {
      AnswerNext("ДА");
      ClickWith(other, Ph_BUTTON_SELECT);
      ASSERT_EQ(LineEdited, 1);
      PtTestKey(other, Pk_End, 0);
      PtTestType(other, "Й");
      PtTestKey(other, Pk_Return, 0);
      PtTestWait(5);
      other_text += "Й";
      // Enter in the first text again: taken, it only asks about editing it.
      AnswerNext("ПРЕРВАТЬ");
      PtTestKey(typed, Pk_Return, 0);
      PtTestWait(5);
      EXPECT_TRUE(report_test::g_answers.empty()) << g_question;
    }
    EXPECT_EQ(LineEdited + NewLine, 0);
    EXPECT_STREQ(PtTestText(typed), "ВСЕГО");
    EXPECT_STREQ(PtTestText(other), other_text.c_str());
    ReportForm back;
    ASSERT_NO_FATAL_FAILURE(SaveAndReadBack(&back));
    EXPECT_EQ(back.items.size(), 2u);
    int found = 0;
    for (const FormItem& i : back.items)
      found += (i.head.y == 8 && i.head.column == 4 && i.text == "ВСЕГО") +
               (i.head.y == 8 && i.head.column == 30 && i.text == other_text);
    EXPECT_EQ(found, 2);
  }
}

// A static text, new or edited, is taken only where it fits in its line: one that would run
// past the line's end (and come out cut in the report) is refused with a message and stays
// open for typing.
TEST_F(ReportModes, AStaticTextIsTakenOnlyWhereItFits) {
  ReportForm form;
  form.header.LEN_STRING = 20;
  form.items = {Item(string_dyn, 3, 10, "ИТОГ")};
  Open(form);
  report_test::ClickLine(String_wdg[8], Font, 15);
  PtTestWait(5);
  PtWidget_t* menu = nullptr;
  for (PtWidget_t* w = PtWidgetFamily(window, nullptr); w; w = PtWidgetFamily(window, w))
    if (PtWidgetClass(w) == PtMenu && PtMenuIsUp(w)) menu = w;
  ASSERT_NE(menu, nullptr);
  for (PtWidget_t* c = PtWidgetChildFront(menu); c; c = PtWidgetBrotherInFront(c))
    if (std::string(PtGetString(c, Pt_ARG_TEXT_STRING)) == "ТЕКСТ") PtTestClick(c);
  PtTestWait(5);
  PtWidget_t* typed = Symbol_wdg;
  ASSERT_NE(typed, nullptr);
  PtWidget_t* first = Items(3).at(0);
  struct Case {
    PtWidget_t* text;
    const char* too_long;  // runs past column 20
    const char* fits;
  };
  for (const Case& c : {Case{typed, "ЖЖЖЖЖЖ", "ЖЖЖЖЖ"}, Case{first, "ИТОГО ЗА СМЕНУ", "ИТОГО ЗА"}}) {
    SCOPED_TRACE(c.fits);
    if (c.text == first) {
      AnswerNext("ДА");
      ClickWith(first, Ph_BUTTON_SELECT);
      ASSERT_EQ(LineEdited, 1);
    }
    PtSetResource(c.text, Pt_ARG_TEXT_STRING, c.too_long, 0);
    AnswerNext("ПРОДОЛЖИТЬ");
    PtTestKey(c.text, Pk_Return, 0);
    PtTestWait(5);
    ASSERT_NE(g_question.find("НЕ ПОМЕЩАЕТСЯ"), std::string::npos) << g_question;
    EXPECT_EQ(NewLine + LineEdited, 1);
    EXPECT_NE(PtGetLong(c.text, Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
    EXPECT_STREQ(PtTestText(c.text), c.too_long);
    PtSetResource(c.text, Pt_ARG_TEXT_STRING, c.fits, 0);
    PtTestKey(c.text, Pk_Return, 0);
    PtTestWait(5);
    EXPECT_EQ(NewLine + LineEdited, 0);
    EXPECT_EQ(PtGetLong(c.text, Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
    ASSERT_NE(ItemHeader(c.text), nullptr);
  }
  ReportForm back;
  CollectForm(&back);
  ASSERT_EQ(back.items.size(), 2u);
  for (const FormItem& i : back.items) {
    std::string cp = i.text;
    int n = 0;
    for (unsigned char ch : cp) n += (ch & 0xC0) != 0x80;
    EXPECT_LE(i.head.column + n, 20) << i.text;
  }
}

TEST_F(ReportModes, TheShiftPadMovesTheSelectedItem) {
  ReportForm form;
  form.header.LEN_STRING = 128;
  form.items = {Item(value_dyn, 0, 127, "X"), Item(value_dyn, 1, 1, "X"),
                Item(string_dyn, 2, 118, "0123456789"), Item(value_dyn, 65, 3, "X"),
                History(46, 20), Item(value_dyn, 3, 123, "XXX.X")};
  Open(form);
  // With nothing selected the pad is not there to click.
  EXPECT_FALSE(PtTestIsVisible(OperPane_wdg));
  EXPECT_EQ(Copy_wdg, nullptr);
  EXPECT_EQ(Report_changed, 0);
  struct Case {
    int line;
    char letter;
    int y, column;
  } cases[] = {{0, 'R', 0, 127}, {1, 'L', 1, 1}, {0, 'T', 0, 127}, {2, 'R', 2, 118},
               {1, 'R', 1, 2}, {1, 'B', 2, 2}, {3, 'R', 3, 123}};
  for (const Case& c : cases) {
    PtWidget_t* item = Items(c.line).at(0);
    if (Copy_wdg != item) Select(item);
    Pad(c.letter);
    EXPECT_EQ(ItemHeader(item)->y, c.y) << c.line << c.letter;
    EXPECT_EQ(ItemHeader(item)->column, c.column) << c.line << c.letter;
  }
  // The position counter moves it only where it fits.
  ASSERT_NE(X_POS_wdg, nullptr);
  PtWidget_t* value = Items(3).at(0);
  ASSERT_EQ(Copy_wdg, value);
  StepCounter(X_POS_wdg, 125);
  EXPECT_EQ(ItemHeader(value)->column, 123);
  StepCounter(X_POS_wdg, 120);
  EXPECT_EQ(ItemHeader(value)->column, 120);
  // From page 1's last body line down: the page counter turns.
  Pad('M');
  PtWidget_t* low = Items(65).at(0);
  Select(low);
  int bells = PtTestBellCount();
  Pad('B');
  EXPECT_EQ(PtTestBellCount(), bells);  // one page: it stays
  EXPECT_EQ(ItemHeader(low)->y, 65);
  // A 20-line history ending on the last body line: "B" adds a page first, then moves.
  PtWidget_t* hist = Items(46).at(0);
  Select(hist);
  Pad('B');
  EXPECT_EQ(NUM_PAGE, 1);
  EXPECT_EQ(ItemHeader(hist)->y, 47);
  EXPECT_EQ(Tails(48, 67), 19);
  // Now the low item can go down onto page 2: the counter turns.
  Select(low);
  Pad('B');
  EXPECT_EQ(ItemHeader(low)->y, 66);
  EXPECT_EQ(PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_VALUE), 2);
  EXPECT_EQ(cur_page, 1);
  Pad('M');
  EXPECT_EQ(Copy_wdg, nullptr);
}

// A selected static text opened for editing and moved with the shift pad while it is open: the
// edit, closed by Enter or left open for the save, keeps the place where the text is shown, and
// the form reopened shows it there.
TEST_F(ReportModes, AStaticTextMovedWhileEditedIsSavedWhereItIsShown) {
  for (bool enter : {true, false}) {
    SCOPED_TRACE(enter ? "Enter, then saved" : "saved while open");
    ReportForm form;
    form.items = {Item(string_dyn, 3, 5, "ИТОГ")};
    Open(form);
    PtWidget_t* text = Items(3).at(0);
    Select(text);
    ASSERT_EQ(Copy_wdg, text);
    AnswerNext("ДА");
    ClickWith(text, Ph_BUTTON_SELECT);
    ASSERT_EQ(LineEdited, 1);
    Pad('B');
    Pad('B');
    Pad('R');
    ASSERT_EQ(PtWidgetParent(text), Parent_wdg[5]);
    ASSERT_EQ(ItemHeader(text)->column, 6);
    PtTestKey(text, Pk_End, 0);
    PtTestType(text, "О");
    if (enter) {
      PtTestKey(text, Pk_Return, 0);
      PtTestWait(5);
      ASSERT_EQ(LineEdited, 0);
      EXPECT_EQ(PtWidgetParent(text), Parent_wdg[5]);
      EXPECT_EQ(ItemHeader(text)->y, 5);
      EXPECT_EQ(ItemHeader(text)->column, 6);
    }
    ReportForm back;
    ASSERT_NO_FATAL_FAILURE(SaveAndReadBack(&back));
    ASSERT_EQ(back.items.size(), 1u);
    EXPECT_EQ(back.items[0].text, "ИТОГО");
    EXPECT_EQ(back.items[0].head.y, 5);
    EXPECT_EQ(back.items[0].head.column, 6);
    // Reopened from the file saved.
    ReportSmithReset();
    ReportExit = report_test::RecordExit;
    snprintf(crt_name, sizeof crt_name, "F");
    Argc = 3;
    ASSERT_EQ(BuildReportWindow(), 0);
    PtTestWait(20);
    EXPECT_TRUE(Items(3).empty());
    ASSERT_EQ(Items(5).size(), 1u);
    EXPECT_STREQ(PtTestText(Items(5).at(0)), "ИТОГО");
    EXPECT_EQ(ItemHeader(Items(5).at(0))->column, 6);
  }
  // Moved right while open, it is taken only where it fits from its new column: "ИТОГ ЗА"
  // fits from column 10 of 20, not from 15.
  ReportForm narrow;
  narrow.header.LEN_STRING = 20;
  narrow.items = {Item(string_dyn, 3, 10, "ИТОГ")};
  Open(narrow);
  PtWidget_t* text = Items(3).at(0);
  Select(text);
  AnswerNext("ДА");
  ClickWith(text, Ph_BUTTON_SELECT);
  ASSERT_EQ(LineEdited, 1);
  for (int i = 0; i < 5; ++i) Pad('R');
  ASSERT_EQ(ItemHeader(text)->column, 15);
  PtTestKey(text, Pk_End, 0);
  PtTestType(text, " ЗА");
  AnswerNext("ПРОДОЛЖИТЬ");
  PtTestKey(text, Pk_Return, 0);
  PtTestWait(5);
  EXPECT_NE(g_question.find("С ПОЗИЦИИ 15"), std::string::npos) << g_question;
  EXPECT_EQ(LineEdited, 1);
  EXPECT_NE(PtGetLong(text, Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
}

// The shift pad keeps an item among the lines of its band, also where the last body line of a
// hundred pages and the first title line are neighbours, and a move onto another page shows
// that page, whichever page was in front.
TEST_F(ReportModes, TheShiftPadKeepsItemsInTheirBandAndShowsTheirPage) {
  ReportForm form;
  form.header.NUM_PAGE = 99;
  form.header.Title_lines = 1;
  form.header.REPORT_PAGE = 1;
  form.header.Subtitle_lines = 0;
  form.items = {Item(value_dyn, 99, 4, "X"), Item(value_dyn, 100, 4, "X")};
  Open(form);
  ASSERT_EQ(Page_border, 100);
  struct Case {
    int line;
    char letter;
    int y;
  } cases[] = {{99, 'B', 99}, {100, 'T', 100}, {99, 'T', 98}, {100, 'B', 101}};
  for (const Case& c : cases) {
    PtWidget_t* item = Items(c.line).at(0);
    Select(item);
    Pad(c.letter);
    EXPECT_EQ(ItemHeader(item)->y, c.y) << c.line << c.letter;
    EXPECT_EQ(PtWidgetParent(item), Parent_wdg[c.y]) << c.line << c.letter;
    Pad('M');
  }

  // Three pages of 66 body lines; the item on page 1's last line while page 3 is in front.
  ReportForm three;
  three.header.NUM_PAGE = 2;
  three.items = {Item(value_dyn, 65, 4, "X")};
  Open(three);
  PtWidget_t* item = Items(65).at(0);
  Select(item);
  StepCounter(Pager_wdg, 3);
  Pad('B');
  EXPECT_EQ(ItemHeader(item)->y, 66);
  EXPECT_EQ(cur_page, 1);
  EXPECT_EQ(PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_VALUE), 2);
  StepCounter(Pager_wdg, 3);
  Pad('T');
  EXPECT_EQ(ItemHeader(item)->y, 65);
  EXPECT_EQ(cur_page, 0);
  EXPECT_EQ(PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_VALUE), 1);
}

// ---- page and printer setup, the font menu ----

class ReportSetup : public ReportModes {
 protected:
  // The window on a new form.
  void OpenNew() {
    ReportSmithReset();
    ReportExit = report_test::RecordExit;
    ASSERT_EQ(BuildReportWindow(), 0);
    PtTestWait(20);
  }
  static PtWidget_t* Field(const char* name) { return DynWnd ? PtTestFind(DynWnd, name) : nullptr; }
  static void Set(const char* name, long v) {
    PtWidget_t* w = Field(name);
    ASSERT_NE(w, nullptr) << name;
    StepCounter(w, v);
  }
  // The File menu's entry of that text, clicked.
  static void Menu(const char* entry) {
    PtTestClick(File_wgt);
    PtTestWait(5);
    PtWidget_t* menu = PtWidgetChildBack(File_wgt);
    for (PtWidget_t* c = PtWidgetChildFront(menu); c; c = PtWidgetBrotherInFront(c))
      if (!PtWidgetIsClass(c, PtSeparator) && std::string(PtTestText(c)) == entry) {
        PtTestClick(c);
        return;
      }
    ADD_FAILURE() << "no entry " << entry;
  }
  static std::string MenuEntry() {
    PtTestClick(File_wgt);
    PtTestWait(5);
    PtWidget_t* menu = PtWidgetChildBack(File_wgt);
    for (PtWidget_t* c = PtWidgetChildFront(menu); c; c = PtWidgetBrotherInFront(c)) {
      std::string t = PtGetString(c, Pt_ARG_TEXT_STRING);
      if (t.find("СТРАНИЦ") != std::string::npos) return t;
    }
    return "";
  }
};

TEST_F(ReportSetup, PageSetupSetsTheLayoutOfANewForm) {
  OpenNew();
  EXPECT_EQ(MenuEntry(), "НАСТРОИТЬ СТРАНИЦУ");
  Menu("НАСТРОИТЬ СТРАНИЦУ");
  ASSERT_NE(DynWnd, nullptr);
  EXPECT_STREQ(PtGetString(DynWnd, Pt_ARG_WINDOW_TITLE), "НАСТРОЙКА  СТРАНИЦЫ");
  EXPECT_EQ(PtGetLong(String_wdg[0], Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);  // lines blocked
  EXPECT_FALSE(PtTestIsVisible(Field("lpane")));
  // Too many lines: the box; nothing of the layout changes. (No body line cannot be asked
  // for: the counter stops at one line.)
  Set("REPORT_PAGE", 0);
  EXPECT_EQ(PtGetLong(Field("REPORT_PAGE"), Pt_ARG_NUMERIC_VALUE), 1);
  for (long body : {91L}) {
    Set("Title_lines", 5);
    Set("REPORT_PAGE", body);
    Set("Subtitle_lines", 5);
    AnswerNext("ПРОДОЛЖИТЬ");
    PtTestClick(Button("ВЫПОЛНИТЬ"));
    PtTestWait(5);
    EXPECT_NE(g_question.find("ПРЕВЫШЕН МАКС. РАЗМЕР СТРАНИЦЫ(MAX_PAGE)"), std::string::npos) << body;
    EXPECT_NE(DynWnd, nullptr);
    EXPECT_EQ(REPORT_PAGE, 66);
  }
  Set("REPORT_PAGE", 90);
  Set("len", 80);
  Set("scount", 3);
  EXPECT_STREQ(PtTestText(Field("size")), "A4");
  Set("fcount", 2);
  EXPECT_STREQ(PtTestText(Field("fit")), "под размер страницы");
  PtTestClick(Field("port"));
  PtTestWait(5);
  PtTestClick(Button("ВЫПОЛНИТЬ"));
  PtTestWait(10);
  EXPECT_EQ(DynWnd, nullptr);
  EXPECT_EQ(Title_lines, 5);
  EXPECT_EQ(REPORT_PAGE, 90);
  EXPECT_EQ(Subtitle_lines, 5);
  EXPECT_EQ(Page_border, 9000);
  EXPECT_EQ(LEN_STRING, 80);
  EXPECT_EQ(strlen(MASK), 80u);
  EXPECT_EQ(strlen(BlankLine), 80u);
  EXPECT_EQ(PtGetLong(X_POS_wdg, Pt_ARG_NUMERIC_MAX), 80);
  EXPECT_EQ(Osf[0], 0);
  EXPECT_EQ(Osf[1], 3);
  EXPECT_EQ(Osf[2], 2);
  EXPECT_NE(String_wdg[89], nullptr);
  EXPECT_EQ(String_wdg[90], nullptr);
  EXPECT_NE(String_wdg[9000 + 9], nullptr);
  EXPECT_NE(PtGetLong(String_wdg[0], Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
  EXPECT_EQ(Report_changed, 1);
  EXPECT_EQ(MenuEntry(), "НАСТРОЙКА СТРАНИЦЫ");
  // Stored with the form: the flags on the tenth line.
  ASSERT_NO_FATAL_FAILURE(report_test::SaveAs("SETUP"));
  std::string string = dovrel::test::ReadFile(FormStringPath(tmp_.path().c_str(), "SETUP"));
  size_t at = 0;
  for (int i = 0; i < 9; ++i) at = string.find('\n', at) + 1;
  EXPECT_EQ(string.substr(at, 5), "0320\n");
}

// The page setup lays the pages out anew: a static text begun on the old pages goes with them
// and its entry ends, a line selected on them is no more selected, as when a page is deleted.
// The new page's lines and line numbers take clicks again.
TEST_F(ReportSetup, ThePageSetupEndsTheModesOnTheOldPages) {
  enum Mode { kNewText, kSelectedLine };
  for (Mode mode : {kNewText, kSelectedLine}) {
    SCOPED_TRACE(mode == kNewText ? "new text" : "selected line");
    OpenNew();
    if (mode == kNewText) {
      report_test::ClickLine(String_wdg[8], Font, 4);
      PtWidget_t* entry = PtTestFind(nullptr, "ТЕКСТ");
      ASSERT_TRUE(entry && PtTestIsVisible(entry));
      PtTestClick(entry);
      PtTestWait(5);
      ASSERT_EQ(NewLine, 1);  // nothing typed yet: the form is unchanged, its layout may be set
    } else {
      AnswerNext({"КОПИРОВАТЬ", "ПРОДОЛЖИТЬ"});
      ClickWith(Number(3), Ph_BUTTON_MENU);
      ASSERT_EQ(Line_wdg, Number(3));
    }
    ASSERT_TRUE(PtTestIsVisible(ResetButton));
    Menu("НАСТРОИТЬ СТРАНИЦУ");
    ASSERT_NE(DynWnd, nullptr);
    Set("REPORT_PAGE", 40);
    PtTestClick(Button("ВЫПОЛНИТЬ"));
    PtTestWait(10);
    ASSERT_EQ(DynWnd, nullptr);
    ASSERT_EQ(REPORT_PAGE, 40);
    EXPECT_EQ(NewLine, 0);
    EXPECT_EQ(Line_wdg, nullptr);
    EXPECT_FALSE(PtTestIsVisible(ResetButton));
    // A click on a line number offers the line's operations.
    AnswerNext("ПРЕРВАТЬ");
    ClickWith(Number(2), Ph_BUTTON_MENU);
    EXPECT_NE(g_question.find("ОПЕРАЦИЯ СО СТРОКОЙ"), std::string::npos) << g_question;
    EXPECT_EQ(Line_wdg, nullptr);
    // A click into a line offers the item kinds.
    report_test::ClickLine(String_wdg[8], Font, 3);
    EXPECT_NE(Marker_wdg, nullptr);
    LeaveKindMenu();
    ReportForm back;
    CollectForm(&back);
    EXPECT_TRUE(back.items.empty());
  }
}

TEST_F(ReportSetup, PrinterSetupAndCancel) {
  ReportForm form;
  form.header.Osf[0] = 1;
  Open(form);
  PhArea_t before{};
  PtWidgetArea(window, &before);
  Menu("НАСТРОЙКА СТРАНИЦЫ");
  ASSERT_NE(DynWnd, nullptr);
  EXPECT_TRUE(PtTestIsSet(Field("land")));
  EXPECT_FALSE(PtTestIsSet(Field("port")));
  EXPECT_EQ(Field("REPORT_PAGE"), nullptr);
  PtTestClick(Button("ПРЕРВАТЬ"));
  EXPECT_EQ(DynWnd, nullptr);
  EXPECT_EQ(Osf[0], 1);
  PhArea_t after{};
  PtWidgetArea(window, &after);
  EXPECT_EQ(after.size.w, before.size.w);
  // Cancelling the page setup gives the window its size back.
  OpenNew();
  PtWidgetArea(window, &before);
  Menu("НАСТРОИТЬ СТРАНИЦУ");
  PtTestWindowResize(window, static_cast<unsigned short>(before.size.w + 40), before.size.h);
  PtTestWait(5);
  PtWidgetArea(window, &after);
  ASSERT_EQ(after.size.w, before.size.w + 40);
  PtTestClick(Button("ПРЕРВАТЬ"));
  PtTestWait(5);
  PtWidgetArea(window, &after);
  EXPECT_EQ(after.size.w, before.size.w);
  EXPECT_EQ(Report_changed, 0);
}

// The printer setup applied as it opened leaves the form unchanged; another orientation changes it.
TEST_F(ReportSetup, PrinterSetupAppliedAsOpenedChangesNothing) {
  ReportForm form;
  form.header.Osf[0] = 1;
  Open(form);
  Menu("НАСТРОЙКА СТРАНИЦЫ");
  ASSERT_NE(DynWnd, nullptr);
  PtTestClick(Button("ВЫПОЛНИТЬ"));
  PtTestWait(5);
  EXPECT_EQ(DynWnd, nullptr);
  EXPECT_EQ(Report_changed, 0);
  Menu("НАСТРОЙКА СТРАНИЦЫ");
  ASSERT_NE(DynWnd, nullptr);
  PtTestClick(Field("port"));
  PtTestClick(Button("ВЫПОЛНИТЬ"));
  PtTestWait(5);
  EXPECT_EQ(Osf[0], 0);
  EXPECT_EQ(Report_changed, 1);
}

// Landscape and portrait are the two choices of one orientation: the one clicked is set and the
// other cleared, and the orientation carried out is the one shown. Both could be set (saved as
// portrait) or both cleared (saved as landscape), and the dialog opened again showed another.
TEST_F(ReportSetup, PrinterSetupShowsOneOrientation) {
  struct Case {
    std::vector<const char*> clicks;
    bool land, port;
    int osf;
  } cases[] = {{{"land"}, true, false, 1},
               {{"port"}, false, true, 0},
               {{"land", "port"}, false, true, 0},
               {{"port", "land"}, true, false, 1},
               {{"port", "port"}, false, true, 0},
               {{"land", "land"}, true, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.clicks[0]) + " " + std::to_string(c.clicks.size()));
    for (uint8_t start : {0, 1}) {
      ReportForm form;
      form.header.Osf[0] = start;
      Open(form);
      Menu("НАСТРОЙКА СТРАНИЦЫ");
      ASSERT_NE(DynWnd, nullptr);
      for (const char* name : c.clicks) PtTestClick(Field(name));
      EXPECT_EQ(PtTestIsSet(Field("land")) != 0, c.land);
      EXPECT_EQ(PtTestIsSet(Field("port")) != 0, c.port);
      PtTestClick(Button("ВЫПОЛНИТЬ"));
      PtTestWait(5);
      EXPECT_EQ(Osf[0], c.osf);
      Menu("НАСТРОЙКА СТРАНИЦЫ");
      ASSERT_NE(DynWnd, nullptr);
      EXPECT_EQ(PtTestIsSet(Field("land")) != 0, c.land);
      EXPECT_EQ(PtTestIsSet(Field("port")) != 0, c.port);
      PtTestClick(Button("ПРЕРВАТЬ"));
    }
  }
}

TEST_F(ReportSetup, TheFontMenu) {
  // Tagging: the names become serial numbers, nothing else changes.
  const std::string picture =
      "PtWindow\n1\nbase\ndim\n10,10\nPtLabel\n2\nsame\n3011\nA\nPtLabel\n2\nsame\nfont\ncour12\n"
      "RtProgress\n2\nbar\n";
  std::string tagged;
  ASSERT_TRUE(WgtTag(picture, &tagged));
  EXPECT_EQ(tagged,
            "PtWindow\n1\n0000\ndim\n10,10\nPtLabel\n2\n0001\n3011\nA\nPtLabel\n2\n0002\nfont\ncour12\n"
            "RtProgress\n2\n0003\n");
  EXPECT_FALSE(WgtTag("", &tagged));

  OpenNew();
  Menu("НАСТРОИТЬ СТРАНИЦУ");
  PtWidget_t* font = Field("font");
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(PtTestText(font), "cour10");
  PtTestClick(font);
  PtTestWait(5);
  ASSERT_NE(FontPane_wdg, nullptr);
  EXPECT_TRUE(PtMenuIsUp(FontPane_wdg));
  // The menu holds one group, and the samples in it.
  PtWidget_t* group = PtWidgetChildFront(FontPane_wdg);
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(PtWidgetIsClass(group, PtGroup));
  EXPECT_EQ(PtWidgetBrotherInFront(group), nullptr);
  std::vector<PtWidget_t*> entries;
  for (PtWidget_t* c = PtWidgetChildFront(group); c; c = PtWidgetBrotherInFront(c)) entries.push_back(c);
  ASSERT_EQ(entries.size(), 5u);
  PtWidget_t* twelve = nullptr;
  for (PtWidget_t* e : entries) {
    EXPECT_TRUE(PtTestIsVisible(e));
    if (std::string(PtGetString(e, Pt_ARG_TEXT_FONT)) == "cour12") twelve = e;
  }
  ASSERT_NE(twelve, nullptr);
  PtTestClick(twelve);
  PtTestWait(5);
  // The choice takes the menu down.
  for (int tries = 0; tries < 100 && PtWidgetIsAlive(FontPane_wdg) && PtMenuIsUp(FontPane_wdg); ++tries)
    PtTestWait(20);
  EXPECT_FALSE(PtWidgetIsAlive(FontPane_wdg) && PtMenuIsUp(FontPane_wdg));
  EXPECT_STREQ(PtTestText(font), "Courier 12");
  EXPECT_STREQ(PtGetString(font, Pt_ARG_TEXT_FONT), "cour12");
  EXPECT_STREQ(NewFont, "cour12");
  EXPECT_STREQ(Font, "cour10");
  // Cancelled: the report font stays.
  PtTestClick(Button("ПРЕРВАТЬ"));
  EXPECT_STREQ(Font, "cour10");
  // Applied: page 0 made again in the new font.
  Menu("НАСТРОИТЬ СТРАНИЦУ");
  PtTestClick(Field("font"));
  PtTestWait(5);
  for (PtWidget_t* c = PtWidgetFamily(FontPane_wdg, nullptr); c; c = PtWidgetFamily(FontPane_wdg, c))
    if (PtWidgetIsClass(c, PtLabel) && std::string(PtGetString(c, Pt_ARG_TEXT_FONT)) == "cour12") {
      PtTestClick(c);
      break;
    }
  PtTestWait(5);
  PtTestClick(Button("ВЫПОЛНИТЬ"));
  PtTestWait(10);
  EXPECT_STREQ(Font, "cour12");
  EXPECT_STREQ(PtGetString(String_wdg[0], Pt_ARG_TEXT_FONT), "cour12");
}

// A sample whose font name the form file cannot hold is refused in words, not cut: as long as
// the file holds, it is taken, saved and opened again whole. The samples are those of the
// installation's font picture, chosen from the font menu.
TEST_F(ReportSetup, AFontNameLongerThanTheFormHoldsIsRefused) {
  struct FontCase {
    std::string name;
    bool taken;
  } fonts[] = {{"helvetica12bbbbbbb", true}, {"helvetica12bbbbbbbb", false}, {"helvetica12bbbbbbbbbbbb", false}};
  TempDir mvr;
  for (const std::string& d : {mvr / "data", mvr / "data/Fonts", mvr / "data/Fonts/wgt"})
    mkdir(d.c_str(), 0755);
  symlink(DOVREL_SOURCE_DIR "/report/builder/data/adjust", (mvr / "data/adjust").c_str());
  symlink(DOVREL_SOURCE_DIR "/report/builder/data/operators", (mvr / "data/operators").c_str());
  std::string picture = "PtWindow\n1\nbase\ndim\n200,100\n";
  int y = 4;
  for (const FontCase& f : fonts) {
    picture += "PtLabel\n2\nf" + std::to_string(y) + "\narea\n4," + std::to_string(y) +
               ",190,24\nfont\n" + f.name + "\n3011\nSample " + std::to_string(y) + "\n";
    y += 28;
  }
  ASSERT_TRUE(dovrel::test::WriteFile(mvr / "data/Fonts/wgt/base.wgtw", picture));
  setenv("MVRPATH", mvr.path().c_str(), 1);
  ZarnPathsReset();
  OpenNew();
  Menu("НАСТРОИТЬ СТРАНИЦУ");
  ASSERT_NE(Field("font"), nullptr);
  for (const FontCase& f : fonts) {
    SCOPED_TRACE(f.name);
    const std::string before = NewFont;
    PtTestClick(Field("font"));
    PtTestWait(5);
    ASSERT_NE(FontPane_wdg, nullptr);
    PtWidget_t* sample = nullptr;
    for (PtWidget_t* c = PtWidgetFamily(FontPane_wdg, nullptr); c; c = PtWidgetFamily(FontPane_wdg, c))
      if (PtWidgetIsClass(c, PtLabel) && f.name == PtGetString(c, Pt_ARG_TEXT_FONT)) sample = c;
    ASSERT_NE(sample, nullptr);
    if (!f.taken) AnswerNext("ПРОДОЛЖИТЬ");
    PtTestClick(sample);
    PtTestWait(20);
    EXPECT_EQ(NewFont, f.taken ? f.name : before);
    if (!f.taken) {
      EXPECT_NE(g_question.find("ИМЯ ШРИФТА ДЛИННЕЕ 18 ЗНАКОВ"), std::string::npos) << g_question;
    }
    for (int tries = 0; tries < 100 && PtWidgetIsAlive(FontPane_wdg) && PtMenuIsUp(FontPane_wdg); ++tries)
      PtTestWait(20);
  }
  EXPECT_STREQ(PtGetString(Field("font"), Pt_ARG_TEXT_FONT), "helvetica12bbbbbbb");
  // The longest name taken is the form's: carried out and saved through the File menu, the form
  // read again holds it whole and opened again draws its lines in it; saved unchanged, the
  // form's file keeps every byte.
  PtTestClick(Button("ВЫПОЛНИТЬ"));
  PtTestWait(10);
  ASSERT_EQ(DynWnd, nullptr) << g_question;
  ASSERT_NO_FATAL_FAILURE(report_test::SaveAs("LONGFONT"));
  const std::string string_path = FormStringPath(tmp_.path().c_str(), "LONGFONT");
  const std::string saved = PtTestFileBytes(string_path.c_str());
  ReportForm form;
  std::string error;
  ASSERT_EQ(ReadForm(string_path, FormDynaPath(tmp_.path().c_str(), "LONGFONT"), &form, &error), 0)
      << error;
  EXPECT_STREQ(form.header.Font, "helvetica12bbbbbbb");
  ReportSmithReset();
  ReportExit = report_test::RecordExit;
  snprintf(crt_name, sizeof crt_name, "LONGFONT");
  Argc = 3;
  ASSERT_EQ(BuildReportWindow(), 0);
  PtTestWait(20);
  EXPECT_STREQ(Font, "helvetica12bbbbbbb");
  ASSERT_NE(String_wdg[0], nullptr);
  EXPECT_STREQ(PtGetString(String_wdg[0], Pt_ARG_TEXT_FONT), "helvetica12bbbbbbb");
  AnswerNext("ДА");
  report_test::FileMenu("СОХРАНИТЬ");
  PtTestWait(10);
  EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(string_path.c_str())), "");
  setenv("MVRPATH", DOVREL_SOURCE_DIR "/report/builder", 1);
  ZarnPathsReset();
}

// A font picture with a container: the samples in it nest under it, by their levels.
TEST_F(ReportSetup, TheFontMenuNestsByLevel) {
  TempDir mvr;
  for (const std::string& d : {mvr / "data", mvr / "data/Fonts", mvr / "data/Fonts/wgt"})
    mkdir(d.c_str(), 0755);
  symlink(DOVREL_SOURCE_DIR "/report/builder/data/adjust", (mvr / "data/adjust").c_str());
  symlink(DOVREL_SOURCE_DIR "/report/builder/data/operators", (mvr / "data/operators").c_str());
  ASSERT_TRUE(dovrel::test::WriteFile(
      mvr / "data/Fonts/wgt/base.wgtw",
      "PtWindow\n1\nbase\ndim\n200,100\n"
      "PtLabel\n2\nf1\narea\n4,4,190,24\nfont\ncour10\n3011\nCourier 10\n"
      "PtContainer\n2\nbox\narea\n4,32,190,60\n"
      "PtLabel\n3\nf2\narea\n2,2,180,24\nfont\ncour14b\n3011\nCourier 14b\n"
      "PtLabel\n3\nf3\narea\n2,30,180,24\nfont\nhelv12\n3011\nHelvetica 12\n"));
  setenv("MVRPATH", mvr.path().c_str(), 1);
  ZarnPathsReset();
  OpenNew();
  Menu("НАСТРОИТЬ СТРАНИЦУ");
  PtTestClick(Field("font"));
  PtTestWait(5);
  ASSERT_NE(FontPane_wdg, nullptr);
  PtWidget_t* group = PtWidgetChildFront(FontPane_wdg);
  ASSERT_TRUE(group && PtWidgetIsClass(group, PtGroup));
  std::vector<PtWidget_t*> top;
  for (PtWidget_t* c = PtWidgetChildFront(group); c; c = PtWidgetBrotherInFront(c)) top.push_back(c);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_TRUE(PtWidgetIsClass(top[1], PtContainer));
  std::vector<std::string> nested;
  for (PtWidget_t* c = PtWidgetChildFront(top[1]); c; c = PtWidgetBrotherInFront(c))
    nested.push_back(PtGetString(c, Pt_ARG_TEXT_FONT));
  EXPECT_EQ(nested, (std::vector<std::string>{"cour14b", "helv12"}));
  // A nested sample is chosen like any other.
  PtTestClick(PtWidgetChildBack(top[1]));
  PtTestWait(5);
  EXPECT_STREQ(NewFont, "helv12");
  EXPECT_STREQ(PtTestText(Field("font")), "Helvetica 12");
  setenv("MVRPATH", DOVREL_SOURCE_DIR "/report/builder", 1);
  ZarnPathsReset();
}

// The pictures under an installation root of a long path are found whole: the shift pad.
TEST_F(ReportSetup, PicturesOfALongInstallationPath) {
  TempDir tmp;
  const std::string mvr = tmp / std::string(250, 'm') + "/" + std::string(250, 'n');
  for (const std::string& d : {tmp / std::string(250, 'm'), mvr, mvr + "/data"}) mkdir(d.c_str(), 0755);
  for (const char* picture : {"adjust", "operators"})
    symlink((DOVREL_SOURCE_DIR "/report/builder/data/" + std::string(picture)).c_str(),
            (mvr + "/data/" + picture).c_str());
  setenv("MVRPATH", mvr.c_str(), 1);
  ZarnPathsReset();
  report_test::g_exit_status = 1000;
  AnswerNext("ПРОДОЛЖИТЬ");  // a box that says it cannot open the picture
  OpenNew();
  report_test::g_answers.clear();
  EXPECT_EQ(g_question, "");
  EXPECT_EQ(report_test::g_exit_status, 1000);
  ASSERT_NE(OperPane_wdg, nullptr);
  EXPECT_NE(PtWidgetChildFront(OperPane_wdg), nullptr);
  setenv("MVRPATH", DOVREL_SOURCE_DIR "/report/builder", 1);
  ZarnPathsReset();
}

// The font picture under an installation root of a long path is found whole.
TEST_F(ReportSetup, TheFontMenuOfALongInstallationPath) {
  TempDir tmp;
  const std::string mvr = tmp / std::string(120, 'm');
  for (const std::string& d : {mvr, mvr + "/data", mvr + "/data/Fonts", mvr + "/data/Fonts/wgt"})
    mkdir(d.c_str(), 0755);
  symlink(DOVREL_SOURCE_DIR "/report/builder/data/adjust", (mvr + "/data/adjust").c_str());
  symlink(DOVREL_SOURCE_DIR "/report/builder/data/operators", (mvr + "/data/operators").c_str());
  symlink(DOVREL_SOURCE_DIR "/report/builder/data/Fonts/wgt/base.wgtw", (mvr + "/data/Fonts/wgt/base.wgtw").c_str());
  setenv("MVRPATH", mvr.c_str(), 1);
  ZarnPathsReset();
  OpenNew();
  Menu("НАСТРОИТЬ СТРАНИЦУ");
  AnswerNext("ПРОДОЛЖИТЬ");  // a box that says it cannot open the picture
  PtTestClick(Field("font"));
  PtTestWait(5);
  EXPECT_NE(FontPane_wdg, nullptr);
  EXPECT_EQ(g_question, "");
  report_test::g_answers.clear();
  setenv("MVRPATH", DOVREL_SOURCE_DIR "/report/builder", 1);
  ZarnPathsReset();
}

}  // namespace
