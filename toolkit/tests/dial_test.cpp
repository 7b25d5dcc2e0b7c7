// Dialog lists and ".dial" files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/testsupport/testsupport.h"
#include "toolkit/dial.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"

namespace {

using dovrel::test::ReadFile;
using dovrel::test::TempDir;
using dovrel::test::WriteFile;

// A configuration root with the program's Dial directory: <root>/Dial/prog/.
class QvDialTest : public testing::Test {
 protected:
  // Each test starts from known toolkit globals and an empty Run directory, so a search that
  // misses under the root cannot succeed through a leftover value. mkdir makes one level at a
  // time, so "Dial" has to come before "Dial/prog".
  void SetUp() override {
    PW_err_msg[0] = '\0';
    strcpy(PW_exec_name, "prog");
    strcpy(PW_Root_Dir, tmp_.path().c_str());
    PW_Run_Dir[0] = '\0';
    mkdir((tmp_ / "Dial").c_str(), 0775);
    mkdir((tmp_ / "Dial/prog").c_str(), 0775);
  }
  // Runs while tmp_ still exists. The globals outlive the fixture object and would otherwise go on
  // naming a directory that belonged to this test.
  void TearDown() override {
    PW_exec_name[0] = '\0';
    PW_Root_Dir[0] = '\0';
  }
  // Writes a file of the program's Dial directory; returns its path.
  std::string dial(const std::string& name, const std::string& content) {
    std::string path = tmp_ / ("Dial/prog/" + name);
    // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value and do not compile
    // in a function that returns a string.
    EXPECT_TRUE(WriteFile(path, content));
    return path;
  }
  // Expands the includes of an inline list.
  std::string expand(const char* text, const char* dir = nullptr) {
    // The expansion takes a heap string and may hand back a different one. Only the returned
    // pointer is read and freed; the one passed in must not be touched after the call.
    char* t = strdup(text);
    t = expand_embedded_dialog_files(dir, t);
    std::string out = t;
    free(t);
    return out;
  }
  TempDir tmp_;
};

TEST_F(QvDialTest, Delimiters) {
  // Covers the whole byte range as non-negative ints, so codes from 128 up are not tried as
  // negative values. Zero counts as a delimiter, which lets a scan stop at the end of a text
  // without a separate check.
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(QvDialIsDelim(c), c == 0 || strchr("!#();<>@^|", c) != nullptr) << c;
}

TEST_F(QvDialTest, ReadingDropsLineBreaksAndTheFinalSeparator) {
  struct Case {
    const char* content;
    const char* text;
  };
  // Line breaks go first, then one closing separator: "A;\nB;\n" becomes "A;B;" and then "A;B".
  // Tags, attributes and fonts pass through unchanged.
  const Case cases[] = {
      {"A;\nB;\n", "A;B"},
      {"A;\r\nB;\r\n", "A;B"},
      {"A;B", "A;B"},
      {"", ""},
      {"Open|1^~#helv10;\n-;\n", "Open|1^~#helv10;-"},
  };
  for (const Case& c : cases) {
    std::string path = dial("read.dial", c.content);
    // With a null buffer and size 0 the loader allocates the text and the caller frees it. With a
    // buffer, as further down, the result must not be freed.
    char* text = load_dial_file_into_memory(nullptr, 0, "read.dial");  // found by the Dial search
    ASSERT_NE(text, nullptr) << c.content;
    EXPECT_STREQ(text, c.text);
    free(text);
    text = load_dial_file_into_memory(nullptr, 0, path.c_str());  // a path as it is
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text);
    free(text);
  }
  dial("read.dial", "ABCDEF;");
  char small[4];
  // Here the size includes the terminator: 4 bytes hold "ABC" and the zero, and the rest of
  // "ABCDEF;" is dropped without an error.
  EXPECT_STREQ(load_dial_file_into_memory(small, sizeof small, "read.dial"), "ABC");
  EXPECT_EQ(load_dial_file_into_memory(nullptr, 0, "missing.dial"), nullptr);
  EXPECT_NE(strstr(PW_err_msg, "missing.dial"), nullptr);
}

