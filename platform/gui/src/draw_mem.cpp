// Memory contexts: drawing off-screen into an image record.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gui/draw.h"
#include "platform/gui/src/draw_internal.h"

// Draws off-screen into Qt images by making a private draw context the current one for the Pg*
// calls. A memory context loads an image record into an RGB32 surface, is drawn on between start
// and stop, and reaches the record again when it is flushed. A picture records onto a transparent
// surface from begin to end, and is then cropped to what was drawn. Both remember the context that
// was current before them and put it back when they finish. Beginning or ending a painter is
// paired with gui_draw_forget_state, because the cached pen, font and clip belong to the painter
// before it.
struct PmMemoryContext_t {
  PhDrawContext_t dc;
  PhImage_t* image = nullptr;
  PhDim_t dim{0, 0};
  QImage surface;
  QPainter painter;
  bool started = false;
};

PmMemoryContext_t* PmMemCreateMC(PhImage_t* image, const PhDim_t* dim,
                                 const PhPoint_t* translation) {
  if (image == nullptr) return nullptr;
  PhDim_t size = dim ? *dim : image->size;
  if (size.w == 0 || size.h == 0 || size.w > 16384 || size.h > 16384) return nullptr;
  if (image->type == 0) image->type = Pg_IMAGE_DIRECT_888;
  if (PiImageBpl(image->type, 1) <= 0) return nullptr;
  gui_ensure_app();
  auto* mc = new PmMemoryContext_t;
  mc->dc.kind = kGuiDcMemory;
  mc->image = image;
  mc->dim = size;
  // Pixels the caller supplies keep their own size and bpl. The surface takes the requested size,
  // so a larger image is cut off at the right and bottom and a smaller one leaves black there.
  if (image->image == nullptr) {
    image->size = size;
    image->bpl = PiImageBpl(image->type, size.w);
    image->image = static_cast<uint8_t*>(calloc(static_cast<size_t>(image->bpl) * size.h, 1));
    if (image->image == nullptr) {
      delete mc;
      return nullptr;
    }
    image->flags |= Ph_RELEASE_IMAGE;
  }
  mc->surface = QImage(size.w, size.h, QImage::Format_RGB32);
  if (mc->surface.isNull()) {
    delete mc;
    return nullptr;
  }
  // Drawing starts from what the image holds.
  QImage current = gui_qimage_of_data(image->image, image->type, image->size.w, image->size.h,
                                      image->bpl, image->palette, image->colors);
  mc->surface.fill(Qt::black);
  if (!current.isNull()) {
    QPainter p(&mc->surface);
    p.drawImage(0, 0, current);
  }
  // Kept in the base transform, apart from the translation in the graphics state that is added to
  // it.
  if (translation) mc->dc.base = QTransform::fromTranslate(translation->x, translation->y);
  return mc;
}

PhDrawContext_t* PmMemStart(PmMemoryContext_t* mc) {
  PhDrawContext_t* previous = gui_current_dc();
  if (mc == nullptr) return previous;
  // Starting a started context keeps its painter and its first predecessor, and just makes it
  // current again.
  if (!mc->started) {
    if (!mc->painter.begin(&mc->surface)) return previous;
    gui_draw_forget_state();
    mc->started = true;
    mc->dc.painter = &mc->painter;
    // A context linked to itself would be made current again by PmMemStop after its painter has
    // ended.
    mc->dc.previous = previous == &mc->dc ? nullptr : previous;
  }
  gui_set_current_dc(&mc->dc);
  return previous;
}

PhDrawContext_t* PmMemStop(PmMemoryContext_t* mc) {
  if (mc == nullptr) return gui_current_dc();
  if (mc->started) {
    mc->painter.end();
    gui_draw_forget_state();
    mc->started = false;
    mc->dc.painter = nullptr;
  }
  // If another context has become current meanwhile, it stays so.
  if (gui_current_dc() == &mc->dc) gui_set_current_dc(mc->dc.previous);
  return gui_current_dc();
}

// Until this runs, drawing exists in the surface alone. A null image means the record given at
// creation.
int PmMemFlush(PmMemoryContext_t* mc, PhImage_t* image) {
  if (mc == nullptr) return -1;
  if (image == nullptr) image = mc->image;
  return gui_store_qimage(mc->surface, image);
}

void PmMemReleaseMC(PmMemoryContext_t* mc) {
  if (mc == nullptr) return;
  // Stopping first keeps the current context from pointing into freed memory. The image record is
  // left to its holder.
  PmMemStop(mc);
  delete mc;
}

