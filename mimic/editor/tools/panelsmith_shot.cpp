// panelsmith_shot <source dir> <window> <png>: PanelSmith's canvas with the demo's BoilerHouse
// loaded ("frame"), its Tools window ("tools"), or a property dialog on one of the mimic's
// objects ("genformat", "textdata", "dialsetup", "barsetup", "imageinfo"), the mimic's details
// ("mimicdet"), the save's progress ("progress") or the database link dialog on a link of the demo ("dbselect"; with a move pane
// "dbselect_move", with a range fill pane "dbselect_rangefill", with the pane of another dynamic
// type "dbselect_<type>") or the action link window of a type ("syslink_<type>"), rendered for
// the screenshots.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "client/msgtext.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/objects/gobfile.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"
#include "demo/testing/demo_server.h"
#include "toolkit/qvsymbol.h"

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
    fprintf(stderr, "usage: panelsmith_shot <source dir> <window> <png>\n");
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
  } else if (strcmp(argv[2], "tools") == 0) {
    ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);
    window = ApLinkWindow(nullptr, "Tools", InitTools, nullptr);
    SelectTool("R");
    SetMode("2");
  } else if (strncmp(argv[2], "dbselect", 8) == 0) {
    // A link of the demo's boiler outlet temperature: its colour drives the fill; the value
    // moves the object or fills it by ranges.
    ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);
    GstPS.drawing.header = header;
    LoadDynToGobFile((source + "/demo/install/Dial/PanelSmith/DynToGOB.dat").c_str());
    snprintf(GszServer, sizeof GszServer, "%s", DemoServer::kName);
    GstDynRec = DynRec{};
    window = OpenDBSelect(GT_Rect);
    DbSelChooseGroup("BOILER");
    DbSelChooseType(1);
    DbSelChooseRecord("TEMP_OUT");
    if (DbSelChooseDynType(1) && DbSelChooseField(16)) AddToFieldList();
    const auto numeric = [&](const char* name, double value) {
      PtNumericFloatCallback_t cb{value};
      PtCallbackInfo_t info{};
      info.cbdata = &cb;
      if (PtWidget_t* w = ApGetWidgetPtr(window, name)) {
        PtSetResource(w, Pt_ARG_NUMERIC_VALUE, &value, 0);
        PtInvokeCallbackList(w, Pt_CB_NUMERIC_CHANGED, &info);
      }
    };
    const auto click = [&](const char* name) {
      if (PtWidget_t* w = ApGetWidgetPtr(window, name)) PtTestClickAt(w, 6, 8, Ph_BUTTON_SELECT, 1);
    };
    if (strcmp(argv[2], "dbselect_move") == 0 && DbSelChooseDynType(4) && DbSelChooseField(1)) {
      click("XYScaled");
      click("XYUseFactor");
      numeric("XYScaleFactor", 1.5);
    }
    // Any other pane by its dynamic type ("dbselect_87"): on the description for the text
    // dynamics, else on the value.
    if (const int type = atoi(argv[2] + 8 + (argv[2][8] == '_')); type > 0 && DbSelChooseDynType(type))
      DbSelChooseField(type == 80 || type == 85 || type == 87 ? 20 : 1);
    if (strcmp(argv[2], "dbselect_rangefill") == 0 && DbSelChooseDynType(100) && DbSelChooseField(1)) {
      click("tg_color");
      for (double limit : {60.0, 90.0, 120.0}) {
        numeric("RangeValue", limit);
        PtCallbackInfo_t info{};
        PtInvokeCallbackList(ApGetWidgetPtr(window, "AddRangeToList"), Pt_CB_ACTIVATE, &info);
      }
    }
  } else if (strncmp(argv[2], "syslink_", 8) == 0) {
    // The action link window of a type ("syslink_213").
    ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);
    GstPS.drawing.header = header;
    GuDynType = static_cast<uint32_t>(atoi(argv[2] + 8));
    GstDynRec = DynRec{};
    GstDynRec.h.type = static_cast<int32_t>(GuDynType);
    window = OpenSystemLink();
  } else if (strcmp(argv[2], "progress") == 0) {
    // The save's progress over the Tools window, part way through the links.
    ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);
    PtWidget_t* tools = ApLinkWindow(nullptr, "Tools", InitTools, nullptr);
    GstPS.drawing.header = header;
    GetMimicData(&GstPS.mimic, "BoilerHouse");
    snprintf(GstProgress.name, sizeof GstProgress.name, "%s", GstPS.mimic.name);
    snprintf(GstProgress.text, sizeof GstProgress.text, "%s",
             Cp866ToUtf8(GetMsg(30436, nullptr)).c_str());
    GstProgress.percent = 60;
    window = OpenProgress(tools);
  } else if (strcmp(argv[2], "mimicdet") == 0) {
    ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);
    GstPS.drawing.header = header;
    GetMimicData(&GstPS.mimic, "BoilerHouse");
    GstPS.mimic_edit = GstPS.mimic;
    window = OpenMimicDet();
  } else {
    // The dialog on a copy of the first object of its kind, as Properties opens it.
    struct Kind {
      const char* name;
      int type;
      PtWidget_t* (*open)(Gob*);
    } kinds[] = {{"genformat", GT_Rect, OpenGenFormat},
                 {"textdata", GT_Text, OpenTextData},
                 {"dialsetup", GT_Dial, OpenDialSetup},
                 {"barsetup", GT_Bar, OpenBarSetup},
                 {"imageinfo", GT_Image, OpenImageInfo}};
    QvSetSymbolRoot(DovrelSymbPath());
    for (const Kind& k : kinds) {
      if (strcmp(argv[2], k.name) != 0) continue;
      for (Gob* g = GstPS.drawing.head; g != nullptr && window == nullptr; g = g->next)
        if (g->type == k.type) window = k.open(DupGob(g));
    }
  }
  if (window == nullptr) return 1;
  PtTestWait(100);
  if (frame) DrawGobsForExtent(nullptr);
  const int rc = PtTestRender(window, argv[3]);
  server.Stop();
  return rc == 0 ? 0 : 1;
}
