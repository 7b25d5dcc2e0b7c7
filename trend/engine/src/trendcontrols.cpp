// Hit testing of the trend page, the trend window's flags and the scrolling controls.
#include "trend/engine/trendcontrols.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "trend/engine/trendavg.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendretrieve.h"

namespace {

bool inside(const PhArea_t& a, const PhPoint_t& p) {
  return p.x >= a.pos.x && p.y >= a.pos.y && p.x < a.pos.x + a.size.w &&
         p.y < a.pos.y + a.size.h;
}

// The point index under pos along the half's independent direction, -1 outside the arrays.
int point_index(const GraphRec* g, int h, const PhPoint_t& pos) {
  const PhArea_t& d = g->data[h];
  const bool inverted = g->scaling[h][1].flags & SCL_INVERTED;
  int offset, length;
  bool mirror;
  if (g->orientation == 0) {
    offset = pos.x - d.pos.x;
    length = d.size.w;
    mirror = inverted;
  } else {
    offset = pos.y - d.pos.y;
    length = d.size.h;
    mirror = !inverted;
  }
  // The inverse of the drawing, which puts pixel j at length - 1 - j from the start.
  if (mirror) offset = length - 1 - offset;
  const double ppp = g->points_per_pixel[h] != 0 ? g->points_per_pixel[h] : 1.0;
  const int index = static_cast<int>(offset * ppp);
  return index >= 0 && index < TRAK_PIXELS ? index : -1;
}

// How far pos lies, in the value direction, from what the track draws at point index: its
// averages while they are shown, else the blocks of its style (style 0's bar between its
// extremes, the minimum and maximum pairs of styles 5 and 6, style 6's samples besides).
// -1 when it draws nothing there.
int drawn_distance(const TrakRec* t, const GraphRec* g, int h, const PhPoint_t& pos, int index) {
  const PhArea_t& d = g->data[h];
  const int at = g->orientation == 0 ? pos.y - d.pos.y : pos.x - d.pos.x;
  auto along = [&](const PhPoint_t& p) { return g->orientation == 0 ? p.y : p.x; };
  // Past the end of the line last built an array holds an older line's pixels.
  auto point = [](const PhPoint_t* pts, int count, int j) -> const PhPoint_t* {
    return pts && j >= 0 && j < count && !trak_gap(pts[j]) ? &pts[j] : nullptr;
  };
  auto block = [&](int b, int j) {
    return point(t->pixels[b].current, t->pixels[b].count, j);
  };
  std::vector<const PhPoint_t*> shown;
  if (trak_shows_averages(t)) {
    const AvgInfo* a = static_cast<const AvgInfo*>(t->averaging);
    shown.push_back(point(a->current, static_cast<int>(a->count), index));
  } else if (t->style == 0) {
    const PhPoint_t *lo = block(1, index), *hi = block(2, index);
    if (lo && hi) {
      const int a = along(*lo), b = along(*hi);
      if (at >= std::min(a, b) && at <= std::max(a, b)) return 0;
    }
    shown = {lo, hi};
  } else {
    const int b = trak_draw_block(t);
    if (b < 0) return -1;
    if (t->style >= 5) {
      shown = {block(1, 2 * index), block(1, 2 * index + 1)};
      if (t->style == 6) shown.push_back(block(0, index));
    } else {
      shown.push_back(block(b, index));
    }
  }
  int best = -1;
  for (const PhPoint_t* p : shown)
    if (p && (best < 0 || std::abs(along(*p) - at) < best)) best = std::abs(along(*p) - at);
  return best;
}

// Among the tracks of the half that qualify, the one whose point at index lies nearest to pos
// in the value direction (the first on ties).
template <class Qualifies>
TrakRec* nearest(GraphRec* g, int h, const PhPoint_t& pos, int index, Qualifies qualifies) {
  if (index < 0) return nullptr;
  TrakRec* best = nullptr;
  int distance = 0;
  for (TrakRec* t : g->tracks) {
    if (!t || t->half != h || !qualifies(t)) continue;
    const int dist = drawn_distance(t, g, h, pos, index);
    if (dist < 0) continue;
    if (!best || dist < distance) {
      best = t;
      distance = dist;
    }
  }
  return best;
}

TrakRec* axis_track(GraphRec* g, const AxisRec* a) {
  if (a->current < 0 || a->current >= AXIS_TRACKS) return nullptr;
  const int id = a->tracks[a->current];
  return id > 0 && id <= GRAPH_TRACKS ? g->tracks[id - 1] : nullptr;
}

}  // namespace

