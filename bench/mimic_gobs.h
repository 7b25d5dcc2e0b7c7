// A plant mimic of graphic objects built by code for the benchmarks: objects of every type
// scattered over a drawing in the proportions of a plant mimic, the same on every run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mimic/objects/extent.h"
#include "mimic/objects/gauges.h"
#include "mimic/objects/gob.h"
#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "toolkit/qvsymbol.h"

namespace mimic_gobs {

// Both the drawing header and the random placement in MakeGob derive from this size, and the
// benchmarks create their memory contexts from it, so the whole scene changes with it.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int32_t kBackground = 0xC0C0C0;

// The object kinds of the mix (texts split into labels, number texts and buttons).
enum Kind {
  kLine,
  kPipe,
  kRect,
  kBevel,
  kEllipse,
  kPolygon,
  kLabel,
  kNumber,
  kButton,
  kBar,
  kDial,
  kImage,
  // Doubles as the number of kinds and as Build's value for the full mix, so a new kind goes
  // before it, with a name at the same position in KindName and a case in MakeGob.
  kKinds
};
inline const char* KindName(int kind) {
  // Indexed directly by Kind with no range check, so kKinds itself must not be passed.
  static const char* const names[] = {"line",    "pipe",  "rectangle", "bevel",
                                      "ellipse", "polygon", "text",    "number text",
                                      "button",  "bar",   "dial",      "image"};
  return names[kind];
}

// Per 5,000 objects.
struct Share {
  Kind kind;
  int count;
};
constexpr Share kPlantMix[] = {
    {kLine, 1100}, {kPipe, 500},   {kRect, 900},  {kBevel, 400}, {kEllipse, 150}, {kPolygon, 150},
    {kLabel, 800}, {kNumber, 300}, {kButton, 200}, {kBar, 150},  {kDial, 100},    {kImage, 350},
};

class Sequence {
 public:
  int Next(int n) {
    // Unsigned arithmetic wraps modulo 2^32 by definition, which keeps the sequence repeatable.
    state_ = state_ * 1103515245u + 12345u;
    // The low 8 bits are dropped because they repeat with short periods in such a generator. The
    // result lies in 0 to n - 1, and n must be positive.
    return static_cast<int>(((state_ >> 8) & 0xFFFFFF) % static_cast<unsigned>(n));
  }

 private:
  uint32_t state_ = 20261213u;
};

constexpr int32_t kColours[] = {0x000000, 0xFFFFFF, 0x00A000, 0xE00000, 0x0060C0,
                                0x808080, 0xFFC000, 0x404040};

// The explicit cast lets int sums stand in braced PhPoint_t values. The largest coordinate made
// here is 1789 + 2 * 97 = 1983, so nothing is cut off.
inline short S(int v) { return static_cast<short>(v); }

// A listed symbol shared by the image objects (the objects leave it alone when freed).
inline QvSymbol* MakeSymbol() {
  // The caller owns the symbol and frees its image and then the symbol itself, after the drawings
  // that use it are cleared.
  auto* symbol = static_cast<QvSymbol*>(calloc(1, sizeof(QvSymbol)));
  symbol->size = PhDim_t{24, 24};
  symbol->trans_colour = Pg_WHITE;
  symbol->forms = QV_SYMBOL_IMAGE;
  symbol->options = QV_SYMBOL_LISTED;
  symbol->image = PhCreateImage(nullptr, 24, 24, Pg_IMAGE_DIRECT_888, nullptr, 0, 0);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      // Doubled coordinates put the centre between pixels 11 and 12 without fractions. Pixel (1,
      // 11) gives 441 + 1 = 442, inside 529; pixel (0, 11) gives 530 and turns white.
      const int dx = 2 * x - 23, dy = 2 * y - 23;
      PiSetPixelRGB(symbol->image, x, y,
                    dx * dx + dy * dy > 23 * 23 ? Pg_WHITE : ((x / 4 + y / 4) & 1 ? Pg_BLUE : Pg_GREY));
    }
  // Must follow the painting loop, as the mask is made from the pixels that are white by then.
  PhMakeTransBitmap(symbol->image, Pg_WHITE);
  return symbol;
}

inline void SetText(Gob* gob, const char* text, const char* font) {
  const size_t n = strlen(text);
  GobText(gob)->text_length = static_cast<uint16_t>(n);
  // Holds two copies of the text, each with its own terminator left by calloc: "OK" takes 6 bytes,
  // the second copy starting at offset 3.
  gob->text = static_cast<char*>(calloc(2 * n + 2, 1));
  memcpy(gob->text, text, n);
  memcpy(gob->text + n + 1, text, n);
  // Unlike text_length, this length counts the terminator: 7 for "helv10".
  GobText(gob)->font_length = static_cast<uint16_t>(strlen(font) + 1);
  gob->font = strdup(font);
}