// A dialog file named past 255 characters does not resolve: cut, the name would be that of
// another file (here one that exists).
TEST_F(QvDialTest, ANameTooLongForAPathDoesNotResolve) {
  const std::string dir = tmp_ / "Dial/prog/" + std::string(200, 'd');
  ASSERT_EQ(mkdir(dir.c_str(), 0775), 0);
  const std::string name = dir + "/" + std::string(300, 'n');
  // The cut has to fall among the n's for the trap to work. "/Dial/prog/", 200 d's and "/" take
  // 212 characters, so a temporary path of up to 42 leaves at least one n within the 255.
  const std::string cut = name.substr(0, 255);
  ASSERT_TRUE(WriteFile(cut, "another;"));
  EXPECT_EQ(load_dial_file_into_memory(nullptr, 0, name.c_str()), nullptr);
  const std::string relative = std::string(200, 'd') + "/" + std::string(300, 'n');
  EXPECT_EQ(load_dial_file_into_memory(nullptr, 0, relative.c_str()), nullptr);
  // Shows that the shortened name really opens a file, so the null results above come from the
  // length and not from a missing file.
  char* text = load_dial_file_into_memory(nullptr, 0, cut.c_str());
  EXPECT_STREQ(text, "another");
  free(text);
}

TEST_F(QvDialTest, DialSearchOrderIsRootThenRunThenParent) {
  TempDir run;
  mkdir((run / "Dial").c_str(), 0775);
  mkdir((run / "Dial/prog").c_str(), 0775);
  ASSERT_TRUE(WriteFile(run / "Dial/prog/both.dial", "run"));
  ASSERT_TRUE(WriteFile(run / "Dial/prog/runonly.dial", "runonly"));
  dial("both.dial", "root");
  // both.dial now exists under both directories and must come from the root, while runonly.dial is
  // reached only when the root has no such file.
  strcpy(PW_Run_Dir, run.path().c_str());
  char* text = load_dial_file_into_memory(nullptr, 0, "both.dial");
  EXPECT_STREQ(text, "root");
  free(text);
  text = load_dial_file_into_memory(nullptr, 0, "runonly.dial");
  EXPECT_STREQ(text, "runonly");
  free(text);
  // TearDown leaves this global alone, and the directory it names belongs to a local object that
  // ends with this test.
  PW_Run_Dir[0] = '\0';
}

