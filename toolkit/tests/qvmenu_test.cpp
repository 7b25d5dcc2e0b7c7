// Menus from dialog lists: pop-up menus answered by the operator's click or dismissal, the
// menu of a menu button and the buttons of a menu bar built from user data, and items found
// again and changed by their tags.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "client/menus.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvmenu.h"

namespace {

std::string UserDataOf(PtWidget_t* w) {
  intptr_t len = 0;
  const char* data = static_cast<const char*>(PtGetData(w, Pt_ARG_USER_DATA, &len));
  return data && len > 0 ? std::string(data, strnlen(data, len)) : std::string();
}

PtWidget_t* ChildMenu(PtWidget_t* w) {
  for (PtWidget_t* c = PtWidgetChildFront(w); c; c = PtWidgetBrotherInFront(c))
    if (PtWidgetClass(c) == PtMenu) return c;
  return nullptr;
}

// A menu as text: "<title>" then items separated by ';': "-" for a separator, the text shown,
// "[x]" its accelerator, "{font}" a font other than TextFont10, "=" its user data, "~" when
// greyed; a sub-menu button "text@(items)", or "text@~" when disabled without a menu.
std::string Describe(PtWidget_t* menu) {
  std::string out;
  const char* title = PtGetString(menu, Pt_ARG_MENU_TITLE);
  if (*title) out += std::string("<") + title + ">";
  for (PtWidget_t* c = PtWidgetChildFront(menu); c; c = PtWidgetBrotherInFront(c)) {
    if (c != PtWidgetChildFront(menu)) out += ";";
    if (PtWidgetClass(c) == PtSeparator) {
      out += "-";
      continue;
    }
    out += PtGetString(c, Pt_ARG_TEXT_STRING);
    if (*PtGetString(c, Pt_ARG_ACCEL_KEY)) out += std::string("[") + PtGetString(c, Pt_ARG_ACCEL_KEY) + "]";
    std::string font = PtGetString(c, Pt_ARG_TEXT_FONT);
    if (font != "TextFont10") out += "{" + font + "}";
    long flags = PtGetLong(c, Pt_ARG_FLAGS);
    if (PtWidgetClass(c) == PtMenuButton) {
      PtWidget_t* sub = ChildMenu(c);
      if (sub) out.append("@(").append(Describe(sub)).append(")");
      else if ((flags & Pt_GHOST) && (flags & Pt_BLOCKED) && !(flags & Pt_SELECTABLE)) out += "@~";
      else out += "@?";
      continue;
    }
    out.append("=").append(UserDataOf(c));
    if (flags & Pt_GHOST) out += "~";
  }
  return out;
}

PtWidget_t* UpMenu(PtWidget_t* root) {
  for (PtWidget_t* w = PtWidgetFamily(root, nullptr); w; w = PtWidgetFamily(root, w))
    if (PtWidgetClass(w) == PtMenu && PtMenuIsUp(w)) return w;
  return nullptr;
}

// What the operator does once the pop-up shows.
struct Operator {
  PtWidget_t* root = nullptr;
  const char* pick = nullptr;  // the item's text; NULL dismisses the menu
  std::string seen;            // the menu as Describe shows it
  std::function<void()> also;  // run while the menu is up
  unsigned guard = 0;
};

int Act(void* data, unsigned) {
  // Its clicks process events, this timer's next tick too: not again inside itself.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  auto* op = static_cast<Operator*>(data);
  PtWidget_t* menu = UpMenu(op->root);
  if (!menu) return Pt_CONTINUE;
  op->seen = Describe(menu);
  if (op->also) op->also();
  if (op->pick) {
    PtWidget_t* item = PtTestFind(menu, op->pick);
    if (item) PtTestClick(item);
  } else {
    PtTestKey(menu, Pk_Escape, 0);
  }
  return Pt_CONTINUE;
}

class QvMenuTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PtInit("qvmenu_test"), 0);
    PhArea_t area{{100, 100}, {300, 200}};
    PtArg_t arg;
    PtSetArg(&arg, Pt_ARG_AREA, &area, 0);
    window_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &arg);
    PtRealizeWidget(window_);
    PtTestWait(20);
  }
  void TearDown() override {
    PtDestroyWidget(window_);
    PtTestWait(10);
  }

  // Runs the pop-up from list with the operator op; the result as text, "(null)" for NULL.
  std::string Run(const char* list, Operator* op, const char* font = nullptr) {
    op->root = window_;
    unsigned act = PtAppAddTimer(30, 30, Act, op);
    // Should the operator miss the menu, it is taken down after a while (a minute: only a
    // failed test waits for it).
    unsigned guard = PtAppAddTimer(60000, 0, [](void* w, unsigned) -> int {
      if (PtWidget_t* m = UpMenu(static_cast<PtWidget_t*>(w))) PtUnrealizeWidget(m);
      return Pt_END;
    }, window_);
    char* r = list && list[0] == '@' ? QvDialogMenu(window_, nullptr, font, list)
                                     : QvDoDialog(window_, nullptr, font, list);
    PtAppRemoveTimer(act);
    PtAppRemoveTimer(guard);
    return r ? r : "(null)";
  }

  PtWidget_t* window_ = nullptr;
};

