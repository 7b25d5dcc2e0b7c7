// The tracks of a trend drawn and erased from their pixel arrays: lines in runs, colour runs,
// point symbols, annotations, fitted lines and their results window; alarm-limit pixels.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/numtext.h"
#include "platform/gui/draw.h"
#include "toolkit/qvbitmap.h"
#include "toolkit/qvlstyle.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvsymbol.h"
#include "trend/engine/trendavg.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendretrieve.h"
#include "trenddrawing.h"

using namespace trend_detail;

namespace {

constexpr int kRun = 1022;           // points of a line run
constexpr int kNoLine = -32768;      // end points of an alarm-limit line that is not shown
// The same key colour goes to the symbol lookup and to the drawing, so both have to use this
// constant.
constexpr PgColor_t kSymbolKey = 0xFFFFFF;

// An array of a block and its point count; a count past the array's room (a block whose
// counts were never built here) counts as none, so nothing is read past the end.
const PhPoint_t* pixel_array(const TrakPixels& b, int previous, int* count) {
  *count = previous ? b.prev_count : b.count;
  // The array is returned whatever the count, and it may be null, so callers test both.
  if (*count > b.capacity) *count = 0;
  return previous ? b.previous : b.current;
}

// A line of count points from first in runs (a pixel array holds at most three).
void draw_runs(TrakRec* t, int mode, int first, int count, const PhPoint_t* origin,
               int previous) {
  // Room for four runs covers 4 * 1022 = 4088 points; trak_line_runs stops there.
  int runs[4][2];
  const int n = trak_line_runs(t, first, count, runs, 4);
  for (int k = 0; k < n; ++k) DrawTrakLine(t, mode, runs[k][0], runs[k][1], origin, previous);
}

// The image is looked up at the first drawing and kept on the track. The symbol name is a fixed
// array that may fill its room without a terminator, hence the terminated copy.
QvSymbol* point_symbol(TrakRec* t) {
  if (!t->symbol_image && t->symbol[0]) {
    char name[sizeof t->symbol + 1];
    memcpy(name, t->symbol, sizeof t->symbol);
    name[sizeof t->symbol] = '\0';
    t->symbol_image = QvFindSymbol("points", name, 1, nullptr, QV_SYMBOL_IMAGE | QV_SYMBOL_BITMAP,
                                   kSymbolKey, 1, 1);
  }
  return static_cast<QvSymbol*>(t->symbol_image);
}

// Styles 5 and 6 hold two positions a sample (its minimum, then its maximum) in the block they
// draw, unless they show their averages, one a sample.
bool paired(const TrakRec* t) { return t->style >= 5 && !trak_shows_averages(t); }

// The colour of point j: its colour run's, else the track's.
uint32_t point_colour(const TrakRec* t, int j) {
  // Searched from the last run, so a later run wins where two overlap. The end of a run is not
  // tested: with runs of 5 from 0 and 3 from 5, point 9 still takes the second run's colour.
  if (!t->colour_runs) return t->colour;
  const TrakColourRun* runs = static_cast<const TrakColourRun*>(t->colour_runs);
  for (int r = t->ncolour_runs - 1; r >= 0; --r)
    if (runs[r].count > 0 && j >= runs[r].first) return runs[r].colour;
  return t->colour;
}

// The symbols at the points; with drawing-options bit 1 only at the ends and where the
// position along the value axis changes. colour below 0: the points' own colours.
void draw_symbols(TrakRec* t, const PhPoint_t* pts, int n, const PhPoint_t& origin,
                  long colour) {
  // The image is not loaded here; draw_trak calls point_symbol first and erase_trak tests for the
  // image.
  QvSymbol* sym = static_cast<QvSymbol*>(t->symbol_image);
  if (!sym || !sym->bitmap || !pts) return;
  const bool changes_only = t->options & 0x02;
  for (int j = 0; j < n; ++j) {
    if (trak_gap(pts[j])) continue;
    if (changes_only && j > 0 && j < n - 1 && !trak_gap(pts[j - 1])) {
      // Orientation 0 has its values along y, the other along x. With y of 10, 10, 10, 12, 12 the
      // symbols appear at points 0, 3 and 4. A point after a gap is drawn even when its value has
      // not moved.
      const bool moved = t->orientation == 0 ? pts[j].y != pts[j - 1].y : pts[j].x != pts[j - 1].x;
      if (!moved) continue;
    }
    // Pixel arrays are relative to the data area, so its origin is added when drawing.
    const PhPoint_t at{static_cast<short>(pts[j].x + origin.x),
                       static_cast<short>(pts[j].y + origin.y)};
    // Colour runs count samples; a paired block has two positions a sample.
    const PgColor_t c =
        colour < 0 ? point_colour(t, paired(t) ? j / 2 : j) : PgColor_t(colour);
    QvDrawMultiColorBitmap(sym->bitmap, &at, 1, &sym->size, c, kSymbolKey, Pg_TRANSPARENT, 1, 0);
  }
}

// While a track is in averaging mode and its averages are computed, its first block shows the
// averaging block's points; the block is put back when this goes out of scope.
class AveragedBlock {
 public:
  // Does nothing unless block 0 is the one drawn and averages are shown; the object then tests
  // false. Since the whole block is swapped, code that uses t->pixels[0] needs no case of its own
  // for averages.
  AveragedBlock(TrakRec* t, int bi) {
    if (bi != 0 || !trak_shows_averages(t)) return;
    const AvgInfo* a = static_cast<const AvgInfo*>(t->averaging);
    block_ = &t->pixels[0];
    saved_ = *block_;
    block_->current = a->current;
    block_->previous = a->previous;
    block_->count = static_cast<int16_t>(a->count);
    block_->prev_count = static_cast<int16_t>(a->prev_count);
    // The capacity has to go with the counts, as pixel_array drops a count above it.
    block_->capacity = AVG_POINTS;
    // The erase bit is derived from the averaging block at each swap. What erase_trak clears here
    // is lost when the saved block comes back, so for averages prev_count decides whether there is
    // something to erase.
    block_->flags = a->previous && a->prev_count > 0 ? 0x01 : 0;
  }
  explicit operator bool() const { return block_ != nullptr; }
  ~AveragedBlock() {
    if (block_) *block_ = saved_;
  }
  // A copy would put the saved block back a second time, hence no copying.
  AveragedBlock(const AveragedBlock&) = delete;
  AveragedBlock& operator=(const AveragedBlock&) = delete;

