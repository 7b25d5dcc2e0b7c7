// The suite's font names mapped onto DejaVu fonts through one table, their metrics,
// text extents and one-bit text bitmaps.
#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include "platform/gui/fonts.h"
#include "platform/gui/src/draw_internal.h"

namespace {

// The one table of font families. Stems are matched case-insensitively, longest
// first; digits give the pixel size (size_digits: how a generated name writes it).
struct FontFamily {
  // A name is matched by prefix against this text, and PfGenerateFontName copies it as it stands
  // into the names it builds.
  const char* stem;
  const char* desc;
  const char* qt_family;
  int default_size;
  int size_digits;
  bool offered;  // shown by the font selector
  bool serif = false;
};

// Row order does not matter to ParseFontName, which takes the longest matching stem, but
// PfGenerateFontName takes the first row that fits in each of its passes.
const FontFamily kFamilies[] = {
    {"helvetica", "Helvetica", "DejaVu Sans", 12, 1, false},
    {"helv", "Helvetica", "DejaVu Sans", 12, 1, true},
    {"TextFont", "TextFont", "DejaVu Sans", 9, 2, true},
    {"swiss", "Swiss", "DejaVu Sans", 12, 1, false},
    {"arial", "Arial", "DejaVu Sans", 12, 1, false},
    {"sans", "Sans", "DejaVu Sans", 12, 1, false},
    {"courier", "Courier", "DejaVu Sans Mono", 10, 1, false},
    {"cour", "Courier", "DejaVu Sans Mono", 10, 1, true},
    {"FixedFont", "FixedFont", "DejaVu Sans Mono", 10, 1, false},
    {"PcTerminal", "PcTerminal", "DejaVu Sans Mono", 10, 1, false},
    {"mono", "Mono", "DejaVu Sans Mono", 10, 1, false},
    {"dutchs", "Dutch", "DejaVu Serif", 10, 1, false, true},
    {"dutch", "Dutch", "DejaVu Serif", 10, 1, false, true},
    {"times", "Times", "DejaVu Serif", 12, 1, false, true},
    {"time", "Times", "DejaVu Serif", 12, 1, true, true},
    {"serif", "Serif", "DejaVu Serif", 12, 1, false, true},
};

struct ParsedFont {
  const FontFamily* family = nullptr;
  int size = 0;
  unsigned style = 0;
};

// Reads a stem, up to three size digits and style letters in any order, so "helv12bi" gives 12
// pixels, bold and italic. *out is written only when the whole name is accepted.
bool ParseFontName(const char* name, ParsedFont* out) {
  if (name == nullptr || *name == '\0') return false;
  size_t best_len = 0;
  const FontFamily* best = nullptr;
  for (const FontFamily& f : kFamilies) {
    size_t n = strlen(f.stem);
    // The longest stem has to win: "times10" also begins with "time", which would leave "s10" and
    // fail at the "s".
    if (n > best_len && strncasecmp(name, f.stem, n) == 0) {
      best = &f;
      best_len = n;
    }
  }
  if (best == nullptr) return false;
  const char* p = name + best_len;
  int size = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    size = size * 10 + (*p - '0');
    // A fourth digit rejects the name, leading zeros included, which keeps the size at 999 or
    // less.
    if (++digits > 3) return false;
    ++p;
  }
  // Only a missing size takes the family's default: "helv" becomes 12, while "helv0" keeps its 0
  // and is refused below.
  if (digits == 0) size = best->default_size;
  if (size < 1) return false;
  unsigned style = 0;
  for (; *p != '\0'; ++p) {
    switch (*p) {
      case 'b': case 'B': style |= PF_STYLE_BOLD; break;
      case 'i': case 'I': style |= PF_STYLE_ITALIC; break;
      case 'a': case 'A': style |= PF_STYLE_ANTIALIAS; break;
      case 'l': case 'L': break;  // light: drawn regular
      default: return false;
    }
  }
  out->family = best;
  out->size = size;
  out->style = style;
  return true;
}

struct FontEntry {
  // False when the name did not parse; the other fields then describe the helv10 fallback, so
  // callers that must report unknown names test this first.
  bool ok = false;
  ParsedFont parsed;
  GuiFont resolved;
};

