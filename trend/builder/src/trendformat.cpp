// The trend format dialog: the current graph's split format and scroll direction, the plot's
// window size and flags, the graph's colours, description and axis fonts, and per half the X/Y
// switch with its independent point. Every control writes into the trend at once; Apply lays
// the page out again and redraws it, Cancel only closes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "toolkit/dial.h"
#include "toolkit/qvdbpoint.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvwindow.h"
#include "trend/builder/formats.h"
#include "trend/common/trenddefaults.h"
#include "trend/common/trendsave.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/trendcontrols.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendfile.h"
#include "trend/engine/trendlayout.h"

// Runs the trend format dialog over the current graph (Gr_ptr) and its plot (Plt_ptr).
// open_trend_format_dialog saves a copy of the trend before linking the window, and
// trend_dial_setup binds the callbacks and fills the widgets. Each callback changes the trend in
// memory and then refreshes the widgets that depend on it through update_trend_format_widgets.
// Apply drops the copy and lays the page out again, while Cancel reads the copy back. A non-null
// TrendFormatWindow means that the dialog is open, and a second one is refused.
PtWidget* TrendFormatWindow = nullptr;

namespace {

// Widget numbers of the dialog (update_trend_format_widgets).
const char* const kWidgets[44] = {
    "graph_format",       "graph_format_single", "graph_format_hsplit", "graph_format_vsplit",
    "graph_scroll_dir",   "graph_scroll_left",   "graph_scroll_right",  "graph_scroll_up",
    "graph_scroll_down",  "graph_width",         "graph_height",        "graph_resizeable",
    "graph_moveable",     "graph_no_title_bar",  "graph_realtime_only", "graph_lot_type",
    "graph_bkgd_color",   "graph_fill_color",    "graph_grid_color",    "graph_subgrid_color",
    "graph_text_color",   "graph_flines_color",  "graph_desc_font",     "graph_text_example",
    "graph_desc_text",    "graph_xyplot1",       "graph_xyplot2",       "graph_indepen_data1",
    "graph_indepen_data2", "axis_text_font",     "axis_text_example",   "axis_value_font",
    "axis_value_example", "axis_selection",      "axis_x1",             "axis_y1",
    "axis_y2",            "axis_y3",             "axis_y4",             "axis_x2",
    "axis_y5",            "axis_y6",             "axis_y7",             "axis_y8"};
// These are indexes into kWidgets, so the order of the names there and the numbers here must
// change together. For example kFlag + 2 is 13, "graph_no_title_bar", and kColour + 5 is 21,
// "graph_flines_color".
enum {
  kFormat = 1, kScroll = 5, kWidth = 9, kHeight = 10, kFlag = 11, kLot = 15, kColour = 16,
  kDescExample = 23, kDescText = 24, kXY = 25, kIndepen = 27, kAxisTextExample = 30,
  kAxisValueExample = 32, kAxisButton = 34, kLast = 43
};
constexpr uint8_t kLotStyle = GR_SEPARATE_WINDOWS;

// The widget blocked while the dialog is open and the value QvBlockWidget returned for it;
// close_dialog needs both to unblock it.
PtWidget* Blocked = nullptr;
unsigned short BlockedCursor = 0;

// The halves' windows of the dialog's graph as they were before LOT style switched on here gave
// them windows of their own: switched off again in the same dialog, the graph gets them back
// and the windows made are dropped. Windows a half already had (read with the trend, or made
// by LOT style applied before) stay its own, with the time window and index they hold.
struct HalvesBeforeLot {
  GraphRec* graph = nullptr;
  uint8_t own_window[2];
  uint8_t own_dbndx[2];
  uint8_t own_rtrv[2];
  DbndxInfo* dbndx[2];
  RtrvParams* rtrv[2];
} BeforeLot;

// Takes the snapshot only once per graph: a second call before restore_halves must not overwrite
// it, or the windows made by LOT style would be recorded as the earlier ones.
void remember_halves(GraphRec* g) {
  if (BeforeLot.graph == g) return;
  BeforeLot.graph = g;
  for (int h = 0; h < 2; ++h) {
    BeforeLot.own_window[h] = g->own_window[h];
    BeforeLot.own_dbndx[h] = g->own_dbndx[h];
    BeforeLot.own_rtrv[h] = g->own_rtrv[h];
    BeforeLot.dbndx[h] = g->dbndx[h];
    BeforeLot.rtrv[h] = g->rtrv[h];
  }
}

// An X/Y half keeps the windows it has, as opening the trend gives it them.
void restore_halves(GraphRec* g) {
  // Without a snapshot of this graph nothing is touched, so a graph that already had LOT style
  // when the dialog opened keeps its windows when the style is switched off.
  if (!g || BeforeLot.graph != g) return;
  // The snapshot is spent here, so the next switch to LOT style records the halves anew.
  BeforeLot.graph = nullptr;
  for (int h = 0; h < 2; ++h) {
    if (h == 1 && g->xy[1]) continue;
    // An unchanged pointer is left alone. A changed one is freed only when the half owns it; a
    // borrowed one is merely replaced, since another holder still uses it. The ownership flag goes
    // back together with the pointer, or a later release would free the wrong one.
    if (g->dbndx[h] != BeforeLot.dbndx[h]) {
      if (g->own_dbndx[h] && g->dbndx[h]) free_dbndx_info(&g->dbndx[h]);
      g->dbndx[h] = BeforeLot.dbndx[h];
      g->own_dbndx[h] = BeforeLot.own_dbndx[h];
    }
    if (g->rtrv[h] != BeforeLot.rtrv[h]) {
      if (g->own_rtrv[h] && g->rtrv[h]) free(g->rtrv[h]);
      g->rtrv[h] = BeforeLot.rtrv[h];
      g->own_rtrv[h] = BeforeLot.own_rtrv[h];
    }
    g->own_window[h] = BeforeLot.own_window[h];
  }
}

// Gives null when the dialog is closed, so callers test the result before using it.
PtWidget* widget_of(int which) {
  return TrendFormatWindow ? ApGetWidgetPtr(TrendFormatWindow, kWidgets[which]) : nullptr;
}

// Reads the number stored in the widget's user data before the '|' separator. A null widget or one
// without a number gives -1, which the range checks of the format, scroll and colour callbacks
// turn into no action.
int tag_of(PtWidget* widget) {
  auto* tag = widget ? static_cast<int*>(QvDecodeUserData(widget, nullptr, '|')) : nullptr;
  return tag ? *tag : -1;
}

bool on(PtWidget* widget) { return PtGetLong(widget, Pt_ARG_ONOFF_STATE) != 0; }

// Pt_SET is also passed as the mask, so the widget's other flags keep their values.
void show_set(PtWidget* widget, bool set) {
  if (widget) PtSetResource(widget, Pt_ARG_FLAGS, set ? long(Pt_SET) : 0L, Pt_SET);
}

// The graph's six colours by tag: background, fill, grid, subgrid, text, fitted lines.
uint32_t* colour_of(GraphRec* g, int tag) {
  // The order must match the colour buttons from kColour on, because the same number picks both.
  // The text and fitted line colours are kept in the two spare_colour entries.
  uint32_t* colours[6] = {&g->background,        &g->data_background, &g->frame_colour,
                          &g->minor_grid_colour, &g->spare_colour[0], &g->spare_colour[1]};
  // A tag outside 0 to 5, such as the -1 of tag_of, gives null, and trend_color then changes
  // nothing.
  return tag >= 0 && tag < 6 ? colours[tag] : nullptr;
}

// Entries of g->axes can be null, so the font examples are taken from the first axis that exists;
// null means the graph has none.
AxisRec* first_axis(GraphRec* g) {
  for (AxisRec* a : g->axes)
    if (a) return a;
  return nullptr;
}

// The axes rebuilt for the graph's orientation and format, and the page laid out.
void rebuild_axes(GraphRec* g) {
  // The axes come first and the plot's areas after them, so that the areas are set for the new set
  // of axes. Nothing is drawn here: the page on screen follows at Apply.
  update_graph_axis_array(g, Trend->fields);
  if (Plt_ptr) set_plot_areas(Plt_ptr);
}

// Axes 0 and 1 of the graph rebuilt when its layout has them.
void rebuild_independent_axes(GraphRec* g) {
  // The layout is looked up by orientation, format and axis. The mask and the remainder keep the
  // first two indexes within 0 to 1 and 0 to 2.
  for (int a = 0; a < 2; ++a)
    if (ActiveAxis[g->orientation & 1][g->format % 3][a]) update_graph_axis(g, a, Trend->fields);
}

// Looks from the narrowest holder to the widest: the current half's own index, then the plot's,
// then the trend's, which is a member and so always there.
const DbndxInfo* time_index(GraphRec* g) {
  if (g->dbndx[Gr_id & 1]) return g->dbndx[Gr_id & 1];
  if (Plt_ptr && Plt_ptr->dbndx) return Plt_ptr->dbndx;
  return &Trend->dbndx;
}

// The half's legend and value texts from its independent slot (cleared without one).
void half_texts(GraphRec* g, int h) {
  // Entry 1 of a half's slots is its independent variable. The field's mask becomes the value
  // text, cut at 80 characters.
  QvField* field = trend_slot_field(Trend->fields, g->slots[h][1]);
  if (field) {
    generate_legend_or_title(g->legend[h].text, field, "");
    snprintf(g->value[h].text, sizeof g->value[h].text, "%.80s", field->mask);
  } else {
    g->legend[h].text[0] = g->value[h].text[0] = '\0';
  }
  // The areas are measured again in both cases, since a cleared text needs a new area as much as a
  // changed one.
  set_text_area(g->legend[h].text, g->legend[h].font, 0, 0, 0, &g->legend[h].area);
  set_text_area(g->value[h].text, g->value[h].font, 0, 0, 0, &g->value[h].area);
}

// The half's independent slot filled from a selection: 1, or 0 when it cannot be (the slot
// stays as it was).
bool store_indepen_point(GraphRec* g, int h, DbSelectInfo* select) {
  // The present slot number is handed in with the selection, and the number returned may differ
  // from it. It counts from 1, so slot 3 is described by dbinfos[2], and zero or less means that
  // nothing was stored.
  const int slot = assign_data_structs(select, g->slots[h][1], &Trend->used, DB_id, Trend->fields,
                                       Trend->dbinfos, Trend->readinfos, Trend->count,
                                       TREND_POINTS);
  if (slot <= 0) {
    QvConsoleMsg(nullptr);
    return false;
  }
  g->slots[h][1] = static_cast<int16_t>(slot);
  set_scaling_info_from_db(&g->scaling[h][1], Trend->dbinfos[slot - 1], 0);
  return true;
}

// The trend as the dialog found it (keep_trend_copy), until it is applied or left.
std::string TrendCopy;

// Does nothing when the dialog is already closed. Apply and leave_unapplied both start with it.
void close_dialog() {
  PtWidget* window = TrendFormatWindow;
  if (!window) return;
  QvUnblockWidget(Blocked, BlockedCursor);
  Blocked = nullptr;
  // Cleared before the window is destroyed, so an update reached in the meantime finds no dialog
  // and returns.
  TrendFormatWindow = nullptr;
  PtDestroyWidget(window);
}

int trend_graph_format(PtWidget* widget, void*, PtCallbackInfo_t*) {
  const int tag = tag_of(widget);
  GraphRec* g = Gr_ptr;
  // Choosing the format already in force ends here, which spares a rebuild of the axes.
  if (!g || tag < 0 || tag > 2 || tag == g->format) return Pt_CONTINUE;
  g->format = static_cast<uint8_t>(tag);
  // A single graph has no halves to put in separate windows, so LOT style goes off and the windows
  // made for it in this dialog are given back before the axes are rebuilt.
  if (tag == 0) {
    g->options &= static_cast<uint8_t>(~kLotStyle);
    restore_halves(g);
  }
  rebuild_axes(g);
  // The format decides which axes are active and whether a second half exists. The ten axis
  // buttons, the format group, the second half's X/Y switch and point, and the LOT switch are
  // therefore all shown again.
  for (int w = kAxisButton; w <= kLast; ++w) update_trend_format_widgets(w, Trend, g);
  for (int w : {0, kXY + 1, kIndepen + 1, int(kLot)}) update_trend_format_widgets(w, Trend, g);
  return Pt_CONTINUE;
}

int trend_scroll_dir(PtWidget* widget, void*, PtCallbackInfo_t*) {
  const int tag = tag_of(widget);
  GraphRec* g = Gr_ptr;
  if (!g || tag < 0 || tag > 3 || tag == g->scroll) return Pt_CONTINUE;
  g->scroll = static_cast<uint8_t>(tag);
  // Directions 0 and 1 (left, right) give orientation 0, while 2 and 3 (up, down) give 1. A change
  // from left to right thus keeps the orientation, and one from left to up turns the graph.
  g->orientation = tag < 2 ? 0 : 1;
  rebuild_axes(g);
  // Each track holds its own scroll and orientation, which must follow the graph's.
  for (TrakRec* t : g->tracks) {
    if (!t) continue;
    t->scroll = g->scroll;
    t->orientation = g->orientation;
  }
  // kScroll - 1 is 4, the number of the scroll group, which refreshes its four buttons.
  update_trend_format_widgets(kScroll - 1, Trend, g);
  return Pt_CONTINUE;
}

// The window's width (data NULL) or height.
int trend_size(PtWidget*, void* data, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtNumericIntegerCallback_t*>(info->cbdata) : nullptr;
  // Only a changed number above zero is taken. It is just stored in the plot here; the window
  // itself is resized at Apply.
  if (!Plt_ptr || !cb || info->reason_subtype != Pt_NUMERIC_CHANGED || cb->numeric_value <= 0)
    return Pt_CONTINUE;
  (data ? Plt_ptr->height : Plt_ptr->width) = static_cast<uint16_t>(cb->numeric_value);
  return Pt_CONTINUE;
}

// The four window flags: bit (tag) in both the plot's and the graph's flags.
int trend_window_flag(PtWidget* widget, void* data, PtCallbackInfo_t*) {
  if (!Plt_ptr || !Gr_ptr) return Pt_CONTINUE;
  // The callback data is the bit's number: 2 gives 1 << 2 = 4. update_trend_format_widgets reads
  // the same bit back from the plot's flags as which - kFlag, so the bindings must keep the order
  // of the widgets.
  const auto bit = static_cast<uint8_t>(1u << reinterpret_cast<intptr_t>(data));
  if (on(widget)) {
    Plt_ptr->flags |= bit;
    Gr_ptr->flags |= bit;
  } else {
    Plt_ptr->flags &= static_cast<uint8_t>(~bit);
    Gr_ptr->flags &= static_cast<uint8_t>(~bit);
  }
  return Pt_CONTINUE;
}

int trend_lot_type(PtWidget* widget, void*, PtCallbackInfo_t*) {
  GraphRec* g = Gr_ptr;
  if (!g) return Pt_CONTINUE;
  if (on(widget)) {
    g->options |= kLotStyle;
    // The halves get the windows of their own that opening the trend gives them: made only
    // then, the trend saved and opened was saved unchanged with them, not as it was saved.
    remember_halves(g);
    // The snapshot has to be taken before this call, which can replace the halves' windows; taken
    // afterwards, it would hold the new ones and there would be nothing to go back to.
    if (!own_halves_windows(Trend, g, true)) tell_trend_error(TrendFormatWindow);
  } else {
    g->options &= static_cast<uint8_t>(~kLotStyle);
    // LOT switched on and off again leaves the halves' windows as they were.
    restore_halves(g);
  }
  rebuild_axes(g);
  return Pt_CONTINUE;
}

int trend_color(PtWidget* widget, void*, PtCallbackInfo_t*) {
  const int tag = tag_of(widget);
  uint32_t* colour = Gr_ptr ? colour_of(Gr_ptr, tag) : nullptr;
  // Either no graph is current or the button's tag names no colour.
  if (!colour) return Pt_CONTINUE;
  *colour = choose_colour(TrendFormatWindow, *colour);
  update_trend_format_widgets(kColour + tag, Trend, Gr_ptr);
  return Pt_CONTINUE;
}

int trend_desc_text(PtWidget*, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  GraphRec* g = Gr_ptr;
  if (!g || !cb || !cb->text) return Pt_CONTINUE;
  // The copy is bounded by the title's buffer, and the area is then measured anew because it
  // depends on the text as well as the font.
  copy_widget_text(g->title.text, sizeof g->title.text, cb->text);
  set_text_area(g->title.text, g->title.font, 0, 0, 0, &g->title.area);
  return Pt_CONTINUE;
}

int trend_desc_font(PtWidget* widget, void*, PtCallbackInfo_t*) {
  GraphRec* g = Gr_ptr;
  const int font = g ? choose_font(widget) : -1;
  // A negative number means that no font was chosen or that there is no graph, and the title stays
  // as it is.
  if (font < 0) return Pt_CONTINUE;
  g->title.font = static_cast<uint16_t>(font);
  set_text_area(g->title.text, g->title.font, 0, 0, 0, &g->title.area);
  update_trend_format_widgets(kDescExample, Trend, g);
  return Pt_CONTINUE;
}

int axis_font(PtWidget* widget, void* data, PtCallbackInfo_t*) {
  GraphRec* g = Gr_ptr;
  const int font = g ? choose_font(widget) : -1;
  if (font < 0) return Pt_CONTINUE;
  const auto f = static_cast<uint16_t>(font);
  // One callback serves both font buttons: null data stands for the axis text, anything else for
  // the axis values.
  const bool values = data != nullptr;
  for (AxisRec* a : g->axes) {
    if (!a) continue;
    if (!values && a->font2 != f) {
      // The axis font and the title's own font are kept equal. The title is then made again in
      // that font before its area is measured.
      a->font2 = a->title.font = f;
      create_mv_text_bm(&a->title, nullptr, a->title.rotation);
      set_text_area(a->title.text, a->title.font, a->vertical, 0, 0, &a->title.area);
    } else if (values && a->value_font != f) {
      a->value_font = f;
      for (int i = 0; i < a->ntracks && i < AXIS_TRACKS; ++i) {
        // An axis lists its tracks by numbers that count from 1, so 3 means g->tracks[2]. Numbers
        // outside 1 to GRAPH_TRACKS and empty tracks are passed over.
        const int n = a->tracks[i];
        TrakRec* t = n >= 1 && n <= GRAPH_TRACKS ? g->tracks[n - 1] : nullptr;
        if (!t) continue;
        // The value font is also held by the mask of each track on the axis, so both are changed
        // together.
        t->mask.font = f;
        set_text_area(t->mask.text, t->mask.font, 0, 0, 0, &t->mask.area);
      }
    }
  }
  update_trend_format_widgets(values ? kAxisValueExample : kAxisTextExample, Trend, g);
  return Pt_CONTINUE;
}

int trend_xyplot(PtWidget* widget, void*, PtCallbackInfo_t*) {
  GraphRec* g = Gr_ptr;
  if (!g) return Pt_CONTINUE;
  // Any tag other than 1 counts as the first half.
  const int h = tag_of(widget) == 1 ? 1 : 0;
  g->xy[h] = on(widget) ? 1 : 0;
  if (g->xy[h]) {
    rebuild_independent_axes(g);
  } else {
    // The clock is the half's independent variable again.
    DbSelectInfo clock{};
    // With X/Y switched off, a clock selection replaces the point in the half's independent slot.
    // The axes and texts are rebuilt only once the slot holds it, since both are made from the
    // slot's field.
    if (get_ZarnDBInfo(nullptr, nullptr, nullptr, 11, 0, 0, &clock) &&
        store_indepen_point(g, h, &clock)) {
      rebuild_independent_axes(g);
      half_texts(g, h);
    }
  }
  // The point's button depends on the X/Y switch: it is enabled only while the switch is on, and
  // otherwise shows the name of the time index.
  update_trend_format_widgets(kXY + h, Trend, g);
  update_trend_format_widgets(kIndepen + h, Trend, g);
  return Pt_CONTINUE;
}

int trend_indepen_data(PtWidget* widget, void*, PtCallbackInfo_t*) {
  // Mode 1, choosing a point, applies unless the menu says otherwise. The digits after "DASSIGN_"
  // are the mode, so "DASSIGN_0" gives 0 and clears the point.
  int mode = 1;
  const char* file = static_cast<const char*>(QvDecodeUserData(widget, nullptr, '@'));
  if (file) {
    char name[49], path[512];
    snprintf(name, sizeof name, "%s", file);
    if (builder_dial_path(name, path, sizeof path)) {
      const char* chosen = QvDialogMenu(widget, nullptr, nullptr, (std::string("@") + path).c_str());
      // A menu closed without a choice leaves the point as it is.
      if (!chosen) return Pt_CONTINUE;
      if (strncmp(chosen, "DASSIGN_", 8) == 0) mode = atoi(chosen + 8);
    } else if (Monitor) {
      // Without a menu file the action stops here only when Monitor is set; otherwise it goes on
      // with mode 1, straight to the point chooser.
      QvConsoleMsg(nullptr);
      return Pt_CONTINUE;
    }
  }
  assign_indepen_data(mode, widget);
  return Pt_CONTINUE;
}

int trend_format_apply(PtWidget*, void*, PtCallbackInfo_t*) {
  close_dialog();
  // Once applied, the changes stand, so the copy that Cancel would have read back is deleted. The
  // trend counts as changed even if no field was touched.
  drop_trend_copy(TrendCopy);
  TrendCopy.clear();
  mark_trend_changed();
  GraphRec* g = Gr_ptr;
  if (!Plt_ptr || !g) return Pt_CONTINUE;
  if (g->format == 0) g->options &= static_cast<uint8_t>(~kLotStyle);
  if (TrendWindow) {
    // The page of the size typed, the menu bar over it.
    const PhArea_t area{{Plt_ptr->x, Plt_ptr->y},
                        {static_cast<unsigned short>(Plt_ptr->width),
                         static_cast<unsigned short>(Plt_ptr->height + TREND_MENU_BAR_HEIGHT)}};
    PtSetResource(TrendWindow, Pt_ARG_AREA, &area, 0);
    show_trend_window_title(nullptr);
    // The window's actual size is read back into the plot, so the page fits the window even where
    // it did not take the size asked for.
    fit_page_to_window();
  }
  lay_out_page();
  trend_draw(TrendWidget, nullptr, 0, 0);
  return Pt_CONTINUE;
}

// Left unapplied (Cancel, Escape, the frame's close), the trend is put back as it was when the
// dialog opened: its fields change the trend at once, as the engineer edits.
void leave_unapplied() {
  close_dialog();
  // The name is moved to a local and the global cleared before the trend is read back, so no later
  // path can use or delete the same copy again.
  const std::string copy = std::move(TrendCopy);
  TrendCopy.clear();
  put_back_trend_copy(copy);
}

int trend_format_cancel(PtWidget*, void*, PtCallbackInfo_t*) {
  leave_unapplied();
  return Pt_CONTINUE;
}

}  // namespace

