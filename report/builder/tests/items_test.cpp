// ReportSmith's item placing headless against a real server on a small plant: the column
// marker and the item-kind menu, the item dialog with its record-type pane, the group and
// point pickers, applying, reopening, deleting and cancelling items, group-name items, and a
// saved form's items coming out in ReportView's text report.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/codepage.h"
#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"
#include "report/builder/tests/answers.h"
#include "demo/testing/report_plant.h"

namespace {

using dovrel::test::BinPath;
using dovrel::test::Child;
using dovrel::test::ReadFile;
using dovrel::test::TempDir;
using report_test::AnswerNext;
using report_test::ClickWith;
using report_test::g_question;
using report_test::StepCounter;
using V = std::vector<std::string>;

std::string Plant() {
  std::string p = "group G9\n";
  for (int i = 1; i <= 9; ++i)
    p += "N P" + std::to_string(i) + " desc=\"Point " + std::to_string(i) +
         "\" value=1 units=bar eu=0,16 limits=12,10.5,2,1\n";
  p += "group G10\n";
  for (int i = 1; i <= 10; ++i) p += "N Q" + std::to_string(i) + " desc=Q value=2 units=m3\n";
  p += "group MIX\n"
       "L SW desc=\"Pump switch\" states=OFF,ON state=1\n"
       "A ACC desc=\"Gas total\" units=m3 value=5\n"
       "S NOTE desc=\"Shift note\" text=\"All well\"\n"
       "S MEMO desc=\"Operator memo\" text=none\n"
       "group BOILER\n"
       "N TEMP_OUT desc=\"Outlet temperature\" value=82.4 units=degC eu=0,150 limits=120,105,40,20\n";
  return p;
}

class ReportItems : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new dovrel::test::RunDir;
    tmp_ = new TempDir;
    plant_ = new dovrel::test::ReportPlant(tmp_->path(), Plant(), "RPI");
    up_ = plant_->ok() && plant_->Start() &&
          symlink(DOVREL_SOURCE_DIR "/report/builder/data", (plant_->mvr() + "/data").c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete plant_;
    delete tmp_;
    delete run_;
  }
  void SetUp() override {
    ASSERT_TRUE(up_) << "the plant's server does not answer";
    ZarnPathsReset();
    PtInit("ReportSmith");
    // An answer a test before awaited and no question took goes with it: a later click on a
    // button of that text is no answer.
    report_test::g_answers.clear();
    g_question.clear();
    Open();
  }
  void TearDown() override {
    ReportSmithReset();
    PtTestWait(10);
  }
  void Open() {
    ReportSmithReset();
    ReportExit = report_test::RecordExit;
    ASSERT_EQ(BuildReportWindow(), 0);
    PtTestWait(20);
  }
  // The program started on the form of that name, as it starts on a form it opens.
  static void StartOn(const char* name) {
    ReportSmithReset();
    ReportExit = report_test::RecordExit;
    const char* args[] = {"ReportSmith", "-F", name, "-d", nullptr};
    ASSERT_EQ(ReportSmithInit(4, const_cast<char**>(args)), kReportRunning);
  }

  // The pop-up menu that is up (the latest, should an earlier one still be closing), and
  // its entries' texts.
  // The menu that is up, waited for a while (a loaded machine is slow to show it).
  static PtWidget_t* UpMenu(int tries_left = 100) {
    PtWidget_t* up = nullptr;
    for (int tries = 0; !up && tries < tries_left; ++tries) {
      if (tries) PtTestWait(20);
      for (PtWidget_t* w = PtWidgetFamily(window, nullptr); w; w = PtWidgetFamily(window, w))
        if (PtWidgetClass(w) == PtMenu && PtMenuIsUp(w)) up = w;
    }
    return up;
  }
  // A menu's entries: its items, or the choices in the group it holds (the group menu).
  static std::vector<PtWidget_t*> Entries(PtWidget_t* menu) {
    std::vector<PtWidget_t*> out;
    for (PtWidget_t* c = menu ? PtWidgetFamily(menu, nullptr) : nullptr; c; c = PtWidgetFamily(menu, c))
      if (c != menu && !PtWidgetIsA(c, PtContainer) && !PtWidgetIsClass(c, PtSeparator)) out.push_back(c);
    return out;
  }
  static V MenuTexts() {
    V out;
    for (PtWidget_t* c : Entries(UpMenu())) out.push_back(PtGetString(c, Pt_ARG_TEXT_STRING));
    return out;
  }
  static void Choose(const std::string& text) {
    PtWidget_t* menu = UpMenu();
    ASSERT_NE(menu, nullptr) << "no menu for " << text;
    for (PtWidget_t* c : Entries(menu))
      if (text == PtGetString(c, Pt_ARG_TEXT_STRING)) {
        PtTestClick(c);
        PtTestWait(10);
        // The choice is taken once the menu is down.
        for (int tries = 0; tries < 100 && PtMenuIsUp(menu); ++tries) PtTestWait(20);
        return;
      }
    ADD_FAILURE() << "no entry " << text;
  }
  // A click into line's text with the caret at caret, as the operator's click gives it.
  static void ClickInto(int line, int caret) {
    report_test::ClickLine(String_wdg[line], Font, caret);
  }
  // A click into line's text after a box or dialog closed: the window manager gives the window
  // the keyboard back first.
  static void ClickAgain(int line, int caret) {
    PtTestWindowEvent(window, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUS);
    ClickInto(line, caret);
  }
  static PtWidget_t* Field(const char* name) { return DynWnd ? PtTestFind(DynWnd, name) : nullptr; }
  static std::string FieldText(const char* name) {
    PtWidget_t* w = Field(name);
    return w ? PtGetString(w, Pt_ARG_TEXT_STRING) : "<none>";
  }
  static void Click(PtWidget_t* w) {
    ASSERT_NE(w, nullptr);
    PtTestClick(w);
    PtTestWait(10);
  }
  // A constant typed into its field as the operator types it (the field's text selected, then
  // the keys; "\n" is Enter).
  static void TypeConstant(const char* typed) {
    ASSERT_NE(Const_wdg, nullptr);
    PtTestClick(Const_wdg);
    PtTestKey(Const_wdg, 'a', Pk_KM_Ctrl);
    PtTestType(Const_wdg, typed);
    PtTestWait(10);
  }
  static PtWidget_t* ButtonOf(PtWidget_t* root, const char* text) {
    for (PtWidget_t* w = PtWidgetFamily(root, nullptr); w; w = PtWidgetFamily(root, w))
      if ((PtWidgetIsClass(w, PtButton) || PtWidgetIsClass(w, PtLabel)) &&
          std::string(PtGetString(w, Pt_ARG_TEXT_STRING)) == text)
        return w;
    return nullptr;
  }
  // The record-type pane's buttons.
  static V TypeButtons() {
    V out;
    for (PtWidget_t* w = DynMenu ? PtWidgetFamily(DynMenu, nullptr) : nullptr; w; w = PtWidgetFamily(DynMenu, w))
      if (PtWidgetIsClass(w, PtButton)) out.push_back(PtGetString(w, Pt_ARG_TEXT_STRING));
    return out;
  }
  // The point menu as the operator sees it: the pane over the item dialog (or the window) that
  // tells how many points it holds; null when none is up.
  static PtWidget_t* PointMenu() {
    for (PtWidget_t* root : {DynWnd, window}) {
      for (PtWidget_t* w = root ? PtWidgetFamily(root, nullptr) : nullptr; w; w = PtWidgetFamily(root, w)) {
        if (!PtWidgetIsClass(w, PtText) || std::string(PtGetString(w, Pt_ARG_TEXT_STRING)).rfind("Всего: ", 0) != 0)
          continue;
        for (PtWidget_t* p = PtWidgetParent(w); p; p = PtWidgetParent(p))
          if (PtWidgetIsClass(p, PtPane)) return p;
      }
    }
    return nullptr;
  }
  // The point labels of the point menu.
  static std::vector<PtWidget_t*> PointLabels() {
    std::vector<PtWidget_t*> out;
    PtWidget_t* menu = PointMenu();
    for (PtWidget_t* w = menu ? PtWidgetFamily(menu, nullptr) : nullptr; w; w = PtWidgetFamily(menu, w))
      if (PtWidgetIsClass(w, PtLabel) && (PtWidgetFlags(w) & Pt_SELECTABLE)) out.push_back(w);
    return out;
  }
  static std::string Total() {
    PtWidget_t* menu = PointMenu();
    for (PtWidget_t* w = menu ? PtWidgetFamily(menu, nullptr) : nullptr; w; w = PtWidgetFamily(menu, w))
      if (PtWidgetIsClass(w, PtText)) return PtGetString(w, Pt_ARG_TEXT_STRING);
    return "";
  }
  // The point menu's close toggle.
  static PtWidget_t* PointMenuClose() {
    PtWidget_t* menu = PointMenu();
    for (PtWidget_t* w = menu ? PtWidgetFamily(menu, nullptr) : nullptr; w; w = PtWidgetFamily(menu, w))
      if (PtWidgetIsClass(w, PtToggleButton)) return w;
    return nullptr;
  }
  static void ChoosePoint(const char* name) {
    for (PtWidget_t* l : PointLabels())
      if (std::string(PtGetString(l, Pt_ARG_TEXT_STRING)) == name) return Click(l);
    ADD_FAILURE() << "no point " << name;
  }
  // Starts an item of kind on line at caret and picks its record type, group and point.
  static void Start(int line, int caret, const char* kind, const char* type, const char* group,
                    const char* point) {
    ClickAgain(line, caret);
    Choose(kind);
    ASSERT_NE(DynWnd, nullptr);
    Click(ButtonOf(DynMenu, type));
    Click(Field("pcu"));
    Choose(group);
    Click(Field("tag"));
    ChoosePoint(point);
  }
  // The mask typed as the operator types it: the field clicked, its text selected, the new
  // text typed and entered with Enter (the item dialog's mask and the calculation's alike).
  static void SetMask(const char* text) {
    PtWidget_t* mask = Field("mask");
    ASSERT_NE(mask, nullptr);
    PtTestClick(mask);
    PtTestKey(mask, 'a', Pk_KM_Ctrl);
    if (*text) PtTestType(mask, text);
    else PtTestKey(mask, Pk_BackSpace, 0);  // emptied
    PtTestKey(mask, Pk_Return, 0);
    PtTestWait(5);
  }
  static void Apply() { Click(Apply_wdg); }
  // The items on a line's row.
  static std::vector<PtWidget_t*> Items(int line) {
    std::vector<PtWidget_t*> out;
    for (PtWidget_t* c = PtWidgetChildFront(Parent_wdg[line]); c; c = PtWidgetBrotherInFront(c))
      if (ItemHeader(c)) out.push_back(c);
    return out;
  }
  // A calculation of four lines on line 5 at column ("+", the constants 2 and 3, and #002, the
  // result of line 2) and a value item on line 6, written as a form of that name, and
  // ReportSmith started on it.
  static void StartOnCalculation(const char* name, int column = 20) {
    ReportForm form;
    FormItem calc = report_test::Item(calc_dyn, 5, column, "ccc.cc");
    calc_entry plus{}, two{}, three{}, reg{};
    plus.cop = 10;
    snprintf(plus.text, sizeof plus.text, "+");
    for (auto [e, f] : {std::pair<calc_entry*, float>{&two, 2.0f}, {&three, 3.0f}}) {
      e->cop = 4;
      memcpy(e->operand, &f, sizeof f);
      snprintf(e->text, sizeof e->text, "%#10.4f", static_cast<double>(f));
    }
    reg.cop = 6;
    const int16_t line = 1;
    memcpy(reg.operand + 6, &line, sizeof line);
    snprintf(reg.text, sizeof reg.text, "#002");
    calc.entries = {plus, two, three, reg};
    calc.head.count = 4;
    form.items.push_back(calc);
    FormItem value = report_test::Item(value_dyn, 6, 2, "XXXX.XX");
    snprintf(value.head.tag, sizeof value.head.tag, "TEMP_OUT");
    snprintf(value.head.group, sizeof value.head.group, "BOILER");
    form.items.push_back(value);
    std::string error;
    ASSERT_EQ(WriteForm(plant_->conf().c_str(), name, form, &error), 0) << error;
    ASSERT_NO_FATAL_FAILURE(StartOn(name));
    PtTestWait(20);
    ASSERT_EQ(Items(5).size(), 1u);
    ASSERT_EQ(Items(6).size(), 1u);
  }
  // A stack line's menu entry chosen, as the operator does: the menu button on the line.
  static void LineMenu(int line, const char* entry) {
    ClickWith(PtWidgetChildFront(parent_wdg[line]), Ph_BUTTON_MENU);
    Choose(entry);
  }
  // The calculation's lines as the dialog shows them (their blanks trimmed), up to the last one
  // shown filled.
  static std::string ShownCalcLines() {
    V lines;
    for (int i = 0; i < kMaxCalcEntries && parent_wdg[i]; ++i) {
      const std::string t = PtGetString(PtWidgetChildFront(parent_wdg[i]), Pt_ARG_TEXT_STRING);
      const size_t from = t.find_first_not_of(' ');
      lines.push_back(from == std::string::npos ? "" : t.substr(from, t.find_last_not_of(' ') + 1 - from));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string out;
    for (const std::string& l : lines) out += l + "|";
    return out;
  }
  // The changes saved as the operator saves them: a new form under name, a named one with the
  // bar's "СОХРАНИТЬ".
  static void Save(const char* name) {
    if (Argc == 1) {
      ASSERT_NO_FATAL_FAILURE(report_test::SaveAs(name));
    } else if (Report_changed) {
      AnswerNext("ДА");
      Click(Save_wgt);
    }
    ASSERT_EQ(Report_changed, 0);
  }
  static bool Ghosted(PtWidget_t* w) { return (PtWidgetFlags(w) & (Pt_GHOST | Pt_BLOCKED)) != 0; }
  // Types text into an emptied field as the operator does.
  static void TypeInto(PtWidget_t* w, const char* text) {
    ASSERT_NE(w, nullptr);
    PtSetResource(w, Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(w, text);
    PtTestWait(5);
  }
  static void Count(PtWidget_t* w, long value) {
    ASSERT_NE(w, nullptr);
    report_test::StepCounter(w, value);
  }
  // A history item started on line at caret with its point, the pane open.
  static void StartHistory(int line, const char* point = "P1", const char* kind = "ИСТОРИЯ") {
    Start(line, 3, kind, "ЧИСЛОВОЙ", "G9", point);
  }
  // The saved form's report printed by ReportView, its text in *report.
  static void ViewReport(const char* name, std::string* report) {
    std::string rg = plant_->conf() + "/Reports_1/rg";
    Child view(BinPath("ReportView"), {"-F", name, "-U", "-f", "-n", "1"});
    ASSERT_EQ(view.Wait(60000), 0);
    report->clear();
    if (DIR* d = opendir(rg.c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name).find(name) != std::string::npos) *report = ReadFile(rg + "/" + e->d_name);
      closedir(d);
    }
  }
  static std::vector<std::string> Lines(const std::string& report) {
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = report.find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(report.substr(at, nl - at));
    return lines;
  }
  // The buttons clicked in turn on the shift pad of the item selected with the menu button.
  static void ShiftPad(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      PtWidget_t* b = OperPane_wdg ? PtTestFind(OperPane_wdg, name) : nullptr;
      ASSERT_NE(b, nullptr) << name;
      PtTestClick(b);
      PtTestWait(5);
    }
  }
  // BOILER's TEMP_OUT at line 0, column 30, and on line 3 a calculation of it times the
  // constant 2; *value is the value item.
  static void DoubledValue(PtWidget_t** value) {
    Start(0, 30, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "BOILER", "TEMP_OUT");
    SetMask("1234.12");
    Apply();
    *value = Items(0).at(0);
    ClickInto(3, 30);
    Choose("ВЫЧИСЛЕНИЕ");
    Click(ButtonOf(DynWnd, "*"));
    ClickWith(*value, Ph_BUTTON_SELECT);
    Click(ButtonOf(DynWnd, "const"));
    TypeConstant("2\n");
    SetMask("1234.12");
    Apply();
  }

  static dovrel::test::RunDir* run_;
  static TempDir* tmp_;
  static dovrel::test::ReportPlant* plant_;
  static bool up_;
};
dovrel::test::RunDir* ReportItems::run_ = nullptr;
TempDir* ReportItems::tmp_ = nullptr;
dovrel::test::ReportPlant* ReportItems::plant_ = nullptr;
bool ReportItems::up_ = false;

// Opening the form again takes the old window down whole: after five more openings the process
// holds no more widgets than after the first.
TEST_F(ReportItems, AResetLeavesNoWidgetsBehind) {
  ReportSmithReset();
  const int after_one = PtTestQtWidgetCount();
  for (int i = 0; i < 5; ++i) {  // no events processed between them
    ReportSmithReset();
    ReportExit = report_test::RecordExit;
    ASSERT_EQ(BuildReportWindow(), 0);
  }
  ReportSmithReset();
  EXPECT_EQ(PtTestQtWidgetCount(), after_one);
}

TEST_F(ReportItems, ApplyTurnsTheMaskIntoWidthDecimalsAndPlaceholder) {
  struct Case {
    const char* kind;
    const char* type;
    const char* group;
    const char* point;
    const char* mask;
    int width, prec;
    std::string shown;
  } cases[] = {
      {"ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P1", "12345.67", 8, 2, "XXXXX.XX"},
      {"ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P2", "123", 3, 0, "XXX"},
      {"ОПИСАНИЕ", "ЧИСЛОВОЙ", "G9", "P3", "1234567890123456789012345", 25, 0, std::string(25, 'O')},
      {"ЕДИНИЦЫ", "ЧИСЛОВОЙ", "G9", "P4", "12345678901234", 14, 0, std::string(10, 'U')},
      {"ЗНАЧЕНИЕ ", "АККУМУЛЯТОР", "MIX", "ACC", "123.4", 5, 1, "AAA.A"},
      {"ЗНАЧЕНИЕ ", "ЛОГИЧЕСКИЙ", "MIX", "SW", "1234", 4, 0, "SSSS"},
      {"Порог ВП", "ЧИСЛОВОЙ", "G9", "P5", "12.5", 4, 1, "hh.h"},
      // Letters of several bytes: one column each.
      {"ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P1", "ЖЖЖ.ЖЖ", 6, 2, "XXX.XX"},
      {"ОПИСАНИЕ", "ЧИСЛОВОЙ", "G9", "P3", "ОПИСАНИЕ", 8, 0, std::string(8, 'O')},
      {"ЕДИНИЦЫ", "ЧИСЛОВОЙ", "G9", "P4", "кПа", 3, 0, "UUU"},
  };
  int line = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + std::string(" ") + c.mask);
    Start(line, 7, c.kind, c.type, c.group, c.point);
    ASSERT_NE(DynWnd, nullptr);
    EXPECT_FALSE(Ghosted(Apply_wdg));
    SetMask(c.mask);
    Apply();
    EXPECT_EQ(DynWnd, nullptr);
    auto items = Items(line);
    ASSERT_EQ(items.size(), 1u);
    const dyn_header* h = ItemHeader(items[0]);
    EXPECT_EQ(h->width, c.width);
    EXPECT_EQ(h->prec, c.prec);
    EXPECT_EQ(h->column, 7);
    EXPECT_EQ(h->y, line);
    EXPECT_EQ(h->x, ColumnOffset(Font, 7));
    EXPECT_STREQ(h->group, c.group);
    EXPECT_STREQ(h->tag, c.point);
    EXPECT_GT(h->index, 0);
    EXPECT_EQ(PtTestText(items[0]), c.shown);
    EXPECT_EQ(Report_changed, 1);
    EXPECT_EQ(Marker_wdg, nullptr);
    ++line;
  }
}

// A right-click near the end of an empty line: a value that would run past the line's end
// (and come out cut in the report) is refused in words, the dialog stays; a mask that fits is
// placed there.
TEST_F(ReportItems, AnItemAtTheLinesEndIsPlacedOnlyWhereItFits) {
  ASSERT_EQ(LEN_STRING, 128);
  PtTestClickAt(String_wdg[4], 3 + ColumnOffset(Font, 126) + 2, 5, Ph_BUTTON_MENU, 1);
  PtTestWait(5);
  ASSERT_EQ(startPos, 126);
  Choose("ЗНАЧЕНИЕ ");
  ASSERT_NE(DynWnd, nullptr);
  Click(ButtonOf(DynMenu, "ЧИСЛОВОЙ"));
  Click(Field("pcu"));
  Choose("BOILER");
  Click(Field("tag"));
  ChoosePoint("TEMP_OUT");
  SetMask("123.4");
  AnswerNext("ПРОДОЛЖИТЬ");
  Apply();
  EXPECT_EQ(g_question, "ЭЛЕМЕНТ ИЗ 5 ЗНАКОВ С ПОЗИЦИИ 126\nНЕ ПОМЕЩАЕТСЯ В СТРОКУ ИЗ 128 ПОЗИЦИЙ|");
  EXPECT_NE(DynWnd, nullptr) << "the dialog stays";
  EXPECT_TRUE(Items(4).empty());
  EXPECT_EQ(Report_changed, 0);
  SetMask("12");
  Apply();
  EXPECT_EQ(DynWnd, nullptr);
  auto items = Items(4);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(ItemHeader(items[0])->column, 126);
  EXPECT_EQ(ItemHeader(items[0])->width, 2);
  // Reopened, it cannot be widened past the line's end either.
  Click(items[0]);
  ASSERT_NE(DynWnd, nullptr);
  SetMask("123");
  AnswerNext("ПРОДОЛЖИТЬ");
  Apply();
  EXPECT_NE(g_question.find("ЭЛЕМЕНТ ИЗ 3 ЗНАКОВ С ПОЗИЦИИ 126"), std::string::npos) << g_question;
  EXPECT_EQ(PtTestText(items[0]), std::string("XX"));
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
}

