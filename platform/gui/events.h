// Events, key codes and the event loop of the GUI layer: the main loop, one event at a
// time, nested modal sections, timers, input on file descriptors, signals into the loop,
// console geometry and the last pointer press.
#pragma once

#include <csignal>

#include "platform/gui/geometry.h"

struct PtWidget;
typedef struct PtWidget PtWidget_t;

// Event types (also the bits of event masks for raw handlers).
enum : unsigned long {
  Ph_EV_KEY = 0x1,
  Ph_EV_BUT_RELEASE = 0x2,
  Ph_EV_BUT_PRESS = 0x4,
  Ph_EV_PTR_MOTION_NOBUTTON = 0x8,
  Ph_EV_PTR_MOTION_BUTTON = 0x10,
  Ph_EV_PTR_MOTION = 0x18,
  Ph_EV_BOUNDARY = 0x20,
  Ph_EV_EXPOSE = 0x40,
  Ph_EV_BUT_REPEAT = 0x80,
  Ph_EV_DRAG = 0x200,
  Ph_EV_WM = 0x1000,
  Ph_EV_TIMER = 0x10000,
};

// Subtypes of a button release.
enum : unsigned long {
  Ph_EV_RELEASE_REAL = 0,     // released over the widget that got the press
  Ph_EV_RELEASE_PHANTOM = 1,  // the widget lost the pointer grab
  Ph_EV_RELEASE_OUTBOUND = 2, // released outside the widget that got the press
};

// Subtypes of a boundary event (Ph_EV_BOUNDARY): the pointer entered or left a widget that
// has a raw handler for boundary events. Widgets on top of it without such a handler (a
// balloon label, say) do not take the pointer away from it.
enum : unsigned short {
  Ph_EV_PTR_LEAVE = 1,
  Ph_EV_PTR_ENTER = 2,
};

// Pointer buttons.
enum : unsigned short {
  Ph_BUTTON_MENU = 1,    // right
  Ph_BUTTON_ADJUST = 2,  // middle
  Ph_BUTTON_SELECT = 4,  // left
};

// Key modifiers and key flags.
enum : unsigned long {
  Pk_KM_Shift = 0x1,
  Pk_KM_Ctrl = 0x2,
  Pk_KM_Alt = 0x4,
};
enum : unsigned long {
  Pk_KF_Key_Down = 0x1,
  Pk_KF_Key_Repeat = 0x2,
  Pk_KF_Scan_Valid = 0x20,
  Pk_KF_Sym_Valid = 0x40,
  Pk_KF_Cap_Valid = 0x80,
};

// Key symbols of the function keys (0xF0xx; printable keys are their Unicode code
// point). These codes are stored in files, so each maps to exactly one key.
enum : unsigned long {
  Pk_BackSpace = 0xF008,
  Pk_Tab = 0xF009,
  Pk_Return = 0xF00D,
  Pk_Pause = 0xF013,
  Pk_Escape = 0xF01B,
  Pk_Home = 0xF050,
  Pk_Left = 0xF051,
  Pk_Up = 0xF052,
  Pk_Right = 0xF053,
  Pk_Down = 0xF054,
  Pk_Prior = 0xF055,  // Page Up
  Pk_Next = 0xF056,   // Page Down
  Pk_End = 0xF057,
  Pk_Print = 0xF061,
  Pk_Insert = 0xF063,
  Pk_Menu = 0xF067,
  Pk_Help = 0xF06A,
  Pk_Num_Lock = 0xF07F,
  Pk_KP_Enter = 0xF08D,
  // The number pad's keys (with Num Lock on).
  Pk_KP_Separator = 0xF0AC,  // sent by a test only: the layer delivers it as Pk_KP_Decimal
  Pk_KP_Subtract = 0xF0AD,
  Pk_KP_Decimal = 0xF0AE,  // the decimal key, whether the layout writes a point or a comma
  Pk_KP_0 = 0xF0B0,  // ... Pk_KP_0 + 9: the digits 0-9
  Pk_F1 = 0xF0BE,
  Pk_F2 = 0xF0BF,
  Pk_F3 = 0xF0C0,
  Pk_F4 = 0xF0C1,
  Pk_F5 = 0xF0C2,
  Pk_F6 = 0xF0C3,
  Pk_F7 = 0xF0C4,
  Pk_F8 = 0xF0C5,
  Pk_F9 = 0xF0C6,
  Pk_F10 = 0xF0C7,
  Pk_F11 = 0xF0C8,
  Pk_F12 = 0xF0C9,
  Pk_Shift_L = 0xF0E1,
  Pk_Shift_R = 0xF0E2,
  Pk_Control_L = 0xF0E3,
  Pk_Control_R = 0xF0E4,
  Pk_Caps_Lock = 0xF0E5,
  Pk_Alt_L = 0xF0E9,
  Pk_Alt_R = 0xF0EA,
  Pk_Delete = 0xF0FF,
};

