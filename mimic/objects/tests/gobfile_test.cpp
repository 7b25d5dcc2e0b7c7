// Drawing and group files: the bytes written for every object type, reading them back, and the
// repairs made on loading.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gob_fixture.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "mimic/objects/gauges.h"
#include "mimic/objects/gobdraw.h"
#include "mimic/objects/gobfile.h"
#include "platform/gui/draw.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvsymbol.h"

using namespace gobtest;
using dovrel::test::ReadFile;
using dovrel::test::TempDir;
using dovrel::test::WriteFile;

namespace {

Gob* Ided(Gob* gob, uint32_t id, uint16_t flags = 0) {
  gob->id = id;
  gob->flags = flags;
  return gob;
}

Gob* MarkerAt(int type, uint32_t id, const PhRect_t& extent, int level = 0) {
  Gob* gob = Marker(type, level);
  gob->id = id;
  gob->extent = extent;
  return gob;
}

// A header of GOBDEF_3.001, a drawing header and the objects' records.
std::string DrawingBytes(std::initializer_list<Gob*> gobs, int16_t width = 300) {
  std::string out("GOBDEF_3.001", 12);
  out.append(8, '\0');
  DrawingHeader h{};
  h.background = 0x102030;
  h.width = width;
  h.height = 200;
  out.append(reinterpret_cast<const char*>(&h), sizeof h);
  for (Gob* gob : gobs) {
    WriteGob(&out, gob);
    FreeGob(gob);
  }
  return out;
}

class GobFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The configuration root is read once per process: one for all the tests, with the System
    // directory the fault log goes to.
    static TempDir conf;
    mkdir((conf / "System").c_str(), 0755);
    setenv("CONFPATH", conf.path().c_str(), 1);
    setenv("SYMBOLS", (dir / "Symbols").c_str(), 1);
    DovrelPathsReset();
  }
  void TearDown() override { DovrelPathsReset(); }
  // Loads name from the temporary directory into a fresh drawing.
  int Load(Drawing& d, const char* name, uint32_t* highest = nullptr) {
    return LoadDrawing(&d, dir.path().c_str(), name, highest);
  }
  TempDir dir;
};

}  // namespace

