// RecipePanel headless against the server on the demo plant: Apply runs the recipe and shows
// the load; Apply is blocked below the recipe's level; -X ends on a lost focus only while no
// menu is open; EXIT ends at once without a recipe and asks with one; a file of another kind
// is refused at start.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "client/ByteOrder.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/histread.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "data/RecipePanel/recipepanel.h"
#include "data/recipe/recipe.h"
#include "data/recipe/tests/recipe_fixture.h"
#include "data/testing/op_events.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"
#include "demo/testing/demo_server.h"
#include "demo/testing/other_server.h"

namespace {

namespace ts = dovrel::test;

std::vector<int> gExits;
void RecordExit(int status) { gExits.push_back(status); }

// The operator's answers: the item to choose in the next menu (null: Escape), the button of
// the next question box.
struct Operator {
  const char* item = nullptr;
  int button = 1;
  bool loseFocusInMenu = false;
  std::vector<std::string> menu, boxes;
  std::string pick;  // the file to pick in the next file selector (its row among the files)
  std::string pickDir;
};
Operator gOp;
PtWidget_t* gWindow = nullptr;

int Answer(void*, unsigned) {
  // A click below processes events, this timer's too: the box still up is not seen twice.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  if (PtWidget_t* w = ApGetWidgetPtr(nullptr, "Qvfile_select_window");
      w && PtTestIsVisible(w) && !gOp.pick.empty()) {
    // The selector lists the directory's subdirectories, then its files, each sorted.
    std::vector<std::string> dirs, files;
    if (DIR* d = opendir(gOp.pickDir.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        struct stat st{};
        if (n[0] == '.' || stat((gOp.pickDir + "/" + n).c_str(), &st) != 0) continue;
        (S_ISDIR(st.st_mode) ? dirs : files).push_back(n);
      }
      closedir(d);
    }
    std::sort(dirs.begin(), dirs.end());
    std::sort(files.begin(), files.end());
    dirs.insert(dirs.end(), files.begin(), files.end());
    const auto at = std::find(dirs.begin(), dirs.end(), gOp.pick);
    gOp.pick.clear();
    PtTestSelectClicks(PtTestFind(w, "file_select"), int(at - dirs.begin()) + 1, 1);
    PtTestClick(PtTestFind(w, "file_select_apply"));
    return Pt_CONTINUE;
  }
  if (PtWidget_t* message = PtTestFind(nullptr, "message")) {
    gOp.boxes.push_back(PtTestText(message));
    PtTestClick(PtTestFind(PtGetWindow(message), gOp.button == 1 ? "btn1" : "btn2"));
    return Pt_CONTINUE;
  }
  for (PtWidget_t* w = PtWidgetFamily(gWindow, nullptr); w; w = PtWidgetFamily(gWindow, w)) {
    if (PtWidgetClass(w) != PtMenu || !PtMenuIsUp(w)) continue;
    if (gOp.loseFocusInMenu) PtTestWindowEvent(gWindow, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
    gOp.menu.clear();
    PtWidget_t* chosen = nullptr;
    for (PtWidget_t* i = PtWidgetChildFront(w); i; i = PtWidgetBrotherInFront(i)) {
      std::string text = PtGetString(i, Pt_ARG_TEXT_STRING);
      if (text.empty()) continue;  // a separator
      if (PtWidgetFlags(i) & (Pt_BLOCKED | Pt_GHOST)) text += " (off)";
      gOp.menu.push_back(text);
      if (gOp.item && text == gOp.item) chosen = i;
    }
    if (chosen) PtTestClick(chosen);
    else PtTestKey(w, Pk_Escape, 0);
    break;
  }
  return Pt_CONTINUE;
}

class Panel : public ::testing::Test {
 protected:
  void SetUp() override {
    problem_ = recipe_test::StartWithIOSim(server_, tree_.path());
    if (!problem_.empty()) GTEST_SKIP() << problem_;
    const std::string mvr = tree_.path() + "/mvr";
    mkdir((mvr + "/Dial").c_str(), 0777);
    mkdir((mvr + "/Dial/RecipePanel").c_str(), 0777);
    ts::WriteFile(mvr + "/Dial/RecipePanel/RecipePanel_file.dial",
                  ts::ReadFile(std::string(DOVREL_SOURCE_DIR) +
                               "/demo/install/Dial/RecipePanel/RecipePanel_file.dial"));
    DovrelPathsReset();  // this test's configuration tree
    recipes_ = std::string(ConfPath()) + "/Recipes";
    ts::Child write(ts::BinPath("RecipeWrite"),
                    {std::string(DOVREL_SOURCE_DIR) + "/demo/recipes/BOILER_WARMUP.txt", recipes_,
                     "BOILER_WARMUP"});
    ASSERT_EQ(write.Wait(20000), 0);
    recipe_test::BeAdministrator();
    recipe_test::AddUser("op", 0x40);
    recipe_test::AddUser("guest", 16);
    recipe_test::AddUser("barred", 0x40, kUserBarRecipeLoad);
    recipe_test::AddUser("clerk", 0x40);  // barred on another server alone
    recipe_test::LogIn("op");
    RecpLExit = RecordExit;
    gExits.clear();
    gOp = {};
    timer_ = PtAppAddTimer(30, 30, Answer, nullptr);
  }
  void TearDown() override {
    if (timer_) PtAppRemoveTimer(timer_);
    if (window_) PtDestroyWidget(window_);
    gWindow = nullptr;
  }
  // Starts the program with its options (-1 always: no registration in tests).
  bool Start(std::vector<std::string> args, int* status = nullptr) {
    args.insert(args.begin(), "RecipePanel");
    args.push_back("-1");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ApInitialize(int(args.size()), argv.data());
    int s = 0;
    if (!RecpLInit(int(args.size()), argv.data(), &s)) {
      if (status) *status = s;
      return false;
    }
    window_ = RecpLOpenWindow();
    gWindow = window_;
    PtTestWait(100);
    return window_ != nullptr;
  }
  std::string Shown(const char* name) { return PtTestText(PtTestFind(window_, name)); }
  double SetPoint() {
    uint8_t head[68] = {};
    CSQuery(6, DemoServer::kName, "BOILER", 1, "TEMP_SP", nullptr, nullptr, 68, head);
    return LeGetF64(head, 12);
  }
  void Menu(const char* item, int button = 1) {
    gOp.item = item;
    gOp.button = button;
    PtTestClick(PtTestFind(window_, "Recp_file"));
    PtTestWait(100);
  }

  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  std::string problem_, recipes_;
  PtWidget_t* window_ = nullptr;
  unsigned timer_ = 0;
};

TEST_F(Panel, ApplyRunsTheRecipeAndShowsTheLoad) {
  ASSERT_TRUE(Start({"-f", "BOILER_WARMUP"}));
  EXPECT_EQ(Shown("Recp_selected_file"), recipes_ + "/BOILER_WARMUP");
  EXPECT_EQ(Shown("Recp_desc"), "Прогрев котла: уставка 85 и насос 1 в работу");
  EXPECT_EQ(Shown("Recp_desc_rec"), "DEMO:BOILER:MODE_TEXT(Текст)");
  EXPECT_EQ(Shown("Recp_nodes"), "1");
  EXPECT_EQ(Shown("Recp_load_user"), "");
  EXPECT_EQ(Shown("Recp_load_date"), "");
  EXPECT_EQ(SetPoint(), 82);
  PtTestClick(PtTestFind(window_, "Recp_apply"));
  PtTestWait(100);
  EXPECT_EQ(SetPoint(), 85);
  EXPECT_TRUE(gOp.boxes.empty()) << (gOp.boxes.empty() ? "" : gOp.boxes[0]);
  EXPECT_EQ(Shown("Recp_load_user"), "op");
  EXPECT_NE(Shown("Recp_load_date"), "");
  RecipeHeader* h = read_recipe_file(recipes_.c_str(), "BOILER_WARMUP", 1);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->loadUser, "op");
  delete h;
  EXPECT_TRUE(gExits.empty());  // the program stays open

