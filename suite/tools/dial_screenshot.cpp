// Renders, to the PNG file given as the last argument, one of:
//   --menu     a pop-up menu of a dialog text with a title, a separator, a disabled item and a
//              cascade (DvlDoDialog);
//   --submenu  the cascade's sub-menu of the same menu;
//   --groups   a window of lists filled from the server running the demo plant: its groups in
//              a combo box and a list, and the numeric records of the group BOILER.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvldial.h"
#include "suite/dvlsrvlist.h"
#include "demo/testing/demo_server.h"

namespace {

namespace ts = dovrel::test;

const char* gOutput;
bool gSubmenu = false;
PtWidget_t* gWindow = nullptr;
int gRendered = 0;

std::string Cp866(const char* utf8) {
  char out[1024];
  unc_to_cp866(utf8, out, sizeof out);
  return out;
}

PtWidget_t* Add(PtWidgetClassRef_t cls, PtWidget_t* parent, const char* text, short x, short y,
                unsigned short w, unsigned short h) {
  PhPoint_t pos{x, y};
  PhDim_t dim{w, h};
  PtArg_t args[3];
  int n = 0;
  PtSetArg(&args[n++], Pt_ARG_POS, &pos, 0);
  PtSetArg(&args[n++], Pt_ARG_DIM, &dim, 0);
  if (text) PtSetArg(&args[n++], cls == PtWindow ? Pt_ARG_WINDOW_TITLE : Pt_ARG_TEXT_STRING, text, 0);
  return PtCreateWidget(cls, parent, n, args);
}

// Renders the menu once it is up (with its cascade opened), then dismisses it.
int RenderMenu(void*, unsigned) {
  if (gRendered) return Pt_CONTINUE;
  PtWidget_t* menu = nullptr;
  for (PtWidget_t* w = PtWidgetFamily(gWindow, nullptr); w && !menu; w = PtWidgetFamily(gWindow, w))
    if (PtWidgetClass(w) == PtMenu && PtMenuIsUp(w)) menu = w;
  if (!menu) return Pt_CONTINUE;
  gRendered = -1;
  PtWidget_t* sub = nullptr;
  for (PtWidget_t* w = PtWidgetFamily(menu, nullptr); w; w = PtWidgetFamily(menu, w))
    if (w != menu && PtWidgetClass(w) == PtMenu) {
      PtRealizeWidget(w);
      sub = w;
    }
  PtTestWait(100);
  PtWidget_t* shown = gSubmenu ? sub : menu;
  gRendered = shown && PtTestRender(shown, gOutput) == 0 ? 1 : -1;
  PtTestKey(menu, Pk_Escape, 0);
  return Pt_END;
}

int ShowMenu() {
  gWindow = Add(PtWindow, Pt_NO_PARENT, "PanelView", 0, 0, 300, 200);
  PtRealizeWidget(gWindow);
  std::string text = Cp866(
      "<Мнемосхема>&Открыть...|open;&Сохранить|save;-;"
      "Вид@(Масштаб 100%|z100;Масштаб 200%|z200;-;Сетка^~|grid);"
      "Печать|print;Свойства^~|props;-;Выход|exit");
  PtAppAddTimer(100, 50, RenderMenu, nullptr);
  DvlDoDialog(gWindow, nullptr, nullptr, text.data());
  return gRendered == 1 ? 0 : 1;
}

int ShowGroups() {
  ts::RunDir run;
  ts::TempDir tree;
  DemoServer server;
  std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path());
  if (!problem.empty()) {
    std::fprintf(stderr, "dial_screenshot: %s\n", problem.c_str());
    return 1;
  }
  std::snprintf(GszServer, sizeof GszServer, "%s", DemoServer::kName);
  GszGroup[0] = '\0';
  PtWidget_t* win = Add(PtWindow, Pt_NO_PARENT, "Группы сервера DEMO", 0, 0, 440, 260);
  Add(PtLabel, win, "Текущая группа:", 10, 12, 130, 24);
  PtWidget_t* combo = Add(PtComboBox, win, nullptr, 150, 10, 140, 26);
  Add(PtLabel, win, "Группы:", 10, 48, 130, 22);
  PtWidget_t* groups = Add(PtList, win, nullptr, 10, 72, 200, 170);
  Add(PtLabel, win, "Числовые записи BOILER:", 225, 48, 205, 22);
  PtWidget_t* records = Add(PtList, win, nullptr, 225, 72, 205, 170);
  PtRealizeWidget(win);
  int failed = DvlInitGroupList(combo, nullptr) | DvlInitGroupList(groups, nullptr) |
               DvlInitRecordList(records, nullptr, "BOILER", 1);
  PtTestWait(200);
  int rendered = failed ? -1 : PtTestRender(win, gOutput);
  server.Stop();
  return rendered == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  gOutput = argv[argc - 1];
  unsetenv("SRVRNAME");
  unsetenv("SRVRLIST");
  PtInit("dial_screenshot");
  if (std::strcmp(argv[1], "--groups") == 0) return ShowGroups();
  gSubmenu = std::strcmp(argv[1], "--submenu") == 0;
  return ShowMenu();
}
