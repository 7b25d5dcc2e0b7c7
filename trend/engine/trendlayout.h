// The geometry of a trend page: axes set up for a graph's orientation and format, the scaling
// each axis shows, the legend, label and title texts with their sizes and images, the thickness
// of axes, the layout of the page, graphs, data areas, legends and axes, and the conversion
// between a track's pixel positions and values. Drawing and hit testing only use what is
// computed here.
#pragma once

#include <cstdint>

#include "trend/engine/trend.h"

// Axis tables, indexed by orientation (0-1), format (0-2) and axis number (0-9).
extern const uint8_t ActiveAxis[2][3][GRAPH_AXES];
extern const uint8_t GridAxis[2][3][GRAPH_AXES];
extern const int16_t GraphID[3][GRAPH_AXES];  // the half an axis belongs to
extern const int16_t AxisPosFact[GRAPH_AXES]; // 1 next to the data area, 2 outside that
extern const int16_t AxisPosSign[4];          // tick direction away from the data area by side

// Axis set-up. fields: the trend's QvField array or NULL.
void update_graph_axis_array(GraphRec* graph, QvField** fields);
void update_graph_axis(GraphRec* graph, int a, QvField** fields);
void set_axis_scaling_info(AxisRec* axis, TrakRec* track, GraphRec* graph);
void set_axis_title(AxisRec* axis, TrakRec* track, QvField* field);

// Texts.
void set_text_area(const char* text, uint16_t font, int swap, int x, int y, PhArea_t* area);
void generate_label(char* label, const QvField* field, const char* text);
void generate_legend_or_title(char* dst, const QvField* field, const char* default_text);
void generate_trak_legend_and_label(TrakRec* track, QvField* field);
int set_data_trans_from_scale_type(QvField* field, int scale_type);

// Renders the text into its 1-bit image (its own font when font is NULL), rotated by rotation
// (0, 1 or 3). store_mv_text_bm is the render callback that stores the image (ctx: the MvText).
void create_mv_text_bm(MvText* text, const uint16_t* font, int rotation);
struct FontRender;
void store_mv_text_bm(void* ctx, const PhPoint_t* pos, const FontRender* render);

// Thickness of axes.
int axis_value_width(const ScalingInfo* scaling, uint16_t font, int side);
int calc_axis_width(GraphRec* graph, int a, int tick_length);
void calc_graph_max_axis_widths(GraphRec* graph, int widths[4]);

// Layout.
int set_plot_areas(PlotRec* plot);
int set_plots_graph_areas(PlotRec* plot, const PhArea_t* region);
int set_graph_areas(GraphRec* graph, const PhArea_t* region);
int set_graph_trak_and_axis_areas(GraphRec* graph);
// The least page on which the values of every axis stand apart, not over each other, and
// their titles are whole: the smallest width and height that hold together (the height at
// the least width, the width again at that height). The plot is laid out again on its own
// page afterwards.
PhDim_t least_plot_page(PlotRec* plot);

// Pixel and value of a track: element 0 along the horizontal, 1 along the vertical direction.
void convert_trak_pixel_to_real_coords(TrakRec* track, double out[2], const PhPoint_t* pos,
                                       const QvField* indep, const QvField* dep, int raw);
void convert_trak_real_to_pixel_coords(TrakRec* track, const double in[2], PhPoint_t* out,
                                       const QvField* indep, const QvField* dep);
