// Dialog texts to menus: the parser as a table, dialog files and their includes, pop-up menus
// answered by clicks, menus of menu buttons and menu bars built from user data.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvldial.h"
#include "toolkit/dial.h"

namespace {

namespace ts = dovrel::test;

std::string Cp866(const std::string& utf8) {
  std::vector<char> out(utf8.size() + 1);
  unc_to_cp866(utf8.c_str(), out.data(), int(out.size()));
  return out.data();
}
std::string Utf8(const std::string& cp866) {
  std::vector<char> out(cp866.size() * 2 + 1);
  cp866_to_unc(cp866.c_str(), out.data(), int(out.size()));
  return out.data();
}

std::string UserData(PtWidget_t* w) {
  intptr_t len = 0;
  const char* data = static_cast<const char*>(PtGetData(w, Pt_ARG_USER_DATA, &len));
  return data && len > 0 ? std::string(data, strnlen(data, std::size_t(len))) : std::string();
}

// A menu as text: "<title#font>" then the items joined by ';': a separator "-", an item
// "label|tag" with "~" when disabled, "&c" for its accelerator and "#font" for a font other
// than helv12; a cascade "label@(its sub-menu)". Labels and tags in UTF-8.
std::string Describe(PtWidget_t* menu) {
  std::string out;
  std::string title = PtGetString(menu, Pt_ARG_MENU_TITLE);
  if (!title.empty()) {
    std::string font = PtGetString(menu, Pt_ARG_MENU_TITLE_FONT);
    out += "<" + title + (font.empty() ? "" : "#" + font) + ">";
  }
  bool first = true;
  for (PtWidget_t* c = PtWidgetChildFront(menu); c; c = PtWidgetBrotherInFront(c)) {
    if (!first) out += ";";
    first = false;
    if (PtWidgetClass(c) == PtSeparator) {
      out += "-";
      continue;
    }
    out += PtGetString(c, Pt_ARG_TEXT_STRING);
    if (PtWidgetClass(c) == PtMenuButton) {
      PtWidget_t* sub = PtWidgetChildFront(c);
      out += "@(" + (sub ? Describe(sub) : std::string()) + ")";
      continue;
    }
    out += "|" + Utf8(UserData(c));
    if (PtWidgetFlags(c) & Pt_GHOST) out += "~";
    std::string accel = PtGetString(c, Pt_ARG_ACCEL_KEY);
    if (!accel.empty()) out += "&" + accel;
    std::string font = PtGetString(c, Pt_ARG_TEXT_FONT);
    if (font != "helv12") out += "#" + font;
  }
  return out;
}

class DialogMenus : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SRVRNAME");
    unsetenv("SRVRLIST");
    ASSERT_EQ(PtInit("dvldial_test"), 0);
    for (const char* d : {"bin", "Dial", "Dial/Setup"}) mkdir((tree_ / d).c_str(), 0775);
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
    ASSERT_EQ(chdir((tree_ / "bin").c_str()), 0);
    saved_name_ = GszAppName;
    GszAppName = "Setup";
    std::strcpy(DvlGszDefDialFont, "helv12");
    PhPoint_t pos{0, 0};
    PtArg_t a;
    PtSetArg(&a, Pt_ARG_POS, &pos, 0);
    win_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &a);
    PtRealizeWidget(win_);
  }
  void TearDown() override {
    PtDestroyWidget(win_);
    PtProcessPending();
    GszAppName = saved_name_;
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
  }
  // A dialog file of the program Setup (Dial/Setup/<name>), text given in UTF-8.
  void Dial(const std::string& name, const std::string& utf8) {
    ASSERT_TRUE(ts::WriteFile(tree_ / ("Dial/Setup/" + name), Cp866(utf8)));
  }
  // The menu of the text as built, described.
  std::string Built(const std::string& utf8) {
    std::string text = Cp866(utf8);
    PtCallback_t cb{[](PtWidget_t*, void*, PtCallbackInfo_t*) -> int { return Pt_CONTINUE; }, nullptr};
    PtWidget_t* menu = DvlCreateMenu(win_, text.data(), &cb, 0);
    std::string out = menu ? Describe(menu) : "(none)";
    PtDestroyWidget(menu);
    return out;
  }
  // DvlDialExpEmb of a text.
  static std::string Expanded(const std::string& text) {
    char* out = DvlDialExpEmb(strdup(text.c_str()));
    std::string s = out ? out : "(null)";
    std::free(out);
    return s;
  }
  static std::string Loaded(const char* name) {
    char* text = DvlLoadDialog(name);
    std::string s = text ? text : "(null)";
    std::free(text);
    return s;
  }

  ts::RunDir run_;
  ts::TempDir tree_;
  std::string cwd_;
  const char* saved_name_ = nullptr;
  PtWidget_t* win_ = nullptr;
};

