// The launcher as a process with the real server on a temporary tree: the server started and
// stopped, the start file run from the program directory, the system event of the start, and
// the ends by SIGTERM and SIGHUP.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/timestamp.h"
#include "platform/ipc/ipc.h"
#include "platform/proc/proc.h"
#include "platform/testsupport/testsupport.h"
#include "admin/Dovrel/dovrel.h"
#include "admin/Dovrel/tests/boxes.h"
#include "client/access.h"
#include "client/faultlog.h"

namespace {

namespace ts = dovrel::test;

class LauncherProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"Zarn", "DemoPlant", "Dovrel", "dovrel_stub"})
      if (access(ts::BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
    conf_ = tmp_ / "conf";
    mvr_ = tmp_ / "mvr";
    log_ = tmp_ / "stubs.log";
    for (const std::string& d : {conf_, conf_ + "/System", conf_ + "/Database", conf_ + "/Events",
                                 conf_ + "/History", mvr_, mvr_ + "/bin", mvr_ + "/default",
                                 mvr_ + "/Dial", mvr_ + "/Dial/Dovrel"})
      mkdir(d.c_str(), 0755);
    const std::string demo = std::string(DOVREL_SOURCE_DIR) + "/demo/install/";
    for (const char* f : {"RecTypes.dat", "Numeric.rfd", "Logical.rfd", "Text.rfd",
                          "Accumulator.rfd", "Status.rfd", "SrvrMessages", "GUIMessages"})
      ts::WriteFile(mvr_ + "/default/" + f, ts::ReadFile(demo + "default/" + f));
    ts::WriteFile(mvr_ + "/Dial/Dovrel/Dovrel.msgs", ts::ReadFile(demo + "Dial/Dovrel/Dovrel.msgs"));
    // The build's programs, and the stand-ins under the names the start file uses.
    if (DIR* d = opendir(DOVREL_BIN_DIR)) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
          symlink((std::string(DOVREL_BIN_DIR) + "/" + e->d_name).c_str(),
                  (mvr_ + "/bin/" + e->d_name).c_str());
      closedir(d);
    }
    for (const char* stub : {"Alpha", "Beta", "Waited", "PanelView"}) {
      unlink((mvr_ + "/bin/" + stub).c_str());  // a built program of that name gives way
      symlink(ts::BinPath("dovrel_stub").c_str(), (mvr_ + "/bin/" + stub).c_str());
    }
    ts::WriteFile(tmp_ / "plant.txt", "group G\nN X desc=\"x\" value=1 units=bar eu=0,10 prec=1\n");
    ts::Child build(ts::BinPath("DemoPlant"),
                    {"build", mvr_ + "/default", conf_ + "/Database", "S1", tmp_ / "plant.txt"});
    ASSERT_EQ(build.Wait(20000), 0);
    // A mimic with a Cyrillic name, written in CP866 as the start file stores it.
    ts::WriteFile(conf_ + "/System/DovrelStart",
                  "# the node's programs\nAlpha one &\nWaited --exit\nsleep 1\nBeta \"two words\" &\n"
                  "PanelView -f \"" + Utf8ToCp866("Котельная") + "\" &\n");
    env_ = {"SRVRNAME=S1", "SRVRLIST=S1,[1]/net/node1", "CONFPATH=" + conf_, "MVRPATH=" + mvr_,
            "MVRNODE=1", "DOVREL_NODENAME=node1", "DOVREL_STUB_LOG=" + log_};
    ts::SetEnvironment(env_);
    ZarnPathsReset();
    ZarnServerListReset();
  }

  void TearDown() override {
    // What the launcher left running: the stand-ins by their pids, the server by request 15.
    for (pid_t pid : StubPids()) proc_signal(pid, SIGKILL);
    if (ts::WaitForName("MRTDBS/S1", 10) && DefaultServerAttach(64000)) ExitServer();
    ts::WaitUntil([] { return !ts::WaitForName("MRTDBS/S1", 10); }, 20000);
  }

  std::vector<pid_t> StubPids() {
    std::vector<pid_t> pids;
    std::string all = ts::ReadFile(log_);
    for (size_t at = all.find(" pid="); at != std::string::npos; at = all.find(" pid=", at + 1))
      pids.push_back(atoi(all.c_str() + at + 5));
    return pids;
  }

  // Starts the server from the program directory and waits for its name.
  void StartServer(ts::Child* zarn) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir((mvr_ + "/bin").c_str()), 0);
    *zarn = ts::Child(ts::BinPath("Zarn"), {}, env_);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_TRUE(ts::WaitForName("MRTDBS/S1", 30000));
  }

  // Whether the launcher has run its start file and logged its start.
  bool StartLogged() {
    char day[8];
    HistDataFileName(nullptr, day, sizeof day);
    char text[128];
    unc_to_cp866("Dovrel запущен на узле сервера", text, sizeof text);
    return ts::ReadFile(conf_ + "/Events/" + day).find(text) != std::string::npos;
  }
  // Waits until it has.
  bool Started() { return ts::WaitUntil([&] { return StartLogged(); }, 60000); }

  ts::RunDir run_;
  ts::TempDir tmp_;
  std::string conf_, mvr_, log_;
  std::vector<std::string> env_;
};

