// Edit mode: the selection state machine, the handles, the edit operations and the selection
// readout with the entries of the Tools window.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "client/numtext.h"
#include "client/paths.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "mimic/objects/gauges.h"
#include "mimic/objects/gobdraw.h"
#include "mimic/objects/gobfile.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "toolkit/qvsymbol.h"

namespace {

// Plain narrowing to the 16-bit coordinate type, with no clamping: 32768 comes back as -32768. A
// caller that can pass the limits has to check first, as PositionRange and SetSize do for typed
// numbers.
short S16(int v) { return static_cast<short>(v); }

PhRect_t Widened(PhRect_t r, int d) {
  r.ul.x = S16(r.ul.x - d), r.ul.y = S16(r.ul.y - d);
  r.lr.x = S16(r.lr.x + d), r.lr.y = S16(r.lr.y + d);
  return r;
}

void RedrawUnion(const PhRect_t& a, const PhRect_t& b) { DrawGobsForExtent(RedrawExtent(&a, &b)); }

// Redraw of the previous and the current edit area, then the dashed frame.
void RedrawWithFrame() {
  RedrawUnion(GstPS.previous_area, GstPS.area);
  DrawEditArea();
}

// The smaller corner and absolute differences are used because a rubber band dragged up or left
// has lr before ul. Both end pixels count, so 10 to 19 reads as 10 wide, and 19 to 10 reads the
// same.
void AreaReadout() {
  const PhRect_t& a = GstPS.area;
  ChangeToolBar(std::min(a.ul.x, a.lr.x), std::min(a.ul.y, a.lr.y), std::abs(a.lr.x - a.ul.x) + 1,
                std::abs(a.lr.y - a.ul.y) + 1);
}

// The number is what a click on the handle later puts in GstPS.handle and what Drag passes to
// AdjustGob, so it must match the numbering used there. The array grows by one entry and may move,
// so no pointer into it may be kept across a call.
void AddHandle(int number, int x, int y) {
  auto* h = static_cast<PsHandle*>(
      realloc(GstPS.handles, (GstPS.handle_count + 1) * sizeof(PsHandle)));
  if (h == nullptr) MemoryProblem();
  GstPS.handles = h;
  h[GstPS.handle_count] = PsHandle{number, PhRect_t{}};
  SetAnchorExtent(&h[GstPS.handle_count++].rect, x, y);
}

const char* TypeName(const Gob* gob) {
  static char text[64];
  int number = 0;
  switch (gob->type) {
    case GT_Line: number = 29860; break;
    case GT_Rect: number = 29862; break;
    case GT_Poly: number = 29861; break;
    case GT_Pipe: number = 29874; break;
    case GT_Ellipse: number = 29864; break;
    case GT_Bezier: number = 29868; break;
    case GT_Chord: number = 29865; break;
    case GT_Pie: number = 29866; break;
    case GT_Arc: number = 29867; break;
    case GT_Bevel: number = 29863; break;
    case GT_Dial: number = 29872; break;
    case GT_Bar: number = 29873; break;
    case GT_Text: number = 29869; break;
    case GT_Image: number = 29871; break;
    case GT_GroupEnd: number = 29876; break;
    case PS_TOOL_GOG: number = 29870; break;
    case GT_GroupStart: number = 29875; break;
    default: return "???";
  }
  snprintf(text, sizeof text, "%s", ps::Msg(number).c_str());
  return text;
}

// The old marks are cleared before the new one is set, which leaves this object alone selected.
// Nothing is redrawn here: the caller must save the old area or extent beforehand and redraw it
// together with the new one.
void SelectOnly(Gob* gob) {
  ps::ClearSelection();
  MarkGOBSelected(gob);
  GstPS.selected = gob;
  GstPS.edit_state = ES_ONE;
  GstPS.area = Widened(gob->extent, 3);
  SetToolToSelected(gob);
}

// The objects of the drawing as a save writes them: what a step changed, if anything.
std::string DrawingBytes() {
  std::string out;
  for (Gob* gob = GstPS.drawing.head; gob != nullptr; gob = gob->next) WriteGob(&out, gob);
  return out;
}

// ---- The steps ----

// A press, a drag or a release marks the mimic changed only where it changes the drawing (a
// move, a handle, a rescale): a click that selects or clears the selection changes nothing to
// save, and the exit asked to save a mimic nobody changed.
void Press() {
  // The start point is snapped because Drag measures its steps from it to a snapped pointer. The
  // hit tests below use the raw press instead, so that a coarse grid cannot shift the click onto
  // another object.
  GstPS.last = GstPS.press;
  ps::Snap(&GstPS.last);
  const bool shift = GstPS.event == EV_SHIFT_PRESS;
  const PhPoint_t p = GstPS.press;
  if (GstPS.edit_state == ES_MULTIPLE) {
    GstPS.selected = nullptr;
    // The handle is tested before the area because it is centred on the area's lower right corner
    // and overlaps it. The other way round, a press on the inner part of the handle would start a
    // move.
    if (GstPS.handle_count > 0 && IsClickOnAnchor(p.x, p.y)) {
      // Kept until the release, where RescaleSelected needs both the old and the new rectangle;
      // while dragging only the frame changes.
      GstPS.area_before_resize = GstPS.area;
      GstPS.edit_state = ES_RESIZING;
    } else if (AreCoordsInExtent(&GstPS.area, p.x, p.y)) {
      ps::SetCursor(Ph_CURSOR_MOVE);
      GstPS.edit_state = ES_MOVING_MULTIPLE;
    } else {
      // The marks are still set here. The release that follows finds ES_NONE, takes its default
      // branch and clears the selection there.
      GstPS.edit_state = ES_NONE;
    }
    return;
  }
  // Paste leaves this state behind with no button pressed. The press must not look for another
  // object then: the copies stay selected, drags move them and the release puts them down.
  if (GstPS.edit_state == ES_MOVING_MULTIPLE) return;
  Gob* found = FindGobAt(p.x, p.y);
  // A hit also stores the handle's number in GstPS.handle, which the ES_HANDLE drag uses.
  const bool on_handle = GstPS.handle_count > 0 && IsClickOnAnchor(p.x, p.y);
  if (on_handle && GstPS.selected != nullptr) {
    // When the object under the pointer is a text the state is left alone, so with one object
    // selected the drag that follows moves it instead of working the handle.
    if (found == nullptr || found->type != GT_Text) GstPS.edit_state = ES_HANDLE;
    return;
  }
  GstPS.selected = found;
  if (found != nullptr) {
    GstPS.previous_area = Widened(GstPS.area, 3);
    if (!shift) ps::ClearSelection();
    MarkGOBSelected(found);
    if (shift) {
      // The first shift click starts the area from this object's extent, later ones enlarge it.
      // The state lasts between clicks because Release leaves it alone on EV_SHIFT_RELEASE.
      if (GstPS.edit_state == ES_COLLECTING)
        MaxExtent(&GstPS.area, &found->extent);
      else
        GstPS.area = found->extent;
      GstPS.edit_state = ES_COLLECTING;
      GstPS.selected = nullptr;
    } else {
      GstPS.area = Widened(found->extent, 3);
      GstPS.edit_state = ES_ONE;
      ps::SetCursor(Ph_CURSOR_MOVE);
      SetToolToSelected(found);
    }
    RedrawWithFrame();
    if (GstPS.edit_state == ES_COLLECTING) AnchorEditArea();
    return;
  }
  // A press on empty ground starts a rubber band. The old area is redrawn before GstPS.area is
  // replaced by a rectangle with both corners at the press; ul then stays there and Drag moves lr.
  RedrawUnion(GstPS.previous_area, GstPS.area);
  ps::ClearSelection();
  FreeAnchor();
  GstPS.edit_state = ES_RUBBER;
  GstPS.area = PhRect_t{p, p};
}

void Drag() {
  // Only mouse drags are snapped. An EV_NUDGE pointer is used exactly as given, so a nudge smaller
  // than the grid step is not rounded.
  if (GstPS.event == EV_DRAG) ps::Snap(&GstPS.pointer);
  const int dx = GstPS.pointer.x - GstPS.last.x, dy = GstPS.pointer.y - GstPS.last.y;
  // With the grid on, small movements snap back to the same point and end here, before ES_ONE can
  // become ES_MOVING. A click with a slight tremor therefore stays a plain selection.
  if (dx == 0 && dy == 0) return;
  if (GstPS.edit_state == ES_ONE) GstPS.edit_state = ES_MOVING;
  GstPS.previous_area = GstPS.area;
  switch (GstPS.edit_state) {
    case ES_RUBBER:
      // The corner may pass above or left of ul. It is left unsorted while dragging, since ul has
      // to stay the anchor; MarkGobSelectedInEditArea sorts the corners at the release.
      GstPS.area.lr = GstPS.pointer;
      AreaReadout();
      RedrawWithFrame();
      break;
    case ES_MULTIPLE:
    case ES_MOVING_MULTIPLE:
      GstPS.modified = 1;
      AdjustEditAreaPosition(dx, dy);
      RedrawWithFrame();
      break;
    case ES_MOVING:
      GstPS.modified = 1;
      GstPS.previous_area = Widened(GstPS.previous_area, 3);
      AdjustEditAreaPosition(dx, dy);
      RedrawUnion(GstPS.previous_area, GstPS.area);
      if (GstPS.selected != nullptr) SetToolToSelected(GstPS.selected);
      break;
    case ES_HANDLE: {
      Gob* gob = GstPS.selected;
      if (gob == nullptr) break;
      GstPS.modified = 1;
      GstPS.previous_area = Widened(GstPS.previous_area, 3);
      GridSettings grid = ps::Grid();
      AdjustGob(gob, dx, dy, GstPS.handle, &grid);
      if (gob->type == GT_Line || gob->type == GT_Rect || gob->type == GT_Ellipse ||
          gob->type == GT_Bevel)
        SetToolToSelected(gob);
      else
        ps::ReadoutPoint(GstPS.pointer);
      // For a group only the marker's extent follows the pointer; the members are scaled once, by
      // RescaleGroup in Release. The marker is flagged as not drawn just for this redraw, and the
      // dashed frame shows the new size.
      if (gob->type == GT_GroupEnd) {
        MarkGOBNoDraw(gob);
        RedrawUnion(GstPS.previous_area, gob->extent);
        ClearGOBNoDraw(gob);
        GstPS.area = gob->extent;
        DrawEditArea();
      } else {
        // The selection is emptied only while the redraw runs, so drawing code that reads it finds
        // no selected object, and is restored straight after because the next drag step needs it.
        GstPS.selected = nullptr;
        RedrawUnion(GstPS.previous_area, gob->extent);
        GstPS.selected = gob;
        GstPS.area = gob->extent;
      }
      break;
    }
    case ES_RESIZING:
      GstPS.modified = 1;
      GstPS.previous_area = Widened(GstPS.previous_area, 3);
      // Only the lower right corner moves, matching the single handle AnchorEditArea places there.
      // The objects keep their size until Release rescales them.
      GstPS.area.lr.x = S16(GstPS.area.lr.x + dx), GstPS.area.lr.y = S16(GstPS.area.lr.y + dy);
      RedrawUnion(GstPS.previous_area, GstPS.area);
      DrawEditArea();
      AnchorEditArea();
      AreaReadout();
      break;
    default:
      break;
  }
  // Each step applies only the movement since the previous one. With last at 100, pointers at 110
  // and then 120 give dx of 10 twice; without this line the second would be 20 and the object
  // would run ahead of the pointer.
  GstPS.last = GstPS.pointer;
}

void Release() {
  ps::SetCursor(Ph_CURSOR_POINTER);
  switch (GstPS.edit_state) {
    case ES_ONE:
      GstPS.previous_area = Widened(GstPS.previous_area, 3);
      RedrawWithFrame();
      if (GstPS.selected != nullptr) SetToolToSelected(GstPS.selected);
      break;
    case ES_RUBBER: {
      GstPS.area.lr = GstPS.release;
      RedrawUnion(GstPS.previous_area, GstPS.area);
      // MarkGobSelectedInEditArea only adds marks, so the old ones have to go first. It also
      // leaves GstPS.area with sorted corners, which AnchorEditArea relies on below.
      ps::ClearSelection();
      MarkGobSelectedInEditArea();
      bool any = false;
      for (Gob* gob = GstPS.drawing.head; gob != nullptr && !any; gob = gob->next)
        any = gob->flags & GOB_SELECTED;
      if (any) {
        GstPS.edit_state = ES_MULTIPLE;
        DrawEditArea();
        AnchorEditArea();
      } else {
        GstPS.edit_state = ES_NONE;
      }
      break;
    }
    case ES_MOVING_MULTIPLE:
      GstPS.edit_state = ES_MULTIPLE;
      AnchorEditArea();
      break;
    case ES_HANDLE: {
      Gob* gob = GstPS.selected;
      if (gob == nullptr) break;
      if (gob->type == GT_GroupEnd) {
        // A copy, because the extent changes during the rescale and the old place still has to be
        // redrawn.
        const PhRect_t old = gob->extent;
        // A group's members are scaled to its marker only now: a change when they move.
        const std::string before = DrawingBytes();
        RescaleGroup(gob, GstPS.grid.on);
        if (DrawingBytes() != before) GstPS.modified = 1;
        DrawGobsForExtent(&old);
        SetGobExtent(gob);
        GstPS.area = gob->extent;
      } else {
        GstPS.previous_area = Widened(GstPS.previous_area, 3);
        GstPS.area = gob->extent;
      }
      RedrawWithFrame();
      GstPS.edit_state = ES_ONE;
      break;
    }
    case ES_RESIZING: {
      const std::string before = DrawingBytes();
      RescaleSelected(&GstPS.drawing, &GstPS.area_before_resize, &GstPS.area, GstPS.grid.on);
      if (DrawingBytes() != before) GstPS.modified = 1;
      RedrawUnion(GstPS.area_before_resize, GstPS.area);
      DrawEditArea();
      AnchorEditArea();
      GstPS.edit_state = ES_MULTIPLE;
      break;
    }
    case ES_COLLECTING:
      // Letting go with shift held keeps the collection open for the next shift click; a plain
      // release closes it and makes it a multiple selection.
      if (GstPS.event == EV_RELEASE) {
        GstPS.edit_state = ES_MULTIPLE;
        GstPS.selected = nullptr;
      }
      break;
    default:
      // Besides a press outside a multiple selection, this branch takes ES_MOVING, so a single
      // object that was dragged is no longer selected once it is dropped.
      GstPS.selected = nullptr;
      ps::ClearSelection();
      FreeAnchor();
      DrawGobsForExtent(nullptr);
      GstPS.edit_state = ES_NONE;
      break;
  }
}

}  // namespace

