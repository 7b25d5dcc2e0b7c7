// Axis set-up, the scaling an axis shows, the thickness of axes, the layout of the page and its
// graphs, and the conversion between a track's pixels and values.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gui/draw.h"
#include "toolkit/qvconv.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvtime.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendlayout.h"
#include "trendcommon.h"

using namespace trend_detail;

const uint8_t ActiveAxis[2][3][GRAPH_AXES] = {
    {{1, 0, 1, 1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 0, 1, 0, 0, 1, 0, 1}},
    {{1, 0, 1, 1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 0, 1, 0, 0, 1, 0, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
};
const uint8_t GridAxis[2][3][GRAPH_AXES] = {
    {{1, 0, 1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 1, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 1, 0, 0}},
    {{1, 0, 1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 1, 0, 0}, {1, 1, 1, 0, 0, 0, 1, 0, 0, 0}},
};
const int16_t GraphID[3][GRAPH_AXES] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 1, 1, 1, 1}, {0, 1, 0, 0, 0, 0, 1, 1, 1, 1}};
const int16_t AxisPosFact[GRAPH_AXES] = {1, 1, 1, 1, 2, 2, 1, 1, 2, 2};
const int16_t AxisPosSign[4] = {1, -1, -1, 1};

namespace {

struct Role {
  int kind, vertical, side;
};

Role axis_role(int o, int f, int a) {
  if (a == 0) return {1, o, o ? 1 : 0};
  if (a == 1) {
    if (f == 0) return {2, o, o ? 3 : 2};
    if (f == 1) return {1, o, o ? 1 : 2};
    return {1, o, o ? 3 : 0};
  }
  if (a % 2 == 0) return {0, !o, o ? 0 : 1};
  return {0, !o, o ? 2 : 3};
}

int clamp_index(int v, int n) { return v < 0 ? 0 : v >= n ? n - 1 : v; }

int font_height(uint16_t font) {
  if (font >= QvFontCount || font >= QV_FONT_SLOTS || !QvFontList[font]) return 0;
  return QvFontList[font]->height;
}

int char_width(uint16_t font) {
  if (font >= QvFontCount || font >= QV_FONT_SLOTS || !QvFontList[font]) return 0;
  return QvFontList[font]->width;
}

// Width and height of text in font by its extent; false when it cannot be measured.
bool text_size(const char* text, uint16_t font, int* w, int* h) {
  PhArea_t area{};
  area.size.w = 0xFFFF;
  set_text_area(text, font, 0, 0, 0, &area);
  if (area.size.w == 0xFFFF) return false;
  *w = area.size.w;
  *h = area.size.h;
  return true;
}

int even_up(int v) { return v + (v & 1); }

int tick_length(const GraphRec* g) {
  const double d = std::sqrt(double(g->outer.size.w) * g->outer.size.w +
                             double(g->outer.size.h) * g->outer.size.h);
  return static_cast<int>(static_cast<int>(d) * 0.0075);
}

}  // namespace

void update_graph_axis_array(GraphRec* g, QvField** fields) {
  if (!g) return;
  const int o = clamp_index(g->orientation, 2), f = clamp_index(g->format, 3);
  for (int a = 0; a < GRAPH_AXES; ++a) {
    if (ActiveAxis[o][f][a]) {
      update_graph_axis(g, a, fields);
      if (g->axes[a]) g->axes[a]->flags |= AX_ACTIVE;
    } else if (g->axes[a]) {
      g->axes[a]->flags &= static_cast<uint8_t>(~AX_ACTIVE);
    }
  }
}

