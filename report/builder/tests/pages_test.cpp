// ReportSmith's window headless: pages and lines, item widgets and their tails, the form's
// files read into the window and written from it, the File menu. Questions are answered by
// clicks, as the operator does.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"
#include "report/builder/tests/answers.h"

namespace {

using dovrel::test::ReadFile;
using dovrel::test::TempDir;

using report_test::AnswerNext;
using report_test::g_exit_status;
using report_test::g_question;
using report_test::Item;
using report_test::RecordExit;

class ReportWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("CONFPATH", tmp_.path().c_str(), 1);
    setenv("MVRPATH", DOVREL_SOURCE_DIR "/report/builder", 1);
    ZarnPathsReset();
    for (const std::string& d : {tmp_ / "Reports_1", tmp_ / "Reports_1/reports"})
      mkdir(d.c_str(), 0755);
    PtInit("ReportSmith");
    g_exit_status = 1000;
    // No server here: the user in force is an editor.
    GReportSmithAccessLevel = [] { return 240; };
  }
  void TearDown() override {
    ReportSmithReset();
    PtTestWait(10);
    GReportSmithAccessLevel = CurrentAccessLevelAM;
  }
  // The window on a new form, or on the form written here under name.
  void Open(const ReportForm* form = nullptr, const char* name = "F") {
    ReportSmithReset();
    ReportExit = RecordExit;
    if (form) {
      std::string error;
      ASSERT_EQ(WriteForm(tmp_.path().c_str(), name, *form, &error), 0) << error;
      snprintf(crt_name, sizeof crt_name, "%s", name);
      Argc = 3;
    }
    ASSERT_EQ(BuildReportWindow(), 0);
    PtTestWait(20);
  }
  // Steps the page counter to value as the operator does.
  void Page(long value) { report_test::StepCounter(Pager_wdg, value); }
  // Item widgets (not tails) and tail labels of a line's row.
  static std::vector<PtWidget_t*> Items(int line, bool tails = false) {
    std::vector<PtWidget_t*> out;
    if (!Parent_wdg[line]) return out;
    for (PtWidget_t* c = PtWidgetChildFront(Parent_wdg[line]); c; c = PtWidgetBrotherInFront(c))
      if (tails ? IsTailLabel(c) : ItemHeader(c) != nullptr) out.push_back(c);
    return out;
  }
  TempDir tmp_;
};


// The most pages, small ones: two body lines each and no title or subtitle lines.
ReportForm HundredSmallPages() {
  ReportForm form;
  form.header.NUM_PAGE = 99;
  form.header.Title_lines = 0;
  form.header.Subtitle_lines = 0;
  form.header.REPORT_PAGE = 2;
  return form;
}

TEST_F(ReportWindow, LinesShowTheirNumbersPerBand) {
  ReportForm form;
  form.header.NUM_PAGE = 1;
  Open(&form);
  struct Case {
    int line;
    const char* shown;
  } cases[] = {{0, "0001:"}, {65, "0066:"}, {66, "0067:"}, {131, "0132:"},
               {6600, "0001:"}, {6600 + 7, "0008:"}, {6600 + 11, "0012:"}, {6600 + 12, "0013:"},
               {6600 + 13, "0014:"}};
  for (const Case& c : cases) {
    ASSERT_NE(Parent_wdg[c.line], nullptr) << c.line;
    // The number label sits in the page's number column at the row's place.
    PtWidget_t* row = Parent_wdg[c.line];
    PtWidget_t* column = PtWidgetParent(row);
    int at = 0;
    for (PtWidget_t* r = PtWidgetChildFront(column); r != row; r = PtWidgetBrotherInFront(r)) ++at;
    PtWidget_t* numbers = PtWidgetChildFront(PtWidgetParent(column));
    PtWidget_t* label = PtWidgetChildFront(numbers);
    for (int i = 0; i < at; ++i) label = PtWidgetBrotherInFront(label);
    EXPECT_STREQ(PtTestText(label), c.shown) << c.line;
    EXPECT_EQ(PtGetLong(label, Pt_ARG_DATA), c.line);
    EXPECT_EQ(PtGetLong(label, Pt_ARG_COLOR) == 0xFF0000, c.line >= 6600) << c.line;
  }
  // The page counter: page 1 of 2.
  EXPECT_EQ(PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_VALUE), 1);
  EXPECT_STREQ(PtGetString(Pager_wdg, Pt_ARG_NUMERIC_SUFFIX), " ИЗ  2");
}

