// The font list and its dialog list, and the numbering of consoles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/gui/events.h"
#include "platform/gui/widgets.h"
#include "toolkit/dial.h"
#include "toolkit/qvfont.h"

namespace {

// Checks the toolkit's font table, the dialog list made from it, and the numbering of consoles by
// their screen area. Qvbuild_font_list fills the shared QvFontList and QvFontCount; lookups and
// the dialog list are then checked against that table, so the build has to come first. The console
// tests use no fonts: one passes plain rectangles, the other asks about the running display.
TEST(QvFonts, BuiltInTableMeasuredAndAsDialogList) {
  ASSERT_EQ(PtInit("qvfont_test"), 0);
  // Another source leaves the list empty.
  EXPECT_EQ(Qvbuild_font_list("fonts.def"), 0);
  EXPECT_EQ(QvFontCount, 0);
  EXPECT_EQ(Qvget_font_index("cour12"), -1);

  EXPECT_EQ(Qvbuild_font_list(nullptr), 41);
  EXPECT_EQ(Qvbuild_font_list(""), 41);  // built again over the same slots
  EXPECT_EQ(QvFontCount, 41);
  // Names match whatever their case: HELV12B finds the entry helv12b.
  EXPECT_EQ(Qvget_font_index("HELV12B"), 9);
  // The table holds cour12 twice, at 0 and at 26 (see the entries below); a lookup gives the
  // first.
  EXPECT_EQ(Qvget_font_index("cour12"), 0);
  EXPECT_EQ(Qvget_font_index("helv24bi"), 24);
  EXPECT_EQ(Qvget_font_index("cour8bi"), 40);
  EXPECT_EQ(Qvget_font_index("times12"), -1);
  EXPECT_EQ(Qvget_font_index(nullptr), -1);
  const struct {
    int index;
    const char* shown;
    const char* font;
  } entries[] = {{0, "courier 12", "cour12"},       {1, "helvetica8", "helv8"},
                 {12, "helvetica24 bold", "helv24b"}, {13, "helvetica8 italic", "helv8i"},
                 {19, "helvetica8 bold italic", "helv8bi"}, {26, "courier 12", "cour12"},
                 {28, "courier 10 italic", "cour10i"}, {33, "courier 14 bold", "cour14b"},
                 {36, "courier 14 bold italic", "cour14bi"}, {38, "courier 8 italic", "cour8i"}};
  for (const auto& e : entries) {
    SCOPED_TRACE(e.index);
    EXPECT_STREQ(QvFontList[e.index]->display_name, e.shown);
    EXPECT_STREQ(QvFontList[e.index]->font_name, e.font);
  }
  // Each font is measured; a larger size is taller.
  for (int i = 0; i < QvFontCount; ++i) {
    EXPECT_GT(QvFontList[i]->width, 0) << i;
    EXPECT_GT(QvFontList[i]->height, 1) << i;
  }
  EXPECT_GT(QvFontList[6]->height, QvFontList[1]->height);
  // Slots past the count still point to an entry, and its null font_name marks it as unused. A
  // loop over all the slots must check font_name before reading it as text.
  for (int i = QvFontCount; i < QV_FONT_SLOTS; ++i) {
    ASSERT_NE(QvFontList[i], nullptr);
    EXPECT_EQ(QvFontList[i]->font_name, nullptr);
  }

  char* list = Qvfont_dial_list();
  ASSERT_NE(list, nullptr);
  const char first[] = "courier 12|cour12^#cour12;";
  EXPECT_EQ(strncmp(list, first, strlen(first)), 0) << list;
  EXPECT_EQ(dial_item_cnt(list, 0), 41);
  EXPECT_NE(strstr(list, "helvetica12 bold|helv12b^#helv12b;"), nullptr);
  // The second call gives back the same pointer, so a caller must not free or change the text.
  EXPECT_EQ(Qvfont_dial_list(), list);  // kept for the life of the process
  EXPECT_EQ(QvFontDialList, list);
}

// The number is row * 3 + column, with the row and column counted in console sizes: a corner at
// 1280,1024 with size 1280 x 1024 is row 1, column 1, so 1 * 3 + 1 = 4. The corners are inclusive,
// hence 1279 - 0 + 1 = 1280 wide.
TEST(QvConsoles, NumberedInAGridThreeWide) {
  const struct {
    PhRect_t console;
    int number, row, column, width, height;
  } cases[] = {
      {{{0, 0}, {1279, 1023}}, 0, 0, 0, 1280, 1024},
      {{{1280, 0}, {2559, 1023}}, 1, 0, 1, 1280, 1024},
      {{{2560, 0}, {3839, 1023}}, 2, 0, 2, 1280, 1024},
      {{{0, 1024}, {1279, 2047}}, 3, 1, 0, 1280, 1024},
      {{{1280, 1024}, {2559, 2047}}, 4, 1, 1, 1280, 1024},
      {{{100, 100}, {99, 300}}, -1, 0, 0, 0, 0},  // empty
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.console.ul.x << "," << c.console.ul.y);
    short width = 0, height = 0, row = 0, column = 0;
    EXPECT_EQ(Qv_console_number(&c.console, &width, &height, &row, &column), c.number);
    // For the empty rectangle only the -1 is checked, so a caller should not rely on the outputs
    // then.
    if (c.number < 0) continue;
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
  EXPECT_EQ(Qv_console_number(&cases[1].console, nullptr, nullptr, nullptr, nullptr), 1);
}

TEST(QvConsoles, TheProcesssConsole) {
  ASSERT_EQ(PtInit("qvfont_test"), 0);
  // Row and column start at -1 so that the 0 expected below shows they were written.
  short width = 0, height = 0, vw = 0, vh = 0, row = -1, column = -1;
  PhDim_t size = PhotonScreenSize();
  EXPECT_EQ(QvGetDisplayResolution(0, &width, &height, &vw, &vh, &row, &column), 0);
  EXPECT_EQ(width, size.w);
  EXPECT_EQ(height, size.h);
  EXPECT_GT(vw, 0);
  EXPECT_LE(vw, width);
  EXPECT_GT(vh, 0);
  EXPECT_LE(vh, height);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(QvGetDisplayResolution(-1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace
