// Widgets: resources read back as set, class membership, the family, callbacks from
// operator input, blocked windows, hotkeys, and window-manager events.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLocale>
#include <QMessageLogContext>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "platform/testsupport/testsupport.h"
#include "platform/gui/fonts.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"

namespace {

class Widgets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PtInit("widgets_test"), 0);
    PhPoint_t pos{40, 40};
    PhDim_t dim{400, 300};
    PtArg_t a[3];
    PtSetArg(&a[0], Pt_ARG_POS, &pos, 0);
    PtSetArg(&a[1], Pt_ARG_DIM, &dim, 0);
    PtSetArg(&a[2], Pt_ARG_WINDOW_TITLE, "Тест", 0);
    win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 3, a);
    ASSERT_NE(win, nullptr);
  }
  void TearDown() override {
    if (PtWidgetIsAlive(win)) PtDestroyWidget(win);
    PtProcessPending();
  }
  PtWidget_t* Make(PtWidgetClassRef_t cls, int x, int y, int w = 0, int h = 0) {
    PhPoint_t pos{(short)x, (short)y};
    PhDim_t dim{(unsigned short)w, (unsigned short)h};
    PtArg_t a[2];
    int n = 0;
    PtSetArg(&a[n++], Pt_ARG_POS, &pos, 0);
    if (w) PtSetArg(&a[n++], Pt_ARG_DIM, &dim, 0);
    return PtCreateWidget(cls, win, n, a);
  }
  PtWidget_t* win = nullptr;
};

struct Calls {
  int count = 0;
  unsigned long reason = 0, subtype = 0;
  std::string text;
  long value = 0;
  double dvalue = 0;
  int item_pos = 0;
  unsigned long event_type = 0;
  int clicks = 0;
  unsigned short buttons = 0;
  unsigned short key_mods = 0;
};

int Record(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* c = (Calls*)data;
  ++c->count;
  c->reason = info->reason;
  c->subtype = info->reason_subtype;
  if (info->event) {
    c->event_type = info->event->type;
    if (info->event->type & (Ph_EV_BUT_PRESS | Ph_EV_BUT_RELEASE)) {
      auto* pe = (PhPointerEvent_t*)PhGetData(info->event);
      c->clicks = pe->click_count;
      c->buttons = pe->buttons;
      c->key_mods = pe->key_mods;
    }
  }
  switch (info->reason) {
    case Pt_CB_TEXT_CHANGED:
      c->text = ((PtTextCallback_t*)info->cbdata)->text;
      break;
    case Pt_CB_SELECTION:
      c->item_pos = ((PtListCallback_t*)info->cbdata)->item_pos;
      if (((PtListCallback_t*)info->cbdata)->item) c->text = ((PtListCallback_t*)info->cbdata)->item;
      break;
    case Pt_CB_ONOFF_NEW_VALUE:
      c->value = ((PtOnOffCallback_t*)info->cbdata)->state;
      break;
    case Pt_CB_NUMERIC_CHANGED:
      c->value = ((PtNumericIntegerCallback_t*)info->cbdata)->numeric_value;
      break;
    default:
      break;
  }
  return Pt_CONTINUE;
}

// A real-number box shows its number with a decimal point on a machine set up in Russian, as
// every other text of the suite does; a decimal comma typed or pasted is the point the operator
// meant (never a group separator: "3,5" is not 35); a paste of "12a" is kept as far as it is a
// number, one with nothing of a number changes nothing.
TEST_F(Widgets, RealNumberBoxesReadAPointOrACommaAndKeepWhatIsANumber) {
  struct RussianDefault {
    RussianDefault() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~RussianDefault() { QLocale::setDefault(QLocale::c()); }
  } russian;
  PtWidget_t* num = Make(PtNumericFloat, 10, 70, 160, 24);
  PtWidget_t* whole = Make(PtNumericInteger, 10, 100, 160, 24);
  const double low = -1000, high = 100000, start = 95;
  PtSetResource(num, Pt_ARG_NUMERIC_PRECISION, 2L, 0);
  PtSetResource(num, Pt_ARG_NUMERIC_MIN, &low, 0);
  PtSetResource(num, Pt_ARG_NUMERIC_MAX, &high, 0);
  PtSetResource(num, Pt_ARG_NUMERIC_VALUE, &start, 0);
  PtSetResource(whole, Pt_ARG_NUMERIC_MAX, 100000L, 0);
  PtSetResource(whole, Pt_ARG_NUMERIC_VALUE, 12345L, 0);
  PtRealizeWidget(win);
  EXPECT_STREQ(PtTestText(num), "95.00");
  EXPECT_STREQ(PtTestText(whole), "12345");
  struct Case {
    const char* text;
    bool paste;
    double value;
  } cases[] = {
      {"3,5", false, 3.5}, {"7.25", false, 7.25}, {"-0,75", true, -0.75}, {"12a", true, 12},
      {"abc", true, 12},   {"1,234.5", true, 12}, {"4,5", true, 4.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PtTestKey(num, 'a', Pk_KM_Ctrl);
    if (c.paste) PtTestPaste(num, c.text);
    else PtTestType(num, c.text);
    PtTestKey(num, Pk_Return, 0);
    EXPECT_DOUBLE_EQ(PtGetDouble(num, Pt_ARG_NUMERIC_VALUE), c.value);
  }
}

// A whole-number box takes no comma or point as part of a number, in a field of any range: one
// of four digits or more took "1,5" as 15 (a group separator) while it still showed 1,5, and a
// separator dropped without a word made "12,5" read 125. A fraction typed is refused in words
// and stays in the field as typed, the box holding the value it had before that number was typed
// (nothing of the fraction taken); Enter refuses it again. A pasted fraction changes nothing.
std::vector<std::string> gTold;
long gActivated = -1;  // the value the last activation told
int AnswerBoxes(void*, unsigned) {
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message || !PtTestIsVisible(message)) return Pt_CONTINUE;
  gTold.push_back(PtTestText(message));
  PtTestClick(PtTestFind(PtGetWindow(message), "btn1"));
  return Pt_CONTINUE;
}

TEST_F(Widgets, WholeNumberBoxesTakeNoSeparator) {
  struct RussianDefault {
    RussianDefault() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~RussianDefault() { QLocale::setDefault(QLocale::c()); }
  } russian;
  PtWidget_t* whole = Make(PtNumericInteger, 10, 100, 160, 24);
  PtSetResource(whole, Pt_ARG_NUMERIC_MAX, 100000L, 0);
  PtRealizeWidget(win);
  struct Case {
    const char* text;
    bool paste;
    const char* shown;
    long value;
    size_t told;  // boxes: at the separator typed or pasted, and at Enter on a fraction kept
  } cases[] = {
      {"1,5", false, "1,5", 7, 2}, {"1,5", true, "7", 7, 1},    {"2,000", true, "7", 7, 1},
      {"-3.5", true, "7", 7, 1},   {"12a", true, "7", 7, 0},    {"1.5", false, "1.5", 7, 2},
      {"42", true, "42", 42, 0},   {"42", false, "42", 42, 0},
  };
  unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    gTold.clear();
    PtSetResource(whole, Pt_ARG_NUMERIC_VALUE, 7L, 0);
    PtTestKey(whole, 'a', Pk_KM_Ctrl);
    if (c.paste) PtTestPaste(whole, c.text);
    else PtTestType(whole, c.text);
    EXPECT_STREQ(PtTestText(whole), c.shown);
    EXPECT_EQ(PtGetLong(whole, Pt_ARG_NUMERIC_VALUE), c.value);
    PtTestKey(whole, Pk_Return, 0);
    EXPECT_STREQ(PtTestText(whole), c.shown);
    EXPECT_EQ(PtGetLong(whole, Pt_ARG_NUMERIC_VALUE), c.value);
    ASSERT_EQ(gTold.size(), c.told);
    for (const std::string& told : gTold) EXPECT_NE(told.find("целое число"), std::string::npos) << told;
  }
  PtAppRemoveTimer(answer);
}

// A fraction typed after a number holds the value the field had before that number was typed:
// "12" typed over 7 and then ",5" leaves 7, not 12 nor 125, and the program's changed callback
// is told so; the field shows what was typed until it is mended or left.
TEST_F(Widgets, AFractionTypedLeavesTheValueBeforeTheNumber) {
  PtWidget_t* whole = Make(PtNumericInteger, 10, 100, 160, 24);
  PtSetResource(whole, Pt_ARG_NUMERIC_MAX, 100000L, 0);
  PtSetResource(whole, Pt_ARG_NUMERIC_VALUE, 7L, 0);
  long seen = -1;
  PtAddCallback(whole, Pt_CB_NUMERIC_CHANGED, [](PtWidget_t*, void* data, PtCallbackInfo_t* info) -> int {
    *static_cast<long*>(data) = static_cast<PtNumericIntegerCallback_t*>(info->cbdata)->numeric_value;
    return Pt_CONTINUE;
  }, &seen);
  PtRealizeWidget(win);
  gTold.clear();
  unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  PtTestKey(whole, 'a', Pk_KM_Ctrl);
  PtTestType(whole, "12");
  EXPECT_EQ(seen, 12);
  PtTestType(whole, ",5");
  EXPECT_STREQ(PtTestText(whole), "12,5");
  EXPECT_EQ(PtGetLong(whole, Pt_ARG_NUMERIC_VALUE), 7);
  EXPECT_EQ(seen, 7);
  EXPECT_EQ(gTold.size(), 1u);
  // Mended: the number typed is taken.
  PtTestKey(whole, Pk_BackSpace, 0);
  PtTestKey(whole, Pk_BackSpace, 0);
  EXPECT_STREQ(PtTestText(whole), "12");
  EXPECT_EQ(seen, 12);
  PtTestKey(whole, Pk_Return, 0);
  EXPECT_EQ(PtGetLong(whole, Pt_ARG_NUMERIC_VALUE), 12);
  EXPECT_EQ(gTold.size(), 1u);
  PtAppRemoveTimer(answer);
}

// A refused fraction stepped away from (Up, Down, the wheel) leaves the field showing the number
// it holds, stepped from the value before the fraction: Enter then takes it and activates the
// field, with no refusal (it was refused in the words of the fraction gone, and not activated).
TEST_F(Widgets, AFractionSteppedAwayFromIsTakenAtEnter) {
  PtWidget_t* whole = Make(PtNumericInteger, 10, 100, 160, 24);
  PtSetResource(whole, Pt_ARG_NUMERIC_MAX, 100000L, 0);
  PtAddCallback(whole, Pt_CB_ACTIVATE, [](PtWidget_t*, void* data, PtCallbackInfo_t* info) -> int {
    *static_cast<long*>(data) = static_cast<PtNumericIntegerCallback_t*>(info->cbdata)->numeric_value;
    return Pt_CONTINUE;
  }, &gActivated);
  PtRealizeWidget(win);
  struct {
    const char* how;
    int steps;  // keys Up (positive) or Down, or wheel notches
    bool wheel;
    long value;
  } cases[] = {{"Up", 2, false, 8}, {"Down", -2, false, 6}, {"wheel", 2, true, 8}};
  unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    PtSetResource(whole, Pt_ARG_NUMERIC_VALUE, 7L, 0);
    gTold.clear();
    gActivated = -1;
    PtTestKey(whole, 'a', Pk_KM_Ctrl);
    PtTestType(whole, "12,5");
    ASSERT_EQ(gTold.size(), 1u);
    // The first step puts back the number held, the next one steps from it.
    for (int i = 0; i < std::abs(c.steps); ++i) {
      if (c.wheel) PtTestWheel(whole, 20, 12, c.steps > 0 ? 1 : -1);
      else PtTestKey(whole, c.steps > 0 ? Pk_Up : Pk_Down, 0);
    }
    EXPECT_STREQ(PtTestText(whole), std::to_string(c.value).c_str());
    EXPECT_EQ(PtGetLong(whole, Pt_ARG_NUMERIC_VALUE), c.value);
    PtTestKey(whole, Pk_Return, 0);
    EXPECT_EQ(gActivated, c.value);
    EXPECT_EQ(gTold.size(), 1u);
  }
  PtAppRemoveTimer(answer);
}

// The refusal names the number as the field would have read: the insertion at the caret, over
// the selection ("7" all selected and "1,5" pasted read «71,5»; a comma typed between the 1
// and the 2 of "12" read «12,»).
TEST_F(Widgets, AWholeNumberRefusalNamesTheTextAsItWouldRead) {
  struct RussianDefault {
    RussianDefault() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~RussianDefault() { QLocale::setDefault(QLocale::c()); }
  } russian;
  PtWidget_t* whole = Make(PtNumericInteger, 10, 100, 160, 24);
  PtSetResource(whole, Pt_ARG_NUMERIC_MAX, 100000L, 0);
  PtRealizeWidget(win);
  struct Case {
    long value;
    int caret;  // after this many characters; -1: all selected
    bool paste;
    const char* text;
    const char* told;
  } cases[] = {
      {7, -1, true, "1,5", "«1,5»"},  {12, 1, false, ",", "«1,2»"},
      {12, 1, true, ",5", "«1,52»"},  {12, 2, false, ".", "«12.»"},
      {345, -1, false, ",", "«,»"},
  };
  unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " " + c.text);
    gTold.clear();
    PtSetResource(whole, Pt_ARG_NUMERIC_VALUE, c.value, 0);
    if (c.caret < 0) {
      PtTestKey(whole, 'a', Pk_KM_Ctrl);
    } else {
      PtTestKey(whole, Pk_Home, 0);
      for (int i = 0; i < c.caret; ++i) PtTestKey(whole, Pk_Right, 0);
    }
    if (c.paste) PtTestPaste(whole, c.text);
    else PtTestType(whole, c.text);
    EXPECT_EQ(PtGetLong(whole, Pt_ARG_NUMERIC_VALUE), c.value);
    ASSERT_EQ(gTold.size(), 1u);
    EXPECT_NE(gTold[0].find(c.told), std::string::npos) << gTold[0];
  }
  PtAppRemoveTimer(answer);
}

// Enter in a number field activates it once, with the value typed, and so does leaving it after
// a change: a program that takes the number on activation gets it, whichever the kind.
TEST_F(Widgets, EnterInANumberFieldActivatesItWithTheTypedValue) {
  PtWidget_t* real = Make(PtNumericFloat, 10, 70, 160, 24);
  PtWidget_t* whole = Make(PtNumericInteger, 10, 100, 160, 24);
  const double low = -1000000, high = 1000000, start = 1000000;
  PtSetResource(real, Pt_ARG_NUMERIC_PRECISION, 4L, 0);
  PtSetResource(real, Pt_ARG_NUMERIC_MIN, &low, 0);
  PtSetResource(real, Pt_ARG_NUMERIC_MAX, &high, 0);
  PtSetResource(real, Pt_ARG_NUMERIC_VALUE, &start, 0);
  PtSetResource(whole, Pt_ARG_NUMERIC_MAX, 99999L, 0);
  struct Seen {
    int count = 0;
    unsigned long subtype = 0;
    double value = 0;
  } seen_real, seen_whole;
  auto note_real = [](PtWidget_t*, void* data, PtCallbackInfo_t* info) -> int {
    auto* s = static_cast<Seen*>(data);
    ++s->count;
    s->subtype = info->reason_subtype;
    s->value = static_cast<PtNumericFloatCallback_t*>(info->cbdata)->numeric_value;
    return Pt_CONTINUE;
  };
  auto note_whole = [](PtWidget_t*, void* data, PtCallbackInfo_t* info) -> int {
    auto* s = static_cast<Seen*>(data);
    ++s->count;
    s->value = (double)static_cast<PtNumericIntegerCallback_t*>(info->cbdata)->numeric_value;
    return Pt_CONTINUE;
  };
  PtAddCallback(real, Pt_CB_ACTIVATE, note_real, &seen_real);
  PtAddCallback(whole, Pt_CB_ACTIVATE, note_whole, &seen_whole);
  PtRealizeWidget(win);
  PtTestKey(real, 'a', Pk_KM_Ctrl);
  PtTestType(real, "-12.3456");
  EXPECT_EQ(seen_real.count, 0);  // typing is no activation
  PtTestKey(real, Pk_Return, 0);
  EXPECT_EQ(seen_real.count, 1);
  EXPECT_EQ(seen_real.subtype, (unsigned long)Pt_CB_ACTIVATE_KEY);
  EXPECT_DOUBLE_EQ(seen_real.value, -12.3456);
  EXPECT_DOUBLE_EQ(PtGetDouble(real, Pt_ARG_NUMERIC_VALUE), -12.3456);
  PtTestKey(whole, 'a', Pk_KM_Ctrl);
  PtTestType(whole, "4321\n");
  EXPECT_EQ(seen_whole.count, 1);
  EXPECT_EQ(seen_whole.value, 4321);
  EXPECT_EQ(seen_real.count, 1);
  // Left after a change, a number field is activated as a text field is; left unchanged, not.
  PtTestClick(real);
  EXPECT_EQ(seen_whole.count, 1);
  PtTestKey(real, 'a', Pk_KM_Ctrl);
  PtTestType(real, "7.5");
  PtTestClick(whole);
  EXPECT_EQ(seen_real.count, 2);
  EXPECT_EQ(seen_real.subtype, (unsigned long)Pt_CHANGE_ACTIVATE);
  EXPECT_DOUBLE_EQ(seen_real.value, 7.5);
  PtTestClick(real);
  EXPECT_EQ(seen_whole.count, 1);
}

// A program that writes the value back into the field on every change (the value it holds)
// leaves the text as typed: the keys after the first go where the caret is, not into a text
// the box wrote anew.
TEST_F(Widgets, ANumberWrittenBackAsItIsLeavesTheTypedText) {
  PtWidget_t* real = Make(PtNumericFloat, 10, 70, 160, 24);
  PtWidget_t* whole = Make(PtNumericInteger, 10, 100, 160, 24);
  const double low = -1000000, high = 1000000;
  PtSetResource(real, Pt_ARG_NUMERIC_PRECISION, 4L, 0);
  PtSetResource(real, Pt_ARG_NUMERIC_MIN, &low, 0);
  PtSetResource(real, Pt_ARG_NUMERIC_MAX, &high, 0);
  PtSetResource(whole, Pt_ARG_NUMERIC_MAX, 99999L, 0);
  auto back_real = [](PtWidget_t* w, void*, PtCallbackInfo_t*) -> int {
    double v = PtGetDouble(w, Pt_ARG_NUMERIC_VALUE);
    PtSetResource(w, Pt_ARG_NUMERIC_VALUE, &v, 0);
    return Pt_CONTINUE;
  };
  auto back_whole = [](PtWidget_t* w, void*, PtCallbackInfo_t*) -> int {
    PtSetResource(w, Pt_ARG_NUMERIC_VALUE, PtGetLong(w, Pt_ARG_NUMERIC_VALUE), 0);
    return Pt_CONTINUE;
  };
  PtAddCallback(real, Pt_CB_NUMERIC_CHANGED, back_real, nullptr);
  PtAddCallback(whole, Pt_CB_NUMERIC_CHANGED, back_whole, nullptr);
  PtRealizeWidget(win);
  PtTestKey(real, 'a', Pk_KM_Ctrl);
  PtTestType(real, "12.5");
  EXPECT_STREQ(PtTestText(real), "12.5");
  EXPECT_DOUBLE_EQ(PtGetDouble(real, Pt_ARG_NUMERIC_VALUE), 12.5);
  PtTestKey(real, Pk_Return, 0);
  EXPECT_DOUBLE_EQ(PtGetDouble(real, Pt_ARG_NUMERIC_VALUE), 12.5);
  PtTestKey(whole, 'a', Pk_KM_Ctrl);
  PtTestType(whole, "305");
  EXPECT_STREQ(PtTestText(whole), "305");
  EXPECT_EQ(PtGetLong(whole, Pt_ARG_NUMERIC_VALUE), 305);
  // A value the program sets that differs is shown as the box shows numbers.
  double other = 7;
  PtSetResource(real, Pt_ARG_NUMERIC_VALUE, &other, 0);
  EXPECT_STREQ(PtTestText(real), "7.0000");
}

