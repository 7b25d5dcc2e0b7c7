// The axis format dialog: one axis of the current graph (active, common scaling, ticks, grid,
// title, colours and its scaling) edited in the copy Aedit, written back and the graph redrawn
// on Apply. It opens from the axis buttons of the trend format dialog and from a click on an
// axis in the trend window.
#include <cstdio>
#include <cstring>

#include "client/codepage.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvwindow.h"
#include "trend/builder/formats.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendlayout.h"

int16_t Axis_ndx = -1;
int16_t PrevAxis_ndx = -1;
AxisEditRec Aedit{};
AxisEditRec* aed_ptr = &Aedit;
PtWidget* AxisFormatWindow = nullptr;

namespace {

// Widget numbers of the dialog (update_axis_format_widgets); 5 to 11 are the scaling picture's.
const char* const kWidgets[25] = {
    "axis_active",    "axis_common",          "axis_major_int",     "axis_minor_int",
    "axis_grid_type", nullptr,                nullptr,              nullptr,
    nullptr,          nullptr,                nullptr,              nullptr,
    "axis_title_on",  "axis_auto_title",      "axis_title",         "axis_colors_auto",
    "axis_lines_color", "axis_text_color",    "axis_position",      "axis_grid_horizontal",
    "axis_grid_vertical", "axis_bottom",      "axis_left",          "axis_top",
    "axis_right"};
enum {
  kActive = 0, kCommon = 1, kMajor = 2, kMinor = 3, kGrid = 4, kScaling = 5, kTitleOn = 12,
  kAutoTitle = 13, kTitle = 14, kTrakColour = 15, kLineColour = 16, kTextColour = 17,
  kPosition = 18, kGridH = 19, kGridV = 20, kSide = 21, kLast = 24
};
// Edit flags and the axis flags they copy.
constexpr uint8_t E_ACTIVE = 0x01, E_GRID = 0x02, E_AUTO_TITLE = 0x04, E_TITLE_SHOWN = 0x08,
                  E_TRAK_COLOUR = 0x10, E_COMMON = 0x20;
struct FlagPair {
  uint8_t edit, axis;
};
constexpr FlagPair kFlags[] = {{E_ACTIVE, AX_ACTIVE},         {E_GRID, AX_GRID},
                               {E_AUTO_TITLE, AX_AUTO_TITLE}, {E_TITLE_SHOWN, AX_TITLE_SHOWN},
                               {E_TRAK_COLOUR, AX_TRACK_COLOURS}, {E_COMMON, AX_COMMON}};

PtWidget* Blocked = nullptr;
unsigned short BlockedCursor = 0;
// A scale type chosen (or the title made automatic) in the dialog: Apply gives the axis's point
// the transform of the scale type applied, as the title shown was made with it.
bool Retransform = false;

AxisRec* current_axis() {
  return Gr_ptr && Axis_ndx >= 0 && Axis_ndx < GRAPH_AXES ? Gr_ptr->axes[Axis_ndx] : nullptr;
}

// The axis's default name (UTF-8), at most 40 characters of its message; empty for no axis.
void default_name(int index, char* utf8, size_t size) {
  if (index < 0 || index >= GRAPH_AXES) {
    if (size) utf8[0] = '\0';
    return;
  }
  char text[41];
  Qvmsgtxt(26070 + index, text, nullptr, 40);
  cp866_to_unc(text, utf8, size);
}

PtWidget* widget_of(int which) {
  return AxisFormatWindow && kWidgets[which] ? ApGetWidgetPtr(AxisFormatWindow, kWidgets[which])
                                             : nullptr;
}

PtWidget* scaling_pane() {
  return AxisFormatWindow ? ApGetWidgetPtr(AxisFormatWindow, "axis_scaling_info") : nullptr;
}

// What the trend sets itself on the scaling of an X axis of a half plotting against the clock
// (not X/Y): its inversion follows the graph's scroll direction (every set-up of the axis and the
// trend's opening set it), and with a method other than fixed its limits are those of the half's
// retrieve window, fitted whenever the trend is laid out. Typed, they were kept until the trend
// was opened again. Shown as in force, not typed.
bool held_by_trend(const ScalingInfo& s, int which) {
  const AxisRec* a = current_axis();
  if (!a || a->kind == 0 || a->half < 0 || a->half > 1 || Gr_ptr->xy[a->half]) return false;
  if (which == SCALE_W_INVERTED) return true;
  if (which == SCALE_W_MIN || which == SCALE_W_MAX)
    return a->kind == 1 && s.method != 0 && time_scale_fitted(Gr_ptr, a->half);
  return false;
}

// The scaling the dialog shows and Apply writes: an X axis's is its half's, which it draws
// whenever it is active; switched off, it was its own (the one opening the trend gives it), a
// time scale of 1970 on a half plotting X/Y, which Apply with the axis made active wrote over the
// half's. A Y axis's is the one it uses.
ScalingInfo* edited_scaling(AxisRec* a) {
  GraphRec* g = Gr_ptr;
  if (a->kind != 0 && a->kind <= 2 && g && a->half >= 0 && a->half <= 1)
    return &g->scaling[a->half][a->kind];
  return a->in_use ? a->in_use : &a->scaling;
}

// The scaling picture for the edited scaling placed in its pane.
void show_scaling_picture() {
  PtWidget* pane = scaling_pane();
  if (!pane) return;
  disp_scaling_picture(pane, &Aedit.scaling, update_axis_title, held_by_trend);
}

void set_bit(uint8_t& flags, uint8_t bit, bool on) {
  flags = static_cast<uint8_t>(on ? flags | bit : flags & ~bit);
}

bool on(PtWidget* widget) { return PtGetLong(widget, Pt_ARG_ONOFF_STATE) != 0; }

void close_dialog() {
  PtWidget* window = AxisFormatWindow;
  if (!window) return;
  QvUnblockWidget(Blocked, BlockedCursor);
  Blocked = nullptr;
  AxisFormatWindow = nullptr;
  PtDestroyWidget(window);
}

// On/off switches of the edit flags; data: the flag.
int axis_flag(PtWidget* widget, void* data, PtCallbackInfo_t*) {
  const auto bit = static_cast<uint8_t>(reinterpret_cast<intptr_t>(data));
  const bool state = on(widget);
  if (((Aedit.flags & bit) != 0) == state) return Pt_CONTINUE;
  set_bit(Aedit.flags, bit, state);
  if (bit == E_AUTO_TITLE) {
    if (state)
      update_axis_title();
    else
      update_axis_format_widgets(kTitle);
  } else if (bit == E_TRAK_COLOUR) {
    update_axis_format_widgets(kLineColour);
    update_axis_format_widgets(kTextColour);
  }
  return Pt_CONTINUE;
}

int axis_interval(PtWidget*, void* data, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtNumericIntegerCallback_t*>(info->cbdata) : nullptr;
  if (!cb || info->reason_subtype != Pt_NUMERIC_CHANGED || cb->numeric_value < 0) return Pt_CONTINUE;
  (data ? Aedit.minor : Aedit.major) = static_cast<uint16_t>(cb->numeric_value);
  return Pt_CONTINUE;
}

int axis_grid_type(PtWidget* widget, void*, PtCallbackInfo_t* info) {
  int number = Aedit.grid_type;
  if (selected_dial_item(widget, info, &number) == 1) Aedit.grid_type = static_cast<int16_t>(number);
  return Pt_CONTINUE;
}

int axis_title(PtWidget*, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  if (cb && cb->text) copy_widget_text(Aedit.title, sizeof Aedit.title, cb->text);
  return Pt_CONTINUE;
}

int axis_colour(PtWidget*, void* data, PtCallbackInfo_t*) {
  uint32_t& colour = data ? Aedit.text_colour : Aedit.line_colour;
  colour = choose_colour(AxisFormatWindow, colour);
  update_axis_format_widgets(data ? kTextColour : kLineColour);
  return Pt_CONTINUE;
}

int axis_format_apply(PtWidget*, void*, PtCallbackInfo_t*) {
  // A limit of a time scale typed that is no time is told and the dialog stays open with it:
  // applied, the limit would be the last time the field held while it was typed.
  if (!scaling_times_readable(scaling_pane(), AxisFormatWindow)) return Pt_CONTINUE;
  // What the list boxes show, typed perhaps without a selection, is what is applied; a text
  // naming no item is told and the dialog stays open with the rest of the work.
  int grid = Aedit.grid_type;
  if (!dial_choice_taken(widget_of(kGrid), &grid)) return Pt_CONTINUE;
  Aedit.grid_type = static_cast<int16_t>(grid);
  if (!scaling_choices_taken(scaling_pane())) return Pt_CONTINUE;
  if (!scaling_limits_ordered(scaling_pane(), AxisFormatWindow)) return Pt_CONTINUE;
  if (AxisRec* a = current_axis()) {
    mark_trend_changed();
    get_aedit_data(a);
    if (Retransform && Trend)
      transform_field(get_axis_field_info(Gr_ptr, a, Trend->fields), Aedit.scaling.type);
    // The half's legend is its independent point's, headed by the transform of the scale type
    // applied, as opening the trend makes it: it kept the one made before, and the trend saved
    // differed from itself opened and saved unchanged.
    if (a->kind == 1 && a->half >= 0 && a->half < 2 && Trend) {
      GraphRec* g = Gr_ptr;
      if (QvField* field = trend_slot_field(Trend->fields, g->slots[a->half][1])) {
        transform_field(field, edited_scaling(a)->type);
        generate_legend_or_title(g->legend[a->half].text, field, "");
        set_text_area(g->legend[a->half].text, g->legend[a->half].font, 0, 0, 0,
                      &g->legend[a->half].area);
      }
    }
    set_text_area(a->title.text, a->title.font, a->vertical, 0, 0, &a->title.area);
    create_mv_text_bm(&a->title, nullptr, a->title.rotation);
    set_graph_trak_and_axis_areas(Gr_ptr);
    fit_time_scales(Gr_ptr);
    if (TrendRid) PgSetRegion(TrendRid);
    const PhPoint_t zero{0, 0};
    PgSetTranslation(&zero, 0);
    draw_graph(Gr_ptr, Trend->fields, nullptr);
    PgFlush();
  }
  close_dialog();
  return Pt_CONTINUE;
}

int axis_format_cancel(PtWidget*, void*, PtCallbackInfo_t*) {
  close_dialog();
  return Pt_CONTINUE;
}

}  // namespace