 private:
  TrakPixels* block_ = nullptr;
  TrakPixels saved_{};
};

// The line of pts from first, broken where its points hold no data; a point alone between two
// such stretches is drawn as a dot.
void draw_gapped_line(const PhPoint_t* pts, int first, int count, const PhPoint_t* origin) {
  // Points A, gap, B, C give a dot at A and a line from B to C. The dot needs count above 1, so a
  // call for one point alone draws nothing.
  const int end = first + count;
  for (int i = first; i < end;) {
    while (i < end && trak_gap(pts[i])) ++i;
    int j = i;
    while (j < end && !trak_gap(pts[j])) ++j;
    if (j - i > 1) {
      PgDrawPolyline(pts + i, j - i, origin);
    } else if (j - i == 1 && count > 1) {
      const int x = pts[i].x + origin->x, y = pts[i].y + origin->y;
      // A line from a point to itself marks the single pixel.
      PgDrawILine(x, y, x, y);
    }
    i = j;
  }
}

void dash_off() {
  // Dash and dither are settings that outlast the call that made them; left on, they would dash
  // whatever is drawn next.
  PgSetStrokeDash(nullptr, 0, Pg_DASH_SCALE_1);
  PgSetStrokeDither(PgGetStrokeColor(), PgGetStrokeColor(), nullptr);
}

}  // namespace

// The one test for showing averages. Block choice, pairing, style 0's bars and AveragedBlock all
// rely on it and would disagree if one of them tested the bits on its own.
bool trak_shows_averages(const TrakRec* t) {
  const AvgInfo* a = t ? static_cast<const AvgInfo*>(t->averaging) : nullptr;
  return a && (t->state & TRS_AVERAGING) && !(a->flags & AVG_SET_PERIOD);
}

// Runs overlap so that the line has no break between them. 2500 points from 0 become 0 with 1022,
// 1021 with 1023 and 2043 with 457. A paired block overlaps by two positions, so its second run
// starts at 1020, on the first position of a sample. Points beyond max runs are left out; the
// result is the number of runs filled.
int trak_line_runs(const TrakRec* t, int first, int count, int (*runs)[2], int max) {
  const int overlap = t && paired(t) ? 2 : 1;
  int n = 0;
  for (int s = first; s < first + count && n < max; s += kRun, ++n) {
    const int start = s == first ? s : s - overlap;
    runs[n][0] = start;
    runs[n][1] = std::min(s + kRun, first + count) - start;
  }
  return n;
}

