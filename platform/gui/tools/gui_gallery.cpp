// gui_gallery <out.png> [picture file]: loads the gallery picture (one widget of every
// class; the program's own copy unless a file is given), realizes it and renders the
// window to a PNG. Exits 1 when a class is missing or the image cannot be written.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "platform/gui/draw.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"

namespace {

// Installed below as the draw function of PtRaw widgets. The filled rectangle goes first because
// it covers the whole canvas; the diagonal and the ellipse are painted over it.
void DrawRaw(PtWidget_t* widget, void*) {
  PhRect_t canvas;
  PtCalcCanvas(widget, &canvas);
  PgSetFillColor(PgRGB(255, 255, 255));
  PgSetStrokeColor(PgRGB(0, 0, 160));
  PgDrawIRect(canvas.ul.x, canvas.ul.y, canvas.lr.x, canvas.lr.y, Pg_DRAW_FILL_STROKE);
  PgSetStrokeColor(PgRGB(200, 0, 0));
  PgDrawILine(canvas.ul.x, canvas.lr.y, canvas.lr.x, canvas.ul.y);
  // Midpoint in whole pixels: edges 0 and 99 give 49. The sum is an int, so braces need the cast
  // back to short.
  PhPoint_t c{(short)((canvas.ul.x + canvas.lr.x) / 2), (short)((canvas.ul.y + canvas.lr.y) / 2)};
  PhPoint_t r{16, 12};
  PgSetFillColor(PgRGB(0, 160, 0));
  PgDrawEllipse(&c, &r, Pg_DRAW_FILL);
}

struct Row {
  PtGenListItem_t item;
};
// Static storage keeps the linked items in place after the loop body that hands them to the list
// has ended.
Row g_rows[4];

}  // namespace

int main(int argc, char** argv) {
  // A usage error exits with 2, apart from the 1 of a failed run.
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <out.png> [picture file]\n", argv[0]);
    return 2;
  }
  if (PtInit(argv[0]) != 0) return 1;
  ApDBase_t* db = argc > 2 ? ApOpenDBaseFile(argv[2]) : ApOpenEmbeddedDBase("gallery.wgtw");
  if (!db) {
    std::fprintf(stderr, "%s: %s\n", argv[0], ApError());
    return 1;
  }
  PtWidget_t* win = ApCreateModule("gallery", nullptr, nullptr);
  if (!win) {
    std::fprintf(stderr, "%s: %s\n", argv[0], ApError());
    return 1;
  }
  PtSetResource(win, Pt_ARG_WINDOW_TITLE, "Gallery: every widget class", 0);
  // Keyed by name, so several widgets of one class count once, both in the check and in the number
  // printed at the end.
  std::set<std::string> classes;
  for (PtWidget_t* w = PtWidgetFamily(win, nullptr); w; w = PtWidgetFamily(win, w)) {
    // This is the exact class: a widget of a derived class does not match its base in the
    // comparisons below.
    PtWidgetClassRef_t cls = PtWidgetClass(w);
    classes.insert(PtWidgetClassName(cls));
    // Texts are the class names, so the picture shows what it holds.
    if (cls == PtLabel || cls == PtButton || cls == PtToggleButton || cls == PtOnOffButton ||
        cls == PtMenuButton || cls == PtText || cls == PtMultiText || cls == PtComboBox)
      PtSetResource(w, Pt_ARG_TEXT_STRING, PtWidgetClassName(cls), 0);
    if (cls == PtBitmap) PtSetResource(w, Pt_ARG_BITMAP_TEXT, "Bm", 0);
    if (cls == PtRaw) PtSetResource(w, Pt_ARG_RAW_DRAW_F, DrawRaw, 0);
    if (cls == PtGenList) {
      for (int i = 0; i < 4; ++i) {
        g_rows[i].item = PtGenListItem_t{};
        g_rows[i].item.size.h = 14;
        // Chains row 0 to 1 to 2 to 3; the null after the last row ends the list.
        g_rows[i].item.next = i < 3 ? &g_rows[i + 1].item : nullptr;
      }
      PtGenListAddItems(w, &g_rows[0].item, nullptr);
      PtGenListSelect(w, &g_rows[1].item);
    }
    if (cls == PtTree) {
      PtTreeItem_t* root = PtTreeAllocItem(w, "PtTree", -1, -1);
      // The root must be in the tree before it can serve as the parent of the child.
      PtTreeAddFirst(w, root, nullptr);
      PtTreeAddFirst(w, PtTreeAllocItem(w, "child", -1, -1), root);
    }
    if (cls == PtNumericInteger) PtSetResource(w, Pt_ARG_NUMERIC_VALUE, 42, 0);
    if (cls == PtNumericFloat) {
      // Passed by address, since a double given by value would be cast to an integer and arrive as
      // 3. The layer copies it, so a local is enough.
      double v = 3.14;
      PtSetResource(w, Pt_ARG_NUMERIC_VALUE, &v, 0);
    }
    if (cls == PtSlider) PtSetResource(w, Pt_ARG_GAUGE_VALUE, 60, 0);
    if (cls == RtProgress) PtSetResource(w, Pt_ARG_GAUGE_VALUE, 40, 0);
    if (cls == PtLine) {
      PhPoint_t pts[3] = {{0, 29}, {50, 0}, {99, 29}};
      // The length counts points, not bytes.
      PtSetResource(w, Pt_ARG_POINTS, pts, 3);
    }
  }
  PtRealizeWidget(win);
  PtTestWait(100);
  int rc = 0;
  // Kept by hand: a class left out here is never reported as missing.
  const PtWidgetClassRef_t all[] = {
      PtWindow, PtButton, PtLabel, PtText, PtMultiText, PtComboBox, PtList, PtGenList, PtTree,
      PtMenu, PtMenuButton, PtMenuBar, PtSeparator, PtToggleButton, PtOnOffButton,
      PtNumericInteger, PtNumericFloat, PtSlider, PtGroup, PtPane, PtContainer,
      PtScrollContainer, PtRaw, PtBitmap, PtRect, PtLine, PtEllipse, PtDivider, PtPanelGroup,
      PtTab, PtFileSel, PtPrintSel, PtFontSel, PtTimer, PtRegion, RtProgress};
  // Goes on after a miss, so one run names every absent class and still writes the image; rc
  // carries the failure to the exit code.
  for (PtWidgetClassRef_t c : all)
    if (!classes.count(PtWidgetClassName(c))) {
      std::fprintf(stderr, "%s: no widget of class %s\n", argv[0], PtWidgetClassName(c));
      rc = 1;
    }
  if (PtTestRender(win, argv[1]) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  std::printf("%s: %zu classes rendered to %s\n", argv[0], classes.size(), argv[1]);
  return rc;
}
