// A mimic in memory: its graphic objects in paint order, their groups and the flags with which
// the editor and the viewer select, hide, flash, press and disable them.
//
// The list order is the paint order: the head is drawn first (back-most), the tail last
// (front-most). A group is a run of the list from a GT_GroupStart marker to a GT_GroupEnd
// marker of the same level; both carry the group's extent, and every object between them has a
// higher level. The flag operations walk a group from its end marker backwards over the
// objects of a level above the marker's and stop at the first that is not (its own start
// marker); from the start marker forwards likewise up to its own end marker. So a group nested
// in another is walked alone, the group around it left as it is.
//
// Every operation ignores a null object, drawing or list. Running out of memory ends the
// program (MemoryProblem).
#pragma once

#include <cstdint>

#include "mimic/objects/gobrecords.h"
#include "platform/gui/geometry.h"

struct PhImage_t;
struct QvSymbol;
typedef struct PgPicture PgPicture_t;

// GobFlags.
enum : uint16_t {
  GOB_SELECTED = 0x8000,      // selected in the editor
  GOB_MOVED = 0x4000,         // moved in the paint order
  GOB_DAMAGED = 0x2000,       // to be redrawn
  GOB_DRAWN = 0x1000,         // run-time: image tinted, dial or bar drawn since read
  GOB_MOVE_BUDDIES = 0x0800,  // run-time: a bar's buddy objects are to be moved again
  GOB_DISABLED = 0x0400,      // takes no operator input
  GOB_SET = 0x0100,           // drawn pressed (bevels, buttons) or inverted (texts)
  GOB_SLOW_FLASH = 0x0080,
  GOB_FAST_FLASH = 0x0040,
  GOB_HIDDEN = 0x0020,
  GOB_NO_FILL = 0x0008,
  GOB_GRADIENT = 0x0002,      // gradient fill while GOB_NO_FILL is clear
};

// One tick of a dial's or bar's scale.
struct ScaleTick {
  int32_t x1, y1, x2, y2;
};
// One label of a scale (at most 32 characters).
struct ScaleLabel {
  char text[33];
};

// The run-time scale of a dial or bar (never stored), zeroed when made. Everything it points
// to is freed by FreeSegmentedScaleInfo2 with free().
struct SegmentedScaleInfo {
  uint8_t state;             // SCALE_NEEDLE_DRAWN, SCALE_REVERSED, SCALE_VALUE_HIDDEN
  double low;                // scale ends in display units
  double high;
  double range;              // |high - low|
  double mid;                // bars
  double limits[4];          // LIMIT_HH ... LIMIT_LL, display units
  double last_value;         // value last shown
  uint8_t band_present[5];   // BAND_LL ... BAND_HH
  uint16_t band_count[5];    // points of each band polygon
  PhPoint_t* band_polygons[5];  // dials
  PhRect_t* band_rects[5];      // bars
  int32_t band_colours[5];      // dials
  // Dials: the needle's base (the centre) and tip. Bars: the value rectangle.
  union {
    struct {
      PhPoint_t base;
      PhPoint_t tip;
    } needle;
    PhRect_t value_rect;
  };
  PhPoint_t wedge[4];        // the wedge needle
  int32_t tick_count;
  ScaleTick* ticks;          // tick_count + 1
  uint16_t major_count;
  ScaleLabel* labels;        // major_count + 1
  PhPoint_t* label_positions;  // major_count + 1
  PhPoint_t multiplier_pos;
  char multiplier[11];       // "x%d"
};
// SCALE_VALUE_HIDDEN: the value is shown as missing (a dial draws no needle, a bar no fill).
enum : uint8_t { SCALE_NEEDLE_DRAWN = 0x01, SCALE_REVERSED = 0x02, SCALE_VALUE_HIDDEN = 0x04 };

// An object's render cache: what a cached image was made from, and the image. Shapes: copies
// of the gradient, the extent and the shape; buttons: of the gradient, the size and the corner
// rounding. The copies are malloc'd; the image is freed with QvFreeImage.
struct GobRenderCache {
  void* gradient;
  void* geometry;
  void* shape;
  PhImage_t* image;
};

