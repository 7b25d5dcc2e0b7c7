// Geometric edits of objects and groups: move, place, resize, rescale, drag a handle, rotate
// and mirror.
#include <algorithm>
#include <cmath>

#include "mimic/objects/extent.h"
#include "mimic/objects/src/coords.h"
#include "toolkit/qvsymbol.h"

namespace {

// Changes the coordinates in an object's type data and then has SetGobExtent work the extent out
// again, so that the stored rectangle follows the geometry. The kind of data is found by asking
// GobBox, GobPoly, GobArc, GobText and GobImage, and the first that answers decides what is
// changed. New coordinates are worked out in int or double and narrowed to short by S16 when
// stored. A group is a run of objects of non-zero level in the drawing's list, reached from a
// marker at either end. Moving, turning or mirroring a whole group comes down to the same edit of
// each member, with the group's extent taken afterwards.
short S16(double v) { return coords::Short(v); }

// The markers of a nested group have a non-zero level, so a walk over the outer group passes them
// like members and ends only at the outer group's other marker.
bool IsTopLevelMarker(const Gob* gob) { return IsGroupMarker(gob) && gob->level == 0; }

// Calls f on every member of a group (objects of non-zero level), from a start marker forwards
// or an end marker backwards.
template <class F>
void ForEachMember(Gob* marker, F f) {
  if (marker == nullptr) return;
  // Whatever is not a start marker is walked backwards, so the caller must pass one of the group's
  // two markers.
  bool forwards = marker->type == GT_GroupStart;
  for (Gob* gob = forwards ? marker->next : marker->prev; gob != nullptr && gob->level != 0;) {
    // The neighbour is read before f runs, so the walk does not depend on what f does to this
    // object's links.
    Gob* following = forwards ? gob->next : gob->prev;
    f(gob);
    gob = following;
  }
}

// The extent is gathered in the same direction as ForEachMember walks: down from a start marker,
// up from an end marker.
void RecomputeGroupExtent(Gob* marker) {
  if (marker == nullptr) return;
  if (marker->type == GT_GroupStart)
    GrpExtDown(marker);
  else
    GrpExtUp(marker);
}

// What a move takes along besides the geometry.
struct MoveParts {
  bool bar_value = true;   // a bar's value rectangle
  bool text_rect = true;   // a text's stored rectangle
};

PhPoint_t Moved(PhPoint_t p, int dx, int dy) { return PhPoint_t{S16(p.x + dx), S16(p.y + dy)}; }
PhRect_t Moved(PhRect_t r, int dx, int dy) { return PhRect_t{Moved(r.ul, dx, dy), Moved(r.lr, dx, dy)}; }

// Adds (dx, dy) to every coordinate of the type data (not the extent, but an image's); false
// for objects that have none to move.
bool MoveCoordinates(Gob* gob, int dx, int dy, MoveParts parts) {
  // For a top-level marker only its own extent is shifted here; moving the members is left to
  // AdjustGrpPos.
  if (GobBoxData* box = GobBox(gob)) {
    box->x1 = S16(box->x1 + dx), box->y1 = S16(box->y1 + dy);
    box->x2 = S16(box->x2 + dx), box->y2 = S16(box->y2 + dy);
    // A bar is a box with a second rectangle in its data, which would stay behind if only the
    // corners were moved.
    if (GobBarData* bar = GobBar(gob); bar != nullptr && parts.bar_value)
      bar->value_rect = Moved(bar->value_rect, dx, dy);
  } else if (GobPolyData* poly = GobPoly(gob)) {
    for (int i = 0; gob->points != nullptr && i < poly->count; ++i)
      gob->points[i] = Moved(gob->points[i], dx, dy);
  } else if (GobArcData* arc = GobArc(gob)) {
    arc->centre = Moved(arc->centre, dx, dy);
    arc->start = Moved(arc->start, dx, dy);
    arc->end = Moved(arc->end, dx, dy);
  } else if (GobTextData* text = GobText(gob)) {
    text->pos = Moved(text->pos, dx, dy);
    if (parts.text_rect) text->rect = Moved(text->rect, dx, dy);
  } else if (GobImageData* image = GobImage(gob)) {
    gob->extent = Moved(gob->extent, dx, dy);
    image->anchor = Moved(image->anchor, dx, dy);
  } else if (IsTopLevelMarker(gob)) {
    gob->extent = Moved(gob->extent, dx, dy);
  } else {
    // The markers of nested groups end here, and the caller then leaves their extent alone.
    return false;
  }
  return true;
}

// The reference point of an object; false when it has none.
bool ReferencePoint(Gob* gob, int* x, int* y) {
  // The point is one that MoveCoordinates shifts by exactly (dx, dy), so the distance from it to a
  // target can be used as the move.
  if (GobBoxData* box = GobBox(gob)) {
    *x = box->x1, *y = box->y1;
  } else if (GobPoly(gob) != nullptr) {
    if (gob->points == nullptr) return false;
    *x = gob->points[0].x, *y = gob->points[0].y;
  } else if (GobArcData* arc = GobArc(gob)) {
    *x = arc->centre.x, *y = arc->centre.y;
  } else if (GobTextData* text = GobText(gob)) {
    *x = text->pos.x, *y = text->pos.y;
  } else if (GobImage(gob) != nullptr || IsTopLevelMarker(gob)) {
    *x = gob->extent.ul.x, *y = gob->extent.ul.y;
  } else {
    return false;
  }
  return true;
}

// Turns a target position into a move: a box with x1 = 10 placed at x = 25 moves by dx = 15. A
// null x or y leaves that direction where it is.
void PlaceAt(Gob* gob, const int* x, const int* y, bool text_rect) {
  int rx, ry;
  if (gob == nullptr || (x == nullptr && y == nullptr) || !ReferencePoint(gob, &rx, &ry)) return;
  int dx = x != nullptr ? *x - rx : 0;
  int dy = y != nullptr ? *y - ry : 0;
  // A marker must go through AdjustGrpPos, since MoveCoordinates would shift the marker's extent
  // without the members.
  if (IsTopLevelMarker(gob)) {
    AdjustGrpPos(gob, dx, dy);
    return;
  }
  MoveParts parts;
  parts.bar_value = false;
  parts.text_rect = text_rect;
  // The image's anchor moves with its extent, so the image keeps its alignment at the anchor.
  if (MoveCoordinates(gob, dx, dy, parts)) SetGobExtent(gob);
}

// Replaces a dynamic image's symbol by one loaded with the rotation code; the code is kept in
// the record. The old symbol is freed when it was private.
void ReloadRotated(Gob* gob, int32_t code) {
  // The result is used unchecked, so this may be called only for an object that GobImage answers
  // for, as both callers make sure.
  GobImageData* image = GobImage(gob);
  image->rotation = code;
  int transparent = image->image_flags & IMAGE_TRANSPARENT ? 1 : 0;
  QvSymbol* symbol =
      QvLoadRotatedSymbol(image->group, image->name, image->ext, QV_SYMBOL_IMAGE | QV_SYMBOL_BITMAP,
                          static_cast<PgColor_t>(image->key_colour), transparent, transparent, code);
  // The old symbol is released only once the new one is in hand, so a failed load leaves the
  // object with a symbol to draw.
  if (symbol == nullptr) return;
  ReleaseGobSymbol(gob);
  gob->symbol = symbol;
  DvlGetAdjImageExtent(gob);
}

// A quarter turn with y growing downwards: about (10, 10) the point (15, 10), to the right of the
// centre, goes to (10, 15), below it. Four turns bring a point back.
PhPoint_t TurnClockwise(PhPoint_t p, int cx, int cy) {
  return PhPoint_t{S16(cx + cy - p.y), S16(cy + p.x - cx)};
}

// A mirror axis: twice its position.
int MirrorSum(int a, int b, int lo, int hi) { return a > 0 && b > 0 ? a + b : lo + hi; }

}  // namespace

