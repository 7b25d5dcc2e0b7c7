// The track parameters dialog: the point a track shows (from a list, the point chooser, or a
// menu asking which), its display units, type, line style and colour, point symbol, legend and
// annotation switches and fitted lines, written into the caller's track on Apply.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "client/codepage.h"
#include "client/msgtext.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "suite/dvlcolorsel.h"
#include "toolkit/dial.h"
#include "toolkit/qvdbpoint.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvlist.h"
#include "toolkit/qvlstyle.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvsymbol.h"
#include "toolkit/qvsymsel.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvunits.h"
#include "trend/common/dialitem.h"
#include "trend/common/trendsave.h"
#include "toolkit/qvwindow.h"
#include "trend/engine/dbdrivers.h"
#include "trend/viewer/curvewatch.h"
#include "trend/viewer/paramdial.h"

namespace trak_dial {
// Edits one track in a modal dialog: disp_trak_parms_dial builds the widgets from a picture, fills
// them from the track and waits in param_run_modal until a callback closes it. Colour, line style
// and symbol are edited in the Temp values, while point, units, type and switches stay in their
// widgets. trak_apply_cb checks the texts and then writes both kinds into the track and the
// caller's buffers; Cancel and the window's close drop them. The state is file-wide, so one dialog
// can be open at a time, and close_dialog ends it by clearing DialActive.
ParamDialEntry DialW[TRAK_DIAL_WIDGETS] = {
    {"trak_dialog", nullptr}, {"trak_assign_label", nullptr}, {"trak_assign_pane", nullptr},
    {"trak_assign", nullptr}, {"trak_type_pane", nullptr}, {"trak_misc_pane", nullptr},
    {"trak_type_label", nullptr}, {"trak_type", nullptr}, {"trak_style_label", nullptr},
    {"trak_color_label", nullptr}, {"trak_line", nullptr}, {"trak_point_symbol_label", nullptr},
    {"trak_point_symbol", nullptr}, {"trak_unit_label", nullptr}, {"trak_unit", nullptr},
    {"trak_legend_toggle", nullptr}, {"trak_anotation_toggle", nullptr},
    {"trak_line_fit_label", nullptr}, {"trak_line_fit", nullptr},
    {"trak_fitted_lines_on", nullptr}, {"trak_line_fit_method_label", nullptr},
    {"trak_line_fit_method", nullptr}, {"trak_buttons", nullptr}, {"trak_apply", nullptr},
    {"trak_cancel", nullptr}};
// One-based number of the track, used in the name of the track's own point list: track 0 looks for
// a file ending in _trak1.dial.
int TrakNum = 0;
// Nonzero while the modal loop runs. Clearing it ends the loop, and the Apply, Cancel and close
// callbacks test it so that they do nothing without an open dialog.
int DialActive = 0;
}  // namespace trak_dial

using namespace trak_dial;

// Filters of the point chooser (empty: every server, group and record).
char SrvrPattern[81] = "";
char GrpPattern[81] = "";
char RecPattern[81] = "";

