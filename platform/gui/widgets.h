// Widgets of the GUI layer: classes, resources by numeric code, callbacks, the widget
// family, realizing, blocking and cursors, custom widget classes and the convenience
// dialogs. Every widget is a Qt widget inside; no Qt type shows here.
//
// Resources are set as (code, value, len) triples and kept by the widget exactly as set,
// by kind:
//   scalar   value is the number (colours, counts, types); read back as long
//   flags    value under the mask len (len 0: every bit); read back as long
//   string   value is a NUL-terminated UTF-8 string, copied
//   struct   value points at the record (PhPoint_t, PhDim_t, PhArea_t), copied
//   alloc    value points at len bytes, copied (len 0: a string with its NUL)
//   array    value points at len elements, copied (items, indexes, points, dashes)
//   pointer  value is kept as given (data the program owns)
//   double   value points at a double, copied (the PtNumericFloat values)
//   callback value is a PtCallback_t array of len entries (len <= 0: one), appended
// Codes no class knows are kept as scalars, so any code round-trips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/gui/events.h"
#include "platform/gui/geometry.h"
#include "platform/gui/resources.h"

struct PtWidget;
typedef struct PtWidget PtWidget_t;
struct PtWidgetClassRec;
typedef struct PtWidgetClassRec PtWidgetClass_t;
typedef PtWidgetClass_t* PtWidgetClassRef_t;

// ---- resource arguments ----
struct PtArg_t {
  long type;
  intptr_t value;
  intptr_t len;
};
namespace pt_detail {
template <typename V>
constexpr intptr_t ToArg(V v) {
  if constexpr (std::is_null_pointer_v<V>) return 0;
  else if constexpr (std::is_pointer_v<V>) return reinterpret_cast<intptr_t>(v);
  else return static_cast<intptr_t>(v);
}
}  // namespace pt_detail
// Fills one argument; value may be a number, a string, a pointer or a function.
template <typename V, typename L>
inline void PtSetArg(PtArg_t* arg, long type, V value, L len) {
  arg->type = type;
  arg->value = pt_detail::ToArg(value);
  arg->len = pt_detail::ToArg(len);
}

// ---- callbacks ----
enum : int { Pt_CONTINUE = 0, Pt_HALT = 1, Pt_END = 2 };

