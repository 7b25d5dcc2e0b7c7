// The object list, the flags of objects and groups, the records' sizes and pointer words, and
// the colour helpers.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "gob_fixture.h"
#include "mimic/objects/gob.h"
#include "platform/gui/draw.h"
#include "platform/gui/image.h"

using namespace gobtest;

namespace {

// Hands back the object it was given, so a call can be nested straight into Add around Box or
// Marker.
Gob* WithId(Gob* gob, uint32_t id) {
  gob->id = id;
  return gob;
}

// A drawing of ids 1..n, plain rectangles.
void Fill(Drawing& d, int n) {
  // Adding in id order puts 1 at the head and n at the tail. The boxes are identical, so the ids
  // are what tells the objects apart in the order tests.
  for (int i = 1; i <= n; ++i) d.Add(WithId(Box(GT_Rect, 0, 0, 5, 5), static_cast<uint32_t>(i)));
}

}  // namespace

TEST(GobRecords, SizesByTypeAndZeroFilledData) {
  // Size 0 marks the types without a data record: the two group markers and the codes 0x11 and 0.
  // AllocGob still returns an object for them, with its data pointer null.
  const std::map<int, int> sizes = {
      {GT_Line, 70},  {GT_Rect, 70},   {GT_Poly, 68},  {GT_Pipe, 68},       {GT_Ellipse, 70},
      {GT_Bezier, 68}, {GT_Chord, 86}, {GT_Pie, 86},   {GT_Arc, 86},        {GT_Bevel, 74},
      {GT_Dial, 297}, {GT_Bar, 259},   {GT_Text, 112}, {GT_Image, 152},     {GT_GroupEnd, 0},
      {GT_GroupStart, 0}, {0x11, 0},   {0, 0}};
  for (auto [type, size] : sizes) {
    EXPECT_EQ(GetGobDataSize(type), size) << std::hex << type;
    Gob* gob = AllocGob(type);
    EXPECT_EQ(gob->type, type);
    EXPECT_EQ(gob->data == nullptr, size == 0) << std::hex << type;
    // With size 0 the loop does not run, so the null data pointer is not read. ASSERT stops at the
    // first stray byte instead of reporting up to 297 of them.
    for (int i = 0; i < size; ++i) ASSERT_EQ(static_cast<uint8_t*>(gob->data)[i], 0);
    FreeGob(gob);
  }
}

TEST(GobRecords, PointerWordsSayWhetherABlockExists) {
  // The five objects cover both states: the text has its font and text blocks and the dial has a
  // scale, while the polygon has no points, the bar no scale and the image no symbol. Expected
  // words are therefore 1 for the first two and 0 for the rest.
  Gob* text = Text("abc", 10, 10);
  Gob* poly = AllocGob(GT_Poly);
  Gob* dial = AllocGob(GT_Dial);
  dial->scale = AllocSegmentedScaleInfo();
  Gob* bar = AllocGob(GT_Bar);
  Gob* image = AllocGob(GT_Image);
  // Stale words as read from a file are overwritten, never trusted.
  GobPoly(poly)->points_word = 0xDEADBEEF;
  GobText(text)->cache_image = 0x12345678;
  for (Gob* gob : {text, poly, dial, bar, image}) SetGobPointerWords(gob);
  // The unary plus passes a copy of the value. EXPECT_EQ takes its arguments by reference, and a
  // reference cannot be bound to a field of a packed record.
  EXPECT_EQ(+GobText(text)->font_word, 1u);
  EXPECT_EQ(+GobText(text)->text_word, 1u);
  EXPECT_EQ(+GobText(text)->cache_image, 0u);
  EXPECT_EQ(+GobPoly(poly)->points_word, 0u);
  EXPECT_EQ(+GobDial(dial)->scale_word, 1u);
  EXPECT_EQ(+GobBar(bar)->scale_word, 0u);
  EXPECT_EQ(+GobImage(image)->symbol_word, 0u);
  for (Gob* gob : {text, poly, dial, bar, image}) FreeGob(gob);
}

