// The launcher in process: the start-file line parser, the text file, and the start-up paths
// that show boxes, with the spawner, the sleeper and the process end replaced and the boxes
// answered by clicks.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "admin/Dovrel/dovrel.h"
#include "admin/Dovrel/dovrelmsgs.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/ipc/ipc.h"
#include "platform/proc/proc.h"
#include "platform/testsupport/deepdir.h"
#include "platform/testsupport/testsupport.h"
#include "admin/Dovrel/tests/boxes.h"
#include "toolkit/qvinit.h"

namespace {

namespace ts = dovrel::test;

std::vector<int> gSleeps;
std::function<void(int)> gOnSleep;        // called with the count of 1000 ms sleeps
int gSecondSleeps = 0;
void FakeSleep(int ms) {
  gSleeps.push_back(ms);
  if (ms != 1000) return;
  ++gSecondSleeps;
  if (gOnSleep) gOnSleep(gSecondSleeps);
}

const char kTexts[] =
    "# launcher texts\n"
    "1,Yes\n2,No\n3,Failure\n10,no SRVRNAME\n11,no SRVRLIST\n12,no CONFPATH\n13,no MVRPATH\n"
    "14,SRVRNAME too long\n"
    "22,no %s in %s or %s\n24,bad line in %s: line %s code %s\n25,cannot start %s\n"
    "26,start file %s not written: started from %s\n"
    "42,  server did not come\n43,server failed\n44,\n 45,blank\n#46,comment\n"
    "46,first\n46,second\n50,file %s error %s\n62,done\n";

class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    conf_ = tmp_ / "conf";
    mvr_ = tmp_ / "mvr";
    for (const std::string& d : {conf_, conf_ + "/System", conf_ + "/History", conf_ + "/Events",
                                 mvr_, mvr_ + "/bin", mvr_ + "/default", mvr_ + "/Dial",
                                 mvr_ + "/Dial/Dovrel"})
      mkdir(d.c_str(), 0755);
    ts::WriteFile(mvr_ + "/Dial/Dovrel/Dovrel.msgs", kTexts);
    setenv("SRVRNAME", "S1", 1);
    setenv("SRVRLIST", "S1,[7]/net/node7", 1);
    setenv("CONFPATH", conf_.c_str(), 1);
    setenv("MVRPATH", mvr_.c_str(), 1);
    setenv("MVRNODE", "7", 1);
    ZarnPathsReset();
    ZarnServerListReset();
    GszAppName = "Dovrel";
    snprintf(GszServer, sizeof GszServer, "S1");
    ASSERT_EQ(PtInit("launcher_test"), 0);
    GDovrelHooks = {FakeSpawn, FakeSleep, FakeExit};
    gSpawned.clear();
    gSleeps.clear();
    gBoxes.clear();
    gOnSleep = nullptr;
    gSecondSleeps = 0;
    gNextPid = 0;
    // A test that sets up again within itself keeps one answerer, not one more each time.
    if (answer_) PtAppRemoveTimer(answer_);
    // Only a box that holds the program in its loop is answered here; the notices that hold
    // up nothing are read (and taken away) by Notices().
    answer_ = PtAppAddTimer(20, 20, [](void* data, unsigned id) {
      return PtModalDepth() > 0 ? AnswerBoxes(data, id) : Pt_CONTINUE;
    }, nullptr);
  }
  void TearDown() override {
    PtAppRemoveTimer(answer_);
    answer_ = 0;
    Notices();
    DovrelReset();
  }
  // The notices standing (title|text), oldest first, each taken away by its button.
  static std::vector<std::string> Notices() {
    std::vector<std::string> shown;
    PtProcessPending();
    for (PtWidget_t* message; (message = PtTestFind(nullptr, "message"));) {
      PtWidget_t* window = PtGetWindow(message);
      shown.push_back(PtGetString(window, Pt_ARG_WINDOW_TITLE) + std::string("|") +
                      PtTestText(message));
      PtTestClick(PtTestFind(window, "btn1"));
      PtProcessPending();
    }
    return shown;
  }
  ts::RunDir run_;
  ts::TempDir tmp_;
  std::string conf_, mvr_;
  unsigned answer_ = 0;
};