TEST_F(QvMenuTest, PopupMenusFromLists) {
  const struct {
    const char* list;
    const char* pick;
    const char* result;
    const char* shown;
  } cases[] = {
      {"<Units>m|1;km|2;-;&Other|3", "km", "2", "<Units>m=1;km=2;-;Other[O]=3"},
      {"<Units>m|1;km|2;-;&Other|3", "Other", "3", "<Units>m=1;km=2;-;Other[O]=3"},
      {"A;B|x;C", "A", "A", "A=A;B=x;C=C"},
      {"A;B|x;C", "B", "x", "A=A;B=x;C=C"},
      {"A;B|x;C", "C", "C", "A=A;B=x;C=C"},
      {"File@(Open|1;Save|2);Quit|9", "Quit", "9", "File@(Open=1;Save=2);Quit=9"},
      {"File@(Open|1;Save|2);Quit|9", "Save", "2", "File@(Open=1;Save=2);Quit=9"},
      {"File@(Open;Save)^~;Quit", "Quit", "Quit", "File@~;Quit=Quit"},
      {"A|1!;B", "B", "B", "B=B"},
      {"X;Y#helv14;Z", "Z", "Z", "X=X;Y{helv14}=Y;Z{helv14}=Z"},
      {"A;B|2", nullptr, "(null)", "A=A;B=2"},  // dismissed
      {"Yes|1;CANCEL", "CANCEL", "(null)", "Yes=1;CANCEL=CANCEL"},
      {"Off^~|0;On|1", "On", "1", "Off=0~;On=1"},
      // An include that was not read: an empty sub-menu, and the rest of the list.
      {"A@missing.dial;B|2", "B", "2", "A@();B=2"},
      {"Top|1;Sub@(In@(Deep|7));Last", "Deep", "7", "Top=1;Sub@(In@(Deep=7));Last=Last"},
      {"one\r\nignored;two|2", "two", "2", "one=one;two=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.list << " pick " << (c.pick ? c.pick : "nothing"));
    Operator op;
    op.pick = c.pick;
    EXPECT_EQ(Run(c.list, &op), c.result);
    EXPECT_EQ(op.seen, c.shown);
    if (c.pick) {
      EXPECT_STREQ(TagSelected, strcmp(c.result, "(null)") ? c.result : c.pick);
    }
    EXPECT_EQ(UpMenu(window_), nullptr);
  }
}

// Texts of the plant (descriptions, unit names) holding the list's own characters are listed
// whole, each item with its tag: raw, they cut the item, start a sub-menu, a title or a font.
TEST_F(QvMenuTest, PlantTextsKeepTheirItemsAndTags) {
  const struct {
    const char* text;   // CP866
    const char* shown;  // UTF-8
  } cases[] = {
      {"Flow (in); out", "Flow [in], out"},
      {"A|B", "A/B"},
      {"R&D", "R+D"},
      {"Pump #2", "Pump \xE2\x84\x96" "2"},
      {"<hot>", "[hot]"},
      {"a@b!c^d", "a b c d"},
      {"two\r\nlines", "two  lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string list = "First|1;" + MenuItemText(c.text) + "|2;Last|3";
    Operator op;
    op.pick = c.shown;
    EXPECT_EQ(Run(list.c_str(), &op), "2");
    EXPECT_EQ(op.seen, std::string("First=1;") + c.shown + "=2;Last=3");
  }
}

TEST_F(QvMenuTest, MenuFontAndOnePopupAtATime) {
  Operator op;
  op.pick = "B";
  char* second = reinterpret_cast<char*>(1);
  op.also = [&] { second = QvDoDialog(window_, nullptr, nullptr, "Z"); };
  EXPECT_EQ(Run("A;B", &op, "helv12"), "B");
  EXPECT_EQ(op.seen, "A{helv12}=A;B{helv12}=B");
  EXPECT_EQ(second, nullptr);  // refused while the first was up
  EXPECT_STREQ(DefDialFont, "helv12");
}

TEST_F(QvMenuTest, ListFromFileWithIncludes) {
  dovrel::test::TempDir dir;
  ASSERT_TRUE(dovrel::test::WriteFile(dir / "main.dial", "Open|1;\nMore@sub.dial;\nQuit|9;\n"));
  ASSERT_TRUE(dovrel::test::WriteFile(dir / "sub.dial", "X|5;Y|6;\n"));
  Operator op;
  op.pick = "Y";
  std::string list = "@" + dir.path() + "/main.dial";
  EXPECT_EQ(Run(list.c_str(), &op), "6");
  EXPECT_EQ(op.seen, "Open=1;More@(X=5;Y=6);Quit=9");
  Operator none;
  none.pick = "X";
  std::string missing = "@" + dir.path() + "/none.dial";
  EXPECT_EQ(QvDialogMenu(window_, nullptr, nullptr, missing.c_str()), nullptr);
}

TEST_F(QvMenuTest, BuiltMenuShownLater) {
  char list[] = "P|1;Q|2";
  PtWidget_t* menu = QvCreateMenu(nullptr, list, nullptr, 0, "Title", nullptr, 1);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(PtGetLong(menu, Pt_ARG_MENU_FLAGS) & Pt_MENU_TRANSIENT, (long)Pt_MENU_TRANSIENT);
  Operator op;
  op.root = window_;
  op.pick = "Q";
  unsigned act = PtAppAddTimer(30, 30, Act, &op);
  char* r = QvDisplayDialogMenu(window_, 0, 0, menu);
  PtAppRemoveTimer(act);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "2");
  EXPECT_EQ(op.seen, "<Title>P=1;Q=2");
}

// An item the list gives disabled and the program enables later answers like any other; while
// disabled a click on it chooses nothing.
TEST_F(QvMenuTest, ItemEnabledLaterAnswers) {
  for (bool enable : {false, true}) {
    SCOPED_TRACE(enable ? "enabled" : "still disabled");
    char list[] = "Off^~|0;On|1";
    PtWidget_t* menu = QvCreateMenu(nullptr, list, nullptr, 0, nullptr, nullptr, 1);
    ASSERT_NE(menu, nullptr);
    if (enable) ASSERT_NE(QvChangeMenuItem(menu, "0", 0, 1, nullptr), nullptr);
    Operator op;
    op.root = window_;
    op.pick = "On";
    // The operator clicks Off first; a greyed Off must not answer, an enabled one must.
    op.also = [&] {
      if (PtWidget_t* up = UpMenu(window_))
        if (PtWidget_t* off = PtTestFind(up, "Off")) PtTestClick(off);
    };
    unsigned act = PtAppAddTimer(30, 30, Act, &op);
    char* r = QvDisplayDialogMenu(window_, 0, 0, menu);
    PtAppRemoveTimer(act);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, enable ? "0" : "1");
  }
}