TEST(GobRecords, ScaleRecordIsZeroedForARebuildOrFreed) {
  Gob* bar = AllocGob(GT_Bar);
  bar->scale = AllocSegmentedScaleInfo();
  // The blocks and the count of 10 give the reset something to clear, so the null and zero results
  // further down cannot come from a record that was left untouched.
  bar->scale->ticks = static_cast<ScaleTick*>(calloc(11, sizeof(ScaleTick)));
  bar->scale->tick_count = 10;
  bar->scale->band_rects[BAND_NORMAL] = static_cast<PhRect_t*>(calloc(1, sizeof(PhRect_t)));
  // With 0 the record stays allocated and its contents are cleared, ready to be filled again; with
  // 1 the record goes too and the object's pointer to it becomes null.
  FreeSegmentedScaleInfo2(bar, 0);
  ASSERT_NE(bar->scale, nullptr);
  EXPECT_EQ(bar->scale->ticks, nullptr);
  EXPECT_EQ(bar->scale->tick_count, 0);
  EXPECT_EQ(bar->scale->band_rects[BAND_NORMAL], nullptr);
  FreeSegmentedScaleInfo2(bar, 1);
  EXPECT_EQ(bar->scale, nullptr);
  // The data pointer is nulled along with the release, so the full FreeGob afterwards does not
  // meet a dangling record.
  FreeGobData(bar);
  EXPECT_EQ(bar->data, nullptr);
  FreeGob(bar);
  FreeGob(nullptr);
}

// ---- The list ------------------------------------------------------------------------------

TEST(GobList, MovingTheOnlyObjectChangesNothing) {
  Drawing d;
  Fill(d, 1);
  MoveGobToFront(d.head, &d);
  MoveGobToBack(d.head, &d);
  EXPECT_EQ(d.head, d.tail);
  EXPECT_EQ(d.head->flags & GOB_MOVED, 0);
}

// The lists run from back to front: the head is drawn first and the tail last, so moving to the
// front means moving to the tail. Object 2 of 1, 2, 3 sent to the front gives 1, 3, 2.
TEST(GobList, MovesToFrontAndBack) {
  struct Case {
    const char* what;
    bool to_front;
    int id;
    std::vector<uint32_t> order;
    // GOB_MOVED is expected just where the order changes; the tail sent to the front, or the head
    // to the back, stays unmarked.
    bool moved;
  } cases[] = {
      {"tail to back", false, 3, {3, 1, 2}, true},
      {"head to front", true, 1, {2, 3, 1}, true},
      {"middle to front", true, 2, {1, 3, 2}, true},
      {"middle to back", false, 2, {2, 1, 3}, true},
      {"tail to front", true, 3, {1, 2, 3}, false},
      {"head to back", false, 1, {1, 2, 3}, false},
  };
  for (const Case& c : cases) {
    // A new drawing for each case keeps the order and the moved flags of one case out of the next.
    Drawing d;
    Fill(d, 3);
    Gob* gob = FindGobId(static_cast<uint32_t>(c.id), &d);
    if (c.to_front)
      EXPECT_EQ(MoveGobToFront(gob, &d), gob);
    else
      MoveGobToBack(gob, &d);
    EXPECT_EQ(d.Ids(), c.order) << c.what;
    // Ids follows the next links and this follows the prev links from the tail, so a back link
    // left wrong shows up even when the forward order is right.
    EXPECT_EQ(d.IdsBackwards(), c.order) << c.what;
    EXPECT_EQ(d.head->prev, nullptr) << c.what;
    EXPECT_EQ(d.tail->next, nullptr) << c.what;
    EXPECT_EQ((gob->flags & GOB_MOVED) != 0, c.moved) << c.what;
  }
  // Moving the tail to the back makes its predecessor the tail.
  Drawing d;
  Fill(d, 3);
  // Taken before the move, while the tail's predecessor is still object 2. The order then becomes
  // 3, 1, 2 and this object ends the list.
  Gob* second = d.head->next;
  MoveGobToBack(d.tail, &d);
  EXPECT_EQ(d.tail, second);
}

