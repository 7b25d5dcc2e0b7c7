// Top-level windows under a window manager: where they open, the frame drawn around them,
// raising one without taking the keyboard from the operator, the iconified state, and the
// keys of a dialog window (Enter presses its default button, Escape its cancel button).
//
// A window's position is that of its client area (the canvas the program draws in): the
// frame the window manager adds goes around it. A window given no position is placed by the
// window manager.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gui_internal.h"

namespace {

struct Extents {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The environment variable by which a program tells the programs it starts the window that owns
// their point dialogs.
constexpr const char* kOwnerVariable = "DOVREL_OWNER_WINDOW";

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

xcb_connection_t* X11Connection() {
  if (!OnX11()) return nullptr;
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// An atom by name (XCB_ATOM_NONE while no one has made it, unless made here).
xcb_atom_t Atom(xcb_connection_t* c, const char* name, bool make = false) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, make ? 0 : 1, (uint16_t)std::strlen(name), name), nullptr);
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
  GuiCallbackScope pressing(/*bury=*/false);  // what it destroys is freed later
  gui_invoke(b, Pt_CB_ARM, 0, ev, nullptr);
  if (gui_alive(b)) gui_invoke(b, Pt_CB_ACTIVATE, Pt_CB_ACTIVATE_KEY, ev, nullptr);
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


// ---- the suite's windows on the screen ----
//
// Where a window given a position opens (on X11, where the window manager tells the work
// area): a dialog whose place does not touch its owner opens centred over it; a window opening
// where another window of its program already stands, at its corner or centred on it, is moved
// down and right by a title bar's height until it covers none; a window of a kind (PtWindowKind)
// opens beside the shown windows of its kind and of its program, clear of them, at the place
// nearest to where it would open (cascaded as above only where the area leaves no clear place);
// and the whole frame is kept in the work area, which leaves out the bands that the launcher's
// bar and the alarm list hold (PtWindowReserveBand), and the title bar stays on the screen when
// the window is taller than the area.
//
// Raised without the keyboard (an alarm list on a new alarm), a window never covers a dialog or
// message box of the suite or of another program that was over it: those go back over it.

std::set<unsigned long>& Bands() {  // windows (region ids) holding their band of the screen
  static std::set<unsigned long> bands;
  return bands;
}

// Where a band's program put it as it opens: the window manager keeps a window it maps out of
// the other bands' struts (the bar, mapped again, would go under the alarm list), so the first
// place it gives a band is corrected once to the program's own.
std::map<unsigned long, QPoint>& BandPlaces() {
  static std::map<unsigned long, QPoint> places;
  return places;
}

// The frame of a window whose canvas is at rect, with its render flags.
QRect FrameAround(PtWidget* w, const QRect& canvas) {
  int l = 0, t = 0, r = 0, b = 0;
  gui_frame_extents((unsigned long)gui_long(w, Pt_ARG_WINDOW_RENDER_FLAGS,
                                             Ph_WM_RENDER_TITLE | Ph_WM_RENDER_BORDER),
                    &l, &t, &r, &b);
  return canvas.adjusted(-l, -t, r, b);
}

// A managed window's frame on the screen (its canvas and the window manager's extents).
bool FrameOf(xcb_connection_t* c, xcb_window_t window, QRect* frame) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  if (!g || !screen) {
    free(g);
    return false;
  }
  xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, window, screen->root, 0, 0), nullptr);
  if (!t) {
    free(g);
    return false;
  }
  QRect r(t->dst_x, t->dst_y, g->width, g->height);
  free(g);
  free(t);
  const std::vector<uint32_t> e =
      Property(c, window, Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
  if (e.size() == 4) r.adjust(-(int)e[0], -(int)e[2], (int)e[1], (int)e[3]);
  *frame = r;
  return true;
}

bool Viewable(xcb_connection_t* c, xcb_window_t window) {
  xcb_get_window_attributes_reply_t* a =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  free(a);
  return viewable;
}

std::string WindowClass(xcb_connection_t* c, xcb_window_t window) {
  std::string out;
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
  if (r && r->format == 8)
    out.assign((const char*)xcb_get_property_value(r), (size_t)xcb_get_property_value_length(r));
  free(r);
  return out;
}

// The managed windows, from the bottom of the stack to its top.
std::vector<uint32_t> Stacking(xcb_connection_t* c) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return {};
  return Property(c, screen->root, Atom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 4096);
}

