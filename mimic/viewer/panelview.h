// PanelView, the operators' live process display: one window showing one mimic at a time,
// kept live from the database server, drawn through an off-screen image.
//
// Modules: startup.cpp (command line, environment, one instance, access, the window, loading
// and replacing the mimic, the end), offscreen.cpp (the memory context, redraw areas and
// flashing), balloons.cpp (the balloons beside linked objects), update.cpp (link resolution,
// the update period and the window's raw events), and the calls into the operator controls,
// action links and context menu (controls.cpp).
#pragma once

#include <cstdint>

#include "mimic/objects/dynamix.h"
#include "mimic/objects/gob.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/widgets.h"
#include "suite/dvlpaths.h"

// ---- the viewer's state ----

// Pointer phases of the last pointer event.
enum : int { PV_PHASE_SELECT = 1, PV_PHASE_MENU = 2, PV_PHASE_RELEASE = 4, PV_PHASE_REPEAT = 8 };

struct PVState {
  MimicRec mimic;          // the shown mimic's index record
  MimicDrawing drawing;    // its drawing
  DynLinkNode* links;      // its dynamic links
  PtWidget_t* window;
  PtWidget_t* scroller;    // fills the window; scrolls the mimic when the window is smaller
  PtWidget_t* canvas;      // the mimic's own size: drawn into, and its pointer events
  char name[kMimicNameSize];  // the -f name
  Gob* clicked;            // the object under the last button press
  uint32_t clickedId;
  int phase;               // PV_PHASE_*
  PhPoint_t pos;           // mimic position of the last pointer event
  MimicRec saved;          // a saved copy while another mimic is looked up
};
extern PVState GstPV;

// Options.
extern int OneOnly;
extern int UseBigCursor;
extern char SrvrReplacementStr[37];
extern char GrpReplacementStr[241];
extern char RecReplacementStr[241];
extern uint8_t ServerActive;
extern int DisplNum;
extern char PVProcName[33];
extern int16_t ButtonRepeatInterval;
extern int XOffset, YOffset;
extern int XOffsetSet, YOffsetSet;
extern int GnMonitor;

struct PVCursorInfo {
  unsigned short type;
  PgColor_t color;
};
extern PVCursorInfo CursorInfo;

// Embedded trends: process ids (below 1 a free slot) and how many run.
constexpr int PV_MAX_TRENDS = 16;
extern int GnETPid[PV_MAX_TRENDS];
extern int GnETCount;

extern PhRid_t GDrawingRid;

// The display query GetDisplayResolution uses (PhWindowQueryVisible; tests replace it).
extern int (*PvQueryVisibleProc)(unsigned flags, unsigned long rid, int input_group,
                                 PhRect_t* rect);
// How the program ends (exit; tests replace it).
extern void (*PvExitProc)(int status);
[[noreturn]] void PvExit(int status);

// ---- start-up and the window (startup.cpp) ----

// The options into the globals (getopt "f:D:G:S:R:B1n:mr:x:y:l:", unknown letters ignored).
void PVParseOptions(int argc, char** argv);
// The environment and the server (DvlAppInit), the toolkit's identity and the units: ends the
// program on a failure as DvlAppInit does.
void PVInit(const char* argv0);
// The one-instance name for the arguments ("QvASPV/%s%8X" in 32 characters: the mimic name
// shortened when long, the checksum always whole).
void PVMakeProcName(int argc, char** argv, const char* mimic, char out[33]);
// Whether the user of that level on that node may see the mimic.
int PVAccessAllowed(const MimicRec* mimic, int level, int node);
// Everything up to the event loop; ends the program on a failure. The window.
PtWidget_t* PanelViewStart(int argc, char** argv);
int PanelViewMain(int argc, char** argv);

int GetDisplayResolution(int input_group, int* width, int* height, int* width2, int* height2,
                         int* row, int* column);
