// Objects, their type data and the object list.
#include "mimic/objects/gob.h"

#include <cstdlib>
#include <cstring>

#include "client/paths.h"
#include "mimic/objects/src/still.h"
#include "platform/gui/draw.h"
#include "toolkit/qvbitmap.h"
#include "toolkit/qvsymbol.h"

// Creates, views, links and destroys the objects of a drawing. An object is a general header plus
// a data record whose size and layout follow from its type, so code reaches the record through the
// checked views, which give NULL on a wrong type or absent data. The header owns the blocks
// hanging off it (points, texts, scale, turned frames, render cache, still picture), and freeing
// an object goes through one helper per kind of block. Kept pictures are counted in one total
// shared by all objects, which the freeing helpers lower. Objects hang in a doubly linked list
// that RedrawDamaged paints from head to tail, so the tail lies on top.
int32_t MimicBackgroundColor = 0xC0C0C0;

namespace {

// Callers use the block without testing it, so they rely on MemoryProblem not returning.
void* ZeroedOrDie(size_t size) {
  void* block = calloc(1, size);
  if (block == nullptr) MemoryProblem();
  return block;
}

bool IsBoxType(int type) {
  return type == GT_Line || type == GT_Rect || type == GT_Ellipse || type == GT_Bevel ||
         type == GT_Bar;
}
bool IsPolyType(int type) { return type == GT_Poly || type == GT_Pipe || type == GT_Bezier; }
bool IsArcType(int type) {
  return type == GT_Chord || type == GT_Pie || type == GT_Arc || type == GT_Dial;
}

// A record's word tells only whether the block exists (1 or 0), never its address.
uint32_t Word(const void* block) { return block != nullptr ? 1 : 0; }

}  // namespace

// ---- Typed views ---------------------------------------------------------------------------
// Bevels and bars begin with the box record, dials with the arc record, so one view serves.

GobBoxData* GobBox(Gob* gob) {
  if (gob == nullptr || gob->data == nullptr || !IsBoxType(gob->type)) return nullptr;
  return static_cast<GobBoxData*>(gob->data);
}
GobPolyData* GobPoly(Gob* gob) {
  if (gob == nullptr || gob->data == nullptr || !IsPolyType(gob->type)) return nullptr;
  return static_cast<GobPolyData*>(gob->data);
}
GobArcData* GobArc(Gob* gob) {
  if (gob == nullptr || gob->data == nullptr || !IsArcType(gob->type)) return nullptr;
  return static_cast<GobArcData*>(gob->data);
}
GobDialData* GobDial(Gob* gob) {
  if (gob == nullptr || gob->data == nullptr || gob->type != GT_Dial) return nullptr;
  return static_cast<GobDialData*>(gob->data);
}
GobBarData* GobBar(Gob* gob) {
  if (gob == nullptr || gob->data == nullptr || gob->type != GT_Bar) return nullptr;
  return static_cast<GobBarData*>(gob->data);
}
GobTextData* GobText(Gob* gob) {
  if (gob == nullptr || gob->data == nullptr || gob->type != GT_Text) return nullptr;
  return static_cast<GobTextData*>(gob->data);
}
GobImageData* GobImage(Gob* gob) {
  if (gob == nullptr || gob->data == nullptr || gob->type != GT_Image) return nullptr;
  return static_cast<GobImageData*>(gob->data);
}
// Works for each type that has a record, since the records begin with the common colour fields; a
// new record type must keep them first. Group markers have size 0 and give NULL.
GobCommon* GobColours(Gob* gob) {
  if (gob == nullptr || gob->data == nullptr || GetGobDataSize(gob->type) == 0) return nullptr;
  return static_cast<GobCommon*>(gob->data);
}

bool IsGroupMarker(const Gob* gob) {
  return gob != nullptr && (gob->type == GT_GroupStart || gob->type == GT_GroupEnd);
}

// ---- Objects -------------------------------------------------------------------------------

int GetGobDataSize(int type) {
  switch (type) {
    case GT_Line:
    case GT_Rect:
    case GT_Ellipse:
      return GOB_BOX_SIZE;
    case GT_Poly:
    case GT_Pipe:
    case GT_Bezier:
      return GOB_POLY_SIZE;
    case GT_Chord:
    case GT_Pie:
    case GT_Arc:
      return GOB_ARC_SIZE;
    case GT_Bevel:
      return GOB_BEVEL_SIZE;
    case GT_Dial:
      return GOB_DIAL_SIZE;
    case GT_Bar:
      return GOB_BAR_SIZE;
    case GT_Text:
      return GOB_TEXT_SIZE;
    case GT_Image:
      return GOB_IMAGE_SIZE;
    default:
      return 0;
  }
}