TEST_F(GobFile, EveryTypeWrittenByteForByteAndReadBack) {
  Drawing d;
  d.header.background = 0x112233;
  d.header.width = 640;
  d.header.height = 480;
  d.header.reserved4[1] = 7;  // reserved bytes come back as they were
  Gob* line = d.Add(Ided(Box(GT_Line, 1, 2, 30, 40, 3), 1, GOB_SELECTED | GOB_HIDDEN));
  GobBox(line)->shape.colour = 0xFF0000;
  GobBox(line)->shape.reserved18[2] = 9;
  d.Add(Ided(Box(GT_Rect, 5, 5, 20, 20), 2));
  d.Add(Ided(Box(GT_Ellipse, 5, 5, 20, 30), 3));
  Gob* bevel = d.Add(Ided(AllocGob(GT_Bevel), 4));
  reinterpret_cast<GobBevelData*>(bevel->data)->bevel_colour = 0x606060;
  reinterpret_cast<GobBevelData*>(bevel->data)->box.x2 = 50;
  d.Add(Ided(Poly(GT_Poly, {{1, 1}, {10, 1}, {10, 10}}), 5));
  d.Add(Ided(Poly(GT_Pipe, {{0, 0}, {50, 0}}, 4), 6));
  d.Add(Ided(Poly(GT_Bezier, {{0, 0}, {5, 9}, {9, 5}, {20, 20}}), 7));
  d.Add(Ided(Arc(GT_Chord, {50, 50}, {70, 50}, {50, 30}), 8));
  d.Add(Ided(Arc(GT_Pie, {50, 50}, {70, 50}, {50, 30}), 9));
  d.Add(Ided(Arc(GT_Arc, {50, 50}, {70, 50}, {50, 30}), 10));
  Gob* dial = d.Add(Ided(Arc(GT_Dial, {100, 100}, {60, 100}, {140, 100}), 11, GOB_DRAWN));
  GobDial(dial)->minimum = 10, GobDial(dial)->maximum = 90, GobDial(dial)->value = 55;
  strcpy(GobDial(dial)->font, "helv10");
  Gob* bar = d.Add(Ided(Box(GT_Bar, 10, 10, 30, 110), 12));
  GobBar(bar)->minimum = -5, GobBar(bar)->maximum = 5, GobBar(bar)->value = 3;
  Gob* text = d.Add(Ided(Text("Котёл", 10, 20, TEXT_LEFT | TEXT_TOP, "helv14"), 13));
  (void)text;
  Gob* image = d.Add(Ided(AllocGob(GT_Image), 14));
  GobImageData* im = GobImage(image);
  strcpy(im->group, "Pumps"), strcpy(im->name, "pump0"), strcpy(im->ext, "png");
  im->key_colour = 0xFFFFFF;
  im->reserved144[0] = 3;
  image->extent = Rect(200, 100, 231, 131);
  d.Add(MarkerAt(GT_GroupStart, 15, Rect(0, 0, 9, 9)));
  d.Add(Ided(Box(GT_Rect, 0, 0, 9, 9, 1, 1), 16));
  d.Add(MarkerAt(GT_GroupEnd, 17, Rect(0, 0, 9, 9)));
  // Text and image records take part of their state from loading: set what a load sets.
  GobText(text)->rect = Rect(0, 0, 0, 0);
  d.tail->prev->prev->prev->flags |= GOB_MOVED;  // the image: cleared by the save

  ASSERT_EQ(SaveDrawing(&d, dir.path().c_str(), "Every"), 1);
  EXPECT_EQ(std::string(d.name), "Every");
  EXPECT_EQ(std::string(d.path), dir / "Every.dvp");
  std::string bytes = ReadFile(dir / "Every.dvp");

  // File header and drawing header.
  EXPECT_EQ(bytes.substr(0, 20), std::string("GOBDEF_3.001\0\0\0\0\0\0\0\0", 20));
  EXPECT_EQ(At<int32_t>(bytes, 20), 0x112233);
  EXPECT_EQ(At<uint8_t>(bytes, 25), 7);
  EXPECT_EQ(At<int16_t>(bytes, 28), 640);
  EXPECT_EQ(At<int16_t>(bytes, 30), 480);
  // Walk the records by the size table: header, data, then the blocks of points and texts.
  size_t at = 48;
  int objects = 0;
  for (Gob* gob = d.head; gob != nullptr; gob = gob->next, ++objects) {
    SCOPED_TRACE(gob->id);
    ASSERT_LE(at + 18, bytes.size());
    EXPECT_EQ(At<uint16_t>(bytes, at + 0), gob->type);
    EXPECT_EQ(At<uint32_t>(bytes, at + 2), gob->id);
    EXPECT_EQ(At<uint16_t>(bytes, at + 6), gob->flags & ~GOB_DRAWN);  // the dial's mark: not written
    EXPECT_EQ(gob->flags & (GOB_SELECTED | GOB_MOVED), 0);
    EXPECT_EQ(At<int16_t>(bytes, at + 8), gob->level);
    EXPECT_EQ(At<int16_t>(bytes, at + 10), gob->extent.ul.x);
    EXPECT_EQ(At<int16_t>(bytes, at + 16), gob->extent.lr.y);
    at += 18;
    size_t size = static_cast<size_t>(GetGobDataSize(gob->type));
    if (size > 0) {
      EXPECT_EQ(memcmp(bytes.data() + at, gob->data, size), 0);
    }
    size_t data = at;
    at += size;
    if (GobPolyData* poly = GobPoly(gob)) {
      EXPECT_EQ(At<uint16_t>(bytes, data + 62), +poly->count);
      EXPECT_EQ(At<uint32_t>(bytes, data + 64), 1u);  // the points follow
      EXPECT_EQ(memcmp(bytes.data() + at, gob->points, (poly->count + 1u) * 4), 0);
      at += (poly->count + 1u) * 4;
    }
    if (GobTextData* t = GobText(gob)) {
      EXPECT_EQ(At<uint16_t>(bytes, data + 60), 7);  // "helv14" and its NUL
      EXPECT_EQ(At<uint16_t>(bytes, data + 66), strlen("Котёл"));
      EXPECT_EQ(bytes.substr(at, 7), std::string("helv14\0", 7));
      EXPECT_EQ(bytes.substr(at + 7, +t->text_length), "Котёл");
      at += 7 + t->text_length;
    }
  }
  EXPECT_EQ(objects, 17);
  EXPECT_EQ(at, bytes.size());
  // The line's fields by their offsets.
  EXPECT_EQ(At<int32_t>(bytes, 48 + 18 + 0), 0xFF0000);
  EXPECT_EQ(At<int16_t>(bytes, 48 + 18 + 16), 3);
  EXPECT_EQ(At<uint8_t>(bytes, 48 + 18 + 20), 9);
  EXPECT_EQ(At<int16_t>(bytes, 48 + 18 + 66), 30);

  Drawing back;
  uint32_t highest = 0;
  ASSERT_EQ(Load(back, "Every", &highest), 1);
  EXPECT_EQ(highest, 17u);
  EXPECT_EQ(back.Ids(), d.Ids());
  EXPECT_EQ(back.IdsBackwards(), d.Ids());
  EXPECT_EQ(+back.header.background, 0x112233);
  EXPECT_EQ(back.header.reserved4[1], 7);
  // Saving what was read gives the same bytes but for the run-time state that loading sets.
  Gob* dial2 = FindGobId(11, &back);
  EXPECT_EQ(dial2->flags & GOB_DRAWN, 0);
  ASSERT_NE(dial2->scale, nullptr);
  EXPECT_EQ(+GobDial(dial2)->value, 10.0);
  const uint32_t dial_read = DIAL_DEFAULTS_SET | DIAL_NEW_NEEDLE | DIAL_NEW_BANDS | DIAL_NEW_TICKS;
  EXPECT_EQ(GobDial(dial2)->flags & dial_read, dial_read);
  Gob* bar2 = FindGobId(12, &back);
  ASSERT_NE(bar2->scale, nullptr);
  EXPECT_EQ(+GobBar(bar2)->value, -5.0);
  const uint32_t bar_read = BAR_DEFAULTS_SET | BAR_NEW_VALUE | BAR_VALUE_ONLY | BAR_NEW_BANDS |
                            BAR_NEW_TICKS;
  EXPECT_EQ(GobBar(bar2)->flags & bar_read, bar_read);
  Gob* text2 = FindGobId(13, &back);
  EXPECT_STREQ(text2->font, "helv14");
  EXPECT_STREQ(text2->text, "Котёл");
  EXPECT_STREQ(text2->text + strlen("Котёл") + 1, "Котёл");  // the saved copy
  EXPECT_GT(GobText(text2)->rect.lr.x, GobText(text2)->rect.ul.x);  // recomputed
  Gob* image2 = FindGobId(14, &back);
  EXPECT_EQ(image2->symbol, nullptr);  // no such symbol file: left undrawn
  EXPECT_EQ(+GobImage(image2)->image_flags, IMAGE_LEFT | IMAGE_TOP);
  EXPECT_EQ(Str(GobImage(image2)->rect), "(200,100,231,131)");
  EXPECT_EQ(GobImage(image2)->anchor.x, 200);
  EXPECT_EQ(GobImage(image2)->reserved144[0], 3);
  Gob* poly2 = FindGobId(7, &back);
  EXPECT_EQ(+GobPoly(poly2)->count, 4);
  EXPECT_EQ(poly2->points[3].x, 20);
  EXPECT_EQ(GobBox(FindGobId(1, &back))->shape.reserved18[2], 9);
  EXPECT_EQ(+FindGobId(1, &back)->flags, GOB_HIDDEN);
  EXPECT_EQ(+reinterpret_cast<GobBevelData*>(FindGobId(4, &back)->data)->bevel_colour, 0x606060);
}

