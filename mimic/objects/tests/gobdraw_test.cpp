// Drawing objects into a memory context: every object type and look, pipes, texts, buttons,
// gradients with their caches, images, and the damaged-area repaint.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "canvas_fixture.h"
#include "fuzz_seeds.h"
#include "gob_fixture.h"
#include "mimic/objects/gobdraw.h"
#include "mimic/objects/src/still.h"
#include "platform/gui/draw.h"
#include "platform/gui/fonts.h"
#include "platform/gui/image.h"
#include "toolkit/qvbitmap.h"
#include "toolkit/qvsymbol.h"

using namespace gobtest;

namespace {

Gob* Coloured(Gob* gob, int32_t colour, int32_t fill, uint16_t flags = 0) {
  GobColours(gob)->colour = colour;
  GobColours(gob)->fill = fill;
  gob->flags |= flags;
  return gob;
}

void SetGradient(GobGradient* g, int kind, int32_t c1, int32_t c2) {
  g->kind = static_cast<int16_t>(kind);
  g->transition = GOB_GRAD_LINEAR;
  g->colours[0] = c1, g->colours[1] = c2, g->colours[2] = c1, g->colours[3] = c2;
}

// A symbol of 12 x 12 pixels: red with a white (key colour) left third.
QvSymbol* RedSymbol(bool with_bitmap) {
  auto* symbol = static_cast<QvSymbol*>(calloc(1, sizeof(QvSymbol)));
  symbol->size = PhDim_t{12, 12};
  symbol->trans_colour = Pg_WHITE;
  symbol->forms = QV_SYMBOL_IMAGE;
  symbol->image = PhCreateImage(nullptr, 12, 12, Pg_IMAGE_DIRECT_888, nullptr, 0, 0);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) PiSetPixelRGB(symbol->image, x, y, x < 4 ? Pg_WHITE : Pg_RED);
  PhMakeTransBitmap(symbol->image, Pg_WHITE);
  if (with_bitmap) {
    symbol->bitmap = QvImage2Bitmap(symbol->image, &symbol->size, Pg_WHITE, 1);
    symbol->forms |= QV_SYMBOL_BITMAP;
  }
  return symbol;
}

Gob* Image(int x, int y, QvSymbol* symbol, int32_t tint, uint16_t image_flags = 0) {
  Gob* gob = AllocGob(GT_Image);
  GobImageData* data = GobImage(gob);
  data->anchor = PhPoint_t{static_cast<short>(x), static_cast<short>(y)};
  data->tint = tint;
  data->last_tint = -1;
  data->key_colour = static_cast<int32_t>(Pg_WHITE);
  data->image_flags = image_flags;
  gob->symbol = symbol;
  SetImageGobExtent(gob);
  return gob;
}

// A button with the defaults its first draw gives it, and its extent.
Gob* ButtonDefaults(Gob* button) {
  GobTextData* text = GobText(button);
  text->text_flags |= TEXT_DEFAULTS_SET;
  text->border = 2, text->margin = 2;
  text->outline_colour = 0xFFFFFF, text->bevel_colour = 0x606060, text->reserved36 = 0xC0C0C0;
  SetGobExtent(button);
  return button;
}

void DrawAll(Drawing& d) {
  for (Gob* gob = d.head; gob != nullptr; gob = gob->next) DrawGob(gob);
}

bool Reddish(PgColor_t c) { return PgRedValue(c) > 150 && PgBlueValue(c) < 100; }
bool Bluish(PgColor_t c) { return PgBlueValue(c) > 150 && PgRedValue(c) < 100; }
int Brightness(PgColor_t c) { return PgRedValue(c) + PgGreenValue(c) + PgBlueValue(c); }