TEST(CmdPart, Lines) {
  struct Case {
    const char* line;
    int result;
    int wait;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"PanelView -f \"Boiler house\" &\n", 3, 0, {"PanelView", "-f", "Boiler house"}},
      {"AlarmBoard&", 1, 0, {"AlarmBoard"}},
      {"Tool a&  \t\r\n", 2, 0, {"Tool", "a"}},
      {"Tool a && \n", 3, 0, {"Tool", "a", "&"}},
      {"Wait x\n", 2, 1, {"Wait", "x"}},
      {"a\\bc\n", 1, 1, {"abc"}},
      {"\"ab\"cd\n", 2, 1, {"ab", "cd"}},
      {"x \"\" y\n", 2, 1, {"x", "y"}},
      {"\"a\\ b\" c\n", 2, 1, {"a b", "c"}},
      {"\t\n", 0, 1, {}},
      {"a\\\"b\n", -2, 1, {}},
      {"a\\\\b\n", -2, 1, {}},
      {"a\\\n", -2, 1, {}},
      {"\"open\n", -1, 1, {}},
      {"ab\"c\n", -3, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TaskEntry entry{};
    int result = CmdPart(c.line, &entry.wait, entry.text, entry.name, entry.args);
    EXPECT_EQ(result, c.result);
    if (result <= 0) continue;
    EXPECT_EQ(entry.wait, c.wait);
    std::vector<std::string> words;
    for (int i = 0; entry.args[i]; ++i) words.push_back(entry.args[i]);
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(std::string(entry.name), c.words[0]);
  }
  // What does not fit the entry: 254 characters, 80 words.
  TaskEntry entry{};
  EXPECT_EQ(CmdPart(std::string(254, 'a').c_str(), &entry.wait, entry.text, entry.name, entry.args), -4);
  EXPECT_EQ(CmdPart(std::string(253, 'a').c_str(), &entry.wait, entry.text, entry.name, entry.args), 1);
  std::string words;
  for (int i = 0; i < 80; ++i) words += "w ";
  EXPECT_EQ(CmdPart(words.c_str(), &entry.wait, entry.text, entry.name, entry.args), -4);
  words.resize(79 * 2);
  EXPECT_EQ(CmdPart(words.c_str(), &entry.wait, entry.text, entry.name, entry.args), 79);
  // Cyrillic words keep their CP866 bytes, one a character, as the programs look names up.
  std::string cyrillic(200, '\xA0');  // CP866 "а"
  ASSERT_EQ(CmdPart(("PanelView -f " + cyrillic).c_str(), &entry.wait, entry.text, entry.name,
                    entry.args), 3);
  EXPECT_EQ(std::string(entry.args[2]), cyrillic);
}

TEST(CmdPart, Pauses) {
  struct Case {
    const char* line;
    int seconds;
  };
  const Case cases[] = {{"sleep 30", 10}, {"sleep 3", 3}, {"sleep x", 1}, {"sleep", 1},
                        {"sleep 0", 1}, {"/bin/sleep 2", 2}, {"nosleep 2", 0}, {"sleeper 2", 0}};
  for (const Case& c : cases) {
    TaskEntry entry{};
    ASSERT_GT(CmdPart(c.line, &entry.wait, entry.text, entry.name, entry.args), 0);
    EXPECT_EQ(TaskPause(&entry), c.seconds) << c.line;
  }
}

TEST_F(Launcher, TextFile) {
  struct Case {
    int number;
    int result;
    const char* text;
  };
  const Case cases[] = {{42, 0, "  server did not come"}, {44, -3, "Error: 44"},
                        {45, -2, "Error: 45"},             {46, 0, "first"},
                        {99, -2, "Error: 99"},             {1, 0, "Yes"}};
  for (const Case& c : cases) {
    char buffer[64];
    EXPECT_EQ(GetDovrelStartMsg(c.number, buffer, sizeof buffer), c.result) << c.number;
    EXPECT_STREQ(buffer, c.text);
  }
  char out[128];
  DovrelFormatMsg(out, sizeof out, 24, nullptr, "F", "3");
  EXPECT_STREQ(out, "bad line in F: line 3 code ");
  DovrelFormatMsg(out, sizeof out, 27, "Error start %s", "Prog");
  EXPECT_STREQ(out, "Error start Prog");
  // The rest of a line longer than is read is no line of its own: a long comment does not
  // give a text, nor a long comment of the node's role its role.
  ts::WriteFile(mvr_ + "/Dial/Dovrel/Dovrel.msgs",
                "#" + std::string(254, '-') + "47,hijack\n47,real\n");
  char real[64];
  EXPECT_EQ(GetDovrelStartMsg(47, real, sizeof real), 0);
  EXPECT_STREQ(real, "real");
  ts::WriteFile(conf_ + "/System/Dovrel.ini",
                "[Node]\nWorkstation=0\n#" + std::string(254, '-') + "Workstation=1\n");
  EXPECT_EQ(DovrelIsWorkstation(), 0);
  unlink((conf_ + "/System/Dovrel.ini").c_str());
  unlink((mvr_ + "/Dial/Dovrel/Dovrel.msgs").c_str());
  char buffer[64];
  EXPECT_EQ(GetDovrelStartMsg(1, buffer, sizeof buffer), -1);
  EXPECT_STREQ(buffer, "Error: 1");
}

