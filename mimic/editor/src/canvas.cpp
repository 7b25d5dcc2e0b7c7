// The canvas: events turned into editor steps, modes and tools, the construction of new objects,
// the canvas redraw, the position readout and the stroke, fill, width and no-fill settings.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/paths.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "mimic/objects/gauges.h"
#include "mimic/objects/gobdraw.h"
#include "mimic/objects/gobfile.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "suite/dvldial.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvsymbol.h"
#include "toolkit/qvsymsel.h"

int bMouseFlag;
PhPoint_t stTemp;
// The symbol the image template shows (listed: shared by the images placed from it).
static QvSymbol* gTemplateSymbol = nullptr;

namespace {

// The line width field takes what an object of the tool keeps: an object chosen before (a
// bevel's 15) no longer limits the next one drawn.
void ShowToolWidthRange() {
  ps::SetRange(ToolsWidget("LineThickness"), 0, ps::LineWidthLimit(GstPS.tool));
}

constexpr unsigned char kDash[2] = {32, 4};
bool gRegionTaken = false;

short S16(int v) { return static_cast<short>(v); }

bool IsBoxTool(int type) {
  return type == GT_Line || type == GT_Rect || type == GT_Ellipse || type == GT_Bevel ||
         type == GT_Bar;
}
bool IsPolyTool(int type) { return type == GT_Poly || type == GT_Pipe || type == GT_Bezier; }
bool IsArcTool(int type) {
  return type == GT_Chord || type == GT_Pie || type == GT_Arc || type == GT_Dial;
}

PhRect_t Whole() {
  return PhRect_t{{0, 0},
                  {S16(GstPS.drawing.header.width - 1), S16(GstPS.drawing.header.height - 1)}};
}

// A point more for the polygon; one that has as many as its count can hold moves its last
// point instead (the count would start again at 0).
void AppendPoint(Gob* gob, PhPoint_t p) {
  GobPolyData* poly = GobPoly(gob);
  if (poly->count == UINT16_MAX) {
    gob->points[poly->count - 1] = gob->points[poly->count] = p;
    return;
  }
  const int count = poly->count + 1;
  auto* points = static_cast<PhPoint_t*>(realloc(gob->points, (count + 1) * sizeof(PhPoint_t)));
  if (points == nullptr) MemoryProblem();
  gob->points = points;
  points[count - 1] = p;
  points[count] = p;
  poly->count = static_cast<uint16_t>(count);
}

// The drawing changes when an object enters it: a press, drag or release that ends with nothing
// placed (a text cancelled, a symbol released off the drawing) changes nothing to save.
void Finish(Gob* gob) {
  GstPS.modified = 1;
  SetGobExtent(gob);
  AddGobToDrawing(gob, &GstPS.drawing);
  GstPS.building = nullptr;
  DrawGobsForExtent(&gob->extent);
}

// The object under construction dropped: it was never in the drawing.
void Abandon(Gob* gob) {
  if (GstPS.building == gob) GstPS.building = nullptr;
  const PhRect_t old = gob->extent;
  FreeGob(gob);
  DrawGobsForExtent(&old);
}

// Released off the drawing (the window system gives the release to the canvas pressed in,
// wherever it is), an object would lie where nothing shows it: placed only when it overlaps the
// drawing. A text, not yet written, is judged at its position.
bool OnTheDrawing(Gob* gob) {
  SetGobExtent(gob);
  const PhRect_t whole = Whole();
  return ExtentsOverlap(&gob->extent, &whole);
}

// Whether the mimic was marked changed before the group being placed entered it: the group
// taken out again leaves the mark as it was.
int32_t gModifiedBeforeGog = 0;

// A group placed from the library taken out of the drawing again: its start marker, its members
// and its end marker, which the placing appended.
void RemovePlacedGroup(Gob* start) {
  GstPS.modified = gModifiedBeforeGog;
  const PhRect_t old = start->extent;
  const auto level = start->level;  // the start marker is freed first
  for (Gob* g = start; g != nullptr;) {
    Gob* next = g->next;
    const bool end = g != start && g->type == GT_GroupEnd && g->level == level;
    RemoveGob(g, &GstPS.drawing);
    FreeGob(g);
    if (end) break;
    g = next;
  }
  DrawGobsForExtent(&old);
}

// An object made in one stroke (a box, a symbol, a text) is under construction only from its
// press to its release. One still there at a press or a tool choice lost its release (the menu
// button's menu, opened while the select button was held, took it): it is dropped, so that the
// press makes an object of the tool and symbol chosen now. Polylines and arcs take several
// strokes, and a placed group is in the drawing already.
bool LostItsRelease(const Gob* gob) {
  return gob != nullptr && (IsBoxTool(gob->type) || gob->type == GT_Image || gob->type == GT_Text);
}

// A new object of the tool with its type's preparations.
Gob* NewObject(int tool) {
  Gob* gob = AllocGob(tool);
  if (IsPolyTool(tool)) {
    gob->points = static_cast<PhPoint_t*>(calloc(2, sizeof(PhPoint_t)));
    if (gob->points == nullptr) MemoryProblem();
  } else if (tool == GT_Chord || tool == GT_Pie || tool == GT_Arc) {
    bMouseFlag = 0;
  } else if (tool == GT_Dial) {
    bMouseFlag = 0;
    gob->scale = AllocSegmentedScaleInfo();
    GobDial(gob)->flags |= DIAL_NEW_NEEDLE | DIAL_NEW_BANDS | DIAL_NEW_TICKS;
  } else if (tool == GT_Bar) {
    gob->scale = AllocSegmentedScaleInfo();
    GobBar(gob)->flags |= BAR_VALUE_ONLY | BAR_NEW_BANDS | BAR_NEW_TICKS;
  } else if (tool == GT_Text) {
    const char* font = GstPS.text_font[0] != '\0' ? GstPS.text_font : "helv12";
    gob->font = strdup(font);
    if (gob->font == nullptr) MemoryProblem();
    GobText(gob)->font_length = static_cast<uint16_t>(strlen(font) + 1);
    gob->flags &= ~GOB_GRADIENT;
  } else if (tool == GT_Image) {
    memcpy(gob->data, &GstPS.image_template, sizeof(GobImageData));
    gob->symbol = gTemplateSymbol;
  }
  gob->id = ++GstPS.last_id;
  if (GstPS.no_fill) gob->flags |= GOB_NO_FILL;
  return gob;
}

void PressNew() {
  if (LostItsRelease(GstPS.building)) Abandon(GstPS.building);
  // The Symbol tool before a symbol is chosen (the first choice cancelled or not loaded): an
  // image of no symbol would be invisible and not selectable, and saved with the mimic.
  if (GstPS.building == nullptr && GstPS.tool == GT_Image &&
      (gTemplateSymbol == nullptr || GstPS.image_template.name[0] == '\0'))
    return;
  if (GstPS.building == nullptr && GstPS.tool != PS_TOOL_GOG) GstPS.building = NewObject(GstPS.tool);
  ps::Snap(&GstPS.press);
  const PhPoint_t p = GstPS.press;
  if (GstPS.tool == PS_TOOL_GOG && GstPS.building == nullptr) {
    GstPS.building = PlaceGog(p.x, p.y);
    ps::SetCursor(Ph_CURSOR_MOVE);
    return;
  }
  Gob* gob = GstPS.building;
  if (gob == nullptr) return;
  const int type = gob->type;
  if (type == GT_Bevel) reinterpret_cast<GobBevelData*>(gob->data)->bevel_colour = static_cast<int32_t>(GstPS.bevel);
  if ((IsBoxTool(type) && type != GT_Bar) || IsPolyTool(type) || (IsArcTool(type) && type != GT_Dial)) {
    GobShape* shape = static_cast<GobShape*>(gob->data);
    shape->colour = static_cast<int32_t>(GstPS.stroke);
    shape->fill = static_cast<int32_t>(GstPS.fill);
    shape->tint_colour = GreyScale(shape->colour);
    shape->tint_fill = GreyScale(shape->fill);
    // No wider than an object of the type keeps (a bevel's depth, a pipe's half width).
    shape->width = static_cast<int16_t>(std::min(GstPS.line_width, ps::LineWidthLimit(type)));
  }
  if (type == GT_Text) {
    GobText(gob)->colour = static_cast<int32_t>(GstPS.stroke);
    GobText(gob)->fill = static_cast<int32_t>(GstPS.fill);
  }
  if (IsBoxTool(type)) {
    GobBoxData* box = GobBox(gob);
    box->x1 = box->x2 = p.x;
    box->y1 = box->y2 = p.y;
    ChangeToolBar(p.x, p.y, 0, 0);
  } else if (IsPolyTool(type)) {
    bMouseFlag = 0;
  } else if (IsArcTool(type)) {
    if (!bMouseFlag) {
      GobArcData* arc = GobArc(gob);
      arc->centre = arc->start = arc->end = p;
    }
  } else if (type == GT_Text) {
    GobText(gob)->pos = p;
  } else if (type == GT_Image) {
    ps::SetCursor(Ph_CURSOR_MOVE);
    GobImage(gob)->anchor = p;
    gob->extent.ul = p;
    SetImageGobExtent(gob);
    DrawNewGob(gob);
  }
}

// A bar whose box changes builds its bands and scale anew at its new size (built once at the
// size of its first draw, they stayed there, squeezed into the top of the bar).
void BoxChanged(Gob* gob) {
  if (GobBarData* bar = GobBar(gob)) bar->flags |= BAR_VALUE_ONLY | BAR_NEW_BANDS | BAR_NEW_TICKS;
}

void DragNew() {
  Gob* gob = GstPS.building;
  if (gob == nullptr || gob->type == GT_Text) return;
  ps::Snap(&GstPS.pointer);
  const PhPoint_t p = GstPS.pointer;
  const int type = gob->type;
  if (IsBoxTool(type)) {
    GobBoxData* box = GobBox(gob);
    if (box->x2 != p.x || box->y2 != p.y) {
      const PhRect_t old = gob->extent;
      SetGobExtent(gob);
      DrawGobsForExtent(&old);
    }
    if (box->x2 != p.x || box->y2 != p.y) BoxChanged(gob);
    box->x2 = p.x, box->y2 = p.y;
    ChangeToolBar(box->x1, box->y1, box->x2 - box->x1 + 1, box->y2 - box->y1 + 1);
  } else if (IsPolyTool(type)) {
    if (!bMouseFlag) {
      bMouseFlag = 1;
      if (GobPoly(gob)->count == 0) AppendPoint(gob, GstPS.press);
      AppendPoint(gob, GstPS.press);
    }
    gob->points[GobPoly(gob)->count - 1] = p;
  } else if (IsArcTool(type)) {
    GobArcData* arc = GobArc(gob);
    arc->start = p;
    if (!bMouseFlag) arc->end = p;
  } else if (type == GT_Image) {
    // The image follows the pointer: its anchor takes the pointer point.
    const PhRect_t old = gob->extent;
    GobImage(gob)->anchor = p;
    DrawGobsForExtent(&old);
  } else if (type == GT_GroupStart) {
    const int dx = p.x - gob->extent.ul.x, dy = p.y - gob->extent.ul.y;
    const PhRect_t old = gob->extent;
    AdjustSelectedGobPos(GstPS.drawing.head, dx, dy);
    SetGobExtent(gob);
    DrawGobsForExtent(RedrawExtent(&old, &gob->extent));
    return;
  }
  DrawNewGob(gob);
}

void ReleaseNew() {
  Gob* gob = GstPS.building;
  if (gob == nullptr) return;
  ps::SetCursor(Ph_CURSOR_CROSSHAIR);
  const PhPoint_t r = GstPS.release;
  const int type = gob->type;
  if (IsBoxTool(type)) {
    if (GobBox(gob)->x2 != r.x || GobBox(gob)->y2 != r.y) BoxChanged(gob);
    GobBox(gob)->x2 = r.x, GobBox(gob)->y2 = r.y;
    Finish(gob);
  } else if (IsPolyTool(type)) {
    if (bMouseFlag)
      gob->points[GobPoly(gob)->count - 1] = r;
    else
      AppendPoint(gob, r);
    DrawNewGob(gob);
  } else if (IsArcTool(type)) {
    GobArcData* arc = GobArc(gob);
    if (!bMouseFlag) {
      bMouseFlag = 1;
      arc->start = arc->end = r;
      DrawNewGob(gob);
    } else {
      arc->start = r;
      UpdateArcGeometry(arc);
      Finish(gob);
    }
  } else if (type == GT_Text) {
    GobText(gob)->pos = r;
    // Released off the drawing, as a symbol is: the text would stand where nothing shows it,
    // its handle out of reach. It is not placed, and its dialog is not opened for it.
    if (!OnTheDrawing(gob)) {
      Abandon(gob);
      return;
    }
    GstPS.dialog_object = gob;
    if (OpenTextDialog(gob) == 1) {
      GstPS.dialog_object = nullptr;
      Finish(gob);
    } else {
      GstPS.dialog_object = nullptr;
      GstPS.building = nullptr;
      FreeGob(gob);
    }
  } else if (type == GT_Image) {
    GobImage(gob)->anchor = r;
    SetGobExtent(gob);
    if (OnTheDrawing(gob))
      Finish(gob);
    else
      Abandon(gob);
  } else if (type == GT_GroupStart) {
    GstPS.pointer = r;
    DragNew();
    ps::ClearSelection();
    GstPS.building = nullptr;
    // A group is in the drawing from its press: released off the drawing it goes again.
    if (!OnTheDrawing(gob)) RemovePlacedGroup(gob);
  }
}

}  // namespace