int user_selected(const PhPoint_t* pos, PlotRec* plot, GraphRec** graph_out, int16_t* half_out,
                  AxisRec** axis_out, TrakRec** track_out, MvText** text_out, int mode) {
  if (!plot || !pos) return HIT_NOTHING;
  const PhPoint_t p = *pos;
  if (plot->description.text[0] && inside(plot->description.area, p)) {
    if (text_out) *text_out = &plot->description;
    plot->last_hit = HIT_DESCRIPTION;
    return HIT_DESCRIPTION;
  }
  GraphRec* g = nullptr;
  for (int i = 0; i < TREND_MAX_GRAPHS && !g; ++i)
    if (plot->graphs[i] && inside(plot->graphs[i]->outer, p)) {
      g = plot->graphs[i];
      Gr_ptr = g;
      plot->current_graph = static_cast<uint8_t>(i);
    }
  if (!g) {
    plot->last_hit = HIT_NOTHING;
    return HIT_NOTHING;
  }
  int h;
  const bool in0 = inside(g->data[0], p), in1 = g->format && inside(g->data[1], p);
  if (in0 || in1) {
    h = in0 ? 0 : 1;
  } else if (g->format == 1) {
    h = p.y < g->data[1].pos.y + g->data[1].size.h ? 1 : 0;
  } else if (g->format == 2) {
    h = p.x >= g->data[0].pos.x + g->data[0].size.w ? 1 : 0;
  } else {
    h = 0;
  }
  Gr_id = static_cast<int16_t>(h);
  plot->current_half = static_cast<uint8_t>(h);
  int code = HIT_GRAPH;
  AxisRec* axis = nullptr;
  TrakRec* track = nullptr;
  MvText* text = nullptr;
  if (in0 || in1) {
    code = HIT_DATA;
    if (track_out) {
      const bool modes = g->zoom_mode[h] || g->cursor_mode[h] || g->annotation_mode[h];
      for (TrakRec* t : g->tracks)
        if (!track && t && t->half == h && t->line_fit && !modes &&
            inside(t->line_fit->results, p)) {
          track = t;
          code = HIT_RESULTS;
        }
      if (!track && g->annotation_mode[h])
        track = nearest(g, h, p, point_index(g, h, p), [](TrakRec*) { return true; });
    }
  } else {
    for (AxisRec* a : g->axes)
      if (!axis && a && (a->flags & 3) == 1 && inside(a->area, p)) axis = a;
    if (axis) {
      code = HIT_AXIS;
      track = axis_track(g, axis);
    } else if (inside(g->title.area, p)) {
      code = HIT_TITLE;
      text = &g->title;
    } else {
      for (int k = 0; k < GRAPH_TRACKS && !track; ++k) {
        TrakRec* t = g->tracks[k];
        // A legend not shown keeps its last box, where another legend may stand now.
        if (!t || (t->flags & (TRK_IN_USE | TRK_LEGEND)) != (TRK_IN_USE | TRK_LEGEND) ||
            !inside(t->legend_box, p))
          continue;
        track = t;
        code = HIT_LEGEND;
        text = &t->legend;
        axis = t->axis > 0 && t->axis <= GRAPH_AXES ? g->axes[t->axis - 1] : nullptr;
        if (mode == 2 && axis && axis->ntracks >= 2)
          for (int i = 0; i < axis->ntracks && i < AXIS_TRACKS; ++i)
            if (axis->tracks[i] == k + 1) axis->current = static_cast<int16_t>(i);
      }
    }
  }
  if (graph_out) *graph_out = g;
  if (half_out) *half_out = static_cast<int16_t>(h);
  if (axis_out) *axis_out = axis;
  if (track_out) *track_out = track;
  if (text_out) *text_out = code == HIT_TITLE || code == HIT_LEGEND ? text : nullptr;
  plot->last_hit = static_cast<uint8_t>(code);
  return code;
}

