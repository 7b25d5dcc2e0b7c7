// The event loop: start-up, the main loop and one event at a time, modal sections,
// timers, input handlers on descriptors, signals into the loop, and the translation of
// Qt input into the programs' events (raw handlers, hotkeys, blocked windows, window
// manager events, the last pointer press).
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRubberBand>
#include <QComboBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "gui_internal.h"

// A key of the operator's as the suite's programs take it (the event and its key data).
void gui_fill_key_event(const QKeyEvent* ke, PhEvent_t* ev, PhKeyEvent_t* kev) {
  ev->type = Ph_EV_KEY;
  ev->timestamp = PtEventTime();
  ev->data = kev;
  kev->key_mods = gui_key_mods(ke->modifiers());
  // On X the native key symbol tells left from right and keypad from main keys:
  // function key symbols 0xFFxx are the suite's 0xF0xx one to one.
  quint32 native = ke->nativeVirtualKey();
  unsigned long keypad = ke->modifiers() & Qt::KeypadModifier ? gui_keypad_sym(ke->key()) : 0;
  kev->key_sym = native >= 0xFF00 && native <= 0xFFFF ? 0xF000 | (native & 0xFF)
                : keypad                             ? keypad
                                                     : gui_key_sym(ke->key(), ke->text());
  // The Russian layout's number pad writes a comma with the separator's symbol: it is the
  // same decimal key, which the programs bind once.
  if (kev->key_sym == Pk_KP_Separator) kev->key_sym = Pk_KP_Decimal;
  kev->key_cap = kev->key_sym;
  kev->key_flags = Pk_KF_Sym_Valid | Pk_KF_Cap_Valid | Pk_KF_Scan_Valid;
  if (ke->type() == QEvent::KeyPress) kev->key_flags |= Pk_KF_Key_Down;
  if (ke->isAutoRepeat()) kev->key_flags |= Pk_KF_Key_Repeat;
}

namespace {

QElapsedTimer& Clock() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock;
}

PhPoint_t g_last_press{0, 0};
PhPoint_t g_last_pointer{0, 0};
// Clicks of the last press, carried by its release (2 after a double click).
int g_press_clicks = 1;
// The widget with a boundary handler the pointer is in, and whether any widget ever asked.
PtWidget* g_hover = nullptr;
int g_modal_depth = 0;
std::vector<bool*> g_quit_flags;

// Runs a program's handler counted as a callback; the widgets it destroyed are freed after it
// (a timer or an input handler may have destroyed widgets).
template <class F>
auto InCallback(F&& handler) {
  GuiCallbackScope scope;
  return handler();
}

unsigned short PhButton(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return Ph_BUTTON_SELECT;
    case Qt::MiddleButton: return Ph_BUTTON_ADJUST;
    case Qt::RightButton: return Ph_BUTTON_MENU;
    default: return 0;
  }
}
unsigned short PhButtons(Qt::MouseButtons bs) {
  unsigned short r = 0;
  if (bs & Qt::LeftButton) r |= Ph_BUTTON_SELECT;
  if (bs & Qt::MiddleButton) r |= Ph_BUTTON_ADJUST;
  if (bs & Qt::RightButton) r |= Ph_BUTTON_MENU;
  return r;
}

// Function keys: one Qt key for each suite key code, both ways.
struct KeyPair {
  unsigned long pk;
  int qt;
};
const KeyPair kKeys[] = {
    {Pk_BackSpace, Qt::Key_Backspace}, {Pk_Tab, Qt::Key_Tab}, {Pk_Return, Qt::Key_Return},
    {Pk_Pause, Qt::Key_Pause}, {Pk_Escape, Qt::Key_Escape}, {Pk_Home, Qt::Key_Home},
    {Pk_Left, Qt::Key_Left}, {Pk_Up, Qt::Key_Up}, {Pk_Right, Qt::Key_Right},
    {Pk_Down, Qt::Key_Down}, {Pk_Prior, Qt::Key_PageUp}, {Pk_Next, Qt::Key_PageDown},
    {Pk_End, Qt::Key_End}, {Pk_Print, Qt::Key_Print}, {Pk_Insert, Qt::Key_Insert},
    {Pk_Menu, Qt::Key_Menu}, {Pk_Help, Qt::Key_Help}, {Pk_Num_Lock, Qt::Key_NumLock},
    {Pk_KP_Enter, Qt::Key_Enter}, {Pk_F1, Qt::Key_F1}, {Pk_F2, Qt::Key_F2},
    {Pk_F3, Qt::Key_F3}, {Pk_F4, Qt::Key_F4}, {Pk_F5, Qt::Key_F5}, {Pk_F6, Qt::Key_F6},
    {Pk_F7, Qt::Key_F7}, {Pk_F8, Qt::Key_F8}, {Pk_F9, Qt::Key_F9}, {Pk_F10, Qt::Key_F10},
    {Pk_F11, Qt::Key_F11}, {Pk_F12, Qt::Key_F12}, {Pk_Shift_L, Qt::Key_Shift},
    {Pk_Control_L, Qt::Key_Control}, {Pk_Caps_Lock, Qt::Key_CapsLock}, {Pk_Alt_L, Qt::Key_Alt},
    {Pk_Alt_R, Qt::Key_AltGr}, {Pk_Delete, Qt::Key_Delete},
};

PtWidget* WindowOf(PtWidget* w) {
  PtWidget* win = PtGetWindow(w);
  return win ? win : PtFindDisjoint(w);
}

bool IsTextInput(QObject* o) {
  // A number field takes letters too (a hexadecimal one its digits a to f): a letter typed there
  // is no button's accelerator.
  if (qobject_cast<QLineEdit*>(o) || qobject_cast<QPlainTextEdit*>(o) ||
      qobject_cast<QAbstractSpinBox*>(o))
    return true;
  if (auto* c = qobject_cast<QComboBox*>(o)) return c->isEditable();
  for (QObject* p = o ? o->parent() : nullptr; p; p = p->parent())
    if (qobject_cast<QPlainTextEdit*>(p)) return true;
  return false;
}

// Hotkeys registered in the window's family (the widget they belong to is activated
// when no function was given).
bool RunHotkey(PtWidget* w, unsigned long sym, unsigned long mods, bool in_text, PhEvent_t* ev) {
  PtWidget* win = WindowOf(w);
  if (!win) return false;
  bool printable = sym < 0xF000;
  if (printable && in_text && !(mods & (Pk_KM_Alt | Pk_KM_Ctrl))) return false;
  unsigned long lower = printable ? QChar::toLower((char32_t)sym) : sym;
  for (PtWidget* f = PtWidgetFamily(win, nullptr); f; f = PtWidgetFamily(win, f)) {
    for (const GuiHotkey& h : std::vector<GuiHotkey>(f->hotkeys)) {
      unsigned long hk = h.key_sym < 0xF000 ? QChar::toLower((char32_t)h.key_sym) : h.key_sym;
      bool mods_ok = h.key_mods == 0 ? !(mods & Pk_KM_Ctrl) : (mods & h.key_mods) == h.key_mods;
      if (hk != lower || !mods_ok) continue;
      if (PtWidgetIsBlocked(f) || (PtGetLong(f, Pt_ARG_FLAGS) & Pt_GHOST)) continue;
      // Escape cancels whatever a number field shows (a window's Cancel bound to it as a hotkey).
      if (sym != Pk_Escape && gui_hotkey_refused(win, w, f)) return true;
      InCallback([&] {
        if (h.fn) {
          PtCallbackInfo_t info{(unsigned long)Pt_CB_HOTKEY, 0, ev, nullptr};
          h.fn(f, h.data, &info);
        } else {
          gui_invoke(f, Pt_CB_ACTIVATE, Pt_CB_ACTIVATE_HOTKEY, ev, nullptr);
        }
      });
      return true;
    }
  }
  return false;
}

