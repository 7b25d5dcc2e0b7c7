// The byte layouts of a mimic's objects: the type-data record of every object type, the
// object header and the drawing header, exactly as drawing and group files carry them.
//
// Records are held in memory as they are written: little-endian, without padding. Every
// record begins with the same 16 colour bytes; the shape records (boxes, point arrays, arcs,
// bevels, dials and bars) with the same 62-byte GobShape head.
//
// Pointer words. Where a record refers to a block (points, font name, text, render caches,
// scale record, loaded symbol) it holds a 4-byte word, and the block itself hangs from the
// object (Gob in gob.h). The word only says whether the block exists: it is 1 when it does,
// else 0, never an address (SetGobPointerWords sets them before a write); readers ignore it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/gui/geometry.h"

static_assert(std::endian::native == std::endian::little,
              "mimic records are held as they are stored: little-endian");
static_assert(sizeof(PhPoint_t) == 4 && sizeof(PhRect_t) == 8);

// Object types.
enum GobType : uint16_t {
  GT_Line = 0x10,
  GT_Rect = 0x20,
  GT_Poly = 0x30,
  GT_Pipe = 0x31,
  GT_Ellipse = 0x40,
  GT_Bezier = 0x50,
  GT_Chord = 0x60,
  GT_Pie = 0x61,
  GT_Arc = 0x62,
  GT_Bevel = 0x70,
  GT_Dial = 0x80,
  GT_Bar = 0x90,
  GT_Text = 0xA0,
  GT_Image = 0xE0,
  GT_GroupEnd = 0xEE,
  GT_GroupStart = 0xFF,
};

#pragma pack(push, 1)

// ---- Shared parts --------------------------------------------------------------------------

// The first 16 bytes of every record. Colours are 0x00RRGGBB, -1 none. The tint bases are the
// greys (GreyScale) from which a group's recolouring derives the two colours (Colorise).
struct GobCommon {
  int32_t colour;       // 0: stroke colour; texts: text colour
  int32_t fill;         // 4: fill colour; images: tint (-1 untinted)
  int32_t tint_colour;  // 8: tint base of colour
  int32_t tint_fill;    // 12: tint base of fill
};
static_assert(sizeof(GobCommon) == 16);
static_assert(offsetof(GobCommon, colour) == 0 && offsetof(GobCommon, fill) == 4 &&
              offsetof(GobCommon, tint_colour) == 8 && offsetof(GobCommon, tint_fill) == 12);

// Gradient kinds and transitions (the drawing layer's codes).
enum : int16_t {
  GOB_GRAD_HORIZONTAL = 3,
  GOB_GRAD_VERTICAL = 4,
  GOB_GRAD_DIAG_RISING = 6,
  GOB_GRAD_DIAG_FALLING = 7,
  GOB_GRAD_FOUR_COLOURS = 8,
  GOB_GRAD_LINEAR = 0,
  GOB_GRAD_HILL = 1,
  GOB_GRAD_TWO_HILLS = 2,
  GOB_GRAD_EXPONENTIAL = 3,
};

struct GobGradient {
  int16_t kind;          // 0: GOB_GRAD_HORIZONTAL ...
  int16_t transition;    // 2: GOB_GRAD_LINEAR ...
  int16_t reverse;       // 4: non-zero exchanges colours 1 and 2, and 3 and 4
  uint16_t transitions;  // 6: number of transitions
  int32_t colours[4];    // 8: colours 1 to 4
};
static_assert(sizeof(GobGradient) == 24);
static_assert(offsetof(GobGradient, kind) == 0 && offsetof(GobGradient, transition) == 2 &&
              offsetof(GobGradient, reverse) == 4 && offsetof(GobGradient, transitions) == 6 &&
              offsetof(GobGradient, colours) == 8);

// The head of the shape records. The four cache words stand for the object's render cache
// (Gob::cache): copies of the gradient, the extent and the shape the cached image was made
// from, and the image.
struct GobShape {
  int32_t colour;          // 0
  int32_t fill;            // 4
  int32_t tint_colour;     // 8
  int32_t tint_fill;       // 12
  int16_t width;           // 16: line width; bevel: depth (at most 15); pipe: half width
  uint8_t reserved18[4];   // 18: written back as read
  GobGradient gradient;    // 22
  uint32_t cache_gradient; // 46: pointer word
  uint32_t cache_extent;   // 50: pointer word
  uint32_t cache_shape;    // 54: pointer word
  uint32_t cache_image;    // 58: pointer word
};
static_assert(sizeof(GobShape) == 62);
static_assert(offsetof(GobShape, colour) == 0 && offsetof(GobShape, fill) == 4 &&
              offsetof(GobShape, tint_colour) == 8 && offsetof(GobShape, tint_fill) == 12 &&
              offsetof(GobShape, width) == 16 && offsetof(GobShape, reserved18) == 18 &&
              offsetof(GobShape, gradient) == 22 && offsetof(GobShape, cache_gradient) == 46 &&
              offsetof(GobShape, cache_extent) == 50 && offsetof(GobShape, cache_shape) == 54 &&
              offsetof(GobShape, cache_image) == 58);

