// curvesmith_window_shot <source dir> <trend> [dialog] <png>: CurveSmith's window on one of the demo's
// trends, with an operator logged in at the node of a server on the demo plant in a temporary
// tree, rendered headless for the screenshots; with a dialog ("trak", "ppage", "trend",
// "axis") that dialog open over the window.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/access.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "report/form/testing/report_plant.h"
#include "trend/builder/formats.h"

using dovrel::test::ReadFile;
using dovrel::test::WriteFile;

namespace {

const char* g_out = nullptr;
std::string g_mode;
int g_status = 1;

// The dialog of the mode: its window's name, how it opens and the button that closes it.
struct Shot {
  const char* mode;
  const char* window;
  void (*open)();
  const char* close;
};
const Shot kShots[] = {
    {"trak", "trak_info", [] { trend_menu_action("TRAKS"); }, "trak_cancel"},
    {"ppage", "plot_page_format", [] { trend_menu_action("PPAGE"); }, "ppage_cancel"},
    {"trend", "trend_format", [] { trend_menu_action("TREND"); }, "format_cancel"},
    // Y1, as a click on the axis opens it.
    {"axis", "axis_format",
     [] {
       set_current_axis(TrendWindow, 2);
       open_axis_format_dialog(TrendWindow);
     },
     "axis_cancel"},
};
const Shot* g_shot = nullptr;

// The dialog rendered once it shows, then closed; the main loop ends.
int RenderDialog(void*, unsigned) {
  static bool done = false;  // the wait below runs this timer again
  PtWidget_t* w = ApGetWidgetPtr(nullptr, g_shot->window);
  if (done || !w || !PtTestIsVisible(w)) return Pt_CONTINUE;
  done = true;
  PtTestWait(100);
  g_status = PtTestRender(w, g_out) == 0 ? 0 : 1;
  PtTestClick(PtTestFind(w, g_shot->close));
  PtMainLoopQuit();
  return Pt_END;
}

// Renders the window once it shows and leaves the main loop, or opens the dialog.
int RenderThenQuit(void*, unsigned) {
  static bool done = false;  // the wait below (and a modal dialog) runs this timer again
  if (done || !TrendWindow || !PtTestIsVisible(TrendWindow)) return Pt_CONTINUE;
  done = true;
  PtTestWait(100);
  if (g_shot) {
    PtAppAddTimer(100, 100, RenderDialog, nullptr);
    g_shot->open();
    return Pt_END;
  }
  g_status = PtTestRender(TrendWindow, g_out) == 0 ? 0 : 1;
  PtMainLoopQuit();
  return Pt_END;
}

void CopyInstalled(const std::string& src, const std::string& mvr, const char* dir,
                   std::initializer_list<const char*> names) {
  const std::string to = mvr + "/" + dir + "/CurveSmith/";
  std::filesystem::create_directories(to);
  for (const char* name : names)
    WriteFile(to + name, ReadFile(src + "/demo/install/" + dir + "/CurveSmith/" + name));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    fprintf(stderr, "usage: curvesmith_window_shot <source dir> <trend> [trak|ppage|trend|axis] <png>\n");
    return 2;
  }
  const std::string src = argv[1];
  g_out = argv[argc - 1];
  if (argc == 5) {
    g_mode = argv[3];
    for (const Shot& s : kShots)
      if (g_mode == s.mode) g_shot = &s;
    if (!g_shot) {
      fprintf(stderr, "curvesmith_window_shot: no dialog %s\n", argv[3]);
      return 2;
    }
  }
  dovrel::test::RunDir run;
  dovrel::test::TempDir tmp;
  // The demo plant without its I/O server.
  std::string plant = ReadFile(src + "/demo/plant.txt");
  for (size_t at; (at = plant.find("\nios ")) != std::string::npos;)
    plant.erase(at + 1, plant.find('\n', at + 1) - at);
  dovrel::test::ReportPlant demo(tmp.path(), plant, "Demo", 0);
  const std::string trends = tmp / "Trends";
  if (!demo.ok() || !demo.Start()) {
    fprintf(stderr, "curvesmith_window_shot: the demo plant's server did not start\n");
    return 1;
  }
  int level = 0;
  if (LoginAM("admin", "", 0, &level, nullptr) != 1) {
    fprintf(stderr, "curvesmith_window_shot: nobody could log in\n");
    return 1;
  }
  CopyInstalled(src, demo.mvr(), "Pict", {"plot_page_format.wgtd"});
  CopyInstalled(src, demo.mvr(), "Dial",
                {"CurveSmith_popup.dial", "trak_dassign.dial", "trak_axis.dial", "grid_type.dial",
                 "scale_types.dial", "scale_methods.dial"});
  dovrel::test::Child make(dovrel::test::BinPath("DemoTrends"), {trends, demo.mvr(), "Demo"});
  if (make.Wait(60000) != 0) {
    fprintf(stderr, "curvesmith_window_shot: DemoTrends failed\n");
    return 1;
  }
  // The program finds its lists at ../Dial from its working directory.
  std::filesystem::create_directories(demo.mvr() + "/bin");
  if (chdir((demo.mvr() + "/bin").c_str()) != 0) return 1;
  setenv("TRNDPATH", trends.c_str(), 1);
  PtInit("CurveSmith");
  PtAppAddTimer(300, 200, RenderThenQuit, nullptr);
  const char* args[] = {"CurveSmith", "-f", argv[2], "-X", "0", "-Y", "0"};
  curvesmith_main(7, const_cast<char**>(args));
  demo.Stop();
  if (g_status != 0) fprintf(stderr, "curvesmith_window_shot: nothing rendered to %s\n", g_out);
  return g_status;
}
