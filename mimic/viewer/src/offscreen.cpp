// Off-screen drawing: every change of the mimic is drawn into a memory image of the window,
// and the rectangles drawn are copied from it to the screen when the outermost bracket
// closes. Within an update period the changed objects are collected as redraw areas, merged
// where they overlap and drawn area by area.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "mimic/objects/extent.h"
#include "mimic/objects/gobdraw.h"
#include "mimic/viewer/panelview.h"
#include "platform/gui/image.h"

PmMemoryContext_t* mc = nullptr;
PhImage_t* mc_image = nullptr;
int mcStarted = 0;
PhRect_t arrOfDamagedGobs[PV_MAX_DAMAGED];
int damaged_idx = 0;
int HoldUpdates = 0;
RedrawArea* pstAreaList = nullptr;

namespace {

// A pending rectangle; beyond the list's room every pending one becomes their bounding
// rectangle.
void AddPending(const PhRect_t* rect) {
  if (damaged_idx < PV_MAX_DAMAGED) {
    arrOfDamagedGobs[damaged_idx++] = *rect;
    return;
  }
  PhRect_t all = *rect;
  for (int i = 0; i < damaged_idx; ++i) MaxExtent(&all, &arrOfDamagedGobs[i]);
  arrOfDamagedGobs[0] = all;
  damaged_idx = 1;
}

void Merge(RedrawArea* into, const PhRect_t* damaged, const PhRect_t* widened) {
  MaxExtent(&into->damaged, damaged);
  MaxExtent(&into->widened, widened);
}

}  // namespace

PhRect_t PvWindowRect() {
  return PhRect_t{{0, 0}, {GstPV.drawing.header.width, GstPV.drawing.header.height}};
}

// ---- the memory context ----

void McInit(const PhRect_t* rect) {
  if (mc == nullptr && rect != nullptr) {
    mc_image = static_cast<PhImage_t*>(std::calloc(1, sizeof(PhImage_t)));
    mc_image->type = Pg_IMAGE_DIRECT_888;
    const PhDim_t dim{static_cast<unsigned short>(rect->lr.x - rect->ul.x + 1 + 2),
                      static_cast<unsigned short>(rect->lr.y - rect->ul.y + 1 + 2)};
    mc_image->size = dim;
    mc = PmMemCreateMC(mc_image, &dim, nullptr);
    if (mc == nullptr) {
      std::free(mc_image);
      mc_image = nullptr;
    }
  }
  damaged_idx = 0;
  McStart();
}

void McStart() {
  if (mc == nullptr) return;
  if (mcStarted++ == 0) PmMemStart(mc);
}

void McStop(const PhRect_t* rect) {
  if (mc == nullptr || mcStarted <= 0) return;
  if (--mcStarted > 0) {
    // Drawn within an outer bracket (the timer's, a click's): its stop copies the rectangle.
    // A whole-window redraw is pending nowhere else, and was never seen.
    const PhRect_t* last = damaged_idx > 0 ? &arrOfDamagedGobs[damaged_idx - 1] : nullptr;
    if (rect != nullptr && !(last && last->ul.x == rect->ul.x && last->ul.y == rect->ul.y &&
                             last->lr.x == rect->lr.x && last->lr.y == rect->lr.y))
      AddPending(rect);
    return;
  }
  PmMemStop(mc);
  PmMemFlush(mc, mc_image);
  if (rect != nullptr) McDrawGob(rect);
  for (int i = damaged_idx - 1; i >= 0; --i) McDrawGob(&arrOfDamagedGobs[i]);
  damaged_idx = 0;
  PgFlush();
}

void McDrawGob(const PhRect_t* rect) {
  if (mc_image == nullptr || mc_image->image == nullptr || rect == nullptr) return;
  const int width = GstPV.drawing.header.width, height = GstPV.drawing.header.height;
  if (rect->ul.x > width || rect->ul.y > height || rect->lr.x <= 0 || rect->lr.y <= 0) return;
  const int x1 = std::max<int>(rect->ul.x, 0), y1 = std::max<int>(rect->ul.y, 0);
  const int x2 = std::min<int>(rect->lr.x, width), y2 = std::min<int>(rect->lr.y, height);
  if (x2 < x1 || y2 < y1) return;
  PgSetRegion(GDrawingRid);
  PgSetUserClip(nullptr);
  const PhPoint_t pos{static_cast<short>(x1), static_cast<short>(y1)};
  const PhDim_t size{static_cast<unsigned short>(x2 - x1 + 1),
                     static_cast<unsigned short>(y2 - y1 + 1)};
  const uint8_t* bytes = mc_image->image + y1 * mc_image->bpl + x1 * 3;
  if (PgDrawImage(bytes, mc_image->type, &pos, &size, mc_image->bpl, 0) != 0)
    std::printf("PgDrawImage--> Error!\n");
}

