// Widget texts from numbered messages, the date pattern, the date label, the message boxes and
// the one-line setters, headless, with the texts served by the message manager.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/codepage.h"
#include "client/msgtext.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlapp.h"

namespace {

namespace ts = dovrel::test;

// The fixture's texts, written in CP866 as the installation keeps them.
const char* kTexts =
    "345,00FF0000,Заголовок\n"
    "346,00000000,&Save\n"
    "347,0000C000,&Открыть\n"
    "348,00000000,DD.MM.YYYY\n"
    "349,00000000,Вопрос оператору\n"
    "350,00000000,&Да\n"
    "351,00000000,\n";
const char* kSrvrTexts = "29683,00000000,&Нет\n";

std::string Cp866(const char* utf8) {
  std::vector<char> out(std::strlen(utf8) + 1);
  unc_to_cp866(utf8, out.data(), int(out.size()));
  return out.data();
}

class SuiteTexts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new ts::RunDir;
    tree_ = new ts::TempDir;
    unsetenv("SRVRNAME");
    unsetenv("SRVRLIST");
    mkdir((*tree_ / "default").c_str(), 0775);
    mkdir((*tree_ / "System").c_str(), 0775);
    ts::WriteFile(*tree_ / "default/GUIMessages", Cp866(kTexts));
    ts::WriteFile(*tree_ / "default/SrvrMessages", Cp866(kSrvrTexts));
    manager_ = new ts::Child(ts::BinPath("RIZIV"), {},
                             {"MVRPATH=" + tree_->path(), "CONFPATH=" + tree_->path()});
    ts::WaitForName("RIZIV", 10000);
    GetMsgReset();
  }
  static void TearDownTestSuite() {
    GetMsgReset();
    delete manager_;
    delete tree_;
    delete run_;
  }
  void SetUp() override {
    ASSERT_TRUE(manager_->ok()) << "the message manager is not built";
    ASSERT_EQ(PtInit("dvltext_test"), 0);
    PhDim_t dim{400, 300};
    PtArg_t a[1];
    PtSetArg(&a[0], Pt_ARG_DIM, &dim, 0);
    win_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  }
  void TearDown() override {
    if (PtWidgetIsAlive(win_)) PtDestroyWidget(win_);
    PtProcessPending();
  }
  PtWidget_t* Make(PtWidgetClassRef_t cls, const char* data, PtWidget_t* parent = nullptr) {
    PtArg_t a[1];
    PtSetArg(&a[0], Pt_ARG_USER_DATA, data, 0);
    return PtCreateWidget(cls, parent ? parent : win_, data ? 1 : 0, a);
  }

  static ts::RunDir* run_;
  static ts::TempDir* tree_;
  static ts::Child* manager_;
  PtWidget_t* win_ = nullptr;
};
ts::RunDir* SuiteTexts::run_;
ts::TempDir* SuiteTexts::tree_;
ts::Child* SuiteTexts::manager_;

