// Widget user data: decoding the markers, accelerator letters, database point specifications,
// and a picture of one widget of every class initialised from its user data with texts from
// the message manager.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvudata.h"
#include "demo/testing/udata_fixture.h"

namespace {

// Turns a UTF-8 literal into code page 866, the encoding in which the specifications are passed
// and PW_err_msg is compared below. The buffer has the UTF-8 length plus one, which is enough
// because a code page 866 character takes one byte and a UTF-8 character at least one. Returning
// out.data() builds the string up to the first NUL.
std::string Cp866(const char* utf8) {
  std::vector<char> out(strlen(utf8) + 1);
  unc_to_cp866(utf8, out.data(), (int)out.size());
  return out.data();
}

TEST(QvUserData, DecodesEachMarker) {
  const struct {
    const char* text;
    int marker;
    bool number;        // an int result (else a text, or NULL when text is NULL)
    int value;
    const char* result;
  } cases[] = {
      {"|0x1F", '|', true, 31, nullptr},
      {"|0X1f", '|', true, 31, nullptr},
      {"|0x", '|', true, 0, nullptr},
      {"|12ab", '|', true, 12, nullptr},
      {"|ab", '|', false, 0, "ab"},
      {"#25100@units|7", '#', true, 25100, nullptr},
      {"#25100@units|7", '@', false, 0, "units"},
      {"#25100@units|7", '|', true, 7, nullptr},
      {"#25100@units|7", '[', false, 0, nullptr},
      {"|ok[own text]#12", '[', false, 0, "own text"},
      {"|ok[own text]#12", '#', true, 12, nullptr},
      {"|ok[own text]#12", '|', false, 0, "ok"},
      {"#", '#', false, 0, nullptr},        // an empty part
      {"#5", 'x', false, 0, nullptr},       // not a marker
      {"@a.dial", '#', false, 0, nullptr},  // lacks the marker
  };
  // The result is an untyped pointer, so the table's number flag picks the cast: a part that
  // starts with a digit comes back as an int, other parts as text. "|12ab" gives 12, while "|ab"
  // gives "ab". A part ends at the next marker, so '@' in "#25100@units|7" yields "units" without
  // the "|7".
  for (const auto& c : cases) {
    // The cast prints the marker as a character in the failure trace, not as its code.
    SCOPED_TRACE(testing::Message() << c.text << " " << (char)c.marker);
    void* r = QvDecodeUserData(nullptr, c.text, c.marker);
    if (c.number) {
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(*(int*)r, c.value);
    } else if (c.result) {
      ASSERT_NE(r, nullptr);
      EXPECT_STREQ((const char*)r, c.result);
    } else {
      // NULL covers three cases of the table alike: an empty part, a marker the text lacks, and a
      // letter that is no marker.
      EXPECT_EQ(r, nullptr);
    }
  }
  // Plain text decodes to nothing for every marker.
  for (int m : {'#', '@', '[', '|'}) EXPECT_EQ(QvDecodeUserData(nullptr, "7", m), nullptr);
  EXPECT_EQ(QvDecodeUserData(nullptr, nullptr, '#'), nullptr);
  // A part is used up to 512 characters.
  std::string long_tag = "|" + std::string(600, 'w');
  // The marker itself is not counted: of the 601 characters passed in, 600 belong to the part and
  // the first 512 come back.
  EXPECT_EQ(strlen((const char*)QvDecodeUserData(nullptr, long_tag.c_str(), '|')), 512u);
}

TEST(QvUserData, AcceleratorLetters) {
  const char* label = "&File";
  // The result points into the label that was passed in, just past the '&', and this compares
  // addresses. The label is therefore kept in a variable, since two equal literals need not share
  // one address.
  EXPECT_EQ(QvFindAccel(label), label + 1);
  EXPECT_EQ(*QvFindAccel("Save &as"), 'a');
  EXPECT_EQ(QvFindAccel("File"), nullptr);
  // A trailing '&' has no letter after it and counts as no accelerator.
  EXPECT_EQ(QvFindAccel("End&"), nullptr);
  EXPECT_EQ(QvFindAccel(nullptr), nullptr);
}

// Holds the one window a test works on. A test either loads it from the picture with Load() or
// assigns win_ itself; in both cases TearDown destroys it.
class QvUdataWindow : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SRVRNAME");
    unsetenv("SRVRLIST");
    // The message buffer is global, so a text left by an earlier test would otherwise pass for a
    // reason given in this one.
    PW_err_msg[0] = '\0';
    // A failed ASSERT here skips the test body, but TearDown still runs, so TearDown has to cope
    // with win_ being null.
    ASSERT_TRUE(installation_.Start(DOVREL_SOURCE_DIR));
    ASSERT_EQ(PtInit("qvudata_test"), 0);
  }
  void TearDown() override {
    if (win_ && PtWidgetIsAlive(win_)) PtDestroyWidget(win_);
    PtProcessPending();
  }
  // Opens the picture, creates the window from it and returns it, or null on failure. The check
  // inside is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
  // value; callers assert on the result instead.
  PtWidget_t* Load() {
    ApDBase_t* db = ApOpenDBaseFile(installation_.picture(DOVREL_SOURCE_DIR).c_str());
    EXPECT_NE(db, nullptr) << ApError();
    win_ = ApCreateModule("udata_window", nullptr, nullptr);
    ApCloseDBase(db);
    return win_;
  }
  PtWidget_t* W(const char* name) { return ApGetWidgetPtr(win_, name); }
  std::string Str(const char* name, long resource) { return PtGetString(W(name), resource); }

  UdataInstallation installation_;
  PtWidget_t* win_ = nullptr;
};