// Entries are built on first use and never erased, and an unordered_map keeps its elements in
// place when it grows, so references and pointers into an entry stay valid. Erasing entries would
// break gui_font and gui_qfont_metrics. Names that do not parse are cached too.
FontEntry& LookUp(const char* name) {
  static std::unordered_map<std::string, FontEntry> cache;
  std::string key = name ? name : "";
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // Qt needs its application object before fonts are measured; a cached name skips this because
  // building its entry already did it.
  gui_ensure_app();
  FontEntry e;
  ParsedFont parsed;
  if (ParseFontName(name, &parsed)) {
    e.ok = true;
    e.parsed = parsed;
  } else {
    // The fallback must itself parse, since the family pointer is dereferenced just below.
    ParseFontName("helv10", &e.parsed);
  }
  QFont f(QString::fromLatin1(e.parsed.family->qt_family));
  f.setPixelSize(e.parsed.size);
  f.setBold(e.parsed.style & PF_STYLE_BOLD);
  f.setItalic(e.parsed.style & PF_STYLE_ITALIC);
  f.setKerning(false);
  // Full hinting keeps the strokes crisp, but it bends the serif family's diagonals at the
  // small sizes of bars and boxes onto the grid ("И" comes out as "П"): the serif family is
  // hinted vertically only, which keeps them.
  f.setHintingPreference(e.parsed.family->serif ? QFont::PreferVerticalHinting
                                                : QFont::PreferFullHinting);
  e.resolved.font = f;
  // The plain font was stored before this, so the two stored fonts differ only in the underline.
  f.setUnderline(true);
  e.resolved.underlined = f;
  e.resolved.metrics = QFontMetrics(e.resolved.font);
  return cache.emplace(key, std::move(e)).first->second;
}

// The widest advance among the characters the suite writes (Latin and Cyrillic); the
// font's own maximum covers symbols that are never shown and is far wider.
int WidestCharacter(const FontEntry& e) {
  int widest = 0;
  // The upper bound must stay below 0xFFFF: c is 16 bits wide and would wrap to 0, so the loop
  // would never end.
  auto scan = [&](char16_t from, char16_t to) {
    for (char16_t c = from; c <= to; ++c)
      widest = std::max(widest, e.resolved.metrics.horizontalAdvance(QChar(c)));
  };
  scan(0x20, 0x7E);
  scan(0xC0, 0xFF);
  scan(0x401, 0x451);
  return widest;
}

// len counts bytes, not characters, and a negative len means up to the terminator. With "abc", 2
// gives 2, while 10 gives 3 because the terminator stops the count.
size_t TextBytes(const char* text, int len) {
  return len < 0 ? strlen(text) : strnlen(text, static_cast<size_t>(len));
}

QString TextOf(const char* text, int len) {
  return QString::fromUtf8(text, static_cast<qsizetype>(TextBytes(text, len)));
}

}  // namespace

QFont gui_qfont(const char* suite_font_name) { return LookUp(suite_font_name).resolved.font; }

const QFontMetrics& gui_qfont_metrics(const char* suite_font_name) {
  return LookUp(suite_font_name).resolved.metrics;
}

// The pointer belongs to the cache and must not be freed. It is never null: an unknown name yields
// the helv10 fallback.
GuiFont* gui_font(const char* suite_font_name) { return &LookUp(suite_font_name).resolved; }

// Widths are remembered per font under the exact bytes of the text. utf8 needs no terminator, but
// len bytes must be readable.
int gui_text_advance(GuiFont* font, const char* utf8, size_t len) {
  std::string key(utf8, len);
  auto it = font->advances.find(key);
  if (it != font->advances.end()) return it->second;
  // Values change all the time: the texts of a few screens are kept, then the lot dropped.
  if (font->advances.size() >= 4096) font->advances.clear();
  int w = font->metrics.horizontalAdvance(QString::fromUtf8(utf8, static_cast<qsizetype>(len)));
  font->advances.emplace(std::move(key), w);
  return w;
}