TEST_F(SuiteTexts, TextsAndColoursByClass) {
  struct Case {
    PtWidgetClassRef_t cls;
    long textResource;
    long colourResource;  // 0: no colour is set
  };
  const Case cases[] = {
      {PtLabel, Pt_ARG_TEXT_STRING, Pt_ARG_COLOR},
      {PtComboBox, Pt_ARG_TEXT_STRING, Pt_ARG_COLOR},
      {PtToggleButton, Pt_ARG_TEXT_STRING, Pt_ARG_COLOR},
      {PtOnOffButton, Pt_ARG_TEXT_STRING, Pt_ARG_COLOR},
      {PtContainer, Pt_ARG_TITLE, Pt_ARG_COLOR},
      {PtPane, Pt_ARG_TITLE, Pt_ARG_COLOR},
      {PtGroup, Pt_ARG_TITLE, Pt_ARG_COLOR},
      {PtFontSel, Pt_ARG_FONT_NAME, Pt_ARG_COLOR},
      {PtNumericInteger, Pt_ARG_NUMERIC_SUFFIX, Pt_ARG_NUMERIC_TEXT_COLOR},
      {PtNumericFloat, Pt_ARG_NUMERIC_SUFFIX, Pt_ARG_NUMERIC_TEXT_COLOR},
      {PtBitmap, Pt_ARG_BITMAP_TEXT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PtWidgetClassName(c.cls));
    PtWidget_t* w = Make(c.cls, "Title#345");
    EXPECT_EQ(DvlInitText(w, nullptr, nullptr), 0);
    EXPECT_STREQ(PtGetString(w, c.textResource), "Заголовок");
    if (c.colourResource) {
      EXPECT_EQ(PtGetLong(w, c.colourResource), 0xFF0000);
    }
    if (c.colourResource != Pt_ARG_COLOR) {
      EXPECT_FALSE(PtWidgetHasResource(w, Pt_ARG_COLOR));
    }
  }
  // A window: its title and the title's colour.
  PtSetResource(win_, Pt_ARG_USER_DATA, "#345", 0);
  DvlInitText(win_);
  EXPECT_STREQ(PtGetString(win_, Pt_ARG_WINDOW_TITLE), "Заголовок");
  EXPECT_EQ(PtGetLong(win_, Pt_ARG_WINDOW_TITLE_COLOR), 0xFF0000);

  // User data that names no message leaves the widget alone; so does a class without text.
  for (const char* data : {"12#345", "#abc", "345", "", "Title#", "Title", "#99999999999"}) {
    SCOPED_TRACE(data);
    PtWidget_t* w = Make(PtLabel, data);
    PtSetResource(w, Pt_ARG_TEXT_STRING, "before", 0);
    DvlInitText(w);
    EXPECT_STREQ(PtGetString(w, Pt_ARG_TEXT_STRING), "before");
  }
  PtWidget_t* none = Make(PtLabel, nullptr);
  DvlInitText(none);
  EXPECT_STREQ(PtGetString(none, Pt_ARG_TEXT_STRING), "");
  PtWidget_t* text = Make(PtText, "#345");
  DvlInitText(text);
  EXPECT_STREQ(PtGetString(text, Pt_ARG_TEXT_STRING), "");
}

TEST_F(SuiteTexts, ButtonsTakeTheirAcceleratorAndAHotkeyOnTheWindow) {
  PtWidget_t* group = Make(PtGroup, nullptr);
  PtWidget_t* save = Make(PtButton, "#346", group);
  PtWidget_t* open = Make(PtMenuButton, "Open#347", group);
  PtWidget_t* plain = Make(PtButton, "#345");
  static int saved, opened;
  saved = opened = 0;
  PtAddCallback(save, Pt_CB_ACTIVATE, [](PtWidget_t*, void*, PtCallbackInfo_t* info) -> int {
    EXPECT_EQ(info->reason_subtype, Pt_CB_ACTIVATE_HOTKEY);
    ++saved;
    return Pt_CONTINUE;
  }, nullptr);
  PtAddCallback(open, Pt_CB_ACTIVATE, [](PtWidget_t*, void*, PtCallbackInfo_t*) -> int {
    ++opened;
    return Pt_CONTINUE;
  }, nullptr);
  PtRealizeWidget(win_);
  // Twice, as a window shown again does: still one hotkey each.
  DvlInitContainerText(win_);
  DvlInitContainerText(win_);
  EXPECT_STREQ(PtGetString(save, Pt_ARG_TEXT_STRING), "Save");
  EXPECT_STREQ(PtGetString(save, Pt_ARG_ACCEL_KEY), "S");
  EXPECT_FALSE(PtWidgetHasResource(save, Pt_ARG_COLOR));  // buttons take no colour
  EXPECT_STREQ(PtGetString(open, Pt_ARG_TEXT_STRING), "Открыть");
  EXPECT_STREQ(PtGetString(open, Pt_ARG_ACCEL_KEY), "О");
  EXPECT_STREQ(PtGetString(plain, Pt_ARG_TEXT_STRING), "Заголовок");
  EXPECT_STREQ(PtGetString(plain, Pt_ARG_ACCEL_KEY), "");

  // The lower-case letters on the window press the buttons.
  PtTestKey(win_, 's', 0);
  EXPECT_EQ(saved, 1);
  PtTestKey(win_, 0x043E /* о */, 0);
  EXPECT_EQ(opened, 1);
  PtTestKey(win_, 'x', 0);
  EXPECT_EQ(saved + opened, 2);
  // A ghosted button is not pressed by its letter.
  PtSetResource(save, Pt_ARG_FLAGS, Pt_GHOST, Pt_GHOST);
  PtTestKey(win_, 's', 0);
  EXPECT_EQ(saved, 1);

  EXPECT_STREQ(DvlFindAccelKey("&Save"), "Save");
  EXPECT_STREQ(DvlFindAccelKey("Sa&ve &As"), "ve &As");
  EXPECT_EQ(DvlFindAccelKey("Save"), nullptr);
  EXPECT_EQ(DvlFindAccelKey(nullptr), nullptr);
}

