// Cursor read-out, zoom and printing of a trend.
#include "trend/engine/trendzoom.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gui/draw.h"
#include "platform/gui/print.h"
#include "toolkit/qvconv.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvpict.h"
#include "toolkit/qvscale.h"
#include "trend/engine/trendavg.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendretrieve.h"

namespace {

// Turns a cursor position into the sample shown in the legends, a dragged rectangle into new scale
// limits, and a plot page into a print job. A zoom passes from zoom_graph_scales through
// set_zoom_dimensions, which measures the rectangle along one scale, to zoom_scale, which sets the
// user limits and derives the effective ones. window_to_scale then moves the half's retrieval
// window to them. reset_graph_scales goes back through the limits zoom_scale saved, guarded by
// SCL_ZOOMED. Printing keeps its context in PrtInfo from setup until the job has ended, and
// print_plot_page does the drawing in between.
AxisRec* independent_axis(GraphRec* g, int h) {
  const int n = g->axis_num[h][1];
  return n > 0 && n <= GRAPH_AXES ? g->axes[n - 1] : nullptr;
}

// Axis numbers count from 1, so 0 or a number past GRAPH_AXES gives null, as does an empty place
// in the table.
AxisRec* track_axis(GraphRec* g, const TrakRec* t) {
  return t->axis > 0 && t->axis <= GRAPH_AXES ? g->axes[t->axis - 1] : nullptr;
}

bool zooming_allowed(const GraphRec* g) { return g && (g->options & 0x02); }

// The effective limits from the user limits: through the field back to stored units unless
// the field has a transform.
void effective_from_user(ScalingInfo* s, const QvField* f) {
  // Without a field, or with a transformed one, the user limits are taken unchanged as the
  // effective ones.
  const bool convert = f && !f->transform_type;
  s->eff_min = convert ? convert_value(&s->user_min, f, 0, 1) : s->user_min;
  s->eff_max = convert ? convert_value(&s->user_max, f, 0, 1) : s->user_max;
}

// The half's window follows its independent scale; _HTimeStamp takes the new start.
void window_to_scale(GraphRec* g, int h) {
  // The window is used without a test, so callers check g->rtrv[h] first. The effective limits
  // must already be up to date.
  RtrvParams* w = g->rtrv[h];
  const ScalingInfo& s = g->scaling[h][1];
  w->window_start = w->list_start = s.eff_min;
  w->window_stop = w->list_stop = s.eff_max;
  w->span = s.eff_max - s.eff_min;
  _HTimeStamp = std::trunc(s.eff_min);
}

}  // namespace

// ---- Cursor ---------------------------------------------------------------------------------

