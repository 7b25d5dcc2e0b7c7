// The modal file selection dialog of the programs that open and save files: a directory tree
// with its files, the name field, Apply and Cancel, built from the picture
// "Qvfile_select_window.wgtd" of the installation's Pict directory.
#pragma once

#include "platform/gui/geometry.h"

struct PtWidget;
typedef struct PtWidget PtWidget_t;
struct PtCallbackInfo_t;

// Chooses a file over parent. dir (256 bytes) holds the start directory and name (49 bytes)
// the proposed name; when applied they hold the directory (without a trailing '/') and the
// name chosen. root: a pattern of the names shown when it holds '*', '?' or '[' (directories
// are always shown), else when non-empty the directory the tree stays within. columns: the
// selector's columns ("nkd" when NULL or empty). title NULL or "": text 25527 for mode 'r'
// or 'R' (open), 25526 for 's' or 'S' (save). With name_fixed the name can be typed (text
// 25259 says so); without, it comes from picking a file. position NULL: at the pointer.
// 1 applied, 0 cancelled, closed or refused (no dir or name buffer, an empty dir, a dialog
// already open), -1 when the picture cannot be loaded (text 25000 in PW_err_msg).
int disp_file_select_dial(PtWidget_t* parent, const char* picture, const char* title,
                          const PhPoint_t* position, char* dir, char* name, const char* root,
                          const char* columns, int mode, int name_fixed);

// 1 when name is a plain file name (not empty, no '/', neither "." nor ".."); blocks and greys
// Apply for any other name and frees it otherwise. A name chosen here never leaves the
// directory the dialog shows.
int check_for_valid_fname(const char* name);

// True when name names a file inside its directory: not empty, without '/', neither "." nor
// "..". Callers that write a file under a name given to them check it with this.
bool qv_plain_file_name(const char* name);