int trak_draw_block(const TrakRec* t) {
  if (!t) return -1;
  // Style 3 shows its maximum series, style 4 its minimum one, styles 5 and 6 the minimum and
  // maximum pairs; a style past those has no series to show. Averages, whatever the style,
  // are shown in block 0.
  if (t->style > 6) return -1;
  if (trak_shows_averages(t)) return 0;
  if (t->style == 3) return 2;
  // Styles 0, 1 and 2 give block 0, and 4, 5 and 6 give block 1. For style 0 the callers take just
  // the count from block 0, since DrawTrakLine draws its bars from blocks 1 and 2.
  return t->style < 4 ? 0 : 1;
}

// Returns 0 when the range was handled and -1 when nothing could be drawn. Colour, line style and
// clip are not set here and must be set by the caller.
int DrawTrakLine(TrakRec* t, int, int first, int count, const PhPoint_t* origin, int previous) {
  if (!t || count <= 0 || !origin || first < 0) return -1;
  // Style 0's bars stand between its extremes; its averages are one line like the others'.
  if (t->style == 0 && !trak_shows_averages(t)) {
    int n1, n2;
    const PhPoint_t* lo = pixel_array(t->pixels[1], previous, &n1);
    const PhPoint_t* hi = pixel_array(t->pixels[2], previous, &n2);
    // A bar needs both ends, so the two series must have the same count and cover the whole range
    // asked for.
    if (!lo || !hi || n1 != n2 || first + count > n1) return -1;
    const int ox = origin->x, oy = origin->y;
    for (int i = first; i < first + count; ++i) {
      if (trak_gap(lo[i]) || trak_gap(hi[i])) continue;
      PgDrawILine(hi[i].x + ox, hi[i].y + oy, lo[i].x + ox, lo[i].y + oy);
      // Neighbouring bars are joined just where they do not overlap. Pixel y grows downwards: a
      // bar from 10 to 20 followed by one from 30 to 40 gets a line from 20 to 30. The first bar
      // of a range has no join within this call, which the overlap of the runs makes up for.
      if (i == first || trak_gap(lo[i - 1]) || trak_gap(hi[i - 1])) continue;
      if (lo[i - 1].y < hi[i].y)
        PgDrawILine(lo[i - 1].x + ox, lo[i - 1].y + oy, hi[i].x + ox, hi[i].y + oy);
      else if (lo[i].y < hi[i - 1].y)
        PgDrawILine(hi[i - 1].x + ox, hi[i - 1].y + oy, lo[i].x + ox, lo[i].y + oy);
    }
    return 0;
  }
  const int b = trak_draw_block(t);
  if (b < 0) return -1;
  int n;
  const PhPoint_t* pts = pixel_array(t->pixels[b], previous, &n);
  if (!pts || first + count > n) return -1;
  draw_gapped_line(pts, first, count, origin);
  return 0;
}

namespace {

// Style 6's sampled values, drawn from block 0 beside the extremes of block 1, in the colours
// of the same runs; in runs of kRun points that overlap by one.
void draw_exact_values(TrakRec* t, const PhPoint_t& origin, int previous, long background) {
  // When erasing, the previous points are drawn in one pass in the background colour, whatever the
  // colour runs are.
  int n;
  const PhPoint_t* pts = pixel_array(t->pixels[0], previous, &n);
  if (!pts || n <= 0) return;
  const TrakColourRun* runs = static_cast<const TrakColourRun*>(t->colour_runs);
  const int nruns = previous || !runs ? 0 : t->ncolour_runs;
  // Without colour runs the loop still makes one pass, over all n points in the single colour.
  for (int k = 0; k < std::max(nruns, 1); ++k) {
    int first = 0, count = n;
    PgColor_t colour = previous ? PgColor_t(background) : t->colour;
    if (nruns) {
      if (runs[k].count <= 0) continue;
      // A run starts one sample early to meet the line of the run before: first 10 with count 5 is
      // drawn from 9 with 6 points.
      first = runs[k].first > 0 ? runs[k].first - 1 : 0;
      count = std::min(runs[k].first + runs[k].count, n) - first;
      colour = runs[k].colour;
    }
    QvSetLineStyle(t->line_style, Pg_DASH_SCALE_1, long(colour), background);
    PgSetStrokeColor(colour);
    for (int s = first; s < first + count; s += kRun) {
      const int start = s == first ? s : s - 1;
      draw_gapped_line(pts, start, std::min(s + kRun, first + count) - start, &origin);
    }
  }
}

}  // namespace