// ---- the outline drag in progress ----
struct Drag {
  bool active = false;
  unsigned long rid = 0;
  unsigned flags = 0;
  QRect start;         // the rectangle at the start, in the widget
  QRect bound;         // empty: none
  QSize min{0, 0}, max{32767, 32767};
  QPoint origin;       // the pointer at the start, on the console
  QRect now;
  QRubberBand* band = nullptr;
  bool tracking_before = false;  // the widget's own motion tracking (Ph_DRAG_NOBUTTON)
};
Drag g_drag;

PtWidget* DragWidget() {
  PtWidget* w = PtWidgetByRid(g_drag.rid);
  return gui_alive(w) && w->qw ? w : nullptr;
}

void DragUpdate(const QPoint& global) {
  PtWidget* w = DragWidget();
  if (!w) return;
  QPoint d = global - g_drag.origin;
  QRect r = g_drag.start;
  unsigned edges = g_drag.flags & Ph_TRACK_DRAG;
  if (edges == Ph_TRACK_RUBBER_BAND) {
    // Anchored at the upper-left corner; the opposite corner follows the pointer.
    QPoint a = g_drag.start.topLeft(), b = g_drag.start.bottomRight() + d;
    r = QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
              QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
  } else {
    if (edges & Ph_TRACK_LEFT) r.setLeft(r.left() + d.x());
    if (edges & Ph_TRACK_RIGHT) r.setRight(r.right() + d.x());
    if (edges & Ph_TRACK_TOP) r.setTop(r.top() + d.y());
    if (edges & Ph_TRACK_BOTTOM) r.setBottom(r.bottom() + d.y());
  }
  bool move = edges == Ph_TRACK_DRAG;
  if (!move) {
    // Sizes stay between min and max (a rubber band may turn over: normalized later).
    QRect n = r.normalized();
    if (n.width() < g_drag.min.width() || n.height() < g_drag.min.height() ||
        n.width() > g_drag.max.width() || n.height() > g_drag.max.height()) {
      n.setWidth(std::clamp(n.width(), g_drag.min.width(), g_drag.max.width()));
      n.setHeight(std::clamp(n.height(), g_drag.min.height(), g_drag.max.height()));
      r = n;
    }
  }
  if (!g_drag.bound.isEmpty()) {
    if (move) {
      r.moveLeft(std::clamp(r.left(), g_drag.bound.left(), std::max(g_drag.bound.left(), g_drag.bound.right() - r.width() + 1)));
      r.moveTop(std::clamp(r.top(), g_drag.bound.top(), std::max(g_drag.bound.top(), g_drag.bound.bottom() - r.height() + 1)));
    } else {
      r.setLeft(std::clamp(r.left(), g_drag.bound.left(), g_drag.bound.right()));
      r.setRight(std::clamp(r.right(), g_drag.bound.left(), g_drag.bound.right()));
      r.setTop(std::clamp(r.top(), g_drag.bound.top(), g_drag.bound.bottom()));
      r.setBottom(std::clamp(r.bottom(), g_drag.bound.top(), g_drag.bound.bottom()));
    }
  }
  g_drag.now = r;
  if (g_drag.band) g_drag.band->setGeometry(r.normalized());
}

void DragReport(unsigned short subtype, const QPoint& global) {
  PtWidget* w = DragWidget();
  if (!w) return;
  QRect r = g_drag.now;
  QPoint p = w->qw->mapFromGlobal(global);
  PhDragEvent_t de{};
  de.rid = g_drag.rid;
  de.flags = g_drag.flags;
  de.rect = PhRect_t{{(short)r.left(), (short)r.top()}, {(short)r.right(), (short)r.bottom()}};
  de.pointer = PhPoint_t{(short)p.x(), (short)p.y()};
  PhEvent_t ev{};
  ev.type = Ph_EV_DRAG;
  ev.subtype = subtype;
  ev.timestamp = PtEventTime();
  ev.num_rects = 1;
  ev.rect = de.rect;
  ev.data = &de;
  InCallback([&] { gui_deliver_raw(w, &ev); });
}

void DragEnd(unsigned short subtype, const QPoint& global) {
  if (!g_drag.active) return;
  g_drag.active = false;
  if (g_drag.flags & Ph_DRAG_NOBUTTON)
    if (PtWidget* w = DragWidget()) w->qw->setMouseTracking(g_drag.tracking_before);
  if (g_drag.band) {
    g_drag.band->hide();
    g_drag.band->deleteLater();
    g_drag.band = nullptr;
  }
  DragReport(subtype, global);
}

// The widget of the window's family (its own child windows left out) that holds the point
// (on the console) and has a raw handler for boundary events; the last in creation order
// when several do, so a child or a later sibling wins.
void BoundaryWidgetIn(PtWidget* root, const QPoint& global, PtWidget** found) {
  std::vector<PtWidget*> open{root};  // a list of its own: a family may nest deep
  while (!open.empty()) {
    PtWidget* w = open.back();
    open.pop_back();
    if (!w->qw || !w->qw->isVisible()) continue;
    for (const PtRawCallback_t& r : w->raw)
      if ((r.event_mask & Ph_EV_BOUNDARY) && w->qw->rect().contains(w->qw->mapFromGlobal(global))) {
        *found = w;
        break;
      }
    for (auto c = w->children.rbegin(); c != w->children.rend(); ++c)
      if (gui_alive(*c) && (*c)->cls->kind != GuiKind::Window && (*c)->cls->kind != GuiKind::Menu)
        open.push_back(*c);
  }
}

void DeliverBoundary(PtWidget* w, unsigned short subtype, const QPoint& global) {
  PhEvent_t ev{};
  PhPointerEvent_t pe{};
  gui_fill_pointer_event(w, QPointF(w->qw->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier, 0, &ev, &pe, Ph_EV_BOUNDARY);
  ev.subtype = subtype;
  InCallback([&] { gui_deliver_raw(w, &ev); });
}

// Follows the pointer at global: leaving the widget it was in, entering the one it is in now.
void UpdateHover(const QPoint& global) {
  if (!gui_boundary_wanted()) return;
  PtWidget* now = nullptr;
  if (QWidget* top = QApplication::topLevelAt(global)) {
    PtWidget* win = gui_widget_of(top);
    if (win && win->qw == top) BoundaryWidgetIn(win, global, &now);
  }
  if (now && PtWidgetIsBlocked(now)) now = nullptr;
  PtWidget* old = gui_alive(g_hover) ? g_hover : nullptr;
  if (now == old) return;
  g_hover = now;
  if (old && old->qw) DeliverBoundary(old, Ph_EV_PTR_LEAVE, global);
  if (gui_alive(now) && now->qw) DeliverBoundary(now, Ph_EV_PTR_ENTER, global);
}

// The balloon an inflate function made as a widget of its own: shown until the pointer leaves
// the widget it belongs to, then destroyed.
PtWidget* g_balloon = nullptr;
PtWidget* g_balloon_owner = nullptr;

void DropBalloon() {
  PtWidget* b = g_balloon;
  g_balloon = nullptr;
  g_balloon_owner = nullptr;
  if (b && gui_alive(b)) PtDestroyWidget(b);
}

void LeaveBalloon(QObject* o) {
  if (g_balloon_owner && gui_alive(g_balloon_owner) && g_balloon_owner->qw == o) DropBalloon();
}

// The pointer rests on a widget: a balloon with an inflate function of its own shows through
// that function. True when it did.
bool Balloon(QObject* o) {
  PtWidget* w = o->isWidgetType() ? gui_widget_of(o) : nullptr;
  if (!w || w->qw != o || !(PtGetLong(w, Pt_ARG_LABEL_FLAGS) & Pt_SHOW_BALLOON)) return false;
  auto inflate = reinterpret_cast<PtLabelBalloonF_t>(
      const_cast<void*>(PtGetData(w, Pt_ARG_LABEL_BALLOON, nullptr)));
  if (!inflate) return false;
  if (g_balloon_owner == w && gui_alive(g_balloon)) return true;
  DropBalloon();
  std::string text = w->qw->toolTip().toStdString();
  if (text.empty()) text = gui_str(w, Pt_ARG_TEXT_STRING, "");
  PtWidget* b = InCallback([&] {
    return inflate(PtGetWindow(w), w, (int)PtGetLong(w, Pt_ARG_BALLOON_POSITION), text.c_str(),
                   PtGetString(w, Pt_ARG_TEXT_FONT), (PgColor_t)PtGetLong(w, Pt_ARG_BALLOON_COLOR),
                   (PgColor_t)PtGetLong(w, Pt_ARG_COLOR));
  });
  if (b && gui_alive(b)) {
    // A balloon takes no pointer event: one over the pointer took the press meant for the
    // widget under it.
    PtSetPointerThrough(b);
    g_balloon = b;
    g_balloon_owner = w;
  }
  return true;
}

}  // namespace