// Window-manager events and the bits of the managed and notify flags (18011, 18012).
enum : unsigned long {
  Ph_WM_CLOSE = 0x1,
  Ph_WM_FOCUS = 0x2,
  Ph_WM_MENU = 0x4,
  Ph_WM_TOFRONT = 0x8,
  Ph_WM_HIDE = 0x10,
  Ph_WM_MAX = 0x20,
  Ph_WM_MOVE = 0x40,
  Ph_WM_RESIZE = 0x80,
  Ph_WM_HELP = 0x100,
  Ph_WM_FFRONT = 0x200,
  Ph_WM_TOBACK = 0x800,
};
// Subtypes of Ph_WM_FOCUS.
enum : unsigned short { Ph_WM_EVSTATE_FOCUS = 0, Ph_WM_EVSTATE_FOCUSLOST = 1 };

// Window states (18010).
enum : unsigned long {
  Ph_WM_STATE_ISNORMAL = 0x0,
  Ph_WM_STATE_ISHIDDEN = 0x1,   // minimized
  Ph_WM_STATE_ISMAX = 0x2,
  Ph_WM_STATE_ISFRONT = 0x4,    // kept in front of the other windows
  Ph_WM_STATE_ISFOCUS = 0x8,
};

// Window render flags (18013): which parts of the frame the window manager draws.
enum : unsigned long {
  Ph_WM_RENDER_BORDER = 0x10,
  Ph_WM_RENDER_RESIZE = 0x20,
  Ph_WM_RENDER_MOVE = 0x40,
  Ph_WM_RENDER_TITLE = 0x80,
  Ph_WM_RENDER_MENU = 0x100,
  Ph_WM_RENDER_CLOSE = 0x200,
  Ph_WM_RENDER_HELP = 0x400,
  Ph_WM_RENDER_MIN = 0x1000,
  Ph_WM_RENDER_MAX = 0x2000,
  Ph_WM_RENDER_COLLAPSE = 0x4000,
};

struct PhPointerEvent_t {
  PhPoint_t pos;            // relative to the widget that gets the event
  PhPoint_t abs;            // on the console
  unsigned short buttons;   // the button pressed or released (Ph_BUTTON_*)
  unsigned short button_state;  // every button held down
  unsigned char click_count;    // 1 single, 2 double, ...
  unsigned char flags;
  unsigned short key_mods;  // Pk_KM_*
};

struct PhKeyEvent_t {
  unsigned long key_mods;   // Pk_KM_*
  unsigned long key_flags;  // Pk_KF_*
  unsigned long key_cap;    // the key without modifiers (Pk_* or Unicode)
  unsigned long key_sym;    // the symbol with modifiers applied
  PhPoint_t pos;            // pointer position within the widget
};

struct PhWindowEvent_t {
  unsigned long event_f;  // Ph_WM_*
  unsigned long state_f;
  PtWidget_t* window;
  PhPoint_t pos;
  PhDim_t size;
  unsigned short event_state;  // Ph_WM_EVSTATE_*
};

// One event; data points to the record of its type (PhPointerEvent_t for the button and
// motion types, PhKeyEvent_t for keys, PhWindowEvent_t for Ph_EV_WM, PhRect_t for expose).
struct PhEvent_t {
  unsigned long type;
  unsigned short subtype;
  unsigned short num_rects;
  unsigned long timestamp;  // milliseconds
  void* data;
  PhRect_t rect;            // the area the event concerns, in the widget
};
void* PhGetData(const PhEvent_t* event);
PhRect_t* PhGetRects(PhEvent_t* event);

