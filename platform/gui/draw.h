// Drawing: the draw context with its graphics state and the primitives the programs
// draw with, and memory contexts that draw into an image.
//
// Every call draws into the current draw context: a window's repaint (raw widgets'
// draw functions), a started memory context, a continued print job, or the region the
// default context is bound to (PgSetRegion). Coordinates are pixels; rectangles include
// both corners. Angles are in 1/65536 of a full turn, counter-clockwise from the
// positive x axis. Calls with no drawing target do nothing and return -1.
#pragma once

#include <cstdint>

#include "platform/gui/geometry.h"
#include "platform/gui/image.h"

typedef unsigned long PhRid_t;

struct PhDrawContext_t;
struct PmMemoryContext_t;

// Colours.
constexpr PgColor_t PgRGB(unsigned r, unsigned g, unsigned b) {
  return ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}
constexpr unsigned PgRedValue(PgColor_t c) { return (c >> 16) & 0xFFu; }
constexpr unsigned PgGreenValue(PgColor_t c) { return (c >> 8) & 0xFFu; }
constexpr unsigned PgBlueValue(PgColor_t c) { return c & 0xFFu; }
constexpr PgColor_t PgGrey(unsigned v) { return PgRGB(v, v, v); }

// Contrast of two colours as a reader sees it: the ratio of their relative luminances (each
// plus 0.05), 1 to 21. Text reads at 4.5 and more.
double PgContrast(PgColor_t a, PgColor_t b);
// A text colour that reads (4.5:1) on both backgrounds it is drawn on, a list's fill and its
// selection bar say (the same one twice for one): the colour itself when it does; else the
// colour darkened or lightened, keeping its hue, by the least number of steps of 1/steps of the
// way to black or white that makes it read on both (or black or white, whichever reads better,
// when neither does). The suite's lists move in sixteenths, as their colours always have been.
// Lines of many colours are drawn on every refresh: each colour and backgrounds is worked out
// once.
PgColor_t PgLegibleOn(PgColor_t colour, PgColor_t background, PgColor_t bar, int steps = 256);

enum : PgColor_t {
  Pg_BLACK = 0x000000,
  Pg_WHITE = 0xFFFFFF,
  Pg_RED = 0xFF0000,
  Pg_GREEN = 0x00FF00,
  Pg_BLUE = 0x0000FF,
  Pg_YELLOW = 0xFFFF00,
  Pg_CYAN = 0x00FFFF,
  Pg_MAGENTA = 0xFF00FF,
  Pg_DGREEN = 0x008000,
  Pg_DBLUE = 0x000080,
  Pg_DRED = 0x800000,
  Pg_GREY = 0xA0A0A0,
  Pg_DGREY = 0x606060,
  Pg_MGREY = 0x808080,
  Pg_LGREY = 0xC0C0C0,
  Pg_BGREY = 0xE0E0E0,
};

// Draw flags of the shape calls.
enum : unsigned {
  Pg_DRAW_STROKE = 0x0010,
  Pg_DRAW_FILL = 0x0020,
  Pg_DRAW_FILL_STROKE = 0x0030,
  Pg_CLOSED = 0x0100,         // polygons, Beziers: join the last point to the first
  Pg_POLY_RELATIVE = 0x0200,  // polygon points after the first are relative to the previous
  Pg_EXTENT_BASED = 0x0400,   // ellipses, arcs: centre and radii are the two corners
  Pg_ARC_CHORD = 0x1000,      // arcs: closed by the chord
  Pg_ARC_PIE = 0x2000,        // arcs: closed through the centre
  Pg_ARC = 0x0000,            // arcs: open
  Pg_BEVEL_SET = 0x10000,     // bevelled boxes: drawn pressed (dark edge top and left)
  Pg_BEVEL_ROUND = 0x20000,   // bevelled boxes: rounded corners (PgDrawRoundBevelBox)
};