void draw_cursor_data(GraphRec* g, int h, int pos, int, int, QvField** fields, ReadInfo**) {
  // An X-Y half has no read-out here; its legends stay as they are.
  if (!g || h < 0 || h > 1 || g->xy[h]) return;
  int legend_half = h;
  if (h == 1 && g->format) {
    const AxisRec* a = independent_axis(g, 1);
    // Half 1 uses its own independent legend only when its axis has exactly 1 in the two low flag
    // bits. Otherwise the legend of half 0 shows the value, and the field is taken from that half
    // too.
    if (!a || (a->flags & 3) != 1) legend_half = 0;
  }
  const PhArea_t& d = g->data[h];
  const bool inverted = g->scaling[h][1].flags & SCL_INVERTED;
  // Mirrored as the points are drawn from the far end (point j at length - 1 - j), as the click
  // of an annotation is read: the readout names the point the annotation takes.
  int rel;
  // With a height of 200 and a scale that is not inverted, the top pixel gives 199 and the bottom
  // one 0. Horizontally it is the inverted scale that is mirrored.
  if (g->orientation == 1) {
    rel = pos - d.pos.y;
    if (!inverted) rel = d.size.h - 1 - rel;
  } else {
    rel = pos - d.pos.x;
    if (inverted) rel = d.size.w - 1 - rel;
  }
  const double ppp = g->points_per_pixel[h] != 0 ? g->points_per_pixel[h] : 1.0;
  // The fraction is dropped: at 0.5 points per pixel, pixels 6 and 7 both read point 3. A ratio of
  // 0 was replaced by 1 above.
  const int index = static_cast<int16_t>(rel * ppp);
  const long fill = long(g->background);
  // Where the cursor has no point the legends show no value: the one of the cursor's last
  // place would read as this place's.
  if (QvField* f = trend_slot_field(fields, g->slots[legend_half][1])) {
    const ReadArray* a = f->readinfo ? &f->readinfo->values[0] : nullptr;
    if (a && a->array && index >= 0 && uint32_t(index) < a->filled) {
      const double* v = &a->array[index].value;
      draw_independant_legends(g, legend_half, fields, legend_half == 0 ? v : nullptr,
                               legend_half == 1 ? v : nullptr, fill, 1);
    } else {
      draw_independant_legends(g, legend_half, fields, nullptr, nullptr, fill, 0);
    }
  }
  for (TrakRec* t : g->tracks) {
    if (!t || t->half != h) continue;
    QvField* f = trend_slot_field(fields, t->slots[0]);
    // The block number picks the pixel list that belongs to the line being drawn; a negative one
    // means the track has nothing to read.
    const int b = trak_draw_block(t);
    if (!f || b < 0) continue;
    const ReadElement* values = static_cast<const ReadElement*>(t->slot_values[0]);
    const PhPoint_t* pixels = t->pixels[b].current;
    int count = t->pixels[b].count;
    // A track in averaging mode draws its averages: the legend reads the average its line shows
    // there, not the sample under it.
    const AvgInfo* avg = static_cast<const AvgInfo*>(t->averaging);
    if (b == 0 && trak_shows_averages(t)) {
      values = avg->values.array;
      pixels = avg->current;
      // The smaller of the two counts keeps the index inside both the averages and their pixels.
      count = static_cast<int>(std::min(avg->count, avg->values.filled));
    }
    // Min-max tracks hold two positions a sample (its minimum, then its maximum).
    const int step = b == 1 && t->style >= 5 ? 2 : 1;
    // From here count is in samples: 600 positions of a min-max track are 300 samples, and sample
    // 7 has its first pixel at position 14.
    count /= step;
    const void* value = nullptr;
    // No data at that point: the legend shows no value rather than a false one.
    if (values && index >= 0 && index < count && !(pixels && trak_gap(pixels[index * step])))
      value = f->rec_type == 3 ? static_cast<const void*>(values[index].text)
                               : static_cast<const void*>(&values[index].value);
    // Type 3 records pass a pointer to their text, others a pointer to the number, so the field
    // has to go along with the value.
    if (value)
      draw_trak_legend(t, f, value, fill, 1);
    else
      draw_trak_legend(t, nullptr, nullptr, fill, 0);
  }
}

// ---- Zoom -----------------------------------------------------------------------------------

void set_zoom_dimensions(int vertical, int reversed, const PhArea_t* area, const PhArea_t* r,
                         int16_t* length, int16_t* selected, int16_t* offset) {
  // Each output may be null. For an area from 100 with length 400 and a rectangle from 150 with
  // length 100, the offset is 50, or 250 when reversed, measured from the far end.
  if (!area || !r) return;
  const int a0 = vertical ? area->pos.y : area->pos.x;
  const int al = vertical ? area->size.h : area->size.w;
  const int r0 = vertical ? r->pos.y : r->pos.x;
  const int rl = vertical ? r->size.h : r->size.w;
  if (length) *length = static_cast<int16_t>(al);
  if (selected) *selected = static_cast<int16_t>(rl);
  if (offset) *offset = static_cast<int16_t>(reversed ? (a0 + al - rl) - r0 : r0 - a0);
}

