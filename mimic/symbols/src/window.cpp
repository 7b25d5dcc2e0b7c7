// PixelEdit's window: start-up, the zoomed editing view, the pointer tools and the commands.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgstore.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "mimic/symbols/pixeledit.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvlcolorsel.h"
#include "suite/dvldial.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvsymsel.h"

// Runs the editor's window, from reading the command line to turning pointer events into edits.
// PixelEdit_init sets the symbol library's path and opens the window; MainWinSetup then connects
// the widgets and prepares the first image, and the view is fitted to it. A pointer event passes
// through GridMouseHandler, which turns it into a cell for the handler of the current tool. That
// handler changes Image_g, sets the change flag and damages the cells touched, and DrawBitmap
// paints them again. Widgets are found by name through PixelEdit_base, so it has to be set before
// the rest can work.
PtWidget_t* PixelEdit_base = nullptr;
void (*GPixelEditExit)(int status) = [](int status) { PtExit(status); };

namespace {

// The file given with -f when LoadFile_g cannot hold its name whole.
std::string gFileTooLong;

// Index 0 belongs to the pixel mode and 1 to the fill mode. {-1, -1} stands for no press, and no
// cell inside the image can equal it.
PhPoint_t gPressed[2] = {{-1, -1}, {-1, -1}};  // the pressed cell of the pixel and fill modes
int gInside = 0;                               // the pointer is inside the grid

PtWidget_t* W(const char* name) {
  return PixelEdit_base ? ApGetWidgetPtr(PixelEdit_base, name) : nullptr;
}

bool InImage(PhPoint_t cell) {
  return cell.x >= 0 && cell.y >= 0 && cell.x < Image_g.size.w && cell.y < Image_g.size.h;
}

void Edited() { ImageChanged_g = 1; }

// Paints the whole image at the current zoom, whatever part is damaged. The previous stroke and
// fill settings are put back at the end, so later drawing is not affected.
void DrawBitmap(PtWidget_t* widget, void* damage) {
  PtSuperClassDraw(PtBasic, widget, damage);
  PgColor_t old_stroke = PgSetStrokeColor(0), old_fill = PgSetFillColor(0);
  int old_width = PgSetStrokeWidth(1);
  int z = PixelsPerCell_g;
  int w = Image_g.size.w, h = Image_g.size.h;
  // Rectangles include their last pixel, so a gap of 1 fills the cell fully and a gap of 2 leaves
  // one pixel free. At zoom 10, cell 0 covers pixels 0 to 8 and the grid line runs at 9.
  int gap = z > 4 ? 2 : 1;
  if (z > 4) {
    // The grid lines fall in the one-pixel gaps between the cells.
    PhRect_t grid = {{-1, -1}, {static_cast<short>(w * z + 1), static_cast<short>(h * z + 1)}};
    PhPoint_t step = {static_cast<short>(z), static_cast<short>(z)};
    PgDrawGrid(&grid, &step);
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The mask drops the top byte, which a 32-bit image can carry in its pixels.
      PgSetFillColor(Pxe_GetPixelColor(&Image_g, {static_cast<short>(x), static_cast<short>(y)}) & 0xFFFFFF);
      PgDrawIRect(x * z, y * z, x * z + z - gap, y * z + z - gap, Pg_DRAW_FILL);
    }
  }
  PgSetStrokeColor(old_stroke);
  PgSetFillColor(old_fill);
  PgSetStrokeWidth(old_width);
}

// A cell outside the image blanks both fields, so passing {-1, -1} clears the display.
int ShowGridPosition(PhPoint_t cell) {
  if (InImage(cell)) {
    char text[24];
    std::snprintf(text, sizeof text, "X: %hd", cell.x);
    PtSetResource(W("Gridpos_X"), Pt_ARG_TEXT_STRING, text, 0);
    std::snprintf(text, sizeof text, "Y: %hd", cell.y);
    PtSetResource(W("Gridpos_Y"), Pt_ARG_TEXT_STRING, text, 0);
    return 1;
  }
  PtSetResource(W("Gridpos_X"), Pt_ARG_TEXT_STRING, "", 0);
  PtSetResource(W("Gridpos_Y"), Pt_ARG_TEXT_STRING, "", 0);
  return 0;
}

