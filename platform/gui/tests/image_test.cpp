// Image records, colour helpers and image files of every format.
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "platform/testsupport/testsupport.h"

namespace {

struct ImageDeleter {
  // PhReleaseImage reads the flags in the record to decide which buffers to free, so it has to run
  // before the record itself is freed. unique_ptr skips the deleter when it holds null.
  void operator()(PhImage_t* image) const {
    PhReleaseImage(image);
    free(image);
  }
};
using ImagePtr = std::unique_ptr<PhImage_t, ImageDeleter>;

// A test picture: a colour per quadrant and a diagonal, with an optional mask that hides
// the top-left quadrant.
ImagePtr MakePicture(int type, bool masked) {
  static const PgColor_t pal[4] = {Pg_RED, Pg_GREEN, Pg_BLUE, Pg_WHITE};
  ImagePtr img(PhCreateImage(nullptr, 13, 9, type, pal, 4, 0));
  if (!img) return img;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 13; ++x) {
      // The column picks 0 or 1 and the row adds 0 or 2. So (12,0) gives 1, green, (0,8) gives 2,
      // blue, and (1,0) gives 0, red. The diagonal then overrides the quadrant, which makes (0,0)
      // white.
      int q = (x < 6 ? 0 : 1) + (y < 4 ? 0 : 2);
      if (x == y) q = 3;
      // Pixels are set by colour, not by palette index, so the same loop fills palette and direct
      // images.
      PiSetPixelRGB(img.get(), x, y, pal[q]);
    }
  if (masked) {
    // One bit per pixel, rounded up to whole bytes: 13 pixels need 2 bytes a row.
    int bpl = (13 + 7) / 8;
    img->mask_bpl = bpl;
    // calloc leaves the bits at 0, which means hidden; the loop below sets those of the pixels
    // that show.
    img->mask_bm = static_cast<uint8_t*>(calloc(bpl * 9, 1));
    // Without this flag PhReleaseImage would leave the mask allocated.
    img->flags |= Ph_RELEASE_TRANSPARENCY_MASK;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 13; ++x)
        if (!(x < 6 && y < 4)) img->mask_bm[y * bpl + x / 8] |= 0x80 >> (x % 8);
  }
  return img;
}

bool Visible(const PhImage_t* img, int x, int y) {
  // An image without a mask shows everywhere, so masked and plain pictures can be compared by the
  // same call.
  if (img->mask_bm == nullptr) return true;
  return img->mask_bm[y * img->mask_bpl + x / 8] & (0x80 >> (x % 8));
}

// Sum of the three channel differences, from 0 for equal colours to 765 between black and white.
// The casts to int let a difference go negative before abs.
int Distance(PgColor_t a, PgColor_t b) {
  return std::abs(static_cast<int>(PgRedValue(a)) - static_cast<int>(PgRedValue(b))) +
         std::abs(static_cast<int>(PgGreenValue(a)) - static_cast<int>(PgGreenValue(b))) +
         std::abs(static_cast<int>(PgBlueValue(a)) - static_cast<int>(PgBlueValue(b)));
}

}  // namespace

// Width 13 shows the rounding: nibble rows take (13 + 1) / 2 = 7 bytes. It also shows that rows
// are not padded, as a 888 row is 3 * 13 = 39 bytes and not 40.
TEST(Image, CreateGivesRowBytesPaletteAndOwnership) {
  struct Case {
    int type, bpl;
  } cases[] = {{Pg_IMAGE_PALETTE_BYTE, 13}, {Pg_IMAGE_PALETTE_NIBBLE, 7},
               {Pg_IMAGE_GRADIENT_BYTE, 13}, {Pg_IMAGE_GRADIENT_NIBBLE, 7},
               {Pg_IMAGE_DIRECT_8888, 52}, {Pg_IMAGE_DIRECT_888, 39},
               {Pg_IMAGE_DIRECT_565, 26}, {Pg_IMAGE_DIRECT_555, 26}, {Pg_IMAGE_DIRECT_444, 26}};
  for (const Case& c : cases) {
    ImagePtr img(PhCreateImage(nullptr, 13, 9, c.type, nullptr, 0, 0));
    ASSERT_TRUE(img) << c.type;
    EXPECT_EQ(img->bpl, c.bpl) << c.type;
    EXPECT_EQ(PiImageBpl(c.type, 13), c.bpl);
    EXPECT_EQ(img->flags & Ph_RELEASE_IMAGE, Ph_RELEASE_IMAGE);
    // With no palette given and a count of 0, the image still gets the full number of colours its
    // index size can address.
    if (c.type == Pg_IMAGE_PALETTE_BYTE) { EXPECT_EQ(img->colors, 256); }
    if (c.type == Pg_IMAGE_PALETTE_NIBBLE) { EXPECT_EQ(img->colors, 16); }
  }
  // An unknown type and a zero width both give null, not an empty record.
  EXPECT_EQ(PhCreateImage(nullptr, 10, 10, 99, nullptr, 0, 0), nullptr);
  EXPECT_EQ(PhCreateImage(nullptr, 0, 10, Pg_IMAGE_DIRECT_888, nullptr, 0, 0), nullptr);
}