// ---- Graph contents ---------------------------------------------------------------------------

void draw_plot_traks(PlotRec* p, int erase_mode, int retrieve, DbndxInfo* index,
                     QvField** fields, ReadInfo** reads, DbInfo** dbs, const PhRect_t* clip) {
  // A failed retrieval is printed and the graph is drawn all the same. update_graph_display is
  // called with retrieve 0, as the data have just been fetched here.
  if (!p) return;
  int16_t done = 0;
  for (int g = 0; g < p->ngraphs && g < TREND_MAX_GRAPHS; ++g) {
    GraphRec* graph = p->graphs[g];
    if (!graph) continue;
    if (retrieve && !retrieve_graph_data(graph, index, fields, reads, dbs, &done))
      fputs(ConsoleText(PW_err_msg).c_str(), stdout);
    update_graph_display(graph, erase_mode, 0, nullptr, nullptr, nullptr, nullptr, clip);
  }
}

// Erases the old tracks, draws grid and alarms, fetches data when asked, then draws the visible
// tracks and finally the results windows. Erasing paints over the grid as well, so the grid must
// follow it, and the windows come last to lie on top of the tracks.
void update_graph_display(GraphRec* g, int erase_mode, int retrieve, DbndxInfo* index,
                          QvField** fields, ReadInfo** reads, DbInfo** dbs,
                          const PhRect_t* clip) {
  if (!g) return;
  if (!clip) {
    // Hidden tracks are erased too, so that one just made invisible does not leave its old line
    // behind.
    for (TrakRec* t : g->tracks) {
      if (!t) continue;
      erase_trak(t, 1, long(g->data_background), t->data_area, erase_mode);
      if (t->line_fit)
        draw_traks_fitted_lines_results_win(t, 1, long(g->data_background), g->fit_font);
    }
  }
  draw_graph_grid(g, 0);
  trend_hooks.draw_alms(g, 0);
  if (g->format) {
    trend_hooks.draw_alms(g, 1);
    draw_graph_grid(g, 1);
  }
  if (retrieve) {
    int16_t done = 0;
    if (!retrieve_graph_data(g, index, fields, reads, dbs, &done)) fputs(ConsoleText(PW_err_msg).c_str(), stdout);
  }
  // A partial redraw passes -1, which the drawing routines take as a transparent background.
  const long background = partial(clip) ? -1 : long(g->data_background);
  for (TrakRec* t : g->tracks) {
    if (!t || !(t->state & TRS_VISIBLE)) continue;
    // Both bits must be set: averaging is on and its averages still have to be computed.
    if ((t->state & (TRS_AVERAGING | TRS_AVERAGES_PENDING)) ==
        (TRS_AVERAGING | TRS_AVERAGES_PENDING)) {
      // After a retrieval without a field for the track's first slot there is nothing to average;
      // the pending bit stays set for a later update.
      if (retrieve && !trend_slot_field(fields, t->slots[0])) continue;
      trend_hooks.calc_avg(nullptr, nullptr, &t->averaging, t);
      // The averages are computed after the erasing loop above, so draw_trak is told to erase
      // first, with the averaging block as calc_avg left it.
      draw_trak(t, 1, 1, background, nullptr, erase_mode);
      t->state &= static_cast<uint8_t>(~TRS_AVERAGES_PENDING);
    } else {
      draw_trak(t, 1, 0, background, nullptr, erase_mode);
    }
  }
  draw_graphs_fitted_lines_results_win(g, 0);
}

// ---- One track --------------------------------------------------------------------------------

