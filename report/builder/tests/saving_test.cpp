// ReportSmith's window headless against a real server on a plant with the save period:
// saving and its questions, the line lock, the automatic save, new form, delete, the report
// request, and the report list for opening and saving under a name. The programs it would
// start are recorded.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/proc/proc.h"
#include "platform/testsupport/deepdir.h"
#include "platform/testsupport/testsupport.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"
#include "report/builder/tests/answers.h"
#include "demo/testing/report_plant.h"

namespace {

using dovrel::test::DeepDir;
using dovrel::test::ReadFile;
using dovrel::test::TempDir;
using dovrel::test::WriteFile;
using report_test::AnswerNext;
using report_test::g_exit_status;
using report_test::g_question;

// What ReportSmith would have started.
struct Started {
  int mode;
  std::string path;
  std::vector<std::string> argv;
  std::vector<std::string> env;  // empty: inherited
};
std::vector<Started> g_started;
int RecordStart(int mode, const char* path, char* const argv[], char* const envp[]) {
  Started s{mode, path, {}, {}};
  for (int i = 0; argv[i]; ++i) s.argv.emplace_back(argv[i]);
  for (int i = 0; envp && envp[i]; ++i) s.env.emplace_back(envp[i]);
  g_started.push_back(s);
  return mode == kReplaceProgram ? -1 : 4242;
}

using V = std::vector<std::string>;

// The program's own way of starting programs, kept before the tests replace it.
int (*const g_default_start)(int, const char*, char* const[], char* const[]) = ReportStart;

class ReportSaving : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new dovrel::test::RunDir;  // a messaging directory of its own
    tmp_ = new TempDir;
    plant_ = new dovrel::test::ReportPlant(tmp_->path(),
                                           "group _SYSTEM_DATA\n"
                                           "N PERIOD desc=\"Save period\" value=2.9 units=min\n",
                                           "RPS");
    up_ = plant_->ok() && plant_->Start() &&
          symlink(DOVREL_SOURCE_DIR "/report/builder/data", (plant_->mvr() + "/data").c_str()) == 0;
    mkdir((plant_->conf() + "/Reports_1/print").c_str(), 0755);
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
    g_exit_status = 1000;
    g_started.clear();
    g_question.clear();
  }
  void TearDown() override {
    ReportSmithReset();
    PtTestWait(10);
  }
  static std::string Conf() { return plant_->conf(); }
  static std::string Reports() { return Conf() + "/Reports_1/reports"; }
  // The program started as it is, on a new form ("-d"), or with -F on a form written now
  // under name.
  void Open(const char* name = nullptr) {
    if (name) {
      ReportForm form;
      std::string error;
      ASSERT_EQ(WriteForm(Conf().c_str(), name, form, &error), 0) << error;
    }
    Start(name);
  }
  // The program started on the form of that name as it is on disk (a new form for none).
  static void Start(const char* name) {
    ReportSmithReset();
    ReportExit = report_test::RecordExit;
    ReportStart = RecordStart;
    std::vector<const char*> args{"ReportSmith"};
    if (name) args.insert(args.end(), {"-F", name});
    args.push_back("-d");
    args.push_back(nullptr);
    ASSERT_EQ(ReportSmithInit(static_cast<int>(args.size()) - 1, const_cast<char**>(args.data())),
              kReportRunning);
    PtTestWait(20);
  }
  // The automatic save's period runs out (minutes at the shortest): its timer fires.
  static void SavePeriodEnds() { ASSERT_EQ(PtTestExpire(Dyn_timer_wdg), 0) << "the timer does not run"; }
  // A change that shows in the form's header when saved: the window made wider (the page
  // area's size goes into the header) and a line cleared.
  static void Change() {
    PhArea_t area{};
    PtWidgetArea(window, &area);
    const unsigned short before = dim_area.w;
    PtTestWindowResize(window, static_cast<unsigned short>(area.size.w + 10), area.size.h);
    ASSERT_NE(dim_area.w, before);
    ASSERT_NO_FATAL_FAILURE(report_test::ClearALine());
    g_question.clear();  // the clearing's questions: what comes next is asked anew
  }
  static std::string StringOf(const char* name) {
    return ReadFile(FormStringPath(Conf().c_str(), name));
  }
  // The File menu's entry of that text, activated.
  static void Menu(const char* entry) {
    PtTestClick(File_wgt);
    PtTestWait(10);
    PtWidget_t* menu = PtWidgetChildBack(File_wgt);
    for (PtWidget_t* c = PtWidgetChildFront(menu); c; c = PtWidgetBrotherInFront(c))
      if (!PtWidgetIsClass(c, PtSeparator) && std::string(PtTestText(c)) == entry) {
        PtTestClick(c);
        return;
      }
    ADD_FAILURE() << "no entry " << entry;
  }
  static Started Restart(const std::vector<std::string>& args) {
    return {kReplaceProgram, plant_->mvr() + "/bin/ReportSmith", args, {}};
  }
  static void ExpectStarted(const std::vector<Started>& expected) {
    ASSERT_EQ(g_started.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(g_started[i].mode, expected[i].mode);
      EXPECT_EQ(g_started[i].path, expected[i].path);
      EXPECT_EQ(g_started[i].argv, expected[i].argv);
    }
  }
  // The list window's entries, in order.
  static V ListEntries() {
    V out;
    if (!pane_wdg) return out;
    for (PtWidget_t* w = PtWidgetFamily(pane_wdg, nullptr); w; w = PtWidgetFamily(pane_wdg, w))
      if (PtWidgetIsClass(w, PtLabel) && PtWidgetFlags(w) & Pt_SELECTABLE) out.push_back(PtTestText(w));
    return out;
  }
  static PtWidget_t* Entry(const char* name) {
    for (PtWidget_t* w = PtWidgetFamily(pane_wdg, nullptr); w; w = PtWidgetFamily(pane_wdg, w))
      if (PtWidgetIsClass(w, PtLabel) && std::string(PtTestText(w)) == name) return w;
    return nullptr;
  }

  // A click into line's text and the item kind "ЗНАЧЕНИЕ " chosen from the menu it pops up:
  // the item dialog opens.
  static void OpenItemDialog(int line) {
    PtTestWindowEvent(window, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUS);
    report_test::ClickLine(String_wdg[line], Font, 10);
    PtWidget_t* entry = PtTestFind(nullptr, "ЗНАЧЕНИЕ ");
    ASSERT_TRUE(entry && PtTestIsVisible(entry)) << "no item-kind menu";
    PtTestClick(entry);
    ASSERT_TRUE(PtTestWaitUntil([] { return DynWnd != nullptr; }, 5000));
    PtTestWait(10);
  }
  // The item dialog's "ПРЕРВАТЬ".
  static void CancelItemDialog() {
    PtWidget_t* cancel = DynWnd ? PtTestFind(DynWnd, "ПРЕРВАТЬ") : nullptr;
    ASSERT_NE(cancel, nullptr);
    PtTestClick(cancel);
    PtTestWait(10);
    EXPECT_EQ(DynWnd, nullptr);
  }
  // A page added by the page counter stepped past the last page, "ДА".
  static void AddPage() {
    const int pages = NUM_PAGE + 1;
    AnswerNext("ДА");
    report_test::StepCounter(Pager_wdg, NUM_PAGE + 2);
    ASSERT_NE(g_question.find("ДОБАВИТЬ СТРАНИЦУ?"), std::string::npos) << g_question;
    ASSERT_EQ(NUM_PAGE + 1, pages + 1);
  }

  static dovrel::test::RunDir* run_;
  static TempDir* tmp_;
  static dovrel::test::ReportPlant* plant_;
  static bool up_;
};
dovrel::test::RunDir* ReportSaving::run_ = nullptr;
TempDir* ReportSaving::tmp_ = nullptr;
dovrel::test::ReportPlant* ReportSaving::plant_ = nullptr;
bool ReportSaving::up_ = false;