  // The recipe changed in between is run as it is now: a level above the user's is refused.
  h = read_recipe_file(recipes_.c_str(), "BOILER_WARMUP", 0);
  ASSERT_NE(h, nullptr);
  h->minLevel = 100;
  std::strcpy(find_recipe_entry(h, 2)->value, "80");
  AccessLevel = 255;
  ASSERT_EQ(write_recipe_file(recipes_.c_str(), "BOILER_WARMUP", h, 0), 1);
  delete_recipe(&h, 0, 1);
  PtTestClick(PtTestFind(window_, "Recp_apply"));
  PtTestWait(100);
  EXPECT_EQ(SetPoint(), 85);
  ASSERT_EQ(gOp.boxes.size(), 1u);
  EXPECT_EQ(gOp.boxes[0], "Рецепт BOILER_WARMUP: недостаточный уровень доступа");
}

// A recipe the server takes in part (it refuses controls): the load goes on and is recorded,
// and the operator is told which entries were written and which not, and why; the entry
// written is an event naming the user.
TEST_F(Panel, ARecipeLoadedInPartSaysWhichEntriesWereWritten) {
  ASSERT_EQ(recipe_test::RestartRefusing(server_, "205", "op"), "");
  ASSERT_TRUE(Start({"-f", "BOILER_WARMUP"}));
  ASSERT_TRUE(OperatorEventsStart(DemoServer::kName));
  PtTestClick(PtTestFind(window_, "Recp_apply"));
  PtTestWait(100);
  EXPECT_EQ(SetPoint(), 82);  // its control refused
  ASSERT_EQ(gOp.boxes.size(), 1u);
  EXPECT_EQ(gOp.boxes[0],
            "Рецепт BOILER_WARMUP загружен не полностью. Записаны строки: 1. Не записаны строки: "
            "2, 3. Запись DEMO:PUMPS.PUMP1 не выполнена: сервер отказал или недоступен");
  // What was written is an event naming the user, and only that (with the description
  // written into MODE_TEXT).
  const std::vector<std::string> events = OperatorEvents(DemoServer::kName);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "op=0");  // TEMP_OUT's field
  // The load is recorded all the same: entries of it have changed the plant.
  EXPECT_EQ(Shown("Recp_load_user"), "op");
  RecipeHeader* h = read_recipe_file(recipes_.c_str(), "BOILER_WARMUP", 1);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->loadUser, "op");
  delete h;
}