TEST(GobList, RemoveFixesHeadAndTail) {
  for (int id = 1; id <= 3; ++id) {
    Drawing d;
    Fill(d, 3);
    Gob* gob = FindGobId(static_cast<uint32_t>(id), &d);
    // Removal unlinks the object without freeing it. It then belongs to the caller, since the
    // drawing's destructor reaches just what is still in the list.
    RemoveGob(gob, &d);
    std::vector<uint32_t> rest;
    for (uint32_t i = 1; i <= 3; ++i)
      if (i != static_cast<uint32_t>(id)) rest.push_back(i);
    EXPECT_EQ(d.Ids(), rest) << id;
    EXPECT_EQ(d.IdsBackwards(), rest) << id;
    FreeGob(gob);
  }
  Drawing d;
  Fill(d, 1);
  Gob* only = d.head;
  // With one object both ends have to become null together; an end left behind would point to
  // freed memory after the next call.
  RemoveGob(only, &d);
  EXPECT_EQ(d.head, nullptr);
  EXPECT_EQ(d.tail, nullptr);
  FreeGob(only);
  RemoveGob(nullptr, &d);
}

TEST(GobList, FindGobIdReturnsTheFrontMost) {
  Drawing d;
  // Ids need not be unique. Two objects carry 7, and the search has to return the one nearer the
  // tail, which is the one added last.
  Gob* back = d.Add(WithId(Box(GT_Rect, 0, 0, 5, 5), 7));
  d.Add(WithId(Box(GT_Rect, 0, 0, 5, 5), 8));
  Gob* front = d.Add(WithId(Box(GT_Line, 0, 0, 5, 5), 7));
  EXPECT_EQ(FindGobId(7, &d), front);
  EXPECT_NE(FindGobId(7, &d), back);
  EXPECT_EQ(FindGobId(9, &d), nullptr);
  EXPECT_EQ(FindGobId(7, nullptr), nullptr);
}

TEST(GobList, FreeStandingListsAndLinkingOut) {
  Gob* head = nullptr;
  Gob* tail = nullptr;
  Gob* a = WithId(Marker(GT_GroupStart), 1);
  a->next = a->prev = a;  // stale links are reset on appending
  AddGobToList(a, &head, &tail);
  Gob* b = WithId(Box(GT_Rect, 0, 0, 1, 1), 2);
  AddGobToList(b, &head, &tail);
  Gob* c = WithId(Marker(GT_GroupEnd), 3);
  AddGobToList(c, &head, &tail);
  EXPECT_EQ(head, a);
  EXPECT_EQ(tail, c);
  EXPECT_EQ(a->prev, nullptr);
  // This call is not given the list's ends, so it is enough for an object in the middle; at either
  // end, head or tail would go on pointing to the object taken out.
  LinkOutGob(b);  // neighbours joined, head and tail untouched
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->prev, a);
  EXPECT_EQ(head, a);
  FreeGob(b);
  // Frees a and c, which are still linked, and nulls both ends. The object linked out earlier is
  // beyond its reach and had to be freed by hand.
  ClearList(&head, &tail);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(tail, nullptr);
}

// ---- Flags and groups ----------------------------------------------------------------------