TEST_F(QvDialTest, IncludeExpansion) {
  // The loader has already removed the line break and last separator, so "more" is inserted as
  // "a;b". For "Top@nested" the text "n1;Deep@more" is expanded in its turn, giving
  // "Top@(n1;Deep@(a;b))".
  dial("more", "a;b;\n");
  dial("nested", "n1;Deep@more;\n");
  struct Case {
    const char* text;
    const char* expanded;
  };
  const Case cases[] = {
      {"Sub@more;X", "Sub@(a;b);X"},
      {"Sub@more", "Sub@(a;b)"},
      {"Sub@more;;X", "Sub@(a;b);X"},         // one ';' after the include is taken up
      {"Sub@more^~;X", "Sub^~;X"},            // disabled: not read
      {"M@(x;y);Z", "M@(x;y);Z"},             // inline sub-menu left alone
      {"M@(S@more);Z", "M@(S@(a;b));Z"},      // include ended by ')'
      {"M@(S@more)^~", "M@(S@(a;b))^~"},      // ... with the sub-menu disabled
      {"Sub@more|5;X", "Sub@(a;b)|5;X"},      // the tag stays with the sub-menu item
      {"Sub@more^x;X", "Sub@(a;b)^x;X"},      // so do attributes other than a disabled include
      {"Sub@more#helv10;X", "Sub@(a;b)#helv10;X"},  // and a font
      {"<Menu>Sub@more", "<Menu>Sub@(a;b)"},
      {"Top@nested;Y", "Top@(n1;Deep@(a;b));Y"},  // includes in included files
      {"Sub@absent;X", "Sub@absent;X"},       // cannot be read: unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.text), c.expanded) << c.text;
  // The unreadable include is the last case in the table, so no later expansion can have replaced
  // its message.
  EXPECT_NE(strstr(PW_err_msg, "absent"), nullptr);
}

TEST_F(QvDialTest, IncludesRelativeToTheIncludingFile) {
  TempDir other;
  ASSERT_TRUE(WriteFile(other / "main.dial", "Head;Sub@part;\n"));
  ASSERT_TRUE(WriteFile(other / "part", "p1;p2;\n"));
  // A decoy: the Dial search would find this "part", but main.dial was opened by its path, so the
  // file beside it must win.
  dial("part", "wrong");
  short count = 0;
  char* text = make_dial_list_from_file(nullptr, 0, (other / "main.dial").c_str(), &count);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Head;Sub@(p1;p2)");
  // The count is taken after expansion and includes separators inside the sub-menu: "Head",
  // "Sub@(p1" and "p2)" make 3.
  EXPECT_EQ(count, 3);
  free(text);

  // A list longer than the buffer ends at its last whole item, never inside one.
  char dst[20];
  // Eight characters would reach "Head;Sub", which ends inside the second item, so the list is
  // taken back to "Head" and the count follows the shortened text.
  EXPECT_EQ(make_dial_list_from_file(dst, 8, (other / "main.dial").c_str(), &count), dst);
  EXPECT_STREQ(dst, "Head");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(make_dial_list_from_file(dst, 8, "missing", &count), nullptr);
  ASSERT_TRUE(WriteFile(other / "names.dial", "BOILER;BOILERHOUSE;\n"));
  EXPECT_EQ(make_dial_list_from_file(dst, 17, (other / "names.dial").c_str(), &count), dst);
  EXPECT_STREQ(dst, "BOILER");
  EXPECT_EQ(count, 1);
  // This size counts characters without the terminator, unlike the loader's. "BOILER;BOILERHOUSE"
  // is 6 + 1 + 11 = 18 characters and fits a size of 18, so the buffer needs at least 19 bytes. At
  // 17 the second item would lose its last letter and is dropped whole.
  EXPECT_EQ(make_dial_list_from_file(dst, 18, (other / "names.dial").c_str(), &count), dst);
  EXPECT_STREQ(dst, "BOILER;BOILERHOUSE");
  EXPECT_EQ(count, 2);

  // An emptied menu file is an empty list in the caller's buffer, which the caller reads (it was
  // left as it was: a menu made of whatever the buffer held).
  ASSERT_TRUE(WriteFile(other / "empty.dial", "\n;\n"));
  // Filling the buffer makes an untouched one visible, and the terminator keeps the string
  // comparison inside it even if the call writes nothing.
  memset(dst, 'x', sizeof dst - 1);
  dst[sizeof dst - 1] = '\0';
  EXPECT_EQ(make_dial_list_from_file(dst, 18, (other / "empty.dial").c_str(), &count), dst);
  EXPECT_STREQ(dst, "");
  EXPECT_EQ(count, 0);
}

// A name whose path would be cut to the toolkit's 255 characters names no file, not the one
// its first 255 characters name.
TEST_F(QvDialTest, PathsTooLongForTheToolkitAreNotCut) {
  const std::string dir = tmp_ / "Dial/prog";
  // Sized so that directory, slash and name come to exactly 255 characters, the longest path
  // accepted. The extra "x" below makes 256, and cutting that would name this very file.
  const std::string name(255 - dir.size() - 1, 'n');
  dial(name, "short");
  const std::string longer = name + "x";
  char* text = load_dial_file_into_memory(nullptr, 0, longer.c_str());
  EXPECT_EQ(text, nullptr);
  // Freeing null does nothing, so this only matters when the expectation above has failed and a
  // text did come back.
  free(text);
  text = load_dial_file_into_memory(nullptr, 0, (dir + "/" + longer).c_str());
  EXPECT_EQ(text, nullptr);
  free(text);
  text = load_dial_file_into_memory(nullptr, 0, name.c_str());
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "short");
  free(text);
}

