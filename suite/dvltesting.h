// Test support for the suite's own dialogs: what a test needs to answer them as the user does.
#pragma once

#include <cstring>
#include <string>

#include "platform/gui/testing.h"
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

// The node buttons of a node selector's window ("Node1" to "Node256": toggle buttons, which the
// harness's walk over fields does not type in): what each shows, '1' set and '0' not, in node
// order; and each one clicked, as the user changes every node. Returns the buttons clicked.
inline std::string DvlNodeSelShown(PtWidget_t* window) {
  std::string shown;
  for (int n = 1; n <= 256; ++n)
    if (PtWidget_t* b = PtTestFind(window, ("Node" + std::to_string(n)).c_str()))
      shown += PtTestIsSet(b) ? '1' : '0';
  return shown;
}
inline int DvlNodeSelClickEvery(PtWidget_t* window) {
  int clicked = 0;
  for (int n = 1; n <= 256; ++n)
    if (PtWidget_t* b = PtTestFind(window, ("Node" + std::to_string(n)).c_str()))
      clicked += PtTestClick(b) == 0;
  return clicked;
}