int zoom_scale(ScalingInfo* s, int16_t length, int16_t selected, int16_t offset,
               int16_t divisions, const QvField* f) {
  if (!s || length == 0 || selected == 0) return 0;
  // Limits are saved at the first zoom only, so after several zooms in a row unzoom_scale still
  // returns to the unzoomed scale.
  if (!(s->flags & SCL_ZOOMED)) {
    s->saved_min = s->user_min;
    s->saved_max = s->user_max;
    s->saved_third = s->user_third;
  }
  const double d = s->user_max - s->user_min;
  // Limits 0 to 100 with length 400, selected 100 and offset 50 give 12.5 to 37.5. Multiplying by
  // the double d first keeps the division from being an integer one.
  const double lo = s->user_min + d * offset / length;
  const double hi = lo + d * selected / length;
  auto_scales2(lo, hi, divisions < 1 ? 1 : divisions, 0.001, &s->user_min, &s->user_max);
  effective_from_user(s, f);
  s->flags |= SCL_ZOOMED;
  // Pixels per effective unit, so the effective limits have to be converted before this.
  s->ppu = length / (s->eff_max - s->eff_min);
  return 1;
}

int unzoom_scale(ScalingInfo* s, int16_t, const QvField* f) {
  // Returning 0 for a scale that is not zoomed lets callers skip the work that follows a real
  // restore.
  if (!s || !(s->flags & SCL_ZOOMED)) return 0;
  s->user_min = s->saved_min;
  s->user_max = s->saved_max;
  s->user_third = s->saved_third;
  effective_from_user(s, f);
  s->flags &= static_cast<uint8_t>(~SCL_ZOOMED);
  return 1;
}

int zoom_graph_scales(GraphRec* g, int h, const PhArea_t* rect, QvField** fields) {
  if (!zooming_allowed(g) || !rect || h < 0 || h > 1) return 0;
  int result = 0;
  const AxisRec* axis = independent_axis(g, h);
  const int16_t divisions = static_cast<int16_t>(axis ? axis->major : 1);
  ScalingInfo* s = &g->scaling[h][1];
  if (const QvField* f = trend_slot_field(fields, g->slots[h][1])) {
    const bool inverted = s->flags & SCL_INVERTED;
    const int vertical = g->orientation == 1;
    int16_t length, selected, offset;
    // Screen y grows downwards while a normal vertical scale grows upwards, so a vertical scale is
    // reversed unless it is inverted.
    set_zoom_dimensions(vertical, vertical ? !inverted : inverted, &g->data[h], rect, &length,
                        &selected, &offset);
    // zoom_scale stands first in the condition, so an X-Y half gets its new limits too, though no
    // window moves and the result stays 0.
    if (zoom_scale(s, length, selected, offset, divisions, f) && !g->xy[h] && g->rtrv[h]) {
      window_to_scale(g, h);
      trend_hooks.set_zoom(g->number, 1);
      result = 1;
    }
  }
  // Comes after the first independent scale has its new limits.
  set_indep2scale_from_indep1scale(g, h, fields);
  for (TrakRec* t : g->tracks) {
    // Tracks with another scaling method keep their limits.
    if (!t || t->half != h || t->dependent.method != 0) continue;
    const QvField* f = trend_slot_field(fields, t->slots[0]);
    if (!f) continue;
    AxisRec* a = track_axis(g, t);
    const bool inverted = t->dependent.flags & SCL_INVERTED;
    const int vertical = t->orientation == 0;
    int16_t length, selected, offset;
    set_zoom_dimensions(vertical, t->orientation == 1 ? inverted : !inverted, &g->data[h], rect,
                        &length, &selected, &offset);
    // The track is zoomed even without an axis. A common axis takes a copy of the scaling, so with
    // several tracks on it the last one zoomed decides.
    if (zoom_scale(&t->dependent, length, selected, offset,
                   static_cast<int16_t>(a ? a->major : 1), f) &&
        a && (a->flags & AX_COMMON))
      a->scaling = t->dependent;
  }
  // Waits until the scales of all tracks are changed. The result tells only whether the retrieval
  // window moved, not whether a track was zoomed.
  recalc_alm2pix();
  return result;
}

