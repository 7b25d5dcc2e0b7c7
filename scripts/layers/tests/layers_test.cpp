// The include check on small trees of its own, with the project's own table.
#include "scripts/layers/layers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/testsupport.h"

namespace fs = std::filesystem;
using dovrel::test::Child;
using dovrel::test::TempDir;

namespace {

// A file to write, as a path below the test tree's root, and the full text of its include
// directive.
struct Include {
  const char* file;
  const char* line;
};

// Gives each test a fresh tree with a copy of the project's table and a set of stub headers. The
// table is the real one, so a change to scripts/layers.txt can change what these tests must
// expect.
class LayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The copy goes where check_layers looks by default, so the program can be run with the root
    // alone.
    fs::create_directories(dir_ / "scripts");
    fs::copy_file(std::string(DOVREL_SOURCE_DIR) + "/scripts/layers.txt",
                  dir_ / "scripts/layers.txt");
    std::string error;
    // A fatal failure here keeps the test body from running with a table that was not read.
    ASSERT_TRUE(layers::ReadTable(dir_ / "scripts/layers.txt", &table_, &error)) << error;
    // The headers the cases include, so that every include names a file of the tree.
    for (const char* header :
         {"platform/ipc/ipc.h", "platform/gui/widgets.h", "platform/gui/src/widget_p.h",
          "client/paths.h", "client/src/transport_internal.h", "server/Zarn/model.h",
          "server/Zarn/src/zarn_internal.h", "server/Zarn/tests/records_fixture.h",
          "gateways/NetGate/netgate.h", "toolkit/qvmsg.h", "outside/Ledgerline/histfile.h",
          "suite/dvlinit.h", "mimic/objects/gob.h", "mimic/objects/src/gob_p.h",
          "mimic/PanelSmith/smith.h", "trend/engine/trend.h", "report/form/form.h",
          "bench/raw_pingpong.h"})
      Write(header, "#pragma once\n");
  }

  // Creates the parent folders first, so a case can name a file in a new folder. A failed
  // assertion leaves only this helper; the caller goes on, with the test marked as failed.
  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(dir_ / rel).parent_path());
    ASSERT_TRUE(dovrel::test::WriteFile(dir_ / rel, text));
  }
  // Writes each file with its include as its second line.
  void WriteAll(const std::vector<Include>& includes) {
    for (const auto& i : includes) Write(i.file, std::string("// code\n") + i.line + "\n");
  }
  // Runs the check in the test's process and returns the number of reported lines, with their text
  // in *report.
  int Check(std::string* report) {
    std::ostringstream out;
    const int faults = layers::CheckTree(dir_.path(), table_, out);
    *report = out.str();
    return faults;
  }

  TempDir dir_;
  layers::Table table_;
};

TEST_F(LayersTest, AdmitsEveryLayerOnTheOnesBelow) {
  // Some cases pass for reasons other than the table: "widget_p.h" is found beside its includer,
  // gallery.cpp belongs to the module platform/gui and so may use its src/, and <vector> is
  // neither a file of the tree nor Qt. The last two files lie in tests/ folders, which the walk
  // does not enter.
  WriteAll({
      {"platform/gui/src/widgets.cpp", "#include \"platform/ipc/ipc.h\""},
      {"platform/gui/src/draw.cpp", "#include \"widget_p.h\""},
      {"platform/gui/src/paint.cpp", "#include <QPainter>"},
      {"platform/gui/src/image.cpp", "#include <QtGui/QImage>"},
      {"platform/gui/tools/gallery.cpp", "#include \"platform/gui/src/widget_p.h\""},
      {"client/src/valproc.cpp", "#include \"client/src/transport_internal.h\""},
      {"client/src/paths.cpp", "#include \"platform/ipc/ipc.h\""},
      {"server/Zarn/src/records.cpp", "#include \"server/Zarn/src/zarn_internal.h\""},
      {"server/Chimed/src/chimed.cpp", "#include \"server/Zarn/model.h\""},
      {"gateways/NetGate/src/req.cpp", "#include \"client/paths.h\""},
      {"outside/Ledgerscan/main.cpp", "#include \"outside/Ledgerline/histfile.h\""},
      {"toolkit/src/qvmsg.cpp", "#include \"platform/gui/widgets.h\""},
      {"demo/DemoPlant.cpp", "#include \"server/Zarn/model.h\""},
      {"suite/src/dvlinit.cpp", "#include \"toolkit/qvmsg.h\""},
      {"mimic/PanelView/main.cpp", "#include \"mimic/objects/gob.h\""},
      {"mimic/objects/src/gob.cpp", "#include \"mimic/objects/src/gob_p.h\""},
      {"trend/CurveWatch/main.cpp", "#include \"trend/engine/trend.h\""},
      {"report/ReportView/main.cpp", "#include \"report/form/form.h\""},
      {"admin/UserAdmin/main.cpp", "#include \"suite/dvlinit.h\""},
      {"dbtools/DbEdit/main.cpp", "#include \"client/paths.h\""},
      {"data/Export/main.cpp", "  #  include <vector>"},
      {"bench/gui_bench.cpp", "#include <QPainter>"},
      {"bench/records_bench.cpp", "#include \"server/Zarn/model.h\""},
      // Tests include what they test.
      {"client/tests/paths_test.cpp", "#include \"server/Zarn/tests/records_fixture.h\""},
      {"toolkit/tests/qvmsg_test.cpp", "#include <QWidget>"},
  });
  std::string report;
  EXPECT_EQ(Check(&report), 0) << report;
}

