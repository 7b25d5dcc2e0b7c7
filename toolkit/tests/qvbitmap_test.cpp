// Multi-plane bitmaps and image transforms on small images made by code, checked pixel by
// pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolkit/qvbitmap.h"
#include "toolkit/tests/qvimage_fixture.h"

namespace {

using qvtest::Bit;
using qvtest::Bitmap;
using qvtest::Canvas;
using qvtest::Image;
using qvtest::MakeImage;

// One palette layout and two direct ones with different bytes per pixel. Tests looping over this
// list expect the same colours from each, so a colour used in their pictures must also exist in
// the test palette.
const int kTypes[] = {Pg_IMAGE_PALETTE_BYTE, Pg_IMAGE_DIRECT_8888, Pg_IMAGE_DIRECT_888};

// Red body, green corner pixel, white key around: the bitmap fixture picture.
PgColor_t Picture(int x, int y) {
  // Row 0 holds green and then white, and red first appears at (2,1). Scanned row by row, the
  // order of first occurrence is therefore green, white, red, which the plane numbers in later
  // tests rely on.
  if (x == 0 && y == 0) return Pg_GREEN;
  if (x >= 2 && x <= 8 && y >= 1) return Pg_RED;
  return Pg_WHITE;
}

// Where rotation code takes pixel (x, y) of a w x h picture, by the table of the codes.
void Turned(int code, int x, int y, int w, int h, int& nx, int& ny) {
  // Starting from the unchanged position lets codes 4 and 5 alter one coordinate and gives code 0,
  // or a code without a case, the identity.
  nx = x, ny = y;
  switch (code) {
    // Codes 1 and 3 give an h x w result, so the new x comes from y. In a 5 x 3 picture code 1
    // takes (0,0) to (2,0) and (4,2) to (0,4); code 3 takes (0,0) to (0,4).
    case 1: nx = h - 1 - y; ny = x; break;
    case 2: nx = w - 1 - x; ny = h - 1 - y; break;
    case 3: nx = y; ny = w - 1 - x; break;
    case 4: ny = h - 1 - y; break;
    case 5: nx = w - 1 - x; break;
  }
}

}  // namespace

TEST(QvBitmap, ColoursBecomePlanesInTheOrderTheyOccur) {
  for (int type : kTypes) {
    Image image = MakeImage(type, 11, 3, Picture);
    ASSERT_TRUE(image);
    PhDim_t size = image->size;
    // Key left out: green, red; kept: green, white, red.
    Bitmap out(QvImage2Bitmap(image.get(), &size, Pg_WHITE, 0));
    ASSERT_TRUE(out) << type;
    ASSERT_EQ(out->count, 2);
    EXPECT_EQ(out->colours[0], Pg_GREEN);
    EXPECT_EQ(out->colours[1], Pg_RED);
    // Eleven pixels at one bit each need (11 + 7) / 8 = 2 bytes a row, times 3 rows.
    EXPECT_EQ(out->plane_size, 2 * 3);
    Bitmap kept(QvImage2Bitmap(image.get(), &size, Pg_WHITE, 1));
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->count, 3);
    EXPECT_EQ(kept->colours[1], Pg_WHITE);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 11; ++x) {
        PgColor_t c = Picture(x, y);
        // Each pixel must be set in the plane of its own colour and clear in the others, so both
        // missing and stray bits show up.
        for (int p = 0; p < kept->count; ++p)
          EXPECT_EQ(Bit(kept->planes[p], 2, x, y), kept->colours[p] == c) << type << " " << x << "," << y;
        // With the key left out red moves up from plane 2 to plane 1; a plane number means nothing
        // without the colours array beside it.
        EXPECT_EQ(Bit(out->planes[1], 2, x, y), c == Pg_RED);
      }
  }
}