int disp_trend_format_dialog(PtWidget*, void*, PtCallbackInfo_t*) { return 0; }

// Shows one widget from the trend's present state, picked by its number in kWidgets. A number
// outside the range, such as -1, shows them all. Numbers without a branch, such as the font
// buttons 22, 29 and 31, have nothing to show.
void update_trend_format_widgets(int which, TrendRec* trend, GraphRec* g) {
  if (!trend || !g || !TrendFormatWindow) return;
  if (which < 0 || which > kLast) {
    for (int w = 0; w <= kLast; ++w) update_trend_format_widgets(w, trend, g);
    return;
  }
  // The groups: their buttons.
  if (which == 0 || which == kScroll - 1) {
    // Number 0 goes on to buttons 1 to 3, and number 4 to buttons 5 to 8.
    for (int b = which + 1; b < (which == 0 ? kScroll - 1 : kWidth); ++b)
      update_trend_format_widgets(b, trend, g);
    return;
  }
  PtWidget* w = widget_of(which);
  if (!w) return;
  PlotRec* p = trend->plot;
  char text[256];
  if (which >= kFormat && which < kFormat + 3) {
    show_set(w, which - kFormat == g->format);
  } else if (which >= kScroll && which < kScroll + 4) {
    show_set(w, which - kScroll == g->scroll);
  } else if (which == kWidth || which == kHeight) {
    if (p) PtSetResource(w, Pt_ARG_NUMERIC_VALUE, long(which == kWidth ? p->width : p->height), 0);
  } else if (which >= kFlag && which < kLot) {
    // Widget 13 shows bit 13 - 11 = 2 of the plot's flags, the one trend_window_flag sets for it.
    if (p) PtSetResource(w, Pt_ARG_ONOFF_STATE, (p->flags >> (which - kFlag)) & 1 ? 1L : 0L, 0);
  } else if (which == kLot) {
    PtSetResource(w, Pt_ARG_ONOFF_STATE, (g->options & kLotStyle) ? 1L : 0L, 0);
    enable_widget(w, g->format != 0);
  } else if (which >= kColour && which < kColour + 6) {
    show_colour_button(w, *colour_of(g, which - kColour), true);
  } else if (which == kDescExample) {
    show_font_example(w, g->title.font);
  } else if (which == kDescText) {
    PtSetResource(w, Pt_ARG_TEXT_STRING, g->title.text, 0);
  } else if (which == kXY || which == kXY + 1) {
    const int h = which - kXY;
    // A single graph has no second half, so its switch is shown off and disabled whatever g->xy[1]
    // holds.
    const bool none = h == 1 && g->format == 0;
    enable_widget(w, !none);
    PtSetResource(w, Pt_ARG_ONOFF_STATE, !none && g->xy[h] ? 1L : 0L, 0);
  } else if (which == kIndepen || which == kIndepen + 1) {
    const int h = which - kIndepen;
    if (h == 1 && g->format == 0) {
      enable_widget(w, false);
      set_cp866_text(w, Qvmsgtxt(25012, text, nullptr, 80));
      return;
    }
    const int slot = g->slots[h][1];
    // A point is named only when X/Y is on and the slot number is within 1 to the trend's count;
    // in any other case the half runs on time and the index's name is shown.
    const DbInfo* info = g->xy[h] && slot > 0 && slot <= trend->count ? trend->dbinfos[slot - 1] : nullptr;
    enable_widget(w, g->xy[h] != 0);
    if (info)
      point_name(info, text, sizeof text);
    else
      snprintf(text, sizeof text, "%s", time_index(g)->name);
    set_cp866_text(w, text);
  } else if (which == kAxisTextExample || which == kAxisValueExample) {
    if (AxisRec* a = first_axis(g)) show_font_example(w, which == kAxisTextExample ? a->font2 : a->value_font);
  } else if (which >= kAxisButton) {
    // The buttons stand as X1, Y1 to Y4, X2, Y5 to Y8, while the axes are numbered with both X
    // axes first. Button 39 (X2) has position 5 and so axis 1; button 40 (Y5) has axis 6.
    static const int kTags[10] = {0, 2, 3, 4, 5, 1, 6, 7, 8, 9};
    const int k = kTags[which - kAxisButton];
    show_set(w, false);
    // A button works only if the axis exists and the present orientation and format use it.
    enable_widget(w, g->axes[k] && ActiveAxis[g->orientation & 1][g->format % 3][k]);
  }
}

