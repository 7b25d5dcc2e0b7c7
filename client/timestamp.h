// Time stamps (f64 seconds since 1970 UTC with millisecond resolution), local dates and
// daily file names, and the reading of TZ that marks the hour repeated when summer time ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// Time-zone state set by parse_TZ (offsets count west of Greenwich, as TZ writes them).
extern int TZ_WintSec;    // winter offset in seconds
extern int TZ_SumSec;     // summer offset in seconds
extern int TransWidth;    // length of the repeated hour in seconds
extern int MonthTrans;    // month 1-12 of the summer-to-winter change; 0 when no rule is known
extern int WeekNumb;      // week of that month, 1-5 (5 the last)
extern int WeekDay;       // 0 Sunday - 6 Saturday
extern int HourTransSec;  // local hour of the change (1-24), in seconds

// Days before each month: row 0 a common year, row 1 a leap year.
extern const uint16_t mon_yday[2][13];

// Time stamp of seconds and milliseconds; seconds 0 means now (milliseconds then ignored).
double TimeStamp(time_t seconds, int milliseconds);
// Whole seconds of a time stamp (truncated).
time_t TimeStamp2Sec(double stamp);
// Milliseconds of a time stamp, rounded to the nearest and kept within 0..999.
int TimeStamp2MSec(double stamp);

// Local date of *t (now when t is null): day 1-31, month 1-12, year as two digits for
// 1900-2099; each out pointer may be null. Returns the library's shared broken-down time
// (its year field reduced by 100 when the year was asked for and is 2000 or later).
struct tm* DayMonthYear(const time_t* t, int* day, int* month, int* year);
// Local hour 0-23 of *t (now when null).
int HourSinceMidnight(const time_t* t);
// Local midnight of the day of *t (now when null).
time_t SecsAtMidnight(const time_t* t);

// Six-digit daily file name "YYMMDD" of the local date of *t (now when null); buffer needs
// 7 bytes. Null when the buffer is null or too small.
char* HistDataFileName(const time_t* t, char* buffer, size_t size = 7);
// 0 when the history directory can be searched, made (mode 0777) when missing; else the error
// that stops it (ENOTDIR for a name that is no directory). A program with a window asks here
// before HistorianFile, which would end it without a word.
int HistorianDirError();
// "<history directory>/<daily file name>"; creates the history directory when missing and
// ends the program (status 1, message 28010 in the system error log) when it cannot
// (HistorianDirError). Null when the buffer is null or too small.
char* HistorianFile(const time_t* t, char* buffer, size_t size = 256);

// Reads TZ into the time-zone state: 0 when a summer-to-winter rule was found, else -1.
int parse_TZ();
// localtime of t, and *flag = 1 when t lies in the hour that repeats before the
// summer-to-winter change of its year, else 0 (flag may be null).
struct tm* LocTime(time_t t, int* flag);
// UTC time of the summer-to-winter change of the calendar year (e.g. 2024); 0 without a rule.
time_t UTC_transferSummerToWinter(int year);