TEST_F(LauncherProcess, StartsTheServerAndStopsAllOnSigterm) {
  ts::Child viewer(mvr_ + "/bin/PanelView", {"-f", "Other"}, env_);
  // A viewer of a second suite on the same machine (its own run directory) runs on.
  ts::TempDir second;
  mkdir((second / "bin").c_str(), 0755);
  symlink(ts::BinPath("dovrel_stub").c_str(), (second / "bin/PanelView").c_str());
  std::vector<std::string> second_env = env_;
  second_env.push_back("DOVREL_RUNDIR=" + second.path());
  ts::Child foreign(second / "bin/PanelView", {"-f", "Theirs"}, second_env);
  ASSERT_TRUE(foreign.ok());
  ts::Child launcher(ts::BinPath("Dovrel"), {}, env_);
  ASSERT_TRUE(launcher.ok());
  ASSERT_TRUE(ts::WaitForName("MRTDBS/S1", 60000));
  ASSERT_TRUE(Started());
  std::string log = ts::ReadFile(log_);
  const std::string cwd = " cwd=" + mvr_ + "/bin ";
  EXPECT_NE(log.find("start Alpha one" + cwd), std::string::npos) << log;
  EXPECT_NE(log.find("start Waited --exit" + cwd), std::string::npos) << log;
  EXPECT_NE(log.find("start Beta two words" + cwd), std::string::npos) << log;
  EXPECT_LT(log.find("start Waited"), log.find("start Beta"));
  // The name reaches the viewer as stored, in CP866, as every program of the suite takes it.
  EXPECT_NE(log.find("start PanelView -f " + Utf8ToCp866("Котельная") + cwd), std::string::npos)
      << log;

  ASSERT_TRUE(launcher.Signal(SIGTERM));
  EXPECT_EQ(launcher.Wait(90000), 1);
  log = ts::ReadFile(log_);
  // Newest first; the viewer by its name; the server stopped by request 15.
  ASSERT_NE(log.find("term Beta"), std::string::npos) << log;
  ASSERT_NE(log.find("term Alpha"), std::string::npos) << log;
  EXPECT_LT(log.find("term Beta"), log.find("term Alpha"));
  EXPECT_NE(log.find("term " + mvr_ + "/bin/PanelView"), std::string::npos) << log;
  EXPECT_EQ(viewer.Wait(5000), 0);
  EXPECT_FALSE(ts::WaitForName("MRTDBS/S1", 10));
  EXPECT_EQ(ts::ReadFile(log_).find("term " + second.path()), std::string::npos) << log;
  EXPECT_EQ(foreign.Wait(200), -1);
}