namespace {

// Indexes into DialW, so the order must match the names there: kUnit is 14 and entry 14 is
// "trak_unit". A name added to one and not the other makes callbacks act on the wrong widgets.
enum {
  kWindow = 0, kAssignLabel, kAssignPane, kAssign, kTypePane, kMiscPane, kTypeLabel, kType,
  kStyleLabel, kColourLabel, kLine, kSymbolLabel, kSymbol, kUnitLabel, kUnit, kLegend,
  kAnnotations, kFitLabel, kFit, kFittedOn, kMethodLabel, kMethod, kButtons, kApply, kCancel
};
// Null before the widget is created, when its creation failed and after the dialog closes, so
// callers test the result.
PtWidget* W(int i) { return DialW[i].widget; }

// Working values of colour, line style and symbol, loaded from the track on opening and written
// back by Apply alone, so Cancel has nothing to undo.
uint32_t TempColor = 0;
int TempStyle = 0;
char TempSymName[49] = "";
// The caller's units buffer, of at least 81 bytes; when null, Apply neither checks nor writes
// units.
char* TempUnitsPtr = nullptr;
char* TempDBRecDefPtr = nullptr;  // DBREC_STRING_SIZE bytes
// The longest designation of a point (three names, the type letter, two indexes): held whole.
constexpr int kDesignation = int(DBREC_STRING_SIZE) - 1;
// 1 after Apply and 0 after Cancel or a close; reset at each opening and returned once the modal
// loop ends.
int TrakDialRetVal = 0;
// The widget blocked while the dialog is open. close_dialog unblocks it with the cursor kept in
// ParentCursor, so both must hold their values until then.
PtWidget* g_parent = nullptr;
unsigned short ParentCursor = 0;
// Owned here: show_symbol replaces it, and close_dialog frees it after the button is destroyed.
QvSymbol* g_symbol = nullptr;  // the image the symbol button shows
DbInfo* g_dbinfo = nullptr;    // the track's point when the dialog opened

// The widget lands under the parent last given to PtSetParentWidget, so the caller sets that
// first. A failed creation is stored as null as well.
PtWidget* create(ApDBase_t* db, int index, int nargs = 0, const PtArg_t* args = nullptr) {
  DialW[index].widget = ApCreateWidget(db, DialW[index].name, -1, -1, nargs, args);
  return DialW[index].widget;
}

// Widgets of a picture are created by class name, so these classes have to be registered before
// the first ApCreateWidget. A name that has no class is passed over.
void register_classes() {
  for (const char* name : {"PtWindow", "PtGroup", "PtPane", "PtLabel", "PtComboBox", "PtLine",
                           "PtButton", "PtToggleButton"}) {
    PtWidgetClassRef_t cls = PtWidgetClassByName(name);
    if (cls) ApAddClass(name, &cls);
  }
}

// The pointer is cleared as well, so a second call, or one with no symbol loaded, does nothing.
void drop_symbol() {
  if (g_symbol) QvFreeSymbol(&g_symbol, 1);
  g_symbol = nullptr;
}

// The symbol of the name on the button (its image when it loads).
void show_symbol(const char* name) {
  PtWidget* b = W(kSymbol);
  if (!b) return;
  QvSymbol* sym = name && *name ? QvLoadSymbol("points", name, nullptr, QV_SYMBOL_IMAGE, 0xFFFFFF, 1, 0) : nullptr;
  if (sym && !sym->image) QvFreeSymbol(&sym, 1);
  // Symbol names are held in CP866 while widget texts are UTF-8, hence the conversion.
  PtSetResource(b, Pt_ARG_TEXT_STRING, Cp866ToUtf8(name ? name : "").c_str(), 0);
  if (sym) {
    PtSetResource(b, Pt_ARG_LABEL_IMAGE, sym->image, 0);
    PtSetResource(b, Pt_ARG_LABEL_TYPE, long(Pt_TEXT_IMAGE), 0);
  }
  drop_symbol();
  g_symbol = sym;
}

// The units list: the units convertible with the point's, the chosen one selected, or the
// chosen units alone (the track's, which Apply then keeps); emptied and ghosted without units.
void fill_units(const char* point_units, const char* chosen) {
  PtWidget* u = W(kUnit);
  if (!u) return;
  if (!point_units || !*point_units) {
    UpdateListWidgetList(u, "", 1, 0, nullptr, nullptr, 20);
    PtSetResource(u, Pt_ARG_TEXT_STRING, "", 0);
    param_ghost(u, true);
    return;
  }
  param_ghost(u, false);
  static char list[UC_TEXT_BUFFER_SIZE];  // the longest list a reply carries
  // The buffer is static and would otherwise still hold the units of the previous call if the
  // query wrote nothing.
  list[0] = '\0';
  char sel[QV_LIST_SEL_TEXT_MAX + 1];
  // Without chosen units the point's own are selected: "bar" with an empty choice selects "bar".
  snprintf(sel, sizeof sel, "%s", chosen && *chosen ? chosen : point_units);
  short pos = 0;
  // Both a failed query and an empty reply lead to the one-item list. For a point in "bar" with
  // "kPa" chosen, that list is just "kPa", so the track's units stay available.
  if (get_uc_info(UC_BASE_UNITS, point_units, nullptr, 0, 0, list, sizeof list) && list[0]) {
    UpdateListWidgetList(u, list, 1, 0, sel, &pos, 20);
  } else {
    snprintf(list, sizeof list, "%s", sel);
    UpdateListWidgetList(u, list, 1, 0, nullptr, nullptr, 20);
  }
}

// The symbol is freed after the widgets that show it, and the table is emptied so that W gives
// null from here on. It runs inside a callback: clearing DialActive lets param_run_modal return,
// and disp_trak_parms_dial then hands back the result stored here.
void close_dialog(int result) {
  if (W(kWindow)) PtUnrealizeWidget(W(kWindow));
  QvUnblockWidget(g_parent, ParentCursor);
  if (W(kWindow)) PtDestroyWidget(W(kWindow));
  for (auto& e : DialW) e.widget = nullptr;
  drop_symbol();
  TrakDialRetVal = result;
  DialActive = 0;
}

// The end is written at text[length], so length must stay below 512. A shorter text keeps its own
// end, and a null widget gives an empty string.
std::string widget_cp866(PtWidget* w, int length) {
  char text[512] = "";
  if (w) unc_to_cp866(PtGetString(w, Pt_ARG_TEXT_STRING), text, sizeof text);
  text[length] = '\0';
  return text;
}

bool is_set(PtWidget* w) { return w && (PtWidgetFlags(w) & Pt_SET); }
// The last argument is the mask: only Pt_SET changes, and other flags such as ghosting stay.
void set(PtWidget* w, bool on) {
  if (w) PtSetResource(w, Pt_ARG_FLAGS, on ? long(Pt_SET) : 0L, long(Pt_SET));
}

// A dialog list file of the installation's Dial directory, or of the trend root's.
bool find_list(const char* name, char* path) {
  // The caller's path must hold 512 bytes, the size given here.
  snprintf(path, 512, "%s/%s/%s", PW_Root_Dir, "Dial", name);
  // With an empty root directory the path would start at "/Dial", so a file found there is not
  // taken and the application search decides.
  if (PW_Root_Dir[0] && access(path, R_OK) == 0) return true;
  return QvGetAppPath(path, PW_Run_Dir[0] ? PW_Run_Dir : nullptr, "Dial", name, 1) != nullptr;
}

// The pop-up menu of a dialog list file; the chosen item's text, or "".
std::string choose_from(PtWidget* widget, const char* path) {
  char* list = make_dial_list_from_file(nullptr, 0, path, nullptr);
  if (!list) return {};
  const char* chosen = QvDialogMenu(widget, nullptr, nullptr, list);
  // Copied before the list is freed, since the chosen text may lie inside it.
  std::string text = chosen ? chosen : "";
  free(list);
  return text;
}

}  // namespace

