// The geometric edits: moving, placing, resizing, rescaling, dragging handles, rotating and
// mirroring every object type and groups.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <functional>
#include <string>

#include "gob_fixture.h"
#include "mimic/objects/extent.h"
#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvsymbol.h"

using namespace gobtest;

namespace {

// The coordinates of an object's type data, as one text for comparing.
std::string Coords(Gob* gob) {
  // Starts out empty, so an object that matches none of the branches below, such as a group marker
  // or an image, yields an empty text instead of stale bytes.
  char text[160] = "";
  if (GobBoxData* b = GobBox(gob)) {
    snprintf(text, sizeof text, "(%d,%d)-(%d,%d)", b->x1, b->y1, b->x2, b->y2);
  } else if (GobPolyData* p = GobPoly(gob)) {
    // snprintf returns the length it wanted to write, so used can pass the buffer size when the
    // points do not fit. The loop tests it before each round, which keeps the unsigned subtraction
    // for the remaining space from wrapping.
    size_t used = 0;
    for (int i = 0; i < p->count && used < sizeof text; ++i)
      used += static_cast<size_t>(snprintf(text + used, sizeof text - used, "(%d,%d)",
                                           gob->points[i].x, gob->points[i].y));
  } else if (GobArcData* a = GobArc(gob)) {
    // Only the three points go into the text. Radius and angles are left out, so a test that cares
    // about them has to compare them itself, as ChangingTheSize does.
    snprintf(text, sizeof text, "c(%d,%d) s(%d,%d) e(%d,%d)", a->centre.x, a->centre.y, a->start.x,
             a->start.y, a->end.x, a->end.y);
  } else if (GobTextData* t = GobText(gob)) {
    snprintf(text, sizeof text, "(%d,%d) rot %d mirror %d", t->pos.x, t->pos.y, t->rotation,
             t->mirror);
  }
  return text;
}

// A group S [ r1 r2 ] E of two rectangles; the markers carry the members' union.
struct Group {
  Drawing d;
  // The drawing above holds all four objects. The pointers are for reaching them in a test, which
  // therefore never frees them one by one.
  Gob *s, *r1, *r2, *e;
  Group(PhRect_t a, PhRect_t b) {
    s = d.Add(Marker(GT_GroupStart));
    r1 = d.Add(Box(GT_Rect, a.ul.x, a.ul.y, a.lr.x, a.lr.y, 0, 1));
    r2 = d.Add(Box(GT_Rect, b.ul.x, b.ul.y, b.lr.x, b.lr.y, 0, 1));
    e = d.Add(Marker(GT_GroupEnd));
    // Comes last because the union can be formed only once both rectangles stand between the
    // markers. For (10,10)-(30,20) and (40,10)-(50,30) it is (10,10)-(50,30).
    SetGobExtent(e);
  }
};

// Builds the standard object whose coordinates the expected texts in the moving, rotating and
// mirroring tests are worked out from; changing a number here invalidates those tables. Types not
// named in the switch become a box at (10,10)-(30,20). The caller frees the result.
Gob* MakeOfType(int type) {
  switch (type) {
    case GT_Poly:
    case GT_Pipe:
    case GT_Bezier:
      return Poly(type, {{0, 0}, {20, 20}});
    case GT_Chord:
    case GT_Pie:
    case GT_Arc:
    case GT_Dial:
      return Arc(type, PhPoint_t{50, 50}, PhPoint_t{100, 50}, PhPoint_t{50, 0});
    case GT_Text:
      return Text("Abc", 10, 20);
    default:
      return Box(type, 10, 10, 30, 20, 0);
  }
}

}  // namespace

// Moves each standard object by (5,-3), so a box at (10,10)-(30,20) must land on (15,7)-(35,17).
// The sign differs between the axes to expose a swapped or negated offset.
TEST(GobEdit, MovingEveryType) {
  struct Case {
    int type;
    std::string moved;
  } cases[] = {
      {GT_Line, "(15,7)-(35,17)"},      {GT_Rect, "(15,7)-(35,17)"},
      {GT_Ellipse, "(15,7)-(35,17)"},   {GT_Bevel, "(15,7)-(35,17)"},
      {GT_Bar, "(15,7)-(35,17)"},       {GT_Poly, "(5,-3)(25,17)"},
      {GT_Pipe, "(5,-3)(25,17)"},       {GT_Bezier, "(5,-3)(25,17)"},
      {GT_Arc, "c(55,47) s(105,47) e(55,-3)"}, {GT_Chord, "c(55,47) s(105,47) e(55,-3)"},
      {GT_Pie, "c(55,47) s(105,47) e(55,-3)"}, {GT_Dial, "c(55,47) s(105,47) e(55,-3)"},
      {GT_Text, "(15,17) rot 0 mirror 0"},
  };
  for (const Case& c : cases) {
    Gob* gob = MakeOfType(c.type);
    // Bars and texts carry a second rectangle besides their coordinates. It gets known values
    // here, so the checks further down can tell whether it travelled with the object.
    if (GobBar(gob)) GobBar(gob)->value_rect = Rect(10, 10, 20, 20);
    if (GobText(gob)) GobText(gob)->rect = Rect(0, 0, 9, 9);
    // Taken as a copy, since the move changes the object's own extent and the differences below
    // need the old one.
    PhRect_t before = gob->extent;
    AdjustGobPosition(gob, 5, -3);
    EXPECT_EQ(Coords(gob), c.moved) << std::hex << c.type;
    // For a text the stored rectangle is checked further down in place of the extent.
    if (c.type != GT_Text) {
      EXPECT_EQ(gob->extent.ul.x - before.ul.x, 5) << std::hex << c.type;
      EXPECT_EQ(gob->extent.lr.y - before.lr.y, -3) << std::hex << c.type;
    }
    if (GobBar(gob)) {
      EXPECT_EQ(Str(GobBar(gob)->value_rect), Str(Rect(15, 7, 25, 17)));
    }
    if (GobText(gob)) {
      EXPECT_EQ(Str(GobText(gob)->rect), Str(Rect(5, -3, 14, 6)));
    }
    FreeGob(gob);
  }
}

