// ClockSet: a super-user enters a new date and time for this node or for all active nodes; the
// clock script (TimeAlign unless -c names another) is run with the new time and the scope.
//   ClockSet [-m] [-a] [-q] [-F] [-c script]
#pragma once

#include <string>

#include "platform/gui/widgets.h"

constexpr int kScriptNameMax = 48;
constexpr int kConfirmSeconds = 900;   // a change further than this is asked first

extern int AllNodes;          // 1 all active nodes, 0 this node (-a)
extern int QuitOnLostFocus;   // the program ends when its window loses the focus (-q clears)
extern int ForceFront;        // the window stays in front (-F)
extern char ScriptName[kScriptNameMax + 1];
extern int DialogActive;      // a question box is open

// The start: options, attachment, the level check (below 240: the end with -1), the font.
// 0, or 2 when the font cannot be had.
int init_date_time(int argc, char** argv);
// Creates, sets up (setup_date_time) and realizes the window; null when it cannot be created.
PtWidget_t* ClockSetOpenWindow();
int setup_date_time(PtWidget_t* window, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int scope_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int apply_cb(PtWidget_t* widget = nullptr, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int lost_focus_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// The script's argv for a local time and scope: script, day, month, year (two digits), hour,
// minute, second, scope; words in store (8 x 64 bytes).
void ClockSetCommand(const struct tm& local, int scope, char store[8][64], char* argv[9]);
// The path the script runs from: as given with a "/", else found in PATH, else in the
// program directory.
std::string ClockSetScriptPath(const char* name);
// The process end (replaceable: tests; must not return).
extern void (*GClockExit)(int status);