// A field written by a recipe (the set point's value, typed with a decimal comma) is a value
// as any writer's: the record bears the time of the write and the history keeps the value.
TEST_F(Panel, AFieldWrittenIsStampedAndKeptInHistory) {
  ASSERT_TRUE(ts::WaitForName("MVRHDQ", 20000)) << "no historian";
  const std::string text = tree_.path() + "/SP_WRITE.txt";
  ASSERT_TRUE(ts::WriteFile(text, "description \"Уставка\"\nlevel 32\nnodes 1\n"
                                  "entry 3 DEMO.BOILER.N.TEMP_SP 1 \"72,5\"\n"));
  ts::Child write(ts::BinPath("RecipeWrite"), {text, recipes_, "SP_WRITE"});
  ASSERT_EQ(write.Wait(20000), 0);
  uint8_t head[68] = {};
  uint16_t index = 0;
  ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 1, "TEMP_SP", &index, nullptr, 68, head), 1);
  const double before = LeGetF64(head, 4);
  const time_t start = time(nullptr) - 1;
  ASSERT_TRUE(Start({"-f", "SP_WRITE"}));
  PtTestClick(PtTestFind(window_, "Recp_apply"));
  PtTestWait(100);
  EXPECT_TRUE(gOp.boxes.empty()) << (gOp.boxes.empty() ? "" : gOp.boxes[0]);
  ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 1, "TEMP_SP", nullptr, nullptr, 68, head), 1);
  EXPECT_EQ(LeGetF64(head, 12), 72.5);
  EXPECT_GT(LeGetF64(head, 4), before);
  EXPECT_GE(LeGetF64(head, 4), double(start));
  bool kept = ts::WaitUntil(
      [&] {
        HistExportBuffer* h = HistExportByIndex(DemoServer::kName, index, 1, start, 0, 0, 0);
        bool found = false;
        for (int i = 0; h && i < h->returned; ++i)
          found = found || HistExpSample(h, i)->value == 72.5;
        std::free(h);
        return found;
      },
      20000);
  EXPECT_TRUE(kept) << "the history has no 72.5 of TEMP_SP";
}

TEST_F(Panel, ApplyBlockedBelowTheRecipesLevel) {
  RecipeHeader* h = read_recipe_file(recipes_.c_str(), "BOILER_WARMUP", 0);
  ASSERT_NE(h, nullptr);
  h->minLevel = 100;
  AccessLevel = 255;
  ASSERT_EQ(write_recipe_file(recipes_.c_str(), "HIGH", h, 0), 1);
  delete_recipe(&h, 0, 1);
  ASSERT_TRUE(Start({"-f", "HIGH"}));
  PtWidget_t* apply = PtTestFind(window_, "Recp_apply");
  EXPECT_TRUE(PtWidgetFlags(apply) & Pt_BLOCKED);
  PtTestClick(apply);
  PtTestWait(100);
  EXPECT_EQ(SetPoint(), 82);
}