TEST_F(QvDialTest, IncludesStopAtSelfInclusionDepthAndLength) {
  dial("self", "x;Again@self;\n");
  short count = 0;
  char* text = make_dial_list_from_file(nullptr, 0, "self", &count);
  ASSERT_NE(text, nullptr);
  // The file being read already counts as open, so its own include is refused at the first level
  // and stays as written, with a message.
  EXPECT_STREQ(text, "x;Again@self");
  EXPECT_NE(strstr(PW_err_msg, "self"), nullptr);
  free(text);

  // a includes b includes a: expanded once around, then stopped.
  dial("ping", "P@pong");
  dial("pong", "Q@ping");
  // "ping" brings in "P@pong" and "pong" brings in "Q@ping"; by then "ping" is still open further
  // out, so that last include stays as text.
  EXPECT_EQ(expand("S@ping"), "S@(P@(Q@ping))");

  // A chain deeper than 16 levels stays unexpanded below the limit.
  for (int k = 0; k < 20; ++k) {
    std::string content = "L";
    content += std::to_string(k);
    content += "@d";
    content += std::to_string(k + 1);
    std::string name = "d";
    name += std::to_string(k);
    dial(name, content);
  }
  // Gives the chain a readable end, so only the depth limit can stop the expansion. The files hold
  // no brackets, so each "(" marks one expanded include: d0 to d15 make 16, and "@d16" remains.
  dial("d20", "end");
  std::string deep = expand("T@d0");
  EXPECT_EQ(std::count(deep.begin(), deep.end(), '('), 16);
  EXPECT_NE(deep.find("@d16"), std::string::npos);

  // Expansion never passes 65534 characters.
  std::string big(40000, 'b');
  dial("big", big);
  std::string two = expand("A@big;B@big");
  EXPECT_LE(two.size(), 65534u);
  // Each expanded item takes 40004 characters, so both with a separator would make 80009. The
  // second include is left whole and unexpanded instead of being cut at the limit.
  EXPECT_EQ(two, "A@(" + big + ");B@big");
}

TEST_F(QvDialTest, CountingAndLookingUpByIndex) {
  struct Count {
    const char* list;
    int sep;
    int count;
  };
  // A separator of 0 stands for ';'. A closing separator adds no item, and a null list counts as
  // empty.
  const Count counts[] = {
      {"A;B;C", 0, 3}, {"A;B;", 0, 2}, {"", 0, 0}, {nullptr, 0, 0},
      {"A,B", ',', 2}, {"S@(a;b);C", 0, 3},  // separators inside sub-menus count too
  };
  for (const Count& c : counts) EXPECT_EQ(dial_item_cnt(c.list, c.sep), c.count);
  dial("three", "x;\ny;\nz;\n");
  EXPECT_EQ(dial_item_cnt("@three", 0), 3);
  // An unreadable file gives -1, so callers can tell it from a list with no items, which gives 0.
  EXPECT_EQ(dial_item_cnt("@nothere", 0), -1);

  struct Index {
    const char* list;
    int index;
    int want_tag;
    const char* item;
  };
  // Indexes start at 0 here, whereas the look-ups return positions from 1. Asking for the tag of
  // an untagged item gives its text, an index past the end gives an empty string, and blanks
  // around a text are trimmed.
  const Index cases[] = {
      {"A|1;B|2", 1, 1, "2"},   {"A|1;B|2", 1, 0, "B"},  {"A|1;B|2", 5, 1, ""},
      {"A;B", 0, 1, "A"},       {" A |1", 0, 0, "A"},    {"@three", 2, 0, "z"},
  };
  for (const Index& c : cases)
    EXPECT_STREQ(get_dial_item_by_index(c.list, c.index, c.want_tag), c.item) << c.list;
}

TEST_F(QvDialTest, MembershipByTextOrTag) {
  const char* list = "Open|1;Close^~|2";
  EXPECT_EQ(is_item_in_list(list, "Close", 0, 0, 0), 2);
  EXPECT_EQ(is_item_in_list(list, "1", 0, 0, 0), 1);
  EXPECT_EQ(is_item_in_list(list, "2", 0, 0, 0), 2);
  EXPECT_EQ(is_item_in_list(list, "close", 0, 0, 0), 0);  // exact
  EXPECT_EQ(is_item_in_list(list, "", 0, 0, 0), 0);
  EXPECT_EQ(is_item_in_list(nullptr, "Open", 0, 0, 0), 0);
  EXPECT_EQ(is_item_in_list("a,b|7", "7", ',', 0, 0), 2);
  const char* array[] = {"x", nullptr, "y"};
  // In array form a null entry is passed over but still holds its place, so "y" is at position 3,
  // not 2.
  EXPECT_EQ(is_item_in_list(array, "y", 0, 1, 3), 3);
  EXPECT_EQ(is_item_in_list(array, "z", 0, 1, 3), 0);
}

