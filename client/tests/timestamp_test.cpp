#include "client/timestamp.h"

#include "client/paths.h"
#include "platform/testsupport/testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Zone with summer time: winter UTC+3, summer UTC+4, change back on the last Sunday of
// October at 03:00 summer time (the hour 02:00-03:00 repeats).
constexpr const char* kSummerZone = "MSK-3MSD-4,M3.5.0/2,M10.5.0/3";
constexpr const char* kPlainZone = "MSK-3";

class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TimeZone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

bool IsDst(time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  return tm.tm_isdst > 0;
}

// The first second of winter time after summer time in [from, to), found with glibc.
time_t GlibcChangeToWinter(time_t from, time_t to) {
  while (to - from > 1) {
    time_t mid = from + (to - from) / 2;
    if (IsDst(mid))
      from = mid;
    else
      to = mid;
  }
  return to;
}

time_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return timegm(&tm);
}


}  // namespace

TEST(TimeStamps, SecondsAndMilliseconds) {
  EXPECT_DOUBLE_EQ(TimeStamp(1000, 250), 1000.25);
  EXPECT_EQ(TimeStamp2Sec(1000.25), 1000);
  EXPECT_EQ(TimeStamp2MSec(1000.25), 250);
  // A stamp that is no time (a damaged record) has no seconds and no milliseconds.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e19}) {
    EXPECT_EQ(TimeStamp2Sec(bad), 0) << bad;
    EXPECT_EQ(TimeStamp2MSec(bad), 0) << bad;
  }
  EXPECT_EQ(TimeStamp2Sec(-1.5), -1);
  struct {
    double stamp;
    int ms;
  } cases[] = {
      {TimeStamp(1000, 123), 123},  // truncation would give 122
      {TimeStamp(1700000000, 1), 1},
      {TimeStamp(1700000000, 999), 999},
      {1700000000.9996, 999},  // rounds up to a whole second: kept at 999
      {1700000000.0004, 0},
      {1000.0, 0},
  };
  for (auto& c : cases) EXPECT_EQ(TimeStamp2MSec(c.stamp), c.ms) << c.stamp;
  for (int ms = 0; ms < 1000; ++ms) {
    double stamp = TimeStamp(1767225600, ms);
    ASSERT_EQ(TimeStamp2MSec(stamp), ms);
    ASSERT_EQ(TimeStamp2Sec(stamp), 1767225600);
  }

  timespec before{}, after{};
  clock_gettime(CLOCK_REALTIME, &before);
  double now = TimeStamp(0, 777);
  clock_gettime(CLOCK_REALTIME, &after);
  EXPECT_GE(now, before.tv_sec + before.tv_nsec / 1000000 * 0.001 - 0.0005);
  EXPECT_LE(now, after.tv_sec + after.tv_nsec / 1000000 * 0.001 + 0.0005);
}

TEST(TimeStamps, DailyFileNamesAndDates) {
  TimeZone zone(kSummerZone);
  char name[16];
  time_t t = Utc(2024, 3, 5, 12);
  EXPECT_STREQ(HistDataFileName(&t, name), "240305");
  EXPECT_EQ(HistDataFileName(&t, nullptr), nullptr);
  EXPECT_EQ(HistDataFileName(&t, name, 6), nullptr);

  // Local midnight is 21:00 UTC the day before in winter, 20:00 in summer.
  struct {
    time_t t;
    const char* name;
    int hour;
  } cases[] = {
      {Utc(2024, 3, 4, 20, 59, 59), "240304", 23},
      {Utc(2024, 3, 4, 21, 0, 0), "240305", 0},
      {Utc(2024, 7, 1, 19, 59, 59), "240701", 23},
      {Utc(2024, 7, 1, 20, 0, 0), "240702", 0},
      {Utc(1999, 12, 31, 20, 59, 59), "991231", 23},
      {Utc(1999, 12, 31, 21, 0, 0), "000101", 0},
  };
  for (auto& c : cases) {
    EXPECT_STREQ(HistDataFileName(&c.t, name), c.name);
    EXPECT_EQ(HourSinceMidnight(&c.t), c.hour) << c.name;
  }

  int day = 0, month = 0, year = 0;
  struct tm* tm = DayMonthYear(&t, &day, &month, &year);
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(day, 5);
  EXPECT_EQ(month, 3);
  EXPECT_EQ(year, 24);
  EXPECT_EQ(tm->tm_year, 24);  // the year field follows the two-digit year
  tm = DayMonthYear(&t, nullptr, nullptr, nullptr);
  EXPECT_EQ(tm->tm_year, 124);
  time_t old = Utc(1985, 6, 1, 12);
  DayMonthYear(&old, nullptr, nullptr, &year);
  EXPECT_EQ(year, 85);
}

