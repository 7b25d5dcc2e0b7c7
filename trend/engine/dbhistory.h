// History of one point through the data drivers: stepping through the server's history export
// sample by sample, turning it into the statistics of each interval of a time index (or raw
// samples) in the arrays of the point's ReadInfo, generating equally spaced time indexes, and
// writing a series of values back into the point's history.
#pragma once

#include <cstdint>

#include "client/histread.h"
#include "toolkit/qvfield.h"

// Statistics mask bits of a ReadInfo, in the order of the five statistics.
constexpr uint16_t READ_SAMPLED = 0x01;
constexpr uint16_t READ_AVERAGE = 0x02;
constexpr uint16_t READ_MINIMUM = 0x04;
constexpr uint16_t READ_MAXIMUM = 0x08;
constexpr uint16_t READ_RAW = 0x10;   // raw samples, only alone
extern const uint16_t type_flag_array[READ_STATISTICS];

// 1 when class is 0-7 and mask has its bit, else 0.
int include_this_data(int mask, int cls);

// The next history sample of the point from start to end (count samples per request, 0 for
// the default). *block starts NULL; the stepper allocates and frees blocks through it and the
// caller frees the last one. Returns the samples left in the current block after this one, -1
// no (more) data, -2 the server stayed busy, -3 the request failed (PW_err_msg).
int get_ZRhist_data(ReadInfo* read, double start, double end, int count,
                    HistExportBuffer** block, double* time_out, ReadSample* sample, int,
                    int class_mask);

// Fills the ReadInfo's arrays from its history over the window (dbndx and rtrv NULL: the
// ReadInfo's own), at most npoints output points. Returns the number of points, 0 on failure.
int read_ZRdata(ReadInfo* read, DbndxInfo* dbndx, RtrvParams* rtrv, int npoints, int class_mask);

// 1 when the last read_ZRdata met a history request that failed or a server that stayed busy
// (PW_err_msg says why): what it returned is not the history's end, else 0.
extern int ZRdataReadFailed;

// Stores output point j of every statistic of the mask from the statistics block; *new_flag
// makes it count as new and is cleared.
void write_to_read_data_arrays(ReadInfo* read, const char* text, uint8_t cls, int j,
                               int* new_flag);

// Accumulates one sample into the statistics block of read (reset: start a new block).
void qv_value_statistics(int mask, ReadInfo* read, double value, double time, int reset);

// Fills dbndx with equally spaced times of the window (interval 0: the window's); returns the
// number of points.
int generate_db_index_data(DbndxInfo* dbndx, RtrvParams* rtrv, double interval, int npoints);

// Writes the values of the ReadInfo's first value array at the times of dbndx into the point's
// history, for the historian only; mode 0 and 2 compare with existing history over the series,
// 3 also after it, 1 and others write without comparing. The result of the last write (1 when
// nothing was written), 0 on set-up failures.
int write_ZRdata(int, ReadInfo* read, DbndxInfo* dbndx, int mode);
