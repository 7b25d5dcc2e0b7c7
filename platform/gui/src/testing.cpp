// Test support: operator input sent through Qt's own event delivery (so blocked windows,
// raw handlers and hotkeys act as they do for real input), reading back what is shown,
// and rendering windows to images.
#include <QTreeView>
#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QByteArray>
#include <QApplication>
#include <QHelpEvent>
#include <QTreeWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "draw_internal.h"
#include "gui_internal.h"
#include "platform/gui/testing.h"

namespace {

// Buttons other than menu and adjust count as the left one.
Qt::MouseButton QtButton(unsigned short b) {
  switch (b) {
    case Ph_BUTTON_MENU: return Qt::RightButton;
    case Ph_BUTTON_ADJUST: return Qt::MiddleButton;
    default: return Qt::LeftButton;
  }
}

// Null for a widget that is gone or has no Qt widget, such as a menu item. Whether the widget is
// visible is not tested here; callers that need it ask themselves.
QWidget* Shown(PtWidget* w) {
  if (!gui_alive(w) || !w->qw) return nullptr;
  return w->qw;
}

// The operator's click or key goes to a window that is made the active one first, as the
// window manager does, so that focus moves between its widgets as it does for real input.
void Activate(QWidget* q) {
  QWidget* top = q ? q->window() : nullptr;
  // Qt::Popup has more than one bit and shares one with ordinary windows, so the whole value is
  // compared. Popups are left out, as they take input without being the active window.
  if (!top || !top->isVisible() || top->isActiveWindow() || (top->windowFlags() & Qt::Popup) == Qt::Popup) return;
  top->activateWindow();
  // Lets the activation take effect before the input comes. Program callbacks may run here, so a
  // caller must expect its widget to be gone afterwards.
  QApplication::processEvents();
}

Qt::KeyboardModifiers QtMods(unsigned long mods) {
  Qt::KeyboardModifiers m;
  if (mods & Pk_KM_Shift) m |= Qt::ShiftModifier;
  if (mods & Pk_KM_Ctrl) m |= Qt::ControlModifier;
  if (mods & Pk_KM_Alt) m |= Qt::AltModifier;
  return m;
}

// Sends one mouse event as Qt would: to the innermost child under the point, with the position
// turned into that child's coordinates.
void SendMouse(QWidget* q, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // Making the window active runs the events pending, which may close the window pressed in
  // (a dialog ended a moment ago): the press then goes nowhere, as it would on the screen.
  const QPointer<QWidget> alive(q);
  if (type == QEvent::MouseButtonPress) Activate(q);
  if (!alive) return;
  QWidget* target = q;
  QPoint at = local;
  // The point is in q's coordinates; if no child lies there, q itself gets the event.
  if (QWidget* child = q->childAt(local)) {
    target = child;
    at = child->mapFrom(q, local);
  }
  // A press gives the focus to the widget that takes it on a click, as a real press does.
  if (type == QEvent::MouseButtonPress)
    for (QWidget* f = target; f; f = f->parentWidget()) {
      // The nearest enabled widget that accepts focus by click takes it, looking upwards no
      // further than the window.
      if (f->isEnabled() && (f->focusPolicy() & Qt::ClickFocus)) {
        f->setFocus(Qt::MouseFocusReason);
        break;
      }
      if (f->isWindow()) break;
    }
  // Worked out from the final target, so the local and global positions of the event agree.
  QPointF global = target->mapToGlobal(QPointF(at));
  QMouseEvent e(type, QPointF(at), global, button, held, mods);
  QApplication::sendEvent(target, &e);
}

// Finds the widget that really takes the typing: combo boxes and spin boxes pass it to a line edit
// inside them, so keys sent to the outer widget would miss it.
QWidget* KeyTarget(PtWidget* w) {
  QWidget* q = Shown(w);
  if (!q) return nullptr;
  if (auto* c = qobject_cast<QComboBox*>(q); c && c->lineEdit()) return c->lineEdit();
  // A font selector takes the font's name typed into its box.
  if (w->cls->kind == GuiKind::FontSel)
    if (auto* c = q->findChild<QComboBox*>("font"); c && c->lineEdit()) return c->lineEdit();
  if (auto* s = qobject_cast<QAbstractSpinBox*>(q))
    if (auto* e = s->findChild<QLineEdit*>()) return e;
  if (auto* m = qobject_cast<QPlainTextEdit*>(q)) return m->viewport();
  return q;
}

// A full stroke, press and release. The native value goes in as the virtual key, for handlers that
// look at the platform's symbol.
void SendKey(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text,
             quint32 native = 0) {
  Activate(target);
  QKeyEvent press(QEvent::KeyPress, key, mods, 0, native, 0, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, 0, native, 0, text);
  QApplication::sendEvent(target, &release);
}

// Holds the answer of PtTestText and PtTestBalloon alike, so a returned pointer is good only until
// the next call of either.
std::string g_text;

}  // namespace

// Looks for a widget by name first and by its exact text second, so a name wins over an equal text
// elsewhere. With no root all top windows are searched.
PtWidget_t* PtTestFind(PtWidget_t* root, const char* key) {
  if (!key) return nullptr;
  if (PtWidget* w = ApGetWidgetPtr(root, key)) return w;
  std::vector<PtWidget*> roots;
  if (root) roots.push_back(root);
  else roots = gui_top_widgets();
  for (PtWidget* r : roots)
    for (PtWidget* w = PtWidgetFamily(r, nullptr); w; w = PtWidgetFamily(r, w)) {
      // Compared with the text resource, not with what is drawn; the first match in family order
      // is returned.
      const char* t = gui_str(w, Pt_ARG_TEXT_STRING, nullptr);
      if (t && std::string(t) == key) return w;
    }
  return nullptr;
}

