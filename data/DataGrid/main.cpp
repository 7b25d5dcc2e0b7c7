// DataGrid: the live table of a server's records.
//   DataGrid [-D server] [-G group] [-I session]
#include "data/DataGrid/datagrid.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  if (!InitDataGrid(argc, argv)) return -1;
  if (!DgOpenWindow()) return 1;
  PtMainLoop();
  return 0;
}
