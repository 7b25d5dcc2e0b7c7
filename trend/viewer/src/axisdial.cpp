// The axis parameters dialog: one axis of the current graph with its current track edited in
// copies; Apply writes them back (re-assigning the track's point when the track dialog chose
// another), rescales and redraws the graph.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "client/codepage.h"
#include "client/numtext.h"
#include "trend/common/limitsorder.h"
#include "trend/common/textlimit.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "suite/dvlcolorsel.h"
#include "toolkit/dial.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvtime.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvunits.h"
#include "toolkit/qvwindow.h"
#include "trend/common/mcontext.h"
#include "trend/common/trenddefaults.h"
#include "trend/common/trendsave.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendlayout.h"
#include "trend/engine/trendretrieve.h"
#include "trend/viewer/curvewatch.h"
#include "trend/viewer/paramdial.h"

namespace axis_dial {
// Each entry's position is its index in the enum below, so the two change together: axis_major_int
// is entry 14 and kMajor is 14. The names are also the keys by which the widgets are found in the
// pictures; entries 16 to 27 are looked up with a prefix, see draw_scaling_picture. A null widget
// means not created, which the code using these entries allows for.
ParamDialEntry DialW[AXIS_DIAL_WIDGETS] = {
    {"axis_dialog", nullptr}, {"axis_ticks_info", nullptr}, {"trak_info_button", nullptr},
    {"axis_scaling_info", nullptr}, {"axis_title_info", nullptr}, {"axis_colors_info", nullptr},
    {"axis_ticks_label", nullptr}, {"axis_scaling_label", nullptr}, {"axis_title_label", nullptr},
    {"axis_colors_label", nullptr}, {"axis_buttons", nullptr}, {"axis_done", nullptr},
    {"axis_apply", nullptr}, {"axis_cancel", nullptr}, {"axis_major_int", nullptr},
    {"axis_minor_int", nullptr}, {"scale_type", nullptr}, {"scale_method", nullptr},
    {"scale_inverted", nullptr}, {"scale_precision", nullptr}, {"scale_eumin_label", nullptr},
    {"scale_eumax_label", nullptr}, {"scale_eurange_label", nullptr},
    {"scale_eumin_title", nullptr}, {"scale_eumax_title", nullptr}, {"scale_eumin", nullptr},
    {"scale_eumax", nullptr}, {"scale_eurange", nullptr}, {"axis_title_on", nullptr},
    {"axis_auto_title", nullptr}, {"axis_title", nullptr}, {"axis_colors_auto", nullptr},
    {"axis_lines_color_label", nullptr}, {"axis_lines_color", nullptr},
    {"axis_text_color_label", nullptr}, {"axis_text_color", nullptr}};
// Track edits collect here until Apply. It is a plain struct copy, so its line_fit still points at
// the live track's record; keep_fit and restore_fit exist for that reason.
TrakRec TempTrak;
// Eighty bytes and the NUL, in CP866; the track dialog writes new units straight into it when
// applied.
char TempUnits[81];
DbSelectInfo TempDBSel;
// Built from TempDBSel on opening in the same way as read_axis_dialog builds its comparison
// string, so a difference between the two means another point was chosen.
char NewDBRecDef[DBREC_STRING_SIZE];
int DialActive = 0;
}  // namespace axis_dial

using namespace axis_dial;

