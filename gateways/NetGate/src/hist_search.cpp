// History answer elements, the searches for single samples around a time (across the
// historian's day files) and the time routines of the history requests.
//
// The historian's export returns the samples inside the asked window only, so a search that
// finds nothing in its first small window looks through the rest of that day and then through
// the earlier (or later) day files one by one, each from its near end in growing windows.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/histread.h"
#include "client/menus.h"
#include "client/transport.h"
#include "gateways/NetGate/TcpPack.h"
#include "gateways/NetGate/netgate.h"
#include "gateways/NetGate/ngwhist.h"
#include "gateways/NetGate/ngwlog.h"

namespace {

constexpr double kDayLast = 86399.999;   // the last moment of a day file
constexpr double kMinTime = 0.001;       // exports need a start above 0
constexpr int kAfterCount = 100;         // samples asked by the right-bound search
constexpr int kBusyRepeats = 10;         // a busy historian is asked again this often
constexpr useconds_t kBusyPauseUs = 100 * 1000;

int g_boundError = 0;  // of the last bound search: see ngw_hist_bound_error

double SampleTime(const HistExportBuffer* b, int i) { return HistExpSample(b, i)->time; }

int Returned(const HistExportBuffer* b) {
  int n = b->returned;
  if (n < 0) return 0;
  return n > HistSampleCapacity(b) ? HistSampleCapacity(b) : n;
}

struct Search {
  int index;
  int type;
  std::uint32_t kind;
  bool log;      // scan lines at log level 4
  int err = 0;   // historian error of a failed export
  // Unusable samples are passed over within the scan: a long run of them costs one search,
  // not one search for each of them.
  bool usableOnly = false;
  double unusableAt = -HUGE_VAL;  // backward: the newest unusable sample passed over
  bool passed = false;            // forward: an unusable sample was passed over
};

bool Usable(const HistExportBuffer* b, int i) {
  return (std::uint32_t(HistExpSample(b, i)->flags) & HIST_UNUSABLE_FLAGS) == 0;
}

// Whether sample i is the one looked for backward: at most t (below t when strict), and usable
// when only usable ones count (an unusable one is noted as passed over).
bool BackHit(Search& s, const HistExportBuffer* b, int i, double t, bool strict) {
  double ti = SampleTime(b, i);
  if (!(strict ? ti < t : ti <= t)) return false;
  if (!s.usableOnly || Usable(b, i)) return true;
  s.unusableAt = std::max(s.unusableAt, ti);
  return false;
}

// Whether sample i is the one looked for forward: above t, and usable when only usable ones
// count.
bool ForwardHit(Search& s, const HistExportBuffer* b, int i, double t) {
  if (!(SampleTime(b, i) > t)) return false;
  if (!s.usableOnly || Usable(b, i)) return true;
  s.passed = true;
  return false;
}

void LogScan(const Search& s, const HistExportBuffer* b, int i) {
  char when[40];
  const HistSample* smp = HistExpSample(b, i);
  timeInString(when, smp->time);
  if (s.type == 3) {
    char text[HIST_TEXT_SIZE + 1];
    std::memcpy(text, HistExpSampleText(b, i), HIST_TEXT_SIZE);
    text[HIST_TEXT_SIZE] = 0;
    log_mesf(NGW_LOG_MAIN, 0, "%4d) %s (%10.3f), val='%s'\n", i + 1, when, smp->time, text);
  } else {
    double v = (s.type == 2 || s.type == 6) ? double(smp->state) : smp->value;
    log_mesf(NGW_LOG_MAIN, 0, "%4d) %s (%10.3f), val='%.2f'\n", i + 1, when, smp->time, v);
  }
}

// The last sample of [start, end] with time at most t (below t when strict), paging forward
// when the export ends early. 1 found, 0 none, -1 export failure.
int LastInWindow(Search& s, double start, double end, double t, bool strict, std::uint8_t* elem,
                 int* size) {
  int found = 0;
  double from = start < kMinTime ? kMinTime : start;
  if (end < from) return 0;
  for (;;) {
    HistExportBuffer* b = ngw_hist_export(s.index, s.type, from, end, 0, s.kind, &s.err);
    if (!b) return -1;
    int n = Returned(b);
    for (int i = n - 1; i >= 0; --i) {
      if (s.log) LogScan(s, b, i);
      if (BackHit(s, b, i, t, strict)) {
        *size = put_hist_rec(b, elem, i, s.type);
        found = 1;
        break;
      }
    }
    double last = n > 0 ? SampleTime(b, n - 1) : end;
    bool more = n >= ngw_hist_chunk(s.type) && last < end && last > from;
    std::free(b);
    if (!more) return found;
    from = last;
  }
}

// The last qualifying sample of an export, scanned from its newest. 1 found, 0 none.
int ScanLast(Search& s, const HistExportBuffer* b, int n, double t, bool strict,
             std::uint8_t* elem, int* size) {
  for (int i = n - 1; i >= 0; --i) {
    if (s.log) LogScan(s, b, i);
    if (BackHit(s, b, i, t, strict)) {
      *size = put_hist_rec(b, elem, i, s.type);
      return 1;
    }
  }
  return 0;
}

// The last qualifying sample of [lo, hi]. One export answers it unless it ended early (a
// dense range); then the newest samples are looked for from hi back in windows that grow 16
// times each step (a minute, a quarter of an hour, ...) down to where that export ended.
int LastInRange(Search& s, double lo, double hi, double t, bool strict, std::uint8_t* elem,
                int* size) {
  double now = hist_now();
  if (hi > now) hi = now;
  if (hi > t) hi = t;
  if (lo < kMinTime) lo = kMinTime;
  if (!(hi >= lo)) return 0;
  HistExportBuffer* b = ngw_hist_export(s.index, s.type, lo, hi, 0, s.kind, &s.err);
  if (!b) return -1;
  int n = Returned(b);
  double last = n > 0 ? SampleTime(b, n - 1) : hi;
  if (n >= ngw_hist_chunk(s.type) && last < hi) {
    double width = 60.0;
    double end = hi;
    for (;;) {
      double start = end - width < last ? last : end - width;
      int r = LastInWindow(s, start, end, t, strict, elem, size);
      if (r != 0) {
        std::free(b);
        return r;
      }
      if (start <= last) break;
      end = start;
      width *= 16;
    }
  }
  int r = ScanLast(s, b, n, t, strict, elem, size);
  std::free(b);
  return r;
}

// The first sample of [start, end] with time above t, paging forward when the export ends
// early. 1 found, 0 none, -1 export failure.
int FirstInWindow(Search& s, double start, double end, double t, std::uint8_t* elem, int* size) {
  double now = hist_now();
  if (start > now) start = now;
  if (start < kMinTime) start = kMinTime;
  if (end < start) return 0;
  int count = (s.type == 0 || s.type == 1) ? kAfterCount : 0;
  int cap = count > 0 ? count : ngw_hist_chunk(s.type);
  double from = start;
  for (;;) {
    HistExportBuffer* b = ngw_hist_export(s.index, s.type, from, end, count, s.kind, &s.err);
    if (!b) return -1;
    int n = Returned(b);
    for (int i = 0; i < n; ++i) {
      if (s.log) LogScan(s, b, i);
      if (ForwardHit(s, b, i, t)) {
        *size = put_hist_rec(b, elem, i, s.type);
        std::free(b);
        return 1;
      }
    }
    double last = n > 0 ? SampleTime(b, n - 1) : end;
    bool more = n >= cap && last < end && last > from;
    std::free(b);
    if (!more) return 0;
    from = last;
  }
}

// The backward searches: the first window, then the rest of its day, then the day files
// before it, newest first, one day per round.
int SearchBack(Search& s, double wstart, double wend, double t, bool strict, std::uint8_t* elem,
               const char* name) {
  int size = put_hist_rec(nullptr, elem, 0, s.type);
  double day = timeBegDay(wstart);
  double now = hist_now();
  if (wstart > now) wstart = now;
  int r = LastInWindow(s, wstart, wend < now ? wend : now, t, strict, elem, &size);
  if (r == 0) r = LastInRange(s, day, wstart, t, strict, elem, &size);
  if (r == 0) {
    double* days = nullptr;
    int count = buildListBefore(day, &days);
    if (count < 0) r = -1;
    for (int k = 0; k < count && r == 0; ++k)
      r = LastInRange(s, days[k], days[k] + kDayLast, t, strict, elem, &size);
    std::free(days);
  }
  g_boundError = r < 0 ? (s.err ? s.err : -1) : 0;
  if (r < 0) {
    char when[40];
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, strict ? "%s: %s, HistErrno=%d\n" : "%s: %s,HistErrno=%d\n",
             name, "ЛЕВАЯ ГРАНИЦА. Ошибка чтения истории", s.err);
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0,
             "      TimeBound=%14.3f(%s), DB=%d,db_idx=%d,flag=0x%x\n", t, timeInString(when, t),
             s.type, s.index, unsigned(s.kind));
    size = put_hist_rec(nullptr, elem, 0, s.type);
  }
  return size;
}