int reset_graph_scales(GraphRec* g, int h, QvField** fields, int16_t restore) {
  if (!zooming_allowed(g) || h < 0 || h > 1) return 0;
  int result = 0;
  ScalingInfo* s = &g->scaling[h][1];
  const QvField* fi = trend_slot_field(fields, g->slots[h][1]);
  // With restore the saved limits come back. Without it only the zoom flags are dropped: the
  // present limits stay and become the ones the next zoom saves.
  if (restore) {
    if (unzoom_scale(s, 0, fi) && !g->xy[h] && g->rtrv[h]) {
      window_to_scale(g, h);
      trend_hooks.set_zoom(g->number, 0);
      result = 1;
    }
  } else {
    s->flags &= static_cast<uint8_t>(~SCL_ZOOMED);
  }
  g->scaling[h][2].flags &= static_cast<uint8_t>(~SCL_ZOOMED);
  for (TrakRec* t : g->tracks) {
    if (!t || t->half != h) continue;
    const QvField* f = trend_slot_field(fields, t->slots[0]);
    if (!f) continue;
    if (!restore) {
      t->dependent.flags &= static_cast<uint8_t>(~SCL_ZOOMED);
    } else if (unzoom_scale(&t->dependent, 0, f)) {
      AxisRec* a = track_axis(g, t);
      if (a && (a->flags & AX_COMMON)) a->scaling = t->dependent;
    }
  }
  recalc_alm2pix();
  return result;
}

// ---- Printing -------------------------------------------------------------------------------

namespace {

// Outlives the print context, so the next context starts with the printer used last.
char g_last_printer[256];

// Gives an empty string instead of null, so the result can go straight to strcmp and snprintf.
const char* pc_text(PpPrintContext_t* pc, int member) {
  const void* v = nullptr;
  return PpGetPC(pc, member, &v) == 0 && v ? static_cast<const char*>(v) : "";
}

}  // namespace