namespace {

// Indexes into DialW. The explicit values 9 and 25 jump over labels and titles that are created by
// loops and not addressed by name.
enum {
  kWindow = 0, kTicks, kTrakInfo, kScaling, kTitleInfo, kColours, kTicksLabel, kColoursLabel = 9,
  kButtons, kDone, kApply, kCancel, kMajor, kMinor, kType, kMethod, kInverted, kPrecision,
  kMin = 25, kMax, kRange, kTitleOn, kAutoTitle, kTitle, kColoursAuto, kLinesLabel, kLines,
  kTextLabel, kText
};
PtWidget* W(int i) { return DialW[i].widget; }
PtWidget* g_parent = nullptr;
// The cursor the parent had before it was blocked, filled in by param_run_modal and handed back in
// close_dialog.
unsigned short ParentCursor = 0;
// Nonzero while the limits are edited as date and time text instead of numbers. update_axis_dialog
// sets it, and showing, checking and reading the limits must agree on it.
int g_time_scale = 0;

// An axis may point at a scaling other than its own. Display and Apply both go through here, so
// the scaling shown is the one written.
ScalingInfo* scaling_of(AxisRec* a) { return a->in_use ? a->in_use : &a->scaling; }
// Relies on TempTrak being zeroed when the dialog opens: without a track its flags hold no
// TRK_IN_USE.
bool has_track() { return TempTrak.flags & TRK_IN_USE; }

// Creates the widget under the current parent, which the caller has to set first, and records it
// in DialW. The result is NULL when the creation fails, and callers test it before attaching
// callbacks.
PtWidget* create(ApDBase_t* db, int index, int nargs = 0, const PtArg_t* args = nullptr) {
  DialW[index].widget = ApCreateWidget(db, DialW[index].name, -1, -1, nargs, args);
  return DialW[index].widget;
}

// Makes the widget classes used by the pictures known to the Ap library before widgets are created
// from them. A class not found by name is passed over.
void register_classes() {
  for (const char* name : {"PtWindow", "PtGroup", "PtPane", "PtLabel", "PtComboBox",
                           "PtNumericInteger", "PtNumericFloat", "PtButton", "PtOnOffButton",
                           "PtText"}) {
    PtWidgetClassRef_t cls = PtWidgetClassByName(name);
    if (cls) ApAddClass(name, &cls);
  }
}

// Units are held in CP866 while the widgets take UTF-8.
std::string shown_units() { return Cp866ToUtf8(TempUnits); }

void show_value(PtWidget* w, double value, bool suffix) {
  if (!w) return;
  if (suffix) PtSetResource(w, Pt_ARG_NUMERIC_SUFFIX, shown_units().c_str(), 0);
  PtSetResource(w, Pt_ARG_NUMERIC_VALUE, &value, 0);
}

// A time limit goes out as text such as 05/03/24 14:30:00.000 and comes back through
// get_double_time in read_axis_dialog; another format here must remain readable there. Other
// limits are numbers with the units as suffix.
void show_limit(PtWidget* w, double value) {
  if (!w) return;
  if (g_time_scale) {
    char text[81];
    Qvdstrftime(text, sizeof text, "%d/%m/%y %H:%M:%S.ttt", 't', value);
    PtSetResource(w, Pt_ARG_TEXT_STRING, text, 0);
  } else {
    show_value(w, value, true);
  }
}

// Fill and arm colour are set alike so that the button keeps its colour while pressed.
void show_colour(PtWidget* w, uint32_t colour) {
  if (!w) return;
  PtSetResource(w, Pt_ARG_FILL_COLOR, long(colour), 0);
  PtSetResource(w, Pt_ARG_ARM_COLOR, long(colour), 0);
}

void show_axis_colours(const AxisRec* a, bool ghosted) {
  show_colour(W(kLines), a->line_colour);
  show_colour(W(kText), a->text_colour);
  param_ghost(W(kLines), ghosted);
  param_ghost(W(kText), ghosted);
}

// With the track's colours in force both buttons show the one track colour and are ghosted. The
// axis' own two colours stay in its record and return when the option is switched off.
void show_track_colour(uint32_t colour) {
  show_colour(W(kLines), colour);
  show_colour(W(kText), colour);
  param_ghost(W(kLines), true);
  param_ghost(W(kText), true);
}

// The axis' field and its DB info (NULL when none).
QvField* axis_field(AxisRec* a, DbInfo** db) {
  if (db) *db = nullptr;
  GraphRec* g = Gr_ptr;
  if (!g || !Trnd_ptr) return nullptr;
  int slot = 0;
  if (a->kind == 1 || a->kind == 2) {
    // An independent axis finds its field by half and kind, the half coming from Gr_id: 1 gives
    // the second row, any other value the first. A dependent axis uses the first slot of its
    // current track.
    slot = g->slots[Gr_id == 1 ? 1 : 0][a->kind];
  } else if (TrakRec* t = get_axis_current_trak(g, a->number, nullptr)) {
    slot = t->slots[0];
  }
  // Slots count from 1 and 0 means none, so slot 3 is fields[2]. The check also keeps the index
  // inside the tables.
  if (slot <= 0 || slot > TREND_SLOTS) return nullptr;
  if (db) *db = Trnd_ptr->dbinfos[slot - 1];
  return Trnd_ptr->fields[slot - 1];
}

// Ends the dialog for every way out. The parent is unblocked before the window is destroyed, the
// table is cleared so no callback finds a dead widget, and clearing DialActive lets
// param_run_modal return. After a close by the window manager the window entry is already NULL and
// both window calls are skipped.
void close_dialog() {
  if (W(kWindow)) PtUnrealizeWidget(W(kWindow));
  QvUnblockWidget(g_parent, ParentCursor);
  if (W(kWindow)) PtDestroyWidget(W(kWindow));
  for (auto& e : DialW) e.widget = nullptr;
  DialActive = 0;
}

// The graph rescaled and drawn again after Apply.
void redraw_graph() {
  GraphRec* g = Gr_ptr;
  if (!g || !Trnd_ptr) return;
  // The data must be rescaled to the changed limits first, since the drawing below uses the
  // result.
  rescale_graph_data(g, Trnd_ptr->fields, Trnd_ptr->readinfos, Trnd_ptr->dbinfos);
  McStart();
  draw_graph(g, Trnd_ptr->fields, nullptr);
  update_graph_display(g, 1, 0, nullptr, Trnd_ptr->fields, Trnd_ptr->readinfos,
                       Trnd_ptr->dbinfos, nullptr);
  McStop();
}

// Set by read_axis_dialog when the track moved to another point, and read by axis_apply_cb after
// the dialog is closed to decide whether data must be retrieved.
bool g_reassigned = false;

// The line-fitting record of the track when the dialog opened: the track dialog changes its
// method and its lines' shown marks in place, which Cancel puts back.
LineFitStruct* g_fit = nullptr;
uint8_t g_fit_mode = 0;
uint8_t g_fit_lines[3] = {};

// Remembers the live record, not a copy of it. A track without line fitting leaves g_fit NULL,
// which makes restore_fit do nothing.
void keep_fit(TrakRec* t) {
  g_fit = t && (t->flags & TRK_LINE_FIT) ? t->line_fit : nullptr;
  if (!g_fit) return;
  g_fit_mode = g_fit->mode;
  for (int k = 0; k < 3; ++k) g_fit_lines[k] = g_fit->lines[k].flags0;
}

void restore_fit() {
  if (!g_fit) return;
  g_fit->mode = g_fit_mode;
  for (int k = 0; k < 3; ++k) g_fit->lines[k].flags0 = g_fit_lines[k];
  // Forgotten once put back, so a second call changes nothing.
  g_fit = nullptr;
}

// The fields hold what the axis record and the trend file hold: intervals 0 to
// AXIS_INTERVALS_MAX, a precision of 0 to SCALE_DECIMALS_MAX as CurveSmith takes it.
void field_limits() {
  auto within = [](PtWidget* w, long high) {
    if (!w) return;
    // The picture's own limits are narrowed, not widened: a minimum of -5 becomes 0, while a
    // minimum of 2 stays 2.
    PtSetResource(w, Pt_ARG_NUMERIC_MIN, std::max(0L, PtGetLong(w, Pt_ARG_NUMERIC_MIN)), 0);
    PtSetResource(w, Pt_ARG_NUMERIC_MAX, std::min(high, PtGetLong(w, Pt_ARG_NUMERIC_MAX)), 0);
  };
  within(W(kMajor), AXIS_INTERVALS_MAX);
  within(W(kMinor), AXIS_INTERVALS_MAX);
  within(W(kPrecision), SCALE_DECIMALS_MAX);
}

}  // namespace

