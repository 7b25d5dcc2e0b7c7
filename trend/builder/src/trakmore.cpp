// The track more dialog: one track's legend and how it is made, its two associated data points
// and their usage, its scaling, the data type plotted, track type and point symbol, its label and
// line fitting, edited in a copy of the track info dialog's record for that track.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvdbpoint.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvsymbol.h"
#include "toolkit/qvsymsel.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvwindow.h"
#include "trend/builder/curvesmith.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/trendlayout.h"

TrakEditRec Tmp_ted;
TrakEditRec* TED_ptr = nullptr;
TrakEditRec* TED_ptr_original = nullptr;
PtWidget* TrakMoreWindow = nullptr;

namespace {

// Widgets by number; 3 to 8 are the scaling picture's.
constexpr int kWidgets = 22;
const char* const kNames[kWidgets] = {
    "trak_data_type",    "trak_plot_changes", "trak_min_max_bars", nullptr,
    nullptr,             nullptr,             nullptr,             nullptr,
    nullptr,             "trak_assoc1",       "trak_assoc2",       "trak_assoc1_usage",
    "trak_assoc2_usage", "trak_auto_legend",  "trak_legend_desc",  "trak_legend",
    "trak_label",        "trak_label_count",  "trak_type",         "trak_point_symbol",
    "trak_line_fitting_active", "trak_line_fitting_links"};
const int kScalingFields[6] = {SCALE_W_TYPE, SCALE_W_METHOD, SCALE_W_INVERTED,
                               SCALE_W_MIN,  SCALE_W_MAX,    SCALE_W_RANGE};

PtWidget* Blocked = nullptr;
unsigned short BlockedCursor = 0;
QvSymbol* ShownSymbol = nullptr;  // the point symbol the label shows

PtWidget* widget(int which) {
  if (!TrakMoreWindow) return nullptr;
  if (which >= 3 && which <= 8)
    return find_scaling_widget(ApGetWidgetPtr(TrakMoreWindow, "trak_scaling_info"), kScalingFields[which - 3]);
  return ApGetWidgetPtr(TrakMoreWindow, kNames[which]);
}

int tag_of(PtWidget* w) {
  auto* tag = static_cast<int*>(QvDecodeUserData(w, nullptr, '|'));
  return tag ? *tag : -1;
}

void set_bit(uint8_t& flags, uint8_t bit, bool on) {
  flags = static_cast<uint8_t>(on ? flags | bit : flags & ~bit);
}

void set_disabled(PtWidget* w, bool disabled) {
  PtSetResource(w, Pt_ARG_FLAGS, disabled ? long(Pt_BLOCKED | Pt_GHOST) : 0L, Pt_BLOCKED | Pt_GHOST);
}

// A text of the copy (80 characters and a NUL) from a text field's change.
void take_text(PtCallbackInfo_t* info, char* dst) {
  const auto* cb = info ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  if (info && info->reason == Pt_CB_TEXT_CHANGED && cb && cb->text) copy_widget_text(dst, 81, cb->text);
}

void show_symbol(PtWidget* label) {
  QvSymbol* symbol = QvLoadSymbol("points", Tmp_ted.symbol, nullptr, QV_SYMBOL_IMAGE, Pg_WHITE, 1, 0);
  if (!symbol) return;  // the label stays as it was
  if (symbol->image) {
    PtSetResource(label, Pt_ARG_LABEL_IMAGE, symbol->image, 0);
    PtSetResource(label, Pt_ARG_LABEL_TYPE, long(Pt_TEXT_IMAGE), 0);
    PtSetResource(label, Pt_ARG_TEXT_STRING, Cp866ToUtf8(symbol->name).c_str(), 0);  // a file name, CP866
  }
  // The label keeps the image it is given: the last one shown goes once it is replaced.
  QvFreeSymbol(&ShownSymbol, 1);
  ShownSymbol = symbol;
}

int trak_legend(PtWidget*, void*, PtCallbackInfo_t* info) {
  take_text(info, Tmp_ted.legend);
  return Pt_CONTINUE;
}

int trak_label(PtWidget*, void*, PtCallbackInfo_t* info) {
  take_text(info, Tmp_ted.label);
  return Pt_CONTINUE;
}

int trak_legend_auto(PtWidget* w, void*, PtCallbackInfo_t*) {
  set_bit(Tmp_ted.flags, 0x01, PtGetLong(w, Pt_ARG_ONOFF_STATE) != 0);
  update_trak_legend();
  update_trak_more_info_widgets(14);
  update_trak_more_info_widgets(15);
  return Pt_CONTINUE;
}

int trak_legend_use_desc(PtWidget* w, void*, PtCallbackInfo_t*) {
  set_bit(Tmp_ted.flags, 0x20, (PtWidgetFlags(w) & Pt_SET) != 0);
  update_trak_legend();
  return Pt_CONTINUE;
}

int trak_data_type(PtWidget* w, void*, PtCallbackInfo_t* info) {
  int number = Tmp_ted.data_type;
  if (selected_dial_item(w, info, &number)) Tmp_ted.data_type = static_cast<uint16_t>(number);
  return Pt_CONTINUE;
}

int trak_type(PtWidget* w, void*, PtCallbackInfo_t* info) {
  int number = Tmp_ted.type;
  if (selected_dial_item(w, info, &number)) Tmp_ted.type = static_cast<int16_t>(number);
  return Pt_CONTINUE;
}

int trak_dassoc_usage(PtWidget* w, void*, PtCallbackInfo_t* info) {
  const int tag = tag_of(w);
  if (tag < 0 || tag > 3) return Pt_CONTINUE;
  int number = Tmp_ted.usages[tag];
  if (selected_dial_item(w, info, &number))
    Tmp_ted.usages[tag] = static_cast<uint16_t>(number);
  return Pt_CONTINUE;
}

int trak_plot_changes(PtWidget* w, void*, PtCallbackInfo_t*) {
  set_bit(Tmp_ted.flags, 0x04, PtGetLong(w, Pt_ARG_ONOFF_STATE) != 0);
  return Pt_CONTINUE;
}

int trak_min_max_bars(PtWidget* w, void*, PtCallbackInfo_t*) {
  set_bit(Tmp_ted.flags, 0x08, PtGetLong(w, Pt_ARG_ONOFF_STATE) != 0);
  return Pt_CONTINUE;
}

int trak_label_count(PtWidget*, void*, PtCallbackInfo_t* info) {
  if (info && info->cbdata && info->reason == Pt_CB_NUMERIC_CHANGED)
    Tmp_ted.label_count =
        static_cast<int16_t>(static_cast<PtNumericIntegerCallback_t*>(info->cbdata)->numeric_value);
  return Pt_CONTINUE;
}

int trak_point_symbol(PtWidget* w, void*, PtCallbackInfo_t*) {
  char group[49] = "points", name[49] = "";
  int colour = 0;
  const PhPoint_t pos = chooser_position(w);
  const int result = QvSymbolSelectDialog(w, 0x3E, &pos, nullptr, nullptr, group, name, &colour, nullptr);
  if (result == -1) {
    QvConsoleMsg(nullptr);
  } else if (result == 1 && strcmp(name, Tmp_ted.symbol) != 0) {
    snprintf(Tmp_ted.symbol, sizeof Tmp_ted.symbol, "%.48s", name);
    update_trak_more_info_widgets(19);
  }
  return Pt_CONTINUE;
}

int trak_line_fitting_active_cb(PtWidget* w, void*, PtCallbackInfo_t*) {
  set_bit(Tmp_ted.flags, 0x10, PtGetLong(w, Pt_ARG_ONOFF_STATE) != 0);
  update_trak_more_info_widgets(21);
  return Pt_CONTINUE;
}

int trak_line_fitting_DB_links_cb(PtWidget* w, void*, PtCallbackInfo_t*) {
  disp_fitted_lines_dialog(w, TrakMoreWindow, &Tmp_ted);
  return Pt_CONTINUE;
}

int trak_assoc_data_assign(PtWidget* w, void*, PtCallbackInfo_t*) {
  const int tag = tag_of(w);
  if (tag < 1 || tag > 3) return Pt_CONTINUE;
  int mode = 1;
  const char* file = static_cast<const char*>(QvDecodeUserData(w, nullptr, '@'));
  char path[512];
  if (file && builder_dial_path(file, path, sizeof path)) {
    const char* chosen = QvDialogMenu(w, nullptr, nullptr, (std::string("@") + path).c_str());
    if (!chosen) return Pt_CONTINUE;
    if (strncmp(chosen, "DASSIGN_", 8) == 0) mode = atoi(chosen + 8);
  } else if (Monitor) {
    QvConsoleMsg(nullptr);
  }
  const int16_t before = Tmp_ted.field_changed[tag];
  Tmp_ted.field_changed[tag] = 0;
  assign_trak_data_item(tag, mode, w, &Tmp_ted);
  const bool changed = Tmp_ted.field_changed[tag];
  Tmp_ted.field_changed[tag] = static_cast<int16_t>(before || changed);
  if (changed) update_trak_more_info_widgets(tag == 1 ? 9 : 10);
  return Pt_CONTINUE;
}

// A scale type change: the legend is made again only while it is generated (it is headed by the
// scale type's transform); a legend typed with the automatic legend off stays.
void scale_type_changed() {
  if (Tmp_ted.flags & 0x01) update_trak_legend();
}

// The items the list boxes show taken into the copy; false when one names no item.
bool choices_taken() {
  int number = Tmp_ted.data_type;
  if (!dial_choice_taken(widget(0), &number)) return false;
  Tmp_ted.data_type = static_cast<uint16_t>(number);
  number = Tmp_ted.type;
  if (!dial_choice_taken(widget(18), &number)) return false;
  Tmp_ted.type = static_cast<int16_t>(number);
  for (int which : {11, 12}) {
    const int tag = tag_of(widget(which));
    if (tag < 0 || tag > 3) continue;
    number = Tmp_ted.usages[tag];
    if (!dial_choice_taken(widget(which), &number)) return false;
    Tmp_ted.usages[tag] = static_cast<uint16_t>(number);
  }
  return scaling_choices_taken(ApGetWidgetPtr(TrakMoreWindow, "trak_scaling_info"));
}

int trak_more_closing_cb(PtWidget*, void*, PtCallbackInfo_t*) {
  if (Blocked && PtWidgetIsAlive(Blocked)) QvUnblockWidget(Blocked, BlockedCursor);
  Blocked = nullptr;
  TrakMoreWindow = nullptr;
  return Pt_CONTINUE;
}

}  // namespace

