// Numbers read from a text, alike in every locale of the process.
#include "client/numtext.h"

#include "client/codepage.h"
#include "client/msgtext.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The text between its leading and trailing blanks.
void Trim(const char* text, const char** begin, const char** end) {
  const char* b = text;
  while (Blank(*b)) ++b;
  const char* e = b + std::strlen(b);
  while (e > b && Blank(e[-1])) --e;
  *begin = b;
  *end = e;
}

bool Digit(char c, int base) {
  if (c >= '0' && c <= '9') return true;
  return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// The length of the real number at the start of [p, end): sign, digits, one decimal point or
// comma with a digit on at least one side, an exponent with digits. 0 when there is none.
size_t RealLength(const char* p, const char* end) {
  const char* q = p;
  if (q < end && (*q == '+' || *q == '-')) ++q;
  size_t digits = 0;
  while (q < end && Digit(*q, 10)) ++q, ++digits;
  if (q < end && (*q == '.' || *q == ',')) {
    const char* after = q + 1;
    size_t fraction = 0;
    while (after < end && Digit(*after, 10)) ++after, ++fraction;
    if (digits + fraction > 0) {
      q = after;
      digits += fraction;
    }
  }
  if (digits == 0) return 0;
  if (q < end && (*q == 'e' || *q == 'E')) {
    const char* e = q + 1;
    if (e < end && (*e == '+' || *e == '-')) ++e;
    const char* first = e;
    while (e < end && Digit(*e, 10)) ++e;
    if (e > first) q = e;
  }
  return size_t(q - p);
}

// The length of the whole number at the start of [p, end) in the base; 0 when there is none.
size_t WholeLength(const char* p, const char* end, int base) {
  const char* q = p;
  if (q < end && (*q == '+' || *q == '-')) ++q;
  if (base == 16 && end - q > 2 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && Digit(q[2], 16))
    q += 2;
  const char* first = q;
  while (q < end && Digit(*q, base)) ++q;
  return q > first ? size_t(q - p) : 0;
}

}  // namespace