void update_graph_axis(GraphRec* g, int a, QvField** fields) {
  if (!g || a < 0 || a >= GRAPH_AXES) return;
  const int o = clamp_index(g->orientation, 2), f = clamp_index(g->format, 3);
  const Role r = axis_role(o, f, a);
  const int half = GraphID[f][a];
  const bool scrolling = (a == 0 || (a == 1 && f != 0)) && !(g->options & GR_SEPARATE_WINDOWS) &&
                         !g->xy[half];
  const int grid = GridAxis[o][f][a];
  AxisRec*& axis = g->axes[a];
  if (!axis) {
    set_axis_defaults(&axis, g->number, half, a, nullptr, 0, scrolling, grid, r.kind,
                      r.vertical, r.side);
  } else {
    axis->flags = static_cast<uint8_t>((axis->flags & ~(AX_SCROLLING | AX_GRID)) |
                                       (scrolling ? AX_SCROLLING : 0) | (grid ? AX_GRID : 0));
    axis->kind = static_cast<uint8_t>(r.kind);
    axis->vertical = static_cast<uint8_t>(r.vertical);
    axis->side = static_cast<uint8_t>(r.side);
    axis->title.rotation = r.side == 1 ? 3 : r.side == 3 ? 1 : 0;
    axis->half = static_cast<int16_t>(half);
    axis->graph = g->number;
  }
  QvField* field = nullptr;
  TrakRec* track = nullptr;
  if (a < 2) {
    g->axis_num[half][r.kind] = static_cast<int16_t>(a + 1);
    if (fields) field = trend_slot_field(fields, g->slots[half][r.kind]);
  } else {
    track = get_axis_current_trak(g, a, nullptr);
    // A dependent axis is titled from its current track's value field.
    if (track && fields) field = trend_slot_field(fields, track->slots[0]);
  }
  if (!axis->vertical && f != 2)
    axis->layout |= AXL_CENTRED_ENDS;
  else
    axis->layout &= static_cast<uint8_t>(~AXL_CENTRED_ENDS);
  set_axis_scaling_info(axis, track, g);
  set_axis_title(axis, track, field);
}

void set_axis_scaling_info(AxisRec* axis, TrakRec* track, GraphRec* g) {
  if (!axis || !(axis->flags & AX_ACTIVE)) return;
  if (axis->kind == 0) {
    if (!track && g) track = get_axis_current_trak(g, axis->number, nullptr);
    if (!track) {
      axis->in_use = &axis->scaling;
      axis->scaling.flags &= static_cast<uint8_t>(~(0x01 | 0x02 | 0x04 | 0x80));
    } else if (!(axis->flags & AX_COMMON)) {
      axis->in_use = &track->dependent;
      track->dependent.flags &= static_cast<uint8_t>(~SCL_HALF_LINKED);
    } else {
      axis->in_use = &axis->scaling;
      axis->scaling.flags &= static_cast<uint8_t>(~SCL_HALF_LINKED);
    }
    return;
  }
  if (!g || axis->kind > 2 || axis->half < 0 || axis->half > 1) return;
  const int h = axis->half;
  ScalingInfo* s = &g->scaling[h][axis->kind];
  axis->in_use = s;
  s->flags &= static_cast<uint8_t>(~SCL_HALF_LINKED);
  if (axis->kind == 1 && !g->xy[h] && !(g->options & GR_SEPARATE_WINDOWS)) {
    s->flags |= SCL_HALF_LINKED;
    s->method = 1;
  }
  if (!g->xy[h]) {
    const bool normal = (g->orientation == 0 && g->scroll == 0) ||
                        (g->orientation == 1 && g->scroll == 3);
    if (normal)
      s->flags &= static_cast<uint8_t>(~SCL_INVERTED);
    else
      s->flags |= SCL_INVERTED;
  }
}

// ---- Thickness of axes ------------------------------------------------------------------------

int axis_value_width(const ScalingInfo* s, uint16_t font, int side) {
  if (!s) return 0;
  char text[128];
  const char* measured = text;
  const int decimals = std::min<int>(s->decimals, SCALE_DECIMALS_MAX);
  if (s->flags & SCL_TIME) {
    make_axis_value_string(text, sizeof text, s, 0, 0, 0, decimals, s->user_max, nullptr, 0);
    if (const char* blank = strchr(text, ' ')) measured = blank + 1;
  } else {
    snprintf(text, sizeof text, "%0*.*f", s->digits + decimals, decimals, s->user_max);
  }
  int w = 0, h = 0;
  if (!text_size(measured, font, &w, &h)) return 0;
  if (side == 1) return w + 10;
  if (side == 3) return w + 5;
  return (s->flags & SCL_TIME) ? 2 * h : h;
}