namespace ps {

GridSettings Grid() { return GridSettings{GstPS.grid.x, GstPS.grid.y, GstPS.grid.on}; }

void Snap(PhPoint_t* p) {
  if (!GstPS.grid.on) return;
  GridSettings g = Grid();
  // A spacing below 1 snaps with a step of 1.
  if (g.x < 1) g.x = 1;
  if (g.y < 1) g.y = 1;
  int x = p->x, y = p->y;
  SnapToGrid(&x, &y, &g);
  // A point snapped past the drawing's coordinates takes the grid point before: it wrapped to
  // the other side.
  if (x > 32767) x -= g.x;
  if (y > 32767) y -= g.y;
  if (x < -32768) x += g.x;
  if (y < -32768) y += g.y;
  p->x = S16(x), p->y = S16(y);
}

void ClearSelection() { ClearGobSelectedFlag(&GstPS.drawing); }

void DashedFrame(const PhRect_t& r) {
  if (r.lr.x - r.ul.x >= -2 && r.lr.x - r.ul.x <= 2 && r.lr.y - r.ul.y >= -2 &&
      r.lr.y - r.ul.y <= 2)
    return;
  ps::CanvasContext();
  PgSetStrokeColor(GstPS.grid.colour);
  PgSetStrokeWidth(1);
  PgSetFillColor(Pg_TRANSPARENT);
  PgSetStrokeDash(kDash, 2, 0x1000);
  PgDrawIRect(r.ul.x, r.ul.y, r.lr.x, r.lr.y, Pg_DRAW_STROKE);
  PgSetStrokeDash(nullptr, 0, 0x10000);
  PgFlush();
}

void CanvasContext() {
  if (PtWidget_t* canvas = DrawFrameWindow()) PgSetRegion(PtWidgetRid(canvas));
}

void ReadoutPoint(PhPoint_t p) { ChangeToolBar(p.x, p.y, PS_NO_VALUE, PS_NO_VALUE); }

void SymbolFile(char* out, size_t size, const GobImageData& image) {
  if (image.name[0] == '\0') {
    snprintf(out, size, "%s", "");
    return;
  }
  snprintf(out, size, "%s.%s", image.name, image.ext[0] != '\0' ? image.ext : "bmp");
}

bool SymbolFits(const char* group, const char* name, const char* ext) {
  // No name: the chooser was applied on a group without symbols, or before one was shown and
  // with none to go back to. Nothing is chosen.
  if (name[0] == '\0') return false;
  const GobImageData* t = nullptr;
  if (strlen(group) < sizeof t->group && strlen(name) < sizeof t->name && strlen(ext) < sizeof t->ext)
    return true;
  char text[256], limit[8];
  snprintf(limit, sizeof limit, "%zu", sizeof t->name - 1);
  QvFormatMsg(text, sizeof text, 29418, name, limit);
  PtMessageBox(ToolsWindow(), "PanelSmith", Utf8(text).c_str(), GszFont, Msg(30241).c_str());
  return false;
}

}  // namespace ps