// Everything beyond the type starts as zero, so links and owned blocks are NULL and the object can
// be freed at once. For a type of size 0 the data stays NULL, and the views and DrawGob then pass
// it over.
Gob* AllocGob(int type) {
  Gob* gob = static_cast<Gob*>(ZeroedOrDie(sizeof(Gob)));
  gob->type = static_cast<uint16_t>(type);
  int size = GetGobDataSize(type);
  if (size > 0) gob->data = ZeroedOrDie(static_cast<size_t>(size));
  return gob;
}

// Empties the object but leaves the header and its list links, so it may stay in a list. Owned
// pointers are cleared as they are freed, so a later FreeGob does not free them twice.
void FreeGobData(Gob* gob) {
  if (gob == nullptr) return;
  free(gob->points);
  gob->points = nullptr;
  free(gob->font);
  gob->font = nullptr;
  free(gob->text);
  gob->text = nullptr;
  still::FreeRenderCache(&gob->cache);
  FreeGobStill(gob);
  FreeSegmentedScaleInfo2(gob, 1);
  FreeGobTurnedFrames(gob);
  ReleaseGobSymbol(gob);
  free(gob->data);
  gob->data = nullptr;
}

namespace {

bool IsTurnedFrame(const Gob* gob, const QvSymbol* symbol) {
  for (uint32_t i = 0; i < gob->turned_count; ++i)
    if (gob->turned[i] == symbol) return true;
  return false;
}

// The frames an image keeps at most: the names may come from the database, and a record that
// names ever new files must not fill the memory. Beyond, the kept frames are made anew.
constexpr uint32_t kMaxTurnedFrames = 64;

// Frees the kept frames but the shown one, which becomes the image's own record.
void DropTurnedFrames(Gob* gob) {
  for (uint32_t i = 0; i < gob->turned_count; ++i)
    if (gob->turned[i] != gob->symbol) QvFreeSymbol(&gob->turned[i], 1);
  gob->turned_count = 0;
}

}  // namespace

// Lets go of the shown symbol without always freeing it: a turned frame is merely forgotten here,
// because the turned array still owns it and may show it again.
void ReleaseGobSymbol(Gob* gob) {
  if (gob == nullptr || gob->symbol == nullptr) return;
  // A symbol of the shared list stays for its other users; QvFreeSymbol knows which is which.
  if ((gob->symbol->options & QV_SYMBOL_LISTED) || IsTurnedFrame(gob, gob->symbol))
    gob->symbol = nullptr;
  else
    QvFreeSymbol(&gob->symbol, 1);
}

void FreeGobTurnedFrames(Gob* gob) {
  if (gob == nullptr) return;
  // The shown symbol may be one of the frames about to be freed, and would be left pointing at
  // freed memory.
  if (IsTurnedFrame(gob, gob->symbol)) gob->symbol = nullptr;
  for (uint32_t i = 0; i < gob->turned_count; ++i) QvFreeSymbol(&gob->turned[i], 1);
  free(gob->turned);
  gob->turned = nullptr;
  gob->turned_count = 0;
}

// Gives the image's frame turned by its rotation code, from the kept frames when group, name and
// extension all match, otherwise loaded anew and kept. The result belongs to the object, so
// callers must not free it; NULL means not an image, no frame, or a failed load.
QvSymbol* GobTurnedFrame(Gob* gob, const QvSymbol* frame) {
  GobImageData* image = GobImage(gob);
  if (image == nullptr || frame == nullptr) return nullptr;
  const int32_t code = image->rotation;  // a packed field, by value
  // Kept frames all share one rotation code, so a change of code makes every one of them useless.
  if (gob->turned_code != code) DropTurnedFrames(gob);  // turned another way
  for (uint32_t i = 0; i < gob->turned_count; ++i) {
    QvSymbol* kept = gob->turned[i];
    if (std::strcmp(kept->group, frame->group) == 0 && std::strcmp(kept->name, frame->name) == 0 &&
        std::strcmp(kept->ext, frame->ext) == 0)
      return kept;
  }
  const int transparent = (image->image_flags & IMAGE_TRANSPARENT) ? 1 : 0;
  QvSymbol* turned = QvLoadRotatedSymbol(frame->group, frame->name, frame->ext,
                                         QV_SYMBOL_IMAGE | QV_SYMBOL_BITMAP,
                                         static_cast<PgColor_t>(image->key_colour), transparent,
                                         transparent, code);
  if (turned == nullptr) return nullptr;
  // Done after the load, so a failed load costs no kept frames. With 64 kept, the 65th empties the
  // list and goes into slot 0.
  if (gob->turned_count == kMaxTurnedFrames) DropTurnedFrames(gob);
  // Allocated once at full capacity, so the array never has to grow; the check above keeps the
  // index below 64.
  if (gob->turned == nullptr)
    gob->turned = static_cast<QvSymbol**>(ZeroedOrDie(kMaxTurnedFrames * sizeof(QvSymbol*)));
  gob->turned[gob->turned_count++] = turned;
  gob->turned_code = code;
  return turned;
}