// ---- start-up and the main loop ----
typedef struct PtAppContext* PtAppContext_t;

// Starts the layer. Qt sees only argv[0]: the program's own options stay untouched.
// Returns 0 (also when already started); safe to call more than once.
int PtInit(const char* name);
PtAppContext_t PtAppInit(PtAppContext_t app, int* argc, char** argv, int nargs, const void* args);
// Processes events until PtExit (which ends the process), PtMainLoopQuit, or the window
// manager's close of the program's last top-level window when the window manager
// handles the close itself (Ph_WM_CLOSE in the managed flags).
void PtMainLoop(void);
// Leaves the innermost PtMainLoop (for tests and tools; programs end with PtExit).
void PtMainLoopQuit(void);
// Waits for the next event (or input, timer, signal) and processes what is pending.
void PtProcessEvent(void);
// Processes what is pending without waiting.
void PtProcessPending(void);
void PtBkgdHandlerProcess(void);  // the same
// Flushes the display (repaints what is damaged).
void PtFlush(void);
// Ends the process with the status after flushing.
[[noreturn]] void PtExit(int status);
// Milliseconds of a monotonic clock, as event time stamps count.
unsigned long PtEventTime(void);

// ---- modal sections ----
// PtModalStart/PtModalEnd bracket a section in which the program runs its own loop of
// PtProcessEvent until its result word changes; timers and input keep running.
int PtModalStart(void);
void PtModalEnd(int count);
int PtModalDepth(void);
// The same with the loop built in: PtModalBlock runs until PtModalUnblock for the same
// control and returns the result given there.
struct PtModalCtrl_t {
  int done;
  void* result;
  int reserved;
};
void* PtModalBlock(PtModalCtrl_t* ctrl, unsigned flags);
int PtModalUnblock(PtModalCtrl_t* ctrl, void* result);

// ---- timers without a widget ----
typedef int (*PtTimerProc_t)(void* data, unsigned id);
// Calls proc after msec, then every repeat ms when repeat > 0 (0: once). Returns an id
// (never 0); proc returning Pt_END stops a repeating timer.
unsigned PtAppAddTimer(unsigned long msec, unsigned long repeat, PtTimerProc_t proc, void* data);
void PtAppRemoveTimer(unsigned id);

// Timer events for any widget: after msec its raw handlers for Ph_EV_TIMER get one
// event (0 cancels). PtTimerArm does the same for widgets that are not PtTimers.
int PhTimerArm(unsigned long rid, unsigned long msec);

// ---- input on file descriptors (the messaging channel, sockets, pipes) ----
enum : unsigned { Pt_FD_READ = 0x1, Pt_FD_WRITE = 0x2, Pt_FD_OBAND = 0x4 };
typedef int (*PtFdProc_t)(int fd, void* data, unsigned mode);
// Calls proc whenever fd is readable (mode Pt_FD_READ) or writable; proc returning Pt_END
// removes the handler. 0 on success, -1 on a bad fd.
int PtAppAddFd(PtAppContext_t app, int fd, unsigned mode, PtFdProc_t proc, void* data);
int PtAppRemoveFd(PtAppContext_t app, int fd);
// Input handlers in the form the programs register for their channel: proc(data, fd)
// returns Pt_CONTINUE to stay, Pt_END to be removed.
typedef int (*PtInputCallbackProc_t)(void* data, int fd);
typedef struct PtInputId PtInputId_t;
// Photon attached a message channel to its loop; here the channel's descriptor is given
// to PtAppAddInput instead, so this only hands the channel id back.
int PhChannelAttach(int chid, int coid, const void* funcs);
PtInputId_t* PtAppAddInput(PtAppContext_t app, int fd, PtInputCallbackProc_t proc, void* data);
void PtAppRemoveInput(PtAppContext_t app, PtInputId_t* id);

// ---- signals into the loop ----
// proc runs from the event loop (not in the signal handler) for every signal of set
// that arrives; returning Pt_END removes it.
typedef int (*PtSignalProc_t)(int signo, void* data);
int PtAppAddSignalProc(PtAppContext_t app, const sigset_t* set, PtSignalProc_t proc, void* data);
int PtAppRemoveSignal(PtAppContext_t app, const sigset_t* set, PtSignalProc_t proc, void* data);