// One object of the kind at a random place; every tenth shape gradient-filled.
inline Gob* MakeGob(Kind kind, Sequence& r, QvSymbol* symbol, int serial) {
  // These draws are made for every kind, even one that ignores some of them. Adding or removing a
  // draw shifts every later object. Here x is 10 to 1789 and y is 10 to 969.
  const int x = 10 + r.Next(kWidth - 140), y = 10 + r.Next(kHeight - 120);
  const int w = 8 + r.Next(90), h = 6 + r.Next(50);
  const int32_t colour = kColours[r.Next(8)], fill = kColours[r.Next(8)];
  const bool gradient = serial % 10 == 0;
  Gob* gob = nullptr;
  // Sets the captured gob as well as returning its box data, so the cases can adjust the shape
  // afterwards.
  auto box = [&](int type, int x2, int y2) {
    gob = AllocGob(type);
    GobBoxData* b = GobBox(gob);
    b->x1 = S(x), b->y1 = S(y), b->x2 = S(x2), b->y2 = S(y2);
    b->shape.colour = colour, b->shape.fill = fill, b->shape.width = 1;
    return b;
  };
  // Writes to gob->flags, so the object must be allocated first; in the nested calls below, box
  // runs first as the argument.
  auto gradient_of = [&](GobShape* shape) {
    if (!gradient) return;
    gob->flags |= GOB_GRADIENT;
    shape->gradient.kind = GOB_GRAD_VERTICAL;
    shape->gradient.colours[0] = fill, shape->gradient.colours[1] = 0xFFFFFF;
    shape->gradient.colours[2] = fill, shape->gradient.colours[3] = 0xFFFFFF;
  };
  switch (kind) {
    case kLine: {
      const bool across = r.Next(2) == 0;
      box(GT_Line, across ? x + w * 2 : x, across ? y : y + h * 2);
      break;
    }
    case kPipe: {
      gob = AllocGob(GT_Pipe);
      GobPolyData* p = GobPoly(gob);
      p->count = 4;
      p->shape.colour = 0x6080A0, p->shape.width = 3;
      // One point more than count is allocated and stays zero. With x 100, y 50, w 20, h 10 the
      // path is (100,50), (120,50), (120,60), (140,60).
      gob->points = static_cast<PhPoint_t*>(calloc(5, sizeof(PhPoint_t)));
      gob->points[0] = PhPoint_t{S(x), S(y)};
      gob->points[1] = PhPoint_t{S(x + w), S(y)};
      gob->points[2] = PhPoint_t{S(x + w), S(y + h)};
      gob->points[3] = PhPoint_t{S(x + 2 * w), S(y + h)};
      break;
    }
    case kRect:
      gradient_of(&box(GT_Rect, x + w, y + h)->shape);
      break;
    case kBevel: {
      GobBoxData* b = box(GT_Bevel, x + w, y + h);
      b->shape.width = 3;
      // Reuses the box pointer, which relies on GobBevelData starting with the same layout as
      // GobBoxData.
      reinterpret_cast<GobBevelData*>(b)->bevel_colour = 0x808080;
      gradient_of(&b->shape);
      break;
    }
    case kEllipse:
      // Uses w for both directions, so the ellipse is a circle and h has no effect.
      gradient_of(&box(GT_Ellipse, x + w / 2, y + w / 2)->shape);
      break;
    case kPolygon: {
      gob = AllocGob(GT_Poly);
      GobPolyData* p = GobPoly(gob);
      p->count = 5;
      p->shape.colour = colour, p->shape.fill = fill, p->shape.width = 1;
      gob->points = static_cast<PhPoint_t*>(calloc(6, sizeof(PhPoint_t)));
      const PhPoint_t pts[5] = {{S(x), S(y)},         {S(x + w / 2), S(y)}, {S(x + w), S(y + h / 2)},
                                {S(x + w / 2), S(y + h)}, {S(x), S(y + h)}};
      memcpy(gob->points, pts, sizeof pts);
      gradient_of(&p->shape);
      break;
    }
    case kLabel:
    case kNumber:
    case kButton: {
      gob = AllocGob(GT_Text);
      GobTextData* t = GobText(gob);
      t->pos = PhPoint_t{S(x), S(y)};
      t->colour = kind == kNumber ? 0x00FF00 : 0x000000;
      t->fill = kind == kNumber ? 0x000000 : -1;
      if (kind == kLabel) gob->flags |= GOB_NO_FILL;
      char text[32];
      if (kind == kNumber)
        snprintf(text, sizeof text, "%d.%d", r.Next(1000), r.Next(10));
      else
        snprintf(text, sizeof text, kind == kButton ? "PUMP %d" : "P-%03d", r.Next(1000));
      SetText(gob, text, kind == kButton ? "helv12" : "helv10");
      if (kind == kButton) {
        t->text_flags = TEXT_BUTTON;
        // Replaces the -1 that the common code above stored for buttons and labels alike.
        t->fill = 0xC0C0C0;
      }
      break;
    }
    case kBar: {
      const bool horizontal = r.Next(3) == 0;
      box(GT_Bar, horizontal ? x + 100 : x + 16, horizontal ? y + 16 : y + 80);
      gob->scale = AllocSegmentedScaleInfo();
      GobBarData* bar = GobBar(gob);
      // Runs before the flag and the value are stored, so it cannot overwrite them.
      DvlInitialiseBar(bar);
      if (horizontal) bar->flags |= BAR_HORIZONTAL;
      bar->value = r.Next(100);
      break;
    }
    case kDial: {
      gob = AllocGob(GT_Dial);
      GobArcData* arc = GobArc(gob);
      const int radius = 30 + r.Next(20);
      arc->centre = PhPoint_t{S(x + radius), S(y + radius)};
      // 7/10 approximates the sine of 45 degrees, putting both ends on the lower diagonals. For
      // radius 30 the offset is 21: a centre at (130,130) gives (151,151) and (109,151).
      arc->start = PhPoint_t{S(x + radius + radius * 7 / 10), S(y + radius + radius * 7 / 10)};
      arc->end = PhPoint_t{S(x + radius - radius * 7 / 10), S(y + radius + radius * 7 / 10)};
      // Needs the centre, start and end set above.
      UpdateArcGeometry(arc);
      gob->scale = AllocSegmentedScaleInfo();
      DvlInitialiseDial(GobDial(gob));
      GobDial(gob)->value = r.Next(100);
      break;
    }
    case kImage: {
      gob = AllocGob(GT_Image);
      GobImageData* image = GobImage(gob);
      image->anchor = PhPoint_t{S(x), S(y)};
      image->tint = -1, image->last_tint = -1;
      image->key_colour = static_cast<int32_t>(Pg_WHITE);
      image->image_flags = IMAGE_TRANSPARENT;
      // Every image object holds this same pointer, so the symbol must outlive the drawing.
      gob->symbol = symbol;
      SetImageGobExtent(gob);
      break;
    }
    default:
      // Leaves gob null, which Build would dereference, so only kinds below kKinds may come here.
      break;
  }
  return gob;
}