// ---- What both dialogs use ----------------------------------------------------------------------

int param_dial_path(PtWidget* widget, char* path) {
  // Gives -1 and leaves path alone when the widget names no file, 1 when the file was found, and 0
  // with a path under the run directory when it was not. Callers stop only on a negative result,
  // so with 0 they go on and try that path. The path buffer needs 512 bytes.
  const char* file = widget ? static_cast<const char*>(QvDecodeUserData(widget, nullptr, '@')) : nullptr;
  if (!file || !*file) return -1;
  const std::string name = file;
  if (QvGetAppPath(path, PW_Run_Dir[0] ? PW_Run_Dir : nullptr, "Dial", name.c_str(), 1)) return 1;
  QvConsoleMsg(nullptr);
  snprintf(path, 512, "%s/Dial/%s/%s", PW_Run_Dir, PW_exec_name, name.c_str());
  return 0;
}

// Reads the same file twice: once for the drop-down list, once for the text whose number is the
// code. When the code has no item the list is still filled, the shown text stays as it was and the
// result is 0.
int param_combo_show(PtWidget* combo, int code) {
  char path[512];
  if (!combo || param_dial_path(combo, path) < 0) return 0;
  char* list = make_dial_list_from_file(nullptr, 0, path, nullptr);
  if (list) UpdateListWidgetList(combo, list, 1, 0, nullptr, nullptr, 10);
  free(list);
  char text[256] = "";
  char* texts[1] = {text};
  int number = code;
  if (get_dial_item(path, texts, &number, 'X') != 1) return 0;
  PtSetResource(combo, Pt_ARG_TEXT_STRING, Cp866ToUtf8(text).c_str(), 0);
  return 1;
}

// The reverse of param_combo_show. A missing combo, missing file name or unknown text gives -1,
// which cannot be mistaken for item 0; Apply then leaves the track's value alone.
int param_combo_code(PtWidget* combo) {
  char path[512];
  if (!combo || param_dial_path(combo, path) < 0) return -1;
  int number = -1;
  return dial_item_named(path, PtGetString(combo, Pt_ARG_TEXT_STRING), &number) == 1 ? number : -1;
}

// True means that the caller must stop: the text matches no item, the user has been told and the
// focus is back in the combo. A blocked combo is passed over because nobody could type in it, as
// with the fitting method of a track without a fit.
bool param_combo_refused(PtWidget* combo, PtWidget* window) {
  char path[512];
  if (!combo || (PtWidgetFlags(combo) & Pt_BLOCKED) || param_dial_path(combo, path) < 0)
    return false;
  int number = -1;
  const int named = dial_item_named(path, PtGetString(combo, Pt_ARG_TEXT_STRING), &number);
  // Only 0, a readable list without this text, is a refusal. A negative result is reported on the
  // console and lets Apply go on.
  if (named != 0) {
    if (named < 0) QvConsoleMsg(nullptr);  // no list to take from: the value stays
    return false;
  }
  tell_trend_error(window);
  PtGiveFocus(combo, nullptr);
  return true;
}