TEST_F(DialogMenus, TextsBuildTheirMenus) {
  struct Case {
    const char* text;
    const char* menu;
  };
  const Case cases[] = {
      {"A;B|2;-;C^~", "A|A;B|2;-;C|C~"},
      {"<Choose>X;Y", "<Choose>X|X;Y|Y"},
      {"<Выбор#helv14>X", "<Выбор#helv14>X|X"},
      {"File@(Open;Save);Exit", "File@(Open|Open;Save|Save);Exit|Exit"},
      {"A@(B@(C;D));E", "A@(B@(C|C;D|D));E|E"},
      {"A@(<Sub>B;C@(D|4));E|5", "A@(<Sub>B|B;C@(D|4));E|5"},
      {"&Open", "Open|Open&O"},
      {"&Файл|f;Пр&авка", "Файл|f&Ф;Правка|Правка&а"},
      {"A;B#helv14;C", "A|A;B|B#helv14;C|C#helv14"},
      {"A!spare|1;B^x!y", "A|1;B|B"},
      {"A^~|7;B", "A|7~;B|B"},
      {"A\r\nB;C", "A|A;C|C"},
      {"File@nosuch;Exit", "File@();File|File;Exit|Exit"},
      {"A;B)C;D", "A|A;B|B"},
      {"-", "-"},
  };
  for (const Case& c : cases) {
    std::strcpy(DvlGszDefDialFont, "helv12");
    EXPECT_EQ(Built(c.text), c.menu) << c.text;
  }
  // A cascade is never disabled.
  EXPECT_EQ(Built("Sub^~@(X)"), "Sub@(X|X)");
}

TEST_F(DialogMenus, DialogFilesAndTheirPaths) {
  Dial("menu.dial", "A;\r\nB|2;\nC;\n");
  ASSERT_TRUE(ts::WriteFile(tree_ / "bin/x.dial", "X;Y;"));
  ASSERT_TRUE(ts::WriteFile(tree_ / "Dial/top.dial", "T1;T2"));
  ASSERT_TRUE(ts::WriteFile(tree_ / "Dial/Setup/empty.dial", ""));
  EXPECT_EQ(Loaded("menu"), "A;B|2;C");  // lines join; one final ';' goes
  EXPECT_EQ(Loaded("menu.dial"), "A;B|2;C");
  EXPECT_EQ(Loaded("./x"), "X;Y");
  EXPECT_EQ(Loaded((tree_ / "bin/x.dial").c_str()), "X;Y");
  EXPECT_EQ(Loaded("nosuch"), "(null)");
  EXPECT_EQ(Loaded("empty"), "(null)");
  EXPECT_EQ(Loaded(nullptr), "(null)");
  GszAppName = "";
  EXPECT_EQ(Loaded("top"), "T1;T2");
  GszAppName = "Setup";

  EXPECT_EQ(DvlDialIsSubMenu("A@(B)"), 1);
  EXPECT_EQ(DvlDialIsSubMenu("A;B"), 0);
  std::string delims;
  for (int c = 0; c < 128; ++c)
    if (DvlDialIsDelim(c)) delims += c ? char(c) : '0';
  EXPECT_EQ(delims, "0!#();<>@^|");
}

