// PanelSmith's canvas and Tools windows under the offscreen platform: object construction by
// press, drag and release, the edit steps, the edit operations, the preferences and the group
// library.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/faultlog.h"
#include "demo/testing/answer_boxes.h"
#include "editor_env.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "mimic/objects/gauges.h"
#include "mimic/objects/gobfile.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"

namespace ps {
void ForgetWindows();
}

namespace ts = dovrel::test;

namespace {

using editortest::gConf;

short S(int v) { return static_cast<short>(v); }

class Canvas : public testing::Test {
 protected:
  void SetUp() override {
    unlink((*gConf / "System/Pref.cfg").c_str());
    FreeDrawing();
    ClearCopyBuffer();
    ClearUndoBuf();
    GstPS.building = nullptr;
    GstPS.stroke = 0;
    GstPS.fill = 0xFFFFFFFFu;
    GstPS.line_width = 1;
    GstPS.tool = GT_Line;
    GstPS.grid = PsGridSettings{};
    GstPS.no_fill = 0;
    GstPS.enter_groups = 0;
    GstPS.drawing.header.background = 0xC0C0C0;
    GstPS.mode = PS_MODE_DRAW;
    frame_ = ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);
    tools_ = ApLinkWindow(nullptr, "Tools", InitTools, nullptr);
    ASSERT_NE(frame_, nullptr);
    ASSERT_NE(tools_, nullptr);
  }
  void TearDown() override {
    if (GstPS.building != nullptr) FreeGob(GstPS.building);
    GstPS.building = nullptr;
    FreeDrawing();
    PtDestroyWidget(tools_);
    PtDestroyWidget(frame_);
    ps::ForgetWindows();
  }

  void Send(unsigned long type, int x, int y, unsigned short buttons = Ph_BUTTON_SELECT,
            unsigned short mods = 0, unsigned short subtype = 0) {
    PhPointerEvent_t ptr{};
    ptr.pos = PhPoint_t{S(x), S(y)};
    ptr.buttons = buttons;
    ptr.click_count = 1;
    ptr.key_mods = mods;
    PhEvent_t event{};
    event.type = type;
    event.subtype = subtype;
    event.data = &ptr;
    PtCallbackInfo_t info{};
    info.event = &event;
    DrawEventHandler(frame_, nullptr, &info);
  }
  void Key(unsigned long sym, unsigned long mods = 0, bool down = true) {
    PhKeyEvent_t key{};
    key.key_sym = key.key_cap = sym;
    key.key_mods = mods;
    key.key_flags = down ? Pk_KF_Key_Down | Pk_KF_Sym_Valid | Pk_KF_Cap_Valid : 0;
    PhEvent_t event{};
    event.type = Ph_EV_KEY;
    event.data = &key;
    PtCallbackInfo_t info{};
    info.event = &event;
    DrawEventHandler(frame_, nullptr, &info);
  }
  void Click(int x, int y, unsigned short mods = 0) {
    Send(Ph_EV_BUT_PRESS, x, y, Ph_BUTTON_SELECT, mods);
    Send(Ph_EV_BUT_RELEASE, x, y, Ph_BUTTON_SELECT, mods);
  }
  void Stroke(int x1, int y1, int x2, int y2, unsigned short mods = 0) {
    Send(Ph_EV_BUT_PRESS, x1, y1, Ph_BUTTON_SELECT, mods);
    Send(Ph_EV_PTR_MOTION_BUTTON, (x1 + x2) / 2, (y1 + y2) / 2, Ph_BUTTON_SELECT, mods);
    Send(Ph_EV_PTR_MOTION_BUTTON, x2, y2, Ph_BUTTON_SELECT, mods);
    Send(Ph_EV_BUT_RELEASE, x2, y2, Ph_BUTTON_SELECT, mods);
  }
  void MenuPress(int x, int y) { Send(Ph_EV_BUT_PRESS, x, y, Ph_BUTTON_MENU); }
  // A rectangle drawn in draw mode, then edit mode again.
  Gob* DrawBox(int tool_tag, int x1, int y1, int x2, int y2) {
    const char tag[2] = {static_cast<char>(tool_tag), 0};
    SelectTool(tag);
    Stroke(x1, y1, x2, y2);
    return GstPS.drawing.tail;
  }
  // A position or size typed into the Tools window's field as the user does: clicked, its text
  // selected and typed over, and left with Enter.
  void Type(const char* field, const std::string& text) {
    PtWidget_t* w = PtTestFind(tools_, field);
    ASSERT_NE(w, nullptr) << field;
    PtTestClick(w);
    PtTestKey(w, 'a', Pk_KM_Ctrl);
    PtTestType(w, text.c_str());
    PtTestKey(w, Pk_Return, 0);
  }
  // A mode or tool chosen with its toggle in the Tools window, clicked on its box at the left
  // end; an object selected with a real click on the canvas.
  void Mode(const char* button) { PtTestClickAt(PtTestFind(tools_, button), 6, 8, Ph_BUTTON_SELECT, 1); }
  void Pick(int x, int y) { PtTestClickAt(frame_, x, y, Ph_BUTTON_SELECT, 1); }
  std::vector<uint32_t> Ids() const {
    std::vector<uint32_t> ids;
    for (Gob* g = GstPS.drawing.head; g != nullptr; g = g->next) ids.push_back(g->id);
    return ids;
  }
  int Selected() const {
    int n = 0;
    for (Gob* g = GstPS.drawing.head; g != nullptr; g = g->next) n += (g->flags & GOB_SELECTED) != 0;
    return n;
  }
  PtWidget_t* frame_ = nullptr;
  PtWidget_t* tools_ = nullptr;
};

// ---- Start-up and preferences ----------------------------------------------------------------

TEST_F(Canvas, DefaultsAndPreferences) {
  // No Pref.cfg: the defaults stay.
  LoadPreferences();
  EXPECT_EQ(static_cast<int32_t>(GstPS.drawing.header.background), 0xC0C0C0);
  EXPECT_EQ(+GstPS.stroke, 0u);
  EXPECT_EQ(+GstPS.fill, 0xFFFFFFFFu);
  EXPECT_EQ(+GstPS.line_width, 1);
  EXPECT_FALSE(GstPS.grid.on);
  EXPECT_EQ(+GstPS.mode, PS_MODE_EDIT);  // Tools switched to edit mode when it came up
}

