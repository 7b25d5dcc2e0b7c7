// trend_dialogs_shot <source root> <out.png>: opens the trend viewer's annotation dialog from
// the installation's picture over a window, with its texts from the message manager, and
// renders it to a PNG while it is up.
#include <cstdio>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvinit.h"
#include "demo/testing/udata_fixture.h"
#include "trend/engine/trendannotate.h"

namespace {

const char* g_out = nullptr;
int g_status = 1;

// Renders the dialog once it shows, then closes it.
int RenderThenClose(void*, unsigned) {
  static bool rendered = false;
  PtWidget_t* w = ApGetWidgetPtr(nullptr, "anotate_dialog");
  if (rendered || !w || !PtTestIsVisible(w)) return Pt_CONTINUE;
  rendered = true;
  PtTestWait(50);
  g_status = PtTestRender(w, g_out) == 0 ? 0 : 1;
  PtTestClick(PtTestFind(w, "anot_cancel"));
  return Pt_END;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <source root> <out.png>\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  g_out = argv[2];
  UdataInstallation installation;
  if (!installation.Start(root)) {
    std::fprintf(stderr, "%s: cannot start the message manager\n", argv[0]);
    return 1;
  }
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s/demo/install", root.c_str());
  snprintf(PW_exec_name, sizeof PW_exec_name, "CurveWatch");
  if (PtInit(argv[0]) != 0) return 1;
  PhArea_t area{{0, 0}, {460, 240}};
  PtArg_t arg;
  PtSetArg(&arg, Pt_ARG_AREA, &area, 0);
  PtWidget_t* parent = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &arg);
  PtRealizeWidget(parent);
  PtTestWait(20);
  const PhPoint_t at{40, 40};
  double time = 1797157815.25;
  char text[ANOTATE_TEXT_MAX + 1];
  unc_to_cp866("Пуск насоса 2", text, sizeof text);
  PtAppAddTimer(30, 30, RenderThenClose, nullptr);
  disp_anotate_dial(parent, nullptr, nullptr, &at, &time, text, ANOTATE_TEXT_MAX, 1);
  if (g_status != 0) std::fprintf(stderr, "%s: nothing rendered to %s\n", argv[0], g_out);
  return g_status;
}