// Day files of the historian's menu as local midnights, in menu order; false when the menu
// could not be had (refused, unreadable, the server gone): that is no empty history.
bool MenuDays(std::vector<double>& days) {
  days.clear();
  char* menu = HistFileMenu(GszServerName);
  // The reader serves one request at a time and answers busy in between: asked again like the
  // history reads are.
  for (int again = 0; !menu && again < kBusyRepeats && GvpMessageBuffer &&
                      DbMsgStatus(GvpMessageBuffer) == DB_STATUS_BUSY;
       ++again) {
    usleep(kBusyPauseUs);
    menu = HistFileMenu(GszServerName);
  }
  if (!menu) return !LastMenuFailed();
  const char* p = menu;
  while (*p) {
    const char* end = p + std::strcspn(p, ";");
    std::string item(p, size_t(end - p));
    double d = timeOn_DDMMYY(item.c_str());
    if (d >= 0) days.push_back(d);
    p = *end ? end + 1 : end;
  }
  std::free(menu);
  return true;
}

// Times the calendar routines take: finite and within about 30000 years of 1970.
bool InCalendar(double t) { return std::fabs(t) < 1e12; }

int ToList(std::vector<double>& days, double** list) {
  *list = nullptr;
  if (days.empty()) return 0;
  *list = static_cast<double*>(std::malloc(days.size() * sizeof(double)));
  if (!*list) return -1;
  std::memcpy(*list, days.data(), days.size() * sizeof(double));
  return int(days.size());
}

}  // namespace

