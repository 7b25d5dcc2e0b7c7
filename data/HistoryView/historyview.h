// HistoryView: a record's stored history as a table of time and value, read page by page
// forward and back from a chosen day and time of day, and CurveWatch started over a span.
//
// src/pages.cpp: the chosen record's field, the rows, reading pages with the page history,
// the row texts, the balloon of text values and the trend start. src/frame.cpp: options,
// settings file, the window, server, day and time choices. src/db_tree.cpp: the record tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/widgets.h"
#include "toolkit/qvdbsel.h"
#include "toolkit/qvfield.h"

// ---- pages ----

constexpr int HV_MAX_PAGES = 100;
constexpr int HV_SCROLL_HEIGHT = 841;  // the scrolled area's height

struct PrevPage {
  int16_t page;       // 1-100, 0 not in use
  double first;       // time of the page's first sample
  double last;        // time of its last sample
  int16_t count;
  // Samples stored at one time may run over a page's end. A page read from the time of the
  // sample it starts with passes over the samples of that time the pages before showed; these
  // count them, so that no sample is shown twice and a run longer than a page is read through.
  int32_t skip;         // samples at `first` shown before this page
  int32_t shownAtLast;  // samples at `last` shown on this page and before it
};

struct HDataEntry {
  PtWidget_t* time;
  PtWidget_t* value;
  int row;
};

extern DbSelectInfo CurrDBRec;
extern QvField* Fld;
extern RtrvParams Rtrv;
extern PrevPage PrevPageArr[HV_MAX_PAGES];
extern int16_t PrevPageNum;
extern int16_t NewRequest;
extern std::vector<HDataEntry> HDataArr;
extern int16_t DispCount;
extern double CurrDate, CurrTime;
extern int ShowMSECS, FlagHiSp;
extern int GnHour, GnMin;
extern char GszFont[20];

// The row pitch and count for a template of height h, border b and font factor f.
void HvRowLayout(int height, int border, double factor, int* pitch, int* rows);
int assign_fld_data_structs();
int create_data_display();
int get_data(int direction);
void update_data_display(int n);
void clear_page_history();  // the page history cleared and the rows hidden
// The value text of sample i (UTF-8) and its colour.
std::string HvValueText(int i, long* colour);
PtWidget_t* inflate_value_balloon(PtWidget_t* window, PtWidget_t* widget, int position,
                                  const char* text, const char* font, PgColor_t fill, PgColor_t colour);
// The argument vector of CurveWatch for the chosen record (empty without a field).
std::vector<std::string> HvTrendArgs();
int trend_view(PtWidget_t* = nullptr, void* = nullptr, PtCallbackInfo_t* = nullptr);

// ---- frame ----

struct HvSettings {
  int tree, values;                          // [Columns]
  int min, max, resize, help, width, height, x, y;  // [Window]
};
extern HvSettings GstHvSettings;
extern int GnConfigRead;
extern char CurrSrvr[81], CurrGroup[81], CurrRecord[81];
extern int CurrTypeRecord;
extern int HvCloseOnFocusLoss;
extern PtWidget_t* HvWindow;

// How the program ends (status): by default the process exits. Tests replace it.
extern void (*HvEndProgram)(int status);

int hist_view_init(int argc, char** argv);
void get_config_file();
// Writes the window's sizes into HistoryView.ini when they changed: 0; -1 when the file could
// not be written (it stays as it was; told on the console and in the system error log).
int close_win();
PtWidget_t* HvOpenWindow();
void change_server(const char* name);
int convert_hfile_to_double_time(const char* name, double* time);
int convert_time_str_to_double_time(const char* text, double* seconds);
void hv_reset();  // process state back to the start (tests)

// ---- tree ----

struct DbListData {
  int32_t tag;           // 'R'
  int16_t type;
  void* group;           // tree items
  void* typeItem;
  int16_t highSpeed;
  DbListData* next;
};
// Builds the record tree of the server's historised records. False when a menu of the server
// could not be had (the tree then holds what was read), with why in words (CP866) in *reason;
// *retry is then whether building it again may give more (the groups not had from a server not
// reached or busy).
bool BuildDynTree(const char* server, std::string* reason = nullptr, bool* retry = nullptr);
void free_dblist_data_list();
int dbrec_selection_cb(PtWidget_t* tree, void* data, PtCallbackInfo_t* info);
// The tree's widget (set by the window).
extern PtWidget_t* HvTree;