// A dialog file whose sub-menus nest deeper than any menu is refused when read (and said in
// the fault log); a text nested deeper builds no sub-menus past the bound.
TEST_F(DialogMenus, NestingBeyondTheBoundIsRefused) {
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "S@(";
    return s + "Last|x" + std::string(static_cast<size_t>(depth), ')');
  };
  // The fault log of a configuration tree of the test's own.
  ts::SetEnvironment({"CONFPATH=" + tree_.path()});
  ZarnPathsReset();
  mkdir((tree_ / "System").c_str(), 0775);
  Dial("deep.dial", nested(QV_DIAL_MAX_MENU_DEPTH + 1));
  Dial("deepest.dial", nested(20000));
  Dial("bound.dial", nested(QV_DIAL_MAX_MENU_DEPTH));
  EXPECT_EQ(Loaded("deep"), "(null)");
  EXPECT_EQ(Loaded("deepest"), "(null)");
  EXPECT_EQ(Loaded("bound"), nested(QV_DIAL_MAX_MENU_DEPTH));
  const std::string log = ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat");
  EXPECT_NE(log.find("deep.dial nests its sub-menus deeper than 32: not read"), std::string::npos)
      << log;
  auto depth_of = [](const std::string& described) {
    int depth = 0, deepest = 0;
    for (size_t at = 0; at < described.size(); ++at) {
      if (described.compare(at, 2, "@(") == 0) deepest = std::max(deepest, ++depth);
      else if (described[at] == ')') --depth;
    }
    return deepest;
  };
  EXPECT_EQ(depth_of(Built(nested(QV_DIAL_MAX_MENU_DEPTH))), QV_DIAL_MAX_MENU_DEPTH);
  EXPECT_EQ(depth_of(Built(nested(20000))), QV_DIAL_MAX_MENU_DEPTH + 1);
  unsetenv("CONFPATH");
  ZarnPathsReset();
}

// A dialog file whose text (line ends dropped) is longer than any dialog text is refused when
// read, and said in the fault log; one at the bound loads whole, whatever its line ends.
TEST_F(DialogMenus, TextsLongerThanTheBoundAreRefused) {
  ts::SetEnvironment({"CONFPATH=" + tree_.path()});
  ZarnPathsReset();
  mkdir((tree_ / "System").c_str(), 0775);
  std::string bound;  // items "Nnnnn|n;" a line each, CR LF ended, up to the bound
  for (int i = 0; bound.size() < size_t(DVL_DIAL_MAX_TEXT); ++i)
    bound += "N" + std::to_string(i) + "|" + std::to_string(i) + ";";
  bound.resize(size_t(DVL_DIAL_MAX_TEXT) - 1);
  bound += "X";
  std::string lines;
  for (char c : bound) lines += c == ';' ? std::string(";\r\n") : std::string(1, c);
  Dial("bound.dial", lines + ";\r\n");
  Dial("longer.dial", bound + "Y");
  Dial("cascades.dial", std::string(size_t(DVL_DIAL_MAX_TEXT) * 10, '@'));
  EXPECT_EQ(Loaded("bound"), bound);
  EXPECT_EQ(Loaded("longer"), "(null)");
  EXPECT_EQ(Loaded("cascades"), "(null)");
  const std::string log = ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat");
  for (const char* name : {"longer.dial", "cascades.dial"})
    EXPECT_NE(log.find(std::string(name) + " is longer than 65534 characters: not read"),
              std::string::npos)
        << log;
  EXPECT_EQ(log.find("bound.dial"), std::string::npos) << log;
  unsetenv("CONFPATH");
  ZarnPathsReset();
}