// ---- Moving and placing --------------------------------------------------------------------

void AdjustGobPosition(Gob* gob, int dx, int dy) {
  if (gob == nullptr) return;
  if (MoveCoordinates(gob, dx, dy, MoveParts{})) SetGobExtent(gob);
}

// Each object moves for its own flag only. A selected group marker does not take its members along
// here, unlike in AdjustGrpPos.
void AdjustSelectedGobPos(Gob* first, int dx, int dy) {
  for (Gob* gob = first; gob != nullptr; gob = gob->next)
    if (gob->flags & GOB_SELECTED) AdjustGobPosition(gob, dx, dy);
}

void AdjustGrpPos(Gob* marker, int dx, int dy) {
  // Either marker of the group will do; the walk and the extent both take their direction from its
  // type.
  if (!IsGroupMarker(marker)) return;
  ForEachMember(marker, [dx, dy](Gob* gob) { AdjustGobPosition(gob, dx, dy); });
  // Only now, with the members in their new places, can the group's extent be gathered from them.
  RecomputeGroupExtent(marker);
}

// Sets both coordinates and takes a text's stored rectangle along; SetGobPosition2 can leave one
// out by a null pointer and does not shift that rectangle.
void SetGobPosition(Gob* gob, int x, int y) { PlaceAt(gob, &x, &y, true); }
void SetGobPosition2(Gob* gob, const int* x, const int* y) { PlaceAt(gob, x, y, false); }