// Under an installation root of a thousand bytes the texts come from the launcher's own file,
// not from Dovrel.msg beside it, which its path cut to 1023 bytes would name.
TEST_F(Launcher, TextFileUnderALongRoot) {
  const std::string root = ts::DeepDir(tmp_.path(), 1023 - strlen("/Dial/Dovrel/Dovrel.msg"));
  ASSERT_NE(root, "");
  ASSERT_EQ(std::system(("mkdir -p " + root + "/Dial/Dovrel").c_str()), 0);
  ASSERT_TRUE(ts::WriteFile(root + "/Dial/Dovrel/Dovrel.msgs", "1,Yes\n"));
  ASSERT_TRUE(ts::WriteFile(root + "/Dial/Dovrel/Dovrel.msg", "1,Hijacked\n"));
  setenv("MVRPATH", root.c_str(), 1);
  ZarnPathsReset();
  char text[64] = "";
  EXPECT_EQ(GetDovrelStartMsg(1, text, sizeof text), 0);
  EXPECT_STREQ(text, "Yes");
}

TEST_F(Launcher, QuestionsAndErrorBoxes) {
  EXPECT_EQ(Dvl_DispQuestByNum(99, "T", 1, 2, 0, nullptr), -1);
  EXPECT_TRUE(gBoxes.empty());
  // A missing button text leaves the button out: the one button answers 1.
  EXPECT_EQ(Dvl_DispQuestByNum(46, "T", 1, 77, 0, nullptr), 1);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "T|first");
  PutErrorMsg(43, nullptr);
  PutErrorMsg(99, nullptr);
  ASSERT_EQ(gBoxes.size(), 3u);
  EXPECT_EQ(gBoxes[1], "Failure|server failed");
  EXPECT_EQ(gBoxes[2], "Failure|Error: 99");
}

TEST_F(Launcher, MissingVariablesInOrder) {
  struct Case {
    std::vector<const char*> unset;
    int status;
    const char* box;
  };
  const Case cases[] = {{{"SRVRNAME"}, -1, "Failure|no SRVRNAME"},
                        {{"SRVRLIST"}, -2, "Failure|no SRVRLIST"},
                        {{"CONFPATH", "SRVRNAME"}, -1, "Failure|no SRVRNAME"},
                        {{"CONFPATH", "MVRPATH"}, -3, "ERROR|Error: 12"},
                        {{"MVRPATH"}, -4, "ERROR|Error: 13"}};
  for (const Case& c : cases) {
    SetUp();
    for (const char* v : c.unset) unsetenv(v);
    ZarnPathsReset();
    EXPECT_EQ(ExitStatus([] { DovrelInit(); }), c.status);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], c.box);
    TearDown();
  }
  // A server name longer than 12 characters is refused, not cut into another server's name.
  SetUp();
  setenv("SRVRNAME", "PLANT_BOILER_B", 1);
  EXPECT_EQ(ExitStatus([] { DovrelInit(); }), -1);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Failure|SRVRNAME too long");
  TearDown();
}