int calc_axis_width(GraphRec* g, int a, int tick) {
  if (!g || a < 0 || a > 9) return 0;
  AxisRec* axis = g->axes[a];
  if (!axis || (axis->flags & 3) != 1) return 0;
  // The values as they are drawn: with the decimals their step needs.
  auto value_width = [axis](const ScalingInfo* s) {
    ScalingInfo shown = *s;
    shown.decimals = static_cast<uint8_t>(axis_value_decimals(s, axis->major));
    return axis_value_width(&shown, axis->value_font, axis->side);
  };
  int width = 0;
  if (axis->kind == 1 || axis->kind == 2) {
    if (axis->half < 0 || axis->half > 1) return 0;
    width = value_width(&g->scaling[axis->half][axis->kind]);
  } else if (axis->ntracks <= 0) {
    width = value_width(axis->in_use ? axis->in_use : &axis->scaling);
  } else {
    for (int i = 0; i < axis->ntracks && i < AXIS_TRACKS; ++i) {
      const int id = axis->tracks[i];
      if (id <= 0 || id > GRAPH_TRACKS || !g->tracks[id - 1]) continue;
      width = std::max(width, value_width(&g->tracks[id - 1]->dependent));
    }
  }
  width += tick;
  const int key = ScrollKeySize ? 40 : 16;
  const bool scrolling = (axis->flags & AX_SCROLLING) && !OnlineOnly;
  const int title = font_height(axis->title.font);
  if (axis->flags & AX_TITLE_SHOWN)
    width += scrolling ? std::max(title, key) : title;
  else if (scrolling)
    width += key;
  return width;
}

void calc_graph_max_axis_widths(GraphRec* g, int widths[4]) {
  for (int s = 0; s < 4; ++s) widths[s] = 0;
  if (!g) return;
  const int tick = tick_length(g);
  for (int a = 0; a < GRAPH_AXES; ++a) {
    AxisRec* axis = g->axes[a];
    if (!axis || (axis->flags & 3) != 1 || axis->side > 3) continue;
    widths[axis->side] = std::max(widths[axis->side], calc_axis_width(g, a, tick));
  }
}

// ---- Page and graphs --------------------------------------------------------------------------

int set_plot_areas(PlotRec* p) {
  if (!p) return 0;
  PhArea_t region = p->page;
  if (p->description.text[0]) {
    set_text_area(p->description.text, p->description.font, 0, region.pos.x, region.pos.y,
                  &p->description.area);
    const int h = std::min<int>(even_up(p->description.area.size.h), region.size.h);
    region.pos.y = static_cast<short>(region.pos.y + h);
    region.size.h = static_cast<unsigned short>(region.size.h - h);
  }
  return set_plots_graph_areas(p, &region);
}

int set_plots_graph_areas(PlotRec* p, const PhArea_t* region) {
  if (!p) return 0;
  const PhArea_t r = region ? *region : p->page;
  const int x = r.pos.x, y = r.pos.y, w = r.size.w, h = r.size.h, w2 = w / 2, h2 = h / 2;
  PhArea_t areas[4] = {};
  auto at = [](int ax, int ay, int aw, int ah) {
    return PhArea_t{{static_cast<short>(ax), static_cast<short>(ay)},
                    {static_cast<unsigned short>(aw), static_cast<unsigned short>(ah)}};
  };
  switch (p->type) {
    case 1:
      areas[0] = at(x, y, w, h2);
      areas[1] = at(x, y + h2, w, h2);
      break;
    case 2:
      areas[0] = at(x, y, w2, h);
      areas[1] = at(x + w2, y, w2, h);
      break;
    case 3:
      areas[0] = at(x, y, w2, h2);
      areas[1] = at(x + w2, y, w2, h2);
      areas[2] = at(x, y + h2, 2 * w2, h2);
      break;
    case 4:
      areas[0] = at(x, y, w2, h2);
      areas[1] = at(x + w2, y, w2, h2);
      areas[2] = at(x, y + h2, w2, h2);
      areas[3] = at(x + w2, y + h2, w2, h2);
      break;
    default:
      areas[0] = r;
      break;
  }
  int result = 1;
  for (int g = 0; g < p->ngraphs && g < TREND_MAX_GRAPHS; ++g)
    if (p->graphs[g] && !set_graph_areas(p->graphs[g], &areas[g])) result = 0;
  return result;
}

