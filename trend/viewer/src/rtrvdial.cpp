// The retrieval window dialog: the window of a graph half edited in a copy, shown in a chosen
// display unit, handed back on Apply.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "client/codepage.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "toolkit/dial.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvlist.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvtime.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvunits.h"
#include "toolkit/qvwindow.h"
#include "trend/common/trendsave.h"
#include "trend/engine/trendretrieve.h"
#include "trend/viewer/curvewatch.h"

RtrvDialEntry RtrvDialW[RTRV_DIAL_WIDGETS] = {
    {"rtrv_window", nullptr}, {"rtrv_pane", nullptr}, {"rtrv_buttons", nullptr},
    {"rtrv_cancel", nullptr}, {"rtrv_apply", nullptr},
    {"rtrv_exact_start_label", nullptr}, {"rtrv_exact_start_title", nullptr},
    {"rtrv_exact_stop_label", nullptr}, {"rtrv_exact_stop_title", nullptr},
    {"rtrv_list_start_label", nullptr}, {"rtrv_list_start_title", nullptr},
    {"rtrv_list_stop_label", nullptr}, {"rtrv_list_stop_title", nullptr},
    {"rtrv_set_exact_span", nullptr}, {"rtrv_update_rate_label", nullptr},
    {"rtrv_interval_label", nullptr}, {"rtrv_span_label", nullptr}, {"rtrv_units", nullptr},
    {"rtrv_auto_interval", nullptr}, {"rtrv_rect", nullptr}, {"rtrv_exact_start", nullptr},
    {"rtrv_exact_stop", nullptr}, {"rtrv_list_start", nullptr}, {"rtrv_list_stop", nullptr},
    {"rtrv_interval", nullptr}, {"rtrv_span", nullptr}, {"rtrv_rate", nullptr},
    {"rtrv_days", nullptr}, {"rtrv_hours", nullptr}, {"rtrv_hours_val", nullptr},
    {"rtrv_min", nullptr}, {"rtrv_min_val", nullptr}, {"rtrv_sec", nullptr},
    {"rtrv_sec_val", nullptr}};
RtrvParams TempRtrv;
const char* RtrvInUnits = nullptr;
char* RtrvOutUnits = nullptr;
// The bytes RtrvOutUnits holds: the field the unit chosen goes to may be smaller than a unit.
int RtrvOutUnitsSize = 81;
int RtrvUCNdx = 0;
int RtrvOnline = 0;
int RtrvDialActive = 0;
int RtrvRetVal = 0;
unsigned short ParentCursor = 0;
// The display unit handed in is the caller's record's own: kept when the units list lacks it.
static bool RtrvKeepUnits = false;

