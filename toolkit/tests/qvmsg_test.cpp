// Numbered texts through the message manager, and the out-of-memory end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"

namespace {

using dovrel::test::BinPath;
using dovrel::test::Child;
using dovrel::test::RunDir;
using dovrel::test::TempDir;
using dovrel::test::WriteFile;

// No server to fall back on: texts come from the message manager or are missing.
class QvMsgTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SRVRNAME");
    unsetenv("SRVRLIST");
    GetMsgReset();
    PW_err_msg[0] = '\0';
  }
  void TearDown() override { GetMsgReset(); }

  // Starts the message manager with texts of an installation tree; false when it is not built.
  bool StartManager(const std::string& texts) {
    if (access(BinPath("RIZIV").c_str(), X_OK) != 0) return false;
    mkdir((tree_ / "default").c_str(), 0775);
    mkdir((tree_ / "System").c_str(), 0775);
    EXPECT_TRUE(WriteFile(tree_ / "default/GUIMessages", texts));
    manager_ = Child(BinPath("RIZIV"), {},
                     {"MVRPATH=" + tree_.path(), "CONFPATH=" + tree_.path()});
    EXPECT_TRUE(manager_.ok());
    EXPECT_TRUE(dovrel::test::WaitForName("RIZIV", 10000));
    return true;
  }

  RunDir run_;
  TempDir tree_;
  Child manager_;
};

TEST_F(QvMsgTest, MissingTextsReadMsgNumber) {
  char buf[129];
  EXPECT_STREQ(Qvmsgtxt(25004, buf, nullptr, 0), "Msg#25004");
  EXPECT_STREQ(Qvmsgtxt(7, nullptr, nullptr, 0), "Msg#7");
  EXPECT_STREQ(MsgTxtBuf, "Msg#7");
  EXPECT_STREQ(Qvmsgtxt(25004, buf, nullptr, 5), "Msg#2");  // cut to maxlen too

  // A missing text keeps its arguments readable.
  QvSetErrMsg(25000, "/cfg/x.dial", "No such file");
  EXPECT_STREQ(PW_err_msg, "Msg#25000 /cfg/x.dial No such file");
}

TEST_F(QvMsgTest, TextsFromTheMessageManager) {
  const std::string long_text(200, 'L');
  if (!StartManager("25000,00000003,Cannot open %s (%s)\n"
                    "25004,0,out of memory\n"
                    "25017,0,%d not found in %-10s: %x %s\n"
                    "25100," "0," + long_text + "\n"))
    GTEST_SKIP() << "the message manager is not built";
  char buf[129];
  int attribute = -1;
  EXPECT_STREQ(Qvmsgtxt(25004, buf, &attribute, 0), "out of memory");
  EXPECT_EQ(attribute, 0);
  Qvmsgtxt(25000, buf, &attribute, 0);
  EXPECT_EQ(attribute, 3);
  EXPECT_EQ(std::string(Qvmsgtxt(25100, buf, nullptr, 0)), long_text.substr(0, 128));
  EXPECT_EQ(std::string(Qvmsgtxt(25100, buf, nullptr, 200)), long_text.substr(0, 128));
  EXPECT_STREQ(Qvmsgtxt(25100, buf, nullptr, 3), "LLL");
  // The manager's own placeholder is passed on unchanged.
  EXPECT_STREQ(Qvmsgtxt(25999, buf, nullptr, 0), "M.E. 25999");

  // Arguments are put in as texts whatever the conversion says; extra ones stay empty.
  EXPECT_STREQ(QvSetErrMsg(25000, "/x", "gone"), "Cannot open /x (gone)");
  EXPECT_STREQ(QvSetErrMsg(25017, "tag", "list"), "tag not found in list:  ");
  EXPECT_STREQ(QvSetErrMsg(25004), "out of memory");
}

