// Reordering the record table: its rows by a double click on a header (the name header by the
// record names, a column header by that column's cells, each further double click the other
// way round), its columns by dragging a column header over its neighbours. Only the display
// order changes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dbtools/DbForge/dbforge.h"
#include "dbtools/DbForge/recpict.h"
#include "dbtools/DbForge/table.h"
#include "dbtools/DbForge/src/forge_internal.h"
#include "platform/gui/events.h"
#include "suite/dvlapp.h"

namespace {

// Three orders are kept in step here: the row list AreaPoint, each row's position, and the cells
// of each column, which the table code indexes by position. A sort settles the positions first,
// from the names or from one column's cells, then brings the row list and the other columns into
// line and moves the widgets. A column drag starts at the header press, swaps neighbouring
// ColumnPosition entries as move events arrive, and ends with the header settling in its last
// slot. Its state lives in the variables below between those events.
constexpr int kRow = 24;

TableColumn* sortColumn = nullptr;
// The comparators receive two cells and nothing else, so the column's kind reaches NumberOf
// through this variable; it must be set before std::sort runs.
int sortType = 0;

// Column drag.
PtWidget_t* dragging_widget = nullptr;
// The slot the dragged header drops into, moved along with each swap; the header itself follows
// the pointer meanwhile.
PhPoint_t drag_pos{0, 0};
PgColor_t dr_color = 0;
int num_column_drag = 0;
int change_widget = 0;  // 0 not moved yet, 1 moved right, 2 moved left

const char* Text(PtWidget_t* cell) { return PtGetString(cell, Pt_ARG_TEXT_STRING); }
TableRow* RowOf(PtWidget_t* cell) {
  CellInfo* info = CellInfoOf(cell);
  return info ? info->row : nullptr;
}

// Compares bytes, so "Zone" comes before "alpha".
bool comp_labels(PtWidget_t* a, PtWidget_t* b) { return std::strcmp(Text(a), Text(b)) < 0; }

double NumberOf(PtWidget_t* cell) {
  switch (sortType) {
    // Read whole: an unsigned 32-bit field's value above 2^31 is no negative number.
    case 'N': return static_cast<double>(std::strtoll(Text(cell), nullptr, 10));
    case 'H': return static_cast<double>(std::strtoul(Text(cell), nullptr, 16));
    default: return std::strtod(Text(cell), nullptr);
  }
}
// A cell that reads as no number ("nan") sorts after every number: a NaN compared as such
// is neither less nor greater, which breaks the order the sort relies on.
bool comp_value(PtWidget_t* a, PtWidget_t* b) {
  const double x = NumberOf(a), y = NumberOf(b);
  if (std::isnan(x)) return false;
  return std::isnan(y) || x < y;
}
// CellColour gives the focused cell's own fill instead of its highlight, so the focus does not
// disturb the order.
bool comp_color(PtWidget_t* a, PtWidget_t* b) { return CellColour(a) < CellColour(b); }
bool comp_index(PtWidget_t* a, PtWidget_t* b) {
  TableRow *ra = RowOf(a), *rb = RowOf(b);
  return (ra ? ra->position : 0) < (rb ? rb->position : 0);
}
bool comp_tags(const TableRow* a, const TableRow* b) {
  return std::strcmp(PtGetString(a->label, Pt_ARG_TEXT_STRING), PtGetString(b->label, Pt_ARG_TEXT_STRING)) < 0;
}

// Places the widgets of a stack at their row's places, in that order.
void Place(const std::vector<PtWidget_t*>& widgets) {
  for (size_t i = 0; i < widgets.size(); ++i) {
    PhPoint_t pos{0, static_cast<short>(i * kRow)};
    PtSetResource(widgets[i], Pt_ARG_POS, &pos, 0);
  }
}

// Needs the new positions already written to the rows. Afterwards a row's index in AreaPoint
// equals its position, which ShowRowsInView relies on when it pairs labels with cells.
void sort_points() {
  std::sort(AreaPoint.begin(), AreaPoint.end(),
            [](const TableRow* a, const TableRow* b) { return a->position < b->position; });
  std::vector<PtWidget_t*> labels;
  for (TableRow* row : AreaPoint) labels.push_back(row->label);
  Place(labels);
}

void sort_group_column(const TableColumn* sorted) {
  for (TableColumn& c : ColumnPosition) {
    // This column's order is where the positions came from, so it needs only placing.
    if (&c == sorted) continue;
    std::sort(c.cells.begin(), c.cells.end(), comp_index);
  }
  for (TableColumn& c : ColumnPosition) Place(c.cells);
}

void MoveStack(const TableColumn& c) {
  PhPoint_t pos{static_cast<short>(c.x), 0};
  if (c.group) PtSetResource(c.group, Pt_ARG_POS, &pos, 0);
}

// CellColumn, the sort and the drag all find a column through the index kept on its header, so it
// must follow each move.
void SetIndex(PtWidget_t* header, int index) {
  PtSetResource(header, Pt_ARG_USER_DATA, &index, sizeof index);
}

}  // namespace