TEST(Image, PixelsReadBackInEveryWritableType) {
  for (int type : {Pg_IMAGE_PALETTE_BYTE, Pg_IMAGE_DIRECT_888, Pg_IMAGE_DIRECT_8888}) {
    ImagePtr img = MakePicture(type, false);
    ASSERT_TRUE(img);
    EXPECT_EQ(PiGetPixelRGB(img.get(), 0, 0), Pg_WHITE) << type;
    EXPECT_EQ(PiGetPixelRGB(img.get(), 1, 0), Pg_RED) << type;
    EXPECT_EQ(PiGetPixelRGB(img.get(), 12, 0), Pg_GREEN) << type;
    EXPECT_EQ(PiGetPixelRGB(img.get(), 0, 8), Pg_BLUE) << type;
    // Column 13 is one past the end. In the byte palette image that offset is the first pixel of
    // row 1, which is red, so a result of 0 shows that the bounds are checked.
    EXPECT_EQ(PiGetPixelRGB(img.get(), 13, 0), 0u) << "outside";
  }
  // Direct 888 stores blue, green, red.
  ImagePtr img = MakePicture(Pg_IMAGE_DIRECT_888, false);
  // Pixel 1 starts at byte 3, so its blue is byte 3 and its red is byte 5.
  EXPECT_EQ(img->image[3], 0x00);
  EXPECT_EQ(img->image[5], 0xFF);  // pixel 1 is red
}

TEST(Image, DuplicateIsDeepAndReleaseFreesOnlyFlaggedParts) {
  ImagePtr img = MakePicture(Pg_IMAGE_PALETTE_BYTE, true);
  // The ghost bitmap is made before duplicating so that the source has pixels, palette, mask and
  // ghost, and the copy can be checked for its own buffer of each.
  ASSERT_EQ(PhMakeGhostBitmap(img.get()), 0);
  ImagePtr copy(PiDuplicateImage(img.get(), 0));
  ASSERT_TRUE(copy);
  // Both records are released at the end of the test, so a buffer shared between them would be
  // freed twice.
  EXPECT_NE(copy->image, img->image);
  EXPECT_NE(copy->palette, img->palette);
  EXPECT_NE(copy->mask_bm, img->mask_bm);
  EXPECT_NE(copy->ghost_bitmap, img->ghost_bitmap);
  EXPECT_EQ(memcmp(copy->image, img->image, img->bpl * img->size.h), 0);
  EXPECT_EQ(copy->flags, Ph_RELEASE_IMAGE_ALL);
  copy->image[0] = 1;
  // The corner pixel lies on the diagonal and holds index 3, white; writing to the copy must not
  // change it.
  EXPECT_EQ(img->image[0], 3);

  // Parts without their release flag stay with the caller.
  PhImage_t shallow = *img;
  // The record copy still points at the buffers of img. Only the palette is flagged, and it is
  // replaced by a separate malloc block before the release, so nothing that img owns is freed.
  shallow.flags = Ph_RELEASE_PALETTE;
  PgColor_t* palette = static_cast<PgColor_t*>(malloc(4 * sizeof(PgColor_t)));
  shallow.palette = palette;
  PhReleaseImage(&shallow);
  EXPECT_EQ(shallow.palette, nullptr);
  EXPECT_EQ(shallow.image, img->image);
  EXPECT_EQ(shallow.flags, 0);
}

TEST(Image, TransparencyMaskFromKeyColour) {
  ImagePtr img = MakePicture(Pg_IMAGE_DIRECT_888, false);
  // The mask is built from the pixels themselves: those equal to the key colour are hidden. That
  // covers the red quadrant except its diagonal, which is white and stays visible.
  ASSERT_EQ(PhMakeTransBitmap(img.get(), Pg_RED), 0);
  EXPECT_EQ(img->mask_bpl, 2);
  EXPECT_FALSE(Visible(img.get(), 1, 0));  // red
  EXPECT_TRUE(Visible(img.get(), 0, 0));   // white diagonal
  EXPECT_TRUE(Visible(img.get(), 12, 8));
  EXPECT_TRUE(img->flags & Ph_RELEASE_TRANSPARENCY_MASK);
}

