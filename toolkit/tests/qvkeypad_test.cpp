// The numeric keypad: the key editing of the number text (both variants) and the dialog
// answered by its keys, the keyboard, the slider and the value box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvkeypad.h"
#include "toolkit/qvwindow.h"
#include "toolkit/tests/qvdialog_fixture.h"

namespace {

TEST(QvKeypadEdit, KeysOnTheNumberText) {
  struct Case {
    const char* start;  // the text typed so far
    const char* keys;
    const char* text;
    short length;
    double value;
  } cases[] = {
      {"", "005", "005", 3, 5},
      {"", "P5", ".5", 2, 0.5},
      {"", "0S0", "-0", 2, 0},
      {"12", "S", "-12", 3, -12},
      {"-12", "S", "12", 2, 12},
      {"+12", "S", "-12", 3, -12},
      {"123456789012345", "S", "-12345678901234", 15, -12345678901234},
      {"123456789012345", "6", "123456789012345", 15, 123456789012345},
      {"7", "D", "0", 0, 0},
      {"123", "C", "0", 0, 0},
      {"1.5", "P2", "1.52", 4, 1.52},
      {"", "", "0", 0, 0},
      {"", "x", "0", 0, 0},
  };
  for (const Case& c : cases) {
    char text[81];
    snprintf(text, sizeof text, "%s", c.start);
    short length = static_cast<short>(strlen(c.start)), fresh = 0;
    double v = 0;
    for (const char* k = c.keys; *k; ++k) v = QvNumericKeypadResponse2(k, text, 15, 9, v, &length, &fresh);
    if (!*c.keys) v = QvNumericKeypadResponse2(nullptr, text, 15, 9, v, &length, &fresh);
    EXPECT_STREQ(text, c.text) << c.start << " + " << c.keys;
    EXPECT_EQ(length, c.length) << c.start << " + " << c.keys;
    EXPECT_DOUBLE_EQ(v, c.value) << c.start << " + " << c.keys;
  }
  // Printed fresh: trailing zeros go, and the point when the value is 1 or more.
  struct Fresh {
    double value;
    short width, decimals;
    const char* text;
    short length;
  } fresh_cases[] = {
      {10, 15, 3, "10", 2}, {0.5, 15, 3, "0.5", 3}, {0, 15, 3, "0", 0}, {12.5, 15, 2, "12.5", 4},
      {100, 0, 0, "100", 3}, {-0.25, 99, -3, "-", 1}, {3.14159, 4, 7, "3.142", 5},
  };
  for (const Fresh& f : fresh_cases) {
    char text[81] = "";
    short length = 99, fresh = 1;
    QvNumericKeypadResponse2(nullptr, text, f.width, f.decimals, f.value, &length, &fresh);
    EXPECT_STREQ(text, f.text) << f.value;
    EXPECT_EQ(length, f.length) << f.value;
    EXPECT_EQ(fresh, 0);
  }
  // 'E' asks for a fresh print at the next key.
  char text[81] = "42";
  short length = 2, fresh = 0;
  QvNumericKeypadResponse2("E", text, 15, 9, 42, &length, &fresh);
  EXPECT_EQ(fresh, 1);
}

TEST(QvKeypadEdit, OlderVariant) {
  struct Case {
    double value;
    short length, fresh, decimals;
    const char* keys;
    short end_length;
    double end_value;
  } cases[] = {
      {0, 0, 0, 2, "50", 2, 50},
      {0, 0, 0, 2, "C5", 2, 5},
      {0, 0, 0, 2, "CS5", 2, 5},    // printed again from 0: the sign of "-" is lost
      {-2, 2, 0, 0, "5", 3, -25},
      {0, 0, 0, 2, "C00", 2, 0},    // the second 0 after a sign is refused
      {0, 0, 0, 2, "CP5", 4, 0.05},  // "0" and "0." then 5
      {1.5, 3, 0, 2, "D", 1, 1},    // "1." loses its point too
      {7, 1, 0, 2, "D", 1, 7},      // one character stays
      {2.5, 0, 1, 2, "", 3, 2.5},   // fresh: "2.50" becomes "2.5"
      {-3, 2, 0, 0, "S", 2, 3},     // "-3": the sign toggles to '+'
      {4, 1, 0, -1, "P2", 3, 4.2},
  };
  for (const Case& c : cases) {
    double v = c.value;
    short length = c.length, fresh = c.fresh;
    if (!*c.keys) QvNumericKeypadResponse(nullptr, 15, c.decimals, &v, &length, &fresh);
    for (const char* k = c.keys; *k; ++k) QvNumericKeypadResponse(k, 15, c.decimals, &v, &length, &fresh);
    EXPECT_EQ(length, c.end_length) << c.value << " + " << c.keys;
    EXPECT_DOUBLE_EQ(v, c.end_value) << c.value << " + " << c.keys;
  }
}

class QvKeypadTest : public qvtest::DialogTest {
 protected:
  void SetUp() override {
    Install("qvkeypad_test", {"Qvnum_keyp_window.wgtd", "QvBnum_keyp_window.wgtd"});
  }
  static KeypadInfo Info(double minimum, double maximum, int decimals, int options = 0) {
    KeypadInfo k{};
    k.options = static_cast<uint16_t>(options);
    k.minimum = minimum;
    k.maximum = maximum;
    k.slider1 = 5;
    k.slider2 = 5;
    k.slider3 = 1;
    k.decimals = static_cast<uint16_t>(decimals);
    return k;
  }
  static PtWidget_t* Find(PtWidget_t* w, const char* name) { return PtTestFind(w, name); }
};

TEST_F(QvKeypadTest, KeysContinueOrStartTheValue) {
  for (int options : {0, (int)KEYPAD_CONTINUE}) {
    KeypadInfo info = Info(-1000, 1000, 2, options);
    double value = 12.5;
    std::string shown;
    bool blocked = false;
    int second = -5;
    int r = Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
      shown = PtTestText(Find(w, "kp_val"));
      blocked = ParentBlocked();
      double other = 1;
      second = Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &other, nullptr, nullptr);
      PtTestClick(Find(w, "kp_7"));
      PtTestClick(Find(w, "kp_apply"));
    }, [&] { return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, "kPa", &info); });
    EXPECT_EQ(r, 1);
    // Shown with the keypad's two decimals, every one of them; keys going on continue the
    // value, not the zero that fills its decimals.
    EXPECT_EQ(shown, "12.50");
    EXPECT_TRUE(blocked);
    EXPECT_EQ(second, 0);
    EXPECT_DOUBLE_EQ(value, options ? 12.57 : 7);
    EXPECT_TRUE(ParentFree());
  }
}

