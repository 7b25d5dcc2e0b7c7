// The colour selectors: the RGB colour selector every colour of the suite is picked in (a
// palette of 64 colours and transparent, red, green and blue sliders and number fields), and
// the older palette selector of stored palette indexes with Index2RGB.
//
// Colours are 0xRRGGBB; -1 is transparent. Texts given to the front ends are CP866 (message
// texts); null texts leave the widget's own. Flags: 0x02 places the dialog at the position
// (the RGB selector: at the last pointer press) and, in the palette selector, takes the font
// for its buttons; 0x01 places it at the pointer; neither centres it on the visible console.
// The front ends block the parent's window (unless it is blocked already) with the wait cursor
// while the dialog is open and wait for it in a modal loop.
#pragma once

#include "platform/gui/widgets.h"

// ---- the RGB colour selector ----
// The palette: entry 0 is transparent, 1-16 are fixed, 17-64 are taken over by Apply for the
// rest of the process.
constexpr int kRGBPaletteSize = 65;

// Resources of PtDvlRGBColorSel.
enum : long {
  Pt_ARG_DVLRGB_TITLE = 5503000,        // "Color Menu"
  Pt_ARG_DVLRGB_TRANSPARENT = 5503001,  // "Transparent"
  Pt_ARG_DVLRGB_MODEL = 5503002,        // "RGB model"
  Pt_ARG_DVLRGB_FONT = 5503003,         // "helv12"
  Pt_ARG_DVLRGB_CANCEL = 5503004,       // "&Cancel"
  Pt_ARG_DVLRGB_APPLY = 5503005,        // "&Apply"
  Pt_ARG_DVLRGB_POS = 5503006,          // PhPoint_t, kept only
  Pt_ARG_DVLRGB_FLAGS = 5503007,
  Pt_ARG_DVLRGB_COLOR = 5503008,        // the current colour
  Pt_ARG_DVLRGB_INDEX = 5503009,        // the current palette index, -1 none
  Pt_CB_DVLRGB_CANCEL = 5503010,        // reason value 0
  Pt_CB_DVLRGB_APPLY = 5503011,         // reason value (reason_subtype): the palette index
};
extern PtWidgetClassRef_t PtDvlRGBColorSel;
PtWidgetClassRef_t PtCreateDvlRGBColorSelClass();

int DvlRGBColorSel(PtWidget_t* parent, const char* title, const char* transparent,
                   const char* model, const char* font, const char* cancel, const char* apply,
                   int colour, int flags, const PhPoint_t* position);
// The same on *colour, telling whether a colour was applied: true with *colour the one applied
// (transparent too), false when cancelled with *colour as it was. A caller whose value may have
// no colour at all tells a cancel from any colour the dialog offers so.
bool DvlRGBColorApplied(PtWidget_t* parent, const char* title, const char* transparent,
                        const char* model, const char* font, const char* cancel,
                        const char* apply, int* colour, int flags, const PhPoint_t* position);
// The same from a palette index; returns the chosen index on Apply, else the given one.
int DvlRGBIndexColorSel(PtWidget_t* parent, const char* title, const char* transparent,
                        const char* model, const char* font, const char* cancel,
                        const char* apply, int index, int flags, const PhPoint_t* position);
// Runs DvlRGBColorSel on *colour (texts 30432, 29935, 29987, 30392, 30241, font "helv10b"),
// opened at the last pointer press (flag 0x02: the press on the button, over its window),
// stores the result in *colour and paints the button's fill with it. The colour may lie
// unaligned (a field of a packed record).
void DvlGetSetColor(PtWidget_t* parent, PtWidget_t* button, int* colour);
// The palette colour of an index 0..64, else 0; the first index holding a colour, else -1.
int RGB_Index2RGB(int index);
int RGB_RGB2Index(int colour);

// ---- the palette colour selector ----
// The palette file: 4-byte records blue, green, red, unused; record k is entry k (1..256).
constexpr const char* kPaletteFile = "data/QW.pal";  // below the installation root
constexpr int kPaletteEntries = 256;

enum : long {
  Pt_ARG_DVLCOL_TITLE = 5502000,        // "Color Menu"
  Pt_ARG_DVLCOL_SELECTED = 5502001,     // "Selected Color:"
  Pt_ARG_DVLCOL_FONT = 5502002,         // "helv12b"
  Pt_ARG_DVLCOL_CANCEL = 5502003,       // "&Cancel"
  Pt_ARG_DVLCOL_APPLY = 5502004,        // "&Apply"
  Pt_ARG_DVLCOL_PALETTE = 5502005,      // "Colour Palette:"
  Pt_ARG_DVLCOL_COLOR = 5502006,
  Pt_ARG_DVLCOL_FLAGS = 5502007,
  Pt_ARG_DVLCOL_TRANSPARENT = 5502008,  // "Transparent"
  Pt_ARG_DVLCOL_POS = 5502009,          // PhPoint_t
  Pt_ARG_DVLCOL_INDEX = 5502010,
  Pt_CB_DVLCOL_APPLY = 5502014,         // reason value: the index
  Pt_CB_DVLCOL_CANCEL = 5502015,
};
extern PtWidgetClassRef_t PtDvlColorSel;
PtWidgetClassRef_t PtCreateDvlColorSelClass();

// The palette (257 colours, entry 0 -1), read from path (null or empty: <root>/data/QW.pal) on
// the first call that finds the file; null while it cannot be read.
const int* LoadPalFile(const char* path);
// The palette colour of an index 0..256 (0: -1); 0 above 256 or without a palette.
int Index2RGB(int index);
// Forgets the loaded palette (tests).
void PalFileReset();

// On Apply the palette colour of the chosen index (DvlColorSel) or the index
// (DvlIndexColorSel); otherwise the given value, which is taken as the current index.
int DvlColorSel(PtWidget_t* parent, const char* title, const char* selected, const char* font,
                const char* cancel, const char* apply, const char* palette, int value, int flags,
                const PhPoint_t* position);
int DvlIndexColorSel(PtWidget_t* parent, const char* title, const char* selected,
                     const char* font, const char* cancel, const char* apply,
                     const char* palette, int value, int flags, const PhPoint_t* position);