TrakRec* locate_nearest_track_for_anotation(const PhPoint_t* pos, GraphRec* g, int h,
                                            int* index_out) {
  if (!pos || !g || h < 0 || h > 1) return nullptr;
  const int index = point_index(g, h, *pos);
  QvField** fields = Trnd_ptr ? Trnd_ptr->fields : nullptr;
  TrakRec* t = nearest(g, h, *pos, index, [&](TrakRec* k) {
    if (k->graph != g->number) return false;
    for (int s = 1; s < 4; ++s) {
      const QvField* f = trend_slot_field(fields, k->slots[s]);
      if (f && f->rec_type == 3) return true;
    }
    return false;
  });
  if (t && index_out) *index_out = index;
  return t;
}

void update_plot_window(PtWidget* window, uint8_t flags, const char* title) {
  if (!window) return;
  PtArg_t args[5];
  const bool resizable = flags & 0x01, movable = flags & 0x02, bare = flags & 0x04;
  const long resize_handles = Ph_WM_RENDER_RESIZE, resizing = Ph_WM_RESIZE, moving = Ph_WM_MOVE,
             title_bar = Ph_WM_RENDER_TITLE;
  PtSetArg(&args[0], Pt_ARG_WINDOW_RENDER_FLAGS, resizable ? resize_handles : 0, resize_handles);
  PtSetArg(&args[1], Pt_ARG_WINDOW_MANAGED_FLAGS, resizable ? resizing : 0, resizing);
  PtSetArg(&args[2], Pt_ARG_WINDOW_MANAGED_FLAGS, movable ? moving : 0, moving);
  PtSetArg(&args[3], Pt_ARG_WINDOW_RENDER_FLAGS, bare ? 0 : title_bar, title_bar);
  PtSetArg(&args[4], Pt_ARG_WINDOW_TITLE, title ? title : "", 0);
  PtSetResources(window, 5, args);
}

// ---- Scrolling controls -----------------------------------------------------------------------

namespace {

struct Direction {
  const char* group;
  const char* prefix;
};
const Direction kDirections[2][4] = {
    {{"scroll_leftB", "LB"}, {"scroll_rightB", "RB"}, {"scroll_upB", "UB"}, {"scroll_downB", "DB"}},
    {{"scroll_leftB_BIG", "LB_BIG"},
     {"scroll_rightB_BIG", "RB_BIG"},
     {"scroll_upB_BIG", "UB_BIG"},
     {"scroll_downB_BIG", "DB_BIG"}},
};

void hide(PtWidget* w) {
  if (w && PtWidgetIsRealized(w)) PtUnrealizeWidget(w);
}

PhDim_t size_of(PtWidget* w) {
  PhArea_t a{};
  PtWidgetArea(w, &a);
  return a.size;
}

// The group of direction d with its three buttons into axis->scroll[g]; false with the reason
// in PW_err_msg when a widget cannot be made (the widgets made stay).
bool make_group(ApDBase_t* db, PtWidget* parent, AxisRec* axis, int g, int d) {
  const Direction& dir = kDirections[ScrollKeySize ? 1 : 0][d];
  PtWidget_t* saved = PtSetParentWidget(parent);
  PtWidget* group = axis->scroll[g] = ApCreateWidget(db, dir.group, -1, -1, 0, nullptr);
  if (!group) {
    QvSetErrMsg(25014, dir.group);
    PtSetParentWidget(saved);
    return false;
  }
  PtSetParentWidget(group);
  for (int b = 1; b <= 3; ++b) {
    char name[24], data[3];
    snprintf(name, sizeof name, "%s%d", dir.prefix, b);
    snprintf(data, sizeof data, "%.1d%.1d", g, b);
    PtWidget* button = ApCreateWidget(db, name, -1, -1, 0, nullptr);
    if (!button) {
      QvSetErrMsg(25014, name);
      PtSetParentWidget(saved);
      return false;
    }
    PtSetResource(button, Pt_ARG_USER_DATA, data, sizeof data);
    PtAddCallback(button, Pt_CB_ACTIVATE, scroll_control_cb, axis);
  }
  PtSetParentWidget(saved);
  return true;
}

}  // namespace