// The recipe's level is shown by the name of its user group; a level no group has is shown as
// its number (it was an empty field, as a recipe open to all may look).
TEST_F(Panel, ARecipesLevelWithoutAGroupIsShownAsItsNumber) {
  const struct {
    const char* recipe;
    int level;
    const char* shown;
  } cases[] = {{"MANAGERS", 0x40, "Manager"}, {"UNNAMED", 0x30, "48"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recipe);
    RecipeHeader* h = read_recipe_file(recipes_.c_str(), "BOILER_WARMUP", 0);
    ASSERT_NE(h, nullptr);
    h->minLevel = uint16_t(c.level);
    AccessLevel = 255;
    ASSERT_EQ(write_recipe_file(recipes_.c_str(), c.recipe, h, 0), 1);
    delete_recipe(&h, 0, 1);
    ASSERT_TRUE(Start({"-f", c.recipe}));
    EXPECT_EQ(Shown("Recp_access"), c.shown);
    PtDestroyWidget(window_);
    window_ = gWindow = nullptr;
  }
}

TEST_F(Panel, LostFocusEndsWithXOnlyWhileNoMenuIsOpen) {
  ASSERT_TRUE(Start({"-X", "-f", "BOILER_WARMUP"}));
  gOp.loseFocusInMenu = true;
  Menu(nullptr);  // the focus goes while the menu is up; the menu is dismissed
  EXPECT_EQ(gOp.menu, (std::vector<std::string>{"Открыть...", "Печать", "Выход"}));
  EXPECT_TRUE(gExits.empty());
  PtTestWindowEvent(window_, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_EQ(gExits, std::vector<int>{0});
}

TEST_F(Panel, WithoutXTheFocusDoesNotMatterAndExitAsksOnlyWithARecipe) {
  ASSERT_TRUE(Start({}));
  EXPECT_EQ(Shown("Recp_selected_file"), "Рецепт не выбран");
  PtTestWindowEvent(window_, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_TRUE(gExits.empty());
  PtTestClick(PtTestFind(window_, "Recp_apply"));  // no recipe: nothing
  PtTestWait(50);
  EXPECT_TRUE(gOp.boxes.empty());
  Menu("Выход");
  EXPECT_EQ(gOp.menu, (std::vector<std::string>{"Открыть...", "Печать (off)", "Выход"}));
  EXPECT_TRUE(gOp.boxes.empty());
  EXPECT_EQ(gExits, std::vector<int>{0});

  PtDestroyWidget(window_);
  window_ = nullptr;
  gExits.clear();
  ASSERT_TRUE(Start({"-f", "BOILER_WARMUP"}));
  Menu("Выход", 2);  // asked; "No" keeps the program
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{"Завершить загрузку рецептов?"});
  EXPECT_TRUE(gExits.empty());
  Menu("Выход", 1);
  EXPECT_EQ(gExits, std::vector<int>{0});
}

// The question before EXIT takes at most 80 characters of its text, whole characters.
TEST_F(Panel, ALongQuestionIsCutAtAWholeCharacter) {
  const std::string file = tree_.path() + "/mvr/default/GUIMessages";
  std::string messages = ts::ReadFile(file);
  const std::size_t at = messages.find("\n27735,");
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = messages.find('\n', at + 1);
  char cp866[400];
  ASSERT_GE(unc_to_cp866("Я Завершить загрузку рецептов? Завершить загрузку рецептов? "
                         "Завершить загрузку рецептов? Завершить",
                         cp866, sizeof cp866),
            0);
  ASSERT_GT(std::strlen(cp866), 80u);
  messages.replace(at + 1, end - at - 1, std::string("27735,00000000,") + cp866);
  ASSERT_TRUE(ts::WriteFile(file, messages));
  ASSERT_EQ(recipe_test::RestartRefusing(server_, "", "op"), "");  // it reads its texts anew
  ASSERT_TRUE(Start({"-f", "BOILER_WARMUP"}));
  Menu("Выход", 2);
  char expected[400];
  ASSERT_GE(cp866_to_unc(std::string(cp866, 80).c_str(), expected, sizeof expected), 0);
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{expected});
  EXPECT_TRUE(gExits.empty());
}

TEST_F(Panel, AFileOfAnotherKindEndsTheStart) {
  ASSERT_TRUE(ts::WriteFile(recipes_ + "/OTHER", std::string("TRENDFILE_2.009") + std::string(2000, '\0')));
  int status = 0;
  EXPECT_FALSE(Start({"-f", "OTHER"}, &status));
  EXPECT_EQ(status, -1);
  ASSERT_EQ(gOp.boxes.size(), 1u);
  EXPECT_EQ(gOp.boxes[0], "Файл OTHER неверной версии (нет заголовка ZRRECIPE_2.002)");
  gOp.boxes.clear();
  EXPECT_FALSE(Start({"-f", "../Recipes/BOILER_WARMUP"}, &status));
  EXPECT_EQ(status, -1);
  EXPECT_EQ(gOp.boxes.size(), 1u);
}