// A program of the start file that ends at once is collected as it ends, while the start file
// still runs (long before the bar and its timer): it stays no zombie of the launcher.
TEST_F(LauncherProcess, AProgramEndingAtOnceLeavesNoZombie) {
  ts::WriteFile(conf_ + "/System/DovrelStart", "Alpha --exit &\nsleep 10\nsleep 10\n");
  ts::Child launcher(ts::BinPath("Dovrel"), {}, env_);
  ASSERT_TRUE(launcher.ok());
  std::vector<pid_t> pids;
  ASSERT_TRUE(ts::WaitUntil([&] { return !(pids = StubPids()).empty(); }, 60000));
  const std::string entry = "/proc/" + std::to_string(pids[0]);
  struct stat st;
  // Gone from the process table, or still there when the start file has been run.
  ASSERT_TRUE(ts::WaitUntil([&] { return stat(entry.c_str(), &st) != 0 || StartLogged(); }, 60000));
  EXPECT_FALSE(StartLogged()) << "the start file ended first";
  EXPECT_NE(stat(entry.c_str(), &st), 0) << "a zombie: " << ts::ReadFile(entry + "/stat");
  ASSERT_TRUE(launcher.Signal(SIGTERM));
  EXPECT_EQ(launcher.Wait(90000), 1);
}

// The shutdown asks the programs to end while their user is logged in and the server runs,
// and waits for them a bounded time: one that ends a moment after SIGTERM (as one asking about
// its work does) still sees the user; one that never ends does not hold the shutdown. The user
// was logged out first, so a program's offered save was refused.
TEST_F(LauncherProcess, ProgramsEndBeforeTheLogout) {
  ts::WriteFile(conf_ + "/System/DovrelStart", "Alpha --stay &\nBeta --slow &\n");
  ts::Child launcher(ts::BinPath("Dovrel"), {}, env_);
  ASSERT_TRUE(launcher.ok());
  ASSERT_TRUE(ts::WaitUntil([&] { return StubPids().size() == 2; }, 60000));
  ASSERT_TRUE(ts::WaitUntil([] { return DefaultServerAttach(64000) != nullptr; }, 20000));
  int level = 0;
  ASSERT_EQ(LoginAM("root", "", 0, &level, nullptr), 1);
  ASSERT_GT(level, 0);
  std::string log = ts::ReadFile(log_);
  const pid_t stubborn = atoi(log.c_str() + log.find(" pid=", log.find("start Alpha")) + 5);
  ASSERT_TRUE(launcher.Signal(SIGTERM));
  EXPECT_EQ(launcher.Wait(90000), 1);
  log = ts::ReadFile(log_);
  EXPECT_NE(log.find("term Beta level=" + std::to_string(level)),
            std::string::npos) << log;
  EXPECT_TRUE(proc_alive(stubborn));
}

TEST_F(LauncherProcess, SighupOnlyLogsOut) {
  ts::Child launcher(ts::BinPath("Dovrel"), {}, env_);
  ASSERT_TRUE(launcher.ok());
  ASSERT_TRUE(Started());
  ASSERT_TRUE(launcher.Signal(SIGHUP));
  EXPECT_EQ(launcher.Wait(30000), 0);
  std::string log = ts::ReadFile(log_);
  EXPECT_EQ(log.find("term "), std::string::npos) << log;
  EXPECT_TRUE(ts::WaitForName("MRTDBS/S1", 1000));
  // The background programs run on.
  for (const char* line : {"start Alpha", "start Beta"}) {
    size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    pid_t pid = atoi(log.c_str() + log.find(" pid=", at) + 5);
    EXPECT_TRUE(proc_alive(pid)) << line;
  }
}

TEST_F(LauncherProcess, ARunningServerIsLeftAlone) {
  // The server started beside the launcher.
  ts::Child zarn;
  ASSERT_NO_FATAL_FAILURE(StartServer(&zarn));
  ts::Child launcher(ts::BinPath("Dovrel"), {}, env_);
  ASSERT_TRUE(Started());
  ASSERT_TRUE(launcher.Signal(SIGTERM));
  EXPECT_EQ(launcher.Wait(60000), 1);
  EXPECT_TRUE(ts::WaitForName("MRTDBS/S1", 1000));
  EXPECT_TRUE(proc_alive(zarn.pid()));
}

void NoSleep(int) {}

