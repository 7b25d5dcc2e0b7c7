// Files replaced whole: the new content goes to a temporary file in the same directory, which
// is synced and renamed over the target, so a reader, a crash or a full disk never sees half a
// file. Every "write a file safely" of the suite goes through here.
#pragma once

#include <sys/types.h>

#include <ctime>

#include <cstddef>
#include <string>

// Added to a mode: keep the mode of the file being replaced (the given mode when there is none).
inline constexpr int kKeepFileMode = 0x10000;

// Replaces path with size bytes of data, the file getting mode (exactly, not masked by the
// umask). tempPath names the temporary file when others rely on its name; by default it is a
// unique hidden name beside the target. Returns 0, or -1 with errno set; on failure the old
// file stays as it was and no temporary file is left.
int WriteFileAtomic(const char* path, const void* data, size_t size, int mode = 0644,
                    const char* tempPath = nullptr);

// The same for content made piece by piece. Nothing is visible under path before Commit();
// an object destroyed uncommitted removes its temporary file.
//   AtomicFile f(path, 0600);
//   f.Write(head, n); f.Write(body, m);
//   if (f.Commit() != 0) ... errno / f.Error() says why
class AtomicFile {
 public:
  explicit AtomicFile(const char* path, int mode = 0644, const char* tempPath = nullptr);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // False when the temporary file could not be made (Error() says why).
  bool IsOpen() const { return fd_ >= 0; }
  // Writes all of data, going on after short writes and interrupts. Returns 0, or -1 with
  // errno set; after a failure every further call fails with the first error.
  int Write(const void* data, size_t size);
  // The file gets this modification time at Commit() (as a copy keeps its original's), not the
  // time of its writing.
  void SetModificationTime(const struct timespec& when);
  // Syncs the file, sets its mode, renames it over path and syncs the directory. Returns 0, or
  // -1 with errno set and the temporary file removed.
  int Commit();
  // Drops the new content; the old file stays.
  void Abort();
  // The errno of the first failure; 0 while none.
  int Error() const { return error_; }

 private:
  int Fail(int error);

  std::string path_;
  std::string temp_;
  int mode_;
  int fd_ = -1;
  int error_ = 0;
  bool setTime_ = false;
  struct timespec time_ = {};
};

// Removes from dir the temporary files that replacements interrupted by a crash left there: the
// hidden unique names AtomicFile gives (no tempPath), of the targets isTarget accepts (it is
// given the target's file name). Nothing else is touched. Returns the number removed.
int RemoveAtomicTemps(const char* dir, bool (*isTarget)(const std::string& name));

// Tests make writes fail as a full or broken disk would: with DOVREL_TEST_FAIL_WRITES set to a
// path prefix (absolute), every replacement of a file under it fails at the stage named by
// DOVREL_TEST_FAIL_WRITES_AT: "open" (the temporary file cannot be made, ENOSPC), "write" (the
// default: the content runs out of space halfway, ENOSPC) or "commit" (the sync reports a disk
// error, EIO). Nothing is replaced and no temporary file stays. Unset, it costs a getenv.
// The errno the given stage of a write to path fails with under that setting, or 0.
enum class WriteStage { kOpen, kWrite, kCommit };
int TestWriteFault(const char* path, WriteStage stage);

// Writes all size bytes at offset at (pwrite), going on after short writes and interrupts.
// True when all went out; false with errno set otherwise.
bool PWriteAll(int fd, const void* data, size_t size, off_t at);
// Reads exactly size bytes at offset at (pread), going on after short reads and interrupts.
// False at end of file or on an error.
bool PReadAll(int fd, void* data, size_t size, off_t at);
