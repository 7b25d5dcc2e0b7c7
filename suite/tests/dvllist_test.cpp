// The multi-column list: replacing and appending items, the current item, row heights, the cells
// as drawn in the rendered window, the selection callback and the redraw of one row.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/image.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvllist.h"

namespace {

namespace ts = dovrel::test;

constexpr int kCells = 3;
const PtListColumn_t kColumns[kCells] = {{0, 59}, {60, 139}, {140, 219}};

// The program's side: rows of cells it keeps alive while the list shows them.
struct Table {
  std::vector<std::array<DvlListCell, kCells>> cells;
  std::vector<std::array<std::string, kCells>> texts;
  std::vector<DvlListItem> items;

  explicit Table(int rows, const char* font = nullptr) : cells(rows), texts(rows), items(rows) {
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < kCells; ++c) {
        texts[r][c] = "r" + std::to_string(r) + "c" + std::to_string(c);
        cells[r][c] = DvlListCell{0, texts[r][c].c_str(), 0x000000, -1, 0, 0};
      }
      items[r] = DvlListItem{{}, kCells, font, cells[r].data()};
    }
  }
  void ClearMarks() {
    for (auto& row : cells)
      for (auto& c : row) c.drawn = 0;
  }
};

class DvlList : public ::testing::Test {
 protected:
  void SetUp() override {
    PtCreateDvlListClass();
    PhDim_t wd{260, 200};
    PtArg_t wa[1];
    PtSetArg(&wa[0], Pt_ARG_DIM, &wd, 0);
    win_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, wa);
    PhPoint_t pos{10, 10};
    PhDim_t dim{240, 180};
    PtArg_t args[5];
    PtSetArg(&args[0], Pt_ARG_POS, &pos, 0);
    PtSetArg(&args[1], Pt_ARG_DIM, &dim, 0);
    PtSetArg(&args[2], Pt_ARG_BORDER_WIDTH, 0, 0);
    PtSetArg(&args[3], Pt_ARG_LIST_COLUMN_POS, kColumns, kCells);
    PtSetArg(&args[4], Pt_ARG_LIST_FONT, "helv12", 0);
    list_ = PtCreateWidget(PtDvlList, win_, 5, args);
  }
  void TearDown() override { PtDestroyWidget(win_); }

  void Replace(std::vector<DvlListItem>& items) {
    PtSetResource(list_, Dvl_ARG_LIST_ITEMS, items.data(), items.size());
  }
  const DvlListItem* Block() {
    return reinterpret_cast<const DvlListItem*>(PtGetData(list_, Dvl_ARG_LIST_ITEMS, nullptr));
  }
  int ItemHeight() { return PtGenListFirstItem(list_)->size.h; }
  static int LineHeight(const char* font) {
    PhRect_t e;
    PhPoint_t at{0, 0};
    PgExtentText(&e, &at, font, "Wg", 2);
    return e.lr.y - e.ul.y + 1;
  }
  void Show() {
    PtRealizeWidget(win_);
    PtTestWait(30);
  }
  // The list as rendered now (a full repaint).
  struct Shot {
    PhImage_t* image = nullptr;
    ~Shot() {
      if (image) PhReleaseImage(image);
      free(image);
    }
    PgColor_t At(int x, int y) const { return PiGetPixelRGB(image, x, y) & 0xFFFFFF; }
    // Whether any pixel of [x0, x1) x [y0, y1) is dark (text).
    bool DarkIn(int x0, int x1, int y0, int y1) const {
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          PgColor_t p = At(x, y);
          if (PgRedValue(p) < 90 && PgGreenValue(p) < 90 && PgBlueValue(p) < 90) return true;
        }
      return false;
    }
  };
  void Snap(Shot* shot) {
    std::string path = tmp_ / "list.png";
    ASSERT_EQ(PtTestRender(list_, path.c_str()), 0);
    shot->image = PxLoadImage(path.c_str(), nullptr);
    ASSERT_NE(shot->image, nullptr);
  }

  ts::TempDir tmp_;

  PtWidget_t* win_ = nullptr;
  PtWidget_t* list_ = nullptr;
};