// The area where the suite's windows open: the screen (less what the window manager keeps for
// its own panels) less the bands held by the bar and the alarm list, each taken off the
// screen's edge it is nearer to. Shown or iconified, a band stays held.
bool WorkArea(QRect* area) {
  xcb_connection_t* c = X11Connection();
  if (!c) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return false;
  const QRect whole(0, 0, screen->width_in_pixels, screen->height_in_pixels);
  QRect a = whole;
  const std::vector<uint32_t> desk =
      Property(c, screen->root, Atom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 1);
  const uint32_t d = desk.empty() ? 0 : desk[0];
  const std::vector<uint32_t> v =
      Property(c, screen->root, Atom(c, "_NET_WORKAREA"), XCB_ATOM_CARDINAL, 4 * (d + 1));
  if (v.size() >= 4 * (d + 1)) {
    const QRect wm((int)v[4 * d], (int)v[4 * d + 1], (int)v[4 * d + 2], (int)v[4 * d + 3]);
    if (wm.width() > 0 && wm.height() > 0) a = wm.intersected(whole);
  }
  const xcb_atom_t band = Atom(c, "_DOVREL_BAND");
  for (uint32_t window : Stacking(c)) {
    QRect f;
    if (Property(c, window, band, XCB_ATOM_CARDINAL, 1).empty() || !FrameOf(c, window, &f)) continue;
    f = f.intersected(whole);
    if (f.isEmpty()) continue;
    if (f.center().y() <= whole.center().y()) a.setTop(std::max(a.top(), f.bottom() + 1));
    else a.setBottom(std::min(a.bottom(), f.top() - 1));
  }
  if (a.width() <= 0 || a.height() <= 0) return false;
  *area = a;
  return true;
}

// A window the user answers: a dialog or message box (one of another window, a dialog by its
// type, a modal one, or a window of the suite with dialog keys).
bool Answered(xcb_connection_t* c, xcb_window_t window) {
  if (!Property(c, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1).empty()) return true;
  if (!Property(c, window, Atom(c, "_DOVREL_DIALOG"), XCB_ATOM_CARDINAL, 1).empty()) return true;
  const xcb_atom_t dialog = Atom(c, "_NET_WM_WINDOW_TYPE_DIALOG"), modal = Atom(c, "_NET_WM_STATE_MODAL");
  for (uint32_t t : Property(c, window, Atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 16))
    if (t == dialog) return true;
  for (uint32_t s : Property(c, window, Atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 16))
    if (s == modal) return true;
  return false;
}

// The dialogs and message boxes shown over the window and overlapping it, bottom first.
std::vector<uint32_t> AnsweredOver(PtWidget* w) {
  std::vector<uint32_t> out;
  xcb_connection_t* c = X11Connection();
  if (!c || !w->qw || !w->qw->testAttribute(Qt::WA_WState_Created)) return out;
  const xcb_window_t own = (xcb_window_t)w->qw->winId();
  QRect mine;
  if (!FrameOf(c, own, &mine)) return out;
  const std::vector<uint32_t> stack = Stacking(c);
  auto at = std::find(stack.begin(), stack.end(), own);
  for (auto it = at == stack.end() ? stack.begin() : at + 1; it != stack.end(); ++it) {
    QRect frame;
    if (*it == own || !Viewable(c, *it) || !Answered(c, *it) || !FrameOf(c, *it, &frame)) continue;
    if (frame.intersects(mine)) out.push_back(*it);
  }
  return out;
}

// Puts the windows back on top, in their order.
void RaiseAgain(const std::vector<uint32_t>& windows) {
  xcb_connection_t* c = X11Connection();
  if (!c || windows.empty()) return;
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  for (uint32_t window : windows)
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  xcb_flush(c);
}

// The dialogs go back over a window raised or brought back (again a moment later: the window
// manager shows a window brought back from the icon when it comes to it).
// A window the operator asks for or takes (brought forward with the keyboard, activated)
// ends the dialogs' claim: the later passes are dropped.
int g_keep_under = 0;
void KeepUnder(const std::vector<uint32_t>& over) {
  if (over.empty()) return;
  RaiseAgain(over);
  const int pass = ++g_keep_under;
  for (int ms : {200, 1000})
    QTimer::singleShot(ms, qApp, [over, pass] {
      if (pass == g_keep_under) RaiseAgain(over);
    });
}

// A window holding a band of the screen is marked so for the other programs of the suite,
// which read where it stands when they place a window, and tells the window manager the band
// it holds (its strut: from the screen's edge it is nearer to, to the far side of its frame),
// so that a maximized window, of the suite or not, leaves the band free.
void SetBand(PtWidget* w) {
  xcb_connection_t* c = X11Connection();
  if (!c || !w->qw || !Bands().count(w->rid)) return;
  const xcb_window_t id = (xcb_window_t)w->qw->winId();
  const uint32_t one = 1;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, Atom(c, "_DOVREL_BAND", true), XCB_ATOM_CARDINAL,
                      32, 1, &one);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const QRect whole = screen ? QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels) : QRect();
  const QRect f = FrameAround(w, w->qw->geometry()).intersected(whole);
  // left, right, top, bottom, then the start and end of each along its edge
  uint32_t strut[12] = {};
  if (!f.isEmpty()) {
    if (f.center().y() <= whole.center().y()) {
      strut[2] = (uint32_t)(f.bottom() + 1);
      strut[8] = (uint32_t)f.left();
      strut[9] = (uint32_t)f.right();
    } else {
      strut[3] = (uint32_t)(whole.bottom() - f.top() + 1);
      strut[10] = (uint32_t)f.left();
      strut[11] = (uint32_t)f.right();
    }
  }
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, Atom(c, "_NET_WM_STRUT_PARTIAL", true),
                      XCB_ATOM_CARDINAL, 32, 12, strut);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, Atom(c, "_NET_WM_STRUT", true), XCB_ATOM_CARDINAL,
                      32, 4, strut);
  xcb_flush(c);
}

