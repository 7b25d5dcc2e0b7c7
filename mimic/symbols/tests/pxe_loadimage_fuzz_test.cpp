// PixelEdit's image loading (Pxe_LoadImage, as the -f file and the opened symbols take it) on
// damaged files: every input gives an image or none, never a crash or a hang, and a loaded
// image is whole (each of its pixels can be read, it can be turned and drawn in).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mimic/symbols/pixeledit.h"
#include "platform/gui/events.h"
#include "platform/gui/image.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;

// A small symbol written in a format and type of PixelEdit's own, its file's bytes.
std::string Written(const ts::TempDir& dir, int format, int type, const char* name) {
  PhImage_t image{};
  Pxe_InitializeImage(&image, {7, 5}, format, type);
  for (short x = 0; x < 7; ++x) Pxe_SetPixelColor(&image, {x, static_cast<short>(x % 5)}, 0x2040C0);
  const std::string path = dir / name;
  EXPECT_EQ(Pxe_SaveImage(&image, path.c_str()), 0) << name;
  Pxe_ClearImage(&image);
  return ts::ReadFile(path);
}

TEST(PxeLoadImageFuzz, DamagedImageFiles) {
  ASSERT_EQ(PtInit("pxe_loadimage_fuzz_test"), 0);
  ts::TempDir dir;
  // BMP: the sizes, the pixel offset, the header size, depth and colour count are aimed at.
  const std::vector<ts::FuzzField> bmp = {{2, 4}, {10, 4}, {14, 4}, {18, 4}, {22, 4},
                                          {28, 2}, {34, 4}, {46, 4}};
  // GIF: the screen and image sizes and the colour table flags.
  const std::vector<ts::FuzzField> gif = {{6, 2}, {8, 2}, {10, 1}};
  const std::vector<ts::FuzzSeed> seeds = {
      {"bmp 24", Written(dir, Pi_FORMAT_BMP, Pg_IMAGE_DIRECT_888, "a.bmp"), bmp},
      {"bmp 8 palette", Written(dir, Pi_FORMAT_BMP, Pg_IMAGE_PALETTE_BYTE, "b.bmp"), bmp},
      {"gif", Written(dir, Pi_FORMAT_GIF, Pg_IMAGE_DIRECT_888, "c.gif"), gif},
      {"png", Written(dir, Pi_FORMAT_PNG, Pg_IMAGE_DIRECT_8888, "d.png"), {{16, 4}, {20, 4}}},
  };
  for (const ts::FuzzSeed& seed : seeds) ASSERT_FALSE(seed.bytes.empty()) << seed.name;
  const std::string path = dir / "input";
  int loaded = 0;
  const int runs = ts::FuzzLoader(seeds, ts::FuzzRuns(2000), [&](const std::string& bytes) {
    ts::WriteFile(path, bytes);
    PhImage_t* image = Pxe_LoadImage(path.c_str());
    if (image == nullptr) return;
    ++loaded;
    PgColor_t sum = 0;
    for (short y = 0; y < image->size.h && y < 64; ++y)
      for (short x = 0; x < image->size.w && x < 64; ++x) sum ^= Pxe_GetPixelColor(image, {x, y});
    (void)sum;
    if (image->size.w <= 256 && image->size.h <= 256) {
      PhArea_t changed{};
      Pxe_FillColor(image, {0, 0}, 0x00FF00, &changed);
      if (PhImage_t* turned = Pxe_RotateImage(image, 1)) {
        Pxe_ClearImage(turned);
        free(turned);
      }
    }
    Pxe_ClearImage(image);
    free(image);
  });
  EXPECT_EQ(runs, static_cast<int>(seeds.size()) * (ts::FuzzRuns(2000) + 1));
  EXPECT_GE(loaded, static_cast<int>(seeds.size()));  // the seeds themselves load
}

}  // namespace
