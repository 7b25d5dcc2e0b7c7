// Renders DbForge's window on the demo plant to the PNG file given as the last argument: the
// tree of the server and the form of a numeric record, section 0 (--section N for another;
// 3 the table of the numeric records of the group).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbtools/DbForge/table.h"
#include "dbtools/DbForge/tools/forge_fixture.h"
#include "platform/gui/testing.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int section = 0;
  if (argc >= 4 && std::strcmp(argv[1], "--section") == 0) section = std::atoi(argv[2]);
  if (PtInit("DbForge") != 0) return 1;
  ForgeFixture forge;
  std::string problem = forge.Open(DOVREL_SOURCE_DIR);
  if (!problem.empty()) {
    std::fprintf(stderr, "forge_screenshot: %s\n", problem.c_str());
    return 1;
  }
  PtTreeItem_t* record = FindListItem("BOILER", 1, "TEMP_IN");
  if (!record) return 1;
  PtTreeShow(DbForgeWidget("DbList"), record);
  ForgeFixture::Select(record);
  if (section) {
    static const char* const kTabs[] = {"TAB1", "TAB2", "TAB3", "TAB4"};
    if (section == 3) {
      // The table wants room across: the window as an engineer widens it.
      PhArea_t pane{};
      PtWidgetArea(DbForgeWidget("RecordData"), &pane);
      PhDim_t wide{1500, 600};
      PtSetResource(DbForgeWindow(), Pt_ARG_DIM, &wide, 0);
      PhDim_t paneDim{static_cast<unsigned short>(1500 - pane.pos.x - 6), pane.size.h};
      PtSetResource(DbForgeWidget("RecordData"), Pt_ARG_DIM, &paneDim, 0);
      PtTestWait(50);
      ForgeFixture::Select(PtTreeItemParent(record));
    }
    PtCallbackInfo_t info{};
    PtInvokeCallbackList(DbForgeWidget(kTabs[section % 4]), Pt_CB_ACTIVATE, &info);
  }
  if (section == 3 && CntPoint > 1) {
    // A cell focused: its row highlighted.
    PtTestClick(ColumnPosition.at(0).cells.at(1));
  }
  PtTestWait(200);
  int rendered = PtTestRender(DbForgeWindow(), argv[argc - 1]);
  forge.Close();
  return rendered == 0 ? 0 : 1;
}