// Before a program has a server (or a message manager) to ask, its numbered texts come from the
// installation's message files: a failure at the start is told in words, not as "Msg#25000".
TEST_F(QvMsgTest, WithoutAServerTheTextsComeFromTheInstalledFiles) {
  mkdir((tree_ / "default").c_str(), 0775);
  std::string texts;
  for (const char* line : {"25000,00000000,Не удалось открыть %s %s\n", "25001,00000002,Файл %s\n"})
    texts += Utf8ToCp866(line);
  ASSERT_TRUE(WriteFile(tree_ / "default/GUIMessages", texts));
  const char* kept = getenv("MVRPATH");
  const std::string before = kept ? kept : "";
  setenv("MVRPATH", tree_.path().c_str(), 1);
  ZarnPathsReset();
  char buf[129];
  int attribute = -1;
  const std::string text = Cp866ToUtf8(Qvmsgtxt(25001, buf, &attribute, 0));
  // The path put in whole, as a box or the console shows the text.
  QvSetErrMsg(25000, "/cfg/«Котёл»—é");
  const std::string told = QvErrMsgUtf8();
  QvSetErrMsg(25000, Utf8ToCp866("/cfg/Котёл").c_str(), Utf8ToCp866("сад").c_str());
  const std::string cp866 = QvErrMsgUtf8();
  if (kept) setenv("MVRPATH", before.c_str(), 1);
  else unsetenv("MVRPATH");
  ZarnPathsReset();
  EXPECT_EQ(text, "Файл %s");
  EXPECT_EQ(attribute, 2);
  EXPECT_EQ(told, "Не удалось открыть /cfg/«Котёл»—é ");
  EXPECT_EQ(cp866, "Не удалось открыть /cfg/Котёл сад");
  // A text written into PW_err_msg otherwise is read as it stands.
  snprintf(PW_err_msg, sizeof PW_err_msg, "%s", Utf8ToCp866("Нет файла").c_str());
  EXPECT_EQ(QvErrMsgUtf8(), "Нет файла");
}

// The one form every program's box takes a numbered text with names or paths put in: the text
// (CP866) turned into UTF-8 on its own, the arguments given in UTF-8 put in as they are.
TEST(QvFormatUtf8, TheTextTurnedAndTheArgumentsPutInAsTheyAre) {
  const struct {
    const char* what;
    std::string text;  // CP866
    const char *a, *b;
    std::string shown;
  } cases[] = {
      {"a path with signs CP866 has none for", Utf8ToCp866("Не удалось открыть %s"),
       "/cfg/«Котёл»—é", nullptr, "Не удалось открыть /cfg/«Котёл»—é"},
      {"a name and a path", Utf8ToCp866("Файл %s сервера %s не записан"), "«Котёл»—é.dat",
       "Котёл", "Файл «Котёл»—é.dat сервера Котёл не записан"},
      {"a conversion with a width is a text too", Utf8ToCp866("Путь %-20s: %d"), "«é»", "—",
       "Путь «é»: —"},
      {"a text without conversions gets them after it", "Msg#25000", "/«Котёл»", "—é",
       "Msg#25000 /«Котёл» —é"},
      {"an argument not given is empty", Utf8ToCp866("Нет %s и %s"), "«Котёл»", nullptr,
       "Нет «Котёл» и "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(QvFormatUtf8(c.text.c_str(), c.a, c.b), c.shown);
  }
  EXPECT_EQ(QvFormatUtf8(nullptr, "«x»"), " «x»");
}

// The installed message files hold a text for every number the toolkit reports or shows.
TEST_F(QvMsgTest, InstalledFilesHoldEveryNumberTheToolkitUses) {
  std::set<int> present;
  for (const char* name : {"GUIMessages", "SrvrMessages"}) {
    std::ifstream in(std::string(DOVREL_SOURCE_DIR) + "/demo/install/default/" + name);
    ASSERT_TRUE(in) << name;
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '#') present.insert(atoi(line.c_str()));
  }
  std::vector<int> used = {7001,  7003,  7004,  7005,  8004,  25000, 25001, 25004, 25007,
                           25015, 25017, 25029, 25249, 25259, 25507, 25508, 25525, 25526,
                           25527};
  for (int n = 25252; n <= 25256; ++n) used.push_back(n);  // file selector's columns
  for (int n = 25275; n <= 25293; ++n) used.push_back(n);  // print selector's labels
  for (int n = 25512; n <= 25514; ++n) used.push_back(n);  // time qualifiers
  for (int n = 28850; n <= 28861; ++n) used.push_back(n);  // accumulator qualifiers
  for (int n : used) EXPECT_TRUE(present.count(n)) << n;
}

void run_out_of_memory() {
  strcpy(PW_exec_name, "prog");
  Qvmemfail("x()");
}

TEST_F(QvMsgTest, OutOfMemoryEndsTheProcessWithStatusOne) {
  EXPECT_EXIT(run_out_of_memory(), testing::ExitedWithCode(1), "");
}

TEST_F(QvMsgTest, OutOfMemoryLeavesItsReport) {
  // The report is written before the end: a child process shows it on its way out.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    strcpy(PW_exec_name, "prog");
    static int out;
    out = fds[1];
    atexit([] {
      ssize_t n = write(out, PW_err_msg, strlen(PW_err_msg));
      (void)n;
    });
    Qvmemfail("x()");
  }
  close(fds[1]);
  std::string report;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(report, "prog x(): Msg#25004");
}

}  // namespace
