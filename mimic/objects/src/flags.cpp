// The flag operations on objects and whole groups, and the colour helpers of recolouring.
#include <algorithm>

#include "mimic/objects/gob.h"
#include "platform/gui/draw.h"

namespace {

// Calls f on every member of the group from its end marker backwards (the objects of a level
// above the marker's), nested markers only when asked; returns the object that ends the walk:
// the group's own start marker, at the marker's level. A walk to level 0 ran on through the
// group around a nested one.
template <class F>
Gob* ForMembersBackwards(Gob* end, bool nested_markers, F f) {
  Gob* gob = end->prev;
  for (; gob != nullptr && gob->level > end->level; gob = gob->prev)
    if (nested_markers || !IsGroupMarker(gob)) f(gob);
  return gob;
}

// The same from a start marker forwards, up to its own end marker.
template <class F>
Gob* ForMembersForwards(Gob* start, bool nested_markers, F f) {
  Gob* gob = start->next;
  for (; gob != nullptr && gob->level > start->level; gob = gob->next)
    if (nested_markers || !IsGroupMarker(gob)) f(gob);
  return gob;
}

// The markers and the members of a group from its end marker.
Gob* SetInGroup(Gob* end, uint16_t bit, bool set, bool nested_markers) {
  if (end == nullptr) return end;
  auto apply = [bit, set](Gob* gob) {
    gob->flags = set ? (gob->flags | bit) : (gob->flags & ~bit);
  };
  apply(end);
  Gob* start = ForMembersBackwards(end, nested_markers, apply);
  if (start != nullptr && start->type == GT_GroupStart && start->level == end->level)
    apply(start);
  return end;
}

// The members other than nested markers, from an end marker; the markers are left alone.
Gob* SetInMembers(Gob* end, uint16_t bit, bool set) {
  if (end == nullptr) return end;
  ForMembersBackwards(end, false, [bit, set](Gob* gob) {
    gob->flags = set ? (gob->flags | bit) : (gob->flags & ~bit);
  });
  return end;
}

// The single-object form of a flag operation, or its group form for an end marker.
Gob* SetFlag(Gob* gob, uint16_t bit, bool set, Gob* (*group)(Gob*)) {
  if (gob == nullptr) return gob;
  if (gob->type == GT_GroupEnd) return group(gob);
  gob->flags = set ? (gob->flags | bit) : (gob->flags & ~bit);
  return gob;
}

void ForEachGob(MimicDrawing* drawing, Gob* (*op)(Gob*)) {
  if (drawing == nullptr) return;
  for (Gob* gob = drawing->head; gob != nullptr; gob = gob->next) op(gob);
}

void ClearOnEveryGob(MimicDrawing* drawing, uint16_t bits) {
  if (drawing == nullptr) return;
  for (Gob* gob = drawing->head; gob != nullptr; gob = gob->next) gob->flags &= ~bits;
}

}  // namespace

// ---- Group walks ---------------------------------------------------------------------------

Gob* MarkGroupDisabled(Gob* end) { return SetInGroup(end, GOB_DISABLED, true, true); }
Gob* ClearGroupDisabled(Gob* end) { return SetInGroup(end, GOB_DISABLED, false, true); }
Gob* MarkGroupHiFlash(Gob* end) { return SetInGroup(end, GOB_FAST_FLASH, true, false); }
Gob* ClearGroupHiFlash(Gob* end) { return SetInGroup(end, GOB_FAST_FLASH, false, false); }
Gob* MarkGroupLoFlash(Gob* end) { return SetInGroup(end, GOB_SLOW_FLASH, true, false); }
Gob* ClearGroupLoFlash(Gob* end) { return SetInGroup(end, GOB_SLOW_FLASH, false, false); }
Gob* UpThroughGroup(Gob* end) { return SetInGroup(end, GOB_SELECTED, true, true); }
Gob* MarkGroupNoDraw(Gob* end) { return SetInMembers(end, GOB_HIDDEN, true); }
Gob* ClearGroupNoDraw(Gob* end) { return SetInMembers(end, GOB_HIDDEN, false); }
Gob* MarkGroupSet(Gob* end) { return SetInMembers(end, GOB_SET, true); }
Gob* ClearGroupSet(Gob* end) { return SetInMembers(end, GOB_SET, false); }

