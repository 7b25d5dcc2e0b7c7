// What lies under a point of the trend page (hit codes), the track nearest to a click for
// annotations, the trend window's flags and title, and the scrolling controls: two groups of
// three buttons at the ends of each scrolling time axis that step its graph's window back and
// forth by a minor interval, a major interval or the whole span.
#pragma once

#include <cstdint>

#include "trend/engine/trend.h"

struct PtCallbackInfo_t;

// Hit codes (the plot's last hit).
constexpr int HIT_NOTHING = 0;
constexpr int HIT_DESCRIPTION = 1;
constexpr int HIT_GRAPH = 2;
constexpr int HIT_DATA = 3;
constexpr int HIT_AXIS = 4;
constexpr int HIT_TITLE = 6;
constexpr int HIT_LEGEND = 7;
constexpr int HIT_RESULTS = 10;

// The hit code of pos (trend-widget coordinates) on plot; every output may be NULL. mode 2 also
// makes a track whose legend is hit the current track of its axis.
int user_selected(const PhPoint_t* pos, PlotRec* plot, GraphRec** graph_out, int16_t* half_out,
                  AxisRec** axis_out, TrakRec** track_out, MvText** text_out, int mode);
// The track of the graph's half with a text point in slots 1-3 whose point at pos is nearest
// in the value direction; index_out receives the point index. NULL when there is none.
TrakRec* locate_nearest_track_for_anotation(const PhPoint_t* pos, GraphRec* graph, int half,
                                            int* index_out);
// The plot's window flags (bit 0 resizable, bit 1 movable, bit 2 no title bar) and title.
void update_plot_window(PtWidget* window, uint8_t plot_flags, const char* title);

// The picture of the scrolling groups, in the program's Pict directory.
constexpr char TREND_DISP_PICTURE[] = "trend_disp.wgtw";
// Creates, places and shows the two groups of the axis (scale: the scaling it shows). 1, or 0
// with the reason in PW_err_msg.
int draw_scrolling_controls(PtWidget* parent, AxisRec* axis, const ScalingInfo* scale);
void draw_plots_scrolling_controls(PlotRec* plot);
void update_scrolling_controls(AxisRec* axis);
void unrealize_scrolling_controls(PlotRec* plot);
// A button's activation (data: the axis); always 0.
int scroll_control_cb(PtWidget* button, void* axis, PtCallbackInfo_t* info);
