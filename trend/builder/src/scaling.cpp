// The scaling pictures: scaling_num and scaling_rt, placed in a pane of the axis format and
// track more dialogs, edit one ScalingInfo (method, type, inverted, minimum, maximum, range and
// precision) through the pointer the pane holds as its user data. Also the combo boxes filled
// from a list file of the builder's Dial directory, whose items are numbered by the engine's codes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/codepage.h"
#include "client/numtext.h"
#include "platform/gui/pictures.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "toolkit/dial.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvpict.h"
#include "toolkit/qvtime.h"
#include "toolkit/qvudata.h"
#include "trend/builder/curvesmith.h"
#include "trend/common/dialitem.h"
#include "trend/common/limitsorder.h"
#include "trend/common/trendsave.h"

namespace {

const char* const kFields[SCALE_W_COUNT] = {"type", "method", "inverted", "precision",
                                            "eumin", "eumax", "eurange"};

// What a scale type change regenerates, by the pane that shows the picture. A pane's entry is
// replaced whenever a picture is shown in it again.
std::vector<std::pair<PtWidget*, void (*)()>>& Retitles() {
  static std::vector<std::pair<PtWidget*, void (*)()>> retitles;
  return retitles;
}

// What the owner of a pane holds in force (shown, not typed), by the pane; replaced like the
// retitles.
using Held = bool (*)(const ScalingInfo&, int);
std::vector<std::pair<PtWidget*, Held>>& Helds() {
  static std::vector<std::pair<PtWidget*, Held>> helds;
  return helds;
}

Held held_of(PtWidget* pane) {
  for (const auto& [p, held] : Helds())
    if (p == pane) return held;
  return nullptr;
}

// The pane holding the picture of a scaling widget: its parent, or the parent of the picture's
// own container.
PtWidget* pane_of(PtWidget* widget) {
  PtWidget* parent = widget ? PtWidgetParent(widget) : nullptr;
  if (parent && !scaling_of_pane(parent)) parent = PtWidgetParent(parent);
  return parent;
}

ScalingInfo* scaling_of_widget(PtWidget* widget) { return scaling_of_pane(pane_of(widget)); }

void set_flag(uint8_t& flags, uint8_t bit, bool on) {
  flags = static_cast<uint8_t>(on ? flags | bit : flags & ~bit);
}

void set_disabled(PtWidget* w, bool disabled) {
  PtSetResource(w, Pt_ARG_FLAGS, disabled ? long(Pt_BLOCKED | Pt_GHOST) : 0L, Pt_BLOCKED | Pt_GHOST);
}

// A field its pane's owner holds in force is shown but cannot be typed; without an owner's rule
// the field's state is left as the dialog made it.
void show_held(PtWidget* pane, PtWidget* w, const ScalingInfo& s, int which) {
  if (Held held = held_of(pane)) set_disabled(w, held(s, which));
}

void set_utf8(PtWidget* w, long resource, const char* cp866) {
  char utf8[512];
  cp866_to_unc(cp866 ? cp866 : "", utf8, sizeof utf8);
  PtSetResource(w, resource, utf8, 0);
}

void show_time(PtWidget* w, double time) {
  char text[82];
  Qvdstrftime(text, sizeof text, "%d/%m/%y %H:%M:%S.ttt", 't', time);
  PtSetResource(w, Pt_ARG_TEXT_STRING, text, 0);
}

void show_value(PtWidget* w, double value, const char* units) {
  PtSetResource(w, Pt_ARG_NUMERIC_VALUE, &value, 0);
  char suffix[84];
  snprintf(suffix, sizeof suffix, "%s%s", units && *units ? " " : "", units ? units : "");
  set_utf8(w, Pt_ARG_NUMERIC_SUFFIX, suffix);
}

// The number of the item chosen in a scaling combo box, when below limit and different from
// current.
bool chosen_number(PtWidget* widget, PtCallbackInfo_t* info, int limit, int16_t current, int* number) {
  return selected_dial_item(widget, info, number) == 1 && *number >= 0 && *number < limit &&
         *number != current;
}

// The items of a list file, in the order of their numbers, as the combo box's list (the box
// may have been filled from another directory's copy, or not at all).
void fill_from_dial_file(PtWidget* combo, const char* path) {
  constexpr int kItems = 64;
  char* texts[kItems] = {};
  int count = kItems;
  if (get_dial_item(path, texts, &count, 'A') > 0) {
    std::vector<std::string> shown;
    for (char*& t : texts) {
      if (!t) continue;
      char utf8[512];
      cp866_to_unc(t, utf8, sizeof utf8);
      shown.push_back(utf8);
      free(t);
      t = nullptr;
    }
    std::vector<const char*> items;
    for (const std::string& t : shown) items.push_back(t.c_str());
    PtListDeleteAllItems(combo);
    PtListAddItems(combo, items.data(), static_cast<int>(items.size()), 0);
  }
  for (char* t : texts) free(t);
}

}  // namespace