TEST_F(Canvas, PreferencesSavedUnapplied) {
  GstPS.grid_edit = PsGridSettings{10, 12, 1, 0, 0x0000FF};
  GnNewBackgroundColour = 0x102030;
  SavePreferences();
  EXPECT_EQ(+GstPS.grid.x, 0);
  const std::string bytes = dovrel::test::ReadFile(*gConf / "System/Pref.cfg");
  ASSERT_EQ(bytes.size(), 36u);
  LoadPreferences();
  EXPECT_EQ(+GstPS.grid.x, 10);
  EXPECT_EQ(+GstPS.grid.y, 12);
  EXPECT_EQ(static_cast<int32_t>(GstPS.drawing.header.background), 0x102030);
  EXPECT_EQ(MimicBackgroundColor, 0x102030);
  // A short file leaves the later fields alone.
  dovrel::test::WriteFile(*gConf / "System/Pref.cfg", bytes.substr(0, 20));
  GstPS.drawing.header.background = 0xC0C0C0;
  LoadPreferences();
  EXPECT_EQ(static_cast<int32_t>(GstPS.drawing.header.background), 0xC0C0C0);
}

TEST_F(Canvas, GridPointsReachTheEdges) {
  GstPS.drawing.header.width = 100, GstPS.drawing.header.height = 60;
  GstPS.grid = PsGridSettings{20, 20, 1, 0, 0x0000FF};
  DrawGobsForExtent(nullptr);
  EXPECT_EQ(PtTestPixel(frame_, 20, 20), 0x0000FFu);
  EXPECT_EQ(PtTestPixel(frame_, 21, 20), 0xC0C0C0u);
  // Spacings below 1 draw nothing and snap with a step of 1.
  GstPS.grid = PsGridSettings{0, -5, 1, 0, 0x0000FF};
  DrawGobsForExtent(nullptr);
  EXPECT_EQ(PtTestPixel(frame_, 20, 20), 0xC0C0C0u);
  SelectTool("R");
  Stroke(13, 17, 31, 33);
  EXPECT_EQ(GobBox(GstPS.drawing.tail)->x2, 31);
}

// A point snapped to the grid near the edge of the drawing's coordinates takes the grid point
// within them: rounded up past 32767 it wrapped to the other side.
TEST_F(Canvas, GridPointsStayWithinTheCoordinates) {
  GstPS.grid = PsGridSettings{100, 100, 1, 0, 0x0000FF};
  PhPoint_t p{32760, -32760};
  ps::Snap(&p);
  EXPECT_EQ(p.x, 32700);
  EXPECT_EQ(p.y, -32700);
  p = PhPoint_t{1049, 1051};
  ps::Snap(&p);
  EXPECT_EQ(p.x, 1000);
  EXPECT_EQ(p.y, 1100);
}

// A mimic opened from the File menu is drawn in the canvas at once, and again when the window
// is exposed.
TEST_F(Canvas, OpenedMimicIsDrawn) {
  NewMimic();
  Gob* box = AllocGob(GT_Rect);
  GobBoxData* b = GobBox(box);
  b->x1 = 40, b->y1 = 30, b->x2 = 120, b->y2 = 90;
  b->shape.colour = 0x000000, b->shape.fill = 0x2060A0, b->shape.width = 1;
  box->id = ++GstPS.last_id;
  SetGobExtent(box);
  AddGobToDrawing(box, &GstPS.drawing);
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Shown");
  ASSERT_EQ(SaveDynamix(nullptr, nullptr), 1);
  NewMimic();
  EXPECT_EQ(PtTestPixel(frame_, 80, 60), 0xC0C0C0u);
  ASSERT_EQ(OpenMimic("Shown"), 1);
  PtTestWait(50);
  EXPECT_EQ(PtTestPixel(frame_, 80, 60), 0x2060A0u);
  PtUnrealizeWidget(frame_);
  PtRealizeWidget(frame_);
  PtTestWait(50);
  EXPECT_EQ(PtTestPixel(frame_, 80, 60), 0x2060A0u);
}

// ---- Tools -------------------------------------------------------------------------------------

TEST_F(Canvas, PolylinesLinesAndArcs) {
  SelectTool("P");
  Click(10, 10);
  Click(50, 10);
  Click(50, 50);
  MenuPress(50, 50);
  ASSERT_NE(+GstPS.drawing.tail, nullptr);
  EXPECT_EQ(+GstPS.drawing.tail->type, GT_Poly);
  EXPECT_EQ(GobPoly(GstPS.drawing.tail)->count, 3);

  SelectTool("p");
  Stroke(100, 100, 200, 100);
  Send(Ph_EV_BOUNDARY, 0, 0, 0, 0, Ph_EV_PTR_LEAVE);  // leaving the canvas ends it
  EXPECT_EQ(+GstPS.drawing.tail->type, GT_Pipe);
  EXPECT_EQ(GobPoly(GstPS.drawing.tail)->count, 2);
  EXPECT_EQ(+GstPS.drawing.tail->points[1].x, 200);

  SelectTool("L");
  Click(30, 40);
  Gob* line = GstPS.drawing.tail;
  ASSERT_EQ(+line->type, GT_Line);
  EXPECT_EQ(GobBox(line)->x1, GobBox(line)->x2);
  EXPECT_GE(line->extent.lr.x - line->extent.ul.x, 1);  // widened, not empty

  // A box's readout shows one more than the corner differences while it is drawn.
  SelectTool("R");
  Send(Ph_EV_BUT_PRESS, 10, 10);
  Send(Ph_EV_PTR_MOTION_BUTTON, 29, 19);
  EXPECT_EQ(W, 20);
  EXPECT_EQ(H, 10);
  Send(Ph_EV_BUT_RELEASE, 29, 19);

  // A chord abandoned by another tool button between its strokes disappears.
  const size_t before = Ids().size();
  ToolButton("ArcChord");
  Stroke(300, 300, 340, 300);
  ASSERT_NE(+GstPS.building, nullptr);
  ToolButton("Line");
  EXPECT_EQ(+GstPS.building, nullptr);
  EXPECT_EQ(Ids().size(), before);

  // An arc takes two strokes.
  ToolButton("Arc");
  Stroke(300, 300, 340, 300);
  Stroke(340, 300, 300, 260);
  EXPECT_EQ(+GstPS.drawing.tail->type, GT_Arc);
  EXPECT_EQ(+GstPS.building, nullptr);
}