int set_graph_areas(GraphRec* g, const PhArea_t* region) {
  if (!g) return 0;
  set_text_area(g->title.text, g->title.font, 0, g->title.area.pos.x, g->title.area.pos.y,
                &g->title.area);
  for (int h = 0; h < 2; ++h) {
    set_text_area(g->legend[h].text, g->legend[h].font, 0, g->legend[h].area.pos.x,
                  g->legend[h].area.pos.y, &g->legend[h].area);
    set_text_area(g->value[h].text, g->value[h].font, 0, g->value[h].area.pos.x,
                  g->value[h].area.pos.y, &g->value[h].area);
  }
  if (!region) return 1;
  const int w = (region->size.w & ~1) - 2 * g->hmargin;
  const int h = (region->size.h & ~1) - 2 * g->vmargin;
  g->outer.pos.x = static_cast<short>(region->pos.x + g->hmargin);
  g->outer.pos.y = static_cast<short>(region->pos.y + g->vmargin);
  g->outer.size.w = static_cast<unsigned short>(std::max(w, 0));
  g->outer.size.h = static_cast<unsigned short>(std::max(h, 0));
  return set_graph_trak_and_axis_areas(g);
}

namespace {

// Signed data area during the layout (sizes may run below 0 on tiny graphs).
struct Box {
  int x, y, w, h;
  PhArea_t area() const {
    return PhArea_t{{static_cast<short>(x), static_cast<short>(y)},
                    {static_cast<unsigned short>(std::max(w, 0)),
                     static_cast<unsigned short>(std::max(h, 0))}};
  }
  void take(int side, int t) {
    switch (side) {
      case 0: h -= t; break;
      case 1: x += t; w -= t; break;
      case 2: y += t; h -= t; break;
      default: w -= t; break;
    }
  }
};

void size_text(MvText& t, int swap) {
  set_text_area(t.text, t.font, swap, t.area.pos.x, t.area.pos.y, &t.area);
}

const int kPartner[GRAPH_AXES] = {1, 0, 6, 7, 8, 9, 2, 3, 4, 5};

}  // namespace

