// PanelView's window: the options, the window characteristics of the mimic's record, the
// access check, replacing the mimic, the off-screen drawing with its brackets and redraw
// areas, and the balloons.
#include <gtest/gtest.h>

#include <cstring>

#include "client/access.h"
#include "client/codepage.h"
#include "client/sysinfo.h"
#include "mimic/objects/extent.h"
#include "mimic/objects/gobdraw.h"
#include "mimic/objects/dynvalues.h"
#include "mimic/viewer/panelview.h"
#include "mimic/viewer/tests/pv_fixture.h"
#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"
#include "toolkit/qvinit.h"

namespace {

using pvtest::Exited;
using pvtest::Mimic;
using pvtest::Viewer;

constexpr int32_t kBackground = 0xFFFFFF;

void ParseArgs(std::vector<std::string> args) {
  std::vector<char*> argv;
  args.insert(args.begin(), "PanelView");
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  PVParseOptions(static_cast<int>(args.size()), argv.data());
}

TEST(PanelViewOptions, RepeatIntervalPatternsAndProcessName) {
  ButtonRepeatInterval = 8;
  ParseArgs({"-f", "Boiler"});
  EXPECT_EQ(ButtonRepeatInterval, 8);
  EXPECT_STREQ(GstPV.name, "Boiler");
  ParseArgs({"-r", "-5", "-z", "-D", std::string(36, 'd'), "-R", "x*"});
  EXPECT_EQ(ButtonRepeatInterval, 1);
  EXPECT_EQ(SrvrReplacementStr, std::string(36, 'd'));
  EXPECT_STREQ(RecReplacementStr, "x*");
  // A longer one is not cut into the field (the start refuses it).
  ParseArgs({"-D", std::string(50, 'e')});
  EXPECT_EQ(SrvrReplacementStr, std::string(36, 'd'));
  ParseArgs({"-r", "12"});
  EXPECT_EQ(ButtonRepeatInterval, 12);

  // The one-instance name: the mimic and a checksum of the arguments, 32 characters at most.
  char a1[] = "PanelView", a2[] = "-f", a3[] = "Boiler", a4[] = "-1", a5[] = "-x5";
  char* one[] = {a1, a2, a3, a4};
  char* other[] = {a1, a2, a3, a4, a5};
  char name1[33], name2[33], name3[33];
  PVMakeProcName(4, one, "Boiler", name1);
  PVMakeProcName(4, one, "Boiler", name2);
  PVMakeProcName(5, other, "Boiler", name3);
  EXPECT_STREQ(name1, name2);
  EXPECT_STRNE(name1, name3);
  EXPECT_EQ(std::strncmp(name1, "QvASPV/Boiler", 13), 0);
  EXPECT_EQ(std::strlen(name1), 21u);
  PVMakeProcName(4, one, "AVeryLongMimicNameIndeedForTheName", name1);
  EXPECT_EQ(std::strlen(name1), 32u);
  // Two long mimic names that begin alike, each with its own arguments: two names, each ending
  // in the whole checksum (cut at 32 characters both were "QvASPV/" and the same 25 letters).
  char l1[] = "BoilerHouseNorthFeedPumpsLine1", l2[] = "BoilerHouseNorthFeedPumpsLine2";
  char* long1[] = {a1, a2, l1, a4};
  char* long2[] = {a1, a2, l2, a4};
  PVMakeProcName(4, long1, l1, name1);
  PVMakeProcName(4, long2, l2, name2);
  EXPECT_STRNE(name1, name2);
  EXPECT_EQ(std::strlen(name1), 32u);
  EXPECT_EQ(std::strncmp(name1, "QvASPV/BoilerHouseNorthFe", 24), 0);
  char sum[16];
  std::snprintf(sum, sizeof sum, "%8X",
                CRCSum(a4, 2, CRCSum(l1, int(std::strlen(l1)), CRCSum(a2, 2, 0))));
  EXPECT_STREQ(name1 + 24, sum);
}

TEST(PanelViewAccess, LevelAndNodeBits) {
  MimicRec rec{};
  rec.accessLevel = 50;
  rec.nodeBits[0] = 0x01;  // node 1 only
  struct Case {
    int level, node, allowed;
  } cases[] = {{50, 1, 1}, {49, 1, 0}, {60, 2, 0}, {240, 2, 1}, {255, 7, 1}, {239, 2, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(PVAccessAllowed(&rec, c.level, c.node), c.allowed) << c.level << " " << c.node;
}

class PanelViewWindow : public Viewer {
 protected:
  void Plain(const char* name, int32_t background = kBackground, int level = 0,
             uint32_t flags = 0, const char* title = "", bool this_node = true) {
    Mimic m(300, 200, background);
    m.Rect(10, 10, 60, 40, 0xFF0000);
    m.Save(name, level, flags, 1000, title, this_node);
  }
};

TEST_F(PanelViewWindow, FlagsOfTheMimicRecord) {
  char title[64];
  unc_to_cp866("Котельная", title, sizeof title);
  Plain("Boiler", kBackground, 0, 0, title);
  ASSERT_EQ(Start({"-f", "Boiler"}), -1000);
  PtWidget_t* w = GstPV.window;
  EXPECT_STREQ(ApName(w), "Boiler");
  EXPECT_STREQ(PtGetString(w, Pt_ARG_WINDOW_TITLE), "Котельная");
  struct Case {
    uint32_t flags;
    bool close, resize, title;
  } cases[] = {{0, true, true, true},
               {kMimicNoCloseButton, false, true, true},
               {kMimicNoResize, true, false, true},
               {kMimicNoTitleBar, true, true, false},
               {kMimicNoCloseButton | kMimicNoResize | kMimicNoTitleBar, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    GstPV.mimic.windowFlags = c.flags;
    SetWindowCharacteristics();
    const long render = PtGetLong(w, Pt_ARG_WINDOW_RENDER_FLAGS);
    const long managed = PtGetLong(w, Pt_ARG_WINDOW_MANAGED_FLAGS);
    const long notify = PtGetLong(w, Pt_ARG_WINDOW_NOTIFY_FLAGS);
    EXPECT_EQ((render & Ph_WM_RENDER_CLOSE) != 0, c.close);
    EXPECT_EQ((managed & Ph_WM_CLOSE) != 0, c.close);
    EXPECT_EQ((notify & Ph_WM_CLOSE) != 0, c.close);
    EXPECT_EQ((render & Ph_WM_RENDER_RESIZE) != 0, c.resize);
    EXPECT_EQ((render & Ph_WM_RENDER_TITLE) != 0, c.title);
    EXPECT_EQ(render & (Ph_WM_RENDER_MENU | Ph_WM_RENDER_MIN | Ph_WM_RENDER_MAX), 0);
    EXPECT_EQ(managed & Ph_WM_TOBACK, 0);
    EXPECT_NE(managed & Ph_WM_HIDE, 0);
  }
  // Without a menu title the title is the mimic's name.
  GstPV.mimic.windowFlags = 0;
  GstPV.mimic.title[0] = '\0';
  SetWindowCharacteristics();
  EXPECT_STREQ(PtGetString(w, Pt_ARG_WINDOW_TITLE), "Boiler");

  // The position: the mimic's, or -x and -y; on the second display shifted by its width.
  const auto* pos = static_cast<const PhPoint_t*>(PtGetData(w, Pt_ARG_POS, nullptr));
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(pos->x, 20);
  EXPECT_EQ(pos->y, 30);
  PvQueryVisibleProc = [](unsigned, unsigned long, int, PhRect_t* rect) {
    *rect = PhRect_t{{1024, 0}, {2047, 767}};
    return 0;
  };
  XOffset = 10, XOffsetSet = 1;
  SetWindowCharacteristics();
  pos = static_cast<const PhPoint_t*>(PtGetData(w, Pt_ARG_POS, nullptr));
  EXPECT_EQ(pos->x, 1024 + 10);
  EXPECT_EQ(pos->y, 30);
  // LocalDisplayOffset: moved by -l display widths.
  GstPV.mimic.windowFlags = kMimicLocalDisplay;
  DisplNum = 2;
  SetWindowCharacteristics();
  pos = static_cast<const PhPoint_t*>(PtGetData(w, Pt_ARG_POS, nullptr));
  EXPECT_EQ(pos->x, 1024 + 10 + 2 * 1024);
  // A failed display query: the position alone.
  PvQueryVisibleProc = [](unsigned, unsigned long, int, PhRect_t*) { return -1; };
  SetWindowCharacteristics();
  pos = static_cast<const PhPoint_t*>(PtGetData(w, Pt_ARG_POS, nullptr));
  EXPECT_EQ(pos->x, 10);
}

TEST_F(PanelViewWindow, BigCursorFromTheRecord) {
  Plain("Boiler", kBackground, 0, kMimicBigCursor);
  ASSERT_EQ(Start({"-f", "Boiler"}), -1000);
  EXPECT_EQ(PtGetLong(GstPV.window, Pt_ARG_CURSOR_TYPE), Ph_CURSOR_BIG_POINTER);
  EXPECT_EQ(PtGetLong(GstPV.window, Pt_ARG_CURSOR_COLOR), 0xFFFFE0);
}

TEST_F(PanelViewWindow, AccessRefusedWithMessage28030) {
  char refused[128];
  cp866_to_unc("\x8d\xa5\xa4\xae\xe1\xe2\xa0\xe2\xae\xe7\xad\xae \xaf\xe0\xa0\xa2 \xa4\xae\xe1\xe2\xe3\xaf\xa0",
               refused, sizeof refused);
  Plain("High", kBackground, 100);
  Plain("Elsewhere", kBackground, 0, 0, "", false);
  // An operator of level 16, and a super-user.
  ASSERT_TRUE(pvtest::AddUsers({{"oper", 16}, {"chief", 240}}));
  ASSERT_EQ(pvtest::LogIn("oper"), 16);
  for (const char* name : {"High", "Elsewhere"}) {
    SCOPED_TRACE(name);
    pvtest::gBoxes.clear();
    EXPECT_EQ(Start({"-f", name}), 0);
    ASSERT_EQ(pvtest::gBoxes.size(), 1u);
    EXPECT_EQ(pvtest::gBoxes[0], std::string("PanelView|") + refused);
    EXPECT_EQ(GstPV.window, nullptr);
    Reset();
  }
  // Level 240 sees every mimic.
  int level = 0;
  LogoutAM(&level, 0, nullptr);
  ASSERT_EQ(pvtest::LogIn("chief"), 240);
  for (const char* name : {"High", "Elsewhere"}) {
    EXPECT_EQ(Start({"-f", name}), -1000) << name;
    EXPECT_NE(GstPV.window, nullptr);
    Reset();
  }
  LogoutAM(&level, 0, nullptr);
}

TEST_F(PanelViewWindow, MimicThatCannotBeLoadedEndsWithStatus1) {
  EXPECT_EQ(Start({"-f", "Nowhere"}), 1);
  Plain("NoDrawing");
  ASSERT_EQ(unlink((std::string(DovrelPictPath()) + "/NoDrawing.dvp").c_str()), 0);
  Reset();
  EXPECT_EQ(Start({"-f", "NoDrawing"}), 1);
}

TEST_F(PanelViewWindow, NewMimicOfAnotherBackground) {
  Plain("White", 0xFFFFFF);
  {
    Mimic m(400, 250, 0x000000);
    m.Rect(100, 100, 150, 150, 0x00FF00);
    m.Save("Black");
  }
  ASSERT_EQ(Start({"-f", "White"}), -1000);
  EXPECT_EQ(Pixel(5, 5), 0xFFFFFFu);
  EXPECT_EQ(Pixel(30, 20), 0xFF0000u);
  LoadNewMimic("Black");
  EXPECT_STREQ(GstPV.name, "Black");
  EXPECT_EQ(MimicBackgroundColor, 0x000000);
  EXPECT_EQ(Pixel(5, 5), 0x000000u);
  EXPECT_EQ(Pixel(30, 20), 0x000000u);  // the old drawing's rectangle is gone
  EXPECT_EQ(Pixel(120, 120), 0x00FF00u);
  // Erasing uses the new background.
  Gob* rect = GstPV.drawing.tail;
  McStart();
  MarkGOBNoDraw(rect);
  DrawGobsForExtent(&rect->extent, 0);
  McStop(nullptr);
  EXPECT_EQ(Pixel(120, 120), 0x000000u);
}

TEST_F(PanelViewWindow, BracketsNestAndOnlyTheOutermostStopCopies) {
  Plain("Boiler");
  ASSERT_EQ(Start({"-f", "Boiler"}), -1000);
  ASSERT_NE(mc, nullptr);
  EXPECT_EQ(mcStarted, 0);
  Gob* rect = GstPV.drawing.tail;
  GobBox(rect)->shape.fill = 0x0000FF;
  McStart();
  McStart();
  DrawGobsForExtent(&rect->extent, 0);
  McStop(&rect->extent);
  EXPECT_EQ(mcStarted, 1);
  EXPECT_EQ(Pixel(30, 20), 0xFF0000u);  // not yet on the screen
  McStop(nullptr);
  EXPECT_EQ(mcStarted, 0);
  EXPECT_EQ(damaged_idx, 0);
  EXPECT_EQ(Pixel(30, 20), 0x0000FFu);
  McStop(nullptr);  // an extra stop changes nothing
  EXPECT_EQ(mcStarted, 0);

  // More than 500 rectangles in one bracket become their bounding rectangle.
  McStart();
  for (int i = 0; i < PV_MAX_DAMAGED + 20; ++i) {
    PhRect_t r{{static_cast<short>(i % 250), 5}, {static_cast<short>(i % 250 + 2), 8}};
    DrawGobsForExtent(&r, 1);
  }
  EXPECT_LE(damaged_idx, PV_MAX_DAMAGED);
  bool covered = false;
  for (int i = 0; i < damaged_idx; ++i)
    covered |= arrOfDamagedGobs[i].ul.x == 0 && arrOfDamagedGobs[i].lr.x == 251;
  EXPECT_TRUE(covered);
  McStop(nullptr);
}

// The overlap of the area list: a corner of b within a, edges included; a b that crosses a
// without a corner in it, or holds it whole, does not overlap.
TEST(PanelViewAreas, OverlapIsACornerWithin) {
  const PhRect_t a{{10, 10}, {20, 20}};
  const struct {
    PhRect_t b;
    int overlaps;
  } cases[] = {
      {{{15, 15}, {30, 30}}, 1}, {{{0, 0}, {10, 10}}, 1},   {{{20, 0}, {30, 10}}, 1},
      {{{0, 20}, {10, 30}}, 1},  {{{20, 20}, {25, 25}}, 1}, {{{12, 12}, {18, 18}}, 1},
      {{{0, 0}, {9, 30}}, 0},    {{{21, 0}, {30, 30}}, 0},  {{{0, 21}, {30, 30}}, 0},
      {{{0, 0}, {30, 9}}, 0},    {{{0, 0}, {30, 30}}, 0},   {{{15, 0}, {16, 30}}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PvAreaOverlaps(&a, &c.b), c.overlaps)
        << c.b.ul.x << "," << c.b.ul.y << " " << c.b.lr.x << "," << c.b.lr.y;
}

TEST(PanelViewAreas, MergeWidenAndStayApart) {
  MimicDrawing d{};
  auto Box = [&](int x1, int y1, int x2, int y2) {
    Gob* g = AllocGob(GT_Rect);
    GobBoxData* b = GobBox(g);
    b->x1 = static_cast<int16_t>(x1), b->y1 = static_cast<int16_t>(y1);
    b->x2 = static_cast<int16_t>(x2), b->y2 = static_cast<int16_t>(y2);
    b->shape.width = 0;
    SetGobExtent(g);
    AddGobToDrawing(g, &d);
    return g;
  };
  Gob* big = Box(0, 0, 400, 400);    // holds everything, no corner near the changes
  Gob* a = Box(100, 100, 120, 120);
  Gob* b = Box(115, 115, 140, 140);  // overlaps a
  Gob* far = Box(300, 300, 310, 310);
  AddAreaToList(&a->extent, &d);
  AddAreaToList(&far->extent, &d);
  AddAreaToList(&b->extent, &d);
  ASSERT_NE(pstAreaList, nullptr);
  ASSERT_NE(pstAreaList->next, nullptr);
  EXPECT_EQ(pstAreaList->next->next, nullptr);
  const RedrawArea* first = pstAreaList;
  EXPECT_EQ(first->damaged.ul.x, a->extent.ul.x);
  EXPECT_EQ(first->damaged.lr.x, b->extent.lr.x);
  // The large object is not taken into the widened rectangle.
  EXPECT_LT(first->widened.lr.x, big->extent.lr.x);
  EXPECT_EQ(first->widened.lr.x, b->extent.lr.x);
  // The compression merges each area with the later ones that overlap it, in one pass: the
  // first takes in the bridge, the far one stays apart until the next pass.
  PhRect_t bridge{{135, 135}, {305, 305}};
  RedrawArea* extra = static_cast<RedrawArea*>(calloc(1, sizeof(RedrawArea)));
  extra->damaged = extra->widened = bridge;
  pstAreaList->next->next = extra;
  CompressAreaList();
  ASSERT_NE(pstAreaList->next, nullptr);
  EXPECT_EQ(pstAreaList->next->next, nullptr);
  EXPECT_EQ(pstAreaList->widened.lr.x, 305);
  CompressAreaList();
  EXPECT_EQ(pstAreaList->next, nullptr);
  EXPECT_EQ(pstAreaList->widened.lr.x, 310);
  FreeAreaList();
  EXPECT_EQ(pstAreaList, nullptr);
  ClearList(&d.head, &d.tail);
}

TEST_F(PanelViewWindow, BalloonsBesideTheirObjects) {
  {
    Mimic m(300, 200, kBackground);
    Gob* rect = m.Rect(50, 50, 99, 89, 0x00FF00);
    DynRec* link = m.Link("BOILER", 1, "TEMP_OUT", kBalloonLink);
    m.Entry(link, pvtest::kValue, 15);
    m.Attach(rect, link);
    m.Rect(150, 50, 199, 89, 0x0000FF);
    DynRec* other = m.Link("BOILER", 1, "PRESSURE", kBalloonLink);
    BalloonData data{};
    data.position = BALLOON_HCENTRE | BALLOON_ABOVE;
    std::strcpy(data.text, "Pressure");
    m.Entry(other, pvtest::kValue, DYN_BALLOON_TEXT, &data, sizeof data, 1);
    m.Attach(m.drawing_.tail, other);
    m.Save("Balloons");
  }
  ASSERT_EQ(Start({"-f", "Balloons"}), -1000);
  ASSERT_NE(BalloonFirstGob, nullptr);
  // Position 66 by default: at the object's right edge, centred vertically; its record's name.
  Gob* balloon = nullptr;
  for (Gob* b = BalloonFirstGob; b; b = b->next)
    if (std::strcmp(b->text, "TEMP_OUT") == 0) balloon = b;
  ASSERT_NE(balloon, nullptr);
  Gob* object = FindGobId(1, &GstPV.drawing);
  EXPECT_EQ(balloon->extent.ul.x, object->extent.lr.x);
  const int h = balloon->extent.lr.y - balloon->extent.ul.y - 1;
  EXPECT_EQ(balloon->extent.ul.y,
            object->extent.ul.y + (object->extent.lr.y - object->extent.ul.y + 1) / 2 - (h + 1) / 2);
  // The own text of the type-85 entry, centred above its object.
  Gob* pressure = nullptr;
  for (Gob* b = BalloonFirstGob; b; b = b->next)
    if (std::strcmp(b->text, "Pressure") == 0) pressure = b;
  ASSERT_NE(pressure, nullptr);
  Gob* second = FindGobId(2, &GstPV.drawing);
  EXPECT_EQ(pressure->extent.lr.y, second->extent.ul.y);

  // Equal text and background colours give light yellow.
  GsBalloonInfo.text_colour = GsBalloonInfo.fill_colour = 0x123456;
  UpdateBalloonList(&GsBalloonInfo, GstPV.links);
  EXPECT_EQ(+GobText(balloon)->fill, kBalloonSameColour);
  EXPECT_EQ(+GobText(balloon)->colour, 0x123456);

  // Shown balloons are drawn again on top when an area under them is redrawn.
  GsBalloonInfo.text_colour = 0x000000;
  GsBalloonInfo.fill_colour = 0xFF00FF;
  UpdateBalloonList(&GsBalloonInfo, GstPV.links);
  GnShowBalloons = 1;
  PhRect_t under = object->extent;
  MaxExtent(&under, &balloon->extent);
  McStart();
  DrawGobsForExtent(&under, 0);
  McStop(nullptr);
  const int bx = balloon->extent.ul.x + 1, by = balloon->extent.ul.y + 1;
  EXPECT_EQ(Pixel(bx, by), 0xFF00FFu);
  GnShowBalloons = 0;
  McStart();
  DrawGobsForExtent(&under, 0);
  McStop(nullptr);
  EXPECT_NE(Pixel(bx, by), 0xFF00FFu);
}

// A text of the mimic made of signs of three UTF-8 bytes (a column headed "№", a row of
// squares) is laid out over all it shows: measured in a buffer of two bytes a character, it was
// cut before the signs, the heading had no extent at all (never redrawn, never picked in the
// editor), and a centred text was placed for a part of itself.
TEST_F(PanelViewWindow, TextsOfThreeByteSignsAreLaidOutWhole) {
  const char* const texts[] = {"№", "■■■■■", "Насос№"};
  {
    Mimic m(300, 200, kBackground);
    int y = 20;
    for (const char* utf8 : texts) {
      m.Text(Utf8ToCp866(utf8).c_str(), 150, y, 0, 0, -1, "helv12", TEXT_CENTRE | TEXT_TOP);
      y += 40;
    }
    m.Save("Signs");
  }
  ASSERT_EQ(Start({"-f", "Signs"}), -1000);
  int id = 1, y = 20;
  for (const char* utf8 : texts) {
    Gob* text = FindGobId(id++, &GstPV.drawing);
    ASSERT_NE(text, nullptr) << utf8;
    PhRect_t whole{};
    PhPoint_t at{150, static_cast<short>(y)};
    y += 40;
    ASSERT_NE(PgExtentText(&whole, &at, "helv12", utf8, -1), nullptr) << utf8;
    PhRect_t laid{};
    GetTextGobExtent(text, &laid);
    EXPECT_EQ(laid.lr.x - laid.ul.x, whole.lr.x - whole.ul.x) << utf8;
    EXPECT_EQ(laid.ul.x, 150 - ((whole.lr.x - whole.ul.x) / 2 + 1)) << utf8;
    // The area PanelView keeps for the text (its redraws) covers all of it.
    EXPECT_LE(text->extent.ul.x, laid.ul.x) << utf8;
    EXPECT_GE(text->extent.lr.x, laid.lr.x) << utf8;
  }
}

// A balloon of a Russian text (stored in CP866, as PanelSmith keeps it) is sized for the
// letters it shows: measured as CP866 bytes, each was taken for a sign of another width, and
// the frame and the place beside its object did not fit the text drawn.
TEST_F(PanelViewWindow, ARussianBalloonIsSizedForItsLetters) {
  const std::string utf8 = "Давление котла";
  const std::string cp866 = Utf8ToCp866(utf8.c_str());
  {
    Mimic m(300, 200, kBackground);
    m.Rect(100, 80, 149, 119, 0x0000FF);
    DynRec* link = m.Link("BOILER", 1, "PRESSURE", kBalloonLink);
    BalloonData data{};
    data.position = BALLOON_LEFT | BALLOON_ABOVE;
    std::snprintf(data.text, sizeof data.text, "%s", cp866.c_str());
    m.Entry(link, pvtest::kValue, DYN_BALLOON_TEXT, &data, sizeof data, 1);
    m.Attach(m.drawing_.tail, link);
    m.Save("RussianBalloon");
  }
  ASSERT_EQ(Start({"-f", "RussianBalloon"}), -1000);
  Gob* balloon = BalloonFirstGob;
  ASSERT_NE(balloon, nullptr);
  EXPECT_EQ(std::string(balloon->text), cp866);
  PhRect_t ext{};
  const PhPoint_t origin{0, 0};
  ASSERT_NE(PgExtentText(&ext, &origin, balloon->font, utf8.c_str(), -1), nullptr);
  const int frame = (GsBalloonInfo.flags & BALLOON_BORDER) ? 2 : 0;
  const int w = ext.lr.x - ext.ul.x + 1 + frame;
  EXPECT_EQ(balloon->extent.lr.x - balloon->extent.ul.x - 1, w);
  // Left of its object, its right edge one short of the object's left edge.
  Gob* object = FindGobId(1, &GstPV.drawing);
  EXPECT_EQ(balloon->extent.ul.x, object->extent.ul.x - w - 1);
}

}  // namespace
