// Time texts with milliseconds, typed dates and times read back and checked against a mask,
// the time components for a picker, month names and the real-time clock.
//
// Times are seconds since 1970 in local time: whole seconds (time_t) or a double with the
// milliseconds as fraction. Failures return 0 and leave a readable text in PW_err_msg.
#pragma once

#include <cstdint>
#include <ctime>

// Components of a typed time; an order array holds 7 of these, entry i naming the component of
// the i-th number of a text.
enum TimeComponent {
  TC_DAY = 0,
  TC_MONTH = 1,
  TC_YEAR = 2,
  TC_HOUR = 3,
  TC_MINUTE = 4,
  TC_SECOND = 5,
  TC_MILLISECONDS = 6,
};
constexpr int TIME_COMPONENTS = 7;

// Month lengths, [leap][month 1-12] after a leading 0.
extern const unsigned char daytab[2][13];
// Leap year by the number as typed: 0, or divisible by 4 and not by 100 unless by 400.
int Qv_is_leap_year(int year);

// Heap copies of the locale's month names ("%h" and "%B"), built on first use.
extern char* QvAbbrMonthName[12];
extern char* QvFullMonthName[12];

// Formats seconds (local time) with strftime, then writes the milliseconds over the first run
// of fill ('t' when 0) that stands in format as literal text: "ttt" all three digits, "tt"
// hundreds and tens, "t" tenths. format NULL or "" is "%d/%m/%y %H:%M:%S.ttt"; size counts
// the terminator. Returns the length of the text.
int Qvstrftime(char* buf, uint16_t size, const char* format, char fill, time_t seconds,
               int milliseconds);
// The same for double seconds (milliseconds truncated).
int Qvdstrftime(char* buf, uint16_t size, const char* format, char fill, double time);
// Reserved; always -1.0.
double Qvscanftime();

// Reads day, month, year and optionally hour, minute and seconds with fraction (single
// characters between the numbers, 3 to 6 numbers). 1 with the local time into *time (when
// given), else 0 with text 25035.
int get_double_time(const char* text, double* time);
// Up to 7 integers assigned by order (NULL: as get_double_time). Local time, or 0.0 with
// text 25035.
double get_double_time2(const char* text, const int* order);
// Exactly day, month, year, hour, minute, second: the local time_t, or 0 with text 25035.
time_t get_long_time(const char* text);

// Checks text against a date and time mask (NULL or "": "DD/MM/YY hh:mm:ss.ttt"). Returns the
// number of mask groups (1-7) when valid, else 0 with text 25018 (bad mask) or 25035 (bad text)
// in PW_err_msg. order (7 entries, may be NULL) receives the component of each mask group.
int check_date_time_string(const char* text, const char* mask, int* order);

// Dialog-list text of the seven components into buf (size bytes), or into a new 641-byte
// buffer the caller frees when buf is NULL. separator 0 is ';'. tag_mode 1 tags each item with
// its index, other non-zero modes with the component's letter, 0 not at all. NULL when a
// buffer is given with size 0.
char* Qvmake_time_component_dial(char* buf, int size, char separator, int tag_mode);

// Builds the month name arrays when both are still empty.
void Qvcreate_month_name_arrays();
// Month 1-12 whose name (abbreviated when abbreviated is non-zero) equals name ignoring case;
// 0 when none matches or name is NULL or empty.
int Qvget_month_number_from_name(const char* name, int16_t abbreviated);
// The name of month 1-12, NULL outside.
const char* Qvget_month_name_from_number(int number, int16_t abbreviated);

// The current real time as double seconds.
double Qvdtime();