TEST_F(QvDialTest, LookUpsByTagAndByText) {
  const char* list = "Open|1;Close|2;Plain;Word|key";
  char text[16];
  int tag = 2;
  EXPECT_EQ(get_dial_item_text2(list, text, &tag, 'n', 15), 2);
  EXPECT_STREQ(text, "Close");
  // Type 's' compares tags as strings and ignores case in an inline list. The last argument limits
  // the characters copied, so "Word" arrives as "Wo" while the position is still 4.
  EXPECT_EQ(get_dial_item_text2(list, text, "KEY", 's', 2), 4);
  EXPECT_STREQ(text, "Wo");
  tag = 9;
  EXPECT_EQ(get_dial_item_text2(list, text, &tag, 'N', 15), 0);
  EXPECT_NE(strstr(PW_err_msg, "9"), nullptr);
  EXPECT_NE(strstr(PW_err_msg, "Dialog"), nullptr);
  // A missing tag and an invalid argument both return 0; only the message separates them.
  EXPECT_EQ(get_dial_item_text2("", text, &tag, 'n', 15), 0);
  EXPECT_STREQ(PW_err_msg, "Prog. Error in get_dial_item_text2(): Invalid 'dial' or 'tag' arg");

  int number = 0;
  EXPECT_EQ(get_dial_item_tag2("Open|1;Close|2", 0, "close", &number, 'n', 0), 2);
  EXPECT_EQ(number, 2);
  // A numeric tag that is no number, or too large for an int, is never taken as a code.
  for (const char* damaged : {"Close|abc", "Close|1O", "Close|99999999999"}) {
    // A marker value: a failed look-up must leave the caller's number as it was. It is set again
    // in each round so that one damaged tag cannot hide another.
    number = 5;
    EXPECT_EQ(get_dial_item_tag2(damaged, 0, "Close", &number, 'n', 0), 0) << damaged;
    EXPECT_EQ(number, 5) << damaged;
    const std::string file = dial("codes.dial", std::string(damaged) + ";\n");
    EXPECT_EQ(get_dial_item_tag(file.c_str(), "Close", &number, 'n', 0), 0) << damaged;
    EXPECT_EQ(number, 5) << damaged;
  }
  char word[8];
  EXPECT_EQ(get_dial_item_tag2(list, 0, "word", word, 's', 7), 4);
  EXPECT_STREQ(word, "key");
  EXPECT_EQ(get_dial_item_tag2(list, 0, "Plain", word, 's', 7), 0);  // no tag: never found
  EXPECT_EQ(get_dial_item_tag2(list, 0, "Open", nullptr, 's', 7), 0);  // no output buffer
  EXPECT_EQ(get_dial_item_tag2("A|x,B|y", ',', "b", word, 's', 7), 2);
  EXPECT_STREQ(word, "y");

  // Cyrillic CP866 texts compare without regard to case.
  EXPECT_EQ(get_dial_item_tag2("\x8F\x93\x8C\x8F|3", 0, "\xAF\xE3\xAC\xAF", &number, 'n', 0), 1);
  EXPECT_EQ(number, 3);

  dial("codes", "Open|1;\n;\nClose | 2;\nPlain;\nWord|key;\n");
  tag = 2;
  EXPECT_EQ(get_dial_item_text("codes", text, &tag, 'n', 15), 3);  // the empty item counts
  EXPECT_STREQ(text, "Close");
  EXPECT_EQ(get_dial_item_text("codes", text, "KEY", 's', 15), 0);  // exact in files
  EXPECT_EQ(get_dial_item_text("codes", text, "key", 's', 15), 5);
  EXPECT_STREQ(text, "Word");
  EXPECT_EQ(get_dial_item_tag("codes", "Close", &number, 'n', 0), 3);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(get_dial_item_tag("codes", "close", &number, 'n', 0), 0);
  EXPECT_EQ(get_dial_item_tag("nofile", "Close", &number, 'n', 0), -1);
  EXPECT_NE(strstr(PW_err_msg, "nofile"), nullptr);

  // The "@file" form of a list.
  EXPECT_EQ(get_dial_item_tag2("@codes", 0, "word", word, 's', 7), 5);
  EXPECT_EQ(get_dial_item_tag2("@nofile", 0, "word", word, 's', 7), -1);
}