void draw_trak(TrakRec* t, int width, int erase_first, long background, const PhArea_t* area,
               int erase_mode) {
  if (!t) return;
  const PhArea_t* A = area ? area : t->data_area;
  const int bi = trak_draw_block(t);
  if (!A || bi < 0) return;
  if (erase_first) erase_trak(t, width, background, A, erase_mode);
  // Lives until the function returns, so lines and symbols alike take the averaged points.
  const AveragedBlock averaged(t, bi);
  const PhRect_t r = rect_of(*A);
  PgPushClip(&r);
  PgSetStrokeWidth(std::max(width, 1));
  const TrakPixels& B = t->pixels[bi];
  const PhPoint_t origin = A->pos;
  if (t->draw_mode <= 1 && B.count > 0 && B.current) {
    const TrakColourRun* runs = static_cast<const TrakColourRun*>(t->colour_runs);
    if (!t->ncolour_runs || !runs) {
      QvSetLineStyle(t->line_style, Pg_DASH_SCALE_1, long(t->colour), background);
      PgSetStrokeColor(t->colour);
      draw_runs(t, erase_mode, 0, B.count, &origin, 0);
    } else {
      // Colour runs count samples. A run with first 10 and count 5 covers positions 20 to 29 of a
      // paired block; otherwise it is drawn from 9 with 6 points, to join the run before it. The
      // first run has no predecessor and is not extended.
      const int scale = paired(t) ? 2 : 1;
      for (int k = 0; k < t->ncolour_runs; ++k) {
        if (runs[k].count <= 0) continue;
        int first = runs[k].first, count = runs[k].count;
        if (scale == 2) {
          first *= 2;
          count *= 2;
        } else if (k > 0 && first > 0) {
          --first;
          ++count;
        }
        // A run reaching past the points of the block is cut. If nothing remains, trak_line_runs
        // returns no runs and nothing is drawn.
        count = std::min(count, B.count - first);
        QvSetLineStyle(t->line_style, Pg_DASH_SCALE_1, long(runs[k].colour), background);
        PgSetStrokeColor(runs[k].colour);
        draw_runs(t, erase_mode, first, count, &origin, 0);
      }
    }
  }
  // While averages are shown, block 0 holds them instead of the sampled values, so this step is
  // left out.
  if (t->style == 6 && !averaged && t->draw_mode <= 1)
    draw_exact_values(t, origin, 0, background);
  if (t->draw_mode >= 1 && point_symbol(t)) draw_symbols(t, B.current, B.count, origin, -1);
  draw_traks_fitted_lines(t, 3, 0, background);
  if (!OnlineOperation && (t->flags & TRK_ANNOTATIONS))
    draw_trak_anotations(t, 0, background, nullptr);
  dash_off();
  PgPopClip();
}

// Erases by drawing the previous points again in the background colour with the same style and
// symbol. It therefore needs the previous array as it was drawn, and the same width.
void erase_trak(TrakRec* t, int width, long background, const PhArea_t* area, int erase_mode) {
  if (!t) return;
  const PhArea_t* A = area ? area : t->data_area;
  const int bi = trak_draw_block(t);
  if (!A || bi < 0) return;
  const PhRect_t r = rect_of(*A);
  PgPushClip(&r);
  PgSetStrokeWidth(std::max(width, 1));
  PgSetFillColor(Pg_TRANSPARENT);
  const AveragedBlock averaged(t, bi);
  TrakPixels& B = t->pixels[bi];
  const PhPoint_t origin = A->pos;
  // Bit 0x01 tells that the previous points are still to be erased. It is cleared afterwards, so a
  // second erase does not paint over what has been drawn since.
  if ((B.flags & 0x01) && B.previous && B.prev_count > 0) {
    if (t->draw_mode <= 1) {
      QvSetLineStyle(t->line_style, Pg_DASH_SCALE_1, background, background);
      PgSetStrokeColor(PgColor_t(background));
      draw_runs(t, erase_mode, 0, B.prev_count, &origin, 1);
    }
    // The image is not looked up here: a symbol that was never loaded was never drawn.
    if (t->draw_mode != 0 && t->symbol_image)
      draw_symbols(t, B.previous, B.prev_count, origin, background);
    B.flags &= static_cast<uint8_t>(~0x01);
  }
  // (Block 0 holds the averaged points while they are shown.)
  TrakPixels& exact = t->pixels[0];
  if (t->style == 6 && !averaged && (exact.flags & 0x01) && exact.previous && exact.prev_count > 0) {
    if (t->draw_mode <= 1) draw_exact_values(t, origin, 1, background);
    exact.flags &= static_cast<uint8_t>(~0x01);
  }
  draw_traks_fitted_lines(t, 3, 1, background);
  dash_off();
  PgPopClip();
}

// ---- Annotations ------------------------------------------------------------------------------