// The fixture mimic: one of every object type and look (dials and bars aside).
void BuildFixture(Drawing& d) {
  d.Add(Coloured(Box(GT_Rect, 10, 10, 50, 40, 3), Pg_RED, Pg_BLUE));
  d.Add(Coloured(Box(GT_Rect, 60, 10, 100, 40), Pg_RED, Pg_BLUE, GOB_NO_FILL));
  d.Add(Coloured(Box(GT_Rect, 110, 10, 150, 40), Pg_RED, Pg_BLUE, GOB_HIDDEN));
  d.Add(Coloured(Box(GT_Ellipse, 160, 10, 200, 40), Pg_BLACK, Pg_GREEN));
  d.Add(Coloured(Box(GT_Line, 210, 10, 250, 10, 3), Pg_RED, Pg_BLUE));
  d.Add(Coloured(Poly(GT_Poly, {{260, 40}, {280, 10}, {300, 40}}), Pg_BLACK, Pg_YELLOW));
  d.Add(Marker(GT_GroupStart));
  d.Add(Marker(GT_GroupEnd));
  d.Add(Coloured(Poly(GT_Pipe, {{10, 80}, {90, 80}}, 2), 0x787878, -1));
  d.Add(Coloured(Poly(GT_Pipe, {{10, 95}, {60, 95}, {60, 125}, {90, 125}}, 3), 0x4080C0, -1));
  Gob* bevel = d.Add(Coloured(Box(GT_Bevel, 110, 60, 170, 100, 20), Pg_BLACK, Pg_GREEN));
  reinterpret_cast<GobBevelData*>(bevel->data)->bevel_colour = 0x808080;
  Gob* pressed = d.Add(Coloured(Box(GT_Bevel, 180, 60, 240, 100, 4), Pg_BLACK, Pg_GREEN, GOB_SET));
  reinterpret_cast<GobBevelData*>(pressed->data)->bevel_colour = 0x808080;
  d.Add(Coloured(Poly(GT_Bezier, {{250, 100}, {270, 60}, {290, 100}}), Pg_BLACK, Pg_MAGENTA));
  d.Add(Coloured(Poly(GT_Bezier, {{300, 100}, {310, 60}, {340, 60}, {350, 100}}), Pg_BLACK,
                 Pg_CYAN));
  d.Add(Coloured(Arc(GT_Chord, {40, 160}, {40, 140}, {60, 160}), Pg_BLACK, Pg_RED));
  d.Add(Coloured(Arc(GT_Pie, {100, 160}, {100, 140}, {120, 160}), Pg_BLACK, Pg_RED));
  d.Add(Coloured(Arc(GT_Arc, {160, 160}, {100, 100}, {180, 160}), Pg_BLUE, Pg_RED));
  Gob* grect = d.Add(Coloured(Box(GT_Rect, 200, 130, 260, 170), Pg_BLACK, Pg_WHITE, GOB_GRADIENT));
  SetGradient(&GobBox(grect)->shape.gradient, GOB_GRAD_HORIZONTAL, Pg_RED, Pg_BLUE);
  Gob* gell = d.Add(Coloured(Box(GT_Ellipse, 270, 130, 330, 170, 3), Pg_BLACK, Pg_WHITE,
                             GOB_GRADIENT));
  SetGradient(&GobBox(gell)->shape.gradient, GOB_GRAD_VERTICAL, Pg_RED, Pg_BLUE);
  Gob* gpoly = d.Add(Coloured(Poly(GT_Poly, {{340, 170}, {370, 130}, {395, 170}}, 3), Pg_BLACK,
                              Pg_WHITE, GOB_GRADIENT));
  SetGradient(&GobPoly(gpoly)->shape.gradient, GOB_GRAD_HORIZONTAL, Pg_RED, Pg_BLUE);
  d.Add(Coloured(Text("Set", 10, 190), 0, Pg_WHITE, GOB_SET));
  d.Add(Coloured(Text("Shadow", 60, 190, TEXT_SHADOWED), Pg_RED, -1));
  Gob* turned = d.Add(Coloured(Text("Turn", 150, 190), Pg_BLUE, Pg_YELLOW, GOB_NO_FILL));
  GobText(turned)->rotation = 1;
  SetGobExtent(turned);
  Gob* mirrored = d.Add(Coloured(Text("Mirror", 180, 190), Pg_BLACK, Pg_WHITE));
  GobText(mirrored)->mirror = TEXT_MIRROR_LEFT_RIGHT;
  SetGobExtent(mirrored);
  ButtonDefaults(d.Add(Coloured(Text("Button", 260, 195, TEXT_BUTTON), Pg_BLACK, 0xC0C0C0)));
  Gob* rounded = d.Add(Coloured(Text("Round", 330, 195, TEXT_BUTTON), Pg_WHITE, 0xC0C0C0,
                                GOB_GRADIENT));
  GobText(rounded)->rounding = PhPoint_t{6, 6};
  SetGradient(&GobText(rounded)->gradient, GOB_GRAD_VERTICAL, Pg_RED, Pg_BLUE);
  ButtonDefaults(rounded);
  d.Add(Image(20, 240, RedSymbol(false), -1));
  d.Add(Image(40, 240, RedSymbol(false), Pg_GREEN));
  d.Add(Image(60, 240, RedSymbol(true), -1, IMAGE_TRANSPARENT));
  d.Add(Image(80, 240, RedSymbol(true), -1));
}

}  // namespace

TEST(GobDraw, LayerCodesAreTheStoredCodes) {
  EXPECT_EQ(Pg_GRAD_HORIZONTAL, GOB_GRAD_HORIZONTAL);
  EXPECT_EQ(Pg_GRAD_VERTICAL, GOB_GRAD_VERTICAL);
  EXPECT_EQ(Pg_GRAD_DIAGR, GOB_GRAD_DIAG_RISING);
  EXPECT_EQ(Pg_GRAD_DIAGF, GOB_GRAD_DIAG_FALLING);
  EXPECT_EQ(Pg_GRAD_FOUR_COLOR, GOB_GRAD_FOUR_COLOURS);
  EXPECT_EQ(Pg_GRAD_LINEAR, GOB_GRAD_LINEAR);
  EXPECT_EQ(Pg_GRAD_HILL, GOB_GRAD_HILL);
  EXPECT_EQ(Pg_GRAD_HILL2, GOB_GRAD_TWO_HILLS);
  EXPECT_EQ(Pg_GRAD_EXP, GOB_GRAD_EXPONENTIAL);
  EXPECT_EQ(Pg_TEXT_LEFT, TEXT_LEFT);
  EXPECT_EQ(Pg_TEXT_RIGHT, TEXT_RIGHT);
  EXPECT_EQ(Pg_TEXT_CENTER, TEXT_CENTRE);
  EXPECT_EQ(Pg_TEXT_TOP, TEXT_TOP);
  EXPECT_EQ(Pg_TEXT_BOTTOM, TEXT_BOTTOM);
  EXPECT_EQ(Pg_TEXT_MIDDLE, TEXT_MIDDLE);
}