// One graphic object.
struct Gob {
  Gob* next;          // towards the front
  Gob* prev;
  uint16_t type;      // GobType
  uint32_t id;        // unique within the drawing
  uint16_t flags;     // GOB_*
  int16_t level;      // group nesting level
  PhRect_t extent;    // bounding rectangle, both corners inclusive
  void* data;         // the type-data record, GetGobDataSize(type) bytes; NULL for markers
  // The blocks the record's pointer words stand for.
  PhPoint_t* points;           // point types: count + 1 points
  char* font;                  // texts: the font name, font_length bytes
  char* text;                  // texts: 2 x text_length + 2 bytes (text, NUL, saved copy, NUL)
  GobRenderCache cache;        // shapes and buttons
  SegmentedScaleInfo* scale;   // dials and bars
  QvSymbol* symbol;            // images: the loaded symbol (shared or private)
  // Run-time: the still part of the object as last drawn (a dial's or bar's scale, a button, a
  // pipe), drawn again as one picture while what it was drawn from (the key) stays the same.
  PgPicture_t* still;
  uint8_t* still_key;
  uint32_t still_key_size;
  // Run-time: an animated image's frames turned as the image is (private records), turned
  // once and kept so that a cycling animation reads no file at each change; the symbol may be
  // one of them. turned_code is the turn they were made with.
  QvSymbol** turned;
  uint32_t turned_count;
  int32_t turned_code;
};

// Typed views of the type data (NULL when the object is of another type).
GobBoxData* GobBox(Gob* gob);    // lines, rectangles, ellipses, bevels, bars
GobPolyData* GobPoly(Gob* gob);  // polygons, pipes, Beziers
GobArcData* GobArc(Gob* gob);    // chords, pies, arcs, dials
GobDialData* GobDial(Gob* gob);
GobBarData* GobBar(Gob* gob);
GobTextData* GobText(Gob* gob);
GobImageData* GobImage(Gob* gob);
// The 16 colour bytes every record begins with; NULL without type data.
GobCommon* GobColours(Gob* gob);
bool IsGroupMarker(const Gob* gob);

// The drawing in memory.
struct MimicDrawing {
  char path[256];        // its drawing file
  char name[57];         // the mimic name
  DrawingHeader header;
  Gob* head;             // back-most
  Gob* tail;             // front-most
};

// Colour of the mimic background; objects are erased by painting their extent in it.
extern int32_t MimicBackgroundColor;

// ---- Objects and lists ---------------------------------------------------------------------

// Type-data size of a type; 0 for the markers and unknown codes.
int GetGobDataSize(int type);
// A new object of the type, unlinked, with zero-filled type data of its size.
Gob* AllocGob(int type);
// Frees the type data and everything hanging from the object: points, font name and text,
// the scale record, a privately loaded symbol (a shared one is left alone) and the render
// caches. The object keeps no data afterwards.
void FreeGobData(Gob* gob);
// Forgets the object's still picture (it is drawn anew next time).
void FreeGobStill(Gob* gob);
// Lets go of the image's symbol (gob->symbol becomes NULL): a listed one stays for its other
// users, a kept turned frame stays with the frames, a private one is freed.
void ReleaseGobSymbol(Gob* gob);
// Frees the image's kept turned frames (its symbol is let go first when it is one of them).
void FreeGobTurnedFrames(Gob* gob);
// The frame (a symbol of the library) turned as the image is, kept by the image: turned from
// its file on first use only. NULL when it cannot be loaded.
QvSymbol* GobTurnedFrame(Gob* gob, const QvSymbol* frame);
// FreeGobData and the object itself.
void FreeGob(Gob* gob);
// Sets the pointer words of the type data to 1 where their block exists, else 0.
void SetGobPointerWords(Gob* gob);