PtWidget* disp_trak_more_dialog(PtWidget*, PtWidget* parent, TrakEditRec* record) {
  if (!record) return nullptr;
  Tmp_ted = *record;
  TED_ptr = &Tmp_ted;
  TED_ptr_original = record;
  // The fitted lines dialog of the copy dropped goes with it.
  close_fitted_lines_dialog();
  if (!TrakMoreWindow) ApLinkWindow(nullptr, "trak_more", trak_more_setup, parent);
  if (!TrakMoreWindow) return nullptr;
  PtWidget* pane = ApGetWidgetPtr(TrakMoreWindow, "trak_scaling_info");
  disp_scaling_picture(pane, &Tmp_ted.scalings[0], scale_type_changed);
  // A track's scaling has no precision of its own (the axis format's is the one drawn): the
  // picture's precision field, never filled here, is not shown.
  if (PtWidget* precision = find_scaling_widget(pane, SCALE_W_PRECISION)) PtUnrealizeWidget(precision);
  update_trak_more_info_widgets(-1);
  return TrakMoreWindow;
}

int trak_more_setup(PtWidget* window, void* data, PtCallbackInfo_t*) {
  TrakMoreWindow = window;
  Blocked = data ? static_cast<PtWidget*>(data) : TrendWindow;
  BlockedCursor = QvBlockWidget(Blocked, Ph_CURSOR_WAIT);
  QvInitContainerWidgets(window);
  space_numeric_prefixes(window);
  struct {
    const char* name;
    long reason;
    PtCallbackF_t cb;
  } binds[] = {{"trak_legend", Pt_CB_TEXT_CHANGED, trak_legend},
               {"trak_auto_legend", Pt_CB_ONOFF_NEW_VALUE, trak_legend_auto},
               {"trak_legend_desc", Pt_CB_ACTIVATE, trak_legend_use_desc},
               {"trak_assoc1", Pt_CB_ACTIVATE, trak_assoc_data_assign},
               {"trak_assoc2", Pt_CB_ACTIVATE, trak_assoc_data_assign},
               {"trak_assoc1_usage", Pt_CB_SELECTION, trak_dassoc_usage},
               {"trak_assoc2_usage", Pt_CB_SELECTION, trak_dassoc_usage},
               {"trak_data_type", Pt_CB_SELECTION, trak_data_type},
               {"trak_plot_changes", Pt_CB_ONOFF_NEW_VALUE, trak_plot_changes},
               {"trak_min_max_bars", Pt_CB_ONOFF_NEW_VALUE, trak_min_max_bars},
               {"trak_type", Pt_CB_SELECTION, trak_type},
               {"trak_point_symbol", Pt_CB_ACTIVATE, trak_point_symbol},
               {"trak_label_count", Pt_CB_NUMERIC_CHANGED, trak_label_count},
               {"trak_label", Pt_CB_TEXT_CHANGED, trak_label},
               {"trak_line_fitting_active", Pt_CB_ONOFF_NEW_VALUE, trak_line_fitting_active_cb},
               {"trak_line_fitting_links", Pt_CB_ACTIVATE, trak_line_fitting_DB_links_cb},
               {"trak_more_apply", Pt_CB_ACTIVATE, trak_more_apply},
               {"trak_more_cancel", Pt_CB_ACTIVATE, trak_more_cancel}};
  for (const auto& b : binds)
    if (PtWidget* w = ApGetWidgetPtr(window, b.name)) PtAddCallback(w, b.reason, b.cb, nullptr);
  limit_text_bytes(ApGetWidgetPtr(window, "trak_legend"), sizeof Tmp_ted.legend);
  limit_text_bytes(ApGetWidgetPtr(window, "trak_label"), sizeof Tmp_ted.label);
  PtDialogButtons(window, ApGetWidgetPtr(window, "trak_more_apply"),
                  ApGetWidgetPtr(window, "trak_more_cancel"));
  close_on_wm_close(window, close_trak_more_dialog);
  QvKeepInView(window);
  return Pt_CONTINUE;
}