int set_current_axis(PtWidget*, int index) {
  if (index < 0 || index >= GRAPH_AXES) return 2;
  PrevAxis_ndx = Axis_ndx;
  Axis_ndx = static_cast<int16_t>(index);
  if (AxisRec* a = current_axis()) set_aedit_data(a);
  return 0;
}

void set_aedit_data(AxisRec* a) {
  GraphRec* g = Gr_ptr;
  if (!a || !g) return;
  AxisEditRec& e = Aedit;
  Retransform = false;
  e.flags = 0;
  for (const FlagPair& f : kFlags)
    if (a->flags & f.axis) e.flags |= f.edit;
  e.major = static_cast<uint16_t>(a->major);
  e.minor = static_cast<uint16_t>(a->minor);
  e.grid_type = a->grid_type;
  if (!a->in_use) a->in_use = &a->scaling;
  e.scaling = *edited_scaling(a);
  e.line_colour = a->line_colour;
  e.text_colour = a->text_colour;
  e.type = a->kind;
  e.vertical = a->vertical;
  e.side = a->side;
  QvField* field = Trend ? get_axis_field_info(g, a, Trend->fields) : nullptr;
  snprintf(e.units, sizeof e.units, "%s", field ? field->units : "");
  snprintf(e.title, sizeof e.title, "%s", a->title.text);
  snprintf(e.shown_title, sizeof e.shown_title, "%s", a->title.text);
  e.trak_colour = 0;
  if (a->kind == 0) {
    const int n = a->current >= 0 && a->current < AXIS_TRACKS ? a->tracks[a->current] : 0;
    if (const TrakRec* t = n >= 1 && n <= GRAPH_TRACKS ? g->tracks[n - 1] : nullptr) {
      e.trak_colour = t->colour;
      if (!e.shown_title[0]) snprintf(e.shown_title, sizeof e.shown_title, "%s", t->legend.text);
    }
  } else {
    e.flags &= static_cast<uint8_t>(~(E_TRAK_COLOUR | E_COMMON));
    char name[128];
    default_name(a->number, name, sizeof name);
    generate_legend_or_title(e.shown_title, field, name);
  }
  e.orientation = g->orientation;
}