int set_graph_trak_and_axis_areas(GraphRec* g) {
  if (!g) return 0;
  // 1. Texts.
  for (AxisRec* a : g->axes) {
    if (!a) continue;
    size_text(a->title, a->vertical);
    create_mv_text_bm(&a->title, nullptr, a->title.rotation);
  }
  for (TrakRec* t : g->tracks) {
    if (!t) continue;
    size_text(t->legend, 0);
    size_text(t->mask, 0);
    size_text(t->label, 0);
  }
  // 2. The data area inside the outer area.
  Box d{g->outer.pos.x + 1, g->outer.pos.y + 1, g->outer.size.w - 2, g->outer.size.h - 2};
  // 3. Title or a strip at the top. The viewer's on/off switch (at 5,5 of the page, 16 high)
  // lies over the top left corner of a graph at the top of the page: the strip is then deep
  // enough that the first value label of a left axis, half above the data, stays below it.
  int switch_clear = 0;
  if (!OnlineOnly) {
    int label_h = 0;
    for (AxisRec* a : g->axes)
      if (a && (a->flags & AX_ACTIVE) && a->vertical && a->side == 1)
        label_h = std::max(label_h, font_height(a->value_font));
    switch_clear = std::max(0, 5 + 16 + 1 + label_h / 2 - d.y);
  }
  bool top_taken = false;
  const int title_h = g->title.area.size.h;
  if (!(g->title.flags & MVT_HIDDEN) && g->title.text[0] && title_h + 1 < d.h) {
    d.take(2, std::max(title_h + 4 + (title_h & 1), switch_clear));
    top_taken = true;
  } else if (!OnlineOnly) {
    d.take(2, std::max(16, switch_clear));
    top_taken = true;
  }
  // 4. Legends below the data, two to a row when a legend with its value fits in half the
  // width the data will have, else one to a row (a narrow embedded trend), so that a value is
  // never drawn over the legend beside it, nor past its own box where nothing clears it (a
  // lone legend too).
  int n = 0, row_h = 0, legend_w = 0;
  for (TrakRec* t : g->tracks)
    if (t && (t->flags & (TRK_IN_USE | TRK_LEGEND)) == (TRK_IN_USE | TRK_LEGEND)) {
      ++n;
      row_h = std::max<int>(row_h, t->legend.area.size.h);
      // The line sample and its gap, the text, two characters, the value and the right margin
      // as draw_trak_legend places them; a track without a value mask (no point) shows no value.
      const int value_w =
          t->mask.text[0] ? 2 * char_width(t->mask.font) + t->mask.area.size.w : 0;
      legend_w = std::max(legend_w, 35 + t->legend.area.size.w + value_w + 11);
    }
  const int indep_h = g->legend[0].area.size.h;
  int side_widths[4];
  calc_graph_max_axis_widths(g, side_widths);
  // The width the data will have: every axis that takes room at the left or right, as step 6
  // lays them out (two stand side by side there in most graphs), or the margin of a side
  // without one.
  const int o = clamp_index(g->orientation, 2), f = clamp_index(g->format, 3);
  int data_w = d.w;
  for (int side : {1, 3})
    if (!side_widths[side]) data_w -= 25;
  bool counted[GRAPH_AXES] = {};
  for (int i = 0; i < GRAPH_AXES; ++i) {
    const AxisRec* a = g->axes[i];
    if (!a || (a->flags & 3) != 1 || counted[i] || a->side > 3) continue;
    counted[i] = true;
    if (!(((o == 0 && f == 1) || (o == 1 && f == 2)) && a->vertical == o))
      counted[kPartner[i]] = true;
    if (a->side == 1 || a->side == 3) data_w -= even_up(side_widths[a->side]);
  }
  // The last row keeps clear of the graph's frame below it.
  auto legends_height = [&](int rows) { return even_up(rows * row_h + indep_h + 2); };
  bool one_column = n > 0 && legend_w > data_w / 2 && legends_height(n) < d.h;
  const int rows = one_column ? n : (n + 1) / 2;
  const int legend_h = legends_height(rows);
  bool legends = false;
  if (legend_h < d.h) {
    d.take(0, legend_h);
    legends = true;
  }
  // The legends start at this bottom; the axes below the data come above them.
  const int bottom = d.y + d.h;
  // 5. Margins on sides without axes.
  int widths[4];
  calc_graph_max_axis_widths(g, widths);
  for (int side = 0; side < 4; ++side)
    if (widths[side] == 0 && (side != 2 || !top_taken)) d.take(side, 25);
  // 6. Axes.
  for (AxisRec* a : g->axes)
    if (a) a->layout &= static_cast<uint8_t>(~AXL_LAID_OUT);
  calc_graph_max_axis_widths(g, widths);
  int thickness[GRAPH_AXES] = {};
  for (int i = 0; i < GRAPH_AXES; ++i) {
    AxisRec* a = g->axes[i];
    if (!a || (a->flags & 3) != 1 || (a->layout & AXL_LAID_OUT) || a->side > 3) continue;
    const int t = even_up(widths[a->side]);
    d.take(a->side, t);
    thickness[i] = t;
    a->layout |= AXL_LAID_OUT;
    const bool alone = ((o == 0 && f == 1) || (o == 1 && f == 2)) && a->vertical == o;
    if (!alone) {
      thickness[kPartner[i]] = t;
      if (AxisRec* p = g->axes[kPartner[i]]) p->layout |= AXL_LAID_OUT;
    }
  }
  for (int i = 0; i < GRAPH_AXES; ++i)
    if (AxisRec* a = g->axes[i]) {
      if (a->vertical)
        a->area.size.w = static_cast<unsigned short>(thickness[i]);
      else
        a->area.size.h = static_cast<unsigned short>(thickness[i]);
    }
  // 7. Legend places.
  const int half_w = std::max(d.w / 2, 0);
  if (legends) {
    for (int h = 0; h < 2; ++h) {
      g->legend_area[h].pos.x = static_cast<short>(h == 0 ? d.x : d.x + d.w / 2);
      g->legend_area[h].pos.y = static_cast<short>(bottom);
      g->legend_area[h].size.w = static_cast<unsigned short>(half_w);
      g->legend_area[h].size.h = static_cast<unsigned short>(indep_h);
    }
    int m = 0;
    for (TrakRec* t : g->tracks) {
      if (!t || (t->flags & (TRK_IN_USE | TRK_LEGEND)) != (TRK_IN_USE | TRK_LEGEND)) continue;
      ++m;
      const int row = one_column ? m - 1 : (m + 1) / 2 - 1;
      t->legend_box.pos.x = static_cast<short>(one_column || m % 2 ? d.x : d.x + d.w / 2);
      t->legend_box.pos.y = static_cast<short>(bottom + indep_h + row * row_h);
      t->legend_box.size.w = static_cast<unsigned short>(one_column ? std::max(d.w, 0) : half_w);
      t->legend_box.size.h = t->legend.area.size.h;
    }
  }
  // 8. Halves.
  Box halves[2] = {d, d};
  if (f == 1) {
    const int hh = d.h / 2;
    halves[0].h = halves[1].h = hh - 1;
    halves[0].y += hh + 1;
  } else if (f == 2) {
    const int hw = d.w / 2;
    halves[0].w = halves[1].w = hw - 1;
    halves[1].x += hw + 1;
  }
  g->data[0] = halves[0].area();
  g->data[1] = halves[1].area();
  // 9. Axis areas.
  for (int i = 0; i < GRAPH_AXES; ++i) {
    AxisRec* a = g->axes[i];
    if (!a || !(a->flags & AX_ACTIVE)) continue;
    const Box& D = halves[a->half == 1 ? 1 : 0];
    const int F = AxisPosFact[i];
    const int aw = a->area.size.w, ah = a->area.size.h;
    if (a->vertical)
      a->area.size.h = static_cast<unsigned short>(std::max(D.h, 0));
    else
      a->area.size.w = static_cast<unsigned short>(std::max(D.w, 0));
    int x = D.x, y = D.y;
    switch (a->side) {
      case 0: y = D.y + D.h + 1 + (F - 1) * ah; break;
      case 1: x = D.x - 1 - F * aw; break;
      case 2: y = D.y - 1 - F * ah; break;
      default: x = D.x + D.w + 1 + (F - 1) * aw; break;
    }
    a->area.pos.x = static_cast<short>(x);
    a->area.pos.y = static_cast<short>(y);
    calc_axis_tick_pos(a, tick_length(g));
  }
  return 1;
}

