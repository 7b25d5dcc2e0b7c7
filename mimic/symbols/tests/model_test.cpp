// The image model: pixels of each type, flood fill, resizing, rotations and mirrors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mimic/symbols/pixeledit.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlcolorsel.h"

namespace {

// Checks the pixel model by comparing small images, drawn and read back as rows of text, with the
// expected rows. Paint turns such rows into an image and Rows turns an image back, so a case reads
// as a picture. Apart from the first test, which uses a local image, the tests work on the global
// Image_g, and the fixture clears it after each one. The palette file and the change flag are
// global too, so tests reset them before relying on them.
PhPoint_t P(int x, int y) { return {static_cast<short>(x), static_cast<short>(y)}; }

class Model : public ::testing::Test {
 protected:
  // Runs even when an ASSERT has ended the test early, so Image_g is released on that path as
  // well.
  void TearDown() override { Pxe_ClearImage(&Image_g); }
  // The image as text rows: '#' for black, '.' for white, '?' otherwise.
  static std::vector<std::string> Rows(const PhImage_t& image) {
    std::vector<std::string> rows;
    for (int y = 0; y < image.size.h; ++y) {
      std::string row;
      for (int x = 0; x < image.size.w; ++x) {
        // The mask drops the top byte, so only red, green and blue decide the character.
        PgColor_t c = Pxe_GetPixelColor(&image, P(x, y)) & 0xFFFFFF;
        row += c == 0 ? '#' : c == 0xFFFFFF ? '.' : '?';
      }
      rows.push_back(row);
    }
    return rows;
  }
  // The first row sets the width, so rows must not be empty and should all be equally long. Only
  // '#' is written; '.' relies on a new image starting out white.
  static void Paint(PhImage_t& image, const std::vector<std::string>& rows) {
    Pxe_InitializeImage(&image, {static_cast<unsigned short>(rows[0].size()),
                                 static_cast<unsigned short>(rows.size())}, 0, 33);
    for (size_t y = 0; y < rows.size(); ++y)
      for (size_t x = 0; x < rows[y].size(); ++x)
        if (rows[y][x] == '#') Pxe_SetPixelColor(&image, P(x, y), 0);
  }
};

TEST_F(Model, PixelsOfEachTypeReadBackAsWritten) {
  struct Case {
    int type;
    PgColor_t written, read;
  } cases[] = {
      {32, 0x123456, 0x123456}, {33, 0xABCDEF, 0xABCDEF}, {16, 0xFE0102, 0},
      {16, 0x000001, 0}, {99, 0x010203, 0x010203},  // unknown types become 33
  };
  PgColor_t system[256];
  ASSERT_EQ(PgGetPalette(system), 0);
  // Each case is a copy, so the expected colour for type 16 can be replaced here without touching
  // the table.
  for (Case c : cases) {
    // A palette image without a palette file takes the nearest colour of the system palette.
    if (c.type == 16) c.read = system[PgxColorMatchPalette(c.written, system, 256)];
    PhImage_t image = {};
    Pxe_InitializeImage(&image, {10, 20}, 0, c.type);
    ASSERT_NE(image.image, nullptr);
    if (c.type != 16) EXPECT_EQ(Pxe_GetPixelColor(&image, P(9, 19)) & 0xFFFFFF, 0xFFFFFFu) << c.type;
    // For type 32 each pixel gets its own value: x stays below 16, so x + 16 * y never repeats,
    // and a mixed-up row or column shows.
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 10; ++x) Pxe_SetPixelColor(&image, P(x, y), c.written + (c.type == 32 ? x + 16 * y : 0));
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 10; ++x)
        ASSERT_EQ(Pxe_GetPixelColor(&image, P(x, y)) & 0xFFFFFF, c.read + (c.type == 32 ? x + 16 * y : 0))
            << c.type << " " << x << "," << y;
    Pxe_ClearImage(&image);
  }
  EXPECT_EQ(PgxColorMatchPalette(0x102030, nullptr, 0), 255);
  const PgColor_t palette[] = {0x000000, 0x202020, 0x000000};
  EXPECT_EQ(PgxColorMatchPalette(0x101010, palette, 3), 0);  // ties: the first entry
}

