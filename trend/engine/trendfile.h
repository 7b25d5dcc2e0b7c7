// The trend definition file: the header "TREND_2.010" and ten zero bytes, then the records of
// the trend one after the other in their stored forms (trend.h), an optional block following
// where a flag and a stored pointer word before it say so; and the two small files of the
// trend root (PW_Root_Dir): LastTrendFile, the name of the trend file last read or written
// (below Formats), and SnapshotDir, the directory of the viewer's snapshots.
#pragma once

#include <string>
#include <vector>

struct TrendRec;
struct GraphRec;

constexpr char TREND_FILE_HEADER[] = "TREND_2.010";
constexpr int TREND_FILE_HEADER_SIZE = 21;

// Writes the current trend (Trend) whole to path (a failed write keeps the old file). 1, or 0
// with the reason in PW_err_msg; 0 without a text while name patterns are active. With record
// false LastTrendFile is left alone (a program's own copy of the trend is no trend file).
int write_trend_file(const char* path, bool record = true);
// Reads path and makes it the current trend, freeing the previous one. 1, or 0 with the reason
// in PW_err_msg (25000 not opened, 25011 not a trend file, 25001 unreadable or failed
// validation); the current trend then stays as it was. A trend of another driver is read with
// text 25455 left in PW_err_msg. With record false LastTrendFile is left alone.
int read_trend_file(const char* path, bool record = true);
// A point a trend file names: a slot's server, group, record and record type as stored.
struct TrendFilePoint {
  std::string server, group, record;
  int type = 0;
};
// Reads path for the points its slots name, as read_trend_file decodes it, without making it
// the current trend and without asking the database. 1, or 0 (points empty) with the reason in
// PW_err_msg as read_trend_file gives it.
int read_trend_file_points(const char* path, std::vector<TrendFilePoint>* points);
// The windows of its own each half of graph (of trend) has once the trend is read: with the
// halves' windows apart (LOT style, which marks both halves as owning theirs), or the second
// half plotting X/Y, the half owns a retrieve window (a copy of the trend's default) and a time
// index; the first half always does; the second half of a split graph owning none refers to the
// first's. With check, a time index made is checked against the database (and its window marked
// as the clock's or not): 0 when one cannot be, else 1. Those the half has are left as they are.
int own_halves_windows(TrendRec* trend, GraphRec* graph, bool check);
// How many trends read_trend_file has made current: a trend tells itself from one opened later
// whose records lie where the freed ones lay.
extern unsigned TrendLoads;

// mode 'r': the first line of LastTrendFile (trailing white space removed) into name (size
// bytes) when not empty; name, or NULL when the file cannot be read, holds nothing, or holds a
// name longer than size - 1 bytes or one leading out of Formats ("." or ".." in it, or "/" at
// its start). Any other mode writes name with its terminating zero byte; name, or NULL on
// failure. The name is the file's path relative to Formats when the file was read from or
// written into Formats or a directory below it ("Plant/Boiler"), else its base name.
char* last_trend_filename(char* name, int mode, int size = 48);
// When dir (256 bytes) holds "/tmp" and SnapshotDir has a non-empty first line, that line
// (trailing white space removed, at most 255 characters) replaces it. Returns dir.
char* snapshot_dirname(char* dir);
