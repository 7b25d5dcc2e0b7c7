// Renders DataGrid's window on the demo plant's BOILER group to the PNG named last.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "data/DataGrid/datagrid.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tree;
  DemoServer server;
  std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path());
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  // The dialog files are found from the working directory as ../Dial/DataGrid/<name>.dial.
  const std::string mvr = tree.path() + "/mvr";
  mkdir((mvr + "/work").c_str(), 0777);
  if (symlink(DOVREL_SOURCE_DIR "/demo/install/Dial", (mvr + "/Dial").c_str()) != 0 ||
      chdir((mvr + "/work").c_str()) != 0)
    return 1;
  char arg0[] = "DataGrid", g[] = "-G", group[] = "BOILER";
  char* args[] = {arg0, g, group, nullptr};
  ApInitialize(3, args);
  if (!InitDataGrid(3, args)) return 1;
  PtWidget_t* window = DgOpenWindow();
  if (!window) return 1;
  PtTestWait(400);
  return PtTestRender(window, argv[argc - 1]) == 0 ? 0 : 1;
}