TEST(GobDraw, FixtureMimicDrawsEveryObjectAsStored) {
  Drawing d;
  BuildFixture(d);
  Canvas c(400, 260);
  DrawAll(d);
  c.Save(std::string(DOVREL_BIN_DIR) + "/../artefacts/mimic_objects_fixture.png");

  struct Row {
    const char* what;
    int x, y;
    std::function<bool(PgColor_t)> ok;
  };
  auto is = [](PgColor_t want) { return [want](PgColor_t c) { return c == want; }; };
  const Row rows[] = {
      {"rectangle fill", 30, 25, is(Pg_BLUE)},
      {"rectangle stroke of width 3", 11, 25, is(Pg_RED)},
      {"rectangle stroke inside", 30, 11, is(Pg_RED)},
      {"outside the rectangle", 5, 25, is(kBackground)},
      {"no-fill rectangle inside", 80, 25, is(kBackground)},
      {"no-fill rectangle stroke", 60, 25, is(Pg_RED)},
      {"hidden rectangle", 130, 25, is(kBackground)},
      {"hidden rectangle stroke", 110, 25, is(kBackground)},
      {"ellipse fill", 180, 25, is(Pg_GREEN)},
      {"outside the ellipse in its corner", 162, 12, is(kBackground)},
      {"line of width 3", 230, 11, is(Pg_RED)},
      {"beside the line", 230, 14, is(kBackground)},
      {"polygon fill", 280, 32, is(Pg_YELLOW)},
      {"outside the polygon", 262, 12, is(kBackground)},
      {"pipe centre", 50, 80, is(0x787878)},
      {"pipe band 1 above", 50, 79, is(0x646464)},
      {"pipe band 1 below", 50, 81, is(0x646464)},
      {"pipe band 2 above", 50, 78, is(0x505050)},
      {"pipe band 2 below", 50, 82, is(0x505050)},
      {"beside the pipe", 50, 77, is(kBackground)},
      {"bevel of depth 15 inside", 127, 80, is(Pg_GREEN)},
      {"bevel edge", 112, 80, [](PgColor_t c) { return c != Pg_GREEN && c != kBackground; }},
      {"pressed bevel inside", 210, 80, is(Pg_GREEN)},
      {"Bezier of 3 points as a polygon", 270, 68, is(Pg_MAGENTA)},
      {"Bezier of 4 points, inside the curve", 325, 80, is(Pg_CYAN)},
      {"Bezier of 4 points, not the polygon", 311, 63, is(kBackground)},
      // Start at the top, end at the right: three quarters counter-clockwise.
      {"chord beyond its chord", 52, 148, is(kBackground)},
      {"chord inside, upper right", 44, 156, is(Pg_RED)},
      {"chord inside, lower left", 30, 170, is(Pg_RED)},
      {"pie outside its angles", 112, 148, is(kBackground)},
      {"pie outside its angles near its centre", 104, 156, is(kBackground)},
      {"pie inside", 90, 170, is(Pg_RED)},
      {"open arc has no fill", 168, 152, is(kBackground)},
      {"gradient rectangle left", 203, 150, Reddish},
      {"gradient rectangle right", 257, 150, Bluish},
      {"gradient ellipse top", 300, 136, Reddish},
      {"gradient ellipse bottom", 300, 164, Bluish},
      {"gradient ellipse corner is transparent", 271, 131, is(kBackground)},
      {"gradient ellipse black outline is transparent", 270, 150, is(kBackground)},
      {"gradient polygon black outline is transparent", 370, 170, is(kBackground)},
      {"gradient polygon inside", 370, 160,
       [](PgColor_t c) { return c != kBackground && c != Pg_BLACK; }},
      {"untinted image", 26, 243, is(Pg_RED)},
      {"image mask", 21, 243, is(kBackground)},
      {"tinted image", 46, 243, is(Pg_GREEN)},
      {"multi-plane image, key plane skipped", 61, 243, is(kBackground)},
      {"multi-plane image", 66, 243, is(Pg_RED)},
      {"multi-plane image, key plane drawn", 81, 243, is(Pg_WHITE)},
  };
  for (const Row& row : rows) {
    PgColor_t colour = c.At(row.x, row.y);
    EXPECT_TRUE(row.ok(colour)) << row.what << " at " << row.x << "," << row.y << ": " << std::hex
                                << colour;
  }
  // The bevel: depth 20 is drawn and kept as 15; raised light above dark, pressed the reverse.
  Gob* bevel = d.head;
  while (bevel->type != GT_Bevel) bevel = bevel->next;
  EXPECT_EQ(+GobBox(bevel)->shape.width, 15);
  EXPECT_GT(Brightness(c.At(140, 61)), Brightness(c.At(140, 99)));
  EXPECT_LT(Brightness(c.At(210, 61)), Brightness(c.At(210, 99)));
}