// Line caps and joins.
enum : int {
  Pg_BUTT_CAP = 0,
  Pg_ROUND_CAP = 1,
  Pg_SQUARE_CAP = 2,
  Pg_MITER_JOIN = 0,
  Pg_ROUND_JOIN = 1,
  Pg_BEVEL_JOIN = 2,
};

// Text alignment at the position and text flags. Without a vertical flag the position
// is on the base line; without a horizontal flag it is the text's left edge.
enum : unsigned {
  Pg_TEXT_LEFT = 0x0001,
  Pg_TEXT_RIGHT = 0x0002,
  Pg_TEXT_CENTER = 0x0004,
  Pg_TEXT_TOP = 0x0010,
  Pg_TEXT_BOTTOM = 0x0020,
  Pg_TEXT_MIDDLE = 0x0040,
  Pg_BACK_FILL = 0x0100,  // text, bitmaps: the background is filled (fill colour)
  Pg_TEXT_UNDERLINE = 0x0200,
};

// Gradient kinds and transitions (the codes drawings store).
enum : int {
  Pg_GRAD_HORIZONTAL = 3,   // colour 1 at the left to colour 2 at the right
  Pg_GRAD_VERTICAL = 4,     // colour 1 at the top to colour 2 at the bottom
  Pg_GRAD_DIAGR = 6,        // rising diagonal: colour 1 bottom left to colour 2 top right
  Pg_GRAD_DIAGF = 7,        // falling diagonal: colour 1 top left to colour 2 bottom right
  Pg_GRAD_FOUR_COLOR = 8,   // colours 1..4 at the top-left, top-right, bottom-left,
                            // bottom-right corners
  Pg_GRAD_LINEAR = 0,
  Pg_GRAD_HILL = 1,         // 1 -> 2 -> 1
  Pg_GRAD_HILL2 = 2,        // 1 -> 2 -> 1 -> 2 -> 1
  Pg_GRAD_EXP = 3,          // slow start, fast end
};

// Dither patterns: 8 rows of 8 pixels, a set bit takes the first colour.
extern const unsigned char Pg_PAT_DEFAULT[8];  // all first colour
extern const unsigned char Pg_PAT_HALF[8];     // checker
extern const unsigned char Pg_PAT_BACK_HALF[8];
extern const unsigned char Pg_PAT_HORIZ[8];
extern const unsigned char Pg_PAT_VERT[8];

// Dash scale 1.0 (16.16 fixed point).
constexpr long Pg_DASH_SCALE_1 = 0x10000;

// Draw contexts. The default context draws into the current repaint or the bound
// region; PmMemStart and PpContinueJob make their contexts current.
PhDrawContext_t* PhDCGetCurrent();
PhDrawContext_t* PhDCSetCurrent(PhDrawContext_t* dc);  // returns the previous one
PhDrawContext_t* PgDefaultContext();
// Binds the default context to a window's region (drawing outside a repaint).
PhRid_t PgSetRegion(PhRid_t rid);
PhRid_t PgSetRegionCx(PhDrawContext_t* dc, PhRid_t rid);
// Accepted for compatibility: drawing is not buffered.
int PgSetDrawBufferSize(unsigned size);
int PgSetDrawBufferSizeCx(PhDrawContext_t* dc, unsigned size);
// Makes what was drawn outside a repaint visible. 0.
int PgFlush();

// Graphics state of the current context; each setter returns the previous value.
PgColor_t PgSetStrokeColor(PgColor_t colour);
PgColor_t PgSetFillColor(PgColor_t colour);
PgColor_t PgSetTextColor(PgColor_t colour);
int PgSetStrokeWidth(int width);
int PgSetStrokeCap(int cap);
int PgSetStrokeJoin(int join);
// Dash list: pixel lengths on, off, on, ... (len 0 or NULL list: solid); scale 16.16.
void PgSetStrokeDash(const unsigned char* list, int len, long scale);
void PgSetStrokeDashCx(PhDrawContext_t* dc, const unsigned char* list, int len, long scale);
// Dithers: pattern bit set gives colour 1, clear colour 2 (pattern NULL: solid colour 1).
void PgSetStrokeDither(PgColor_t c1, PgColor_t c2, const unsigned char* pattern);
void PgSetStrokeDitherCx(PhDrawContext_t* dc, PgColor_t c1, PgColor_t c2,
                         const unsigned char* pattern);