namespace {

// A, then a top-level group with a nested group, then B:
//   A  S[m1 S2[n1]E2 m2]E  B      (levels 0 0 1 1 2 1 1 0 0)
struct Groups {
  // The drawing owns the objects; the map holds borrowed pointers to them, valid as long as this
  // struct lives.
  Drawing d;
  std::map<std::string, Gob*> by_name;
  Groups() {
    const struct {
      const char* name;
      int type;
      int level;
    } layout[] = {{"A", GT_Rect, 0},  {"S", GT_GroupStart, 0}, {"m1", GT_Rect, 1},
                  {"S2", GT_GroupStart, 1}, {"n1", GT_Line, 2},  {"E2", GT_GroupEnd, 1},
                  {"m2", GT_Ellipse, 1}, {"E", GT_GroupEnd, 0},  {"B", GT_Rect, 0}};
    int i = 0;
    for (const auto& o : layout) {
      // Markers get no box. The others stand 10 pixels apart by their place in the layout: m1, at
      // i = 2, spans x 20 to 25 and y 10 to 15.
      Gob* gob = IsGroupMarkerType(o.type) ? Marker(o.type, o.level)
                                           : Box(o.type, 10 * i, 10, 10 * i + 5, 15, 1, o.level);
      // The increment comes after the box is placed, so positions count from 0 and ids from 1: A
      // is 1 and B is 9.
      gob->id = static_cast<uint32_t>(++i);
      by_name[o.name] = d.Add(gob);
    }
  }
  static bool IsGroupMarkerType(int type) { return type == GT_GroupStart || type == GT_GroupEnd; }
  // A mistyped name throws here, where the map's own index operator would quietly insert a null
  // pointer.
  Gob* operator[](const std::string& name) { return by_name.at(name); }
  // A name is included if at least one bit of the mask is set, so an empty result for a combined
  // mask proves that all its bits are clear.
  std::set<std::string> With(uint16_t bit) const {
    std::set<std::string> names;
    for (const auto& [name, gob] : by_name)
      if (gob->flags & bit) names.insert(name);
    return names;
  }
};

}  // namespace

TEST(GobFlags, GroupOperationsFromTheMarkers) {
  using Names = std::set<std::string>;
  const Names members{"m1", "n1", "m2"};
  const Names members_and_markers{"S", "m1", "n1", "m2", "E"};
  // The three sets differ in the markers alone: setting leaves all of them out, flashing adds the
  // outer S and E but skips the nested S2 and E2, and disabling or selecting takes in both pairs.
  const Names everything{"S", "m1", "S2", "n1", "E2", "m2", "E"};
  struct Case {
    const char* what;
    std::function<void(Groups&)> op;
    uint16_t bit;
    Names expected;
  } cases[] = {
      {"set", [](Groups& g) { MarkGOBSet(g["E"]); }, GOB_SET, members},
      {"fast flash", [](Groups& g) { MarkGOBHiFlash(g["E"]); }, GOB_FAST_FLASH, members_and_markers},
      {"slow flash", [](Groups& g) { MarkGOBLoFlash(g["E"]); }, GOB_SLOW_FLASH, members_and_markers},
      {"disabled", [](Groups& g) { MarkGOBDisabled(g["E"]); }, GOB_DISABLED, everything},
      {"selected up", [](Groups& g) { MarkGOBSelected(g["E"]); }, GOB_SELECTED, everything},
      {"selected down", [](Groups& g) { MarkGOBSelected(g["S"]); }, GOB_SELECTED, everything},
      {"damaged", [](Groups& g) { MarkGroupDamaged(g["S"]); }, GOB_DAMAGED, members},
      {"hidden", [](Groups& g) { MarkGroupNoDraw(g["E"]); }, GOB_HIDDEN, members},
      {"single object", [](Groups& g) { MarkGOBSet(g["m1"]); }, GOB_SET, {"m1"}},
      {"start marker alone", [](Groups& g) { MarkGOBHiFlash(g["S"]); }, GOB_FAST_FLASH, {"S"}},
      // The group inside: its own markers and members, none of the group around it.
      {"inner selected up", [](Groups& g) { MarkGOBSelected(g["E2"]); }, GOB_SELECTED,
       {"S2", "n1", "E2"}},
      {"inner selected down", [](Groups& g) { MarkGOBSelected(g["S2"]); }, GOB_SELECTED,
       {"S2", "n1", "E2"}},
      {"inner set", [](Groups& g) { MarkGOBSet(g["E2"]); }, GOB_SET, {"n1"}},
      {"inner fast flash", [](Groups& g) { MarkGOBHiFlash(g["E2"]); }, GOB_FAST_FLASH,
       {"S2", "n1", "E2"}},
      {"inner disabled", [](Groups& g) { MarkGOBDisabled(g["E2"]); }, GOB_DISABLED,
       {"S2", "n1", "E2"}},
      {"inner damaged", [](Groups& g) { MarkGroupDamaged(g["S2"]); }, GOB_DAMAGED, {"n1"}},
      {"inner hidden", [](Groups& g) { MarkGroupNoDraw(g["E2"]); }, GOB_HIDDEN, {"n1"}},
      {"all disabled",
       [](Groups& g) { MarkAllGOBsDisabled(&g.d); },
       GOB_DISABLED,
       {"A", "S", "m1", "S2", "n1", "E2", "m2", "E", "B"}},
  };
  for (const Case& c : cases) {
    Groups g;
    c.op(g);
    // Comparing the whole set also catches a mark that leaks out of the group onto A or B.
    EXPECT_EQ(g.With(c.bit), c.expected) << c.what;
  }
}

