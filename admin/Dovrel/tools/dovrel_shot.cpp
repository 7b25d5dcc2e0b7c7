// Renders one of the launcher's windows to a PNG: --bar, --splash or --load, then the path.
#include <cstdlib>
#include <cstring>
#include <string>

#include "admin/Dovrel/dovrel.h"
#include "client/faultlog.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"

void DovrelShowZarnLoad(bool show);
void DovrelStartSplash(bool show);
void DovrelSetOperation(const char* text);
void DovrelSetLoadText(const char* label, const char* text);

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  // The installation's texts of the demo.
  setenv("MVRPATH", DOVREL_SOURCE_DIR "/demo/install", 1);
  GszAppName = "Dovrel";
  if (ApInitialize(argc, argv) != 0) return 1;
  std::string what = argv[1];
  PtWidget_t* window = nullptr;
  if (what == "--bar") {
    window = DovrelShowBar();
  } else if (what == "--splash") {
    DovrelStartSplash(true);
    DovrelSetOperation("/opt/dovrel/bin/PanelView");
    window = GwSplash;
  } else {
    DovrelShowZarnLoad(true);
    DovrelSetLoadText("LoadTime", "12");
    window = GwZarnLoad;
  }
  if (!window) return 1;
  PtTestWait(100);
  return PtTestRender(window, argv[argc - 1]) == 0 ? 0 : 1;
}