// Enter in a combo box's text activates the combo box with the text typed, as in a text
// field; one made read-only and editable again still does.
TEST_F(Widgets, EnterInAComboBoxTextActivatesIt) {
  PtWidget_t* combo = Make(PtComboBox, 10, 70, 160, 24);
  const char* items[] = {"01.02.03", "02.02.03"};
  PtListAddItems(combo, items, 2, 0);
  Calls calls;
  PtAddCallback(combo, Pt_CB_ACTIVATE, Record, &calls);
  PtRealizeWidget(win);
  PtTestClick(combo);
  PtTestType(combo, "02.02.03\n");
  EXPECT_EQ(calls.count, 1);
  EXPECT_EQ(calls.reason, (unsigned long)Pt_CB_ACTIVATE);
  EXPECT_STREQ(PtGetString(combo, Pt_ARG_TEXT_STRING), "02.02.03");
  PtSetResource(combo, Pt_ARG_TEXT_FLAGS, 0L, Pt_EDITABLE);
  PtSetResource(combo, Pt_ARG_TEXT_FLAGS, Pt_EDITABLE, Pt_EDITABLE);
  PtTestKey(combo, 'a', Pk_KM_Ctrl);
  PtTestType(combo, "01.02.03\n");
  EXPECT_EQ(calls.count, 2);
  // An activation that tells something in a box (a name refused) is one activation still: the
  // box's own loop runs while the key has not finished passing the field.
  static int boxed = 0;
  boxed = 0;
  PtAddCallback(combo, Pt_CB_ACTIVATE, [](PtWidget_t* w, void*, PtCallbackInfo_t*) -> int {
    ++boxed;
    PtNotice(w, nullptr, "", nullptr, "refused", nullptr, "OK", nullptr, 0);
    return Pt_CONTINUE;
  }, nullptr);
  const unsigned answer = PtAppAddTimer(20, 20, [](void*, unsigned) -> int {
    if (PtWidget_t* m = PtTestFind(nullptr, "message"); m && PtTestIsVisible(m))
      PtTestClick(PtTestFind(PtGetWindow(m), "btn1"));
    return Pt_CONTINUE;
  }, nullptr);
  PtTestKey(combo, 'a', Pk_KM_Ctrl);
  PtTestType(combo, "03.02.03\n");
  PtAppRemoveTimer(answer);
  EXPECT_EQ(boxed, 1);
  EXPECT_EQ(calls.count, 3);
}

// A choice-only combo box shows the text a program sets (its item made current, or the text
// itself when no item has it), reads back what it shows, keeps it through a refill of its
// items, and still delivers what the operator chooses.
TEST_F(Widgets, AChoiceOnlyComboBoxShowsTheTextSet) {
  PtWidget_t* combo = Make(PtComboBox, 10, 70, 160, 24);
  PtSetResource(combo, Pt_ARG_TEXT_STRING, "b", 0);  // before it is made choice-only
  PtSetResource(combo, Pt_ARG_TEXT_FLAGS, 0L, Pt_EDITABLE);
  const char* abc[] = {"a", "b", "c"};
  PtListAddItems(combo, abc, 3, 0);
  Calls calls;
  PtAddCallback(combo, Pt_CB_SELECTION, Record, &calls);
  PtRealizeWidget(win);
  auto shows = [&](const char* text, long sel) {
    SCOPED_TRACE(text);
    EXPECT_STREQ(PtTestText(combo), text);
    EXPECT_STREQ(PtGetString(combo, Pt_ARG_TEXT_STRING), text);
    EXPECT_EQ(PtGetLong(combo, Pt_ARG_CBOX_SEL_ITEM), sel);
  };
  shows("b", 2);
  PtSetResource(combo, Pt_ARG_TEXT_STRING, "c", 0);
  shows("c", 3);
  PtSetResource(combo, Pt_ARG_TEXT_STRING, "все", 0);  // no item of that text
  shows("все", 0);
  PtSetResource(combo, Pt_ARG_TEXT_STRING, "a", 0);
  shows("a", 1);
  PtListDeleteAllItems(combo);
  shows("a", 0);
  const char* ca[] = {"c", "a"};
  PtListAddItems(combo, ca, 2, 0);
  shows("a", 2);
  const char* d[] = {"d"};
  PtSetResource(combo, Pt_ARG_ITEMS, d, 1);
  shows("a", 0);
  PtSetResource(combo, Pt_ARG_ITEMS, abc, 3);
  PtSetResource(combo, Pt_ARG_CBOX_SEL_ITEM, 2L, 0);
  shows("b", 2);
  PtSetResource(combo, Pt_ARG_TEXT_STRING, "", 0);
  shows("", 0);
  PtTestSelect(combo, 3);
  EXPECT_EQ(calls.count, 1);
  EXPECT_EQ(calls.item_pos, 3);
  EXPECT_EQ(calls.text, "c");
  shows("c", 3);
}