// ---- Scaling -------------------------------------------------------------------------------

void ResizeGob(Gob* gob, double sx, double sy, int ox, int oy) {
  if (gob == nullptr) return;
  // Scales the distance from the fixed point (ox, oy): with ox = 100 and sx = 1.5, x = 120 becomes
  // 130, and x = 100 stays.
  auto scale_x = [&](int x) { return S16(ox + (x - ox) * sx); };
  auto scale_y = [&](int y) { return S16(oy + (y - oy) * sy); };
  if (GobBoxData* box = GobBox(gob)) {
    // The far corner is measured from the new near corner instead of being scaled by itself, which
    // keeps the rounding of the position out of the size. The new x1 and y1 wait in locals because
    // the old ones are still needed for the width and height.
    short x1 = scale_x(box->x1), y1 = scale_y(box->y1);
    box->x2 = S16(x1 + (box->x2 - box->x1) * sx);
    box->y2 = S16(y1 + (box->y2 - box->y1) * sy);
    box->x1 = x1, box->y1 = y1;
  } else if (GobPolyData* poly = GobPoly(gob)) {
    for (int i = 0; gob->points != nullptr && i < poly->count; ++i)
      gob->points[i] = PhPoint_t{scale_x(gob->points[i].x), scale_y(gob->points[i].y)};
  } else if (GobArcData* arc = GobArc(gob)) {
    // The old centre is kept because start and end are scaled as offsets from it and then set off
    // from the new centre.
    PhPoint_t old = arc->centre;
    PhPoint_t centre{scale_x(old.x), scale_y(old.y)};
    arc->start = PhPoint_t{S16(centre.x + (arc->start.x - old.x) * sx),
                           S16(centre.y + (arc->start.y - old.y) * sy)};
    arc->end = PhPoint_t{S16(centre.x + (arc->end.x - old.x) * sx),
                         S16(centre.y + (arc->end.y - old.y) * sy)};
    arc->centre = centre;
  } else if (GobTextData* text = GobText(gob)) {
    // Only the position is scaled; the font is left as it is, so a text keeps its size within a
    // rescaled group.
    text->pos = PhPoint_t{scale_x(text->pos.x), scale_y(text->pos.y)};
  } else if (IsGroupMarker(gob)) {
    // A marker has no geometry of its own to scale. Its extent comes from the members, and
    // RescaleGroup gathers it again after them.
    return;
  }
  SetGobExtent(gob);
}

