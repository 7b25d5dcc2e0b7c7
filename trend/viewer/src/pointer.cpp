// What the operator does with the pointer on the drawn trend: rubber-band zooming, the cursor
// read-out, annotations, fitted lines and their result windows, the axis menu, the track and
// graph menus, the right-button emulation; and the online tick and draw events of the drawing
// widget.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/menus.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "toolkit/dial.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvunits.h"
#include "toolkit/qvwindow.h"
#include "trend/common/mcontext.h"
#include "trend/common/trendsave.h"
#include "trend/engine/trendannotate.h"
#include "trend/engine/trendavg.h"
#include "trend/engine/trendcontrols.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendfile.h"
#include "trend/engine/trendfit.h"
#include "trend/engine/trendlayout.h"
#include "trend/engine/trendonline.h"
#include "trend/engine/trendzoom.h"
#include "trend/viewer/curvewatch.h"
#include "trend/viewer/paramdial.h"

int mode_changed = 0;
PtWidget* TrakAddMenu = nullptr;
char CancelStr[31] = "";
int TrakDialActive = 0;

namespace {

// The last press: what it hit.
int16_t hit_kind = 0;
GraphRec* hit_graph = nullptr;
int16_t hit_half = 0;
AxisRec* hit_axis = nullptr;
TrakRec* hit_track = nullptr;
MvText* hit_text = nullptr;
// The fitted-line target: the track whose line is being defined (or was last chosen).
GraphRec* fit_graph = nullptr;
TrakRec* fit_track = nullptr;
// The track whose results window the drag begun by the last press moves or resizes: apart from
// the target, so that a definition pending stays pending and is never made from that drag.
GraphRec* win_graph = nullptr;
TrakRec* win_track = nullptr;
// The track the track menu acts on.
GraphRec* menu_graph = nullptr;
TrakRec* menu_track = nullptr;
// The cursor line left where the last cursor drag ended: its graph (none) and half.
GraphRec* cursor_graph = nullptr;
int cursor_half = 0;

PlotRec* plot() { return Trnd_ptr ? Trnd_ptr->plot : nullptr; }

void draw_traks() {
  draw_plot_traks(plot(), 1, 0, nullptr, Trnd_ptr->fields, Trnd_ptr->readinfos, Trnd_ptr->dbinfos,
                  nullptr);
}

void redraw_graph(GraphRec* g) {
  McStart();
  draw_graph(g, Trnd_ptr->fields, nullptr);
  update_graph_display(g, 1, 0, nullptr, Trnd_ptr->fields, Trnd_ptr->readinfos, Trnd_ptr->dbinfos,
                       nullptr);
  McStop();
}

void update_graph(GraphRec* g) {
  McStart();
  update_graph_display(g, 1, 0, nullptr, Trnd_ptr->fields, Trnd_ptr->readinfos, Trnd_ptr->dbinfos,
                       nullptr);
  McStop();
}

// The cursor line across the half's data area at pos (x, or y for a graph lying on its side),
// orange on a light data area and yellow on a dark one: never the grid's black or white, so
// that it is found at a glance.
void draw_cursor_line(GraphRec* g, int h, int pos) {
  const PhArea_t& d = g->data[h];
  const PgColor_t back = g->data_background;
  const int luma = 299 * ((back >> 16) & 0xFF) + 587 * ((back >> 8) & 0xFF) + 114 * (back & 0xFF);
  McStart();
  PgSetStrokeColor(luma > 128000 ? PgColor_t{0xFF8000} : PgColor_t{0xFFFF00});
  PgSetStrokeDash(nullptr, 0, 0x10000);
  PgSetStrokeWidth(1);
  if (g->orientation)
    PgDrawILine(d.pos.x, pos, d.pos.x + d.size.w - 1, pos);
  else
    PgDrawILine(pos, d.pos.y, pos, d.pos.y + d.size.h - 1);
  McStop();
  cursor_graph = g;
  cursor_half = h;
}

// The whole trend drawn again as a draw event after the track menu does it.
void draw_exposed() {
  if (!plot()) return;
  McStart();
  trend_draw(TrendWidget, nullptr, 0, 0);
  draw_traks();
  McStop();
  PgSetUserClip(nullptr);
  mode_changed = 0;
}

bool right_button_on() {
  return RightButtonMouse && PtGetLong(RightButtonMouse, Pt_ARG_ONOFF_STATE);
}

// The pointer event sent again as one of the menu button, where it happened on the console.
void emit_as_menu_button(PtWidget* widget, const PhEvent_t* ev, const PhPointerEvent_t* pe) {
  PhEvent_t copy = *ev;
  PhPointerEvent_t data = *pe;
  data.buttons = Ph_BUTTON_MENU;
  data.button_state = ev->type == Ph_EV_BUT_PRESS ? Ph_BUTTON_MENU : 0;
  PhPoint_t origin{0, 0};
  PtWidgetOffset(widget, &origin);
  PhRect_t rect = ev->rect;
  rect.ul.x = static_cast<short>(rect.ul.x + origin.x);
  rect.ul.y = static_cast<short>(rect.ul.y + origin.y);
  rect.lr.x = static_cast<short>(rect.lr.x + origin.x);
  rect.lr.y = static_cast<short>(rect.lr.y + origin.y);
  copy.data = &data;
  PhEventEmit(&copy, &rect, &data);
}

// What was remembered of a trend since replaced (OPEN) is forgotten: a trend opened since, even
// one whose graphs and tracks took the freed ones' places, is another.
void forget_other_trends() {
  static unsigned seen = 0;
  if (seen != TrendLoads) {
    seen = TrendLoads;
    hit_graph = nullptr, hit_axis = nullptr, hit_track = nullptr, hit_text = nullptr;
    fit_graph = nullptr, fit_track = nullptr;
    win_graph = nullptr, win_track = nullptr;
    cursor_graph = nullptr;
  }
  PlotRec* p = plot();
  auto ours = [p](const GraphRec* g) {
    if (!p || !g) return false;
    for (const GraphRec* mine : p->graphs)
      if (mine == g) return true;
    return false;
  };
  if (!ours(hit_graph)) hit_graph = nullptr, hit_axis = nullptr, hit_track = nullptr, hit_text = nullptr;
  if (!ours(fit_graph)) fit_graph = nullptr, fit_track = nullptr;
  if (!ours(win_graph)) win_graph = nullptr, win_track = nullptr;
}

// What the trend file keeps of a track's fitted lines, in the form it is written: the lines, the
// track's flags and its graph's line-definition state. Taken before and after a choice or a drag
// (before anything is drawn: drawing moves only what is shown), it tells whether there is work
// to ask about before it is lost. A line neither defined nor being defined counts by its links
// alone: the rest is what was left of it to erase it, gone when it is deleted again.
std::vector<uint8_t> stored_fit(const GraphRec* g, const TrakRec* t) {
  std::vector<uint8_t> bytes(LINE_FIT_STRUCT_SIZE + 3, 0);
  if (t && t->line_fit) {
    LineFitStruct kept = *t->line_fit;
    for (FittedLine& l : kept.lines) {
      if (l.flags0 & 0x03) continue;
      int16_t links[5];
      memcpy(links, l.links, sizeof links);
      l = FittedLine{};
      memcpy(l.links, links, sizeof links);
    }
    line_fit_encode(kept, bytes.data());
  }
  if (t) bytes[LINE_FIT_STRUCT_SIZE] = t->flags;
  if (g) {
    bytes[LINE_FIT_STRUCT_SIZE + 1] = g->line_fit_state[0];
    bytes[LINE_FIT_STRUCT_SIZE + 2] = g->line_fit_state[1];
  }
  return bytes;
}
void mark_if_fit_changed(const std::vector<uint8_t>& before, const GraphRec* g, const TrakRec* t) {
  if (stored_fit(g, t) != before) mark_trend_changed();
}

bool pointer_mode(const GraphRec* g, int h) {
  return g && (g->zoom_mode[h] || g->cursor_mode[h] || g->annotation_mode[h]);
}

// ---- events ------------------------------------------------------------------------------------

void on_timer() {
  PlotRec* p = plot();
  if (!PlotUserMode && OnlineOperation && p) {
    if (redraw_mc && GetMcMode()) {
      PgSetUserClip(nullptr);
      McDestroy();
      McInit(TrendWidget);
      set_plot_areas(p);
      trend_draw(TrendWidget, nullptr, 0, 1);
      draw_traks();
      McClose();
    }
    redraw_mc = 0;
    McStart();
    const int16_t done = realtime_trak_data_update(&Trnd_ptr->dbndx, Trnd_ptr->fields,
                                                   Trnd_ptr->readinfos, Trnd_ptr->dbinfos);
    McStop();
    // A value that cannot be read (a point deleted, the server away) is told once, not on
    // every tick while it lasts; its track shows the missing samples.
    static std::string told;
    if (done >= 0) {
      told.clear();
    } else if (told != PW_err_msg) {
      told = PW_err_msg;
      QvConsoleMsg(nullptr);
    }
  }
  if (OnlineOperation && TrendRid) PhTimerArm(TrendRid, online_timer_period());
}

void on_draw(PtWidget* widget, PhEvent_t* ev) {
  if (!plot()) return;
  if (mode_changed) {
    trend_draw(widget, nullptr, 0, 0);
    mode_changed = 0;
  } else {
    trend_draw(widget, PhGetRects(ev), ev->num_rects ? ev->num_rects : 1, 0);
  }
  draw_traks();
  PgSetUserClip(nullptr);
}

void on_press(PtWidget* widget, PhEvent_t* ev) {
  const auto* pe = static_cast<const PhPointerEvent_t*>(PhGetData(ev));
  PlotRec* p = plot();
  if (!pe || !p) return;
  win_graph = nullptr, win_track = nullptr;  // a drag of a results window begins only here
  if (ev->num_rects) {
    GraphRec* g = nullptr;
    int16_t h = 0;
    hit_axis = nullptr;
    hit_track = nullptr;
    hit_text = nullptr;
    hit_kind = static_cast<int16_t>(
        user_selected(&pe->pos, p, &g, &h, &hit_axis, &hit_track, &hit_text, pe->click_count));
    // The plot description sets no graph: an earlier press's stays.
    if (hit_kind != HIT_DESCRIPTION) {
      hit_graph = g;
      hit_half = h;
    }
  }
  if (pe->buttons == Ph_BUTTON_MENU) return;
  if (right_button_on()) {
    emit_as_menu_button(widget, ev, pe);
    return;
  }
  if (hit_kind == HIT_DATA && hit_graph) {
    GraphRec* g = hit_graph;
    const int h = hit_half;
    const PhArea_t& area = g->data[h];
    if (g->zoom_mode[h] && !g->cursor_mode[h]) {
      rubber_band(TrendRid, &area, &pe->pos, 0);
    } else if (g->cursor_mode[h] || g->annotation_mode[h]) {
      erase_cursor_line();
      line_drag(TrendRid, &area, &pe->pos, 0, g->orientation);
    } else if (g->line_fit_state[h] && fit_graph == g && fit_track && fit_track->half == h &&
               fit_track->line_fit) {
      LineFitStruct* lf = fit_track->line_fit;
      if (lf->mode == 0) stretch_a_line(TrendRid, &area, &pe->pos, 0);
      else rubber_band(TrendRid, &area, &pe->pos, 0);
      FittedLine& l = lf->lines[lf->current % 3];
      l.p1[0] = pe->pos.x;
      l.p1[1] = pe->pos.y;
    }
    return;
  }
  if (hit_kind == HIT_RESULTS && hit_track && hit_track->line_fit) {
    win_track = hit_track;
    win_graph = hit_graph;
    const PhArea_t& win = hit_track->line_fit->results;
    const PhArea_t corner{{static_cast<short>(win.pos.x + win.size.w - 10),
                           static_cast<short>(win.pos.y + win.size.h - 10)},
                          win.size};
    const PhArea_t& half = hit_graph->data[hit_track->half == 1 ? 1 : 0];
    outline_move(TrendRid, &half, &win, 0, is_point_in_area(&pe->pos, &corner) ? 0 : 1);
    return;
  }
  if (hit_kind == HIT_AXIS) return;
  if (hit_graph) {
    if (hit_track) trak_add_dial(widget, &pe->abs, hit_graph, hit_track);
    else graph_add_dial(widget, &pe->abs, hit_graph);
    hit_track = nullptr;
    hit_graph = nullptr;
    redraw_mc = 1;
  }
  hit_kind = 0;
}

// The axis dialog of an axis of a graph's half, at the pointer.
void open_axis_dialog(PtWidget* widget, GraphRec* g, int16_t half, const AxisRec* axis) {
  if (!g || !axis) return;
  Gr_ptr = g;
  Gr_id = half;
  disp_axis_parms_dial(TrendWindow ? TrendWindow : widget, nullptr, nullptr, axis->number);
}

// The axis menu of a dependent axis whose track has fitted lines.
void axis_menu(PtWidget* widget) {
  char path[512];
  if (!QvGetAppPath(path, nullptr, "Dial", "axis_edit.dial", 1) &&
      !QvGetAppPath(path, PW_Run_Dir[0] ? PW_Run_Dir : nullptr, "Dial", "axis_edit.dial", 1)) {
    QvConsoleMsg(PW_exec_name);
    return;
  }
  if (!el_buf || !make_dial_list_from_file(el_buf, 4096, path, nullptr)) {
    QvConsoleMsg(PW_exec_name);
    return;
  }
  const char* chosen = QvDialogMenu(widget, nullptr, nullptr, el_buf);
  GraphRec* g = hit_graph;
  TrakRec* t = hit_track;
  const AxisRec* axis = hit_axis;
  const int16_t half = hit_half;
  hit_kind = 0;
  hit_graph = nullptr;
  hit_axis = nullptr;
  if (!chosen) return;
  const std::string tag = chosen;
  if (tag == "AXIS") {
    open_axis_dialog(widget, g, half, axis);
    return;
  }
  const bool fit = tag.rfind("LFIT_", 0) == 0;
  if (!fit && tag.rfind("LDEL_", 0) != 0) return;
  const auto n = static_cast<int16_t>(strtol(tag.c_str() + 5, nullptr, 10));
  LineFitStruct* lf = t->line_fit;
  const std::vector<uint8_t> before = stored_fit(g, t);
  if (!fit) {
    // The line being defined deleted, alone or with the others, is no longer being defined: the
    // next drag makes nothing and writes nothing to the plant. Another line deleted leaves the
    // definition pending on the line chosen.
    const int h = t->half == 1 ? 1 : 0;
    const bool pending = g->line_fit_state[h] && fit_graph == g && fit_track == t;
    const bool ends = pending && (n < 0 || n == lf->current % 3);
    delete_fitted_line(t, n);
    if (ends) {
      g->line_fit_state[h] = 0;
      fit_graph = nullptr;
      fit_track = nullptr;
    }
    mark_if_fit_changed(before, g, t);
    update_graph(g);
    return;
  }
  if (n < 0 || n > 2) return;
  fit_graph = g;
  fit_track = t;
  t->flags |= TRK_FIT_RESULTS;
  g->line_fit_state[t->half == 1 ? 1 : 0] = 1;
  FittedLine& l = lf->lines[n];
  if (l.flags0 & 0x01) {
    delete_fitted_line(t, n);
    mark_trend_changed();  // a defined line gone
    update_graph(g);
  }
  // The line chosen is the one defined (deleting it made line 0 current): the others keep their
  // fits and what they wrote to the plant.
  lf->current = static_cast<uint8_t>(n);
  l.flags0 = static_cast<uint8_t>((l.flags0 | 0x02) & ~0x05);
  l.colour = g->spare_colour[0];
  mark_if_fit_changed(before, g, t);
}

void on_release(PtWidget* widget, PhEvent_t* ev) {
  const auto* pe = static_cast<const PhPointerEvent_t*>(PhGetData(ev));
  if (!pe || ev->subtype != Ph_EV_RELEASE_REAL || pe->buttons == Ph_BUTTON_MENU) return;
  if (right_button_on()) {
    PtSetResource(RightButtonMouse, Pt_ARG_ONOFF_STATE, 0L, 0);
    emit_as_menu_button(widget, ev, pe);
    redraw_mc = 1;
    return;
  }
  if (pointer_mode(hit_graph, hit_half)) return;
  if (hit_kind != HIT_AXIS || !hit_axis) return;
  if (hit_axis->kind == 0 && hit_track && (hit_track->flags & TRK_LINE_FIT) && hit_track->line_fit) {
    axis_menu(widget);
    return;
  }
  // Other axes open the axis dialog directly.
  GraphRec* g = hit_graph;
  const AxisRec* axis = hit_axis;
  hit_kind = 0;
  hit_graph = nullptr;
  hit_axis = nullptr;
  open_axis_dialog(widget, g, hit_half, axis);
}

// A method-0 line ends at the area's corner, a method-1 line is fitted in the area.
void end_line_definition(GraphRec* g, const PhArea_t& area) {
  TrakRec* t = fit_track;
  LineFitStruct* lf = t->line_fit;
  const int h = t->half == 1 ? 1 : 0;
  // The line's points were taken from the press and the drag.
  mark_trend_changed();
  g->line_fit_state[h] = 0;
  const int slot = g->slots[h][1];
  if (!slot) return;
  QvField* fi = get_trak_independant_field_info(g, t, Trnd_ptr->fields);
  QvField* fd = get_trak_dependant_field_info(t, Trnd_ptr->fields, 0);
  FittedLine& l = lf->lines[lf->current % 3];
  PhPoint_t a{l.p1[0], l.p1[1]}, b = area.pos;
  int raw = 0;
  if (lf->mode == 0) {
    if (a.x > b.x) std::swap(a, b);
  } else {
    a = area.pos;
    b = PhPoint_t{static_cast<short>(area.pos.x + area.size.w - 1),
                  static_cast<short>(area.pos.y + area.size.h - 1)};
    raw = 1;
  }
  convert_trak_pixel_to_real_coords(t, &l.real[0], &a, fi, fd, raw);
  convert_trak_pixel_to_real_coords(t, &l.real[2], &b, fi, fd, raw);
  if (lf->mode != 0 && !calc_least_squares_line(t, slot - 1, Trnd_ptr->fields)) {
    QvConsoleMsg(nullptr);
    g->line_fit_state[h] = 1;  // the operator drags again
    return;
  }
  l.flags0 |= 0x01;
  calc_fitted_line_plot_coords(t, slot - 1, lf->current % 3, Trnd_ptr->fields);
  // The results go into the plant's records (when the line names any): only for a user logged
  // in now who may.
  bool sends = false;
  for (int16_t link : lf->links) sends |= link != 0;
  for (const FittedLine& line : lf->lines)
    for (int16_t link : line.links) sends |= link != 0;
  if (sends && (!trend_user_may_change() ||
                !send_fitted_line_params(t, slot - 1, g->rtrv[h] ? g->rtrv[h] : &Trnd_ptr->rtrv,
                                         Trnd_ptr->fields)))
    tell_trend_error(TrendWindow ? TrendWindow : TrendWidget);
  redraw_graph(g);
  fit_track = nullptr;
  fit_graph = nullptr;
}

void on_drag(PhEvent_t* ev) {
  const auto* de = static_cast<const PhDragEvent_t*>(PhGetData(ev));
  GraphRec* g = Gr_ptr;
  const int h = Gr_id == 1 ? 1 : 0;
  if (!de || !g || !plot()) return;
  PhArea_t area{};
  set_area_from_rect(&de->rect.ul, &de->rect.lr, nullptr, &area);
  const bool zoom = g->zoom_mode[h], cursor = g->cursor_mode[h], annotate = g->annotation_mode[h];
  if (ev->subtype == Ph_EV_DRAG_COMPLETE) {
    if (zoom && !cursor) {
      if (area.size.w < 2 || area.size.h < 2) return;
      const int retrieve = zoom_graph_scales(g, h, &area, Trnd_ptr->fields);
      McStart();
      trend_draw(TrendWidget, nullptr, 0, retrieve);
      draw_traks();
      McStop();
    } else if (cursor) {
      // The cursor stays where the drag ended: its line is drawn there, with the read-out.
      const PhArea_t& d = g->data[h];
      const int pos = g->orientation ? std::clamp<int>(area.pos.y, d.pos.y, d.pos.y + d.size.h - 1)
                                     : std::clamp<int>(area.pos.x, d.pos.x, d.pos.x + d.size.w - 1);
      McStart();
      draw_cursor_data(g, h, pos, 0, 0, Trnd_ptr->fields, Trnd_ptr->readinfos);
      McStop();
      draw_cursor_line(g, h, pos);
    } else if (annotate) {
      const PhPoint_t at = de->pointer;
      int index = 0;
      TrakRec* t = locate_nearest_track_for_anotation(&at, g, h, &index);
      const int done = t ? anotate_track(g, t, &at, TrendWidget, index, Trnd_ptr->readinfos,
                                         Trnd_ptr->count)
                         : 0;
      if (done > 0) update_graph(g);
      // A text that could not be written (refused, or the server failed) is told.
      if (done < 0) tell_trend_error(TrendWindow ? TrendWindow : TrendWidget);
    } else if (win_track && win_track->line_fit) {
      // The drag began on a results window: it moves or resizes the window, nothing more.
      const std::vector<uint8_t> before = stored_fit(win_graph, win_track);
      PhArea_t& win = win_track->line_fit->results;
      win = area;
      win.size.w = std::max<unsigned short>(win.size.w, 20);
      win.size.h = std::max<unsigned short>(win.size.h, 20);
      mark_if_fit_changed(before, win_graph, win_track);
      redraw_graph(win_graph ? win_graph : g);
      win_track = nullptr;
      win_graph = nullptr;
    } else if (fit_track && fit_track->line_fit && fit_graph == g &&
               g->line_fit_state[fit_track->half == 1 ? 1 : 0]) {
      end_line_definition(g, area);
    }
    return;
  }
  if (ev->subtype != Ph_EV_DRAG_MOVE) return;
  if (cursor || annotate) {
    const int x = g->orientation ? area.pos.y : area.pos.x;
    const int y = g->orientation ? area.pos.x : area.pos.y;
    McStart();
    draw_cursor_data(g, h, x, y, 0, Trnd_ptr->fields, Trnd_ptr->readinfos);
    McStop();
    return;
  }
  TrakRec* t = fit_track;
  if (win_track) return;  // a results window dragged: no line follows it
  if (!t || fit_graph != g || t->half != h || !t->line_fit || t->line_fit->mode != 0 ||
      !g->line_fit_state[h])
    return;
  FittedLine& l = t->line_fit->lines[t->line_fit->current % 3];
  if (!(l.flags0 & 0x02)) return;
  l.p2[0] = area.pos.x;
  l.p2[1] = area.pos.y;
  l.flags0 |= 0x01;
  redraw_graph(g);
}

// A press or release on a scroll key is the key's own: the layer gives it to the trend widget
// too (the key has no pointer handler), where it would hit the axis under the key and open
// the axis dialog at each step.
bool on_scroll_key(PhEvent_t* ev) {
  const auto* pe = static_cast<const PhPointerEvent_t*>(PhGetData(ev));
  PlotRec* p = plot();
  if (!pe || !p) return false;
  for (GraphRec* g : p->graphs) {
    if (!g) continue;
    for (AxisRec* a : g->axes) {
      if (!a) continue;
      for (PtWidget* key : a->scroll) {
        if (!key || !PtWidgetIsRealized(key)) continue;
        PhArea_t area{};
        PtWidgetArea(key, &area);
        if (is_point_in_area(&pe->pos, &area)) return true;
      }
    }
  }
  return false;
}

}  // namespace

