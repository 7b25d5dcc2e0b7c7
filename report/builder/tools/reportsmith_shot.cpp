// reportsmith_shot <builder source dir> <form description> [list] <png>: ReportSmith's window
// on a form written from the description, or with "list" its report list for saving under a
// name over a few forms, rendered headless for the screenshots.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "report/builder/reportsmith.h"

int main(int argc, char** argv) {
  bool list = argc == 5 && strcmp(argv[3], "list") == 0;
  if (argc != 4 && !list) {
    fprintf(stderr, "usage: reportsmith_shot <builder dir> <description> [list] <png>\n");
    return 2;
  }
  const char* png = argv[argc - 1];
  char conf[] = "/tmp/reportsmith_shotXXXXXX";
  if (!mkdtemp(conf)) return 1;
  std::string root = std::string(conf) + "/Reports_1";
  mkdir(root.c_str(), 0755);
  mkdir((root + "/reports").c_str(), 0755);
  setenv("CONFPATH", conf, 1);
  setenv("MVRPATH", argv[1], 1);
  std::ifstream in(argv[2]);
  std::ostringstream text;
  text << in.rdbuf();
  ReportForm form;
  std::string error;
  if (ParseFormDescription(text.str(), &form, &error) != 0 ||
      WriteForm(conf, "SHIFT", form, &error) != 0 ||
      (list && (WriteForm(conf, "BOILER_DAY", form, &error) != 0 ||
                WriteForm(conf, "Котельная", form, &error) != 0))) {
    fprintf(stderr, "reportsmith_shot: %s\n", error.c_str());
    return 1;
  }
  PtInit("ReportSmith");
  snprintf(crt_name, sizeof crt_name, "SHIFT");
  Argc = 3;
  int rc = BuildReportWindow();
  PtTestWait(200);
  if (rc == 0 && list) {
    SaveAs_cb(nullptr, nullptr, nullptr);
    PtSetResource(Crt_name_wdg, Pt_ARG_TEXT_STRING, "SHIFT_2", 0);
    PtTestWait(200);
    rc = pane_wdg ? PtTestRender(pane_wdg, png) : 1;
  } else if (rc == 0) {
    rc = PtTestRender(window, png);
  }
  std::error_code ec;
  std::filesystem::remove_all(conf, ec);
  return rc == 0 ? 0 : 1;
}
