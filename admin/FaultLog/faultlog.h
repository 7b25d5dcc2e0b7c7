// FaultLog: the node's system error log (FaultLog_old.dat, then FaultLog.dat, in the system
// data directory), one list item per 240-byte record, oldest first; Clear empties both files.
// The Clear button is red while the log holds lines.
#pragma once

#include "platform/gui/widgets.h"

constexpr PgColor_t kFaultLogFilled = 0xFF0000;  // Clear's fill while the log holds lines
constexpr PgColor_t kFaultLogEmpty = 0xC0C0C0;

// The window "base" created and set up (InitDisp), realized; null when it cannot be created.
PtWidget_t* FaultLogOpenWindow();
// The window's set-up: the saved Clear text, the program name, the font, the list.
int InitDisp(PtWidget_t* window, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
// Fills the list from the two files.
void BuildList();
// Empties both files and the list; refused with a box below the level of the administration
// actions (128) or without a server to ask.
int ClearLog(PtWidget_t* widget = nullptr, void* data = nullptr,
             PtCallbackInfo_t* info = nullptr);
// Whether the user logged in at this node may clear the log.
int FaultLogMayClear();
int WindowOp(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// Whether the log held lines when it was last read or cleared.
int FaultLogHoldsLines();
// The process end of the close event (replaceable: tests).
extern void (*GFaultLogExit)(int status);