// ---- drags ----
// PhInitDrag starts an outline drag on the widget of region rid while a pointer button
// is held; the outline starts as rect (in the widget's coordinates) and follows the
// pointer's displacement from the press, kept within boundary and between min and max
// sizes. What follows the pointer is told by the tracked edges:
//   Ph_TRACK_DRAG (all four)          the outline moves with its size;
//   Ph_TRACK_RIGHT | Ph_TRACK_BOTTOM  its right and bottom edges (a stretch);
//   Ph_TRACK_RUBBER_BAND              a rubber band from rect's upper-left corner: the
//                                     outline spans from that point to the moving corner,
//                                     turned over when the pointer goes up or left of it;
//   any other set                     those edges.
// On release the widget's raw handlers for Ph_EV_DRAG get subtype Ph_EV_DRAG_COMPLETE with
// a PhDragEvent_t holding the final rectangle (in the widget's coordinates); Escape ends it
// with Ph_EV_DRAG_ABORT. With Ph_DRAG_TRACK every pointer motion is reported first
// (Ph_EV_DRAG_MOVE); with Ph_DRAG_NOBUTTON the drag also follows a pointer that moves
// without a button held, until the next button release.
enum : unsigned {
  Ph_TRACK_LEFT = 0x1,
  Ph_TRACK_RIGHT = 0x2,
  Ph_TRACK_TOP = 0x4,
  Ph_TRACK_BOTTOM = 0x8,
  Ph_TRACK_DRAG = 0xF,
  Ph_TRACK_RUBBER_BAND = Ph_TRACK_LEFT | Ph_TRACK_BOTTOM,
  Ph_DRAG_TRACK = 0x20,
  Ph_DRAG_NOBUTTON = 0x40,
};
enum : unsigned short { Ph_EV_DRAG_INIT = 0, Ph_EV_DRAG_MOVE = 1, Ph_EV_DRAG_COMPLETE = 2, Ph_EV_DRAG_ABORT = 3 };
struct PhDragEvent_t {
  unsigned long rid;
  unsigned flags;
  PhRect_t rect;       // the outline now
  PhPoint_t pointer;   // the pointer, in the widget
};
int PhInitDrag(unsigned long rid, unsigned flags, const PhRect_t* rect, const PhRect_t* boundary,
               unsigned input_group, const PhDim_t* min, const PhDim_t* max, const PhDim_t* step,
               const PhPoint_t* pointer, const unsigned short* cursor);
int PhDragActive(void);

// ---- console and pointer ----
// The console of the input group: with Ph_QUERY_CONSOLE the whole console (the primary
// screen), with Ph_QUERY_WORKSPACE (or no flag) its work area, the part not taken by
// panels and task bars. 0, or -1 when rect is NULL.
enum : unsigned { Ph_QUERY_CONSOLE = 0x4, Ph_QUERY_WORKSPACE = 0x40 };
int PhWindowQueryVisible(unsigned flags, unsigned long rid, int input_group, PhRect_t* rect);
// The console's size.
PhDim_t PhotonScreenSize(void);
// The pointer position on the console (last known).
int PhQueryCursor(int input_group, PhPoint_t* pos);
// Where the last pointer press happened, on the console.
PhPoint_t PtLastPointerPress(void);
int PhInputGroup(const PhEvent_t* event);

// ---- events sent by the program ----
// Sends an event into the process's own windows as input from outside is sent: the upper
// left corner of rects[0] (NULL: of event->rect), on the console, picks the shown widget
// there; the raw handlers for the event's type of that widget, or of its nearest ancestor
// that has one, get a copy of the event from the event loop (not from within this call).
// data is the event's record (a PhPointerEvent_t for the button and motion types, whose pos
// is made relative to the widget that gets it, a PhKeyEvent_t for keys; NULL: event->data);
// other types travel without data. 0, or -1 when no widget of the process lies there.
int PhEventEmit(const PhEvent_t* event, const PhRect_t* rects, const void* data);