TEST(DvlMakeTimeFmtStr, PatternsBecomeFormats) {
  struct Case {
    const char* pattern;
    const char* format;
  };
  const Case cases[] = {
      {"DD.MM.YYYY hh:mm:ss", "%d.%m.%Y %H:%M:%S"},
      {"DD MMM YY", "%d %b %y"},
      {"D/M/Y H:m:s", "%d/%m/%y %H:%M:%S"},
      {"MMMM YYYYY", "%B %Y"},
      {"Hh HH hH", "%H %H %H"},
      {"DDD", "%d%d"},
      {"YYx-MMxx tt", "%y-%m tt"},
      {"ss.ttt", "%S.ttt"},
      {"", ""},
      // A full format ends before it passes the size (30 here).
      {"DD.DD.DD.DD.DD.DD.DD.DD.DD.DD.DD", "%d.%d.%d.%d.%d.%d.%d.%d.%d.%d"},
  };
  for (const Case& c : cases) {
    char out[64];
    std::memset(out, 'z', sizeof out);
    EXPECT_STREQ(DvlMakeTimeFmtStr(c.pattern, out, 30), c.format) << c.pattern;
  }
  // Never more than size bytes with the terminator; a conversion is never split.
  char small[8];
  std::memset(small, 'z', sizeof small);
  EXPECT_STREQ(DvlMakeTimeFmtStr("DD.MM.YYYY", small, 7), "%d.%m.");
  char tiny[4] = "zzz";
  EXPECT_STREQ(DvlMakeTimeFmtStr("YYYY", tiny, 3), "%Y");
  EXPECT_STREQ(DvlMakeTimeFmtStr("YYYY", tiny, 2), "");
  // With room, a format ends once it holds 30 characters or more: a conversion begun at 29
  // makes it 31.
  char wide[64];
  const std::string pattern = "." + std::string(40, 'D');
  EXPECT_EQ(std::string(DvlMakeTimeFmtStr(pattern.c_str(), wide, 64)),
            "." + std::string("%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d"));
  EXPECT_EQ(std::string(DvlMakeTimeFmtStr("hh:mm:ss hh:mm:ss hh:mm:ss hh:mm:ss", wide, 64)),
            "%H:%M:%S %H:%M:%S %H:%M:%S %H:");
}

TEST_F(SuiteTexts, DateLabelFromPatternOrMessage) {
  PtWidget_t* label = Make(PtLabel, "DD.MM.YYYY");
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char expected[32];
  std::strftime(expected, sizeof expected, "%d.%m.%Y", &local);
  EXPECT_EQ(DvlDateTime(label), 0);
  EXPECT_STREQ(PtGetString(label, Pt_ARG_TEXT_STRING), expected);

  // A message number: its pattern replaces the user data.
  PtWidget_t* numbered = Make(PtLabel, "348");
  DvlDateTime(numbered);
  EXPECT_STREQ(PtGetString(numbered, Pt_ARG_TEXT_STRING), expected);
  intptr_t len = 0;
  EXPECT_STREQ(static_cast<const char*>(PtGetData(numbered, Pt_ARG_USER_DATA, &len)),
               "DD.MM.YYYY");
  DvlDateTime(numbered);
  EXPECT_STREQ(PtGetString(numbered, Pt_ARG_TEXT_STRING), expected);

  // Only labels show it; a pattern without conversions or letters shows nothing new.
  PtWidget_t* button = Make(PtButton, "DD");
  DvlDateTime(button);
  EXPECT_STREQ(PtGetString(button, Pt_ARG_TEXT_STRING), "");
  PtWidget_t* empty = Make(PtLabel, "xyz");
  PtSetResource(empty, Pt_ARG_TEXT_STRING, "before", 0);
  DvlDateTime(empty);
  EXPECT_STREQ(PtGetString(empty, Pt_ARG_TEXT_STRING), "before");
}

