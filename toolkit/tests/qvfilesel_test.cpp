// The file selection dialog on a temporary tree, answered by typing, clicks on the selector's
// rows, the buttons and the window manager's close.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/windowfit.h"
#include "toolkit/qvfilesel.h"
#include "toolkit/qvmsg.h"
#include "toolkit/src/qvwtext.h"
#include "toolkit/tests/qvdialog_fixture.h"

namespace {

using dovrel::test::WriteFile;

class QvFileSelTest : public qvtest::DialogTest {
 protected:
  void SetUp() override {
    Install("qvfilesel_test", {"Qvfile_select_window.wgtd"});
    tree_ = files_.path();
    ASSERT_EQ(mkdir((files_ / "sub").c_str(), 0775), 0);
    ASSERT_EQ(mkdir((files_ / "sub/deeper").c_str(), 0775), 0);
    for (const char* f : {"a.dat", "b.txt", "notes", "sub/c.dat", "sub/deeper/d.dat"})
      ASSERT_TRUE(WriteFile(files_ / f, "x"));
  }

  // The dialog with the operator's acts; dir and name start as given.
  int Run(std::function<void(PtWidget_t*)> act, const std::string& start, const char* root, int mode,
          int name_fixed, const char* title = nullptr, const char* picture = nullptr) {
    snprintf(dir_, sizeof dir_, "%s", start.c_str());
    return Answered("Qvfile_select_window", act, [&] {
      return disp_file_select_dial(parent_, picture, title, nullptr, dir_, name_, root, nullptr,
                                   mode, name_fixed);
    });
  }
  static PtWidget_t* Sel(PtWidget_t* w) { return PtTestFind(w, "file_select"); }
  static bool ApplyBlocked(PtWidget_t* w) {
    return PtGetLong(PtTestFind(w, "file_select_apply"), Pt_ARG_FLAGS) & Pt_BLOCKED;
  }

