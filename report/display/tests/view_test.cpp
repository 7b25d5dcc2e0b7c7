// ReportView run as the operator and ReportRun run it, against the real server on a plant of
// the test's own: the items computed into the text report, the pages kept and removed, the
// three text formats, the start-up failures; and the window driven in the test's process.
#include <gtest/gtest.h>
#include <locale.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "client/timestamp.h"
#include "client/codepage.h"
#include "client/records.h"
#include "demo/testing/histgen.h"
#include "platform/gui/events.h"
#include "platform/testsupport/windowfit.h"
#include "platform/gui/fonts.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/report_plant.h"
#include "report/display/reportview.h"

extern char** environ;

namespace {

using dovrel::test::BinPath;
using dovrel::test::Child;
using dovrel::test::ReadFile;
using dovrel::test::WriteFile;

constexpr const char* kServer = "RPV";

std::vector<std::string> Lines(const std::string& text, const char* end = "\n") {
  std::vector<std::string> out;
  size_t at = 0, n;
  while ((n = text.find(end, at)) != std::string::npos) {
    out.push_back(text.substr(at, n - at));
    at = n + strlen(end);
  }
  return out;
}

std::string Cp866(const std::string& utf) {
  std::vector<char> out(utf.size() + 1);
  unc_to_cp866(utf.c_str(), out.data(), static_cast<int>(out.size()));
  return out.data();
}

// Clicks the button of this text in the next modal question once it is up (an empty text
// closes the question through the window manager); the question's texts are kept.
std::string g_answer, g_question;
// The answers to the questions after the next one, and every question answered.
std::vector<std::string> g_then, g_asked;
int AnswerProc(void*, unsigned) {
  // Its clicks process events, this timer's next tick too: not again inside itself.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message || !PtTestIsVisible(message)) return Pt_CONTINUE;
  PtWidget_t* win = PtGetWindow(message);
  g_question = PtTestText(message);
  for (const char* b : {"btn1", "btn2", "btn3"})
    if (PtWidget_t* w = PtTestFind(win, b)) g_question += std::string("|") + PtTestText(w);
  g_asked.push_back(g_question);
  const std::string answer = g_answer;
  const bool more = !g_then.empty();
  if (more) {
    g_answer = g_then.front();
    g_then.erase(g_then.begin());
  }
  if (answer.empty()) PtTestWindowClose(win);
  else PtTestClick(PtTestFind(win, answer.c_str()));
  return more ? Pt_CONTINUE : Pt_END;
}
void AnswerNext(const char* button) {
  g_answer = button;
  g_question.clear();
  g_then.clear();
  g_asked.clear();
  PtAppAddTimer(30, 30, AnswerProc, nullptr);
}
int g_exit = 1000;
void RecordExit(int status) { g_exit = status; }

struct ViewRun {
  int code = -1000;
  std::string out;
};

class ReportViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // History windows are local times: a zone of our own, without summer time.
    setenv("TZ", "MSK-3", 1);
    tzset();
    for (const char* p : {"Zarn", "DemoPlant", "ReportView"})
      if (access(BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
    plant_ = std::make_unique<dovrel::test::ReportPlant>(
        tmp_.path(),
        "group BOILER\n"
        "N PI desc=\"Температура котла\" value=3.14159 units=degC eu=0,150 "
        "limits=120,105,40,20 prec=2\n"
        "L BURNER desc=\"Burner\" state=1 states=Off,On\n"
        "group METERING\n"
        "A GAS_TOTAL desc=\"Gas total\" value=152340.5\n"
        "group HIST\n"
        "N HN desc=\"History numeric\" value=50 eu=0,100 prec=1 hist=1\n"
        "N HB desc=\"History numeric b\" value=7 eu=0,100 prec=1 hist=1\n"
        "L HL desc=\"History logical\" state=0 states=Closed,Open hist=1\n"
        "N HE desc=\"History empty\" value=1 eu=0,100 prec=1 hist=1\n"
        "N NH desc=\"Not historised\" value=1 eu=0,100 prec=1\n"
        "group NOTES\n"
        "S SHIFT desc=\"Смена мастера\" text=\"Иванов\"\n",
        kServer);
    ASSERT_TRUE(plant_->ok());
    conf_ = plant_->conf();
  }
  void TearDown() override {
    plant_.reset();
    unsetenv("TZ");
    tzset();
  }
  // Samples into the history files of record index (before the server starts).
  void History(uint16_t index, uint16_t type, const std::vector<histgen::Sample>& samples) {
    std::string error;
    ASSERT_TRUE(histgen::WriteHistory(conf_ + "/History", index, type, samples, &error)) << error;
  }
  void StartServer(const std::vector<std::string>& options = {}) {
    ASSERT_TRUE(plant_->Start(options)) << "the server does not answer";
  }
  void Form(const std::string& name, const std::string& description) {
    ReportForm form;
    std::string error;
    ASSERT_EQ(ParseFormDescription(description, &form, &error), 0) << error;
    ASSERT_EQ(WriteForm(conf_.c_str(), name.c_str(), form, &error), 0) << error;
  }
  // ReportView with args and the environment less the names in drop; its status and output.
  ViewRun View(const std::vector<std::string>& args, const std::vector<std::string>& drop = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string s = *e;
      bool dropped = false;
      for (const std::string& d : drop) dropped |= s.rfind(d + "=", 0) == 0;
      if (!dropped) env.push_back(s);
    }
    std::vector<char*> argv{const_cast<char*>("ReportView")}, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string out_path = tmp_ / "view.out";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ViewRun r;
    if (posix_spawn(&pid, BinPath("ReportView").c_str(), &fa, nullptr, argv.data(), envp.data()) != 0)
      return r;
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    // A bound for a program that hangs, not a measure: a dump of thousands of samples on a
    // loaded machine under the sanitizers takes well over 20 s.
    bool done = dovrel::test::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 180000);
    if (!done) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
      r.code = WEXITSTATUS(status);
    }
    r.out = ReadFile(out_path);
    return r;
  }
  // The report files written into rg, by name.
  std::vector<std::string> ReportFiles() {
    std::vector<std::string> names;
    if (DIR* d = opendir((conf_ + "/Reports_1/rg").c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string OnlyReport() {
    auto names = ReportFiles();
    return names.size() == 1 ? ReadFile(conf_ + "/Reports_1/rg/" + names[0]) : "";
  }
  void ClearReports() {
    for (const std::string& n : ReportFiles()) unlink((conf_ + "/Reports_1/rg/" + n).c_str());
  }

  dovrel::test::RunDir run_;
  dovrel::test::TempDir tmp_;
  std::unique_ptr<dovrel::test::ReportPlant> plant_;
  std::string conf_;
};

constexpr const char* kHead = "font cour10\nlines 2 10 1\nlength 80\n";

TEST_F(ReportViewTest, StartUpFailures) {
  EXPECT_EQ(View({"-F", "X"}, {"HOME"}).out, "HOME==NULL!!!\n");
  ViewRun r = View({"-F", "X", "-z"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "sheet_show 1:Use: ReportView -Ffilename\n");
  // A reference time that is no number of seconds is refused, not taken as the time of start
  // or as another time.
  for (const char* t : {"abc", "12:00", "1734246000.5", "", "5000000000"}) {
    r = View({"-F", "X", "-U", "-T", t});
    EXPECT_EQ(r.code, 0) << t;
    EXPECT_EQ(r.out, "sheet_show 1:Use: ReportView -Ffilename\n") << t;
  }
  // So is a text format that is none of 0 (ask) and the three: not asked for, nor taken as
  // another ("2x" as UTF-8).
  for (const char* n : {"abc", "2x", "", "4", "-1", "4294967298"}) {
    r = View({"-F", "X", "-U", "-f", "-n", n});
    EXPECT_EQ(r.code, 0) << n;
    EXPECT_EQ(r.out, "sheet_show 1:Use: ReportView -Ffilename\n") << n;
  }
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"-F", ""}, {"-F", "."}, {"-F", ".."}, {"-F", "a/b"},
        {"-F", std::string(40, 'a')}, {"-P", "-F", std::string(39, '\xA0')}}) {
    r = View(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "ReportView 2:Use: ReportView -Ffilename\n") << args.size();
  }
  EXPECT_EQ(View({"-F", "X"}, {"SRVRNAME"}).code, 1);
  r = View({"-F", "X", "-U"});
  EXPECT_EQ(r.code, 255);
  EXPECT_EQ(r.out, std::string("Unable to attach to server ") + kServer + "\n");
  ASSERT_NO_FATAL_FAILURE(StartServer());
  // A form without string: -1.
  EXPECT_EQ(View({"-F", "MISSING", "-U"}).code, 255);
  // Cyrillic CP866 name under -P names the UTF-8 directory.
  Form("ОТЧЕТ", std::string(kHead) + "pages 1\nitem text b0:0 col=1 text=A\n");
  r = View({"-P", "-F", Cp866("ОТЧЕТ"), "-U", "-f", "-n", "1"});
  EXPECT_EQ(r.code, 0);
  ASSERT_EQ(ReportFiles().size(), 1u);
  EXPECT_EQ(ReportFiles()[0].rfind("ОТЧЕТ_866_", 0), 0u);
  // The number sign is three bytes in UTF-8: "№№" under -P names its own form, not "№".
  ClearReports();
  Form("№", std::string(kHead) + "pages 1\nitem text b0:0 col=1 text=A\n");
  r = View({"-P", "-F", "\xFC\xFC", "-U", "-f", "-n", "1"});
  EXPECT_EQ(r.code, 255) << r.out;
  EXPECT_TRUE(ReportFiles().empty());
  ClearReports();
  r = View({"-P", "-F", "\xFC", "-U", "-f", "-n", "1"});
  EXPECT_EQ(r.code, 0) << r.out;
  ASSERT_EQ(ReportFiles().size(), 1u);
  EXPECT_EQ(ReportFiles()[0].rfind("№_866_", 0), 0u);
}

