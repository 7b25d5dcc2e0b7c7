// Drawing objects by type, pipes, texts, buttons, images, gradients with their render caches,
// and the damaged-area repaint.
#include "mimic/objects/gobdraw.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/codepage.h"
#include "client/paths.h"
#include "mimic/objects/extent.h"
#include "mimic/objects/gauges.h"
#include "mimic/objects/src/coords.h"
#include "mimic/objects/src/still.h"
#include "platform/gui/draw.h"
#include "platform/gui/fonts.h"
#include "platform/gui/image.h"
#include "toolkit/qvbitmap.h"
#include "toolkit/qvsymbol.h"

PhRect_t* pDvlClipRect = nullptr;

namespace {

constexpr const char* DEFAULT_TEXT_FONT = "helv12";
constexpr int MAX_BITMAP_PLANES = 20;  // symbols with more planes are drawn as images
const PhPoint_t kOrigin{0, 0};

short S16(long v) { return coords::Short(v); }
PgColor_t Colour(int32_t c) { return static_cast<PgColor_t>(c); }

// The colours of a gradient block, pairs exchanged when reversed.
void GradientColours(const GobGradient& g, PgColor_t c[4]) {
  for (int i = 0; i < 4; ++i) c[i] = Colour(g.colours[i]);
  if (g.reverse) std::swap(c[0], c[1]), std::swap(c[2], c[3]);
}

void PaintGradient(const GobGradient& g, const PhPoint_t& ul, const PhPoint_t& lr) {
  PgColor_t c[4];
  GradientColours(g, c);
  PgDrawGradient(&ul, &lr, g.kind, g.transition, g.transitions, c[0], c[1], c[2], c[3]);
}

PhRect_t OrderedBox(const GobBoxData* box) {
  // The record is packed: its fields are copied before they are compared.
  const int x1 = box->x1, x2 = box->x2, y1 = box->y1, y2 = box->y2;
  return PhRect_t{{S16(std::min(x1, x2)), S16(std::min(y1, y2))},
                  {S16(std::max(x1, x2)), S16(std::max(y1, y2))}};
}

bool GradientOn(const Gob* gob) { return (gob->flags & (GOB_GRADIENT | GOB_NO_FILL)) == GOB_GRADIENT; }

// ---- Off-screen rendering ----------------------------------------------------------------

// An image of the size being drawn into; the previous context is current again after End.
class OffScreen {
 public:
  OffScreen(int w, int h, PhPoint_t ul, const char* error) {
    image_ = PhCreateImage(nullptr, S16(w), S16(h), Pg_IMAGE_DIRECT_888, nullptr, 0, 0);
    PhPoint_t translation{S16(-ul.x), S16(-ul.y)};
    if (image_ != nullptr) mc_ = PmMemCreateMC(image_, nullptr, &translation);
    if (mc_ == nullptr) {
      printf("%s\n", error);
      fflush(stdout);
      if (image_ != nullptr) QvFreeImage(&image_, 1);
      return;
    }
    PmMemStart(mc_);
    PgSetFillColor(Pg_BLACK);
    PgDrawIRect(ul.x, ul.y, ul.x + w - 1, ul.y + h - 1, Pg_DRAW_FILL);
  }
  ~OffScreen() {
    End();
    if (image_ != nullptr) QvFreeImage(&image_, 1);
  }
  bool ok() const { return mc_ != nullptr; }
  // Ends drawing and hands over the image with the pixels of colour made transparent.
  PhImage_t* End(PgColor_t transparent = Pg_TRANSPARENT) {
    if (mc_ == nullptr) return nullptr;
    PmMemFlush(mc_, image_);
    PmMemStop(mc_);
    PmMemReleaseMC(mc_);
    mc_ = nullptr;
    if (transparent != Pg_TRANSPARENT) PhMakeTransBitmap(image_, transparent);
    PhImage_t* image = image_;
    image_ = nullptr;
    return image;
  }