// A dial drawn is written as one never drawn: the mark is cleared when read, so a dial that
// was drawn before a save and is not after the mimic is opened (off the canvas) saves the same.
TEST_F(GobFile, TheMarkOfHavingBeenDrawnIsNotWritten) {
  Gob* dial = Arc(GT_Dial, {50, 50}, {90, 50}, {10, 50});
  std::string never, drawn;
  ASSERT_EQ(WriteGob(&never, dial), 1);
  dial->flags |= GOB_DRAWN;
  ASSERT_EQ(WriteGob(&drawn, dial), 1);
  EXPECT_EQ(drawn, never);
  GobRecordHeader h;
  memcpy(&h, drawn.data(), sizeof h);
  EXPECT_EQ(h.flags & GOB_DRAWN, 0);
  EXPECT_EQ(dial->flags & GOB_DRAWN, GOB_DRAWN);  // the object keeps it
  FreeGob(dial);
}

TEST_F(GobFile, LoadingRepairsGroupsImagesAndShortFiles) {
  const PhRect_t g = Rect(0, 0, 9, 9);
  auto image = [](uint32_t id, const char* name) {
    Gob* gob = Ided(AllocGob(GT_Image), id);
    strcpy(GobImage(gob)->name, name);
    gob->extent = Rect(1, 1, 5, 5);
    return gob;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string ids;
    uint32_t highest;
  } cases[] = {
      {"an empty group loads without it",
       DrawingBytes({Ided(Box(GT_Rect, 0, 0, 9, 9), 1), MarkerAt(GT_GroupStart, 2, g),
                     MarkerAt(GT_GroupEnd, 3, g), Ided(Box(GT_Rect, 0, 0, 9, 9), 4)}),
       "1 4", 4},
      {"an end marker one pixel off is dropped; the open group loses its start",
       DrawingBytes({MarkerAt(GT_GroupStart, 1, g), Ided(Box(GT_Rect, 0, 0, 9, 9, 1, 1), 2),
                     MarkerAt(GT_GroupEnd, 3, Rect(0, 0, 9, 10))}),
       "2", 3},
      {"nested groups keep their markers",
       DrawingBytes({MarkerAt(GT_GroupStart, 1, g), MarkerAt(GT_GroupStart, 2, g, 1),
                     Ided(Box(GT_Rect, 0, 0, 9, 9, 1, 2), 3), MarkerAt(GT_GroupEnd, 4, g, 1),
                     MarkerAt(GT_GroupEnd, 5, g)}),
       "1 2 3 4 5", 5},
      {"an end marker with no group open is dropped",
       DrawingBytes({MarkerAt(GT_GroupEnd, 7, g), Ided(Box(GT_Rect, 0, 0, 9, 9), 1)}), "1", 7},
      {"an image without a symbol name disappears, its id not counted",
       DrawingBytes({image(1, "pump"), image(9, "")}), "1", 1},
      {"the highest id may end in 0xFFFF",
       DrawingBytes({Ided(Box(GT_Rect, 0, 0, 9, 9), 0x1FFFF)}), "131071", 0x1FFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFile(dir / "Case.dvp", c.bytes));
    Drawing d;
    uint32_t highest = 0;
    ASSERT_EQ(Load(d, "Case", &highest), 1);
    std::string ids;
    for (uint32_t id : d.Ids()) ids += (ids.empty() ? "" : " ") + std::to_string(id);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(d.IdsBackwards(), d.Ids());
    EXPECT_EQ(highest, c.highest);
  }

  // A truncated file: the objects up to the last whole header; a record cut in its data is
  // kept as far as the file goes.
  std::string whole = DrawingBytes({Ided(Box(GT_Rect, 1, 2, 3, 4), 1),
                                    Ided(Poly(GT_Poly, {{1, 1}, {8, 8}}), 2),
                                    Ided(Text("abc", 0, 0), 3)});
  for (size_t cut : {whole.size() - 1, whole.size() - 4, size_t{48 + 18 + 70 + 10}, size_t{30}}) {
    SCOPED_TRACE(cut);
    ASSERT_TRUE(WriteFile(dir / "Cut.dvp", whole.substr(0, cut)));
    Drawing d;
    ASSERT_EQ(Load(d, "Cut", nullptr), 1);
    if (cut == 30) {
      EXPECT_EQ(d.head, nullptr);
    } else if (cut == 48 + 18 + 70 + 10) {
      EXPECT_EQ(d.Ids(), std::vector<uint32_t>({1}));
    } else {
      ASSERT_EQ(d.Ids(), std::vector<uint32_t>({1, 2, 3}));
      EXPECT_EQ(+GobText(d.tail)->text_length, 3);
      EXPECT_EQ(strlen(d.tail->text), cut == whole.size() - 1 ? 2u : 0u);
    }
  }

  // A missing file fails apart from any id.
  Drawing none;
  uint32_t highest = 5;
  EXPECT_EQ(Load(none, "Missing", &highest), 0);
  EXPECT_EQ(highest, 0u);
}