int draw_scaling_picture(PtWidget* group, int time_scale) {
  const char* picture = time_scale ? "scaling_rt.wgtp" : "scaling_num.wgtp";
  // The pictures hold the same widgets under prefixed names: scale_type is rtscale_type in the
  // time picture and nscale_type in the numeric one. Either way the widget lands in the same DialW
  // entry, so the rest of the dialog need not know which picture was used.
  const char* prefix = time_scale ? "rt" : "n";
  register_classes();
  ApDBase_t* db = param_open_picture(picture);
  if (!db) return 0;
  PtWidget* saved = PtSetParentWidget(group);
  for (int i = kType; i <= kRange; ++i) {
    // Widgets already present are kept, so the picture fills in just the missing entries.
    if (DialW[i].widget) continue;
    char name[64];
    snprintf(name, sizeof name, "%s%s", prefix, DialW[i].name);
    DialW[i].widget = ApCreateWidget(db, name, -1, -1, 0, nullptr);
    // Creating a container makes it the current parent, so the group is set again or the next
    // widget would land inside the last one.
    PtSetParentWidget(group);
  }
  PtSetParentWidget(saved);
  ApCloseDBase(db);
  if (W(kMethod)) PtAddCallback(W(kMethod), Pt_CB_SELECTION, scale_method_cb, nullptr);
  return 1;
}