  dovrel::test::TempDir files_;
  std::string tree_;
  char dir_[256] = "";
  char name_[49] = "";
};

// Rows of the tree without a root: "..", "sub/", "a.dat", "b.txt", "notes".
constexpr int kRowSub = 2, kRowA = 3, kRowB = 4;

TEST_F(QvFileSelTest, TypedNameEnablesApply) {
  name_[0] = '\0';
  bool blocked_empty = false, free_typed = false, blocked_cleared = false;
  std::string message;
  int r = Run([&](PtWidget_t* w) {
    PtWidget_t* field = PtTestFind(w, "file_select_name");
    blocked_empty = ApplyBlocked(w);
    message = PtTestText(PtTestFind(w, "file_select_message"));
    PtTestType(field, "ab");
    free_typed = !ApplyBlocked(w);
    PtTestKey(field, Pk_BackSpace, 0);
    PtTestKey(field, Pk_BackSpace, 0);
    blocked_cleared = ApplyBlocked(w);
    PtTestType(field, "new.dat");
    PtTestClick(PtTestFind(w, "file_select_apply"));
  }, tree_ + "/", nullptr, 's', 1);
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(blocked_empty);
  EXPECT_TRUE(free_typed);
  EXPECT_TRUE(blocked_cleared);
  EXPECT_EQ(message, qv_widget_text(Qvmsgtxt(25259, nullptr, nullptr, 0)));
  EXPECT_EQ(std::string(dir_), tree_);  // without its trailing '/'
  EXPECT_STREQ(name_, "new.dat");
  EXPECT_TRUE(ParentFree());
}

// Made as small as the operator can make it, the dialog keeps its list, the name and its buttons
// whole; made larger, the list takes the room, the name the width, and the name and the buttons
// stay under the list. Apply and Cancel were cut off and could not be reached. A picture whose
// window is smaller than its widgets opens grown to them, and is sized from there (the list
// took the room it had grown by a second time, past the window).
TEST_F(QvFileSelTest, TheDialogMadeSmallKeepsEveryControlWhole) {
  std::string small_picture =
      dovrel::test::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/toolkit/pict/Qvfile_select_window.wgtd");
  const size_t dim = small_picture.find("dim\n480,392\n");
  ASSERT_NE(dim, std::string::npos);
  small_picture.replace(dim, 12, "dim\n300,200\n");
  ASSERT_TRUE(WriteFile(install_ / "Pict/Qvfile_select_small.wgtd", small_picture));
  for (const auto& [picture, name_fixed] : {std::pair<const char*, int>{nullptr, 0}, {nullptr, 1},
                                            {"Qvfile_select_small.wgtd", 0}}) {
    SCOPED_TRACE(std::string(picture ? picture : "its own picture") + ", " + std::to_string(name_fixed));
    std::string small, large;
    PhArea_t opened{}, window{}, list{}, name{}, buttons{}, buttons_opened{};
    int r = Run([&](PtWidget_t* w) {
      PtWidgetArea(w, &opened);
      PtWidgetArea(PtTestFind(w, "file_select_buttons"), &buttons_opened);
      PtTestWindowResize(w, 40, 40);
      small = PtTestJoin(dovrel::test::ControlsNotWhole(w));
      PtTestWindowResize(w, static_cast<unsigned short>(opened.size.w + 100),
                         static_cast<unsigned short>(opened.size.h + 60));
      large = PtTestJoin(dovrel::test::ControlsNotWhole(w));
      PtWidgetArea(w, &window);
      PtWidgetArea(Sel(w), &list);
      PtWidgetArea(PtTestFind(w, "file_select_name"), &name);
      PtWidgetArea(PtTestFind(w, "file_select_buttons"), &buttons);
      PtTestClick(PtTestFind(w, "file_select_cancel"));
    }, tree_ + "/", nullptr, 's', name_fixed, nullptr, picture);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(small, "");
    EXPECT_EQ(large, "");
    EXPECT_EQ(window.size.w, opened.size.w + 100);
    EXPECT_EQ(list.pos.x + list.size.w + 8, window.size.w);
    EXPECT_EQ(name.pos.x + name.size.w + 8, window.size.w);
    EXPECT_GT(name.pos.y, list.pos.y + list.size.h);
    // As far above the window's bottom as they opened (14 pixels in the dialog's own picture).
    EXPECT_EQ(buttons.pos.y + buttons.size.h + opened.size.h - (buttons_opened.pos.y + buttons_opened.size.h),
              window.size.h);
    if (!picture) EXPECT_EQ(buttons_opened.pos.y + buttons_opened.size.h + 14, opened.size.h);
  }
}

// Enter in the name field applies the name typed.
TEST_F(QvFileSelTest, EnterAppliesTheName) {
  name_[0] = '\0';
  int r = Run([&](PtWidget_t* w) {
    PtWidget_t* field = PtTestFind(w, "file_select_name");
    PtTestType(field, "new.dat");
    PtTestKey(field, Pk_Return, 0);
  }, tree_ + "/", nullptr, 's', 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(std::string(dir_), tree_);
  EXPECT_STREQ(name_, "new.dat");
  EXPECT_TRUE(ParentFree());
}

// A save dialog opens with the keyboard in the name field, after the name proposed: what the
// operator types goes into the name and Enter applies it (it went to the selector, and Enter
// applied the proposed name, over the file of that name).
TEST_F(QvFileSelTest, TheKeyboardIsInTheNameToType) {
  snprintf(name_, sizeof name_, "a.dat");
  bool in_name = false;
  int r = Run([&](PtWidget_t* w) {
    PtTestWindowEvent(w, Ph_WM_FOCUS, 0);  // the window manager gives the new dialog the keyboard
    PtWidget_t* keyboard = PtContainerFindFocus(w);
    in_name = keyboard == PtTestFind(w, "file_select_name");
    if (!keyboard) return;
    PtTestType(keyboard, "2");
    PtTestKey(keyboard, Pk_Return, 0);
  }, tree_ + "/", nullptr, 's', 1);
  EXPECT_TRUE(in_name);
  EXPECT_EQ(r, 1);
  EXPECT_STREQ(name_, "a.dat2");
  EXPECT_TRUE(ParentFree());
}

TEST_F(QvFileSelTest, ClicksOnFilesAndDirectories) {
  strcpy(name_, "old");
  std::string after_single, title;
  bool still_open = false;
  int second = -5;
  int r = Run([&](PtWidget_t* w) {
    title = PtTestText(w);
    char d[256] = "/tmp", n[49] = "";
    second = disp_file_select_dial(parent_, nullptr, nullptr, nullptr, d, n, nullptr, nullptr, 'r', 0);
    PtTestSelectClicks(Sel(w), kRowA, 1);
    after_single = PtTestText(PtTestFind(w, "file_select_name"));
    still_open = PtTestIsVisible(w);
    // A double click on a directory opens it: its rows are "..", "deeper/", "c.dat".
    PtTestSelectClicks(Sel(w), kRowSub, 2);
    PtTestSelectClicks(Sel(w), 3, 2);
  }, tree_, nullptr, 's', 0);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(title, qv_widget_text(Qvmsgtxt(25526, nullptr, nullptr, 0)));
  EXPECT_EQ(after_single, "a.dat");
  EXPECT_TRUE(still_open);
  EXPECT_EQ(std::string(dir_), tree_ + "/sub");
  EXPECT_STREQ(name_, "c.dat");
  EXPECT_TRUE(ParentFree());
}

// Cancelled by its button, by the window manager's close or by Escape.
TEST_F(QvFileSelTest, CancelAndCloseLeaveTheBuffers) {
  enum { kButton, kClose, kEscape };
  for (int way : {kButton, kClose, kEscape}) {
    SCOPED_TRACE(way);
    strcpy(name_, "keep.dat");
    std::string typed;
    int r = Run([&](PtWidget_t* w) {
      PtTestSelectClicks(Sel(w), kRowB, 1);
      // Without name_fixed the name is not typed: it stays the one picked.
      PtTestType(PtTestFind(w, "file_select_name"), "zz");
      typed = PtTestText(PtTestFind(w, "file_select_name"));
      EXPECT_EQ(PtTestFind(w, "file_select_message"), nullptr);
      if (way == kClose) PtTestWindowClose(w);
      else if (way == kEscape) PtTestKey(PtTestFind(w, "file_select_name"), Pk_Escape, 0);
      else PtTestClick(PtTestFind(w, "file_select_cancel"));
    }, tree_, nullptr, 'r', 0, "Title");
    EXPECT_EQ(r, 0);
    EXPECT_EQ(typed, "b.txt");
    EXPECT_EQ(std::string(dir_), tree_);
    EXPECT_STREQ(name_, "keep.dat");
    EXPECT_TRUE(ParentFree());
  }
  // Refused: an empty directory, no name buffer.
  char empty[256] = "";
  EXPECT_EQ(disp_file_select_dial(parent_, nullptr, nullptr, nullptr, empty, name_, nullptr, nullptr, 'r', 0), 0);
  EXPECT_EQ(disp_file_select_dial(parent_, nullptr, nullptr, nullptr, dir_, nullptr, nullptr, nullptr, 'r', 0), 0);
  // No picture: -1.
  EXPECT_EQ(disp_file_select_dial(parent_, "none.wgtd", nullptr, nullptr, dir_, name_, nullptr, nullptr, 'r', 0), -1);
  EXPECT_TRUE(ParentFree());
}

TEST_F(QvFileSelTest, PatternAndRoot) {
  // A pattern: the directories and the .dat files only ("..", "sub/", "a.dat").
  int beyond = 0;
  int r = Run([&](PtWidget_t* w) {
    beyond = PtTestSelectClicks(Sel(w), 4, 1);
    PtTestSelectClicks(Sel(w), 3, 2);
  }, tree_, "*.dat", 'r', 0);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(beyond, -1);
  EXPECT_STREQ(name_, "a.dat");
  // A root: the tree starts there even when asked to start above, and never goes above it.
  std::string root = tree_ + "/sub", opened, back;
  int up = 0;
  r = Run([&](PtWidget_t* w) {
    up = PtTestSelectClicks(Sel(w), 3, 1);  // only "deeper/" and "c.dat": no ".."
    PtTestSelectClicks(Sel(w), 1, 2);       // into deeper: "..", "d.dat"
    opened = PtGetString(Sel(w), Pt_ARG_FS_ROOT_DIR);
    PtTestSelectClicks(Sel(w), 1, 2);       // back up to the root
    back = PtGetString(Sel(w), Pt_ARG_FS_ROOT_DIR);
    PtTestSelectClicks(Sel(w), 2, 2);
  }, tree_, root.c_str(), 'r', 0);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(up, -1);
  EXPECT_EQ(opened, root + "/deeper");
  EXPECT_EQ(back, root);
  EXPECT_EQ(std::string(dir_), root);
  EXPECT_STREQ(name_, "c.dat");
}

TEST_F(QvFileSelTest, ANameTypedAfterOpeningADirectoryGoesThere) {
  // Save As: a file clicked first, then a directory opened (and one opened and left again by
  // ".."): the name typed and applied belongs to the directory shown.
  struct Case {
    const char* what;
    std::vector<int> opened;  // rows double-clicked, in turn
    const char* dir;          // below the tree
  } cases[] = {
      {"into sub", {kRowSub}, "/sub"},
      {"into sub, then deeper", {kRowSub, 2}, "/sub/deeper"},
      {"into sub and back up", {kRowSub, 1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    name_[0] = '\0';
    int r = Run([&](PtWidget_t* w) {
      PtTestSelectClicks(Sel(w), kRowA, 1);
      for (int row : c.opened) PtTestSelectClicks(Sel(w), row, 2);
      PtWidget_t* field = PtTestFind(w, "file_select_name");
      PtTestKey(field, Pk_End, 0);
      for (size_t i = strlen("a.dat"); i > 0; --i) PtTestKey(field, Pk_BackSpace, 0);
      PtTestType(field, "new.dat");
      PtTestClick(PtTestFind(w, "file_select_apply"));
    }, tree_, nullptr, 's', 1);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(std::string(dir_), tree_ + c.dir);
    EXPECT_STREQ(name_, "new.dat");
  }
}

TEST_F(QvFileSelTest, ANameThatLeavesItsDirectoryIsNotApplied) {
  EXPECT_TRUE(qv_plain_file_name("a..b"));
  EXPECT_TRUE(qv_plain_file_name(".hidden"));
  for (const char* bad : {"../../System/DovrelStart", "sub/c.dat", "/etc/passwd", "..", ".", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(qv_plain_file_name(bad));
    // Typed into an empty field: Apply stays blocked and a click on it applies nothing.
    name_[0] = '\0';
    bool blocked = false;
    int r = Run([&](PtWidget_t* w) {
      PtTestType(PtTestFind(w, "file_select_name"), bad);
      blocked = ApplyBlocked(w);
      PtTestClick(PtTestFind(w, "file_select_apply"));
      PtTestClick(PtTestFind(w, "file_select_cancel"));
    }, tree_, nullptr, 's', 1);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(blocked);
    // Proposed by the caller: the same.
    snprintf(name_, sizeof name_, "%s", bad);
    r = Run([&](PtWidget_t* w) {
      blocked = ApplyBlocked(w);
      PtTestClick(PtTestFind(w, "file_select_apply"));
      PtTestClick(PtTestFind(w, "file_select_cancel"));
    }, tree_, nullptr, 's', 1);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(blocked);
    EXPECT_STREQ(name_, bad);
  }
}

// A name typed with a sign without a code named a file the list then showed as other letters
// ("€" as "тВм"): it is no name, Apply stays blocked and a click on it applies nothing.
// A name typed with a sign CP866 has no code for is refused in words under the name, until it
// is mended.
TEST_F(QvFileSelTest, ANameWithASignWithoutACodeIsNotApplied) {
  name_[0] = '\0';
  bool blocked = false, free_mended = false;
  std::string told, mended;
  int r = Run([&](PtWidget_t* w) {
    PtWidget_t* field = PtTestFind(w, "file_select_name");
    PtTestType(field, "цех—2.dat");
    blocked = ApplyBlocked(w);
    told = PtTestText(PtTestFind(w, "file_select_message"));
    PtTestClick(PtTestFind(w, "file_select_apply"));
    PtTestKey(field, Pk_End, 0);
    for (size_t i = strlen("—2.dat"); i > 0; --i) PtTestKey(field, Pk_BackSpace, 0);
    PtTestType(field, "-2.dat");
    free_mended = !ApplyBlocked(w);
    mended = PtTestText(PtTestFind(w, "file_select_message"));
    PtTestClick(PtTestFind(w, "file_select_cancel"));
  }, tree_, nullptr, 's', 1);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(blocked);
  EXPECT_EQ(told, qv_widget_text(Qvmsgtxt(29580, nullptr, nullptr, 0)));
  EXPECT_TRUE(free_mended);
  EXPECT_EQ(mended, qv_widget_text(Qvmsgtxt(25259, nullptr, nullptr, 0)));
  EXPECT_STREQ(name_, "");
}

// A tree under a directory named in UTF-8 with a dash ("Завод — 1"), or under a directory
// below it named in CP866 (as the system names its own): it is shown and listed, and a file
// clicked, named in UTF-8 with a dash or in CP866, is given as it is on disk, so that the
// caller opens the file listed. A name typed before and refused is told no more once a file
// is clicked.
TEST_F(QvFileSelTest, AFileIsGivenAsItIsOnDisk) {
  const std::string plant = files_ / "Завод — 1";
  ASSERT_EQ(mkdir(plant.c_str(), 0775), 0);
  const std::string recipes = plant + "/" + Utf8ToCp866("Рецепты");
  ASSERT_EQ(mkdir(recipes.c_str(), 0775), 0);
  const std::string cp866 = Utf8ToCp866("Котёл");
  const std::string typed = qv_widget_text(Qvmsgtxt(25259, nullptr, nullptr, 0));
  for (const std::string& dir : {plant, recipes}) {
    ASSERT_TRUE(WriteFile(dir + "/" + cp866, "x"));
    ASSERT_TRUE(WriteFile(dir + "/Рецепт — 1", "x"));
  }
  // Rows (the tree stays within the directory: no ".."): in the dashed directory the CP866
  // directory, the CP866 name, then the UTF-8 one; below it the two names.
  struct {
    const std::string& dir;
    int row;
    std::string disk, shown;
  } cases[] = {{plant, 2, cp866, "Котёл"},
               {plant, 3, "Рецепт — 1", "Рецепт — 1"},
               {recipes, 1, cp866, "Котёл"},
               {recipes, 2, "Рецепт — 1", "Рецепт — 1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(PathToUtf8((c.dir + "/" + c.disk).c_str()));
    name_[0] = '\0';
    std::string shown, refused, told;
    int r = Run([&](PtWidget_t* w) {
      PtTestType(PtTestFind(w, "file_select_name"), "цех—2.dat");
      refused = PtTestText(PtTestFind(w, "file_select_message"));
      PtTestSelectClicks(Sel(w), c.row, 1);
      shown = PtTestText(PtTestFind(w, "file_select_name"));
      told = PtTestText(PtTestFind(w, "file_select_message"));
      PtTestClick(PtTestFind(w, "file_select_apply"));
    }, c.dir, c.dir.c_str(), 'r', 1);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(shown, c.shown);
    EXPECT_NE(refused, typed);
    EXPECT_EQ(told, typed);
    EXPECT_EQ(std::string(dir_), c.dir);
    EXPECT_EQ(std::string(name_), c.disk);
  }
}

// A name longer than the name buffer (48 characters) is not applied cut, as another file's
// name: typed, it keeps Apply blocked; clicked in the list, it is not taken.
TEST_F(QvFileSelTest, ANameTooLongIsNotAppliedCut) {
  const std::string long_name(60, 'n');
  ASSERT_TRUE(WriteFile(files_ / (long_name + ".dat"), "x"));
  name_[0] = '\0';
  bool blocked_typed = false, blocked_clicked = false;
  std::string field_after_click;
  int r = Run([&](PtWidget_t* w) {
    PtWidget_t* field = PtTestFind(w, "file_select_name");
    PtTestType(field, long_name.c_str());
    blocked_typed = ApplyBlocked(w);
    PtTestClick(PtTestFind(w, "file_select_apply"));
    PtSetResource(field, Pt_ARG_TEXT_STRING, "", 0);
    // Rows: "..", "sub/", then the files by name: a.dat, b.txt, the long name, notes.
    PtTestSelectClicks(Sel(w), 5, 1);
    field_after_click = PtTestText(field);
    blocked_clicked = ApplyBlocked(w);
    PtTestClick(PtTestFind(w, "file_select_apply"));
    PtTestClick(PtTestFind(w, "file_select_cancel"));
  }, tree_ + "/", nullptr, 's', 1);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(blocked_typed);
  EXPECT_TRUE(blocked_clicked);
  EXPECT_EQ(field_after_click, "");
  EXPECT_STREQ(name_, "");
}

// A directory opened whose path is longer than the directory buffer (255 characters) takes no
// name: Apply stays blocked there, and the directory is never applied cut, as another one.
TEST_F(QvFileSelTest, ADirectoryTooLongTakesNoName) {
  const std::string start = tree_ + "/" + std::string(200, 'L');
  const std::string deep = start + "/" + std::string(60, 'M');
  ASSERT_EQ(mkdir(start.c_str(), 0775), 0);
  ASSERT_EQ(mkdir(deep.c_str(), 0775), 0);
  ASSERT_GT(deep.size(), 255u);
  name_[0] = '\0';
  bool blocked = false;
  int r = Run([&](PtWidget_t* w) {
    PtTestSelectClicks(Sel(w), 2, 2);  // rows: "..", the deep directory
    PtTestType(PtTestFind(w, "file_select_name"), "new.dat");
    blocked = ApplyBlocked(w);
    PtTestClick(PtTestFind(w, "file_select_apply"));
    PtTestClick(PtTestFind(w, "file_select_cancel"));
  }, start, nullptr, 's', 1);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(blocked);
  EXPECT_EQ(std::string(dir_), start);
  EXPECT_STREQ(name_, "");
  // Back up to a directory that fits: the name is taken there.
  r = Run([&](PtWidget_t* w) {
    PtTestSelectClicks(Sel(w), 2, 2);
    PtTestSelectClicks(Sel(w), 1, 2);
    PtTestType(PtTestFind(w, "file_select_name"), "new.dat");
    PtTestClick(PtTestFind(w, "file_select_apply"));
  }, start, nullptr, 's', 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(std::string(dir_), start);
  EXPECT_STREQ(name_, "new.dat");
}

}  // namespace