// A polygon as long as its 16-bit count can hold takes no more points: a further click moves its
// last point, and the count never starts again at 0.
TEST_F(Canvas, APolygonStopsGrowingAtItsCountsEnd) {
  SelectTool("P");
  Click(10, 10);
  Click(50, 10);
  Gob* gob = GstPS.building;
  ASSERT_NE(gob, nullptr);
  // Grown to 65534 points, as that many clicks would make it.
  constexpr int kNearly = UINT16_MAX - 1;
  gob->points = static_cast<PhPoint_t*>(realloc(gob->points, (kNearly + 1) * sizeof(PhPoint_t)));
  for (int i = 0; i <= kNearly; ++i) gob->points[i] = PhPoint_t{S(10 + i % 100), S(10 + i / 1000)};
  GobPoly(gob)->count = kNearly;
  for (int x : {60, 70, 80}) Click(x, 90);
  EXPECT_EQ(GobPoly(gob)->count, UINT16_MAX);
  EXPECT_EQ(+gob->points[UINT16_MAX - 1].x, 80);
  MenuPress(80, 90);
  ASSERT_EQ(+GstPS.drawing.tail, gob);
  EXPECT_EQ(GobPoly(gob)->count, UINT16_MAX);
}

TEST_F(Canvas, AnotherToolLeavesTheObjectUnderConstructionWhole) {
  SelectTool("Z");
  Click(10, 10);
  Click(60, 10);
  SelectTool("D");  // the Bezier stands with two points: finished, not built by dial steps
  EXPECT_EQ(+GstPS.drawing.tail->type, GT_Bezier);
  EXPECT_EQ(+GstPS.building, nullptr);
  Stroke(200, 200, 240, 200);
  Stroke(240, 200, 160, 200);
  ASSERT_EQ(+GstPS.drawing.tail->type, GT_Dial);
  EXPECT_NE(+GstPS.drawing.tail->scale, nullptr);
}

TEST_F(Canvas, GridSnapsCornersAndResizeChangesTheSize) {
  GstPS.grid = PsGridSettings{10, 10, 1, 0, 0};
  SelectTool("R");
  Stroke(13, 17, 44, 38);
  GobBoxData* box = GobBox(GstPS.drawing.tail);
  EXPECT_EQ(box->x1 % 10, 0);
  EXPECT_EQ(box->y1 % 10, 0);
  EXPECT_EQ(box->x2 % 10, 0);
  EXPECT_EQ(box->y2 % 10, 0);

  PhWindowEvent_t wm{};
  wm.event_f = Ph_WM_RESIZE;
  wm.size = PhDim_t{640, 480};
  PhEvent_t event{};
  event.type = Ph_EV_WM;
  event.data = &wm;
  PtCallbackInfo_t info{};
  info.event = &event;
  DrawEventHandler(frame_, nullptr, &info);
  EXPECT_EQ(static_cast<int16_t>(GstPS.drawing.header.width), 640);
  EXPECT_EQ(static_cast<int16_t>(GstPS.drawing.header.height), 480);
}

TEST_F(Canvas, RealPointerOnTheCanvas) {
  SelectTool("R");
  PtTestPress(frame_, 20, 20, Ph_BUTTON_SELECT);
  PtTestMove(frame_, 60, 50, Ph_BUTTON_SELECT);
  PtTestRelease(frame_, 60, 50, Ph_BUTTON_SELECT);
  ASSERT_NE(+GstPS.drawing.tail, nullptr);
  EXPECT_EQ(GobBox(GstPS.drawing.tail)->x2, 60);
}

// ---- The Tools window's extras -----------------------------------------------------------------

// The dialogs a tool opens, answered as the user does while the tool waits in their modal loop:
// each step waits until its dialog's marker (a widget's name or text) shows, then acts in it.
struct Answer {
  std::string marker;
  std::function<void(PtWidget_t* window)> act;
};
std::deque<Answer> gSteps;
int AnswerSteps(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard || gSteps.empty()) return Pt_CONTINUE;
  PtWidget_t* mark = PtTestFind(nullptr, gSteps.front().marker.c_str());
  if (mark == nullptr || !PtTestIsVisible(mark)) return Pt_CONTINUE;
  const Answer step = gSteps.front();
  gSteps.pop_front();
  step.act(PtGetWindow(mark));
  return Pt_CONTINUE;
}
struct Answering {
  const unsigned timer = PtAppAddTimer(5, 5, AnswerSteps, nullptr);
  ~Answering() {
    PtAppRemoveTimer(timer);
    gSteps.clear();
  }
};
// The font selection answered: the font's name typed, then its Choose (1) or Cancel (2).
Answer ChooseFont(const char* font, int button) {
  return {"fontsel", [font, button](PtWidget_t* window) {
            PtWidget_t* sel = PtTestFind(window, "fontsel");
            PtTestClick(sel);
            PtTestKey(sel, 'a', Pk_KM_Ctrl);
            PtTestType(sel, font);
            PtTestClick(PtTestFind(window, ("btn" + std::to_string(button)).c_str()));
          }};
}
// A new text placed with a click on the canvas, its dialog given a word and applied.
Gob* PlaceText(PtWidget_t* frame, int x, int y) {
  gSteps.push_back({"TEXTAPPLY", [](PtWidget_t* window) {
                      PtWidget_t* text = ApGetWidgetPtr(window, "TTEXT");
                      PtTestClick(text);
                      PtTestType(text, "Котёл");
                      PtTestClick(PtTestFind(window, "TEXTAPPLY"));
                    }});
  Gob* before = GstPS.drawing.tail;
  PtTestClickAt(frame, x, y, Ph_BUTTON_SELECT, 1);
  EXPECT_TRUE(gSteps.empty());
  Gob* text = GstPS.drawing.tail;
  return text != before && text != nullptr && text->type == GT_Text ? text : nullptr;
}

