// The plot page format dialog: the page format (one to four graphs), the online update rate
// and the plot description with its font, built widget by widget from the installation's
// picture "plot_page_format.wgtd" and run modally.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "toolkit/dial.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvwindow.h"
#include "trend/builder/formats.h"

namespace {

// Builds the page format window from a table of widget names, then processes events until a
// callback closes it. The caller's values are copied into file-level variables, the callbacks work
// on those, and they are copied back only after apply. Apply, cancel and the window's close button
// all end in close_dialog, which records the result and stops the event loop. Since that state is
// shared, only one such dialog can be open at a time.
constexpr int kWidgets = 22;
struct DialWidget {
  const char* name;
  int parent;  // index of the parent in the table, -1 the caller's widget
  PtWidget* widget;
};
// Widgets are created in this order, so a parent has to stand before its children: "ppage_desc" is
// entry 17 and its children are 18 to 21. Moving an entry means changing the parent numbers and
// the enum below as well.
DialWidget DialW[kWidgets] = {
    {"plot_page_format", -1, nullptr}, {"ppage_buttons", 0, nullptr},
    {"ppage_apply", 1, nullptr},       {"ppage_cancel", 1, nullptr},
    {"ppage_menu", 0, nullptr},        {"ppage1", 4, nullptr},
    {"ppage2H", 4, nullptr},           {"ppage2V", 4, nullptr},
    {"ppage3", 4, nullptr},            {"ppage4", 4, nullptr},
    {"ppage1_label", 4, nullptr},      {"ppage2H_label", 4, nullptr},
    {"ppage2V_label", 4, nullptr},     {"ppage3_label", 4, nullptr},
    {"ppage4_label", 4, nullptr},      {"ppage_line3", 0, nullptr},
    {"ppage_update_rate", 0, nullptr}, {"ppage_desc", 0, nullptr},
    {"ppage_desc_font", 17, nullptr},  {"ppage_text_example", 17, nullptr},
    {"ppage_desc_text", 17, nullptr},  {"ppage_desc_label", 17, nullptr},
};
// kChoice and kLabel each start a run of five, one per format: format 2 has its button at entry 7
// and its label at entry 12.
enum {
  kWindow = 0, kButtons = 1, kApply = 2, kCancel = 3, kMenu = 4, kChoice = 5, kLabel = 10,
  kRate = 16, kFont = 18, kExample = 19, kText = 20, kDescLabel = 21
};

// Keeps the event loop running and turns away a second opening meanwhile.
int16_t DialActive = 0;
int DialRetVal = 0;
int16_t SelectedFormat = 0;
int16_t FontNdx = 0;
char DescText[81] = "";
double UpdateRate = 0;
PtWidget* DialParent = nullptr;
unsigned short ParentCursor = 0;

void disable(PtWidget* w) {
  if (w) PtSetResource(w, Pt_ARG_FLAGS, Pt_BLOCKED | Pt_GHOST, Pt_BLOCKED | Pt_GHOST);
}

void show_example() { show_font_example(DialW[kExample].widget, FontNdx); }

// Takes the window off the screen, releases the parent, then destroys the window. The table is
// cleared because the children go with the window, and clearing DialActive lets the waiting loop
// return the result.
void close_dialog(int result) {
  PtWidget* window = DialW[kWindow].widget;
  if (window) {
    PtUnrealizeWidget(window);
    QvUnblockWidget(DialParent, ParentCursor);
    PtDestroyWidget(window);
  }
  for (DialWidget& d : DialW) d.widget = nullptr;
  DialRetVal = result;
  DialActive = 0;
}

int ppage_select_cb(PtWidget* widget, void*, PtCallbackInfo_t*) {
  auto* tag = static_cast<int*>(QvDecodeUserData(widget, nullptr, '|'));
  if (!tag || *tag < 0 || *tag > 4) return Pt_CONTINUE;
  SelectedFormat = static_cast<int16_t>(*tag);
  // Makes the five buttons act as one choice: the chosen one is set and the other four are
  // cleared, including one the user has just pressed again.
  for (int i = 0; i < 5; ++i)
    if (PtWidget* c = DialW[kChoice + i].widget)
      PtSetResource(c, Pt_ARG_FLAGS, i == SelectedFormat ? long(Pt_SET) : 0L, Pt_SET);
  return Pt_CONTINUE;
}

int ppage_desc_font_cb(PtWidget* widget, void*, PtCallbackInfo_t*) {
  const int font = choose_font(widget);
  // A negative font means the menu was left without a choice.
  if (font < 0 || font == FontNdx) return Pt_CONTINUE;
  FontNdx = static_cast<int16_t>(font);
  show_example();
  return Pt_CONTINUE;
}

// The description is kept in 80 bytes of UTF-8 (a Cyrillic letter takes two): a change that
// would need more is refused at the field, so what it shows is what is kept.
int ppage_desc_verify_cb(PtWidget*, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  // Forty two-byte letters make exactly 80 bytes and pass; forty-one make 82 and are refused.
  if (cb && cb->text && strlen(cb->text) > sizeof DescText - 1) cb->doit = 0;
  return Pt_CONTINUE;
}

int ppage_apply_cb(PtWidget*, void*, PtCallbackInfo_t*) {
  // The text and the rate are read only here, and before close_dialog, which destroys the widgets
  // and clears their pointers.
  if (PtWidget* t = DialW[kText].widget)
    copy_widget_text(DescText, sizeof DescText, PtGetString(t, Pt_ARG_TEXT_STRING));
  if (PtWidget* r = DialW[kRate].widget) UpdateRate = PtGetDouble(r, Pt_ARG_NUMERIC_VALUE);
  close_dialog(SelectedFormat);
  return Pt_CONTINUE;
}

int ppage_cancel_cb(PtWidget*, void*, PtCallbackInfo_t*) {
  close_dialog(-1);
  return Pt_CONTINUE;
}

int ppage_window_cb(PtWidget*, void*, PtCallbackInfo_t* info) {
  auto* we = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (we && we->event_f == Ph_WM_CLOSE) close_dialog(-1);
  return Pt_CONTINUE;
}

// Looks under the run directory first, then lets QvGetAppPath search without one. If neither finds
// the picture, a path is composed anyway, so that the failed opening can name it in the error.
std::string picture_path(const char* picture) {
  char path[512];
  if (QvGetAppPath(path, PW_Run_Dir, "Pict", picture, 1)) return path;
  if (Monitor) QvConsoleMsg(nullptr);
  if (QvGetAppPath(path, nullptr, "Pict", picture, 1)) return path;
  if (Monitor) QvConsoleMsg(nullptr);
  return std::string(PW_Run_Dir) + "/Pict/" + picture;
}

}  // namespace

