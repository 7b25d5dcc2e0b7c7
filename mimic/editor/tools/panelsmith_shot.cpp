// panelsmith_shot <source dir> <frame|tools> <png>: PanelSmith's canvas with the demo's
// BoilerHouse loaded, or its Tools window, rendered for the screenshots.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mimic/editor/panelsmith.h"
#include "mimic/objects/gobfile.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"
#include "suite/tools/demo_server.h"

namespace ts = dovrel::test;

namespace {

bool Run(const std::string& program, const std::vector<std::string>& args,
         const std::vector<std::string>& env) {
  ts::Child child(ts::BinPath(program), args, env);
  return child.ok() && child.Wait(60000) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: panelsmith_shot <source dir> <frame|tools> <png>\n");
    return 2;
  }
  const std::string source = argv[1];
  PtInit("PanelSmith");
  ts::RunDir run;
  ts::TempDir root;
  DemoServer server;
  const std::string problem = server.Start(source, root.path());
  if (!problem.empty()) {
    fprintf(stderr, "panelsmith_shot: %s\n", problem.c_str());
    return 1;
  }
  const std::string conf = root.path() + "/conf";
  for (const char* d : {"Pictures", "Dialogs", "Symbols", "Gogs"})
    mkdir((conf + "/" + d).c_str(), 0755);
  if (!Run("SymbolMaker", {conf + "/Symbols"}, {}) ||
      !Run("DemoPlant", {"mimics", source + "/demo/install/default"}, {"CONFPATH=" + conf})) {
    fprintf(stderr, "panelsmith_shot: the demo's symbols or mimics could not be made\n");
    return 1;
  }
  DovrelPathsReset();
  GstPS.stroke = 0;
  GstPS.fill = 0xFFFFFFFFu;
  GstPS.line_width = 1;
  GstPS.tool = GT_Line;
  GstPS.grid = PsGridSettings{20, 20, 1, 0, 0x404040};
  if (LoadDrawing(&GstPS.drawing, DovrelPictPath(), "BoilerHouse", nullptr) != 1) {
    fprintf(stderr, "panelsmith_shot: BoilerHouse could not be loaded\n");
    return 1;
  }
  MimicBackgroundColor = GstPS.drawing.header.background;
  const bool frame = strcmp(argv[2], "frame") == 0;
  PtWidget_t* window = nullptr;
  const DrawingHeader header = GstPS.drawing.header;
  if (frame) {
    window = ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);
    GstPS.drawing.header = header;
    TmpSetDrawingSize(window, &GstPS.drawing);
    ApLinkWindow(nullptr, "Tools", InitTools, nullptr);
    // An object selected, as the engineer sees it while editing.
    for (Gob* g = GstPS.drawing.head; g != nullptr; g = g->next)
      if (g->type == GT_Rect && g->level == 0) GstPS.selected = g;
    if (GstPS.selected != nullptr) {
      MarkGOBSelected(GstPS.selected);
      GstPS.edit_state = ES_ONE;
      SetToolToSelected(GstPS.selected);
    }
  } else {
    ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);
    window = ApLinkWindow(nullptr, "Tools", InitTools, nullptr);
    SelectTool("R");
    SetMode("2");
  }
  if (window == nullptr) return 1;
  PtTestWait(100);
  if (frame) DrawGobsForExtent(nullptr);
  const int rc = PtTestRender(window, argv[3]);
  server.Stop();
  return rc == 0 ? 0 : 1;
}