TEST_F(ReportSaving, LeavingAsksOnlyWhatItMust) {
  Open();
  AnswerNext("ДА");
  Menu("ВЫХОД");
  EXPECT_EQ(g_question, "ВЫЙТИ ИЗ РЕДАКТОРА?|");
  EXPECT_EQ(g_exit_status, 0);

  // A changed new form cannot be saved here: the user is sent to "СОХРАНИТЬ КАК..".
  Open();
  Change();
  g_exit_status = 1000;
  AnswerNext({"ДА", "ДА", "ПРОДОЛЖИТЬ"});
  Menu("ВЫХОД");
  EXPECT_NE(g_question.find("СОХРАНИТЬ ОТЧЕТ?"), std::string::npos);
  EXPECT_NE(g_question.find("Выполните: СОХРАНИТЬ КАК.."), std::string::npos);
  EXPECT_EQ(g_exit_status, 1000);
  EXPECT_EQ(Report_changed, 1);
}

TEST_F(ReportSaving, TheSaveButtonShowsTheChangedState) {
  Open();
  EXPECT_TRUE(PtWidgetFlags(Save_wgt) & Pt_BLOCKED);
  EXPECT_TRUE(PtWidgetFlags(Save_wgt) & Pt_GHOST);
  ASSERT_NO_FATAL_FAILURE(report_test::ClearALine());
  EXPECT_EQ(PtGetLong(Save_wgt, Pt_ARG_COLOR), 0xFF0000);
  // The changes not saved to open another form: they stay marked while the list is up (no
  // other form has taken their place), and a form without a name has nothing to save to.
  AnswerNext("НЕТ");
  Menu("ОТКРЫТЬ");
  EXPECT_NE(g_question.find("СОХРАНИТЬ НОВЫЙ ОТЧЕТ?"), std::string::npos) << g_question;
  EXPECT_NE(pane_wdg, nullptr);
  EXPECT_EQ(Report_changed, 1);
  EXPECT_EQ(PtGetLong(Save_wgt, Pt_ARG_COLOR), 0xFF0000);
  EXPECT_TRUE(PtWidgetFlags(Save_wgt) & Pt_GHOST);

  Open("BUTTON");
  Change();
  AnswerNext("ДА");
  PtTestClick(Save_wgt);
  EXPECT_EQ(Report_changed, 0);
  EXPECT_EQ(PtGetLong(Save_wgt, Pt_ARG_COLOR), 0);
  EXPECT_NE(StringOf("BUTTON").find(std::to_string(dim_area.w)), std::string::npos);
}

// A save the disk refuses at any stage is told; the form's files stay as they were (nothing
// beside them) and the work stays unsaved in the window, to be saved again.
TEST_F(ReportSaving, ASaveTheDiskRefusesIsToldAndTheWorkKept) {
  Open("DISK");
  const std::string dir = Reports() + "/DISK";
  const std::string s = StringOf("DISK"), d = ReadFile(FormDynaPath(Conf().c_str(), "DISK"));
  Change();
  for (const char* at : {"open", "write", "commit"}) {
    SCOPED_TRACE(at);
    {
      dovrel::test::FailingWrites failing(dir, at);
      AnswerNext({"ДА", "ПРОДОЛЖИТЬ"});
      PtTestClick(Save_wgt);
      PtTestWait(50);
    }
    EXPECT_NE(g_question.find("Не могу записать отчет"), std::string::npos) << g_question;
    EXPECT_EQ(StringOf("DISK"), s);
    EXPECT_EQ(ReadFile(FormDynaPath(Conf().c_str(), "DISK")), d);
    EXPECT_EQ(system(("test \"$(ls -A " + dir + " | wc -l)\" = 2").c_str()), 0);
    EXPECT_EQ(Report_changed, 1);
    EXPECT_FALSE(PtWidgetFlags(Save_wgt) & (Pt_BLOCKED | Pt_GHOST));
  }
  AnswerNext("ДА");
  PtTestClick(Save_wgt);
  EXPECT_EQ(Report_changed, 0);
  EXPECT_NE(StringOf("DISK").find(std::to_string(dim_area.w)), std::string::npos);
}

// The editor who opened the form has logged out, then an operator has logged in: the save,
// the automatic save, the save under a name and the deletion change nothing and are told; the
// work stays on screen. The editor back, the save goes through.
TEST_F(ReportSaving, SaveAndDeleteRefusedAfterALogout) {
  Open("MINE");
  const std::string form = StringOf("MINE");
  Change();
  int level = 0;
  ASSERT_EQ(LoginAM("boss", "", 0, &level, nullptr), 1);  // no users yet: 240
  for (auto [name, group] : {std::pair{"boss", 240}, std::pair{"op", 0x40}}) {
    UserRecord user{};
    snprintf(user.name, sizeof user.name, "%s", name);
    snprintf(user.password, sizeof user.password, "pw");
    memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
    ASSERT_EQ(AddUserAM(&user, group, nullptr), 1) << name;
  }
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  for (const char* then : {"", "op"}) {
    SCOPED_TRACE(then);
    if (*then) ASSERT_EQ(LoginAM(then, "pw", 0, &level, nullptr), 1);
    AnswerNext({"ДА", "ПРОДОЛЖИТЬ"});
    PtTestClick(Save_wgt);
    PtTestWait(50);
    EXPECT_NE(g_question.find("недостаточен для изменения отчетов"), std::string::npos)
        << g_question;
    SavePeriodEnds();
    EXPECT_EQ(StringOf("MINE"), form);
    EXPECT_EQ(Report_changed, 1);
    Menu("СОХРАНИТЬ КАК..");
    ASSERT_NE(Crt_name_wdg, nullptr);
    PtTestType(Crt_name_wdg, "OTHER");
    AnswerNext("ПРОДОЛЖИТЬ");
    PtTestClick(PtTestFind(pane_wdg, "СОХРАНИТЬ"));
    PtTestWait(50);
    EXPECT_NE(g_question.find("недостаточен для изменения отчетов"), std::string::npos)
        << g_question;
    EXPECT_NE(access((Reports() + "/OTHER").c_str(), F_OK), 0);
    EXPECT_STREQ(crt_name, "MINE");
    AnswerNext({"ДА", "ПРОДОЛЖИТЬ"});
    Menu("УДАЛИТЬ");
    PtTestWait(50);
    EXPECT_NE(g_question.find("недостаточен для изменения отчетов"), std::string::npos)
        << g_question;
    EXPECT_EQ(access(FormDirectory(Conf().c_str(), "MINE").c_str(), F_OK), 0);
    EXPECT_TRUE(g_started.empty());
  }
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  ASSERT_EQ(LoginAM("boss", "pw", 0, &level, nullptr), 1);
  AnswerNext("ДА");
  PtTestClick(Save_wgt);
  EXPECT_EQ(Report_changed, 0);
  EXPECT_NE(StringOf("MINE"), form);
}