TEST_F(DialogMenus, IncludesAreSplicedBounded) {
  Dial("sub.dial", "X;Y;");
  Dial("self.dial", "A;B@self");
  Dial("ping.dial", "P@pong");
  Dial("pong.dial", "Q@ping");
  EXPECT_EQ(Expanded("Open;More@sub;Exit"), "Open;More@(X;Y);Exit");
  EXPECT_EQ(Expanded("More@sub"), "More@(X;Y);");
  EXPECT_EQ(Expanded("A@(B;C);D@sub|9;E"), "A@(B;C);D@(X;Y);9;E");
  EXPECT_EQ(Expanded("More@nosuch;Exit"), "More@nosuch;Exit");
  // A file met again in its own chain stays a reference.
  EXPECT_EQ(Expanded("S@self"), "S@(A;B@self);");
  EXPECT_EQ(Expanded("Go@ping"), "Go@(P@(Q@ping););");
  // Twenty files each including the next: sixteen are spliced.
  for (int i = 0; i < 20; ++i)
    Dial("f" + std::to_string(i) + ".dial", "L" + std::to_string(i) + "@f" + std::to_string(i + 1));
  std::string deep = Expanded("X@f0");
  EXPECT_NE(deep.find("L15@f16"), std::string::npos);
  EXPECT_EQ(deep.find("L16"), std::string::npos);
  // The text grows to at most 65534 characters: the second copy stays a reference.
  Dial("big.dial", std::string(40000, 'x'));
  std::string big = Expanded("A@big;B@big");
  EXPECT_EQ(big.size(), 40000u + 10);
  EXPECT_NE(big.find(";B@big"), std::string::npos);
  EXPECT_EQ(DvlDialExpEmb(nullptr), nullptr);
  // Files each including the next three times, sixteen deep (spelled out, millions of copies
  // of the innermost): expanded as far as the room goes, the rest stays references.
  for (int i = 0; i < 16; ++i) {
    const std::string next = "@g" + std::to_string(i + 1);
    Dial("g" + std::to_string(i) + ".dial", "A" + next + ";B" + next + ";C" + next);
  }
  Dial("g16.dial", "X");
  std::string fanned = Expanded("T@g0");
  EXPECT_LE(fanned.size(), size_t(DVL_DIAL_MAX_TEXT));
  EXPECT_NE(fanned.find("A@(A@g16;B@g16;C@g16);"), std::string::npos);  // the deepest
  EXPECT_NE(fanned.find(";C@g1);"), std::string::npos);

  // A menu of a file with a missing include: a cascade without a sub-menu, then the item.
  EXPECT_EQ(Built(Expanded("Open;More@nosuch;Exit")), "Open|Open;More@();More|More;Exit|Exit");
}

// ---- pop-up menus answered by the operator ---------------------------------------------------

// What the operator does with the next pop-up menu: the item shown with that text is clicked,
// or with a null text the menu is dismissed with Escape.
struct Operator {
  const char* item = nullptr;
  PtWidget_t* root = nullptr;
  std::string seen;  // the texts of the menu's items as shown
  bool done = false;
};
Operator gOperator;

// The label of a menu item as the menu shows it.
const char* Shown(PtWidget_t* item) { return PtGetString(item, Pt_ARG_TEXT_STRING); }

// The operator opens every cascade of the menu.
void OpenCascades(PtWidget_t* menu) {
  for (PtWidget_t* w = PtWidgetFamily(menu, nullptr); w; w = PtWidgetFamily(menu, w))
    if (w != menu && PtWidgetClass(w) == PtMenu) PtRealizeWidget(w);
}

PtWidget_t* ShownMenu(PtWidget_t* root) {
  for (PtWidget_t* w = PtWidgetFamily(root, nullptr); w; w = PtWidgetFamily(root, w))
    if (PtWidgetClass(w) == PtMenu && PtMenuIsUp(w)) return w;
  return nullptr;
}

int Answer(void*, unsigned) {
  if (gOperator.done) return Pt_CONTINUE;
  PtWidget_t* menu = ShownMenu(gOperator.root);
  if (!menu) return Pt_CONTINUE;
  gOperator.done = true;
  for (PtWidget_t* w = PtWidgetFamily(menu, nullptr); w; w = PtWidgetFamily(menu, w))
    if (PtWidgetClass(w) == PtLabel) gOperator.seen += std::string(Shown(w)) + ";";
  OpenCascades(menu);
  if (!gOperator.item) {
    PtTestKey(menu, Pk_Escape, 0);
    return Pt_END;
  }
  for (PtWidget_t* w = PtWidgetFamily(menu, nullptr); w; w = PtWidgetFamily(menu, w))
    if (PtWidgetClass(w) == PtLabel && gOperator.item == std::string(Shown(w))) {
      PtTestClick(w);
      break;
    }
  return Pt_END;
}

// The result of show() while the operator answers the pop-up menu under root.
template <typename F>
std::string Choose(PtWidget_t* root, const char* item, F show) {
  gOperator = Operator{item, root, "", false};
  unsigned timer = PtAppAddTimer(30, 30, Answer, nullptr);
  const char* choice = show();
  PtAppRemoveTimer(timer);
  return choice ? Utf8(choice) : "(null)";
}

