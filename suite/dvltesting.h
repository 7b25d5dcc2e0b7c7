// Test support for the suite's own dialogs: what a test needs to answer them as the user does.
#pragma once

#include <cstring>

#include "platform/gui/widgets.h"

// The swatch of palette index n in a colour selector's window (each swatch keeps its index as
// its user data), or NULL.
inline PtWidget_t* DvlColorSelSwatch(PtWidget_t* window, int n) {
  for (PtWidget_t* w = PtWidgetFamily(window, nullptr); w; w = PtWidgetFamily(window, w)) {
    intptr_t len = 0;
    const void* data = PtGetData(w, Pt_ARG_USER_DATA, &len);
    int v = -1;
    if (PtWidgetClass(w) != PtRect || data == nullptr || len != sizeof v) continue;
    std::memcpy(&v, data, sizeof v);
    if (v == n) return w;
  }
  return nullptr;
}