TEST(QvBitmap, PlaneCountAndPlaneSizeLimits) {
  // 48 colours give 48 planes, 49 none.
  for (int colours : {48, 49}) {
    Image image = MakeImage(Pg_IMAGE_DIRECT_888, 7, 7, [colours](int x, int y) {
      // The 49 pixels number 0 to 48. Modulo 48 the last pixel repeats the first colour, leaving
      // reds 10 to 57; modulo 49 it adds a 49th colour, 58.
      return PgRGB(10 + (y * 7 + x) % colours, 0, 0);
    });
    PhDim_t size = image->size;
    Bitmap out(QvImage2Bitmap(image.get(), &size, Pg_TRANSPARENT, 0));
    if (colours == 48) {
      ASSERT_TRUE(out);
      EXPECT_EQ(out->count, 48);
      EXPECT_EQ(out->colours[47], PgRGB(57, 0, 0));
    } else {
      EXPECT_FALSE(out);
    }
  }
  // 8 x 4096 (4096 bytes a plane) converts; 8 x 32768 and 16 x 16384 do not.
  Image tall = MakeImage(Pg_IMAGE_PALETTE_BYTE, 8, 4096, [](int x, int y) {
    // Colours alternate like a chessboard starting with blue at (0,0), so red is plane 1. Pixel
    // (7,4094) has the odd sum 4101 and must be set there, which checks the far end of a long
    // plane.
    return (x + y) % 2 ? Pg_RED : Pg_BLUE;
  });
  PhDim_t size = tall->size;
  Bitmap out(QvImage2Bitmap(tall.get(), &size, Pg_TRANSPARENT, 0));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->plane_size, 4096);
  EXPECT_TRUE(Bit(out->planes[1], 1, 7, 4094));
  // Two bytes a row times 16384 rows is 32768, one more than the 32767 a plane may have. The
  // single colour rules out the plane count as the cause of the refusal.
  Image wide = MakeImage(Pg_IMAGE_PALETTE_BYTE, 16, 16384, [](int, int) { return Pg_RED; });
  size = wide->size;
  EXPECT_FALSE(Bitmap(QvImage2Bitmap(wide.get(), &size, Pg_TRANSPARENT, 0)));
  // This image is a plain struct that borrows its pixels from the vector and its palette from the
  // fixture, so it must not be given to an owning Image, which would release them.
  PhImage_t taller{};
  taller.type = Pg_IMAGE_PALETTE_BYTE;
  taller.size = PhDim_t{8, 32768};
  taller.bpl = 8;
  std::vector<uint8_t> pixels(8 * 32768, 1);
  taller.image = pixels.data();
  // The palette field is not const, hence the cast; the table is shared by other tests and must
  // not be written through this pointer.
  taller.palette = const_cast<PgColor_t*>(qvtest::TestPalette());
  taller.colors = 256;
  EXPECT_FALSE(Bitmap(QvImage2Bitmap(&taller, &taller.size, Pg_TRANSPARENT, 0)));
  // Refused: a nibble palette image, a size beyond the image.
  Image nibble(PhCreateImage(nullptr, 4, 4, Pg_IMAGE_PALETTE_NIBBLE, nullptr, 0, 0));
  size = nibble->size;
  EXPECT_FALSE(Bitmap(QvImage2Bitmap(nibble.get(), &size, Pg_TRANSPARENT, 0)));
  // Height 9 fits into the 4096 rows of the image but width 9 exceeds its 8 columns: one dimension
  // too large is enough for a refusal.
  PhDim_t larger{9, 9};
  EXPECT_FALSE(Bitmap(QvImage2Bitmap(tall.get(), &larger, Pg_TRANSPARENT, 0)));
}

TEST(QvBitmap, PaletteIndexesAbove127KeepTheirColours) {
  PhImage_t* raw = PhCreateImage(nullptr, 3, 1, Pg_IMAGE_PALETTE_BYTE, qvtest::TestPalette(), 256, 0);
  Image image(raw);
  // Read as signed bytes, these indexes would be negative and address memory before the palette.
  // They are also not in ascending order, so the planes must follow the pixels and not the index
  // values.
  raw->image[0] = 200;
  raw->image[1] = 255;
  raw->image[2] = 128;
  Bitmap out(QvImage2Bitmap(raw, &raw->size, Pg_TRANSPARENT, 0));
  ASSERT_TRUE(out);
  ASSERT_EQ(out->count, 3);
  EXPECT_EQ(out->colours[0], qvtest::TestPalette()[200]);
  EXPECT_EQ(out->colours[1], qvtest::TestPalette()[255]);
  EXPECT_EQ(out->colours[2], qvtest::TestPalette()[128]);
}