TEST(TimeStamps, MidnightAcrossSummerTimeChangesMatchesGlibc) {
  TimeZone zone(kSummerZone);
  struct {
    time_t noon;
    long day_length;  // seconds from this midnight to the next
  } cases[] = {
      {Utc(2024, 3, 31, 9), 23 * 3600},   // summer time starts: a short day
      {Utc(2024, 10, 27, 9), 25 * 3600},  // summer time ends: a long day
      {Utc(2024, 6, 15, 9), 24 * 3600},
      {Utc(2024, 12, 15, 9), 24 * 3600},
  };
  for (auto& c : cases) {
    time_t midnight = SecsAtMidnight(&c.noon);
    struct tm tm {}, noon_tm{};
    localtime_r(&midnight, &tm);
    localtime_r(&c.noon, &noon_tm);
    EXPECT_EQ(tm.tm_hour, 0);
    EXPECT_EQ(tm.tm_min, 0);
    EXPECT_EQ(tm.tm_sec, 0);
    EXPECT_EQ(tm.tm_mday, noon_tm.tm_mday);
    EXPECT_EQ(SecsAtMidnight(&midnight), midnight);
    time_t before = midnight - 1;
    EXPECT_EQ(SecsAtMidnight(&before), midnight - 24 * 3600) << "the day before is a plain day";
    time_t next_day = midnight + c.day_length + 1;
    EXPECT_EQ(SecsAtMidnight(&next_day), midnight + c.day_length);
  }
}

TEST(TimeStamps, ParseTzCases) {
  struct {
    const char* tz;
    int result;
    int winter, summer, width, month, week, weekday, hour;
  } cases[] = {
      {kSummerZone, 0, -3 * 3600, -4 * 3600, 3600, 10, 5, 0, 3 * 3600},
      {"CET-1CEST-2,M3.5.0/2,M10.5.0/3", 0, -3600, -7200, 3600, 10, 5, 0, 3 * 3600},
      {"XXX+11YYY+10,M4.1.0/2,M9.2.6/24", 0, 11 * 3600, 10 * 3600, 3600, 9, 2, 6, 24 * 3600},
      {"AAA-13BBB-12,M3.5.0,M10.5.0/3", 0, -13 * 3600, -12 * 3600, 3600, 10, 5, 0, 3 * 3600},
      {"AAA+12BBB+11,M3.5.0,M10.5.0/3", -1, 0, 0, 0, 0, 0, 0, 0},  // +12 is out of range
      {"AAA-3BBB-000004,M3.5.0,M10.5.0/3", -1, 0, 0, 0, 0, 0, 0, 0},  // six digits
      {kPlainZone, -1, 0, 0, 0, 0, 0, 0, 0},
      {"MSK-3MSD-4,M10.5.0/3", -1, 0, 0, 0, 0, 0, 0, 0},  // one rule only
      {"MSK-3MSD-4,M3.5.0/2,M13.5.0/3", -1, 0, 0, 0, 0, 0, 0, 0},
      {"MSK-3MSD-4,M3.5.0/2,M10.6.0/3", -1, 0, 0, 0, 0, 0, 0, 0},
      {"MSK-3MSD-4,M3.5.0/2,M10.5.7/3", -1, 0, 0, 0, 0, 0, 0, 0},
      {"MSK-3MSD-4,M3.5.0/2,M10.5.0", -1, 0, 0, 0, 0, 0, 0, 0},  // hour missing reads 0
      {"EST5EDT,M3.2.0,M11.1.0", -1, 0, 0, 0, 0, 0, 0, 0},  // no sign at all
  };
  for (auto& c : cases) {
    TimeZone zone(c.tz);
    MonthTrans = 99;
    EXPECT_EQ(parse_TZ(), c.result) << c.tz;
    if (c.result == 0) {
      EXPECT_EQ(TZ_WintSec, c.winter) << c.tz;
      EXPECT_EQ(TZ_SumSec, c.summer) << c.tz;
      EXPECT_EQ(TransWidth, c.width) << c.tz;
      EXPECT_EQ(MonthTrans, c.month) << c.tz;
      EXPECT_EQ(WeekNumb, c.week) << c.tz;
      EXPECT_EQ(WeekDay, c.weekday) << c.tz;
      EXPECT_EQ(HourTransSec, c.hour) << c.tz;
    } else {
      EXPECT_EQ(MonthTrans, 0) << c.tz;
      EXPECT_EQ(UTC_transferSummerToWinter(2024), 0) << c.tz;
    }
  }
  unsetenv("TZ");
  EXPECT_EQ(parse_TZ(), -1);
}

