// Walking through a filled HistExportBuffer (histread.h), reading the value under its cursor,
// maxima, minima and averages, and resampling the buffer to a wanted number of samples.
// Every function ignores a null buffer.
//
// Accumulator buffers (record type 4) count only the samples whose status byte equals the
// buffer's marker; the walking functions skip the others.
#pragma once

#include "client/histread.h"

void HistExpFirstSample(HistExportBuffer* buffer);
void HistExpLastSample(HistExportBuffer* buffer);
void HistExpNextSample(HistExportBuffer* buffer);
void HistExpPrevSample(HistExportBuffer* buffer);
// The value under the cursor: numeric and accumulator records their f64, logical records the
// state byte; HIST_NO_VALUE when the end flag is set, the cursor is off the samples, or for
// other types.
double GetHistValue(HistExportBuffer* buffer);
// The cursor goes to the first sample with the largest (smallest) value; logical records are
// left alone.
void HistExpMaximum(HistExportBuffer* buffer);
void HistExpMinimum(HistExportBuffer* buffer);
// Mean of the values of all samples (0 for other than numeric and accumulator records and for
// an empty buffer); the cursor is left past the last sample.
double HistExpAverage(HistExportBuffer* buffer);
// Drops samples evenly down to n.
void HistExpShrinkToFit(HistExportBuffer* buffer, int n);
// Adds samples halfway between neighbours up to n (at most the buffer's capacity).
void HistExpExpandToFit(HistExportBuffer* buffer, int n);
// Resamples high-speed (millisecond) samples to n samples at a fixed pace over the read's
// interval; n is at most 1600, and a pace below 1 ms leaves no samples.
void HistExpHSBestFit(HistExportBuffer* buffer, int n);
