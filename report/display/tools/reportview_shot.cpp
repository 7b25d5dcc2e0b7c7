// reportview_shot <source dir> <png>: ReportView's window on the demo's SHIFT report, computed
// from a server on the demo plant (with a week of history) in a temporary tree, rendered
// headless for the screenshots.
#include <cstdio>
#include <string>

#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "demo/testing/report_plant.h"
#include "report/display/reportview.h"

using dovrel::test::ReadFile;

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: reportview_shot <source dir> <png>\n");
    return 2;
  }
  const std::string src = argv[1];
  dovrel::test::RunDir run;
  dovrel::test::TempDir tmp;
  const std::string plant = dovrel::test::DemoPlantWithoutIo(src);
  dovrel::test::ReportPlant demo(tmp.path(), plant, "Demo", 7);
  ReportForm form;
  std::string error;
  if (!demo.ok() ||
      ParseFormDescription(ReadFile(src + "/demo/reports/SHIFT.txt"), &form, &error) != 0 ||
      WriteForm(demo.conf().c_str(), "SHIFT", form, &error) != 0) {
    fprintf(stderr, "reportview_shot: %s\n", error.c_str());
    return 1;
  }
  bool up = demo.Start();
  int rc = 1;
  if (up) {
    const char* args[] = {"ReportView", "-F", "SHIFT"};
    if (ReportViewInit(3, const_cast<char**>(args)) == kViewRunning) {
      PtTestWait(200);
      rc = PtTestRender(window, argv[2]);
    }
  }
  demo.Stop();
  return rc == 0 ? 0 : 1;
}