void PtSetPointerThrough(PtWidget_t* widget) {
  if (!gui_alive(widget)) return;
  widget->pointer_through = true;
  if (widget->qw) widget->qw->setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

namespace {

// The display's balloon (a tool tip window) shown: the pointer goes through it to the window
// under it. One under the pointer took the press meant for the widget it stood over.
void PointerThroughBalloon(QObject* o) {
  if (!o->isWidgetType()) return;
  auto* q = static_cast<QWidget*>(o);
  if (!q->isWindow() || q->windowType() != Qt::ToolTip) return;
  q->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  if (QWindow* native = q->windowHandle())
    if (!(native->flags() & Qt::WindowTransparentForInput))
      native->setFlag(Qt::WindowTransparentForInput, true);
}

}  // namespace

PtWidget_t* PtInflateBalloon(PtWidget_t*, PtWidget_t* widget, int position, const char* text,
                             const char*, PgColor_t, PgColor_t) {
  if (!gui_alive(widget) || !widget->qw || !text) return nullptr;
  QWidget* q = widget->qw;
  QPoint at;
  switch (position) {
    case Pt_BALLOON_LEFT: at = QPoint(0, q->height() / 2); break;
    case Pt_BALLOON_TOP: at = QPoint(0, 0); break;
    case Pt_BALLOON_BOTTOM: at = QPoint(0, q->height()); break;
    case Pt_BALLOON_RIGHT: at = QPoint(q->width(), q->height() / 2); break;
    default: at = QPoint(q->width() / 2, q->height() / 2); break;
  }
  QToolTip::showText(q->mapToGlobal(at), QString::fromUtf8(text), q);
  return nullptr;
}

namespace {

// Button repeat: while a pointer button is held on a widget with a raw handler for
// Ph_EV_BUT_REPEAT, the handler gets a repeat event after a first delay and then steadily.
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatEveryMs = 50;
struct ButtonRepeat {
  QTimer* timer = nullptr;
  unsigned long rid = 0;
  Qt::MouseButton button = Qt::NoButton;
  Qt::KeyboardModifiers modifiers;
  QPointF global;  // where the button went down
};
ButtonRepeat g_repeat;

void StopButtonRepeat() {
  if (g_repeat.timer) g_repeat.timer->stop();
  g_repeat.rid = 0;
}

void StartButtonRepeat(PtWidget* w, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                       const QPointF& global) {
  bool wants = false;
  for (const PtRawCallback_t& r : w->raw) wants |= (r.event_mask & Ph_EV_BUT_REPEAT) != 0;
  if (!wants) return;
  if (!g_repeat.timer) {
    g_repeat.timer = new QTimer;
    QObject::connect(g_repeat.timer, &QTimer::timeout, [] {
      PtWidget* target = PtWidgetByRid(g_repeat.rid);
      if (!gui_alive(target) || !target->qw) {
        StopButtonRepeat();
        return;
      }
      g_repeat.timer->start(kRepeatEveryMs);
      const QPointF global = g_repeat.global;
      PhEvent_t ev{};
      PhPointerEvent_t pe{};
      gui_fill_pointer_event(target, target->qw->mapFromGlobal(global), global, g_repeat.button,
                             g_repeat.button, g_repeat.modifiers, 1, &ev, &pe, Ph_EV_BUT_REPEAT);
      InCallback([&] { gui_deliver_raw(target, &ev); });
    });
  }
  g_repeat.rid = PtWidgetRid(w);
  g_repeat.button = button;
  g_repeat.modifiers = modifiers;
  g_repeat.global = global;
  g_repeat.timer->setSingleShot(true);
  g_repeat.timer->start(kRepeatDelayMs);
}

class EventFilter : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        return Mouse(o, static_cast<QMouseEvent*>(e));
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
        return Key(o, static_cast<QKeyEvent*>(e));
      case QEvent::ToolTip:
        return Balloon(o);
      case QEvent::Show:
        PointerThroughBalloon(o);
        return false;
      case QEvent::ContextMenu: {
        // A widget with menu callbacks has the right button to itself; a text field has no
        // menu of its own (the platform's would be in another language, over the program's).
        PtWidget* w = o->isWidgetType() ? gui_widget_of(o) : nullptr;
        return (w && gui_has_callbacks(w, Pt_CB_MENU)) || IsTextInput(o);
      }
      case QEvent::Enter:
        UpdateHover(static_cast<QEnterEvent*>(e)->globalPosition().toPoint());
        return false;
      case QEvent::Leave:
        LeaveBalloon(o);
        UpdateHover(QCursor::pos());
        return false;
      case QEvent::Wheel: {
        PtWidget* w = o->isWidgetType() ? gui_widget_of(o) : nullptr;
        return w && PtWidgetIsBlocked(w);
      }
      case QEvent::FocusIn:
      case QEvent::FocusOut: {
        PtWidget* w = o->isWidgetType() ? gui_widget_of(o) : nullptr;
        if (!w || w->qw != o || w->updating) return false;
        // A pop-up menu over the widget borrows the keyboard while it is up: the widget keeps
        // its focus (its focus callbacks would otherwise run as the menu opens and closes).
        // Likewise the window losing and getting back the keyboard leaves the focus of the
        // widgets in it as it was (the window's own focus callbacks tell of it): the program
        // hears of a widget's focus once, when it comes and when it goes.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        const bool in = e->type() == QEvent::FocusIn;
        if (reason == Qt::PopupFocusReason) return false;
        if (in) w->focus_reason = reason;
        if (in ? w->focus_told : (reason == Qt::ActiveWindowFocusReason || !w->focus_told)) {
          if (!in) w->focus_by_press = false;
          return false;
        }
        if (e->type() == QEvent::FocusOut) w->focus_by_press = false;  // no press came
        // A text field clicked into tells of its focus once the press placed the caret.
        if (e->type() == QEvent::FocusIn && w->cls->kind == GuiKind::Text &&
            static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason) {
          w->focus_by_press = true;
          return false;
        }
        w->focus_told = in;
        InCallback([&] {
          gui_invoke(w, in ? Pt_CB_GOT_FOCUS : Pt_CB_LOST_FOCUS, 0, nullptr, nullptr);
        });
        return false;
      }
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate: {
        PtWidget* w = o->isWidgetType() ? gui_widget_of(o) : nullptr;
        if (!w || w->qw != o || w->cls->kind != GuiKind::Window) return false;
        bool allow = true;
        bool gained = e->type() == QEvent::WindowActivate;
        if (gained) gui_window_activated(w);
        gui_window_event(w, Ph_WM_FOCUS, gained ? Ph_WM_EVSTATE_FOCUS : Ph_WM_EVSTATE_FOCUSLOST, &allow);
        if (gui_alive(w)) {
          InCallback([&] {
            gui_invoke(w, gained ? Pt_CB_GOT_FOCUS : Pt_CB_LOST_FOCUS, 0, nullptr, nullptr);
          });
        }
        return false;
      }
      case QEvent::WindowStateChange: {
        PtWidget* w = o->isWidgetType() ? gui_widget_of(o) : nullptr;
        if (w && w->qw == o && w->cls->kind == GuiKind::Window) gui_window_state_changed(w);
        return false;
      }
      case QEvent::Resize: {
        PtWidget* w = o->isWidgetType() ? gui_widget_of(o) : nullptr;
        if (w && w->qw == o && w->cls->kind == GuiKind::Window) gui_window_band_moved(w);
        return false;
      }
      case QEvent::Paint: {
        // Any part of the window: children that fill it (a scroll container) leave the window
        // itself nothing to paint.
        const QWidget* top = o->isWidgetType() ? static_cast<QWidget*>(o)->window() : nullptr;
        PtWidget* w = top && gui_window_frame_awaited() ? gui_widget_of(top) : nullptr;
        if (w && w->qw == top && w->cls->kind == GuiKind::Window) gui_window_painted(w);
        return false;
      }
      case QEvent::Move: {
        PtWidget* w = o->isWidgetType() ? gui_widget_of(o) : nullptr;
        if (!w || w->qw != o || w->cls->kind != GuiKind::Window) return false;
        gui_embed_moved(w);  // moved by the program too
        gui_window_band_moved(w);
        if (w->updating) return false;
        // Where the canvas now stands (the frame around it is the window manager's).
        QWidget* q = w->qw;
        PhPoint_t p{(short)q->geometry().x(), (short)q->geometry().y()};
        GuiValue& v = w->res[Pt_ARG_POS];
        v.kind = Pt_KIND_STRUCT;
        v.bytes.assign((const char*)&p, (const char*)&p + sizeof p);
        v.len = sizeof p;
        bool allow = true;
        gui_window_event(w, Ph_WM_MOVE, 0, &allow);
        return false;
      }
      default:
        return false;
    }
  }

 private:
  bool Mouse(QObject* o, QMouseEvent* me) {
    if (!o->isWidgetType()) return false;
    QPoint g = me->globalPosition().toPoint();
    g_last_pointer = PhPoint_t{(short)g.x(), (short)g.y()};
    if (me->type() == QEvent::MouseButtonPress || me->type() == QEvent::MouseButtonDblClick) {
      gui_note_press(g);
      g_press_clicks = me->type() == QEvent::MouseButtonDblClick ? 2 : 1;
    }
    if (me->type() == QEvent::MouseMove && !g_drag.active) UpdateHover(g);
    if (me->type() == QEvent::MouseButtonRelease) StopButtonRepeat();
    if (g_drag.active) {
      if (me->type() == QEvent::MouseMove) {
        DragUpdate(g);
        if (g_drag.flags & Ph_DRAG_TRACK) DragReport(Ph_EV_DRAG_MOVE, g);
        return true;
      }
      if (me->type() == QEvent::MouseButtonRelease) {
        DragUpdate(g);
        DragEnd(Ph_EV_DRAG_COMPLETE, g);
        return true;
      }
    }
    PtWidget* w = gui_widget_of(o);
    if (!w) return false;
    if (PtWidgetIsBlocked(w)) return true;
    // The right button pressed on a widget with menu callbacks runs them (Pt_CB_MENU), on any
    // part of it: the field of a number box or a combo box too.
    if (me->type() == QEvent::MouseButtonPress && me->button() == Qt::RightButton &&
        gui_has_callbacks(w, Pt_CB_MENU)) {
      PhEvent_t ev{};
      PhPointerEvent_t pe{};
      const QPointF at = w->qw ? w->qw->mapFromGlobal(me->globalPosition()) : me->position();
      gui_fill_pointer_event(w, at, me->globalPosition(), me->button(), me->buttons(),
                             me->modifiers(), 1, &ev, &pe, Ph_EV_BUT_PRESS);
      InCallback([&] { gui_invoke(w, Pt_CB_MENU, 0, &ev, nullptr); });
      return true;
    }
    // Raw handlers of the widget and, when it has none for this event, its ancestors up to
    // its own window: a dialog opened over a widget does not give its pointer to that widget.
    unsigned long type = me->type() == QEvent::MouseButtonRelease ? Ph_EV_BUT_RELEASE
                         : me->type() == QEvent::MouseMove
                             ? (me->buttons() ? Ph_EV_PTR_MOTION_BUTTON : Ph_EV_PTR_MOTION_NOBUTTON)
                             : Ph_EV_BUT_PRESS;
    for (PtWidget* t = w; t; t = t->parent) {
      bool wants = false;
      for (const PtRawCallback_t& r : t->raw) wants |= (r.event_mask & type) != 0;
      if (!wants) {
        if (t->cls->kind == GuiKind::Window || t->cls->kind == GuiKind::Menu) break;
        continue;
      }
      QWidget* tq = t->qw;
      if (!tq) break;
      QPointF local = tq->mapFromGlobal(me->globalPosition());
      PhEvent_t ev{};
      PhPointerEvent_t pe{};
      gui_fill_pointer_event(t, local, me->globalPosition(), me->button(), me->buttons(),
                             me->modifiers(),
                             type == Ph_EV_BUT_RELEASE ? g_press_clicks
                             : me->type() == QEvent::MouseButtonDblClick ? 2 : 1,
                             &ev, &pe, type);
      if (type == Ph_EV_BUT_RELEASE && !tq->rect().contains(local.toPoint()))
        ev.subtype = Ph_EV_RELEASE_OUTBOUND;
      int rc = gui_deliver_raw(t, &ev);
      if (type == Ph_EV_BUT_PRESS && gui_alive(t)) StartButtonRepeat(t, me->button(), me->modifiers(), me->globalPosition());
      return rc == Pt_END || rc == Pt_HALT;
    }
    return false;
  }

  bool Key(QObject* o, QKeyEvent* ke) {
    if (!o->isWidgetType()) return false;
    PtWidget* w = gui_widget_of(o);
    if (!w) return false;
    if (PtWidgetIsBlocked(w)) return true;
    if (ke->type() == QEvent::ShortcutOverride) return false;
    if (g_drag.active && ke->type() == QEvent::KeyPress && ke->key() == Qt::Key_Escape) {
      g_drag.now = g_drag.start;
      DragEnd(Ph_EV_DRAG_ABORT, QCursor::pos());
      return true;
    }
    PhEvent_t ev{};
    PhKeyEvent_t kev{};
    gui_fill_key_event(ke, &ev, &kev);
    for (PtWidget* t = w; t; t = t->parent) {
      bool wants = false;
      for (const PtRawCallback_t& r : t->raw) wants |= (r.event_mask & Ph_EV_KEY) != 0;
      if (!wants) continue;
      int rc = gui_deliver_raw(t, &ev);
      if (rc == Pt_END || rc == Pt_HALT) return true;
      break;
    }
    if (ke->type() == QEvent::KeyPress && gui_alive(w) && !gui_refusal_replayed(ke) &&
        RunHotkey(w, kev.key_sym, kev.key_mods, IsTextInput(o), &ev))
      return true;
    // Enter and Escape of a dialog window, once, as the key reaches the widget it was sent to
    // (the one with the focus): never again as it passes to the parents of a widget that acted
    // on it and left it, as a text field's Enter whose refusal was told in a box.
    QWidget* focus = QApplication::focusWidget();
    QObject* first = gui_key_first_receiver();
    const bool first_pass = first ? o == first : (o == focus || (!focus && o == w->qw));
    if (ke->type() == QEvent::KeyPress && gui_alive(w) && first_pass && gui_dialog_key(w, ke, &ev))
      return true;
    return false;
  }
};

