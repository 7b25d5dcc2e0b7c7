// The typed-is-saved walk: every field of a small form typed into as the operator does, the
// form's values kept as a program keeps them, a second form opened from them and compared.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"

namespace {

// What the "program" keeps of the form: texts and choices as text, numbers as numbers.
struct Record {
  std::map<std::string, std::string> text;
  std::map<std::string, double> number;
  size_t cut = 0;  // a faulty program keeps at most this many bytes of a text (0: all)
  bool growing = false;  // a faulty program keeps a text only when it grew (hears no deletion)
};

int KeepText(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  auto* r = static_cast<Record*>(data);
  std::string t = PtGetString(w, Pt_ARG_TEXT_STRING);
  if (r->cut) t = t.substr(0, r->cut);
  if (r->growing && t.size() <= r->text[ApName(w)].size()) return Pt_CONTINUE;
  r->text[ApName(w)] = t;
  return Pt_CONTINUE;
}
int KeepNumber(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  static_cast<Record*>(data)->number[ApName(w)] = PtGetDouble(w, Pt_ARG_NUMERIC_VALUE);
  return Pt_CONTINUE;
}
int KeepChoice(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  static_cast<Record*>(data)->text[ApName(w)] = static_cast<PtListCallback_t*>(info->cbdata)->item;
  return Pt_CONTINUE;
}
int KeepToggle(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  static_cast<Record*>(data)->number[ApName(w)] = (PtGetLong(w, Pt_ARG_FLAGS) & Pt_SET) ? 1 : 0;
  return Pt_CONTINUE;
}

class Harness : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(PtInit("harness_test"), 0); }
  void TearDown() override {
    for (PtWidget_t* w : windows_)
      if (PtWidgetIsAlive(w)) PtDestroyWidget(w);
    PtProcessPending();
  }
  // The form, its fields showing what the record holds; with the record's callbacks when
  // keep is given.
  PtWidget_t* Form(const Record& shown, Record* keep) {
    PhArea_t area{{40, 40}, {420, 360}};
    PtArg_t a[1];
    PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
    PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
    windows_.push_back(win);
    int y = 10;
    auto make = [&](PtWidgetClassRef_t cls, const char* name, int h = 24) {
      PhArea_t r{{10, (short)y}, {200, (unsigned short)h}};
      y += h + 6;
      PtSetArg(&a[0], Pt_ARG_AREA, &r, 0);
      PtWidget_t* w = PtCreateWidget(cls, win, 1, a);
      ApSetName(w, name);
      return w;
    };
    auto text_of = [&](const char* name) {
      auto it = shown.text.find(name);
      return it == shown.text.end() ? std::string() : it->second;
    };
    auto number_of = [&](const char* name) {
      auto it = shown.number.find(name);
      return it == shown.number.end() ? 0.0 : it->second;
    };
    PtWidget_t* name = make(PtText, "name");
    PtSetResource(name, Pt_ARG_MAX_LENGTH, 12L, 0);
    PtSetResource(name, Pt_ARG_TEXT_STRING, text_of("name").c_str(), 0);
    PtWidget_t* note = make(PtMultiText, "note", 50);
    PtSetResource(note, Pt_ARG_TEXT_STRING, text_of("note").c_str(), 0);
    PtWidget_t* count = make(PtNumericInteger, "count");
    PtSetResource(count, Pt_ARG_NUMERIC_MIN, -5L, 0);
    PtSetResource(count, Pt_ARG_NUMERIC_MAX, 500L, 0);
    PtSetResource(count, Pt_ARG_NUMERIC_VALUE, (long)number_of("count"), 0);
    PtWidget_t* factor = make(PtNumericFloat, "factor");
    const double lo = -10, hi = 10, v = number_of("factor");
    PtSetResource(factor, Pt_ARG_NUMERIC_PRECISION, 3L, 0);
    PtSetResource(factor, Pt_ARG_NUMERIC_MIN, &lo, 0);
    PtSetResource(factor, Pt_ARG_NUMERIC_MAX, &hi, 0);
    PtSetResource(factor, Pt_ARG_NUMERIC_VALUE, &v, 0);
    const char* units[] = {"кПа", "МПа", "бар"};
    PtWidget_t* unit = make(PtComboBox, "unit");
    PtListAddItems(unit, units, 3, 0);
    PtWidget_t* scale = make(PtList, "scale", 60);
    const char* scales[] = {"линейная", "логарифмическая"};
    PtListAddItems(scale, scales, 2, 0);
    for (PtWidget_t* list : {unit, scale}) {
      int pos = PtListItemPos(list, text_of(ApName(list)).c_str());
      if (pos > 0) PtListSelectPos(list, pos);
      if (pos > 0 && list == unit) PtSetResource(unit, Pt_ARG_CBOX_SEL_ITEM, (long)pos, 0);
    }
    PtWidget_t* alarm = make(PtToggleButton, "alarm");
    PtSetResource(alarm, Pt_ARG_TEXT_STRING, "Тревога", 0);
    if (number_of("alarm")) PtSetResource(alarm, Pt_ARG_FLAGS, Pt_SET, Pt_SET);
    PtWidget_t* fixed = make(PtText, "fixed");  // not editable: left alone
    PtSetResource(fixed, Pt_ARG_TEXT_FLAGS, 0L, Pt_EDITABLE);
    if (keep) {
      PtAddCallback(name, Pt_CB_ACTIVATE, KeepText, keep);
      PtAddCallback(note, Pt_CB_TEXT_CHANGED, KeepText, keep);
      PtAddCallback(count, Pt_CB_NUMERIC_CHANGED, KeepNumber, keep);
      PtAddCallback(factor, Pt_CB_ACTIVATE, KeepNumber, keep);
      PtAddCallback(unit, Pt_CB_SELECTION, KeepChoice, keep);
      PtAddCallback(scale, Pt_CB_SELECTION, KeepChoice, keep);
      PtAddCallback(alarm, Pt_CB_ACTIVATE, KeepToggle, keep);
    }
    PtRealizeWidget(win);
    PtTestWait(20);
    return win;
  }
  std::vector<PtWidget_t*> windows_;
};