// Fills the drawing with count objects: the plant mix scaled to count, or count objects of one
// kind when only is not kKinds.
inline void Build(MimicDrawing* drawing, QvSymbol* symbol, int count, int only = kKinds) {
  // Forgets any earlier list without freeing it, so a drawing in use needs ClearList first. It
  // also allows an uninitialised drawing.
  memset(drawing, 0, sizeof *drawing);
  drawing->header.background = kBackground;
  drawing->header.width = kWidth;
  drawing->header.height = kHeight;
  std::vector<Kind> deck;
  if (only != kKinds) {
    deck.assign(static_cast<size_t>(count), static_cast<Kind>(only));
  } else {
    // The division rounds down for each kind: a count of 100 gives 1100 * 100 / 5000 = 22 lines
    // and 7 dial-free pairs of nothing else; a count of 0 gives an empty drawing.
    for (const Share& s : kPlantMix)
      for (int i = 0; i < s.count * count / 5000; ++i) deck.push_back(s.kind);
  }
  // Starts from the fixed seed on each call, so equal arguments give equal drawings. The shuffle
  // draws first, so the deck size also affects where objects land.
  Sequence r;
  // Shuffled so the types interleave in paint order as in a drawn mimic.
  for (size_t i = deck.size(); i > 1; --i) std::swap(deck[i - 1], deck[static_cast<size_t>(r.Next(static_cast<int>(i)))]);
  uint32_t id = 0;
  for (size_t i = 0; i < deck.size(); ++i) {
    Gob* gob = MakeGob(deck[i], r, symbol, static_cast<int>(i));
    // Ids start at 1, while the serial passed to MakeGob starts at 0.
    gob->id = ++id;
    SetGobExtent(gob);
    // The drawing's list now holds the object, and ClearList on its head and tail disposes of it.
    AddGobToDrawing(gob, drawing);
  }
}

}  // namespace mimic_gobs