namespace {

enum {
  kWindow = 0, kPane, kButtons, kCancel, kApply, kSetSpan = 13, kUnits = 17, kAuto = 18,
  kValue0 = 20, kInterval = 24, kSpan = 25, kRate = 26, kHours = 29, kMin = 31, kSec = 33
};
constexpr const char* kTimeText = "%d/%m/%y %H:%M:%S.ttt";
PtWidget* W(int i) { return RtrvDialW[i].widget; }
PtWidget* g_parent = nullptr;

constexpr long kGhost = Pt_GHOST | Pt_BLOCKED;
void ghost(PtWidget* w, bool on) {
  if (w) PtSetResource(w, Pt_ARG_FLAGS, on ? kGhost : 0L, kGhost);
}

double* value_of(RtrvParams* r, int i) {
  double* v[7] = {&r->window_start, &r->window_stop, &r->list_start, &r->list_stop,
                  &r->interval, &r->span, &r->update_rate};
  return v[i];
}

// A value in the display units and back. An interval or a span is a difference of two values:
// it converts by the factor alone (a span of 10 degC is 10 K, not 283.15 K).
double shown(double stored, bool difference = false) {
  const UcTabEntry* e = RtrvUCNdx ? uc_entry(RtrvUCNdx) : nullptr;
  return e ? stored * e->factor + (difference ? 0 : e->offset) : stored;
}
double stored(double typed, bool difference = false) {
  const UcTabEntry* e = RtrvUCNdx ? uc_entry(RtrvUCNdx) : nullptr;
  const UcTabEntry* back = e ? uc_entry(e->reverse) : nullptr;
  return back ? typed * back->factor + (difference ? 0 : back->offset) : typed;
}

bool is_time(const RtrvParams* r) { return r->flags & 0x01; }

// The update rate is milliseconds whatever the display unit: its field is neither converted
// nor given the unit.
bool is_rate(PtWidget* w) { return w && w == RtrvDialW[kRate].widget; }

// The values are shown in the display unit: it is the axis units themselves, or a unit they
// convert into (RtrvUCNdx). Beside any other the values would stand in the axis units.
bool shown_in_display_unit() {
  if (!RtrvOutUnits) return false;
  const char* in = RtrvInUnits ? RtrvInUnits : "";
  return strcmp(in, RtrvOutUnits) == 0 || (RtrvUCNdx && uc_entry(RtrvUCNdx));
}

void show_number(PtWidget* w, double value) {
  if (!w) return;
  // Unit names are CP866, the widget shows UTF-8. A display unit the values are not in is not
  // shown beside them.
  const bool suffix = !is_rate(w) && shown_in_display_unit();
  PtSetResource(w, Pt_ARG_NUMERIC_SUFFIX, suffix ? Cp866ToUtf8(RtrvOutUnits).c_str() : "", 0);
  const double v = is_rate(w) ? value : shown(value, w == W(kInterval) || w == W(kSpan));
  PtSetResource(w, Pt_ARG_NUMERIC_VALUE, &v, 0);
}

// The window picture's widget at its level's parent.
PtWidget* create(ApDBase_t* db, int index, int nargs, const PtArg_t* args) {
  RtrvDialW[index].widget = ApCreateWidget(db, RtrvDialW[index].name, -1, -1, nargs, args);
  return RtrvDialW[index].widget;
}

void close_dialog(int result) {
  if (W(kWindow)) PtUnrealizeWidget(W(kWindow));
  QvUnblockWidget(g_parent, ParentCursor);
  if (W(kWindow)) PtDestroyWidget(W(kWindow));
  for (auto& e : RtrvDialW) e.widget = nullptr;
  RtrvDialActive = 0;
  RtrvRetVal = result;
}

void register_classes() {
  for (const char* name : {"PtWindow", "PtGroup", "PtPane", "PtLabel", "PtNumericFloat",
                           "PtButton", "PtOnOffButton", "PtComboBox", "PtText", "PtRect"}) {
    PtWidgetClassRef_t cls = PtWidgetClassByName(name);
    if (cls) ApAddClass(name, &cls);
  }
}

void set_units(const char* in, char* out, int online) {
  RtrvInUnits = in;
  RtrvOutUnits = out;
  RtrvOnline = online;
  int index = 0;
  if (in && *in && out && *out && get_uc_info(UC_CONV_INDEX, in, out, 0, 0, &index) == 0) index = 0;
  RtrvUCNdx = index;
}

// The time of a time field's text, when the field can show it back as that time: its year
// shows with two digits, so a year typed in full outside those it reads back (1970 to 2069)
// would come back as another ("2075" as 75, read as 1975). Such a text is no time for the
// field: 0 with the reason in PW_err_msg, as for a text that does not read.
int field_time(const char* text, double* out) {
  double v = 0;
  if (!get_double_time(text, &v)) return 0;
  char shown[30];
  Qvdstrftime(shown, sizeof shown, kTimeText, 't', v);
  double again = 0;
  if (!get_double_time(shown, &again) || std::fabs(again - v) >= 0.0005) {
    QvSetErrMsg(27746, text);
    return 0;
  }
  *out = v;
  return 1;
}

}  // namespace

void update_start_or_stop_widget(RtrvParams* r, int index, PtWidget* widget) {
  if (!r || !widget || index < 0 || index > 6) return;
  if (is_time(r) && index <= 3) {
    char text[30];
    Qvdstrftime(text, sizeof text, kTimeText, 't', *value_of(r, index));
    PtSetResource(widget, Pt_ARG_TEXT_STRING, text, 0);
  } else {
    show_number(widget, *value_of(r, index));
  }
}

// The span's parts. Of a time window they are days, hours, minutes and seconds, units of time
// in themselves: the seconds are split whatever the display unit, never converted into it.
void show_span_value(RtrvParams* r) {
  if (!r) return;
  const long s = static_cast<long>(std::trunc(is_time(r) ? r->span : shown(r->span, true)));
  const double parts[4] = {double(s / 86400), double((s % 86400) / 3600), double((s % 3600) / 60),
                           double(s % 60)};
  const int widgets[4] = {kSpan, kHours, kMin, kSec};
  for (int i = 0; i < 4; ++i)
    if (W(widgets[i])) PtSetResource(W(widgets[i]), Pt_ARG_NUMERIC_VALUE, &parts[i], 0);
}

