// The node selector: a node bitmap (nodes 1 to 256: node n is bit (n-1) % 32 of word
// (n-1) / 32) edited as a grid of numbered toggle buttons, sixteen to a row, with Apply and
// Cancel; the widget class PtDvlNodeSel and its modal front end DvlNodeSel.
#pragma once

#include <cstdint>

#include "platform/gui/widgets.h"

constexpr int kNodeBitmapWords = 8;

// Resources of PtDvlNodeSel (texts UTF-8).
enum : long {
  Pt_ARG_DVLNODE_TITLE = 5503000,       // "Node Select"
  Pt_ARG_DVLNODE_FONT = 5503001,        // "TextFont09b"
  Pt_ARG_DVLNODE_CANCEL = 5503002,      // "&Cancel"
  Pt_ARG_DVLNODE_APPLY = 5503003,       // "&Apply"
  Pt_ARG_DVLNODE_BITMAP = 5503004,      // uint32_t[8], the widget edits it in place
  Pt_ARG_DVLNODE_FLAGS = 5503005,       // 0x02: at the position, with the font; 0x01: pointer
  Pt_ARG_DVLNODE_POS = 5503007,         // PhPoint_t, relative to the parent window
  Pt_ARG_DVLNODE_SET_COLOR = 5503008,   // 0xFF0000
  Pt_ARG_DVLNODE_BUTTON_COLOR = 5503009,  // 0xC0C0C0
  Pt_ARG_DVLNODE_ROWS = 5503010,        // 16 (at most 16)
  Pt_CB_DVLNODE_APPLY = 5503014,
  Pt_CB_DVLNODE_CANCEL = 5503015,
};
extern PtWidgetClassRef_t PtDvlNodeSel;
PtWidgetClassRef_t PtCreateDvlNodeSelClass();

// Edits a copy of bitmap over the parent's window (blocked meanwhile unless it was already).
// Texts CP866, null for the widget's own; rows 0 and colours 0 leave the widget's own; the
// position counts with flags 0x02 only. 1 on Apply (bitmap then holds the edited bits), else 0
// with the bitmap unchanged.
int DvlNodeSel(PtWidget_t* parent, const char* title, const char* font, const char* cancel,
               const char* apply, uint32_t* bitmap, int rows, int setColour, int buttonColour,
               int flags, const PhPoint_t* position);
