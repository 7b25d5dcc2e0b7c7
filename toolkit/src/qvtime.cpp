// Time texts, parsing and month names.
#include "toolkit/qvtime.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/qvmsg.h"

const unsigned char daytab[2][13] = {
    {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

char* QvAbbrMonthName[12];
char* QvFullMonthName[12];

namespace {

const char kDefaultFormat[] = "%d/%m/%y %H:%M:%S.ttt";
const char kDefaultMask[] = "DD/MM/YY hh:mm:ss.ttt";

// Far below a millisecond, far above the error of a typed fraction of the seconds.
constexpr double kTypedMsSlack = 1e-6;

// Years above 1899 are full; up to 69 are 2000 + value; 70-1899 count from 1900.
int tm_year_of(int year) {
  if (year > 1899) return year - 1900;
  if (year <= 69) return year + 100;
  return year;
}

// Length of what one format token produces (strftime gives 0 for an empty result too).
size_t token_length(const char* token, size_t n, const struct tm* tm) {
  char fmt[16];
  if (n >= sizeof fmt) return 0;
  memcpy(fmt, token, n);
  fmt[n] = '\0';
  char out[256];
  return strftime(out, sizeof out, fmt, tm);
}

// Position in the formatted text of the first fill character that stands in format as
// literal text; -1 when there is none.
long literal_fill_position(const char* format, char fill, const struct tm* tm) {
  size_t pos = 0;
  for (const char* p = format; *p;) {
    if (*p == '%') {
      if (!p[1]) break;
      const char* q = p + 1;
      // Flags, width and the E and O modifiers belong to the conversion.
      while (*q && strchr("_-0^#123456789EO", *q)) ++q;
      if (!*q) break;
      pos += token_length(p, static_cast<size_t>(q - p + 1), tm);
      p = q + 1;
      continue;
    }
    if (*p == fill) return static_cast<long>(pos);
    ++pos;
    ++p;
  }
  return -1;
}

// Seconds typed with a decimal comma ("12,5"): the fraction after the comma that ends the
// whole seconds at text[end], 0 when there is none. The fraction is taken as meant, not dropped.
double comma_fraction(const char* text, size_t end) {
  if (text[end] != ',' || !isdigit(static_cast<unsigned char>(text[end + 1]))) return 0.0;
  size_t start = end;
  while (start > 0 && isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
  if (start == end || (start > 0 && strchr(".eE", text[start - 1]))) return 0.0;
  double fraction = 0.0, place = 0.1;
  for (const char* p = text + end + 1; isdigit(static_cast<unsigned char>(*p)); ++p, place /= 10)
    fraction += (*p - '0') * place;
  return fraction;
}

int scan_ints(const char* text, int* v) {
  return sscanf(text, "%d%*c%d%*c%d%*c%d%*c%d%*c%d%*c%d", &v[0], &v[1], &v[2], &v[3], &v[4],
                &v[5], &v[6]);
}

// A field beyond its calendar or clock ("31/02", "25:61") is no time: the C library would carry
// it into another day or hour without a word.
bool time_possible(int d, int m, int y, int hh, int mm, double sec, int ms) {
  const int full_year = tm_year_of(y) + 1900;
  const bool leap = (full_year % 4 == 0 && full_year % 100 != 0) || full_year % 400 == 0;
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return y >= 0 && m >= 1 && m <= 12 && d >= 1 && d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0) &&
         hh >= 0 && hh <= 23 && mm >= 0 && mm <= 59 && sec >= 0.0 && sec < 60.0 && ms >= 0 &&
         ms <= 999;
}

}  // namespace

int Qv_is_leap_year(int year) {
  return year == 0 || (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0));
}

int Qvstrftime(char* buf, uint16_t size, const char* format, char fill, time_t seconds,
               int milliseconds) {
  if (!buf || size == 0) return 0;
  if (!format || !*format) format = kDefaultFormat;
  if (!fill) fill = 't';
  struct tm tm;
  if (!localtime_r(&seconds, &tm)) {
    // A time no calendar date stands for: no text rather than one made of nothing.
    buf[0] = '\0';
    return 0;
  }
  // Format into room enough, then cut to the caller's size, so a long text is cut rather than
  // left undefined.
  char text[1024];
  size_t len = strftime(text, sizeof text, format, &tm);
  if (len == 0) text[0] = '\0';
  len = strnlen(text, static_cast<size_t>(size) - 1);
  memcpy(buf, text, len);
  buf[len] = '\0';
  buf[size - 1] = '\0';

  long at = literal_fill_position(format, fill, &tm);
  if (at >= 0 && static_cast<size_t>(at) < len) {
    size_t run = 0;
    while (at + run < len && buf[at + run] == fill && run < 3) ++run;
    if (milliseconds < 0) milliseconds = 0;
    if (milliseconds > 999) milliseconds = 999;
    char digits[8];
    snprintf(digits, sizeof digits, "%03d", milliseconds);
    memcpy(buf + at, digits, run);
  }
  return static_cast<int>(len);
}

int Qvdstrftime(char* buf, uint16_t size, const char* format, char fill, double time) {
  // A time that is not a number, or beyond any date, has no text (and no conversion of it to
  // whole seconds is defined).
  if (!std::isfinite(time) || std::fabs(time) >= 9.0e15) {
    if (buf && size > 0) buf[0] = '\0';
    return 0;
  }
  double whole = std::trunc(time);
  int ms = static_cast<int>(std::trunc(time * 1000.0 - whole * 1000.0));
  return Qvstrftime(buf, size, format, fill, static_cast<time_t>(whole), ms);
}

double Qvscanftime() { return -1.0; }

int get_double_time(const char* text, double* time) {
  int d = 0, m = 0, y = 0, hh = 0, mm = 0;
  double sec = 0.0;
  int used = 0;
  int n = (text && *text)
              ? sscanf(text, "%d%*c%d%*c%d%*c%d%*c%d%*c%lf%n", &d, &m, &y, &hh, &mm, &sec, &used)
              : 0;
  if (n == 6 && used > 0) sec += comma_fraction(text, static_cast<size_t>(used));
  // Seconds beyond any clock (1e300, inf, nan) fail like a text that is no time: their whole
  // part has no value as a number of seconds.
  if (n < 3 || n > 6 || (n == 6 && !(std::fabs(sec) < 2.0e9))) {
    QvSetErrMsg(25035, text ? text : "");
    return 0;
  }
  if (n < 6) sec = 0.0;
  if (n < 5) mm = 0;
  if (n < 4) hh = 0;
  if (!time_possible(d, m, y, hh, mm, sec, 0)) {
    QvSetErrMsg(25035, text);
    return 0;
  }
  double whole = std::trunc(sec);
  // The milliseconds typed: a fraction binary cannot hold exactly (.001 is 0.000999...) is
  // taken as typed, not cut to the millisecond below it.
  int ms = static_cast<int>(std::trunc((sec - whole) * 1000.0 + kTypedMsSlack));
  if (ms > 999) ms = 999;
  struct tm tm {};
  tm.tm_mday = d;
  tm.tm_mon = m - 1;
  tm.tm_year = tm_year_of(y);
  tm.tm_hour = hh;
  tm.tm_min = mm;
  tm.tm_sec = static_cast<int>(whole);
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  if (time) *time = static_cast<double>(t) + ms / 1000.0;
  return 1;
}

double get_double_time2(const char* text, const int* order) {
  if (!order) {
    double t = 0.0;
    return get_double_time(text, &t) ? t : 0.0;
  }
  int v[7] = {0, 0, 0, 0, 0, 0, 0};
  int n = (text && *text) ? scan_ints(text, v) : 0;
  if (n < 1 || n > 7) {
    QvSetErrMsg(25035, text ? text : "");
    return 0.0;
  }
  struct tm tm {};
  int ms = 0;
  // The fields not in the text are checked as if they were the first possible ones.
  int d = 1, m = 1, y = 1970;
  for (int i = 0; i < n; ++i) {
    switch (order[i]) {
      case TC_DAY: tm.tm_mday = d = v[i]; break;
      case TC_MONTH: tm.tm_mon = (m = v[i]) - 1; break;
      case TC_YEAR: tm.tm_year = tm_year_of(y = v[i]); break;
      case TC_HOUR: tm.tm_hour = v[i]; break;
      case TC_MINUTE: tm.tm_min = v[i]; break;
      case TC_SECOND: tm.tm_sec = v[i]; break;
      case TC_MILLISECONDS: ms = v[i]; break;
      default: break;
    }
  }
  if (!time_possible(d, m, y, tm.tm_hour, tm.tm_min, tm.tm_sec, ms)) {
    QvSetErrMsg(25035, text);
    return 0.0;
  }
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  return static_cast<double>(t) + ms / 1000.0;
}

time_t get_long_time(const char* text) {
  int v[7] = {0, 0, 0, 0, 0, 0, 0};
  int n = (text && *text) ? scan_ints(text, v) : 0;
  if (n < 6) {
    QvSetErrMsg(25035, text ? text : "");
    return 0;
  }
  if (!time_possible(v[0], v[1], v[2], v[3], v[4], v[5], 0)) {
    QvSetErrMsg(25035, text);
    return 0;
  }
  struct tm tm {};
  tm.tm_mday = v[0];
  tm.tm_mon = v[1] - 1;
  tm.tm_year = tm_year_of(v[2]);
  tm.tm_hour = v[3];
  tm.tm_min = v[4];
  tm.tm_sec = v[5];
  tm.tm_isdst = -1;
  return mktime(&tm);
}

int check_date_time_string(const char* text, const char* mask, int* order) {
  if (order)
    for (int i = 0; i < TIME_COMPONENTS; ++i) order[i] = 0;
  if (!mask || !*mask) mask = kDefaultMask;

  // Groups of mask letters, each followed by one separator character.
  struct Group {
    char letter;
    int length;
  } groups[TIME_COMPONENTS];
  int ngroups = 0;
  bool bad_mask = false;
  for (const char* p = mask; *p && ngroups < TIME_COMPONENTS;) {
    size_t n = strspn(p, "DMYhmst");
    if (n == 0) break;
    if (n > 12) {  // a group holds at most 12 letters
      bad_mask = true;
      break;
    }
    groups[ngroups++] = {p[0], static_cast<int>(n)};
    p += n;
    if (!*p) break;
    ++p;  // the separator
  }
  if (bad_mask || ngroups == 0) {
    QvSetErrMsg(25018, kDefaultMask);
    return 0;
  }

  int v[7] = {0, 0, 0, 0, 0, 0, 0};
  int n = (text && *text) ? scan_ints(text, v) : 0;
  bool ok = n >= 1 && n <= ngroups;
  int day = -1, month = -1, year = 0;
  for (int i = 0; ok && i < ngroups; ++i) {
    unsigned value = static_cast<unsigned>(v[i]);
    int code;
    unsigned low = 0, high;
    switch (groups[i].letter) {
      case 'D': code = TC_DAY; low = 1; high = 31; break;
      case 'M': code = TC_MONTH; low = 1; high = 12; break;
      case 'Y':
        code = TC_YEAR;
        if (groups[i].length == 2) {
          high = 99;
        } else if (groups[i].length == 4) {
          high = 2037;
        } else {
          ok = false;
          continue;
        }
        break;
      case 'h': code = TC_HOUR; high = 23; break;
      case 'm': code = TC_MINUTE; high = 59; break;
      case 's': code = TC_SECOND; high = 59; break;
      default: code = TC_MILLISECONDS; high = 999; break;
    }
    if (value < low || value > high) {
      ok = false;
      continue;
    }
    if (order) order[i] = code;
    if (code == TC_DAY) day = v[i];
    if (code == TC_MONTH) month = v[i];
    if (code == TC_YEAR) year = v[i];
  }
  if (ok && day >= 0 && month >= 1 && day > daytab[Qv_is_leap_year(year)][month]) ok = false;
  if (!ok) {
    QvSetErrMsg(25035, text ? text : "");
    return 0;
  }
  return ngroups;
}

char* Qvmake_time_component_dial(char* buf, int size, char separator, int tag_mode) {
  int limit;
  if (buf) {
    if (size <= 0) return nullptr;
    limit = size - 80;
  } else {
    size = 641;
    buf = static_cast<char*>(calloc(static_cast<size_t>(size), 1));
    if (!buf) Qvmemfail("Qvget_time_component_dial");
    limit = 560;
  }
  if (!separator) separator = ';';
  const size_t cap = static_cast<size_t>(size);
  size_t len = 0;
  buf[0] = '\0';
  for (int i = 0; i < TIME_COMPONENTS && static_cast<int>(len) < limit; ++i) {
    char name[129];
    Qvmsgtxt(25045 + i, name, nullptr, 80);
    char tag[140] = "";
    if (tag_mode == 1) {
      snprintf(tag, sizeof tag, "|%d", i);
    } else if (tag_mode != 0) {
      char letter[129];
      Qvmsgtxt(25052 + i, letter, nullptr, 1);
      snprintf(tag, sizeof tag, "|%1s", letter);
    }
    // Every item is bounded by the buffer, whatever the limit leaves.
    int w = snprintf(buf + len, cap - len, "%s%s%c", name, tag, separator);
    if (w < 0) break;
    len += static_cast<size_t>(w);
    if (len >= cap) {
      len = cap - 1;
      break;
    }
  }
  buf[len] = '\0';
  return buf;
}

void Qvcreate_month_name_arrays() {
  if (QvAbbrMonthName[0] || QvFullMonthName[0]) return;
  for (int m = 0; m < 12; ++m) {
    struct tm tm {};
    tm.tm_year = 90;
    tm.tm_mon = m;
    tm.tm_mday = 1;
    char text[30];
    if (strftime(text, sizeof text, "%h", &tm) == 0) text[0] = '\0';
    QvAbbrMonthName[m] = strdup(text);
    if (strftime(text, sizeof text, "%B", &tm) == 0) text[0] = '\0';
    QvFullMonthName[m] = strdup(text);
    if (!QvAbbrMonthName[m] || !QvFullMonthName[m]) Qvmemfail("Qvcreate_month_name_arrays");
  }
}

int Qvget_month_number_from_name(const char* name, int16_t abbreviated) {
  if (!name || !*name) return 0;
  Qvcreate_month_name_arrays();
  char** names = abbreviated ? QvAbbrMonthName : QvFullMonthName;
  for (int m = 0; m < 12; ++m)
    if (names[m] && strcasecmp(names[m], name) == 0) return m + 1;
  return 0;
}

const char* Qvget_month_name_from_number(int number, int16_t abbreviated) {
  if (number < 1 || number > 12) return nullptr;
  Qvcreate_month_name_arrays();
  return abbreviated ? QvAbbrMonthName[number - 1] : QvFullMonthName[number - 1];
}

double Qvdtime() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
