// ReportView: computes one report from its form for one reference time, shows it page by
// page, and writes it as a text report file. The program's parts share the names below; the
// program itself is ReportViewInit followed by the event loop (main.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/widgets.h"
#include "report/form/form.h"

// ---- settings from the command line ----
extern char crt_name[40];      // report name (the form's directory)
extern int32_t Tloc;           // reference time of the report
extern int Begin;              // history windows begin at Tloc (else end there)
extern int Oper;               // operative mode
extern int PULT;               // the name on the command line is CP866
extern int DISPL;              // show the window
extern int print;              // print the report
extern int print_deb;          // printer selection before printing
extern int text_file;          // write a text report file
extern int text_format;        // 0 ask, 1 CP866, 2 UTF-8, 3 CSV
extern char GszServerName[50];

// ---- page geometry (from the form's string) ----
constexpr int kMaxLines = 10000;
extern int16_t NUM_PAGE;
extern char Font[20];
extern int16_t Title_lines, REPORT_PAGE, Subtitle_lines;
extern int32_t LEN_STRING;
extern PhDim_t dim_area;
extern int Page_border;
extern int Max_Line;
// The form's files and the text reports' base path, as long as a path may be.
constexpr int kPathSize = 4096;
extern char StringFileName[kPathSize], DynFileName[kPathSize], ReportFileBase[kPathSize];

// ---- widgets ----
extern PtWidget_t* window;
extern PtWidget_t* Pager_wdg;
extern PtWidget_t* PagePane;
extern PtWidget_t *WndPaneMain[MaxPage], *ReportPage_wdg[MaxPage], *Blank_wdg[MaxPage];
extern PtWidget_t *Parent_wdg[kMaxLines], *String_wdg[kMaxLines];

// The record every item label carries as its user data.
struct rpt_point {
  uint8_t column;
  int32_t x;
  float value;
  int16_t samples;
  int32_t date_len;
  int32_t time_len;
};
// The label's record, or null for a row's blank label.
const rpt_point* LabelPoint(PtWidget_t* label);

// How the process ends; tests replace it.
extern void (*ViewExit)(int status);

// ---- pages and rows ----
// Reads the page geometry of the form name and builds its pages. 0, or the exit status when
// the form cannot be read (after its message).
int PictOpen(int argc, const char* name);
void DrawReportPage(int page);
int addpage();
// Removes the pages after the last one that holds a body item.
void RemoveTrailingPages();
// The row containers of page p in line order: title, body, subtitle rows.
template <typename F>
void ForPageRows(int p, F f) {
  const int band = Title_lines + Subtitle_lines;
  for (int l = 0; l < Title_lines; ++l) f(Page_border + p * band + l);
  for (int l = 0; l < REPORT_PAGE; ++l) f(p * REPORT_PAGE + l);
  for (int l = 0; l < Subtitle_lines; ++l) f(Page_border + p * band + Title_lines + l);
}

// ---- items ----
// Computes the items of the form into the pages. 0, or the exit status of a file error.
int OpenDyns();
// The date/time text of a date/time item (date mask, time mask) for now.
void MakeTime(int date_mask, int time_mask, char* out, int size);

// ---- text report files ----
void CreateReportFile866();
void CreateReportFileUTF8();
void CreateReportFileCSV();
// The path of a report file written now with the suffix format.
std::string ReportFilePath(const char* suffix_format);
// One CSV line of the cells (label texts in CP866 with their records, in walking order).
// Returns the whole line without its line end, empty for a row without labels.
struct CsvCell {
  const char* text;
  rpt_point point;
};
std::string CsvLine(const CsvCell* cells, int count);

// ---- printing ----
// Prints every page on the print context of the process (the frame's print mode).
void SetContext();
// Creates the print context on the default printer, realizes the window and prints: 0, or -1
// when the print job cannot be started.
int PrintReport();

// ---- the frame ----
constexpr int kViewRunning = 1000;
// Start-up to the event loop: kViewRunning when the window is up, else the exit status.
int ReportViewInit(int argc, char** argv);
// Clears the process state (tests run the program more than once).
void ReportViewReset();
int Move_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int ToBack_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int Window_op_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// Asks for the text format (messages 27184-27187); 1-3, or 0 when closed.
int AskTextFormat();
