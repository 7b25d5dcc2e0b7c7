// Extents of objects and groups, arc geometry, rectangle tests and the grid.
#include "mimic/objects/extent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "client/paths.h"
#include "mimic/objects/src/coords.h"
#include "platform/gui/fonts.h"
#include "toolkit/qvsymbol.h"
#include "toolkit/qvwindow.h"

namespace {

// A full turn is 65536 units, four quadrants of 16384. This factor is slightly below 65536 / 2π,
// so an angle just under a right angle gives at most 16383 and cannot spill into the next
// quadrant.
constexpr double ANGLE_UNITS_PER_RADIAN = 10430.0;
constexpr const char* DEFAULT_TEXT_FONT = "helv12";

short S16(long v) { return coords::Short(v); }

PhRect_t Ordered(int x1, int y1, int x2, int y2) {
  return PhRect_t{{S16(std::min(x1, x2)), S16(std::min(y1, y2))},
                  {S16(std::max(x1, x2)), S16(std::max(y1, y2))}};
}

// Sizes come from the records (any 16- or 32-bit value): the sums are formed in 64 bits and
// held at the edges of the coordinate range.
void Widen(PhRect_t* rect, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  // The clamp comes before the cast, so a 64-bit sum fits a long of 32 bits too, and S16 then does
  // the final narrowing.
  auto At = [](int64_t v) { return S16(static_cast<long>(std::clamp<int64_t>(v, -65536, 65536))); };
  rect->ul.x = At(rect->ul.x - left);
  rect->ul.y = At(rect->ul.y - top);
  rect->lr.x = At(rect->lr.x + right);
  rect->lr.y = At(rect->lr.y + bottom);
}

// Widen subtracts its left and top arguments, so the negated offsets move both corners the same
// way: dx = 5 turns x 10..20 into 15..25.
void Shift(PhRect_t* rect, int64_t dx, int64_t dy) { Widen(rect, -dx, -dy, dx, dy); }

// Walks the members of a group from a marker (objects of non-zero level), recomputing the
// extent of each that is no marker and returning their union in *united (false when there
// was none) and the level-0 object that ends the walk.
Gob* UniteMembers(Gob* marker, bool forwards, PhRect_t* united, bool* any) {
  *any = false;
  Gob* gob = forwards ? marker->next : marker->prev;
  // Nested groups need no recursion. Their members follow in the same list at non-zero levels, so
  // the walk reaches them and passes over the markers between them, whose own extents may be out
  // of date.
  for (; gob != nullptr && gob->level != 0; gob = forwards ? gob->next : gob->prev) {
    if (IsGroupMarker(gob)) continue;
    SetGobExtent(gob);
    if (*any) {
      MaxExtent(united, &gob->extent);
    } else {
      *united = gob->extent;
      *any = true;
    }
  }
  return gob;
}

// Gives both markers of a group the union of its members. An empty group keeps the extents it had,
// and the far marker is written only if the walk really ended on one of the opposite type, not at
// the end of the list or on another object.
void GroupExtent(Gob* marker, bool forwards, GobType opposite) {
  if (marker == nullptr) return;
  PhRect_t united;
  bool any;
  Gob* end = UniteMembers(marker, forwards, &united, &any);
  if (!any) return;
  marker->extent = united;
  if (end != nullptr && end->type == opposite) end->extent = united;
}

}  // namespace

// ---- Arc geometry --------------------------------------------------------------------------

int CalcXYandQuadrant(PhPoint_t a, PhPoint_t b, int* dx, int* dy) {
  // Quadrants run counter-clockwise on a screen whose y grows downwards: 0 is upper right, 1 upper
  // left, 2 lower left, 3 lower right. Here x is the side along the axis where the quadrant begins
  // and y the side across it, so y / x is the tangent of the angle within the quadrant. From
  // (100,100) to (100,80) gives quadrant 1 with x = 20, y = 0. Coinciding points fall through to
  // quadrant 3 with both sides 0.
  int q, x, y;
  if (b.x > a.x && b.y <= a.y) {
    q = 0, x = b.x - a.x, y = a.y - b.y;
  } else if (b.x <= a.x && b.y < a.y) {
    q = 1, x = a.y - b.y, y = a.x - b.x;
  } else if (b.x < a.x && b.y >= a.y) {
    q = 2, x = a.x - b.x, y = b.y - a.y;
  } else {
    q = 3, x = b.y - a.y, y = b.x - a.x;
  }
  if (dx != nullptr) *dx = x;
  if (dy != nullptr) *dy = y;
  return q;
}

int GetQuadrant(PhPoint_t a, PhPoint_t b) { return CalcXYandQuadrant(a, b, nullptr, nullptr); }

