// Line fitting on a track: the least-squares straight line through the track's points inside
// a dragged rectangle, up to three lines a track, their plot coordinates kept inside the data
// area, their parameters and intersections, deleting them and writing their results to the
// records linked to them.
#pragma once

#include "trend/engine/trend.h"

// The current line fitted to the points inside its stored rectangle. indep_index: the
// independent field's slot - 1. 1, or 0 with the reason in PW_err_msg.
int calc_least_squares_line(TrakRec* track, int indep_index, QvField** fields);
// The pixel end points of line 0-2 (negative: all three) inside the box of the two scales,
// then the result values and intersections. 1, or 0 (no track or structure, line above 2, or
// an invalid index with a text).
int calc_fitted_line_plot_coords(TrakRec* track, int indep_index, int line, QvField** fields);
// Line 0-2, or all three for a negative number, cleared except their result links.
void delete_fitted_line(TrakRec* track, int line);
void calc_fitted_line_intersections(LineFitStruct* lfs, int orientation);
// 1 with the intersection (independent, dependent; dependent first for orientation 1) in out,
// 0 for parallel lines (out unchanged).
int calc_intersection_point(const FittedLine* a, const FittedLine* b, int orientation,
                            double out[2]);
// Slope, intercept and the values at lower, upper and eval from the line's end points in
// display units (converted through the fields, with transform_only only where a field has a
// transform).
void calc_line_parameters(FittedLine* line, int orientation, const QvField* indep,
                          const QvField* dep, int transform_only, double lower, double upper,
                          double eval);
// Writes the linked results (trend_hooks.send_fld_data_to_db_server) over the window's period;
// where two lines meet goes as the independent value to the pair's first link and the dependent
// one to its second, whichever way the graph stands. 1 (also for a track without line fitting),
// 0 when a field is missing or a value was not written (the first refusal's reason in
// PW_err_msg; the other values still go).
int send_fitted_line_params(TrakRec* track, int indep_index, const RtrvParams* window,
                            QvField** fields);