void PgSetFillDither(PgColor_t c1, PgColor_t c2, const unsigned char* pattern);
void PgSetTextDither(PgColor_t c1, PgColor_t c2, const unsigned char* pattern);
// Font of the text calls by suite font name; 0, or -1 for an unknown name (kept anyway).
int PgSetFont(const char* font);
const char* PgGetFont();
PgColor_t PgGetStrokeColor();
PgColor_t PgGetFillColor();
PgColor_t PgGetTextColor();
int PgGetStrokeWidth();

// Translation added to every coordinate (Pg_RELATIVE: added to the current one).
enum : int { Pg_RELATIVE = 1 };
void PgSetTranslation(const PhPoint_t* translation, int flags);
PhPoint_t PgGetTranslation();
// User clip (in the coordinates of the call, translation applied): NULL removes it.
void PgSetUserClip(const PhRect_t* rect);
// Clip stack: push intersects the clip with rect; pop restores the one before.
int PgPushClip(const PhRect_t* rect);
int PgPopClip();

// Primitives; the result is 0, or -1 when nothing could be drawn.
int PgDrawRect(const PhRect_t* rect, unsigned flags);
int PgDrawIRect(int ulx, int uly, int lrx, int lry, unsigned flags);
int PgDrawRoundRect(const PhRect_t* rect, const PhPoint_t* radius, unsigned flags);
int PgDrawLine(const PhPoint_t* p1, const PhPoint_t* p2);
int PgDrawILine(int x1, int y1, int x2, int y2);
int PgDrawPolygon(const PhPoint_t* points, int count, const PhPoint_t* pos, unsigned flags);
int PgDrawPolyline(const PhPoint_t* points, int count, const PhPoint_t* pos);
// Cubic Bezier: points 0..3 are the first segment, each further 3 points the next.
int PgDrawBezier(const PhPoint_t* points, int count, unsigned flags);
int PgDrawEllipse(const PhPoint_t* centre, const PhPoint_t* radii, unsigned flags);
int PgDrawArc(const PhPoint_t* centre, const PhPoint_t* radii, unsigned start,
              unsigned end, unsigned flags);
int PgDrawPixel(const PhPoint_t* point);
// Grid lines over rect every grid->x and grid->y pixels (stroke colour).
int PgDrawGrid(const PhRect_t* rect, const PhPoint_t* grid);
// Bevelled box: edges of depth pixels shaded light and dark from colour (Pg_BEVEL_SET
// swaps them), the inside filled with the fill colour (Pg_DRAW_FILL) and the outline in
// the stroke colour (Pg_DRAW_STROKE).
int PgDrawBevelBox(const PhRect_t* rect, PgColor_t colour, int depth, unsigned flags);
int PgDrawRoundBevelBox(const PhRect_t* rect, const PhPoint_t* round, PgColor_t colour,
                        int depth, unsigned flags);
// Gradient over the rectangle ul..lr; transitions > 1 quantise it into that many bands.
int PgDrawGradient(const PhPoint_t* ul, const PhPoint_t* lr, int kind, int transition,
                   unsigned transitions, PgColor_t c1, PgColor_t c2, PgColor_t c3,
                   PgColor_t c4);

// Text in the current font and text colour (len < 0: up to the NUL).
int PgDrawText(const char* text, int len, const PhPoint_t* pos, unsigned flags);
int PgDrawString(const char* text, const PhPoint_t* pos);
// The extent of text in font drawn at pos with no alignment: base line at pos.y, so
// top is negative relative to it. NULL for an unknown font or a NULL text.
PhRect_t* PgExtentText(PhRect_t* extent, const PhPoint_t* pos, const char* font,
                       const char* text, int len);

