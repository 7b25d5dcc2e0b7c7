// List widgets filled from dialog lists and arrays, the tag of the selected item from a dialog
// file, texts among numbered messages, and recently-used lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/msgtext.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvlist.h"
#include "toolkit/qvmsg.h"

namespace {

using dovrel::test::RunDir;
using dovrel::test::TempDir;
using dovrel::test::WriteFile;

// The buffer is sized by the UTF-8 length plus the terminator, which is enough because CP866 takes
// one byte for a character and UTF-8 at least one: "Синий" is 10 bytes going in and 5 coming out.
std::string Cp866(const char* utf8) {
  std::vector<char> out(strlen(utf8) + 1);
  unc_to_cp866(utf8, out.data(), (int)out.size());
  return out.data();
}

class QvListTest : public testing::Test {
 protected:
  void SetUp() override {
    // Both variables are cleared before GetMsgReset, so a setting in the caller's environment
    // cannot change the message texts the tests compare.
    unsetenv("SRVRNAME");
    unsetenv("SRVRLIST");
    GetMsgReset();
    // Tests search this shared buffer with strstr, so a reason left by an earlier test could make
    // a later check pass.
    PW_err_msg[0] = '\0';
    ASSERT_EQ(PtInit("qvlist_test"), 0);
    PhPoint_t pos{0, 0};
    PtArg_t a;
    PtSetArg(&a, Pt_ARG_POS, &pos, 0);
    // The window is the parent of every widget from Make, so destroying it in TearDown takes them
    // with it and the tests need not destroy their own.
    win_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &a);
  }
  void TearDown() override {
    PtDestroyWidget(win_);
    PtProcessPending();
    GetMsgReset();
  }
  PtWidget_t* Make(PtWidgetClassRef_t cls, const char* user_data = nullptr) {
    PtArg_t a;
    PtSetArg(&a, Pt_ARG_USER_DATA, user_data, 0);
    // Without user data the argument count is 0, so the prepared argument is ignored and the
    // widget is created with no Pt_ARG_USER_DATA set at all.
    return PtCreateWidget(cls, win_, user_data ? 1 : 0, &a);
  }
  // The texts are copied out, so a result stays usable after the widget's list is replaced. The
  // count starts at 0 and the loop then runs only over what PtGetData reports.
  static std::vector<std::string> Items(PtWidget_t* w) {
    intptr_t n = 0;
    auto items = (const char* const*)PtGetData(w, Pt_ARG_ITEMS, &n);
    std::vector<std::string> out;
    for (intptr_t i = 0; i < n; ++i) out.push_back(items[i]);
    return out;
  }

  RunDir run_;
  TempDir dir_;
  PtWidget_t* win_ = nullptr;
};

TEST_F(QvListTest, ComboBoxFromADialogList) {
  PtWidget_t* combo = Make(PtComboBox);
  PtRealizeWidget(win_);
  char sel[256] = "Green";
  short index = 0;
  // The two 2s differ in meaning: the return value counts the items, while index is the position
  // of "Green" counted from 1. The text in sel decides here, since index goes in as 0.
  EXPECT_EQ(UpdateListWidgetList(combo, "Red|1;Green|2", 1, 0, sel, &index, 0), 2);
  EXPECT_EQ(index, 2);
  EXPECT_STREQ(sel, "Green");
  EXPECT_EQ(Items(combo), (std::vector<std::string>{"Red", "Green"}));
  EXPECT_STREQ(PtTestText(combo), "Green");

  strcpy(sel, "Blue");  // not in the list: the first item
  EXPECT_EQ(UpdateListWidgetList(combo, "Red|1;Green|2", 1, 0, sel, &index, 0), 2);
  EXPECT_EQ(index, 1);
  EXPECT_STREQ(sel, "Red");
  EXPECT_STREQ(PtTestText(combo), "Red");

  // By position, and a position out of range counts as the first.
  index = 2;
  // The semicolon after the last item adds no empty third item, so the count stays 2. With no
  // selection text, index alone picks the item.
  EXPECT_EQ(UpdateListWidgetList(combo, "Red|1;Green|2;", 1, 0, nullptr, &index, 0), 2);
  EXPECT_STREQ(PtTestText(combo), "Green");
  index = 9;
  UpdateListWidgetList(combo, "Red|1;Green|2", 1, 0, nullptr, &index, 0);
  EXPECT_EQ(index, 1);

  // Items are data (CP866) and shown as UTF-8; attributes and fonts stay in the text.
  std::string list = Cp866("Синий|3; Жёлтый ^~;Red#helv10");
  sel[0] = '\0';
  // An empty selection text picks the first item. The tags after "|" and the blank before "Жёлтый"
  // do not reach the items, while "^~" and "#helv10" do.
  EXPECT_EQ(UpdateListWidgetList(combo, list.c_str(), 1, 0, sel, nullptr, 0), 3);
  EXPECT_EQ(Items(combo), (std::vector<std::string>{"Синий", "Жёлтый ^~", "Red#helv10"}));
  // The selection comes back in CP866 like the list it was taken from, although the widget shows
  // the same item in UTF-8.
  EXPECT_EQ(std::string(sel), Cp866("Синий"));
  EXPECT_STREQ(PtTestText(combo), "Синий");
}