Gob* DownThroughGroup(Gob* start) {
  if (start == nullptr) return start;
  start->flags |= GOB_SELECTED;
  Gob* end = ForMembersForwards(start, true, [](Gob* gob) { gob->flags |= GOB_SELECTED; });
  if (end != nullptr && end->type == GT_GroupEnd && end->level == start->level)
    end->flags |= GOB_SELECTED;
  return start;
}

Gob* MarkGroupDamaged(Gob* start) {
  if (start == nullptr) return start;
  ForMembersForwards(start, false, [](Gob* gob) { gob->flags |= GOB_DAMAGED; });
  return start;
}

// ---- Flag operations -----------------------------------------------------------------------

void MarkGOBSelected(Gob* gob) {
  if (gob == nullptr) return;
  if (gob->type == GT_GroupEnd)
    UpThroughGroup(gob);
  else if (gob->type == GT_GroupStart)
    DownThroughGroup(gob);
  else
    gob->flags |= GOB_SELECTED;
}

Gob* MarkGOBDisabled(Gob* gob) { return SetFlag(gob, GOB_DISABLED, true, MarkGroupDisabled); }
Gob* ClearGOBDisabled(Gob* gob) { return SetFlag(gob, GOB_DISABLED, false, ClearGroupDisabled); }
Gob* MarkGOBHiFlash(Gob* gob) { return SetFlag(gob, GOB_FAST_FLASH, true, MarkGroupHiFlash); }
Gob* ClearGOBHiFlash(Gob* gob) { return SetFlag(gob, GOB_FAST_FLASH, false, ClearGroupHiFlash); }
Gob* MarkGOBLoFlash(Gob* gob) { return SetFlag(gob, GOB_SLOW_FLASH, true, MarkGroupLoFlash); }
Gob* ClearGOBLoFlash(Gob* gob) { return SetFlag(gob, GOB_SLOW_FLASH, false, ClearGroupLoFlash); }
Gob* MarkGOBSet(Gob* gob) { return SetFlag(gob, GOB_SET, true, MarkGroupSet); }
Gob* ClearGOBSet(Gob* gob) { return SetFlag(gob, GOB_SET, false, ClearGroupSet); }

void ClearGOBNoDraw(Gob* gob) { SetFlag(gob, GOB_HIDDEN, false, ClearGroupNoDraw); }

Gob* MarkGOBNoDraw(Gob* gob) {
  if (gob == nullptr) return gob;
  SetFlag(gob, GOB_HIDDEN, true, MarkGroupNoDraw);
  // Hidden objects are not drawn again, so what they covered is painted over now.
  PgColor_t fill = PgSetFillColor(static_cast<PgColor_t>(MimicBackgroundColor));
  PgDrawRect(&gob->extent, Pg_DRAW_FILL);
  PgSetFillColor(fill);
  return gob;
}

void MarkAllGOBsDisabled(MimicDrawing* drawing) { ForEachGob(drawing, MarkGOBDisabled); }
void ClearAllGOBsDisabled(MimicDrawing* drawing) { ForEachGob(drawing, ClearGOBDisabled); }
void ClearGobSelectedFlag(MimicDrawing* drawing) { ClearOnEveryGob(drawing, GOB_SELECTED); }
void ClearGobMovedFlag(MimicDrawing* drawing) { ClearOnEveryGob(drawing, GOB_MOVED); }
void ClearGobMNSFlag(MimicDrawing* drawing) {
  ClearOnEveryGob(drawing, GOB_MOVED | GOB_SELECTED);
}

// ---- Colours -------------------------------------------------------------------------------

int32_t GreyScale(int32_t colour) {
  if (colour == -1) return -1;
  uint32_t c = static_cast<uint32_t>(colour);
  uint32_t top = std::max({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF});
  return static_cast<int32_t>(top * 0x010101);
}

int32_t Colorise(int32_t base, int32_t tint) {
  if (base == -1 || tint == -1) return -1;
  uint32_t b = static_cast<uint32_t>(base), t = static_cast<uint32_t>(tint);
  uint32_t result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t channel = ((b >> shift) & 0xFF) * ((t >> shift) & 0xFF) / 255;
    result |= channel << shift;
  }
  return static_cast<int32_t>(result);
}
