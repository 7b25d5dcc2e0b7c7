// The symbol chooser: the groups of a symbol library, a gallery of the chosen group's images,
// rotations of the shown image and a colour picked from it or from the colour chooser
// (PtQvSymbolSelect, QvSymbolSelectDialog).
#pragma once

#include "platform/gui/geometry.h"

struct PtWidget;
typedef struct PtWidget PtWidget_t;
struct PtWidgetClassRec;
typedef struct PtWidgetClassRec* PtWidgetClassRef_t;

// Resources of PtQvSymbolSelect.
enum : long {
  Qv_ARG_SYMSEL_TITLE = 5601000,
  Qv_ARG_SYMSEL_FONT = 5601001,
  Qv_ARG_SYMSEL_COLOR = 5601004,  // -1 none
  Qv_ARG_SYMSEL_ROOT = 5601005,
  Qv_ARG_SYMSEL_EXT = 5601006,
  Qv_ARG_SYMSEL_FLAGS = 5601007,
  Qv_ARG_SYMSEL_POS = 5601008,
  Qv_CB_SYMSEL_APPLY = 5601015,
  Qv_CB_SYMSEL_CANCEL = 5601016,
};
// Chooser flags.
enum : unsigned {
  SYMSEL_PLACE_BY_PLATFORM = 0x01,
  SYMSEL_AT_POSITION = 0x02,
  SYMSEL_BLOCK_PARENT = 0x04,
  SYMSEL_NO_SCALE = 0x08,
  SYMSEL_NO_ROTATION = 0x10,
  SYMSEL_FIXED_GROUP = 0x20,
  SYMSEL_IMAGE_ONLY = 0x40,
};

extern PtWidgetClassRef_t PtQvSymbolSelect;
PtWidgetClassRef_t PtCreateQvSymbolSelectClass();

// Runs the chooser over the window of parent: 1 applied (group, name_out without extension,
// ext when given, colour_out filled), 0 cancelled, -1 with SYMSEL_FIXED_GROUP and no group
// (text 25540), a missing window picture (text 25000) or no chooser. group (in and out) and
// name_out hold at least 49 characters, ext at least 5; ext is the filter in ("bmp" when NULL,
// "" all kinds, "bmp,png,gif" those kinds) and the chosen file's extension out. Names are CP866, as on disk; only image
// files whose names fit 48 characters are offered. root NULL or empty: QvSymbolRootPath.
// name_out in names the symbol opened on ("name" or "name.ext"), the colour given being its
// own: it is selected when shown, and the colour is dropped when another symbol is shown.
// Apply gives the symbol selected when it is pressed, the gallery loaded or not (none shown
// yet: the one opened on, with its colour), and the colour the swatch shows.
int QvSymbolSelectDialog(PtWidget_t* parent, unsigned flags, const PhPoint_t* position,
                         const char* font, const char* root, char* group, char* name_out,
                         int* colour_out, char* ext);

// Fills the gallery with the current group's symbols, per_row a row (1-50, else 5); the first
// becomes the selection. The number of files listed.
int draw_symbols(PtWidget_t* chooser, int per_row);
// Writes the description of the selected symbol.
void update_selection(PtWidget_t* chooser);
// The image loader's progress (16.16 percent) while the gallery loads.
void SymDrawProgress(int progress);

struct PtCallbackInfo_t;
// Label callbacks that release a label's image (the chooser does not attach them): the first
// frees it and prints what it did, the second clears the label's image resource.
int destroyed_label(PtWidget_t* label, void* data, PtCallbackInfo_t* info);
int unrealized_label(PtWidget_t* label, void* data, PtCallbackInfo_t* info);
