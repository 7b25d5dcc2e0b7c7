// PanelSmith: the mimic editor.
#include "mimic/editor/panelsmith.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  ApInitialize(argc, argv);
  InitDrawing();
  ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);
  ApLinkWindow(nullptr, "Tools", InitTools, nullptr);
  PtMainLoop();
  PtExit(0);
  return 0;
}