// Sends only the press, for tests that drag or hold; PtTestRelease has to follow. Works in the
// widget's own coordinates and gives -1 if it has no Qt widget.
int PtTestPress(PtWidget_t* w, int x, int y, unsigned short button) {
  QWidget* q = Shown(w);
  if (!q) return -1;
  Qt::MouseButton b = QtButton(button);
  // At a press the button counts as held already, while at the release it no longer does, which is
  // how Qt reports them.
  SendMouse(q, QEvent::MouseButtonPress, QPoint(x, y), b, b);
  PtProcessPending();
  return 0;
}
int PtTestRelease(PtWidget_t* w, int x, int y, unsigned short button) {
  QWidget* q = Shown(w);
  if (!q) return -1;
  SendMouse(q, QEvent::MouseButtonRelease, QPoint(x, y), QtButton(button), Qt::NoButton);
  PtProcessPending();
  return 0;
}
int PtTestMove(PtWidget_t* w, int x, int y, unsigned short buttons) {
  QWidget* q = Shown(w);
  if (!q) return -1;
  // With no button given this is a plain hover, with one it is a drag.
  Qt::MouseButtons held;
  if (buttons & Ph_BUTTON_SELECT) held |= Qt::LeftButton;
  if (buttons & Ph_BUTTON_MENU) held |= Qt::RightButton;
  if (buttons & Ph_BUTTON_ADJUST) held |= Qt::MiddleButton;
  SendMouse(q, QEvent::MouseMove, QPoint(x, y), Qt::NoButton, held);
  PtProcessPending();
  return 0;
}