// The operator types text into the emptied value box.
std::function<void(PtWidget_t*)> Typed(const char* text) {
  return [text](PtWidget_t* w) {
    PtWidget_t* box = PtTestFind(w, "kp_val");
    PtSetResource(box, Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(box, text);
  };
}

TEST_F(QvKeypadTest, ValueBoxSliderAndLimits) {
  struct Case {
    const char* name;
    KeypadInfo info;
    double start;
    std::function<void(PtWidget_t*)> act;
    int result;
    double value;
  } cases[] = {
      {"3.5 with blanks and Enter", Info(-10000, 10000, 1), 1,
       Typed(" 3.5 \n"), 1, 3.5},
      {"slider at 505 with one decimal", [] { KeypadInfo k = Info(0, 100, 1); k.slider3 = 505; return k; }(), 0,
       [](PtWidget_t* w) {
         PtTestKey(Find(w, "kp_slide"), Pk_Right, 0);
         EXPECT_STREQ(PtTestText(Find(w, "kp_val")), "50.5");
         PtTestClick(Find(w, "kp_apply"));
       }, 1, 50.5},
      {"Home goes to the minimum", Info(0, 100, 1), 42,
       [](PtWidget_t* w) {
         PtTestKey(Find(w, "kp_slide"), Pk_Home, 0);
         EXPECT_STREQ(PtTestText(Find(w, "kp_val")), "0.0");
         EXPECT_EQ(PtGetLong(Find(w, "kp_slide"), Pt_ARG_GAUGE_VALUE), 0);
         PtTestKey(Find(w, "kp_slide"), Pk_End, 0);
         EXPECT_EQ(PtGetLong(Find(w, "kp_slide"), Pt_ARG_GAUGE_VALUE), 1000);
         PtTestKey(Find(w, "kp_slide"), Pk_Home, 0);
         PtTestClick(Find(w, "kp_apply"));
       }, 1, 0},
      {"minimum equal to maximum limits nothing", Info(0, 0, 0), 5,
       Typed("150\n"), 1, 150},
      {"number-pad keys", Info(-100, 100, 0), 0,
       [](PtWidget_t* w) {
         PtWidget_t* s = Find(w, "kp_slide");
         for (unsigned long k : {Pk_KP_0 + 4, (unsigned long)Pk_KP_Decimal, Pk_KP_0 + 2,
                                 (unsigned long)Pk_KP_Subtract})
           PtTestKey(s, k, 0);
         EXPECT_STREQ(PtTestText(Find(w, "kp_val")), "-4.2");
         PtTestKey(s, Pk_KP_Enter, 0);
       }, 1, -4.2},
      {"Backspace and Delete", Info(-100, 100, 0), 0,
       [](PtWidget_t* w) {
         PtWidget_t* s = Find(w, "kp_slide");
         for (unsigned long k : {(unsigned long)'1', (unsigned long)'2', (unsigned long)Pk_BackSpace})
           PtTestKey(s, k, 0);
         EXPECT_STREQ(PtTestText(Find(w, "kp_val")), "1");
         PtTestKey(s, Pk_Delete, 0);
         PtTestKey(s, '3', 0);
         PtTestKey(s, Pk_Return, 0);
       }, 1, 3},
      {"Cancel", Info(-100, 100, 0), 8,
       [](PtWidget_t* w) {
         PtTestClick(Find(w, "kp_5"));
         PtTestClick(Find(w, "kp_cancel"));
       }, 0, 8},
      {"Escape", Info(-100, 100, 0), 8,
       [](PtWidget_t* w) {
         PtTestClick(Find(w, "kp_5"));
         PtTestKey(Find(w, "kp_5"), Pk_Escape, 0);
         EXPECT_FALSE(PtWidgetIsAlive(w));  // at once, not by the guard's close
       }, 0, 8},
      {"Escape while typing", Info(-100, 100, 0), 8,
       [](PtWidget_t* w) {
         Typed("55")(w);
         PtTestKey(Find(w, "kp_val"), Pk_Escape, 0);
         EXPECT_FALSE(PtWidgetIsAlive(w));
       }, 0, 8},
      {"window closed", Info(-100, 100, 0), 8,
       [](PtWidget_t* w) {
         PtTestClick(Find(w, "kp_5"));
         PtTestWindowClose(w);
       }, 0, 8},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    double value = c.start;
    int r = Answered("Qvnum_keyp_window", c.act, [&] {
      return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, &c.info);
    });
    EXPECT_EQ(r, c.result);
    EXPECT_DOUBLE_EQ(value, c.value);
    EXPECT_TRUE(ParentFree());
  }
}