// The operator's shutdown in this process against the real server: the access check and, on
// a workstation, the question, the logout and the end with the server left running.
TEST_F(LauncherProcess, OperatorShutdown) {
  ts::Child zarn;
  ASSERT_NO_FATAL_FAILURE(StartServer(&zarn));
  ASSERT_TRUE(ts::WaitUntil([] { return DefaultServerAttach(64000) != nullptr; }, 20000));
  ASSERT_EQ(PtInit("process_test"), 0);
  GszAppName = "Dovrel";
  snprintf(GszServer, sizeof GszServer, "S1");
  GDovrelHooks = {[](int, const char*, char* const*) { return -1; }, NoSleep, FakeExit};
  unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);

  // Users added by the super-user who logs in while there are none.
  int level = 0;
  ASSERT_EQ(LoginAM("root", "", 0, &level, nullptr), 1);
  UserRecord op{}, chief{};
  snprintf(op.name, sizeof op.name, "op63");
  snprintf(op.password, sizeof op.password, "pw63");
  snprintf(chief.name, sizeof chief.name, "chief");
  snprintf(chief.password, sizeof chief.password, "pw240");
  memset(op.nodeBits, 0xFF, sizeof op.nodeBits);
  memset(chief.nodeBits, 0xFF, sizeof chief.nodeBits);
  ASSERT_EQ(AddUserAM(&op, 63, nullptr), 1);
  ASSERT_EQ(AddUserAM(&chief, 240, nullptr), 1);
  LogoutAM(&level, 0, nullptr);

  // A user of level 63 may not end the run.
  ASSERT_EQ(LoginAM("op63", "pw63", 0, &level, nullptr), 1);
  EXPECT_EQ(level, 63);
  gBoxes.clear();
  EXPECT_EQ(ExitStatus([] { DoWeShutdown(); }), -1000);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("Недостаточно прав"), std::string::npos) << gBoxes[0];
  LogoutAM(&level, 0, nullptr);

  // The rights that count are those of the user in force when the question is answered: the
  // super-user logged out while it stood open and a lower user logged in (at the login
  // program) ends nothing, and is told.
  GnWorkstation = 1;
  ASSERT_EQ(LoginAM("chief", "pw240", 0, &level, nullptr), 1);
  PtAppRemoveTimer(answer);
  static bool switched;
  switched = false;
  answer = PtAppAddTimer(20, 20, [](void*, unsigned) -> int {
    PtWidget_t* message = PtTestFind(nullptr, "message");
    if (message && !switched &&
        std::string(PtTestText(message)).find("Завершить") != std::string::npos) {
      switched = true;
      int l = 0;
      LogoutAM(&l, 0, nullptr);
      LoginAM("op63", "pw63", 0, &l, nullptr);
    }
    return AnswerBoxes(nullptr, 0);
  }, nullptr);
  gBoxes.clear();
  EXPECT_EQ(ExitStatus([] { DoWeShutdown(); }), -1000);
  ASSERT_EQ(gBoxes.size(), 2u);
  EXPECT_NE(gBoxes[1].find("Недостаточно прав"), std::string::npos) << gBoxes[1];
  EXPECT_EQ(CurrentAccessLevelAM(), 63);  // not logged out
  LogoutAM(&level, 0, nullptr);
  PtAppRemoveTimer(answer);
  answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);

  // A super-user on a workstation: question 202, then the end with status 0.
  ASSERT_EQ(LoginAM("chief", "pw240", 0, &level, nullptr), 1);
  GnWorkstation = 1;
  gBoxes.clear();
  EXPECT_EQ(ExitStatus([] { DoWeShutdown(); }), 0);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("Завершить работу рабочей станции?"), std::string::npos) << gBoxes[0];
  EXPECT_TRUE(ts::WaitForName("MRTDBS/S1", 1000));
  EXPECT_EQ(CurrentAccessLevelAM(), 0);  // logged out
  PtAppRemoveTimer(answer);
  DovrelReset();
}

// The operator's shutdown on a server node, in this process against the real server, with a
// program of the start file and an editor started as the bar's menu starts one, or by another
// program (ByAProgram): the editor asks about its unsaved work at the end signal. Its question
// still stands after the launcher's wait: the operator is then asked in a box that names it, and
// answers there (wait, or end it).
class ShutdownUnderAnEditor : public LauncherProcess {
 protected:
  virtual bool ByAProgram() const { return false; }

