// Private state of the widget half of the GUI layer: the widget and class records, the
// stored resources and the Qt side of each widget. Only the layer's .cpp files include it.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/events.h"
#include "platform/gui/widgets.h"
#include "draw_internal.h"

class QTimer;
class QMenu;
class QAction;
class QKeyEvent;


// What a class is underneath: custom classes inherit the kind of their base.
enum class GuiKind {
  Basic, Container, Window, Button, Label, Text, MultiText, ComboBox, List, GenList, Tree,
  Menu, MenuButton, MenuBar, Separator, ToggleButton, OnOffButton, NumericInteger,
  NumericFloat, Slider, Group, Pane, ScrollContainer, Raw, Bitmap, Rect, Line, Ellipse,
  Divider, PanelGroup, FileSel, PrintSel, FontSel, Timer, Region, Progress, UpDown,
};

struct PtWidgetClassRec {
  std::string name;
  PtWidgetClassRec* base = nullptr;
  GuiKind kind = GuiKind::Basic;
  bool container = false;
  std::vector<PtResourceRec_t> resources;  // the class's own (custom classes)
  PtClassMethods_t methods{};
};

// One kept resource value.
struct GuiValue {
  int kind = 0;  // 0 until first stored
  long num = 0;
  double dbl = 0;
  intptr_t len = 0;
  void* ptr = nullptr;
  std::string str;
  std::vector<char> bytes;              // struct, alloc, array
  std::vector<std::string> items;       // Pt_ARG_ITEMS
  std::vector<const char*> item_ptrs;
  std::vector<PtCallback_t> callbacks;
  std::vector<PtCallbackList_t> cb_chain;  // built when read
};

struct GuiHotkey {
  unsigned long key_sym;
  unsigned long key_mods;
  void* data;
  PtCallbackF_t fn;
};

struct PtTreeItem {
  std::string text;
  short image = -1;       // index into the tree's images, -1 none
  PtTreeItem* parent = nullptr;
  void* qitem = nullptr;  // QTreeWidgetItem
  void* data = nullptr;   // the program's own
};

struct PtWidget {
  uint32_t magic = 0x50745764;
  PtWidgetClassRec* cls = nullptr;
  PtWidget* parent = nullptr;
  std::vector<PtWidget*> children;
  std::string name;
  std::map<long, GuiValue> res;
  std::vector<PtRawCallback_t> raw;
  std::vector<GuiHotkey> hotkeys;
  QPointer<QWidget> qw;      // the Qt widget placed in the parent (a top-level window)
  QPointer<QWidget> inner;   // where children go (the scroll area's contents, ...)
  QTimer* timer = nullptr;   // PtTimer
  QMenu* menu = nullptr;     // PtMenu
  QAction* action = nullptr; // an item of a menu
  QAction* title_action = nullptr;  // a menu's title line
  bool realized = false;
  bool destroyed = false;
  bool buried = false;         // waits in the graveyard to be freed (once)
  bool lazy_children = false;  // labels made in it wait for their realize (lazy.cpp)
  bool qt_pending = false;     // a label without its Qt side yet (lazy.cpp)
  bool dim_set = false;      // the program gave a size
  bool base_window = false;  // a program's own window (ApLinkWindow), owned or not
  bool pointer_through = false;  // a balloon: the pointer's events go to what is under it
  PhDim_t scroll_area{};     // a scroll container's scrolled area, at least (PtScrollAreaSize)
  bool updating = false;     // the layer is changing the Qt side: no callbacks
  bool focus_by_press = false;  // a text field got the focus from a press not yet handled
  bool focus_told = false;      // the program was told the widget has the focus
  bool leaves_values = false;   // a menu command that runs whatever a number field shows
  int focus_reason = 0;         // why it got the focus last (Qt::FocusReason)
  unsigned long rid = 0;
  std::vector<char> class_state;
  std::unique_ptr<QImage> surface;  // backing image for drawing outside a repaint
  // generic lists
  PtGenListItem_t* first_item = nullptr;
  int list_top = 0;          // first pixel row shown
  // trees
  std::vector<std::unique_ptr<PtTreeItem>> tree_items;
  std::vector<QIcon> tree_images;  // a tree's images, by index
  int destroying_depth = 0;
  // file selectors: the items PtFSGetSelectedItems handed out last
  std::vector<std::string> fs_paths;
  std::vector<PtFileSelItem_t> fs_items;
};