// The text of every message box shown; each is answered with its button.
std::vector<std::string> gTold;
int AnswerBoxes(void*, unsigned) {
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message || !PtTestIsVisible(message)) return Pt_CONTINUE;
  ApSetName(message, "");  // answered: a box that is not yet gone at the next tick is not told again
  gTold.push_back(PtTestText(message));
  PtTestClick(PtTestFind(PtGetWindow(message), "btn1"));
  return Pt_CONTINUE;
}

// A text the box cannot take whole as one finite number, or an emptied box, is refused in
// words: the dialog stays open with the operator's text and the value as it was, whether the
// text is taken by Enter, by leaving the box or by Apply; a number typed then is applied.
TEST_F(QvKeypadTest, ValueBoxRefusesWhatItCannotTakeWhole) {
  struct Case {
    const char* text;
    KeypadInfo info;
    const char* how;  // "\n" Enter in the box, "apply" the Apply button, "ent" the Enter key
  } cases[] = {
      {"nan", Info(-100, 100, 1), "\n"},
      {"NaN", Info(0, 0, 0), "apply"},
      {"inf", Info(0, 0, 0), "\n"},
      {"-infinity", Info(5, 5, 0), "ent"},
      {"1e999", Info(0, 0, 0), "\n"},
      {"-1234.567890123", Info(-1e6, 1e6, 3), "\n"},
      {"-1234.567890123", Info(-1e6, 1e6, 3), "apply"},
      {"3,5x", Info(-100, 100, 1), "apply"},
      {"12abc", Info(0, 0, 0), "ent"},
      {"-", Info(-100, 100, 0), "\n"},
      // An emptied box is no 0 (past the limits 10..100), nor any value without limits.
      {"", Info(10, 100, 0), "\n"},
      {"", Info(10, 100, 0), "apply"},
      {"", Info(10, 100, 0), "ent"},
      {"", Info(0, 0, 0), "\n"},
  };
  unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.how);
    gTold.clear();
    double value = 8;
    bool open = false;
    std::string kept, slider_after;
    long slider = -1, slider_before = -2;
    int r = Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
      PtWidget_t* box = Find(w, "kp_val");
      slider_before = PtGetLong(Find(w, "kp_slide"), Pt_ARG_GAUGE_VALUE);
      PtSetResource(box, Pt_ARG_TEXT_STRING, "", 0);
      if (!strcmp(c.how, "\n")) {
        PtTestType(box, (std::string(c.text) + "\n").c_str());
      } else {
        PtTestType(box, c.text);
        PtTestClick(Find(w, !strcmp(c.how, "apply") ? "kp_apply" : "kp_ent"));
      }
      open = PtTestIsVisible(w);
      kept = PtTestText(box);
      slider = PtGetLong(Find(w, "kp_slide"), Pt_ARG_GAUGE_VALUE);
      if (!open) return;
      PtSetResource(box, Pt_ARG_TEXT_STRING, "", 0);
      PtTestType(box, "40\n");
    }, [&] { return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, &c.info); });
    EXPECT_TRUE(open);
    EXPECT_EQ(kept, c.text);
    EXPECT_EQ(slider, slider_before);
    EXPECT_EQ(r, 1);
    EXPECT_DOUBLE_EQ(value, 40);
    // Told once, naming the text refused.
    EXPECT_EQ(gTold.size(), 1u);
    if (!gTold.empty()) EXPECT_NE(gTold[0].find(c.text), std::string::npos) << gTold[0];
  }
  PtAppRemoveTimer(answer);
}

// An emptied value box, left, is an empty entry: the next key starts a new number from it,
// whatever the box showed before (the keys going on, the slider, a limit, a value taken from
// the box). Apply on it is refused in words, and a limit chosen then is shown.
TEST_F(QvKeypadTest, AnEmptiedBoxLeftIsAnEmptyEntry) {
  struct Case {
    const char* name;
    int options;
    std::function<void(PtWidget_t*)> before;
  } cases[] = {
      {"keys going on", KEYPAD_CONTINUE, [](PtWidget_t*) {}},
      {"slider", 0, [](PtWidget_t* w) { PtTestKey(Find(w, "kp_slide"), Pk_Right, 0); }},
      {"maximum", 0, [](PtWidget_t* w) { PtTestClick(Find(w, "kp_max")); }},
      {"taken from the box", 0, [](PtWidget_t* w) {
         Typed("30")(w);
         PtTestKey(Find(w, "kp_val"), Pk_Tab, 0);
       }},
  };
  unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  // The operator empties the box (all of it selected, then Backspace) and leaves it.
  auto empty_and_leave = [](PtWidget_t* w) {
    PtWidget_t* box = Find(w, "kp_val");
    PtTestClick(box);
    PtTestKey(box, 'a', Pk_KM_Ctrl);
    PtTestKey(box, Pk_BackSpace, 0);
    PtTestKey(box, Pk_Tab, 0);
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    gTold.clear();
    KeypadInfo info = Info(-100, 100, 2, c.options);
    double value = 12.5;
    std::string emptied, after_apply, after_key, after_max;
    bool open_after_apply = false;
    int r = Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
      c.before(w);
      empty_and_leave(w);
      emptied = PtTestText(Find(w, "kp_val"));
      PtTestClick(Find(w, "kp_apply"));
      open_after_apply = PtTestIsVisible(w);
      after_apply = PtTestText(Find(w, "kp_val"));
      PtTestClick(Find(w, "kp_7"));
      after_key = PtTestText(Find(w, "kp_val"));
      PtTestClick(Find(w, "kp_apply"));
    }, [&] { return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, &info); });
    EXPECT_EQ(emptied, "");
    EXPECT_TRUE(open_after_apply);
    EXPECT_EQ(after_apply, "");
    EXPECT_EQ(gTold.size(), 1u);  // Apply on the emptied box
    EXPECT_EQ(after_key, "7");
    EXPECT_EQ(r, 1);
    EXPECT_DOUBLE_EQ(value, 7);
  }
  // The limit the value stood at, chosen after the box was emptied, is shown again.
  KeypadInfo info = Info(-100, 100, 2);
  double value = 100;
  std::string shown;
  int r = Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
    empty_and_leave(w);
    PtTestClick(Find(w, "kp_max"));
    shown = PtTestText(Find(w, "kp_val"));
    PtTestClick(Find(w, "kp_apply"));
  }, [&] { return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, &info); });
  EXPECT_EQ(shown, "100.00");
  EXPECT_EQ(r, 1);
  EXPECT_DOUBLE_EQ(value, 100);
  PtAppRemoveTimer(answer);
}

