// ReportView's parts among themselves.
#pragma once

#include <string>

// The height of a report row in the report font.
int ReportLineHeight();
// The pager's maximum := the page count, its suffix " ИЗ   <count>"; the bar laid out again.
void SetPagerCount();
void LayoutBar();
extern char BlankLine[];
// Whether -F gave a name.
int& crt_name_given();