// The operator's answer to the next box: the button of that name, read before it is pressed.
struct Answer {
  const char* button;
  std::string title, text, labels;
};
Answer gAnswer;

int AnswerBox(void*, unsigned) {
  // Its clicks process events, this timer's next tick too: not again inside itself.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* message = PtTestFind(nullptr, "message");

  if (!message) return Pt_CONTINUE;
  PtWidget_t* window = PtGetWindow(message);
  gAnswer.title = PtGetString(window, Pt_ARG_WINDOW_TITLE);
  gAnswer.text = PtTestText(message);
  gAnswer.labels.clear();
  for (const char* b : {"btn1", "btn2", "btn3"})
    if (PtWidget_t* w = PtTestFind(window, b)) gAnswer.labels += std::string(PtTestText(w)) + ";";
  PtTestClick(PtTestFind(window, gAnswer.button));
  return Pt_END;
}

int Ask(const char* button, int (*show)()) {
  gAnswer = Answer{button, "", "", ""};
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  int result = show();
  PtAppRemoveTimer(timer);
  return result;
}

TEST_F(SuiteTexts, MessageBoxesAnsweredByClicks) {
  EXPECT_EQ(Ask("btn1", [] { return DvlDispMsgByNum(349, "Программа", 0, 0, 0, nullptr); }), 1);
  EXPECT_EQ(gAnswer.title, "Программа");
  EXPECT_EQ(gAnswer.text, "Вопрос оператору");
  EXPECT_EQ(gAnswer.labels, "OK;");
  // Only a second button: it answers 2.
  EXPECT_EQ(Ask("btn1", [] { return DvlDispMsgByNum(349, "P", 0, 29683, 0, nullptr); }), 2);
  EXPECT_EQ(gAnswer.labels, "Нет;");
  EXPECT_EQ(Ask("btn2", [] { return DvlDispMsgByNum(349, "P", 350, 29683, 0, "helv12"); }), 2);
  EXPECT_EQ(gAnswer.labels, "Да;Нет;");
  // A number the manager does not know still asks, told by its number.
  EXPECT_EQ(Ask("btn1", [] { return DvlDispMsgByNum(777, "P", 0, 0, 0, nullptr); }), 1);
  EXPECT_EQ(gAnswer.text, "Сообщение 777: текст не найден");
  // Closed by the window manager: 0.
  gAnswer = Answer{"", "", "", ""};
  unsigned closer = PtAppAddTimer(20, 20, [](void*, unsigned) -> int {
    PtWidget_t* message = PtTestFind(nullptr, "message");
    if (!message) return Pt_CONTINUE;
    PtTestWindowClose(PtGetWindow(message));
    return Pt_END;
  }, nullptr);
  EXPECT_EQ(DvlDispMsgByNum(349, "P", 350, 29683, 0, nullptr), 0);
  PtAppRemoveTimer(closer);

  EXPECT_EQ(Ask("btn1", [] { return DvlDisplayMsg(349, "P", nullptr, nullptr, nullptr, nullptr); }),
            1);
  EXPECT_EQ(gAnswer.labels, "OK;");
  EXPECT_EQ(Ask("btn3", [] { return DvlDisplayMsg(349, "P", "&Да", "Нет", "Отмена", nullptr); }),
            3);
  EXPECT_EQ(gAnswer.labels, "Да;Нет;Отмена;");
}

