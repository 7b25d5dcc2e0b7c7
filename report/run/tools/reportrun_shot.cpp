// reportrun_shot <source dir> list|date <png>: ReportRun's report list, or its time dialog on
// the demo's SHIFT report with a chosen time, on a server of the demo plant in a temporary
// tree, rendered headless for the screenshots.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "report/form/form.h"
#include "demo/testing/report_plant.h"
#include "report/run/reportrun.h"

using dovrel::test::ReadFile;

int main(int argc, char** argv) {
  if (argc != 4 || (strcmp(argv[2], "list") != 0 && strcmp(argv[2], "date") != 0)) {
    fprintf(stderr, "usage: reportrun_shot <source dir> list|date <png>\n");
    return 2;
  }
  const std::string src = argv[1];
  const bool list = strcmp(argv[2], "list") == 0;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tmp;
  dovrel::test::ReportPlant demo(tmp.path(), "group BOILER\nN PI value=1\n", "Demo");
  ReportForm form;
  std::string error;
  bool ok = demo.ok() &&
            ParseFormDescription(ReadFile(src + "/demo/reports/SHIFT.txt"), &form, &error) == 0;
  for (const char* name : {"SHIFT", "DAY", "MONTH"})
    ok = ok && WriteForm(demo.conf().c_str(), name, form, &error) == 0;
  const std::string wgt = demo.mvr() + "/data/DATE/wgt";
  for (const std::string& d : {demo.mvr() + "/data", demo.mvr() + "/data/DATE", wgt})
    mkdir(d.c_str(), 0777);
  ok = ok && dovrel::test::WriteFile(wgt + "/DATE.wgtp",
                                     ReadFile(src + "/report/run/data/DATE/wgt/DATE.wgtp"));
  if (!ok) {
    fprintf(stderr, "reportrun_shot: %s\n", error.c_str());
    return 1;
  }
  int rc = 1;
  if (demo.Start()) {
    const char* args[] = {"ReportRun", "-F", "SHIFT"};
    if (ReportRunInit(list ? 1 : 3, const_cast<char**>(args)) == kRunRunning) {
      if (!list) PtTestClick(DateWidget("set"));
      PtTestWait(200);
      rc = PtTestRender(Run_window, argv[3]);
    }
  }
  demo.Stop();
  return rc == 0 ? 0 : 1;
}