// The lock as the dialogs take it: an item's dialog opened from a click into a line locks the
// current page's body lines but the clicked one, and its "ПРЕРВАТЬ" frees them; line mode's
// copy takes the line texts' editing only, and leaving it gives it back.
TEST_F(ReportSaving, TheLockTakesTheCurrentPagesBodyLinesOnly) {
  Open("LOCK");
  AddPage();  // a second page, left behind
  auto editable = [](int line) {
    return (PtGetLong(String_wdg[line], Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE) != 0;
  };
  auto blocked = [](int line) { return (PtWidgetFlags(Parent_wdg[line]) & Pt_BLOCKED) != 0; };
  const int title = Page_border, last = REPORT_PAGE - 1;
  OpenItemDialog(5);
  for (int line : {0, 30, last}) {
    EXPECT_FALSE(editable(line)) << line;
    EXPECT_TRUE(blocked(line)) << line;
  }
  EXPECT_TRUE(editable(title));
  EXPECT_FALSE(blocked(title));
  EXPECT_FALSE(blocked(REPORT_PAGE));  // the next page's first line
  CancelItemDialog();
  for (int line : {0, last}) {
    EXPECT_TRUE(editable(line)) << line;
    EXPECT_FALSE(blocked(line)) << line;
  }
  AnswerNext({"КОПИРОВАТЬ", "ПРОДОЛЖИТЬ"});
  report_test::ClickWith(report_test::Number(2), Ph_BUTTON_MENU);
  ASSERT_EQ(Line_wdg, report_test::Number(2));
  EXPECT_FALSE(editable(0));
  EXPECT_FALSE(blocked(0));
  EXPECT_TRUE(editable(title));
  report_test::ClickWith(report_test::Number(2), Ph_BUTTON_MENU);  // line mode left
  ASSERT_EQ(Line_wdg, nullptr);
  EXPECT_TRUE(editable(last));
  // The pages are turned while a dialog holds the lock (the page counter stays free): its
  // release frees the lines it locked, on whatever page is in front by then.
  OpenItemDialog(5);
  report_test::StepCounter(Pager_wdg, 2);
  ASSERT_EQ(cur_page, 1);
  CancelItemDialog();
  report_test::StepCounter(Pager_wdg, 1);
  ASSERT_EQ(cur_page, 0);
  for (int line : {0, last}) {
    EXPECT_FALSE(blocked(line)) << line;
    EXPECT_TRUE(editable(line)) << line;
  }
}

TEST_F(ReportSaving, TheSavePeriodComesFromTheDatabase) {
  struct Case {
    double minutes;
    long ms;
  } cases[] = {{2.9, 120000}, {1, 60000}, {0.99, 0}, {0, 0}, {-3, 0}, {1e300, kLongestTimerMs},
               {35791, 35791L * 60000}, {35792, kLongestTimerMs}};
  for (const Case& c : cases) EXPECT_EQ(SavePeriodMs(c.minutes), c.ms) << c.minutes;

  Open("AUTO");
  ASSERT_NE(Dyn_timer_wdg, nullptr);
  EXPECT_NE(uIndex, 0);
  EXPECT_EQ(MINUTE, 2);
  EXPECT_EQ(PtGetLong(Dyn_timer_wdg, Pt_ARG_TIMER_INITIAL), 120000);
  EXPECT_EQ(PtGetLong(Dyn_timer_wdg, Pt_ARG_TIMER_REPEAT), 120000);
  // When it fires a changed form is saved; an unchanged one is left alone.
  Change();
  SavePeriodEnds();
  EXPECT_EQ(Report_changed, 0);
  EXPECT_NE(StringOf("AUTO").find(std::to_string(dim_area.w)), std::string::npos);
  EXPECT_EQ(PtGetLong(Dyn_timer_wdg, Pt_ARG_TIMER_REPEAT), 120000);
  // A new form is never saved by it.
  Open();
  Change();
  SavePeriodEnds();
  EXPECT_EQ(Report_changed, 1);
}

// The automatic save comes while the engineer works: it writes the form as a save does (the
// trailing pages without items are not written) but takes nothing off the screen, not the page
// just added and in front, where an item may be in the making.
TEST_F(ReportSaving, TheAutomaticSaveLeavesTheScreenAsItIs) {
  Open("AUTOPAGE");
  ASSERT_NE(Dyn_timer_wdg, nullptr);
  AddPage();
  report_test::StepCounter(Pager_wdg, 2);
  ASSERT_EQ(cur_page, 1);
  Change();
  SavePeriodEnds();
  EXPECT_EQ(Report_changed, 0);
  EXPECT_EQ(StringOf("AUTOPAGE").substr(0, 5), "0000\n");
  EXPECT_EQ(NUM_PAGE, 1);
  EXPECT_EQ(cur_page, 1);
  EXPECT_EQ(PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_VALUE), 2);
  EXPECT_NE(String_wdg[REPORT_PAGE + 3], nullptr);
}