void ApplyTool(PhPoint_t cell) {
  if (DrawMode_g == PXE_TOOL_ERASE) Pxe_ErasePixel(&Image_g, cell);
  else Pxe_DrawPixel(&Image_g, cell);
  Edited();
  Pxei_DamagePixel(cell);
}

// A press just records the cell. Dragging with the select button applies the tool at each motion
// event, and a release applies it when it falls on the recorded cell, so pressing in one cell and
// letting go in another without a drag event changes nothing. The menu button erases on release
// whichever tool is chosen.
void MouseHandlerPixelMode(PhEvent_t* event, PhPoint_t cell) {
  auto* pe = static_cast<PhPointerEvent_t*>(PhGetData(event));
  PhPoint_t& pressed = gPressed[0];
  if (event->type == Ph_EV_BUT_PRESS) {
    pressed = cell;
  } else if (event->type == Ph_EV_PTR_MOTION_BUTTON) {
    if (pe && (pe->button_state & Ph_BUTTON_SELECT)) {
      // The record follows the drag, so the release that ends it still matches its last cell.
      pressed = cell;
      if (InImage(cell)) ApplyTool(cell);
    }
  } else if (event->type == Ph_EV_BUT_RELEASE && event->subtype == Ph_EV_RELEASE_REAL) {
    if (InImage(cell) && cell.x == pressed.x && cell.y == pressed.y && pe) {
      // On a release, buttons names the button let go; during motion, button_state above tells
      // which are still held.
      if (pe->buttons & Ph_BUTTON_SELECT) {
        ApplyTool(cell);
      } else if (pe->buttons & Ph_BUTTON_MENU) {
        Pxe_ErasePixel(&Image_g, cell);
        Edited();
        Pxei_DamagePixel(cell);
      }
    }
    pressed = {-1, -1};
  }
}

// The fill waits for a release on the cell that was pressed, so moving off it before letting go
// cancels the fill. Motion is ignored here.
void MouseHandlerFFillMode(PhEvent_t* event, PhPoint_t cell) {
  PhPoint_t& pressed = gPressed[1];
  if (event->type == Ph_EV_BUT_PRESS) {
    pressed = cell;
  } else if (event->type == Ph_EV_BUT_RELEASE) {
    if (event->subtype == Ph_EV_RELEASE_REAL && InImage(cell) && cell.x == pressed.x &&
        cell.y == pressed.y) {
      PixelEdit_FloodFill(cell);
    }
    pressed = {-1, -1};
  }
}

}  // namespace

// Damages just the bounding box of the filled region. If the fill could not run, neither the
// change flag nor the view is touched.
void PixelEdit_FloodFill(PhPoint_t cell) {
  PhArea_t area;
  if (Pxe_FillColor(&Image_g, cell, DrawColor_g, &area) == 0) {
    Edited();
    Pxei_DamagePixels(&area);
  }
}