// Every dial and bar is flagged before the step runs, because the steps redraw as they go and any
// gauge touched by that redraw must already carry its flags.
void EditingObject() {
  MarkAllDialGobForUpdate();
  switch (GstPS.event) {
    case EV_PRESS:
    case EV_SHIFT_PRESS: Press(); break;
    case EV_DRAG:
    case EV_NUDGE: Drag(); break;
    case EV_RELEASE:
    case EV_SHIFT_RELEASE: Release(); break;
    default: break;
  }
}

void MarkAllDialGobForUpdate() {
  for (Gob* gob = GstPS.drawing.head; gob != nullptr; gob = gob->next) {
    if (GobDialData* d = GobDial(gob)) d->flags |= DIAL_NEW_NEEDLE | DIAL_NEW_BANDS | DIAL_NEW_TICKS;
    if (GobBarData* b = GobBar(gob)) b->flags |= BAR_VALUE_ONLY | BAR_NEW_BANDS | BAR_NEW_TICKS;
  }
}

// Only objects lying wholly inside are marked, with touching edges counted as inside. A band drawn
// from (50,40) to (10,5) is stored as (10,5) to (50,40), and an object spanning exactly that is
// selected. Marks already set are kept.
void MarkGobSelectedInEditArea() {
  // Whichever way the rectangle was drawn, what it encloses is selected.
  const PhRect_t& a = GstPS.area;
  const PhRect_t r{{std::min(a.ul.x, a.lr.x), std::min(a.ul.y, a.lr.y)},
                   {std::max(a.ul.x, a.lr.x), std::max(a.ul.y, a.lr.y)}};
  // The reference a points at this same rectangle, so all four sorted values must be in r before
  // it is overwritten.
  GstPS.area = r;
  for (Gob* gob = GstPS.drawing.head; gob != nullptr; gob = gob->next) {
    const PhRect_t& e = gob->extent;
    if (e.ul.x >= r.ul.x && e.ul.y >= r.ul.y && e.lr.x <= r.lr.x && e.lr.y <= r.lr.y)
      gob->flags |= GOB_SELECTED;
  }
}

