// Drawing a trend page into the current draw context: the page with its description, each
// graph's frame, title, data areas, axes with their ticks and scale values, grid and legends;
// and the tracks drawn from their pixel arrays, with point symbols, colour runs, annotations,
// fitted lines and the fitted lines' results window. The trend viewer draws between McStart
// and McStop; tests and the benchmark into a memory context.
//
// Colours are 0x00RRGGBB; a colour argument below 0 means "none" (or, where a function says
// so, the record's own colour). Clip rectangles are damage rectangles: a clip whose height is
// 0 counts as none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "trend/engine/trend.h"

struct PhRect_t;

// ---- The page and its graphs ------------------------------------------------------------------
// The current trend in full (rects NULL) or clipped to count damage rectangles; retrieve reads
// every graph's history first. The tracks are drawn by draw_plot_traks.
void trend_draw(PtWidget* widget, const PhRect_t* rects, int count, int retrieve);
void draw_plot_page(PlotRec* plot, const PhRect_t* clip);
void draw_graph(GraphRec* graph, QvField** fields, const PhRect_t* clip);
void draw_graph_axis(AxisRec* axis, const PhArea_t* outer, QvField* field, int tick_length,
                     long line_colour, long text_colour, long fill_colour);
void draw_axis_scale_values(AxisRec* axis, const PhArea_t* outer, QvField* field,
                            long text_colour, long fill_colour);
// The value of major tick k of count major ticks at (x, y).
void draw_axis_scale_value(AxisRec* axis, QvField* field, int x, int y, int k, int count);
// Decimals of the scale values of a numeric scaling over `intervals` equal steps of its user
// range: its own decimals, more where the first value or the step needs them (at most 6), so
// that the values read distinct and evenly stepped. Time and state scalings keep their own.
int axis_value_decimals(const ScalingInfo* scaling, int intervals);
// One scale value into buf; which 0 the left-justified, 1 the right-justified conversion;
// state_texts entries of 21 bytes. Returns buf.
char* make_axis_value_string(char* buf, int size, const ScalingInfo* scaling, int which,
                             int discrete, int width, int precision, double value,
                             const char* state_texts, int state_count);
void draw_graph_grid(GraphRec* graph, int half);
void draw_graph_legends(GraphRec* graph, QvField** fields, long fill_colour);
// half 2: both halves. value_a, value_b: the values shown for halves 0 and 1 (NULL: the
// field's current value).
void draw_independant_legends(GraphRec* graph, int half, QvField** fields, const void* value_a,
                              const void* value_b, long fill_colour, int mode);
void draw_trak_legend(TrakRec* track, QvField* field, const void* value, long fill_colour,
                      int mode);

// ---- Ticks ------------------------------------------------------------------------------------
void calc_axis_tick_pos(AxisRec* axis, int tick_length);
double calc_non_linear_interval_fact(int scale_type, int minor);
double calc_non_linear_interval(int scale_type, int interval, double factor, int j);

// ---- Tracks -----------------------------------------------------------------------------------
void draw_plot_traks(PlotRec* plot, int erase_mode, int retrieve, DbndxInfo* index,
                     QvField** fields, ReadInfo** reads, DbInfo** dbs, const PhRect_t* clip);
void update_graph_display(GraphRec* graph, int erase_mode, int retrieve, DbndxInfo* index,
                          QvField** fields, ReadInfo** reads, DbInfo** dbs,
                          const PhRect_t* clip);
// One track into area (NULL: its data area); background below 0: none.
void draw_trak(TrakRec* track, int width, int erase_first, long background,
               const PhArea_t* area, int erase_mode);
void erase_trak(TrakRec* track, int width, long background, const PhArea_t* area,
                int erase_mode);
void draw_trak_anotations(TrakRec* track, int previous, long colour, const PhArea_t* area);
// line 0-2, or all three for any other number.
void draw_traks_fitted_lines(TrakRec* track, int line, int erase, long colour);
// The lines of a track's fitted lines' results window: for each line drawn, its title, its
// slope and its value at the low end, the values with all their digits (kResultDigits
// characters at most).
constexpr size_t kResultDigits = 16;
std::vector<std::string> fitted_lines_results_texts(const LineFitStruct* fit);
void draw_traks_fitted_lines_results_win(TrakRec* track, int erase_only, long background,
                                         uint16_t font);
void draw_graphs_fitted_lines_results_win(GraphRec* graph, int erase_only);
void recalc_alm2pix();

// An alarm-limit line of a track (the four at track->alarm_lines). recalc_alm2pix places it
// on the scale the track is drawn against; a limit outside that scale gets pixel -1 and end
// points (-32768, -32768), off the drawing: no line.
struct TrakAlarmLine {
  double limit;
  int16_t pixel;
  int32_t colour;
  int32_t x1, y1, x2, y2;
};

// Draws count points from first of the track's current (previous 0) or previous pixel arrays,
// shifted by origin: style 0 as min-max bars between the second and third blocks (its averages,
// while shown, as a line), other styles as a line. 0, or -1 when nothing could be drawn (count 0,
// a bound passed).
int DrawTrakLine(TrakRec* track, int mode, int first, int count, const PhPoint_t* origin,
                 int previous);
// The runs a line of count points from first is drawn in: at most 1022 new points each, a run
// after the first starting one point earlier (two for styles 5 and above). Fills runs[k] with
// first and count up to max runs; returns the number of runs.
int trak_line_runs(const TrakRec* track, int first, int count, int (*runs)[2], int max);
// The pixel-array block a track of this style is drawn from, -1 for none; block 0, which then
// shows the averaged points, for a track that shows its averages.
int trak_draw_block(const TrakRec* track);
// Whether the track is in averaging mode with its averages computed: it then draws, erases and
// reads at the cursor its averaged points in place of its statistics.
bool trak_shows_averages(const TrakRec* track);