// A combo box's list, opened, is as wide as its widest item, so a long item is read whole
// rather than cut in its middle; never narrower than the box, never wider than the screen.
TEST_F(Widgets, AComboBoxListIsAsWideAsItsWidestItem) {
  const std::string screen_wide(400, 'W');
  struct Case {
    const char* item;
    bool wider;  // the item is wider than the box
  } cases[] = {{"Выберите тип записи и напишите имя записи", true},
               {"1", false},
               {screen_wide.c_str(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    PtWidget_t* combo = Make(PtComboBox, 270, 10, 120, 24);  // at the window's right
    const char* items[] = {"A", c.item};
    PtListAddItems(combo, items, 2, 0);
    PtRealizeWidget(win);
    QComboBox* box = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      for (QComboBox* b : top->findChildren<QComboBox*>())
        if (b->count() == 2 && b->itemText(1) == QString::fromUtf8(c.item)) box = b;
    ASSERT_NE(box, nullptr);
    PtTestKey(combo, Pk_F4, 0);  // the key that opens a combo box's list
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(list->isVisible());
    const QRect on = list->window()->frameGeometry(), all = box->screen()->availableGeometry();
    EXPECT_GE(on.width(), box->width());
    if (!c.wider) EXPECT_EQ(on.width(), box->width());
    if (c.item == screen_wide) {
      EXPECT_EQ(on.width(), all.width());
    } else {
      EXPECT_GE(list->width(), list->sizeHintForColumn(0));
      EXPECT_TRUE(all.contains(on));
    }
    box->hidePopup();
    PtDestroyWidget(combo);
    PtProcessPending();
  }
}

TEST_F(Widgets, ResourcesReadBackAsSet) {
  // One row per kind of value: what a program sets it reads back, exactly.
  PtWidget_t* label = Make(PtLabel, 10, 10);
  PtWidget_t* text = Make(PtText, 10, 40, 200, 24);
  PtWidget_t* num = Make(PtNumericFloat, 10, 70, 120, 24);
  PtWidget_t* list = Make(PtList, 10, 100, 150, 100);
  PtWidget_t* line = Make(PtLine, 200, 10, 100, 2);
  struct Scalar {
    PtWidget_t* w;
    long code;
    long value;
  } scalars[] = {
      {label, Pt_ARG_COLOR, 0x123456},     {label, Pt_ARG_FILL_COLOR, 0xABCDEF},
      {label, Pt_ARG_BORDER_WIDTH, 3},     {label, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_FINGER},
      {label, Pt_ARG_CURSOR_COLOR, 0xFF},  {text, Pt_ARG_MAX_LENGTH, 12},
      {line, Pt_ARG_DASH_SCALE, 0x20000},  {win, 5600123, 77},  // a code no class knows
      {list, Pt_ARG_VISIBLE_COUNT, 5},     {list, Pt_ARG_SELECTION_MODE, 32800},
  };
  for (const Scalar& s : scalars) {
    ASSERT_EQ(PtSetResource(s.w, s.code, s.value, 0), 0);
    long* got = nullptr;
    PtGetResource(s.w, s.code, &got, 0);
    ASSERT_NE(got, nullptr) << s.code;
    EXPECT_EQ(*got, s.value) << s.code;
    EXPECT_EQ(PtGetLong(s.w, s.code), s.value) << s.code;
  }
  // Flags under a mask keep the other bits.
  PtSetResource(label, Pt_ARG_FLAGS, Pt_SELECTABLE | Pt_ETCH_HIGHLIGHT, Pt_SELECTABLE | Pt_ETCH_HIGHLIGHT);
  PtSetResource(label, Pt_ARG_FLAGS, Pt_TRUE, Pt_BLOCKED);
  PtSetResource(label, Pt_ARG_FLAGS, Pt_FALSE, Pt_ETCH_HIGHLIGHT);
  EXPECT_EQ(PtGetLong(label, Pt_ARG_FLAGS) & (Pt_SELECTABLE | Pt_ETCH_HIGHLIGHT | Pt_BLOCKED),
            Pt_SELECTABLE | Pt_BLOCKED);
  PtSetResource(win, Pt_ARG_WINDOW_RENDER_FLAGS, 0, 0x3300);
  EXPECT_EQ(PtGetLong(win, Pt_ARG_WINDOW_RENDER_FLAGS), 0x73F0 & ~0x3300);
  // Strings are copied.
  char buf[32];
  std::strcpy(buf, "Привет");
  PtSetResource(label, Pt_ARG_TEXT_STRING, buf, 0);
  std::strcpy(buf, "changed");
  const char* s = nullptr;
  PtGetResource(label, Pt_ARG_TEXT_STRING, &s, 0);
  EXPECT_STREQ(s, "Привет");
  EXPECT_STREQ(PtTestText(label), "Привет");  // and shown
  PtSetResource(label, Pt_ARG_TEXT_FONT, "helv10b", 0);
  EXPECT_STREQ(PtGetString(label, Pt_ARG_TEXT_FONT), "helv10b");
  EXPECT_STREQ(PtGetString(win, Pt_ARG_WINDOW_TITLE), "Тест");
  EXPECT_STREQ(PtTestText(win), "Тест");
  // Structs: position and size; the area reads as both.
  PhPoint_t* pos = nullptr;
  PtGetResource(text, Pt_ARG_POS, &pos, 0);
  EXPECT_EQ(pos->x, 10);
  EXPECT_EQ(pos->y, 40);
  PhArea_t* area = nullptr;
  PtGetResource(text, Pt_ARG_AREA, &area, 0);
  EXPECT_EQ(area->size.w, 200);
  EXPECT_EQ(area->size.h, 24);
  // User data: len bytes copied, with the length.
  unsigned char data[5] = {'#', '1', 0, 0x7F, 0xFF};
  PtSetResource(label, Pt_ARG_USER_DATA, data, sizeof data);
  intptr_t len = 0;
  const void* got = PtGetData(label, Pt_ARG_USER_DATA, &len);
  ASSERT_EQ(len, 5);
  EXPECT_EQ(std::memcmp(got, data, 5), 0);
  // Doubles of the float field.
  double v = 3.25;
  PtSetResource(num, Pt_ARG_NUMERIC_VALUE, &v, 0);
  EXPECT_DOUBLE_EQ(PtGetDouble(num, Pt_ARG_NUMERIC_VALUE), 3.25);
  // Items, with their count.
  const char* items[] = {"один", "два", "три"};
  PtSetResource(list, Pt_ARG_ITEMS, items, 3);
  PtArg_t a;
  PtSetArg(&a, Pt_ARG_ITEMS, 0, 0);
  PtGetResources(list, 1, &a);
  ASSERT_EQ(a.len, 3);
  EXPECT_STREQ(((const char**)a.value)[1], "два");
  // Dash list bytes.
  unsigned char dashes[] = {4, 2};
  PtSetResource(line, Pt_ARG_DASH_LIST, dashes, 2);
  intptr_t dl = 0;
  const unsigned char* d = (const unsigned char*)PtGetData(line, Pt_ARG_DASH_LIST, &dl);
  ASSERT_EQ(dl, 2);
  EXPECT_EQ(d[0], 4);
  // Callback lists read back in order.
  PtAddCallback(label, Pt_CB_ACTIVATE, Record, (void*)1);
  PtAddCallback(label, Pt_CB_ACTIVATE, Record, (void*)2);
  PtCallbackList_t* cl = nullptr;
  PtGetResource(label, Pt_CB_ACTIVATE, &cl, 0);
  ASSERT_NE(cl, nullptr);
  EXPECT_EQ(cl->cb.data, (void*)1);
  ASSERT_NE(cl->next, nullptr);
  EXPECT_EQ(cl->next->cb.data, (void*)2);
}

// A record resource given with a length shorter than the record (a damaged picture file's list
// of one number for a size) fills that much; the rest is 0, nothing read past the value.
TEST_F(Widgets, AShortRecordValueFillsWhatItGives) {
  PtWidget_t* label = Make(PtLabel, 10, 10);
  const short* one = new short(50);  // alone on the heap: a read past it is caught by ASan
  PtSetResource(label, Pt_ARG_DIM, one, sizeof *one);
  const PhDim_t* dim = nullptr;
  PtGetResource(label, Pt_ARG_DIM, &dim, 0);
  ASSERT_NE(dim, nullptr);
  EXPECT_EQ(dim->w, 50);
  EXPECT_EQ(dim->h, 0);
  delete one;
}

// A border width out of range (a damaged picture's -5, or the least int) is no border: the
// canvas begins at the widget's corner, and the widget paints.
TEST_F(Widgets, ABorderWidthOutOfRangeIsNoBorder) {
  dovrel::test::TempDir dir;
  for (long width : {-5L, long{INT_MIN}}) {
    PtWidget_t* pane = Make(PtPane, 10, 10);
    PhDim_t dim{40, 30};
    PtSetResource(pane, Pt_ARG_DIM, &dim, 0);
    PtSetResource(pane, Pt_ARG_BORDER_WIDTH, width, 0);
    PtRealizeWidget(win);
    PhRect_t canvas{};
    ASSERT_EQ(PtCalcCanvas(pane, &canvas), 0);
    EXPECT_EQ(canvas.ul.x, 0) << width;
    EXPECT_EQ(canvas.lr.x, 39) << width;
    const std::string png = dir.path() + "/pane.png";
    EXPECT_EQ(PtTestRender(win, png.c_str()), 0) << width;
    PtDestroyWidget(pane);
  }
}

TEST_F(Widgets, ClassMembershipAndFamilyOrder) {
  PtWidget_t* group = Make(PtGroup, 0, 0);
  PtWidget_t* b1 = PtCreateWidget(PtButton, group, 0, nullptr);
  PtWidget_t* b2 = PtCreateWidget(PtButton, group, 0, nullptr);
  PtWidget_t* after = PtCreateWidget(PtLabel, win, 0, nullptr);
  EXPECT_TRUE(PtWidgetIsClass(b1, PtButton));
  EXPECT_FALSE(PtWidgetIsClass(b1, PtLabel));  // exact class only
  EXPECT_TRUE(PtWidgetIsA(b1, PtLabel));
  EXPECT_EQ(PtWidgetClass(group), PtGroup);
  EXPECT_EQ(PtWidgetParent(b1), group);
  std::vector<PtWidget_t*> order;
  for (PtWidget_t* w = PtWidgetFamily(win, nullptr); w; w = PtWidgetFamily(win, w)) order.push_back(w);
  EXPECT_EQ(order, (std::vector<PtWidget_t*>{win, group, b1, b2, after}));
  EXPECT_EQ(PtGetWindow(b2), win);
  EXPECT_EQ(PtWidgetByRid(PtWidgetRid(b2)), b2);
  // Restacking changes the family order among brothers.
  EXPECT_EQ(PtWidgetToBack(b2), 0);
  EXPECT_EQ(PtWidgetChildFront(group), b2);
  EXPECT_EQ(PtWidgetBrotherInFront(b2), b1);
  EXPECT_EQ(PtWidgetToFront(b2), 0);
  EXPECT_EQ(PtWidgetChildBack(group), b2);
  PtDestroyWidget(group);
  EXPECT_FALSE(PtWidgetIsAlive(b1));
  EXPECT_EQ(PtWidgetChildFront(win), after);
}

TEST_F(Widgets, RealizeAndUnrealizeCallbacksInFamily) {
  PtWidget_t* pane = Make(PtPane, 10, 10, 100, 100);
  PtWidget_t* label = PtCreateWidget(PtLabel, pane, 0, nullptr);
  Calls realized, unrealized, destroyed;
  PtAddCallback(label, Pt_CB_REALIZED, Record, &realized);
  PtAddCallback(label, Pt_CB_UNREALIZED, Record, &unrealized);
  PtAddCallback(label, Pt_CB_DESTROYED, Record, &destroyed);
  PtRealizeWidget(win);
  EXPECT_EQ(realized.count, 1);
  EXPECT_TRUE(PtWidgetIsRealized(label));
  EXPECT_TRUE(PtTestIsVisible(label));
  EXPECT_TRUE(PtGetLong(label, Pt_ARG_FLAGS) & Pt_REALIZED);
  PtUnrealizeWidget(pane);
  EXPECT_EQ(unrealized.count, 1);
  EXPECT_FALSE(PtTestIsVisible(label));
  PtDestroyWidget(win);
  EXPECT_EQ(destroyed.count, 1);
}

// A destroy callback that destroys a member of the family not reached yet (a selector's window
// put away as its owner goes) leaves each widget freed once: it was freed twice, with the rest of
// the family and on its own.
TEST_F(Widgets, AMemberDestroyedByAnotherMembersCallbackIsFreedOnce) {
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtWidget_t* first = PtCreateWidget(PtPane, win, 0, nullptr);
  PtWidget_t* second = PtCreateWidget(PtPane, win, 0, nullptr);
  PtCreateWidget(PtLabel, second, 0, nullptr);
  PtAddCallback(first, Pt_CB_DESTROYED, [](PtWidget_t*, void* data, PtCallbackInfo_t*) -> int {
    PtDestroyWidget(static_cast<PtWidget_t*>(data));
    return Pt_CONTINUE;
  }, second);
  PtRealizeWidget(win);
  PtDestroyWidget(win);
  EXPECT_FALSE(PtWidgetIsAlive(second));
  PtProcessPending();
  // The layer goes on making and freeing widgets whole.
  PtWidget_t* next = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtCreateWidget(PtLabel, next, 0, nullptr);
  PtDestroyWidget(next);
  PtProcessPending();
}

// A family nested far deeper than any window holds (a damaged list built into sub-menus)
// is realized, unrealized and destroyed whole, children first, with its callbacks; no walk
// of the family calls itself once per level, which would exhaust the stack. (Timers: they
// have no Qt widget of their own, whose toolkit would nest as deep.)
TEST_F(Widgets, AFamilyNestedDeepIsRealizedAndDestroyed) {
  constexpr int kDepth = 300000;
  std::vector<PtWidget_t*> chain;
  chain.reserve(kDepth);
  PtWidget_t* parent = Pt_NO_PARENT;
  for (int i = 0; i < kDepth; ++i) chain.push_back(parent = PtCreateWidget(PtTimer, parent, 0, nullptr));
  ASSERT_EQ(PtWidgetParent(chain.back()), chain[kDepth - 2]);
  Calls realized, unrealized;
  std::vector<PtWidget_t*> destroyed;
  PtAddCallback(chain.back(), Pt_CB_REALIZED, Record, &realized);
  PtAddCallback(chain.back(), Pt_CB_UNREALIZED, Record, &unrealized);
  for (PtWidget_t* w : {chain.front(), chain[kDepth / 2], chain.back()})
    PtAddCallback(w, Pt_CB_DESTROYED, [](PtWidget_t* w, void* data, PtCallbackInfo_t*) -> int {
      static_cast<std::vector<PtWidget_t*>*>(data)->push_back(w);
      return Pt_CONTINUE;
    }, &destroyed);
  PtRealizeWidget(chain.front());
  EXPECT_TRUE(PtWidgetIsRealized(chain.back()));
  EXPECT_EQ(realized.count, 1);
  PtUnrealizeWidget(chain.front());
  EXPECT_FALSE(PtWidgetIsRealized(chain.back()));
  EXPECT_EQ(unrealized.count, 1);
  PtRealizeWidget(chain.front());
  PtDestroyWidget(chain.front());
  EXPECT_EQ(destroyed, (std::vector<PtWidget_t*>{chain.back(), chain[kDepth / 2], chain.front()}));
  EXPECT_FALSE(PtWidgetIsAlive(chain[kDepth / 3]));
  PtProcessPending();
}

TEST_F(Widgets, CallbacksFireOnOperatorInput) {
  PtWidget_t* button = Make(PtButton, 10, 10, 80, 24);
  PtSetResource(button, Pt_ARG_TEXT_STRING, "OK", 0);
  PtWidget_t* toggle = Make(PtToggleButton, 10, 40);
  PtWidget_t* list = Make(PtList, 10, 70, 150, 100);
  const char* items[] = {"a", "b", "c"};
  PtSetResource(list, Pt_ARG_ITEMS, items, 3);
  PtWidget_t* combo = Make(PtComboBox, 200, 10, 120, 24);
  PtSetResource(combo, Pt_ARG_ITEMS, items, 3);
  PtWidget_t* numeric = Make(PtNumericInteger, 200, 50, 100, 24);
  PtWidget_t* label = Make(PtLabel, 200, 90, 80, 20);
  PtSetResource(label, Pt_ARG_FLAGS, Pt_SELECTABLE, Pt_SELECTABLE);
  PtWidget_t* raw = Make(PtRaw, 200, 120, 80, 60);
  Calls activate, onoff, selection, cselection, numchanged, labelact, rawpress;
  PtAddCallback(button, Pt_CB_ACTIVATE, Record, &activate);
  PtAddCallback(toggle, Pt_CB_ONOFF_NEW_VALUE, Record, &onoff);
  PtAddCallback(list, Pt_CB_SELECTION, Record, &selection);
  PtAddCallback(combo, Pt_CB_SELECTION, Record, &cselection);
  PtAddCallback(numeric, Pt_CB_NUMERIC_CHANGED, Record, &numchanged);
  PtAddCallback(label, Pt_CB_ACTIVATE, Record, &labelact);
  PtAddEventHandler(raw, Ph_EV_BUT_PRESS, Record, &rawpress);
  PtRealizeWidget(win);

  PtTestClick(button);
  EXPECT_EQ(activate.count, 1);
  EXPECT_EQ(activate.reason, (unsigned long)Pt_CB_ACTIVATE);
  PtTestClick(toggle);
  EXPECT_EQ(onoff.count, 1);
  EXPECT_EQ(onoff.value, 1);
  EXPECT_TRUE(PtGetLong(toggle, Pt_ARG_FLAGS) & Pt_SET);
  EXPECT_EQ(PtGetLong(toggle, Pt_ARG_ONOFF_STATE), 1);
  PtTestSelect(list, 2);
  EXPECT_EQ(selection.count, 1);
  EXPECT_EQ(selection.item_pos, 2);
  EXPECT_EQ(selection.text, "b");
  EXPECT_STREQ(PtTestText(list), "b");
  PtTestSelect(combo, 3);
  EXPECT_EQ(cselection.item_pos, 3);
  EXPECT_EQ(PtGetLong(combo, Pt_ARG_CBOX_SEL_ITEM), 3);
  EXPECT_STREQ(PtGetString(combo, Pt_ARG_TEXT_STRING), "c");
  PtTestKey(numeric, Pk_Up, 0);
  EXPECT_EQ(numchanged.count, 1);
  EXPECT_EQ(numchanged.value, 1);
  EXPECT_EQ(PtGetLong(numeric, Pt_ARG_NUMERIC_VALUE), 1);
  PtTestClick(label);
  EXPECT_EQ(labelact.count, 1);
  EXPECT_EQ(labelact.clicks, 1);
  // A double click activates twice, the second time with a click count of 2.
  PtTestClickAt(label, 5, 5, Ph_BUTTON_SELECT, 2);
  EXPECT_EQ(labelact.count, 3);
  EXPECT_EQ(labelact.clicks, 2);
  PtTestClickAt(raw, 5, 6, Ph_BUTTON_SELECT, 2);
  ASSERT_GE(rawpress.count, 1);
  EXPECT_EQ(rawpress.event_type, (unsigned long)Ph_EV_BUT_PRESS);
  EXPECT_EQ(rawpress.buttons, Ph_BUTTON_SELECT);
  EXPECT_EQ(rawpress.clicks, 2);
  // Programmatic changes fire nothing.
  PtSetResource(toggle, Pt_ARG_FLAGS, 0, Pt_SET);
  EXPECT_EQ(onoff.count, 1);
  EXPECT_FALSE(PtTestIsSet(toggle));
}

TEST_F(Widgets, AllButtonsActivateSelectableLabelsAndTexts) {
  struct Seen {
    int count = 0;
    unsigned short buttons = 0;
  };
  auto record = [](PtWidget_t*, void* data, PtCallbackInfo_t* info) {
    auto* seen = static_cast<Seen*>(data);
    ++seen->count;
    auto* pe = info && info->event ? static_cast<PhPointerEvent_t*>(PhGetData(info->event)) : nullptr;
    seen->buttons = pe ? pe->buttons : 0;
    return static_cast<int>(Pt_CONTINUE);
  };
  PtArg_t a[3];
  PhArea_t area{{10, 10}, {80, 20}};
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  PtSetArg(&a[1], Pt_ARG_TEXT_STRING, "item", 0);
  PtSetArg(&a[2], Pt_ARG_FLAGS, Pt_SELECTABLE | Pt_ALL_BUTTONS, Pt_SELECTABLE | Pt_ALL_BUTTONS);
  PtWidget_t* all = PtCreateWidget(PtLabel, win, 3, a);
  area.pos.y = 40;
  PtSetArg(&a[2], Pt_ARG_FLAGS, Pt_SELECTABLE, Pt_SELECTABLE);
  PtWidget_t* left = PtCreateWidget(PtLabel, win, 3, a);
  area.pos.y = 70;
  PtSetArg(&a[2], Pt_ARG_FLAGS, Pt_SELECTABLE | Pt_ALL_BUTTONS, Pt_SELECTABLE | Pt_ALL_BUTTONS);
  PtWidget_t* text = PtCreateWidget(PtText, win, 3, a);
  area.pos.y = 100;
  PtWidget_t* plain = PtCreateWidget(PtText, win, 2, a);
  Seen s_all, s_left, s_text, s_plain;
  PtAddCallback(all, Pt_CB_ACTIVATE, record, &s_all);
  PtAddCallback(left, Pt_CB_ACTIVATE, record, &s_left);
  PtAddCallback(text, Pt_CB_ACTIVATE, record, &s_text);
  PtAddCallback(plain, Pt_CB_ACTIVATE, record, &s_plain);
  PtRealizeWidget(win);
  PtTestClickAt(all, 5, 5, Ph_BUTTON_MENU, 1);
  EXPECT_EQ(s_all.count, 1);
  EXPECT_EQ(s_all.buttons, Ph_BUTTON_MENU);
  PtTestClickAt(left, 5, 5, Ph_BUTTON_MENU, 1);
  EXPECT_EQ(s_left.count, 0);
  // A text field: the right button activates it, the select button too, after the caret.
  PtTestClickAt(text, 5, 5, Ph_BUTTON_MENU, 1);
  EXPECT_EQ(s_text.count, 1);
  EXPECT_EQ(s_text.buttons, Ph_BUTTON_MENU);
  PtTestClickAt(text, 5, 5, Ph_BUTTON_SELECT, 1);
  EXPECT_EQ(s_text.count, 2);
  EXPECT_EQ(s_text.buttons, Ph_BUTTON_SELECT);
  PtTestClickAt(plain, 5, 5, Ph_BUTTON_MENU, 1);
  PtTestClickAt(plain, 5, 5, Ph_BUTTON_SELECT, 1);
  EXPECT_EQ(s_plain.count, 0);
}

TEST_F(Widgets, AClickIntoATextFieldTellsItsFocusWithTheCaretPlaced) {
  PtArg_t a[3];
  PhArea_t area{{10, 10}, {300, 24}};
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  PtSetArg(&a[1], Pt_ARG_TEXT_STRING, "..........................", 0);
  PtSetArg(&a[2], Pt_ARG_TEXT_FONT, "cour10", 0);
  PtWidget_t* text = PtCreateWidget(PtText, win, 3, a);
  struct Seen {
    int count = 0;
    long caret = -1;
    unsigned long event = 0;
    unsigned short buttons = 0, mods = 0;
  } seen;
  PtAddCallback(text, Pt_CB_GOT_FOCUS, [](PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
    auto* s = static_cast<Seen*>(data);
    ++s->count;
    s->caret = PtGetLong(w, Pt_ARG_CURSOR_POSITION);
    if (info && info->event) {
      s->event = info->event->type;
      if (auto* pe = static_cast<PhPointerEvent_t*>(PhGetData(info->event))) {
        s->buttons = pe->buttons;
        s->mods = pe->key_mods;
      }
    }
    return static_cast<int>(Pt_CONTINUE);
  }, &seen);
  area.pos.y = 50;
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  PtWidget_t* other = PtCreateWidget(PtText, win, 3, a);
  PtRealizeWidget(win);
  PtSetResource(text, Pt_ARG_CURSOR_POSITION, 2, 0);
  EXPECT_EQ(PtGetLong(text, Pt_ARG_CURSOR_POSITION), 2);
  PtTestClick(other);
  seen = Seen{};
  // About ten characters in: the focus callback sees the caret where the click put it.
  PtTestClickAt(text, 4 + PfTextWidth("cour10", "..........", -1), 12, Ph_BUTTON_SELECT, 1);
  EXPECT_EQ(seen.count, 1);
  EXPECT_GE(seen.caret, 8);
  EXPECT_LE(seen.caret, 12);
  EXPECT_EQ(PtGetLong(text, Pt_ARG_CURSOR_POSITION), seen.caret);
  // The focus tells of the press that gave it.
  EXPECT_EQ(seen.event, static_cast<unsigned long>(Ph_EV_BUT_PRESS));
  EXPECT_EQ(seen.buttons, Ph_BUTTON_SELECT);
  // Typing moves it on.
  PtTestType(text, "ab");
  EXPECT_EQ(PtGetLong(text, Pt_ARG_CURSOR_POSITION), seen.caret + 2);
  // A press of the menu button, on a text the click activates, tells it too.
  PtSetResource(text, Pt_ARG_FLAGS, Pt_SELECTABLE | Pt_ALL_BUTTONS, Pt_SELECTABLE | Pt_ALL_BUTTONS);
  PtTestClick(other);
  seen = Seen{};
  PtTestPress(text, 5, 12, Ph_BUTTON_MENU);
  PtTestRelease(text, 5, 12, Ph_BUTTON_MENU);
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.event, static_cast<unsigned long>(Ph_EV_BUT_PRESS));
  EXPECT_EQ(seen.buttons, Ph_BUTTON_MENU);
}

TEST_F(Widgets, CyrillicTypedAndReadBack) {
  PtWidget_t* text = Make(PtText, 10, 10, 200, 24);
  PtWidget_t* multi = Make(PtMultiText, 10, 40, 200, 80);
  Calls changed, activated;
  PtAddCallback(text, Pt_CB_TEXT_CHANGED, Record, &changed);
  PtAddCallback(text, Pt_CB_ACTIVATE, Record, &activated);
  PtRealizeWidget(win);
  PtTestType(text, "Щука ёж");
  EXPECT_STREQ(PtGetString(text, Pt_ARG_TEXT_STRING), "Щука ёж");
  EXPECT_STREQ(PtTestText(text), "Щука ёж");
  EXPECT_EQ(changed.text, "Щука ёж");
  EXPECT_EQ(changed.count, 7);
  // The caret counts characters, not bytes: at the end it stands at the text's characters.
  EXPECT_EQ(PtTextCharacters("Щука ёж"), 7);
  EXPECT_EQ(PtGetLong(text, Pt_ARG_CURSOR_POSITION), PtTextCharacters(PtGetString(text, Pt_ARG_TEXT_STRING)));
  EXPECT_EQ(PtTextCharacters(nullptr), 0);
  PtTestKey(text, Pk_Return, 0);
  EXPECT_EQ(activated.count, 1);
  PtTestType(multi, "Строка\nвторая");
  EXPECT_STREQ(PtGetString(multi, Pt_ARG_TEXT_STRING), "Строка\nвторая");
  // A multi-line text's caret is read and set as a line's: a changed callback that takes the
  // line break just typed back out leaves the caret where the break was, the next key goes there.
  EXPECT_EQ(PtGetLong(multi, Pt_ARG_CURSOR_POSITION), 13);
  PtTestKey(multi, Pk_Left, 0);
  EXPECT_EQ(PtGetLong(multi, Pt_ARG_CURSOR_POSITION), 12);
  PtAddCallback(multi, Pt_CB_TEXT_CHANGED, [](PtWidget_t* w, void*, PtCallbackInfo_t*) -> int {
    std::string t = PtGetString(w, Pt_ARG_TEXT_STRING);
    const long caret = PtGetLong(w, Pt_ARG_CURSOR_POSITION);
    if (caret > 0 && t.size() > 1 && t.back() == '\n') {
      t.pop_back();
      PtSetResource(w, Pt_ARG_TEXT_STRING, t.c_str(), 0);
      PtSetResource(w, Pt_ARG_CURSOR_POSITION, caret - 1, 0);
    }
    return Pt_CONTINUE;
  }, nullptr);
  PtSetResource(multi, Pt_ARG_TEXT_STRING, "ab", 0);
  PtSetResource(multi, Pt_ARG_CURSOR_POSITION, 2, 0);
  PtTestType(multi, "\n");
  EXPECT_STREQ(PtGetString(multi, Pt_ARG_TEXT_STRING), "ab");
  EXPECT_EQ(PtGetLong(multi, Pt_ARG_CURSOR_POSITION), 2);
  PtTestType(multi, "c");
  EXPECT_STREQ(PtGetString(multi, Pt_ARG_TEXT_STRING), "abc");
  PtRemoveAllCallbacks(multi, Pt_CB_TEXT_CHANGED);
  // A verify callback refuses digits.
  PtSetResource(text, Pt_ARG_TEXT_STRING, "", 0);
  PtAddCallback(text, Pt_CB_MODIFY_VERIFY, [](PtWidget_t*, void*, PtCallbackInfo_t* info) -> int {
    auto* cb = (PtTextCallback_t*)info->cbdata;
    if (std::strpbrk(cb->text, "0123456789")) cb->doit = 0;
    return Pt_CONTINUE;
  }, nullptr);
  PtTestType(text, "a1b");
  EXPECT_STREQ(PtGetString(text, Pt_ARG_TEXT_STRING), "ab");
  // Refused within the text, the caret stays where the key was typed: the next key goes there.
  PtTestKey(text, Pk_Home, 0);
  PtTestKey(text, Pk_Right, 0);
  PtTestType(text, "1c");
  EXPECT_STREQ(PtGetString(text, Pt_ARG_TEXT_STRING), "acb");
  PtRemoveAllCallbacks(text, Pt_CB_MODIFY_VERIFY);
  // A verify callback that sets the text itself (upper case) and places the caret after the
  // edit: the next key typed in the middle goes there, not to the end.
  PtSetResource(text, Pt_ARG_TEXT_STRING, "", 0);
  PtAddCallback(text, Pt_CB_MODIFY_VERIFY, [](PtWidget_t* w, void*, PtCallbackInfo_t* info) -> int {
    auto* cb = (PtTextCallback_t*)info->cbdata;
    cb->doit = 0;
    PtSetResource(w, Pt_ARG_TEXT_STRING, QString::fromUtf8(cb->text).toUpper().toUtf8().constData(), 0);
    PtSetResource(w, Pt_ARG_CURSOR_POSITION, cb->cur_insert, 0);
    return Pt_CONTINUE;
  }, nullptr);
  PtTestType(text, "аб");
  PtTestKey(text, Pk_Home, 0);
  PtTestKey(text, Pk_Right, 0);
  PtTestType(text, "вг");
  EXPECT_STREQ(PtGetString(text, Pt_ARG_TEXT_STRING), "АВГБ");
  PtRemoveAllCallbacks(text, Pt_CB_MODIFY_VERIFY);
  // The maximum length holds for typed text.
  PtSetResource(text, Pt_ARG_TEXT_STRING, "", 0);
  PtSetResource(text, Pt_ARG_MAX_LENGTH, 3, 0);
  PtTestType(text, "ЖЖЖЖЖ");
  EXPECT_STREQ(PtGetString(text, Pt_ARG_TEXT_STRING), "ЖЖЖ");
}

// A verify callback is told the range of the text before the change that the change replaced,
// in characters: alike characters (a password's stars) say nothing of where a change was made
// in the middle, nor whether a selection was typed over.
TEST_F(Widgets, AVerifyCallbackIsToldTheRangeAnEditReplaced) {
  PtWidget_t* text = Make(PtText, 10, 10, 200, 24);
  PtRealizeWidget(win);
  std::pair<int, int> told{-2, -2};
  PtAddCallback(text, Pt_CB_MODIFY_VERIFY, [](PtWidget_t*, void* data, PtCallbackInfo_t* info) -> int {
    auto* cb = static_cast<PtTextCallback_t*>(info->cbdata);
    *static_cast<std::pair<int, int>*>(data) = {cb->start_pos, cb->end_pos};
    return Pt_CONTINUE;
  }, &told);
  const struct {
    int left;       // the caret moved left from the end of "****"
    int selected;   // then so many characters before it selected
    unsigned long key;
    const char* pasted;  // else this pasted
    std::pair<int, int> range;
  } cases[] = {
      {2, 0, '*', nullptr, {2, 2}},         {4, 0, '*', nullptr, {0, 0}},
      {2, 0, Pk_BackSpace, nullptr, {1, 2}}, {2, 0, Pk_Delete, nullptr, {2, 3}},
      {1, 2, '*', nullptr, {1, 3}},         {1, 2, Pk_BackSpace, nullptr, {1, 3}},
      {2, 0, 0, "**", {2, 2}},               {0, 4, 0, "*", {0, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << " left, " << c.selected << " selected");
    PtSetResource(text, Pt_ARG_TEXT_STRING, "****", 0);
    PtGiveFocus(text, nullptr);
    PtTestKey(text, Pk_End, 0);
    for (int i = 0; i < c.left; ++i) PtTestKey(text, Pk_Left, 0);
    for (int i = 0; i < c.selected; ++i) PtTestKey(text, Pk_Left, Pk_KM_Shift);
    told = {-2, -2};
    if (c.pasted) PtTestPaste(text, c.pasted);
    else PtTestKey(text, c.key, 0);
    EXPECT_EQ(told, c.range);
  }
}

TEST_F(Widgets, BlockedWindowIgnoresInputAndHotkeysActivate) {
  PtWidget_t* button = Make(PtButton, 10, 10, 80, 24);
  PtWidget_t* cancel = Make(PtButton, 100, 10, 80, 24);
  Calls act, cancelled;
  PtAddCallback(button, Pt_CB_ACTIVATE, Record, &act);
  PtAddCallback(cancel, Pt_CB_ACTIVATE, Record, &cancelled);
  PtAddHotkeyHandler(button, 'a', 0, 0, nullptr, nullptr);
  PtAddHotkeyHandler(cancel, Pk_Escape, 0, 0, nullptr, nullptr);
  PtRealizeWidget(win);
  PtSetResource(win, Pt_ARG_FLAGS, Pt_TRUE, Pt_BLOCKED);
  PtSetResource(win, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_WAIT, 0);
  PtTestClick(button);
  PtTestKey(button, 'a', 0);
  EXPECT_EQ(act.count, 0);
  EXPECT_EQ(PtGetLong(win, Pt_ARG_CURSOR_TYPE), Ph_CURSOR_WAIT);
  PtSetResource(win, Pt_ARG_FLAGS, Pt_FALSE, Pt_BLOCKED);
  PtTestKey(button, 'A', 0);
  EXPECT_EQ(act.count, 1);
  EXPECT_EQ(act.subtype, (unsigned long)Pt_CB_ACTIVATE_HOTKEY);
  PtTestKey(button, Pk_Escape, 0);
  EXPECT_EQ(cancelled.count, 1);
  // Ghosted widgets take no input either.
  PtSetResource(button, Pt_ARG_FLAGS, Pt_GHOST, Pt_GHOST);
  PtTestClick(button);
  EXPECT_EQ(act.count, 1);
}

int CloseCb(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* c = (Calls*)data;
  ++c->count;
  c->subtype = info->reason_subtype;
  auto* we = (PhWindowEvent_t*)info->cbdata;
  c->value = (long)we->event_f;
  return Pt_CONTINUE;
}

TEST_F(Widgets, WindowManagerCloseReachesTheWindowCallback) {
  Calls events;
  PtSetResource(win, Pt_ARG_WINDOW_MANAGED_FLAGS, Pt_FALSE, Ph_WM_CLOSE);
  PtSetResource(win, Pt_ARG_WINDOW_NOTIFY_FLAGS, Pt_TRUE, Ph_WM_CLOSE | Ph_WM_FOCUS);
  PtAddCallback(win, Pt_CB_WINDOW, CloseCb, &events);
  PtRealizeWidget(win);
  PtTestWait(20);
  events = Calls{};  // showing the window gave it the focus
  PtTestWindowClose(win);
  EXPECT_EQ(events.count, 1);
  EXPECT_EQ(events.value, (long)Ph_WM_CLOSE);
  EXPECT_TRUE(PtWidgetIsAlive(win));  // not managed: the program decides
  PtTestWindowEvent(win, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_EQ(events.count, 2);
  EXPECT_EQ(events.value, (long)Ph_WM_FOCUS);
  // Managed close: notified and the window goes.
  PtSetResource(win, Pt_ARG_WINDOW_MANAGED_FLAGS, Pt_TRUE, Ph_WM_CLOSE);
  PtTestWindowClose(win);
  EXPECT_EQ(events.count, 3);
  EXPECT_FALSE(PtWidgetIsAlive(win));
}

TEST_F(Widgets, MenuItemsActivateAndMenuEnds) {
  PtWidget_t* bar = Make(PtMenuBar, 0, 0);
  PtWidget_t* mb = PtCreateWidget(PtMenuButton, bar, 0, nullptr);
  PtSetResource(mb, Pt_ARG_TEXT_STRING, "Файл", 0);
  PtWidget_t* menu = PtCreateWidget(PtMenu, mb, 0, nullptr);
  PtWidget_t* open = PtCreateWidget(PtLabel, menu, 0, nullptr);
  PtSetResource(open, Pt_ARG_TEXT_STRING, "Открыть", 0);
  PtCreateWidget(PtSeparator, menu, 0, nullptr);
  PtWidget_t* quit = PtCreateWidget(PtMenuButton, menu, 0, nullptr);
  PtSetResource(quit, Pt_ARG_TEXT_STRING, "Выход", 0);
  Calls opened, unrealized;
  PtAddCallback(open, Pt_CB_ACTIVATE, Record, &opened);
  PtAddCallback(menu, Pt_CB_UNREALIZED, Record, &unrealized);
  PtRealizeWidget(win);
  PtSetResource(menu, Pt_ARG_MENU_TITLE, "Меню", 0);
  PtTestClick(mb);
  EXPECT_TRUE(PtWidgetIsRealized(menu));
  EXPECT_STREQ(PtGetString(menu, Pt_ARG_MENU_TITLE), "Меню");
  EXPECT_TRUE(PtMenuIsUp(menu));
  EXPECT_STREQ(PtTestText(open), "Открыть");
  PtTestClick(open);
  PtTestWait(50);
  EXPECT_EQ(opened.count, 1);
  EXPECT_EQ(unrealized.count, 1);
  EXPECT_FALSE(PtWidgetIsRealized(menu));
}

TEST_F(Widgets, TextLeftAfterAChangeActivates) {
  PtWidget_t* text = Make(PtText, 10, 10, 200, 24);
  PtWidget_t* button = Make(PtButton, 10, 50, 80, 24);
  Calls activated;
  PtAddCallback(text, Pt_CB_ACTIVATE, Record, &activated);
  PtRealizeWidget(win);
  PtTestClick(text);
  PtTestClick(button);  // left unchanged: no activation
  EXPECT_EQ(activated.count, 0);
  PtTestType(text, "ab");
  PtTestClick(button);
  EXPECT_EQ(activated.count, 1);
  EXPECT_EQ(activated.subtype, (unsigned long)Pt_CHANGE_ACTIVATE);
  EXPECT_STREQ(PtGetString(text, Pt_ARG_TEXT_STRING), "ab");
  PtTestType(text, "c");
  PtTestKey(text, Pk_Return, 0);  // Enter, then leaving without a change since
  EXPECT_EQ(activated.count, 2);
  EXPECT_EQ(activated.subtype, (unsigned long)Pt_EDIT_ACTIVATE);
  PtTestClick(button);
  EXPECT_EQ(activated.count, 2);
  // Destroying a field that has the focus and a change calls nothing.
  PtTestType(text, "d");
  PtDestroyWidget(win);
  PtProcessPending();
  EXPECT_EQ(activated.count, 2);
}

TEST_F(Widgets, SubMenusComeUpWithTheirMenuAndMenusMove) {
  PtWidget_t* bar = Make(PtMenuBar, 0, 0);
  PtWidget_t* mb = PtCreateWidget(PtMenuButton, bar, 0, nullptr);
  PtSetResource(mb, Pt_ARG_TEXT_STRING, "Файл", 0);
  PtRealizeWidget(win);
  PtWidget_t* menu = PtCreateWidget(PtMenu, Pt_NO_PARENT, 0, nullptr);
  PtWidget_t* more = PtCreateWidget(PtMenuButton, menu, 0, nullptr);
  PtSetResource(more, Pt_ARG_TEXT_STRING, "Ещё", 0);
  PtWidget_t* sub = PtCreateWidget(PtMenu, more, 0, nullptr);
  PtWidget_t* deep = PtCreateWidget(PtLabel, sub, 0, nullptr);
  PtSetResource(deep, Pt_ARG_TEXT_STRING, "Save & go", 0);
  PtSetResource(deep, Pt_ARG_ACCEL_KEY, "g", 0);
  Calls chosen;
  PtAddCallback(deep, Pt_CB_ACTIVATE, Record, &chosen);
  // Moved under the menu button, the menu drops below it.
  EXPECT_EQ(PtReParentWidget(menu, mb), 0);
  EXPECT_EQ(PtWidgetParent(menu), mb);
  EXPECT_EQ(PtReParentWidget(mb, deep), -1);  // not into its own family
  PtPositionMenu(menu, nullptr);
  PhPoint_t at{}, button_at{};
  PtWidgetOffset(mb, &button_at);
  PhArea_t button_area{};
  PtWidgetArea(mb, &button_area);
  at = *(const PhPoint_t*)PtGetData(menu, Pt_ARG_POS, nullptr);
  EXPECT_EQ(at.x, button_at.x);
  EXPECT_EQ(at.y, button_at.y + button_area.size.h);
  PtRealizeWidget(menu);
  EXPECT_TRUE(PtWidgetIsRealized(sub));
  EXPECT_STREQ(PtTestText(deep), "Save && &go");  // the accelerator underlined
  EXPECT_EQ(PtTestClick(deep), 0);
  EXPECT_EQ(chosen.count, 1);
  // A plain widget moves with its place on the screen.
  PtWidget_t* box = Make(PtContainer, 10, 100, 150, 60);
  PtWidget_t* label = Make(PtLabel, 10, 200);
  PtSetResource(label, Pt_ARG_TEXT_STRING, "Метка", 0);
  PtRealizeWidget(box);
  PtRealizeWidget(label);
  EXPECT_EQ(PtReParentWidget(label, box), 0);
  EXPECT_EQ(PtWidgetChildBack(box), label);
  EXPECT_EQ(PtWidgetChildBack(win), box);
  EXPECT_TRUE(PtTestIsVisible(label));
  PhPoint_t label_at{}, box_at{};
  PtWidgetOffset(label, &label_at);
  PtWidgetOffset(box, &box_at);
  EXPECT_EQ(label_at.y, box_at.y + 200);
}

// Rows of a generic list of the test's own, 18 pixels high, linked in order.
struct Row {
  PtGenListItem_t gen;
  int n;
};
std::vector<Row> Rows(int count) {
  std::vector<Row> rows(count);
  for (int i = 0; i < count; ++i) {
    rows[i].gen.size.h = 18;
    rows[i].n = i;
    rows[i].gen.next = i + 1 < count ? &rows[i + 1].gen : nullptr;
  }
  return rows;
}

TEST_F(Widgets, GenListOfCustomClassDrawsRowsAndSelects) {
  static int drawn = 0;
  static int selected_pos = 0;
  PtClassMethods_t m{};
  m.list_draw_f = [](PtWidget_t*, PtGenListItem_t*, unsigned, unsigned, const PhRect_t*) { ++drawn; };
  m.list_selection_f = [](PtWidget_t*, PtGenListItem_t*, int pos, int, int, int, PhEvent_t*) {
    selected_pos = pos;
  };
  PtResourceRec_t res[] = {{5500004, Pt_KIND_FLAGS, 0, nullptr, 0},
                           {5500009, Pt_KIND_CALLBACK, 0, nullptr, 0},
                           {5500010, Pt_KIND_STRING, 0, nullptr, (intptr_t) "Node Select"}};
  PtWidgetClassRef_t cls = PtCreateWidgetClass(PtGenList, "PtTestList", res, 3, &m);
  PtWidget_t* list = Make(cls, 10, 10, 200, 100);
  EXPECT_TRUE(PtWidgetIsClass(list, cls));
  EXPECT_TRUE(PtWidgetIsA(list, PtGenList));
  EXPECT_STREQ(PtGetString(list, 5500010), "Node Select");  // class default
  PtSetResource(list, 5500004, 0x8001, 0x8001);
  PtSetResource(list, 5500004, 0, 0x8000);
  EXPECT_EQ(PtGetLong(list, 5500004), 1);
  std::vector<Row> rows = Rows(20);
  PtGenListAddItems(list, &rows[0].gen, nullptr);
  PtRealizeWidget(win);
  PtTestWait(20);
  EXPECT_GT(drawn, 0);
  EXPECT_LE(drawn, 7);  // only the visible rows
  PtTestSelect(list, 3);
  EXPECT_EQ(selected_pos, 3);
  EXPECT_TRUE(rows[2].gen.flags & Pt_LIST_ITEM_SELECTED);
  PtTestSelect(list, 15);  // scrolled into view first
  EXPECT_EQ(selected_pos, 15);
}

TEST_F(Widgets, GenListRowDamageRepaintsThatRowAlone) {
  static std::vector<int> drawn;
  PtClassMethods_t m{};
  m.list_draw_f = [](PtWidget_t*, PtGenListItem_t* item, unsigned, unsigned, const PhRect_t* where) {
    drawn.push_back(reinterpret_cast<Row*>(item)->n);
    // A clip of the hook's own stays with its row.
    PhRect_t corner{where->ul, {(short)(where->ul.x + 3), (short)(where->ul.y + 3)}};
    PgPushClip(&corner);
    PgSetFillColor(0xFF0000);
    PgDrawRect(where, Pg_DRAW_FILL);
    PgPopClip();
  };
  PtWidgetClassRef_t cls = PtCreateWidgetClass(PtGenList, "PtTestRows", nullptr, 0, &m);
  PtWidget_t* list = Make(cls, 10, 10, 200, 100);
  PtSetResource(list, Pt_ARG_FILL_COLOR, 0x00FF00, 0);
  PtSetResource(win, Pt_ARG_FILL_COLOR, 0x0000FF, 0);
  std::vector<Row> rows = Rows(20);
  drawn.clear();
  PtGenListAddItems(list, &rows[0].gen, nullptr);
  PtRealizeWidget(win);
  // The first paint, of every row shown, is over before the damage (a loaded machine paints
  // late).
  ASSERT_TRUE(PtTestWaitUntil([] { return drawn.size() >= 6; }, 30000));
  PtTestWait(30);
  drawn.clear();
  PtGenListDamageItem(list, &rows[2].gen);
  PtTestWait(30);
  EXPECT_EQ(drawn, std::vector<int>{2});
  drawn.clear();
  PtGenListDamageItem(list, &rows[15].gen);  // not shown: nothing to paint
  PtTestWait(30);
  EXPECT_TRUE(drawn.empty());
  // The selected row shows the selection colour below the rows drawn before it.
  PtSetResource(list, Pt_ARG_SELECTION_FILL_COLOR, 0x808000, 0);
  PtGenListSelect(list, &rows[3].gen);
  PtTestWait(30);
  EXPECT_EQ(PtTestPixel(list, 100, 3 * 18 + 9), 0x808000u);
  EXPECT_EQ(PtTestPixel(list, 100, 2 * 18 + 9), 0x00FF00u);
  // The list paints its own fill; a transparent one shows the window beneath.
  PtSetResource(list, Pt_ARG_BORDER_WIDTH, 0, 0);
  EXPECT_EQ(PtTestPixel(win, 100, 105), 0x00FF00u);
  PtSetResource(list, Pt_ARG_FILL_COLOR, 0xFFFFFFFF, 0);
  PtGenListRemoveItems(list, nullptr, nullptr);
  EXPECT_EQ(PtTestPixel(win, 100, 105), 0x0000FFu);
}

TEST_F(Widgets, GenListTellsAndSetsTheRowsInView) {
  PtWidgetClassRef_t cls = PtCreateWidgetClass(PtGenList, "PtTestView", nullptr, 0, nullptr);
  PtWidget_t* list = Make(cls, 10, 10, 200, 100);  // 96 pixels inside the border: five rows whole
  PtSetResource(list, Pt_ARG_BORDER_WIDTH, 2, 0);
  EXPECT_EQ(PtGetLong(list, Pt_ARG_TOP_ITEM_POS), 0);  // empty
  std::vector<Row> rows = Rows(20);
  PtGenListAddItems(list, &rows[0].gen, nullptr);
  PtRealizeWidget(win);
  PtTestWait(20);
  EXPECT_EQ(PtGetLong(list, Pt_ARG_TOP_ITEM_POS), 1);
  EXPECT_EQ(PtGetLong(list, Pt_ARG_VISIBLE_COUNT), 5);
  static int scrolled = 0;
  PtAddCallback(list, Pt_CB_SCROLLED, [](PtWidget_t*, void*, PtCallbackInfo_t*) -> int {
    ++scrolled;
    return Pt_CONTINUE;
  }, nullptr);
  PtSetResource(list, Pt_ARG_TOP_ITEM_POS, 8, 0);
  PtTestWait(20);
  EXPECT_EQ(scrolled, 1);
  EXPECT_EQ(PtGetLong(list, Pt_ARG_TOP_ITEM_POS), 8);
  EXPECT_EQ(PtGetLong(list, Pt_ARG_VISIBLE_COUNT), 5);
  PtSetResource(list, Pt_ARG_TOP_ITEM_POS, 19, 0);  // as far as the list scrolls
  PtTestWait(20);
  EXPECT_EQ(PtGetLong(list, Pt_ARG_TOP_ITEM_POS), 16);  // the last whole rows
  EXPECT_EQ(PtGetLong(list, Pt_ARG_VISIBLE_COUNT), 5);
}

// A toggle (and an on/off button) is worked by a click anywhere in its rectangle, past its
// words too, by the menu button's press and by Space, and its activation tells the event: the
// button, the keys held (programs do more on the menu button or with Shift). Once its
// Pt_SELECTABLE is cleared, none of these works it; set again, they do.
TEST_F(Widgets, TogglesTakeClicksAnywhereAndTellTheirEvent) {
  PtWidget_t* toggles[] = {Make(PtToggleButton, 10, 10, 300, 24), Make(PtOnOffButton, 10, 50, 300, 24)};
  Calls act[2];
  for (int i = 0; i < 2; ++i) {
    PtSetResource(toggles[i], Pt_ARG_TEXT_STRING, "ab", 0);
    PtAddCallback(toggles[i], Pt_CB_ACTIVATE, Record, &act[i]);
  }
  PtRealizeWidget(win);
  // Without Pt_ALL_BUTTONS the menu button changes nothing (a right click on a check box of an
  // alarm list or a record's bits is no choice of the operator's).
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "toggle, the menu button alone" : "on/off, the menu button alone");
    const bool was = PtTestIsSet(toggles[i]);
    PtTestPress(toggles[i], 150, 12, Ph_BUTTON_MENU);
    PtTestRelease(toggles[i], 150, 12, Ph_BUTTON_MENU);
    EXPECT_EQ(act[i].count, 0);
    EXPECT_EQ(PtTestIsSet(toggles[i]), was);
    PtSetResource(toggles[i], Pt_ARG_FLAGS, Pt_ALL_BUTTONS, Pt_ALL_BUTTONS);
  }
  struct Case {
    const char* what;
    void (*input)(PtWidget_t*);
    unsigned long event_type, subtype;
    unsigned short buttons, key_mods;
  };
  static const Case kCases[] = {
      {"a click past the words", [](PtWidget_t* t) { PtTestClickAt(t, 290, 12, Ph_BUTTON_SELECT, 1); },
       Ph_EV_BUT_RELEASE, Pt_CB_ACTIVATE_POINTER, Ph_BUTTON_SELECT, 0},
      {"Shift+click", [](PtWidget_t* t) { PtTestClickWith(t, 150, 12, Ph_BUTTON_SELECT, 1, Pk_KM_Shift); },
       Ph_EV_BUT_RELEASE, Pt_CB_ACTIVATE_POINTER, Ph_BUTTON_SELECT, Pk_KM_Shift},
      {"the menu button",
       [](PtWidget_t* t) {
         PtTestPress(t, 150, 12, Ph_BUTTON_MENU);
         PtTestRelease(t, 150, 12, Ph_BUTTON_MENU);
       },
       Ph_EV_BUT_PRESS, Pt_CB_ACTIVATE_POINTER, Ph_BUTTON_MENU, 0},
      {"Space", [](PtWidget_t* t) { PtTestKey(t, ' ', 0); }, Ph_EV_KEY, Pt_CB_ACTIVATE_KEY, 0, 0},
  };
  for (int i = 0; i < 2; ++i) {
    PtWidget_t* t = toggles[i];
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(i == 0 ? "toggle, " : "on/off, ") + c.what);
      const int before = act[i].count;
      const bool was = PtTestIsSet(t);
      act[i].event_type = 0, act[i].buttons = 0, act[i].key_mods = 0;
      c.input(t);
      EXPECT_EQ(act[i].count, before + 1);
      EXPECT_NE(PtTestIsSet(t), was);
      EXPECT_EQ(act[i].event_type, c.event_type);
      EXPECT_EQ(act[i].subtype, c.subtype);
      if (c.event_type != Ph_EV_KEY) {
        EXPECT_EQ(act[i].buttons, c.buttons);
        EXPECT_EQ(act[i].key_mods, c.key_mods);
      }
    }
    PtSetResource(t, Pt_ARG_FLAGS, 0L, Pt_SELECTABLE);
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(i == 0 ? "toggle not selectable, " : "on/off not selectable, ") + c.what);
      const int before = act[i].count;
      const bool was = PtTestIsSet(t);
      c.input(t);
      EXPECT_EQ(act[i].count, before);
      EXPECT_EQ(PtTestIsSet(t), was);
    }
    PtSetResource(t, Pt_ARG_FLAGS, Pt_SELECTABLE, Pt_SELECTABLE);
    const int before = act[i].count;
    PtTestClick(t);
    EXPECT_EQ(act[i].count, before + 1);
  }
}

