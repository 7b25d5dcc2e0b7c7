// Extents of every object type and of groups, the rectangle tests and the grid.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/codepage.h"
#include "gob_fixture.h"
#include "mimic/objects/extent.h"
#include "platform/gui/fonts.h"
#include "platform/gui/image.h"
#include "toolkit/qvsymbol.h"

using namespace gobtest;

namespace {

// Takes ownership of the object. The extent is copied before FreeGob, so a test can build, measure
// and release an object in one expression. The object must not be used afterwards.
PhRect_t ExtentOf(Gob* gob) {
  PhRect_t extent = gob->extent;
  FreeGob(gob);
  return extent;
}

// A private symbol record of the size, as a load gives it.
QvSymbol* FakeSymbol(int w, int h) {
  // calloc leaves the fields that are not set below at zero, so the record carries only a size, an
  // image and the flag for its form.
  QvSymbol* symbol = static_cast<QvSymbol*>(calloc(1, sizeof(QvSymbol)));
  symbol->size = PhDim_t{static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
  symbol->image = PhCreateImage(nullptr, static_cast<short>(w), static_cast<short>(h),
                                Pg_IMAGE_DIRECT_888, nullptr, 0, 0);
  symbol->forms = QV_SYMBOL_IMAGE;
  return symbol;
}

// Builds an image object and measures it. The symbol has to be attached before SetGobExtent,
// because an image object without one keeps its old extent.
Gob* Image(int ax, int ay, uint16_t flags, QvSymbol* symbol) {
  Gob* gob = AllocGob(GT_Image);
  GobImage(gob)->anchor = PhPoint_t{static_cast<short>(ax), static_cast<short>(ay)};
  GobImage(gob)->image_flags = flags;
  gob->symbol = symbol;
  SetGobExtent(gob);
  return gob;
}

}  // namespace

// An outline widens the box by the line width on every side: the line from 10,20 to 30,20 with
// width 1 gives 9,19 to 31,21. With width 0 a flat line would have no height, so only its lower
// edge moves by one, to 21; an upright line gains a column in the same way.
TEST(GobExtent, LinesBoxesAndPointArrays) {
  struct Case {
    const char* what;
    std::function<Gob*()> make;
    PhRect_t expected;
  } cases[] = {
      {"line of width 1", [] { return Box(GT_Line, 10, 20, 30, 20, 1); }, Rect(9, 19, 31, 21)},
      {"line of width 0 grows to 1", [] { return Box(GT_Line, 10, 20, 30, 20, 0); },
       Rect(10, 20, 30, 21)},
      {"upright line of width 0", [] { return Box(GT_Line, 5, 9, 5, 5, 0); }, Rect(5, 5, 6, 9)},
      {"rectangle corners in any order", [] { return Box(GT_Rect, 30, 40, 10, 5, 2); },
       Rect(8, 3, 32, 42)},
      {"ellipse", [] { return Box(GT_Ellipse, 0, 0, 10, 10, 1); }, Rect(-1, -1, 11, 11)},
      {"bevel depth", [] { return Box(GT_Bevel, 0, 0, 10, 10, 3); }, Rect(-3, -3, 13, 13)},
      {"polygon (the extra point not counted)",
       [] {
         Gob* gob = Poly(GT_Poly, {{5, 5}, {20, 2}, {8, 30}}, 1);
         // Three points were given, so index 3 is the extra one. Placed at 100,100 it would
         // stretch the extent far beyond 21,31 if it were counted. The object is measured again
         // after the change.
         gob->points[3] = PhPoint_t{100, 100};
         SetGobExtent(gob);
         return gob;
       },
       Rect(4, 1, 21, 31)},
      {"pipe of half width 3", [] { return Poly(GT_Pipe, {{10, 10}, {50, 10}}, 3); },
       Rect(7, 7, 53, 13)},
      {"Bezier", [] { return Poly(GT_Bezier, {{0, 0}, {10, 40}, {30, 0}, {40, 40}}, 0); },
       Rect(0, 0, 40, 40)},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(ExtentOf(c.make())), Str(c.expected)) << c.what;

  // A point array without points keeps its extent.
  Gob* empty = AllocGob(GT_Poly);
  // A recognisable extent is set beforehand, so that a recalculation from no points would show as
  // a changed rectangle.
  empty->extent = Rect(1, 2, 3, 4);
  SetGobExtent(empty);
  EXPECT_EQ(Str(ExtentOf(empty)), Str(Rect(1, 2, 3, 4)));
}

// Angles count 16384 units to the quarter turn and run anticlockwise on the screen, where y grows
// downwards. The point 130,60 lies 30 right of and 40 above the centre: radius 50 and about 53
// degrees, expected as 9671. A point on an axis belongs to the quadrant that begins there, and the
// centre itself counts as quadrant 3 with radius 0.
TEST(GobExtent, ArcGeometry) {
  struct Case {
    PhPoint_t point;
    int quadrant;
    int32_t angle;
    int radius;
  } cases[] = {
      {{150, 100}, 0, 0, 50},     {{130, 60}, 0, 9671, 50},   {{100, 50}, 1, 16384, 50},
      {{70, 60}, 1, 16384 + 6711, 50}, {{50, 100}, 2, 32768, 50}, {{60, 130}, 2, 32768 + 6711, 50},
      {{100, 150}, 3, 49152, 50}, {{130, 140}, 3, 49152 + 6711, 50}, {{100, 100}, 3, 49152, 0},
  };
  const PhPoint_t centre{100, 100};
  for (const Case& c : cases) {
    // Starts at a value that no case expects, so a radius that GetArcAngle failed to write would
    // be noticed.
    int radius = -1;
    EXPECT_EQ(GetQuadrant(centre, c.point), c.quadrant) << c.point.x << "," << c.point.y;
    EXPECT_EQ(GetArcAngle(centre, c.point, &radius), c.angle) << c.point.x << "," << c.point.y;
    EXPECT_EQ(radius, c.radius) << c.point.x << "," << c.point.y;
  }
  // The start point is kept within the radius the end point gives.
  GobArcData arc{};
  // The end point lies 50 above the centre, which makes the radius 50. The start is 70 right and
  // 80 above, and each offset is limited to 50 by itself. The result is 150,50, a corner of the
  // circle's box and not a point on the circle.
  arc.centre = centre, arc.start = PhPoint_t{170, 20}, arc.end = PhPoint_t{100, 50};
  UpdateArcGeometry(&arc);
  EXPECT_EQ(arc.radius.x, 50);
  EXPECT_EQ(arc.radius.y, 50);
  EXPECT_EQ(arc.start.x, 150);
  EXPECT_EQ(arc.start.y, 50);
  EXPECT_EQ(+arc.end_angle, 16384);
}

// The arc runs anticlockwise from start to end on a circle of radius 50 round 100,100. Inside one
// quadrant the extent spans the two points and the centre, hence 100,60 to 150,100. Once several
// quadrants are touched, each counts with its whole quarter of the box: from quadrant 0 to 1 gives
// the full upper half, although both points lie at y 60.
TEST(GobExtent, ArcsByQuadrants) {
  struct Case {
    const char* what;
    PhPoint_t start, end;
    PhRect_t expected;
  } cases[] = {
      {"start on end: the circle", {150, 100}, {150, 100}, Rect(50, 50, 150, 150)},
      {"within one quadrant", {150, 100}, {130, 60}, Rect(100, 60, 150, 100)},
      {"one quadrant the long way round", {130, 60}, {150, 100}, Rect(50, 50, 150, 150)},
      {"quadrants 0 to 1", {130, 60}, {70, 60}, Rect(50, 50, 150, 100)},
      {"quadrants 1 to 2", {70, 60}, {60, 130}, Rect(50, 50, 100, 150)},
      {"quadrants 2 to 3", {60, 130}, {130, 140}, Rect(50, 100, 150, 150)},
      {"quadrants 3 to 0", {130, 140}, {130, 60}, Rect(100, 50, 150, 150)},
      {"quadrants 0 to 2", {130, 60}, {60, 130}, Rect(50, 50, 150, 150)},
  };
  for (const Case& c : cases) {
    // Arc, chord and pie share one expected rectangle, so the centre is included even for shapes
    // that do not draw to it.
    for (int type : {GT_Arc, GT_Chord, GT_Pie}) {
      Gob* gob = Arc(type, PhPoint_t{100, 100}, c.start, c.end);
      EXPECT_EQ(Str(ExtentOf(gob)), Str(c.expected)) << c.what;
    }
  }
}

// The circle has radius 50 and the characters are 6 wide. With ticks inside, the box grows by one
// character width to 56 round the centre, 44 to 156. With ticks outside it grows by 54, nine
// character widths, giving -4 to 204.
TEST(GobExtent, DialsWidenByTheirLabels) {
  for (bool outside : {false, true}) {
    Gob* gob = AllocGob(GT_Dial);
    GobDialData* dial = GobDial(gob);
    dial->arc.centre = PhPoint_t{100, 100};
    dial->arc.start = dial->arc.end = PhPoint_t{150, 100};
    dial->char_width = 6;
    dial->flags = outside ? uint32_t{DIAL_TICKS_OUTSIDE} : 0u;
    // Derives the radius from the end point. The dial's data is filled in by hand here, so this
    // has to come before the extent is measured.
    UpdateArcGeometry(&dial->arc);
    SetGobExtent(gob);
    EXPECT_EQ(Str(ExtentOf(gob)), Str(outside ? Rect(-4, -4, 204, 204) : Rect(44, 44, 156, 156)));
  }
}

TEST(GobExtent, ExtremeSizesStayAtTheCoordinateEdges) {
  // Sizes from a damaged file: the extent reaches the edges of the coordinate range rather
  // than wrapping round.
  Gob* line = Box(GT_Line, 32000, 0, 32767, 0, 32767);
  // On the left 32000 - 32767 gives -767, which fits and is kept. On the right 32767 + 32767 would
  // be 65534, so that edge stops at 32767.
  EXPECT_EQ(Str(line->extent), Str(Rect(-767, -32767, 32767, 32767)));
  Gob* button = Text("Pump", 100, 100, TEXT_BUTTON | TEXT_FIXED_SIZE);
  GobText(button)->rect = Rect(100, 100, 140, 120);
  // Border and margin together already exceed a signed 32-bit integer, so the sum must not wrap
  // before it is limited to the coordinate range.
  GobText(button)->border = 2, GobText(button)->margin = 0x7FFFFFFF;
  SetGobExtent(button);
  EXPECT_EQ(button->extent.ul.x, -32768);
  EXPECT_EQ(button->extent.lr.x, 32767);
  Gob* dial = AllocGob(GT_Dial);
  GobDial(dial)->arc.centre = PhPoint_t{100, 100};
  GobDial(dial)->arc.start = GobDial(dial)->arc.end = PhPoint_t{150, 100};
  GobDial(dial)->char_width = 0x7FFFFFFF;
  GobDial(dial)->flags = DIAL_TICKS_OUTSIDE;
  UpdateArcGeometry(&GobDial(dial)->arc);
  SetGobExtent(dial);
  EXPECT_EQ(Str(dial->extent), Str(Rect(-32768, -32768, 32767, 32767)));
  for (Gob* gob : {line, button, dial}) FreeGob(gob);
}

// A bare bar grows by 1 at the left and top and by 3 at the right and bottom. Bands add 8, two
// band widths: the lower edge goes from 42 to 50. A vertical scale adds 27 at its side, so bands
// and scale on the right give 72 + 27 + 8 = 107. The scale also lengthens the bar's long axis,
// from 9..112 to 3..118 when vertical.
TEST(GobExtent, BarsWithAndWithoutScaleAndBands) {
  struct Case {
    const char* what;
    PhRect_t box;
    uint32_t flags;
    PhRect_t expected;
  } cases[] = {
      {"bare horizontal", Rect(10, 20, 109, 39), BAR_HORIZONTAL | BAR_NO_BANDS | BAR_NO_SCALE,
       Rect(9, 19, 112, 42)},
      {"horizontal, bands and scale above", Rect(109, 39, 10, 20), BAR_HORIZONTAL,
       Rect(-1, -8, 124, 42)},
      {"horizontal, scale below, no bands", Rect(10, 20, 109, 39),
       BAR_HORIZONTAL | BAR_NO_BANDS | BAR_SCALE_AFTER, Rect(-1, 19, 124, 63)},
      {"horizontal, bands below, no scale", Rect(10, 20, 109, 39),
       BAR_HORIZONTAL | BAR_NO_SCALE | BAR_SCALE_AFTER, Rect(9, 19, 112, 50)},
      {"vertical, bands and scale right", Rect(50, 10, 69, 109), BAR_SCALE_AFTER,
       Rect(49, 3, 107, 118)},
      {"vertical, scale left, no bands", Rect(50, 10, 69, 109), BAR_NO_BANDS,
       Rect(22, 3, 72, 118)},
      {"near the origin", Rect(0, 0, 19, 99), BAR_NO_BANDS | BAR_NO_SCALE, Rect(1, 1, 22, 102)},
  };
  // The second case passes its corners swapped and still expects an ordinary rectangle. In the
  // last one the box starts at 0,0, and the left top comes out as 1,1 instead of -1,-1, while the
  // right bottom keeps its usual 3. Scales and bands may still push an extent below zero.
  for (const Case& c : cases) {
    Gob* gob = AllocGob(GT_Bar);
    GobBarData* bar = GobBar(gob);
    bar->box.x1 = c.box.ul.x, bar->box.y1 = c.box.ul.y;
    bar->box.x2 = c.box.lr.x, bar->box.y2 = c.box.lr.y;
    bar->flags = c.flags;
    bar->line_height = 12, bar->char_width = 6, bar->tick_length = 6, bar->label_width = 3;
    bar->band_width = 4;
    SetGobExtent(gob);
    EXPECT_EQ(Str(ExtentOf(gob)), Str(c.expected)) << c.what;
  }
}

TEST(GobExtent, TextsAligned) {
  PhRect_t e;
  PhPoint_t pos{100, 50};
  ASSERT_NE(PfExtentText(&e, &pos, "helv12", "Abc", -1), nullptr);
  // The expected sizes are measured from the font at run time, so the cases hold whatever its
  // metrics are. The measured top is relative to a baseline, therefore only the height is used and
  // the top is set to the text's own y of 50.
  const int w = e.lr.x - e.ul.x, h = e.lr.y - e.ul.y;
  const PhRect_t top_left = Rect(e.ul.x, 50, e.lr.x, 50 + h);
  auto moved = [&](int dx, int dy) {
    return Rect(top_left.ul.x + dx, top_left.ul.y + dy, top_left.lr.x + dx, top_left.lr.y + dy);
  };
  // Centring moves the text by half its size plus one, with the half rounded down: a width of 21
  // would move it by 11. A button adds 5 on each side, which is border 2, margin 2 and 1 more.
  struct Case {
    const char* what;
    uint32_t flags;
    PhRect_t expected;
  } cases[] = {
      {"no alignment: left and top", 0, moved(0, 0)},
      {"left top", TEXT_LEFT | TEXT_TOP, moved(0, 0)},
      {"middle", TEXT_MIDDLE, moved(0, -(h / 2 + 1))},
      {"bottom: its bottom at the position", TEXT_BOTTOM, moved(0, -h)},
      {"right", TEXT_RIGHT, moved(-w, 0)},
      {"centre", TEXT_CENTRE, moved(-(w / 2 + 1), 0)},
      {"centre middle", TEXT_CENTRE | TEXT_MIDDLE, moved(-(w / 2 + 1), -(h / 2 + 1))},
      {"button", TEXT_BUTTON,
       Rect(top_left.ul.x - 5, top_left.ul.y - 5, top_left.lr.x + 5, top_left.lr.y + 5)},
      {"fixed size", TEXT_FIXED_SIZE, Rect(e.ul.x, 50, e.ul.x + 39, 69)},
      {"fixed-size button: the stored rectangle", TEXT_FIXED_SIZE | TEXT_BUTTON,
       Rect(5, 10, 54, 29)},
  };
  for (const Case& c : cases) {
    Gob* gob = Text("Abc", 100, 50, c.flags);
    // Matters only to the fixed-size cases. A plain text takes just the size, 39 by 19, and puts
    // it at its own position, so the bottom is 50 + 19 = 69. A button takes the position too and
    // widens it by 5 to the left and right, but not upwards or downwards.
    GobText(gob)->rect = Rect(10, 10, 49, 29);
    GobText(gob)->border = 2, GobText(gob)->margin = 2;
    SetGobExtent(gob);
    EXPECT_EQ(Str(ExtentOf(gob)), Str(c.expected)) << c.what;
  }
}

TEST(GobExtent, TextsTurnedAndMeasuredInTheirCodePage) {
  // A quarter-turned plain text stands upright; a shadowed one is drawn unturned.
  Gob* plain = Text("Wide text", 10, 10);
  SetGobExtent(plain);
  PhRect_t flat = plain->extent;
  GobText(plain)->rotation = 1;
  // The turn keeps the left top corner and exchanges width and height.
  SetGobExtent(plain);
  EXPECT_EQ(Str(plain->extent), Str(Rect(flat.ul.x, flat.ul.y, flat.ul.x + (flat.lr.y - flat.ul.y),
                                         flat.ul.y + (flat.lr.x - flat.ul.x))));
  // The rotation is still 1 here, so the flat extent expected next shows that the shadow flag
  // overrides it.
  GobText(plain)->text_flags |= TEXT_SHADOWED;
  SetGobExtent(plain);
  EXPECT_EQ(Str(ExtentOf(plain)), Str(flat));

  // Stored texts are CP866: they measure as the letters they stand for.
  const char* utf8 = "Насос 1";
  char cp866[32];
  // The five Cyrillic letters take two bytes each in UTF-8 and one in CP866, so 12 bytes become 7.
  // Measuring the stored bytes without converting them back would give the width of other
  // characters.
  unc_to_cp866(utf8, cp866, sizeof cp866);
  Gob* russian = Text(cp866, 0, 20, 0, "helv14");
  SetGobExtent(russian);
  PhRect_t e;
  PhPoint_t pos{0, 20};
  ASSERT_NE(PfExtentText(&e, &pos, "helv14", utf8, -1), nullptr);
  EXPECT_EQ(russian->extent.lr.x - russian->extent.ul.x, e.lr.x - e.ul.x);
  FreeGob(russian);

  // No font name: the default font.
  Gob* unnamed = Text("Abc", 0, 20);
  // The name is heap memory, so it is released before the pointer is cleared. The length is reset
  // as well, to keep the two in agreement.
  free(unnamed->font);
  unnamed->font = nullptr;
  GobText(unnamed)->font_length = 0;
  SetGobExtent(unnamed);
  ASSERT_NE(PfExtentText(&e, &pos, "helv12", "Abc", -1), nullptr);
  EXPECT_EQ(unnamed->extent.lr.x - unnamed->extent.ul.x, e.lr.x - e.ul.x);
  FreeGob(unnamed);
}

// The symbol is 20 by 20. Left and top alignment count inclusively, 30 to 49, while the other
// alignments subtract the whole or half size and span 40 to 60. Right bottom at 5,5 would start at
// -15,-15 and is turned to the other side of the anchor. At 5,40 only x would be negative, and
// there the alignment is kept.
TEST(GobExtent, ImagesAtTheirAnchors) {
  struct Case {
    const char* what;
    int ax, ay;
    uint16_t flags;
    PhRect_t expected;
  } cases[] = {
      {"left top", 30, 30, IMAGE_LEFT | IMAGE_TOP, Rect(30, 30, 49, 49)},
      {"no alignment: left top", 30, 30, 0, Rect(30, 30, 49, 49)},
      {"right bottom near the origin: below and right instead", 5, 5, IMAGE_RIGHT | IMAGE_BOTTOM,
       Rect(5, 5, 24, 24)},
      {"right bottom", 5, 40, IMAGE_RIGHT | IMAGE_BOTTOM, Rect(-15, 20, 5, 40)},
      {"centre middle", 50, 50, IMAGE_CENTRE | IMAGE_MIDDLE, Rect(40, 40, 60, 60)},
  };
  for (const Case& c : cases) {
    Gob* gob = Image(c.ax, c.ay, c.flags, FakeSymbol(20, 20));
    EXPECT_EQ(Str(gob->extent), Str(c.expected)) << c.what;
    EXPECT_EQ(Str(GobImage(gob)->rect), Str(c.expected)) << c.what;
    // Measuring also writes to the object: missing alignment flags are replaced by left and top,
    // so later readers find them explicit.
    if (c.flags == 0) {
      EXPECT_EQ(+GobImage(gob)->image_flags, IMAGE_LEFT | IMAGE_TOP);
    }
    FreeGob(gob);
  }
  // Without a symbol nothing changes.
  Gob* unloaded = AllocGob(GT_Image);
  unloaded->extent = Rect(1, 2, 3, 4);
  SetGobExtent(unloaded);
  EXPECT_EQ(Str(ExtentOf(unloaded)), Str(Rect(1, 2, 3, 4)));
}

TEST(GobExtent, GroupsUniteTheirMembers) {
  // S [ r1  S2 [ r2 ] E2 ] E: the nested markers are neither recomputed nor counted.
  Drawing d;
  Gob* s = d.Add(Marker(GT_GroupStart));
  d.Add(Box(GT_Rect, 10, 10, 20, 20, 0, 1));
  Gob* s2 = d.Add(Marker(GT_GroupStart, 1));
  d.Add(Box(GT_Rect, 50, 5, 60, 15, 0, 2));
  Gob* e2 = d.Add(Marker(GT_GroupEnd, 1));
  Gob* e = d.Add(Marker(GT_GroupEnd));
  // These rectangles lie far outside both boxes. Counting either nested marker would pull the left
  // top of the union down to -100,-100.
  s2->extent = e2->extent = Rect(-100, -100, -90, -90);
  SetGobExtent(e);
  EXPECT_EQ(Str(e->extent), Str(Rect(10, 5, 60, 20)));
  EXPECT_EQ(Str(s->extent), Str(Rect(10, 5, 60, 20)));
  EXPECT_EQ(Str(s2->extent), Str(Rect(-100, -100, -90, -90)));
  // Both markers are cleared, and the second measurement begins at the start marker. It must reach
  // the end marker in the other direction and give the same union.
  s->extent = Rect(0, 0, 0, 0);
  e->extent = Rect(0, 0, 0, 0);
  SetGobExtent(s);
  EXPECT_EQ(Str(e->extent), Str(Rect(10, 5, 60, 20)));

  // Only nested markers as members: the markers keep what they carry.
  Drawing hollow;
  Gob* hs = hollow.Add(Marker(GT_GroupStart));
  hollow.Add(Marker(GT_GroupStart, 1));
  hollow.Add(Marker(GT_GroupEnd, 1));
  Gob* he = hollow.Add(Marker(GT_GroupEnd));
  // No member counts here, so there is no union to store. An empty or inverted rectangle written
  // in its place would show against these values.
  hs->extent = he->extent = Rect(3, 3, 9, 9);
  GrpExtUp(he);
  GrpExtDown(hs);
  EXPECT_EQ(Str(hs->extent), Str(Rect(3, 3, 9, 9)));
  EXPECT_EQ(Str(he->extent), Str(Rect(3, 3, 9, 9)));
}

// Edges are inclusive: rectangles that share only the point 20,20 overlap, while one ending at 9
// misses one beginning at 10. IsGobInExtent is expected to agree with ExtentsOverlap in each case,
// so partial contact is enough and containment is not required. A null rectangle gives 0.
TEST(GobExtent, RectangleTests) {
  const PhRect_t r = Rect(10, 10, 20, 20);
  struct Case {
    PhRect_t other;
    int overlap;
  } cases[] = {
      {Rect(20, 20, 30, 30), 1},  // a shared corner
      {Rect(0, 0, 9, 30), 0},     // beside
      {Rect(12, 12, 14, 14), 1},  // inside
      {Rect(0, 0, 40, 40), 1},    // around
      {Rect(30, 12, 40, 14), 0},  // the same rows, not the same columns
      {Rect(12, 21, 14, 30), 0},  // below
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtentsOverlap(&r, &c.other), c.overlap) << Str(c.other);
    EXPECT_EQ(IsGobInExtent(&r, &c.other), c.overlap) << Str(c.other);
  }
  EXPECT_EQ(ExtentsOverlap(&r, nullptr), 0);
  EXPECT_EQ(AreCoordsInExtent(&r, 10, 20), 1);
  EXPECT_EQ(AreCoordsInExtent(&r, 21, 20), 0);
  EXPECT_EQ(AreCoordsInExtent(nullptr, 15, 15), 0);
  PhRect_t a = Rect(10, 10, 20, 20);
  const PhRect_t b = Rect(-5, 15, 12, 40);
  // Each side is taken from whichever rectangle reaches further: left and bottom from b, top and
  // right from a.
  EXPECT_EQ(Str(*MaxExtent(&a, &b)), Str(Rect(-5, 10, 20, 40)));
}

