// Multi-plane bitmaps and image transforms.
//
// A symbol has two forms: an image and a multi-plane bitmap that holds one one-bit plane per
// colour of the image, so that it can be drawn in its colours, recoloured, tinted or with its
// key colour left out. Here: the bitmap form and the conversions between the forms, drawing a
// bitmap, rotating and flipping images, bitmaps and planes, inserting and deleting rows and
// columns, scaling, the tinting colours and the small image operations.
//
// Images of types 16 (palette, a byte per pixel), 33 (bytes blue, green, red) and 32 (the
// colour word) are handled; the conversions and rotations refuse the others. Colours are
// 0x00RRGGBB; -1 (Pg_TRANSPARENT) is no colour. A one-bit plane has rows top to bottom of
// (width + 7) / 8 bytes, the leftmost pixel of a byte in its top bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gui/geometry.h"
#include "platform/gui/image.h"

// The multi-plane bitmap. Its width and height are kept by its owner.
struct QvBitmap {
  int16_t count;       // planes (1..48), one per colour
  int16_t plane_size;  // bytes of each plane: rows times row bytes (at most 32767)
  PgColor_t* colours;  // the colour of each plane
  uint8_t** planes;    // count planes; a set bit draws its plane's colour
};

// Most planes of a bitmap and most bytes of one plane.
constexpr int QV_BITMAP_MAX_PLANES = 48;
constexpr int QV_BITMAP_MAX_PLANE_SIZE = 32767;

// Rotation codes of images, bitmaps and planes.
enum : int {
  QV_ROTATE_NONE = 0,   // copy
  QV_ROTATE_90 = 1,     // clockwise: (x, y) to (h - 1 - y, x); h x w
  QV_ROTATE_180 = 2,    // (x, y) to (w - 1 - x, h - 1 - y)
  QV_ROTATE_270 = 3,    // anticlockwise: (x, y) to (y, w - 1 - x); h x w
  QV_FLIP_VERTICAL = 4, // upside down: row y to row h - 1 - y
  QV_FLIP_HORIZONTAL = 5, // mirrored: (x, y) to (w - 1 - x, y)
};

// Non-zero: the pixel data of new images (conversions, rotations, copies) is placed in shared
// image memory. 0 by default.
extern int QvUseShmemForImage;

// The pixel data size (bytes per row times height) of the image; bits and bytes (each may be
// NULL) receive its bits and bytes per pixel. 0 for a NULL image or an unhandled type.
int QvGetImageSizes(const PhImage_t* image, int* bits, int* bytes);

// A new bitmap of the image's colours in the order they first occur, the key colour left out
// unless keep_key; NULL for an unhandled type, a size larger than the image's, no colour,
// more than 48 colours or planes over 32767 bytes. Out of memory ends the process.
QvBitmap* QvImage2Bitmap(const PhImage_t* image, const PhDim_t* size, PgColor_t key_colour,
                         int keep_key);
// A new image of the bitmap of type 16, 33 or 32 (any other: 33), first filled with the key
// colour; with make_mask a transparency mask of the pixels of every plane but the key
// colour's. Type 16 uses the graphics palette. NULL for a bad bitmap or size.
PhImage_t* QvBitmap2Image(const QvBitmap* bitmap, const PhDim_t* size, int type,
                          PgColor_t key_colour, int make_mask);
// Releases the colours and planes; with free_record the record too (*bitmap becomes NULL),
// else the record is emptied.
void QvFreeBitmap(QvBitmap** bitmap, int free_record);

