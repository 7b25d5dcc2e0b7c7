// IoStatus: the field-bus statistics of a server's I/O servers, one row per field bus,
// refreshed when the server's statistics change; reset, acknowledge and the I/O servers' own
// control menus.
#pragma once

#include "client/iosmgr.h"
#include "platform/gui/widgets.h"
#include "suite/dvllist.h"

constexpr int kIOSCells = 7;
constexpr int kIOSCellText = 82;

struct FieldBusRow {
  FieldBusRow* next;
  int row;                        // 0-based position in the list
  int iosId;
  char program[IOS_PROGRAM_MAX + 1];
  int position;                   // in the I/O server's statistics list
  FieldBusStats stats;
  DvlListCell cells[kIOSCells];
  char text[kIOSCells][3 * kIOSCellText];  // UTF-8 of at most 81 CP866 characters
};

extern unsigned GuCompareId;        // the I/O server shown alone, 0 for all
extern char GszIOSPattern[64];      // the selector's text
extern unsigned GuUpdateCount;      // the server's change counter last seen
extern FieldBusRow* GspRows;        // the rows in display order

int CheckIOSId(unsigned number);
void BuildIOSDataList();
void DisplayIOSData(int refresh);
int UpdateList(PtWidget_t* w = nullptr, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int DoIOSList(PtWidget_t* w = nullptr, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int ServerSel(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int IOSel(PtWidget_t* w = nullptr, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int ItemSelect(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int IOSControl(int iosId, int fieldBusId, int action);
int Reset(PtWidget_t* w = nullptr, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int AckAlm(PtWidget_t* w = nullptr, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
// Creates the window, runs the start-up and realizes it; null when it cannot be created.
PtWidget_t* IoStatusOpenWindow();
// The process end (replaceable: tests; must not return).
extern void (*GIoStatusExit)(int status);