TEST(GobDraw, ArcsDeriveTheirAnglesAndClampTheStartPoint) {
  Canvas c(200, 200);
  Gob* arc = Coloured(Arc(GT_Arc, {100, 100}, {0, 100}, {200, 100}), Pg_BLUE, -1);
  GobArc(arc)->start = PhPoint_t{20, 180};  // moved after the last update
  DrawGob(arc);
  GobArcData* data = GobArc(arc);
  EXPECT_EQ(data->radius.x, 100);
  EXPECT_EQ(data->radius.y, 100);
  EXPECT_EQ(+data->end_angle, 0);
  EXPECT_EQ(data->start.x, 20);
  EXPECT_EQ(data->start.y, 180);
  EXPECT_EQ(+data->start_angle, 2 * 16384 + 8191);  // lower left, 45 degrees on
  GobArc(arc)->start = PhPoint_t{-50, 100};
  DrawGob(arc);
  EXPECT_EQ(data->start.x, 0);
  EXPECT_EQ(+data->start_angle, 2 * 16384);
  FreeGob(arc);
}

TEST(GobDraw, PipeColoursAndSideShifts) {
  EXPECT_EQ(DarkerColor(0x787878, 5), 0x646464);   // all channels <= 120: 100 / 5
  EXPECT_EQ(DarkerColor(0x79100A, 5), 0x330000);   // one channel > 120: 350 / 5 = 70
  EXPECT_EQ(DarkerColor(0xFF8040, 3), 0x8B0C00);   // 350 / 3 = 116
  EXPECT_EQ(DarkerColor(0x000000, 1), 0x000000);

  struct Case {
    const char* what;
    std::vector<PhPoint_t> in, out;
    int d;
  } cases[] = {
      {"rightwards, then down", {{0, 0}, {10, 0}, {10, 10}}, {{0, -1}, {11, -1}, {11, 10}}, -1},
      {"rightwards, then up", {{0, 10}, {10, 10}, {10, 0}}, {{0, 9}, {9, 9}, {9, 0}}, -1},
      {"downwards, then right", {{0, 0}, {0, 10}, {10, 10}}, {{1, 0}, {1, 9}, {10, 9}}, 1},
      {"leftwards", {{10, 0}, {0, 0}}, {{10, -1}, {0, -1}}, 1},
      {"upwards", {{0, 10}, {0, 0}}, {{-1, 10}, {-1, 0}}, 1},
      {"a point repeated", {{5, 5}, {5, 5}}, {{5, 5}, {5, 5}}, 1},
  };
  for (auto& c : cases) {
    std::vector<PhPoint_t> p = c.in;
    DvlPipeAdjust(p.data(), static_cast<int>(p.size()), c.d);
    for (size_t i = 0; i < p.size(); ++i) {
      EXPECT_EQ(p[i].x, c.out[i].x) << c.what << " point " << i;
      EXPECT_EQ(p[i].y, c.out[i].y) << c.what << " point " << i;
    }
  }
}

TEST(GobDraw, TextLooks) {
  // A set text of colour 0: white on black.
  {
    Canvas c(120, 40);
    Gob* text = Coloured(Text("Set", 10, 10), 0, Pg_YELLOW, GOB_SET);
    SetGobExtent(text);
    DrawGob(text);
    EXPECT_EQ(c.At(text->extent.ul.x, text->extent.ul.y), Pg_BLACK);
    EXPECT_GT(c.Count(Pg_WHITE, text->extent), 5);
    EXPECT_EQ(c.Count(Pg_YELLOW, text->extent), 0);
    FreeGob(text);
  }
  // A shadowed text: the black copy 2 right and 1 down over the background, the text over it.
  {
    Canvas c(120, 40);
    Gob* text = Coloured(Text("IH", 10, 10, TEXT_SHADOWED), Pg_RED, Pg_YELLOW);
    SetGobExtent(text);
    DrawGob(text);
    const PhRect_t all = Rect(0, 0, 119, 39);
    PhRect_t red = c.Box(Pg_RED, all), black = c.Box(Pg_BLACK, all);
    EXPECT_EQ(black.lr.x, red.lr.x + 2);
    EXPECT_EQ(black.lr.y, red.lr.y + 1);
    PhRect_t yellow = c.Box(Pg_YELLOW, all);
    EXPECT_LE(yellow.ul.x, black.ul.x);
    EXPECT_GE(yellow.lr.y, black.lr.y);
    FreeGob(text);
  }
  // Alignment anchors: the background box of the text against its position.
  struct Align {
    uint32_t flags;
    std::function<void(const PhRect_t&)> check;
  } aligns[] = {
      {0, [](const PhRect_t& b) { EXPECT_NEAR(b.ul.x, 60, 1); EXPECT_NEAR(b.ul.y, 30, 1); }},
      {TEXT_RIGHT, [](const PhRect_t& b) { EXPECT_NEAR(b.lr.x, 60, 1); }},
      {TEXT_CENTRE, [](const PhRect_t& b) { EXPECT_NEAR((b.ul.x + b.lr.x) / 2, 60, 2); }},
      {TEXT_BOTTOM, [](const PhRect_t& b) { EXPECT_NEAR(b.lr.y, 30, 1); }},
      {TEXT_MIDDLE, [](const PhRect_t& b) { EXPECT_NEAR((b.ul.y + b.lr.y) / 2, 30, 2); }},
  };
  for (const Align& a : aligns) {
    SCOPED_TRACE(a.flags);
    Canvas c(120, 60);
    Gob* text = Coloured(Text("MW", 60, 30, a.flags), Pg_BLACK, Pg_YELLOW);
    DrawGob(text);
    a.check(c.Box(Pg_YELLOW, Rect(0, 0, 119, 59)));
    FreeGob(text);
  }
  // A quarter-turned text without fill: only glyphs, standing upright in its extent.
  {
    Canvas c(80, 80);
    Gob* text = Coloured(Text("Turned", 10, 5), Pg_BLUE, Pg_YELLOW, GOB_NO_FILL);
    GobText(text)->rotation = 1;
    SetGobExtent(text);
    DrawGob(text);
    EXPECT_GT(text->extent.lr.y - text->extent.ul.y, text->extent.lr.x - text->extent.ul.x);
    EXPECT_EQ(c.Count(Pg_YELLOW, Rect(0, 0, 79, 79)), 0);
    EXPECT_EQ(c.At(text->extent.ul.x, text->extent.ul.y), kBackground);
    PhRect_t glyphs = c.Box(Pg_BLUE, Rect(0, 0, 79, 79));
    EXPECT_GT(glyphs.lr.y - glyphs.ul.y, 2 * (glyphs.lr.x - glyphs.ul.x));
    FreeGob(text);
  }
  // Mirrored left-right: the stem of an "L" moves from the left to the right.
  for (uint8_t mirror : {0, 1}) {
    Canvas c(60, 40);
    Gob* text = Coloured(Text("L", 20, 10, 0, "helv24"), Pg_BLACK, Pg_WHITE);
    GobText(text)->mirror = mirror;
    SetGobExtent(text);
    DrawGob(text);
    PhRect_t glyph = c.Box(Pg_BLACK, Rect(0, 0, 59, 39));
    const int left = c.Count(Pg_BLACK, Rect(glyph.ul.x, 0, glyph.ul.x, 39));
    const int right = c.Count(Pg_BLACK, Rect(glyph.lr.x, 0, glyph.lr.x, 39));
    if (mirror)
      EXPECT_LT(left, right);
    else
      EXPECT_GT(left, right);
    FreeGob(text);
  }
}

