// Renders one of the launcher's windows to a PNG: --bar, --splash or --load, then the path.
#include <cstdlib>
#include <cstring>
#include <string>

#include "admin/Dovrel/dovrel.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include <cstdio>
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
    // The version text comes from the message manager; here from the installation's file.
    if (FILE* f = fopen(DOVREL_SOURCE_DIR "/demo/install/default/SrvrMessages", "r")) {
      char line[256], text[512];
      while (fgets(line, sizeof line, f))
        if (strncmp(line, "29998,", 6) == 0 && strlen(line) > 15) {
          line[strcspn(line, "\r\n")] = '\0';
          cp866_to_unc(line + 15, text, sizeof text);
          PtSetResource(ApGetWidgetPtr(window, "VERSION"), Pt_ARG_TEXT_STRING, text, 0);
        }
      fclose(f);
    }
  } else {
    DovrelShowZarnLoad(true);
    DovrelSetLoadText("LoadTime", "12");
    window = GwZarnLoad;
  }
  if (!window) return 1;
  PtTestWait(100);
  return PtTestRender(window, argv[argc - 1]) == 0 ? 0 : 1;
}