// A value the decimals round opens rounded to them, as short as the value box takes back:
// Enter in the box on the text shown applies the value shown, and the keys go on from the
// text. It showed all 17 digits ("30.134310134310134"), which Enter in the box refused as too
// long and the keys could not go on from.
TEST_F(QvKeypadTest, ARoundedValueOpensAsTheBoxTakesIt) {
  struct Case {
    const char* name;
    double start;
    int decimals, options;
    const char* key;  // a key pressed, else Enter in the box
    const char* shown;
    const char* after;
    double applied;
  } cases[] = {
      {"Enter in the box", 1234.0 / 4095 * 100, 2, 0, nullptr, "30.13", "30.13", 30.13},
      {"keys going on", 1234.0 / 4095 * 100, 2, KEYPAD_CONTINUE, "kp_7", "30.13", "30.137",
       30.137},
      {"wider than the box", 123456789012.345, 3, 0, nullptr, "123456789012.3", "123456789012.3",
       123456789012.3},
  };
  unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gTold.clear();
    KeypadInfo info = Info(-1e12, 1e12, c.decimals, c.options);
    double value = c.start;
    std::string shown, after;
    int r = Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
      PtWidget_t* box = Find(w, "kp_val");
      shown = PtTestText(box);
      if (c.key) {
        PtTestClick(Find(w, c.key));
        after = PtTestText(box);
        PtTestClick(Find(w, "kp_apply"));
      } else {
        PtTestClick(box);
        after = PtTestText(box);
        PtTestKey(box, Pk_Return, 0);
      }
      if (PtTestIsVisible(w)) PtTestClick(Find(w, "kp_cancel"));
    }, [&] { return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, &info); });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(r, 1);
    EXPECT_DOUBLE_EQ(value, c.applied);
    EXPECT_EQ(PtTestJoin(gTold), "");
  }
  PtAppRemoveTimer(answer);
}

// What is applied is what the box shows: the value opened rounded to the decimals shown, applied
// untouched, is the number shown (12.346 shown "12.35" is 12.35; 100.004 shown "100.00" is within
// the limit 100 it reads); a text the operator types is read as typed, though it reads as the
// text shown. Whether the operator typed is told by the box's edits, not by its text: a text
// typed equal to the one shown, or typed on and deleted back to it, was taken for no typing and
// applied 12.346, and 100.004 untouched was refused as "100.00" past 100. A text past the limits
// is refused in words and kept, when the box is left first too; the slider or a limit chosen
// after typing shows the value applied (a limit's every digit, more than the box takes back from
// typing, too); a decimal comma is the point.
TEST_F(QvKeypadTest, WhatIsAppliedIsWhatTheBoxShowsOrTheOperatorTyped) {
  const auto leave = [](const char* text) {
    return [text](PtWidget_t* w) {
      Typed(text)(w);
      PtTestKey(Find(w, "kp_val"), Pk_Tab, 0);
    };
  };
  struct Case {
    const char* name;
    double start;
    std::function<void(PtWidget_t*)> act;  // before Apply
    const char* box;  // the box before Apply (and after it, when refused)
    bool applied;
    double value;
    double maximum = 100;
  } cases[] = {
      {"opened", 12.346, [](PtWidget_t*) {}, "12.35", true, 12.35},
      {"opened past the limit, shown within it", 100.004, [](PtWidget_t*) {}, "100.00", true, 100},
      {"the text shown typed again", 12.346, Typed("12.35"), "12.35", true, 12.35},
      {"typed on, deleted back to the text shown", 12.346, [](PtWidget_t* w) {
         PtWidget_t* box = Find(w, "kp_val");
         PtTestType(box, "9");
         PtTestKey(box, Pk_BackSpace, 0);
       }, "12.35", true, 12.35},
      {"typed, then the slider", 12.346, [](PtWidget_t* w) {
         Typed("30")(w);
         PtTestKey(Find(w, "kp_slide"), Pk_Right, 0);
       }, "12.36", true, 12.36},
      {"typed past the limit, then a maximum wider than the box takes back", 12.346,
       [](PtWidget_t* w) {
         Typed("1500")(w);
         PtTestClick(Find(w, "kp_max"));
       }, "1234.567890123456", true, 1234.567890123456, 1234.567890123456},
      {"150 typed", 12.346, Typed("150"), "150", false, 0},
      {"100,5 typed, the box left", 12.346, leave("100,5"), "100,5", false, 0},
      {"62,5 typed, the box left", 12.346, leave("62,5"), "62,5", true, 62.5},
  };
  unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    gTold.clear();
    KeypadInfo info = Info(0, c.maximum, 2);
    double value = c.start;
    bool open = false;
    std::string before, kept;
    int r = Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
      c.act(w);
      before = PtTestText(Find(w, "kp_val"));
      PtTestClick(Find(w, "kp_apply"));
      open = PtTestIsVisible(w);
      if (!open) return;
      kept = PtTestText(Find(w, "kp_val"));
      PtTestClick(Find(w, "kp_cancel"));
    }, [&] { return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, &info); });
    EXPECT_EQ(before, c.box);
    EXPECT_EQ(open, !c.applied);
    EXPECT_EQ(r, c.applied ? 1 : 0);
    EXPECT_DOUBLE_EQ(value, c.applied ? c.value : c.start);
    if (c.applied) {
      EXPECT_EQ(PtTestJoin(gTold), "");
      continue;
    }
    // Refused in words naming the text typed, which stays in the box.
    EXPECT_EQ(kept, c.box);
    EXPECT_EQ(gTold.size(), 1u);
    if (!gTold.empty()) {
      EXPECT_NE(gTold[0].find(c.box), std::string::npos) << gTold[0];
    }
  }
  PtAppRemoveTimer(answer);
}

