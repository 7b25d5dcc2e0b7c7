// The size of a suite program's window of fixed layout.
#include "suite/dvlwindow.h"

#include <vector>

int DvlKeepWindowWhole(PtWidget_t* window) {
  std::vector<PtWidget_t*> shown;
  for (PtWidget_t* w = PtWidgetChildFront(window); w; w = PtWidgetBrotherInFront(w))
    if (!PtWidgetIsClass(w, PtTimer)) shown.push_back(w);
  PhDim_t least{1, 1};  // an empty window: no least size
  PtWindowShownSize(window, shown.data(), static_cast<int>(shown.size()), &least);
  return PtWindowLeastSize(window, &least);
}
