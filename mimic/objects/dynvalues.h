// The value arrays of a mimic's field entries: the parameters of each dynamic, stored in the
// dynamics file as they stand (little-endian, no gaps) and read by the viewer. One record per
// layout, its offsets asserted; SetDynValues and DynValue put them into an entry and take
// them out again, checking the element size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mimic/objects/dynamix.h"
#include "mimic/objects/gobrecords.h"

#pragma pack(push, 1)

// Types 8 and 24: the texts are the messages base + value.
struct TextIndexInfo {
  int32_t base;  // 0
};
static_assert(sizeof(TextIndexInfo) == 4);

// Type 9: hide when the value compares so with the value given.
enum : int32_t { HIDE_EQUAL = 0x1, HIDE_GREATER = 0x2, HIDE_LESS = 0x4 };
struct HideOnValueInfo {
  int32_t compare;  // 0: HIDE_*
  int32_t value;    // 4
};
static_assert(sizeof(HideOnValueInfo) == 8 && offsetof(HideOnValueInfo, value) == 4);

// Types 4 (move in x) and 5 (move in y).
enum : uint32_t {
  MOVE_SCALED = 0x01,
  MOVE_USE_BUDDY = 0x02,
  MOVE_USE_FACTOR = 0x04,
  MOVE_BUDDY_PIXELS = 0x08,
  MOVE_BUDDY_SCALE = 0x10,
  MOVE_WRAP = 0x20,
  MOVE_REVERSE = 0x40,
  MOVE_COMPUTED = 0x1000,  // run-time
};
struct MoveXYInfo {
  uint32_t flags;        // 0: MOVE_*
  int16_t start;         // 4: pixels
  int16_t end;           // 6
  int16_t current;       // 8: run-time
  double value_start;    // 10
  double value_end;      // 18
  double factor;         // 26: pixels per value unit
  double wrap_offset;    // 34: run-time
  int16_t adjust_x;      // 42
  int16_t adjust_y;      // 44
  int32_t buddy_id;      // 46
  uint32_t buddy_word;   // 50: run-time
  uint8_t reserved54[8]; // 54
};
static_assert(sizeof(MoveXYInfo) == 62);
static_assert(offsetof(MoveXYInfo, current) == 8 && offsetof(MoveXYInfo, value_start) == 10 &&
              offsetof(MoveXYInfo, value_end) == 18 && offsetof(MoveXYInfo, factor) == 26 &&
              offsetof(MoveXYInfo, wrap_offset) == 34 && offsetof(MoveXYInfo, adjust_x) == 42 &&
              offsetof(MoveXYInfo, buddy_id) == 46 && offsetof(MoveXYInfo, buddy_word) == 50);

// Type 11: one entry per symbol.
struct AnimationEntry {
  double value;          // 0: the value at which the symbol is shown
  char symbol[49];       // 8: symbol file name without group and extension
  uint32_t symbol_word;  // 57: run-time
};
static_assert(sizeof(AnimationEntry) == 61 && offsetof(AnimationEntry, symbol_word) == 57);

// Type 80: an operator control offering a dialog-list menu.
struct DialogListInfo {
  char file[49];  // 0: relative to the dialog directory
  char font[49];  // 49: the menu's font
};
static_assert(sizeof(DialogListInfo) == 98 && offsetof(DialogListInfo, font) == 49);

// Type 81: the numeric keypad.
enum : uint16_t { KEYPAD_BIG = 0x0004 };
struct KeypadInfo {
  uint16_t flags;          // 0: KEYPAD_BIG
  double minimum;          // 2
  double maximum;          // 10
  uint16_t major;          // 18
  uint16_t minor;          // 20
  uint16_t increment;      // 22
  uint16_t big_increment;  // 24
  uint16_t precision;      // 26
  uint8_t reserved28[14];  // 28
};
static_assert(sizeof(KeypadInfo) == 42);
static_assert(offsetof(KeypadInfo, minimum) == 2 && offsetof(KeypadInfo, maximum) == 10 &&
              offsetof(KeypadInfo, major) == 18 && offsetof(KeypadInfo, precision) == 26);