void update_axis_dialog(AxisRec* a, TrakRec* t) {
  if (!a) return;
  ScalingInfo* s = scaling_of(a);
  // Set before the limits are shown, because show_limit chooses between text and number by it.
  g_time_scale = s->flags & SCL_TIME;
  if (W(kMajor)) PtSetResource(W(kMajor), Pt_ARG_NUMERIC_VALUE, long(a->major), 0);
  if (W(kMinor)) PtSetResource(W(kMinor), Pt_ARG_NUMERIC_VALUE, long(a->minor), 0);
  // A type found in the list is shown but ghosted, so the user cannot change it here.
  if (param_combo_show(W(kType), s->type)) param_ghost(W(kType), true);
  param_combo_show(W(kMethod), s->method);
  // A scaling marked as linked within its half keeps its method; the field is there to be read.
  param_ghost(W(kMethod), s->flags & SCL_HALF_LINKED);
  if (W(kInverted)) PtSetResource(W(kInverted), Pt_ARG_ONOFF_STATE, long((s->flags & SCL_INVERTED) != 0), 0);
  // The independent axis of a half that is not X-Y runs the way the graph scrolls: its
  // direction is set from the graph each time the trend is laid out, not kept from here.
  const GraphRec* g = Gr_ptr;
  param_ghost(W(kInverted), a->kind != 0 && g && (a->half == 0 || a->half == 1) && !g->xy[a->half]);
  if (W(kPrecision)) PtSetResource(W(kPrecision), Pt_ARG_NUMERIC_VALUE, long(s->decimals), 0);
  show_limit(W(kMin), s->user_min);
  show_limit(W(kMax), s->user_max);
  // The limits can be typed under method 0, the fixed scale, and are ghosted for the other
  // methods. scale_method_cb applies the same rule when the method is changed.
  param_ghost(W(kMin), s->method != 0);
  param_ghost(W(kMax), s->method != 0);
  show_value(W(kRange), s->user_third, true);
  param_ghost(W(kRange), false);
  if (W(kTitleOn)) PtSetResource(W(kTitleOn), Pt_ARG_ONOFF_STATE, long((a->flags & AX_TITLE_SHOWN) != 0), 0);
  if (W(kAutoTitle)) PtSetResource(W(kAutoTitle), Pt_ARG_ONOFF_STATE, long((a->flags & AX_AUTO_TITLE) != 0), 0);
  if (W(kTitle)) {
    PtSetResource(W(kTitle), Pt_ARG_TEXT_STRING, a->title.text, 0);
    // Blocked rather than ghosted, so that an automatic title stays readable.
    param_block(W(kTitle), a->flags & AX_AUTO_TITLE);
  }
  if (W(kColoursAuto)) {
    PtSetResource(W(kColoursAuto), Pt_ARG_ONOFF_STATE, long((a->flags & AX_TRACK_COLOURS) != 0), 0);
    param_ghost(W(kColoursAuto), a->kind != 0);
  }
  // The track's colour comes from the copy passed in. Without a track the axis' own colours are
  // shown and can be edited, even when the flag is set.
  if (t && (a->flags & AX_TRACK_COLOURS)) show_track_colour(t->colour);
  else show_axis_colours(a, false);
  // Clears the Pt_SET bit alone, the mask leaving the other flags as they are, so that neither
  // colour button appears pressed in.
  for (int i : {kLines, kText})
    if (W(i)) PtSetResource(W(i), Pt_ARG_FLAGS, 0L, long(Pt_SET));
}

