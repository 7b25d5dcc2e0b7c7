// The common way of a toolkit dialog built from a window picture: found in the installation's
// Pict directory, created over its parent with its widgets in a fixed order, the parent
// blocked while it is open, run modally until Apply, Cancel or the window manager's close.
#pragma once

#include <functional>
#include <vector>

#include "platform/gui/widgets.h"

class QvPictDialog {
 public:
  // picture: the default picture name; names: the widgets in creation order, the window first;
  // classes: the class names the picture uses.
  QvPictDialog(const char* picture, std::initializer_list<const char*> names,
               std::initializer_list<const char*> classes);

  // The creation resources of widget index (1..): the count stored in args (at most 8).
  using ArgsF = std::function<int(int index, PtArg_t* args)>;

  // Opens the dialog: 1 built (parent blocked, window placed, not yet realized), 0 when one of
  // the kind is open, -1 when the picture cannot be loaded (text 25000) or a widget not
  // created. window_cb handles the window manager's events. With place the window goes to
  // the position, or without one to the last pointer press, and stays on the console; without
  // place the caller places it.
  int Open(PtWidget_t* parent, const char* picture, const char* title, const PhPoint_t* position,
           PtCallbackF_t window_cb, const ArgsF& args, bool place = true);
  // Realizes the window and processes events until the dialog closes; returns the result.
  int Run();
  // Apply or Cancel: the window goes, the parent is unblocked (a parent blocked before the
  // dialog stays blocked).
  void Close(int result);
  // The window manager's close: the parent is unblocked (the window goes by itself).
  void Closed();

  PtWidget_t* widget(int index) const { return widgets_[index]; }
  // A widget the dialog does without goes, and its slot with it: a later widget made at the
  // same address is not taken for it.
  void Destroy(int index);
  PtWidget_t* parent() const { return parent_; }
  bool active() const { return active_; }
  void set_active() { active_ = true; }

 private:
  const char* picture_;
  std::vector<const char*> names_;
  std::vector<const char*> classes_;
  std::vector<PtWidget_t*> widgets_;
  // The parent's cursor back; its blocked flag cleared unless it was blocked before the
  // dialog (by a dialog or a wait of its own, which still runs).
  void Unblock();

  PtWidget_t* parent_ = nullptr;
  bool parent_was_blocked_ = false;
  unsigned short cursor_ = 0;
  bool active_ = false;
  int result_ = 0;
};

typedef struct ApDBase ApDBase_t;
// The level of a named record in the picture (1 the window), 0 when it has none.
int QvPictLevelOf(ApDBase_t* db, const char* name);

// The dialog's window callback for the window manager's close.
int QvPictDialogWindowEvent(QvPictDialog* dialog, PtCallbackInfo_t* info);
