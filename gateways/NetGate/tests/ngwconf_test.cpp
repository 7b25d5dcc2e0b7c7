// The access-rights file, its checksum and the code-page converters, in process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gateways/NetGate/ngwconf.h"
#include "gateways/NetGate/ngwlog.h"
#include "platform/testsupport/testsupport.h"

namespace {

using dovrel::test::ReadFile;
using dovrel::test::TempDir;
using dovrel::test::WriteFile;

class RightsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DOVREL_NGW_LOGDIR", logs_.path().c_str(), 1);
    make_log_files(1);
  }
  // The checksum of the accepted lines as the system's cksum tool computes it over the
  // blocks (computer, user, 4-byte rights).
  std::string Crc(const std::vector<std::tuple<std::string, std::string, int>>& entries) {
    std::string blocks;
    for (auto& [c, u, r] : entries) {
      blocks += c + u;
      int32_t v = r;
      blocks.append(reinterpret_cast<const char*>(&v), 4);
    }
    WriteFile(dir_ / "blocks", blocks);
    std::string cmd = "cksum < " + (dir_ / "blocks") + " > " + (dir_ / "sum");
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    unsigned long sum = std::strtoul(ReadFile(dir_ / "sum").c_str(), nullptr, 10);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%lx", sum);
    return hex;
  }
  int Load(const std::string& text) {
    WriteFile(dir_ / "Ngw.cfg", text);
    return get_conf_comp_user((dir_ / "Ngw.cfg").c_str());
  }
  int Rights(const char* c, const char* u) { return find_comp_user(c, u, nullptr); }
  std::string Log() { return ReadFile(logs_ / "Ngw_Err.cur-1.txt"); }

  TempDir dir_, logs_;
};

TEST_F(RightsFile, ChecksumAgreesWithCksumAndGuardsTheList) {
  // Comments only, no checksum line: the checksum of nothing is 0xFFFFFFFF, the list empty.
  EXPECT_EQ(Load("# a comment\n\n   \n"), 0);
  EXPECT_EQ(HeadCompUser, nullptr);
  EXPECT_EQ(Rights("pc", "u"), NGW_NO_RIGHTS);
  EXPECT_EQ(Load(""), 0);

  std::string crc = Crc({{"pc1", "ivan", 3}, {"pc2", "petr", 1}, {"pc1", "ivan", 2}});
  // The same pair twice: the later line wins. Lines after the checksum are not read.
  std::string good = "# rights\n\"pc1\" \"ivan\" 3\n  \"pc2\", \"petr\"\t1  \n\"pc1\" \"ivan\" 2\n" +
                     std::string("CRC = ") + crc + "\n\"pc3\" \"oleg\" 3\n";
  EXPECT_EQ(Load(good), 0);
  EXPECT_EQ(Rights("pc1", "ivan"), 2);
  EXPECT_EQ(Rights("pc2", "petr"), 1);
  EXPECT_EQ(Rights("pc3", "oleg"), NGW_NO_RIGHTS);
  EXPECT_EQ(Rights("PC1", "ivan"), NGW_NO_RIGHTS);  // names compare exactly
  // Any letter case and blanks around "=".
  std::string upper = crc;
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(Load("\"pc1\" \"ivan\" 3\n\"pc2\" \"petr\" 1\n\"pc1\" \"ivan\" 2\ncrc=" + upper), 0);

  // A mismatch keeps the list in force; so does a checksum line without "=".
  EXPECT_EQ(Load("\"pc1\" \"ivan\" 0\nCRC = " + crc + "\n"), -3);
  EXPECT_EQ(Rights("pc1", "ivan"), 2);
  EXPECT_NE(Log().find("Ngw.cfg' "), std::string::npos);
  EXPECT_EQ(Load("\"pc1\" \"ivan\" 0\nCRC 1234\n"), -2);
  EXPECT_EQ(Rights("pc1", "ivan"), 2);
  EXPECT_EQ(get_conf_comp_user((dir_ / "missing").c_str()), -1);
  EXPECT_EQ(Rights("pc1", "ivan"), 2);
}

TEST_F(RightsFile, MalformedLinesAreSkipped) {
  // No digit: rights 0. Digit 4, or text after the digit, or missing quotes: skipped (and
  // not in the checksum).
  std::string crc = Crc({{"a", "b", 0}, {"e", "f", 1}});
  std::string text = "\"a\" \"b\"\n"
                     "\"c\" \"d\" 4\n"
                     "\"x\" \"y\" 1 extra\n"
                     "\"e\"   ignored  \"f\" 1\n"
                     "noquote \"g\" 1\n"
                     "\"\" \"h\" 1\n"
                     "\"i\" \"\" 1\n"
                     "\"j\" \"k 1\n"
                     "CRC=" + crc + "\n";
  EXPECT_EQ(Load(text), 0);
  EXPECT_EQ(Rights("a", "b"), 0);
  EXPECT_EQ(Rights("c", "d"), NGW_NO_RIGHTS);
  EXPECT_EQ(Rights("x", "y"), NGW_NO_RIGHTS);
  EXPECT_EQ(Rights("e", "f"), 1);
  std::string log = Log();
  char expect[256];
  utf8_to_cp866("Код доступа: Допустимо только 0,1,2 или 3", expect, sizeof expect);
  EXPECT_NE(log.find(expect), std::string::npos);
  utf8_to_cp866("Ngw.cfg'.Строка=8:", expect, sizeof expect);
  EXPECT_NE(log.find(expect), std::string::npos);
  // A line longer than 255 characters is skipped whole.
  std::string longline = "\"" + std::string(300, 'n') + "\" \"u\" 1\n";
  EXPECT_EQ(Load(longline), 0);
  EXPECT_EQ(HeadCompUser, nullptr);
  // The tail of a long comment is no rights line, even with a checksum that counts it.
  std::string tail = "#" + std::string(254, 'c') + "\"pc\" \"op\" 3\n\"a\" \"b\" 1\n";
  EXPECT_NE(Load(tail + "CRC=" + Crc({{"pc", "op", 3}, {"a", "b", 1}}) + "\n"), 0);
  EXPECT_EQ(Rights("pc", "op"), NGW_NO_RIGHTS);
  EXPECT_EQ(Load(tail + "CRC=" + Crc({{"a", "b", 1}}) + "\n"), 0);
  EXPECT_EQ(Rights("pc", "op"), NGW_NO_RIGHTS);
  EXPECT_EQ(Rights("a", "b"), 1);
}

