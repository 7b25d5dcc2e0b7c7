// DialogSmith: the editor of one dialog-list file of the dialog directory.
//   DialogSmith [-m] [-P run] [-p root] [-f file] [-C] [-c] [-D n] [-h] [-d type] [-i flags]
//               [-t seed] [-T tagfile] [-q]
// The items are edited as a column of numbered text fields with their tags; the file is
// written back one item a line through the File menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/widgets.h"

constexpr int kDialItems = 200;
constexpr int kDialText = 40;
constexpr int kDialFileMax = 48;
constexpr int kDialLevel = 128;  // editors' threshold: dialog files name programs to start

struct DItem {
  char text[kDialText + 1];   // visible text
  char tag[kDialText + 1];    // text tag
  std::int32_t num;           // numeric tag
  PtWidget_t* numw;           // the row's widgets
  PtWidget_t* textw;
  PtWidget_t* tagw;
};

extern DItem DItems[kDialItems];
extern int ItemCount;
extern char Title[kDialText + 1];
extern char DialFile[kDialFileMax + 1];
extern char TagDialFile[kDialFileMax + 1];
extern char DialDir[256];        // the dialog directory
// Options.
extern int NamedFileOnly, CreateFile, NoTagDisplay, QuitOnLostFocus;
extern short DispItemCount, TagType, TagFlags, nTagSeed;

// Reads at most max items of path: their number; 0 when none, -1 when the file cannot be
// opened (error text 25001 in PW_err_msg for both). The file's layout is kept with the items:
// the line breaks, the title, the markers the editor does not show and the items after the
// 200th are written back by put_dial_contents as they were read.
int get_dial_contents(const char* path, int max);
// Writes the first count items (temporary file, rename), an unchanged item as it was read,
// the items read beyond count as they were: the number of shown items written, -1 with error
// text 25002 when the file cannot be written.
int put_dial_contents(const char* path, int count);
// Whether an item's text (tag false) or tag (tag true) as read does not fit its field (over
// 40 characters, or split by a line break): the field is shown cut and cannot be edited.
bool DialItemKept(int index, bool tag);
// A new unnamed file of count items (0: 200).
void init_new_dialog_file(int count);

// Start-up before the window: options, attachment, access, directories, the file. Ends the
// process (GDialExit) on every failure.
int eddial_init(int argc, char** argv);
// Creates the window with its rows and realizes it; null when it cannot be created.
PtWidget_t* DialogSmithOpenWindow();
// (Re)creates the rows from the templates.
void disp_dialog_file(int rebuild);
// The File menu's choice ("NEW", "SAVE", "RESET", "EXIT"; others do nothing).
void DialFileAction(const char* tag);
int file_menu_button_cb(PtWidget_t* button, void* data = nullptr,
                        PtCallbackInfo_t* info = nullptr);
// The process end (replaceable: tests; must not return).
extern void (*GDialExit)(int status);