int print_plot(PlotRec* plot, QvField** fields, int16_t ask, PtWidget* parent,
               const PhPoint_t* pos) {
  // Returns 1 when printed and -1 on failure; a dialog result other than 1 is handed back as it
  // is, and the context stays for the next call.
  if (!plot) return -1;
  PrintInfo& info = PrtInfo;
  const int landscape = Pp_LANDSCAPE;
  if (!info.pc) {
    info.pc = PpCreatePC();
    if (!info.pc) Qvmemfail("print_plot():");
    info.white_bkgd = 1;
    info.border = 1;
    if (g_last_printer[0] && PpLoadPrinter(info.pc, g_last_printer) != 0)
      PpSetPC(info.pc, Pp_PC_NAME, g_last_printer, 0);
    PpSetPC(info.pc, Pp_PC_ORIENTATION, &landscape, 0);
  }
  if (ask) {
    const int r = disp_print_info_dial(parent, nullptr, pos, &info);
    if (r != 1) return r;
  } else if (HardcopyOnly) {
    if (PrinterName[0] && PpLoadPrinter(info.pc, PrinterName) != 0)
      PpSetPC(info.pc, Pp_PC_NAME, PrinterName, 0);
    PpSetPC(info.pc, Pp_PC_DRIVER, "Pp.bmp", 0);
    if (OutputFile[0]) PpSetPC(info.pc, Pp_PC_FILENAME, OutputFile, 0);
    PpSetPC(info.pc, Pp_PC_ORIENTATION, &landscape, 0);
  }
  // Read after the dialog, which may have changed the driver.
  const bool bmp = strcmp(pc_text(info.pc, Pp_PC_DRIVER), "Pp.bmp") == 0;
  const PhPoint_t scale = bmp ? PhPoint_t{-1000, -1000} : PhPoint_t{950, 950};
  PpSetPC(info.pc, Pp_PC_SCALE, &scale, 0);
  snprintf(g_last_printer, sizeof g_last_printer, "%s", pc_text(info.pc, Pp_PC_NAME));
  PgFlush();
  // The page moved by the printer's margins, which it cannot print on.
  PhRect_t margins{};
  const void* v = nullptr;
  if (PpGetPC(info.pc, Pp_PC_NONPRINT_MARGINS, &v) == 0 && v)
    margins = *static_cast<const PhRect_t*>(v);
  const PhPoint_t offset{static_cast<short>(-margins.ul.x * 72 / 1000),
                         static_cast<short>(-margins.ul.y * 72 / 1000)};
  // A margin of 250 on both sides adds 36 to the page width, and the offset above becomes -18. The
  // floor of 50 below also keeps a negative size out of the unsigned fields.
  const int w = (margins.ul.x + margins.lr.x) * 72 / 1000 + plot->page.size.w;
  const int h = (margins.ul.y + margins.lr.y) * 72 / 1000 + plot->page.size.h;
  const PhDim_t size{static_cast<unsigned short>(w < 50 ? 50 : w),
                     static_cast<unsigned short>(h < 50 ? 50 : h)};
  PpSetPC(info.pc, Pp_PC_SOURCE_OFFSET, &offset, 0);
  PpSetPC(info.pc, Pp_PC_SOURCE_SIZE, &size, 0);
  if (PpStartJob(info.pc) != 0) {
    snprintf(PW_err_msg, sizeof PW_err_msg, "%s", strerror(errno));
    return -1;
  }
  if (PpContinueJob(info.pc) == 0) {
    print_plot_page(plot, fields, &info);
    PpSuspendJob(info.pc);
  }
  // The page is written out (to the file or the spool) when the job ends: a failure there is
  // the print's failure, not a success.
  const int ended = PpEndJob(info.pc);
  // errno is taken at once, before the calls below can change it.
  const int reason = errno;
  // Copied into a string because the context it is read from is released next.
  std::string output = pc_text(info.pc, Pp_PC_FILENAME);
  PpReleasePC(info.pc);
  info.pc = nullptr;
  if (ended != 0) {
    if (output.empty()) output = g_last_printer;
    QvSetErrMsg(25002, (output + ": " + strerror(reason ? reason : EIO)).c_str());
    return -1;
  }
  return 1;
}

void print_plot_page(PlotRec* plot, QvField** fields, const PrintInfo* info) {
  if (!plot) return;
  const PhArea_t& p = plot->page;
  // Reaches one pixel before the page's origin: a page at 0 with width 600 is clipped to -1
  // through 599.
  const PhRect_t clip{{static_cast<short>(p.pos.x - 1), static_cast<short>(p.pos.y - 1)},
                      {static_cast<short>(p.pos.x + p.size.w - 1),
                       static_cast<short>(p.pos.y + p.size.h - 1)}};
  PgPushClip(&clip);
  draw_plot_page(plot, nullptr);
  // The tracks drawn over the graphs without erasing what the screen showed last.
  for (GraphRec* g : plot->graphs)
    if (g) {
      draw_graph(g, fields, nullptr);
      update_graph_display(g, 0, 0, nullptr, nullptr, nullptr, nullptr, &clip);
    }
  // Drawn after the graphs so that they cannot cover it, along the outermost pixels of the page.
  if (info && info->border) {
    PgSetStrokeDash(nullptr, 0, Pg_DASH_SCALE_1);
    PgSetStrokeDither(Pg_BLACK, Pg_BLACK, nullptr);
    PgSetStrokeColor(Pg_BLACK);
    PgSetStrokeWidth(1);
    PgDrawIRect(p.pos.x, p.pos.y, p.pos.x + p.size.w - 1, p.pos.y + p.size.h - 1, Pg_DRAW_STROKE);
  }
  // Sends out the queued drawing while the clip is in force and before print_plot suspends the
  // job.
  PgFlush();
  PgPopClip();
}