// A static text still being typed when the save period ends is not entered yet: the automatic
// save writes it as shown only where Enter would take it (an edited one running past its line's
// end goes as it was before), and leaves the form changed, so leaving asks about it.
TEST_F(ReportSaving, TheAutomaticSaveKeepsAStaticTextBeingTypedAskedAbout) {
  ReportForm form;
  form.items = {report_test::Item(string_dyn, 3, 122, "СТАРЫЙ")};
  std::string error;
  ASSERT_EQ(WriteForm(Conf().c_str(), "AUTOTEXT", form, &error), 0) << error;
  Start("AUTOTEXT");
  ASSERT_EQ(LEN_STRING, 128);
  auto saved = [&] {
    ReportForm back;
    std::string e;
    EXPECT_EQ(ReadForm(FormStringPath(Conf().c_str(), "AUTOTEXT"), FormDynaPath(Conf().c_str(), "AUTOTEXT"), &back, &e), 0) << e;
    std::vector<std::string> out;
    for (const FormItem& i : back.items)
      if (i.head.dt == string_dyn) out.push_back(std::to_string(i.head.y) + ":" + std::to_string(i.head.column) + ":" + i.text);
    return out;
  };
  // A new text typed and left open.
  PtTestWindowEvent(window, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUS);
  report_test::ClickLine(String_wdg[8], Font, 4);
  PtTestWait(5);
  PtWidget_t* entry = PtTestFind(nullptr, "ТЕКСТ");
  ASSERT_TRUE(entry && PtTestIsVisible(entry));
  PtTestClick(entry);
  PtTestWait(5);
  ASSERT_EQ(NewLine, 1);
  PtTestType(Symbol_wdg, "НОВЫЙ");
  ASSERT_EQ(Report_changed, 1);
  SavePeriodEnds();
  EXPECT_EQ(saved(), V({"3:122:СТАРЫЙ", "8:4:НОВЫЙ"}));
  EXPECT_EQ(Report_changed, 1);
  EXPECT_EQ(NewLine, 1);
  g_question.clear();
  AnswerNext("ПРЕРВАТЬ");
  PtTestWindowClose(window);
  PtTestWait(10);
  EXPECT_NE(g_question.find("СОХРАНИТЬ ОТЧЕТ?"), std::string::npos) << g_question;
  EXPECT_EQ(g_exit_status, 1000);
  // Entered, it is saved with the rest and the form is no longer changed.
  PtTestKey(Symbol_wdg, Pk_Return, 0);
  PtTestWait(5);
  ASSERT_EQ(NewLine, 0);
  SavePeriodEnds();
  EXPECT_EQ(Report_changed, 0);

  // The text at the line's end edited past it: the file keeps it as it was.
  PtWidget_t* placed = nullptr;
  for (PtWidget_t* c = PtWidgetChildFront(Parent_wdg[3]); c; c = PtWidgetBrotherInFront(c))
    if (ItemHeader(c)) placed = c;
  ASSERT_NE(placed, nullptr);
  AnswerNext("ДА");
  report_test::ClickWith(placed, Ph_BUTTON_SELECT);
  ASSERT_EQ(LineEdited, 1);
  PtTestKey(placed, Pk_End, 0);
  PtTestType(placed, "ЙЙ");
  ASSERT_EQ(Report_changed, 1);
  SavePeriodEnds();
  EXPECT_EQ(saved(), V({"3:122:СТАРЫЙ", "8:4:НОВЫЙ"}));
  EXPECT_EQ(Report_changed, 1);
  EXPECT_EQ(PtGetString(placed, Pt_ARG_TEXT_STRING), std::string("СТАРЫЙЙЙ"));
}

TEST_F(ReportSaving, ANewFormAsksForTheChangesFirst) {
  Open("KEEP");
  std::string before = StringOf("KEEP");
  Change();
  AnswerNext("ПРЕРВАТЬ");
  Menu("СОЗДАТЬ");
  EXPECT_NE(g_question.find("СОХРАНИТЬ ОТЧЕТ?"), std::string::npos);
  EXPECT_TRUE(g_started.empty());
  EXPECT_EQ(Report_changed, 1);
  EXPECT_EQ(StringOf("KEEP"), before);

  AnswerNext("ДА");
  Menu("СОЗДАТЬ");
  EXPECT_NE(StringOf("KEEP"), before);  // saved
  EXPECT_EQ(Report_changed, 0);
  ExpectStarted({Restart({"ReportSmith", "-d"})});

  // A changed new form: "ДА" keeps it, "НЕТ" starts afresh.
  Open();
  Change();
  g_started.clear();
  AnswerNext("ДА");
  Menu("СОЗДАТЬ");
  EXPECT_NE(g_question.find("ОТЧЕТ НЕ СОХРАНЕН, ПРЕРВАТЬ?"), std::string::npos);
  EXPECT_TRUE(g_started.empty());
  AnswerNext("НЕТ");
  Menu("СОЗДАТЬ");
  ExpectStarted({Restart({"ReportSmith", "-d"})});
}

TEST_F(ReportSaving, DeletingRemovesTheFormAndItsReportsOnly) {
  ReportForm form;
  std::string error;
  ASSERT_EQ(WriteForm(Conf().c_str(), "GONE2", form, &error), 0);
  const std::string rg = Conf() + "/Reports_1/rg/", print = Conf() + "/Reports_1/print/";
  ASSERT_EQ(mkdir((rg + "GONE").c_str(), 0755), 0);
  ASSERT_TRUE(WriteFile(rg + "GONE/day", "report"));
  ASSERT_TRUE(WriteFile(rg + "GONE_866_1", "report"));
  ASSERT_TRUE(WriteFile(print + "GONE", "print"));
  Open("GONE");
  AnswerNext("НЕТ");
  Menu("УДАЛИТЬ");
  EXPECT_NE(g_question.find("УДАЛИТЬ ОТЧЕТ?"), std::string::npos);
  EXPECT_EQ(access(FormDirectory(Conf().c_str(), "GONE").c_str(), F_OK), 0);
  EXPECT_TRUE(g_started.empty());

  AnswerNext("ДА");
  Menu("УДАЛИТЬ");
  for (const std::string& path : {FormDirectory(Conf().c_str(), "GONE"), rg + "GONE", print + "GONE"})
    EXPECT_NE(access(path.c_str(), F_OK), 0) << path;
  for (const std::string& path : {FormStringPath(Conf().c_str(), "GONE2"), rg + "GONE_866_1", Reports()})
    EXPECT_EQ(access(path.c_str(), F_OK), 0) << path;
  ExpectStarted({Restart({"ReportSmith", "-d"})});
}

// A form the disk does not let go (its directory made immutable; for a user other than root
// read-only does): the deletion is told and the form stays open.
TEST_F(ReportSaving, ADeletionTheDiskRefusesIsTold) {
  Open("STUCK");
  const std::string dir = FormDirectory(Conf().c_str(), "STUCK");
  const bool root = geteuid() == 0;
  const std::string lock = root ? "chattr +i " + dir + " 2>/dev/null" : "chmod 0555 " + dir;
  const std::string unlock = root ? "chattr -i " + dir + " 2>/dev/null" : "chmod 0755 " + dir;
  if (system(lock.c_str()) != 0) GTEST_SKIP() << "the file system keeps no file from root";
  struct Unlock {
    std::string command;
    ~Unlock() { EXPECT_EQ(system(command.c_str()), 0); }
  } unlocked{unlock};
  AnswerNext({"ДА", "ПРОДОЛЖИТЬ"});
  Menu("УДАЛИТЬ");
  PtTestWait(50);
  EXPECT_NE(g_question.find("Не могу удалить отчет"), std::string::npos) << g_question;
  EXPECT_EQ(access(FormStringPath(Conf().c_str(), "STUCK").c_str(), F_OK), 0);
  EXPECT_TRUE(g_started.empty());
  EXPECT_STREQ(crt_name, "STUCK");
}

