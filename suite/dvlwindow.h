// The size of a suite program's window of fixed layout.
#pragma once

#include "platform/gui/widgets.h"

// A window of fixed layout (a dialog, a display of fields) cannot be made smaller than what it
// shows: its least size shows every widget of it whole as placed (timers aside), with the margin
// the first keeps (PtWindowShownSize, PtWindowLeastSize). Asked once the widgets are placed (the
// fonts arranged). 0, or -1 for a widget that is no window.
int DvlKeepWindowWhole(PtWidget_t* window);