EventFilter* g_filter = nullptr;

// ---- timers, descriptors, signals ----
struct AppTimer {
  QTimer* timer;
  PtTimerProc_t proc;
  void* data;
  unsigned long repeat;
};
std::map<unsigned, AppTimer>& Timers() {
  static std::map<unsigned, AppTimer> timers;
  return timers;
}
unsigned g_next_timer = 1;

struct FdHandler {
  QSocketNotifier* read = nullptr;
  QSocketNotifier* write = nullptr;
  PtFdProc_t proc = nullptr;
  void* data = nullptr;
};
std::map<int, FdHandler>& Fds() {
  static std::map<int, FdHandler> fds;
  return fds;
}

struct SignalProc {
  sigset_t set;
  PtSignalProc_t proc;
  void* data;
};
std::vector<SignalProc>& SignalProcs() {
  static std::vector<SignalProc> procs;
  return procs;
}
int g_signal_pipe[2] = {-1, -1};
QSocketNotifier* g_signal_notifier = nullptr;

void OnSignal(int signo) {
  int saved = errno;
  unsigned char b = (unsigned char)signo;
  if (g_signal_pipe[1] >= 0) (void)!write(g_signal_pipe[1], &b, 1);
  errno = saved;
}

void DispatchSignals() {
  unsigned char buf[64];
  ssize_t n;
  while ((n = read(g_signal_pipe[0], buf, sizeof buf)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      int signo = buf[i];
      std::vector<SignalProc> procs = SignalProcs();
      for (const SignalProc& p : procs) {
        if (!sigismember(&p.set, signo)) continue;
        int rc = InCallback([&] { return p.proc(signo, p.data); });
        if (rc == Pt_END) PtAppRemoveSignal(nullptr, &p.set, p.proc, p.data);
      }
    }
  }
}