TEST_F(QvMenuTest, FindsAndChangesItemsByTag) {
  const char* data[] = {"#25100|x7", "plain", "12", "#25100|12", "|0x10", "|word"};
  PtWidget_t* group = PtCreateWidget(PtGroup, window_, 0, nullptr);
  PtWidget_t* items[6];
  PtWidget_t* inner = nullptr;
  for (int i = 0; i < 6; ++i) {
    if (i == 3) inner = PtCreateWidget(PtContainer, group, 0, nullptr);
    items[i] = PtCreateWidget(PtLabel, i < 3 ? group : inner, 0, nullptr);
    PtSetResource(items[i], Pt_ARG_USER_DATA, data[i], 0);
  }
  const struct {
    int number;
    const char* text;
    int index;  // -1: none
  } cases[] = {
      {12, nullptr, 2},  {16, nullptr, 4}, {7, nullptr, -1},
      {0, "plain", 1},   {0, "12", 2},     {0, "word", 5},  {0, "x7", 0},  {0, "#25100", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " " << (c.text ? c.text : ""));
    PtWidget_t* found = c.text ? QvFindTaggedItem(group, c.text, 0) : QvFindTaggedItem(group, &c.number, 1);
    EXPECT_EQ(found, c.index < 0 ? nullptr : items[c.index]);
  }
  int twelve = 12;
  EXPECT_EQ(QvFindTaggedItem(inner, &twelve, 1), items[3]);  // #25100|12
  EXPECT_EQ(QvFindTaggedItem(items[1], "plain", 0), nullptr);  // not a container

  char list[] = "Open|1;Save|2;Sub@(Deep|3)";
  PtWidget_t* menu = QvCreateMenu(window_, list, nullptr, 0, nullptr, nullptr, 0);
  int two = 2;
  PtWidget_t* save = QvChangeMenuItem(menu, &two, 1, 0, nullptr);
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(PtGetLong(save, Pt_ARG_FLAGS) & (Pt_GHOST | Pt_SELECTABLE), (long)Pt_GHOST);
  EXPECT_EQ(QvChangeMenuItem(menu, &two, 1, 1, "&Store"), save);
  EXPECT_EQ(PtGetLong(save, Pt_ARG_FLAGS) & (Pt_GHOST | Pt_SELECTABLE), (long)Pt_SELECTABLE);
  EXPECT_STREQ(PtGetString(save, Pt_ARG_TEXT_STRING), "Store");
  EXPECT_STREQ(PtGetString(save, Pt_ARG_ACCEL_KEY), "S");
  PtWidget_t* deep = QvChangeTaggedItem(menu, "3", 0, Pt_BLOCKED, Pt_BLOCKED, "Глубже");
  ASSERT_NE(deep, nullptr);
  EXPECT_TRUE(PtGetLong(deep, Pt_ARG_FLAGS) & Pt_BLOCKED);
  EXPECT_STREQ(PtGetString(deep, Pt_ARG_TEXT_STRING), "Глубже");
  EXPECT_EQ(QvChangeMenuItem(menu, "none", 0, 1, nullptr), nullptr);
}

