// Extents and geometric edits of mimic objects.
//
// Every object keeps its extent, the bounding rectangle (both corners inclusive) that hit
// tests, damage marking and redraws rely on; SetGobExtent recomputes it from the type data.
// The edits (move, place, resize, rescale, drag a handle, rotate, mirror) change the type data
// and recompute the extent.
//
// The reference point of an object, used by the placing operations: the first point (lines,
// boxes, point arrays), the centre (arcs, dials), the text position, the image's upper-left
// corner, the extent's upper-left corner (groups).
#pragma once

#include <cstdint>

#include "mimic/objects/gob.h"
#include "platform/gui/geometry.h"

// The editor's grid; a step of 0 is taken as 1 and written back.
struct GridSettings {
  int32_t x;   // x step
  int32_t y;   // y step
  int32_t on;  // snapping on
};

// ---- Arc geometry --------------------------------------------------------------------------
// Angles in 1/65536 turn counter-clockwise from the positive x axis, screen y downwards.

// The quadrant of b about a (0 upper right, 1 upper left, 2 lower left, 3 lower right, also
// for b = a) and the distances along and across it.
int CalcXYandQuadrant(PhPoint_t a, PhPoint_t b, int* dx, int* dy);
int GetQuadrant(PhPoint_t a, PhPoint_t b);
// The point's angle about the centre and, when asked, its distance.
int32_t GetArcAngle(PhPoint_t centre, PhPoint_t point, int* radius);
// Brings an arc's (or dial's) derived words up to date from its points, as every draw does:
// radius and end angle from the end point, the start point clamped into centre +- radius, the
// start angle.
void UpdateArcGeometry(GobArcData* arc);

// ---- Extents -------------------------------------------------------------------------------

// Recomputes the object's extent; an extent of zero width or height grows to 1.
void SetGobExtent(Gob* gob);
// Per type. Lines and boxes: the ordered corners widened by the line width.
void GetLRCGobExtent(const GobBoxData* box, PhRect_t* rect);
// Point arrays: the box of the first count points widened by the line width; 0 when the
// object has no points (rect unchanged), else 1.
int GetPolyGobExtent(const Gob* poly, PhRect_t* rect);
// Arcs: from the centre, the points and the radius and angles of the last geometry update.
void CalcArcExtent(const GobArcData* arc, PhRect_t* rect);
// Dials: the arc's extent widened by the labels (9 character widths with the ticks outside,
// else one).
void GetDialGobExtent(const GobDialData* dial, PhRect_t* rect);
// Bars: the bar with its bands, ticks and labels.
void GetBarGobExtent(const GobBarData* bar, PhRect_t* rect);
// Texts: the text in its font at its position, aligned; GetTextGobExtent adds a button's
// border and margin and turns the box of a quarter-turned plain text.
void GetTextExtent(const Gob* text, PhRect_t* rect);
void GetTextGobExtent(const Gob* text, PhRect_t* rect);
// Images: the image rectangle from the anchor, the alignment and the loaded symbol's size,
// kept in the record (missing alignment bits become left and top); the stored rectangle when
// no symbol is loaded. SetImageGobExtent makes it the extent when a symbol is loaded.
PhRect_t DvlGetAdjImageExtent(Gob* image);
void SetImageGobExtent(Gob* image);
// Groups: recomputes the members' extents and puts their union into the marker given and,
// when the walk ends there, into the opposite marker. A group whose only members are nested
// markers keeps the extent its markers carry.
void GrpExtDown(Gob* start);
void GrpExtUp(Gob* end);

// ---- Rectangles and the grid ---------------------------------------------------------------

// Widens a to the union of a and b; returns a.
PhRect_t* MaxExtent(PhRect_t* a, const PhRect_t* b);
// 1 when the point is inside, edges included; 0 otherwise or for no rectangle.
int AreCoordsInExtent(const PhRect_t* rect, int x, int y);
// 1 when both the x and the y ranges overlap, edges included; 0 for a missing rectangle.
int ExtentsOverlap(const PhRect_t* a, const PhRect_t* b);
// 1 when the two rectangles share at least one point.
int IsGobInExtent(const PhRect_t* extent, const PhRect_t* rect);
// Rounds both to the grid when it is on; half a step rounds down.
void SnapToGrid(int* x, int* y, GridSettings* grid);

// ---- Edits ---------------------------------------------------------------------------------

// Moves the object by (dx, dy): every coordinate of its type data (a bar's value rectangle,
// a text's stored rectangle, an image's extent and anchor, a top-level marker's extent).
void AdjustGobPosition(Gob* gob, int dx, int dy);
// Moves every selected object from first to the end of the list.
void AdjustSelectedGobPos(Gob* first, int dx, int dy);
// Moves the members of the group of a marker, then recomputes the marker's extent.
void AdjustGrpPos(Gob* marker, int dx, int dy);
// Places the reference point at (x, y); a top-level marker moves its group.
void SetGobPosition(Gob* gob, int x, int y);
// The same for the coordinates given (NULL: that one stays); a text's stored rectangle stays.
void SetGobPosition2(Gob* gob, const int* x, const int* y);
// Scales the object's coordinates about (ox, oy); new coordinates truncate towards zero.
void ResizeGob(Gob* gob, double sx, double sy, int ox, int oy);
// Scales every selected object from the old rectangle to the new, about the old upper-left
// corner; with separate by each factor, else by the larger in both directions.
void RescaleSelected(MimicDrawing* drawing, const PhRect_t* old_rect, const PhRect_t* new_rect,
                     int separate);
// Scales the group of an end marker to the extent the marker holds (the editor moved its
// lower-right corner).
void RescaleGroup(Gob* end, int separate);
// Sets a box's width and/or height (1..65535, 0: unchanged); arcs and dials are scaled.
void ChangeGobSize(Gob* gob, int width, int height);
// Drags handle number handle of the object by (dx, dy), snapping to the grid.
void AdjustGob(Gob* gob, int dx, int dy, int handle, GridSettings* grid);
// A quarter turn clockwise about (x, y), or about the extent's centre unless both are
// positive.
void CWRotateGOB(Gob* gob, int x, int y);
// Mirror top-bottom (left-right) about (a + b) / 2, or within the extent unless both are
// positive.
void VFlipGOB(Gob* gob, int a, int b);
void HFlipGOB(Gob* gob, int a, int b);
// The same on each member of a group, from a start marker forwards or an end marker backwards.
void CWRotateGrpGOBsDown(Gob* start, int x, int y);
void CWRotateGrpGOBsUp(Gob* end, int x, int y);
void VFlipGrpGOBsDown(Gob* start, int a, int b);
void VFlipGrpGOBsUp(Gob* end, int a, int b);
void HFlipGrpGOBsDown(Gob* start, int a, int b);
void HFlipGrpGOBsUp(Gob* end, int a, int b);
