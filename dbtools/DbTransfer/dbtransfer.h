// DbTransfer: groups of the default server written to group text files (export, one file a
// group) and read back from them (import, adding records or deleting and replacing whole
// groups). The program's state, its frame (start-up, the two modes, the choosers, the start
// buttons) and the group text file's export and import.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/widgets.h"

constexpr int DBT_RECORD_MAX = 64000;
constexpr int DBT_NAME_MAX = 80;
constexpr int DBT_PATH_MAX = 1023;

// 0 import mode, 1 export mode.
extern int GnMode;
// The import switch: 0 add, 1 delete and replace.
extern int GnImpMode;
// A file or directory was chosen since the last start of work.
extern int GnSomethingSelected;
// Groups are chosen for export.
extern int GbSomethingToExport;
// A group chosen for export: its name (CP866) and its 1-based place in the list.
struct ExportGroup {
  std::string text;
  int pos = 0;
};
extern std::vector<ExportGroup> ExportGroupList;
extern char Export_Path[DBT_PATH_MAX + 1];
extern char GszFont[21];

// Start-up before the main window: suite start-up, the access check (level 128 and up, and
// below 240 no disable bit 0x8), the export directory and the saved font. 0 to go on; -1 for a
// refused user (a line 28030 in the system error log), who the program lets go with status 0.
int InitDbTransfer(int argc, char** argv);
// Set-up of the main window (ApLinkWindow): fonts, the import module in the pane.
int SetupDbTransfer(PtWidget_t* window, void* data, PtCallbackInfo_t* info);
// The File menu's choice by its tag: 'I' import mode, 'E' export mode, 'X' the end (the process
// ends unless exitAtEnd is false, for tests).
void FileChoice(const char* tag, bool exitAtEnd = true);

// The main window and a widget of it or of the module shown in its pane (after the set-up).
PtWidget_t* DbTransferWindow();
PtWidget_t* DbTransferWidget(const char* name);
// The progress window while a file is worked on, else null.
PtWidget_t* IEProgressWindow();

// The group text file. Export: the group's file "<Export_Path>/<group>.txt", written whole;
// 1 when written, 0 when it cannot be (a box with text 25000 and the path) or the server was
// lost on the way (a box with 30259; the file that was there stays as it was). Import: the file
// into the default server in the import mode GnImpMode; 1 when every record line was taken, 0
// when it cannot be opened or read (the box with 25000), has no version mark (a box with
// 30262), ended early at a write answered -14 (also a line in the system error log) or at a
// server not reached (a box with 30255 naming the file and the line's name), or records were
// refused (a box with 30258 and their number, the rest of the file read), or a line held a value
// its field cannot hold (a box with 30275 naming the values; that record is left as it was).
// The replace mode writes each record of the file over the server's record of that name, which
// keeps its index, every field the file does not carry, and what the plant owns (its value,
// time stamp and state as the server holds them at the import); once the whole file was read,
// the records of the file's groups and record types that the file does not hold are deleted.
// Reals are written so that they read back exactly: six decimals where those give the value
// back, else the shortest form that does.
int DoExport(const char* group);
struct ImportResult {
  int replaced = 0;  // existing records written over (the replace mode)
  int added = 0;     // records created
  int deleted = 0;   // records the file does not hold, deleted (the replace mode)
  // Values a field cannot hold, as "<record> (<field id>)<value>" (CP866): their records were
  // left as they were.
  std::vector<std::string> refused;
};
int DoImport(const char* path, ImportResult* result = nullptr);
