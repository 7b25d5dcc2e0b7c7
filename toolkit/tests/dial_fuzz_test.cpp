// Damaged ".dial" files: read, expanded, counted, looked up, and built into pop-up menus, menu
// bars and lists. Every input must give an answer (a list or an error), never a crash, a hang
// or a read outside a buffer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/dial.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvlist.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"

namespace {

using dovrel::test::FuzzLoader;
using dovrel::test::FuzzRuns;
using dovrel::test::FuzzSeed;
using dovrel::test::ReadFile;
using dovrel::test::TempDir;
using dovrel::test::WriteFile;

class DialFuzz : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PtInit("dial_fuzz_test"), 0);
    strcpy(PW_exec_name, "prog");
    strcpy(PW_Root_Dir, tmp_.path().c_str());
    PW_Run_Dir[0] = '\0';
    mkdir((tmp_ / "Dial").c_str(), 0775);
    mkdir((tmp_ / "Dial/prog").c_str(), 0775);
    // Files the lists include.
    WriteFile(tmp_ / "Dial/prog/sub.dial", "Open|1;\nSave|2^~;\n-;\nMore@deeper.dial;\n");
    WriteFile(tmp_ / "Dial/prog/deeper.dial", "One|x#TextFont12;Two|y;\n");
    PhArea_t area{{0, 0}, {300, 200}};
    PtArg_t arg;
    PtSetArg(&arg, Pt_ARG_AREA, &area, 0);
    window_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &arg);
    PtSetParentWidget(window_);
    bar_ = PtCreateWidget(PtMenuBar, window_, 0, nullptr);
    list_ = PtCreateWidget(PtList, window_, 0, nullptr);
    combo_ = PtCreateWidget(PtComboBox, window_, 0, nullptr);
    PtRealizeWidget(window_);
  }
  void TearDown() override {
    PtDestroyWidget(window_);
    PW_exec_name[0] = '\0';
    PW_Root_Dir[0] = '\0';
  }

  // Everything the toolkit does with a list file, on one file's bytes.
  // max_menu: the longest list built into menus.
  void Load(const std::string& bytes, int max_menu = 4000) {
    const std::string path = tmp_ / "Dial/prog/fuzz.dial";
    unlink(path.c_str());  // a file written over is flushed to the disk when closed: slow
    WriteFile(path, bytes);
    short count = 0;
    char* text = make_dial_list_from_file(nullptr, 0, path.c_str(), &count);
    if (text) {
      const std::string list = text;
      dial_item_cnt(text, 0);
      for (int i = 0; i < 4; ++i) {
        get_dial_item_by_index(text, i, 0);
        get_dial_item_by_index(text, i, 1);
      }
      is_item_in_list(text, "Save", 0, 0, 0);
      int number = 2;
      char found[32];
      get_dial_item_text2(text, found, &number, 'n', sizeof found - 1);
      get_dial_item_tag2(text, 0, "Open", found, 's', sizeof found - 1);
      std::vector<char> filtered(list.size() + 64);
      filter_dial_list(filtered.data(), static_cast<int>(filtered.size()), text, "+O_,-_x", 0, 0, 0);
      std::string sorted = list;
      QvSortDialList(sorted.data(), 1, 1, 1);
      short items = 0;
      char** array = make_ptr_array_from_dial(text, &items, 200);
      free_cptr_array(array, items);

      // Menus of the longest lists: the test of 37,000 items below (the toolkit of windows
      // takes a time that grows with the square of the items to build one).
      if (dial_item_cnt(text, 0) > max_menu) {
        free(text);
        return;
      }
      std::string copy = list;
      PtWidget_t* menu = QvCreateMenu(window_, copy.data(), nullptr, 0, "T", nullptr, 1);
      if (menu) {
        PtRealizeWidget(menu);
        PtDestroyWidget(menu);
      }
      copy = list;
      QvCreateSimpleMenu(bar_, copy.data(), nullptr, 0);
      PtClearWidget(bar_);
      char selected[QV_LIST_SEL_TEXT_MAX + 1] = "Open";
      short index = 0;
      UpdateListWidgetList(list_, text, 1, 0, selected, &index, 10);
      UpdateListWidgetList(combo_, text, 1, 0, selected, &index, 0);
      free(text);
    }
    char* texts[8] = {};
    int slots = 8;
    get_dial_item(path.c_str(), texts, &slots, 'A');
    for (char*& t : texts) free(t);
    int tag = 1;
    char line[256];
    get_dial_item_text(path.c_str(), line, &tag, 'n', sizeof line - 1);
    get_dial_item_tag(path.c_str(), "Save", line, 's', sizeof line - 1);
    char* lines[16] = {};
    int got = 0;
    Qv_build_list_from_dial_file(path.c_str(), lines, &got, 16);
    for (char*& l : lines) free(l);
    PtProcessPending();
  }

  TempDir tmp_;
  PtWidget_t* window_ = nullptr;
  PtWidget_t* bar_ = nullptr;
  PtWidget_t* list_ = nullptr;
  PtWidget_t* combo_ = nullptr;
};

