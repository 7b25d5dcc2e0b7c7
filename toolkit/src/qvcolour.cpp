// The pointer to the colour chooser of the suite library.
#include "toolkit/qvcolour.h"

namespace {
// Keeps one replaceable chooser for the whole program: QvSetColorChooser installs it and returns
// the former one for later restoring, and QvChooseColor forwards to it or, with none installed,
// returns the given colour unchanged.
QvColorChooser_t gChooser = nullptr;
}  // namespace

QvColorChooser_t QvSetColorChooser(QvColorChooser_t chooser) {
  QvColorChooser_t before = gChooser;
  gChooser = chooser;
  return before;
}

QvColorChooser_t QvGetColorChooser() { return gChooser; }

int QvChooseColor(PtWidget_t* parent, const char* title, const char* transparent,
                  const char* model, const char* font, const char* cancel, const char* apply,
                  int colour, int flags, const PhPoint_t* pos) {
  if (!gChooser) return colour;
  return gChooser(parent, title, transparent, model, font, cancel, apply, colour, flags, pos);
}