TEST_F(LayersTest, NamesFileAndIncludeOfEachWrongDirection) {
  // The NetGate case climbs three folders from gateways/NetGate/src and lands on
  // server/Zarn/model.h. test_only.cpp is refused although the tests belong to its own module.
  // platform/gui/widgets.h takes the place of the stub header, which shows that headers are
  // checked like sources.
  const std::vector<Include> wrong = {
      {"client/src/histread.cpp", "#include \"outside/Ledgerline/histfile.h\""},
      {"client/src/valproc.cpp", "#include \"server/Zarn/model.h\""},
      {"platform/ipc/src/ipc.cpp", "#include \"client/paths.h\""},
      {"server/Zarn/src/gate.cpp", "#include \"gateways/NetGate/netgate.h\""},
      {"toolkit/src/qvdb.cpp", "#include \"server/Zarn/model.h\""},
      {"outside/RIZIV/main.cpp", "#include \"server/Zarn/model.h\""},
      {"outside/UnitsServer/main.cpp", "#include \"toolkit/qvmsg.h\""},
      {"gateways/NetGate/src/req.cpp", "#include \"../../../server/Zarn/model.h\""},
      {"server/Chimed/src/chimed.cpp", "#include \"server/Zarn/src/zarn_internal.h\""},
      {"server/Zarn/src/test_only.cpp", "#include \"server/Zarn/tests/records_fixture.h\""},
      {"suite/src/dvlinit.cpp", "#include \"server/Zarn/model.h\""},
      {"suite/src/mimicidx.cpp", "#include \"mimic/objects/gob.h\""},
      {"mimic/PanelView/main.cpp", "#include \"mimic/PanelSmith/smith.h\""},
      {"trend/CurveWatch/main.cpp", "#include \"mimic/objects/src/gob_p.h\""},
      {"report/ReportView/main.cpp", "#include \"gateways/NetGate/netgate.h\""},
      {"toolkit/src/qvfield.cpp", "#include <QWidget>"},
      {"client/src/codepage.cpp", "#include <QtCore/QString>"},
      {"platform/gui/widgets.h", "#include <qwidget.h>"},
      {"scripts/tool.cpp", "#include \"client/paths.h\""},
  };
  WriteAll(wrong);
  // Has no include at all, so only the lack of a rule for its folder can report it.
  Write("newfolder/x.cpp", "int x;\n");
  std::string report;
  // 19 wrong includes and the one file without a rule make 20. The exact count also fails if a
  // stub header or an allowed include is reported.
  EXPECT_EQ(Check(&report), int(wrong.size()) + 1) << report;
  for (const auto& w : wrong) {
    // Steps over the 9 characters of "#include " and leaves the name with its quotes or brackets,
    // as the report prints it. Each case in this list must therefore begin with exactly that text.
    std::string include = w.line + std::string("#include ").size();
    EXPECT_NE(report.find(std::string(w.file) + ":2: includes " + include + ": "),
              std::string::npos)
        << w.file << " " << include << " not named in:\n" << report;
  }
  EXPECT_NE(report.find("newfolder/x.cpp: no line of the layers table is for its folder"),
            std::string::npos) << report;
  // The reason names the rule that refuses.
  EXPECT_NE(report.find("client/src/valproc.cpp:2: includes \"server/Zarn/model.h\": client/ "
                        "may include only platform/ client/"),
            std::string::npos) << report;
  // The private folder is named here rather than the allowed folders, because that check comes
  // before the table's rule.
  EXPECT_NE(report.find("mimic/objects/src/ is private to mimic/objects"), std::string::npos)
      << report;
  // The folders appear in the order of the table's qt line, so a change to that line has to be
  // made here too.
  EXPECT_NE(report.find("Qt headers only in platform/gui/src/ bench/"), std::string::npos)
      << report;
}

// Runs the built check_layers as a child process, since its exit status is what a calling script
// sees: 1 for refused includes, 0 for none, 2 for an unreadable table.
TEST_F(LayersTest, TheProgramFailsOnAWrongIncludeAndPassesOnceItIsGone) {
  WriteAll({{"client/src/histread.cpp", "#include \"outside/Ledgerline/histfile.h\""}});
  Child bad(dovrel::test::BinPath("check_layers"), {dir_.path()});
  ASSERT_TRUE(bad.ok());
  EXPECT_EQ(bad.Wait(30000), 1);

  // Writes the same file again, so the only wrong include of the tree is gone and nothing else has
  // changed.
  WriteAll({{"client/src/histread.cpp", "#include \"client/paths.h\""}});
  Child good(dovrel::test::BinPath("check_layers"), {dir_.path()});
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.Wait(30000), 0);

  // A table it cannot read is no pass either.
  Write("broken.txt", "client/ platform/\n");
  // The line has no colon. The table is named as second argument, so the good copy in scripts/ is
  // not used.
  Child broken(dovrel::test::BinPath("check_layers"), {dir_.path(), dir_ / "broken.txt"});
  ASSERT_TRUE(broken.ok());
  EXPECT_EQ(broken.Wait(30000), 2);
}

TEST(LayersTable, RefusesLinesItCannotRead) {
  TempDir dir;
  // In turn: no colon, a left folder without its final slash, a Qt folder without one, and nothing
  // left of the colon.
  for (const char* text : {"client/ platform/\n", "client : platform/\n", "qt : bench\n",
                           " : platform/\n"}) {
    ASSERT_TRUE(dovrel::test::WriteFile(dir / "t.txt", std::string("# head\n\n") + text));
    layers::Table table;
    std::string error;
    EXPECT_FALSE(layers::ReadTable(dir / "t.txt", &table, &error)) << text;
    EXPECT_NE(error.find("t.txt:3: "), std::string::npos) << error;
  }
  layers::Table table;
  std::string error;
  // A missing file fails as well; its message has no line number, so only the result is tested.
  EXPECT_FALSE(layers::ReadTable(dir / "missing.txt", &table, &error));
}

}  // namespace
