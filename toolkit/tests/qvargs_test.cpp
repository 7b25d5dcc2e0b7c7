// Option tables and command lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/qvargs.h"
#include "toolkit/qvmsg.h"

namespace {

// A program's variables and its option table, one option of every value type.
struct Program {
  int monitor = 0;        // m toggle
  int set_flag = 0;       // e set
  int clear_flag = 1;     // c clear
  int number = 7;         // n int
  int letter = 'a';       // k char
  char name[9] = "def";   // f string of 8
  double scale = 1.5;     // d double
  long big = 100000;      // l long
  int mask = 0x1f;        // X hex
  short small = 3;        // s short
  ClArgNode* list = nullptr;  // L list of texts cut to 4
  int height = 0;         // h int (a framework letter in Photon programs)
  ClArg table[12];

  Program() {
    ClArg t[] = {
        {'m', CLARG_TOGGLE, &monitor, sizeof monitor, "Enable Monitor Mode"},
        {'e', CLARG_SET, &set_flag, sizeof set_flag, "Set flag"},
        {'c', CLARG_CLEAR, &clear_flag, sizeof clear_flag, "Clear flag"},
        {'n', CLARG_INT, &number, sizeof number, "Number"},
        {'k', CLARG_CHAR, &letter, sizeof letter, "Key"},
        {'f', CLARG_STRING, name, 8, "File name"},
        {'d', CLARG_DOUBLE, &scale, sizeof scale, "Scale"},
        {'l', CLARG_LONG, &big, sizeof big, "Long"},
        {'X', CLARG_HEX, &mask, sizeof mask, "Mask"},
        {'s', CLARG_SHORT, &small, sizeof small, "Short"},
        {'L', CLARG_LIST, &list, 4, "Groups"},
        {'h', CLARG_INT, &height, sizeof height, "Height"},
    };
    memcpy(table, t, sizeof t);
  }
  // The nodes of a list are the program's to free (one allocation each).
  ~Program() {
    while (list) {
      ClArgNode* next = list->next;
      free(list);
      list = next;
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  int count() const { return static_cast<int>(sizeof table / sizeof table[0]); }

  // Runs procargs on "prog" followed by args; the output goes to *out when given.
  int parse(std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    int rc = procargs(static_cast<int>(argv.size()), argv.data(), table, count());
    std::string text = testing::internal::GetCapturedStdout();
    if (out) *out = text;
    return rc;
  }
};

class QvArgsTest : public testing::Test {
 protected:
  void SetUp() override {
    Qv_PhApp = 0;
    PW_err_msg[0] = '\0';
  }
  void TearDown() override { Qv_PhApp = 0; }
};

TEST_F(QvArgsTest, EveryValueTypeIsStored) {
  Program p;
  ASSERT_EQ(p.parse({"-m", "-e", "-c", "-n", "42", "-kzed", "-f", "abcdefgh", "-d2.25",
                     "-l", "1234567", "-X", "1f", "-s4", "-L", "alph", "-Lbe", "-h9"}),
            0);
  EXPECT_EQ(p.monitor, 1);
  EXPECT_EQ(p.set_flag, 1);
  EXPECT_EQ(p.clear_flag, 0);
  EXPECT_EQ(p.number, 42);
  EXPECT_EQ(p.letter, 'z');
  EXPECT_STREQ(p.name, "abcdefgh");  // the whole length, terminated
  EXPECT_DOUBLE_EQ(p.scale, 2.25);
  EXPECT_EQ(p.big, 1234567L);
  EXPECT_EQ(p.mask, 31);
  EXPECT_EQ(p.small, 4);
  EXPECT_EQ(p.height, 9);
  // The last occurrence comes first.
  ASSERT_NE(p.list, nullptr);
  EXPECT_STREQ(p.list->text, "be");
  ASSERT_NE(p.list->next, nullptr);
  EXPECT_STREQ(p.list->next->text, "alph");
  EXPECT_EQ(p.list->next->next, nullptr);
}

// A number that does not fit its variable is refused with a clear message, never wrapped into
// another number (an index of 70000 in a short would name record 4464); the variable keeps
// its value. A short takes its sixteen bits read signed or unsigned.
TEST_F(QvArgsTest, NumberOutOfRangeIsRefusedNotWrapped) {
  struct Case {
    std::vector<std::string> args;
    int rc;
    const char* message;  // PW_err_msg after a refusal
  } cases[] = {
      {{"-s", "70000"}, -1, "Value '70000' out of range for option 's'"},
      {{"-s", "-32769"}, -1, "Value '-32769' out of range for option 's'"},
      {{"-n", "4294967296"}, -1, "Value '4294967296' out of range for option 'n'"},
      {{"-l", "99999999999999999999"}, -1,
       "Value '99999999999999999999' out of range for option 'l'"},
      {{"-X", "1ffffffff"}, -1, "Value '1ffffffff' out of range for option 'X'"},
      {{"-d", "1e999"}, -1, "Value '1e999' out of range for option 'd'"},
      {{"-d", "nan"}, -1, "Value 'nan' out of range for option 'd'"},
      {{"-d", "-inf"}, -1, "Value '-inf' out of range for option 'd'"},
      {{"-d", "1,5x"}, -1, "Value '1,5x' out of range for option 'd'"},
      {{"-n", "1,5"}, -1, "Value '1,5' out of range for option 'n'"},
      {{"-s", "2.5"}, -1, "Value '2.5' out of range for option 's'"},
      {{"-d", ","}, -1, "Value ',' out of range for option 'd'"},
      // Text that is not wholly a number is refused, not read as its leading digits or 0.
      {{"-s", "12O"}, -1, "Value '12O' out of range for option 's'"},
      {{"-n", "12x"}, -1, "Value '12x' out of range for option 'n'"},
      {{"-n", "abc"}, -1, "Value 'abc' out of range for option 'n'"},
      {{"-n", ""}, -1, "Value '' out of range for option 'n'"},
      {{"-l", "1e3"}, -1, "Value '1e3' out of range for option 'l'"},
      {{"-X", "1g"}, -1, "Value '1g' out of range for option 'X'"},
      {{"-d", "2.5x"}, -1, "Value '2.5x' out of range for option 'd'"},
      {{"-d", "x"}, -1, "Value 'x' out of range for option 'd'"},
      {{"-s", "-12"}, 0, ""},
      {{"-d", "-2.5e1"}, 0, ""},
      // A text longer than its variable would name another file: refused, never cut.
      {{"-f", "abcdefghi"}, -1, "Value 'abcdefghi' too long for option 'f'"},
      {{"-f", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2"}, 0, ""},
      {{"-f", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5"}, -1,
       "Value '\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5' too long for option 'f'"},
      {{"-L", "alpha"}, -1, "Value 'alpha' too long for option 'L'"},
      {{"-s", "65535"}, 0, ""},
      {{"-s", "-32768"}, 0, ""},
      {{"-n", "-2147483648"}, 0, ""},
      {{"-X", "ffffffff"}, 0, ""},
  };
  for (const Case& c : cases) {
    Program p;
    PW_err_msg[0] = '\0';
    std::string out;
    EXPECT_EQ(p.parse(c.args, &out), c.rc) << c.args[1];
    EXPECT_STREQ(PW_err_msg, c.message) << c.args[1];
    if (c.rc != 0) {
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
      EXPECT_EQ(p.small, 3);
      EXPECT_EQ(p.number, 7);
      EXPECT_EQ(p.big, 100000L);
      EXPECT_EQ(p.mask, 0x1f);
      EXPECT_DOUBLE_EQ(p.scale, 1.5);
      EXPECT_STREQ(p.name, "def");
      EXPECT_EQ(p.list, nullptr);
    }
  }
  Program p;
  // A decimal comma is taken as meant, not cut to the whole part.
  ASSERT_EQ(p.parse({"-d", "2,75"}), 0);
  EXPECT_DOUBLE_EQ(p.scale, 2.75);
  ASSERT_EQ(p.parse({"-s", "40000", "-n", "-2147483648", "-X", "ffffffff"}), 0);
  EXPECT_EQ(static_cast<unsigned short>(p.small), 40000);
  EXPECT_EQ(p.number, INT32_MIN);
  EXPECT_EQ(p.mask, -1);
}

TEST_F(QvArgsTest, CharacterValueIsSignExtended) {
  Program p;
  ASSERT_EQ(p.parse({"-k", "\xE0"}), 0);
  EXPECT_EQ(p.letter, static_cast<signed char>(0xE0));
}

TEST_F(QvArgsTest, UsageTextShowsTheCurrentValues) {
  Program p;
  testing::internal::CaptureStdout();
  print_usage_msg(p.table, p.count(), -1, "prog");
  std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text,
            "\nprog USAGE -\n"
            "-m Enable Monitor Mode (Value = FALSE)\n"
            "-e Set flag (Value = FALSE)\n"
            "-c Clear flag (Value = FALSE)\n"
            "-n Number (Value = 7)\n"
            "-k Key (Value = a)\n"
            "-f File name (Value = def)\n"
            "-d Scale (Value = 1.500000)\n"
            "-l Long (Value = 100000)\n"
            "-X Mask (Value = 1f)\n"
            "-s Short (Value = 3)\n"
            "-L Groups (Value = \n"
            "-h Height (Value = 0)\n");

  ASSERT_EQ(p.parse({"-c", "-m", "-n", "-5"}), 0);
  testing::internal::CaptureStdout();
  print_usage_msg(p.table, p.count(), 2, "prog");
  print_usage_msg(p.table, p.count(), 0, "prog");
  print_usage_msg(p.table, p.count(), 3, "prog");
  text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text,
            "\nprog USAGE -\n-c Clear flag (Value = TRUE)\n"
            "\nprog USAGE -\n-m Enable Monitor Mode (Value = TRUE)\n"
            "\nprog USAGE -\n-n Number (Value = -5)\n");
}

TEST_F(QvArgsTest, FlagsAndGroupedLetters) {
  struct Case {
    std::vector<std::string> args;
    int monitor, small, set_flag;
    std::string name;
  };
  const Case cases[] = {
      {{"-m", "-m"}, 0, 3, 0, "def"},           // a toggle twice is as before
      {{"-ms4"}, 1, 4, 0, "def"},               // flag, then a value letter with its value
      {{"-m-e"}, 1, 3, 1, "def"},               // '-' between letters is skipped
      {{"--e"}, 0, 3, 1, "def"},                // --e reads as -e
      {{"-", "--", "-e"}, 0, 3, 1, "def"},      // lone dashes are ignored
      {{"-f", "-x"}, 0, 3, 0, "-x"},            // a detached value may begin with '-'
      {{"-fe", "-e"}, 0, 3, 1, "e"},            // an attached value ends the argument
      {{"-f", "a", "-f", "b"}, 0, 3, 0, "b"},   // the last occurrence wins
  };
  for (const Case& c : cases) {
    Program p;
    EXPECT_EQ(p.parse(c.args), 0) << c.args[0];
    EXPECT_EQ(p.monitor, c.monitor) << c.args[0];
    EXPECT_EQ(p.small, c.small) << c.args[0];
    EXPECT_EQ(p.set_flag, c.set_flag) << c.args[0];
    EXPECT_EQ(std::string(p.name), c.name) << c.args[0];
  }
}

TEST_F(QvArgsTest, ErrorsPrintTheirTextAndUsage) {
  std::string out;
  {
    Program p;
    EXPECT_EQ(p.parse({"-m", "-f"}, &out), -1);
    EXPECT_STREQ(PW_err_msg, "Missing value for option 'f'");
    EXPECT_EQ(out, "Missing value for option 'f'\n\nprog USAGE -\n-f File name (Value = def)\n");
    EXPECT_EQ(p.monitor, 1);  // set before the bad option, kept
  }
  {
    Program p;
    EXPECT_EQ(p.parse({"value"}, &out), -1);
    EXPECT_STREQ(PW_err_msg, "Invalid arguments 'value'");
    EXPECT_NE(out.find("prog USAGE -\n-m Enable"), std::string::npos);
  }
  {
    Program p;
    EXPECT_EQ(p.parse({""}, &out), -1);
    EXPECT_STREQ(PW_err_msg, "Invalid arguments ''");
  }
  {
    Program p;  // without the Photon framework -x is simply unknown
    EXPECT_EQ(p.parse({"-x100"}, &out), -1);
    EXPECT_STREQ(PW_err_msg, "Invalid option 'x'");
    EXPECT_EQ(out.rfind("Invalid option 'x'\n\nprog USAGE -\n", 0), 0u);
  }
  {
    Program p;
    p.table[3].type = 11;
    EXPECT_EQ(p.parse({"-n", "5"}, &out), -1);
    EXPECT_STREQ(PW_err_msg, "Unrecognised type (11) for option 'n'");
    EXPECT_EQ(out, "Unrecognised type (11) for option 'n'\n");
    EXPECT_EQ(p.number, 7);
  }
}

TEST_F(QvArgsTest, PhotonLettersGoToTheFramework) {
  Qv_PhApp = 1;
  struct Case {
    std::vector<std::string> args;
    int rc, monitor, height, number;
  };
  const Case cases[] = {
      {{"-s", "4", "-m"}, 0, 1, 0, 7},     // -s 4 passed over whole
      {{"-s", "-m"}, 0, 1, 0, 7},          // -s alone, -m read
      {{"-x100", "-m"}, 0, 1, 0, 7},       // passed over whole
      {{"-h", "5", "-n", "2"}, 0, 0, 0, 2},  // h is the framework's even though declared
      {{"-mh", "6"}, 0, 1, 6, 7},          // later in a group the table's h is reached
      {{"-w"}, 0, 0, 0, 7},                // last argument, nothing to pass over
      {{"-q"}, -1, 0, 0, 7},               // neither reserved nor declared
      {{"-mx", "-n", "3"}, 0, 1, 0, 3},    // a reserved letter in a group: the rest goes along
  };
  for (const Case& c : cases) {
    Program p;
    EXPECT_EQ(p.parse(c.args), c.rc) << c.args[0];
    EXPECT_EQ(p.monitor, c.monitor) << c.args[0];
    EXPECT_EQ(p.height, c.height) << c.args[0];
    EXPECT_EQ(p.number, c.number) << c.args[0];
  }
}

TEST_F(QvArgsTest, OptionLookUps) {
  Program p;
  void* value = nullptr;
  EXPECT_EQ(get_option_ndx('n', p.table, p.count(), &value, "prog"), 3);
  EXPECT_EQ(value, &p.number);
  value = nullptr;
  EXPECT_EQ(get_option_ndx('m', p.table, p.count(), &value, "prog"), 0);
  EXPECT_EQ(value, nullptr);  // flags give no variable
  EXPECT_EQ(is_option('X', p.table, p.count()), 8);
  EXPECT_EQ(is_option('x', p.table, p.count()), -1);

  Qv_PhApp = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(get_option_ndx('y', p.table, p.count(), nullptr, "prog"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // reserved: silent
  testing::internal::CaptureStdout();
  EXPECT_EQ(get_option_ndx('q', p.table, p.count(), nullptr, "prog"), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Invalid option 'q'"), std::string::npos);

  for (int t = 0; t <= 10; ++t) EXPECT_EQ(is_bool(t), t >= 1 && t <= 3) << t;
}

void parse_question_mark() {
  Program p;
  std::string a0 = "prog";
  std::string a1 = "?";
  char* argv[] = {a0.data(), a1.data()};
  procargs(2, argv, p.table, p.count());
}

TEST_F(QvArgsTest, QuestionMarkPrintsUsageAndEnds) {
  EXPECT_EXIT(parse_question_mark(), testing::ExitedWithCode(255), "");
}

}  // namespace