TEST(Image, ColourHelpers) {
  PgColor_t samples[] = {Pg_BLACK, Pg_WHITE, Pg_RED, Pg_GREEN, Pg_BLUE, 0x336699, 0xC08040, 0x808080};
  for (PgColor_t c : samples) {
    PgHSV_t hsv = PgRGB2HSV(c);
    // Conversion to HSV and back may round, so a total of 6 over the three channels is allowed.
    EXPECT_LE(Distance(PgHSV2RGB(hsv), c), 6) << std::hex << c;
  }
  EXPECT_EQ(PgRGB2HSV(Pg_RED).h, 0);
  EXPECT_EQ(PgRGB2HSV(Pg_GREEN).h, 120);
  EXPECT_EQ(PgRGB2HSV(Pg_BLUE).h, 240);
  EXPECT_EQ(PgRGB2HSV(Pg_WHITE).s, 0);

  // This is the standard check value of CRC-32 for the nine ASCII digits.
  EXPECT_EQ(PxCRC("123456789", 9), 0xCBF43926u);

  PgColor_t pal[256];
  ASSERT_EQ(PgGetPalette(pal), 0);
  EXPECT_EQ(pal[0], Pg_BLACK);
  PgColor_t in[3] = {0x010203, 0xFEFEFE, 0xFF0101}, out[3];
  // The inputs are slightly off palette colours: 0x010203 is 1 + 2 + 3 = 6 away from black. The
  // results are colours, while PgNearestColorIndex below returns a position in the palette.
  ASSERT_EQ(PgColorMatch(3, in, out), 0);
  EXPECT_EQ(out[0], Pg_BLACK);
  EXPECT_EQ(out[1], Pg_WHITE);
  EXPECT_EQ(out[2], Pg_RED);
  EXPECT_EQ(PgNearestColorIndex(pal, 256, Pg_WHITE), 15);
}

TEST(Image, FilesRoundTripInEveryFormat) {
  dovrel::test::TempDir dir;
  struct Case {
    int format;
    const char* ext;
    int type;
    bool masked;
    int tolerance;  // mean colour distance allowed (JPEG), else exact
  } cases[] = {
      {Pi_FORMAT_BMP, "bmp", Pg_IMAGE_DIRECT_888, false, 0},
      {Pi_FORMAT_BMP, "bmp", Pg_IMAGE_PALETTE_BYTE, false, 0},
      {Pi_FORMAT_PNG, "png", Pg_IMAGE_DIRECT_888, true, 0},
      {Pi_FORMAT_PNG, "png", Pg_IMAGE_PALETTE_BYTE, true, 0},
      {Pi_FORMAT_PNG, "png", Pg_IMAGE_DIRECT_8888, false, 0},
      {Pi_FORMAT_GIF, "gif", Pg_IMAGE_PALETTE_BYTE, true, 0},
      {Pi_FORMAT_GIF, "gif", Pg_IMAGE_DIRECT_888, false, 0},
      {Pi_FORMAT_JPG, "jpg", Pg_IMAGE_DIRECT_888, false, 60},
  };
  int n = 0;
  for (const Case& c : cases) {
    ImagePtr img = MakePicture(c.type, c.masked);
    ASSERT_TRUE(img);
    // The counter gives each case its own file, so a case can't pass by reading what an earlier
    // one wrote.
    std::string path = dir / ("pic" + std::to_string(n++) + "." + c.ext);
    ASSERT_EQ(PxWriteImage(path.c_str(), img.get(), nullptr, c.format, c.type), 0) << path;
    ImagePtr back(PxLoadImage(path.c_str(), 0));
    ASSERT_TRUE(back) << path;
    EXPECT_EQ(back->format, c.format) << path;
    ASSERT_EQ(back->size.w, 13);
    ASSERT_EQ(back->size.h, 9);
    if (c.type == Pg_IMAGE_PALETTE_BYTE && c.format != Pi_FORMAT_JPG) {
      EXPECT_EQ(back->type, Pg_IMAGE_PALETTE_BYTE) << path;
    }
    EXPECT_EQ(back->mask_bm != nullptr, c.masked) << path;
    long total = 0;
    int count = 0;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 13; ++x) {
        EXPECT_EQ(Visible(back.get(), x, y), Visible(img.get(), x, y)) << path << " " << x << "," << y;
        // Colours under the mask are not compared: a format with a single transparent colour, such
        // as GIF, does not keep them.
        if (!Visible(img.get(), x, y)) continue;
        int d = Distance(PiGetPixelRGB(back.get(), x, y), PiGetPixelRGB(img.get(), x, y));
        // Exact formats are checked pixel by pixel because the mean below is an integer division:
        // a total of 92 over the 93 visible pixels of a masked picture would still give 0.
        if (c.tolerance == 0) { EXPECT_EQ(d, 0) << path << " " << x << "," << y; }
        total += d;
        ++count;
      }
    EXPECT_LE(total / count, c.tolerance) << path;
  }
  // Case and a leading dot don't matter in the name; an unknown name gives -1.
  EXPECT_EQ(PxImageFormatByName(".JPEG"), Pi_FORMAT_JPG);
  EXPECT_EQ(PxImageFormatByName("gif"), Pi_FORMAT_GIF);
  EXPECT_EQ(PxImageFormatByName("tif"), -1);
}

