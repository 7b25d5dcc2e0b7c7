// ReportView: a report computed from its form, shown page by page, written as a text file.
#include "platform/gui/events.h"
#include "report/display/reportview.h"

int main(int argc, char** argv) {
  int status = ReportViewInit(argc, argv);
  if (status != kViewRunning) return status;
  PtMainLoop();
  return 0;
}