void sort(int column) {
  if (column < 0) {
    // The flag is 1 for a new table, so the first double click sorts from the last name to the
    // first.
    bool descending = FlagSort_Name == 1;
    std::sort(AreaPoint.begin(), AreaPoint.end(), [descending](const TableRow* a, const TableRow* b) {
      return descending ? comp_tags(b, a) : comp_tags(a, b);
    });
    FlagSort_Name = !FlagSort_Name;
    for (size_t i = 0; i < AreaPoint.size(); ++i) AreaPoint[i]->position = static_cast<int>(i);
    sort_points();
    sort_group_column(nullptr);
    ShowRowsInView();  // the rows brought into view are drawn, as after a column's sort
    return;
  }
  if (column >= static_cast<int>(ColumnPosition.size())) return;
  TableColumn& c = ColumnPosition[column];
  bool (*less)(PtWidget_t*, PtWidget_t*) = nullptr;
  switch (c.item->kind) {
    case 'I': case 'C': case 'b': case 'T': case 'D': case 'R': case 'B': less = comp_labels; break;
    case 'N': case 'H': case 'F': less = comp_value; break;
    case 'c': less = comp_color; break;
    default: return;  // not sorted
  }
  sortColumn = &c;
  sortType = c.item->kind;
  bool descending = c.direction == 1;
  // Descending swaps the arguments instead of negating the result: equal cells must compare false
  // both ways for std::sort. It also puts NaN cells first.
  std::sort(c.cells.begin(), c.cells.end(), [less, descending](PtWidget_t* a, PtWidget_t* b) {
    return descending ? less(b, a) : less(a, b);
  });
  c.direction = !c.direction;
  // With 5, 2, 9 in rows 0, 1, 2 the sorted cells are 2, 5, 9, so row 1 gets position 0, row 0
  // gets 1 and row 2 keeps 2.
  for (size_t i = 0; i < c.cells.size(); ++i)
    if (TableRow* row = RowOf(c.cells[i])) row->position = static_cast<int>(i);
  sort_points();
  sort_group_column(&c);
  sortColumn = nullptr;
  ShowRowsInView();
}

int cb_sort(PtWidget_t* header, void* data, PtCallbackInfo_t* info) {
  auto* pe = info && info->event ? static_cast<PhPointerEvent_t*>(PhGetData(info->event)) : nullptr;
  if (!pe || pe->buttons != Ph_BUTTON_SELECT || pe->click_count != 2) return Pt_CONTINUE;
  DvlChangeText(DbForgeWidget("Tag"), " ");
  if (wgt_Point && PtWidgetIsAlive(wgt_Point)) PtSetResource(wgt_Point, Pt_ARG_FILL_COLOR, color_Point, 0);
  // With no row highlighted, the next one chosen counts as new, even the same one, and its name is
  // put back in the Tag field.
  wgt_Point = nullptr;
  int column = -1;
  if (data) {
    auto* index = static_cast<const int*>(PtGetData(header, Pt_ARG_USER_DATA, nullptr));
    if (!index) return Pt_CONTINUE;
    column = *index;
  }
  sort(column);
  return Pt_CONTINUE;
}

int initiateDraggingCB(PtWidget_t* header, void*, PtCallbackInfo_t*) {
  DestroyEditor();
  auto* index = static_cast<const int*>(PtGetData(header, Pt_ARG_USER_DATA, nullptr));
  PtWidget_t* pane = DbForgeWidget("RecordData");
  if (!index || !pane || !sa_h || PhDragActive()) return Pt_CONTINUE;
  PhArea_t area{}, headers{};
  PtWidgetArea(header, &area);
  PtWidgetArea(sa_h, &headers);
  drag_pos = area.pos;
  const PgColor_t* fill = nullptr;
  PtGetResource(header, Pt_ARG_FILL_COLOR, &fill, 0);
  dr_color = fill ? *fill : 0;
  num_column_drag = *index;
  PtSetResource(header, Pt_ARG_FILL_COLOR, 0xFFFF00, 0);
  dragging_widget = header;
  PhPoint_t* scroll = nullptr;
  PtGetResource(sa_h, Pt_ARG_SCROLL_AREA_POS, &scroll, 0);
  // From the scrolled header area's coordinates to the pane's: an area at 300 scrolled by 50 puts
  // a header at 120 on 370. draggingCB reverses this.
  int shift = headers.pos.x - (scroll ? scroll->x : 0);
  PhRect_t rect{{static_cast<short>(area.pos.x + shift), headers.pos.y},
                {static_cast<short>(area.pos.x + shift + area.size.w - 1),
                 static_cast<short>(headers.pos.y + area.size.h - 1)}};
  PhRect_t boundary{headers.pos,
                    {static_cast<short>(headers.pos.x + headers.size.w - 1),
                     static_cast<short>(headers.pos.y + headers.size.h - 1)}};
  PhInitDrag(PtWidgetRid(pane), Ph_TRACK_DRAG | Ph_DRAG_TRACK, &rect, &boundary, 0, nullptr, nullptr,
             nullptr, nullptr, nullptr);
  change_widget = 0;
  PtWidgetToFront(header);
  return Pt_CONTINUE;
}