TEST(GobFlags, ClearingUndoesMarking) {
  struct Pair {
    Gob* (*mark)(Gob*);
    Gob* (*clear)(Gob*);
    uint16_t bit;
  } pairs[] = {{MarkGOBDisabled, ClearGOBDisabled, GOB_DISABLED},
               {MarkGOBHiFlash, ClearGOBHiFlash, GOB_FAST_FLASH},
               {MarkGOBLoFlash, ClearGOBLoFlash, GOB_SLOW_FLASH},
               {MarkGOBSet, ClearGOBSet, GOB_SET}};
  for (const Pair& p : pairs) {
    Groups g;
    // E stands for a whole group reached through its end marker, A for a single object, so both
    // paths are marked and then cleared.
    for (const char* name : {"E", "A"}) EXPECT_EQ(p.mark(g[name]), g[name]);
    for (const char* name : {"E", "A"}) EXPECT_EQ(p.clear(g[name]), g[name]);
    EXPECT_TRUE(g.With(p.bit).empty()) << p.bit;
    EXPECT_EQ(p.mark(nullptr), nullptr);
  }
  Groups g;
  // MarkGOBNoDraw would also paint the group's extent, which needs a drawing context; this call
  // just sets the flags.
  MarkGroupNoDraw(g["E"]);
  ClearGOBNoDraw(g["E"]);
  EXPECT_TRUE(g.With(GOB_HIDDEN).empty());
  MarkAllGOBsDisabled(&g.d);
  ClearAllGOBsDisabled(&g.d);
  EXPECT_TRUE(g.With(GOB_DISABLED).empty());
}

TEST(GobFlags, DrawingWideClears) {
  Groups g;
  for (auto& [name, gob] : g.by_name) gob->flags |= GOB_SELECTED | GOB_MOVED | GOB_SET;
  ClearGobSelectedFlag(&g.d);
  EXPECT_TRUE(g.With(GOB_SELECTED).empty());
  // All nine objects, markers included, still carry the moved bit, so clearing one flag leaves the
  // others alone.
  EXPECT_EQ(g.With(GOB_MOVED).size(), 9u);
  ClearGobMovedFlag(&g.d);
  EXPECT_TRUE(g.With(GOB_MOVED).empty());
  for (auto& [name, gob] : g.by_name) gob->flags |= GOB_SELECTED | GOB_MOVED;
  // Clears the selected and moved bits in one pass; GOB_SET, still on from the first loop, has to
  // survive it.
  ClearGobMNSFlag(&g.d);
  EXPECT_TRUE(g.With(GOB_SELECTED | GOB_MOVED).empty());
  EXPECT_EQ(g.With(GOB_SET).size(), 9u);
  ClearGobMNSFlag(nullptr);
}