TEST_F(ReportWindow, OnlyThePageInFrontHasEditableLineTexts) {
  ReportForm form;
  form.header.NUM_PAGE = 3;
  Open(&form);
  EXPECT_TRUE(PtWidgetIsClass(String_wdg[0], PtText));
  EXPECT_TRUE(PtWidgetIsClass(String_wdg[66], PtLabel));  // drawn as labels
  Page(3);
  EXPECT_EQ(cur_page, 2);
  EXPECT_EQ(String_wdg[0], nullptr);
  EXPECT_TRUE(PtWidgetIsClass(String_wdg[132], PtText));
  EXPECT_TRUE(PtTestIsVisible(WndPaneMain[2]));
  EXPECT_FALSE(PtTestIsVisible(WndPaneMain[0]));
  Page(4);
  Page(3);
  EXPECT_EQ(String_wdg[198], nullptr);  // page 3 has none after leaving it
  EXPECT_TRUE(PtWidgetIsClass(String_wdg[132], PtText));
}

TEST_F(ReportWindow, StepPastTheLastPageAsks) {
  ReportForm form;
  form.items = {Item(page_dyn, 6600 + 1, 60, "СТРН 0001"), Item(string_dyn, 6600 + 5, 2, "ПОДПИСЬ")};
  Open(&form);
  // One page: "ДА" and "НЕТ" only; "НЕТ" shows page 1.
  AnswerNext("НЕТ");
  Page(2);
  EXPECT_EQ(PtTestFind(nullptr, "УДАЛИТЬ"), nullptr);
  EXPECT_NE(g_question.find("ДОБАВИТЬ СТРАНИЦУ?"), std::string::npos);
  EXPECT_EQ(NUM_PAGE, 0);
  EXPECT_EQ(PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_VALUE), 1);
  // "ДА" adds a page with copies of the title and subtitle items; the view stays.
  AnswerNext("ДА");
  Page(2);
  EXPECT_EQ(NUM_PAGE, 1);
  EXPECT_EQ(cur_page, 0);
  EXPECT_EQ(PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_VALUE), 1);
  EXPECT_STREQ(PtGetString(Pager_wdg, Pt_ARG_NUMERIC_SUFFIX), " ИЗ  2");
  std::vector<PtWidget_t*> page_item = Items(6600 + 7 + 1);
  ASSERT_EQ(page_item.size(), 1u);
  EXPECT_STREQ(PtTestText(page_item[0]), "СТРН 0002");
  ASSERT_EQ(Items(6600 + 7 + 5).size(), 1u);
  EXPECT_STREQ(PtTestText(Items(6600 + 7 + 5)[0]), "ПОДПИСЬ");
  // Two pages: "УДАЛИТЬ" removes the last one and its predecessor becomes current.
  AnswerNext("УДАЛИТЬ");
  Page(3);
  EXPECT_EQ(NUM_PAGE, 0);
  EXPECT_EQ(cur_page, 0);
  EXPECT_EQ(Parent_wdg[66], nullptr);
  EXPECT_EQ(Report_changed, 1);
}

// A page number typed past the pages there are (and past the one that asks for a new page) is
// not taken: the counter goes back to the page in front, which a page-number item placed next
// shows and the next click on a line takes as the current page.
TEST_F(ReportWindow, APageTypedPastThePagesLeavesTheCounterOnThePageInFront) {
  ReportForm form;
  form.header.NUM_PAGE = 2;
  Open(&form);
  PtTestKey(Pager_wdg, 'a', Pk_KM_Ctrl);
  PtTestType(Pager_wdg, "25");
  PtTestWait(10);
  EXPECT_EQ(cur_page, 1);  // the "2" turned to page 2
  EXPECT_EQ(NUM_PAGE, 2);
  EXPECT_EQ(PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_VALUE), 2);
  EXPECT_STREQ(PtTestText(Pager_wdg), "СТРН 2 ИЗ  3");
  EXPECT_TRUE(PtWidgetIsClass(String_wdg[66], PtText));
}