// The Text tool pressed with the menu button opens the font choice: the font chosen is the one
// new texts get; Cancel there (a font typed) changes nothing, and the tool is the Text tool still.
TEST_F(Canvas, TheTextToolsMenuButtonChoosesTheFontOfNewTexts) {
  Answering answering;
  snprintf(GstPS.text_font, sizeof GstPS.text_font, "helv12");
  PtWidget_t* tool = PtTestFind(tools_, "Text");
  ASSERT_NE(tool, nullptr);
  gSteps = {ChooseFont("TextFont14", 1)};
  PtTestPress(tool, 50, 10, Ph_BUTTON_MENU);
  PtTestRelease(tool, 50, 10, Ph_BUTTON_MENU);
  EXPECT_TRUE(gSteps.empty());
  EXPECT_STREQ(GstPS.text_font, "TextFont14");
  EXPECT_EQ(+GstPS.tool, GT_Text);
  Gob* text = PlaceText(frame_, 100, 100);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->font, "TextFont14");

  gSteps = {ChooseFont("helv20", 2)};
  PtTestPress(tool, 50, 10, Ph_BUTTON_MENU);
  PtTestRelease(tool, 50, 10, Ph_BUTTON_MENU);
  EXPECT_TRUE(gSteps.empty());
  EXPECT_STREQ(GstPS.text_font, "TextFont14");
  text = PlaceText(frame_, 100, 200);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->font, "TextFont14");
}

// ---- Edit steps --------------------------------------------------------------------------------

// An object's number typed into the Tools window's id field and Enter selects that object
// alone: the field took an address for the number.
TEST_F(Canvas, ATypedObjectNumberSelectsThatObject) {
  DrawBox('R', 10, 10, 50, 40);
  Gob* b = DrawBox('R', 100, 10, 140, 40);
  SetMode("2");
  PtWidget_t* field = ApGetWidgetPtr(tools_, "SelGobID");
  ASSERT_NE(field, nullptr);
  PtTestKey(field, 'a', Pk_KM_Ctrl);
  PtTestType(field, std::to_string(b->id).c_str());
  PtTestKey(field, Pk_Return, 0);
  EXPECT_EQ(Selected(), 1);
  EXPECT_NE(b->flags & GOB_SELECTED, 0u);
}

// The number of a group's start marker typed, the group inside another, selects that group
// alone: its markers and its member, none of the group around it.
TEST_F(Canvas, ATypedNumberOfAGroupInsideAGroupSelectsThatGroupAlone) {
  Gob* a = DrawBox('R', 10, 10, 50, 40);
  Gob* b = DrawBox('R', 100, 10, 140, 40);
  Gob* c = DrawBox('R', 200, 10, 240, 40);
  SetMode("2");
  // S[ a  S2[ b ]E2  c ]E, the markers written by code.
  uint32_t id = c->id;
  auto MarkerAt = [&id](int type, int level, const PhRect_t& extent) {
    Gob* marker = AllocGob(type);
    marker->level = static_cast<int16_t>(level);
    marker->id = ++id;
    marker->extent = extent;
    return marker;
  };
  PhRect_t all = a->extent;
  MaxExtent(&all, &c->extent);
  Gob* s = MarkerAt(GT_GroupStart, 0, all);
  Gob* s2 = MarkerAt(GT_GroupStart, 1, b->extent);
  Gob* e2 = MarkerAt(GT_GroupEnd, 1, b->extent);
  Gob* e = MarkerAt(GT_GroupEnd, 0, all);
  a->level = c->level = 1;
  b->level = 2;
  GstPS.drawing.head = GstPS.drawing.tail = nullptr;
  for (Gob* g : {s, a, s2, b, e2, c, e}) {
    g->prev = g->next = nullptr;
    AddGobToDrawing(g, &GstPS.drawing);
  }
  PtWidget_t* field = ApGetWidgetPtr(tools_, "SelGobID");
  ASSERT_NE(field, nullptr);
  PtTestKey(field, 'a', Pk_KM_Ctrl);
  PtTestType(field, std::to_string(s2->id).c_str());
  PtTestKey(field, Pk_Return, 0);
  EXPECT_EQ(GstPS.selected, s2);
  std::vector<uint32_t> selected;
  for (Gob* g = GstPS.drawing.head; g != nullptr; g = g->next)
    if (g->flags & GOB_SELECTED) selected.push_back(g->id);
  EXPECT_EQ(selected, (std::vector<uint32_t>{s2->id, b->id, e2->id}));
}

TEST_F(Canvas, EditSteps) {
  Gob* a = DrawBox('R', 10, 10, 50, 40);
  Gob* b = DrawBox('R', 100, 10, 140, 40);
  Gob* c = DrawBox('R', 10, 100, 50, 140);
  SetMode("2");
  struct Case {
    const char* name;
    std::function<void()> steps;
    int selected;
    int state;
  } cases[] = {
      {"click", [&] { Click(20, 20); }, 1, ES_ONE},
      {"click empty", [&] { Click(300, 300); }, 0, ES_NONE},
      {"shift collection",
       [&] {
         Click(20, 20, Pk_KM_Shift);
         Click(120, 20, Pk_KM_Shift);
       },
       2, ES_COLLECTING},
      {"band down right", [&] { Stroke(0, 0, 160, 60); }, 2, ES_MULTIPLE},
      {"band up left", [&] { Stroke(160, 60, 0, 0); }, 2, ES_MULTIPLE},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    Click(400, 400);  // nothing selected
    k.steps();
    EXPECT_EQ(Selected(), k.selected);
    EXPECT_EQ(+GstPS.edit_state, k.state);
  }
  // Releasing Shift ends the collection.
  Click(400, 400);
  Click(20, 20, Pk_KM_Shift);
  Click(120, 20, Pk_KM_Shift);
  Key(Pk_Shift_L, Pk_KM_Shift);
  Key(Pk_Shift_L, 0, false);
  EXPECT_EQ(+GstPS.edit_state, ES_MULTIPLE);

  // Moving one object; nudges move by single pixels whatever the grid.
  Click(400, 400);
  GstPS.grid = PsGridSettings{10, 10, 1, 0, 0};
  Stroke(20, 20, 40, 30);
  EXPECT_EQ(GobBox(a)->x1, 30);
  EXPECT_EQ(GobBox(a)->y1, 20);
  Click(35, 25);
  Key(Pk_Right);
  Key(Pk_Down);
  EXPECT_EQ(GobBox(a)->x1, 31);
  EXPECT_EQ(GobBox(a)->y1, 21);

  // A corner handle of a selected rectangle.
  GstPS.grid = PsGridSettings{};
  Click(120, 20);
  ASSERT_EQ(+GstPS.selected, b);
  Stroke(140, 40, 160, 70);
  EXPECT_EQ(GobBox(b)->x2, 160);
  EXPECT_EQ(GobBox(b)->y2, 70);

  // The multiple selection's corner handle rescales on release; with the grid x and y apart.
  Click(400, 400);
  Stroke(0, 90, 60, 150);
  ASSERT_EQ(+GstPS.edit_state, ES_MULTIPLE);
  ASSERT_GT(+GstPS.handle_count, 0);
  const PhPoint_t corner = GstPS.area.lr;
  Stroke(corner.x, corner.y, corner.x + 40, corner.y);
  EXPECT_GT(GobBox(c)->x2 - GobBox(c)->x1, 40);
}

