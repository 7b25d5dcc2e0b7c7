// ReportRun: the report and its time chosen, ReportView started in its place.
#include "platform/gui/events.h"
#include "report/run/reportrun.h"

int main(int argc, char** argv) {
  int status = ReportRunInit(argc, argv);
  if (status != kRunRunning) return status;
  PtMainLoop();
  return 0;
}
