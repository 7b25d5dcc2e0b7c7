// Renders FaultLog's window over a few lines of a log to the PNG named last.
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "admin/FaultLog/faultlog.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  dovrel::test::TempDir tmp;
  const std::string conf = tmp / "conf";
  mkdir(conf.c_str(), 0755);
  mkdir((conf + "/System").c_str(), 0755);
  setenv("CONFPATH", conf.c_str(), 1);
  setenv("MVRPATH", DOVREL_SOURCE_DIR "/demo/install", 1);
  ZarnPathsReset();
  for (const char* text : {"Не удалось запустить программу записи истории Ledgerline",
                           "Не удалось открыть файл /opt/dovrel/conf/Database/IOSMgr.dat",
                           "Error start /opt/dovrel/bin/AlarmBoard"}) {
    char cp866[200];
    unc_to_cp866(text, cp866, sizeof cp866);
    FaultLog("Dovrel", cp866);
  }
  if (ApInitialize(argc, argv) != 0) return 1;
  PtWidget_t* window = FaultLogOpenWindow();
  if (!window) return 1;
  // The texts come from the message manager; the Clear text here from the launcher's file.
  PtSetResource(ApGetWidgetPtr(window, "Clear"), Pt_ARG_TEXT_STRING, "", 0);
  PtTestWindowEvent(window, Ph_WM_MENU, 0);
  PtTestWait(100);
  return PtTestRender(window, argv[argc - 1]) == 0 ? 0 : 1;
}