TEST_F(ReportSaving, TheReportRequestStartsTheExecutorOnTheFormAsSaved) {
  Open("ASKED");
  std::string saved = StringOf("ASKED");
  Change();
  PtTestClick(RenderButton);
  ExpectStarted({{kStartBeside, plant_->mvr() + "/bin/ReportRun", {"ReportRun", "-F", "ASKED", "-d"}, {}}});
  const V& env = g_started[0].env;
  EXPECT_NE(std::find(env.begin(), env.end(), "HOME=" + Conf()), env.end());
  EXPECT_NE(std::find(env.begin(), env.end(), "SRVRNAME=RPS"), env.end());
  EXPECT_EQ(std::count_if(env.begin(), env.end(), [](const std::string& e) { return e.rfind("HOME=", 0) == 0; }), 1);
  EXPECT_EQ(StringOf("ASKED"), saved);
  EXPECT_EQ(Report_changed, 1);
  // An executor that cannot be started is told; the window goes on as it was.
  ReportStart = [](int, const char*, char* const[], char* const[]) {
    errno = ENOENT;
    return -1;
  };
  AnswerNext("ПРОДОЛЖИТЬ");
  PtTestClick(RenderButton);
  PtTestWait(50);
  EXPECT_NE(g_question.find("НЕ МОГУ ЗАПУСТИТЬ ОТЧЕТ"), std::string::npos) << g_question;
  EXPECT_NE(g_question.find(plant_->mvr() + "/bin/ReportRun"), std::string::npos) << g_question;
  EXPECT_EQ(Report_changed, 1);
}

// An installation root so long that its executor's path passes a thousand bytes: the path is
// given whole, not cut to <root>/bin/ReportRu, another program that is there.
TEST_F(ReportSaving, TheExecutorUnderALongRootIsStartedByItsWholePath) {
  Open("LONG");
  const std::string root = DeepDir(tmp_->path(), 1024 - strlen("/bin/ReportRu"));
  ASSERT_NE(root, "");
  ASSERT_EQ(mkdir((root + "/bin").c_str(), 0755), 0);
  ASSERT_TRUE(WriteFile(root + "/bin/ReportRu", "#!/bin/sh\n"));
  setenv("MVRPATH", root.c_str(), 1);
  ZarnPathsReset();
  PtTestClick(RenderButton);
  setenv("MVRPATH", plant_->mvr().c_str(), 1);
  ZarnPathsReset();
  ASSERT_EQ(g_started.size(), 1u);
  EXPECT_EQ(g_started[0].path, root + "/bin/ReportRun");
}

TEST_F(ReportSaving, SavingUnderANameAndOpening) {
  Open("OLD");
  std::string old = StringOf("OLD");
  Open();
  Change();
  Menu("СОХРАНИТЬ КАК..");
  ASSERT_NE(Crt_name_wdg, nullptr);
  EXPECT_EQ(PtTestText(pane_wdg), std::string("СПИСОК ОТЧЕТОВ"));
  PtTestType(Crt_name_wdg, "NEU");
  PtTestClick(PtTestFind(pane_wdg, "СОХРАНИТЬ"));
  EXPECT_TRUE(g_question.empty());  // a fresh name: no question
  EXPECT_STREQ(crt_name, "NEU");
  EXPECT_EQ(PtTestText(window), std::string("NEU"));
  EXPECT_EQ(Argc, 3);
  EXPECT_FALSE(StringOf("NEU").empty());
  EXPECT_FALSE(PtWidgetFlags(Save_wgt) & Pt_BLOCKED);
  EXPECT_FALSE(PtWidgetFlags(RenderButton) & Pt_GHOST);
  EXPECT_EQ(pane_wdg, nullptr);

  // An existing name asks; "НЕТ" keeps title, name and files.
  Change();
  Menu("СОХРАНИТЬ КАК..");
  PtTestClick(Entry("OLD"));
  EXPECT_EQ(PtTestText(Crt_name_wdg), std::string("OLD"));
  AnswerNext("НЕТ");
  PtTestClick(PtTestFind(pane_wdg, "СОХРАНИТЬ"));
  EXPECT_NE(g_question.find("ОТЧЕТ  'OLD'  УЖЕ СУЩЕСТВУЕТ."), std::string::npos);
  EXPECT_STREQ(crt_name, "NEU");
  EXPECT_EQ(PtTestText(window), std::string("NEU"));
  EXPECT_EQ(StringOf("OLD"), old);
  EXPECT_EQ(pane_wdg, nullptr);

  // Names that are no directory's are refused with the bell; the list stays.
  Menu("СОХРАНИТЬ КАК..");
  for (const char* bad : {"", ".", ".."}) {
    PtSetResource(Crt_name_wdg, Pt_ARG_TEXT_STRING, bad, 0);
    int bells = PtTestBellCount();
    PtTestClick(PtTestFind(pane_wdg, "СОХРАНИТЬ"));
    EXPECT_EQ(PtTestBellCount(), bells + 1) << bad;
    EXPECT_TRUE(pane_wdg && PtTestIsVisible(pane_wdg)) << bad;
  }
  EXPECT_STREQ(crt_name, "NEU");

  // Opening: the list by name, and a click restarts on the form.
  Open("NEU");
  Menu("ОТКРЫТЬ");
  V entries = ListEntries();
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
  EXPECT_NE(std::find(entries.begin(), entries.end(), "OLD"), entries.end());
  EXPECT_EQ(std::find(entries.begin(), entries.end(), "."), entries.end());
  EXPECT_EQ(std::find(entries.begin(), entries.end(), ".."), entries.end());
  PtTestClick(Entry("OLD"));
  ExpectStarted({Restart({"ReportSmith", "-F", "OLD", "-d"})});
  EXPECT_STREQ(crt_name, "NEU");  // kept while the restart has not happened
}