// Every choice of value: the fields typed into as the operator does are kept, and a form
// opened from what was kept shows each field as typed.
// So too with each text edited in the middle once typed.
TEST_F(Harness, WhatIsTypedIsKeptAndShownAgain) {
  for (bool middle : {false, true})
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(choice) + (middle ? " edited in the middle" : ""));
    Record kept;
    PtWidget_t* form = Form(kept, &kept);
    PtTestFillOptions options;
    options.choice = choice;
    options.edit_in_middle = pass.edit_in_middle;
    options.edit_in_middle = middle;
    std::vector<PtTestField> typed = PtTestFillFields(form, options);
    std::vector<std::string> kinds;
    for (const PtTestField& f : typed) kinds.push_back(f.key + ":" + f.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"name:text", "note:multitext", "count:integer",
                                                "factor:real", "unit:combo", "scale:list",
                                                "alarm:toggle"}));
    EXPECT_TRUE(PtTestCompareFields(form, typed).empty()) << PtTestJoin(PtTestCompareFields(form, typed));
    PtWidget_t* again = Form(kept, nullptr);
    std::vector<std::string> wrong = PtTestCompareFields(again, typed);
    EXPECT_TRUE(wrong.empty()) << PtTestJoin(wrong);
    if (choice == PtTestMaximum && middle) {
      // Е and Д deleted, ж typed, Гж typed over with ы, ёЮ pasted: 12 characters again.
      EXPECT_EQ(typed[0].typed, "№АБВыёЮЁЖЗИЙ");
      EXPECT_EQ(kept.text["name"], "№АБВыёЮЁЖЗИЙ");
    }
    if (choice == PtTestMinimum && middle) EXPECT_EQ(typed[0].typed, "ыё");
    if (choice == PtTestMaximum && !middle) {
      EXPECT_EQ(typed[0].typed, "№АБВГДЕЁЖЗИЙ");  // the field's 12 characters
      EXPECT_EQ(typed[2].typed, "500");
      EXPECT_EQ(typed[3].typed, "10.000");
      EXPECT_EQ(typed[4].typed, "бар");
    }
    if (choice == PtTestMiddle) EXPECT_EQ(typed[3].typed, "0.123");
  }
}

