// The numeric keypad: a modal dialog for entering a value on a touch screen (digit keys,
// point, sign, clear, delete and enter, a slider between a minimum and a maximum, keys to
// jump to either, a box to type the value in, and the units), and the key editing of the
// number text behind it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gui/geometry.h"

struct PtWidget;
typedef struct PtWidget PtWidget_t;

// The keypad's parameters as callers keep them (42 bytes, stored in files as they stand).
#pragma pack(push, 1)
struct KeypadInfo {
  uint16_t options;   // KEYPAD_BIG: the big keypad; KEYPAD_CONTINUE: keys continue the value
  double minimum;     // the slider's and the result's limits (no limits when not maximum > minimum)
  double maximum;
  uint16_t slider1;   // the slider's major tick divisions
  uint16_t slider2;   // its minor tick divisions
  uint16_t slider3;   // its increment (0 is taken as 1)
  uint16_t slider4;   // its handle width
  uint16_t decimals;  // digits shown after the point; the slider steps by 10^-decimals
  char reserved[14];
};
#pragma pack(pop)
static_assert(sizeof(KeypadInfo) == 42);
static_assert(offsetof(KeypadInfo, minimum) == 2 && offsetof(KeypadInfo, maximum) == 10 &&
              offsetof(KeypadInfo, slider1) == 18 && offsetof(KeypadInfo, decimals) == 26 &&
              offsetof(KeypadInfo, reserved) == 28);

constexpr uint16_t KEYPAD_BIG = 4;
constexpr uint16_t KEYPAD_CONTINUE = 8;

// The keypad over parent with *value to start from; info NULL: limits -10000..10000, no
// decimals. picture NULL or "": "Qvnum_keyp_window.wgtd", or "QvBnum_keyp_window.wgtd" for
// the big keypad; units NULL or "": none shown. 1 applied (the value written back, within the
// limits: a value past them is refused in words while the keypad stays open, never applied at
// a limit), 0 cancelled or a keypad already open, -1 when the picture cannot be loaded. A decimal
// comma typed is the point. shown_decimals: the decimals the value is shown with (a point's
// own, as the point's value is shown elsewhere), -1 for the keypad's; the slider's step and
// range keep the keypad's. The value applied is the one the box shows: *value opened with more
// digits than shown and applied untouched is written as shown (rounded), a text typed as typed.
int Qvdisp_num_keyp_dial(PtWidget_t* parent, const char* picture, const char* title,
                         const PhPoint_t* position, double* value, const char* units,
                         const KeypadInfo* info, int shown_decimals = -1);

// Applies one key to the number text (at least 16 bytes) and returns the number it shows.
// key points at the key letter ('0'-'9', 'P' point, 'S' sign, 'C' clear, 'D' delete the last,
// 'E' enter) or is NULL. length is the number of characters typed; with fresh set the text
// is first printed anew from value (width wide with decimals, trailing zeros dropped). An
// empty edit shows "0". width outside 1..15 counts as 15.
double QvNumericKeypadResponse2(const char* key, char* text, short width, short decimals,
                                double value, short* length, short* fresh);
// The older editing on a text of its own: the value is printed again on every key, 'C'
// leaves "+", 'S' toggles the first character between '+' and '-'. Stores the number shown
// into *value and returns it.
double QvNumericKeypadResponse(const char* key, short width, short decimals, double* value,
                               short* length, short* fresh);
