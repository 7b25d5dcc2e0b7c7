// The server's command line and the formatting of its numbered texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/Zarn/zarn.h"

namespace {

void Parse(std::vector<std::string> words) {
  // The options are globals that outlive a call, so each parse starts again from the defaults;
  // otherwise one case's "-w" would carry into the next.
  bHistorian = bEventTasks = bHistReader = bNetDaemon = true;
  GnHistWriterArg = 5000;
  GnRtSaveRate = 10;
  dMinHWriteInterval = 0.25;
  words.insert(words.begin(), "Zarn");
  std::vector<char*> argv;
  // Pointers are taken only after "Zarn" is inserted, since the insertion moves the strings; words
  // must then stay unchanged until parsing ends.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  ParseZarnOptions(int(words.size()), argv.data());
}

TEST(ZarnOptions, LettersSetTheirOptionsAndOthersAreIgnored) {
  Parse({});
  EXPECT_TRUE(bHistorian && bEventTasks && bHistReader && bNetDaemon);
  EXPECT_EQ(GnHistWriterArg, 5000);
  EXPECT_EQ(GnRtSaveRate, 10);
  EXPECT_DOUBLE_EQ(dMinHWriteInterval, 0.25);
  Parse({"-H", "-x", "-E", "-R", "-d", "-l", "700", "-r", "2", "-w", "1.5"});
  EXPECT_FALSE(bHistorian || bEventTasks || bHistReader || bNetDaemon);
  EXPECT_EQ(GnHistWriterArg, 700);
  EXPECT_EQ(GnRtSaveRate, 2);
  EXPECT_DOUBLE_EQ(dMinHWriteInterval, 1.5);
}

TEST(ZarnOptions, SaveRateAndHistorianIntervalLimits) {
  // Rates of 0 or less fall back to 600 ticks; others are minutes times 60, so 2 gives 120.
  struct { int rate, ticks; } rates[] = {{0, 600}, {-3, 600}, {2, 120}, {10, 600}, {60, 3600}};
  for (auto r : rates) EXPECT_EQ(TicksBetweenSaves(r.rate), r.ticks) << r.rate;
  // Values outside 0.1 to 5 are clamped, and text that is no number ends at the lower limit.
  struct { const char* arg; double seconds; } intervals[] = {
      {"0.05", 0.1}, {"7", 5}, {"0.1", 0.1}, {"5", 5}, {"2.5", 2.5}, {"junk", 0.1}};
  for (auto i : intervals) {
    Parse({"-w", i.arg});
    EXPECT_DOUBLE_EQ(dMinHWriteInterval, i.seconds) << i.arg;
  }
}

TEST(ZarnOptions, NumberedTextsTakeStringArgumentsOnly) {
  // Width and flags are dropped, so "%-12s" gives plain "G"; a third %s with two arguments gives
  // nothing, while %n and %p are copied.
  struct { const char* text; std::string out; } cases[] = {
      {"Group %s: bad version of file %s", "Group G: bad version of file 65001"},
      {"%d records, 100%% done", "G records, 100% done"},
      {"%-12s|%5d|", "G|65001|"},
      {"missing %s %s %s", "missing G 65001 "},
      {"%n %p stay", "%n %p stay"},
      {"", ""},
  };
  for (auto c : cases) EXPECT_EQ(FormatMsg(c.text, {"G", "65001"}), c.out) << c.text;
}

}  // namespace
