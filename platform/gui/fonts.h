// Fonts: the suite's font names, their metrics, text extents and text rendered into
// one-bit bitmaps (for rotated and mirrored text).
//
// A font name is a family stem, a size in pixels and style letters: "helv12",
// "helv10b", "helv14bi", "TextFont09", "cour10", "dutchs10b"; "b" bold, "i" italic,
// "a" anti-aliased (accepted; text is always smoothed). Family stems map through one
// table onto DejaVu Sans, DejaVu Sans Mono and DejaVu Serif; a name without a size
// ("courier") takes the family's default size.
#pragma once

#include "platform/gui/geometry.h"

enum : unsigned {
  PF_STYLE_BOLD = 0x1,
  PF_STYLE_ITALIC = 0x2,
  PF_STYLE_ANTIALIAS = 0x10,
};

constexpr int MAX_FONT_TAG = 80;
constexpr int MAX_DESC_LENGTH = 32;

struct FontQueryInfo {
  char font[MAX_FONT_TAG];        // the name asked for
  char desc[MAX_DESC_LENGTH];     // family description, e.g. "Helvetica"
  short size;                     // pixel size
  short style;                    // PF_STYLE_*
  short ascender;                 // above the base line, negative (e.g. -9)
  short descender;                // below the base line, positive
  short width;                    // widest character's advance
  int lochar;                     // first character code
  int hichar;                     // last character code
};

// Metrics of a font; 0, or -1 for a name that does not parse.
int PfQueryFont(const char* font, FontQueryInfo* info);
// 1 when the name parses to a known family, else 0.
int PfFontExists(const char* font);

// Extent of text (UTF-8, len < 0: up to the NUL) drawn at pos: base line at pos.y,
// ul.y = pos.y + ascender, lr.y = pos.y + descender, ul.x = pos.x + left bearing,
// lr.x = ul.x + width - 1. NULL for an unknown font or a NULL text.
PhRect_t* PfExtentText(PhRect_t* extent, const PhPoint_t* pos, const char* font,
                       const char* text, int len);
// Width in pixels of text in font (advance), -1 for an unknown font.
int PfTextWidth(const char* font, const char* text, int len);

// Builds a font name of a family description or stem ("Helvetica", "helv", "Courier",
// "TextFont", ...), style and size into name (MAX_FONT_TAG bytes); name, or NULL for
// an unknown family.
char* PfGenerateFontName(const char* family, unsigned style, unsigned size, char* name);

// The families the font selector offers: the number of them; descs[i] and stems[i]
// point to static texts.
int PfQueryFontFamilies(const char* const** descs, const char* const** stems);

// One-bit rendering of text. A render is one plane covering the whole text: rows of
// bpl bytes, leftmost pixel in the top bit; offset is where its upper-left pixel lies
// relative to the text position (base line origin).
struct FontRender {
  PhPoint_t offset;
  PhDim_t size;
  int bpl;
  const unsigned char* bmptr;
};
typedef void (*PfRenderFunc_t)(void* ctx, const PhPoint_t* pos, const FontRender* render);

struct PfFontContext_t;
// The font service of the process (always available here); NULL never returned.
PfFontContext_t* PfAttach(const char* device, int options);
int PfDetach(PfFontContext_t* fc);
// Renders text at x, y and calls func once with the plane. 0, or -1 (errno set) for
// an unknown font, an empty text or no memory.
int PfRender(PfFontContext_t* fc, const char* font, int x, int y, const char* text,
             int len, void* ctx, PfRenderFunc_t func);
int PfRenderText(const char* font, const char* text, int len, void* ctx,
                 PfRenderFunc_t func);
// The plane of text as a new malloc'd buffer (free with free()); size, bpl and the
// offset of its upper-left pixel from the base line origin are returned. NULL on error.
unsigned char* PfTextBitmap(const char* font, const char* text, int len, PhDim_t* size,
                            int* bpl, PhPoint_t* offset);
