// Names, patterns and paths.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/testsupport/testsupport.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"

namespace {

// Checks the toolkit helpers that rename items by pattern or rule, edit text in place and build
// file paths. Most tests walk a table or a short run of calls, copying each input into a writable
// buffer because the helpers change it there, then compare both the return code and the text left
// behind. Two globals tie the tests together: PW_exec_name supplies a directory level in
// application paths, and PW_err_msg receives the reason for a failure. Both are set afresh before
// each test, so a message found later comes from that test's own calls.
class QvNamesTest : public testing::Test {
 protected:
  void SetUp() override {
    PW_err_msg[0] = '\0';
    strcpy(PW_exec_name, "prog");
  }
  void TearDown() override { PW_exec_name[0] = '\0'; }
};

TEST_F(QvNamesTest, NamePatterns) {
  struct Case {
    const char* name;
    const char* pattern;
    int maxlen;
    int rc;
    const char* result;
  };
  // The star stands for the current name. Without one, a leading underscore appends, a trailing
  // underscore prepends, and anything else replaces the whole name. The limit counts characters
  // without the terminator: TANK1_OLD has 9, so 9 accepts it and 6 refuses it. Limits of 0 and 256
  // are refused outright, and a refusal leaves the name as it was.
  const Case cases[] = {
      {"TANK1", "*_OLD", 80, 1, "TANK1_OLD"}, {"TANK1", "_OLD", 80, 1, "TANK1_OLD"},
      {"TANK1", "NEW_", 80, 1, "NEW_TANK1"},  {"TANK1", "NEW*", 80, 1, "NEWTANK1"},
      {"TANK1", "PUMP", 80, 1, "PUMP"},       {"TANK1", "*_OLD", 6, 0, "TANK1"},
      {"TANK1", "*_OLD", 0, 0, "TANK1"},      {"TANK1", "*_OLD", 256, 0, "TANK1"},
      {"TANK1", "*_OLD", 9, 1, "TANK1_OLD"},  {"TANK1", "", 80, 0, "TANK1"},
  };
  for (const Case& c : cases) {
    char name[256];
    strcpy(name, c.name);
    EXPECT_EQ(Qv_update_name(name, c.pattern, c.maxlen), c.rc) << c.pattern << " " << c.maxlen;
    EXPECT_STREQ(name, c.result) << c.pattern << " " << c.maxlen;
  }
}

TEST_F(QvNamesTest, ReplacementRules) {
  struct Case {
    const char* name;
    const char* rule;
    int maxlen;
    int rc;
    const char* result;
  };
  // Length is judged on the finished name: SEP1_FLOW would become LONGER_FLOW, 11 characters
  // against a limit of 10. The SRV rule's old part has 13 characters; cut to 12 it would equal the
  // name and replace it wrongly.
  const Case cases[] = {
      {"SEP1_FLOW", "SEP1,SEP2", 80, 1, "SEP2_FLOW"},
      {"A_SEP1", "SEP1,SEP2", 80, 1, "A_SEP2"},
      {"SEP1", "SEP1,SEP2", 80, 1, "SEP2"},
      {"X", "SEP1,SEP2", 80, 0, "X"},
      {"SEP1", "SEP1,*_B", 80, 1, "SEP1_B"},       // an equal name takes new as a pattern
      {"SEP1_FLOW", "SEP1,LONGER", 10, 0, "SEP1_FLOW"},  // would not fit
      {"TANK1", "*_OLD", 80, 1, "TANK1_OLD"},      // no ',': a name pattern
      {"TANK1", "", 80, 0, "TANK1"},
      {"TANK1", "T,", 80, 1, "ANK1"},              // an empty new text removes old
      // A part longer than the name may be is refused, not cut into another name.
      {"SRV123456789", "SRV1234567890,OTHER", 12, 0, "SRV123456789"},
      {"A", "A,*_SUFFIX_TOO_LONG", 12, 0, "A"},
  };
  for (const Case& c : cases) {
    char name[256];
    strcpy(name, c.name);
    EXPECT_EQ(Qv_replace_name(name, c.rule, c.maxlen), c.rc) << c.name << " " << c.rule;
    EXPECT_STREQ(name, c.result) << c.name << " " << c.rule;
  }
  EXPECT_EQ(Qv_replace_name(nullptr, "A,B", 80), 0);
  // Passing a literal works only because a null rule returns before anything is written to the
  // name.
  EXPECT_EQ(Qv_replace_name(const_cast<char*>("A"), nullptr, 80), 0);
}

TEST_F(QvNamesTest, SearchAndReplace) {
  char text[64] = "Hello World";
  // The last argument 1 ignores case when matching; the replacement goes in exactly as given.
  EXPECT_EQ(str_search_and_replace(text, "world", "There", 1), 1);
  EXPECT_STREQ(text, "Hello There");
  EXPECT_EQ(str_search_and_replace(text, "there", "X", 0), 0);  // case matters
  EXPECT_EQ(str_search_and_replace(text, "There", nullptr, 0), 1);  // only tests
  EXPECT_STREQ(text, "Hello There");
  // An empty replacement deletes the match, unlike the null one above, which leaves the text
  // alone.
  EXPECT_EQ(str_search_and_replace(text, "lo ", "", 0), 1);
  EXPECT_STREQ(text, "HelThere");
  EXPECT_EQ(str_search_and_replace(text, "", "x", 0), 0);
  char empty[4] = "";
  EXPECT_EQ(str_search_and_replace(empty, "a", "x", 0), 0);
}

TEST_F(QvNamesTest, WhiteSpaceRemoval) {
  struct Case {
    const char* text;
    int mode;
    int removed;
    const char* result;
  };
  // The return value counts characters removed: two leading blanks and one trailing tab make 3 in
  // mode 'b'. Text that is all white space ends up empty.
  const Case cases[] = {
      {"  ab\t", 'b', 3, "ab"}, {"  ab\t", 't', 1, "  ab"}, {"  ab\t", 'l', 2, "ab\t"},
      {" \r\n", 'b', 3, ""},    {"ab", 'b', 0, "ab"},
  };
  for (const Case& c : cases) {
    char text[32];
    strcpy(text, c.text);
    int length = -1;
    EXPECT_EQ(del_str_space(text, c.mode, &length), c.removed) << c.mode;
    EXPECT_STREQ(text, c.result);
    EXPECT_EQ(length, static_cast<int>(strlen(c.result)));
  }
  EXPECT_EQ(del_str_space(nullptr, 'b', nullptr), 0);
}

TEST_F(QvNamesTest, PathsFromTheEnvironment) {
  char buf[256] = "unchanged";
  unsetenv("QV_TEST_DIR");
  // An unset variable still returns the buffer, with its old content, so only the message tells
  // the caller about it.
  EXPECT_EQ(get_path("QV_TEST_DIR", "/root", buf), buf);
  EXPECT_STREQ(buf, "unchanged");
  EXPECT_NE(strstr(PW_err_msg, "QV_TEST_DIR"), nullptr);  // text 7001 names the variable

  setenv("QV_TEST_DIR", "data/", 1);
  EXPECT_STREQ(get_path("QV_TEST_DIR", "/root", buf), "/root/data");
  EXPECT_STREQ(get_path("QV_TEST_DIR", nullptr, buf), "data");
  setenv("QV_TEST_DIR", "/abs/dir", 1);
  EXPECT_STREQ(get_path("QV_TEST_DIR", "/root", buf), "/abs/dir");
  // "/root", a slash and 250 characters make 256, one more than a path may have, so the result is
  // null.
  setenv("QV_TEST_DIR", std::string(250, 'a').c_str(), 1);
  EXPECT_EQ(get_path("QV_TEST_DIR", "/root", buf), nullptr);
  EXPECT_NE(strstr(PW_err_msg, "255"), nullptr);
  unsetenv("QV_TEST_DIR");
}

TEST_F(QvNamesTest, ApplicationPaths) {
  char buf[256];
  EXPECT_STREQ(QvGetAppPath(buf, "/cfg", "Dial", "units.dial", 0), "/cfg/Dial/prog/units.dial");
  EXPECT_STREQ(QvGetAppPath(buf, nullptr, "Dial", "units.dial", 0), "../Dial/prog/units.dial");
  EXPECT_STREQ(QvGetAppPath(buf, "/cfg/", "/Dial", nullptr, 0), "/cfg/Dial/prog/");
  EXPECT_STREQ(QvGetAppPath(nullptr, "", "Dial/", "", 0), "../Dial/prog/");
  EXPECT_STREQ(PW_FullPath, "../Dial/prog/");
  // With no program name and an empty directory, both levels vanish without leaving doubled
  // slashes.
  PW_exec_name[0] = '\0';
  EXPECT_STREQ(QvGetAppPath(buf, "/cfg", "", "f", 0), "/cfg/f");
  // A path longer than 255 characters is refused, not cut into another file's path.
  std::string long_root(300, 'r');
  EXPECT_EQ(QvGetAppPath(buf, long_root.c_str(), "Dial", "f", 0), nullptr);
  EXPECT_STREQ(buf, "");
  EXPECT_NE(strstr(PW_err_msg, "rrrr/Dial/f"), nullptr) << PW_err_msg;
  // "/Dial/f" takes 7 characters, so a root of 248 gives exactly 255, the longest path accepted.
  const std::string just(255 - strlen("/Dial/f"), 'j');
  EXPECT_EQ(strlen(QvGetAppPath(buf, just.c_str(), "Dial", "f", 0)), 255u);

  dovrel::test::TempDir tmp;
  strcpy(PW_exec_name, "prog");
  // The last argument 1 demands that the file exists; the calls with 0 above only compose the
  // path.
  EXPECT_EQ(QvGetAppPath(buf, tmp.path().c_str(), "Dial", "x.dial", 1), nullptr);
  EXPECT_NE(strstr(PW_err_msg, "Dial/prog/x.dial"), nullptr);
  ASSERT_EQ(QvFindOrCreateDir((tmp / "Dial").c_str(), 1), 0);
  ASSERT_EQ(QvFindOrCreateDir((tmp / "Dial/prog").c_str(), 1), 0);
  ASSERT_TRUE(dovrel::test::WriteFile(tmp / "Dial/prog/x.dial", "a;"));
  EXPECT_STREQ(QvGetAppPath(buf, tmp.path().c_str(), "Dial", "x.dial", 1),
               (tmp / "Dial/prog/x.dial").c_str());
}

// A name kept in a file (a last trend, a dialog list) never leads out of its directory.
TEST_F(QvNamesTest, NamesThatStayInsideTheirDirectory) {
  for (const char* inside : {"Boiler", "Plant/Boiler", "a.b/c..d", "..x"})
    EXPECT_EQ(Qv_name_stays_inside(inside), 1) << inside;
  // A part that is empty, "." or ".." is refused, while dots within a longer part, as in "..x",
  // are fine. The list type is spelled out because nullptr among string literals prevents its
  // deduction.
  for (const char* outside : std::initializer_list<const char*>{"", "/etc/passwd", "../x", "a/../b", "a/./b", ".", "a//b", "a/", nullptr})
    EXPECT_EQ(Qv_name_stays_inside(outside), 0) << (outside ? outside : "(null)");
}

TEST_F(QvNamesTest, FindOrCreateDirectory) {
  dovrel::test::TempDir tmp;
  const std::string dir = tmp / "new";
  EXPECT_EQ(QvFindOrCreateDir(dir.c_str(), 0), -1);
  EXPECT_NE(strstr(PW_err_msg, dir.c_str()), nullptr);
  EXPECT_EQ(QvFindOrCreateDir(dir.c_str(), 1), 0);
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(QvFindOrCreateDir(dir.c_str(), 0), 0);
  // The parent "a" does not exist, so creating "a/b" fails.
  EXPECT_EQ(QvFindOrCreateDir((tmp / "a/b").c_str(), 1), -1);  // one level is made, not two
  ASSERT_TRUE(dovrel::test::WriteFile(tmp / "file", "x"));
  // A regular file under that name does not count as a directory, even when creation is allowed.
  EXPECT_EQ(QvFindOrCreateDir((tmp / "file").c_str(), 1), -1);
}

}  // namespace