// ---- Operations --------------------------------------------------------------------------------

TEST_F(Canvas, CutUndoPasteAndGroups) {
  Gob* a = DrawBox('R', 10, 10, 50, 40);
  DrawBox('R', 100, 10, 140, 40);
  Gob* c = DrawBox('R', 10, 100, 50, 140);
  const uint32_t ida = a->id, idc = c->id;
  SetMode("2");
  // Cut and undo: the object comes back at the front.
  Click(20, 20);
  Cut();
  EXPECT_EQ(Ids().size(), 2u);
  Undo();
  EXPECT_EQ(Ids().back(), ida);
  // Two cuts: undo brings back only the second.
  Click(20, 20);
  Cut();
  Click(20, 120);
  Cut();
  Undo();
  EXPECT_EQ(Ids().size(), 2u);
  EXPECT_EQ(Ids().back(), idc);

  // Paste twice: 10 and 20 pixels right and down of the copied object.
  Click(20, 120);
  Copy();
  Paste();
  Paste();
  ASSERT_EQ(Ids().size(), 4u);
  EXPECT_EQ(GobBox(GstPS.drawing.tail)->x1, GobBox(c)->x1 + 20);
  EXPECT_EQ(GobBox(GstPS.drawing.tail)->y1, GobBox(c)->y1 + 20);
}

// After a paste the copies are selected, not the object copied: a position typed, a rotation
// or a flip leaves that object where and as it was.
TEST_F(Canvas, APasteLeavesTheObjectCopiedAlone) {
  const std::function<void()> steps[] = {
      [&] { Type("X", "200"); },
      [&] { Type("Y", "150"); },
      [&] { Type("W", "90"); },
      [&] { PtTestKey(frame_, 'r', Pk_KM_Ctrl); },
  };
  for (const auto& step : steps) {
    FreeDrawing();
    Gob* a = DrawBox('R', 10, 10, 50, 40);
    Mode("Edit");
    Pick(12, 12);  // inside the object, outside its copy (10 pixels right and down)
    ASSERT_EQ(+GstPS.selected, a);
    const GobBoxData before = *GobBox(a);
    PtTestKey(frame_, 'c', Pk_KM_Ctrl);
    PtTestKey(frame_, 'v', Pk_KM_Ctrl);
    ASSERT_EQ(Ids().size(), 2u);
    step();
    EXPECT_EQ(GobBox(a)->x1, before.x1);
    EXPECT_EQ(GobBox(a)->y1, before.y1);
    EXPECT_EQ(GobBox(a)->x2, before.x2);
    EXPECT_EQ(GobBox(a)->y2, before.y2);
  }
}

TEST_F(Canvas, GroupingOrderAndStepping) {
  Gob* a = DrawBox('R', 10, 10, 50, 40);
  Gob* b = DrawBox('R', 100, 10, 140, 40);
  Gob* c = DrawBox('R', 200, 10, 240, 40);
  SetMode("2");
  // Group a and c, far apart in paint order: both to the front between new markers.
  Click(20, 20, Pk_KM_Shift);
  Click(220, 20, Pk_KM_Shift);
  DoGroup();
  std::vector<uint32_t> ids = Ids();
  ASSERT_EQ(ids.size(), 5u);
  EXPECT_EQ(ids[0], b->id);
  EXPECT_EQ(+GstPS.drawing.head->next->type, GT_GroupStart);
  EXPECT_EQ(ids[2], a->id);
  EXPECT_EQ(ids[3], c->id);
  EXPECT_EQ(+GstPS.drawing.tail->type, GT_GroupEnd);
  EXPECT_EQ(+GstPS.drawing.tail->extent.lr.x, c->extent.lr.x);
  EXPECT_EQ(+a->level, 1);

  // Back and Forward: with groups passed over, Forward stops on the end marker.
  Click(120, 20);
  GstPS.area = PhRect_t{{0, 0}, {300, 100}};
  SelectObjectInFront();
  EXPECT_EQ(+GstPS.selected, GstPS.drawing.tail);
  SelectObjectBehind();
  EXPECT_EQ(+GstPS.selected, b);
  EnterSelectedGroups(1);
  GstPS.area = PhRect_t{{0, 0}, {300, 100}};
  SelectObjectInFront();
  EXPECT_EQ(+GstPS.selected->type, GT_GroupStart);
  SelectObjectInFront();
  EXPECT_EQ(+GstPS.selected, a);
  EnterSelectedGroups(0);

  // Ungroup: the markers go, the members return to level 0.
  ps::ForgetWindows();
  Click(400, 400);
  for (Gob* g = GstPS.drawing.head; g != nullptr; g = g->next) g->flags |= GOB_SELECTED;
  UnGroup();
  EXPECT_EQ(Ids().size(), 3u);
  EXPECT_EQ(+a->level, 0);

  // To back and to front keep the selected objects' order among themselves.
  for (Gob* g = GstPS.drawing.head; g != nullptr; g = g->next) g->flags &= ~GOB_SELECTED;
  a->flags |= GOB_SELECTED;
  c->flags |= GOB_SELECTED;
  ToBack();
  ids = Ids();
  EXPECT_EQ(ids[0], a->id);
  EXPECT_EQ(ids[1], c->id);
  a->flags |= GOB_SELECTED;
  c->flags |= GOB_SELECTED;
  ToFront();
  ids = Ids();
  EXPECT_EQ(ids[1], a->id);
  EXPECT_EQ(ids[2], c->id);
}

