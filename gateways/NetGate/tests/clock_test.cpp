// The clock requests end to end (110, 112) with the clock program Ngw_TimeMatch, and the
// program itself. NetGate's clock is the file clock of DOVREL_NGW_CLOCK_FILE and the
// hardware-clock tool a recording stand-in, so no test touches the machine's clocks.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "gateways/NetGate/tests/values_fixture.h"

using namespace ngw_values_test;

namespace {

struct UtcAnswer {
  bool ok = false;
  int seconds = 0, nanoseconds = 0, any1 = 0, any2 = 0;
  double time() const { return seconds + nanoseconds / 1e9; }
};

UtcAnswer Time110(TcpClient& c, int zone = 0) {
  UtcAnswer r;
  Answer a;
  if (!Ask(c, Pack(110, 1, 0, zone), a) || a.data.size() != 16 || a.h.ret_code != 0) return r;
  r.ok = true;
  r.seconds = NgwGetI32(a.data.data());
  r.nanoseconds = NgwGetI32(a.data.data() + 4);
  r.any1 = a.h.any1;
  r.any2 = a.h.any2;
  EXPECT_EQ(NgwGetI32(a.data.data() + 8), r.seconds);
  EXPECT_EQ(NgwGetI32(a.data.data() + 12), r.nanoseconds);
  return r;
}

// Request 112 with the client's time (0: the first of a pair); its result.
int Set112(TcpClient& c, double time, int zone = 0, int data_len = 16) {
  std::vector<std::uint8_t> d(16, 0);
  double whole = std::floor(time);
  NgwPutI32(d.data(), std::int32_t(whole));
  NgwPutI32(d.data() + 4, std::int32_t((time - whole) * 1e9));
  d.resize(std::size_t(data_len));
  Answer a;
  if (!Ask(c, Pack(112, 2, 0, zone, 0, d), a)) return -1000;
  EXPECT_EQ(a.h.data_len, 0);
  return a.h.ret_code;
}

// A pair: the first request, the server's time, the second with that time moved by shift.
int Pair(TcpClient& c, double shift, int zone = 0) {
  int rc = Set112(c, 0, zone);
  if (rc != 0) return -2000 + rc;
  UtcAnswer t = Time110(c);
  if (!t.ok) return -3000;
  return Set112(c, t.time() + shift, zone);
}

double Real() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return double(t.tv_sec) + t.tv_nsec / 1e9;
}

class Clock : public ::testing::Test {
 protected:
  Clock() {
    clock_file_ = dir_ / "clock";
    hwlog_ = dir_ / "hwclock.log";
    hwclock_ = dir_ / "hwclock";
    Tool(hwclock_, 0, 0);
    // NetGate serves its clients promptly once it has its server.
    zarn_ = run_.StartServer();
    EXPECT_EQ(::symlink(BinPath("Ngw_TimeMatch").c_str(), program().c_str()), 0);
    WriteFile(run_.cfg(), RightsText({{"127.0.0.1", "clock", 0}}));
  }

  // A stand-in for the hardware-clock tool: notes its arguments, waits, ends with code.
  void Tool(const std::string& path, int sleep_s, int code) {
    WriteFile(path, "#!/bin/sh\necho \"$@\" >> '" + hwlog_ + "'\nsleep " +
                        std::to_string(sleep_s) + "\nexit " + std::to_string(code) + "\n");
    ::chmod(path.c_str(), 0755);
  }