// A program that keeps less than was typed is found, by the field's name.
TEST_F(Harness, AFieldKeptCutIsToldByItsName) {
  Record kept;
  kept.cut = 9;  // bytes: the number sign and three letters
  PtWidget_t* form = Form(kept, &kept);
  std::vector<PtTestField> typed = PtTestFillFields(form);
  std::vector<std::string> wrong = PtTestCompareFields(Form(kept, nullptr), typed);
  ASSERT_EQ(wrong.size(), 2u) << PtTestJoin(wrong);
  EXPECT_EQ(wrong[0].rfind("name (text): typed «№АБВГДЕЁЖЗИЙ», shows «№АБВ»", 0), 0u) << wrong[0];
  EXPECT_EQ(wrong[1].rfind("note (multitext)", 0), 0u) << wrong[1];
}

// A program that keeps what grows a text and misses what deletes from it is found by the
// edits in the middle (typed and left, each text is as long as the program kept it).
TEST_F(Harness, EditsInTheMiddleFindAFieldKeptWrong) {
  Record kept;
  kept.growing = true;
  PtWidget_t* form = Form(kept, &kept);
  PtTestFillOptions options;
  std::vector<std::string> wrong = PtTestCompareFields(Form(kept, nullptr), PtTestFillFields(form, options));
  EXPECT_TRUE(wrong.empty()) << PtTestJoin(wrong);
  kept = Record{};
  kept.growing = true;
  form = Form(kept, &kept);
  options.edit_in_middle = true;
  wrong = PtTestCompareFields(Form(kept, nullptr), PtTestFillFields(form, options));
  ASSERT_EQ(wrong.size(), 1u) << PtTestJoin(wrong);
  EXPECT_EQ(wrong[0].rfind("note (multitext)", 0), 0u) << wrong[0];
}

// A field that limits its text in bytes (a verify callback refusing a change past 20 bytes of
// UTF-8, where a Cyrillic letter takes two and "№" three) is typed as long as it takes in bytes,
// and half of that in the middle: typed 20 letters, it would keep 9 and be told as cut.
int TwentyBytes(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = static_cast<PtTextCallback_t*>(info->cbdata);
  if (cb->text && strlen(cb->text) > 20) cb->doit = 0;
  return Pt_CONTINUE;
}
TEST_F(Harness, AFieldLimitedInBytesIsTypedAsLongAsItTakes) {
  for (auto [choice, middle, expect] : std::vector<std::tuple<PtTestChoice, bool, std::string>>{
           {PtTestMaximum, false, "№АБВГДЕЁЖ"}, {PtTestMiddle, false, "№АБВ"}, {PtTestMinimum, false, "№А"},
           {PtTestMaximum, true, "№АыёЮДЕЁЖ"}, {PtTestMiddle, true, "ыёЮВ"}}) {
    SCOPED_TRACE(std::to_string(choice) + (middle ? " edited in the middle" : ""));
    Record kept;
    PtWidget_t* form = Form(kept, &kept);
    PtWidget_t* name = PtTestFind(form, "name");
    PtSetResource(name, Pt_ARG_MAX_LENGTH, 20L, 0);
    PtAddCallback(name, Pt_CB_MODIFY_VERIFY, TwentyBytes, nullptr);
    PtTestFillOptions options;
    options.choice = choice;
    options.edit_in_middle = middle;
    std::vector<PtTestField> typed = PtTestFillFields(form, options);
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(typed[0].typed, expect);
    EXPECT_EQ(kept.text["name"], expect);
    std::vector<std::string> wrong = PtTestCompareFields(Form(kept, nullptr), typed);
    EXPECT_TRUE(wrong.empty()) << PtTestJoin(wrong);
  }
}