// The page after the last typed into the counter while an earlier page is in front: whatever
// the answer, the counter shows the page in front, and a page-number item placed next on it
// carries that page's number.
TEST_F(ReportWindow, ANewPageAskedForByNumberLeavesTheCounterOnThePageInFront) {
  for (const char* answer : {"ДА", "НЕТ", "УДАЛИТЬ"}) {
    SCOPED_TRACE(answer);
    ReportForm form;
    form.header.NUM_PAGE = 2;
    Open(&form);
    ASSERT_EQ(cur_page, 0);
    AnswerNext(answer);
    PtTestKey(Pager_wdg, 'a', Pk_KM_Ctrl);
    PtTestType(Pager_wdg, "4");
    PtTestWait(10);
    ASSERT_TRUE(report_test::g_answers.empty()) << g_question;
    ASSERT_GE(cur_page, 0);
    EXPECT_TRUE(PtTestIsVisible(WndPaneMain[cur_page]));
    EXPECT_EQ(PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_VALUE), cur_page + 1);
    const int front = cur_page, line = front * REPORT_PAGE + 5;
    report_test::ClickLine(String_wdg[line], Font, 4);
    PtTestWait(5);
    PtWidget_t* entry = PtTestFind(nullptr, "СТРАНИЦА");
    ASSERT_TRUE(entry && PtTestIsVisible(entry));
    PtTestClick(entry);
    PtTestWait(5);
    ASSERT_EQ(Items(line).size(), 1u);
    char shown[32];
    snprintf(shown, sizeof shown, "CTPH %04d", front + 1);
    EXPECT_STREQ(PtTestText(Items(line)[0]), shown);
  }
}

TEST_F(ReportWindow, ATailFromAnEarlierPageKeepsTheLastPage) {
  ReportForm form;
  form.header.NUM_PAGE = 1;
  FormItem history = Item(hvalue_dyn, 60);
  history.head.dimSamp = 10;  // lines 60 to 69: into page 2
  form.items = {history};
  Open(&form);
  AnswerNext({"УДАЛИТЬ", "ПРОДОЛЖИТЬ"});
  Page(3);
  EXPECT_EQ(NUM_PAGE, 1);  // refused
  EXPECT_NE(g_question.find("Нельзя отрезать хвост предыстории!"), std::string::npos);
}

// The counter goes no further than the hundredth page; a copy of a history item whose tail
// needs a page after it is refused with the maximum told.
TEST_F(ReportWindow, AHundredPagesAreTheMost) {
  ReportForm form = HundredSmallPages();
  FormItem history = Item(hvalue_dyn, 0);
  history.head.dimSamp = 2;  // lines 0 and 1
  form.items = {history};
  Open(&form);
  // The item selected on the first page; the counter stepped to the last.
  AnswerNext("ПРОДОЛЖИТЬ");
  report_test::ClickWith(Items(0).at(0), Ph_BUTTON_MENU);
  ASSERT_NE(Copy_wdg, nullptr);
  Page(100);
  ASSERT_EQ(cur_page, 99);
  g_question.clear();
  PtTestKey(Pager_wdg, Pk_Up, 0);
  PtTestWait(10);
  EXPECT_EQ(PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_VALUE), 100);
  EXPECT_EQ(g_question, "");
  AnswerNext("ПРОДОЛЖИТЬ");
  report_test::ClickLine(String_wdg[199], Font, 4);  // the last line: the tail needs line 200
  EXPECT_NE(g_question.find("ПРЕВЫШЕНО МАКС. ЧИСЛО СТРАНИЦ MAX_PAGE=100"), std::string::npos) << g_question;
  EXPECT_TRUE(Items(199).empty());
  EXPECT_EQ(NUM_PAGE, 99);
}