int PtTestClickAt(PtWidget_t* w, int x, int y, unsigned short button, int clicks) {
  return PtTestClickWith(w, x, y, button, clicks, 0);
}
// Clicks a widget or triggers a menu item. Unlike the single press it demands a visible widget,
// and -1 means that the operator could not have made this click.
int PtTestClickWith(PtWidget_t* w, int x, int y, unsigned short button, int clicks, unsigned long key_mods) {
  if (!gui_alive(w)) return -1;
  // Menu items have an action in place of a Qt widget, so no mouse event can be sent; the same
  // refusals are made by hand and the action is triggered.
  if (w->action) {  // a menu item
    if (!w->action->isEnabled()) return -1;
    if (PtWidgetIsBlocked(w)) return -1;
    w->action->trigger();
    // A real click closes the menu, which triggering the action does not do.
    if (w->parent && w->parent->menu) w->parent->menu->hide();
    PtProcessPending();
    return 0;
  }
  QWidget* q = Shown(w);
  if (!q || !q->isVisible()) return -1;
  Qt::MouseButton b = QtButton(button);
  const Qt::KeyboardModifiers mods = QtMods(key_mods);
  QPoint at(x, y);
  for (int i = 0; i < std::max(1, clicks); ++i) {
    // Clicks after the first begin with a double-click event: three clicks give press, release,
    // double click, release, double click, release.
    SendMouse(q, i == 0 ? QEvent::MouseButtonPress : QEvent::MouseButtonDblClick, at, b, b, mods);
    // A callback may have destroyed the widget, so q must not be used again before this check.
    if (!gui_alive(w) || !w->qw) break;
    SendMouse(q, QEvent::MouseButtonRelease, at, b, Qt::NoButton, mods);
    if (!gui_alive(w) || !w->qw) break;
  }
  PtProcessPending();
  return 0;
}
// Turns the wheel over the point; positive notches turn it away from the operator.
int PtTestWheel(PtWidget_t* w, int x, int y, int notches) {
  QWidget* q = Shown(w);
  if (!q || !q->isVisible()) return -1;
  QWidget* target = q;
  QPoint at(x, y);
  if (QWidget* child = q->childAt(at)) target = child;
  const QPointF global = q->mapToGlobal(QPointF(at));
  // Qt counts 120 units for one notch of an ordinary wheel, so two notches give 240.
  const QPoint delta(0, 120 * notches);
  // The platform first gives the focus to the widget under the pointer that takes it on a
  // wheel turn, up to one that has it already.
  for (QWidget* f = target; f; f = f->parentWidget()) {
    // Qt::WheelFocus includes the bits for tab and click focus, so the whole value has to match; a
    // widget with click focus only does not qualify.
    if (f->isEnabled() && (f->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) {
      f->setFocus(Qt::MouseFocusReason);
      break;
    }
    if (f->isWindow() || f->hasFocus()) break;
  }
  // As the platform gives the operator's wheel: to the widget under the pointer, and on to
  // its parents while the one given it leaves it (a drawing inside a scroll container).
  for (QPointer<QWidget> r = target; r;) {
    // The point on the screen stays the same, but each receiver needs it in its own coordinates.
    const QPointF local = r->mapFromGlobal(global);
    QWheelEvent e(local, global, QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(r, &e);
    // The receiver is a guarded pointer that turns null if the handler destroyed it.
    if (e.isAccepted() || !r || r->isWindow()) break;
    r = r->parentWidget();
  }
  PtProcessPending();
  return 0;
}
int PtTestQtWidgetCount(void) {
  // Without an application there can be no widgets, so the answer is 0.
  return QApplication::instance() ? static_cast<int>(QApplication::allWidgets().size()) : 0;
}

// Clicks once in the middle of the widget. A menu item has no size of its own, and its point is
// not used.
int PtTestClick(PtWidget_t* w) {
  QWidget* q = gui_alive(w) ? w->qw.data() : nullptr;
  if (gui_alive(w) && w->action) return PtTestClickAt(w, 0, 0, Ph_BUTTON_SELECT, 1);
  if (!q) return -1;
  return PtTestClickAt(w, q->width() / 2, q->height() / 2, Ph_BUTTON_SELECT, 1);
}

// Types the text key by key into the widget that takes it, at the place where the cursor is; what
// was there before is not cleared.
int PtTestType(PtWidget_t* w, const char* utf8) {
  QWidget* target = KeyTarget(w);
  if (!target || !utf8) return -1;
  target->setFocus(Qt::OtherFocusReason);
  QString s = QString::fromUtf8(utf8);
  // Goes by whole characters and not by UTF-16 units, so one that needs two units is still a
  // single key.
  for (char32_t c : s.toUcs4()) {
    QString text = QString::fromUcs4(&c, 1);
    // Qt names letter keys by the capital, so "a" is sent as key A with the text "a". A line feed
    // becomes the Return key with a carriage return as text.
    int key = c == '\n' ? Qt::Key_Return : (int)QChar::toUpper(c);
    if (c == '\n') text = QString();
    SendKey(target, key, Qt::NoModifier, c == '\n' ? QStringLiteral("\r") : text);
  }
  PtProcessPending();
  return 0;
}

int PtTestPaste(PtWidget_t* w, const char* utf8) {
  QWidget* target = KeyTarget(w);
  if (!target || !utf8) return -1;
  target->setFocus(Qt::OtherFocusReason);
  // The clipboard is really replaced and keeps this text after the call.
  QApplication::clipboard()->setText(QString::fromUtf8(utf8));
  SendKey(target, Qt::Key_V, Qt::ControlModifier, QString());
  PtProcessPending();
  return 0;
}

// Sends one key given by its symbol, with the text a keyboard would give along with it, since
// editors insert the text and not the key.
int PtTestKey(PtWidget_t* w, unsigned long sym, unsigned long mods) {
  QWidget* target = KeyTarget(w);
  if (!target) return -1;
  Qt::KeyboardModifiers m = QtMods(mods);
  int key = gui_qt_key(sym);
  QString text;
  char pad = 0;
  // Number-pad keys are tried first: they bring their own key and character, and are told from the
  // main keys by the modifier.
  if (gui_keypad_key(sym, &key, &pad)) {
    m |= Qt::KeypadModifier;
    text = QString(QChar(pad));
  } else if (sym < 0xF000) text = QString::fromUcs4((const char32_t*)&sym, 1);
  else if (sym == Pk_Return || sym == Pk_KP_Enter) text = "\r";
  else if (sym == Pk_Escape) text = QString(QChar(0x1B));
  else if (sym == Pk_Tab) text = QString(QChar('\t'));  // as the keyboard gives it
  // The X symbol of a number-pad key that writes a comma, as the Russian layout sends it.
  SendKey(target, key, m, text, sym == Pk_KP_Separator ? 0xFFAC : 0);
  PtProcessPending();
  return 0;
}

int PtTestSelect(PtWidget_t* w, int pos) { return PtTestSelectClicks(w, pos, 1); }

// Selects the row at pos, counted from 1, by clicking on it as it is shown. The kind of widget
// decides how the row is found; -1 means there is no such row, or the widget is blocked or of no
// kind handled here.
int PtTestSelectClicks(PtWidget_t* w, int pos, int clicks) {
  QWidget* q = Shown(w);
  if (!q || pos < 1) return -1;
  if (PtWidgetIsBlocked(w)) return -1;
  auto* view = qobject_cast<QAbstractItemView*>(q);
  // Lists and file selectors come first, since a file selector may also be a tree widget and would
  // be taken by the next branch.
  if (view && (qobject_cast<QListWidget*>(q) || w->cls->kind == GuiKind::FileSel)) {
    // Rows as shown: a tree's open branches count with their items.
    QModelIndex index = view->model()->index(0, 0);
    auto* tree = qobject_cast<QTreeView*>(q);
    for (int i = 1; i < pos && index.isValid(); ++i)
      index = tree ? tree->indexBelow(index) : view->model()->index(i, 0);
    if (!index.isValid()) return -1;
    // The row must be in view before its rectangle is asked for, because the click needs a point
    // inside the viewport.
    view->scrollTo(index);
    QPoint c = view->visualRect(index).center();
    QWidget* vp = view->viewport();
    for (int i = 0; i < std::max(1, clicks); ++i) {
      SendMouse(vp, i == 0 ? QEvent::MouseButtonPress : QEvent::MouseButtonDblClick, c,
                Qt::LeftButton, Qt::LeftButton);
      // The viewport is destroyed with its widget, so each event is followed by this check.
      if (!gui_alive(w) || !w->qw) break;
      SendMouse(vp, QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::NoButton);
      if (!gui_alive(w) || !w->qw) break;
    }
    PtProcessPending();
    return 0;
  }
  if (auto* t = qobject_cast<QTreeWidget*>(q)) {
    // The pos-th row shown, counting the items of opened parents.
    QTreeWidgetItem* it = t->topLevelItem(0);
    // Goes down row by row as they appear, so the children of closed parents are passed over.
    for (int i = 1; it && i < pos; ++i) it = t->itemBelow(it);
    if (!it) return -1;
    t->scrollToItem(it);
    QPoint c = t->visualItemRect(it).center();
    for (int i = 0; i < std::max(1, clicks); ++i) {
      SendMouse(t->viewport(), i == 0 ? QEvent::MouseButtonPress : QEvent::MouseButtonDblClick, c,
                Qt::LeftButton, Qt::LeftButton);
      if (!gui_alive(w) || !w->qw) break;
      SendMouse(t->viewport(), QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::NoButton);
      if (!gui_alive(w) || !w->qw) break;
    }
    PtProcessPending();
    return 0;
  }
  // A panel group's tab: clicked on its title.
  if (auto* t = qobject_cast<QTabWidget*>(q)) {
    QTabBar* bar = t->tabBar();
    // Tabs count from 1 for the caller and from 0 in Qt.
    if (pos > bar->count()) return -1;
    const QPoint c = bar->tabRect(pos - 1).center();
    SendMouse(bar, QEvent::MouseButtonPress, c, Qt::LeftButton, Qt::LeftButton);
    if (gui_alive(w) && w->qw) SendMouse(bar, QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::NoButton);
    PtProcessPending();
    return 0;
  }
  if (auto* c = qobject_cast<QComboBox*>(q)) {
    if (pos > c->count()) return -1;
    // Changing the index from code does not raise the signal of an operator's choice, so it is
    // sent by hand after it.
    c->setCurrentIndex(pos - 1);
    emit c->activated(pos - 1);
    PtProcessPending();
    return 0;
  }
  // Rows of this list are not Qt items; their places are worked out from the heights of the items
  // before them.
  if (w->first_item) {
    int y = (int)PtGetLong(w, Pt_ARG_BORDER_WIDTH);
    PtGenListItem_t* it = w->first_item;
    // A row of zero height counts as one pixel here, in the sum below and in the middle of the
    // row.
    for (int i = 1; it && i < pos; ++i, it = it->next) y += std::max<int>(1, it->size.h);
    if (!it) return -1;
    // Scrolls the row into view, which is why its place on the screen is worked out only
    // afterwards.
    PtGenListGoto(w, it);
    // The row's place after scrolling.
    y = (int)PtGetLong(w, Pt_ARG_BORDER_WIDTH);
    for (PtGenListItem_t* o = w->first_item; o != it; o = o->next) y += std::max<int>(1, o->size.h);
    int top = 0;
    for (QObject* ch : q->children())
      if (auto* bar = qobject_cast<QAbstractSlider*>(ch)) top = bar->value();
    // From the top of all rows to the visible part: with a border of 2, rows of 20 and a scroll of
    // 30, row 3 begins at 42 and is clicked at 42 - 30 + 10 = 22.
    return PtTestClickAt(w, 4, y - top + std::max<int>(1, it->size.h) / 2, Ph_BUTTON_SELECT, 1);
  }
  return -1;
}

// Sends the event that Qt sends when the pointer has rested on a widget, without the wait, and
// returns the balloon that is up afterwards.
PtWidget_t* PtTestRest(PtWidget_t* w) {
  if (!gui_alive(w) || !w->qw) return nullptr;
  QWidget* q = w->qw;
  QPoint local(q->width() / 2, q->height() / 2);
  QHelpEvent e(QEvent::ToolTip, local, q->mapToGlobal(local));
  QApplication::sendEvent(q, &e);
  PtProcessPending();
  return gui_balloon();
}

// Tells the widget that the pointer has left it, the counterpart of PtTestRest.
int PtTestLeave(PtWidget_t* w) {
  if (!gui_alive(w) || !w->qw) return -1;
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w->qw, &e);
  PtProcessPending();
  return 0;
}

// Reads the tool tip text set on the Qt widget; the balloon need not be showing.
const char* PtTestBalloon(PtWidget_t* w) {
  g_text.clear();
  if (gui_alive(w) && w->qw) g_text = w->qw->toolTip().toStdString();
  return g_text.c_str();
}

// The same event as in PtTestRest, but the answer tells only whether it could be sent.
int PtTestHover(PtWidget_t* w) {
  if (!gui_alive(w) || !w->qw) return -1;
  QWidget* q = w->qw;
  QPoint at(q->width() / 2, q->height() / 2);
  QHelpEvent event(QEvent::ToolTip, at, q->mapToGlobal(at));
  QApplication::sendEvent(q, &event);
  QApplication::processEvents();
  return 0;
}

// Gives the text as the operator sees it, read from the Qt widget where there is one, so that a
// test notices when the screen and the resource differ. The order of the cases matters, as a font
// selector has to be known before the general kinds.
const char* PtTestText(PtWidget_t* w) {
  g_text.clear();
  if (!gui_alive(w)) return "";
  if (w->action) {
    g_text = w->action->text().toStdString();
    return g_text.c_str();
  }
  QWidget* q = w->qw;
  QString t;
  // The Qt widget does not exist yet, so the resource is the only text there is.
  if (!q) t = QString::fromUtf8(gui_str(w, Pt_ARG_TEXT_STRING, ""));
  else if (w->cls->kind == GuiKind::Window) t = q->windowTitle();
  else if (auto* f = q->findChild<QComboBox*>("font"); f && w->cls->kind == GuiKind::FontSel) t = f->currentText();
  else if (auto* b = qobject_cast<QAbstractButton*>(q)) t = b->text();
  else if (auto* l = qobject_cast<QLabel*>(q)) t = l->text();
  else if (auto* e = qobject_cast<QLineEdit*>(q)) t = e->text();
  else if (auto* m = qobject_cast<QPlainTextEdit*>(q)) t = m->toPlainText();
  else if (auto* c = qobject_cast<QComboBox*>(q))
    t = c->currentIndex() < 0 && !c->isEditable() ? c->placeholderText() : c->currentText();
  else if (auto* l = qobject_cast<QListWidget*>(q)) t = l->currentItem() ? l->currentItem()->text() : QString();
  else if (auto* s = qobject_cast<QAbstractSpinBox*>(q)) t = s->text();
  else if (auto* p = qobject_cast<QProgressBar*>(q)) t = p->text();
  else if (auto* m = qobject_cast<QMenu*>(q)) t = m->title();
  else if (auto* f = qobject_cast<QTreeWidget*>(q); f && w->cls->kind == GuiKind::FileSel) {
    QStringList titles;  // a file selector: its column titles as shown
    for (int i = 0; i < f->columnCount(); ++i) titles << f->headerItem()->text(i);
    t = titles.join(QStringLiteral(" / "));
  } else {
    // For the other kinds the text resource is used, and the title if that is missing or empty.
    const char* s = gui_str(w, Pt_ARG_TEXT_STRING, nullptr);
    if (!s || !*s) s = gui_str(w, Pt_ARG_TITLE, "");
    t = QString::fromUtf8(s);
  }
  g_text = t.toUtf8().toStdString();
  return g_text.c_str();
}

int PtTestIsSet(PtWidget_t* w) {
  if (!gui_alive(w)) return 0;
  // What the button shows is asked first; widgets that are not checkable buttons answer by their
  // flag.
  if (auto* b = qobject_cast<QAbstractButton*>(w->qw.data()); b && b->isCheckable()) return b->isChecked();
  return (PtGetLong(w, Pt_ARG_FLAGS) & Pt_SET) ? 1 : 0;
}
int PtTestIsVisible(PtWidget_t* w) {
  if (!gui_alive(w) || !w->realized) return 0;
  // A menu item counts as visible only while the menu that holds it is open.
  if (w->action) return w->action->isVisible() && w->parent && w->parent->menu && w->parent->menu->isVisible();
  return w->qw && w->qw->isVisible();
}

// To be called before PtPrintSelection, which blocks: the timer runs inside the dialog's own event
// loop and presses the button with this object name, "print" or "cancel".
void PtTestAnswerPrintSelection(const char* button) {
  gui_ensure_app();
  const QString name = QString::fromUtf8(button);
  // Looks for the dialog every 20 ms, for up to 5 seconds.
  auto* timer = new QTimer;
  // On the heap, because the timer goes on after this function has returned; 250 tries at 20 ms
  // make the 5 seconds.
  auto* tries = new int(250);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, name]() {
    QWidget* dialog = QApplication::activeModalWidget();
    QPushButton* b = dialog && dialog->objectName() == "PtPrintSelection"
                         ? dialog->findChild<QPushButton*>(name)
                         : nullptr;
    // Done when the button is found or the tries are used up; in the second case nothing is
    // pressed and nothing is reported.
    if (b || --*tries <= 0) {
      timer->stop();
      timer->deleteLater();
      // Timer and counter are finished with before the click, because the click can run other code
      // before it returns.
      delete tries;
      if (b) b->click();
    }
  });
  timer->start(20);
}

