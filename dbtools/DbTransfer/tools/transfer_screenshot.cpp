// Renders DbTransfer's window on the demo plant to the PNG file given as the last argument:
// the import mode with its chooser on two files exported into the database directory,
// --export the export mode with two groups chosen, --path the directory chooser, --progress
// the progress window of an export.
#include <cstdio>
#include <cstring>
#include <string>

#include "dbtools/DbTransfer/src/transfer_internal.h"
#include "dbtools/DbTransfer/tools/transfer_fixture.h"
#include "platform/gui/testing.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string mode = argc >= 3 ? argv[1] : "";
  if (PtInit("DbTransfer") != 0) return 1;
  TransferFixture transfer;
  std::string problem = transfer.Start(DOVREL_SOURCE_DIR);
  if (problem.empty()) problem = transfer.Open();
  if (!problem.empty()) {
    std::fprintf(stderr, "transfer_screenshot: %s\n", problem.c_str());
    return 1;
  }
  PtWidget_t* shown = DbTransferWindow();
  // Two groups exported into the database directory for the choosers to show.
  for (const char* group : {"BOILER", "PUMPS"}) DoExport(group);
  if (mode == "--export" || mode == "--path") {
    PtTestClick(DbTransferWidget("Mode"));
    for (int pos : {1, 3}) PtTestSelect(DbTransferWidget("ExpList"), pos);
    if (mode == "--path") {
      PtTestClick(DbTransferWidget("SelExpPath"));
      PtTestSelect(DbTransferWidget("ExpFileDir"), 1);
    }
  } else if (mode == "--progress") {
    transfer::ProgressOpen((std::string(Export_Path) + "/BOILER.txt").c_str());
    transfer::Progress(40, "BOILER", "Numeric", "TEMP_OUT");
    shown = IEProgressWindow();
  } else {
    for (int i = 0; i < 2; ++i) PtTestClick(DbTransferWidget("Mode"));
    PtTestSelect(DbTransferWidget("ImpFile"), 1);
  }
  PtTestWait(200);
  int rendered = PtTestRender(shown, argv[argc - 1]);
  if (mode == "--progress") transfer::ProgressClose();
  transfer.Close();
  return rendered == 0 ? 0 : 1;
}