void close_trak_more_dialog() {
  close_fitted_lines_dialog();
  PtWidget* window = TrakMoreWindow;
  if (!window) return;
  trak_more_closing_cb(window, nullptr, nullptr);
  PtDestroyWidget(window);
  QvFreeSymbol(&ShownSymbol, 1);
  TED_ptr = TED_ptr_original = nullptr;
}

int trak_more_apply(PtWidget*, void*, PtCallbackInfo_t*) {
  // A limit of a time scaling typed that is no time is told and the dialog stays open with it:
  // applied, the limit would be the last time the field held while it was typed.
  if (TrakMoreWindow &&
      !scaling_times_readable(ApGetWidgetPtr(TrakMoreWindow, "trak_scaling_info"), TrakMoreWindow))
    return Pt_CONTINUE;
  // What the list boxes show, typed perhaps without a selection, is what is applied; a text
  // naming no item is told and the dialog stays open with the rest of the work.
  if (TrakMoreWindow && !choices_taken()) return Pt_CONTINUE;
  if (TrakMoreWindow &&
      !scaling_limits_ordered(ApGetWidgetPtr(TrakMoreWindow, "trak_scaling_info"), TrakMoreWindow))
    return Pt_CONTINUE;
  if (TED_ptr_original) *TED_ptr_original = Tmp_ted;
  close_trak_more_dialog();
  return Pt_CONTINUE;
}