TEST(GobEdit, MovingSelectionsAndGroups) {
  Group g(Rect(10, 10, 30, 20), Rect(40, 10, 50, 30));
  Gob* outside = g.d.Add(Box(GT_Rect, 0, 0, 5, 5, 0));
  // Only the end marker is named, yet the move that follows must carry both members and both
  // markers. The rectangle outside the group stays unselected and so has to keep its place.
  MarkGOBSelected(g.e);
  AdjustSelectedGobPos(g.d.head, 5, -3);
  EXPECT_EQ(Coords(g.r1), "(15,7)-(35,17)");
  EXPECT_EQ(Coords(g.r2), "(45,7)-(55,27)");
  EXPECT_EQ(Coords(outside), "(0,0)-(5,5)");
  EXPECT_EQ(Str(g.s->extent), Str(Rect(15, 7, 55, 27)));
  EXPECT_EQ(Str(g.e->extent), Str(Rect(15, 7, 55, 27)));

  // The opposite offset, this time applied through the start marker, must bring the members and
  // the union back to where they began.
  AdjustGrpPos(g.s, -5, 3);
  EXPECT_EQ(Coords(g.r1), "(10,10)-(30,20)");
  EXPECT_EQ(Str(g.e->extent), Str(Rect(10, 10, 50, 30)));

  // Placing a group puts its upper-left corner at the point.
  SetGobPosition(g.e, 100, 50);
  // The union's corner goes from (10,10) to (100,50), so every member shifts by (90,40) and the
  // gaps between members are kept: the second one moves from (40,10) to (130,50).
  EXPECT_EQ(Coords(g.r1), "(100,50)-(120,60)");
  EXPECT_EQ(Coords(g.r2), "(130,50)-(140,70)");
  EXPECT_EQ(Str(g.s->extent), Str(Rect(100, 50, 140, 70)));
}

TEST(GobEdit, PlacingTheReferencePoint) {
  Gob* rect = Box(GT_Rect, 10, 10, 30, 20, 0);
  SetGobPosition(rect, 50, 60);
  EXPECT_EQ(Coords(rect), "(50,60)-(70,70)");
  int y = 0;
  // A null pointer leaves that axis alone. With y at 0 and no x, (50,60)-(70,70) becomes
  // (50,0)-(70,10); with both null nothing moves.
  SetGobPosition2(rect, nullptr, &y);
  EXPECT_EQ(Coords(rect), "(50,0)-(70,10)");
  SetGobPosition2(rect, nullptr, nullptr);
  EXPECT_EQ(Coords(rect), "(50,0)-(70,10)");
  FreeGob(rect);

  Gob* poly = Poly(GT_Poly, {{10, 10}, {20, 30}});
  // The first vertex is also the upper-left corner here, so this case does not tell which of the
  // two serves as the reference point.
  SetGobPosition(poly, 0, 0);
  EXPECT_EQ(Coords(poly), "(0,0)(10,20)");
  FreeGob(poly);

  Gob* arc = Arc(GT_Arc, PhPoint_t{50, 50}, PhPoint_t{100, 50}, PhPoint_t{50, 0});
  // The reference point of an arc is its centre, not the corner of its extent. The centre moves by
  // (150,150), and start and end follow by the same amount.
  SetGobPosition(arc, 200, 200);
  EXPECT_EQ(Coords(arc), "c(200,200) s(250,200) e(200,150)");
  FreeGob(arc);

  // A bar's value rectangle stays for the next value update.
  Gob* bar = Box(GT_Bar, 10, 10, 30, 20, 0);
  // This differs from AdjustGobPosition, which takes the value rectangle along, as MovingEveryType
  // checks.
  GobBar(bar)->value_rect = Rect(10, 10, 20, 20);
  SetGobPosition(bar, 0, 0);
  EXPECT_EQ(Coords(bar), "(0,0)-(20,10)");
  EXPECT_EQ(Str(GobBar(bar)->value_rect), Str(Rect(10, 10, 20, 20)));
  FreeGob(bar);

  // A text's stored rectangle moves with SetGobPosition, not with SetGobPosition2.
  Gob* text = Text("Abc", 10, 20);
  GobText(text)->rect = Rect(0, 0, 9, 9);
  // The position goes from (10,20) to (15,25), so the stored rectangle shifts by (5,5), from
  // (0,0)-(9,9) to (5,5)-(14,14).
  SetGobPosition(text, 15, 25);
  EXPECT_EQ(Coords(text), "(15,25) rot 0 mirror 0");
  EXPECT_EQ(Str(GobText(text)->rect), Str(Rect(5, 5, 14, 14)));
  int x = 0;
  SetGobPosition2(text, &x, nullptr);
  EXPECT_EQ(Coords(text), "(0,25) rot 0 mirror 0");
  EXPECT_EQ(Str(GobText(text)->rect), Str(Rect(5, 5, 14, 14)));
  FreeGob(text);
}

