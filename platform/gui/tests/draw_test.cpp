// Drawing into memory contexts, checked pixel by pixel at chosen points.
#include <cstdlib>
#include <cstring>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "platform/gui/draw.h"
#include "platform/gui/fonts.h"
#include "platform/gui/image.h"
#include "platform/gui/src/draw_internal.h"

namespace {

// A white 120 x 120 direct-colour image with a started memory context; the pixels are
// read after a flush.
class Canvas {
 public:
  // Starting the context makes it the current one, so the plain Pg calls draw into image_ until
  // the destructor stops it. The colours and the stroke width are set here so that a test begins
  // with black on white whatever was drawn before.
  explicit Canvas(int type = Pg_IMAGE_DIRECT_888, int w = 120, int h = 120) {
    memset(&image_, 0, sizeof image_);
    image_.type = type;
    PhDim_t dim{static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
    mc_ = PmMemCreateMC(&image_, &dim, nullptr);
    previous_ = PmMemStart(mc_);
    PgSetFillColor(Pg_WHITE);
    PgDrawIRect(0, 0, w - 1, h - 1, Pg_DRAW_FILL);
    PgSetFillColor(Pg_BLACK);
    PgSetStrokeColor(Pg_BLACK);
    PgSetStrokeWidth(1);
  }
  // The context is stopped before it is released, so that the current context is never a released
  // one. The record is a member, so only what it holds is given back.
  ~Canvas() {
    PmMemStop(mc_);
    PmMemReleaseMC(mc_);
    PhReleaseImage(&image_);
  }
  // Flushes before each read, so a test may draw and look at pixels in turn.
  PgColor_t At(int x, int y) {
    PmMemFlush(mc_, &image_);
    return PiGetPixelRGB(&image_, x, y);
  }
  PmMemoryContext_t* mc() { return mc_; }
  PhImage_t& image() { return image_; }
  PhDrawContext_t* previous() { return previous_; }

 private:
  PhImage_t image_;
  PmMemoryContext_t* mc_;
  PhDrawContext_t* previous_;
};

struct PixelCase {
  int x, y;
  PgColor_t colour;
};

// Uses EXPECT, so one wrong point does not hide the others in the list.
void ExpectPixels(Canvas& c, std::initializer_list<PixelCase> cases, const char* what) {
  for (const PixelCase& p : cases)
    EXPECT_EQ(c.At(p.x, p.y), p.colour) << what << " at " << p.x << "," << p.y;
}

// The red part stands for the whole colour, which holds for greys because their three parts are
// equal.
int Grey(PgColor_t c) { return static_cast<int>(PgRedValue(c)); }

}  // namespace

TEST(Draw, RectanglesLinesAndPixelsCoverTheirCornersExactly) {
  Canvas c;
  ASSERT_NE(c.mc(), nullptr);
  PgSetFillColor(Pg_RED);
  PgSetStrokeColor(Pg_BLUE);
  PhRect_t r{{10, 10}, {20, 20}};
  // The outline lies on the rectangle's own edge and is one pixel wide: (10,10) and (20,20) are
  // blue, (11,11) is already red and (21,21) is untouched.
  ASSERT_EQ(PgDrawRect(&r, Pg_DRAW_FILL_STROKE), 0);
  PgSetStrokeColor(Pg_BLACK);
  // Both end points belong to the line: x 5 and x 30 are black, x 4 and x 31 stay white.
  PgDrawILine(5, 50, 30, 50);
  PgDrawILine(60, 5, 60, 25);
  // Only the stroke has changed to black since the first rectangle, so this one is filled red.
  PgDrawIRect(80, 80, 70, 70, Pg_DRAW_FILL);  // corners in any order
  PhPoint_t px{100, 100};
  PgDrawPixel(&px);
  ExpectPixels(c,
               {{10, 10, Pg_BLUE}, {20, 20, Pg_BLUE}, {20, 10, Pg_BLUE}, {15, 15, Pg_RED},
                {11, 11, Pg_RED}, {9, 9, Pg_WHITE}, {21, 21, Pg_WHITE}, {21, 15, Pg_WHITE},
                {5, 50, Pg_BLACK}, {30, 50, Pg_BLACK}, {31, 50, Pg_WHITE}, {4, 50, Pg_WHITE},
                {15, 51, Pg_WHITE}, {60, 5, Pg_BLACK}, {60, 25, Pg_BLACK}, {60, 26, Pg_WHITE},
                {70, 70, Pg_RED}, {80, 80, Pg_RED}, {81, 80, Pg_WHITE}, {100, 100, Pg_BLACK},
                {101, 100, Pg_WHITE}},
               "rect/line");
}

TEST(Draw, PolygonAndEllipseFillInsideOnly) {
  Canvas c;
  PgSetFillColor(Pg_GREEN);
  // The slanted side runs along x + y = 100: (12,85) adds up to 97 and is green, (38,88) adds up
  // to 126 and stays white.
  PhPoint_t tri[] = {{10, 60}, {40, 60}, {10, 90}};
  ASSERT_EQ(PgDrawPolygon(tri, 3, nullptr, Pg_DRAW_FILL | Pg_CLOSED), 0);
  PgSetFillColor(Pg_BLUE);
  // Radii of 10 and 5 reach from x 70 to 90 and from y 35 to 45, so (89,40) is inside while
  // (92,40) and (80,46) are out.
  PhPoint_t centre{80, 40}, radii{10, 5};
  PgDrawEllipse(&centre, &radii, Pg_DRAW_FILL);
  // Relative polygon outline: a 10 x 10 square from (60,80).
  PgSetStrokeColor(Pg_RED);
  // After the first point each entry is a step from the one before: (60,80), (70,80), (70,90),
  // (60,90). Pg_CLOSED adds the left side, which is checked at (60,85).
  PhPoint_t rel[] = {{60, 80}, {10, 0}, {0, 10}, {-10, 0}};
  PgDrawPolygon(rel, 4, nullptr, Pg_DRAW_STROKE | Pg_CLOSED | Pg_POLY_RELATIVE);
  ExpectPixels(c,
               {{15, 65, Pg_GREEN}, {12, 85, Pg_GREEN}, {38, 88, Pg_WHITE}, {45, 65, Pg_WHITE},
                {80, 40, Pg_BLUE}, {89, 40, Pg_BLUE}, {71, 40, Pg_BLUE}, {92, 40, Pg_WHITE},
                {80, 46, Pg_WHITE}, {60, 80, Pg_RED}, {70, 90, Pg_RED}, {60, 85, Pg_RED},
                {65, 85, Pg_WHITE}},
               "polygon/ellipse");
}

TEST(Draw, ArcsTakeAnglesInSixtyFourThousandthsOfATurnCounterClockwise) {
  Canvas c;
  PhPoint_t centre{60, 60}, radii{30, 30};
  PgSetFillColor(Pg_RED);
  PgSetStrokeColor(Pg_TRANSPARENT);
  // Pie of the first quarter: from 3 o'clock up to 12 o'clock.
  ASSERT_EQ(PgDrawArc(&centre, &radii, 0, 0x4000, Pg_DRAW_FILL | Pg_ARC_PIE), 0);
  // A whole turn is 0x10000, so 0x4000 is a quarter. With y growing downwards, (70,50) is up and
  // right of the centre (60,60) and is the only one of the four points inside the pie.
  ExpectPixels(c, {{70, 50, Pg_RED}, {50, 70, Pg_WHITE}, {50, 50, Pg_WHITE}, {70, 70, Pg_WHITE}},
               "pie");
  // Chord of the third quarter: the triangle part near the centre stays empty.
  PgSetFillColor(Pg_BLUE);
  // The arc goes from 9 o'clock at (30,60) to 6 o'clock at (60,90), and the chord between them
  // follows y = x + 30. (38,80) lies beyond the chord and is filled; (55,65) lies on the centre's
  // side of it.
  PgDrawArc(&centre, &radii, 0x8000, 0xC000, Pg_DRAW_FILL | Pg_ARC_CHORD);
  ExpectPixels(c, {{38, 80, Pg_BLUE}, {55, 65, Pg_WHITE}}, "chord");
  // Open arc: stroke only, through the start point on the radius.
  PgSetStrokeColor(Pg_BLACK);
  PhPoint_t c2{60, 60}, r2{50, 50};
  // Runs from 6 o'clock at (60,110) to just short of 3 o'clock, so the top of the circle at
  // (60,10) is not touched.
  PgDrawArc(&c2, &r2, 0xC000, 0x10000 - 1, Pg_DRAW_STROKE | Pg_ARC);
  EXPECT_EQ(c.At(60, 110), Pg_BLACK);
  EXPECT_EQ(c.At(60, 60 - 50), Pg_WHITE);
}

TEST(Draw, GradientsRunBetweenTheirColours) {
  Canvas c;
  PhPoint_t ul{0, 0}, lr{100, 9};
  // The corners are inclusive: x 0 has the first colour, x 100 the second, and x 50 is half way,
  // near 255 / 2.
  ASSERT_EQ(PgDrawGradient(&ul, &lr, Pg_GRAD_HORIZONTAL, Pg_GRAD_LINEAR, 0, Pg_BLACK, Pg_WHITE, 0, 0), 0);
  EXPECT_EQ(c.At(0, 5), Pg_BLACK);
  EXPECT_EQ(c.At(100, 5), Pg_WHITE);
  EXPECT_NEAR(Grey(c.At(50, 5)), 128, 2);
  PhPoint_t ul2{0, 20}, lr2{9, 40};
  // The hill reaches the second colour in the middle row, 30, and is back at the first colour in
  // row 40.
  PgDrawGradient(&ul2, &lr2, Pg_GRAD_VERTICAL, Pg_GRAD_HILL, 0, Pg_BLACK, Pg_WHITE, 0, 0);
  EXPECT_EQ(c.At(5, 20), Pg_BLACK);
  EXPECT_EQ(c.At(5, 30), Pg_WHITE);
  EXPECT_EQ(c.At(5, 40), Pg_BLACK);
  PhPoint_t ul3{20, 20}, lr3{30, 30};
  PgDrawGradient(&ul3, &lr3, Pg_GRAD_FOUR_COLOR, Pg_GRAD_LINEAR, 0, Pg_RED, Pg_GREEN, Pg_BLUE,
                 Pg_WHITE);
  ExpectPixels(c, {{20, 20, Pg_RED}, {30, 20, Pg_GREEN}, {20, 30, Pg_BLUE}, {30, 30, Pg_WHITE}},
               "four colours");
  // Four bands.
  PhPoint_t ul4{0, 50}, lr4{99, 55};
  // Four bands over 100 columns are 25 columns each, so x 10 and x 20 share the first band; the
  // last band has the full end colour.
  PgDrawGradient(&ul4, &lr4, Pg_GRAD_HORIZONTAL, Pg_GRAD_LINEAR, 4, Pg_BLACK, Pg_WHITE, 0, 0);
  EXPECT_EQ(c.At(10, 52), c.At(20, 52));
  EXPECT_EQ(c.At(99, 52), Pg_WHITE);
}

// A gradient reaching far outside the target is worked out only where it shows, with the
// colours of its whole extent there.
TEST(Draw, AGradientMostlyOutsideTheTargetShowsItsOwnPart) {
  Canvas c;
  // The run is 8100 long. x 50 is 4050 into it, which gives half of 255; x 0 gives 4000 / 8100 of
  // 255, about 126, and x 119 about 130.
  PhPoint_t ul{-4000, -4000}, lr{4100, 4100};  // the middle of its run falls at x 50
  ASSERT_EQ(PgDrawGradient(&ul, &lr, Pg_GRAD_HORIZONTAL, Pg_GRAD_LINEAR, 0, Pg_BLACK, Pg_WHITE, 0, 0), 0);
  EXPECT_NEAR(Grey(c.At(50, 5)), 128, 2);
  EXPECT_NEAR(Grey(c.At(0, 100)), 126, 2);
  EXPECT_NEAR(Grey(c.At(119, 0)), 130, 2);
  PgDrawGradient(&ul, &lr, Pg_GRAD_DIAGF, Pg_GRAD_LINEAR, 0, Pg_BLACK, Pg_WHITE, 0, 0);
  EXPECT_NEAR(Grey(c.At(50, 50)), 128, 2);
  // Both points have the same x + y and so lie equally far along the diagonal run.
  EXPECT_EQ(c.At(10, 90), c.At(90, 10));
  // A rectangle wholly outside draws nothing and is no failure.
  PhPoint_t far_ul{3000, 3000}, far_lr{7000, 7000};
  PgSetFillColor(Pg_RED);
  // Everything is made red first, so that any pixel the far gradient touched would show.
  PgDrawIRect(0, 0, 119, 119, Pg_DRAW_FILL);
  EXPECT_EQ(PgDrawGradient(&far_ul, &far_lr, Pg_GRAD_VERTICAL, Pg_GRAD_LINEAR, 0, Pg_BLACK,
                           Pg_WHITE, 0, 0), 0);
  EXPECT_EQ(c.At(60, 60), Pg_RED);
}

TEST(Draw, TextBackgroundFillsExactlyItsExtent) {
  Canvas c;
  PgSetFont("helv12");
  PgSetFillColor(Pg_YELLOW);
  PgSetTextColor(Pg_BLACK);
  PhPoint_t pos{10, 40};
  ASSERT_EQ(PgDrawText("Hello", -1, &pos, Pg_BACK_FILL), 0);
  PhRect_t ext;
  // The position is on the text's baseline at its left edge, so the extent starts at pos.x and
  // reaches both above and below pos.y.
  ASSERT_NE(PgExtentText(&ext, &pos, "helv12", "Hello", -1), nullptr);
  EXPECT_LT(ext.ul.y, pos.y);
  EXPECT_GT(ext.lr.y, pos.y);
  EXPECT_EQ(ext.ul.x, pos.x);
  // These four points are one pixel outside the extent and must stay white, while two of its own
  // corners are yellow: the background is neither larger nor smaller than the extent.
  EXPECT_EQ(c.At(ext.ul.x - 1, ext.ul.y), Pg_WHITE);
  EXPECT_EQ(c.At(ext.lr.x + 1, ext.lr.y), Pg_WHITE);
  EXPECT_EQ(c.At(ext.ul.x, ext.lr.y + 1), Pg_WHITE);
  EXPECT_EQ(c.At(ext.lr.x, ext.ul.y - 1), Pg_WHITE);
  EXPECT_EQ(c.At(ext.lr.x, ext.lr.y), Pg_YELLOW);
  EXPECT_EQ(c.At(ext.ul.x, ext.ul.y), Pg_YELLOW);
  // The shapes of the letters depend on the font, so dark pixels are counted instead of checked at
  // fixed points. Yellow has a full red part, so only text can bring Grey below 100.
  int dark = 0;
  for (int y = ext.ul.y; y <= ext.lr.y; ++y)
    for (int x = ext.ul.x; x <= ext.lr.x; ++x) dark += Grey(c.At(x, y)) < 100;
  EXPECT_GT(dark, 10);

  // Alignment: right-aligned text ends at the position, top-aligned starts below it.
  PhPoint_t right{110, 80};
  PgSetFillColor(Pg_CYAN);
  // The position is just past the right end: column 109 is the last one filled and 110 stays
  // white. Row 80 is the first one filled.
  PgDrawText("Wm", -1, &right, Pg_BACK_FILL | Pg_TEXT_RIGHT | Pg_TEXT_TOP);
  EXPECT_EQ(c.At(109, 80), Pg_CYAN);
  EXPECT_EQ(c.At(110, 80), Pg_WHITE);
  EXPECT_EQ(c.At(109, 79), Pg_WHITE);
}

TEST(Draw, PaletteImageWithMaskLeavesTransparentPixels) {
  Canvas c;
  PgColor_t pal[2] = {Pg_RED, Pg_GREEN};
  PhImage_t* img = PhCreateImage(nullptr, 4, 4, Pg_IMAGE_PALETTE_BYTE, pal, 2, 0);
  ASSERT_NE(img, nullptr);
  // Makes a chequered pattern, red where x + y is even and green where it is odd. Rows are bpl
  // bytes apart, which need not equal the width.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) img->image[y * img->bpl + x] = static_cast<uint8_t>((x + y) & 1);
  ASSERT_EQ(PhMakeTransBitmap(img, Pg_RED), 0);  // red pixels become transparent
  PhPoint_t at{50, 50};
  ASSERT_EQ(PgDrawPhImage(&at, img, 0), 0);
  // Source pixel (1,0) is odd and shows green at (51,50); (1,1) is even, now transparent, and
  // leaves (51,51) white. (54,50) is just past the four columns.
  ExpectPixels(c, {{50, 50, Pg_WHITE}, {51, 50, Pg_GREEN}, {52, 51, Pg_GREEN}, {51, 51, Pg_WHITE}, {53, 53, Pg_WHITE},
                   {52, 53, Pg_GREEN}, {54, 50, Pg_WHITE}},
               "palette image");
  // The raw data call draws through the current palette: index 1 of the system palette.
  PhDim_t size{4, 1};
  PhPoint_t at2{10, 10};
  uint8_t raw[4] = {12, 12, 10, 10};
  PgDrawImage(raw, Pg_IMAGE_PALETTE_BYTE, &at2, &size, 4, 0);
  PgColor_t sys[256];
  // The expected colours are looked up in the current palette, at the same indices 12 and 10 that
  // the raw bytes hold.
  PgGetPalette(sys);
  EXPECT_EQ(c.At(10, 10), sys[12]);
  EXPECT_EQ(c.At(13, 10), sys[10]);
  // Raw data with a mask, and part of an image record.
  uint8_t bgr[2 * 3] = {0, 0, 0xFF, 0xFF, 0, 0};  // red, blue
  // The highest bit belongs to the leftmost pixel, and 0x40 is 01000000.
  uint8_t mask[1] = {0x40};                        // only the second pixel
  PhDim_t two{2, 1};
  PhPoint_t at3{30, 30};
  // 6 is the length of a data row, two pixels of three bytes, and the last argument is the length
  // of a mask row.
  EXPECT_EQ(PgDrawTImage(bgr, Pg_IMAGE_DIRECT_888, &at3, &two, 6, 0, mask, 1), 0);
  // Corners are inclusive, so the part is two pixels wide and one high. Its (1,1) is transparent
  // and its (2,1) is green, which lands at (41,30).
  PhRect_t part{{1, 1}, {2, 1}};
  PhPoint_t at4{40, 30};
  EXPECT_EQ(PgDrawPhImageRect(&at4, img, &part, 0), 0);
  ExpectPixels(c, {{30, 30, Pg_WHITE}, {31, 30, Pg_BLUE}, {40, 30, Pg_WHITE}, {41, 30, Pg_GREEN},
                   {42, 30, Pg_WHITE}, {40, 31, Pg_WHITE}},
               "masked raw data and image part");
  PhReleaseImage(img);
  // PhReleaseImage leaves the record itself to the caller, so it is freed separately.
  free(img);
}

TEST(Draw, BitmapsDrawSetBitsInTextColour) {
  Canvas c;
  // 0xF0 sets the left four pixels of the first row and 0x0F the right four of the second.
  uint8_t bits[2] = {0xF0, 0x0F};  // 8 x 2
  PhDim_t size{8, 2};
  PhPoint_t at{20, 20};
  PgSetTextColor(Pg_RED);
  PgSetFillColor(Pg_BLUE);
  ASSERT_EQ(PgDrawBitmap(bits, 0, &at, &size, 1, 0), 0);
  PhPoint_t at2{40, 20};
  // With Pg_BACK_FILL the clear bits are painted in the fill colour, so (44,20) is blue where the
  // first bitmap left (24,20) white.
  PgDrawBitmapCx(PhDCGetCurrent(), bits, Pg_BACK_FILL, &at2, &size, 1, 0);
  ExpectPixels(c, {{20, 20, Pg_RED}, {24, 20, Pg_WHITE}, {27, 21, Pg_RED}, {20, 21, Pg_WHITE},
                   {40, 20, Pg_RED}, {44, 20, Pg_BLUE}},
               "bitmap");
}

TEST(Draw, DashesDithersClipsAndTranslation) {
  Canvas c;
  unsigned char dash[] = {4, 4};
  PgSetStrokeDash(dash, 2, Pg_DASH_SCALE_1);
  // Dashes cover x 0 to 3 and 8 to 11 with a gap from 4 to 7, so 1 and 9 are black and 6 is white.
  PgDrawILine(0, 5, 40, 5);
  EXPECT_EQ(c.At(1, 5), Pg_BLACK);
  EXPECT_EQ(c.At(6, 5), Pg_WHITE);
  EXPECT_EQ(c.At(9, 5), Pg_BLACK);
  PgSetStrokeDash(dash, 2, 2 * Pg_DASH_SCALE_1);  // scaled to 8 on, 8 off
  PgDrawILine(0, 7, 40, 7);
  // x 6 was in a gap before; now the first dash runs from 0 to 7 and the gap from 8 to 15.
  EXPECT_EQ(c.At(6, 7), Pg_BLACK);
  EXPECT_EQ(c.At(12, 7), Pg_WHITE);
  PgSetStrokeDash(nullptr, 0, Pg_DASH_SCALE_1);

  PgSetFillDither(Pg_RED, Pg_BLUE, Pg_PAT_HALF);
  PgDrawIRect(0, 20, 7, 27, Pg_DRAW_FILL);
  // The half pattern alternates pixel by pixel: side neighbours differ and diagonal neighbours
  // match.
  EXPECT_NE(c.At(0, 20), c.At(1, 20));
  EXPECT_EQ(c.At(0, 20), c.At(1, 21));
  PgSetFillColor(Pg_GREEN);

  // The clip's corners are inclusive, so pixels 50 to 59 are painted and 49 and 60 are not.
  PhRect_t clip{{50, 50}, {59, 59}};
  PgSetUserClip(&clip);
  PgDrawIRect(40, 40, 70, 70, Pg_DRAW_FILL);
  PgSetUserClip(nullptr);
  ExpectPixels(c, {{50, 50, Pg_GREEN}, {59, 59, Pg_GREEN}, {49, 55, Pg_WHITE}, {60, 55, Pg_WHITE}},
               "user clip");

  PhRect_t outer{{80, 80}, {100, 100}}, inner{{90, 90}, {110, 110}};
  PgPushClip(&outer);
  // A pushed clip narrows the one below it. Only 90 to 100 is common to both: (85,85) is in the
  // outer clip alone and (105,105) in the inner alone.
  PgPushClip(&inner);
  PgDrawIRect(70, 70, 119, 119, Pg_DRAW_FILL);
  // Each push needs its own pop, or the drawing further down would still be clipped.
  PgPopClip();
  PgPopClip();
  ExpectPixels(c, {{95, 95, Pg_GREEN}, {85, 85, Pg_WHITE}, {105, 105, Pg_WHITE}}, "clip stack");

  // Drawing that the clip removes entirely is not a failure.
  PhRect_t left{{0, 0}, {5, 5}}, right{{50, 0}, {55, 5}};
  PgPushClip(&left);
  PgPushClip(&right);
  EXPECT_EQ(PgDrawIRect(0, 0, 60, 60, Pg_DRAW_FILL), 0);
  PgPopClip();
  PgPopClip();
  EXPECT_EQ(c.At(2, 2), Pg_WHITE);

  PhPoint_t t{5, 3};
  PgSetTranslation(&t, 0);
  // Pg_RELATIVE adds to the translation in force: (5,3) twice is (10,6), which puts the pixel
  // (0,100) at (10,106).
  PgSetTranslation(&t, Pg_RELATIVE);
  PhPoint_t p{0, 100};
  PgDrawPixel(&p);
  PhPoint_t zero{0, 0};
  PgSetTranslation(&zero, 0);
  EXPECT_EQ(c.At(10, 106), Pg_BLACK);
}

TEST(Draw, BevelBoxesShadeTheirEdges) {
  Canvas c;
  PgSetFillColor(Pg_LGREY);
  PhRect_t r{{10, 10}, {40, 30}};
  ASSERT_EQ(PgDrawBevelBox(&r, Pg_MGREY, 3, Pg_DRAW_FILL), 0);
  // The edges are 3 pixels wide, so row 11 is in the top edge (10 to 12) and row 29 in the bottom
  // one (28 to 30); (25,20) is plain fill.
  int top = Grey(c.At(20, 11)), bottom = Grey(c.At(20, 29)), inside = Grey(c.At(25, 20));
  EXPECT_GT(top, bottom);
  EXPECT_EQ(inside, 0xC0);
  PhRect_t r2{{50, 10}, {80, 30}};
  // Pg_BEVEL_SET swaps the shading, so the top edge is now the darker one.
  PgDrawBevelBox(&r2, Pg_MGREY, 3, Pg_DRAW_FILL | Pg_BEVEL_SET);
  EXPECT_LT(Grey(c.At(60, 11)), Grey(c.At(60, 29)));
  PhPoint_t round{6, 6};
  PhRect_t r3{{10, 50}, {60, 80}};
  EXPECT_EQ(PgDrawRoundBevelBox(&r3, &round, Pg_MGREY, 2, Pg_DRAW_FILL_STROKE), 0);
  EXPECT_EQ(c.At(10, 50), Pg_WHITE);  // the corner is rounded off
  EXPECT_EQ(c.At(35, 65), Pg_LGREY);
}

TEST(Draw, BezierThroughItsEndPoints) {
  Canvas c;
  PhPoint_t pts[] = {{10, 60}, {30, 10}, {70, 110}, {90, 60}};
  ASSERT_EQ(PgDrawBezier(pts, 4, Pg_DRAW_STROKE), 0);
  EXPECT_EQ(c.At(10, 60), Pg_BLACK);
  EXPECT_EQ(c.At(90, 60), Pg_BLACK);
  // Half way along, x is (10 + 3*30 + 3*70 + 90) / 8 = 50 and y is (60 + 3*10 + 3*110 + 60) / 8 =
  // 60.
  EXPECT_EQ(c.At(50, 60), Pg_BLACK);  // symmetric curve crosses the middle
  EXPECT_EQ(c.At(50, 20), Pg_WHITE);
}

TEST(Draw, MemoryContextsFlushIntoEachImageType) {
  // Black and white must come back exactly from each of these types, so no tolerance is needed.
  for (int type : {Pg_IMAGE_DIRECT_888, Pg_IMAGE_DIRECT_8888, Pg_IMAGE_PALETTE_BYTE,
                   Pg_IMAGE_DIRECT_565, Pg_IMAGE_GRADIENT_BYTE}) {
    Canvas c(type, 16, 8);
    PgSetFillColor(Pg_WHITE);
    PgDrawIRect(0, 0, 7, 7, Pg_DRAW_FILL);
    PgSetFillColor(Pg_BLACK);
    PgDrawIRect(8, 0, 15, 7, Pg_DRAW_FILL);
    EXPECT_EQ(c.At(3, 3), Pg_WHITE) << type;
    EXPECT_EQ(c.At(12, 3), Pg_BLACK) << type;
    EXPECT_EQ(c.image().bpl, PiImageBpl(type, 16)) << type;
  }
  // Stopping restores the context that was current before.
  PhDrawContext_t* before = PhDCGetCurrent();
  {
    // Lives only in this block: its destructor stops the context, which is what the check after
    // the block relies on.
    Canvas c;
    EXPECT_EQ(c.previous(), before);
    EXPECT_NE(PhDCGetCurrent(), before);
  }
  EXPECT_EQ(PhDCGetCurrent(), before);
  // Nothing to draw on: the calls report it.
  EXPECT_EQ(PgDrawIRect(0, 0, 1, 1, Pg_DRAW_FILL), -1);
}

TEST(Draw, RepaintsNestAndRestoreTheState) {
  gui_ensure_app();
  QImage target(20, 20, QImage::Format_RGB32);
  target.fill(Qt::white);
  QPainter painter(&target);
  painter.translate(5, 5);  // the widget's place in its window
  PgSetStrokeColor(Pg_GREEN);
  gui_draw_begin(&painter, QRect(0, 0, 10, 10));
  PgSetFillColor(Pg_RED);
  // The clip (0,0) to (9,9) moved by the painter's (5,5) is 5 to 14 in the image, so (14,14) is
  // red while (4,4) and (15,15) stay white.
  PgDrawIRect(-5, -5, 14, 14, Pg_DRAW_FILL);  // limited to the clip
  EXPECT_EQ(PgGetStrokeColor(), Pg_GREEN);     // state carried into the repaint
  PgSetStrokeColor(Pg_BLUE);
  // Ends the repaint and brings back the state from before it; the blue stroke set inside is
  // dropped.
  gui_draw_end();
  // A Qt image can have one active painter at a time, so this one ends before the next begins on
  // the same target.
  painter.end();
  EXPECT_EQ(PgGetStrokeColor(), Pg_GREEN);
  EXPECT_EQ(QColor(target.pixel(5, 5)), QColor(Qt::red));
  EXPECT_EQ(QColor(target.pixel(14, 14)), QColor(Qt::red));
  EXPECT_EQ(QColor(target.pixel(15, 15)), QColor(Qt::white));
  EXPECT_EQ(QColor(target.pixel(4, 4)), QColor(Qt::white));

  // The painter's own clip holds as well.
  QPainter clipped(&target);
  // Narrower than the area given to gui_draw_begin, so the fill reaches (2,2) but not (3,3).
  clipped.setClipRect(QRect(0, 0, 3, 3));
  gui_draw_begin(&clipped, QRect(0, 0, 20, 20));
  PgSetFillColor(Pg_BLUE);
  EXPECT_EQ(PgDrawIRect(0, 0, 19, 19, Pg_DRAW_FILL), 0);
  gui_draw_end();
  clipped.end();
  EXPECT_EQ(QColor(target.pixel(2, 2)), QColor(Qt::blue));
  EXPECT_EQ(QColor(target.pixel(3, 3)), QColor(Qt::white));
}

namespace {
QImage* g_surface = nullptr;
unsigned long g_changed_rid = 0;
QRect g_changed_area;
// Region 7 alone has a surface; the null for other numbers makes the drawing call return -1.
QImage* SurfaceOf(unsigned long rid) { return rid == 7 ? g_surface : nullptr; }
void Changed(unsigned long rid, const QRect& area) {
  g_changed_rid = rid;
  g_changed_area = area;
}
}  // namespace

TEST(Draw, DrawingOutsideARepaintGoesToTheRegionSurface) {
  gui_ensure_app();
  QImage surface(30, 30, QImage::Format_RGB32);
  surface.fill(Qt::white);
  g_surface = &surface;
  // The hooks are shared by the whole layer, so they are kept here and put back at the end. The
  // changed set starts as a copy, which leaves the other hooks as they were.
  GuiDrawHooks saved = gui_draw_hooks();
  GuiDrawHooks hooks = saved;
  hooks.region_surface = SurfaceOf;
  hooks.region_changed = Changed;
  gui_set_draw_hooks(hooks);
  PhRid_t old = PgSetRegion(7);
  PgSetFillColor(Pg_BLUE);
  EXPECT_EQ(PgDrawIRect(2, 2, 5, 5, Pg_DRAW_FILL), 0);
  // The report to Changed is looked at only after the flush.
  PgFlush();
  EXPECT_EQ(g_changed_rid, 7u);
  EXPECT_TRUE(g_changed_area.contains(QPoint(3, 3)));
  EXPECT_EQ(QColor(surface.pixel(3, 3)), QColor(Qt::blue));
  PgSetRegion(99);  // unknown region: nothing drawn
  EXPECT_EQ(PgDrawIRect(2, 2, 5, 5, Pg_DRAW_FILL), -1);
  PgSetRegion(old);
  // Put back while surface still exists, so that no later drawing can reach it through the hook.
  gui_set_draw_hooks(saved);
  g_surface = nullptr;
}

// The layer keeps what it set on a painter between primitives; these draw where a kept
// state that went stale would put the pixels elsewhere.
TEST(Draw, KeptStateFollowsContextsRestartsAndChangedInputs) {
  Canvas a;
  PhRect_t clip{{0, 0}, {29, 29}};
  PhPoint_t shift{10, 10};
  // Set before the clip is pushed, because the clip is placed by the translation in force.
  PgSetTranslation(&shift, 0);
  PgPushClip(&clip);  // (10,10)..(39,39) in the image
  PgSetFillColor(Pg_RED);
  PgDrawIRect(0, 0, 5, 5, Pg_DRAW_FILL);
  {
    // Another context in between: its own translation and clip, none here.
    Canvas b;
    PgSetFillColor(Pg_BLUE);
    PgDrawIRect(0, 0, 5, 5, Pg_DRAW_FILL);
    EXPECT_EQ(b.At(0, 0), Pg_BLUE);
    // Switches to the first context while b is still started. Its own shift and clip apply again:
    // 20 to 40 becomes 30 to 50, cut at 39, and b stays white at (30,2).
    PhDCSetCurrent(PmMemDrawContext(a.mc()));
    PgSetFillColor(Pg_GREEN);
    PgDrawIRect(20, 0, 40, 5, Pg_DRAW_FILL);
    EXPECT_EQ(b.At(30, 2), Pg_WHITE);
    // Makes b current again before its destructor stops it.
    PhDCSetCurrent(PmMemDrawContext(b.mc()));
  }
  // Stopped and started again: the painter starts afresh, the context's state stays.
  PmMemStop(a.mc());
  PmMemStart(a.mc());
  PgSetFillColor(Pg_YELLOW);
  // No translation or clip is set again after the restart, so yellow at (10,30) shows that the
  // shift was kept.
  PgDrawIRect(0, 20, 5, 25, Pg_DRAW_FILL);
  PgPopClip();
  PhPoint_t zero{0, 0};
  PgSetTranslation(&zero, 0);
  ExpectPixels(a,
               {{10, 10, Pg_RED}, {0, 0, Pg_WHITE}, {30, 12, Pg_GREEN}, {39, 12, Pg_GREEN},
                {40, 12, Pg_WHITE}, {10, 30, Pg_YELLOW}, {0, 20, Pg_WHITE}},
               "translation and clip across contexts");

  // Pens, dithers and fonts follow every change.
  PgSetStrokeColor(Pg_RED);
  PgDrawILine(50, 50, 60, 50);
  PgSetStrokeColor(Pg_BLUE);
  PgDrawILine(50, 52, 60, 52);
  PgSetStrokeWidth(3);
  // A width of 3 is centred on row 56 and covers rows 55 to 57.
  PgDrawILine(50, 56, 60, 56);
  PgSetStrokeWidth(1);
  PgSetFillDither(Pg_RED, Pg_BLUE, Pg_PAT_HALF);
  PgDrawIRect(70, 50, 77, 57, Pg_DRAW_FILL);
  // Same colours with another pattern: whole rows alternate, so (80,50) and (81,50) are both red
  // and (80,51) is blue.
  PgSetFillDither(Pg_RED, Pg_BLUE, Pg_PAT_HORIZ);
  PgDrawIRect(80, 50, 87, 57, Pg_DRAW_FILL);
  ExpectPixels(a,
               {{55, 50, Pg_RED}, {55, 52, Pg_BLUE}, {55, 55, Pg_BLUE}, {55, 57, Pg_BLUE},
                {70, 50, Pg_RED}, {71, 50, Pg_BLUE}, {80, 50, Pg_RED}, {81, 50, Pg_RED},
                {80, 51, Pg_BLUE}},
               "pens and dithers");
  // Returns to the first font at the end, so that going back is checked as well as going on.
  for (const char* font : {"helv10", "helv14b", "helv10"}) {
    PgSetFont(font);
    PgSetFillColor(Pg_CYAN);
    PgDrawIRect(0, 90, 119, 119, Pg_DRAW_FILL);
    PgSetFillColor(Pg_YELLOW);
    PhPoint_t end{110, 105};
    PgDrawText("12.5", -1, &end, Pg_TEXT_RIGHT | Pg_BACK_FILL);
    // The text fills the columns 110 - w to 109. A font left over from the round before would have
    // another width and move the left edge.
    int w = PfTextWidth(font, "12.5", -1);
    ASSERT_GT(w, 0);
    EXPECT_EQ(a.At(110 - w, 105), Pg_YELLOW) << font;
    EXPECT_EQ(a.At(109 - w, 105), Pg_CYAN) << font;
  }
  // The last argument limits the length, so 2 measures only "12".
  EXPECT_LT(PfTextWidth("helv10", "12.5", 2), PfTextWidth("helv10", "12.5", -1));
}

TEST(Draw, ImagesChangedInPlaceAreDrawnAsTheyAreNow) {
  Canvas c;
  PhImage_t* img = PhCreateImage(nullptr, 4, 4, Pg_IMAGE_DIRECT_888, nullptr, 0, 0);
  ASSERT_NE(img, nullptr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) PiSetPixelRGB(img, x, y, Pg_RED);
  PhPoint_t at{10, 10};
  // Drawn once before any change, so that a copy kept from this call would show up as stale pixels
  // in the later ones.
  PgDrawPhImage(&at, img, 0);
  PiSetPixelRGB(img, 0, 0, Pg_BLUE);
  PhPoint_t at2{20, 10};
  PgDrawPhImage(&at2, img, 0);
  ASSERT_EQ(PhMakeTransBitmap(img, Pg_BLUE), 0);
  PhPoint_t at3{30, 10};
  PgDrawPhImage(&at3, img, 0);
  // 0x7F ^ 0x40 is 0x3F, which clears the two highest mask bits, those of the first two pixels.
  // The mask is written directly, so no library call announces the change.
  img->mask_bm[0] &= 0x7F ^ 0x40;  // the second pixel too
  PhPoint_t at4{40, 10};
  PgDrawPhImage(&at4, img, 0);
  ExpectPixels(c,
               {{10, 10, Pg_RED}, {20, 10, Pg_BLUE}, {21, 10, Pg_RED}, {30, 10, Pg_WHITE},
                {31, 10, Pg_RED}, {40, 10, Pg_WHITE}, {41, 10, Pg_WHITE}, {42, 10, Pg_RED}},
               "image changed in place");
  PhReleaseImage(img);
  free(img);
}

TEST(Draw, PicturesKeepWhatWasDrawnAndDrawItAgainWithinTheClip) {
  // A filled square with a line and a text, drawn straight and as a picture: the same pixels.
  auto scene = [] {
    // The scene sets the colours and the font it uses, so it comes out the same on either canvas.
    PgSetFillColor(0x3080C0);
    PgSetStrokeColor(Pg_RED);
    PgDrawIRect(20, 30, 60, 70, Pg_DRAW_FILL_STROKE);
    PgDrawILine(10, 90, 100, 90);
    PgSetFont("helv12");
    PgSetTextColor(Pg_BLACK);
    const PhPoint_t at{25, 50};
    PgDrawText("Pump", -1, &at, 0);
  };
  Canvas straight, pictured;
  // pictured was made last and is the current one; it is stopped and straight started so that the
  // scene lands there.
  PmMemStop(pictured.mc());
  PmMemStart(straight.mc());
  scene();
  PmMemStart(pictured.mc());
  const PhRect_t area{{0, 0}, {119, 119}};
  // Until PgPictureEnd the drawing goes into the picture and not into the canvas.
  PgPicture_t* picture = PgPictureBegin(&area);
  ASSERT_NE(picture, nullptr);
  scene();
  PgPictureEnd(picture);
  // Only the part drawn on is kept.
  const PhRect_t kept = PgPictureArea(picture);
  // The line gives x 10 to 100 and the bottom row 90, the square gives the top row 30, and the
  // text lies inside the square.
  EXPECT_EQ(kept.ul.x, 10);
  EXPECT_EQ(kept.ul.y, 30);
  EXPECT_EQ(kept.lr.x, 100);
  EXPECT_EQ(kept.lr.y, 90);
  // Nothing was drawn into the canvas meanwhile; the picture drawn is the scene, pixel for
  // pixel, and the canvas stays white where the picture holds nothing.
  EXPECT_EQ(pictured.At(40, 50), Pg_WHITE);
  ASSERT_EQ(PgPictureDraw(picture), 0);
  // Stops at the first pixel that differs, since a shifted picture could otherwise report
  // thousands.
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x)
      ASSERT_EQ(pictured.At(x, y), straight.At(x, y)) << x << "," << y;
  // Drawn again within a clip: only the clipped part changes.
  PgSetFillColor(Pg_WHITE);
  // Wipes the first drawing, so that colour found afterwards can only come from the clipped one.
  PgDrawIRect(0, 0, 119, 119, Pg_DRAW_FILL);
  const PhRect_t clip{{0, 0}, {40, 119}};
  PgSetUserClip(&clip);
  PgPictureDraw(picture);
  PgSetUserClip(nullptr);
  EXPECT_EQ(pictured.At(30, 60), 0x3080C0u);
  EXPECT_EQ(pictured.At(50, 60), Pg_WHITE);
  PgPictureRelease(picture);
  // An empty area or one beyond 4096 pixels makes no picture.
  const PhRect_t empty{{10, 10}, {9, 10}}, huge{{0, 0}, {5000, 10}};
  // With inclusive corners, a right edge of 9 and a left edge of 10 give a width of 0; the huge
  // area is 5001 wide.
  EXPECT_EQ(PgPictureBegin(&empty), nullptr);
  EXPECT_EQ(PgPictureBegin(&huge), nullptr);
}