TEST_F(ReportViewTest, ItemsComputedIntoTheReport) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  Form("ITEMS", std::string(kHead) +
                    "pages 1\n"
                    "item text t0:0 col=1 text=\"ОТЧЕТ\"\n"
                    "item time t0:0 col=20 date=1 time=2\n"
                    "item group t0:1 col=1 text=BOILER\n"
                    "item page t0:1 col=20 text=\"СТР. 1\"\n"
                    "item value b0:0 col=1 group=BOILER point=PI width=8 prec=2\n"
                    "item desc b0:0 col=10 group=BOILER point=PI width=10\n"
                    "item units b0:0 col=30 group=BOILER point=PI width=6\n"
                    "item hlim b0:1 col=1 group=BOILER point=PI width=6 prec=1\n"
                    "item llim b0:1 col=10 group=BOILER point=PI width=6 prec=1\n"
                    "item hhlim b0:1 col=20 group=BOILER point=PI width=6 prec=1\n"
                    "item lllim b0:1 col=30 group=BOILER point=PI width=6 prec=1\n"
                    "item value b0:2 col=1 group=BOILER point=BURNER type=2 width=10\n"
                    "item value b0:3 col=1 group=METERING point=GAS_TOTAL type=4 subtyp=1 width=10 prec=1\n"
                    "item stamp b0:4 col=1 group=BOILER point=PI width=6 prec=2 date=1 time=1 sampling=5\n"
                    "item multitext b0:5 col=1 samples=3 text=\"ЛИНИЯ\"\n"
                    "item value b0:8 col=1 group=BOILER point=MISSING width=8 prec=2\n"
                    "item text b0:8 col=20 text=\"ЕСТЬ\"\n"
                    "item value b0:8 col=40 group=METERING point=GAS_TOTAL type=4 subtyp=40 width=10 prec=1\n"
                    "item text s0:0 col=1 text=\"ПОДПИСЬ\"\n");
  ViewRun r = View({"-F", "ITEMS", "-U", "-f", "-n", "1", "-T", "86400"});
  EXPECT_EQ(r.code, 0) << r.out;
  auto lines = Lines(OnlyReport());
  ASSERT_EQ(lines.size(), 13u);
  for (const std::string& l : lines) EXPECT_EQ(l.size(), 80u);
  auto at = [&](size_t line, size_t col, size_t n) { return lines[line].substr(col, n); };
  EXPECT_EQ(at(0, 1, 5), Cp866("ОТЧЕТ"));
  // The date of the computing time, not of -T.
  char today[16];
  time_t now = time(nullptr);
  strftime(today, sizeof today, "%d/%m/%y", localtime(&now));
  EXPECT_EQ(at(0, 20, 8), today);
  EXPECT_EQ(at(0, 28, 1), " ");
  EXPECT_EQ(at(0, 31, 1), ":");
  EXPECT_EQ(at(1, 1, 6), "BOILER");
  EXPECT_EQ(at(1, 20, 6), Cp866("СТР. 1"));
  EXPECT_EQ(at(2, 1, 8), "    3.14");
  EXPECT_EQ(at(2, 10, 12), Cp866("Температур") + "  ");
  EXPECT_EQ(at(2, 30, 6), "degC  ");
  EXPECT_EQ(at(3, 0, 40), "  105.0     40.0     120.0      20.0    ");
  EXPECT_EQ(at(4, 1, 3), "On ");
  EXPECT_EQ(at(5, 1, 10), "  152340.5");
  for (size_t l : {7, 8, 9}) EXPECT_EQ(at(l, 1, 5), Cp866("ЛИНИЯ")) << l;
  EXPECT_EQ(at(10, 0, 20), std::string(20, ' '));  // the missing point leaves a gap
  EXPECT_EQ(at(10, 20, 4), Cp866("ЕСТЬ"));
  EXPECT_EQ(at(10, 40, 10), std::string(10, ' ')) << "an accumulator has no value 40";
  EXPECT_EQ(at(12, 1, 7), Cp866("ПОДПИСЬ"));
  // Time stamp: date and time parts each followed by a blank, then the value.
  EXPECT_EQ(at(6, 3, 1) + at(6, 6, 1) + at(6, 9, 1) + at(6, 12, 1) + at(6, 15, 1) + at(6, 18, 1),
            "// :: ");
  EXPECT_EQ(at(6, 19, 6), "  3.14");
  EXPECT_EQ(lines[11], std::string(80, ' '));
}

// Started on a machine set up in Russian (a decimal comma), the report holds its values as
// everywhere else: with a decimal point, in the same columns.
TEST_F(ReportViewTest, ValuesKeepTheirFormUnderTheOperatorsLocale) {
  locale_t russian = newlocale(LC_ALL_MASK, "ru_RU.UTF-8", nullptr);
  if (!russian) GTEST_SKIP() << "ru_RU.UTF-8 is not made on this machine";
  freelocale(russian);
  ASSERT_NO_FATAL_FAILURE(StartServer());
  Form("LOCALE", std::string(kHead) +
                     "pages 1\n"
                     "item value b0:0 col=1 group=BOILER point=PI width=8 prec=2\n"
                     "item hlim b0:1 col=1 group=BOILER point=PI width=6 prec=1\n"
                     "item value b0:2 col=1 group=METERING point=GAS_TOTAL type=4 subtyp=1 width=10 prec=1\n");
  const char* before = getenv("LC_ALL");
  const std::string kept = before ? before : "";
  setenv("LC_ALL", "ru_RU.UTF-8", 1);
  ViewRun r = View({"-F", "LOCALE", "-U", "-f", "-n", "1", "-T", "86400"});
  if (before) setenv("LC_ALL", kept.c_str(), 1);
  else unsetenv("LC_ALL");
  EXPECT_EQ(r.code, 0) << r.out;
  auto lines = Lines(OnlyReport());
  ASSERT_GE(lines.size(), 5u);  // the body after the title's two lines
  EXPECT_EQ(lines[2].substr(1, 8), "    3.14");
  EXPECT_EQ(lines[3].substr(1, 6), " 105.0");
  EXPECT_EQ(lines[4].substr(1, 10), "  152340.5");
}

// A text record is shorter than the length the engine reads by its type: its items are read
// at the record's own size, not refused by the server and left out.
TEST_F(ReportViewTest, TextRecordItemsRead) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  Form("NOTES", std::string(kHead) +
                    "pages 1\n"
                    "item desc b0:0 col=1 group=NOTES point=SHIFT type=3 width=13\n"
                    "item stamp b0:1 col=1 group=NOTES point=SHIFT type=3 width=6 date=1 time=0\n"
                    "item desc b0:2 col=1 group=BOILER point=PI width=10\n");
  ViewRun r = View({"-F", "NOTES", "-U", "-f", "-n", "1"});
  EXPECT_EQ(r.code, 0) << r.out;
  auto lines = Lines(OnlyReport());
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[2].substr(1, 13), Cp866("Смена мастера"));
  EXPECT_EQ(lines[3].substr(3, 1) + lines[3].substr(6, 1), "//") << "the record's time stamp";
  EXPECT_EQ(lines[4].substr(1, 10), Cp866("Температур"));
}

TEST_F(ReportViewTest, UnknownItemTypeHidesTheLaterItems) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  // The second record's kind becomes 4, a kind no form has; or its record type 7, a type no
  // report reads. The items after it are hidden, the calculations after it still computed:
  // over a constant, and over a point whose item is hidden.
  struct Case {
    size_t field;
    int32_t value;
    size_t size;
    const char* second;  // the second item's kind: 192 bytes, as kind 4
    const char* told;
  } cases[] = {{offsetof(dyn_header, dt), 4, 4, "group", "Несуществующий тип динамики!dt=4\n"},
               {offsetof(dyn_header, db_type), 7, 2, "group",
                "OpenDyns: record 1 names the record type 7\n"}};
  for (const Case& c : cases) {
    Form("BAD", std::string(kHead) +
                    "pages 1\n"
                    "item text b0:0 col=1 text=ONE\n"
                    "item " + c.second + " b0:1 col=1 text=TWO\n"
                    "item text b0:2 col=1 text=THREE\n"
                    "item value b0:3 col=1 group=BOILER point=PI width=8 prec=2\n"
                    "item calc b0:5 col=1 width=8 prec=1\n"
                    "entry 4 value=7\n"
                    "item calc b0:6 col=1 width=8 prec=2\n"
                    "entry 10\n"
                    "entry 1 ref=BOILER/PI\n"
                    "entry 4 value=1\n");
    std::string dyna = FormDynaPath(conf_.c_str(), "BAD");
    std::string bytes = ReadFile(dyna);
    memcpy(bytes.data() + dyn_typ_sizes[string_dyn] + c.field, &c.value, c.size);
    ASSERT_TRUE(WriteFile(dyna, bytes));
    ViewRun r = View({"-F", "BAD", "-U", "-f", "-n", "1"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find("ReportView: report written to ")), c.told);
    auto lines = Lines(OnlyReport());
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[2].substr(1, 3), "ONE");
    for (size_t l : {3, 4, 5, 6}) EXPECT_EQ(lines[l], std::string(80, ' ')) << l;
    EXPECT_EQ(lines[7].substr(0, 10), "      7.0 ");
    EXPECT_EQ(lines[8].substr(0, 10), "     4.14 ");
    ClearReports();
  }
}

TEST_F(ReportViewTest, PagesNumberedKeptAndRemoved) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  // Line 1003 is page 1's first title row, body line 25 row 5 of page 2.
  Form("THREE", std::string(kHead) + "pages 3\nitem text t1:0 col=1 text=TITLE1\n"
                                     "item text s0:0 col=1 text=SUB0\n"
                                     "item text b2:5 col=1 text=BODY25\n");
  ReportForm form;
  std::string error;
  ASSERT_EQ(ReadForm(FormStringPath(conf_.c_str(), "THREE"), FormDynaPath(conf_.c_str(), "THREE"),
                     &form, &error), 0);
  EXPECT_EQ(form.items[0].head.y, 1003);
  EXPECT_EQ(form.items[1].head.y, 1002);
  EXPECT_EQ(form.items[2].head.y, 25);
  EXPECT_EQ(View({"-F", "THREE", "-U", "-f", "-n", "1"}).code, 0);
  auto lines = Lines(OnlyReport());
  ASSERT_EQ(lines.size(), 39u);
  EXPECT_EQ(lines[12].substr(1, 4), "SUB0");
  EXPECT_EQ(lines[13].substr(1, 6), "TITLE1");
  EXPECT_EQ(lines[26 + 2 + 5].substr(1, 6), "BODY25");
  ClearReports();
  // Items on page 0 only: one page is left; no body item at all: page 0 stays.
  Form("ONE", std::string(kHead) + "pages 3\nitem text b0:9 col=1 text=X\n");
  Form("NONE", std::string(kHead) + "pages 3\nitem text t2:0 col=1 text=X\n");
  for (const char* name : {"ONE", "NONE"}) {
    EXPECT_EQ(View({"-F", name, "-U", "-f", "-n", "1"}).code, 0);
    EXPECT_EQ(Lines(OnlyReport()).size(), 13u) << name;
    ClearReports();
  }
}