// Hooks the drawing half calls: drawing into a widget outside its repaint.
QImage* RegionSurface(unsigned long rid) {
  PtWidget* w = PtWidgetByRid(rid);
  if (!gui_alive(w) || !w->qw) return nullptr;
  const QSize size = w->qw->size();
  // A region keeps what was drawn into it when its window is resized: a program draws its
  // picture once and then only what changes, so a surface made anew would show just the
  // changes from then on. The surface grows to the largest size the window has had and never
  // shrinks, so a window made smaller and then larger again shows its whole picture too.
  if (!w->surface || w->surface->width() < size.width() || w->surface->height() < size.height()) {
    QSize grown = size;
    if (w->surface) grown = grown.expandedTo(w->surface->size());
    auto img = std::make_unique<QImage>(grown, QImage::Format_ARGB32_Premultiplied);
    img->fill(Qt::transparent);
    if (w->surface && !w->surface->isNull()) {
      QPainter keep(img.get());
      keep.setCompositionMode(QPainter::CompositionMode_Source);
      keep.drawImage(0, 0, *w->surface);
    }
    w->surface = std::move(img);
  }
  return w->surface.get();
}
void RegionChanged(unsigned long rid, const QRect& area) {
  PtWidget* w = PtWidgetByRid(rid);
  if (gui_alive(w) && w->qw) w->qw->update(area);
}
bool RenderWidget(PtWidget_t* w, QPainter* p, const QPoint& offset) {
  if (!gui_alive(w) || !w->qw) return false;
  gui_render(w, p, offset);
  return true;
}

}  // namespace

// ---- start-up ----
int PtInit(const char* name) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
  if (QCoreApplication::instance()) {
    // A plain GUI application exists (drawing started first): widgets cannot be made.
    fprintf(stderr, "PtInit: the layer was used for drawing before PtInit; call PtInit first\n");
    return -1;
  }
  if (!getenv("QT_QPA_PLATFORM") && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt takes options it knows out of argv; it gets only the program name, so the
  // program's own options stay as they were.
  static char program[256];
  std::snprintf(program, sizeof program, "%s", name && *name ? name : "dovrel");
  static char* argv[] = {program, nullptr};
  static int argc = 1;
  gui_new_application(argc, argv);
  gui_window_starter_note();
  QApplication::setQuitOnLastWindowClosed(false);
  Clock();
  // A program started by a press elsewhere (a launcher's button) opens where the pointer is:
  // until a press of its own, that is its last press.
  const QPoint pointer = QCursor::pos();
  g_last_press = g_last_pointer = PhPoint_t{(short)pointer.x(), (short)pointer.y()};
  gui_event_filter_install();
  {
    GuiDrawHooks hooks{};
    hooks.region_surface = RegionSurface;
    hooks.region_changed = RegionChanged;
    hooks.render_widget = RenderWidget;
    gui_set_draw_hooks(hooks);
  }
  return 0;
}
void gui_ensure_init() {
  if (!QCoreApplication::instance()) PtInit(nullptr);
}
PtAppContext_t PtAppInit(PtAppContext_t app, int* argc, char** argv, int, const void*) {
  PtInit(argc && *argc > 0 && argv ? argv[0] : nullptr);
  return app;
}

void gui_event_filter_install() {
  if (g_filter) return;
  g_filter = new EventFilter;
  qApp->installEventFilter(g_filter);
  // Called before the layer's own: a click on a menu no longer shown goes nowhere.
  gui_menu_click_filter_install();
  gui_wheel_filter_install();
  gui_refusal_press_filter_install();
}

