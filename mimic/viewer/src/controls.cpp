// The operator's controls, the action links and the object context menu: what the window's
// events call.
#include "mimic/viewer/panelview.h"

void SetDynControlList() {}
void SetCursorForPlace(int, int, int) {}
int ProcessClick() { return 0; }
int ProcessKey(int) { return 0; }
void setup_add_gob_menu() {}
void add_gob_menu() {}
int StartTrend(const char*, int, int, int, int) { return -1; }
void UpdateBuddyGobs(Gob*) {}
