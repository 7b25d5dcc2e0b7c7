// The fitted lines and line parameters dialogs: the database links of a track's line fitting
// results (intercepts, the user x value, the lines' intersections) and of each fitted line's
// slope and intercepts, edited in nested copies of a track edit record. Also the point chooser
// for one link and the text of a link's button, which the track more dialog shares.
#include <cstdio>
#include <cstring>

#include "client/codepage.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvdbpoint.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvwindow.h"
#include "trend/builder/curvesmith.h"
#include "trend/engine/dbdrivers.h"

namespace fitted {
// Edits the line fitting links of a track through two working copies, one of the whole track edit
// record and one of a single fitted line in it. Opening a dialog fills its copy and remembers
// where it came from; the callbacks change the copy, apply writes it back to its source, and
// cancel or closing drops it. The line dialog's source is a line inside the fitted copy, so a
// line's changes reach the track's record only when both dialogs are applied. Both dialogs reach
// the point chooser through the same assign function, and button texts are refreshed from the copy
// after a change.
TrakEditRec Tmp_ted;
// Non-null while a record is being edited; assign_fl_data_item refuses result links without it.
TrakEditRec* TED_ptr = nullptr;
TrakEditRec* TED_ptr_original = nullptr;
}  // namespace fitted
TeditLine Tmp_led;
TeditLine* LED_ptr = nullptr;
// When opened from the fitted lines dialog this points into fitted::Tmp_ted.lines, so the line
// dialog must be closed before that copy is given up or refilled for another record.
TeditLine* LED_ptr_original = nullptr;
int CurrLineNdx = 0;
PtWidget* FittedLinesWindow = nullptr;
PtWidget* LineParamsWindow = nullptr;