int draw_scrolling_controls(PtWidget* parent, AxisRec* axis, const ScalingInfo* scale) {
  if (OnlineOnly || TrendBuilder || !axis || (Plt_ptr && (Plt_ptr->flags & PL_REAL_TIME_ONLY)) ||
      (axis->flags & 7) != (AX_ACTIVE | AX_SCROLLING))
    return 1;
  if (OnlineOperation) {
    hide(axis->scroll[0]);
    hide(axis->scroll[1]);
    PgFlush();
    return 1;
  }
  const bool inverted = scale && (scale->flags & SCL_INVERTED);
  if (!axis->scroll[0] || !axis->scroll[1]) {
    PtWidgetClassRef_t group = PtGroup, bitmap = PtBitmap;
    ApAddClass("PtGroup", &group);
    ApAddClass("PtBitmap", &bitmap);
    char path[512];
    const char* root = PW_Run_Dir[0] ? PW_Run_Dir : "..";
    if (!QvGetAppPath(path, root, "Pict", TREND_DISP_PICTURE, 1))
      snprintf(path, sizeof path, "%s/Pict/%s", root, TREND_DISP_PICTURE);
    ApDBase_t* db = ApOpenDBaseFile(path);
    if (!db) {
      QvSetErrMsg(25000, path);
      QvConsoleMsg(nullptr);
      return 0;
    }
    bool ok = true;
    for (int g = 0; g < 2 && ok; ++g) {
      if (axis->scroll[g]) continue;
      // Back is towards older values: left or down, the other end on an inverted scale.
      const int back = axis->vertical ? 3 : 0, forward = axis->vertical ? 2 : 1;
      ok = make_group(db, parent, axis, g, (g == 0) != inverted ? back : forward);
    }
    ApCloseDBase(db);
    if (!ok) return 0;
  }
  const PhArea_t& A = axis->area;
  for (int g = 0; g < 2; ++g) {
    PtWidget* w = axis->scroll[g];
    const PhDim_t s = size_of(w);
    const bool first_end = (g == 0) != inverted;  // left, or bottom
    PhPoint_t at;
    if (!axis->vertical) {
      at.y = static_cast<short>(axis->side == 0 ? A.pos.y + A.size.h - s.h : A.pos.y);
      at.x = static_cast<short>(first_end ? A.pos.x : A.pos.x + A.size.w - s.w);
    } else {
      at.x = static_cast<short>(axis->side == 1 ? A.pos.x : A.pos.x + A.size.w - s.w);
      at.y = static_cast<short>(first_end ? A.pos.y + A.size.h - s.h : A.pos.y);
    }
    PtSetResource(w, Pt_ARG_POS, &at, 0);
    if (!PtWidgetIsRealized(w)) PtRealizeWidget(w);
    PtDamageWidget(w);
  }
  return 1;
}

void draw_plots_scrolling_controls(PlotRec* plot) {
  // Drawing without a trend widget (off-screen pages) has no place for controls; the builder's
  // page has none.
  if (!plot || !TrendWidget || TrendBuilder) return;
  for (GraphRec* g : plot->graphs) {
    if (!g) continue;
    for (AxisRec* a : g->axes)
      if (a && (a->flags & AX_SCROLLING) &&
          !draw_scrolling_controls(TrendWidget, a, a->in_use ? a->in_use : &a->scaling))
        QvConsoleMsg(nullptr);
  }
}

void update_scrolling_controls(AxisRec* axis) {
  if (!axis || !(axis->flags & AX_SCROLLING)) return;
  for (PtWidget* w : axis->scroll)
    if (w) PtDamageWidget(w);
}

void unrealize_scrolling_controls(PlotRec* plot) {
  if (!plot) return;
  for (GraphRec* g : plot->graphs) {
    if (!g) continue;
    for (AxisRec* a : g->axes)
      if (a && (a->flags & AX_SCROLLING)) {
        hide(a->scroll[0]);
        hide(a->scroll[1]);
      }
    PgFlush();
  }
}