// A notice is never silent: a text the message file lacks ("M.E. 777") or holds empty is told
// as its number and a line saying so, with the notice's own title and buttons, whether they are
// given as texts or by number.
TEST_F(SuiteTexts, ANoticeWithoutItsTextNamesItsNumber) {
  const struct {
    int number;
    const char* text;
  } cases[] = {{349, "Вопрос оператору"},
               {777, "Сообщение 777: текст не найден"},
               {351, "Сообщение 351: текст не найден"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    static int number;
    number = c.number;
    EXPECT_EQ(Ask("btn2", [] {
                return DvlDisplayMsg(number, "Программа", "&Да", "&Нет", nullptr, nullptr);
              }),
              2);
    EXPECT_EQ(gAnswer.title, "Программа");
    EXPECT_EQ(gAnswer.text, c.text);
    EXPECT_EQ(gAnswer.labels, "Да;Нет;");
    // The same notice with its buttons named by number.
    EXPECT_EQ(Ask("btn1", [] { return DvlDispMsgByNum(number, "Программа", 0, 0, 0, nullptr); }),
              1);
    EXPECT_EQ(gAnswer.title, "Программа");
    EXPECT_EQ(gAnswer.text, c.text);
    EXPECT_EQ(gAnswer.labels, "OK;");
  }
}

// A question is always asked: in its text, or in the program's own words when the text is
// missing ("M.E. 777") or empty; the pressed button answers, 0 when the box is closed.
TEST_F(SuiteTexts, AQuestionIsAskedInTheProgramsWordsWithoutItsText) {
  const struct {
    int number;
    const char* button;
    int answer;
    const char* text;
  } cases[] = {{349, "btn2", 2, "Вопрос оператору"},
               {777, "btn1", 1, "Свои слова?"},
               {351, "btn2", 2, "Свои слова?"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    static int number;
    number = c.number;
    EXPECT_EQ(Ask(c.button, [] {
                return DvlAskMsg(nullptr, number, "Свои слова?", "Программа", "&Да", "&Нет",
                                 nullptr, nullptr);
              }),
              c.answer);
    EXPECT_EQ(gAnswer.title, "Программа");
    EXPECT_EQ(gAnswer.text, c.text);
    EXPECT_EQ(gAnswer.labels, "Да;Нет;");
  }
}

// Without the message manager and a server no text can be had: a notice is told by its number,
// its buttons by theirs.
TEST(SuiteMessageBoxes, NoTextNoBox) {
  ts::RunDir run;
  unsetenv("SRVRNAME");
  unsetenv("SRVRLIST");
  GetMsgReset();
  ASSERT_EQ(PtInit("dvltext_test"), 0);
  EXPECT_EQ(Ask("btn1", [] { return DvlDispMsgByNum(349, "P", 29010, 0, 0, nullptr); }), 1);
  EXPECT_EQ(gAnswer.text, "Сообщение 349: текст не найден");
  EXPECT_EQ(gAnswer.labels, "29010;");
  EXPECT_EQ(Ask("btn1", [] { return DvlDisplayMsg(349, "P", nullptr, nullptr, nullptr, nullptr); }),
            1);
  EXPECT_EQ(gAnswer.text, "Сообщение 349: текст не найден");
  EXPECT_EQ(gAnswer.labels, "OK;");
  GetMsgReset();
}

TEST_F(SuiteTexts, SettersAndUserName) {
  PtWidget_t* label = Make(PtLabel, nullptr);
  PtWidget_t* number = Make(PtNumericInteger, nullptr);
  DvlSetWaitCursor(label);
  EXPECT_EQ(PtGetLong(label, Pt_ARG_CURSOR_TYPE), Ph_CURSOR_WAIT);
  DvlResetCursor(label);
  EXPECT_EQ(PtGetLong(label, Pt_ARG_CURSOR_TYPE), Ph_CURSOR_POINTER);
  DvlSetIntNumber(number, 42);
  EXPECT_EQ(PtGetLong(number, Pt_ARG_NUMERIC_VALUE), 42);
  DvlSetColor(label, 0x00FF00);
  EXPECT_EQ(PtGetLong(label, Pt_ARG_COLOR), 0x00FF00);
  EXPECT_EQ(DvlChangeIndexColor(label, 0x0000FF), 0);
  EXPECT_EQ(PtGetLong(label, Pt_ARG_COLOR), 0x0000FF);
  DvlSetState(label, 5);
  EXPECT_TRUE(PtWidgetFlags(label) & Pt_SET);
  DvlSetFromFlag(label, 0x10, 0x01);
  EXPECT_FALSE(PtWidgetFlags(label) & Pt_SET);
  DvlSetFromFlag(label, 0x11, 0x10);
  EXPECT_TRUE(PtWidgetFlags(label) & Pt_SET);
  DvlChangeText(label, "текст");
  DvlChangeText(label, nullptr);
  EXPECT_STREQ(PtGetString(label, Pt_ARG_TEXT_STRING), "текст");
  // The user's name, kept in CP866, shown as UTF-8.
  std::snprintf(GszUserName, sizeof GszUserName, "%s", Cp866("Иванов").c_str());
  DvlShowUserName(label);
  EXPECT_STREQ(PtGetString(label, Pt_ARG_TEXT_STRING), "Иванов");
  GszUserName[0] = '\0';
  _DvlShowUserName(label);
  EXPECT_STREQ(PtGetString(label, Pt_ARG_TEXT_STRING), "");
  // Null widgets are ignored by the null-safe setters.
  DvlResetCursor(nullptr);
  DvlSetWaitCursor(nullptr);
  DvlSetIntNumber(nullptr, 1);
  DvlSetColor(nullptr, 1);
  DvlSetState(nullptr, 1);
  DvlSetFromFlag(nullptr, 1, 1);

  char* block = static_cast<char*>(std::malloc(8));
  DvlFree(&block);
  EXPECT_EQ(block, nullptr);
  DvlFree(&block);

  int16_t size[2] = {};
  ASSERT_EQ(PhotonScreenSize(size), 0);
  PhDim_t screen = PhotonScreenSize();
  EXPECT_EQ(size[0], screen.w);
  EXPECT_EQ(size[1], screen.h);
  EXPECT_GT(size[0], 0);
}

// A directory held in CP866 with Cyrillic letters (as the paths functions give it), or in UTF-8
// with signs CP866 has no code for (an installation under "Завод — 1", a name with "é"), is
// given to a file selector as it takes it: the selector shows that directory and lists its file.
TEST(DvlFileSelDirectory, ADirectoryNamedOutsideAsciiIsShownWithItsFiles) {
  ASSERT_EQ(PtInit("dvltext_test"), 0);
  struct {
    std::string held, shown, file, listed;
  } cases[] = {{Cp866("База"), "База", Cp866("Котёл.txt"), "Котёл.txt"},
               {"Завод — 1", "Завод — 1", "Café.txt", "Café.txt"},
               {"Café", "Café", Cp866("Котёл.txt"), "Котёл.txt"},
               {"Завод — 1/" + Cp866("База"), "Завод — 1/База", Cp866("Котёл.txt"), "Котёл.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ts::TempDir tree;
    const std::string dir = tree.path() + "/" + c.held;
    ASSERT_TRUE(std::filesystem::create_directories(dir));
    ASSERT_TRUE(ts::WriteFile(dir + "/" + c.file, "x"));
    PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
    PtWidget_t* selector = PtCreateWidget(PtFileSel, window, 0, nullptr);
    DvlFileSelDirectory(selector, dir.c_str(), dir.c_str());
    PtRealizeWidget(window);
    EXPECT_EQ(std::string(PtGetString(selector, Pt_ARG_FS_ROOT_DIR)), tree.path() + "/" + c.shown);
    PtTestSelect(selector, 1);
    PtFileSelItem_t** items = PtFSGetSelectedItems(selector);
    ASSERT_NE(items, nullptr);
    ASSERT_NE(items[0], nullptr);
    EXPECT_EQ(std::string(items[0]->fullpath), tree.path() + "/" + c.shown + "/" + c.listed);
    std::free(items);
    PtDestroyWidget(window);
  }
}

}  // namespace