TEST(QvBitmap, BitmapToImageFillsTheKeyAndMasksIt) {
  Image source = MakeImage(Pg_IMAGE_DIRECT_888, 11, 3, Picture);
  PhDim_t size = source->size;
  Bitmap bitmap(QvImage2Bitmap(source.get(), &size, Pg_WHITE, 1));
  ASSERT_TRUE(bitmap);
  // Type 99 stands for an unknown type, which falls back to direct 888. The int{} wrappers give
  // the list one element type, as the loop over a braced list requires.
  for (int type : {int{Pg_IMAGE_DIRECT_888}, int{Pg_IMAGE_DIRECT_8888}, int{Pg_IMAGE_PALETTE_BYTE}, 99}) {
    Image image(QvBitmap2Image(bitmap.get(), &size, type, Pg_WHITE, 1));
    ASSERT_TRUE(image) << type;
    EXPECT_EQ(image->type, type == 99 ? Pg_IMAGE_DIRECT_888 : type);
    EXPECT_EQ(image->size.w, 11);
    EXPECT_EQ(image->size.h, 3);
    // Mask rows are padded: 11 pixels would fit in 2 bytes, but the row takes 4, so bits have to
    // be looked up with mask_bpl and not with the plane's row length.
    EXPECT_EQ(image->mask_bpl, 4);
    EXPECT_NE(image->image_tag, 0u);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 11; ++x) {
        EXPECT_EQ(PiGetPixelRGB(image.get(), x, y), Picture(x, y)) << type << " " << x << "," << y;
        // A set mask bit means the pixel is shown, a clear one that it is hidden.
        EXPECT_EQ(Bit(image->mask_bm, 4, x, y), Picture(x, y) != Pg_WHITE) << x << "," << y;
      }
  }
  // Without a mask, key-less bitmaps give the key colour where no plane is set.
  Bitmap keyless(QvImage2Bitmap(source.get(), &size, Pg_WHITE, 0));
  Image image(QvBitmap2Image(keyless.get(), &size, Pg_IMAGE_DIRECT_888, Pg_BLUE, 0));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->mask_bm, nullptr);
  // Pixel (10,0) was white and white has no plane in this bitmap, so it takes the key passed to
  // this call, blue, and not the key used when the bitmap was made.
  EXPECT_EQ(PiGetPixelRGB(image.get(), 10, 0), Pg_BLUE);
  EXPECT_EQ(PiGetPixelRGB(image.get(), 3, 2), Pg_RED);
  PhDim_t zero{0, 3};
  EXPECT_EQ(QvBitmap2Image(bitmap.get(), &zero, Pg_IMAGE_DIRECT_888, Pg_WHITE, 0), nullptr);

  // Ownership leaves the smart pointer here because QvFreeBitmap works on the caller's pointer.
  // With 0 it frees the contents and keeps an emptied struct; with 1 the struct goes too and the
  // pointer becomes null. The second call must therefore cope with planes that are already null.
  QvBitmap* freed = bitmap.release();
  QvFreeBitmap(&freed, 0);
  ASSERT_NE(freed, nullptr);
  EXPECT_EQ(freed->count, 0);
  EXPECT_EQ(freed->planes, nullptr);
  QvFreeBitmap(&freed, 1);
  EXPECT_EQ(freed, nullptr);
}

TEST(QvBitmap, DrawingPlanesIntoAMemoryContext) {
  Image source = MakeImage(Pg_IMAGE_DIRECT_888, 11, 3, Picture);
  PhDim_t size = source->size;
  Bitmap keyed(QvImage2Bitmap(source.get(), &size, Pg_WHITE, 1));   // green, white, red
  Bitmap keyless(QvImage2Bitmap(source.get(), &size, Pg_WHITE, 0));  // green, red
  ASSERT_TRUE(keyed && keyless);
  // With the centre argument 0 this is the top left corner, so bitmap pixel (x,y) lands on canvas
  // pixel (5 + x, 5 + y).
  const PhPoint_t at{5, 5};
  const PgColor_t kBack = Pg_WHITE;

  struct Case {
    const char* what;
    bool second;  // QvDrawMultiColorBitmap2
    const QvBitmap* bitmap;
    // The fifth argument differs between the two functions: the first recolours plane 0 with it,
    // the second draws every colour plane in it. Pg_TRANSPARENT keeps the bitmap's own colours in
    // both.
    PgColor_t fifth, key, fill;
    // Nonzero leaves key pixels undrawn, so the canvas background stays visible there.
    int skip;
    PgColor_t corner, body, key_pixel;  // (0,0), (3,2), (10,0) of the bitmap
  };
  // The tint replaces the colours outright. A channel by channel product as in QvColorise would
  // turn both red and green into black with this pure blue.
  const PgColor_t kTint = PgRGB(0, 0, 200);
  const Case cases[] = {
      {"key skipped", false, keyed.get(), Pg_TRANSPARENT, Pg_WHITE, Pg_BLACK, 1, Pg_GREEN, Pg_RED, kBack},
      {"key in key fill", false, keyed.get(), Pg_TRANSPARENT, Pg_WHITE, Pg_BLACK, 0, Pg_GREEN, Pg_RED, Pg_BLACK},
      {"first plane recoloured", false, keyed.get(), Pg_YELLOW, Pg_WHITE, Pg_BLACK, 1, Pg_YELLOW, Pg_RED, kBack},
      {"no key: background fill", false, keyless.get(), Pg_TRANSPARENT, Pg_TRANSPARENT, Pg_CYAN, 0, Pg_GREEN, Pg_RED, Pg_CYAN},
      {"tinted", true, keyed.get(), kTint, Pg_WHITE, Pg_TRANSPARENT, 1, PgRGB(0, 0, 200), PgRGB(0, 0, 200), kBack},
      {"tinted, key in its colour", true, keyed.get(), kTint, Pg_WHITE, Pg_TRANSPARENT, 0, PgRGB(0, 0, 200), PgRGB(0, 0, 200), Pg_WHITE},
      {"untinted, key filled", true, keyed.get(), Pg_TRANSPARENT, Pg_WHITE, Pg_MAGENTA, 0, Pg_GREEN, Pg_RED, Pg_MAGENTA},
      {"no key: background fill 2", true, keyless.get(), Pg_TRANSPARENT, Pg_TRANSPARENT, Pg_CYAN, 0, Pg_GREEN, Pg_RED, Pg_CYAN},
  };
  for (const Case& c : cases) {
    // A new canvas for each case keeps the pixels of the previous case from satisfying the checks.
    Canvas canvas(24, 16);
    // Two colours that no case draws with are set first and must still be current after the call,
    // which shows that the drawing functions restore the context. The former values are put back
    // below, after the check.
    PgColor_t text = PgSetTextColor(Pg_DGREY);
    PgColor_t fill = PgSetFillColor(Pg_LGREY);
    int result = c.second ? QvDrawMultiColorBitmap2(c.bitmap, &at, 0, &size, c.fifth, c.key, c.fill, c.skip, 0)
                          : QvDrawMultiColorBitmap(c.bitmap, &at, 0, &size, c.fifth, c.key, c.fill, c.skip, 1);
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(PgGetTextColor(), Pg_DGREY) << c.what;
    EXPECT_EQ(PgGetFillColor(), Pg_LGREY) << c.what;
    PgSetTextColor(text);
    PgSetFillColor(fill);
    EXPECT_EQ(canvas.At(5, 5), c.corner) << c.what;
    EXPECT_EQ(canvas.At(8, 7), c.body) << c.what;
    EXPECT_EQ(canvas.At(15, 5), c.key_pixel) << c.what;
    EXPECT_EQ(canvas.At(4, 5), kBack) << c.what;    // outside: untouched
    // The bitmap covers x 5 to 15 and y 5 to 7, so (16,8) is the first pixel past its bottom right
    // corner.
    EXPECT_EQ(canvas.At(16, 8), kBack) << c.what;
  }

  // Centred on the point; an empty size draws nothing.
  Canvas canvas(24, 16);
  // For an 11 x 3 bitmap the top left becomes (10 - 5, 8 - 1) = (5,7). The green corner is then
  // expected there and body pixel (3,2) at (8,9).
  const PhPoint_t centre{10, 8};
  EXPECT_EQ(QvDrawMultiColorBitmap(keyless.get(), &centre, 1, &size, Pg_TRANSPARENT, Pg_WHITE,
                                   Pg_TRANSPARENT, 1, 0), 0);
  EXPECT_EQ(canvas.At(5, 7), Pg_GREEN);
  EXPECT_EQ(canvas.At(8, 9), Pg_RED);
  // Nothing to draw counts as success and returns 0, unlike the conversion functions, which return
  // null for an empty size.
  PhDim_t empty{0, 3};
  EXPECT_EQ(QvDrawMultiColorBitmap(keyless.get(), &centre, 0, &empty, Pg_TRANSPARENT, Pg_WHITE,
                                   Pg_TRANSPARENT, 1, 0), 0);
}

