// Blocking a parent while a dialog is open, keeping windows on the visible console, the inner
// size of a window, the outline drags of the trend and mimic programs, and small geometry
// helpers (areas and rectangles, one-dimensional overlaps).
#pragma once

#include "platform/gui/geometry.h"

struct PtWidget;
typedef struct PtWidget PtWidget_t;

// ---- blocking ----
// Gives the widget cursor type cursor and sets its blocked flag; returns the previous cursor
// type, so that unblocking can restore it. 0 for a NULL widget (nothing done).
unsigned short QvBlockWidget(PtWidget_t* widget, unsigned short cursor);
// Gives the widget cursor type cursor and clears its blocked flag; nothing for NULL.
void QvUnblockWidget(PtWidget_t* widget, unsigned short cursor);

// ---- placement on the visible console ----
// Moves the window (with to_press_point) to the last pointer press, then shifts it left and
// up as far as needed for window and frame to end inside the visible console. A window left
// of or above the console stays where it is. 1, or 0 when the console or the pointer cannot
// be queried (the window is not moved then). The third argument is not used.
int QvSetWindowPos(PtWidget_t* window, short to_press_point, int unused);
// QvSetWindowPos(window, 0, 0); returns 0.
int QvKeepInView(PtWidget_t* window);
// With use_press_point, pos becomes the last pointer press; then the visible console's upper
// left corner is added. Nothing when the console cannot be queried.
void Qvset_pos_relative(PhPoint_t* pos, short use_press_point);
// The inner size of the window for an outer size width x height (0: the visible console's
// width or height), the window manager's frame taken off, stored in dim and returned. NULL
// for a NULL window or dim, or when the console cannot be queried.
PhDim_t* QvCalcWindowDim(PtWidget_t* window, unsigned short width, unsigned short height,
                         PhDim_t* dim);

// ---- drags (started from a pointer press in the widget of region) ----
// input_group 0: the process's own. Each returns PhInitDrag's result.
// Moves the outline within boundary (move non-zero), or stretches its right and bottom edges.
int outline_move(unsigned long region, const PhArea_t* boundary, const PhArea_t* outline,
                 unsigned input_group, short move);
// Drags the end of a line: a one-pixel rectangle at point that follows the pointer.
int stretch_a_line(unsigned long region, const PhArea_t* bounds, const PhPoint_t* point,
                   unsigned input_group);
// Drags a whole horizontal line through point (across bounds), or a vertical one.
int line_drag(unsigned long region, const PhArea_t* bounds, const PhPoint_t* point,
              unsigned input_group, short horizontal);
// A rubber band from point.
int rubber_band(unsigned long region, const PhArea_t* bounds, const PhPoint_t* point,
                unsigned input_group);

// ---- areas and rectangles (rectangle corners inclusive: lr = pos + size - 1) ----
// area pos = ul, size = lr - ul + 1, pos shifted by offset when given; corners given turned
// over (lr left of or above ul) are taken in order. Returns area.
PhArea_t* set_area_from_rect(const PhPoint_t* ul, const PhPoint_t* lr, const PhPoint_t* offset,
                             PhArea_t* area);
// ul = pos, lr = pos + size - 1, both shifted by offset when given; ul or lr may be NULL.
// Returns area (NULL when it is NULL, nothing written).
const PhArea_t* set_rect_from_area(PhPoint_t* ul, PhPoint_t* lr, const PhPoint_t* offset,
                                   const PhArea_t* area);
// 1 when pos.x <= x < pos.x + w and pos.y <= y < pos.y + h.
int is_point_in_area(const PhPoint_t* point, const PhArea_t* area);

// ---- one-dimensional overlaps ----
// 1 when a1 or a2 lies in b1..b2 (inclusive; b1 <= b2 expected).
int overlap2(int a1, int a2, int b1, int b2);
// 1 when a1 or a2 lies in b1..b2, or b1 or b2 in a1..a2 (each pair in order).
int overlap(int a1, int a2, int b1, int b2);
// 1 when p lies between l1 and l2 inclusive, in either order.
int Qvcheck_point_limits(int p, int l1, int l2);
// 1 when a1..a2 and b1..b2 (each in either order) share at least one point.
int Qvcheck_overlap_1d(int a1, int a2, int b1, int b2);