TEST_F(ReportWindow, TailsOfMultiLineItems) {
  ReportForm form;
  form.header.NUM_PAGE = 1;
  FormItem samples = Item(hvalue_dyn, 10, 2);
  samples.head.dimSamp = 24;
  FormItem spans = Item(hvalue_dyn, 40, 30);
  spans.head.interval = 3600;
  spans.head.period = 300;
  FormItem maximum = Item(hvalue_dyn, 80, 2);
  maximum.head.dimSamp = 24;
  maximum.head.typSampl = 2;
  FormItem text = Item(text_dyn, 70, 2, "ИТОГО");
  text.head.dimSamp = 3;
  form.items = {samples, spans, maximum, text};
  Open(&form);
  // 24 samples on line 10: lines 10 to 33, 23 tail labels at the item's offset.
  ASSERT_EQ(Items(10).size(), 1u);
  PtWidget_t* item = Items(10)[0];
  const dyn_header* head = ItemHeader(item);
  ASSERT_NE(head, nullptr);
  PtWidget_t* t = TailWidget(head);
  int count = 0;
  PhArea_t ia{}, ta{};
  PtWidgetArea(item, &ia);
  for (; t; t = NextTail(t)) {
    ++count;
    EXPECT_EQ(PtWidgetParent(t), Parent_wdg[10 + count]);
    PtWidgetArea(t, &ta);
    EXPECT_EQ(ta.pos.x, ia.pos.x);
    EXPECT_EQ(ItemHeader(t), nullptr);  // no header of its own
  }
  EXPECT_EQ(count, 23);
  EXPECT_EQ(Items(33, true).size(), 1u);
  EXPECT_EQ(Items(34, true).size(), 0u);
  // 3600 / 300: 12 lines; another sampling kind: one line; multitext: its count.
  EXPECT_EQ(Items(51, true).size(), 1u);
  EXPECT_EQ(Items(52, true).size(), 0u);
  EXPECT_EQ(Items(81, true).size(), 0u);
  EXPECT_EQ(Items(72, true).size(), 1u);
  EXPECT_EQ(Items(73, true).size(), 0u);
}

TEST_F(ReportWindow, ATailPastTheLargestFormTurnsCyan) {
  ReportForm form = HundredSmallPages();
  FormItem item = Item(hvalue_dyn, 195);
  item.head.dimSamp = 6;  // would end on line 200, the first title line
  form.items = {item};
  AnswerNext("ПРОДОЛЖИТЬ");
  Open(&form);
  EXPECT_NE(g_question.find("MAX_PAGE=100"), std::string::npos);
  ASSERT_EQ(Items(195).size(), 1u);
  EXPECT_EQ(PtGetLong(Items(195)[0], Pt_ARG_FILL_COLOR), 0x00FFFF);
  EXPECT_EQ(Items(196, true).size(), 0u);
}

// A damaged form with item after item past the largest form: one box for the form, and every
// such item cyan (a box for each kept the operator closing boxes, hundreds of them).
TEST_F(ReportWindow, ItemsPastTheLargestFormAreToldOnce) {
  ReportForm form = HundredSmallPages();
  for (int line : {195, 196, 197}) {
    FormItem item = Item(hvalue_dyn, line);
    item.head.dimSamp = 6;
    form.items.push_back(item);
  }
  // The form opened, every box up answered and counted once (a box closing is seen again for
  // a while): the number of boxes.
  auto boxes_opening = [&] {
    std::vector<unsigned long> boxes;
    unsigned timer = PtAppAddTimer(30, 30, [](void* data, unsigned) -> int {
      auto* seen = static_cast<std::vector<unsigned long>*>(data);
      PtWidget_t* b = PtTestFind(nullptr, "ПРОДОЛЖИТЬ");
      if (!b || !PtTestIsVisible(b)) return Pt_CONTINUE;
      const unsigned long box = PtWidgetRid(PtFindDisjoint(b));
      if (std::find(seen->begin(), seen->end(), box) != seen->end()) return Pt_CONTINUE;
      seen->push_back(box);
      PtTestClick(b);
      return Pt_CONTINUE;
    }, &boxes);
    Open(&form);
    PtAppRemoveTimer(timer);
    return boxes.size();
  };
  EXPECT_EQ(boxes_opening(), 1u);
  for (int line : {195, 196, 197}) {
    ASSERT_EQ(Items(line).size(), 1u) << line;
    EXPECT_EQ(PtGetLong(Items(line)[0], Pt_ARG_FILL_COLOR), 0x00FFFF) << line;
  }
  // The next form read tells it again.
  EXPECT_EQ(boxes_opening(), 1u);
}