namespace {

// Boundary events are dealt with first, since they carry no pointer position to work from. For the
// rest the order is cell, position display, then tool. The result is Pt_CONTINUE in each case, so
// the event goes on to the widgets.
int GridMouseHandler(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  PhEvent_t* event = info->event;
  if (!event) return Pt_CONTINUE;
  if (event->type == Ph_EV_BOUNDARY) {
    if (event->subtype == Ph_EV_PTR_ENTER) {
      gInside = 1;
    } else if (event->subtype == Ph_EV_PTR_LEAVE) {
      ShowGridPosition({-1, -1});
      gInside = 0;
    }
    return Pt_CONTINUE;
  }
  auto* pe = static_cast<PhPointerEvent_t*>(PhGetData(event));
  if (!pe) return Pt_CONTINUE;
  // The position within the drawing area, given as the container's position plus its scroll
  // position, which Pxei_GetBitmapPixel takes off again.
  PhPoint_t origin{};
  PtWidgetOffset(W("DrawArea"), &origin);
  PhPoint_t scroll{};
  if (const void* pos = PtGetData(W("GridArea"), Pt_ARG_SCROLL_AREA_POS, nullptr))
    std::memcpy(&scroll, pos, sizeof scroll);
  PhRect_t rect{};
  // With the pointer at 130, the drawing area at 30 and a scroll of 50, this gives 150.
  // Pxei_GetBitmapPixel takes 50 off again, and 100 at zoom 10 is cell 10.
  rect.ul.x = static_cast<short>(pe->abs.x - origin.x + scroll.x);
  rect.ul.y = static_cast<short>(pe->abs.y - origin.y + scroll.y);
  rect.lr = rect.ul;
  PhPoint_t cell;
  Pxei_GetBitmapPixel(&rect, &cell);
  // Motion and presses happen over the grid: the pointer is inside.
  if (event->type & (Ph_EV_PTR_MOTION | Ph_EV_BUT_PRESS)) gInside = 1;
  ShowGridPosition(cell);
  // Motion and presses have just set gInside, so of the events handled here it is a release after
  // the pointer has left that stops at this test.
  if (!gInside) return Pt_CONTINUE;
  if (DrawMode_g == PXE_TOOL_FILL) MouseHandlerFFillMode(event, cell);
  else MouseHandlerPixelMode(event, cell);
  return Pt_CONTINUE;
}

int Clicked(PtWidget_t* widget, void*, PtCallbackInfo_t*);

// The first character of the menu item's user data is the command letter; an item without any does
// nothing.
int FileMenu(PtWidget_t* item, void*, PtCallbackInfo_t*) {
  const char* tag = static_cast<const char*>(PtGetData(item, Pt_ARG_USER_DATA, nullptr));
  if (tag && tag[0]) PixelEdit_File(tag[0]);
  return Pt_CONTINUE;
}

// The command letter travels in the callback's data pointer itself, so the pointer is converted
// back to a number and never dereferenced.
int Hotkey(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  PixelEdit_File(static_cast<char>(reinterpret_cast<intptr_t>(data)));
  return Pt_CONTINUE;
}

// Closing the window goes through the same 'E' command as Ctrl+X, instead of ending the program
// here.
int WindowEvent(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* wm = static_cast<PhWindowEvent_t*>(info->cbdata);
  if (wm && wm->event_f == Ph_WM_CLOSE) PixelEdit_File('E');
  if (wm && wm->event_f == Ph_WM_HELP) DovrelHelp("Developers Guide/symboleditor.html");
  return Pt_CONTINUE;
}

int LibrarySelected(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* list = static_cast<PtListCallback_t*>(info->cbdata);
  // Passing highlights while the list is browsed are skipped; just the final choice switches the
  // library.
  if (list && list->item && info->reason_subtype == Pt_LIST_SELECTION_FINAL)
    PixelEdit_SymbLibChanged(list->item);
  return Pt_CONTINUE;
}

void SelectColor() {
  // The dialog says what it picks: the drawing colour ("Цвет рисования").
  const std::string title = PixelEdit_Text(30455), transparent = PixelEdit_Text(29935),
                    model = PixelEdit_Text(29987), cancel = PixelEdit_Text(30392),
                    apply = PixelEdit_Text(30241);
  int colour = DvlRGBColorSel(PixelEdit_base, title.c_str(), transparent.c_str(), model.c_str(),
                              "helv10b", cancel.c_str(), apply.c_str(),
                              static_cast<int>(DrawColor_g), 2, nullptr);
  // The colour used for drawing and the colour shown on the button are stored separately, so both
  // are set.
  Pxe_SetDrawColor(static_cast<PgColor_t>(colour));
  Pxei_SetActiveColor(static_cast<PgColor_t>(colour));
}

// The size fields show the image's size. They take the sizes resizing takes (up to 2400 by
// 1000; they took up to 10000, which was set back unseen), and for a larger image (a new or an
// opened one) up to its own size, which they show whole.
void ShowSize() {
  const struct {
    const char* name;
    int size, most;
  } fields[] = {{"GridSize_X", Image_g.size.w, PXE_MAX_WIDTH}, {"GridSize_Y", Image_g.size.h, PXE_MAX_HEIGHT}};
  for (const auto& f : fields) {
    // The maximum goes in before the value, so that a larger size is not set against an older,
    // smaller limit.
    PtSetResource(W(f.name), Pt_ARG_NUMERIC_MAX, std::max(f.size, f.most), 0);
    PtSetResource(W(f.name), Pt_ARG_NUMERIC_VALUE, f.size, 0);
  }
}

void ChangeSize_XY() {
  int width = static_cast<int>(PtGetLong(W("GridSize_X"), Pt_ARG_NUMERIC_VALUE));
  int height = static_cast<int>(PtGetLong(W("GridSize_Y"), Pt_ARG_NUMERIC_VALUE));
  int w = Image_g.size.w, h = Image_g.size.h;
  // PixelEdit_Resize also returns 0 when the size stays the same, so the sizes are compared as
  // well. When nothing changed, or the size was refused, the fields go back to the image's real
  // size.
  if (PixelEdit_Resize(width, height) == 0 && (Image_g.size.w != w || Image_g.size.h != h)) {
    Pxei_InitializeImage(0);
  } else {
    ShowSize();
  }
}

// One callback serves the buttons and tells them apart by widget name, so renaming a widget means
// changing it here and in MainWinSetup. The tool buttons just set DrawMode_g, which the next
// pointer event reads.
int Clicked(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  const char* name = ApName(widget);
  if (!std::strcmp(name, "btn_zoomin")) Pxei_Zoom(10);
  else if (!std::strcmp(name, "btn_zoomout")) Pxei_Zoom(-10);
  else if (!std::strcmp(name, "Btn_Color")) SelectColor();
  else if (!std::strcmp(name, "BtnVerflip")) PixelEdit_RotOrFlip(4);
  else if (!std::strcmp(name, "BtnHorflip")) PixelEdit_RotOrFlip(5);
  else if (!std::strcmp(name, "BtnAclcRot")) PixelEdit_RotOrFlip(3);
  else if (!std::strcmp(name, "BtnClcRot")) PixelEdit_RotOrFlip(1);
  else if (!std::strcmp(name, "BtnFill")) DrawMode_g = PXE_TOOL_FILL;
  else if (!std::strcmp(name, "BtnDraw")) DrawMode_g = PXE_TOOL_DRAW;
  else if (!std::strcmp(name, "BtnErase")) DrawMode_g = PXE_TOOL_ERASE;
  else if (!std::strcmp(name, "Set_new_size")) ChangeSize_XY();
  return Pt_CONTINUE;
}

int MainWinSetup(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  // Must come first: W finds nothing until the base is set, and the lines below depend on it.
  PixelEdit_base = window;
  DvlInitContainerText(window);
  PixelEdit_ArrangeWindow(window);
  for (const char* name : {"btn_zoomin", "btn_zoomout", "Btn_Color", "BtnVerflip", "BtnHorflip",
                           "BtnAclcRot", "BtnClcRot", "BtnFill", "BtnDraw", "BtnErase",
                           "Set_new_size"})
    PtAddCallback(W(name), Pt_CB_ACTIVATE, Clicked, nullptr);
  PtWidget_t* file = W("BtnFile");
  PtAddCallback(file, Pt_CB_ARM, DvlInitDialogMenu, nullptr);
  PtAddCallback(file, Pt_CB_MENU, FileMenu, nullptr);
  // A choice of the libraries only: a text typed showed a library that was none, the one chosen
  // before still in use.
  PtSetResource(W("CbSymbLib"), Pt_ARG_TEXT_FLAGS, 0, Pt_EDITABLE);
  PtSetResource(W("CbSymbLib"), Pt_ARG_CBOX_SEL_ITEM, 1, 0);
  PtAddCallback(W("CbSymbLib"), Pt_CB_SELECTION, LibrarySelected, nullptr);
  for (const char* name : {"GridSize_X", "GridSize_Y"}) PtSetResource(W(name), Pt_ARG_NUMERIC_MIN, 1, 0);
  PtSetResource(W("DrawArea"), Pt_ARG_RAW_DRAW_F, DrawBitmap, 0);
  PtRawCallback_t raw = {Ph_EV_BUT_PRESS | Ph_EV_BUT_RELEASE | Ph_EV_PTR_MOTION | Ph_EV_BOUNDARY,
                         GridMouseHandler, nullptr};
  PtAddEventHandlers(W("GridArea"), &raw, 1);
  // The lower-case key is what is pressed; the letter in the data pointer is the command. Ctrl+X
  // therefore sends 'E'.
  PtAddHotkeyHandler(window, 's', Pk_KM_Ctrl, 0, reinterpret_cast<void*>('S'), Hotkey);
  PtAddHotkeyHandler(window, 'a', Pk_KM_Ctrl, 0, reinterpret_cast<void*>('A'), Hotkey);
  PtAddHotkeyHandler(window, 'x', Pk_KM_Ctrl, 0, reinterpret_cast<void*>('E'), Hotkey);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE | Ph_WM_HELP,
                Ph_WM_CLOSE | Ph_WM_HELP);
  PtSetResource(window, Pt_ARG_WINDOW_RENDER_FLAGS, Ph_WM_RENDER_HELP, Ph_WM_RENDER_HELP);
  // Takes closing away from the window manager, so a close request arrives in WindowEvent as a
  // notification and the window stays until the command ends it.
  PtSetResource(window, Pt_ARG_WINDOW_MANAGED_FLAGS, 0L, Ph_WM_CLOSE);
  PtAddCallback(window, Pt_CB_WINDOW, WindowEvent, nullptr);
  // The launcher's shutdown ends the program as its frame's close does.
  DvlCloseOnSignal(window);