// Moves the marked objects and the area by the same step, which keeps the frame around them
// without measuring the extents again.
void AdjustEditAreaPosition(int dx, int dy) {
  AdjustSelectedGobPos(GstPS.drawing.head, dx, dy);
  GstPS.area.ul.x = S16(GstPS.area.ul.x + dx), GstPS.area.lr.x = S16(GstPS.area.lr.x + dx);
  GstPS.area.ul.y = S16(GstPS.area.ul.y + dy), GstPS.area.lr.y = S16(GstPS.area.lr.y + dy);
}

// A nonzero first replaces whatever area was left from earlier; later calls only enlarge it. A
// loop must therefore pass it for its first object alone, or the old area is merged in.
void NewEditAreaExtent(Gob* gob, int first) {
  if (first)
    GstPS.area = gob->extent;
  else
    MaxExtent(&GstPS.area, &gob->extent);
}

// ---- Handles -----------------------------------------------------------------------------------

void FreeAnchor() {
  // Pointer and count are reset together because AddHandle passes both on to realloc: a null
  // pointer with a count of zero starts a new block. Freeing when there are no handles is
  // harmless.
  free(GstPS.handles);
  GstPS.handles = nullptr;
  GstPS.handle_count = 0;
}

void AdjustForAnchor(PhRect_t* rect) { *rect = Widened(*rect, 3); }

// A square of 7 pixels centred on the point: x of 10 gives 7..13, both ends included. The 3 is the
// same margin the redraws widen by, so the two have to change together.
void SetAnchorExtent(PhRect_t* rect, int x, int y) {
  *rect = PhRect_t{{S16(x - 3), S16(y - 3)}, {S16(x + 3), S16(y + 3)}};
}

// In other states, such as moving or collecting, handles may exist and still answer
// IsClickOnAnchor, but they are not painted.
void DrawAnchor() {
  if (GstPS.edit_state != ES_ONE && GstPS.edit_state != ES_MULTIPLE &&
      GstPS.edit_state != ES_HANDLE)
    return;
  ps::CanvasContext();
  PgSetStrokeColor(0xFFFFFF);
  PgSetFillColor(0xFF0000);
  PgSetStrokeWidth(1);
  for (int i = 0; i < GstPS.handle_count; ++i) PgDrawRect(&GstPS.handles[i].rect, Pg_DRAW_FILL_STROKE);
  PgFlush();
}