// ---- Events ------------------------------------------------------------------------------------

int DrawEventHandler(PtWidget_t* widget, void*, PtCallbackInfo_t* info) {
  PhEvent_t* event = info != nullptr ? info->event : nullptr;
  if (event == nullptr) return Pt_CONTINUE;
  if (!gRegionTaken) {
    gRegionTaken = true;
    PgSetDrawBufferSize(0);
  }
  GstPS.event = EV_NONE;
  switch (event->type) {
    case Ph_EV_KEY: {
      auto* key = static_cast<PhKeyEvent_t*>(PhGetData(event));
      if (key == nullptr) break;
      if (key->key_flags & Pk_KF_Key_Down) {
        if (key->key_mods & Pk_KM_Ctrl) {
          switch (key->key_cap) {
            case 'b': ToBack(); break;
            case 'c': Copy(); break;
            case 'd': SetMode("1"); break;
            case 'e': SetMode("2"); break;
            case 'f': ToFront(); break;
            case 'g': DoGroup(); break;
            case 'h': Hflip(); break;
            case 'j': Vflip(); break;
            case 'l': SetMode("3"); break;
            case 'r': Rotate(); break;
            case 'u': UnGroup(); break;
            case 'v': Paste(); break;
            case 'x': Cut(); break;
            case 'z': Undo(); break;
            default: break;
          }
          return Pt_CONTINUE;
        }
        if (key->key_mods & Pk_KM_Shift) ShiftHeld = 1;
        if (GstPS.mode == PS_MODE_EDIT) {
          PhPoint_t& p = GstPS.pointer;
          int dx = 0, dy = 0;
          bool nudge = true;
          switch (key->key_sym) {
            case Pk_Left: dx = -1; break;
            case Pk_Right: dx = 1; break;
            case Pk_Up: dy = -1; break;
            case Pk_Down: dy = 1; break;
            case Pk_Home: dx = -1, dy = -1; break;
            case Pk_Prior: dx = 1, dy = -1; break;
            case Pk_Next: dx = 1, dy = 1; break;
            case Pk_End: dx = -1, dy = 1; break;
            case Pk_Return: nudge = false, Copy(); break;
            case Pk_Insert: nudge = false, Paste(); break;
            case Pk_Delete: nudge = false, Cut(); break;
            default: nudge = false; break;
          }
          if (nudge) {
            // A nudge moves by one pixel from where the selection is, snapped or not.
            GstPS.last = p;
            p.x = S16(p.x + dx), p.y = S16(p.y + dy);
            GstPS.event = EV_NUDGE;
          }
        }
      } else {
        if (ShiftHeld) GstPS.event = EV_RELEASE;
        ShiftHeld = 0;
      }
      break;
    }
    case Ph_EV_BUT_PRESS: {
      auto* ptr = static_cast<PhPointerEvent_t*>(PhGetData(event));
      if (ptr == nullptr) break;
      if (ptr->buttons == Ph_BUTTON_SELECT && ptr->click_count <= 1) {
        GstPS.press = GstPS.pointer = ptr->pos;
        GstPS.event = (ptr->key_mods & Pk_KM_Shift) ? EV_SHIFT_PRESS : EV_PRESS;
        if (GstPS.mode == PS_MODE_DYNAMIC) {
          AddLink(GstPS.press.x, GstPS.press.y);
          return Pt_CONTINUE;
        }
      } else if (ptr->buttons == Ph_BUTTON_MENU) {
        GstPS.event = EV_END;
      }
      break;
    }
    case Ph_EV_BUT_RELEASE: {
      auto* ptr = static_cast<PhPointerEvent_t*>(PhGetData(event));
      if (ptr == nullptr || event->subtype == Ph_EV_RELEASE_PHANTOM) break;
      GstPS.pointer = ptr->pos;
      if (ptr->buttons == Ph_BUTTON_MENU) {
        const char* tag = nullptr;
        if (GstPS.mode == PS_MODE_DYNAMIC) {
          if (ShowDynData(GstPS.pointer.x, GstPS.pointer.y)) break;
          tag = DvlDialogMenu(widget, nullptr, GszFont, "@EmdDyn");
          if (tag != nullptr && tag[0] >= '1' && tag[0] <= '3') SetMode(tag);
          else if (tag != nullptr && tag[0] == 'S') GroupSearchAndReplace();
        } else if (GstPS.mode == PS_MODE_EDIT) {
          tag = DvlDialogMenu(widget, nullptr, GszFont, "@EmdEdit");
          if (tag != nullptr && tag[0] >= '1' && tag[0] <= '3') SetMode(tag);
          if (tag != nullptr) DoEditMenu(tag);
          return Pt_CONTINUE;
        } else {
          tag = DvlDialogMenu(widget, nullptr, GszFont, "@EmdTools");
          if (tag != nullptr && tag[0] >= '1' && tag[0] <= '3') SetMode(tag);
          else if (tag != nullptr) SelectTool(tag);
        }
        break;
      }
      if (ptr->buttons == Ph_BUTTON_SELECT) {
        GstPS.release = GstPS.pointer;
        ps::Snap(&GstPS.release);
        GstPS.event = (ptr->key_mods & Pk_KM_Shift) ? EV_SHIFT_RELEASE : EV_RELEASE;
      }
      break;
    }
    case Ph_EV_PTR_MOTION_NOBUTTON: {
      auto* ptr = static_cast<PhPointerEvent_t*>(PhGetData(event));
      if (ptr != nullptr) stTemp = ptr->pos;
      break;
    }
    case Ph_EV_PTR_MOTION_BUTTON: {
      auto* ptr = static_cast<PhPointerEvent_t*>(PhGetData(event));
      if (ptr == nullptr) break;
      GstPS.event = EV_DRAG;
      GstPS.pointer = ptr->pos;
      break;
    }
    case Ph_EV_BOUNDARY:
      if (event->subtype == Ph_EV_PTR_LEAVE) GstPS.event = EV_END;
      break;
    case Ph_EV_EXPOSE: {
      PhRect_t* rects = PhGetRects(event);
      for (int i = 0; rects != nullptr && i < std::max<int>(1, event->num_rects); ++i)
        DrawGobsForExtent(&rects[i]);
      return Pt_CONTINUE;
    }
    case Ph_EV_WM: {
      auto* wm = static_cast<PhWindowEvent_t*>(PhGetData(event));
      if (wm == nullptr || wm->event_f != Ph_WM_RESIZE) break;
      GstPS.drawing.header.width = static_cast<int16_t>(wm->size.w);
      GstPS.drawing.header.height = static_cast<int16_t>(wm->size.h);
      DrawGobsForExtent(nullptr);
      ChangeToolBar(PS_NO_VALUE, PS_NO_VALUE, wm->size.w, wm->size.h);
      return Pt_CONTINUE;
    }
    default:
      break;
  }
  if (GstPS.event != EV_NONE) {
    ps::ReadoutPoint(GstPS.pointer);
    if (GstPS.mode == PS_MODE_DRAW)
      DrawingNewObject();
    else if (GstPS.mode == PS_MODE_EDIT)
      EditingObject();
  } else if (GstPS.mode == PS_MODE_DRAW) {
    ps::ReadoutPoint(stTemp);
  }
  return Pt_CONTINUE;
}