// One-bit bitmap (rows of bpl bytes, leftmost pixel in the top bit): set bits in the
// text colour; clear bits in the fill colour with Pg_BACK_FILL, else untouched.
int PgDrawBitmap(const void* bits, unsigned flags, const PhPoint_t* pos,
                 const PhDim_t* size, int bpl, long tag);
int PgDrawBitmapCx(PhDrawContext_t* dc, const void* bits, unsigned flags,
                   const PhPoint_t* pos, const PhDim_t* size, int bpl, long tag);
int PgDrawBitmapCxv(PhDrawContext_t* dc, const void* bits, unsigned flags,
                    const PhPoint_t* pos, const PhDim_t* size, int bpl, long tag);

// Palette of the palette image calls (PgDrawImage of types 16 and 17).
int PgSetPalette(const PgColor_t* palette, long tag, short first, short count, int flags);
// Raw pixel data of an image type (see image.h) at pos.
int PgDrawImage(const void* data, int type, const PhPoint_t* pos, const PhDim_t* size,
                int bpl, long tag);
int PgDrawImageCx(PhDrawContext_t* dc, const void* data, int type, const PhPoint_t* pos,
                  const PhDim_t* size, int bpl, long tag);
// Raw pixel data with a transparency mask (mask rows of mask_bpl bytes, set bit drawn).
int PgDrawTImage(const void* data, int type, const PhPoint_t* pos, const PhDim_t* size,
                 int bpl, long tag, const void* mask, int mask_bpl);
// An image record with its palette, transparency mask and ghost plane.
int PgDrawPhImage(const PhPoint_t* pos, const PhImage_t* image, unsigned flags);
// Part of an image: the source rectangle rect of the image drawn at pos.
int PgDrawPhImageRect(const PhPoint_t* pos, const PhImage_t* image, const PhRect_t* rect,
                      unsigned flags);

// Memory contexts: drawing into an image off-screen. The image's type and (for a
// palette type) palette are used; its pixel data is allocated when NULL (and then
// owned by the image: Ph_RELEASE_IMAGE is set). dim is the drawing size (the image's
// size when NULL); translation is added to every coordinate.
PmMemoryContext_t* PmMemCreateMC(PhImage_t* image, const PhDim_t* dim,
                                 const PhPoint_t* translation);
// Makes the context current (drawing goes to it); returns the previous context.
PhDrawContext_t* PmMemStart(PmMemoryContext_t* mc);
// Ends drawing into it and makes the previous context current again.
PhDrawContext_t* PmMemStop(PmMemoryContext_t* mc);
// Copies what was drawn into the image's pixels (image NULL: the context's own).
int PmMemFlush(PmMemoryContext_t* mc, PhImage_t* image);
void PmMemReleaseMC(PmMemoryContext_t* mc);
PhDrawContext_t* PmMemDrawContext(PmMemoryContext_t* mc);

// Pictures: what is drawn between PgPictureBegin and PgPictureEnd over an area is kept, with
// transparency wherever nothing was drawn, and drawn again later as one image copy. Programs
// keep pictures of what does not change from one frame to the next.
typedef struct PgPicture PgPicture_t;
// Starts drawing into a new picture of the area (the current context's coordinates; the
// colours, stroke and font carry over, the translation and user clip start empty); the
// current context is drawn into again after PgPictureEnd. NULL when the area is empty or
// larger than 4096 x 4096 pixels.
PgPicture_t* PgPictureBegin(const PhRect_t* area);
void PgPictureEnd(PgPicture_t* picture);
// Draws the picture where it was drawn, within the current clip. -1 without a target.
int PgPictureDraw(const PgPicture_t* picture);
// The area the picture covers: after PgPictureEnd, the part of the area that was drawn on
// (empty, lr.x < ul.x, when nothing was).
PhRect_t PgPictureArea(const PgPicture_t* picture);
void PgPictureRelease(PgPicture_t* picture);

// Shared image memory (plain heap memory here: nothing else maps it).
void* PgShmemCreate(unsigned size, const char* name);
int PgShmemDestroy(void* memory);
