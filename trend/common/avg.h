// Period averaging of a track: the step curve of the averages of the point's values over the
// clock periods (hour, six hours, day, 30 days) into which the samples of the graph half's time
// index fall, kept up to date incrementally while an online window scrolls.
#pragma once

#include "trend/engine/trend.h"
#include "trend/engine/trendavg.h"

// A new averaging block (zero-filled, no saved style, its value index and pixel arrays set up);
// running out of memory ends the program. free_avg_info frees it and sets *info to NULL.
AvgInfo* new_avg_info();
void free_avg_info(AvgInfo** info);

// Computes the track's averages and its step curve (read NULL: the track's value field's read
// info; dbndx NULL: the time index of the track's graph half); *out (when given) receives the
// track's block. 0 done or averaging off; -1 no track, block, read info or time index, a period
// code outside 1-4, or a window crossing more period boundaries than the block holds.
int calc_avg(ReadInfo* read, DbndxInfo* dbndx, void** out, TrakRec* track);
// The mean of the values of the index points whose time lies in (from, to], searched from point
// start; *pos receives the point after those used. None in range: the value of the point just
// before, or 0.
double average(const DbndxInfo* dbndx, const ReadArray* values, double from, double to,
               int start, int* pos);
// The mean of the point's time-weighted averages over from .. to read from its history at
// npoints points (1-1281). Failure or no values: the read info's default value, *error 1.
double avg_add_hist(ReadInfo* read, int npoints, double from, double to, int* error);
// The block's averaged values as pixel points of the track (the arrays swapped first); the
// number of points.
int point2pix_arrays(GraphRec* graph, TrakRec* track, DbndxInfo* dbndx, AvgInfo* info);