TEST(QvBitmap, SixRotationCodesOfImagesWithGhostAndMask) {
  const int w = 5, h = 3;
  auto colour = [](int x, int y) -> PgColor_t {
    // White occurs at this one corner, so the turned mask must hide exactly one pixel, and its
    // position tells all six codes apart.
    if (x == 4 && y == 0) return Pg_WHITE;  // the key pixel
    static const PgColor_t cols[] = {Pg_RED, Pg_GREEN, Pg_BLUE, Pg_YELLOW, Pg_BLACK, Pg_CYAN};
    return cols[(x + 2 * y) % 6];
  };
  for (int type : kTypes) {
    Image image = MakeImage(type, w, h, colour);
    ASSERT_TRUE(image);
    ASSERT_EQ(PhMakeGhostBitmap(image.get()), 0);
    // Row 0 now reads 11001, which differs from its mirror image 10011, so a wrongly mirrored
    // ghost plane is noticed. The bitmap must already have been made, since this writes into its
    // memory.
    image->ghost_bitmap[0] = 0xC8;  // ghost bits at (0,0), (1,0), (4,0) of row 0
    ASSERT_NE(QvMakeImageTransMask(image.get(), Pg_WHITE), nullptr);
    for (int code = 0; code <= 5; ++code) {
      Image turned(QvRotateImage(image.get(), code, Pg_WHITE));
      ASSERT_TRUE(turned) << type << " " << code;
      bool swap = code == 1 || code == 3;
      ASSERT_EQ(turned->size.w, swap ? h : w);
      ASSERT_EQ(turned->size.h, swap ? w : h);
      EXPECT_EQ(turned->type, type);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          int nx, ny;
          // The mapping is one to one, so visiting every source pixel also checks every pixel of
          // the result.
          Turned(code, x, y, w, h, nx, ny);
          EXPECT_EQ(PiGetPixelRGB(turned.get(), nx, ny), colour(x, y)) << type << " code " << code;
          // Quarter turns change the width, so each image's bits are read with its own row length.
          EXPECT_EQ(Bit(turned->ghost_bitmap, turned->ghost_bpl, nx, ny),
                    Bit(image->ghost_bitmap, image->ghost_bpl, x, y)) << code;
          EXPECT_EQ(Bit(turned->mask_bm, turned->mask_bpl, nx, ny), colour(x, y) != Pg_WHITE) << code;
        }
    }
    // Clockwise: the top row is the left column read bottom-up; anticlockwise gives it back.
    Image cw(QvRotateImage(image.get(), 1, Pg_WHITE));
    for (int x = 0; x < h; ++x) EXPECT_EQ(PiGetPixelRGB(cw.get(), x, 0), colour(0, h - 1 - x));
    Image back(QvRotateImage(cw.get(), 3, Pg_WHITE));
    ASSERT_EQ(back->size.w, w);
    // Comparing raw bytes also covers any row padding, so code 3 must restore the row length as
    // well as the pixels.
    EXPECT_EQ(memcmp(back->image, image->image, image->bpl * h), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        EXPECT_EQ(Bit(back->ghost_bitmap, back->ghost_bpl, x, y),
                  Bit(image->ghost_bitmap, image->ghost_bpl, x, y));
    // No such code; no such type.
    EXPECT_EQ(QvRotateImage(image.get(), 6, Pg_WHITE), nullptr);
    // Image rotation refuses codes outside 0 to 5, whereas the plane function below accepts 6 and
    // copies the plane unchanged.
    EXPECT_EQ(QvRotateImage(image.get(), -1, Pg_WHITE), nullptr);
  }
  Image nibble(PhCreateImage(nullptr, 4, 4, Pg_IMAGE_PALETTE_NIBBLE, nullptr, 0, 0));
  EXPECT_EQ(QvRotateImage(nibble.get(), 1, Pg_WHITE), nullptr);
}