// ---- Shapes --------------------------------------------------------------------------------

// GT_Line: the two end points. GT_Rect, GT_Ellipse: two opposite corners in any order (the
// ellipse fills that rectangle). Also the head of bevels and bars.
struct GobBoxData {
  GobShape shape;  // 0
  int16_t x1;      // 62
  int16_t y1;      // 64
  int16_t x2;      // 66
  int16_t y2;      // 68
};
static_assert(sizeof(GobBoxData) == 70);
static_assert(offsetof(GobBoxData, x1) == 62 && offsetof(GobBoxData, y1) == 64 &&
              offsetof(GobBoxData, x2) == 66 && offsetof(GobBoxData, y2) == 68);

// GT_Bevel.
struct GobBevelData {
  GobBoxData box;        // 0
  int32_t bevel_colour;  // 70: the colour the light and dark edges are shaded from
};
static_assert(sizeof(GobBevelData) == 74);
static_assert(offsetof(GobBevelData, bevel_colour) == 70);

// GT_Poly, GT_Pipe, GT_Bezier: count + 1 points hang from the object (Gob::points); drawing
// and geometry use the first count, the extra one is kept and stored.
struct GobPolyData {
  GobShape shape;        // 0
  uint16_t count;        // 62
  uint32_t points_word;  // 64: pointer word
};
static_assert(sizeof(GobPolyData) == 68);
static_assert(offsetof(GobPolyData, count) == 62 && offsetof(GobPolyData, points_word) == 64);

// GT_Chord, GT_Pie, GT_Arc; also the head of dials. Angles in 1/65536 turn counter-clockwise
// from the positive x axis; radius and angles are derived from the points (UpdateArcGeometry).
struct GobArcData {
  GobShape shape;       // 0
  PhPoint_t centre;     // 62
  PhPoint_t start;      // 66
  PhPoint_t end;        // 70
  PhPoint_t radius;     // 74: both the same
  int32_t start_angle;  // 78
  int32_t end_angle;    // 82
};
static_assert(sizeof(GobArcData) == 86);
static_assert(offsetof(GobArcData, centre) == 62 && offsetof(GobArcData, start) == 66 &&
              offsetof(GobArcData, end) == 70 && offsetof(GobArcData, radius) == 74 &&
              offsetof(GobArcData, start_angle) == 78 && offsetof(GobArcData, end_angle) == 82);

// ---- Dials and bars ------------------------------------------------------------------------

// Alarm limits and bands, in the order the records hold them.
enum { LIMIT_HH = 0, LIMIT_H = 1, LIMIT_L = 2, LIMIT_LL = 3 };
enum { BAND_LL = 0, BAND_L = 1, BAND_NORMAL = 2, BAND_H = 3, BAND_HH = 4 };

// Dial flags.
enum : uint32_t {
  DIAL_TICKS_OUTSIDE = 0x00000002,   // ticks and labels outside the arc
  DIAL_NO_LABELS = 0x00000020,
  DIAL_BANDS_NO_BORDER = 0x00000040,  // bands outlined in their own colour
  DIAL_NO_BANDS = 0x00000100,
  DIAL_WEDGE_NEEDLE = 0x00001000,
  DIAL_NEW_NEEDLE = 0x00002000,       // needle to be recomputed
  DIAL_NEW_BANDS = 0x00004000,        // bands to be rebuilt
  DIAL_NEW_TICKS = 0x00008000,        // ticks and labels to be rebuilt
  DIAL_AUTO_SCALE = 0x00010000,       // scale ends to be rounded once
  DIAL_DEFAULTS_SET = 0x80000000,
};