// An installation root longer than the program's path holds ends the start: cut, it names
// another installation, whose dialog files would be used.
TEST_F(Panel, AnInstallationRootTooLongEndsTheStart) {
  const std::string mvr = getenv("MVRPATH") ? getenv("MVRPATH") : "";
  const std::string other = tree_.path() + "/" + std::string(254 - tree_.path().size(), 'i');
  ASSERT_EQ(other.size(), 255u);
  ASSERT_EQ(system(("cp -r '" + tree_.path() + "/mvr' '" + other + "' && cp -r '" + other +
                    "' '" + other + "2'").c_str()),
            0);
  setenv("MVRPATH", (other + "2").c_str(), 1);
  ZarnPathsReset();
  int status = 0;
  EXPECT_FALSE(Start({"-f", "BOILER_WARMUP"}, &status));
  EXPECT_EQ(status, -1);
  ASSERT_EQ(gOp.boxes.size(), 1u);
  EXPECT_NE(gOp.boxes[0].find("длиннее 255 символов"), std::string::npos) << gOp.boxes[0];
  setenv("MVRPATH", other.c_str(), 1);
  ZarnPathsReset();
  EXPECT_TRUE(Start({"-f", "BOILER_WARMUP"})) << "the root that fits";
  setenv("MVRPATH", mvr.c_str(), 1);
  ZarnPathsReset();
}

// A server name longer than the 12 characters a name holds ends the start in words; cut, it
// would name another server.
TEST_F(Panel, AServerNameThatWouldBeCutEndsTheStart) {
  const std::string given = getenv("SRVRNAME") ? getenv("SRVRNAME") : "";
  setenv("SRVRNAME", "DEMO_BOILER_2", 1);
  int status = 0;
  const bool started = Start({"-f", "BOILER_WARMUP"}, &status);
  setenv("SRVRNAME", given.c_str(), 1);
  EXPECT_FALSE(started);
  EXPECT_EQ(status, -1);
  ASSERT_EQ(gOp.boxes.size(), 1u);
  EXPECT_NE(gOp.boxes[0].find("DEMO_BOILER_2 в переменной окружения SRVRNAME длиннее 12 знаков"),
            std::string::npos) << gOp.boxes[0];
}