TEST_F(Widgets, ExclusiveGroupsAndImageLabels) {
  PtWidget_t* group = Make(PtGroup, 10, 10);
  PtSetResource(group, Pt_ARG_GROUP_FLAGS, Pt_GROUP_EXCLUSIVE, Pt_GROUP_EXCLUSIVE);
  PtSetResource(group, Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_VERTICAL, 0);
  PtWidget_t* t1 = PtCreateWidget(PtToggleButton, group, 0, nullptr);
  PtWidget_t* t2 = PtCreateWidget(PtToggleButton, group, 0, nullptr);
  PtSetResource(t1, Pt_ARG_TEXT_STRING, "один", 0);
  PtSetResource(t2, Pt_ARG_TEXT_STRING, "два", 0);
  PtSetResource(t1, Pt_ARG_FLAGS, Pt_SET, Pt_SET);
  // A label showing a 4x4 red image.
  PhImage_t* img = PhCreateImage(nullptr, 4, 4, Pg_IMAGE_DIRECT_8888, nullptr, 0, 0);
  ASSERT_NE(img, nullptr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) PiSetPixelRGB(img, x, y, 0xFF0000);
  PhPoint_t pos{200, 10};
  PtArg_t a[3];
  PtSetArg(&a[0], Pt_ARG_POS, &pos, 0);
  PtSetArg(&a[1], Pt_ARG_LABEL_TYPE, Pt_IMAGE, 0);
  PtSetArg(&a[2], Pt_ARG_LABEL_IMAGE, img, 0);
  PtWidget_t* label = PtCreateWidget(PtLabel, win, 3, a);
  PtRealizeWidget(win);
  PhArea_t a1, a2;
  PtWidgetArea(t1, &a1);
  PtWidgetArea(t2, &a2);
  EXPECT_EQ(a2.pos.x, a1.pos.x);  // vertical
  EXPECT_GE(a2.pos.y, a1.pos.y + a1.size.h);
  PtTestClick(t2);
  EXPECT_TRUE(PtTestIsSet(t2));
  EXPECT_FALSE(PtTestIsSet(t1));
  EXPECT_FALSE(PtGetLong(t1, Pt_ARG_FLAGS) & Pt_SET);
  PhArea_t la;
  PtWidgetArea(label, &la);
  EXPECT_EQ(PtTestPixel(label, 1, la.size.h / 2), 0xFF0000u);
  PtDestroyWidget(win);
  PhReleaseImage(img);
  free(img);
}

