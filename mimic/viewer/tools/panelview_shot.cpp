// panelview_shot <mimic> <png>: PanelView on a demo mimic, on the demo plant's server with the
// demo's mimics and symbols, written by the GUI layer's screenshot switch after its first full
// draw, copied to the PNG named.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

namespace ts = dovrel::test;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: panelview_shot <mimic> <png>\n");
    return 2;
  }
  ts::RunDir run;
  ts::TempDir tree, shots;
  DemoServer server;
  const std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path());
  if (!problem.empty()) {
    std::fprintf(stderr, "panelview_shot: %s\n", problem.c_str());
    return 1;
  }
  const std::string conf = tree.path() + "/conf", mvr = tree.path() + "/mvr";
  for (const char* d : {"Pictures", "Dialogs", "Symbols", "Trends"})
    mkdir((conf + "/" + d).c_str(), 0755);
  ts::Child symbols(ts::BinPath("SymbolMaker"), {conf + "/Symbols"});
  ts::Child mimics(ts::BinPath("DemoPlant"), {"mimics", mvr + "/default"});
  if (symbols.Wait(60000) != 0 || mimics.Wait(60000) != 0) {
    std::fprintf(stderr, "panelview_shot: the demo's symbols or mimics could not be made\n");
    return 1;
  }
  // PanelView finds its dialog lists as ../Dial/PanelSmith/<name> from its working directory.
  mkdir((mvr + "/work").c_str(), 0755);
  if (symlink(DOVREL_SOURCE_DIR "/demo/install/Dial", (mvr + "/Dial").c_str()) != 0 ||
      chdir((mvr + "/work").c_str()) != 0)
    return 1;
  const std::string shot = shots / (std::string("PanelView-") + argv[1] + ".png");
  ts::Child viewer(ts::BinPath("PanelView"), {"-f", argv[1], "-S1"},
                   {"DOVREL_SCREENSHOT_DIR=" + shots.path()});
  const bool written = ts::WaitUntil(
      [&] {
        struct stat st;
        return stat(shot.c_str(), &st) == 0 && st.st_size > 0;
      },
      30000);
  viewer.Signal(SIGTERM);
  viewer.Wait(10000);
  if (!written || !ts::WriteFile(argv[2], ts::ReadFile(shot))) {
    std::fprintf(stderr, "panelview_shot: PanelView wrote no screenshot of %s\n", argv[1]);
    return 1;
  }
  return 0;
}