// A group grouped again with a box, as PanelSmith saved it before: the outer start marker has the
// extent of its first member (the box) and the inner start marker the outer group's; the end
// markers are right. Read, both groups keep their markers and levels, each start marker takes
// its end marker's extent, and that is told in the fault log; saved again, the file is read the
// same and tells nothing more. In either order of the members. (Read before, the inner end marker
// was dropped and the outer one closed the inner group: the outer group lost its start marker.)
TEST_F(GobFile, AGroupGroupedAgainAsSavedBeforeKeepsItsNesting) {
  const PhRect_t a = Rect(20, 20, 60, 50), b = Rect(100, 30, 140, 70), c = Rect(40, 120, 90, 160);
  const PhRect_t inner = Rect(20, 20, 140, 70), outer = Rect(20, 20, 140, 160);
  auto Member = [](const PhRect_t& r, uint32_t id, int level) {
    Gob* gob = Ided(Box(GT_Rect, r.ul.x, r.ul.y, r.lr.x, r.lr.y, 1, level), id);
    gob->extent = r;
    return gob;
  };
  auto Layout = [](const Drawing& d) {
    std::string out;
    for (const Gob* g = d.head; g != nullptr; g = g->next)
      out += std::to_string(g->id) + ":" + std::to_string(g->level) + " " + std::to_string(g->extent.ul.x) +
             "," + std::to_string(g->extent.ul.y) + " " + std::to_string(g->extent.lr.x) + "," +
             std::to_string(g->extent.lr.y) + "\n";
    return out;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string layout;
  } cases[] = {
      {"the box first",
       DrawingBytes({MarkerAt(GT_GroupStart, 6, c), Member(c, 3, 1), MarkerAt(GT_GroupStart, 4, outer, 1),
                     Member(a, 1, 2), Member(b, 2, 2), MarkerAt(GT_GroupEnd, 5, inner, 1),
                     MarkerAt(GT_GroupEnd, 7, outer)}),
       "6:0 20,20 140,160\n3:1 40,120 90,160\n4:1 20,20 140,70\n1:2 20,20 60,50\n"
       "2:2 100,30 140,70\n5:1 20,20 140,70\n7:0 20,20 140,160\n"},
      {"the group first",
       DrawingBytes({MarkerAt(GT_GroupStart, 6, inner), MarkerAt(GT_GroupStart, 4, outer, 1),
                     Member(a, 1, 2), Member(b, 2, 2), MarkerAt(GT_GroupEnd, 5, inner, 1),
                     Member(c, 3, 1), MarkerAt(GT_GroupEnd, 7, outer)}),
       "6:0 20,20 140,160\n4:1 20,20 140,70\n1:2 20,20 60,50\n2:2 100,30 140,70\n"
       "5:1 20,20 140,70\n3:1 40,120 90,160\n7:0 20,20 140,160\n"},
  };
  const std::string log = std::string(SystemDataPath()) + "/FaultLog.dat";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(WriteFile(dir / "Nested.dvp", k.bytes));
    const std::string before = ReadFile(log);
    Drawing d;
    ASSERT_EQ(Load(d, "Nested"), 1);
    EXPECT_EQ(Layout(d), k.layout);
    const std::string told = ReadFile(log).substr(before.size());
    EXPECT_NE(told.find("Nested.dvp: group 6"), std::string::npos) << told;
    EXPECT_NE(told.find("Nested.dvp: group 4"), std::string::npos) << told;
    ASSERT_EQ(SaveDrawing(&d, dir.path().c_str(), "Resaved"), 1);
    const std::string again = ReadFile(log);
    Drawing back;
    ASSERT_EQ(Load(back, "Resaved"), 1);
    EXPECT_EQ(Layout(back), k.layout);
    EXPECT_EQ(ReadFile(log), again);
  }
}