TEST(GobFlags, HidingAGroupPaintsItsExtentInTheBackground) {
  PhImage_t image{};
  image.type = Pg_IMAGE_DIRECT_888;
  PhDim_t dim{60, 40};
  PmMemoryContext_t* mc = PmMemCreateMC(&image, &dim, nullptr);
  ASSERT_NE(mc, nullptr);
  PhDrawContext_t* previous = PmMemStart(mc);
  PgSetFillColor(Pg_WHITE);
  // White over the whole image, edges included, makes any pixel painted later stand out.
  PgDrawIRect(0, 0, 59, 39, Pg_DRAW_FILL);

  Groups g;
  GrpExtUp(g["E"]);
  // A fixed extent on the end marker replaces the computed one, so the pixel positions below do
  // not depend on the members' boxes.
  g["E"]->extent = Rect(10, 5, 29, 20);
  // The background colour is a global shared with other tests, so it is put back right after the
  // call.
  const int32_t saved = MimicBackgroundColor;
  MimicBackgroundColor = 0x102030;
  EXPECT_EQ(MarkGOBNoDraw(g["E"]), g["E"]);
  MimicBackgroundColor = saved;
  // Drawing may still be queued in the context; flushing brings it into the image before the
  // pixels are read.
  PmMemFlush(mc, &image);
  PmMemStop(mc);
  (void)previous;

  EXPECT_EQ(g.With(GOB_HIDDEN), (std::set<std::string>{"m1", "n1", "m2"}));
  // Both corners belong to the extent: 10,5 and 29,20 are painted, while 9, 30 and row 21 lie one
  // pixel outside and stay white.
  struct {
    int x, y;
    PgColor_t colour;
  } pixels[] = {{10, 5, 0x102030}, {29, 20, 0x102030}, {20, 12, 0x102030},
                {9, 5, Pg_WHITE},  {30, 20, Pg_WHITE}, {20, 21, Pg_WHITE}};
  for (const auto& p : pixels)
    EXPECT_EQ(PiGetPixelRGB(&image, p.x, p.y), +p.colour) << p.x << "," << p.y;
  PmMemReleaseMC(mc);
  PhReleaseImage(&image);
}

// ---- Colours -------------------------------------------------------------------------------

TEST(GobColours, GreyScaleAndColorise) {
  // All three channels take the value of the largest one, 0x30 here, so pure red turns white. The
  // value -1 is no colour and passes through unchanged.
  EXPECT_EQ(GreyScale(0x102030), 0x303030);
  EXPECT_EQ(GreyScale(0xFF0000), 0xFFFFFF);
  EXPECT_EQ(GreyScale(0), 0);
  EXPECT_EQ(GreyScale(-1), -1);
  // Each channel of the tint is scaled by the base's channel over 255: a white base gives the tint
  // itself, a black one gives black, and -1 on either side gives -1.
  EXPECT_EQ(Colorise(0xFFFFFF, 0x123456), 0x123456);
  EXPECT_EQ(Colorise(-1, 0x123456), -1);
  EXPECT_EQ(Colorise(0x808080, -1), -1);
  EXPECT_EQ(Colorise(0x000000, 0x123456), 0);
  // 0x80 / 255 x 0xFF = 0x80; 0x80 / 255 x 0x10 = 8.03 -> 8; 0x40 / 255 x 0x64 = 25.1 -> 25
  EXPECT_EQ(Colorise(0x808040, 0xFF1064), 0x800819);
  // Recolouring a group member keeps its shading: tint base from the current colour.
  EXPECT_EQ(Colorise(GreyScale(0x404040), 0x00FF00), 0x004000);
}