namespace {

// The result link buttons by link number (0 and 3 have none).
const char* const kResultButtons[11] = {nullptr,    "fl_xmin",  "fl_xmax",  nullptr,
                                        "fl_xuser", "fl_1_2_x", "fl_1_2_y", "fl_1_3_x",
                                        "fl_1_3_y", "fl_2_3_x", "fl_2_3_y"};
// The position here is the index into the line's links and states. lp_assign_cb takes that index
// from the button's tag instead, so tags and positions have to agree.
const char* const kLineButtons[5] = {"l_slope", "l_ymin", "l_ymax", "l_yzero", "l_yuser"};

// One of the two dialogs: its window, the window it blocks and that window's cursor.
struct Opened {
  // A reference to the global window pointer, so setting or clearing it here is what the display
  // functions see when they test whether the dialog is open.
  PtWidget*& window;
  PtWidget* blocked = nullptr;
  unsigned short cursor = 0;
};
Opened Fitted{FittedLinesWindow};
Opened Params{LineParamsWindow};

// A widget without a tag gives -1, which the range checks of the callers turn away.
int tag_of(PtWidget* widget) {
  auto* tag = static_cast<int*>(QvDecodeUserData(widget, nullptr, '|'));
  return tag ? *tag : -1;
}

// The window that realizes blocks the window it was opened from (else the trend window).
void block_opener(Opened& d, PtWidget* window, PtWidget* opener) {
  // This runs from the setup callback, so after ApLinkWindow a non-null global tells the display
  // function that the window exists.
  d.window = window;
  d.blocked = opener ? opener : TrendWindow;
  d.cursor = QvBlockWidget(d.blocked, Ph_CURSOR_WAIT);
}

void unblock_opener(Opened& d) {
  // The opener may have been destroyed in the meantime, so it is unblocked only if still alive.
  if (d.blocked && PtWidgetIsAlive(d.blocked)) QvUnblockWidget(d.blocked, d.cursor);
  d.blocked = nullptr;
  d.window = nullptr;
}

void close_window(Opened& d) {
  PtWidget* window = d.window;
  if (!window) return;
  // The pointer is cleared before the window is destroyed, so another close call finds nothing to
  // do.
  unblock_opener(d);
  PtDestroyWidget(window);
}

void bind(PtWidget* window, const char* name, PtCallbackF_t cb, long reason = Pt_CB_ACTIVATE) {
  if (PtWidget* w = ApGetWidgetPtr(window, name)) PtAddCallback(w, reason, cb, nullptr);
}

// The buttons of the fitted lines copy.
void show_fitted_lines() {
  PtWidget* w = FittedLinesWindow;
  const TrakEditRec& r = fitted::Tmp_ted;
  if (PtWidget* value = ApGetWidgetPtr(w, "fl_xuser_val")) PtSetResource(value, Pt_ARG_NUMERIC_VALUE, &r.user_x, 0);
  // The first line button's text numbers the line; the others change its last character.
  char format[61], text[128], utf8[256];
  Qvmsgtxt(26160, format, nullptr, 60);
  snprintf(text, sizeof text, "%s", format);
  if (char* at = strstr(format, "%s")) {
    *at = '\0';
    snprintf(text, sizeof text, "%s1%s", format, at + 2);
  }
  const char* const names[3] = {"fl_line1", "fl_line2", "fl_line3"};
  for (int line = 0; line < 3; ++line) {
    if (line > 0 && text[0]) text[strlen(text) - 1] = static_cast<char>('1' + line);
    cp866_to_unc(text, utf8, sizeof utf8);
    if (PtWidget* button = ApGetWidgetPtr(w, names[line])) PtSetResource(button, Pt_ARG_TEXT_STRING, utf8, 0);
  }
  for (int link = 0; link < 11; ++link)
    if (kResultButtons[link])
      update_assignment_button_text(ApGetWidgetPtr(w, kResultButtons[link]), r.result_states[link],
                                    &r.results[link]);
}

void show_line_params() {
  for (int link = 0; link < 5; ++link)
    update_assignment_button_text(ApGetWidgetPtr(LineParamsWindow, kLineButtons[link]),
                                  Tmp_led.states[link], &Tmp_led.links[link]);
}

int fl_assign_cb(PtWidget* widget, void*, PtCallbackInfo_t*) {
  const int tag = tag_of(widget);
  // The line number -1 selects the track's result links rather than those of a fitted line.
  if (tag >= 0 && tag <= 10) assign_fl_data_item(-1, tag, widget);
  return Pt_CONTINUE;
}

int fl_xuser_val_cb(PtWidget*, void*, PtCallbackInfo_t* info) {
  if (info && info->cbdata && info->reason == Pt_CB_NUMERIC_CHANGED)
    fitted::Tmp_ted.user_x = static_cast<PtNumericFloatCallback_t*>(info->cbdata)->numeric_value;
  return Pt_CONTINUE;
}

int line_params_button_cb(PtWidget* widget, void*, PtCallbackInfo_t*) {
  const int tag = tag_of(widget);
  if (tag < 0 || tag > 2) return Pt_CONTINUE;
  CurrLineNdx = tag;
  disp_line_params_dialog(widget, FittedLinesWindow, tag, &fitted::Tmp_ted.lines[tag]);
  return Pt_CONTINUE;
}

int fl_apply_cb(PtWidget*, void*, PtCallbackInfo_t*) {
  // The copy must be written back before closing, because closing clears the pointer to the
  // original. A line dialog still open is closed without being applied.
  if (fitted::TED_ptr_original) *fitted::TED_ptr_original = fitted::Tmp_ted;
  close_fitted_lines_dialog();
  return Pt_CONTINUE;
}

int fl_cancel_cb(PtWidget*, void*, PtCallbackInfo_t*) {
  close_fitted_lines_dialog();
  return Pt_CONTINUE;
}

int lp_assign_cb(PtWidget* widget, void*, PtCallbackInfo_t*) {
  const int tag = tag_of(widget);
  if (tag >= 0 && tag <= 4) assign_fl_data_item(CurrLineNdx, tag, widget);
  return Pt_CONTINUE;
}

int line_params_apply_cb(PtWidget*, void*, PtCallbackInfo_t*) {
  if (LED_ptr_original) *LED_ptr_original = Tmp_led;
  close_line_params_dialog();
  return Pt_CONTINUE;
}

int line_params_cancel_cb(PtWidget*, void*, PtCallbackInfo_t*) {
  close_line_params_dialog();
  return Pt_CONTINUE;
}

int fitted_lines_dialog_setup(PtWidget* window, void* data, PtCallbackInfo_t*) {
  block_opener(Fitted, window, static_cast<PtWidget*>(data));
  QvInitContainerWidgets(window);
  space_numeric_prefixes(window);
  for (const char* name : kResultButtons)
    if (name) bind(window, name, fl_assign_cb);
  bind(window, "fl_xuser_val", fl_xuser_val_cb, Pt_CB_NUMERIC_CHANGED);
  for (const char* name : {"fl_line1", "fl_line2", "fl_line3"}) bind(window, name, line_params_button_cb);
  bind(window, "fl_apply", fl_apply_cb);
  bind(window, "fl_cancel", fl_cancel_cb);
  PtDialogButtons(window, ApGetWidgetPtr(window, "fl_apply"), ApGetWidgetPtr(window, "fl_cancel"));
  close_on_wm_close(window, close_fitted_lines_dialog);
  QvKeepInView(window);
  return Pt_CONTINUE;
}

int line_params_dialog_setup(PtWidget* window, void* data, PtCallbackInfo_t*) {
  block_opener(Params, window, static_cast<PtWidget*>(data));
  QvInitContainerWidgets(window);
  for (const char* name : kLineButtons) bind(window, name, lp_assign_cb);
  bind(window, "l_apply", line_params_apply_cb);
  bind(window, "l_cancel", line_params_cancel_cb);
  PtDialogButtons(window, ApGetWidgetPtr(window, "l_apply"), ApGetWidgetPtr(window, "l_cancel"));
  close_on_wm_close(window, close_line_params_dialog);
  QvKeepInView(window);
  return Pt_CONTINUE;
}

}  // namespace