TEST(GobEdit, Resizing) {
  struct Case {
    const char* what;
    std::function<Gob*()> make;
    // Each coordinate becomes origin + (coordinate - origin) * factor. For the points case, x 20
    // about 10 by 2 gives 30, and y 30 about 10 by 3 gives 70. Halves go upwards: -3 * 0.5 = -1.5
    // yields -1, while 3 * 0.5 = 1.5 yields 2.
    double sx, sy;
    int ox, oy;
    std::string expected;
  } cases[] = {
      {"box", [] { return Box(GT_Rect, 10, 10, 20, 30, 0); }, 2, 0.5, 0, 0, "(20,5)-(40,15)"},
      {"truncated towards zero", [] { return Box(GT_Rect, -3, -3, 3, 3, 0); }, 0.5, 0.5, 0, 0,
       "(-1,-1)-(2,2)"},
      {"points", [] { return Poly(GT_Poly, {{10, 10}, {20, 30}}); }, 2, 3, 10, 10,
       "(10,10)(30,70)"},
      {"arc", [] { return Arc(GT_Arc, PhPoint_t{100, 100}, PhPoint_t{150, 100}, PhPoint_t{100, 50}); },
       2, 1, 50, 50, "c(150,100) s(250,100) e(150,50)"},
      {"text position only", [] { return Text("Abc", 10, 20); }, 2, 2, 0, 0,
       "(20,40) rot 0 mirror 0"},
  };
  for (const Case& c : cases) {
    Gob* gob = c.make();
    ResizeGob(gob, c.sx, c.sy, c.ox, c.oy);
    EXPECT_EQ(Coords(gob), c.expected) << c.what;
    FreeGob(gob);
  }
}

TEST(GobEdit, RescalingSelectionsAndGroups) {
  // With separate set, each axis has its own factor, 2 across and 1 down. Without it a single
  // factor, 2 here, serves both axes, so the first box grows from 20 to 40 in height as well.
  for (int separate : {1, 0}) {
    Drawing d;
    Gob* a = d.Add(Box(GT_Rect, 10, 10, 20, 30, 0));
    Gob* b = d.Add(Box(GT_Rect, 30, 10, 40, 20, 0));
    // Lies exactly on top of the second box but is not selected, which shows that the selection
    // flag and not the position decides what is rescaled.
    Gob* c = d.Add(Box(GT_Rect, 30, 10, 40, 20, 0));
    a->flags |= GOB_SELECTED, b->flags |= GOB_SELECTED;
    // The new rectangle is measured in pixels, both edges counted: 69 - 10 + 1 = 60. The old one
    // is measured as a plain difference: 40 - 10 = 30. Ending the new rectangle at 69 and 29 thus
    // gives whole factors.
    const PhRect_t old_rect = Rect(10, 10, 40, 30), new_rect = Rect(10, 10, 69, 29);
    RescaleSelected(&d, &old_rect, &new_rect, separate);  // factors 60 / 30 and 20 / 20
    EXPECT_EQ(Coords(a), separate ? "(10,10)-(30,30)" : "(10,10)-(30,50)");
    EXPECT_EQ(Coords(b), separate ? "(50,10)-(70,20)" : "(50,10)-(70,30)");
    EXPECT_EQ(Coords(c), "(30,10)-(40,20)");
  }
  // A group follows the lower-right corner of its end marker.
  Group g(Rect(10, 10, 20, 30), Rect(30, 10, 40, 20));
  GridSettings grid{10, 10, 0};
  // Dragging changes just the marker's extent, from (10,10)-(40,30) to (10,10)-(69,29). The
  // members keep their size until RescaleGroup compares the two, so the drag has to come first.
  AdjustGob(g.e, 29, -1, 0, &grid);
  EXPECT_EQ(Str(g.e->extent), Str(Rect(10, 10, 69, 29)));
  RescaleGroup(g.e, 1);
  EXPECT_EQ(Coords(g.r1), "(10,10)-(30,30)");
  EXPECT_EQ(Coords(g.r2), "(50,10)-(70,20)");
  // The marker does not keep the dragged (69,29). Its extent is taken from the rescaled members
  // again, whose right edge is 10 + (40 - 10) * 2 = 70.
  EXPECT_EQ(Str(g.e->extent), Str(Rect(10, 10, 70, 30)));
  RescaleGroup(g.s, 1);  // only from an end marker
  EXPECT_EQ(Coords(g.r1), "(10,10)-(30,30)");
}