void gui_font_name_of(const QFont& font, char* name, int size) {
  if (name == nullptr || size <= 0) return;
  const char* stem = "helv";
  QString fam = font.family();
  if (fam.contains(QLatin1String("Mono"), Qt::CaseInsensitive) ||
      fam.contains(QLatin1String("Courier"), Qt::CaseInsensitive))
    stem = "cour";
  else if (fam.contains(QLatin1String("Serif"), Qt::CaseInsensitive) ||
           fam.contains(QLatin1String("Times"), Qt::CaseInsensitive))
    stem = "time";
  // Qt reports a pixel size of -1 for a font set in points; the point size is then rounded and
  // used as pixels without a resolution conversion, so 10.5 becomes 11.
  int px = font.pixelSize() > 0 ? font.pixelSize() : static_cast<int>(font.pointSizeF() + 0.5);
  if (px <= 0) px = 12;
  unsigned style = (font.bold() ? 1u * PF_STYLE_BOLD : 0u) | (font.italic() ? 1u * PF_STYLE_ITALIC : 0u);
  char buf[MAX_FONT_TAG];
  PfGenerateFontName(stem, style, px, buf);
  snprintf(name, size, "%s", buf);
}

int PfQueryFont(const char* font, FontQueryInfo* info) {
  if (info == nullptr) return -1;
  FontEntry& e = LookUp(font);
  // This also stops a null name, which never parses, before it is printed below.
  if (!e.ok) return -1;
  memset(info, 0, sizeof *info);
  snprintf(info->font, sizeof info->font, "%s", font);
  snprintf(info->desc, sizeof info->desc, "%s", e.parsed.family->desc);
  info->size = static_cast<short>(e.parsed.size);
  info->style = static_cast<short>(e.parsed.style);
  // Measured from the baseline with y growing downwards, so an ascent of 12 is stored as -12 while
  // the descent stays positive.
  info->ascender = static_cast<short>(-e.resolved.metrics.ascent());
  info->descender = static_cast<short>(e.resolved.metrics.descent());
  info->width = static_cast<short>(WidestCharacter(e));
  info->lochar = 0x20;
  info->hichar = 0xFFFF;
  return 0;
}

// Checks the spelling of the name only, without creating a font or a cache entry.
int PfFontExists(const char* font) {
  ParsedFont p;
  return ParseFontName(font, &p) ? 1 : 0;
}

PhRect_t* PfExtentText(PhRect_t* extent, const PhPoint_t* pos, const char* font,
                       const char* text, int len) {
  if (extent == nullptr || text == nullptr) return nullptr;
  FontEntry& e = LookUp(font);
  if (!e.ok) return nullptr;
  int x = pos ? pos->x : 0;
  int y = pos ? pos->y : 0;
  int w = gui_text_advance(&e.resolved, text, TextBytes(text, len));
  extent->ul.x = static_cast<short>(x);
  extent->ul.y = static_cast<short>(y - e.resolved.metrics.ascent());
  // The corners are inclusive: 20 pixels of text starting at x = 10 end at 29. Text of no width
  // gives a right edge one less than the left.
  extent->lr.x = static_cast<short>(x + w - 1);
  extent->lr.y = static_cast<short>(y + e.resolved.metrics.descent());
  return extent;
}

int PfTextWidth(const char* font, const char* text, int len) {
  if (text == nullptr) return -1;
  FontEntry& e = LookUp(font);
  if (!e.ok) return -1;
  return gui_text_advance(&e.resolved, text, TextBytes(text, len));
}

// name must have room for MAX_FONT_TAG bytes. The size limit matches the three digits
// ParseFontName accepts, and nothing is written when null is returned.
char* PfGenerateFontName(const char* family, unsigned style, unsigned size, char* name) {
  if (family == nullptr || name == nullptr || size == 0 || size > 999) return nullptr;
  const FontFamily* found = nullptr;
  for (const FontFamily& f : kFamilies) {
    // Offered rows go first so that a description gives the selector's stem: "Helvetica" yields
    // "helv" although the "helvetica" row stands earlier.
    if (strcasecmp(family, f.desc) == 0 && f.offered) { found = &f; break; }
  }
  if (found == nullptr) {
    for (const FontFamily& f : kFamilies) {
      if (strcasecmp(family, f.stem) == 0 || strcasecmp(family, f.desc) == 0) {
        found = &f;
        break;
      }
    }
  }
  if (found == nullptr) return nullptr;
  // size_digits is a minimum width filled with zeros: size 9 gives "TextFont09" but "helv9". Only
  // bold and italic are written; other style bits are dropped.
  snprintf(name, MAX_FONT_TAG, "%s%0*u%s%s", found->stem, found->size_digits, size,
           (style & PF_STYLE_BOLD) ? "b" : "", (style & PF_STYLE_ITALIC) ? "i" : "");
  return name;
}