// A line of 255 characters is whole and read, before LF or CR LF; one of 256 is skipped.
TEST_F(RightsFile, ALineOf255CharactersIsRead) {
  const std::string name = std::string(255 - 8, 'n');  // '"' name '" "u" 1' is 255
  const std::string line = "\"" + name + "\" \"u\" 1";
  ASSERT_EQ(line.size(), 255u);
  const std::string both = "\"a\" \"b\" 2\nCRC=" + Crc({{name, "u", 1}, {"a", "b", 2}}) + "\n";
  struct Case {
    std::string text;
    int rights;
  } const cases[] = {
      {line + "\n" + both, 1},
      {line + "\r\n" + both, 1},
      {"\"" + name + "x\" \"u\" 1\n\"a\" \"b\" 2\nCRC=" + Crc({{"a", "b", 2}}) + "\n",
       NGW_NO_RIGHTS},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Load(c.text), 0) << c.text.size();
    EXPECT_EQ(Rights(name.c_str(), "u"), c.rights) << c.text.size();
    EXPECT_EQ(Rights("a", "b"), 2) << c.text.size();
  }
}

TEST(CodePage, ConvertsAsTheLogsNeed) {
  char out[32];
  EXPECT_EQ(utf8_to_cp866("Ёё", out, sizeof out), 2);
  EXPECT_EQ(std::string(out), "\xF0\xF1");
  EXPECT_EQ(utf8_to_cp866("Аяр", out, sizeof out), 3);
  EXPECT_EQ(std::string(out), "\x80\xEF\xE0");
  EXPECT_EQ(utf8_to_cp866("\xD0\x41x", out, sizeof out), 2);
  EXPECT_EQ(std::string(out), "?x");
  EXPECT_EQ(utf8_to_cp866("abcdef", out, 4), -1);
  EXPECT_EQ(std::string(out), "abc");
  EXPECT_EQ(utf8_to_cp866(nullptr, out, 4), -2);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(utf8_to_cp866("a", nullptr, 4), -3);
  // CP866 back to UTF-8; 7 letters make 14 bytes, which do not fit 13.
  EXPECT_EQ(cp866_to_utf8("\xF0\xF1\x80", out, sizeof out), 6);
  EXPECT_EQ(std::string(out), "ЁёА");
  EXPECT_EQ(cp866_to_utf8("\x80\x81\x82\x83\x84\x85\x86", out, 13), -1);
  EXPECT_EQ(cp866_to_utf8("Ж", out, sizeof out), 2);  // already UTF-8: kept
  EXPECT_EQ(std::string(out), "Ж");
}

TEST(Logs, LinesAreCutAndTimed) {
  TempDir logs;
  setenv("DOVREL_NGW_LOGDIR", logs.path().c_str(), 1);
  make_log_files(2);
  log_mes(std::string(300, 'x').c_str(), 0);
  log_mes("", 1);
  log_mes("", 0);
  std::string text = ReadFile(logs / "Ngw_Log.cur-2.txt");
  EXPECT_EQ(text.substr(0, 256), std::string(255, 'x') + "\n");
  std::string rest = text.substr(256);
  ASSERT_EQ(rest.size(), 20u);  // "dd.mm.yy hh:mm:ss \n" then "\n"
  EXPECT_EQ(rest[2], '.');
  EXPECT_EQ(rest.substr(17), " \n\n");
  print16_mes("\x01\x02", 2);
  EXPECT_NE(ReadFile(logs / "Ngw_Log.cur-2.txt").find("01 02 \n"), std::string::npos);
}

}  // namespace

namespace {

TEST(RightsFileDemo, TheDemoFileIsAccepted) {
  TempDir logs;
  setenv("DOVREL_NGW_LOGDIR", logs.path().c_str(), 1);
  make_log_files(1);
  ASSERT_EQ(get_conf_comp_user(DOVREL_SOURCE_DIR "/demo/Ngw.cfg"), 0);
  EXPECT_EQ(find_comp_user("demo-pc", "operator", nullptr), 3);
  EXPECT_EQ(find_comp_user("demo-pc", "viewer", nullptr), 0);
}

}  // namespace