// Returns the chosen format 0 to 4, -1 for a cancel, or -2 if the picture cannot be opened or
// lacks a needed widget. A null rate or description disables its fields. The description buffer
// must hold 81 bytes.
int disp_plot_page_format_dial(PtWidget* parent, const char* picture, const char* title,
                               const PhPoint_t* position, int format, double* rate,
                               const char* rate_label, int16_t* font_index, char* description,
                               int edit_mode) {
  // Already open: a cancel, which the callers take as nothing chosen.
  if (DialActive) return -1;
  DialRetVal = 0;
  SelectedFormat = static_cast<int16_t>(format >= 0 && format <= 4 ? format : 0);
  UpdateRate = rate ? *rate : 0;
  FontNdx = font_index ? *font_index : 0;
  copy_widget_text(DescText, sizeof DescText, description);
  for (DialWidget& d : DialW) d.widget = nullptr;
  if (!picture || !picture[0]) picture = "plot_page_format.wgtd";
  const std::string path = picture_path(picture);
  ApDBase_t* db = ApOpenDBaseFile(path.c_str());
  if (!db) {
    QvSetErrMsg(25000, path.c_str());
    if (Monitor) QvConsoleMsg(nullptr);
    return -2;
  }
  // Prepared before any widget is created, so the message is ready if one fails; it is emptied
  // once all are there.
  snprintf(PW_err_msg, sizeof PW_err_msg, "Error creating widget from %s", path.c_str());
  char label[129];
  if (!rate_label) {
    rate_label = Qvmsgtxt(26190, label, nullptr, 128);
    if (!rate_label || !rate_label[0]) rate_label = "MSECS";
  }
  bool complete = true;
  for (int i = 0; i < kWidgets; ++i) {
    DialWidget& d = DialW[i];
    PtWidget* under = d.parent < 0 ? nullptr : DialW[d.parent].widget;
    // Apply and cancel then hang directly on the window, which is why a missing button group is
    // not counted as a failure below.
    if (!under && d.parent >= 0) under = DialW[kWindow].widget;  // without the button group
    PtWidget_t* saved = PtSetParentWidget(under);
    PtArg_t a[1];
    int n = 0;
    if (i == kWindow && position) PtSetArg(&a[n++], Pt_ARG_POS, position, 0);
    d.widget = ApCreateWidget(db, d.name, -1, -1, n, a);
    // The previous default parent is put back after each widget, so later creations elsewhere are
    // not placed in this dialog.
    PtSetParentWidget(saved);
    if (!d.widget) {
      // The loop goes on after a missing child but stops without the window, since everything else
      // hangs under it.
      if (i != kButtons) complete = false;
      if (i == kWindow) break;
      continue;
    }
    if (i == kWindow) {
      PtCallback_t cb{ppage_window_cb, nullptr};
      PtSetResource(d.widget, Pt_CB_WINDOW, &cb, 1);
      PtSetResource(d.widget, Pt_ARG_WINDOW_MANAGED_FLAGS, 0L, long(Ph_WM_CLOSE));
      PtSetResource(d.widget, Pt_ARG_WINDOW_NOTIFY_FLAGS, long(Ph_WM_CLOSE), long(Ph_WM_CLOSE));
    } else if (i == kApply) {
      PtAddCallback(d.widget, Pt_CB_ACTIVATE, ppage_apply_cb, nullptr);
    } else if (i == kCancel) {
      PtAddCallback(d.widget, Pt_CB_ACTIVATE, ppage_cancel_cb, nullptr);
    } else if (i >= kChoice && i < kChoice + 5) {
      PtAddCallback(d.widget, Pt_CB_ACTIVATE, ppage_select_cb, nullptr);
      PtSetResource(d.widget, Pt_ARG_FLAGS, i - kChoice == SelectedFormat ? long(Pt_SET) : 0L, Pt_SET);
      // In edit mode the current format is still shown, but neither the buttons nor their labels
      // respond.
      if (edit_mode) disable(d.widget);
    } else if (i >= kLabel && i < kLabel + 5) {
      if (edit_mode) disable(d.widget);
    } else if (i == kRate) {
      char suffix[300];
      cp866_to_unc((std::string(" ") + rate_label).c_str(), suffix, sizeof suffix);
      PtSetResource(d.widget, Pt_ARG_NUMERIC_SUFFIX, suffix, 0);
      // The page keeps only rates above 0.01 ms: the least the field takes is the next one its
      // decimals show.
      double least = 0.01 + std::pow(10.0, -PtGetLong(d.widget, Pt_ARG_NUMERIC_PRECISION));
      // With a precision of 2 the least is 0.01 + 0.01 = 0.02; with a precision of 0 it is 1.01.
      PtSetResource(d.widget, Pt_ARG_NUMERIC_MIN, &least, 0);
      PtSetResource(d.widget, Pt_ARG_NUMERIC_VALUE, &UpdateRate, 0);
      if (!rate) disable(d.widget);
    } else if (i == kFont) {
      if (description)
        PtAddCallback(d.widget, Pt_CB_ACTIVATE, ppage_desc_font_cb, nullptr);
      else
        disable(d.widget);
    } else if (i == kText) {
      PtSetResource(d.widget, Pt_ARG_MAX_LENGTH, 80L, 0);
      PtSetResource(d.widget, Pt_ARG_TEXT_STRING, DescText, 0);
      PtAddCallback(d.widget, Pt_CB_MODIFY_VERIFY, ppage_desc_verify_cb, nullptr);
      if (!description) disable(d.widget);
    } else if (i == kDescLabel) {
      if (!description) disable(d.widget);
    }
  }
  ApCloseDBase(db);
  if (DialW[kWindow].widget)
    PtDialogButtons(DialW[kWindow].widget, DialW[kApply].widget, DialW[kCancel].widget);
  if (!complete) {
    if (Monitor) QvConsoleMsg(nullptr);
    // The parent is not yet blocked and the loop has not started, so destroying the window and
    // clearing the table is enough here.
    if (DialW[kWindow].widget) PtDestroyWidget(DialW[kWindow].widget);
    for (DialWidget& d : DialW) d.widget = nullptr;
    return -2;
  }
  PW_err_msg[0] = '\0';
  PtWidget* window = DialW[kWindow].widget;
  QvInitContainerWidgets(window);
  space_numeric_prefixes(window);
  show_example();
  if (title && title[0]) PtSetResource(window, Pt_ARG_WINDOW_TITLE, title, 0);
  DialParent = parent;
  ParentCursor = QvBlockWidget(parent, Ph_CURSOR_WAIT);
  if (!position) QvSetWindowPos(window, 1, 0);
  PtRealizeWidget(window);
  DialActive = 1;
  while (DialActive) PtProcessEvent();
  // Only apply gives a result of 0 or more; after a cancel the caller's rate, font and description
  // stay untouched.
  if (DialRetVal >= 0) {
    if (font_index) *font_index = FontNdx;
    if (description) copy_widget_text(description, 81, DescText);
    if (rate) *rate = UpdateRate;
  }
  return DialRetVal;
}
