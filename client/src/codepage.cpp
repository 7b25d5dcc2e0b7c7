#include "client/codepage.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// CP866 byte of a UTF-8 pair of the table, or 0 when the pair is not one of ours.
unsigned char Cp866OfPair(unsigned char lead, unsigned char second) {
  if (lead == 0xD0) {
    if (second >= 0x90 && second <= 0xBF) return static_cast<unsigned char>(0x80 + (second - 0x90));
    if (second == 0x81) return 0xF0;
  } else if (lead == 0xD1) {
    if (second >= 0x80 && second <= 0x8F) return static_cast<unsigned char>(0xE0 + (second - 0x80));
    if (second == 0x91) return 0xF1;
  }
  return 0;
}

// UTF-8 pair of a CP866 byte of the table; false for bytes that pass unchanged.
bool PairOfCp866(unsigned char c, unsigned char* lead, unsigned char* second) {
  if (c >= 0x80 && c <= 0xAF) {
    *lead = 0xD0;
    *second = static_cast<unsigned char>(0x90 + (c - 0x80));
  } else if (c >= 0xE0 && c <= 0xEF) {
    *lead = 0xD1;
    *second = static_cast<unsigned char>(0x80 + (c - 0xE0));
  } else if (c == 0xF0) {
    *lead = 0xD0;
    *second = 0x81;
  } else if (c == 0xF1) {
    *lead = 0xD1;
    *second = 0x91;
  } else {
    return false;
  }
  return true;
}

// The characters of CP866 beyond the Russian letters that an operator types: the Ukrainian and
// Belarusian letters, the degree sign, the number sign and the signs around them (0xF2-0xFF).
// Copied byte for byte, their UTF-8 would be stored as two or three CP866 bytes and read back
// as other letters (the number sign as three Russian letters). No UTF-8 text holds the bytes
// 0xF2-0xFF (0xF2-0xF4 lead only characters beyond any the suite shows), so converting a
// converted text again still changes nothing.
struct Special {
  unsigned char cp866;
  unsigned char utf8[4];  // NUL-terminated
};
constexpr Special kSpecials[] = {
    {0xF2, {0xD0, 0x84}},        {0xF3, {0xD1, 0x94}},        {0xF4, {0xD0, 0x87}},
    {0xF5, {0xD1, 0x97}},        {0xF6, {0xD0, 0x8E}},        {0xF7, {0xD1, 0x9E}},
    {0xF8, {0xC2, 0xB0}},        {0xF9, {0xE2, 0x88, 0x99}},  {0xFA, {0xC2, 0xB7}},
    {0xFB, {0xE2, 0x88, 0x9A}},  {0xFC, {0xE2, 0x84, 0x96}},  {0xFD, {0xC2, 0xA4}},
    {0xFE, {0xE2, 0x96, 0xA0}},  {0xFF, {0xC2, 0xA0}},
};

int SpecialLength(const Special& special) {
  int n = 0;
  while (n < 4 && special.utf8[n]) ++n;
  return n;
}

// The special whose UTF-8 starts the text, or null.
const Special* SpecialOfUtf8(const unsigned char* s) {
  for (const Special& special : kSpecials) {
    int n = 0;  // stops at the first byte that differs, so never past the text's end
    while (n < 4 && special.utf8[n] && s[n] == special.utf8[n]) ++n;
    if (n < 4 && !special.utf8[n]) return &special;
  }
  return nullptr;
}

const Special* SpecialOfCp866(unsigned char c) {
  for (const Special& special : kSpecials)
    if (special.cp866 == c) return &special;
  return nullptr;
}

// Appends bytes while they and a terminator fit; false (output terminated) when they do not.
struct Output {
  char* destination;
  int size;
  int length = 0;

  bool Put(const unsigned char* bytes, int count) {
    if (length + count + 1 > size) {
      if (size > 0) destination[length] = '\0';
      return false;
    }
    for (int i = 0; i < count; ++i) destination[length++] = static_cast<char>(bytes[i]);
    return true;
  }
  int Finish() {
    if (length + 1 > size) return -1;
    destination[length] = '\0';
    return length;
  }
};

// The single bytes strPrm_UTF8 allows, as a 256-bit table.
struct AllowedBytes {
  uint32_t bits[8] = {};
  constexpr AllowedBytes() {
    Set(0x09);
    Set(0x0A);
    Set(0x0C);
    for (int c = 0x20; c <= 0x7E; ++c) Set(c);
  }
  constexpr void Set(int c) { bits[c >> 5] |= 1u << (c & 31); }
  constexpr bool Has(unsigned char c) const { return (bits[c >> 5] >> (c & 31)) & 1u; }
};
constexpr AllowedBytes kAllowed;

}  // namespace

int unc_to_cp866(const char* source, char* destination, int size) {
  Output out{destination, size};
  const auto* s = reinterpret_cast<const unsigned char*>(source);
  while (*s) {
    unsigned char c = *s;
    if (const Special* special = c >= 0xC2 ? SpecialOfUtf8(s) : nullptr) {
      if (!out.Put(&special->cp866, 1)) return -1;
      s += SpecialLength(*special);
      continue;
    }
    if (c == 0xD0 || c == 0xD1) {
      // A lead byte at the very end has no letter to give: it reads as an unknown one.
      unsigned char second = s[1];
      unsigned char converted = second ? Cp866OfPair(c, second) : 0;
      if (!converted) converted = '?';
      if (!out.Put(&converted, 1)) return -1;
      s += second ? 2 : 1;
    } else {
      if (!out.Put(&c, 1)) return -1;
      ++s;
    }
  }
  return out.Finish();
}

