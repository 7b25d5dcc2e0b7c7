#include "client/timestamp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/paths.h"
#include "client/src/clientlog.h"

int TZ_WintSec = 0;
int TZ_SumSec = 0;
int TransWidth = 0;
int MonthTrans = 0;
int WeekNumb = 0;
int WeekDay = 0;
int HourTransSec = 0;

const uint16_t mon_yday[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

namespace {

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

time_t NowOr(const time_t* t) { return t ? *t : time(nullptr); }

// Reads a signed hour offset of TZ: the first "+" or "-" from p on, then up to 5 digits.
// Leaves p after the digits. False when there is no sign, 6 digits or a value outside -13..11.
bool ReadOffset(const char*& p, int* hours) {
  while (*p && *p != '+' && *p != '-') ++p;
  if (!*p) return false;
  bool negative = *p == '-';
  ++p;
  int value = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    if (++digits > 5) return false;
    value = value * 10 + (*p - '0');
    ++p;
  }
  if (negative) value = -value;
  if (value < -13 || value > 11) return false;
  *hours = value;
  return true;
}

// One number of an "M" rule: at most 6 digits (none reads 0), then skips one separator.
bool ReadRuleNumber(const char*& p, int* value) {
  int v = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    if (++digits > 6) return false;
    v = v * 10 + (*p - '0');
    ++p;
  }
  *value = v;
  if (*p) ++p;
  return true;
}

}  // namespace

double TimeStamp(time_t seconds, int milliseconds) {
  if (seconds == 0) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    seconds = now.tv_sec;
    milliseconds = static_cast<int>(now.tv_nsec / 1000000);
  }
  return (static_cast<double>(seconds) * 1000.0 + milliseconds) * 0.001;
}

time_t TimeStamp2Sec(double stamp) {
  // A stamp from a damaged record or reply (no number, or beyond any time the type holds)
  // has no seconds: 0, rather than a conversion that is undefined.
  constexpr double kLimit = 9.2e18;  // inside the range of a 64-bit time_t
  if (!(std::fabs(stamp) < kLimit)) return 0;
  return static_cast<time_t>(stamp);
}

int TimeStamp2MSec(double stamp) {
  // Rounded: the f64 of 1000.123 holds 1000.12299..., which truncation would read as 122.
  if (!std::isfinite(stamp)) return 0;
  double fraction = stamp - std::trunc(stamp);
  long ms = std::lround(fraction * 1000.0);
  if (ms < 0) ms = 0;
  if (ms > 999) ms = 999;
  return static_cast<int>(ms);
}

struct tm* DayMonthYear(const time_t* t, int* day, int* month, int* year) {
  time_t when = NowOr(t);
  struct tm* tm = localtime(&when);
  if (!tm) return nullptr;
  if (day) *day = tm->tm_mday;
  if (month) *month = tm->tm_mon + 1;
  if (year) {
    if (tm->tm_year >= 100) tm->tm_year -= 100;
    *year = tm->tm_year;
  }
  return tm;
}

int HourSinceMidnight(const time_t* t) {
  time_t when = NowOr(t);
  struct tm* tm = localtime(&when);
  return tm ? tm->tm_hour : 0;
}

time_t SecsAtMidnight(const time_t* t) {
  time_t when = NowOr(t);
  struct tm* tm = localtime(&when);
  if (!tm) return when;
  tm->tm_hour = 0;
  tm->tm_min = 0;
  tm->tm_sec = 0;
  tm->tm_isdst = -1;  // the library decides whether midnight was summer time
  return mktime(tm);
}

char* HistDataFileName(const time_t* t, char* buffer, size_t size) {
  if (!buffer) return nullptr;
  int day = 0, month = 0, year = 0;
  if (!DayMonthYear(t, &day, &month, &year)) return nullptr;
  int n = snprintf(buffer, size, "%02d%02d%02d", year % 100, month, day);
  if (n < 0 || static_cast<size_t>(n) >= size) return nullptr;
  return buffer;
}