// ---- Modes and tools ---------------------------------------------------------------------------

namespace {
// The Tools window's mode buttons show the mode in force: a tool chosen (which draws) clears
// Edit, else Edit stayed set while drawing and a click on it changed nothing.
void ShowModeButtons() {
  static const char* const kButtons[] = {"Draw", "Edit", "Dynamic"};
  for (int i = 0; i < 3; ++i) ps::ShowState(kButtons[i], GstPS.mode == i);
}
// A tool no object is of: every object under construction is settled for it.
constexpr int kNoTool = -1;
void SettleBuilding(int tool);
}  // namespace

void DrawMode() {
  GstPS.mode = PS_MODE_DRAW;
  ShowModeButtons();
  GstPS.selected = nullptr;
  FreeAnchor();
  GstPS.edit_state = ES_NONE;
  ps::SetCursor(Ph_CURSOR_CROSSHAIR);
  ps::ClearSelection();
  DrawGobsForExtent(nullptr);
  ShowToolWidthRange();
}

// Leaving the drawing mode settles the object under construction as another tool does: a group
// placed by a press whose release was lost stays placed, and no pointer to it is kept while the
// edit mode may cut it or take it apart (New or Open then freed it a second time).
static void LeaveDrawMode() { SettleBuilding(kNoTool); }