TEST_F(QvDialTest, MenuMarkersStayInTheLookedUpTexts) {
  // The look-ups split at ';' and '|' only; titles, accelerators, attributes and fonts are
  // the menu builder's to read.
  const char* list = "<Actions#helv10>&Open|1^~;-;E&xit|2#courier;Sub@(a|3;b)";
  // Brackets are not followed, so the sub-menu is split at its inner ';' into "Sub@(a|3" and "b)".
  // That makes 5 items, and is why index 3 below has the tag "3".
  EXPECT_EQ(dial_item_cnt(list, 0), 5);
  char text[32];
  int tag = 1;
  EXPECT_EQ(get_dial_item_text2(list, text, &tag, 'n', 31), 0);  // the tag is "1^~"
  tag = 2;
  EXPECT_EQ(get_dial_item_text2(list, text, "2#courier", 's', 31), 3);
  EXPECT_STREQ(text, "E&xit");
  EXPECT_STREQ(get_dial_item_by_index(list, 0, 0), "<Actions#helv10>&Open");
  EXPECT_STREQ(get_dial_item_by_index(list, 1, 1), "-");
  EXPECT_STREQ(get_dial_item_by_index(list, 3, 1), "3");
  EXPECT_EQ(is_item_in_list(list, "1", 0, 0, 0), 1);  // membership cuts the attributes
  EXPECT_EQ(is_item_in_list(list, "-", 0, 0, 0), 2);
}

TEST_F(QvDialTest, NumberedTextFiles) {
  dial("states", "Off|0;\nOn | 1;\nNone;\n;\nFault|3;\nOnline|4;\n");
  char buf[256];
  char* texts[1] = {buf};
  int number = 3;
  EXPECT_EQ(get_dial_item("states", texts, &number, 'X'), 1);
  EXPECT_STREQ(buf, "Fault");
  number = 2;
  EXPECT_EQ(get_dial_item("states", texts, &number, 'X'), 0);
  strcpy(buf, "On");
  // 'T' goes the other way, from text to number. The match is on the whole text, so "On" does not
  // stop at "Online".
  EXPECT_EQ(get_dial_item("states", texts, &number, 'T'), 1);
  EXPECT_EQ(number, 1);

  char* slots[4] = {};
  number = 4;
  // 'A' puts each text in the slot of its own number, with the slot count passed in. Number 4 lies
  // outside slots 0 to 3, so "Online" is left out and 3 texts are stored; slot 2 stays null.
  EXPECT_EQ(get_dial_item("states", slots, &number, 'A'), 3);
  EXPECT_STREQ(slots[0], "Off");
  EXPECT_STREQ(slots[1], "On");
  EXPECT_EQ(slots[2], nullptr);
  EXPECT_STREQ(slots[3], "Fault");
  for (char* s : slots) free(s);

  dial("twice", "A|1;B|1;");
  char* two[2] = {};
  number = 2;
  // Two texts claim number 1, which is an error and not an overwrite. A slot may already be filled
  // by then, so both are freed afterwards.
  EXPECT_EQ(get_dial_item("twice", two, &number, 'A'), -1);
  EXPECT_NE(strstr(PW_err_msg, "1"), nullptr);
  for (char* s : two) free(s);
  EXPECT_EQ(get_dial_item("nofile", texts, &number, 'X'), -1);
}

