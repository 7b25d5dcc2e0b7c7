// Renders HandEntry's window on the demo plant's boiler picture to the PNG named last.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "data/HandEntry/handentry.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

namespace {
// Returns without acting on the status, so code that calls HndEndProgram gets control back.
void KeepRunning(int) {}
}  // namespace

// Exit status: 2 without an argument, 1 when a step fails, 0 once the picture is rendered.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tree;
  DemoServer server;
  std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path());
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  // The installation's pictures and dialogs, the demo's data root.
  const std::string mvr = tree.path() + "/mvr", conf = tree.path() + "/conf";
  // The result is not looked at: if the directory is missing, the chdir below fails and ends the
  // run.
  mkdir((mvr + "/work").c_str(), 0777);
  if (symlink(DOVREL_SOURCE_DIR "/demo/install/Dial", (mvr + "/Dial").c_str()) != 0 ||
      symlink(DOVREL_SOURCE_DIR "/demo/install/Pict", (mvr + "/Pict").c_str()) != 0 ||
      symlink(DOVREL_SOURCE_DIR "/demo/config/Dialogs", (conf + "/Dialogs").c_str()) != 0 ||
      chdir((mvr + "/work").c_str()) != 0)
    return 1;
  // Writable arrays, because argv takes char*, which a string literal does not convert to.
  char arg0[] = "HandEntry", d[] = "-d", pict[] = "BOILER.hnd", q[] = "-q";
  char* args[] = {arg0, d, pict, q, nullptr};
  ApInitialize(4, args);
  // Set before hnd_init, so that it already holds while the options are handled.
  HndEndProgram = KeepRunning;
  if (!hnd_init(4, args) || hnd_setup() != 1) return 1;
  PtTestWait(400);
  // With several arguments only the last counts.
  return PtTestRender(HndWindow, argv[argc - 1]) == 0 ? 0 : 1;
}