// Sends the close event itself and not a call to close, so the window's handler decides what
// becomes of the window.
int PtTestWindowClose(PtWidget_t* win) {
  if (!gui_alive(win) || !win->qw) return -1;
  QCloseEvent e;
  QApplication::sendEvent(win->qw, &e);
  PtProcessPending();
  return 0;
}
int PtTestWindowResize(PtWidget_t* win, unsigned short w, unsigned short h) {
  // Only a window of its own can be resized by the operator, so inner widgets are refused.
  if (!gui_alive(win) || !win->qw || !win->qw->isWindow()) return -1;
  win->qw->resize(w, h);
  PtProcessPending();
  return 0;
}
// Plays a window manager event. A close takes the way of a real close event; the others go
// straight to the layer's handler.
int PtTestWindowEvent(PtWidget_t* win, unsigned long event_f, unsigned short state) {
  if (!gui_alive(win)) return -1;
  if (event_f == Ph_WM_CLOSE) return PtTestWindowClose(win);
  bool allow = true;
  gui_window_event(win, event_f, state, &allow);
  // The handler may have destroyed the window, hence the second check before the focus callback.
  if (event_f == Ph_WM_FOCUS && gui_alive(win))
    gui_invoke(win, state == Ph_WM_EVSTATE_FOCUS ? Pt_CB_GOT_FOCUS : Pt_CB_LOST_FOCUS, 0, nullptr, nullptr);
  PtProcessPending();
  return 0;
}