ScalingInfo* scaling_of_pane(PtWidget* pane) {
  intptr_t len = 0;
  const void* data = pane ? PtGetData(pane, Pt_ARG_USER_DATA, &len) : nullptr;
  if (!data || len != static_cast<intptr_t>(sizeof(ScalingInfo*))) return nullptr;
  ScalingInfo* scaling = nullptr;
  memcpy(&scaling, data, sizeof scaling);
  return scaling;
}

void disp_scaling_picture(PtWidget* pane, ScalingInfo* scaling, void (*retitle)(),
                          bool (*held)(const ScalingInfo&, int)) {
  if (!pane || !scaling) return;
  const bool time = scaling->flags & SCL_TIME;
  QvDispPicture(pane, time ? "scaling_rt" : "scaling_num", &scaling, sizeof scaling);
  auto& retitles = Retitles();
  std::erase_if(retitles, [pane](const auto& r) { return r.first == pane; });
  retitles.emplace_back(pane, retitle);
  auto& helds = Helds();
  std::erase_if(helds, [pane](const auto& h) { return h.first == pane; });
  if (held) helds.emplace_back(pane, held);
  if (PtWidget* picture = PtWidgetChildFront(pane)) {
    QvInitContainerWidgets(picture);
    space_numeric_prefixes(picture);
    // Below the pane's title.
    if (*PtGetString(pane, Pt_ARG_TITLE)) {
      const PhPoint_t below{0, 20};
      PtSetResource(picture, Pt_ARG_POS, &below, 0);
    }
  }
  struct {
    int which;
    long reason;
    PtCallbackF_t cb;
  } binds[] = {{SCALE_W_TYPE, Pt_CB_SELECTION, scale_type_cb},
               {SCALE_W_METHOD, Pt_CB_SELECTION, scale_method_cb},
               {SCALE_W_INVERTED, Pt_CB_ONOFF_NEW_VALUE, scale_inverted_cb},
               {SCALE_W_PRECISION, Pt_CB_NUMERIC_CHANGED, scale_precision_cb},
               {SCALE_W_MIN, time ? Pt_CB_TEXT_CHANGED : Pt_CB_NUMERIC_CHANGED, scale_min_cb},
               {SCALE_W_MAX, time ? Pt_CB_TEXT_CHANGED : Pt_CB_NUMERIC_CHANGED, scale_max_cb},
               {SCALE_W_RANGE, Pt_CB_NUMERIC_CHANGED, scale_range_cb}};
  for (const auto& b : binds)
    if (PtWidget* w = find_scaling_widget(pane, b.which)) PtAddCallback(w, b.reason, b.cb, nullptr);
}

PtWidget* find_scaling_widget(PtWidget* pane, int which) {
  const ScalingInfo* s = scaling_of_pane(pane);
  if (!s || which < 0 || which >= SCALE_W_COUNT) return nullptr;
  char name[32];
  snprintf(name, sizeof name, "%s_%s", (s->flags & SCL_TIME) ? "rtscale" : "nscale", kFields[which]);
  return ApGetWidgetPtr(pane, name);
}

void update_scaling_widgets(PtWidget* pane, int which, const char* units) {
  ScalingInfo* s = scaling_of_pane(pane);
  if (!s) return;
  if (which < 0 || which >= SCALE_W_COUNT) {
    for (int i = 0; i < SCALE_W_COUNT; ++i) update_scaling_widgets(pane, i, units);
    return;
  }
  PtWidget* w = find_scaling_widget(pane, which);
  if (!w) return;
  const bool time = s->flags & SCL_TIME;
  switch (which) {
    case SCALE_W_TYPE:
      show_dial_item(w, s->type);
      break;
    case SCALE_W_METHOD:
      show_dial_item(w, s->method);
      set_disabled(w, s->flags & SCL_HALF_LINKED);
      break;
    case SCALE_W_INVERTED:
      PtSetResource(w, Pt_ARG_ONOFF_STATE, (s->flags & SCL_INVERTED) ? 1L : 0L, 0);
      show_held(pane, w, *s, which);
      break;
    case SCALE_W_PRECISION:
      PtSetResource(w, Pt_ARG_NUMERIC_VALUE, static_cast<long>(s->decimals), 0);
      break;
    case SCALE_W_MIN:
    case SCALE_W_MAX: {
      const double value = which == SCALE_W_MIN ? s->user_min : s->user_max;
      if (time)
        show_time(w, value);
      else
        show_value(w, value, units);
      show_held(pane, w, *s, which);
      break;
    }
    case SCALE_W_RANGE:
      show_value(w, s->user_third, units);
      break;
  }
}