int disp_fitted_lines_dialog(PtWidget*, PtWidget* parent, TrakEditRec* record) {
  if (!record) return 1;
  // The copy is refilled even if the dialog is already open, so changes not yet applied for the
  // previous record are dropped.
  fitted::Tmp_ted = *record;
  fitted::TED_ptr = &fitted::Tmp_ted;
  fitted::TED_ptr_original = record;
  // A re-targeted dialog drops the line it was editing with the copy it came from.
  close_line_params_dialog();
  // An open window is reused: it is not set up again, and the opener it blocked first stays the
  // blocked one.
  if (!FittedLinesWindow) ApLinkWindow(nullptr, "fitted_lines", fitted_lines_dialog_setup, parent);
  if (FittedLinesWindow) show_fitted_lines();
  return 1;
}

int disp_line_params_dialog(PtWidget*, PtWidget* parent, int line, TeditLine* block) {
  if (!block || line < 0 || line > 2) return 1;
  CurrLineNdx = line;
  Tmp_led = *block;
  LED_ptr = &Tmp_led;
  LED_ptr_original = block;
  if (!LineParamsWindow) ApLinkWindow(nullptr, "line_params", line_params_dialog_setup, parent);
  if (LineParamsWindow) show_line_params();
  return 1;
}

void close_fitted_lines_dialog() {
  // The inner dialog goes first: its source lies in the fitted copy, and the window it may have
  // blocked is the one closed next.
  close_line_params_dialog();
  close_window(Fitted);
  fitted::TED_ptr = fitted::TED_ptr_original = nullptr;
}

void close_line_params_dialog() {
  close_window(Params);
  LED_ptr = LED_ptr_original = nullptr;
}

int assign_fl_data_item(int line, int link, PtWidget* button) {
  if (line >= 0 && line <= 2 && link >= 0 && link <= 4 && LED_ptr) {
    int16_t changed = 0;
    const int result = choose_db_link(button, DBSEL_AT_POSITION, "-SL", &Tmp_led.links[link],
                                      &Tmp_led.states[link], &changed);
    if (changed) {
      // The flag is raised and not lowered here, so choosing the same point again later keeps an
      // earlier change on record.
      Tmp_led.changed[link] = 1;
      update_assignment_button_text(button, Tmp_led.states[link], &Tmp_led.links[link]);
    }
    return result;
  }
  if (line < 0 && link >= 0 && link <= 10 && fitted::TED_ptr) {
    TrakEditRec& r = fitted::Tmp_ted;
    int16_t changed = 0;
    const int result = choose_db_link(button, DBSEL_AT_POSITION, "-SL", &r.results[link],
                                      &r.result_states[link], &changed);
    if (changed) {
      r.result_changed[link] = 1;
      update_assignment_button_text(button, r.result_states[link], &r.results[link]);
    }
    return result;
  }
  return 0;
}