void update_span(RtrvParams* r, double span, int to_now) {
  if (!r || span == 0) return;
  // Up to now, a span below one second selects nothing (it would divide by zero).
  if (is_time(r) && to_now && std::trunc(span) < 1) return;
  r->span = span;
  if (!is_time(r)) {
    r->window_start = r->window_stop - span;
    update_start_or_stop_widget(r, 0, W(kValue0));
  } else if (to_now) {
    const double whole = std::trunc(span);
    r->window_stop = span * std::floor(trend_now() / whole);
    r->window_start = r->window_stop - span;
    update_start_or_stop_widget(r, 0, W(kValue0));
    update_start_or_stop_widget(r, 1, W(kValue0 + 1));
  } else if (r->window_stop - span > 0) {
    r->window_start = r->window_stop - span;
    update_start_or_stop_widget(r, 0, W(kValue0));
  } else {
    r->window_stop = r->window_start + span;
    update_start_or_stop_widget(r, 1, W(kValue0 + 1));
  }
  if (set_rtrv_list_vals(r, 2)) {
    update_start_or_stop_widget(r, 2, W(kValue0 + 2));
    update_start_or_stop_widget(r, 3, W(kValue0 + 3));
  }
}

int rtrv_start_stop_cb(PtWidget* widget, void* data, PtCallbackInfo_t* info) {
  auto* r = static_cast<RtrvParams*>(data);
  if (!r || !info) return Pt_CONTINUE;
  int field = -1;
  for (int i = 0; i < 4; ++i)
    if (W(kValue0 + i) == widget) field = i;
  if (field < 0) return Pt_CONTINUE;
  double v = 0;
  if (is_time(r)) {
    if (info->reason != Pt_CB_TEXT_CHANGED) return Pt_CONTINUE;
    char text[64];
    snprintf(text, sizeof text, "%s", PtGetString(widget, Pt_ARG_TEXT_STRING));
    if (!field_time(text, &v)) return Pt_CONTINUE;
  } else {
    if (info->reason != Pt_CB_NUMERIC_CHANGED) return Pt_CONTINUE;
    v = stored(PtGetDouble(widget, Pt_ARG_NUMERIC_VALUE));
  }
  *value_of(r, field) = v;
  const bool follow = r->flags & (0x20 | 0x40);
  if (field == 0 && (!W(kValue0 + 2) || follow)) r->list_start = v;
  if (field == 1 && (!W(kValue0 + 3) || follow)) r->list_stop = v;
  if (field <= 1 && r->window_stop - r->window_start > 0) {
    r->span = r->window_stop - r->window_start;
    show_span_value(r);
  }
  return Pt_CONTINUE;
}

namespace {
int non_negative(PtWidget* widget, RtrvParams* r, PtCallbackInfo_t* info, double* target) {
  if (!r || !info || info->reason != Pt_CB_NUMERIC_CHANGED) return Pt_CONTINUE;
  const double typed = PtGetDouble(widget, Pt_ARG_NUMERIC_VALUE);
  if (typed < 0) {
    show_number(widget, *target);
    return Pt_CONTINUE;
  }
  *target = is_rate(widget) ? typed : stored(typed, true);
  return Pt_CONTINUE;
}

// The last time a time field shows: its year has two digits, 69 being 2069.
double last_time_shown() {
  static double last = -1;
  if (last < 0 && !get_double_time("31/12/69 23:59:59", &last)) last = 0;
  return last;
}

// A span the window cannot hold, told: 0, or one that puts the stop past the last time a
// field shows (where the stop follows the start, the start being too early to move), or the
// list's stop, a whole interval on from it, past that time (it would read back as 1970).
bool span_refused(const RtrvParams* r, long span) {
  bool fits = span > 0;
  if (fits && is_time(r)) {
    const double stop = r->window_stop - span > 0 ? r->window_stop : r->window_start + span;
    double list_stop = stop;
    if (r->interval >= 0.001) {
      const double whole = r->interval * std::trunc(stop / r->interval);
      list_stop = whole < stop ? whole + r->interval : whole;
    }
    fits = stop <= last_time_shown() && list_stop <= last_time_shown();
  }
  if (fits) return false;
  if (span <= 0) {
    QvSetErrMsg(27880);
  } else {
    char last[30];
    Qvdstrftime(last, sizeof last, kTimeText, 't', last_time_shown());
    QvSetErrMsg(27881, last);
  }
  tell_trend_error(W(kWindow));
  return true;
}

// One part of the span: its new whole seconds from the part typed (of a time window, a part of
// days, hours, minutes or seconds as it stands, whatever the display unit). A span the window
// cannot hold is refused and told, the parts showing the span kept.
int span_part(PtWidget* widget, void* data, PtCallbackInfo_t* info, int part) {
  auto* r = static_cast<RtrvParams*>(data);
  if (!r || !info || info->reason != Pt_CB_NUMERIC_CHANGED) return Pt_CONTINUE;
  const double typed = PtGetDouble(widget, Pt_ARG_NUMERIC_VALUE);
  if (typed < 0) return Pt_CONTINUE;
  const long value = static_cast<long>(std::trunc(is_time(r) ? typed : stored(typed, true)));
  const long s = static_cast<long>(std::trunc(r->span));
  long span = 0;
  switch (part) {
    case 0: span = value * 86400 + s % 86400; break;
    case 1: span = s / 86400 * 86400 + value * 3600 + s % 3600; break;
    case 2: span = s / 3600 * 3600 + value * 60 + s % 60; break;
    default: span = s / 60 * 60 + value; break;
  }
  if (span_refused(r, span)) {
    show_span_value(r);
    return Pt_CONTINUE;
  }
  update_span(r, static_cast<double>(span), 0);
  return Pt_CONTINUE;
}
}  // namespace