TEST(GobEdit, ChangingTheSize) {
  Gob* rect = Box(GT_Rect, 10, 10, 50, 40, 0);
  // The size counts both edges, so width 20 from x 10 ends at 10 + 20 - 1 = 29. A size of 0 leaves
  // that axis as it is.
  ChangeGobSize(rect, 20, 0);
  EXPECT_EQ(Coords(rect), "(10,10)-(29,40)");
  ChangeGobSize(rect, 0, 5);
  EXPECT_EQ(Coords(rect), "(10,10)-(29,14)");
  // Sizes out of range, too large or negative, are ignored and leave the rectangle as it was.
  ChangeGobSize(rect, 70000, -1);
  EXPECT_EQ(Coords(rect), "(10,10)-(29,14)");
  FreeGob(rect);

  // An arc or dial given a width (height) spans that many pixels across (down) afterwards: its
  // circle scaled alike both ways, its angles kept, a dial's label margin as it was.
  struct Case {
    int type;
    PhPoint_t centre, start, end;
    // A 0 means the dimension is not asked for, and its check is skipped. In the last case start
    // and end coincide, which makes a whole circle: width 41 calls for radius 20, since 2 * 20 + 1
    // = 41.
    int width, height;
  } cases[] = {{GT_Arc, {100, 100}, {150, 100}, {100, 50}, 101, 0},
               {GT_Arc, {100, 100}, {150, 100}, {100, 50}, 0, 81},
               {GT_Dial, {100, 100}, {130, 140}, {130, 60}, 0, 161},
               {GT_Pie, {300, 300}, {340, 300}, {340, 300}, 41, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.width << "x" << c.height);
    Gob* gob = Arc(c.type, c.centre, c.start, c.end);
    // Has to be set before SetGobExtent, so that the extent the new size is measured against
    // already allows for the labels.
    if (c.type == GT_Dial) GobDial(gob)->char_width = 6;
    SetGobExtent(gob);
    const uint16_t start = GobArc(gob)->start_angle, end = GobArc(gob)->end_angle;
    ChangeGobSize(gob, c.width, c.height);
    const PhRect_t& e = gob->extent;
    // A whole circle spans twice its whole radius: within two pixels.
    if (c.width != 0) EXPECT_NEAR(e.lr.x - e.ul.x + 1, c.width, 2);
    if (c.height != 0) EXPECT_NEAR(e.lr.y - e.ul.y + 1, c.height, 2);
    // Start and end are whole pixels, so their angles can shift a little when the radius changes;
    // hence a tolerance and not equality.
    EXPECT_NEAR(GobArc(gob)->start_angle, start, 200);
    EXPECT_NEAR(GobArc(gob)->end_angle, end, 200);
    // Though just one dimension was given, the circle must not turn into an ellipse.
    EXPECT_EQ(GobArc(gob)->radius.x, GobArc(gob)->radius.y);
    FreeGob(gob);
  }
}