TEST(TimeStamps, ChangeToWinterAndRepeatedHourMatchGlibc) {
  for (const char* tz : {kSummerZone, "CET-1CEST-2,M3.5.0/2,M10.5.0/3"}) {
    TimeZone zone(tz);
    ASSERT_EQ(parse_TZ(), 0);
    for (int year = 1990; year <= 2040; ++year) {
      time_t change = UTC_transferSummerToWinter(year);
      time_t glibc = GlibcChangeToWinter(Utc(year, 9, 1), Utc(year, 11, 30));
      ASSERT_EQ(change, glibc) << tz << " " << year;

      int flag = -1;
      struct tm* tm = LocTime(change - TransWidth - 1, &flag);
      ASSERT_NE(tm, nullptr);
      EXPECT_EQ(flag, 0) << year;
      LocTime(change - TransWidth, &flag);
      EXPECT_EQ(flag, 1) << year;
      LocTime(change - 1, &flag);
      EXPECT_EQ(flag, 1) << year;
      tm = LocTime(change, &flag);
      EXPECT_EQ(flag, 0) << "the change instant itself";

      // What the flag means: the wall clock of a flagged second comes again an hour later.
      time_t flagged = change - 1800;
      struct tm first {}, again{};
      localtime_r(&flagged, &first);
      time_t later = flagged + TransWidth;
      localtime_r(&later, &again);
      EXPECT_EQ(first.tm_hour, again.tm_hour);
      EXPECT_EQ(first.tm_min, again.tm_min);
    }
  }
}

// TZ naming a zone file, or not set (the system's zone file): the rule at the file's end is
// taken, and the repeated hour is marked as glibc reads the file.
TEST(TimeStamps, TheRuleOfAZoneFileMarksTheRepeatedHour) {
  if (access("/usr/share/zoneinfo/Europe/Berlin", R_OK) != 0) GTEST_SKIP() << "no zone files";
  dovrel::test::TempDir dir;
  ASSERT_EQ(symlink("/usr/share/zoneinfo/Europe/Berlin", (dir / "localtime").c_str()), 0);
  for (const char* tz : {":Europe/Berlin", "Europe/Berlin"}) {
    TimeZone zone(tz);
    MonthTrans = 0;
    ASSERT_EQ(parse_TZ(), 0) << tz;
    EXPECT_EQ(TZ_WintSec, -3600) << tz;
    EXPECT_EQ(TZ_SumSec, -7200) << tz;
    EXPECT_EQ(TransWidth, 3600) << tz;
    EXPECT_EQ(MonthTrans, 10) << tz;
    EXPECT_EQ(WeekNumb, 5) << tz;
    EXPECT_EQ(WeekDay, 0) << tz;
    EXPECT_EQ(HourTransSec, 3 * 3600) << tz;
    for (int year = 2000; year <= 2037; ++year) {
      time_t change = UTC_transferSummerToWinter(year);
      ASSERT_EQ(change, GlibcChangeToWinter(Utc(year, 9, 1), Utc(year, 11, 30))) << year;
      int flag = -1;
      LocTime(change - 1800, &flag);
      EXPECT_EQ(flag, 1) << year;
      LocTime(change - TransWidth - 1, &flag);
      EXPECT_EQ(flag, 0) << year;
    }
  }
  // A path, with the colon, and a zone file without summer time.
  TimeZone path((":" + (dir / "localtime")).c_str());
  EXPECT_EQ(parse_TZ(), 0);
  TimeZone utc(":Etc/UTC");
  EXPECT_EQ(parse_TZ(), -1);
}