// Counts into the int that was registered as callback data, which must outlive the callback's use.
int CountActivations(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  ++*(int*)data;
  return Pt_CONTINUE;
}

TEST_F(QvUdataWindow, EveryClassTakesItsTextColourAndList) {
  ASSERT_NE(Load(), nullptr);
  EXPECT_EQ(QvInitContainerWidgets(win_), 1);
  PtRealizeWidget(win_);

  EXPECT_EQ(Str("udata_window", Pt_ARG_WINDOW_TITLE), "Элементы окна из данных пользователя");
  EXPECT_EQ(PtGetLong(win_, Pt_ARG_WINDOW_TITLE_COLOR), 0xC0);
  // Buttons: the '&' goes, the letter becomes the accelerator and a hotkey of the window.
  EXPECT_STREQ(PtTestText(W("open_btn")), "Open");
  // The accelerator is kept in lower case, for Cyrillic too: "Open" gives "o" and "Файл" gives
  // "ф".
  EXPECT_EQ(Str("open_btn", Pt_ARG_ACCEL_KEY), "o");
  EXPECT_EQ(Str("file_menu", Pt_ARG_TEXT_STRING), "Файл");
  EXPECT_EQ(Str("file_menu", Pt_ARG_ACCEL_KEY), "ф");
  EXPECT_EQ(Str("yes_btn", Pt_ARG_ACCEL_KEY), "д");
  int opened = 0;
  PtAddCallback(W("open_btn"), Pt_CB_ACTIVATE, CountActivations, &opened);
  // The key goes to a label, not to the button, so the count rises only if the hotkey works for
  // the whole window.
  PtTestKey(W("boiler_label"), 'o', 0);
  EXPECT_EQ(opened, 1);
  // Texts with the message's attribute as colour, by class.
  EXPECT_STREQ(PtTestText(W("boiler_label")), "Температура в котле");
  EXPECT_EQ(PtGetLong(W("boiler_label"), Pt_ARG_COLOR), 0xC00000);
  EXPECT_STREQ(PtTestText(W("grid_toggle")), "Показывать сетку");
  EXPECT_EQ(PtGetLong(W("grid_toggle"), Pt_ARG_COLOR), 0x8000);
  // The resource is absent here, not merely empty.
  EXPECT_FALSE(PtWidgetHasResource(W("grid_toggle"), Pt_ARG_ACCEL_KEY));
  EXPECT_STREQ(PtTestText(W("alarm_onoff")), "Звук тревоги");
  EXPECT_EQ(Str("setpoint", Pt_ARG_NUMERIC_PREFIX), "Уставка:");
  EXPECT_EQ(PtGetLong(W("setpoint"), Pt_ARG_COLOR), 0x80);
  EXPECT_EQ(Str("flow", Pt_ARG_NUMERIC_PREFIX), "Расход:");
  EXPECT_EQ(Str("box", Pt_ARG_TITLE), "Контейнер");
  EXPECT_STREQ(PtTestText(W("box_label")), "Метка в контейнере");
  EXPECT_EQ(Str("pane", Pt_ARG_TITLE), "Панель");
  EXPECT_EQ(Str("group", Pt_ARG_TITLE), "Группа");
  EXPECT_EQ(Str("bitmap", Pt_ARG_BITMAP_TEXT), "Битовое изображение");
  // A text field is not among the classes: its text stays.
  EXPECT_STREQ(PtTestText(W("plain_text")), "");
  // Selectors: the title, and the fixed labels from the installation's texts.
  EXPECT_EQ(Str("files", Pt_ARG_TITLE), "Файлы отчётов");
  EXPECT_EQ(Str("files", Pt_ARG_FS_LBL_NAME), "Имя");
  EXPECT_EQ(Str("files", Pt_ARG_FS_LBL_OWNER), "Владелец");
  EXPECT_EQ(Str("files", Pt_ARG_FS_LBL_GROUP), "Владелец");
  EXPECT_EQ(Str("print_select", Pt_ARG_PRINT_LABEL_FIRST), "Принтер:");
  EXPECT_EQ(Str("print_select", Pt_ARG_PRINT_LABEL_LAST), "Параметры");

  // Combo boxes: the dialog file's items replace the text, the first selected.
  intptr_t n = 0;
  auto items = (const char* const*)PtGetData(W("units_combo"), Pt_ARG_ITEMS, &n);
  // The count is asserted before the list is indexed, so a short list ends the test instead of
  // being read past its end.
  ASSERT_EQ(n, 3);
  EXPECT_STREQ(items[0], "Красный");
  EXPECT_STREQ(items[2], "Синий");
  EXPECT_STREQ(PtTestText(W("units_combo")), "Красный");
  EXPECT_EQ(PtGetLong(W("units_combo"), Pt_ARG_VISIBLE_COUNT), 3);
  items = (const char* const*)PtGetData(W("missing_combo"), Pt_ARG_ITEMS, &n);
  // A combo box whose items cannot be had still gets one entry as a placeholder.
  ASSERT_EQ(n, 1);
  EXPECT_STREQ(items[0], "N/A");
}