// A tool chosen (from the canvas's menu or with its button) draws, and the mode buttons say so:
// Edit clicked next selects again. Edit stayed set while drawing, and clicked did nothing.
TEST_F(Canvas, SizeEntries) {
  Gob* a = DrawBox('R', 10, 10, 50, 40);
  EXPECT_TRUE(PtTestIsSet(PtTestFind(tools_, "Draw")));
  EXPECT_FALSE(PtTestIsSet(PtTestFind(tools_, "Edit")));
  Mode("Edit");
  EXPECT_EQ(+GstPS.mode, PS_MODE_EDIT);
  Mode("Circle");
  EXPECT_EQ(+GstPS.mode, PS_MODE_DRAW);
  EXPECT_FALSE(PtTestIsSet(PtTestFind(tools_, "Edit")));
  Mode("Edit");
  Pick(20, 20);
  ASSERT_EQ(+GstPS.selected, a);
  Type("W", "100");
  EXPECT_EQ(GobBox(a)->x2 - GobBox(a)->x1 + 1, 100);
  EXPECT_EQ(W, 100);
  Type("X", "200");
  EXPECT_EQ(GobBox(a)->x1, 200);
  Type("Y", " 30 ");
  EXPECT_EQ(GobBox(a)->y1, 30);
}

// The size the Tools window reads for a selected box, arc or dial is the size W and H take:
// typed back unchanged it leaves the object as it is, and a new size typed reads back as typed
// (arcs and dials too, which scaled by their radius before).
TEST_F(Canvas, SizesReadOutAreTheSizesTyped) {
  Gob* box = DrawBox('R', 10, 10, 50, 40);
  Gob* arc = AllocGob(GT_Arc);
  GobArc(arc)->centre = PhPoint_t{300, 300};
  GobArc(arc)->start = GobArc(arc)->end = PhPoint_t{340, 300};
  Gob* dial = AllocGob(GT_Dial);
  dial->scale = AllocSegmentedScaleInfo();
  GobDial(dial)->arc.centre = PhPoint_t{500, 300};
  GobDial(dial)->arc.start = PhPoint_t{460, 300};
  GobDial(dial)->arc.end = PhPoint_t{540, 300};
  GobDial(dial)->flags |= DIAL_TICKS_OUTSIDE;
  DvlInitialiseDial(GobDial(dial));  // as a dial placed with the tool
  for (Gob* g : {arc, dial}) {
    UpdateArcGeometry(GobArc(g));
    g->id = ++GstPS.last_id;
    SetGobExtent(g);
    AddGobToDrawing(g, &GstPS.drawing);
  }
  Mode("Edit");
  auto enter = [&](const char* field, const std::string& text) { Type(field, text); };
  auto shown = [&](const char* field) { return atoi(PtTestText(PtTestFind(tools_, field))); };
  struct Case {
    const char* what;
    Gob* gob;
    PhPoint_t click;
  } cases[] = {{"box", box, {20, 20}}, {"arc", arc, {300, 260}}, {"dial", dial, {500, 290}}};
  // The pixels a box spans are its corners' (its extent also holds its line); an arc's or
  // dial's those of its extent.
  auto spans = [](Gob* g) {
    if (GobBoxData* b = GobBox(g)) return b->x2 - b->x1 + 1;
    return g->extent.lr.x - g->extent.ul.x + 1;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pick(c.click.x, c.click.y);
    ASSERT_EQ(+GstPS.selected, c.gob);
    const PhRect_t before = c.gob->extent;
    const int w = shown("W"), h = shown("H");
    EXPECT_EQ(w, spans(c.gob));
    enter("W", std::to_string(w));
    enter("H", std::to_string(h));
    EXPECT_EQ(c.gob->extent.ul.x, before.ul.x);
    EXPECT_EQ(c.gob->extent.lr.x, before.lr.x);
    EXPECT_EQ(c.gob->extent.lr.y, before.lr.y);
    enter("W", std::to_string(w + 40));
    Pick(c.click.x, c.click.y);
    EXPECT_NEAR(shown("W"), w + 40, 1);
    EXPECT_NEAR(spans(c.gob), w + 40, 1);
  }

  // A line width past what an object keeps is not kept wrapped (70000 as 4464).
  Pick(20, 20);
  PtWidget_t* width = PtTestFind(tools_, "LineThickness");
  PtTestClick(width);
  PtTestKey(width, 'a', Pk_KM_Ctrl);
  PtTestType(width, "70000");
  const int16_t kept = GobBox(box)->shape.width;
  EXPECT_EQ(kept, PtGetLong(width, Pt_ARG_NUMERIC_VALUE));
  EXPECT_GE(kept, 7000);
}

// A new database link starts as the last link made (its server, group, record, type and
// dynamics: the next object is linked to the same record or one beside it), but without its
// shortcut key, which would then work for one of the two links only. The dialog shows so.
TEST_F(Canvas, ANewLinkTakesTheLastLinksRecordButNotItsKey) {
  const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);  // no server here: told
  FreeFieldList(GstLastDynRec.fields);
  GstLastDynRec = DynRec{};
  auto* last = reinterpret_cast<DynDbLink*>(GstLastDynRec.data);
  snprintf(last->server, sizeof last->server, "PLANT");
  snprintf(last->group, sizeof last->group, "BOILER");
  snprintf(last->record, sizeof last->record, "TEMP_OUT");
  last->record_type = 1;
  GstLastDynRec.h.key = 'q';
  TakeLinkTemplate();
  PtWidget_t* dialog = OpenDBSelect(GT_Rect);
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(dialog, "SelGroup")), "BOILER");
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(dialog, "SelRecord")), "TEMP_OUT");
  EXPECT_STREQ(reinterpret_cast<DynDbLink*>(GstDynRec.data)->record, "TEMP_OUT");
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(dialog, "KeyCode")), "");
  EXPECT_EQ(+GstDynRec.h.key, 0);
  DBSelCancel();
  PtAppRemoveTimer(answer);
  GstDynRec = DynRec{};
}