TEST_F(DialogMenus, PopUpMenusAnswerTheChosenTag) {
  PtWidget_t* win = win_;
  auto pop = [win](const char* utf8, const char* font = nullptr) {
    static std::string text;
    text = Cp866(utf8);
    return DvlDoDialog(win, "unused", font, text.data());
  };
  EXPECT_EQ(Choose(win_, "B", [&] { return pop("A;B|2;-;C^~"); }), "2");
  EXPECT_EQ(gOperator.seen, "A;B;C;");
  EXPECT_EQ(Choose(win_, "Open", [&] { return pop("&Open;Exit"); }), "Open");
  EXPECT_EQ(Choose(win_, "Сохранить", [&] { return pop("Файл@(Открыть|1;Сохранить|сохр);Выход"); }),
            "сохр");
  // A disabled item cannot be chosen; dismissing the menu gives no choice.
  EXPECT_EQ(Choose(win_, nullptr, [&] { return pop("A;B"); }), "(null)");
  // The font of a "#" part holds for the rest of that menu only.
  EXPECT_EQ(Choose(win_, "B", [&] { return pop("A#helv14;B"); }), "B");
  EXPECT_STREQ(DvlGszDefDialFont, "helv14");
  EXPECT_EQ(Choose(win_, "A", [&] { return pop("A"); }), "A");
  EXPECT_STREQ(DvlGszDefDialFont, "helv12");
  EXPECT_EQ(Choose(win_, "A", [&] { return pop("A", "cour10"); }), "A");
  EXPECT_STREQ(DvlGszDefDialFont, "cour10");
  // No menu widget is left behind.
  EXPECT_EQ(ShownMenu(win_), nullptr);
  int menus = 0;
  for (PtWidget_t* w = PtWidgetFamily(win_, nullptr); w; w = PtWidgetFamily(win_, w))
    menus += PtWidgetClass(w) == PtMenu;
  EXPECT_EQ(menus, 0);

  // From a dialog file with an include, and from a text.
  Dial("main.dial", "Open|o;More@sub;\nExit|x;\n");
  Dial("sub.dial", "Deep|d;");
  EXPECT_EQ(Choose(win_, "Deep", [&] { return DvlDialogMenu(win, nullptr, nullptr, "@main"); }),
            "d");
  EXPECT_EQ(Choose(win_, "Exit", [&] { return DvlDialogMenu(win, nullptr, nullptr, "@main"); }),
            "x");
  EXPECT_EQ(Choose(win_, "Two", [&] { return DvlDialogMenu(win, nullptr, nullptr, "One;Two|2"); }),
            "2");
  EXPECT_EQ(DvlDialogMenu(win, nullptr, nullptr, "@nosuch"), nullptr);
  EXPECT_EQ(DvlDialogMenu(win, nullptr, nullptr, ""), nullptr);
  EXPECT_EQ(DvlDialogMenu(win, nullptr, nullptr, nullptr), nullptr);
}