void draw_trak_anotations(TrakRec* t, int previous, long colour, const PhArea_t* area) {
  // Writes the texts of the track's slots 1 to 3 beside its points: the record's own text for type
  // 3, the text of the state for types 2 and 6. With previous set, the texts are written in the
  // background colour at the old positions.
  if (!t) return;
  const PhArea_t* A = area ? area : t->data_area;
  const int bi = trak_draw_block(t);
  if (!A || bi < 0) return;
  const TrakPixels& B = t->pixels[t->style >= 5 ? 1 : bi];
  int n;
  const PhPoint_t* pts = pixel_array(B, previous, &n);
  if (!pts) return;
  // Styles 5 and 6 have two positions a sample in block 1, so the text of sample j stands at
  // position 2 * j, its minimum.
  const int step = t->style >= 5 ? 2 : 1;
  n = std::min(n, TREND_POINTS);
  PgSetFillColor(colour < 0 ? Pg_TRANSPARENT : PgColor_t(colour));
  PgSetTextColor(previous ? PgColor_t(colour) : t->colour);
  use_font(t->label.font);
  const char* font = PgGetFont();
  for (int s = 1; s < 4; ++s) {
    const uint8_t kind = t->slot_kind[s - 1];
    const QvField* f = t->slot_fields[s];
    if (kind == 0 || kind == 2 || !f || !f->readinfo) continue;
    if (f->rec_type != 2 && f->rec_type != 6 && f->rec_type != 3) continue;
    const ReadInfo* r = f->readinfo;
    const ReadArray& values = r->values[0];
    if (!values.array || values.filled == 0) continue;
    // The list of annotations is rebuilt from one slot and from the current points alone, so
    // erasing leaves it as it is.
    const bool refill = !previous && s == t->annotation_slot && t->annotations;
    if (refill) t->nannotations = 0;
    const ReadArray& times = r->times[0];
    const DbInfo* db = f->dbinfo;
    for (int j = 0; j < n && j < static_cast<int>(values.filled); ++j) {
      const ReadElement& e = values.array[j];
      // Both low bits must be set for an element to be used.
      if ((e.flags & 0x03) != 0x03) continue;
      // Samples outside the listed time span get no text; the test needs the retrieval and a time
      // for the sample, and is skipped without them.
      if (r->rtrv && times.array && j < static_cast<int>(times.filled)) {
        const double when = times.array[j].value;
        if (when < r->rtrv->list_start || when > r->rtrv->list_stop) continue;
      }
      const char* text = nullptr;
      if (f->rec_type == 3) {
        text = e.text;
      } else if (db && e.value >= 0 && e.value < db->state_count && e.value < 8) {
        text = db->state_text[static_cast<int>(e.value)];
      }
      if (!text || !text[0]) continue;
      char shown[2 * 301];
      cp866_to_unc(text, shown, sizeof shown);
      const PhPoint_t& p = pts[std::min(j * step, TRAK_PIXELS - 1)];
      if (trak_gap(p)) continue;
      const PhPoint_t at{static_cast<short>(p.x + A->pos.x), static_cast<short>(p.y + A->pos.y)};
      PgDrawText(shown, -1, &at,
                 Pg_TEXT_LEFT | Pg_TEXT_BOTTOM | (colour < 0 ? 0u : unsigned(Pg_BACK_FILL)));
      if (refill && t->nannotations < TREND_POINTS) {
        PhRect_t extent;
        const PhPoint_t zero{0, 0};
        TrakAnnotation& entry = static_cast<TrakAnnotation*>(t->annotations)[t->nannotations];
        entry.point = j;
        entry.area = PhArea_t{at, {0, 0}};
        if (font && PgExtentText(&extent, &zero, font, shown, -1)) {
          entry.area.size.w = static_cast<unsigned short>(extent.lr.x - extent.ul.x + 1);
          entry.area.size.h = static_cast<unsigned short>(extent.lr.y - extent.ul.y + 1);
          // The text is anchored at its lower left corner, while the area starts at its top: y 100
          // with height 12 gives 100 - 12 + 1 = 89. Without a font the area keeps size 0.
          entry.area.pos.y = static_cast<short>(at.y - entry.area.size.h + 1);
        }
        ++t->nannotations;
      }
    }
  }
}

// ---- Fitted lines -----------------------------------------------------------------------------

