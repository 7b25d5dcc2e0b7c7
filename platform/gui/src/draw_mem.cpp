// Memory contexts: drawing off-screen into an image record.
#include <cstdlib>
#include <cstring>

#include "platform/gui/draw.h"
#include "platform/gui/src/draw_internal.h"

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
  if (translation) mc->dc.base = QTransform::fromTranslate(translation->x, translation->y);
  return mc;
}

PhDrawContext_t* PmMemStart(PmMemoryContext_t* mc) {
  PhDrawContext_t* previous = gui_current_dc();
  if (mc == nullptr) return previous;
  if (!mc->started) {
    if (!mc->painter.begin(&mc->surface)) return previous;
    gui_draw_forget_state();
    mc->started = true;
    mc->dc.painter = &mc->painter;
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
  if (gui_current_dc() == &mc->dc) gui_set_current_dc(mc->dc.previous);
  return gui_current_dc();
}

int PmMemFlush(PmMemoryContext_t* mc, PhImage_t* image) {
  if (mc == nullptr) return -1;
  if (image == nullptr) image = mc->image;
  return gui_store_qimage(mc->surface, image);
}

void PmMemReleaseMC(PmMemoryContext_t* mc) {
  if (mc == nullptr) return;
  PmMemStop(mc);
  delete mc;
}

PhDrawContext_t* PmMemDrawContext(PmMemoryContext_t* mc) { return mc ? &mc->dc : nullptr; }

QImage gui_mc_qimage(const PmMemoryContext_t* mc) {
  if (mc == nullptr) return QImage();
  return mc->surface.copy();
}