void erase_cursor_line() {
  GraphRec* g = cursor_graph;
  cursor_graph = nullptr;
  if (!g || !plot()) return;
  for (GraphRec* shown : plot()->graphs)
    if (shown == g) redraw_graph(g);  // drawn again, without the line
}

int trend_raw_event_cb(PtWidget* widget, void*, PtCallbackInfo_t* info) {
  PhEvent_t* ev = info ? info->event : nullptr;
  if (!ev) return Pt_CONTINUE;
  if (ev->type != Ph_EV_TIMER) forget_other_trends();
  switch (ev->type) {
    case Ph_EV_TIMER: on_timer(); break;
    case Ph_EV_EXPOSE:
      if (ev->subtype == 0) on_draw(widget, ev);
      break;
    case Ph_EV_BUT_PRESS:
      if (!on_scroll_key(ev)) on_press(widget, ev);
      break;
    case Ph_EV_BUT_RELEASE:
      if (!on_scroll_key(ev)) on_release(widget, ev);
      break;
    case Ph_EV_DRAG: on_drag(ev); break;
    default: break;
  }
  return Pt_CONTINUE;
}

void axis_current_trak_change(GraphRec* graph, AxisRec* axis, TrakRec* track) {
  if (!graph || !axis || !track || axis->ntracks < 2 || (axis->flags & AX_COMMON)) return;
  bool mine = false;
  for (int i = 0; i < axis->ntracks && i < AXIS_TRACKS; ++i) mine |= axis->tracks[i] == track->number + 1;
  if (!mine) return;
  axis->in_use = &track->dependent;
  snprintf(axis->title.text, sizeof axis->title.text, "%s", track->label.text);
  set_text_area(axis->title.text, axis->title.font, axis->vertical, axis->title.area.pos.x,
                axis->title.area.pos.y, &axis->title.area);
  create_mv_text_bm(&axis->title, nullptr, axis->title.rotation);
  const double diagonal = std::hypot(double(graph->outer.size.w), double(graph->outer.size.h));
  const int tick = static_cast<int>(0.0075 * diagonal);
  const long colour = (axis->flags & AX_TRACK_COLOURS) ? long(track->colour) : -1;
  McStart();
  draw_graph_axis(axis, nullptr, get_axis_field_info(graph, axis, Trnd_ptr->fields), tick, colour,
                  colour, -1);
  McStop();
}