// Saves what the widget shows as a PNG. Pending events run first, so that repaints asked for are
// in the picture; the file is written only if encoding succeeded.
int PtTestRender(PtWidget_t* w, const char* path) {
  if (!gui_alive(w) || !path) return -1;
  PtProcessPending();
  QImage img = gui_grab(w);
  if (img.isNull()) return -1;
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !img.save(&buffer, "PNG")) return -1;
  return gui_write_file_atomically(path, png) ? 0 : -1;
}
unsigned long PtTestPixel(PtWidget_t* w, int x, int y) {
  if (!gui_alive(w)) return 0;
  PtProcessPending();
  QImage img = gui_grab(w);
  // Zero also stands for a point outside the picture or a widget that is gone, so it cannot be
  // told from black.
  if (!img.valid(x, y)) return 0;
  // Drops the alpha byte and leaves red, green and blue.
  return img.pixel(x, y) & 0xFFFFFF;
}
// Finds the colour in the area that stands out most from the background, which for smoothed text
// is the colour of the letters and not of their soft edges. Both corners belong to the area.
unsigned long PtTestInk(PtWidget_t* w, int x0, int y0, int x1, int y1, unsigned long background) {
  const PgColor_t back = PgColor_t(background & 0xFFFFFF);
  if (!gui_alive(w)) return back;
  PtProcessPending();
  QImage img = gui_grab(w);
  PgColor_t ink = back;
  // Only a pixel with a contrast above 1 counts, so an area of nothing but background gives the
  // background back.
  double most = 1.0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      if (!img.valid(x, y)) continue;
      const PgColor_t c = PgColor_t(img.pixel(x, y) & 0xFFFFFF);
      // An equal contrast does not replace the earlier find, so the first such pixel wins, row by
      // row.
      if (const double r = PgContrast(c, back); r > most) most = r, ink = c;
    }
  return ink;
}

// Keeps handling events for the given time, so timers and callbacks of the program go on as in
// normal running.
void PtTestWait(int msec) {
  gui_ensure_init();
  QElapsedTimer t;
  t.start();
  QTimer tick;
  // Brings an event every 5 ms, so that a call waiting for one returns and the clock is looked at
  // again.
  tick.start(5);
  while (t.elapsed() < msec) PtProcessEvent();
}
// Stops as soon as a callback sets the flag. The result is the flag itself, so 0 means that the
// time ran out.
int PtTestWaitFor(const volatile int* flag, int msec) {
  gui_ensure_init();
  QElapsedTimer t;
  t.start();
  QTimer tick;
  tick.start(5);
  while (!*flag && t.elapsed() < msec) PtProcessEvent();
  return *flag;
}
bool PtTestWaitUntil(const std::function<bool()>& done, int msec) {
  gui_ensure_init();
  QElapsedTimer t;
  t.start();
  QTimer tick;
  tick.start(5);
  while (!done()) {
    // One last look when the time is over, for a condition that came true with the last event.
    if (t.elapsed() >= msec) return done();
    PtProcessEvent();
  }
  return true;
}

// Makes a running timer fire at once, so a test need not wait for its interval. It returns -1 if
// the timer is not active or did not fire.
int PtTestExpire(PtWidget_t* timer) {
  gui_ensure_init();
  if (!gui_alive(timer) || timer->cls->kind != GuiKind::Timer || !timer->timer ||
      !timer->timer->isActive())
    return -1;
  // The timer's own callback may destroy it, and this pointer then turns null.
  QPointer<QTimer> qt = timer->timer;
  bool fired = false;
  QMetaObject::Connection seen = QObject::connect(qt, &QTimer::timeout, [&fired]() { fired = true; });
  // The same Qt timer is started anew with no delay, so everything connected to it runs as at a
  // normal expiry.
  qt->start(0);
  QTimer tick;
  tick.start(5);
  QElapsedTimer t;
  t.start();
  while (!fired && qt && t.elapsed() < 5000) PtProcessEvent();
  // The connection refers to a local variable and must not outlive this call.
  if (qt) QObject::disconnect(seen);
  PtProcessPending();
  return fired ? 0 : -1;
}

// ---- the screenshot switch ----
constexpr int kScreenshotDelayMs = 2000;

// Called after a window has painted. With the directory variable set it saves one picture of each
// window in the run; without it nothing happens.
void gui_screenshot_after_paint(PtWidget* w) {
  static std::set<unsigned long> shot;
  const char* dir = getenv("DOVREL_SCREENSHOT_DIR");
  if (dir == nullptr || *dir == '\0') return;
  const unsigned long rid = PtWidgetRid(w);
  // The insertion fails for a window already noted, so later paints of it stop here.
  if (!shot.insert(rid).second) return;
  // Written a moment after the first paint, from what the window then shows: a program fills
  // its window from the server on its first timer ticks.
  QTimer::singleShot(kScreenshotDelayMs, [rid, folder = std::string(dir)] {
    // Two seconds have passed and the window may be gone, so it is looked up by its number and not
    // kept as a pointer.
    PtWidget_t* window = PtWidgetByRid(rid);
    if (!gui_alive(window)) return;
    std::string name = ApName(window);
    // The widget's name is preferred, then the title, and last a general word; a menu is not asked
    // for a window title.
    if (name.empty() && window->cls->kind != GuiKind::Menu)
      name = PtGetString(window, Pt_ARG_WINDOW_TITLE);
    if (name.empty()) name = window->cls->kind == GuiKind::Menu ? "menu" : "window";
    std::string file = std::string(program_invocation_short_name) + "-" + name;
    // A title can contain slashes, which would point into another directory.
    for (char& c : file)
      if (c == '/' || c == '\\') c = '_';
    const QImage img = gui_grab(window);
    QByteArray png;
    QBuffer buffer(&png);
    if (img.isNull() || !buffer.open(QIODevice::WriteOnly) || !img.save(&buffer, "PNG") ||
        !gui_write_file_atomically(folder + "/" + file + ".png", png))
      fprintf(stderr, "%s: the screenshot %s could not be written\n",
              program_invocation_short_name, file.c_str());
  });
}

