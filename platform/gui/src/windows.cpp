// Top-level windows under a window manager: where they open, the frame drawn around them,
// raising one without taking the keyboard from the operator, the iconified state, and the
// keys of a dialog window (Enter presses its default button, Escape its cancel button).
//
// A window's position is that of its client area (the canvas the program draws in): the
// frame the window manager adds goes around it. A window given no position is placed by the
// window manager.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "gui_internal.h"

namespace {

struct Extents {
  int left = 0, top = 0, right = 0, bottom = 0;
};

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

xcb_connection_t* X11Connection() {
  if (!OnX11()) return nullptr;
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, (uint16_t)std::strlen(name), name), nullptr);
  xcb_atom_t atom = r ? r->atom : (xcb_atom_t)XCB_ATOM_NONE;
  free(r);
  return atom;
}

// The 32-bit values of a window's property (at most max of them).
std::vector<uint32_t> Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                               xcb_atom_t type, uint32_t max) {
  std::vector<uint32_t> out;
  if (name == XCB_ATOM_NONE) return out;
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, max), nullptr);
  if (r && r->format == 32) {
    const int n = std::min<int>(xcb_get_property_value_length(r) / 4, (int)max);
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
    out.assign(v, v + n);
  }
  free(r);
  return out;
}

// The frame the window manager draws around a titled window, as it has drawn it around the
// windows it manages on this display (false when it manages none with a title yet).
bool ManagedFrame(Extents* e) {
  xcb_connection_t* c = X11Connection();
  if (!c) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return false;
  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
  const std::vector<uint32_t> clients =
      Property(c, screen->root, Atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 1024);
  for (uint32_t window : clients) {
    const std::vector<uint32_t> v = Property(c, window, extents, XCB_ATOM_CARDINAL, 4);
    if (v.size() == 4 && v[2] > v[3]) {  // a title bar above: taller at the top than below
      *e = Extents{(int)v[0], (int)v[2], (int)v[1], (int)v[3]};
      return true;
    }
  }
  return false;
}

// The frame around a titled window on X11: as measured on a window of this process, else as
// the window manager draws it for others.
bool KnownFrame(Extents* e) {
  static bool measured = false;
  static Extents frame;
  if (!OnX11()) return false;
  if (!measured) {
    for (PtWidget* t : gui_top_widgets()) {
      if (!gui_alive(t) || t->cls->kind != GuiKind::Window || !t->qw || !t->qw->isVisible()) continue;
      if (t->qw->windowFlags() & Qt::FramelessWindowHint) continue;
      const QRect inner = t->qw->geometry(), outer = t->qw->frameGeometry();
      if (outer.top() >= inner.top()) continue;  // not framed (yet)
      frame = Extents{inner.left() - outer.left(), inner.top() - outer.top(),
                      outer.right() - inner.right(), outer.bottom() - inner.bottom()};
      measured = true;
      break;
    }
  }
  if (measured) {
    *e = frame;
    return true;
  }
  return ManagedFrame(e);
}

// The default and cancel buttons of dialog windows, by the window's region id.
struct DialogKeys {
  unsigned long default_button = 0, cancel_button = 0;
};
std::map<unsigned long, DialogKeys>& Dialogs() {
  static std::map<unsigned long, DialogKeys> dialogs;
  return dialogs;
}

PtWidget* WindowOf(PtWidget* w) {
  while (w && w->cls->kind != GuiKind::Window) w = w->parent;
  return w;
}

bool Pressable(PtWidget* b) {
  return gui_alive(b) && b->realized && b->qw && b->qw->isVisible() &&
         !(PtGetLong(b, Pt_ARG_FLAGS) & (Pt_GHOST | Pt_BLOCKED)) && !PtWidgetIsBlocked(b);
}

void Press(PtWidget* b, PhEvent_t* ev) {
  ++gui_callback_depth();
  gui_invoke(b, Pt_CB_ARM, 0, ev, nullptr);
  if (gui_alive(b)) gui_invoke(b, Pt_CB_ACTIVATE, Pt_CB_ACTIVATE_KEY, ev, nullptr);
  --gui_callback_depth();
}