// GT_Dial: an arc-shaped scale. Scale angles (86, 90) are measured from straight down,
// counter-clockwise on the screen, 1 to 65536. The scale record hangs from the object
// (Gob::scale).
struct GobDialData {
  GobArcData arc;                // 0: centre, start, end, radius, arc angles
  uint32_t scale_start;          // 86: scale angle of the arc's start (derived)
  uint32_t scale_end;            // 90: scale angle of the arc's end (derived)
  double value;                  // 94: value shown
  double minimum;                // 102
  double maximum;                // 110
  uint32_t scale_word;           // 118: pointer word
  uint8_t reserved122[4];        // 122
  int32_t sweep;                 // 126: sweep of the scale in angle units (derived)
  int32_t needle_length;         // 130 (derived)
  int16_t needle_width;          // 134
  PhRect_t needle_rect;          // 136: rectangle covered by the needle (derived)
  int16_t label_width;           // 144: label field width in characters
  int16_t decimals;              // 146
  int32_t power;                 // 148: labels show value / 10^power
  double limits[4];              // 152: LIMIT_HH, LIMIT_H, LIMIT_L, LIMIT_LL
  int16_t major;                 // 184: major intervals
  int16_t minor;                 // 186: minor intervals per major interval
  int32_t band_colours[5];       // 188: BAND_LL ... BAND_HH
  uint32_t flags;                // 208: DIAL_*
  int32_t major_tick_colour;     // 212
  int32_t minor_tick_colour;     // 216
  int32_t label_colour;          // 220
  int32_t needle_colour;         // 224
  int32_t reserved228;           // 228
  int32_t band_border_colour;    // 232
  int32_t centre_colour;         // 236
  int32_t background_colour;     // 240
  int16_t band_width;            // 244 (derived)
  int16_t tick_length;           // 246
  int16_t units_index;           // 248: alternative-units index (0 none)
  int16_t direction;             // 250: +1, or -1 when the minimum exceeds the maximum
  uint8_t reserved252[20];       // 252
  char font[17];                 // 272: label font name
  int32_t line_height;           // 289: label line height (measured)
  int32_t char_width;            // 293: label character width (measured)
};
static_assert(sizeof(GobDialData) == 297);
static_assert(offsetof(GobDialData, scale_start) == 86 && offsetof(GobDialData, scale_end) == 90 &&
              offsetof(GobDialData, value) == 94 && offsetof(GobDialData, minimum) == 102 &&
              offsetof(GobDialData, maximum) == 110 && offsetof(GobDialData, scale_word) == 118 &&
              offsetof(GobDialData, reserved122) == 122 && offsetof(GobDialData, sweep) == 126 &&
              offsetof(GobDialData, needle_length) == 130 &&
              offsetof(GobDialData, needle_width) == 134 &&
              offsetof(GobDialData, needle_rect) == 136 &&
              offsetof(GobDialData, label_width) == 144 && offsetof(GobDialData, decimals) == 146 &&
              offsetof(GobDialData, power) == 148 && offsetof(GobDialData, limits) == 152 &&
              offsetof(GobDialData, major) == 184 && offsetof(GobDialData, minor) == 186 &&
              offsetof(GobDialData, band_colours) == 188 && offsetof(GobDialData, flags) == 208 &&
              offsetof(GobDialData, major_tick_colour) == 212 &&
              offsetof(GobDialData, minor_tick_colour) == 216 &&
              offsetof(GobDialData, label_colour) == 220 &&
              offsetof(GobDialData, needle_colour) == 224 &&
              offsetof(GobDialData, reserved228) == 228 &&
              offsetof(GobDialData, band_border_colour) == 232 &&
              offsetof(GobDialData, centre_colour) == 236 &&
              offsetof(GobDialData, background_colour) == 240 &&
              offsetof(GobDialData, band_width) == 244 &&
              offsetof(GobDialData, tick_length) == 246 &&
              offsetof(GobDialData, units_index) == 248 && offsetof(GobDialData, direction) == 250 &&
              offsetof(GobDialData, reserved252) == 252 && offsetof(GobDialData, font) == 272 &&
              offsetof(GobDialData, line_height) == 289 &&
              offsetof(GobDialData, char_width) == 293);