// ---- The least page --------------------------------------------------------------------------

namespace {

// The size of the widest value an axis shows, as it is drawn: a time with its date above it.
void axis_value_size(AxisRec* a, int* w, int* h) {
  *w = *h = 0;
  const ScalingInfo* s = a->in_use ? a->in_use : &a->scaling;
  char text[128];
  const int decimals = axis_value_decimals(s, a->major > 0 ? a->major : 1);
  if (s->flags & SCL_TIME) {
    make_axis_value_string(text, sizeof text, s, 0, 0, 0, decimals, s->user_max, nullptr, 0);
  } else {
    snprintf(text, sizeof text, "%0*.*f", s->digits + decimals, decimals, s->user_max);
    // The low end may be the longer (a sign).
    char low[128];
    snprintf(low, sizeof low, "%0*.*f", s->digits + decimals, decimals, s->user_min);
    if (strlen(low) > strlen(text)) memcpy(text, low, strlen(low) + 1);
  }
  char* blank = (s->flags & SCL_TIME) ? strchr(text, ' ') : nullptr;
  if (blank) *blank = '\0';
  const char* lines[2] = {text, blank ? blank + 1 : nullptr};
  for (const char* line : lines) {
    int lw = 0, lh = 0;
    if (!line || !text_size(line, a->value_font, &lw, &lh)) continue;
    *w = std::max(*w, lw);
    *h += lh;
  }
}

// Whether the values of the plot's laid-out axes stand apart along them, a character's width
// or half a line's height between neighbours, and their titles whole: horizontally (dir 0) or
// vertically (dir 1). An end value not centred on its tick stands inside the axis, taking half
// a value more room.
bool axis_values_apart(PlotRec* p, int dir) {
  for (int gi = 0; gi < p->ngraphs && gi < TREND_MAX_GRAPHS; ++gi) {
    GraphRec* g = p->graphs[gi];
    if (!g) continue;
    for (AxisRec* a : g->axes) {
      if (!a || (a->flags & 3) != 1 || !(a->layout & AXL_LAID_OUT) || (a->vertical != 0) != (dir == 1))
        continue;
      int w = 0, h = 0;
      axis_value_size(a, &w, &h);
      const int value = a->vertical ? h : w;
      const int gap = a->vertical ? std::max(2, font_height(a->value_font) / 2)
                                  : std::max(2, char_width(a->value_font));
      const int n = a->major > 0 ? a->major : 1;
      const int length = a->vertical ? a->area.size.h : a->area.size.w;
      const bool centred = !a->vertical && (a->layout & AXL_CENTRED_ENDS);
      const double step = double(length) / n;
      const double needed = centred ? value + gap : n == 1 ? 2.0 * value + gap : 1.5 * value + gap;
      if (value > 0 && step < needed) return false;
      // Nor is the axis' title cut at its ends.
      if ((a->flags & AX_TITLE_SHOWN) && a->title.text[0] &&
          length < (a->vertical ? a->title.area.size.h : a->title.area.size.w))
        return false;
    }
  }
  return true;
}

// The page laid out at size, told whether its values stand apart in the direction.
bool apart_at(PlotRec* p, int dir, int size) {
  if (dir == 0) p->page.size.w = static_cast<unsigned short>(size);
  else p->page.size.h = static_cast<unsigned short>(size);
  set_plot_areas(p);
  return axis_values_apart(p, dir);
}

}  // namespace

