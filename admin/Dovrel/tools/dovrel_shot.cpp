// Renders one of the launcher's windows to a PNG: --bar, --splash or --load, then the path.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "admin/Dovrel/dovrel.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/serverlist.h"
#include "client/faultlog.h"
#include <cstdio>
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "suite/dvlapp.h"

void DovrelShowZarnLoad(bool show);
void DovrelStartSplash(bool show);
void DovrelSetOperation(const char* text);
void DovrelSetLoadText(const char* label, const char* text);

namespace {

// A text of the installation's server message file, in UTF-8.
std::string MessageFromFile(int number) {
  std::string text;
  if (FILE* f = fopen(DOVREL_SOURCE_DIR "/demo/install/default/SrvrMessages", "r")) {
    char line[256], utf8[512];
    std::string head = std::to_string(number) + ",";
    while (fgets(line, sizeof line, f))
      if (strncmp(line, head.c_str(), head.size()) == 0 && strlen(line) > head.size() + 9) {
        line[strcspn(line, "\r\n")] = '\0';
        cp866_to_unc(line + head.size() + 9, utf8, sizeof utf8);
        text = utf8;
      }
    fclose(f);
  }
  return text;
}

void ShowStateOfText(PtWidget_t* label, const std::string& text, PgColor_t fill) {
  if (!label) return;
  PtSetResource(label, Pt_ARG_TEXT_STRING, text.c_str(), 0);
  PtSetResource(label, Pt_ARG_FILL_COLOR, fill, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  // The installation's texts of the demo.
  setenv("MVRPATH", DOVREL_SOURCE_DIR "/demo/install", 1);
  GszAppName = "Dovrel";
  if (ApInitialize(argc, argv) != 0) return 1;
  std::string what = argv[1];
  PtWidget_t* window = nullptr;
  if (what == "--bar") {
    // The bar's files are read from the installation's dialog directory as from bin/.
    if (chdir(DOVREL_SOURCE_DIR "/demo/install/Dial") != 0) return 1;
    setenv("SRVRNAME", "DEMO", 1);
    snprintf(GszServer, sizeof GszServer, "DEMO");
    snprintf(GszUserName, sizeof GszUserName, "operator");
    window = DovrelShowBar();
    PtTestWait(100);
    // The state and clock texts come from the message manager, the server's state from the
    // server; here from the file, on the active server node.
    if (PtWidget_t* server = PtTestFind(window, "***ERROR***"))
      PtSetResource(server, Pt_ARG_TEXT_STRING, "DEMO", 0);
    if (UCM_ReservedButtons.state)
      PtRemoveAllCallbacks(UCM_ReservedButtons.state, Pt_CB_REALIZED);
    PtRemoveAllCallbacks(ApGetWidgetPtr(window, "Update"), Pt_CB_TIMER_ACTIVATE);
    ShowStateOfText(UCM_ReservedButtons.state, MessageFromFile(29206) + " [S]", 0xFF00FF);
    if (UCM_ReservedButtons.clock) {
      PtSetResource(UCM_ReservedButtons.clock, Pt_ARG_USER_DATA,
                    MessageFromFile(29500).c_str(), 0);
      DvlDateTime(UCM_ReservedButtons.clock);
    }
  } else if (what == "--splash") {
    DovrelStartSplash(true);
    DovrelSetOperation("/opt/dovrel/bin/PanelView");
    window = GwSplash;
    // The version text comes from the message manager; here from the installation's file.
    PtSetResource(ApGetWidgetPtr(window, "VERSION"), Pt_ARG_TEXT_STRING,
                  MessageFromFile(29998).c_str(), 0);
  } else {
    DovrelShowZarnLoad(true);
    DovrelSetLoadText("LoadTime", "12");
    window = GwZarnLoad;
  }
  if (!window) return 1;
  PtTestWait(100);
  return PtTestRender(window, argv[argc - 1]) == 0 ? 0 : 1;
}