// Bar flags.
enum : uint32_t {
  BAR_NO_BANDS = 0x00000008,
  BAR_NO_SCALE = 0x00000020,          // neither ticks nor labels
  BAR_BANDS_NO_BORDER = 0x00000040,
  BAR_HORIZONTAL = 0x00000100,        // else vertical
  BAR_NO_FRAME = 0x00000200,          // no outline and no background
  BAR_AUTO_MID = 0x00000400,          // mid value: the middle of the scale
  BAR_CENTRED = 0x00000800,           // grows from the mid value either way
  BAR_SCALE_AFTER = 0x00001000,       // scale below (horizontal) or right (vertical)
  BAR_NEW_VALUE = 0x00002000,         // value to be recomputed
  BAR_VALUE_ONLY = 0x00004000,        // only the value changed since the last draw
  BAR_NEW_BANDS = 0x00008000,
  BAR_NEW_TICKS = 0x00010000,
  BAR_ALT_UNITS = 0x00020000,         // scale converted to alternative units; rounding pending
  BAR_VALUE_LINE = 0x00040000,        // the value shown as a line at its end
  BAR_DEFAULTS_SET = 0x80000000,
};

// GT_Bar: the bar's rectangle is the box at 62. The scale record hangs from the object
// (Gob::scale).
struct GobBarData {
  GobBoxData box;              // 0: shape head (unused by the drawing), x1, y1, x2, y2
  double value;                // 70: value shown
  double minimum;              // 78
  double maximum;              // 86
  uint32_t scale_word;         // 94: pointer word
  int32_t label_align;         // 98: label alignment for the text drawing (derived)
  double pixels_per_unit;      // 102 (derived)
  double mid;                  // 110: mid value
  PhRect_t value_rect;         // 118: value rectangle last drawn (derived)
  int16_t label_width;         // 126: label field width (at most 15)
  int16_t decimals;            // 128 (at most 9)
  double limits[4];            // 130: LIMIT_HH, LIMIT_H, LIMIT_L, LIMIT_LL
  int16_t major;               // 162
  int16_t minor;               // 164
  int32_t band_colours[5];     // 166: BAND_LL ... BAND_HH
  uint32_t flags;              // 186: BAR_*
  int32_t major_tick_colour;   // 190
  int32_t minor_tick_colour;   // 194
  int32_t label_colour;        // 198
  int32_t bar_colour;          // 202: 0 means the normal band colour
  int32_t reserved206;         // 206
  int32_t band_border_colour;  // 210
  int32_t outline_colour;      // 214
  int32_t background_colour;   // 218
  int16_t tick_length;         // 222
  int16_t units_index;         // 224: alternative-units index (0 none)
  uint8_t reserved226[2];      // 226
  int16_t band_width;          // 228 (derived)
  int16_t direction;           // 230: +1, or -1 when the minimum exceeds the maximum
  char font[17];               // 232: label font name
  int32_t line_height;         // 249: label line height (measured)
  int32_t char_width;          // 253: label character width (measured)
  int16_t line_width;          // 257: width of the value line
};
static_assert(sizeof(GobBarData) == 259);
static_assert(offsetof(GobBarData, value) == 70 && offsetof(GobBarData, minimum) == 78 &&
              offsetof(GobBarData, maximum) == 86 && offsetof(GobBarData, scale_word) == 94 &&
              offsetof(GobBarData, label_align) == 98 &&
              offsetof(GobBarData, pixels_per_unit) == 102 && offsetof(GobBarData, mid) == 110 &&
              offsetof(GobBarData, value_rect) == 118 &&
              offsetof(GobBarData, label_width) == 126 && offsetof(GobBarData, decimals) == 128 &&
              offsetof(GobBarData, limits) == 130 && offsetof(GobBarData, major) == 162 &&
              offsetof(GobBarData, minor) == 164 && offsetof(GobBarData, band_colours) == 166 &&
              offsetof(GobBarData, flags) == 186 &&
              offsetof(GobBarData, major_tick_colour) == 190 &&
              offsetof(GobBarData, minor_tick_colour) == 194 &&
              offsetof(GobBarData, label_colour) == 198 &&
              offsetof(GobBarData, bar_colour) == 202 && offsetof(GobBarData, reserved206) == 206 &&
              offsetof(GobBarData, band_border_colour) == 210 &&
              offsetof(GobBarData, outline_colour) == 214 &&
              offsetof(GobBarData, background_colour) == 218 &&
              offsetof(GobBarData, tick_length) == 222 &&
              offsetof(GobBarData, units_index) == 224 &&
              offsetof(GobBarData, reserved226) == 226 &&
              offsetof(GobBarData, band_width) == 228 && offsetof(GobBarData, direction) == 230 &&
              offsetof(GobBarData, font) == 232 && offsetof(GobBarData, line_height) == 249 &&
              offsetof(GobBarData, char_width) == 253 && offsetof(GobBarData, line_width) == 257);

// ---- Texts ---------------------------------------------------------------------------------

