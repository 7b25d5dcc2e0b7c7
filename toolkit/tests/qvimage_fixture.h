// Small images made by code for the bitmap and symbol tests, and a memory canvas to draw
// them on.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "toolkit/qvbitmap.h"

namespace qvtest {

struct ImageFree {
  void operator()(PhImage_t* image) const { QvFreeImage(&image, 1); }
};
using Image = std::unique_ptr<PhImage_t, ImageFree>;

struct BitmapFree {
  void operator()(QvBitmap* bitmap) const { QvFreeBitmap(&bitmap, 1); }
};
using Bitmap = std::unique_ptr<QvBitmap, BitmapFree>;

// The palette of the palette-type fixtures: a few plain colours, the rest filled with greys
// so that every entry differs.
inline const PgColor_t* TestPalette() {
  static PgColor_t palette[256];
  static bool ready = false;
  if (!ready) {
    const PgColor_t plain[] = {Pg_WHITE, Pg_RED, Pg_GREEN, Pg_BLUE, Pg_YELLOW, Pg_BLACK, Pg_CYAN};
    for (int i = 0; i < 256; ++i) palette[i] = PgRGB(i, 255 - i, (i * 7) & 0xFF);
    memcpy(palette, plain, sizeof plain);
    ready = true;
  }
  return palette;
}

// A w x h image of the type, each pixel colour(x, y) (palette types: the test palette).
inline Image MakeImage(int type, int w, int h, const std::function<PgColor_t(int, int)>& colour) {
  Image image(PhCreateImage(nullptr, static_cast<short>(w), static_cast<short>(h), type,
                            type == Pg_IMAGE_PALETTE_BYTE ? TestPalette() : nullptr, 256, 0));
  if (!image) return image;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) PiSetPixelRGB(image.get(), x, y, colour(x, y));
  return image;
}

inline bool Bit(const uint8_t* plane, int bpl, int x, int y) {
  return plane[y * bpl + x / 8] & (0x80 >> (x % 8));
}

// A white direct-colour canvas with a started memory context; pixels are read after a flush.
class Canvas {
 public:
  Canvas(int w, int h) {
    memset(&image_, 0, sizeof image_);
    image_.type = Pg_IMAGE_DIRECT_888;
    PhDim_t dim{static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
    mc_ = PmMemCreateMC(&image_, &dim, nullptr);
    previous_ = PmMemStart(mc_);
    PgColor_t fill = PgSetFillColor(Pg_WHITE);
    PgDrawIRect(0, 0, w - 1, h - 1, Pg_DRAW_FILL);
    PgSetFillColor(fill);
  }
  ~Canvas() {
    PmMemStop(mc_);
    PmMemReleaseMC(mc_);
    PhReleaseImage(&image_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  PgColor_t At(int x, int y) {
    PmMemFlush(mc_, &image_);
    return PiGetPixelRGB(&image_, x, y);
  }

 private:
  PhImage_t image_;
  PmMemoryContext_t* mc_;
  PhDrawContext_t* previous_;
};

}  // namespace qvtest