TEST_F(DvlList, ReplaceAppendAndCurrentItem) {
  Table t(5);
  Replace(t.items);
  ASSERT_EQ(PtGenListItemCount(list_), 5);
  // The records are the list's copy, the cells the program's own.
  const DvlListItem* block = Block();
  ASSERT_NE(block, nullptr);
  EXPECT_NE(block, t.items.data());
  EXPECT_EQ(block[4].cells, t.cells[4].data());
  EXPECT_EQ(PtGenListFirstItem(list_), &block[0].gen);
  int height = LineHeight("helv12") + 2 * (2 + 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(block[i].gen.size.h, height);

  struct { long set; long current; int selected; } steps[] = {
      {3, 3, 3},
      {6, 3, 3},   // beyond the count: nothing changes
      {-1, 3, 3},
      {5, 5, 5},
      {0, 0, 0},   // none current, nothing selected
      {2, 2, 2},
  };
  for (auto& s : steps) {
    SCOPED_TRACE(s.set);
    PtSetResource(list_, Dvl_ARG_LIST_CURRENT, s.set, 0);
    EXPECT_EQ(PtGetLong(list_, Dvl_ARG_LIST_CURRENT), s.current);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ((block[i].gen.flags & Pt_LIST_ITEM_SELECTED) != 0, i + 1 == s.selected) << i;
  }

  // Appending nothing changes nothing, the current item included.
  PtSetResource(list_, Dvl_ARG_LIST_APPEND, t.items.data(), 0);
  EXPECT_EQ(PtGenListItemCount(list_), 5);
  EXPECT_EQ(PtGetLong(list_, Dvl_ARG_LIST_CURRENT), 2);
  EXPECT_EQ(Block(), block);

  Table more(2);
  PtSetResource(list_, Dvl_ARG_LIST_APPEND, more.items.data(), 2);
  ASSERT_EQ(PtGenListItemCount(list_), 7);
  EXPECT_EQ(PtGetLong(list_, Dvl_ARG_LIST_CURRENT), 0);
  block = Block();
  int i = 0;
  for (PtGenListItem_t* it = PtGenListFirstItem(list_); it; it = it->next, ++i) {
    const DvlListItem* item = reinterpret_cast<const DvlListItem*>(it);
    EXPECT_EQ(item->cells, i < 5 ? t.cells[i].data() : more.cells[i - 5].data());
    EXPECT_FALSE(it->flags & Pt_LIST_ITEM_SELECTED);
  }

  // An empty array empties the list; the height is one line of the list font again.
  PtSetResource(list_, Dvl_ARG_ITEM_MARGIN, 3, 0);
  PtSetResource(list_, Dvl_ARG_LIST_ITEMS, nullptr, 0);
  EXPECT_EQ(PtGenListItemCount(list_), 0);
  EXPECT_EQ(PtGenListFirstItem(list_), nullptr);
  EXPECT_EQ(PtGetLong(list_, Dvl_ARG_LIST_CURRENT), 0);
  PtSetResource(list_, Dvl_ARG_LIST_CURRENT, 1, 0);  // no such item
  EXPECT_EQ(PtGetLong(list_, Dvl_ARG_LIST_CURRENT), 0);
  DvlListUpdatePos(list_, 0);  // nothing to redraw
  Table one(1);
  Replace(one.items);
  EXPECT_EQ(ItemHeight(), LineHeight("helv12") + 2 * 2 + 2 * 3);
  PtSetResource(list_, Dvl_ARG_ITEM_MARGIN, -4, 0);  // ignored
  EXPECT_EQ(PtGetLong(list_, Dvl_ARG_ITEM_MARGIN), 3);
}

TEST_F(DvlList, LargerFontRaisesEveryRowAndStackedMode) {
  Table t(4);
  t.items[2].font = "helv20";
  Replace(t.items);
  int tall = LineHeight("helv20") + 2 * (2 + 1);
  ASSERT_GT(tall, LineHeight("helv12") + 6);
  for (PtGenListItem_t* it = PtGenListFirstItem(list_); it; it = it->next) EXPECT_EQ(it->size.h, tall);

  // Stacked: an item's cells one under another.
  Table s(3);
  PtSetResource(list_, Dvl_ARG_LIST_FLAGS, Dvl_LIST_STACKED | Dvl_LIST_CELL_FILL,
                Dvl_LIST_STACKED | Dvl_LIST_CELL_FILL);
  for (auto& row : s.cells) row[0].fill = 0x00C000;
  s.cells[1][0].color = -1;
  Replace(s.items);
  int line = LineHeight("helv20");  // the line height never shrinks
  int stacked = (line + 2 * 2) * kCells + 2 * 1;
  EXPECT_EQ(ItemHeight(), stacked);
  Show();
  EXPECT_EQ(s.cells[1][0].color, 0);
  // The row is filled in its first cell's colour, and its three lines of text lie one under
  // another at the left.
  Shot shot;
  Snap(&shot);
  EXPECT_EQ(shot.At(200, stacked / 2), 0x00C000u);
  for (int c = 0; c < kCells; ++c) {
    int top = stacked + 1 + 2 + c * (line + 4);
    EXPECT_TRUE(shot.DarkIn(3, 60, top, top + line)) << c;
  }
  EXPECT_FALSE(shot.DarkIn(80, 220, stacked, 2 * stacked));
}

TEST_F(DvlList, CellsAsDrawn) {
  Table t(4);
  t.cells[0][0].fill = 0xFF0000;
  t.cells[0][1].fill = 0x00FF00;
  t.cells[0][2].fill = -1;  // the list's fill
  t.cells[1][0].color = -1;
  t.cells[1][0].fill = 0xFFFF00;
  t.cells[2][1].flags = Dvl_CELL_RIGHT;
  t.cells[2][2].flags = Dvl_CELL_CENTER;
  t.cells[3][0].fill = 0x0000FF;
  t.cells[3][1].fill = 0x0000FF;
  t.cells[3][2].fill = 0xFF00FF;
  t.cells[3][2].flags = Dvl_CELL_OWN_FILL;
  PtSetResource(list_, Pt_ARG_FILL_COLOR, 0xE0E0E0, 0);
  PtSetResource(list_, Pt_ARG_SELECTION_FILL_COLOR, 0x808000, 0);
  Replace(t.items);
  PtSetResource(list_, Dvl_ARG_LIST_CURRENT, 4, 0);
  Show();
  int h = ItemHeight();
  for (auto& row : t.cells)
    for (auto& c : row) EXPECT_EQ(c.drawn, 1);
  // Colour -1 is drawn black and reads 0 after.
  EXPECT_EQ(t.cells[1][0].color, 0);
  Shot shot;
  Snap(&shot);
  int y = h - 2;  // below the text of row 0
  EXPECT_EQ(shot.At(30, y), 0xFF0000u);
  EXPECT_EQ(shot.At(100, y), 0x00FF00u);
  EXPECT_EQ(shot.At(180, y), 0xE0E0E0u);
  EXPECT_EQ(shot.At(235, y), 0xE0E0E0u);  // past the last column
  EXPECT_EQ(shot.At(30, 2 * h - 2), 0xFFFF00u);
  EXPECT_TRUE(shot.DarkIn(3, 59, h, 2 * h));
  // Right-aligned text lies against the cell's right edge, centred text in its middle.
  int row2 = 2 * h + 3, bottom2 = 3 * h - 3;
  EXPECT_TRUE(shot.DarkIn(110, 137, row2, bottom2));
  EXPECT_FALSE(shot.DarkIn(60, 90, row2, bottom2));
  EXPECT_FALSE(shot.DarkIn(137, 140, row2, bottom2));  // inside the margin, not past the cell
  EXPECT_TRUE(shot.DarkIn(165, 195, row2, bottom2));
  EXPECT_FALSE(shot.DarkIn(140, 150, row2, bottom2));
  EXPECT_FALSE(shot.DarkIn(210, 220, row2, bottom2));
  // The selected row shows the selection colour, unless the cells keep their fill.
  EXPECT_NE(shot.At(30, 4 * h - 2), 0x0000FFu);
  EXPECT_EQ(shot.At(100, 4 * h - 2), shot.At(30, 4 * h - 2));
  EXPECT_EQ(shot.At(30, 4 * h - 2), 0x808000u);
  // A cell that keeps its own fill, the selection shown by a frame two pixels wide inside it,
  // black on its magenta.
  EXPECT_EQ(shot.At(180, 4 * h - 3), 0xFF00FFu);
  EXPECT_EQ(shot.At(180, 4 * h - 2), 0u);
  EXPECT_EQ(shot.At(180, 4 * h - 1), 0u);
  PtSetResource(list_, Dvl_ARG_LIST_FLAGS, Dvl_LIST_CELL_FILL, Dvl_LIST_CELL_FILL);
  EXPECT_EQ(PtGetLong(list_, Dvl_ARG_LIST_CURRENT), 4);
  Shot kept;
  Snap(&kept);
  EXPECT_EQ(kept.At(30, 4 * h - 2), 0x0000FFu);
}

// Only the selected line's text is made to read on the selection bar, as it is drawn there, in
// columns and stacked alike: the other lines keep the colours the program gave them (navy, red
// and blue made to read on the dark list read less than 4.5:1 on the dark bar: red 2.7:1).
TEST_F(DvlList, OnlyTheSelectedLineIsMadeToReadOnTheBar) {
  for (long mode : {0L, long(Dvl_LIST_STACKED)}) {
    SCOPED_TRACE(mode ? "stacked" : "columns");
    Table t(3);
    const int32_t colours[] = {0x8F8FC7, 0xFF3F3F, 0x7F7FFF};
    for (int r = 0; r < 3; ++r)
      for (auto& c : t.cells[r]) c.color = colours[r];
    PtSetResource(list_, Dvl_ARG_LIST_FLAGS, mode, Dvl_LIST_STACKED);
    PtSetResource(list_, Pt_ARG_FILL_COLOR, 0x202020, 0);
    DvlReadableSelection(list_);
    ASSERT_EQ(PtGetLong(list_, Pt_ARG_SELECTION_FILL_COLOR), Dvl_SELECTION_DARK);
    Replace(t.items);
    Show();
    const int h = ItemHeight();
    for (int selected = 1; selected <= 3; ++selected) {
      PtTestClickAt(list_, 100, (selected - 1) * h + h / 2, Ph_BUTTON_SELECT, 1);
      ASSERT_EQ(PtGetLong(list_, Dvl_ARG_LIST_CURRENT), selected);
      for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE("line " + std::to_string(r + 1) + " of " + std::to_string(selected));
        const long back = r + 1 == selected ? Dvl_SELECTION_DARK : 0x202020;
        ASSERT_EQ(long(PtTestPixel(list_, 230, r * h + h / 2)), back);
        const long ink = long(PtTestInk(list_, 1, r * h + 1, 220, (r + 1) * h - 2, back));
        if (r + 1 == selected) EXPECT_GE(DvlContrast(int32_t(ink), int32_t(back)), 4.5) << std::hex << ink;
        else EXPECT_EQ(ink, colours[r]) << std::hex << ink;
      }
    }
  }
}