// Draw the bitmap of the size at pos (its centre when centred) in the current draw context,
// a plane at a time. The plane of key_colour is left out with skip_key, else drawn in
// key_fill; with skip_key clear, key_colour -1 and a key_fill, the pixels of no plane are
// filled in key_fill. QvDrawMultiColorBitmap draws the first plane drawn in first_colour
// (unless -1); QvDrawMultiColorBitmap2 draws the other planes tinted (QvColorise of their
// grey) unless tint is -1, and the key plane in key_colour when key_fill is -1. use_v draws
// through the context's shared path. The result of the last draw: 0 (also when nothing was
// drawn), -1 when a draw failed. Text and fill colours are restored.
int QvDrawMultiColorBitmap(const QvBitmap* bitmap, const PhPoint_t* pos, int centred,
                           const PhDim_t* size, PgColor_t first_colour, PgColor_t key_colour,
                           PgColor_t key_fill, int skip_key, int use_v);
int QvDrawMultiColorBitmap2(const QvBitmap* bitmap, const PhPoint_t* pos, int centred,
                            const PhDim_t* size, PgColor_t tint, PgColor_t key_colour,
                            PgColor_t key_fill, int skip_key, int use_v);

// A new image rotated or flipped by code (0..5) with its ghost plane rotated and, when it has
// a transparency mask, a new mask for trans_colour. NULL for another code or type or an empty
// image. Out of memory ends the process.
PhImage_t* QvRotateImage(const PhImage_t* image, int code, PgColor_t trans_colour);
// A new bitmap rotated by code (codes 0 and above 5 copy); new_size receives the rotated size.
// NULL when a rotated plane would exceed 32767 bytes. Out of memory ends the process.
QvBitmap* QvRotateBitmap(const QvBitmap* bitmap, const PhDim_t* size, PhDim_t* new_size,
                         int code);
// Rotates one plane of width x height into dst, which holds the rotated plane; codes 0 and
// above 5 copy. Returns dst.
uint8_t* Qvrotate_bm_plane(const uint8_t* src, uint8_t* dst, int width, int height, int code);

// New images with count rows (columns) inserted before row (col), zeroed, or the count rows
// (columns) before end_row (end_col) removed; ghost plane and mask follow. The given image
// stays as it was. NULL on bad arguments or failure.
PhImage_t* QvImageInsertRows(const PhImage_t* image, int count, int row);
PhImage_t* QvImageDeleteRows(const PhImage_t* image, int count, int end_row);
PhImage_t* QvImageInsertCols(const PhImage_t* image, int count, int col);
PhImage_t* QvImageDeleteCols(const PhImage_t* image, int count, int end_col);
// The same on one plane of the size; a new plane (malloc), or NULL.
uint8_t* QvBitmapPlaneInsertRows(const uint8_t* plane, const PhDim_t* size, int count, int row);
uint8_t* QvBitmapPlaneDeleteRows(const uint8_t* plane, const PhDim_t* size, int count,
                                 int end_row);

// Scales the image in place to width x height by nearest pixels, its mask and ghost plane
// with it; returns the new pixel data, or NULL (image unchanged).
uint8_t* QvScaleImage(PhImage_t* image, int width, int height);

// Colours for tinting: the brightest channel in all three; each channel scaled by the tint's
// (c / 255 * t); the tint's hue with the saturation and value of the colour (the result is
// also stored in *result). -1 stays -1.
PgColor_t QvGreyScale(PgColor_t colour);
PgColor_t QvColorise(PgColor_t colour, PgColor_t tint);
PgColor_t QvConvertColor(const PgColor_t* colour, PgColor_t* result, PgColor_t tint);

// The colour of one pixel, -1 outside the image or without pixels.
PgColor_t QvGetImageColor(const PhImage_t* image, int x, int y);
// Replaces the image's transparency mask by one that hides the pixels of colour (-1: none);
// returns the new mask (NULL for a NULL image or on failure).
uint8_t* QvMakeImageTransMask(PhImage_t* image, PgColor_t colour);
// Releases what the image owns by its release flags; with free_record the record too (*image
// becomes NULL), else the record is zeroed.
void QvFreeImage(PhImage_t** image, int free_record);

// Image memory: kind 1 with QvUseShmemForImage set is shared image memory, anything else
// zeroed heap memory.
void* QvImageMemoryAllocate(size_t size, int kind);
void QvImageMemoryFree(void* memory, int kind);