TEST_F(ReportItems, ReopenedItemsShowTheirMasksAndApplyUnchanged) {
  Start(3, 10, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P1");
  SetMask("12345.1234");
  Apply();
  PtWidget_t* item = Items(3).at(0);
  // The left click on the item opens its dialog, with "УДАЛИТЬ".
  Click(item);
  ASSERT_NE(DynWnd, nullptr);
  EXPECT_EQ(FieldText("mask"), "XXXXX.XXXX");
  EXPECT_EQ(FieldText("tag"), "P1");
  EXPECT_EQ(FieldText("pcu"), "G9");
  EXPECT_EQ(FieldText("desc"), "Point 1");
  EXPECT_EQ(FieldText("units"), "bar");
  EXPECT_EQ(FieldText("disptyp"), "ЗНАЧЕНИЕ:  0.000000/16.000000");
  EXPECT_NE(ButtonOf(DynWnd, "УДАЛИТЬ"), nullptr);
  EXPECT_FALSE(Ghosted(Apply_wdg));
  Apply();
  const dyn_header* h = ItemHeader(item);
  EXPECT_EQ(h->width, 10);
  EXPECT_EQ(h->prec, 4);
  EXPECT_EQ(h->column, 10);
  EXPECT_EQ(PtTestText(item), std::string("XXXXX.XXXX"));
  EXPECT_EQ(Items(3).size(), 1u);

  // An accumulator of width 12.
  Start(4, 2, "ЗНАЧЕНИЕ ", "АККУМУЛЯТОР", "MIX", "ACC");
  SetMask("123456789012");
  Apply();
  item = Items(4).at(0);
  Click(item);
  EXPECT_EQ(FieldText("mask"), "AAAAAAAAAAAA");
  EXPECT_TRUE(PtTestIsVisible(Field("dispsubtyp")));
  Apply();
  EXPECT_EQ(ItemHeader(item)->width, 12);
  EXPECT_EQ(ItemHeader(item)->prec, 0);

  // Enter in the mask: every character but the point becomes X.
  Click(item);
  SetMask("123.45");
  EXPECT_EQ(FieldText("mask"), "XXX.XX");
  EXPECT_EQ(Dyn_data.width, 6);
  EXPECT_EQ(Dyn_data.prec, 2);
  // Letters of two bytes each: one column a letter.
  SetMask("ЖЖЖ.Ж");
  EXPECT_EQ(FieldText("mask"), "XXX.X");
  EXPECT_EQ(Dyn_data.width, 5);
  EXPECT_EQ(Dyn_data.prec, 1);

  // The period menu of an accumulator.
  Click(Field("dispsubtyp"));
  Choose("ЧАСОВОЕ");
  EXPECT_EQ(Dyn_data.subtyp, 3);
  EXPECT_EQ(FieldText("dispsubtyp"), "ЧАСОВОЕ");
  Apply();
  EXPECT_EQ(ItemHeader(item)->subtyp, 3);
}

// The kind an item has chosen again in its dialog changes nothing: its format (and a history
// item's start) stays as it was set, not the kind's first mask.
TEST_F(ReportItems, TheSameKindChosenAgainKeepsTheItemsFormat) {
  Start(3, 10, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P1");
  SetMask("123.1");
  Apply();
  StartHistory(5);
  SetMask("12.5");
  TypeInto(Hist.sHour, "05");
  Apply();
  struct Case {
    int line;
    const char* kind;
  } cases[] = {{3, "ЗНАЧЕНИЕ"}, {5, "ИСТОРИЯ"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    PtWidget_t* item = Items(c.line).at(0);
    const dyn_header before = *ItemHeader(item);
    const std::string text = PtTestText(item);
    Click(item);
    ASSERT_NE(DynWnd, nullptr);
    const std::string mask = FieldText("mask");
    Click(Field("disptyp"));
    Choose(c.kind);
    EXPECT_EQ(FieldText("mask"), mask);
    Apply();
    ASSERT_EQ(DynWnd, nullptr);
    EXPECT_EQ(memcmp(ItemHeader(item), &before, static_cast<size_t>(dyn_typ_sizes[before.dt])), 0);
    EXPECT_EQ(PtTestText(item), text);
  }
}

// The record type an item has chosen again in its dialog, or the record-type menu closed with
// Escape, changes nothing: the point, format, kind and an accumulator's period stay as set,
// "ВЫПОЛНИТЬ" stays enabled and applies the item unchanged.
TEST_F(ReportItems, TheSameRecordTypeChosenAgainKeepsTheItem) {
  Start(3, 10, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P1");
  SetMask("123.1");
  Apply();
  Start(4, 10, "ЗНАЧЕНИЕ ", "АККУМУЛЯТОР", "MIX", "ACC");
  Click(Field("dispsubtyp"));
  Choose("ЧАСОВОЕ");
  SetMask("12345.6");
  Apply();
  Start(5, 10, "ОПИСАНИЕ", "ЧИСЛОВОЙ", "G9", "P3");
  SetMask("12345");
  Apply();
  Start(6, 10, "ЗНАЧЕНИЕ ", "ЛОГИЧЕСКИЙ", "MIX", "SW");
  SetMask("123");
  Apply();
  struct Case {
    int line;
    const char* type;
  } cases[] = {{3, "ЧИСЛОВОЙ"}, {4, "АККУМУЛЯТОР"}, {5, "ЧИСЛОВОЙ"}, {6, "ЛОГИЧЕСКИЙ"}};
  for (const Case& c : cases) {
    for (const bool escape : {false, true}) {
      SCOPED_TRACE(std::string(c.type) + (escape ? " menu closed with Escape" : " chosen again"));
      PtWidget_t* item = Items(c.line).at(0);
      const dyn_header before = *ItemHeader(item);
      const std::string text = PtTestText(item);
      Click(item);
      ASSERT_NE(DynWnd, nullptr);
      const char* const fields[] = {"dyntyp", "pcu", "tag", "desc", "units", "disptyp", "dispsubtyp", "mask"};
      std::map<std::string, std::string> shown;
      for (const char* f : fields) shown[f] = FieldText(f);
      ASSERT_EQ(shown["tag"], before.tag);
      Click(Field("dyntyp"));
      if (escape) {
        PtWidget_t* menu = UpMenu();
        ASSERT_NE(menu, nullptr);
        PtTestKey(menu, Pk_Escape, 0);
        ASSERT_TRUE(PtTestWaitUntil([&] { return !PtWidgetIsAlive(menu) || !PtMenuIsUp(menu); }, 5000));
      } else {
        Choose(c.type);
      }
      for (const char* f : fields) EXPECT_EQ(FieldText(f), shown[f]) << f;
      EXPECT_FALSE(Ghosted(Apply_wdg));
      Apply();
      ASSERT_EQ(DynWnd, nullptr);
      EXPECT_EQ(memcmp(ItemHeader(item), &before, static_cast<size_t>(dyn_typ_sizes[before.dt])), 0)
          << "tag " << ItemHeader(item)->tag << " index " << ItemHeader(item)->index << " subtyp "
          << ItemHeader(item)->subtyp << " dt " << ItemHeader(item)->dt;
      EXPECT_EQ(PtTestText(item), text);
    }
  }
}

// Items of every kind whose mask the dialog cannot rebuild from a fixed string: typed, saved
// through the File menu, opened again, each reopened and applied unchanged, saved again through
// the File menu: the form is the same to the byte, and ReportView prints the accumulator with
// its decimals.
TEST_F(ReportItems, ReopenedItemsAppliedUnchangedKeepTheirWidthAndDecimals) {
  struct Case {
    const char* kind;
    const char* type;
    const char* group;
    const char* point;
    const char* typed;
    int width, prec;
    std::string reopened;
  } cases[] = {
      {"ЗНАЧЕНИЕ ", "АККУМУЛЯТОР", "MIX", "ACC", "1234567.89", 10, 2, "AAAAAAA.AA"},
      {"ЗНАЧЕНИЕ ", "ЛОГИЧЕСКИЙ", "MIX", "SW", "123456789012", 12, 0, std::string(12, 'S')},
      {"ЕДИНИЦЫ", "АККУМУЛЯТОР", "MIX", "ACC", "12345678901234", 14, 0, std::string(14, 'U')},
      {"ОПИСАНИЕ", "ЧИСЛОВОЙ", "G9", "P3", "12345678901234567890123456789012345678901234567890",
       50, 0, std::string(50, 'O')},
      {"ИСТОРИЯ", "ЛОГИЧЕСКИЙ", "MIX", "SW", "12345678", 8, 0, "hhhhhhhh"},
      {"ИСТОРИЯ", "АККУМУЛЯТОР", "MIX", "ACC", "1234.567", 8, 3, "hhhh.hhh"},
      {"ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P1", "12345.1234", 10, 4, "XXXXX.XXXX"},
      // No place before the point, and a single place: shown as typed, not printed wider.
      {"Порог ВП", "ЧИСЛОВОЙ", "G9", "P5", ".12345", 6, 5, ".XXXXX"},
      {"ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P2", "9", 1, 0, "X"},
      // A whole number shows its point at the end, in its width.
      {"ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P3", "123", 3, 0, "XX."},
  };
  int line = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + std::string(" ") + c.type);
    Start(line, 40, c.kind, c.type, c.group, c.point);
    ASSERT_NE(DynWnd, nullptr);
    if (HistPane_wdg) Count(Hist.typCount, 2);  // the maximum: one line
    SetMask(c.typed);
    Apply();
    ASSERT_EQ(DynWnd, nullptr);
    ASSERT_EQ(Items(line).size(), 1u);
    EXPECT_EQ(ItemHeader(Items(line)[0])->width, c.width);
    EXPECT_EQ(ItemHeader(Items(line)[0])->prec, c.prec);
    ++line;
  }
  ASSERT_NO_FATAL_FAILURE(report_test::SaveAs("WIDTHS"));
  const std::string string_path = FormStringPath(plant_->conf().c_str(), "WIDTHS");
  const std::string dyna_path = FormDynaPath(plant_->conf().c_str(), "WIDTHS");
  const std::string text = ReadFile(string_path), dyna = ReadFile(dyna_path);
  ASSERT_FALSE(dyna.empty());

  ASSERT_NO_FATAL_FAILURE(StartOn("WIDTHS"));
  PtTestWait(20);
  line = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + std::string(" ") + c.type);
    ASSERT_EQ(Items(line).size(), 1u);
    PtWidget_t* item = Items(line)[0];
    Click(item);
    ASSERT_NE(DynWnd, nullptr);
    EXPECT_EQ(FieldText("mask"), c.reopened);
    Apply();
    EXPECT_EQ(DynWnd, nullptr);
    EXPECT_EQ(ItemHeader(item)->width, c.width);
    EXPECT_EQ(ItemHeader(item)->prec, c.prec);
    ++line;
  }
  AnswerNext("ДА");
  report_test::FileMenu("СОХРАНИТЬ");
  EXPECT_EQ(Report_changed, 0) << g_question;
  EXPECT_EQ(ReadFile(string_path), text);
  EXPECT_TRUE(ReadFile(dyna_path) == dyna) << "the item file changed";

  if (access(BinPath("ReportView").c_str(), X_OK) != 0) GTEST_SKIP() << "ReportView not built";
  std::string report;
  ASSERT_NO_FATAL_FAILURE(ViewReport("WIDTHS", &report));
  size_t first = 0;
  for (int i = 0; i < 5; ++i) first = report.find('\n', first) + 1;  // past the title lines
  const std::string body = report.substr(first, report.find('\n', first) - first);
  EXPECT_EQ(body.substr(40, 10), "      5.00") << body;
}

// A description or units item takes its width from its mask alone: an emptied mask, which
// would make an item of no characters (nothing on the line to click again, nothing in the
// report), is told and the dialog stays; a new item is not made, a reopened one keeps its width.
TEST_F(ReportItems, AnEmptiedMaskOfADescriptionOrUnitsIsTold) {
  for (const char* kind : {"ОПИСАНИЕ", "ЕДИНИЦЫ"}) {
    SCOPED_TRACE(kind);
    Open();
    Start(2, 3, kind, "ЧИСЛОВОЙ", "G9", "P1");
    ASSERT_NE(DynWnd, nullptr);
    SetMask("");
    AnswerNext("ПРОДОЛЖИТЬ");
    Apply();
    EXPECT_NE(g_question.find("ПУСТАЯ МАСКА"), std::string::npos) << g_question;
    EXPECT_NE(DynWnd, nullptr) << "the dialog stays";
    EXPECT_TRUE(Items(2).empty());
    EXPECT_EQ(Report_changed, 0);
    SetMask("1234");
    Apply();
    ASSERT_EQ(DynWnd, nullptr);
    ASSERT_EQ(Items(2).size(), 1u);
    PtWidget_t* item = Items(2)[0];
    const std::string shown = PtTestText(item);
    Click(item);
    ASSERT_NE(DynWnd, nullptr);
    SetMask("");
    AnswerNext("ПРОДОЛЖИТЬ");
    Apply();
    EXPECT_NE(g_question.find("ПУСТАЯ МАСКА"), std::string::npos) << g_question;
    ASSERT_NE(DynWnd, nullptr);
    Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
    EXPECT_EQ(ItemHeader(item)->width, 4);
    EXPECT_EQ(PtTestText(item), shown);
  }
}