// The caller closes the picture with ApCloseDBase. Null means that the failure has already been
// reported.
ApDBase_t* param_open_picture(const char* name) {
  char path[512];
  // When the search finds nothing, the open is still tried under the run directory, so the error
  // message names a full path.
  if (!QvGetAppPath(path, PW_Run_Dir[0] ? PW_Run_Dir : nullptr, "Pict", name, 1))
    snprintf(path, sizeof path, "%s/Pict/%s", PW_Run_Dir, name);
  ApDBase_t* db = ApOpenDBaseFile(path);
  if (!db) {
    QvSetErrMsg(25000, path, ApError());
    QvConsoleMsg(nullptr);
  }
  return db;
}

PtWidget* param_create_window(ApDBase_t* db, const char* name, PtWidget* parent,
                              const PhPoint_t* pos,
                              int (*window_cb)(PtWidget*, void*, PtCallbackInfo_t*)) {
  // The current parent is shared by all widget creation, so it is put back afterwards; later
  // widgets of the caller would otherwise land in the wrong place.
  PtWidget* saved = PtSetParentWidget(parent);
  PtArg_t args[4];
  int n = 0;
  PtCallback_t cb{window_cb, nullptr};
  if (pos) PtSetArg(&args[n++], Pt_ARG_POS, pos, 0);
  PtSetArg(&args[n++], Pt_CB_WINDOW, &cb, 1);
  // Close is both managed and notified: the window manager removes the window itself and the
  // callback is told. trak_window_cb depends on this when it leaves the window undestroyed.
  PtSetArg(&args[n++], Pt_ARG_WINDOW_MANAGED_FLAGS, Pt_TRUE, Ph_WM_CLOSE);
  PtSetArg(&args[n++], Pt_ARG_WINDOW_NOTIFY_FLAGS, Pt_TRUE, Ph_WM_CLOSE);
  PtWidget* window = ApCreateWidget(db, name, -1, -1, n, args);
  PtSetParentWidget(saved);
  return window;
}

void param_run_modal(PtWidget* window, PtWidget* parent, const PhPoint_t* pos, int* active,
                     unsigned short* cursor) {
  if (parent) *cursor = QvBlockWidget(parent, Ph_CURSOR_WAIT);
  // Without a position the window is placed by the toolkit; a given one is only corrected to stay
  // in view. Both happen before realizing, so the window appears in its final place.
  if (!pos) QvSetWindowPos(window, 1, 0);
  else QvKeepInView(window);
  PtRealizeWidget(window);
  *active = 1;
  // Events are handled here until a callback clears *active. The window may be destroyed by then,
  // so nothing after the loop touches it.
  const int modal = PtModalStart();
  while (*active) PtProcessEvent();
  PtModalEnd(modal);
}

void param_ghost(PtWidget* w, bool on) {
  // Pt_GHOST changes the look and Pt_BLOCKED stops the input; they are set and cleared together so
  // that a grey widget is also a dead one.
  constexpr long kGhost = Pt_GHOST | Pt_BLOCKED;
  if (w) PtSetResource(w, Pt_ARG_FLAGS, on ? kGhost : 0L, kGhost);
}

// Stops input while keeping the normal look. The mask covers Pt_GHOST too, so a ghosted widget
// loses its grey look whether on is true or false.
void param_block(PtWidget* w, bool on) {
  if (w) PtSetResource(w, Pt_ARG_FLAGS, on ? long(Pt_BLOCKED) : 0L, long(Pt_GHOST | Pt_BLOCKED));
}

// ---- The dialog ---------------------------------------------------------------------------------