  void SetUp() override {
    LauncherProcess::SetUp();
    if (IsSkipped()) return;
    if (access(ts::BinPath("dovrel_editor_stub").c_str(), X_OK) != 0)
      GTEST_SKIP() << "dovrel_editor_stub not built";
    editor_log_ = tmp_ / "editor.log";
    answer_ = tmp_ / "answer";
    unlink((mvr_ + "/bin/Editor").c_str());
    symlink(ts::BinPath("dovrel_editor_stub").c_str(), (mvr_ + "/bin/Editor").c_str());
    setenv("DOVREL_EDITOR_LOG", editor_log_.c_str(), 1);
    setenv("DOVREL_EDITOR_ANSWER", answer_.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(StartServer(&zarn_));
    ASSERT_TRUE(ts::WaitUntil([] { return DefaultServerAttach(64000) != nullptr; }, 20000));
    ASSERT_EQ(PtInit("process_test"), 0);
    GszAppName = "Dovrel";
    snprintf(GszServer, sizeof GszServer, "S1");
    GnWorkstation = 0;
    // The launcher's wait passes at once: the editor's question stands past it all the same.
    GDovrelHooks = {DovrelSpawnDefault, NoSleep, FakeExit};
    ASSERT_EQ(LoginAM("root", "", 0, &level_, nullptr), 1);
    ASSERT_GE(level_, 64);
    // A program of the start file (a driver, a gateway): it ends on the end signal.
    char alpha[] = "Alpha";
    char* alpha_argv[] = {alpha, nullptr};
    const pid_t driver = GDovrelHooks.spawn(P_NOWAIT, (mvr_ + "/bin/Alpha").c_str(), alpha_argv);
    ASSERT_GT(driver, 0);
    TaskAdd("Alpha", driver);
    if (ByAProgram()) {
      // Started by a program the bar's menu started (as the mimic editor starts the symbol
      // editor): no task of the launcher. Its starter ends on the end signal.
      char starter[] = "Starter";
      std::string start = "--start=" + mvr_ + "/bin/Editor";
      char* starter_argv[] = {starter, start.data(), nullptr};
      const pid_t pid = GDovrelHooks.spawn(P_NOWAIT, (mvr_ + "/bin/Alpha").c_str(), starter_argv);
      ASSERT_GT(pid, 0);
      TaskAdd("Starter", pid);
    } else {
      // Started as the bar's menu starts a program: a task of the launcher.
      char program[] = "Editor";
      char* argv[] = {program, nullptr};
      const pid_t pid = GDovrelHooks.spawn(P_NOWAIT, (mvr_ + "/bin/Editor").c_str(), argv);
      ASSERT_GT(pid, 0);
      TaskAdd("Editor", pid);
    }
    ASSERT_TRUE(ts::WaitUntil([&] { return EditorSaid("ready"); }, 30000));
    const std::string log = ts::ReadFile(editor_log_);
    editor_ = atoi(log.c_str() + log.find("ready pid=") + 10);
    ASSERT_GT(editor_, 0);
  }

  // Whether the editor has ended; *signal the signal that ended it, when the launcher started
  // it (only its parent can tell).
  bool EditorEnded(int* signal) {
    if (ByAProgram()) return proc_ended(editor_);
    return proc_reap_status(editor_, nullptr, signal, false) == editor_ || !proc_alive(editor_);
  }

  void TearDown() override {
    if (editor_ > 0 && proc_alive(editor_)) {
      proc_signal(editor_, SIGKILL);
      proc_reap(editor_, nullptr, true);
    }
    DovrelReset();
    LauncherProcess::TearDown();
  }

  bool EditorSaid(const std::string& what) {
    return ts::ReadFile(editor_log_).find(what) != std::string::npos;
  }

  // Answers the launcher's boxes as the operator: the shutdown question with its first button;
  // the box about the programs still running, once the editor's question is up and the program
  // of the start file has ended, with the next of the answers given: "save" (the editor's
  // question is answered with a save instead, the box left), "escape", "close" (the frame's),
  // "btnN", or "term" (a SIGTERM comes to the launcher, the box left).
  static int Operate(void*, unsigned) {
    static bool busy = false;
    PtTestNotWithin guard(busy);
    if (!guard) return Pt_CONTINUE;
    ShutdownUnderAnEditor* self = self_;
    // A box left to a SIGTERM that is still up after 10 s: answered, so that the test ends.
    if (PtWidget_t* left = PtTestFind(nullptr, "left")) {
      if (PtTestIsVisible(left) && std::chrono::steady_clock::now() - self->left_at_ > std::chrono::seconds(10)) {
        self->answered_left_ = true;
        ApSetName(left, "");
        PtTestClick(PtTestFind(PtGetWindow(left), "btn2"));
      }
      return Pt_CONTINUE;
    }
    PtWidget_t* message = PtTestFind(nullptr, "message");
    if (!message || !PtTestIsVisible(message)) return Pt_CONTINUE;
    const std::string text = PtTestText(message);
    PtWidget_t* window = PtGetWindow(message);
    if (text.find("Ещё работают программы") == std::string::npos) {
      ApSetName(message, "");
      self->question_answered_ = true;
      PtTestClick(PtTestFind(window, "btn1"));
      return Pt_CONTINUE;
    }
    if (!self->EditorSaid("asked") || text.find("Alpha") != std::string::npos ||
        text.find("Starter") != std::string::npos)
      return Pt_CONTINUE;
    const size_t at = self->boxes_.size();
    self->boxes_.push_back(text);
    self->buttons_.push_back(PtTestFind(window, "btn3") ? 3 : PtTestFind(window, "btn2") ? 2 : 1);
    const std::string answer = at < self->answers_.size() ? self->answers_[at] : "btn2";
    ApSetName(message, "");
    if (answer == "save") {
      ts::WriteFile(self->answer_, "1");
    } else if (answer == "escape") {
      PtTestKey(window, Pk_Escape, 0);
    } else if (answer == "close") {
      PtTestWindowClose(window);
    } else if (answer == "term") {
      ApSetName(message, "left");
      self->left_at_ = std::chrono::steady_clock::now();
      kill(getpid(), SIGTERM);
    } else {
      PtTestClick(PtTestFind(window, answer.c_str()));
    }
    return Pt_CONTINUE;
  }

  // The operator's shutdown from the bar, the boxes about the programs still running answered
  // in turn; the exit status (-1000: the launcher runs on).
  int ShutdownAnswering(std::vector<std::string> answers) {
    self_ = this;
    answers_ = std::move(answers);
    boxes_.clear();
    buttons_.clear();
    const unsigned timer = PtAppAddTimer(20, 20, Operate, nullptr);
    const int status = ExitStatus([] { DoWeShutdown(); });
    PtAppRemoveTimer(timer);
    return status;
  }

  bool StubSaid(const std::string& what) {
    return ts::ReadFile(log_).find(what) != std::string::npos;
  }

  static void NoSleep(int) {}

 public:
  // The launcher's wait in real steps (of 50 ms at most), the signals taken in as it takes them;
  // a SIGTERM comes once the editor's question is up.
  static void TermInTheWait(int ms) {
    if (self_->EditorSaid("asked") && !self_->term_sent_) {
      self_->term_sent_ = true;
      kill(getpid(), SIGTERM);
    }
    DovrelSleepDefault(std::min(ms, 50));
  }
  // The wait passes at once, the signals taken in.
  static void SignalsOnly(int) { DovrelCheckSignals(); }

 protected:

  static inline ShutdownUnderAnEditor* self_ = nullptr;
  ts::Child zarn_;
  pid_t editor_ = 0;
  std::string editor_log_, answer_;
  int level_ = 0;
  std::vector<std::string> answers_;
  std::vector<std::string> boxes_;
  std::vector<int> buttons_;  // the buttons each box had
  bool question_answered_ = false, term_sent_ = false, answered_left_ = false;
  std::chrono::steady_clock::time_point left_at_{};
};

// Who started the editor: the launcher, or another program. An editor started by another program
// was neither asked nor waited for: it was left with its work as the server stopped.
struct EditorStart {
  const char* by;
  bool by_a_program;
};
void PrintTo(const EditorStart& c, std::ostream* os) { *os << c.by; }
class EditorStartedBy : public ShutdownUnderAnEditor,
                        public ::testing::WithParamInterface<EditorStart> {
 protected:
  bool ByAProgram() const override { return GetParam().by_a_program; }
};

// The editor's question answered with a save only after the launcher's wait: the save is made
// (the user still logged in at the server), then the box goes by itself and the server stops.
// The launcher logged out and stopped the server after its wait, and the late save was refused.
TEST_P(EditorStartedBy, ALateSaveIsMadeBeforeTheServerStops) {
  EXPECT_EQ(ShutdownAnswering({"save"}), 1);
  // The operator answers the editor now, if the launcher did not wait for it.
  ts::WriteFile(answer_, "1");
  ASSERT_TRUE(ts::WaitUntil([&] { return EditorSaid("saved") || EditorSaid("refused"); }, 30000));
  EXPECT_TRUE(EditorSaid("saved level=" + std::to_string(level_))) << ts::ReadFile(editor_log_);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("Ещё работают программы: Editor"), std::string::npos) << boxes_[0];
  EXPECT_TRUE(ts::WaitUntil([] { return !ts::WaitForName("MRTDBS/S1", 10); }, 60000));
}