TEST_F(QvListTest, ArraysEmptyListsRowsAndErrors) {
  PtWidget_t* combo = Make(PtComboBox);
  PtWidget_t* list = Make(PtList);
  std::string thirty;
  for (int i = 1; i <= 30; ++i) thirty += "item" + std::to_string(i) + ";";
  EXPECT_EQ(UpdateListWidgetList(list, thirty.c_str(), 1, 0, nullptr, nullptr, 10), 30);
  // The visible rows are the smaller of the item count and the last argument: 30 items with a
  // limit of 10 give 10 rows, and the four items below give 4.
  EXPECT_EQ(PtGetLong(list, Pt_ARG_VISIBLE_COUNT), 10);
  const char* four[] = {"a", "b", "c", "d"};
  char sel[256] = "c";
  short index = 0;
  // For an array the third argument is 0 and the fourth gives its length; for a dialog list they
  // are 1 and 0.
  EXPECT_EQ(UpdateListWidgetList(list, four, 0, 4, sel, &index, 10), 4);
  EXPECT_EQ(PtGetLong(list, Pt_ARG_VISIBLE_COUNT), 4);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(Items(list).size(), 4u);

  // Empty: no items, no rows, nothing selected; a combo box shows nothing.
  UpdateListWidgetList(combo, "Red|1;Green|2", 1, 0, nullptr, nullptr, 10);
  const char* none[] = {nullptr};
  // An empty string and a null pointer must behave alike. The combo box was filled beforehand, and
  // sel and index get old values on each pass, so the checks show that all of them are really
  // cleared.
  for (const void* empty : {(const void*)"", (const void*)nullptr}) {
    strcpy(sel, "Red");
    index = 2;
    EXPECT_EQ(UpdateListWidgetList(combo, empty, 1, 0, sel, &index, 10), 0);
    EXPECT_EQ(index, 0);
    EXPECT_STREQ(sel, "");
    EXPECT_TRUE(Items(combo).empty());
    EXPECT_EQ(PtGetLong(combo, Pt_ARG_VISIBLE_COUNT), 0);
    EXPECT_STREQ(PtTestText(combo), "");
  }
  // An array whose only entry is null counts as empty even though its length is given as 1.
  EXPECT_EQ(UpdateListWidgetList(list, none, 0, 1, nullptr, nullptr, 0), 0);

  EXPECT_EQ(UpdateListWidgetList(nullptr, "a;b", 1, 0, nullptr, nullptr, 0), -1);
  EXPECT_NE(strstr(PW_err_msg, ":in UpdateListWidget()"), nullptr);
  // A leading "@" makes the text name a dialog file. A file that cannot be read gives -1, which
  // callers can tell from the 0 of an empty list.
  std::string missing = "@" + (dir_ / "missing.dial");
  EXPECT_EQ(UpdateListWidgetList(list, missing.c_str(), 1, 0, nullptr, nullptr, 0), -1);

  // A long item is cut in the selection buffer, not written past it.
  std::string longer(400, 'x');
  // The extra byte is for the terminator: the item of 400 characters must leave exactly
  // QV_LIST_SEL_TEXT_MAX of them in the buffer.
  char small[QV_LIST_SEL_TEXT_MAX + 1] = "";
  EXPECT_EQ(UpdateListWidgetList(list, longer.c_str(), 1, 0, small, nullptr, 0), 1);
  EXPECT_EQ(strlen(small), (size_t)QV_LIST_SEL_TEXT_MAX);
}