TEST_F(Widgets, CompoundClassOnAContainer) {
  // A class of the program's own: owned strings, a callback list whose reason is its
  // code, set-up from its resources, its own drawing and clean-up.
  static int draws = 0, destroyed = 0;
  PtClassMethods_t m{};
  m.defaults_f = [](PtWidget_t* w) { PtSetResource(w, Pt_ARG_FLAGS, Pt_ETCH_HIGHLIGHT, Pt_ETCH_HIGHLIGHT); };
  m.initialize_f = [](PtWidget_t* w) {
    PtWidget_t* l = PtCreateWidget(PtLabel, w, 0, nullptr);
    ApSetName(l, "title");
    PtSetResource(l, Pt_ARG_TEXT_STRING, PtGetString(w, 5503000), 0);
  };
  m.draw_f = [](PtWidget_t*, const PhRect_t*) { ++draws; };
  m.destroy_f = [](PtWidget_t*) { ++destroyed; };
  PtResourceRec_t res[] = {
      {5503000, Pt_KIND_STRING, 0, nullptr, (intptr_t) "Node Select"},
      {5503007, Pt_KIND_STRUCT, sizeof(PhPoint_t), nullptr, 0},
      {5503010, Pt_KIND_SCALAR, 0, nullptr, 16},
      {5503014, Pt_KIND_CALLBACK, 0, nullptr, 0},
  };
  PtWidgetClassRef_t cls = PtCreateWidgetClass(PtContainer, "PtTestNodeSel", res, 4, &m);
  char title[16] = "Узлы";
  PhPoint_t where{7, 9};
  PtArg_t a[3];
  PtSetArg(&a[0], 5503000, title, 0);
  PtSetArg(&a[1], 5503007, &where, 0);
  PhDim_t dim{100, 60};
  PtSetArg(&a[2], Pt_ARG_DIM, &dim, 0);
  PtWidget_t* w = PtCreateWidget(cls, win, 3, a);
  std::strcpy(title, "x");
  EXPECT_STREQ(PtGetString(w, 5503000), "Узлы");
  EXPECT_EQ(PtGetLong(w, 5503010), 16);
  EXPECT_TRUE(PtGetLong(w, Pt_ARG_FLAGS) & Pt_ETCH_HIGHLIGHT);
  const PhPoint_t* p = (const PhPoint_t*)PtGetData(w, 5503007, nullptr);
  EXPECT_EQ(p->y, 9);
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(w, "title")), "Узлы");
  Calls applied;
  PtAddCallback(w, 5503014, Record, &applied);
  PtInvokeCallbackList(w, 5503014, nullptr);
  EXPECT_EQ(applied.count, 1);
  EXPECT_EQ(applied.reason, 5503014u);
  PtRealizeWidget(win);
  EXPECT_GT(PtTestWaitFor(&draws, 5000), 0);
  PtDestroyWidget(w);
  EXPECT_EQ(destroyed, 1);
}

struct DragSeen {
  unsigned flags = Ph_TRACK_RIGHT | Ph_TRACK_BOTTOM;
  PhRect_t start{};
  PhRect_t boundary{};
  int completes = 0, aborts = 0, moves = 0;
  PhRect_t rect{};
};

int DragPress(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  auto* d = (DragSeen*)data;
  auto* pe = (PhPointerEvent_t*)PhGetData(info->event);
  PhRect_t r = d->start;
  if (!(d->flags & Ph_TRACK_LEFT)) r = PhRect_t{pe->pos, pe->pos};  // a rubber band from the press
  PhDim_t min{0, 0}, max{0, 0};
  PhInitDrag(PtWidgetRid(w), d->flags, &r, &d->boundary, 1, &min, &max, nullptr, nullptr, nullptr);
  return Pt_CONTINUE;
}
int DragDone(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* d = (DragSeen*)data;
  auto* de = (PhDragEvent_t*)PhGetData(info->event);
  if (info->event->subtype == Ph_EV_DRAG_COMPLETE) ++d->completes;
  if (info->event->subtype == Ph_EV_DRAG_ABORT) ++d->aborts;
  if (info->event->subtype == Ph_EV_DRAG_MOVE) ++d->moves;
  d->rect = de->rect;
  return Pt_CONTINUE;
}

// A program draws its picture into the window's region once and then only what changes (a
// mimic): a resize, smaller and larger again, keeps the picture drawn before it.
TEST_F(Widgets, ARegionKeepsItsPictureWhenTheWindowIsResized) {
  PtRealizeWidget(win);
  PtProcessPending();
  const PhRid_t old = PgSetRegion(PtWidgetRid(win));
  PgSetFillColor(Pg_BLUE);
  PgDrawIRect(10, 10, 60, 40, Pg_DRAW_FILL);
  PgSetFillColor(Pg_RED);
  PgDrawIRect(300, 200, 350, 250, Pg_DRAW_FILL);
  PgFlush();
  ASSERT_EQ(PtTestPixel(win, 20, 20), 0x0000FFu);
  for (PhDim_t dim : {PhDim_t{600, 450}, PhDim_t{200, 150}, PhDim_t{400, 300}}) {
    PtSetResource(win, Pt_ARG_DIM, &dim, 0);
    PtProcessPending();
    // A change drawn after the resize, elsewhere.
    PgSetFillColor(Pg_GREEN);
    PgDrawIRect(100, 100, 110, 110, Pg_DRAW_FILL);
    PgFlush();
    PtProcessPending();
    EXPECT_EQ(PtTestPixel(win, 20, 20), 0x0000FFu) << dim.w << "x" << dim.h;
    EXPECT_EQ(PtTestPixel(win, 105, 105), 0x00FF00u) << dim.w << "x" << dim.h;
    if (dim.w > 350) EXPECT_EQ(PtTestPixel(win, 320, 220), 0xFF0000u) << dim.w << "x" << dim.h;
  }
  PgSetRegion(old);
}

// A window drawn into and destroyed before the drawing was flushed (a program leaving one
// picture for another in the same callback): its picture is not painted on after it is freed,
// and drawing into the next window goes on.
std::vector<std::string> g_qt_warnings;
void KeepQtWarning(QtMsgType, const QMessageLogContext&, const QString& text) {
  g_qt_warnings.push_back(text.toStdString());
}
TEST_F(Widgets, AWindowDestroyedWithDrawingPendingLeavesTheNextDrawingWhole) {
  g_qt_warnings.clear();
  QtMessageHandler before = qInstallMessageHandler(KeepQtWarning);
  PtRealizeWidget(win);
  PtProcessPending();
  PhArea_t area{{0, 0}, {200, 150}};
  PtArg_t args[1];
  PtSetArg(&args[0], Pt_ARG_AREA, &area, 0);
  PtWidget_t* gone = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, args);
  PtRealizeWidget(gone);
  PtProcessPending();
  const PhRid_t old = PgSetRegion(PtWidgetRid(gone));
  PgSetFillColor(Pg_BLUE);
  PgDrawIRect(10, 10, 60, 40, Pg_DRAW_FILL);
  PtDestroyWidget(gone);
  PgSetRegion(PtWidgetRid(win));
  PgSetFillColor(Pg_RED);
  PgDrawIRect(10, 10, 60, 40, Pg_DRAW_FILL);
  PgFlush();
  PtProcessPending();
  EXPECT_EQ(PtTestPixel(win, 20, 20), 0xFF0000u);
  PgSetRegion(old);
  qInstallMessageHandler(before);
  for (const std::string& w : g_qt_warnings) EXPECT_EQ(w.find("paint device"), std::string::npos) << w;
}

TEST_F(Widgets, DragsFollowThePointerWithinTheirBoundary) {
  PtWidget_t* raw = Make(PtRaw, 10, 10, 200, 150);
  DragSeen d;
  d.boundary = PhRect_t{{0, 0}, {199, 149}};
  PtAddEventHandler(raw, Ph_EV_BUT_PRESS, DragPress, &d);
  PtAddEventHandler(raw, Ph_EV_DRAG, DragDone, &d);
  PtRealizeWidget(win);
  // Rubber band from the press to the release.
  PtTestPress(raw, 10, 12, Ph_BUTTON_SELECT);
  EXPECT_TRUE(PhDragActive());
  PtTestMove(raw, 40, 30, Ph_BUTTON_SELECT);
  PtTestMove(raw, 60, 50, Ph_BUTTON_SELECT);
  PtTestRelease(raw, 60, 50, Ph_BUTTON_SELECT);
  EXPECT_FALSE(PhDragActive());
  EXPECT_EQ(d.completes, 1);
  EXPECT_EQ(d.rect.ul.x, 10);
  EXPECT_EQ(d.rect.ul.y, 12);
  EXPECT_EQ(d.rect.lr.x, 60);
  EXPECT_EQ(d.rect.lr.y, 50);
  // A move stays inside the boundary, with its size.
  d.flags = Ph_TRACK_DRAG | Ph_DRAG_TRACK;
  d.start = PhRect_t{{5, 5}, {24, 24}};
  PtTestPress(raw, 10, 10, Ph_BUTTON_SELECT);
  PtTestMove(raw, 180, 20, Ph_BUTTON_SELECT);
  PtTestRelease(raw, 199, 20, Ph_BUTTON_SELECT);
  EXPECT_EQ(d.completes, 2);
  EXPECT_GE(d.moves, 1);
  EXPECT_EQ(d.rect.lr.x, 199);
  EXPECT_EQ(d.rect.ul.x, 180);
  EXPECT_EQ(d.rect.ul.y, 15);
  // Escape gives the drag up.
  PtTestPress(raw, 10, 10, Ph_BUTTON_SELECT);
  PtTestMove(raw, 50, 50, Ph_BUTTON_SELECT);
  PtTestKey(raw, Pk_Escape, 0);
  EXPECT_EQ(d.aborts, 1);
  EXPECT_FALSE(PhDragActive());
  EXPECT_EQ(d.rect.ul.x, 5);
}

TEST(Keys, FunctionKeysMapOneToOne) {
  ASSERT_EQ(PtInit("keys"), 0);
  PhPoint_t pos{0, 0};
  PtArg_t a;
  PtSetArg(&a, Pt_ARG_POS, &pos, 0);
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &a);
  PtWidget_t* raw = PtCreateWidget(PtRaw, win, 0, nullptr);
  static std::vector<unsigned long> seen;
  seen.clear();
  PtAddEventHandler(raw, Ph_EV_KEY, [](PtWidget_t*, void*, PtCallbackInfo_t* info) -> int {
    auto* ke = (PhKeyEvent_t*)PhGetData(info->event);
    if (ke->key_flags & Pk_KF_Key_Down) seen.push_back(ke->key_sym);
    return Pt_CONTINUE;
  }, nullptr);
  PtRealizeWidget(win);
  const unsigned long keys[] = {Pk_Escape, Pk_Return, Pk_F1, Pk_F12, Pk_Left, Pk_Prior, Pk_Next,
                                Pk_Delete, Pk_BackSpace, Pk_Insert, Pk_Home, Pk_End, Pk_KP_Enter,
                                'z', 0x0436 /* ж */, Pk_KP_0, Pk_KP_0 + 9, Pk_KP_Decimal,
                                Pk_KP_Subtract, '5', '.', '-'};
  for (unsigned long k : keys) PtTestKey(raw, k, 0);
  EXPECT_EQ(seen, std::vector<unsigned long>(std::begin(keys), std::end(keys)));
  PtDestroyWidget(win);
}

}  // namespace

TEST_F(Widgets, BellRingsAreCounted) {
  int before = PtTestBellCount();
  PtBeep();
  PtBeep();
  EXPECT_EQ(PtTestBellCount(), before + 2);
}