// Marks a window with dialog keys as a dialog for the other programs (their alarm list stays
// under it).
void MarkDialog(PtWidget* w) {
  xcb_connection_t* c = X11Connection();
  if (!c || !w->qw || !Dialogs().count(w->rid)) return;
  const uint32_t one = 1;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, (xcb_window_t)w->qw->winId(),
                      Atom(c, "_DOVREL_DIALOG", true), XCB_ATOM_CARDINAL, 32, 1, &one);
  xcb_flush(c);
}

// The kinds of windows shared by several programs (PtWindowKind), by the window's region id.
std::map<unsigned long, std::string>& Kinds() {
  static std::map<unsigned long, std::string> kinds;
  return kinds;
}

// The atom that names the windows' kinds on the connection, looked up once it exists (NONE
// while no program has marked a window yet).
xcb_atom_t KindAtom(xcb_connection_t* c) {
  static xcb_connection_t* known = nullptr;
  static xcb_atom_t atom = XCB_ATOM_NONE;
  if (known != c || atom == XCB_ATOM_NONE) {
    known = c;
    atom = Atom(c, "_DOVREL_KIND");
  }
  return atom;
}

// A window's kind as its program marked it for the others ("" when none).
std::string KindOf(xcb_connection_t* c, xcb_window_t window) {
  std::string out;
  const xcb_atom_t kind = KindAtom(c);
  if (kind == XCB_ATOM_NONE) return out;
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, kind, XCB_ATOM_STRING, 0, 16), nullptr);
  if (r && r->format == 8)
    out.assign((const char*)xcb_get_property_value(r), (size_t)xcb_get_property_value_length(r));
  free(r);
  return out;
}

// The window of the program that started this one and owns its windows of a kind
// (PtWindowOwnStarted there), as the environment gave it; taken once, so that the programs this
// one starts are not given it.
unsigned long StarterWindow() {
  static unsigned long id = 0;
  static bool read = false;
  if (!read) {
    read = true;
    if (const char* v = getenv(kOwnerVariable)) {
      char* end = nullptr;
      const unsigned long n = std::strtoul(v, &end, 10);
      if (end && end != v && *end == 0) id = n;
    }
    unsetenv(kOwnerVariable);
  }
  return id;
}

// The message boxes made with no window to be over (a refusal told before the program's first
// window), by the window's region id: in a program started by another one's window they belong
// to that window, as the program's windows of a kind do.
std::set<unsigned long>& Unowned() {
  static std::set<unsigned long> boxes;
  return boxes;
}

// Marks a window with its kind for the other programs, which place theirs of the kind clear of it.
void MarkKind(PtWidget* w) {
  xcb_connection_t* c = X11Connection();
  auto found = Kinds().find(w->rid);
  if (!c || !w->qw || found == Kinds().end()) return;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, (xcb_window_t)w->qw->winId(),
                      Atom(c, "_DOVREL_KIND", true), XCB_ATOM_STRING, 8, (uint32_t)found->second.size(),
                      found->second.data());
  xcb_flush(c);
}

// The frames of the other shown windows of this program (its window class), and of the
// windows of its kind whatever their program, on the screen.
std::vector<QRect> SameKind(PtWidget* w) {
  std::vector<QRect> out;
  xcb_connection_t* c = X11Connection();
  if (!c) return out;
  const xcb_window_t own = (xcb_window_t)w->qw->winId();
  const std::string cls = WindowClass(c, own);
  auto marked = Kinds().find(w->rid);
  const std::string kind = marked == Kinds().end() ? std::string() : marked->second;
  if (cls.empty() && kind.empty()) return out;
  for (uint32_t window : Stacking(c)) {
    QRect frame;
    if (window == own || !Viewable(c, window)) continue;
    if ((cls.empty() || WindowClass(c, window) != cls) && (kind.empty() || KindOf(c, window) != kind))
      continue;
    if (FrameOf(c, window, &frame)) out.push_back(frame);
  }
  return out;
}

QRect ToQ(const PhRect_t& r) { return QRect(QPoint(r.ul.x, r.ul.y), QPoint(r.lr.x, r.lr.y)); }
PhRect_t ToPh(const QRect& r) {
  return PhRect_t{{(short)r.left(), (short)r.top()}, {(short)r.right(), (short)r.bottom()}};
}

QRect KeptIn(QRect f, const QRect& work) {
  if (f.right() > work.right()) f.moveRight(work.right());
  if (f.bottom() > work.bottom()) f.moveBottom(work.bottom());
  if (f.left() < work.left()) f.moveLeft(work.left());
  if (f.top() < work.top()) f.moveTop(work.top());
  return f;
}