TEST(GobEdit, DraggingHandles) {
  GridSettings off{10, 10, 0}, on{10, 10, 1};
  struct Case {
    const char* what;
    std::function<Gob*()> make;
    // On boxes the handles run clockwise from the upper-left corner, 0 to 7, and other numbers do
    // nothing. A line has 0 for its start and 1 for its end, a polygon uses the vertex index, and
    // an arc or dial has 0 for the centre, 1 for the end and 2 for the start.
    int handle, dx, dy;
    // With snapping on, the dragged point itself goes to the nearest grid point, not the offset:
    // corner (50,10) plus (7,-6) is (57,4) and becomes (60,0). A line end at (54,44) falls back to
    // (50,40), so a small drag may change nothing.
    GridSettings* grid;
    std::string expected;
  } cases[] = {
      {"0 upper-left", [] { return Box(GT_Rect, 10, 10, 50, 40, 0); }, 0, 5, -3, &off, "(15,7)-(50,40)"},
      {"1 top", [] { return Box(GT_Rect, 10, 10, 50, 40, 0); }, 1, 5, -3, &off, "(10,7)-(50,40)"},
      {"2 upper-right", [] { return Box(GT_Rect, 10, 10, 50, 40, 0); }, 2, 5, -3, &off, "(10,7)-(55,40)"},
      {"3 right", [] { return Box(GT_Ellipse, 10, 10, 50, 40, 0); }, 3, 5, -3, &off, "(10,10)-(55,40)"},
      {"4 lower-right", [] { return Box(GT_Bevel, 10, 10, 50, 40, 0); }, 4, 5, -3, &off, "(10,10)-(55,37)"},
      {"5 bottom", [] { return Box(GT_Bar, 10, 10, 50, 40, 0); }, 5, 5, -3, &off, "(10,10)-(50,37)"},
      {"6 lower-left", [] { return Box(GT_Rect, 10, 10, 50, 40, 0); }, 6, 5, -3, &off, "(15,10)-(50,37)"},
      {"7 left", [] { return Box(GT_Rect, 10, 10, 50, 40, 0); }, 7, 5, -3, &off, "(15,10)-(50,40)"},
      {"8 nothing", [] { return Box(GT_Rect, 10, 10, 50, 40, 0); }, 8, 5, -3, &off, "(10,10)-(50,40)"},
      {"corner snapped", [] { return Box(GT_Rect, 10, 10, 50, 40, 0); }, 2, 7, -6, &on, "(10,0)-(60,40)"},
      {"line end snapped", [] { return Box(GT_Line, 10, 10, 50, 40, 0); }, 1, 4, 4, &on, "(10,10)-(50,40)"},
      {"line start snapped", [] { return Box(GT_Line, 10, 10, 50, 40, 0); }, 0, 7, 7, &on, "(20,20)-(50,40)"},
      {"vertex", [] { return Poly(GT_Poly, {{0, 0}, {20, 20}, {40, 0}}); }, 1, 3, -2, &off,
       "(0,0)(23,18)(40,0)"},
      {"arc end", [] { return Arc(GT_Arc, {100, 100}, {150, 100}, {100, 50}); }, 1, 2, -3, &off,
       "c(100,100) s(150,100) e(102,47)"},
      {"arc start snapped", [] { return Arc(GT_Arc, {100, 100}, {150, 100}, {100, 50}); }, 2, 7, 3, &on,
       "c(100,100) s(160,100) e(100,50)"},
      {"dial centre", [] { return Arc(GT_Dial, {100, 100}, {150, 100}, {100, 50}); }, 0, -4, 2, &off,
       "c(96,102) s(150,100) e(100,50)"},
      {"text snapped", [] { return Text("Abc", 10, 20); }, 0, 7, 3, &on, "(20,20) rot 0 mirror 0"},
  };
  for (const Case& c : cases) {
    Gob* gob = c.make();
    AdjustGob(gob, c.dx, c.dy, c.handle, c.grid);
    EXPECT_EQ(Coords(gob), c.expected) << c.what;
    FreeGob(gob);
  }
  // A group's handle 0 drags the corner of a top-level marker only.
  Group g(Rect(10, 10, 30, 20), Rect(40, 10, 50, 30));
  // The marker's corner is not snapped even though the grid is on: (50,30) plus (3,4) stays
  // (53,34). Handle 1 then changes nothing, and the members are untouched by either call.
  AdjustGob(g.e, 3, 4, 0, &on);
  EXPECT_EQ(Str(g.e->extent), Str(Rect(10, 10, 53, 34)));
  AdjustGob(g.e, 3, 4, 1, &on);
  EXPECT_EQ(Str(g.e->extent), Str(Rect(10, 10, 53, 34)));
  EXPECT_EQ(Coords(g.r2), "(40,10)-(50,30)");
}