// Help and Exit chosen while a number field of the window shows a text it does not take: they
// take no value of the window and run (Exit asks the program's own question about unsaved work),
// the field keeping its text; another command is refused there in words, as every one was.
TEST_F(DialogMenus, HelpAndExitAreChosenWhateverANumberFieldShows) {
  PhArea_t area{{10, 10}, {120, 24}};
  PtArg_t a;
  PtSetArg(&a, Pt_ARG_AREA, &area, 0);
  PtWidget_t* field = PtCreateWidget(PtNumericInteger, win_, 1, &a);
  PtSetResource(field, Pt_ARG_NUMERIC_MIN, 10L, 0);
  PtSetResource(field, Pt_ARG_NUMERIC_MAX, 1000L, 0);
  PtSetResource(field, Pt_ARG_NUMERIC_VALUE, 66L, 0);
  PtRealizeWidget(field);
  PtTestWait(20);
  PtWidget_t* win = win_;
  auto pop = [win] {
    static std::string text;
    text = Cp866("&Записать|SAVE;Справка|HELP;-;&Выход|EXIT");
    return DvlDoDialog(win, "unused", nullptr, text.data());
  };
  const unsigned boxes = PtAppAddTimer(20, 20, PtTestCloseBoxes, nullptr);
  const struct {
    const char* item;
    const char* chosen;
  } cases[] = {{"Выход", "EXIT"}, {"Справка", "HELP"}, {"Записать", "(null)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    PtGiveFocus(field, nullptr);
    PtTestKey(field, 'a', Pk_KM_Ctrl);
    PtTestType(field, "4");
    const int bells = PtTestBellCount();
    EXPECT_EQ(Choose(win_, c.item, pop), c.chosen);
    EXPECT_EQ(PtTestBellCount() > bells, std::string(c.chosen) == "(null)") << "told";
    EXPECT_STREQ(PtTestText(field), "4");
  }
  PtAppRemoveTimer(boxes);
}

// The items' activations a menu button's or a menu bar's callback received: their user data.
std::vector<std::string> gActivated;
int Record(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  gActivated.push_back(Utf8(UserData(w)));
  return Pt_CONTINUE;
}

PtWidget_t* ChildMenu(PtWidget_t* button) {
  for (PtWidget_t* c = PtWidgetChildFront(button); c; c = PtWidgetBrotherInFront(c))
    if (PtWidgetClass(c) == PtMenu) return c;
  return nullptr;
}

// A menu button's window closed, its menu goes with it; the next menu built destroys no widget
// made since where the old menu was (a window opened after it was closed, with its fields).
TEST_F(DialogMenus, AMenuGoneWithItsWindowIsNoOtherWidget) {
  // The widgets made, by their ids: a widget made where a destroyed one was has another id.
  std::vector<unsigned long> made;
  auto open = [&made] {
    PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
    PtArg_t a[1];
    PtSetArg(&a[0], Pt_ARG_USER_DATA, "(Один|1;Два|2)", 0);
    PtWidget_t* b = PtCreateWidget(PtMenuButton, window, 1, a);
    made = {PtWidgetRid(window), PtWidgetRid(b)};
    for (int i = 0; i < 20; ++i) made.push_back(PtWidgetRid(PtCreateWidget(PtLabel, window, 0, nullptr)));
    PtRealizeWidget(window);
    return b;
  };
  ASSERT_EQ(DvlInitDialogMenu(open()), 0);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    PtDestroyWidget(PtWidgetByRid(made[0]));
    PtTestWait(10);
    PtWidget_t* b = open();
    ASSERT_EQ(DvlInitDialogMenu(b), 0);
    for (unsigned long rid : made) ASSERT_NE(PtWidgetByRid(rid), nullptr) << rid;
    EXPECT_NE(ChildMenu(b), nullptr);
  }
  PtDestroyWidget(PtWidgetByRid(made[0]));
}