void PtProcessPending(void) {
  gui_ensure_init();
  gui_draw_flush();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (gui_callback_depth() == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
void PtBkgdHandlerProcess(void) { PtProcessPending(); }
void PtProcessEvent(void) {
  gui_ensure_init();
  gui_draw_flush();
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  if (gui_callback_depth() == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
void PtFlush(void) {
  gui_draw_flush();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
void PtMainLoop(void) {
  gui_ensure_init();
  bool quit = false;
  g_quit_flags.push_back(&quit);
  while (!quit) PtProcessEvent();
  g_quit_flags.pop_back();
}
void PtMainLoopQuit(void) {
  if (!g_quit_flags.empty()) *g_quit_flags.back() = true;
  if (QCoreApplication::instance()) QCoreApplication::postEvent(qApp, new QEvent(QEvent::User));
}
void PtExit(int status) {
  gui_draw_flush();
  fflush(nullptr);
  std::exit(status);
}
unsigned long PtEventTime(void) { return (unsigned long)Clock().elapsed(); }

// ---- modal sections ----
int PtModalStart(void) { return ++g_modal_depth; }
void PtModalEnd(int count) { g_modal_depth = count > 0 ? count - 1 : 0; }
int PtModalDepth(void) { return g_modal_depth; }
void* PtModalBlock(PtModalCtrl_t* ctrl, unsigned) {
  if (!ctrl) return nullptr;
  int count = PtModalStart();
  ctrl->done = 0;
  while (!ctrl->done) PtProcessEvent();
  PtModalEnd(count);
  return ctrl->result;
}
int PtModalUnblock(PtModalCtrl_t* ctrl, void* result) {
  if (!ctrl) return -1;
  ctrl->result = result;
  ctrl->done = 1;
  // Wake the loop that waits for the next event.
  if (QCoreApplication::instance()) QCoreApplication::postEvent(qApp, new QEvent(QEvent::User));
  return 0;
}

// ---- timers ----
unsigned PtAppAddTimer(unsigned long msec, unsigned long repeat, PtTimerProc_t proc, void* data) {
  gui_ensure_init();
  if (!proc) return 0;
  unsigned id = g_next_timer++;
  auto* t = new QTimer;
  t->setSingleShot(true);
  Timers()[id] = AppTimer{t, proc, data, repeat};
  QObject::connect(t, &QTimer::timeout, [id]() {
    auto it = Timers().find(id);
    if (it == Timers().end()) return;
    AppTimer at = it->second;
    if (at.repeat > 0) at.timer->start((int)at.repeat);
    int rc = InCallback([&] { return at.proc(at.data, id); });
    if (rc == Pt_END || at.repeat == 0) PtAppRemoveTimer(id);
  });
  t->start((int)msec);
  return id;
}
void PtAppRemoveTimer(unsigned id) {
  auto it = Timers().find(id);
  if (it == Timers().end()) return;
  it->second.timer->stop();
  it->second.timer->deleteLater();
  Timers().erase(it);
}

// ---- timer events for widgets ----
int PhTimerArm(unsigned long rid, unsigned long msec) {
  PtWidget* w = PtWidgetByRid(rid);
  if (!gui_alive(w)) return -1;
  // One timer per widget, owned here: the timers of widgets gone are deleted as the next one
  // is armed, the others at the end of the program.
  static std::map<unsigned long, std::unique_ptr<QTimer>> armed;
  for (auto gone = armed.begin(); gone != armed.end();)
    gone = gui_alive(PtWidgetByRid(gone->first)) ? std::next(gone) : armed.erase(gone);
  auto it = armed.find(rid);
  if (it == armed.end()) {
    auto* t = new QTimer(QCoreApplication::instance());  // lives with the application
    t->setSingleShot(true);
    QObject::connect(t, &QTimer::timeout, [rid]() {
      PtWidget* target = PtWidgetByRid(rid);
      if (!gui_alive(target)) return;
      PhEvent_t ev{};
      ev.type = Ph_EV_TIMER;
      ev.timestamp = PtEventTime();
      InCallback([&] { gui_deliver_raw(target, &ev); });
    });
    it = armed.emplace(rid, std::unique_ptr<QTimer>(t)).first;
  }
  if (msec > 0) it->second->start((int)msec);
  else it->second->stop();
  return 0;
}
int PhChannelAttach(int chid, int, const void*) { return chid; }

// ---- descriptors ----
int PtAppAddFd(PtAppContext_t, int fd, unsigned mode, PtFdProc_t proc, void* data) {
  gui_ensure_init();
  if (fd < 0 || !proc || fcntl(fd, F_GETFD) < 0) return -1;
  PtAppRemoveFd(nullptr, fd);
  FdHandler& h = Fds()[fd];
  h.proc = proc;
  h.data = data;
  auto fire = [fd](unsigned m) {
    auto it = Fds().find(fd);
    if (it == Fds().end()) return;
    FdHandler hh = it->second;
    int rc = InCallback([&] { return hh.proc(fd, hh.data, m); });
    if (rc == Pt_END) PtAppRemoveFd(nullptr, fd);
  };
  if (mode & Pt_FD_READ) {
    h.read = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(h.read, &QSocketNotifier::activated, [fire]() { fire(Pt_FD_READ); });
  }
  if (mode & Pt_FD_WRITE) {
    h.write = new QSocketNotifier(fd, QSocketNotifier::Write);
    QObject::connect(h.write, &QSocketNotifier::activated, [fire]() { fire(Pt_FD_WRITE); });
  }
  return 0;
}
int PtAppRemoveFd(PtAppContext_t, int fd) {
  auto it = Fds().find(fd);
  if (it == Fds().end()) return -1;
  for (QSocketNotifier* n : {it->second.read, it->second.write})
    if (n) {
      n->setEnabled(false);
      n->deleteLater();
    }
  Fds().erase(it);
  return 0;
}

struct PtInputId {
  int fd;
  PtInputCallbackProc_t proc;
  void* data;
};
namespace {
// The inputs added and not yet removed; a removed one may still be on the stack of its own
// callback, so it is freed once no callback runs (or with the program).
std::map<PtInputId*, std::unique_ptr<PtInputId>>& LiveInputs() {
  static std::map<PtInputId*, std::unique_ptr<PtInputId>> live;
  return live;
}
void RetireInput(PtInputId* id) {
  static std::vector<std::unique_ptr<PtInputId>> removed;
  auto it = LiveInputs().find(id);
  if (it == LiveInputs().end()) return;
  removed.push_back(std::move(it->second));
  LiveInputs().erase(it);
  if (gui_callback_depth() == 0) removed.clear();
}
int InputTrampoline(int fd, void* data, unsigned) {
  PtInputId* id = (PtInputId*)data;
  int rc = id->proc(id->data, fd);
  if (rc == Pt_END) RetireInput(id);  // the layer removes its descriptor
  return rc;
}
}  // namespace
PtInputId_t* PtAppAddInput(PtAppContext_t app, int fd, PtInputCallbackProc_t proc, void* data) {
  if (!proc) return nullptr;
  auto* id = new PtInputId{fd, proc, data};
  if (PtAppAddFd(app, fd, Pt_FD_READ, InputTrampoline, id) < 0) {
    delete id;
    return nullptr;
  }
  LiveInputs()[id].reset(id);
  return id;
}
void PtAppRemoveInput(PtAppContext_t app, PtInputId_t* id) {
  if (!id || !LiveInputs().count(id)) return;
  auto it = Fds().find(id->fd);
  if (it != Fds().end() && it->second.data == id) PtAppRemoveFd(app, id->fd);
  RetireInput(id);
}

// ---- signals ----
int PtAppAddSignalProc(PtAppContext_t, const sigset_t* set, PtSignalProc_t proc, void* data) {
  gui_ensure_init();
  if (!set || !proc) return -1;
  if (g_signal_pipe[0] < 0) {
    if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) < 0) return -1;
    g_signal_notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read);
    QObject::connect(g_signal_notifier, &QSocketNotifier::activated, []() { DispatchSignals(); });
  }
  SignalProcs().push_back(SignalProc{*set, proc, data});
  for (int s = 1; s < 65; ++s) {
    if (!sigismember(set, s) || s == SIGKILL || s == SIGSTOP) continue;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(s, &sa, nullptr);
  }
  return 0;
}
int PtAppRemoveSignal(PtAppContext_t, const sigset_t* set, PtSignalProc_t proc, void* data) {
  auto& procs = SignalProcs();
  for (auto it = procs.begin(); it != procs.end(); ++it)
    if (it->proc == proc && it->data == data && (!set || std::memcmp(&it->set, set, sizeof *set) == 0)) {
      procs.erase(it);
      return 0;
    }
  return -1;
}

// ---- translation of input ----
void gui_fill_pointer_event(PtWidget*, const QPointF& local, const QPointF& global,
                            Qt::MouseButton button, Qt::MouseButtons buttons,
                            Qt::KeyboardModifiers mods, int clicks, PhEvent_t* ev,
                            PhPointerEvent_t* pe, unsigned long type) {
  *pe = PhPointerEvent_t{};
  pe->pos = PhPoint_t{(short)local.x(), (short)local.y()};
  pe->abs = PhPoint_t{(short)global.x(), (short)global.y()};
  pe->buttons = PhButton(button);
  pe->button_state = PhButtons(buttons);
  pe->click_count = (unsigned char)clicks;
  pe->key_mods = (unsigned short)gui_key_mods(mods);
  *ev = PhEvent_t{};
  ev->type = type;
  ev->timestamp = PtEventTime();
  ev->num_rects = 1;
  ev->rect = PhRect_t{pe->pos, pe->pos};
  ev->data = pe;
}
unsigned long gui_keypad_sym(int qt_key) {
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return Pk_KP_0 + (qt_key - Qt::Key_0);
  if (qt_key == Qt::Key_Period || qt_key == Qt::Key_Comma) return Pk_KP_Decimal;
  if (qt_key == Qt::Key_Minus) return Pk_KP_Subtract;
  return 0;
}
bool gui_keypad_key(unsigned long sym, int* qt_key, char* text) {
  if (sym >= Pk_KP_0 && sym <= Pk_KP_0 + 9) {
    *qt_key = Qt::Key_0 + (int)(sym - Pk_KP_0);
    *text = (char)('0' + (sym - Pk_KP_0));
  } else if (sym == Pk_KP_Decimal) {
    *qt_key = Qt::Key_Period;
    *text = '.';
  } else if (sym == Pk_KP_Separator) {
    *qt_key = Qt::Key_Comma;
    *text = ',';
  } else if (sym == Pk_KP_Subtract) {
    *qt_key = Qt::Key_Minus;
    *text = '-';
  } else {
    return false;
  }
  return true;
}
unsigned long gui_key_sym(int qt_key, const QString& text) {
  for (const KeyPair& k : kKeys)
    if (k.qt == qt_key) return k.pk;
  if (!text.isEmpty() && text.at(0).isPrint()) return text.toUcs4().value(0);
  if (qt_key >= 0x20 && qt_key < 0x1000000) return (unsigned long)QChar::toLower((char32_t)qt_key);
  return 0;
}
int gui_qt_key(unsigned long sym) {
  for (const KeyPair& k : kKeys)
    if (k.pk == sym) return k.qt;
  if (sym < 0xF000 || sym > 0xF0FF) return (int)QChar::toUpper((char32_t)sym);
  return 0;
}
unsigned long gui_key_mods(Qt::KeyboardModifiers mods) {
  unsigned long r = 0;
  if (mods & Qt::ShiftModifier) r |= Pk_KM_Shift;
  if (mods & Qt::ControlModifier) r |= Pk_KM_Ctrl;
  if (mods & Qt::AltModifier) r |= Pk_KM_Alt;
  return r;
}
void gui_note_press(const QPoint& g) { g_last_press = PhPoint_t{(short)g.x(), (short)g.y()}; }

// A window-manager event: notify the program when it asked to be, and let the window
// manager act when it manages the event. Closing a managed window destroys it.
void gui_window_event(PtWidget* win, unsigned long event_f, unsigned short state, bool* allow_close) {
  if (!gui_alive(win)) return;
  long managed = PtGetLong(win, Pt_ARG_WINDOW_MANAGED_FLAGS);
  long notify = PtGetLong(win, Pt_ARG_WINDOW_NOTIFY_FLAGS);
  if (event_f == Ph_WM_CLOSE && PtWidgetIsBlocked(win)) {
    *allow_close = false;
    return;
  }
  if ((notify & (long)event_f) && gui_has_callbacks(win, Pt_CB_WINDOW)) {
    PhWindowEvent_t we{};
    we.event_f = event_f;
    we.window = win;
    we.event_state = state;
    if (win->qw) {  // the canvas's place, as the window's position is
      we.pos = PhPoint_t{(short)win->qw->geometry().x(), (short)win->qw->geometry().y()};
      we.size = PhDim_t{(unsigned short)win->qw->width(), (unsigned short)win->qw->height()};
    }
    PhEvent_t ev{};
    ev.type = Ph_EV_WM;
    ev.subtype = (unsigned short)event_f;
    ev.timestamp = PtEventTime();
    ev.data = &we;
    InCallback([&] { gui_invoke(win, Pt_CB_WINDOW, event_f, &ev, &we); });
  }
  if (event_f == Ph_WM_CLOSE) {
    *allow_close = false;  // the layer decides; Qt only hides
    if (gui_alive(win) && (managed & Ph_WM_CLOSE)) {
      InCallback([&] { gui_invoke(win, Pt_CB_WINDOW_CLOSING, 0, nullptr, nullptr); });
      bool top = gui_alive(win) && !win->parent;
      if (gui_alive(win)) PtDestroyWidget(win);
      // Closing the program's last window ends its main loop, as closing its base
      // window does; PtMainLoop then returns to the program.
      bool others = false;
      for (PtWidget* t : gui_top_widgets()) others |= gui_alive(t) && t->realized && t->cls->kind == GuiKind::Window;
      if (top && !others && !g_quit_flags.empty()) PtMainLoopQuit();
    }
  }
}

// ---- windows ----
int PtWindowToFront(PtWidget_t* w) {
  if (!gui_alive(w) || !w->qw) return -1;
  gui_window_to_front(w, false);
  return 0;
}
int PtWindowToBack(PtWidget_t* w) {
  if (!gui_alive(w) || !w->qw) return -1;
  w->qw->lower();
  return 0;
}
int PtWindowFocus(PtWidget_t* w) {
  if (!gui_alive(w) || !w->qw) return -1;
  gui_window_to_front(w, true);
  return 0;
}
int PtWindowClose(PtWidget_t* w) {
  if (!gui_alive(w) || !w->qw || w->cls->kind != GuiKind::Window) return -1;
  bool allow = true;
  gui_window_event(w, Ph_WM_CLOSE, 0, &allow);
  return 0;
}
int PtFocusInOtherOwnWindow(PtWidget_t* w) {
  // As a window is told it lost the keyboard, the program's active window is already the one
  // that took it (none when another program's did).
  const QWidget* active = QApplication::activeWindow();
  if (!active) return 0;
  return gui_alive(w) && w->qw && w->qw->window() == active ? 0 : 1;
}
unsigned long PtWindowNativeId(PtWidget_t* w) {
  if (!gui_alive(w) || !w->qw) return 0;
  return gui_public_window_id(w);
}

int PtWidgetToBack(PtWidget_t* w) {
  if (!gui_alive(w) || !w->parent) return -1;
  auto& kids = w->parent->children;
  kids.erase(std::remove(kids.begin(), kids.end(), w), kids.end());
  kids.insert(kids.begin(), w);
  if (w->qw) w->qw->lower();
  return 0;
}
int PtWidgetToFront(PtWidget_t* w) {
  if (!gui_alive(w) || !w->parent) return -1;
  auto& kids = w->parent->children;
  kids.erase(std::remove(kids.begin(), kids.end(), w), kids.end());
  kids.push_back(w);
  if (w->qw) w->qw->raise();
  return 0;
}
int PtGiveFocus(PtWidget_t* w, PhEvent_t*) {
  if (!gui_alive(w) || !w->qw) return -1;
  w->qw->setFocus(Qt::OtherFocusReason);
  return 0;
}
int PtContainerGiveFocus(PtWidget_t* w, PhEvent_t* ev) { return PtGiveFocus(w, ev); }
PtWidget_t* PtContainerFindFocus(PtWidget_t*) {
  QWidget* f = QApplication::focusWidget();
  return f ? gui_widget_of(f) : nullptr;
}
int PtFocusOrderByPlace(PtWidget_t* container) {
  if (!gui_alive(container) || !container->qw) return -1;
  struct Taker {
    QWidget* widget;
    QPoint place;
  };
  std::vector<Taker> takers;
  for (PtWidget* f : gui_family(container)) {
    if (f == container || !f->qw || !(f->qw->focusPolicy() & Qt::TabFocus)) continue;
    takers.push_back({f->qw, f->qw->mapTo(container->qw, QPoint(0, 0))});
  }
  std::stable_sort(takers.begin(), takers.end(), [](const Taker& a, const Taker& b) {
    return a.place.y() != b.place.y() ? a.place.y() < b.place.y() : a.place.x() < b.place.x();
  });
  for (size_t i = 1; i < takers.size(); ++i)
    QWidget::setTabOrder(takers[i - 1].widget, takers[i].widget);
  return 0;
}
int PtWidgetIsBlocked(const PtWidget_t* cw) {
  PtWidget* w = const_cast<PtWidget*>(cw);
  // Up to the widget's own window: a dialog window is not blocked with its owner.
  for (; gui_alive(w); w = w->parent) {
    if (PtGetLong(w, Pt_ARG_FLAGS) & Pt_BLOCKED) return 1;
    if (w->cls->kind == GuiKind::Window || w->cls->kind == GuiKind::Menu) break;
  }
  return 0;
}

struct PtBlockedList {
  std::vector<std::pair<PtWidget*, long>> windows;  // window, previous cursor
};
PtBlockedList_t* PtBlockAllWindows(PtWidget_t* skip, unsigned short cursor, long) {
  auto* list = new PtBlockedList;
  for (PtWidget* top : std::vector<PtWidget*>(gui_top_widgets())) {
    for (PtWidget* f = PtWidgetFamily(top, nullptr); f; f = PtWidgetFamily(top, f)) {
      if (f->cls->kind != GuiKind::Window || f == skip || !f->realized) continue;
      if (PtGetLong(f, Pt_ARG_FLAGS) & Pt_BLOCKED) continue;
      list->windows.push_back({f, PtGetLong(f, Pt_ARG_CURSOR_TYPE)});
      PtSetResource(f, Pt_ARG_FLAGS, Pt_BLOCKED, Pt_BLOCKED);
      if (cursor) PtSetResource(f, Pt_ARG_CURSOR_TYPE, cursor, 0);
    }
  }
  return list;
}
int PtUnblockWindows(PtBlockedList_t* list) {
  if (!list) return -1;
  for (auto& [w, cursor] : list->windows)
    if (gui_alive(w)) {
      PtSetResource(w, Pt_ARG_FLAGS, 0, Pt_BLOCKED);
      PtSetResource(w, Pt_ARG_CURSOR_TYPE, cursor, 0);
    }
  delete list;
  return 0;
}

// ---- drags ----
int PhInitDrag(unsigned long rid, unsigned flags, const PhRect_t* rect, const PhRect_t* boundary,
               unsigned, const PhDim_t* min, const PhDim_t* max, const PhDim_t*,
               const PhPoint_t* pointer, const unsigned short*) {
  PtWidget* w = PtWidgetByRid(rid);
  if (!gui_alive(w) || !w->qw || !rect || g_drag.active) return -1;
  g_drag = Drag{};
  g_drag.active = true;
  g_drag.rid = rid;
  g_drag.flags = flags ? flags : Ph_TRACK_DRAG;
  g_drag.start = QRect(QPoint(rect->ul.x, rect->ul.y), QPoint(rect->lr.x, rect->lr.y));
  g_drag.now = g_drag.start;
  if (boundary)
    g_drag.bound = QRect(QPoint(boundary->ul.x, boundary->ul.y), QPoint(boundary->lr.x, boundary->lr.y));
  if (min) g_drag.min = QSize(min->w, min->h);
  if (max && max->w && max->h) g_drag.max = QSize(max->w, max->h);
  // The pointer the drag starts from: given (in the widget), or the last press.
  g_drag.origin = pointer ? w->qw->mapToGlobal(QPoint(pointer->x, pointer->y))
                          : QPoint(g_last_press.x, g_last_press.y);
  if (flags & Ph_DRAG_NOBUTTON) {
    // Moves without a button reach the widget only while it tracks the pointer.
    g_drag.tracking_before = w->qw->hasMouseTracking();
    w->qw->setMouseTracking(true);
  }
  g_drag.band = new QRubberBand(QRubberBand::Rectangle, w->qw);
  g_drag.band->setGeometry(g_drag.start.normalized());
  g_drag.band->show();
  return 0;
}
int PhDragActive(void) { return g_drag.active ? 1 : 0; }

// ---- console ----
int PhWindowQueryVisible(unsigned flags, unsigned long, int, PhRect_t* rect) {
  gui_ensure_init();
  if (!rect) return -1;
  QScreen* s = QGuiApplication::primaryScreen();
  bool whole = (flags & Ph_QUERY_CONSOLE) && !(flags & Ph_QUERY_WORKSPACE);
  QRect g = !s ? QRect(0, 0, 1280, 1024) : whole ? s->geometry() : s->availableGeometry();
  if (s && !whole && gui_workspace(&g)) g = g.intersected(s->geometry());
  *rect = PhRect_t{{(short)g.left(), (short)g.top()}, {(short)g.right(), (short)g.bottom()}};
  return 0;
}
PhDim_t PhotonScreenSize(void) {
  gui_ensure_init();
  QScreen* s = QGuiApplication::primaryScreen();
  QRect g = s ? s->geometry() : QRect(0, 0, 1280, 1024);
  return PhDim_t{(unsigned short)g.width(), (unsigned short)g.height()};
}
int PhQueryCursor(int, PhPoint_t* pos) {
  if (!pos) return -1;
  *pos = g_last_pointer;
  return 0;
}
PhPoint_t PtLastPointerPress(void) { return g_last_press; }
int PhInputGroup(const PhEvent_t*) { return 1; }

int PhEventEmit(const PhEvent_t* event, const PhRect_t* rects, const void* data) {
  if (!event || !QCoreApplication::instance()) return -1;
  const PhRect_t place = rects ? *rects : event->rect;
  const QPoint global(place.ul.x, place.ul.y);
  const PhPoint_t span{(short)(place.lr.x - place.ul.x), (short)(place.lr.y - place.ul.y)};
  // The front-most shown window of the process under the point, and its widget there.
  QWidget* hit = nullptr;
  const QWidgetList tops = QApplication::topLevelWidgets();
  for (auto it = tops.rbegin(); it != tops.rend() && !hit; ++it) {
    QWidget* top = *it;
    if (!top->isVisible() || !top->geometry().contains(global)) continue;
    QWidget* child = top->childAt(top->mapFromGlobal(global));
    hit = child ? child : top;
  }
  if (!hit) return -1;
  PtWidget* w = gui_widget_of(hit);
  if (!w) return -1;
  const bool pointer = event->type & (Ph_EV_BUT_PRESS | Ph_EV_BUT_RELEASE | Ph_EV_PTR_MOTION |
                                      Ph_EV_BUT_REPEAT | Ph_EV_BOUNDARY);
  if (!data) data = event->data;
  PhPointerEvent_t pe{};
  PhKeyEvent_t ke{};
  if (pointer && data) pe = *static_cast<const PhPointerEvent_t*>(data);
  if (event->type == Ph_EV_KEY && data) ke = *static_cast<const PhKeyEvent_t*>(data);
  const bool has_data = data && (pointer || event->type == Ph_EV_KEY);
  PhEvent_t copy = *event;
  const QPointer<QObject> guard(hit);
  // Delivered from the event loop, as input is.
  QTimer::singleShot(0, qApp, [w, copy, pe, ke, has_data, global, span, guard]() mutable {
    if (!guard || !gui_alive(w)) return;
    for (PtWidget* t = w; t; t = t->parent) {
      bool wants = false;
      for (const PtRawCallback_t& r : t->raw) wants |= (r.event_mask & copy.type) != 0;
      if (!wants) continue;
      if (!t->qw || PtWidgetIsBlocked(t)) return;
      const QPoint local = t->qw->mapFromGlobal(global);
      PhEvent_t ev = copy;
      ev.timestamp = PtEventTime();
      ev.data = nullptr;
      if (has_data && copy.type == Ph_EV_KEY) {
        ev.data = &ke;
      } else if (has_data) {
        pe.pos = PhPoint_t{(short)local.x(), (short)local.y()};
        pe.abs = PhPoint_t{(short)global.x(), (short)global.y()};
        ev.data = &pe;
      }
      ev.rect.ul = PhPoint_t{(short)local.x(), (short)local.y()};
      ev.rect.lr = PhPoint_t{(short)(local.x() + span.x), (short)(local.y() + span.y)};
      InCallback([&] { gui_deliver_raw(t, &ev); });
      return;
    }
  });
  return 0;
}
void* PhGetData(const PhEvent_t* ev) { return ev ? ev->data : nullptr; }
PhRect_t* PhGetRects(PhEvent_t* ev) { return ev ? &ev->rect : nullptr; }

int PtCalcAbsPosition(PtWidget_t* reference, const PhPoint_t* pos, const PhDim_t* size, PhPoint_t* result) {
  if (!result) return -1;
  PhRect_t vis;
  PhWindowQueryVisible(0, 0, 1, &vis);
  PhPoint_t p = pos ? *pos : g_last_press;
  if (pos && gui_alive(reference)) {
    PhPoint_t off{0, 0};
    PtWidgetOffset(reference, &off);
    p.x += off.x;
    p.y += off.y;
  }
  // The window's canvas goes at the result and the window manager's frame around it: the
  // whole window, frame too, is kept on the console.
  int left = 0, top = 0, right = 0, bottom = 0;
  gui_frame_extents(Ph_WM_RENDER_TITLE | Ph_WM_RENDER_BORDER, &left, &top, &right, &bottom);
  int w = size ? size->w : 0, h = size ? size->h : 0;
  int x = std::min<int>(p.x, vis.lr.x + 1 - w - right);
  int y = std::min<int>(p.y, vis.lr.y + 1 - h - bottom);
  result->x = (short)std::max<int>(x, vis.ul.x + left);
  result->y = (short)std::max<int>(y, vis.ul.y + top);
  return 0;
}

PtWidget* gui_balloon() { return gui_alive(g_balloon) ? g_balloon : nullptr; }