// Closes the window of a visible widget named "message". It has the form of a repeated callback
// and asks to be called again each time.
int PtTestCloseBoxes(void*, unsigned) {
  static bool busy = false;
  // Closing runs pending events, which may call this function again; the inner call leaves at
  // once.
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (message && PtTestIsVisible(message)) PtTestWindowClose(PtGetWindow(message));
  return Pt_CONTINUE;
}

// ---- what is typed is what is saved ----
namespace {

// Null marks a widget that is not a field, and Fields leaves it out. The words matter beyond
// messages, as PtTestCompareFields chooses by them how to read a value.
const char* FieldKind(PtWidget* w) {
  switch (w->cls->kind) {
    case GuiKind::Text: return "text";
    case GuiKind::MultiText: return "multitext";
    case GuiKind::NumericInteger: return "integer";
    case GuiKind::NumericFloat: return "real";
    case GuiKind::ComboBox: return "combo";
    case GuiKind::List: return "list";
    case GuiKind::ToggleButton:
    case GuiKind::OnOffButton: return "toggle";
    default: return nullptr;
  }
}

// The fields of root's family in the family's order, each with its key.
std::vector<std::pair<std::string, PtWidget*>> Fields(PtWidget* root) {
  std::vector<std::pair<std::string, PtWidget*>> out;
  std::map<std::string, int> seen;
  if (!gui_alive(root)) return out;
  for (PtWidget* w = PtWidgetFamily(root, nullptr); w; w = PtWidgetFamily(root, w)) {
    if (!FieldKind(w)) continue;
    // A field without a name goes by its class name.
    std::string name = ApName(w);
    if (name.empty()) name = w->cls->name;
    // Equal names are numbered in family order: "qty", then "qty#2". The keys therefore hold
    // between two forms only if the fields come in the same order.
    const int n = ++seen[name];
    out.emplace_back(n == 1 ? name : name + "#" + std::to_string(n), w);
  }
  return out;
}

// A field is left out if it or a parent up to root is skipped by the caller, blocked or ghosted,
// since the operator could not reach it.
bool Skipped(PtWidget* w, PtWidget* root, const std::function<bool(PtWidget_t*)>& skip) {
  for (PtWidget* p = w; p; p = p->parent) {
    if (skip && skip(p)) return true;
    if ((PtGetLong(p, Pt_ARG_FLAGS) & (Pt_BLOCKED | Pt_GHOST)) != 0) return true;
    if (p == root) break;
  }
  return false;
}

// A Russian text of n characters (at least 1) beginning with the number sign, three bytes
// in UTF-8 and one on disk.
std::string RussianText(int n) {
  static const QString letters =
      QString::fromUtf8("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя");
  QString t = QString::fromUtf8("№");
  // The letters repeat when the text is longer than the list. Three characters give "№АБ", which
  // is 3 + 2 + 2 = 7 bytes.
  for (int i = 0; t.size() < n; ++i) t += letters[i % letters.size()];
  return t.left(std::max(1, n)).toStdString();
}

// Used both for what is typed and for what is read back, so both sides are rounded in the same
// way.
std::string RealText(double v, int decimals) { return QString::number(v, 'f', decimals).toStdString(); }

// Clicks into the field, selects its text and types the value (then makes the edits given, if
// any), then leaves it.
void TypeInto(PtWidget* w, const std::string& value, bool enter,
              const std::function<void()>& edits = nullptr) {
  // Each step can run a callback that destroys the field, so the field is checked after each
  // before it is touched again.
  PtTestClick(w);
  if (!gui_alive(w)) return;
  PtTestKey(w, 'a', Pk_KM_Ctrl);
  if (!gui_alive(w)) return;
  // There is nothing to type for an empty value, so the selected text is deleted instead.
  if (value.empty()) PtTestKey(w, Pk_Delete, 0);
  else PtTestType(w, value.c_str());
  if (!gui_alive(w)) return;
  if (edits) edits();
  if (!gui_alive(w)) return;
  // Return would add a line to a field of several lines, so such a field is left with Tab.
  if (w->cls->kind == GuiKind::MultiText || !enter) PtTestKey(w, Pk_Tab, 0);
  else PtTestKey(w, Pk_Return, 0);
}

int Pick(PtTestChoice choice, int count) {
  switch (choice) {
    case PtTestMinimum: return 1;
    // Positions count from 1: of 5 entries the third is taken, of 4 the second.
    case PtTestMiddle: return (count + 1) / 2;
    default: return count;
  }
}

}  // namespace