TEST_F(GobFile, RecordsAskingForMoreThanCanBeDrawnAreBroughtWithinBounds) {
  // A dial whose font name fills its field and whose scale asks for 32767 x 32767 ticks with
  // 300 decimals, a bar of as many ticks and a label 1000 wide, a pipe 30000 pixels half wide,
  // in a drawing 30000 pixels wide.
  Gob* dial = Ided(Arc(GT_Dial, {100, 100}, {130, 130}, {70, 130}), 1);
  dial->scale = AllocSegmentedScaleInfo();
  DvlInitialiseDial(GobDial(dial));
  memset(GobDial(dial)->font, 'x', sizeof GobDial(dial)->font);
  GobDial(dial)->major = GobDial(dial)->minor = 32767;
  GobDial(dial)->decimals = 300;
  Gob* bar = Ided(Box(GT_Bar, 200, 20, 220, 180), 2);
  bar->scale = AllocSegmentedScaleInfo();
  DvlInitialiseBar(GobBar(bar));
  GobBar(bar)->major = GobBar(bar)->minor = 32767;
  GobBar(bar)->label_width = 1000;
  Gob* pipe = Ided(Poly(GT_Pipe, {{10, 200}, {290, 200}}, 30000), 3);
  Gob* plain = Ided(Box(GT_Rect, 0, 0, 9, 9), 4);
  ASSERT_TRUE(WriteFile(dir / "Big.dvp", DrawingBytes({dial, bar, pipe, plain}, 30000)));
  const std::string log = std::string(SystemDataPath()) + "/FaultLog.dat";
  const std::string before = ReadFile(log);
  Drawing d;
  ASSERT_EQ(Load(d, "Big"), 1);
  ASSERT_EQ(d.Ids(), std::vector<uint32_t>({1, 2, 3, 4}));
  EXPECT_EQ(+d.header.width, kGobFileMaximumSize);
  const GobDialData* loaded_dial = GobDial(FindGobId(1, &d));
  EXPECT_EQ(strlen(loaded_dial->font), sizeof loaded_dial->font - 1);
  EXPECT_LE(loaded_dial->major * loaded_dial->minor, kMaxGaugeTicks);
  EXPECT_GE(+loaded_dial->minor, 1);
  EXPECT_EQ(+loaded_dial->decimals, kMaxGaugeDecimals);
  const GobBarData* loaded_bar = GobBar(FindGobId(2, &d));
  EXPECT_LE(loaded_bar->major * loaded_bar->minor, kMaxGaugeTicks);
  EXPECT_EQ(+loaded_bar->label_width, 15);
  EXPECT_EQ(GobPoly(FindGobId(3, &d))->shape.width, kMaxPipeHalfWidth);
  // One record for the drawing and one for each damaged object; none for the plain rectangle.
  const std::string added = ReadFile(log).substr(before.size());
  EXPECT_EQ(added.size(), 4u * kFaultLogLineSize);
  for (const char* line :
       {"Big.dvp: drawing larger than 8192 pixels",
        "Big.dvp: object 1 (type 0x80) damaged (label font name not ended, tick intervals, label "
        "decimals)",
        "object 2 (type 0x90) damaged (tick intervals, label width)",
        "object 3 (type 0x31) damaged (pipe width)"})
    EXPECT_NE(added.find(line), std::string::npos) << line;
  EXPECT_EQ(added.find("object 4 "), std::string::npos);
}