void update_assignment_button_text(PtWidget* button, int state, const DbSelectInfo* s) {
  if (!button) return;
  char text[512], utf8[1024];
  const int type = s ? s->type_index : 0;
  // State 1 means the link holds a point; any other state shows message 25012 instead. A type
  // index outside rec_type_mnem prints as '?'.
  if (state == 1 && s)
    snprintf(text, sizeof text, "%s %s %c %s", s->server, s->group,
             type >= 0 && type < static_cast<int>(strlen(rec_type_mnem)) ? rec_type_mnem[type] : '?',
             s->record);
  else
    Qvmsgtxt(25012, text, nullptr, 80);
  cp866_to_unc(text, utf8, sizeof utf8);
  PtSetResource(button, Pt_ARG_TEXT_STRING, utf8, 0);
}

namespace {
int wm_close_cb(PtWidget*, void* close, PtCallbackInfo_t* info) {
  auto* we = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  // The close function travels as the callback's data pointer and is cast back here; other window
  // events pass by without effect.
  if (we && we->event_f == Ph_WM_CLOSE && close) reinterpret_cast<void (*)()>(close)();
  return Pt_CONTINUE;
}
}  // namespace

void close_on_wm_close(PtWidget* window, void (*close)()) {
  PtCallback_t c{wm_close_cb, reinterpret_cast<void*>(close)};
  PtSetResource(window, Pt_CB_WINDOW, &c, 1);
  // Takes closing away from the window manager and asks for a notification instead, so the window
  // goes only through the close function, which also unblocks the opener.
  PtSetResource(window, Pt_ARG_WINDOW_MANAGED_FLAGS, 0L, long(Ph_WM_CLOSE));
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, long(Ph_WM_CLOSE), long(Ph_WM_CLOSE));
}

// Adds the button's offset in its parent to the parent's own offset: a button at (10, 5) in a
// parent at (100, 40) gives (110, 45). Without a button the result is (0, 0).
PhPoint_t chooser_position(PtWidget* button) {
  PhArea_t a{}, pa{};
  if (button) PtWidgetArea(button, &a);
  if (button && PtWidgetParent(button)) PtWidgetArea(PtWidgetParent(button), &pa);
  return PhPoint_t{static_cast<short>(a.pos.x + pa.pos.x), static_cast<short>(a.pos.y + pa.pos.y)};
}

// Result 1 stores the chosen point, -2 marks the link as having none, and any other result leaves
// everything as it was. *changed is only ever set to 1, so the caller must start it at 0.
int choose_db_link(PtWidget* button, unsigned flags, const char* filter, DbSelectInfo* selection,
                   int16_t* state, int16_t* changed) {
  // The stored selection is offered as the starting point only while the link is in force;
  // otherwise the chooser starts blank.
  DbSelectInfo chosen = *state == 1 ? *selection : DbSelectInfo{};
  chosen.flags = 1;
  const PhPoint_t pos = chooser_position(button);
  const int result = DvlDBSelectDialog(button, flags, &pos, "TextFont09b", "TextFont09", &chosen,
                                       SrvrPattern, GrpPattern, filter, RecPattern, nullptr);
  if (result == -2) {
    if (*state != -2) *changed = 1;
    *state = -2;
  } else if (result == 1) {
    if (*state != 1) *changed = 1;
    // Must be read before the state is overwritten. A link that held no point takes the selection
    // without comparing, while one that did counts as changed only if the point differs.
    const bool was = *state == 1;
    *state = 1;
    if (!was || changed_db_selection(&chosen, selection)) {
      *selection = chosen;
      *changed = 1;
    }
  }
  return result;
}
