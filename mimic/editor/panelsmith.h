// PanelSmith, the mimic editor: the editor state GstPS every part reads and writes, start-up
// and preferences, the canvas with its tools and object construction, and the selection and
// edit operations of edit mode.
#pragma once

#include <cstdint>

#include "suite/dvlpaths.h"
#include "mimic/objects/dynamix.h"
#include "mimic/objects/extent.h"
#include "mimic/objects/gob.h"
#include "platform/gui/widgets.h"

// Modes.
enum : int32_t { PS_MODE_DRAW = 0, PS_MODE_EDIT = 1, PS_MODE_DYNAMIC = 2 };
// The tool that places a group from the group library.
constexpr uint8_t PS_TOOL_GOG = 240;
// The position readout's "no value".
constexpr int PS_NO_VALUE = -65535;

// Event states of the canvas.
enum : int32_t {
  EV_NONE = 0,
  EV_PRESS = 1,
  EV_SHIFT_PRESS = 33,
  EV_DRAG = 3,
  EV_NUDGE = 8,
  EV_RELEASE = 4,
  EV_SHIFT_RELEASE = 36,
  EV_END = 5,
};

// Edit states.
enum : int32_t {
  ES_NONE = 0,
  ES_ONE = 1,
  ES_RUBBER = 2,
  ES_MOVING = 3,
  ES_MULTIPLE = 5,
  ES_MOVING_MULTIPLE = 6,
  ES_RESIZING = 10,
  ES_COLLECTING = 11,
  ES_HANDLE = 16,
};

// The grid, as Pref.cfg stores it (20 bytes).
struct PsGridSettings {
  int32_t x, y;      // spacings
  int32_t on;
  int32_t reserved;
  uint32_t colour;   // grid dots and dashed selection frames
};
static_assert(sizeof(PsGridSettings) == 20);

// One handle: its number and its 7 x 7 rectangle.
struct PsHandle {
  int32_t number;
  PhRect_t rect;
};

struct PsGobList {
  Gob* head;
  Gob* tail;
};

// The editor state.
struct PanelSmithState {
  MimicRec mimic;                 // the mimic being edited; an empty name: not named yet
  MimicDrawing drawing;           // path: the drawing's directory
  DynLinkNode* links;             // the mimic's dynamic links
  int32_t mode;                   // PS_MODE_*
  uint8_t tool;                   // GobType of the drawing tool, or PS_TOOL_GOG
  uint32_t stroke, fill, bevel;   // colours of new objects
  int32_t line_width;
  int16_t no_fill;                // new objects get GOB_NO_FILL
  uint16_t enter_groups;
  uint16_t last_id;               // the highest object id handed out
  PhPoint_t press, pointer, release;
  Gob* building;                  // the object under construction
  GobImageData image_template;
  char text_font[28];             // "" means "helv12"
  PhPoint_t last;                 // position of the previous edit step
  int32_t handle;                 // the handle hit by the last press
  PsGobList copy, undo;
  PsGridSettings grid, grid_edit;
  char gog_path[1025];
  char gog_name[259];
  uint32_t info_id;
  Gob* info;
  MimicRec mimic_edit;
  int32_t dialog_result;          // 0 running, 1 applied, -1 cancelled
  uint32_t link_id;
  Gob* selected;                  // the object whose handles are shown
  int32_t event;                  // EV_*
  int32_t modified;
  PhRect_t area, previous_area, area_before_resize;
  int32_t handle_count;
  PsHandle* handles;
  PhRect_t redraw;
  int32_t edit_state;             // ES_*
  Gob* dialog_object;
};
extern PanelSmithState GstPS;

extern char GszFont[20];
extern char GszFontB[20];
extern char Yes[64], No[64];
extern uint32_t GnNewBackgroundColour;
extern int X, Y, W, H;
extern int ShiftHeld;
extern int bMouseFlag;
extern PhPoint_t stTemp;

// ---- Start-up and preferences ----------------------------------------------------------------