TEST_F(Launcher, ServerOptionsAndPolls) {
  ts::WriteFile(conf_ + "/System/ZarnOptions.dat", "# comment\n-H -d\n\n  x,\n");
  char* argv[32];
  std::vector<std::string> store;
  ASSERT_EQ(ZarnOptions(argv, &store), 4);
  EXPECT_STREQ(argv[0], "Zarn");
  EXPECT_STREQ(argv[1], "-H");
  EXPECT_STREQ(argv[2], "-d");
  EXPECT_STREQ(argv[3], "x");
  EXPECT_EQ(argv[4], nullptr);
  // A line longer than a read piece keeps its words whole, and its rest is no comment.
  const std::string longword = "-p" + std::string(248, 'a');
  ts::WriteFile(conf_ + "/System/ZarnOptions.dat", "-H " + longword + " #x -d\n-v\n");
  ASSERT_EQ(ZarnOptions(argv, &store), 6);
  EXPECT_STREQ(argv[1], "-H");
  EXPECT_EQ(std::string(argv[2]), longword);
  EXPECT_STREQ(argv[3], "#x");
  EXPECT_STREQ(argv[4], "-d");
  EXPECT_STREQ(argv[5], "-v");
  // A word longer than 255 bytes is passed whole, not cut into another option.
  const std::string path = "-p" + std::string(300, 'b') + "/db";
  ts::WriteFile(conf_ + "/System/ZarnOptions.dat", "-H " + path + " -d\n");
  ASSERT_EQ(ZarnOptions(argv, &store), 4);
  EXPECT_EQ(std::string(argv[2]), path);
  EXPECT_STREQ(argv[3], "-d");
  ts::WriteFile(conf_ + "/System/ZarnOptions.dat", "# comment\n-H -d\n");

  // Registered after 58 failed polls: accepted.
  name_attach_t* server = nullptr;
  gNextPid = 4242;
  gOnSleep = [&](int n) {
    if (n == 59) server = name_attach(nullptr, "MRTDBS/S1", 0);
  };
  EXPECT_EQ(StartZarnServer(), 4242);
  ASSERT_NE(server, nullptr);
  ASSERT_EQ(gSpawned.size(), 1u);
  EXPECT_EQ(gSpawned[0].path, mvr_ + "/bin/Zarn");
  EXPECT_EQ(gSpawned[0].args, (std::vector<std::string>{"Zarn", "-H", "-d"}));
  EXPECT_TRUE(gBoxes.empty());
  name_detach(server, 0);

  // Never registered: the 59th failed poll ends the start, and the server started (still
  // loading) is stopped.
  gSpawned.clear();
  gSleeps.clear();
  gSecondSleeps = 0;
  gOnSleep = nullptr;
  // The stand-in logs its start once it takes SIGTERM: the stop is sent to a server that
  // has got that far, as a loading server has.
  ts::TempDir stubLog;
  ts::Child loading(ts::BinPath("dovrel_stub"), {}, {"DOVREL_STUB_LOG=" + (stubLog / "log")});
  ASSERT_TRUE(loading.ok());
  ASSERT_TRUE(ts::WaitUntil([&] { return !ts::ReadFile(stubLog / "log").empty(); }, 30000));
  gNextPid = loading.pid();
  EXPECT_EQ(ExitStatus([] { StartZarnServer(); }), 1);
  EXPECT_EQ(loading.Wait(10000), 0);
  EXPECT_EQ(gSecondSleeps, 1 + 58);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Failure|server failed");
  ASSERT_EQ(gSpawned.size(), 2u);
  EXPECT_EQ(gSpawned[1].path, mvr_ + "/bin/FaultLog");
  EXPECT_EQ(gSpawned[1].args, std::vector<std::string>{"FaultLog"});
}

