// A memory context to draw objects into, with its pixels read back.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gui/draw.h"
#include "platform/gui/image.h"

namespace gobtest {

constexpr PgColor_t kBackground = 0xC0C0C0;

// A memory context of the size filled with the background; pixels are read after Flush.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h) {
    image_.type = Pg_IMAGE_DIRECT_888;
    PhDim_t dim{static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
    mc_ = PmMemCreateMC(&image_, &dim, nullptr);
    PmMemStart(mc_);
    PgSetFillColor(kBackground);
    PgDrawIRect(0, 0, w - 1, h - 1, Pg_DRAW_FILL);
  }
  ~Canvas() {
    PmMemStop(mc_);
    PmMemReleaseMC(mc_);
    PhReleaseImage(&image_);
  }
  // Brings the image up to date; drawing may go on.
  void Stop() { PmMemFlush(mc_, &image_); }
  PgColor_t At(int x, int y) {
    Stop();
    return PiGetPixelRGB(&image_, x, y);
  }
  // The bounding box of the pixels of a colour inside the rectangle; ul > lr when none.
  PhRect_t Box(PgColor_t colour, const PhRect_t& within) {
    Stop();
    PhRect_t box{{32767, 32767}, {-32768, -32768}};
    for (int y = within.ul.y; y <= within.lr.y; ++y)
      for (int x = within.ul.x; x <= within.lr.x; ++x)
        if (x >= 0 && y >= 0 && x < w_ && y < h_ && PiGetPixelRGB(&image_, x, y) == colour) {
          box.ul.x = std::min<short>(box.ul.x, x), box.ul.y = std::min<short>(box.ul.y, y);
          box.lr.x = std::max<short>(box.lr.x, x), box.lr.y = std::max<short>(box.lr.y, y);
        }
    return box;
  }
  // Every pixel, row by row.
  std::vector<PgColor_t> All() {
    Stop();
    std::vector<PgColor_t> pixels;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) pixels.push_back(PiGetPixelRGB(&image_, x, y));
    return pixels;
  }
  int Count(PgColor_t colour, const PhRect_t& within) {
    Stop();
    int n = 0;
    for (int y = within.ul.y; y <= within.lr.y; ++y)
      for (int x = within.ul.x; x <= within.lr.x; ++x)
        n += PiGetPixelRGB(&image_, x, y) == colour;
    return n;
  }
  void Save(const std::string& path) {
    Stop();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    PxWriteImage(path.c_str(), &image_, nullptr, Pi_FORMAT_PNG, 0);
  }

 private:
  int w_, h_;
  PhImage_t image_{};
  PmMemoryContext_t* mc_ = nullptr;
};

}  // namespace gobtest
