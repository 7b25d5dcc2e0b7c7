// DbTransfer: groups of the default server exported to group text files and imported back.
#include "dbtools/DbTransfer/dbtransfer.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  ApInitialize(argc, argv);
  if (InitDbTransfer(argc, argv) != 0) return 0;
  if (!ApLinkWindow(nullptr, "dbTransfer", SetupDbTransfer, nullptr)) return 1;
  PtMainLoop();
  return 0;
}