// Replaces the whole handle list, so handles of two objects never mix; a null object just removes
// them. The numbers given here are the ones AdjustGob receives for that type.
void AnchorGob(Gob* gob) {
  FreeAnchor();
  if (gob == nullptr) return;
  switch (gob->type) {
    case GT_Line: {
      GobBoxData* b = GobBox(gob);
      AddHandle(0, b->x1, b->y1);
      AddHandle(1, b->x2, b->y2);
      break;
    }
    case GT_Rect: case GT_Ellipse: case GT_Bevel: case GT_Bar: {
      GobBoxData* b = GobBox(gob);
      // Halving the difference gives the middle whichever corner comes first: 10 and 20 give 15,
      // and so do 20 and 10. Even numbers are the corners and odd ones the side middles, running
      // round the box from the first corner.
      const int mx = b->x1 + (b->x2 - b->x1) / 2, my = b->y1 + (b->y2 - b->y1) / 2;
      AddHandle(0, b->x1, b->y1);
      AddHandle(1, mx, b->y1);
      AddHandle(2, b->x2, b->y1);
      AddHandle(3, b->x2, my);
      AddHandle(4, b->x2, b->y2);
      AddHandle(5, mx, b->y2);
      AddHandle(6, b->x1, b->y2);
      AddHandle(7, b->x1, my);
      break;
    }
    case GT_Poly: case GT_Pipe: case GT_Bezier:
      // The handle number is the index of the point in the array.
      for (int i = 0; gob->points != nullptr && i < GobPoly(gob)->count; ++i)
        AddHandle(i, gob->points[i].x, gob->points[i].y);
      break;
    case GT_Chord: case GT_Pie: case GT_Arc: case GT_Dial: {
      GobArcData* a = GobArc(gob);
      // The end point has number 1 and the start point number 2, not the order their names
      // suggest.
      AddHandle(0, a->centre.x, a->centre.y);
      AddHandle(1, a->end.x, a->end.y);
      AddHandle(2, a->start.x, a->start.y);
      break;
    }
    case GT_Text:
      AddHandle(0, GobText(gob)->pos.x, GobText(gob)->pos.y);
      break;
    case GT_GroupStart: case GT_GroupEnd:
      AddHandle(0, gob->extent.lr.x, gob->extent.lr.y);
      break;
    default:
      break;
  }
  DrawAnchor();
}

void AnchorEditArea() {
  const PhRect_t& a = GstPS.area;
  // An area less than 9 pixels across either way gets no handle, as the 7-pixel square would cover
  // nearly all of it: corners 10 and 17 differ by 7 and are refused, 10 and 18 pass. The
  // differences are signed, so the corners must already be sorted.
  if (a.lr.x - a.ul.x <= 7 || a.lr.y - a.ul.y <= 7) return;
  FreeAnchor();
  AddHandle(0, a.lr.x, a.lr.y);
  DrawAnchor();
}

// Returns -1 for a hit and 0 otherwise. Where handles overlap, the one added first wins.
// GstPS.handle changes only on a hit, so after a miss it still holds an older number.
int IsClickOnAnchor(int x, int y) {
  for (int i = 0; i < GstPS.handle_count; ++i)
    if (AreCoordsInExtent(&GstPS.handles[i].rect, x, y)) {
      GstPS.handle = GstPS.handles[i].number;
      return -1;
    }
  return 0;
}

// ---- Readout -----------------------------------------------------------------------------------

void SetToolToSelected(Gob* gob) {
  if (gob == nullptr) return;
  const PhRect_t& e = gob->extent;
  switch (gob->type) {
    case GT_Line: case GT_Rect: case GT_Ellipse: case GT_Bevel: case GT_Bar: {
      GobBoxData* b = GobBox(gob);
      // Sizes in pixels, as they read while the object is drawn and as W and H take them.
      ChangeToolBar(b->x1, b->y1, b->x2 - b->x1 + 1, b->y2 - b->y1 + 1);
      break;
    }
    case GT_Poly: case GT_Pipe: case GT_Bezier: case GT_Chord: case GT_Pie: case GT_Arc:
    case GT_Dial: case GT_Image: case GT_GroupStart: case GT_GroupEnd:
      ChangeToolBar(e.ul.x, e.ul.y, std::abs(e.lr.x - e.ul.x) + 1, std::abs(e.lr.y - e.ul.y) + 1);
      break;
    case GT_Text:
      // A text shows its position but has no size to type; TypedWhole shows the same PS_NO_VALUE
      // as blanks.
      ChangeToolBar(GobText(gob)->pos.x, GobText(gob)->pos.y, PS_NO_VALUE, PS_NO_VALUE);
      break;
    default:
      return;
  }
  ps::ShowNumber("SelGobID", static_cast<long>(gob->id));
  ps::ShowText("str_GOBType", TypeName(gob));
  // The position, id and type name above apply to markers too, but the colour and width fields
  // below are read from the object's data, so markers and objects without data stop here.
  if (IsGroupMarker(gob) || gob->data == nullptr) return;
  GobCommon* c = GobColours(gob);
  GstPS.stroke = static_cast<uint32_t>(c->colour);
  GstPS.fill = static_cast<uint32_t>(c->fill);
  ps::ShowColour("Stroke", GstPS.stroke);
  ps::ShowColour("Fill", GstPS.fill);
  if (gob->type != GT_Text && gob->type != GT_Image) {
    // The field takes the widths the object keeps.
    ps::SetRange(ToolsWidget("LineThickness"), 0, ps::LineWidthLimit(gob->type));
    ps::ShowNumber("LineThickness", static_cast<GobShape*>(gob->data)->width);
  }
  // The switch is set when the object is not filled, the reverse of what its name suggests.
  ps::ShowState("FillOnOff", (gob->flags & GOB_NO_FILL) != 0);
}

// The callers pass null for the coordinate that was not typed. The old area is saved before the
// move and widened, so the redraw also clears the handles at the old place.
void MoveSelectedGob(Gob* gob, const int* x, const int* y) {
  if (gob == nullptr) return;
  GstPS.modified = 1;
  GstPS.previous_area = Widened(GstPS.area, 3);
  SetGobPosition2(gob, x, y);
  GstPS.area = gob->extent;
  RedrawUnion(GstPS.previous_area, GstPS.area);
}