TEST(Image, GifKeepsEveryColourOfALargePaletteImage) {
  // Enough varied pixels that the LZW table fills and restarts.
  dovrel::test::TempDir dir;
  PgColor_t pal[256];
  // Red equals the index, so the 256 colours are all different and a wrong index shows up as a
  // wrong colour. Entry 40 is (40, 24, 8), since 280 and 520 are cut to 8 bits.
  for (int i = 0; i < 256; ++i) pal[i] = PgRGB(i, (i * 7) & 0xFF, (i * 13) & 0xFF);
  ImagePtr img(PhCreateImage(nullptr, 301, 97, Pg_IMAGE_PALETTE_BYTE, pal, 256, 0));
  ASSERT_TRUE(img);
  unsigned seed = 12345;
  for (int i = 0; i < img->bpl * img->size.h; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Every fifth pixel is pseudo-random and the others form runs of 37 bytes that step through
    // the palette, wrapping after 255. The fixed seed makes the picture the same on each run.
    img->image[i] = static_cast<uint8_t>((i % 5 == 0) ? (seed >> 16) : (i / 37));
  }
  std::string path = dir / "big.gif";
  ASSERT_EQ(PxWriteImage(path.c_str(), img.get(), nullptr, Pi_FORMAT_GIF, 0), 0);
  ImagePtr back(PxLoadImage(path.c_str(), 0));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->type, Pg_IMAGE_PALETTE_BYTE);
  int wrong = 0;
  // Mismatches are counted so that a broken file gives one failure, not thousands.
  for (int y = 0; y < 97; ++y)
    for (int x = 0; x < 301; ++x) wrong += PiGetPixelRGB(back.get(), x, y) != PiGetPixelRGB(img.get(), x, y);
  EXPECT_EQ(wrong, 0);
}

