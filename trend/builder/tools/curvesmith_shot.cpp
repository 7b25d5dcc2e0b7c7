// curvesmith_shot <source dir> <dialog> <png>: CurveSmith's window on the demo's Boiler trend,
// with one of its dialogs opened over it as the engineer opens it, rendered headless for the
// screenshots. The demo plant's server runs in a temporary tree.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "client/access.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "demo/testing/report_plant.h"
#include "trend/builder/formats.h"

using dovrel::test::ReadFile;
using dovrel::test::WriteFile;

namespace {

const char* g_out = nullptr;
int g_status = 1;

// A click on a widget of an open window.
void Click(const char* window, const char* widget) {
  PtWidget_t* w = ApGetWidgetPtr(nullptr, window);
  if (PtWidget_t* target = w ? PtTestFind(w, widget) : nullptr) PtTestClick(target);
  PtTestWait(100);
}

// A modal dialog rendered from inside its own event loop, then cancelled.
const char* g_modal = nullptr;
const char* g_modal_cancel = nullptr;
int RenderModal(void*, unsigned) {
  static bool busy = false;
  PtWidget_t* w = ApGetWidgetPtr(nullptr, g_modal);
  if (busy || !w || !PtTestIsVisible(w)) return Pt_CONTINUE;
  busy = true;
  PtTestWait(100);
  g_status = PtTestRender(w, g_out) == 0 ? 0 : 1;
  PtTestClick(PtTestFind(w, g_modal_cancel));
  return Pt_END;
}

// The dialogs: the window rendered and how the engineer opens it ("window": the main window
// alone).
struct Dialog {
  const char* name;
  const char* window;
  void (*open)();
};
const Dialog kDialogs[] = {
    {"trak_info", "trak_info", [] { trend_menu_action("TRAKS"); }},
    {"trak_more", "trak_more",
     [] {
       trend_menu_action("TRAKS");
       Click("trak_info", "trak1_more");
     }},
    {"fitted_lines", "fitted_lines",
     [] {
       trend_menu_action("TRAKS");
       Click("trak_info", "trak1_more");
       Click("trak_more", "trak_line_fitting_active");
       Click("trak_more", "trak_line_fitting_links");
     }},
    {"line_params", "line_params",
     [] {
       trend_menu_action("TRAKS");
       Click("trak_info", "trak1_more");
       Click("trak_more", "trak_line_fitting_active");
       Click("trak_more", "trak_line_fitting_links");
       Click("fitted_lines", "fl_line1");
     }},
    {"window", "trends_window", [] {}},
    {"plot_page_format", "plot_page_format",
     [] {
       g_modal = "plot_page_format";
       g_modal_cancel = "ppage_cancel";
       PtAppAddTimer(100, 100, RenderModal, nullptr);
       trend_menu_action("PPAGE");
     }},
    {"trend_format", "trend_format", [] { trend_menu_action("TREND"); }},
    // Y1, as a click on the axis opens it.
    {"axis_format", "axis_format",
     [] {
       set_current_axis(TrendWindow, 2);
       open_axis_format_dialog(TrendWindow);
     }},
    // X1, the time axis: the time scaling picture.
    {"axis_format_time", "axis_format",
     [] {
       set_current_axis(TrendWindow, 0);
       open_axis_format_dialog(TrendWindow);
     }},
};
const Dialog* g_dialog = nullptr;

// Opens the dialog once the main window shows, renders it, then leaves the main loop.
int RenderThenQuit(void*, unsigned) {
  static bool busy = false;  // the waits below run this timer again
  if (busy || !TrendWindow || !PtTestIsVisible(TrendWindow)) return Pt_CONTINUE;
  busy = true;
  PtTestWait(100);
  g_dialog->open();
  PtTestWait(200);
  PtWidget_t* w = ApGetWidgetPtr(nullptr, g_dialog->window);
  if (w && PtTestIsVisible(w)) g_status = PtTestRender(w, g_out) == 0 ? 0 : 1;
  PtMainLoopQuit();
  return Pt_END;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4)
    for (const Dialog& d : kDialogs)
      if (strcmp(d.name, argv[2]) == 0) g_dialog = &d;
  if (!g_dialog) {
    fprintf(stderr, "usage: curvesmith_shot <source dir> <dialog> <png>\n");
    return 2;
  }
  const std::string src = argv[1];
  g_out = argv[3];
  dovrel::test::RunDir run;
  dovrel::test::TempDir tmp;
  const std::string plant = dovrel::test::DemoPlantWithoutIo(src);
  dovrel::test::ReportPlant demo(tmp.path(), plant, "Demo", 2);
  const std::string trends = tmp / "Trends";
  if (!demo.ok() || !demo.Start()) {
    fprintf(stderr, "curvesmith_shot: the demo plant's server did not start\n");
    return 1;
  }
  for (const char* dir : {"Pict/CurveSmith", "Dial/CurveSmith"}) {
    std::filesystem::create_directories(demo.mvr() + "/" + dir);
    for (const auto& f : std::filesystem::directory_iterator(src + "/demo/install/" + dir))
      WriteFile(demo.mvr() + "/" + dir + "/" + f.path().filename().string(), ReadFile(f.path().string()));
  }
  dovrel::test::Child make(dovrel::test::BinPath("DemoTrends"), {trends, demo.mvr(), "Demo"});
  if (make.Wait(60000) != 0) {
    fprintf(stderr, "curvesmith_shot: DemoTrends failed\n");
    return 1;
  }
  // The demo's symbol library, where the builder looks for its point symbols.
  dovrel::test::Child symbols(dovrel::test::BinPath("SymbolMaker"), {demo.conf() + "/Symbols"});
  if (symbols.Wait(60000) != 0) {
    fprintf(stderr, "curvesmith_shot: SymbolMaker failed\n");
    return 1;
  }
  setenv("TRNDPATH", trends.c_str(), 1);
  int level = 0;
  if (LoginAM("admin", "", 0, &level, nullptr) != 1) {
    fprintf(stderr, "curvesmith_shot: no login on the demo plant\n");
    return 1;
  }
  PtInit("CurveSmith");
  PtAppAddTimer(300, 200, RenderThenQuit, nullptr);
  const char* args[] = {"CurveSmith", "-f", "Boiler", "-P", demo.mvr().c_str()};
  curvesmith_main(5, const_cast<char**>(args));
  demo.Stop();
  if (g_status != 0) fprintf(stderr, "curvesmith_shot: nothing rendered to %s\n", g_out);
  return g_status;
}