int HistorianDirError() {
  const char* dir = HistDataPath();
  // What stands under the name is looked at first: a file with execute bits can be "searched".
  auto searchable = [dir]() -> int {
    struct stat st;
    if (stat(dir, &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return access(dir, X_OK) == 0 ? 0 : errno;
  };
  const int error = searchable();
  if (error != ENOENT) return error;
  if (mkdir(dir, 0777) == 0) return 0;
  if (errno != EEXIST) return errno;
  return searchable();  // made meanwhile by another program
}

char* HistorianFile(const time_t* t, char* buffer, size_t size) {
  if (!buffer) return nullptr;
  const char* dir = HistDataPath();
  if (HistorianDirError() != 0) {
    ZarnLogText(28010);
    exit(1);
  }
  char name[16];
  if (!HistDataFileName(t, name, sizeof name)) return nullptr;
  int n = snprintf(buffer, size, "%s/%s", dir, name);
  if (n < 0 || static_cast<size_t>(n) >= size) return nullptr;
  return buffer;
}

namespace {

// ---- The rule of a zone file ----
// A zone file (TZif, version 2 and later) ends with the POSIX TZ string of the times after its
// table, on a line of its own: "CET-1CEST,M3.5.0,M10.5.0/3". It is read as POSIX writes it:
// offsets with or without a sign and with minutes, a summer offset one hour ahead of winter
// when not written, a change at 02:00 when no time is written.

// "<...>" or letters.
bool ZoneName(const char*& p) {
  if (*p == '<') {
    const char* end = std::strchr(p, '>');
    if (!end) return false;
    p = end + 1;
    return true;
  }
  const char* start = p;
  while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) ++p;
  return p - start >= 3;
}

// [+-]hh[:mm[:ss]] in seconds; false when there is no number.
bool ZoneTime(const char*& p, int* seconds) {
  int sign = 1;
  if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
  int parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (!(*p >= '0' && *p <= '9')) return false;
    int v = 0, digits = 0;
    while (*p >= '0' && *p <= '9') {
      if (++digits > 3) return false;
      v = v * 10 + (*p++ - '0');
    }
    parts[i] = v;
    if (*p != ':' || i == 2) break;
    ++p;
  }
  if (parts[0] > 167 || parts[1] > 59 || parts[2] > 59) return false;
  *seconds = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
  return true;
}

// "Mm.w.d[/time]".
bool ZoneRule(const char*& p, int* month, int* week, int* day, int* time) {
  if (*p++ != 'M') return false;
  int v[3];
  for (int i = 0; i < 3; ++i) {
    if (!(*p >= '0' && *p <= '9')) return false;
    v[i] = 0;
    while (*p >= '0' && *p <= '9') v[i] = v[i] * 10 + (*p++ - '0');
    if (i < 2 && *p++ != '.') return false;
  }
  *month = v[0];
  *week = v[1];
  *day = v[2];
  *time = 2 * 3600;
  if (*p == '/') {
    ++p;
    if (!ZoneTime(p, time)) return false;
  }
  return *month >= 1 && *month <= 12 && *week >= 1 && *week <= 5 && *day >= 0 && *day <= 6;
}

// The rule of the POSIX string: 0 with the state set, -1 (state untouched) when it has no
// summer-to-winter rule.
int ZoneRuleOf(const std::string& text) {
  const char* p = text.c_str();
  int winter = 0, summer = 0;
  if (!ZoneName(p) || !ZoneTime(p, &winter) || !ZoneName(p)) return -1;
  summer = winter - 3600;
  if (*p != ',' && !ZoneTime(p, &summer)) return -1;
  if (*p++ != ',') return -1;
  int month, week, day, time;
  if (!ZoneRule(p, &month, &week, &day, &time) || *p++ != ',') return -1;
  if (!ZoneRule(p, &month, &week, &day, &time) || *p) return -1;
  TZ_WintSec = winter;
  TZ_SumSec = summer;
  TransWidth = std::abs(summer - winter);
  MonthTrans = month;
  WeekNumb = week;
  WeekDay = day;
  HourTransSec = time;
  return 0;
}

// The zone file TZ names (":Area/City", "Area/City" or a path; unset: the system's zone), or
// "" when there is none.
std::string ZoneFile(const char* tz) {
  if (!tz) return "/etc/localtime";
  if (*tz == ':') ++tz;
  if (!*tz) return "/etc/localtime";
  if (*tz == '/') return tz;
  if (std::strstr(tz, "..")) return "";
  const char* dir = getenv("TZDIR");
  return std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + tz;
}

// The POSIX string at the end of a zone file (its last line); "" when there is none.
std::string ZoneFooter(const std::string& path) {
  FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (!f) return "";
  std::string all;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && all.size() < (1u << 20))
    all.append(chunk, n);
  std::fclose(f);
  // Version 2 and later carry the string; version 1 files have none.
  if (all.size() < 6 || all.compare(0, 4, "TZif") != 0 || all[4] < '2' || all.back() != '\n')
    return "";
  all.pop_back();
  size_t nl = all.rfind('\n');
  return nl == std::string::npos ? "" : all.substr(nl + 1);
}

