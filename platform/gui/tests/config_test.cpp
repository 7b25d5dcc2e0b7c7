// Settings files: reading with defaults, writing keeps what is there, atomic replace.
#include "platform/gui/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/testsupport/testsupport.h"

namespace {

// Runs the settings file calls on real files in a temporary directory. A test puts an exact text
// in place, opens a context for reading or writing, makes its calls and compares the results or
// the whole text left on disk. Written values stay in the context until PxConfigCloseCx, so the
// new text is looked at after the close, and comparing all of it also covers notes, blank lines
// and order.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
void Put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(Config, ReadsIntegersWithDefaults) {
  dovrel::test::TempDir dir;
  std::string f = dir / "P.ini";
  // Value has blanks around it and a carriage return behind it, Bad has a letter after its digits,
  // and Name stands in two sections with different numbers.
  Put(f, "[Columns]\nName=120\n Value = -5\r\nBad=12x\n\n[Window]\nX=0x10\nName=7\n");
  PxCONFIG_CONTEXT* cx = PxConfigOpenCx(f.c_str(), PxCONFIG_READ, 0);
  ASSERT_NE(cx, nullptr);
  struct Case {
    const char *section, *key;
    int found, value;
  } cases[] = {{"Columns", "Name", 1, 120}, {"Columns", "Value", 1, -5},
               {"Columns", "Bad", 0, 99},   {"Columns", "Missing", 0, 99},
               {"Window", "X", 1, 16},      {"Window", "Name", 1, 7},
               {"Misc", "Name", 0, 99}};
  for (const Case& c : cases) {
    // Starts at 0 so that 99 in v shows the default was stored, even though the call itself
    // returns 0.
    int v = 0;
    EXPECT_EQ(PxConfigReadIntCx(cx, c.section, c.key, 99, &v), c.found) << c.section << c.key;
    EXPECT_EQ(v, c.value) << c.section << "/" << c.key;
  }
  EXPECT_EQ(PxConfigWriteIntCx(cx, "Columns", "Name", 0, 1), 0);  // read-only context
  EXPECT_EQ(PxConfigCloseCx(cx), 0);
  EXPECT_EQ(PxConfigOpenCx((dir / "none.ini").c_str(), PxCONFIG_READ, 0), nullptr);
}

TEST(Config, WritesIntoSectionsAndKeepsTheRest) {
  dovrel::test::TempDir dir;
  std::string f = dir / "P.ini";
  Put(f, "# note\n[Columns]\nName=120\nOther=3\n\n[Window]\nX=1\n");
  PxCONFIG_CONTEXT* cx = PxConfigOpenCx(f.c_str(), PxCONFIG_WRITE, 0);
  ASSERT_NE(cx, nullptr);
  EXPECT_EQ(PxConfigWriteIntCx(cx, "Columns", "Name", PXCONFIG_FMT_INT_DECIMAL, 90), 1);
  EXPECT_EQ(PxConfigWriteIntCx(cx, "Columns", "Time", PXCONFIG_FMT_INT_DECIMAL, 100), 1);
  EXPECT_EQ(PxConfigWriteIntCx(cx, "Misc", "MENU", PXCONFIG_FMT_INT_DECIMAL, 1), 1);
  EXPECT_EQ(PxConfigWriteIntCx(cx, "Window", "Y", PXCONFIG_FMT_INT_DECIMAL, -1000), 1);
  EXPECT_EQ(Slurp(f), "# note\n[Columns]\nName=120\nOther=3\n\n[Window]\nX=1\n");  // not yet
  EXPECT_EQ(PxConfigCloseCx(cx), 0);
  // Name changes in its place, Time goes in before the blank line that ends its section, and the
  // new section Misc comes last after a blank line of its own.
  EXPECT_EQ(Slurp(f),
            "# note\n[Columns]\nName=90\nOther=3\nTime=100\n\n[Window]\nX=1\nY=-1000\n\n"
            "[Misc]\nMENU=1\n");
}

TEST(Config, CreatesAMissingFileAndFailsWithoutLoss) {
  dovrel::test::TempDir dir;
  std::string f = dir / "New.ini";
  PxCONFIG_CONTEXT* cx = PxConfigOpenCx(f.c_str(), PxCONFIG_WRITE, 0);
  ASSERT_NE(cx, nullptr);
  PxConfigWriteIntCx(cx, "Window", "Width", 0, 750);
  EXPECT_EQ(PxConfigCloseCx(cx), 0);
  EXPECT_EQ(Slurp(f), "[Window]\nWidth=750\n");

  // A directory that cannot be written: the close fails and the old file stays.
  std::string sub = dir / "ro";
  mkdir(sub.c_str(), 0755);
  std::string g = sub + "/P.ini";
  Put(g, "[A]\nB=1\n");
  // Mode 0555 still lets the file be read but lets no name be added or replaced in the directory.
  chmod(sub.c_str(), 0555);
  cx = PxConfigOpenCx(g.c_str(), PxCONFIG_WRITE, 0);
  ASSERT_NE(cx, nullptr);
  PxConfigWriteIntCx(cx, "A", "B", 0, 2);
  int rc = PxConfigCloseCx(cx);
  // Root passes the permission check, so the failure is demanded of other users only.
  if (geteuid() != 0) {
    EXPECT_EQ(rc, -1);
  }
  if (rc == -1) {
    EXPECT_EQ(Slurp(g), "[A]\nB=1\n");
  }
  chmod(sub.c_str(), 0755);
}

}  // namespace
