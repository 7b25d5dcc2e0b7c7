// The value rules of DbForge's fields: how a field's bytes in the record image are read and
// stored by the data type letter of its description.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/numtext.h"
#include "dbtools/DbForge/recpict.h"
#include "platform/gui/widgets.h"

namespace {

// Reads and stores single fields of a record image, choosing the conversion by the letter at byte
// 2 of the field's description. Callers pass the description and a pointer to the field itself,
// with FieldOffset already added. On the plain integer, real and truth access stand masks and bit
// groups, which change part of a word, and menus, which turn a stored number into an item's text
// and back. Typed text passes a stricter path: the type's range is worked out, the text is judged
// against it, and only an accepted number is stored. No state is kept between calls.
template <typename T>
T Load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// The copy by memcpy lets a field lie at any offset: a double at byte 12 of the image is not
// aligned for a direct access through a pointer.
template <typename T>
void Store(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace

std::uint16_t FieldId(const std::uint8_t* d) { return Load<std::uint16_t>(d); }
char FieldType(const std::uint8_t* d) { return static_cast<char>(d[2]); }
std::uint32_t FieldOffset(const std::uint8_t* d) { return Load<std::uint32_t>(d + 4); }
// The meaning depends on the type letter: for 'S' it is the text's length in bytes, for 'F' the
// mask of the flag's bits in its 32-bit word.
std::uint32_t FieldValue(const std::uint8_t* d) { return Load<std::uint32_t>(d + 8); }
std::string FieldName(const std::uint8_t* d) {
  const char* name = reinterpret_cast<const char*>(d + 12);
  // The length is bounded because a name that fills its 48 bytes has no terminating zero.
  return std::string(name, strnlen(name, 48));
}

int FieldSize(const std::uint8_t* d) {
  switch (FieldType(d)) {
    case 'B': case 'C': return 1;
    case 'D': return 8;
    case 'F': case 'I': case 'T': case 'U': case 'f': return 4;
    // A length outside 1 to 64000 counts as no size, so a caller gets 0 just as for an unknown
    // type letter.
    case 'S': return static_cast<int>(FieldValue(d) > 0 && FieldValue(d) <= 64000 ? FieldValue(d) : 0);
    case 'i': case 'u': return 2;
    default: return 0;
  }
}

// Types without a number of their own ('C', 'F', 'S', 'T') read as 0, so a 0 does not tell an
// empty field from one of another type.
long GetIntValue(const std::uint8_t* d, const void* v) {
  switch (FieldType(d)) {
    case 'B': return Load<std::uint8_t>(v);
    case 'D': {
      double x = Load<double>(v);
      // x == x fails only for not-a-number. The bounds lie just inside the 64-bit range (about
      // 9.22e18), since converting a real beyond it is undefined; such a value reads as 0, not as
      // the nearest limit.
      if (!(x == x) || x >= 9.2e18 || x <= -9.2e18) return 0;
      return static_cast<long>(x);
    }
    case 'I': return Load<std::int32_t>(v);
    case 'U': return Load<std::uint32_t>(v);
    case 'f': {
      float x = Load<float>(v);
      if (!(x == x) || x >= 9.2e18f || x <= -9.2e18f) return 0;
      return static_cast<long>(x);
    }
    case 'i': return Load<std::int16_t>(v);
    case 'u': return Load<std::uint16_t>(v);
    default: return 0;
  }
}

double GetDoubleValue(const std::uint8_t* d, const void* v) {
  switch (FieldType(d)) {
    case 'B': return Load<std::uint8_t>(v);
    case 'D': return Load<double>(v);
    case 'I': return Load<std::int32_t>(v);
    case 'U': return Load<std::uint32_t>(v);
    case 'f': return Load<float>(v);
    case 'i': return Load<std::int16_t>(v);
    case 'u': return Load<std::uint16_t>(v);
    default: return 0;
  }
}

// A value too large for the field wraps without notice: 70000 stored in a 'u' field becomes 4464.
// A caller that must refuse such numbers checks the range first, as StoreTypedInteger does.
void SetIntValue(const std::uint8_t* d, void* f, long value) {
  switch (FieldType(d)) {
    case 'B': Store<std::uint8_t>(f, static_cast<std::uint8_t>(value)); break;
    case 'D': Store<double>(f, static_cast<double>(value)); break;
    case 'I': Store<std::int32_t>(f, static_cast<std::int32_t>(value)); break;
    case 'U': Store<std::uint32_t>(f, static_cast<std::uint32_t>(value)); break;
    case 'f': Store<float>(f, static_cast<float>(value)); break;
    case 'i': Store<std::int16_t>(f, static_cast<std::int16_t>(value)); break;
    case 'u': Store<std::uint16_t>(f, static_cast<std::uint16_t>(value)); break;
    default: break;
  }
}

namespace {
// A real truncated into an integer range; out-of-range and not-a-number values are clamped
// (0 for not a number) instead of left to the conversion.
long Truncate(double v, double low, double high) {
  // Tested first because every ordered comparison with not-a-number is false: it would pass both
  // clamps and reach the conversion.
  if (!(v == v)) return 0;
  if (v < low) v = low;
  if (v > high) v = high;
  // The conversion drops the fraction toward zero: 12.9 gives 12 and -12.9 gives -12.
  return static_cast<long>(v);
}
}  // namespace

void SetDouble(const std::uint8_t* d, void* f, double value) {
  switch (FieldType(d)) {
    case 'B': Store<std::uint8_t>(f, static_cast<std::uint8_t>(Truncate(value, -1e18, 1e18))); break;
    case 'D': Store<double>(f, value); break;
    // The limits are those of the stored type, so the narrowing that follows loses nothing. By the
    // same rule 70000.5 into a 'u' field stores 65535 and -3 stores 0, where SetIntValue would
    // wrap.
    case 'I': Store<std::int32_t>(f, static_cast<std::int32_t>(Truncate(value, INT32_MIN, INT32_MAX))); break;
    case 'U': Store<std::uint32_t>(f, static_cast<std::uint32_t>(Truncate(value, 0, UINT32_MAX))); break;
    case 'f': Store<float>(f, static_cast<float>(value)); break;
    case 'i': Store<std::int16_t>(f, static_cast<std::int16_t>(Truncate(value, INT16_MIN, INT16_MAX))); break;
    case 'u': Store<std::uint16_t>(f, static_cast<std::uint16_t>(Truncate(value, 0, UINT16_MAX))); break;
    default: break;
  }
}

int IsDataTrue(const std::uint8_t* d, const void* v) {
  switch (FieldType(d)) {
    case 'B': case 'C': return Load<std::uint8_t>(v) != 0;
    case 'D': return Load<double>(v) != 0.0;
    case 'F': {
      std::uint32_t bits = FieldValue(d);
      // A flag of several bits is true only when all of them are set: with bits 0x1800 a word of
      // 0x0800 is false.
      return (Load<std::uint32_t>(v) & bits) == bits;
    }
    case 'I': case 'T': case 'U': return Load<std::uint32_t>(v) != 0;
    case 'f': return Load<float>(v) != 0.0f;
    case 'i': case 'u': return Load<std::uint16_t>(v) != 0;
    default: return 0;
  }
}

void SetDataTF(const std::uint8_t* d, void* f, int truth) {
  switch (FieldType(d)) {
    case 'B': case 'C': Store<std::uint8_t>(f, truth ? 1 : 0); break;
    case 'D': Store<double>(f, truth ? 1.0 : 0.0); break;
    case 'F': {
      std::uint32_t bits = FieldValue(d), w = Load<std::uint32_t>(f);
      // The word is shared with other flags, so only this field's bits change: clearing 0x1000 in
      // 0x1010 leaves 0x0010.
      Store<std::uint32_t>(f, truth ? (w | bits) : (w & ~bits));
      break;
    }
    case 'I': case 'T': case 'U': Store<std::uint32_t>(f, truth ? 1 : 0); break;
    case 'f': Store<float>(f, truth ? 1.0f : 0.0f); break;
    case 'i': case 'u': Store<std::uint16_t>(f, truth ? 1 : 0); break;
    default: break;
  }
}

// True when every bit of the mask is set in the field; a mask of 0 is therefore true for each type
// read here.
int IsDataTrueR(const std::uint8_t* d, const void* v, std::uint32_t mask) {
  std::uint32_t w;
  switch (FieldType(d)) {
    case 'B': case 'C': w = Load<std::uint8_t>(v); break;
    case 'I': case 'T': case 'U': w = Load<std::uint32_t>(v); break;
    // The sign is carried into the upper half, so a mask bit above the 16th matches a negative 'i'
    // value: -1 matches 0x10000, while a 'u' field holding 0xFFFF does not.
    case 'i': w = static_cast<std::uint32_t>(static_cast<std::int32_t>(Load<std::int16_t>(v))); break;
    case 'u': w = Load<std::uint16_t>(v); break;
    default: return 0;
  }
  return (w & mask) == mask;
}

// Sets or clears the mask's bits and keeps the others by reading the field first. Mask bits beyond
// the field's width are dropped by the narrowing; types not listed are left as they are.
void SetMaskBits(const std::uint8_t* d, void* f, std::uint32_t mask, bool set) {
  switch (FieldType(d)) {
    case 'B': {
      std::uint8_t b = Load<std::uint8_t>(f);
      Store<std::uint8_t>(f, static_cast<std::uint8_t>(set ? (b | mask) : (b & ~mask)));
      break;
    }
    case 'I': case 'U': {
      std::uint32_t w = Load<std::uint32_t>(f);
      Store<std::uint32_t>(f, set ? (w | mask) : (w & ~mask));
      break;
    }
    case 'i': case 'u': {
      std::uint16_t w = Load<std::uint16_t>(f);
      Store<std::uint16_t>(f, static_cast<std::uint16_t>(set ? (w | mask) : (w & ~mask)));
      break;
    }
    default: break;
  }
}

void SetBIntValue(PtWidget* toggle, const std::uint8_t* d, void* f, std::uint32_t mask) {
  SetMaskBits(d, f, mask, (PtWidgetFlags(toggle) & Pt_SET) != 0);
}

namespace {
bool BitGroupApplies(const std::uint8_t* d, const void* v, int firstBit) {
  char t = FieldType(d);
  return (t == 'i' || t == 'u') && firstBit <= 16 && GetIntValue(d, v) <= 0xFFFF;
}
// Gives the lowest bitCount bits: 2 gives 3, 3 gives 7. Counts below 1 act as 1 and counts from 16
// up cover the whole field, which also keeps the shift within the word.
std::uint32_t BitGroupMask(int bitCount) {
  if (bitCount <= 1) return 1;
  if (bitCount >= 16) return 0xFFFF;
  return (1u << bitCount) - 1;
}
// Bits are numbered from 1, so a group starting at bit 5 is shifted by 4; 0 or less is taken as
// bit 1.
int BitGroupShift(int firstBit) { return firstBit > 1 ? firstBit - 1 : 0; }
}  // namespace

long GetBitGroupValue(const std::uint8_t* d, const void* v, int firstBit, int bitCount) {
  if (!BitGroupApplies(d, v, firstBit)) return GetIntValue(d, v);
  // Read unsigned even for an 'i' field, so no sign bits slide into the group. For 0x0036, first
  // bit 2 and two bits: shifted by 1 it is 0x1B, and masked with 3 it gives 3.
  std::uint32_t pattern = Load<std::uint16_t>(v);
  return static_cast<long>((pattern >> BitGroupShift(firstBit)) & BitGroupMask(bitCount));
}

std::uint32_t BitGroupFieldMask(const std::uint8_t* d, const void* v, int firstBit, int bitCount) {
  // Where no group applies the whole field is the value, hence a mask of all ones.
  if (!BitGroupApplies(d, v, firstBit)) return 0xFFFFFFFFu;
  // The final mask cuts a group that runs past bit 16: first bit 15 with four bits gives 0xC000.
  return (BitGroupMask(bitCount) << BitGroupShift(firstBit)) & 0xFFFFu;
}

void SetBitGroupValue(const std::uint8_t* d, void* f, int firstBit, int bitCount, long chosen) {
  if (!BitGroupApplies(d, f, firstBit)) {
    SetIntValue(d, f, chosen);
    return;
  }
  std::uint32_t mask = BitGroupMask(bitCount);
  int shift = BitGroupShift(firstBit);
  std::uint32_t pattern = Load<std::uint16_t>(f);
  // The group's old bits are cleared before the new ones go in. With 0x0036, first bit 2 and two
  // bits, choosing 1 clears 0x0006 and sets 0x0002, giving 0x0032. The choice is masked first so
  // that a larger number cannot spill into neighbouring bits.
  pattern = (pattern & ~(mask << shift)) | ((static_cast<std::uint32_t>(chosen) & mask) << shift);
  Store<std::uint16_t>(f, static_cast<std::uint16_t>(pattern));
}

namespace {
// Walks the items "text|tag;" of a menu; calls fn(text, textLen, tag, hasTag) until it says stop.
template <typename Fn>
void ForEachItem(const char* menu, Fn fn) {
  if (!menu) return;
  const char* p = menu;
  // A ';' at the very end starts no further item, but an empty item between two separators is
  // still passed on and takes a position.
  while (*p) {
    const char* end = std::strchr(p, ';');
    size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    // The search stops at the item's end, so an item without a tag does not take the '|' of a
    // later one.
    const char* bar = static_cast<const char*>(std::memchr(p, '|', len));
    size_t textLen = bar ? static_cast<size_t>(bar - p) : len;
    bool hasTag = false;
    long tag = 0;
    if (bar) {
      std::string t(bar + 1, len - textLen - 1);
      char* e = nullptr;
      tag = std::strtol(t.c_str(), &e, 10);
      // Without any digits there is no tag: "Off|" and "Off|x" have none, while "Off|0" has the
      // tag 0.
      hasTag = e != t.c_str();
    }
    if (fn(p, textLen, tag, hasTag)) return;
    if (!end) return;
    p = end + 1;
  }
}
// The first item with the tag wins. The caller's buffer must hold PICT_MENU_TEXT bytes, as longer
// texts are cut to fit with their terminator; with no match the result is null and the buffer is
// untouched.
const char* ItemByTag(const char* menu, long value, char* out) {
  const char* found = nullptr;
  ForEachItem(menu, [&](const char* text, size_t len, long tag, bool hasTag) {
    if (!hasTag || tag != value) return false;
    if (len > PICT_MENU_TEXT - 1) len = PICT_MENU_TEXT - 1;
    std::memcpy(out, text, len);
    out[len] = '\0';
    found = out;
    return true;
  });
  return found;
}
}  // namespace

const char* GetDialItemWithNumTag(const char* menu, const std::uint8_t* d, const void* v,
                                  char* out) {
  return ItemByTag(menu, GetIntValue(d, v), out);
}

const char* GetDialbItemWithNumTag(const char* menu, const std::uint8_t* d, const void* v,
                                   int firstBit, int bitCount, char* out) {
  return ItemByTag(menu, GetBitGroupValue(d, v, firstBit, bitCount), out);
}

// Positions count from 0 and include items without a tag. For such an item, or a position past the
// end, the result is false and *tag keeps its value.
bool MenuTagAt(const char* menu, int pos, long* tag) {
  int n = 0;
  bool ok = false;
  ForEachItem(menu, [&](const char*, size_t, long t, bool hasTag) {
    if (n++ != pos) return false;
    ok = hasTag;
    if (hasTag) *tag = t;
    return true;
  });
  return ok;
}

bool MenuTagOfText(const char* menu, const char* text, long* tag) {
  bool found = false;
  const size_t wanted = std::strlen(text);
  ForEachItem(menu, [&](const char* item, size_t len, long t, bool hasTag) {
    // An item's text has no terminator inside the menu, so the lengths are compared first; this
    // also keeps a text from matching an item that merely begins with it.
    if (len != wanted || std::memcmp(item, text, len) != 0) return false;
    found = true;
    *tag = hasTag ? t : 0;
    return true;
  });
  return found;
}

namespace {
// With no buffer and size 0, snprintf writes nothing and returns the length the text would have.
// The format must fit the type of v.
int Len(const char* fmt, auto v) { return std::snprintf(nullptr, 0, fmt, v); }
}  // namespace

// One character more than the longer of the two limits takes: 0 and 65535 give 6, -32768 and 32767
// give 7 because of the sign.
int MaxIntLen(long a, long b) {
  int la = Len("%ld", a), lb = Len("%ld", b);
  return 1 + (la > lb ? la : lb);
}
int MaxUnsLen(unsigned long a, unsigned long b) {
  int la = Len("%lu", a), lb = Len("%lu", b);
  return 1 + (la > lb ? la : lb);
}
int MaxFloatLen(double a, double b) {
  // "%f" writes six decimals, so a limit of 100 counts as 10 characters. The cap of 15 below
  // matters for limits like DBL_MAX, which run to hundreds of digits.
  int la = Len("%f", a), lb = Len("%f", b);
  int n = 1 + (la > lb ? la : lb);
  return n > 15 ? 15 : n;
}

void FieldTypeRange(const std::uint8_t* d, double* low, double* high) {
  switch (FieldType(d)) {
    case 'B': *low = 0; *high = UINT8_MAX; break;
    case 'D': *low = -DBL_MAX; *high = DBL_MAX; break;
    case 'I': *low = INT32_MIN; *high = INT32_MAX; break;
    case 'U': *low = 0; *high = UINT32_MAX; break;
    case 'f': *low = -FLT_MAX; *high = FLT_MAX; break;
    case 'i': *low = INT16_MIN; *high = INT16_MAX; break;
    case 'u': *low = 0; *high = UINT16_MAX; break;
    // Equal ends mean that the type has no numeric range; WholeRange relies on this.
    default: *low = 0; *high = 0; break;
  }
}

namespace {
// The whole numbers a field of description d holds: its type's range, within 64 bits.
void WholeRange(const std::uint8_t* d, long long* low, long long* high) {
  double l = 0, h = 0;
  FieldTypeRange(d, &l, &h);
  *low = LLONG_MIN;
  *high = LLONG_MAX;
  if (l >= h) return;  // a type of no known range: any whole number, as before
  // A real type's ends lie far beyond 64 bits and could not be converted, so the widest
  // whole-number limits set above stay in force for it.
  if (l > -9.2e18) *low = static_cast<long long>(l);
  if (h < 9.2e18) *high = static_cast<long long>(h);
}
}  // namespace

// Judges the text by the same range as StoreTypedInteger but stores nothing, so a text can be
// checked while it is still being typed.
std::string TypedIntegerRefusal(const std::uint8_t* d, const char* text) {
  long long low = 0, high = 0;
  WholeRange(d, &low, &high);
  return TypedWholeRefusal(TypedTextToWhole(text, low, high, nullptr), text, low, high);
}

std::string StoreTypedInteger(const std::uint8_t* d, std::uint8_t* field, const char* text) {
  long long low = 0, high = 0, value = 0;
  WholeRange(d, &low, &high);
  const TypedWholeResult taken = TypedTextToWhole(text, low, high, &value);
  // Returns before the field is touched. Without this check SetIntValue would wrap: "-5" for a 'u'
  // field would be stored as 65531.
  if (taken != kTypedWholeTaken) return TypedWholeRefusal(taken, text, low, high);
  SetIntValue(d, field, static_cast<long>(value));
  return "";
}