int disp_trak_parms_dial(PtWidget* parent, const char* title, const PhPoint_t* pos,
                         TrakRec* t, int index, char* units, char* designation, int mode) {
  // A second call while the dialog is open gives 0, the same result as Cancel.
  if (DialActive) return 0;
  // The index counts only when no track is passed, and must lie between 0 and GRAPH_TRACKS - 1.
  if (!t && Gr_ptr && index >= 0 && index < GRAPH_TRACKS) t = Gr_ptr->tracks[index];
  if (!t) return 0;
  TrakDialRetVal = 0;
  TrakNum = t->number + 1;
  // Slot numbers start at 1, and 0 means no point: slot 3 reads dbinfos[2]. Anything outside the
  // range leaves g_dbinfo null.
  g_dbinfo = Trnd_ptr && t->slots[0] > 0 && t->slots[0] <= TREND_SLOTS
                 ? Trnd_ptr->dbinfos[t->slots[0] - 1] : nullptr;
  TempUnitsPtr = units;
  TempDBRecDefPtr = designation;
  for (auto& e : DialW) e.widget = nullptr;
  register_classes();
  ApDBase_t* pict = param_open_picture("trak_dialog.wgtd");
  if (!pict) return -1;
  PtWidget* window = param_create_window(pict, DialW[kWindow].name, parent, pos, trak_window_cb);
  DialW[kWindow].widget = window;
  // DialActive is still 0 here, so after a failure, returned as -1, the dialog can be opened
  // again.
  if (!window) {
    QvSetErrMsg(25000, "trak_dialog.wgtd", ApError());
    QvConsoleMsg(nullptr);
    ApCloseDBase(pict);
    return -1;
  }
  PtWidget* saved = PtSetParentWidget(window);
  // The point.
  PtSetParentWidget(window);
  const bool has_point = designation && *designation;
  // The pane is usable only with a mode and a point to start from: mode 2 with an empty
  // designation is shown ghosted.
  if (create(pict, kAssignPane)) param_ghost(W(kAssignPane), !(mode && has_point));
  // A container becomes the current parent when it is created, so the window is set again before
  // each group; otherwise the next group would land inside the last pane.
  PtSetParentWidget(window);
  create(pict, kAssignLabel);
  PtSetParentWidget(W(kAssignPane) ? W(kAssignPane) : window);
  if (create(pict, kAssign)) {
    PtSetResource(W(kAssign), Pt_ARG_TEXT_STRING, Cp866ToUtf8(has_point ? designation : "").c_str(), 0);
    // The mode travels as a number in the callback's data pointer, and trak_dassign_cb casts it
    // back. With mode 0 no callback is added and pressing the button does nothing.
    if (mode) PtAddCallback(W(kAssign), Pt_CB_ACTIVATE, trak_dassign_cb,
                            reinterpret_cast<void*>(intptr_t(mode)));
  }
  // Type, line and symbol.
  PtSetParentWidget(window);
  create(pict, kTypeLabel);
  PtSetParentWidget(window);
  create(pict, kTypePane);
  PtSetParentWidget(W(kTypePane) ? W(kTypePane) : window);
  for (int i : {kSymbolLabel, kStyleLabel, kColourLabel, kType}) create(pict, i);
  TempColor = t->colour;
  TempStyle = t->line_style;
  memcpy(TempSymName, t->symbol, sizeof t->symbol);
  // The track's field is copied byte by byte, so the end is forced here in case the field fills up
  // without one.
  TempSymName[48] = '\0';
  if (PtWidget* line = create(pict, kLine)) {
    // The activate callback needs a selectable widget; without this flag a click on the line would
    // not open the style menu.
    PtSetResource(line, Pt_ARG_FLAGS, long(Pt_SELECTABLE), long(Pt_SELECTABLE));
    // A level sample across the widget.
    PhArea_t area{};
    PtWidgetArea(line, &area);
    // Leaves 4 pixels free at each side at half height: a widget 100 by 20 gets a line from (4,
    // 10) to (96, 10).
    const PhPoint_t ends[2] = {{4, short(area.size.h / 2)}, {short(area.size.w - 4), short(area.size.h / 2)}};
    PtSetResource(line, Pt_ARG_POINTS, ends, 2);
    // A normal click changes the style and the menu button changes the colour; both redraw this
    // sample from TempStyle and TempColor.
    PtAddCallback(line, Pt_CB_ACTIVATE, trak_line_style_cb, t);
    PtAddCallback(line, Pt_CB_MENU, trak_color_cb, t);
    QvChangeWidgetsLineStyle(line, TempStyle, 0x10000, long(TempColor));
  }
  if (create(pict, kSymbol)) PtAddCallback(W(kSymbol), Pt_CB_ACTIVATE, trak_point_symbol_cb, t);
  // Units and switches.
  PtSetParentWidget(window);
  create(pict, kMiscPane);
  PtSetParentWidget(W(kMiscPane) ? W(kMiscPane) : window);
  create(pict, kUnitLabel);
  create(pict, kUnit);
  create(pict, kLegend);
  create(pict, kAnnotations);
  // Fitted lines and the buttons.
  PtSetParentWidget(window);
  for (int i : {kFit, kFittedOn, kMethodLabel, kMethod}) create(pict, i);
  if (create(pict, kButtons)) {
    if (create(pict, kApply)) PtAddCallback(W(kApply), Pt_CB_ACTIVATE, trak_apply_cb, t);
    if (create(pict, kCancel)) PtAddCallback(W(kCancel), Pt_CB_ACTIVATE, trak_cancel_cb, t);
  }
  PtSetParentWidget(saved);
  // The widgets exist by now and no longer need the picture, so it is closed before the modal loop
  // rather than held open for the whole dialog.
  ApCloseDBase(pict);
  QvInitContainerWidgets(window);
  if (title && *title) PtSetResource(window, Pt_ARG_WINDOW_TITLE, title, 0);
  show_symbol(TempSymName);
  // The list is built from the point's units and the track's are selected in it: a point in "bar"
  // shown in "kPa" lists what converts with "bar", with "kPa" chosen. A point without units falls
  // back on the track's.
  if (units && *units) fill_units(g_dbinfo && g_dbinfo->units[0] ? g_dbinfo->units : units, units);
  else fill_units(nullptr, nullptr);
  set(W(kLegend), t->flags & TRK_LEGEND);
  set(W(kAnnotations), t->flags & TRK_ANNOTATIONS);
  set(W(kFittedOn), t->flags & TRK_FIT_RESULTS);
  param_combo_show(W(kType), t->draw_mode);
  // The flag alone is not enough: the fit record must exist too. Apply makes the same test before
  // writing to it.
  if ((t->flags & TRK_LINE_FIT) && t->line_fit) {
    param_combo_show(W(kMethod), t->line_fit->mode);
  } else {
    for (int i : {kFit, kFittedOn, kMethodLabel, kMethod}) param_ghost(W(i), true);
    // Called with code 0 just to fill the list; the text is then emptied. Apply does not refuse
    // the empty text because the combo has been blocked above.
    if (param_combo_show(W(kMethod), 0)) PtSetResource(W(kMethod), Pt_ARG_TEXT_STRING, "", 0);
  }
  g_parent = parent;
  param_run_modal(window, parent, pos, &DialActive, &ParentCursor);
  g_parent = nullptr;
  return TrakDialRetVal;
}