namespace {
// A position or size typed in the Tools window: a whole number within low..high, or refused in
// words with the field showing the number kept ("12,5" is no pixel, "12a" no number, 70000 no
// drawing coordinate). A blank field is nothing typed.
bool TypedWhole(const char* field, const char* text, long long low, long long high, int kept,
                int* out) {
  long long value = 0;
  if (text != nullptr && TextToWhole(text, low, high, &value)) {
    *out = static_cast<int>(value);
    return true;
  }
  // Tested only after the parse has failed, so an empty or blank field returns quietly, without a
  // message and with out untouched.
  if (text == nullptr || text[strspn(text, " \t")] == '\0') return false;
  // The text is parsed a second time only to learn why it was refused, which the message is worded
  // from.
  ps::TellWords(TypedWholeRefusal(TypedTextToWhole(text, low, high, nullptr), text, low, high));
  char shown[16];
  if (kept == PS_NO_VALUE) snprintf(shown, sizeof shown, "     ");
  else snprintf(shown, sizeof shown, "%5d", kept);
  ps::ShowText(field, shown);
  return false;
}
}  // namespace

namespace {
// The positions a typed X (Y) may take: the selected object, its reference point put there
// (the point SetGobPosition2 places: a box's first corner, a line's first point, an arc's
// centre, a text's position, else its extent's corner), stays within the drawing's
// coordinates; past them its far side would be held at the edge and the object squashed.
void PositionRange(bool x, long long* low, long long* high) {
  *low = INT16_MIN, *high = INT16_MAX;
  // Outside edit mode, or with nothing selected, the number only has to fit a 16-bit coordinate.
  Gob* gob = GstPS.mode == PS_MODE_EDIT ? GstPS.selected : nullptr;
  if (gob == nullptr) return;
  // The reference point seldom coincides with the extent's edge, so it is kept apart from it.
  // Types that match no test below, and markers of nested groups, keep the full range.
  int at = 0;
  if (GobBoxData* box = GobBox(gob)) at = x ? box->x1 : box->y1;
  else if (GobPoly(gob) != nullptr && gob->points != nullptr) at = x ? gob->points[0].x : gob->points[0].y;
  else if (GobArcData* arc = GobArc(gob)) at = x ? arc->centre.x : arc->centre.y;
  else if (GobTextData* t = GobText(gob)) at = x ? t->pos.x : t->pos.y;
  else if (GobImage(gob) != nullptr || (IsGroupMarker(gob) && gob->level == 0)) at = x ? gob->extent.ul.x : gob->extent.ul.y;
  else return;
  // The limits shrink by the distance from the reference point to each side. For an extent of
  // 90..150 with the point at 100, low becomes -32768 + 10 = -32758 and high becomes 32767 - 50 =
  // 32717.
  const int first = x ? gob->extent.ul.x : gob->extent.ul.y, last = x ? gob->extent.lr.x : gob->extent.lr.y;
  *low = std::max<long long>(*low, static_cast<long long>(INT16_MIN) + at - std::min(first, last));
  *high = std::min<long long>(*high, static_cast<long long>(INT16_MAX) - (std::max(first, last) - at));
}
}  // namespace

void XPos(const char* text) {
  long long low, high;
  PositionRange(true, &low, &high);
  // X is both the value shown again after a refusal and the place the new one goes, so a refused
  // entry leaves it unchanged. In other modes the accepted number is only stored.
  if (!TypedWhole("X", text, low, high, X, &X)) return;
  if (GstPS.mode == PS_MODE_EDIT) MoveSelectedGob(GstPS.selected, &X, nullptr);
}

void YPos(const char* text) {
  long long low, high;
  PositionRange(false, &low, &high);
  if (!TypedWhole("Y", text, low, high, Y, &Y)) return;
  if (GstPS.mode == PS_MODE_EDIT) MoveSelectedGob(GstPS.selected, nullptr, &Y);
}

namespace {
void SetSize(const char* text, bool width) {
  if (GstPS.mode != PS_MODE_EDIT) return;
  // The size goes as far as the drawing's coordinates from the object's first corner (its
  // extent's for other types): past them the far corner would wrap round to the other side.
  Gob* sized = GstPS.selected;
  long long high = 65535;
  if (sized != nullptr) {
    const GobBoxData* box = GobBox(sized);
    const int from = box != nullptr ? (width ? box->x1 : box->y1)
                                    : (width ? sized->extent.ul.x : sized->extent.ul.y);
    // Sizes count both end pixels, hence the 1: from 100 the largest is 32767 - 100 + 1 = 32668,
    // which puts the far edge at 100 + 32668 - 1 = 32767.
    high = std::min<long long>(high, static_cast<long long>(INT16_MAX) - from + 1);
  }
  int value = 0;
  if (!TypedWhole(width ? "W" : "H", text, 1, high, width ? W : H, &value)) return;
  (width ? W : H) = value;
  Gob* gob = GstPS.selected;
  if (gob == nullptr) return;
  GstPS.modified = 1;
  const PhRect_t old = gob->extent;
  // The zero marks the dimension that was not typed.
  ChangeGobSize(gob, width ? value : 0, width ? 0 : value);
  SetGobExtent(gob);
  RedrawUnion(old, gob->extent);
}
}  // namespace

void Width(const char* text) { SetSize(text, true); }
void Height(const char* text) { SetSize(text, false); }

void SelectedGobID(int id) {
  Gob* gob = FindGobId(static_cast<uint32_t>(id), &GstPS.drawing);
  if (gob == nullptr) return;
  // Read before SelectOnly replaces the selection. With nothing selected before, the object's own
  // extent stands in. An unknown id has already returned, leaving the selection as it was.
  const PhRect_t old = GstPS.selected != nullptr ? GstPS.selected->extent : gob->extent;
  SelectOnly(gob);
  RedrawUnion(old, GstPS.area);
}

// Unless groups are entered, a group counts as one object, represented by its end marker. In the
// list A, start, B, C, end, the step from end goes straight to A, past the start marker of the
// same level.
Gob* NextGobBehind(Gob* gob) {
  if (gob == nullptr) return nullptr;
  if (!GstPS.enter_groups && gob->type == GT_GroupEnd) {
    Gob* g = gob->prev;
    while (g != nullptr && !(g->type == GT_GroupStart && g->level == gob->level)) g = g->prev;
    return g != nullptr ? g->prev : nullptr;
  }
  return gob->prev;
}

// The mirror of NextGobBehind: in A, start, B, C, end, the step from A lands on end, not start, so
// both directions select a group by the same marker. With groups entered it is simply the next
// object.
Gob* NextGobInFront(Gob* gob) {
  if (gob == nullptr) return nullptr;
  Gob* g = gob->next;
  if (!GstPS.enter_groups && g != nullptr && g->type == GT_GroupStart) {
    const int level = g->level;
    while (g != nullptr && !(g->type == GT_GroupEnd && g->level == level)) g = g->next;
  }
  return g;
}

