// Conversions of the bridge: OPC quality to quality flags, FILETIME to seconds and back, and the
// event file names of days.
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "gateways/FieldLink/bridge.h"

namespace bridge {

// Converts between the OPC side's values and the bridge's own, keeping no state. QualityToFlags
// splits the quality into status (bits 6 and 7) and sub-status (bits 2 to 5) and ignores the
// lowest two bits: 0x54 is status 1, sub-status 5 and gives 0x2400. The two FILETIME functions
// undo each other, with out-of-range seconds held at the ends. get_time and get_menu_day read two
// spellings of a day through LocalMidnight, and get_filename writes the one get_time reads.
std::uint32_t QualityToFlags(int quality) {
  const int status = (quality >> 6) & 3;
  const int sub = (quality >> 2) & 0xF;
  switch (status) {
    case 0: {  // bad
      static const std::uint32_t bad[8] = {0x100,    0x8100,   0x10100,  0x20100,
                                           0x40100,  0x80100,  0x100100, 0x200100};
      return sub < 8 ? bad[sub] : 0x100;
    }
    case 1:  // uncertain
      switch (sub) {
        case 1: return 0xC00;
        case 4: return 0x1400;
        case 5: return 0x2400;
        case 6: return 0x4400;
        default: return 0x400;
      }
    case 2:
      return 0;
    default:  // good: local override and the codes that share its bits
      return (quality & 0x18) == 0x18 ? 0x200 : 0;
  }
}

double FILETIME_to_ZARNtime(std::uint64_t filetime) {
  const double low = double(filetime & 0xFFFFFFFFu);
  const double high = double(filetime >> 32);
  // FILETIME counts 100 ns steps from 1601; 11644473600 is the number of seconds from there to
  // 1970.
  return low / 1e7 + high * 4294967296.0 / 1e7 - 11644473600.0;
}

void ZARNtime_to_FILETIME(double seconds, std::uint64_t* filetime) {
  const double a = (seconds + 11644473600.0) * 1e7;
  if (!(a > 0)) {  // before 1601 or not a number: the earliest FILETIME
    *filetime = 0;
    return;
  }
  if (!(a < 18446744073709551616.0)) {  // past the last FILETIME (or endless): held there
    *filetime = UINT64_MAX;
    return;
  }
  // Dividing by a power of two is exact in a double, so the remainder below is exact too.
  const double high = double(std::uint64_t(a / 4294967296.0));
  const double low = a - high * 4294967296.0;
  *filetime = (std::uint64_t(high) << 32) | (std::uint64_t(low) & 0xFFFFFFFFu);
}

namespace {
std::time_t LocalMidnight(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return -1;
  struct tm tm {};
  // Two-digit years below 70 belong to this century: 26 becomes 126 (2026), 99 stays 1999.
  tm.tm_year = year < 70 ? year + 100 : year;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}
bool TwoDigits(const char* s, int* v) {
  // isdigit is undefined for negative values, hence the casts.
  if (!std::isdigit(static_cast<unsigned char>(s[0])) ||
      !std::isdigit(static_cast<unsigned char>(s[1])))
    return false;
  *v = (s[0] - '0') * 10 + (s[1] - '0');
  return true;
}
}  // namespace

std::time_t get_time(const char* name) {
  int y, m, d;
  // The length is checked before the digits are read; text after the sixth character is ignored.
  if (!name || std::strlen(name) < 6 || !TwoDigits(name, &y) || !TwoDigits(name + 2, &m) ||
      !TwoDigits(name + 4, &d))
    return -1;
  return LocalMidnight(y, m, d);
}

std::time_t get_menu_day(const char* item) {
  int y, m, d;
  if (!item || std::strlen(item) < 8 || item[2] != '.' || item[5] != '.' ||
      !TwoDigits(item, &d) || !TwoDigits(item + 3, &m) || !TwoDigits(item + 6, &y))
    return -1;
  return LocalMidnight(y, m, d);
}

// The buffer must hold 7 bytes.
void get_filename(std::time_t t, char* buffer) {
  struct tm tm {};
  localtime_r(&t, &tm);
  char text[40];
  std::snprintf(text, sizeof text, "%.2d%.2d%.2d", tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday);
  std::memcpy(buffer, text, 6);
  buffer[6] = '\0';
}

void get_cur_filename(char* buffer) { get_filename(std::time(nullptr), buffer); }

std::time_t next_day(std::time_t* t) {
  *t += 86400;
  return *t;
}

// The hour is UTC, while get_filename uses local days.
int get_hour(std::time_t t) {
  struct tm tm {};
  gmtime_r(&t, &tm);
  return tm.tm_hour;
}

int ClampZoneOffset(long seconds) {
  if (seconds > SHRT_MAX) return SHRT_MAX;
  if (seconds < -SHRT_MAX) return -SHRT_MAX;
  return int(seconds);
}

}  // namespace bridge
