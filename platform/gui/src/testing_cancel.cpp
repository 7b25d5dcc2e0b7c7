// Test support: a dialog left without saving (its cancel button, Escape, the window's close),
// and what its fields show, read before the changes to compare with what it shows again.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "gui_internal.h"
#include "platform/gui/testing.h"

namespace {

// Walks from a widget up to the window holding it, picks a way out of that window and sends it as
// a click, a key or a close through the test input calls. Pending events are processed before the
// call returns, so the caller can look at the outcome at once. Reading the fields is a separate
// step that changes nothing and turns each value into text.
PtWidget* WindowHolding(PtWidget* w) {
  while (w && w->cls->kind != GuiKind::Window) w = w->parent;
  return w;
}

bool ShownButton(PtWidget* w) {
  return gui_alive(w) && w->cls->kind == GuiKind::Button && PtTestIsVisible(w) &&
         (PtGetLong(w, Pt_ARG_FLAGS) & (Pt_BLOCKED | Pt_GHOST)) == 0;
}

}  // namespace

const char* PtTestLeavingName(PtTestLeaving how) {
  switch (how) {
    case PtTestByCancel: return "Cancel";
    case PtTestByEscape: return "Escape";
    default: return "close";
  }
}

std::vector<PtTestField> PtTestReadFields(PtWidget_t* root) {
  std::vector<PtTestField> shown;
  for (auto& [key, w] : gui_test_fields(root)) {
    const char* kind = gui_test_field_kind(w);
    // Skipped fields leave no gap or marker, so two readings must be matched by key, not by index.
    if (!kind || !gui_alive(w) || !w->qw || !PtTestIsVisible(w)) continue;
    PtTestField f;
    f.key = key;
    f.kind = kind;
    if (f.kind == "integer") {
      f.typed = std::to_string(PtGetLong(w, Pt_ARG_NUMERIC_VALUE));
    } else if (f.kind == "real") {
      auto* d = qobject_cast<QDoubleSpinBox*>(w->qw.data());
      f.decimals = d ? d->decimals() : 0;
      // Written with the box's own decimals: 2.5 in a box of two gives "2.50". Without a
      // QDoubleSpinBox it is rounded to a whole number.
      f.typed = QString::number(PtGetDouble(w, Pt_ARG_NUMERIC_VALUE), 'f', f.decimals).toStdString();
    } else if (f.kind == "toggle") {
      f.typed = PtTestIsSet(w) ? "1" : "0";
    } else {
      f.typed = PtTestText(w);
    }
    shown.push_back(f);
  }
  return shown;
}

PtWidget_t* PtTestFindCancel(PtWidget_t* widget) {
  PtWidget* win = WindowHolding(widget);
  if (!win) return nullptr;
  // The button registered through PtDialogButtons wins whatever its name or caption; hidden,
  // blocked or ghosted, it gives way to the search below.
  if (PtWidget* b = gui_dialog_cancel_button(win); ShownButton(b)) return b;
  for (PtWidget* w = PtWidgetFamily(win, nullptr); w; w = PtWidgetFamily(win, w))
    if (ShownButton(w) && QString::fromUtf8(ApName(w)).contains(QStringLiteral("cancel"), Qt::CaseInsensitive))
      return w;
  static const char* const texts[] = {"Отмена", "Отменить", "ПРЕРВАТЬ", "Прервать", "Cancel"};
  for (PtWidget* w = PtWidgetFamily(win, nullptr); w; w = PtWidgetFamily(win, w)) {
    if (!ShownButton(w)) continue;
    const std::string t = PtTestText(w);
    // The whole caption must match, case included: "Cancel all" is not taken.
    for (const char* c : texts)
      if (t == c) return w;
  }
  return nullptr;
}

int PtTestLeaveUnsaved(PtWidget_t* widget, PtTestLeaving how) {
  PtWidget* win = WindowHolding(widget);
  if (!win || !win->qw) return -1;
  if (how == PtTestByCancel) {
    PtWidget* b = PtTestFindCancel(win);
    if (!b) return -1;
    PtTestClick(b);
  } else if (how == PtTestByEscape) {
    // Where the keyboard is: the focused widget of the window, else the window itself.
    PtWidget* at = nullptr;
    if (QWidget* f = win->qw->focusWidget()) at = gui_widget_of(f);
    if (!at || WindowHolding(at) != win) at = win;
    PtTestKey(at, Pk_Escape, 0);
  } else {
    PtTestWindowClose(win);
  }
  PtProcessPending();
  // Zero means the input was sent, not that the window closed.
  return 0;
}
