// CurveMenu as a process (the driver chooses for the operator), with recording stand-ins for the
// trend viewer and the terminal: what each choice starts, the exit statuses, start-up failures
// and where the menu opens.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;

// A stand-in that writes its arguments one a line into record; the terminal's then runs what
// follows its -e, as a terminal would.
void WriteStandIn(const std::string& path, const std::string& record, bool terminal) {
  std::string script = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > " + record + ".part\nmv " +
                       record + ".part " + record + "\n";
  if (terminal) script += "while [ \"$1\" != -e ]; do shift; done\nshift\nexec \"$@\"\n";
  ASSERT_TRUE(ts::WriteFile(path, script));
  chmod(path.c_str(), 0755);
}

class CurveMenuProgram : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(system(("mkdir -p " + (dir_ / "install/bin") + " " + (dir_ / "Trends/Dial")).c_str()), 0);
    WriteStandIn(dir_ / "install/bin/CurveWatch", dir_ / "viewer.rec", false);
    WriteStandIn(dir_ / "term", dir_ / "term.rec", true);
    // Items: three trends (one with a tag the shell would run), a separator, terminal items
    // and an item without a tag.
    ts::WriteFile(dir_ / "Trends/Dial/CurveMenu.dial",
                  "Boiler|Boiler;Evil|$(touch pwned);Climb2|$(touch " + (dir_ / "pwned") + ");-;&List|w[ls -l];"
                  "Fails|w[exit 255];Three|w[exit 3];NoTag;"
                  "Climb|../Formats/Boiler;Dash|-C;Long|" + std::string(49, 'L') + ";Max|" +
                  std::string(48, 'M') + ";LongCommand|w[: " + std::string(255, 'c') + "];"
                  "MaxCommand|w[: " + std::string(254, 'c') + "];Units@(Hot|Boiler;Pumps|Pumps);"
                  "Font|Day#helv12\n");
  }
  // Runs the driver; the exit status. report gets what the driver saw of the menu.
  int Run(const std::string& action, const std::vector<std::string>& options) {
    std::vector<std::string> args = {action, dir_ / "report"};
    args.insert(args.end(), options.begin(), options.end());
    ts::Child c(ts::BinPath("curvemenu_driver"), args,
                {"MVRPATH=" + (dir_ / "install"), "TRNDPATH=" + (dir_ / "Trends"),
                 "DOVREL_TERMINAL=" + (dir_ / "term"), "CONFPATH=" + dir_.path()});
    return c.Wait(30000);
  }
  // The lines a stand-in recorded, waiting a while for a viewer started in the background.
  std::vector<std::string> Recorded(const std::string& name, int wait_ms) {
    const std::string path = dir_ / name;
    ts::WaitUntil([&] { return !ts::ReadFile(path).empty(); }, wait_ms);
    std::vector<std::string> lines;
    std::istringstream in(ts::ReadFile(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    remove(path.c_str());
    return lines;
  }
  std::map<std::string, std::vector<int>> Report() {
    std::map<std::string, std::vector<int>> out;
    std::istringstream in(ts::ReadFile(dir_ / "report"));
    std::string word;
    for (std::string line; std::getline(in, line);) {
      std::istringstream l(line);
      l >> word;
      for (int v; l >> v;) out[word].push_back(v);
    }
    return out;
  }

  ts::TempDir dir_;
};

// A menu file whose first entry is an include that cannot be read still starts its items: the
// list was taken by the tag lookup as a file to read, and every choice started nothing.
TEST_F(CurveMenuProgram, AnUnreadIncludeFirstLeavesTheItemsTheirTrends) {
  ts::WriteFile(dir_ / "Trends/Dial/CurveMenu.dial",
                "@Missing;Boiler|Boiler;Units@(Hot|Hot);Label\n");
  for (const char* item : {"Boiler", "Hot"}) {
    EXPECT_EQ(Run(item, {}), 0) << item;
    EXPECT_EQ(Recorded("viewer.rec", 10000),
              (std::vector<std::string>{dir_ / "install/bin/CurveWatch", "-f", item}))
        << item;
  }
  // An item without a tag still starts nothing.
  EXPECT_EQ(Run("Label", {}), 0);
  EXPECT_EQ(Recorded("viewer.rec", 200), std::vector<std::string>{});
}

TEST_F(CurveMenuProgram, WhatAChoiceStarts) {
  const std::string viewer = dir_ / "install/bin/CurveWatch";
  using Lines = std::vector<std::string>;
  struct Case {
    const char* name;
    const char* item;
    std::vector<std::string> options;
    int status;
    Lines viewer, terminal;
  } cases[] = {
      {"a trend", "Boiler", {}, 0, {viewer, "-f", "Boiler"}, {}},
      {"a trend, one viewer per trend", "Boiler", {"-1", "-m"}, 0, {viewer, "-f", "Boiler", "-1"}, {}},
      {"a tag the shell would run", "Evil", {}, 0, {viewer, "-f", "$(touch pwned)"}, {}},
      {"a tag the shell would run, with a directory", "Climb2", {}, 1, {}, {}},
      {"a terminal at the pointer", "List", {}, 0, {},
       {dir_ / "term", "-T", "List", "-geometry", "80x20+250+160", "-e", "/bin/sh", "-c", "ls -l"}},
      {"a terminal ending with 255", "Fails", {}, 1, {}, {}},
      {"a terminal ending with 3", "Three", {}, 0, {}, {}},
      {"an item without a tag", "NoTag", {}, 0, {}, {}},
      // The viewer would open another file than the tag names: not started.
      {"a tag with a directory", "Climb", {}, 1, {}, {}},
      {"a tag the viewer would take as an option", "Dash", {}, 1, {}, {}},
      {"a tag longer than the viewer's name", "Long", {}, 1, {}, {}},
      {"a tag as long as the viewer's name", "Max", {}, 0, {viewer, "-f", std::string(48, 'M')}, {}},
      // A command is never run cut short.
      {"a command longer than 256", "LongCommand", {}, 1, {}, {}},
      {"a command of 256", "MaxCommand", {}, 0, {}, {}},
      {"dismissed", "dismiss", {}, 0, {}, {}},
      // The tag as the menu takes it: the last of a sub-menu, one with a font.
      {"the last item of a sub-menu", "Pumps", {}, 0, {viewer, "-f", "Pumps"}, {}},
      {"an item with a font", "Font", {}, 0, {viewer, "-f", "Day"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.item, c.options), c.status) << c.name;
    EXPECT_EQ(Recorded("viewer.rec", c.viewer.empty() ? 200 : 10000), c.viewer) << c.name;
    const Lines terminal = Recorded("term.rec", 0);
    if (!c.terminal.empty()) {
      EXPECT_EQ(terminal, c.terminal) << c.name;
    }
  }
  struct stat st;
  EXPECT_NE(stat((dir_ / "pwned").c_str(), &st), 0) << "nothing ran the tag";
  EXPECT_NE(system(("ls " + dir_.path() + " | grep -q ^cut").c_str()), 0)
      << "the long command was run cut short";
}

TEST_F(CurveMenuProgram, FailuresEndWithOne) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> env;
  } cases[] = {
      {"no dialog list", {"-f", "Missing.dial"}, {}},
      {"an empty run directory", {"-P", ""}, {}},
      {"an empty dial directory", {"-p", ""}, {}},
      {"a bad option", {"-Q"}, {}},
      {"no viewer to start", {"-P", dir_ / "nowhere"}, {}},
  };
  for (const Case& c : cases) {
    const int action_status = Run(std::string(c.name) == "no viewer to start" ? "Boiler" : "none", c.options);
    EXPECT_EQ(action_status, 1) << c.name;
  }
  // A terminal that is not there: told in a box naming it, not left unseen.
  ts::Child c(ts::BinPath("curvemenu_driver"), {"List", dir_ / "report"},
              {"MVRPATH=" + (dir_ / "install"), "TRNDPATH=" + (dir_ / "Trends"),
               "DOVREL_TERMINAL=" + (dir_ / "no-terminal")});
  EXPECT_EQ(c.Wait(30000), 1);
  EXPECT_NE(ts::ReadFile(dir_ / "report").find("box " + (dir_ / "no-terminal") + ": "),
            std::string::npos)
      << ts::ReadFile(dir_ / "report");
  // A trend root or an installation longer than a path holds: cut, they would name another,
  // whose list would be shown or whose viewer started.
  const std::string trends = dir_.path() + "/" + std::string(249 - dir_.path().size(), 't');
  const std::string install = dir_.path() + "/" + std::string(254 - dir_.path().size(), 'i');
  ASSERT_EQ(trends.size(), 250u);  // "<trends>/Dial" cut at 255 leaves this one's
  ASSERT_EQ(install.size(), 255u);
  ASSERT_EQ(system(("mkdir -p " + trends + "/Dial " + install + "/bin && cp " +
                    (dir_ / "Trends/Dial/CurveMenu.dial") + " " + trends + "/Dial/ && cp " +
                    (dir_ / "install/bin/CurveWatch") + " " + install + "/bin/").c_str()),
            0);
  const std::pair<std::string, std::string> roots[] = {
      {dir_ / "install", trends + "tttttt"}, {install + "i", dir_ / "Trends"}};
  for (const auto& [mvr, trnd] : roots) {
    ts::Child run(ts::BinPath("curvemenu_driver"), {"Boiler", dir_ / "report"},
                  {"MVRPATH=" + mvr, "TRNDPATH=" + trnd, "CONFPATH=" + dir_.path()});
    EXPECT_EQ(run.Wait(30000), 1) << mvr << " " << trnd;
    EXPECT_TRUE(Recorded("viewer.rec", 200).empty()) << "no viewer started";
  }
}

TEST_F(CurveMenuProgram, WhereTheMenuOpens) {
  // At the last press without -x and -y.
  ASSERT_EQ(Run("dismiss", {}), 0);
  auto r = Report();
  ASSERT_EQ(r["menu"].size(), 4u);
  EXPECT_EQ(r["menu"][0], r["press"][0]);
  EXPECT_EQ(r["menu"][1], r["press"][1]);
  EXPECT_EQ(r["press"], (std::vector<int>{250, 160}));
  // At x 100 as asked; far right, moved back onto the console.
  ASSERT_EQ(Run("dismiss", {"-x", "100", "-y", "50"}), 0);
  r = Report();
  EXPECT_EQ(r["menu"][0], 100);
  EXPECT_EQ(r["menu"][1], 50);
  ASSERT_EQ(Run("dismiss", {"-x", "5000", "-y", "40"}), 0);
  r = Report();
  EXPECT_GT(r["menu"][2], 0);
  EXPECT_LE(r["menu"][0] + r["menu"][2], r["console"][0]);
  EXPECT_EQ(r["menu"][1], 40);
}

}  // namespace