TEST_F(Launcher, StartFile) {
  // DovrelStart.7 missing, DovrelStart missing: copied from the default directory.
  ts::WriteFile(mvr_ + "/default/DovrelStart",
                "# start\n"
                " Indented &\n"
                "Wait --exit\n"
                "sleep 30\n"
                "/opt/x/PanelView -f \"Boiler House\" &\n" +
                    Utf8ToCp866("Насос") + " &\n");
  gNextPid = 5000;
  GDovrelHooks.spawn = [](int mode, const char* path, char* const argv[]) {
    int pid = FakeSpawn(mode, path, argv);
    return std::string(argv[0]) == Utf8ToCp866("Насос") ? -1 : pid;
  };
  EXPECT_EQ(ExitStatus([] { TaskLoader(); }), -1000);
  EXPECT_EQ(ts::ReadFile(conf_ + "/System/DovrelStart"), ts::ReadFile(mvr_ + "/default/DovrelStart"));
  ASSERT_EQ(gSpawned.size(), 4u);
  EXPECT_EQ(gSpawned[0].mode, P_WAIT);
  EXPECT_EQ(gSpawned[0].path, mvr_ + "/bin/Wait");
  EXPECT_EQ(gSpawned[1].mode, P_NOWAIT);
  EXPECT_EQ(gSpawned[1].path, "/opt/x/PanelView");
  EXPECT_EQ(gSpawned[1].args, (std::vector<std::string>{"/opt/x/PanelView", "-f", "Boiler House"}));
  EXPECT_EQ(gSpawned[2].path, mvr_ + "/bin/" + Utf8ToCp866("Насос"));
  EXPECT_EQ(gSpawned[3].path, mvr_ + "/bin/FaultLog");
  // The pause of 10 s between the waited program and the next.
  EXPECT_NE(std::find(gSleeps.begin(), gSleeps.end(), 10000), gSleeps.end());
  EXPECT_TRUE(gBoxes.empty());
  // The notice shows the name in UTF-8; the system error log keeps CP866.
  EXPECT_EQ(Notices(), std::vector<std::string>{"Failure|cannot start Насос"});
  EXPECT_NE(ts::ReadFile(conf_ + "/System/FaultLog.dat").find(Utf8ToCp866("cannot start Насос")),
            std::string::npos);
  // Only the background programs stay, the failed one with pid -1.
  ASSERT_NE(GTaskList, nullptr);
  EXPECT_STREQ(GTaskList->name, "/opt/x/PanelView");
  EXPECT_EQ(GTaskList->pid, 5000);
  ASSERT_NE(GTaskList->next, nullptr);
  EXPECT_EQ(std::string(GEndList->name), Utf8ToCp866("Насос"));
  EXPECT_EQ(GEndList->pid, -1);

  // The copy cannot be written (a full disk): told, the node starts from the default file,
  // nothing half-written is left.
  for (const char* stage : {"open", "write", "commit"}) {
    SCOPED_TRACE(stage);
    DovrelReset();
    gSpawned.clear();
    gBoxes.clear();
    GDovrelHooks.spawn = FakeSpawn;
    unlink((conf_ + "/System/DovrelStart").c_str());
    {
      ts::FailingWrites full(conf_ + "/System", stage);
      EXPECT_EQ(ExitStatus([] { TaskLoader(); }), -1000);
    }
    EXPECT_NE(access((conf_ + "/System/DovrelStart").c_str(), F_OK), 0);
    EXPECT_TRUE(gBoxes.empty());
    const std::vector<std::string> told = Notices();
    ASSERT_GE(told.size(), 1u);
    EXPECT_NE(told[0].find(conf_ + "/System/DovrelStart"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("not written: started from " + mvr_ + "/default/DovrelStart"),
              std::string::npos) << told[0];
    ASSERT_GE(gSpawned.size(), 1u);
    EXPECT_EQ(gSpawned[0].path, mvr_ + "/bin/Wait");
  }

  // The node's own file comes first.
  DovrelReset();
  gSpawned.clear();
  GDovrelHooks.spawn = FakeSpawn;
  ts::WriteFile(conf_ + "/System/DovrelStart.7", "Own --exit\n");
  EXPECT_EQ(ExitStatus([] { TaskLoader(); }), -1000);
  ASSERT_EQ(gSpawned.size(), 1u);
  EXPECT_EQ(gSpawned[0].path, mvr_ + "/bin/Own");

  // A file with CR LF line ends: its empty lines are skipped like any empty line.
  DovrelReset();
  gSpawned.clear();
  gBoxes.clear();
  ts::WriteFile(conf_ + "/System/DovrelStart.7", "# start\r\n\r\nOwn --exit\r\n\r\nMore &\r\n\r");
  EXPECT_EQ(ExitStatus([] { TaskLoader(); }), -1000);
  EXPECT_TRUE(gBoxes.empty());
  ASSERT_EQ(gSpawned.size(), 2u);
  EXPECT_EQ(gSpawned[0].path, mvr_ + "/bin/Own");
  EXPECT_EQ(gSpawned[0].args, (std::vector<std::string>{"Own", "--exit"}));
  EXPECT_EQ(gSpawned[1].path, mvr_ + "/bin/More");
  EXPECT_EQ(gSpawned[1].mode, P_NOWAIT);
}

// A program of the start file that ends with a failure soon after its start (a gateway whose
// port is held) is told in a box and in the system error log; one that ends well is not.
TEST_F(Launcher, AStartFileProgramThatFailsIsTold) {
  ts::WriteFile(mvr_ + "/Dial/Dovrel/Dovrel.msgs", std::string(kTexts) + "27,%s ended: code %s\n");
  ts::WriteFile(conf_ + "/System/DovrelStart.7", "/bin/false &\n/bin/true &\n");
  GDovrelHooks.spawn = DovrelSpawnDefault;
  EXPECT_EQ(ExitStatus([] { TaskLoader(); }), -1000);
  ASSERT_TRUE(ts::WaitUntil([&] {
    Update(nullptr, nullptr, nullptr);
    PtProcessPending();
    return GTaskList == nullptr;
  }, 10000));
  EXPECT_EQ(Notices(), std::vector<std::string>{"Failure|/bin/false ended: code 1"});
  const std::string log = ts::ReadFile(conf_ + "/System/FaultLog.dat");
  EXPECT_NE(log.find("/bin/false ended: code 1"), std::string::npos);
  EXPECT_EQ(log.find("/bin/true"), std::string::npos);
}

// NetGate in the start file with its port held by another program: it ends at once, and the
// operator reads why in the system error log (the address dotted, the port as given) beside
// the launcher's line on its end, which the box over the bar tells too.
TEST_F(Launcher, AGatewayWhosePortIsHeldIsToldWithTheAddressAndPort) {
  ts::WriteFile(mvr_ + "/Dial/Dovrel/Dovrel.msgs", std::string(kTexts) + "27,%s ended: code %s\n");
  const std::string gate = tmp_ / "netgate";
  mkdir(gate.c_str(), 0755);
  ts::WriteFile(gate + "/Ngw.cfg", "# no rights\n");
  setenv("DOVREL_NGW_LOGDIR", gate.c_str(), 1);
  const int port = ts::FreePort();
  const int held = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(uint16_t(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(listen(held, 1), 0);
  ts::WriteFile(conf_ + "/System/DovrelStart.7", std::string(DOVREL_BIN_DIR) + "/NetGate -h 127.0.0.1 -p " +
                                                     std::to_string(port) + " -D " + gate +
                                                     " -f Ngw.cfg &\n");
  GDovrelHooks.spawn = DovrelSpawnDefault;
  EXPECT_EQ(ExitStatus([] { TaskLoader(); }), -1000);
  ASSERT_TRUE(ts::WaitUntil([&] {
    Update(nullptr, nullptr, nullptr);
    PtProcessPending();
    return GTaskList == nullptr;
  }, 30000));
  close(held);
  unsetenv("DOVREL_NGW_LOGDIR");
  const std::string program = std::string(DOVREL_BIN_DIR) + "/NetGate";
  EXPECT_EQ(Notices(), std::vector<std::string>{"Failure|" + program + " ended: code 1"});
  const std::string log = ts::ReadFile(conf_ + "/System/FaultLog.dat");
  ASSERT_EQ(log.size(), 2u * kFaultLogLineSize) << log;
  const std::string gateway = log.c_str(), launcher = log.c_str() + kFaultLogLineSize;
  EXPECT_NE(gateway.find("[NGate-1 "), std::string::npos) << gateway;
  EXPECT_NE(gateway.find(Utf8ToCp866(("(Адр=127.0.0.1, Порт=" + std::to_string(port) + ")").c_str())),
            std::string::npos)
      << gateway;
  EXPECT_NE(launcher.find("[Dovrel "), std::string::npos) << launcher;
  EXPECT_NE(launcher.find(program + " ended: code 1"), std::string::npos) << launcher;
}

// The failure notice waits for nobody: a program of the start file that fails at once does not
// hold up the ones after it (only a box in a modal loop is answered here, and none may be), and
// a single-instance program that brought its running copy forward is not told as failed.
TEST_F(Launcher, AFailingStartFileProgramHoldsUpNothing) {
  ts::WriteFile(mvr_ + "/Dial/Dovrel/Dovrel.msgs", std::string(kTexts) + "27,%s ended: code %s\n");
  ts::WriteFile(conf_ + "/System/DovrelStart.7",
                "/bin/false &\n/bin/sh -c \"exit " + std::to_string(QV_EXIT_RUNNING_COPY) +
                    "\" &\n/bin/true &\n");
  GDovrelHooks.spawn = [](int mode, const char* path, char* const argv[]) {
    gSpawned.push_back({mode, path, {}});
    return DovrelSpawnDefault(mode, path, argv);
  };
  // Each pause lets events in, as the launcher's own does, until the program just started
  // has ended and been collected (as the launcher collects its children).
  DovrelInstallSignals();
  GDovrelHooks.sleep = [](int) {
    ts::WaitUntil([] {
      PtProcessPending();
      return GTaskList == nullptr;
    }, 10000);
  };
  EXPECT_EQ(ExitStatus([] { TaskLoader(); }), -1000);
  std::vector<std::string> started;
  for (const Spawned& s : gSpawned) started.push_back(s.path);
  EXPECT_EQ(started, (std::vector<std::string>{"/bin/false", "/bin/sh", "/bin/true"}));
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_EQ(GTaskList, nullptr);
  PtWidget_t* message = PtTestFind(nullptr, "message");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(std::string(PtTestText(message)), "/bin/false ended: code 1");
  const std::string log = ts::ReadFile(conf_ + "/System/FaultLog.dat");
  EXPECT_NE(log.find("/bin/false ended: code 1"), std::string::npos);
  EXPECT_EQ(log.find("/bin/sh"), std::string::npos);
  PtTestClick(PtTestFind(PtGetWindow(message), "btn1"));
  PtProcessPending();
  EXPECT_EQ(PtTestFind(nullptr, "message"), nullptr);
}

// A program of the start file that cannot be started at all (missing, or not executable) is
// told the same way: logged and shown in a box that holds up nothing, the next line started
// without anyone answering.
TEST_F(Launcher, AProgramThatCannotStartHoldsUpNothing) {
  const std::string missing = tmp_ / "Missing";
  const std::string plain = tmp_ / "Plain";
  ts::WriteFile(plain, "#!/bin/sh\n");
  chmod(plain.c_str(), 0644);
  ts::WriteFile(conf_ + "/System/DovrelStart.7", missing + " &\n" + plain + " &\n/bin/true &\n");
  static std::vector<int> pids;
  pids.clear();
  GDovrelHooks.spawn = [](int mode, const char* path, char* const argv[]) {
    gSpawned.push_back({mode, path, {}});
    pids.push_back(DovrelSpawnDefault(mode, path, argv));
    return pids.back();
  };
  EXPECT_EQ(ExitStatus([] { TaskLoader(); }), -1000);
  std::vector<std::string> started;
  for (const Spawned& s : gSpawned) started.push_back(s.path);
  EXPECT_EQ(started, (std::vector<std::string>{missing, plain, "/bin/true", mvr_ + "/bin/FaultLog"}));
  ASSERT_EQ(pids.size(), 4u);
  EXPECT_EQ(pids[0], -1);
  EXPECT_EQ(pids[1], -1);
  EXPECT_GT(pids[2], 0);
  EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
  EXPECT_EQ(Notices(), (std::vector<std::string>{"Failure|cannot start " + missing,
                                                 "Failure|cannot start " + plain}));
  const std::string log = ts::ReadFile(conf_ + "/System/FaultLog.dat");
  EXPECT_NE(log.find("cannot start " + missing), std::string::npos) << log;
  EXPECT_NE(log.find("cannot start " + plain), std::string::npos) << log;
  proc_reap(pids[2], nullptr, true);
}

TEST_F(Launcher, BadStartFiles) {
  struct Case {
    const char* content;
    const char* box;
  };
  const std::string file = conf_ + "/System/DovrelStart.7";
  const std::string code4 = std::string(260, 'a') + "\n";
  const Case cases[] = {
      {"# only\n# comments\n", "line 2 code 0"},
      {"# first\n\t\n", "line 2 code 0"},
      {"Good &\n\"open\n", "line 2 code -1"},
      {code4.c_str(), "line 1 code -4"},
  };
  for (const Case& c : cases) {
    ts::WriteFile(file, c.content);
    gBoxes.clear();
    gSpawned.clear();
    EXPECT_EQ(ExitStatus([] { TaskLoader(); }), 1) << c.content;
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], "Failure|bad line in " + file + ": " + c.box);
    EXPECT_TRUE(gSpawned.empty());  // nothing runs
  }
  // No start file anywhere.
  unlink(file.c_str());
  gBoxes.clear();
  EXPECT_EQ(ExitStatus([] { TaskLoader(); }), 1);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Failure|no DovrelStart in " + conf_ + "/System or " + mvr_ + "/default");
}

TEST_F(Launcher, HistoryUnreadable) {
  if (geteuid() == 0) GTEST_SKIP() << "root searches any directory";
  CheckHistorianFiles();  // missing files are no error
  EXPECT_TRUE(gBoxes.empty());
  chmod((conf_ + "/History").c_str(), 0);
  int status = ExitStatus([] { CheckHistorianFiles(); });
  chmod((conf_ + "/History").c_str(), 0755);
  EXPECT_EQ(status, 1);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("error 13"), std::string::npos) << gBoxes[0];
}