namespace {
void StepSelection(bool behind) {
  Gob* from = GstPS.selected;
  if (from == nullptr) return;
  Gob* g = behind ? NextGobBehind(from) : NextGobInFront(from);
  // Only objects overlapping the current area qualify, so the steps go through a pile of objects
  // and not the whole drawing. When none is left the selection stays as it is.
  while (g != nullptr && !ExtentsOverlap(&g->extent, &GstPS.area))
    g = behind ? NextGobBehind(g) : NextGobInFront(g);
  if (g == nullptr) return;
  // Both are copied before SelectOnly overwrites GstPS.area; they tell what to repaint at the old
  // place.
  const PhRect_t area = Widened(GstPS.area, 3), old = from->extent;
  SelectOnly(g);
  PhRect_t all = *RedrawExtent(&area, &old);
  DrawGobsForExtent(RedrawExtent(&all, &g->extent));
  DrawExtentBoundary(&g->extent);
  if (DrawFrameWindow() != nullptr) PtWindowFocus(DrawFrameWindow());
}
}  // namespace

void SelectObjectBehind() { StepSelection(true); }
void SelectObjectInFront() { StepSelection(false); }
void EnterSelectedGroups(int on) { GstPS.enter_groups = static_cast<uint16_t>(on ? 1 : 0); }

// ---- Operations --------------------------------------------------------------------------------

void DoEditMenu(const char* tag) {
  if (tag == nullptr) return;
  // Only the first letter of the tag counts, and it must be a capital; D is the cut and C the
  // copy.
  switch (tag[0]) {
    case 'B': ToBack(); break;
    case 'C': Copy(); break;
    case 'D': Cut(); break;
    case 'F': ToFront(); break;
    case 'O': FormatSelectedObject(); break;
    case 'P': Paste(); break;
    case 'U': Undo(); break;
    default: break;
  }
}

// Walking from the tail keeps the moved objects in their order: in A B C D with B and D selected,
// D goes to the back first, then B behind it, giving B D A C. The walk then meets D again, and
// GOB_MOVED keeps it from being moved twice.
void ToBack() {
  if (GstPS.mode != PS_MODE_EDIT) return;
  for (Gob* gob = GstPS.drawing.tail; gob != nullptr;) {
    Gob* prev = gob->prev;
    if ((gob->flags & GOB_SELECTED) && !(gob->flags & GOB_MOVED)) {
      MoveGobToBack(gob, &GstPS.drawing);
      GstPS.modified = 1;
    }
    gob = prev;
  }
  ClearGobMovedFlag(&GstPS.drawing);
  DrawGobsForExtent(nullptr);
}

// The mirror of ToBack, walking from the head for the same reason: A B C D with A and C selected
// ends as B D A C. The flags are cleared after the loop so that the next call starts fresh.
void ToFront() {
  if (GstPS.mode != PS_MODE_EDIT) return;
  for (Gob* gob = GstPS.drawing.head; gob != nullptr;) {
    Gob* next = gob->next;
    if ((gob->flags & GOB_SELECTED) && !(gob->flags & GOB_MOVED)) {
      MoveGobToFront(gob, &GstPS.drawing);
      GstPS.modified = 1;
    }
    gob = next;
  }
  ClearGobMovedFlag(&GstPS.drawing);
  DrawGobsForExtent(nullptr);
}

namespace {
// A copy of the object with the id given.
Gob* CopyGob(Gob* gob, uint32_t id);
}  // namespace

// Takes a fresh id from the drawing's counter for each duplicate, so ids stay distinct;
// FormatSelectedObject calls CopyGob directly to avoid using one up.
Gob* DupGob(Gob* gob) { return gob != nullptr ? CopyGob(gob, ++GstPS.last_id) : nullptr; }

namespace {
// The fixed-size data is copied as a block, then points, font, text and scale get storage of their
// own, so either object can be freed without harming the other. The selected mark is copied with
// the flags, but the list links are not.
Gob* CopyGob(Gob* gob, uint32_t id) {
  Gob* dup = AllocGob(gob->type);
  if (gob->data != nullptr && dup->data != nullptr)
    memcpy(dup->data, gob->data, static_cast<size_t>(GetGobDataSize(gob->type)));
  dup->flags = gob->flags;
  dup->level = gob->level;
  dup->extent = gob->extent;
  dup->id = id;
  if (GobPoly(gob) != nullptr && gob->points != nullptr) {
    // The array holds one point more than count, and that point must come along: a count of 4
    // means 5 points.
    const size_t n = GobPoly(gob)->count + 1u;
    dup->points = static_cast<PhPoint_t*>(malloc(n * sizeof(PhPoint_t)));
    if (dup->points == nullptr) MemoryProblem();
    memcpy(dup->points, gob->points, n * sizeof(PhPoint_t));
  }
  if (GobDialData* d = GobDial(dup)) {
    // The scale is allocated anew instead of shared, and the flags are set because nothing has
    // been worked out for the copy yet.
    dup->scale = AllocSegmentedScaleInfo();
    d->flags |= DIAL_NEW_NEEDLE | DIAL_NEW_BANDS | DIAL_NEW_TICKS;
  }
  if (GobBarData* b = GobBar(dup)) {
    dup->scale = AllocSegmentedScaleInfo();
    b->flags |= BAR_NEW_VALUE | BAR_NEW_BANDS | BAR_NEW_TICKS;
  }
  if (GobTextData* t = GobText(dup)) {
    dup->font = strdup(gob->font != nullptr ? gob->font : "helv12");
    if (dup->font == nullptr) MemoryProblem();
    t->font_length = static_cast<uint16_t>(strlen(dup->font) + 1);
    if (gob->text != nullptr) {
      // The length came over with the data block and the buffer is two bytes per unit plus two: a
      // length of 5 takes 12 bytes.
      const size_t n = 2u * t->text_length + 2;
      dup->text = static_cast<char*>(malloc(n));
      if (dup->text == nullptr) MemoryProblem();
      memcpy(dup->text, gob->text, n);
    }
  }
  if (GobImageData* im = GobImage(dup)) {
    if ((im->image_flags & IMAGE_DYNAMIC) && gob->symbol != nullptr) {
      // The copy's own symbol is made as the original's was: transparent only when it is.
      const int transparent = (im->image_flags & IMAGE_TRANSPARENT) ? 1 : 0;
      dup->symbol = QvLoadRotatedSymbol(im->group, im->name, im->ext, 3,
                                        static_cast<PgColor_t>(im->key_colour), transparent,
                                        transparent, im->rotation);
      // Without a symbol of its own the copy must not stay marked dynamic.
      if (dup->symbol == nullptr) im->image_flags &= ~IMAGE_DYNAMIC;
    } else {
      dup->symbol = gob->symbol;
      // A shared handle is freed only by its owner.
      if (dup->symbol != nullptr && !(dup->symbol->options & QV_SYMBOL_LISTED)) dup->symbol = nullptr;
    }
  }
  return dup;
}
}  // namespace