int rtrv_interval_cb(PtWidget* w, void* data, PtCallbackInfo_t* info) {
  auto* r = static_cast<RtrvParams*>(data);
  return non_negative(w, r, info, r ? &r->interval : nullptr);
}
int rtrv_rate_cb(PtWidget* w, void* data, PtCallbackInfo_t* info) {
  auto* r = static_cast<RtrvParams*>(data);
  return non_negative(w, r, info, r ? &r->update_rate : nullptr);
}
int rtrv_span_cb(PtWidget* w, void* d, PtCallbackInfo_t* i) { return span_part(w, d, i, 0); }
int rtrv_hours_cb(PtWidget* w, void* d, PtCallbackInfo_t* i) { return span_part(w, d, i, 1); }
int rtrv_min_cb(PtWidget* w, void* d, PtCallbackInfo_t* i) { return span_part(w, d, i, 2); }
int rtrv_sec_cb(PtWidget* w, void* d, PtCallbackInfo_t* i) { return span_part(w, d, i, 3); }

int rtrv_auto_interval_cb(PtWidget* widget, void* data, PtCallbackInfo_t* info) {
  auto* r = static_cast<RtrvParams*>(data);
  if (!r || !info) return Pt_CONTINUE;
  const bool on = PtGetLong(widget, Pt_ARG_ONOFF_STATE) != 0;
  if (on != bool(r->flags & 0x04)) {
    r->flags = on ? (r->flags | 0x04) : (r->flags & ~0x04);
    ghost(W(kInterval), on);
  }
  return Pt_CONTINUE;
}

int rtrv_units_cb(PtWidget*, void* data, PtCallbackInfo_t* info) {
  auto* r = static_cast<RtrvParams*>(data);
  if (!r || !info || !info->cbdata) return Pt_CONTINUE;
  auto* sel = static_cast<PtListCallback_t*>(info->cbdata);
  if (sel->mode != Pt_LIST_SELECTION_FINAL || !sel->item) return Pt_CONTINUE;
  // The item as the list shows it (UTF-8), back in the units' code page.
  const std::string shown_item(sel->item, sel->item_len ? strnlen(sel->item, size_t(sel->item_len)) : strlen(sel->item));
  char unit[81];
  snprintf(unit, sizeof unit, "%s", Utf8ToCp866(shown_item.c_str()).c_str());
  int index = 0;
  if (!RtrvInUnits || !get_uc_info(UC_CONV_INDEX, RtrvInUnits, unit, 0, 0, &index)) return Pt_CONTINUE;
  if (RtrvOutUnits) snprintf(RtrvOutUnits, size_t(RtrvOutUnitsSize), "%s", unit);
  RtrvUCNdx = index;
  if (is_time(r)) {
    show_span_value(r);  // its parts are days to seconds, whatever the unit
    show_number(W(kInterval), r->interval);
  } else {
    for (int i = 0; i < 7; ++i)
      if (!RtrvOnline || i >= 5) show_number(W(kValue0 + i), *value_of(r, i));
  }
  return Pt_CONTINUE;
}