// Works through the fields as an operator would and returns what each was given, for
// PtTestCompareFields to check after saving and reopening. Fields that are hidden, skipped or not
// to be edited are missing from the result.
std::vector<PtTestField> PtTestFillFields(PtWidget_t* root, const PtTestFillOptions& options) {
  std::vector<PtTestField> typed;
  std::vector<std::pair<std::string, unsigned long>> fields;
  // Only keys and numbers are kept from the first walk, because typing into one field may destroy
  // or rebuild others; each is looked up again at its turn.
  for (auto& [key, w] : Fields(root)) fields.emplace_back(key, PtWidgetRid(w));
  for (auto& [key, rid] : fields) {
    PtWidget* w = PtWidgetByRid(rid);
    if (!gui_alive(w) || !w->qw || !PtTestIsVisible(w) || Skipped(w, root, options.skip)) continue;
    PtTestField f;
    f.key = key;
    f.kind = FieldKind(w);
    const GuiKind k = w->cls->kind;
    if (k == GuiKind::Text || k == GuiKind::MultiText) {
      if (!(PtGetLong(w, Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE)) continue;
      long limit = k == GuiKind::Text ? PtGetLong(w, Pt_ARG_MAX_LENGTH) : 0;
      // A length of 0 or of 32767 and more is taken as no limit, and the length from the options
      // is used.
      int longest = limit > 0 && limit < 32767 ? (int)limit : options.unlimited_length;
      // A field whose program verifies each change may limit its text to its length in bytes
      // (of the UTF-8 that stores it): the longest it takes is what it keeps of the longest text
      // typed, when the next letter would have passed that length. A field refusing sooner is
      // typed as long as its length, and what it refused is told.
      if (k == GuiKind::Text && limit > 0 && gui_has_callbacks(w, Pt_CB_MODIFY_VERIFY)) {
        // With a limit of 20, a text of 20 characters is typed. If 9 stay, they are 3 + 8 * 2 = 19
        // bytes and a tenth would make 21, so the field counts bytes and 9 is its longest.
        const std::string all = RussianText(longest);
        PtTestClick(w);
        if (gui_alive(w)) PtTestKey(w, 'a', Pk_KM_Ctrl);
        if (gui_alive(w)) PtTestType(w, all.c_str());
        if (!gui_alive(w)) continue;
        const std::string took = PtTestText(w);
        const int letters = (int)QString::fromStdString(took).size();
        const size_t next = RussianText(letters + 1).size();
        if (!took.empty() && took.size() < all.size() && all.compare(0, took.size(), took) == 0 &&
            took.size() <= (size_t)limit && next > (size_t)limit)
          longest = letters;
      }
      // The minimum is two characters where the field has room for them, and the middle is half of
      // the longest but at least one.
      int n = options.choice == PtTestMaximum  ? longest
              : options.choice == PtTestMinimum ? std::min(2, longest)
                                                : std::max(1, longest / 2);
      f.typed = RussianText(n);
      if (k == GuiKind::MultiText && n > 4) {  // two lines
        QString t = QString::fromStdString(f.typed);
        // The line break takes the place of a character, so the length stays n.
        t[n / 2] = QChar('\n');
        f.typed = t.toStdString();
      }
      std::function<void()> edits;
      // Runs while the field still has the focus, and the text after the edits becomes the one
      // expected later.
      if (options.edit_in_middle) edits = [&f, w] { f.typed = PtTestEditInMiddle(w, f.typed); };
      TypeInto(w, f.typed, options.enter, edits);
    } else if (k == GuiKind::NumericInteger) {
      auto* s = qobject_cast<QSpinBox*>(w->qw.data());
      if (!s) continue;
      // Held as long, so the difference of the limits does not overflow an int: from 1 to 99 the
      // middle is 1 + 49 = 50.
      const long lo = s->minimum(), hi = s->maximum();
      const long v = options.choice == PtTestMaximum ? hi
                     : options.choice == PtTestMinimum ? lo
                                                        : lo + (hi - lo) / 2;
      f.typed = std::to_string(v);
      // A field that shows base 16 is typed in it, while the value remembered stays decimal, as
      // the comparison reads a number: 255 is typed as FF.
      const std::string keys =
          s->displayIntegerBase() == 16 ? QString::number(v, 16).toUpper().toStdString() : f.typed;
      TypeInto(w, keys, options.enter);
    } else if (k == GuiKind::NumericFloat) {
      auto* d = qobject_cast<QDoubleSpinBox*>(w->qw.data());
      if (!d) continue;
      const double lo = d->minimum(), hi = d->maximum();
      f.decimals = d->decimals();
      double v = options.choice == PtTestMaximum ? hi : options.choice == PtTestMinimum ? lo : 0;
      if (options.choice == PtTestMiddle) {
        // Every decimal shown: 0.123456789... after the whole part of the middle.
        double fraction = 0, unit = 1;
        for (int i = 0; i < f.decimals; ++i) fraction += (i % 9 + 1) * (unit /= 10);
        // Halving before adding keeps very large limits from overflowing. From 0 to 100 with three
        // decimals this gives 50.123.
        v = std::floor(lo / 2 + hi / 2) + fraction;
        // The added fraction can pass the upper limit, and in a narrow range one less can then
        // pass the lower one, so both ends are looked at.
        if (v > hi) v -= 1;
        if (v < lo) v = lo;
      }
      f.typed = RealText(v, f.decimals);
      TypeInto(w, f.typed, options.enter);
    } else if (k == GuiKind::ComboBox || k == GuiKind::List) {
      int count = 0;
      if (auto* c = qobject_cast<QComboBox*>(w->qw.data())) count = c->count();
      else if (auto* l = qobject_cast<QListWidget*>(w->qw.data())) count = l->count();
      // An empty list has nothing to choose, so it is not recorded.
      if (count < 1) continue;
      int pos = Pick(options.choice, count);
      if (auto* c = qobject_cast<QComboBox*>(w->qw.data())) f.typed = c->itemText(pos - 1).toStdString();
      else if (auto* l = qobject_cast<QListWidget*>(w->qw.data())) f.typed = l->item(pos - 1)->text().toStdString();
      // The text was noted before the selection, as callbacks may change the list or destroy the
      // widget.
      PtTestSelect(w, pos);
    } else {
      // The maximum is on, the minimum off, and the middle turns the toggle to its other state.
      const bool want = options.choice == PtTestMaximum   ? true
                        : options.choice == PtTestMinimum ? false
                                                          : !PtTestIsSet(w);
      // On its indicator: a wide toggle takes no click beyond its text.
      if (PtTestIsSet(w) != (int)want) PtTestClickAt(w, std::min(8, w->qw->width() / 2), w->qw->height() / 2, Ph_BUTTON_SELECT, 1);
      f.typed = want ? "1" : "0";
    }
    typed.push_back(f);
  }
  return typed;
}

// Returns one line for each field that no longer shows what was typed, and nothing if all agree.
// The root may be a form opened anew, since fields are matched by key.
std::vector<std::string> PtTestCompareFields(PtWidget_t* root, const std::vector<PtTestField>& typed) {
  std::map<std::string, PtWidget*> now;
  for (auto& [key, w] : Fields(root)) now[key] = w;
  std::vector<std::string> wrong;
  for (const PtTestField& f : typed) {
    auto it = now.find(f.key);
    if (it == now.end()) {
      wrong.push_back(f.key + " (" + f.kind + "): not found");
      continue;
    }
    PtWidget* w = it->second;
    std::string shows;
    // Numbers are read as values and not as text, so the base shown or other decoration makes no
    // difference.
    if (f.kind == "integer") shows = std::to_string(PtGetLong(w, Pt_ARG_NUMERIC_VALUE));
    else if (f.kind == "real") shows = RealText(PtGetDouble(w, Pt_ARG_NUMERIC_VALUE), f.decimals);
    else if (f.kind == "toggle") shows = PtTestIsSet(w) ? "1" : "0";
    else shows = PtTestText(w);
    if (shows != f.typed)
      wrong.push_back(f.key + " (" + f.kind + "): typed «" + f.typed + "», shows «" + shows + "»");
  }
  return wrong;
}

// The walk's fields and kinds, for the walks beside this one (testing_cancel.cpp).
std::vector<std::pair<std::string, PtWidget*>> gui_test_fields(PtWidget* root) { return Fields(root); }
const char* gui_test_field_kind(PtWidget* w) { return FieldKind(w); }

// Every line gets a line end, the last one too; no lines give an empty text.
std::string PtTestJoin(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// A file that cannot be read gives the same empty result as an empty file.
std::string PtTestFileBytes(const char* path) {
  QFile f(QString::fromLocal8Bit(path));
  if (!f.open(QIODevice::ReadOnly)) return std::string();
  QByteArray b = f.readAll();
  return std::string(b.constData(), (size_t)b.size());
}

// An empty answer means equal. Otherwise it names the first place that differs, counted from 0:
// "ab" and "abc" give sizes 2 and 3 and byte 2, with "end" against 0x63.
std::string PtTestBytesDifference(const std::string& before, const std::string& after) {
  if (before == after) return std::string();
  size_t i = 0;
  while (i < before.size() && i < after.size() && before[i] == after[i]) ++i;
  char text[160];
  auto byte = [](const std::string& s, size_t at) -> std::string {
    // One text may be the beginning of the other, so the differing place can lie just past its
    // last byte.
    if (at >= s.size()) return "end";
    char b[8];
    snprintf(b, sizeof b, "0x%02X", (unsigned char)s[at]);
    return b;
  };
  snprintf(text, sizeof text, "sizes %zu and %zu, first difference at byte %zu (%s / %s)", before.size(),
           after.size(), i, byte(before, i).c_str(), byte(after, i).c_str());
  return text;
}

namespace {

// Whether operator input raises the reason for a widget of the kind (the layer's classes).
bool InputRaises(GuiKind k, long reason) {
  // A reason not listed counts as raised, so it is never reported.
  switch (reason) {
    case Pt_CB_ACTIVATE:
      return k == GuiKind::Button || k == GuiKind::Label || k == GuiKind::Text ||
             k == GuiKind::MenuButton || k == GuiKind::Line || k == GuiKind::UpDown ||
             k == GuiKind::ToggleButton || k == GuiKind::OnOffButton ||
             k == GuiKind::NumericInteger || k == GuiKind::NumericFloat || k == GuiKind::Bitmap ||
             k == GuiKind::ComboBox;
    case Pt_CB_NUMERIC_CHANGED: return k == GuiKind::NumericInteger || k == GuiKind::NumericFloat;
    case Pt_CB_ONOFF_NEW_VALUE: return k == GuiKind::ToggleButton || k == GuiKind::OnOffButton;
    case Pt_CB_MODIFY_VERIFY: return k == GuiKind::Text;
    case Pt_CB_TEXT_CHANGED:
      return k == GuiKind::Text || k == GuiKind::MultiText || k == GuiKind::ComboBox;
    case Pt_CB_SELECTION:
      return k == GuiKind::List || k == GuiKind::ComboBox || k == GuiKind::Tree ||
             k == GuiKind::FileSel || k == GuiKind::GenList;
    default: return true;  // not judged
  }
}

const char* ReasonName(long reason) {
  switch (reason) {
    case Pt_CB_ACTIVATE: return "Pt_CB_ACTIVATE";
    case Pt_CB_NUMERIC_CHANGED: return "Pt_CB_NUMERIC_CHANGED";
    case Pt_CB_ONOFF_NEW_VALUE: return "Pt_CB_ONOFF_NEW_VALUE";
    case Pt_CB_MODIFY_VERIFY: return "Pt_CB_MODIFY_VERIFY";
    case Pt_CB_TEXT_CHANGED: return "Pt_CB_TEXT_CHANGED";
    case Pt_CB_SELECTION: return "Pt_CB_SELECTION";
    default: return "?";
  }
}

}  // namespace

// Lists callbacks that a program has set on widgets whose kind does not raise them from operator
// input, which would wait in vain for the operator.
std::vector<std::string> PtTestUnraisedCallbacks(PtWidget_t* root) {
  std::vector<std::string> out;
  if (!gui_alive(root)) return out;
  std::map<std::string, int> seen;
  std::vector<PtWidget*> widgets{root};
  // The root stands in the list already, so it is left out here if the family walk gives it too.
  for (PtWidget* w = PtWidgetFamily(root, nullptr); w; w = PtWidgetFamily(root, w))
    if (w != root) widgets.push_back(w);
  for (PtWidget* w : widgets) {
    std::string name = ApName(w);
    if (name.empty()) name = w->cls->name;
    // Counted before classes are passed over, and over all widgets, so the number after the sign
    // can differ from that in a field's key.
    const int n = ++seen[name];
    const PtClassMethods_t& m = w->cls->methods;
    // A class with resources or drawing and set-up methods of its own may raise callbacks from its
    // own code, so it is not judged by its kind.
    const bool custom = !w->cls->resources.empty() || m.defaults_f || m.initialize_f || m.realized_f ||
                        m.draw_f || m.list_draw_f;
    if (custom) continue;
    for (long reason : {Pt_CB_ACTIVATE, Pt_CB_NUMERIC_CHANGED, Pt_CB_ONOFF_NEW_VALUE,
                        Pt_CB_MODIFY_VERIFY, Pt_CB_TEXT_CHANGED, Pt_CB_SELECTION})
      if (gui_has_callbacks(w, reason) && !InputRaises(w->cls->kind, reason))
        out.push_back((n == 1 ? name : name + "#" + std::to_string(n)) + " (" + w->cls->name +
                      "): " + ReasonName(reason));
  }
  return out;
}
