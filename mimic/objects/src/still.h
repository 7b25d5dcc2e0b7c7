// The still part of an object: what of it does not change from one frame to the next (a dial's
// or bar's bands, ticks and labels, a button, a pipe) is drawn once into a picture and drawn
// again as that picture while the key (the bytes it was drawn from) stays the same; the moving
// parts (a needle, a bar's value) are drawn over it every time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "client/paths.h"
#include "mimic/objects/gob.h"
#include "platform/gui/draw.h"

namespace still {

// The most pixels a still picture covers (1024 x 1024): larger objects cost more to keep than
// to draw.
constexpr long long kMaxStillPixels = 1024LL * 1024;
// The most pixels the pictures kept by every object of the process cover together (128 MB):
// the still pictures, and the pictures of gradient shapes and round gradient buttons. Past it, a
// new object's still part is drawn as it stands, and a gradient is drawn in its first colour. A
// damaged drawing of thousands of large objects would otherwise make and keep gigabytes of
// pictures, and take minutes to draw.
constexpr long long kStillBudgetPixels = 32LL * 1024 * 1024;
// The pixels of the pictures kept now, in all.
long long& KeptPixels();
// The pixels a picture covers.
long long PicturePixels(const PgPicture_t* picture);
// The pixels an image covers.
long long ImagePixels(const PhImage_t* image);
// Frees a gradient picture and what it was made from, and gives its room back.
void FreeRenderCache(GobRenderCache* cache);
// Whether a new picture of pixels fits the budget.
inline bool Fits(long long pixels) { return KeptPixels() + pixels <= kStillBudgetPixels; }

// The bytes a still picture depends on.
class Key {
 public:
  template <class T>
  Key& Add(const T& value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  Key& Bytes(const void* data, size_t size) {
    if (data != nullptr) bytes_.append(static_cast<const char*>(data), size);
    return *this;
  }
  Key& Text(const char* text) {
    if (text != nullptr) bytes_.append(text, strlen(text) + 1);
    return *this;
  }
  // The type data of the object with the byte ranges [from, to) that do not belong to the
  // still part left out (zeroed).
  Key& Record(const Gob* gob, int size, std::initializer_list<std::pair<int, int>> moving) {
    std::string record(static_cast<const char*>(gob->data), static_cast<size_t>(size));
    for (auto [from, to] : moving) record.replace(from, to - from, to - from, '\0');
    bytes_ += record;
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Draws the still part of the object: its picture when the key is the one it was drawn from,
// else what draw() draws, into a new picture of the area that area() gives (worked out only
// then: it follows from what the key holds), which is then kept with the key. When no picture
// can be made, draw() draws straight into the current context.
template <class Area, class DrawStill>
void Draw(Gob* gob, const Key& key, Area area, DrawStill draw) {
  const std::string& k = key.bytes();
  if (gob->still != nullptr && gob->still_key_size == k.size() &&
      memcmp(gob->still_key, k.data(), k.size()) == 0) {
    PgPictureDraw(gob->still);
    return;
  }
  FreeGobStill(gob);
  const PhRect_t where = area();
  // No picture of an object larger than a screen (a damaged file's): it is drawn as it stands.
  const long long pixels =
      (static_cast<long long>(where.lr.x) - where.ul.x + 1) * (static_cast<long long>(where.lr.y) - where.ul.y + 1);
  PgPicture_t* picture = pixels <= kMaxStillPixels && Fits(pixels)
                             ? PgPictureBegin(&where)
                             : nullptr;
  draw();
  if (picture == nullptr) return;
  PgPictureEnd(picture);
  gob->still = picture;
  KeptPixels() += PicturePixels(picture);
  gob->still_key = static_cast<uint8_t*>(malloc(k.size() ? k.size() : 1));
  if (gob->still_key == nullptr) MemoryProblem();
  memcpy(gob->still_key, k.data(), k.size());
  gob->still_key_size = static_cast<uint32_t>(k.size());
  PgPictureDraw(picture);
}

// Widens r to take in the rectangle (x1, y1)-(x2, y2) (in any order).
inline void Take(PhRect_t* r, int x1, int y1, int x2, int y2) {
  auto s = [](int v) { return static_cast<short>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); };
  r->ul.x = std::min(r->ul.x, s(std::min(x1, x2)));
  r->ul.y = std::min(r->ul.y, s(std::min(y1, y2)));
  r->lr.x = std::max(r->lr.x, s(std::max(x1, x2)));
  r->lr.y = std::max(r->lr.y, s(std::max(y1, y2)));
}

// The rectangle a text of the font may cover when drawn at pos with any alignment.
inline void TakeText(PhRect_t* r, const char* font, const char* text, PhPoint_t pos) {
  if (text == nullptr || text[0] == '\0') return;
  PhRect_t e{};
  const PhPoint_t origin{0, 0};
  if (PgExtentText(&e, &origin, font, text, -1) == nullptr) return;
  const int w = e.lr.x - e.ul.x + 1, h = e.lr.y - e.ul.y + 1;
  Take(r, pos.x - w - 1, pos.y - h - 1, pos.x + w + 1, pos.y + h + 1);
}

}  // namespace still