void ClearCopyBuffer() { ClearList(&GstPS.copy.head, &GstPS.copy.tail); }

void AdjustPosOfGobsInCopyBuffer(int dx, int dy) {
  for (Gob* g = GstPS.copy.head; g != nullptr; g = g->next) AdjustGobPosition(g, dx, dy);
}

void CopySelectedToCopyBuffer() {
  ClearCopyBuffer();
  for (Gob* gob = GstPS.drawing.head; gob != nullptr; gob = gob->next) {
    if (!(gob->flags & GOB_SELECTED)) continue;
    // The duplicate is made before the mark is cleared on the original. Copying with nothing
    // selected still empties the buffer, since it is cleared first.
    AddGobToList(DupGob(gob), &GstPS.copy.head, &GstPS.copy.tail);
    gob->flags &= ~GOB_SELECTED;
  }
}

void Copy() {
  if (GstPS.mode != PS_MODE_EDIT) return;
  CopySelectedToCopyBuffer();
}

void Paste() {
  if (GstPS.mode != PS_MODE_EDIT || GstPS.copy.head == nullptr) return;
  GstPS.modified = 1;
  ps::ClearSelection();
  // The pasted copies are what is selected now: the object selected before is no longer the
  // one the position, size, rotation and properties act on, nor are its handles shown.
  GstPS.selected = nullptr;
  FreeAnchor();
  bool first = true;
  // Each paste lands 10 pixels further right and down.
  AdjustPosOfGobsInCopyBuffer(10, 10);
  for (Gob* g = GstPS.copy.head; g != nullptr; g = g->next) {
    // The drawing gets a duplicate with a new id and the buffer keeps its own object, so the same
    // copy can be pasted again and again.
    Gob* dup = DupGob(g);
    dup->flags |= GOB_SELECTED;
    AddGobToDrawing(dup, &GstPS.drawing);
    NewEditAreaExtent(dup, first);
    first = false;
  }
  GstPS.previous_area = GstPS.area;
  RedrawWithFrame();
  // The copies now follow the pointer until the next release. Setting last to the current pointer
  // makes the first drag step count from here; from an older press the copies would jump.
  GstPS.edit_state = ES_MOVING_MULTIPLE;
  GstPS.last = GstPS.pointer;
}

void ClearUndoBuf() {
  // Has to come before ClearList, as it works through the same list of objects.
  DelGobsDynamics(GstPS.undo.head);
  ClearList(&GstPS.undo.head, &GstPS.undo.tail);
}

namespace {

// The matching marker of a group marker: same level and extent, walking away from it.
Gob* Matching(Gob* marker) {
  // Only type and level are compared, not the extent. The level is enough because nested groups
  // have a higher one: from the outer start in start 0, start 1, end 1, end 0, the walk passes end
  // 1 and stops at end 0.
  const bool forward = marker->type == GT_GroupStart;
  const int want = forward ? GT_GroupEnd : GT_GroupStart;
  for (Gob* g = forward ? marker->next : marker->prev; g != nullptr; g = forward ? g->next : g->prev)
    if (g->type == want && g->level == marker->level) return g;
  return nullptr;
}

// Both ends are marked. The marker nearer the head must come first, otherwise the marking runs to
// the end of the list.
void SelectRun(Gob* from, Gob* to) {
  for (Gob* g = from; g != nullptr; g = g->next) {
    g->flags |= GOB_SELECTED;
    if (g == to) break;
  }
}

// Widens the selection to whole groups, and to enclosing groups holding nothing else.
void SelectWholeGroups() {
  for (Gob* g = GstPS.drawing.head; g != nullptr; g = g->next) {
    if (!(g->flags & GOB_SELECTED) || !IsGroupMarker(g)) continue;
    Gob* other = Matching(g);
    if (other == nullptr) continue;
    if (g->type == GT_GroupStart) SelectRun(g, other);
    else SelectRun(other, g);
  }
  // Repeated because completing an inner group can complete the one around it. The outer start is
  // met first, while the inner markers are still unmarked, so it is only caught on the next round.
  // Each further round needs a newly marked group, so the loop ends.
  bool grown = true;
  while (grown) {
    grown = false;
    for (Gob* g = GstPS.drawing.head; g != nullptr; g = g->next) {
      if (g->type != GT_GroupStart || (g->flags & GOB_SELECTED)) continue;
      Gob* end = Matching(g);
      if (end == nullptr) continue;
      bool all = true;
      for (Gob* m = g->next; m != end && all; m = m->next) all = m->flags & GOB_SELECTED;
      if (all && g->next != end) {
        g->flags |= GOB_SELECTED;
        end->flags |= GOB_SELECTED;
        grown = true;
      }
    }
  }
}

}  // namespace

void Cut() {
  if (GstPS.mode != PS_MODE_EDIT) return;
  // Only the latest cut can be undone; what an earlier one left here is discarded, even if nothing
  // is selected now.
  ClearUndoBuf();
  SelectWholeGroups();
  int base = 0;
  Gob* group_end = nullptr;
  for (Gob* g = GstPS.drawing.head; g != nullptr;) {
    Gob* next = g->next;
    if (g->flags & GOB_SELECTED) {
      if (group_end == nullptr) {
        // Levels are stored relative to where each run was taken from, so it comes back at the
        // outermost level: a group at level 1 with members at 2 is kept as 0 and 1. The base is
        // held until that group's end marker has passed.
        base = g->level;
        // The end must be found now, while the group is still linked in the drawing and its levels
        // are unchanged.
        if (g->type == GT_GroupStart) group_end = Matching(g);
      }
      const bool closes = g == group_end;
      GstPS.modified = 1;
      RemoveGob(g, &GstPS.drawing);
      g->level = static_cast<int16_t>(g->level - base);
      g->flags &= ~GOB_SELECTED;
      // The object itself moves to the undo list, neither copied nor freed, so Undo brings back
      // the same object with its id.
      AddGobToList(g, &GstPS.undo.head, &GstPS.undo.tail);
      if (closes) group_end = nullptr;
    }
    g = next;
  }
  ps::ClearSelection();
  GstPS.selected = nullptr;
  GstPS.edit_state = ES_NONE;
  FreeAnchor();
  DrawGobsForExtent(nullptr);
}