// An installation under a directory named with Cyrillic letters and a dash CP866 has no code
// for: the box over the report tells where the file went with that directory whole.
TEST_F(ReportViewTest, TheFileWrittenIsToldWholeUnderADashedDirectory) {
  plant_.reset();
  const std::string root = tmp_ / "Завод — 1";
  ASSERT_EQ(mkdir(root.c_str(), 0777), 0);
  plant_ = std::make_unique<dovrel::test::ReportPlant>(
      root, "group BOILER\nN PI desc=\"Температура котла\" value=3.14159 eu=0,150 prec=2\n", kServer);
  ASSERT_TRUE(plant_->ok());
  conf_ = plant_->conf();
  ASSERT_NO_FATAL_FAILURE(StartServer());
  Form("WIN", std::string(kHead) + "pages 1\nitem text b0:0 col=1 text=FIRST\n");
  ReportViewReset();
  ViewExit = RecordExit;
  g_exit = 1000;
  AnswerNext("CSV");
  g_then = {"btn1"};
  const char* args[] = {"ReportView", "-F", "WIN", "-f"};
  ASSERT_EQ(ReportViewInit(4, const_cast<char**>(args)), kViewRunning);
  ASSERT_EQ(g_asked.size(), 2u);
  auto names = ReportFiles();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(g_asked[1], "ОТЧЕТ ЗАПИСАН В ФАЙЛ\n" + conf_ + "/Reports_1/rg/" + names[0] + "|Ok!");
  EXPECT_NE(conf_.find("/Завод — 1/"), std::string::npos) << conf_;
  ReportViewReset();
}

TEST_F(ReportViewTest, ThreeTextFormats) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  Form("day", std::string(kHead) +
                  "pages 1\n"
                  "item text b0:0 col=1 text=\"ЧАС\"\n"
                  "item value b0:0 col=10 group=BOILER point=PI width=6 prec=2\n"
                  "item text b0:0 col=20 text=END\n");
  time_t before = time(nullptr);
  std::string told;
  for (const char* n : {"1", "2", "3"}) {
    ViewRun r = View({"-F", "day", "-U", "-f", "-n", n});
    EXPECT_EQ(r.code, 0);
    told += r.out;
  }
  time_t after = time(nullptr);
  auto names = ReportFiles();
  ASSERT_EQ(names.size(), 3u);
  // Without a window, where each file went is told on the console.
  for (const std::string& name : names)
    EXPECT_NE(told.find("ReportView: report written to " + conf_ + "/Reports_1/rg/" + name + "\n"),
              std::string::npos)
        << told;
  // The names carry the time of writing: year - 2000 unpadded.
  auto named = [&](const char* kind, const char* ext) {
    for (time_t t = before; t <= after; ++t) {
      char n[64];
      struct tm tmv;
      localtime_r(&t, &tmv);
      snprintf(n, sizeof n, "day_%s_%d%02d%02d_%02d%02d%02d.%s", kind, tmv.tm_year - 100,
               tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, ext);
      for (const std::string& f : names)
        if (f == n) return ReadFile(conf_ + "/Reports_1/rg/" + f);
    }
    ADD_FAILURE() << kind;
    return std::string();
  };
  auto cp = Lines(named("866", "txt"));
  ASSERT_EQ(cp.size(), 13u);
  EXPECT_EQ(cp[2], " " + Cp866("ЧАС") + std::string(6, ' ') + "  3.14" + std::string(4, ' ') +
                       "END" + std::string(57, ' '));
  auto utf = Lines(named("UTF8", "txt"));
  ASSERT_EQ(utf.size(), 13u);
  EXPECT_EQ(utf[2], " ЧАС" + std::string(6, ' ') + "  3.14" + std::string(4, ' ') + "END" +
                        std::string(105, ' '));
  EXPECT_EQ(utf[0], std::string(128, ' '));
  std::string csv = named("CSV", "csv");
  auto rows = Lines(csv);
  ASSERT_EQ(rows.size(), 13u);
  // Cells walked newest first, packed in column order.
  EXPECT_EQ(rows[2], "ЧАС;  3.14;END;\r");
  EXPECT_EQ(rows[0], std::string(128, ' '));
  // Printing without the window: the file asked for is written and the process ends.
  ClearReports();
  EXPECT_EQ(View({"-F", "day", "-p", "-U", "-f", "-n", "2"}).code, 0);
  ASSERT_EQ(ReportFiles().size(), 1u);
  EXPECT_EQ(ReportFiles()[0].rfind("day_UTF8_", 0), 0u);
  // A file that cannot be written: its message and -1.
  ClearReports();
  ASSERT_EQ(rmdir((conf_ + "/Reports_1/rg").c_str()), 0) << strerror(errno);
  ViewRun r = View({"-F", "day", "-U", "-f", "-n", "1"});
  EXPECT_EQ(r.code, 255);
  EXPECT_EQ(r.out.rfind("CreateReportFile:Error fopen " + conf_ + "/Reports_1/rg/day_866_", 0), 0u)
      << r.out;
}

// A row of Russian texts is longer than 128 bytes of UTF-8, and a configuration root deep
// enough makes the report's path longer than 255 bytes: each row is written whole with its
// CR LF, in a file of the whole path.
TEST_F(ReportViewTest, CsvRowsAndPathsWrittenWhole) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const std::string root = tmp_ / std::string(230, 'r');
  for (const std::string& d : {root, root + "/Reports_1", root + "/Reports_1/reports",
                               root + "/Reports_1/rg"})
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0) << d;
  ReportForm form;
  std::string error;
  ASSERT_EQ(ParseFormDescription(std::string(kHead) +
                                     "pages 1\n"
                                     "item text b0:0 col=1 text=\"ТЕМПЕРАТУРА ВОДЫ НА ВЫХОДЕ ИЗ КОТЛА\"\n"
                                     "item desc b0:0 col=38 group=BOILER point=PI width=20\n"
                                     "item value b0:0 col=60 group=BOILER point=PI width=8 prec=2\n"
                                     "item text b0:0 col=69 text=\"ПО ЦЕЛЬСИЮ\"\n",
                                 &form, &error),
            0)
      << error;
  ASSERT_EQ(WriteForm(root.c_str(), "row", form, &error), 0) << error;
  const std::string home = getenv("HOME");
  setenv("HOME", root.c_str(), 1);
  ViewRun r = View({"-F", "row", "-U", "-f", "-n", "3"});
  setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(r.code, 0) << r.out;
  std::vector<std::string> names;
  if (DIR* d = opendir((root + "/Reports_1/rg").c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind("row_CSV_", 0), 0u) << names[0];
  EXPECT_EQ(names[0].substr(names[0].size() - 4), ".csv") << names[0];
  auto rows = Lines(ReadFile(root + "/Reports_1/rg/" + names[0]));
  ASSERT_EQ(rows.size(), 13u);
  const std::string row = rows[2];
  EXPECT_GT(row.size(), 128u);
  EXPECT_EQ(row.rfind("ТЕМПЕРАТУРА ВОДЫ НА ВЫХОДЕ ИЗ КОТЛА;Температура котла", 0), 0u) << row;
  const std::string end = "  3.14;ПО ЦЕЛЬСИЮ;\r";
  ASSERT_GE(row.size(), end.size());
  EXPECT_EQ(row.substr(row.size() - end.size()), end) << row;
  EXPECT_EQ(rows[0], std::string(128, ' '));
}

// Starting the program again takes the old window down whole: after five more starts the
// process holds no more widgets than after the first.
TEST_F(ReportViewTest, AResetLeavesNoWidgetsBehind) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  Form("WIN", std::string(kHead) + "pages 3\n"
                                   "item text b0:0 col=1 text=FIRST\n"
                                   "item value b1:2 col=1 group=BOILER point=PI width=8 prec=2\n");
  auto start = [&] {
    ReportViewReset();
    ViewExit = RecordExit;
    g_exit = 1000;
    const char* args[] = {"ReportView", "-F", "WIN"};
    return ReportViewInit(3, const_cast<char**>(args));
  };
  ASSERT_EQ(start(), kViewRunning);
  ReportViewReset();
  const int after_one = PtTestQtWidgetCount();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(start(), kViewRunning);
  ReportViewReset();
  EXPECT_EQ(PtTestQtWidgetCount(), after_one);
}