  std::vector<std::string> Env(std::vector<std::string> extra = {}) const {
    std::vector<std::string> env = {"TZ=UTC0", "DOVREL_NGW_CLOCK_FILE=" + clock_file_,
                                    "DOVREL_HWCLOCK=" + hwclock_};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  std::string program() const { return run_.logdir() + "/Ngw_TimeMatch"; }
  // The file clock's offset in seconds.
  double Offset() const {
    std::string text = ReadFile(clock_file_);
    return text.empty() ? 0.0 : double(std::atoll(text.c_str())) / 1e9;
  }
  std::vector<std::string> Runs() const {
    std::vector<std::string> lines;
    std::string all = ReadFile(hwlog_);
    for (std::size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(all.substr(at, nl - at));
    return lines;
  }
  // Waits until the clock program has run n times in all and the last run has ended.
  bool WaitRuns(std::size_t n) {
    return WaitUntil([&] { return Runs().size() >= n && !ClockProgramRuns(); }, 10000) &&
           Runs().size() == n;
  }
  bool WaitStarted(std::size_t n) {
    return WaitUntil([&] { return Runs().size() >= n; }, 10000) && Runs().size() == n;
  }
  // Whether NetGate has a clock program that has not ended yet (an ended one waits for
  // NetGate to collect it).
  bool ClockProgramRuns() const {
    DIR* d = ::opendir("/proc");
    if (!d) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
      std::string stat = ReadFile(std::string("/proc/") + e->d_name + "/stat");
      std::size_t open = stat.find('('), close = stat.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      char state = 0;
      int ppid = 0;
      if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
      if (ppid == ngw_ && state != 'Z' &&
          stat.substr(open + 1, close - open - 1) == "Ngw_TimeMatch")
        found = true;
    }
    ::closedir(d);
    return found;
  }

  NetGateRun run_;
  Child zarn_;
  pid_t ngw_ = 0;  // the NetGate whose clock program is watched
  dovrel::test::TempDir dir_;
  std::string clock_file_, hwlog_, hwclock_;
};

TEST_F(Clock, ServerTimeWithAndWithoutZoneCorrection) {
  Child plain = run_.Start({}, Env({"TZ=UTC+3"}));
  TcpClient c(run_.port());
  Child zoned = run_.Start({"-r", "2", "-z"}, Env({"TZ=UTC+3"}));
  TcpClient z(run_.port());
  ASSERT_TRUE(c.ok() && z.ok());
  struct Case {
    TcpClient* client;
    int zone;
    int shift, any1;
  };
  const Case cases[] = {
      {&c, 0, 0, 0},        // any2 is the server's zone in every answer
      {&c, 120, 0, 0},      // without -z nothing is corrected
      {&z, 0, 0, 0},        // with -z only when the client gives its zone
      {&z, 120, -3600, 180},
      {&z, 240, 3600, 180},
  };
  for (const Case& k : cases) {
    UtcAnswer t = Time110(*k.client, k.zone);
    ASSERT_TRUE(t.ok);
    EXPECT_NEAR(t.seconds, Real() + k.shift, 2) << k.zone;
    EXPECT_GE(t.nanoseconds, 0);
    EXPECT_LT(t.nanoseconds, 1000000000);
    EXPECT_EQ(t.any1, k.any1) << k.zone;
    EXPECT_EQ(t.any2, 180) << k.zone;
  }
}

TEST_F(Clock, PairsSetTheClockWithinLimitsAndRunTheClockProgram) {
  Child ngw = run_.Start({"-m", "3"}, Env());
  ngw_ = ngw.pid();
  TcpClient c(run_.port());
  ASSERT_TRUE(c.ok());

  EXPECT_EQ(Set112(c, Real()), -5);  // a second without a first
  EXPECT_EQ(Set112(c, 0, 0, 8), -2);
  EXPECT_TRUE(run_.LogHas("Err", "SET_TIME: Ош.запроса: d_len=8(Ожидаемая длина=16)"));

  // 30 seconds behind: the clock goes back 30 seconds and the clock program runs.
  EXPECT_EQ(Pair(c, -30), 0);
  EXPECT_NEAR(Offset(), -30, 0.5);
  EXPECT_NEAR(Time110(c).time(), Real() - 30, 1);
  ASSERT_TRUE(WaitRuns(1));
  EXPECT_EQ(Runs()[0], "--systohc --localtime");
  EXPECT_TRUE(run_.LogHas("Log", "SET_TIME: Запущена задача установки времени:"));

  // More than 90 seconds either way is refused; less is made.
  EXPECT_EQ(Pair(c, 91), -1);
  EXPECT_EQ(Pair(c, -91), -1);
  EXPECT_TRUE(run_.LogHas("Err", "SET_TIME: Не выполнен: Расхождение= 91.0"));
  EXPECT_NEAR(Offset(), -30, 0.5);
  EXPECT_EQ(Pair(c, 89.5), 0);
  EXPECT_NEAR(Offset(), 59.5, 0.5);
  ASSERT_TRUE(WaitRuns(2));

  // A difference below 0.1 second leaves the clock, and still runs the clock program.
  EXPECT_EQ(Pair(c, 0.05), 0);
  EXPECT_NEAR(Offset(), 59.5, 0.5);
  ASSERT_TRUE(WaitRuns(3));
  EXPECT_TRUE(run_.LogHas("Log", "SET_TIME: Не делаем: Расхождение=  0.0"));

  // Without -z the zones must agree, even for no difference.
  EXPECT_EQ(Pair(c, 0, 60), -6);
  EXPECT_TRUE(run_.LogHas("Err", "SET_TIME: Не выполнен: Зона клиента=60, а сервера=0"));

  // The first of a pair belongs to its connection: another one cannot complete it, and it
  // goes with its connection.
  TcpClient other(run_.port());
  ASSERT_EQ(Set112(c, 0), 0);
  double first = Time110(c).time();
  EXPECT_EQ(Set112(other, Time110(other).time() - 5), -5);
  EXPECT_EQ(Set112(c, first - 5), 0);
  EXPECT_NEAR(Offset(), 54.5, 0.5);
  ASSERT_TRUE(WaitRuns(4));
  {
    TcpClient gone(run_.port());
    ASSERT_EQ(Set112(gone, 0), 0);
  }
  TcpClient next(run_.port());
  EXPECT_EQ(Set112(next, Time110(next).time()), -5);

  // The clock cannot be set: -4 and no clock program.
  ASSERT_EQ(::mkdir((clock_file_ + ".tmp").c_str(), 0755), 0);
  EXPECT_EQ(Pair(c, 10), -4);
  EXPECT_TRUE(run_.LogHas("Err", "SET_TIME: Ош.функции clock_settime."));
  ::rmdir((clock_file_ + ".tmp").c_str());
  EXPECT_NEAR(Offset(), 54.5, 0.5);
  // No clock program: the clock is set all the same and the failure logged.
  ::unlink(program().c_str());
  EXPECT_EQ(Pair(c, 10), 0);
  EXPECT_NEAR(Offset(), 64.5, 0.5);
  EXPECT_TRUE(run_.LogHas("Err", "SET_TIME: Задача уст.времени '" + program() +
                                     "' не создана, errno=2"));
  EXPECT_EQ(Runs().size(), 4u);
}

TEST_F(Clock, ZoneCorrectionUtcArgumentAndOneClockProgramAtATime) {
  Tool(hwclock_, 3, 0);
  Child ngw = run_.Start({"-z", "-UTC", "-m", "2"}, Env());
  ngw_ = ngw.pid();
  TcpClient c(run_.port());
  ASSERT_TRUE(c.ok());
  // A client 60 minutes below the server's zone: its time is moved forward an hour.
  EXPECT_EQ(Pair(c, -3600 + 5, -60), 0);
  EXPECT_NEAR(Offset(), 5, 0.5);
  ASSERT_TRUE(WaitStarted(1));
  EXPECT_EQ(Runs()[0], "--systohc --utc");
  // While the clock program runs no second one is started.
  EXPECT_EQ(Pair(c, 5), 0);
  EXPECT_NEAR(Offset(), 10, 0.5);
  EXPECT_TRUE(run_.LogHas("Err", "ещё работает"));
  EXPECT_TRUE(WaitRuns(1));
  EXPECT_EQ(Pair(c, 0.01), 0);
  EXPECT_TRUE(WaitRuns(2));
}

// Without -a only a computer of the rights file sets the clock, found by the address its
// request comes from.
TEST_F(Clock, OnlyListedComputersSetTheClock) {
  WriteFile(run_.cfg(), RightsText({{"10.9.9.9", "clock", 3}}));
  std::string by_name = run_.logdir() + "/byname.cfg";
  WriteFile(by_name, RightsText({{"localhost", "anyone", 0}}));
  Child far = run_.Start({}, Env());
  TcpClient f(run_.port());
  Child named = run_.Start({"-r", "2", "-f", by_name}, Env());
  TcpClient n(run_.port());
  ASSERT_TRUE(f.ok() && n.ok());
  EXPECT_EQ(Set112(f, 0), -9);
  EXPECT_EQ(Pair(f, 20), -9 - 2000);
  EXPECT_TRUE(run_.LogHas("Err", "SET_TIME: Не выполнен: компьютер 127.0.0.1 не указан"));
  EXPECT_EQ(Offset(), 0);
  EXPECT_EQ(Pair(n, 20), 0);
  EXPECT_NEAR(Offset(), 20, 0.5);
  // With -a the address is not the client's computer (a router translates it): the clock is
  // set as a named computer's write is, without comparing the address with the listed ones.
  Child translated = run_.Start({"-r", "3", "-a"}, Env());
  TcpClient t(run_.port());
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(Pair(t, 20), 0);
  EXPECT_NEAR(Offset(), 40, 0.5);
}

TEST_F(Clock, TimeMatchRunsTheHardwareClockTool) {
  std::vector<std::string> env = {"DOVREL_HWCLOCK=" + hwclock_};
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* line;
  };
  const Case cases[] = {
      {{}, 0, "--systohc --localtime"},
      {{"UTC"}, 0, "--systohc --utc"},
      {{"other"}, 2, nullptr},
      {{"UTC", "more"}, 2, nullptr},
  };
  std::size_t runs = 0;
  for (const Case& k : cases) {
    Child t(BinPath("Ngw_TimeMatch"), k.args, env);
    EXPECT_EQ(t.Wait(10000), k.code);
    if (k.line) {
      ASSERT_EQ(Runs().size(), ++runs);
      EXPECT_EQ(Runs().back(), k.line);
    }
  }
  EXPECT_EQ(Runs().size(), runs);
  Tool(dir_ / "failing", 0, 3);
  Child failing(BinPath("Ngw_TimeMatch"), {}, {"DOVREL_HWCLOCK=" + (dir_ / "failing")});
  EXPECT_EQ(failing.Wait(10000), 3);
  Child missing(BinPath("Ngw_TimeMatch"), {}, {"DOVREL_HWCLOCK=" + (dir_ / "none")});
  EXPECT_EQ(missing.Wait(10000), 127);
}

}  // namespace