int ngw_hist_bound_error() { return g_boundError; }

bool ngw_hist_type_ok(int type) {
  return type == 0 || type == 1 || type == 2 || type == 3 || type == 6;
}

int ngw_hist_chunk(int type) { return type == 3 ? HIST_MAX_TEXT_SAMPLES : HIST_MAX_SAMPLES; }

HistExportBuffer* ngw_hist_export(int index, int type, double start, double end, int count,
                                  std::uint32_t kind, int* err) {
  HistExportBuffer* b = dHistExportByIndex(GszServerName, index, ngw_hist_record_type(type),
                                           start, end, count, 0.0, 0, kind);
  if (!b) {
    *err = HistErrno;
    return nullptr;
  }
  int status = HistExpStatus(b);
  if (status != 1 && status != HIST_STATUS_MORE) {
    // A failed send or a busy or failing reader is a failure, not an empty interval.
    *err = status;
    std::free(b);
    return nullptr;
  }
  *err = 0;
  return b;
}

int put_hist_rec(const HistExportBuffer* exp, std::uint8_t* elem, int i, int type) {
  bool text = type == 3;
  if (!exp) {
    NgwPutF64(elem + HELEM_TIME, -1.0);
    NgwPutI32(elem + HELEM_FLAGS, 0);
    NgwPutI16(elem + HELEM_EXTRA32, 0);
    NgwPutI16(elem + HELEM_EXTRA34, 0);
    if (text) {
      NgwPutU16(elem + HELEM_VALUE, 1);
      elem[HELEM_TEXT] = 0;
      return int(HELEM_TEXT) + 1;
    }
    std::memset(elem + HELEM_VALUE, 0, 8);
    return int(HELEM_SIZE);
  }
  const HistSample* s = HistExpSample(exp, i);
  const std::uint8_t* raw = reinterpret_cast<const std::uint8_t*>(s);
  NgwPutF64(elem + HELEM_TIME, s->time);
  std::memcpy(elem + HELEM_FLAGS, raw + 20, 4);
  std::memcpy(elem + HELEM_EXTRA32, raw + 32, 2);
  std::memcpy(elem + HELEM_EXTRA34, raw + 34, 2);
  if (text) {
    const char* t = HistExpSampleText(exp, i);
    std::size_t len = strnlen(t, HIST_TEXT_SIZE);
    NgwPutU16(elem + HELEM_VALUE, std::uint16_t(len + 1));
    std::memcpy(elem + HELEM_TEXT, t, len);
    elem[HELEM_TEXT + len] = 0;
    return int(HELEM_TEXT + len + 1);
  }
  std::memcpy(elem + HELEM_VALUE, raw + 12, 8);
  return int(HELEM_SIZE);
}

double hist_elem_time(const std::uint8_t* elem) { return NgwGetF64(elem + HELEM_TIME); }
std::uint32_t hist_elem_flags(const std::uint8_t* elem) {
  return std::uint32_t(NgwGetI32(elem + HELEM_FLAGS));
}
double hist_elem_value(const std::uint8_t* elem, int type) {
  if (type == 2 || type == 6) return double(elem[HELEM_VALUE]);
  if (type == 3) return 0;
  return NgwGetF64(elem + HELEM_VALUE);
}