namespace {

// The smallest size in the direction at which the values stand apart, the other side at
// other: found by halving between a size too small and one large enough (the page's own, or
// doubled until it is). Values that stand apart at no size (more of them than a screen holds)
// ask for nothing (1).
int least_in(PlotRec* p, const PhDim_t& page, int dir, int other) {
  constexpr int kMost = 8192;  // more than any screen shows
  if (dir == 0) p->page.size.h = static_cast<unsigned short>(other);
  else p->page.size.w = static_cast<unsigned short>(other);
  int fits = std::max(dir == 0 ? int(page.w) : int(page.h), 1);
  while (!apart_at(p, dir, fits) && fits < kMost) fits = std::min(kMost, fits * 2);
  if (fits >= kMost && !apart_at(p, dir, fits)) return 1;
  int small = 0;
  while (fits - small > 1) {
    const int mid = small + (fits - small) / 2;
    if (apart_at(p, dir, mid)) fits = mid;
    else small = mid;
  }
  return fits;
}

}  // namespace

PhDim_t least_plot_page(PlotRec* p) {
  PhDim_t least{1, 1};
  if (!p) return least;
  const PhDim_t page = p->page.size;
  // The two sides hang together (a narrow graph sets its legends one to a row, which shortens
  // its value axes): the height is found at the least width, then the width again at that
  // height, until neither changes.
  int w = page.w, h = page.h;
  for (int round = 0; round < 4; ++round) {
    const int nw = least_in(p, page, 0, h);
    const int nh = least_in(p, page, 1, nw);
    const bool same = nw == w && nh == h;
    w = nw, h = nh;
    if (same) break;
  }
  least.w = static_cast<unsigned short>(w);
  least.h = static_cast<unsigned short>(h);
  p->page.size = page;
  set_plot_areas(p);
  return least;
}