TEST_F(ReportWindow, CopiesAddThePagesTheirTailsNeed) {
  ReportForm form;
  FormItem item = Item(hvalue_dyn, 2);
  item.head.dimSamp = 10;
  form.items = {item};
  Open(&form);
  // Line 2 copied to line 60 in line mode: lines 60..69.
  AnswerNext({"КОПИРОВАТЬ", "ПРОДОЛЖИТЬ"});
  report_test::ClickWith(report_test::Number(2), Ph_BUTTON_MENU);
  report_test::ClickWith(report_test::Number(60), Ph_BUTTON_SELECT);
  ASSERT_EQ(Items(60).size(), 1u);
  EXPECT_EQ(NUM_PAGE, 1);
  EXPECT_EQ(Items(69, true).size(), 1u);
  EXPECT_EQ(Report_changed, 1);
}

TEST_F(ReportWindow, SavingDropsTrailingPages) {
  struct Case {
    const char* what;
    FormItem item;
    int pages_kept;
  };
  FormItem lone = Item(value_dyn, 0);
  FormItem history = Item(hvalue_dyn, 60);
  history.head.dimSamp = 6;  // counts up to line 66, the first of page 1
  FormItem title = Item(string_dyn, 6600 + 7 * 2, 2, "ЗАГОЛОВОК");
  Case cases[] = {{"lone item on line 0", lone, 1},
                  {"history of 6 samples on line 60", history, 2},
                  {"title item of a trailing page", title, 1}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReportForm form;
    form.header.NUM_PAGE = 2;
    form.items = {c.item};
    Open(&form);
    ASSERT_NO_FATAL_FAILURE(report_test::SaveAs("F"));
    EXPECT_EQ(NUM_PAGE, c.pages_kept - 1);
    EXPECT_EQ(WndPaneMain[c.pages_kept], nullptr);
    std::string s = ReadFile(FormStringPath(tmp_.path().c_str(), "F"));
    char first[16];
    snprintf(first, sizeof first, "%04d\n", c.pages_kept - 1);
    EXPECT_EQ(s.substr(0, 5), first);
    EXPECT_EQ(Report_changed, 0);
    EXPECT_EQ(Argc, 3);
  }
}

// A save drops the trailing pages without items; the page the engineer works on stays in front.
TEST_F(ReportWindow, SavingKeepsThePageInFront) {
  ReportForm form;
  form.header.NUM_PAGE = 3;
  form.items = {Item(value_dyn, 2 * 66 + 3)};  // on the third of four pages
  Open(&form);
  Page(2);
  ASSERT_EQ(cur_page, 1);
  ASSERT_NO_FATAL_FAILURE(report_test::ClearALine());
  AnswerNext("ДА");
  PtTestClick(Save_wgt);
  PtTestWait(10);
  EXPECT_NE(g_question.find("СОХРАНИТЬ ОТЧЕТ?"), std::string::npos);
  EXPECT_EQ(Report_changed, 0);
  EXPECT_EQ(NUM_PAGE, 2);
  EXPECT_EQ(cur_page, 1);
  EXPECT_EQ(PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_VALUE), 2);
  EXPECT_STREQ(PtGetString(Pager_wdg, Pt_ARG_NUMERIC_SUFFIX), " ИЗ  3");
  EXPECT_TRUE(PtTestIsVisible(WndPaneMain[1]));
  EXPECT_FALSE(PtTestIsVisible(WndPaneMain[2]));
  EXPECT_EQ(WndPaneMain[3], nullptr);
  EXPECT_TRUE(PtWidgetIsClass(String_wdg[66], PtText));
  EXPECT_FALSE(PtWidgetIsClass(String_wdg[2 * 66], PtText));
}