// Process initialisation; 0. Ends the program on a picture directory that cannot be made (-1,
// text 28138 in the system error log) or an access level below 128 (-1).
int InitDrawing();
int InitDrawFrame(PtWidget_t* window, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int InitTools(PtWidget_t* window, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
void SetDefaults();
void LoadPreferences();
void SavePreferences();
// Opens the preferences dialog (the Pref button).
int OpenPrefDialog(PtWidget_t* widget = nullptr, void* data = nullptr,
                   PtCallbackInfo_t* info = nullptr);
void DrawGrid();
// The editor's windows ("" when none is open yet) and a widget of Tools by name.
PtWidget_t* DrawFrameWindow();
PtWidget_t* ToolsWindow();
PtWidget_t* ToolsWidget(const char* name);
// Frees the drawing, its links and the buffers' state for a new mimic (last id 0).
void FreeDrawing();

// ---- Canvas, tools and construction --------------------------------------------------------

int DrawEventHandler(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
void SetMode(const char* key);
void DrawMode();
void EditMode();
void DynamicMode();
void SelectTool(const char* tag);
// The tool buttons by widget name ("Line", "Box" ...) choose their tools.
void ToolButton(const char* name);
void ArcPatch();
void DrawingNewObject();
void DrawGobsForExtent(const PhRect_t* rect);
void DrawNewGob(Gob* gob);
PhRect_t* RedrawExtent(const PhRect_t* a, const PhRect_t* b);
Gob* FindGobAt(int x, int y);
void DrawEditArea();
void DrawExtentBoundary(const PhRect_t* rect);
void ChangeToolBar(int x, int y, int w, int h);
void SetLineWidth(int width);
void SetFillOnOff(int on);
// Takes a stroke or fill colour for the current setting and the selected objects.
void ApplyStrokeColour(uint32_t colour);
void ApplyFillColour(uint32_t colour);
Gob* PlaceGog(int x, int y);
// The drawing's size given to the canvas, at least 50 x 50.
void TmpSetDrawingSize(PtWidget_t* canvas, MimicDrawing* drawing);

// ---- Selection and editing ---------------------------------------------------------------------

void EditingObject();
void AnchorGob(Gob* gob);
void AnchorEditArea();
void DrawAnchor();
int IsClickOnAnchor(int x, int y);
void FreeAnchor();
void AdjustForAnchor(PhRect_t* rect);
void MarkGobSelectedInEditArea();
void NewEditAreaExtent(Gob* gob, int first);
void MarkAllDialGobForUpdate();
void SetToolToSelected(Gob* gob);
void DoEditMenu(const char* tag);
void ToBack();
void ToFront();
void Copy();
void Cut();
void Paste();
void Undo();
void ClearUndoBuf();
void ClearCopyBuffer();
void DoGroup();
void UnGroup();
void Rotate();
void Hflip();
void Vflip();
void FormatSelectedObject();
Gob* DupGob(Gob* gob);
void CopySelectedToCopyBuffer();
// Entries of the Tools window, as typed.
void XPos(const char* text);
void YPos(const char* text);
void Width(const char* text);
void Height(const char* text);
void SelectedGobID(int id);
void SelectObjectBehind();
void SelectObjectInFront();
Gob* NextGobBehind(Gob* gob);
Gob* NextGobInFront(Gob* gob);
void EnterSelectedGroups(int on);

// ---- The group library -----------------------------------------------------------------------

extern MimicDrawing GogDrawing;
extern int GnScale;
void LoadGog();
int SaveGog(Gob* marker);
// The group file chosen in the library window: loaded into the copy buffer and previewed.
int GogFileSel(const char* path);
void Gscale(int divisor);
// A press in the preview: the previewed group is taken for placing.
void TakeGog();
void RendGog();
void FreeGog();

// ---- Entry points of the link, file and dialog parts ---------------------------------------

// The link step of dynamic mode on a press at (x, y).
void AddLink(int x, int y);
// The link tree of the object at (x, y); 1 when it has links.
int ShowDynData(int x, int y);
// Frames every object that has links.
void FrameLinkedGobs();
// Deletes the links of the objects of a list.
void DelGobsDynamics(Gob* head);
// The File menu by tag.
void FileMenu(const char* tag);
// The group search and replace of dynamic mode.
void SearchReplace();
// The property dialog of the dialog object by its type; 1 applied.
int OpenPropertyDialog(Gob* gob);
// The text dialog on a new text object; 1 applied.
int OpenTextDialog(Gob* gob);
