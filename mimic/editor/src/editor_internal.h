// What PanelSmith's parts share among themselves.
#pragma once

#include <string>

#include "mimic/editor/panelsmith.h"

namespace ps {

std::string Utf8(const char* cp866);
std::string Msg(int number);
void SetCursor(long cursor);
// The RGB colour selector on a colour with the title text; -2 when cancelled.
int ChooseColour(int title, int colour);
void ShowColour(const char* patch, uint32_t colour);
void ShowNumber(const char* name, long value);
void ShowState(const char* name, int on);
void ShowText(const char* name, const char* utf8);
void AttachToolsCallbacks(PtWidget_t* tools);
// Runs events until the dialog result is set, then destroys the window.
void ModalWait(PtWidget_t* window);
// Loads the dynamic-type table.
void LoadDynTypes();
// The windows are gone (tests).
void ForgetWindows();
// The grid settings as the object engine takes them.
GridSettings Grid();
// Snaps a point to the grid in force.
void Snap(PhPoint_t* p);
// Clears every selection flag of the drawing.
void ClearSelection();
// Makes the canvas's region the draw target; without a canvas window (off-screen) the current
// draw context stays.
void CanvasContext();
// Draws the dashed frame around a rectangle.
void DashedFrame(const PhRect_t& r);
// The readout of a point without size.
void ReadoutPoint(PhPoint_t p);

}  // namespace ps
