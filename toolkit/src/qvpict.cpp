// Dialogs built from window pictures: the common procedure, the print dialog, the progress
// window and the text entry; picture modules in containers; the message box.
#include "toolkit/qvpict.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/print.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvwindow.h"
#include "toolkit/src/qvpictdial.h"
#include "toolkit/src/qvwtext.h"

// Runs the toolkit's dialogs, the picture-based ones each through a function-local static
// QvPictDialog. Open loads the picture, creates the widgets and blocks the parent; Run then
// processes events until a button callback calls Close or the window manager's close reaches
// Closed, both of which clear the active flag that ends the loop. The progress window skips Run:
// it is marked active, control returns at once, and later calls update or close it. PrtInfo holds
// the print settings for callers that pass none.
PrintInfo PrtInfo;

// ---- the common procedure ----

QvPictDialog::QvPictDialog(const char* picture, std::initializer_list<const char*> names,
                           std::initializer_list<const char*> classes)
    : picture_(picture), names_(names), classes_(classes), widgets_(names.size(), nullptr) {}

// The first record of that name decides. 0 stands for no such record, which Open treats as a
// failure.
int QvPictLevelOf(ApDBase_t* db, const char* name) {
  for (int i = 0; i < ApDBaseCount(db); ++i) {
    int level = 0;
    const char* n = ApDBaseName(db, i, nullptr, &level);
    if (n && strcmp(n, name) == 0) return level;
  }
  return 0;
}

int QvPictDialog::Open(PtWidget_t* parent, const char* picture, const char* title,
                       const PhPoint_t* position, PtCallbackF_t window_cb, const ArgsF& args,
                       bool place) {
  // Refused before anything is touched, since the widget slots and the saved parent state belong
  // to the dialog on screen.
  if (active_) return 0;
  // The classes are registered before the picture is opened, so that its records can be created; a
  // name the widget library does not know is passed over.
  for (const char* name : classes_) {
    PtWidgetClassRef_t cls = PtWidgetClassByName(name);
    if (cls) ApAddClass(name, &cls);
  }
  if (!picture || !*picture) picture = picture_;
  const char* run_root = PW_Run_Dir[0] ? PW_Run_Dir : "..";
  // QvGetAppPath puts PW_exec_name, when set, below Pict. If no readable file is there, the path
  // is built again without that directory, and opening the file decides.
  if (!QvGetAppPath(PW_FullPath, run_root, "Pict", picture, 1)) {
    if (Monitor) QvConsoleMsg(nullptr);
    snprintf(PW_FullPath, sizeof PW_FullPath, "%s/%s/%s", run_root, "Pict", picture);
  }
  ApDBase_t* db = ApOpenDBaseFile(PW_FullPath);
  if (!db) {
    QvSetErrMsg(25000, PW_FullPath, ApError());
    if (Monitor) QvConsoleMsg(nullptr);
    return -1;
  }
  // The current parent is global to the widget library, so it is saved here and put back on
  // success and failure alike.
  PtWidget_t* saved = PtSetParentWidget(parent);
  // Widgets go under the last widget one level up in the picture.
  std::vector<PtWidget_t*> by_level(16, nullptr);
  // Index is the level in the picture: 0 the caller's parent, 1 the window. A level 3 widget goes
  // under the latest level 2 widget, so the name list must put a container before its contents.
  by_level[0] = parent;
  bool ok = true;
  for (size_t i = 0; i < names_.size() && ok; ++i) {
    PtArg_t a[12];
    int n = 0;
    if (i == 0) {
      if (position) PtSetArg(&a[n++], Pt_ARG_POS, position, 0);
      PtCallback_t cb{window_cb, this};
      PtSetArg(&a[n++], Pt_CB_WINDOW, &cb, 1);
      // The window manager tells of its close and removes the window itself.
      PtSetArg(&a[n++], Pt_ARG_WINDOW_MANAGED_FLAGS, Pt_TRUE, Ph_WM_CLOSE);
      PtSetArg(&a[n++], Pt_ARG_WINDOW_NOTIFY_FLAGS, Pt_TRUE, Ph_WM_CLOSE);
      PtSetArg(&a[n++], Pt_ARG_WINDOW_CURSOR_OVERRIDE, Pt_TRUE, 0);
      // The caller's arguments for the window follow the common ones in the same array.
      n += args(0, a + n);
      widgets_[0] = ApCreateWidget(db, names_[0], -1, -1, n, a);
      ok = widgets_[0] != nullptr;
      if (ok) by_level[1] = widgets_[0];
      continue;
    }
    int level = QvPictLevelOf(db, names_[i]);
    // Level 1 is the window's alone and 0 means the name is missing, so a child must be at level 2
    // to 15.
    if (level < 2 || level >= (int)by_level.size()) {
      ok = false;
      break;
    }
    PtSetParentWidget(by_level[level - 1]);
    n = args((int)i, a);
    widgets_[i] = ApCreateWidget(db, names_[i], -1, -1, n, a);
    ok = widgets_[i] != nullptr;
    // Later widgets one level deeper now go under this one.
    if (ok) by_level[level] = widgets_[i];
  }
  PtSetParentWidget(saved);
  if (!ok) {
    // Nothing is left of a dialog that could not be built.
    if (widgets_[0]) PtDestroyWidget(widgets_[0]);
    QvSetErrMsg(25000, PW_FullPath, ApError());
    if (Monitor) QvConsoleMsg(nullptr);
    ApCloseDBase(db);
    return -1;
  }
  ApCloseDBase(db);
  PtWidget_t* window = widgets_[0];
  QvInitContainerWidgets(window);
  if (title && *title) qv_set_widget_text(window, Pt_ARG_WINDOW_TITLE, title);
  parent_ = parent;
  // Read before QvBlockWidget sets the flag; read after it, each parent would seem to have been
  // blocked already and Unblock would leave it so.
  parent_was_blocked_ = parent && (PtGetLong(parent, Pt_ARG_FLAGS) & Pt_BLOCKED);
  cursor_ = QvBlockWidget(parent, Ph_CURSOR_WAIT);
  // With place false the caller positions the window itself, as the progress window does to centre
  // it over its parent.
  if (place) QvSetWindowPos(window, position == nullptr, 0);
  result_ = 0;
  // The window is built but not shown, and the dialog not yet active. The caller adds hotkeys and
  // focus now, then calls Run, or realizes the window and calls set_active.
  return 1;
}

