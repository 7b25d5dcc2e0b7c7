// RecipePanel: the operators' recipe loader. A small window shows the header of one recipe
// (file, description, records, access level, nodes, last save and load) and runs the recipe
// on Apply; the file is read afresh at each Apply and the load recorded in its header.
//   RecipePanel [-f recipe] [-1] [-X] [Photon window options -s -x -y -h -w -S]
// -1 allows several instances; -X ends the program when its window loses the focus while no
// menu or dialog of it is open.
#pragma once

#include <string>

#include "platform/gui/widgets.h"

extern int QuitOnLostFocus;   // -X
extern int DialogActive;      // a menu or dialog of the program is open
extern char GszFont[20];

// Start-up before the window. true: open the window; false: end with *status (the reasons
// have been shown and printed).
bool RecpLInit(int argc, char** argv, int* status);
// The window from the program's picture, set up and realized; null when it cannot be made.
PtWidget_t* RecpLOpenWindow();
int RecpLSetup(PtWidget_t* window, void* data, PtCallbackInfo_t* info);

int recp_file_menu_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int recp_apply_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int recp_cancel_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int main_window_lost_focus_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int main_window_event_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// A message on the program's registered channel: a wake-up from a second start brings the
// window to the front; anything else is refused.
void nonphoton_msg_cb(void* msg, int rcvid, const struct _msg_info* info, void* data);

struct RecipeHeader;
void update_hdr_display(const RecipeHeader* recipe);
// The allowed nodes 1 to 256 of a node bitmap, ascending, separated by ","; "" for none.
std::string create_nodes_string(const unsigned char nodes[32]);

// How the program ends (PtExit; tests record it instead).
extern void (*RecpLExit)(int status);