TEST_F(QvDialTest, NameFilter) {
  struct Case {
    const char* name;
    const char* patterns;
    int answer;
  };
  // The earlier matching pattern decides: "+SEP1_X,-SEP1_" admits SEP1_X and refuses SEP1_Y. A
  // name matching nothing is refused if the list has '+' patterns and admitted if it has only '-'
  // ones. A pattern without a sign takes the sign before it, so "-A_,_B" refuses Q_B.
  const Case cases[] = {
      {"GLOBALS", "+SEP1_,-_MEAS,+GLOBALS", 1}, {"SEP1_FLOW", "+SEP1_,-_MEAS,+GLOBALS", 1},
      {"XX_MEAS", "+SEP1_,-_MEAS,+GLOBALS", 0}, {"OTHER", "+SEP1_,-_MEAS,+GLOBALS", 0},
      {"TEMP", "-TEMP", 0},                      {"PRESS", "-TEMP", 1},
      {"ANY", nullptr, 1},                       {"ANY", "", 1},
      {"ANY", "+", 1},                           {"GLOB", "+GLOBALS", 0},  // no partial match
      {"EMP", "-TEMP", 1},                       {"SEP1_X", "+SEP1_X,-SEP1_", 1},
      {"SEP1_Y", "+SEP1_X,-SEP1_", 0},           {"A_MEAS", "-SEP_,MEAS", 1},
      {"A_B", "-A_", 0},                         {"Q_B", "-A_,_B", 0},  // unsigned match
      {"Q_B", "+A_,_B", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(include_this_one(c.name, c.patterns), c.answer)
        << c.name << " " << (c.patterns ? c.patterns : "NULL");
  EXPECT_EQ(include_this_one("", "+A"), -1);
  EXPECT_STREQ(PW_err_msg, "include_this_one(): No name defined");
}

TEST_F(QvDialTest, FilteringAndBuildingLists) {
  char dst[128];
  EXPECT_EQ(filter_dial_list(dst, sizeof dst, "SEP1_A|1;SEP2_B|2;SEP1_C|3", "+SEP1_", 0, 0, 0), 2);
  EXPECT_STREQ(dst, "SEP1_A|1;SEP1_C|3;");
  const char* names[] = {"TEMP", "PRESS", "FLOW"};
  EXPECT_EQ(filter_dial_list(dst, sizeof dst, names, "-TEMP", ',', 1, 3), 2);
  EXPECT_STREQ(dst, "PRESS;FLOW;");
  // "AAAAAAAAAA," is 11 characters, already past the 9 at which filling stops, so the second item
  // is not begun although it would fit.
  EXPECT_EQ(filter_dial_list(dst, 40, "AAAAAAAAAA,BBBBBBBBBB,C", nullptr, ',', 0, 0), 1);
  EXPECT_STREQ(dst, "AAAAAAAAAA,");  // stops once 40 - 31 characters are held

  const char* texts[] = {"Alpha", "Beta", "Gamma", "Delta", nullptr};
  // The result is the next number, not the number of items: four texts numbered from 1 give 5, and
  // still do below when the filter drops "Beta". The tags keep the original numbers, so "Gamma"
  // stays 3.
  EXPECT_EQ(make_dial_from_list(dst, sizeof dst, texts, nullptr, 0, 0, 0, 1, 1), 5);
  EXPECT_STREQ(dst, "Alpha;Beta;Gamma;Delta;");
  EXPECT_EQ(make_dial_from_list(dst, sizeof dst, texts, "-Beta", 0, 0, 10, 1, 1), 5);
  EXPECT_STREQ(dst, "Alpha|1;Gamma|3;Delta|4;");
  EXPECT_EQ(make_dial_from_list(dst, sizeof dst, texts, nullptr, 0, 0, 2, 1, 1), 3);
  EXPECT_STREQ(dst, "Alpha|1;Beta");  // number 2 reached the count: bare, and the end
  const char block[] = "one\0two\0#stop\0three\0";
  // The block form reads texts laid end to end, each with its own terminator. It stops at the text
  // starting with '#', so "three" is never reached.
  EXPECT_EQ(make_dial_from_list(dst, sizeof dst, block, nullptr, 0, '#', 0, 0, 0), 2);
  EXPECT_STREQ(dst, "one;two;");
  const char* longer[] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", nullptr};
  make_dial_from_list(dst, sizeof dst, longer, nullptr, 0, 0, 0, 0, 1);
  EXPECT_STREQ(dst, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234;");  // 31 characters of a text
  char tiny[8];
  make_dial_from_list(tiny, sizeof tiny, texts, nullptr, 0, 0, 0, 0, 1);
  // "Alpha;" and its terminator use 7 of the 8 bytes; "Beta;" would need 5 more and is left out
  // whole.
  EXPECT_STREQ(tiny, "Alpha;");  // never past the buffer
}

TEST_F(QvDialTest, Sorting) {
  struct Case {
    const char* list;
    int with_tags;
    int on_tag;
    const char* sorted;
  };
  const Case cases[] = {
      {"b|2;c|1;a|3", 1, 0, "a|3;b|2;c|1"},
      {"b|2;c|1;a|3", 1, 1, "c|1;b|2;a|3"},
      {"b|2;c|1;a", 1, 1, "a;c|1;b|2"},   // no tag sorts as an empty tag
      {"b|2;c|1;a|3", 0, 1, "a|3;b|2;c|1"},  // whole items
      {"B;a;C", 0, 0, "B;C;a"},           // byte-wise
      {"z;y;", 1, 0, "y;z"},
  };
  for (const Case& c : cases) {
    // Sorting is done in place, so each case needs a writable copy of its literal.
    char list[64];
    strcpy(list, c.list);
    EXPECT_EQ(QvSortDialList(list, c.with_tags, c.on_tag, 3), 1);
    EXPECT_STREQ(list, c.sorted) << c.list;
  }
  char list[8] = "b;a";
  // A last argument of 0 is refused with 0 and the list keeps its order.
  EXPECT_EQ(QvSortDialList(list, 0, 0, 0), 0);
  EXPECT_STREQ(list, "b;a");
  EXPECT_EQ(QvSortDialList(list, 0, 0, -1), 0);
}

TEST_F(QvDialTest, WriteAndReadBack) {
  std::string path = tmp_ / "out.dial";
  char a[] = "a", empty[] = "", c[] = "c";
  char* texts[] = {a, empty, c};
  // The empty text is neither written nor counted. Items are joined by ";" and a line break, with
  // nothing after the last one.
  EXPECT_EQ(Qv_write_list_to_dial_file(path.c_str(), texts, 3), 2);
  EXPECT_EQ(ReadFile(path), "a;\nc");

  char alpha[] = "Alpha|1", beta[] = "Beta^~", gamma[] = "Gamma";
  char* more[] = {alpha, beta, gamma};
  EXPECT_EQ(Qv_write_list_to_dial_file(path.c_str(), more, 3), 3);
  EXPECT_EQ(ReadFile(path), "Alpha|1;\nBeta^~;\nGamma");
  char* list = make_dial_list_from_file(nullptr, 0, path.c_str(), nullptr);
  EXPECT_STREQ(list, "Alpha|1;Beta^~;Gamma");
  free(list);

  // The call replaces what a slot held, so the old text is a heap string like those an earlier
  // call leaves there.
  char* slots[4] = {strdup("old"), nullptr, nullptr, nullptr};
  int count = 0;
  EXPECT_EQ(Qv_build_list_from_dial_file(path.c_str(), slots, &count, 4), slots);
  EXPECT_EQ(count, 3);
  EXPECT_STREQ(slots[0], "Alpha");
  EXPECT_STREQ(slots[1], "Beta");
  EXPECT_STREQ(slots[2], "Gamma");
  EXPECT_EQ(slots[3], nullptr);

  ASSERT_TRUE(WriteFile(path, "x;y;\r\n\r\nz|1\nw\n"));
  // Only the first item of a line is taken, without its tag, and blank lines are skipped: "x;y;"
  // gives "x" and "z|1" gives "z". The limit of 2 then stops before "w".
  EXPECT_EQ(Qv_build_list_from_dial_file(path.c_str(), slots, &count, 2), slots);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(slots[0], "x");
  EXPECT_STREQ(slots[1], "z");
  // Taken by reference so that the null reaches the array itself; the next call gets the same
  // slots and must not find freed pointers in them.
  for (char*& s : slots) {
    free(s);
    s = nullptr;
  }

  EXPECT_EQ(Qv_build_list_from_dial_file((tmp_ / "none").c_str(), slots, &count, 4), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Qv_write_list_to_dial_file((tmp_ / "no/such/dir.dial").c_str(), texts, 3), 0);
  EXPECT_NE(strstr(PW_err_msg, "no/such/dir.dial"), nullptr);
  EXPECT_EQ(Qv_write_list_to_dial_file(nullptr, texts, 3), 0);
  EXPECT_NE(strstr(PW_err_msg, "' '"), nullptr);
}

}  // namespace
