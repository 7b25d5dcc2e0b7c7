// Line styles: a small table of named dash patterns for trend lines and shapes, read once
// from "QvLineStyles.def" of the Dial directory, with eight built-in styles when the file
// gives none. A menu offers them, and a style goes onto a line widget or into drawing.
//
// The file holds one style a line: the name, ',' and up to 16 dash lengths written '\'
// and an octal number ("Dashed,\10\4" is 8 on, 4 off); a 0 ends the list.
#pragma once

#include <cstdint>

struct PtWidget;
typedef struct PtWidget PtWidget_t;
struct PtCallbackInfo_t;
typedef int (*PtCallbackF_t)(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);

constexpr int QV_MAX_LINE_STYLES = 16;
constexpr int QV_MAX_DASHES = 16;

// One style: its name, the number of dash lengths (0: solid) and the lengths in pixels.
struct LineStyle {
  char* name;
  int count;
  unsigned char dashes[QV_MAX_DASHES];
};

// The table and the number of styles in it (0 until it is loaded); the file in use.
extern LineStyle* QvLineStyle[QV_MAX_LINE_STYLES];
extern int16_t QvLineStyleCnt;
extern char QvDefLineStyleFname[256];

// Replaces the table by the styles of the file. Their number; 0 with message 25001 (the path)
// when the file cannot be read or holds no style, 0 with message 25004 when memory runs out.
int QvCreateLSListFromFile(const char* path);
// The file's styles when path is given and holds any, else the eight built-in ones; sets
// QvLineStyleCnt and returns it (0 when memory runs out, message 25004).
int QvCreateLineStyleList(const char* path);
// Frees one style (the pointer set to NULL), or the first count of a table (at most 16).
void delete_line_style(LineStyle** style);
void free_line_style_array(LineStyle** table, int count);

// A menu of the styles: each item a line drawn in the style with dash_scale (16.16, 0 or less
// is 1.0) and colour, or with as_text the style's name in font. Each item's user data is its
// index in decimal and callback its activation. title NULL: none, "": text 25525. flag makes
// the menu transient. NULL when the menu cannot be made.
PtWidget_t* QvCreateLineStyleMenu(PtWidget_t* parent, PtCallbackF_t callback, const char* title,
                                  const char* font, long dash_scale, long colour, int unused,
                                  int as_text, int flag);
// Gives a line widget the style's dashes and dash_scale, and colour when it is 0 or more.
// Nothing for an index outside the table.
void QvChangeWidgetsLineStyle(PtWidget_t* line, int index, long dash_scale, long colour);
// Sets the style (style 0 for an index outside the table) for the current draw context: its
// dashes with dash_scale, and a stroke dither of the two colours with the dashes as pattern.
void QvSetLineStyle(int index, long dash_scale, long colour1, long colour2);