TEST_F(Widgets, AMenuDestroyedWhileUpIsLeftAlone) {
  // A program that makes a new menu at each press destroys the one still up.
  for (int i = 0; i < 3; ++i) {
    PtWidget_t* menu = PtCreateWidget(PtMenu, win, 0, nullptr);
    PtCreateWidget(PtMenuButton, menu, 0, nullptr);
    PtRealizeWidget(menu);
    PtTestWait(10);
    PtDestroyWidget(menu);
    PtTestWait(10);
  }
  SUCCEED();
}
namespace {

// How red a pixel is against its green: the armed colour of a set button is red.
bool Reddish(unsigned long rgb) {
  return ((rgb >> 16) & 0xFF) > ((rgb >> 8) & 0xFF) + 60;
}

TEST_F(Widgets, SetToggleButtonShowsItsArmedColour) {
  PtWidget_t* button = Make(PtButton, 10, 10, 60, 24);
  PtArg_t a[4];
  PtSetArg(&a[0], Pt_ARG_FILL_COLOR, 0xC0C0C0, 0);
  PtSetArg(&a[1], Pt_ARG_ARM_COLOR, 0xFF0000, 0);
  PtSetArg(&a[2], Pt_ARG_ARM_FILL, Pt_TRUE, 0);
  PtSetArg(&a[3], Pt_ARG_FLAGS, Pt_TOGGLE | Pt_SET, Pt_TOGGLE | Pt_SET);
  PtSetResources(button, 4, a);
  PtRealizeWidget(win);
  PtTestWait(20);
  EXPECT_TRUE(Reddish(PtTestPixel(button, 6, 12)));
  PtTestClick(button);  // the operator unsets it
  EXPECT_FALSE(PtWidgetFlags(button) & Pt_SET);
  EXPECT_FALSE(Reddish(PtTestPixel(button, 6, 12)));
  PtSetResource(button, Pt_ARG_FLAGS, Pt_SET, Pt_SET);  // the program sets it
  EXPECT_TRUE(Reddish(PtTestPixel(button, 6, 12)));
}

}  // namespace

struct Selected {
  std::vector<std::string> paths;
  std::vector<int> clicks, types;
  std::vector<unsigned long> reasons;
};
int OnFileSel(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* s = (Selected*)data;
  auto* cb = (PtFileSelCallback_t*)info->cbdata;
  s->paths.push_back(cb->path);
  s->types.push_back(cb->type);
  s->reasons.push_back(info->reason_subtype);
  s->clicks.push_back(((PhPointerEvent_t*)PhGetData(info->event))->click_count);
  return Pt_CONTINUE;
}

TEST_F(Widgets, FileSelectorBrowsesWithinItsRootAndFilters) {
  dovrel::test::TempDir tree;
  ASSERT_EQ(mkdir((tree / "in").c_str(), 0775), 0);
  for (const char* f : {"a.dat", "b.txt", "in/c.dat"}) ASSERT_TRUE(dovrel::test::WriteFile(tree / f, "12345"));
  PhPoint_t pos{0, 0};
  PhDim_t dim{380, 200};
  PtArg_t a[5];
  PtSetArg(&a[0], Pt_ARG_POS, &pos, 0);
  PtSetArg(&a[1], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&a[2], Pt_ARG_FS_TREE_ROOT, tree.path().c_str(), 0);
  PtSetArg(&a[3], Pt_ARG_FS_ROOT_DIR, tree.path().c_str(), 0);
  PtSetArg(&a[4], Pt_ARG_FS_FORMAT, "nsp", 0);
  PtWidget_t* sel = PtCreateWidget(PtFileSel, win, 5, a);
  Selected got;
  PtAddCallback(sel, Pt_CB_FS_SELECTION, OnFileSel, &got);
  PtRealizeWidget(win);
  // At the root: "in/", "a.dat", "b.txt", no way up.
  PtTestSelectClicks(sel, 2, 1);
  EXPECT_EQ(PtTestSelectClicks(sel, 4, 1), -1);
  PtTestSelectClicks(sel, 1, 2);  // opens "in": "..", "c.dat"
  EXPECT_STREQ(PtGetString(sel, Pt_ARG_FS_ROOT_DIR), (tree / "in").c_str());
  PtTestSelectClicks(sel, 2, 2);
  PtTestSelectClicks(sel, 1, 2);  // up to the root again, and no further
  EXPECT_STREQ(PtGetString(sel, Pt_ARG_FS_ROOT_DIR), tree.path().c_str());
  EXPECT_EQ(PtTestSelectClicks(sel, 4, 1), -1);
  // A double click tells its first click too.
  EXPECT_EQ(got.paths, (std::vector<std::string>{tree / "a.dat", tree / "in", tree / "in", tree / "in/c.dat",
                                                  tree / "in/c.dat", tree.path(), tree.path()}));
  EXPECT_EQ(got.clicks, (std::vector<int>{1, 1, 2, 1, 2, 1, 2}));
  EXPECT_EQ(got.types, (std::vector<int>{Pt_FS_FILE, Pt_FS_DIR, Pt_FS_DIR, Pt_FS_FILE, Pt_FS_FILE,
                                         Pt_FS_DIR, Pt_FS_DIR}));
  EXPECT_EQ(got.reasons.back(), Pt_FS_OPEN_DIR);
  // A pattern shows the matching files and every directory.
  PtSetResource(sel, Pt_ARG_FS_FILE_SPEC, "*.dat", 0);
  got = Selected{};
  PtTestSelectClicks(sel, 2, 1);
  EXPECT_EQ(PtTestSelectClicks(sel, 3, 1), -1);
  EXPECT_EQ(got.paths, std::vector<std::string>{tree / "a.dat"});
  // A directory chooser: the directories alone.
  PtSetResource(sel, Pt_ARG_FS_FLAGS, Pt_FS_NO_FILES, Pt_FS_NO_FILES);
  got = Selected{};
  PtTestSelectClicks(sel, 1, 1);
  EXPECT_EQ(PtTestSelectClicks(sel, 2, 1), -1);
  EXPECT_EQ(got.paths, std::vector<std::string>{tree / "in"});
  PtSetResource(sel, Pt_ARG_FS_FLAGS, 0, Pt_FS_NO_FILES);
  // The columns of the format, titled in Russian: the name, the size and the permissions.
  EXPECT_STREQ(PtTestText(sel), "Имя / Размер / Права");
  std::string png = tree / "sel.png";
  EXPECT_EQ(PtTestRender(sel, png.c_str()), 0);
}

// Names on disk are CP866, which no locale decodes: the selector lists them (and names in UTF-8
// as they stand), shows and gives them in UTF-8, and opens a directory so named.
TEST_F(Widgets, FileSelectorListsNamesOnDiskInCp866) {
  dovrel::test::TempDir tree;
  const std::string boilers = "\x8a\xae\xe2\xab\xeb";                    // "Котлы" in CP866
  const std::string pumps = "\x8d\xa0\xe1\xae\xe1\xeb\xfc" "1.dial";  // "Насосы№1.dial"
  ASSERT_EQ(mkdir((tree / boilers).c_str(), 0775), 0);
  ASSERT_TRUE(dovrel::test::WriteFile(tree / boilers + "/" + pumps, "1"));
  ASSERT_TRUE(dovrel::test::WriteFile(tree / "a.dial", "1"));
  ASSERT_TRUE(dovrel::test::WriteFile(tree / "Пар.dial", "1"));  // in UTF-8
  PtWidget_t* sel = Make(PtFileSel, 0, 0, 380, 200);
  PtSetResource(sel, Pt_ARG_FS_TREE_ROOT, tree.path().c_str(), 0);
  PtSetResource(sel, Pt_ARG_FS_ROOT_DIR, tree.path().c_str(), 0);
  PtSetResource(sel, Pt_ARG_FS_FILE_SPEC, "*.DIAL", 0);  // any case
  Selected got;
  PtAddCallback(sel, Pt_CB_FS_SELECTION, OnFileSel, &got);
  PtRealizeWidget(win);
  // Rows: "Котлы/", "a.dial", "Пар.dial"; then in "Котлы": "..", "Насосы№1.dial".
  PtTestSelect(sel, 3);
  PtTestSelectClicks(sel, 1, 2);
  EXPECT_STREQ(PtGetString(sel, Pt_ARG_FS_ROOT_DIR), (tree / "Котлы").c_str());
  PtTestSelect(sel, 2);
  EXPECT_EQ(got.paths, (std::vector<std::string>{tree / "Пар.dial", tree / "Котлы", tree / "Котлы",
                                                  tree / "Котлы/Насосы№1.dial"}));
  EXPECT_EQ(got.types.back(), Pt_FS_FILE);
  EXPECT_EQ(PtTestSelect(sel, 3), -1);
}

// A name on disk that reads whole both in CP866 and in UTF-8 is shown in the reading whose
// letters CP866 has: a CP866 name of small letters ("ток") is often valid UTF-8 of signs no name
// here holds, and was shown and given so, a name no program found on disk.
TEST_F(Widgets, FileSelectorReadsANameValidInBothCodesAsItsLettersSay) {
  struct Case {
    std::string disk, shown;
  } cases[] = {
      {"\xe2\xae\xaa" "1.dial", "ток1.dial"},  // CP866, valid UTF-8 of U+2BAA
      {"\xe1\xa0\xa4.dial", "сад.dial"},       // CP866, valid UTF-8 of U+1824
      {"№3.dial", "№3.dial"},                     // UTF-8, valid CP866 "тДЦ"
      {"café.dial", "café.dial"},                 // UTF-8, no CP866 reading
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    dovrel::test::TempDir tree;
    ASSERT_TRUE(dovrel::test::WriteFile(tree / c.disk, "1"));
    PtWidget_t* sel = Make(PtFileSel, 0, 0, 380, 200);
    PtSetResource(sel, Pt_ARG_FS_TREE_ROOT, tree.path().c_str(), 0);
    PtSetResource(sel, Pt_ARG_FS_ROOT_DIR, tree.path().c_str(), 0);
    Selected got;
    PtAddCallback(sel, Pt_CB_FS_SELECTION, OnFileSel, &got);
    PtRealizeWidget(win);
    EXPECT_EQ(PtTestSelect(sel, 1), 0);
    EXPECT_EQ(got.paths, std::vector<std::string>{tree / c.shown});
    PtDestroyWidget(sel);
  }
}

// Several rows selected: clicks toggle rows, directories count as chosen, the items come back
// in the order shown with their full paths; unselecting one or all; a refill drops them.
TEST_F(Widgets, FileSelectorMultipleSelectionReadsBackItems) {
  dovrel::test::TempDir tree;
  ASSERT_EQ(mkdir((tree / "in").c_str(), 0775), 0);
  for (const char* f : {"a.txt", "b.txt", "c.dat"}) ASSERT_TRUE(dovrel::test::WriteFile(tree / f, "1"));
  PtWidget_t* sel = Make(PtFileSel, 0, 0, 380, 200);
  PtSetResource(sel, Pt_ARG_FS_TREE_ROOT, tree.path().c_str(), 0);
  PtSetResource(sel, Pt_ARG_FS_ROOT_DIR, tree.path().c_str(), 0);
  PtSetResource(sel, Pt_ARG_FS_FILE_SPEC, "*.txt", 0);
  PtSetResource(sel, Pt_ARG_SELECTION_MODE, Pt_MULTIPLE_MODE, 0);
  Selected got;
  PtAddCallback(sel, Pt_CB_FS_SELECTION, OnFileSel, &got);
  PtRealizeWidget(win);
  auto selected = [&] {
    std::vector<std::string> out;
    PtFileSelItem_t** items = PtFSGetSelectedItems(sel);
    for (int i = 0; items && items[i]; ++i)
      out.push_back(std::string(items[i]->fullpath) + (items[i]->type == Pt_FS_DIR ? "/" : ""));
    std::free(items);
    return out;
  };
  EXPECT_EQ(selected(), std::vector<std::string>{});
  // Rows: "in/", "a.txt", "b.txt"; clicked out of order, read back in order.
  for (int row : {3, 1, 2, 2}) PtTestSelect(sel, row);
  EXPECT_EQ(selected(), (std::vector<std::string>{tree / "in/", tree / "b.txt"}));
  EXPECT_EQ(got.paths.size(), 4u);
  PtTestSelect(sel, 2);
  EXPECT_EQ(PtFSUnselect(sel, (tree / "b.txt").c_str()), 0);
  EXPECT_EQ(PtFSUnselect(sel, (tree / "c.dat").c_str()), -1);
  EXPECT_EQ(selected(), (std::vector<std::string>{tree / "in/", tree / "a.txt"}));
  EXPECT_EQ(got.paths.size(), 5u);  // the program's unselect calls nothing
  EXPECT_EQ(PtFSUnselect(sel, nullptr), 0);
  EXPECT_EQ(selected(), std::vector<std::string>{});
  PtTestSelect(sel, 2);
  PtSetResource(sel, Pt_ARG_FS_REFRESH, 1, 0);
  EXPECT_EQ(selected(), std::vector<std::string>{});
  // Single selection keeps one row; another class has no items.
  PtSetResource(sel, Pt_ARG_SELECTION_MODE, Pt_SINGLE_MODE, 0);
  for (int row : {1, 3}) PtTestSelect(sel, row);
  EXPECT_EQ(selected(), std::vector<std::string>{tree / "b.txt"});
  EXPECT_EQ(PtFSGetSelectedItems(Make(PtList, 0, 0, 10, 10)), nullptr);
}

TEST_F(Widgets, SliderRangeIsTheGaugesAndTicksAreSettings) {
  PtWidget_t* s = Make(PtSlider, 10, 10, 200, 30);
  PtSetResource(s, Pt_ARG_SLIDER_TICK_MAJOR_DIV, 5, 0);
  PtSetResource(s, Pt_ARG_SLIDER_TICK_MINOR_DIV, 5, 0);
  PtSetResource(s, Pt_ARG_GAUGE_MINIMUM, 5, 0);
  PtSetResource(s, Pt_ARG_GAUGE_MAXIMUM, 1000, 0);
  PtSetResource(s, Pt_ARG_SLIDER_INCREMENT, 500, 0);
  PtSetResource(s, Pt_ARG_GAUGE_VALUE, 5, 0);
  Calls c;
  PtAddCallback(s, Pt_CB_SLIDER_MOVE, Record, &c);
  PtRealizeWidget(win);
  PtTestKey(s, Pk_Right, 0);
  EXPECT_EQ(PtGetLong(s, Pt_ARG_GAUGE_VALUE), 505);
  EXPECT_EQ(c.count, 1);
  PtTestKey(s, Pk_Right, 0);
  PtTestKey(s, Pk_Right, 0);
  EXPECT_EQ(PtGetLong(s, Pt_ARG_GAUGE_VALUE), 1000);  // not beyond the maximum
}

TEST_F(Widgets, LineInAMenuShowsItsDashes) {
  PtWidget_t* menu = PtCreateWidget(PtMenu, win, 0, nullptr);
  const PhPoint_t points[2] = {{10, 7}, {90, 7}};
  const unsigned char dashes[2] = {8, 4};
  PhDim_t dim{100, 15};
  PtArg_t a[5];
  PtSetArg(&a[0], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&a[1], Pt_ARG_POINTS, points, 2);
  PtSetArg(&a[2], Pt_ARG_DASH_LIST, dashes, 2);
  PtSetArg(&a[3], Pt_ARG_DASH_SCALE, 2 * 0x10000, 0);
  PtSetArg(&a[4], Pt_ARG_COLOR, Pg_RED, 0);
  PtWidget_t* line = PtCreateWidget(PtLine, menu, 5, a);
  Calls c;
  PtAddCallback(line, Pt_CB_ACTIVATE, Record, &c);
  PtRealizeWidget(win);
  PtRealizeWidget(menu);
  PtTestWait(20);
  // 16 on, 8 off from x 10.
  for (int x : {12, 25, 34}) EXPECT_EQ(PtTestPixel(line, x, 7), (unsigned long)Pg_RED) << x;
  for (int x : {27, 32}) EXPECT_NE(PtTestPixel(line, x, 7), (unsigned long)Pg_RED) << x;
  PtTestClick(line);
  EXPECT_EQ(c.count, 1);
  EXPECT_FALSE(PtMenuIsUp(menu));
}


// A double click on a menu's item chooses it once: the second click reaches the menu the first
// closed, as clicks that waited while the program was busy do (a mode switched on by the first
// was switched off again by the second). So for a plain item and for a choice in a container
// of the menu, which takes its clicks itself.
TEST_F(Widgets, ADoubleClickOnAMenuItemChoosesItOnce) {
  for (const bool in_container : {false, true}) {
    SCOPED_TRACE(in_container ? "a choice in a container" : "a plain item");
    PtWidget_t* menu = PtCreateWidget(PtMenu, win, 0, nullptr);
    PtArg_t a[3];
    PtWidget_t* item = nullptr;
    if (in_container) {
      PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_ASIS, 0);
      PtWidget_t* group = PtCreateWidget(PtGroup, menu, 1, a);
      PhArea_t area{{4, 4}, {120, 24}};
      PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
      PtSetArg(&a[1], Pt_ARG_TEXT_STRING, "Курсор: выкл", 0);
      PtSetArg(&a[2], Pt_ARG_FLAGS, Pt_SELECTABLE, Pt_SELECTABLE);
      item = PtCreateWidget(PtLabel, group, 3, a);
    } else {
      PtSetArg(&a[0], Pt_ARG_TEXT_STRING, "Курсор: выкл", 0);
      item = PtCreateWidget(PtMenuButton, menu, 1, a);
    }
    Calls c;
    PtAddCallback(item, Pt_CB_ACTIVATE, Record, &c);
    PtRealizeWidget(win);
    PtRealizeWidget(menu);
    PtTestWait(20);
    ASSERT_TRUE(PtMenuIsUp(menu));
    if (in_container) PtTestClickAt(item, 20, 10, Ph_BUTTON_SELECT, 2);
    else PtTestClickAt(menu, 20, 10, Ph_BUTTON_SELECT, 2);  // within its one item
    PtTestWait(20);
    EXPECT_EQ(c.count, 1);
    EXPECT_FALSE(PtMenuIsUp(menu));
    // Up again, it takes the next choice.
    PtRealizeWidget(menu);
    PtTestWait(20);
    ASSERT_TRUE(PtMenuIsUp(menu));
    PtTestClickAt(in_container ? item : menu, 20, 10, Ph_BUTTON_SELECT, 1);
    PtTestWait(20);
    EXPECT_EQ(c.count, 2);
    PtDestroyWidget(menu);
  }
}

