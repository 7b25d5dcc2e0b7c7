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

int Monitor_mode = 0;
long RegFilesMaxSize = 524288;

namespace {

std::string gDir;
std::string gSsCur, gSsOld;
std::string gMainCur, gMainOld;
std::string gErrCur, gErrOld;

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
}
void log_mes_err(const char* text, int with_time) {
  InitNames();
  log_mes_file(gErrCur, gErrOld, text, with_time);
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
  if (logs & NGW_LOG_SS) log_mes_StartStop(text, with_time);
  if (logs & NGW_LOG_MAIN) log_mes(text, with_time);
  if (logs & NGW_LOG_ERR) log_mes_err(text, with_time);
}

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

int utf8_to_cp866(const char* source, char* destination, int size) {
  if (!destination) return -3;
  if (!source) {
    if (size > 0) destination[0] = '\0';
    return -2;
  }
  if (size <= 0) return -1;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
  int n = 0;
  while (*s) {
    if (n >= size - 1) {
      destination[n] = '\0';
      return -1;
    }
    unsigned char c = *s;
    if (c == 0xD0 || c == 0xD1) {
      unsigned char d = s[1];
      char out = '?';
      if (c == 0xD0 && d >= 0x90 && d <= 0xBF) out = char(d - 0x10);
      else if (c == 0xD0 && d == 0x81) out = char(0xF0);
      else if (c == 0xD1 && d >= 0x80 && d <= 0x8F) out = char(d + 0x60);
      else if (c == 0xD1 && d == 0x91) out = char(0xF1);
      destination[n++] = out;
      s += d ? 2 : 1;  // a lead byte at the very end has no partner to use
      continue;
    }
    destination[n++] = char(c);
    ++s;
  }
  destination[n] = '\0';
  return n;
}

int cp866_to_utf8(const char* source, char* destination, int size) {
  if (!destination) return -3;
  if (!source) {
    if (size > 0) destination[0] = '\0';
    return -2;
  }
  if (size <= 0) return -1;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
  int n = 0;
  while (*s) {
    unsigned char c = *s;
    unsigned char out[2];
    int len = 1;
    int used = 1;
    if (c >= 0x80 && c <= 0xAF) {
      out[0] = 0xD0, out[1] = c + 0x10, len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      out[0] = 0xD1, out[1] = c - 0x60, len = 2;
    } else if (c == 0xF0) {
      out[0] = 0xD0, out[1] = 0x81, len = 2;
    } else if (c == 0xF1) {
      out[0] = 0xD1, out[1] = 0x91, len = 2;
    } else if ((c == 0xD0 || c == 0xD1) && s[1]) {
      out[0] = c, out[1] = s[1], len = 2, used = 2;
    } else {
      out[0] = c;
    }
    if (n + len >= size) {
      destination[n] = '\0';
      return -1;
    }
    std::memcpy(destination + n, out, size_t(len));
    n += len;
    s += used;
  }
  destination[n] = '\0';
  return n;
}