// The box offers to wait or to end the programs, no way back: the shutdown was confirmed and
// every program already told to end. Escape and the frame's close wait (the box comes again
// after the wait); ending the editor ends it, and the server is stopped. A cancel left the
// launcher running without the program of the start file until it was started again.
TEST_P(EditorStartedBy, EscapeOrCloseWaitsAndEndingTheEditorGoesOn) {
  EXPECT_EQ(ShutdownAnswering({"escape", "close", "btn2"}), 1);
  ASSERT_EQ(boxes_.size(), 3u);
  for (size_t i = 0; i < boxes_.size(); ++i) {
    EXPECT_NE(boxes_[i].find("Ещё работают программы: Editor\n"), std::string::npos) << boxes_[i];
    EXPECT_EQ(buttons_[i], 2) << "box " << i;  // Wait and End them only
  }
  EXPECT_TRUE(StubSaid("term Alpha"));
  int signal = 0;
  EXPECT_TRUE(ts::WaitUntil([&] { return EditorEnded(&signal); }, 20000));
  // Killed, not ended by an answer: an editor that ends on its own says so first. The signal
  // is told to its parent alone, and the launcher, in this process, may collect it first.
  EXPECT_FALSE(EditorSaid("ended")) << ts::ReadFile(editor_log_);
  if (!ByAProgram() && signal != 0) EXPECT_EQ(signal, SIGKILL);
  EXPECT_FALSE(EditorSaid("saved"));
  EXPECT_TRUE(ts::WaitUntil([] { return !ts::WaitForName("MRTDBS/S1", 10); }, 60000));
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, EditorStartedBy,
    ::testing::Values(EditorStart{"TheLauncher", false}, EditorStart{"AProgram", true}),
    [](const ::testing::TestParamInfo<EditorStart>& info) { return info.param.by; });

