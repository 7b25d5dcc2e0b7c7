// Images: the plain image record, loading and writing image files, and the small
// image operations the programs use (duplicate, release, masks, pixel colours,
// palettes and colour conversions).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gui/geometry.h"

// Image types (the codes programs store and compare).
enum : int {
  Pg_IMAGE_PALETTE_BYTE = 16,    // one byte per pixel, index into the palette
  Pg_IMAGE_PALETTE_NIBBLE = 17,  // two pixels per byte, high nibble first
  Pg_IMAGE_GRADIENT_BYTE = 24,   // one byte per pixel, grey level
  Pg_IMAGE_GRADIENT_NIBBLE = 25, // two pixels per byte, grey level 0..15
  Pg_IMAGE_DIRECT_8888 = 32,     // the 32-bit colour word 0x00RRGGBB per pixel
  Pg_IMAGE_DIRECT_888 = 33,      // bytes blue, green, red per pixel
  Pg_IMAGE_DIRECT_565 = 34,      // 16-bit words: 5 red, 6 green, 5 blue
  Pg_IMAGE_DIRECT_555 = 35,      // 16-bit words: 5 red, 5 green, 5 blue
  Pg_IMAGE_DIRECT_444 = 36,      // 16-bit words: 4 red, 4 green, 4 blue
};

// Release flags: which parts of a record PhReleaseImage frees (all with free()).
enum : unsigned {
  Ph_RELEASE_IMAGE = 0x1,
  Ph_RELEASE_PALETTE = 0x2,
  Ph_RELEASE_TRANSPARENCY_MASK = 0x4,
  Ph_RELEASE_GHOST_BITMAP = 0x8,
  Ph_RELEASE_IMAGE_ALL = 0xF,
};

// The format byte of a record: the file format it came from or goes to.
enum : int {
  Pi_FORMAT_BMP = 0,
  Pi_FORMAT_GIF = 1,
  Pi_FORMAT_JPG = 2,
  Pi_FORMAT_PCX = 3,
  Pi_FORMAT_TGA = 4,
  Pi_FORMAT_PNG = 5,
};

// The image record. Pixel rows run top to bottom, bpl bytes each. The transparency
// mask and the ghost plane are one-bit planes, leftmost pixel in the top bit (0x80);
// a set mask bit means the pixel is drawn, a set ghost bit that it is dimmed.
struct PhImage_t {
  int type;                // Pg_IMAGE_*
  uint32_t image_tag;      // checksum of the pixel data (0 when not computed)
  int bpl;                 // bytes per pixel row
  PhDim_t size;            // width and height in pixels
  uint32_t palette_tag;    // checksum of the palette (0 when not computed)
  int colors;              // number of palette entries
  PgColor_t transparent;   // key colour, Pg_TRANSPARENT when none
  uint8_t format;          // Pi_FORMAT_*
  uint8_t flags;           // Ph_RELEASE_*
  uint16_t spare;
  int ghost_bpl;           // bytes per row of the ghost plane
  uint8_t* ghost_bitmap;   // ghost plane, NULL when none
  int mask_bpl;            // bytes per row of the transparency mask
  uint8_t* mask_bm;        // transparency mask, NULL when none
  PgColor_t* palette;      // palette entries 0x00RRGGBB, NULL when none
  uint8_t* image;          // pixel data
};

#ifndef Pg_TRANSPARENT
#define Pg_TRANSPARENT 0xFFFFFFFFu
#endif

// Bytes per row for a type and width (0 for an unknown type).
int PiImageBpl(int type, int width);

// A new image of the type and size, pixels zeroed, every part owned (release flags set).
// palette (colors entries) is copied when given; for palette types without one the
// current graphics palette is used. NULL for an unknown type or a zero size.
PhImage_t* PhCreateImage(PhImage_t* image, short width, short height, int type,
                         const PgColor_t* palette, int colors, int shmem);

// A deep copy of every part the image has; the copy owns them all. NULL on failure.
PhImage_t* PiDuplicateImage(const PhImage_t* image, unsigned short flags);

// Frees the parts named by the release flags and clears their pointers. The record
// itself stays (the caller frees it).
void PhReleaseImage(PhImage_t* image);

// Builds the transparency mask of the image from its key colour (pixels of
// trans_colour are transparent). 0 on success, -1 on failure.
int PhMakeTransBitmap(PhImage_t* image, PgColor_t trans_colour);

// Builds a ghost plane of a 50% checker pattern. 0 on success, -1 on failure.
int PhMakeGhostBitmap(PhImage_t* image);

// The colour of one pixel as 0x00RRGGBB; 0 outside the image.
PgColor_t PiGetPixelRGB(const PhImage_t* image, int x, int y);
// Sets one pixel of a direct or palette image (palette: nearest entry). -1 on failure.
int PiSetPixelRGB(PhImage_t* image, int x, int y, PgColor_t colour);

// Loading and writing image files (BMP, GIF, JPEG, PNG, by contents on load).
// How to load: the wanted image type (0: the file's own; palette files give type 16,
// others 33), flags, and the functions the loader reports to (each may be NULL):
// progress in percent as 16.16 fixed point (at least at the start and at the end of a
// load), warnings, and the error that ends a load (a file that cannot be read or decoded).
enum : unsigned {
  PX_DIRECT_COLOR = 0x04,  // with type 0: direct colour (type 33) also for palette files
  PX_TRANSPARENT = 0x08,   // transparent pixels give a transparency mask (always done)
};
struct PxMethods_t {
  unsigned flags;
  int type;
  void (*px_progress)(int percent_16_16);
  void (*px_warning)(const char* text);
  void (*px_error)(const char* text);
};
// A new heap record (free the record with free() after PhReleaseImage) with every part
// owned; NULL when the file cannot be read or decoded. methods may be NULL.
PhImage_t* PxLoadImage(const char* path, const PxMethods_t* methods);
// Writes the image in the format (Pi_FORMAT_*); written to a temporary file and renamed.
// 0 on success, -1 on failure. translation and type are accepted as the programs pass
// them; the file holds the image's own pixels.
int PxWriteImage(const char* path, const PhImage_t* image, void* translation, int format,
                 int type);
// The file format named by an extension ("bmp", "gif", "jpg", "jpeg", "png"), -1 if none.
int PxImageFormatByName(const char* extension);

// Palettes and colours.
// The current 256-entry graphics palette (system colours, a 6x6x6 cube and greys),
// copied into palette (256 entries). 0 on success, -1 on error.
int PgGetPalette(PgColor_t* palette);
// For each colour the nearest palette entry's colour. 0 on success.
int PgColorMatch(int ncolors, const PgColor_t* colors, PgColor_t* matched);
// Index of the nearest palette entry to colour (squared RGB distance).
int PgNearestColorIndex(const PgColor_t* palette, int colors, PgColor_t colour);

// HSV colours: hue in degrees 0..359, saturation and value 0..255.
struct PgHSV_t {
  short h;  // 0..359
  uint8_t s;
  uint8_t v;
};
PgHSV_t PgRGB2HSV(PgColor_t rgb);
PgColor_t PgHSV2RGB(PgHSV_t hsv);

// CRC-32 (the checksum of palettes and image data tags).
uint32_t PxCRC(const void* data, size_t size);