namespace {

// The factors that take the old rectangle to the new one; a rectangle without width or height
// keeps that direction's size.
void RescaleFactors(const PhRect_t& old_rect, const PhRect_t& new_rect, int separate, double* sx,
                    double* sy) {
  int old_w = old_rect.lr.x - old_rect.ul.x, old_h = old_rect.lr.y - old_rect.ul.y;
  *sx = old_w != 0 ? (new_rect.lr.x - new_rect.ul.x + 1) / static_cast<double>(old_w) : 1.0;
  *sy = old_h != 0 ? (new_rect.lr.y - new_rect.ul.y + 1) / static_cast<double>(old_h) : 1.0;
  // The larger factor serves both directions, which keeps the proportions: factors of 2.0 across
  // and 1.0 down become 2.0 and 2.0. Narrowing one direction alone therefore does not shrink
  // anything.
  if (!separate) *sx = *sy = std::max(*sx, *sy);
}

}  // namespace

void RescaleSelected(MimicDrawing* drawing, const PhRect_t* old_rect, const PhRect_t* new_rect,
                     int separate) {
  if (drawing == nullptr || old_rect == nullptr || new_rect == nullptr) return;
  double sx, sy;
  RescaleFactors(*old_rect, *new_rect, separate, &sx, &sy);
  // All selected objects are scaled about the old rectangle's upper-left corner, so that corner
  // stays fixed and the gaps between the objects scale with them.
  for (Gob* gob = drawing->head; gob != nullptr; gob = gob->next)
    if (gob->flags & GOB_SELECTED) ResizeGob(gob, sx, sy, old_rect->ul.x, old_rect->ul.y);
}

void RescaleGroup(Gob* end, int separate) {
  // Works from the end marker only, and a group without members has nothing to scale.
  if (end == nullptr || end->type != GT_GroupEnd || end->prev == nullptr || end->prev->level == 0)
    return;
  // The marker's extent holds the rectangle wanted, as left by AdjustGob. It must be copied before
  // GrpExtUp overwrites it with the one the members really cover.
  PhRect_t target = end->extent;
  GrpExtUp(end);
  PhRect_t actual = end->extent;
  double sx, sy;
  RescaleFactors(actual, target, separate, &sx, &sy);
  ForEachMember(end, [&](Gob* gob) { ResizeGob(gob, sx, sy, actual.ul.x, actual.ul.y); });
  // The extent is gathered anew rather than set to the target, since texts and images do not scale
  // and the members may not fill it exactly.
  GrpExtUp(end);
}

void ChangeGobSize(Gob* gob, int width, int height) {
  if (GobBoxData* box = GobBox(gob)) {
    // The size counts pixels with both edges included: x1 = 10 and a width of 20 give x2 = 29. A
    // value out of range, such as 0, leaves that direction as it is.
    if (width >= 1 && width <= 65535) box->x2 = S16(box->x1 + width - 1);
    if (height >= 1 && height <= 65535) box->y2 = S16(box->y1 + height - 1);
    SetGobExtent(gob);
  } else if (GobArcData* arc = GobArc(gob)) {
    // A width (height) is the number of pixels the extent spans across (down), as the editor
    // reads it out: the circle is scaled alike in both directions, about the upper-left corner
    // of its arc, until its extent spans that many; a dial's label margin keeps its size.
    SetGobExtent(gob);
    // Only one of the two is used for an arc: the height counts only when the width is 0.
    const bool across = width != 0;
    const int pixels = across ? width : height;
    PhRect_t circle{};
    CalcArcExtent(arc, &circle);
    const PhRect_t& e = gob->extent;
    const int whole = across ? e.lr.x - e.ul.x : e.lr.y - e.ul.y;
    const int part = across ? circle.lr.x - circle.ul.x : circle.lr.y - circle.ul.y;
    // The part of the extent outside the circle is taken off first. With an extent spanning 120, a
    // circle spanning 100 and 141 pixels asked for, want is 140 - 20 = 120 and the factor 1.2.
    const int want = pixels - 1 - (whole - part);
    // Keeps the division below from a zero span, and the circle from shrinking to nothing or
    // turning inside out when the margin alone exceeds the size asked for.
    if (pixels < 1 || pixels > 65535 || part <= 0 || want <= 0) return;
    const double f = static_cast<double>(want) / part;
    const PhPoint_t o = circle.ul;
    auto scaled = [&](PhPoint_t p) {
      return PhPoint_t{S16(o.x + std::lround((p.x - o.x) * f)), S16(o.y + std::lround((p.y - o.y) * f))};
    };
    arc->centre = scaled(arc->centre);
    arc->start = scaled(arc->start);
    arc->end = scaled(arc->end);
    UpdateArcGeometry(arc);
    SetGobExtent(gob);
  }
}