// ---- Pixels and values ------------------------------------------------------------------------

namespace {

double per_pixel(const ScalingInfo& s) { return s.ppu == 0 ? 1.0 : s.ppu; }

}  // namespace

void convert_trak_pixel_to_real_coords(TrakRec* t, double out[2], const PhPoint_t* pos,
                                       const QvField* indep, const QvField* dep, int raw) {
  if (!t || !out || !pos || t->half < 0 || t->half > 1) return;
  const GraphRec* g = nullptr;
  if (Plt_ptr && t->graph >= 0 && t->graph < TREND_MAX_GRAPHS) g = Plt_ptr->graphs[t->graph];
  const PhArea_t D = t->data_area ? *t->data_area : g ? g->data[t->half] : PhArea_t{};
  const ScalingInfo& is = t->independent;
  const ScalingInfo& ds = t->dependent;
  const int px = pos->x - D.pos.x, py = pos->y - D.pos.y;
  double iv, dv;
  if (t->orientation == 0) {
    const int p = (is.flags & SCL_INVERTED) ? D.size.w - 1 - px : px;
    const int q = (ds.flags & SCL_INVERTED) ? py : D.size.h - 1 - py;
    iv = is.eff_min + p / per_pixel(is);
    dv = ds.eff_min + q / per_pixel(ds);
    out[0] = iv;
    out[1] = dv;
  } else {
    const int q = (is.flags & SCL_INVERTED) ? py : D.size.h - 1 - py;
    const int p = (ds.flags & SCL_INVERTED) ? D.size.w - 1 - px : px;
    iv = is.eff_min + q / per_pixel(is);
    dv = ds.eff_min + p / per_pixel(ds);
    out[1] = iv;
    out[0] = dv;
  }
  if (raw) return;
  double* iout = t->orientation == 0 ? &out[0] : &out[1];
  double* dout = t->orientation == 0 ? &out[1] : &out[0];
  if (indep && indep->transform_type) *iout = convert_value(iout, indep, 0, 1);
  if (dep && dep->transform_type) *dout = convert_value(dout, dep, 0, 1);
}

void convert_trak_real_to_pixel_coords(TrakRec* t, const double in[2], PhPoint_t* out,
                                       const QvField* indep, const QvField* dep) {
  if (!t || !in || !out || t->half < 0 || t->half > 1) return;
  const GraphRec* g = nullptr;
  if (Plt_ptr && t->graph >= 0 && t->graph < TREND_MAX_GRAPHS) g = Plt_ptr->graphs[t->graph];
  const PhArea_t D = t->data_area ? *t->data_area : g ? g->data[t->half] : PhArea_t{};
  const bool vertical_indep = t->orientation != 0;
  double iv = vertical_indep ? in[1] : in[0];
  double dv = vertical_indep ? in[0] : in[1];
  if (indep && indep->transform_type) iv = convert_value(&iv, indep, 0, 0);
  if (dep && dep->transform_type) dv = convert_value(&dv, dep, 0, 0);
  // offset along a direction of length len, mirrored when from_end.
  auto offset = [](double v, const ScalingInfo& s, int len, bool from_end) {
    double o = std::trunc((v - s.eff_min) * s.ppu);
    if (from_end) o = len - 1 - o;
    return static_cast<int>(std::clamp(o, 0.0, static_cast<double>(len)));
  };
  const ScalingInfo& is = t->independent;
  const ScalingInfo& ds = t->dependent;
  int x, y;
  if (!vertical_indep) {
    x = offset(iv, is, D.size.w, is.flags & SCL_INVERTED);
    y = offset(dv, ds, D.size.h, !(ds.flags & SCL_INVERTED));
  } else {
    y = offset(iv, is, D.size.h, !(is.flags & SCL_INVERTED));
    x = offset(dv, ds, D.size.w, ds.flags & SCL_INVERTED);
  }
  out->x = static_cast<short>(D.pos.x + x);
  out->y = static_cast<short>(D.pos.y + y);
}