// A text wider than its cell ends in an ellipsis inside the cell's margin rather than being cut
// at the cell's edge; a value padded with blanks that fits is drawn as it is.
TEST_F(DvlList, TextWiderThanItsCellEndsInAnEllipsis) {
  Table t(2);
  t.texts[0][1] = "WWWWWWWWWWWWWWWW";
  t.texts[1][1] = "82.4                    ";
  for (int r = 0; r < 2; ++r) t.cells[r][1].text = t.texts[r][1].c_str();
  Replace(t.items);
  Show();
  int h = ItemHeight();
  Shot shot;
  Snap(&shot);
  // Ink: any pixel not near white (the dots are drawn grey).
  auto inked = [&](int x, int y) { return (shot.At(x, y) & 0xFF) < 200; };
  auto rightmost = [&](int y0, int y1) {
    int right = 0;
    for (int x = 60; x < 140; ++x)
      for (int y = y0; y < y1; ++y)
        if (inked(x, y)) right = x;
    return right;
  };
  int right = rightmost(0, h);
  EXPECT_LT(right, 137);
  ASSERT_GT(right, 110);
  // The last glyph is the ellipsis: dots on the base line, nothing above them.
  int top = h, bottom = 0;
  for (int y = 0; y < h; ++y)
    for (int x = right - 2; x <= right; ++x)
      if (inked(x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  EXPECT_LE(bottom - top, 3) << top << ".." << bottom;
  EXPECT_GT(top, h / 2);
  // "82.4" alone: no ellipsis after it.
  EXPECT_LT(rightmost(h, 2 * h), 100);
}

TEST_F(DvlList, SelectionCallbackGivesThePosition) {
  struct Seen {
    int calls = 0;
    unsigned long reason = 0;
    int pos = 0;
    long current = 0;
  };
  static Seen seen;
  seen = Seen{};
  PtAddCallback(list_, Dvl_CB_LIST_SELECTION, [](PtWidget_t* w, void*, PtCallbackInfo_t* info) -> int {
    ++seen.calls;
    seen.reason = info->reason;
    seen.pos = static_cast<DvlListCallback_t*>(info->cbdata)->item_pos;
    seen.current = PtGetLong(w, Dvl_ARG_LIST_CURRENT);
    return Pt_CONTINUE;
  }, nullptr);
  Table t(30);
  Replace(t.items);
  Show();
  PtTestSelect(list_, 4);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.reason, (unsigned long)Dvl_CB_LIST_SELECTION);
  EXPECT_EQ(seen.pos, 4);
  EXPECT_EQ(seen.current, 4);
  PtTestSelect(list_, 25);  // scrolled into view first
  EXPECT_EQ(seen.pos, 25);
  EXPECT_EQ(PtGetLong(list_, Dvl_ARG_LIST_CURRENT), 25);
  // Setting the current item is the program's own doing: no callback.
  PtSetResource(list_, Dvl_ARG_LIST_CURRENT, 2, 0);
  EXPECT_EQ(seen.calls, 2);
}

TEST_F(DvlList, UpdatePosRedrawsItsRowAlone) {
  Table t(6);
  Replace(t.items);
  Show();
  int h = ItemHeight();
  t.ClearMarks();
  t.cells[2][1].fill = 0x8000FF;
  t.texts[2][1] = "changed";
  t.cells[2][1].text = t.texts[2][1].c_str();
  DvlListUpdatePos(list_, 2);
  PtTestWait(30);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < kCells; ++c) EXPECT_EQ(t.cells[r][c].drawn, r == 2 ? 1 : 0) << r << "," << c;
  Shot shot;
  Snap(&shot);
  EXPECT_EQ(shot.At(130, 3 * h - 2), 0x8000FFu);
  // Positions outside the list redraw nothing.
  t.ClearMarks();
  DvlListUpdatePos(list_, 6);
  DvlListUpdatePos(list_, -1);
  DvlListUpdatePos(nullptr, 0);
  DvlListUpdatePos(win_, 0);  // not a list
  PtTestWait(30);
  for (auto& row : t.cells)
    for (auto& c : row) EXPECT_EQ(c.drawn, 0);
}

}  // namespace