TEST(GobDraw, ButtonsRaisedPressedAndRoundedGradient) {
  for (bool set : {false, true}) {
    Canvas c(120, 50);
    Gob* button = Coloured(Text("Press", 20, 15, TEXT_BUTTON), Pg_BLACK, 0xC0C000,
                           set ? GOB_SET : 0);
    DrawGob(button);  // the button defaults come with the first draw
    EXPECT_EQ(+GobText(button)->border, 2);
    EXPECT_EQ(+GobText(button)->bevel_colour, 0x606060);
    SetGobExtent(button);
    const PhRect_t& e = button->extent;
    const int mid = (e.ul.x + e.lr.x) / 2;
    const int top = Brightness(c.At(mid, e.ul.y + 1)), bottom = Brightness(c.At(mid, e.lr.y - 1));
    if (set)
      EXPECT_LT(top, bottom);
    else
      EXPECT_GT(top, bottom);
    EXPECT_EQ(c.At(e.ul.x + 4, (e.ul.y + e.lr.y) / 2), 0xC0C000u);
    FreeGob(button);
  }
  Canvas c(120, 60);
  Gob* button = Coloured(Text("Round", 30, 20, TEXT_BUTTON), Pg_WHITE, -1, GOB_GRADIENT);
  GobText(button)->rounding = PhPoint_t{8, 8};
  SetGradient(&GobText(button)->gradient, GOB_GRAD_VERTICAL, Pg_RED, Pg_BLUE);
  ButtonDefaults(button);
  DrawGob(button);
  const PhRect_t e = button->extent;
  EXPECT_EQ(c.At(e.ul.x, e.ul.y), kBackground);  // rounded off, transparent
  EXPECT_TRUE(Reddish(c.At(e.ul.x + 5, e.ul.y + 4)));
  EXPECT_TRUE(Bluish(c.At(e.ul.x + 5, e.lr.y - 4)));
  PhImage_t* cached = button->cache.image;
  ASSERT_NE(cached, nullptr);
  DrawGob(button);
  EXPECT_EQ(button->cache.image, cached);
  GobText(button)->rounding = PhPoint_t{4, 4};
  DrawGob(button);
  EXPECT_NE(button->cache.image, cached);
  FreeGob(button);
}

