// DbForge: the database builder of a server (groups, record types, records and their fields).
#include "dbtools/DbForge/dbforge.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  ApInitialize(argc, argv);
  InitDbBuild(argc, argv);
  if (!ApLinkWindow(nullptr, "DbForge", SetupDbBuild, nullptr)) return 1;
  PtMainLoop();
  return 0;
}