  // The blank image is made before any file is tried, so there is a valid image to edit when
  // loading fails. The change flag is cleared after it, and PixelEdit_TakeImage leaves that flag
  // alone, so a loaded file starts as unchanged too.
  Pxe_InitializeImage(&Image_g, {16, 16}, Pi_FORMAT_BMP, Pg_IMAGE_DIRECT_888);
  ImageChanged_g = 0;
  PixelsPerCell_g = 1;
  Pxe_SetDrawColor(0);
  Pxei_SetActiveColor(0);
  if (LoadFile_g[0] || !gFileTooLong.empty()) {
    // A name LoadFile_g cannot hold whole is not loaded cut (that would be another file).
    if (PhImage_t* loaded = gFileTooLong.empty() ? Pxe_LoadImage(LoadFile_g) : nullptr) {
      PixelEdit_TakeImage(loaded);
    } else {
      // The blank image stays; the operator is told that the file given did not load.
      char text[1600];
      QvFormatText(text, sizeof text, PixelEdit_Text(29416).c_str(),
                   PieceToUtf8(gFileTooLong.empty() ? LoadFile_g : gFileTooLong.c_str()).c_str());
      PtMessageBox(nullptr, PixelEdit_Text(30395).c_str(), text, nullptr,
                   PixelEdit_Text(30398).c_str());
    }
  }
  return Pt_CONTINUE;
}

}  // namespace

