// A fixed mimic-like scene: 5,000 objects in 100 groups of 50 (each group translated to
// its cell of a 10 x 10 grid over 1280 x 1024 and clipped a little inside it), in the mix
// a mimic has: filled and stroked rectangles, lines (some dashed, some wider), ellipses,
// short texts and right-aligned values in "helv10", polygons, icons with a transparency
// mask and gradient bars. The drawing benchmark draws it through the layer and with a
// QPainter directly; the scene test compares the layer's rendering with a reference image.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/draw.h"
#include "platform/gui/image.h"

namespace mimic_scene {

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
constexpr int kColumns = 10;
constexpr int kRows = 10;
constexpr int kPerGroup = 50;
constexpr int kCellW = kWidth / kColumns;   // 128
constexpr int kCellH = kHeight / kRows;     // 102
constexpr int kIconSize = 16;
constexpr PgColor_t kBackground = 0x203040;
constexpr unsigned char kDash[2] = {4, 2};

enum Kind {
  kFilledStrokedRect,
  kFilledRect,
  kLine,
  kDashedLine,
  kEllipse,
  kText,
  kValue,  // right-aligned, background filled
  kPolygon,
  kIcon,
  kGradient,
};

// Out of 100 objects.
struct Share {
  Kind kind;
  int count;
};
constexpr Share kMix[] = {
    {kFilledStrokedRect, 20}, {kFilledRect, 10}, {kLine, 15}, {kDashedLine, 5},
    {kEllipse, 10},           {kText, 15},       {kValue, 10}, {kPolygon, 6},
    {kIcon, 5},               {kGradient, 4},
};

constexpr PgColor_t kColours[] = {0xE0E0E0, 0x00C000, 0xFF0000, 0xFFFF00,
                                  0x0080FF, 0x808080, 0xFF8000, 0x000000};

// One object in its group's coordinates; (x, y) .. (x2, y2) are the inclusive corners of
// its box (lines run between them), text is an index into Scene::texts, icon into
// Scene::icons.
struct Object {
  Kind kind;
  int x, y, x2, y2;
  PgColor_t fill, stroke;
  int width;
  int text;
  int icon;
};

struct Group {
  PhPoint_t origin;
  PhRect_t clip;  // in the group's coordinates
  std::vector<Object> objects;
};

struct Scene {
  std::vector<Group> groups;
  std::vector<std::string> texts;  // UTF-8
  std::vector<PhImage_t*> icons;   // direct colour with a transparency mask
  int objects = 0;

  Scene() = default;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene() {
    for (PhImage_t* icon : icons) {
      PhReleaseImage(icon);
      free(icon);
    }
  }
};

// A fixed pseudo-random sequence, so every build draws the same scene.
class Sequence {
 public:
  unsigned Next(unsigned n) {
    state_ = state_ * 1103515245u + 12345u;
    return ((state_ >> 8) & 0xFFFFFF) % n;
  }