TEST(TimeStamps, WeekFiveFallsOnTheLastSuchDay) {
  // February 2023 has four Wednesdays (1, 8, 15, 22): week 5 gives the 22nd.
  TimeZone zone("AAA-3BBB-4,M1.1.0/2,M2.5.3/3");
  ASSERT_EQ(parse_TZ(), 0);
  time_t change = UTC_transferSummerToWinter(2023);
  EXPECT_EQ(change, Utc(2023, 2, 22, 3) - 4 * 3600);
  // And a month with five: March 2023 has five Fridays (3 ... 31).
  TimeZone zone2("AAA-3BBB-4,M1.1.0/2,M3.5.5/3");
  ASSERT_EQ(parse_TZ(), 0);
  EXPECT_EQ(UTC_transferSummerToWinter(2023), Utc(2023, 3, 31, 3) - 4 * 3600);
}

TEST(TimeStamps, ZoneWithoutSummerTimeFlagsNothing) {
  TimeZone zone(kPlainZone);
  EXPECT_EQ(parse_TZ(), -1);
  for (time_t t = Utc(2024, 10, 1); t < Utc(2024, 11, 1); t += 1800) {
    int flag = -1;
    struct tm* tm = LocTime(t, &flag);
    ASSERT_NE(tm, nullptr);
    ASSERT_EQ(flag, 0);
    struct tm ref {};
    localtime_r(&t, &ref);
    ASSERT_EQ(tm->tm_hour, ref.tm_hour);
  }
  time_t midnight = Utc(2024, 10, 27, 21);
  time_t noon = midnight + 12 * 3600;
  EXPECT_EQ(SecsAtMidnight(&noon), midnight);
}

TEST(TimeStamps, HistorianFileCreatesTheHistoryDirectory) {
  dovrel::test::TempDir root_dir;
  const std::string root = root_dir.path();
  setenv("CONFPATH", root.c_str(), 1);
  ZarnPathsReset();
  TimeZone zone(kPlainZone);
  time_t t = Utc(2024, 3, 5, 12);
  char path[256];
  ASSERT_NE(HistorianFile(&t, path), nullptr);
  EXPECT_EQ(std::string(path), root + "/History/240305");
  struct stat st {};
  EXPECT_EQ(stat((root + "/History").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(HistorianFile(&t, nullptr), nullptr);
  char small[8];
  EXPECT_EQ(HistorianFile(&t, small, sizeof small), nullptr);

  // A history directory that cannot be made ends the program with status 1 (the system
  // directory stays writable for the error log).
  dovrel::test::TempDir other_dir;
  const std::string other = other_dir.path();
  mkdir((other + "/System").c_str(), 0777);
  FILE* f = fopen((other + "/History").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  setenv("CONFPATH", other.c_str(), 1);
  ZarnPathsReset();
  EXPECT_EXIT(HistorianFile(&t, path), testing::ExitedWithCode(1), "");
  unsetenv("CONFPATH");
  ZarnPathsReset();
}

// Why the history directory cannot be had, for a program to tell before HistorianFile would
// end it: the same cases that end HistorianFile, for root too.
TEST(TimeStamps, HistorianDirErrorSaysWhy) {
  dovrel::test::TempDir root_dir;
  const std::string root = root_dir.path();
  for (const char* plain : {"/plain", "/History"}) {
    FILE* f = fopen((root + plain).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
  }
  mkdir((root + "/conf").c_str(), 0755);
  // A "History" file with execute bits, as a tree copied from a share has.
  mkdir((root + "/copied").c_str(), 0755);
  FILE* f = fopen((root + "/copied/History").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  chmod((root + "/copied/History").c_str(), 0755);
  const struct {
    std::string confpath;
    int error;
  } cases[] = {
      {root + "/conf", 0},              // missing: made
      {root + "/conf", 0},              // there
      {root, ENOTDIR},                  // "History" a regular file
      {root + "/copied", ENOTDIR},      // an executable one
      {root + "/plain", ENOTDIR},       // under a regular file
      {root + "/none/deeper", ENOENT},  // its parent missing
  };
  for (const auto& c : cases) {
    setenv("CONFPATH", c.confpath.c_str(), 1);
    ZarnPathsReset();
    EXPECT_EQ(HistorianDirError(), c.error) << c.confpath;
  }
  struct stat st {};
  ASSERT_EQ(stat((root + "/conf/History").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  unsetenv("CONFPATH");
  ZarnPathsReset();
}