// Needs a successful Open first. The event loop is nested: the callbacks that end it run inside
// PtProcessEvent, and they store the result before clearing active_.
int QvPictDialog::Run() {
  PtRealizeWidget(widgets_[0]);
  active_ = true;
  int modal = PtModalStart();
  while (active_) PtProcessEvent();
  PtModalEnd(modal);
  return result_;
}

void QvPictDialog::Destroy(int index) {
  // Index 0 is refused because the window goes through Close, which also unblocks the parent. An
  // emptied slot makes a second call harmless.
  if (index <= 0 || index >= static_cast<int>(widgets_.size()) || !widgets_[index]) return;
  PtDestroyWidget(widgets_[index]);
  widgets_[index] = nullptr;
}

void QvPictDialog::Unblock() {
  // The parent may have been destroyed while the dialog was open.
  if (!parent_ || !PtWidgetIsAlive(parent_)) return;
  // A parent that was blocked before gets only its cursor back; its blocked flag belongs to
  // whoever set it.
  if (parent_was_blocked_) PtSetResource(parent_, Pt_ARG_CURSOR_TYPE, cursor_, 0);
  else QvUnblockWidget(parent_, cursor_);
}

void QvPictDialog::Close(int result) {
  // A second close does nothing, so the parent is not unblocked twice.
  if (!active_) return;
  PtUnrealizeWidget(widgets_[0]);
  Unblock();
  PtDestroyWidget(widgets_[0]);
  result_ = result;
  // Cleared last, as this lets Run return and the next Open begin.
  active_ = false;
}

void QvPictDialog::Closed() {
  if (!active_) return;
  Unblock();
  // The window manager's close counts as Cancel. The window is not destroyed here, because Open
  // left Ph_WM_CLOSE to the window manager.
  result_ = 0;
  active_ = false;
}