// TextFlags.
enum : uint32_t {
  TEXT_LEFT = 0x0001,
  TEXT_RIGHT = 0x0002,
  TEXT_CENTRE = 0x0004,
  TEXT_TOP = 0x0010,
  TEXT_BOTTOM = 0x0020,
  TEXT_MIDDLE = 0x0040,
  TEXT_BUTTON = 0x1000,         // drawn as a bevelled button around the text
  TEXT_SHADOWED = 0x2000,       // a black copy 2 right and 1 down first
  TEXT_FIXED_SIZE = 0x4000,     // the extent takes its size from the text rectangle
  TEXT_CHANGED = 0x8000,        // run-time: the viewer changed the text
  TEXT_KEEP_RECT = 0x40000000,  // a button keeps its stored rectangle
  TEXT_DEFAULTS_SET = 0x80000000,  // button defaults applied
};
// Mirror bits of a text.
enum : uint8_t { TEXT_MIRROR_LEFT_RIGHT = 1, TEXT_MIRROR_TOP_BOTTOM = 2 };

// GT_Text. The font name (font_length bytes with its NUL) and the text hang from the object
// (Gob::font, Gob::text); the text block holds 2 x text_length + 2 bytes: the text and its
// NUL, then the text as loaded and its NUL. Texts are CP866.
struct GobTextData {
  int32_t colour;            // 0: text colour
  int32_t fill;              // 4: background fill colour
  int32_t tint_colour;       // 8
  int32_t tint_fill;         // 12
  PhPoint_t pos;             // 16: text position
  uint32_t text_flags;       // 20: TEXT_*
  int16_t rotation;          // 24: 0..3 quarter turns clockwise
  uint8_t mirror;            // 26: TEXT_MIRROR_*
  uint8_t reserved27;        // 27
  int32_t outline_colour;    // 28: button outline (default white)
  int32_t bevel_colour;      // 32: button bevel (default 0x606060)
  int32_t reserved36;        // 36: 0xC0C0C0 with the button defaults
  PhPoint_t rounding;        // 40: button corner rounding (rounded when x >= 1)
  int16_t border;            // 44: button border (bevel) width, default 2
  uint8_t reserved46[2];     // 46
  PhRect_t rect;             // 48: text rectangle; the size of a fixed-size button
  int32_t margin;            // 56: button margin between text and border, default 2
  uint16_t font_length;      // 60: font name length with its NUL (0: none)
  uint32_t font_word;        // 62: pointer word
  uint16_t text_length;      // 66: text length without NUL
  uint32_t text_word;        // 68: pointer word
  GobGradient gradient;      // 72: gradient of a button face
  uint32_t cache_gradient;   // 96: pointer word
  uint32_t cache_size;       // 100: pointer word
  uint32_t cache_rounding;   // 104: pointer word
  uint32_t cache_image;      // 108: pointer word
};
static_assert(sizeof(GobTextData) == 112);
static_assert(offsetof(GobTextData, pos) == 16 && offsetof(GobTextData, text_flags) == 20 &&
              offsetof(GobTextData, rotation) == 24 && offsetof(GobTextData, mirror) == 26 &&
              offsetof(GobTextData, reserved27) == 27 &&
              offsetof(GobTextData, outline_colour) == 28 &&
              offsetof(GobTextData, bevel_colour) == 32 &&
              offsetof(GobTextData, reserved36) == 36 && offsetof(GobTextData, rounding) == 40 &&
              offsetof(GobTextData, border) == 44 && offsetof(GobTextData, reserved46) == 46 &&
              offsetof(GobTextData, rect) == 48 && offsetof(GobTextData, margin) == 56 &&
              offsetof(GobTextData, font_length) == 60 && offsetof(GobTextData, font_word) == 62 &&
              offsetof(GobTextData, text_length) == 66 && offsetof(GobTextData, text_word) == 68 &&
              offsetof(GobTextData, gradient) == 72 &&
              offsetof(GobTextData, cache_gradient) == 96 &&
              offsetof(GobTextData, cache_size) == 100 &&
              offsetof(GobTextData, cache_rounding) == 104 &&
              offsetof(GobTextData, cache_image) == 108);

// ---- Images --------------------------------------------------------------------------------

// ImageFlags: the alignment of the image at its anchor, and how it is loaded.
enum : uint16_t {
  IMAGE_LEFT = 0x0001,
  IMAGE_RIGHT = 0x0002,
  IMAGE_CENTRE = 0x0004,
  IMAGE_TOP = 0x0010,
  IMAGE_BOTTOM = 0x0020,
  IMAGE_MIDDLE = 0x0040,
  IMAGE_DYNAMIC = 0x2000,      // loaded privately with its rotation code; rotatable
  IMAGE_TRANSPARENT = 0x4000,  // the key colour is transparent
};