// Both lists are static, share one index and must not be freed by the caller; either argument may
// be null when only the count or the other list is wanted.
int PfQueryFontFamilies(const char* const** descs, const char* const** stems) {
  static const char* d[sizeof kFamilies / sizeof kFamilies[0]];
  static const char* s[sizeof kFamilies / sizeof kFamilies[0]];
  static int n = -1;
  if (n < 0) {
    n = 0;
    for (const FontFamily& f : kFamilies) {
      if (!f.offered) continue;
      d[n] = f.desc;
      s[n] = f.stem;
      ++n;
    }
  }
  if (descs) *descs = d;
  if (stems) *stems = s;
  return n;
}

// ---- one-bit rendering ----

struct PfFontContext_t {
  int attached;
};

// Every caller gets the same static context, so PfDetach has nothing to release.
PfFontContext_t* PfAttach(const char*, int) {
  static PfFontContext_t context{1};
  gui_ensure_app();
  return &context;
}

int PfDetach(PfFontContext_t*) { return 0; }

// The caller owns the returned plane and releases it with free(). On failure errno tells the
// reason and the three outputs, each of which may be null, are left untouched.
unsigned char* PfTextBitmap(const char* font, const char* text, int len, PhDim_t* size,
                            int* bpl, PhPoint_t* offset) {
  if (text == nullptr) { errno = EINVAL; return nullptr; }
  FontEntry& e = LookUp(font);
  if (!e.ok) { errno = ENOENT; return nullptr; }
  QString s = TextOf(text, len);
  int w = e.resolved.metrics.horizontalAdvance(s);
  int h = e.resolved.metrics.ascent() + e.resolved.metrics.descent();
  if (w <= 0 || h <= 0) { errno = EINVAL; return nullptr; }
  // The offset is stored in shorts, so larger planes are refused before anything is allocated.
  if (w > 32767 || h > 32767) { errno = ERANGE; return nullptr; }
  // Rendered without smoothing so that the plane holds the glyphs' own pixels.
  QImage img(w, h, QImage::Format_Grayscale8);
  // A new QImage holds undefined pixels, and stray bright ones would turn into set bits.
  img.fill(0);
  {
    // The painter lives in its own block so that it has finished with the image before the pixels
    // are read.
    QPainter p(&img);
    QFont f = e.resolved.font;
    f.setStyleStrategy(QFont::NoAntialias);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255));
    // drawText takes the baseline, so the ascent puts the top of the font at row 0.
    p.drawText(0, e.resolved.metrics.ascent(), s);
  }
  // Rounded up to whole bytes: 10 pixels take 2.
  int row = (w + 7) / 8;
  // Zeroed memory is required, as the loop below only ever sets bits.
  auto* bits = static_cast<unsigned char*>(calloc(static_cast<size_t>(row) * h, 1));
  if (bits == nullptr) { errno = ENOMEM; return nullptr; }
  for (int y = 0; y < h; ++y) {
    const uchar* src = img.constScanLine(y);
    unsigned char* dst = bits + static_cast<size_t>(y) * row;
    // The leftmost pixel is the highest bit: x = 10 lands in byte 1 with mask 0x20.
    for (int x = 0; x < w; ++x)
      if (src[x] >= 128) dst[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
  }
  if (size) { size->w = static_cast<unsigned short>(w); size->h = static_cast<unsigned short>(h); }
  if (bpl) *bpl = row;
  // Leads from the baseline point to the top left corner of the plane.
  if (offset) { offset->x = 0; offset->y = static_cast<short>(-e.resolved.metrics.ascent()); }
  return bits;
}

// The plane is freed as soon as func returns, so func must copy what it wants to keep. Without a
// func the text is still rendered, and the result tells whether that worked.
int PfRender(PfFontContext_t*, const char* font, int x, int y, const char* text, int len,
             void* ctx, PfRenderFunc_t func) {
  PhDim_t size;
  int bpl = 0;
  PhPoint_t offset;
  unsigned char* bits = PfTextBitmap(font, text, len, &size, &bpl, &offset);
  if (bits == nullptr) return -1;
  if (func) {
    FontRender r{offset, size, bpl, bits};
    PhPoint_t pos{static_cast<short>(x), static_cast<short>(y)};
    func(ctx, &pos, &r);
  }
  free(bits);
  return 0;
}

int PfRenderText(const char* font, const char* text, int len, void* ctx, PfRenderFunc_t func) {
  return PfRender(PfAttach(nullptr, 0), font, 0, 0, text, len, ctx, func);
}
