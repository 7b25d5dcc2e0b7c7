// PixelEdit: the bitmap symbol editor. One small image, a symbol of the symbol library, is edited
// pixel by pixel in a zoomed grid and saved as "<root>/<group>/<name>.<ext>".
//   PixelEdit [-f file] [Photon window options]
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/geometry.h"
#include "platform/gui/image.h"
#include "platform/gui/widgets.h"

// ---- the image model ----
extern PhImage_t Image_g;        // the image being edited (owned)
extern PgColor_t DrawColor_g;    // the draw colour, black at start
extern int DrawMode_g;           // 0 draw, 4 flood fill, 5 erase
extern int PixelsPerCell_g;      // screen pixels per image pixel, at least 1
extern char SymbPath_g[1025];    // the symbol library's root
extern char SymGroup_g[49];      // the current symbol's group and name (CP866, as on disk)
extern char SymName_g[93];
extern char LoadFile_g[1025];    // the file given with -f
extern int ImageChanged_g;       // the image was edited since it was saved or created

enum : int { PXE_TOOL_DRAW = 0, PXE_TOOL_FILL = 4, PXE_TOOL_ERASE = 5 };
constexpr int PXE_MAX_WIDTH = 2400, PXE_MAX_HEIGHT = 1000;  // the size fields' limits
constexpr int PXE_NEW_MAX = 10000;                          // the new-image dialog's limit

// The fill stack: fixed-size elements, grown as needed.
struct Stack_t {
  int e_size, e_max, e_used;
  uint8_t* data;
};
Stack_t* StackCreate(int element_size, int capacity);
int StackPush(Stack_t* stack, const void* element);  // the number used afterwards
int StackPop(Stack_t* stack, void* element);
int StackIsEmpty(const Stack_t* stack);
void StackDestroy(Stack_t* stack);

// A blank (white) image of the type (unknown: 33), size and format; palette types get the
// palette of the palette file. Sets the tool back to draw.
void Pxe_InitializeImage(PhImage_t* image, PhDim_t size, int format, int type);
void Pxe_ClearImage(PhImage_t* image);
PhImage_t* Pxe_LoadImage(const char* path);   // a new heap record, or NULL
int Pxe_SaveImage(const PhImage_t* image, const char* path);  // PxWriteImage's result
PgColor_t Pxe_GetPixelColor(const PhImage_t* image, PhPoint_t point);
void Pxe_SetPixelColor(PhImage_t* image, PhPoint_t point, PgColor_t colour);
void Pxe_DrawPixel(PhImage_t* image, PhPoint_t point);
void Pxe_ErasePixel(PhImage_t* image, PhPoint_t point);
PgColor_t Pxe_GetDrawColor();
void Pxe_SetDrawColor(PgColor_t colour);
// Flood fill of the start pixel's colour region; area receives the changed rectangle
// (x, y, width, height). 0, or -1 without memory or outside the image.
int Pxe_FillColor(PhImage_t* image, PhPoint_t point, PgColor_t colour, PhArea_t* area);
// New images (heap records), or NULL.
PhImage_t* Pxe_RotateImage(const PhImage_t* image, int kind);
PhImage_t* Pxe_InsertRows(const PhImage_t* image, int count, int row);
PhImage_t* Pxe_DeleteRows(const PhImage_t* image, int count, int end_row);
PhImage_t* Pxe_InsertCols(const PhImage_t* image, int count, int col);
PhImage_t* Pxe_DeleteCols(const PhImage_t* image, int count, int end_col);
// The nearest palette entry (Euclidean RGB distance, the first of equal distance); 255 when
// there is no palette.
double PgxColorDistance(PgColor_t a, PgColor_t b);
int PgxColorMatchPalette(PgColor_t colour, const PgColor_t* palette, int colors);
// Replaces Image_g by a heap record (taken over, record freed).
void PixelEdit_TakeImage(PhImage_t* image);
// Resizes Image_g: 0 done or unchanged, -1 refused (out of range).
int PixelEdit_Resize(int width, int height);

// ---- the window ----
extern PtWidget_t* PixelEdit_base;  // the main window
// Start-up: options, library root, attachment, the window. 0, or -1 when the window cannot be
// made.
int PixelEdit_init(int argc, char** argv);
PtWidget_t* PixelEdit_OpenWindow();
void Pxei_InitializeImage(int fit);
void Pxei_Zoom(int step);
void Pxei_GridCellArea(PhPoint_t cell, PhRect_t* area);
void Pxei_DamagePixel(PhPoint_t cell);
void Pxei_DamagePixels(const PhArea_t* rect);
void Pxei_GetBitmapPixel(const PhRect_t* rect, PhPoint_t* cell);
void Pxei_SetActiveColor(PgColor_t colour);
void PixelEdit_RotOrFlip(int kind);
// A flood fill with the draw colour from the cell; the changed cells are redrawn.
void PixelEdit_FloodFill(PhPoint_t cell);
// The symbol to open chosen in the library (group and name, CP866, at least 49 bytes each):
// 1 when one was chosen, ext (at least 16 bytes) its file's extension (bmp, png, gif).
int Pxei_SelectLoadImageFileName(char* group, char* name, char* ext);
void PixelEdit_SymbLibChanged(const char* item);
// The File menu's commands by tag (N O S A E).
void PixelEdit_File(char tag);
// The process end (replaceable: tests; must not return).
extern void (*GPixelEditExit)(int status);

// The program's font (font.cfg) and a window arranged for it, as every suite program's
// windows are: larger fonts scale positions, sizes and texts.
extern char PixelEdit_Font[20];
void PixelEdit_ArrangeWindow(PtWidget_t* window);
// A numbered text in UTF-8: from the message service, else from the installation's message
// files (the texts are Russian there too).
std::string PixelEdit_Text(int number);

// ---- dialogs and symbol files ----
int PixelEdit_CreateImage(PhDim_t size, int format, int type);
int PixelEdit_QuerySaveImage(const char* question);  // 0 cancel, else 1
int PixelEdit_SaveImage();                            // 0 written, -1 names missing
int SaveImage();
int SaveImageAs();
int OpenImage();
void NewDialog();
// The new-image dialog's set-up: both combo boxes on their first item, 16 by 16.
void NewDlg_Setup(PtWidget_t* dialog);
// The save dialog: 1 applied (group and name updated, *changed set), 0 cancelled.
int RunDialog(const char* apply_text, const char* root, char* group, char* name, int* changed);
// A group or symbol name the user may type: a single file name.
bool PixelEdit_ValidName(const char* name);
// The file extension of a format code ("bmp" for unknown codes, which are reset to 0).
const char* PixelEdit_Extension(uint8_t* format);
