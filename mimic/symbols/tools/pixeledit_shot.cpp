// Renders PixelEdit's main window with the demo's boiler symbol (or the save or new-image
// dialog, or the main window under a larger program font) to the PNG named last:
// pixeledit_shot <symbols dir> [base|save|new|large] <png>.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mimic/symbols/pixeledit.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"

namespace {
const char* gWhat = "base";
const char* gPng = nullptr;
int gRendered = 0;

int RenderDialog(void*, unsigned) {
  const char* name = !std::strcmp(gWhat, "save") ? "SaveDlg" : "NewDlg";
  if (gRendered) return Pt_CONTINUE;
  PtWidget_t* dialog = PtTestFind(nullptr, name);
  if (!dialog) return Pt_CONTINUE;
  gRendered = PtTestRender(dialog, gPng) == 0 ? 1 : -1;
  PtWidget_t* cancel = ApGetWidgetPtr(dialog, !std::strcmp(gWhat, "save") ? "BtnCancel" : "BtnCancel_NewDlg");
  PtTestClick(cancel);
  return Pt_CONTINUE;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  dovrel::test::RunDir run;
  gPng = argv[argc - 1];
  if (argc > 3) gWhat = argv[2];
  char arg0[] = "PixelEdit";
  char* args[] = {arg0, nullptr};
  ApInitialize(1, args);
  std::snprintf(SymbPath_g, sizeof SymbPath_g, "%s", argv[1]);
  std::snprintf(LoadFile_g, sizeof LoadFile_g, "%s/boilers/boiler.bmp", argv[1]);
  std::snprintf(SymGroup_g, sizeof SymGroup_g, "boilers");
  std::snprintf(SymName_g, sizeof SymName_g, "boiler");
  // A larger font given in font.cfg: the window scales with it.
  dovrel::test::TempDir conf;
  if (!std::strcmp(gWhat, "large")) {
    mkdir((conf / "System").c_str(), 0755);
    dovrel::test::WriteFile(conf / "System/font.cfg", "FONT=TextFont12\n");
    setenv("CONFPATH", conf.path().c_str(), 1);
  }
  PtWidget_t* window = PixelEdit_OpenWindow();
  if (!window) return 1;
  PtSetResource(ApGetWidgetPtr(window, "Sym_name"), Pt_ARG_TEXT_STRING, "/boilers/boiler", 0);
  PtTestWait(200);
  if (!std::strcmp(gWhat, "base") || !std::strcmp(gWhat, "large"))
    return PtTestRender(window, gPng) == 0 ? 0 : 1;
  PtAppAddTimer(50, 50, RenderDialog, nullptr);
  if (!std::strcmp(gWhat, "save")) SaveImageAs();
  else NewDialog();
  for (int i = 0; i < 100 && !gRendered; ++i) PtTestWait(20);
  return gRendered == 1 ? 0 : 1;
}