// Core (core.cpp)
bool gui_alive(const PtWidget* w);
GuiValue* gui_find(PtWidget* w, long type);
// A list's selection bar until the program gives it one (read back as the resource's value,
// so that a list's lines can be made to read on the bar they are drawn on).
constexpr long kDefaultSelectionFill = 0x3070C0;
long gui_long(PtWidget* w, long type, long dflt);
const char* gui_str(PtWidget* w, long type, const char* dflt);
void gui_store_long(PtWidget* w, long type, long value);
void gui_store_string(PtWidget* w, long type, const char* s);
void gui_store_double(PtWidget* w, long type, double v);
int gui_invoke(PtWidget* w, long type, unsigned long subtype, PhEvent_t* ev, void* cbdata);
bool gui_has_callbacks(PtWidget* w, long type);
int gui_kind_of(PtWidget* w, long type);
PtWidget* gui_widget_of(const QObject* o);  // the widget a Qt object belongs to
// The balloon (tooltip) of a label or button from its flags, balloon text, text and image.
void gui_apply_balloon(PtWidget* w);
void gui_register_qobject(QObject* o, PtWidget* w);
// Whether any widget ever got a raw handler for boundary events (else none are tracked).
bool gui_boundary_wanted();
void gui_forget_qobject(QObject* o);
std::vector<PtWidget*>& gui_top_widgets();
PtWidgetClassRec* gui_class_lookup(const char* name);
void gui_ensure_init();
bool gui_is_a(const PtWidget* w, GuiKind kind);
int& gui_callback_depth();  // >0 while program callbacks run
void gui_bury_pending();     // frees the widgets destroyed meanwhile, once no callback runs
// Counts a program callback while it runs, also when it leaves by an exception (a test's exit
// hook throws): the count never stays up, so destroyed widgets are still freed afterwards. With
// bury, those the callback destroyed are freed as it ends, once no other callback runs.
class GuiCallbackScope {
 public:
  explicit GuiCallbackScope(bool bury = true) : bury_(bury) { ++gui_callback_depth(); }
  ~GuiCallbackScope() {
    --gui_callback_depth();
    if (bury_) gui_bury_pending();
  }
  GuiCallbackScope(const GuiCallbackScope&) = delete;
  GuiCallbackScope& operator=(const GuiCallbackScope&) = delete;

 private:
  bool bury_;
};

// Classes (classes.cpp)
void gui_create_qt(PtWidget* w);                 // builds the Qt side
void gui_apply(PtWidget* w, long type);          // shows a stored resource on the Qt side
void gui_realize_qt(PtWidget* w);
void gui_unrealize_qt(PtWidget* w);
void gui_destroy_qt(PtWidget* w);
// The family of root (root first) in the order of PtWidgetFamily, collected in one pass.
std::vector<PtWidget*> gui_family(PtWidget* root);
void gui_reparent_qt(PtWidget* w);               // after the widget moved to a new parent
void gui_layout(PtWidget* w);                    // sizes computed at realize
QWidget* gui_child_host(PtWidget* parent);       // where a child's Qt widget goes
void gui_list_items_changed(PtWidget* w);
void gui_genlist_view(PtWidget* w, long* top, long* visible);  // rows in view
void gui_genlist_set_top(PtWidget* w, long pos);
void gui_render(PtWidget* w, QPainter* p, const QPoint& offset);
QImage gui_grab(PtWidget* w);
// After a top-level window's first paint (or a menu of no window popping up): with
// DOVREL_SCREENSHOT_DIR set, the whole window is written there once, two seconds later as it
// then shows, as <program>-<window>.png (a menu without a name: <program>-menu.png).
void gui_screenshot_after_paint(PtWidget* w);
Qt::CursorShape gui_cursor_shape(long code);

// Labels that get their Qt side at their first realize (lazy.cpp): whether one made in parent
// waits, and the Qt side made (its stored resources shown) for a family about to be realized.
bool gui_lazy_wait(PtWidget* parent, PtWidgetClassRec* cls);
void gui_lazy_create_family(PtWidget* w);

// The print selector (print_select.cpp): its parts, a label or context set, the choices read.
void gui_print_sel_build(PtWidget* sel);
void gui_print_sel_show(PtWidget* sel, long type);
void gui_print_sel_store(PtWidget* sel);