// Under a configuration path longer than a fixed path buffer the history directory the
// launcher's user cannot search ends the start as it does under a short path, the whole path
// told.
TEST_F(Launcher, HistoryUnreadableUnderALongConfigurationPath) {
  if (geteuid() != 0) GTEST_SKIP() << "the check runs as a user other than the directory's owner";
  const std::string conf = tmp_ / std::string(249 - tmp_.path().size(), 'c');
  ASSERT_EQ(conf.size(), 250u);
  for (const char* d : {"", "/System", "/History", "/Events"})
    ASSERT_EQ(mkdir((conf + d).c_str(), 0755), 0) << d;
  setenv("CONFPATH", conf.c_str(), 1);
  ZarnPathsReset();
  chmod((conf + "/History").c_str(), 0700);
  int status;
  {
    ts::UnwritableDir nobody(conf + "/System");  // the check runs as the user "nobody"
    ASSERT_TRUE(nobody.ok());
    status = ExitStatus([] { CheckHistorianFiles(); });
  }
  EXPECT_EQ(status, 1);
  ASSERT_EQ(gBoxes.size(), 1u);
  // The user "nobody" reads no launcher texts below the private test directory: the box says
  // the text's number with the path and the error.
  EXPECT_NE(gBoxes[0].find(conf + "/History"), std::string::npos) << gBoxes[0];
  EXPECT_EQ(gBoxes[0].substr(gBoxes[0].size() - 3), " 13") << gBoxes[0];
}