// "УЖЕ СУЩЕСТВУЕТ. ЗАМЕНИТЬ?" left with Escape or closed by its frame is "НЕТ": the form of
// that name stays byte for byte, and the one on screen keeps its name. Only "ДА" replaces.
TEST_F(ReportSaving, OnlyYesReplacesAFormOfTheSameName) {
  Open("THERE");
  const std::string s = StringOf("THERE"), d = ReadFile(FormDynaPath(Conf().c_str(), "THERE"));
  Open("HERE");
  Change();
  for (const char* answer : {"НЕТ", report_test::kEscape, report_test::kClose}) {
    SCOPED_TRACE(answer);
    Menu("СОХРАНИТЬ КАК..");
    ASSERT_NE(Crt_name_wdg, nullptr);
    PtTestType(Crt_name_wdg, "THERE");
    AnswerNext(answer);
    PtTestClick(PtTestFind(pane_wdg, "СОХРАНИТЬ"));
    ASSERT_TRUE(PtTestWaitUntil([] { return report_test::g_answers.empty(); }, 10000));
    EXPECT_NE(g_question.find("ОТЧЕТ  'THERE'  УЖЕ СУЩЕСТВУЕТ."), std::string::npos) << g_question;
    EXPECT_EQ(StringOf("THERE"), s);
    EXPECT_EQ(ReadFile(FormDynaPath(Conf().c_str(), "THERE")), d);
    EXPECT_STREQ(crt_name, "HERE");
    EXPECT_EQ(PtTestText(window), std::string("HERE"));
    EXPECT_EQ(Report_changed, 1);
    EXPECT_EQ(pane_wdg, nullptr);
  }
  ASSERT_NO_FATAL_FAILURE(report_test::SaveAs("THERE"));
  EXPECT_NE(StringOf("THERE"), s);
  EXPECT_EQ(Report_changed, 0);
}

// While "УЖЕ СУЩЕСТВУЕТ. ЗАМЕНИТЬ?" stands, an operator logs in at the node; then "ДА".
std::string g_replace_question;
int OperatorLogsInAndConfirms(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard || !g_replace_question.empty()) return Pt_CONTINUE;
  PtWidget_t* box = PtTestFind(nullptr, "message");
  PtWidget_t* yes = box && PtTestIsVisible(box) ? PtTestFind(PtFindDisjoint(box), "ДА") : nullptr;
  if (!yes) return Pt_CONTINUE;
  g_replace_question = PtTestText(box);
  int level = 0;
  if (LoginAM("op", "pw", 0, &level, nullptr) != 1) ADD_FAILURE() << "the operator not logged in";
  PtTestClick(yes);
  return Pt_CONTINUE;
}

// The replacement of a form of the same name is judged for the user in force when it is
// confirmed: an operator logged in while the question stood, the form of that name stays, the
// refusal is told and the form on screen keeps its name and its changes. It was replaced under
// the rights of the editor who had asked for it.
TEST_F(ReportSaving, AReplacementIsJudgedWhenItIsConfirmed) {
  Open("TAKEN");
  const std::string s = StringOf("TAKEN"), d = ReadFile(FormDynaPath(Conf().c_str(), "TAKEN"));
  Open("ASKING");
  Change();
  int level = 0;
  ASSERT_EQ(LoginAM("boss", "pw", 0, &level, nullptr), 1);  // without users: the super-user
  for (auto [name, group] : {std::pair{"boss", 240}, std::pair{"op", 0x40}}) {
    UserRecord user{};
    snprintf(user.name, sizeof user.name, "%s", name);
    snprintf(user.password, sizeof user.password, "pw");
    memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
    AddUserAM(&user, group, nullptr);  // made already where an earlier test made them
  }
  ASSERT_EQ(LoginAM("boss", "pw", 0, &level, nullptr), 1);
  Menu("СОХРАНИТЬ КАК..");
  ASSERT_NE(Crt_name_wdg, nullptr);
  PtTestType(Crt_name_wdg, "TAKEN");
  g_replace_question.clear();
  const unsigned timer = PtAppAddTimer(10, 10, OperatorLogsInAndConfirms, nullptr);
  AnswerNext("ПРОДОЛЖИТЬ");
  PtTestClick(PtTestFind(pane_wdg, "СОХРАНИТЬ"));
  EXPECT_TRUE(PtTestWaitUntil([] { return report_test::g_answers.empty(); }, 10000));
  PtAppRemoveTimer(timer);
  EXPECT_NE(g_replace_question.find("УЖЕ СУЩЕСТВУЕТ"), std::string::npos) << g_replace_question;
  EXPECT_NE(g_question.find("недостаточен для изменения отчетов"), std::string::npos) << g_question;
  EXPECT_EQ(StringOf("TAKEN"), s);
  EXPECT_EQ(ReadFile(FormDynaPath(Conf().c_str(), "TAKEN")), d);
  EXPECT_STREQ(crt_name, "ASKING");
  EXPECT_EQ(PtTestText(window), std::string("ASKING"));
  EXPECT_EQ(Report_changed, 1);
  ASSERT_EQ(LoginAM("boss", "pw", 0, &level, nullptr), 1);
}

// The questions asked before another form takes the window's place ("СОЗДАТЬ", "ОТКРЫТЬ"),
// left with Escape or closed by their frame, are "ПРЕРВАТЬ": nothing is started, no list
// opens, the work stays on screen marked changed.
TEST_F(ReportSaving, EscapeBeforeAnotherFormKeepsTheWork) {
  const struct {
    const char* form;  // null: a new form
    const char* entry;
    const char* question;
  } cases[] = {{"ASKED", "СОЗДАТЬ", "СОХРАНИТЬ ОТЧЕТ?"},
               {nullptr, "СОЗДАТЬ", "ОТЧЕТ НЕ СОХРАНЕН, ПРЕРВАТЬ?"},
               {"ASKED", "ОТКРЫТЬ", "СОХРАНИТЬ СНАЧАЛА ИЗМЕНЕНИЯ?"}};
  for (const auto& c : cases)
    for (const char* answer : {report_test::kEscape, report_test::kClose}) {
      SCOPED_TRACE(std::string(c.entry) + " " + c.question + " " + answer);
      Open(c.form);
      Change();
      g_started.clear();
      AnswerNext(answer);
      Menu(c.entry);
      ASSERT_TRUE(PtTestWaitUntil([] { return report_test::g_answers.empty(); }, 10000));
      PtTestWait(10);
      EXPECT_NE(g_question.find(c.question), std::string::npos) << g_question;
      EXPECT_TRUE(g_started.empty()) << "another form started";
      EXPECT_EQ(pane_wdg, nullptr);
      EXPECT_EQ(Report_changed, 1);
    }
}