namespace {
// The first time field that Apply reads whose non-empty text is no time (text 25035 in
// PW_err_msg), or none.
PtWidget* unreadable_time(const RtrvParams* r, int online) {
  if (online || !is_time(r)) return nullptr;
  for (int i = 0; i <= 3; ++i) {
    PtWidget* w = W(kValue0 + i);
    if (!w || ((r->flags & 0x20) && i >= 2) || ((r->flags & 0x40) && i != 0)) continue;
    const char* text = PtGetString(w, Pt_ARG_TEXT_STRING);
    double v = 0;
    if (text && text[0] && !field_time(text, &v)) return w;
  }
  return nullptr;
}
}  // namespace

int rtrv_set_span_cb(PtWidget* widget, void* data, PtCallbackInfo_t*) {
  auto* r = static_cast<RtrvParams*>(data);
  if (!r) return Pt_CONTINUE;
  const char* file = static_cast<const char*>(QvDecodeUserData(widget, nullptr, '@'));
  char path[512] = "";
  bool found = false;
  if (file && *file)
    for (const char* root : {static_cast<const char*>(PW_Root_Dir), static_cast<const char*>(PW_Run_Dir), ".."})
      if (root && *root && QvGetAppPath(path, root, "Dial", file, 1)) {
        found = true;
        break;
      }
  if (found) {
    char list[4096];
    if (make_dial_list_from_file(list, sizeof list - 1, path, nullptr)) {
      const char* chosen = QvDialogMenu(widget, nullptr, nullptr, list);
      if (chosen && *chosen >= '0' && *chosen <= '9') {
        update_span(r, atof(chosen), is_time(r));
        show_span_value(r);
      }
    }
  }
  PtSetResource(widget, Pt_ARG_FLAGS, 0L, long(Pt_SET));
  return Pt_CONTINUE;
}

int rtrv_apply_cb(PtWidget*, void*, PtCallbackInfo_t*) {
  if (!RtrvDialActive) return Pt_CONTINUE;
  // A time typed that is no time is told and the dialog stays open with it: applied, the
  // window would keep its old time without a word.
  if (PtWidget* bad = unreadable_time(&TempRtrv, RtrvOnline)) {
    tell_trend_error(W(kWindow));
    PtGiveFocus(bad, nullptr);
    return Pt_CONTINUE;
  }
  // The units typed are kept as typed or refused in words, the dialog left open with them: a
  // sign without a CP866 code was stored as other letters, and a longer text cut.
  if (RtrvOutUnits && W(kUnits)) {
    std::string units;
    const TypedTextResult taken =
        TypedTextToCp866(PtGetString(W(kUnits), Pt_ARG_TEXT_STRING),
                         size_t(RtrvOutUnitsSize), &units);
    if (taken != kTypedTextTaken) {
      if (taken == kTypedTextNoCode)
        QvSetErrMsg(26110);
      else
        QvSetErrMsg(26111, std::to_string(RtrvOutUnitsSize - 1).c_str());
      tell_trend_error(W(kWindow));
      PtGiveFocus(W(kUnits), nullptr);
      return Pt_CONTINUE;
    }
  }
  read_rtrv_picture(&TempRtrv, RtrvOutUnits, RtrvOutUnitsSize - 1, nullptr, RtrvOnline);
  close_dialog(1);
  return Pt_CONTINUE;
}

int rtrv_cancel_cb(PtWidget*, void*, PtCallbackInfo_t*) {
  if (RtrvDialActive) close_dialog(0);
  return Pt_CONTINUE;
}

int rtrv_window_cb(PtWidget*, void*, PtCallbackInfo_t* info) {
  auto* we = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (we && we->event_f == Ph_WM_CLOSE && RtrvDialActive) {
    RtrvDialW[kWindow].widget = nullptr;  // the window manager removes it
    close_dialog(0);
  }
  return Pt_CONTINUE;
}

void read_rtrv_picture(RtrvParams* r, char* units, int length, int* conversion, int online) {
  if (!r) return;
  if (length < 1 || length > 80) length = 80;
  if (!online) {
    for (int i = 0; i <= 4; ++i) {
      PtWidget* w = W(kValue0 + i);
      if (!w || ((r->flags & 0x20) && i >= 2) || ((r->flags & 0x40) && i != 0)) continue;
      if (i <= 3 && is_time(r)) {
        char text[64];
        snprintf(text, sizeof text, "%s", PtGetString(w, Pt_ARG_TEXT_STRING));
        double v = 0;
        if (text[0] && field_time(text, &v)) *value_of(r, i) = v;
      } else if (i == 4) {
        r->interval = stored(PtGetDouble(w, Pt_ARG_NUMERIC_VALUE), true);
      }
    }
  }
  // A units field greyed (no units to choose) keeps the unit held.
  std::string typed;
  if (units && W(kUnits) && !(r->flags & 0x40) && RtrvInUnits && *RtrvInUnits &&
      TypedTextToCp866(PtGetString(W(kUnits), Pt_ARG_TEXT_STRING), size_t(length) + 1, &typed) ==
          kTypedTextTaken)
    snprintf(units, size_t(length) + 1, "%s", typed.c_str());
  if (online) {
    const double d = r->window_stop - r->span;
    if (d > 0) {
      r->window_start = r->list_start = d;
      r->list_stop = r->window_stop;
    }
  } else {
    if (!W(kValue0 + 2) || (r->flags & 0x20)) r->list_start = r->window_start;
    if (!W(kValue0 + 3) || (r->flags & 0x20)) r->list_stop = r->window_stop;
    r->span = r->window_stop - r->window_start;
  }
  if (conversion) *conversion = RtrvUCNdx;
}

