// The editing view: zoom, the cell under the pointer, the drawn grid, the pointer tools and the
// question before unsaved work is left.
#include "mimic/symbols/tests/pixeledit_env.h"
#include "suite/dvlpaths.h"

#include <sys/stat.h>

#include <cstdlib>
#include <utility>

namespace {

using View = PixelEditWindow;

TEST_F(View, ZoomStepsAndTheDrawingAreaFollows) {
  struct Case {
    int from, step, to;
  } cases[] = {{1, -10, 1}, {1, 10, 2}, {25, 10, 27}, {27, -10, 25}, {3, 0, 3}};
  for (const Case& c : cases) {
    PixelsPerCell_g = c.from;
    // The zoom buttons step by a tenth; no button keeps the zoom (step 0, as a rotation does).
    if (c.step == 0) Pxei_Zoom(0);
    else PtTestClick(W(c.step > 0 ? "btn_zoomin" : "btn_zoomout"));
    EXPECT_EQ(PixelsPerCell_g, c.to) << c.from << " " << c.step;
    PhArea_t area;
    PtWidgetArea(W("DrawArea"), &area);
    EXPECT_EQ(area.size.w, 16 * c.to);
  }
  // Fitting: the 16 x 16 image fills the container.
  Pxei_Zoom(1);
  PhRect_t canvas;
  PtCalcCanvas(W("GridArea"), &canvas);
  EXPECT_GT(PixelsPerCell_g, 10);
  EXPECT_LE(PixelsPerCell_g * 16, canvas.lr.y - canvas.ul.y + 1);
}

// However far it is zoomed, a wide image is drawn whole: its last column too.
TEST_F(View, ZoomStopsWhereTheWholeImageStillFits) {
  Pxe_InitializeImage(&Image_g, {2400, 10}, 0, 33);
  Pxe_SetPixelColor(&Image_g, Cell(2399, 0), 0xFF0000);
  Pxei_InitializeImage(0);
  PixelsPerCell_g = 13;
  for (int i = 0; i < 3; ++i) Pxei_Zoom(10);
  EXPECT_LE(PixelsPerCell_g * 2400, 32767);
  EXPECT_EQ(PixelsPerCell_g, 13);
  PhArea_t area;
  PtWidgetArea(W("DrawArea"), &area);
  EXPECT_EQ(area.size.w, 2400 * PixelsPerCell_g);
  PtTestWait(30);
  EXPECT_EQ(PtTestPixel(W("DrawArea"), 2399 * PixelsPerCell_g + 2, 2), 0xFF0000u);
}

// A larger font in font.cfg scales the window and its texts, as in every suite program.
TEST_F(View, TheWindowScalesWithTheProgramsFont) {
  PhArea_t designed;
  PtWidgetArea(window_, &designed);
  dovrel::test::TempDir conf;
  mkdir((conf / "System").c_str(), 0755);
  dovrel::test::WriteFile(conf / "System/font.cfg", "FONT=TextFont18\n");
  const char* old = getenv("CONFPATH");
  const std::string saved = old != nullptr ? old : "";
  setenv("CONFPATH", conf.path().c_str(), 1);
  PixelEdit_Font[0] = '\0';
  PtDestroyWidget(window_);
  window_ = PixelEdit_OpenWindow();
  ASSERT_NE(window_, nullptr);
  PhArea_t scaled;
  PtWidgetArea(window_, &scaled);
  EXPECT_EQ(std::string(PixelEdit_Font), "TextFont18");
  EXPECT_GE(scaled.size.w, designed.size.w * 19 / 10);
  EXPECT_NE(std::string(PtGetString(W("LColor"), Pt_ARG_TEXT_FONT)).find("18"), std::string::npos);
  if (old != nullptr) setenv("CONFPATH", saved.c_str(), 1);
  else unsetenv("CONFPATH");
  PixelEdit_Font[0] = '\0';
}

TEST_F(View, CellOfAPointerPositionWithTheScrollOffset) {
  PixelsPerCell_g = 4;
  struct Case {
    int sx, sy, x, y, cx, cy;
  } cases[] = {{0, 0, 9, 3, 2, 0}, {-8, -4, 10, 10, 4, 3}, {0, 0, -1, 5, -1, -1}};
  for (const Case& c : cases) {
    PhPoint_t scroll = Cell(c.sx, c.sy);
    PtSetResource(W("GridArea"), Pt_ARG_SCROLL_AREA_POS, &scroll, 0);
    PhRect_t rect = {Cell(c.x, c.y), Cell(c.x, c.y)};
    PhPoint_t cell;
    Pxei_GetBitmapPixel(&rect, &cell);
    EXPECT_EQ(cell.x, c.cx);
    EXPECT_EQ(cell.y, c.cy);
  }
}

TEST_F(View, GridLinesAboveZoomFour) {
  Pxe_SetPixelColor(&Image_g, Cell(1, 1), 0xFF0000);
  for (int zoom : {4, 6}) {
    PixelsPerCell_g = zoom;
    Pxei_Zoom(0);
    PtTestWait(30);
    PtWidget_t* area = W("DrawArea");
    EXPECT_EQ(PtTestPixel(area, zoom + 1, zoom + 1), 0xFF0000u) << zoom;
    EXPECT_EQ(PtTestPixel(area, 1, 1), 0xFFFFFFu) << zoom;
    // The last column of a cell: a grid line above 4, the cell's own colour otherwise.
    EXPECT_EQ(PtTestPixel(area, 2 * zoom - 1, zoom + 1), zoom > 4 ? 0u : 0xFF0000u) << zoom;
    EXPECT_EQ(PtTestPixel(area, 3 * zoom - 1, 1), zoom > 4 ? 0u : 0xFFFFFFu) << zoom;
  }
}

TEST_F(View, PointerToolsDrawEraseAndDrag) {
  PixelsPerCell_g = 10;
  Pxei_Zoom(0);
  PtTestWait(30);
  PtWidget_t* area = W("DrawArea");
  auto colour = [](int x, int y) { return Pxe_GetPixelColor(&Image_g, Cell(x, y)) & 0xFFFFFF; };
  ImageChanged_g = 0;
  // A click draws with tool 0.
  PtTestClickAt(area, 25, 35, Ph_BUTTON_SELECT, 1);
  EXPECT_EQ(colour(2, 3), 0u);
  EXPECT_EQ(ImageChanged_g, 1);
  // A release on another cell does nothing.
  PtTestPress(area, 55, 55, Ph_BUTTON_SELECT);
  PtTestRelease(area, 75, 55, Ph_BUTTON_SELECT);
  EXPECT_EQ(colour(5, 5), 0xFFFFFFu);
  EXPECT_EQ(colour(7, 5), 0xFFFFFFu);
  // A drag paints every cell crossed.
  PtTestPress(area, 5, 105, Ph_BUTTON_SELECT);
  for (int x = 5; x <= 95; x += 10) PtTestMove(area, x, 105, Ph_BUTTON_SELECT);
  PtTestRelease(area, 95, 105, Ph_BUTTON_SELECT);
  for (int x = 0; x <= 9; ++x) EXPECT_EQ(colour(x, 10), 0u) << x;
  EXPECT_EQ(colour(10, 10), 0xFFFFFFu);
  // Tool 5 erases with a click; the menu button erases with any tool.
  PtTestClick(W("BtnErase"));
  PtTestClickAt(area, 25, 35, Ph_BUTTON_SELECT, 1);
  EXPECT_EQ(colour(2, 3), 0xFFFFFFu);
  PtTestClick(W("BtnDraw"));
  PtTestClickAt(area, 35, 105, Ph_BUTTON_MENU, 1);
  EXPECT_EQ(colour(3, 10), 0xFFFFFFu);
  EXPECT_EQ(colour(4, 10), 0u);
  // The fill tool fills the region of the cell clicked.
  PtTestClick(W("BtnFill"));
  PtTestClickAt(area, 5, 5, Ph_BUTTON_SELECT, 1);
  EXPECT_EQ(colour(15, 0), 0u);
  EXPECT_EQ(colour(15, 15), 0u);
  EXPECT_STREQ(PtTestText(W("Gridpos_X")), "X: 0");
}

TEST_F(View, RotationResizeAndTheSizeFields) {
  Pxe_SetPixelColor(&Image_g, Cell(0, 0), 0);
  ImageChanged_g = 0;
  PtTestClick(W("BtnClcRot"));
  EXPECT_EQ(Pxe_GetPixelColor(&Image_g, Cell(15, 0)) & 0xFFFFFF, 0u);
  EXPECT_EQ(ImageChanged_g, 1);
  // The sizes typed as the operator does (their text selected with Shift+Home: Ctrl+A is
  // Save As in this window) and applied with the size button.
  auto type_size = [&](const char* width, const char* height) {
    for (auto [name, text] : {std::pair{"GridSize_X", width}, std::pair{"GridSize_Y", height}}) {
      PtTestClick(W(name));
      PtTestKey(W(name), Pk_End, 0);
      PtTestKey(W(name), Pk_Home, Pk_KM_Shift);
      PtTestType(W(name), text);
      PtTestKey(W(name), Pk_Tab, 0);
    }
    PtTestClick(W("Set_new_size"));
  };
  // A width past 2400 is not taken by the field: what it shows is the width made.
  type_size("2401", "10");
  EXPECT_LE(PtGetLong(W("GridSize_X"), Pt_ARG_NUMERIC_VALUE), 2400);
  EXPECT_EQ(Image_g.size.w, PtGetLong(W("GridSize_X"), Pt_ARG_NUMERIC_VALUE));
  EXPECT_EQ(Image_g.size.h, 10);
  type_size("20", "8");
  EXPECT_EQ(Image_g.size.w, 20);
  EXPECT_EQ(Image_g.size.h, 8);
  EXPECT_EQ(Pxe_GetPixelColor(&Image_g, Cell(19, 7)) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(View, LibraryChoices) {
  setenv("CONFPATH", "/conf", 1);
  setenv("HOME", "/home/op", 1);
  setenv("SYMBOLS", "/sys/Symbols", 1);
  DovrelPathsReset();
  struct Case {
    int item;
    const char* root;
  } cases[] = {{2, "/conf/Symbols"}, {3, "/home/op/Symbols"}, {1, "/sys/Symbols"}};
  for (const Case& c : cases) {
    PtTestSelect(W("CbSymbLib"), c.item);
    EXPECT_STREQ(SymbPath_g, c.root) << c.item;
  }
  // The box is a choice of its libraries: a text typed and Enter are no library, and the box
  // keeps showing the one chosen.
  {
    PtWidget_t* box = W("CbSymbLib");
    const long items = PtGetLong(box, Pt_ARG_LIST_ITEM_COUNT);
    const std::string chosen = PtTestText(box);
    PtTestClick(box);
    PtTestType(box, "Foo");
    PtTestKey(box, Pk_Return, 0);
    EXPECT_EQ(PtTestText(box), chosen);
    EXPECT_EQ(PtGetLong(box, Pt_ARG_LIST_ITEM_COUNT), items);
    EXPECT_STREQ(SymbPath_g, "/sys/Symbols");
  }
  // An item the box does not hold leaves the root.
  PixelEdit_SymbLibChanged("Other");
  EXPECT_STREQ(SymbPath_g, "/sys/Symbols");
  // An unset variable: Local falls back to the home directory, User leaves the root.
  unsetenv("CONFPATH");
  PtTestSelect(W("CbSymbLib"), 2);
  EXPECT_STREQ(SymbPath_g, "/home/op/Symbols");
  unsetenv("HOME");
  PtTestSelect(W("CbSymbLib"), 3);
  EXPECT_STREQ(SymbPath_g, "/home/op/Symbols");
  unsetenv("SYMBOLS");
  DovrelPathsReset();
}

std::string gHelpPage;

TEST_F(View, HelpOpensTheEditorsPage) {
  DovrelSetHelpOpener([](const char* page) {
    gHelpPage = page;
    return 0;
  });
  PtTestWindowEvent(window_, Ph_WM_HELP, 0);
  DovrelSetHelpOpener(nullptr);
  EXPECT_NE(gHelpPage.find("Developers Guide/symboleditor.html"), std::string::npos) << gHelpPage;
}

TEST_F(View, UnsavedWorkIsAskedAboutBeforeTheEnd) {
  // Unchanged: the end at once.
  EXPECT_EQ(File('E'), 0);
  EXPECT_TRUE(gBoxes.empty());
  // Changed: cancel stays, no leaves without saving.
  ImageChanged_g = 1;
  gAnswer = 3;
  EXPECT_EQ(File('E'), -1000);
  EXPECT_EQ(gBoxes.size(), 1u);
  gAnswer = 2;
  EXPECT_EQ(File('E'), 0);
  EXPECT_EQ(gBoxes.size(), 2u);
  // The window's close asks too.
  gAnswer = 3;
  gExited = -1000;
  PtTestWindowClose(window_);
  EXPECT_EQ(gExited, -1000) << "ended without asking";
  EXPECT_EQ(gBoxes.size(), 3u);
  // Ctrl+X too.
  PtTestKey(window_, 'x', Pk_KM_Ctrl);
  EXPECT_EQ(gExited, -1000) << "ended without asking";
  EXPECT_EQ(gBoxes.size(), 4u);
}

}  // namespace
