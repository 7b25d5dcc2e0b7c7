// Display masks and conversion specifications of display fields, and the checks of typed
// characters.
//
// A field's input mask says what the operator may type; its conversion specification holds
// the printf (or strftime) conversion of the value at its start and, QV_TEXT_CONV_OFFSET bytes
// on, the conversion used when the value is shown as text.
#pragma once

#include <cstdint>

struct QvField;

// Format kinds of a field.
constexpr int16_t QV_KIND_NUMBER = 1;
constexpr int16_t QV_KIND_TEXT = 3;
constexpr int16_t QV_KIND_DATE_TIME = 5;

constexpr int QV_TEXT_CONV_OFFSET = 37;  // the text conversion within a conversion spec
constexpr int QV_CONV_SPEC_SIZE = 75;
constexpr int QV_MAX_MASK = 132;

extern const char TMnems[];    // "DMYhmst ": date and time mask letters
extern const char NMnems[];    // "xXeE+-.": number mask letters
extern const char def_cspec[]; // "%d/%m/%y %H:%M:%S"

// Input mask for a field of record type (1-6) into mask (width characters at most, width
// limited to 132) and its format kind through format_kind (when not NULL). Returns mask; NULL
// when mask is NULL or the record type is not 1-6.
char* Qvmake_mask(char* mask, int rec_type, int subindex, int data_class, int16_t* format_kind,
                  int width, int decimals);

// Checks and normalises a typed mask of format kind 1, 3 or 5 in place; on success fills the
// mask, width, format kind and precision of field (when not NULL) and returns 1; 0 with the
// reason in PW_err_msg when the mask is bad. An empty mask returns 1 with the kind's text in
// PW_err_msg and fills nothing.
int Qvvalid_mask(char* mask, int format_kind, QvField* field);

// strftime format of a date and time mask into out (38 bytes at least; at most 36 characters).
char* Qvmake_time_fmt_str(const char* mask, char* out);

// The mask of a strftime-like spec (NULL: def_cspec) into out (NULL: a static 37-byte buffer
// the next call overwrites); order (may be NULL) receives the component of each of the first 7
// components. Returns the mask.
char* Qvmake_date_time_format_from_conv_spec(const char* spec, char* out, int* order);

// Value conversion for the conversion letters ("%-*.*f" and its kin) at spec and the matching
// text conversion QV_TEXT_CONV_OFFSET bytes on. justification 2 or more is right-justified.
void Qvjust_and_pad(char* spec, const char* letters, int justification, int pad);

// The whole conversion specification (QV_CONV_SPEC_SIZE bytes) for a field of kind (a format
// kind or a record type, 1-6).
void Qvmake_conv_spec(char* spec, const char* time_mask, int kind, int subindex,
                      int justification, int pad, int exponent);

// 1 when key code ch may be typed for a value of record type, else 0.
int QvIsValidChar(int32_t ch, int16_t rec_type, int16_t is_float);
// Number of leading characters of text (at most length) that QvIsValidChar accepts.
int QvDataVerify(const char* text, int length, int16_t rec_type, int16_t is_float);