int QvPictDialogWindowEvent(QvPictDialog* dialog, PtCallbackInfo_t* info) {
  auto* we = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  // Other window events pass without effect.
  if (we && we->event_f == Ph_WM_CLOSE) dialog->Closed();
  return Pt_CONTINUE;
}

namespace {

// Escape cancels: the Cancel button's activation.
void EscapeCancels(PtWidget_t* cancel) { PtAddHotkeyHandler(cancel, Pk_Escape, 0, 0, nullptr, nullptr); }

// ---- the print dialog ----
enum PrintWidget {
  // The values index the widget list in PrintDialog(), so the two must keep the same order.
  kPrintWindow, kPrintSelect, kPrintPane, kPrintResize, kPrintWhite, kPrintBorder,
  kPrintButtons, kPrintApply, kPrintCancel,
};
// Built on first use and kept from then on. The callbacks reach the dialog through this function,
// as their data pointer carries other things or nothing.
QvPictDialog& PrintDialog() {
  static QvPictDialog dialog(
      "print_dialog.wgtd",
      {"print_dialog", "print_select", "print_pane", "print_resize", "print_white_bkgd",
       "print_border", "print_buttons", "print_apply", "print_cancel"},
      {"PtWindow", "PtGroup", "PtPane", "PtButton", "PtOnOffButton", "PtPrintSel"});
  return dialog;
}

int print_apply_cb(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  auto* info = static_cast<PrintInfo*>(data);
  QvPictDialog& d = PrintDialog();
  if (info->pc) {
    void* pc = nullptr;
    PtGetResource(d.widget(kPrintSelect), Pt_ARG_PRINT_CONTEXT, &pc, 0);
  }
  // The states are read before Close, which destroys the buttons. The comparison stores 1 or 0
  // whatever the set state's value is.
  info->resize = static_cast<uint16_t>(PtGetLong(d.widget(kPrintResize), Pt_ARG_ONOFF_STATE) != 0);
  info->white_bkgd = static_cast<uint16_t>(PtGetLong(d.widget(kPrintWhite), Pt_ARG_ONOFF_STATE) != 0);
  info->border = static_cast<uint16_t>(PtGetLong(d.widget(kPrintBorder), Pt_ARG_ONOFF_STATE) != 0);
  d.Close(1);
  return Pt_CONTINUE;
}
// The toggles changed in the dialog are dropped: info is written only by Apply.
int print_cancel_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  PrintDialog().Close(0);
  return Pt_CONTINUE;
}
int print_window_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  return QvPictDialogWindowEvent(&PrintDialog(), info);
}

// ---- the progress window ----
enum ProgressWidget { kProgressWindow, kProgressLabel, kProgressBar };
// The name is only the default picture; disp_progress_dial may pass another, which must contain
// the same widget names.
QvPictDialog& ProgressDialog() {
  static QvPictDialog dialog("Qvprogress_window.wgtd",
                             {"Qvprogress_window", "progress_label", "progress_bar"},
                             {"PtWindow", "PtLabel", "RtProgress"});
  return dialog;
}
int prog_window_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  return QvPictDialogWindowEvent(&ProgressDialog(), info);
}

// ---- the text entry ----
enum TextWidget { kTextWindow, kTextString, kTextButtons, kTextApply, kTextCancel };
// The longest text in bytes, without the terminator.
constexpr int kTextMax = 300;
// The working copy the callbacks write to. The caller's text is changed only after the dialog ends
// with 1.
char g_text[kTextMax + 1];
// The limit of the text dialog opened last, kept here because the callbacks receive only the
// buffer.
int g_text_maxlen = kTextMax;
QvPictDialog& TextDialog() {
  static QvPictDialog dialog(
      "Qvtext_window.wgtd",
      {"Qvtext_window", "text_string", "text_buttons", "text_apply", "text_cancel"},
      {"PtWindow", "PtGroup", "PtButton", "PtText"});
  return dialog;
}
// The widget is not read here: g_text holds the opening text or what text_activate_cb last copied.
int text_apply_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  TextDialog().Close(1);
  return Pt_CONTINUE;
}
int text_cancel_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  TextDialog().Close(0);
  return Pt_CONTINUE;
}
int text_window_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  return QvPictDialogWindowEvent(&TextDialog(), info);
}