void SetWindowCharacteristics();
// Loads the drawing and the dynamics of a mimic of the index into GstPV; 0 when the mimic is
// not in the index or its drawing cannot be loaded (the program then ends), else 1.
int LoadDynamix(const char* name);

// Another mimic for the running window, read whole before the shown one is let go.
struct PvMimic {
  char name[kMimicNameSize] = "";
  MimicRec mimic{};
  MimicDrawing drawing{};
  DynLinkNode* links = nullptr;
  PvMimic() = default;
  PvMimic(const PvMimic&) = delete;
  PvMimic& operator=(const PvMimic&) = delete;
  ~PvMimic();  // what was read and not shown is freed
};
// Reads the mimic's index record, drawing and links into next; nothing shown changes. false
// when the mimic is not in the index or its drawing cannot be read: said in the system error
// log and in a box to the operator, with the mimic's name and the drawing file's path.
bool PvReadMimic(const char* name, PvMimic* next);
// Shows the mimic read in place of the shown one (its trends stopped, its links let go).
void PvShowMimic(PvMimic* next);
// Both: 1 when the mimic is shown; 0 when it cannot be read, the shown mimic kept (told).
int LoadNewMimic(const char* name);
// How often another mimic was loaded into the window.
extern int GnMimicLoads;
void StopTrends(int pid);
void ShutDown();

// ---- off-screen drawing (offscreen.cpp) ----

constexpr int PV_MAX_DAMAGED = 500;
extern PmMemoryContext_t* mc;
extern PhImage_t* mc_image;
extern int mcStarted;
extern PhRect_t arrOfDamagedGobs[PV_MAX_DAMAGED];
extern int damaged_idx;
extern int HoldUpdates;

struct RedrawArea {
  PhRect_t damaged;
  PhRect_t widened;
  RedrawArea* next;
};
extern RedrawArea* pstAreaList;

void McInit(const PhRect_t* rect);
void McStart();
void McStop(const PhRect_t* rect);
void McDrawGob(const PhRect_t* rect);
void McRelease();
// The whole window: (0, 0) to the drawing's width and height.
PhRect_t PvWindowRect();
// Mode 1 draws the rectangle over what is there: only for objects that give the same pixels
// drawn over themselves (no text, nothing antialiased or see-through); 0 clears it first.
void DrawGobsForExtent(const PhRect_t* rect, int mode);
void AddAreaToList(const PhRect_t* rect, MimicDrawing* drawing);
// Draws the areas queued, each cleared first.
void DrawAreaList();
void FreeAreaList();
void CompressAreaList();
// Rectangle b overlaps a when one of b's corners lies inside a.
int PvAreaOverlaps(const PhRect_t* a, const PhRect_t* b);
void ShowHideAllHiFlash(int hide, int draw);
void ShowHideAllLoFlash(int hide, int draw);

// ---- balloons (balloons.cpp) ----

// BalloonSettings (type 86 and link type 213) and BalloonData (type 85): mimic/objects/dynvalues.h.
struct BalloonSettings;
struct BalloonData;

enum : int32_t {
  BALLOON_LEFT = 0x01,
  BALLOON_RIGHT = 0x02,
  BALLOON_HCENTRE = 0x04,
  BALLOON_ABOVE = 0x10,
  BALLOON_BELOW = 0x20,
  BALLOON_VCENTRE = 0x40,
};
constexpr int32_t kBalloonLink = 0x8000;          // link flag: the link shows a balloon
constexpr int32_t kBalloonSameColour = 0xFEFFB1;  // background when it equals the text colour
constexpr uint16_t DYN_BALLOON_TEXT = 85;
constexpr int kBalloonTextMax = 80;

extern BalloonSettings GsBalloonInfo;
extern Gob* BalloonFirstGob;
extern Gob* BalloonLastGob;
extern int GnShowBalloons;
extern int GlBalloonsUpdate;