// A value the slider gives is shown with the digits it is applied with, though the caller shows
// fewer decimals than the slider steps by (a whole-number point on a keypad of one decimal: the
// box read "0" for 0.1 to 0.4 and "1" for 0.6, and Apply wrote what it did not show).
TEST_F(QvKeypadTest, TheSlidersValueIsShownAsItIsApplied) {
  KeypadInfo info = Info(0, 100, 1);
  for (int steps : {4, 6}) {
    SCOPED_TRACE(steps);
    double value = 0;
    std::string shown;
    int r = Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
      for (int i = 0; i < steps; ++i) PtTestKey(Find(w, "kp_slide"), Pk_Right, 0);
      shown = PtTestText(Find(w, "kp_val"));
      PtTestClick(Find(w, "kp_apply"));
    }, [&] {
      return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, &info, 0);
    });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(shown, steps == 4 ? "0.4" : "0.6");
    EXPECT_DOUBLE_EQ(value, steps / 10.0);
  }
}

// A value on one of the slider's steps opens with the slider on that step, though the value
// times the steps per unit is a hair below it in binary (0.29 opened at 0.28, and one step right
// showed 0.29 again).
TEST_F(QvKeypadTest, AValueOnAStepOpensTheSliderOnIt) {
  KeypadInfo info = Info(0, 100, 2);
  for (double start : {0.29, 0.57, 1.13}) {
    SCOPED_TRACE(start);
    double value = start;
    long at = -1;
    std::string after;
    Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
      at = PtGetLong(Find(w, "kp_slide"), Pt_ARG_GAUGE_VALUE);
      PtTestKey(Find(w, "kp_slide"), Pk_Right, 0);
      after = PtTestText(Find(w, "kp_val"));
      PtTestClick(Find(w, "kp_apply"));
    }, [&] {
      return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, &info, 0);
    });
    EXPECT_EQ(at, std::lround(start * 100));
    char next[16];
    snprintf(next, sizeof next, "%.2f", (std::lround(start * 100) + 1) / 100.0);
    EXPECT_EQ(after, next);
  }
}

// The keys go on from the value shown, not from the zeros that fill its decimals: "12.50" and 7
// is 12.57, "12.00" and point, 5 is 12.5, a jump to the limit 0 shown "0.0" and 5 is 5 (they
// gave 12.507, 12.005 and 0.05). Delete takes the last character shown.
TEST_F(QvKeypadTest, TheKeysGoOnFromTheValueNotItsFillingZeros) {
  struct Case {
    double start;
    KeypadInfo info;
    std::vector<const char*> keys;
    const char* shown;  // before the keys
    const char* after;
    double applied;
  };
  const KeypadInfo going_on = Info(-1000, 1000, 2, KEYPAD_CONTINUE);
  const Case cases[] = {
      {12.5, going_on, {"kp_7"}, "12.50", "12.57", 12.57},
      {12, going_on, {"kp_pt", "kp_5"}, "12.00", "12.5", 12.5},
      {12.5, going_on, {"kp_bs"}, "12.50", "12.5", 12.5},
      {42, Info(0, 100, 1), {"kp_min", "kp_5"}, "42.0", "5", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shown) + " " + c.keys.back());
    double value = c.start;
    std::string shown, after;
    int r = Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
      shown = PtTestText(Find(w, "kp_val"));
      for (const char* key : c.keys) PtTestClick(Find(w, key));
      after = PtTestText(Find(w, "kp_val"));
      PtTestClick(Find(w, "kp_apply"));
    }, [&] { return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, &c.info); });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(r, 1);
    EXPECT_DOUBLE_EQ(value, c.applied);
  }
}

// A number typed with a decimal comma is the number the operator meant, taken whole by Enter,
// by Apply or by the Enter key, whatever the machine's locale.
TEST_F(QvKeypadTest, ValueBoxTakesADecimalCommaAsMeant) {
  struct Case {
    const char* text;
    const char* how;
    double applied;
  } cases[] = {
      {"3,5", "\n", 3.5}, {"-0,25", "apply", -0.25}, {"1,5e1", "ent", 15}, {"2.75", "\n", 2.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.how);
    double value = 8;
    KeypadInfo info = Info(-100, 100, 2, KEYPAD_CONTINUE);
    int r = Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
      PtWidget_t* box = Find(w, "kp_val");
      PtSetResource(box, Pt_ARG_TEXT_STRING, "", 0);
      if (!strcmp(c.how, "\n")) {
        PtTestType(box, (std::string(c.text) + "\n").c_str());
      } else {
        PtTestType(box, c.text);
        PtTestClick(Find(w, !strcmp(c.how, "apply") ? "kp_apply" : "kp_ent"));
      }
    }, [&] { return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, &info); });
    EXPECT_EQ(r, 1);
    EXPECT_DOUBLE_EQ(value, c.applied);
  }
}

