// reportsmith_shot <builder source dir> <form description> <png>: ReportSmith's window on a
// form written from the description, rendered headless for the screenshots.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "report/builder/reportsmith.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: reportsmith_shot <builder dir> <description> <png>\n");
    return 2;
  }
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
      WriteForm(conf, "SHIFT", form, &error) != 0) {
    fprintf(stderr, "reportsmith_shot: %s\n", error.c_str());
    return 1;
  }
  PtInit("ReportSmith");
  snprintf(crt_name, sizeof crt_name, "SHIFT");
  Argc = 3;
  int rc = BuildReportWindow();
  PtTestWait(200);
  if (rc == 0) rc = PtTestRender(window, argv[3]);
  unlink(FormStringPath(conf, "SHIFT").c_str());
  unlink(FormDynaPath(conf, "SHIFT").c_str());
  rmdir(FormDirectory(conf, "SHIFT").c_str());
  rmdir((root + "/reports").c_str());
  rmdir(root.c_str());
  rmdir(conf);
  return rc == 0 ? 0 : 1;
}