void EditMode() {
  LeaveDrawMode();
  GstPS.mode = PS_MODE_EDIT;
  ShowModeButtons();
  ps::SetCursor(Ph_CURSOR_POINTER);
  DrawGobsForExtent(nullptr);
}

void DynamicMode() {
  LeaveDrawMode();
  GstPS.mode = PS_MODE_DYNAMIC;
  ShowModeButtons();
  ps::SetCursor(Ph_CURSOR_FINGER);
  DrawGobsForExtent(nullptr);
}

void SetMode(const char* key) {
  if (key == nullptr) return;
  switch (key[0]) {
    case '1': DrawMode(); break;
    case '2': EditMode(); break;
    case '3': DynamicMode(); break;
    default: return;
  }
}

void ArcPatch() {
  const int tool = GstPS.tool;
  if ((tool == GT_Chord || tool == GT_Pie || tool == GT_Arc) && GstPS.building != nullptr) {
    FreeGob(GstPS.building);
    GstPS.building = nullptr;
  }
}

namespace {

struct ToolEntry {
  const char* button;
  char tag;
  int type;
};
constexpr ToolEntry kTools[] = {
    {"Line", 'L', GT_Line},     {"Box", 'R', GT_Rect},       {"Bevel", 'B', GT_Bevel},
    {"Circle", 'E', GT_Ellipse}, {"Bar", 'b', GT_Bar},        {"Poly", 'P', GT_Poly},
    {"Pipe", 'p', GT_Pipe},     {"Bezier", 'Z', GT_Bezier},  {"ArcChord", 'C', GT_Chord},
    {"ArcPie", 'A', GT_Pie},    {"Arc", 'U', GT_Arc},        {"Dial", 'D', GT_Dial},
    {"Text", 'T', GT_Text},     {"Symbol", 'S', GT_Image},   {"Gog", 'G', PS_TOOL_GOG},
};

// Another tool changes only the next new object: an object under construction of another type
// is finished when it can stand (polylines), else abandoned, so no tool's steps run on another
// type's data. One of a single stroke lost its release and is abandoned whatever the tool: kept,
// the next press went on with it (a symbol chosen again placed the one chosen before).
void SettleBuilding(int tool) {
  Gob* gob = GstPS.building;
  if (gob == nullptr || (gob->type == tool && !LostItsRelease(gob))) return;
  GstPS.building = nullptr;
  if (IsPolyTool(gob->type) && GobPoly(gob)->count >= 2) {
    Finish(gob);
  } else if (gob->type == GT_GroupStart) {
    ps::ClearSelection();
  } else {
    Abandon(gob);
  }
}

void ShowToolButtons() {
  for (const ToolEntry& t : kTools) ps::ShowState(t.button, GstPS.tool == t.type);
  ShowToolWidthRange();
}

}  // namespace

