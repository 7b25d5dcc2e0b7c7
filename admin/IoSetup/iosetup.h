// IoSetup: the I/O server table of a database server: which program runs in each slot, with
// which command line and description, started or stopped; the table is saved by the server
// when the engineer agrees on leaving.
#pragma once

#include "client/iosmgr.h"
#include "platform/gui/widgets.h"

constexpr int kIOSArgsField = 80;     // the dialog's argument field
constexpr int kIOSDescField = 30;     // the dialog's description field

struct IoSetupSettings {
  int idServer, nameServer, description, state;  // [Columns]
  int min, resize, help, width, height, x, y;    // [Window]
};

extern char GszIOSDir[512];           // <root>/IOServers
extern IOSConfigRecord GstTempRec;    // the record being edited
extern int GbDataChanged;             // a change was sent to the server
extern int GbDialog;                  // edit dialog: 0 open, 1 applied, -1 cancelled
extern IoSetupSettings GstSettings;
extern int GnConfigOpened;            // the settings file was read

// The settings file System/IoSetup.ini: 1 when it was read, 0 when the built-ins hold.
int get_config_file();
void set_parameters(PtWidget_t* window);
// Writes the header widths and window size when they changed: 1 written, 0 unchanged, -1
// the file could not be written (it stays as it was).
int close_win();
// Fetches the table and shows it.
void DisplayData();
// A slot chosen (1-255): its menu, or the edit dialog of a free slot.
void SlotChosen(int slot);
// The edit dialog of a slot, run modally until Apply, Cancel or its close.
void EditSlot(int slot);
int IOSFileSel(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
int IOSHelp(PtWidget_t* w = nullptr, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int IOSParams(PtWidget_t* w = nullptr, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
// The parameter tools started that still run; those that ended are collected first (a timer
// collects them too while any runs).
int IoSetupToolsRunning();
// Leaving: the question whether the server shall save its table, then the settings saved and
// the end. Returns only when the user stays (Cancel, Escape or a save refused or failed).
void IoSetupLeave();
// Creates the window, runs the start-up and realizes it; null when it cannot be created.
PtWidget_t* IoSetupOpenWindow();
// The process end (replaceable: tests; must not return).
extern void (*GIoSetupExit)(int status);