int32_t GetArcAngle(PhPoint_t centre, PhPoint_t point, int* radius) {
  int dx, dy;
  int q = CalcXYandQuadrant(centre, point, &dx, &dy);
  // The angle within the quadrant; the distance follows from it and the side across.
  int32_t within = 0;
  // A zero side means that the point lies on an axis or on the centre itself; the angle within the
  // quadrant then stays 0 and nothing is divided by zero.
  if (dx != 0 && dy != 0)
    within = static_cast<int32_t>(std::atan(static_cast<double>(dy) / dx) * ANGLE_UNITS_PER_RADIAN);
  // For a centre at (0,0) and a point at (30,-40) the sides are 30 and 40, the angle is 9671 and
  // 40 / sin gives a radius of 50. When the angle is 0, on an axis or cut down from less than one
  // unit, the longer side serves as the radius.
  if (radius != nullptr) {
    double sine = std::sin(within / ANGLE_UNITS_PER_RADIAN);
    *radius = sine > 0 ? static_cast<int>(dy / sine) : std::max(dx, dy);
  }
  return q * 16384 + within;
}

// The end point decides the radius, so it is handled first; the start point is then held inside
// the square around that circle.
void UpdateArcGeometry(GobArcData* arc) {
  if (arc == nullptr) return;
  int r = 0;
  arc->end_angle = GetArcAngle(arc->centre, arc->end, &r);
  arc->radius = PhPoint_t{S16(r), S16(r)};
  arc->start.x = S16(std::clamp<int>(arc->start.x, arc->centre.x - r, arc->centre.x + r));
  arc->start.y = S16(std::clamp<int>(arc->start.y, arc->centre.y - r, arc->centre.y + r));
  // Clamping the axes separately can turn the direction, so the angle is taken from the clamped
  // point. With centre (0,0) and radius 50, a start of (200,-50) becomes (50,-50) and its angle is
  // 8191 instead of 2555.
  arc->start_angle = GetArcAngle(arc->centre, arc->start, nullptr);
}

// ---- Extents by type -----------------------------------------------------------------------

void GetLRCGobExtent(const GobBoxData* box, PhRect_t* rect) {
  if (box == nullptr || rect == nullptr) return;
  *rect = Ordered(box->x1, box->y1, box->x2, box->y2);
  // The full line width is added on every side, not half of it.
  int w = box->shape.width;
  Widen(rect, w, w, w, w);
}

// Returns 0 and leaves *rect alone when there are no points to measure; SetGobExtent then keeps
// the old extent.
int GetPolyGobExtent(const Gob* poly, PhRect_t* rect) {
  if (poly == nullptr || rect == nullptr || poly->points == nullptr) return 0;
  const GobPolyData* data = GobPoly(const_cast<Gob*>(poly));
  if (data == nullptr || data->count == 0) return 0;
  const PhPoint_t* p = poly->points;
  // The box is seeded with the first point rather than zeros, which would pull the origin into the
  // extent.
  PhRect_t box{p[0], p[0]};
  for (int i = 1; i < data->count; ++i) {
    PhRect_t one{p[i], p[i]};
    MaxExtent(&box, &one);
  }
  int w = data->shape.width;
  Widen(&box, w, w, w, w);
  *rect = box;
  return 1;
}

// Relies on the radius and both angles being up to date, as UpdateArcGeometry leaves them. Equal
// start and end points stand for the whole circle.
void CalcArcExtent(const GobArcData* arc, PhRect_t* rect) {
  if (arc == nullptr || rect == nullptr) return;
  const int cx = arc->centre.x, cy = arc->centre.y, r = arc->radius.x;
  const PhRect_t circle = Ordered(cx - r, cy - r, cx + r, cy + r);
  if (arc->start.x == arc->end.x && arc->start.y == arc->end.y) {
    *rect = circle;
    return;
  }
  const int q1 = GetQuadrant(arc->centre, arc->start);
  const int q2 = GetQuadrant(arc->centre, arc->end);
  // Angles grow from start to end. Within one quadrant, a start not past the end gives the box of
  // both points and the centre. Neighbouring quadrants take half of the circle's square, for
  // example 0 to 1 the upper half. The other cases, including a start past the end in the same
  // quadrant, where the sweep goes nearly all the way round, take the whole square.
  if (q1 == q2 && static_cast<uint32_t>(arc->start_angle) <= static_cast<uint32_t>(arc->end_angle)) {
    *rect = Ordered(arc->start.x, arc->start.y, arc->end.x, arc->end.y);
    PhRect_t centre{arc->centre, arc->centre};
    MaxExtent(rect, &centre);
  } else if (q1 == 0 && q2 == 1) {
    *rect = Ordered(cx - r, cy - r, cx + r, cy);
  } else if (q1 == 1 && q2 == 2) {
    *rect = Ordered(cx - r, cy - r, cx, cy + r);
  } else if (q1 == 2 && q2 == 3) {
    *rect = Ordered(cx - r, cy, cx + r, cy + r);
  } else if (q1 == 3 && q2 == 0) {
    *rect = Ordered(cx, cy - r, cx + r, cy + r);
  } else {
    *rect = circle;
  }
}