int draggingCB(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  PhEvent_t* ev = info ? info->event : nullptr;
  if (!ev || ev->type != Ph_EV_DRAG || !dragging_widget || !PtWidgetIsAlive(dragging_widget)) return Pt_CONTINUE;
  // An aborted drag ends like a completed one: swaps already made stay.
  if (ev->subtype == Ph_EV_DRAG_COMPLETE || ev->subtype == Ph_EV_DRAG_ABORT) {
    PtSetResource(dragging_widget, Pt_ARG_POS, &drag_pos, 0);
    PtSetResource(dragging_widget, Pt_ARG_FILL_COLOR, dr_color, 0);
    SetIndex(dragging_widget, num_column_drag);
    dragging_widget = nullptr;
    return Pt_CONTINUE;
  }
  auto* drag = static_cast<PhDragEvent_t*>(PhGetData(ev));
  if (ev->subtype != Ph_EV_DRAG_MOVE || !drag || !sa_h) return Pt_CONTINUE;
  PhArea_t headers{};
  PtWidgetArea(sa_h, &headers);
  PhPoint_t* scroll = nullptr;
  PtGetResource(sa_h, Pt_ARG_SCROLL_AREA_POS, &scroll, 0);
  int X = drag->rect.ul.x - headers.pos.x + (scroll ? scroll->x : 0);
  PhPoint_t at{static_cast<short>(X), 0};
  PtSetResource(dragging_widget, Pt_ARG_POS, &at, 0);
  // One event swaps at most one pair; a longer move catches up over the following events.
  int c = num_column_drag;
  int n = static_cast<int>(ColumnPosition.size());
  if (c < 0 || c >= n) return Pt_CONTINUE;
  TableColumn& C = ColumnPosition[c];
  // The first swap fixes the direction until the next drag. Widths 100 and 60 swap at X = 30,
  // leaving C.x at 60; the left test, 60 - 30 >= 30, would otherwise swap them straight back.
  if (X > C.x && c < n - 1 && change_widget != 2) {
    TableColumn& N = ColumnPosition[c + 1];
    if (X - C.x >= std::min(C.width, N.width) / 2) {
      PtSetResource(N.header, Pt_ARG_POS, &drag_pos, 0);
      SetIndex(N.header, c);
      N.x = drag_pos.x;
      C.x = N.x + N.width;
      drag_pos = PhPoint_t{static_cast<short>(C.x), 0};
      MoveStack(C);
      MoveStack(N);
      // C and N refer to vector slots, so after this swap each names the other column; the stacks
      // must be moved before it.
      std::swap(ColumnPosition[c], ColumnPosition[c + 1]);
      num_column_drag = c + 1;
      change_widget = 1;
    }
  } else if (X < C.x && c > 0 && change_widget != 1) {
    TableColumn& P = ColumnPosition[c - 1];
    if (C.x - X >= std::min(C.width, P.width) / 2) {
      // Kept because P.x is overwritten next: with P at 0, 60 wide, and C 100 wide, P goes to 100
      // and C takes 0.
      int oldX = P.x;
      P.x += C.width;
      PhPoint_t pos{static_cast<short>(P.x), 0};
      PtSetResource(P.header, Pt_ARG_POS, &pos, 0);
      SetIndex(P.header, c);
      C.x = oldX;
      drag_pos = PhPoint_t{static_cast<short>(C.x), 0};
      MoveStack(C);
      MoveStack(P);
      std::swap(ColumnPosition[c], ColumnPosition[c - 1]);
      num_column_drag = c - 1;
      change_widget = 2;
    }
  }
  return Pt_CONTINUE;
}
