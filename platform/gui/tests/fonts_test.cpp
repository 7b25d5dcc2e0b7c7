// The font table, metrics, extents and one-bit text bitmaps.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/gui/fonts.h"

namespace {

// Returns the width in pixels of the whole text, or -1 when the font does not resolve. Both
// corners of the rectangle are inside the extent, hence the + 1: corners at x 0 and 9 make 10
// pixels. Empty text is expected to give 0, so its right corner must lie one pixel left of its
// left one.
int ExtentWidth(const char* font, const char* text) {
  PhRect_t r;
  PhPoint_t p{0, 0};
  if (PfExtentText(&r, &p, font, text, -1) == nullptr) return -1;
  return r.lr.x - r.ul.x + 1;
}

}  // namespace

// The table covers the forms a name can take: a stem, a size with or without a leading zero, and
// the style letters b, i and a. The names "courier" and "time" carry no size, so 10 and 12 are
// their defaults.
TEST(Fonts, EverySuiteFontNameResolvesWithItsSize) {
  struct Case {
    const char* name;
    int size;
    unsigned style;
  } cases[] = {
      {"helv8", 8, 0},          {"helv10", 10, 0},        {"helv10b", 10, PF_STYLE_BOLD},
      {"helv12", 12, 0},        {"helv12bi", 12, PF_STYLE_BOLD | PF_STYLE_ITALIC},
      {"helv14bi", 14, PF_STYLE_BOLD | PF_STYLE_ITALIC}, {"helv18i", 18, PF_STYLE_ITALIC},
      {"helv24b", 24, PF_STYLE_BOLD}, {"TextFont09", 9, 0}, {"TextFont09b", 9, PF_STYLE_BOLD},
      {"TextFont10", 10, 0},    {"TextFont12", 12, 0},    {"TextFont14", 14, 0},
      {"cour8bi", 8, PF_STYLE_BOLD | PF_STYLE_ITALIC}, {"cour10", 10, 0}, {"cour12", 12, 0},
      {"cour14b", 14, PF_STYLE_BOLD}, {"dutchs10b", 10, PF_STYLE_BOLD}, {"courier", 10, 0},
      {"time", 12, 0},          {"helv12a", 12, PF_STYLE_ANTIALIAS},
  };
  for (const Case& c : cases) {
    FontQueryInfo info;
    // A failed query ends the test here, as the checks below read what it filled in.
    ASSERT_EQ(PfQueryFont(c.name, &info), 0) << c.name;
    EXPECT_EQ(info.size, c.size) << c.name;
    EXPECT_EQ(static_cast<unsigned>(info.style), c.style) << c.name;
    // The ascender is negative because y grows downwards from the base line, so the height is
    // descender minus ascender: -11 and 3 make 14.
    EXPECT_LT(info.ascender, 0) << c.name;
    EXPECT_GE(info.descender, 1) << c.name;
    int height = info.descender - info.ascender;
    EXPECT_GE(height, c.size) << c.name;
    EXPECT_LE(height, 2 * c.size) << c.name;
    EXPECT_GT(info.width, 0) << c.name;
    EXPECT_EQ(PfFontExists(c.name), 1) << c.name;
  }
  // In turn: no name, an unknown stem, an unknown style letter and an overlong size.
  for (const char* bad : {"", "nosuchfont12", "helv12x", "helv12345"}) {
    FontQueryInfo info;
    EXPECT_EQ(PfQueryFont(bad, &info), -1) << bad;
    EXPECT_EQ(PfFontExists(bad), 0) << bad;
  }
}

TEST(Fonts, ExtentsGrowWithTextSizeAndWeight) {
  int one = ExtentWidth("helv12", "W");
  int five = ExtentWidth("helv12", "WWWWW");
  EXPECT_GT(one, 3);
  EXPECT_EQ(five, 5 * one);  // no kerning between equal letters
  EXPECT_GT(ExtentWidth("helv24", "Hello"), ExtentWidth("helv12", "Hello"));
  EXPECT_GE(ExtentWidth("helv12b", "Hello"), ExtentWidth("helv12", "Hello"));
  EXPECT_EQ(ExtentWidth("cour10", "iiii"), ExtentWidth("cour10", "MMMM"));  // fixed pitch
  EXPECT_GT(ExtentWidth("helv12", "Привет"), 20);                         // Cyrillic, UTF-8
  EXPECT_EQ(ExtentWidth("helv12", ""), 0);
  EXPECT_EQ(ExtentWidth("nosuchfont", "x"), -1);
  EXPECT_EQ(PfTextWidth("helv12", "WWWWW", 2), 2 * one);  // a length limit

  // The extent sits on the base line at the position.
  PhRect_t r;
  PhPoint_t at{100, 50};
  ASSERT_NE(PfExtentText(&r, &at, "helv12", "gH", -1), nullptr);
  FontQueryInfo info;
  PfQueryFont("helv12", &info);
  EXPECT_EQ(r.ul.x, 100);
  EXPECT_EQ(r.ul.y, 50 + info.ascender);
  // The bottom row is the base line plus the descender itself: with -11 and 3 the extent runs from
  // y 39 to 53.
  EXPECT_EQ(r.lr.y, 50 + info.descender);

  // The character width is that of the widest letter, the cell of fixed-pitch fonts.
  EXPECT_GE(info.width, PfTextWidth("helv12", "W", -1));
  EXPECT_LE(info.width, PfTextWidth("helv12", "W", -1) * 3 / 2);
  PfQueryFont("cour10", &info);
  EXPECT_EQ(info.width, PfTextWidth("cour10", "M", -1));
}