PhDrawContext_t* PmMemDrawContext(PmMemoryContext_t* mc) { return mc ? &mc->dc : nullptr; }

QImage gui_mc_qimage(const PmMemoryContext_t* mc) {
  if (mc == nullptr) return QImage();
  return mc->surface.copy();
}

// ---- pictures ----

struct PgPicture {
  PhDrawContext_t dc;
  PhRect_t area{};
  QImage surface;
  QPainter painter;
  bool drawing = false;
};

PgPicture_t* PgPictureBegin(const PhRect_t* area) {
  if (area == nullptr || area->lr.x < area->ul.x || area->lr.y < area->ul.y) return nullptr;
  // Corners are inclusive: x from 10 to 19 is 10 pixels wide.
  const int w = area->lr.x - area->ul.x + 1, h = area->lr.y - area->ul.y + 1;
  if (w > 4096 || h > 4096) return nullptr;
  gui_ensure_app();
  auto* picture = new PgPicture;
  picture->area = *area;
  picture->surface = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  // The comma expression runs the void fill after the null test and before the painter begins.
  if (picture->surface.isNull() || !(picture->surface.fill(Qt::transparent), true) ||
      !picture->painter.begin(&picture->surface)) {
    delete picture;
    return nullptr;
  }
  PhDrawContext_t* previous = gui_current_dc();
  picture->dc.kind = kGuiDcMemory;
  picture->dc.gc = previous->gc;
  // Colours, stroke and font carry over, but translation and clips belong to the previous target's
  // coordinates.
  picture->dc.gc.translation = PhPoint_t{0, 0};
  picture->dc.gc.clips.clear();
  picture->dc.painter = &picture->painter;
  // With the area's corner at (100,50), a point drawn at (105,52) lands on pixel (5,2).
  picture->dc.base = QTransform::fromTranslate(-area->ul.x, -area->ul.y);
  picture->dc.previous = previous;
  picture->drawing = true;
  gui_draw_forget_state();
  gui_set_current_dc(&picture->dc);
  return picture;
}

namespace {

// Keeps only the part of the picture that was drawn on, and keeps it without transparency when
// nothing in it is transparent (drawn again as a plain copy).
void Settle(PgPicture* picture) {
  QImage& image = picture->surface;
  const int w = image.width(), h = image.height();
  // The bounds start inside out, so the first visible pixel sets all four and right stays -1 when
  // there is none.
  int left = w, right = -1, top = h, bottom = -1;
  bool opaque = true;
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      if (qAlpha(line[x]) == 0) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (right < 0) {  // nothing drawn
    image = QImage();
    // With inclusive corners this makes the width zero.
    picture->area.lr.x = static_cast<short>(picture->area.ul.x - 1);
    return;
  }
  const QRect drawn(left, top, right - left + 1, bottom - top + 1);
  for (int y = drawn.top(); y <= drawn.bottom() && opaque; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = drawn.left(); x <= drawn.right(); ++x)
      if (qAlpha(line[x]) != 255) {
        opaque = false;
        break;
      }
  }
  if (drawn != image.rect()) image = image.copy(drawn);
  if (opaque) image = image.convertToFormat(QImage::Format_RGB32);
  picture->area.ul.x = static_cast<short>(picture->area.ul.x + left);
  picture->area.ul.y = static_cast<short>(picture->area.ul.y + top);
  // Uses the corner already moved: ul.x 100 with left 5 and 10 drawn columns gives 105 to 114.
  picture->area.lr.x = static_cast<short>(picture->area.ul.x + drawn.width() - 1);
  picture->area.lr.y = static_cast<short>(picture->area.ul.y + drawn.height() - 1);
}

}  // namespace

void PgPictureEnd(PgPicture_t* picture) {
  // The flag lets PgPictureRelease call this again without settling twice.
  if (picture == nullptr || !picture->drawing) return;
  // The painter has to let go of the surface before Settle replaces it.
  picture->painter.end();
  picture->drawing = false;
  picture->dc.painter = nullptr;
  gui_draw_forget_state();
  if (gui_current_dc() == &picture->dc) gui_set_current_dc(picture->dc.previous);
  Settle(picture);
}

const QImage& gui_picture_image(const PgPicture_t* picture) { return picture->surface; }

PhRect_t PgPictureArea(const PgPicture_t* picture) {
  return picture != nullptr ? picture->area : PhRect_t{};
}

void PgPictureRelease(PgPicture_t* picture) {
  if (picture == nullptr) return;
  PgPictureEnd(picture);
  delete picture;
}