namespace {
// The seven values, the units list, the automatic-interval switch and the preset button of a
// built picture shown from the window record, ghosted where they cannot be edited.
void fill_picture(RtrvParams* r, const char* in_units, char* out_units, int online) {
  // The display units first: a unit the list does not hold gives way to its first, unless it
  // is the record's own and the values can be shown in it, which stays as the units' text until
  // another is chosen. A unit the values cannot be shown in gives way to the list's first, or
  // to the axis units (where there is no list, or none to choose): shown in the display unit,
  // the values were in the axis units, and Apply stored that unit with them.
  if (PtWidget* u = W(kUnits)) {
    const bool axis_units = out_units && in_units && *in_units;
    auto to_axis_units = [&] {
      snprintf(out_units, 81, "%s", in_units);
      set_units(in_units, out_units, online);
    };
    if (!in_units || !*in_units || (r->flags & 0x40)) {
      PtSetResource(u, Pt_ARG_TEXT_STRING, "", 0);
      ghost(u, true);
      if (axis_units && !shown_in_display_unit()) to_axis_units();
    } else {
      static char list[UC_TEXT_BUFFER_SIZE];  // the longest list a reply carries
      list[0] = '\0';
      if (out_units && get_uc_info(UC_BASE_UNITS, in_units, nullptr, 0, 0, list, sizeof list) &&
          list[0]) {
        char sel[QV_LIST_SEL_TEXT_MAX + 1];
        snprintf(sel, sizeof sel, "%s", out_units);
        short pos = 0;
        UpdateListWidgetList(u, list, 1, 0, sel, &pos, 20);
        const bool listed = pos > 0 && strcmp(sel, out_units) == 0;
        if (!listed && RtrvKeepUnits && shown_in_display_unit()) {
          PtSetResource(u, Pt_ARG_TEXT_STRING, Cp866ToUtf8(out_units).c_str(), 0);
        } else if (!listed) {
          snprintf(out_units, 81, "%s", get_dial_item_by_index(list, 0, 0));
          snprintf(sel, sizeof sel, "%s", out_units);
          UpdateListWidgetList(u, list, 1, 0, sel, &pos, 20);
          set_units(in_units, out_units, online);  // the values are shown in the unit listed
        }
      } else {
        snprintf(list, sizeof list, "%s", in_units);
        UpdateListWidgetList(u, list, 1, 0, nullptr, nullptr, 20);
        if (axis_units && !shown_in_display_unit()) to_axis_units();
      }
    }
  }
  for (int i = 0; i < 7; ++i) {
    PtWidget* w = W(kValue0 + i);
    if (!w) continue;
    if (i == 5) show_span_value(r);
    else update_start_or_stop_widget(r, i, w);
    if (i == 5) continue;
    const bool off = (online && i <= 4) || (i == 4 && (r->flags & 0x04)) ||
                     ((r->flags & 0x60) && i >= 2 && i <= 4) || ((r->flags & 0x40) && i != 0);
    ghost(w, off);
  }
  if (PtWidget* a = W(kAuto)) {
    PtSetResource(a, Pt_ARG_ONOFF_STATE, online ? 1L : long((r->flags & 0x04) != 0), 0);
    ghost(a, online);
  }
  ghost(W(kSetSpan), r->flags & 0x40);
}
}  // namespace