void draw_traks_fitted_lines(TrakRec* t, int line, int erase, long colour) {
  if (!t || !t->line_fit) return;
  LineFitStruct* lf = t->line_fit;
  PgSetStrokeDash(nullptr, 0, Pg_DASH_SCALE_1);
  PgSetFillColor(colour < 0 ? Pg_TRANSPARENT : PgColor_t(colour));
  const int first = line >= 0 && line <= 2 ? line : 0, last = line >= 0 && line <= 2 ? line : 2;
  for (int i = first; i <= last; ++i) {
    FittedLine& l = lf->lines[i];
    int16_t last_points[4];
    memcpy(last_points, last_drawn(l), sizeof last_points);
    if (!erase) {
      // A line is drawn only with both low bits set; bit 0x04 records that it is on the screen.
      if ((l.flags0 & 0x03) != 0x03) continue;
      PgSetStrokeDither(l.colour, l.colour, nullptr);
      PgSetStrokeColor(l.colour);
      PgDrawILine(l.p1[0], l.p1[1], l.p2[0], l.p2[1]);
      // The end points are kept as drawn, so a later erase removes this line even if p1 and p2
      // have changed by then.
      const int16_t drawn[4] = {l.p1[0], l.p1[1], l.p2[0], l.p2[1]};
      memcpy(last_drawn(l), drawn, sizeof drawn);
      l.flags0 |= 0x04;
    } else if (l.flags0 & 0x04) {
      PgSetStrokeDither(PgColor_t(colour), PgColor_t(colour), nullptr);
      PgSetStrokeColor(PgColor_t(colour));
      PgDrawILine(last_points[0], last_points[1], last_points[2], last_points[3]);
      l.flags0 &= static_cast<uint8_t>(~0x04);
    }
  }
}

std::vector<std::string> fitted_lines_results_texts(const LineFitStruct* lf) {
  // Each valid line gives exactly three texts: a heading with its number from 1, the slope and the
  // value at the low end. The results window relies on this when it spaces its lines.
  std::vector<std::string> lines;
  if (!lf) return lines;
  char text[128];
  for (int i = 0; i < 3; ++i) {
    const FittedLine& l = lf->lines[i];
    if ((l.flags0 & 0x03) != 0x03) continue;
    char number[4];
    snprintf(number, sizeof number, "%d", i + 1);
    message_text(text, sizeof text, 26160, number);
    lines.emplace_back(text);
    // Against a time axis the slope is per second: an ordinary drift is a millionth or less.
    message_text(text, sizeof text, 26161, nullptr);
    lines.push_back(std::string(text) + " = " + NumberToldText(l.slope, -1, kResultDigits));
    message_text(text, sizeof text, 26162, nullptr);
    lines.push_back(std::string(text) + " = " + NumberToldText(l.at_low, -1, kResultDigits));
  }
  return lines;
}

void draw_traks_fitted_lines_results_win(TrakRec* t, int erase_only, long background,
                                         uint16_t font) {
  if (!t || !t->line_fit) return;
  LineFitStruct* lf = t->line_fit;
  // Bit 0x02 tells that a window is on the screen. If none is, and none is wanted, there is
  // nothing to do.
  if (!erase_only && !(t->flags & TRK_FIT_RESULTS) && !(lf->flags & 0x02)) return;
  PgSetStrokeDash(nullptr, 0, Pg_DASH_SCALE_1);
  PgSetFillColor(background < 0 ? Pg_TRANSPARENT : PgColor_t(background));
  PgSetStrokeDither(Pg_BLACK, Pg_BLACK, nullptr);
  PgSetStrokeColor(Pg_BLACK);
  if (lf->flags & 0x02) {
    // Clears the area where the window was last drawn, which may differ from results if the window
    // has since been moved or resized.
    const PhRect_t old = rect_of(lf->results_drawn);
    if (lf->results_drawn.size.w && lf->results_drawn.size.h) PgDrawRect(&old, Pg_DRAW_FILL);
    lf->flags &= static_cast<uint8_t>(~0x02);
  }
  if (erase_only || !(t->flags & TRK_FIT_RESULTS)) return;
  const PhArea_t* D = t->data_area;
  if (!D) return;
  PhArea_t& w = lf->results;
  // Just the upper left corner has to lie in the data area. Otherwise the window goes back to its
  // default place and size: a data area at 50, 40 puts it at 60, 50 with 120 by 80.
  const bool inside = w.pos.x >= D->pos.x && w.pos.y >= D->pos.y &&
                      w.pos.x < D->pos.x + D->size.w && w.pos.y < D->pos.y + D->size.h;
  if (!inside) {
    w.pos.x = static_cast<short>(D->pos.x + 10);
    w.pos.y = static_cast<short>(D->pos.y + 10);
    w.size.w = 120;
    w.size.h = 80;
  }
  const std::vector<std::string> lines = fitted_lines_results_texts(lf);
  // Values are told with all their digits: the window is widened to the longest line (never
  // narrowed, the operator's size stands).
  size_t longest = 0;
  for (const std::string& line : lines) {
    size_t chars = 0;
    // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
    // skipped, so a two-byte letter counts once.
    for (unsigned char c : line) chars += (c & 0xC0) != 0x80;
    longest = std::max(longest, chars);
  }
  // One character more than the text, since the text starts half a character in from the left.
  // With 20 characters of 8 pixels, 21 * 8 = 168 widens a window of 120.
  const int needed = static_cast<int>(longest + 1) * font_width(font);
  if (needed > w.size.w) w.size.w = static_cast<unsigned short>(std::min(needed, 0xFFFF));
  const PhRect_t r = rect_of(w);
  // The height is not fitted to the text, so lines below the window's edge are cut by this clip.
  PgPushClip(&r);
  PgDrawRect(&r, Pg_DRAW_FILL_STROKE);
  use_font(font);
  PgSetTextColor(Pg_BLACK);
  const int fh = font_height(font);
  const int x = w.pos.x + font_width(font) / 2;
  int y = w.pos.y;
  for (size_t i = 0; i < lines.size(); ++i) {
    const PhPoint_t at{static_cast<short>(x), static_cast<short>(y)};
    PgDrawText(lines[i].c_str(), -1, &at, Pg_TEXT_LEFT | Pg_TEXT_TOP);
    // A gap of half a line after each fitted line's three.
    y += i % 3 == 2 ? fh + fh / 2 : fh;
  }
  PgPopClip();
  lf->flags |= 0x02;
  // Remembered together with the bit, so that the next call clears exactly this area.
  lf->results_drawn = w;
}