void Undo() {
  if (GstPS.mode != PS_MODE_EDIT || GstPS.undo.head == nullptr) return;
  GstPS.modified = 1;
  bool first = true;
  for (Gob* g = GstPS.undo.head; g != nullptr;) {
    Gob* next = g->next;
    AddGobToDrawing(g, &GstPS.drawing);
    NewEditAreaExtent(g, first);
    first = false;
    g = next;
  }
  // The objects belong to the drawing now, so the list is only forgotten; clearing it with
  // ClearUndoBuf would destroy them. It also makes a second undo do nothing.
  GstPS.undo.head = GstPS.undo.tail = nullptr;
  GstPS.previous_area = GstPS.area;
  RedrawWithFrame();
  ps::ClearSelection();
}

// The copy buffer serves as the workbench, so whatever was copied before is lost, even when
// nothing is selected. With B and D selected it is built up as start, B, D, end, the members one
// level deeper, and then handed over to the drawing.
void DoGroup() {
  if (GstPS.mode != PS_MODE_EDIT) return;
  ClearCopyBuffer();
  Gob* start = nullptr;
  for (Gob* g = GstPS.drawing.head; g != nullptr;) {
    Gob* next = g->next;
    if (g->flags & GOB_SELECTED) {
      if (start == nullptr) {
        start = AllocGob(GT_GroupStart);
        start->id = ++GstPS.last_id;
        start->extent = g->extent;
        AddGobToList(start, &GstPS.copy.head, &GstPS.copy.tail);
      }
      RemoveGob(g, &GstPS.drawing);
      g->level = static_cast<int16_t>(g->level + 1);
      g->flags &= ~GOB_SELECTED;
      AddGobToList(g, &GstPS.copy.head, &GstPS.copy.tail);
    }
    g = next;
  }
  if (start == nullptr) return;
  GstPS.modified = 1;
  Gob* end = AllocGob(GT_GroupEnd);
  end->id = ++GstPS.last_id;
  AddGobToList(end, &GstPS.copy.head, &GstPS.copy.tail);
  bool first = true;
  for (Gob* g = GstPS.copy.head; g != nullptr;) {
    Gob* next = g->next;
    AddGobToDrawing(g, &GstPS.drawing);
    // Markers are left out because the new end marker has no extent yet; the area is measured from
    // the real objects and then given to both new markers.
    if (!IsGroupMarker(g)) {
      NewEditAreaExtent(g, first);
      first = false;
    }
    g = next;
  }
  GstPS.copy.head = GstPS.copy.tail = nullptr;
  // Both markers are the ones made here: a group grouped again has markers of its own between
  // them, which keep their extent.
  start->extent = GstPS.area;
  end->extent = GstPS.area;
  ps::ClearSelection();
  GstPS.selected = nullptr;
  GstPS.edit_state = ES_NONE;
  FreeAnchor();
  GstPS.previous_area = GstPS.area;
  DrawGobsForExtent(&GstPS.area);
}

// Takes off one level of the selected groups: start 0, A 1, start 1, B 2, end 1, end 0 becomes A
// 0, start 0, B 1, end 0. The inner group survives, now as an outermost one.
void UnGroup() {
  if (GstPS.mode != PS_MODE_EDIT) return;
  for (Gob* g = GstPS.drawing.head; g != nullptr;) {
    Gob* next = g->next;
    if (g->flags & GOB_SELECTED) {
      GstPS.modified = 1;
      if (IsGroupMarker(g) && g->level == 0) {
        // Cleared before the marker is freed, or the selection would point at released memory.
        if (GstPS.selected == g) GstPS.selected = nullptr;
        RemoveGob(g, &GstPS.drawing);
        FreeGob(g);
      } else {
        if (g->level > 0) g->level = static_cast<int16_t>(g->level - 1);
        g->flags &= ~GOB_SELECTED;
      }
    }
    g = next;
  }
  for (Gob* g = GstPS.drawing.head; g != nullptr; g = g->next)
    if (g->type == GT_GroupStart && g->level == 0) SetGobExtent(g);
}

namespace {
// Works on the single selected object only; a multiple selection leaves GstPS.selected empty and
// nothing happens. Dials and bars are left as they are. The old extent is saved first so that the
// redraw covers both shapes.
void Turn(void (*op)(Gob*, int, int)) {
  Gob* gob = GstPS.selected;
  if (gob == nullptr || gob->type == GT_Dial || gob->type == GT_Bar) return;
  GstPS.modified = 1;
  const PhRect_t old = gob->extent;
  op(gob, 0, 0);
  SetGobExtent(gob);
  RedrawUnion(old, gob->extent);
}
}  // namespace

void Rotate() { Turn(CWRotateGOB); }
void Hflip() { Turn(HFlipGOB); }
void Vflip() { Turn(VFlipGOB); }

void FormatSelectedObject() {
  Gob* gob = GstPS.selected;
  if (gob == nullptr) return;
  switch (gob->type) {
    case GT_Line: case GT_Pipe: case GT_GroupStart: case GT_GroupEnd: return;
    default: break;
  }
  // The dialog works on a copy, so any result other than 1 leaves the object untouched.
  Gob* dup = CopyGob(gob, gob->id);  // the dialog's copy takes no id of its own
  GstPS.dialog_object = dup;
  const PhRect_t old = gob->extent;
  if (OpenPropertyDialog(dup) == 1) {
    // Swapping instead of copying settles ownership: the object takes the edited buffers and the
    // copy gets the old ones, which FreeGob(dup) then releases. The object's id, level and place
    // in the list stay its own.
    std::swap(gob->data, dup->data);
    std::swap(gob->points, dup->points);
    std::swap(gob->font, dup->font);
    std::swap(gob->text, dup->text);
    std::swap(gob->symbol, dup->symbol);
    gob->flags = dup->flags;
    gob->extent = dup->extent;
    GstPS.modified = 1;
    SetToolToSelected(gob);
  }
  // Reset before the copy is freed, so that nothing can reach it through GstPS afterwards.
  GstPS.dialog_object = nullptr;
  FreeGob(dup);
  SetGobExtent(gob);
  RedrawUnion(old, gob->extent);
}