int trak_more_cancel(PtWidget*, void*, PtCallbackInfo_t*) {
  close_trak_more_dialog();
  return Pt_CONTINUE;
}

void update_trak_legend() {
  const TrakRec* t = Gr_ptr && Tmp_ted.number >= 0 && Tmp_ted.number < GRAPH_TRACKS
                         ? Gr_ptr->tracks[Tmp_ted.number] : nullptr;
  const QvField* field = t ? trend_slot_field(Trend->fields, t->slots[0]) : nullptr;
  if (!field) return;
  const DbSelectInfo& s = Tmp_ted.fields[0];
  // Headed by the name of the value transform of the copy's scale type, as the legend the track
  // is given from its field on Apply and whenever it is laid out: without it the dialog showed
  // "FLOW, m3/h" for a track kept as "Log2 FLOW, m3/h". The track's field is left as it is.
  QvField transformed = *field;
  char prefix[84] = "";
  if (set_data_trans_from_scale_type(&transformed, Tmp_ted.scalings[0].type))
    snprintf(prefix, sizeof prefix, "%.80s ", transformed.transform_name);
  char name[81], cp866[300];
  snprintf(name, sizeof name, "%s", (Tmp_ted.flags & 0x20) ? s.point_text : s.record);
  if (Tmp_ted.units[0])
    snprintf(cp866, sizeof cp866, "%s%s, %s", prefix, name, Tmp_ted.units);
  else
    snprintf(cp866, sizeof cp866, "%s%s", prefix, name);
  char utf8[400];
  cp866_to_unc(cp866, utf8, sizeof utf8);
  copy_widget_text(Tmp_ted.legend, sizeof Tmp_ted.legend, utf8);
  snprintf(Tmp_ted.generated_legend, sizeof Tmp_ted.generated_legend, "%s", Tmp_ted.legend);
  update_trak_more_info_widgets(15);
}

