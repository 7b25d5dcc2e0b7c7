// Renders AlarmSetup's window on the demo's default layout to the PNG named last.
#include <cstdio>
#include <string>

#include "admin/AlarmSetup/alarmsetup.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

// Starts a demo server, initializes AlarmSetup in-process against it, opens its window and renders
// that; exits 2 without an argument, 1 when a step fails.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tree;
  // Declared after tree, so it is destroyed before the object whose path it was given.
  DemoServer server;
  std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path());
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  char arg0[] = "AlarmSetup";
  // The app gets only its name, never the PNG path.
  char* args[] = {arg0, nullptr};
  ApInitialize(1, args);
  if (InitApp(1, args) != 0) return 1;
  PtWidget_t* window = AlarmSetupOpenWindow();
  if (!window) return 1;
  PtTestWait(300);
  return PtTestRender(window, argv[argc - 1]) == 0 ? 0 : 1;
}
