// PixelEdit, the bitmap symbol editor.
#include "mimic/symbols/pixeledit.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  if (PixelEdit_init(argc, argv) != 0) return 1;
  // Reached only when both set-up calls returned 0; events are handled from here on.
  PtMainLoop();
  PtExit(0);
}