// The drawing's name is told whole: held in CP866, or in UTF-8 with a dash CP866 has no code for.
TEST_F(GobFile, DrawingOfAnotherVersionIsRefusedAndTheOperatorTold) {
  ASSERT_EQ(PtInit("gobfile_test"), 0);
  std::string bytes = DrawingBytes({Ided(Box(GT_Rect, 0, 0, 9, 9), 1)});
  bytes[11] = '2';  // GOBDEF_3.002
  struct {
    std::string held, shown;
  } names[] = {{"Old", "Old"}, {"Котёл — 2", "Котёл — 2"}, {Utf8ToCp866("Котёл"), "Котёл"}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.shown);
    ASSERT_TRUE(WriteFile(dir / (n.held + ".dvp"), bytes));
    static std::string asked;
    asked.clear();
    PtAppAddTimer(20, 0, [](void*, unsigned) -> int {
      if (PtWidget_t* message = PtTestFind(nullptr, "message")) asked = PtTestText(message);
      PtTestClick(PtTestFind(nullptr, "btn1"));
      return Pt_CONTINUE;
    }, nullptr);
    Drawing d;
    EXPECT_EQ(Load(d, n.held.c_str(), nullptr), 0);
    EXPECT_NE(asked.find("  " + n.shown + ".dvp"), std::string::npos) << asked;
    EXPECT_EQ(d.head, nullptr);
  }
}

TEST_F(GobFile, GroupFilesAndTheirVersion) {
  Drawing d;
  const PhRect_t g = Rect(0, 0, 20, 20);
  d.Add(Ided(Box(GT_Rect, 0, 0, 5, 5), 1));
  Gob* start = d.Add(MarkerAt(GT_GroupStart, 2, g));
  d.Add(Ided(Box(GT_Rect, 0, 0, 20, 20, 1, 1), 3, GOB_HIDDEN));
  d.Add(MarkerAt(GT_GroupStart, 4, g, 1));
  d.Add(Ided(Text("x", 3, 3), 5))->level = 2;
  d.Add(MarkerAt(GT_GroupEnd, 6, g, 1));
  Gob* end = d.Add(MarkerAt(GT_GroupEnd, 7, g));
  d.Add(Ided(Box(GT_Rect, 0, 0, 5, 5), 8));

  std::string path = dir / "Lib.gog";
  EXPECT_EQ(SaveGroup(d.head, path.c_str()), 0);  // not a marker
  EXPECT_EQ(SaveGroup(FindGobId(4, &d), path.c_str()), 0);  // not top level
  ASSERT_EQ(SaveGroup(end, path.c_str()), 1);
  EXPECT_EQ(FindGobId(3, &d)->flags & GOB_HIDDEN, 0);  // shown again, in memory too
  std::string from_end = ReadFile(path);
  ASSERT_EQ(SaveGroup(start, path.c_str()), 1);
  EXPECT_EQ(ReadFile(path), from_end);
  // Header, the start marker's bare header, the members, the end marker's bare header.
  EXPECT_EQ(At<uint16_t>(from_end, 20), GT_GroupStart);
  EXPECT_EQ(At<uint16_t>(from_end, from_end.size() - 18), GT_GroupEnd);
  EXPECT_EQ(At<uint32_t>(from_end, from_end.size() - 16), 7u);

  Gob *head = nullptr, *tail = nullptr;
  AddGobToList(Ided(Box(GT_Rect, 0, 0, 5, 5), 99), &head, &tail);
  ASSERT_EQ(LoadGroup(path.c_str(), &head, &tail), 1);
  std::string ids;
  for (Gob* gob = head; gob; gob = gob->next) ids += std::to_string(gob->id) + " ";
  EXPECT_EQ(ids, "2 3 4 5 6 7 ");
  EXPECT_STREQ(tail->prev->prev->text, "x");

  // Another version: the list stays, and the file counts as opened.
  std::string old = from_end;
  old[7] = '4';
  ASSERT_TRUE(WriteFile(path, old));
  EXPECT_EQ(LoadGroup(path.c_str(), &head, &tail), 1);
  EXPECT_EQ(head->id, 2u);
  EXPECT_EQ(LoadGroup((dir / "none.gog").c_str(), &head, &tail), 0);
  ClearList(&head, &tail);

  // A save that cannot write keeps the old file.
  ASSERT_TRUE(WriteFile(path, "old"));
  std::string blocked = dir / "nodir/Lib.gog";
  EXPECT_EQ(SaveGroup(end, blocked.c_str()), 0);
  EXPECT_EQ(SaveDrawing(&d, (dir / "nodir").c_str(), "X"), 0);
  EXPECT_EQ(ReadFile(path), "old");
}