// The place nearest to want, wholly in the work area, where a frame of want's size covers none
// of others: want itself (kept in the area), or beside one of others (right or left of it, under
// or over it, or both), the nearest taken, to the right and down of equals. False when there is
// none.
bool ClearPlace(const QRect& want, const std::vector<QRect>& others, const QRect& work, QRect* out) {
  const QRect start = KeptIn(want, work);
  std::vector<int> xs{start.left()}, ys{start.top()};
  for (const QRect& o : others) {
    xs.push_back(o.right() + 1);
    xs.push_back(o.left() - want.width());
    ys.push_back(o.bottom() + 1);
    ys.push_back(o.top() - want.height());
  }
  bool found = false;
  long long best = 0;
  for (int x : xs)
    for (int y : ys) {
      const QRect f(QPoint(x, y), want.size());
      if (!work.contains(f)) continue;
      bool clear = true;
      for (const QRect& o : others) clear = clear && !f.intersects(o);
      if (!clear) continue;
      const long long dx = x - start.left(), dy = y - start.top(), d = dx * dx + dy * dy;
      const bool nearer = !found || d < best ||
                          (d == best && (x > out->left() || (x == out->left() && y > out->top())));
      if (!nearer) continue;
      found = true;
      best = d;
      *out = f;
    }
  return found;
}

QRect PlaceFrame(QRect want, const QRect* owner, const std::vector<QRect>& same_kind, const QRect& work,
                 int step, bool beside) {
  if (owner && !owner->isEmpty() && !want.intersects(*owner)) want.moveCenter(owner->center());
  if (step < 1) step = 1;
  // The owner itself, which a dialog opens centred over, and the windows it stands centred
  // on in turn (the program's window under a dialog opened centred over it), which the
  // dialog's own dialog hides no more of than its owner does.
  auto is_owner = [&](const QRect& o) {
    if (!owner) return false;
    if (std::abs(o.left() - owner->left()) <= 1 && std::abs(o.top() - owner->top()) <= 1 &&
        std::abs(o.right() - owner->right()) <= 1 && std::abs(o.bottom() - owner->bottom()) <= 1)
      return true;
    const QPoint d = o.center() - owner->center();
    return std::abs(d.x()) < step && std::abs(d.y()) < step && o.contains(*owner);
  };
  // Where another stands: at its corner, or centred on it (a window of another size opened in
  // the middle of the area, as a point dialog of another program is).
  auto covers = [&](const QRect& f) {
    for (const QRect& o : same_kind) {
      if (std::abs(o.left() - f.left()) < step && std::abs(o.top() - f.top()) < step) return true;
      const QPoint d = o.center() - f.center();
      if (std::abs(d.x()) < step && std::abs(d.y()) < step && !is_owner(o)) return true;
    }
    return false;
  };
  // A window of a kind (a point dialog) opens beside the others of its kind, clear of them,
  // so a half-done one stays in view; cascaded as the others only where no clear place is left.
  if (beside) {
    std::vector<QRect> others;
    for (const QRect& o : same_kind)
      if (!is_owner(o)) others.push_back(o);
    QRect f;
    if (ClearPlace(want, others, work, &f)) return f;
  }
  // Down and right a title bar at a time; up and left where the area ends.
  for (int dir : {1, -1}) {
    QRect last;
    for (int k = dir > 0 ? 0 : 1; k < 64; ++k) {
      const QRect f = KeptIn(want.translated(dir * k * step, dir * k * step), work);
      if (!covers(f)) return f;
      if (k > 0 && f == last) break;  // held at the area's edge
      last = f;
    }
  }
  return KeptIn(want, work);
}
}  // namespace

bool gui_workspace(QRect* area) {
  xcb_connection_t* c = X11Connection();
  if (!c || !area) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return false;
  const xcb_atom_t band = Atom(c, "_DOVREL_BAND"), partial = Atom(c, "_NET_WM_STRUT_PARTIAL"),
                   plain = Atom(c, "_NET_WM_STRUT");
  uint32_t left = 0, right = 0, top = 0, bottom = 0;
  for (uint32_t window :
       Property(c, screen->root, Atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 1024)) {
    if (!Property(c, window, band, XCB_ATOM_CARDINAL, 1).empty()) continue;
    std::vector<uint32_t> s = Property(c, window, partial, XCB_ATOM_CARDINAL, 12);
    if (s.size() < 4) s = Property(c, window, plain, XCB_ATOM_CARDINAL, 4);
    if (s.size() < 4) continue;
    left = std::max(left, s[0]);
    right = std::max(right, s[1]);
    top = std::max(top, s[2]);
    bottom = std::max(bottom, s[3]);
  }
  const int w = (int)screen->width_in_pixels - (int)left - (int)right;
  const int h = (int)screen->height_in_pixels - (int)top - (int)bottom;
  if (w <= 0 || h <= 0) return false;
  *area = QRect((int)left, (int)top, w, h);
  return true;
}

void gui_window_band_moved(PtWidget* w) {
  if (!w->qw || !Bands().count(w->rid) || !w->qw->testAttribute(Qt::WA_WState_Created)) return;
  auto placed = BandPlaces().find(w->rid);
  if (placed != BandPlaces().end() && w->qw->isVisible()) {
    const QPoint want = placed->second;
    BandPlaces().erase(placed);
    if (w->qw->geometry().topLeft() != want) {
      w->qw->setGeometry(QRect(want, w->qw->size()));  // its strut follows as the move comes back
      return;
    }
  }
  SetBand(w);
}

