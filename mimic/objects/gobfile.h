// Drawing files (<mimic>.dvp in the picture directory) and group files (<name>.gog in the group
// library): the objects of a mimic one after another in paint order.
//
// Both begin with the 20-byte file header "GOBDEF_3.001" padded with NUL bytes; a file is
// taken when its first 13 bytes are the text and its NUL. A drawing file then holds the
// 28-byte DrawingHeader and every object up to the end of the file. A group file holds the
// 18-byte header of the group's start marker, every member (nested markers as bare headers)
// and the 18-byte header of the end marker.
//
// One object is its 18-byte GobRecordHeader, then its type data as held (pointer words
// included), then for point types count + 1 points, for texts the font name with its NUL and
// the text without it (each absent when its length is 0).
//
// Files are replaced whole (platform/files): a save that fails leaves the old file as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "mimic/objects/gob.h"

typedef struct PtWidget PtWidget_t;

constexpr const char kGobFileVersion[] = "GOBDEF_3.001";
constexpr int kGobFileHeaderSize = 20;
constexpr int kGobFileMinimumSize = 50;  // a drawing is shown at least this wide and high
// A drawing wider or higher than any screen shows (a damaged header) is loaded this large.
constexpr int kGobFileMaximumSize = 8192;

// Appends one object record to out (SetGobPointerWords first, so its words say which blocks
// follow). Returns 1, 0 for no object.
int WriteGob(std::string* out, Gob* gob);
// The next object of the file, or NULL at its end (also when not even a whole object header
// is left). Pointer words read are never used: the blocks are read into the object. A record
// cut inside its type data, points or texts is kept as far as the file goes. The run-time flag
// GOB_DRAWN is cleared; dials and bars get a fresh scale record, texts their saved copy,
// images their symbol (from the symbol root, QvSymbolRootPath).
Gob* ReadGob(FILE* file);

// Writes <directory>/<name>.dvp from the drawing, after clearing the moved and selected flags;
// keeps path and name in the drawing. 1 written; 0 when the file cannot be written (logged
// "Failed to open file <path>").
int SaveDrawing(MimicDrawing* drawing, const char* directory, const char* name);
// The bytes SaveDrawing writes, with the same changes to the drawing, into out; the path of the
// file they belong in is returned. For a save that writes the drawing together with other files.
std::string EncodeDrawing(MimicDrawing* drawing, const char* directory, const char* name,
                          std::string* out);
// Reads <directory>/<name>.dvp, appending its objects to the drawing (callers clear it first),
// with the symbols of the suite's symbol directory. Empty groups, end markers that do not
// match their start marker, and images without a symbol name are dropped; groups left open at
// the end lose their start marker. Objects whose records ask for more than can be drawn (tick
// counts, label decimals, pipe widths, a drawing larger than kGobFileMaximumSize) are brought
// within bounds, each with a line in the fault log. *highest_id (when asked) gets the highest
// id read.
// Returns 1 when loaded, 0 when the file cannot be opened (logged) or is of another version
// (printed, and the operator told with a question box).
int LoadDrawing(MimicDrawing* drawing, const char* directory, const char* name,
                uint32_t* highest_id);

// Writes the top-level group of a start or end marker to path, clearing the members' hidden
// flags. 1 written; 0 for an object that is not a top-level group marker or when the file
// cannot be written (logged "Failed to open gog file <path>").
int SaveGroup(Gob* marker, const char* path);
// Replaces the list by the objects of the group file; a file of another version leaves the
// list alone (printed). 1 when the file was opened; 0 when not (logged).
int LoadGroup(const char* path, Gob** head, Gob** tail);

// Raises the drawing's width and height to at least 50, gives the canvas that size and the
// background colour as its fill colour, and realizes it.
void SetDrawingSize(PtWidget_t* canvas, MimicDrawing* drawing);
