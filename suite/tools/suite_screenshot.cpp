// Renders a window whose texts DvlInitContainerText fills from the installation's numbered
// messages (served by the message manager RIZIV), or with --msgbox a message box of
// DvlDispMsgByNum, to the PNG file given as the last argument.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlapp.h"

namespace {

namespace ts = dovrel::test;

const char* gOutput;
int gRendered = 0;

PtWidget_t* Add(PtWidgetClassRef_t cls, PtWidget_t* parent, const char* data, short x, short y,
                unsigned short w, unsigned short h) {
  PhPoint_t pos{x, y};
  PhDim_t dim{w, h};
  PtArg_t args[3];
  PtSetArg(&args[0], Pt_ARG_POS, &pos, 0);
  PtSetArg(&args[1], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&args[2], Pt_ARG_USER_DATA, data, 0);
  return PtCreateWidget(cls, parent, 3, args);
}

int RenderWindow() {
  PtWidget_t* win = Add(PtWindow, Pt_NO_PARENT, "#29657", 0, 0, 360, 220);
  PtWidget_t* pane = Add(PtPane, win, "Group#28034", 10, 10, 340, 150);
  Add(PtLabel, pane, "#28032", 10, 24, 300, 22);
  Add(PtLabel, pane, "#28046", 10, 50, 300, 22);
  Add(PtToggleButton, pane, "#28050", 10, 76, 300, 22);
  PtWidget_t* clock = Add(PtLabel, pane, "DD.MM.YYYY hh:mm:ss", 10, 104, 300, 22);
  Add(PtButton, win, "#29683", 250, 176, 100, 30);
  PtRealizeWidget(win);
  DvlInitContainerText(win);
  DvlDateTime(clock);
  PtTestWait(200);
  return PtTestRender(win, gOutput);
}

// Renders the box once it is up, then answers it.
int RenderBox(void*, unsigned) {
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message || gRendered) return Pt_CONTINUE;
  gRendered = -1;  // the wait below runs this timer again
  PtTestWait(100);
  PtWidget_t* window = PtGetWindow(message);
  gRendered = PtTestRender(window, gOutput) == 0 ? 1 : -1;
  PtTestClick(PtTestFind(window, "btn1"));
  return Pt_END;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gOutput = argv[argc - 1];
  bool box = argc > 2 && std::strcmp(argv[1], "--msgbox") == 0;

  // The installation's message files in a tree of our own, served by the message manager.
  ts::RunDir run;
  ts::TempDir tree;
  mkdir((tree / "default").c_str(), 0755);
  mkdir((tree / "System").c_str(), 0755);
  const std::string install = std::string(DOVREL_SOURCE_DIR) + "/demo/install/default/";
  for (const char* file : {"GUIMessages", "SrvrMessages"})
    ts::WriteFile(tree / ("default/" + std::string(file)), ts::ReadFile(install + file));
  ts::Child manager(ts::BinPath("RIZIV"), {},
                    {"MVRPATH=" + tree.path(), "CONFPATH=" + tree.path()});
  if (!manager.ok() || !ts::WaitForName("RIZIV", 10000)) {
    std::fprintf(stderr, "suite_screenshot: the message manager does not start\n");
    return 1;
  }
  unsetenv("SRVRNAME");
  unsetenv("SRVRLIST");
  PtInit("suite_screenshot");
  if (!box) return RenderWindow() == 0 ? 0 : 1;
  PtAppAddTimer(100, 50, RenderBox, nullptr);
  DvlDispMsgByNum(28004, "PanelView", 0, 0, 0, nullptr);
  return gRendered == 1 ? 0 : 1;
}
