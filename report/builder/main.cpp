// ReportSmith: the editor of report forms.
#include "platform/gui/events.h"
#include "report/builder/reportsmith.h"

int main(int argc, char** argv) {
  int status = ReportSmithInit(argc, argv);
  if (status != kReportRunning) return status;
  PtMainLoop();
  return 0;
}
