// AlarmGate: enables or disables the alarm processing of one point and logs the operator
// event; started for the point the operator picked (-D -G -R -T, -P password, -X stay).
#pragma once

#include "platform/gui/widgets.h"

extern int QuitOnLostFocus;
extern int DialogActive;
extern int GnPendingDisable;   // the pending choice: 1 disable, 0 enable

int Init(int argc, char** argv);
int Setup(PtWidget_t* window, void* data, PtCallbackInfo_t* info);
// Reads with lock and writes back the point's record with the alarm state changed; 1, or the
// status of the read or the write that failed.
int SetFlags(const char* server, int type, int index, int disable);
// The window from the program's picture, set up and realized (null when it cannot be made).
PtWidget_t* AgOpenWindow();
