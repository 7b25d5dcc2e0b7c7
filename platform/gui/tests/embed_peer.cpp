// gui_embed_peer <parent id> <x> <y> <w> <h>: the second process of the embedding tests: a red
// region at x, y of the window another process knows as parent id, until it is killed.
#include <cstdlib>

#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  PtInit("gui_embed_peer");
  const PhArea_t area{{static_cast<short>(atoi(argv[2])), static_cast<short>(atoi(argv[3]))},
                      {static_cast<unsigned short>(atoi(argv[4])), static_cast<unsigned short>(atoi(argv[5]))}};
  PtArg_t a[3];
  PtSetArg(&a[0], Pt_ARG_REGION_PARENT, strtol(argv[1], nullptr, 10), 0);
  PtSetArg(&a[1], Pt_ARG_AREA, &area, 0);
  PtSetArg(&a[2], Pt_ARG_FILL_COLOR, 0xFF0000L, 0);
  PtWidget_t* region = PtCreateWidget(PtRegion, Pt_NO_PARENT, 3, a);
  if (!region) return 1;
  PtRealizeWidget(region);
  PtMainLoop();
  return 0;
}