TEST_F(GobFile, DrawingSizeAtLeastFifty) {
  ASSERT_EQ(PtInit("gobfile_test"), 0);
  Drawing d;
  d.header.width = 20;
  d.header.height = 300;
  d.header.background = 0x336699;
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtWidget_t* canvas = PtCreateWidget(PtRaw, window, 0, nullptr);
  SetDrawingSize(canvas, &d);
  EXPECT_EQ(+d.header.width, 50);
  EXPECT_EQ(+d.header.height, 300);
  PhDim_t* dim = nullptr;
  PtGetResource(canvas, Pt_ARG_DIM, &dim, 0);
  ASSERT_NE(dim, nullptr);
  EXPECT_EQ(dim->w, 50);
  EXPECT_EQ(dim->h, 300);
  EXPECT_EQ(PtGetLong(canvas, Pt_ARG_FILL_COLOR), 0x336699);
  PtDestroyWidget(window);
}

TEST_F(GobFile, ImagesTakeTheirSymbolsFromTheSuiteLibrary) {
  dovrel::test::Child maker(dovrel::test::BinPath("SymbolMaker"), {dir / "Symbols"});
  ASSERT_TRUE(maker.ok());
  ASSERT_EQ(maker.Wait(60000), 0);
  Drawing d;
  auto image = [&](uint32_t id, uint16_t flags, int rotation) {
    Gob* gob = d.Add(Ided(AllocGob(GT_Image), id));
    GobImageData* im = GobImage(gob);
    strcpy(im->group, "pumps"), strcpy(im->name, "pump_on"), strcpy(im->ext, "bmp");
    im->key_colour = 0xFFFFFF;
    im->image_flags = flags;
    im->rotation = rotation;
    im->anchor = PhPoint_t{10, 20};
    gob->extent = Rect(10, 20, 41, 51);
  };
  image(1, IMAGE_TRANSPARENT, 0);
  image(2, IMAGE_DYNAMIC | IMAGE_CENTRE | IMAGE_MIDDLE, IMAGE_ROT_CW);
  ASSERT_EQ(SaveDrawing(&d, dir.path().c_str(), "Pumps"), 1);
  Drawing back;
  ASSERT_EQ(Load(back, "Pumps"), 1);
  EXPECT_STREQ(QvSymbolRootPath, (dir / "Symbols").c_str());
  Gob* shared = FindGobId(1, &back);
  ASSERT_NE(shared->symbol, nullptr);
  EXPECT_TRUE(shared->symbol->options & QV_SYMBOL_LISTED);
  EXPECT_TRUE(shared->symbol->options & QV_SYMBOL_MASK);  // transparent
  EXPECT_EQ(+GobImage(shared)->image_flags, IMAGE_TRANSPARENT | IMAGE_LEFT | IMAGE_TOP);
  Gob* own = FindGobId(2, &back);
  ASSERT_NE(own->symbol, nullptr);
  EXPECT_FALSE(own->symbol->options & QV_SYMBOL_LISTED);
  EXPECT_EQ(+GobImage(own)->image_flags, IMAGE_DYNAMIC | IMAGE_CENTRE | IMAGE_MIDDLE);
  EXPECT_EQ(+GobImage(own)->symbol_word, 0u);
  ClearList(&back.head, &back.tail);
  QvDeleteSymbolList();
}