void get_aedit_data(AxisRec* a) {
  if (!a) return;
  const AxisEditRec& e = Aedit;
  for (const FlagPair& f : kFlags) set_bit(a->flags, f.axis, e.flags & f.edit);
  a->major = e.major;
  a->minor = e.minor;
  a->grid_type = e.grid_type;
  a->line_colour = e.line_colour;
  a->text_colour = e.text_colour;
  a->kind = e.type;
  a->vertical = e.vertical;
  a->side = e.side;
  // The scaling edited becomes the one the axis uses as applied (a Y axis's own with common
  // scaling on, its current track's with it off; an X axis's its half's), not the one it used
  // when the dialog opened: common scaling switched in the dialog put the edits where the axis
  // no longer looked.
  set_axis_scaling_info(a, nullptr, Gr_ptr);
  *edited_scaling(a) = e.scaling;
  // What the trend fixes on an X axis's scaling (the method of a window its halves share, the
  // inversion of the scroll direction) as opening the trend again gives it.
  if (a->kind != 0) set_axis_scaling_info(a, nullptr, Gr_ptr);
  snprintf(a->title.text, sizeof a->title.text, "%s",
           (e.flags & E_AUTO_TITLE) ? e.shown_title : e.title);
}

void update_axis_title() {
  AxisRec* a = current_axis();
  if (!a || !Trend) return;
  if (const QvField* field = get_axis_field_info(Gr_ptr, a, Trend->fields)) {
    // Titled from a copy of the point's field: the scale type chosen reaches the point itself
    // only on Apply, and Cancel leaves it as it was.
    Retransform = true;
    QvField transformed = *field;
    transform_field(&transformed, Aedit.scaling.type);
    char name[128];
    default_name(a->number, name, sizeof name);
    generate_legend_or_title(Aedit.shown_title, &transformed, name);
  }
  update_axis_format_widgets(kTitle);
}