TEST(Image, BadFilesAndPathsFailCleanly) {
  dovrel::test::TempDir dir;
  std::string junk = dir / "junk.png";
  FILE* f = fopen(junk.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("this is not an image", f);
  fclose(f);
  EXPECT_EQ(PxLoadImage(junk.c_str(), 0), nullptr);
  EXPECT_EQ(PxLoadImage((dir / "missing.bmp").c_str(), 0), nullptr);
  EXPECT_EQ(PxLoadImage(nullptr, 0), nullptr);

  ImagePtr img = MakePicture(Pg_IMAGE_DIRECT_888, false);
  std::string nowhere = dir / "no/such/dir/x.bmp";
  EXPECT_EQ(PxWriteImage(nowhere.c_str(), img.get(), nullptr, Pi_FORMAT_BMP, 0), -1);
  EXPECT_EQ(PxWriteImage((dir / "x.tif").c_str(), img.get(), nullptr, 9, 0), -1);
  struct stat st;
  // The refused format must not leave an empty or partial file behind.
  EXPECT_NE(stat((dir / "x.tif").c_str(), &st), 0);

  // A failed write leaves an existing file as it was.
  std::string keep = dir / "keep.bmp";
  ASSERT_EQ(PxWriteImage(keep.c_str(), img.get(), nullptr, Pi_FORMAT_BMP, 0), 0);
  // A plain record copy without a deleter: it borrows the buffers of img, and only its type is
  // made invalid.
  PhImage_t broken = *img;
  broken.type = 77;
  EXPECT_EQ(PxWriteImage(keep.c_str(), &broken, nullptr, Pi_FORMAT_BMP, 0), -1);
  ImagePtr back(PxLoadImage(keep.c_str(), 0));
  ASSERT_TRUE(back);
  EXPECT_EQ(PiGetPixelRGB(back.get(), 1, 0), Pg_RED);
}

// Names on disk are CP866 (the system's code page), which no locale decodes: a file is found
// by the bytes of its name.
TEST(Image, FileNamedInCp866LoadsBack) {
  dovrel::test::TempDir dir;
  // The bytes are not valid UTF-8, so the name has to reach the file system unconverted. The dot
  // ends the last hex escape, as it is not a hex digit.
  const std::string path = dir / "\x8d\xa0\xe1\xae\xe1.bmp";  // "Насос"
  ImagePtr img = MakePicture(Pg_IMAGE_DIRECT_888, false);
  ASSERT_EQ(PxWriteImage(path.c_str(), img.get(), nullptr, Pi_FORMAT_BMP, 0), 0);
  ImagePtr back(PxLoadImage(path.c_str(), 0));
  ASSERT_TRUE(back);
  EXPECT_EQ(PiGetPixelRGB(back.get(), 1, 0), Pg_RED);
}

namespace {
struct LoaderLog {
  std::vector<int> progress;
  std::vector<std::string> warnings, errors;
};
// The callbacks are plain functions with no context argument, so they share this global log. It is
// cleared before a group of loads whose messages are counted.
LoaderLog loader_log;
void LogProgress(int value) { loader_log.progress.push_back(value); }
void LogWarning(const char* text) { loader_log.warnings.push_back(text); }
void LogError(const char* text) { loader_log.errors.push_back(text); }
}  // namespace

TEST(Image, LoaderReportsProgressWarningsAndErrors) {
  dovrel::test::TempDir dir;
  ImagePtr img = MakePicture(Pg_IMAGE_PALETTE_BYTE, false);
  std::string gif = dir / "pic.gif";
  ASSERT_EQ(PxWriteImage(gif.c_str(), img.get(), nullptr, Pi_FORMAT_GIF, 0), 0);
  std::string junk = dir / "junk.bmp";
  // The text begins with the BMP signature, but what follows is no valid header.
  ASSERT_TRUE(dovrel::test::WriteFile(junk, "BM not really"));

  // Value initialisation zeroes the members not set below, including flags and type.
  PxMethods_t methods{};
  methods.px_progress = LogProgress;
  methods.px_warning = LogWarning;
  methods.px_error = LogError;

  // A good load: 0 % at the start and 100 % (16.16) at the end, no error.
  loader_log = {};
  ImagePtr back(PxLoadImage(gif.c_str(), &methods));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->type, Pg_IMAGE_PALETTE_BYTE);
  ASSERT_GE(loader_log.progress.size(), 2u);
  EXPECT_EQ(loader_log.progress.front(), 0);
  // Progress is fixed point with 16 fraction bits, so 100 % arrives as 6553600.
  EXPECT_EQ(loader_log.progress.back(), 100 << 16);
  EXPECT_TRUE(loader_log.errors.empty());

  // Direct colour asked for: the palette file comes as type 33 with the same colours; an
  // unknown type is warned about and the file's own type used.
  methods.flags = PX_DIRECT_COLOR;
  ImagePtr direct(PxLoadImage(gif.c_str(), &methods));
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->type, Pg_IMAGE_DIRECT_888);
  EXPECT_EQ(PiGetPixelRGB(direct.get(), 12, 8), PiGetPixelRGB(img.get(), 12, 8));
  methods.flags = 0;
  methods.type = 99;
  ImagePtr own(PxLoadImage(gif.c_str(), &methods));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->type, Pg_IMAGE_PALETTE_BYTE);
  // The log has not been cleared since the first load, so this also shows that the two earlier
  // loads gave no warning.
  EXPECT_EQ(loader_log.warnings.size(), 1u);
  methods.type = 0;

  // A file that does not decode, and one that is missing: the error function names it.
  loader_log = {};
  EXPECT_EQ(PxLoadImage(junk.c_str(), &methods), nullptr);
  EXPECT_EQ(PxLoadImage((dir / "missing.png").c_str(), &methods), nullptr);
  // The size is asserted first because the lines below index both entries, which are in the order
  // of the calls.
  ASSERT_EQ(loader_log.errors.size(), 2u);
  EXPECT_NE(loader_log.errors[0].find("junk.bmp"), std::string::npos);
  EXPECT_NE(loader_log.errors[1].find("missing.png"), std::string::npos);
}