TEST(GobDraw, GradientCachesFollowWhatThePictureDependsOn) {
  Canvas c(200, 100);
  Gob* ellipse = Coloured(Box(GT_Ellipse, 10, 10, 50, 40), Pg_BLACK, Pg_WHITE, GOB_GRADIENT);
  SetGradient(&GobBox(ellipse)->shape.gradient, GOB_GRAD_HORIZONTAL, Pg_RED, Pg_BLUE);
  Gob* poly = Coloured(Poly(GT_Poly, {{100, 40}, {120, 10}, {140, 40}}), Pg_BLACK, Pg_WHITE,
                       GOB_GRADIENT);
  SetGradient(&GobPoly(poly)->shape.gradient, GOB_GRAD_HORIZONTAL, Pg_RED, Pg_BLUE);
  Gob* rect = Coloured(Box(GT_Rect, 10, 60, 50, 90), Pg_BLACK, Pg_WHITE, GOB_GRADIENT);
  SetGradient(&GobBox(rect)->shape.gradient, GOB_GRAD_HORIZONTAL, Pg_RED, Pg_BLUE);
  for (Gob* gob : {ellipse, poly, rect}) DrawGob(gob);
  EXPECT_EQ(rect->cache.image, nullptr);  // painted directly
  PhImage_t* ellipse_image = ellipse->cache.image;
  PhImage_t* poly_image = poly->cache.image;
  ASSERT_NE(ellipse_image, nullptr);
  ASSERT_NE(poly_image, nullptr);

  AdjustGobPosition(ellipse, 5, 40);
  AdjustGobPosition(poly, 5, 40);
  for (Gob* gob : {ellipse, poly}) DrawGob(gob);
  EXPECT_EQ(ellipse->cache.image, ellipse_image);  // same size and colours
  EXPECT_NE(poly->cache.image, poly_image);        // its points changed
  EXPECT_TRUE(Reddish(c.At(22, 65)));               // the moved ellipse drawn where it is now

  GobBox(ellipse)->shape.fill = 0x123456;  // a colour changed
  DrawGob(ellipse);
  EXPECT_NE(ellipse->cache.image, ellipse_image);
  for (Gob* gob : {ellipse, poly, rect}) FreeGob(gob);
}

TEST(GobDraw, ImagesTintedAndRestored) {
  Canvas c(60, 30);
  Gob* image = Image(10, 10, RedSymbol(false), Pg_GREEN);
  DrawGob(image);
  EXPECT_EQ(c.At(16, 12), Pg_GREEN);
  EXPECT_EQ(c.At(11, 12), kBackground);
  EXPECT_EQ(+GobImage(image)->last_tint, static_cast<int32_t>(Pg_GREEN));
  EXPECT_TRUE(image->flags & GOB_DRAWN);
  GobImage(image)->tint = -1;
  DrawGob(image);
  EXPECT_EQ(c.At(16, 12), Pg_RED);
  EXPECT_EQ(+GobImage(image)->last_tint, -1);
  FreeGob(image);
}

// Images of one symbol share its picture: each shows its own tint, or none, whatever the other
// left in the picture (a pump was shown in another pump's state colour).
TEST(GobDraw, ImagesOfOneSymbolEachShowTheirOwnTint) {
  Canvas c(90, 30);
  QvSymbol* symbol = RedSymbol(false);
  Gob* green = Image(10, 10, symbol, Pg_GREEN);
  Gob* blue = Image(30, 10, symbol, Pg_BLUE);
  Gob* plain = Image(50, 10, symbol, -1);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (Gob* gob : {green, blue, plain}) DrawGob(gob);
    EXPECT_EQ(c.At(16, 12), Pg_GREEN);
    EXPECT_EQ(c.At(36, 12), Pg_BLUE);
    EXPECT_EQ(c.At(56, 12), Pg_RED);
  }
  // Drawn again alone (a redraw of its area): its own tint still.
  DrawGob(green);
  EXPECT_EQ(c.At(16, 12), Pg_GREEN);
  for (Gob* gob : {blue, plain}) gob->symbol = nullptr;
  FreeGob(blue);
  FreeGob(plain);
  FreeGob(green);
}

TEST(GobDraw, DamageRepaintsExactlyTheObjectsMeetingTheArea) {
  Drawing d;
  Gob* lower = d.Add(Coloured(Box(GT_Rect, 10, 10, 50, 50), Pg_RED, Pg_RED));
  Gob* upper = d.Add(Coloured(Box(GT_Rect, 30, 30, 70, 70), Pg_BLUE, Pg_BLUE));
  Gob* apart = d.Add(Coloured(Box(GT_Rect, 100, 100, 120, 120), Pg_GREEN, Pg_GREEN));
  Canvas c(140, 140);
  DrawAll(d);

  // A band sharing rows with the lower object but none of its columns marks nothing.
  const PhRect_t band = Rect(60, 10, 90, 20);
  MarkGobsInExtent(&band, &d);
  EXPECT_FALSE(lower->flags & GOB_DAMAGED);
  EXPECT_FALSE(upper->flags & GOB_DAMAGED);
  // Edges count: a rectangle touching the apart object's corner marks it.
  const PhRect_t corner = Rect(120, 120, 130, 130);
  MarkGobsInExtent(&corner, &d);
  EXPECT_TRUE(apart->flags & GOB_DAMAGED);
  apart->flags &= ~GOB_DAMAGED;

  // Erase an area where both overlap and repaint it.
  const PhRect_t area = Rect(25, 25, 45, 45);
  DvlSetClip(&area);
  ASSERT_NE(pDvlClipRect, nullptr);
  PgSetFillColor(kBackground);
  PgDrawRect(&area, Pg_DRAW_FILL);
  MarkGobsInExtent(&area, &d);
  EXPECT_TRUE(lower->flags & GOB_DAMAGED);
  EXPECT_TRUE(upper->flags & GOB_DAMAGED);
  EXPECT_FALSE(apart->flags & GOB_DAMAGED);
  GobColours(apart)->fill = static_cast<int32_t>(Pg_YELLOW);  // would show if redrawn
  GobColours(lower)->fill = static_cast<int32_t>(Pg_YELLOW);  // shows inside the clip only
  RedrawDamaged(&d);
  DvlSetClip(nullptr);
  EXPECT_EQ(pDvlClipRect, nullptr);
  for (Gob* gob : {lower, upper, apart}) EXPECT_FALSE(gob->flags & GOB_DAMAGED);
  EXPECT_EQ(c.At(40, 40), Pg_BLUE);   // the upper object stays on top
  EXPECT_EQ(c.At(27, 27), Pg_YELLOW);
  EXPECT_EQ(c.At(20, 20), Pg_RED);    // outside the clip
  EXPECT_EQ(c.At(110, 110), Pg_GREEN);
}