TEST_F(ReportWindow, TheDemoFormReadsAndWritesBackTheSameItems) {
  std::string text = ReadFile(DOVREL_SOURCE_DIR "/demo/reports/SHIFT.txt");
  ReportForm form;
  std::string error;
  ASSERT_EQ(ParseFormDescription(text, &form, &error), 0) << error;
  Open(&form, "SHIFT");
  // Every item is as wide as its text: the hourly table's history items show their time and
  // their value, not the time alone.
  int items = 0;
  for (int line = 0; line < kMaxLines; ++line)
    for (PtWidget_t* w : Items(line)) {
      std::string shown_text = PtGetString(w, Pt_ARG_TEXT_STRING);
      PhArea_t area{};
      PtWidgetArea(w, &area);
      EXPECT_GE(area.size.w, FontTextWidth(shown_text.c_str())) << line << " " << shown_text;
      ++items;
    }
  EXPECT_EQ(items, static_cast<int>(form.items.size()));
  ReportForm shown;
  CollectForm(&shown);
  EXPECT_EQ(shown.items.size(), form.items.size());
  std::string s = ReadFile(FormStringPath(tmp_.path().c_str(), "SHIFT"));
  std::string d = ReadFile(FormDynaPath(tmp_.path().c_str(), "SHIFT"));
  ASSERT_NO_FATAL_FAILURE(report_test::SaveAs("SHIFT"));
  // Back on disk: the same items (the order follows the lines on screen).
  ReportForm back;
  ASSERT_EQ(ReadForm(FormStringPath(tmp_.path().c_str(), "SHIFT"),
                     FormDynaPath(tmp_.path().c_str(), "SHIFT"), &back, &error), 0);
  ASSERT_EQ(back.items.size(), form.items.size());
  auto key = [](const FormItem& i) {
    return std::to_string(i.head.y) + "/" + std::to_string(i.head.column) + "/" +
           std::to_string(i.head.dt) + "/" + i.text + "/" + std::to_string(i.entries.size());
  };
  std::vector<std::string> a, b;
  for (const FormItem& i : form.items) a.push_back(key(i));
  for (const FormItem& i : back.items) b.push_back(key(i));
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
  EXPECT_EQ(ReadFile(FormStringPath(tmp_.path().c_str(), "SHIFT")).size(), s.size());
  EXPECT_EQ(ReadFile(FormDynaPath(tmp_.path().c_str(), "SHIFT")).size(), d.size());
}

TEST_F(ReportWindow, AFailedSaveKeepsTheFormAndTheProgram) {
  ReportForm form;
  form.items = {Item(string_dyn, 0, 2, "СТАРЫЙ")};
  Open(&form);
  std::string s = ReadFile(FormStringPath(tmp_.path().c_str(), "F"));
  ASSERT_NO_FATAL_FAILURE(report_test::ClearALine());
  // The report tree is gone: nothing can be written.
  std::string moved = tmp_ / "moved";
  ASSERT_EQ(rename((tmp_ / "Reports_1").c_str(), moved.c_str()), 0);
  AnswerNext({"ДА", "ПРОДОЛЖИТЬ"});
  PtTestClick(Save_wgt);
  PtTestWait(50);
  EXPECT_NE(g_question.find("Reports_1/reports/F"), std::string::npos) << g_question;
  EXPECT_EQ(Report_changed, 1);
  EXPECT_EQ(g_exit_status, 1000);
  ASSERT_EQ(rename(moved.c_str(), (tmp_ / "Reports_1").c_str()), 0);
  EXPECT_EQ(ReadFile(FormStringPath(tmp_.path().c_str(), "F")), s);
}