// The keys of the keyboard reach the keypad as it opens: a decimal comma typed on the main
// keys or on a Russian layout's number pad is the point, never dropped ("62,5" is 62.5).
TEST_F(QvKeypadTest, ADecimalCommaTypedKeyByKeyIsThePoint) {
  unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  for (unsigned long comma : {(unsigned long)',', (unsigned long)Pk_KP_Separator}) {
    SCOPED_TRACE(comma);
    gTold.clear();
    KeypadInfo info = Info(40, 110, 1);
    double value = 80;
    std::string shown;
    int r = Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
      // The keyboard is where the keypad puts it as it opens (on a loaded machine, a moment later).
      PtWidget_t* focus = nullptr;
      EXPECT_TRUE(PtTestWaitUntil([&] { return (focus = PtContainerFindFocus(w)) != nullptr; }, 10000));
      for (unsigned long k : {(unsigned long)'6', (unsigned long)'2', comma, (unsigned long)'5'})
        PtTestKey(focus, k, 0);
      shown = PtTestText(Find(w, "kp_val"));
      PtTestKey(focus, Pk_Return, 0);
    }, [&] { return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, &info); });
    EXPECT_EQ(shown, "62.5");
    EXPECT_EQ(r, 1);
    EXPECT_DOUBLE_EQ(value, 62.5);
    EXPECT_EQ(gTold.size(), 0u);
  }
  PtAppRemoveTimer(answer);
}

// A value past the limits, typed in the box, by the keyboard or by the keys, is refused in
// words: the keypad stays open with the typing as it was, and nothing is applied at a limit.
TEST_F(QvKeypadTest, AValuePastTheLimitsIsRefusedInWordsAndTheTypingKept) {
  struct Case {
    const char* name;
    std::function<void(PtWidget_t*)> type;
    const char* kept;
    const char* value;  // as the message names it
  } cases[] = {
      {"150 typed in the box", Typed("150\n"), "150", "150"},
      {"-0,5 typed in the box, then Apply", [](PtWidget_t* w) {
         Typed("-0,5")(w);
         PtTestClick(Find(w, "kp_apply"));
       }, "-0,5", "-0,5"},
      {"keys", [](PtWidget_t* w) {
         for (const char* k : {"kp_9", "kp_9", "kp_9"}) PtTestClick(Find(w, k));
         PtTestClick(Find(w, "kp_ent"));
       }, "999", "999"},
      {"the keyboard", [](PtWidget_t* w) {
         PtWidget_t* focus = nullptr;
         EXPECT_TRUE(PtTestWaitUntil([&] { return (focus = PtContainerFindFocus(w)) != nullptr; }, 10000));
         for (unsigned long k : {(unsigned long)'6', (unsigned long)'2', (unsigned long)'5', (unsigned long)Pk_Return})
           PtTestKey(focus, k, 0);
       }, "625", "625"},
  };
  unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    gTold.clear();
    KeypadInfo info = Info(0, 100, 1);
    double value = 5;
    bool open = false;
    std::string kept;
    int r = Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
      c.type(w);
      open = PtTestIsVisible(w);
      kept = PtTestText(Find(w, "kp_val"));
      PtTestClick(Find(w, "kp_cancel"));
    }, [&] { return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, &info); });
    EXPECT_TRUE(open);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(r, 0);
    EXPECT_DOUBLE_EQ(value, 5);
    ASSERT_EQ(gTold.size(), 1u);
    // The words, with the value typed and the limits.
    EXPECT_NE(gTold[0].find(c.value), std::string::npos) << gTold[0];
    EXPECT_NE(gTold[0].find("0.0"), std::string::npos) << gTold[0];
    EXPECT_NE(gTold[0].find("100.0"), std::string::npos) << gTold[0];
  }
  PtAppRemoveTimer(answer);
}

// The limits are told with every digit they have, where the keypad's decimals would round them
// (0.5 to 9.5 with no decimals read "0 to 10", and 10 seemed within them).
TEST_F(QvKeypadTest, TheLimitsAreToldWithTheirDigits) {
  struct Case {
    KeypadInfo info;
    const char* typed;
    const char* low;
    const char* high;
  } cases[] = {
      {Info(0.5, 9.5, 0), "10\n", "0.5", "9.5"},
      {Info(-0.125, 2.25, 1), "3\n", "-0.125", "2.25"},
      {Info(0, 100, 1), "150\n", "0.0", "100.0"},
  };
  unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    gTold.clear();
    KeypadInfo info = c.info;
    double value = 1;
    Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
      Typed(c.typed)(w);
      PtTestClick(Find(w, "kp_cancel"));
    }, [&] { return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, &info); });
    ASSERT_EQ(gTold.size(), 1u);
    const std::string low = std::string(" ") + c.low + " ", high = std::string(" ") + c.high;
    EXPECT_NE(gTold[0].find(low), std::string::npos) << gTold[0];
    EXPECT_NE(gTold[0].find(high), std::string::npos) << gTold[0];
    // The limit buttons read the same, and a jump to the maximum shows the value it applies.
    const double maximum = c.info.maximum;  // copied out of the packed layout
    Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
      EXPECT_STREQ(PtTestText(Find(w, "kp_min")), c.low);
      EXPECT_STREQ(PtTestText(Find(w, "kp_max")), c.high);
      PtTestClick(Find(w, "kp_max"));
      EXPECT_EQ(std::strtod(PtTestText(Find(w, "kp_val")), nullptr), maximum);
      // A key after the jump edits the text shown: Backspace takes its last character.
      const std::string shown = PtTestText(Find(w, "kp_val"));
      PtTestKey(Find(w, "kp_slide"), Pk_BackSpace, 0);
      EXPECT_EQ(PtTestText(Find(w, "kp_val")), shown.substr(0, shown.size() - 1));
      PtTestClick(Find(w, "kp_max"));
      PtTestClick(Find(w, "kp_apply"));
    }, [&] { return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, &info); });
    EXPECT_EQ(value, maximum);
  }
  PtAppRemoveTimer(answer);
}