// ReportView in the test's process: the question for the format, the window, the pager and
// the bar.
TEST_F(ReportViewTest, WindowPagerAndFormatQuestion) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  Form("WIN", std::string(kHead) + "pages 3\n"
                                   "item text b0:0 col=1 text=FIRST\n"
                                   "item value b1:2 col=1 group=BOILER point=PI width=8 prec=2\n");
  auto start = [&](std::vector<const char*> args) {
    ReportViewReset();
    ViewExit = RecordExit;
    g_exit = 1000;
    args.insert(args.begin(), "ReportView");
    return ReportViewInit(static_cast<int>(args.size()), const_cast<char**>(args.data()));
  };
  // -f without -n asks; the answer chooses the format, and the file written is told.
  AnswerNext("CSV");
  g_then = {"btn1"};
  ASSERT_EQ(start({"-F", "WIN", "-f"}), kViewRunning);
  ASSERT_EQ(g_asked.size(), 2u);
  EXPECT_EQ(g_asked[0], "В каком виде записать отчет?|CP866|UTF-8|CSV");
  auto names = ReportFiles();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_NE(names[0].find("WIN_CSV_"), std::string::npos);
  EXPECT_EQ(g_asked[1], "ОТЧЕТ ЗАПИСАН В ФАЙЛ\n" + conf_ + "/Reports_1/rg/" + names[0] + "|Ok!");
  ClearReports();
  EXPECT_STREQ(PtGetString(window, Pt_ARG_WINDOW_TITLE), "WIN");
  // Two pages are left of three; the pager starts on page 1 of 2.
  EXPECT_EQ(NUM_PAGE, 1);
  EXPECT_STREQ(PtGetString(Pager_wdg, Pt_ARG_NUMERIC_PREFIX), "СТРН: ");
  EXPECT_STREQ(PtGetString(Pager_wdg, Pt_ARG_NUMERIC_SUFFIX), " ИЗ   2");
  EXPECT_EQ(PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_MAX), 2);
  EXPECT_EQ(PtWidgetChildBack(PagePane), WndPaneMain[0]);
  EXPECT_TRUE(PtTestFind(window, "FIRST"));
  PtTestKey(Pager_wdg, Pk_Up, 0);
  EXPECT_EQ(PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_VALUE), 2);
  EXPECT_EQ(PtWidgetChildBack(PagePane), WndPaneMain[1]);
  EXPECT_STREQ(PtGetString(Pager_wdg, Pt_ARG_NUMERIC_PREFIX), "PAGE: ");
  EXPECT_TRUE(PtTestFind(window, "    3.14"));
  // A page added while computing: the pager counts it in the report font.
  EXPECT_EQ(addpage(), 0);
  EXPECT_EQ(NUM_PAGE, 2);
  EXPECT_STREQ(PtGetString(Pager_wdg, Pt_ARG_NUMERIC_SUFFIX), "ИЗ    3   ");
  EXPECT_EQ(PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_MAX), 3);
  ASSERT_TRUE(Parent_wdg[2 * 10 + 9] && Parent_wdg[1000 + 2 * 3 + 2]);
  DISPL = 0;  // no message box for the refusal below
  while (NUM_PAGE < MaxPage - 1) ASSERT_EQ(addpage(), 0);
  EXPECT_EQ(addpage(), 1);
  EXPECT_EQ(NUM_PAGE, MaxPage - 1);
  DISPL = 1;
  PtTestClick(PtTestFind(window, "НАЗАД"));
  EXPECT_EQ(g_exit, 1000);
  PtTestClick(PtTestFind(window, "ВЫХОД"));
  EXPECT_EQ(g_exit, 0);
  // A file that cannot be written at any stage, the window shown: told in a box naming the
  // file, nothing on disk, and the report stays in its window.
  for (const char* at : {"open", "write", "commit"}) {
    SCOPED_TRACE(at);
    ReportViewReset();
    {
      dovrel::test::FailingWrites failing(conf_ + "/Reports_1/rg", at);
      AnswerNext("btn1");
      ViewExit = RecordExit;
      g_exit = 1000;
      const char* args[] = {"ReportView", "-F", "WIN", "-f", "-n", "1"};
      ASSERT_EQ(ReportViewInit(6, const_cast<char**>(args)), kViewRunning);
    }
    EXPECT_EQ(g_exit, 1000) << "the window goes on";
    EXPECT_EQ(g_question.rfind("НЕ УДАЛОСЬ ЗАПИСАТЬ ОТЧЕТ В ФАЙЛ\n" + conf_ + "/Reports_1/rg/WIN_866_", 0),
              0u)
        << g_question;
    int entries = 0;
    if (DIR* d = opendir((conf_ + "/Reports_1/rg").c_str())) {
      while (dirent* e = readdir(d)) entries += strcmp(e->d_name, ".") && strcmp(e->d_name, "..");
      closedir(d);
    }
    EXPECT_EQ(entries, 0) << "no file, no temporary file";
    EXPECT_TRUE(PtTestFind(window, "FIRST"));
  }
  // The question closed: no file, the window still comes up.
  AnswerNext("");
  ASSERT_EQ(start({"-F", "WIN", "-f"}), kViewRunning);
  EXPECT_EQ(g_question, "В каком виде записать отчет?|CP866|UTF-8|CSV");
  EXPECT_TRUE(ReportFiles().empty());
  PtTestWindowClose(window);
  EXPECT_EQ(g_exit, 0);
  // The times and the history direction: -T 0 is the time of start, the later of -b and -e
  // holds; without a window the start-up ends with 0.
  time_t before = time(nullptr);
  EXPECT_EQ(start({"-F", "WIN", "-U", "-T", "0", "-b", "-e"}), 0);
  EXPECT_GE(Tloc, before);
  EXPECT_EQ(Begin, 0);
  EXPECT_EQ(start({"-F", "WIN", "-U", "-T", "86400", "-e", "-b"}), 0);
  EXPECT_EQ(Tloc, 86400);
  EXPECT_EQ(Begin, 1);
  ReportViewReset();
}

// ---- history items ----

std::string Local(time_t t, const char* format) {
  struct tm tmv;
  localtime_r(&t, &tmv);
  char buf[64];
  strftime(buf, sizeof buf, format, &tmv);
  return buf;
}

// The labels of a row with their records (in-process runs).
std::vector<std::pair<PtWidget_t*, rpt_point>> RowItems(int line) {
  std::vector<std::pair<PtWidget_t*, rpt_point>> out;
  if (!Parent_wdg[line]) return out;
  for (PtWidget_t* w = PtWidgetChildFront(Parent_wdg[line]); w; w = PtWidgetBrotherInFront(w))
    if (const rpt_point* p = LabelPoint(w)) out.push_back({w, *p});
  return out;
}
PtWidget_t* CellAt(int line, int column) {
  for (auto& [w, p] : RowItems(line))
    if (p.column == column) return w;
  return nullptr;
}

// A sized item's label is as wide as its width in the report font, so that values of one
// width stand in columns; a text wider than that is shown whole, on the screen as in the text
// file: a time stamp before its value, a value or a total with more digits than its mask, a
// calculation's result. Items that fit keep their width.
// Made as small as the operator can make it, the window keeps its bar whole and a few lines of
// the page below it, which scrolls to the rest; a page turned to, whose number widens the bar,
// too. The window went down to its title bar, the bar and the page cut.
TEST_F(ReportViewTest, TheWindowMadeSmallKeepsItsBarWhole) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  Form("WIN", std::string(kHead) + "pages 3\n"
                                   "item text b0:0 col=1 text=FIRST\n"
                                   "item value b1:2 col=1 group=BOILER point=PI width=8 prec=2\n");
  ReportViewReset();
  ViewExit = RecordExit;
  const char* args[] = {"ReportView", "-F", "WIN"};
  ASSERT_EQ(ReportViewInit(3, const_cast<char**>(args)), kViewRunning);
  for (const char* shown : {"the first page", "the second page"}) {
    SCOPED_TRACE(shown);
    if (shown[4] == 's') PtTestKey(Pager_wdg, Pk_Up, 0);
    ASSERT_EQ(PtTestWindowResize(window, 40, 40), 0);
    EXPECT_EQ(PtTestJoin(dovrel::test::ControlsNotWhole(window)), "");
    PhArea_t page{};
    PtWidgetArea(PagePane, &page);
    EXPECT_GE(page.size.h, 80);
  }
  EXPECT_STREQ(PtGetString(Pager_wdg, Pt_ARG_NUMERIC_PREFIX), "PAGE: ");
}

TEST_F(ReportViewTest, TextsWiderThanTheirItemShownWhole) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  Form("WIDE", std::string(kHead) +
                   "pages 1\n"
                   "item stamp b0:0 col=1 group=BOILER point=PI width=8 prec=2 date=1 time=1 sampling=5\n"
                   "item stamp b0:1 col=1 group=BOILER point=PI width=3 prec=2 date=1 time=2 sampling=0\n"
                   "item value b0:2 col=1 group=BOILER point=PI width=3 prec=2\n"
                   "item value b0:3 col=1 group=METERING point=GAS_TOTAL type=4 subtyp=1 width=5 prec=1\n"
                   "item calc b0:4 col=1 width=3 prec=1\n"
                   "entry 4 value=12345\n"
                   "item value b0:5 col=1 group=BOILER point=PI width=8 prec=2\n"
                   "item value b0:5 col=10 group=BOILER point=PI width=8 prec=2\n");
  ReportViewReset();
  ViewExit = RecordExit;
  const char* args[] = {"ReportView", "-F", "WIDE"};
  ASSERT_EQ(ReportViewInit(3, const_cast<char**>(args)), kViewRunning);
  const char* font = "cour10";
  struct Case {
    int line;
    const char* tail;  // the text's end
    int width;         // the item's width
  } cases[] = {{0, "     3.14", 8}, {1, "", 3}, {2, "3.14", 3}, {3, "152340.5", 5}, {4, "12345.0", 3},
               {5, "    3.14", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    PtWidget_t* label = CellAt(c.line, 1);
    ASSERT_TRUE(label);
    const std::string text = PtGetString(label, Pt_ARG_TEXT_STRING);
    ASSERT_GE(text.size(), strlen(c.tail));
    EXPECT_EQ(text.substr(text.size() - strlen(c.tail)), c.tail) << text;
    PhArea_t area{};
    PtWidgetArea(label, &area);
    EXPECT_EQ(area.pos.x, ColumnOffset(font, 1));
    EXPECT_EQ(area.size.w, std::max(PfTextWidth(font, text.c_str(), -1), ColumnOffset(font, c.width)))
        << text;
  }
  // The stamps' date and time are there whole.
  const std::string stamp = PtGetString(CellAt(0, 1), Pt_ARG_TEXT_STRING);
  ASSERT_EQ(stamp.size(), 26u);
  EXPECT_EQ(stamp.substr(2, 1) + stamp.substr(5, 1) + stamp.substr(11, 1) + stamp.substr(14, 1),
            "//::");
  EXPECT_EQ(strlen(PtGetString(CellAt(1, 1), Pt_ARG_TEXT_STRING)), 15u) << "date, time, no value";
  // Two values side by side in their columns, as wide as their width.
  PtWidget_t* second = CellAt(5, 10);
  ASSERT_TRUE(second);
  PhArea_t area{};
  PtWidgetArea(second, &area);
  EXPECT_EQ(area.pos.x, ColumnOffset(font, 10));
  EXPECT_EQ(area.size.w, ColumnOffset(font, 8));
  ReportViewReset();
}