// A SIGTERM (a service manager, a power script) that comes during the operator's shutdown, in
// the wait or while the box stands, makes it go on as a signal's shutdown does: the box is not
// shown, or closes by itself, and the server is asked to stop. It was held until someone
// answered the box, and the server never saved the database.
struct SigtermCase {
  const char* when;
  void (*sleep)(int);
  size_t boxes;  // the boxes about the programs still running shown
};
void PrintTo(const SigtermCase& c, std::ostream* os) { *os << c.when; }
class ASigtermMeanwhile : public ShutdownUnderAnEditor,
                          public ::testing::WithParamInterface<SigtermCase> {};

TEST_P(ASigtermMeanwhile, GoesOnAndStopsTheServer) {
  DovrelInstallSignals();
  GDovrelHooks.sleep = GetParam().sleep;
  EXPECT_EQ(ShutdownAnswering({"term"}), 1);
  EXPECT_EQ(boxes_.size(), GetParam().boxes);
  EXPECT_FALSE(answered_left_) << "the box stood after the SIGTERM";
  EXPECT_TRUE(StubSaid("term Alpha"));
  EXPECT_FALSE(EditorSaid("saved"));
  EXPECT_TRUE(ts::WaitUntil([] { return !ts::WaitForName("MRTDBS/S1", 10); }, 60000));
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, ASigtermMeanwhile,
    ::testing::Values(SigtermCase{"InTheWait", ShutdownUnderAnEditor::TermInTheWait, 0},
                      SigtermCase{"WhileTheBoxStands", ShutdownUnderAnEditor::SignalsOnly, 1}),
    [](const ::testing::TestParamInfo<SigtermCase>& info) { return info.param.when; });

}  // namespace
