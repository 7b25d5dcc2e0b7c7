// History, time/value and multitext items in the item dialog.
#include "platform/gui/widgets.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"

bool HistoryPaneKind(int dt, bool) {
  if (dt == hvalue_dyn || dt == stvalue_dyn) {
    PtBeep();  // not offered yet
    return false;
  }
  return true;
}

bool ApplyOtherKind(std::string*) {
  PtBeep();
  return false;
}

void RebuildTail(PtWidget_t*, const std::string&, int) {}

void AfterApply() {}