// Changes the independent point of the half named by the button's tag: mode 1 asks for a point,
// mode 0 clears it. The result is the chooser's answer, or 1 when the chooser was not opened.
int assign_indepen_data(int mode, PtWidget* button) {
  const int h = tag_of(button);
  GraphRec* g = Gr_ptr;
  if (!g || !Trend || (h != 0 && h != 1)) return 1;
  // A reference, so the number that store_indepen_point writes into the graph is seen here as
  // well.
  int16_t& slot = g->slots[h][1];
  const DbInfo* info = slot > 0 && slot <= Trend->count ? Trend->dbinfos[slot - 1] : nullptr;
  int result = 1;
  bool changed = false;
  DbSelectInfo chosen{};
  if (mode == 1) {
    DbSelectInfo current{};
    if (info) set_db_select_info(&current, info, 0);
    chosen = current;
    const PhPoint_t pos = chooser_position(button);
    result = DvlDBSelectDialog(button, DBSEL_AT_POSITION, &pos, "TextFont09b", "TextFont09", &chosen,
                               SrvrPattern, GrpPattern, "+N+A+T", RecPattern, nullptr);
    // An answer of -2 asks for the point to be cleared and is handled as mode 0 below. After an
    // answer of 1, picking the same point again counts as no change.
    if (result == -2)
      mode = 0;
    else if (result == 1)
      changed = !info || changed_db_selection(&chosen, &current);
  }
  // Clearing a slot that is already empty changes nothing.
  if (mode == 0) changed = slot > 0;
  if (!changed) return result;
  if (mode == 0) {
    // The slot's data is released while its number is still known; only then is the number set to
    // 0, which means no point.
    delete_data_structs(slot, &Trend->used, Trend->fields, Trend->dbinfos, Trend->readinfos,
                        Trend->count, TREND_POINTS);
    slot = 0;
  } else if (!store_indepen_point(g, h, &chosen)) {
    return result;
  }
  // The axis scaling and title are taken from the new slot, so this must follow the change. A
  // cleared slot has no field to make a title from.
  if (AxisRec* axis = g->axes[h]) {
    set_axis_scaling_info(axis, nullptr, g);
    if (slot > 0) set_axis_title(axis, nullptr, trend_slot_field(Trend->fields, slot));
  }
  half_texts(g, h);
  update_trend_format_widgets(kIndepen + h, Trend, g);
  return result;
}