// One report list at a time: a list opened while another is up takes its place, so that no
// list left behind saves under the name typed into the newer one, or finds no field of its own.
TEST_F(ReportSaving, ANewListTakesThePlaceOfTheOneUp) {
  Open("MINE");
  Change();
  Menu("СОХРАНИТЬ КАК..");
  PtWidget_t* first = pane_wdg;
  ASSERT_NE(Crt_name_wdg, nullptr);
  PtTestType(Crt_name_wdg, "FIRST");
  Menu("СОХРАНИТЬ КАК..");
  ASSERT_NE(Crt_name_wdg, nullptr);
  EXPECT_FALSE(PtWidgetIsAlive(first)) << "two lists up";
  PtTestType(Crt_name_wdg, "SECOND");
  PtTestClick(PtTestFind(pane_wdg, "СОХРАНИТЬ"));
  EXPECT_STREQ(crt_name, "SECOND");
  EXPECT_NE(access((Reports() + "/FIRST").c_str(), F_OK), 0);
  EXPECT_EQ(pane_wdg, nullptr);

  // A save-as list, then one for opening: the save-as list is gone with its field.
  Change();
  Menu("СОХРАНИТЬ КАК..");
  first = pane_wdg;
  ASSERT_NE(Crt_name_wdg, nullptr);
  AnswerNext("ДА");
  Menu("ОТКРЫТЬ");
  ASSERT_NE(pane_wdg, nullptr);
  EXPECT_NE(pane_wdg, first);
  EXPECT_FALSE(PtWidgetIsAlive(first)) << "a save-as list left without its field";
  EXPECT_EQ(Crt_name_wdg, nullptr);
  // The list closed by its frame: nothing points at it any longer.
  PtTestWindowClose(pane_wdg);
  PtTestWait(10);
  EXPECT_EQ(pane_wdg, nullptr);
}

// A form whose name is longer than the name field takes when typed, picked in the save-as
// list, is saved under its own name, not under the name's first characters.
TEST_F(ReportSaving, ALongNamePickedForSaveAsIsTakenWhole) {
  const std::string name = "MONTHLY_BOILER_HOUSE_REPORT";  // 27 characters
  Open(name.c_str());
  Change();
  Menu("СОХРАНИТЬ КАК..");
  ASSERT_NE(Entry(name.c_str()), nullptr);
  PtTestClick(Entry(name.c_str()));
  EXPECT_EQ(PtTestText(Crt_name_wdg), name);
  AnswerNext("ДА");
  PtTestClick(PtTestFind(pane_wdg, "СОХРАНИТЬ"));
  EXPECT_NE(g_question.find("'" + name + "'  УЖЕ СУЩЕСТВУЕТ."), std::string::npos) << g_question;
  EXPECT_EQ(crt_name, name);
  EXPECT_EQ(Report_changed, 0);
  struct stat st;
  EXPECT_NE(stat((Reports() + "/" + name.substr(0, 16)).c_str(), &st), 0) << "saved under a cut name";
}

// Saving under a new name that the disk refuses: told, the form keeps its name and title, and
// no empty form directory is left in the list.
TEST_F(ReportSaving, ASaveAsTheDiskRefusesKeepsTheName) {
  Open("KEEP");
  Change();
  {
    dovrel::test::FailingWrites failing(Reports() + "/OTHER", "write");
    Menu("СОХРАНИТЬ КАК..");
    ASSERT_NE(Crt_name_wdg, nullptr);
    PtTestType(Crt_name_wdg, "OTHER");
    AnswerNext("ПРОДОЛЖИТЬ");
    PtTestClick(PtTestFind(pane_wdg, "СОХРАНИТЬ"));
    PtTestWait(50);
  }
  EXPECT_NE(g_question.find("Не могу записать отчет"), std::string::npos) << g_question;
  EXPECT_STREQ(crt_name, "KEEP");
  EXPECT_EQ(PtTestText(window), std::string("KEEP"));
  EXPECT_NE(access((Reports() + "/OTHER").c_str(), F_OK), 0) << "an empty form left";
  EXPECT_EQ(Report_changed, 1);
}

// Under a configuration root longer than a hundred bytes a form with a Cyrillic name is saved
// under a new name and opened again: its file names are held whole.
TEST_F(ReportSaving, AFormUnderALongRootOpensAgain) {
  const std::string root = tmp_->path() + "/" + std::string(100, 'c');
  ASSERT_EQ(symlink(Conf().c_str(), root.c_str()), 0) << strerror(errno);
  const std::string conf = getenv("CONFPATH");
  setenv("CONFPATH", root.c_str(), 1);
  ZarnPathsReset();
  Open("КОТЕЛЬНАЯ");
  EXPECT_EQ(g_exit_status, 1000);
  EXPECT_EQ(std::string(StringFileName), root + "/Reports_1/reports/КОТЕЛЬНАЯ/string");
  Change();
  Menu("СОХРАНИТЬ КАК..");
  ASSERT_NE(Crt_name_wdg, nullptr);
  PtTestType(Crt_name_wdg, "СМЕНА");
  PtTestClick(PtTestFind(pane_wdg, "СОХРАНИТЬ"));
  EXPECT_STREQ(crt_name, "СМЕНА");
  EXPECT_EQ(std::string(DynFileName), root + "/Reports_1/reports/СМЕНА/dyna");
  Start("СМЕНА");
  EXPECT_EQ(g_exit_status, 1000);
  EXPECT_EQ(std::string(StringFileName), root + "/Reports_1/reports/СМЕНА/string");
  setenv("CONFPATH", conf.c_str(), 1);
  ZarnPathsReset();
  unlink(root.c_str());
}

TEST_F(ReportSaving, OpeningAChangedFormAsksFirst) {
  Open("ASK");
  Change();
  AnswerNext("ПРЕРВАТЬ");
  Menu("ОТКРЫТЬ");
  EXPECT_NE(g_question.find("СОХРАНИТЬ СНАЧАЛА ИЗМЕНЕНИЯ?"), std::string::npos);
  EXPECT_EQ(pane_wdg, nullptr);
  Open();
  Change();
  AnswerNext("ДА");
  Menu("ОТКРЫТЬ");
  EXPECT_NE(g_question.find("СОХРАНИТЬ НОВЫЙ ОТЧЕТ?"), std::string::npos);
  EXPECT_EQ(pane_wdg, nullptr);
  AnswerNext("НЕТ");
  Menu("ОТКРЫТЬ");
  EXPECT_EQ(Report_changed, 1);  // until another form is opened in its place
  EXPECT_NE(pane_wdg, nullptr);
}