void SymbolSelection(bool from_button) {
  if (!ps::TakeSymbolRoot()) return;
  GstPS.tool = GT_Image;
  GobImageData& t = GstPS.image_template;
  // Opened on the symbol chosen before with its own colour: the chooser drops it when another
  // symbol is shown, and what it gives back is the user's choice, none included.
  int colour = t.name[0] != '\0' ? t.key_colour : -1;
  // From the button the chooser opens below it.
  const unsigned flags = from_button ? 30u : 28u;
  PhPoint_t at{};
  if (PtWidget_t* button = ToolsWidget("Symbol")) {
    PhArea_t area{};
    PtWidgetArea(button, &area);
    at = PhPoint_t{area.pos.x, static_cast<short>(area.pos.y + area.size.h)};
  }
  // The chooser's names may be longer than the object's fields: taken only when they fit. It
  // offers every kind of image whatever the kind of the symbol chosen before (that kind as the
  // filter hid the others, and a click then placed the symbol chosen before).
  char group[QV_SYMBOL_NAME_MAX + 1], name[QV_SYMBOL_NAME_MAX + 1] = "", ext[8] = "";
  snprintf(group, sizeof group, "%s", t.group);
  ps::SymbolFile(name, sizeof name, t);
  if (QvSymbolSelectDialog(ToolsWindow(), flags, from_button ? &at : nullptr, GszFont, nullptr,
                           group, name, &colour, ext) != 1 ||
      !ps::SymbolFits(group, name, ext))
    return;
  // The template changes whole, and only to a symbol that loads: else it names one file and
  // places another (or nothing, a 1 x 1 object).
  GobImageData chosen = t;
  snprintf(chosen.group, sizeof chosen.group, "%s", group);
  snprintf(chosen.name, sizeof chosen.name, "%s", name);
  snprintf(chosen.ext, sizeof chosen.ext, "%s", ext);
  chosen.key_colour = colour;
  if (colour == -1) chosen.image_flags &= ~IMAGE_TRANSPARENT;
  else chosen.image_flags |= IMAGE_TRANSPARENT;
  chosen.image_flags |= IMAGE_LEFT | IMAGE_TOP;
  const int f = (chosen.image_flags & IMAGE_TRANSPARENT) ? 1 : 0;
  QvSymbol* symbol =
      QvFindSymbol(chosen.group, chosen.name, 1, chosen.ext, 3, static_cast<PgColor_t>(colour), f, f);
  if (symbol == nullptr) {
    const std::string file = std::string(chosen.group) + "/" + chosen.name + "." + chosen.ext;
    ps::Tell(29416, file.c_str());
    return;
  }
  chosen.tint = chosen.last_tint = -1;
  t = chosen;
  gTemplateSymbol = symbol;
}

