// curvemenu_shot <source dir> <png>: CurveMenu's menu of the demo's trends, open at 40,40 of
// the console, rendered headless for the screenshots.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/testsupport.h"
#include "trend/menu/curvemenu.h"

namespace {

const char* g_out = nullptr;
int g_status = 1;

// Renders on the tick after the one that first sees the menu up (drawn by then). No waiting
// inside: a wait would run this timer again within itself.
int RenderThenQuit(void*, unsigned) {
  static int ticks_up = 0;
  if (!TrendMenu || !PtTestIsVisible(TrendMenu)) return Pt_CONTINUE;
  if (++ticks_up < 2) return Pt_CONTINUE;
  g_status = PtTestRender(TrendMenu, g_out) == 0 ? 0 : 1;
  ExitWhenUnrealized = 0;
  PtMainLoopQuit();
  return Pt_END;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: curvemenu_shot <source dir> <png>\n");
    return 2;
  }
  const std::string src = argv[1];
  g_out = argv[2];
  dovrel::test::TempDir tmp;
  std::filesystem::create_directories(tmp / "Trends/Dial");
  std::filesystem::create_directories(tmp / "install/bin");
  std::filesystem::copy_file(src + "/demo/config/Trends/Dial/CurveMenu.dial",
                             tmp / "Trends/Dial/CurveMenu.dial");
  setenv("TRNDPATH", (tmp / "Trends").c_str(), 1);
  setenv("MVRPATH", (tmp / "install").c_str(), 1);
  PtInit("CurveMenu");
  PtAppAddTimer(100, 100, RenderThenQuit, nullptr);
  const char* args[] = {"CurveMenu", "-x", "40", "-y", "40"};
  curvemenu_main(5, const_cast<char**>(args));
  if (g_status != 0) fprintf(stderr, "curvemenu_shot: nothing rendered to %s\n", g_out);
  return g_status;
}
