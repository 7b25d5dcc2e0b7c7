// ReportRun: the operator chooses a report from the list (or names it with -F), sets the time
// it is made for and its outputs in the time dialog, and ReportRun replaces itself with
// ReportView. The program is ReportRunInit followed by the event loop (main.cpp).
#pragma once

#include <ctime>

#include "platform/gui/widgets.h"

extern char name_crt[40];  // the chosen report
extern time_t set_time;    // the chosen time
extern time_t cur_time;    // the time in the fields
extern PtWidget_t* Run_window;

// How the process ends and how ReportView replaces it; tests replace both. ReportExec returns
// only when the program cannot be run (-1).
extern void (*RunExit)(int status);
extern int (*ReportExec)(const char* path, char* const argv[]);

void base_setup();
int Window_op_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// The report list in the window; the exit status when the report directory cannot be read,
// else -1000.
int DrawCrtList();
int Crt_render_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// The time dialog of the report name in the window.
void SetDate(const char* name);
int DateBlank(const char* picture);
void InitDateBlank();
int NumChange_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int DateButton_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// The dialog's widget of a role ("SGR", "Year", "set", "a", ...); null when it has none.
PtWidget_t* DateWidget(const char* role);

constexpr int kRunRunning = 1000;
// Start-up to the event loop: kRunRunning when the window is up, else the exit status.
int ReportRunInit(int argc, char** argv);
// Clears the process state (tests run the program more than once).
void ReportRunReset();