void update_axis_format_widgets(int which) {
  if (!AxisFormatWindow || !current_axis()) return;
  const bool all = which < 0 || which > kLast;
  if (all) {
    for (int w = 0; w <= kLast; ++w) update_axis_format_widgets(w);
    return;
  }
  if (which >= kScaling && which < kTitleOn) {
    update_scaling_widgets(scaling_pane(), which - kScaling, Aedit.units);
    return;
  }
  PtWidget* w = widget_of(which);
  if (!w) return;
  const AxisEditRec& e = Aedit;
  switch (which) {
    case kActive:
    case kCommon:
    case kTitleOn:
    case kAutoTitle: {
      const uint8_t bit = which == kActive ? E_ACTIVE : which == kCommon ? E_COMMON
                          : which == kTitleOn ? E_TITLE_SHOWN : E_AUTO_TITLE;
      PtSetResource(w, Pt_ARG_ONOFF_STATE, (e.flags & bit) ? 1L : 0L, 0);
      break;
    }
    case kMajor:
    case kMinor:
      PtSetResource(w, Pt_ARG_NUMERIC_VALUE, long(which == kMajor ? e.major : e.minor), 0);
      break;
    case kGrid:
      show_dial_item(w, e.grid_type);
      enable_widget(w, e.flags & E_GRID);
      break;
    case kTitle:
      // The title Apply stores: the one made while it is made automatically, else the one typed
      // (kept while the title was made, and shown again once it is typed by hand).
      PtSetResource(w, Pt_ARG_TEXT_STRING, (e.flags & E_AUTO_TITLE) ? e.shown_title : e.title, 0);
      // Greyed while the title is made automatically: it looked open to typing that went nowhere.
      enable_widget(w, !(e.flags & E_AUTO_TITLE));
      break;
    case kTrakColour:
      enable_widget(w, e.type == 0);
      PtSetResource(w, Pt_ARG_ONOFF_STATE, (e.flags & E_TRAK_COLOUR) ? 1L : 0L, 0);
      update_axis_format_widgets(kLineColour);
      update_axis_format_widgets(kTextColour);
      break;
    case kLineColour:
    case kTextColour: {
      const bool trak = e.flags & E_TRAK_COLOUR;
      show_colour_button(w, trak ? e.trak_colour : which == kLineColour ? e.line_colour : e.text_colour,
                         !trak);
      break;
    }
    case kPosition:
      for (int side = 0; side < 4; ++side)
        if (PtWidget* s = widget_of(kSide + side))
          PtSetResource(s, Pt_ARG_FLAGS, side == e.side ? long(Pt_SET) : 0L, Pt_SET);
      break;
    case kGridH:
    case kGridV:
      if ((which == kGridH) == (e.orientation == 0)) PtWidgetToFront(w);
      break;
    default:
      break;
  }
}