int getLeftBound(std::uint8_t* elem, int index, int type, double t, double a,
                 std::uint32_t kind, bool* passed) {
  Search s{index, type, kind, Monitor_mode >= 4};
  s.usableOnly = passed != nullptr;
  if (s.log) {
    char when[40];
    log_mesf(NGW_LOG_MAIN, 0, "getLeftBound: zarnTimeBound= %s (%10.3f)\n",
             timeInString(when, t), t);
  }
  double wstart = a > 0 ? t - a : t;
  double wend = a > 0 ? t : t - a;
  int size = SearchBack(s, wstart, wend, t, false, elem, "getLeftBound");
  // Passed over: an unusable sample newer than the one found (or than none).
  if (passed) *passed = s.unusableAt > hist_elem_time(elem);
  return size;
}

int getHistBeforeTime(int index, int type, double t, std::uint32_t kind, std::uint8_t* elem,
                      double* time) {
  Search s{index, type, kind, Monitor_mode >= 4};
  double now = hist_now();
  double wstart = t <= now ? t - 0.1 : now;
  int size = SearchBack(s, wstart, t, t, true, elem, "getHistBeforeTime");
  if (time) *time = hist_elem_time(elem);
  return size;
}

int getHistAfterTime(int index, int type, double t, std::uint32_t kind, std::uint8_t* elem,
                     double* time, bool* passed) {
  Search s{index, type, kind, Monitor_mode >= 4};
  s.usableOnly = passed != nullptr;
  if (s.log) {
    char when[40];
    log_mesf(NGW_LOG_MAIN, 0, "getHistAfterTime: zarnTimeBound= %s (%10.3f)\n",
             timeInString(when, t), t);
  }
  int size = put_hist_rec(nullptr, elem, 0, type);
  double now = hist_now();
  double day = timeBegDay(t);
  int r = FirstInWindow(s, t < now ? t : now, day + kDayLast, t, elem, &size);
  if (r == 0) {
    double* days = nullptr;
    int count = buildListAfter(day, &days);
    if (count < 0) r = -1;
    for (int k = 0; k < count && r == 0; ++k)
      r = FirstInWindow(s, days[k], days[k] + kDayLast, t, elem, &size);
    std::free(days);
  }
  g_boundError = r < 0 ? (s.err ? s.err : -1) : 0;
  if (r < 0) {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1,
             " ПРАВАЯ ГРАНИЦА. Ошибка чтения истории. HistErrno=%d\n", s.err);
    size = put_hist_rec(nullptr, elem, 0, type);
  }
  if (time) *time = hist_elem_time(elem);
  if (passed) *passed = s.passed;
  return size;
}

int buildListBefore(double day, double** list) {
  std::vector<double> days;
  *list = nullptr;
  if (!MenuDays(days)) return -1;
  std::erase_if(days, [&](double d) { return !(d < day); });
  std::sort(days.begin(), days.end(), [](double x, double y) { return x > y; });
  return ToList(days, list);
}

int buildListAfter(double day, double** list) {
  std::vector<double> days;
  *list = nullptr;
  if (!MenuDays(days)) return -1;
  std::erase_if(days, [&](double d) { return !(d > day); });
  std::sort(days.begin(), days.end());
  return ToList(days, list);
}

double hist_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double timeBegDay(double t) {
  // A client's time beyond the calendar (or no number) is its own day: taken as 1899 it put
  // every day file after it.
  if (!InCalendar(t)) return t;
  time_t s = time_t(std::floor(t));
  struct tm tm{};
  localtime_r(&s, &tm);
  tm.tm_hour = 0;
  tm.tm_min = 0;
  tm.tm_sec = 0;
  tm.tm_isdst = -1;
  return double(mktime(&tm));
}

char* timeInString(char* text, double t) {
  if (!InCalendar(t)) {
    std::snprintf(text, 40, "%s", "--.--.---- --:--:--,---");
    return text;
  }
  double whole = std::floor(t);
  long ms = std::lround((t - whole) * 1000.0);
  if (ms >= 1000) {
    whole += 1;
    ms -= 1000;
  }
  time_t s = time_t(whole);
  struct tm tm{};
  localtime_r(&s, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d,%03ld", tm.tm_mday, tm.tm_mon + 1,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  std::size_t len = strnlen(buf, 39);
  std::memcpy(text, buf, len);
  text[len] = 0;
  return text;
}

double timeOn_DDMMYY(const char* item) {
  if (!item || std::strlen(item) < 8) return -1;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (item[i] < '0' || item[i] > '9') return -1;
  int day = (item[0] - '0') * 10 + (item[1] - '0');
  int month = (item[3] - '0') * 10 + (item[4] - '0');
  int year = (item[6] - '0') * 10 + (item[7] - '0');
  if (day < 1 || day > 31 || month < 1 || month > 12) return -1;
  struct tm tm{};
  tm.tm_mday = day;
  tm.tm_mon = month - 1;
  tm.tm_year = 100 + year;
  tm.tm_isdst = -1;
  return double(mktime(&tm));
}
