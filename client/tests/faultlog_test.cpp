// The system error log: the exact 240-byte line, rotation, the open retries, ReadFileString.
#include "client/faultlog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "client/paths.h"
#include "platform/testsupport/testsupport.h"

namespace {

using dovrel::test::ReadFile;
using dovrel::test::TempDir;
using dovrel::test::WriteFile;

class FaultLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("CONFPATH", tmp_.path().c_str(), 1);
    setenv("MVRNODE", "7", 1);
    ZarnPathsReset();
    system_ = tmp_.path() + "/System";
    ASSERT_EQ(::mkdir(system_.c_str(), 0755), 0);
  }
  void TearDown() override {
    unsetenv("CONFPATH");
    unsetenv("MVRNODE");
    ZarnPathsReset();
  }
  std::string Log() { return ReadFile(system_ + "/FaultLog.dat"); }
  std::string Old() { return ReadFile(system_ + "/FaultLog_old.dat"); }

  TempDir tmp_;
  std::string system_;
};

TEST_F(FaultLogTest, ExactLineBytes) {
  struct tm t {};
  t.tm_mday = 5;
  t.tm_mon = 2;
  t.tm_year = 126;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  char rec[kFaultLogLineSize];
  std::memset(rec, 'x', sizeof rec);
  EXPECT_EQ(FormatFaultLogLine(rec, t, "Zarn", 2, "Server started"), 118);
  std::string want = "05/03/26 07:08:09 [Zarn         002]  Server started" + std::string(66, ' ');
  ASSERT_EQ(want.size(), 118u);
  EXPECT_EQ(std::string(rec, 118), want);
  for (int i = 118; i < kFaultLogLineSize; ++i) ASSERT_EQ(rec[i], 0) << i;

  // No text: the placeholder, in the same columns.
  EXPECT_EQ(FormatFaultLogLine(rec, t, "PanelView", 12, nullptr), 118);
  EXPECT_EQ(std::string(rec, 118),
            "05/03/26 07:08:09 [PanelView    012]  Invalid message !" + std::string(63, ' '));

  // Too long for the record: cut, the record keeps its size and its zero byte.
  std::string longName(40, 'N'), longText(300, 'T');
  EXPECT_EQ(FormatFaultLogLine(rec, t, longName.c_str(), 1, longText.c_str()), 239);
  EXPECT_EQ(rec[239], 0);
  EXPECT_EQ(std::string(rec + 19, 40), longName);
}

TEST_F(FaultLogTest, AppendsWholeRecords) {
  EXPECT_EQ(FaultLog("Zarn", "first"), 1);
  EXPECT_EQ(FaultLog("Zarn", nullptr), 1);
  std::string log = Log();
  ASSERT_EQ(log.size(), 480u);
  std::string first(log.c_str());
  std::regex line(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d \[Zarn         007\]  first {75})");
  EXPECT_TRUE(std::regex_match(first, line)) << first;
  // Day/month/year of today.
  std::time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char date[40];
  std::snprintf(date, sizeof date, "%02d/%02d/%02d", local.tm_mday, local.tm_mon + 1,
                local.tm_year % 100);
  EXPECT_EQ(first.substr(0, 8), date);
  std::string second(log.c_str() + 240);
  EXPECT_EQ(second.size(), 118u);
  EXPECT_EQ(second.substr(38), "Invalid message !" + std::string(63, ' '));
}

TEST_F(FaultLogTest, RotatesAbove500000Bytes) {
  std::string full(500000, 'a');
  ASSERT_TRUE(WriteFile(system_ + "/FaultLog.dat", full));
  ASSERT_TRUE(WriteFile(system_ + "/FaultLog_old.dat", "older"));
  EXPECT_EQ(FaultLog("Zarn", "not yet"), 1);  // exactly 500000: no rotation
  EXPECT_EQ(Log().size(), 500240u);
  EXPECT_EQ(Old(), "older");

  EXPECT_EQ(FaultLog("Zarn", "rotated"), 1);
  std::string log = Log();
  ASSERT_EQ(log.size(), 240u);
  EXPECT_NE(std::string(log.c_str()).find("]  rotated"), std::string::npos);
  std::string old = Old();
  ASSERT_EQ(old.size(), 500240u);
  EXPECT_EQ(old.substr(0, 500000), full);
  EXPECT_NE(std::string(old.c_str() + 500000).find("not yet"), std::string::npos);
}