// Writes the dialog's copies and fields to the live axis, track and field. The order matters: the
// track and its point come first because they decide which field gets the units, the title and the
// scale type, and the flags are stored before the title and colours that depend on them. The
// widgets must still exist, so it runs before close_dialog.
void read_axis_dialog(AxisRec* a) {
  if (!a || !Trnd_ptr || !Gr_ptr) return;
  GraphRec* g = Gr_ptr;
  ScalingInfo* s = scaling_of(a);
  QvField* field = nullptr;
  TrakRec* t = a->kind == 0 ? get_axis_current_trak(g, a->number, nullptr) : nullptr;
  bool units_changed = false;
  g_reassigned = false;
  if (t && has_track()) {
    t->draw_mode = TempTrak.draw_mode;
    t->line_style = TempTrak.line_style;
    t->colour = TempTrak.colour;
    // These three marks come from the copy; the others, such as TRK_IN_USE and TRK_LINE_FIT, keep
    // the live track's value.
    constexpr uint8_t kCopied = TRK_LEGEND | TRK_ANNOTATIONS | TRK_FIT_RESULTS;
    t->flags = uint8_t((t->flags & ~kCopied) | (TempTrak.flags & kCopied));
    if (memcmp(t->symbol, TempTrak.symbol, sizeof t->symbol) != 0) {
      memcpy(t->symbol, TempTrak.symbol, sizeof t->symbol);
      t->symbol_image = nullptr;  // loaded again by name when drawn
    }
    if (t->slots[0] > 0 && t->slots[0] <= TREND_SLOTS) {
      char old[DBREC_STRING_SIZE];
      make_dbrec_string_from_db_select_info(old, &TempDBSel, '.', 1);
      if (strcmp(old, NewDBRecDef) != 0) {
        // Starts from the point held until now and is then filled from the chosen designation. A
        // separate copy goes to assign_data_structs, so that sel is what TempDBSel receives on
        // success.
        DbSelectInfo sel = TempDBSel;
        init_db_select_info_from_dbrec_string(NewDBRecDef, &sel, '.');
        DbSelectInfo assign = sel;
        const int slot = assign_data_structs(&assign, t->slots[0], &Trnd_ptr->used,
                                             Trnd_ptr->driver_id, Trnd_ptr->fields,
                                             Trnd_ptr->dbinfos, Trnd_ptr->readinfos,
                                             TREND_SLOTS, TREND_POINTS);
        // A positive result is the 1-based slot of the new point. Otherwise the track keeps its
        // old slot and TempDBSel the old point; the message is printed when Monitor is set.
        if (slot > 0) {
          TempDBSel = sel;
          t->slots[0] = int16_t(slot);
          g_reassigned = true;
          DbInfo* db = Trnd_ptr->dbinfos[slot - 1];
          set_scaling_info_from_db(&t->dependent, db, 0);
          // The track now shows another point: its legend and label name that point, typed
          // ones too (they named the old point).
          QvField* chosen = Trnd_ptr->fields[slot - 1];
          generate_trak_legend_and_label(t, chosen);
          set_axis_title(a, t, chosen);
        } else if (Monitor) {
          QvConsoleMsg(nullptr);
        }
      }
      // Looked up again because the slot may have just changed; the units below then belong to the
      // new point's field.
      field = Trnd_ptr->fields[t->slots[0] - 1];
      DbInfo* db = Trnd_ptr->dbinfos[t->slots[0] - 1];
      if (field) {
        // Must be compared before the next line overwrites the field's units. The result decides
        // further down whether legend, label and axis title are made anew.
        units_changed = strncmp(field->units, TempUnits, 80) != 0;
        snprintf(field->units, sizeof field->units, "%s", TempUnits);
        int index = 0;
        // The index converts from the point's database units to the units shown. It is 0 when
        // either is empty or no conversion between them is found.
        if (!(db && db->units[0] && field->units[0] &&
              get_uc_info(UC_CONV_INDEX, db->units, field->units, 0, 0, &index)))
          index = 0;
        field->uc_index = uint16_t(index);
      }
    }
  } else if (a->kind == 1 || a->kind == 2) {
    field = get_axis_field_info(g, a, Trnd_ptr->fields);
  }
  if (W(kMajor)) a->major = int32_t(PtGetLong(W(kMajor), Pt_ARG_NUMERIC_VALUE));
  if (W(kMinor)) a->minor = int32_t(PtGetLong(W(kMinor), Pt_ARG_NUMERIC_VALUE));
  // A combo text that names no item gives -1, and the range checks then leave the stored type or
  // method as it was.
  const int type = param_combo_code(W(kType));
  if (type >= 0 && type <= 4) s->type = int16_t(type);
  const int method = param_combo_code(W(kMethod));
  if (method >= 0 && method <= 3) s->method = int16_t(method);
  if (W(kInverted)) {
    if (PtGetLong(W(kInverted), Pt_ARG_ONOFF_STATE)) s->flags |= SCL_INVERTED;
    else s->flags &= uint8_t(~SCL_INVERTED);
  }
  if (W(kPrecision)) s->decimals = uint8_t(PtGetLong(W(kPrecision), Pt_ARG_NUMERIC_VALUE));
  for (int i : {kMin, kMax}) {
    PtWidget* w = W(i);
    if (!w) continue;
    double& value = i == kMin ? s->user_min : s->user_max;
    if (g_time_scale) {
      char text[81];
      snprintf(text, sizeof text, "%s", PtGetString(w, Pt_ARG_TEXT_STRING));
      double v = 0;
      // The limit changes only when the text can be read as a time. axis_apply_cb refuses other
      // text beforehand but lets an empty field through to here.
      if (get_double_time(text, &v)) value = v;
    } else {
      value = PtGetDouble(w, Pt_ARG_NUMERIC_VALUE);
    }
  }
  if (W(kRange)) s->user_third = PtGetDouble(W(kRange), Pt_ARG_NUMERIC_VALUE);
  // Copies an on/off button into its bit of the axis flags; without the button the bit stays as it
  // was.
  auto flag = [&](int i, uint8_t bit) {
    if (!W(i)) return;
    if (PtGetLong(W(i), Pt_ARG_ONOFF_STATE)) a->flags |= bit;
    else a->flags &= uint8_t(~bit);
  };
  flag(kTitleOn, AX_TITLE_SHOWN);
  flag(kAutoTitle, AX_AUTO_TITLE);
  if (W(kTitle)) {
    // The title is held in UTF-8: a longer one is cut between letters, never inside one.
    const std::string typed = PtGetString(W(kTitle), Pt_ARG_TEXT_STRING);
    // One byte is held back for the NUL, and memcpy is followed by writing it, as the typed text
    // is not copied with its own.
    const size_t n = Utf8CutLength(typed, sizeof a->title.text - 1);
    memcpy(a->title.text, typed.data(), n);
    a->title.text[n] = '\0';
    // The title's area is worked out again for the new text at its old position, before its bitmap
    // is made.
    set_text_area(a->title.text, a->title.font, a->vertical, a->title.area.pos.x,
                  a->title.area.pos.y, &a->title.area);
    create_mv_text_bm(&a->title, nullptr, a->title.rotation);
  }
  flag(kColoursAuto, AX_TRACK_COLOURS);
  // The buttons show the track's colour while its colours are in use; reading them then would
  // overwrite the axis' own colours with it.
  if (!(a->flags & AX_TRACK_COLOURS)) {
    if (W(kLines)) a->line_colour = uint32_t(PtGetLong(W(kLines), Pt_ARG_FILL_COLOR));
    if (W(kText)) a->text_colour = uint32_t(PtGetLong(W(kText), Pt_ARG_FILL_COLOR));
  }
  if (field) {
    set_data_trans_from_scale_type(field, s->type);
    // New units (or none yet) are named in the legend and label; otherwise a legend typed in
    // CurveSmith stays, and the axis title made anew leaves it alone.
    if (t && (units_changed || !t->legend.text[0])) generate_trak_legend_and_label(t, field);
    // Has to follow the title field above: with automatic titles that field is empty, and this
    // fills the title in again.
    if (units_changed || (a->flags & AX_AUTO_TITLE)) set_axis_title(a, t, field);
  } else if (a->flags & AX_AUTO_TITLE) {
    set_axis_title(a, t, nullptr);
  }
  const double w = g->outer.size.w, h = g->outer.size.h;
  const int diagonal = int(std::sqrt(w * w + h * h));
  // The tick length follows the graph's diagonal: 800 by 600 gives a diagonal of 1000, and 7.5 is
  // cut to 7.
  calc_axis_tick_pos(a, int(0.0075 * diagonal));
  // A track moved to another point shows that point's alarm limits.
  if (g_reassigned) load_alarm_lines(Trnd_ptr, t);
  redraw_mc = 1;
}

