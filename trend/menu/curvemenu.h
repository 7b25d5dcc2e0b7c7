// CurveMenu, the trend menu: one pop-up menu built from a dialog-list file of the trend root's
// Dial directory; the item chosen starts the trend viewer on the trend its tag names, or runs
// its command ("w[" command "]") in a terminal window, and the program ends.
#pragma once

#include "platform/gui/geometry.h"
#include "toolkit/qvargs.h"

struct PtWidget;
struct PtCallbackInfo_t;

// ---- Options (the option table cl_args, 9 entries) ----------------------------------------------
constexpr int CURVEMENU_OPTIONS = 9;
extern ClArg cl_args[CURVEMENU_OPTIONS];
extern char PhSrvrName[256];
extern PhPoint_t pos;  // -x -y: where the menu opens; -1 -1 at the last pointer press
extern char DialFile[49];
extern char MenuFont[49];
extern int OneOnly;  // cleared by -1: every viewer started gets -1 (one viewer per trend)
// Set until an item has been chosen: closing the menu then ends the program with status 0.
extern short ExitWhenUnrealized;
// The menu of this run.
extern PtWidget* TrendMenu;
// Puts every option back to its default (tests start the program more than once).
void reset_curvemenu_options();

// The program to run a terminal item in: DOVREL_TERMINAL when set, else "xterm".
const char* terminal_program();
// Runs an item: a terminal command ("w[...]") waited for, or the viewer on the trend tag, not
// waited for. pointer: where a terminal opens (NULL: 10,10). 0, or 1 when the program could not
// be started or the terminal ended with 255.
int process_item(const char* tag, const PhPoint_t* pointer);
// The menu's item callback: runs the item and ends the process with its result.
int menu_cb(PtWidget* item, void* data, PtCallbackInfo_t* info);
// The menu's unrealize callback: the menu closed without a choice ends the process with 0.
int unrealized_cb(PtWidget* menu, void* data, PtCallbackInfo_t* info);

// The program: 1 start-up failure; otherwise it ends from the menu's callbacks.
int curvemenu_main(int argc, char** argv);