int draw_rtrv_picture(PtWidget* pane, const char* picture, int redraw, RtrvParams* r,
                      const char* in_units, char* out_units, int online) {
  if (!r) return 0;
  if (redraw && pane) {
    while (PtWidget* child = PtWidgetChildFront(pane)) PtDestroyWidget(child);
    for (int i = 5; i < RTRV_DIAL_WIDGETS; ++i) RtrvDialW[i].widget = nullptr;
  }
  set_units(in_units, out_units, online);
  const bool time = is_time(r);
  const char* prefix = time ? "rt" : "n";
  if (!picture || !*picture) picture = time ? "rtrv_rt.wgtp" : "rtrv_num.wgtp";
  register_classes();
  char path[512];
  ApDBase_t* db = nullptr;
  if (QvGetAppPath(path, PW_Run_Dir[0] ? PW_Run_Dir : nullptr, "Pict", picture, 1)) db = ApOpenDBaseFile(path);
  else snprintf(path, sizeof path, "%s", picture);
  if (!db) {
    QvSetErrMsg(25000, path, ApError());
    QvConsoleMsg(nullptr);
    return 0;
  }
  PtWidget_t* saved = PtSetParentWidget(pane);
  for (int i = 5; i < RTRV_DIAL_WIDGETS; ++i) {
    if (RtrvDialW[i].widget) continue;
    char name[64];
    snprintf(name, sizeof name, "%s%s", prefix, RtrvDialW[i].name);
    RtrvDialW[i].widget = ApCreateWidget(db, name, -1, -1, 0, nullptr);
    PtSetParentWidget(pane);
  }
  PtSetParentWidget(saved);
  ApCloseDBase(db);
  if (redraw && pane) QvInitContainerWidgets(pane);
  fill_picture(r, in_units, out_units, online);
  if (PtWidget* u = W(kUnits))
    if (in_units && *in_units && !(r->flags & 0x40)) PtAddCallback(u, Pt_CB_SELECTION, rtrv_units_cb, r);
  struct { int index; PtCallbackF_t cb; long reason; } binds[] = {
      {kSpan, rtrv_span_cb, Pt_CB_NUMERIC_CHANGED}, {kHours, rtrv_hours_cb, Pt_CB_NUMERIC_CHANGED},
      {kMin, rtrv_min_cb, Pt_CB_NUMERIC_CHANGED}, {kSec, rtrv_sec_cb, Pt_CB_NUMERIC_CHANGED},
      {kInterval, rtrv_interval_cb, Pt_CB_NUMERIC_CHANGED}, {kRate, rtrv_rate_cb, Pt_CB_NUMERIC_CHANGED},
      {kSetSpan, rtrv_set_span_cb, Pt_CB_ARM}};
  for (const auto& b : binds)
    if (W(b.index)) PtAddCallback(W(b.index), b.reason, b.cb, r);
  // The span's parts are what is left of a whole day, hour and minute: a field takes no more
  // than its part can hold, and no part is below 0.
  const struct { int index; double most; } parts[] = {{kHours, 23}, {kMin, 59}, {kSec, 59}};
  const double least = 0;
  // The interval and the update rate are stored from 0 up.
  for (int index : {kInterval, kRate})
    if (PtWidget* w = W(index)) PtSetResource(w, Pt_ARG_NUMERIC_MIN, &least, 0);
  for (const auto& p : parts)
    if (PtWidget* w = W(p.index)) {
      PtSetResource(w, Pt_ARG_NUMERIC_MIN, &least, 0);
      PtSetResource(w, Pt_ARG_NUMERIC_MAX, &p.most, 0);
    }
  if (time) {
    // A time field takes no more than the text of a time; the days no more than the times
    // shown hold whole beside a day's hours, minutes and seconds (a span of more cannot
    // have its stop shown).
    char text[30];
    Qvdstrftime(text, sizeof text, kTimeText, 't', 0.0);
    for (int i = 0; i < 4; ++i)
      if (PtWidget* w = W(kValue0 + i)) PtSetResource(w, Pt_ARG_MAX_LENGTH, long(strlen(text)), 0);
    if (PtWidget* w = W(kSpan)) {
      const double most = std::floor((last_time_shown() - 86400) / 86400);
      PtSetResource(w, Pt_ARG_NUMERIC_MIN, &least, 0);
      PtSetResource(w, Pt_ARG_NUMERIC_MAX, &most, 0);
    }
  }
  for (int i = 0; i < 4; ++i)
    if (W(kValue0 + i))
      PtAddCallback(W(kValue0 + i), time ? Pt_CB_TEXT_CHANGED : Pt_CB_NUMERIC_CHANGED,
                    rtrv_start_stop_cb, r);
  if (PtWidget* a = W(kAuto)) PtAddCallback(a, Pt_CB_ONOFF_NEW_VALUE, rtrv_auto_interval_cb, r);
  if (redraw && pane) PtRealizeWidget(pane);
  return 1;
}

