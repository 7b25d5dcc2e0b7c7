// NetGate's history requests: the count of samples in an interval (80), the samples of an
// interval read forward or backward with optional bounding samples and limit (81), and the
// values of a point at a list of time stamps (86). Samples come from the server's history
// export (client/histread.h); the searches for single samples around a time walk the
// historian's day files (request 67).
//
// Wire layouts (little-endian):
//   HistAnswerElem: f64 time (-1: no sample), i32 sample flags (sample byte 20), i16 sample
//     byte 32, i16 sample byte 34, then 8 value bytes (sample bytes 12-19), or for text points
//     u16 L and L bytes of text with its NUL. 24 bytes, or 18 + L.
//   ValueAtTimeElem: u8 flags, then 8 value bytes, or for text points u16 L and the text.
//     9 bytes, or 3 + L.
#pragma once

#include <cstddef>
#include <cstdint>

struct HistExportBuffer;

// ---- Request layouts -------------------------------------------------------------------------
constexpr int NGW_HIST_NAME_FIELD = 81;          // G and P at most: 80 characters and the NUL
// 80: f64 start, f64 end, group, point.
constexpr std::size_t HINFO_START = 0;
constexpr std::size_t HINFO_END = 8;
constexpr std::size_t HINFO_NAMES = 16;
// 81: i32 bounds, i32 limit, f64 start, f64 end, group, point.
constexpr std::size_t HREAD_BOUNDS = 0;
constexpr std::size_t HREAD_LIMIT = 4;
constexpr std::size_t HREAD_START = 8;
constexpr std::size_t HREAD_END = 16;
constexpr std::size_t HREAD_NAMES = 24;
// 86: i16 G, i16 P, group, point, then the time stamps at G + P + 4 rounded up to 8.
constexpr std::size_t HAT_GROUP_LEN = 0;
constexpr std::size_t HAT_POINT_LEN = 2;
constexpr std::size_t HAT_NAMES = 4;

// ---- Answer elements -------------------------------------------------------------------------
constexpr std::size_t HELEM_TIME = 0;
constexpr std::size_t HELEM_FLAGS = 8;
constexpr std::size_t HELEM_EXTRA32 = 12;
constexpr std::size_t HELEM_EXTRA34 = 14;
constexpr std::size_t HELEM_VALUE = 16;          // 8 bytes, or the text's u16 length
constexpr std::size_t HELEM_TEXT = 18;
constexpr std::size_t HELEM_SIZE = 24;
constexpr std::size_t HELEM_MAX = HELEM_TEXT + 305;   // a text of 304 characters and a NUL

constexpr std::size_t VATE_FLAGS = 0;
constexpr std::size_t VATE_VALUE = 1;            // 8 bytes, or the text's u16 length
constexpr std::size_t VATE_TEXT = 3;
constexpr std::size_t VATE_SIZE = 9;

// Flags of a value at a time stamp.
constexpr std::uint8_t VAT_NO_SAMPLE = 0x1;      // no usable sample at or before it
constexpr std::uint8_t VAT_HELD = 0x2;           // held or interpolated
constexpr std::uint8_t VAT_PASSED = 0x4;         // unusable samples passed over, or held at end

// Sample flags that make a sample unusable for a value at a time stamp.
constexpr std::uint32_t HIST_UNUSABLE_FLAGS = 0x40000060;

// History types of the requests: 0 (taken as numeric), 1, 2, 3, 6.
bool ngw_hist_type_ok(int type);
// The record type the point is read and exported as.
inline int ngw_hist_record_type(int type) { return type == 0 ? 1 : type; }

// ---- Elements and searches -------------------------------------------------------------------

// Fills an element from sample i of the export (the empty element when export is null);
// returns its size.
int put_hist_rec(const HistExportBuffer* exp, std::uint8_t* elem, int i, int type);
// Time of an element (-1 for the empty element), its flags word and, for points other than
// text, its value as a number (f64 for numeric, the state byte otherwise).
double hist_elem_time(const std::uint8_t* elem);
std::uint32_t hist_elem_flags(const std::uint8_t* elem);
double hist_elem_value(const std::uint8_t* elem, int type);

// The last sample with time at most t. Window [t - a, t] for a above 0, else [t, t - a]; then
// the rest of that day and the earlier day files, newest first. Returns the element's size.
// With passed given, only a usable sample counts (flags without HIST_UNUSABLE_FLAGS), and
// *passed tells whether unusable ones newer than it were passed over.
int getLeftBound(std::uint8_t* elem, int index, int type, double t, double a, std::uint32_t kind,
                 bool* passed = nullptr);
// The last sample with time below t (element size returned; value: its time, -1 when none).
int getHistBeforeTime(int index, int type, double t, std::uint32_t kind, std::uint8_t* elem,
                      double* time);
// The first sample with time above t (element size returned; time -1 when none); with passed
// given, the first usable one, as getLeftBound.
int getHistAfterTime(int index, int type, double t, std::uint32_t kind, std::uint8_t* elem,
                     double* time, bool* passed = nullptr);

// The failure of the last of those three searches: the historian's error or the reply status of
// the export that failed (the element is then the empty one), 0 when the search was answered,
// found or not.
int ngw_hist_bound_error();

// Days of the historian's day files (local midnights) before a day, newest first, or after
// it, oldest first. Returns the count; *list is malloc'ed (null when none), freed by the caller.
// -1 (and no list) when the historian's list of day files could not be had.
int buildListBefore(double day, double** list);
int buildListAfter(double day, double** list);

// ---- Time routines ---------------------------------------------------------------------------
// Now as a time stamp, to the nanosecond.
double hist_now();
// Local midnight of the day of t; t itself when it lies beyond the calendar or is no number.
double timeBegDay(double t);
// t as local "DD.MM.YYYY hh:mm:ss,mmm" (text of at least 40 bytes); returns text.
char* timeInString(char* text, double t);
// Local midnight of a menu item "DD.MM.YY..." (years 2000-2099); -1 when it is not a day.
double timeOn_DDMMYY(const char* item);

// ---- Exports ---------------------------------------------------------------------------------
// One export of [start, end] (count 0: the type's maximum), no step. Null on failure with
// *err the historian error (HistErrno, or the reply's failing status).
HistExportBuffer* ngw_hist_export(int index, int type, double start, double end, int count,
                                  std::uint32_t kind, int* err);
// Samples per export of the type: 150 for text, 1600 otherwise.
int ngw_hist_chunk(int type);

// ---- Handlers --------------------------------------------------------------------------------
void GetHistInfo(int sock);   // 80
void GetHistData(int sock);   // 81
void histAtTime(int sock);    // 86