void GetDialGobExtent(const GobDialData* dial, PhRect_t* rect) {
  if (dial == nullptr || rect == nullptr) return;
  CalcArcExtent(&dial->arc, rect);
  // With a character width of 8 the margin is 8, or 72 when the ticks are outside.
  const int64_t labels = (dial->flags & DIAL_TICKS_OUTSIDE ? 9 : 1) * int64_t{dial->char_width};
  Widen(rect, labels, labels, labels, labels);
}

void GetBarGobExtent(const GobBarData* bar, PhRect_t* rect) {
  if (bar == nullptr || rect == nullptr) return;
  const GobBoxData& box = bar->box;
  *rect = Ordered(box.x1, box.y1, box.x2, box.y2);
  Shift(rect, 1, 1);
  const bool horizontal = bar->flags & BAR_HORIZONTAL;
  const bool scale = !(bar->flags & BAR_NO_SCALE);
  // Bands and scale add up on the same side. A horizontal bar with band width 6, line height 12
  // and tick length 5 grows by 10 + 20 = 30. A vertical one counts the label's characters times
  // their width instead of the line height.
  int64_t side = 0;  // growth on the scale side
  if (!(bar->flags & BAR_NO_BANDS)) side += bar->band_width + 4;
  if (scale) {
    side += horizontal ? int64_t{bar->line_height} + bar->tick_length + 3
                       : bar->tick_length + int64_t{bar->label_width} * bar->char_width + 3;
  }
  const bool after = bar->flags & BAR_SCALE_AFTER;  // below or right of the bar
  if (horizontal)
    Widen(rect, 0, after ? 0 : side, 0, after ? side : 0);
  else
    Widen(rect, after ? 0 : side, 0, after ? side : 0, 0);
  if (scale) {
    if (horizontal) {
      // Labels at the two ends of the scale stick out past the bar by about half their size: 5
      // characters of width 8 give (2 + 1) * 8 = 24 at each end.
      const int64_t half_label = (bar->label_width / 2 + 1) * int64_t{bar->char_width};
      Widen(rect, half_label, 0, half_label, 0);
    } else {
      int half_line = bar->line_height / 2;
      Widen(rect, 0, half_line, 0, half_line);
    }
  }
  // The left and top margins are added only from coordinate 2 up, so this step cannot push an edge
  // below 0.
  Widen(rect, rect->ul.x > 1 ? 2 : 0, rect->ul.y > 1 ? 2 : 0, 2, 2);
}

void GetTextExtent(const Gob* gob, PhRect_t* rect) {
  if (gob == nullptr || rect == nullptr) return;
  const GobTextData* text = GobText(const_cast<Gob*>(gob));
  if (text == nullptr) return;
  // Texts are stored in CP866; the fonts measure the UTF-8 they are drawn in (a letter takes
  // two bytes, a sign such as the number sign three).
  const std::string utf8 = Cp866ToUtf8(gob->text != nullptr ? gob->text : "");
  const char* font = gob->font != nullptr && gob->font[0] != '\0' ? gob->font : DEFAULT_TEXT_FONT;
  PhPoint_t pos = text->pos;
  // If the chosen font cannot be measured the default one is tried, and after that the extent
  // shrinks to the bare position, so *rect is set in any case.
  if (PfExtentText(rect, &pos, font, utf8.c_str(), -1) == nullptr &&
      PfExtentText(rect, &pos, DEFAULT_TEXT_FONT, utf8.c_str(), -1) == nullptr)
    *rect = PhRect_t{pos, pos};

  // A fixed size replaces the measured width and height but keeps the measured upper left corner.
  if (text->text_flags & TEXT_FIXED_SIZE) {
    rect->lr.x = S16(rect->ul.x + (text->rect.lr.x - text->rect.ul.x));
    rect->lr.y = S16(rect->ul.y + (text->rect.lr.y - text->rect.ul.y));
  }
  const int width = rect->lr.x - rect->ul.x, height = rect->lr.y - rect->ul.y;
  // First puts the top edge at the stored position, whatever vertical offset the font measurement
  // gave, so that the alignment shifts below start from a known place. A middle-aligned text of
  // height 11 at y = 100 then covers 94 to 105.
  Shift(rect, 0, text->pos.y - rect->ul.y);
  if (text->text_flags & TEXT_MIDDLE)
    Shift(rect, 0, -(height / 2 + 1));
  else if (text->text_flags & TEXT_BOTTOM)
    Shift(rect, 0, -height);  // drawn with its bottom at the position
  if (text->text_flags & TEXT_RIGHT)
    Shift(rect, -width, 0);
  else if (text->text_flags & TEXT_CENTRE)
    Shift(rect, -(width / 2 + 1), 0);
}