TEST(GobEdit, RotatingEveryType) {
  struct Case {
    int type;
    // A point (x,y) goes to (cx - (y - cy), cy + (x - cx)), so (10,10) about (100,100) gives
    // (190,10). One zero is enough to select the object's own centre, as the rows with (100,0) and
    // (0,100) show. Box corners are not put in order afterwards: x1 may exceed x2.
    int x, y;  // centre (0, 0: the object's own)
    std::string expected;
  } cases[] = {
      {GT_Line, 100, 100, "(190,10)-(180,30)"},   {GT_Rect, 100, 100, "(190,10)-(180,30)"},
      {GT_Ellipse, 100, 100, "(190,10)-(180,30)"}, {GT_Bevel, 100, 100, "(190,10)-(180,30)"},
      {GT_Bar, 100, 100, "(190,10)-(180,30)"},    {GT_Rect, 0, 0, "(25,5)-(15,25)"},
      {GT_Poly, 100, 100, "(200,0)(180,20)"},     {GT_Bezier, 100, 0, "(20,0)(0,20)"},
      {GT_Arc, 100, 100, "c(150,50) s(150,100) e(200,50)"},
      {GT_Pie, 0, 0, "c(50,50) s(50,100) e(100,50)"},
      {GT_Dial, 0, 100, "c(50,50) s(50,100) e(100,50)"},
      {GT_Text, 100, 100, "(10,20) rot 1 mirror 0"},
  };
  for (const Case& c : cases) {
    Gob* gob = MakeOfType(c.type);
    CWRotateGOB(gob, c.x, c.y);
    EXPECT_EQ(Coords(gob), c.expected) << std::hex << c.type << std::dec << " " << c.x;
    FreeGob(gob);
  }
  Gob* text = Text("Abc", 10, 20);
  // A text keeps its position and just counts quarter turns, so a turn from 3 must wrap to 0.
  GobText(text)->rotation = 3;
  CWRotateGOB(text, 0, 0);
  EXPECT_EQ(+GobText(text)->rotation, 0);
  FreeGob(text);

  // A group turns about the centre of its extent (30, 20).
  Group g(Rect(10, 10, 30, 20), Rect(40, 10, 50, 30));
  CWRotateGOB(g.e, 0, 0);
  EXPECT_EQ(Coords(g.r1), "(40,0)-(30,20)");
  EXPECT_EQ(Coords(g.r2), "(40,30)-(20,40)");
  // Members may hold their corners in reverse order after the turn, as (40,0)-(30,20) does, but
  // the extent is still given with its upper-left corner first.
  EXPECT_EQ(Str(g.e->extent), Str(Rect(20, 0, 40, 40)));
  EXPECT_EQ(Str(g.s->extent), Str(Rect(20, 0, 40, 40)));
}

TEST(GobEdit, MirroringEveryType) {
  struct Case {
    int type;
    bool vertical;
    // These are two edges whose sum gives the mirror image, not a centre point: a coordinate c
    // becomes a + b - c, so y 10 with 100 and 50 becomes 140. Two zeros mean the object's own
    // middle. Arcs also swap start and end, because mirroring reverses the direction in which they
    // run.
    int a, b;
    std::string expected;
  } cases[] = {
      {GT_Rect, true, 0, 0, "(10,20)-(30,10)"},     {GT_Line, false, 0, 0, "(30,10)-(10,20)"},
      {GT_Bar, true, 100, 50, "(10,140)-(30,130)"}, {GT_Bevel, false, 100, 50, "(140,10)-(120,20)"},
      {GT_Poly, true, 20, 20, "(0,40)(20,20)"},     {GT_Pipe, false, 20, 20, "(40,0)(20,20)"},
      {GT_Arc, true, 100, 150, "c(50,200) s(50,250) e(100,200)"},
      {GT_Chord, false, 100, 150, "c(200,50) s(200,0) e(150,50)"},
      {GT_Ellipse, true, 0, 0, "(10,20)-(30,10)"},  {GT_Bezier, false, 0, 0, "(20,0)(0,20)"},
      {GT_Pie, true, 100, 150, "c(50,200) s(50,250) e(100,200)"},
      {GT_Dial, false, 0, 0, "c(50,50) s(50,0) e(0,50)"},
      {GT_Text, true, 0, 0, "(10,20) rot 0 mirror 2"},
      {GT_Text, false, 0, 0, "(10,20) rot 0 mirror 1"},
  };
  for (const Case& c : cases) {
    Gob* gob = MakeOfType(c.type);
    if (c.vertical)
      VFlipGOB(gob, c.a, c.b);
    else
      HFlipGOB(gob, c.a, c.b);
    EXPECT_EQ(Coords(gob), c.expected) << std::hex << c.type << std::dec << " " << c.vertical;
    FreeGob(gob);
  }
  // Twice about the same axis gives the arc back exactly, start and end points included.
  Gob* arc = Arc(GT_Arc, PhPoint_t{100, 100}, PhPoint_t{130, 60}, PhPoint_t{70, 60});
  // The start and end swap has to undo itself too. With 100 and 150 the end (70,60) becomes the
  // start (70,190), and the second flip puts it back as the end.
  const std::string before = Coords(arc);
  VFlipGOB(arc, 100, 150);
  EXPECT_EQ(Coords(arc), "c(100,150) s(70,190) e(130,190)");
  VFlipGOB(arc, 100, 150);
  EXPECT_EQ(Coords(arc), before);
  HFlipGOB(arc, 7, 9);
  HFlipGOB(arc, 7, 9);
  EXPECT_EQ(Coords(arc), before);
  FreeGob(arc);
  Gob* text = Text("Abc", 10, 20);
  VFlipGOB(text, 0, 0);
  HFlipGOB(text, 0, 0);
  VFlipGOB(text, 0, 0);
  // The two mirrorings are kept independently: the two vertical flips cancel out, and the single
  // horizontal one between them remains.
  EXPECT_EQ(GobText(text)->mirror, TEXT_MIRROR_LEFT_RIGHT);
  FreeGob(text);
}

