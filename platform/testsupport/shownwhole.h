// For the tests of windows made small by the operator: which widgets the window no longer shows
// whole. Only for tests that link the GUI layer (the helpers of testsupport.h do not need it).
#pragma once

#include <string>
#include <vector>

#include "platform/gui/widgets.h"

namespace dovrel::test {

// The widgets of the window's family that are shown (realized; timers are no widgets shown) and
// cut: not whole inside the window's canvas or inside a container around them, so that a part
// of them (a button, a field, the end of a list) cannot be seen or reached. A widget inside a
// scroll container is reached by scrolling it: the container is looked at, not what it scrolls.
// One line for each, by name, with its place in its parent and the room it had; empty when the
// window shows every widget whole.
inline std::vector<std::string> CutWidgets(PtWidget_t* window) {
  std::vector<std::string> cut;
  for (PtWidget_t* w = PtWidgetFamily(window, nullptr); w; w = PtWidgetFamily(window, w)) {
    if (w == window || !PtWidgetIsRealized(w) || PtWidgetIsClass(w, PtTimer)) continue;
    PhArea_t own{};
    PtWidgetArea(w, &own);
    // Its edges in each container around it in turn, up to the window.
    int left = own.pos.x, top = own.pos.y;
    int right = left + own.size.w, bottom = top + own.size.h;
    for (PtWidget_t* p = PtWidgetParent(w); p; p = PtWidgetParent(p)) {
      if (PtWidgetIsA(p, PtScrollContainer)) break;  // scrolled to
      PhArea_t room{};
      PtWidgetArea(p, &room);
      if (left < 0 || top < 0 || right > room.size.w || bottom > room.size.h) {
        const char* name = ApName(w);
        const char* in = ApName(p);
        cut.push_back(std::string(name && *name ? name : PtWidgetClassName(PtWidgetClass(w))) +
                      ": " + std::to_string(left) + "," + std::to_string(top) + " to " +
                      std::to_string(right) + "," + std::to_string(bottom) + " in " +
                      (in && *in ? in : PtWidgetClassName(PtWidgetClass(p))) + " of " +
                      std::to_string(room.size.w) + "x" + std::to_string(room.size.h));
        break;
      }
      if (p == window) break;
      left += room.pos.x, right += room.pos.x;
      top += room.pos.y, bottom += room.pos.y;
    }
  }
  return cut;
}

}  // namespace dovrel::test