bool scaling_times_readable(PtWidget* pane, PtWidget* window) {
  const ScalingInfo* s = scaling_of_pane(pane);
  if (!s || !(s->flags & SCL_TIME)) return true;
  for (int which : {SCALE_W_MIN, SCALE_W_MAX}) {
    PtWidget* w = find_scaling_widget(pane, which);
    const char* text = w ? PtGetString(w, Pt_ARG_TEXT_STRING) : nullptr;
    double time = 0;
    if (text && text[0] && get_double_time(text, &time) != 1) {
      tell_trend_error(window);
      PtGiveFocus(w, nullptr);
      return false;
    }
  }
  return true;
}

bool scaling_limits_ordered(PtWidget* pane, PtWidget* window) {
  const ScalingInfo* s = scaling_of_pane(pane);
  if (!s || s->method != 0) return true;
  return fixed_limits_ordered(find_scaling_widget(pane, SCALE_W_MIN),
                              find_scaling_widget(pane, SCALE_W_MAX), s->flags & SCL_TIME, window);
}

int scale_min_cb(PtWidget* widget, void*, PtCallbackInfo_t* info) {
  ScalingInfo* s = scaling_of_widget(widget);
  if (!s || !info || !info->cbdata) return Pt_CONTINUE;
  double* target = strstr(ApName(widget), "eumax") ? &s->user_max : &s->user_min;
  if (!(s->flags & SCL_TIME)) {
    if (info->reason == Pt_CB_NUMERIC_CHANGED)
      *target = static_cast<PtNumericFloatCallback_t*>(info->cbdata)->numeric_value;
  } else if (info->reason == Pt_CB_TEXT_CHANGED) {
    const auto* cb = static_cast<PtTextCallback_t*>(info->cbdata);
    double time = 0;
    if (cb->text && get_double_time(cb->text, &time) == 1) *target = time;
  }
  return Pt_CONTINUE;
}

int scale_max_cb(PtWidget* widget, void* data, PtCallbackInfo_t* info) {
  return scale_min_cb(widget, data, info);
}

int scale_range_cb(PtWidget* widget, void*, PtCallbackInfo_t* info) {
  ScalingInfo* s = scaling_of_widget(widget);
  if (s && info && info->cbdata && info->reason == Pt_CB_NUMERIC_CHANGED)
    s->user_third = static_cast<PtNumericFloatCallback_t*>(info->cbdata)->numeric_value;
  return Pt_CONTINUE;
}

namespace {

void set_scale_type(PtWidget* pane, ScalingInfo* s, int number) {
  s->type = static_cast<int16_t>(number);
  for (const auto& [p, retitle] : Retitles())
    if (p == pane && retitle) retitle();
}

void set_scale_method(PtWidget* pane, ScalingInfo* s, int number) {
  s->method = static_cast<int16_t>(number);
  // Whether the trend fits the limits itself follows the method.
  for (int which : {SCALE_W_MIN, SCALE_W_MAX})
    if (PtWidget* w = find_scaling_widget(pane, which)) show_held(pane, w, *s, which);
}

}  // namespace

int scale_type_cb(PtWidget* widget, void*, PtCallbackInfo_t* info) {
  ScalingInfo* s = scaling_of_widget(widget);
  int number = s ? s->type : 0;
  if (s && chosen_number(widget, info, 5, s->type, &number))
    set_scale_type(pane_of(widget), s, number);
  return Pt_CONTINUE;
}

int scale_method_cb(PtWidget* widget, void*, PtCallbackInfo_t* info) {
  ScalingInfo* s = scaling_of_widget(widget);
  int number = s ? s->method : 0;
  if (s && chosen_number(widget, info, 4, s->method, &number))
    set_scale_method(pane_of(widget), s, number);
  return Pt_CONTINUE;
}

bool scaling_choices_taken(PtWidget* pane) {
  ScalingInfo* s = scaling_of_pane(pane);
  if (!s) return true;
  int number = s->type;
  if (!dial_choice_taken(find_scaling_widget(pane, SCALE_W_TYPE), &number)) return false;
  if (number != s->type && number >= 0 && number < 5) set_scale_type(pane, s, number);
  number = s->method;
  if (!dial_choice_taken(find_scaling_widget(pane, SCALE_W_METHOD), &number)) return false;
  if (number != s->method && number >= 0 && number < 4) set_scale_method(pane, s, number);
  return true;
}

