// The three log files and the code-page converters.
#include "gateways/NetGate/ngwlog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/codepage.h"

int Monitor_mode = 0;
long RegFilesMaxSize = 524288;

namespace {

std::string gDir;
std::string gSsCur, gSsOld;
std::string gMainCur, gMainOld;
std::string gErrCur, gErrOld;
// What the program last told of itself in its main or error log: a line with time (or one
// marked as an entry of its own) starts it, the lines without time after it (the path, the
// rights file's line) join it; a line of every log (the start's description) ends it. The stop
// routine passes it on as the stop's reason.
std::string gReason;
constexpr size_t kReasonMax = 480;  // UTF-8: more than a line of the system error log holds

void NoteReason(const char* text, bool starts_entry) {
  std::string line = text ? text : "";
  for (char& c : line)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return;  // the empty lines that part the records
  line = line.substr(first, line.find_last_not_of(' ') - first + 1);
  if (starts_entry || gReason.empty()) gReason = line;
  else if (gReason.size() < kReasonMax) gReason += " " + line;  // no more than a record holds
  if (gReason.size() > kReasonMax) gReason.resize(Utf8CutLength(gReason, kReasonMax));
}

void InitNames() {
  if (!gDir.empty()) return;
  const char* dir = std::getenv("DOVREL_NGW_LOGDIR");
  gDir = dir && *dir ? dir : "/tmp";
  if (gDir.back() != '/') gDir += '/';
  gSsCur = gDir + "Ngw_Start.cur.txt";
  gSsOld = gDir + "Ngw_Start.old.txt";
  gMainCur = gErrCur = gSsCur;
  gMainOld = gErrOld = gSsOld;
}

// Opens a log for appending; only a regular file of our own user is written, so a link or a
// file planted in the shared directory cannot redirect the lines. -1 when refused.
int OpenLog(const std::string& name) {
  int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= size_t(w);
  }
}

void log_mes_file(const std::string& cur, const std::string& old, const char* text,
                  int with_time) {
  int fd = OpenLog(cur);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size > RegFilesMaxSize) {
    ::close(fd);
    ::rename(cur.c_str(), old.c_str());
    fd = OpenLog(cur);
    if (fd < 0) return;
  }
  // One write per line, so readers and the other instances see whole lines.
  char line[300];
  size_t n = 0;
  if (with_time) {
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    n = size_t(std::snprintf(line, sizeof line, "%02d.%02d.%02d %02d:%02d:%02d ", tm.tm_mday,
                             tm.tm_mon + 1, tm.tm_year % 100, tm.tm_hour, tm.tm_min,
                             tm.tm_sec));
  }
  char converted[256];
  utf8_to_cp866(text ? text : "", converted, sizeof converted);
  size_t len = std::strlen(converted);
  std::memcpy(line + n, converted, len);
  n += len;
  if (len == 0 || converted[len - 1] != '\n') line[n++] = '\n';
  WriteAll(fd, line, n);
  ::close(fd);
}

}  // namespace

const char* ngw_log_dir() {
  InitNames();
  return gDir.c_str();
}
const char* ngw_main_log_name() {
  InitNames();
  return gMainCur.c_str();
}
const char* ngw_err_log_name() {
  InitNames();
  return gErrCur.c_str();
}
const char* ngw_ss_log_name() {
  InitNames();
  return gSsCur.c_str();
}

void make_log_files(int instance) {
  InitNames();
  char name[64];
  std::snprintf(name, sizeof name, "%s%s%s-%d.txt", "Ngw", "_Log", ".cur", instance);
  gMainCur = gDir + name;
  std::snprintf(name, sizeof name, "%s%s%s-%d.txt", "Ngw", "_Log", ".old", instance);
  gMainOld = gDir + name;
  std::snprintf(name, sizeof name, "%s%s%s-%d.txt", "Ngw", "_Err", ".cur", instance);
  gErrCur = gDir + name;
  std::snprintf(name, sizeof name, "%s%s%s-%d.txt", "Ngw", "_Err", ".old", instance);
  gErrOld = gDir + name;
}

void log_mes(const char* text, int with_time) {
  InitNames();
  log_mes_file(gMainCur, gMainOld, text, with_time);
  NoteReason(text, with_time != 0);
}
void log_mes_err(const char* text, int with_time) {
  InitNames();
  log_mes_file(gErrCur, gErrOld, text, with_time);
  NoteReason(text, with_time != 0);
}
void log_mes_StartStop(const char* text, int with_time) {
  InitNames();
  log_mes_file(gSsCur, gSsOld, text, with_time);
}

void log_mesf(int logs, int with_time, const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  InitNames();
  if (logs & NGW_LOG_SS) log_mes_file(gSsCur, gSsOld, text, with_time);
  if (logs & NGW_LOG_MAIN) log_mes_file(gMainCur, gMainOld, text, with_time);
  if (logs & NGW_LOG_ERR) log_mes_file(gErrCur, gErrOld, text, with_time);
  if (logs & NGW_LOG_SS) gReason.clear();
  else if (logs & (NGW_LOG_MAIN | NGW_LOG_ERR))
    NoteReason(text, with_time || (logs & NGW_LOG_ENTRY));
}

const char* ngw_stop_reason() { return gReason.c_str(); }

void print16_mes(const void* bytes, int count) {
  if (count <= 0 || !bytes) {
    log_mes("Требование печати, но сообщение НУЛЕВОЕ", 1);
    return;
  }
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  char line[64];
  size_t n = 0;
  for (int i = 0; i < count; ++i) {
    std::snprintf(line + n, sizeof line - n, "%02x ", p[i]);
    n += 3;
    if (n >= 60) {
      log_mes(line, 0);
      n = 0;
    }
  }
  if (n > 0) log_mes(line, 0);
}

namespace {

// The converters' answers to missing arguments (see ngwlog.h); 0 when they may convert.
int ConvertArgumentsError(const char* source, char* destination, int size) {
  if (!destination) return -3;
  if (!source) {
    if (size > 0) destination[0] = '\0';
    return -2;
  }
  if (size <= 0) return -1;
  return 0;
}

}  // namespace

// The client library's code-page table, with the gateway's checks of its arguments.
int utf8_to_cp866(const char* source, char* destination, int size) {
  if (int error = ConvertArgumentsError(source, destination, size)) return error;
  return unc_to_cp866(source, destination, size);
}

int cp866_to_utf8(const char* source, char* destination, int size) {
  if (int error = ConvertArgumentsError(source, destination, size)) return error;
  return cp866_to_unc(source, destination, size);
}