TEST_F(ReportViewTest, HistoryWindowsAndPeriodicLines) {
  const time_t now = time(nullptr);
  const time_t hour = now / 3600 * 3600 - 2 * 3600;  // a whole hour two hours or more ago
  // A sample a minute over the last 26 hours, valued by its minute from that hour.
  std::vector<histgen::Sample> minutes;
  for (time_t t = now / 60 * 60 - 26 * 3600; t <= now; t += 60)
    minutes.push_back({double(t), double(t - hour) / 60});
  ASSERT_NO_FATAL_FAILURE(History(4, 1, minutes));
  ASSERT_NO_FATAL_FAILURE(StartServer());
  Form("PER", std::string(kHead) + "pages 1\n"
       "item history b0:0 col=1 group=HIST point=HN width=6 prec=1 interval=3600 period=600 "
       "sampling=0 date=1 time=2\n");
  // Six lines of (date, time, value) from the window's start, ten minutes apart.
  auto check = [&](time_t from, int count, const std::vector<std::string>& lines) {
    ASSERT_EQ(lines.size(), 13u);
    for (int k = 0; k < 10; ++k) {
      const std::string got = lines[2 + static_cast<size_t>(k)].substr(1, 21);
      if (k >= count) {
        EXPECT_EQ(got, std::string(21, ' ')) << k;
        continue;
      }
      char value[16];
      snprintf(value, sizeof value, "%#6.1f", double(from + k * 600 - hour) / 60);
      EXPECT_EQ(got, Local(from + k * 600, "%d/%m/%y %H:%M ") + value) << k;
    }
  };
  const std::string T = std::to_string(hour);
  ASSERT_EQ(View({"-F", "PER", "-U", "-f", "-n", "1", "-T", T, "-e"}).code, 0);
  check(hour - 3600, 6, Lines(OnlyReport()));
  ClearReports();
  ASSERT_EQ(View({"-F", "PER", "-U", "-f", "-n", "1", "-T", T, "-b"}).code, 0);
  check(hour, 6, Lines(OnlyReport()));
  // In CSV the date, the time and the value are cells of their own.
  ClearReports();
  ASSERT_EQ(View({"-F", "PER", "-U", "-f", "-n", "3", "-T", T, "-b"}).code, 0);
  auto rows = Lines(OnlyReport());
  ASSERT_GE(rows.size(), 8u);
  EXPECT_EQ(rows[2], Local(hour, "%d/%m/%y;%H:%M;") + "   0.0;\r");
  EXPECT_EQ(rows[7], Local(hour + 3000, "%d/%m/%y;%H:%M;") + "  50.0;\r");
  // A window ending in the future is cut to now: three lines for half an hour and more.
  ClearReports();
  const time_t half = now / 600 * 600 - 1800;
  ASSERT_EQ(View({"-F", "PER", "-U", "-f", "-n", "1", "-T", std::to_string(half), "-b"}).code, 0);
  auto lines = Lines(OnlyReport());
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[2].substr(1, 15), Local(half, "%d/%m/%y %H:%M "));
  EXPECT_NE(lines[4].substr(1, 21), std::string(21, ' '));
  EXPECT_EQ(lines[5].substr(1, 21), std::string(21, ' '));
  // Lines past the last body line of the form end the item with "??????"; the report goes on.
  Form("LONG", std::string(kHead) + "pages 1\n"
       "item history b0:0 col=1 group=HIST point=HN width=6 prec=1 samples=12 interval=7200 "
       "period=600 sampling=0 date=1 time=2\n"
       "item text b0:0 col=40 text=END\n");
  ClearReports();
  ReportViewReset();
  ViewExit = RecordExit;
  AnswerNext("btn1");
  std::vector<const char*> args = {"ReportView", "-F", "LONG", "-T", T.c_str(), "-e"};
  ASSERT_EQ(ReportViewInit(static_cast<int>(args.size()), const_cast<char**>(args.data())),
            kViewRunning);
  EXPECT_EQ(g_question.rfind("??????", 0), 0u) << g_question;
  for (int line = 0; line < 10; ++line) EXPECT_TRUE(CellAt(line, 1)) << line;
  EXPECT_TRUE(PtTestFind(window, "END"));
  ReportViewReset();
  // Operative: the start hour fixed at 8, the rest from now - I.
  ReportForm form;
  std::string error;
  ASSERT_EQ(ReadForm(FormStringPath(conf_.c_str(), "PER"), FormDynaPath(conf_.c_str(), "PER"),
                     &form, &error), 0) << error;
  form.items[0].head.sHour = 8;
  ASSERT_EQ(WriteForm(conf_.c_str(), "PER", form, &error), 0) << error;
  ClearReports();
  const time_t before = time(nullptr);
  ASSERT_EQ(View({"-F", "PER", "-U", "-f", "-n", "1", "-O"}).code, 0);
  time_t from = before - 3600;
  struct tm tmv;
  localtime_r(&from, &tmv);
  tmv.tm_hour = 8;
  tmv.tm_isdst = -1;
  from = mktime(&tmv);
  lines = Lines(OnlyReport());
  ASSERT_EQ(lines.size(), 13u);
  if (from + 600 <= before)
    EXPECT_EQ(lines[2].substr(1, 15), Local(from, "%d/%m/%y %H:%M ")) << "started " << before;
  else
    EXPECT_EQ(lines[2].substr(1, 10), Cp866("нет данных")) << "a window not begun";
}

TEST_F(ReportViewTest, HistoryDumpOfEverySample) {
  const time_t base = time(nullptr) / 60 * 60 - 20000;
  // 5000 samples two seconds apart, valued by their number.
  std::vector<histgen::Sample> samples;
  for (int k = 0; k < 5000; ++k) samples.push_back({double(base + 1 + 2 * k), double(k)});
  ASSERT_NO_FATAL_FAILURE(History(5, 1, samples));
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const std::string item =
      "item history b0:0 col=1 group=HIST point=HB width=8 prec=0 interval=10000 sampling=1 "
      "time=1\n"
      "item value b0:1 col=40 group=BOILER point=PI width=8 prec=2\n";
  Form("DUMP", "font cour10\nlines 2 66 1\nlength 80\npages 1\n" + item);
  Form("DUMPS", std::string(kHead) + "pages 1\n" + item);
  // The values listed, in line order, and the line of PI's value.
  auto listed = [](const std::string& report, std::string* pi) {
    std::vector<int> values;
    for (const std::string& l : Lines(report)) {
      if (l.size() > 18 && l[3] == ':' && l[6] == ':') values.push_back(atoi(l.substr(10, 8).c_str()));
      if (l.size() > 48 && l.substr(40, 8) != std::string(8, ' ')) *pi = l.substr(40, 8);
    }
    return values;
  };
  const std::string T = std::to_string(base);
  ASSERT_EQ(View({"-F", "DUMP", "-U", "-f", "-n", "1", "-T", T, "-b"}).code, 0);
  std::string report = OnlyReport(), pi;
  std::vector<int> values = listed(report, &pi);
  ASSERT_EQ(values.size(), 5000u);
  for (int k = 0; k < 5000; ++k) ASSERT_EQ(values[static_cast<size_t>(k)], k) << "line " << k;
  EXPECT_EQ(pi, "    3.14");
  // The first line shows the window's start, the others their sample's time; pages were
  // added as the lines needed them: 5000 lines of 66 a page.
  auto lines = Lines(report);
  EXPECT_EQ(lines[2].substr(1, 9), Local(base, "%T "));
  EXPECT_EQ(lines[3].substr(1, 9), Local(base + 3, "%T "));
  EXPECT_EQ(lines.size(), 76u * 69u);
  // Ten lines a page would need 500 pages: the report stops at 100 and is still made.
  ClearReports();
  ViewRun r = View({"-F", "DUMPS", "-U", "-f", "-n", "1", "-T", T, "-b"});
  EXPECT_EQ(r.code, 0) << r.out;
  pi.clear();
  values = listed(OnlyReport(), &pi);
  ASSERT_EQ(values.size(), 1000u);
  EXPECT_EQ(values.back(), 999);
  EXPECT_EQ(pi, "    3.14");
}

// A sample's time shown to the millisecond is the time it was stamped with, though the f64 of
// most milliseconds lies just below them.
TEST_F(ReportViewTest, HistorySampleTimesToTheMillisecond) {
  const time_t base = time(nullptr) / 60 * 60 - 1200;
  // 200 samples two seconds apart, each at its own millisecond.
  auto ms_of = [](int k) { return k * 7 % 1000; };
  std::vector<histgen::Sample> samples;
  for (int k = 0; k < 200; ++k) samples.push_back({TimeStamp(base + 1 + 2 * k, ms_of(k)), double(k)});
  ASSERT_NO_FATAL_FAILURE(History(5, 1, samples));
  ASSERT_NO_FATAL_FAILURE(StartServer());
  Form("MSEC", std::string(kHead) + "pages 1\n"
       "item history b0:0 col=1 group=HIST point=HB width=4 prec=0 interval=600 sampling=1 "
       "time=3\n");
  ASSERT_EQ(View({"-F", "MSEC", "-U", "-f", "-n", "1", "-T", std::to_string(base), "-b"}).code, 0);
  std::vector<std::string> shown;
  for (const std::string& l : Lines(OnlyReport()))
    if (l.size() > 14 && l[3] == ':' && l[6] == ':' && l[9] == '.') shown.push_back(l.substr(1, 12));
  // The first line shows the window's start (its own seconds), the others their sample's time.
  ASSERT_EQ(shown.size(), 200u);
  for (int k = 1; k < 200; ++k) {
    char ms[8];
    snprintf(ms, sizeof ms, ".%03d", ms_of(k));
    ASSERT_EQ(shown[static_cast<size_t>(k)], Local(base + 1 + 2 * k, "%T") + ms) << k;
  }
}

TEST_F(ReportViewTest, HistoryExtremesAndMeanOfTheWholeWindow) {
  const time_t base = time(nullptr) / 60 * 60 - 5000;
  // 2000 samples, more than one answer holds: the extremes lie in the second answer.
  std::vector<histgen::Sample> samples, states;
  double sum = 0;
  for (int k = 0; k < 2000; ++k) {
    double v = (k * 37 % 1000) / 10.0;
    if (k == 1900) v = 150.5;
    if (k == 1700) v = -3.25;
    samples.push_back({double(base + 1 + 2 * k), v});
    sum += v;
  }
  for (int k = 0; k < 10; ++k) states.push_back({double(base + 1 + 60 * k), double(k % 3 == 1)});
  ASSERT_NO_FATAL_FAILURE(History(4, 1, samples));
  ASSERT_NO_FATAL_FAILURE(History(6, 2, states));
  // HB: a sample that holds no number first, then values near the largest a double holds.
  ASSERT_NO_FATAL_FAILURE(History(5, 1, {{double(base + 1), std::nan("")},
                                         {double(base + 3), 1e308},
                                         {double(base + 5), 1.5e308},
                                         {double(base + 7), -7}}));
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const std::string h = "item history b0:";
  const std::string w = " width=8 prec=2 interval=4000 period=300 time=1 ";
  Form("AGG", std::string(kHead) + "pages 1\n" +
       h + "0 col=1 group=HIST point=HN" + w + "sampling=2\n" +
       h + "1 col=1 group=HIST point=HN" + w + "sampling=3\n" +
       h + "2 col=1 group=HIST point=HN" + w + "sampling=4\n" +
       h + "3 col=1 group=HIST point=HL type=2" + w + "sampling=2\n" +
       h + "4 col=1 group=HIST point=HE" + w + "sampling=4\n" +
       h + "5 col=1 group=HIST point=NH" + w + "sampling=2\n" +
       h + "6 col=1 group=HIST point=HN width=8 prec=2 interval=4000 period=0 sampling=4\n" +
       h + "7 col=1 group=HIST point=HB width=8 prec=2 interval=4000 period=300 sampling=2\n" +
       h + "8 col=1 group=HIST point=HB" + w + "sampling=3\n" +
       h + "9 col=1 group=HIST point=HB" + w + "sampling=4\n");
  const std::string T = std::to_string(base);
  ASSERT_EQ(View({"-F", "AGG", "-U", "-f", "-n", "1", "-T", T, "-b"}).code, 0);
  auto lines = Lines(OnlyReport());
  ASSERT_EQ(lines.size(), 13u);
  char mean[16];
  snprintf(mean, sizeof mean, "%#8.2f", sum / 2000);
  EXPECT_EQ(lines[2].substr(1, 17), Local(base + 1 + 2 * 1900, "%T ") + "  150.50");
  EXPECT_EQ(lines[3].substr(1, 17), Local(base + 1 + 2 * 1700, "%T ") + "   -3.25");
  EXPECT_EQ(lines[4].substr(1, 17), Local(base + 1, "%T ") + mean);
  // A logical point's extreme is its first sample.
  EXPECT_EQ(lines[5].substr(1, 16), Local(base + 1, "%T ") + " Closed");
  for (size_t l : {6, 7, 8}) EXPECT_EQ(lines[l].substr(1, 10), Cp866("нет данных")) << l;
  // The sample without a number is left out of the extremes and the mean; the mean of values
  // whose sum a double cannot hold is still theirs.
  EXPECT_EQ(lines[9].substr(1, 7), "1500000") << lines[9];
  EXPECT_EQ(lines[10].substr(1, 17), Local(base + 7, "%T ") + "   -7.00");
  EXPECT_EQ(lines[11].substr(1, 16), Local(base + 3, "%T ") + "8333333") << lines[11];
  // The texts without data in their colour (in this process).
  ReportViewReset();
  ViewExit = RecordExit;
  std::vector<const char*> args = {"ReportView", "-F", "AGG", "-U", "-T", T.c_str(), "-b"};
  ASSERT_EQ(ReportViewInit(static_cast<int>(args.size()), const_cast<char**>(args.data())), 0);
  PtWidget_t* none = CellAt(6, 1);
  ASSERT_TRUE(none);
  EXPECT_STREQ(PtGetString(none, Pt_ARG_TEXT_STRING), "нет данных");
  EXPECT_EQ(PtGetLong(none, Pt_ARG_COLOR), 0x603600);
  EXPECT_EQ(PtGetLong(CellAt(0, 1), Pt_ARG_COLOR), 0x000000);
  ReportViewReset();
}

