// reportsmith_item_shot <source dir> value|history|calc|setup <png>: ReportSmith's item
// dialog on the first item of that kind of the demo's SHIFT form (the outlet temperature's
// value, its shift average, the temperature difference), or the page setup of a new form,
// with a server on the demo plant in a temporary tree, rendered headless for the screenshots.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"
#include "demo/testing/report_plant.h"

using dovrel::test::ReadFile;

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: reportsmith_item_shot <source dir> value|history|calc|setup <png>\n");
    return 2;
  }
  const std::string kind = argv[2];
  const int32_t dt = kind == "history" ? hvalue_dyn : kind == "calc" ? calc_dyn : value_dyn;
  const std::string src = argv[1];
  dovrel::test::RunDir run;
  dovrel::test::TempDir tmp;
  const std::string plant = dovrel::test::DemoPlantWithoutIo(src);
  dovrel::test::ReportPlant demo(tmp.path(), plant, "Demo");
  ReportForm form;
  std::string error;
  if (!demo.ok() ||
      symlink((src + "/report/builder/data").c_str(), (demo.mvr() + "/data").c_str()) != 0 ||
      ParseFormDescription(ReadFile(src + "/demo/reports/SHIFT.txt"), &form, &error) != 0 ||
      WriteForm(demo.conf().c_str(), "SHIFT", form, &error) != 0) {
    fprintf(stderr, "reportsmith_item_shot: %s\n", error.c_str());
    return 1;
  }
  int rc = 1;
  if (demo.Start()) {
    const char* args[] = {"ReportSmith", "-F", "SHIFT"};
    if (kind == "setup" && ReportSmithInit(1, const_cast<char**>(args)) == kReportRunning) {
      PtTestWait(200);
      Adjust_cb(nullptr, nullptr, nullptr);
      PtTestWait(200);
      if (DynWnd) rc = PtTestRender(DynWnd, argv[3]);
    } else if (kind != "setup" && ReportSmithInit(3, const_cast<char**>(args)) == kReportRunning) {
      PtTestWait(200);
      PtWidget_t* item = nullptr;
      for (int line = 0; line < kMaxLines && !item; ++line)
        for (PtWidget_t* c = Parent_wdg[line] ? PtWidgetChildFront(Parent_wdg[line]) : nullptr;
             c && !item; c = PtWidgetBrotherInFront(c))
          if (ItemHeader(c) && ItemHeader(c)->dt == dt) item = c;
      if (item) ClickText_cb(item, nullptr, nullptr);
      PtTestWait(200);
      if (DynWnd) rc = PtTestRender(DynWnd, argv[3]);
    }
  }
  demo.Stop();
  return rc == 0 ? 0 : 1;
}