// A bar drawn with the tool has its scale along its whole height, as PanelView draws it; built
// at the size of its first draw, the scale stayed squeezed into the bar's top.
TEST_F(Canvas, ABarDrawnHasItsScaleAlongItsHeight) {
  SelectTool("b");
  Stroke(100, 60, 130, 400);
  Gob* bar = GstPS.drawing.tail;
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(+bar->type, GT_Bar);
  PtTestPixel(frame_, 0, 0);  // drawn
  ASSERT_NE(bar->scale, nullptr);
  ASSERT_NE(bar->scale->ticks, nullptr);
  int top = 32767, bottom = -32768;
  for (int i = 0; i <= bar->scale->tick_count; ++i) {
    top = std::min<int>({top, bar->scale->ticks[i].y1, bar->scale->ticks[i].y2});
    bottom = std::max<int>({bottom, bar->scale->ticks[i].y1, bar->scale->ticks[i].y2});
  }
  EXPECT_LE(top, 70);
  EXPECT_GE(bottom, 390);
}

// A position or size typed with a decimal comma, no number or one past the drawing's range is
// refused in words, the object left where it was and the field showing the number kept; cut,
// "12,5" would move the object to 12 and "abc" to 0. A fraction is named as one.
TEST_F(Canvas, ATypedPositionOrSizeThatIsNoPixelIsRefused) {
  Gob* a = DrawBox('R', 10, 10, 50, 40);
  Mode("Edit");
  Pick(20, 20);
  ASSERT_EQ(+GstPS.selected, a);
  Type("X", "200");
  Type("W", "100");
  struct Case {
    const char* field;
    const char* typed;
  } cases[] = {{"X", "12,5"}, {"X", "abc"}, {"X", "70000"},
               {"Y", "7.5"},  {"W", "12,5"}, {"W", "0"},
               {"H", "70000"}, {"H", "1e2"},
               // past the drawing's last coordinate from the box's corner: it would wrap
               {"W", "40000"}, {"H", "32760"},
               // a box 100 wide put where its far side would pass the last coordinate
               {"X", "32700"}, {"Y", "32750"}};
  const unsigned timer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const GobBoxData box = *GobBox(a);
    gBoxes.clear();
    Type(c.field, c.typed);
    EXPECT_EQ(GobBox(a)->x1, box.x1);
    EXPECT_EQ(GobBox(a)->y1, box.y1);
    EXPECT_EQ(GobBox(a)->x2, box.x2);
    EXPECT_EQ(GobBox(a)->y2, box.y2);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(gBoxes[0].find(c.typed), std::string::npos) << gBoxes[0];
    // A fraction is told as such, in the words every whole-number field uses.
    if (std::strpbrk(c.typed, ",.")) EXPECT_NE(gBoxes[0].find("дробное"), std::string::npos) << gBoxes[0];
  }
  PtAppRemoveTimer(timer);
  EXPECT_EQ(X, 200);
  EXPECT_EQ(W, 100);
  EXPECT_STREQ(PtTestText(PtTestFind(tools_, "X")), "  200");
}

// ---- The group library -------------------------------------------------------------------------

TEST_F(Canvas, GroupLibrary) {
  DrawBox('R', 40, 40, 120, 80);
  DrawBox('E', 60, 90, 140, 130);
  SetMode("2");
  Stroke(30, 30, 150, 140);
  DoGroup();
  Gob* end = GstPS.drawing.tail;
  ASSERT_EQ(+end->type, GT_GroupEnd);
  // Saved as the library does: copied, moved to the origin, written with the selected flags.
  MarkGOBSelected(end);
  CopySelectedToCopyBuffer();
  const int dx = -GstPS.copy.head->extent.ul.x, dy = -GstPS.copy.head->extent.ul.y;
  for (Gob* g = GstPS.copy.head; g != nullptr; g = g->next) {
    AdjustGobPosition(g, dx, dy);
    g->flags |= GOB_SELECTED;
  }
  const std::string path = *gConf / "Gogs/pair.gog";
  ASSERT_EQ(SaveGroup(GstPS.copy.head, path.c_str()), 1);
  ClearCopyBuffer();

  ASSERT_EQ(GogFileSel(path.c_str()), 1);
  const int width = GogDrawing.tail->extent.lr.x - GogDrawing.tail->extent.ul.x;
  Gscale(4);
  EXPECT_NEAR(GogDrawing.tail->extent.lr.x - GogDrawing.tail->extent.ul.x, width / 4, 2);
  Gscale(1);
  TakeGog();
  EXPECT_EQ(+GstPS.dialog_result, 1);
  ASSERT_NE(+GstPS.copy.head, nullptr);
  // Placed at the next press of the canvas, its top-left corner on the point.
  SetMode("1");
  GstPS.tool = PS_TOOL_GOG;
  const size_t before = Ids().size();
  Send(Ph_EV_BUT_PRESS, 300, 200);
  Send(Ph_EV_BUT_RELEASE, 300, 200);
  EXPECT_EQ(Ids().size(), before + 4);
  Gob* placed = nullptr;
  for (Gob* g = GstPS.drawing.head; g != nullptr; g = g->next)
    if (g->type == GT_GroupStart) placed = g;
  ASSERT_NE(placed, nullptr);
  EXPECT_NEAR(+placed->extent.ul.x, 300, 2);
  EXPECT_NEAR(+placed->extent.ul.y, 200, 2);
  ClearCopyBuffer();
}