// A limit shown in exponent form after a jump is not typed on: digits added to "1e+20" made
// "1e+2000", read as 0, and 0 was applied though the box showed no such value.
TEST_F(QvKeypadTest, ALimitInExponentFormIsNotTypedOn) {
  KeypadInfo info = Info(-1e20, 1e20, 0);
  double value = 5;
  unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  std::string shown;
  Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
    PtTestClick(Find(w, "kp_max"));
    PtTestKey(Find(w, "kp_slide"), '0', 0);
    PtTestKey(Find(w, "kp_slide"), '0', 0);
    shown = PtTestText(Find(w, "kp_val"));
    PtTestClick(Find(w, "kp_apply"));
  }, [&] { return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, &info); });
  PtAppRemoveTimer(answer);
  EXPECT_EQ(value, std::strtod(shown.c_str(), nullptr)) << shown;  // what is applied is shown
}

// A value the keypad's 15 characters cannot hold as a plain number (a limit or a starting value
// in exponent form or wider, a number typed in the box with an exponent) is shown whole, and
// the key after it acts on that value: the sign turns the value shown, any other key starts a
// new entry the box shows. The keys once went on from a cut copy of the text (1e+20 and ± gave
// -1, 5 gave 15) or added digits to the exponent (1e5 and 4, 2 showed 1e542 and applied 0), and
// went on from a value that is no number (nan and 5 showed "nan5" and applied 0).
TEST_F(QvKeypadTest, TheKeyAfterAWholeValueActsOnTheValueShown) {
  struct Case {
    const char* name;
    KeypadInfo info;
    double start;
    std::function<void(PtWidget_t*)> before;  // what put the value in the box
    std::vector<const char*> keys;
    const char* shown;  // the box after the keys
    double applied;
  };
  const KeypadInfo huge = Info(-1e20, 1e20, 0), wide = Info(-1e16, 1234567890123456, 0),
                   open = Info(0, 0, 0), going_on = Info(0, 0, 0, KEYPAD_CONTINUE),
                   box = Info(-1e6, 1e6, 0);
  const auto typed_1e5 = [](PtWidget_t* w) {
    Typed("1e5")(w);
    PtTestKey(Find(w, "kp_val"), Pk_Tab, 0);
  };
  const Case cases[] = {
      {"maximum 1e20, 5", huge, 5, nullptr, {"kp_max", "kp_5"}, "5", 5},
      {"maximum 1e20, sign", huge, 5, nullptr, {"kp_max", "kp_sign"}, "-1e+20", -1e20},
      {"minimum -1e20, sign", huge, 5, nullptr, {"kp_min", "kp_sign"}, "1e+20", 1e20},
      {"maximum 1e20, sign twice, 7", huge, 5, nullptr, {"kp_max", "kp_sign", "kp_sign", "kp_7"},
       "7", 7},
      {"maximum 1e20, point, 5", huge, 5, nullptr, {"kp_max", "kp_pt", "kp_5"}, ".5", 0.5},
      {"maximum 1e20, delete", huge, 5, nullptr, {"kp_max", "kp_bs"}, "0", 0},
      {"16-digit maximum, 7", wide, 5, nullptr, {"kp_max", "kp_7"}, "7", 7},
      {"16-digit maximum, sign", wide, 5, nullptr, {"kp_max", "kp_sign"}, "-1234567890123456",
       -1234567890123456},
      {"opened at 1e20", open, 1e20, nullptr, {}, "1e+20", 1e20},
      {"opened at 1e20 going on, 5", going_on, 1e20, nullptr, {"kp_5"}, "5", 5},
      {"opened at -1e20 going on, sign", going_on, -1e20, nullptr, {"kp_sign"}, "1e+20", 1e20},
      {"opened at nan going on, 5", going_on, std::nan(""), nullptr, {"kp_5"}, "5", 5},
      {"opened at inf going on, 5", going_on, HUGE_VAL, nullptr, {"kp_5"}, "5", 5},
      {"opened at -inf going on, point, 5", going_on, -HUGE_VAL, nullptr, {"kp_pt", "kp_5"}, ".5",
       0.5},
      {"1e5 typed, 4, 2", box, 5, typed_1e5, {"kp_4", "kp_2"}, "42", 42},
      {"1e5 typed, sign", box, 5, typed_1e5, {"kp_sign"}, "-1e5", -1e5},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    double value = c.start;
    std::string shown;
    int r = Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
      if (c.before) c.before(w);
      for (const char* key : c.keys) PtTestClick(Find(w, key));
      shown = PtTestText(Find(w, "kp_val"));
      PtTestClick(Find(w, "kp_apply"));
    }, [&] {
      return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, &c.info);
    });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(value, c.applied);
    EXPECT_EQ(value, std::strtod(shown.c_str(), nullptr)) << "the value applied is the one shown";
  }
}

