// Line styles: the style file, the built-in styles, the style menu, a line widget given a
// style and drawing in a style into memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/paths.h"
#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/deepdir.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvlstyle.h"
#include "toolkit/qvmsg.h"
#include "toolkit/src/qvwtext.h"

namespace {

using dovrel::test::WriteFile;

// A table entry in a form that can be compared and printed. The defaulted comparison covers both
// the name and the dashes, and the output operator lets a failed check show them.
struct Style {
  std::string name;
  std::vector<int> dashes;
  bool operator==(const Style&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Style& s) {
  os << s.name << ":";
  for (int d : s.dashes) os << " " << d;
  return os;
}

// Names and dash lengths are copied, so a result stays valid after the table is freed or read
// again. Only the first count lengths of an entry are taken; a solid line has none.
std::vector<Style> Table() {
  std::vector<Style> out;
  for (int i = 0; i < QvLineStyleCnt; ++i)
    out.push_back({QvLineStyle[i]->name,
                   std::vector<int>(QvLineStyle[i]->dashes, QvLineStyle[i]->dashes + QvLineStyle[i]->count)});
  return out;
}

class QvLineStyleTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(PtInit("qvlstyle_test"), 0); }
  void TearDown() override {
    // The count is needed to free the entries, so it is cleared only afterwards. Each test then
    // starts with an empty table.
    free_line_style_array(QvLineStyle, QvLineStyleCnt);
    QvLineStyleCnt = 0;
  }
  dovrel::test::TempDir dir_;
};

TEST_F(QvLineStyleTest, FileStylesAndTheBuiltInOnes) {
  const std::vector<Style> built_in = {
      {"Solid", {}}, {"Dotted", {1}}, {"Big Dots", {2}}, {"Dashed", {8, 4}},
      {"Long Dashes", {32, 4}}, {"Dash Dot Dot", {32, 2, 1, 2, 1, 2}},
      {"Long Pattern", {3, 2, 5, 2, 8, 2, 11, 2, 13, 2, 11, 2, 8, 2, 5, 2}},
      {"Complex", {16, 1, 12, 2, 9, 3, 6}}};
  struct Case {
    const char* text;  // nullptr: no file
    std::vector<Style> styles;
  };
  const Case cases[] = {
      {"Fine,\\1\\1\nWide,\\40\\10\n", {{"Fine", {1, 1}}, {"Wide", {32, 8}}}},
      {"NoComma\\10\nEmpty,\n\nStops,\\10\\0\\4\r\nSkips,\\x\\3\n", {{"Stops", {8}}, {"Skips", {3}}}},
      {"", built_in},
      {nullptr, built_in},
  };
  // Lengths are octal: "\40\10" gives 32 and 8. A line without a comma or without lengths is
  // dropped, a zero ends the list so that "\10\0\4" gives only 8, and "\x" is passed over while
  // the 3 after it is kept. Each read replaces the whole table, so nothing of the case before
  // remains.
  for (const Case& c : cases) {
    std::string path = dir_ / "QvLineStyles.def";
    if (c.text) ASSERT_TRUE(WriteFile(path, c.text));
    else path = dir_ / "missing.def";
    EXPECT_EQ(QvCreateLineStyleList(path.c_str()), (int)c.styles.size());
    EXPECT_EQ(Table(), c.styles) << (c.text ? c.text : "(none)");
    // The stored file name tells where the table came from: the path if the file gave the styles,
    // empty if the built-in ones were used.
    EXPECT_STREQ(QvDefLineStyleFname, c.styles == built_in ? "" : path.c_str());
  }
  // Reading the file alone: 0 with the path in the reason.
  EXPECT_EQ(QvCreateLSListFromFile((dir_ / "missing.def").c_str()), 0);
  EXPECT_NE(strstr(PW_err_msg, "missing.def"), nullptr) << PW_err_msg;
  // Seventeen styles: the first sixteen are kept.
  std::string many;
  for (int i = 1; i <= 17; ++i) many += "S" + std::to_string(i) + ",\\" + std::to_string(i) + "\n";
  ASSERT_TRUE(WriteFile(dir_ / "many.def", many));
  EXPECT_EQ(QvCreateLineStyleList((dir_ / "many.def").c_str()), 16);
  // Index 15 is the last of the sixteen slots, so finding S16 there shows that S17 was dropped and
  // not an earlier style.
  EXPECT_STREQ(QvLineStyle[15]->name, "S16");
}