TEST_F(DialFuzz, DamagedListFilesGiveAListOrAnError) {
  std::vector<FuzzSeed> seeds = {
      {"menu",
       "<&Units#TextFont12>m|1;km|2^~;-;&Other|3#TextFont9;\n"
       "File@(Open|10;Save@(As|11;Copy|12)^~;Close|13);\n"
       "Gone!;Sub@sub.dial;Off@sub.dial^~;Missing@none.dial|7;\n",
       {}},
      {"codes", "Off|0;\r\nOn|1;\r\nFault|2;\r\nManual|0x10;\r\nAuto|-1;\r\n", {}},
      {"bar", "&File|F#TextFont10;&Edit|E;\nView|V)Help|H;", {}},
  };
  EXPECT_GT(FuzzLoader(seeds, FuzzRuns(1000), [&](const std::string& b) { Load(b); }), 0);
}

// A file of 37,000 empty items, a pop-up menu of as many empty lines: built, shown and torn
// down in a few seconds. Its teardown took each item out of the shown menu one at a time,
// the menu measuring itself again each time: more than five minutes.
TEST_F(DialFuzz, AListOfThirtySevenThousandEmptyItems) {
  std::vector<FuzzSeed> seeds = {{"empty items", std::string(37000, ';'), {}}};
  EXPECT_EQ(FuzzLoader(seeds, 0, [&](const std::string& b) { Load(b, 37000); }, 30), 1);
}

// A list nested deeper than any menu (a damaged or hostile file) is refused when it is read,
// with an error that says so; one nested to the bound is read and built into a menu whole.
TEST_F(DialFuzz, NestingBeyondTheBoundIsRefusedWhenRead) {
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "Sub" + std::to_string(i) + "@(Item|" + std::to_string(i) + ";";
    return s + "Last|x" + std::string(static_cast<size_t>(depth), ')') + ";\n";
  };
  const std::string path = tmp_ / "Dial/prog/deep.dial";
  // The deepest a file can nest: "a@(" over and over, as far as a list is read.
  std::string deepest;
  while (deepest.size() + 3 <= static_cast<size_t>(QV_DIAL_MAX_TEXT)) deepest += "a@(";
  for (int depth : {QV_DIAL_MAX_MENU_DEPTH + 1, 3218, 0}) {
    SCOPED_TRACE(depth);
    WriteFile(path, depth ? nested(depth) : deepest);
    PW_err_msg[0] = '\0';
    short count = -1;
    EXPECT_EQ(make_dial_list_from_file(nullptr, 0, path.c_str(), &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_NE(std::string(PW_err_msg).find(path), std::string::npos) << PW_err_msg;
    EXPECT_NE(std::string(PW_err_msg).find(std::to_string(QV_DIAL_MAX_MENU_DEPTH)), std::string::npos)
        << PW_err_msg;
    // The whole of the fuzz test's handling, on the Release build too.
    Load(ReadFile(path));
  }
  // An include nested past the bound is refused as well.
  WriteFile(tmp_ / "Dial/prog/inner.dial", nested(QV_DIAL_MAX_MENU_DEPTH));
  WriteFile(path, "Top@(Outer@inner.dial);");
  EXPECT_EQ(make_dial_list_from_file(nullptr, 0, path.c_str(), nullptr), nullptr);
  // At the bound: read, built, shown and torn down.
  WriteFile(path, nested(QV_DIAL_MAX_MENU_DEPTH));
  char* text = make_dial_list_from_file(nullptr, 0, path.c_str(), nullptr);
  ASSERT_NE(text, nullptr) << PW_err_msg;
  PtWidget_t* menu = QvCreateMenu(window_, text, nullptr, 0, "T", nullptr, 1);
  ASSERT_NE(menu, nullptr);
  int depth = 0;  // the menus on the longest way down: the menu and its sub-menus
  for (PtWidget_t* w = PtWidgetFamily(menu, nullptr); w; w = PtWidgetFamily(menu, w)) {
    int menus = 0;
    for (PtWidget_t* up = w; up; up = up == menu ? nullptr : PtWidgetParent(up))
      menus += PtWidgetClass(up) == PtMenu;
    depth = std::max(depth, menus);
  }
  EXPECT_EQ(depth, QV_DIAL_MAX_MENU_DEPTH + 1);  // the menu and its sub-menus
  PtRealizeWidget(menu);
  PtDestroyWidget(menu);
  free(text);
}

}  // namespace