TEST(GobDraw, NothingForMissingData) {
  Canvas c(40, 40);
  Gob* poly = Coloured(Poly(GT_Poly, {{5, 5}, {30, 5}, {30, 30}}), Pg_RED, Pg_RED);
  GobPoly(poly)->count = 0;
  Gob* image = AllocGob(GT_Image);
  Gob* marker = Marker(GT_GroupStart);
  for (Gob* gob : {poly, image, marker}) DrawGob(gob);
  DrawGob(nullptr);
  EXPECT_EQ(c.Count(kBackground, Rect(0, 0, 39, 39)), 40 * 40);
  for (Gob* gob : {poly, image, marker}) FreeGob(gob);
}

TEST(GobDraw, FontData) {
  int width = 0, height = 0;
  DvlSetFontData("helv12", &width, &height);
  PhRect_t extent;
  const PhPoint_t pos{0, 0};
  ASSERT_NE(PfExtentText(&extent, &pos, "helv12", "ghGHX", -1), nullptr);
  EXPECT_EQ(height, extent.lr.y - extent.ul.y);
  EXPECT_EQ(width, (extent.lr.x - extent.ul.x) / 5 + 1);
  EXPECT_GT(height, 8);
}

// An object larger than any screen (from a damaged file) keeps no still picture: it is drawn
// as it stands each time.
TEST(GobDraw, NoStillPictureOfAnObjectLargerThanAScreen) {
  Drawing d;
  for (Gob* gob : fuzzseeds::EveryType()) d.Add(gob);
  Gob* bevel = FindGobId(fuzzseeds::kBevelId, &d);
  GobBoxData* box = GobBox(bevel);
  box->x1 = -1000, box->y1 = -1000, box->x2 = 2500, box->y2 = 2500;
  SetGobExtent(bevel);
  Canvas c(580, 260);
  DrawAll(d);
  EXPECT_EQ(bevel->still, nullptr);
  EXPECT_NE(FindGobId(fuzzseeds::kPipeId, &d)->still, nullptr);
  EXPECT_GT(c.Count(0xC0C0C0, Rect(0, 0, 20, 20)), 0);  // the box's face, drawn all the same
}

// The still pictures of every object of the process are kept within one budget: a drawing of
// many large objects (a damaged file's thousands) draws those past it as they stand instead of
// keeping gigabytes of pictures, and the room of freed pictures comes back.
TEST(GobDraw, StillPicturesAreKeptWithinTheirBudget) {
  const long long before = still::KeptPixels();
  {
    Drawing d;
    int bevels = 0;
    for (int copy = 0; copy < 40; ++copy) {
      for (Gob* gob : fuzzseeds::EveryType()) {
        d.Add(gob);
        if (gob->id != fuzzseeds::kBevelId) continue;
        GobBoxData* box = GobBox(gob);
        box->x1 = 0, box->y1 = 0, box->x2 = 999, box->y2 = 999;  // a million pixels each
        SetGobExtent(gob);
        ++bevels;
      }
    }
    ASSERT_EQ(bevels, 40);
    Canvas c(580, 260);
    DrawAll(d);
    int kept = 0, drawn_as_they_stand = 0;
    for (Gob* gob = d.head; gob != nullptr; gob = gob->next)
      if (gob->id == fuzzseeds::kBevelId) ++(gob->still != nullptr ? kept : drawn_as_they_stand);
    EXPECT_GT(kept, 0);
    EXPECT_GT(drawn_as_they_stand, 0);
    EXPECT_LE(still::KeptPixels(), still::kStillBudgetPixels);
    EXPECT_GT(c.Count(0xC0C0C0, Rect(0, 0, 20, 20)), 0);  // the boxes' faces, drawn all the same
  }
  EXPECT_EQ(still::KeptPixels(), before);
}

// The pictures of gradient shapes share the budget: a drawing of hundreds of large gradient
// ellipses keeps pictures of those that fit and fills the rest in the gradient's first colour,
// so that it neither keeps gigabytes nor renders each of them off-screen; freed, they give
// their room back.
TEST(GobDraw, GradientPicturesAreKeptWithinTheBudget) {
  const long long before = still::KeptPixels();
  {
    Drawing d;
    const int count = static_cast<int>(still::kStillBudgetPixels / (500 * 500)) + 10;
    for (int i = 0; i < count; ++i) {
      Gob* gob = fuzzseeds::Coloured(fuzzseeds::Box(GT_Ellipse, 0, 0, 499, 499), 0, 0xFFFFFF,
                                     GOB_GRADIENT);
      fuzzseeds::Gradient(&GobBox(gob)->shape.gradient, GOB_GRAD_VERTICAL);
      SetGobExtent(gob);
      d.Add(gob);
    }
    Canvas c(580, 260);
    DrawAll(d);
    int kept = 0, filled = 0;
    for (Gob* gob = d.head; gob != nullptr; gob = gob->next)
      ++(gob->cache.image != nullptr ? kept : filled);
    EXPECT_GT(kept, 0);
    EXPECT_GE(filled, 10);
    EXPECT_LE(still::KeptPixels(), still::kStillBudgetPixels);
    EXPECT_EQ(c.At(250, 250), PgColor_t{0xFF0000});  // the last one, in its first colour
    DrawAll(d);  // drawn again from the pictures kept
    EXPECT_LE(still::KeptPixels(), still::kStillBudgetPixels);
  }
  EXPECT_EQ(still::KeptPixels(), before);
}