void update_rtrv_picture(PtWidget*, RtrvParams* r, const char* in_units, char* out_units, int online) {
  if (!r) return;
  set_units(in_units, out_units, online);
  fill_picture(r, in_units, out_units, online);
}

int disp_rtrv_parms_dial(PtWidget* parent, const char* picture, const char* title,
                         const PhPoint_t* pos, RtrvParams* rtrv, const char* in_units,
                         char* out_units, int online, int out_size, bool keep_units) {
  if (RtrvDialActive || !rtrv) return 0;
  // Only this dialog's own picture keeps the record's unit: a picture embedded elsewhere
  // (draw_rtrv_picture, update_rtrv_picture) is not told whose unit it has.
  struct Keep {
    explicit Keep(bool on) { RtrvKeepUnits = on; }
    ~Keep() { RtrvKeepUnits = false; }
  } keep(keep_units);
  RtrvRetVal = 0;
  TempRtrv = *rtrv;
  set_units(in_units, out_units, online);
  RtrvOutUnitsSize = out_size < 1 || out_size > 81 ? 81 : out_size;
  for (auto& e : RtrvDialW) e.widget = nullptr;
  register_classes();
  char path[512];
  if (!QvGetAppPath(path, PW_Run_Dir[0] ? PW_Run_Dir : nullptr, "Pict", "rtrv_window.wgtd", 1)) {
    if (Monitor) QvConsoleMsg(nullptr);
    snprintf(path, sizeof path, "%s/%s/%s", PW_Run_Dir, "Pict", "rtrv_window.wgtd");
  }
  ApDBase_t* db = ApOpenDBaseFile(path);
  if (!db) {
    QvSetErrMsg(25000, path, ApError());
    if (Monitor) QvConsoleMsg(nullptr);
    return -1;
  }
  PtWidget_t* saved = PtSetParentWidget(parent);
  PtArg_t a[4];
  int n = 0;
  PtCallback_t cb{rtrv_window_cb, nullptr};
  if (pos) PtSetArg(&a[n++], Pt_ARG_POS, pos, 0);
  PtSetArg(&a[n++], Pt_CB_WINDOW, &cb, 1);
  PtSetArg(&a[n++], Pt_ARG_WINDOW_MANAGED_FLAGS, Pt_TRUE, Ph_WM_CLOSE);
  PtSetArg(&a[n++], Pt_ARG_WINDOW_NOTIFY_FLAGS, Pt_TRUE, Ph_WM_CLOSE);
  PtWidget* window = create(db, kWindow, n, a);
  bool ok = window != nullptr;
  if (ok) {
    PtSetParentWidget(window);
    // The pane, a container, becomes the current parent: the buttons' group is the window's.
    ok = create(db, kPane, 0, nullptr);
    PtSetParentWidget(window);
    ok = ok && create(db, kButtons, 0, nullptr);
    if (ok) {
      PtSetParentWidget(W(kButtons));
      ok = create(db, kApply, 0, nullptr) && create(db, kCancel, 0, nullptr);
    }
  }
  PtSetParentWidget(saved);
  ApCloseDBase(db);
  if (!ok || !draw_rtrv_picture(W(kPane), picture, 0, &TempRtrv, in_units, out_units, online)) {
    if (ok) QvSetErrMsg(25000, picture && *picture ? picture : "rtrv_rt.wgtp", "");
    else QvSetErrMsg(25000, path, ApError());
    if (window) PtDestroyWidget(window);
    for (auto& e : RtrvDialW) e.widget = nullptr;
    return -1;
  }
  PtAddCallback(W(kApply), Pt_CB_ACTIVATE, rtrv_apply_cb, &TempRtrv);
  PtAddCallback(W(kCancel), Pt_CB_ACTIVATE, rtrv_cancel_cb, &TempRtrv);
  QvInitContainerWidgets(window);
  if (title && *title) PtSetResource(window, Pt_ARG_WINDOW_TITLE, title, 0);
  g_parent = parent;
  if (parent) ParentCursor = QvBlockWidget(parent, Ph_CURSOR_WAIT);
  if (!pos) QvSetWindowPos(window, 1, 0);
  else QvKeepInView(window);
  PtRealizeWidget(window);
  RtrvDialActive = 1;
  const int modal = PtModalStart();
  while (RtrvDialActive) PtProcessEvent();
  PtModalEnd(modal);
  g_parent = nullptr;
  if (RtrvRetVal == 1) *rtrv = TempRtrv;
  return RtrvRetVal;
}