// With no Dial directory beside the working one, the styles come from the installation's
// Dial directory, read whole under a root of 234 bytes: not from QvLineStyles.de beside the
// file, which its path cut to 255 bytes names.
TEST_F(QvLineStyleTest, TheInstallationsStylesUnderALongRoot) {
  // The root has 255 - 21 = 234 bytes, so the full path ending in ".def" has 256. Cut to 255 it
  // would lose just the "f" and name the second file, whose style "Cut" would then show up in the
  // table.
  const std::string root = dovrel::test::DeepDir(dir_.path(), 255 - strlen("/Dial/QvLineStyles.de"));
  ASSERT_NE(root, "");
  ASSERT_EQ(mkdir((root + "/Dial").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir_ / "work").c_str(), 0755), 0);
  ASSERT_TRUE(WriteFile(root + "/Dial/QvLineStyles.def", "Whole,\\1\n"));
  ASSERT_TRUE(WriteFile(root + "/Dial/QvLineStyles.de", "Cut,\\2\n"));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The new working directory has no Dial directory beside it, which leaves the installation's as
  // the source. The old directory was saved above so that it can be restored.
  ASSERT_EQ(chdir((dir_ / "work").c_str()), 0);
  const char* was = getenv("MVRPATH");
  // The value is copied because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  const std::string mvr = was ? was : "";
  setenv("MVRPATH", root.c_str(), 1);
  // The paths are reset after each change of MVRPATH, here and after it is restored, so that none
  // worked out under the other root stays in use.
  ZarnPathsReset();
  QvChangeWidgetsLineStyle(nullptr, 0, 0, -1);  // loads the table
  if (was) setenv("MVRPATH", mvr.c_str(), 1);
  else unsetenv("MVRPATH");
  ZarnPathsReset();
  // Environment and directory are restored before the table is compared, so a mismatch does not
  // disturb the tests that follow.
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(Table(), (std::vector<Style>{{"Whole", {1}}}));
}

// The callback is a plain function and cannot capture anything, so it records the choices in this
// global. The menu test clears it before each pass.
std::vector<std::string> g_chosen;
int Chosen(PtWidget_t* item, void*, PtCallbackInfo_t*) {
  // Each item carries its style index as decimal text in its user data, which is how a callback
  // learns what was chosen.
  g_chosen.push_back(static_cast<const char*>(PtGetData(item, Pt_ARG_USER_DATA, nullptr)));
  return Pt_CONTINUE;
}

TEST_F(QvLineStyleTest, MenuItemsCarryTheirIndexAndShowTheStyle) {
  // With no file given, the table holds the eight built-in styles. The checks below rely on their
  // order, for example Dashed at 3 with lengths 8 and 4.
  ASSERT_EQ(QvCreateLineStyleList(nullptr), 8);
  for (int as_text : {0, 1}) {
    g_chosen.clear();
    PtWidget_t* menu = QvCreateLineStyleMenu(nullptr, Chosen, "", nullptr, 2 * Pg_DASH_SCALE_1,
                                             Pg_RED, 0, as_text, 1);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(std::string(PtGetString(menu, Pt_ARG_MENU_TITLE)),
              qv_widget_text(Qvmsgtxt(25525, nullptr, nullptr, 0)));
    EXPECT_TRUE(PtGetLong(menu, Pt_ARG_MENU_FLAGS) & Pt_MENU_TRANSIENT);
    EXPECT_FALSE(PtGetLong(menu, Pt_ARG_MENU_FLAGS) & Pt_MENU_AUTO);
    std::vector<PtWidget_t*> items;
    // This walk yields the items in table order, so items[i] stands for style i.
    for (PtWidget_t* w = PtWidgetChildFront(menu); w; w = PtWidgetBrotherInFront(w)) items.push_back(w);
    ASSERT_EQ(items.size(), 8u);
    for (PtWidget_t* item : items) {
      EXPECT_EQ(PtWidgetClass(item), as_text ? PtLabel : PtLine);
      EXPECT_EQ(PtGetLong(item, Pt_ARG_COLOR), (long)Pg_RED);
      // The pointer over an item is the finger of the other menus, not "not allowed".
      EXPECT_EQ(PtGetLong(item, Pt_ARG_CURSOR_TYPE), (long)Ph_CURSOR_FINGER);
    }
    if (as_text) {
      EXPECT_STREQ(PtTestText(items[5]), "Dash Dot Dot");
    } else {
      intptr_t len = 0;
      const auto* dashes = static_cast<const unsigned char*>(PtGetData(items[3], Pt_ARG_DASH_LIST, &len));
      ASSERT_EQ(len, 2);
      EXPECT_EQ(dashes[0], 8);
      EXPECT_EQ(dashes[1], 4);
      EXPECT_EQ(PtGetLong(items[3], Pt_ARG_DASH_SCALE), 2 * Pg_DASH_SCALE_1);
      // The solid style has no dashes, so the length read before, 2, must be replaced by 0.
      PtGetData(items[0], Pt_ARG_DASH_LIST, &len);
      EXPECT_EQ(len, 0);
    }
    // The menu is realized again before each click, so every choice starts from a shown menu. The
    // indexes include both ends of the table, 0 and 7.
    for (int i : {0, 1, 2, 7}) {
      PtRealizeWidget(menu);
      PtTestClick(items[i]);
    }
    EXPECT_EQ(g_chosen, (std::vector<std::string>{"0", "1", "2", "7"}));
    PtDestroyWidget(menu);
  }
}

