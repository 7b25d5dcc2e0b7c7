// PanelSmith: the mimic editor.
#include "mimic/editor/panelsmith.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  ApInitialize(argc, argv);
  InitDrawing();
  // The tool window belongs to the canvas window: it stays over the drawing the engineer
  // clicks into (it holds the editor's only menus).
  PtWidget_t* frame = ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);
  ApLinkWindow(frame, "Tools", InitTools, nullptr);
  PtMainLoop();
  PtExit(0);
  return 0;
}
