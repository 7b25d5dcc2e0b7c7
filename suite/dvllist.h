// PtDvlList: the suite's multi-column list, a generic list whose rows are cells with their own
// text and fill colours (alarm and event lists, data tables, I/O server tables).
//
// The program hands the list an array of items, each pointing at its own array of cells; the
// list copies the item records into one block of its own but reads the cells and their texts
// in place, so they must stay alive and in place as long as the items are in the list. A cell
// changed by the program is shown by DvlListUpdatePos, which redraws that one row only: the
// list is neither rebuilt nor reflowed. All rows have one height: the tallest any item needs.
#pragma once

#include <cstdint>

#include "platform/gui/widgets.h"

// One cell of a row (the program's). Texts are UTF-8.
struct DvlListCell {
  short drawn;            // set to 1 each time the cell is drawn in column mode
  const char* text;       // null or empty: nothing drawn
  int32_t color;          // text colour; -1 black (the list writes 0 back)
  int32_t fill;           // fill colour; -1 the list's fill colour
  unsigned short flags;   // Dvl_CELL_*
  unsigned short reserved;
};
enum : unsigned short {
  Dvl_CELL_CENTER = 0x1000,  // the text centred in its cell
  Dvl_CELL_RIGHT = 0x2000,   // the text against the cell's inner right edge
  // The cell's own fill (not -1) is drawn on a selected row too, where the row's cells show
  // the selection colour: a text made to read on that fill (white on black) stays readable.
  // The selection shows as a frame two pixels wide inside the cell, in black or white,
  // whichever reads on the fill.
  Dvl_CELL_OWN_FILL = 0x4000,
};

// One row. The generic list's header is the list's to fill.
struct DvlListItem {
  PtGenListItem_t gen;
  unsigned short ncells;   // cells in the array
  const char* font;        // null: the list's font (Pt_ARG_LIST_FONT)
  DvlListCell* cells;
};

// The class's resources.
enum : long {
  Dvl_ARG_LIST_ITEMS = 5500000,     // DvlListItem array, len = count: replaces every item
  Dvl_ARG_LIST_CURRENT = 5500001,   // 1-based current (and selected) item, 0 none
  Dvl_ARG_ITEM_MARGIN = 5500002,    // default 1
  Dvl_ARG_TEXT_MARGIN = 5500003,    // default 2
  Dvl_ARG_LIST_FLAGS = 5500004,     // Dvl_LIST_*, under mask
  Dvl_ARG_LIST_APPEND = 5500005,    // DvlListItem array, len = count: appended
  Dvl_CB_LIST_SELECTION = 5500009,  // cbdata DvlListCallback_t; subtype the selection's
};
enum : long {
  Dvl_LIST_STACKED = 0x1,         // an item's cells one under another, in its first cell's colours
  Dvl_LIST_CELL_FILL = 0x2,       // cells keep their fill when selected; no row background
  Dvl_LIST_UPDATE_PENDING = 0x8000,  // a row update waits to be drawn (the list's own)
};

struct DvlListCallback_t {
  PtGenListItem_t* item;  // the selected item
  int column;             // the column clicked
  int item_pos;           // 1-based position of the item
  int nitems;             // items selected
};

// The class, created by PtCreateDvlListClass (once; later calls return it).
extern PtWidgetClassRef_t PtDvlList;
PtWidgetClassRef_t PtCreateDvlListClass(void);

// Redraws item n (0-based) after the program changed its cells; nothing when there is no item n.
void DvlListUpdatePos(PtWidget_t* list, int n);

// The height, frame included, at which the list shows that many rows whole in its font (or in
// the taller fonts of its items): the room a window made small keeps for its list. 0 without a
// list.
int DvlListHeightFor(PtWidget_t* list, int rows);

// Selection bars that suit a list's coloured lines: pale on a light list, dark on a dark one
// (the layer's mid-blue bar reads neither with black nor with a light text).
constexpr int32_t Dvl_SELECTION_PALE = 0xCCE0FF;
constexpr int32_t Dvl_SELECTION_DARK = 0x264673;
// Gives the list the selection bar for its fill (pale or dark).
void DvlReadableSelection(PtWidget_t* list);
// Line colours that stay readable whatever colour a record or message gives: the colour as it
// is when it contrasts at least 4.5 to 1 with the background, else lightened on a dark
// background (darkened on a light one), keeping its hue, by the fewest sixteenths of the way to
// white (black) that make it do so (PgLegibleOn). Colours are 0xRRGGBB. A program colours its lines for the list's fill;
// the list itself makes the selected line's text read on its selection bar as it draws it.
constexpr int kDvlReadableSteps = 16;
int32_t DvlReadableOn(int32_t colour, int32_t background);
// The same on the list's fill (without a list: the alarm and event lists' dark 0x202020).
int32_t DvlReadableOn(PtWidget_t* list, int32_t colour);
// Black or white, whichever reads better, for a text on a fill of the given colour (0xRRGGBB).
int32_t DvlTextOnFill(int32_t fill);
// The contrast ratio of two colours (1 to 21).
double DvlContrast(int32_t a, int32_t b);
// A line of an alarm or event list in a record's colour: on a fill of that colour (filled) in
// black or white, else in that colour made readable on the list's fill (DvlReadableOn). *fill
// is -1 for no fill. The caller gives a filled line's cell Dvl_CELL_OWN_FILL, so that it keeps
// its fill on the selection bar: its black or white text is made for the fill, not for the bar.
void DvlLineColours(PtWidget_t* list, int32_t colour, bool filled, int32_t* text, int32_t* fill);