// A step of 1 fits the image to the visible area, 0 keeps the zoom and just applies the limits and
// size again, and other values change it by a fraction: 10 means a tenth up, -10 a tenth down. The
// zoom is at least 1 afterwards, which the division in Pxei_GetBitmapPixel relies on.
void Pxei_Zoom(int step) {
  int w = Image_g.size.w, h = Image_g.size.h;
  if (step == 1) {
    PhRect_t canvas{};
    PtCalcCanvas(W("GridArea"), &canvas);
    int cw = canvas.lr.x - canvas.ul.x + 1 - 4, ch = canvas.lr.y - canvas.ul.y + 1 - 4;
    // A canvas from 0 to 483 leaves 480 usable pixels, so an image 16 wide gets 30 per cell if the
    // height allows it. An image larger than the canvas gives 0 here, raised to 1 below.
    PixelsPerCell_g = w == 0 || h == 0 ? 1 : std::min(cw / w, ch / h);
  } else if (step != 0) {
    int delta = PixelsPerCell_g / step;
    // Small zooms would otherwise stick: 25 / 10 gives 2 and leads to 27, but 5 / 10 gives 0, so a
    // full pixel is added and the zoom becomes 6.
    if (delta == 0) delta = step > 0 ? 1 : -1;
    PixelsPerCell_g += delta;
  }
  // The drawing area's coordinates are 16-bit: the whole image must fit in them.
  const int longest = std::max(w, h);
  // For an image 2400 wide this gives 13, as 13 * 2400 = 31200 fits and 14 * 2400 = 33600 does
  // not.
  const int most = longest > 0 ? std::max(1, 32767 / longest) : 1;
  if (PixelsPerCell_g > most) PixelsPerCell_g = most;
  if (PixelsPerCell_g < 1) PixelsPerCell_g = 1;
  PhDim_t dim = {static_cast<unsigned short>(w * PixelsPerCell_g),
                 static_cast<unsigned short>(h * PixelsPerCell_g)};
  if (PtWidget_t* area = W("DrawArea")) {
    PtSetResource(area, Pt_ARG_DIM, &dim, 0);
    PtExtentWidget(W("GridArea"));  // the scroll extent follows the drawing area
    PtDamageWidget(area);
  }
}