int ParseTzText(const char* tz);

}  // namespace

int parse_TZ() {
  MonthTrans = 0;
  const char* tz = getenv("TZ");
  // A rule written in TZ itself; else the rule of the zone file in force (the system's own
  // zone when TZ is not set), so that the repeated hour is marked there too.
  if (tz && std::strchr(tz, ',')) return ParseTzText(tz);
  if (tz && ParseTzText(tz) == 0) return 0;
  MonthTrans = 0;
  return ZoneRuleOf(ZoneFooter(ZoneFile(tz)));
}

namespace {

int ParseTzText(const char* tz) {
  const char* p = tz;
  int winter = 0, summer = 0;
  if (!ReadOffset(p, &winter) || !ReadOffset(p, &summer)) return -1;
  TZ_WintSec = winter * 3600;
  TZ_SumSec = summer * 3600;
  TransWidth = std::abs(TZ_SumSec - TZ_WintSec);

  // The second "M" rule ends summer time; the first is skipped.
  p = strchr(p, 'M');
  if (!p) return -1;
  p = strchr(p + 1, 'M');
  if (!p) return -1;
  ++p;
  int month = 0, week = 0, day = 0, hour = 0;
  if (!ReadRuleNumber(p, &month) || !ReadRuleNumber(p, &week) || !ReadRuleNumber(p, &day) ||
      !ReadRuleNumber(p, &hour))
    return -1;
  if (month < 1 || month > 12 || week < 1 || week > 5 || day < 0 || day > 6 || hour < 1 ||
      hour > 24)
    return -1;
  WeekNumb = week;
  WeekDay = day;
  HourTransSec = hour * 3600;
  MonthTrans = month;
  return 0;
}

}  // namespace

time_t UTC_transferSummerToWinter(int year) {
  if (MonthTrans < 1 || MonthTrans > 12) return 0;
  long d = 0;
  if (year >= 1970) {
    for (int y = 1970; y < year; ++y) d += IsLeap(y) ? 366 : 365;
  } else {
    for (int y = year; y < 1970; ++y) d -= IsLeap(y) ? 366 : 365;
  }
  const int leap = IsLeap(year) ? 1 : 0;
  const long b = mon_yday[leap][MonthTrans - 1];
  const int month_days = mon_yday[leap][MonthTrans] - mon_yday[leap][MonthTrans - 1];
  int first_weekday = static_cast<int>(((d + b + 4) % 7 + 7) % 7);
  int a = WeekDay - first_weekday;
  if (a < 0) a += 7;
  int mday = a + 7 * WeekNumb - 6;
  while (mday > month_days) mday -= 7;  // week 5 means the last such day
  return static_cast<time_t>(d + b + mday - 1) * 86400 + HourTransSec + TZ_SumSec;
}

struct tm* LocTime(time_t t, int* flag) {
  struct tm* tm = localtime(&t);
  int in_repeated_hour = 0;
  if (tm && MonthTrans && tm->tm_mon + 1 == MonthTrans) {
    int year = tm->tm_year + 1900;
    time_t change = UTC_transferSummerToWinter(year);
    if (change - TransWidth <= t && t < change) in_repeated_hour = 1;
  }
  if (flag) *flag = in_repeated_hour;
  return tm;
}
