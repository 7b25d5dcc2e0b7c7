// reportview_shot <source dir> <png>: ReportView's window on the demo's SHIFT report, computed
// from a server on the demo plant in a temporary tree, rendered headless for the screenshots.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/access.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "report/display/reportview.h"

using dovrel::test::BinPath;
using dovrel::test::Child;
using dovrel::test::ReadFile;
using dovrel::test::WriteFile;

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: reportview_shot <source dir> <png>\n");
    return 2;
  }
  const std::string src = argv[1];
  dovrel::test::RunDir run;
  dovrel::test::TempDir tmp;
  const std::string mvr = tmp / "mvr", conf = tmp / "conf", server = "Demo";
  for (const std::string& d : {mvr, mvr + "/default", conf, conf + "/Database", conf + "/System",
                               conf + "/Events", conf + "/History", conf + "/Reports_1",
                               conf + "/Reports_1/reports", conf + "/Reports_1/rg"})
    mkdir(d.c_str(), 0777);
  if (symlink(BinPath("").c_str(), (mvr + "/bin").c_str()) != 0) return 1;
  for (const char* f : {"RecTypes.dat", "Numeric.rfd", "Logical.rfd", "Text.rfd", "Accumulator.rfd",
                        "Status.rfd", "SrvrMessages", "GUIMessages", "UserTypes.dat"})
    WriteFile(mvr + "/default/" + f, ReadFile(src + "/demo/install/default/" + f));
  // The plant without its I/O server: the values stand as the plant file gives them.
  std::string plant = ReadFile(src + "/demo/plant.txt");
  for (size_t at; (at = plant.find("\nios ")) != std::string::npos;)
    plant.erase(at + 1, plant.find('\n', at + 1) - at);
  WriteFile(tmp / "plant.txt", plant);
  Child build(BinPath("DemoPlant"), {"build", mvr + "/default", conf + "/Database", server, tmp / "plant.txt"});
  if (build.Wait(20000) != 0) return 1;
  for (const std::string& e : {"HOME=" + conf, "CONFPATH=" + conf, "MVRPATH=" + mvr,
                               "SRVRNAME=" + server, "SRVRLIST=" + server + ",[1]/net/node1",
                               std::string("MVRNODE=1"), std::string("DOVREL_NODENAME=node1")}) {
    size_t eq = e.find('=');
    setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
  }
  ZarnPathsReset();
  ZarnServerListReset();
  ZarnTransportReset();
  ReportForm form;
  std::string error;
  if (ParseFormDescription(ReadFile(src + "/demo/reports/SHIFT.txt"), &form, &error) != 0 ||
      WriteForm(conf.c_str(), "SHIFT", form, &error) != 0) {
    fprintf(stderr, "reportview_shot: %s\n", error.c_str());
    return 1;
  }
  if (chdir((mvr + "/bin").c_str()) != 0) return 1;
  Child zarn(BinPath("Zarn"), {"-d"});
  bool up = dovrel::test::WaitForName("MRTDBS/" + server, 20000) &&
            dovrel::test::WaitUntil(
                [&] {
                  ZarnServerListReset();
                  ZarnTransportReset();
                  return ClientServerAttach(64000, server.c_str()) != nullptr &&
                         CurrentAccessLevelAM() > 0;
                },
                20000);
  int rc = 1;
  if (up) {
    const char* args[] = {"ReportView", "-F", "SHIFT"};
    if (ReportViewInit(3, const_cast<char**>(args)) == kViewRunning) {
      PtTestWait(200);
      rc = PtTestRender(window, argv[2]);
    }
  }
  zarn.Signal(SIGTERM);
  zarn.Wait(30000);
  return rc == 0 ? 0 : 1;
}
