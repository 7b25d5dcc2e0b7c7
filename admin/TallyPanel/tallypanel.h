// TallyPanel: the twelve totals of one accumulator point, refreshed every second.
//   TallyPanel -D server -G group -R record -T type
#pragma once

#include "platform/gui/widgets.h"

constexpr int kTallyValues = 12;
constexpr int kTallyValuesOffset = 348;     // the twelve f64 totals in the record
constexpr int kTallyServerMax = 12;
constexpr int kTallyNameMax = 80;

// The point of the command line (defaults "Server", "Group", "Record", 4).
extern char GszTallyServer[kTallyServerMax + 1];
extern char GszTallyGroup[kTallyNameMax + 1];
extern char GszTallyRecord[kTallyNameMax + 1];
extern int GnTallyType;
// The record's index once found (0 before), and the values last shown.
extern unsigned short GnTallyIndex;
extern double GdTallyValues[kTallyValues];

// Parses -D -G -R -T; a value longer than its field is kept whole so that the set-up refuses
// it. 0, or -1 for an unknown option or a missing value.
int TallyPanelInit(int argc, char** argv);
// The window's set-up: the names, the type check, the attachment, the first read. Ends the
// process (GTallyExit) on every failure.
int TallyPanelVal(PtWidget_t* window, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int TallyPanelTimer(PtWidget_t* widget = nullptr, void* data = nullptr,
                    PtCallbackInfo_t* info = nullptr);
// Creates, sets up and realizes the window; null when it cannot be created.
PtWidget_t* TallyPanelOpenWindow();
// The process end (replaceable: tests; must not return).
extern void (*GTallyExit)(int status);