// A history directory that can be neither searched nor made stops the start of a server node
// with the launcher's own box naming the directory and the error, for root too, before the
// server is started: the operator learns why the suite did not come up.
TEST_F(Launcher, HistoryDirectoryThatCannotBeHadIsTold) {
  struct Case {
    const char* what;
    std::string plain;    // a regular file made here
    std::string confpath;
  };
  const Case cases[] = {
      {"History is a regular file", conf_ + "/History", conf_},
      {"History under a regular file", tmp_ / "plain", tmp_ / "plain"},
  };
  for (const Case& c : cases) {
    SetUp();
    rmdir(c.plain.c_str());
    ts::WriteFile(c.plain, "not a directory\n");
    chmod(c.plain.c_str(), 0644);
    setenv("CONFPATH", c.confpath.c_str(), 1);
    ZarnPathsReset();
    gBoxes.clear();
    EXPECT_EQ(ExitStatus([] { DovrelInit(); }), 1) << c.what;
    ASSERT_EQ(gBoxes.size(), 1u) << c.what;
    EXPECT_EQ(gBoxes[0], "Failure|file " + c.confpath + "/History error 20") << c.what;
    EXPECT_TRUE(gSpawned.empty()) << c.what;  // no server started
    TearDown();
    unlink(c.plain.c_str());
  }
}