int disp_axis_parms_dial(PtWidget* parent, const char* title, const PhPoint_t* pos,
                         int axis_number) {
  // One dialog at a time, since DialW and the copies are shared by the whole file.
  if (DialActive || !Gr_ptr || !Trnd_ptr) return 0;
  AxisRec* a = nullptr;
  // Delivers the axis through a as well as its current track. The axis alone is required; a NULL
  // track leaves the dialog usable without the track button.
  TrakRec* t = get_axis_current_trak(Gr_ptr, axis_number, &a);
  if (!a) return 0;
  // The copies: the current track of a dependent axis, the point of the axis' field.
  memset(&TempTrak, 0, sizeof TempTrak);
  TempUnits[0] = '\0';
  memset(&TempDBSel, 0, sizeof TempDBSel);
  NewDBRecDef[0] = '\0';
  if (a->kind == 0 && t) TempTrak = *t;
  if (a->kind == 0 && !t) t = nullptr;
  DbInfo* db = nullptr;
  const QvField* field = (a->kind == 0 && !t) ? nullptr : axis_field(a, &db);
  if (field) snprintf(TempUnits, sizeof TempUnits, "%s", field->units);
  if (db) {
    set_db_select_info(&TempDBSel, db, 0);
    char text[DBREC_STRING_SIZE];
    make_dbrec_string_from_db_select_info(text, &TempDBSel, '.', 1);
    snprintf(NewDBRecDef, sizeof NewDBRecDef, "%s", text);
  }
  // Needed before anything is created: draw_scaling_picture skips entries that are not NULL.
  for (auto& e : DialW) e.widget = nullptr;
  register_classes();
  ApDBase_t* pict = param_open_picture("axis_dialog.wgtd");
  if (!pict) return -1;
  PtWidget* window = param_create_window(pict, DialW[kWindow].name, parent, pos, axis_window_cb);
  DialW[kWindow].widget = window;
  PtWidget* saved = PtSetParentWidget(parent);
  bool ok = window != nullptr;
  if (ok) {
    // The parent is set back to the window before each group, because the group created last has
    // become the current parent.
    PtSetParentWidget(window);
    if (create(pict, kTrakInfo)) {
      if (has_track()) PtAddCallback(W(kTrakInfo), Pt_CB_ACTIVATE, trak_info_button_cb, a);
      else param_ghost(W(kTrakInfo), true);
    }
    PtSetParentWidget(window);
    if (create(pict, kTicks)) {
      create(pict, kMajor);
      create(pict, kMinor);
    }
    PtSetParentWidget(window);
    // The window and the scaling group with its picture are essential. The other groups are
    // optional, their contents being created only when the group itself was.
    ok = create(pict, kScaling) && draw_scaling_picture(W(kScaling), scaling_of(a)->flags & SCL_TIME);
  }
  if (!ok) {
    if (window) PtDestroyWidget(window);
    for (auto& e : DialW) e.widget = nullptr;
    PtSetParentWidget(saved);
    ApCloseDBase(pict);
    return -1;
  }
  if (W(kType)) {
    // With several tracks on the axis the type is ghosted, as a change would affect the other
    // tracks too.
    if (a->ntracks <= 1) PtAddCallback(W(kType), Pt_CB_SELECTION, scale_type_cb, a);
    else param_ghost(W(kType), true);
  }
  PtSetParentWidget(window);
  if (create(pict, kTitleInfo)) {
    create(pict, kTitleOn);
    if (create(pict, kAutoTitle)) PtAddCallback(W(kAutoTitle), Pt_CB_ONOFF_NEW_VALUE, auto_title_cb, a);
    // The title takes no letter past the bytes the axis keeps it in, so that it shows what is
    // kept.
    if (create(pict, kTitle)) limit_text_bytes(W(kTitle), sizeof a->title.text);
  }
  PtSetParentWidget(window);
  if (create(pict, kColours)) {
    if (create(pict, kColoursAuto))
      PtAddCallback(W(kColoursAuto), Pt_CB_ONOFF_NEW_VALUE, auto_colors_cb, a);
    create(pict, kLinesLabel);
    create(pict, kTextLabel);
    for (int i : {kLines, kText})
      if (create(pict, i)) PtAddCallback(W(i), Pt_CB_ACTIVATE, color_select_cb, nullptr);
  }
  PtSetParentWidget(window);
  for (int i = kTicksLabel; i <= kColoursLabel; ++i) create(pict, i);
  if (create(pict, kButtons)) {
    if (create(pict, kApply)) PtAddCallback(W(kApply), Pt_CB_ACTIVATE, axis_apply_cb, a);
    if (create(pict, kCancel)) PtAddCallback(W(kCancel), Pt_CB_ACTIVATE, axis_cancel_cb, a);
  }
  PtSetParentWidget(saved);
  ApCloseDBase(pict);
  QvInitContainerWidgets(window);
  if (title && *title) PtSetResource(window, Pt_ARG_WINDOW_TITLE, title, 0);
  // Limits go in before update_axis_dialog fills in the values.
  field_limits();
  update_axis_dialog(a, has_track() ? &TempTrak : nullptr);
  // The live track is passed, but its fit record is the one TempTrak shares. It has to be kept
  // before events run, as the track dialog can change it from then on.
  keep_fit(a->kind == 0 ? t : nullptr);
  // close_dialog unblocks this parent, so it must be set before the modal loop and cleared only
  // after it.
  g_parent = parent;
  param_run_modal(window, parent, pos, &DialActive, &ParentCursor);
  g_parent = nullptr;
  return 1;
}

