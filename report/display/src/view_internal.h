// ReportView's parts among themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "report/display/reportview.h"

// The height of a report row in the report font.
int ReportLineHeight();
// The pager's maximum := the page count, its suffix " ИЗ   <count>"; the bar laid out again.
void SetPagerCount();
void LayoutBar();
extern char BlankLine[];
// Whether -F gave a name.
int& crt_name_given();

// ---- the item engine's pieces (items.cpp), shared with history and calculation items ----
struct dyn_header;
struct ReportForm;
// Bytes read of a record by its type; the record read last.
extern const int RecSize[5];
extern uint8_t Db_record[64000];
// Bytes to read of a record of the type: RecSize, bounded by the record's size on the server.
int RecReadSize(int type);
// A UTF-8 text of the last record read cut to width characters (CP866 counts one byte a
// character).
std::string CutText(size_t offset, size_t size, int width);
// A value in the item's number format.
std::string Number(const dyn_header& d, double v);
// Date and time parts of t by the item's masks, each followed by a blank; ms: the
// milliseconds shown by the formats that have them. The lengths of both parts when asked.
std::string DateTimeParts(const dyn_header& d, double t, int ms, int* date_len, int* time_len);
// A label of the item on line with its record; null when the line has no row. Sized, it is
// as wide as width letters 'O', or as its text where that is wider. When it cannot be created
// the failure text is shown and the process ends.
PtWidget_t* ItemLabel(int line, const dyn_header& d, const std::string& text, bool sized,
                      long fill, const rpt_point& point, long color = 0x000000,
                      const char* failure = "Error create 1");
// A history item of the point of this index (history.cpp).
void HistoryItem(const dyn_header& d, int index);
// The calculation items of the form, in file order (calc.cpp).
void CalcItems(const ReportForm& form);
// The running result of the calculations: it lives for the whole process.
extern float result;
