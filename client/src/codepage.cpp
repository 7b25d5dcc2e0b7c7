#include "client/codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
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

namespace {

// CP866's box drawing and shading, 0xB0-0xDF.
constexpr char16_t kCp866Box[48] = {
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580};

// The UTF-8 of one CP866 byte of 0x80 or above.
void AppendCp866Byte(unsigned char c, std::string* out) {
  unsigned char pair[2];
  if (PairOfCp866(c, &pair[0], &pair[1])) {
    out->append(reinterpret_cast<const char*>(pair), 2);
  } else if (const Special* special = SpecialOfCp866(c)) {
    out->append(reinterpret_cast<const char*>(special->utf8), size_t(SpecialLength(*special)));
  } else {  // 0xB0-0xDF: three bytes each
    const char16_t u = kCp866Box[c - 0xB0];
    out->push_back(static_cast<char>(0xE0 | (u >> 12)));
    out->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

// The length of the valid UTF-8 character starting the text, 0 when none starts it.
int Utf8CharLength(const unsigned char* s) {
  const unsigned char c = s[0];
  if (c < 0x80) return 1;
  auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return cont(s[1]) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;   // no overlong form
    const unsigned char high = c == 0xED ? 0x9F : 0xBF;  // no surrogate
    return s[1] >= low && s[1] <= high && cont(s[2]) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    return s[1] >= low && s[1] <= high && cont(s[2]) && cont(s[3]) ? 4 : 0;
  }
  return 0;
}

// The codeset's name in capitals without its signs: "UTF-8", "utf8" and "UTF_8" alike.
std::string PlainCodeset(const char* codeset) {
  std::string plain;
  for (const char* p = codeset ? codeset : ""; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p)))
      plain += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return plain;
}

// The codeset of the console's locale. The program's own locale may still be "C" at start-up,
// so the environment's is read apart; a locale that is not installed gives the codeset its name
// says ("ru_RU.UTF-8@x" gives "UTF-8").
std::string ConsoleCodeset() {
  if (locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t(0))) {
    std::string codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return codeset;
  }
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    const char* dot = std::strchr(value, '.');
    if (!dot) return std::string();
    std::string codeset(dot + 1);
    return codeset.substr(0, codeset.find('@'));
  }
  return std::string();
}

// The UTF-8 text in the codeset by glibc's converter, "?" for each character the codeset has
// no code for; false when the converter does not know the codeset.
bool Utf8ToCodeset(const std::string& utf8, const char* codeset, std::string* out) {
  iconv_t cd = iconv_open(codeset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string src = utf8;
  char* in = src.data();
  size_t in_left = src.size();
  out->clear();
  char buffer[256];
  while (in_left > 0) {
    char* o = buffer;
    size_t o_left = sizeof buffer;
    const size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out->append(buffer, size_t(o - buffer));
    if (r == size_t(-1) && errno == EILSEQ) {
      // No code for this character: one "?" for the whole character.
      int n = Utf8CharLength(reinterpret_cast<const unsigned char*>(in));
      if (n <= 0) n = 1;
      in += n;
      in_left -= std::min(in_left, size_t(n));
      out->push_back('?');
    } else if (r == size_t(-1) && errno != E2BIG) {
      break;  // cannot happen on valid UTF-8: what was converted stands
    }
  }
  iconv_close(cd);
  return true;
}

}  // namespace

bool IsUtf8(const char* text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text ? text : "");
  while (*s) {
    const int n = Utf8CharLength(s);
    if (n == 0) return false;
    s += n;
  }
  return true;
}

std::string TextToUtf8(const char* text) {
  if (!text) return std::string();
  if (IsUtf8(text)) return text;
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    const unsigned char c = *s;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++s;
    } else if (c >= 0xC2 && c <= 0xDF && Utf8CharLength(s) == 2) {
      // A UTF-8 character put into the text (a path's Cyrillic letter, an accented one).
      out.append(reinterpret_cast<const char*>(s), 2);
      s += 2;
    } else if (const Special* special = SpecialOfUtf8(s)) {
      out.append(reinterpret_cast<const char*>(special->utf8), size_t(SpecialLength(*special)));
      s += SpecialLength(*special);
    } else {
      AppendCp866Byte(c, &out);
      ++s;
    }
  }
  return out;
}

std::string PieceToUtf8(const char* text) {
  if (!text) return std::string();
  if (!IsUtf8(text)) return TextToUtf8(text);
  // Valid UTF-8 of the scripts and signs a name is written in stands as it is.
  bool ours = true;
  for (const auto* s = reinterpret_cast<const unsigned char*>(text); *s && ours;) {
    const int n = Utf8CharLength(s);
    unsigned long cp = n == 1 ? s[0] : (s[0] & (0x7Fu >> n));
    for (int i = 1; i < n; ++i) cp = (cp << 6) | (s[i] & 0x3Fu);
    ours = cp < 0x250 || (cp >= 0x300 && cp < 0x530) || (cp >= 0x2000 && cp < 0x2070) ||
           (cp >= 0x20A0 && cp < 0x20C0) || (cp >= 0x2100 && cp < 0x2300);
    s += n;
  }
  if (ours) return text;
  // Else it is read as CP866 only when every byte above ASCII is a Russian letter there (a CP866
  // name whose bytes happen to be valid UTF-8): UTF-8 of another script (Ω, 数) stands, whole.
  for (const auto* s = reinterpret_cast<const unsigned char*>(text); *s; ++s)
    if (*s >= 0x80 && !(*s <= 0xAF || (*s >= 0xE0 && *s <= 0xF7))) return text;
  return Cp866ToUtf8(text);
}

std::string PathToUtf8(const char* path) {
  if (!path) return std::string();
  std::string out;
  for (const char* s = path;;) {
    const char* slash = std::strchr(s, '/');
    const std::string part(s, slash ? size_t(slash - s) : std::strlen(s));
    out += PieceToUtf8(part.c_str());
    if (!slash) break;
    out.push_back('/');
    s = slash + 1;
  }
  return out;
}

std::string ConsoleText(const char* text) { return ConsoleText(text, ConsoleCodeset().c_str()); }

std::string ConsoleText(const char* text, const char* codeset) {
  std::string utf8 = TextToUtf8(text);
  const std::string plain = PlainCodeset(codeset);
  if (plain.empty() || plain == "UTF8" || plain == "ANSIX341968" || plain == "ASCII" ||
      plain == "USASCII")
    return utf8;
  std::string out;
  if (!Utf8ToCodeset(utf8, codeset, &out)) return utf8;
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