TEST_F(QvListTest, PointerArraysFromDialogLists) {
  ASSERT_TRUE(WriteFile(dir_ / "units.dial", "kg|1;\nt|2;\ng|3\n"));
  short count = -1;
  std::string file = "@" + (dir_ / "units.dial");
  // The file holds three items but the limit is 2, so "g" is left out and count is overwritten
  // with the entries really made. The line breaks after the semicolons do not become part of an
  // item.
  char** array = make_ptr_array_from_dial(file.c_str(), &count, 2);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(array[0], "kg");
  EXPECT_STREQ(array[1], "t");
  char text[16] = "t";
  // The position works both ways: it goes in as the number of entries to search and comes back as
  // the index of the match counted from 0, so "t" gives 1. The return value only says whether the
  // text was found.
  short at = count;
  EXPECT_EQ(locate_item_in_cptr_array(array, text, &at), 1);
  EXPECT_EQ(at, 1);
  strcpy(text, "g");
  at = count;
  // "g" is in the file but was cut off by the limit of 2, so the search fails.
  EXPECT_EQ(locate_item_in_cptr_array(array, text, &at), 0);
  text[0] = '\0';
  at = 0;
  // With an empty text the copy goes the other way: position 0 is taken and its entry "kg" is
  // written into text, which must have room for it.
  EXPECT_EQ(locate_item_in_cptr_array(array, text, &at), 1);
  EXPECT_STREQ(text, "kg");
  free_cptr_array(array, count);

  // The old value 7 separates the two failures: an empty list sets the count to 0, an unreadable
  // file leaves it as it was.
  count = 7;
  EXPECT_EQ(make_ptr_array_from_dial("", &count, 10), nullptr);
  EXPECT_EQ(count, 0);
  count = 7;
  std::string missing = "@" + (dir_ / "none.dial");
  EXPECT_EQ(make_ptr_array_from_dial(missing.c_str(), &count, 10), nullptr);
  EXPECT_EQ(count, 7);  // unreadable: untouched
  free_cptr_array(nullptr, 3);
}

TEST_F(QvListTest, SelectedItemTagFromTheDialogFile) {
  ASSERT_TRUE(WriteFile(dir_ / "colours.dial", Cp866("Red|1;\nGreen|2;\nСиний|3;\n")));
  // The file name is the part of the user data between "@" and "|". The lookup joins it to the
  // directory it is given, so the name stored in the widget needs no path.
  PtWidget_t* combo = Make(PtComboBox, "#25100@colours.dial|4");
  PtRealizeWidget(win_);
  std::string file = "@" + (dir_ / "colours.dial");
  UpdateListWidgetList(combo, file.c_str(), 1, 0, nullptr, nullptr, 0);
  int tag = 0;
  // With no text given, the text of the combo box is looked up. The list was filled without a
  // selection, so that is "Red", the first item. The result is the item's position from 1, and 'n'
  // stores the tag as a number.
  EXPECT_EQ(GetListWidgetsSelItemTag(combo, nullptr, dir_.path().c_str(), &tag, 'n', 0), 1);
  EXPECT_EQ(tag, 1);
  PtTestSelect(combo, 3);
  EXPECT_STREQ(PtTestText(combo), "Синий");
  // The widget holds this item in UTF-8 and the file in CP866, so it is found only if both are
  // brought to one encoding before they are compared.
  EXPECT_EQ(GetListWidgetsSelItemTag(combo, nullptr, dir_.path().c_str(), &tag, 'n', 0), 3);
  EXPECT_EQ(tag, 3);
  // A given text, a tag as text, and a dir naming the file itself.
  char word[8] = "";
  std::string path = dir_ / "colours.dial";
  // The match ignores case, as "green" finds "Green". With 's' the tag is written as text, and the
  // limit of 7 leaves one byte of word for the terminator.
  EXPECT_EQ(GetListWidgetsSelItemTag(combo, "green", path.c_str(), word, 's', 7), 2);
  EXPECT_STREQ(word, "2");
  // A text that is not in the file gives 0; -1 is kept for calls that cannot be carried out.
  EXPECT_EQ(GetListWidgetsSelItemTag(combo, "Blue", dir_.path().c_str(), &tag, 'n', 0), 0);

  // Errors: another class, no file in the user data, no text.
  PtWidget_t* label = Make(PtLabel, "@colours.dial");
  EXPECT_EQ(GetListWidgetsSelItemTag(label, "Red", dir_.path().c_str(), &tag, 'n', 0), -1);
  EXPECT_NE(strstr(PW_err_msg, ":GetListWidgetsSelItemTag(widget)"), nullptr);
  PtWidget_t* bare = Make(PtList, "|5");
  EXPECT_EQ(GetListWidgetsSelItemTag(bare, "Red", dir_.path().c_str(), &tag, 'n', 0), -1);
  EXPECT_NE(strstr(PW_err_msg, dir_.path().c_str()), nullptr);
  PtWidget_t* empty = Make(PtComboBox, "@colours.dial");
  EXPECT_EQ(GetListWidgetsSelItemTag(empty, nullptr, dir_.path().c_str(), &tag, 'n', 0), -1);
  EXPECT_NE(strstr(PW_err_msg, ":GetListWidgetsSelItemTag(sel_item)"), nullptr);
}

