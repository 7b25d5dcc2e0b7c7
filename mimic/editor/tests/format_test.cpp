// PanelSmith's property dialogs under the offscreen platform: the general format, text,
// gradient, dial and bar dialogs edit the dialog object, which is read back after Apply or
// Cancel.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "demo/testing/answer_boxes.h"
#include "editor_env.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/objects/gauges.h"
#include "mimic/objects/gobfile.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"

namespace {

using editortest::gConf;

short S(int v) { return static_cast<short>(v); }

PtWidget_t* Find(PtWidget_t* window, const char* name) { return ApGetWidgetPtr(window, name); }

// Text typed into a field as the engineer types it: the field clicked, all of it selected and
// the text typed key by key ("" clears it), each key running the field's callbacks.
void Type(PtWidget_t* window, const char* name, const char* text) {
  PtWidget_t* w = Find(window, name);
  ASSERT_NE(w, nullptr) << name;
  PtTestClick(w);
  PtTestKey(w, 'a', Pk_KM_Ctrl);
  if (text[0] == '\0') PtTestKey(w, Pk_BackSpace, 0);
  else PtTestType(w, text);
}
// A number typed into a numeric field, which takes it as it is left (Tab).
void Number(PtWidget_t* window, const char* name, const char* typed) {
  Type(window, name, typed);
  PtTestKey(Find(window, name), Pk_Tab, 0);
}
// A button pressed near its left end, where a toggle has its box and its text.
void Press(PtWidget_t* window, const char* name) {
  PtWidget_t* w = Find(window, name);
  ASSERT_NE(w, nullptr) << name;
  PtTestClickAt(w, 6, 8, Ph_BUTTON_SELECT, 1);
}
bool IsSet(PtWidget_t* window, const char* name) {
  return PtGetLong(Find(window, name), Pt_ARG_FLAGS) & Pt_SET;
}

Gob* Box(int type, int x1, int y1, int x2, int y2) {
  Gob* gob = AllocGob(type);
  GobBoxData* b = GobBox(gob);
  b->x1 = S(x1), b->y1 = S(y1), b->x2 = S(x2), b->y2 = S(y2);
  b->shape.width = 1;
  SetGobExtent(gob);
  return gob;
}

Gob* ArcOf(PhPoint_t centre, PhPoint_t start, PhPoint_t end) {
  Gob* gob = AllocGob(GT_Arc);
  GobArcData* a = GobArc(gob);
  a->centre = centre, a->start = start, a->end = end;
  UpdateArcGeometry(a);
  SetGobExtent(gob);
  return gob;
}

std::string P(PhPoint_t p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

TEST(Format, Geometry) {
  {
    Gob* gob = Box(GT_Rect, 100, 50, 200, 80);
    PtWidget_t* w = OpenGenFormat(gob);
    ASSERT_NE(w, nullptr);
    Type(w, "GFX", "120");
    Press(w, "GFApply");
    EXPECT_EQ(+GstPS.dialog_result, 1);
    GobBoxData* b = GobBox(gob);
    EXPECT_EQ(P({b->x1, b->y1}) + " " + P({b->x2, b->y2}), "120,50 220,80");
    FreeGob(gob);
  }
  {
    Gob* gob = Box(GT_Bevel, 10, 20, 60, 40);
    reinterpret_cast<GobBevelData*>(gob->data)->bevel_colour = 0x123456;
    PtWidget_t* w = OpenGenFormat(gob);
    Type(w, "GFY", "25");
    Press(w, "GFApply");
    GobBoxData* b = GobBox(gob);
    EXPECT_EQ(P({b->x1, b->y1}) + " " + P({b->x2, b->y2}), "10,25 60,45");
    EXPECT_EQ(+reinterpret_cast<GobBevelData*>(gob->data)->bevel_colour, 0x123456);
    FreeGob(gob);
  }
  struct ArcCase {
    const char* name;
    const char* field;
    const char* value;
    std::string start, end;
  } cases[] = {
      {"radius 50 to 100", "GFR", "100", "200,100", "100,0"},
      {"start angle 90", "GFAS", "90", "100,51", "100,50"},
      {"angle as shown", "GFAS", "0", "150,100", "100,50"},
  };
  for (const ArcCase& c : cases) {
    SCOPED_TRACE(c.name);
    Gob* gob = ArcOf({100, 100}, {150, 100}, {100, 50});
    ASSERT_EQ(GobArc(gob)->radius.x, 50);
    PtWidget_t* w = OpenGenFormat(gob);
    Type(w, c.field, c.value);
    Press(w, "GFApply");
    EXPECT_EQ(P(GobArc(gob)->start), c.start);
    EXPECT_EQ(P(GobArc(gob)->end), c.end);
    FreeGob(gob);
  }
}

// A field typed with what is no whole number (a decimal comma, letters, a number past what a
// coordinate holds) is never taken as a cut number or as 0: Apply says which text it cannot take,
// with the dialog left open to mend it, and the object keeps its value (the keys on the way, "12"
// of "12,5", went to the copy the dialog edits, which the editor keeps only once applied). Typed
// again as a whole number, that number is taken, nothing of the text refused.
TEST(Format, TextThatIsNoWholeNumberIsRefused) {
  struct Case {
    const char* field;
    const char* text;
    const char* taken;  // the box once 40 is typed in the field instead
  } cases[] = {{"GFX", "12,5", "40,50 140,80"},
               {"GFW", "abc", "100,50 140,80"},
               {"GFY", "70000", "100,40 200,70"},
               {"GFH", "3.0", "100,50 200,90"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text);
    Gob* gob = Box(GT_Rect, 100, 50, 200, 80);
    Gob* copy = DupGob(gob);
    PtWidget_t* w = OpenGenFormat(copy);
    ASSERT_NE(w, nullptr);
    Type(w, c.field, c.text);
    EXPECT_STREQ(PtTestText(Find(w, c.field)), c.text);
    gBoxes.clear();
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
    Press(w, "GFApply");
    PtAppRemoveTimer(answer);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(gBoxes[0].find(c.text), std::string::npos) << gBoxes[0];
    // A fraction is told as such, in the words every whole-number field uses.
    if (std::strpbrk(c.text, ",.")) EXPECT_NE(gBoxes[0].find("дробное"), std::string::npos) << gBoxes[0];
    EXPECT_EQ(+GstPS.dialog_result, 0);
    ASSERT_TRUE(PtWidgetIsAlive(w));
    GobBoxData* b = GobBox(gob);
    EXPECT_EQ(P({b->x1, b->y1}) + " " + P({b->x2, b->y2}), "100,50 200,80");
    Type(w, c.field, "40");
    Press(w, "GFApply");
    EXPECT_EQ(+GstPS.dialog_result, 1);
    b = GobBox(copy);
    EXPECT_EQ(P({b->x1, b->y1}) + " " + P({b->x2, b->y2}), c.taken);
    FreeGob(copy);
    FreeGob(gob);
  }
}

// A polygon's corner typed so far right or down that a point would leave the drawing's
// coordinates is told, as a number past them is, with the dialog left open: the points keep
// their places (they were wrapped to the other side of the drawing, and Apply closed the
// dialog). A corner that keeps every point within them is taken, its extent beginning there.
TEST(Format, APolygonsCornerThatWouldCarryAPointPastTheDrawingIsRefused) {
  struct Case {
    const char* field;
    const char* refused;
    const char* taken;
  } cases[] = {{"GFX", "32700", "32500"}, {"GFY", "32767", "32600"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.refused);
    Gob* gob = AllocGob(GT_Poly);
    GobPoly(gob)->count = 3;
    GobPoly(gob)->shape.width = 1;
    gob->points = static_cast<PhPoint_t*>(calloc(4, sizeof(PhPoint_t)));
    const PhPoint_t points[4] = {{100, 100}, {300, 100}, {200, 150}, {100, 100}};
    memcpy(gob->points, points, sizeof points);
    SetGobExtent(gob);
    PtWidget_t* w = OpenGenFormat(gob);
    ASSERT_NE(w, nullptr);
    auto TypeInto = [&](const char* text) {
      PtWidget_t* field = Find(w, c.field);
      PtTestClick(field);
      PtTestKey(field, 'a', Pk_KM_Ctrl);
      PtTestType(field, text);
    };
    TypeInto(c.refused);
    gBoxes.clear();
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
    PtTestClick(Find(w, "GFApply"));
    PtAppRemoveTimer(answer);
    EXPECT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(PtTestJoin(gBoxes).find(c.refused), std::string::npos) << PtTestJoin(gBoxes);
    EXPECT_EQ(+GstPS.dialog_result, 0);
    if (!PtWidgetIsAlive(w)) w = OpenGenFormat(gob);
    std::string kept;
    for (int i = 0; i < 4; ++i) kept += P(gob->points[i]) + " ";
    EXPECT_EQ(kept.find('-'), std::string::npos) << kept;
    EXPECT_TRUE(gob->points[1].x - gob->points[0].x == 200 && gob->points[2].y - gob->points[0].y == 50) << kept;
    TypeInto(c.taken);
    PtTestClick(Find(w, "GFApply"));
    EXPECT_EQ(+GstPS.dialog_result, 1);
    SetGobExtent(gob);
    EXPECT_EQ(std::to_string(c.field == std::string("GFX") ? gob->extent.ul.x : gob->extent.ul.y), c.taken);
    FreeGob(gob);
  }
}

TEST(Format, CancelKeepsTheObject) {
  GstPS.mode = PS_MODE_EDIT;
  Gob* gob = Box(GT_Rect, 100, 50, 200, 80);
  // The editor gives the dialog a copy and keeps it only on Apply.
  Gob* copy = DupGob(gob);
  PtWidget_t* w = OpenGenFormat(copy);
  Type(w, "GFX", "300");
  Type(w, "GFW", "5");
  Number(w, "GFLineWidth", "7");
  Press(w, "GFNoFill");
  Press(w, "GFCancel");
  EXPECT_EQ(+GstPS.dialog_result, -1);
  EXPECT_EQ(GobBox(gob)->x1, 100);
  EXPECT_EQ(GobBox(gob)->shape.width, 1);
  EXPECT_FALSE(gob->flags & GOB_NO_FILL);
  FreeGob(copy);
  FreeGob(gob);
}

Gob* TextGob(const char* text, uint32_t flags) {
  Gob* gob = AllocGob(GT_Text);
  GobText(gob)->text_flags = flags;
  GobText(gob)->pos = PhPoint_t{20, 20};
  const size_t n = strlen(text);
  gob->text = static_cast<char*>(calloc(2 * n + 2, 1));
  memcpy(gob->text, text, n);
  memcpy(gob->text + n + 1, text, n);
  GobText(gob)->text_length = static_cast<uint16_t>(n);
  gob->font = strdup("helv12");
  GobText(gob)->font_length = 7;
  return gob;
}

TEST(Format, TextDialog) {
  {
    Gob* gob = TextGob("Pump", TEXT_RIGHT);
    PtWidget_t* w = OpenTextData(gob);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(IsSet(w, "TRIGHT"));
    EXPECT_TRUE(IsSet(w, "TTOP"));
    EXPECT_FALSE(IsSet(w, "TLEFT"));
    // Enter at the end applies.
    Type(w, "TTEXT", "Pump 2\n");
    EXPECT_EQ(+GstPS.dialog_result, 1);
    EXPECT_STREQ(gob->text, "Pump 2");
    EXPECT_STREQ(gob->text + GobText(gob)->text_length + 1, "Pump 2");
    FreeGob(gob);
  }
  {
    Gob* gob = TextGob("Pump", 0);
    PtWidget_t* w = OpenTextData(gob);
    Type(w, "TTEXT", "");
    Press(w, "TFIXEDSIZE");
    Number(w, "TW", "80");
    Number(w, "TH", "20");
    Press(w, "TASBUTTON");
    Press(w, "TEXTAPPLY");
    GobTextData* t = GobText(gob);
    EXPECT_STREQ(gob->text, " ");
    EXPECT_TRUE(t->text_flags & TEXT_FIXED_SIZE);
    EXPECT_EQ(t->rect.lr.x - t->rect.ul.x + 1, 80);
    EXPECT_EQ(t->rect.lr.y - t->rect.ul.y + 1, 20);
    EXPECT_TRUE(t->text_flags & TEXT_BUTTON);
    EXPECT_TRUE(t->text_flags & TEXT_KEEP_RECT);
    FreeGob(gob);
  }
  // A gradient kind 5 opens as horizontal (3), a transition out of range as linear.
  GobGradient g{};
  g.kind = 5;
  g.transition = 9;
  PtWidget_t* w = OpenGradient(&g);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(GradientBeingEdited()->kind, 3);
  EXPECT_EQ(GradientBeingEdited()->transition, 0);
  PtDestroyWidget(w);
}

// The gradient's kind and transition are chosen from their lists: a word typed into either box
// and Enter showed that word while the gradient kept the item chosen before.
TEST(Format, TheGradientsBoxesAreChoicesOnly) {
  GobGradient g{};
  g.kind = 3;
  PtWidget_t* w = OpenGradient(&g);
  ASSERT_NE(w, nullptr);
  for (const char* name : {"CBGradType", "CBGradTrans"}) {
    SCOPED_TRACE(name);
    PtWidget_t* box = Find(w, name);
    ASSERT_NE(box, nullptr);
    const std::string shown = PtTestText(box);
    const long count = PtGetLong(box, Pt_ARG_LIST_ITEM_COUNT);
    PtTestClick(box);
    PtTestType(box, "Круг");
    PtTestKey(box, Pk_Return, 0);
    EXPECT_EQ(PtTestText(box), shown);
    EXPECT_EQ(PtGetLong(box, Pt_ARG_LIST_ITEM_COUNT), count);
  }
  EXPECT_EQ(GradientBeingEdited()->kind, 3);
  EXPECT_EQ(GradientBeingEdited()->transition, 0);
  PtDestroyWidget(w);
}

std::vector<std::string> gTextBoxes;
int CloseTextBox(void*, unsigned) {
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (message != nullptr && PtTestIsVisible(message)) {
    ApSetName(message, "");
    gTextBoxes.push_back(PtTestText(message));
    PtTestWindowClose(PtGetWindow(message));
  }
  return Pt_CONTINUE;
}

// A text typed with a character that has no code ("—", "«") is told and refused when applied,
// by Enter or by the Apply button: the object keeps its text and the dialog stays open to mend
// it; converted, the mimic showed other letters.
TEST(Format, ATextWithoutACodeIsRefusedInWords) {
  for (const char* how : {"enter", "apply"}) {
    SCOPED_TRACE(how);
    Gob* gob = TextGob("Pump", 0);
    PtWidget_t* w = OpenTextData(gob);
    ASSERT_NE(w, nullptr);
    GstPS.dialog_result = 0;
    gTextBoxes.clear();
    const unsigned told = PtAppAddTimer(20, 20, CloseTextBox, nullptr);
    if (strcmp(how, "enter") == 0) {
      Type(w, "TTEXT", "Насос — 2\n");
    } else {
      Type(w, "TTEXT", "«Насос» 2");
      Press(w, "TEXTAPPLY");
    }
    PtAppRemoveTimer(told);
    EXPECT_EQ(gTextBoxes.size(), 1u);
    EXPECT_EQ(+GstPS.dialog_result, 0);
    EXPECT_STREQ(gob->text, "Pump");
    Type(w, "TTEXT", "Насос 2\n");
    EXPECT_EQ(+GstPS.dialog_result, 1);
    EXPECT_EQ(std::string(gob->text), Utf8ToCp866("Насос 2"));
    FreeGob(gob);
  }
}

// Refused on Enter, the break Enter put in is taken back out, the caret where it was: the keys
// that mend the text (the "—" taken out in the middle) tell nothing and apply nothing, and Enter
// again applies the text as mended; left in, each key told again and the first codeable text
// was applied half-edited.
TEST(Format, ATextRefusedOnEnterIsMendedAndEnteredAgain) {
  Gob* gob = TextGob("Pump", 0);
  PtWidget_t* w = OpenTextData(gob);
  ASSERT_NE(w, nullptr);
  GstPS.dialog_result = 0;
  gTextBoxes.clear();
  const unsigned told = PtAppAddTimer(20, 20, CloseTextBox, nullptr);
  Type(w, "TTEXT", "Насос — 2\n");
  PtWidget_t* field = Find(w, "TTEXT");
  EXPECT_EQ(gTextBoxes.size(), 1u);
  EXPECT_STREQ(PtGetString(field, Pt_ARG_TEXT_STRING), "Насос — 2");
  EXPECT_EQ(PtGetLong(field, Pt_ARG_CURSOR_POSITION), 9);
  PtTestKey(field, Pk_Left, 0);
  PtTestKey(field, Pk_Left, 0);
  PtTestKey(field, Pk_BackSpace, 0);
  PtTestKey(field, Pk_Delete, 0);
  EXPECT_EQ(gTextBoxes.size(), 1u);
  EXPECT_EQ(+GstPS.dialog_result, 0);
  EXPECT_STREQ(gob->text, "Pump");
  EXPECT_STREQ(PtGetString(field, Pt_ARG_TEXT_STRING), "Насос 2");
  PtTestKey(field, Pk_End, 0);
  PtTestType(field, "\n");
  PtAppRemoveTimer(told);
  EXPECT_EQ(gTextBoxes.size(), 1u);
  EXPECT_EQ(+GstPS.dialog_result, 1);
  EXPECT_EQ(std::string(gob->text), Utf8ToCp866("Насос 2"));
  FreeGob(gob);
}

// The text dialog shows what the text keeps, typed and clicked as the engineer does: one
// alignment of each kind (clicked left then right, only right is shown set), a text of at most
// its 255 characters, and a fixed size that stays within the drawing's coordinates from the
// text's position (typed past them, it is held at the end; cut, it came back another size).
TEST(Format, TextDialogShowsWhatTheTextKeeps) {
  Gob* gob = TextGob("Pump", 0);
  GobText(gob)->pos = PhPoint_t{300, 200};
  PtWidget_t* w = OpenTextData(gob);
  ASSERT_NE(w, nullptr);
  Press(w, "TLEFT");
  Press(w, "TRIGHT");
  Press(w, "TMID");
  EXPECT_FALSE(IsSet(w, "TLEFT"));
  EXPECT_TRUE(IsSet(w, "TRIGHT"));
  EXPECT_FALSE(IsSet(w, "TTOP"));
  EXPECT_TRUE(IsSet(w, "TMID"));
  EXPECT_EQ(PtGetLong(Find(w, "TTEXT"), Pt_ARG_MAX_LENGTH), 255);
  Press(w, "TFIXEDSIZE");
  for (const char* name : {"TW", "TH"}) {
    PtWidget_t* field = Find(w, name);
    PtTestClick(field);
    PtTestKey(field, 'a', Pk_KM_Ctrl);
    PtTestType(field, "32700");
    PtTestKey(field, Pk_Tab, 0);
  }
  const long width = PtGetLong(Find(w, "TW"), Pt_ARG_NUMERIC_VALUE);
  const long height = PtGetLong(Find(w, "TH"), Pt_ARG_NUMERIC_VALUE);
  EXPECT_LE(width, 32767 - 300);
  EXPECT_LE(height, 32767 - 200);
  Press(w, "TEXTAPPLY");
  GobTextData* t = GobText(gob);
  EXPECT_EQ(t->text_flags & 0xFF, TEXT_RIGHT | TEXT_MIDDLE);
  EXPECT_EQ(t->rect.lr.x - t->rect.ul.x + 1, width);
  EXPECT_EQ(t->rect.lr.y - t->rect.ul.y + 1, height);
  FreeGob(gob);
}

// A text drawn as a button, typed and ticked in the dialog as the engineer does: its face is the
// text rectangle the dialog computes, around the text at its position; saved and loaded as
// PanelView loads it, the face is the same.
TEST(Format, TextAsButtonGetsItsFaceAroundTheText) {
  struct Case {
    const char* name;
    const char* typed;  // after the text "Pump" already there
    bool fixed;
  } cases[] = {{"button", "", false}, {"longer text", " station 2", false}, {"fixed size", "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gob* gob = TextGob("Pump", 0);
    GobTextData* t = GobText(gob);
    t->pos = PhPoint_t{300, 200};
    t->border = 2, t->margin = 2;
    const bool was_button = c.typed[0] != '\0';  // a button whose text grows keeps no old face
    if (was_button) {
      t->text_flags |= TEXT_BUTTON | TEXT_KEEP_RECT;
      GetTextGobExtent(gob, &t->rect);
    }
    PtWidget_t* w = OpenTextData(gob);
    ASSERT_NE(w, nullptr);
    if (!was_button) Press(w, "TASBUTTON");
    if (c.fixed) {
      Press(w, "TFIXEDSIZE");
      for (auto [field, value] : {std::pair{"TW", "80"}, std::pair{"TH", "20"}}) {
        PtTestKey(Find(w, field), 'a', Pk_KM_Ctrl);
        PtTestType(Find(w, field), value);
      }
    }
    PtWidget_t* text = Find(w, "TTEXT");
    PtTestKey(text, Pk_End, 0);
    PtTestType(text, c.typed);
    PtTestClick(Find(w, "TEXTAPPLY"));
    ASSERT_EQ(+GstPS.dialog_result, 1);
    PhRect_t want{};
    GetTextGobExtent(gob, &want);
    EXPECT_EQ(t->rect.ul.x, want.ul.x);
    EXPECT_EQ(t->rect.ul.y, want.ul.y);
    EXPECT_EQ(t->rect.lr.x, want.lr.x);
    EXPECT_EQ(t->rect.lr.y, want.lr.y);
    // Around the text at its position, not a dot at the corner.
    EXPECT_LE(t->rect.ul.x, 300);
    EXPECT_GE(t->rect.ul.x, 250);
    EXPECT_LE(t->rect.ul.y, 200);
    EXPECT_GT(t->rect.lr.x - t->rect.ul.x, 20);
    EXPECT_GT(t->rect.lr.y - t->rect.ul.y, 8);
    if (c.fixed) {
      EXPECT_EQ(t->rect.lr.x - t->rect.ul.x + 1, 80);
      EXPECT_EQ(t->rect.lr.y - t->rect.ul.y + 1, 20);
    }
    SetGobExtent(gob);
    const PhRect_t extent = gob->extent;

    // Saved and loaded by the drawing loader PanelView uses: the same face and extent.
    MimicDrawing drawing{};
    gob->id = 1;
    AddGobToDrawing(gob, &drawing);
    const std::string dir = *gConf / "Pictures";
    ASSERT_EQ(SaveDrawing(&drawing, dir.c_str(), "ButtonText"), 1);
    MimicDrawing loaded{};
    ASSERT_EQ(LoadDrawing(&loaded, dir.c_str(), "ButtonText", nullptr), 1);
    ASSERT_NE(loaded.head, nullptr);
    const GobTextData* u = GobText(loaded.head);
    EXPECT_EQ(u->rect.ul.x, t->rect.ul.x);
    EXPECT_EQ(u->rect.ul.y, t->rect.ul.y);
    EXPECT_EQ(u->rect.lr.x, t->rect.lr.x);
    EXPECT_EQ(u->rect.lr.y, t->rect.lr.y);
    SetGobExtent(loaded.head);
    EXPECT_EQ(loaded.head->extent.ul.x, extent.ul.x);
    EXPECT_EQ(loaded.head->extent.lr.x, extent.lr.x);
    EXPECT_EQ(loaded.head->extent.lr.y, extent.lr.y);
    ClearList(&drawing.head, &drawing.tail);
    ClearList(&loaded.head, &loaded.tail);
  }
}

// A text dialog closed by its frame is gone for good: the gradient dialog opened later from the
// shape format dialog blocks that dialog, and no other widget that took the text dialog's
// address.
TEST(Format, GradientBlocksItsCallerAfterATextDialogClosedByItsFrame) {
  Gob* text = TextGob("Pump", 0);
  PtWidget_t* t = OpenTextData(text);
  ASSERT_NE(t, nullptr);
  PtTestWindowClose(t);
  ASSERT_TRUE(PtTestWaitUntil([&] { return !PtWidgetIsAlive(t); }, 30000));
  // A window at the gone dialog's address, where the allocator gives it back.
  std::vector<PtWidget_t*> windows;
  PtWidget_t* other = nullptr;
  while (other == nullptr && windows.size() < 10000) {
    PtWidget_t* w = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
    windows.push_back(w);
    if (w == t) other = w;
  }
  Gob* gob = Box(GT_Rect, 10, 10, 60, 40);
  gob->flags |= GOB_GRADIENT;
  PtWidget_t* w = OpenGenFormat(gob);
  ASSERT_NE(w, nullptr);
  static PtWidget_t *sFormat, *sOther;
  static int sSeen, sFormatBlocked, sOtherBlocked;
  sFormat = w, sOther = other, sSeen = 0, sFormatBlocked = sOtherBlocked = -1;
  unsigned timer = PtAppAddTimer(20, 20, [](void*, unsigned) -> int {
    static bool busy = false;
    PtTestNotWithin guard(busy);
    if (!guard || sSeen) return Pt_CONTINUE;
    PtWidget_t* cancel = PtTestFind(nullptr, "btn_grad_cancel");
    if (cancel == nullptr || !PtTestIsVisible(cancel)) return Pt_CONTINUE;
    sSeen = 1;
    sFormatBlocked = (PtGetLong(sFormat, Pt_ARG_FLAGS) & Pt_BLOCKED) != 0;
    if (sOther != nullptr) sOtherBlocked = (PtGetLong(sOther, Pt_ARG_FLAGS) & Pt_BLOCKED) != 0;
    PtTestClick(cancel);
    return Pt_CONTINUE;
  }, nullptr);
  Press(w, "GFParamsGradient");
  PtAppRemoveTimer(timer);
  ASSERT_EQ(sSeen, 1);
  EXPECT_EQ(sFormatBlocked, 1);
  if (other != nullptr) {
    EXPECT_EQ(sOtherBlocked, 0);
  }
  EXPECT_FALSE(PtGetLong(w, Pt_ARG_FLAGS) & Pt_BLOCKED);
  Press(w, "GFCancel");
  for (PtWidget_t* x : windows) PtDestroyWidget(x);
  FreeGob(gob);
  FreeGob(text);
}

Gob* BarGob(double min, double max, uint32_t flags, double mid = 0) {
  Gob* gob = Box(GT_Bar, 10, 10, 30, 110);
  gob->scale = AllocSegmentedScaleInfo();
  GobBarData* b = GobBar(gob);
  b->flags = BAR_DEFAULTS_SET | flags;
  b->minimum = min, b->maximum = max, b->mid = mid;
  return gob;
}

TEST(Format, BarFillStart) {
  struct Case {
    const char* name;
    double min, max, mid;
    uint32_t flags;
    double expected;
    int direction;
  } cases[] = {
      {"centred automatic", 0, 100, 0, BAR_CENTRED | BAR_AUTO_MID, 50, 1},
      {"reversed", 100, 0, 0, BAR_CENTRED | BAR_AUTO_MID, 50, -1},
      {"manual outside", 0, 100, 150, BAR_CENTRED, 50, 1},
      {"manual inside", 0, 100, 30, BAR_CENTRED, 30, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gob* gob = BarGob(c.min, c.max, c.flags, c.mid);
    PtWidget_t* w = OpenBarSetup(gob);
    ASSERT_NE(w, nullptr);
    Press(w, "BarApply");
    EXPECT_EQ(+GstPS.dialog_result, 1);
    EXPECT_DOUBLE_EQ(GobBar(gob)->mid, c.expected);
    EXPECT_EQ(GobBar(gob)->direction, c.direction);
    EXPECT_TRUE(GobBar(gob)->flags & BAR_NEW_TICKS);
    FreeGob(gob);
  }
  // A bar that is not centred opens with the automatic fill start.
  Gob* gob = BarGob(0, 100, 0);
  PtWidget_t* w = OpenBarSetup(gob);
  EXPECT_TRUE(GobBar(gob)->flags & BAR_AUTO_MID);
  EXPECT_TRUE(IsSet(w, "BarMVAuto"));
  Press(w, "BarCancel");
  EXPECT_EQ(+GstPS.dialog_result, -1);
  FreeGob(gob);
  // Line mode on and off again restores centring.
  gob = BarGob(0, 100, BAR_CENTRED | BAR_AUTO_MID);
  w = OpenBarSetup(gob);
  Press(w, "onOffLine");
  EXPECT_FALSE(GobBar(gob)->flags & BAR_CENTRED);
  EXPECT_TRUE(GobBar(gob)->flags & BAR_VALUE_LINE);
  Press(w, "onOffLine");
  EXPECT_TRUE(GobBar(gob)->flags & BAR_CENTRED);
  EXPECT_TRUE(IsSet(w, "BarCentered"));
  Number(w, "BarMaxScale", "200");
  Press(w, "BarApply");
  EXPECT_DOUBLE_EQ(GobBar(gob)->mid, 100);
  FreeGob(gob);
}

// Centring switched off and on again: the dialog shows the fill start that Apply keeps, and
// one typed after the automatic start is switched off is kept.
TEST(Format, BarCentredAgainShowsTheFillStartItKeeps) {
  Gob* gob = BarGob(0, 100, BAR_CENTRED, 30);
  PtWidget_t* w = OpenBarSetup(gob);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(IsSet(w, "BarMVAuto"));
  Press(w, "BarCentered");
  Press(w, "BarCentered");
  EXPECT_TRUE(IsSet(w, "BarCentered"));
  const bool automatic = GobBar(gob)->flags & BAR_AUTO_MID;
  EXPECT_EQ(IsSet(w, "BarMVAuto"), automatic);
  const double shown = PtGetDouble(Find(w, "BarMidValue"), Pt_ARG_NUMERIC_VALUE);
  Press(w, "BarApply");
  EXPECT_DOUBLE_EQ(GobBar(gob)->mid, shown);
  FreeGob(gob);

  gob = BarGob(0, 100, BAR_CENTRED, 30);
  w = OpenBarSetup(gob);
  Press(w, "BarCentered");
  Press(w, "BarCentered");
  if (IsSet(w, "BarMVAuto")) Press(w, "BarMVAuto");
  PtWidget_t* field = Find(w, "BarMidValue");
  PtTestClick(field);
  PtTestKey(field, 'a', Pk_KM_Ctrl);
  PtTestType(field, "30");
  Press(w, "BarApply");
  EXPECT_DOUBLE_EQ(GobBar(gob)->mid, 30);
  FreeGob(gob);
}

// The line mode switched on and off again on a centred bar with a typed fill start: the dialog
// shows that start again, not automatic, and Apply keeps what it shows.
TEST(Format, LineModeOnAndOffKeepsTheTypedFillStart) {
  Gob* gob = BarGob(0, 100, BAR_CENTRED, 30);
  PtWidget_t* w = OpenBarSetup(gob);
  ASSERT_NE(w, nullptr);
  Press(w, "onOffLine");
  Press(w, "onOffLine");
  EXPECT_TRUE(IsSet(w, "BarCentered"));
  EXPECT_FALSE(IsSet(w, "BarMVAuto"));
  EXPECT_DOUBLE_EQ(PtGetDouble(Find(w, "BarMidValue"), Pt_ARG_NUMERIC_VALUE), 30);
  Press(w, "BarApply");
  EXPECT_DOUBLE_EQ(GobBar(gob)->mid, 30);
  EXPECT_FALSE(GobBar(gob)->flags & BAR_AUTO_MID);
  FreeGob(gob);
}

// A bar opened in line mode (centred, its fill start automatic) after another bar's dialog
// went through the line mode with a typed start: the line mode switched off gives this bar its
// own start back, automatic, not the other bar's.
TEST(Format, LineModeOffGivesTheBarItsOwnFillStart) {
  Gob* other = BarGob(0, 100, BAR_CENTRED, 30);
  PtWidget_t* w = OpenBarSetup(other);
  ASSERT_NE(w, nullptr);
  Press(w, "onOffLine");
  Press(w, "BarCancel");
  Gob* gob = BarGob(0, 100, BAR_CENTRED | BAR_VALUE_LINE | BAR_AUTO_MID, 0);
  w = OpenBarSetup(gob);
  ASSERT_NE(w, nullptr);
  Press(w, "onOffLine");
  EXPECT_TRUE(IsSet(w, "BarCentered"));
  EXPECT_TRUE(IsSet(w, "BarMVAuto"));
  Press(w, "BarApply");
  EXPECT_TRUE(GobBar(gob)->flags & BAR_AUTO_MID);
  EXPECT_DOUBLE_EQ(GobBar(gob)->mid, 50);
  FreeGob(gob);
  FreeGob(other);
}

// A whole number typed past what its field holds is refused by the field as it is typed: the
// number kept is the one shown, never one wrapped (70000 kept as 4464).
TEST(Format, NumbersPastTheirFieldAreNotWrapped) {
  Gob* dial = AllocGob(GT_Dial);
  dial->scale = AllocSegmentedScaleInfo();
  Gob* bar = AllocGob(GT_Bar);
  bar->scale = AllocSegmentedScaleInfo();
  struct Case {
    PtWidget_t* (*open)(Gob*);
    Gob* gob;
    const char* field;
    const int16_t* kept;
  } cases[] = {
      {OpenDialSetup, dial, "MajorInt", &GobDial(dial)->major},
      {OpenBarSetup, bar, "BarMajInt", &GobBar(bar)->major},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    PtWidget_t* w = c.open(c.gob);
    ASSERT_NE(w, nullptr);
    PtWidget_t* field = Find(w, c.field);
    PtTestKey(field, 'a', Pk_KM_Ctrl);
    PtTestType(field, "70000");
    // Kept within what the scale can draw, never wrapped to 16 bits (70000 would be 4464).
    EXPECT_GE(*c.kept, 1);
    EXPECT_LE(*c.kept, kMaxGaugeTicks);
    EXPECT_NE(*c.kept, 4464);
    EXPECT_EQ(PtGetLong(field, Pt_ARG_NUMERIC_VALUE), *c.kept);
    Press(w, c.field[0] == 'B' ? "BarCancel" : "DialsCancel");
  }
  FreeGob(dial);
  FreeGob(bar);
}

// The scale ends and the bar's mid value are the object's doubles: 0.005 can be typed, a stored
// 0.125 stepped up and down again stays 0.125, numbers past a billion are kept; the dial
// applied, saved and loaded as PanelView loads it keeps its scale.
TEST(Format, ScaleNumbersKeepWhatTheObjectHolds) {
  Gob* dial = AllocGob(GT_Dial);
  dial->scale = AllocSegmentedScaleInfo();
  Gob* bar = AllocGob(GT_Bar);
  bar->scale = AllocSegmentedScaleInfo();
  GobBar(bar)->flags |= BAR_CENTRED;
  struct Case {
    PtWidget_t* (*open)(Gob*);
    Gob* gob;
    const char* field;
    void* kept;  // a double of the packed object, written and read byte for byte
  } cases[] = {
      {OpenDialSetup, dial, "MinScale", &GobDial(dial)->minimum},
      {OpenDialSetup, dial, "MaxScale", &GobDial(dial)->maximum},
      {OpenBarSetup, bar, "BarMinScale", &GobBar(bar)->minimum},
      {OpenBarSetup, bar, "BarMaxScale", &GobBar(bar)->maximum},
      {OpenBarSetup, bar, "BarMidValue", &GobBar(bar)->mid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    auto kept = [&c] {
      double v;
      std::memcpy(&v, c.kept, sizeof v);
      return v;
    };
    const double start = 0.125;
    std::memcpy(c.kept, &start, sizeof start);
    PtWidget_t* w = c.open(c.gob);
    ASSERT_NE(w, nullptr);
    PtWidget_t* field = Find(w, c.field);
    ASSERT_NE(field, nullptr);
    PtTestKey(field, Pk_Up, 0);
    PtTestKey(field, Pk_Down, 0);
    EXPECT_EQ(kept(), 0.125);
    for (auto [typed, want] : {std::pair{"-2500000000", -2.5e9}, std::pair{"0.005", 0.005}}) {
      PtTestKey(field, 'a', Pk_KM_Ctrl);
      PtTestType(field, typed);
      EXPECT_DOUBLE_EQ(kept(), want) << typed;
    }
    Press(w, c.field[0] == 'B' ? "BarCancel" : "DialsCancel");
  }
  // Applied, saved and loaded.
  GobDial(dial)->minimum = 0.125;
  GobDial(dial)->maximum = 0.5;
  PtWidget_t* w = OpenDialSetup(dial);
  PtWidget_t* field = Find(w, "MinScale");
  PtTestClick(field);  // the engineer clicks into the field, selects all and types
  PtTestKey(field, 'a', Pk_KM_Ctrl);
  PtTestType(field, "0.005");
  Press(w, "DialsApply");
  EXPECT_EQ(+GobDial(dial)->minimum, 0.005);
  MimicDrawing drawing{};
  dial->id = 1;
  AddGobToDrawing(dial, &drawing);
  const std::string dir = *gConf / "Pictures";
  ASSERT_EQ(SaveDrawing(&drawing, dir.c_str(), "Scales"), 1);
  MimicDrawing loaded{};
  ASSERT_EQ(LoadDrawing(&loaded, dir.c_str(), "Scales", nullptr), 1);
  ASSERT_NE(loaded.head, nullptr);
  EXPECT_EQ(+GobDial(loaded.head)->minimum, 0.005);
  EXPECT_EQ(+GobDial(loaded.head)->maximum, 0.5);
  ClearList(&drawing.head, &drawing.tail);
  ClearList(&loaded.head, &loaded.tail);
  FreeGob(bar);
}

TEST(Format, DialSetup) {
  Gob* gob = AllocGob(GT_Dial);
  gob->scale = AllocSegmentedScaleInfo();
  GobDialData* d = GobDial(gob);
  d->flags = DIAL_DEFAULTS_SET;
  d->power = 7;
  d->minimum = d->maximum = 20;
  PtWidget_t* w = OpenDialSetup(gob);
  ASSERT_NE(w, nullptr);
  for (const char* b : {"div0", "div1", "div2", "div3", "div4", "div5"}) EXPECT_FALSE(IsSet(w, b)) << b;
  EXPECT_TRUE(IsSet(w, "TypeNeedle"));
  Press(w, "dial_style0");
  Press(w, "dial_style8");
  Press(w, "TypePointer");
  Number(w, "MajorInt", "4");
  Press(w, "DialsApply");
  EXPECT_EQ(+GstPS.dialog_result, 1);
  EXPECT_EQ(+d->power, 7);
  EXPECT_EQ(d->flags & (DIAL_TICKS_OUTSIDE | DIAL_NO_BANDS | DIAL_WEDGE_NEEDLE),
            DIAL_TICKS_OUTSIDE | DIAL_NO_BANDS | DIAL_WEDGE_NEEDLE);
  EXPECT_TRUE(d->flags & DIAL_NEW_TICKS);
  EXPECT_EQ(+d->major, 4);
  // The default limits from the scale: an empty one becomes 100 wide.
  EXPECT_DOUBLE_EQ(+d->maximum, 120);
  EXPECT_DOUBLE_EQ(+d->limits[LIMIT_HH], 110);
  // A multiplier button sets the exponent.
  w = OpenDialSetup(gob);
  Press(w, "div2");
  Press(w, "DialsApply");
  EXPECT_EQ(+d->power, 2);
  FreeGob(gob);
}

// The border of a text drawn as a button, typed in the text dialog as the engineer does: the field
// takes no width below 0 (a negative one turned the button's extent inside out, its face smaller
// than the text); applied, saved and loaded as PanelView loads it, the button keeps the width the
// field shows and its extent holds the text; opened again, the dialog shows it.
TEST(Format, ButtonBorderWidthIsNeverNegative) {
  struct Case {
    const char* typed;
    int16_t kept;
  } cases[] = {
      // The minus is refused as it is typed, and a digit that takes the width past the field.
      {"-32768", 3276},
      {"-5", 5},
      {"0", 0},
      {"32767", INT16_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Gob* gob = TextGob("Pump", 0);
    GobTextData* t = GobText(gob);
    t->pos = PhPoint_t{300, 200};
    t->border = 2, t->margin = 2;
    PtWidget_t* w = OpenTextData(gob);
    ASSERT_NE(w, nullptr);
    Press(w, "TASBUTTON");
    PtWidget_t* field = Find(w, "TBLW");
    PtTestClick(field);
    PtTestKey(field, 'a', Pk_KM_Ctrl);
    PtTestType(field, c.typed);
    PtTestKey(field, Pk_Tab, 0);
    EXPECT_EQ(PtGetLong(field, Pt_ARG_NUMERIC_VALUE), c.kept);
    PtTestClick(Find(w, "TEXTAPPLY"));
    ASSERT_EQ(+GstPS.dialog_result, 1);
    EXPECT_EQ(t->border, c.kept);
    SetGobExtent(gob);

    MimicDrawing drawing{};
    gob->id = 1;
    AddGobToDrawing(gob, &drawing);
    const std::string dir = *gConf / "Pictures";
    ASSERT_EQ(SaveDrawing(&drawing, dir.c_str(), "ButtonBorder"), 1);
    MimicDrawing loaded{};
    ASSERT_EQ(LoadDrawing(&loaded, dir.c_str(), "ButtonBorder", nullptr), 1);
    ASSERT_NE(loaded.head, nullptr);
    EXPECT_EQ(GobText(loaded.head)->border, c.kept);
    SetGobExtent(loaded.head);
    const PhRect_t e = loaded.head->extent;
    EXPECT_LE(e.ul.x, 300);
    EXPECT_LE(e.ul.y, 200);
    EXPECT_LT(e.ul.x, e.lr.x);
    EXPECT_LT(e.ul.y, e.lr.y);

    PtWidget_t* again = OpenTextData(loaded.head);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(PtGetLong(Find(again, "TBLW"), Pt_ARG_NUMERIC_VALUE), c.kept);
    PtTestClick(Find(again, "TEXTCANCEL"));
    ClearList(&drawing.head, &drawing.tail);
    ClearList(&loaded.head, &loaded.tail);
  }
}

}  // namespace