// The total of pixels held in kept pictures. Whoever stores a picture must add exactly what is
// subtracted on freeing it, as KeepCache does with ImagePixels, or the budget drifts for all
// objects.
long long& still::KeptPixels() {
  static long long kept = 0;
  return kept;
}

long long still::PicturePixels(const PgPicture_t* picture) {
  if (picture == nullptr) return 0;
  const PhRect_t a = PgPictureArea(picture);
  // Corners are inclusive, hence the 1: x from 0 to 99 is 100 pixels. Widening first keeps the
  // product from overflowing, as 65536 by 65536 would in 32 bits.
  const long long w = static_cast<long long>(a.lr.x) - a.ul.x + 1, h = static_cast<long long>(a.lr.y) - a.ul.y + 1;
  return w > 0 && h > 0 ? w * h : 0;
}

long long still::ImagePixels(const PhImage_t* image) {
  return image != nullptr && image->size.w > 0 && image->size.h > 0
             ? static_cast<long long>(image->size.w) * image->size.h
             : 0;
}

void still::FreeRenderCache(GobRenderCache* cache) {
  // The size is read from the image, so this has to come before the image is freed. An empty cache
  // subtracts 0.
  still::KeptPixels() -= still::ImagePixels(cache->image);
  free(cache->gradient);
  free(cache->geometry);
  free(cache->shape);
  if (cache->image != nullptr) QvFreeImage(&cache->image, 1);
  *cache = GobRenderCache{};
}

void FreeGobStill(Gob* gob) {
  if (gob == nullptr) return;
  // Measured while the picture still exists; after the release its area could not be read.
  still::KeptPixels() -= still::PicturePixels(gob->still);
  PgPictureRelease(gob->still);
  free(gob->still_key);
  gob->still = nullptr;
  gob->still_key = nullptr;
  gob->still_key_size = 0;
}

void FreeGob(Gob* gob) {
  if (gob == nullptr) return;
  FreeGobData(gob);
  free(gob);
}

// Brings the presence words in the data record into line with the blocks the header holds now. It
// is a snapshot, so it must be called again after blocks are made or freed.
void SetGobPointerWords(Gob* gob) {
  if (gob == nullptr || gob->data == nullptr) return;
  auto set_shape_cache = [gob](GobShape* shape) {
    shape->cache_gradient = Word(gob->cache.gradient);
    shape->cache_extent = Word(gob->cache.geometry);
    shape->cache_shape = Word(gob->cache.shape);
    shape->cache_image = Word(gob->cache.image);
  };
  // Bevels and bars pass this view too, and dials pass the arc view, so a bar gets its cache words
  // here and its scale word further down.
  if (GobBox(gob)) set_shape_cache(&GobBox(gob)->shape);
  if (GobArc(gob)) set_shape_cache(&GobArc(gob)->shape);
  if (GobPolyData* poly = GobPoly(gob)) {
    set_shape_cache(&poly->shape);
    poly->points_word = Word(gob->points);
  }
  if (GobDialData* dial = GobDial(gob)) dial->scale_word = Word(gob->scale);
  if (GobBarData* bar = GobBar(gob)) bar->scale_word = Word(gob->scale);
  if (GobTextData* text = GobText(gob)) {
    text->font_word = Word(gob->font);
    text->text_word = Word(gob->text);
    text->cache_gradient = Word(gob->cache.gradient);
    // Texts use the same cache slots for other things: DvlDrawButton keeps the button's size as
    // geometry and its corner rounding as shape.
    text->cache_size = Word(gob->cache.geometry);
    text->cache_rounding = Word(gob->cache.shape);
    text->cache_image = Word(gob->cache.image);
  }
  if (GobImageData* image = GobImage(gob)) image->symbol_word = Word(gob->symbol);
}

// ---- The list ------------------------------------------------------------------------------

void AddGobToList(Gob* gob, Gob** head, Gob** tail) {
  if (gob == nullptr || head == nullptr || tail == nullptr) return;
  gob->next = nullptr;
  gob->prev = *tail;
  if (*tail != nullptr)
    (*tail)->next = gob;
  else
    *head = gob;
  *tail = gob;
}