TEST_F(QvUdataWindow, SingleWidgetsAndMissingTexts) {
  PhPoint_t pos{0, 0};
  PtArg_t a;
  PtSetArg(&a, Pt_ARG_POS, &pos, 0);
  win_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &a);
  PtSetArg(&a, Pt_ARG_USER_DATA, "#27999", 0);
  PtWidget_t* missing = PtCreateWidget(PtLabel, win_, 1, &a);
  PtSetArg(&a, Pt_ARG_USER_DATA, "#27903", 0);
  PtWidget_t* label = PtCreateWidget(PtLabel, win_, 1, &a);
  // A widget that is no container: QvInitContainerWidgets leaves it alone.
  EXPECT_EQ(QvInitContainerWidgets(label), 1);
  EXPECT_STREQ(PtGetString(label, Pt_ARG_TEXT_STRING), "");
  EXPECT_EQ(QvInitWidget(label), 0);
  EXPECT_STREQ(PtGetString(label, Pt_ARG_TEXT_STRING), "Температура в котле");
  // The message manager's mark of a missing text is shown as it comes.
  QvInitWidget(missing);
  EXPECT_STREQ(PtGetString(missing, Pt_ARG_TEXT_STRING), "M.E. 27999");
  EXPECT_FALSE(PtWidgetHasResource(missing, Pt_ARG_COLOR));
  EXPECT_EQ(QvInitWidget(nullptr), 0);
}