void GetTextGobExtent(const Gob* gob, PhRect_t* rect) {
  const GobTextData* text = GobText(const_cast<Gob*>(gob));
  if (text == nullptr || rect == nullptr) return;
  GetTextExtent(gob, rect);
  const uint32_t flags = text->text_flags;
  // Fixed-size buttons get no frame here; SetGobExtent works out theirs from the stored rectangle.
  if ((flags & TEXT_BUTTON) && !(flags & TEXT_FIXED_SIZE)) {
    const int64_t frame = int64_t{text->border} + text->margin + 1;
    Widen(rect, frame, frame, frame, frame);
  }
  // A quarter turn swaps width and height about the upper left corner, so 60 by 12 becomes 12 by
  // 60. The old width is saved first because lr.x is overwritten before it is needed.
  if ((text->rotation == 1 || text->rotation == 3) && !(flags & (TEXT_BUTTON | TEXT_SHADOWED))) {
    int width = rect->lr.x - rect->ul.x;
    rect->lr.x = S16(rect->ul.x + (rect->lr.y - rect->ul.y));
    rect->lr.y = S16(rect->ul.y + width);
  }
}

// Besides returning the extent this changes the image: default alignment flags and the computed
// rectangle are stored in it. Without a symbol the stored rectangle is returned as it is.
PhRect_t DvlGetAdjImageExtent(Gob* gob) {
  GobImageData* image = GobImage(gob);
  if (image == nullptr) return gob != nullptr ? gob->extent : PhRect_t{};
  uint16_t flags = image->image_flags;
  if (!(flags & (IMAGE_LEFT | IMAGE_RIGHT | IMAGE_CENTRE))) flags |= IMAGE_LEFT;
  if (!(flags & (IMAGE_TOP | IMAGE_BOTTOM | IMAGE_MIDDLE))) flags |= IMAGE_TOP;
  image->image_flags = flags;
  if (gob->symbol == nullptr) return image->rect;

  const int w = gob->symbol->size.w, h = gob->symbol->size.h;
  const int ax = image->anchor.x, ay = image->anchor.y;
  // One axis: left/top, right/bottom or centre/middle alignment at the anchor.
  auto place = [](int a, int size, bool first, bool second, int* lo, int* hi) {
    if (first) {
      *lo = a, *hi = a + size - 1;
    } else if (second) {
      *lo = a - size, *hi = a;
    } else {
      *lo = a - size / 2, *hi = *lo + size;
    }
  };
  int ulx, uly, lrx, lry;
  place(ax, w, flags & IMAGE_LEFT, flags & IMAGE_RIGHT, &ulx, &lrx);
  place(ay, h, flags & IMAGE_TOP, flags & IMAGE_BOTTOM, &uly, &lry);
  // An image that would end near the origin is put below and right of its anchor instead.
  if (lrx <= 9 && lry <= 9) ulx = ax, uly = ay, lrx = ax + w - 1, lry = ay + h - 1;
  image->rect = PhRect_t{{S16(ulx), S16(uly)}, {S16(lrx), S16(lry)}};
  return image->rect;
}

void SetImageGobExtent(Gob* gob) {
  if (GobImage(gob) == nullptr || gob->symbol == nullptr) return;
  // A symbol with neither image nor bitmap leaves the extent untouched.
  if (gob->symbol->image == nullptr && gob->symbol->bitmap == nullptr) return;
  gob->extent = DvlGetAdjImageExtent(gob);
}

void GrpExtDown(Gob* start) { GroupExtent(start, true, GT_GroupEnd); }
void GrpExtUp(Gob* end) { GroupExtent(end, false, GT_GroupStart); }