TEST_F(ReportWindow, FileMenuFollowsTheFormsState) {
  auto entries = [] {
    PtTestClick(File_wgt);
    PtTestWait(10);
    std::vector<std::string> out;
    PtWidget_t* menu = PtWidgetChildBack(File_wgt);
    for (PtWidget_t* c = PtWidgetChildFront(menu); c; c = PtWidgetBrotherInFront(c))
      out.push_back(PtWidgetIsClass(c, PtSeparator) ? "-" : PtTestText(c));
    return out;
  };
  Open();
  using V = std::vector<std::string>;
  EXPECT_EQ(entries(), (V{"СОЗДАТЬ", "ОТКРЫТЬ", "СОХРАНИТЬ КАК..", "НАСТРОИТЬ СТРАНИЦУ", "-", "ВЫХОД"}));
  EXPECT_TRUE(PtWidgetFlags(Save_wgt) & Pt_BLOCKED);
  EXPECT_TRUE(PtWidgetFlags(RenderButton) & Pt_GHOST);
  ASSERT_NO_FATAL_FAILURE(report_test::ClearALine());
  EXPECT_EQ(entries(), (V{"СОЗДАТЬ", "ОТКРЫТЬ", "СОХРАНИТЬ КАК..", "НАСТРОЙКА СТРАНИЦЫ", "-", "ВЫХОД"}));
  ASSERT_NO_FATAL_FAILURE(report_test::SaveAs("NEW"));
  EXPECT_EQ(entries(), (V{"СОЗДАТЬ", "ОТКРЫТЬ", "СОХРАНИТЬ", "СОХРАНИТЬ КАК..", "НАСТРОЙКА СТРАНИЦЫ",
                          "УДАЛИТЬ", "-", "ВЫХОД"}));
  EXPECT_FALSE(PtWidgetFlags(Save_wgt) & Pt_BLOCKED);
  EXPECT_FALSE(PtWidgetFlags(RenderButton) & Pt_GHOST);
  // A new form without a name is never written.
  EXPECT_EQ(CreateDynFile(0, ""), 0);
}

TEST_F(ReportWindow, AResizedPageAreaIsWrittenWithTheForm) {
  ReportForm form;
  Open(&form);
  PtTestWindowResize(window, 900, 640);
  PhArea_t pane{};
  PtWidgetArea(WndPaneMain[0], &pane);
  EXPECT_EQ(pane.size.w, 900);
  ASSERT_NO_FATAL_FAILURE(report_test::SaveAs("F"));
  FormHeader h;
  std::string error;
  ASSERT_EQ(ReadFormHeader(FormStringPath(tmp_.path().c_str(), "F"), &h, &error), 0);
  EXPECT_EQ(h.dim_w, 900);
  EXPECT_EQ(h.dim_h, pane.size.h);
  EXPECT_LT(h.dim_h, 640);
}

TEST_F(ReportWindow, LeavingAsksBeforeChangesAreLost) {
  ReportForm form;
  form.items = {Item(string_dyn, 0, 2, "СТАРЫЙ")};
  Open(&form);
  auto leave = [] {
    PtTestClick(File_wgt);
    PtTestWait(10);
    PtWidget_t* menu = PtWidgetChildBack(File_wgt);
    PtWidget_t* exit = PtWidgetChildBack(menu);
    ASSERT_STREQ(PtTestText(exit), "ВЫХОД");
    PtTestClick(exit);
  };
  ASSERT_NO_FATAL_FAILURE(report_test::ClearALine());
  AnswerNext("НЕТ");
  leave();
  EXPECT_EQ(g_exit_status, 1000);  // stays
  AnswerNext({"ДА", "ДА"});
  leave();
  EXPECT_NE(g_question.find("СОХРАНИТЬ ОТЧЕТ?"), std::string::npos);
  EXPECT_EQ(g_exit_status, 0);  // saved, then left
  EXPECT_EQ(Report_changed, 0);
}

// A new form changed, "ОТКРЫТЬ" and "НЕТ" to saving it, then the list closed without a form
// chosen: the work is still the one on screen, marked changed, and leaving asks about it.
TEST_F(ReportWindow, ANewFormNotSavedBeforeTheListStaysChanged) {
  Open();
  ASSERT_EQ(Argc, 1);
  ASSERT_NO_FATAL_FAILURE(report_test::ClearALine());
  AnswerNext("НЕТ");
  report_test::FileMenu("ОТКРЫТЬ");
  EXPECT_NE(g_question.find("СОХРАНИТЬ НОВЫЙ ОТЧЕТ?"), std::string::npos) << g_question;
  ASSERT_NE(pane_wdg, nullptr);
  PtTestWindowClose(pane_wdg);
  PtTestWait(10);
  EXPECT_EQ(Report_changed, 1);
  AnswerNext({"ДА", "НЕТ"});
  report_test::FileMenu("ВЫХОД");
  EXPECT_NE(g_question.find("СОХРАНИТЬ ОТЧЕТ?"), std::string::npos) << g_question;
  EXPECT_EQ(g_exit_status, 0);
}