// The list for opening does not hold the main window: a form changed while it is up is asked
// about again when a form is picked; Escape and the question's close keep the work and the
// form, and the list stays for another pick.
TEST_F(ReportSaving, AFormChangedWhileTheListIsUpIsAskedAboutAtThePick) {
  Open("PICKED");
  const struct {
    const char* form;       // null: a new form
    bool changed_before;    // the form was changed (and "НЕТ" answered) before the list came up
    const char* question;
  } cases[] = {{"EDITED", false, "СОХРАНИТЬ СНАЧАЛА ИЗМЕНЕНИЯ?"},
               {"EDITED", true, "СОХРАНИТЬ СНАЧАЛА ИЗМЕНЕНИЯ?"},
               {nullptr, false, "СОХРАНИТЬ НОВЫЙ ОТЧЕТ?"},
               {nullptr, true, "СОХРАНИТЬ НОВЫЙ ОТЧЕТ?"}};
  for (const auto& c : cases)
    for (const char* answer : {report_test::kEscape, report_test::kClose}) {
      SCOPED_TRACE(std::string(c.form ? c.form : "new") + (c.changed_before ? " changed " : " ") + answer);
      Open(c.form);
      if (c.changed_before) {
        Change();
        AnswerNext("НЕТ");
      }
      Menu("ОТКРЫТЬ");
      ASSERT_NE(pane_wdg, nullptr);
      Change();
      const unsigned short width = dim_area.w;
      g_started.clear();
      AnswerNext(answer);
      PtTestClick(Entry("PICKED"));
      ASSERT_TRUE(PtTestWaitUntil([] { return report_test::g_answers.empty(); }, 10000));
      PtTestWait(10);
      EXPECT_NE(g_question.find(c.question), std::string::npos) << g_question;
      EXPECT_TRUE(g_started.empty()) << "another form started";
      EXPECT_EQ(Report_changed, 1);
      EXPECT_EQ(dim_area.w, width);
      EXPECT_STREQ(crt_name, c.form ? c.form : "");
      EXPECT_NE(pane_wdg, nullptr);

      // Given up at the pick, the form picked takes the window's place.
      g_question.clear();
      AnswerNext("НЕТ");
      PtTestClick(Entry("PICKED"));
      EXPECT_NE(g_question.find(c.question), std::string::npos) << g_question;
      ExpectStarted({Restart({"ReportSmith", "-F", "PICKED", "-d"})});
    }

  // Nothing changed since the answer: the pick asks nothing more.
  Open("EDITED");
  Change();
  AnswerNext("НЕТ");
  Menu("ОТКРЫТЬ");
  g_started.clear();
  g_question.clear();
  PtTestClick(Entry("PICKED"));
  EXPECT_TRUE(g_question.empty()) << g_question;
  ExpectStarted({Restart({"ReportSmith", "-F", "PICKED", "-d"})});
}

TEST_F(ReportSaving, TheNameFieldTakesNameCharactersOnly) {
  Open();
  Menu("СОХРАНИТЬ КАК..");
  struct Case {
    const char* typed;
    bool kept;
  } cases[] = {{"a", true}, {"7", true}, {"_", true}, {".", true}, {"Ж", true}, {"я", true},
               {" ", false}, {"-", false}, {"/", false}, {"Щ", false}, {"Ё", false}, {"é", false}};
  for (const Case& c : cases) {
    PtSetResource(Crt_name_wdg, Pt_ARG_TEXT_STRING, "X", 0);
    PtTestType(Crt_name_wdg, c.typed);
    EXPECT_EQ(PtTestText(Crt_name_wdg), std::string("X") + (c.kept ? c.typed : "")) << c.typed;
    // The same in the middle of the name, the caret after what was kept.
    PtSetResource(Crt_name_wdg, Pt_ARG_TEXT_STRING, "XY", 0);
    PtTestKey(Crt_name_wdg, Pk_Home, 0);
    PtTestKey(Crt_name_wdg, Pk_Right, 0);
    PtTestType(Crt_name_wdg, c.typed);
    PtTestType(Crt_name_wdg, "Z");
    EXPECT_EQ(PtTestText(Crt_name_wdg), std::string("X") + (c.kept ? c.typed : "") + "ZY") << c.typed;
  }
  // A paste into the middle keeps its name characters only.
  PtSetResource(Crt_name_wdg, Pt_ARG_TEXT_STRING, "XY", 0);
  PtTestKey(Crt_name_wdg, Pk_Home, 0);
  PtTestKey(Crt_name_wdg, Pk_Right, 0);
  PtTestPaste(Crt_name_wdg, "a b-Ж/Щ");
  EXPECT_STREQ(PtTestText(Crt_name_wdg), "XabЖY");
}

TEST_F(ReportSaving, AnUnreadableReportsDirectoryIsTold) {
  Open();
  Change();
  Menu("СОХРАНИТЬ КАК..");
  ASSERT_NE(Crt_name_wdg, nullptr);
  std::string moved = Conf() + "/Reports_1/moved";
  ASSERT_EQ(rename(Reports().c_str(), moved.c_str()), 0);
  // The form's directory cannot be made: told, and the form stays as it was.
  PtTestType(Crt_name_wdg, "LOST");
  AnswerNext("ПРОДОЛЖИТЬ");
  PtTestClick(PtTestFind(pane_wdg, "СОХРАНИТЬ"));
  EXPECT_NE(g_question.find("Не могу создать директорию"), std::string::npos);
  EXPECT_STREQ(crt_name, "");
  EXPECT_EQ(Argc, 1);
  // The list cannot be read: told, and it does not open.
  Open();
  AnswerNext("ПРОДОЛЖИТЬ");
  Menu("ОТКРЫТЬ");
  EXPECT_NE(g_question.find("Не могу открыть директорию"), std::string::npos);
  EXPECT_EQ(pane_wdg, nullptr);
  EXPECT_EQ(g_exit_status, 1000);
  ASSERT_EQ(rename(moved.c_str(), Reports().c_str()), 0);
}

}  // namespace

namespace {

// The executor really started, beside the program and without a shell, and reaped when it
// ends: a stand-in ReportRun under an installation root of its own tells its arguments and
// HOME.
TEST_F(ReportSaving, TheExecutorIsStartedAndReaped) {
  Open("REAL");
  TempDir root;
  ASSERT_EQ(mkdir((root / "bin").c_str(), 0755), 0);
  const std::string out = root / "told";
  ASSERT_TRUE(WriteFile(root / "bin/ReportRun",
                        "#!/bin/sh\necho \"$# $1 $2 $3 $HOME $SRVRNAME\" > '" + out + "'\n"));
  ASSERT_EQ(chmod((root / "bin/ReportRun").c_str(), 0755), 0);
  setenv("MVRPATH", root.path().c_str(), 1);
  ZarnPathsReset();
  static int pid = 0;
  ReportStart = [](int mode, const char* path, char* const argv[], char* const envp[]) {
    return pid = g_default_start(mode, path, argv, envp);
  };
  PtTestClick(RenderButton);
  ASSERT_GT(pid, 0);
  setenv("MVRPATH", plant_->mvr().c_str(), 1);
  ZarnPathsReset();
  int told = 0;
  for (int i = 0; i < 100 && !told; ++i) {
    PtTestWait(50);
    told = ReadFile(out).find('\n') != std::string::npos;
  }
  EXPECT_EQ(ReadFile(out), "3 -F REAL -d " + Conf() + " RPS\n");
  // Reaped by the program once its timer has looked: no longer a child of this process.
  PtTestWait(1500);
  EXPECT_EQ(proc_reap(pid, nullptr, false), -1);
}

}  // namespace