// A writer whose disk is full (here: its file size limit) fails, leaves no piece of its record
// and takes no record of the writers that append meanwhile.
TEST_F(FaultLogTest, FullDiskWriterLosesNoOtherRecord) {
  ASSERT_EQ(FaultLog("Zarn", "one"), 1);
  ASSERT_EQ(FaultLog("Zarn", "two"), 1);
  const std::string stop = tmp_.path() + "/stop";
  // Room for 100 more bytes: the record is written in part, then cut back.
  auto limitTo = [](rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit l {bytes, bytes};
    return ::setrlimit(RLIMIT_FSIZE, &l) == 0;
  };
  pid_t partial = fork();
  if (partial == 0) _exit(limitTo(580) && FaultLog("Full", "partial") == 0 ? 0 : 1);
  int st = 0;
  ASSERT_EQ(waitpid(partial, &st, 0), partial);
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  ASSERT_EQ(Log().size(), 480u);

  constexpr int kKept = 1500;
  pid_t full = fork();
  if (full == 0) {
    if (!limitTo(480)) _exit(2);
    struct stat s {};
    while (::stat(stop.c_str(), &s) != 0)
      if (FaultLog("Full", "lost") != 0) _exit(1);
    _exit(0);
  }
  pid_t writer = fork();
  if (writer == 0) {
    for (int i = 0; i < kKept; ++i)
      if (FaultLog("Writer", "kept") != 1) _exit(1);
    _exit(0);
  }
  ASSERT_EQ(waitpid(writer, &st, 0), writer);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  ASSERT_TRUE(WriteFile(stop, "x"));
  ASSERT_EQ(waitpid(full, &st, 0), full);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);

  std::string log = Log();
  ASSERT_EQ(log.size(), 480u + 240u * kKept);
  for (size_t at = 480; at < log.size(); at += 240)
    ASSERT_NE(std::string(log.c_str() + at).find("[Writer       007]  kept"), std::string::npos)
        << at;
}

// Writers that find the full file at the same moment move it aside once: the previous
// generation holds the full file, and no record is lost.
TEST_F(FaultLogTest, ConcurrentRotationKeepsThePreviousGeneration) {
  const std::string log = system_ + "/FaultLog.dat", old = system_ + "/FaultLog_old.dat";
  const std::string go = tmp_.path() + "/go";
  const std::string full(500240, 'a');
  constexpr int kWriters = 8;
  for (int trial = 0; trial < 150; ++trial) {
    ASSERT_TRUE(WriteFile(log, full));
    ::unlink(old.c_str());
    ::unlink(go.c_str());
    pid_t writers[kWriters];
    for (pid_t& w : writers) {
      w = fork();
      if (w == 0) {
        struct stat s {};
        while (::stat(go.c_str(), &s) != 0) {
        }
        _exit(FaultLog("Writer", "rotating") == 1 ? 0 : 1);
      }
    }
    ASSERT_TRUE(WriteFile(go, "x"));
    for (pid_t w : writers) {
      int st = 0;
      ASSERT_EQ(waitpid(w, &st, 0), w);
      ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    struct stat o {}, l {};
    ASSERT_EQ(::stat(old.c_str(), &o), 0);
    ASSERT_EQ(::stat(log.c_str(), &l), 0);
    ASSERT_EQ(o.st_size, off_t(full.size())) << "trial " << trial;
    ASSERT_EQ(l.st_size, off_t(240 * kWriters)) << "trial " << trial;
  }
}

// A file missing for reading gets one more try after the pause: a log another process moves
// aside and starts again is found. A failure that cannot pass (here a missing directory) ends
// at once: a program logging a fault where no log can be opened does not stand still.
TEST_F(FaultLogTest, DelayOpenRetriesOnlyWhatMayPass) {
  const std::string late = system_ + "/late";
  std::thread creator([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::FILE* f = std::fopen(late.c_str(), "w");
    if (f) std::fclose(f);
  });
  std::FILE* found = DelayOpen(late.c_str(), "r", 1000);
  creator.join();
  ASSERT_NE(found, nullptr);
  std::fclose(found);

  auto start = std::chrono::steady_clock::now();
  for (const char* mode : {"a", "w", "r+"})
    EXPECT_EQ(DelayOpen((tmp_.path() + "/missing/x").c_str(), mode, 5000), nullptr) << mode;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "a pause was made";

  std::FILE* f = DelayOpen((system_ + "/new").c_str(), "w", 3);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST_F(FaultLogTest, ReadFileStringLines) {
  std::string path = tmp_.path() + "/lines.txt";
  ASSERT_TRUE(WriteFile(path, "one\ntwo\nthree\n"));
  struct Case {
    int line;
    const char* want;
  };
  for (const Case& c : {Case{0, "one\n"}, Case{1, "one\n"}, Case{2, "two\n"}, Case{3, "three\n"},
                        Case{9, "three\n"}}) {
    char buf[64] = "untouched";
    EXPECT_STREQ(ReadFileString(path.c_str(), buf, sizeof buf, c.line), c.want) << c.line;
  }
  char small[4];
  EXPECT_STREQ(ReadFileString(path.c_str(), small, sizeof small, 1), "one");
  char buf[64] = "untouched";
  EXPECT_EQ(ReadFileString((tmp_.path() + "/none").c_str(), buf, sizeof buf, 1), buf);
  EXPECT_STREQ(buf, "untouched");
}

}  // namespace