// Appends the object (links reset first) at the tail of a free-standing list.
void AddGobToList(Gob* gob, Gob** head, Gob** tail);
// Appends the object at the drawing's tail (front-most).
void AddGobToDrawing(Gob* gob, MimicDrawing* drawing);
// Unlinks the object from the drawing, fixing head and tail; the object is not freed.
void RemoveGob(Gob* gob, MimicDrawing* drawing);
// Moves the object to the tail (front), resp. the head (back), and sets GOB_MOVED; nothing when
// the list holds one object or the object is there already.
Gob* MoveGobToFront(Gob* gob, MimicDrawing* drawing);
void MoveGobToBack(Gob* gob, MimicDrawing* drawing);
// The object with the id, searching from the front; NULL when absent.
Gob* FindGobId(uint32_t id, const MimicDrawing* drawing);
// Joins the object's neighbours to each other; head and tail are not touched.
void LinkOutGob(Gob* gob);
// Frees every object of a list and sets head and tail to NULL.
void ClearList(Gob** head, Gob** tail);

// A new, zeroed scale record.
SegmentedScaleInfo* AllocSegmentedScaleInfo();
// Releases what a dial's or bar's scale record points to; with free_record frees the record
// and clears the object's pointer, else zeroes it for a rebuild.
void FreeSegmentedScaleInfo2(Gob* gob, int free_record);

// ---- Flags ---------------------------------------------------------------------------------
// Given a GT_GroupEnd marker the group variant applies; otherwise the bit of the object alone.

// Sets GOB_SELECTED; on an end marker the marker, every member and the start marker; on a
// start marker likewise forwards (DownThroughGroup).
void MarkGOBSelected(Gob* gob);
// GOB_DISABLED; on an end marker the markers and every member, nested markers included.
Gob* MarkGOBDisabled(Gob* gob);
Gob* ClearGOBDisabled(Gob* gob);
// GOB_FAST_FLASH, GOB_SLOW_FLASH; on an end marker the markers and the members other than
// nested markers.
Gob* MarkGOBHiFlash(Gob* gob);
Gob* ClearGOBHiFlash(Gob* gob);
Gob* MarkGOBLoFlash(Gob* gob);
Gob* ClearGOBLoFlash(Gob* gob);
// GOB_SET; on an end marker the members other than nested markers (not the markers).
Gob* MarkGOBSet(Gob* gob);
Gob* ClearGOBSet(Gob* gob);
// GOB_HIDDEN; on an end marker the members other than nested markers. MarkGOBNoDraw then
// fills the object's extent (an end marker's: the group's) with MimicBackgroundColor in the
// current draw context.
void ClearGOBNoDraw(Gob* gob);
Gob* MarkGOBNoDraw(Gob* gob);
// The single-object operations on every object of a drawing, in list order.
void MarkAllGOBsDisabled(MimicDrawing* drawing);
void ClearAllGOBsDisabled(MimicDrawing* drawing);
// Clear GOB_SELECTED, GOB_MOVED, or both, on every object of a drawing.
void ClearGobSelectedFlag(MimicDrawing* drawing);
void ClearGobMovedFlag(MimicDrawing* drawing);
void ClearGobMNSFlag(MimicDrawing* drawing);

// The group walks by themselves. From an end marker backwards:
Gob* MarkGroupDisabled(Gob* end);
Gob* ClearGroupDisabled(Gob* end);
Gob* MarkGroupHiFlash(Gob* end);
Gob* MarkGroupLoFlash(Gob* end);
Gob* ClearGroupHiFlash(Gob* end);
Gob* ClearGroupLoFlash(Gob* end);
Gob* UpThroughGroup(Gob* end);        // selects the marker, the members and the start marker
Gob* MarkGroupNoDraw(Gob* end);       // members other than nested markers
Gob* ClearGroupNoDraw(Gob* end);
Gob* MarkGroupSet(Gob* end);
Gob* ClearGroupSet(Gob* end);
// From a start marker forwards:
Gob* DownThroughGroup(Gob* start);    // selects the marker, the members and the end marker
Gob* MarkGroupDamaged(Gob* start);    // GOB_DAMAGED on the members other than nested markers

// ---- Colours -------------------------------------------------------------------------------

// The brightest channel in all three; -1 stays -1.
int32_t GreyScale(int32_t colour);
// Per channel base / 255 x tint, truncated; -1 stays -1.
int32_t Colorise(int32_t base, int32_t tint);
