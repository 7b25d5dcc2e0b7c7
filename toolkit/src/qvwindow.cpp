// Widget blocking, window placement, drags and geometry.
#include "toolkit/qvwindow.h"

#include <algorithm>
#include <utility>

#include "platform/gui/events.h"
#include "platform/gui/widgets.h"

namespace {

// The visible console of the process's input group.
bool VisibleConsole(PhRect_t* console) {
  // Callers must not read the rectangle after a false result. Its corners are inclusive, which is
  // why widths taken from it add 1.
  return PhWindowQueryVisible(Ph_QUERY_WORKSPACE, 0, PhInputGroup(nullptr), console) == 0;
}

struct Frame {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The window manager's frame around the window, from its render flags and border width.
Frame WindowFrame(PtWidget_t* window) {
  Frame f;
  PtFrameSize(static_cast<unsigned long>(PtGetLong(window, Pt_ARG_WINDOW_RENDER_FLAGS)),
              static_cast<int>(PtGetLong(window, Pt_ARG_BORDER_WIDTH)), &f.left, &f.top,
              &f.right, &f.bottom);
  return f;
}

PhRect_t RectOf(const PhArea_t& area) {
  PhRect_t r;
  // The corners come out inclusive: an area at 10 with width 5 becomes 10 to 14.
  set_rect_from_area(&r.ul, &r.lr, nullptr, &area);
  return r;
}

unsigned Group(unsigned input_group) {
  // Group 0 stands for the process's own input group.
  return input_group ? input_group : static_cast<unsigned>(PhInputGroup(nullptr));
}

int StartDrag(unsigned long region, unsigned flags, const PhRect_t& rect, const PhArea_t* bounds,
              unsigned input_group) {
  // The boundary is converted only when the caller gave one; otherwise PhInitDrag() receives null
  // instead of an empty rectangle.
  PhRect_t boundary{};
  if (bounds) boundary = RectOf(*bounds);
  return PhInitDrag(region, flags, &rect, bounds ? &boundary : nullptr, Group(input_group),
                    nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The rectangle of a one-pixel press point: the point and the pixel below right of it.
PhRect_t PointRect(const PhPoint_t& p) {
  return PhRect_t{p, {static_cast<short>(p.x + 1), static_cast<short>(p.y + 1)}};
}

// Keeps a start position whose extent (frame included) would pass the console's far edge
// inside it; never moves towards the far edge.
short KeepInside(short pos, short console_first, short console_last, int extent) {
  // With a console of 0 to 1023 the room is 1024. For an extent of 200, position 900 gives 1099,
  // which is too much, and comes back as 825. Position 825 itself gives exactly 1024 and passes
  // unchanged, so repeated calls do not shift a window further.
  int room = console_last + 1 - console_first;
  if (pos - 1 - console_first + extent > room)
    return static_cast<short>(console_first + room + 1 - extent);
  return pos;
}

}  // namespace

// Returns the cursor in use before the call, to be handed to QvUnblockWidget(). Blocking twice
// returns the blocking cursor the second time, so the first value is the one to keep.
unsigned short QvBlockWidget(PtWidget_t* widget, unsigned short cursor) {
  if (!widget) return 0;
  auto previous = static_cast<unsigned short>(PtGetLong(widget, Pt_ARG_CURSOR_TYPE));
  PtSetResource(widget, Pt_ARG_CURSOR_TYPE, cursor, 0);
  // The last argument is a mask: only the Pt_BLOCKED bit changes and the widget's other flags
  // stay.
  PtSetResource(widget, Pt_ARG_FLAGS, Pt_BLOCKED, Pt_BLOCKED);
  return previous;
}

void QvUnblockWidget(PtWidget_t* widget, unsigned short cursor) {
  if (!widget) return;
  PtSetResource(widget, Pt_ARG_CURSOR_TYPE, cursor, 0);
  // Pt_FALSE under the mask clears the one bit, so a single call unblocks the widget however often
  // it was blocked.
  PtSetResource(widget, Pt_ARG_FLAGS, Pt_FALSE, Pt_BLOCKED);
}

// Returns 1 when the window was positioned or left to the window manager, and 0 when it is null or
// a query failed. The unnamed last argument has no effect.
int QvSetWindowPos(PtWidget_t* window, short to_press_point, int) {
  PhRect_t console;
  if (!window || !VisibleConsole(&console)) return 0;
  PhArea_t area;
  if (PtWidgetArea(window, &area) != 0) return 0;
  // A window given no position is placed, on the screen, by the window manager.
  if (!to_press_point && !PtWidgetHasResource(window, Pt_ARG_POS)) return 1;
  Frame f = WindowFrame(window);
  PhPoint_t pos = area.pos;
  if (to_press_point) {
    PhPoint_t pointer;
    // Only the success of this query matters; the position used is that of the last press, not the
    // pointer's present one.
    if (PhQueryCursor(PhInputGroup(nullptr), &pointer) != 0) return 0;
    pos = PtLastPointerPress();
  }
  // The extent is the window's width plus both side frames: 200 with frames of 5 and 5 counts as
  // 210.
  pos.x = KeepInside(pos.x, console.ul.x, console.lr.x, f.left + f.right + area.size.w);
  pos.y = KeepInside(pos.y, console.ul.y, console.lr.y, f.top + f.bottom + area.size.h);
  PtSetResource(window, Pt_ARG_POS, &pos, 0);
  return 1;
}

int QvKeepInView(PtWidget_t* window) {
  // The zero arguments keep the window's own position as the starting point, and a window without
  // one stays untouched. The result is dropped, so callers get 0 even on failure.
  QvSetWindowPos(window, 0, 0);
  return 0;
}

void Qvset_pos_relative(PhPoint_t* pos, short use_press_point) {
  PhRect_t console;
  if (!pos || !VisibleConsole(&console)) return;
  PhPoint_t pointer;
  // If the pointer cannot be queried, the caller's position is kept and still moved by the
  // console's origin below. With an origin of (1024, 0), (10, 20) becomes (1034, 20).
  if (use_press_point && PhQueryCursor(PhInputGroup(nullptr), &pointer) == 0)
    *pos = PtLastPointerPress();
  pos->x = static_cast<short>(pos->x + console.ul.x);
  pos->y = static_cast<short>(pos->y + console.ul.y);
}

PhDim_t* QvCalcWindowDim(PtWidget_t* window, unsigned short width, unsigned short height,
                         PhDim_t* dim) {
  PhRect_t console;
  if (!window || !dim || !VisibleConsole(&console)) return nullptr;
  // A zero size asks for the console's full extent: corners 0 and 1023 give 1024.
  if (width == 0) width = static_cast<unsigned short>(console.lr.x - console.ul.x + 1);
  if (height == 0) height = static_cast<unsigned short>(console.lr.y - console.ul.y + 1);
  Frame f = WindowFrame(window);
  // The frame is taken off only if at least one pixel remains, as an unsigned size would otherwise
  // wrap. With 5 on each side, 200 becomes 190 while 8 stays 8.
  dim->w = f.left + f.right < width ? static_cast<unsigned short>(width - f.left - f.right) : width;
  dim->h = f.top + f.bottom < height ? static_cast<unsigned short>(height - f.top - f.bottom)
                                     : height;
  return dim;
}

int outline_move(unsigned long region, const PhArea_t* boundary, const PhArea_t* outline,
                 unsigned input_group, short move) {
  if (!outline) return -1;
  // A nonzero move drags the whole outline; zero lets only the right and bottom edges follow,
  // which resizes it from a fixed upper left corner.
  unsigned flags = move ? Ph_TRACK_DRAG : Ph_TRACK_RIGHT | Ph_TRACK_BOTTOM;
  return StartDrag(region, flags, RectOf(*outline), boundary, input_group);
}

int stretch_a_line(unsigned long region, const PhArea_t* bounds, const PhPoint_t* point,
                   unsigned input_group) {
  if (!point) return -1;
  return StartDrag(region, Ph_TRACK_DRAG | Ph_DRAG_TRACK, PointRect(*point), bounds, input_group);
}

int line_drag(unsigned long region, const PhArea_t* bounds, const PhPoint_t* point,
              unsigned input_group, short horizontal) {
  // Unlike in the other drags, bounds is required here, because the line takes its length from it.
  if (!point || !bounds) return -1;
  PhRect_t across = RectOf(*bounds);
  // The line spans the bounds through the point: bounds at (10, 20) of 100 by 50 and a horizontal
  // line at y 30 run from (10, 30) to (109, 30).
  PhRect_t line = horizontal ? PhRect_t{{across.ul.x, point->y}, {across.lr.x, point->y}}
                             : PhRect_t{{point->x, across.ul.y}, {point->x, across.lr.y}};
  return StartDrag(region, Ph_TRACK_DRAG | Ph_DRAG_TRACK | Ph_DRAG_NOBUTTON, line, bounds,
                   input_group);
}

int rubber_band(unsigned long region, const PhArea_t* bounds, const PhPoint_t* point,
                unsigned input_group) {
  if (!point) return -1;
  return StartDrag(region, Ph_TRACK_RUBBER_BAND, PointRect(*point), bounds, input_group);
}

PhArea_t* set_area_from_rect(const PhPoint_t* ul, const PhPoint_t* lr, const PhPoint_t* offset,
                             PhArea_t* area) {
  // A missing input leaves the area as it was, and the caller still gets the pointer back.
  if (!area || !ul || !lr) return area;
  // A rectangle turned over (an edge dragged past the opposite one) is the same rectangle: its
  // size computed as it came went negative and wrapped to some 65500 pixels.
  const short left = std::min(ul->x, lr->x), top = std::min(ul->y, lr->y);
  area->pos = PhPoint_t{left, top};
  // Both corners belong to the rectangle, so 10 and 14 give 5. The full range of short spans 65536
  // pixels, one more than the field holds, hence the cap.
  area->size.w = static_cast<unsigned short>(std::min(std::max(ul->x, lr->x) - left + 1, 0xFFFF));
  area->size.h = static_cast<unsigned short>(std::min(std::max(ul->y, lr->y) - top + 1, 0xFFFF));
  if (offset) {
    area->pos.x = static_cast<short>(area->pos.x + offset->x);
    area->pos.y = static_cast<short>(area->pos.y + offset->y);
  }
  return area;
}

const PhArea_t* set_rect_from_area(PhPoint_t* ul, PhPoint_t* lr, const PhPoint_t* offset,
                                   const PhArea_t* area) {
  if (!area) return nullptr;
  // Copied before anything is written, so offset may point to the same point as ul or lr.
  short dx = offset ? offset->x : 0, dy = offset ? offset->y : 0;
  if (ul) *ul = PhPoint_t{static_cast<short>(area->pos.x + dx), static_cast<short>(area->pos.y + dy)};
  // The inverse of set_area_from_rect(): position 10 and width 5 end at 14. Either corner may be
  // null if it is not wanted.
  if (lr)
    *lr = PhPoint_t{static_cast<short>(area->pos.x + area->size.w - 1 + dx),
                    static_cast<short>(area->pos.y + area->size.h - 1 + dy)};
  return area;
}

int is_point_in_area(const PhPoint_t* point, const PhArea_t* area) {
  if (!point || !area) return 0;
  // The far edges are exclusive: position 10 and width 5 cover 10 to 14, and an area of zero width
  // or height contains no point.
  return point->x >= area->pos.x && point->x < area->pos.x + area->size.w &&
                 point->y >= area->pos.y && point->y < area->pos.y + area->size.h
             ? 1
             : 0;
}

int overlap2(int a1, int a2, int b1, int b2) {
  // Looks only for an end of a within b, with b1 not above b2. An a that encloses b is missed: 0
  // to 10 against 3 to 5 gives 0.
  return (a1 >= b1 && a1 <= b2) || (a2 >= b1 && a2 <= b2) ? 1 : 0;
}

int overlap(int a1, int a2, int b1, int b2) {
  // Testing both ways catches the enclosing case that overlap2() misses. Both intervals must be
  // given in ascending order.
  return overlap2(a1, a2, b1, b2) || overlap2(b1, b2, a1, a2) ? 1 : 0;
}

int Qvcheck_point_limits(int p, int l1, int l2) {
  // The limits may come in either order and both count as inside: 9 and 3 accept 3 through 9.
  if (l1 > l2) std::swap(l1, l2);
  return p >= l1 && p <= l2 ? 1 : 0;
}

int Qvcheck_overlap_1d(int a1, int a2, int b1, int b2) {
  // Ordering the ends first lets callers pass them reversed: 10 to 0 against 3 to 5 becomes 0 to
  // 10, and the shorter 3 to 5 is then tested within it, giving 1. Touching ends count as overlap.
  if (a1 > a2) std::swap(a1, a2);
  if (b1 > b2) std::swap(b1, b2);
  // The shorter interval shares a point with the longer exactly when one of its ends lies in it.
  // (Lengths as 64-bit: the arguments may span the whole int range.)
  if (static_cast<long long>(a2) - a1 > static_cast<long long>(b2) - b1)
    return overlap2(b1, b2, a1, a2);
  return overlap2(a1, a2, b1, b2);
}