// A window brought back from the icon is mapped again, and the window manager gives it the
// keyboard as it maps it: the keyboard goes back to the window that had it before, once the
// window comes up (within a short while of the request).
struct FocusReturn {
  unsigned long rid = 0;  // the window brought back
  uint32_t focus = 0;     // the X window that had the keyboard
  QElapsedTimer since;
};
FocusReturn g_focus_return;
constexpr int kFocusReturnMs = 3000;

void NoteFocus(PtWidget* w) {
  g_focus_return = FocusReturn{};
  xcb_connection_t* c = X11Connection();
  if (!c || QApplication::activeWindow()) return;  // the keyboard is in this program already
  xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  const uint32_t focus = r ? r->focus : 0;
  free(r);
  if (focus <= XCB_INPUT_FOCUS_POINTER_ROOT) return;  // nobody's
  g_focus_return.rid = w->rid;
  g_focus_return.focus = focus;
  g_focus_return.since.start();
}

}  // namespace

void gui_window_activated(PtWidget* w) {
  if (g_focus_return.rid != w->rid) return;
  const bool recent = g_focus_return.since.isValid() && g_focus_return.since.elapsed() < kFocusReturnMs;
  const uint32_t focus = g_focus_return.focus;
  g_focus_return = FocusReturn{};
  xcb_connection_t* c = X11Connection();
  if (!recent || !c) return;
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, focus, XCB_CURRENT_TIME);
  xcb_flush(c);
}

void gui_window_set_state(PtWidget* w, Qt::WindowStates state) {
  QWidget* q = w->qw;
  if ((q->windowState() & Qt::WindowMinimized) && !(state & Qt::WindowMinimized) && q->isVisible())
    NoteFocus(w);
  q->setWindowState(state);
}

void gui_window_place(PtWidget* w) {
  if (!w->qw || !gui_find(w, Pt_ARG_POS)) return;  // the window manager places it
  const PhPoint_t* p = nullptr;
  PtGetResource(w, Pt_ARG_POS, &p, 0);
  if (!p) return;
  QWidget* q = w->qw;
  const QRect at(QPoint(p->x, p->y), q->size());
  if (q->geometry() != at || !q->testAttribute(Qt::WA_Moved)) q->setGeometry(at);
}

void gui_window_transient(PtWidget* w) {
  // A window of another window (a dialog) belongs to it for the window manager: kept over it,
  // and placed over it when the program gives no position.
  PtWidget* owner = w->parent ? PtGetWindow(w->parent) : nullptr;
  if (!owner || !owner->qw || !w->qw || !OnX11()) return;
  // The window manager keeps a window over its owner, and gives it the keyboard as it comes
  // up, only when it is a dialog (a plain window stays under the window the operator last
  // used); its frame keeps the buttons of the others.
  if ((w->qw->windowFlags() & Qt::WindowType_Mask) == Qt::Window)
    w->qw->setWindowFlags(w->qw->windowFlags() | Qt::Dialog | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint);
  w->qw->winId();
  owner->qw->winId();
  if (QWindow* window = w->qw->windowHandle()) window->setTransientParent(owner->qw->windowHandle());
}

void gui_window_state_changed(PtWidget* w) {
  if (!w->qw) return;
  const Qt::WindowStates s = w->qw->windowState();
  long st = gui_long(w, Pt_ARG_WINDOW_STATE, 0) & ~(long)(Ph_WM_STATE_ISHIDDEN | Ph_WM_STATE_ISMAX);
  if (s & Qt::WindowMinimized) st |= Ph_WM_STATE_ISHIDDEN;
  if (s & Qt::WindowMaximized) st |= Ph_WM_STATE_ISMAX;
  gui_store_long(w, Pt_ARG_WINDOW_STATE, st);
}