// ---- Handles -------------------------------------------------------------------------------

namespace {

void SnapPoint(short* x, short* y, GridSettings* grid) {
  int sx = *x, sy = *y;
  SnapToGrid(&sx, &sy, grid);
  *x = S16(sx), *y = S16(sy);
}

void SnapPoint(PhPoint_t* p, GridSettings* grid) { SnapPoint(&p->x, &p->y, grid); }

}  // namespace

void AdjustGob(Gob* gob, int dx, int dy, int handle, GridSettings* grid) {
  if (gob == nullptr) return;
  if (IsGroupMarker(gob)) {
    // A top-level group's lower-right corner is dragged for a rescale that follows.
    if (gob->level == 0 && handle == 0) {
      // The members stay as they are; the marker's extent only carries the wanted corner to
      // RescaleGroup.
      gob->extent.lr.x = S16(gob->extent.lr.x + dx);
      gob->extent.lr.y = S16(gob->extent.lr.y + dy);
    } else if (gob->level != 0) {
      SetGobExtent(gob);
    }
    return;
  }
  if (GobBoxData* box = GobBox(gob)) {
    short x1 = box->x1, y1 = box->y1, x2 = box->x2, y2 = box->y2;
    // A line has two handles, its ends; other box objects have eight.
    if (gob->type == GT_Line) {
      if (handle == 0) {
        x1 = S16(x1 + dx), y1 = S16(y1 + dy);
        SnapPoint(&x1, &y1, grid);
      } else if (handle == 1) {
        x2 = S16(x2 + dx), y2 = S16(y2 + dy);
        SnapPoint(&x2, &y2, grid);
      }
    } else {
      // Handles clockwise from the upper-left corner; the sides they move.
      static const struct {
        bool left, top, right, bottom;
      } kHandles[8] = {{true, true, false, false},  {false, true, false, false},
                       {false, true, true, false},  {false, false, true, false},
                       {false, false, true, true},  {false, false, false, true},
                       {true, false, false, true},  {true, false, false, false}};
      // Handle 3, for example, moves the right side only, and handle 4 the right and bottom sides
      // together. Another number changes nothing.
      if (handle >= 0 && handle < 8) {
        const auto& h = kHandles[handle];
        if (h.left) x1 = S16(x1 + dx);
        if (h.top) y1 = S16(y1 + dy);
        if (h.right) x2 = S16(x2 + dx);
        if (h.bottom) y2 = S16(y2 + dy);
        // Both corners are snapped, so a side that was not dragged also goes to the grid.
        SnapPoint(&x1, &y1, grid);
        SnapPoint(&x2, &y2, grid);
      }
    }
    // The corners are not put in order: a side dragged past its opposite leaves x1 greater than
    // x2.
    box->x1 = x1, box->y1 = y1, box->x2 = x2, box->y2 = y2;
  } else if (GobPolyData* poly = GobPoly(gob)) {
    if (gob->points != nullptr && handle >= 0 && handle < poly->count) {
      PhPoint_t& p = gob->points[handle];
      p = Moved(p, dx, dy);
      SnapPoint(&p, grid);
    }
  } else if (GobArcData* arc = GobArc(gob)) {
    PhPoint_t centre = arc->centre, start = arc->start, end = arc->end;
    // Handle 1 is the end and handle 2 the start, not the other way round.
    PhPoint_t* moved = handle == 0 ? &centre : handle == 1 ? &end : handle == 2 ? &start : nullptr;
    if (moved != nullptr) *moved = Moved(*moved, dx, dy);
    // All three points are snapped, including those that were not dragged.
    SnapPoint(&end, grid);
    SnapPoint(&centre, grid);
    SnapPoint(&start, grid);
    arc->centre = centre, arc->start = start, arc->end = end;
  } else if (GobTextData* text = GobText(gob)) {
    PhPoint_t pos = Moved(text->pos, dx, dy);
    SnapPoint(&pos, grid);
    text->pos = pos;
  }
  SetGobExtent(gob);
}

