// Damaged dialog files of the suite: read, their includes spliced in, and built into menus and
// menu bars. Every input must give a text and its menus (or nothing), never a crash, a hang or
// a read outside a buffer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/widgets.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvldial.h"

namespace {

namespace ts = dovrel::test;

class DialogFileFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PtInit("dvldial_fuzz_test"), 0);
    ts::WriteFile(tmp_ / "sub.dial", "Open|1;\nSave|2^~;\n-;\nMore@" + tmp_.path() + "/deeper;\n");
    ts::WriteFile(tmp_ / "deeper.dial", "One|x#helv10;Two|y;\n");
    PhArea_t area{{0, 0}, {300, 200}};
    PtArg_t arg;
    PtSetArg(&arg, Pt_ARG_AREA, &area, 0);
    window_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &arg);
    bar_ = PtCreateWidget(PtMenuBar, window_, 0, nullptr);
    PtRealizeWidget(window_);
  }
  void TearDown() override { PtDestroyWidget(window_); }

  void Load(const std::string& bytes) {
    const std::string path = tmp_ / "fuzz.dial";
    unlink(path.c_str());  // a file written over is flushed to the disk when closed: slow
    ts::WriteFile(path, bytes);
    char* text = DvlLoadDialog(path.c_str());
    if (!text) return;
    text = DvlDialExpEmb(text);
    ASSERT_NE(text, nullptr);
    // Menus of the longest lists: the toolkit's list test builds them (building one takes a
    // time that grows with the square of its items).
    size_t items = 0;
    for (const char* p = text; *p; ++p) items += *p == ';';
    if (items <= 4000) {
      std::string copy = text;
      PtWidget_t* menu = DvlCreateMenu(window_, copy.data(), nullptr, 0);
      if (menu) {
        PtRealizeWidget(menu);
        PtDestroyWidget(menu);
      }
      copy = text;
      DvlCreateSimpleMenu(bar_, copy.data(), nullptr);
      PtClearWidget(bar_);
    }
    std::free(text);
    PtProcessPending();
  }

  ts::TempDir tmp_;
  PtWidget_t* window_ = nullptr;
  PtWidget_t* bar_ = nullptr;
};

TEST_F(DialogFileFuzz, DamagedDialogFilesGiveMenus) {
  std::vector<ts::FuzzSeed> seeds = {
      {"menu",
       "<&Units#helv10>m|1;km|2^~;-;&Other|3#helv14!spare;\n"
       "File@(Open|10;Save@(As|11;Copy|12)^~;Close|13);\n"
       "Sub@" + tmp_.path() + "/sub;Missing@none|7;\n",
       {}},
      {"bar", "&File|F#helv10;&Edit|E;\r\nView|V)Help|H;", {}},
  };
  EXPECT_GT(ts::FuzzLoader(seeds, ts::FuzzRuns(600), [&](const std::string& b) { Load(b); }), 0);
}

// Inputs that once took minutes, now refused when read (a text longer than any dialog text):
// the menu seed with an overlong run of '@' inserted and its last line repeated (input 3464 of
// a run whose temporary directory has a path of 20 characters), and a run of 70,000 '@' after
// the title's '<', repeated (input 887 under the test runner's temporary directory). Each was
// read whole and built into a menu of as many cascades as it held '@'.
TEST_F(DialogFileFuzz, OverlongRunsOfCascadesAreRefused) {
  std::string input3464 =
      "<&Units#helv10>m|1;km|2^~;-;&Other|3#helv14!spare;\n"
      "File@(Open|10;Save@(As|11;Copy|12)^~;Close|13);\n";
  for (int i = 0; i < 1724; ++i)
    input3464 += "Sub" + std::string(512, '@') + tmp_.path() + "/sub;Missing@none|7;\n";
  std::string input887;
  for (int i = 0; i < 9; ++i) input887 += "<" + std::string(70000, '@') + "&Un";
  const std::vector<ts::FuzzSeed> seeds = {{"input 3464", input3464, {}},
                                           {"input 887", input887, {}}};
  for (const ts::FuzzSeed& seed : seeds) {
    SCOPED_TRACE(seed.name);
    const std::string path = tmp_ / "fuzz.dial";
    ts::WriteFile(path, seed.bytes);
    char* text = DvlLoadDialog(path.c_str());
    EXPECT_EQ(text, nullptr);
    std::free(text);
  }
  EXPECT_EQ(ts::FuzzLoader(seeds, 0, [&](const std::string& b) { Load(b); }), 2);
}

}  // namespace