TEST(QvBitmap, RotatingBitmapsAndPlanes) {
  // A 10 x 3 plane (rows of two bytes): bits at (0,0), (9,0), (3,2).
  const PhDim_t size{10, 3};
  // The top bit of a byte is its leftmost pixel. 0x40 in byte 1 is x = 8 + 1 = 9 of row 0, and
  // 0x10 in byte 4 is x = 3 of row 2.
  uint8_t plane[6] = {0x80, 0x40, 0, 0, 0x10, 0};
  const int set[][2] = {{0, 0}, {9, 0}, {3, 2}};
  for (int code = 0; code <= 6; ++code) {
    bool swap = code == 1 || code == 3;
    int nw = swap ? 3 : 10, nh = swap ? 10 : 3, nbpl = (nw + 7) / 8;
    // The buffer starts with a pattern of set bits, so a function that sets bits without first
    // clearing the target would fail the count of three.
    std::vector<uint8_t> dst(nbpl * nh, 0xAA);
    EXPECT_EQ(Qvrotate_bm_plane(plane, dst.data(), 10, 3, code), dst.data());
    int bits = 0;
    for (int y = 0; y < nh; ++y)
      for (int x = 0; x < nw; ++x) bits += Bit(dst.data(), nbpl, x, y);
    EXPECT_EQ(bits, 3) << code;
    for (const auto& p : set) {
      int nx, ny;
      Turned(code, p[0], p[1], 10, 3, nx, ny);
      EXPECT_TRUE(Bit(dst.data(), nbpl, nx, ny)) << code;
    }
  }
  // A bitmap: same count and colours, rotated planes and size.
  QvBitmap bitmap{};
  PgColor_t colours[2] = {Pg_RED, Pg_BLUE};
  uint8_t other[6] = {0, 0, 0, 0, 0, 0x40};  // (9,2)
  // The planes and colours are local arrays, so this bitmap must not go to an owning Bitmap; the
  // rotated copy has its own memory and does.
  uint8_t* planes[2] = {plane, other};
  bitmap.count = 2;
  bitmap.plane_size = 6;
  bitmap.colours = colours;
  bitmap.planes = planes;
  PhDim_t turned_size{};
  Bitmap turned(QvRotateBitmap(&bitmap, &size, &turned_size, 1));
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned_size.w, 3);
  EXPECT_EQ(turned_size.h, 10);
  // Plane size follows the new width: 3 pixels need 1 byte a row, times 10 rows, where the source
  // had 2 x 3 = 6.
  EXPECT_EQ(turned->plane_size, 10);
  EXPECT_EQ(turned->colours[1], Pg_BLUE);
  EXPECT_TRUE(Bit(turned->planes[1], 1, 0, 9));  // (9,2) -> (0,9)
  EXPECT_TRUE(Bit(turned->planes[0], 1, 2, 0));  // (0,0) -> (2,0)
  // A turn whose plane would exceed 32767 bytes is refused.
  // (17000 x 9: 19125 bytes; turned 9 x 17000: 34000.)
  PhDim_t wide{17000, 9};
  std::vector<uint8_t> big(19125, 0);
  uint8_t* big_planes[1] = {big.data()};
  QvBitmap large{1, 19125, colours, big_planes};
  EXPECT_FALSE(Bitmap(QvRotateBitmap(&large, &wide, &turned_size, 1)));
  // A half turn keeps the width and so the 19125 bytes: the limit applies to the result, not to
  // large bitmaps as such.
  EXPECT_TRUE(Bitmap(QvRotateBitmap(&large, &wide, &turned_size, 2)));
}