// The window manager's close ends at once when nothing changed; a changed form is asked
// about as "ВЫХОД" asks: "ПРЕРВАТЬ" keeps it, "ДА" saves and ends, "НЕТ" ends without saving.
TEST_F(ReportWindow, TheWindowManagersCloseAsksOnlyAboutChanges) {
  ReportForm form;
  form.items = {Item(string_dyn, 1, 2, "СТАРЫЙ")};
  Open(&form);
  PtTestWindowClose(window);
  EXPECT_EQ(g_exit_status, 0);
  struct Case {
    const char* answer;
    int status;
    size_t items;  // on line 1 of the form on disk
    int changed;
  } cases[] = {{"ПРЕРВАТЬ", 1000, 1, 1}, {"ДА", 0, 0, 0}, {"НЕТ", 0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Open(&form);
    g_exit_status = 1000;
    ASSERT_NO_FATAL_FAILURE(report_test::ClearALine());
    AnswerNext(c.answer);
    PtTestWindowClose(window);
    PtTestWait(10);
    EXPECT_NE(g_question.find("СОХРАНИТЬ ОТЧЕТ?"), std::string::npos) << g_question;
    EXPECT_EQ(g_exit_status, c.status);
    EXPECT_EQ(Report_changed, c.changed);
    ReportForm back;
    std::string error;
    ASSERT_EQ(ReadForm(FormStringPath(tmp_.path().c_str(), "F"), FormDynaPath(tmp_.path().c_str(), "F"), &back,
                       &error),
              0)
        << error;
    size_t on_line = 0;
    for (const FormItem& i : back.items) on_line += i.head.y == 1;
    EXPECT_EQ(on_line, c.items);
  }
}

TEST_F(ReportWindow, ThePadAndTheLayoutComeFromTheirPictures) {
  Open();
  ASSERT_NE(OperPane_wdg, nullptr);
  std::vector<std::string> names;
  for (PtWidget_t* w = PtWidgetFamily(OperPane_wdg, nullptr); w; w = PtWidgetFamily(OperPane_wdg, w))
    if (PtWidgetIsClass(w, PtButton)) names.push_back(ApName(w));
  EXPECT_EQ(names, (std::vector<std::string>{"Tup", "Bdown", "Lleft", "Rright", "Mmode"}));
  Title_lines = 1;
  REPORT_PAGE = 1;
  ASSERT_EQ(AdjustBlankInit("adjust"), 0);
  EXPECT_EQ(Title_lines, 5);
  EXPECT_EQ(REPORT_PAGE, 66);
  EXPECT_EQ(Subtitle_lines, 2);
  EXPECT_EQ(LEN_STRING, 128);
  EXPECT_EQ(AdjustBlankInit("missing"), -1);
}

TEST_F(ReportWindow, PictureRecordsWithoutAParentAreSkippedWithTheBell) {
  std::string root = tmp_ / "mvr";
  for (const std::string& d : {root, root + "/data", root + "/data/bad", root + "/data/bad/wgt"})
    mkdir(d.c_str(), 0755);
  dovrel::test::WriteFile(root + "/data/bad/wgt/bad.wgtw",
                          "PtWindow\n1\nbad\ndim\n100,50\n"
                          "PtButton\n2\nfirst\n"
                          "PtButton\n20\ndeep\n"
                          "PtButton\n4\norphan\n"
                          "PtButton\n2\nlast\n");
  setenv("MVRPATH", root.c_str(), 1);
  ZarnPathsReset();
  PtWidget_t* holder = PtCreateWidget(PtContainer, Pt_NO_PARENT, 0, nullptr);
  std::vector<std::string> made;
  PictureLoad load{.name = "bad"};
  load.data = &made;
  load.make_container = [](const PhDim_t&, void*) { return PtCreateWidget(PtContainer, Pt_NO_PARENT, 0, nullptr); };
  load.on_widget = [](PtWidget_t*, const char* name, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(name);
  };
  int bells = PtTestBellCount();
  EXPECT_EQ(LoadPicture(load), 0);
  EXPECT_EQ(made, (std::vector<std::string>{"first", "last"}));
  EXPECT_EQ(PtTestBellCount(), bells + 2);
  PtDestroyWidget(holder);
}

}  // namespace