void SelectTool(const char* tag) {
  if (tag == nullptr) return;
  for (const ToolEntry& t : kTools) {
    if (t.tag != tag[0]) continue;
    DrawMode();
    SettleBuilding(t.type);
    GstPS.tool = static_cast<uint8_t>(t.type);
    ShowToolButtons();
    if (t.type == PS_TOOL_GOG) LoadGog();
    if (t.type == GT_Image) SymbolSelection(false);
    return;
  }
}

void ToolButton(const char* name) {
  for (const ToolEntry& t : kTools) {
    if (strcmp(t.button, name) != 0) continue;
    if (t.type == PS_TOOL_GOG) {
      if (GstPS.selected == nullptr && GstPS.edit_state == ES_NONE) DrawMode();
      if (GstPS.mode == PS_MODE_DRAW) {
        SettleBuilding(PS_TOOL_GOG);
        GstPS.tool = PS_TOOL_GOG;
        LoadGog();
      } else if (GstPS.mode == PS_MODE_EDIT && GstPS.selected != nullptr &&
                 GstPS.selected->type == GT_GroupEnd) {
        SaveGog(GstPS.selected);
      }
      return;
    }
    if (t.type != GT_Image && t.type != GT_Bar && t.type != GT_Dial) ArcPatch();
    SettleBuilding(t.type);
    GstPS.tool = static_cast<uint8_t>(t.type);
    DrawMode();
    ShowToolButtons();
    if (t.type == GT_Image) SymbolSelection(true);
    return;
  }
}

// ---- Construction ------------------------------------------------------------------------------

void DrawingNewObject() {
  switch (GstPS.event) {
    case EV_PRESS: PressNew(); break;
    case EV_DRAG: DragNew(); break;
    case EV_RELEASE: ReleaseNew(); break;
    case EV_END:
      if (GstPS.building != nullptr && IsPolyTool(GstPS.building->type)) {
        Gob* gob = GstPS.building;
        SetGobExtent(gob);
        AddGobToDrawing(gob, &GstPS.drawing);
        GstPS.building = nullptr;
        GstPS.modified = 1;
      }
      break;
    default:
      break;
  }
}

Gob* PlaceGog(int x, int y) {
  ps::ClearSelection();
  if (GstPS.copy.head == nullptr) return nullptr;
  Gob* first = nullptr;
  for (Gob* g = GstPS.copy.head; g != nullptr; g = g->next) {
    Gob* dup = DupGob(g);
    AddGobToDrawing(dup, &GstPS.drawing);
    if (first == nullptr) first = dup;
  }
  // The group is in the drawing from the press: its release may never come (a menu took it),
  // and a mimic not marked here was left without a question.
  gModifiedBeforeGog = GstPS.modified;
  GstPS.modified = 1;
  AdjustSelectedGobPos(GstPS.drawing.head, x, y);
  SetGobExtent(first);
  DrawGobsForExtent(&first->extent);
  return first;
}

// ---- Redraw ------------------------------------------------------------------------------------

void DrawGobsForExtent(const PhRect_t* rect) {
  ps::CanvasContext();
  const PhPoint_t zero{0, 0};
  PgSetTranslation(&zero, 0);
  const PhRect_t area = rect != nullptr ? *rect : Whole();
  DvlSetClip(rect);
  MarkGobsInExtent(&area, &GstPS.drawing);
  PgSetFillColor(static_cast<PgColor_t>(GstPS.drawing.header.background));
  PgDrawRect(&area, Pg_DRAW_FILL);
  PgFlush();
  DrawGrid();
  RedrawDamaged(&GstPS.drawing);
  if (GstPS.mode == PS_MODE_DYNAMIC) ShowDynamicRecords(GstPS.links);
  if (GstPS.selected != nullptr) AnchorGob(GstPS.selected);
  DvlSetClip(nullptr);
  PgFlush();
}