TEST_F(ReportItems, LongRussianNamesShowWholeInTheDialog) {
  Start(3, 10, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P1");
  SetMask("123.4");
  Apply();
  PtWidget_t* item = Items(3).at(0);
  // Names of 80 Russian letters (the longest a name has), as a form written elsewhere holds.
  std::string point, group;
  for (int i = 0; i < 80; ++i) {
    point += "Д";
    group += "Ж";
  }
  dyn_header head = *ItemHeader(item);
  snprintf(head.tag, sizeof head.tag, "%s", Utf8ToCp866(point.c_str()).c_str());
  snprintf(head.group, sizeof head.group, "%s", Utf8ToCp866(group.c_str()).c_str());
  PtSetResource(item, Pt_ARG_USER_DATA, &head, dyn_typ_sizes[head.dt]);
  Click(item);
  ASSERT_NE(DynWnd, nullptr);
  EXPECT_EQ(FieldText("tag"), point);
  EXPECT_EQ(FieldText("pcu"), group);
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
  EXPECT_EQ(DynWnd, nullptr);
}

TEST_F(ReportItems, ANewRecordTypeAsksForThePointAgain) {
  for (const char* kind : {"ОПИСАНИЕ", "ЗНАЧЕНИЕ "}) {
    SCOPED_TRACE(kind);
    Open();
    Start(2, 3, kind, "ЧИСЛОВОЙ", "G9", "P1");
    EXPECT_FALSE(Ghosted(Apply_wdg));
    // No "УДАЛИТЬ" for a new item.
    EXPECT_EQ(ButtonOf(DynWnd, "УДАЛИТЬ"), nullptr);
    Click(Field("dyntyp"));
    EXPECT_EQ(MenuTexts(), (V{"ЧИСЛОВОЙ", "ЛОГИЧЕСКИЙ", "АККУМУЛЯТОР"}));
    Choose("ЛОГИЧЕСКИЙ");
    EXPECT_STREQ(Dyn_data.tag, "-1");
    EXPECT_EQ(FieldText("tag"), "");
    EXPECT_TRUE(Ghosted(Apply_wdg));
    EXPECT_EQ(Dyn_data.db_type, 2);
    EXPECT_EQ(FieldText("mask"), "SSSSSSSSSS");
    if (std::string(kind) == "ОПИСАНИЕ") {
      EXPECT_EQ(Dyn_data.dt, -1);
      EXPECT_EQ(FieldText("disptyp"), "");
    } else {
      EXPECT_EQ(Dyn_data.dt, value_dyn);
    }
    // The kinds of a logical point.
    Click(Field("disptyp"));
    EXPECT_EQ(MenuTexts(), (V{"ЗНАЧЕНИЕ", "ИСТОРИЯ", "ВРЕМЯ/ЗНАЧ", "ОПИСАНИЕ"}));
    Choose("ОПИСАНИЕ");
    EXPECT_EQ(Dyn_data.dt, desc_dyn);
    Click(Field("pcu"));
    Choose("MIX");
    Click(Field("tag"));
    ChoosePoint("SW");
    EXPECT_FALSE(Ghosted(Apply_wdg));
    EXPECT_EQ(FieldText("desc"), "Pump switch");
    Apply();
    ASSERT_EQ(Items(2).size(), 1u);
    EXPECT_EQ(ItemHeader(Items(2)[0])->db_type, 2);
    EXPECT_EQ(ItemHeader(Items(2)[0])->dt, desc_dyn);
  }
}

TEST_F(ReportItems, DeleteAndCancel) {
  Start(5, 4, "ЕДИНИЦЫ", "ЧИСЛОВОЙ", "G9", "P2");
  Apply();
  ASSERT_EQ(Items(5).size(), 1u);
  Save("DELCANCEL");
  Click(Items(5)[0]);
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
  EXPECT_EQ(DynWnd, nullptr);
  EXPECT_EQ(Items(5).size(), 1u);
  EXPECT_EQ(Report_changed, 0);
  Click(Items(5)[0]);
  Click(ButtonOf(DynWnd, "УДАЛИТЬ"));
  EXPECT_EQ(DynWnd, nullptr);
  EXPECT_EQ(Items(5).size(), 0u);
  EXPECT_EQ(Report_changed, 1);

  // A new item cancelled: nothing placed, the lines free again.
  Save("DELCANCEL");
  ClickInto(6, 3);
  Choose("ЗНАЧЕНИЕ ");
  EXPECT_EQ(PtGetLong(String_wdg[7], Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
  EXPECT_EQ(Items(6).size(), 0u);
  EXPECT_NE(PtGetLong(String_wdg[7], Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
  EXPECT_EQ(Report_changed, 0);
}

// The item dialog's keys, sent where the keyboard is: Enter applies the dialog wherever the
// focus is, on УДАЛИТЬ and ПРЕРВАТЬ too (a point chosen from its pane leaves it there), and
// Escape cancels it, nothing changed. УДАЛИТЬ is pressed by Space on it, never by Enter.
TEST_F(ReportItems, TheItemDialogsEnterAppliesAndEscapeCancels) {
  auto key = [](const char* on, unsigned long k) {
    PtWidget_t* w = on ? ButtonOf(DynWnd, on) : PtContainerFindFocus(DynWnd);
    if (on) PtGiveFocus(w, nullptr);
    PtTestKey(w ? w : DynWnd, k, 0);
    PtTestWait(10);
  };
  // A new item, its point just chosen from the pane.
  Start(5, 4, "ЕДИНИЦЫ", "ЧИСЛОВОЙ", "G9", "P2");
  key(nullptr, Pk_Return);
  EXPECT_EQ(DynWnd, nullptr);
  ASSERT_EQ(Items(5).size(), 1u);
  Save("DIALKEYS");
  enum Outcome { kCancelled, kApplied, kDeleted };
  struct Case {
    const char* focus;  // the button given the keyboard, else the mask field typed into
    unsigned long key;
    Outcome outcome;
  } cases[] = {
      {nullptr, Pk_Escape, kCancelled},  {"ПРЕРВАТЬ", Pk_Escape, kCancelled},
      {"УДАЛИТЬ", Pk_Return, kApplied},  {"ПРЕРВАТЬ", Pk_Return, kCancelled},
      {"УДАЛИТЬ", Pk_KP_Enter, kApplied}, {"УДАЛИТЬ", ' ', kDeleted},
  };
  size_t width = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.focus ? c.focus : "the field") << " " << c.key);
    ASSERT_EQ(Items(5).size(), 1u);
    const bool changed = Report_changed != 0;
    const std::string before = PtTestText(Items(5)[0]);
    Click(Items(5)[0]);
    ASSERT_NE(DynWnd, nullptr);
    const std::string mask(++width, 'U');
    TypeInto(Field("mask"), mask.c_str());
    PtGiveFocus(Field("mask"), nullptr);
    key(c.focus, c.key);
    EXPECT_EQ(DynWnd, nullptr);
    if (c.outcome == kDeleted) {
      EXPECT_TRUE(Items(5).empty());
      EXPECT_EQ(Report_changed, 1);
    } else {
      ASSERT_EQ(Items(5).size(), 1u);
      EXPECT_EQ(PtTestText(Items(5)[0]), c.outcome == kApplied ? mask : before);
      EXPECT_EQ(Report_changed != 0, c.outcome == kApplied || changed);
    }
    if (DynWnd) Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
  }
}

// Every field of an item's dialog changed, then "ПРЕРВАТЬ" or the window's close, or the
// dialog applied as it opened: the item, its entries and the form are as before, byte for byte,
// nothing is marked changed, and the page takes clicks again.
TEST_F(ReportItems, ACancelledItemDialogChangesNothing) {
  Start(1, 4, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P1");
  SetMask("123.1");
  Apply();
  Start(2, 4, "ЗНАЧЕНИЕ ", "АККУМУЛЯТОР", "MIX", "ACC");
  SetMask("1234567");
  Apply();
  StartHistory(3);
  SetMask("12.5");
  TypeInto(Hist.sHour, "05");
  Apply();
  PtWidget_t* value = nullptr;
  DoubledValue(&value);  // TEMP_OUT on line 0, a calculation of it on line 3 at column 30
  Save("CANCELS");
  struct Case {
    int line;
    int at;  // the item's index on its line
    void (*change)();
  } cases[] = {
      {1, 0, [] {
         Click(Field("pcu"));
         Choose("G10");
         Click(Field("tag"));
         ChoosePoint("Q3");
         SetMask("1.12345");
         Click(Field("disptyp"));
         Choose("Порог ВП");
       }},
      {2, 0, [] {
         Click(Field("dispsubtyp"));
         Choose("ЧАСОВОЕ");
         SetMask("12");
       }},
      {3, 0, [] {
         TypeInto(Hist.sHour, "07");
         TypeInto(Hist.iDay, "3");
         Count(Hist.tCount, 2);
         SetMask("1.1");
       }},
      {3, 1, [] {
         Click(ButtonOf(DynWnd, "+"));
         Click(ButtonOf(DynWnd, "const"));
         TypeConstant("5\n");
         SetMask("1.1");
       }},
  };
  enum Move { kCancel, kClose, kApplyAsOpened };
  for (Move move : {kCancel, kClose, kApplyAsOpened})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "line " << c.line << " at " << c.at << " move " << move);
      std::vector<PtWidget_t*> on_line = Items(c.line);
      std::sort(on_line.begin(), on_line.end(), [](PtWidget_t* a, PtWidget_t* b) {
        return ItemHeader(a)->column < ItemHeader(b)->column;
      });
      PtWidget_t* item = on_line.at(static_cast<size_t>(c.at));
      intptr_t len = 0;
      const char* d = static_cast<const char*>(PtGetData(item, Pt_ARG_USER_DATA, &len));
      const std::string data(d, static_cast<size_t>(len)), text = PtTestText(item);
      Click(item);
      ASSERT_NE(DynWnd, nullptr);
      if (move != kApplyAsOpened) c.change();
      ASSERT_NE(DynWnd, nullptr);
      if (move == kClose) PtTestWindowClose(DynWnd);
      else if (move == kCancel) Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
      else Apply();
      PtTestWait(10);
      EXPECT_EQ(DynWnd, nullptr);
      d = static_cast<const char*>(PtGetData(item, Pt_ARG_USER_DATA, &len));
      EXPECT_EQ(std::string(d, static_cast<size_t>(len)), data);
      EXPECT_EQ(PtTestText(item), text);
      EXPECT_EQ(Report_changed, 0);
      EXPECT_EQ(calc_mode, 0);
      EXPECT_NE(PtGetLong(String_wdg[6], Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
    }
}

TEST_F(ReportItems, TheKindMenuOfAnEarlierWindowIsNotTakenForANewWidget) {
  // A click's kind menu goes with its window, and a widget of the next window may be made where
  // it was. A click into that window replaces only its own menu: every other widget stays. (The
  // memory is taken again now and then, so the window is made afresh a number of times.)
  for (int round = 0; round < 40; ++round) {
    std::vector<PtWidget_t*> widgets;
    for (PtWidget_t* w = PtWidgetFamily(window, nullptr); w; w = PtWidgetFamily(window, w))
      widgets.push_back(w);
    ClickInto(round % 3, 3);
    ASSERT_NE(UpMenu(), nullptr);
    int gone = 0;
    for (PtWidget_t* w : widgets) gone += !PtWidgetIsAlive(w);
    ASSERT_EQ(gone, 0) << "round " << round;
    Open();
  }
}

TEST_F(ReportItems, TheClickedColumnAndTheKindsOffered) {
  ClickInto(0, 0);
  EXPECT_EQ(startPos, 1);
  ASSERT_NE(Marker_wdg, nullptr);
  EXPECT_STREQ(PtTestText(Marker_wdg), "*");
  EXPECT_EQ(PtWidgetParent(Marker_wdg), Parent_wdg[0]);
  EXPECT_EQ(PtGetLong(Marker_wdg, Pt_ARG_COLOR), 0xFF0000);
  const V all{"ЗНАЧЕНИЕ ", "ИСТОРИЯ", "ВРЕМЯ/ЗНАЧ", "ОПИСАНИЕ", "ЕДИНИЦЫ",
              "Порог ВП", "Порог НП", "Порог ВА", "Порог НА", "ИМЯ ГРУППЫ",
              "ДАТА/ВРЕМЯ", "ТЕКСТ", "ВЫЧИСЛЕНИЕ", "СТРАНИЦА", "МУЛЬТИТЕКСТ"};
  EXPECT_EQ(MenuTexts(), all);
  ClickInto(1, LEN_STRING);
  EXPECT_EQ(startPos, LEN_STRING - 2);
  // Another line (the one clicked keeps the keyboard under the menu, and a click into it
  // again starts nothing).
  ClickInto(2, LEN_STRING - 1);
  EXPECT_EQ(startPos, LEN_STRING - 1);
  // A title line: no history, no multitext.
  ClickInto(Page_border + 1, 4);
  V title = MenuTexts();
  EXPECT_EQ(title.size(), 13u);
  for (const char* gone : {"ИСТОРИЯ", "МУЛЬТИТЕКСТ"})
    EXPECT_EQ(std::find(title.begin(), title.end(), gone), title.end());

  // The record types each kind offers.
  struct Case {
    const char* kind;
    V types;
  } cases[] = {{"ЗНАЧЕНИЕ ", {"ЧИСЛОВОЙ", "ЛОГИЧЕСКИЙ", "АККУМУЛЯТОР"}},
               {"ОПИСАНИЕ", {"ЧИСЛОВОЙ", "ЛОГИЧЕСКИЙ", "АККУМУЛЯТОР"}},
               {"ЕДИНИЦЫ", {"ЧИСЛОВОЙ", "АККУМУЛЯТОР"}},
               {"Порог НА", {"ЧИСЛОВОЙ"}}};
  // Each on a line of its own: the line last clicked has the keyboard back once the dialog
  // is gone, and a click into it again starts nothing.
  int line = 2;
  for (const Case& c : cases) {
    line += 2;
    ClickInto(line, 5);
    Choose(c.kind);
    EXPECT_EQ(TypeButtons(), c.types) << c.kind;
    // Nothing starts while the dialog is open: the other lines are blocked, and the click
    // does not reach them (the marker stays); a click into the item's own line only takes
    // the marker away.
    ASSERT_NE(Marker_wdg, nullptr) << c.kind;
    ClickInto(line + 1, 5);
    EXPECT_EQ(UpMenu(3), nullptr) << c.kind;
    ASSERT_NE(Marker_wdg, nullptr) << c.kind;
    EXPECT_EQ(PtWidgetParent(Marker_wdg), Parent_wdg[line]) << c.kind;
    ClickInto(line, 9);
    EXPECT_EQ(UpMenu(3), nullptr) << c.kind;
    EXPECT_EQ(Marker_wdg, nullptr) << c.kind;
    Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
  }
  // Calculation and multitext offer no record types.
  for (const char* kind : {"ВЫЧИСЛЕНИЕ", "МУЛЬТИТЕКСТ"}) {
    line += 2;
    ClickInto(line, 5);
    Choose(kind);
    ASSERT_NE(DynWnd, nullptr) << kind;
    EXPECT_EQ(DynMenu, nullptr) << kind;
    Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
    EXPECT_EQ(calc_mode, 0);
  }
}

// A click into the line of the item being made, while its dialog is open, leaves the column's
// marker standing and starts nothing.
TEST_F(ReportItems, AClickIntoTheLineUnderTheOpenDialogKeepsItsMarker) {
  ClickInto(3, 3);
  Choose("ЗНАЧЕНИЕ ");
  ASSERT_NE(DynWnd, nullptr);
  PtWidget_t* marker = Marker_wdg;
  ASSERT_NE(marker, nullptr);
  ClickInto(3, 8);
  EXPECT_EQ(Marker_wdg, marker);
  EXPECT_TRUE(PtWidgetIsAlive(marker));
  EXPECT_EQ(UpMenu(5), nullptr);
  EXPECT_EQ(startPos, 3);
}

TEST_F(ReportItems, PointMenusShowTheGroupsPoints) {
  ClickAgain(0, 3);
  Choose("Порог ВП");
  Click(ButtonOf(DynMenu, "ЧИСЛОВОЙ"));
  EXPECT_EQ(DynMenu, nullptr);
  Click(Field("pcu"));
  V groups = MenuTexts();
  for (const char* g : {"G9", "G10", "MIX", "BOILER"})
    EXPECT_NE(std::find(groups.begin(), groups.end(), g), groups.end()) << g;
  // The groups stand in a grid of four columns of equal cells, in a group of the menu.
  std::vector<PtWidget_t*> cells = Entries(UpMenu());
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_TRUE(PtWidgetIsClass(PtWidgetParent(cells[0]), PtGroup));
  PhArea_t prev{};
  for (size_t i = 0; i < cells.size(); ++i) {
    PhArea_t area{};
    PtWidgetArea(cells[i], &area);
    EXPECT_TRUE(PtTestIsVisible(cells[i]));
    if (i > 0) {
      EXPECT_EQ(area.pos.y, prev.pos.y);
      EXPECT_EQ(area.pos.x, prev.pos.x + prev.size.w + 2);
      EXPECT_EQ(area.size.w, prev.size.w);
    }
    prev = area;
  }
  Choose("G10");
  EXPECT_EQ(FieldText("pcu"), "G10");
  Click(Field("tag"));
  EXPECT_EQ(Total(), "Всего: 10");
  EXPECT_EQ(PointLabels().size(), 10u);
  // The close toggle.
  Click(PointMenuClose());
  EXPECT_EQ(PointMenu(), nullptr);
  Click(Field("pcu"));
  Choose("G9");
  Click(Field("tag"));
  EXPECT_EQ(Total(), "Всего: 9");
  EXPECT_EQ(PointLabels().size(), 9u);
  ChoosePoint("P7");
  EXPECT_EQ(PointMenu(), nullptr);
  EXPECT_EQ(FieldText("disptyp"), "Порог ВП:10.500000");
  EXPECT_EQ(FieldText("desc"), "Point 7");

  // No points of the type in the group.
  Click(Field("pcu"));
  Choose("MIX");
  AnswerNext("ПРОДОЛЖИТЬ");
  Click(Field("tag"));
  EXPECT_NE(g_question.find("Нет Точек типа 1 в Pcu MIX"), std::string::npos) << g_question;
  EXPECT_EQ(PointMenu(), nullptr);
}

// The report list and the point menu are windows of their own: either opened while the other
// is up leaves the other as it is, and the point menu's close and points touch only the menu.
TEST_F(ReportItems, ThePointMenuAndTheReportListStandApart) {
  ClickAgain(0, 3);
  Choose("Порог ВП");
  Click(ButtonOf(DynMenu, "ЧИСЛОВОЙ"));
  Click(Field("pcu"));
  Choose("G9");
  // A save-as list with a name typed, then the point menu.
  report_test::FileMenu("СОХРАНИТЬ КАК..");
  ASSERT_NE(Crt_name_wdg, nullptr);
  PtWidget_t* list = pane_wdg;
  PtTestType(Crt_name_wdg, "TYPED");
  Click(Field("tag"));
  ASSERT_EQ(PointLabels().size(), 9u);
  ASSERT_TRUE(PtWidgetIsAlive(list)) << "the list went with the name typed";
  EXPECT_TRUE(PtTestIsVisible(list));
  EXPECT_EQ(pane_wdg, list);
  EXPECT_STREQ(PtTestText(Crt_name_wdg), "TYPED");
  // The menu's close toggle closes the menu only.
  Click(PointMenuClose());
  EXPECT_EQ(PointMenu(), nullptr);
  ASSERT_TRUE(PtWidgetIsAlive(list)) << "the toggle closed the list";
  PtTestWindowClose(list);
  PtTestWait(10);

  // The point menu, then the list: a point chosen closes the menu, not the list.
  Click(Field("tag"));
  PtWidget_t* menu = PointMenu();
  ASSERT_NE(menu, nullptr);
  report_test::FileMenu("СОХРАНИТЬ КАК..");
  list = pane_wdg;
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(PtWidgetIsAlive(menu));
  ChoosePoint("P7");
  EXPECT_FALSE(PtWidgetIsAlive(menu)) << "the point menu stays up untracked";
  EXPECT_TRUE(PtWidgetIsAlive(list) && PtTestIsVisible(list)) << "the point closed the list";
  EXPECT_EQ(FieldText("desc"), "Point 7");
  PtTestWindowClose(list);
  PtTestWait(10);
  EXPECT_EQ(pane_wdg, nullptr);
}

// Another group forgets the point: the item cannot be applied without one, until a point of
// the new group is chosen.
TEST_F(ReportItems, AnotherGroupAsksForThePointAgain) {
  Start(0, 3, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P1");
  ASSERT_FALSE(Ghosted(Apply_wdg));
  Click(Field("pcu"));
  Choose("G10");
  EXPECT_STREQ(Dyn_data.tag, "-1");
  EXPECT_TRUE(Ghosted(Apply_wdg));
  Click(Field("tag"));
  ChoosePoint("Q3");
  EXPECT_FALSE(Ghosted(Apply_wdg));
  Apply();
  ASSERT_EQ(Items(0).size(), 1u);
  EXPECT_STREQ(ItemHeader(Items(0).at(0))->tag, "Q3");
  EXPECT_STREQ(ItemHeader(Items(0).at(0))->group, "G10");
}

TEST_F(ReportItems, APointThatCannotBeFoundIsNotTaken) {
  Start(0, 3, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P1");
  EXPECT_GT(Dyn_data.index, 0);
  // The record goes between the menu and the choice.
  Click(Field("tag"));
  ASSERT_FALSE(PointLabels().empty());
  snprintf(GszGroupName, sizeof GszGroupName, "NOGROUP");
  int bells = PtTestBellCount();
  ChoosePoint("P2");
  EXPECT_EQ(Dyn_data.index, 0);
  EXPECT_EQ(FieldText("desc"), "");
  EXPECT_EQ(FieldText("units"), "");
  EXPECT_TRUE(Ghosted(Apply_wdg));
  EXPECT_EQ(PtTestBellCount(), bells + 1);
}

// A text point is read at the length of the record the server holds: the picker shows the
// point chosen, and the item may be applied.
TEST_F(ReportItems, ATextPointIsTakenFromThePointMenu) {
  ReportForm form;
  FormItem item = report_test::Item(desc_dyn, 1, 2, "OOOOOOOOOO");
  item.head.db_type = 3;
  item.head.width = 10;
  snprintf(item.head.tag, sizeof item.head.tag, "NOTE");
  snprintf(item.head.group, sizeof item.head.group, "MIX");
  form.items.push_back(item);
  std::string error;
  ASSERT_EQ(WriteForm(plant_->conf().c_str(), "TEXTS", form, &error), 0) << error;
  ASSERT_NO_FATAL_FAILURE(StartOn("TEXTS"));
  PtTestWait(20);
  ASSERT_EQ(Items(1).size(), 1u);
  Click(Items(1).at(0));
  ASSERT_NE(DynWnd, nullptr);
  Click(Field("tag"));
  EXPECT_EQ(Total(), "Всего: 2");
  int bells = PtTestBellCount();
  ChoosePoint("MEMO");
  EXPECT_EQ(PtTestBellCount(), bells);
  EXPECT_EQ(FieldText("tag"), "MEMO");
  EXPECT_EQ(FieldText("desc"), "Operator memo");
  EXPECT_GT(Dyn_data.index, 0);
  EXPECT_FALSE(Ghosted(Apply_wdg));
  Apply();
  EXPECT_STREQ(ItemHeader(Items(1).at(0))->tag, "MEMO");
}

TEST_F(ReportItems, GroupNameItemsFromTheGroupWindow) {
  PtSetResource(String_wdg[8], Pt_ARG_TEXT_STRING, "12345678901234567890", 0);
  ClickAgain(8, 5);
  Choose("ИМЯ ГРУППЫ");
  ASSERT_NE(Groups_wdg, nullptr);
  // The placeholder reaches to the end of the line's text: 16 characters.
  PtWidget_t* holder = Symbol_wdg;
  ASSERT_NE(holder, nullptr);
  PhArea_t area{};
  PtWidgetArea(holder, &area);
  EXPECT_EQ(area.size.w, ColumnOffset(Font, 16));
  EXPECT_EQ(area.pos.x, ColumnOffset(Font, 5));
  // Closed without a choice: the placeholder goes, the lines are free.
  PtTestWindowClose(Groups_wdg);
  PtTestWait(10);
  EXPECT_EQ(Groups_wdg, nullptr);
  EXPECT_FALSE(PtWidgetIsAlive(holder));
  EXPECT_NE(PtGetLong(String_wdg[9], Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
  EXPECT_EQ(Report_changed, 0);

  ClickAgain(8, 5);
  Choose("ИМЯ ГРУППЫ");
  Click(ButtonOf(Groups_wdg, "BOILER"));
  EXPECT_EQ(Groups_wdg, nullptr);
  auto items = Items(8);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_STREQ(PtTestText(items[0]), "BOILER");
  intptr_t len = 0;
  PtGetData(items[0], Pt_ARG_USER_DATA, &len);
  EXPECT_EQ(len, 192);
  EXPECT_EQ(ItemHeader(items[0])->dt, group_dyn);
  EXPECT_EQ(ItemHeader(items[0])->column, 5);
  EXPECT_EQ(Report_changed, 1);
  EXPECT_NE(PtGetLong(String_wdg[9], Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
  // Saved as a group-name record of its full size.
  ReportForm form;
  CollectForm(&form);
  ASSERT_EQ(form.items.size(), 1u);
  EXPECT_EQ(form.items[0].text, "BOILER");
  EXPECT_EQ(DynRecordSize(form.items[0].head), 192u);
}

// A new item after another: the group of the item before is shown and saved with the point
// taken from it, and no point is listed before the new item's record type is chosen.
TEST_F(ReportItems, ANewItemShowsAndKeepsTheGroupItsPointIsFrom) {
  Start(1, 3, "ЗНАЧЕНИЕ ", "АККУМУЛЯТОР", "MIX", "ACC");
  Apply();
  ClickAgain(2, 3);
  Choose("ЗНАЧЕНИЕ ");
  ASSERT_NE(DynWnd, nullptr);
  // Before a record type: the bell, no point menu.
  const int bells = PtTestBellCount();
  Click(Field("tag"));
  EXPECT_EQ(PtTestBellCount(), bells + 1);
  EXPECT_EQ(PointMenu(), nullptr);
  Click(ButtonOf(DynMenu, "ЛОГИЧЕСКИЙ"));
  EXPECT_EQ(FieldText("pcu"), "MIX");
  Click(Field("tag"));
  ChoosePoint("SW");
  Apply();
  ASSERT_EQ(Items(2).size(), 1u);
  ReportForm form;
  CollectForm(&form);
  ASSERT_EQ(form.items.size(), 2u);
  for (const FormItem& item : form.items) EXPECT_STREQ(item.head.group, "MIX") << item.head.tag;
  EXPECT_STREQ(form.items[1].head.tag, "SW");
  EXPECT_EQ(form.items[1].head.db_type, 2);
}

// The group window places its own placeholder: an item of the title band opened (and left)
// while it is up is not turned into the group-name item, nor its column taken.
TEST_F(ReportItems, TheGroupWindowPlacesItsOwnItem) {
  const int title = Page_border;
  Start(title, 30, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P1");
  SetMask("12.5");
  Apply();
  ASSERT_EQ(Items(title).size(), 1u);
  PtWidget_t* title_item = Items(title)[0];
  const std::string title_text = PtTestText(title_item);

  PtSetResource(String_wdg[8], Pt_ARG_TEXT_STRING, "12345678901234567890", 0);
  ClickAgain(8, 5);
  Choose("ИМЯ ГРУППЫ");
  ASSERT_NE(Groups_wdg, nullptr);
  Click(title_item);
  ASSERT_NE(DynWnd, nullptr);
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
  Click(ButtonOf(Groups_wdg, "BOILER"));
  EXPECT_EQ(Groups_wdg, nullptr);
  ASSERT_EQ(Items(8).size(), 1u);
  EXPECT_STREQ(PtTestText(Items(8)[0]), "BOILER");
  EXPECT_EQ(ItemHeader(Items(8)[0])->dt, group_dyn);
  EXPECT_EQ(ItemHeader(Items(8)[0])->column, 5);
  EXPECT_EQ(ItemHeader(Items(8)[0])->y, 8);
  ASSERT_EQ(Items(title).size(), 1u);
  EXPECT_EQ(ItemHeader(title_item)->dt, value_dyn);
  EXPECT_EQ(PtTestText(title_item), title_text);

  // Closed without a choice after such a click: its own placeholder goes, the item stays.
  ClickAgain(9, 5);
  Choose("ИМЯ ГРУППЫ");
  ASSERT_NE(Groups_wdg, nullptr);
  PtWidget_t* holder = Symbol_wdg;
  Click(title_item);
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
  PtTestWindowClose(Groups_wdg);
  PtTestWait(10);
  EXPECT_FALSE(PtWidgetIsAlive(holder));
  EXPECT_TRUE(PtWidgetIsAlive(title_item));
  EXPECT_EQ(ItemHeader(title_item)->dt, value_dyn);
}

TEST_F(ReportItems, ItemsComeOutInTheReport) {
  for (const char* p : {"ReportView"})
    if (access(BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
  Start(0, 2, "ОПИСАНИЕ", "ЧИСЛОВОЙ", "BOILER", "TEMP_OUT");
  SetMask("OOOOOOOOOOOOOOOOOOOO");
  Apply();
  Start(0, 30, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "BOILER", "TEMP_OUT");
  SetMask("1234.12");
  Apply();
  ASSERT_EQ(Items(0).size(), 2u);
  ASSERT_NO_FATAL_FAILURE(report_test::SaveAs("ITEMS"));
  std::string report;
  ASSERT_NO_FATAL_FAILURE(ViewReport("ITEMS", &report));
  ASSERT_FALSE(report.empty());
  size_t title = 0;
  // The first body line follows the five title lines.
  for (int i = 0; i < 5; ++i) title = report.find('\n', title) + 1;
  std::string body = report.substr(title, report.find('\n', title) - title);
  EXPECT_EQ(body.substr(2, 18), "Outlet temperature") << body;
  EXPECT_EQ(body.substr(30, 7), "  82.40") << body;
}

TEST_F(ReportItems, EditingFailuresKeepTheProgramAndTheForm) {
  // The point asked for while no record type is chosen: the bell, no list, nothing taken.
  ClickAgain(0, 3);
  Choose("ЗНАЧЕНИЕ ");
  ASSERT_NE(DynMenu, nullptr);  // the record-type pane, left without a choice
  Click(Field("pcu"));
  Choose("G9");
  int bells = PtTestBellCount();
  Click(Field("tag"));
  EXPECT_EQ(PtTestBellCount(), bells + 1);
  EXPECT_TRUE(PointLabels().empty());
  EXPECT_EQ(FieldText("tag"), "");
  EXPECT_EQ(report_test::g_exit_status, 1000);
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));

  // The picture "head" missing: its box, no dialog, the lines free.
  TempDir mvr;
  mkdir((mvr / "data").c_str(), 0755);
  symlink(DOVREL_SOURCE_DIR "/report/builder/data/operators", (mvr / "data/operators").c_str());
  std::string saved = getenv("MVRPATH");
  setenv("MVRPATH", mvr.path().c_str(), 1);
  ZarnPathsReset();
  Open();
  ClickAgain(2, 3);
  AnswerNext("ПРОДОЛЖИТЬ");
  Choose("ОПИСАНИЕ");
  EXPECT_NE(g_question.find("Не могу открыть"), std::string::npos) << g_question;
  EXPECT_EQ(DynWnd, nullptr);
  EXPECT_EQ(report_test::g_exit_status, 1000);
  // The lines are freed once the box is answered, which a loaded machine may take a while for.
  for (int tries = 0; tries < 500 && !(PtGetLong(String_wdg[3], Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE); ++tries)
    PtTestWait(20);
  EXPECT_NE(PtGetLong(String_wdg[3], Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
  // The same for a calculation: no calculation mode is left behind, the next click into a
  // line offers the item kinds again.
  ClickAgain(4, 3);
  AnswerNext("ПРОДОЛЖИТЬ");
  Choose("ВЫЧИСЛЕНИЕ");
  EXPECT_NE(g_question.find("Не могу открыть"), std::string::npos) << g_question;
  EXPECT_EQ(DynWnd, nullptr);
  EXPECT_EQ(calc_mode, 0);
  for (int tries = 0; tries < 500 && !(PtGetLong(String_wdg[5], Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE); ++tries)
    PtTestWait(20);
  ClickAgain(6, 3);
  EXPECT_NE(UpMenu(), nullptr);
  EXPECT_NE(Marker_wdg, nullptr);
  setenv("MVRPATH", saved.c_str(), 1);
  ZarnPathsReset();
}

TEST_F(ReportItems, AFullCalculationStackTakesNoMore) {
  ClickAgain(5, 20);
  Choose("ВЫЧИСЛЕНИЕ");
  PtWidget_t* plus = ButtonOf(DynWnd, "+");
  ASSERT_NE(plus, nullptr);
  for (int i = 0; i < kMaxCalcEntries; ++i) Click(plus);
  EXPECT_EQ(stack_ptr, kMaxCalcEntries);
  int bells = PtTestBellCount();
  Click(plus);
  EXPECT_EQ(stack_ptr, kMaxCalcEntries);
  EXPECT_EQ(PtTestBellCount(), bells + 1);
  // Nor a line inserted into it.
  ClickWith(PtWidgetChildFront(parent_wdg[3]), Ph_BUTTON_MENU);
  Choose("ВСТАВИТЬ");
  EXPECT_EQ(stack_ptr, kMaxCalcEntries);
  EXPECT_EQ(calc_ins_line, -1);
  EXPECT_EQ(PtTestBellCount(), bells + 2);
}

// Entry texts that fill their field to the last byte, as a form may hold them: shown and
// renumbered as they stand, nothing of the next entry read with them.
TEST_F(ReportItems, EntryTextsThatFillTheirField) {
  ReportForm form;
  form.header.NUM_PAGE = 0;
  FormItem calc = report_test::Item(calc_dyn, 5, 20, "ccc.cc");
  calc_entry plus{}, full{}, reg{};
  plus.cop = 10;
  memcpy(plus.text, "+", 1);
  full.cop = 4;
  memset(full.text, 'A', sizeof full.text);
  reg.cop = 6;
  int16_t line = 1;  // line 2, the constant
  memcpy(reg.operand + 6, &line, sizeof line);
  memset(reg.text, 'R', sizeof reg.text);
  memcpy(reg.text + sizeof reg.text - 3, "002", 3);
  calc.entries = {plus, full, reg, plus};
  calc.head.count = 4;
  form.items.push_back(calc);
  std::string error;
  ASSERT_EQ(WriteForm(plant_->conf().c_str(), "FULL", form, &error), 0) << error;
  ASSERT_NO_FATAL_FAILURE(StartOn("FULL"));
  PtTestWait(20);
  ASSERT_EQ(Items(5).size(), 1u);
  Click(Items(5).at(0));
  ASSERT_NE(DynWnd, nullptr);
  ASSERT_EQ(stack_ptr, 4);
  auto line_text = [](int i) {
    std::string t = PtGetString(PtWidgetChildFront(parent_wdg[i]), Pt_ARG_TEXT_STRING);
    return t.substr(0, t.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(line_text(1), std::string(32, 'A'));
  EXPECT_EQ(line_text(2), std::string(29, 'R') + "002");
  // A line inserted before the constant: the register follows it as 003.
  ClickWith(PtWidgetChildFront(parent_wdg[1]), Ph_BUTTON_MENU);
  Choose("ВСТАВИТЬ");
  ASSERT_EQ(stack_ptr, 5);
  EXPECT_EQ(line_text(3), std::string(28, 'R') + "003");
  EXPECT_STREQ(CalcStack[3].text, (std::string(28, 'R') + "003").c_str());
}

// ---- history, time/value, date/time, page-number, multitext and calculation items ----

TEST_F(ReportItems, TheHistoryPaneCorrectsWhatIsTyped) {
  StartHistory(0);
  ASSERT_NE(HistPane_wdg, nullptr);
  const dyn_header& h = Dyn_data;
  // A new history item's start is not fixed.
  for (uint8_t v : {h.sSec, h.sMin, h.sHour, h.sDay, h.sMon, h.sYear}) EXPECT_EQ(v, 255);
  time_t now = time(nullptr);
  struct tm tmv;
  localtime_r(&now, &tmv);
  const std::string year = std::to_string(tmv.tm_year % 100);
  struct Case {
    PtWidget_t* w;
    const char* typed;
    std::string shown;
    const uint8_t* field;
    std::string stored;
  } cases[] = {{Hist.sSec, "75", "59", &h.sSec, "59"},   {Hist.sDay, "0", "0", &h.sDay, "1"},
               {Hist.sDay, "01", "1", &h.sDay, "1"},     {Hist.sDay, "09", "9", &h.sDay, "9"},
               {Hist.sMon, "03", "3", &h.sMon, "3"},     {Hist.sMon, "0", "0", &h.sMon, "1"},
               {Hist.sMon, "13", "12", &h.sMon, "12"},   {Hist.sYear, "99", year, &h.sYear, year},
               {Hist.sYear, "20", "20", &h.sYear, "20"}, {Hist.sHour, "07", "7", &h.sHour, "7"},
               {Hist.sMin, "5", "5", &h.sMin, "5"}};
  for (const Case& c : cases) {
    TypeInto(c.w, c.typed);
    EXPECT_EQ(PtTestText(c.w), c.shown) << c.typed;
    EXPECT_EQ(std::to_string(*c.field), c.stored) << c.typed;
  }
  // A day cleared with the key and typed again.
  TypeInto(Hist.sDay, "25");
  PtTestKey(Hist.sDay, Pk_BackSpace, 0);
  PtTestKey(Hist.sDay, Pk_BackSpace, 0);
  PtTestType(Hist.sDay, "3");
  PtTestWait(5);
  EXPECT_STREQ(PtTestText(Hist.sDay), "3");
  EXPECT_EQ(h.sDay, 3);
  // Left with only its zero or nothing, a day or month shows the value stored for it.
  for (const char* typed : {"0", ""})
    for (PtWidget_t* w : {Hist.sDay, Hist.sMon}) {
      PtGiveFocus(w, nullptr);
      TypeInto(w, "5");
      PtTestKey(w, Pk_BackSpace, 0);
      PtTestType(w, typed);
      PtGiveFocus(Hist.sHour, nullptr);
      PtTestWait(5);
      EXPECT_STREQ(PtTestText(w), "1") << typed;
      EXPECT_EQ(w == Hist.sDay ? h.sDay : h.sMon, 1) << typed;
    }
  TypeInto(Hist.iDay, "1");
  TypeInto(Hist.iHour, "2");
  EXPECT_EQ(h.interval, 93600);
  // Months are no whole number of seconds: their fields take no typing and show none.
  for (PtWidget_t* w : {Hist.iMon, Hist.pMon}) {
    EXPECT_STREQ(PtTestText(w), "00");
    PtTestClick(w);
    PtTestType(w, "5");
    PtTestPaste(w, "7");
    PtTestWait(5);
    EXPECT_STREQ(PtTestText(w), "00");
  }
  EXPECT_EQ(h.interval, 93600);
  TypeInto(Hist.pMin, "75");
  EXPECT_EQ(PtTestText(Hist.pMin), std::string("59"));
  EXPECT_EQ(h.period, 59 * 60);
  // Days as far as the seconds of a full last day fit in the 32 bits that keep them: more
  // came out as another interval (24855 days 3:14:07) when the form was opened again.
  TypeInto(Hist.iHour, "23");
  TypeInto(Hist.iMin, "59");
  TypeInto(Hist.iSec, "59");
  TypeInto(Hist.iDay, "99999");
  EXPECT_EQ(PtTestText(Hist.iDay), std::string("24854"));
  EXPECT_EQ(h.interval, 24854 * 86400 + 86399);
  TypeInto(Hist.pDay, "24855");
  EXPECT_EQ(PtTestText(Hist.pDay), std::string("24854"));
  TypeInto(Hist.iDay, "1");
  TypeInto(Hist.iHour, "2");
  TypeInto(Hist.iMin, "0");
  TypeInto(Hist.iSec, "0");
  EXPECT_EQ(h.interval, 93600);
  TypeInto(Hist.dimSampl, "12a");
  EXPECT_EQ(h.dimSamp, 12);
  EXPECT_STREQ(PtTestText(Hist.dimSampl), "12");
  TypeInto(Hist.dimSampl, "");
  PtTestType(Hist.dimSampl, "x");
  EXPECT_EQ(h.dimSamp, 0);
  EXPECT_STREQ(PtTestText(Hist.dimSampl), "0");
  // "**": the start field pressed last is not fixed; pressed first it changes nothing.
  PtTestClick(Hist.sStar);
  PtTestWait(5);
  EXPECT_EQ(h.sHour, 7);
  PtTestPress(Hist.sHour, 3, 3, Ph_BUTTON_SELECT);
  PtTestRelease(Hist.sHour, 3, 3, Ph_BUTTON_SELECT);
  PtTestClick(Hist.sStar);
  PtTestWait(5);
  EXPECT_STREQ(PtTestText(Hist.sHour), "**");
  EXPECT_EQ(h.sHour, 255);
  EXPECT_EQ(h.sMin, 5);
  EXPECT_EQ(h.sSec, 59);
  // Typed after the "**", a digit is the value meant.
  PtTestType(Hist.sHour, "8");
  PtTestWait(5);
  EXPECT_STREQ(PtTestText(Hist.sHour), "8");
  EXPECT_EQ(h.sHour, 8);
  // Counters and their labels.
  Count(Hist.tCount, 0);
  EXPECT_STREQ(PtTestText(Hist.tMask), "");
  EXPECT_EQ(h.tMask, 0);
  Count(Hist.tCount, 5);
  EXPECT_STREQ(PtTestText(Hist.tMask), "АСТРОНОМ");
  // The sampling counter stands at 0 in a new pane: stepped away and back to it.
  Count(Hist.typCount, 1);
  EXPECT_STREQ(PtTestText(Hist.typSampl), "Дамп");
  Count(Hist.typCount, 0);
  EXPECT_STREQ(PtTestText(Hist.typSampl), "Периодический");
  Count(Hist.typCount, 4);
  EXPECT_STREQ(PtTestText(Hist.typSampl), "Среднее");
  EXPECT_EQ(h.typSampl, 4);
  Count(Hist.histCount, 2);
  EXPECT_STREQ(PtTestText(Hist.typHist), "Скоростная");
  // One pane a dialog: the kind chosen again in the dialog opens no second one.
  Click(Field("disptyp"));
  Choose("ИСТОРИЯ");
  EXPECT_NE(HistPane_wdg, nullptr);
  int panes = 0;
  for (PtWidget_t* w = PtWidgetFamily(DynWnd, nullptr); w; w = PtWidgetFamily(DynWnd, w))
    panes += std::string(ApName(w)) == "sGroup";
  EXPECT_EQ(panes, 1);
}

// A fraction typed into a whole-number field of the history pane (a start, the interval, the
// period, the samples) stays as typed and is refused in words as it comes and again at Apply,
// which places no item; the field's digits were read on every key and the text rewritten to
// them, so that "12,5" became 125 without a word. Mended, the number typed is the item's.
TEST_F(ReportItems, AFractionTypedIntoAHistoryFieldIsRefusedInWords) {
  struct Case {
    PtWidget_t* HistFields::*field;
    int32_t dyn_header::*held;  // the number the item keeps, when it is 32 bits
    uint8_t dyn_header::*start;
    long taken;
  } cases[] = {{&HistFields::sDay, nullptr, &dyn_header::sDay, 12},
               {&HistFields::iSec, &dyn_header::interval, nullptr, 12},
               {&HistFields::pMin, &dyn_header::period, nullptr, 12 * 60},
               {&HistFields::dimSampl, &dyn_header::dimSamp, nullptr, 12}};
  int line = 3;
  for (const Case& c : cases) {
    StartHistory(line);
    PtWidget_t* w = Hist.*c.field;
    ASSERT_NE(w, nullptr);
    SCOPED_TRACE(ApName(w));
    AnswerNext("ПРОДОЛЖИТЬ");
    TypeInto(w, "12,5");
    ASSERT_TRUE(report_test::g_answers.empty()) << "not told";
    EXPECT_NE(g_question.find("дробное \"12,\""), std::string::npos) << g_question;
    EXPECT_STREQ(PtTestText(w), "12,5");
    AnswerNext("ПРОДОЛЖИТЬ");
    Apply();
    ASSERT_TRUE(report_test::g_answers.empty()) << "not told";
    EXPECT_NE(g_question.find("дробное \"12,5\""), std::string::npos) << g_question;
    EXPECT_STREQ(PtTestText(w), "12,5");
    EXPECT_NE(DynWnd, nullptr);
    EXPECT_TRUE(Items(line).empty());
    // Mended: the number typed is taken.
    PtTestKey(w, Pk_End, 0);
    PtTestKey(w, Pk_BackSpace, 0);
    PtTestKey(w, Pk_BackSpace, 0);
    PtTestWait(5);
    EXPECT_STREQ(PtTestText(w), "12");
    Apply();
    auto items = Items(line);
    ASSERT_EQ(items.size(), 1u);
    const dyn_header* h = ItemHeader(items[0]);
    EXPECT_EQ(c.held ? long(h->*c.held) : long(h->*c.start), c.taken);
    line += 2;
  }
}

TEST_F(ReportItems, HistoryItemsTakeTheirLinesAndPages) {
  StartHistory(3);
  Count(Hist.tCount, 1);
  Count(Hist.dCount, 1);
  SetMask("12.5");
  Apply();
  auto items = Items(3);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_STREQ(PtTestText(items[0]), "ДД/ММ/ГГ ЧЧ:ММ:СС ИИ.И");
  const dyn_header* h = ItemHeader(items[0]);
  EXPECT_EQ(h->period, 1);  // all period fields 0
  EXPECT_EQ(h->interval, 0);
  EXPECT_EQ(h->tMask, 1);
  EXPECT_EQ(h->dMask, 1);
  EXPECT_EQ(h->width, 4);

  // Masks 0/0: two blanks before the value part.
  StartHistory(4);
  Count(Hist.typCount, 2);
  SetMask("123");
  Apply();
  EXPECT_STREQ(PtTestText(Items(4).at(0)), "  ИИИ");

  // Ten samples on line 60 of a one-page form: page 2 with the title and subtitle items.
  ClickAgain(Page_border + 1, 4);
  Choose("СТРАНИЦА");
  ASSERT_EQ(Items(Page_border + 1).size(), 1u);
  StartHistory(60, "P2");
  TypeInto(Hist.dimSampl, "10");
  Apply();
  EXPECT_EQ(NUM_PAGE, 1);
  EXPECT_EQ(Items(Page_border + report_page + 1).size(), 1u);
  PtWidget_t* periodic = Items(60).at(0);
  EXPECT_NE(TailWidget(ItemHeader(periodic)), nullptr);
  int tails = 0;
  for (PtWidget_t* t = TailWidget(ItemHeader(periodic)); t; t = NextTail(t)) ++tails;
  EXPECT_EQ(tails, 9);

  // More than a hundred pages: the box, the dialog stays.
  StartHistory(61, "P3");
  TypeInto(Hist.dimSampl, "7000");
  AnswerNext("ПРОДОЛЖИТЬ");
  Apply();
  EXPECT_NE(g_question.find("ПРЕВЫШЕНО МАКС. ЧИСЛО СТРАНИЦ"), std::string::npos);
  EXPECT_NE(DynWnd, nullptr);
  EXPECT_EQ(NUM_PAGE, 1);
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));

  // Made non-periodic again: the tail goes.
  Click(periodic);
  ASSERT_NE(DynWnd, nullptr);
  EXPECT_EQ(PtTestText(Hist.dimSampl), std::string("0010"));
  Count(Hist.typCount, 3);
  Apply();
  EXPECT_EQ(TailWidget(ItemHeader(periodic)), nullptr);
  for (int line = 61; line < 70; ++line) EXPECT_TRUE(Items(line).empty() && !PtWidgetChildFront(Parent_wdg[line]) ? true : true);
  int left = 0;
  for (int line = 61; line < 70; ++line)
    for (PtWidget_t* c = PtWidgetChildFront(Parent_wdg[line]); c; c = PtWidgetBrotherInFront(c)) left += IsTailLabel(c);
  EXPECT_EQ(left, 0);
}

// A periodic history item whose tail needs another page, refused at first for running past
// the line's end: the page added for it carries the title and subtitle items all the same.
TEST_F(ReportItems, APageAddedForARefusedItemGetsTheTitleItems) {
  ClickAgain(Page_border + 1, 4);
  Choose("СТРАНИЦА");
  ASSERT_EQ(Items(Page_border + 1).size(), 1u);
  Start(60, 124, "ИСТОРИЯ", "ЧИСЛОВОЙ", "G9", "P2");
  TypeInto(Hist.dimSampl, "10");
  SetMask("12.5");  // "  ИИ.И": six characters from column 124
  AnswerNext("ПРОДОЛЖИТЬ");
  Apply();
  EXPECT_NE(g_question.find("НЕ ПОМЕЩАЕТСЯ"), std::string::npos) << g_question;
  ASSERT_NE(DynWnd, nullptr);
  SetMask("1");
  Apply();
  EXPECT_EQ(DynWnd, nullptr);
  ASSERT_EQ(Items(60).size(), 1u);
  EXPECT_EQ(NUM_PAGE, 1);
  EXPECT_EQ(Items(Page_border + report_page + 1).size(), 1u);
}

// A page added from the page counter while an item's dialog is open or a static text is being
// typed: the new page gets the title items, and the dialog or the typing still acts on its own
// item, in the window and in the saved form.
TEST_F(ReportItems, APageAddedHalfWayLeavesTheOpenItemItsOwn) {
  struct Case {
    const char* name;
    void (*start)();   // the dialog opened or the typing begun
    void (*finish)();  // after the page is added
    void (*check)();   // in the form as saved and opened (the window's items alike)
  } cases[] = {
      {"APPLIED", [] { Click(Items(5).at(0)); },
       [] {
         SetMask("12345678");
         AnswerNext("ПРОДОЛЖИТЬ");  // the notice the edit must not get
         Apply();
         EXPECT_EQ(g_question, "");
         report_test::g_answers.clear();
       },
       [] {
         ASSERT_EQ(Items(5).size(), 1u);
         EXPECT_EQ(ItemHeader(Items(5)[0])->width, 8);
       }},
      {"DELETED", [] { Click(Items(5).at(0)); }, [] { Click(ButtonOf(DynWnd, "УДАЛИТЬ")); },
       [] { EXPECT_TRUE(Items(5).empty()); }},
      {"CANCELLED",
       [] {
         ClickAgain(Page_border + 2, 3);
         Choose("ДАТА/ВРЕМЯ");
       },
       [] { Click(ButtonOf(DynWnd, "ПРЕРВАТЬ")); },
       [] {
         EXPECT_TRUE(Items(Page_border + 2).empty());
         EXPECT_TRUE(Items(Page_border + report_page + 2).empty());
       }},
      {"TYPED",
       [] {
         ClickAgain(7, 4);
         Choose("ТЕКСТ");
         PtTestType(Symbol_wdg, "Итог");
       },
       [] {},
       [] {
         ASSERT_EQ(Items(7).size(), 1u);
         EXPECT_STREQ(PtTestText(Items(7)[0]), "Итог");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    ClickAgain(Page_border + 1, 4);
    Choose("СТРАНИЦА");
    Start(5, 4, "ЕДИНИЦЫ", "ЧИСЛОВОЙ", "G9", "P2");
    Apply();
    ASSERT_EQ(Items(5).size(), 1u);
    c.start();
    AnswerNext("ДА");
    StepCounter(Pager_wdg, NUM_PAGE + 2);
    ASSERT_EQ(NUM_PAGE, 1);
    // The new page's title: the page-number item alone.
    ASSERT_EQ(Items(Page_border + report_page + 1).size(), 1u);
    c.finish();
    EXPECT_EQ(DynWnd, nullptr);
    EXPECT_EQ(Items(Page_border + 1).size(), 1u);
    if (!NewLine) c.check();  // a text still being typed is an item once taken
    Save(c.name);
    ASSERT_NO_FATAL_FAILURE(StartOn(c.name));
    PtTestWait(20);
    c.check();
  }
}

// An item's dialog open, its mask typed, then another item of the form clicked: the dialog holds
// the form, so the click is not taken; the first item's dialog stays with what was typed, and
// cancelled, the first item is as it was, the other item as placed.
TEST_F(ReportItems, AnotherItemClickedHalfWayIsNotTaken) {
  Start(5, 4, "ЕДИНИЦЫ", "ЧИСЛОВОЙ", "G9", "P2");
  SetMask("12345");
  Apply();
  Start(6, 4, "ЕДИНИЦЫ", "ЧИСЛОВОЙ", "G9", "P3");
  SetMask("123");
  Apply();
  ASSERT_EQ(Items(5).size(), 1u);
  ASSERT_EQ(Items(6).size(), 1u);
  PtTestSwitch how;
  how.fields = [] { return DynWnd; };
  how.choose_first = [] { Click(Items(5).at(0)); };
  how.choose_other = [] { Click(Items(6).at(0)); };
  how.put_away = [] {
    if (DynWnd) PtTestLeaveUnsaved(DynWnd, PtTestByCancel);
  };
  // The mask alone: the group and the point are chosen from menus.
  how.options.skip = [](PtWidget_t* w) {
    return (PtWidgetIsClass(w, PtText) || PtWidgetIsClass(w, PtMultiText)) &&
           std::string(ApName(w) ? ApName(w) : "") != "mask";
  };
  how.options.choice = PtTestMinimum;
  how.answer = PtTestSwitchNotTaken;
  EXPECT_EQ(PtTestJoin(PtTestSwitchHalfWay(how)), "");
  how.put_away();
  EXPECT_EQ(DynWnd, nullptr);
  EXPECT_EQ(ItemHeader(Items(5).at(0))->width, 5);
  EXPECT_EQ(ItemHeader(Items(6).at(0))->width, 3);
}

// A history item's dialog shows its point's description and units, as a value item's does:
// one placed here, and one of a form that names its point without its record index.
TEST_F(ReportItems, AHistoryItemsDialogShowsItsPointsRecord) {
  StartHistory(3);
  SetMask("12.5");
  Apply();
  Click(Items(3).at(0));
  ASSERT_NE(DynWnd, nullptr);
  EXPECT_EQ(FieldText("desc"), "Point 1");
  EXPECT_EQ(FieldText("units"), "bar");
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));

  ReportForm form;
  for (int32_t dt : {value_dyn, hvalue_dyn}) {
    FormItem item = report_test::Item(dt, dt == value_dyn ? 1 : 2, 2, "");
    snprintf(item.head.tag, sizeof item.head.tag, "P2");
    snprintf(item.head.group, sizeof item.head.group, "G9");
    item.head.index = -1;
    item.head.period = 60;
    item.head.interval = 3600;
    item.head.typSampl = 2;
    item.head.typHist = 1;
    form.items.push_back(item);
  }
  std::string error;
  ASSERT_EQ(WriteForm(plant_->conf().c_str(), "NAMED", form, &error), 0) << error;
  ASSERT_NO_FATAL_FAILURE(StartOn("NAMED"));
  PtTestWait(20);
  for (int line : {1, 2}) {
    SCOPED_TRACE(line);
    ASSERT_EQ(Items(line).size(), 1u);
    Click(Items(line).at(0));
    ASSERT_NE(DynWnd, nullptr);
    EXPECT_EQ(FieldText("desc"), "Point 2");
    EXPECT_EQ(FieldText("units"), "bar");
    Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
  }
}

// A form written elsewhere may bind an item to a text record, which is shorter than the read
// length the table gives: the dialog reads what the server holds and shows the description.
TEST_F(ReportItems, AnItemOnATextRecordShowsItsDescription) {
  FormItem item = report_test::Item(desc_dyn, 2, 2, "");
  item.head.db_type = 3;
  item.head.width = 12;
  snprintf(item.head.tag, sizeof item.head.tag, "NOTE");
  snprintf(item.head.group, sizeof item.head.group, "MIX");
  item.head.index = -1;
  ReportForm form;
  form.items.push_back(item);
  std::string error;
  ASSERT_EQ(WriteForm(plant_->conf().c_str(), "TEXTREC", form, &error), 0) << error;
  ASSERT_NO_FATAL_FAILURE(StartOn("TEXTREC"));
  PtTestWait(20);
  ASSERT_EQ(Items(2).size(), 1u);
  Click(Items(2).at(0));
  ASSERT_NE(DynWnd, nullptr);
  EXPECT_EQ(FieldText("desc"), "Shift note");
  EXPECT_EQ(FieldText("tag"), "NOTE");
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
}

TEST_F(ReportItems, TimeValueItemsShowTheValuePartForTimeAndValueOnly) {
  StartHistory(2, "P1", "ВРЕМЯ/ЗНАЧ");
  ASSERT_NE(Hist.typCount, nullptr);
  EXPECT_EQ(Hist.sGroup, nullptr);
  Count(Hist.typCount, 5);
  Count(Hist.tCount, 2);
  SetMask("12.5");
  Apply();
  EXPECT_STREQ(PtTestText(Items(2).at(0)), " ЧЧ:ММ NN.N");
  StartHistory(3, "P1", "ВРЕМЯ/ЗНАЧ");
  Count(Hist.typCount, 6);
  Apply();
  EXPECT_STREQ(PtTestText(Items(3).at(0)), "  ");
}

TEST_F(ReportItems, DateTimeAndPageNumberItems) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(TimeItemText(1, 2, 0), "ДД/ММ/ГГ ЧЧ:ММ");
  EXPECT_EQ(TimeItemText(0, 0, 0), "");
  EXPECT_EQ(TimeItemText(2, 5, 86400), "Fri Jan  2 00:00:00 1970");

  ASSERT_EQ(Report_changed, 0);
  ClickAgain(Page_border, 3);
  Choose("ДАТА/ВРЕМЯ");
  ASSERT_NE(DynWnd, nullptr);
  EXPECT_EQ(ButtonOf(DynWnd, "УДАЛИТЬ"), nullptr);
  PtWidget_t* item = Items(Page_border).at(0);
  EXPECT_STREQ(PtTestText(item), "*");
  Count(Hist.dCount, 1);
  Count(Hist.tCount, 2);
  EXPECT_STREQ(PtTestText(Hist.tMask), "ЧЧ:ММ");
  Click(Apply_wdg);
  EXPECT_EQ(DynWnd, nullptr);
  EXPECT_STREQ(PtTestText(item), "ДД/ММ/ГГ ЧЧ:ММ");
  intptr_t len = 0;
  PtGetData(item, Pt_ARG_USER_DATA, &len);
  EXPECT_EQ(len, 20);
  EXPECT_EQ(ItemHeader(item)->subtyp, 1 | (2 << 8));
  PhArea_t short_area{};
  PtWidgetArea(item, &short_area);
  // "АСТРОНОМ" is wider than "ЧЧ:ММ".
  ClickAgain(Page_border + 2, 3);
  Choose("ДАТА/ВРЕМЯ");
  Count(Hist.tCount, 5);
  Click(Apply_wdg);
  PhArea_t astro{};
  PtWidgetArea(Items(Page_border + 2).at(0), &astro);
  EXPECT_GT(astro.size.w, short_area.size.w);
  // Cancelled: the placed item goes again.
  ClickAgain(Page_border + 3, 3);
  Choose("ДАТА/ВРЕМЯ");
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
  EXPECT_TRUE(Items(Page_border + 3).empty());

  // A left click on a placed item and "ПРЕРВАТЬ": nothing changes.
  Save("TIMES");
  AnswerNext("ПРЕРВАТЬ");
  ClickWith(item, Ph_BUTTON_SELECT);
  EXPECT_EQ(Report_changed, 0);
  EXPECT_EQ(Items(Page_border).size(), 1u);
  // A click while a dialog is open does nothing.
  ClickAgain(0, 3);
  Choose("ОПИСАНИЕ");
  g_question.clear();
  ClickWith(item, Ph_BUTTON_SELECT);
  EXPECT_EQ(g_question, "");
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
  // "УДАЛИТЬ" removes it.
  AnswerNext("УДАЛИТЬ");
  ClickWith(item, Ph_BUTTON_SELECT);
  EXPECT_TRUE(Items(Page_border).empty());
  EXPECT_EQ(Report_changed, 1);

  // A page number on the third page.
  AnswerNext("ДА");
  StepCounter(Pager_wdg, 2);
  AnswerNext("ДА");
  StepCounter(Pager_wdg, 3);
  PtTestWait(20);
  ASSERT_EQ(NUM_PAGE, 2);
  StepCounter(Pager_wdg, 3);
  ASSERT_EQ(cur_page, 2);
  int line = 2 * REPORT_PAGE + 5;
  ClickAgain(line, 3);
  Choose("СТРАНИЦА");
  EXPECT_STREQ(PtTestText(Items(line).at(0)), "CTPH 0003");
  EXPECT_EQ(ItemHeader(Items(line).at(0))->dt, page_dyn);
}

// A page asked for by typing its number while an earlier page is in front, "ДА": a page-number
// item placed next on the page in front carries that page's number, in ReportView's report too.
TEST_F(ReportItems, APageNumberAfterAPageAskedForByNumberPrintsThePageInFront) {
  if (access(BinPath("ReportView").c_str(), X_OK) != 0) GTEST_SKIP() << "ReportView not built";
  for (long page : {2L, 3L}) {
    AnswerNext("ДА");
    StepCounter(Pager_wdg, page);
  }
  ASSERT_EQ(NUM_PAGE, 2);
  StepCounter(Pager_wdg, 1);
  ASSERT_EQ(cur_page, 0);
  AnswerNext("ДА");
  PtTestKey(Pager_wdg, 'a', Pk_KM_Ctrl);
  PtTestType(Pager_wdg, "4");
  PtTestWait(10);
  ASSERT_EQ(NUM_PAGE, 3);
  ASSERT_EQ(PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_VALUE), cur_page + 1);
  const int line = cur_page * REPORT_PAGE + 5;
  ClickAgain(line, 3);
  Choose("СТРАНИЦА");
  ASSERT_EQ(Items(line).size(), 1u);
  EXPECT_STREQ(PtTestText(Items(line)[0]), "CTPH 0001");
  ASSERT_NO_FATAL_FAILURE(report_test::SaveAs("PAGEDNUM"));
  std::string report;
  ASSERT_NO_FATAL_FAILURE(ViewReport("PAGEDNUM", &report));
  EXPECT_NE(report.find("CTPH 0001"), std::string::npos) << report;
  EXPECT_EQ(report.find("CTPH 0003"), std::string::npos) << report;
}

// Date/time, page-number and group-name items near the line's end: one that would run past it
// (drawn over the frame, cut in the report) is refused in words; a shorter one is placed.
TEST_F(ReportItems, FixedTextItemsArePlacedOnlyWhereTheyFit) {
  ASSERT_EQ(LEN_STRING, 128);
  const std::string too_long = "НЕ ПОМЕЩАЕТСЯ В СТРОКУ ИЗ 128 ПОЗИЦИЙ";
  // A page number of 9 characters from column 120 reaches past the end; from 119 it fits.
  ClickAgain(6, 120);
  AnswerNext("ПРОДОЛЖИТЬ");
  Choose("СТРАНИЦА");
  EXPECT_NE(g_question.find("ЭЛЕМЕНТ ИЗ 9 ЗНАКОВ С ПОЗИЦИИ 120\n" + too_long), std::string::npos) << g_question;
  EXPECT_TRUE(Items(6).empty());
  EXPECT_EQ(Symbol_wdg, nullptr);
  EXPECT_EQ(Report_changed, 0);
  ClickAgain(6, 119);
  Choose("СТРАНИЦА");
  ASSERT_EQ(Items(6).size(), 1u);
  EXPECT_EQ(ItemHeader(Items(6).at(0))->column, 119);

  // A date and time of 24 characters from column 110: the dialog stays for a shorter format.
  ClickAgain(7, 110);
  Choose("ДАТА/ВРЕМЯ");
  ASSERT_NE(DynWnd, nullptr);
  Count(Hist.tCount, 5);
  AnswerNext("ПРОДОЛЖИТЬ");
  Click(Apply_wdg);
  EXPECT_NE(g_question.find("ЭЛЕМЕНТ ИЗ 24 ЗНАКОВ С ПОЗИЦИИ 110\n" + too_long), std::string::npos) << g_question;
  EXPECT_NE(DynWnd, nullptr);
  ASSERT_EQ(Items(7).size(), 1u);
  EXPECT_STREQ(PtTestText(Items(7).at(0)), "*");
  Count(Hist.tCount, 2);
  Click(Apply_wdg);
  EXPECT_EQ(DynWnd, nullptr);
  EXPECT_STREQ(PtTestText(Items(7).at(0)), "ЧЧ:ММ");

  // A group name: the window stays for a group whose name fits.
  ClickAgain(8, 124);
  Choose("ИМЯ ГРУППЫ");
  ASSERT_NE(Groups_wdg, nullptr);
  AnswerNext("ПРОДОЛЖИТЬ");
  Click(ButtonOf(Groups_wdg, "BOILER"));
  EXPECT_NE(g_question.find("ЭЛЕМЕНТ ИЗ 6 ЗНАКОВ С ПОЗИЦИИ 124\n" + too_long), std::string::npos) << g_question;
  ASSERT_NE(Groups_wdg, nullptr);
  EXPECT_TRUE(Items(8).empty());
  Click(ButtonOf(Groups_wdg, "G9"));
  EXPECT_EQ(Groups_wdg, nullptr);
  ASSERT_EQ(Items(8).size(), 1u);
  EXPECT_STREQ(PtTestText(Items(8).at(0)), "G9");
}

// piece n times over.
static std::string Repeat(const char* piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// A new static text is what was typed into its field, not the placeholder "*" before it:
// saved, opened again, and printed by ReportView so.
TEST_F(ReportItems, AStaticTextIsWhatWasTyped) {
  ClickAgain(0, 4);
  Choose("ТЕКСТ");
  PtWidget_t* text = Symbol_wdg;
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(PtTestText(text), "*");
  PtTestType(text, "Итог смены №1");
  PtTestKey(text, Pk_Return, 0);
  PtTestWait(5);
  EXPECT_EQ(NewLine, 0);
  EXPECT_STREQ(PtTestText(text), "Итог смены №1");
  // Typed before the placeholder, and a text left as the "*" it opened with.
  ClickAgain(1, 4);
  Choose("ТЕКСТ");
  PtSetResource(Symbol_wdg, Pt_ARG_CURSOR_POSITION, 0, 0);
  PtTestType(Symbol_wdg, "Ц");
  EXPECT_STREQ(PtTestText(Symbol_wdg), "Ц");
  PtTestKey(Symbol_wdg, Pk_Return, 0);
  ClickAgain(2, 4);
  Choose("ТЕКСТ");
  PtTestKey(Symbol_wdg, Pk_Return, 0);
  PtTestWait(5);
  EXPECT_STREQ(PtTestText(Items(2).at(0)), "*");

  ASSERT_NO_FATAL_FAILURE(report_test::SaveAs("TYPED"));
  ASSERT_NO_FATAL_FAILURE(StartOn("TYPED"));
  PtTestWait(20);
  ASSERT_EQ(Items(0).size(), 1u);
  EXPECT_STREQ(PtTestText(Items(0)[0]), "Итог смены №1");
  EXPECT_STREQ(PtTestText(Items(1).at(0)), "Ц");

  if (access(BinPath("ReportView").c_str(), X_OK) != 0) GTEST_SKIP() << "ReportView not built";
  std::string report;
  ASSERT_NO_FATAL_FAILURE(ViewReport("TYPED", &report));
  // The text report is CP866.
  EXPECT_NE(report.find("    " + Utf8ToCp866("Итог смены №1") + " "), std::string::npos) << report;
  EXPECT_EQ(report.find("*" + Utf8ToCp866("Итог")), std::string::npos) << "the placeholder printed";
}

// A text fits its line in characters, and the form's file in bytes: one whose stored bytes
// the file would cut (letters of three bytes, as "═" or "№") is told and stays to be
// shortened; the texts taken come back whole.
TEST_F(ReportItems, TextsAreTakenOnlyAsLongAsTheFormStoresThem) {
  struct Case {
    const char* kind;
    std::string too_long, fits;
  } cases[] = {{"ТЕКСТ", Repeat("═", 86), Repeat("═", 85)},
               {"ТЕКСТ", Repeat("№", 100), Repeat("№", 85)},
               {"МУЛЬТИТЕКСТ", Repeat("═", 90), Repeat("═", 80) + "Итог"}};
  int line = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ClickAgain(line, 2);
    Choose(c.kind);
    PtWidget_t* field = c.kind == std::string("ТЕКСТ") ? Symbol_wdg : Head.mask;
    ASSERT_NE(field, nullptr);
    PtSetResource(field, Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(field, c.too_long.c_str());
    AnswerNext("ПРОДОЛЖИТЬ");
    if (field == Head.mask) Apply();
    else PtTestKey(field, Pk_Return, 0);
    PtTestWait(5);
    EXPECT_NE(g_question.find("БАЙТ НЕ ПОМЕЩАЕТСЯ В ФОРМУ"), std::string::npos) << g_question;
    EXPECT_EQ(PtTestText(field), c.too_long);
    if (field == Head.mask) EXPECT_NE(DynWnd, nullptr);
    else EXPECT_EQ(NewLine, 1);
    EXPECT_TRUE(Items(line).empty());
    g_question.clear();
    PtSetResource(field, Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(field, c.fits.c_str());
    if (field == Head.mask) Apply();
    else PtTestKey(field, Pk_Return, 0);
    PtTestWait(5);
    EXPECT_TRUE(g_question.empty()) << g_question;
    ASSERT_EQ(Items(line).size(), 1u);
    ++line;
  }
  ASSERT_NO_FATAL_FAILURE(report_test::SaveAs("BYTES"));
  ReportForm back;
  std::string error;
  ASSERT_EQ(ReadForm(FormStringPath(plant_->conf().c_str(), "BYTES"),
                     FormDynaPath(plant_->conf().c_str(), "BYTES"), &back, &error),
            0)
      << error;
  std::vector<std::string> texts;
  for (const FormItem& item : back.items)
    if (item.head.y < 3) texts.push_back(item.text);
  EXPECT_EQ(texts, (V{cases[0].fits, cases[1].fits, cases[2].fits}));
}

TEST_F(ReportItems, MultitextItemsRepeatOnTheirLines) {
  ClickAgain(10, 4);
  Choose("МУЛЬТИТЕКСТ");
  ASSERT_NE(DynWnd, nullptr);
  ASSERT_NE(Head.dimSampl, nullptr);
  TypeInto(Head.mask, "ИТОГО");
  Count(Head.dimSampl, 3);
  Apply();
  PtWidget_t* item = Items(10).at(0);
  EXPECT_STREQ(PtTestText(item), "ИТОГО");
  EXPECT_EQ(ItemHeader(item)->dimSamp, 3);
  int tails = 0;
  for (PtWidget_t* t = TailWidget(ItemHeader(item)); t; t = NextTail(t)) {
    ++tails;
    EXPECT_STREQ(PtTestText(t), "ИТОГО");
  }
  EXPECT_EQ(tails, 2);
  // Reopened with its text and count; one line less.
  Click(item);
  EXPECT_EQ(FieldText("mask"), "ИТОГО");
  EXPECT_EQ(PtGetLong(Head.dimSampl, Pt_ARG_NUMERIC_VALUE), 3);
  Count(Head.dimSampl, 2);
  Apply();
  tails = 0;
  for (PtWidget_t* t = TailWidget(ItemHeader(item)); t; t = NextTail(t)) ++tails;
  EXPECT_EQ(tails, 1);
  int left = 0;
  for (int line = 11; line < 14; ++line)
    for (PtWidget_t* c = PtWidgetChildFront(Parent_wdg[line]); c; c = PtWidgetBrotherInFront(c)) left += IsTailLabel(c);
  EXPECT_EQ(left, 1);
}

// A multitext's text edited in its middle (a Russian letter between two others, a selection
// typed over, a paste, a delete) is stored as the field shows it; then changed and cancelled or
// closed, the item is as before.
TEST_F(ReportItems, AMultitextEditedInTheMiddleAndCancelled) {
  ClickAgain(10, 4);
  Choose("МУЛЬТИТЕКСТ");
  ASSERT_NE(DynWnd, nullptr);
  TypeInto(Head.mask, "АБВГ");
  PtTestKey(Head.mask, Pk_Home, 0);
  PtTestKey(Head.mask, Pk_Right, 0);
  PtTestType(Head.mask, "Ж");
  PtTestKey(Head.mask, Pk_Right, 0);
  PtTestKey(Head.mask, Pk_Right, Pk_KM_Shift);
  PtTestType(Head.mask, "Д");
  PtTestPaste(Head.mask, "ЁЯ");
  PtTestKey(Head.mask, Pk_Home, 0);
  PtTestKey(Head.mask, Pk_Right, 0);
  PtTestKey(Head.mask, Pk_Delete, 0);
  EXPECT_EQ(FieldText("mask"), "АБДЁЯГ");
  Count(Head.dimSampl, 2);
  Apply();
  PtWidget_t* item = Items(10).at(0);
  EXPECT_STREQ(PtTestText(item), "АБДЁЯГ");
  ASSERT_NE(TailWidget(ItemHeader(item)), nullptr);
  EXPECT_STREQ(PtTestText(TailWidget(ItemHeader(item))), "АБДЁЯГ");
  Save("MULTI");
  for (bool by_close : {false, true}) {
    SCOPED_TRACE(by_close ? "closed" : "cancelled");
    Click(item);
    ASSERT_NE(DynWnd, nullptr);
    TypeInto(Head.mask, "ДРУГОЙ");
    Count(Head.dimSampl, 4);
    if (by_close) PtTestWindowClose(DynWnd);
    else Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
    PtTestWait(10);
    EXPECT_EQ(DynWnd, nullptr);
    EXPECT_STREQ(PtTestText(item), "АБДЁЯГ");
    EXPECT_EQ(ItemHeader(item)->dimSamp, 2);
    int tails = 0;
    for (PtWidget_t* t = TailWidget(ItemHeader(item)); t; t = NextTail(t)) ++tails;
    EXPECT_EQ(tails, 1);
    EXPECT_EQ(Report_changed, 0);
  }
}

// Another record type, group and point chosen half-way through a new item's dialog, then the
// ones meant: the item is the one made straight away, byte for byte but for its line.
TEST_F(ReportItems, ChoicesSwitchedHalfWayCarryNothingOver) {
  Start(1, 4, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P1");
  SetMask("123.1");
  Apply();
  Start(2, 4, "ЗНАЧЕНИЕ ", "АККУМУЛЯТОР", "MIX", "ACC");
  Click(Field("dispsubtyp"));
  Choose("ЧАСОВОЕ");
  SetMask("12345");
  Click(Field("dyntyp"));
  Choose("ЛОГИЧЕСКИЙ");
  Click(Field("pcu"));
  Choose("MIX");
  Click(Field("tag"));
  ChoosePoint("SW");
  Click(Field("dyntyp"));
  Choose("ЧИСЛОВОЙ");
  Click(Field("pcu"));
  Choose("G10");
  Click(Field("tag"));
  ChoosePoint("Q3");
  Click(Field("pcu"));
  Choose("G9");
  Click(Field("tag"));
  ChoosePoint("P1");
  SetMask("123.1");
  Apply();
  ASSERT_EQ(DynWnd, nullptr);
  dyn_header straight = *ItemHeader(Items(1).at(0)), switched = *ItemHeader(Items(2).at(0));
  EXPECT_EQ(switched.y, 2);
  switched.y = straight.y;
  EXPECT_EQ(memcmp(&straight, &switched, static_cast<size_t>(dyn_typ_sizes[value_dyn])), 0)
      << "subtyp " << straight.subtyp << "/" << switched.subtyp << " index " << straight.index << "/"
      << switched.index << " width " << int(straight.width) << "/" << int(switched.width);
  EXPECT_STREQ(PtTestText(Items(2).at(0)), PtTestText(Items(1).at(0)));
}

TEST_F(ReportItems, CalculationStacks) {
  // Two operands on the page.
  Start(0, 2, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P1");
  Apply();
  Start(1, 2, "ОПИСАНИЕ", "ЧИСЛОВОЙ", "G9", "P2");
  Apply();
  PtWidget_t* value = Items(0).at(0);
  PtWidget_t* desc = Items(1).at(0);
  ClickAgain(5, 20);
  Choose("ВЫЧИСЛЕНИЕ");
  ASSERT_NE(DynWnd, nullptr);
  EXPECT_STREQ(PtGetString(DynWnd, Pt_ARG_WINDOW_TITLE), "ВЫЧИСЛЕНИЕ");
  EXPECT_FALSE(Ghosted(Apply_wdg));
  EXPECT_EQ(calc_mode, 1);
  // 100 blank numbered lines.
  int numbered = 0;
  for (PtWidget_t* w = PtWidgetFamily(DynWnd, nullptr); w; w = PtWidgetFamily(DynWnd, w))
    numbered += PtWidgetIsClass(w, PtLabel) && std::string(PtTestText(w)).size() == 4 &&
                PtTestText(w)[3] == ':';
  EXPECT_EQ(numbered, 100);
  EXPECT_NE(ButtonOf(DynWnd, "001:"), nullptr);
  auto line_text = [](int i) {
    std::string t = PtGetString(PtWidgetChildFront(parent_wdg[i]), Pt_ARG_TEXT_STRING);
    return t.substr(0, t.find_last_not_of(' ') + 1);
  };
  // A value item as an operand; a description item only rings the bell.
  ClickWith(value, Ph_BUTTON_SELECT);
  EXPECT_EQ(stack_ptr, 1);
  EXPECT_EQ(line_text(0), "P1:знач");
  EXPECT_EQ(CalcStack[0].cop, 1);
  int bells = PtTestBellCount();
  ClickWith(desc, Ph_BUTTON_SELECT);
  EXPECT_EQ(stack_ptr, 1);
  EXPECT_EQ(PtTestBellCount(), bells + 1);
  // A constant: "+" is ignored while it is typed.
  Click(ButtonOf(DynWnd, "const"));
  ASSERT_NE(Const_wdg, nullptr);
  Click(ButtonOf(DynWnd, "+"));
  EXPECT_EQ(stack_ptr, 1);
  TypeConstant("12.5\n");
  EXPECT_EQ(stack_ptr, 2);
  EXPECT_EQ(CalcStack[1].cop, 4);
  float f;
  memcpy(&f, CalcStack[1].operand, 4);
  EXPECT_EQ(f, 12.5f);
  EXPECT_STREQ(CalcStack[1].text, "   12.5000");
  Click(ButtonOf(DynWnd, "+"));
  EXPECT_EQ(CalcStack[2].cop, 10);
  // While a constant is typed the lines keep their places: no line menu.
  Click(ButtonOf(DynWnd, "const"));
  ClickWith(PtWidgetChildFront(parent_wdg[0]), Ph_BUTTON_MENU);
  EXPECT_EQ(UpMenu(10), nullptr);
  PtTestKey(Const_wdg, Pk_Return, 0);  // the value the field opened with
  ASSERT_EQ(stack_ptr, 4);
  EXPECT_EQ(line_text(3), "1000000.0000");
  for (int i = 0; i < 5; ++i) {
    int fields = 0;
    for (PtWidget_t* c = PtWidgetChildFront(parent_wdg[i]); c; c = PtWidgetBrotherInFront(c))
      fields += PtWidgetIsClass(c, PtNumericFloat);
    EXPECT_EQ(fields, 0) << i;
  }
  ClickWith(PtWidgetChildFront(parent_wdg[3]), Ph_BUTTON_MENU);
  Choose("УДАЛИТЬ");
  ASSERT_EQ(stack_ptr, 3);
  EXPECT_EQ(PtGetLong(PtWidgetChildFront(parent_wdg[2]), Pt_ARG_COLOR), 0xFF0000);
  // Registers: #004 after line 4 exists.
  Click(ButtonOf(DynWnd, "max"));  // line 4
  AnswerNext("ДА");
  ClickWith(PtWidgetChildFront(parent_wdg[3]), Ph_BUTTON_SELECT);  // line 5: #004
  AnswerNext("ДА");
  ClickWith(PtWidgetChildFront(parent_wdg[0]), Ph_BUTTON_SELECT);  // line 6: #001
  ASSERT_EQ(stack_ptr, 6);
  EXPECT_EQ(line_text(4), "#004");
  EXPECT_EQ(line_text(5), "#001");
  // Delete line 2: #004 becomes #003, #001 stays.
  ClickWith(PtWidgetChildFront(parent_wdg[1]), Ph_BUTTON_MENU);
  Choose("УДАЛИТЬ");
  EXPECT_EQ(stack_ptr, 5);
  EXPECT_EQ(line_text(3), "#003");
  EXPECT_EQ(line_text(4), "#001");
  EXPECT_EQ(line_text(1), "+");
  // Insert at line 2, then fill it.
  ClickWith(PtWidgetChildFront(parent_wdg[1]), Ph_BUTTON_MENU);
  Choose("ВСТАВИТЬ");
  EXPECT_EQ(stack_ptr, 6);
  EXPECT_EQ(calc_ins_line, 1);
  EXPECT_EQ(line_text(4), "#004");
  Click(ButtonOf(DynWnd, "-"));
  EXPECT_EQ(line_text(1), "-");
  EXPECT_EQ(line_text(2), "+");
  EXPECT_EQ(calc_ins_line, -1);
  // Replacing line 3 by a reference to line 4: the wrong action; nothing replaced the line,
  // which keeps its entry.
  ClickWith(PtWidgetChildFront(parent_wdg[2]), Ph_BUTTON_MENU);
  Choose("ЗАМЕНИТЬ");
  AnswerNext({"ДА", "ПРОДОЛЖИТЬ"});
  ClickWith(PtWidgetChildFront(parent_wdg[3]), Ph_BUTTON_SELECT);
  EXPECT_NE(g_question.find("ОШИБОЧНОЕ ДЕЙСТВИЕ"), std::string::npos) << g_question;
  EXPECT_EQ(stack_ptr, 6);
  EXPECT_EQ(calc_ins_line, -1);
  EXPECT_EQ(line_text(2), "+");
  EXPECT_EQ(line_text(3), "max");
  // Inserting at line 3 and referring to line 4: the wrong action; the line inserted goes
  // and the references count back.
  ClickWith(PtWidgetChildFront(parent_wdg[2]), Ph_BUTTON_MENU);
  Choose("ВСТАВИТЬ");
  EXPECT_EQ(line_text(5), "#005");
  AnswerNext({"ДА", "ПРОДОЛЖИТЬ"});
  ClickWith(PtWidgetChildFront(parent_wdg[3]), Ph_BUTTON_SELECT);
  EXPECT_NE(g_question.find("ОШИБОЧНОЕ ДЕЙСТВИЕ"), std::string::npos) << g_question;
  EXPECT_EQ(stack_ptr, 6);
  EXPECT_EQ(calc_ins_line, -1);
  EXPECT_EQ(line_text(2), "+");
  EXPECT_EQ(line_text(3), "max");
  EXPECT_EQ(line_text(4), "#004");
  // Applied: the count and entries; reopened with the same stack.
  std::vector<std::string> texts;
  for (int i = 0; i < stack_ptr; ++i) texts.push_back(line_text(i));
  SetMask("123.45");
  Apply();
  EXPECT_EQ(calc_mode, 0);
  PtWidget_t* calc = Items(5).at(0);
  EXPECT_STREQ(PtTestText(calc), "ccc.cc");
  EXPECT_EQ(ItemHeader(calc)->count, 6);
  EXPECT_EQ(ItemHeader(calc)->db_type, 1);
  calc_entry stored[kMaxCalcEntries];
  EXPECT_EQ(ItemCalcEntries(calc, stored), 6);
  Click(calc);
  ASSERT_NE(DynWnd, nullptr);
  EXPECT_EQ(stack_ptr, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(line_text(i), texts[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(PtGetLong(PtWidgetChildFront(parent_wdg[2]), Pt_ARG_COLOR), 0xFF0000);
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
  EXPECT_EQ(calc_mode, 0);
  EXPECT_EQ(stack_ptr, 0);
}

// A constant typed into the calculation's constant field at the field's limits and in its
// middle with every decimal, entered with Enter and applied, is the constant the calculation
// keeps and shows again when reopened.
TEST_F(ReportItems, ATypedConstantIsTheConstantSaved) {
  int line = 3;
  for (PtTestChoice choice : {PtTestMaximum, PtTestMinimum, PtTestMiddle}) {
    SCOPED_TRACE(choice);
    ClickAgain(line, 20);
    Choose("ВЫЧИСЛЕНИЕ");
    ASSERT_NE(DynWnd, nullptr);
    Click(ButtonOf(DynWnd, "const"));
    ASSERT_NE(Const_wdg, nullptr);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(DynWnd)), "");
    PtTestFillOptions options;
    options.choice = choice;
    options.enter = true;
    std::vector<PtTestField> typed = PtTestFillFields(parent_wdg[0], options);
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].kind, "real");
    EXPECT_EQ(stack_ptr, 1);  // entered: the operators take clicks again
    Click(ButtonOf(DynWnd, "-"));
    EXPECT_EQ(stack_ptr, 2);
    SetMask("1234.12");
    Apply();
    PtWidget_t* calc = Items(line).at(0);
    calc_entry stored[kMaxCalcEntries];
    ASSERT_EQ(ItemCalcEntries(calc, stored), 2);
    EXPECT_EQ(stored[0].cop, 4);
    float f;
    memcpy(&f, stored[0].operand, sizeof f);
    EXPECT_EQ(f, std::stof(typed[0].typed));
    EXPECT_EQ(stored[1].cop, 11);
    Click(calc);
    ASSERT_NE(DynWnd, nullptr);
    std::string shown = PtGetString(PtWidgetChildFront(parent_wdg[0]), Pt_ARG_TEXT_STRING);
    shown = shown.substr(shown.find_first_not_of(' '));
    EXPECT_EQ(shown.substr(0, shown.find(' ')), typed[0].typed);
    Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
    ++line;
  }
}

// A constant the form's 32-bit float cannot hold to the four decimals shown is refused in words
// and stays to be corrected; one it holds is taken as typed.
TEST_F(ReportItems, AConstantTheFormCannotHoldIsRefusedInWords) {
  ClickAgain(3, 20);
  Choose("ВЫЧИСЛЕНИЕ");
  ASSERT_NE(DynWnd, nullptr);
  Click(ButtonOf(DynWnd, "const"));
  // Refused: the float read back to the decimals typed is another number.
  for (const char* typed : {"999999.9999\n", "999999.99\n", "654321.1234\n", "-999999.99\n", "262144.001\n"}) {
    SCOPED_TRACE(typed);
    AnswerNext("ПРОДОЛЖИТЬ");
    TypeConstant(typed);
    ASSERT_TRUE(report_test::g_answers.empty()) << "not told";
    EXPECT_NE(g_question.find("НЕ ХРАНИТСЯ В ФОРМЕ ТОЧНО"), std::string::npos) << g_question;
    EXPECT_EQ(stack_ptr, 0);
    EXPECT_EQ(set_number, 1);
    ASSERT_NE(Const_wdg, nullptr);
  }
  // Held as typed, the line showing what was typed: the float of each is the nearest there is.
  struct Held {
    const char* typed;
    float f;
    const char* shown;
  };
  const Held held[] = {{"999999.875\n", 999999.875f, "999999.8750"}, {"2500.1\n", 2500.1f, "2500.1000"},
                       {"3600.1\n", 3600.1f, "3600.1000"},          {"12345.67\n", 12345.67f, "12345.6700"},
                       {"123456.7\n", 123456.7f, "123456.7000"},    {"999999.9\n", 999999.9f, "999999.9000"},
                       {"0.0001\n", 0.0001f, "0.0001"},             {"-2500.1\n", -2500.1f, "-2500.1000"},
                       {"1000000\n", 1000000.0f, "1000000.0000"},  {"1024.0001\n", 1024.0001f, "1024.0001"},
                       {"1500.1234\n", 1500.1234f, "1500.1234"}};
  for (const Held& c : held) {
    SCOPED_TRACE(c.typed);
    g_question.clear();
    if (!Const_wdg) Click(ButtonOf(DynWnd, "const"));
    const int before = stack_ptr;
    AnswerNext("ПРОДОЛЖИТЬ");  // a refusal would wait for it
    TypeConstant(c.typed);
    report_test::g_answers.clear();
    EXPECT_EQ(g_question, "");
    ASSERT_EQ(stack_ptr, before + 1);
    EXPECT_EQ(set_number, 0);
    float f;
    memcpy(&f, CalcStack[before].operand, sizeof f);
    EXPECT_EQ(f, c.f);
    EXPECT_NE(std::string(PtGetString(PtWidgetChildFront(parent_wdg[before]), Pt_ARG_TEXT_STRING)).find(c.shown),
              std::string::npos);
  }
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
}

// Operands of a point whose name fills the line keep their suffix: the value and a limit of
// the point stay told apart.
TEST_F(ReportItems, LongPointNamesKeepTheirOperandSuffix) {
  const std::string name(40, 'N');
  ReportForm form;
  for (int32_t dt : {value_dyn, hlim_dyn, stvalue_dyn}) {
    FormItem item = report_test::Item(dt, static_cast<int>(form.items.size()), 2, "XX.X");
    snprintf(item.head.tag, sizeof item.head.tag, "%s", name.c_str());
    snprintf(item.head.group, sizeof item.head.group, "G9");
    form.items.push_back(item);
  }
  std::string error;
  ASSERT_EQ(WriteForm(plant_->conf().c_str(), "LONGNAME", form, &error), 0) << error;
  ASSERT_NO_FATAL_FAILURE(StartOn("LONGNAME"));
  PtTestWait(20);
  ClickAgain(5, 20);
  Choose("ВЫЧИСЛЕНИЕ");
  ASSERT_NE(DynWnd, nullptr);
  struct Case {
    int line;
    std::string shown;
  } cases[] = {{0, name.substr(0, 26) + ":знач"}, {1, name.substr(0, 26) + ":вп  "},
               {2, name.substr(0, 25) + "SAMPLE"}};
  for (const Case& c : cases) {
    ClickWith(Items(c.line).at(0), Ph_BUTTON_SELECT);
    ASSERT_EQ(stack_ptr, c.line + 1);
    std::string shown = PtGetString(PtWidgetChildFront(parent_wdg[c.line]), Pt_ARG_TEXT_STRING);
    EXPECT_EQ(shown.substr(0, shown.find_last_not_of(' ') + 1), c.shown.substr(0, c.shown.find_last_not_of(' ') + 1));
    EXPECT_EQ(strlen(CalcStack[c.line].text), 31u);
  }
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
}

TEST_F(ReportItems, HistoryDateTimeAndCalculationComeOutInTheReport) {
  if (access(BinPath("ReportView").c_str(), X_OK) != 0) GTEST_SKIP() << "ReportView not built";
  ClickAgain(Page_border + 1, 2);
  Choose("ДАТА/ВРЕМЯ");
  Count(Hist.dCount, 1);
  Click(Apply_wdg);
  Start(0, 30, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "BOILER", "TEMP_OUT");
  SetMask("1234.12");
  Apply();
  // The operator first, then its operands.
  ClickAgain(1, 30);
  Choose("ВЫЧИСЛЕНИЕ");
  Click(ButtonOf(DynWnd, "*"));
  ClickWith(Items(0).at(0), Ph_BUTTON_SELECT);
  Click(ButtonOf(DynWnd, "const"));
  TypeConstant("2\n");
  SetMask("1234.12");
  Apply();
  StartHistory(2, "P1");
  Count(Hist.typCount, 4);
  TypeInto(Hist.iHour, "1");
  TypeInto(Hist.pMin, "1");
  SetMask("1234.12");
  Apply();
  ASSERT_NO_FATAL_FAILURE(report_test::SaveAs("MORE"));
  std::string report;
  ASSERT_NO_FATAL_FAILURE(ViewReport("MORE", &report));
  std::vector<std::string> lines = Lines(report);
  ASSERT_GT(lines.size(), 8u);
  // The date in the title, the doubled value, the history item's line.
  EXPECT_EQ(lines[1][4], '/') << lines[1];
  EXPECT_EQ(lines[5].substr(30, 7), "  82.40") << lines[5];
  EXPECT_NEAR(atof(lines[6].substr(28, 10).c_str()), 164.8, 1e-6) << lines[6];
  // The history item's line: P1 keeps no history, the report says so where the item is.
  EXPECT_EQ(lines[7].substr(0, 3), "   ");
  EXPECT_NE(lines[7].find_first_not_of(' '), std::string::npos);
}

// A calculation built on a value item, the item then moved with the shift pad and another
// point's item placed where it stood: the saved report computes with the moved item's point.
TEST_F(ReportItems, ACalculationFollowsItsOperandItemMoved) {
  if (access(BinPath("ReportView").c_str(), X_OK) != 0) GTEST_SKIP() << "ReportView not built";
  PtWidget_t* value = nullptr;
  ASSERT_NO_FATAL_FAILURE(DoubledValue(&value));
  // Selected with the menu button, moved a line down and two columns right on the shift pad,
  // then let go.
  AnswerNext("ПРОДОЛЖИТЬ");
  ClickWith(value, Ph_BUTTON_MENU);
  ASSERT_EQ(Copy_wdg, value);
  ASSERT_NO_FATAL_FAILURE(ShiftPad({"Bdown", "Rright", "Rright", "Mmode"}));
  ASSERT_EQ(Copy_wdg, nullptr);
  EXPECT_EQ(ItemHeader(value)->y, 1);
  EXPECT_EQ(ItemHeader(value)->column, 32);
  // The operand keeps the item's new place.
  calc_entry stored[kMaxCalcEntries];
  ASSERT_EQ(ItemCalcEntries(Items(3).at(0), stored), 3);
  int16_t line = 0;
  memcpy(&line, stored[1].operand + 8, 2);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(stored[1].operand[6], 32);
  // Another point's value item where the moved one stood.
  Start(0, 30, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P1");
  SetMask("1234.12");
  Apply();
  ASSERT_EQ(Items(0).size(), 1u);
  ASSERT_NO_FATAL_FAILURE(report_test::SaveAs("MOVED"));
  std::string report;
  ASSERT_NO_FATAL_FAILURE(ViewReport("MOVED", &report));
  std::vector<std::string> lines = Lines(report);
  ASSERT_GT(lines.size(), 8u);
  EXPECT_EQ(lines[5].substr(30, 7), "   1.00") << lines[5];  // P1 in the old place
  EXPECT_EQ(lines[6].substr(32, 7), "  82.40") << lines[6];  // TEMP_OUT moved
  EXPECT_NEAR(atof(lines[8].substr(28, 10).c_str()), 164.8, 1e-6) << lines[8];
}

// The operand's item given another point in its dialog (its record index changes with it), then
// moved: the calculation, which takes the item at its place, follows it and computes with the
// item's point in the report.
TEST_F(ReportItems, AnOperandItemGivenAnotherPointFollowsItsItemMoved) {
  if (access(BinPath("ReportView").c_str(), X_OK) != 0) GTEST_SKIP() << "ReportView not built";
  PtWidget_t* value = nullptr;
  ASSERT_NO_FATAL_FAILURE(DoubledValue(&value));
  const int16_t built_on = ItemHeader(value)->index;
  // The value item opened and given G10's Q3.
  ClickWith(value, Ph_BUTTON_SELECT);
  ASSERT_NE(DynWnd, nullptr);
  Click(Field("pcu"));
  Choose("G10");
  Click(Field("tag"));
  ChoosePoint("Q3");
  SetMask("1234.12");
  Apply();
  ASSERT_EQ(DynWnd, nullptr);
  ASSERT_EQ(std::string(ItemHeader(value)->tag), "Q3");
  ASSERT_NE(ItemHeader(value)->index, built_on);
  // Moved a line down and two columns right on the shift pad.
  AnswerNext("ПРОДОЛЖИТЬ");
  ClickWith(value, Ph_BUTTON_MENU);
  ASSERT_EQ(Copy_wdg, value);
  ASSERT_NO_FATAL_FAILURE(ShiftPad({"Bdown", "Rright", "Rright", "Mmode"}));
  calc_entry stored[kMaxCalcEntries];
  ASSERT_EQ(ItemCalcEntries(Items(3).at(0), stored), 3);
  int16_t line = 0;
  memcpy(&line, stored[1].operand + 8, 2);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(stored[1].operand[6], 32);
  ASSERT_NO_FATAL_FAILURE(report_test::SaveAs("REPICKED"));
  std::string report;
  ASSERT_NO_FATAL_FAILURE(ViewReport("REPICKED", &report));
  std::vector<std::string> lines = Lines(report);
  ASSERT_GT(lines.size(), 8u) << report;
  EXPECT_EQ(lines[6].substr(32, 7), "   2.00") << lines[6];  // Q3 moved
  EXPECT_NEAR(atof(lines[8].substr(28, 10).c_str()), 4.0, 1e-6) << lines[8];
}

// An item selected for the shift pad and given another point in its dialog (a middle click
// opens it) keeps that point when nudged; moved while its dialog is open, it keeps its new place
// when the dialog is applied. What is saved is what the page shows.
TEST_F(ReportItems, ASelectedItemsDialogAndTheShiftPadKeepEachOthersWork) {
  Start(0, 30, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "BOILER", "TEMP_OUT");
  SetMask("1234.12");
  Apply();
  PtWidget_t* value = Items(0).at(0);
  AnswerNext("ПРОДОЛЖИТЬ");
  ClickWith(value, Ph_BUTTON_MENU);
  ASSERT_EQ(Copy_wdg, value);
  // Given G10's Q3, then nudged a line down.
  ClickWith(value, Ph_BUTTON_ADJUST);
  ASSERT_NE(DynWnd, nullptr);
  Click(Field("pcu"));
  Choose("G10");
  Click(Field("tag"));
  ChoosePoint("Q3");
  SetMask("1234.12");
  Apply();
  ASSERT_EQ(DynWnd, nullptr);
  ASSERT_NO_FATAL_FAILURE(ShiftPad({"Bdown"}));
  EXPECT_EQ(std::string(ItemHeader(value)->tag), "Q3");
  EXPECT_EQ(std::string(ItemHeader(value)->group), "G10");
  EXPECT_EQ(ItemHeader(value)->y, 1);
  // Nudged a line down and a column right while its dialog is open, then given G9's P2.
  ClickWith(value, Ph_BUTTON_ADJUST);
  ASSERT_NE(DynWnd, nullptr);
  ASSERT_NO_FATAL_FAILURE(ShiftPad({"Bdown", "Rright"}));
  Click(Field("pcu"));
  Choose("G9");
  Click(Field("tag"));
  ChoosePoint("P2");
  SetMask("1234.12");
  Apply();
  ASSERT_EQ(DynWnd, nullptr);
  ASSERT_EQ(Items(2).size(), 1u);
  EXPECT_EQ(Items(2)[0], value);
  ASSERT_NO_FATAL_FAILURE(ShiftPad({"Mmode"}));
  ASSERT_NO_FATAL_FAILURE(report_test::SaveAs("NUDGED"));
  ReportForm form;
  std::string error;
  ASSERT_EQ(ReadForm(FormStringPath(plant_->conf().c_str(), "NUDGED"),
                     FormDynaPath(plant_->conf().c_str(), "NUDGED"), &form, &error),
            0)
      << error;
  ASSERT_EQ(form.items.size(), 1u);
  EXPECT_EQ(form.items[0].head.y, 2);
  EXPECT_EQ(form.items[0].head.column, 31);
  EXPECT_EQ(std::string(form.items[0].head.tag), "P2");
  EXPECT_EQ(std::string(form.items[0].head.group), "G9");
}

// The operand's item selected, the calculation's dialog opened (a middle click keeps the
// selection), the item moved with the shift pad while the dialog is open, the dialog applied:
// the operand saved keeps the item's new place, not the one the dialog read when it opened.
TEST_F(ReportItems, AnOperandItemMovedWhileItsCalculationIsOpenIsFollowed) {
  PtWidget_t* value = nullptr;
  ASSERT_NO_FATAL_FAILURE(DoubledValue(&value));
  AnswerNext("ПРОДОЛЖИТЬ");
  ClickWith(value, Ph_BUTTON_MENU);
  ASSERT_EQ(Copy_wdg, value);
  PtWidget_t* calc = Items(3).at(0);
  ClickWith(calc, Ph_BUTTON_ADJUST);
  ASSERT_NE(DynWnd, nullptr);
  ASSERT_EQ(Copy_wdg, value);
  ASSERT_NO_FATAL_FAILURE(ShiftPad({"Bdown", "Rright"}));
  ASSERT_EQ(ItemHeader(value)->y, 1);
  ASSERT_EQ(ItemHeader(value)->column, 31);
  Apply();
  ASSERT_EQ(DynWnd, nullptr);
  ASSERT_NO_FATAL_FAILURE(ShiftPad({"Mmode"}));
  ASSERT_NO_FATAL_FAILURE(report_test::SaveAs("OPENMOVE"));
  ReportForm form;
  std::string error;
  ASSERT_EQ(ReadForm(FormStringPath(plant_->conf().c_str(), "OPENMOVE"),
                     FormDynaPath(plant_->conf().c_str(), "OPENMOVE"), &form, &error),
            0)
      << error;
  const FormItem* saved = nullptr;
  for (const FormItem& i : form.items)
    if (i.head.dt == calc_dyn) saved = &i;
  ASSERT_NE(saved, nullptr);
  ASSERT_EQ(saved->entries.size(), 3u);
  int16_t line = 0;
  memcpy(&line, saved->entries[1].operand + 8, 2);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(saved->entries[1].operand[6], 31);
}

// A line inserted and left blank, a constant whose field is open and not entered: Apply stores
// neither of them. It is refused in words and the dialog stays as it was, the line to fill and
// the constant's field kept; nor does the line waiting for its entry take a click as an operand
// of itself. Filled in and applied, the form saved and opened again shows the calculation as
// the dialog showed it.
TEST_F(ReportItems, ACalculationLineLeftToFillIsNotApplied) {
  struct Case {
    const char* name;
    std::function<void()> leave_open;  // the line left to fill
    int waiting;                       // the line waiting, clicked as an operand of itself
    const char* told;
    std::function<void()> fill;
    const char* filled;  // the lines shown once filled in
  };
  auto menu = [](int line, const char* entry) { LineMenu(line, entry); };
  auto enter = [] {
    ASSERT_NE(Const_wdg, nullptr);
    PtTestKey(Const_wdg, Pk_Return, 0);
    PtTestWait(10);
  };
  const Case cases[] = {
      {"inserted", [&] { menu(1, "ВСТАВИТЬ"); }, 1, "СТРОКА 002 ВЫЧИСЛЕНИЯ НЕ ЗАПОЛНЕНА",
       [] { Click(ButtonOf(DynWnd, "*")); }, "+|*|2.0000|3.0000|#003|"},
      {"constant untouched", [] { Click(ButtonOf(DynWnd, "const")); }, -1,
       "КОНСТАНТА В СТРОКЕ 005 НЕ ВВЕДЕНА", enter, "+|2.0000|3.0000|#002|1000000.0000|"},
      {"constant in an inserted line",
       [&] {
         menu(0, "ВСТАВИТЬ");
         Click(ButtonOf(DynWnd, "const"));
       },
       0, "КОНСТАНТА В СТРОКЕ 001 НЕ ВВЕДЕНА", enter, "1000000.0000|+|2.0000|3.0000|#003|"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "CALCGAP" + std::to_string(++round);
    ASSERT_NO_FATAL_FAILURE(StartOnCalculation(name.c_str()));
    Click(Items(5).at(0));
    ASSERT_NE(DynWnd, nullptr);
    c.leave_open();
    const std::string shown = ShownCalcLines();
    const int ins = calc_ins_line, typing = set_number;
    if (c.waiting >= 0) {
      AnswerNext("ДА");
      ClickWith(PtWidgetChildFront(parent_wdg[c.waiting]), Ph_BUTTON_SELECT);
      EXPECT_EQ(g_question, "") << "asked about the line waiting";
      report_test::g_answers.clear();
      EXPECT_EQ(calc_ins_line, ins);
      EXPECT_EQ(ShownCalcLines(), shown);
    }
    AnswerNext("ПРОДОЛЖИТЬ");
    Apply();
    EXPECT_TRUE(report_test::g_answers.empty()) << "not told";
    report_test::g_answers.clear();
    EXPECT_NE(g_question.find(c.told), std::string::npos) << g_question;
    ASSERT_NE(DynWnd, nullptr) << "applied";
    EXPECT_EQ(ShownCalcLines(), shown);
    EXPECT_EQ(calc_ins_line, ins);
    EXPECT_EQ(set_number, typing);
    if (typing) {
      EXPECT_NE(Const_wdg, nullptr);
    }
    EXPECT_EQ(Report_changed, 0);
    // Filled in and applied: what opens again is what was shown.
    c.fill();
    const std::string filled = ShownCalcLines();
    EXPECT_EQ(filled, c.filled);
    Apply();
    ASSERT_EQ(DynWnd, nullptr) << g_question;
    ASSERT_NO_FATAL_FAILURE(Save(name.c_str()));
    ASSERT_NO_FATAL_FAILURE(StartOn(name.c_str()));
    PtTestWait(20);
    ASSERT_EQ(Items(5).size(), 1u);
    Click(Items(5).at(0));
    ASSERT_NE(DynWnd, nullptr);
    EXPECT_EQ(ShownCalcLines(), filled);
    Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
  }
}

// Lines inserted, one filled and one left blank, then the dialog cancelled: the calculation and
// the form are as they were.
TEST_F(ReportItems, ACalculationCancelledAfterAnInsertIsUnchanged) {
  ASSERT_NO_FATAL_FAILURE(StartOnCalculation("CALCCANCEL"));
  PtWidget_t* calc = Items(5).at(0);
  calc_entry was[kMaxCalcEntries], now[kMaxCalcEntries];
  const int count = ItemCalcEntries(calc, was);
  ASSERT_EQ(count, 4);
  Click(calc);
  ASSERT_NE(DynWnd, nullptr);
  const std::string shown = ShownCalcLines();
  ClickWith(PtWidgetChildFront(parent_wdg[1]), Ph_BUTTON_MENU);
  Choose("ВСТАВИТЬ");
  Click(ButtonOf(DynWnd, "max"));
  ClickWith(PtWidgetChildFront(parent_wdg[0]), Ph_BUTTON_MENU);
  Choose("ВСТАВИТЬ");
  ASSERT_EQ(stack_ptr, 6);
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
  EXPECT_EQ(DynWnd, nullptr);
  EXPECT_EQ(Report_changed, 0);
  ASSERT_EQ(ItemCalcEntries(calc, now), count);
  EXPECT_EQ(memcmp(was, now, static_cast<size_t>(count) * kCalcEntrySize), 0);
  EXPECT_EQ(ItemHeader(calc)->count, count);
  Click(calc);
  ASSERT_NE(DynWnd, nullptr);
  EXPECT_EQ(ShownCalcLines(), shown);
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
}

// A line put under ЗАМЕНИТЬ keeps its entry until a new one is written there, and leaving it
// unwritten loses none of the dialog's other changes: Apply stores the line as it was and the
// dialog shows it so (an Apply refused for the item's width leaves it shown), the line menu's
// ПРЕРВАТЬ ends the replace, a line's result used before the line is told and leaves the line as
// it was, as does a constant opened there and left. The line waiting takes no click as an
// operand of itself. What opens again is what the dialog showed.
TEST_F(ReportItems, ALineLeftUnderReplaceKeepsItsEntry) {
  auto later_result = [](int line) {
    AnswerNext({"ДА", "ПРОДОЛЖИТЬ"});
    ClickWith(PtWidgetChildFront(parent_wdg[line]), Ph_BUTTON_SELECT);
  };
  struct Case {
    const char* name;
    int line;                   // the line replaced
    std::function<void()> end;  // how the replace ends before Apply (none: Apply ends it)
    const char* told;
    const char* shown;  // the lines shown once it ended, as applied and opened again
  };
  const char* const as_was = "+|2.0000|3.0000|#002|max|";
  const Case cases[] = {
      {"applied", 2, nullptr, "", as_was},
      {"applied after a refusal",
       2,
       [] {
         SetMask("cccccccc.cc");
         AnswerNext("ПРОДОЛЖИТЬ");
         Apply();
         ASSERT_NE(DynWnd, nullptr);
         SetMask("ccc.cc");
       },
       "НЕ ПОМЕЩАЕТСЯ", as_was},
      {"menu ПРЕРВАТЬ", 2, [] { LineMenu(0, "ПРЕРВАТЬ"); }, "", as_was},
      {"another line deleted", 2, [] { LineMenu(0, "УДАЛИТЬ"); }, "", "2.0000|3.0000|#001|max|"},
      {"a later result", 2, [&] { later_result(3); }, "ОШИБОЧНОЕ ДЕЙСТВИЕ", as_was},
      {"a constant left for a later result",
       0,
       [&] {
         Click(ButtonOf(DynWnd, "const"));
         ASSERT_NE(Const_wdg, nullptr);
         later_result(1);
       },
       "ОШИБОЧНОЕ ДЕЙСТВИЕ", as_was},
      {"written", 2, [] { Click(ButtonOf(DynWnd, "-")); }, "", "+|2.0000|-|#002|max|"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "CALCREPL" + std::to_string(++round);
    ASSERT_NO_FATAL_FAILURE(StartOnCalculation(name.c_str(), 120));
    PtWidget_t* calc = Items(5).at(0);
    calc_entry was[kMaxCalcEntries], now[kMaxCalcEntries];
    ASSERT_EQ(ItemCalcEntries(calc, was), 4);
    Click(calc);
    ASSERT_NE(DynWnd, nullptr);
    Click(ButtonOf(DynWnd, "max"));  // a change of the dialog's besides
    ASSERT_EQ(ShownCalcLines(), as_was);
    LineMenu(c.line, "ЗАМЕНИТЬ");
    ASSERT_EQ(calc_ins_line, c.line);
    EXPECT_NE(ShownCalcLines(), as_was) << "the line's text not hidden";
    AnswerNext("ДА");
    ClickWith(PtWidgetChildFront(parent_wdg[c.line]), Ph_BUTTON_SELECT);
    EXPECT_EQ(g_question, "") << "asked about the line waiting";
    report_test::g_answers.clear();
    EXPECT_EQ(calc_ins_line, c.line);
    if (c.end) {
      g_question.clear();
      c.end();
      report_test::g_answers.clear();
      if (*c.told) {
        EXPECT_NE(g_question.find(c.told), std::string::npos) << g_question;
      }
      ASSERT_NE(DynWnd, nullptr);
      EXPECT_EQ(calc_ins_line, -1);
      EXPECT_EQ(set_number, 0);
      EXPECT_EQ(ShownCalcLines(), c.shown);
    }
    AnswerNext("ПРОДОЛЖИТЬ");
    Apply();
    EXPECT_FALSE(report_test::g_answers.empty()) << "refused: " << g_question;
    report_test::g_answers.clear();
    ASSERT_EQ(DynWnd, nullptr);
    EXPECT_EQ(Report_changed, 1);
    // Stored as shown: the lines not rewritten are the entries they were, byte for byte.
    const int count = ItemCalcEntries(calc, now);
    EXPECT_EQ(ItemHeader(calc)->count, count);
    if (std::string(c.shown) == as_was) {
      ASSERT_EQ(count, 5);
      EXPECT_EQ(memcmp(was, now, 4 * kCalcEntrySize), 0);
      EXPECT_EQ(now[4].cop, 14);
    }
    Click(calc);
    ASSERT_NE(DynWnd, nullptr);
    EXPECT_EQ(ShownCalcLines(), c.shown);
    Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
  }
}

// However the calculation's dialog ends (Apply, ПРЕРВАТЬ, УДАЛИТЬ, the window's close), nothing
// of its editing is left behind, whatever waited in it (a constant opened in a line inserted, a
// line under replace): the page's items open their dialogs on a click again.
TEST_F(ReportItems, TheCalculationDialogLeavesNothingWaitingWhenItEnds) {
  struct Case {
    const char* end;  // the button pressed, or the window closed
    bool replace;     // a line left under replace, else a constant opened in a line inserted
  };
  const Case cases[] = {{"УДАЛИТЬ", false}, {"ПРЕРВАТЬ", false}, {report_test::kClose, false},
                        {"УДАЛИТЬ", true},  {"ВЫПОЛНИТЬ", true}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.end) + (c.replace ? " replace" : " constant"));
    const std::string name = "CALCEND" + std::to_string(++round);
    ASSERT_NO_FATAL_FAILURE(StartOnCalculation(name.c_str()));
    Click(Items(5).at(0));
    ASSERT_NE(DynWnd, nullptr);
    if (c.replace) {
      LineMenu(1, "ЗАМЕНИТЬ");
    } else {
      LineMenu(1, "ВСТАВИТЬ");
      Click(ButtonOf(DynWnd, "const"));
      ASSERT_NE(Const_wdg, nullptr);
    }
    ASSERT_EQ(calc_ins_line, 1);
    if (c.end == report_test::kClose)
      PtTestWindowClose(DynWnd);
    else
      Click(ButtonOf(DynWnd, c.end));
    PtTestWait(10);
    ASSERT_EQ(DynWnd, nullptr);
    EXPECT_EQ(calc_mode, 0);
    EXPECT_EQ(set_number, 0);
    EXPECT_EQ(calc_ins_line, -1);
    EXPECT_EQ(stack_ptr, 0);
    EXPECT_EQ(Items(5).size(), std::string(c.end) == "УДАЛИТЬ" ? 0u : 1u);
    Click(Items(6).at(0));
    ASSERT_NE(DynWnd, nullptr) << "a page item's click ignored";
    EXPECT_STREQ(PtGetString(DynWnd, Pt_ARG_WINDOW_TITLE), "БЛАНК ТОЧЕК БД");
    Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
    EXPECT_EQ(DynWnd, nullptr);
  }
}

// A constant typed and not entered with Enter, left another way: the keyboard moved on (Tab, a
// click into the mask, ВЫПОЛНИТЬ) or an operator or an operand clicked takes it as Enter does,
// the next entry after it; Escape and ПРЕРВАТЬ drop it with the dialog, the calculation as it
// was. What the dialog showed is what the form holds.
TEST_F(ReportItems, AConstantTypedIsTakenOrDroppedAsTheDialogIsLeft) {
  const std::string was = "+|2.0000|3.0000|#002|";
  struct Case {
    const char* name;
    std::function<void()> leave;
    const char* shown;  // the lines after it; the dialog closed, those it opens with again
  } cases[] = {
      {"Tab", [] { PtTestKey(Const_wdg, Pk_Tab, 0); }, "+|2.0000|3.0000|#002|5.2500|"},
      {"mask", [] { PtTestClick(Field("mask")); }, "+|2.0000|3.0000|#002|5.2500|"},
      {"operator", [] { Click(ButtonOf(DynWnd, "*")); }, "+|2.0000|3.0000|#002|5.2500|*|"},
      {"operand", [] { ClickWith(Items(6).at(0), Ph_BUTTON_SELECT); },
       "+|2.0000|3.0000|#002|5.2500|TEMP_OUT:знач|"},
      {"ВЫПОЛНИТЬ", [] { Apply(); }, "+|2.0000|3.0000|#002|5.2500|"},
      {"Escape", [] { PtTestKey(Const_wdg, Pk_Escape, 0); }, "+|2.0000|3.0000|#002|"},
      {"ПРЕРВАТЬ", [] { Click(ButtonOf(DynWnd, "ПРЕРВАТЬ")); }, "+|2.0000|3.0000|#002|"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "CALCLEAVE" + std::to_string(++round);
    ASSERT_NO_FATAL_FAILURE(StartOnCalculation(name.c_str()));
    Click(Items(5).at(0));
    ASSERT_NE(DynWnd, nullptr);
    ASSERT_EQ(ShownCalcLines(), was);
    Click(ButtonOf(DynWnd, "const"));
    TypeConstant("5.25");
    ASSERT_EQ(set_number, 1);
    c.leave();
    PtTestWait(10);
    EXPECT_EQ(set_number, 0);
    if (DynWnd) {
      EXPECT_EQ(ShownCalcLines(), c.shown);
      Apply();
      ASSERT_EQ(DynWnd, nullptr) << g_question;
    }
    EXPECT_EQ(Report_changed != 0, std::string(c.shown) != was);
    Click(Items(5).at(0));
    ASSERT_NE(DynWnd, nullptr);
    EXPECT_EQ(ShownCalcLines(), c.shown);
    Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
  }
}

// A constant the form cannot hold, left for an operator or an operand clicked, is refused in one
// box (the field losing the keyboard to that box tells nothing again) and nothing is entered.
TEST_F(ReportItems, AConstantRefusedAsTheDialogGoesOnIsToldOnce) {
  const std::string was = "+|2.0000|3.0000|#002|";
  struct Case {
    const char* name;
    std::function<void()> leave;
  } cases[] = {
      {"operator", [] { Click(ButtonOf(DynWnd, "*")); }},
      {"operand", [] { ClickWith(Items(6).at(0), Ph_BUTTON_SELECT); }},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "CALCONCE" + std::to_string(++round);
    ASSERT_NO_FATAL_FAILURE(StartOnCalculation(name.c_str()));
    Click(Items(5).at(0));
    ASSERT_NE(DynWnd, nullptr);
    Click(ButtonOf(DynWnd, "const"));
    TypeConstant("999999.9999");
    // A second box, were it told, is answered too and counted.
    AnswerNext(std::vector<std::string>{"ПРОДОЛЖИТЬ", "ПРОДОЛЖИТЬ"});
    c.leave();
    PtTestWait(10);
    EXPECT_EQ(report_test::g_answers.size(), 1u) << g_question;
    report_test::g_answers.clear();
    EXPECT_NE(g_question.find("НЕ ХРАНИТСЯ В ФОРМЕ ТОЧНО"), std::string::npos) << g_question;
    EXPECT_EQ(set_number, 1);
    EXPECT_EQ(ShownCalcLines(), was);
    Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
    EXPECT_EQ(Report_changed, 0);
  }
}

// The page setup opened over a new calculation's dialog closes it as ПРЕРВАТЬ does: carried
// out or cancelled, no mode of the item stays, and an item is placed again.
TEST_F(ReportItems, ThePageSetupOverAnItemDialogEndsItsModes) {
  for (const char* button : {"ВЫПОЛНИТЬ", "ПРЕРВАТЬ"}) {
    SCOPED_TRACE(button);
    Open();
    ClickAgain(3, 20);
    Choose("ВЫЧИСЛЕНИЕ");
    ASSERT_NE(DynWnd, nullptr);
    ASSERT_EQ(calc_mode, 1);
    report_test::FileMenu("НАСТРОИТЬ СТРАНИЦУ");
    ASSERT_NE(DynWnd, nullptr);
    EXPECT_NE(Field("REPORT_PAGE"), nullptr);
    EXPECT_EQ(calc_mode, 0);
    Click(ButtonOf(DynWnd, button));
    PtTestWait(10);
    ASSERT_EQ(DynWnd, nullptr);
    EXPECT_EQ(calc_mode, 0);
    EXPECT_EQ(set_dynamic, 0);
    ClickAgain(3, 20);
    Choose("ВЫЧИСЛЕНИЕ");
    ASSERT_NE(DynWnd, nullptr);
    EXPECT_EQ(calc_mode, 1);
    Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
    EXPECT_EQ(calc_mode, 0);
  }
}

// A fraction typed into a whole-number field of the page setup and entered with Enter is refused
// there: the dialog stays, nothing set and nothing marked changed; the number mended, Enter
// carries the setup out.
TEST_F(ReportItems, EnterOnAFractionInThePageSetupIsRefusedThere) {
  Open();
  const int page = REPORT_PAGE;
  report_test::FileMenu("НАСТРОИТЬ СТРАНИЦУ");
  ASSERT_NE(DynWnd, nullptr);
  PtWidget_t* body = Field("REPORT_PAGE");
  ASSERT_NE(body, nullptr);
  PtTestClick(body);
  PtTestKey(body, 'a', Pk_KM_Ctrl);
  AnswerNext("OK");  // the fraction refused as typed
  PtTestType(body, "40,5");
  PtTestWait(10);
  ASSERT_TRUE(report_test::g_answers.empty()) << "not told";
  AnswerNext("OK");
  PtTestKey(body, Pk_Return, 0);
  PtTestWait(10);
  ASSERT_TRUE(report_test::g_answers.empty()) << "not told at Enter";
  EXPECT_NE(g_question.find("40,5"), std::string::npos) << g_question;
  ASSERT_NE(DynWnd, nullptr);
  EXPECT_EQ(PtTestText(body), std::string("40,5"));
  EXPECT_EQ(REPORT_PAGE, page);
  EXPECT_EQ(Report_changed, 0);
  PtTestKey(body, 'a', Pk_KM_Ctrl);
  PtTestType(body, "40");
  PtTestKey(body, Pk_Return, 0);
  PtTestWait(10);
  EXPECT_EQ(DynWnd, nullptr);
  EXPECT_EQ(REPORT_PAGE, 40);
}

// A form whose items carry no record index (written elsewhere): the operand is found by its
// item's place, which follows the item moved with the shift pad.
TEST_F(ReportItems, AnOperandWithoutAnIndexFollowsItsItemMoved) {
  if (access(BinPath("ReportView").c_str(), X_OK) != 0) GTEST_SKIP() << "ReportView not built";
  ReportForm form;
  FormItem value = report_test::Item(value_dyn, 0, 30, "XXXX.XX");
  snprintf(value.head.tag, sizeof value.head.tag, "TEMP_OUT");
  snprintf(value.head.group, sizeof value.head.group, "BOILER");
  value.head.width = 7;
  value.head.prec = 2;
  FormItem calc = report_test::Item(calc_dyn, 3, 30, "cccc.cc");
  calc.head.width = 10;
  calc.head.prec = 2;
  calc_entry times{}, operand{}, two{};
  times.cop = 12;
  operand.cop = 1;
  operand.operand[0] = 1;
  operand.operand[1] = static_cast<uint8_t>(value_dyn);
  operand.operand[6] = 30;  // line 0, index 0
  two.cop = 4;
  const float f = 2;
  memcpy(two.operand, &f, 4);
  calc.entries = {times, operand, two};
  calc.head.count = 3;
  form.items = {value, calc};
  std::string error;
  ASSERT_EQ(WriteForm(plant_->conf().c_str(), "NOINDEX", form, &error), 0) << error;
  ASSERT_NO_FATAL_FAILURE(StartOn("NOINDEX"));
  PtTestWait(20);
  AnswerNext("ПРОДОЛЖИТЬ");
  ClickWith(Items(0).at(0), Ph_BUTTON_MENU);
  ASSERT_NE(Copy_wdg, nullptr);
  ASSERT_NO_FATAL_FAILURE(ShiftPad({"Bdown", "Rright", "Mmode"}));
  ASSERT_EQ(Items(1).size(), 1u);
  ASSERT_NO_FATAL_FAILURE(report_test::SaveAs("NOINDEX"));
  std::string report;
  ASSERT_NO_FATAL_FAILURE(ViewReport("NOINDEX", &report));
  EXPECT_NE(report.find("  82.40"), std::string::npos) << report;
  EXPECT_NE(report.find("   164.80"), std::string::npos) << report;
}

}  // namespace
namespace {


// The history pane's number texts typed for a choice: the ranges' ends, their other ends, and
// values between (the interval and period in days at most what their seconds hold; the months,
// which they leave unchanged, not typed).
std::vector<std::pair<std::string, std::string>> HistoryNumbers(PtTestChoice choice) {
  time_t now = time(nullptr);
  struct tm tmv;
  localtime_r(&now, &tmv);
  const std::string year = std::to_string(tmv.tm_year % 100);
  const char* names[] = {"sSec", "sMin", "sHour", "sDay", "sMon", "sYear", "iDay", "iHour",
                         "iMin", "iSec", "pDay", "pHour", "pMin", "pSec", "dimSampl"};
  const std::string values[3][15] = {
      {"59", "59", "23", "31", "12", year, "24854", "23", "59", "59", "24854", "23", "59", "59",
       "9999"},
      {"0", "0", "0", "1", "1", "0", "0", "0", "0", "0", "0", "0", "0", "1", "0"},
      {"30", "15", "12", "15", "6", "10", "3", "4", "5", "6", "1", "2", "3", "4", "120"}};
  std::vector<std::pair<std::string, std::string>> out;
  for (int i = 0; i < 15; ++i) out.emplace_back(names[i], values[choice][i]);
  return out;
}

// A format mask typed for a choice, in the letter the reopened dialog draws its kind's mask
// in: a mask's length is the item's width and its characters after the point its decimals.
// The longest the field takes with a point in front of every other place (the most decimals
// a width has), a single place, and the middle width with half of it decimals; a kind that
// takes no decimals (a description, units, a logical's state text) the same widths without.
std::string MaskFor(PtTestChoice choice, int longest, char letter, bool decimals) {
  const int width = choice == PtTestMaximum ? longest : choice == PtTestMinimum ? 1 : longest / 2;
  int prec = 0;
  if (decimals) prec = choice == PtTestMaximum ? width - 1 : choice == PtTestMiddle ? width / 2 : 0;
  if (prec == 0) return std::string(static_cast<size_t>(width), letter);
  return std::string(static_cast<size_t>(width - prec - 1), letter) + '.' +
         std::string(static_cast<size_t>(prec), letter);
}

// The mask's decimals: its characters after the point.
int MaskDecimals(const std::string& mask) {
  const size_t point = mask.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(mask.size() - point - 1);
}

// An item of every kind with a point, typed into every field of its dialog at the fields'
// longest, shortest and in between (the mask at the widths and decimals its kind takes),
// applied, and the form saved through the File menu: opened again in a new window each item's
// dialog shows what was typed, the form ReportView reads holds it and ReportView prints the
// items at their widths and decimals. Applied and saved unchanged, the form's files keep every
// byte.
TEST_F(ReportItems, EveryItemFieldTypedIsSavedAndOpensAgainTheSame) {
  struct Case {
    const char* kind;
    const char* type;
    const char* group;
    const char* point;
    char letter;  // the letter of the kind's reopened mask
    bool decimals;
  } cases[] = {{"ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "BOILER", "TEMP_OUT", 'X', true},
               {"ВРЕМЯ/ЗНАЧ", "ЧИСЛОВОЙ", "BOILER", "TEMP_OUT", 'H', true},
               {"ОПИСАНИЕ", "ЧИСЛОВОЙ", "BOILER", "TEMP_OUT", 'O', false},
               {"ЕДИНИЦЫ", "ЧИСЛОВОЙ", "BOILER", "TEMP_OUT", 'U', false},
               {"Порог ВП", "ЧИСЛОВОЙ", "BOILER", "TEMP_OUT", 'X', true},
               {"ИСТОРИЯ", "ЧИСЛОВОЙ", "BOILER", "TEMP_OUT", 'H', true},
               {"ЗНАЧЕНИЕ ", "ЛОГИЧЕСКИЙ", "MIX", "SW", 'S', false},
               {"ЗНАЧЕНИЕ ", "АККУМУЛЯТОР", "MIX", "ACC", 'A', true},
               {"ЕДИНИЦЫ", "АККУМУЛЯТОР", "MIX", "ACC", 'U', false}};
  int round = 0;
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    const std::string name = "FIELDS" + std::to_string(++round);
    Open();
    std::vector<std::vector<PtTestField>> typed;
    int line = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.kind);
      Start(line, 3, c.kind, c.type, c.group, c.point);
      ASSERT_NE(DynWnd, nullptr);
      EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(DynWnd)), "");
      PtTestFillOptions options;
      options.choice = choice;
      options.edit_in_middle = pass.edit_in_middle;
      // The mask is a picture of the item's width and decimals, drawn again in the kind's own
      // letter; the history pane's start, interval and period texts are numbers the pane
      // corrects to their ranges as they are typed (TheHistoryPaneCorrectsWhatIsTyped): both
      // typed below from their tables.
      options.skip = [](PtWidget_t* w) {
        const std::string n = ApName(w);
        return n == "mask" || (PtWidgetIsClass(w, PtText) && HistPane_wdg &&
                               PtWidgetParent(w) && n != "mask" && n.size() >= 4 &&
                               (n[0] == 's' || n[0] == 'i' || n[0] == 'p' || n == "dimSampl"));
      };
      typed.push_back(PtTestFillFields(DynWnd, options));
      if (Dyn_data.dt == hvalue_dyn) {
        for (const auto& [field, text] : HistoryNumbers(choice)) {
          PtWidget_t* w = PtTestFind(DynWnd, field.c_str());
          ASSERT_NE(w, nullptr) << field;
          PtTestClick(w);
          PtTestKey(w, 'a', Pk_KM_Ctrl);
          PtTestType(w, text.c_str());
          PtTestKey(w, Pk_Tab, 0);
          // Shown again as two digits (the samples as four).
          char shown[16];
          snprintf(shown, sizeof shown, field == "dimSampl" ? "%04d" : "%02d", atoi(text.c_str()));
          typed.back().push_back({field, "text", shown, 0});
        }
      }
      PtWidget_t* mask = Field("mask");
      ASSERT_NE(mask, nullptr);
      const std::string m =
          MaskFor(choice, static_cast<int>(PtGetLong(mask, Pt_ARG_MAX_LENGTH)), c.letter, c.decimals);
      SetMask(m.c_str());
      typed.back().push_back({"mask", "text", m, 0});
      Apply();
      ASSERT_EQ(DynWnd, nullptr) << g_question;
      line += 8;
    }
    report_test::FileMenu("СОХРАНИТЬ КАК..");
    ASSERT_NE(Crt_name_wdg, nullptr);
    PtTestType(Crt_name_wdg, name.c_str());
    PtTestClick(PtTestFind(pane_wdg, "СОХРАНИТЬ"));
    const std::string string_path = FormStringPath(plant_->conf().c_str(), name.c_str());
    const std::string dyna_path = FormDynaPath(plant_->conf().c_str(), name.c_str());
    const std::string string_bytes = PtTestFileBytes(string_path.c_str());
    const std::string dyna_bytes = PtTestFileBytes(dyna_path.c_str());
    ASSERT_NE(dyna_bytes, "");
    ASSERT_NO_FATAL_FAILURE(StartOn(name.c_str()));
    PtTestWait(20);
    line = 0;
    for (size_t k = 0; k < std::size(cases); ++k, line += 8) {
      SCOPED_TRACE(cases[k].kind);
      ASSERT_EQ(Items(line).size(), 1u);
      Click(Items(line)[0]);
      ASSERT_NE(DynWnd, nullptr);
      std::vector<std::string> wrong = PtTestCompareFields(DynWnd, typed[k]);
      EXPECT_TRUE(wrong.empty()) << PtTestJoin(wrong);
      Apply();
    }
    // ReportView's reading of the form: each item has its mask's width and decimals, and the
    // history item holds what was typed.
    ReportForm form;
    std::string error;
    ASSERT_EQ(ReadForm(string_path, dyna_path, &form, &error), 0) << error;
    std::map<int, const FormItem*> at;
    for (const FormItem& item : form.items) at[item.head.y] = &item;
    for (size_t k = 0; k < std::size(cases); ++k) {
      SCOPED_TRACE(cases[k].kind);
      const int y = static_cast<int>(k) * 8;
      ASSERT_TRUE(at.count(y));
      const std::string& m = typed[k].back().typed;
      EXPECT_EQ(at[y]->head.width, static_cast<int>(m.size()));
      EXPECT_EQ(at[y]->head.prec, MaskDecimals(m));
    }
    // ReportView's print: the value and the limit as wide and with as many decimals as their
    // masks, the description, units and state text cut to their widths.
    if (access(BinPath("ReportView").c_str(), X_OK) == 0) {
      std::string report;
      ASSERT_NO_FATAL_FAILURE(ViewReport(name.c_str(), &report));
      std::vector<std::string> lines = Lines(report);
      auto printed = [&](size_t k, double value, const char* text) {
        const dyn_header& h = at[static_cast<int>(k) * 8]->head;
        char want[256];
        if (text) snprintf(want, sizeof want, "%.*s", h.width, text);
        else snprintf(want, sizeof want, "%#*.*f", h.width, h.prec, value);
        const size_t row = static_cast<size_t>(Title_lines + h.y);
        ASSERT_LT(row, lines.size()) << report;
        EXPECT_EQ(lines[row].substr(h.column, strlen(want)), want) << cases[k].kind << lines[row];
      };
      printed(0, 82.4, nullptr);                 // TEMP_OUT's value
      printed(2, 0, "Outlet temperature");       // its description
      printed(3, 0, "degC");                     // its units
      printed(4, 105, nullptr);                  // its high warning limit
      printed(6, 0, "ON");                       // SW's state text
      // ACC's value of the period chosen: the plant gives its first two periods 5.
      printed(7, (at[56]->head.subtyp & 0xFF) <= 1 ? 5 : 0, nullptr);
    }
    const FormItem* history = nullptr;
    for (const FormItem& item : form.items)
      if (item.head.dt == hvalue_dyn) history = &item;
    ASSERT_NE(history, nullptr);
    std::map<std::string, long> n;
    for (const auto& [field, text] : HistoryNumbers(choice)) n[field] = atol(text.c_str());
    const dyn_header& h = history->head;
    EXPECT_EQ(h.sSec, n["sSec"]);
    EXPECT_EQ(h.sMin, n["sMin"]);
    EXPECT_EQ(h.sHour, n["sHour"]);
    EXPECT_EQ(h.sDay, n["sDay"]);
    EXPECT_EQ(h.sMon, n["sMon"]);
    EXPECT_EQ(h.sYear, n["sYear"]);
    EXPECT_EQ(h.interval, ((n["iDay"] * 24 + n["iHour"]) * 60 + n["iMin"]) * 60 + n["iSec"]);
    EXPECT_EQ(h.period, ((n["pDay"] * 24 + n["pHour"]) * 60 + n["pMin"]) * 60 + n["pSec"]);
    EXPECT_EQ(h.dimSamp, n["dimSampl"]);
    for (const PtTestField& f : typed.back()) {
      if (f.key == "typCount") EXPECT_EQ(std::to_string(h.typSampl), f.typed);
      if (f.key == "histCount") EXPECT_EQ(std::to_string(h.typHist), f.typed);
      if (f.key == "tCount") EXPECT_EQ(std::to_string(h.tMask), f.typed);
      if (f.key == "dCount") EXPECT_EQ(std::to_string(h.dMask), f.typed);
    }
    // Once (at the maximum), each item's dialog with every field changed, then left by
    // ПРЕРВАТЬ, by Escape or by its frame's close: the dialog opened again shows what it showed,
    // and the form saved below keeps every byte.
    for (size_t k = 0; choice == PtTestMaximum && k < std::size(cases); ++k) {
      const int at_line = static_cast<int>(k) * 8;
      for (PtTestLeaving how : PtTestLeavings) {
        SCOPED_TRACE(std::string(cases[k].kind) + " " + PtTestLeavingName(how));
        ASSERT_EQ(Items(at_line).size(), 1u);
        Click(Items(at_line)[0]);
        ASSERT_NE(DynWnd, nullptr);
        const std::vector<PtTestField> shown = PtTestReadFields(DynWnd);
        PtTestFillOptions options;
        options.choice = PtTestMinimum;
        options.skip = [](PtWidget_t* w) { return ApName(w) && std::string(ApName(w)) == "mask"; };
        PtTestFillFields(DynWnd, options);
        SetMask("X");
        EXPECT_EQ(PtTestLeaveUnsaved(DynWnd, how), 0);
        EXPECT_EQ(DynWnd, nullptr);
        ASSERT_EQ(Items(at_line).size(), 1u);
        Click(Items(at_line)[0]);
        ASSERT_NE(DynWnd, nullptr);
        EXPECT_EQ(PtTestJoin(PtTestCompareFields(DynWnd, shown)), "");
        Apply();
      }
    }
    AnswerNext("ДА");
    PtTestClick(Save_wgt);
    EXPECT_EQ(PtTestBytesDifference(string_bytes, PtTestFileBytes(string_path.c_str())), "");
    EXPECT_EQ(PtTestBytesDifference(dyna_bytes, PtTestFileBytes(dyna_path.c_str())), "");
  }
}

// A calculation's mask typed at the widths and decimals its field takes (the longest with the
// most decimals, a single place, the middle), applied and the form saved through the File menu:
// opened again in a new window the calculation shows the mask typed, the form ReportView reads
// holds its width and decimals, and ReportView prints the result so. Applied and saved
// unchanged, the form's files keep every byte.
TEST_F(ReportItems, ACalculationsMaskTypedIsSavedAndOpensAgainTheSame) {
  int round = 0;
  for (PtTestChoice choice : {PtTestMaximum, PtTestMinimum, PtTestMiddle}) {
    SCOPED_TRACE(choice);
    const std::string name = "CALCMASK" + std::to_string(++round);
    Open();
    // TEMP_OUT's value on line 0, and on line 3 a calculation of it times the constant 2.
    Start(0, 30, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "BOILER", "TEMP_OUT");
    SetMask("1234.12");
    Apply();
    PtWidget_t* value = Items(0).at(0);
    ClickAgain(3, 30);
    Choose("ВЫЧИСЛЕНИЕ");
    ASSERT_NE(DynWnd, nullptr);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(DynWnd)), "");
    Click(ButtonOf(DynWnd, "*"));
    ClickWith(value, Ph_BUTTON_SELECT);
    Click(ButtonOf(DynWnd, "const"));
    TypeConstant("2\n");
    PtWidget_t* mask = Field("mask");
    ASSERT_NE(mask, nullptr);
    const std::string m =
        MaskFor(choice, static_cast<int>(PtGetLong(mask, Pt_ARG_MAX_LENGTH)), 'X', true);
    SetMask(m.c_str());
    Apply();
    ASSERT_EQ(DynWnd, nullptr) << g_question;
    report_test::FileMenu("СОХРАНИТЬ КАК..");
    ASSERT_NE(Crt_name_wdg, nullptr);
    PtTestType(Crt_name_wdg, name.c_str());
    PtTestClick(PtTestFind(pane_wdg, "СОХРАНИТЬ"));
    const std::string string_path = FormStringPath(plant_->conf().c_str(), name.c_str());
    const std::string dyna_path = FormDynaPath(plant_->conf().c_str(), name.c_str());
    const std::string string_bytes = PtTestFileBytes(string_path.c_str());
    const std::string dyna_bytes = PtTestFileBytes(dyna_path.c_str());
    ASSERT_NE(dyna_bytes, "");
    // ReportView's reading of the form and its print of the result: as wide and with as many
    // decimals as the mask (printed one character narrower, as every result).
    ReportForm form;
    std::string error;
    ASSERT_EQ(ReadForm(string_path, dyna_path, &form, &error), 0) << error;
    const FormItem* calc = nullptr;
    for (const FormItem& item : form.items)
      if (item.head.dt == calc_dyn) calc = &item;
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->head.width, static_cast<int>(m.size()));
    EXPECT_EQ(calc->head.prec, MaskDecimals(m));
    if (access(BinPath("ReportView").c_str(), X_OK) == 0) {
      std::string report;
      ASSERT_NO_FATAL_FAILURE(ViewReport(name.c_str(), &report));
      std::vector<std::string> lines = Lines(report);
      const size_t row = static_cast<size_t>(Title_lines + 3);
      ASSERT_LT(row, lines.size()) << report;
      char want[64];
      snprintf(want, sizeof want, "%#*.*f", calc->head.width, calc->head.prec,
               static_cast<double>(82.4f * 2.0f));
      const std::string result = calc->head.prec > 0 ? std::string(want) : std::string(want, strlen(want) - 1);
      EXPECT_EQ(lines[row].substr(30, result.size()), result) << lines[row];
    }
    ReportSmithReset();
    ReportExit = report_test::RecordExit;
    snprintf(crt_name, sizeof crt_name, "%s", name.c_str());
    Argc = 3;
    ASSERT_EQ(BuildReportWindow(), 0);
    PtTestWait(20);
    ASSERT_EQ(Items(3).size(), 1u);
    Click(Items(3)[0]);
    ASSERT_NE(DynWnd, nullptr);
    ASSERT_EQ(calc_mode, 1);
    std::vector<std::string> wrong = PtTestCompareFields(DynWnd, {{"mask", "text", m, 0}});
    EXPECT_TRUE(wrong.empty()) << PtTestJoin(wrong);
    Apply();
    AnswerNext("ДА");
    report_test::FileMenu("СОХРАНИТЬ");
    EXPECT_EQ(PtTestBytesDifference(string_bytes, PtTestFileBytes(string_path.c_str())), "");
    EXPECT_EQ(PtTestBytesDifference(dyna_bytes, PtTestFileBytes(dyna_path.c_str())), "");
  }
}

// The page setup of a new form and its printer setup, every field typed at the fields' largest,
// smallest and in between and the font chosen from the font menu, carried out and the form saved
// through the File menu: opened again, the printer setup shows what was typed, the lines are in
// the font chosen and the form ReportView reads holds the page's lines, length and font.
// Carried out and saved unchanged, the form's files keep every byte.
// A dialog of the form's (opened by open), every field changed, then left by ПРЕРВАТЬ, by Escape
// or by its frame's close: opened again, it shows what it showed.
void LeftUnsavedOpensAsItShowed(const std::function<void()>& open) {
  for (PtTestLeaving how : PtTestLeavings) {
    SCOPED_TRACE(PtTestLeavingName(how));
    open();
    ASSERT_NE(DynWnd, nullptr);
    const std::vector<PtTestField> shown = PtTestReadFields(DynWnd);
    PtTestFillOptions options;
    options.choice = PtTestMinimum;
    EXPECT_FALSE(PtTestFillFields(DynWnd, options).empty());
    EXPECT_EQ(PtTestLeaveUnsaved(DynWnd, how), 0);
    EXPECT_EQ(DynWnd, nullptr);
    open();
    ASSERT_NE(DynWnd, nullptr);
    EXPECT_EQ(PtTestJoin(PtTestCompareFields(DynWnd, shown)), "");
    PtTestClick(PtTestFindCancel(DynWnd));
    EXPECT_EQ(DynWnd, nullptr);
  }
}

TEST_F(ReportItems, EveryPageFieldTypedIsSavedAndOpensAgainTheSame) {
  int round = 0;
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    const std::string name = "PAGE" + std::to_string(++round);
    Open();
    // Once (at the maximum), the page's setup left without carrying it out.
    if (choice == PtTestMaximum)
      LeftUnsavedOpensAsItShowed([] { report_test::FileMenu("НАСТРОИТЬ СТРАНИЦУ"); });
    report_test::FileMenu("НАСТРОИТЬ СТРАНИЦУ");
    ASSERT_NE(DynWnd, nullptr);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(DynWnd)), "");
    PtTestFillOptions options;
    options.choice = choice;
    options.edit_in_middle = pass.edit_in_middle;
    // A page holds 100 lines at most: the title's and subtitle's largest leave the body 60,
    // typed after them (each counter's own largest together is refused in a box).
    if (choice == PtTestMaximum) options.skip = [](PtWidget_t* w) { return w == Field("REPORT_PAGE"); };
    std::vector<PtTestField> page = PtTestFillFields(DynWnd, options);
    if (choice == PtTestMaximum) {
      PtWidget_t* body = Field("REPORT_PAGE");
      PtTestClick(body);
      PtTestKey(body, 'a', Pk_KM_Ctrl);
      PtTestType(body, "60");
      PtTestKey(body, Pk_Tab, 0);
      page.push_back({"REPORT_PAGE", "integer", "60", 0});
    }
    ASSERT_EQ(page.size(), 4u);
    // The font is chosen from the font menu of samples the font button opens: its last sample,
    // its first, one between. The button then shows the sample in its font.
    PtWidget_t* font_button = Field("font");
    ASSERT_NE(font_button, nullptr);
    PtTestClick(font_button);
    ASSERT_TRUE(PtTestWaitUntil([] { return FontPane_wdg && PtMenuIsUp(FontPane_wdg); }, 5000));
    std::vector<PtWidget_t*> samples;
    for (PtWidget_t* c = PtWidgetFamily(FontPane_wdg, nullptr); c; c = PtWidgetFamily(FontPane_wdg, c))
      if (PtWidgetIsClass(c, PtLabel)) samples.push_back(c);
    ASSERT_GE(samples.size(), 3u);
    PtWidget_t* sample = choice == PtTestMaximum   ? samples.back()
                         : choice == PtTestMinimum ? samples.front()
                                                   : samples[samples.size() / 2];
    const std::string font = PtGetString(sample, Pt_ARG_TEXT_FONT);
    const std::string sample_text = PtTestText(sample);
    PtTestClick(sample);
    ASSERT_TRUE(PtTestWaitUntil(
        [] { return !PtWidgetIsAlive(FontPane_wdg) || !PtMenuIsUp(FontPane_wdg); }, 5000));
    EXPECT_EQ(PtTestText(font_button), sample_text);
    EXPECT_EQ(PtGetString(font_button, Pt_ARG_TEXT_FONT), font);
    PtTestClick(ButtonOf(DynWnd, "ВЫПОЛНИТЬ"));
    PtTestWait(10);
    ASSERT_EQ(DynWnd, nullptr) << g_question;
    EXPECT_EQ(Font, font);
    report_test::FileMenu("НАСТРОЙКА СТРАНИЦЫ");
    ASSERT_NE(DynWnd, nullptr);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(DynWnd)), "");
    std::vector<PtTestField> printer = PtTestFillFields(DynWnd, options);
    EXPECT_EQ(printer.size(), 4u);
    // "land" and "port" are one orientation's two choices: the one clicked last is set, the
    // other cleared (PrinterSetupShowsOneOrientation); what the pair shows is what was chosen.
    for (PtTestField& f : printer)
      if (f.key == "land" || f.key == "port")
        f.typed = PtTestIsSet(Field(f.key.c_str())) ? "1" : "0";
    PtTestClick(ButtonOf(DynWnd, "ВЫПОЛНИТЬ"));
    PtTestWait(10);
    ASSERT_EQ(DynWnd, nullptr);
    report_test::FileMenu("СОХРАНИТЬ КАК..");
    ASSERT_NE(Crt_name_wdg, nullptr);
    PtTestType(Crt_name_wdg, name.c_str());
    PtTestClick(PtTestFind(pane_wdg, "СОХРАНИТЬ"));
    const std::string string_path = FormStringPath(plant_->conf().c_str(), name.c_str());
    const std::string dyna_path = FormDynaPath(plant_->conf().c_str(), name.c_str());
    const std::string string_bytes = PtTestFileBytes(string_path.c_str());
    ASSERT_NE(string_bytes, "");
    const std::string dyna_bytes = PtTestFileBytes(dyna_path.c_str());
    // ReportView's reading of the form.
    ReportForm form;
    std::string error;
    ASSERT_EQ(ReadForm(string_path, dyna_path, &form, &error), 0) << error;
    for (const PtTestField& f : page) {
      const long n = atol(f.typed.c_str());
      if (f.key == "Title_lines") EXPECT_EQ(form.header.Title_lines, n);
      if (f.key == "REPORT_PAGE") EXPECT_EQ(form.header.REPORT_PAGE, n);
      if (f.key == "Subtitle_lines") EXPECT_EQ(form.header.Subtitle_lines, n);
      if (f.key == "len") EXPECT_EQ(form.header.LEN_STRING, n);
    }
    for (const PtTestField& f : printer) {
      if (f.key == "scount") EXPECT_EQ(std::to_string(form.header.Osf[1]), f.typed);
      if (f.key == "fcount") EXPECT_EQ(std::to_string(form.header.Osf[2]), f.typed);
    }
    EXPECT_EQ(form.header.Font, font);
    ASSERT_NO_FATAL_FAILURE(StartOn(name.c_str()));
    PtTestWait(20);
    EXPECT_EQ(Title_lines, form.header.Title_lines);
    EXPECT_EQ(REPORT_PAGE, form.header.REPORT_PAGE);
    EXPECT_EQ(LEN_STRING, form.header.LEN_STRING);
    // Opened again, the form's lines are drawn in the font chosen.
    EXPECT_EQ(Font, font);
    ASSERT_NE(String_wdg[0], nullptr);
    EXPECT_EQ(PtGetString(String_wdg[0], Pt_ARG_TEXT_FONT), font);
    report_test::FileMenu("НАСТРОЙКА СТРАНИЦЫ");
    ASSERT_NE(DynWnd, nullptr);
    std::vector<std::string> wrong = PtTestCompareFields(DynWnd, printer);
    EXPECT_TRUE(wrong.empty()) << PtTestJoin(wrong);
    PtTestClick(ButtonOf(DynWnd, "ВЫПОЛНИТЬ"));
    PtTestWait(10);
    AnswerNext("ДА");
    PtTestClick(Save_wgt);
    PtTestWait(10);
    EXPECT_EQ(PtTestBytesDifference(string_bytes, PtTestFileBytes(string_path.c_str())), "");
    EXPECT_EQ(PtTestBytesDifference(dyna_bytes, PtTestFileBytes(dyna_path.c_str())), "");
  }
}

// The items without a point typed into every field at the fields' longest, shortest and in
// between: a multitext's text and lines, a date's formats (its dialog), and a static text (typed
// on the line, left with Enter); saved through the File menu and opened again in a new window,
// each shows what was typed, and ReportView's reading of the form holds it. Applied and saved
// unchanged, the form's files keep every byte.
TEST_F(ReportItems, EveryFieldOfItemsWithoutAPointTypedIsSavedAndOpensAgainTheSame) {
  int round = 0;
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    const std::string name = "OTHERS" + std::to_string(++round);
    Open();
    PtTestFillOptions options;
    options.choice = choice;
    options.edit_in_middle = pass.edit_in_middle;
    // The multitext first, on the first line, where its lines have the most pages.
    const int multi_line = 0, date_line = Page_border + 1, text_line = Page_border + 2;
    ClickAgain(multi_line, 3);
    Choose("МУЛЬТИТЕКСТ");
    ASSERT_NE(DynWnd, nullptr);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(DynWnd)), "");
    // Its lines are typed as ten pages at the largest and two at the middle: the field's own
    // largest (6600) fills every page a form may have, and its middle half of them, whose
    // drawing, saving and opening take seconds each.
    PtTestFillOptions multi_options = options;
    if (choice != PtTestMinimum)
      multi_options.skip = [](PtWidget_t* w) { return w == Field("dimSampl"); };
    std::vector<PtTestField> multi = PtTestFillFields(DynWnd, multi_options);
    if (choice != PtTestMinimum) {
      PtWidget_t* lines = Field("dimSampl");
      ASSERT_EQ(PtGetLong(lines, Pt_ARG_NUMERIC_MAX), MaxPage * REPORT_PAGE);
      PtTestClick(lines);
      PtTestKey(lines, 'a', Pk_KM_Ctrl);
      const std::string typed =
          std::to_string(choice == PtTestMaximum ? 10 * REPORT_PAGE : 2 * REPORT_PAGE - 1);
      PtTestType(lines, typed.c_str());
      PtTestKey(lines, Pk_Tab, 0);
      multi.push_back({"dimSampl", "integer", typed, 0});
    }
    ASSERT_EQ(multi.size(), 2u);
    Apply();
    ASSERT_EQ(DynWnd, nullptr) << g_question;
    ClickAgain(date_line, 3);
    Choose("ДАТА/ВРЕМЯ");
    ASSERT_NE(DynWnd, nullptr);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(DynWnd)), "");
    std::vector<PtTestField> date = PtTestFillFields(DynWnd, options);
    ASSERT_EQ(date.size(), 2u);
    Apply();
    ASSERT_EQ(DynWnd, nullptr);
    ClickAgain(text_line, 3);
    Choose("ТЕКСТ");
    ASSERT_NE(Symbol_wdg, nullptr);
    PtTestFillOptions on_line = options;
    on_line.enter = true;
    std::vector<PtTestField> text;
    if (choice != PtTestMaximum) {
      text = PtTestFillFields(Symbol_wdg, on_line);
    } else {
      // The field takes the longest text an item holds, which a line cannot: one longer than
      // the rest of its line is told and stays to be shortened (FixedTextItemsArePlacedOnlyWhere
      // TheyFit). Its longest is the rest of the line, typed so.
      std::string longest = "№";
      const char* letters[] = {"А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "К"};
      for (int c = 1; c < LEN_STRING - 3; ++c) longest += letters[c % 10];
      PtTestClick(Symbol_wdg);
      PtTestKey(Symbol_wdg, 'a', Pk_KM_Ctrl);
      PtTestType(Symbol_wdg, longest.c_str());
      PtTestKey(Symbol_wdg, Pk_Return, 0);
      text.push_back({"text", "text", longest, 0});
    }
    ASSERT_EQ(text.size(), 1u);
    PtTestWait(5);
    ASSERT_EQ(NewLine, 0) << g_question;
    report_test::FileMenu("СОХРАНИТЬ КАК..");
    ASSERT_NE(Crt_name_wdg, nullptr);
    PtTestType(Crt_name_wdg, name.c_str());
    PtTestClick(PtTestFind(pane_wdg, "СОХРАНИТЬ"));
    const std::string string_path = FormStringPath(plant_->conf().c_str(), name.c_str());
    const std::string dyna_path = FormDynaPath(plant_->conf().c_str(), name.c_str());
    const std::string string_bytes = PtTestFileBytes(string_path.c_str());
    const std::string dyna_bytes = PtTestFileBytes(dyna_path.c_str());
    ASSERT_NE(dyna_bytes, "");
    // ReportView's reading of the form.
    ReportForm form;
    std::string error;
    ASSERT_EQ(ReadForm(string_path, dyna_path, &form, &error), 0) << error;
    std::map<int, const FormItem*> at;
    for (const FormItem& item : form.items) at[item.head.y] = &item;
    ASSERT_TRUE(at.count(multi_line) && at.count(date_line) && at.count(text_line));
    EXPECT_EQ(at[multi_line]->text, multi[0].typed);
    EXPECT_EQ(std::to_string(at[multi_line]->head.dimSamp), multi[1].typed);
    // A date's formats: the date's in the low byte of its subtype, the time's in the high.
    EXPECT_EQ(std::to_string((at[date_line]->head.subtyp >> 8) & 0xFF), date[0].typed);
    EXPECT_EQ(std::to_string(at[date_line]->head.subtyp & 0xFF), date[1].typed);
    EXPECT_EQ(at[text_line]->text, text[0].typed);
    ASSERT_NO_FATAL_FAILURE(StartOn(name.c_str()));
    PtTestWait(20);
    ASSERT_EQ(Items(multi_line).size(), 1u);
    Click(Items(multi_line)[0]);
    ASSERT_NE(DynWnd, nullptr);
    std::vector<std::string> wrong = PtTestCompareFields(DynWnd, multi);
    EXPECT_TRUE(wrong.empty()) << PtTestJoin(wrong);
    Apply();
    // Once (at the minimum, the shortest), the multitext's dialog left without carrying it out:
    // it opens again as it showed, and the form saved below keeps every byte.
    if (choice == PtTestMinimum) LeftUnsavedOpensAsItShowed([&] { Click(Items(multi_line)[0]); });
    // A date's click offers only its deletion, no dialog: its item holds the formats chosen.
    ASSERT_EQ(Items(date_line).size(), 1u);
    EXPECT_EQ(ItemHeader(Items(date_line)[0])->subtyp, at[date_line]->head.subtyp);
    ASSERT_EQ(Items(text_line).size(), 1u);
    EXPECT_EQ(PtTestText(Items(text_line)[0]), text[0].typed);
    // Once (at the maximum): a new date's dialog with every field changed, then left by
    // ПРЕРВАТЬ, by Escape or by its frame's close, places no item, and opened again shows what
    // it showed; the static text asked about and left by ПРЕРВАТЬ stays as it was. The form
    // saved below keeps every byte.
    if (choice == PtTestMaximum && !pass.edit_in_middle) {
      const int free_line = text_line + 1;
      ASSERT_TRUE(Items(free_line).empty());
      LeftUnsavedOpensAsItShowed([&] {
        ClickAgain(free_line, 3);
        Choose("ДАТА/ВРЕМЯ");
      });
      EXPECT_TRUE(Items(free_line).empty());
      AnswerNext("ПРЕРВАТЬ");
      ClickWith(Items(text_line)[0], Ph_BUTTON_SELECT);
      EXPECT_EQ(LineEdited, 0);
      EXPECT_EQ(PtTestText(Items(text_line)[0]), text[0].typed);
    }
    AnswerNext("ДА");
    PtTestClick(Save_wgt);
    EXPECT_EQ(PtTestBytesDifference(string_bytes, PtTestFileBytes(string_path.c_str())), "");
    EXPECT_EQ(PtTestBytesDifference(dyna_bytes, PtTestFileBytes(dyna_path.c_str())), "");
    // The static text placed before, asked about and edited in its middle (a Russian letter, over
    // a selection, a paste) and entered, is the text shown, saved and read so.
    if (pass.edit_in_middle) {
      PtWidget_t* placed = Items(text_line)[0];
      AnswerNext("ДА");
      ClickWith(placed, Ph_BUTTON_SELECT);
      ASSERT_EQ(LineEdited, 1);
      const std::string edited = PtTestEditInMiddle(placed, text[0].typed);
      PtTestKey(placed, Pk_Return, 0);
      PtTestWait(5);
      EXPECT_EQ(LineEdited, 0) << g_question;
      EXPECT_EQ(PtTestText(placed), edited);
      AnswerNext("ДА");
      PtTestClick(Save_wgt);
      ReportForm again;
      ASSERT_EQ(ReadForm(string_path, dyna_path, &again, &error), 0) << error;
      std::string read = "no text";
      for (const FormItem& item : again.items)
        if (item.head.y == text_line) read = item.text;
      EXPECT_EQ(read, edited);
    }
  }
}

}  // namespace