 private:
  uint32_t state_ = 20240611u;
};

inline PhImage_t* MakeIcon(int variant) {
  auto* icon = static_cast<PhImage_t*>(calloc(1, sizeof(PhImage_t)));
  PhCreateImage(icon, kIconSize, kIconSize, Pg_IMAGE_DIRECT_888, nullptr, 0, 0);
  PgColor_t a = kColours[(variant * 3 + 1) % 8], b = kColours[(variant * 5 + 2) % 8];
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) PiSetPixelRGB(icon, x, y, ((x + y + variant) & 4) ? a : b);
  // A round symbol: the corners are transparent.
  icon->mask_bpl = (kIconSize + 7) / 8;
  icon->mask_bm = static_cast<uint8_t*>(calloc(static_cast<size_t>(icon->mask_bpl) * kIconSize, 1));
  icon->flags |= Ph_RELEASE_TRANSPARENCY_MASK;
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) {
      int dx = 2 * x + 1 - kIconSize, dy = 2 * y + 1 - kIconSize;
      if (dx * dx + dy * dy <= kIconSize * kIconSize)
        icon->mask_bm[y * icon->mask_bpl + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  return icon;
}

inline void Build(Scene* scene) {
  scene->texts = {"12.5", "ВКЛ", "P-101", "Авария", "0.0", "1234", "ОТКЛ", "T=85°C",
                  "Насос 3", "98.6 %", "OK", "-17"};
  for (int i = 0; i < 4; ++i) scene->icons.push_back(MakeIcon(i));
  std::vector<Kind> deck;
  for (const Share& s : kMix)
    for (int i = 0; i < s.count; ++i) deck.push_back(s.kind);
  Sequence r;
  int n = 0;
  for (int row = 0; row < kRows; ++row)
    for (int col = 0; col < kColumns; ++col) {
      Group g;
      g.origin = PhPoint_t{static_cast<short>(col * kCellW), static_cast<short>(row * kCellH)};
      g.clip = PhRect_t{{2, 2}, {static_cast<short>(kCellW - 3), static_cast<short>(kCellH - 3)}};
      for (int i = 0; i < kPerGroup; ++i, ++n) {
        Object o{};
        o.kind = deck[(n * 37) % deck.size()];
        o.x = static_cast<int>(r.Next(kCellW)) - 4;
        o.y = static_cast<int>(r.Next(kCellH)) - 4;
        o.x2 = o.x + 3 + static_cast<int>(r.Next(28));
        o.y2 = o.y + 3 + static_cast<int>(r.Next(16));
        o.fill = kColours[r.Next(8)];
        o.stroke = kColours[r.Next(8)];
        o.width = r.Next(4) == 0 ? 2 : 1;
        o.text = static_cast<int>(r.Next(static_cast<unsigned>(scene->texts.size())));
        o.icon = static_cast<int>(r.Next(static_cast<unsigned>(scene->icons.size())));
        if (o.kind == kLine || o.kind == kDashedLine) {
          // Mostly horizontal and vertical pipes, some slanted.
          unsigned dir = r.Next(3);
          if (dir == 0) o.y2 = o.y;
          if (dir == 1) o.x2 = o.x;
        }
        g.objects.push_back(o);
      }
      scene->groups.push_back(std::move(g));
    }
  scene->objects = n;
}

// The polygon of an object: an arrow-like pentagon in its box.
inline void PolygonOf(const Object& o, PhPoint_t pts[5]) {
  int mx = (o.x + o.x2) / 2, my = (o.y + o.y2) / 2;
  pts[0] = PhPoint_t{static_cast<short>(o.x), static_cast<short>(o.y)};
  pts[1] = PhPoint_t{static_cast<short>(mx), static_cast<short>(o.y)};
  pts[2] = PhPoint_t{static_cast<short>(o.x2), static_cast<short>(my)};
  pts[3] = PhPoint_t{static_cast<short>(mx), static_cast<short>(o.y2)};
  pts[4] = PhPoint_t{static_cast<short>(o.x), static_cast<short>(o.y2)};
}

// Draws the scene through the layer into the current draw context.
inline void DrawThroughLayer(const Scene& scene) {
  PhPoint_t zero{0, 0};
  PgSetTranslation(&zero, 0);
  PgSetFillColor(kBackground);
  PgDrawIRect(0, 0, kWidth - 1, kHeight - 1, Pg_DRAW_FILL);
  PgSetFont("helv10");
  for (const Group& g : scene.groups) {
    PgSetTranslation(&g.origin, 0);
    PgPushClip(&g.clip);
    for (const Object& o : g.objects) {
      switch (o.kind) {
        case kFilledStrokedRect:
        case kFilledRect:
          PgSetFillColor(o.fill);
          PgSetStrokeColor(o.stroke);
          PgSetStrokeWidth(o.width);
          PgDrawIRect(o.x, o.y, o.x2, o.y2,
                      o.kind == kFilledRect ? Pg_DRAW_FILL : Pg_DRAW_FILL_STROKE);
          break;
        case kLine:
        case kDashedLine:
          PgSetStrokeColor(o.stroke);
          PgSetStrokeWidth(o.width);
          if (o.kind == kDashedLine) PgSetStrokeDash(kDash, 2, Pg_DASH_SCALE_1);
          PgDrawILine(o.x, o.y, o.x2, o.y2);
          if (o.kind == kDashedLine) PgSetStrokeDash(nullptr, 0, Pg_DASH_SCALE_1);
          break;
        case kEllipse: {
          PgSetFillColor(o.fill);
          PgSetStrokeColor(o.stroke);
          PgSetStrokeWidth(o.width);
          PhPoint_t ul{static_cast<short>(o.x), static_cast<short>(o.y)};
          PhPoint_t lr{static_cast<short>(o.x2), static_cast<short>(o.y2)};
          PgDrawEllipse(&ul, &lr, Pg_DRAW_FILL_STROKE | Pg_EXTENT_BASED);
          break;
        }
        case kText: {
          PgSetTextColor(o.stroke);
          PhPoint_t at{static_cast<short>(o.x), static_cast<short>(o.y2)};
          PgDrawText(scene.texts[o.text].c_str(), -1, &at, 0);
          break;
        }
        case kValue: {
          PgSetTextColor(o.stroke);
          PgSetFillColor(o.fill);
          PhPoint_t at{static_cast<short>(o.x2), static_cast<short>(o.y2)};
          PgDrawText(scene.texts[o.text].c_str(), -1, &at, Pg_TEXT_RIGHT | Pg_BACK_FILL);
          break;
        }
        case kPolygon: {
          PgSetFillColor(o.fill);
          PgSetStrokeColor(o.stroke);
          PgSetStrokeWidth(o.width);
          PhPoint_t pts[5];
          PolygonOf(o, pts);
          PgDrawPolygon(pts, 5, nullptr, Pg_DRAW_FILL_STROKE | Pg_CLOSED);
          break;
        }
        case kIcon: {
          PhPoint_t at{static_cast<short>(o.x), static_cast<short>(o.y)};
          PgDrawPhImage(&at, scene.icons[o.icon], 0);
          break;
        }
        case kGradient: {
          PhPoint_t ul{static_cast<short>(o.x), static_cast<short>(o.y)};
          PhPoint_t lr{static_cast<short>(o.x2 + 12), static_cast<short>(o.y + 7)};
          PgDrawGradient(&ul, &lr, Pg_GRAD_HORIZONTAL, Pg_GRAD_LINEAR, 0, o.fill, o.stroke, 0, 0);
          break;
        }
      }
    }
    PgPopClip();
  }
  PgSetTranslation(&zero, 0);
  PgSetStrokeWidth(1);
}

}  // namespace mimic_scene
