// PanelSmith, the mimic editor: the editor state GstPS every part reads and writes, start-up
// and preferences, the canvas with its tools and object construction, and the selection and
// edit operations of edit mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
// The access level a user needs to start the editor and to change mimics, groups and settings.
constexpr int kPanelSmithLevel = 128;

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
  uint32_t last_id;               // the highest object id handed out (ids are never reused)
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
  int16_t edit_width, edit_height;  // the drawing's size as the details dialog edits it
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
// Writes Pref.cfg whole; false when it could not be written (the old file stays).
bool SavePreferences();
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
// The menus of the Tools window ("Mode.dial", "Edit.dial", "Tools.dial"): the chosen item's
// tag to SetMode, DoEditMenu or SelectTool.
int ModeMenu(PtWidget_t* button, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int EditMenu(PtWidget_t* button, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int ToolsMenu(PtWidget_t* button, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
void DrawMode();
void EditMode();
void DynamicMode();
void SelectTool(const char* tag);
// The tool buttons by widget name ("Line", "Box" ...) choose their tools; the buttons'
// callbacks.
void ToolButton(const char* name);
int GobTypeLine(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int GobTypePoly(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int GobTypePipe(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int GobTypeBox(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int GobTypeBevel(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int GobTypeElipse(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int GobTypeChord(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int GobTypeArcPie(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int GobTypeArc(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int GobTypeBezier(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int GobTypeText(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int GobTypeSymbol(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int GobTypeDial(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int GobTypeBar(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int GobTypeGroupImp(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
// The Stroke and Fill patches (the colour chooser) and the no-fill switch of the Tools window.
int SelectStrokeColour(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int SelectFillColour(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int FillOnOff(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
void ArcPatch();
// The symbol chooser for the image tool (from the button or a menu); the chosen symbol becomes the
// image template's.
void SymbolSelection(bool from_button);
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
// The 7 x 7 rectangle of a handle at (x, y).
void SetAnchorExtent(PhRect_t* rect, int x, int y);
void FreeAnchor();
void AdjustForAnchor(PhRect_t* rect);
void MarkGobSelectedInEditArea();
void NewEditAreaExtent(Gob* gob, int first);
// Moves the edit area and every selected object by (dx, dy).
void AdjustEditAreaPosition(int dx, int dy);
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
// Moves every object of the copy buffer by (dx, dy).
void AdjustPosOfGobsInCopyBuffer(int dx, int dy);
// Entries of the Tools window, as typed.
void XPos(const char* text);
void YPos(const char* text);
void Width(const char* text);
void Height(const char* text);
void SelectedGobID(int id);
// The object's reference point to x and y (either may be NULL: kept); the edit area becomes
// its extent and the union is redrawn.
void MoveSelectedGob(Gob* gob, const int* x, const int* y);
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

// ---- Property dialogs ------------------------------------------------------------------------
// Each opens its window on the dialog object (not yet modal) and returns it; the dialog result
// is set when it ends. OpenPropertyDialog and OpenTextDialog run them modally.

PtWidget_t* OpenGenFormat(Gob* gob);
PtWidget_t* OpenTextData(Gob* gob);
PtWidget_t* OpenDialSetup(Gob* gob);
PtWidget_t* OpenBarSetup(Gob* gob);
// The image format dialog on the copy of an image object. make_image_name gives the symbol's
// path as shown ("./group/name.ext"; a longer one than 40 characters as "...." and its last 36).
PtWidget_t* OpenImageInfo(Gob* gob);
const char* make_image_name(const char* group, const char* name, const char* extension);
// The symbol chosen in the image dialog's chooser (group, name, extension, transparent colour),
// and the symbol chosen for the animation entry being composed.
void ChooseImageSymbol(const char* group, const char* name, const char* ext, int colour);
void ChooseAnimationSymbol(const char* name);
// The animation pane's chooser returned a symbol: its group becomes the symbol group of the
// image object being linked (GstPS.link_id), and the symbol, when it can be found there, is
// taken for the entry being composed.
void AnimationSymbolChosen(const char* group, const char* name, const char* ext, int colour);
// The gradient parameters window on a copy of the block; EditGradient runs it modally and
// copies the block back when applied.
PtWidget_t* OpenGradient(GobGradient* gradient);
const GobGradient* GradientBeingEdited();
void EditGradient(GobGradient* gradient);
// The fill start value of a bar (direction stored); CheckBarMidValue also brings a manual one
// outside the scale to the scale's middle.
double CalcBarMidValue(GobBarData* bar);
double CheckBarMidValue(GobBarData* bar);

// ---- Dynamic links and the dynamic-type table ------------------------------------------------

// One row of DynToGOB.dat.
struct DynToGobEntry {
  uint16_t type;                       // 1..199 dynamics, 201..214 action links
  uint16_t size;                       // record size, the 20-byte header included
  std::string filter;                  // field kind letters; empty: none
  std::string label;
  std::vector<uint16_t> object_types;  // GobType, 0xFFFF every type (held in reverse order)
  DynToGobEntry* next;
};
extern DynToGobEntry* GstGobToDynList;
// One line of the table into row: 1 when it makes a row. Action rows whose size cannot be held
// in the 224-byte working record are skipped and logged.
int ParseDynToGobLine(const char* line, DynToGobEntry* row);
// Reads ../Dial/PanelSmith/DynToGOB.dat; a missing file leaves the table empty.
void LoadDynToGobData();
// The same from a file of that path.
void LoadDynToGobFile(const char* path);
const DynToGobEntry* FindGobToDynData(int type);
int DynDataSize(int type);
// Dialog texts of the dynamics (types 1..199) or action links (above 199) offered for an
// object type; new strings (free), or NULL when none applies.
char* BuildDBDynDialForGob(int object_type);
char* BuildDynDialForGob(int object_type);
// Adds a copy of the record to the object's links at its table size; 0 when the type has none.
int PSAddDynRec(DynLinkNode** list, uint32_t id, Gob* gob, int type, DynRec* record);
int CountDynInList(const DynLinkNode* list);
// Writes the mimic: the drawing, the dynamics file whole (a failed write keeps the old file,
// the progress shown over the widget's window meanwhile), then its index record when the
// dynamics were written. Links of objects no longer in the drawing are left out and counted
// in the system error log. 1 when the drawing and the dynamics were written.
int SaveDynamix(PtWidget_t* widget, PtCallbackInfo_t* info);

// ---- The File menu and the mimic details -------------------------------------------------------

extern int GbInDialog;
// The progress of a save: percentage, the mimic's name (CP866) and what is being done (UTF-8).
struct ProgressInfo {
  int32_t percent;
  char name[61];
  char text[256];
};
extern ProgressInfo GstProgress;
// The Progress dialog over the widget's window (the Tools window when none), shown until
// CloseProgress; InitProgress shows GstProgress in it, ProgressUpdate (its timer) the
// percentage.
PtWidget_t* OpenProgress(PtWidget_t* over);
void CloseProgress();
int InitProgress(PtWidget_t* window, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int ProgressUpdate(PtWidget_t* timer, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
// A mimic name is one file name: not empty, no "/", not "." or "..".
bool IsMimicFileName(const char* name);
// The directory ("." without "/") and the name of a drawing file's path; only a final ".dvp"
// is taken off the name.
// false (both empty) when a part does not fit its buffer.
bool SplitPath(const char* path, char* directory, size_t dsize, char* name, size_t nsize);
// The steps of the File menu once chosen: each keeps the current mimic unless the chosen drawing
// loads. 1 done.
int OpenMimic(const char* name);
int LoadDrawingFile(const char* path);
int SaveDrawingFile(const char* path);
// "O": a mimic chosen from the index and opened (the current one stays when it cannot be);
// 0 when its drawing did not load. "P": the drawing alone written to a file chosen (a failure
// told in a box).
int LoadDynamix();
void SaveIt();
// "D": a mimic chosen from the index, asked about, then its index record and, each asked
// about, its dynamics and drawing files removed. The mimic being edited is not touched.
void DeleteMimic();
void NewMimic();
// The details dialog: opened on the working copy of the mimic record (not modal), closed; and
// run modally.
PtWidget_t* OpenMimicDet();
void CloseMimicDet();
// Whether it ended by Apply.
bool MimicMenuDialog();
// A toggle of the details dialog: the bit follows its set state in the working copy.
void DvlGetAndSetFlag(PtWidget_t* toggle, uint32_t* flags, uint32_t bit);

// ---- Dynamic mode --------------------------------------------------------------------------------

// The working link records: the one a dialog edits, the last database link, the copied link.
extern DynRec GstDynRec, GstCopyDynRec, GstLastDynRec;
extern uint32_t GuDynType;
extern DynLinkNode* GspEditDynRec;
// The text of a shortcut: modifier name and key name, or the key as a capital letter.
const char* KeyConv(uint16_t modifier, uint16_t key);
// One key of the shortcut capture armed by ArmShortcutCapture: 0 a modifier taken (waiting for
// the key), -1 the shortcut is used by another link (text 30451; still waiting), 1 stored in
// GstDynRec (the capture ends), -2 no capture asked for (the key is left alone). Enter is a key
// like any other here: a link may have it.
void ArmShortcutCapture();
// Ends a capture asked for and not completed: a link dialog that opens or ends leaves none, or
// the next key typed into another link's field would become that link's shortcut.
void DisarmShortcutCapture();
int CaptureShortcut(uint16_t sym, uint16_t cap, unsigned long mods);
// The SystemLink window on GstDynRec with the pane of GuDynType; SystemLinks runs it modally
// (reset: a record of another type is cleared first) and gives the result.
PtWidget_t* OpenSystemLink();
void CloseSystemLink();
int SystemLinks(int reset);
// A command of the link tree on a record: "C" copy, "D" delete (a node left empty goes), "E" edit,
// "T" remove every field entry of a database link.
void DynTreeCommand(DynRec* record, char command);
// Edits a link in its dialog: the database link dialog, or the action link's window, for the
// object owning the record; a record no object owns is not edited.
void EditLink(DynRec* record);
// The object whose links hold the record (in the mimic's link list); NULL when none.
Gob* FindGobPtrForDynRec(const DynRec* record);
// Unlinks the record from the records of a node and frees it with its field list; 1 when it was
// there.
int DelDynRecInList(DynRec** records, DynRec* record);
// Deletes the record from the mimic's links; a node left without records is removed and freed.
void DelRecFromList(DynRec* record);
// Empties a working record (224 zero bytes). Its field list is not its own and is not freed.
void ClearDynRecord(DynRec* record);
// Makes to a copy of from, with a copy of its field list (to's own list freed first); to is
// not linked to any list.
void CopyDynRecord(DynRec* to, const DynRec* from);
// The link tree's text of a record (CP866): an action link's label and data; a database link's
// server, group, record type name and record. And a database link's field entries: the
// dynamic's label and the field's name.
std::string DynTreeText(const DynRec* record);
std::vector<std::string> DynTreeFieldTexts(const DynRec* record);
// Replaces the server and group of the mimic's database links as the search and replace pane
// asks ("*" matches every server or group); the number of changes.
int DoSearchAndReplace(const char* srch_server, const char* srch_group, const char* repl_server,
                       const char* repl_group);

// ---- The database link dialog --------------------------------------------------------------------

extern DynField* GstFieldList;
extern int GuNumOfFields;
extern int GbAddingFields;  // 1 a dynamic type chosen, 2 a field chosen
extern char GszDynType[13];
// DBSelect on GstDynRec for an object type (not yet modal); RunDBSelect runs it modally.
PtWidget_t* OpenDBSelect(int object_type);
int RunDBSelect(int object_type);
// The dialog's steps once chosen from its menus and lists.
void DbSelChooseGroup(const char* group);
void DbSelChooseType(int type);
void DbSelChooseRecord(const char* record);
int DbSelChooseDynType(int type);
int DbSelChooseField(int field);
void AddToFieldList();
void DbSelDeleteField(int position);
void DBSelApply();
void DBSelCancel();
// The entry whose value array the open extra-data pane edits: the working entry, or the list
// entry chosen.
extern DynField* p_GstField;
// The pane of a dynamic type (movement, hiding, dialog list, increments, keypad, canned value,
// balloons, animation, range fills, text index, range texts) in DispMoreData; other types
// leave it empty.
void DisplayMoreData(int type);
// The list entry at a position (1-based) chosen: copied into the working entry, its pane opened.
void DbSelSelectField(int position);
// The record the balloon settings pane edits: a type-86 entry's values, or an action link of
// type 213 (header and data) in SystemLink.
struct BalloonSettings;
extern BalloonSettings* GspBalloonInfo;
// The record type an indirect-address record points at (its server, else the default one);
// 0 when it cannot be read.
int GetEffectiveRecType(const char* server, const char* group, const char* record);
// A deep copy of a field list, in order.
DynField* CopyFieldList(const DynField* first);

// ---- Entry points of the link dialogs ------------------------------------------------------------

// The link step of dynamic mode on a press at (x, y).
void AddLink(int x, int y);
// A new database link's working record from the template GstLastDynRec (which is emptied):
// its server, group, record, type and dynamics, without the template's shortcut key.
void TakeLinkTemplate();
// The link tree of the object at (x, y); 1 when it has links.
int ShowDynData(int x, int y);
// Frames every object of the drawing that has links in the list.
void ShowDynamicRecords(DynLinkNode* list);
// Deletes the links of the objects of a list.
void DelGobsDynamics(Gob* head);
// The File menu by tag.
void FileMenu(const char* tag);
// The Tools window is being closed: as Exit, and the canvas window goes first. A mimic that
// was to be saved and could not be keeps the editor open.
void CloseAll();
// Whether CloseAll's question for the changed mimic stands open now.
bool CloseAllAsking();
// The end of the program (replaceable: tests).
extern void (*GPanelSmithExit)(int status);
// The access level of the user logged in at this node now (replaceable: tests without a server).
extern int (*GPanelSmithAccessLevel)();
// The group search and replace of dynamic mode.
void GroupSearchAndReplace();
// The property dialog of the dialog object by its type; 1 applied.
int OpenPropertyDialog(Gob* gob);
// The text dialog on a new text object; 1 applied.
int OpenTextDialog(Gob* gob);
