// Numbers read from a text the way every program of the suite reads them: an operator's typed
// value, a pasted cell, a value column of a file. The text must hold one number as a whole;
// blanks around it are allowed, nothing else. A decimal comma is taken as the decimal point
// (an operator on a machine set up in Russian types "3,5"), whatever the locale of the process.
#pragma once

#include <string>

// A real: optional sign, digits with at most one decimal point or comma, an optional exponent
// ("1.5e-3", "-,5", "3,5"). False, and *out left as it was, for an empty text, a text with
// anything more than the number and blanks ("12a", "1,5,0", "1.234,5"), hexadecimal forms,
// "nan", "inf", and a number beyond a double's range.
bool TextToReal(const char* text, double* out);
bool TextToReal(const std::string& text, double* out);

// A whole number within [low, high]: optional sign and digits in the base (10 or 16; "0x" may
// lead a hexadecimal number). False, and *out left as it was, for a text that is no such
// number as a whole ("3,5", "3.0", "12a", "") or a number outside [low, high].
bool TextToWhole(const char* text, long long low, long long high, long long* out, int base = 10);
bool TextToWhole(const std::string& text, long long low, long long high, long long* out,
                 int base = 10);

// A whole number typed into a field (every program's whole-number fields read theirs through
// this one function): a fraction ("12,5", "0.5") is refused, not read as its digits run
// together (125, 5); so are letters or other signs ("12a", "", a lone "-") and a number
// outside [low, high]. *out is set only when taken. Blanks around the number are allowed.
enum TypedWholeResult {
  kTypedWholeTaken = 0,
  kTypedWholeFraction = 1,    // a decimal point or comma where the number's digits end
  kTypedWholeNoNumber = 2,    // no whole number: letters, other signs, nothing
  kTypedWholeOutOfRange = 3,  // a whole number outside [low, high]
};
TypedWholeResult TypedTextToWhole(const char* text, long long low, long long high, long long* out);
// The numbered texts of the refusals: the typed text, and for a number out of range the limits.
constexpr int kTextWholeFraction = 27570;    // %s: the text typed
constexpr int kTextWholeNoNumber = 27571;    // %s: the text typed
constexpr int kTextWholeOutOfRange = 27572;  // %s %s %s: the number, the lowest, the highest
// The refusal in words (UTF-8, ready to be shown): the numbered text of the result (GetMsg;
// the same words when the text is not had), naming the typed text (UTF-8) and, out of range,
// the limits. "" for kTypedWholeTaken.
std::string TypedWholeRefusal(TypedWholeResult result, const char* typed, long long low,
                              long long high);

// How far a text is a number: the length of its leading part that TextToReal (real true) or
// TextToWhole in base 10 (real false) takes as a whole, after leading blanks (counted). 0 when
// no leading part is a number. A paste "12a" is a number as far as "12".
size_t NumberPrefixLength(const char* text, bool real);

// What a change of a field's text from before to after inserted: after is head + inserted +
// tail, with head and tail the longest common start and end of the two texts made of whole
// UTF-8 characters (before is head, what the change replaced, tail). With the caret the field
// shows after the change (in characters, as the field's cursor position counts them), the
// insertion ends there: "53y" pasted between the 2 and the 5 of "125" is that, where the
// common start and end alone would find "3y5" after "125".
struct TextInsertion {
  std::string head, inserted, tail;
  // The text with only the first n bytes of the insertion in place.
  std::string KeepingFirst(size_t n) const { return head + inserted.substr(0, n) + tail; }
};
TextInsertion TextInserted(const std::string& before, const std::string& after, int caret = -1);

// A number as it is told to the operator and written into an operator event: with decimals
// digits after the point (a point's own decimals, 0 to 9; a negative count: the shortest text
// that reads back as the number, every digit it has), losing decimals only when the text would
// pass max characters (0: no limit), and written with an exponent, as many digits as fit, only
// when its whole part alone is too long. Never "%g"'s six digits, never cut into another number.
std::string NumberToldText(double value, int decimals, size_t max = 0);

// A value as the operator is told it and an event keeps it: with decimals digits after the point
// (a point's own decimals) where that text reads back as the very number, else with every digit
// it has (12.25 on a point of one decimal is not "12.2": that is another number than the one
// written). A negative count gives every digit. max as NumberToldText's: a value too long for it
// loses digits whole, never cut into another number.
std::string NumberToldWithDecimals(double value, int decimals, size_t max = 0);