void update_trak_more_info_widgets(int which) {
  if (!TrakMoreWindow) return;
  if (which < 0 || which >= kWidgets) {
    for (int i = 0; i < kWidgets; ++i) update_trak_more_info_widgets(i);
    return;
  }
  PtWidget* w = widget(which);
  if (!w) return;
  TrakEditRec& r = Tmp_ted;
  switch (which) {
    case 0:
      show_dial_item(w, r.data_type);
      break;
    case 1:
      PtSetResource(w, Pt_ARG_ONOFF_STATE, (r.flags & 0x04) ? 1L : 0L, 0);
      break;
    case 2:
      PtSetResource(w, Pt_ARG_ONOFF_STATE, (r.flags & 0x08) ? 1L : 0L, 0);
      set_disabled(w, true);
      break;
    case 3: case 4: case 5: case 6: case 7: case 8:
      update_scaling_widgets(ApGetWidgetPtr(TrakMoreWindow, "trak_scaling_info"), kScalingFields[which - 3],
                             r.field_states[0] == 1 ? r.units : "");
      break;
    case 9:
    case 10:
      update_assignment_button_text(w, r.field_states[which - 8], &r.fields[which - 8]);
      break;
    case 11:
    case 12:
      show_dial_item(w, r.usages[which - 10]);
      break;
    case 13:
      PtSetResource(w, Pt_ARG_ONOFF_STATE, (r.flags & 0x01) ? 1L : 0L, 0);
      break;
    case 14:
      // Greyed and not selectable while the legend is typed.
      PtSetResource(w, Pt_ARG_FLAGS, (r.flags & 0x01) ? 0L : long(Pt_BLOCKED | Pt_GHOST), Pt_BLOCKED | Pt_GHOST);
      PtSetResource(w, Pt_ARG_FLAGS, (r.flags & 0x20) ? long(Pt_SET) : 0L, Pt_SET);
      break;
    case 15:
      PtSetResource(w, Pt_ARG_TEXT_STRING, (r.flags & 0x01) ? r.generated_legend : r.legend, 0);
      // Greyed while the legend is made automatically: it looked open to typing that went
      // nowhere.
      PtSetResource(w, Pt_ARG_FLAGS, (r.flags & 0x01) ? long(Pt_BLOCKED | Pt_GHOST) : 0L,
                    Pt_BLOCKED | Pt_GHOST);
      break;
    case 16:
      PtSetResource(w, Pt_ARG_TEXT_STRING, r.label, 0);
      break;
    case 17:
      PtSetResource(w, Pt_ARG_NUMERIC_VALUE, static_cast<long>(r.label_count), 0);
      break;
    case 18:
      show_dial_item(w, r.type);
      break;
    case 19:
      show_symbol(w);
      break;
    case 20:
      PtSetResource(w, Pt_ARG_ONOFF_STATE, (r.flags & 0x10) ? 1L : 0L, 0);
      break;
    case 21:
      set_disabled(w, !(r.flags & 0x10));
      break;
  }
}

int assign_trak_data_item(int slot, int mode, PtWidget* button, TrakEditRec* record) {
  if (!record || slot < 1 || slot > 3) return 1;
  if (mode == 0) {
    if (record->field_states[slot] == 1) record->field_changed[slot] = 1;
    record->field_states[slot] = -2;
    return 1;
  }
  if (mode != 1) return 1;
  int16_t changed = 0;
  const int result = choose_db_link(button, DBSEL_AT_POSITION, nullptr, &record->fields[slot],
                                    &record->field_states[slot], &changed);
  if (changed) record->field_changed[slot] = 1;
  return result;
}