TEST_F(DialogMenus, MenuButtonsBuildTheirMenusFromUserData) {
  Dial("tools.dial", "Trend|1;Report@sub;");
  Dial("sub.dial", "Daily|d;Monthly|m");
  auto button = [&](const std::string& data) {
    PtArg_t a[2];
    PtSetArg(&a[0], Pt_ARG_USER_DATA, data.c_str(), 0);
    PtSetArg(&a[1], Pt_ARG_TEXT_STRING, "Tools", 0);
    PtWidget_t* b = PtCreateWidget(PtMenuButton, win_, 2, a);
    PtAddCallback(b, Pt_CB_MENU, Record, nullptr);
    PtRealizeWidget(b);
    return b;
  };
  gActivated.clear();
  PtWidget_t* tools = button("#28032@tools");
  ASSERT_EQ(DvlInitDialogMenu(tools), 0);
  PtWidget_t* menu = ChildMenu(tools);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Describe(menu), "Trend|1;Report@(Daily|d;Monthly|m)");
  EXPECT_TRUE(PtMenuIsUp(menu));
  OpenCascades(menu);
  PtTestClick(PtTestFind(menu, "Monthly"));
  PtTestWaitUntil([] { return !gActivated.empty(); }, 30000);
  EXPECT_EQ(gActivated, std::vector<std::string>{"m"});

  // The next call replaces the menu (the old one goes once the events are processed); the
  // button's font is the items' font.
  PtSetResource(tools, Pt_ARG_TEXT_FONT, "helv10", 0);
  ASSERT_EQ(DvlInitDialogMenu(tools), 0);
  auto menus = [tools] {
    int n = 0;
    for (PtWidget_t* c = PtWidgetChildFront(tools); c; c = PtWidgetBrotherInFront(c))
      n += PtWidgetClass(c) == PtMenu;
    return n;
  };
  PtTestWaitUntil([&] { return menus() == 1; }, 30000);
  EXPECT_EQ(menus(), 1);
  EXPECT_NE(ChildMenu(tools), menu);
  menu = ChildMenu(tools);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Describe(menu), "Trend|1#helv10;Report@(Daily|d#helv10;Monthly|m#helv10)");
  PtDestroyWidget(menu);

  PtWidget_t* inline_list = button("(Один|1;Два|2)");
  ASSERT_EQ(DvlInitDialogMenu(inline_list), 0);
  ASSERT_NE(ChildMenu(inline_list), nullptr);
  // A button of the default font gives its items that font.
  EXPECT_EQ(Describe(ChildMenu(inline_list)), "Один|1;Два|2");
  PtTestClick(PtTestFind(ChildMenu(inline_list), "Два"));
  PtTestWaitUntil([] { return gActivated.size() >= 2; }, 30000);
  EXPECT_EQ(gActivated, (std::vector<std::string>{"m", "2"}));

  EXPECT_EQ(DvlInitDialogMenu(button("#28032")), 2);
  EXPECT_EQ(DvlInitDialogMenu(button("@nosuch")), 2);
  PtWidget_t* bare = PtCreateWidget(PtMenuButton, win_, 0, nullptr);
  EXPECT_EQ(DvlInitDialogMenu(bare), 0);
  EXPECT_EQ(ChildMenu(bare), nullptr);
}

TEST_F(DialogMenus, MenuBarsBuildTheirButtonsFromUserData) {
  auto bar = [&](const std::string& data) {
    PtArg_t a;
    PtSetArg(&a, Pt_ARG_USER_DATA, data.c_str(), 0);
    PtWidget_t* b = PtCreateWidget(PtMenuBar, win_, 1, &a);
    PtAddCallback(b, Pt_CB_ACTIVATE, Record, nullptr);
    return b;
  };
  gActivated.clear();
  PtWidget_t* b = bar(Cp866("&Файл|0x10;Правка#helv14;\nСправка|20"));
  ASSERT_EQ(DvlInitMenuBar(b), 0);
  EXPECT_TRUE(PtWidgetIsRealized(b));
  std::vector<std::string> buttons;
  for (PtWidget_t* c = PtWidgetChildFront(b); c; c = PtWidgetBrotherInFront(c)) {
    ASSERT_EQ(PtWidgetClass(c), PtMenuButton);
    std::string font = PtGetString(c, Pt_ARG_TEXT_FONT);
    buttons.push_back(std::string(PtGetString(c, Pt_ARG_TEXT_STRING)) + "|" + Utf8(UserData(c)) +
                      "&" + PtGetString(c, Pt_ARG_ACCEL_KEY) + "#" + font);
    EXPECT_TRUE(PtWidgetFlags(c) & Pt_MENU_BUTTON);
  }
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0].substr(0, buttons[0].find('#')), "Файл|0x10&Ф");
  EXPECT_EQ(buttons[1], "Правка|Правка&#helv14");
  EXPECT_EQ(buttons[2].substr(0, buttons[2].find('#')), "Справка|20&");
  PtTestClick(PtTestFind(b, "Правка"));
  EXPECT_EQ(gActivated, std::vector<std::string>{"Правка"});

  Dial("bar.dial", "One|1;Two|2;");
  PtWidget_t* from_file = bar("@bar");
  ASSERT_EQ(DvlInitMenuBar(from_file), 0);
  PtTestClick(PtTestFind(from_file, "Two"));
  EXPECT_EQ(gActivated, (std::vector<std::string>{"Правка", "2"}));
  EXPECT_EQ(DvlInitMenuBar(bar("@nosuch")), 2);
  PtWidget_t* empty = PtCreateWidget(PtMenuBar, win_, 0, nullptr);
  EXPECT_EQ(DvlInitMenuBar(empty), 0);
  EXPECT_EQ(PtWidgetChildFront(empty), nullptr);
}

}  // namespace