// The widget's text as data, at most maxlen characters, into buffer.
void CopyText(PtWidget_t* widget, char* buffer, int maxlen) {
  // Converted back from the widget's form first, so the limit applies to the data form the caller
  // stores. The buffer needs maxlen + 1 bytes.
  std::string text = qv_data_text(PtGetString(widget, Pt_ARG_TEXT_STRING));
  snprintf(buffer, static_cast<size_t>(maxlen) + 1, "%s", text.c_str());
}

}  // namespace

// Returns 1 for Apply, 0 for Cancel, a closed window or a dialog already open, and -1 when it
// could not be built.
int disp_print_info_dial(PtWidget_t* parent, const char* title, const PhPoint_t* position,
                         PrintInfo* info) {
  QvPictDialog& d = PrintDialog();
  if (d.active()) return 0;
  if (!info) info = &PrtInfo;
  // A missing print context is created once and stays in info for the next call, even after
  // Cancel.
  if (!info->pc && !(info->pc = PpCreatePC())) Qvmemfail("disp_print_info_dial():");
  static PtCallback_t apply, cancel;
  // Filled anew at each opening so that Apply writes to this call's info.
  apply = PtCallback_t{print_apply_cb, info};
  cancel = PtCallback_t{print_cancel_cb, nullptr};
  int opened = d.Open(parent, nullptr, title, position, print_window_cb, [&](int i, PtArg_t* a) {
    switch (i) {
      case kPrintSelect:
        PtSetArg(&a[0], Pt_ARG_PRINT_CONTEXT, info->pc, 0);
        PtSetArg(&a[1], Pt_ARG_PRINT_FLAGS, Pt_PRINTSEL_NO_PAGE_RANGE | Pt_PRINTSEL_NO_SELECT_RANGE,
                 Pt_PRINTSEL_NO_PAGE_RANGE | Pt_PRINTSEL_NO_SELECT_RANGE);
        return 2;
      case kPrintResize:
        // Shown, not changed here.
        PtSetArg(&a[0], Pt_ARG_ONOFF_STATE, info->resize != 0, 0);
        // Ghosted and blocked, so Apply reads back the state set here.
        PtSetArg(&a[1], Pt_ARG_FLAGS, Pt_GHOST | Pt_BLOCKED, Pt_GHOST | Pt_BLOCKED);
        return 2;
      case kPrintWhite:
        PtSetArg(&a[0], Pt_ARG_ONOFF_STATE, info->white_bkgd != 0, 0);
        return 1;
      case kPrintBorder:
        PtSetArg(&a[0], Pt_ARG_ONOFF_STATE, info->border != 0, 0);
        return 1;
      case kPrintApply:
        PtSetArg(&a[0], Pt_CB_ACTIVATE, &apply, 1);
        return 1;
      case kPrintCancel:
        PtSetArg(&a[0], Pt_CB_ACTIVATE, &cancel, 1);
        return 1;
      default:
        return 0;
    }
  });
  if (opened != 1) return opened;
  // Possible only between Open and Run, when the button exists and the loop has not started.
  EscapeCancels(d.widget(kPrintCancel));
  return d.Run();
}