// Closing by the window manager counts as Cancel: the fit is put back and nothing is read from the
// fields.
int axis_window_cb(PtWidget*, void*, PtCallbackInfo_t* info) {
  auto* we = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (we && we->event_f == Ph_WM_CLOSE && DialActive) {
    DialW[kWindow].widget = nullptr;  // the window manager removes it
    restore_fit();
    close_dialog();
  }
  return Pt_CONTINUE;
}

namespace {

// A fixed scale whose maximum typed is not above its minimum is told and the dialog stays open
// with what was typed: the trend would draw it over a range of its own, not the one typed.
bool fixed_limits_ordered() {
  // Under the other methods the limits are ghosted and not compared. The shared function of the
  // same name does the comparing and gets the window to report over.
  if (param_combo_code(W(kMethod)) != 0) return true;
  return ::fixed_limits_ordered(W(kMin), W(kMax), g_time_scale, W(kWindow));
}

}  // namespace

// Every check comes before the first write, so a refusal leaves the axis untouched and the dialog
// open. After that the fields are read while their widgets exist, the dialog is closed, data is
// fetched if the point changed, and the graph is drawn.
int axis_apply_cb(PtWidget*, void* data, PtCallbackInfo_t*) {
  if (!DialActive) return Pt_CONTINUE;
  // A limit of a time scale typed that is no time is told and the dialog stays open with it:
  // applied, the limit would stay as it was without a word.
  if (g_time_scale)
    for (int i : {kMin, kMax}) {
      const char* text = W(i) ? PtGetString(W(i), Pt_ARG_TEXT_STRING) : nullptr;
      double v = 0;
      if (text && text[0] && !get_double_time(text, &v)) {
        tell_trend_error(W(kWindow));
        PtGiveFocus(W(i), nullptr);
        return Pt_CONTINUE;
      }
    }
  // A scale type or method typed with a sign without a code is no item: said, the dialog left
  // open with it (passed over, the dialog closed as if it were applied).
  if (param_combo_refused(W(kType), W(kWindow)) || param_combo_refused(W(kMethod), W(kWindow)))
    return Pt_CONTINUE;
  if (!fixed_limits_ordered()) return Pt_CONTINUE;
  g_fit = nullptr;  // the track dialog's changes stay
  read_axis_dialog(static_cast<AxisRec*>(data));
  mark_trend_changed();
  close_dialog();
  // A track on another point has no data yet: its graph is read first.
  if (g_reassigned && Gr_ptr && Trnd_ptr) {
    int16_t done = 0;
    retrieve_graph_data(Gr_ptr, &Trnd_ptr->dbndx, Trnd_ptr->fields, Trnd_ptr->readinfos,
                        Trnd_ptr->dbinfos, &done);
  }
  redraw_graph();
  return Pt_CONTINUE;
}

int axis_done_cb(PtWidget*, void*, PtCallbackInfo_t*) {
  if (!DialActive) return Pt_CONTINUE;
  close_dialog();
  redraw_graph();
  return Pt_CONTINUE;
}

int axis_cancel_cb(PtWidget*, void*, PtCallbackInfo_t*) {
  if (!DialActive) return Pt_CONTINUE;
  // Up to Apply the live records are unchanged apart from the shared fit record, so putting that
  // back undoes everything.
  restore_fit();
  close_dialog();
  return Pt_CONTINUE;
}

// Nothing else in the dialog depends on the type at once; read_axis_dialog takes it on Apply.
int scale_type_cb(PtWidget*, void*, PtCallbackInfo_t*) { return Pt_CONTINUE; }

int scale_method_cb(PtWidget* widget, void*, PtCallbackInfo_t* info) {
  auto* sel = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  // Acts on the completed choice, not on the items passed over while the list is open.
  if (!sel || sel->mode != Pt_LIST_SELECTION_FINAL || !sel->item || !*sel->item) return Pt_CONTINUE;
  const int method = param_combo_code(widget);
  if (method < 0 || method > 3) return Pt_CONTINUE;
  param_ghost(W(kMin), method != 0);
  param_ghost(W(kMax), method != 0);
  return Pt_CONTINUE;
}