TEST_F(QvLineStyleTest, LineWidgetTakesTheStyle) {
  ASSERT_EQ(QvCreateLineStyleList(nullptr), 8);
  PhArea_t area{{100, 100}, {120, 20}};
  PtArg_t a[2];
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  PtSetArg(&a[1], Pt_ARG_FILL_COLOR, Pg_WHITE, 0);
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 2, a);
  PhArea_t line_area{{0, 0}, {100, 15}};
  // The line starts at x = 10 and so does its dash pattern, so the pixel positions below count
  // from 10.
  const PhPoint_t points[2] = {{10, 7}, {90, 7}};
  PtSetArg(&a[0], Pt_ARG_AREA, &line_area, 0);
  PtSetArg(&a[1], Pt_ARG_POINTS, points, 2);
  PtWidget_t* line = PtCreateWidget(PtLine, window, 2, a);
  PtRealizeWidget(window);
  QvChangeWidgetsLineStyle(line, 3, 0, Pg_RED);  // 8 on, 4 off
  PtTestWait(20);
  EXPECT_EQ(PtGetLong(line, Pt_ARG_COLOR), (long)Pg_RED);
  // Eight pixels on cover 10 to 17, four off cover 18 to 21, and the next dash starts at 22. The
  // edges are tested, so a shift of one pixel fails.
  for (int x : {10, 17, 22}) EXPECT_EQ(PtTestPixel(line, x, 7), (unsigned long)Pg_RED) << x;
  for (int x : {18, 21}) EXPECT_NE(PtTestPixel(line, x, 7), (unsigned long)Pg_RED) << x;
  // Twice the scale: 16 on, 8 off; a colour below 0 keeps the colour.
  QvChangeWidgetsLineStyle(line, 3, 2 * Pg_DASH_SCALE_1, -1);
  PtTestWait(20);
  // At twice the scale the first dash covers 10 to 25 and the gap 26 to 33, so 24 is still red and
  // 28 is not.
  EXPECT_EQ(PtTestPixel(line, 24, 7), (unsigned long)Pg_RED);
  EXPECT_NE(PtTestPixel(line, 28, 7), (unsigned long)Pg_RED);
  // Outside the table: nothing changes.
  QvChangeWidgetsLineStyle(line, 8, 0, Pg_BLUE);
  QvChangeWidgetsLineStyle(line, -1, 0, Pg_BLUE);
  EXPECT_EQ(PtGetLong(line, Pt_ARG_COLOR), (long)Pg_RED);
  PtDestroyWidget(window);
}

TEST_F(QvLineStyleTest, DrawingInAStyle) {
  ASSERT_EQ(QvCreateLineStyleList(nullptr), 8);
  PhImage_t image;
  memset(&image, 0, sizeof image);
  image.type = Pg_IMAGE_DIRECT_888;
  PhDim_t dim{60, 10};
  PmMemoryContext_t* mc = PmMemCreateMC(&image, &dim, nullptr);
  PhDrawContext_t* previous = PmMemStart(mc);
  // Clears the image to white, draws one line in the style and returns the first 24 pixels of its
  // row as text. Without the clearing, the dashes of the previous call would still show in the
  // gaps.
  auto row = [&](int index) {
    PgSetFillColor(Pg_WHITE);
    PgDrawIRect(0, 0, 59, 9, Pg_DRAW_FILL);
    PgSetStrokeColor(Pg_BLACK);
    QvSetLineStyle(index, 0, Pg_BLACK, Pg_BLACK);
    PgDrawILine(0, 5, 59, 5);
    // The drawing must be flushed into the image before its pixels are read.
    PmMemFlush(mc, &image);
    std::string on;
    for (int x = 0; x < 24; ++x) on += PiGetPixelRGB(&image, x, 5) == Pg_BLACK ? '#' : '.';
    return on;
  };
  // Eight on and four off repeat every 12 pixels, so 24 pixels hold the pattern exactly twice.
  EXPECT_EQ(row(3), "########....########....");
  EXPECT_EQ(row(8), std::string(24, '#'));  // the count itself: style 0
  // Drawing replaces an index outside the table with the solid style, whereas the call for a line
  // widget leaves the widget as it was.
  EXPECT_EQ(row(-2), std::string(24, '#'));
  PmMemStop(mc);
  PmMemReleaseMC(mc);
  PhDCSetCurrent(previous);
  PhReleaseImage(&image);
}

}  // namespace
