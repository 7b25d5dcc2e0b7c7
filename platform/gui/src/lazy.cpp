// Labels that get their Qt side at their first realize. A table of some 800 rows by 30 columns
// holds 24,000 cell labels of which a screenful is ever seen; a Qt widget for each would cost
// most of the table's build. A label made in a container set with PtLazyChildren keeps its
// resources and callbacks in its record only; its first realize makes the Qt side and shows
// every stored resource on it, as if they had been set one by one after its creation.
#include <vector>

#include "gui_internal.h"

bool gui_lazy_wait(PtWidget* parent, PtWidgetClassRec* cls) {
  return parent && parent->lazy_children && cls && cls->kind == GuiKind::Label;
}

namespace {

void Create(PtWidget* w) {
  w->qt_pending = false;
  gui_create_qt(w);
  if (!w->qw) return;
  // The font first, the text last: what a label shows of its text is laid out in its font.
  std::vector<long> types;
  for (const auto& [type, value] : w->res)
    if (value.kind != 0 && type != Pt_ARG_TEXT_FONT && type != Pt_ARG_TEXT_STRING) types.push_back(type);
  if (gui_find(w, Pt_ARG_TEXT_FONT)) gui_apply(w, Pt_ARG_TEXT_FONT);
  for (long type : types)
    if (gui_alive(w)) gui_apply(w, type);
  if (gui_alive(w) && gui_find(w, Pt_ARG_TEXT_STRING)) gui_apply(w, Pt_ARG_TEXT_STRING);
}

}  // namespace

void gui_lazy_create_family(PtWidget* root) {
  std::vector<PtWidget*> open{root};
  while (!open.empty()) {
    PtWidget* w = open.back();
    open.pop_back();
    if (!gui_alive(w)) continue;
    if (w->qt_pending) Create(w);
    for (auto c = w->children.rbegin(); c != w->children.rend(); ++c)
      if (!(*c)->realized) open.push_back(*c);
  }
}

int PtLazyChildren(PtWidget_t* container, int on) {
  if (!gui_alive(container)) return -1;
  container->lazy_children = on != 0;
  return 0;
}
