// Printing the report: one printed page per report page, on the default printer or on the one
// chosen in the printer selection dialog.
#include <cstdio>

#include "platform/gui/events.h"
#include "platform/gui/print.h"
#include "report/display/reportview.h"

namespace {

PpPrintContext_t* pc = nullptr;
int print_status = 0;

}  // namespace

void SetContext() {
  // The source: a page and the blank row of line 0 below it. The page is taken at the form's
  // page area: a page shown in the window follows the window's size.
  PhArea_t row{};
  if (String_wdg[0]) PtWidgetArea(String_wdg[0], &row);
  PhRect_t margins{};
  PhDim_t source{dim_area.w, static_cast<unsigned short>(dim_area.h + row.size.h)};
  PpSetPC(pc, Pp_PC_MARGINS, &margins, 0);
  PpSetPC(pc, Pp_PC_SOURCE_SIZE, &source, 0);
  if (print_deb &&
      PtPrintSelection(window, nullptr, "SELECTION", pc,
                       Pt_PRINTSEL_NO_PAGE_RANGE | Pt_PRINTSEL_NO_SELECT_RANGE | 1 /* all panes */) ==
          Pt_PRINTSEL_CANCEL)
    return;
  if (PpStartJob(pc) != 0) {
    printf("Error:PpPrintOpen(pc)\n");
    print_status = -1;
    return;
  }
  PpContinueJob(pc);
  // A page that cannot be drawn or put out (a spool that cannot be written) fails the print:
  // the job is still ended, and the failure told by the caller.
  bool printed = true;
  for (int p = 0; p <= NUM_PAGE; ++p) {
    if (!WndPaneMain[p]) continue;
    PtWidgetToFront(WndPaneMain[p]);
    PhArea_t area{{0, 0}, dim_area};
    PtSetResource(WndPaneMain[p], Pt_ARG_AREA, &area, 0);
    if (PpPrintWidget(pc, WndPaneMain[p], nullptr, nullptr, Pp_PRINT_WIDGET_FAMILY) != 0)
      printed = false;
    PtFlush();
    if (p < NUM_PAGE && PpPrintNewPage(pc) != 0) printed = false;
  }
  PpSuspendJob(pc);
  if (PpEndJob(pc) != 0) printed = false;
  if (!printed) {
    printf("Error: the report was not printed\n");
    print_status = -1;
  }
}

int PrintReport() {
  print_status = 0;
  pc = PpCreatePC();
  if (!pc) {
    printf("Error:PpPrintOpen(pc)\n");
    return -1;
  }
  if (PpLoadPrinter(pc, nullptr) != 0) printf("(ReportView) main() Error PpLoadPrinter()\n");
  PtRealizeWidget(window);
  SetContext();
  PpReleasePC(pc);
  pc = nullptr;
  fflush(stdout);
  return print_status;
}