// Rotation codes of an image (the symbol library's codes).
enum : int32_t {
  IMAGE_ROT_NONE = 0,
  IMAGE_ROT_CW = 1,
  IMAGE_ROT_180 = 2,
  IMAGE_ROT_ACW = 3,
  IMAGE_ROT_UPSIDE_DOWN = 4,
  IMAGE_ROT_MIRRORED = 5,
};

// GT_Image: a symbol of the symbol library. The loaded symbol hangs from the object
// (Gob::symbol).
struct GobImageData {
  int32_t colour;          // 0
  int32_t tint;            // 4: tint colour (-1 untinted)
  int32_t tint_colour;     // 8
  int32_t tint_fill;       // 12
  char group[49];          // 16: symbol group name
  char name[43];           // 65: symbol name
  char ext[6];             // 108: image file extension
  int32_t key_colour;      // 114: transparent colour of the symbol
  uint16_t image_flags;    // 118: IMAGE_*
  int32_t last_tint;       // 120: run-time: tint last applied (-1 none)
  int32_t rotation;        // 124: IMAGE_ROT_*
  uint8_t reserved128[4];  // 128: written back as read
  PhRect_t rect;           // 132: image rectangle
  PhPoint_t anchor;        // 140
  uint8_t reserved144[4];  // 144: written back as read
  uint32_t symbol_word;    // 148: pointer word
};
static_assert(sizeof(GobImageData) == 152);
static_assert(offsetof(GobImageData, tint) == 4 && offsetof(GobImageData, group) == 16 &&
              offsetof(GobImageData, name) == 65 && offsetof(GobImageData, ext) == 108 &&
              offsetof(GobImageData, key_colour) == 114 &&
              offsetof(GobImageData, image_flags) == 118 &&
              offsetof(GobImageData, last_tint) == 120 && offsetof(GobImageData, rotation) == 124 &&
              offsetof(GobImageData, reserved128) == 128 && offsetof(GobImageData, rect) == 132 &&
              offsetof(GobImageData, anchor) == 140 &&
              offsetof(GobImageData, reserved144) == 144 &&
              offsetof(GobImageData, symbol_word) == 148);

// ---- File records --------------------------------------------------------------------------

// The 18-byte header of every object in drawing and group files.
struct GobRecordHeader {
  uint16_t type;    // 0: GobType
  uint32_t id;      // 2
  uint16_t flags;   // 6: GobFlags
  int16_t level;    // 8
  PhRect_t extent;  // 10
};
static_assert(sizeof(GobRecordHeader) == 18);
static_assert(offsetof(GobRecordHeader, type) == 0 && offsetof(GobRecordHeader, id) == 2 &&
              offsetof(GobRecordHeader, flags) == 6 && offsetof(GobRecordHeader, level) == 8 &&
              offsetof(GobRecordHeader, extent) == 10);

// The header of a drawing: background colour and size. Reserved bytes are written back as read.
struct DrawingHeader {
  int32_t background;      // 0: mimic background colour (0xC0C0C0 in a new drawing)
  uint8_t reserved4[4];    // 4
  int16_t width;           // 8
  int16_t height;          // 10
  uint8_t reserved12[16];  // 12
};
static_assert(sizeof(DrawingHeader) == 28);
static_assert(offsetof(DrawingHeader, background) == 0 &&
              offsetof(DrawingHeader, reserved4) == 4 && offsetof(DrawingHeader, width) == 8 &&
              offsetof(DrawingHeader, height) == 10 && offsetof(DrawingHeader, reserved12) == 12);

#pragma pack(pop)

// Type-data sizes by type.
constexpr int GOB_BOX_SIZE = sizeof(GobBoxData);
constexpr int GOB_POLY_SIZE = sizeof(GobPolyData);
constexpr int GOB_ARC_SIZE = sizeof(GobArcData);
constexpr int GOB_BEVEL_SIZE = sizeof(GobBevelData);
constexpr int GOB_DIAL_SIZE = sizeof(GobDialData);
constexpr int GOB_BAR_SIZE = sizeof(GobBarData);
constexpr int GOB_TEXT_SIZE = sizeof(GobTextData);
constexpr int GOB_IMAGE_SIZE = sizeof(GobImageData);