bool Utf8HasCp866(const char* utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
  while (*s) {
    const unsigned char c = *s;
    if (c < 0x80) {
      ++s;
    } else if ((c == 0xD0 || c == 0xD1) && s[1] && Cp866OfPair(c, s[1])) {
      s += 2;
    } else if (const Special* special = c >= 0xC2 ? SpecialOfUtf8(s) : nullptr) {
      s += SpecialLength(*special);
    } else {
      return false;
    }
  }
  return true;
}

int cp866_to_unc(const char* source, char* destination, int size) {
  Output out{destination, size};
  const auto* s = reinterpret_cast<const unsigned char*>(source);
  while (*s) {
    unsigned char c = *s;
    unsigned char pair[2];
    if (c == 0xD0 || c == 0xD1) {
      // Already the lead of a UTF-8 pair: copy it with its second byte (alone at the end).
      int count = s[1] ? 2 : 1;
      if (!out.Put(s, count)) return -1;
      s += count;
    } else if (const Special* special = c >= 0xC2 ? SpecialOfUtf8(s) : nullptr) {
      // One of the signs in UTF-8 already (no CP866 text holds these byte runs): as it is.
      if (!out.Put(s, SpecialLength(*special))) return -1;
      s += SpecialLength(*special);
    } else if (PairOfCp866(c, &pair[0], &pair[1])) {
      if (!out.Put(pair, 2)) return -1;
      ++s;
    } else if (const Special* special = SpecialOfCp866(c)) {
      if (!out.Put(special->utf8, SpecialLength(*special))) return -1;
      ++s;
    } else {
      if (!out.Put(&c, 1)) return -1;
      ++s;
    }
  }
  return out.Finish();
}

int strPrm_UTF8(const char* text, uint16_t* bytes, uint16_t* characters, int limit) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  int nbytes = 0;
  int nchars = 0;
  int result = 0;
  while (s[nbytes]) {
    unsigned char c = s[nbytes];
    int width;
    if (c == 0xD0 || c == 0xD1) {
      if (!Cp866OfPair(c, s[nbytes + 1])) {
        result = -2;
        break;
      }
      width = 2;
    } else if (kAllowed.Has(c)) {
      width = 1;
    } else {
      result = -3;
      break;
    }
    if (nbytes + width > limit) {
      result = -1;
      break;
    }
    nbytes += width;
    ++nchars;
  }
  if (bytes) *bytes = static_cast<uint16_t>(nbytes);
  if (characters) *characters = static_cast<uint16_t>(nchars);
  return result;
}

char* StringTrim(char* text) {
  char* end = text;
  while (*end) ++end;
  while (end > text) {
    char c = end[-1];
    if (c != '\t' && c != '\n' && c != '\r' && c != ' ' && c != ',') break;
    --end;
  }
  *end = '\0';
  return text;
}

char* StringSubst(char* text, char from, char to) {
  char* p = text;
  for (; *p; ++p)
    if (*p == from) *p = to;
  return p;
}

char* StringToLower(char* text) {
  char* p = text;
  for (; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) *p = static_cast<char>(std::tolower(c));
  }
  return p;
}

char* StringToUpper(char* text) {
  char* p = text;
  for (; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) *p = static_cast<char>(std::toupper(c));
  }
  return p;
}

char* StringTerminate(char* text, char character) {
  for (char* p = text; *p; ++p) {
    if (*p == character) {
      *p = '\0';
      return p;
    }
  }
  return nullptr;
}

int is_space(int character) {
  return (character >= 9 && character <= 13) || character == 32 ? 1 : 0;
}

std::vector<std::string> StringWords(const std::string& line) {
  std::vector<std::string> words;
  std::string cur;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (any) words.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) words.push_back(cur);
  return words;
}

std::string Cp866ToUtf8(const char* cp866) {
  if (!cp866) return std::string();
  std::string out(3 * std::strlen(cp866) + 1, '\0');  // a byte becomes at most three (the signs)
  int n = cp866_to_unc(cp866, out.data(), int(out.size()));
  out.resize(n > 0 ? size_t(n) : 0);
  return out;
}

size_t Utf8CutLength(const std::string& text, size_t max) {
  size_t n = std::min(text.size(), max);
  while (n > 0 && n < text.size() && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

std::string Utf8ToCp866(const char* utf8) {
  if (!utf8) return std::string();
  std::string out(std::strlen(utf8) + 1, '\0');  // never longer than the UTF-8
  int n = unc_to_cp866(utf8, out.data(), int(out.size()));
  out.resize(n > 0 ? size_t(n) : 0);
  return out;
}

TypedTextResult TypedTextToCp866(const char* utf8, size_t capacity, std::string* cp866) {
  if (!Utf8HasCp866(utf8)) return kTypedTextNoCode;
  std::string text = Utf8ToCp866(utf8);
  // Read back, CP866 letters that happen to spell a sign's UTF-8 bytes ("тДЦ") would show as
  // the sign ("№"): what is stored must read as what was typed.
  if (Cp866ToUtf8(text.c_str()) != (utf8 ? utf8 : "")) return kTypedTextNoCode;
  if (capacity != 0 && text.size() + 1 > capacity) return kTypedTextTooLong;
  *cp866 = std::move(text);
  return kTypedTextTaken;
}
