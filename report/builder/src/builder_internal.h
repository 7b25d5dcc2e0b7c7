// Helpers shared by the sources of ReportSmith.
#pragma once

#include "report/builder/reportsmith.h"

// Set while a calculation item is edited.
extern int calc_mode;

// The form's geometry as the form files hold it.
FormHeader CurrentHeader();
// Takes a header's geometry (also the derived values and the line texts).
void ApplyHeader(const FormHeader& h);
// Height of a line row in Font.
int LineHeight();
// Width of a text in Font, 0 for an unknown font.
int FontTextWidth(const char* text);
inline int PfTextWidthOrZero(const char* text) { return FontTextWidth(text); }

// Shows page p alone in the page area; makes p the current page with editable line texts.
void ShowPage(int p);
void GoToPage(int p);

// Pointer handlers of the lines and items: line mode, object mode, placing and editing
// items act through them.
int ClickPoint_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int ClickNumLine_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int ClickText_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int ClickLine(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int SelectLine_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int ClickTime(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);

// The calculation entries an item widget carries (at most 100); how many.
int ItemCalcEntries(PtWidget_t* widget, calc_entry* out);