TEST_F(Panel, OpeningAFileOfAnotherKindLeavesNothingOfTheRecipeShownBefore) {
  ASSERT_TRUE(Start({"-f", "BOILER_WARMUP"}));
  ASSERT_FALSE(Shown("Recp_desc").empty());
  ASSERT_FALSE(Shown("Recp_nodes").empty());
  mkdir((tree_.path() + "/mvr/Pict").c_str(), 0777);
  ts::WriteFile(tree_.path() + "/mvr/Pict/Qvfile_select_window.wgtd",
                ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/toolkit/pict/Qvfile_select_window.wgtd"));
  ASSERT_TRUE(ts::WriteFile(recipes_ + "/OTHER", std::string("TRENDFILE_2.009") + std::string(2000, '\0')));
  gOp.pick = "OTHER";
  gOp.pickDir = recipes_;
  Menu("Открыть...");
  ASSERT_EQ(gOp.boxes.size(), 1u);
  EXPECT_EQ(gOp.boxes[0], "Файл OTHER неверной версии (нет заголовка ZRRECIPE_2.002)");
  // No recipe chosen: the header says so, and nothing of BOILER_WARMUP is shown beside it.
  EXPECT_EQ(Shown("Recp_selected_file"), recipe_msg_utf8(25038));
  EXPECT_EQ(Shown("Recp_desc"), "");
  EXPECT_EQ(Shown("Recp_nodes"), "");
  EXPECT_EQ(Shown("Recp_load_user"), "");
}

// A recipe file named with a dash CP866 has no code for (put there by other means) is opened
// by its name on disk and shown whole.
TEST_F(Panel, ARecipeNamedWithADashIsOpenedByItsName) {
  ASSERT_TRUE(Start({"-f", "BOILER_WARMUP"}));
  const std::string desc = Shown("Recp_desc");
  ASSERT_FALSE(desc.empty());
  mkdir((tree_.path() + "/mvr/Pict").c_str(), 0777);
  ts::WriteFile(tree_.path() + "/mvr/Pict/Qvfile_select_window.wgtd",
                ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/toolkit/pict/Qvfile_select_window.wgtd"));
  ASSERT_TRUE(ts::WriteFile(recipes_ + "/Котёл — 1", ts::ReadFile(recipes_ + "/BOILER_WARMUP")));
  gOp.pick = "Котёл — 1";
  gOp.pickDir = recipes_;
  Menu("Открыть...");
  EXPECT_TRUE(gOp.boxes.empty()) << PtTestJoin(gOp.boxes);
  EXPECT_STREQ(RecpFSpec + kRecpFSpecName, "Котёл — 1");
  EXPECT_EQ(Shown("Recp_selected_file"), recipes_ + "/Котёл — 1");
  EXPECT_EQ(Shown("Recp_desc"), desc);
  // A refusal names it whole too.
  recipe_test::LogIn("barred");
  PtTestClick(PtTestFind(window_, "Recp_apply"));
  PtTestWait(100);
  ASSERT_EQ(gOp.boxes.size(), 1u);
  EXPECT_EQ(gOp.boxes[0].rfind("Рецепт Котёл — 1: ", 0), 0u) << gOp.boxes[0];
}

// A recipe file whose header is cut short cannot be opened: told, and the recipe shown before
// stays shown and chosen under its own name, not under the name of the file that failed.
TEST_F(Panel, OpeningARecipeWhoseHeaderCannotBeReadKeepsTheRecipeShownBefore) {
  ASSERT_TRUE(Start({"-f", "BOILER_WARMUP"}));
  const std::string file = Shown("Recp_selected_file"), desc = Shown("Recp_desc"),
                    nodes = Shown("Recp_nodes");
  ASSERT_FALSE(desc.empty());
  mkdir((tree_.path() + "/mvr/Pict").c_str(), 0777);
  ts::WriteFile(tree_.path() + "/mvr/Pict/Qvfile_select_window.wgtd",
                ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/toolkit/pict/Qvfile_select_window.wgtd"));
  // The recipe's own kind, its header cut short.
  std::string magic(kRecipeMagicSize, '\0');
  std::memcpy(magic.data(), kRecipeMagic, std::strlen(kRecipeMagic));
  ASSERT_TRUE(ts::WriteFile(recipes_ + "/CUT", magic + std::string(20, '\0')));
  gOp.pick = "CUT";
  gOp.pickDir = recipes_;
  Menu("Открыть...");
  ASSERT_EQ(gOp.boxes.size(), 1u);
  EXPECT_NE(gOp.boxes[0].find("CUT"), std::string::npos) << gOp.boxes[0];
  EXPECT_EQ(Shown("Recp_selected_file"), file);
  EXPECT_EQ(Shown("Recp_desc"), desc);
  EXPECT_EQ(Shown("Recp_nodes"), nodes);
  EXPECT_STREQ(RecpFSpec + kRecpFSpecName, "BOILER_WARMUP");
}

// RecipePanel left open by an entitled user: after a logout, with a user below the loaders'
// level, or with one barred from loading recipes, Apply runs nothing of a recipe open to all
// (minimum 0, as a new recipe has) and says why; the user in force then names every change.
class RightsAtTheAction : public Panel {
 protected:
  // A recipe written from its description into the fixture's recipe directory.
  void WriteRecipe(const char* name, const std::string& description) {
    RecipeHeader* h = new_recipe_header();
    std::string error;
    ASSERT_EQ(ParseRecipeDescription(description, h, &error), 1) << error;
    update_recipe_field_data(h);
    AccessLevel = 255;
    ASSERT_EQ(write_recipe_file(recipes_.c_str(), name, h, 0), 1);
    delete_recipe(&h, 0, 1);
  }
};

TEST_F(RightsAtTheAction, RecipePanelApply) {
  RecipeHeader* h = read_recipe_file(recipes_.c_str(), "BOILER_WARMUP", 0);
  ASSERT_NE(h, nullptr);
  h->minLevel = 0;
  AccessLevel = 255;
  ASSERT_EQ(write_recipe_file(recipes_.c_str(), "OPEN", h, 0), 1);
  delete_recipe(&h, 0, 1);
  ASSERT_TRUE(Start({"-f", "OPEN"}));
  ASSERT_TRUE(OperatorEventsStart(DemoServer::kName));
  const std::string file = ts::ReadFile(recipes_ + "/OPEN");
  for (const char* user : {static_cast<const char*>(nullptr), "guest", "barred"}) {
    const std::string label = user ? user : "logged out";
    if (user) {
      recipe_test::LogIn(user);
    } else {
      int level = 0;
      ASSERT_EQ(LogoutAM(&level, 0, DemoServer::kName), 1);
    }
    gOp.boxes.clear();
    PtTestClick(PtTestFind(window_, "Recp_apply"));
    PtTestWait(100);
    EXPECT_EQ(SetPoint(), 82) << label;
    ASSERT_EQ(gOp.boxes.size(), 1u) << label;
    EXPECT_EQ(gOp.boxes[0], "Рецепт OPEN: недостаточно прав для загрузки: Недостаточно прав доступа")
        << label;
    EXPECT_EQ(ts::ReadFile(recipes_ + "/OPEN"), file) << label;
    EXPECT_EQ(OperatorEvents(DemoServer::kName), std::vector<std::string>{}) << label;
  }
  recipe_test::LogIn("op");
  gOp.boxes.clear();
  PtTestClick(PtTestFind(window_, "Recp_apply"));
  PtTestWait(100);
  EXPECT_TRUE(gOp.boxes.empty());
  EXPECT_EQ(SetPoint(), 85);
  // Every entry the server took is an event naming the user, the state by its text.
  std::vector<std::string> events = OperatorEvents(DemoServer::kName);
  EXPECT_NE(std::find(events.begin(), events.end(), "op=85"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "op=0"), events.end());  // TEMP_OUT's field
  char running[40];
  unc_to_cp866("Работает", running, sizeof running);  // the state by its text, as kept (CP866)
  EXPECT_NE(std::find(events.begin(), events.end(), std::string("op=") + running), events.end());
  EXPECT_EQ(events.size(), 4u);  // with the description written into MODE_TEXT
  for (const std::string& e : events) EXPECT_EQ(e.compare(0, 3, "op="), 0) << e;
}

// A recipe writing to points of two servers is judged by the bar of each server written to, that
// server's when it holds the user, else his own server's, before anything is written: clerk,
// barred from loading recipes on OTHER alone, is refused in words naming that server, and
// neither server's point changes; op, held on DEMO only, loads it whole.
TEST_F(RightsAtTheAction, RecipePanelApplyOnTwoServers) {
  OtherServer other;
  ASSERT_EQ(other.Start(DOVREL_SOURCE_DIR,
                        "group KEPT\nN K1 desc=\"Kept\" value=1 eu=0,100 prec=2\n"),
            "");
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, OtherServer::kName), 1);
  UserRecord u{};
  std::snprintf(u.name, sizeof u.name, "clerk");
  std::snprintf(u.password, sizeof u.password, "pw");
  std::memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
  u.functions = kUserBarRecipeLoad;
  ASSERT_EQ(AddUserAM(&u, 0x40, OtherServer::kName), 1);
  ASSERT_NO_FATAL_FAILURE(WriteRecipe("TWO",
                                      "description \"Two\"\nlevel 32\nnodes 1\n"
                                      "entry 3 DEMO.BOILER.N.TEMP_SP 1 \"85\"\n"
                                      "entry 3 OTHER.KEPT.N.K1 1 \"4.5\"\n"));
  auto kept = [] {
    uint8_t head[68] = {};
    CSQuery(6, OtherServer::kName, "KEPT", 1, "K1", nullptr, nullptr, 68, head);
    return LeGetF64(head, 12);
  };
  recipe_test::LogIn("clerk");
  ASSERT_TRUE(Start({"-f", "TWO"}));
  const std::string file = ts::ReadFile(recipes_ + "/TWO");
  gOp.boxes.clear();
  PtTestClick(PtTestFind(window_, "Recp_apply"));
  PtTestWait(100);
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{"Рецепт TWO: недостаточно прав для загрузки: "
                                                "Загрузка рецептов запрещена пользователю clerk "
                                                "на сервере OTHER"});
  EXPECT_EQ(SetPoint(), 82);
  EXPECT_EQ(kept(), 1);
  EXPECT_TRUE(ts::ReadFile(recipes_ + "/TWO") == file);  // no load recorded
  recipe_test::LogIn("op");
  gOp.boxes.clear();
  PtTestClick(PtTestFind(window_, "Recp_apply"));
  PtTestWait(100);
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{});
  EXPECT_EQ(SetPoint(), 85);
  EXPECT_EQ(kept(), 4.5);
}

