// Whether a window shows its controls whole, for the tests that make a window as small as the
// operator can: what lies past the window's edge or its parent's cannot be reached.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gui/widgets.h"

namespace dovrel::test {

namespace windowfit_detail {

inline bool Scrolls(PtWidget_t* w) {
  return PtWidgetIsA(w, PtScrollContainer) || PtWidgetIsA(w, PtOSContainer);
}

// A group, pane or plain container only holds others in place: what of it lies past the window
// hides nothing when its children are whole.
inline bool OnlyHolds(PtWidget_t* w) {
  return PtWidgetIsClass(w, PtGroup) || PtWidgetIsClass(w, PtPane) || PtWidgetIsClass(w, PtContainer) ||
         PtWidgetIsClass(w, PtDivider);
}

inline std::string Named(PtWidget_t* w) {
  const char* name = ApName(w);
  std::string text = name && *name ? name : PtWidgetClassName(PtWidgetClass(w));
  const char* label = PtWidgetHasResource(w, Pt_ARG_TEXT_STRING) ? PtGetString(w, Pt_ARG_TEXT_STRING) : "";
  if (label && *label) text += " «" + std::string(label) + "»";
  return text;
}

// The children of parent, placed at (x, y) in the window, within the clip (left, top, right,
// bottom in the window); a scrolled area's children are reached by scrolling it.
inline void Walk(PtWidget_t* parent, int x, int y, const int clip[4], std::vector<std::string>* cut) {
  for (PtWidget_t* w = PtWidgetChildFront(parent); w; w = PtWidgetBrotherInFront(w)) {
    if (!PtWidgetIsRealized(w) || PtWidgetIsA(w, PtWindow) || PtWidgetIsA(w, PtMenu) ||
        PtWidgetIsA(w, PtTimer) || PtWidgetIsA(w, PtRegion))
      continue;
    PhArea_t a{};
    PtWidgetArea(w, &a);
    if (a.size.w == 0 || a.size.h == 0) continue;
    const int box[4] = {x + a.pos.x, y + a.pos.y, x + a.pos.x + a.size.w, y + a.pos.y + a.size.h};
    if (!OnlyHolds(w) && (box[0] < clip[0] || box[1] < clip[1] || box[2] > clip[2] || box[3] > clip[3]))
      cut->push_back(Named(w) + ": " + std::to_string(box[0]) + "," + std::to_string(box[1]) + " to " +
                     std::to_string(box[2]) + "," + std::to_string(box[3]) + ", shown " +
                     std::to_string(clip[0]) + "," + std::to_string(clip[1]) + " to " +
                     std::to_string(clip[2]) + "," + std::to_string(clip[3]));
    if (Scrolls(w)) continue;
    const int inner[4] = {std::max(clip[0], box[0]), std::max(clip[1], box[1]),
                          std::min(clip[2], box[2]), std::min(clip[3], box[3])};
    Walk(w, box[0], box[1], inner, cut);
  }
}

}  // namespace windowfit_detail

// The shown controls of the window that are not whole within its canvas and within each of their
// parents, one line each (name, text, where it lies and what is shown of its place); empty when
// every one is whole. The children of a scrolled area are left to it: it scrolls them into sight.
inline std::vector<std::string> ControlsNotWhole(PtWidget_t* window) {
  std::vector<std::string> cut;
  PhArea_t area{};
  if (!window || PtWidgetArea(window, &area) != 0) return {"no window"};
  const int clip[4] = {0, 0, area.size.w, area.size.h};
  windowfit_detail::Walk(window, 0, 0, clip, &cut);
  return cut;
}

}  // namespace dovrel::test
