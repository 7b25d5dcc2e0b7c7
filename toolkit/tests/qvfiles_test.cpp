// Directory listings, disk space and path splitting.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/testsupport/testsupport.h"
#include "toolkit/qvfiles.h"
#include "toolkit/qvmsg.h"

namespace {

using dovrel::test::TempDir;
using dovrel::test::WriteFile;

// a.dial, b.dial, .hidden, notes.txt and the sub-directory sub.
class QvFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    PW_err_msg[0] = '\0';
    for (const char* f : {"b.dial", "a.dial", ".hidden", "notes.txt"})
      ASSERT_TRUE(WriteFile(tmp_ / f, "x"));
    ASSERT_EQ(mkdir((tmp_ / "sub").c_str(), 0775), 0);
  }
  TempDir tmp_;
};

TEST_F(QvFilesTest, FileAndDirectoryLists) {
  struct Case {
    int kind;
    const char* pattern;
    int strip_ext;
    int sep;
    const char* list;
    int count;
  };
  const Case cases[] = {
      {'f', "*.dial", 0, 0, "a.dial;b.dial;", 2},
      {'f', "*.dial", 1, 0, "a;b;", 2},
      {'d', nullptr, 0, 0, "sub;", 1},
      {'f', "", 0, ',', "a.dial,b.dial,notes.txt,", 3},
      {'x', nullptr, 0, 0, "", 0},
  };
  for (const Case& c : cases) {
    char buf[256];
    int count = -1;
    char* list = make_file_list(tmp_.path().c_str(), buf, sizeof buf, &count, c.sep, c.kind,
                                c.pattern, c.strip_ext, 1);
    ASSERT_EQ(list, buf);
    EXPECT_STREQ(list, c.list) << c.kind << " " << (c.pattern ? c.pattern : "");
    EXPECT_EQ(count, c.count);
  }

  // Unsorted: the directory's order, the same entries.
  int count = 0;
  char* list = make_file_list(tmp_.path().c_str(), nullptr, 64, &count, 0, 'f', "*.dial", 0, 0);
  ASSERT_NE(list, nullptr);
  std::string s = list;
  EXPECT_TRUE(s == "a.dial;b.dial;" || s == "b.dial;a.dial;") << s;
  free(list);

  // An entry that does not fit the caller's buffer is passed over (a shorter one after it may
  // still come in), and the list is told cut: never taken as the whole directory.
  char small[12];
  PW_err_msg[0] = '\0';
  list = make_file_list(tmp_.path().c_str(), small, sizeof small, &count, 0, 'f', nullptr, 0, 1);
  EXPECT_EQ(count, 1);
  EXPECT_LT(strlen(small), sizeof small);
  EXPECT_NE(strstr(PW_err_msg, tmp_.path().c_str()), nullptr) << PW_err_msg;

  char buf[64];
  EXPECT_EQ(make_file_list((tmp_ / "none").c_str(), buf, sizeof buf, &count, 0, 'f', nullptr, 0,
                           0),
            nullptr);
  EXPECT_NE(strstr(PW_err_msg, "none"), nullptr);
}

// A list of its own holds every name, however many: none is left out of a long directory.
TEST_F(QvFilesTest, AListOfItsOwnHoldsEveryName) {
  TempDir dir;
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    char name[64];
    snprintf(name, sizeof name, "symbol_with_a_long_name_%03d.bmp", i);
    ASSERT_TRUE(WriteFile(dir / name, "x"));
    expected += std::string(name) + ";";
  }
  int count = 0;
  PW_err_msg[0] = '\0';
  char* list = make_file_list(dir.path().c_str(), nullptr, 5000, &count, 0, 'f', nullptr, 0, 1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(count, 300);
  EXPECT_EQ(std::string(list), expected);
  EXPECT_STREQ(PW_err_msg, "");
  free(list);
}

TEST_F(QvFilesTest, NamesAreShownInUtf8) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "\x8F\xE3\xAC\xAF.dial", "x"));      // CP866 "Пумп"
  ASSERT_TRUE(WriteFile(dir / "\xD0\x9D\xD0\xB0.dial", "x"));      // UTF-8 "На"
  char buf[128];
  int count = 0;
  make_file_list(dir.path().c_str(), buf, sizeof buf, &count, 0, 'f', nullptr, 1, 1);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(buf, "\xD0\x9D\xD0\xB0;\xD0\x9F\xD1\x83\xD0\xBC\xD0\xBF;");
}