TEST_F(Model, PaletteImagesTakeThePaletteFile) {
  // Record i of the file (blue, green, red, unused) is entry i of the image.
  dovrel::test::TempDir dir;
  std::string file;
  // Entry 200 has blue 200 (0xC8), green 0x10 and red 255 - 200 = 55 (0x37), hence 0x3710C8 below.
  for (int i = 0; i < 256; ++i) file += {char(i), char(0x10), char(255 - i), char(0)};
  dovrel::test::WriteFile(dir / "QW.pal", file);
  PalFileReset();
  ASSERT_NE(LoadPalFile((dir / "QW.pal").c_str()), nullptr);
  Pxe_InitializeImage(&Image_g, {4, 2}, 0, 16);
  ASSERT_EQ(Image_g.colors, 256);
  EXPECT_EQ(Image_g.palette[0], 0xFF1000u);
  EXPECT_EQ(Image_g.palette[200], 0x3710C8u);
  // Pixels take the nearest entry of the image's own palette.
  Pxe_SetPixelColor(&Image_g, P(1, 1), 0x3711C8);
  // One byte per pixel holds the palette index, and bpl is the step to the next row, so this is x
  // 1, y 1.
  EXPECT_EQ(Image_g.image[Image_g.bpl + 1], 200);
  Pxe_InitializeImage(&Image_g, {4, 2}, 0, 17);
  EXPECT_EQ(Image_g.colors, 16);
  PalFileReset();
}

TEST_F(Model, FloodFillCoversAWindingRegionAndEndsOnItsOwnColour) {
  const std::vector<std::string> maze = {
      "..........#",
      "#########.#",
      "..........#",
      ".##########",
      "..........#",
      "#########..",
  };
  Paint(Image_g, maze);
  Pxe_SetDrawColor(0);
  PhArea_t area;
  ASSERT_EQ(Pxe_FillColor(&Image_g, P(0, 0), 0, &area), 0);
  for (const std::string& row : Rows(Image_g)) EXPECT_EQ(row, "###########");
  EXPECT_EQ(area.pos.x, 0);
  // The only open cell in the last column is at the bottom right, the end of the path, so width 11
  // shows the fill got there.
  EXPECT_EQ(area.size.w, 11);
  EXPECT_EQ(area.size.h, 6);
  // The fill colour equal to the region's: the fill ends and changes nothing.
  ASSERT_EQ(Pxe_FillColor(&Image_g, P(3, 3), 0, &area), 0);
  for (const std::string& row : Rows(Image_g)) EXPECT_EQ(row, "###########");
  // A large open image: every cell is reached.
  Pxe_InitializeImage(&Image_g, {300, 200}, 0, 32);
  ASSERT_EQ(Pxe_FillColor(&Image_g, P(150, 100), 0x00FF00, &area), 0);
  int green = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) green += Pxe_GetPixelColor(&Image_g, P(x, y)) == 0x00FF00;
  EXPECT_EQ(green, 300 * 200);
  // Columns run from 0 to 299, so x 300 is just outside.
  EXPECT_EQ(Pxe_FillColor(&Image_g, P(300, 0), 0, &area), -1);
}

TEST_F(Model, ResizeRefusesOutOfRangeAndGrowsWhite) {
  Paint(Image_g, {"#.", ".#"});
  ImageChanged_g = 0;
  // Each pair breaks one limit while the other side stays valid.
  for (auto [w, h] : {std::pair{2401, 10}, {0, 10}, {10, 1001}, {10, 0}}) {
    EXPECT_EQ(PixelEdit_Resize(w, h), -1);
    EXPECT_EQ(Image_g.size.w, 2);
    EXPECT_EQ(ImageChanged_g, 0);
  }
  ASSERT_EQ(PixelEdit_Resize(4, 3), 0);
  EXPECT_EQ(Rows(Image_g), (std::vector<std::string>{"#...", ".#..", "...."}));
  EXPECT_EQ(ImageChanged_g, 1);
  // Shrinking keeps the top left corner.
  ASSERT_EQ(PixelEdit_Resize(1, 1), 0);
  EXPECT_EQ(Rows(Image_g), (std::vector<std::string>{"#"}));
}

TEST_F(Model, RotationsAndMirrors) {
  const std::vector<std::string> shape = {"##.", "#.."};
  struct Case {
    int kind;
    std::vector<std::string> rows;
  } cases[] = {
      {1, {"##", ".#", ".."}},   // clockwise
      {3, {"..", "#.", "##"}},   // anticlockwise
      {4, {"#..", "##."}},       // upside down
      {5, {".##", "..#"}},       // mirrored
  };
  for (const Case& c : cases) {
    // Painted afresh for each case, since the previous one left its turned image in Image_g.
    Paint(Image_g, shape);
    PhImage_t* turned = Pxe_RotateImage(&Image_g, c.kind);
    ASSERT_NE(turned, nullptr);
    PixelEdit_TakeImage(turned);
    EXPECT_EQ(Rows(Image_g), c.rows) << c.kind;
  }
}

}  // namespace