struct Calls {
  int count = 0;
  std::string data;
};
int RecordItem(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  auto* calls = static_cast<Calls*>(data);
  ++calls->count;
  calls->data = UserDataOf(w);
  return Pt_CONTINUE;
}

TEST_F(QvMenuTest, MenuButtonFromUserData) {
  PtWidget_t* button = PtCreateWidget(PtMenuButton, window_, 0, nullptr);
  EXPECT_EQ(QvInitDialogMenu(button), 0);  // no user data
  PtSetResource(button, Pt_ARG_USER_DATA, "#27902", 0);
  EXPECT_EQ(QvInitDialogMenu(button), 2);  // no menu in it
  PtSetResource(button, Pt_ARG_USER_DATA, "#27902@missing.dial", 0);
  EXPECT_EQ(QvInitDialogMenu(button), 2);
  Calls calls;
  PtAddCallback(button, Pt_CB_MENU, RecordItem, &calls);
  PtSetResource(button, Pt_ARG_TEXT_FONT, "helv14", 0);
  PtSetResource(button, Pt_ARG_USER_DATA, "#27902(Open|1;&Save|2)", 0);
  EXPECT_EQ(QvInitDialogMenu(button), 0);
  PtWidget_t* first = _wpDialogMenu;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PtWidgetParent(first), button);
  EXPECT_EQ(Describe(first), "Open{helv14}=1;Save[S]{helv14}=2");
  EXPECT_EQ(QvInitDialogMenu(button), 0);  // a new menu replaces the last one
  int menus = 0;
  for (PtWidget_t* c = PtWidgetChildFront(button); c; c = PtWidgetBrotherInFront(c)) menus += PtWidgetClass(c) == PtMenu;
  EXPECT_EQ(menus, 1);
  PtRealizeWidget(button);
  PtTestClick(button);
  ASSERT_TRUE(PtMenuIsUp(_wpDialogMenu));
  PtTestClick(PtTestFind(_wpDialogMenu, "Save"));
  PtTestWait(20);
  EXPECT_EQ(calls.count, 1);
  EXPECT_EQ(calls.data, "2");
}

TEST_F(QvMenuTest, MenuBarFromUserData) {
  PtWidget_t* bar = PtCreateWidget(PtMenuBar, window_, 0, nullptr);
  Calls calls;
  PtAddCallback(bar, Pt_CB_ACTIVATE, RecordItem, &calls);
  PtSetResource(bar, Pt_ARG_USER_DATA, "@missing.dial", 0);
  EXPECT_EQ(QvInitMenuBar(bar), 2);
  PtSetResource(bar, Pt_ARG_USER_DATA, "&File|1;Edit|2#helv14;Help)Ignored", 0);
  EXPECT_EQ(QvInitMenuBar(bar), 0);
  std::string buttons;
  for (PtWidget_t* b = PtWidgetChildFront(bar); b; b = PtWidgetBrotherInFront(b)) {
    buttons += std::string(PtGetString(b, Pt_ARG_TEXT_STRING)) + "[" + PtGetString(b, Pt_ARG_ACCEL_KEY) + "]" +
               "{" + (PtWidgetHasResource(b, Pt_ARG_TEXT_FONT) ? PtGetString(b, Pt_ARG_TEXT_FONT) : "") + "}=" +
               UserDataOf(b) + ";";
    EXPECT_EQ(PtWidgetClass(b), PtMenuButton);
    EXPECT_TRUE(PtGetLong(b, Pt_ARG_FLAGS) & Pt_MENU_BUTTON);
  }
  EXPECT_EQ(buttons, "File[F]{}=1;Edit[]{helv14}=2;Help[]{}=Help;");
  EXPECT_TRUE(PtWidgetIsRealized(bar));
  PtTestClick(PtTestFind(bar, "Edit"));
  EXPECT_EQ(calls.count, 1);
  EXPECT_EQ(calls.data, "2");
}

}  // namespace
