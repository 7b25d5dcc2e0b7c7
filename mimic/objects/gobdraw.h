// Drawing mimic objects into the current draw context (a window's repaint, a bound region or a
// memory context), and repainting a damaged area.
//
// Objects are repainted only through their damaged flag: the caller clips to the area
// (DvlSetClip), fills it with the background, marks the objects that meet it
// (MarkGobsInExtent) and redraws them (RedrawDamaged), so that every object meeting the area is
// drawn again in paint order and the upper ones stay on top.
//
// Gradient-filled polygons, ellipses, Beziers and arcs and rounded gradient buttons are rendered
// off-screen once and kept in the object's render cache; the cache is rebuilt only when the
// gradient, the size, the colours or the shape changed.
#pragma once

#include <cstdint>

#include "mimic/objects/gob.h"
#include "platform/gui/geometry.h"

// The rectangle last given to DvlSetClip; NULL while clipping is off.
extern PhRect_t* pDvlClipRect;

// Draws one object by its type. Hidden objects, group markers and objects without type data
// draw nothing. Dials and bars are drawn by their own code (gauges.h): a bar whose bands and
// scale are settled and whose value alone changed draws only its value.
void DrawGob(Gob* gob);
// Draws, in list order, every object with GOB_DAMAGED set and clears the flag.
void RedrawDamaged(MimicDrawing* drawing);
// Sets GOB_DAMAGED on every object whose extent shares at least one point with the rectangle.
void MarkGobsInExtent(const PhRect_t* rect, MimicDrawing* drawing);
// Sets the user clip of the current context to the rectangle (NULL: none) and remembers it.
void DvlSetClip(const PhRect_t* rect);

// Primitives in the current colours: a line; a rectangle of two corners in any order; the
// ellipse inscribed in the rectangle of two corners.
void DvlDrawLine(const PhPoint_t* p1, const PhPoint_t* p2);
void DvlDrawRect(int x1, int y1, int x2, int y2, unsigned flags);
void DvlDrawEllipse(const PhPoint_t* p1, const PhPoint_t* p2, unsigned flags);

// The shaded pipe: 2w + 1 one-pixel polylines (w the pipe's half width), the centre one in the
// stroke colour and each further one out darker. A half width beyond kMaxPipeHalfWidth is drawn
// as that.
constexpr int kMaxPipeHalfWidth = 32;
// A bevelled box's depth (the word of its line width): a deeper one is made this deep when drawn.
constexpr int kMaxBevelDepth = 15;
void DvlDrawPipe(Gob* pipe);
// Each channel lowered by 350 / n when any channel exceeds 120, else by 100 / n; not below 0.
int32_t DarkerColor(int32_t colour, int n);
// Shifts an orthogonal path of count points sideways by d in place.
void DvlPipeAdjust(PhPoint_t* points, int count, int d);

// A text object: plain, inverted when set, shadowed, rotated or mirrored, or as a button.
void DvlDrawText(Gob* text);
// The bevelled (plain, gradient or rounded gradient) face of a button text.
void DvlDrawButton(Gob* text);
// An image object: its symbol drawn tinted or untinted with its transparency.
void DvlDrawImage(Gob* image);
// The gradient-filled shape of a rectangle, bevel, polygon, ellipse, Bezier or arc, with the
// draw flags of its outline.
void PutGradient(Gob* gob, unsigned flags);

// Measures "ghGHX" in the font: *height its extent's height, *width a fifth of its width + 1.
void DvlSetFontData(const char* font, int* width, int* height);