// Types 83 (increment; limit the maximum) and 84 (decrement; limit the minimum).
struct IncDecInfo {
  double step;             // 0
  double limit;            // 8
  uint8_t reserved16[8];   // 16
};
static_assert(sizeof(IncDecInfo) == 24 && offsetof(IncDecInfo, limit) == 8);

// Type 85: a balloon text at the object.
struct BalloonData {
  int32_t position;        // 0: 0x01 left, 0x02 right, 0x04 centre; 0x10 top, 0x20 bottom, 0x40 middle
  uint8_t reserved4[2];    // 4
  char text[81];           // 6
  char dynamic_text[81];   // 87: run-time
  uint32_t object_word;    // 168: run-time
  uint8_t reserved172[4];  // 172
};
static_assert(sizeof(BalloonData) == 176);
static_assert(offsetof(BalloonData, text) == 6 && offsetof(BalloonData, dynamic_text) == 87 &&
              offsetof(BalloonData, object_word) == 168);

// Type 86, and the whole record of an action link of type 213.
enum : int32_t { BALLOON_BORDER = 0x1000 };
struct BalloonSettings {
  uint8_t link_header[20];  // 0: the link header (action link) or zero
  int32_t flags;            // 20: BALLOON_BORDER; low byte the default position
  int16_t text_source;      // 24: 0 own text, 1 record name, 2 dynamic text
  uint8_t reserved26[2];    // 26
  int32_t text_colour;      // 28
  int32_t fill_colour;      // 32
  char font[49];            // 36
  uint8_t reserved85[8];    // 85
};
static_assert(sizeof(BalloonSettings) == 93);
static_assert(offsetof(BalloonSettings, flags) == 20 &&
              offsetof(BalloonSettings, text_source) == 24 &&
              offsetof(BalloonSettings, text_colour) == 28 && offsetof(BalloonSettings, font) == 36);

// Type 87: the canned-value control.
enum : int32_t {
  CANNED_FACTOR = 0x01,
  CANNED_WRAP = 0x02,
  CANNED_TEXT = 0x04,
  CANNED_FLAG_BIT = 0x08,
  CANNED_MESSAGE = 0x10,
};
struct CannedValueInfo {
  int32_t flags;            // 0: CANNED_*
  char text[161];           // 4
  double value;             // 165
  double minimum;           // 173
  double maximum;           // 181
  double factor;            // 189
  uint8_t reserved197[8];   // 197
};
static_assert(sizeof(CannedValueInfo) == 205);
static_assert(offsetof(CannedValueInfo, value) == 165 && offsetof(CannedValueInfo, minimum) == 173 &&
              offsetof(CannedValueInfo, maximum) == 181 && offsetof(CannedValueInfo, factor) == 189);

// Types 100 and 101: colours by range, sorted by limit.
enum : int32_t { RANGE_SOLID = 0x1, RANGE_GRADIENT = 0x2 };
struct RangeColourEntry {
  double limit;          // 0: upper limit of the range
  int32_t mode;          // 8: RANGE_*
  int32_t colour;        // 12: -1 none
  GobGradient gradient;  // 16
};
static_assert(sizeof(RangeColourEntry) == 40 && offsetof(RangeColourEntry, gradient) == 16);

// Range texts, sorted by limit.
struct RangeTextEntry {
  double limit;     // 0
  int32_t message;  // 8
};
static_assert(sizeof(RangeTextEntry) == 12 && offsetof(RangeTextEntry, message) == 8);

#pragma pack(pop)

// Gives the entry a copy of count records as its value array (element size sizeof(T)),
// replacing what it had. Running out of memory ends the program.
template <class T>
void SetDynValues(DynField* field, const T* values, int count) {
  SetDynFieldValues(field, values, static_cast<int32_t>(sizeof(T)), count);
}
// Record i of the entry's value array, or NULL when the entry has none of that size.
template <class T>
T* DynValue(const DynField* field, int i = 0) {
  if (field == nullptr || field->values == nullptr || field->e.elem_size != static_cast<int32_t>(sizeof(T)) || i < 0 ||
      i >= field->e.elem_count)
    return nullptr;
  return reinterpret_cast<T*>(field->values + static_cast<size_t>(i) * sizeof(T));
}
