// Renders one of the selector dialogs (--rgb, --node or --palette) over a parent window, with
// the installation's texts served by the message manager and the build's palette file, to the
// PNG file given as the last argument.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/msgtext.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlcolorsel.h"
#include "suite/dvlnodesel.h"

namespace {

namespace ts = dovrel::test;

const char* gOutput;
int gRendered = 0;

// Renders the dialog once it is up, then cancels it.
int RenderDialog(void*, unsigned) {
  PtWidget_t* cancel = PtTestFind(nullptr, "Отмена");
  if (!cancel || gRendered) return Pt_CONTINUE;
  gRendered = -1;
  PtTestWait(150);
  gRendered = PtTestRender(PtGetWindow(cancel), gOutput) == 0 ? 1 : -1;
  PtTestClick(cancel);
  return Pt_END;
}

// A message text kept (GetMsg's buffer is reused by the next call).
std::string Msg(int number) { return GetMsg(number, nullptr); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  gOutput = argv[argc - 1];
  std::string which = argv[1];

  ts::RunDir run;
  ts::TempDir tree;
  mkdir((tree / "default").c_str(), 0755);
  mkdir((tree / "System").c_str(), 0755);
  mkdir((tree / "data").c_str(), 0755);
  const std::string install = std::string(DOVREL_SOURCE_DIR) + "/demo/install/default/";
  for (const char* file : {"GUIMessages", "SrvrMessages"})
    ts::WriteFile(tree / ("default/" + std::string(file)), ts::ReadFile(install + file));
  ts::WriteFile(tree / kPaletteFile, ts::ReadFile(DOVREL_PALETTE_FILE));
  setenv("MVRPATH", tree.path().c_str(), 1);
  ts::Child manager(ts::BinPath("RIZIV"), {},
                    {"MVRPATH=" + tree.path(), "CONFPATH=" + tree.path()});
  if (!manager.ok() || !ts::WaitForName("RIZIV", 10000)) {
    std::fprintf(stderr, "selector_screenshot: the message manager does not start\n");
    return 1;
  }
  unsetenv("SRVRNAME");
  unsetenv("SRVRLIST");
  PtInit("selector_screenshot");
  PhArea_t area{{20, 20}, {400, 300}};
  PtArg_t a[1];
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  PtWidget_t* parent = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  PtRealizeWidget(parent);
  PtAppAddTimer(100, 50, RenderDialog, nullptr);

  std::string cancel = Msg(30392), apply = Msg(30241);
  if (which == "--rgb") {
    std::string title = Msg(30432), transparent = Msg(29935), model = Msg(29987);
    DvlRGBColorSel(parent, title.c_str(), transparent.c_str(), model.c_str(), "helv10b",
                   cancel.c_str(), apply.c_str(), 0xFF0000, 0, nullptr);
  } else if (which == "--node") {
    std::string title = Msg(29657);
    uint32_t bits[kNodeBitmapWords] = {0x00000005u, 0x1u, 0, 0, 0, 0, 0, 0x80000000u};
    DvlNodeSel(parent, title.c_str(), nullptr, cancel.c_str(), apply.c_str(), bits, 16, 0xFF0000,
               0xC0C0C0, 0, nullptr);
  } else {
    std::string title = Msg(30432), transparent = Msg(29935);
    DvlIndexColorSel(parent, title.c_str(), nullptr, nullptr, cancel.c_str(), apply.c_str(),
                     nullptr, 17, 0, nullptr);
  }
  return gRendered == 1 ? 0 : 1;
}