int scale_inverted_cb(PtWidget* widget, void*, PtCallbackInfo_t*) {
  if (ScalingInfo* s = scaling_of_widget(widget))
    set_flag(s->flags, SCL_INVERTED, PtGetLong(widget, Pt_ARG_ONOFF_STATE) != 0);
  return Pt_CONTINUE;
}

// Every change of the field counts: the field reports its changes as they are made.
int scale_precision_cb(PtWidget* widget, void*, PtCallbackInfo_t* info) {
  ScalingInfo* s = scaling_of_widget(widget);
  if (s && info && info->cbdata && info->reason == Pt_CB_NUMERIC_CHANGED) {
    const long value = static_cast<PtNumericIntegerCallback_t*>(info->cbdata)->numeric_value;
    if (value >= 0 && value <= 9) s->decimals = static_cast<uint8_t>(value);
  }
  return Pt_CONTINUE;
}

void space_numeric_prefixes(PtWidget* container) {
  for (PtWidget* w = PtWidgetFamily(container, nullptr); w; w = PtWidgetFamily(container, w)) {
    if (PtWidgetClass(w) != PtNumericInteger && PtWidgetClass(w) != PtNumericFloat) continue;
    std::string prefix = PtGetString(w, Pt_ARG_NUMERIC_PREFIX);
    if (prefix.empty() || prefix.back() == ' ') continue;
    prefix += ' ';
    PtSetResource(w, Pt_ARG_NUMERIC_PREFIX, prefix.c_str(), 0);
  }
}

bool builder_dial_path(const char* name, char* path, int size) {
  char found[512];
  if (!QvGetAppPath(found, nullptr, "Dial", name, 1) &&
      !(PW_Run_Dir[0] && QvGetAppPath(found, PW_Run_Dir, "Dial", name, 1)))
    return false;
  snprintf(path, static_cast<size_t>(size), "%s", found);
  return true;
}

void show_dial_item(PtWidget* combo, int number) {
  const char* file = combo ? static_cast<const char*>(QvDecodeUserData(combo, nullptr, '@')) : nullptr;
  char path[512];
  if (!file || !builder_dial_path(file, path, sizeof path)) {
    QvConsoleMsg(nullptr);
    return;
  }
  char text[256] = "", utf8[512];
  char* texts[1] = {text};
  if (get_dial_item(path, texts, &number, 'X') != 1) return;
  cp866_to_unc(text, utf8, sizeof utf8);
  if (PtListItemPos(combo, utf8) <= 0) fill_from_dial_file(combo, path);
  const int pos = PtListItemPos(combo, utf8);
  if (pos > 0) PtListSelectPos(combo, pos);
  PtSetResource(combo, Pt_ARG_TEXT_STRING, utf8, 0);
}

namespace {

// The item of the combo box's list file whose text is the text typed or chosen (UTF-8) taken into
// *number, 1. A text naming no item (a part of one, another spelling, nothing) is told over the
// box's window and the item held (*number as given) shown again, 0: taken, the box showed one
// item and the work held another. -1 when the list file cannot be found (its error printed).
int take_named_item(PtWidget* combo, const char* utf8, int* number) {
  const char* file = static_cast<const char*>(QvDecodeUserData(combo, nullptr, '@'));
  char path[512];
  if (!file || !builder_dial_path(file, path, sizeof path)) {
    QvConsoleMsg(nullptr);
    return -1;
  }
  const int named = dial_item_named(path, utf8, number);
  if (named != 0) {
    if (named < 0) QvConsoleMsg(nullptr);
    return named;
  }
  tell_trend_error(PtFindDisjoint(combo));
  show_dial_item(combo, *number);
  PtGiveFocus(combo, nullptr);
  return 0;
}

}  // namespace

int selected_dial_item(PtWidget* combo, PtCallbackInfo_t* info, int* number) {
  const auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (!cb || info->reason_subtype != 0) return 0;
  const std::string chosen = cb->item ? std::string(cb->item, cb->item_len) : std::string();
  return take_named_item(combo, chosen.c_str(), number) == 1 ? 1 : 0;
}

bool dial_choice_taken(PtWidget* combo, int* number) {
  if (!combo) return true;
  return take_named_item(combo, PtGetString(combo, Pt_ARG_TEXT_STRING), number) != 0;
}