// Events (events.cpp)
void gui_event_filter_install();
void gui_menu_click_filter_install();
void gui_wheel_filter_install();
void gui_refusal_press_filter_install();
// A key of the operator's as the suite's programs take it (the event and its key data).
void gui_fill_key_event(const QKeyEvent* ke, PhEvent_t* ev, PhKeyEvent_t* kev);
void gui_fill_pointer_event(PtWidget* w, const QPointF& local, const QPointF& global,
                            Qt::MouseButton button, Qt::MouseButtons buttons,
                            Qt::KeyboardModifiers mods, int clicks, PhEvent_t* ev,
                            PhPointerEvent_t* pe, unsigned long type);
unsigned long gui_key_sym(int qt_key, const QString& text);
// The balloon shown now (NULL none).
PtWidget* gui_balloon();
int gui_qt_key(unsigned long key_sym);
// The number pad: the key code of a Qt key pressed on it (0 for none of its digits, point
// and minus), and the Qt key and character of such a key code (false for another code).
unsigned long gui_keypad_sym(int qt_key);
bool gui_keypad_key(unsigned long key_sym, int* qt_key, char* text);
unsigned long gui_key_mods(Qt::KeyboardModifiers mods);
int gui_deliver_raw(PtWidget* w, PhEvent_t* ev);
void gui_window_event(PtWidget* win, unsigned long event_f, unsigned short state, bool* allow_close);
void gui_note_press(const QPoint& global);

// Top-level windows under a window manager (windows.cpp): a window placed at its position
// when it was given one (its canvas there); its iconified and maximised state as the window
// manager reports it, into Pt_ARG_WINDOW_STATE; raised (brought back when iconified), with
// the keyboard or without; the frame drawn around a window of these render flags; set-up of
// a new window's Qt side; Enter and Escape in a dialog window (true when they pressed a button).
void gui_window_place(PtWidget* w);
void gui_window_starter_note();  // takes the starter's window from the environment (PtInit)
void gui_window_transient(PtWidget* w);  // a window of another window: its dialog
void gui_window_box_unowned(PtWidget* w);  // a message box over no window of its program
void gui_window_state_changed(PtWidget* w);
void gui_window_set_state(PtWidget* w, Qt::WindowStates state);  // brought back: keyboard kept
void gui_window_activated(PtWidget* w);
void gui_window_band_moved(PtWidget* w);  // a band moved or resized: its strut follows
// A window's size set by its program: a shown window larger than the work area shows with its
// frame is made smaller to it, and its program told, as when it opens.
void gui_window_sized(PtWidget* w);
// Painted: a window placed before the window manager's frame was known is fitted and placed
// again to its own frame.
void gui_window_painted(PtWidget* w);
bool gui_window_frame_awaited();  // a window opened before the frame was known awaits its own
// The screen less the struts of other programs' panels (X11; false elsewhere): the suite's own
// bands are not panels, and a position given relative to the console does not move with them.
bool gui_workspace(QRect* area);
void gui_window_to_front(PtWidget* w, bool focus);
void gui_frame_extents(unsigned long render, int* left, int* top, int* right, int* bottom);
void gui_window_created(QWidget* q);
bool gui_dialog_key(PtWidget* w, QKeyEvent* ke, PhEvent_t* ev);
// A hotkey pressed for target (a widget of win) while a number field of win shows a text it does
// not take (focus first): refused there in words as Enter is, and true; the dialog's Cancel
// still goes. The hotkey would act on the value the field held before.
bool gui_hotkey_refused(PtWidget* win, PtWidget* focus, PtWidget* target);
// Whether e is the Enter such a refusal hands to the field (no hotkey takes it; the keys of the
// box that tells the refusal are hotkeys as ever).
bool gui_refusal_replayed(const QEvent* e);
void gui_dialog_forget(PtWidget* w);
// The fields of the typed-is-saved walk with their keys, and a field's kind (testing.cpp).
std::vector<std::pair<std::string, PtWidget*>> gui_test_fields(PtWidget* root);
const char* gui_test_field_kind(PtWidget* w);
// The cancel button given to a dialog window's keys (PtDialogButtons), NULL when none.
PtWidget* gui_dialog_cancel_button(PtWidget* win);

// Windows of other processes (embed.cpp). The id a window goes by outside the process (handing it
// out makes the window publish its place where the platform cannot embed); a public window
// moved; a region over a foreign parent placed or shown (false for any other widget, which the
// caller places itself); a widget hidden or destroyed.
unsigned long gui_public_window_id(PtWidget* w);
void gui_embed_moved(PtWidget* w);
bool gui_embed_place(PtWidget* w);
bool gui_embed_show(PtWidget* w);
void gui_embed_hidden(PtWidget* w);
void gui_embed_forget(PtWidget* w);