TEST(GobEdit, MirroringGroups) {
  // A group that starts at y 0 is mirrored member by member, each within its own extent.
  Group top(Rect(10, 0, 30, 10), Rect(40, 5, 60, 20));
  // The case depends on the group touching y 0. Its edges are then 0 and 20, and the members
  // behave as if no axis had been given, so stop here if the setup no longer provides that.
  ASSERT_EQ(top.e->extent.ul.y, 0);
  VFlipGOB(top.e, 0, 0);
  EXPECT_EQ(Coords(top.r1), "(10,10)-(30,0)");
  EXPECT_EQ(Coords(top.r2), "(40,20)-(60,5)");
  EXPECT_EQ(Str(top.e->extent), Str(Rect(10, 0, 60, 20)));
  // Elsewhere the members are mirrored about the group's middle.
  Group lower(Rect(10, 1, 30, 10), Rect(40, 5, 60, 20));
  // The edges 1 and 20 add up to 21, so the first member's y values 1 and 10 become 20 and 11. The
  // horizontal flip below uses 10 + 60 = 70 in the same way.
  VFlipGOB(lower.e, 0, 0);
  EXPECT_EQ(Coords(lower.r1), "(10,20)-(30,11)");
  EXPECT_EQ(Coords(lower.r2), "(40,16)-(60,1)");
  HFlipGOB(lower.s, 0, 0);
  EXPECT_EQ(Coords(lower.r1), "(60,20)-(40,11)");
  EXPECT_EQ(Coords(lower.r2), "(30,16)-(10,1)");
  // The group walks by themselves.
  VFlipGrpGOBsUp(lower.e, 10, 10);
  EXPECT_EQ(Coords(lower.r1), "(60,0)-(40,9)");
  HFlipGrpGOBsDown(lower.s, 10, 10);
  EXPECT_EQ(Coords(lower.r1), "(-40,0)-(-20,9)");
  CWRotateGrpGOBsUp(lower.e, 100, 100);
  EXPECT_EQ(Coords(lower.r1), "(200,-40)-(191,-20)");
  // Together with the turn before it this makes a half turn about (100,100), so (-40,0) ends at
  // (240,200).
  CWRotateGrpGOBsDown(lower.s, 100, 100);
  EXPECT_EQ(Coords(lower.r1), "(240,200)-(220,191)");
}

// ---- Images --------------------------------------------------------------------------------

class ImageEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    // The symbol root is a global buffer, so its contents are saved before being pointed at the
    // temporary directory, and TearDown puts them back for the tests that follow.
    snprintf(saved_root_, sizeof saved_root_, "%s", QvSymbolRootPath);
    snprintf(QvSymbolRootPath, sizeof QvSymbolRootPath, "%s", dir_.path().c_str());
    ASSERT_EQ(mkdir((dir_ / "Pumps").c_str(), 0700), 0);
    // A 20 x 10 symbol: rotated a quarter turn it is 10 x 20.
    PhImage_t* image = PhCreateImage(nullptr, 20, 10, Pg_IMAGE_DIRECT_888, nullptr, 0, 0);
    ASSERT_NE(image, nullptr);
    // One red row along the top makes the orientation visible, so a test can tell a turned picture
    // from one that merely has its sides exchanged.
    for (int x = 0; x < 20; ++x) PiSetPixelRGB(image, x, 0, Pg_RED);
    ASSERT_EQ(PxWriteImage((dir_ / "Pumps/pump.bmp").c_str(), image, nullptr,
                           PxImageFormatByName("bmp"), 0),
              0);
    PhReleaseImage(image);
    free(image);
  }
  void TearDown() override {
    // Shared symbols outlive the objects that use them, so the list is emptied here; otherwise a
    // later test could be handed a picture from this directory.
    QvDeleteSymbolList();
    snprintf(QvSymbolRootPath, sizeof QvSymbolRootPath, "%s", saved_root_);
  }
  Gob* PumpImage(uint16_t flags) {
    Gob* gob = AllocGob(GT_Image);
    GobImageData* image = GobImage(gob);
    strcpy(image->group, "Pumps");
    strcpy(image->name, "pump");
    strcpy(image->ext, "bmp");
    image->key_colour = -1;
    image->image_flags = flags;
    image->anchor = PhPoint_t{30, 30};
    gob->symbol = QvLoadRotatedSymbol("Pumps", "pump", "bmp", QV_SYMBOL_IMAGE | QV_SYMBOL_BITMAP,
                                      Pg_TRANSPARENT, 0, 0, 0);
    // An ASSERT cannot be used in a function that returns a value, so a failed load is recorded
    // and the helper carries on.
    EXPECT_NE(gob->symbol, nullptr);
    // The extent depends on the picture's size, so the symbol has to be in place first.
    SetGobExtent(gob);
    return gob;
  }
  dovrel::test::TempDir dir_;
  char saved_root_[256];
};

