// The page, graphs, axes, ticks, scale values, grid and legends of a trend.
#include "trend/engine/trenddraw.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/codepage.h"

#include "platform/gui/draw.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvconv.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvlstyle.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvtime.h"
#include "trend/engine/trendcontrols.h"
#include "trend/engine/trendlayout.h"
#include "trend/engine/trendretrieve.h"
#include "trenddrawing.h"

using namespace trend_detail;

namespace trend_detail {

// The lower right corner is the last pixel inside the area, hence the -1: x 10 with width 5 gives
// columns 10 to 14. A width or height of 0 therefore puts the lower right corner before the upper
// left one, which is why draw_trak_legend tests both sizes before it fills its box.
PhRect_t rect_of(const PhArea_t& a) {
  return PhRect_t{{a.pos.x, a.pos.y},
                  {static_cast<short>(a.pos.x + a.size.w - 1),
                   static_cast<short>(a.pos.y + a.size.h - 1)}};
}

// Both a null clip and a clip one row high mean a full redraw; a taller clip makes the callers
// skip the background fills.
bool partial(const PhRect_t* clip) { return clip && clip->lr.y != clip->ul.y; }

void use_font(uint16_t font) {
  if (const char* name = font_name(font)) PgSetFont(name);
}

// Returns 0 for a font that is outside the list or not loaded. Both limits are tested before the
// slot is read: the number of fonts in use and the size of the array.
int font_height(uint16_t font) {
  if (font >= QvFontCount || font >= QV_FONT_SLOTS || !QvFontList[font]) return 0;
  return QvFontList[font]->height;
}

int font_width(uint16_t font) {
  if (font >= QvFontCount || font >= QV_FONT_SLOTS || !QvFontList[font]) return 0;
  return QvFontList[font]->width;
}

bool light_colour(PgColor_t colour) {
  // Relative luminance (sRGB): black text contrasts better than white above about 0.18.
  auto channel = [](unsigned v) {
    // Each channel is scaled to 0..1 and its sRGB gamma undone before weighting, as luminance adds
    // up only in linear light.
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double l = 0.2126 * channel((colour >> 16) & 0xFF) +
                   0.7152 * channel((colour >> 8) & 0xFF) + 0.0722 * channel(colour & 0xFF);
  // At 0.179 black and white give equal contrast, since (L + 0.05) / 0.05 equals 1.05 / (L + 0.05)
  // there. Mid grey 0x808080 comes to about 0.216 and counts as light; pure blue comes to 0.072
  // and counts as dark.
  return l > 0.179;
}

// Stroke settings stay in force from one drawing call to the next, so the dash pattern has to be
// reset along with the colour. Otherwise a track's line style would carry over into the frames and
// ticks drawn after it.
void solid_stroke(PgColor_t colour) {
  PgSetStrokeDash(nullptr, 0, Pg_DASH_SCALE_1);
  PgSetStrokeDither(colour, colour, nullptr);
  PgSetStrokeColor(colour);
  PgSetStrokeWidth(1);
}

// Returns out, or null when there is no text to show; out is then left untouched, so callers must
// test the result before using the buffer. A colour still at -1 afterwards means that the value
// brings no colour of its own.
char* field_value_text(char* out, size_t size, QvField* field, const void* value,
                       int32_t* colour) {
  const DbInfo* db = field->dbinfo;
  *colour = -1;
  if (size == 0) return nullptr;
  // The text takes the field's width and a terminator: a wider field is shown cut to the
  // buffer, and no more state texts are read than the record holds.
  QvField cut;
  const QvField* f = field;
  // The width is reduced in a local copy, so the shared field keeps its own. With a 160 byte
  // buffer a field 200 wide is formatted as 159 characters and a terminator.
  if (size_t(field->width) + 1 > size) {
    cut = *field;
    cut.width = static_cast<uint16_t>(size - 1);
    f = &cut;
  }
  // A text field showing its record's current text reads it from the record's buffer, which
  // is made when the record is first read: after the field was set up, if the record was
  // missing then. No buffer, no text.
  if (!value && db && field->rec_type == 3 && !(field->flags & QVF_OWN_VALUE)) {
    if (!db->cur_text) return nullptr;
    value = db->cur_text;
  }
  const int16_t states = db ? std::clamp<int16_t>(db->state_count, 0, 8) : 0;
  // The field's text comes as the record's texts are, in CP866 (state texts, the no-value
  // text); it is drawn in UTF-8, cut between letters to the buffer.
  std::vector<char> cp866(size);
  if (!create_fld_data_str(cp866.data(), f, value, states, db ? db->state_colour : nullptr,
                           db ? db->state_text[0] : nullptr, colour, 1))
    return nullptr;
  const std::string utf8 = Cp866ToUtf8(cp866.data());
  // A CP866 letter outside ASCII takes two or more bytes in UTF-8, so text that fitted before the
  // conversion may no longer fit. One byte is kept back for the terminator; size is not 0 here, so
  // the subtraction cannot wrap.
  const size_t n = Utf8CutLength(utf8, size - 1);
  memcpy(out, utf8.data(), n);
  out[n] = '\0';
  return out;
}

}  // namespace trend_detail

namespace {

// Track numbers in the axis count from 1, so number 3 is g->tracks[2] and 0 means none. Null comes
// back for an index or number out of range and for an empty slot, so callers must test the result.
TrakRec* axis_current_track(GraphRec* g, const AxisRec* a) {
  if (a->current < 0 || a->current >= AXIS_TRACKS) return nullptr;
  const int id = a->tracks[a->current];
  return id > 0 && id <= GRAPH_TRACKS ? g->tracks[id - 1] : nullptr;
}

// A tick is 0.75 % of the graph's diagonal, cut to whole pixels: 800 by 600 has a diagonal of 1000
// and gives 7. A diagonal below 134 pixels gives 0, and draw_graph_axis then derives a length from
// the axis itself.
int graph_tick_length(const GraphRec* g) {
  const double d = std::sqrt(double(g->outer.size.w) * g->outer.size.w +
                             double(g->outer.size.h) * g->outer.size.h);
  return static_cast<int>(static_cast<int>(d) * 0.0075);
}

// Conversion which (0 left, 1 right) of a scaling, its text conversion with text.
void scaling_conversion(const ScalingInfo* s, int which, bool text, char* out, size_t size) {
  // Each conversion array holds two strings: the number or time conversion in its first 37 bytes
  // and the text conversion from byte 37 on. The length is bounded by the part's own room, so a
  // part filled without a terminator does not run into the next.
  const char* src = (which ? s->conv_right : s->conv) + (text ? 37 : 0);
  const size_t room = text ? sizeof s->conv - 37 : 37;
  const size_t n = std::min(strnlen(src, room), size - 1);
  memcpy(out, src, n);
  out[n] = '\0';
}

}  // namespace

namespace {

// A text centred at the top edge of area, its place kept in the text's area.
void draw_heading(MvText& text, const PhArea_t& area) {
  use_font(text.font);
  PgSetTextColor(text.colour);
  const int centre = area.pos.x + area.size.w / 2;
  const PhPoint_t at{static_cast<short>(centre), area.pos.y};
  PgDrawText(text.text, -1, &at, Pg_TEXT_CENTER | Pg_TEXT_TOP);
  text.area.pos.x = static_cast<short>(centre - text.area.size.w / 2);
  text.area.pos.y = area.pos.y;
}

}  // namespace

// ---- The page ---------------------------------------------------------------------------------

void trend_draw(PtWidget*, const PhRect_t* rects, int count, int retrieve) {
  TrendRec* trend = Trnd_ptr ? Trnd_ptr : Trend;
  if (!trend || !trend->plot) return;
  PlotRec* p = trend->plot;
  if (TrendRid) PgSetRegion(TrendRid);
  const PhPoint_t zero{0, 0};
  // Plot coordinates count from the region's origin, so a translation left by earlier drawing
  // would shift the whole page.
  PgSetTranslation(&zero, 0);
  int pushed = 0;
  if (!rects) {
    PhRect_t canvas;
    // Only a push that succeeded is counted, so that the loop at the end pops exactly as many
    // clips as were pushed here.
    if (TrendWidget && PtCalcCanvas(TrendWidget, &canvas) == 0) pushed += PgPushClip(&canvas) == 0;
    draw_plots_scrolling_controls(p);
    PgSetFillColor(p->background);
    const PhRect_t page = rect_of(p->page);
    PgDrawRect(&page, Pg_DRAW_FILL);
    // Sends the cleared page to the screen now, as the retrieval below may take a while and the
    // old picture would stay visible meanwhile.
    PgFlush();
  }
  // Damage rectangles: each one drawn in turn under its own clip.
  const int passes = rects ? count : 1;
  for (int r = 0; r < passes; ++r) {
    if (rects) PgPushClip(&rects[r]);
    draw_plot_page(p, nullptr);
    int16_t done = 0;
    for (int g = 0; g < p->ngraphs && g < TREND_MAX_GRAPHS; ++g) {
      GraphRec* graph = p->graphs[g];
      if (!graph) continue;
      if (retrieve) {
        if (TrendWidget) PtSetResource(TrendWidget, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_WAIT, 0);
        // A failed retrieval only prints its message: the graph is still drawn below, and the loop
        // goes on to the next one.
        if (!retrieve_graph_data(graph, &trend->dbndx, trend->fields, trend->readinfos,
                                 trend->dbinfos, &done))
          fputs(ConsoleText(PW_err_msg).c_str(), stdout);
        if (TrendWidget) PtSetResource(TrendWidget, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_POINTER, 0);
      }
      draw_graph(graph, trend->fields, nullptr);
    }
    if (rects) PgPopClip();
    // The data are fetched in the first pass only; the passes for the other damage rectangles draw
    // what is already held.
    retrieve = 0;
  }
  if (OnlineOfflineButton) PtDamageWidget(OnlineOfflineButton);
  if (!OnlineOperation)
    for (GraphRec* graph : p->graphs)
      if (graph)
        for (AxisRec* a : graph->axes) update_scrolling_controls(a);
  while (pushed--) PgPopClip();
  PgFlush();
}

void draw_plot_page(PlotRec* p, const PhRect_t* clip) {
  if (!p) return;
  // A partial redraw leaves the background alone and draws only the description again.
  if (!partial(clip)) {
    PgSetFillColor(p->background);
    const PhRect_t page = rect_of(p->page);
    PgDrawRect(&page, Pg_DRAW_FILL);
  }
  if (p->description.text[0]) draw_heading(p->description, p->page);
}

// The layers go from back to front: frame and background, title, data area, axes, grid, alms and
// legends. Moving a filled layer later would paint over what was drawn before it. With a partial
// clip the fills are left out or made transparent.
void draw_graph(GraphRec* g, QvField** fields, const PhRect_t* clip) {
  if (!g) return;
  const bool full = !partial(clip);
  const PhRect_t whole{{static_cast<short>(g->outer.pos.x - g->hmargin),
                        static_cast<short>(g->outer.pos.y - g->vmargin)},
                       {static_cast<short>(g->outer.pos.x + g->outer.size.w - 1 + g->hmargin),
                        static_cast<short>(g->outer.pos.y + g->outer.size.h - 1 + g->vmargin)}};
  PgPushClip(&whole);
  if (full) {
    solid_stroke(g->frame_colour);
    PgSetFillColor(g->background);
    PgDrawRect(&whole, EmbeddedPlot ? Pg_DRAW_FILL : Pg_DRAW_FILL_STROKE);
  }
  if (g->title.text[0] && !(g->title.flags & MVT_HIDDEN)) draw_heading(g->title, g->outer);
  PgSetFillColor(full ? g->data_background : Pg_TRANSPARENT);
  solid_stroke(g->frame_colour);
  for (int h = 0; h < (g->format ? 2 : 1); ++h) {
    const PhArea_t& d = g->data[h];
    // The rectangle runs one pixel outside the data area on each side, so its stroke frames the
    // data without covering any: for x 50 and width 100 the data take columns 50 to 149 and the
    // frame columns 49 and 150.
    PgDrawIRect(d.pos.x - 1, d.pos.y - 1, d.pos.x + d.size.w, d.pos.y + d.size.h,
                Pg_DRAW_FILL_STROKE);
  }
  const int tick = graph_tick_length(g);
  const long fill = full ? long(g->background) : -1;
  for (AxisRec* a : g->axes) {
    if (!a) continue;
    // -1 tells draw_graph_axis to use the axis' own colours. With AX_TRACK_COLOURS the current
    // track's colour replaces both the line and the text colour, if there is such a track.
    long c = -1;
    if (a->flags & AX_TRACK_COLOURS)
      if (TrakRec* t = axis_current_track(g, a)) c = long(t->colour);
    draw_graph_axis(a, &g->outer, get_axis_field_info(g, a, fields), tick, c, c, fill);
  }
  draw_graph_grid(g, 0);
  trend_hooks.draw_alms(g, 0);
  if (g->format) {
    trend_hooks.draw_alms(g, 1);
    draw_graph_grid(g, 1);
  }
  draw_graph_legends(g, fields, fill);
  // The drawing above may have gone over these widgets, so they are marked damaged to be painted
  // again on top.
  if (OnlineOfflineButton) PtDamageWidget(OnlineOfflineButton);
  if (RightButtonMouse) PtDamageWidget(RightButtonMouse);
  PgPopClip();
}

// ---- Axes -------------------------------------------------------------------------------------

namespace {

// An axis without a scaling in use gets its own one, and the choice is stored. The result is
// therefore not null, and a scaling set elsewhere is kept.
const ScalingInfo* scaling_in_use(AxisRec* a) {
  if (!a->in_use) a->in_use = &a->scaling;
  return a->in_use;
}

// The axis rectangle, widened for end values centred on the end ticks.
PhRect_t axis_rect(const AxisRec* a, const PhArea_t* outer) {
  PhRect_t r = rect_of(a->area);
  if (!a->vertical && (a->layout & AXL_CENTRED_ENDS) && outer) {
    const int left = a->area.pos.x - outer->pos.x;
    const int right = (outer->pos.x + outer->size.w) - (a->area.pos.x + a->area.size.w);
    // The smaller of the two margins is used on both sides, so the rectangle stays symmetric and
    // within the outer area: margins of 30 and 20 widen it by 20 each way. It is never made
    // narrower than the axis.
    const int widen = std::max(0, std::min(left, right));
    r.ul.x = static_cast<short>(r.ul.x - widen);
    r.lr.x = static_cast<short>(r.lr.x + widen);
  }
  return r;
}

// A value stands at both ends, so there is one more than there are major intervals; an axis with
// no major count is treated as one interval with two values.
int value_count(const AxisRec* a) { return (a->major > 0 ? a->major : 1) + 1; }

// The minor intervals of each major one that the axis' ticks hold: 0 when the ticks are its
// major ones only (no minor intervals, or more ticks than their count holds).
int held_minor(const AxisRec* a) {
  if (a->minor <= 0) return 0;
  // Worked out in 64 bits, as the product can exceed 32. With 100 major intervals of 5 there are
  // 501 ticks and the minor ones are kept; with 1000 of 1000 there would be 1000001, above 32767,
  // and the result is 0.
  const int64_t majors = a->major > 0 ? std::min<int32_t>(a->major, INT16_MAX - 1) : 1;
  return majors * a->minor + 1 > INT16_MAX ? 0 : a->minor;
}

// Each major tick's scale value.
void draw_values(AxisRec* a, QvField* field) {
  if (!a->ticks) return;
  // Major ticks stand m entries apart, and i / m is the number of the scale value. This holds only
  // while major and minor are those calc_axis_tick_pos filled the array with; after a change it
  // must run again before drawing.
  const int m = held_minor(a) > 0 ? held_minor(a) : 1;
  for (int i = 0; i < a->nticks; i += m) {
    const int p = a->ticks[i];
    if (a->vertical)
      draw_axis_scale_value(a, field, a->tick_end, p, i / m, value_count(a));
    else
      draw_axis_scale_value(a, field, p, a->tick_end, i / m, value_count(a));
  }
}

}  // namespace

// Draws nothing unless the axis is laid out and its low two flag bits equal 1. A negative line or
// text colour selects the axis' own, and a negative fill leaves the background as it is. The ticks
// must already be there from calc_axis_tick_pos; without them only the base line and the title
// appear.
void draw_graph_axis(AxisRec* a, const PhArea_t* outer, QvField* field, int tick_length,
                     long line, long text, long fill) {
  if (!a || (a->flags & 3) != 1 || !(a->layout & AXL_LAID_OUT)) return;
  if (line < 0) line = long(a->line_colour);
  if (text < 0) text = long(a->text_colour);
  scaling_in_use(a);
  const PhRect_t r = axis_rect(a, outer);
  PgPushClip(&r);
  PgSetFillColor(fill < 0 ? Pg_TRANSPARENT : PgColor_t(fill));
  if (fill >= 0) PgDrawRect(&r, Pg_DRAW_FILL);
  solid_stroke(PgColor_t(line));
  // Set once for the title and all values: draw_axis_scale_value sets no text colour itself, and
  // its back fill uses the fill colour chosen above.
  PgSetTextColor(PgColor_t(text));
  int major, minor;
  if (tick_length >= 1) {
    major = tick_length;
    minor = major / 2;
  } else {
    // Without a usable length the tick is 0.75 % of the area's height: 400 pixels give 3 for major
    // and 1 for minor ticks. Below 134 pixels that would be 0, so 2 and 1 are used.
    major = static_cast<int>(a->area.size.h * 0.0075);
    minor = major / 2;
    if (major < 1) major = 2, minor = 1;
  }
  const PhArea_t& A = a->area;
  const bool title = (a->flags & AX_TITLE_SHOWN) && a->title.text[0];
  int base;
  if (!a->vertical) {
    // The base line must lie on the same edge that calc_axis_tick_pos measures tick_end from, or
    // the values would stand apart from their ticks.
    base = a->side == 0 ? A.pos.y : A.pos.y + A.size.h - 1;
    PgDrawILine(A.pos.x, base, A.pos.x + A.size.w - 1, base);
    if (title) {
      use_font(a->title.font);
      const int cx = A.pos.x + A.size.w / 2;
      // Side 0 hangs the title above the area's bottom edge, inside the axis.
      const PhPoint_t at{static_cast<short>(cx),
                         static_cast<short>(a->side == 2 ? A.pos.y : A.pos.y + A.size.h - 1)};
      PgDrawText(a->title.text, -1, &at,
                 Pg_TEXT_CENTER | (a->side == 2 ? Pg_TEXT_TOP : Pg_TEXT_BOTTOM));
    }
  } else {
    base = a->side == 3 ? A.pos.x : A.pos.x + A.size.w - 1;
    PgDrawILine(base, A.pos.y, base, A.pos.y + A.size.h - 1);
    if (title) {
      // The title's bitmap is made at the first drawing and kept. An image already present is
      // drawn as it is, so a changed title shows only once the old image has been replaced or
      // dropped.
      if (!a->title.image) create_mv_text_bm(&a->title, nullptr, a->title.rotation);
      if (a->title.image) {
        const int w = a->title.image_width, h = a->title.image_height;
        const PhPoint_t at{
            static_cast<short>(a->side == 1 ? A.pos.x + 1 : A.pos.x + A.size.w - 1 - w),
            static_cast<short>(A.pos.y + std::max(0, (A.size.h - h) / 2))};
        const PhDim_t size{static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
        // The image has one bit per pixel, each row filled up to whole bytes: a width of 13 takes
        // 2 bytes a row.
        PgDrawBitmap(a->title.image, 0, &at, &size, (w + 7) / 8, 0);
      }
    }
  }
  if (a->ticks && a->nticks > 0) {
    const int sign = AxisPosSign[a->side & 3];
    const int m = held_minor(a);
    // A major tick is three lines side by side, the outer two at 70 % of its length, so it tapers
    // towards the value. For a length of 7 the outer lines measure 4.
    const int side_len = static_cast<int>(major * 0.7);
    for (int i = 0; i < a->nticks; ++i) {
      const int p = a->ticks[i];
      const bool is_major = m == 0 || i % m == 0;
      const int len = is_major ? major : minor;
      if (!a->vertical)
        PgDrawILine(p, base, p, base + sign * len);
      else
        PgDrawILine(base, p, base + sign * len, p);
      if (!is_major) continue;
      if (!a->vertical) {
        draw_axis_scale_value(a, field, p, a->tick_end, m ? i / m : i, value_count(a));
        PgDrawILine(p - 1, base, p - 1, base + sign * side_len);
        PgDrawILine(p + 1, base, p + 1, base + sign * side_len);
      } else {
        draw_axis_scale_value(a, field, a->tick_end, p, m ? i / m : i, value_count(a));
        PgDrawILine(base, p - 1, base + sign * side_len, p - 1);
        PgDrawILine(base, p + 1, base + sign * side_len, p + 1);
      }
    }
  }
  PgPopClip();
}

// Draws the values again without base line, ticks or title. The axis area is not cleared first:
// fill only colours the background of each text.
void draw_axis_scale_values(AxisRec* a, const PhArea_t* outer, QvField* field, long text,
                            long fill) {
  if (!a || (a->flags & 3) != 1 || !(a->layout & AXL_LAID_OUT)) return;
  if (text < 0) text = long(a->text_colour);
  scaling_in_use(a);
  const PhRect_t r = axis_rect(a, outer);
  PgPushClip(&r);
  PgSetFillColor(fill < 0 ? Pg_TRANSPARENT : PgColor_t(fill));
  PgSetTextColor(PgColor_t(text));
  draw_values(a, field);
  PgPopClip();
}

// Returns the fewest decimals, from the configured number up to 6, that show both the lowest value
// and the step exactly. For 0 to 1 in 4 intervals the step is 0.25 and the result 2; for 0 to 10
// in 3 no number is exact and it stops at 6. Time and discrete scales keep their configured
// number.
int axis_value_decimals(const ScalingInfo* s, int intervals) {
  if (!s) return 0;
  int d = std::min<int>(s->decimals, SCALE_DECIMALS_MAX);
  if (s->flags & (SCL_TIME | SCL_DISCRETE)) return d;
  const double step = std::fabs(s->user_max - s->user_min) / (intervals > 0 ? intervals : 1);
  // Written as a negation so that NaN is caught along with 0. An empty or infinite range has no
  // useful step and keeps the configured decimals.
  if (!(step > 0) || !std::isfinite(step) || !std::isfinite(s->user_min)) return d;
  // A number is shown exactly with d decimals when it is a whole number of 10^-d, within a
  // small part of that last digit.
  auto exact = [](double v, int decimals) {
    const double x = v * std::pow(10.0, decimals);
    return std::fabs(x - std::round(x)) < 1e-3;
  };
  constexpr int kMostDecimals = 6;
  while (d < kMostDecimals && !(exact(s->user_min, d) && exact(step, d))) ++d;
  return d;
}

// Draws value number k of count, where k counts from user_min and x, y is the point at the end of
// its tick. The alignment keeps the text on the far side of the tick and the end values inside the
// axis. Text and fill colour must be set by the caller.
void draw_axis_scale_value(AxisRec* a, QvField* field, int x, int y, int k, int count) {
  if (!a) return;
  const ScalingInfo* s = scaling_in_use(a);
  const int n = count > 1 ? count - 1 : 1;
  // The values rise from user_min in equal steps: for 0 to 100 with 6 values, k = 2 gives 40.
  // SCL_INVERTED does not matter here; it only changes the end of the axis at which k = 0 stands.
  const double value = s->user_min + k * std::fabs(s->user_max - s->user_min) / n;
  const int decimals = axis_value_decimals(s, n);
  int width = field ? field->width : 9;
  // Configured digits count those before the point, so the decimals and one place for the point
  // are added: 4 digits and 2 decimals make a width of 7, enough for 1234.56.
  if (s->digits) width = s->digits + decimals;
  if (decimals) width += 1;
  const DbInfo* db = field ? field->dbinfo : nullptr;
  const bool discrete = field && (field->rec_type == 2 || field->rec_type == 6) &&
                        field->state_text;
  const bool inverted = s->flags & SCL_INVERTED;
  int which = 0;
  unsigned flags = 0;
  if (!a->vertical) {
    // A centred text at either end would reach half its width past the axis, so the end values are
    // aligned inwards, 2 pixels from the tick. On an inverted axis k = 0 is at the right, so the
    // sides change over.
    if (!(a->layout & AXL_CENTRED_ENDS) && (k == 0 || k == n)) {
      const bool left = (k == 0) != inverted;
      which = left ? 0 : 1;
      flags = left ? Pg_TEXT_LEFT : Pg_TEXT_RIGHT;
      x += left ? 2 : -2;
    } else {
      flags = Pg_TEXT_CENTER;
    }
    if (a->side == 2) {
      if (y > 0) --y;
      flags |= Pg_TEXT_BOTTOM;
    } else {
      ++y;
      flags |= Pg_TEXT_TOP;
    }
  } else {
    if (a->side == 1) {
      which = 1;
      flags = Pg_TEXT_RIGHT;
      if (x > 0) x -= 2;
    } else {
      flags = Pg_TEXT_LEFT;
      x += 2;
    }
  }
  // The lowest and highest texts on a vertical axis are aligned to stay inside its ends, the rest
  // centred on their tick. Inversion puts k = 0 at the top.
  const int bottom_k = inverted ? n : 0, top_k = inverted ? 0 : n;
  if (a->vertical)
    flags |= k == bottom_k ? Pg_TEXT_BOTTOM : k == top_k ? Pg_TEXT_TOP : Pg_TEXT_MIDDLE;
  char buf[80];
  make_axis_value_string(buf, sizeof buf, s, which, discrete, width, decimals, value,
                         db ? db->state_text[0] : nullptr, db ? db->state_count : 0);
  use_font(a->value_font);
  flags |= Pg_BACK_FILL;
  // Only a time value is split, at its first blank. If nothing follows the blank, the text is
  // drawn as one line.
  char* blank = (s->flags & SCL_TIME) ? strchr(buf, ' ') : nullptr;
  if (!blank || !blank[1]) {
    const PhPoint_t at{static_cast<short>(x), static_cast<short>(y)};
    PgDrawText(buf, -1, &at, flags);
    return;
  }
  // Date above time: the first line raised so that both stay on the value's side of y.
  const int fh = font_height(a->value_font);
  // With a font 12 high on a vertical axis the date goes at y - 12 and the time at y for the
  // bottom value, y and y + 12 for the top one, y - 6 and y + 6 between. On a horizontal axis only
  // side 2, whose text stands above y, needs the raise.
  int raise = 0;
  if (!a->vertical)
    raise = a->side == 2 ? fh : 0;
  else
    raise = k == bottom_k ? fh : k == top_k ? 0 : fh / 2;
  *blank = '\0';
  const PhPoint_t at1{static_cast<short>(x), static_cast<short>(y - raise)};
  PgDrawText(buf, -1, &at1, flags);
  const PhPoint_t at2{static_cast<short>(x), static_cast<short>(y - raise + fh)};
  PgDrawText(blank + 1, -1, &at2, flags);
}

namespace {

// The fraction of the seconds is the run of 't' that a time conversion holds as literal text
// (Qvdstrftime writes the milliseconds over it): it keeps as many digits as the precision asks,
// at most 3, and with none the point before it goes too. The run is cut in the conversion, so
// that a point elsewhere in the text (a date written 13.12.26) is kept whole.
void fraction_to_precision(char* conv, int precision) {
  char* p = conv;
  // Looks for the first literal 't'. A conversion is skipped whole, with its flags, width and E or
  // O modifier, so that the letter of a %t is not taken for a fraction.
  while (*p && *p != 't') {
    if (*p == '%') {
      ++p;
      while (*p && strchr("_-0^#123456789EO", *p)) ++p;
      if (!*p) return;
    }
    ++p;
  }
  if (!*p) return;
  size_t run = 0;
  while (p[run] == 't') ++run;
  const size_t keep = static_cast<size_t>(std::clamp(precision, 0, 3));
  if (run <= keep) return;
  char* from = p + keep;
  char* to = p + run;
  // With "%H:%M:%S.ttt" a precision of 1 leaves "%H:%M:%S.t", and 0 leaves "%H:%M:%S" without the
  // point. A point directly after '%' is kept, as it belongs to a conversion.
  if (keep == 0 && p > conv && p[-1] == '.' && !(p - 1 > conv && p[-2] == '%')) --from;
  memmove(from, to, strlen(to) + 1);
}

}  // namespace

// Formats one value as a time, a state text or a number, depending on the scaling's flags. The
// result is buf, left empty when there is no scaling; a buffer without room is returned unchanged.
// A discrete scaling still gives a number when the caller's discrete is 0.
char* make_axis_value_string(char* buf, int size, const ScalingInfo* s, int which,
                             int discrete, int width, int precision, double value,
                             const char* texts, int count) {
  if (!buf || size <= 0) return buf;
  buf[0] = '\0';
  if (!s) return buf;
  char conv[80];
  if (s->flags & SCL_TIME) {
    scaling_conversion(s, which, false, conv, sizeof conv);
    fraction_to_precision(conv, precision);
    Qvdstrftime(buf, static_cast<uint16_t>(size), conv, 't', value);
  } else if (discrete && (s->flags & SCL_DISCRETE)) {
    scaling_conversion(s, which, true, conv, sizeof conv);
    // The conversion becomes the format string of snprintf below, so it has to take a width, a
    // precision and a string in that order. One that fails the check is replaced by a plain
    // conversion, right-aligned for the right side and left-aligned for the left.
    if (!valid_conversion(conv, true)) strcpy(conv, which ? "%*.*s" : "%-*.*s");
    const int state = static_cast<int>(value);
    char other[24];
    const char* text = other;
    // The texts lie in one block of 21 bytes each, so state 2 starts at byte 42. The value is cut
    // to a whole state, 1.9 to 1, and a state without a text is shown by number, such as State#9.
    if (texts && state >= 0 && state < count && state < 8)
      text = texts + 21 * state;
    else
      snprintf(other, sizeof other, "State#%d", state);
    // The record's state texts are CP866; the value is drawn in UTF-8, cut between letters.
    char raw[256];
    // The width is applied while the text is still CP866, at one byte per letter. snprintf counts
    // bytes, so padding after the conversion to UTF-8 would come out short for Cyrillic text.
    snprintf(raw, sizeof raw, conv, width, width, text);
    const std::string utf8 = Cp866ToUtf8(raw);
    const size_t n = Utf8CutLength(utf8, static_cast<size_t>(size) - 1);
    memcpy(buf, utf8.data(), n);
    buf[n] = '\0';
  } else {
    scaling_conversion(s, which, false, conv, sizeof conv);
    if (!valid_conversion(conv, false)) strcpy(conv, which ? "%*.*f" : "%-*.*f");
    snprintf(buf, size, conv, width, precision, value);
  }
  return buf;
}

// ---- Ticks ------------------------------------------------------------------------------------

double calc_non_linear_interval_fact(int type, int minor) {
  // Gives the step in x that makes each curve of calc_non_linear_interval run from 0 to exactly 1
  // over one major interval: log10(9 + 1), log2(1 + 1), ln(1.7182818 + 1) and sqrt(1) are all 1.
  // The two switches must therefore change together.
  if (minor <= 0) return 0;
  switch (type) {
    case 0: case 2: case 4: return 1.0 / minor;
    case 1: return 9.0 / minor;
    case 3: return 1.7182818 / minor;
    default: return 0;
  }
}

double calc_non_linear_interval(int type, int interval, double f, int j) {
  // Entry 0 is the major tick itself and has no offset. For type 1 with 9 minor intervals f is 1,
  // so in an interval of 100 pixels the first minor tick stands at 100 * log10(2), about 30.
  if (j == 0 || f <= 0) return 0;
  const double x = j * f;
  switch (type) {
    case 0: return x * interval;
    case 1: return interval * std::log10(x + 1);
    case 2: return interval * std::log2(x + 1);
    case 3: return interval * std::log(x + 1);
    case 4: return interval * std::sqrt(x);
    default: return 0;
  }
}

// Rebuilds the tick array, ordered from user_min to the far end with the minor ticks after their
// major one. It must run after the layout and after each change of area, scaling, side or interval
// counts, as the drawing functions only read the result.
void calc_axis_tick_pos(AxisRec* a, int tick_length) {
  if (!a || !(a->flags & AX_ACTIVE) || !(a->layout & AXL_LAID_OUT)) return;
  const PhArea_t& A = a->area;
  int sx = A.pos.x, sy = A.pos.y;
  if (!a->vertical && a->side == 2) sy = A.pos.y + A.size.h - 1;
  if (a->vertical && a->side == 1) sx = A.pos.x + A.size.w - 1;
  const int L = a->vertical ? A.size.h : A.size.w;
  // The axis owns the array, so the old one is released first. The pointer is cleared with it and
  // does not refer to freed memory until the new array is there.
  free(a->ticks);
  a->ticks = nullptr;
  // The ticks are counted in 16 bits: more than that (1000 major intervals of 1000 minor ones
  // each) keep their major ticks only, never overrun the count.
  const int m = held_minor(a) > 0 ? held_minor(a) : 1;
  const int M = a->major > 0 ? std::min<int32_t>(a->major, INT16_MAX - 1) : 1;
  const int total = M * m + 1;
  a->ticks = static_cast<int16_t*>(calloc(total, sizeof(int16_t)));
  if (!a->ticks) Qvmemfail("calc_axis_tick_pos()");
  a->nticks = 0;
  // L - 1 puts the first and last tick on the first and last pixel: a length of 401 with 4
  // intervals gives ticks at 0, 100, 200, 300 and 400.
  const double step = double(L - 1) / M;
  a->tick_end = static_cast<int16_t>((a->vertical ? sx : sy) + tick_length * AxisPosSign[a->side & 3]);
  const ScalingInfo* s = scaling_in_use(a);
  const double f = calc_non_linear_interval_fact(s->type, a->minor);
  const bool inverted = s->flags & SCL_INVERTED;
  for (int i = 0; i < total; ++i) {
    const int K = i / m, j = i % m;
    // Only the offset inside an interval uses the step cut to whole pixels. Major positions are
    // taken from the exact step, so rounding does not add up along the axis.
    const double off = calc_non_linear_interval(s->type, static_cast<int>(step), f, j);
    // Screen y grows downwards, so a normal vertical axis starts at its bottom pixel and counts
    // up, while an inverted one starts at the top. Horizontal axes are mirrored in the same way
    // from left to right.
    double pos;
    if (!a->vertical)
      pos = inverted ? sx + L - 1 - K * step - off : sx + K * step + off;
    else
      pos = inverted ? sy + K * step + off : sy + L - 1 - K * step - off;
    a->ticks[a->nticks++] = static_cast<int16_t>(pos);
  }
}

// ---- Grid -------------------------------------------------------------------------------------

void draw_graph_grid(GraphRec* g, int half) {
  if (!g || half < 0 || half > 1) return;
  const PhRect_t outer = rect_of(g->outer);
  PgPushClip(&outer);
  PgSetStrokeDash(nullptr, 0, Pg_DASH_SCALE_1);
  PgSetStrokeWidth(1);
  // The independent axis of the other half, when it has no ticks, leaves its grid to this one.
  auto ticked = [g](int h) {
    // Axis numbers count from 1 and 0 means none, so the range is tested before the array is read.
    const int n = g->axis_num[h][1];
    const AxisRec* a = n > 0 && n <= GRAPH_AXES ? g->axes[n - 1] : nullptr;
    return a && (a->flags & AX_ACTIVE) && a->ticks && a->nticks > 0;
  };
  const PhArea_t& D = g->data[half];
  int ux0 = D.pos.x, uy0 = D.pos.y, ux1 = D.pos.x + D.size.w - 1, uy1 = D.pos.y + D.size.h - 1;
  const PhArea_t& O = g->data[1 - half];
  for (int i = 0; i < GRAPH_AXES; ++i) {
    AxisRec* a = g->axes[i];
    if (!a || a->half != half || (a->flags & (AX_ACTIVE | AX_GRID)) != (AX_ACTIVE | AX_GRID) ||
        !a->ticks || a->nticks <= 0)
      continue;
    int x0 = ux0, y0 = uy0, x1 = ux1, y1 = uy1;
    // The lines then span both data areas, from the lower of the two starts to the higher of the
    // two ends.
    if (g->format && a->kind == 1 && !ticked(1 - half)) {
      x0 = std::min<int>(x0, O.pos.x);
      y0 = std::min<int>(y0, O.pos.y);
      x1 = std::max<int>(x1, O.pos.x + O.size.w - 1);
      y1 = std::max<int>(y1, O.pos.y + O.size.h - 1);
    }
    const int minors = held_minor(a);
    // Grid type 1 draws a line at every tick, the other types at major ticks only. If the ticks
    // hold no minor ones, each entry is a major tick and the step is 1.
    const int step = (a->grid_type == 1 || minors <= 0) ? 1 : minors;
    // The first and last lines are left out, as they would fall on the edges of the data area.
    // With 4 major intervals of 5 there are 21 ticks: the major grid draws 5, 10 and 15, the full
    // one 1 to 19.
    for (int t = step; t < a->nticks - step; t += step) {
      const bool minor_tick = a->grid_type == 1 && minors > 0 && t % minors != 0;
      PgSetStrokeColor(minor_tick ? g->minor_grid_colour : g->frame_colour);
      const int p = a->ticks[t];
      if (!a->vertical)
        PgDrawILine(p, y0, p, y1);
      else
        PgDrawILine(x0, p, x1, p);
    }
  }
  PgPopClip();
}

// ---- Legends ----------------------------------------------------------------------------------

void draw_graph_legends(GraphRec* g, QvField** fields, long fill) {
  if (!g) return;
  if (OnlineOperation || g->cursor_mode[0] || g->cursor_mode[1] || g->annotation_mode[0] ||
      g->annotation_mode[1])
    draw_independant_legends(g, 2, fields, nullptr, nullptr, fill, 1);
  for (TrakRec* t : g->tracks) {
    if (!t || (t->flags & (TRK_IN_USE | TRK_LEGEND)) != (TRK_IN_USE | TRK_LEGEND)) continue;
    // Mode 0 draws the legend with an empty value box; online, mode 1 adds the current value of
    // the field in the track's first slot.
    if (!OnlineOperation)
      draw_trak_legend(t, nullptr, nullptr, fill, 0);
    else if (QvField* f = trend_slot_field(fields, t->slots[0]))
      draw_trak_legend(t, f, nullptr, fill, 1);
  }
}

// Modes 0 and 1 draw the line sample and the legend text, and a higher mode only renews the value.
// Mode 0 leaves the value box blank. A null value stands for the field's current one.
void draw_trak_legend(TrakRec* t, QvField* field, const void* value, long fill, int mode) {
  if (!t || (t->flags & (TRK_IN_USE | TRK_LEGEND)) != (TRK_IN_USE | TRK_LEGEND)) return;
  const PhArea_t& B = t->legend_box;
  // The sample line takes the first 24 pixels and the text starts at 35. With the box at x 100,
  // 200 wide, and a text 60 wide, the value box starts at 195 and is 300 - 11 - 195 = 94 wide.
  const int legend_end = B.pos.x + 35 + t->legend.area.size.w;
  // The value box: from the end of the legend text to 11 pixels before the box's right edge.
  t->mask.area.pos.x = static_cast<short>(legend_end);
  t->mask.area.pos.y = B.pos.y;
  // The size is unsigned, so a legend longer than its box must stop at 0; a negative difference
  // would turn into a huge width.
  t->mask.area.size.w = static_cast<unsigned short>(std::max(0, B.pos.x + B.size.w - 11 -
                                                             legend_end));
  t->mask.area.size.h = std::max(B.size.h, t->legend.area.size.h);
  const PgColor_t fill_colour = fill < 0 ? Pg_TRANSPARENT : PgColor_t(fill);
  if (mode <= 1) {
    QvSetLineStyle(t->line_style, Pg_DASH_SCALE_1, long(t->colour), fill);
    PgSetStrokeColor(t->colour);
    PgSetStrokeWidth(1);
    const int y = B.pos.y + B.size.h / 2;
    PgDrawILine(B.pos.x, y, B.pos.x + 24, y);
    // Ends the track's dash pattern before anything else is stroked.
    solid_stroke(t->colour);
    use_font(t->legend.font);
    PgSetTextColor(t->colour);
    const PhPoint_t at{static_cast<short>(B.pos.x + 35), B.pos.y};
    PgDrawText(t->legend.text, -1, &at, Pg_TEXT_LEFT | Pg_TEXT_TOP);
  }
  PgSetFillColor(fill_colour);
  // The point's current value that could not be read (its record deleted, its server away) is
  // none: the default value that stands in its place would read as a number.
  const bool unread = !value && field && field->dbinfo && !(field->flags & QVF_OWN_VALUE) &&
                      field->value == &field->dbinfo->cur_value && !(field->dbinfo->cur_valid & 1);
  if (mode == 0 || unread) {
    const PhRect_t r = rect_of(t->mask.area);
    if (t->mask.area.size.w && t->mask.area.size.h) PgDrawRect(&r, Pg_DRAW_FILL);
    return;
  }
  if (!field) return;
  char text[160];
  int32_t colour = -1;
  // The text is made before the box is cleared, so a value that yields no text leaves the box as
  // it was.
  if (!field_value_text(text, sizeof text, field, value, &colour)) return;
  const PhRect_t r = rect_of(t->mask.area);
  if (t->mask.area.size.w && t->mask.area.size.h) PgDrawRect(&r, Pg_DRAW_FILL);
  use_font(t->mask.font);
  const PhPoint_t at{static_cast<short>(legend_end + 2 * font_width(t->mask.font)), B.pos.y};
  if (colour >= 0) {
    // A state's colour marks a box behind its text, which is black or white, whichever reads
    // better on it: a light state colour, or one as grey as the graph, stays legible.
    PhArea_t box{};
    // Blanks that pad the text to the field's width are removed before it is measured, or the
    // coloured box would reach far beyond the visible text.
    for (size_t n = strlen(text); n > 0 && text[n - 1] == ' '; --n) text[n - 1] = '\0';
    set_text_area(text, t->mask.font, 0, at.x, at.y, &box);
    const PhRect_t r{{static_cast<short>(at.x - 2), at.y},
                     {static_cast<short>(at.x + box.size.w + 1),
                      static_cast<short>(at.y + box.size.h)}};
    PgSetFillColor(PgColor_t(colour));
    PgDrawRect(&r, Pg_DRAW_FILL);
    PgSetTextColor(light_colour(PgColor_t(colour)) ? Pg_BLACK : Pg_WHITE);
  } else {
    PgSetTextColor(t->colour);
  }
  PgDrawText(text, -1, &at, Pg_TEXT_LEFT | Pg_TEXT_TOP);
}

// Draws the independent axis' legend for half 0 or 1, or for both when half is 2. value_a belongs
// to half 0 and value_b to half 1; null stands for the field's current value. Mode 0 only clears
// the area, and mode 2 leaves out the legend text.
void draw_independant_legends(GraphRec* g, int half, QvField** fields, const void* value_a,
                              const void* value_b, long fill, int mode) {
  if (!g) return;
  // With a half of 2 the second one is included only if the graph has two data areas.
  const int first = half == 2 ? 0 : half, last = half == 2 ? (g->format ? 1 : 0) : half;
  for (int h = first; h <= last && h < 2; ++h) {
    const int n = g->axis_num[h][1];
    const AxisRec* a = n > 0 && n <= GRAPH_AXES ? g->axes[n - 1] : nullptr;
    if (!a || !(a->flags & AX_ACTIVE)) continue;
    const PhArea_t& area = g->legend_area[h];
    const PhRect_t r = rect_of(area);
    PgPushClip(&r);
    const bool active = g->xy[h] || g->cursor_mode[h] || g->annotation_mode[h];
    // A half with no xy, cursor or annotation mode has nothing to show, so its area is cleared of
    // any earlier text.
    if (mode == 0 || !active) {
      PgSetFillColor(g->background);
      PgDrawRect(&r, Pg_DRAW_FILL);
    } else {
      int x = area.pos.x;
      const MvText& legend = g->legend[h];
      if (g->xy[h] && mode != 2) {
        use_font(legend.font);
        PgSetTextColor(a->text_colour);
        PgDrawText(legend.text, -1, &area.pos, Pg_TEXT_LEFT | Pg_TEXT_TOP);
        x += legend.area.size.w + 10;
      }
      if (QvField* f = trend_slot_field(fields, g->slots[h][1])) {
        char text[160];
        int32_t colour = -1;
        if (field_value_text(text, sizeof text, f, h == 0 ? value_a : value_b, &colour)) {
          use_font(legend.font);
          PgSetTextColor(a->text_colour);
          // The text's own background covers the former value, as the area is not cleared on this
          // path. A negative fill falls back to the graph's background, because a transparent one
          // would leave the old digits showing through.
          PgSetFillColor(fill < 0 ? g->background : PgColor_t(fill));
          const PhPoint_t at{static_cast<short>(x), area.pos.y};
          PgDrawText(text, -1, &at, Pg_TEXT_LEFT | Pg_TEXT_TOP | Pg_BACK_FILL);
        }
      }
    }
    PgPopClip();
  }
}