// A historian that does not answer is a data error, not a window without data; a point that
// is not historised still has no data.
TEST_F(ReportViewTest, HistoryReadThatFailsIsADataError) {
  const time_t base = time(nullptr) / 60 * 60 - 5000;
  std::vector<histgen::Sample> samples;
  for (int k = 0; k < 100; ++k) samples.push_back({double(base + 1 + 30 * k), double(k)});
  ASSERT_NO_FATAL_FAILURE(History(4, 1, samples));
  // The server without its historian reader answers every history read "busy".
  ASSERT_NO_FATAL_FAILURE(StartServer({"-R"}));
  const std::string h = "item history b0:";
  const std::string w = " width=8 prec=2 interval=4000 period=300 time=1 ";
  Form("FAIL", std::string(kHead) + "pages 1\n" +
       h + "0 col=1 group=HIST point=HN" + w + "sampling=0\n" +
       h + "1 col=1 group=HIST point=HN" + w + "sampling=1\n" +
       h + "2 col=1 group=HIST point=HN" + w + "sampling=2\n" +
       h + "3 col=1 group=HIST point=HN" + w + "sampling=4\n" +
       h + "4 col=1 group=HIST point=NH" + w + "sampling=2\n");
  const std::string T = std::to_string(base);
  ASSERT_EQ(View({"-F", "FAIL", "-U", "-f", "-n", "1", "-T", T, "-b"}).code, 0);
  auto lines = Lines(OnlyReport());
  ASSERT_EQ(lines.size(), 13u);
  for (size_t l : {2, 3, 4, 5})
    EXPECT_EQ(lines[l].substr(1, 13), Cp866("Ошибка Данных")) << l;
  EXPECT_EQ(lines[6].substr(1, 10), Cp866("нет данных"));
}

// A server lost before the history read (its exchange fails, as while it restarts or its
// pair switches over) is a data error, not a point without history: the history is there.
TEST_F(ReportViewTest, HistoryOfAServerLostIsADataErrorNotNoData) {
  const time_t base = time(nullptr) / 60 * 60 - 5000;
  std::vector<histgen::Sample> samples;
  for (int k = 0; k < 100; ++k) samples.push_back({double(base + 1 + 30 * k), double(k)});
  ASSERT_NO_FATAL_FAILURE(History(4, 1, samples));
  // Every read of a record head by index goes unanswered: the history export reads the head
  // first, the items find their point by names.
  setenv("DOVREL_TEST_REFUSE_REQUESTS", "7:lost", 1);
  ASSERT_NO_FATAL_FAILURE(StartServer());
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  const std::string h = "item history b0:";
  const std::string w = " width=8 prec=2 interval=4000 period=300 time=1 ";
  Form("LOST", std::string(kHead) + "pages 1\n" +
       h + "0 col=1 group=HIST point=HN" + w + "sampling=0\n" +
       h + "1 col=1 group=HIST point=HN" + w + "sampling=4\n");
  ASSERT_EQ(View({"-F", "LOST", "-U", "-f", "-n", "1", "-T", std::to_string(base), "-b"}).code, 0);
  auto lines = Lines(OnlyReport());
  ASSERT_EQ(lines.size(), 13u);
  for (size_t l : {2, 3}) EXPECT_EQ(lines[l].substr(1, 13), Cp866("Ошибка Данных")) << l;
}

// A list read answer by answer whose later answer fails ends in a data error line below what
// was read, not as if it were the whole list: a dump, and periodic lines past one answer.
TEST_F(ReportViewTest, HistoryListCutByAFailedLaterReadSaysSo) {
  const time_t base = time(nullptr) / 60 * 60 - 20000;
  std::vector<histgen::Sample> samples;
  for (int k = 0; k < 2000; ++k) samples.push_back({double(base + 1 + 2 * k), double(k)});
  ASSERT_NO_FATAL_FAILURE(History(4, 1, samples));
  struct Case {
    const char* item;
    const char* refused_from;  // the history read the server refuses first
  };
  // The dump counts its samples in two reads, then reads them again: the fourth read fails.
  // Periodic lines want 1700 samples, an answer holds 1600: the second read fails.
  const Case cases[] = {
      {"sampling=1 interval=10000", "4"},
      {"sampling=0 samples=1700 interval=1700 period=1", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    plant_->Stop();
    setenv("DOVREL_TEST_REFUSE_REQUESTS", "60", 1);
    setenv("DOVREL_TEST_REFUSE_FROM", c.refused_from, 1);
    ASSERT_NO_FATAL_FAILURE(StartServer());
    unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
    unsetenv("DOVREL_TEST_REFUSE_FROM");
    Form("CUT", std::string("font cour10\nlines 2 66 1\nlength 80\npages 30\n") +
         "item history b0:0 col=1 group=HIST point=HN width=8 prec=0 time=1 " + c.item + "\n");
    ClearReports();
    ASSERT_EQ(View({"-F", "CUT", "-U", "-f", "-n", "1", "-T", std::to_string(base), "-b"}).code, 0);
    // The body lines in order: a sample's line, or the data error.
    int read = 0, errors = 0;
    for (const std::string& l : Lines(OnlyReport())) {
      if (l.size() > 18 && l[3] == ':' && l[6] == ':') {
        EXPECT_EQ(errors, 0) << "a sample after the error: " << l;
        ++read;
      } else if (l.size() > 14 && l.substr(1, 13) == Cp866("Ошибка Данных")) {
        ++errors;
      }
    }
    EXPECT_EQ(read, 1600);
    EXPECT_EQ(errors, 1);
  }
}

// ---- calculation items ----

TEST_F(ReportViewTest, CalculationsOverPointsConstantsAndColumns) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const std::string calc = "item calc b";
  std::string d = std::string(kHead) + "pages 2\n"
      "item value b0:0 col=3 group=BOILER point=PI index=1 width=8 prec=2\n"
      "item value b0:2 col=3 group=HIST point=HN index=4 width=8 prec=1\n"
      "item value b0:5 col=3 group=HIST point=HB index=5 width=8 prec=1\n"
      "item value b0:5 col=20 group=HIST point=HN index=4 width=8 prec=1\n";
  auto item = [&](const char* line, const char* col, const char* size,
                  std::vector<std::string> entries) {
    d += calc + line + " col=" + col + " " + size + "\n";
    for (const std::string& e : entries) d += "entry " + e + "\n";
  };
  const char* w10 = "width=10 prec=2";
  const char* A = "1 ref=BOILER/PI", *B = "1 ref=HIST/HN", *C = "1 ref=HIST/HB";
  item("0:0", "30", w10, {"10", A, B, C});
  item("0:1", "30", w10, {"11", A, B, C});
  item("0:2", "30", w10, {"16", A, B});
  item("0:3", "30", w10, {"16", "2 text=3,0,9"});
  item("0:4", "30", w10, {"10", "2 text=50,0,9"});
  item("0:6", "30", "width=12 prec=1", {"14", "2 text=50,0,9"});
  item("0:7", "30", "width=12 prec=1", {"15", "2 text=50,0,9"});
  item("0:8", "30", w10, {"10", "2 text=50,0,9"});            // result 0
  item("0:9", "30", w10, {"53", "4 value=5", "51", "4 value=7"});  // 5
  item("1:0", "30", w10, {"4 value=1"});                          // 1
  item("1:1", "30", w10, {"53", "4 value=5", "51", "4 value=7"});  // 7
  item("1:2", "30", "width=8 prec=2", {"10", "4 value=12.5"});
  // A calculation in column 60 is summed by a later range, not by an earlier one.
  item("1:3", "40", w10, {"10", "2 text=60,10,19"});
  item("1:4", "60", w10, {"4 value=2"});
  item("1:5", "40", w10, {"10", "2 text=60,10,19"});
  // A division by zero and the mean of no cells: no number, shown as a whole word.
  item("1:6", "30", w10, {"13", "4 value=1", "4 value=0"});
  item("1:7", "30", w10, {"16", "2 text=50,0,9"});
  // No decimals: the number without the format's point.
  item("1:8", "30", "width=5 prec=0", {"4 value=12"});
  ReportForm form;
  std::string error;
  ASSERT_EQ(ParseFormDescription(d, &form, &error), 0) << error;
  for (FormItem& it : form.items)
    for (calc_entry& e : it.entries)
      if (e.cop == 2) {
        int16_t range[3] = {};
        ASSERT_EQ(sscanf(e.text, "%hd,%hd,%hd", &range[0], &range[1], &range[2]), 3);
        memcpy(e.operand, range, sizeof range);
      }
  ASSERT_EQ(WriteForm(conf_.c_str(), "CALC", form, &error), 0) << error;
  ASSERT_EQ(View({"-F", "CALC", "-U", "-f", "-n", "1"}).code, 0);
  auto lines = Lines(OnlyReport());
  ASSERT_EQ(lines.size(), 26u);
  auto body = [&](int line, int col, int n) {
    const int page = line / 10;
    return lines[static_cast<size_t>(page * 13 + 2 + line % 10)].substr(static_cast<size_t>(col),
                                                                        static_cast<size_t>(n));
  };
  EXPECT_EQ(body(0, 30, 10), "     60.14");
  EXPECT_EQ(body(1, 30, 10), "    -53.86");
  EXPECT_EQ(body(2, 30, 10), "     26.57");
  EXPECT_EQ(body(3, 30, 10), "     20.05");  // (3.14 + 50 + 7) / 3, column 20 not counted
  EXPECT_EQ(body(4, 30, 10), "      0.00");
  EXPECT_EQ(body(6, 30, 12), "   -999999.0");
  EXPECT_EQ(body(7, 30, 12), "    999999.0");
  EXPECT_EQ(body(9, 30, 10), "      5.00");
  EXPECT_EQ(body(11, 30, 10), "      7.00");
  EXPECT_EQ(body(12, 30, 8), "   12.50");
  EXPECT_EQ(body(13, 40, 10), "      0.00");
  EXPECT_EQ(body(15, 40, 10), "      2.00");
  EXPECT_EQ(body(16, 30, 10), "       inf");
  EXPECT_NE(body(17, 30, 10).find("nan"), std::string::npos) << body(17, 30, 10);
  EXPECT_EQ(body(18, 30, 6), "  12  ");
  // The cells a range used turn grey; results are red (in this process).
  ReportViewReset();
  ViewExit = RecordExit;
  std::vector<const char*> args = {"ReportView", "-F", "CALC", "-U"};
  ASSERT_EQ(ReportViewInit(static_cast<int>(args.size()), const_cast<char**>(args.data())), 0);
  for (int line : {0, 2, 5}) {
    ASSERT_TRUE(CellAt(line, 3)) << line;
    EXPECT_EQ(PtGetLong(CellAt(line, 3), Pt_ARG_FILL_COLOR), 0x909090) << line;
  }
  EXPECT_NE(PtGetLong(CellAt(5, 20), Pt_ARG_FILL_COLOR), 0x909090);
  EXPECT_EQ(PtGetLong(CellAt(0, 30), Pt_ARG_COLOR), 0xFF0000);
  EXPECT_FLOAT_EQ(LabelPoint(CellAt(0, 30))->value, 3.14159f + 50.0f + 7.0f);
  ReportViewReset();
}