// A field that refuses letters short of its length in bytes (20, refusing past 10) cuts what
// the program would keep: it is typed as long as its length and told as cut, by its name.
int TenBytes(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = static_cast<PtTextCallback_t*>(info->cbdata);
  if (cb->text && strlen(cb->text) > 10) cb->doit = 0;
  return Pt_CONTINUE;
}
TEST_F(Harness, AFieldRefusingShortOfItsLengthIsToldAsCut) {
  Record kept;
  PtWidget_t* form = Form(kept, &kept);
  PtWidget_t* name = PtTestFind(form, "name");
  PtSetResource(name, Pt_ARG_MAX_LENGTH, 20L, 0);
  PtAddCallback(name, Pt_CB_MODIFY_VERIFY, TenBytes, nullptr);
  std::vector<PtTestField> typed = PtTestFillFields(form);
  std::vector<std::string> wrong = PtTestCompareFields(form, typed);
  ASSERT_EQ(wrong.size(), 1u) << PtTestJoin(wrong);
  EXPECT_EQ(wrong[0].rfind("name (text): typed «№АБВГДЕЁЖЗИЙКЛМНОПРС», shows «№АБВ»", 0), 0u)
      << wrong[0];
}

// A callback on a reason no input raises for the widget's class is named; one the class
// raises is not.
TEST_F(Harness, CallbacksNoInputRaisesAreNamed) {
  PtWidget_t* win = Form(Record{}, nullptr);
  auto nothing = [](PtWidget_t*, void*, PtCallbackInfo_t*) -> int { return Pt_CONTINUE; };
  PtAddCallback(PtTestFind(win, "scale"), Pt_CB_ACTIVATE, nothing, nullptr);
  PtAddCallback(PtTestFind(win, "name"), Pt_CB_NUMERIC_CHANGED, nothing, nullptr);
  PtAddCallback(PtTestFind(win, "note"), Pt_CB_ACTIVATE, nothing, nullptr);
  PtAddCallback(PtTestFind(win, "count"), Pt_CB_ACTIVATE, nothing, nullptr);
  PtAddCallback(PtTestFind(win, "unit"), Pt_CB_SELECTION, nothing, nullptr);
  EXPECT_EQ(PtTestUnraisedCallbacks(win),
            (std::vector<std::string>{"name (PtText): Pt_CB_NUMERIC_CHANGED",
                                      "note (PtMultiText): Pt_CB_ACTIVATE",
                                      "scale (PtList): Pt_CB_ACTIVATE"}));
}

TEST_F(Harness, BytesDifferenceTellsWhere) {
  EXPECT_EQ(PtTestBytesDifference("abc", "abc"), "");
  EXPECT_EQ(PtTestBytesDifference("abc", "abd"), "sizes 3 and 3, first difference at byte 2 (0x63 / 0x64)");
  EXPECT_EQ(PtTestBytesDifference("ab", "abc"), "sizes 2 and 3, first difference at byte 2 (end / 0x63)");
  EXPECT_EQ(PtTestFileBytes("/nonexistent/file"), "");
}

}  // namespace

namespace {

int KeepFont(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  *static_cast<std::string*>(data) = PtGetString(w, Pt_ARG_FONT_NAME);
  return Pt_CONTINUE;
}

// A font selector takes the font's name typed into its box, as the operator types it, and shows
// the font it was given.
TEST(HarnessFontSelector, TakesTheNameTypedAndShowsTheFontGiven) {
  ASSERT_EQ(PtInit("harness_test"), 0);
  PhArea_t area{{40, 40}, {300, 200}};
  PtArg_t a[1];
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  PtSetArg(&a[0], Pt_ARG_FONT_NAME, "helv12", 0);
  PtWidget_t* sel = PtCreateWidget(PtFontSel, win, 1, a);
  std::string kept;
  PtAddCallback(sel, Pt_CB_FONT_MODIFY, KeepFont, &kept);
  PtRealizeWidget(win);
  EXPECT_STREQ(PtTestText(sel), "helv12");
  PtTestClick(sel);
  PtTestKey(sel, 'a', Pk_KM_Ctrl);
  PtTestType(sel, "TextFont14");
  EXPECT_EQ(kept, "TextFont14");
  EXPECT_STREQ(PtTestText(sel), "TextFont14");
  PtDestroyWidget(win);
  PtProcessPending();
}

}  // namespace