// One name saved in two kinds of image (valve.bmp 24 x 12 blue, valve.png 8 x 6 red): each
// object loads its own file, whichever was loaded first (as PanelView and PanelSmith load them).
TEST_F(GobFile, OneNameInTwoKindsLoadsEachObjectsOwnFile) {
  ASSERT_EQ(mkdir((dir / "Symbols").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "Symbols/marks").c_str(), 0755), 0);
  struct Kind {
    const char* ext;
    int format, w, h;
    PgColor_t colour;
  } const kinds[] = {{"bmp", Pi_FORMAT_BMP, 24, 12, Pg_BLUE}, {"png", Pi_FORMAT_PNG, 8, 6, Pg_RED}};
  for (const Kind& k : kinds) {
    PhImage_t* picture = PhCreateImage(nullptr, static_cast<short>(k.w), static_cast<short>(k.h),
                                       Pg_IMAGE_DIRECT_888, nullptr, 0, 0);
    for (int y = 0; y < k.h; ++y)
      for (int x = 0; x < k.w; ++x) PiSetPixelRGB(picture, x, y, k.colour);
    const std::string file = dir / (std::string("Symbols/marks/valve.") + k.ext);
    ASSERT_EQ(PxWriteImage(file.c_str(), picture, nullptr, k.format, 0), 0);
    picture->flags |= Ph_RELEASE_IMAGE_ALL;
    PhReleaseImage(picture);
    free(picture);
  }
  const int order[] = {0, 1, 1, 0};
  Drawing d;
  for (uint32_t id = 1; id <= 4; ++id) {
    Gob* gob = d.Add(Ided(AllocGob(GT_Image), id));
    GobImageData* im = GobImage(gob);
    strcpy(im->group, "marks"), strcpy(im->name, "valve"), strcpy(im->ext, kinds[order[id - 1]].ext);
    im->key_colour = -1;
    gob->extent = Rect(10, 20, 41, 51);
  }
  ASSERT_EQ(SaveDrawing(&d, dir.path().c_str(), "Valves"), 1);
  QvDeleteSymbolList();
  Drawing back;
  ASSERT_EQ(Load(back, "Valves"), 1);
  for (uint32_t id = 1; id <= 4; ++id) {
    SCOPED_TRACE(id);
    const Kind& k = kinds[order[id - 1]];
    Gob* gob = FindGobId(id, &back);
    ASSERT_NE(gob, nullptr);
    ASSERT_NE(gob->symbol, nullptr);
    EXPECT_STREQ(gob->symbol->ext, k.ext);
    EXPECT_EQ(gob->symbol->size.w, k.w);
    EXPECT_EQ(gob->symbol->size.h, k.h);
    ASSERT_NE(gob->symbol->image, nullptr);
    EXPECT_EQ(PiGetPixelRGB(gob->symbol->image, 1, 1), k.colour);
  }
  ClearList(&back.head, &back.tail);
  QvDeleteSymbolList();
}

// A picture directory deep enough that its path and a mimic name pass 512 bytes: the drawing is
// written to and read from its own file, not from one whose name was cut short.
TEST_F(GobFile, LongPathsAreNotCut) {
  std::string deep = dir.path();
  for (const char c : {'a', 'b', 'c'}) {
    deep += "/" + std::string(180, c);
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  const std::string name(50, 'M');
  ASSERT_GT(deep.size() + name.size(), 512u);
  Drawing d;
  d.header.width = 300;
  d.header.height = 200;
  AddGobToDrawing(Ided(Box(GT_Rect, 10, 10, 40, 40), 7), &d);
  ASSERT_EQ(SaveDrawing(&d, deep.c_str(), name.c_str()), 1);
  EXPECT_FALSE(ReadFile(deep + "/" + name + ".dvp").empty());
  Drawing back;
  uint32_t highest = 0;
  ASSERT_EQ(LoadDrawing(&back, deep.c_str(), name.c_str(), &highest), 1);
  EXPECT_EQ(highest, 7u);
}

// A symbol directory too long for the symbol library leaves the drawing's images without their
// symbols (none is looked for elsewhere), and the loader says so in the fault log.
TEST_F(GobFile, ARefusedSymbolDirectoryIsLogged) {
  Gob* plain = Ided(Box(GT_Rect, 0, 0, 9, 9), 1);
  ASSERT_TRUE(WriteFile(dir / "Plain.dvp", DrawingBytes({plain}, 640)));
  const std::string symbols = dir / std::string(300, 's');
  setenv("SYMBOLS", symbols.c_str(), 1);
  DovrelPathsReset();
  const std::string log = std::string(SystemDataPath()) + "/FaultLog.dat";
  const std::string before = ReadFile(log);
  Drawing d;
  ASSERT_EQ(Load(d, "Plain"), 1);
  EXPECT_EQ(d.Ids(), std::vector<uint32_t>({1}));
  const std::string added = ReadFile(log).substr(before.size());
  EXPECT_NE(added.find("Symbol directory " + symbols.substr(0, 60)), std::string::npos) << added;
}