// ---- Rotating and mirroring ----------------------------------------------------------------

void CWRotateGOB(Gob* gob, int x, int y) {
  if (gob == nullptr) return;
  // A centre counts as given only when both coordinates are positive; otherwise the object turns
  // about the middle of its own extent.
  const bool explicit_centre = x > 0 && y > 0;
  const int cx = explicit_centre ? x : gob->extent.ul.x + (gob->extent.lr.x - gob->extent.ul.x) / 2;
  const int cy = explicit_centre ? y : gob->extent.ul.y + (gob->extent.lr.y - gob->extent.ul.y) / 2;
  if (GobBoxData* box = GobBox(gob)) {
    // The corners may change order: (10, 10)-(20, 14) turned about (15, 12) gives x1 = 17 and x2 =
    // 13.
    PhPoint_t p1 = TurnClockwise(PhPoint_t{box->x1, box->y1}, cx, cy);
    PhPoint_t p2 = TurnClockwise(PhPoint_t{box->x2, box->y2}, cx, cy);
    box->x1 = p1.x, box->y1 = p1.y, box->x2 = p2.x, box->y2 = p2.y;
  } else if (GobPolyData* poly = GobPoly(gob)) {
    for (int i = 0; gob->points != nullptr && i < poly->count; ++i)
      gob->points[i] = TurnClockwise(gob->points[i], cx, cy);
  } else if (GobArcData* arc = GobArc(gob)) {
    // Without a given centre an arc turns about its own centre, not the middle of its extent, so
    // only start and end move.
    if (explicit_centre) {
      arc->centre = TurnClockwise(arc->centre, cx, cy);
      arc->start = TurnClockwise(arc->start, cx, cy);
      arc->end = TurnClockwise(arc->end, cx, cy);
    } else {
      arc->start = TurnClockwise(arc->start, arc->centre.x, arc->centre.y);
      arc->end = TurnClockwise(arc->end, arc->centre.x, arc->centre.y);
    }
  } else if (GobTextData* text = GobText(gob)) {
    // The rotation steps through 0 to 3 and round again. The position is not moved, even when a
    // centre is given.
    text->rotation = static_cast<int16_t>(text->rotation >= 3 ? 0 : text->rotation + 1);
  } else if (GobImageData* image = GobImage(gob)) {
    if (!(image->image_flags & IMAGE_DYNAMIC)) return;
    int32_t code = image->rotation + 1;
    ReloadRotated(gob, code > 3 ? 0 : code);
  } else if (IsTopLevelMarker(gob)) {
    const PhRect_t& e = gob->extent;
    // The middle is worked out once, before any member turns, so that the members share one centre
    // and keep their places relative to each other.
    int gx = e.ul.x + (e.lr.x - e.ul.x) / 2, gy = e.ul.y + (e.lr.y - e.ul.y) / 2;
    // A nested marker met on the way only has its extent set again; the members of its group are
    // turned by this same walk.
    ForEachMember(gob, [gx, gy](Gob* member) { CWRotateGOB(member, gx, gy); });
  }
  SetGobExtent(gob);
}

