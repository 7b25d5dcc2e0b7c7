// Lockout: inhibits or releases the controls of one point and keeps the operator's reason in
// a text record "<type>-<record>" of the point's group; started for the point the operator
// picked (-D -G -R -T, -V display only).
#pragma once

#include "platform/gui/widgets.h"

extern int GnPendingInhibit;   // 1 inhibited, 0 released
extern char GszReason[201];    // CP866
extern int GnDisplayOnly;

int Init(int argc, char** argv);
int Setup(PtWidget_t* window, void* data, PtCallbackInfo_t* info);
// The reason record of the point: its text into reason (201 bytes) and the point's index, 0
// when there is none.
int ReadLockoutText(char* reason);
// Writes the reason record (created by the server when missing); the write's status, 0 when
// the point keeps none (its name too long for a record of its own, or the name taken by a
// record made for something else).
int WriteLockoutText(const char* reason);
// Deletes the reason record; the point's index when the request succeeded, else 0 (status, may
// be NULL, receives the delete request's status).
int DeleteLockoutText(int* status = nullptr);
PtWidget_t* LoOpenWindow();