// An exact half goes down, so with step 10 the value 15 becomes 10 and 16 becomes 20. The negative
// case ends nearer to zero: -16 becomes -10.
TEST(GobExtent, SnapToGrid) {
  struct Case {
    int step, v, snapped;
  } cases[] = {{10, 15, 10}, {10, 16, 20}, {10, 14, 10}, {10, 25, 20},
               {10, 26, 30}, {10, -16, -10}, {4, 7, 8},   {1, 7, 7}};
  for (const Case& c : cases) {
    GridSettings grid{c.step, c.step, 1};
    int x = c.v, y = c.v;
    SnapToGrid(&x, &y, &grid);
    EXPECT_EQ(x, c.snapped) << c.step << " " << c.v;
    EXPECT_EQ(y, c.snapped) << c.step << " " << c.v;
  }
  // A step of 0 cannot divide, so it is replaced by 1, and the correction is stored in the
  // caller's settings. The x of 7 then stays, while y still snaps from 16 to 20 with its own step.
  GridSettings zero{0, 10, 1};
  int x = 7, y = 16;
  SnapToGrid(&x, &y, &zero);
  EXPECT_EQ(zero.x, 1);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 20);
  // With the third setting at 0 nothing is snapped. Only x can show this, since 7 would otherwise
  // become 10, while y is already on the grid at 20.
  GridSettings off{10, 10, 0};
  SnapToGrid(&x, &y, &off);
  EXPECT_EQ(x, 7);
}