bool TextToReal(const char* text, double* out) {
  if (!text || !out) return false;
  const char *b, *e;
  Trim(text, &b, &e);
  size_t n = RealLength(b, e);
  if (n == 0 || b + n != e) return false;
  // from_chars reads the C form in any locale; it takes no '+' and no comma.
  std::string number(b, n);
  if (number[0] == '+') number.erase(0, 1);
  for (char& c : number)
    if (c == ',') c = '.';
  double v = 0;
  const auto [rest, error] = std::from_chars(number.data(), number.data() + number.size(), v);
  if (error != std::errc() || rest != number.data() + number.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool TextToReal(const std::string& text, double* out) {
  // A text holding a zero byte is more than a number.
  return text.find('\0') == std::string::npos && TextToReal(text.c_str(), out);
}

bool TextToWhole(const char* text, long long low, long long high, long long* out, int base) {
  if (!text || !out || (base != 10 && base != 16)) return false;
  const char *b, *e;
  Trim(text, &b, &e);
  size_t n = WholeLength(b, e, base);
  if (n == 0 || b + n != e) return false;
  const char* p = b;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (base == 16 && e - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  unsigned long long magnitude = 0;
  const auto [rest, error] = std::from_chars(p, e, magnitude, base);
  if (error != std::errc() || rest != e) return false;
  long long v = 0;
  if (negative) {
    if (magnitude > 1ULL << 63) return false;
    v = magnitude == 1ULL << 63 ? (-9223372036854775807LL - 1) : -static_cast<long long>(magnitude);
  } else {
    if (magnitude > 9223372036854775807ULL) return false;
    v = static_cast<long long>(magnitude);
  }
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

bool TextToWhole(const std::string& text, long long low, long long high, long long* out, int base) {
  return text.find('\0') == std::string::npos && TextToWhole(text.c_str(), low, high, out, base);
}

TypedWholeResult TypedTextToWhole(const char* text, long long low, long long high, long long* out) {
  if (!text) return kTypedWholeNoNumber;
  long long v = 0;
  if (TextToWhole(text, LLONG_MIN, LLONG_MAX, &v, 10)) {
    if (v < low || v > high) return kTypedWholeOutOfRange;
    if (out) *out = v;
    return kTypedWholeTaken;
  }
  // Where the sign and the digits end: a point or comma there is a fraction typed.
  const char* p = text;
  while (Blank(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (Digit(*p, 10)) ++p;
  if ((*p == '.' || *p == ',') && (p > digits || Digit(p[1], 10))) return kTypedWholeFraction;
  // Digits alone, too many for 64 bits: a number out of any field's range, not "no number".
  const char* rest = p;
  while (Blank(*rest)) ++rest;
  if (p > digits && !*rest) return kTypedWholeOutOfRange;
  return kTypedWholeNoNumber;
}

std::string TypedWholeRefusal(TypedWholeResult result, const char* typed, long long low,
                              long long high) {
  struct Words {
    int number;
    const char* own;
  };
  Words words{};
  switch (result) {
    case kTypedWholeTaken: return "";
    case kTypedWholeFraction:
      words = {kTextWholeFraction, "В это поле вводится целое число: дробное \"%s\" не принято"};
      break;
    case kTypedWholeNoNumber:
      words = {kTextWholeNoNumber, "В это поле вводится целое число: \"%s\" не число"};
      break;
    case kTypedWholeOutOfRange:
      words = {kTextWholeOutOfRange, "Число %s вне пределов от %s до %s: не принято"};
      break;
  }
  const char* stored = GetMsg(words.number, nullptr);
  std::string text = MsgMissing(stored) ? std::string(words.own) : Cp866ToUtf8(stored);
  // The values go in place of the marks in turn; a mark inside a typed value is no mark.
  std::string trimmed = typed ? typed : "";
  trimmed.erase(0, trimmed.find_first_not_of(" \t"));
  trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
  const std::string values[] = {trimmed, std::to_string(low), std::to_string(high)};
  size_t from = 0;
  for (const std::string& v : values) {
    const size_t at = text.find("%s", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, v);
    from = at + v.size();
  }
  return text;
}

size_t NumberPrefixLength(const char* text, bool real) {
  if (!text) return 0;
  const char* b = text;
  while (Blank(*b)) ++b;
  const char* e = b + std::strlen(b);
  size_t n = real ? RealLength(b, e) : WholeLength(b, e, 10);
  return n ? size_t(b - text) + n : 0;
}

TextInsertion TextInserted(const std::string& before, const std::string& after, int caret) {
  // Bytes compared, whole letters reported: two Cyrillic letters share their lead byte (and
  // may share their last one), so a common start or end may stop inside a letter; it is moved
  // back to the letter's edge.
  auto inside = [](const std::string& s, size_t i) {
    return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
  };
  if (caret >= 0) {
    // The caret's byte in after: characters counted as the field counts them (one beyond the
    // first plane counts two).
    size_t at = 0;
    int counted = 0;
    while (at < after.size() && counted < caret) {
      const auto c = static_cast<unsigned char>(after[at]);
      const size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      at = std::min(after.size(), at + n);
      counted += n == 4 ? 2 : 1;
    }
    const size_t tail = after.size() - at;
    // What follows the caret is what followed the change: else the caret tells nothing.
    if (counted == caret && tail <= before.size() &&
        before.compare(before.size() - tail, tail, after, at, tail) == 0) {
      const size_t limit = std::min(at, before.size() - tail);
      size_t head = 0;
      while (head < limit && before[head] == after[head]) ++head;
      while (head > 0 && (inside(before, head) || inside(after, head))) --head;
      return {before.substr(0, head), after.substr(head, at - head), before.substr(before.size() - tail)};
    }
  }
  size_t head = 0, tail = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  while (head > 0 && (inside(before, head) || inside(after, head))) --head;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  while (tail > 0 && inside(before, before.size() - tail)) --tail;
  return {before.substr(0, head), after.substr(head, after.size() - head - tail),
          before.substr(before.size() - tail)};
}

std::string NumberToldText(double value, int decimals, size_t max) {
  char text[400];
  if (decimals < 0) {
    const auto r = std::to_chars(text, text + sizeof text - 1, value);
    *r.ptr = '\0';
  } else {
    if (decimals > 9) decimals = 9;
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    while (max && std::strlen(text) > max && decimals > 0)
      std::snprintf(text, sizeof text, "%.*f", --decimals, value);
  }
  for (int digits = 15; max && std::strlen(text) > max && digits > 0; --digits)
    std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

std::string NumberToldWithDecimals(double value, int decimals, size_t max) {
  if (decimals >= 0) {
    std::string own = NumberToldText(value, decimals, max);
    double back = 0;
    if (TextToReal(own, &back) && back == value) return own;
  }
  return NumberToldText(value, -1, max);
}