void gui_window_activated(PtWidget* w) {
  if (g_focus_return.rid != w->rid) {
    ++g_keep_under;  // the operator's doing, not the window manager's as it brings one back
    return;
  }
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
  std::vector<uint32_t> over;
  if ((q->windowState() & Qt::WindowMinimized) && !(state & Qt::WindowMinimized) && q->isVisible()) {
    NoteFocus(w);
    over = AnsweredOver(w);
  }
  q->setWindowState(state);
  KeepUnder(over);
}

// The size each window (by region id) was last made smaller to by FitWorkArea: the screen's
// size, not the operator's (PtWindowFittedSize).
static std::map<unsigned long, QSize>& Fitted() {
  static std::map<unsigned long, QSize> fitted;
  return fitted;
}

// A window opens no larger than the work area shows with its frame around it: one made for a
// larger screen (its picture's size, or the size the operator left it at there) is made
// smaller, told to its program as a new size from the window manager (Pt_CB_WINDOW with
// Ph_WM_RESIZE, Pt_CB_RESIZE), which lays itself out to it or scrolls. True when it was made
// smaller.
static bool FitWorkArea(PtWidget* w, const QRect& work) {
  QWidget* q = w->qw;
  const QRect frame = FrameAround(w, QRect(QPoint(0, 0), q->size()));
  const int width = q->width() - std::max(0, frame.width() - work.width());
  const int height = q->height() - std::max(0, frame.height() - work.height());
  if (width == q->width() && height == q->height()) return false;
  const PhDim_t fitted{(unsigned short)std::max(1, width), (unsigned short)std::max(1, height)};
  // Its least size too, which the program gave for a larger screen (or before the frame was known).
  for (long side : {Pt_ARG_MIN_WIDTH, Pt_ARG_MIN_HEIGHT}) {
    const long most = side == Pt_ARG_MIN_WIDTH ? fitted.w : fitted.h;
    if (gui_long(w, side, 0) > most) PtSetResource(w, side, most, 0);
  }
  PtSetResource(w, Pt_ARG_DIM, &fitted, 0);
  if (!gui_alive(w) || !w->qw) return true;
  // Before the program is told: it may ask whose size it is as it lays itself out.
  Fitted()[w->rid] = w->qw->size();
  bool allow = true;
  gui_window_event(w, Ph_WM_RESIZE, 0, &allow);
  if (gui_alive(w)) gui_invoke(w, Pt_CB_RESIZE, 0, nullptr, nullptr);
  return true;
}

// Windows (region ids) that opened before the window manager's frame was known in this process:
// fitted and placed with a frame guessed (a border of 4 and a title bar of 20), they are fitted
// and placed again once their own frame is there (openbox's frame is 5 high below: the window's
// bottom stood past the screen's, or its right side past the right edge once the program made
// it as wide as the screen).
static std::set<unsigned long>& FrameGuessed() {
  static std::set<unsigned long> guessed;
  return guessed;
}

// A shown window's whole frame kept in the work area: moved left and up by what passes the
// area's right and bottom edges, never past its left and top.
static void KeepFrameInWorkArea(PtWidget* w) {
  QWidget* q = w->qw;
  QRect work;
  if (!q || !q->isVisible() || Bands().count(w->rid) || !WorkArea(&work)) return;
  const QRect canvas = q->geometry();
  const QRect frame = FrameAround(w, canvas);
  const int x = std::max(work.left(), std::min(frame.left(), work.right() + 1 - frame.width()));
  const int y = std::max(work.top(), std::min(frame.top(), work.bottom() + 1 - frame.height()));
  if (x != frame.left() || y != frame.top())
    q->setGeometry(canvas.translated(x - frame.left(), y - frame.top()));
}

void gui_window_sized(PtWidget* w) {
  QRect work;
  if (!w->realized || !w->qw || !w->qw->isVisible() || Bands().count(w->rid) || !WorkArea(&work)) return;
  if (FitWorkArea(w, work) && gui_alive(w) && w->qw) KeepFrameInWorkArea(w);
}

bool gui_window_frame_awaited() { return !FrameGuessed().empty(); }