TEST_F(QvUdataWindow, DatabasePointSpecifications) {
  // Thirteen bytes hold 12 characters and the terminator, which is the limit that the 12 and 13
  // character names in the table probe.
  char server[13], group[13], record[13], type = 0;
  // Starts at a value no case expects, so a call that leaves the qualifier unwritten is noticed.
  int qualifier = -1;
  EXPECT_EQ(QvDecodeDBSpecString("S1 BOILER N TEMP1", 0, server, group, &type, record, &qualifier), 1);
  EXPECT_STREQ(server, "S1");
  EXPECT_STREQ(group, "BOILER");
  EXPECT_EQ(type, 'N');
  EXPECT_STREQ(record, "TEMP1");
  EXPECT_EQ(qualifier, 0);

  const struct {
    std::string spec;
    int type;
    // Short qualifiers are packed with the first letter highest: "ABC" gives 0x414243, and "AB"
    // leaves the low byte 0. A known period name gives its number instead, and an unknown longer
    // word gives 0 while the type stays valid.
    int qualifier;
  } cases[] = {
      {"S1 G L R ABC", 2, ('A' << 16) | ('B' << 8) | 'C'},
      {"S1 G S R AB", 3, ('A' << 16) | ('B' << 8)},
      {"S1\tG  A R " + Cp866("ПредСмена"), 4, 3},                 // the fourth accumulator period
      {"S1 G A R " + Cp866("Час"), 4, (0x97 << 16) | (0xA0 << 8) | 0xE1},  // three: packed
      {"S1 G A R Hours", 4, 0},                                   // not a period
      {"S1 CLOCK T NOW " + Cp866("Дата"), 5, 1},
      {"S1 G T R " + Cp866("Секунды"), 5, 2},
      {"S123456789AB GROUP12345678 N R", 0, 0},                  // 12 fit, 13 do not
      {"S1 G N R Q X", 0, 0},
      {"S1 G N", 0, 0},
      {"S1 G G R", 0, 0},
      {"S1 G X R", 0, 0},
      {"S1 G NN R", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    strcpy(server, "old");
    qualifier = -1;
    EXPECT_EQ(QvDecodeDBSpecString(c.spec.c_str(), 0, server, group, &type, record, &qualifier), c.type);
    EXPECT_EQ(qualifier, c.qualifier);
    if (c.type == 0) EXPECT_NE(PW_err_msg[0], '\0');
  }
  // The reasons: the whole specification, or the letter.
  QvDecodeDBSpecString("S1 G N R Q X", 0, server, group, &type, record, &qualifier);
  EXPECT_NE(strstr(PW_err_msg, "S1 G N R Q X"), nullptr);
  // A refused specification leaves an empty server name, not the "S1" that had already been there
  // to read.
  EXPECT_STREQ(server, "");
  EXPECT_EQ(std::string(PW_err_msg), Cp866("Неверное описание точки базы данных: S1 G N R Q X"));
  QvDecodeDBSpecString("S1 G X R", 0, server, group, &type, record, &qualifier);
  // With a wrong type letter the message names just that letter; with a wrong number of fields it
  // repeats the whole specification.
  EXPECT_EQ(std::string(PW_err_msg), Cp866("Неизвестный тип записи: X"));
  EXPECT_EQ(QvDecodeDBSpecString("", 0, server, group, &type, record, &qualifier), 0);
  EXPECT_EQ(std::string(PW_err_msg), Cp866("Неверное описание точки базы данных:  "));
}

}  // namespace
