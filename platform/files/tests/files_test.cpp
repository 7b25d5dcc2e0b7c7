#include "platform/files/files.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/testsupport/testsupport.h"

namespace ts = dovrel::test;

namespace {

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

int ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

}  // namespace

TEST(WriteFileAtomic, ReplacesTheFileWholeWithTheModeAsked) {
  ts::TempDir dir;
  std::string path = dir / "data";
  mode_t old = umask(077);  // the mode asked is the mode given, whatever the umask
  struct Case {
    int mode;
    bool existing;
    std::string content;
    int expected;
  } cases[] = {
      {0644, false, "first", 0644},
      {0600, true, "second, longer than the first", 0600},
      {0664, true, "", 0664},
      {0640, true, std::string(3 << 20, 'x'), 0640},  // many writes' worth
  };
  for (const Case& c : cases) {
    if (!c.existing) unlink(path.c_str());
    ASSERT_EQ(WriteFileAtomic(path.c_str(), c.content.data(), c.content.size(), c.mode), 0);
    EXPECT_TRUE(ts::ReadFile(path) == c.content);
    EXPECT_EQ(ModeOf(path), c.expected);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"data"});
  }
  umask(old);

  // A name without a directory is a file of the current directory.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(WriteFileAtomic("here", "h", 1), 0);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(ts::ReadFile(dir / "here"), "h");
}

TEST(WriteFileAtomic, KeepsTheModeOfTheFileItReplacesWhenAsked) {
  ts::TempDir dir;
  std::string path = dir / "kept";
  ASSERT_EQ(WriteFileAtomic(path.c_str(), "a", 1, kKeepFileMode | 0604), 0);
  EXPECT_EQ(ModeOf(path), 0604);  // no file yet: the mode given
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(WriteFileAtomic(path.c_str(), "b", 1, kKeepFileMode | 0644), 0);
  EXPECT_EQ(ModeOf(path), 0640);
  EXPECT_EQ(ts::ReadFile(path), "b");
}

TEST(WriteFileAtomic, FailuresLeaveTheOldFileAndNoTemporaryFile) {
  ts::TempDir dir;
  std::string path = dir / "file";
  ASSERT_TRUE(ts::WriteFile(path, "old"));
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  const std::string taken = dir / "file.tmp";
  ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
  struct Case {
    std::string path;
    const char* temp;
    int error;
  } cases[] = {
      {dir / "missing/file", nullptr, ENOENT},
      {dir / "sub", nullptr, EISDIR},  // a directory is not replaced by a file
      {path, taken.c_str(), EISDIR},  // the fixed temporary name is taken
      {"", nullptr, ENOENT},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(WriteFileAtomic(c.path.c_str(), "new", 3, 0644, c.temp), -1) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
    EXPECT_EQ(ts::ReadFile(path), "old");
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"file", "file.tmp", "sub"}));
  }

  // A fixed temporary name, once free, is used and gone after the rename.
  ASSERT_EQ(rmdir(taken.c_str()), 0);
  EXPECT_EQ(WriteFileAtomic(path.c_str(), "new", 3, 0600, taken.c_str()), 0);
  EXPECT_EQ(ts::ReadFile(path), "new");
  EXPECT_EQ(ModeOf(path), 0600);
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"file", "sub"}));
}

TEST(AtomicFile, ContentMadePieceByPieceAppearsOnlyOnCommit) {
  ts::TempDir dir;
  std::string path = dir / "list";
  ASSERT_TRUE(ts::WriteFile(path, "old"));
  {
    AtomicFile f(path.c_str(), 0600);
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(f.Write("one;", 4), 0);
    EXPECT_EQ(f.Write("two", 3), 0);
    EXPECT_EQ(ts::ReadFile(path), "old");
    EXPECT_EQ(Names(dir.path()).size(), 2u);  // the hidden temporary file beside it
    EXPECT_EQ(f.Commit(), 0);
    EXPECT_EQ(f.Error(), 0);
  }
  EXPECT_EQ(ts::ReadFile(path), "one;two");
  EXPECT_EQ(ModeOf(path), 0600);

  {  // Not committed: the old file stays.
    AtomicFile f(path.c_str());
    EXPECT_EQ(f.Write("lost", 4), 0);
  }
  {
    AtomicFile f(path.c_str());
    EXPECT_EQ(f.Write("lost", 4), 0);
    f.Abort();
    EXPECT_EQ(f.Commit(), -1);
  }
  EXPECT_EQ(ts::ReadFile(path), "one;two");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"list"});
}

TEST(AtomicFile, AShortWriteThatCannotGoOnFailsWithItsErrorKept) {
  ts::TempDir dir;
  std::string path = dir / "big";
  ASSERT_TRUE(ts::WriteFile(path, "old"));
  // The file size limit cuts the first write short and refuses the next one.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string content(10000, 'z');
  AtomicFile f(path.c_str());
  int written = f.Write(content.data(), content.size());
  int error = errno;
  EXPECT_EQ(f.Write("more", 4), -1);  // the first error sticks
  int commit = f.Commit();
  int commitError = errno;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(written, -1);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(commit, -1);
  EXPECT_EQ(commitError, EFBIG);
  EXPECT_EQ(f.Error(), EFBIG);
  EXPECT_EQ(ts::ReadFile(path), "old");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"big"});
}

