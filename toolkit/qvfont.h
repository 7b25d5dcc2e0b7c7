// The font list the programs offer ("helvetica12 bold" for "helv12b"), measured, as a dialog
// list drawn in its own fonts; and the size and place of the console a program is shown on.
#pragma once

struct PhRect_t;

struct QvFontRec {
  char* display_name;  // the name shown to the user
  char* font_name;     // the font's own name
  short width;         // character width
  short height;        // ascender and descender plus 1
};

constexpr int QV_FONT_SLOTS = 48;
extern QvFontRec* QvFontList[QV_FONT_SLOTS];
extern short QvFontCount;
// The font dialog list, built by the first Qvfont_dial_list of a non-empty font list.
extern char* QvFontDialList;

// Empties the 48 slots, then fills the built-in table of 41 fonts when source is NULL or
// empty (any other source leaves the list empty) and measures each font. Returns the count.
int Qvbuild_font_list(const char* source);
// The index of the first entry whose font name equals font without regard to case, else -1.
int Qvget_font_index(const char* font);
// The dialog list of all entries, "display|font^#font;" each, so that a menu shows each name in
// its own font and reports the font name. Built once and kept.
char* Qvfont_dial_list();

// The console of the input group (<= 0: the process's own): its width and height, the size of
// its work area, and its row and column in a grid of consoles three wide. Returns the
// console's number column + 3 * row, or -1 when the console cannot be queried or is empty.
// Any output may be NULL.
int QvGetDisplayResolution(int input_group, short* width, short* height, short* visible_width,
                           short* visible_height, short* row, short* column);
// The numbering of a console rectangle: width and height from its corners, column = left edge
// / width, row = top edge / height; returns column + 3 * row, or -1 for an empty rectangle.
int Qv_console_number(const PhRect_t* console, short* width, short* height, short* row,
                      short* column);
