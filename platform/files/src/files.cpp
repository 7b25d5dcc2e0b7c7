/*
 * Replaces files whole: new content goes to a temporary file, which is renamed over the target
 * once complete, so a reader finds either the old content or the new. An AtomicFile is
 * constructed, takes any number of Write calls and ends with Commit; without a successful Commit,
 * its destructor discards the temporary file. The first error stays in error_, and later calls of
 * Write and Commit fail with it. Separate helpers clear out temporary files left behind and move
 * whole ranges at given offsets.
 */
#include "platform/files/files.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

}  // namespace

// Returns the errno value to simulate at this stage, or 0 to go on. The prefix is compared as
// plain text with the absolute path, so "/tmp/a" also matches "/tmp/ab".
int TestWriteFault(const char* path, WriteStage stage) {
  const char* prefix = std::getenv("DOVREL_TEST_FAIL_WRITES");
  if (!prefix || !*prefix || !path) return 0;
  const char* at = std::getenv("DOVREL_TEST_FAIL_WRITES_AT");
  WriteStage failing = WriteStage::kWrite;
  if (at && std::strcmp(at, "open") == 0) failing = WriteStage::kOpen;
  if (at && std::strcmp(at, "commit") == 0) failing = WriteStage::kCommit;
  if (stage != failing) return 0;
  std::string full = Absolute(path);
  if (full.compare(0, std::strlen(prefix), prefix) != 0) return 0;
  return stage == WriteStage::kCommit ? EIO : ENOSPC;
}

AtomicFile::AtomicFile(const char* path, int mode, const char* tempPath)
    : path_(path ? path : ""), mode_(mode) {
  if (path_.empty()) {
    error_ = ENOENT;
    return;
  }
  if (int fault = TestWriteFault(path_.c_str(), WriteStage::kOpen)) {
    error_ = fault;
    return;
  }
  if (tempPath && *tempPath) {
    temp_ = tempPath;
    // A fixed name: never follow a link someone left there.
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  } else {
    // Hidden, so that programs listing the directory pass over it.
    size_t slash = path_.find_last_of('/');
    std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    std::string dir = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
    // "dir/data" gives "dir/.data.XXXXXX": staying in the target's directory keeps the rename
    // within one file system. RemoveAtomicTemps recognises this form, so change both together.
    temp_ = dir + "." + base + ".XXXXXX";
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  }
  if (fd_ < 0) error_ = errno ? errno : EIO;
}

AtomicFile::~AtomicFile() { Abort(); }

int AtomicFile::Fail(int error) {
  if (error_ == 0) error_ = error ? error : EIO;
  Abort();
  errno = error_;
  return -1;
}

int AtomicFile::Write(const void* data, size_t size) {
  if (fd_ < 0 || error_ != 0) return Fail(error_ ? error_ : EBADF);
  const char* p = static_cast<const char*>(data);
  if (int fault = TestWriteFault(path_.c_str(), WriteStage::kWrite)) {
    // Half of it reaches the disk before the space runs out.
    if (size > 1 && ::write(fd_, p, size / 2) < 0) return Fail(errno);
    return Fail(fault);
  }
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno and would loop forever if retried, so it counts as a
    // full disk.
    if (n <= 0) return Fail(n < 0 ? errno : ENOSPC);
    p += n;
    size -= size_t(n);
  }
  return 0;
}

int AtomicFile::Commit() {
  if (fd_ < 0 || error_ != 0) return Fail(error_ ? error_ : EBADF);
  int mode = mode_ & 07777;
  struct stat st;
  if ((mode_ & kKeepFileMode) && ::stat(path_.c_str(), &st) == 0) mode = int(st.st_mode & 07777);
  // The temporary file starts out as 0600; fchmod ignores the umask, so the mode asked is exactly
  // the mode given.
  if (::fchmod(fd_, mode_t(mode)) != 0) return Fail(errno);
  if (setTime_) {
    // Set after the last write, which would otherwise move the time again; the access time is left
    // alone.
    const struct timespec times[2] = {{0, UTIME_OMIT}, time_};
    if (::futimens(fd_, times) != 0) return Fail(errno);
  }
  // The data must be on disk before the rename, or a crash could leave the target's name on
  // incomplete content.
  if (::fsync(fd_) != 0) return Fail(errno);
  if (int fault = TestWriteFault(path_.c_str(), WriteStage::kCommit)) return Fail(fault);
  int fd = fd_;
  // Cleared before the close, so that the Abort inside Fail cannot close the same descriptor
  // number twice.
  fd_ = -1;
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(temp_.c_str());
    return Fail(e);
  }
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    int e = errno;
    ::unlink(temp_.c_str());
    return Fail(e);
  }
  // The temporary name no longer exists; forgetting it keeps the destructor from unlinking a later
  // file of that name.
  temp_.clear();
  // The rename itself must survive a crash too; file systems that cannot sync a directory
  // have nothing to sync.
  int dfd = ::open(DirectoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return 0;
}

void AtomicFile::SetModificationTime(const struct timespec& when) {
  setTime_ = true;
  time_ = when;
}

void AtomicFile::Abort() {
  // Cleanup must not hide the error the caller is about to read from errno.
  int saved = errno;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  errno = saved;
}

int WriteFileAtomic(const char* path, const void* data, size_t size, int mode,
                    const char* tempPath) {
  AtomicFile file(path, mode, tempPath);
  // A failed constructor needs no check of its own, as Write reports its error.
  if (file.Write(data, size) != 0) return -1;
  return file.Commit();
}

int RemoveAtomicTemps(const char* dir, bool (*isTarget)(const std::string& name)) {
  DIR* d = ::opendir(dir);
  if (!d) return 0;
  int removed = 0;
  constexpr size_t kUnique = 6;  // the XXXXXX of the temporary name
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.size() < 2 + 1 + kUnique || name[0] != '.' || name[name.size() - kUnique - 1] != '.')
      continue;
    bool unique = true;
    for (size_t i = name.size() - kUnique; i < name.size(); ++i)
      unique &= std::isalnum(static_cast<unsigned char>(name[i])) != 0;
    // Drops the leading dot, the last dot and the six characters: ".A.Group.Xy09aZ" has 15, so 7
    // remain, "A.Group".
    std::string target = name.substr(1, name.size() - kUnique - 2);
    if (!unique || target.empty() || !isTarget(target)) continue;
    std::string path = std::string(dir) + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
      ++removed;
  }
  ::closedir(d);
  return removed;
}

bool PWriteAll(int fd, const void* data, size_t size, off_t at) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t w = ::pwrite(fd, p, size, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    size -= size_t(w);
    at += w;
  }
  return true;
}

bool PReadAll(int fd, void* data, size_t size, off_t at) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t r = ::pread(fd, p, size, at);
    if (r < 0 && errno == EINTR) continue;
    // 0 means the end of the file: with 8 bytes asked and 4 left, the second pass ends here, the
    // first 4 already in the buffer.
    if (r <= 0) return false;
    p += r;
    size -= size_t(r);
    at += r;
  }
  return true;
}