// A recipe writing to a server where the user's rights cannot be read (stopped, or not in the
// server list) while they are read on his own: that server's entry, or the description record
// there, is not written and is told failed with the reason, as any entry that fails; the entry
// on his own server is written and the load recorded. No refusal of the whole recipe.
struct UnreadServer {
  const char* server;
  bool halted;       // OTHER, started and stopped; else a server not in the list
  bool description;  // the description record there
  bool entry;        // the second entry there
};
void PrintTo(const UnreadServer& c, std::ostream* os) {
  *os << c.server << (c.description ? " description" : "") << (c.entry ? " entry" : "");
}
class RightsUnreadElsewhere : public RightsAtTheAction,
                              public ::testing::WithParamInterface<UnreadServer> {};

TEST_P(RightsUnreadElsewhere, LeavesThatServersEntryAloneAndLoadsTheRest) {
  const UnreadServer c = GetParam();
  OtherServer other;
  if (c.halted) {
    ASSERT_EQ(other.Start(DOVREL_SOURCE_DIR,
                          "group KEPT\nN K1 desc=\"Kept\" value=1 eu=0,100 prec=2\n"
                          "S D desc=\"Mode\" text=\"Auto\"\n"),
              "");
  }
  const std::string there = std::string(c.server) + ".KEPT.";
  ASSERT_NO_FATAL_FAILURE(WriteRecipe(
      "TWO", "description \"Two\"\nlevel 32\nnodes 1\n"
             "entry 3 DEMO.BOILER.N.TEMP_SP 1 \"85\"\n" +
                 (c.description ? "descrecord " + there + "S.D\n" : "") +
                 (c.entry ? "entry 3 " + there + "N.K1 1 \"4.5\"\n" : "")));
  if (c.halted) other.Halt();
  recipe_test::LogIn("op");
  ASSERT_TRUE(Start({"-f", "TWO"}));
  gOp.boxes.clear();
  PtTestClick(PtTestFind(window_, "Recp_apply"));
  PtTestWait(100);
  const std::string why = "Права пользователя op не прочитаны с сервера " +
                          std::string(c.server) + ". Действие запрещено";
  // A description left is told as such, the recipe said to have run (it read "action
  // forbidden" alone, while the entries were written); left beside an entry not written, it
  // is told with the entries (the entries alone were named).
  const std::string partial = "Рецепт TWO загружен не полностью. Записаны строки: 1. Не записаны "
                              "строки: 2. " + why;
  const std::string record = std::string(c.server) + ":KEPT.D";
  EXPECT_EQ(gOp.boxes,
            std::vector<std::string>{
                !c.entry ? "Рецепт TWO загружен. Его описание " + record + " не записано. " + why
                : c.description ? partial + ". Описание рецепта не записано в " + record + ". " + why
                                : partial});
  EXPECT_EQ(SetPoint(), 85);
  EXPECT_EQ(Shown("Recp_load_user"), "op");
}