void McRelease() {
  if (mc != nullptr) {
    while (mcStarted > 0) {
      mcStarted = 1;
      McStop(nullptr);
    }
    PmMemReleaseMC(mc);
    mc = nullptr;
  }
  if (mc_image != nullptr) {
    PhReleaseImage(mc_image);
    std::free(mc_image);
    mc_image = nullptr;
  }
  mcStarted = 0;
  damaged_idx = 0;
}

// ---- redrawing a rectangle ----

void DrawGobsForExtent(const PhRect_t* rect, int mode) {
  if (rect != nullptr) AddPending(rect);
  PgSetRegion(GDrawingRid);
  const PhRect_t area = rect != nullptr ? *rect : PvWindowRect();
  if (!HoldUpdates) {
    DvlSetClip(rect != nullptr ? &area : nullptr);
    if (mode != 1) {
      PgSetFillColor(static_cast<PgColor_t>(MimicBackgroundColor));
      PgDrawRect(&area, Pg_DRAW_FILL);
    }
  }
  MarkGobsInExtent(&area, &GstPV.drawing);
  if (HoldUpdates) {
    // Nothing reaches the image: a clip outside it.
    const PhRect_t none{{-2, -2}, {-2, -2}};
    DvlSetClip(&none);
  }
  RedrawDamaged(&GstPV.drawing);
  if (GnShowBalloons && !HoldUpdates) {
    MarkBalloonsInExtent(&area, BalloonFirstGob);
    RedrawDamagedBalloons(BalloonFirstGob);
  }
  DvlSetClip(nullptr);
  PgFlush();
}

// ---- redraw areas ----

int PvAreaOverlaps(const PhRect_t* a, const PhRect_t* b) {
  // A corner of b within a (edges included). Asked for every object of the drawing at each
  // area added: most are far away, and a b that does not reach a has no corner in it.
  if (b->lr.x < a->ul.x || b->ul.x > a->lr.x || b->lr.y < a->ul.y || b->ul.y > a->lr.y) return 0;
  auto in = [a](int x, int y) {
    return x >= a->ul.x && x <= a->lr.x && y >= a->ul.y && y <= a->lr.y;
  };
  return in(b->ul.x, b->ul.y) || in(b->lr.x, b->ul.y) || in(b->ul.x, b->lr.y) ||
         in(b->lr.x, b->lr.y);
}

void AddAreaToList(const PhRect_t* rect, MimicDrawing* drawing) {
  if (rect == nullptr) return;
  PhRect_t widened = *rect;
  for (Gob* gob = drawing ? drawing->head : nullptr; gob != nullptr; gob = gob->next)
    if (PvAreaOverlaps(&widened, &gob->extent)) MaxExtent(&widened, &gob->extent);
  RedrawArea** tail = &pstAreaList;
  for (RedrawArea* area = pstAreaList; area != nullptr; area = area->next) {
    if (PvAreaOverlaps(&area->widened, &widened)) {
      Merge(area, rect, &widened);
      return;
    }
    tail = &area->next;
  }
  auto* area = static_cast<RedrawArea*>(std::calloc(1, sizeof(RedrawArea)));
  area->damaged = *rect;
  area->widened = widened;
  *tail = area;
}

void CompressAreaList() {
  for (RedrawArea* area = pstAreaList; area != nullptr; area = area->next) {
    RedrawArea** link = &area->next;
    while (*link != nullptr) {
      RedrawArea* later = *link;
      if (PvAreaOverlaps(&area->widened, &later->widened)) {
        Merge(area, &later->damaged, &later->widened);
        *link = later->next;
        std::free(later);
      } else {
        link = &later->next;
      }
    }
  }
}

void DrawAreaList() {
  CompressAreaList();
  for (RedrawArea* area = pstAreaList; area != nullptr; area = area->next) {
    McStart();
    DrawGobsForExtent(&area->damaged, 0);
    McStop(&area->damaged);
  }
}

void FreeAreaList() {
  while (pstAreaList != nullptr) {
    RedrawArea* next = pstAreaList->next;
    std::free(pstAreaList);
    pstAreaList = next;
  }
}

// ---- flashing ----

namespace {

void ShowHideFlashing(uint16_t flag, int hide, int draw) {
  for (Gob* gob = GstPV.drawing.head; gob != nullptr; gob = gob->next) {
    if (gob->level != 0 || !(gob->flags & flag)) continue;
    if (hide)
      MarkGOBNoDraw(gob);
    else
      ClearGOBNoDraw(gob);
    AddAreaToList(&gob->extent, &GstPV.drawing);
  }
  if (draw) {
    DrawAreaList();
    FreeAreaList();
  }
}

}  // namespace

void ShowHideAllHiFlash(int hide, int draw) { ShowHideFlashing(GOB_FAST_FLASH, hide, draw); }
void ShowHideAllLoFlash(int hide, int draw) { ShowHideFlashing(GOB_SLOW_FLASH, hide, draw); }
