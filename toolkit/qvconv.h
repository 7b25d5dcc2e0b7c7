// Value conversion of display fields (zero offset, units table, axis transforms) and the text
// of a field's value.
#pragma once

#include <cstdint>

struct QvField;

// Axis transform of a value: 1 log10, 2 log2, 3 ln (fallback for values <= 0), 4 exp,
// 5 power p, 6 square root, 7 fourth root, 8 cube root; other types leave the value.
double transform_val(uint8_t type, double value, double power, double fallback);
// The inverse transform.
double inv_transform_val(uint8_t type, double value, double power, double fallback);
// Whether value, shown through the transform, has a plain value: one the transform gives it
// from, which its inverse gives back (no fallback).
bool inv_transform_defined(uint8_t type, double value, double power);

// Engineering units to percent of span (to_percent non-zero) or back. A span below DBL_MIN
// gives DBL_MIN with text 7151 in PW_err_msg.
double eu_pcntfs_conv(int16_t to_percent, double value, double eu_low, double eu_high);

// *value converted for field (forward: zero offset, units conversion, transform) or back
// (inverse non-zero). With skip_default a value equal to the field's default value is returned
// unchanged. A conversion index outside the units table converts nothing.
double convert_value(const double* value, const QvField* field, int16_t skip_default,
                     int16_t inverse);

// What a number written into a record in other units is: a value (factor and offset: 100 kPa is
// 1 bar, 20 degC is 293.15 K), a ratio of the units to something else, say a slope (the factor
// alone: 2 degC an hour is 2 K an hour), or a number without units (written as it is).
enum SendKind : int { SEND_VALUE = 0, SEND_RATIO = 1, SEND_BARE = 2 };

// value, of kind, as the source field shows it (its display units, through its transform when it
// has one; no field: no units), into the units of a record (record names it in a refusal).
// A value shown through a transform is made plain first, and the field's zero offset taken
// off; a ratio shown through a transform has no plain form, nor has a value outside the
// transform's reach (below 0 on a root scale). 1 with *out, or 0 with the reason in PW_err_msg:
// text 26242 for units without a conversion, 26248 for a ratio through a transform, 26249 for a
// value with no plain form (*out unchanged). The same unit names, or a bare number: unchanged.
int to_record_units(double value, int kind, const QvField* source, const char* units,
                    const char* record, double* out);

// Whether conv is a conversion in a form the conversion builder writes ("%" flags "*.*" and
// f, F, e, E, g, G, or s with text), so that one read from a file can never make printf read
// what was not passed.
bool valid_conversion(const char* conv, bool text);

// Centres text in place within width characters ('0' fill when pad is 1); returns text.
char* centre_justify(char* text, int width, int pad);

// The field's value as text into out (width bytes and a terminator): value (NULL: the field's
// value pointer), state_count/state_colours/state_texts (21-byte entries) for state values,
// colour (may be NULL) receives the state's or text's colour. Returns out, or NULL when there
// is no value or the field cannot be shown.
char* create_fld_data_str(char* out, const QvField* field, const void* value,
                          int16_t state_count, const int32_t* state_colours,
                          const char* state_texts, int32_t* colour, int16_t use_states);