INSTANTIATE_TEST_SUITE_P(Servers, RightsUnreadElsewhere,
                         ::testing::Values(UnreadServer{"OTHER", true, false, true},
                                           UnreadServer{"NOWHERE", false, false, true},
                                           UnreadServer{"OTHER", true, true, false},
                                           UnreadServer{"NOWHERE", false, true, false},
                                           UnreadServer{"OTHER", true, true, true},
                                           UnreadServer{"NOWHERE", false, true, true}),
                         [](const auto& info) {
                           return std::string(info.param.server) +
                                  (info.param.description ? "Description" : "") +
                                  (info.param.entry ? "Entry" : "");
                         });

// The user's bar that cannot be read (the server gives the record at the start, then not) bars
// as the bar does, told in words: Apply runs nothing, and a new start is refused.
TEST_F(RightsAtTheAction, RecipePanelWithTheBitsUnread) {
  setenv("DOVREL_TEST_REFUSE_FROM", "2", 1);
  const std::string restarted = recipe_test::RestartRefusing(server_, "106", "op");
  unsetenv("DOVREL_TEST_REFUSE_FROM");
  ASSERT_EQ(restarted, "");
  ASSERT_TRUE(Start({"-f", "BOILER_WARMUP"}));
  const std::string told =
      "Права пользователя op не прочитаны с сервера DEMO. Действие запрещено";
  gOp.boxes.clear();
  PtTestClick(PtTestFind(window_, "Recp_apply"));
  EXPECT_EQ(SetPoint(), 82);
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{"Рецепт BOILER_WARMUP: недостаточно прав для загрузки: " + told});
  PtDestroyWidget(window_);
  window_ = nullptr;
  gOp.boxes.clear();
  int status = 0;
  EXPECT_FALSE(Start({"-f", "BOILER_WARMUP"}, &status));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{told});
}

}  // namespace