// A container in a menu shows with what it holds, grown to it; its selectable widgets are
// the menu's choices, nested as they are.
TEST_F(Widgets, AContainerInAMenuHoldsItsChoices) {
  PtWidget_t* menu = PtCreateWidget(PtMenu, win, 0, nullptr);
  PtArg_t a[3];
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_ASIS, 0);
  PtWidget_t* group = PtCreateWidget(PtGroup, menu, 1, a);
  PhArea_t first_area{{4, 4}, {120, 24}}, box_area{{4, 32}, {130, 40}}, inner_area{{2, 2}, {110, 24}};
  PtSetArg(&a[0], Pt_ARG_AREA, &first_area, 0);
  PtSetArg(&a[1], Pt_ARG_TEXT_STRING, "Первый", 0);
  PtSetArg(&a[2], Pt_ARG_FLAGS, Pt_SELECTABLE, Pt_SELECTABLE);
  PtWidget_t* first = PtCreateWidget(PtLabel, group, 3, a);
  PtSetArg(&a[0], Pt_ARG_AREA, &box_area, 0);
  PtWidget_t* box = PtCreateWidget(PtContainer, group, 1, a);
  PtSetArg(&a[0], Pt_ARG_AREA, &inner_area, 0);
  PtSetArg(&a[1], Pt_ARG_TEXT_STRING, "Вложенный", 0);
  PtWidget_t* inner = PtCreateWidget(PtLabel, box, 3, a);
  Calls chosen;
  PtAddCallback(first, Pt_CB_ACTIVATE, Record, &chosen);
  PtAddCallback(inner, Pt_CB_ACTIVATE, Record, &chosen);
  PtRealizeWidget(win);
  PtRealizeWidget(menu);
  PtTestWait(20);
  EXPECT_TRUE(PtMenuIsUp(menu));
  for (PtWidget_t* w : {group, first, box, inner}) EXPECT_TRUE(PtTestIsVisible(w));
  PhArea_t area{};
  PtWidgetArea(group, &area);
  EXPECT_GE(area.size.w, 134);
  EXPECT_GE(area.size.h, 72);
  EXPECT_STREQ(PtTestText(inner), "Вложенный");
  PtTestClick(inner);
  PtTestWait(20);
  EXPECT_EQ(chosen.count, 1);
  EXPECT_FALSE(PtMenuIsUp(menu));
  // Up again, the other choice; the menu and its family go in one piece.
  PtRealizeWidget(menu);
  PtTestWait(20);
  EXPECT_TRUE(PtTestIsVisible(first));
  PtTestClick(first);
  PtTestWait(20);
  EXPECT_EQ(chosen.count, 2);
  // A button in it is a choice as well.
  PhArea_t button_area{{4, 76}, {100, 24}};
  PtSetArg(&a[0], Pt_ARG_AREA, &button_area, 0);
  PtSetArg(&a[1], Pt_ARG_TEXT_STRING, "Кнопка", 0);
  PtWidget_t* button = PtCreateWidget(PtButton, group, 2, a);
  PtAddCallback(button, Pt_CB_ACTIVATE, Record, &chosen);
  PtRealizeWidget(menu);
  PtTestWait(20);
  EXPECT_TRUE(PtTestIsVisible(button));
  PtTestClick(button);
  PtTestWait(20);
  EXPECT_EQ(chosen.count, 3);
  EXPECT_FALSE(PtMenuIsUp(menu));
  PtDestroyWidget(menu);
  PtProcessPending();
  EXPECT_FALSE(PtWidgetIsAlive(inner));
}

