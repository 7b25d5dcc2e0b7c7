// Damaged image files (BMP, PNG, GIF and JPEG, as symbols and pictures are stored): loaded in
// each type a program asks for, every pixel read, drawn and written again. Every input must
// give an image or a reason, never a crash, a hang or a read outside a buffer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

namespace {

using dovrel::test::FuzzLoader;
using dovrel::test::FuzzRuns;
using dovrel::test::FuzzSeed;
using dovrel::test::ReadFile;
using dovrel::test::TempDir;
using dovrel::test::WriteFile;

struct ImageDeleter {
  void operator()(PhImage_t* image) const {
    PhReleaseImage(image);
    free(image);
  }
};
using ImagePtr = std::unique_ptr<PhImage_t, ImageDeleter>;

// A small picture in a type: colour bands, a diagonal and, when masked, a hidden corner.
ImagePtr Picture(int type, bool masked) {
  static const PgColor_t pal[4] = {Pg_RED, Pg_GREEN, Pg_BLUE, Pg_WHITE};
  ImagePtr img(PhCreateImage(nullptr, 11, 7, type, pal, 4, 0));
  if (!img) return img;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 11; ++x) PiSetPixelRGB(img.get(), x, y, x == y ? pal[3] : pal[(x / 4) % 3]);
  if (masked) {
    img->mask_bpl = 2;
    img->mask_bm = static_cast<uint8_t*>(calloc(2 * 7, 1));
    img->flags |= Ph_RELEASE_TRANSPARENCY_MASK;
    for (int y = 2; y < 7; ++y) img->mask_bm[y * 2] = 0xFF, img->mask_bm[y * 2 + 1] = 0xE0;
  }
  return img;
}

class ImageFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PtInit("image_fuzz_test"), 0);
    memset(&canvas_, 0, sizeof canvas_);
    canvas_.type = Pg_IMAGE_DIRECT_888;
    PhDim_t dim{40, 30};
    mc_ = PmMemCreateMC(&canvas_, &dim, nullptr);
  }
  void TearDown() override {
    PmMemReleaseMC(mc_);
    PhReleaseImage(&canvas_);
  }

  // The file's bytes as each type a program asks for; each image read, drawn, written.
  void Load(const std::string& bytes, const char* ext) {
    const std::string path = dir_ / (std::string("in.") + ext);
    unlink(path.c_str());  // a file written over is flushed to the disk when closed: slow
    WriteFile(path, bytes);
    for (int type : {0, int(Pg_IMAGE_PALETTE_BYTE), int(Pg_IMAGE_DIRECT_888)}) {
      PxMethods_t methods{};
      methods.type = type;
      methods.flags = PX_TRANSPARENT;
      ImagePtr img(PxLoadImage(path.c_str(), &methods));
      if (!img) continue;
      // Sizes a file claims are its own business, but an image held is whole.
      ASSERT_GT(img->size.w, 0);
      ASSERT_GT(img->size.h, 0);
      const int w = std::min<int>(img->size.w, 64), h = std::min<int>(img->size.h, 64);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) PiGetPixelRGB(img.get(), x, y);
      PhDrawContext_t* previous = PmMemStart(mc_);
      PhPoint_t at{-3, 2};
      PgDrawPhImage(&at, img.get(), 0);
      PmMemFlush(mc_, &canvas_);
      PmMemStop(mc_);
      PhDCSetCurrent(previous);
      if (type == 0 && int64_t(img->size.w) * img->size.h <= 4096)
        PxWriteImage((dir_ / "out.png").c_str(), img.get(), nullptr, Pi_FORMAT_PNG, 0);
    }
  }

  TempDir dir_;
  PhImage_t canvas_;
  PmMemoryContext_t* mc_ = nullptr;
};

TEST_F(ImageFuzz, DamagedImageFilesGiveAnImageOrAReason) {
  struct Kind {
    int format;
    const char* ext;
    int type;
    bool masked;
  } kinds[] = {
      {Pi_FORMAT_BMP, "bmp", Pg_IMAGE_DIRECT_888, false},
      {Pi_FORMAT_BMP, "bmp", Pg_IMAGE_PALETTE_BYTE, false},
      {Pi_FORMAT_PNG, "png", Pg_IMAGE_PALETTE_BYTE, true},
      {Pi_FORMAT_PNG, "png", Pg_IMAGE_DIRECT_8888, false},
      {Pi_FORMAT_GIF, "gif", Pg_IMAGE_PALETTE_BYTE, true},
      {Pi_FORMAT_JPG, "jpg", Pg_IMAGE_DIRECT_888, false},
  };
  for (const Kind& k : kinds) {
    ImagePtr img = Picture(k.type, k.masked);
    ASSERT_TRUE(img);
    const std::string seed = dir_ / (std::string("seed.") + k.ext);
    ASSERT_EQ(PxWriteImage(seed.c_str(), img.get(), nullptr, k.format, k.type), 0);
    // The header's sizes and counts: a BMP's width, height, bits and palette size; a GIF's
    // screen and image sizes.
    std::vector<dovrel::test::FuzzField> fields;
    if (k.format == Pi_FORMAT_BMP) fields = {{2, 4}, {10, 4}, {18, 4}, {22, 4}, {28, 2}, {46, 4}};
    if (k.format == Pi_FORMAT_GIF) fields = {{6, 2}, {8, 2}, {10, 1}};
    std::vector<FuzzSeed> seeds = {{std::string(k.ext) + std::to_string(k.type), ReadFile(seed), fields}};
    EXPECT_GT(FuzzLoader(seeds, FuzzRuns(300), [&](const std::string& b) { Load(b, k.ext); }), 0);
  }
}

}  // namespace
