// qv_udata_window <source root> <out.png>: builds the window of one widget of every class that
// takes its text from user data, initialises it from the user data (texts and colours from the
// message manager, the combo box from a dialog file) and renders it to a PNG.
#include <cstdio>

#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvudata.h"
#include "demo/testing/udata_fixture.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <source root> <out.png>\n", argv[0]);
    return 2;
  }
  UdataInstallation installation;
  if (!installation.Start(argv[1])) {
    std::fprintf(stderr, "%s: cannot start the message manager\n", argv[0]);
    return 1;
  }
  if (PtInit(argv[0]) != 0) return 1;
  ApDBase_t* db = ApOpenDBaseFile(installation.picture(argv[1]).c_str());
  PtWidget_t* win = db ? ApCreateModule("udata_window", nullptr, nullptr) : nullptr;
  if (!win) {
    std::fprintf(stderr, "%s: %s\n", argv[0], ApError());
    return 1;
  }
  QvInitContainerWidgets(win);
  PtRealizeWidget(win);
  PtTestWait(50);
  if (PtTestRender(win, argv[2]) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
