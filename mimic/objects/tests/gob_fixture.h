// Small objects and drawings made by code for the object tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "mimic/objects/extent.h"
#include "mimic/objects/gob.h"

namespace gobtest {

inline Gob* Box(int type, int x1, int y1, int x2, int y2, int width = 1, int level = 0) {
  Gob* gob = AllocGob(type);
  GobBoxData* box = GobBox(gob);
  box->x1 = static_cast<int16_t>(x1), box->y1 = static_cast<int16_t>(y1);
  box->x2 = static_cast<int16_t>(x2), box->y2 = static_cast<int16_t>(y2);
  box->shape.width = static_cast<int16_t>(width);
  gob->level = static_cast<int16_t>(level);
  SetGobExtent(gob);
  return gob;
}

inline Gob* Poly(int type, std::initializer_list<PhPoint_t> points, int width = 1) {
  Gob* gob = AllocGob(type);
  GobPoly(gob)->count = static_cast<uint16_t>(points.size());
  GobPoly(gob)->shape.width = static_cast<int16_t>(width);
  gob->points = static_cast<PhPoint_t*>(calloc(points.size() + 1, sizeof(PhPoint_t)));
  int i = 0;
  for (PhPoint_t p : points) gob->points[i++] = p;
  SetGobExtent(gob);
  return gob;
}

// An arc (or dial) with its geometry brought up to date as a draw does.
inline Gob* Arc(int type, PhPoint_t centre, PhPoint_t start, PhPoint_t end) {
  Gob* gob = AllocGob(type);
  GobArcData* arc = GobArc(gob);
  arc->centre = centre, arc->start = start, arc->end = end;
  UpdateArcGeometry(arc);
  SetGobExtent(gob);
  return gob;
}

// A text object in the font with the stored text (CP866).
inline Gob* Text(const char* text, int x, int y, uint32_t flags = 0, const char* font = "helv12") {
  Gob* gob = AllocGob(GT_Text);
  GobTextData* data = GobText(gob);
  data->pos = PhPoint_t{static_cast<short>(x), static_cast<short>(y)};
  data->text_flags = flags;
  size_t n = strlen(text);
  data->text_length = static_cast<uint16_t>(n);
  gob->text = static_cast<char*>(calloc(2 * n + 2, 1));
  memcpy(gob->text, text, n);
  memcpy(gob->text + n + 1, text, n);
  data->font_length = static_cast<uint16_t>(strlen(font) + 1);
  gob->font = strdup(font);
  return gob;
}

inline Gob* Marker(int type, int level = 0) {
  Gob* gob = AllocGob(type);
  gob->level = static_cast<int16_t>(level);
  return gob;
}

// A drawing that frees its objects.
struct Drawing : MimicDrawing {
  Drawing() { memset(static_cast<MimicDrawing*>(this), 0, sizeof(MimicDrawing)); }
  ~Drawing() { ClearList(&head, &tail); }
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;
  Gob* Add(Gob* gob) {
    AddGobToDrawing(gob, this);
    return gob;
  }
  std::vector<uint32_t> Ids() const {
    std::vector<uint32_t> ids;
    for (Gob* gob = head; gob != nullptr; gob = gob->next) ids.push_back(gob->id);
    return ids;
  }
  // The ids from the tail backwards, to check the back links.
  std::vector<uint32_t> IdsBackwards() const {
    std::vector<uint32_t> ids;
    for (Gob* gob = tail; gob != nullptr; gob = gob->prev) ids.insert(ids.begin(), gob->id);
    return ids;
  }
};

// The value of type T at offset in a file's bytes (zero past the end).
template <class T>
T At(const std::string& bytes, size_t offset) {
  T v{};
  if (offset + sizeof(T) <= bytes.size()) memcpy(&v, bytes.data() + offset, sizeof(T));
  return v;
}

inline PhRect_t Rect(int ulx, int uly, int lrx, int lry) {
  return PhRect_t{{static_cast<short>(ulx), static_cast<short>(uly)},
                  {static_cast<short>(lrx), static_cast<short>(lry)}};
}

inline std::string Str(const PhRect_t& r) {
  char text[48];
  snprintf(text, sizeof text, "(%d,%d,%d,%d)", r.ul.x, r.ul.y, r.lr.x, r.lr.y);
  return text;
}

}  // namespace gobtest