void SetBalloonDefaults(BalloonSettings* settings);
void BuildBalloonGobList(BalloonSettings* settings, DynLinkNode* links);
void UpdateBalloonList(BalloonSettings* settings, DynLinkNode* links);
Gob* CreateBalloonTextForGob(BalloonSettings* settings, DynRec* link, Gob* gob);
Gob* CreateBalloonTextGob(BalloonSettings* settings, BalloonData* data, Gob* gob,
                          const char* text);
// Lays the balloon out beside the linked object gob with the text.
void UpdateBalloonTextGob(BalloonSettings* settings, BalloonData* data, Gob* balloon, Gob* gob,
                          const char* text);
// The balloon object of a link (NULL when it has none).
Gob* BalloonOfLink(const DynRec* link);
void MarkBalloonsInExtent(const PhRect_t* rect, Gob* first);
void RedrawDamagedBalloons(Gob* first);
void FreeBalloonList();

// ---- link resolution and the update period (update.cpp) ----

// Run-time flags of a link beside the stored ones.
enum : int32_t {
  DYN_NOT_LIVE = 0x00000001,
  DYN_UNAVAILABLE = 0x00000100,
  DYN_KEEP_ENABLED = 0x00000800,
  DYN_CTRL_ONLY = 0x00001000,
  DYN_INVERSE = 0x00002000,
  DYN_MOMENTARY = 0x00010000,
  DYN_HAS_INVERT = 0x00020000,
  DYN_INDIRECT_CHANGED = 0x00040000,
  // Its record was not found by its names at a period: shown as unreadable, followed by
  // nothing, looked for again in a period after records were added or deleted on its server.
  DYN_RECORD_LOST = 0x00080000,
  DYN_EVERY_PERIOD = static_cast<int32_t>(0xFF000000),
};

extern int GnUpdateCounter;
extern int GnHiFlashCounter, GnLoFlashCounter;
extern int GbHiFlashState, GbLoFlashState;
extern uint16_t KeyCode, KeyMod;

// Dynamic and link types the viewer looks at itself.
enum : uint16_t { DYN_INVERT = 22, DYN_BALLOON_SWITCH = 86 };
constexpr int32_t DYN_EMBEDDED_TREND = 210;

int AddToUpdmList(DynLinkNode* node, DynRec* link);
// Whether the watched record of a database link is still the record the link names at the
// index it is watched by: 1 it is, or the server was not reached (its failure shows as ever);
// 2 the record was deleted and made again at another index, and the watched record follows it
// there (its head read anew; the subscription is to be renewed); 0 it is gone (its index may be
// another record's by now). reached, when given, tells whether the server answered the look-up.
int PvRefindWatched(DynRec* link, bool* reached = nullptr);
DynRec* CreateIndirectLink(DynRec* link);
void ResolveZarnLinks();
void UpdateList();
void ForceCompleteUpdate(int rounds);
int RawEventHandler(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// Ends every update subscription and frees the watched records.
void PvUnregisterAll();

// ---- applying the links (dynamics.cpp) ----

// Applies the link's record to the object; non-zero when the object's extent is to be redrawn.
int ChangeGob(DynRec* link, Gob* gob);
// The momentary setting of a logical record's data (1: a momentary control).
int PvMomentarySetting(const uint8_t* record);
// The balloon display switch (type 86) from the record data.
void DynBalloonInfoChange(DynRec* link, DynField* field, const uint8_t* record);

// ---- controls, actions, context menu (controls.cpp) ----

void SetDynControlList();
// The cursor for a window position: the red finger inside any control place, the normal cursor
// elsewhere; set only when that changes, or always when forced.
void TestAndMarkControlPlace(int x, int y, int force);
int ProcessClick();
int ProcessKey(int phase);
// The object context menu, titled (NULL: no title).
int setup_add_gob_menu(const char* title);
void add_gob_menu();
// Starts an embedded trend of the file in the region of the window, with the -D, -G and -R
// options of the option text (may be NULL); its pid, 0 when 16 run already.
int StartTrend(const char* file, int flag, int x, int y, int height, int width,
               const char* options);
void UpdateBuddyGobs(Gob* bar);