int scroll_control_cb(PtWidget* button, void* data, PtCallbackInfo_t*) {
  if (TrendBuilder) return Pt_CONTINUE;  // the builder moves no retrieve window
  AxisRec* axis = static_cast<AxisRec*>(data);
  const char* ud =
      button ? static_cast<const char*>(PtGetData(button, Pt_ARG_USER_DATA, nullptr)) : nullptr;
  if (!axis || !ud || !ud[0] || !ud[1]) return Pt_CONTINUE;
  const int g = ud[0] - '0', b = ud[1] - '0';
  const ScalingInfo* s = axis->in_use ? axis->in_use : &axis->scaling;
  const double span = s->user_max - s->user_min;
  // An axis of no major intervals is scrolled as one of one: the axis keeps what it holds.
  const double major = axis->major > 0 ? axis->major : 1;
  double step;
  switch (b) {
    case 1: step = span / (axis->minor ? major * axis->minor : major); break;
    case 2: step = span / major; break;
    case 3: step = span; break;
    default: return Pt_CONTINUE;
  }
  if (!(step > 0) || !Plt_ptr || axis->graph < 0 || axis->graph >= TREND_MAX_GRAPHS)
    return Pt_CONTINUE;
  GraphRec* graph = Plt_ptr->graphs[axis->graph];
  const int h = axis->half == 1 ? 1 : 0;
  RtrvParams* w = graph ? graph->rtrv[h] : nullptr;
  if (!w) return Pt_CONTINUE;
  const bool time = w->flags & 0x01;
  const double now = time ? trend_now() : 0;
  double start = w->window_start, stop = w->window_stop;
  if (g == 0) {
    start -= step;
    stop -= step;
    if (time && start < 0) return Pt_CONTINUE;
  } else if (g == 1) {
    // Forward never past the present: a step that would pass it ends the window now, and at
    // the newest window nothing moves.
    if (time && stop + step > now) {
      if (stop >= now) return Pt_CONTINUE;
      start += now - stop;
      stop = now;
    } else {
      start += step;
      stop += step;
    }
  } else {
    return Pt_CONTINUE;
  }
  // A step over a range too large for a number (an endless scale) would leave a window no
  // retrieval can read, nor any step bring back.
  if (!std::isfinite(start) || !std::isfinite(stop)) return Pt_CONTINUE;
  w->window_start = w->list_start = start;
  w->window_stop = w->list_stop = stop;
  _HTimeStamp = std::trunc(start);
  TrendRec* trend = Trnd_ptr ? Trnd_ptr : Trend;
  QvField** fields = trend ? trend->fields : nullptr;
  if (TrendWidget) PtSetResource(TrendWidget, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_WAIT, 0);
  // The graphs that share the window or the time index (a plot's own) move with it: each is
  // read again, the stepped one first, or it would show the old window's values and times over
  // the index moved.
  std::vector<std::pair<GraphRec*, int>> moved{{graph, h}};
  for (GraphRec* other : Plt_ptr->graphs)
    for (int k = 0; other && other != graph && k < 2; ++k)
      if (other->rtrv[k] == w || (other->dbndx[k] && other->dbndx[k] == graph->dbndx[h])) {
        moved.emplace_back(other, k);
        break;
      }
  int16_t done = 0;
  if (trend)
    for (auto& [g, k] : moved)
      retrieve_graph_data(g, g->dbndx[k], trend->fields, trend->readinfos, trend->dbinfos, &done);
  if (TrendWidget) PtSetResource(TrendWidget, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_POINTER, 0);
  trend_hooks.McStart();
  for (auto& [g, k] : moved) {
    draw_graph(g, fields, nullptr);
    update_graph_display(g, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  trend_hooks.McStop();
  PgFlush();
  if (OnlineOfflineButton) PtDamageWidget(OnlineOfflineButton);
  for (auto& [g, k] : moved)
    for (AxisRec* a : g->axes) update_scrolling_controls(a);
  return Pt_CONTINUE;
}