// "-" and "/" start from their first operand, whatever its kind (a column range, a constant, a
// point, an entry of no kind) and whatever the bytes an operand keeps where an operator keeps
// its count (a range's last line, a constant's leftovers): a - b - c, a / b / c.
TEST_F(ReportViewTest, SubtractionAndDivisionStartFromTheFirstOperand) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  std::string d = std::string(kHead) + "pages 1\n"
      "item value b0:0 col=3 group=BOILER point=PI index=1 width=8 prec=2\n"
      "item value b0:2 col=3 group=HIST point=HN index=4 width=8 prec=1\n"
      "item value b0:5 col=3 group=HIST point=HB index=5 width=8 prec=1\n";
  struct Operand {
    const char* entry;
    int16_t stored = 0;  // bytes 8-9 of the entry
  };
  struct Case {
    std::vector<Operand> operands;
    const char* shown;
  };
  const char* PI = "1 ref=BOILER/PI", *HN = "1 ref=HIST/HN", *HB = "1 ref=HIST/HB";
  const std::vector<Case> cases = {
      {{{"11"}, {"2 range=3,0,9", 9}, {"4 value=5"}}, "     55.14"},       // (3.14 + 50 + 7) - 5
      {{{"13"}, {"2 range=3,2,5", 5}, {"4 value=7"}}, "     50.00"},       // (50 x 7) / 7
      {{{"11"}, {"4 value=100", 7}, {PI}, {HN}}, "     46.86"},           // 100 - 3.14 - 50
      {{{"13"}, {HN, 5}, {"4 value=2"}, {"4 value=5"}}, "      5.00"},    // 50 / 2 / 5
      {{{"11"}, {HN}, {HB, -1}, {"4 value=3"}}, "     40.00"},          // 50 - 7 - 3
      {{{"11"}, {"0", 9}, {HN}}, "    -50.00"},                          // 0 - 50
      {{{"13"}, {"4 value=100"}, {HN}, {"4 value=4"}}, "      0.50"},    // 100 / 50 / 4
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    d += "item calc b0:" + std::to_string(i) + " col=30 width=10 prec=2\n";
    for (const Operand& o : cases[i].operands) {
      std::string e = o.entry;
      if (e.find(" range=") == std::string::npos) d += "entry " + e + "\n";
      else d += "entry 2\n";  // the range's words are set below
    }
  }
  ReportForm form;
  std::string error;
  ASSERT_EQ(ParseFormDescription(d, &form, &error), 0) << error;
  size_t c = 0;
  for (FormItem& it : form.items) {
    if (it.head.dt != calc_dyn) continue;
    ASSERT_LT(c, cases.size());
    const std::vector<Operand>& ops = cases[c++].operands;
    ASSERT_EQ(it.entries.size(), ops.size());
    for (size_t k = 0; k < ops.size(); ++k) {
      calc_entry& e = it.entries[k];
      const char* range = strstr(ops[k].entry, " range=");
      if (range) {
        int16_t words[3] = {};  // column, first line, last line
        ASSERT_EQ(sscanf(range, " range=%hd,%hd,%hd", &words[0], &words[1], &words[2]), 3);
        memcpy(e.operand, words, sizeof words);
      }
      memcpy(e.operand + 4, &ops[k].stored, 2);
    }
  }
  ASSERT_EQ(WriteForm(conf_.c_str(), "MINUS", form, &error), 0) << error;
  ASSERT_EQ(View({"-F", "MINUS", "-U", "-f", "-n", "1"}).code, 0);
  auto lines = Lines(OnlyReport());
  ASSERT_GE(lines.size(), 2 + cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(lines[2 + i].substr(30, 10), cases[i].shown) << "calculation " << i;
}

// A point operand is found by its item's group and name, as a value item is: the index stored
// in the form is of the database it was written against (here HN's index on PI's item). The
// item is the one the calculation was built on also after it was moved in the builder: the
// entry keeps the place it had then, and another item may stand there now.
TEST_F(ReportViewTest, CalculationOperandsFoundByName) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ReportForm form;
  std::string error;
  ASSERT_EQ(ParseFormDescription(std::string(kHead) + "pages 1\n"
       "item value b0:0 col=3 group=BOILER point=PI index=4 width=8 prec=2\n"
       "item calc b0:0 col=30 width=10 prec=2\nentry 10\nentry 1 ref=BOILER/PI\n"
       "item hlim b0:1 col=3 group=BOILER point=PI index=4 width=8 prec=1\n"
       "item calc b0:1 col=30 width=10 prec=2\nentry 10\nentry 1 ref=BOILER/PI\n"
       "item value b0:2 col=3 group=BOILER point=GONE index=4 width=8 prec=2\n"
       "item calc b0:2 col=30 width=10 prec=2\nentry 10\nentry 1 ref=BOILER/GONE\n"
       "item value b0:9 col=3 group=HIST point=HN index=7 width=8 prec=1\n"
       "item calc b0:3 col=30 width=10 prec=2\nentry 10\nentry 1 ref=HIST/HN\n"
       "item value b0:9 col=3 group=HIST point=HB index=8 width=8 prec=1\n",
       &form, &error), 0) << error;
  // HN's item moved from line 9 to line 3, where ReportSmith saves it; HB took its old place.
  for (FormItem& item : form.items)
    if (std::string(item.head.tag) == "HN") item.head.y = 3;
  ASSERT_EQ(WriteForm(conf_.c_str(), "BYNAME", form, &error), 0) << error;
  ASSERT_EQ(View({"-F", "BYNAME", "-U", "-f", "-n", "1"}).code, 0);
  auto lines = Lines(OnlyReport());
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[2].substr(30, 10), "      3.14");  // PI's value, not HN's 50
  EXPECT_EQ(lines[3].substr(30, 10), "    105.00");  // PI's high limit, not HN's
  EXPECT_EQ(lines[4].substr(0, 40), std::string(40, ' '))  // no point of the name: no number
      << "a point of no name takes no other's value";
  EXPECT_EQ(lines[5].substr(3, 8), "    50.0");
  EXPECT_EQ(lines[5].substr(30, 10), "     50.00");  // the moved item's HN, not HB's 7
  EXPECT_EQ(lines[11].substr(3, 8), "     7.0");
}

// A record used by a calculation deleted from the database: the calculation shows no number,
// as its value item shows none, while the calculations of the points that are there go on.
TEST_F(ReportViewTest, ACalculationOfADeletedPointShowsNoNumber) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  Form("DELETED", std::string(kHead) + "pages 1\n"
       "item value b0:0 col=3 group=HIST point=HN index=4 width=8 prec=1\n"
       "item value b0:1 col=3 group=HIST point=HB index=5 width=8 prec=1\n"
       "item calc b0:2 col=30 width=10 prec=2\nentry 11\nentry 1 ref=HIST/HN\nentry 1 ref=HIST/HB\n"
       "item calc b0:3 col=30 width=10 prec=2\nentry 10\nentry 1 ref=HIST/HN\nentry 4 value=1\n");
  ASSERT_EQ(View({"-F", "DELETED", "-U", "-f", "-n", "1"}).code, 0);
  auto lines = Lines(OnlyReport());
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[4].substr(30, 10), "     43.00");
  EXPECT_EQ(lines[5].substr(30, 10), "     51.00");
  ClearReports();
  ASSERT_EQ(ZarnQuery(5, kServer, "HIST", 1, "HB", nullptr, nullptr, 0, 0, nullptr), 1);
  ASSERT_EQ(View({"-F", "DELETED", "-U", "-f", "-n", "1"}).code, 0);
  lines = Lines(OnlyReport());
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[3].substr(0, 20), std::string(20, ' '));     // HB's value item
  EXPECT_EQ(lines[4].substr(0, 80), std::string(80, ' '));     // HN - HB: no number
  EXPECT_EQ(lines[5].substr(30, 10), "     51.00");            // HN + 1 still counted
}