// Does not wait: 0 means shown or already open, -1 that the window could not be built. The caller
// goes on with its work and reports through update_progress_dial.
int disp_progress_dial(PtWidget_t* parent, const char* picture, const char* title,
                       const PhPoint_t* position, int value, const char* suffix, int minimum,
                       int maximum, const char* label) {
  QvPictDialog& d = ProgressDialog();
  if (d.active()) return 0;
  bool titled = title && *title;
  // The converted strings must outlive the lambda, since the arguments hold only pointers until
  // Open creates the widgets.
  std::string shown_label = qv_widget_text(label ? label : "");
  std::string shown_suffix = qv_widget_text(suffix ? suffix : "");
  int opened = d.Open(parent, picture, title, position, prog_window_cb, [&](int i, PtArg_t* a) {
    switch (i) {
      case kProgressWindow:
        // The title bar is drawn only when there is a title to show.
        PtSetArg(&a[0], Pt_ARG_WINDOW_RENDER_FLAGS, titled ? Pt_TRUE : Pt_FALSE, Ph_WM_RENDER_TITLE);
        return 1;
      case kProgressLabel:
        PtSetArg(&a[0], Pt_ARG_TEXT_STRING, shown_label.c_str(), 0);
        return 1;
      case kProgressBar:
        PtSetArg(&a[0], Pt_ARG_GAUGE_VALUE_SUFFIX, shown_suffix.c_str(), 0);
        PtSetArg(&a[1], Pt_ARG_GAUGE_MINIMUM, minimum, 0);
        PtSetArg(&a[2], Pt_ARG_GAUGE_MAXIMUM, maximum, 0);
        PtSetArg(&a[3], Pt_ARG_GAUGE_VALUE, value, 0);
        return 4;
      default:
        return 0;
    }
  }, false);
  if (opened != 1) return opened < 0 ? -1 : 0;
  PtWidget_t* window = d.widget(kProgressWindow);
  if (position) {
    PtSetResource(window, Pt_ARG_POS, position, 0);
    QvSetWindowPos(window, 0, 0);
  } else if (parent) {
    PhPoint_t at{0, 0};
    PhArea_t own{}, theirs{};
    PtWidgetOffset(parent, &at);
    PtWidgetArea(parent, &theirs);
    PtWidgetArea(window, &own);
    // Centres the window on the parent in absolute coordinates. A 200 by 100 window over a 400 by
    // 300 parent at (100, 50) goes to x = 100 + 200 - 100 = 200 and y = 50 + 150 - 50 = 150.
    PhPoint_t centre{static_cast<short>(at.x + theirs.size.w / 2 - own.size.w / 2),
                     static_cast<short>(at.y + theirs.size.h / 2 - own.size.h / 2)};
    PtSetResource(window, Pt_ARG_POS, &centre, 0);
    QvSetWindowPos(window, 0, 0);
  } else {
    QvSetWindowPos(window, 1, 0);
  }
  PtRealizeWidget(window);
  // Stands in for Run: without it update_progress_dial would take the window for closed.
  d.set_active();
  return 0;
}

// The first argument is ignored, as there is one progress window. The result is close itself when
// the window is gone or is closed here, otherwise 0.
int update_progress_dial(int, int value, const char* label, short close) {
  QvPictDialog& d = ProgressDialog();
  if (!d.active()) return close;
  if (close) {
    d.Close(0);
    return close;
  }
  PtSetResource(d.widget(kProgressBar), Pt_ARG_GAUGE_VALUE, value, 0);
  // A null label keeps the text shown so far.
  if (label) qv_set_widget_text(d.widget(kProgressLabel), Pt_ARG_TEXT_STRING, label);
  return 0;
}

// An edit activation takes the text and ends the dialog as Apply does; a change activation only
// takes the text, so that a later Apply finds it in g_text.
int text_activate_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info) {
  if (!info || (info->reason_subtype != Pt_EDIT_ACTIVATE && info->reason_subtype != Pt_CHANGE_ACTIVATE))
    return Pt_CONTINUE;
  // The copy must come before Close, which destroys the widget being read.
  CopyText(widget, static_cast<char*>(data), g_text_maxlen);
  if (info->reason_subtype == Pt_EDIT_ACTIVATE) TextDialog().Close(1);
  return Pt_CONTINUE;
}

// Copies on each text change without closing anything. data must hold g_text_maxlen + 1 bytes,
// which is 301 until a text dialog sets another limit.
int text_changed_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info) {
  if (info && info->reason == static_cast<unsigned long>(Pt_CB_TEXT_CHANGED))
    CopyText(widget, static_cast<char*>(data), g_text_maxlen);
  return Pt_CONTINUE;
}