TEST(PositionedIo, WritesAndReadsWholeRangesAndReportsTheEndOfTheFile) {
  ts::TempDir dir;
  std::string path = dir.path() + "/queue";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string a = "head", b(70000, 'x');
  EXPECT_TRUE(PWriteAll(fd, a.data(), a.size(), 0));
  EXPECT_TRUE(PWriteAll(fd, b.data(), b.size(), 10));  // leaves a hole of zeros at 4..9
  std::string back(b.size(), '\0');
  EXPECT_TRUE(PReadAll(fd, back.data(), back.size(), 10));
  EXPECT_EQ(back, b);
  char hole[6] = {1, 1, 1, 1, 1, 1};
  EXPECT_TRUE(PReadAll(fd, hole, sizeof hole, 4));
  EXPECT_EQ(std::string(hole, sizeof hole), std::string(6, '\0'));
  char past[8];
  EXPECT_FALSE(PReadAll(fd, past, sizeof past, off_t(10 + b.size() - 4)));  // runs off the end
  ::close(fd);
  EXPECT_FALSE(PWriteAll(fd, a.data(), a.size(), 0));
  EXPECT_EQ(errno, EBADF);
}

TEST(AtomicFile, KeepsAModificationTimeGivenToIt) {
  ts::TempDir dir;
  std::string path = dir / "copy";
  const struct timespec then = {1700000000, 123456789};
  AtomicFile f(path.c_str());
  f.SetModificationTime(then);
  EXPECT_EQ(f.Write("old content", 11), 0);
  ASSERT_EQ(f.Commit(), 0);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, then.tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, then.tv_nsec);
}

// What replacements cut short by a crash leave behind is removed, for the targets asked only.
TEST(RemoveAtomicTemps, RemovesOnlyTheTemporaryFilesOfTheTargetsAsked) {
  ts::TempDir dir;
  const std::set<std::string> kept = {
      "A.Group",           // the targets themselves
      ".A.Group.x",        // not a unique temporary name
      ".A.Group.abc12",    // one character short
      ".A.Group.abc1234",  // one too many
      ".A.Group.ab-123",   // not made by mkstemp
      "A.Group.abc123",    // not hidden
      ".notes.abc123",     // a temporary name of another target
      ".A.Group.new",      // a fixed temporary name
      ".B.Group.abc123",   // a directory, not a file
  };
  for (const std::string& n : kept)
    if (n != ".B.Group.abc123") ASSERT_TRUE(ts::WriteFile(dir / n, "x"));
  ASSERT_EQ(::mkdir((dir / ".B.Group.abc123").c_str(), 0700), 0);
  for (const char* n : {".A.Group.Xy09aZ", ".S.rtd.000000"}) ASSERT_TRUE(ts::WriteFile(dir / n, "x"));
  // A symbolic link under a temporary name is no leftover of a replacement: it stays.
  ASSERT_EQ(::symlink((dir / "A.Group").c_str(), (dir / ".C.Group.abc123").c_str()), 0);
  auto targets = [](const std::string& name) {
    return name.ends_with(".Group") || name.ends_with(".rtd");
  };
  EXPECT_EQ(RemoveAtomicTemps(dir.path().c_str(), targets), 2);
  std::set<std::string> left = kept;
  left.insert(".C.Group.abc123");
  EXPECT_EQ(Names(dir.path()), left);
  EXPECT_EQ(RemoveAtomicTemps((dir / "missing").c_str(), targets), 0);
}

TEST(WriteFileAtomic, TestsCanMakeWritesUnderAPathFailAtEachStage) {
  ts::TempDir dir;
  std::string path = dir / "data";
  std::string other = dir / "other";
  ASSERT_EQ(WriteFileAtomic(path.c_str(), "old", 3), 0);
  struct Case {
    const char* at;
    int error;
  } cases[] = {{"open", ENOSPC}, {"write", ENOSPC}, {"commit", EIO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    {
      ts::FailingWrites failing(path, c.at);
      errno = 0;
      EXPECT_EQ(WriteFileAtomic(path.c_str(), "new content", 11), -1);
      EXPECT_EQ(errno, c.error);
      AtomicFile f(path.c_str());
      f.Write("a", 1);
      f.Write("b", 1);
      EXPECT_EQ(f.Commit(), -1);
      EXPECT_EQ(f.Error(), c.error);
      // Only the path named fails.
      EXPECT_EQ(WriteFileAtomic(other.c_str(), "x", 1), 0);
    }
    EXPECT_EQ(ts::ReadFile(path), "old");
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"data", "other"}));
  }
  // A relative name is taken from the working directory; the setting gone, writes go through.
  {
    ts::FailingWrites failing(dir.path());
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_EQ(WriteFileAtomic("data", "new", 3), -1);
    ASSERT_EQ(chdir(cwd), 0);
  }
  EXPECT_EQ(WriteFileAtomic(path.c_str(), "new", 3), 0);
  EXPECT_EQ(ts::ReadFile(path), "new");
}