 private:
  PhImage_t* image_ = nullptr;
  PmMemoryContext_t* mc_ = nullptr;
};

// Renders a shape off-screen over a gradient: the shape drawn white on black (with whatever
// outline draw_mask adds) is laid over the gradient with its white transparent, and the black
// of the result is made transparent. NULL when a memory context cannot be made.
// The gradient spans span; the image covers area (the part of span to be drawn).
template <class DrawMask>
PhImage_t* RenderGradientShape(const PhRect_t& area, const PhRect_t& span,
                               const GobGradient& gradient, DrawMask draw_mask) {
  const int w = area.lr.x - area.ul.x + 1, h = area.lr.y - area.ul.y + 1;
  if (w <= 0 || h <= 0) return nullptr;
  OffScreen mask(w, h, area.ul, "\tError PmMemCreateMC (mcr)");
  if (!mask.ok()) return nullptr;
  draw_mask();
  PhImage_t* mask_image = mask.End(Pg_WHITE);
  OffScreen out(w, h, area.ul, "\tError PmMemCreateMC (mcg)");
  if (!out.ok()) {
    QvFreeImage(&mask_image, 1);
    return nullptr;
  }
  PaintGradient(gradient, span.ul, span.lr);
  PgDrawPhImage(&area.ul, mask_image, 0);
  QvFreeImage(&mask_image, 1);
  return out.End(Pg_BLACK);
}

// Off-screen images of gradient shapes are made at most this large (in pixels). A larger
// shape has only the part of it that can be seen rendered, without keeping it: the part within
// the clip and at non-negative coordinates (a window has no others), in tiles of this size.
constexpr long kMaxGradientPixels = 512L * 512L;

long Pixels(const PhRect_t& r) {
  if (r.lr.x < r.ul.x || r.lr.y < r.ul.y) return 0;
  return (long{r.lr.x} - r.ul.x + 1) * (long{r.lr.y} - r.ul.y + 1);
}

// The part of area that can be seen; empty (lr < ul) when none.
PhRect_t Visible(const PhRect_t& area) {
  PhRect_t v = area;
  v.ul.x = std::max<short>(v.ul.x, 0), v.ul.y = std::max<short>(v.ul.y, 0);
  if (pDvlClipRect != nullptr) {
    v.ul.x = std::max(v.ul.x, pDvlClipRect->ul.x), v.ul.y = std::max(v.ul.y, pDvlClipRect->ul.y);
    v.lr.x = std::min(v.lr.x, pDvlClipRect->lr.x), v.lr.y = std::min(v.lr.y, pDvlClipRect->lr.y);
  }
  return v;
}

void* Copy(const void* data, size_t size) {
  void* copy = malloc(size);
  if (copy == nullptr) MemoryProblem();
  memcpy(copy, data, size);
  return copy;
}

// Replaces a render cache by the image and copies of what it was made from.
void KeepCache(GobRenderCache* cache, PhImage_t* image, const void* gradient, size_t gsize,
               const void* geometry, size_t geo_size, const std::vector<uint8_t>& shape) {
  still::FreeRenderCache(cache);
  cache->gradient = Copy(gradient, gsize);
  cache->geometry = Copy(geometry, geo_size);
  cache->shape = Copy(shape.data(), shape.size());
  cache->image = image;
  still::KeptPixels() += still::ImagePixels(image);
}

// What a gradient shape's picture depends on besides the gradient and the size: the colours
// and tint bases, and for point arrays the count and the points, for arcs their geometry.
std::vector<uint8_t> ShapeKey(Gob* gob) {
  const auto* bytes = static_cast<const uint8_t*>(gob->data);
  std::vector<uint8_t> key(bytes, bytes + sizeof(GobCommon));
  if (GobPoly(gob) != nullptr) {
    const uint16_t count = GobPoly(gob)->count;
    key.resize(24);
    memcpy(key.data() + 16, &count, sizeof count);
    const auto* points = reinterpret_cast<const uint8_t*>(gob->points);
    if (points != nullptr) key.insert(key.end(), points, points + count * sizeof(PhPoint_t));
  } else if (GobArc(gob) != nullptr) {
    const auto* arc = reinterpret_cast<const uint8_t*>(GobArc(gob));
    key.insert(key.end(), arc + offsetof(GobArcData, centre), arc + sizeof(GobArcData));
  }
  return key;
}

bool CacheMatches(const GobRenderCache& cache, const GobGradient& gradient, const PhRect_t& area,
                  const std::vector<uint8_t>& key) {
  if (cache.image == nullptr || cache.gradient == nullptr || cache.geometry == nullptr ||
      cache.shape == nullptr)
    return false;
  if (memcmp(cache.gradient, &gradient, sizeof gradient) != 0) return false;
  const auto* old = static_cast<const PhRect_t*>(cache.geometry);
  if (old->lr.x - old->ul.x != area.lr.x - area.ul.x ||
      old->lr.y - old->ul.y != area.lr.y - area.ul.y)
    return false;
  const auto* shape = static_cast<const uint8_t*>(cache.shape);
  // Point arrays: the counts (in the fixed part) are compared before the points.
  const size_t fixed = std::min<size_t>(key.size(), 24);
  if (memcmp(shape, key.data(), fixed) != 0) return false;
  return memcmp(shape + fixed, key.data() + fixed, key.size() - fixed) == 0;
}

void DrawShapeOutline(Gob* gob, unsigned flags) {
  switch (gob->type) {
    case GT_Poly:
      PgDrawPolygon(gob->points, GobPoly(gob)->count, &kOrigin, flags | Pg_CLOSED);
      break;
    case GT_Bezier:
      if (GobPoly(gob)->count >= 4)
        PgDrawBezier(gob->points, GobPoly(gob)->count, flags);
      else
        PgDrawPolygon(gob->points, GobPoly(gob)->count, &kOrigin, flags | Pg_CLOSED);
      break;
    case GT_Ellipse: {
      GobBoxData* box = GobBox(gob);
      PhPoint_t p1{box->x1, box->y1}, p2{box->x2, box->y2};
      DvlDrawEllipse(&p1, &p2, flags);
      break;
    }
    case GT_Chord:
    case GT_Pie:
    case GT_Arc: {
      GobArcData* arc = GobArc(gob);
      const unsigned kind = gob->type == GT_Chord ? Pg_ARC_CHORD
                            : gob->type == GT_Pie ? Pg_ARC_PIE
                                                  : Pg_ARC;
      PgDrawArc(&arc->centre, &arc->radius, static_cast<unsigned>(arc->start_angle),
                static_cast<unsigned>(arc->end_angle), flags | kind);
      break;
    }
    default:
      break;
  }
}

// What a plain shape (polygon, Bezier, ellipse, bevelled box) is drawn from: its record but
// for the render-cache words, its look and its points.
still::Key ShapeStillKey(const Gob* gob) {
  still::Key key;
  key.Record(gob, GetGobDataSize(gob->type), {{46, 62}});
  key.Add(gob->flags & (GOB_SET | GOB_GRADIENT | GOB_NO_FILL));
  if (const GobPolyData* poly = GobPoly(const_cast<Gob*>(gob)))
    key.Bytes(gob->points, sizeof(PhPoint_t) * poly->count);
  return key;
}

// Where it lies: its extent as stored and as worked out now, and a little more.
PhRect_t ShapeStillArea(Gob* gob) {
  PhRect_t r = gob->extent, now = gob->extent;
  if (GobPoly(gob) != nullptr)
    GetPolyGobExtent(gob, &now);
  else
    GetLRCGobExtent(GobBox(gob), &now);
  still::Take(&r, now.ul.x, now.ul.y, now.lr.x, now.lr.y);
  still::Take(&r, r.ul.x - 2, r.ul.y - 2, r.lr.x + 2, r.lr.y + 2);
  return r;
}

// ---- Texts -----------------------------------------------------------------------------------

// The shared conversion: a sign of the table ("№", "√", "∙", "■") takes three bytes, and a
// buffer of two a byte drew such a text cut or empty while its extent was measured whole.
std::string Utf8(const char* cp866) { return Cp866ToUtf8(cp866 != nullptr ? cp866 : ""); }

const char* TextFont(const Gob* gob) {
  return gob->font != nullptr && gob->font[0] != '\0' ? gob->font : DEFAULT_TEXT_FONT;
}

PfFontContext_t* font_server = nullptr;

struct RenderedText {
  std::vector<uint8_t> plane;  // rows of (w + 7) / 8 bytes
  int w = 0, h = 0;
};

void KeepRender(void* ctx, const PhPoint_t*, const FontRender* render) {
  auto* out = static_cast<RenderedText*>(ctx);
  out->w = render->size.w, out->h = render->size.h;
  const int bpl = (out->w + 7) / 8;
  out->plane.assign(static_cast<size_t>(bpl) * out->h, 0);
  for (int y = 0; y < out->h; ++y)
    memcpy(out->plane.data() + static_cast<size_t>(y) * bpl,
           render->bmptr + static_cast<size_t>(y) * render->bpl, bpl);
}

// A rotated or mirrored text: the extent filled with the background, the glyphs rendered into
// a one-bit plane, turned and mirrored, and drawn in the text colour at the extent's corner.
void DrawTurnedText(Gob* gob, const std::string& text, PgColor_t background, PgColor_t colour) {
  GobTextData* data = GobText(gob);
  if (background != Pg_TRANSPARENT) {
    PgSetFillColor(background);
    PgDrawRect(&gob->extent, Pg_DRAW_FILL);
  }
  if (font_server == nullptr) font_server = PfAttach(nullptr, 0);
  if (font_server == nullptr) {
    printf("PfAttach(): failed ?\n");
    fflush(stdout);
    return;
  }
  RenderedText r;
  if (PfRender(font_server, TextFont(gob), 0, 0, text.c_str(), -1, &r, KeepRender) != 0) {
    printf("PfRender(): %s\n", strerror(errno));
    fflush(stdout);
    return;
  }
  if (r.plane.empty()) return;
  int w = r.w, h = r.h;
  auto turn = [&](int code) {
    const bool swap = code == QV_ROTATE_90 || code == QV_ROTATE_270;
    const int nw = swap ? h : w, nh = swap ? w : h;
    std::vector<uint8_t> out(static_cast<size_t>((nw + 7) / 8) * nh, 0);
    Qvrotate_bm_plane(r.plane.data(), out.data(), w, h, code);
    r.plane.swap(out);
    w = nw, h = nh;
  };
  if (data->rotation >= 1 && data->rotation <= 3) turn(data->rotation);
  if (data->mirror & TEXT_MIRROR_LEFT_RIGHT) turn(QV_FLIP_HORIZONTAL);
  if (data->mirror & TEXT_MIRROR_TOP_BOTTOM) turn(QV_FLIP_VERTICAL);
  PgSetTextColor(colour);
  PhDim_t size{static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
  PgDrawBitmap(r.plane.data(), 0, &gob->extent.ul, &size, (w + 7) / 8, 0);
}

}  // namespace

// ---- Primitives ------------------------------------------------------------------------------

void DvlDrawLine(const PhPoint_t* p1, const PhPoint_t* p2) { PgDrawLine(p1, p2); }

void DvlDrawRect(int x1, int y1, int x2, int y2, unsigned flags) {
  PgDrawIRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), flags);
}