// Needed whenever Image_g changes size, because the drawing area's dimensions and the size fields
// are derived from it. With fit the zoom is chosen anew and the view returns to the top left;
// without it the zoom is kept, within the limits for the new size.
void Pxei_InitializeImage(int fit) {
  Pxei_Zoom(fit ? 1 : 0);
  if (fit) {
    PhPoint_t origin = {0, 0};
    PtSetResource(W("GridArea"), Pt_ARG_SCROLL_AREA_POS, &origin, 0);
  }
  ShowSize();
  PtDamageWidget(W("DrawArea"));
}

// Both corners are inclusive, and the gap next to the cell is part of its area. At zoom 10, cell
// (3, 2) runs from (30, 20) to (39, 29).
void Pxei_GridCellArea(PhPoint_t cell, PhRect_t* area) {
  int z = PixelsPerCell_g;
  area->ul = {static_cast<short>(cell.x * z), static_cast<short>(cell.y * z)};
  area->lr = {static_cast<short>(cell.x * z + z - 1), static_cast<short>(cell.y * z + z - 1)};
}

void Pxei_DamagePixel(PhPoint_t cell) {
  PhRect_t rect;
  Pxei_GridCellArea(cell, &rect);
  if (PtWidget_t* area = W("DrawArea")) PtDamageExtent(area, &rect);
}

// Spans from the first cell's upper left to the last cell's lower right, so the area must hold at
// least one cell. Position (2, 1) with size 4x3 ends at cell (5, 3), which at zoom 10 gives (20,
// 10) to (59, 39).
void Pxei_DamagePixels(const PhArea_t* cells) {
  PhRect_t first, last;
  Pxei_GridCellArea(cells->pos, &first);
  Pxei_GridCellArea({static_cast<short>(cells->pos.x + cells->size.w - 1),
                     static_cast<short>(cells->pos.y + cells->size.h - 1)}, &last);
  PhRect_t rect = {first.ul, last.lr};
  if (PtWidget_t* area = W("DrawArea")) PtDamageExtent(area, &rect);
}

// Expects a position with the scroll offset added, as GridMouseHandler builds it. {-1, -1} reports
// a place outside; the result can also lie beyond the right or bottom edge, so callers still check
// it against the image.
void Pxei_GetBitmapPixel(const PhRect_t* rect, PhPoint_t* cell) {
  if (rect->ul.x < 0 || rect->ul.y < 0 || PixelsPerCell_g == 0) {
    *cell = {-1, -1};
    return;
  }
  PhPoint_t scroll{};
  if (const void* pos = PtGetData(W("GridArea"), Pt_ARG_SCROLL_AREA_POS, nullptr))
    std::memcpy(&scroll, pos, sizeof scroll);
  int x = rect->ul.x - scroll.x, y = rect->ul.y - scroll.y;
  *cell = {static_cast<short>(x / PixelsPerCell_g), static_cast<short>(y / PixelsPerCell_g)};
}

// Changes just the button; DrawColor_g is set separately through Pxe_SetDrawColor.
void Pxei_SetActiveColor(PgColor_t colour) {
  PtSetResource(W("Btn_Color"), Pt_ARG_FILL_COLOR, colour, 0);
}

void PixelEdit_RotOrFlip(int kind) {
  PhImage_t* turned = Pxe_RotateImage(&Image_g, kind);
  if (!turned) return;
  PixelEdit_TakeImage(turned);
  Edited();
  // A quarter turn swaps width and height, so the drawing area and size fields have to be worked
  // out again.
  Pxei_InitializeImage(0);
}