// Changes only the widgets; the caller's designation is written by Apply. Mode 1 picks from a list
// file, mode 2 opens the point chooser and mode 3 first asks by a menu which of the two to use.
int trak_dassign_cb(PtWidget* widget, void* data, PtCallbackInfo_t*) {
  int mode = int(reinterpret_cast<intptr_t>(data));
  char path[512];
  if (mode == 3) {
    const char* file = static_cast<const char*>(QvDecodeUserData(widget, nullptr, '@'));
    const std::string name = file ? file : "";
    if (name.empty() || !find_list(name.c_str(), path)) return Pt_CONTINUE;
    const std::string chosen = choose_from(widget, path);
    if (chosen.empty()) return Pt_CONTINUE;
    // The item's leading number becomes the mode: "2 Chooser" gives 2. A text without a number
    // gives 0, which ends in the last branch and changes nothing.
    mode = atoi(chosen.c_str());
  }
  std::string designation, point_units;
  if (mode == 1) {
    // From the most particular to the most general: for trend "boiler" and track 3 these are
    // boiler_trak3.dial, boiler_trak.dial and trend_trak.dial. The first readable one is used.
    char names[3][512];
    snprintf(names[0], sizeof names[0], "%s/%s/%s_trak%d.dial", PW_Root_Dir, "Dial", TrendName, TrakNum);
    snprintf(names[1], sizeof names[1], "%s/%s/%s_trak.dial", PW_Root_Dir, "Dial", TrendName);
    snprintf(names[2], sizeof names[2], "%s/%s/trend_trak.dial", PW_Root_Dir, "Dial");
    const char* list = nullptr;
    for (const char* name : names) {
      if (access(name, R_OK) == 0) {
        list = name;
        break;
      }
      if (Monitor) {
        QvSetErrMsg(25001, name);
        QvConsoleMsg(nullptr);
      }
    }
    if (!list) return Pt_CONTINUE;
    designation = choose_from(widget, list);
    if (designation.empty()) return Pt_CONTINUE;
    // A list item longer than any designation names no point: cut, it would name another.
    if (designation.size() >= DBREC_STRING_SIZE) {
      QvSetErrMsg(26245, list);
      QvConsoleMsg(nullptr);
      return Pt_CONTINUE;
    }
    DbSelectInfo sel{};
    init_db_select_info_from_dbrec_string(designation.c_str(), &sel, '.');
    // Zeroed first, so a lookup that fills in nothing gives empty units, and the units list is
    // then emptied and ghosted.
    DbInfo info{};
    get_ZarnDBSelectInfo(&sel, &info);
    point_units = info.units;
  } else if (mode == 2) {
    DbSelectInfo sel{};
    // The chooser starts from the point shown in the widget, not the caller's buffer, so an
    // earlier choice that is not yet applied is kept as the starting point.
    if (TempDBRecDefPtr) init_db_select_info_from_dbrec_string(widget_cp866(widget, kDesignation).c_str(), &sel, '.');
    if (DvlDBSelectDialog(widget, 90, nullptr, "TextFont09b", "TextFont09", &sel, SrvrPattern,
                          GrpPattern, "-S", RecPattern, nullptr) != 1)
      return Pt_CONTINUE;
    char text[DBREC_STRING_SIZE];
    make_dbrec_string_from_db_select_info(text, &sel, '.', 1);
    designation = text;
    point_units = sel.units;
  } else {
    return Pt_CONTINUE;
  }
  // Choosing the same point again returns before the units list is rebuilt, which would replace
  // the units the user had picked.
  if (designation == widget_cp866(widget, kDesignation)) return Pt_CONTINUE;
  // A new point starts in its own units, because the old choice may not convert with it.
  fill_units(point_units.c_str(), point_units.c_str());
  PtSetResource(widget, Pt_ARG_TEXT_STRING, Cp866ToUtf8(designation.c_str()).c_str(), 0);
  return Pt_CONTINUE;
}