void DvlDrawEllipse(const PhPoint_t* p1, const PhPoint_t* p2, unsigned flags) {
  PhPoint_t ul{S16(std::min(p1->x, p2->x)), S16(std::min(p1->y, p2->y))};
  PhPoint_t lr{S16(std::max(p1->x, p2->x)), S16(std::max(p1->y, p2->y))};
  PgDrawEllipse(&ul, &lr, flags | Pg_EXTENT_BASED);
}

void DvlSetClip(const PhRect_t* rect) {
  static PhRect_t clip;
  if (rect == nullptr) {
    pDvlClipRect = nullptr;
  } else {
    clip = *rect;
    pDvlClipRect = &clip;
  }
  PgSetUserClip(pDvlClipRect);
}

// ---- Pipes -----------------------------------------------------------------------------------

int32_t DarkerColor(int32_t colour, int n) {
  if (n <= 0) n = 1;
  int channels[3] = {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
  const bool bright = channels[0] > 120 || channels[1] > 120 || channels[2] > 120;
  const int step = (bright ? 350 : 100) / n;
  for (int& c : channels) c = std::max(0, c - step);
  return (channels[0] << 16) | (channels[1] << 8) | channels[2];
}

void DvlPipeAdjust(PhPoint_t* points, int count, int d) {
  auto across = [&](PhPoint_t& q, PhPoint_t* r, bool horizontal) {
    if (r == nullptr) return;
    if (horizontal) {  // the next segment runs vertically: move it sideways in x
      if (q.y > r->y) q.x = S16(q.x + d), r->x = S16(r->x + d);
      else if (q.y < r->y) q.x = S16(q.x - d), r->x = S16(r->x - d);
    } else {
      if (q.x > r->x) q.y = S16(q.y + d), r->y = S16(r->y + d);
      else if (q.x < r->x) q.y = S16(q.y - d), r->y = S16(r->y - d);
    }
  };
  for (int i = 0; i < count - 1; i += 2) {
    PhPoint_t& p = points[i];
    PhPoint_t& q = points[i + 1];
    PhPoint_t* r = i + 2 < count ? &points[i + 2] : nullptr;
    if (p.x < q.x) {
      p.y = S16(p.y + d), q.y = S16(q.y + d);
      across(q, r, true);
    } else if (q.y > p.y) {
      p.x = S16(p.x + d), q.x = S16(q.x + d);
      across(q, r, false);
    } else if (q.x < p.x) {
      p.y = S16(p.y - d), q.y = S16(q.y - d);
      across(q, r, true);
    } else if (q.y < p.y) {
      p.x = S16(p.x - d), q.x = S16(q.x - d);
      across(q, r, false);
    }
  }
}

namespace {

// The pipe's 2w + 1 bands, the centre one last.
void DrawPipeBands(Gob* gob, int count, int w) {
  GobPolyData* pipe = GobPoly(gob);
  const int n = 2 * w + 1;
  std::vector<PhPoint_t> work(gob->points, gob->points + count);
  PgSetFillColor(Pg_TRANSPARENT);
  PgSetStrokeWidth(1);
  for (int side : {-1, 1}) {
    work.assign(gob->points, gob->points + count);
    int32_t colour = pipe->shape.colour;
    for (int k = 1; k <= w; ++k) {
      colour = DarkerColor(colour, n);
      DvlPipeAdjust(work.data(), count, side);
      PgSetStrokeColor(Colour(colour));
      PgDrawPolyline(work.data(), count, &kOrigin);
    }
  }
  PgSetStrokeColor(Colour(pipe->shape.colour));
  PgDrawPolyline(gob->points, count, &kOrigin);
}

}  // namespace

void DvlDrawPipe(Gob* gob) {
  GobPolyData* pipe = GobPoly(gob);
  if (pipe == nullptr || gob->points == nullptr || pipe->count == 0) return;
  const int count = pipe->count;
  const int w = std::clamp<int>(pipe->shape.width, 0, kMaxPipeHalfWidth);
  // The pipe is a still picture while its points, width and colour stay.
  still::Key key;
  key.Add(w).Add(pipe->shape.colour).Add(pipe->count);
  key.Bytes(gob->points, sizeof(PhPoint_t) * static_cast<size_t>(count));
  auto area = [&] {
    PhRect_t r{gob->points[0], gob->points[0]};
    for (int i = 0; i < count; ++i)
      still::Take(&r, gob->points[i].x - w - 2, gob->points[i].y - w - 2,
                  gob->points[i].x + w + 2, gob->points[i].y + w + 2);
    return r;
  };
  still::Draw(gob, key, area, [&] { DrawPipeBands(gob, count, w); });
}

// ---- Gradients -------------------------------------------------------------------------------

void PutGradient(Gob* gob, unsigned flags) {
  GobShape* shape = static_cast<GobShape*>(gob != nullptr ? gob->data : nullptr);
  if (shape == nullptr) return;
  const unsigned stroke = flags & Pg_DRAW_STROKE;
  if (gob->type == GT_Rect || gob->type == GT_Bevel) {
    PhRect_t rect = OrderedBox(GobBox(gob));
    PaintGradient(shape->gradient, rect.ul, rect.lr);
    if (gob->type == GT_Rect) {
      PgDrawRect(&rect, Pg_DRAW_STROKE);
    } else {
      const unsigned set = (gob->flags & GOB_SET) ? static_cast<unsigned>(Pg_BEVEL_SET) : 0u;
      PgDrawBevelBox(&rect, Colour(reinterpret_cast<GobBevelData*>(shape)->bevel_colour),
                     shape->width, Pg_DRAW_STROKE | set);
    }
    return;
  }
  const PhRect_t area = gob->extent;
  // The shape filled in fill with its outline: white for the mask laid over the gradient.
  auto outline = [&](PgColor_t fill) {
    PgSetFillColor(fill);
    PgSetStrokeColor(Colour(shape->colour));
    PgSetStrokeWidth(shape->width);
    DrawShapeOutline(gob, Pg_DRAW_FILL | stroke);
  };
  auto mask = [&] { outline(Pg_WHITE); };
  if (Pixels(area) > kMaxGradientPixels) {
    // The part seen, rendered in tiles no larger than a picture may be.
    const PhRect_t part = Visible(area);
    if (Pixels(part) == 0) return;
    constexpr int kTile = 512;
    for (int y = part.ul.y; y <= part.lr.y; y += kTile)
      for (int x = part.ul.x; x <= part.lr.x; x += kTile) {
        const PhRect_t tile{{static_cast<short>(x), static_cast<short>(y)},
                            {static_cast<short>(std::min(x + kTile - 1, int{part.lr.x})),
                             static_cast<short>(std::min(y + kTile - 1, int{part.lr.y}))}};
        PhImage_t* image = RenderGradientShape(tile, area, shape->gradient, mask);
        if (image == nullptr) return;
        PgDrawPhImage(&tile.ul, image, 0);
        QvFreeImage(&image, 1);
      }
    return;
  }
  const std::vector<uint8_t> key = ShapeKey(gob);
  if (!CacheMatches(gob->cache, shape->gradient, area, key)) {
    // The picture kept now gives its room to the new one.
    if (!still::Fits(Pixels(area) - still::ImagePixels(gob->cache.image))) {
      // Past the budget of kept pictures: the shape in the gradient's first colour.
      still::FreeRenderCache(&gob->cache);
      PgColor_t c[4];
      GradientColours(shape->gradient, c);
      outline(c[0]);
      return;
    }
    PhImage_t* image = RenderGradientShape(area, area, shape->gradient, mask);
    if (image == nullptr) return;
    KeepCache(&gob->cache, image, &shape->gradient, sizeof shape->gradient, &area, sizeof area,
              key);
  }
  PgDrawPhImage(&area.ul, gob->cache.image, 0);
}

// ---- Texts and buttons -----------------------------------------------------------------------

void DvlDrawButton(Gob* gob) {
  GobTextData* text = GobText(gob);
  if (text == nullptr) return;
  PhRect_t rect;
  if (text->text_flags & TEXT_KEEP_RECT) {
    rect = text->rect;
  } else {
    rect = gob->extent;
    GetTextGobExtent(gob, &rect);
  }
  if (text->text_flags & TEXT_FIXED_SIZE) {
    const long frame = std::clamp<long>(long{text->border} + text->margin + 1, -65536, 65536);
    rect.ul.x = S16(rect.ul.x - frame), rect.lr.x = S16(rect.lr.x + frame);
  }
  PgSetFillColor(Colour(text->fill != -1 ? text->fill : MimicBackgroundColor));
  PgSetStrokeWidth(1);
  PgSetStrokeColor(Colour(text->outline_colour));
  const unsigned set = (gob->flags & GOB_SET) ? static_cast<unsigned>(Pg_BEVEL_SET) : 0u;
  const bool round = text->rounding.x >= 1;
  const PgColor_t bevel = Colour(text->bevel_colour);
  auto bevel_box = [&](unsigned flags) {
    if (round)
      PgDrawRoundBevelBox(&rect, &text->rounding, bevel, text->border, flags | set);
    else
      PgDrawBevelBox(&rect, bevel, text->border, flags | set);
  };
  if (!(gob->flags & GOB_GRADIENT)) {
    bevel_box(Pg_DRAW_FILL_STROKE);
    return;
  }
  if (!round) {
    PaintGradient(text->gradient, rect.ul, rect.lr);
    bevel_box(Pg_DRAW_STROKE);
    still::FreeRenderCache(&gob->cache);
    return;
  }
  const PhDim_t size{static_cast<unsigned short>(rect.lr.x - rect.ul.x + 1),
                     static_cast<unsigned short>(rect.lr.y - rect.ul.y + 1)};
  GobRenderCache& cache = gob->cache;
  const bool cached = cache.image != nullptr && cache.gradient != nullptr &&
                      cache.geometry != nullptr && cache.shape != nullptr &&
                      memcmp(cache.gradient, &text->gradient, sizeof text->gradient) == 0 &&
                      memcmp(cache.geometry, &size, sizeof size) == 0 &&
                      memcmp(cache.shape, &text->rounding, sizeof text->rounding) == 0;
  if (!cached) {
    // A button too large to render off-screen, or past the budget of kept pictures, is drawn
    // without its gradient.
    if (Pixels(rect) > kMaxGradientPixels ||
        !still::Fits(Pixels(rect) - still::ImagePixels(cache.image))) {
      still::FreeRenderCache(&cache);
      bevel_box(Pg_DRAW_FILL_STROKE);
      return;
    }
    PhImage_t* image = RenderGradientShape(rect, rect, text->gradient, [&] {
      PgSetFillColor(Pg_WHITE);
      PgSetStrokeWidth(1);
      PgSetStrokeColor(Colour(text->outline_colour));
      bevel_box(Pg_DRAW_FILL_STROKE);
    });
    if (image == nullptr) return;
    std::vector<uint8_t> rounding(sizeof text->rounding);
    memcpy(rounding.data(), &text->rounding, sizeof text->rounding);
    KeepCache(&cache, image, &text->gradient, sizeof text->gradient, &size, sizeof size,
              rounding);
  }
  PgDrawPhImage(&rect.ul, cache.image, 0);
}

void DvlDrawText(Gob* gob) {
  GobTextData* data = GobText(gob);
  if (data == nullptr) return;
  if (!(data->text_flags & TEXT_DEFAULTS_SET) && data->border == 0 && data->margin == 0) {
    data->text_flags |= TEXT_DEFAULTS_SET;
    data->border = 2, data->margin = 2;
    data->outline_colour = 0xFFFFFF, data->bevel_colour = 0x606060, data->reserved36 = 0xC0C0C0;
  }
  PgSetFont(TextFont(gob));
  const uint32_t flags = data->text_flags;
  const bool button = flags & TEXT_BUTTON;
  PgColor_t background, colour;
  if (button) {
    background = Pg_TRANSPARENT, colour = Colour(data->colour);
  } else if (gob->flags & GOB_SET) {
    if (data->colour == 0)
      background = Pg_BLACK, colour = Pg_WHITE;
    else
      background = Colour(data->colour), colour = Pg_BLACK;
  } else {
    background = (gob->flags & GOB_NO_FILL) ? Pg_TRANSPARENT : Colour(data->fill);
    colour = Colour(data->colour);
  }
  unsigned align = flags & (TEXT_LEFT | TEXT_RIGHT | TEXT_CENTRE);
  if (align == 0) align = Pg_TEXT_LEFT;
  unsigned valign = flags & (TEXT_TOP | TEXT_BOTTOM | TEXT_MIDDLE);
  align |= valign != 0 ? valign : Pg_TEXT_TOP;
  if (!button && (flags & TEXT_CHANGED) && gob->text != nullptr &&
      gob->text[data->text_length + 1] != '\0')
    data->text_flags &= ~TEXT_CHANGED;

  const std::string text = Utf8(gob->text);
  const unsigned back = background != Pg_TRANSPARENT ? static_cast<unsigned>(Pg_BACK_FILL) : 0u;
  // A text is a still picture while its record, look, text and font stay.
  still::Key key;
  key.Record(gob, sizeof(GobTextData), {{62, 66}, {68, 72}, {96, 112}});
  key.Add(gob->flags & (GOB_SET | GOB_GRADIENT | GOB_NO_FILL)).Add(MimicBackgroundColor);
  key.Add(gob->extent).Text(gob->text).Text(TextFont(gob));
  // It lies in its extent (as stored and as measured now), a button's box also in its stored
  // rectangle widened by the frame; a shadow lies 2 right and 1 down.
  auto area = [&] {
    PhRect_t r = gob->extent, now = gob->extent;
    GetTextGobExtent(gob, &now);
    still::Take(&r, now.ul.x, now.ul.y, now.lr.x, now.lr.y);
    if (button && (flags & TEXT_KEEP_RECT)) {
      const int frame = static_cast<int>(std::clamp<int64_t>(int64_t{data->border} + data->margin + 1, 0, 64));
      still::Take(&r, data->rect.ul.x - frame, data->rect.ul.y, data->rect.lr.x + frame,
                  data->rect.lr.y);
    }
    still::Take(&r, r.ul.x - 3, r.ul.y - 3, r.lr.x + 3, r.lr.y + 3);
    return r;
  };
  still::Draw(gob, key, area, [&] {
    if (button) DvlDrawButton(gob);
    PgSetFont(TextFont(gob));
    PgSetFillColor(background);
    const bool shadowed = flags & TEXT_SHADOWED;
    if (shadowed) {
      const PhPoint_t shadow{S16(data->pos.x + 2), S16(data->pos.y + 1)};
      PgSetTextColor(Pg_BLACK);
      PgDrawText(text.c_str(), -1, &shadow, align | back);
    }
    if (button || shadowed || (data->rotation == 0 && data->mirror == 0)) {
      PgSetTextColor(colour);
      PgDrawText(text.c_str(), -1, &data->pos, align | (shadowed ? 0 : back));
      return;
    }
    DrawTurnedText(gob, text, background, colour);
  });
}

// ---- Images ----------------------------------------------------------------------------------

void DvlDrawImage(Gob* gob) {
  GobImageData* data = GobImage(gob);
  if (data == nullptr || gob->symbol == nullptr) return;
  const PhRect_t rect = DvlGetAdjImageExtent(gob);
  gob->extent.lr.x = S16(gob->extent.lr.x + rect.ul.x - gob->extent.ul.x);
  gob->extent.lr.y = S16(gob->extent.lr.y + rect.ul.y - gob->extent.ul.y);
  gob->extent.ul = rect.ul;
  QvSymbol* symbol = gob->symbol;
  if (symbol->bitmap != nullptr && symbol->bitmap->count < MAX_BITMAP_PLANES) {
    QvDrawMultiColorBitmap2(symbol->bitmap, &gob->extent.ul, 0, &symbol->size, Colour(data->tint),
                            Colour(data->key_colour), Pg_TRANSPARENT,
                            (data->image_flags & IMAGE_TRANSPARENT) ? 1 : 0, 0);
    return;
  }
  if (symbol->image == nullptr) return;
  // The picture is the symbol's, shared by every image object of it: each object puts its own
  // tint (or none) in place as it draws, whatever another object left there.
  if (data->tint == -1) {
    if (symbol->tinted) QvRestoreOriginalImage(symbol);
    data->last_tint = -1;
  } else {
    const PgColor_t key = Colour(data->key_colour), tint = Colour(data->tint);
    if (!symbol->tinted || symbol->tinted_key != key || symbol->tinted_with != tint)
      QvColoriseImage(symbol, key, tint);
    data->last_tint = data->tint;
    gob->flags |= GOB_DRAWN;
  }
  const PhImage_t* image = symbol->image;
  if (image->palette != nullptr && image->colors > 0)
    PgSetPalette(image->palette, 0, 0, static_cast<short>(image->colors), 0);
  PgDrawPhImage(&gob->extent.ul, image, 0);
}

// ---- Objects and damage ----------------------------------------------------------------------

void DrawGob(Gob* gob) {
  if (gob == nullptr || (gob->flags & GOB_HIDDEN) || IsGroupMarker(gob) || gob->data == nullptr)
    return;
  if (gob->type == GT_Text) return DvlDrawText(gob);
  if (gob->type == GT_Image) return DvlDrawImage(gob);
  GobShape* shape = static_cast<GobShape*>(gob->data);
  PgSetFillColor((gob->flags & GOB_NO_FILL) ? Pg_TRANSPARENT : Colour(shape->fill));
  PgSetStrokeWidth(shape->width);
  PgSetStrokeColor(Colour(shape->colour));
  const unsigned flags = Pg_DRAW_FILL_STROKE;
  const bool gradient = GradientOn(gob);
  switch (gob->type) {
    case GT_Line: {
      GobBoxData* box = GobBox(gob);
      PhPoint_t p1{box->x1, box->y1}, p2{box->x2, box->y2};
      DvlDrawLine(&p1, &p2);
      break;
    }
    case GT_Rect: {
      GobBoxData* box = GobBox(gob);
      if (gradient)
        PutGradient(gob, flags);
      else
        DvlDrawRect(box->x1, box->y1, box->x2, box->y2, flags);
      break;
    }
    case GT_Poly:
    case GT_Bezier:
    case GT_Ellipse:
      if (gob->type != GT_Ellipse && (gob->points == nullptr || GobPoly(gob)->count == 0)) break;
      if (gradient)
        PutGradient(gob, flags);
      else
        still::Draw(gob, ShapeStillKey(gob), [gob] { return ShapeStillArea(gob); },
                    [&] { DrawShapeOutline(gob, flags); });
      break;
    case GT_Pipe:
      DvlDrawPipe(gob);
      break;
    case GT_Chord:
    case GT_Pie:
    case GT_Arc:
      UpdateArcGeometry(GobArc(gob));
      if (gradient)
        PutGradient(gob, flags);
      else
        DrawShapeOutline(gob, flags);
      break;
    case GT_Bevel: {
      GobBevelData* bevel = reinterpret_cast<GobBevelData*>(gob->data);
      if (bevel->box.shape.width > kMaxBevelDepth) bevel->box.shape.width = kMaxBevelDepth;
      PgSetStrokeWidth(1);  // the word is the bevel's depth: the outline stays one pixel
      if (gradient) {
        PutGradient(gob, flags);
        break;
      }
      const PhRect_t rect = OrderedBox(&bevel->box);
      still::Draw(gob, ShapeStillKey(gob), [gob] { return ShapeStillArea(gob); }, [&] {
        PgDrawBevelBox(&rect, Colour(bevel->bevel_colour), bevel->box.shape.width,
                       flags | ((gob->flags & GOB_SET) ? static_cast<unsigned>(Pg_BEVEL_SET) : 0u));
      });
      break;
    }
    case GT_Dial:
      UpdateArcGeometry(GobArc(gob));
      DvlDrawDial(gob);
      break;
    case GT_Bar: {
      const uint32_t bar_flags = GobBar(gob)->flags;
      if ((bar_flags & (BAR_NEW_BANDS | BAR_NEW_TICKS)) || !(bar_flags & BAR_VALUE_ONLY))
        DvlDrawBar(gob);
      else
        DvlDrawBarValue(gob, nullptr);
      break;
    }
    default:
      break;
  }
}

void RedrawDamaged(MimicDrawing* drawing) {
  if (drawing == nullptr) return;
  for (Gob* gob = drawing->head; gob != nullptr; gob = gob->next) {
    if (!(gob->flags & GOB_DAMAGED)) continue;
    DrawGob(gob);
    gob->flags &= ~GOB_DAMAGED;
  }
}

void MarkGobsInExtent(const PhRect_t* rect, MimicDrawing* drawing) {
  if (rect == nullptr || drawing == nullptr) return;
  for (Gob* gob = drawing->head; gob != nullptr; gob = gob->next)
    if (IsGobInExtent(&gob->extent, rect)) gob->flags |= GOB_DAMAGED;
}

void DvlSetFontData(const char* font, int* width, int* height) {
  // A font's measures do not change: each is taken once.
  struct Measures {
    bool known;
    int width, height;
  };
  static std::unordered_map<std::string, Measures> measured;
  Measures& m = measured[font != nullptr ? font : ""];
  if (!m.known) {
    PhRect_t extent{};
    const PhPoint_t pos{0, 0};
    if (PfExtentText(&extent, &pos, font, "ghGHX", -1) == nullptr) return;
    m = Measures{true, (extent.lr.x - extent.ul.x) / 5 + 1, extent.lr.y - extent.ul.y};
  }
  if (height != nullptr) *height = m.height;
  if (width != nullptr) *width = m.width;
}