void gui_window_painted(PtWidget* w) {
  if (FrameGuessed().empty() || !FrameGuessed().count(w->rid) || !w->qw || !w->qw->isVisible()) return;
  // Framed once the window manager tells the frame it drew (the toolkit's own frame geometry
  // stays without it under some themes: a thicker border).
  xcb_connection_t* c = X11Connection();
  if (!c) return;
  const std::vector<uint32_t> e = Property(c, (xcb_window_t)w->qw->winId(),
                                           Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
  if (e.size() != 4 || e[2] == 0) return;  // not framed yet
  FrameGuessed().erase(w->rid);
  // Out of the painting: the window made smaller and moved is painted again.
  const unsigned long rid = w->rid;
  QTimer::singleShot(0, w->qw, [w, rid] {
    QRect work;
    if (!gui_alive(w) || w->rid != rid || !w->qw || !WorkArea(&work)) return;
    FitWorkArea(w, work);
    if (gui_alive(w) && w->qw) KeepFrameInWorkArea(w);
  });
}

void gui_window_place(PtWidget* w) {
  if (!w->qw) return;
  QWidget* q = w->qw;
  const PhPoint_t* p = nullptr;
  if (gui_find(w, Pt_ARG_POS)) PtGetResource(w, Pt_ARG_POS, &p, 0);
  QRect work;
  const bool ruled = !Bands().count(w->rid) && WorkArea(&work);
  // A window given no position is the window manager's to place, but where the suite's rule
  // holds (X11): it opens over its owner, or in the middle of the work area.
  if (!p && (!ruled || q->isVisible())) return;
  if (ruled && w->realized && !q->isVisible()) {
    Extents known;
    // A window with no frame drawn around it (FramelessWindowHint, or no title nor border)
    // gets none to fit to again.
    const QRect canvas(QPoint(0, 0), q->size());
    if (OnX11() && !KnownFrame(&known) && !(q->windowFlags() & Qt::FramelessWindowHint) &&
        FrameAround(w, canvas) != canvas)
      FrameGuessed().insert(w->rid);
    FitWorkArea(w, work);
  }
  if (!gui_alive(w) || !w->qw) return;
  QRect at(p ? QPoint(p->x, p->y) : QPoint(0, 0), q->size());
  if (ruled) {
    // Opening: over its owner, clear of its program's other windows; always in the work area.
    QRect owner_frame;
    const QRect* owner = nullptr;
    std::vector<QRect> same_kind;
    if (!q->isVisible()) {
      PtWidget* o = w->parent ? PtGetWindow(w->parent) : nullptr;
      if (o && o->qw && o->qw->isVisible()) {
        owner_frame = o->qw->frameGeometry();
        owner = &owner_frame;
      }
      same_kind = SameKind(w);
    }
    QRect frame = FrameAround(w, at);
    if (!p) {
      const QPoint centre = owner ? owner->center() : work.center();
      const QPoint shift = centre - frame.center();
      at.translate(shift);
      frame.translate(shift);
    }
    const int step = std::max(at.top() - frame.top(), 16);
    const QRect placed = PlaceFrame(frame, owner, same_kind, work, step, Kinds().count(w->rid) > 0);
    at.translate(placed.topLeft() - frame.topLeft());
  }
  if (q->geometry() != at || !q->testAttribute(Qt::WA_Moved)) q->setGeometry(at);
  if (Bands().count(w->rid) && !q->isVisible() && OnX11()) BandPlaces()[w->rid] = at.topLeft();
  SetBand(w);
}

static void Transient(PtWidget* w);

// A window of a kind, or a message box, with no window of its program over it, in a program
// started by another one's window (the point dialogs DataGrid's row menu opens, and what they
// refuse before their window is up), belongs to that window for the window manager as a dialog
// to its owner: kept over it when the operator clicks it, while the other program's window is
// still there.
static void OwnedByStarter(PtWidget* w) {
  PtWidget* owner = w->parent ? PtGetWindow(w->parent) : nullptr;
  const unsigned long starter = StarterWindow();
  xcb_connection_t* c = X11Connection();
  if (owner || !w->qw || !starter || !c || (!Kinds().count(w->rid) && !Unowned().count(w->rid)))
    return;
  xcb_generic_error_t* gone = nullptr;
  xcb_get_window_attributes_reply_t* a =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, (xcb_window_t)starter), &gone);
  const bool there = a != nullptr;
  free(a);
  free(gone);
  if (!there) return;  // closed meanwhile
  static QWindow* foreign = nullptr;
  if (!foreign) foreign = QWindow::fromWinId((WId)starter);
  if (!foreign) return;
  // Made a dialog after it was placed: the place is given again, as the canvas's (the window
  // made anew would open with its frame there, a title bar lower, over the dialog under it).
  const QRect placed = w->qw->geometry();
  const bool moved = w->qw->testAttribute(Qt::WA_Moved);
  if ((w->qw->windowFlags() & Qt::WindowType_Mask) == Qt::Window)
    w->qw->setWindowFlags(w->qw->windowFlags() | Qt::Dialog | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint);
  if (moved) w->qw->setGeometry(placed);
  w->qw->winId();
  if (QWindow* window = w->qw->windowHandle()) window->setTransientParent(foreign);
}

void gui_window_starter_note() { StarterWindow(); }

void gui_window_box_unowned(PtWidget* w) {
  if (gui_alive(w) && w->cls->kind == GuiKind::Window) Unowned().insert(w->rid);
}

void gui_window_transient(PtWidget* w) {
  Transient(w);
  OwnedByStarter(w);
  // Just before the window shows: its native window as the window manager will see it.
  MarkDialog(w);
  MarkKind(w);
  SetBand(w);
}