void draw_graphs_fitted_lines_results_win(GraphRec* g, int erase_only) {
  if (!g) return;
  for (TrakRec* t : g->tracks)
    if (t && t->line_fit)
      draw_traks_fitted_lines_results_win(t, erase_only, long(g->data_background), g->fit_font);
}

// ---- Alarm-limit pixels -----------------------------------------------------------------------

void recalc_alm2pix() {
  // Turns the alarm limits of type 1 tracks into line end points in pixels. It has to run again
  // when a scale or a data area changes, as the results are kept in the alarm lines.
  if (!Trnd_ptr || !Trnd_ptr->plot) return;
  for (GraphRec* g : Trnd_ptr->plot->graphs) {
    if (!g) continue;
    for (TrakRec* t : g->tracks) {
      if (!t) continue;
      const QvField* f = trend_slot_field(Trnd_ptr->fields, t->slots[0]);
      if (!f || !f->readinfo || f->readinfo->rec_type != 1) continue;
      // Axis numbers start at 1 and 0 means none. The track's own scaling is used unless its axis
      // is marked common, so that limit and trace share one scale.
      const AxisRec* axis = t->axis > 0 && t->axis <= GRAPH_AXES ? g->axes[t->axis - 1] : nullptr;
      const ScalingInfo& s = axis && (axis->flags & AX_COMMON) ? axis->scaling : t->dependent;
      const PhArea_t& D = g->data[t->half == 1 ? 1 : 0];
      for (void* p : t->alarm_lines) {
        TrakAlarmLine* line = static_cast<TrakAlarmLine*>(p);
        if (!line) continue;
        // A limit outside the scale has no line: put on the plot's edge it would show a limit
        // where there is none. Its end points lie off the drawing.
        if (!(line->limit >= s.eff_min && line->limit <= s.eff_max)) {
          line->pixel = -1;
          line->x1 = line->y1 = line->x2 = line->y2 = kNoLine;
          continue;
        }
        // The line lies where the track's trace crosses the limit: an inverted scale runs the
        // other way, and a vertical trend's values run across the data area.
        int pixel = static_cast<int>((line->limit - s.eff_min) * s.ppu);
        const bool inverted = s.flags & SCL_INVERTED;
        if (t->orientation == 1) {
          pixel = D.pos.x + (inverted ? D.size.w - 1 - pixel : pixel);
          line->x1 = pixel;
          line->y1 = D.pos.y;
          line->x2 = pixel;
          line->y2 = D.pos.y + D.size.h;
        } else {
          pixel = inverted ? D.pos.y + pixel : D.pos.y + D.size.h - pixel;
          line->x1 = D.pos.x;
          line->y1 = pixel;
          line->x2 = D.pos.x + D.size.w;
          line->y2 = pixel;
        }
        line->pixel = static_cast<int16_t>(pixel);
      }
    }
  }
}