// A value that is not a finite number is never applied: a starting value that is not keeps
// the dialog open until the operator enters one, and a limit that is not is never jumped to.
TEST_F(QvKeypadTest, NoValueThatIsNotAFiniteNumberIsApplied) {
  struct Case {
    const char* name;
    double start;
    KeypadInfo info;
    const char* jump;  // a limit button pressed first, or nullptr
    bool open;         // the dialog still open after Apply
    double value;
  } cases[] = {
      {"not a number to start", std::nan(""), Info(-100, 100, 0), nullptr, true, 3},
      {"infinite to start, no limits", HUGE_VAL, Info(0, 0, 0), nullptr, true, 3},
      {"an infinite maximum", 1, Info(-100, HUGE_VAL, 0), "kp_max", false, 1},
      {"a minimum not a number", 1, Info(std::nan(""), 100, 0), "kp_min", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double value = c.start;
    bool open = false;
    int r = Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
      if (c.jump) PtTestClick(Find(w, c.jump));
      PtTestClick(Find(w, "kp_apply"));
      open = PtTestIsVisible(w);
      if (!open) return;
      PtTestClick(Find(w, "kp_3"));
      PtTestClick(Find(w, "kp_apply"));
    }, [&] { return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, &c.info); });
    EXPECT_EQ(open, c.open);
    EXPECT_EQ(r, 1);
    EXPECT_DOUBLE_EQ(value, c.value);
  }
}

// A parent blocked before the dialog (by a dialog or a wait of its own that still runs) stays
// blocked when the dialog closes, with its own cursor back.
TEST_F(QvKeypadTest, AParentBlockedBeforeStaysBlocked) {
  const unsigned short own = QvBlockWidget(parent_, Ph_CURSOR_LONG_WAIT);
  for (const char* button : {"kp_apply", "kp_cancel", ""}) {
    SCOPED_TRACE(button);
    double value = 1;
    bool blocked_meanwhile = false;
    Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
      blocked_meanwhile = ParentBlocked();
      if (*button) PtTestClick(Find(w, button));
      else PtTestWindowClose(w);
    }, [&] { return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, nullptr); });
    EXPECT_TRUE(blocked_meanwhile);
    EXPECT_TRUE(PtGetLong(parent_, Pt_ARG_FLAGS) & Pt_BLOCKED);
    EXPECT_EQ(PtGetLong(parent_, Pt_ARG_CURSOR_TYPE), Ph_CURSOR_LONG_WAIT);
  }
  QvUnblockWidget(parent_, own);
  EXPECT_TRUE(ParentFree());
}

TEST_F(QvKeypadTest, BigKeypadDefaultsAndMissingPicture) {
  KeypadInfo info = Info(-5, 5, 0, KEYPAD_BIG);
  double value = 2;
  std::string units;
  int r = Answered("QvBnum_keyp_window", [&](PtWidget_t* w) {
    units = PtTestText(Find(w, "Bkp_unit"));
    PtTestClick(Find(w, "Bkp_4"));
    PtTestClick(Find(w, "Bkp_ent"));
  }, [&] { return Qvdisp_num_keyp_dial(parent_, nullptr, "Title", nullptr, &value, "m3", &info); });
  EXPECT_EQ(r, 1);
  EXPECT_DOUBLE_EQ(value, 4);
  EXPECT_EQ(units, "m3");
  // Without parameters: -10000..10000, no decimals, no units label.
  value = 0;
  bool no_units = false;
  long maximum = 0;
  r = Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
    no_units = Find(w, "kp_unit") == nullptr;
    maximum = PtGetLong(Find(w, "kp_slide"), Pt_ARG_GAUGE_MAXIMUM);
    Typed("-10000\n")(w);
  }, [&] { return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, "", nullptr); });
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(no_units);
  EXPECT_EQ(maximum, 10000);
  EXPECT_DOUBLE_EQ(value, -10000);
  // No picture: -1 and the parent left alone.
  EXPECT_EQ(Qvdisp_num_keyp_dial(parent_, "none.wgtd", nullptr, nullptr, &value, nullptr, nullptr), -1);
  EXPECT_TRUE(ParentFree());
}

}  // namespace

// Keys that edit a text edit what the operator types in the value box: Backspace and Delete
// take a character, Home and End move the caret, the number pad's keys type; none of them
// puts the keypad's own text or a limit in place of the typing.
TEST_F(QvKeypadTest, EditingKeysEditTheTypedValue) {
  struct Case {
    std::vector<unsigned long> keys;
    const char* shown;
    double applied;
  } cases[] = {
      {{Pk_BackSpace}, "1", 1},
      {{Pk_Home, Pk_Delete}, "2", 2},
      {{Pk_Home, '-'}, "-12", -12},
      {{Pk_End, Pk_KP_0 + 3, Pk_KP_Decimal, Pk_KP_0 + 5}, "123.5", 123.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    KeypadInfo info = Info(-1000, 1000, 0);
    double value = 5;
    std::string shown;
    int r = Answered("Qvnum_keyp_window", [&](PtWidget_t* w) {
      PtWidget_t* box = Find(w, "kp_val");
      PtSetResource(box, Pt_ARG_TEXT_STRING, "", 0);
      PtTestType(box, "12");
      for (unsigned long k : c.keys) PtTestKey(box, k, 0);
      shown = PtTestText(box);
      PtTestKey(box, Pk_Return, 0);
    }, [&] { return Qvdisp_num_keyp_dial(parent_, nullptr, nullptr, nullptr, &value, nullptr, &info); });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(r, 1);
    EXPECT_DOUBLE_EQ(value, c.applied);
  }
}