TEST(QvBitmap, RowsAndColumnsInsertedAndDeleted) {
  // 3 x 10, row y coloured by y; a mask of four bytes a row with every pixel set; a ghost plane.
  auto colour = [](int, int y) { return PgRGB(10 * y, 0, 0); };
  Image image = MakeImage(Pg_IMAGE_DIRECT_888, 3, 10, colour);
  // Three pixels would fit in one byte, so four bytes a row expose code that works out the mask's
  // row length from the width instead of using mask_bpl.
  image->mask_bpl = 4;
  image->mask_bm = static_cast<uint8_t*>(malloc(40));
  memset(image->mask_bm, 0xE0, 40);
  // The flag hands the malloc'ed mask to the image, which then frees it on release.
  image->flags |= Ph_RELEASE_TRANSPARENCY_MASK;
  ASSERT_EQ(PhMakeGhostBitmap(image.get()), 0);
  std::vector<uint8_t> before(image->image, image->image + image->bpl * 10);

  Image grown(QvImageInsertRows(image.get(), 2, 0));
  ASSERT_TRUE(grown);
  EXPECT_EQ(grown->size.h, 12);
  EXPECT_EQ(grown->mask_bpl, 4);
  for (int y = 0; y < 12; ++y) {
    EXPECT_EQ(PiGetPixelRGB(grown.get(), 1, y), y < 2 ? Pg_BLACK : colour(0, y - 2)) << y;
    // Inserted rows are hidden by the mask as well as black, and they carry no ghost bits.
    EXPECT_EQ(grown->mask_bm[y * 4], y < 2 ? 0 : 0xE0) << y;
    EXPECT_EQ(grown->ghost_bitmap[y], y < 2 ? 0 : image->ghost_bitmap[y - 2]) << y;
  }
  // A position equal to the height is valid and appends after the last row; 11 is refused further
  // down.
  Image middle(QvImageInsertRows(image.get(), 1, 10));
  ASSERT_TRUE(middle);
  EXPECT_EQ(PiGetPixelRGB(middle.get(), 0, 9), colour(0, 9));
  EXPECT_EQ(PiGetPixelRGB(middle.get(), 0, 10), Pg_BLACK);

  // Count equal to the end row removes the first rows; otherwise the rows before end_row.
  Image cut(QvImageDeleteRows(image.get(), 3, 3));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->size.h, 7);
  for (int y = 0; y < 7; ++y) EXPECT_EQ(PiGetPixelRGB(cut.get(), 2, y), colour(0, y + 3));
  // The second number is the row after the last one removed: rows 6 - 2 = 4 and 5 go, so old row 6
  // becomes row 4.
  Image inner(QvImageDeleteRows(image.get(), 2, 6));
  ASSERT_TRUE(inner);
  EXPECT_EQ(PiGetPixelRGB(inner.get(), 0, 3), colour(0, 3));
  EXPECT_EQ(PiGetPixelRGB(inner.get(), 0, 4), colour(0, 6));
  EXPECT_EQ(inner->mask_bm[7 * 4], 0xE0);

  // Columns: 3 wide, 2 inserted before column 1, then deleted again.
  Image wider(QvImageInsertCols(image.get(), 2, 1));
  ASSERT_TRUE(wider);
  EXPECT_EQ(wider->size.w, 5);
  EXPECT_EQ(wider->size.h, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 5; ++x) {
      bool inserted = x == 1 || x == 2;
      EXPECT_EQ(PiGetPixelRGB(wider.get(), x, y), inserted ? Pg_BLACK : colour(x, y)) << x << "," << y;
      EXPECT_EQ(Bit(wider->mask_bm, wider->mask_bpl, x, y), !inserted) << x << "," << y;
    }
  // Columns 3 - 2 = 1 and 2 go, exactly those inserted above, so the pixel bytes must equal the
  // original ones.
  Image narrower(QvImageDeleteCols(wider.get(), 2, 3));
  ASSERT_TRUE(narrower);
  EXPECT_EQ(narrower->size.w, 3);
  EXPECT_EQ(memcmp(narrower->image, before.data(), before.size()), 0);

  // Bad arguments give NULL; the image stays as it was.
  EXPECT_EQ(QvImageInsertRows(image.get(), 0, 0), nullptr);
  EXPECT_EQ(QvImageInsertRows(image.get(), 1, 11), nullptr);
  // Four rows before row 3 would have to start at row -1.
  EXPECT_EQ(QvImageDeleteRows(image.get(), 4, 3), nullptr);
  EXPECT_EQ(QvImageDeleteRows(image.get(), 1, 11), nullptr);
  // Deleting every row is refused: a result must keep at least one. The same holds for columns and
  // for single planes below.
  EXPECT_EQ(QvImageDeleteRows(image.get(), 10, 10), nullptr);
  EXPECT_EQ(QvImageInsertCols(image.get(), 1, 4), nullptr);
  EXPECT_EQ(QvImageDeleteCols(image.get(), 3, 3), nullptr);
  EXPECT_EQ(image->size.h, 10);
  EXPECT_EQ(memcmp(image->image, before.data(), before.size()), 0);

  // Planes alone.
  const PhDim_t size{9, 3};
  const uint8_t plane[6] = {0x11, 0x80, 0x22, 0x00, 0x33, 0x80};
  // Nine pixels take 2 bytes a row, so two rows put in before row 1 appear as four zero bytes
  // after the first pair. The returned plane belongs to the caller and is released with free.
  uint8_t* in = QvBitmapPlaneInsertRows(plane, &size, 2, 1);
  ASSERT_NE(in, nullptr);
  const uint8_t expect_in[10] = {0x11, 0x80, 0, 0, 0, 0, 0x22, 0x00, 0x33, 0x80};
  EXPECT_EQ(memcmp(in, expect_in, 10), 0);
  free(in);
  uint8_t* del = QvBitmapPlaneDeleteRows(plane, &size, 1, 2);
  ASSERT_NE(del, nullptr);
  const uint8_t expect_del[4] = {0x11, 0x80, 0x33, 0x80};
  EXPECT_EQ(memcmp(del, expect_del, 4), 0);
  free(del);
  EXPECT_EQ(QvBitmapPlaneDeleteRows(plane, &size, 0, 2), nullptr);
  EXPECT_EQ(QvBitmapPlaneDeleteRows(plane, &size, 3, 3), nullptr);
  EXPECT_EQ(QvBitmapPlaneDeleteRows(plane, &size, 3, 2), nullptr);
  EXPECT_EQ(QvBitmapPlaneDeleteRows(plane, &size, 1, 4), nullptr);
}