// Returns null when the dialog is already open, when there is no trend or plot, when the copy
// cannot be made or when the window cannot be linked.
PtWidget* open_trend_format_dialog(PtWidget* parent) {
  if (TrendFormatWindow || !Trend || !Trend->plot) return nullptr;
  // The dialog's fields change the trend as the engineer edits: without the copy taken first,
  // Cancel could not put it back. The engineer is told why it does not open.
  std::string copy = keep_trend_copy();
  if (copy.empty()) {
    tell_trend_error(parent != nullptr ? parent : TrendWindow);
    return nullptr;
  }
  // Deletes any copy still held before its name is replaced, or that file would stay on disk with
  // nothing to refer to it.
  drop_trend_copy(TrendCopy);
  TrendCopy = std::move(copy);
  PtWidget* window = ApLinkWindow(nullptr, "trend_format", trend_dial_setup, parent);
  if (window == nullptr) {
    // No dialog opened, so neither Apply nor Cancel will come to delete the copy.
    drop_trend_copy(TrendCopy);
    TrendCopy.clear();
  }
  return window;
}

int trend_dial_setup(PtWidget* window, void* data, PtCallbackInfo_t*) {
  // Set first, because widget_of finds the widgets through it.
  TrendFormatWindow = window;
  // A snapshot left by an earlier dialog may hold pointers that have since been freed, so it must
  // not be restored in this one.
  BeforeLot.graph = nullptr;
  // Gr_ptr and Plt_ptr are refreshed before the title, the bindings and the first fill use them.
  current_trend_pointers();
  Blocked = data ? static_cast<PtWidget*>(data) : TrendWindow;
  BlockedCursor = QvBlockWidget(Blocked, Ph_CURSOR_WAIT);
  QvInitContainerWidgets(window);
  char graph[128];
  graph_title_text(Gr_ptr, graph, sizeof graph);
  set_dialog_title(window, graph);
  struct Bind {
    int which;
    long reason;
    PtCallbackF_t cb;
    void* data;
  };
  // The data column tells shared callbacks apart: height from width, one flag bit from another,
  // and the value font from the text font. The font buttons 22, 29 and 31 are given by their plain
  // index in kWidgets.
  const Bind binds[] = {
      {kFormat, Pt_CB_ARM, trend_graph_format, nullptr},
      {kFormat + 1, Pt_CB_ARM, trend_graph_format, nullptr},
      {kFormat + 2, Pt_CB_ARM, trend_graph_format, nullptr},
      {kScroll, Pt_CB_ARM, trend_scroll_dir, nullptr},
      {kScroll + 1, Pt_CB_ARM, trend_scroll_dir, nullptr},
      {kScroll + 2, Pt_CB_ARM, trend_scroll_dir, nullptr},
      {kScroll + 3, Pt_CB_ARM, trend_scroll_dir, nullptr},
      {kWidth, Pt_CB_NUMERIC_CHANGED, trend_size, nullptr},
      {kHeight, Pt_CB_NUMERIC_CHANGED, trend_size, reinterpret_cast<void*>(1)},
      {kFlag, Pt_CB_ONOFF_NEW_VALUE, trend_window_flag, reinterpret_cast<void*>(0)},
      {kFlag + 1, Pt_CB_ONOFF_NEW_VALUE, trend_window_flag, reinterpret_cast<void*>(1)},
      {kFlag + 2, Pt_CB_ONOFF_NEW_VALUE, trend_window_flag, reinterpret_cast<void*>(2)},
      {kFlag + 3, Pt_CB_ONOFF_NEW_VALUE, trend_window_flag, reinterpret_cast<void*>(3)},
      {kLot, Pt_CB_ONOFF_NEW_VALUE, trend_lot_type, nullptr},
      {22, Pt_CB_ARM, trend_desc_font, nullptr},
      {kDescText, Pt_CB_TEXT_CHANGED, trend_desc_text, nullptr},
      {kXY, Pt_CB_ONOFF_NEW_VALUE, trend_xyplot, nullptr},
      {kXY + 1, Pt_CB_ONOFF_NEW_VALUE, trend_xyplot, nullptr},
      {kIndepen, Pt_CB_ARM, trend_indepen_data, nullptr},
      {kIndepen + 1, Pt_CB_ARM, trend_indepen_data, nullptr},
      {29, Pt_CB_ACTIVATE, axis_font, nullptr},
      {31, Pt_CB_ACTIVATE, axis_font, reinterpret_cast<void*>(1)},
  };
  // A widget that the dialog does not have is skipped, and the others still get their callbacks.
  for (const Bind& b : binds)
    if (PtWidget* w = widget_of(b.which)) PtAddCallback(w, b.reason, b.cb, b.data);
  // Typing stops at the size of the title's buffer, the same limit that trend_desc_text copies
  // with.
  limit_text_bytes(widget_of(kDescText), sizeof Gr_ptr->title.text);
  for (int i = 0; i < 6; ++i)
    if (PtWidget* w = widget_of(kColour + i)) PtAddCallback(w, Pt_CB_ARM, trend_color, nullptr);
  space_numeric_prefixes(window);
  for (int w = kAxisButton; w <= kLast; ++w)
    if (PtWidget* b = widget_of(w)) PtAddCallback(b, Pt_CB_ACTIVATE, axis_format_set_index, nullptr);
  if (PtWidget* w = ApGetWidgetPtr(window, "format_apply"))
    PtAddCallback(w, Pt_CB_ACTIVATE, trend_format_apply, nullptr);
  if (PtWidget* w = ApGetWidgetPtr(window, "format_cancel"))
    PtAddCallback(w, Pt_CB_ACTIVATE, trend_format_cancel, nullptr);
  PtDialogButtons(window, ApGetWidgetPtr(window, "format_apply"), ApGetWidgetPtr(window, "format_cancel"));
  // Closing by the frame takes the same path as Cancel, so the trend is put back then too.
  close_on_wm_close(window, leave_unapplied);
  // No narrower a page than the window keeps to: a width typed below it would not stand.
  if (PtWidget* w = widget_of(kWidth)) {
    const long least = least_trend_window_size().w;
    // The minimum is only ever raised; a stricter one set in the dialog itself stays.
    if (least > PtGetLong(w, Pt_ARG_NUMERIC_MIN)) PtSetResource(w, Pt_ARG_NUMERIC_MIN, least, 0);
  }
  update_trend_format_widgets(-1, Trend, Gr_ptr);
  QvKeepInView(window);
  return Pt_CONTINUE;
}
