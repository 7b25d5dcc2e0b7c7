// Renders DbTransfer's window on the demo plant to the PNG file given as the last argument:
// the import mode with its chooser on two files exported into the database directory, or (--export) the export mode
// with two groups chosen.
#include <cstdio>
#include <cstring>
#include <string>

#include "dbtools/DbTransfer/tools/transfer_fixture.h"
#include "platform/gui/testing.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  bool exportMode = argc >= 3 && std::strcmp(argv[1], "--export") == 0;
  if (PtInit("DbTransfer") != 0) return 1;
  TransferFixture transfer;
  std::string problem = transfer.Start(DOVREL_SOURCE_DIR);
  if (problem.empty()) problem = transfer.Open();
  if (!problem.empty()) {
    std::fprintf(stderr, "transfer_screenshot: %s\n", problem.c_str());
    return 1;
  }
  if (exportMode) {
    PtTestClick(DbTransferWidget("Mode"));
    for (int pos : {1, 3}) PtTestSelect(DbTransferWidget("ExpList"), pos);
  } else {
    // Two groups exported into the database directory, the chooser shown anew on them.
    for (const char* group : {"BOILER", "PUMPS"}) DoExport(group);
    for (int i = 0; i < 2; ++i) PtTestClick(DbTransferWidget("Mode"));
    PtTestSelect(DbTransferWidget("ImpFile"), 1);
  }
  PtTestWait(200);
  int rendered = PtTestRender(DbTransferWindow(), argv[argc - 1]);
  transfer.Close();
  return rendered == 0 ? 0 : 1;
}
