// History retrieval of a graph: per half the time index (the instants at which every field of
// the half is sampled) and the history of every plotted field at those instants; the scales
// fitted to the data; each track's pixel arrays built from its samples; re-scaling from the
// data already read. The online update, zoom and line fitting build on the same scale fitting
// and pixel arrays.
#pragma once

#include <cstdint>

#include "trend/engine/trend.h"

// A colour run of a track's line: points first .. first + count - 1 in colour.
struct TrakColourRun {
  int32_t first;
  int32_t count;
  uint32_t colour;
};
static_assert(sizeof(TrakColourRun) == 12);

// An annotation drawn at a track point: the point index and the text's area.
struct TrakAnnotation {
  int32_t point;
  PhArea_t area;
};
static_assert(sizeof(TrakAnnotation) == 12);

constexpr int TRAK_PIXELS = 2562;  // coordinate pairs of a pixel array

// The current time in seconds with fraction, as the retrieval, the online update and the
// scrolling controls read it; set_trend_clock(NULL) goes back to the real clock.
double trend_now();
void set_trend_clock(double (*now)());

// Reads the graph's history: index is the caller's time index, shared by every half that has
// none of its own; fields, reads and dbs the trend's slot arrays (index = slot - 1); done the
// caller's flag that its index was generated in this drawing pass (0: not yet; set to 1 when
// done). 1, or 0 when a half had no retrieve window while the caller's index was still to be
// made: that half is left empty and the reason is in PW_err_msg.
int retrieve_graph_data(GraphRec* graph, DbndxInfo* index, QvField** fields, ReadInfo** reads,
                        DbInfo** dbs, int16_t* done);
// Scales fitted again and pixel arrays rebuilt from the data already read.
void rescale_graph_data(GraphRec* graph, QvField** fields, ReadInfo** reads, DbInfo** dbs);

// Fits scaling to min .. max for field (NULL: no conversion); divisions below 1 count as 1.
void set_scale_min_max(ScalingInfo* scaling, QvField* field, double min, double max,
                       int16_t independent, int16_t precision, int16_t divisions,
                       uint16_t length);
// The half's second independent scale from its first. 1 when it was set, else 0.
int set_indep2scale_from_indep1scale(GraphRec* graph, int half, QvField** fields);

// Builds the track's pixel arrays from its samples; indep and dep (NULL: the track's own) are
// copied into the track's independent and dependent scalings first.
void create_trak_point_arrays(TrakRec* track, int xy, DbndxInfo* index, int indep_slot,
                              double points_per_pixel, ReadInfo** reads, QvField** fields,
                              DbInfo** dbs, const ScalingInfo* indep, const ScalingInfo* dep);

// The pixel points of n values dv of a track against the independent values iv (an X-Y half)
// or the point numbers (points_per_pixel), by the track's scalings and data area, into out; on a
// time scale up to the first point later than now. The fields' value transforms apply when
// given. A value without data (valid bit clear; in an X-Y half its independent value too) gives
// a gap point (TRAK_GAP). Returns the number of points.
int trak_pixel_points(const TrakRec* track, int xy, const ReadElement* iv, const QvField* fi,
                      const ReadElement* dv, const QvField* f0, int n, double points_per_pixel,
                      PhPoint_t* out);
// Fills index with the times at which the independent field's history moved by at least the
// deadband inside the window's list period (at most max_count points). The deadband goes to
// deadband when given. The number of points, 0 when the history holds more than max_count
// such points or cannot be read.
unsigned generate_xy_db_index_data(DbndxInfo* index, RtrvParams* window, ReadInfo* read,
                                   QvField* field, int npoints, double* deadband,
                                   int max_count);