// Matches the start of the list entry's text. "System" tries DovrelSymbPath, then MVRPATH, then
// the fixed directory; "Local" tries CONFPATH, then HOME; "User" uses HOME. If no source gives a
// root, SymbPath_g keeps its value.
void PixelEdit_SymbLibChanged(const char* item) {
  std::string root;
  // Reports whether the variable exists, which is what lets the choices below fall through to the
  // next source. A HOME of /home/op gives /home/op/Symbols.
  auto under = [&](const char* variable) {
    const char* value = std::getenv(variable);
    if (value) root = std::string(value) + "/Symbols";
    return value != nullptr;
  };
  if (!std::strncmp(item, "System", 6)) {
    const char* path = DovrelSymbPath();
    if (path && path[0]) root = path;
    else if (!under("MVRPATH")) root = "/usr/Dovrel/Symbols";
  } else if (!std::strncmp(item, "Local", 5)) {
    if (!under("CONFPATH")) under("HOME");
  } else if (!std::strncmp(item, "User", 4)) {
    under("HOME");
  }
  // A root the library path cannot hold whole (cut, it would name another directory) leaves
  // the library as it was, told.
  if (!root.empty() && !Qv_take_dir(SymbPath_g, sizeof SymbPath_g, root.c_str()))
    PtMessageBox(PixelEdit_base, PixelEdit_Text(30395).c_str(), QvErrMsgUtf8().c_str(),
                 nullptr, PixelEdit_Text(30398).c_str());
}

char PixelEdit_Font[20] = "";

// The font name is looked up while PixelEdit_Font is empty and kept from then on, with the default
// standing in when no saved font can be read. A null window just loads the name. The layout is
// changed only for a coefficient above 1.
void PixelEdit_ArrangeWindow(PtWidget_t* window) {
  if (PixelEdit_Font[0] == '\0' && GetSavedFont(PixelEdit_Font, sizeof PixelEdit_Font) != 0)
    std::snprintf(PixelEdit_Font, sizeof PixelEdit_Font, "%s", kDvlDefaultFont);
  if (window != nullptr && FontGetCoeff(PixelEdit_Font) > 1)
    FontArrangeWindowF(window, PixelEdit_Font, nullptr);
}

// Returns the text as UTF-8, or an empty string when neither source has it. The result is a
// temporary, so its c_str() lasts only to the end of the calling statement unless the string is
// stored.
std::string PixelEdit_Text(int number) {
  const char* text = GetMsg(number, nullptr);
  // The service does not answer: the installation's files.
  if (text == nullptr || text[0] == '\0') text = InstalledMsg(number, nullptr);
  return Cp866ToUtf8(text != nullptr ? text : "");
}

PtWidget_t* PixelEdit_OpenWindow() {
  PtWidget_t* window = ApLinkWindow(nullptr, "base", MainWinSetup, nullptr);
  if (!window) return nullptr;
  // Fitting needs PixelEdit_base and the first image, both of which MainWinSetup provides, so it
  // follows the link call.
  Pxei_InitializeImage(1);
  return window;
}

int PixelEdit_init(int argc, char** argv) {
  int c;
  opterr = 0;
  gFileTooLong.clear();
  // The other options are listed with their arguments so that getopt steps over their values
  // correctly, but just -f is used. opterr = 0 keeps getopt from printing its own messages.
  while ((c = getopt(argc, argv, "s:h:w:x:y:S:f:")) != -1) {
    if (c != 'f') continue;
    // Strictly less leaves room for the terminating zero: 1024 characters fit in the 1025 bytes.
    if (std::strlen(optarg) < sizeof LoadFile_g) {
      std::snprintf(LoadFile_g, sizeof LoadFile_g, "%s", optarg);
    } else {
      LoadFile_g[0] = '\0';
      gFileTooLong = optarg;
    }
  }
  const char* symbols = DovrelSymbPath();
  const char* mvr = std::getenv("MVRPATH");
  // The same order of sources as the "System" choice in PixelEdit_SymbLibChanged; a change to one
  // belongs in the other as well.
  const std::string root = symbols && symbols[0] ? std::string(symbols)
                           : mvr                 ? std::string(mvr) + "/Symbols"
                                                 : std::string("/usr/Dovrel/Symbols");
  // The library's root whole: cut, it would name another directory, whose symbols would be
  // opened and overwritten. The start is refused.
  if (!Qv_take_dir(SymbPath_g, sizeof SymbPath_g, root.c_str())) {
    QvConsoleMsg("PixelEdit");
    return -1;
  }
  static char name[] = "Qv_PixelEdit";
  DvlAppInit(name);
  return PixelEdit_OpenWindow() ? 0 : -1;
}