int trak_line_style_cb(PtWidget* widget, void*, PtCallbackInfo_t*) {
  PtWidget* menu = QvCreateLineStyleMenu(widget, line_style_menu_cb, "", "TextFont09b", 0x10000,
                                         0, 0xFF00, 0, 0);
  if (menu) PtRealizeWidget(menu);
  return Pt_CONTINUE;
}

int line_style_menu_cb(PtWidget* item, void*, PtCallbackInfo_t*) {
  intptr_t len = 0;
  const char* data = item ? static_cast<const char*>(PtGetData(item, Pt_ARG_USER_DATA, &len)) : nullptr;
  if (!data || len <= 0) return Pt_CONTINUE;
  char* end = nullptr;
  const long style = strtol(data, &end, 10);
  // end == data means that no digits were read; strtol gives 0 then, which would pass for style 0.
  // Valid styles run from 0 to QvLineStyleCnt - 1, and the present one needs no redraw.
  if (end == data || style < 0 || style >= QvLineStyleCnt || style == TempStyle) return Pt_CONTINUE;
  TempStyle = int(style);
  if (W(kLine)) QvChangeWidgetsLineStyle(W(kLine), TempStyle, 0x10000, long(TempColor));
  return Pt_CONTINUE;
}

int trak_color_cb(PtWidget* widget, void*, PtCallbackInfo_t*) {
  PtWidget* window = W(kWindow);
  // The dialog is blocked while the selector is open, so Apply or Cancel cannot destroy the line
  // widget that is redrawn afterwards.
  const unsigned short cursor = window ? QvBlockWidget(window, Ph_CURSOR_WAIT) : 0;
  static char texts[5][129];
  static bool fetched = false;
  // The five texts are fetched on the first call and kept for the life of the program, each cut to
  // 128 bytes.
  if (!fetched) {
    const int numbers[5] = {30432, 29935, 29987, 30392, 30241};
    for (int i = 0; i < 5; ++i) snprintf(texts[i], sizeof texts[i], "%s", GetMsg(numbers[i], nullptr));
    fetched = true;
  }
  const int colour = DvlRGBColorSel(window, texts[0], texts[1], texts[2], "helv10b", texts[3],
                                    texts[4], int(TempColor), 0, nullptr);
  // Transparent (-1) is a colour the selector offers, taken as any other.
  if (uint32_t(colour) != TempColor) {
    // Held unsigned like the track's colour, so -1 becomes 0xFFFFFFFF.
    TempColor = uint32_t(colour);
    QvChangeWidgetsLineStyle(widget, TempStyle, 0x10000, long(TempColor));
  }
  if (window) QvUnblockWidget(window, cursor);
  return Pt_CONTINUE;
}

int trak_point_symbol_cb(PtWidget* widget, void*, PtCallbackInfo_t*) {
  char group[QV_SYMBOL_NAME_MAX + 1] = "points";
  char name[QV_SYMBOL_NAME_MAX + 1] = "";
  // The dialog works on a copy, so TempSymName changes only when a different name is confirmed.
  snprintf(name, sizeof name, "%s", TempSymName);
  int colour = 0;
  const int r = QvSymbolSelectDialog(widget, 62, nullptr, nullptr, nullptr, group, name, &colour, nullptr);
  if (r == -1) {
    if (Monitor) QvConsoleMsg(nullptr);
    return Pt_CONTINUE;
  }
  if (r == 1 && strcmp(name, TempSymName) != 0) {
    snprintf(TempSymName, sizeof TempSymName, "%s", name);
    show_symbol(TempSymName);
  }
  return Pt_CONTINUE;
}