void gui_window_to_front(PtWidget* w, bool focus) {
  QWidget* q = w->qw;
  if (q->windowState() & Qt::WindowMinimized) {
    w->updating = true;
    if (focus) q->setWindowState(q->windowState() & ~Qt::WindowMinimized);
    else gui_window_set_state(w, q->windowState() & ~Qt::WindowMinimized);
    w->updating = false;
    gui_window_state_changed(w);
  }
  if (w->realized && !q->isVisible()) q->show();
  q->raise();
  if (focus) q->activateWindow();
}

void gui_frame_extents(unsigned long render, int* left, int* top, int* right, int* bottom) {
  Extents e;
  const bool titled = render & Ph_WM_RENDER_TITLE;
  const bool bordered = render & (Ph_WM_RENDER_BORDER | Ph_WM_RENDER_RESIZE);
  if (!titled && !bordered) {
    e = Extents{};
  } else if (KnownFrame(&e)) {
    // The title bar is what a window without a title lacks; its sides stay.
    if (!titled) e.top = e.bottom;
  } else {
    // No window manager to ask: a border of 4 when bordered or resizable, a title bar of 20.
    const int side = bordered ? 4 : 0;
    e = Extents{side, side + (titled ? 20 : 0), side, side};
  }
  *left = e.left;
  *top = e.top;
  *right = e.right;
  *bottom = e.bottom;
}

void gui_window_created(QWidget* q) {
  // The balloons of a window show while the pointer rests on its widgets, whether or not the
  // window has the keyboard (the launcher's bar seldom has it).
  q->setAttribute(Qt::WA_AlwaysShowToolTips, true);
}

bool gui_dialog_key(PtWidget* w, QKeyEvent* ke, PhEvent_t* ev) {
  const int key = ke->key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (!enter && key != Qt::Key_Escape) return false;
  if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  // A pop-up menu up over the dialog has the keys to itself (Escape closes it).
  for (PtWidget* p = w; p && p->cls->kind != GuiKind::Window; p = p->parent)
    if (p->cls->kind == GuiKind::Menu) return false;
  PtWidget* win = WindowOf(w);
  if (!win) return false;
  auto found = Dialogs().find(win->rid);
  if (found == Dialogs().end()) return false;
  if (!enter) {
    PtWidget* cancel = PtWidgetByRid(found->second.cancel_button);
    if (!Pressable(cancel)) return false;
    Press(cancel, ev);
    return true;
  }
  // Enter keeps its meaning in a multi-line text and in a field that acts on it itself; it
  // presses a button the operator or the program moved the focus to (not the one the window
  // gave it to as it came up), else the default button.
  const GuiKind k = w->cls->kind;
  if (k == GuiKind::MultiText) return false;
  if (k == GuiKind::Text && gui_has_callbacks(w, Pt_CB_ACTIVATE)) return false;
  PtWidget* target = nullptr;
  if ((k == GuiKind::Button || k == GuiKind::ToggleButton) && qobject_cast<QAbstractButton*>(w->qw) &&
      w->focus_reason != Qt::ActiveWindowFocusReason)
    target = w;
  else
    target = PtWidgetByRid(found->second.default_button);
  if (!Pressable(target)) return false;
  Press(target, ev);
  return true;
}

void gui_dialog_forget(PtWidget* w) { Dialogs().erase(w->rid); }

int PtDialogButtons(PtWidget_t* window, PtWidget_t* default_button, PtWidget_t* cancel_button) {
  if (!gui_alive(window) || window->cls->kind != GuiKind::Window) return -1;
  DialogKeys keys;
  if (gui_alive(default_button)) keys.default_button = PtWidgetRid(default_button);
  if (gui_alive(cancel_button)) keys.cancel_button = PtWidgetRid(cancel_button);
  if (!keys.default_button && !keys.cancel_button) {
    Dialogs().erase(window->rid);
    return 0;
  }
  Dialogs()[window->rid] = keys;
  if (default_button && default_button->qw)
    if (auto* b = qobject_cast<QPushButton*>(default_button->qw.data())) b->setDefault(true);
  return 0;
}
