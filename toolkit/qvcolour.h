// The colour chooser the toolkit's dialogs open (the symbol chooser's colour swatch). The
// chooser itself belongs to the suite library, which the toolkit does not link: the toolkit
// keeps one pointer to it, which the suite library sets in every program that links it.
#pragma once

#include "platform/gui/geometry.h"

struct PtWidget;
typedef struct PtWidget PtWidget_t;

// A modal colour chooser over the parent's window: texts in CP866 (null: the chooser's own),
// the starting colour 0xRRGGBB (-1 transparent), flags (0x02: at pos, 0x01: at the pointer).
// Returns the chosen colour when applied, else the given one.
typedef int (*QvColorChooser_t)(PtWidget_t* parent, const char* title, const char* transparent,
                                const char* model, const char* font, const char* cancel,
                                const char* apply, int colour, int flags, const PhPoint_t* pos);

// Sets the chooser (null: none); returns the one set before.
QvColorChooser_t QvSetColorChooser(QvColorChooser_t chooser);
QvColorChooser_t QvGetColorChooser();
// Runs the chooser that is set; with none the colour is returned as it is.
int QvChooseColor(PtWidget_t* parent, const char* title, const char* transparent,
                  const char* model, const char* font, const char* cancel, const char* apply,
                  int colour, int flags, const PhPoint_t* pos);