int Qvdisp_text_dial(PtWidget_t* parent, const char* picture, const char* title,
                     const PhPoint_t* position, char* text, short maxlen) {
  QvPictDialog& d = TextDialog();
  if (d.active() || !text) return 0;
  // A maxlen below 1 or above 300 becomes 300, and the caller's buffer must hold one byte more
  // than the resulting length.
  int len = maxlen < 1 || maxlen > kTextMax ? kTextMax : maxlen;
  g_text_maxlen = len;
  // Loaded first, so that Apply without an edit returns the opening text.
  snprintf(g_text, static_cast<size_t>(len) + 1, "%s", text);
  std::string shown = qv_widget_text(g_text);
  static PtCallback_t activate, apply, cancel;
  activate = PtCallback_t{text_activate_cb, g_text};
  apply = PtCallback_t{text_apply_cb, nullptr};
  cancel = PtCallback_t{text_cancel_cb, nullptr};
  int opened = d.Open(parent, picture, title, position, text_window_cb, [&](int i, PtArg_t* a) {
    switch (i) {
      case kTextString:
        PtSetArg(&a[0], Pt_ARG_TEXT_STRING, shown.c_str(), 0);
        PtSetArg(&a[1], Pt_ARG_MAX_LENGTH, len, 0);
        PtSetArg(&a[2], Pt_CB_ACTIVATE, &activate, 1);
        return 3;
      case kTextApply:
        PtSetArg(&a[0], Pt_CB_ACTIVATE, &apply, 1);
        return 1;
      case kTextCancel:
        PtSetArg(&a[0], Pt_CB_ACTIVATE, &cancel, 1);
        return 1;
      default:
        return 0;
    }
  });
  if (opened != 1) return opened;
  EscapeCancels(d.widget(kTextCancel));
  PtGiveFocus(d.widget(kTextString), nullptr);
  int result = d.Run();
  // Any other result leaves the caller's text as it was.
  if (result == 1) snprintf(text, static_cast<size_t>(len) + 1, "%s", g_text);
  return result;
}

void QvDispPicture(PtWidget_t* container, const char* module, const void* data, int length) {
  if (!container) return;
  // The old contents go first; the new module is then created inside the same container.
  PtClearWidget(container);
  ApCreateModule(module, container, nullptr);
  // Without data the user data is cleared, so nothing of the previous picture's stays attached.
  if (data && length) PtSetResource(container, Pt_ARG_USER_DATA, data, static_cast<uint16_t>(length));
  else PtSetResource(container, Pt_ARG_USER_DATA, nullptr, 0);
  PtReRealizeWidget(container);
}

// Control does not come back to the caller: the event loop at the end has no exit, so whatever
// follows the message must happen in the callback, which gets the window as its data.
void MsgBox(PtCallbackF_t callback, const char* text, const char* button_text) {
  PtArg_t a[2];
  PtSetArg(&a[0], Pt_ARG_WINDOW_TITLE, "Warning", 0);
  PtSetArg(&a[1], Pt_ARG_WINDOW_RENDER_FLAGS, Pt_FALSE,
           Ph_WM_RENDER_MENU | Ph_WM_RENDER_CLOSE | Ph_WM_RENDER_MIN | Ph_WM_RENDER_MAX);
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 2, a);
  std::string shown = qv_widget_text(text ? text : "");
  PtSetArg(&a[0], Pt_ARG_TEXT_STRING, shown.c_str(), 0);
  PtWidget_t* label = PtCreateWidget(PtLabel, window, 1, a);
  // The label and button are not realized yet, so their sizes must be worked out before the
  // extents are read.
  PtExtentWidget(label);
  std::string button_shown = qv_widget_text(button_text ? button_text : "");
  PtSetArg(&a[0], Pt_ARG_TEXT_STRING, button_shown.c_str(), 0);
  PtWidget_t* button = PtCreateWidget(PtButton, window, 1, a);
  if (callback) PtAddCallback(button, Pt_CB_ACTIVATE, callback, window);
  PtExtentWidget(button);
  PhRect_t l{}, b{};
  PtWidgetExtent(label, &l);
  PtWidgetExtent(button, &b);
  // Half the difference of the widths centres the button under the label: a label from 0 to 199
  // and a button from 0 to 59 give x = (199 - 59) / 2 = 70. The y is twice the label's lower edge.
  PhPoint_t pos{static_cast<short>((b.ul.x + l.lr.x - b.lr.x - l.ul.x) / 2),
                static_cast<short>(2 * l.lr.y)};
  PtSetResource(button, Pt_ARG_POS, &pos, 0);
  PtRealizeWidget(window);
  PtModalStart();
  for (;;) PtProcessEvent();
}