TEST_F(Launcher, InstanceRefusals) {
  // A launcher already registered on this node.
  name_attach_t* other = name_attach(nullptr, "DOVREL_7", 0);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(ExitStatus([] { DovrelInit(); }), 0);
  name_detach(other, 0);
  std::string log = ts::ReadFile(conf_ + "/System/FaultLog.dat");
  EXPECT_NE(log.find("Programm with reg name 'DOVREL_7' already working"), std::string::npos);
  // Eleven on other nodes.
  std::vector<ts::Child> launchers;
  for (int node = 11; node <= 21; ++node) {
    std::string name = "DOVREL_" + std::to_string(node);
    launchers.emplace_back(ts::BinPath("dovrel_stub"), std::vector<std::string>{},
                           std::vector<std::string>{"MVRNODE=" + std::to_string(node),
                                                    "DOVREL_STUB_REGISTER=" + name});
  }
  ASSERT_TRUE(ts::WaitUntil([] { return cnt_examples() == 11; }, 10000));
  EXPECT_EQ(ExitStatus([] { DovrelInit(); }), 0);
  log = ts::ReadFile(conf_ + "/System/FaultLog.dat");
  EXPECT_NE(log.find("Count working programm 11 > MAX(10)"), std::string::npos);
}

// The update timer collects one ended program a tick; the server the launcher started is
// reported by text 28; the About window goes on the 12th tick.
TEST_F(Launcher, UpdateTimer) {
  ts::WriteFile(mvr_ + "/Dial/Dovrel/Dovrel.msgs", std::string(kTexts) + "28,task %s ended\n");
  char name[] = "true";
  char* argv[] = {name, nullptr};
  int zarn = spawnvp(P_NOWAIT, "/bin/true", argv);
  int other = spawnvp(P_NOWAIT, "/bin/true", argv);
  ASSERT_GT(zarn, 0);
  ASSERT_GT(other, 0);
  TaskAdd("Zarn", zarn);
  TaskAdd("Other", other);
  TaskAdd("Failed", -1);  // dropped
  ASSERT_TRUE(ts::WaitUntil([&] {
    Update(nullptr, nullptr, nullptr);
    return GTaskList == nullptr;
  }, 10000));
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Dovrel|task Zarn ended");

  ShowSplash();
  ASSERT_TRUE(PtTestIsVisible(GwSplash));
  for (int tick = 1; tick <= 11; ++tick) Update(nullptr, nullptr, nullptr);
  EXPECT_TRUE(PtTestIsVisible(GwSplash));
  Update(nullptr, nullptr, nullptr);
  EXPECT_FALSE(PtTestIsVisible(GwSplash));
  EXPECT_EQ(GnSplashOpen, 0);
  // Any window-manager event of the About window closes it at once.
  ShowSplash();
  PtTestWindowEvent(GwSplash, Ph_WM_TOFRONT, 0);
  EXPECT_EQ(GnSplashOpen, 0);
}

}  // namespace