// Operands of every record and item kind are read as their items show them: an accumulator's
// total for its period, a logical point's state, a history item's sample; never the operand's
// own bytes (its record type, item type and index) taken for a number.
TEST_F(ReportViewTest, CalculationOperandsOfEveryRecordKind) {
  const time_t now = time(nullptr);
  std::vector<histgen::Sample> flat;
  for (time_t t = now / 60 * 60 - 3 * 3600; t <= now; t += 60) flat.push_back({double(t), 42});
  ASSERT_NO_FATAL_FAILURE(History(4, 1, flat));
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ReportForm form;
  std::string error;
  ASSERT_EQ(ParseFormDescription(std::string(kHead) + "pages 1\n"
       "item value b0:0 col=1 group=METERING point=GAS_TOTAL type=4 subtyp=1 width=10 prec=1\n"
       "item value b0:1 col=1 group=METERING point=GAS_TOTAL type=4 subtyp=1 width=10 prec=1\n"
       "item calc b0:2 col=30 width=12 prec=2\nentry 10\nentry 1 ref=METERING/GAS_TOTAL\n"
       "entry 1 ref=METERING/GAS_TOTAL\n"
       "item value b0:3 col=1 group=BOILER point=BURNER type=2 width=10\n"
       "item calc b0:3 col=30 width=10 prec=2\nentry 10\nentry 1 ref=BOILER/BURNER\nentry 4 value=1\n"
       "item history b0:4 col=1 group=HIST point=HN width=6 prec=1 interval=3600 period=600 "
       "sampling=0 date=0 time=0\n"
       "item calc b0:4 col=30 width=10 prec=2\nentry 10\nentry 1 ref=HIST/HN\nentry 4 value=1\n",
       &form, &error), 0) << error;
  // The sum's first operand is the accumulator item of line 0 (a reference names the last item
  // of its point).
  const int16_t first_line = 0;
  memcpy(form.items.at(2).entries.at(1).operand + 8, &first_line, 2);
  ASSERT_EQ(WriteForm(conf_.c_str(), "KINDS", form, &error), 0) << error;
  const std::string T = std::to_string(now / 3600 * 3600 - 3600);
  ASSERT_EQ(View({"-F", "KINDS", "-U", "-f", "-n", "1", "-T", T, "-b"}).code, 0);
  auto lines = Lines(OnlyReport());
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[2].substr(1, 10), "  152340.5");
  EXPECT_EQ(lines[3].substr(1, 10), "  152340.5");
  EXPECT_EQ(lines[4].substr(30, 12), "   304681.00");  // the two totals
  EXPECT_EQ(lines[5].substr(1, 2), "On");
  EXPECT_EQ(lines[5].substr(30, 10), "      2.00");  // state 1, plus 1
  EXPECT_NE(lines[6].find("42.0"), std::string::npos) << lines[6];
  EXPECT_EQ(lines[6].substr(30, 10), "     43.00");  // the history's sample, plus 1
}

// The demo's shift report on the demo plant with a week of made-up history: the shift's
// means and extremes, the hourly table and the temperature difference.
TEST(ReportViewShift, TheDemoShiftReportFromHistory) {
  for (const char* p : {"Zarn", "DemoPlant", "ReportView", "Ledgerscan"})
    if (access(BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
  dovrel::test::RunDir run;
  dovrel::test::TempDir tmp;
  const std::string plant = dovrel::test::DemoPlantWithoutIo(std::string(DOVREL_SOURCE_DIR));
  dovrel::test::ReportPlant demo(tmp.path(), plant, "Demo", 7);
  ASSERT_TRUE(demo.ok());
  ReportForm form;
  std::string error;
  ASSERT_EQ(ParseFormDescription(ReadFile(std::string(DOVREL_SOURCE_DIR) + "/demo/reports/SHIFT.txt"),
                                 &form, &error), 0) << error;
  ASSERT_EQ(WriteForm(demo.conf().c_str(), "SHIFT", form, &error), 0) << error;
  ASSERT_TRUE(demo.Start());
  Child view(BinPath("ReportView"), {"-F", "SHIFT", "-U", "-f", "-n", "1"});
  ASSERT_EQ(view.Wait(60000), 0);
  std::string report;
  if (DIR* d = opendir((demo.conf() + "/Reports_1/rg").c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') report = ReadFile(demo.conf() + "/Reports_1/rg/" + e->d_name);
    closedir(d);
  }
  auto lines = Lines(report);
  ASSERT_EQ(lines.size(), 73u);
  auto body = [&](size_t line) { return lines[5 + line]; };
  // Five points: mean, maximum and minimum of the shift around the point's value. The made-up
  // past ends in the value and swings 5 % of the point's range each way with 1 % of noise, so
  // every sample lies within 12 % of the range of the value, whatever the hour; a point the I/O
  // server serves swings 4 % more (all but the outlet temperature).
  const double values[5] = {82.4, 61.8, 6.35, 38.2, 41.7};
  const double within[5] = {0.12 * 150, 0.16 * 150, 0.16 * 16, 0.16 * 80, 0.16 * 120};
  for (size_t k = 0; k < 5; ++k) {
    const std::string l = body(1 + k);
    const double mean = atof(l.substr(58, 8).c_str()), high = atof(l.substr(70, 8).c_str()),
                 low = atof(l.substr(82, 8).c_str());
    EXPECT_LE(low, mean) << l;
    EXPECT_LE(mean, high) << l;
    EXPECT_LT(low, high) << l;
    EXPECT_NEAR(mean, values[k], within[k]) << l;
  }
  EXPECT_EQ(body(7).substr(46, 9), "    20.60");  // 82.4 - 61.8
  // The hourly table: eight lines of time and the two temperatures.
  for (size_t h = 0; h < 9; ++h) {
    const std::string l = body(11 + h);
    if (h == 8) {
      EXPECT_EQ(l.substr(2, 50), std::string(50, ' '));
      continue;
    }
    EXPECT_EQ(l[4], ':') << l;
    // The time, the outlet temperature once, the return temperature: three fields.
    std::istringstream fields(l);
    std::vector<std::string> words;
    for (std::string w; fields >> w;) words.push_back(w);
    EXPECT_EQ(words.size(), 3u) << l;
    EXPECT_NEAR(atof(l.substr(8, 12).c_str()), 82.4, within[0]) << l;
    EXPECT_NEAR(atof(l.substr(22, 13).c_str()), 61.8, within[1]) << l;
  }
  EXPECT_EQ(report.find(Cp866("нет данных")), std::string::npos);
}

TEST(ReportCsv, CellsPackedAndKeptInTheLine) {
  // A history line: date, time and value cells.
  CsvCell history{"01/02/24 12:00:00   3.14", {1, 0, 0, 1, 9, 9}};
  EXPECT_EQ(CsvLine(&history, 1), "01/02/24;12:00:00;  3.14;");
  // Columns 0, 10 and 20 created in that order are walked 20, 10, 0: packed without gaps.
  CsvCell three[3] = {{"C", {20, 0, 0, 0, 0, 0}}, {"BB", {10, 0, 0, 0, 0, 0}},
                      {"A", {0, 0, 0, 0, 0, 0}}};
  EXPECT_EQ(CsvLine(three, 3), "A;BB;C;");
  // A cell that would start before the row's first position, or reach past its 256th, is
  // written whole, and so are the cells beside it.
  std::string wide(100, 'W');
  CsvCell crowd[2] = {{"X", {2, 0, 0, 0, 0, 0}}, {wide.c_str(), {1, 0, 0, 0, 0, 0}}};
  EXPECT_EQ(CsvLine(crowd, 2), wide + ";X;");
  CsvCell far[2] = {{"X", {250, 0, 0, 0, 0, 0}}, {wide.c_str(), {251, 0, 0, 0, 0, 0}}};
  EXPECT_EQ(CsvLine(far, 2), "X;" + wide + ";");
  EXPECT_EQ(CsvLine(nullptr, 0), "");
}

}  // namespace

// ---- the demo's shift report ----

// The demo's shift report at an early hour, when the whole shift lies in the low part of the
// plant's daily swing: each point's value lies between the shift's minimum and maximum, since
// the demo's made-up past leads to the values the points have now.
TEST(DemoShiftReport, ValuesLieBetweenTheShiftsMinimumAndMaximum) {
  for (const char* p : {"Zarn", "DemoPlant", "ReportView"})
    if (access(BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
  // A zone whose local time is 06:xx now: the shift runs from 22:xx.
  time_t now = time(nullptr);
  struct tm utc;
  gmtime_r(&now, &utc);
  int offset = 6 - utc.tm_hour;  // local = UTC + offset
  if (offset < -12) offset += 24;
  if (offset > 12) offset -= 24;
  std::string zone = std::string("DSR") + (offset > 0 ? "-" : "+") + std::to_string(std::abs(offset));
  setenv("TZ", zone.c_str(), 1);
  tzset();
  dovrel::test::RunDir run;
  dovrel::test::TempDir tmp;
  {
    const std::string src = DOVREL_SOURCE_DIR;
    dovrel::test::ReportPlant demo(tmp.path(), dovrel::test::DemoPlantWithoutIo(src), "RPS", 1);
    ASSERT_TRUE(demo.ok());
    ReportForm form;
    std::string error;
    ASSERT_EQ(ParseFormDescription(ReadFile(src + "/demo/reports/SHIFT.txt"), &form, &error), 0)
        << error;
    ASSERT_EQ(WriteForm(demo.conf().c_str(), "SHIFT", form, &error), 0) << error;
    ASSERT_TRUE(demo.Start());
    Child view(BinPath("ReportView"), {"-F", "SHIFT", "-U", "-f", "-n", "1"});
    ASSERT_EQ(view.Wait(60000), 0);
    std::string report;
    const std::string rg = demo.conf() + "/Reports_1/rg";
    if (DIR* d = opendir(rg.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') report = ReadFile(rg + "/" + e->d_name);
      closedir(d);
    }
    auto lines = Lines(report);
    ASSERT_GT(lines.size(), 10u);
    // Body lines 1 to 5 (after the five title lines): value, average, maximum and minimum.
    for (size_t l = 6; l <= 10; ++l) {
      SCOPED_TRACE(lines[l]);
      ASSERT_GE(lines[l].size(), 90u);
      const double value = atof(lines[l].substr(46, 8).c_str());
      const double mean = atof(lines[l].substr(58, 8).c_str());
      const double maximum = atof(lines[l].substr(70, 8).c_str());
      const double minimum = atof(lines[l].substr(82, 8).c_str());
      EXPECT_LT(minimum, maximum);
      EXPECT_LE(value, maximum);
      EXPECT_GE(value, minimum);
      EXPECT_LE(mean, maximum);
      EXPECT_GE(mean, minimum);
    }
  }
  unsetenv("TZ");
  tzset();
}