void DrawNewGob(Gob* gob) {
  if (gob == nullptr) return;
  const PhRect_t old = gob->extent;
  DrawGobsForExtent(&old);
  SetGobExtent(gob);
  ps::CanvasContext();
  DrawGob(gob);
  PgFlush();
}

PhRect_t* RedrawExtent(const PhRect_t* a, const PhRect_t* b) {
  PhRect_t& r = GstPS.redraw;
  r.ul.x = std::min(a->ul.x, b->ul.x), r.ul.y = std::min(a->ul.y, b->ul.y);
  r.lr.x = std::max(a->lr.x, b->lr.x), r.lr.y = std::max(a->lr.y, b->lr.y);
  return &r;
}

Gob* FindGobAt(int x, int y) {
  for (Gob* gob = GstPS.drawing.tail; gob != nullptr; gob = gob->prev)
    if (gob->level == 0 && AreCoordsInExtent(&gob->extent, x, y)) return gob;
  return nullptr;
}

void DrawEditArea() { ps::DashedFrame(GstPS.area); }
void DrawExtentBoundary(const PhRect_t* rect) {
  if (rect != nullptr) ps::DashedFrame(*rect);
}

void ChangeToolBar(int x, int y, int w, int h) {
  X = x, Y = y, W = w, H = h;
  const char* names[] = {"X", "Y", "W", "H"};
  const int values[] = {x, y, w, h};
  for (int i = 0; i < 4; ++i) {
    char text[16];
    if (values[i] == PS_NO_VALUE)
      snprintf(text, sizeof text, "     ");
    else
      snprintf(text, sizeof text, "%5d", values[i]);
    ps::ShowText(names[i], text);
  }
}

void TmpSetDrawingSize(PtWidget_t* canvas, MimicDrawing* drawing) {
  if (drawing == nullptr) return;
  // The header is packed: its fields are read and written by value.
  int16_t w = drawing->header.width, h = drawing->header.height;
  if (w < kGobFileMinimumSize) w = kGobFileMinimumSize;
  if (h < kGobFileMinimumSize) h = kGobFileMinimumSize;
  drawing->header.width = w, drawing->header.height = h;
  if (canvas == nullptr) return;
  const PhDim_t dim{static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
  const int32_t background = drawing->header.background;
  PtSetResource(canvas, Pt_ARG_DIM, &dim, 0);
  PtSetResource(canvas, Pt_ARG_FILL_COLOR, background, 0);
  PtRealizeWidget(canvas);
}

// ---- Settings ----------------------------------------------------------------------------------

namespace {

void ApplyColour(uint32_t colour, bool stroke) {
  bool changed = false;
  for (Gob* gob = GstPS.drawing.head; gob != nullptr; gob = gob->next) {
    if (!(gob->flags & GOB_SELECTED) || gob->data == nullptr) continue;
    GobCommon* c = GobColours(gob);
    // The packed record's fields by value.
    int32_t value = stroke ? c->colour : c->fill;
    int32_t grey;
    if (gob->level == 0) {
      value = static_cast<int32_t>(colour);
      grey = GreyScale(value);
    } else {
      grey = GreyScale(value);
      value = Colorise(grey, static_cast<int32_t>(colour));
    }
    if (stroke) c->colour = value, c->tint_colour = grey;
    else c->fill = value, c->tint_fill = grey;
    changed = true;
  }
  if (changed) {
    GstPS.modified = 1;
    DrawGobsForExtent(nullptr);
  }
}

}  // namespace

void ApplyStrokeColour(uint32_t colour) {
  GstPS.stroke = colour;
  ps::ShowColour("Stroke", colour);
  ApplyColour(colour, true);
}

void ApplyFillColour(uint32_t colour) {
  GstPS.fill = colour;
  ps::ShowColour("Fill", colour);
  ApplyColour(colour, false);
}

void SetLineWidth(int width) {
  GstPS.line_width = width;
  Gob* gob = GstPS.selected;
  if (GstPS.edit_state != ES_ONE || gob == nullptr) return;
  switch (gob->type) {
    case GT_Line: case GT_Rect: case GT_Poly: case GT_Pipe: case GT_Ellipse: case GT_Bezier:
    case GT_Chord: case GT_Pie: case GT_Arc: case GT_Bevel: {
      static_cast<GobShape*>(gob->data)->width = static_cast<int16_t>(width);
      GstPS.modified = 1;
      const PhRect_t old = gob->extent;
      SetGobExtent(gob);
      DrawGobsForExtent(RedrawExtent(&old, &gob->extent));
      break;
    }
    default:
      break;
  }
}

void SetFillOnOff(int on) {
  GstPS.no_fill = static_cast<int16_t>(on ? 1 : 0);
  for (Gob* gob = GstPS.drawing.head; gob != nullptr; gob = gob->next) {
    if (!(gob->flags & GOB_SELECTED)) continue;
    GstPS.modified = 1;
    if (on)
      gob->flags |= GOB_NO_FILL;
    else
      gob->flags &= ~GOB_NO_FILL;
    DrawGobsForExtent(&gob->extent);
  }
}