// A text, or a group from the library, pressed on the canvas, dragged off it and released there
// (the window system gives the release to the canvas pressed in, wherever it is) is not placed,
// as a symbol is not: it lay off the drawing, unseen, its handle out of reach. No text dialog
// asks for a text that will not be placed. Released on the drawing, each is placed.
TEST_F(Canvas, ATextOrAGroupReleasedOffTheDrawingIsNotPlaced) {
  Answering answering;
  // A group of two boxes in the copy buffer, as the library's group is taken.
  DrawBox('R', 40, 40, 120, 80);
  DrawBox('E', 60, 90, 140, 130);
  SetMode("2");
  Stroke(30, 30, 150, 140);
  DoGroup();
  MarkGOBSelected(GstPS.drawing.tail);
  CopySelectedToCopyBuffer();
  const int dx = -GstPS.copy.head->extent.ul.x, dy = -GstPS.copy.head->extent.ul.y;
  for (Gob* g = GstPS.copy.head; g != nullptr; g = g->next) {
    AdjustGobPosition(g, dx, dy);
    g->flags |= GOB_SELECTED;
  }
  FreeDrawing();
  const int w = GstPS.drawing.header.width, h = GstPS.drawing.header.height;
  ASSERT_GT(w, 300);
  ASSERT_GT(h, 300);
  struct Case {
    const char* what;
    int x, y;  // the release
    bool placed;
  } cases[] = {{"off the right", w + 400, 100, false}, {"off the bottom", 100, h + 300, false},
               {"off both", w + 400, h + 300, false}, {"on the drawing", 250, 200, true}};
  for (const bool text : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(text ? "text " : "group ") + c.what);
      SetMode("1");
      if (text) {
        SelectTool("T");
        gSteps = {{"TEXTAPPLY", [](PtWidget_t* window) {
                     PtWidget_t* t = ApGetWidgetPtr(window, "TTEXT");
                     PtTestClick(t);
                     PtTestType(t, "Котёл");
                     PtTestClick(PtTestFind(window, "TEXTAPPLY"));
                   }}};
      } else {
        GstPS.tool = PS_TOOL_GOG;  // the library's group taken
      }
      GstPS.modified = 0;
      const std::vector<uint32_t> before = Ids();
      PtTestPress(frame_, 100, 100, Ph_BUTTON_SELECT);
      PtTestMove(frame_, (100 + c.x) / 2, (100 + c.y) / 2, Ph_BUTTON_SELECT);
      PtTestMove(frame_, c.x, c.y, Ph_BUTTON_SELECT);
      PtTestRelease(frame_, c.x, c.y, Ph_BUTTON_SELECT);
      EXPECT_EQ(GstPS.building, nullptr);
      if (c.placed) {
        EXPECT_EQ(Ids().size(), before.size() + (text ? 1 : 4));
        EXPECT_EQ(+GstPS.modified, 1);
        if (text) EXPECT_TRUE(gSteps.empty()) << "the text dialog did not open";
      } else {
        EXPECT_EQ(Ids(), before);
        EXPECT_EQ(+GstPS.modified, 0);
        if (text) EXPECT_FALSE(gSteps.empty()) << "the text dialog opened";
      }
      gSteps.clear();
    }
  }
  ClearCopyBuffer();
}

// The key of a link given in its window: the key button clicked (it has the keyboard then) arms
// the capture, and the next key is the link's, Enter included ("Ret", "KPEnt": a link may have
// it). Enter on the key button, no capture armed, is the dialog's Enter: its Apply. A key used by
// another link is told in the key field until the capture ends; armed again, the field shows the
// key the link has. Enter on the key button armed the capture again, the next key typed taken as
// the link's; Enter was refused as a key; the refusal stayed in the field.
TEST_F(Canvas, EnterConfirmsTheKeyOfALinkAndIsNotTakenForIt) {
  Gob* other = DrawBox('R', 40, 40, 120, 80);
  DynRec used{};
  used.h.type = 201;
  used.h.key = Pk_F7;
  ASSERT_EQ(PSAddDynRec(&GstPS.links, other->id, other, DYN_DB_LINK, &used), 1);
  constexpr unsigned long kClick = 1;  // the key button clicked again
  struct Case {
    const char* what;
    std::vector<std::pair<unsigned long, unsigned long>> keys;  // after the key button's click
    uint16_t key;
    const char* shown;
    bool applied;
  } cases[] = {
      {"F5, then Enter", {{Pk_F5, 0}, {Pk_Return, 0}}, Pk_F5, "F5", true},
      {"q, then Enter on the keypad", {{'q', 0}, {Pk_KP_Enter, 0}}, 'q', "Q", true},
      {"Enter: the link's key", {{Pk_Return, 0}}, Pk_Return, "Ret", false},
      {"Enter on the keypad: the link's key", {{Pk_KP_Enter, 0}}, Pk_KP_Enter, "KPEnt", false},
      {"Enter, then a letter: no capture", {{Pk_Return, 0}, {'w', 0}}, Pk_Return, "Ret", false},
      {"F5, Enter, then a letter: the key stands", {{Pk_F5, 0}, {Pk_Return, 0}, {'w', 0}}, Pk_F5,
       "F5", true},
      {"Enter twice: the key, then Apply", {{Pk_Return, 0}, {Pk_Return, 0}}, Pk_Return, "Ret", true},
      {"a key of another link, then F6", {{Pk_F7, 0}, {Pk_F6, 0}}, Pk_F6, "F6", false},
      {"a key of another link, the button again", {{Pk_F7, 0}, {kClick, 0}}, Pk_F2, "F2", false},
      {"a key of another link, the button again, Enter", {{Pk_F7, 0}, {kClick, 0}, {Pk_Return, 0}},
       Pk_Return, "Ret", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GuDynType = 201;
    GstDynRec = DynRec{};
    GstDynRec.h.type = 201;
    GstDynRec.h.key = Pk_F2;
    PtWidget_t* w = OpenSystemLink();
    ASSERT_NE(w, nullptr);
    PtWidget_t* button = ApGetWidgetPtr(w, "KeySel");
    ASSERT_NE(button, nullptr);
    PtTestClick(button);
    for (const auto& [sym, mods] : c.keys) {
      if (sym == kClick) {
        PtTestClick(button);
        continue;
      }
      PtTestKey(button, sym, mods);
      if (sym == Pk_F7) EXPECT_STREQ(PtTestText(ApGetWidgetPtr(w, "KeyCode")), ps::Msg(30451).c_str());
    }
    EXPECT_EQ(+GstDynRec.h.key, +c.key);
    EXPECT_EQ(+GstDynRec.h.modifiers, 0);
    EXPECT_STREQ(PtTestText(ApGetWidgetPtr(w, "KeyCode")), c.shown);
    EXPECT_EQ(+GstPS.dialog_result, c.applied ? 1 : 0);
    CloseSystemLink();
  }
  GstDynRec = DynRec{};
  FreeDynamix(&GstPS.links);
}

}  // namespace
