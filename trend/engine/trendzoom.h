// Operator tools on a drawn graph: the cursor read-out of the values under the pointer in the
// legends, zooming a graph half to a dragged rectangle and back (on a time axis the half's
// retrieve window follows, so the next retrieval reads only that period), and printing the
// whole page through a print context, after the print dialog or straight to the printer and
// file of the hardcopy-only mode.
#pragma once

#include <cstdint>

#include "trend/engine/trend.h"

struct PrintInfo;

// pos: along the independent axis (x for orientation 0, y for 1). reads is not used.
void draw_cursor_data(GraphRec* graph, int half, int pos, int, int, QvField** fields,
                      ReadInfo** reads);

// 1 when the half's retrieve window changed (the graph is to be read again), else 0.
int zoom_graph_scales(GraphRec* graph, int half, const PhArea_t* rect, QvField** fields);
// restore 1 brings the unzoomed scales back, 0 only forgets the zoom. 1 when the retrieve
// window changed, else 0.
int reset_graph_scales(GraphRec* graph, int half, QvField** fields, int16_t restore);
// 1, or 0 when the axis or the selected length is 0 (the scale unchanged).
int zoom_scale(ScalingInfo* scaling, int16_t axis_length, int16_t selected, int16_t offset,
               int16_t divisions, const QvField* field);
// 1 when the scale was zoomed (and is restored), else 0.
int unzoom_scale(ScalingInfo* scaling, int16_t divisions, const QvField* field);
void set_zoom_dimensions(int vertical, int reversed, const PhArea_t* area, const PhArea_t* rect,
                         int16_t* axis_length, int16_t* selected, int16_t* offset);

// 1 after printing, -1 when the job cannot start (the reason in PW_err_msg), or the print
// dialog's own result when it does not end with Print (ask 1 shows the dialog over parent at
// pos; otherwise the hardcopy-only options apply).
int print_plot(PlotRec* plot, QvField** fields, int16_t ask, PtWidget* parent,
               const PhPoint_t* pos);
// The page into the current draw context.
void print_plot_page(PlotRec* plot, QvField** fields, const PrintInfo* info);