// All checks come before the first write: a refused text leaves the track, the caller's buffers
// and the open dialog as they were, and the user can correct it and press Apply again.
int trak_apply_cb(PtWidget*, void* data, PtCallbackInfo_t*) {
  auto* t = static_cast<TrakRec*>(data);
  if (!DialActive || !t) return Pt_CONTINUE;
  // The units typed are kept as typed or refused in words, before anything is applied: a sign
  // without a CP866 code ("м³/ч") was stored as other letters, and a longer text cut.
  std::string units;
  if (TempUnitsPtr && W(kUnit)) {
    // The limit counts the terminator, so 80 bytes of text fit, the number given in the message
    // below.
    const TypedTextResult taken =
        TypedTextToCp866(PtGetString(W(kUnit), Pt_ARG_TEXT_STRING), 81, &units);
    if (taken != kTypedTextTaken) {
      if (taken == kTypedTextNoCode)
        QvSetErrMsg(26110);
      else
        QvSetErrMsg(26111, "80");
      tell_trend_error(W(kWindow));
      return Pt_CONTINUE;
    }
  }
  // The designation shown is taken the same way: never cut or turned into another point's.
  std::string designation;
  if (TempDBRecDefPtr && W(kAssign)) {
    const TypedTextResult taken = TypedTextToCp866(PtGetString(W(kAssign), Pt_ARG_TEXT_STRING),
                                                   DBREC_STRING_SIZE, &designation);
    if (taken != kTypedTextTaken) {
      if (taken == kTypedTextNoCode)
        QvSetErrMsg(26128);
      else
        QvSetErrMsg(26129, std::to_string(kDesignation).c_str());
      tell_trend_error(W(kWindow));
      return Pt_CONTINUE;
    }
  }
  // A draw mode or fitting method typed with a sign without a code is no item: said, not
  // passed over.
  if (param_combo_refused(W(kType), W(kWindow)) || param_combo_refused(W(kMethod), W(kWindow)))
    return Pt_CONTINUE;
  if (TempDBRecDefPtr && W(kAssign) && designation != TempDBRecDefPtr)
    snprintf(TempDBRecDefPtr, DBREC_STRING_SIZE, "%s", designation.c_str());
  const int type = param_combo_code(W(kType));
  // A text without a code gives -1, and the track then keeps its draw mode, as it does for codes
  // above 2.
  if (type >= 0 && type <= 2) t->draw_mode = uint16_t(type);
  t->line_style = int16_t(TempStyle);
  t->colour = TempColor;
  memcpy(t->symbol, TempSymName, sizeof t->symbol);
  if (TempUnitsPtr && W(kUnit)) snprintf(TempUnitsPtr, 81, "%s", units.c_str());
  // Sets or clears one bit and keeps the others: flags 0x05 with bit 0x04 switched off become
  // 0x01. The cast is needed because the arithmetic is done in int.
  auto bit = [&](bool on, uint8_t b) { t->flags = uint8_t(on ? t->flags | b : t->flags & ~b); };
  bit(is_set(W(kLegend)), TRK_LEGEND);
  bit(is_set(W(kAnnotations)), TRK_ANNOTATIONS);
  if ((t->flags & TRK_LINE_FIT) && t->line_fit) {
    const bool on = is_set(W(kFittedOn));
    bit(on, TRK_FIT_RESULTS);
    // The switch is stored twice, in the track's flags and as bit 0x02 of each fitted line, so
    // both are changed together.
    for (FittedLine& l : t->line_fit->lines)
      l.flags0 = uint8_t(on ? l.flags0 | 0x02 : l.flags0 & ~0x02);
    const int method = param_combo_code(W(kMethod));
    if (method == 0 || method == 1) t->line_fit->mode = uint8_t(method);
  }
  // Comes last because it destroys the widgets that the lines above read.
  close_dialog(1);
  return Pt_CONTINUE;
}

int trak_cancel_cb(PtWidget*, void*, PtCallbackInfo_t*) {
  if (DialActive) close_dialog(0);
  return Pt_CONTINUE;
}

// Ends like Cancel, with result 0. With the window's entry cleared, close_dialog skips unrealizing
// and destroying it, but still unblocks the parent, frees the symbol and ends the loop.
int trak_window_cb(PtWidget*, void*, PtCallbackInfo_t* info) {
  auto* we = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (we && we->event_f == Ph_WM_CLOSE && DialActive) {
    DialW[kWindow].widget = nullptr;  // the window manager removes it
    close_dialog(0);
  }
  return Pt_CONTINUE;
}