void AddGobToDrawing(Gob* gob, MimicDrawing* drawing) {
  if (drawing == nullptr) return;
  AddGobToList(gob, &drawing->head, &drawing->tail);
}

// Joins the two neighbours only. The object's own links and the drawing's head and tail stay as
// they were, so callers must put the ends right themselves.
void LinkOutGob(Gob* gob) {
  if (gob == nullptr) return;
  if (gob->prev != nullptr) gob->prev->next = gob->next;
  if (gob->next != nullptr) gob->next->prev = gob->prev;
}

// Takes the object out without freeing it; ownership passes to the caller.
void RemoveGob(Gob* gob, MimicDrawing* drawing) {
  if (gob == nullptr || drawing == nullptr) return;
  if (gob == drawing->head) {
    drawing->head = gob->next;
    if (drawing->head != nullptr) drawing->head->prev = nullptr;
  }
  if (gob == drawing->tail) {
    drawing->tail = gob->prev;
    if (drawing->tail != nullptr) drawing->tail->next = nullptr;
  }
  // Only an object with neighbours on both sides is left to join; the ends were handled above. A
  // sole object has passed through both branches, leaving head and tail NULL.
  if (gob->prev != nullptr && gob->next != nullptr) LinkOutGob(gob);
  gob->next = gob->prev = nullptr;
}

// Front means painted last, so the object goes to the tail: moving A in A, B, C gives B, C, A. A
// lone object or one already at the front returns early and is not flagged as moved.
Gob* MoveGobToFront(Gob* gob, MimicDrawing* drawing) {
  if (gob == nullptr || drawing == nullptr) return gob;
  if (drawing->head == drawing->tail || gob == drawing->tail) return gob;
  // Head must step on before the object is unlinked and its next link is cleared, or the rest of
  // the list would be lost.
  if (gob == drawing->head) drawing->head = gob->next;
  LinkOutGob(gob);
  if (drawing->head != nullptr) drawing->head->prev = nullptr;
  gob->flags |= GOB_MOVED;
  gob->prev = drawing->tail;
  gob->next = nullptr;
  drawing->tail->next = gob;
  drawing->tail = gob;
  return gob;
}

// The mirror case: moving C in A, B, C gives C, A, B, and C is then painted first.
void MoveGobToBack(Gob* gob, MimicDrawing* drawing) {
  if (gob == nullptr || drawing == nullptr) return;
  if (drawing->head == drawing->tail || gob == drawing->head) return;
  if (gob == drawing->tail) drawing->tail = gob->prev;
  LinkOutGob(gob);
  if (drawing->tail != nullptr) drawing->tail->next = nullptr;
  gob->flags |= GOB_MOVED;
  gob->next = drawing->head;
  gob->prev = nullptr;
  drawing->head->prev = gob;
  drawing->head = gob;
}

Gob* FindGobId(uint32_t id, const MimicDrawing* drawing) {
  // Searching from the tail makes the topmost object win when several share an id.
  if (drawing == nullptr) return nullptr;
  for (Gob* gob = drawing->tail; gob != nullptr; gob = gob->prev)
    if (gob->id == id) return gob;
  return nullptr;
}

void ClearList(Gob** head, Gob** tail) {
  if (head == nullptr || tail == nullptr) return;
  Gob* gob = *head;
  while (gob != nullptr) {
    // Read before FreeGob, which frees the header holding the link.
    Gob* next = gob->next;
    FreeGob(gob);
    gob = next;
  }
  *head = *tail = nullptr;
}

// ---- Scale records -------------------------------------------------------------------------

SegmentedScaleInfo* AllocSegmentedScaleInfo() {
  return static_cast<SegmentedScaleInfo*>(ZeroedOrDie(sizeof(SegmentedScaleInfo)));
}

// Frees the scale's blocks and, when free_record is nonzero, the record too. With 0 the record
// stays attached, ready to be filled again.
void FreeSegmentedScaleInfo2(Gob* gob, int free_record) {
  if (gob == nullptr || gob->scale == nullptr) return;
  SegmentedScaleInfo* scale = gob->scale;
  for (int band = 0; band < 5; ++band) {
    free(scale->band_polygons[band]);
    free(scale->band_rects[band]);
  }
  free(scale->ticks);
  free(scale->labels);
  free(scale->label_positions);
  if (free_record) {
    free(scale);
    gob->scale = nullptr;
  } else {
    // Clears the pointers just freed, so the next call does not free them again, and resets counts
    // and band marks with them.
    memset(scale, 0, sizeof *scale);
  }
}