static void Transient(PtWidget* w) {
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
  // Raised without the keyboard, it stays under the dialogs over it.
  if (focus) ++g_keep_under;
  const std::vector<uint32_t> over = focus ? std::vector<uint32_t>{} : AnsweredOver(w);
  q->raise();
  if (focus) q->activateWindow();
  KeepUnder(over);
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

namespace {

// The number field of the window that shows a text other than the value it holds (the one with
// the focus first), or none.
PtWidget* NumberNotHeld(PtWidget* win, PtWidget* focus) {
  auto not_held = [](PtWidget* f) {
    if (!f || (f->cls->kind != GuiKind::NumericInteger && f->cls->kind != GuiKind::NumericFloat))
      return false;
    auto* box = qobject_cast<QAbstractSpinBox*>(f->qw.data());
    return box && box->isEnabled() && !box->hasAcceptableInput();
  };
  if (not_held(focus)) return focus;
  if (!win->qw) return nullptr;
  for (QAbstractSpinBox* box : win->qw->findChildren<QAbstractSpinBox*>()) {
    if (!box->isVisibleTo(win->qw)) continue;
    PtWidget* f = gui_widget_of(box);
    if (gui_alive(f) && not_held(f)) return f;
  }
  return nullptr;
}

}  // namespace

namespace {
const QEvent* g_refusal_replayed = nullptr;  // the Enter a refused hotkey hands to its field
}  // namespace

bool gui_refusal_replayed(const QEvent* e) { return e && e == g_refusal_replayed; }

bool gui_hotkey_refused(PtWidget* win, PtWidget* focus, PtWidget* target) {
  PtWidget* shows = NumberNotHeld(win, focus);
  if (!shows) return false;
  auto found = Dialogs().find(win->rid);
  if (found != Dialogs().end() && target && target->rid == found->second.cancel_button) return false;
  if (shows != focus) PtGiveFocus(shows, nullptr);
  // Refused by the field as Enter on it is: told in words, the typing kept. The Enter is the
  // field's alone: no hotkey of the window takes it on its way.
  if (QPointer<QWidget> box = shows->qw) {
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    const QEvent* before = g_refusal_replayed;
    g_refusal_replayed = &enter;
    QCoreApplication::sendEvent(box, &enter);
    g_refusal_replayed = before;
  }
  return true;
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
  // A number field showing a text it does not hold (a refused fraction, a number it would
  // refuse) keeps Enter and refuses it as on its own: the default button would apply the value
  // the field held before. Such a field elsewhere in the dialog takes the focus, nothing pressed.
  if (PtWidget* shows = NumberNotHeld(win, w)) {
    if (shows == w) return false;
    PtGiveFocus(shows, nullptr);
    PtBeep();
    return true;
  }
  if ((k == GuiKind::Text || k == GuiKind::NumericInteger || k == GuiKind::NumericFloat ||
       k == GuiKind::ComboBox) &&
      gui_has_callbacks(w, Pt_CB_ACTIVATE))
    return false;
  PtWidget* target = nullptr;
  // A ticked box keeps Space for itself: Enter there presses the default button.
  if (k == GuiKind::Button && qobject_cast<QAbstractButton*>(w->qw) &&
      w->focus_reason != Qt::ActiveWindowFocusReason)
    target = w;
  else
    target = PtWidgetByRid(found->second.default_button);
  if (!Pressable(target)) return false;
  Press(target, ev);
  return true;
}

PtWidget* gui_dialog_cancel_button(PtWidget* win) {
  auto found = Dialogs().find(win ? win->rid : 0);
  return found == Dialogs().end() ? nullptr : PtWidgetByRid(found->second.cancel_button);
}

void gui_dialog_forget(PtWidget* w) {
  FrameGuessed().erase(w->rid);
  Fitted().erase(w->rid);
  Dialogs().erase(w->rid);
  Kinds().erase(w->rid);
  Unowned().erase(w->rid);
}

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
  if (window->qw && window->qw->testAttribute(Qt::WA_WState_Created)) MarkDialog(window);
  if (default_button && default_button->qw)
    if (auto* b = qobject_cast<QPushButton*>(default_button->qw.data())) b->setDefault(true);
  return 0;
}

int PtWindowReserveBand(PtWidget_t* window, int reserve) {
  if (!gui_alive(window) || window->cls->kind != GuiKind::Window) return -1;
  if (reserve) {
    Bands().insert(window->rid);
    if (window->qw && window->qw->testAttribute(Qt::WA_WState_Created)) SetBand(window);
  } else if (Bands().erase(window->rid) && window->qw && X11Connection() &&
             window->qw->testAttribute(Qt::WA_WState_Created)) {
    xcb_connection_t* c = X11Connection();
    const xcb_window_t id = (xcb_window_t)window->qw->winId();
    for (const char* name : {"_DOVREL_BAND", "_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT"})
      xcb_delete_property(c, id, Atom(c, name));
    xcb_flush(c);
  }
  return 0;
}

int PtWindowKind(PtWidget_t* window, const char* kind) {
  if (!gui_alive(window) || window->cls->kind != GuiKind::Window) return -1;
  const bool created = window->qw && window->qw->testAttribute(Qt::WA_WState_Created);
  if (kind && *kind) {
    Kinds()[window->rid] = kind;
    if (created) MarkKind(window);
  } else if (Kinds().erase(window->rid) && created && X11Connection()) {
    xcb_connection_t* c = X11Connection();
    if (const xcb_atom_t atom = Atom(c, "_DOVREL_KIND"); atom != XCB_ATOM_NONE) {
      xcb_delete_property(c, (xcb_window_t)window->qw->winId(), atom);
      xcb_flush(c);
    }
  }
  return 0;
}