int auto_title_cb(PtWidget* widget, void* data, PtCallbackInfo_t*) {
  auto* a = static_cast<AxisRec*>(data);
  if (!a || !W(kTitle)) return Pt_CONTINUE;
  if (PtGetLong(widget, Pt_ARG_ONOFF_STATE)) {
    // The typed text is dropped here. Switching the option off brings back the title stored in the
    // axis, not what was typed before.
    PtSetResource(W(kTitle), Pt_ARG_TEXT_STRING, "", 0);
    param_ghost(W(kTitle), true);
  } else {
    PtSetResource(W(kTitle), Pt_ARG_TEXT_STRING, a->title.text, 0);
    param_ghost(W(kTitle), false);
  }
  return Pt_CONTINUE;
}

// Changes the display alone, from the button's present state; the axis flag and colours are
// written on Apply. Without a track, or on an independent axis, there is no track colour to show
// and the axis' own stay editable.
int auto_colors_cb(PtWidget* widget, void* data, PtCallbackInfo_t*) {
  auto* a = static_cast<AxisRec*>(data);
  if (!a) return Pt_CONTINUE;
  if (a->kind != 0 || !has_track()) show_axis_colours(a, false);
  else if (PtGetLong(widget, Pt_ARG_ONOFF_STATE)) show_track_colour(TempTrak.colour);
  else show_axis_colours(a, false);
  return Pt_CONTINUE;
}

int color_select_cb(PtWidget* widget, void*, PtCallbackInfo_t*) {
  PtWidget* window = W(kWindow);
  // The dialog is blocked while the colour is chosen, so its other buttons cannot be used
  // meanwhile.
  const unsigned short cursor = window ? QvBlockWidget(window, Ph_CURSOR_WAIT) : 0;
  int colour = int(PtGetLong(widget, Pt_ARG_FILL_COLOR));
  DvlGetSetColor(window, widget, &colour);
  PtSetResource(widget, Pt_ARG_ARM_COLOR, long(colour), 0);
  if (window) QvUnblockWidget(window, cursor);
  return Pt_CONTINUE;
}

int trak_info_button_cb(PtWidget*, void* data, PtCallbackInfo_t* info) {
  auto* a = static_cast<AxisRec*>(data);
  if (!a || !has_track()) return Pt_CONTINUE;
  // The track dialog works on a second copy, so its Cancel leaves TempTrak as it was. The fit
  // record is still shared through the pointer, hence its method is kept separately.
  TrakRec copy = TempTrak;
  LineFitStruct* fit = (copy.flags & TRK_LINE_FIT) ? copy.line_fit : nullptr;
  const uint8_t method = fit ? fit->mode : 0;
  PhPoint_t at{};
  const PhPoint_t* where = nullptr;
  if (info && info->event) {
    const PhRect_t* r = PhGetRects(info->event);
    if (r) {
      at = r->ul;
      where = &at;
    }
  }
  // Index 0 has no effect because a track is given. On Apply the units and designation are already
  // updated in place, and the remaining values are taken over below.
  const int r = disp_trak_parms_dial(W(kWindow), nullptr, where, &copy, 0, TempUnits,
                                     NewDBRecDef, TrackDataChangeAllowed);
  // The changes go to TempTrak, not to the live track: they take effect when the axis dialog is
  // applied and are lost when it is cancelled.
  if (r == 1) {
    TempTrak.draw_mode = copy.draw_mode;
    TempTrak.line_style = copy.line_style;
    TempTrak.colour = copy.colour;
    constexpr uint8_t kCopied = TRK_LEGEND | TRK_ANNOTATIONS | TRK_FIT_RESULTS;
    TempTrak.flags = uint8_t((TempTrak.flags & ~kCopied) | (copy.flags & kCopied));
    memcpy(TempTrak.symbol, copy.symbol, sizeof TempTrak.symbol);
    if (a->flags & AX_TRACK_COLOURS) {
      show_colour(W(kLines), TempTrak.colour);
      show_colour(W(kText), TempTrak.colour);
    }
    // The fields show the units of the point now chosen: none for a point without units,
    // never the old point's.
    if (W(kRange)) PtSetResource(W(kRange), Pt_ARG_NUMERIC_SUFFIX, shown_units().c_str(), 0);
    // Time limits are text and carry no units.
    if (!g_time_scale)
      for (int i : {kMin, kMax})
        if (W(i)) PtSetResource(W(i), Pt_ARG_NUMERIC_SUFFIX, shown_units().c_str(), 0);
  } else {
    if (r == -1) QvConsoleMsg(nullptr);
    // The track dialog sets the method in the shared record directly, so leaving it without Apply
    // puts back the one it was opened with.
    if (fit) fit->mode = method;
  }
  return Pt_CONTINUE;
}