TEST(QvBitmap, ScalingTakesNearestPixelsWithMaskAndGhost) {
  for (int type : kTypes) {
    // 4 x 4, every pixel its own colour (palette: entries 0..15), rows padded by 5 bytes.
    Image made = MakeImage(type, 4, 4, [](int x, int y) { return qvtest::TestPalette()[y * 4 + x]; });
    PhImage_t* image = made.get();
    // The padding makes bpl larger than width times bytes per pixel, so a scaler that steps by the
    // width would read the wrong rows.
    int padded = image->bpl + 5;
    auto* data = static_cast<uint8_t*>(calloc(padded * 4, 1));
    for (int y = 0; y < 4; ++y) memcpy(data + y * padded, image->image + y * image->bpl, image->bpl);
    free(image->image);
    image->image = data;
    image->bpl = padded;
    ASSERT_EQ(PhMakeGhostBitmap(image), 0);
    ASSERT_NE(QvMakeImageTransMask(image, qvtest::TestPalette()[8]), nullptr);  // hides (0,2)

    // Scaling works in place: the image gets new pixels, size and row length, and the returned
    // pointer is its own buffer, not a copy to free. Mask and ghost plane are scaled along with
    // it.
    uint8_t* pixels = QvScaleImage(image, 2, 2);
    ASSERT_NE(pixels, nullptr) << type;
    EXPECT_EQ(image->image, pixels);
    EXPECT_EQ(image->size.w, 2);
    EXPECT_EQ(image->size.h, 2);
    int bytes = 0;
    int data_size = QvGetImageSizes(image, nullptr, &bytes);
    EXPECT_EQ(data_size, 2 * 2 * bytes);
    // The result is packed; the padding of the source rows is not carried over.
    EXPECT_EQ(image->bpl, 2 * bytes);
    // Halving takes source pixel (2x, 2y). Result pixel 2, at (0,1), therefore comes from the
    // masked (0,2) and is the one that must be hidden.
    const int source[4][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    for (int i = 0; i < 4; ++i) {
      int x = i % 2, y = i / 2;
      EXPECT_EQ(PiGetPixelRGB(image, x, y), qvtest::TestPalette()[source[i][1] * 4 + source[i][0]]) << type;
      EXPECT_EQ(Bit(image->mask_bm, image->mask_bpl, x, y), i != 2) << type << " " << i;
      EXPECT_EQ(Bit(image->ghost_bitmap, image->ghost_bpl, x, y), (source[i][0] + source[i][1]) % 2 == 0);
    }
    EXPECT_EQ(QvScaleImage(image, 0, 2), nullptr);
  }
}

TEST(QvBitmap, ColourFunctions) {
  struct Case {
    const char* what;
    PgColor_t got, want;
  };
  const PgColor_t tint = PgRGB(18, 52, 86);
  // A braced list is evaluated from first to last, so the row reading this variable sees what the
  // row before it stored. Changing their order would compare the initial 0.
  PgColor_t converted = 0;
  PgColor_t red = Pg_RED, grey = PgRGB(90, 90, 90), none = Pg_TRANSPARENT;
  // Colorise multiplies channel by channel: half white with the tint gives 128 * 18 / 255 = 9 for
  // red. Grey takes the largest channel, so (16,32,48) becomes 48 and pure red becomes white.
  const Case cases[] = {
      {"colorise white", QvColorise(Pg_WHITE, tint), PgRGB(18, 52, 86)},
      {"colorise green", QvColorise(Pg_GREEN, tint), PgRGB(0, 52, 0)},
      {"colorise half", QvColorise(PgRGB(128, 128, 128), tint), PgRGB(9, 26, 43)},
      {"colorise none", QvColorise(Pg_TRANSPARENT, tint), Pg_TRANSPARENT},
      {"grey", QvGreyScale(PgRGB(16, 32, 48)), PgRGB(48, 48, 48)},
      {"grey of red", QvGreyScale(Pg_RED), Pg_WHITE},
      {"grey none", QvGreyScale(Pg_TRANSPARENT), Pg_TRANSPARENT},
      // The tint's hue, the colour's saturation and value: red tinted blue is blue.
      {"convert red", QvConvertColor(&red, &converted, Pg_BLUE), Pg_BLUE},
      {"convert result", converted, Pg_BLUE},
      {"convert grey stays", QvConvertColor(&grey, nullptr, Pg_BLUE), grey},
      {"convert none", QvConvertColor(&none, nullptr, Pg_BLUE), Pg_TRANSPARENT},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // Hue of the tint, saturation and value kept.
  PgColor_t dark = PgRGB(100, 20, 20), out = QvConvertColor(&dark, nullptr, PgRGB(0, 200, 0));
  PgHSV_t in = PgRGB2HSV(dark), got = PgRGB2HSV(out);
  EXPECT_EQ(got.h, 120);
  // HSV values are rounded on the way to RGB and back, so saturation and value may be off by a
  // step or two.
  EXPECT_NEAR(got.s, in.s, 2);
  EXPECT_NEAR(got.v, in.v, 2);
}

TEST(QvBitmap, PixelColourMaskAndRelease) {
  Image image = MakeImage(Pg_IMAGE_DIRECT_888, 11, 3, Picture);
  EXPECT_EQ(QvGetImageColor(image.get(), 3, 2), Pg_RED);
  // Valid columns are 0 to 10, so 11 and -1 lie just outside on either side; both give
  // Pg_TRANSPARENT, as a null image does.
  EXPECT_EQ(QvGetImageColor(image.get(), 11, 0), Pg_TRANSPARENT);
  EXPECT_EQ(QvGetImageColor(image.get(), -1, 0), Pg_TRANSPARENT);
  EXPECT_EQ(QvGetImageColor(nullptr, 0, 0), Pg_TRANSPARENT);
  int bits = 0, bytes = 0;
  EXPECT_EQ(QvGetImageSizes(image.get(), &bits, &bytes), 33 * 3);
  EXPECT_EQ(bits, 24);
  EXPECT_EQ(bytes, 3);
  // A mask for white hides the key pixels; one for no colour hides nothing.
  uint8_t* mask = QvMakeImageTransMask(image.get(), Pg_WHITE);
  ASSERT_NE(mask, nullptr);
  EXPECT_FALSE(Bit(mask, image->mask_bpl, 10, 0));
  EXPECT_TRUE(Bit(mask, image->mask_bpl, 3, 2));
  // The second call rebuilds the mask instead of adding to it: (10,0), hidden a moment ago, must
  // be visible again. The pointer from the first call is overwritten here and not used afterwards.
  mask = QvMakeImageTransMask(image.get(), Pg_TRANSPARENT);
  ASSERT_NE(mask, nullptr);
  EXPECT_TRUE(Bit(mask, image->mask_bpl, 10, 0));
  EXPECT_EQ(QvMakeImageTransMask(nullptr, Pg_WHITE), nullptr);

  PhImage_t* raw = image.release();
  // The same two steps as with QvFreeBitmap: 0 empties the image but leaves the struct usable, 1
  // frees the struct and clears the caller's pointer.
  QvFreeImage(&raw, 0);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->image, nullptr);
  EXPECT_EQ(raw->size.w, 0);
  QvFreeImage(&raw, 1);
  EXPECT_EQ(raw, nullptr);

  void* plain = QvImageMemoryAllocate(16, 0);
  ASSERT_NE(plain, nullptr);
  // The memory comes zeroed; checking the last byte covers the whole length asked for.
  EXPECT_EQ(static_cast<uint8_t*>(plain)[15], 0);
  // The second argument must match the one given to the allocation, since it tells which kind of
  // memory is being released.
  QvImageMemoryFree(plain, 0);
  QvUseShmemForImage = 1;
  void* shared = QvImageMemoryAllocate(16, 1);
  EXPECT_NE(shared, nullptr);
  QvImageMemoryFree(shared, 1);
  // This switch is global, so it is put back to 0 for whatever runs later in the same process.
  QvUseShmemForImage = 0;
}