// ---- the track and graph menus -------------------------------------------------------------------

void setup_trak_dial(PtWidget* parent) {
  if (TrakAddMenu || !parent) return;
  char path[512];
  if (!QvGetAppPath(path, PW_Run_Dir[0] ? PW_Run_Dir : nullptr, "Dial", "trak_add.dial", 1)) {
    QvConsoleMsg(nullptr);
    return;
  }
  char* list = make_dial_list_from_file(nullptr, 0, path, nullptr);
  if (!list) {
    QvConsoleMsg(nullptr);
    return;
  }
  const char* tail = strrchr(list, '-');
  snprintf(CancelStr, sizeof CancelStr, "%s", tail ? tail : "-;Close");
  TrakAddMenu = QvCreateMenu(parent, list, gr_type_sel, 0, nullptr, nullptr, 0);
  free(list);
  if (!TrakAddMenu) QvConsoleMsg(nullptr);
}

void trak_add_dial(PtWidget*, const PhPoint_t* pos, GraphRec* graph, TrakRec* track) {
  if (!TrakAddMenu || !graph || !track || TrakDialActive) return;
  const QvField* f = trend_slot_field(Trnd_ptr->fields, track->slots[0]);
  const std::string title = Cp866ToUtf8(f && f->dbinfo ? f->dbinfo->description : "");
  PtSetResource(TrakAddMenu, Pt_ARG_MENU_TITLE, title.c_str(), 0);
  if (pos) PtSetResource(TrakAddMenu, Pt_ARG_POS, pos, 0);
  menu_graph = graph;
  menu_track = track;
  TrakDialActive = 1;
  PtRealizeWidget(TrakAddMenu);
  const int modal = PtModalStart();
  while (TrakDialActive) {
    PtProcessEvent();
    if (TrakDialActive && !PtMenuIsUp(TrakAddMenu)) TrakDialActive = 0;  // dismissed
  }
  PtModalEnd(modal);
  menu_graph = nullptr;
  menu_track = nullptr;
  if (mode_changed) draw_exposed();
}