TEST_F(ImageEdit, DynamicImagesTurnAndMirrorByReloading) {
  Gob* gob = PumpImage(IMAGE_LEFT | IMAGE_TOP | IMAGE_DYNAMIC);
  // The anchor is the upper-left corner and both edges count: 30 + 20 - 1 = 49 and 30 + 10 - 1 =
  // 39.
  EXPECT_EQ(Str(gob->extent), Str(Rect(30, 30, 49, 39)));
  struct Step {
    std::function<void(Gob*)> edit;
    int32_t code;
    PhRect_t extent;
  } steps[] = {
      {[](Gob* g) { CWRotateGOB(g, 0, 0); }, IMAGE_ROT_CW, Rect(30, 30, 39, 49)},
      {[](Gob* g) { CWRotateGOB(g, 0, 0); }, IMAGE_ROT_180, Rect(30, 30, 49, 39)},
      {[](Gob* g) { CWRotateGOB(g, 0, 0); }, IMAGE_ROT_ACW, Rect(30, 30, 39, 49)},
      {[](Gob* g) { CWRotateGOB(g, 0, 0); }, IMAGE_ROT_NONE, Rect(30, 30, 49, 39)},
      {[](Gob* g) { VFlipGOB(g, 0, 0); }, IMAGE_ROT_UPSIDE_DOWN, Rect(30, 30, 49, 39)},
      {[](Gob* g) { VFlipGOB(g, 0, 0); }, IMAGE_ROT_NONE, Rect(30, 30, 49, 39)},
      {[](Gob* g) { HFlipGOB(g, 0, 0); }, IMAGE_ROT_MIRRORED, Rect(30, 30, 49, 39)},
      // Turning a mirrored image starts again unturned.
      {[](Gob* g) { CWRotateGOB(g, 0, 0); }, IMAGE_ROT_NONE, Rect(30, 30, 49, 39)},
      {[](Gob* g) { CWRotateGOB(g, 0, 0); }, IMAGE_ROT_CW, Rect(30, 30, 39, 49)},
  };
  // The steps run on one object, each from the state the previous one left, so their order
  // matters. The last one leaves the image turned clockwise for the pixel check below.
  for (const Step& s : steps) {
    s.edit(gob);
    EXPECT_EQ(+GobImage(gob)->rotation, s.code);
    EXPECT_EQ(Str(gob->extent), Str(s.extent)) << s.code;
    EXPECT_EQ(GobImage(gob)->anchor.x, 30);
  }
  // The red top row of the symbol is its right column after a quarter turn.
  ASSERT_NE(gob->symbol->image, nullptr);
  // A clockwise turn takes pixel (x,y) of the 20 x 10 picture to (9 - y, x), so (9,5) shows what
  // was at (5,0) in the red row.
  EXPECT_EQ(PiGetPixelRGB(gob->symbol->image, 9, 5), Pg_RED);
  FreeGob(gob);
}

TEST_F(ImageEdit, StaticImagesStayAndSharedSymbolsOutliveTheirObjects) {
  Gob* gob = AllocGob(GT_Image);
  GobImage(gob)->anchor = PhPoint_t{5, 40};
  // IMAGE_DYNAMIC is left out, which is what makes the turn and the flip below have no effect.
  GobImage(gob)->image_flags = IMAGE_TOP | IMAGE_LEFT;
  gob->symbol = QvFindSymbol("Pumps", "pump", 1, "bmp", QV_SYMBOL_IMAGE | QV_SYMBOL_BITMAP,
                             Pg_TRANSPARENT, 0, 0);
  ASSERT_NE(gob->symbol, nullptr);
  QvSymbol* shared = gob->symbol;
  SetGobExtent(gob);
  CWRotateGOB(gob, 0, 0);
  HFlipGOB(gob, 0, 0);
  EXPECT_EQ(+GobImage(gob)->rotation, 0);
  // The same pointer shows that no turned copy was loaded in place of the symbol other objects may
  // share.
  EXPECT_EQ(gob->symbol, shared);
  EXPECT_EQ(Str(gob->extent), Str(Rect(5, 40, 24, 49)));
  // Placed by its upper-left corner; the anchor goes along.
  SetGobPosition(gob, 100, 100);
  EXPECT_EQ(Str(gob->extent), Str(Rect(100, 100, 119, 109)));
  EXPECT_EQ(GobImage(gob)->anchor.x, 100);
  // The anchor was moved along by the placing, so this shift builds on (100,100) and not on the
  // old (5,40).
  AdjustGobPosition(gob, -10, 5);
  EXPECT_EQ(Str(gob->extent), Str(Rect(90, 105, 109, 114)));
  FreeGob(gob);
  // Getting the same pointer back after FreeGob shows that the symbol list, not the object, owns
  // the symbol.
  EXPECT_EQ(QvFindSymbol("Pumps", "pump", 0, "bmp", QV_SYMBOL_IMAGE, Pg_TRANSPARENT, 0, 0), shared);
}