TEST_F(QvListTest, TextsAmongNumberedMessages) {
  // No message manager runs: the texts read "Msg#<number>".
  const struct {
    const char* text;
    int base, expect;
  } cases[] = {
      {"Msg#28850", 0, 0}, {"nothing", 0, 0}, {"Msg#28852", 0, 2},
      {"Msg#28852", 5, 7}, {"", 5, 5},         {"Msg#28862", 0, 0},  // past the range
  };
  // The result is the base plus the distance from message 28850: "Msg#28852" with base 5 gives 5 +
  // 2 = 7. Twelve messages end at 28861, so 28862 is not matched. A text without a match gives the
  // base itself, the same result as a match on the first message.
  for (const auto& c : cases)
    EXPECT_EQ(get_list_ndx_from_msgmgr(c.text, c.base, 28850, 12), c.expect) << c.text << " " << c.base;
}

// All max slots are read, not just those in use, so each must be null or a valid string. A null
// slot shows as "-".
std::vector<std::string> Entries(char** list, int max) {
  std::vector<std::string> out;
  for (int i = 0; i < max; ++i) out.push_back(list[i] ? list[i] : "-");
  return out;
}

TEST(QvRecentList, AddsMovesAndDrops) {
  // The slots own heap strings, which the loop at the end frees. The literals passed in below must
  // therefore be copied by the call, never stored as they are.
  char* list[3] = {strdup("a"), strdup("b"), strdup("c")};
  short count = 3;
  // A last argument of 1 puts the text first and returns its position from 1. The list is full, so
  // "a" and "b" move down and "c" drops out.
  EXPECT_EQ(Qv_add_item_to_list(list, &count, 3, "d", 1), 1);
  EXPECT_EQ(Entries(list, 3), (std::vector<std::string>{"d", "a", "b"}));
  EXPECT_EQ(count, 3);
  // A text already in the list is moved, not added twice: "b" goes from third to first and the
  // count stays 3.
  EXPECT_EQ(Qv_add_item_to_list(list, &count, 3, "b", 1), 1);
  EXPECT_EQ(Entries(list, 3), (std::vector<std::string>{"b", "d", "a"}));
  EXPECT_EQ(Qv_add_item_to_list(list, &count, 3, "b", 1), 1);  // first already
  EXPECT_EQ(Qv_add_item_to_list(list, &count, 3, "a", 0), 3);  // there: left alone
  EXPECT_EQ(Entries(list, 3), (std::vector<std::string>{"b", "d", "a"}));
  EXPECT_EQ(Qv_add_item_to_list(list, &count, 3, "e", 0), 3);  // full: the last gives way
  EXPECT_EQ(Entries(list, 3), (std::vector<std::string>{"b", "d", "e"}));
  // An empty text or a missing list is refused with 0, which is never a valid position.
  EXPECT_EQ(Qv_add_item_to_list(list, &count, 3, "", 1), 0);
  EXPECT_EQ(Qv_add_item_to_list(nullptr, &count, 3, "x", 1), 0);
  for (char* t : list) free(t);

  // Only the first slot is in use. The "stale" string lies beyond the count, so it is not an entry
  // and its slot may be filled.
  char* grow[4] = {strdup("x"), nullptr, strdup("stale"), nullptr};
  count = 1;
  EXPECT_EQ(Qv_add_item_to_list(grow, &count, 4, "y", 0), 2);
  EXPECT_EQ(Qv_add_item_to_list(grow, &count, 4, "z", 0), 3);  // the stale slot takes the copy
  EXPECT_EQ(Entries(grow, 4), (std::vector<std::string>{"x", "y", "z", "-"}));
  // One slot is still free, so putting "w" first moves the three others down without losing any,
  // and the count reaches the limit of 4.
  EXPECT_EQ(Qv_add_item_to_list(grow, &count, 4, "w", 1), 1);
  EXPECT_EQ(Entries(grow, 4), (std::vector<std::string>{"w", "x", "y", "z"}));
  EXPECT_EQ(count, 4);
  for (char* t : grow) free(t);
}

}  // namespace
