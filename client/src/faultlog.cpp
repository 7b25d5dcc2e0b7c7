// The system error log and the library's small file helpers.
#include "client/faultlog.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client/paths.h"

const char* GszAppName = "";

int FormatFaultLogLine(char record[kFaultLogLineSize], const struct tm& local,
                       const char* programName, int node, const char* text) {
  std::memset(record, 0, kFaultLogLineSize);
  // A line longer than the record (a long program name with a long text) is cut so that the
  // record keeps its size and its terminating zero.
  int n = std::snprintf(record, kFaultLogLineSize, "%02d/%02d/%02d %02d:%02d:%02d [%-12s %03d]  %-80s",
                        local.tm_mday, local.tm_mon + 1, local.tm_year % 100, local.tm_hour,
                        local.tm_min, local.tm_sec, programName ? programName : "", node,
                        text ? text : kFaultLogNoText);
  if (n < 0) n = 0;
  return n < kFaultLogLineSize ? n : kFaultLogLineSize - 1;
}

namespace {

// Whether a failed open may succeed a moment later: the file busy, the process or the system
// out of descriptors or memory. A missing directory, a refused permission or a read-only disk
// stay as they are, however long the caller waits.
bool PassingOpenError(int error) {
  switch (error) {
    case EINTR: case EAGAIN: case EBUSY: case ETXTBSY: case EMFILE: case ENFILE: case ENOMEM:
    case ENOSPC:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::FILE* DelayOpen(const char* path, const char* mode, int pauseMs) {
  if (!path || !mode) return nullptr;
  if (pauseMs <= 0) pauseMs = 200;
  // A file read while another process moves it aside and starts it again is missing for a
  // moment: one more try after the pause. Other lasting failures end at once: a program that
  // reports a fault into a log it cannot open does not stand still for 20 pauses each time.
  const bool reading = mode[0] == 'r' && !std::strchr(mode, '+');
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (std::FILE* f = std::fopen(path, mode)) return f;
    const int error = errno;
    if (!PassingOpenError(error) && !(error == ENOENT && reading && attempt == 0)) {
      errno = error;
      return nullptr;
    }
    ::usleep(static_cast<useconds_t>(pauseMs) * 1000);
  }
  return nullptr;
}

char* ReadFileString(const char* path, char* buffer, int size, int lineNumber) {
  if (!path || !buffer || size <= 0) return buffer;
  std::FILE* f = std::fopen(path, "r");
  if (!f) return buffer;
  if (lineNumber <= 0) lineNumber = 1;
  for (int i = 0; i < lineNumber; ++i)
    if (!std::fgets(buffer, size, f)) break;
  std::fclose(f);
  return buffer;
}

namespace {

// Whether the open stream is still the file at path (another process may have moved it aside).
bool SameFile(std::FILE* f, const char* path) {
  struct stat open {}, named {};
  if (::fstat(fileno(f), &open) != 0 || ::stat(path, &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

int FaultLog(const char* programName, const char* text) {
  std::time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char record[kFaultLogLineSize];
  FormatFaultLogLine(record, local, programName, getnid(), text);

  const char* dir = SystemDataPath();
  std::string path = std::string(dir) + "/" + kFaultLogFile;
  std::FILE* f = DelayOpen(path.c_str(), "a", 500);
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  if (std::ftell(f) > kFaultLogRotateSize) {
    // Move the full file aside, unless another process has just done so (then the stream is
    // on the old file and the path names the new one): never move a fresh file over the old.
    // Writers that found the same full file decide one after the other, each under the lock
    // of that file, so the second one sees the first one's move and does not move the fresh
    // file over the previous generation.
    int fd = fileno(f);
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (SameFile(f, path.c_str())) {
      std::string old = std::string(dir) + "/" + kFaultLogOldFile;
      std::rename(path.c_str(), old.c_str());
    }
    std::fclose(f);  // releases the lock
    // Append rather than truncate: a record another process wrote since the move stays.
    f = DelayOpen(path.c_str(), "a", 500);
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
  }
  // The record goes out in one write to a file opened for appending, so records of concurrent
  // writers stay whole.
  int fd = fileno(f);
  ssize_t written = ::write(fd, record, kFaultLogLineSize);
  if (written > 0 && written < kFaultLogLineSize) {
    // A full disk took part of the record: it is cut back, but only while it is still the end
    // of the file. The position noted before the write may be stale (another process appends
    // at any time), and cutting to it would take that process's records with it.
    off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat st {};
    if (end >= written && ::fstat(fd, &st) == 0 && st.st_size == end) {
      int rc = ::ftruncate(fd, end - written);
      (void)rc;
    }
  }
  std::fclose(f);
  return written == kFaultLogLineSize ? 1 : 0;
}