// The serif fonts of bars, menus and boxes draw every Cyrillic letter as itself at their
// small sizes: "И" keeps its diagonal, where "П" has nothing between its stems.
TEST_F(Widgets, SmallSerifTextKeepsCyrillicDiagonals) {
  struct Letter {
    const char* text;
    PtWidget_t* label;
  };
  const char* const fonts[] = {"dutchs10b", "dutch10", "time10"};
  std::vector<std::pair<Letter, Letter>> pairs;
  int y = 10;
  for (const char* font : fonts) {
    auto make = [&](const char* text, int x) {
      PtWidget_t* l = Make(PtLabel, x, y, 20, 20);
      PtSetResource(l, Pt_ARG_TEXT_STRING, text, 0);
      PtSetResource(l, Pt_ARG_TEXT_FONT, font, 0);
      PtSetResource(l, Pt_ARG_FILL_COLOR, Pg_WHITE, 0);
      PtSetResource(l, Pt_ARG_COLOR, Pg_BLACK, 0);
      return Letter{text, l};
    };
    pairs.push_back({make("И", 10), make("П", 40)});
    y += 30;
  }
  PtRealizeWidget(win);
  PtTestWait(20);
  auto dark = [](PtWidget_t* l, int x, int y) {
    unsigned long c = PtTestPixel(l, x, y);
    return 255 - static_cast<int>(((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3);
  };
  for (size_t f = 0; f < pairs.size(); ++f) {
    SCOPED_TRACE(fonts[f]);
    PtWidget_t* i = pairs[f].first.label;
    PtWidget_t* p = pairs[f].second.label;
    // The body of "П": its rows under the top bar, its stems the columns inked there.
    int top = -1, bottom = -1;
    for (int yy = 0; yy < 20; ++yy)
      for (int xx = 0; xx < 20; ++xx)
        if (dark(p, xx, yy) > 128) {
          if (top < 0) top = yy;
          bottom = yy;
        }
    ASSERT_GE(bottom - top, 5);
    int inside_i = 0, inside_p = 0;
    for (int yy = top + 2; yy <= bottom - 2; ++yy)
      for (int xx = 0; xx < 20; ++xx) {
        bool stem = false;
        for (int row = top + 1; row < bottom; ++row) stem |= dark(p, xx, row) > 40;
        if (stem) continue;
        int left = 0, right = 0;  // between the stems only
        for (int k = 0; k < xx; ++k) left += dark(p, k, top + 2) > 40;
        for (int k = xx + 1; k < 20; ++k) right += dark(p, k, top + 2) > 40;
        if (!left || !right) continue;
        inside_i += dark(i, xx, yy);
        inside_p += dark(p, xx, yy);
      }
    EXPECT_LT(inside_p, 60);
    EXPECT_GT(inside_i, 3 * 128) << "the diagonal of И is lost";
  }
}

TEST_F(Widgets, ImageLabelsShowTheirText) {
  PhImage_t* image = PhCreateImage(nullptr, 16, 16, Pg_IMAGE_DIRECT_888, nullptr, 0, 0);
  ASSERT_NE(image, nullptr);
  PtWidget_t* both = Make(PtLabel, 10, 10);
  PtSetResource(both, Pt_ARG_TEXT_STRING, "a rather long name", 0);
  PtSetResource(both, Pt_ARG_LABEL_IMAGE, image, 0);
  PtSetResource(both, Pt_ARG_LABEL_TYPE, Pt_TEXT_IMAGE, 0);
  PtWidget_t* only = Make(PtLabel, 10, 100);
  PtSetResource(only, Pt_ARG_TEXT_STRING, "balloon text", 0);
  PtSetResource(only, Pt_ARG_LABEL_IMAGE, image, 0);
  PtSetResource(only, Pt_ARG_LABEL_TYPE, Pt_IMAGE, 0);
  PtRealizeWidget(win);
  // Text and image: the name under the image, so wider and taller than the image.
  PhArea_t area{};
  PtWidgetArea(both, &area);
  EXPECT_GT(area.size.w, 40);
  EXPECT_GT(area.size.h, 16);
  EXPECT_STREQ(PtTestBalloon(both), "");
  // Image only: the text is its balloon.
  PtWidgetArea(only, &area);
  EXPECT_EQ(area.size.w, 16);
  EXPECT_STREQ(PtTestBalloon(only), "balloon text");
  PtDestroyWidget(win);
  PhReleaseImage(image);
  free(image);
}

// A text without echo holds the text typed and shows it masked.
TEST_F(Widgets, MaskedText) {
  PtWidget_t* masked = Make(PtText, 10, 10, 150, 24);
  PtSetResource(masked, Pt_ARG_TEXT_FLAGS, Pt_NOECHO, Pt_NOECHO);
  PtWidget_t* plain = Make(PtText, 10, 40, 150, 24);
  PtRealizeWidget(win);
  PtTestType(masked, "секрет");
  PtTestType(plain, "секрет");
  EXPECT_STREQ(PtGetString(masked, Pt_ARG_TEXT_STRING), "секрет");
  dovrel::test::TempDir dir;
  ASSERT_EQ(PtTestRender(masked, (dir / "masked.png").c_str()), 0);
  ASSERT_EQ(PtTestRender(plain, (dir / "plain.png").c_str()), 0);
  EXPECT_NE(dovrel::test::ReadFile(dir / "masked.png"), dovrel::test::ReadFile(dir / "plain.png"));
  // Echo again: the same picture as the plain field.
  PtSetResource(masked, Pt_ARG_TEXT_FLAGS, 0, Pt_NOECHO);
  PtGiveFocus(plain, nullptr);
  PtGiveFocus(masked, nullptr);
  PtGiveFocus(plain, nullptr);
  PtTestWait(10);
  ASSERT_EQ(PtTestRender(masked, (dir / "shown.png").c_str()), 0);
  EXPECT_NE(dovrel::test::ReadFile(dir / "shown.png"), dovrel::test::ReadFile(dir / "masked.png"));
  PtDestroyWidget(win);
}

namespace {

struct Inflated {
  PtWidget_t* widget = nullptr;
  int position = -1;
  std::string text;
};
Inflated gInflated;
PtWidget_t* RecordInflate(PtWidget_t* window, PtWidget_t* widget, int position,
                          const char* text, const char* font, PgColor_t fill, PgColor_t color) {
  gInflated = {widget, position, text};
  return PtInflateBalloon(window, widget, position, text, font, fill, color);
}

}  // namespace

// Balloons: the balloon text, else the widget's text, while the flag is set; an inflate
// function of the widget shows it when the pointer rests there.
TEST_F(Widgets, Balloons) {
  PtWidget_t* button = Make(PtButton, 10, 10);
  PtSetResource(button, Pt_ARG_TEXT_STRING, "Alarms", 0);
  PtWidget_t* label = Make(PtLabel, 10, 60);
  PtSetResource(label, Pt_ARG_TEXT_STRING, "Clock", 0);
  PtSetResource(label, Pt_ARG_LABEL_FLAGS, Pt_SHOW_BALLOON, Pt_SHOW_BALLOON);
  PtRealizeWidget(win);
  EXPECT_STREQ(PtTestBalloon(button), "");
  EXPECT_STREQ(PtTestBalloon(label), "Clock");
  PtSetResource(button, Pt_ARG_BALLOON_TEXT, "The alarm list", 0);
  EXPECT_STREQ(PtTestBalloon(button), "");
  PtSetResource(button, Pt_ARG_LABEL_FLAGS, Pt_SHOW_BALLOON, Pt_SHOW_BALLOON);
  EXPECT_STREQ(PtTestBalloon(button), "The alarm list");
  PtSetResource(button, Pt_ARG_TEXT_STRING, "Alarm list", 0);
  EXPECT_STREQ(PtTestBalloon(button), "The alarm list");

  gInflated = {};
  PtTestHover(label);
  EXPECT_EQ(gInflated.widget, nullptr);
  PtSetResource(button, Pt_ARG_BALLOON_POSITION, Pt_BALLOON_INPLACE, 0);
  PtSetResource(button, Pt_ARG_LABEL_BALLOON, RecordInflate, 0);
  PtTestHover(button);
  EXPECT_EQ(gInflated.widget, button);
  EXPECT_EQ(gInflated.position, Pt_BALLOON_INPLACE);
  EXPECT_EQ(gInflated.text, "The alarm list");
  // Without the flag no balloon shows.
  gInflated = {};
  PtSetResource(button, Pt_ARG_LABEL_FLAGS, 0, Pt_SHOW_BALLOON);
  PtTestHover(button);
  EXPECT_EQ(gInflated.widget, nullptr);
  EXPECT_STREQ(PtTestBalloon(button), "");
  PtDestroyWidget(win);
}

PtWidget_t* InflateInPlace(PtWidget_t* window, PtWidget_t* widget, int, const char*, const char*,
                           PgColor_t, PgColor_t) {
  PhArea_t a{};
  PtWidgetArea(widget, &a);
  PtArg_t args[2];
  PtSetArg(&args[0], Pt_ARG_AREA, &a, 0);
  PtSetArg(&args[1], Pt_ARG_TEXT_STRING, "in place", 0);
  PtWidget_t* balloon = PtCreateWidget(PtLabel, window, 2, args);
  PtRealizeWidget(balloon);
  return balloon;
}

// A balloon never takes the pointer: a program's own balloon (a label made pointer-through)
// and the display's balloon window let the click through to the widget under them. One under
// the pointer took the click, and the widget under it could not be pressed.
TEST_F(Widgets, ABalloonLetsThePointerThrough) {
  PtWidget_t* button = Make(PtButton, 10, 10, 80, 30);
  Calls pressed;
  PtAddCallback(button, Pt_CB_ACTIVATE, Record, &pressed);
  PtWidget_t* balloon = Make(PtLabel, 20, 20, 100, 18);
  PtSetResource(balloon, Pt_ARG_TEXT_STRING, "R:255 G:0 B:0", 0);
  PtSetPointerThrough(balloon);
  PtRealizeWidget(win);
  PtTestClickAt(win, 40, 30, Ph_BUTTON_SELECT, 1);
  EXPECT_EQ(pressed.count, 1);
  // Beside the button the click falls on the balloon alone, and nothing runs.
  PtTestClickAt(win, 110, 30, Ph_BUTTON_SELECT, 1);
  EXPECT_EQ(pressed.count, 1);

  // A balloon an inflate function makes as a widget of its own, in place over its widget.
  PtWidget_t* other = Make(PtButton, 10, 60, 80, 30);
  Calls other_pressed;
  PtAddCallback(other, Pt_CB_ACTIVATE, Record, &other_pressed);
  PtSetResource(other, Pt_ARG_TEXT_STRING, "Value", 0);
  PtSetResource(other, Pt_ARG_LABEL_FLAGS, Pt_SHOW_BALLOON, Pt_SHOW_BALLOON);
  PtSetResource(other, Pt_ARG_LABEL_BALLOON, InflateInPlace, 0);
  PtRealizeWidget(other);
  PtTestHover(other);
  ASSERT_NE(PtTestFind(win, "in place"), nullptr);
  PtTestClickAt(win, 40, 75, Ph_BUTTON_SELECT, 1);
  EXPECT_EQ(other_pressed.count, 1);
  PtTestLeave(other);
  // The display's balloons are its tool tip windows (PtInflateBalloon's, the plain ones):
  // shown, one takes no input.
  QWidget tip(nullptr, Qt::ToolTip);
  tip.resize(100, 18);
  tip.show();
  ASSERT_NE(tip.windowHandle(), nullptr);
  EXPECT_TRUE(tip.windowHandle()->flags() & Qt::WindowTransparentForInput);
  EXPECT_TRUE(tip.testAttribute(Qt::WA_TransparentForMouseEvents));
  tip.hide();
  PtDestroyWidget(win);
}

namespace {

// Tree items carry the program's data, open and close, and are shown with their branch open;
// an integer field shows its value in hexadecimal on request.
TEST_F(Widgets, TreeItemsCarryDataAndOpen) {
  PtWidget_t* tree = Make(PtTree, 10, 10, 200, 200);
  PtRealizeWidget(win);
  int group = 1, record = 2;
  PtTreeItem_t* g = PtTreeAllocItem(tree, "Группа", -1, -1);
  PtTreeItem_t* r = PtTreeAllocItem(tree, "Запись", -1, -1);
  PtTreeItemSetData(g, &group);
  PtTreeItemSetData(r, &record);
  ASSERT_EQ(PtTreeAddFirst(tree, g, nullptr), 0);
  ASSERT_EQ(PtTreeAddFirst(tree, r, g), 0);
  EXPECT_EQ(PtTreeItemData(g), &group);
  EXPECT_EQ(PtTreeItemData(r), &record);
  EXPECT_EQ(PtTreeItemParent(r), g);
  EXPECT_EQ(PtTreeItemParent(g), nullptr);
  EXPECT_EQ(PtTreeItemIsOpen(g), 0);
  EXPECT_EQ(PtTreeShow(tree, r), 0);
  EXPECT_EQ(PtTreeItemIsOpen(g), 1);
  EXPECT_EQ(PtTreeCollapse(tree, g, nullptr), 0);
  EXPECT_EQ(PtTreeItemIsOpen(g), 0);
  EXPECT_EQ(PtTreeExpand(tree, g, nullptr), 0);
  EXPECT_EQ(PtTreeItemIsOpen(g), 1);
  EXPECT_EQ(PtTreeItemData(nullptr), nullptr);

  PtWidget_t* hex = Make(PtNumericInteger, 10, 220, 120, 24);
  PtSetResource(hex, Pt_ARG_NUMERIC_MAX, 0xFFFF, 0);
  PtSetResource(hex, Pt_ARG_NUMERIC_FLAGS, Pt_NUMERIC_HEXADECIMAL, Pt_NUMERIC_HEXADECIMAL);
  PtSetResource(hex, Pt_ARG_NUMERIC_VALUE, 0x1A2B, 0);
  PtRealizeWidget(hex);
  EXPECT_STREQ(PtTestText(hex), "1a2b");
  PtSetResource(hex, Pt_ARG_NUMERIC_FLAGS, 0, Pt_NUMERIC_HEXADECIMAL);
  EXPECT_STREQ(PtTestText(hex), "6699");

  // A real number shown with the decimals it needs takes every decimal of its precision typed.
  PtWidget_t* real = Make(PtNumericFloat, 10, 250, 200, 24);
  PtSetResource(real, Pt_ARG_NUMERIC_PRECISION, 9, 0);
  PtSetResource(real, Pt_ARG_NUMERIC_FLAGS, Pt_NUMERIC_SHORTEST, Pt_NUMERIC_SHORTEST);
  const double value = 1000.5;
  PtSetResource(real, Pt_ARG_NUMERIC_VALUE, &value, 0);
  PtRealizeWidget(real);
  EXPECT_STREQ(PtTestText(real), "1000.5");
  PtTestClick(real);
  PtTestKey(real, 'a', Pk_KM_Ctrl);
  PtTestType(real, "-2,123456789");
  PtTestKey(real, Pk_Tab, 0);
  EXPECT_STREQ(PtTestText(real), "-2.123456789");
  EXPECT_DOUBLE_EQ(PtGetDouble(real, Pt_ARG_NUMERIC_VALUE), -2.123456789);
  const double whole = 7;
  PtSetResource(real, Pt_ARG_NUMERIC_VALUE, &whole, 0);
  EXPECT_STREQ(PtTestText(real), "7");
  PtSetResource(real, Pt_ARG_NUMERIC_FLAGS, 0, Pt_NUMERIC_SHORTEST);
  EXPECT_STREQ(PtTestText(real), "7.000000000");
}

// A window has an id other processes know it by, and so has a widget within it (an embedded
// region is placed over it); none for no widget.
TEST_F(Widgets, NativeIdOfWindowsAndWidgetsWithin) {
  PtRealizeWidget(win);
  const unsigned long id = PtWindowNativeId(win);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(PtWindowNativeId(win), id);  // the same for the window's life
  PtWidget_t* button = PtCreateWidget(PtButton, win, 0, nullptr);
  PtRealizeWidget(button);
  const unsigned long within = PtWindowNativeId(button);
  EXPECT_NE(within, 0u);
  EXPECT_NE(within, id);
  EXPECT_EQ(PtWindowNativeId(button), within);
  EXPECT_EQ(PtWindowNativeId(nullptr), 0u);
}

}  // namespace

namespace {

struct TreeStates {
  std::vector<std::string> events;  // "start <path>" / "end <path>"
};
int OnTreeState(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* s = (TreeStates*)data;
  auto* cb = (PtFileSelCallback_t*)info->cbdata;
  s->events.push_back(std::string(info->reason_subtype == Pt_FS_STATE_START ? "start " : "end ") + cb->path);
  return Pt_CONTINUE;
}

TEST_F(Widgets, FileSelectorDirectoryTreeOpensBranchesOnDemand) {
  dovrel::test::TempDir tree;
  for (const char* d : {"a", "a/deep", "b"}) ASSERT_EQ(mkdir((tree / d).c_str(), 0775), 0);
  ASSERT_TRUE(dovrel::test::WriteFile(tree / "file.dat", "x"));
  PhPoint_t pos{0, 0};
  PhDim_t dim{300, 200};
  PtArg_t a[4];
  PtSetArg(&a[0], Pt_ARG_POS, &pos, 0);
  PtSetArg(&a[1], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&a[2], Pt_ARG_FS_FLAGS, Pt_FS_DIR_TREE, Pt_FS_DIR_TREE);
  PtSetArg(&a[3], Pt_ARG_FS_ROOT_DIR, tree.path().c_str(), 0);
  PtWidget_t* sel = PtCreateWidget(PtFileSel, win, 4, a);
  Selected got;
  TreeStates states;
  PtAddCallback(sel, Pt_CB_FS_SELECTION, OnFileSel, &got);
  PtAddCallback(sel, Pt_CB_FS_STATE, OnTreeState, &states);
  PtRealizeWidget(win);
  // The directories only: "a", "b"; "a" opens by a double click and shows "deep".
  EXPECT_EQ(PtTestSelectClicks(sel, 3, 1), -1);
  PtTestSelectClicks(sel, 1, 2);
  EXPECT_EQ(states.events, (std::vector<std::string>{"start " + tree / "a", "end " + tree / "a"}));
  PtTestSelectClicks(sel, 2, 1);  // "a/deep"
  EXPECT_STREQ(PtGetString(sel, Pt_ARG_FS_SELECTED), (tree / "a/deep").c_str());
  PtTestSelectClicks(sel, 3, 1);  // "b"
  EXPECT_STREQ(PtGetString(sel, Pt_ARG_FS_SELECTED), (tree / "b").c_str());
  EXPECT_EQ(got.paths.back(), tree / "b");
  EXPECT_EQ(got.types.back(), Pt_FS_DIR);
  // A branch is read once.
  PtTestSelectClicks(sel, 1, 2);
  PtTestSelectClicks(sel, 1, 2);
  EXPECT_EQ(states.events.size(), 2u);
}

// The up-down arrows, tree images and removing one tree item, and balloons.
struct Seen {
  std::vector<unsigned long> subtypes;
  PtWidget_t* balloon = nullptr;
  std::string text;
};
int NoteSubtype(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  static_cast<Seen*>(data)->subtypes.push_back(info->reason_subtype);
  return Pt_CONTINUE;
}
Seen* g_seen = nullptr;
PtWidget_t* Inflate(PtWidget_t* window, PtWidget_t*, int, const char* text, const char*, PgColor_t, PgColor_t) {
  g_seen->text = text;
  PhDim_t dim{120, 40};
  PtArg_t a[2];
  PtSetArg(&a[0], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&a[1], Pt_ARG_TEXT_STRING, text, 0);
  g_seen->balloon = PtCreateWidget(PtMultiText, window, 2, a);
  PtRealizeWidget(g_seen->balloon);
  return g_seen->balloon;
}

TEST_F(Widgets, UpDownTreeImagesAndBalloons) {
  Seen seen;
  g_seen = &seen;
  PtWidget_t* arrows = Make(PtUpDown, 10, 10, 40, 60);
  EXPECT_EQ(PtWidgetClass(arrows), PtUpDown);
  PtAddCallback(arrows, Pt_CB_ACTIVATE, NoteSubtype, &seen);
  PtWidget_t* tree = Make(PtTree, 60, 10, 150, 200);
  PtWidget_t* text = Make(PtText, 220, 10, 100, 24);
  PtRealizeWidget(win);
  PtTestWait(30);
  PtTestClickAt(arrows, 20, 10, Ph_BUTTON_SELECT, 1);
  PtTestClickAt(arrows, 20, 50, Ph_BUTTON_SELECT, 1);
  EXPECT_EQ(seen.subtypes, (std::vector<unsigned long>{Pt_UPDOWN_UP, Pt_UPDOWN_DOWN}));

  PgColor_t palette[1] = {0xFF0000};
  PhImage_t* red = PhCreateImage(nullptr, 8, 8, Pg_IMAGE_PALETTE_BYTE, palette, 1, 0);
  const PhImage_t* images[] = {red, red};
  EXPECT_EQ(PtTreeAddImages(tree, images, 2), 0);
  PtTreeItem_t* group = PtTreeAllocItem(tree, "G", -1, -1);
  PtTreeItem_t* rec = PtTreeAllocItem(tree, "R", 1, 1);
  PtTreeItem_t* other = PtTreeAllocItem(tree, "S", 0, 0);
  PtTreeAddFirst(tree, group, nullptr);
  PtTreeAddFirst(tree, rec, group);
  PtTreeAddAfter(tree, other, group);
  PtTreeExpand(tree, group, nullptr);
  PtTestWait(30);
  EXPECT_EQ(PtTreeRemoveItem(tree, group), 0);  // with the record below it
  PtAddCallback(tree, Pt_CB_TREE_SELECTION, [](PtWidget_t*, void* data, PtCallbackInfo_t* info) -> int {
    auto* cb = static_cast<PtTreeCallback_t*>(info->cbdata);
    static_cast<Seen*>(data)->text = cb && cb->item ? PtTreeItemText(static_cast<PtTreeItem_t*>(cb->item)) : "";
    return Pt_CONTINUE;
  }, &seen);
  PtTestWait(30);
  PtTestSelect(tree, 1);  // the first row is now the other top item
  EXPECT_EQ(seen.text, "S");
  PhReleaseImage(red);
  free(red);  // the record itself is the caller's

  PtSetResource(text, Pt_ARG_TEXT_STRING, "long text", 0);
  PtSetResource(text, Pt_ARG_LABEL_BALLOON, reinterpret_cast<void*>(&Inflate), 0);
  EXPECT_EQ(PtTestRest(text), nullptr);  // not shown without the flag
  PtSetResource(text, Pt_ARG_LABEL_FLAGS, Pt_SHOW_BALLOON, Pt_SHOW_BALLOON);
  PtWidget_t* balloon = PtTestRest(text);
  ASSERT_NE(balloon, nullptr);
  EXPECT_EQ(balloon, seen.balloon);
  EXPECT_EQ(seen.text, "long text");
  PtTestLeave(text);
  EXPECT_FALSE(PtWidgetIsAlive(balloon));
  g_seen = nullptr;
}

}  // namespace

// A menu's font is its items': menus whose items were made in other fonts come up with rows
// of one height once the menu's font is set (the launcher sets its font at each press).
TEST_F(Widgets, AMenusFontIsTheFontOfAllItsItems) {
  dovrel::test::TempDir dir;
  PtRealizeWidget(win);
  int heights[2] = {0, 0};
  const char* item_fonts[2] = {"helv8", "helv18"};
  for (int i = 0; i < 2; ++i) {
    PtWidget_t* menu = PtCreateWidget(PtMenu, win, 0, nullptr);
    for (const char* text : {"Первый", "Второй", "Третий"}) {
      PtArg_t a[2];
      PtSetArg(&a[0], Pt_ARG_TEXT_STRING, text, 0);
      PtSetArg(&a[1], Pt_ARG_TEXT_FONT, item_fonts[i], 0);
      PtCreateWidget(PtMenuButton, menu, 2, a);
    }
    PtSetResource(menu, Pt_ARG_MENU_FONT, "helv12", 0);
    PtRealizeWidget(menu);
    PtTestWait(30);
    const std::string png = dir / ("menu" + std::to_string(i) + ".png");
    ASSERT_EQ(PtTestRender(menu, png.c_str()), 0);
    PhImage_t* image = PxLoadImage(png.c_str(), nullptr);
    ASSERT_NE(image, nullptr);
    heights[i] = image->size.h;
    PhReleaseImage(image);
    free(image);
    PtDestroyWidget(menu);
  }
  EXPECT_GT(heights[0], 0);
  EXPECT_EQ(heights[0], heights[1]);
}

namespace {

// Labels of a container set with PtLazyChildren, made after the container was realized: no Qt
// side until their own realize (they take no focus), then they show what was set on them in
// between (text, font, colours, place) exactly as a label made the plain way; a label moved to
// another container or destroyed before it was ever shown costs nothing more.
TEST_F(Widgets, LazyLabelsGetTheirQtSideAtTheirRealize) {
  PtWidget_t* plain = Make(PtContainer, 0, 0, 200, 100);
  PtWidget_t* lazy = Make(PtContainer, 200, 0, 200, 100);
  ASSERT_EQ(PtLazyChildren(lazy, 1), 0);
  PtRealizeWidget(win);
  auto label = [](PtWidget_t* parent) {
    PhPoint_t pos{5, 5};
    PhDim_t dim{150, 24};
    PtArg_t a[5];
    PtSetArg(&a[0], Pt_ARG_TEXT_FONT, "helv12", 0);
    PtSetArg(&a[1], Pt_ARG_POS, &pos, 0);
    PtSetArg(&a[2], Pt_ARG_DIM, &dim, 0);
    PtSetArg(&a[3], Pt_ARG_TEXT_STRING, "Значение 42", 0);
    PtSetArg(&a[4], Pt_ARG_FLAGS, Pt_GETS_FOCUS, Pt_GETS_FOCUS);
    PtWidget_t* l = PtCreateWidget(PtLabel, parent, 5, a);
    PtSetResource(l, Pt_ARG_FILL_COLOR, 0x00FFFF, 0);
    PtSetResource(l, Pt_ARG_COLOR, 0xA00000, 0);
    PtSetResource(l, Pt_ARG_HORIZONTAL_ALIGNMENT, Pt_RIGHT, 0);
    return l;
  };
  PtWidget_t* a = label(plain);
  PtWidget_t* b = label(lazy);
  PtWidget_t* moved = label(lazy);
  PtWidget_t* dropped = label(lazy);
  Calls focus;
  PtAddCallback(b, Pt_CB_GOT_FOCUS, Record, &focus);
  EXPECT_EQ(PtGiveFocus(b, nullptr), -1);
  EXPECT_STREQ(PtGetString(b, Pt_ARG_TEXT_STRING), "Значение 42");
  PtDestroyWidget(dropped);
  PtReParentWidget(moved, plain);
  PhPoint_t low{5, 40};
  PtSetResource(moved, Pt_ARG_POS, &low, 0);
  PtRealizeWidget(a);
  PtRealizeWidget(b);
  PtRealizeWidget(moved);
  PtTestWait(30);
  dovrel::test::TempDir dir;
  const std::string png = dir / "lazy.png";
  ASSERT_EQ(PtTestRender(win, png.c_str()), 0);
  PhImage_t* shot = PxLoadImage(png.c_str(), nullptr);
  ASSERT_NE(shot, nullptr);
  auto at = [&](int x, int y) { return PiGetPixelRGB(shot, x, y) & 0xFFFFFF; };
  for (int y = 0; y < 34; ++y)
    for (int x = 0; x < 160; ++x) {
      ASSERT_EQ(at(200 + x, y), at(x, y)) << x << "," << y;
      ASSERT_EQ(at(x, 35 + y), at(x, y)) << x << "," << y;
    }
  PhReleaseImage(shot);
  free(shot);
  EXPECT_EQ(PtGiveFocus(b, nullptr), 0);
  PtTestWait(10);
  EXPECT_EQ(focus.count, 1);
}

}  // namespace

// Where a window's frame opens on a screen of 1600x1000 whose bar and alarm list hold the top
// 200 pixels: clear of them and on the screen, a dialog over its owner, a second window of a
// program a title bar down and right of the first (back up and left at the area's end), and so
// one of another size centred on the first; a dialog centred over its owner stays there, as
// does one over a dialog that is itself centred over the program's window (a second dialog of
// that window opens off the first).
TEST(WindowPlacement, ClearOfTheBandsOnTheScreenOverTheOwnerAndOffTheFirst) {
  auto R = [](int x, int y, int w, int h) {
    return PhRect_t{{(short)x, (short)y}, {(short)(x + w - 1), (short)(y + h - 1)}};
  };
  const PhRect_t work = R(0, 200, 1600, 800);
  const PhRect_t owner = R(100, 600, 400, 300), trend = R(60, 250, 800, 520);
  const PhRect_t two_trends[] = {trend, R(80, 270, 800, 520)};
  const PhRect_t low = R(1000, 480, 600, 520);
  const PhRect_t lockout = R(580, 300, 440, 400);
  // A program's window in the middle of the area, a dialog centred over it, and so the
  // dialog's own dialog (or progress window) centred over that one.
  const PhRect_t main_window = R(300, 250, 1000, 700), dialog = R(600, 450, 400, 300);
  const PhRect_t main_and_dialog[] = {main_window, dialog};
  struct Case {
    const char* what;
    PhRect_t want;
    const PhRect_t* owner;
    const PhRect_t* others;
    int count;
    PhRect_t placed;
  } cases[] = {
      {"given a place", R(300, 400, 200, 100), nullptr, nullptr, 0, R(300, 400, 200, 100)},
      {"over the bar", R(1, 0, 801, 545), nullptr, nullptr, 0, R(1, 200, 801, 545)},
      {"under the alarm list", R(100, 100, 300, 200), nullptr, nullptr, 0, R(100, 200, 300, 200)},
      {"past the bottom", R(0, 595, 500, 445), nullptr, nullptr, 0, R(0, 555, 500, 445)},
      {"past the right", R(1135, 300, 500, 120), nullptr, nullptr, 0, R(1100, 300, 500, 120)},
      {"taller than the area", R(0, 300, 400, 900), nullptr, nullptr, 0, R(0, 200, 400, 900)},
      {"dialog away from its owner", R(56, 40, 200, 100), &owner, nullptr, 0, R(200, 700, 200, 100)},
      {"dialog over its owner", R(150, 650, 200, 100), &owner, nullptr, 0, R(150, 650, 200, 100)},
      {"dialog centred over its owner", R(200, 700, 200, 100), &owner, &owner, 1, R(200, 700, 200, 100)},
      {"dialog centred over its owner centred over the program's window", R(700, 550, 200, 100), &dialog,
       main_and_dialog, 2, R(700, 550, 200, 100)},
      {"second dialog centred over the program's window", R(750, 575, 100, 50), &main_window,
       main_and_dialog, 2, R(770, 595, 100, 50)},
      {"second trend", trend, nullptr, &trend, 1, R(80, 270, 800, 520)},
      {"third trend", trend, nullptr, two_trends, 2, R(100, 290, 800, 520)},
      {"second at the corner", low, nullptr, &low, 1, R(980, 460, 600, 520)},
      {"shorter, centred on the first", R(580, 321, 440, 358), nullptr, &lockout, 1, R(600, 341, 440, 358)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PhRect_t p = PtTestPlaceWindow(c.want, c.owner, c.others, c.count, work, 20, 0);
    EXPECT_EQ(p.ul.x, c.placed.ul.x);
    EXPECT_EQ(p.ul.y, c.placed.ul.y);
    EXPECT_EQ(p.lr.x, c.placed.lr.x);
    EXPECT_EQ(p.lr.y, c.placed.lr.y);
  }
}

// A window of a kind (a point dialog) opens beside those of its kind already shown, clear of
// them, at the nearest clear place in the work area (to the right of equals); a second one
// centred on the first goes right of it, a third left where the right is full. Only where no
// clear place is left is it cascaded as a program's second window is.
TEST(WindowPlacement, AWindowOfAKindOpensBesideThoseOfItsKind) {
  auto R = [](int x, int y, int w, int h) {
    return PhRect_t{{(short)x, (short)y}, {(short)(x + w - 1), (short)(y + h - 1)}};
  };
  const PhRect_t work = R(0, 200, 1600, 800);
  const PhRect_t lockout = R(580, 300, 440, 400), gate = R(1020, 321, 440, 358);
  const PhRect_t two[] = {lockout, gate};
  const PhRect_t full[] = {R(0, 200, 800, 800), R(800, 200, 800, 800), lockout};
  const PhRect_t low = R(580, 560, 440, 400);
  struct Case {
    const char* what;
    PhRect_t want;
    const PhRect_t* others;
    int count;
    PhRect_t placed;
  } cases[] = {
      {"the first", lockout, nullptr, 0, lockout},
      {"apart from the first", R(20, 200, 440, 300), &lockout, 1, R(20, 200, 440, 300)},
      {"shorter, centred on the first", R(580, 321, 440, 358), &lockout, 1, gate},
      {"at the first's corner", lockout, &lockout, 1, R(1020, 300, 440, 400)},
      {"partly over the first", R(700, 420, 440, 300), &lockout, 1, R(700, 700, 440, 300)},
      {"the third, the right full", lockout, two, 2, R(140, 300, 440, 400)},
      {"under the first at the area's end", R(580, 560, 440, 300), &low, 1, R(580, 260, 440, 300)},
      {"no clear place left", lockout, full, 3, R(600, 320, 440, 400)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PhRect_t p = PtTestPlaceWindow(c.want, nullptr, c.others, c.count, work, 20, 1);
    EXPECT_EQ(p.ul.x, c.placed.ul.x);
    EXPECT_EQ(p.ul.y, c.placed.ul.y);
    EXPECT_EQ(p.lr.x, c.placed.lr.x);
    EXPECT_EQ(p.lr.y, c.placed.lr.y);
  }
}

namespace {

// A window cannot be made smaller than what it must show: the size that shows its buttons whole
// (with their margin on the far side too), a window smaller now grown to it and its program told,
// and the operator's resize kept to it.
TEST_F(Widgets, AWindowIsMadeNoSmallerThanItsLeastSize) {
  PtWidget_t* first = Make(PtButton, 20, 10, 100, 30);
  PtWidget_t* last = Make(PtButton, 300, 250, 80, 30);
  PtWidget_t* shown[] = {first, last};
  PhDim_t size{};
  ASSERT_EQ(PtWindowShownSize(win, shown, 2, &size), 0);
  EXPECT_EQ(size.w, 300 + 80 + 20);
  EXPECT_EQ(size.h, 250 + 30 + 10);
  EXPECT_EQ(PtWindowShownSize(win, nullptr, 0, &size), -1);
  ASSERT_EQ(PtRealizeWidget(win), 0);
  PtProcessPending();
  Calls resized;
  PtAddCallback(win, Pt_CB_RESIZE, Record, &resized);
  const PhDim_t least{500, 320};
  ASSERT_EQ(PtWindowLeastSize(win, &least), 0);
  PhArea_t area{};
  PtWidgetArea(win, &area);
  EXPECT_EQ(area.size.w, 500);
  EXPECT_EQ(area.size.h, 320);
  EXPECT_EQ(resized.count, 1) << "the program told of the size it grew to";
  ASSERT_EQ(PtTestWindowResize(win, 200, 100), 0);
  PtWidgetArea(win, &area);
  EXPECT_EQ(area.size.w, 500);
  EXPECT_EQ(area.size.h, 320);
  EXPECT_EQ(PtWindowLeastSize(first, &least), -1) << "not a window";
}

}  // namespace