void SetGobExtent(Gob* gob) {
  if (gob == nullptr) return;
  // Starts from the current extent, so a helper that writes nothing leaves the object as it was.
  PhRect_t rect = gob->extent;
  switch (gob->type) {
    case GT_Line:
    case GT_Rect:
    case GT_Ellipse:
    case GT_Bevel:
      if (GobBox(gob) == nullptr) return;
      GetLRCGobExtent(GobBox(gob), &rect);
      break;
    case GT_Poly:
    case GT_Pipe:
    case GT_Bezier:
      if (!GetPolyGobExtent(gob, &rect)) return;
      break;
    case GT_Chord:
    case GT_Pie:
    case GT_Arc:
      if (GobArc(gob) == nullptr) return;
      CalcArcExtent(GobArc(gob), &rect);
      break;
    case GT_Dial:
      if (GobDial(gob) == nullptr) return;
      GetDialGobExtent(GobDial(gob), &rect);
      break;
    case GT_Bar:
      if (GobBar(gob) == nullptr) return;
      GetBarGobExtent(GobBar(gob), &rect);
      break;
    case GT_Text: {
      const GobTextData* text = GobText(gob);
      if (text == nullptr) return;
      // The stored rectangle of a fixed-size button is used without measuring its text, and the
      // frame is added to the left and right only.
      if ((text->text_flags & TEXT_BUTTON) && (text->text_flags & TEXT_FIXED_SIZE)) {
        rect = text->rect;
        const int64_t frame = int64_t{text->border} + text->margin + 1;
        Widen(&rect, frame, 0, frame, 0);
      } else {
        GetTextGobExtent(gob, &rect);
      }
      break;
    }
    case GT_Image:
      SetImageGobExtent(gob);
      if (gob->symbol == nullptr) return;
      // The helper wrote to the object itself, so the local copy must be read again or the
      // assignment at the end would restore the old extent. The group case does the same.
      rect = gob->extent;
      break;
    case GT_GroupStart:
    case GT_GroupEnd:
      if (gob->level != 0) return;  // inner groups keep their markers' extents
      if (gob->type == GT_GroupStart)
        GrpExtDown(gob);
      else
        GrpExtUp(gob);
      rect = gob->extent;
      break;
    default:
      return;
  }
  // Gives a flat extent a thickness of one, so a vertical line of width 0 at x = 50 covers 50..51.
  if (rect.ul.x == rect.lr.x) rect.lr.x = S16(rect.ul.x + 1);
  if (rect.ul.y == rect.lr.y) rect.lr.y = S16(rect.ul.y + 1);
  gob->extent = rect;
}

// ---- Rectangles and the grid ---------------------------------------------------------------

PhRect_t* MaxExtent(PhRect_t* a, const PhRect_t* b) {
  if (a == nullptr || b == nullptr) return a;
  a->ul.x = std::min(a->ul.x, b->ul.x);
  a->ul.y = std::min(a->ul.y, b->ul.y);
  a->lr.x = std::max(a->lr.x, b->lr.x);
  a->lr.y = std::max(a->lr.y, b->lr.y);
  return a;
}

// All four edges count as inside.
int AreCoordsInExtent(const PhRect_t* rect, int x, int y) {
  if (rect == nullptr) return 0;
  return x >= rect->ul.x && x <= rect->lr.x && y >= rect->ul.y && y <= rect->lr.y;
}

int ExtentsOverlap(const PhRect_t* a, const PhRect_t* b) {
  if (a == nullptr || b == nullptr) return 0;
  return Qvcheck_overlap_1d(a->ul.x, a->lr.x, b->ul.x, b->lr.x) &&
         Qvcheck_overlap_1d(a->ul.y, a->lr.y, b->ul.y, b->lr.y);
}

// Tests for overlap, not containment, and touching edges count: 0..10 and 10..20 meet on an axis.
// Both rectangles need ordered corners.
int IsGobInExtent(const PhRect_t* extent, const PhRect_t* rect) {
  if (extent == nullptr || rect == nullptr) return 0;
  return extent->ul.x <= rect->lr.x && rect->ul.x <= extent->lr.x &&
         extent->ul.y <= rect->lr.y && rect->ul.y <= extent->lr.y;
}

void SnapToGrid(int* x, int* y, GridSettings* grid) {
  if (grid == nullptr || !grid->on) return;
  // A zero step would divide by zero below; the 1 is written back into the caller's settings.
  if (grid->x == 0) grid->x = 1;
  if (grid->y == 0) grid->y = 1;
  auto snap = [](int* v, int step) {
    // A null pointer skips that axis, so one coordinate can be snapped alone.
    if (v == nullptr) return;
    int rounded = step * (*v / step);
    // From 0 upwards a tie goes to the lower line: with step 10, 25 becomes 20 and 26 becomes 30.
    if (*v % step > step / 2) rounded += step;
    *v = rounded;
  };
  snap(x, grid->x);
  snap(y, grid->y);
}