void graph_add_dial(PtWidget* parent, const PhPoint_t* pos, GraphRec* graph) {
  if (!graph || !Trnd_ptr) return;
  std::string list;
  std::vector<TrakRec*> listed;
  for (TrakRec* t : graph->tracks) {
    const QvField* f = t ? trend_slot_field(Trnd_ptr->fields, t->slots[0]) : nullptr;
    if (!f || listed.size() >= 8) continue;
    listed.push_back(t);
    const char digit = static_cast<char>('0' + listed.size());
    list += std::string(" ") + digit + ": " +
            MenuItemText(f->dbinfo ? f->dbinfo->description : "") +
            "|" + digit + ";";
  }
  list += CancelStr[0] ? CancelStr : "-;Close";
  const char* chosen = QvDoDialog(parent, nullptr, nullptr, list.c_str());
  const int n = chosen ? atoi(chosen) : 0;
  if (n >= 1 && n <= static_cast<int>(listed.size())) trak_add_dial(parent, pos, graph, listed[n - 1]);
}

int gr_type_sel(PtWidget* item, void*, PtCallbackInfo_t*) {
  intptr_t len = 0;
  const char* data = item ? static_cast<const char*>(PtGetData(item, Pt_ARG_USER_DATA, &len)) : nullptr;
  const std::string tag = data && len > 0 ? std::string(data, strnlen(data, static_cast<size_t>(len))) : "";
  TrakRec* t = menu_track;
  auto* avg = t ? static_cast<AvgInfo*>(t->averaging) : nullptr;
  auto start_averaging = [&](int code) {
    if (!avg || (t->state & TRS_AVERAGING)) return;
    t->state |= 0xE0;
    t->program_flags[0] |= 0x01;
    avg->saved_style = t->style;
    avg->flags = static_cast<uint8_t>((avg->flags & ~AVG_CODE_MASK) | (code << 1) | AVG_SET_PERIOD);
  };
  if (t && tag.size() == 1) {
    switch (tag[0]) {
      case '0':
        // Not asked about when the work would be lost: every trend opened shows all its tracks
        // (patch_new_pars), so a saved hide would not be kept.
        t->state ^= TRS_VISIBLE;
        t->state &= static_cast<uint8_t>(~TRS_UPDATED);
        break;
      case '1':
        if (t->state & TRS_ALARM_LINES) {
          t->state &= static_cast<uint8_t>(~TRS_ALARM_LINES);
          t->state |= TRS_ERASE_ALARM_LINES;
        } else {
          t->state |= TRS_ALARM_LINES;
        }
        mark_trend_changed();  // kept by the file and by the trend opened from it
        break;
      case '2':
        if (avg && (avg->flags & AVG_CODE_MASK)) {
          t->state |= TRS_AVERAGES_PENDING;
          t->state &= static_cast<uint8_t>(~0xC0);
          avg->flags = static_cast<uint8_t>((avg->flags & ~AVG_CODE_MASK) | AVG_SET_PERIOD);
          if (avg->saved_style >= 0) t->style = static_cast<uint8_t>(avg->saved_style);
        }
        break;
      case '3': start_averaging(1); break;
      case '4': start_averaging(3); break;
      case '5': start_averaging(4); break;
      case '7':
        // A snapshot that cannot be written is told; the trend goes on.
        if (menu_graph && NSaveTrend(menu_graph->number) != 0)
          tell_trend_error(TrendWindow ? TrendWindow : TrendWidget);
        break;
      default: break;
    }
  }
  if (!tag.empty()) {
    menu_graph = nullptr;
    menu_track = nullptr;
  }
  TrakDialActive = 0;
  mode_changed = 1;
  return Pt_CONTINUE;
}