struct PtCallbackInfo_t {
  unsigned long reason;          // the callback resource code
  unsigned long reason_subtype;  // e.g. the activation kind or selection subtype
  PhEvent_t* event;              // the event behind it (NULL for programmatic changes)
  void* cbdata;                  // the reason's own record (see below)
};
typedef int (*PtCallbackF_t)(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
struct PtCallback_t {
  PtCallbackF_t event_f;
  void* data;
};
struct PtCallbackList_t {
  PtCallbackList_t* next;
  PtCallback_t cb;
};
// Raw event handlers: called for the events in event_mask before the widget acts on them.
struct PtRawCallback_t {
  unsigned long event_mask;
  PtCallbackF_t event_f;
  void* data;
};

// Activation subtypes (Pt_CB_ACTIVATE reason_subtype).
enum : unsigned long { Pt_CB_ACTIVATE_POINTER = 0, Pt_CB_ACTIVATE_KEY = 1, Pt_CB_ACTIVATE_HOTKEY = 2 };
// Activation subtypes of text fields: Enter, or the text was changed and the field lost the
// focus.
enum : unsigned long { Pt_EDIT_ACTIVATE = 1, Pt_CHANGE_ACTIVATE = 32 };

// Callback data records.
struct PtTextCallback_t {  // Pt_CB_TEXT_CHANGED, Pt_CB_ACTIVATE of text fields
  // Pt_CB_MODIFY_VERIFY: the range of the text before the change that it replaced, in characters
  // as the cursor position counts them (the selection typed, pasted or deleted over, the caret's
  // place for a text put in there); -1 for both when the change is not one replacement.
  int start_pos;
  int end_pos;
  int cur_insert;
  int new_insert;
  int length;
  const char* text;        // the whole text after the change
  int doit;
};
struct PtListCallback_t {  // Pt_CB_SELECTION of PtList, PtComboBox
  unsigned short mode;
  const char* item;        // the selected item's text
  unsigned short item_len;
  unsigned short item_pos; // 1-based
  const unsigned short* sel_array;
  int sel_items;
};
enum : unsigned long { Pt_LIST_SELECTION_FINAL = 0, Pt_LIST_SELECTION_BROWSE = 1 };
struct PtOnOffCallback_t { long state; };            // Pt_CB_ONOFF_NEW_VALUE
struct PtNumericIntegerCallback_t { long numeric_value; };  // Pt_CB_NUMERIC_CHANGED
struct PtNumericFloatCallback_t { double numeric_value; };
struct PtSliderCallback_t { long value; long action; };    // Pt_CB_SLIDER_MOVE
// Pt_CB_FS_SELECTION: the item clicked (the event tells the click count) or the directory
// opened by a double click; type Pt_FS_FILE or Pt_FS_DIR. A file selector's paths (its
// resources and callbacks) are UTF-8: names on disk in CP866 (or in UTF-8) are listed, shown
// and given in UTF-8, and a path given finds its directories on disk however they are written.
struct PtFileSelCallback_t { const char* path; int reason; int type; };
enum : int { Pt_FS_FILE = 1, Pt_FS_DIR = 2 };
struct PtTreeCallback_t { void* item; int item_pos; };
struct PtPanelSwitchCallback_t { const char* old_panel; const char* new_panel; int index; };
// Numeric flags (Pt_ARG_NUMERIC_FLAGS): PtNumericInteger shows its value in hexadecimal;
// PtNumericFloat shows the decimals its value needs, no trailing zero (it takes as many as its
// precision when typed).
enum : long { Pt_NUMERIC_HEXADECIMAL = 0x4, Pt_NUMERIC_SHORTEST = 0x8 };
enum : unsigned long { Pt_NUMERIC_CHANGED = 1, Pt_NUMERIC_ACTIVATE = 2, Pt_NUMERIC_UPDOWN = 3 };
enum : unsigned long { Pt_FS_NEW_ITEM = 1, Pt_FS_OPEN_DIR = 2 };
// Pt_ARG_FS_FLAGS: Pt_FS_DIR_TREE shows the directories below Pt_ARG_FS_ROOT_DIR as a tree
// (no files) whose branches are read when they open; each opening calls Pt_CB_FS_STATE with
// reason_subtype Pt_FS_STATE_START before the branch is read and Pt_FS_STATE_END after it
// (cbdata: a PtFileSelCallback_t with the branch's path). A click makes an item current:
// Pt_ARG_FS_SELECTED is its full path and Pt_CB_FS_SELECTION is called (type Pt_FS_DIR).
// Pt_FS_NO_FILES lists no files: the rows are ".." and the directories (a directory chooser).
enum : long { Pt_FS_DIR_TREE = 0x1, Pt_FS_NO_FILES = 0x2 };
enum : unsigned long { Pt_FS_STATE_START = 1, Pt_FS_STATE_END = 2 };
// Several rows of a file selector (directories too) can be selected when its
// Pt_ARG_SELECTION_MODE is Pt_MULTIPLE_MODE (a click toggles a row) or Pt_EXTENDED_MODE; a
// selected directory row is a directory chosen. The rows selected are read back as items.
struct PtFileSelItem_t { const char* fullpath; int type; };  // type Pt_FS_FILE or Pt_FS_DIR

// ---- widget flags (Pt_ARG_FLAGS) ----
enum : long {
  Pt_REALIZED = 0x1,
  Pt_SET = 0x2,
  Pt_GETS_FOCUS = 0x4,
  Pt_TOGGLE = 0x8,
  Pt_HIGHLIGHTED = 0x100,
  Pt_SELECTABLE = 0x80,
  Pt_FOCUS_RENDER = 0x200,
  Pt_ETCH_HIGHLIGHT = 0x400,
  Pt_MENUABLE = 0x800,
  Pt_ALL_BUTTONS = 0x2000,
  Pt_BLOCKED = 0x20000,
  Pt_DAMAGE_FAMILY = 0x40000,
  Pt_GHOST = 0x1000000,
  Pt_MENU_BUTTON = 0x2000000,
  Pt_CLEAR = 0x8000000,
};
enum : long { Pt_TRUE = -1, Pt_FALSE = 0 };
// Text flags (Pt_ARG_TEXT_FLAGS); a PtText with Pt_NOECHO shows its characters masked
// (passwords) and still holds the text typed.
enum : long { Pt_EDITABLE = 0x1, Pt_TEXT_BLINKING = 0x2, Pt_INSERT_MODE = 0x10, Pt_TEXT_RANGE_ACTIVE = 0x20, Pt_NOECHO = 0x40 };
// Group orientation and flags.
enum : long { Pt_GROUP_HORIZONTAL = 0, Pt_GROUP_VERTICAL = 1, Pt_GROUP_ASIS = 2 };
enum : long { Pt_GROUP_EQUAL_SIZE = 0x1, Pt_GROUP_EXCLUSIVE = 0x2 };
// Menu button types (Pt_ARG_BUTTON_TYPE).
enum : long { Pt_MENU_TEXT = 0, Pt_MENU_DOWN = 1, Pt_MENU_RIGHT = 2 };
// Menu flags.
enum : long { Pt_MENU_AUTO = 0x1, Pt_MENU_TRANSIENT = 0x2, Pt_MENU_CHILD = 0x8 };
// Label types.
enum : long { Pt_Z_STRING = 0, Pt_TEXT_IMAGE = 1, Pt_IMAGE = 2 };
// Horizontal alignment of a label's text (Pt_ARG_HORIZONTAL_ALIGNMENT); kept as a resource.
enum : long { Pt_LEFT = 0, Pt_RIGHT = 1, Pt_CENTER = 2 };
// When a scroll container shows a scroll bar (Pt_ARG_SCROLLBAR_X_DISPLAY, _Y_DISPLAY).
enum : long { Pt_NEVER = 0, Pt_ALWAYS = 1, Pt_AS_REQUIRED = 2 };
// Label flags (Pt_ARG_LABEL_FLAGS): the widget shows a balloon while the pointer rests on it.
enum : long { Pt_SHOW_BALLOON = 0x4 };
// Where a balloon (and the text of a text-and-image label) stands (Pt_ARG_BALLOON_POSITION).
enum : long {
  Pt_BALLOON_RIGHT = 0, Pt_BALLOON_LEFT = 1, Pt_BALLOON_TOP = 2, Pt_BALLOON_BOTTOM = 3,
  Pt_BALLOON_INPLACE = 4,
};
// Separator types.
enum : long { Pt_SINGLE_LINE = 0, Pt_DOUBLE_LINE = 1, Pt_SINGLE_DASH_LINE = 2, Pt_ETCHED_IN = 3, Pt_ETCHED_OUT = 4, Pt_NOLINE = 5 };
// Selection modes of lists.
enum : long { Pt_SINGLE_MODE = 0, Pt_MULTIPLE_MODE = 1, Pt_BROWSE_MODE = 2, Pt_EXTENDED_MODE = 3 };

// Cursor types (Pt_ARG_CURSOR_TYPE).
enum : long {
  Ph_CURSOR_POINTER = 0xE900,
  Ph_CURSOR_MOVE = 0xE902,
  Ph_CURSOR_DRAG_VERTICAL = 0xE904,
  Ph_CURSOR_DRAG_HORIZONTAL = 0xE906,
  Ph_CURSOR_DRAG_TL = 0xE908,
  Ph_CURSOR_WAIT = 0xE90A,    // the clock shown on blocked windows
  Ph_CURSOR_DONT = 0xE90C,
  Ph_CURSOR_CROSSHAIR = 0xE90E,
  Ph_CURSOR_INSERT = 0xE910,
  Ph_CURSOR_FINGER = 0xE912,
  Ph_CURSOR_DRAG_TR = 0xE914,
  Ph_CURSOR_QUESTION_POINT = 0xE916,
  Ph_CURSOR_LONG_WAIT = 0xE918,
  Ph_CURSOR_NOINPUT = 0xE91A,
  Ph_CURSOR_BIG_POINTER = 0xE91C,  // the pointer at twice its size
  Ph_CURSOR_INHERIT = 0,
};

// ---- classes (exact membership: PtWidgetClass(w) == PtButton) ----
extern PtWidgetClassRef_t PtBasic, PtContainer, PtWindow, PtButton, PtLabel,
    PtText, PtMultiText, PtComboBox, PtList, PtGenList, PtTree, PtMenu, PtMenuButton,
    PtMenuBar, PtSeparator, PtToggleButton, PtOnOffButton, PtNumericInteger,
    PtNumericFloat, PtSlider, PtGroup, PtPane, PtScrollContainer, PtRaw, PtBitmap, PtRect,
    PtLine, PtEllipse, PtDivider, PtPanelGroup, PtTab, PtFileSel, PtPrintSel, PtFontSel,
    PtTimer, PtRegion, RtProgress, PtOSContainer,
    PtUpDown;  // two arrows: Pt_CB_ACTIVATE with subtype Pt_UPDOWN_UP or Pt_UPDOWN_DOWN
enum : unsigned long { Pt_UPDOWN_UP = 1, Pt_UPDOWN_DOWN = 2 };

const char* PtWidgetClassName(PtWidgetClassRef_t cls);
PtWidgetClassRef_t PtWidgetClassByName(const char* name);
PtWidgetClassRef_t PtWidgetClass(const PtWidget_t* widget);
// Exact class, or (PtWidgetIsA) the class or one derived from it.
int PtWidgetIsClass(const PtWidget_t* widget, PtWidgetClassRef_t cls);
int PtWidgetIsA(const PtWidget_t* widget, PtWidgetClassRef_t cls);
PtWidgetClassRef_t PtWidgetClassBase(PtWidgetClassRef_t cls);

// ---- creating and destroying ----
// parent Pt_DEFAULT_PARENT (NULL): the current parent (see PtSetParentWidget; a created
// container becomes the current parent); Pt_NO_PARENT: a top-level widget.
#define Pt_DEFAULT_PARENT ((PtWidget_t*)0)
#define Pt_NO_PARENT ((PtWidget_t*)-1)
PtWidget_t* PtCreateWidget(PtWidgetClassRef_t cls, PtWidget_t* parent, int nargs, const PtArg_t* args);
PtWidget_t* PtSetParentWidget(PtWidget_t* widget);  // returns the previous current parent
PtWidget_t* PtGetParentWidget(void);
int PtRealizeWidget(PtWidget_t* widget);
int PtUnrealizeWidget(PtWidget_t* widget);
int PtReRealizeWidget(PtWidget_t* widget);
int PtWidgetIsRealized(const PtWidget_t* widget);
// Destroys the widget and its family (after the running callbacks are done with them).
int PtDestroyWidget(PtWidget_t* widget);
int PtClearWidget(PtWidget_t* widget);  // destroys the children only
// Moves the widget (with its family) under a new parent (Pt_NO_PARENT: top level), as its
// last child. 0, or -1 for a dead widget or parent, or a parent inside the widget's family.
int PtReParentWidget(PtWidget_t* widget, PtWidget_t* parent);
// Whether a widget pointer is still alive (0 after PtDestroyWidget).
int PtWidgetIsAlive(const PtWidget_t* widget);

// ---- family ----
PtWidget_t* PtWidgetParent(const PtWidget_t* widget);
PtWidget_t* PtWidgetChildFront(const PtWidget_t* widget);  // first child
PtWidget_t* PtWidgetChildBack(const PtWidget_t* widget);   // last child
PtWidget_t* PtWidgetBrotherInFront(const PtWidget_t* widget);  // next sibling
PtWidget_t* PtWidgetBrotherBehind(const PtWidget_t* widget);   // previous sibling
// Depth-first walk of root's family in creation order: start with NULL, then pass the
// previous result; returns NULL after the last.
PtWidget_t* PtWidgetFamily(PtWidget_t* root, PtWidget_t* current);
// Moves the widget behind (first in the family order) or in front of (last) its brothers;
// later brothers are painted over earlier ones.
int PtWidgetToBack(PtWidget_t* widget);
int PtWidgetToFront(PtWidget_t* widget);
PtWidget_t* PtFindDisjoint(PtWidget_t* widget);  // the nearest window (or top widget)
PtWidget_t* PtGetWindow(PtWidget_t* widget);
unsigned long PtWidgetRid(const PtWidget_t* widget);  // a region id unique per widget
PtWidget_t* PtWidgetByRid(unsigned long rid);
// The name a picture gave the widget ("" when none) and finding by name in a family.
const char* ApName(const PtWidget_t* widget);
void ApSetName(PtWidget_t* widget, const char* name);
PtWidget_t* ApGetWidgetPtr(PtWidget_t* root, const char* name);

// ---- resources ----
int PtSetResources(PtWidget_t* widget, int nargs, const PtArg_t* args);
int PtSetResource(PtWidget_t* widget, long type, intptr_t value, intptr_t len);
template <typename V, typename L>
inline int PtSetResource(PtWidget_t* widget, long type, V value, L len) {
  return PtSetResource(widget, type, pt_detail::ToArg(value), pt_detail::ToArg(len));
}
// Reading: for each arg, when value is 0 the result is stored in arg.value (the number,
// or a pointer to the kept string/record/array) and arg.len gets the length; otherwise
// value is the address of a pointer that receives a pointer to the kept value (long* for
// scalars and flags, double* for doubles, const char* for strings, the record for structs,
// the data for alloc, arrays and pointers, PtCallbackList_t* for callbacks), and len when
// non-zero the address of an intptr_t that receives the length.
int PtGetResources(PtWidget_t* widget, int nargs, PtArg_t* args);
int PtGetResource(PtWidget_t* widget, long type, void* value, intptr_t len);
// Typed reads (defaults when never set and the class has none).
long PtGetLong(PtWidget_t* widget, long type);
double PtGetDouble(PtWidget_t* widget, long type);
const char* PtGetString(PtWidget_t* widget, long type);  // "" when none
// The characters of a UTF-8 text as a text field counts them: the unit of its cursor position
// (Pt_ARG_CURSOR_POSITION), which for Cyrillic is not the text's bytes. 0 for null.
long PtTextCharacters(const char* utf8);
const void* PtGetData(PtWidget_t* widget, long type, intptr_t* len);
int PtWidgetHasResource(const PtWidget_t* widget, long type);
// Shorthands for the resources every widget has.
int PtWidgetArea(PtWidget_t* widget, PhArea_t* area);
PhRect_t* PtWidgetExtent(PtWidget_t* widget, PhRect_t* extent);  // relative to the parent
int PtWidgetOffset(PtWidget_t* widget, PhPoint_t* offset);       // absolute on the console
// The inner rectangle (inside the border) in the widget's own drawing coordinates: a raw
// widget's draw function and a class's draw hook draw with (0,0) at the widget's corner.
int PtCalcCanvas(PtWidget_t* widget, PhRect_t* canvas);
PhRect_t* PtWidgetCanvas(PtWidget_t* widget, PhRect_t* canvas);
int PtExtentWidget(PtWidget_t* widget);
int PtExtentWidgetFamily(PtWidget_t* widget);
// A scroll container's scrolled area: this size, or larger where its children reach further.
int PtScrollAreaSize(PtWidget_t* container, const PhDim_t* size);
// Labels created from now on in the container (on: 1) get their Qt side only at their first
// realize, so a table of many thousand cells, realized as they come into view, costs only what
// is seen. Until then a label keeps its resources and callbacks as every widget does; it takes
// no focus and shows nothing. 0 turns it off for labels created later.
int PtLazyChildren(PtWidget_t* container, int on);
long PtWidgetFlags(PtWidget_t* widget);
// Frame sizes the window manager adds around a window with these render flags and border.
int PtFrameSize(unsigned long render_flags, int border_width, int* left, int* top, int* right, int* bottom);

// ---- callbacks ----
int PtAddCallback(PtWidget_t* widget, long type, PtCallbackF_t fn, void* data);
int PtAddCallbacks(PtWidget_t* widget, long type, const PtCallback_t* list, int n);
int PtRemoveCallback(PtWidget_t* widget, long type, PtCallbackF_t fn, void* data);
int PtRemoveAllCallbacks(PtWidget_t* widget, long type);
// Calls the widget's callbacks of type with this info (reason set to type when 0);
// returns Pt_END when one of them did.
int PtInvokeCallbackList(PtWidget_t* widget, long type, PtCallbackInfo_t* info);
int PtAddEventHandler(PtWidget_t* widget, unsigned long event_mask, PtCallbackF_t fn, void* data);
int PtAddEventHandlers(PtWidget_t* widget, const PtRawCallback_t* handlers, int n);
int PtRemoveEventHandler(PtWidget_t* widget, unsigned long event_mask, PtCallbackF_t fn, void* data);
// Hotkeys on a window: key_sym (Pk_* or a character) with key_mods runs fn (or activates
// the widget given when fn is NULL).
int PtAddHotkeyHandler(PtWidget_t* widget, unsigned long key_sym, unsigned long key_mods,
                       short flags, void* data, PtCallbackF_t fn);
int PtRemoveHotkeyHandler(PtWidget_t* widget, unsigned long key_sym, unsigned long key_mods,
                          short flags, void* data, PtCallbackF_t fn);

// ---- focus, windows, blocking ----
int PtContainerGiveFocus(PtWidget_t* widget, PhEvent_t* event);
int PtGiveFocus(PtWidget_t* widget, PhEvent_t* event);
PtWidget_t* PtContainerFindFocus(PtWidget_t* widget);
// Tab goes through the widgets inside the container that take the keyboard in order of their
// place, row by row from the top and from the left in a row, whatever order they were made in
// (a form whose fields are made from the bottom up). Call it once they are all made and placed.
int PtFocusOrderByPlace(PtWidget_t* container);
// A window's position (Pt_ARG_POS) is that of its canvas; the window manager's frame goes
// around it (PtFrameSize tells its sizes). A window given no position is placed by the window
// manager. To front raises the window (and brings it back when iconified) but leaves the
// keyboard where it is; PtWindowFocus also gives it the keyboard.
int PtWindowToFront(PtWidget_t* window);
int PtWindowToBack(PtWidget_t* window);
int PtWindowFocus(PtWidget_t* window);
// Closes the window as its frame's close button does: the program is told (Pt_CB_WINDOW,
// Ph_WM_CLOSE) when it asked to be, and the window goes when the window manager manages its
// close; a window blocked by a modal dialog stays. 0, or -1 for a widget that is not a window.
int PtWindowClose(PtWidget_t* window);
// Whether the keyboard is now in a window of this program other than the given one (a dialog
// or a keypad it opened): asked as a window loses the focus, it tells a focus given to one of
// the program's own windows from one taken by another program's window (or by nobody). 1 or 0.
int PtFocusInOtherOwnWindow(PtWidget_t* window);
// The keys of a dialog window: Enter presses default_button (or the button that has the
// focus; a text field with activate callbacks keeps its Enter), Escape presses cancel_button.
// Either may be NULL; both NULL forget the window's keys.
int PtDialogButtons(PtWidget_t* window, PtWidget_t* default_button, PtWidget_t* cancel_button);
// A menu command chosen while a number field of its window shows a text it does not take is
// refused there in words, the typing kept: it would act on the value the field held before.
// A command that takes no value of the window (Help; Exit, which asks the program's own question
// about unsaved work as the window's close does) is marked so and runs all the same. 0, or -1
// for no widget.
int PtMenuItemLeavesValues(PtWidget_t* item);
// The window holds its band of the screen (the launcher's bar, the alarm list): the other
// windows of the suite open clear of it. On X11, a window
// given a position opens with its whole frame on the screen and clear of the bands held, a
// dialog over its owner, a second window of a program clear of the first; raised without the
// keyboard (PtWindowToFront, brought back from the icon), a window stays under the dialogs
// and message boxes over it. 0, or -1 for a widget that is not a window.
int PtWindowReserveBand(PtWidget_t* window, int reserve);
// A window cannot be made smaller than what it must show: the least size of its canvas
// (least NULL: none), which the window manager keeps to as the operator sizes the window. A
// window smaller now grows to it, told to its program as a new size from the window manager
// (Pt_CB_WINDOW with Ph_WM_RESIZE, Pt_CB_RESIZE). It is held to what the work area shows with
// the frame around it. 0, or -1 for a widget that is not a window.
int PtWindowLeastSize(PtWidget_t* window, const PhDim_t* least);
// The size the window was last made smaller to, to stand whole in the work area with its frame
// (as it opened, once the window manager's frame was known, or made larger by its program while
// shown): the screen's size, not one the operator gave it. 0, or -1 when it was never made
// smaller (or for a widget that is not a window).
int PtWindowFittedSize(PtWidget_t* window, PhDim_t* size);
// The canvas size that shows these widgets of the window's family whole, as the program placed
// them: to their right and bottom edges, with as much room after them as the first keeps from
// the left and top edges. For PtWindowLeastSize. 0, or -1 when none of them is in the window.
int PtWindowShownSize(PtWidget_t* window, PtWidget_t* const* widgets, int n, PhDim_t* size);
// The window is of a kind shared by windows of several programs (the point dialogs): on X11 it
// opens beside the shown windows of its kind and of its own program, clear of them, in the work
// area (cascaded over them only where no clear place is left) (NULL or "": no kind).
// 0, or -1 for a widget that is not a window.
int PtWindowKind(PtWidget_t* window, const char* kind);
// The programs the process starts from now on (until called with NULL) have their windows of a
// kind (PtWindowKind), and their message boxes given no parent (a refusal told before their first
// window), owned by window: on X11 the window manager keeps them over it, as a dialog over its
// owner, while it is there. 0, or -1 for a widget that is not a window.
int PtWindowOwnStarted(PtWidget_t* window);
// The id by which other processes know the window (its native window id on X11; elsewhere one
// made of the process id, and the window then publishes its place in the run directory). A
// widget within a window (a drawing in a scroll container) has one too, and its place is its
// own as it scrolls; 0 for a widget not yet made. A top-level PtRegion whose
// Pt_ARG_REGION_PARENT is such an id of another process shows inside that window or widget at
// its position over it.
unsigned long PtWindowNativeId(PtWidget_t* window);
// Blocks every realized window but skip (flag Pt_BLOCKED, cursor) and returns a list
// to pass to PtUnblockWindows.
typedef struct PtBlockedList PtBlockedList_t;
PtBlockedList_t* PtBlockAllWindows(PtWidget_t* skip, unsigned short cursor, long cursor_color);
int PtUnblockWindows(PtBlockedList_t* list);
// Whether input to the widget is blocked (its own or an ancestor's blocked flag).
int PtWidgetIsBlocked(const PtWidget_t* widget);
// Holding: changes made between hold and release are painted together (Qt already
// paints once per pass through the loop; these keep the programs' calls meaningful).
int PtHold(void);
int PtRelease(void);
int PtContainerHold(PtWidget_t* widget);
int PtContainerRelease(PtWidget_t* widget);
// Damage: the widget (or a rectangle of it) is painted again.
int PtDamageWidget(PtWidget_t* widget);
int PtDamageExtent(PtWidget_t* widget, const PhRect_t* rect);
// Places a window's canvas of size at pos (relative to reference; pos NULL: at the pointer),
// moved as needed to keep the whole window, the window manager's frame too, on the console.
int PtCalcAbsPosition(PtWidget_t* reference, const PhPoint_t* pos, const PhDim_t* size, PhPoint_t* result);

// ---- PtTimer and PtRaw ----
int PtTimerArm(PtWidget_t* timer, long msec);
typedef void (*PtRawDrawF_t)(PtWidget_t* widget, void* damage);  // draw with the draw context
int PtSuperClassDraw(PtWidgetClassRef_t cls, PtWidget_t* widget, void* damage);

// ---- list helpers (PtList, PtComboBox) ----
int PtListAddItems(PtWidget_t* widget, const char** items, int count, unsigned position);
int PtListDeleteAllItems(PtWidget_t* widget);
int PtListDeleteItemPos(PtWidget_t* widget, int count, int position);
int PtListSelectPos(PtWidget_t* widget, int position);  // 1-based; fires no callback
int PtListUnselectPos(PtWidget_t* widget, int position);
int PtListItemPos(PtWidget_t* widget, const char* item);
int PtListReplaceItemPos(PtWidget_t* widget, const char** items, int count, int position);
int PtListGotoPos(PtWidget_t* widget, int position);
// The rows selected in a file selector, in the order shown: a new null-terminated array
// (free() it, not the items); the items are the widget's, valid until the next call or the
// next refill of its rows. NULL for a widget of another class.
PtFileSelItem_t** PtFSGetSelectedItems(PtWidget_t* fs);
// Unselects the row of that full path (NULL: every row); fires no callback. 0, or -1 when no
// row shown has that path.
int PtFSUnselect(PtWidget_t* fs, const char* fullpath);
// The bytes on disk of a path as a file selector gives it (UTF-8): each directory and name as
// it is written there, in UTF-8 or in CP866, so that the file listed is the file opened. Into
// out (size bytes with the terminator); the length, or -1 when it does not fit (out empty).
int PtFSDiskPath(const char* path, char* out, int size);
// Trees: a flat tree of items with levels.
typedef struct PtTreeItem PtTreeItem_t;
PtTreeItem_t* PtTreeAllocItem(PtWidget_t* tree, const char* text, short image, short set_image);
int PtTreeAddFirst(PtWidget_t* tree, PtTreeItem_t* item, PtTreeItem_t* parent);
int PtTreeAddAfter(PtWidget_t* tree, PtTreeItem_t* item, PtTreeItem_t* brother);
int PtTreeClearSelection(PtWidget_t* tree);
int PtTreeSelect(PtWidget_t* tree, PtTreeItem_t* item);
PtTreeItem_t* PtTreeGetCurrent(PtWidget_t* tree);
const char* PtTreeItemText(const PtTreeItem_t* item);
int PtTreeRemoveAll(PtWidget_t* tree);
// Removes one item with the items below it (no selection callback).
int PtTreeRemoveItem(PtWidget_t* tree, PtTreeItem_t* item);
// Adds images (copied) that items name by index in PtTreeAllocItem; the index of the first.
int PtTreeAddImages(PtWidget_t* tree, const struct PhImage_t* const* images, int n);
// The program's data an item carries, and the item above it (null for a top item).
void PtTreeItemSetData(PtTreeItem_t* item, void* data);
void* PtTreeItemData(const PtTreeItem_t* item);
PtTreeItem_t* PtTreeItemParent(const PtTreeItem_t* item);
// Opening and closing an item's branch; showing an item opens the branches above it and
// scrolls it into view.
int PtTreeExpand(PtWidget_t* tree, PtTreeItem_t* item, PhEvent_t* event);
int PtTreeCollapse(PtWidget_t* tree, PtTreeItem_t* item, PhEvent_t* event);
int PtTreeItemIsOpen(const PtTreeItem_t* item);
int PtTreeShow(PtWidget_t* tree, PtTreeItem_t* item);

// ---- menus ----
// Sets where a PtMenu pops up when realized: below its parent when that is a menu button,
// else at the pointer event given, else (no position set yet) at the last pointer press.
int PtPositionMenu(PtWidget_t* menu, PhEvent_t* event);
int PtMenuIsUp(PtWidget_t* menu);

// ---- panel groups (PtPanelGroup / PtTab): PtPane children are the panels ----
int PtPanelGroupSwitch(PtWidget_t* group, int index);

// ---- generic lists with custom rows (PtGenList and classes derived from it) ----
struct PtGenListItem_t {
  unsigned flags;      // Pt_LIST_ITEM_*
  PhDim_t size;        // height used for the row (width ignored)
  PtGenListItem_t* next;
  PtGenListItem_t* prev;
};
enum : unsigned { Pt_LIST_ITEM_SELECTED = 0x1, Pt_LIST_ITEM_CURRENT = 0x2, Pt_LIST_ITEM_DAMAGED = 0x400 };
struct PtListColumn_t { short from; short to; };
int PtGenListAddItems(PtWidget_t* list, PtGenListItem_t* items, PtGenListItem_t* after);
int PtGenListRemoveItems(PtWidget_t* list, PtGenListItem_t* first, PtGenListItem_t* last);
PtGenListItem_t* PtGenListFirstItem(const PtWidget_t* list);
int PtGenListItemCount(const PtWidget_t* list);
int PtGenListSelect(PtWidget_t* list, PtGenListItem_t* item);
int PtGenListUnselect(PtWidget_t* list, PtGenListItem_t* item);
int PtGenListClearSelection(PtWidget_t* list);
int PtGenListDamageItem(PtWidget_t* list, PtGenListItem_t* item);
int PtGenListGoto(PtWidget_t* list, PtGenListItem_t* item);
// Columns the generic list lays out (from Pt_ARG_LIST_COLUMN_POS; one column spanning the
// width when none). Returns the count.
int PtGenListColumns(const PtWidget_t* list, const PtListColumn_t** columns);

// ---- custom widget classes ----
// A class of the program's own on PtContainer, PtGenList (or any class), with its own
// resources (codes outside the layer's) and hooks. Resources listed are kept like the
// layer's (strings owned, callback lists by code); mod_f, when given, runs after a value
// was stored so the widget can act on it.
enum : int {
  Pt_KIND_SCALAR = 1, Pt_KIND_FLAGS, Pt_KIND_STRING, Pt_KIND_STRUCT, Pt_KIND_ALLOC,
  Pt_KIND_ARRAY, Pt_KIND_POINTER, Pt_KIND_DOUBLE, Pt_KIND_CALLBACK,
};
struct PtResourceRec_t {
  long type;         // the resource code
  int kind;          // Pt_KIND_*
  int size;          // struct size / array element size
  void (*mod_f)(PtWidget_t* widget, long type);
  intptr_t deflt;    // default: number, or a string for Pt_KIND_STRING
};
struct PtClassMethods_t {
  void (*defaults_f)(PtWidget_t* widget);       // before the creation resources
  void (*initialize_f)(PtWidget_t* widget);     // after them
  void (*realized_f)(PtWidget_t* widget);
  void (*unrealize_f)(PtWidget_t* widget);
  void (*destroy_f)(PtWidget_t* widget);
  // Drawing of the widget (PtContainer-based) with the draw context active.
  void (*draw_f)(PtWidget_t* widget, const PhRect_t* damage);
  // Generic lists: draw items [index .. index+nitems) starting at item, in where.
  void (*list_draw_f)(PtWidget_t* widget, PtGenListItem_t* item, unsigned index,
                      unsigned nitems, const PhRect_t* where);
  // Generic lists: after the selection changed (pos 1-based, nitems selected).
  void (*list_selection_f)(PtWidget_t* widget, PtGenListItem_t* item, int pos, int column,
                           int nitems, int subtype, PhEvent_t* event);
};
PtWidgetClassRef_t PtCreateWidgetClass(PtWidgetClassRef_t base, const char* name,
                                       const PtResourceRec_t* resources, int nresources,
                                       const PtClassMethods_t* methods);
// Per-widget storage a class may use (owned by the widget; zeroed on creation).
void* PtWidgetClassState(PtWidget_t* widget, size_t size);

// ---- balloons ----
// A label or button with Pt_SHOW_BALLOON shows its balloon text (Pt_ARG_BALLOON_TEXT, else its
// own text) while the pointer rests on it. With an inflate function (Pt_ARG_LABEL_BALLOON)
// the layer calls that instead, with the window, the widget, the balloon position, the text,
// the widget's font and the balloon colours; the function shows the balloon, normally through
// PtInflateBalloon. The layer's balloon is the display's tooltip: no widget stands for it.
typedef PtWidget_t* (*PtLabelBalloonF_t)(PtWidget_t* window, PtWidget_t* widget, int position,
                                         const char* text, const char* font, PgColor_t fill,
                                         PgColor_t text_color);
// Shows text as the widget's balloon at position (Pt_BALLOON_*); returns null.
PtWidget_t* PtInflateBalloon(PtWidget_t* window, PtWidget_t* widget, int position,
                             const char* text, const char* font, PgColor_t fill,
                             PgColor_t text_color);
// A balloon never takes the pointer: the display's balloons (PtInflateBalloon's and the
// plain ones) let every press, release and motion through to what lies under them. A widget a
// program shows as a balloon of its own is made so with PtSetPointerThrough: the pointer's
// events over it go to the widget under it, as if it were not there.
void PtSetPointerThrough(PtWidget_t* widget);

// ---- the bell ----
// Rings the display's bell (a refused action); the rings are counted for tests.
void PtBeep(void);

// ---- convenience dialogs (modal; the parent's window is blocked meanwhile) ----
// Returns the button pressed (1..3), or 0 when closed by the window manager or Escape.
// PtAskQuestion shows only the buttons given and answers with the pressed button's place:
// with only btn2 given, its button answers 2.
int PtAskQuestion(PtWidget_t* parent, const char* title, const char* question,
                  const char* font, const char* btn1, const char* btn2, const char* btn3,
                  int def_btn);
int PtAlert(PtWidget_t* parent, const PhPoint_t* location, const char* title,
            const void* image, const char* message, const char* msg_font, int btn_count,
            const char** buttons, const char** btn_fonts, int def_btn, int escape_btn,
            int flags);
// One-button message.
int PtNotice(PtWidget_t* parent, const PhPoint_t* location, const char* title,
             const void* image, const char* message, const char* msg_font,
             const char* button, const char* btn_font, int flags);
int PtMessageBox(PtWidget_t* parent, const char* title, const char* message,
                 const char* font, const char* button);
// File selection: writes the chosen path into result (size bytes). 0 chosen, -1 cancelled.
struct PtFileSelectionInfo_t {
  int ret;         // Pt_FSDIALOG_BTN1 (chosen) or Pt_FSDIALOG_BTN2 (cancelled)
  char path[1024];
};
enum : int { Pt_FSDIALOG_BTN1 = 1, Pt_FSDIALOG_BTN2 = 2 };
int PtFileSelection(PtWidget_t* parent, const PhPoint_t* pos, const char* title,
                    const char* root_dir, const char* file_spec, const char* btn1,
                    const char* btn2, const char* format, PtFileSelectionInfo_t* info,
                    int flags);
// Font selection: returns the chosen suite font name (static buffer) or NULL.
const char* PtFontSelection(PtWidget_t* parent, const PhPoint_t* pos, const char* title,
                            const char* font, long symbol, unsigned flags, const char* sample);
