// curvewatch_shot <source dir> <trend> <png>: CurveWatch's window on one of the demo's trends,
// drawn from the history of a server on the demo plant (two days of made-up history) in a
// temporary tree, rendered headless for the screenshots.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "report/form/testing/report_plant.h"
#include "trend/viewer/curvewatch.h"

using dovrel::test::ReadFile;
using dovrel::test::WriteFile;

namespace {

const char* g_out = nullptr;
int g_status = 1;

// Renders the trend window once the first picture is shown, then leaves the main loop.
int RenderThenQuit(void*, unsigned) {
  if (!TrendWindow || !PtTestIsVisible(TrendWindow)) return Pt_CONTINUE;
  PtTestWait(100);
  g_status = PtTestRender(TrendWindow, g_out) == 0 ? 0 : 1;
  PtMainLoopQuit();
  return Pt_END;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: curvewatch_shot <source dir> <trend> <png>\n");
    return 2;
  }
  const std::string src = argv[1];
  g_out = argv[3];
  dovrel::test::RunDir run;
  dovrel::test::TempDir tmp;
  // The demo plant without its I/O server: the values stand as the plant file gives them.
  std::string plant = ReadFile(src + "/demo/plant.txt");
  for (size_t at; (at = plant.find("\nios ")) != std::string::npos;)
    plant.erase(at + 1, plant.find('\n', at + 1) - at);
  dovrel::test::ReportPlant demo(tmp.path(), plant, "Demo", 2);
  const std::string trends = tmp / "Trends";
  if (!demo.ok() || !demo.Start()) {
    fprintf(stderr, "curvewatch_shot: the demo plant's server did not start\n");
    return 1;
  }
  const std::string pict = demo.mvr() + "/Pict/CurveWatch/";
  std::filesystem::create_directories(pict);
  WriteFile(pict + "trend_disp.wgtw", ReadFile(src + "/demo/install/Pict/CurveWatch/trend_disp.wgtw"));
  dovrel::test::Child make(dovrel::test::BinPath("DemoTrends"), {trends, demo.mvr(), "Demo"});
  if (make.Wait(60000) != 0) {
    fprintf(stderr, "curvewatch_shot: DemoTrends failed\n");
    return 1;
  }
  setenv("TRNDPATH", trends.c_str(), 1);
  PtInit("CurveWatch");
  PtAppAddTimer(300, 200, RenderThenQuit, nullptr);
  const char* args[] = {"CurveWatch", "-f", argv[2], "-O", "-X", "0", "-Y", "0"};
  curvewatch_main(8, const_cast<char**>(args));
  demo.Stop();
  if (g_status != 0) fprintf(stderr, "curvewatch_shot: nothing rendered to %s\n", g_out);
  return g_status;
}