namespace {

// Mirrors the object about the axis at s / 2 across the coordinate axis of its points (y for
// top-bottom, x for left-right). The text mirror bit and the image rotation code are those of
// the direction.
void Mirror(Gob* gob, int a, int b, short PhPoint_t::*axis, uint8_t text_bit, int32_t image_code,
            void (*flip)(Gob*, int, int)) {
  if (gob == nullptr) return;
  PhPoint_t ul = gob->extent.ul, lr = gob->extent.lr;
  // Keeping twice the axis avoids halving an odd sum: edges 10 and 15 give s = 25, which takes 10
  // to 15 and 12 to 13.
  const int s = MirrorSum(a, b, ul.*axis, lr.*axis);
  auto mirrored = [s, axis](PhPoint_t p) {
    p.*axis = S16(s - p.*axis);
    return p;
  };
  if (GobBoxData* box = GobBox(gob)) {
    PhPoint_t p1 = mirrored(PhPoint_t{box->x1, box->y1});
    PhPoint_t p2 = mirrored(PhPoint_t{box->x2, box->y2});
    box->x1 = p1.x, box->y1 = p1.y, box->x2 = p2.x, box->y2 = p2.y;
  } else if (GobPolyData* poly = GobPoly(gob)) {
    for (int i = 0; gob->points != nullptr && i < poly->count; ++i)
      gob->points[i] = mirrored(gob->points[i]);
  } else if (GobArcData* arc = GobArc(gob)) {
    // Start and end change places, so the arc keeps its direction.
    PhPoint_t start = arc->start, end = arc->end;
    arc->centre = mirrored(arc->centre);
    arc->start = mirrored(end);
    arc->end = mirrored(start);
  } else if (GobTextData* text = GobText(gob)) {
    // Toggling the bit makes a second flip in the same direction undo the first.
    text->mirror ^= text_bit;
  } else if (GobImageData* image = GobImage(gob)) {
    if (!(image->image_flags & IMAGE_DYNAMIC)) return;
    // A second flip goes back to the unrotated picture. Any other rotation the image had is
    // replaced by the flip, not combined with it.
    ReloadRotated(gob, image->rotation == image_code ? IMAGE_ROT_NONE : image_code);
  } else if (IsTopLevelMarker(gob)) {
    int hi = lr.*axis, lo = ul.*axis;
    // flip is VFlipGOB or HFlipGOB, so members come back through this function in the same
    // direction. The group's two edges, when both are positive, give them a common axis.
    ForEachMember(gob, [flip, hi, lo](Gob* member) { flip(member, hi, lo); });
  }
  SetGobExtent(gob);
}

}  // namespace

void VFlipGOB(Gob* gob, int a, int b) {
  Mirror(gob, a, b, &PhPoint_t::y, TEXT_MIRROR_TOP_BOTTOM, IMAGE_ROT_UPSIDE_DOWN, VFlipGOB);
}

void HFlipGOB(Gob* gob, int a, int b) {
  Mirror(gob, a, b, &PhPoint_t::x, TEXT_MIRROR_LEFT_RIGHT, IMAGE_ROT_MIRRORED, HFlipGOB);
}

// The direction of the walk comes from the marker's type, not from this function's name. The
// marker itself is not touched, so its extent is not renewed here.
void CWRotateGrpGOBsDown(Gob* start, int x, int y) {
  ForEachMember(start, [x, y](Gob* gob) { CWRotateGOB(gob, x, y); });
}
void CWRotateGrpGOBsUp(Gob* end, int x, int y) {
  ForEachMember(end, [x, y](Gob* gob) { CWRotateGOB(gob, x, y); });
}
// a and b are two edges whose middle is the axis; unless both are positive, each member is
// mirrored about its own middle and stays in place.
void VFlipGrpGOBsDown(Gob* start, int a, int b) {
  ForEachMember(start, [a, b](Gob* gob) { VFlipGOB(gob, a, b); });
}
void VFlipGrpGOBsUp(Gob* end, int a, int b) {
  ForEachMember(end, [a, b](Gob* gob) { VFlipGOB(gob, a, b); });
}
void HFlipGrpGOBsDown(Gob* start, int a, int b) {
  ForEachMember(start, [a, b](Gob* gob) { HFlipGOB(gob, a, b); });
}
void HFlipGrpGOBsUp(Gob* end, int a, int b) {
  ForEachMember(end, [a, b](Gob* gob) { HFlipGOB(gob, a, b); });
}