// Long Cyrillic names (a symbol group of 48 letters and its "№" is 97 bytes of UTF-8, a whole
// file name of 255 letters 510) are listed whole.
TEST_F(QvFilesTest, LongCyrillicNamesAreListed) {
  TempDir dir;
  const std::string group = "\xFC" + std::string(47, '\x80');  // CP866 "№ААА..."
  const std::string file(255, '\xAF');                         // CP866 "ппп..."
  ASSERT_EQ(mkdir((dir / group).c_str(), 0775), 0);
  ASSERT_TRUE(WriteFile(dir / file, "x"));
  char buf[1024];
  int count = 0;
  ASSERT_NE(make_file_list(dir.path().c_str(), buf, sizeof buf, &count, 0, 'd', nullptr, 0, 1), nullptr);
  std::string utf8 = "\xE2\x84\x96";
  for (int i = 0; i < 47; ++i) utf8 += "\xD0\x90";
  EXPECT_EQ(count, 1);
  EXPECT_EQ(std::string(buf), utf8 + ";");
  ASSERT_NE(make_file_list(dir.path().c_str(), buf, sizeof buf, &count, 0, 'f', nullptr, 0, 1), nullptr);
  std::string name;
  for (int i = 0; i < 255; ++i) name += "\xD0\xBF";
  EXPECT_EQ(count, 1);
  EXPECT_EQ(std::string(buf), name + ";");
}

// A name holding the list's separator is left out: read back, its parts would be taken for
// the names of two other files.
TEST_F(QvFilesTest, NameHoldingTheSeparatorIsLeftOut) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "a;b.dial", "x"));
  ASSERT_TRUE(WriteFile(dir / "c.dial", "x"));
  char buf[128];
  int count = 0;
  make_file_list(dir.path().c_str(), buf, sizeof buf, &count, 0, 'f', nullptr, 0, 1);
  EXPECT_STREQ(buf, "c.dial;");
  EXPECT_EQ(count, 1);
  make_file_list(dir.path().c_str(), buf, sizeof buf, &count, ',', 'f', nullptr, 0, 1);
  EXPECT_STREQ(buf, "a;b.dial,c.dial,");
  EXPECT_EQ(count, 2);
}

TEST_F(QvFilesTest, FirstFileOfADirectory) {
  TempDir dir;
  char name[49];
  EXPECT_EQ(find_first_file_in_dir(dir.path().c_str(), name), nullptr);
  ASSERT_TRUE(WriteFile(dir / ".skip", "x"));
  ASSERT_EQ(mkdir((dir / "d").c_str(), 0775), 0);
  EXPECT_EQ(find_first_file_in_dir(dir.path().c_str(), name), nullptr);
  // A name longer than 48 characters is not given cut (it would name another file).
  std::string long_name(60, 'n');
  ASSERT_TRUE(WriteFile(dir / long_name, "x"));
  EXPECT_EQ(find_first_file_in_dir(dir.path().c_str(), name), nullptr);
  const std::string fits(48, 'f');
  ASSERT_TRUE(WriteFile(dir / fits, "x"));
  EXPECT_EQ(find_first_file_in_dir(dir.path().c_str(), name), name);
  EXPECT_EQ(std::string(name), fits);
  EXPECT_EQ(find_first_file_in_dir((dir / "missing").c_str(), name), nullptr);
  EXPECT_NE(strstr(PW_err_msg, "missing"), nullptr);
}

TEST_F(QvFilesTest, DiskSpace) {
  long total = 0;
  long free_kb = get_disk_space(tmp_.path().c_str(), &total);
  EXPECT_GE(free_kb, 0);
  EXPECT_GT(total, 0);
  EXPECT_LE(free_kb, total);
  const std::string missing = tmp_ / "missing";
  EXPECT_EQ(get_disk_space(missing.c_str(), &total), -1);
  EXPECT_EQ(std::string(PW_err_msg), missing + ": " + strerror(ENOENT));
}

TEST(QvSplitFilename, EdgeCases) {
  struct Case {
    const char* path;
    int ext_len;
    const char* node;
    const char* dir;
    const char* name;
    const char* ext;
  };
  const Case cases[] = {
      {"/usr/data/trend.def.bak", 0, "", "/usr/data", "trend", "def.bak"},
      {"//5/home/x/f.txt", 0, "//5", "home/x", "f", "txt"},
      {"file.txt", 0, "", "file.txt", "", ""},
      {"/top", 0, "", "", "top", ""},
      {"dir/", 0, "", "dir", "", ""},
      {"/a/name.extension", 3, "", "/a", "name", "ext"},
      {"//node", 0, "//node", "", "", ""},
      {"", 0, "", "", "", ""},
  };
  for (const Case& c : cases) {
    char node[257], dir[256], name[49], ext[49];
    split_filename(c.path, node, dir, name, ext, c.ext_len);
    EXPECT_STREQ(node, c.node) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
  char name[49];
  split_filename("/x/only.name", nullptr, nullptr, name, nullptr, 0);
  EXPECT_STREQ(name, "only");
  std::string long_base = "/d/" + std::string(70, 'q') + ".e";
  split_filename(long_base.c_str(), nullptr, nullptr, name, nullptr, 0);
  EXPECT_EQ(strlen(name), 48u);
}

}  // namespace