int PtWindowOwnStarted(PtWidget_t* window) {
  if (!window) {
    unsetenv(kOwnerVariable);
    return 0;
  }
  if (!gui_alive(window) || window->cls->kind != GuiKind::Window) return -1;
  const unsigned long id = PtWindowNativeId(window);
  if (!id) return -1;
  setenv(kOwnerVariable, std::to_string(id).c_str(), 1);
  return 0;
}

PhRect_t PtTestPlaceWindow(PhRect_t want, const PhRect_t* owner, const PhRect_t* others, int count,
                           PhRect_t work, int step, int of_kind) {
  std::vector<QRect> same;
  for (int i = 0; i < count && others; ++i) same.push_back(ToQ(others[i]));
  QRect o = owner ? ToQ(*owner) : QRect();
  return ToPh(PlaceFrame(ToQ(want), owner ? &o : nullptr, same, ToQ(work), step, of_kind != 0));
}

int PtWindowLeastSize(PtWidget_t* window, const PhDim_t* least) {
  if (!gui_alive(window) || window->cls->kind != GuiKind::Window) return -1;
  int w = least ? least->w : 0, h = least ? least->h : 0;
  // Never more than the screen shows with the frame around it: a least size past it would
  // keep the window's far side off the screen, and the window could not be maximized to it.
  QRect screen;
  if (!WorkArea(&screen))
    if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->availableGeometry();
  if (screen.width() > 0 && screen.height() > 0) {
    Extents e;
    if (!KnownFrame(&e)) e = Extents{};
    w = std::min(w, std::max(1, screen.width() - e.left - e.right));
    h = std::min(h, std::max(1, screen.height() - e.top - e.bottom));
  }
  // A window smaller now grows to it first, its program told of its new size as by the window
  // manager; the least size then keeps it from being made smaller again.
  PhDim_t now{};
  if (const auto* d = static_cast<const PhDim_t*>(PtGetData(window, Pt_ARG_DIM, nullptr))) now = *d;
  if (now.w < w || now.h < h) {
    const PhDim_t grown{(unsigned short)std::max<int>(now.w, w), (unsigned short)std::max<int>(now.h, h)};
    PtSetResource(window, Pt_ARG_DIM, &grown, 0);
    // Its frame kept on the screen: the window manager left it where it stood at times, its far
    // side past the edge.
    if (window->realized && window->qw) KeepFrameInWorkArea(window);
    if (window->realized) {
      bool allow = true;
      gui_window_event(window, Ph_WM_RESIZE, 0, &allow);
      if (gui_alive(window)) gui_invoke(window, Pt_CB_RESIZE, 0, nullptr, nullptr);
      if (!gui_alive(window)) return -1;
    }
  }
  PtSetResource(window, Pt_ARG_MIN_WIDTH, w, 0);
  PtSetResource(window, Pt_ARG_MIN_HEIGHT, h, 0);
  return 0;
}

int PtWindowFittedSize(PtWidget_t* window, PhDim_t* size) {
  if (!gui_alive(window) || window->cls->kind != GuiKind::Window || !size) return -1;
  const auto fitted = Fitted().find(window->rid);
  if (fitted == Fitted().end()) return -1;
  *size = PhDim_t{(unsigned short)fitted->second.width(), (unsigned short)fitted->second.height()};
  return 0;
}

int PtWindowShownSize(PtWidget_t* window, PtWidget_t* const* widgets, int n, PhDim_t* size) {
  if (!gui_alive(window) || window->cls->kind != GuiKind::Window || !size) return -1;
  int right = 0, bottom = 0, left = INT_MAX, top = INT_MAX;
  for (int i = 0; i < n && widgets; ++i) {
    PtWidget* w = widgets[i];
    if (!gui_alive(w) || w == window) continue;
    // Its place within the window, as the program placed it and its parents.
    int x = 0, y = 0;
    PtWidget* p = w;
    for (; p && p != window; p = p->parent) {
      const auto* at = static_cast<const PhPoint_t*>(PtGetData(p, Pt_ARG_POS, nullptr));
      if (at) x += at->x, y += at->y;
    }
    if (p != window) continue;  // not of the window's family
    PhDim_t d{};
    if (const auto* dim = static_cast<const PhDim_t*>(PtGetData(w, Pt_ARG_DIM, nullptr))) d = *dim;
    left = std::min(left, x), top = std::min(top, y);
    right = std::max(right, x + d.w), bottom = std::max(bottom, y + d.h);
  }
  if (left == INT_MAX) return -1;
  // As much room after them as before the first: a row of buttons keeps its margin on both sides.
  *size = PhDim_t{(unsigned short)std::clamp(right + std::max(0, left), 1, USHRT_MAX),
                  (unsigned short)std::clamp(bottom + std::max(0, top), 1, USHRT_MAX)};
  return 0;
}