int axis_format_set_index(PtWidget* button, void*, PtCallbackInfo_t*) {
  current_trend_pointers();
  const int previous = Axis_ndx;
  auto* tag = button ? static_cast<int*>(QvDecodeUserData(button, nullptr, '|')) : nullptr;
  if (!tag || set_current_axis(button, *tag) != 0) return Pt_CONTINUE;
  if (AxisFormatWindow && Axis_ndx != previous) {
    char graph[128], name[128], more[300];
    graph_title_text(Gr_ptr, graph, sizeof graph);
    default_name(Axis_ndx, name, sizeof name);
    snprintf(more, sizeof more, "%s %s", graph, name);
    set_dialog_title(AxisFormatWindow, more);
    show_scaling_picture();
    update_axis_format_widgets(-1);
  }
  if (!AxisFormatWindow) open_axis_format_dialog(TrendFormatWindow);
  return Pt_CONTINUE;
}

PtWidget* open_axis_format_dialog(PtWidget* parent) {
  if (AxisFormatWindow || !Trend || !Trend->plot) return nullptr;
  return ApLinkWindow(nullptr, "axis_format", axis_format_dial_setup, parent);
}

int axis_format_dial_setup(PtWidget* window, void* data, PtCallbackInfo_t*) {
  AxisFormatWindow = window;
  Blocked = data ? static_cast<PtWidget*>(data) : TrendWindow;
  BlockedCursor = QvBlockWidget(Blocked, Ph_CURSOR_WAIT);
  current_trend_pointers();
  show_scaling_picture();
  QvInitContainerWidgets(window);
  char name[128];
  default_name(Axis_ndx, name, sizeof name);
  set_dialog_title(window, name);
  struct Bind {
    int which;
    long reason;
    PtCallbackF_t cb;
    intptr_t data;
  };
  const Bind binds[] = {
      {kActive, Pt_CB_ONOFF_NEW_VALUE, axis_flag, E_ACTIVE},
      {kCommon, Pt_CB_ONOFF_NEW_VALUE, axis_flag, E_COMMON},
      {kTitleOn, Pt_CB_ONOFF_NEW_VALUE, axis_flag, E_TITLE_SHOWN},
      {kAutoTitle, Pt_CB_ONOFF_NEW_VALUE, axis_flag, E_AUTO_TITLE},
      {kTrakColour, Pt_CB_ONOFF_NEW_VALUE, axis_flag, E_TRAK_COLOUR},
      {kMajor, Pt_CB_NUMERIC_CHANGED, axis_interval, 0},
      {kMinor, Pt_CB_NUMERIC_CHANGED, axis_interval, 1},
      {kGrid, Pt_CB_SELECTION, axis_grid_type, 0},
      {kTitle, Pt_CB_TEXT_CHANGED, axis_title, 0},
      {kLineColour, Pt_CB_ARM, axis_colour, 0},
      {kTextColour, Pt_CB_ARM, axis_colour, 1},
  };
  for (const Bind& b : binds)
    if (PtWidget* w = widget_of(b.which))
      PtAddCallback(w, b.reason, b.cb, reinterpret_cast<void*>(b.data));
  limit_text_bytes(widget_of(kTitle), sizeof Aedit.title);
  for (int side = 0; side < 4; ++side)
    if (PtWidget* s = widget_of(kSide + side)) PtSetResource(s, Pt_ARG_FLAGS, Pt_BLOCKED, Pt_BLOCKED);
  space_numeric_prefixes(window);
  if (PtWidget* w = ApGetWidgetPtr(window, "axis_apply"))
    PtAddCallback(w, Pt_CB_ACTIVATE, axis_format_apply, nullptr);
  if (PtWidget* w = ApGetWidgetPtr(window, "axis_cancel"))
    PtAddCallback(w, Pt_CB_ACTIVATE, axis_format_cancel, nullptr);
  PtDialogButtons(window, ApGetWidgetPtr(window, "axis_apply"), ApGetWidgetPtr(window, "axis_cancel"));
  close_on_wm_close(window, close_dialog);
  update_axis_format_widgets(-1);
  QvKeepInView(window);
  return Pt_CONTINUE;
}