// A gradient shape larger than a kept picture may be is drawn whole where it is seen, whether
// the window is drawn without a clip or through one larger than a picture: its part seen was
// drawn only while it was no larger than a picture, so a large vessel vanished on opening.
TEST(GobDraw, ALargeGradientShapeIsDrawnWhereItIsSeen) {
  Gob* gob = Coloured(fuzzseeds::Box(GT_Ellipse, 20, 20, 619, 619), Pg_BLACK, 0xFFFFFF, GOB_GRADIENT);
  SetGradient(&GobBox(gob)->shape.gradient, GOB_GRAD_HORIZONTAL, Pg_RED, Pg_BLUE);
  SetGobExtent(gob);
  const PhRect_t whole = Rect(0, 0, 699, 699);
  for (const PhRect_t* clip : {static_cast<const PhRect_t*>(nullptr), &whole}) {
    SCOPED_TRACE(clip ? "through a clip" : "without a clip");
    Canvas c(700, 700);
    DvlSetClip(clip);
    DrawGob(gob);
    DvlSetClip(nullptr);
    // Inside the ellipse: no pixel left in the background, at the centre and near each edge.
    for (const PhPoint_t p : {PhPoint_t{320, 320}, PhPoint_t{40, 320}, PhPoint_t{600, 320},
                              PhPoint_t{320, 40}, PhPoint_t{320, 600}, PhPoint_t{530, 530}})
      EXPECT_NE(c.At(p.x, p.y), kBackground) << p.x << "," << p.y;
    EXPECT_EQ(c.Count(kBackground, Rect(300, 300, 340, 340)), 0);
    EXPECT_EQ(c.At(25, 25), kBackground);  // outside, at its corner
  }
  FreeGob(gob);
}

TEST(GobDraw, StillPicturesRedrawTheSamePixelsAndFollowChanges) {
  // Every object type and look: the first draw makes the still pictures, the second draws from
  // them, pixel for pixel the same.
  Drawing d;
  for (Gob* gob : fuzzseeds::EveryType()) d.Add(gob);
  auto Pixels = [&d](Canvas& c) {
    DrawAll(d);
    return c.All();
  };
  std::vector<PgColor_t> first, second;
  {
    Canvas c(580, 260);
    first = Pixels(c);
  }
  for (uint32_t id : {fuzzseeds::kPipeId, fuzzseeds::kBevelId, fuzzseeds::kDialId,
                      fuzzseeds::kBarId, fuzzseeds::kButtonId, fuzzseeds::kLabelId})
    EXPECT_NE(FindGobId(id, &d)->still, nullptr) << id;
  {
    Canvas c(580, 260);
    second = Pixels(c);
  }
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i)
    ASSERT_EQ(first[i], second[i]) << "at " << i % 580 << "," << i / 580;

  // What a picture was drawn from changes: the next draw shows the change.
  Gob* bar = FindGobId(fuzzseeds::kBarId, &d);
  GobBar(bar)->band_border_colour = 0x0000FF;
  Gob* label = FindGobId(fuzzseeds::kLabelId, &d);
  std::strcpy(label->text, "Lbl");
  Canvas c(580, 260);
  DrawAll(d);
  EXPECT_GT(c.Count(0x0000FF, Rect(380, 0, 460, 130)), 0);
  EXPECT_EQ(c.Count(Pg_BLACK, Rect(40, 181, 60, 200)), 0);  // "el" of "Label" gone
}

namespace {

// The signs of the code page take three bytes each in the text drawn: "■■■" is three squares
// wide, not two, and "№" alone draws.
TEST(GobDraw, SignsOfTheCodePageDrawWhole) {
  auto width = [](const char* cp866) {
    Canvas c(200, 40);
    Gob* text = Coloured(Text(cp866, 10, 10, 0, "helv24"), Pg_BLACK, Pg_WHITE, GOB_NO_FILL);
    SetGobExtent(text);
    DrawGob(text);
    const PhRect_t drawn = c.Box(Pg_BLACK, Rect(0, 0, 199, 39));
    const int count = c.Count(Pg_BLACK, Rect(0, 0, 199, 39));
    FreeGob(text);
    return count > 0 ? drawn.lr.x - drawn.ul.x + 1 : 0;
  };
  const int one = width("\xFE");  // ■
  ASSERT_GT(one, 0);
  EXPECT_GT(width("\xFE\xFE\xFE"), 2 * one + one / 2);
  EXPECT_GT(width("\xFC"), 0);  // №
}

}  // namespace
