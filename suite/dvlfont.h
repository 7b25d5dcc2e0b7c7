// Per-program fonts and window scaling. Each suite program may be given a larger font in the
// installation's font.cfg ($CONFPATH/System/font.cfg, lines "KEY = font", "#" starting a
// comment); the program reads it once at start and scales every window it opens by the factor
// between that font and the reference font TextFont09: positions and sizes grow by the factor
// and text fonts become the configured font in the widget's own style (helv10b -> TextFont12b).
// A factor of 1 or less leaves windows as designed. Nothing is cached: every call reads the
// file again, and arranging a window twice scales it twice.
#pragma once

#include "platform/gui/widgets.h"

// The reference font, also every program's font when nothing is configured.
constexpr const char* kDvlDefaultFont = "TextFont09";

// One row of the per-program font table.
struct FontDefRec {
  int number;            // the row's index
  char name[128];        // the program name given DvlAppInit
  char key[128];         // the font.cfg key without "="
};
constexpr int kFontDefCount = 26;
extern const FontDefRec FontDef[kFontDefCount];

// ---- saved fonts ----
// The font of this program (GszAppName) into out (size bytes): its own key, else "FONT=", else
// TextFont09. 0, or -2 when only the default remains and size is 10 or less.
int GetSavedFont(char* out, int size);
// The same for the program with that row number of FontDef.
int GetSavedFontByNum(char* out, int size, int number);
// The same for an explicit key given with its "=".
int GetSavedFontByStr(char* out, int size, const char* key);
// The common path: mode 0, key points to an int row number; mode 1, key is a program name.
int FontGetFontByParam(char* out, int size, int mode, const void* key);
// The row's font key into out (128 bytes): 0 found, -2 no such row, -1 another mode.
int FontFindDefRecord(char* out, int mode, const void* key);
// The value of the first line of font.cfg holding key (null: "FONT=") into out (size bytes).
// 0 found; -1 CONFPATH not set; -2 no file, or the value does not fit; -3 nothing follows the
// key; -4 the key is not in the file, or the path is too long; -5 no memory.
int FontFindStringWithFont(const char* key, char* out, int size);
// TextFont09 into out: 0, or -2 when size is 10 or less.
int RestoreDefaultFont(char* out, int size);
// Removes every blank from the line and cuts it at the first "#", in place. 0.
int rm_sc(char* line);

// ---- factor and font names ----
// The first decimal number of the name into *number (0 when none): 0 when it is not 0, else -1.
int FontGetSize(const char* font, int* number);
// The font's size over the reference font's, or -1 when the font has no size.
float FontGetCoeff(const char* font);
// The font name up to its last digit followed by the style letters (TextFont12 and "b" give
// TextFont12b); a name without a digit is copied unchanged. out must hold both. Returns out.
char* FontMakeStrE(char* out, const char* font, const char* style);
// The style letters of the widget's font (at most 15, out holds 16 bytes): the text font of
// label-like classes, the list font of PtList and PtFileSel; empty when the font ends in a digit
// or has none, or the class has no such font. 0.
int FontGetStyle(PtWidget_t* widget, char* out);

// ---- window scaling ----
// Scales one widget by the font's factor: position, size (not a PtBitmap's) and text font; a
// PtTimer is left alone. 0, or -1 when the font is unknown (the widget stays as it was).
int FontSetResOneElem(PtWidget_t* widget, const char* font);
// Scales every widget below the window except those inside the widgets of skip (a
// null-terminated array, or null). 0.
int FontArrangeWindow(PtWidget_t* window, const char* font, PtWidget_t** skip);
// The window's own size first, then as FontArrangeWindow. 0.
int FontArrangeWindowF(PtWidget_t* window, const char* font, PtWidget_t** skip);
// Every widget below the window. 0.
int FontArrangeWindowWBS(PtWidget_t* window, const char* font);
// 1 when the widget or one of its ancestors is in the null-terminated list, else 0.
int IsInList(PtWidget_t** list, PtWidget_t* widget);
// A traversal callback that never skips a branch: 0.
int FontSkipBranch(PtWidget_t* widget, void* data);

// ---- geometry of one widget (factors truncate toward zero) ----
void FontChangePropPos(PtWidget_t* widget, float k);
void FontChangePropPosX(PtWidget_t* widget, float k);
void FontChangePropPosY(PtWidget_t* widget, float k);
void FontChangePropDim(PtWidget_t* widget, float k);
void FontChangePropDimY(PtWidget_t* widget, float k);
// A negative coordinate keeps the current one.
void FontChangePos(PtWidget_t* widget, int x, int y);
// A zero dimension keeps the current one.
void FontChangeDim(PtWidget_t* widget, int w, int h);
// Places widget at above's x, just below it.
void FontVertAlign(PtWidget_t* above, PtWidget_t* widget);
// Moves every widget of the array but widgets[index] so that its right edge meets that of
// widgets[index]. 0, or -1 for an index outside the array. The first argument is not read.
int FontRBVertAlign(PtWidget_t* unused, PtWidget_t** widgets, int count, int index);
// The toggle indicator's width and height.
void FontChangeIndicatorDim(PtWidget_t* widget, int n);