TEST(Fonts, GeneratedNamesFollowTheSuiteForm) {
  char name[MAX_FONT_TAG];
  // The family may be a full name or a stem, as "Helvetica" and "helv" show. TextFont pads its
  // size to two digits, so 9 gives "TextFont09", while Courier at 8 gives "cour8i".
  struct Case {
    const char* family;
    unsigned style;
    unsigned size;
    const char* expected;
  } cases[] = {{"Helvetica", 0, 12, "helv12"},
               {"Helvetica", PF_STYLE_BOLD | PF_STYLE_ITALIC, 14, "helv14bi"},
               {"helv", PF_STYLE_BOLD, 10, "helv10b"},
               {"TextFont", 0, 9, "TextFont09"},
               {"Courier", PF_STYLE_ITALIC, 8, "cour8i"}};
  for (const Case& c : cases) {
    ASSERT_NE(PfGenerateFontName(c.family, c.style, c.size, name), nullptr) << c.family;
    EXPECT_STREQ(name, c.expected);
    EXPECT_EQ(PfFontExists(name), 1);
  }
  EXPECT_EQ(PfGenerateFontName("Wingdings", 0, 12, name), nullptr);
  const char* const* descs = nullptr;
  const char* const* stems = nullptr;
  int n = PfQueryFontFamilies(&descs, &stems);
  ASSERT_GE(n, 3);
  // Each listed stem must resolve as a font name by itself, with no size added.
  for (int i = 0; i < n; ++i) EXPECT_EQ(PfFontExists(stems[i]), 1) << stems[i];
}

namespace {
// The calls and bits add up over callbacks, while the size and offset are those of the last one.
// They describe the whole text only if there was a single call, which the test checks first.
struct RenderSeen {
  int calls = 0;
  int set_bits = 0;
  PhDim_t size{0, 0};
  PhPoint_t offset{0, 0};
};
void CountBits(void* ctx, const PhPoint_t*, const FontRender* r) {
  auto* seen = static_cast<RenderSeen*>(ctx);
  ++seen->calls;
  seen->size = r->size;
  seen->offset = r->offset;
  // Whole rows of bpl bytes are counted, so any bits set in the padding after the last pixel of a
  // row would count too.
  for (int i = 0; i < r->bpl * r->size.h; ++i) seen->set_bits += __builtin_popcount(r->bmptr[i]);
}
}  // namespace

TEST(Fonts, TextRendersIntoOneBitPlanesOfItsExtent) {
  RenderSeen seen;
  ASSERT_EQ(PfRender(PfAttach(nullptr, 0), "helv14b", 0, 0, "Ab", -1, &seen, CountBits), 0);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.size.w, ExtentWidth("helv14b", "Ab"));
  FontQueryInfo info;
  PfQueryFont("helv14b", &info);
  EXPECT_EQ(seen.size.h, info.descender - info.ascender);
  EXPECT_EQ(seen.offset.y, info.ascender);
  // The two bounds tell real glyphs from a blank plane and from an inverted or filled one, without
  // fixing the exact shapes.
  EXPECT_GT(seen.set_bits, 20);
  EXPECT_LT(seen.set_bits, seen.size.w * seen.size.h / 2);

  PhDim_t size;
  int bpl = 0;
  PhPoint_t offset;
  unsigned char* bits = PfTextBitmap("helv12", "I", -1, &size, &bpl, &offset);
  ASSERT_NE(bits, nullptr);
  // Rows are rounded up to whole bytes: a width of 8 takes 1 byte, 9 takes 2.
  EXPECT_EQ(bpl, (size.w + 7) / 8);
  // The bitmap belongs to the caller and is released with free. Empty text gives null, so there is
  // nothing to release below.
  free(bits);
  EXPECT_EQ(PfTextBitmap("helv12", "", -1, &size, &bpl, &offset), nullptr);
  EXPECT_EQ(PfRenderText("nosuchfont", "x", -1, &seen, CountBits), -1);
}
