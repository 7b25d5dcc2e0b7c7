// RecipeSmith headless against the server on the demo plant (its field files give the fields
// recipes may write flag 0x20): the start-up's refusals, the header, saving and opening, the
// rows' editing, the edit menu and the targets of the program starts.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/ByteOrder.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/paths.h"
#include "client/records.h"
#include "data/RecipePanel/recipepanel.h"
#include "data/RecipeSmith/recipesmith.h"
#include "data/recipe/recipe.h"
#include "data/recipe/tests/recipe_fixture.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"
#include "suite/dvltesting.h"
#include "demo/testing/demo_server.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"

namespace {

namespace ts = dovrel::test;

std::vector<int> gExits;
void RecordExit(int status) { gExits.push_back(status); }

std::string Utf8(const std::string& cp866) {
  std::vector<char> out(cp866.size() * 3 + 1);
  cp866_to_unc(cp866.c_str(), out.data(), int(out.size()));
  return out.data();
}
std::string Msg(int number) {
  char text[129];
  return Utf8(Qvmsgtxt(number, text, nullptr, 128));
}
// A button's text as shown: without the '&'.
std::string Shown(int number) {
  std::string t = Msg(number);
  std::size_t amp = t.find('&');
  if (amp != std::string::npos) t.erase(amp, 1);
  return t;
}

// The operator: what to do with the next dialog of each kind, tried at every tick.
struct Operator {
  std::vector<std::string> boxes;                  // texts of the question boxes answered
  int button = 1;                                  // the button pressed in them (0: none,
                                                   // another answers them)
  const char* item = nullptr;                      // the menu item chosen (null: Escape)
  std::vector<std::string> menu;                   // the items of the last menu
  std::function<void(PtWidget_t*)> chooser, files, nodes, colour, dirs;
};
Operator gOp;
PtWidget_t* gRoot = nullptr;  // the program's window: its menus are found below it

int Act(void*, unsigned) {
  // A click below processes events, this timer's too: the box still up is not seen twice.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  // Taken before anything else runs: events processed meanwhile may call this again.
  auto once = [](std::function<void(PtWidget_t*)>& f, PtWidget_t* w) {
    if (!f) return;
    auto act = std::move(f);
    f = nullptr;
    PtTestWait(30);  // the dialog settles first
    act(w);
  };
  if (PtWidget_t* w = ApGetWidgetPtr(nullptr, "DvlDBSelect"); w && PtTestIsVisible(w) && gOp.chooser)
    return once(gOp.chooser, w), Pt_CONTINUE;
  if (gOp.dirs)  // the directory selector, by its button
    if (PtWidget_t* b = PtTestFind(nullptr, Shown(26501).c_str()); b && PtTestIsVisible(b))
      return once(gOp.dirs, PtGetWindow(b)), Pt_CONTINUE;
  // A file selector that no operator answers (the test misjudged it) is cancelled after a
  // score of ticks and told as a box, so that the test fails rather than hangs.
  static int unanswered = 0;
  if (PtWidget_t* w = ApGetWidgetPtr(nullptr, "Qvfile_select_window"); w && PtTestIsVisible(w)) {
    if (gOp.files) return unanswered = 0, once(gOp.files, w), Pt_CONTINUE;
    if (++unanswered < 20) return Pt_CONTINUE;
    unanswered = 0;
    gOp.boxes.push_back("a file selector left up");
    PtTestClick(PtTestFind(w, "file_select_cancel"));
    return Pt_CONTINUE;
  }
  unanswered = 0;
  // The node and colour dialogs, by their apply buttons (texts 27724 and 30241).
  if (PtWidget_t* apply = PtTestFind(nullptr, Shown(27724).c_str()); apply && (gOp.nodes || gOp.colour)) {
    if (gOp.nodes) return once(gOp.nodes, PtGetWindow(apply)), Pt_CONTINUE;
    if (gOp.colour) return once(gOp.colour, PtGetWindow(apply)), Pt_CONTINUE;
  }
  if (PtWidget_t* message = PtTestFind(nullptr, "message");
      gOp.button != 0 && message && PtTestIsVisible(message)) {
    gOp.boxes.push_back(PtTestText(message));
    PtTestClick(PtTestFind(PtGetWindow(message), gOp.button == 1 ? "btn1" : "btn2"));
    return Pt_CONTINUE;
  }
  for (PtWidget_t* top = PtWidgetFamily(gRoot, nullptr); gRoot && top; top = PtWidgetFamily(gRoot, top)) {
    if (PtWidgetClass(top) != PtMenu || !PtMenuIsUp(top)) continue;
    gOp.menu.clear();
    PtWidget_t* chosen = nullptr;
    for (PtWidget_t* i = PtWidgetChildFront(top); i; i = PtWidgetBrotherInFront(i)) {
      std::string text = PtGetString(i, Pt_ARG_TEXT_STRING);
      if (text.empty()) continue;
      if (PtWidgetFlags(i) & (Pt_BLOCKED | Pt_GHOST)) text += " (off)";
      gOp.menu.push_back(text);
      if (gOp.item && text == gOp.item) chosen = i;
    }
    if (chosen) PtTestClick(chosen);
    else PtTestKey(top, Pk_Escape, 0);
    break;
  }
  return Pt_CONTINUE;
}

// The combo boxes of the chooser, in level order, and picking one of their items.
std::vector<PtWidget_t*> Boxes(PtWidget_t* window) {
  std::vector<PtWidget_t*> boxes;
  for (PtWidget_t* w = PtWidgetFamily(window, nullptr); w; w = PtWidgetFamily(window, w))
    if (PtWidgetClass(w) == PtComboBox) boxes.push_back(w);
  return boxes;
}
void Pick(PtWidget_t* box, const std::string& utf8) {
  int pos = PtListItemPos(box, utf8.c_str());
  ASSERT_GT(pos, 0) << utf8;
  PtTestSelect(box, pos);
}

// The file selector's row of a name in dir: ".." when the selector may go up (not in the
// recipe directory, where it stays), the directories, then the files, each sorted; 0 when
// absent.
int FileRow(const std::string& dir, const std::string& name, bool up) {
  std::vector<std::string> dirs, files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n[0] == '.') continue;
      struct stat st{};
      if (stat((dir + "/" + n).c_str(), &st) != 0) continue;
      (S_ISDIR(st.st_mode) ? dirs : files).push_back(n);
    }
    closedir(d);
  }
  std::sort(dirs.begin(), dirs.end());
  std::sort(files.begin(), files.end());
  std::vector<std::string> rows;
  if (up) rows.push_back("..");
  for (const std::string& n : dirs) rows.push_back(n);
  for (const std::string& n : files) rows.push_back(n);
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] == name) return int(i) + 1;
  return 0;
}
// An operator of the file selector who picks a file of dir and applies.
std::function<void(PtWidget_t*)> PickFile(const std::string& dir, const std::string& name,
                                          bool up = false) {
  return [=](PtWidget_t* w) {
    PtTestSelectClicks(PtTestFind(w, "file_select"), FileRow(dir, name, up), 1);
    PtTestClick(PtTestFind(w, "file_select_apply"));
  };
}

class Smith : public ::testing::Test {
 protected:
  // A recipe written from its description at the writer's level, as RecipeWrite writes the
  // demo's: "" or why not.
  std::string WriteDescribed(const std::string& name, const std::string& description) {
    RecipeHeader* rows = new_recipe_header();
    std::string error;
    if (!ParseRecipeDescription(description, rows, &error)) {
      delete_recipe(&rows, 0, 1);
      return error;
    }
    const int level = AccessLevel;
    AccessLevel = 255;
    const int written = write_recipe_file(recipes_.c_str(), name.c_str(), rows, 0);
    AccessLevel = level;
    delete_recipe(&rows, 0, 1);
    return written == 1 ? "" : std::string("not written: ") + PW_err_msg;
  }
  void SetUp() override {
    problem_ = server_.Start(DOVREL_SOURCE_DIR, tree_.path());
    if (!problem_.empty()) GTEST_SKIP() << problem_;
    mvr_ = tree_.path() + "/mvr";
    for (const std::string& d : {mvr_ + "/Pict", mvr_ + "/Pict/RecipeSmith", mvr_ + "/Dial",
                                 mvr_ + "/Dial/RecipeSmith"})
      mkdir(d.c_str(), 0777);
    const std::string src = DOVREL_SOURCE_DIR;
    ts::WriteFile(mvr_ + "/Pict/RecipeSmith/RecpB_item_wgts.wgtp",
                  ts::ReadFile(src + "/data/RecipeSmith/pict/RecpB_item_wgts.wgtp"));
    ts::WriteFile(mvr_ + "/Pict/Qvfile_select_window.wgtd",
                  ts::ReadFile(src + "/toolkit/pict/Qvfile_select_window.wgtd"));
    for (const char* f : {"RecipeSmith_file.dial", "RecpAction.dial", "RecpItemListEdit.dial"})
      ts::WriteFile(mvr_ + "/Dial/RecipeSmith/" + f,
                    ts::ReadFile(src + "/demo/install/Dial/RecipeSmith/" + f));
    DovrelPathsReset();
    recipes_ = std::string(ConfPath()) + "/Recipes";
    mkdir(recipes_.c_str(), 0777);
    recipe_test::BeAdministrator();
    AddUser("eng", 0x80 + 0x10);  // 144: may build recipes
    AddUser("op", 0x40);
    LogIn("eng");
    RecpExit = RecordExit;
    gExits.clear();
    gOp = {};
    timer_ = PtAppAddTimer(30, 30, Act, nullptr);
  }
  void TearDown() override {
    if (timer_) PtAppRemoveTimer(timer_);
    if (window_) clear_recipe(&Recp);  // the entries built by the test go with their rows
    if (window_) PtDestroyWidget(window_);
    gRoot = nullptr;
    Qv_detach();
    RecipeHeader* recipe = &Recp;
    delete_recipe(&recipe, 0, 0);
  }
  void AddUser(const char* name, int level) { recipe_test::AddUser(name, level); }
  void LogIn(const char* name) { recipe_test::LogIn(name); }
  bool Start(int* status = nullptr) {
    char arg0[] = "RecipeSmith";
    char* args[] = {arg0, nullptr};
    ApInitialize(1, args);
    int s = 0;
    if (!RecpInit(1, args, &s)) {
      if (status) *status = s;
      return false;
    }
    window_ = RecpOpenWindow();
    gRoot = window_;
    PtTestWait(100);
    return window_ != nullptr;
  }
  PtWidget_t* Find(const char* name) { return PtTestFind(window_, name); }
  void FileMenu(const char* item) {
    gOp.item = item;
    PtTestClick(Find("Recp_file"));
    PtTestWait(150);
  }
  // The edit menu of the current entry (or of the empty recipe).
  void EditMenu(const char* item) {
    gOp.item = item;
    item_area_menu_cb(Find("Recp_items"), nullptr, nullptr);
    PtTestWait(100);
  }
  // The menu button pressed in the rows' area below the rows.
  void AreaMenu(const char* item) {
    PtWidget_t* items = Find("Recp_items");
    PhArea_t area{};
    PtWidgetArea(items, &area);
    gOp.item = item;
    PtTestPress(items, area.size.w / 2, area.size.h - 10, Ph_BUTTON_MENU);
    PtTestWait(100);
  }
  // The rows' values in the order shown ("-" for an empty one).
  static std::string Order() {
    std::string s;
    for (RecipeEntry* e = Recp.head; e; e = e->next)
      s += std::string(s.empty() ? "" : " ") + (e->value[0] ? e->value : "-");
    return s;
  }
  // The places (1 up) of the rows shown pressed.
  static std::vector<int> Pressed() {
    std::vector<int> rows;
    int n = 0;
    for (RecipeEntry* e = Recp.head; e; e = e->next) {
      ++n;
      if (PtWidgetFlags(RowWidget(e, ROW_GROUP)) & Pt_SET) rows.push_back(n);
    }
    return rows;
  }
  RecipeEntry* Entry(int n) { return find_recipe_entry(&Recp, n); }
  PtWidget_t* Cell(int n, RowSlot slot) { return RowWidget(Entry(n), slot); }
  void Choose(int n, RowSlot slot, const std::string& item) {
    PtWidget_t* box = Cell(n, slot);
    int pos = PtListItemPos(box, item.c_str());
    ASSERT_GT(pos, 0) << item;
    PtTestSelect(box, pos);
    PtTestWait(50);
  }
  // The action's text in RecpAction.dial.
  std::string Action(int code) {
    const char* names[] = {"Нет действия", "Управление", "Управление с ожиданием", "Запись поля",
                           "Резерв 4", "Резерв 5", "Резерв 6", "Резерв 7", "Задержка (мс)",
                           "Команда оболочки", "Мнемосхема (PanelView)", "Тренд (CurveWatch)",
                           "Отчет (ReportRun)", "Сценарий (Krel)"};
    return names[code];
  }
  // Gives entry n the point through the chooser (group, type name, record).
  void AssignPoint(int n, const char* group, int type, const char* record) {
    gOp.chooser = [=](PtWidget_t* w) {
      std::vector<PtWidget_t*> boxes = Boxes(w);
      ASSERT_GE(boxes.size(), 4u);
      Pick(boxes[1], group);
      Pick(boxes[2], Msg(28200 + type));
      Pick(boxes[3], record);
      PtTestClick(PtTestFind(w, Shown(25200).c_str()));
    };
    PtTestClick(Cell(n, ROW_ASSIGN));
    PtTestWait(100);
  }

  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  std::string problem_, mvr_, recipes_;
  PtWidget_t* window_ = nullptr;
  unsigned timer_ = 0;
};

TEST_F(Smith, StartUpRefusals) {
  LogIn("op");  // level 64: refused
  int status = 0;
  EXPECT_FALSE(Start(&status));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{"Недостаточно прав доступа"});
  LogIn("eng");
  // A server name that would be cut to 12 characters names another server: refused.
  const std::string given = getenv("SRVRNAME") ? getenv("SRVRNAME") : "";
  setenv("SRVRNAME", "DEMO_BOILER_2", 1);
  gOp.boxes.clear();
  EXPECT_FALSE(Start(&status));
  setenv("SRVRNAME", given.c_str(), 1);
  EXPECT_EQ(status, -1);
  ASSERT_EQ(gOp.boxes.size(), 1u);
  EXPECT_NE(gOp.boxes[0].find("DEMO_BOILER_2 в переменной окружения SRVRNAME длиннее 12 знаков"),
            std::string::npos) << gOp.boxes[0];
  unlink((mvr_ + "/Dial/RecipeSmith/RecpAction.dial").c_str());
  EXPECT_FALSE(Start(&status));
  EXPECT_EQ(status, -1);
}

TEST_F(Smith, SecondStartRaisesTheFirstAndEnds) {
  ASSERT_TRUE(Start());
  ts::Child second(ts::BinPath("RecipeSmith"));
  int status = -1;
  for (int i = 0; i < 400 && status < 0; ++i) {
    PtTestWait(50);  // the first answers the wake-up from its event loop
    status = second.Wait(1);
  }
  EXPECT_EQ(status, 1);
}

TEST_F(Smith, HeaderSaveAndOpen) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(std::string(PtTestText(Find("Recp_selected_file"))), "Рецепт не выбран");
  // The description counts only when confirmed.
  PtTestType(Find("Recp_desc"), "Прогрев");
  EXPECT_STREQ(Recp.description, "");
  PtTestKey(Find("Recp_desc"), Pk_Return, 0);
  EXPECT_EQ(Utf8(Recp.description), "Прогрев");
  // The access level: the user groups, the chosen group's level stored.
  Pick(Find("Recp_access"), "Manager");
  EXPECT_EQ(Recp.minLevel, 64);
  // The nodes.
  gOp.nodes = [](PtWidget_t* w) {
    for (PtWidget_t* b = PtWidgetFamily(w, nullptr); b; b = PtWidgetFamily(w, b))
      if (PtWidgetClass(b) == PtButton && std::string(PtTestText(b)) == "3") PtTestClick(b);
    PtTestClick(PtTestFind(w, Shown(27724).c_str()));
  };
  PtTestClick(Find("Recp_nodes"));
  PtTestWait(100);
  EXPECT_EQ(Recp.nodes[0], 0x05);  // node 1, where the recipe is made, and node 3
  // The inhibit record through the chooser: types "+NLMR", no field.
  std::vector<std::string> types;
  gOp.chooser = [&](PtWidget_t* w) {
    std::vector<PtWidget_t*> boxes = Boxes(w);
    ASSERT_GE(boxes.size(), 4u);
    Pick(boxes[1], "BOILER");
    for (int i = 1; i <= 8; ++i)
      if (PtListItemPos(boxes[2], Msg(28200 + i).c_str()) > 0) types.push_back(Msg(28200 + i));
    Pick(boxes[2], Msg(28202));
    Pick(boxes[3], "FLAME_FAIL");
    PtTestClick(PtTestFind(w, Shown(25200).c_str()));
  };
  PtTestClick(Find("Recp_inhibit_rec"));
  PtTestWait(100);
  EXPECT_STREQ(Recp.inhibit.record, "FLAME_FAIL");
  EXPECT_EQ(Recp.inhibit.type_index, 2);
  EXPECT_EQ(std::string(PtTestText(Find("Recp_inhibit_rec"))), "DEMO:BOILER:FLAME_FAIL(Логич)");
  EXPECT_EQ(std::find(types.begin(), types.end(), Msg(28203)), types.end()) << "no text type";
  // The description record: an empty record starts from the point chosen last.
  std::string startGroup;
  gOp.chooser = [&](PtWidget_t* w) {
    std::vector<PtWidget_t*> boxes = Boxes(w);
    ASSERT_GE(boxes.size(), 4u);
    startGroup = PtTestText(boxes[1]);
    Pick(boxes[2], Msg(28203));
    Pick(boxes[3], "MODE_TEXT");
    PtTestClick(PtTestFind(w, Shown(25200).c_str()));
  };
  PtTestClick(Find("Recp_desc_rec"));
  PtTestWait(100);
  EXPECT_EQ(startGroup, "BOILER");
  EXPECT_STREQ(Recp.descRecord.record, "MODE_TEXT");

  // An entry; SAVE without a name asks for one as SAVEAS does.
  EditMenu("Вставить после");
  ASSERT_EQ(Recp.count, 1);
  gOp.files = [](PtWidget_t* w) {
    PtTestType(PtTestFind(w, "file_select_name"), "WARM");
    PtTestClick(PtTestFind(w, "file_select_apply"));
  };
  const time_t before = std::time(nullptr);
  FileMenu("Сохранить");
  ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  EXPECT_EQ(std::string(PtTestText(Find("Recp_selected_file"))), recipes_ + "/WARM");
  RecipeHeader* back = read_recipe_file(recipes_.c_str(), "WARM", 0);
  ASSERT_NE(back, nullptr);
  uint8_t a[kRecipeHeaderSize], b[kRecipeHeaderSize];
  EncodeRecipeHeader(Recp, a);
  EncodeRecipeHeader(*back, b);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
  EXPECT_STREQ(back->saveUser, "eng");
  EXPECT_GE(back->saveTime, double(before));
  EXPECT_EQ(back->count, 1);
  delete_recipe(&back, 0, 1);

  // A name that leads out of the recipe directory cannot be applied (the selector bars its
  // Apply); the operator cancels: nothing is written outside and the recipe keeps its file.
  bool barred = false;
  gOp.files = [&](PtWidget_t* w) {
    PtTestType(PtTestFind(w, "file_select_name"), "../OUTSIDE");
    PtWidget_t* apply = PtTestFind(w, "file_select_apply");
    barred = PtWidgetFlags(apply) & Pt_BLOCKED;
    PtTestClick(apply);
    if (PtTestIsVisible(w)) PtTestClick(PtTestFind(w, "file_select_cancel"));
  };
  FileMenu("Сохранить как...");
  EXPECT_TRUE(barred);
  EXPECT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  EXPECT_NE(access((recipes_ + "/../OUTSIDE").c_str(), F_OK), 0);
  EXPECT_EQ(std::string(PtTestText(Find("Recp_selected_file"))), recipes_ + "/WARM");
  gOp.boxes.clear();

  // Below the recipe's level saving fails.
  Pick(Find("Recp_access"), "SuperUser");
  FileMenu("Сохранить");
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{"Ваш уровень доступа ниже уровня рецепта"});
  gOp.boxes.clear();
  Pick(Find("Recp_access"), "Manager");

  // OPEN of a file of another kind keeps the recipe.
  ASSERT_TRUE(ts::WriteFile(recipes_ + "/ZOTHER", std::string("TRENDFILE_2.009") + std::string(1700, '\0')));
  gOp.files = PickFile(recipes_, "ZOTHER");
  FileMenu("Открыть...");
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{"Файл ZOTHER неверной версии (нет заголовка ZRRECIPE_2.002)"});
  EXPECT_EQ(Recp.count, 1);
  EXPECT_EQ(Utf8(Recp.description), "Прогрев");
  EXPECT_EQ(std::string(PtTestText(Find("Recp_selected_file"))), recipes_ + "/WARM");

  // NEW, then OPEN of the saved recipe.
  FileMenu("Новый");
  EXPECT_EQ(Recp.count, 0);
  EXPECT_EQ(std::string(PtTestText(Find("Recp_selected_file"))), recipes_ + "/");
  gOp.files = PickFile(recipes_, "WARM");
  FileMenu("Открыть...");
  EXPECT_EQ(Recp.count, 1);
  EXPECT_EQ(Utf8(Recp.description), "Прогрев");
  EXPECT_NE(Cell(1, ROW_GROUP), nullptr);
}

TEST_F(Smith, RowsEditing) {
  ASSERT_TRUE(Start());
  // Rows added while the window is up are shown: the rows' area grows with them.
  const std::string empty = tree_.path() + "/empty.png", one = tree_.path() + "/one.png";
  ASSERT_EQ(PtTestRender(Find("Recp_items"), empty.c_str()), 0);
  EditMenu("Вставить после");
  ASSERT_EQ(Recp.count, 1);
  ASSERT_EQ(PtTestRender(Find("Recp_items"), one.c_str()), 0);
  EXPECT_TRUE(ts::ReadFile(empty) != ts::ReadFile(one)) << "the new row is not shown";
  EXPECT_EQ(gOp.menu.size(), 5u);
  RecipeEntry* e = Entry(1);
  // A point and a field; the value typed by its kind.
  AssignPoint(1, "BOILER", 1, "TEMP_SP");
  EXPECT_STREQ(e->point.record, "TEMP_SP");
  EXPECT_EQ(e->field, 1);
  EXPECT_EQ(e->kind, 'D');
  PtWidget_t* data = Cell(1, ROW_DATA);
  PtTestType(data, "12a");
  EXPECT_EQ(std::string(PtTestText(data)), "12");
  PtTestKey(data, Pk_Return, 0);
  EXPECT_STREQ(e->value, "12");
  // Typing over a selection is checked as well: "a" over "12" is refused, "7" replaces it.
  PtTestKey(data, Pk_Home, Pk_KM_Shift);
  PtTestType(data, "a");
  EXPECT_EQ(std::string(PtTestText(data)), "12");
  PtTestKey(data, Pk_End, 0);
  PtTestKey(data, Pk_Home, Pk_KM_Shift);
  PtTestType(data, "7");
  EXPECT_EQ(std::string(PtTestText(data)), "7");
  PtTestKey(data, Pk_End, 0);
  PtTestKey(data, Pk_Home, Pk_KM_Shift);
  PtTestType(data, "12");
  PtTestKey(data, Pk_Return, 0);
  EXPECT_STREQ(e->value, "12");
  // Another point keeps the value; another field clears it.
  AssignPoint(1, "BOILER", 1, "TEMP_OUT");
  EXPECT_STREQ(e->point.record, "TEMP_OUT");
  EXPECT_STREQ(e->value, "12");
  Choose(1, ROW_ACTION, Action(3));
  Choose(1, ROW_FIELD, "Description");
  EXPECT_EQ(e->field, 20);
  EXPECT_EQ(e->kind, 'S');
  EXPECT_STREQ(e->value, "");
  // A control allows only fields 0 and 1: chosen on another field it is refused and the entry
  // keeps its action (it was kept as a control, and a run drove the output with that field);
  // on the value field a control takes no other field.
  Choose(1, ROW_ACTION, Action(1));
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{Msg(27720)});
  EXPECT_EQ(e->action, 3);
  EXPECT_EQ(std::string(PtTestText(Cell(1, ROW_ACTION))), Action(3));
  gOp.boxes.clear();
  Choose(1, ROW_FIELD, "Value");
  EXPECT_EQ(e->field, 1);
  Choose(1, ROW_ACTION, Action(1));
  EXPECT_EQ(e->action, 1);
  EXPECT_TRUE(gOp.boxes.empty());
  Choose(1, ROW_FIELD, "AlarmsDisabled");
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{Msg(27720)});
  EXPECT_EQ(e->field, 1);
  gOp.boxes.clear();
  // A flag field toggles "1" and "0".
  Choose(1, ROW_ACTION, Action(3));
  Choose(1, ROW_FIELD, "AlarmsDisabled");
  EXPECT_EQ(e->kind, 'F');
  PtTestClick(Cell(1, ROW_DATA));
  EXPECT_STREQ(e->value, "1");
  PtTestClick(Cell(1, ROW_DATA));
  EXPECT_STREQ(e->value, "0");
  // The delay drops the point and the field; a code below 8 then has no point.
  Choose(1, ROW_ACTION, Action(8));
  EXPECT_STREQ(e->point.record, "");
  EXPECT_EQ(e->field, 1);
  EXPECT_TRUE(e->flags & RECP_ENTRY_NO_POINT);
  EXPECT_EQ(e->kind, 'I');
  EXPECT_TRUE(PtWidgetFlags(Cell(1, ROW_FIELD)) & Pt_BLOCKED);
  Choose(1, ROW_ACTION, Action(3));
  EXPECT_FALSE(e->flags & RECP_ENTRY_NO_POINT);
  EXPECT_STREQ(e->point.record, "");
  EXPECT_EQ(std::string(PtTestText(Cell(1, ROW_ASSIGN))), "Точка не выбрана");
  // The state menu of a logical point.
  AssignPoint(1, "PUMPS", 2, "PUMP1");
  EXPECT_EQ(e->field, 1);
  gOp.item = "Работает";
  PtTestClickAt(Cell(1, ROW_DATA), 5, 5, Ph_BUTTON_MENU, 1);
  PtTestWait(100);
  EXPECT_EQ(gOp.menu, (std::vector<std::string>{"Остановлен", "Работает"}));
  EXPECT_STREQ(e->value, "1");
  // The active toggle.
  PtTestClick(Cell(1, ROW_ACTIVE));
  EXPECT_FALSE(e->flags & RECP_ENTRY_ACTIVE);
  // A colour: the colour dialog from the value field.
  e->point.data_is_index = 4;
  e->kind = get_entry_data_type(e);
  ASSERT_EQ(e->kind, 'C');
  setup_entry_data_widget(e);
  gOp.colour = [](PtWidget_t* w) { PtTestClick(PtTestFind(w, Shown(30241).c_str())); };
  std::strcpy(e->value, "255");
  PtTestClick(Cell(1, ROW_DATA));
  EXPECT_STREQ(e->value, "255");
}

// The action, the field and the minimum level are chosen from their lists, never typed: a
// text typed over an item was shown while the entry and the header kept the item before.
// The access box shows the level a recipe holds: the group whose code it is, or the number of a
// level no group has, never another group (the first was shown while the level kept was saved).
TEST_F(Smith, TheAccessBoxShowsTheLevelHeld) {
  const struct {
    uint16_t level;
    const char* shown;
  } cases[] = {{64, "Manager"}, {7, "7"}};
  ASSERT_TRUE(Start());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    RecipeHeader* h = new_recipe_header();
    h->minLevel = c.level;
    h->nodes[0] = 1;
    create_recipe_entry(h, nullptr, 0);
    ASSERT_EQ(write_recipe_file(recipes_.c_str(), "LEVEL", h, 0), 1);
    delete_recipe(&h, 0, 1);
    gOp.files = PickFile(recipes_, "LEVEL");
    FileMenu("Открыть...");
    ASSERT_EQ(Recp.minLevel, c.level);
    PtWidget_t* access = Find("Recp_access");
    EXPECT_EQ(std::string(PtTestText(access)), c.shown);
    EXPECT_EQ(PtGetLong(access, Pt_ARG_CBOX_SEL_ITEM) > 0, c.level == 64);
  }
}

TEST_F(Smith, TheActionTheFieldAndTheLevelTakeNoTypedText) {
  ASSERT_TRUE(Start());
  EditMenu("Вставить после");
  ASSERT_EQ(Recp.count, 1);
  AssignPoint(1, "BOILER", 1, "TEMP_SP");
  Choose(1, ROW_ACTION, Action(3));
  RecipeEntry* e = Entry(1);
  const RecipeEntry before = *e;
  const uint16_t level = Recp.minLevel;
  for (PtWidget_t* box : {Cell(1, ROW_ACTION), Cell(1, ROW_FIELD), Find("Recp_access")}) {
    ASSERT_NE(box, nullptr);
    const std::string shown = PtTestText(box);
    EXPECT_EQ(PtGetLong(box, Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
    PtTestClick(box);
    PtTestKey(box, Pk_Escape, 0);
    PtTestType(box, "Запись");
    PtTestKey(box, Pk_Tab, 0);
    EXPECT_EQ(PtTestText(box), shown);
  }
  EXPECT_EQ(e->action, before.action);
  EXPECT_EQ(e->field, before.field);
  EXPECT_EQ(Recp.minLevel, level);
}

// A value is stored as it is shown and as a run takes it, or refused in words at the field with
// the typing kept: a Russian letter typed in the middle of a text is stored there; a sign
// without a code, 300 for a byte and an infinite real are refused (they were saved, and then
// refused or stored as other letters at every run). The description the same.
TEST_F(Smith, AValueIsStoredAsShownOrRefusedInWordsAtTheField) {
  ASSERT_TRUE(Start());
  EditMenu("Вставить после");
  EditMenu("Вставить после");
  EditMenu("Вставить после");
  ASSERT_EQ(Recp.count, 3);
  AssignPoint(1, "BOILER", 1, "TEMP_SP");
  AssignPoint(2, "PUMPS", 2, "PUMP1");
  AssignPoint(3, "BOILER", 1, "TEMP_SP");
  Choose(3, ROW_FIELD, "Description");
  ASSERT_EQ(Entry(1)->kind, 'D');
  ASSERT_EQ(Entry(2)->kind, 'B');
  ASSERT_EQ(Entry(3)->kind, 'S');
  // The field holds 160 and its terminator; an entry keeps 128.
  EXPECT_EQ(PtGetLong(Cell(3, ROW_DATA), Pt_ARG_MAX_LENGTH), 128);

  PtWidget_t* text = Cell(3, ROW_DATA);
  PtTestType(text, "аб");
  PtTestKey(text, Pk_Left, 0);
  PtTestType(text, "в");
  EXPECT_EQ(std::string(PtTestText(text)), "авб");
  PtTestKey(text, Pk_Return, 0);
  char want[8];
  unc_to_cp866("авб", want, sizeof want);
  EXPECT_STREQ(Entry(3)->value, want);

  struct Case {
    int entry;
    const char* typed;
    std::string box;
  } cases[] = {
      {3, "«", Msg(29580)},
      {2, "300", Msg(27569)},
      {1, "1e999", Msg(27569)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    PtWidget_t* f = Cell(c.entry, ROW_DATA);
    const std::string before = Entry(c.entry)->value;
    PtTestKey(f, Pk_End, 0);
    PtTestKey(f, Pk_Home, Pk_KM_Shift);
    PtTestPaste(f, c.typed);
    gOp.boxes.clear();
    PtTestKey(f, Pk_Return, 0);
    PtTestWait(100);
    ASSERT_EQ(gOp.boxes.size(), 1u);
    EXPECT_EQ(gOp.boxes[0].substr(0, c.box.find('%')), c.box.substr(0, c.box.find('%')));
    EXPECT_EQ(std::string(PtTestText(f)), c.typed);
    EXPECT_EQ(std::string(Entry(c.entry)->value), before);
  }

  PtWidget_t* desc = Find("Recp_desc");
  PtSetResource(desc, Pt_ARG_TEXT_STRING, "Пуск", 0);
  PtTestKey(desc, Pk_Return, 0);
  const std::string kept = Recp.description;
  PtTestKey(desc, Pk_End, 0);
  PtTestType(desc, " — котёл");
  gOp.boxes.clear();
  PtTestKey(desc, Pk_Return, 0);
  PtTestWait(100);
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{Msg(29580)});
  EXPECT_EQ(std::string(Recp.description), kept);
}

// A field the server gave no description of has no kind letter: its value field is an
// editable text like any other, and takes what is typed (a comma too). It took nothing, every
// key refused.
TEST_F(Smith, AFieldWithoutAKindTakesTypingAsShown) {
  ASSERT_TRUE(Start());
  EditMenu("Вставить после");
  ASSERT_EQ(Recp.count, 1);
  AssignPoint(1, "BOILER", 1, "TEMP_SP");
  RecipeEntry* e = Entry(1);
  e->field = 40;
  std::memset(e->fieldDef, 0, sizeof e->fieldDef);
  e->kind = get_entry_data_type(e);
  ASSERT_EQ(e->kind, 0);
  setup_entry_data_widget(e);
  PtWidget_t* text = Cell(1, ROW_DATA);
  ASSERT_TRUE(PtGetLong(text, Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE);
  PtTestType(text, "кт");
  PtTestKey(text, Pk_Left, 0);
  PtTestType(text, "о");
  PtTestKey(text, Pk_End, 0);
  PtTestType(text, ",5");
  EXPECT_EQ(std::string(PtTestText(text)), "кот,5");
  gOp.boxes.clear();
  PtTestKey(text, Pk_Return, 0);
  EXPECT_TRUE(gOp.boxes.empty());
  char want[16];
  unc_to_cp866("кот,5", want, sizeof want);
  EXPECT_STREQ(e->value, want);
}

// A recipe whose entries the file numbers 0 (a zero-filled tail after a crash): cutting one
// row cuts that entry alone, and the rows left on screen are those of the entries left. Every
// entry went, the rows left pointing at freed entries.
TEST_F(Smith, ARowCutFromAFileNumberingItsEntriesZeroIsThatRowAlone) {
  {
    ASSERT_EQ(WriteDescribed("ZEROS",
                             "level 32\nnodes 1\n"
                                       "entry 9 - 0 \"first\"\n"
                                       "entry 9 - 0 \"second\"\n"
                                       "entry 9 - 0 \"third\"\n"), "");
  }
  std::string bytes = ts::ReadFile(recipes_ + "/ZEROS");
  ASSERT_EQ(bytes.size(), kRecipeEntriesOffset + 3 * kRecipeEntrySize);
  for (int i = 0; i < 3; ++i) bytes[kRecipeEntriesOffset + i * kRecipeEntrySize + 4] = bytes[kRecipeEntriesOffset + i * kRecipeEntrySize + 5] = 0;
  ASSERT_TRUE(ts::WriteFile(recipes_ + "/ZEROS", bytes));
  ASSERT_TRUE(Start());
  gOp.files = PickFile(recipes_, "ZEROS");
  FileMenu("Открыть...");
  ASSERT_EQ(Recp.count, 3);
  PtTestClick(Cell(2, ROW_NUM));
  EditMenu("Вырезать");
  ASSERT_EQ(Recp.count, 2);
  std::vector<std::string> left;
  for (RecipeEntry* e = Recp.head; e; e = e->next) {
    left.push_back(e->value);
    ASSERT_NE(RowWidget(e, ROW_DATA), nullptr);
    EXPECT_EQ(std::string(PtTestText(RowWidget(e, ROW_DATA))), e->value);
  }
  EXPECT_EQ(left, (std::vector<std::string>{"first", "third"}));
}

// Exit, the window's frame, New and Open say when rows or the header are not saved, and then
// default to keeping them; with nothing changed, or all saved, Exit asks as before.
TEST_F(Smith, ExitNewAndOpenSayWhenTheWorkIsUnsaved) {
  ASSERT_TRUE(Start());
  gOp.button = 2;  // "Нет"
  FileMenu("Выход");
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{Msg(24995)});
  gOp.boxes.clear();
  EditMenu("Вставить после");
  ASSERT_EQ(Recp.count, 1);
  FileMenu("Выход");
  PtTestWindowClose(window_);
  PtTestWait(100);
  FileMenu("Новый");
  FileMenu("Открыть...");
  EXPECT_EQ(gOp.boxes, (std::vector<std::string>{Msg(27752), Msg(27752), Msg(27753), Msg(27753)}));
  EXPECT_TRUE(gExits.empty());
  EXPECT_EQ(Recp.count, 1);
  // Saved, nothing is unsaved; a description typed afterwards is.
  gOp.button = 1;
  gOp.files = [](PtWidget_t* w) {
    PtTestType(PtTestFind(w, "file_select_name"), "UNSAVED");
    PtTestClick(PtTestFind(w, "file_select_apply"));
  };
  FileMenu("Сохранить");
  ASSERT_EQ(access((recipes_ + "/UNSAVED").c_str(), R_OK), 0);
  gOp.boxes.clear();
  gOp.button = 2;
  FileMenu("Выход");
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{Msg(24995)});
  gOp.boxes.clear();
  PtTestType(Find("Recp_desc"), "Пуск");
  PtTestKey(Find("Recp_desc"), Pk_Return, 0);
  FileMenu("Выход");
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{Msg(27752)});
  EXPECT_TRUE(gExits.empty());
}

// A recipe's head and rows half-typed, then another recipe opened (or a new one begun): "yes" to
// the question drops
// the edits and shows the other recipe as stored, "no" (or the box put away) stays on the first
// with what was typed; neither recipe's file changes.
TEST_F(Smith, AnotherRecipeOpenedHalfWayIsAskedAbout) {
  for (const char* name : {"FIRST", "OTHER"}) {
    ASSERT_EQ(WriteDescribed(name,
                             std::string("level 32\nnodes 1\n") +
                                           "entry 3 DEFSERVER.BOILER.S.MODE_TEXT 1 \"" + name + "\"\n"
                                           "entry 9 - 0 \"true\"\n"), "");
  }
  ASSERT_TRUE(Start());
  const struct {
    bool fresh;  // a new recipe begun, not another opened
    PtTestSwitchAnswer answer;
    int button;
  } answers[] = {{false, PtTestSwitchDiscards, 1}, {false, PtTestSwitchStays, 2},
                 {false, PtTestSwitchStays, 0},    {true, PtTestSwitchDiscards, 1},
                 {true, PtTestSwitchStays, 2}};
  for (const auto& a : answers) {
    SCOPED_TRACE(std::string(a.fresh ? "new" : "open") + ", button " + std::to_string(a.button));
    auto open = [this](const char* name) {
      return [this, name] {
        gOp.files = PickFile(recipes_, name);
        FileMenu("Открыть...");
        gOp.files = nullptr;  // not taken where the first recipe stays
      };
    };
    PtTestSwitch how;
    how.fields = [this] { return window_; };
    how.choose_first = open("FIRST");
    how.choose_other = a.fresh ? std::function<void()>([this] { FileMenu("Новый"); }) : open("OTHER");
    // The level (a group above the engineer's own is refused at the save) and the actions are
    // chosen; the file's name is the program's.
    PtWidget_t* access = Find("Recp_access");
    how.options.skip = [access](PtWidget_t* w) {
      return w == access || std::strcmp(ApName(w) ? ApName(w) : "", "item_action") == 0;
    };
    how.options.choice = PtTestMinimum;
    how.options.enter = true;
    how.answer = a.answer;
    how.button = a.button;
    const std::string first = PtTestFileBytes((recipes_ + "/FIRST").c_str());
    const std::string other = PtTestFileBytes((recipes_ + "/OTHER").c_str());
    gOp.button = 0;  // the move answers
    EXPECT_EQ(PtTestJoin(PtTestSwitchHalfWay(how)), "");
    gOp.button = 1;
    EXPECT_EQ(PtTestBytesDifference(first, PtTestFileBytes((recipes_ + "/FIRST").c_str())), "");
    EXPECT_EQ(PtTestBytesDifference(other, PtTestFileBytes((recipes_ + "/OTHER").c_str())), "");
    if (a.answer == PtTestSwitchStays) {
      EXPECT_EQ(std::string(PtTestText(Find("Recp_selected_file"))), recipes_ + "/FIRST");
      how.choose_first();  // the edits dropped for the next case: asked, answered yes
    }
  }
}

// The launcher's shutdown (SIGTERM) asks as Exit does: with a row not saved the question says
// so, and "Нет" keeps the program and its rows; answered yes it ends. It was ended at once by
// the signal, the rows lost.
TEST_F(Smith, TheLaunchersShutdownAsksForTheUnsavedRows) {
  ASSERT_TRUE(Start());
  EditMenu("Вставить после");
  ASSERT_EQ(Recp.count, 1);
  gOp.button = 2;  // "Нет"
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  PtTestWaitUntil([] { return !gOp.boxes.empty(); }, 10000);
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{Msg(27752)});
  EXPECT_TRUE(gExits.empty());
  EXPECT_EQ(Recp.count, 1);
  gOp.boxes.clear();
  gOp.button = 1;
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  PtTestWaitUntil([] { return !gExits.empty(); }, 10000);
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{Msg(27752)});
  EXPECT_EQ(gExits, std::vector<int>{0});
}

// With nothing unsaved the launcher's shutdown ends RecipeSmith without a question: "Закрыть
// программу?" held the suite's end and was left standing when the suite went.
TEST_F(Smith, TheLaunchersShutdownWithNothingUnsavedAsksNothing) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  PtTestWaitUntil([] { return !gExits.empty() || !gOp.boxes.empty(); }, 10000);
  EXPECT_TRUE(gOp.boxes.empty()) << gOp.boxes.front();
  EXPECT_EQ(gExits, std::vector<int>{0});
}

// The colour dialog cancelled on an entry without a colour leaves it without one (not black),
// transparent chosen for it is taken, and an entry cut from the recipe pasted into the emptied recipe is its entry again.
TEST_F(Smith, ACancelledColourAndAPasteIntoAnEmptyRecipe) {
  ASSERT_TRUE(Start());
  EditMenu("Вставить после");
  ASSERT_EQ(Recp.count, 1);
  Choose(1, ROW_ACTION, Action(3));
  AssignPoint(1, "BOILER", 1, "TEMP_SP");
  RecipeEntry* e = Entry(1);
  e->field = 1;
  e->point.data_is_index = 4;
  e->kind = get_entry_data_type(e);
  ASSERT_EQ(e->kind, 'C');
  setup_entry_data_widget(e);
  e->value[0] = 0;
  gOp.colour = [](PtWidget_t* w) { PtTestClick(PtTestFind(w, Shown(30392).c_str())); };
  PtTestClick(Cell(1, ROW_DATA));
  EXPECT_STREQ(e->value, "");
  // Transparent chosen for it is taken, not taken for the cancel.
  gOp.colour = [](PtWidget_t* w) {
    for (PtWidget_t* c = PtWidgetFamily(w, nullptr); c; c = PtWidgetFamily(w, c)) {
      intptr_t len = 0;
      const void* data = PtGetData(c, Pt_ARG_USER_DATA, &len);
      if (PtWidgetClass(c) == PtRect && data && len == 4 && !std::memcmp(data, "\0\0\0\0", 4)) {
        PtTestClick(c);
        break;
      }
    }
    PtTestClick(PtTestFind(w, Shown(30241).c_str()));
  };
  PtTestClick(Cell(1, ROW_DATA));
  EXPECT_STREQ(e->value, "4294967295");
  // An entry with a colour keeps it when the dialog is applied unchanged.
  std::strcpy(e->value, "255");
  gOp.colour = [](PtWidget_t* w) { PtTestClick(PtTestFind(w, Shown(30241).c_str())); };
  PtTestClick(Cell(1, ROW_DATA));
  EXPECT_STREQ(e->value, "255");
  const std::string colour = e->value;

  EditMenu("Вырезать");
  ASSERT_EQ(Recp.count, 0);
  EditMenu("Вставить");
  ASSERT_EQ(Recp.count, 1);
  EXPECT_EQ(Entry(1)->kind, 'C');
  EXPECT_EQ(Entry(1)->value, colour);
  EXPECT_NE(Cell(1, ROW_DATA), nullptr);
}

// The recipe's node dialog and a row's colour dialog, every field changed, then left by their
// cancel button, by Escape or by their frame's close: the recipe and the row keep their nodes
// and colour, the dialog opened again shows what it showed, Exit finds nothing unsaved, and the
// recipe saved keeps every byte but the save's time.
TEST_F(Smith, TheNodeAndColourDialogsLeftUnsavedChangeNothing) {
  const std::string name = "LEFT", path = recipes_ + "/" + name;
  {
    ASSERT_EQ(WriteDescribed(name,
                             "level 32\nnodes 1,3\n"
                                       "entry 3 DEFSERVER.BOILER.N.TEMP_SP 1 \"\"\n"), "");
  }
  ASSERT_TRUE(Start());
  gOp.files = PickFile(recipes_, name);
  FileMenu("Открыть...");
  ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  ASSERT_EQ(Recp.count, 1);
  // Saved once by the program, the file names its saver as every later save does.
  FileMenu("Сохранить");
  ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  const std::string saved = PtTestFileBytes(path.c_str());
  ASSERT_GT(saved.size(), kRecipeEntriesOffset);
  uint8_t nodes[sizeof Recp.nodes];
  std::memcpy(nodes, Recp.nodes, sizeof nodes);
  // A row of a colour (as ACancelledColourAndAPasteIntoAnEmptyRecipe), its colour 255.
  RecipeEntry* e = Entry(1);
  const RecipeEntry read = *e;
  e->point.data_is_index = 4;
  e->kind = get_entry_data_type(e);
  ASSERT_EQ(e->kind, 'C');
  setup_entry_data_widget(e);
  std::strcpy(e->value, "255");
  PtSetResource(Cell(1, ROW_DATA), Pt_ARG_FILL_COLOR, 255L, 0);
  // What a dialog shows and a change made in it: the colour selector's fields, the node
  // selector's node buttons each clicked.
  auto fields = [](PtWidget_t* dialog) {
    std::string shown;
    for (const PtTestField& f : PtTestReadFields(dialog)) shown += f.key + "=" + f.typed + "\n";
    return shown;
  };
  // The colour's number fields are the selector's read-out: a swatch is clicked (once: twice
  // applies).
  auto fill = [](PtWidget_t* dialog) {
    PtWidget_t* swatch = DvlColorSelSwatch(dialog, 30);
    return size_t(swatch && PtTestClickAt(swatch, 4, 4, Ph_BUTTON_SELECT, 1) == 0);
  };
  auto nodes_shown = [](PtWidget_t* dialog) { return DvlNodeSelShown(dialog); };
  auto click_nodes = [](PtWidget_t* dialog) { return size_t(DvlNodeSelClickEvery(dialog)); };
  struct Dialog {
    const char* name;
    std::function<void(PtWidget_t*)> Operator::*hook;
    std::function<void()> open;
    std::function<std::string(PtWidget_t*)> shown;
    std::function<size_t(PtWidget_t*)> change;
  } dialogs[] = {
      {"nodes", &Operator::nodes, [&] { PtTestClick(Find("Recp_nodes")); }, nodes_shown, click_nodes},
      {"colour", &Operator::colour, [&] { PtTestClick(Cell(1, ROW_DATA)); }, fields, fill}};
  for (const Dialog& d : dialogs) {
    for (PtTestLeaving how : PtTestLeavings) {
      SCOPED_TRACE(std::string(d.name) + " " + PtTestLeavingName(how));
      std::string shown, changed;
      size_t filled = 0;
      int left = 1;
      gOp.*d.hook = [&](PtWidget_t* dialog) {
        shown = d.shown(dialog);
        filled = d.change(dialog);
        changed = d.shown(dialog);
        left = PtTestLeaveUnsaved(dialog, how);
        // Still up after it (the key did nothing): closed by its Cancel, and the test fails.
        if (PtWidgetIsAlive(dialog) && PtTestIsVisible(dialog)) {
          left = -2;
          PtTestClick(PtTestFindCancel(dialog));
        }
      };
      d.open();
      EXPECT_EQ(left, 0);
      EXPECT_GT(filled, 0u);
      EXPECT_NE(changed, shown);
      EXPECT_EQ(std::memcmp(nodes, Recp.nodes, sizeof nodes), 0);
      EXPECT_STREQ(e->value, "255");
      EXPECT_EQ(PtGetLong(Cell(1, ROW_DATA), Pt_ARG_FILL_COLOR), 255L);
      std::string again = "not opened again";
      gOp.*d.hook = [&](PtWidget_t* dialog) {
        again = d.shown(dialog);
        PtTestClick(PtTestFindCancel(dialog));
      };
      d.open();
      EXPECT_EQ(again, shown);
      EXPECT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
    }
  }
  // The row taken back as it was read (its colour is no field of the record the file names),
  // Exit asks only whether to close, and saved the file is as it was but for the save's time.
  e->point.data_is_index = read.point.data_is_index;
  e->kind = read.kind;
  std::strcpy(e->value, read.value);
  gOp.button = 2;  // "Нет"
  FileMenu("Выход");
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{Msg(24995)});
  gOp.boxes.clear();
  FileMenu("Сохранить");
  ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  std::string again = PtTestFileBytes(path.c_str());
  std::string before = saved;
  ASSERT_EQ(again.size(), before.size());
  for (std::string* bytes : {&before, &again}) bytes->replace(kRecipeMagicSize + 36, 8, 8, '\0');
  EXPECT_EQ(PtTestBytesDifference(before, again), "");
}

TEST_F(Smith, ADecimalCommaIsTakenAsMeantOrRefusedWithAWord) {
  ASSERT_TRUE(Start());
  EditMenu("Вставить после");
  Choose(1, ROW_ACTION, Action(3));
  AssignPoint(1, "BOILER", 1, "TEMP_SP");
  RecipeEntry* e = Entry(1);
  ASSERT_EQ(e->kind, 'D');
  // A real: the operator's decimal comma stays, and the run writes 90.5.
  PtWidget_t* data = Cell(1, ROW_DATA);
  PtTestType(data, "90,5");
  EXPECT_EQ(std::string(PtTestText(data)), "90,5");
  PtTestKey(data, Pk_Return, 0);
  EXPECT_STREQ(e->value, "90,5");
  const void* value = get_value(e);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(LeGetF64(static_cast<const uint8_t*>(value), 0), 90.5);
  EXPECT_TRUE(gOp.boxes.empty());
  // A whole number (the delay's milliseconds): a fraction typed stays as typed and is refused in
  // words as it comes and at Enter; nothing is stored, and the recipe saved keeps its entries'
  // bytes.
  // The comma was refused and the 5 typed after it taken: "12,5" read 125. Typed over 100, the
  // box told as the comma came took the window and the field was taken as left, with the "12"
  // typed before the comma.
  Choose(1, ROW_ACTION, Action(8));
  ASSERT_EQ(e->kind, 'I');
  PtTestKey(data, Pk_End, 0);
  PtTestKey(data, Pk_Home, Pk_KM_Shift);
  PtTestType(data, "100");
  PtTestKey(data, Pk_Return, 0);
  ASSERT_STREQ(e->value, "100");
  // Pasted in the middle, the digits kept leave the caret after them: the next key goes there
  // (it went to the end).
  PtTestKey(data, Pk_End, 0);
  PtTestKey(data, Pk_Left, 0);
  PtTestPaste(data, "5x");
  PtTestType(data, "7");
  EXPECT_EQ(std::string(PtTestText(data)), "10570");
  PtTestKey(data, Pk_End, 0);
  PtTestKey(data, Pk_Home, Pk_KM_Shift);
  PtTestType(data, "100");
  PtTestKey(data, Pk_Return, 0);
  ASSERT_STREQ(e->value, "100");
  gOp.files = [](PtWidget_t* w) {
    PtTestType(PtTestFind(w, "file_select_name"), "WHOLE");
    PtTestClick(PtTestFind(w, "file_select_apply"));
  };
  FileMenu("Сохранить");
  ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  const std::string saved = ts::ReadFile(recipes_ + "/WHOLE");
  ASSERT_FALSE(saved.empty());
  PtTestKey(data, Pk_End, 0);
  PtTestKey(data, Pk_Home, Pk_KM_Shift);
  PtTestType(data, "12,5");
  EXPECT_EQ(std::string(PtTestText(data)), "12,5");
  ASSERT_EQ(gOp.boxes.size(), 1u);
  EXPECT_NE(gOp.boxes[0].find("дробное \"12,\""), std::string::npos) << gOp.boxes[0];
  EXPECT_STREQ(e->value, "100");
  PtTestKey(data, Pk_Return, 0);
  PtTestWait(100);
  ASSERT_EQ(gOp.boxes.size(), 2u);
  EXPECT_NE(gOp.boxes[1].find("дробное \"12,5\""), std::string::npos) << gOp.boxes[1];
  EXPECT_EQ(std::string(PtTestText(data)), "12,5");
  EXPECT_STREQ(e->value, "100");
  // Saved again: the entries keep every byte (the head takes the time of the save).
  FileMenu("Сохранить");
  const std::string again = ts::ReadFile(recipes_ + "/WHOLE");
  ASSERT_EQ(again.size(), saved.size());
  EXPECT_EQ(again.substr(kRecipeEntriesOffset), saved.substr(kRecipeEntriesOffset));
}

// After a cut the entry numbers have gaps until the next insertion: an insertion before a
// row still goes right before that row's entry.
TEST_F(Smith, InsertBeforeARowAfterACutGoesBeforeIt) {
  ASSERT_TRUE(Start());
  for (int n = 0; n < 5; ++n) EditMenu("Вставить после");
  ASSERT_EQ(Recp.count, 5);
  for (int n = 1; n <= 5; ++n) std::snprintf(Entry(n)->value, 8, "v%d", n);
  auto cutThenInsertBefore = [&](int cut, int pressed) {
    PtTestClick(Cell(cut, ROW_NUM));
    EditMenu("Вырезать");
    gOp.item = "Вставить перед";
    ASSERT_NE(Cell(pressed, ROW_NUM), nullptr);
    PtTestPress(Cell(pressed, ROW_NUM), 2, 2, Ph_BUTTON_MENU);
    PtTestWait(100);
  };
  cutThenInsertBefore(2, 5);  // numbers 1, 3, 4, 5: before the last row
  EXPECT_EQ(Order(), "v1 v3 v4 - v5");
  cutThenInsertBefore(2, 3);  // numbers 1, 3, 4, 5 again: before the second row
  EXPECT_EQ(Order(), "v1 - v4 - v5");
}

// A plain save reads the file's header aside to keep a load recorded meanwhile: the entry
// selected before stays the current one. Selecting another row leaves that row alone pressed,
// and the edit menu of the rows' area inserts after the entry selected.
TEST_F(Smith, APlainSaveKeepsTheSelectedEntry) {
  ASSERT_TRUE(Start());
  for (int n = 0; n < 4; ++n) AreaMenu("Вставить после");
  ASSERT_EQ(Recp.count, 4);
  for (int n = 1; n <= 4; ++n) std::snprintf(Entry(n)->value, 8, "s%d", n);
  gOp.files = [](PtWidget_t* w) {
    PtTestType(PtTestFind(w, "file_select_name"), "SELECTED");
    PtTestClick(PtTestFind(w, "file_select_apply"));
  };
  FileMenu("Сохранить");
  ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  ASSERT_EQ(ts::ReadFile(recipes_ + "/SELECTED").size(), kRecipeEntriesOffset + 4 * kRecipeEntrySize);

  PtTestClick(Cell(3, ROW_NUM));
  FileMenu("Сохранить");
  ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  EXPECT_EQ(Pressed(), std::vector<int>{3});
  PtTestClick(Cell(1, ROW_NUM));
  EXPECT_EQ(Pressed(), std::vector<int>{1});

  PtTestClick(Cell(3, ROW_NUM));
  FileMenu("Сохранить");
  ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  AreaMenu("Вставить после");
  EXPECT_EQ(Order(), "s1 s2 s3 - s4");
  EXPECT_EQ(Pressed(), std::vector<int>{3});
  AreaMenu("Копировать");
  EXPECT_STREQ(CPBuffer.value, "s3");
}

// A row cut from its own menu (the menu button pressed on the row, which makes its entry the
// current one first) leaves a current entry the user sees: the row after it, the row before it
// when it was the last, none when no row is left. The edit menu below the rows acts on it. The
// number cut stayed current: no row was pressed, Copy and Cut did nothing, "Insert after" put
// the new row at the top, and then a row the user never chose showed pressed.
TEST_F(Smith, ARowCutFromItsMenuLeavesTheNextOneCurrent) {
  ASSERT_TRUE(Start());
  // The row shown at place n (1 up), as the user sees it.
  auto row = [](int n) {
    RecipeEntry* e = Recp.head;
    while (e && --n > 0) e = e->next;
    return e;
  };
  auto rowMenu = [&](int n, const char* item) {
    gOp.item = item;
    PtTestPress(RowWidget(row(n), ROW_NUM), 5, 5, Ph_BUTTON_MENU);
    PtTestWait(100);
  };
  for (int n = 0; n < 5; ++n) AreaMenu("Вставить после");
  ASSERT_EQ(Recp.count, 5);
  for (int n = 1; n <= 5; ++n) std::snprintf(row(n)->value, 8, "s%d", n);
  rowMenu(3, "Вырезать");
  EXPECT_STREQ(CPBuffer.value, "s3");
  EXPECT_EQ(Order(), "s1 s2 s4 s5");
  EXPECT_EQ(Pressed(), std::vector<int>{3});
  AreaMenu("Копировать");
  EXPECT_STREQ(CPBuffer.value, "s4");
  AreaMenu("Вставить после");
  EXPECT_EQ(Order(), "s1 s2 s4 - s5");
  EXPECT_EQ(Pressed(), std::vector<int>{3});

  // The last row cut: the one before it.
  rowMenu(5, "Вырезать");
  EXPECT_STREQ(CPBuffer.value, "s5");
  EXPECT_EQ(Order(), "s1 s2 s4 -");
  EXPECT_EQ(Pressed(), std::vector<int>{4});
  AreaMenu("Вырезать");
  EXPECT_EQ(Order(), "s1 s2 s4");
  EXPECT_EQ(Pressed(), std::vector<int>{3});

  // Every row cut from the menu below them: none is left current.
  for (int n = 0; n < 3; ++n) AreaMenu("Вырезать");
  EXPECT_EQ(Order(), "");
  EXPECT_EQ(CurrEntry, 0);
  EXPECT_STREQ(CPBuffer.value, "s1");
}

TEST(SmithTyping, ValidCharactersByKind) {
  struct Case {
    const char* text;
    int kind;
    int valid;
  } cases[] = {
      {"12a", 'D', 2}, {"abc", 'D', 0}, {"-1.5e+3", 'D', 7}, {"+12", 'I', 3}, {"1.5", 'I', 1},
      {"255", 'B', 3}, {"-1", 'U', 0},  {"01/02/24 10", 'T', 8}, {"01/02/24", 'T', 8},
      {"any text", 'S', 8}, {"1", 'F', 0}, {"x", 'C', 0}, {"12", 'u', 2}, {"-3", 'i', 2},
      {"1,5", 'D', 3}, {"-0,25", 'f', 5}, {"1,5", 'L', 1}, {"a,1", 0, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZarnDataVerify(c.text, int(std::strlen(c.text)), c.kind), c.valid) << c.text << " " << char(c.kind);
}

TEST_F(Smith, EditMenuCopyCutPasteInsert) {
  ASSERT_TRUE(Start());
  EditMenu("Вставить после");
  EditMenu("Вставить после");
  EditMenu("Вставить после");
  ASSERT_EQ(Recp.count, 3);
  for (int n = 1; n <= 3; ++n) std::snprintf(Entry(n)->value, 8, "v%d", n);
  // Cut entry 2 of 3: numbers 1 and 3 until an insertion renumbers.
  CurrEntry = 2;
  EditMenu("Вырезать");
  ASSERT_EQ(Recp.count, 2);
  EXPECT_STREQ(CPBuffer.value, "v2");
  EXPECT_EQ(Entry(2), nullptr);
  EXPECT_STREQ(Entry(3)->value, "v3");
  // Insert after the entry shown first (number 1): second, numbers 1..3 again.
  CurrEntry = 1;
  EditMenu("Вставить после");
  ASSERT_EQ(Recp.count, 3);
  EXPECT_STREQ(Entry(1)->value, "v1");
  EXPECT_STREQ(Entry(2)->value, "");
  EXPECT_STREQ(Entry(3)->value, "v3");
  // Paste onto entry 2: its contents, its number and its place kept.
  CurrEntry = 2;
  PtWidget_t* row = Cell(2, ROW_GROUP);
  EditMenu("Вставить");
  EXPECT_STREQ(Entry(2)->value, "v2");
  EXPECT_EQ(Entry(2)->number, 2);
  EXPECT_EQ(Cell(2, ROW_GROUP), row);
  EXPECT_EQ(Entry(1)->next, Entry(2));
  // Copy entry 3 and insert before entry 1.
  CurrEntry = 3;
  EditMenu("Копировать");
  EXPECT_STREQ(CPBuffer.value, "v3");
  EXPECT_EQ(Recp.count, 3);
  CurrEntry = 1;
  EditMenu("Вставить перед");
  ASSERT_EQ(Recp.count, 4);
  EXPECT_STREQ(Entry(1)->value, "");
  EXPECT_STREQ(Entry(2)->value, "v1");
  // Selecting a row by a press makes its entry current.
  PtTestClick(Cell(3, ROW_NUM));
  EXPECT_EQ(CurrEntry, 3);
}

// The action an entry has chosen again from its list changes nothing: the program's target
// chosen for it (a mimic, a script) stays, as the row shows it.
TEST_F(Smith, TheSameActionChosenAgainKeepsTheTarget) {
  const std::string conf = ConfPath();
  for (const std::string& d : {conf + "/Pictures", conf + "/Krel"}) mkdir(d.c_str(), 0777);
  MimicRec mimic{};
  std::snprintf(mimic.name, sizeof mimic.name, "BoilerHouse");
  std::snprintf(mimic.title, sizeof mimic.title, "Boiler house");
  ASSERT_EQ(UpdateMimicIndexFile(&mimic), 1);
  ts::WriteFile(conf + "/Krel/warmup.krl", "x");
  ASSERT_TRUE(Start());
  EditMenu("Вставить после");
  RecipeEntry* e = Entry(1);
  struct Case {
    int action;
    const char* target;
  } cases[] = {{10, "BoilerHouse"}, {13, "warmup.krl"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Choose(1, ROW_ACTION, Action(c.action));
    gOp.item = " Boiler house ";
    gOp.files = PickFile(conf + "/Krel", "warmup.krl", true);
    PtTestClick(Cell(1, ROW_ASSIGN));
    PtTestWait(100);
    ASSERT_STREQ(RecipeTarget(e), c.target);
    Choose(1, ROW_ACTION, Action(c.action));
    EXPECT_EQ(e->action, c.action);
    EXPECT_STREQ(RecipeTarget(e), c.target);
    EXPECT_EQ(std::string(PtTestText(Cell(1, ROW_ASSIGN))), c.target);
    EXPECT_EQ(std::string(PtTestText(Cell(1, ROW_ACTION))), Action(c.action));
  }
}

TEST_F(Smith, TargetsOfProgramStarts) {
  // A mimic in the index, a trend format, a script.
  mkdir((std::string(ConfPath()) + "/Pictures").c_str(), 0777);
  MimicRec mimic{};
  std::snprintf(mimic.name, sizeof mimic.name, "BoilerHouse");
  std::snprintf(mimic.title, sizeof mimic.title, "Boiler house");
  ASSERT_EQ(UpdateMimicIndexFile(&mimic), 1);
  // A mimic name of 60 characters, more than a recipe's target holds.
  const std::string long_name = "BoilerHouse_" + std::string(48, 'L');
  MimicRec long_mimic{};
  std::snprintf(long_mimic.name, sizeof long_mimic.name, "%s", long_name.c_str());
  std::snprintf(long_mimic.title, sizeof long_mimic.title, "Long house");
  ASSERT_EQ(UpdateMimicIndexFile(&long_mimic), 1);
  const std::string conf = ConfPath();
  for (const std::string& d : {conf + "/Pictures", conf + "/Trends", conf + "/Trends/Formats", conf + "/Krel"})
    mkdir(d.c_str(), 0777);
  ts::WriteFile(conf + "/Trends/Formats/boiler.fmt", "x");
  ts::WriteFile(conf + "/Krel/warmup.krl", "x");
  ASSERT_TRUE(Start());
  EditMenu("Вставить после");
  RecipeEntry* e = Entry(1);
  Choose(1, ROW_ACTION, Action(10));
  EXPECT_FALSE(PtWidgetFlags(Cell(1, ROW_ASSIGN)) & Pt_BLOCKED);
  gOp.item = " Boiler house ";
  PtTestClick(Cell(1, ROW_ASSIGN));
  PtTestWait(100);
  EXPECT_STREQ(RecipeTarget(e), "BoilerHouse");
  EXPECT_EQ(std::string(PtTestText(Cell(1, ROW_ASSIGN))), "BoilerHouse");
  // The longer name is refused in words; cut, it would name another mimic or none.
  gOp.item = " Long house ";
  gOp.boxes.clear();
  PtTestClick(Cell(1, ROW_ASSIGN));
  PtTestWait(100);
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{"Имя цели " + long_name +
                                                " длиннее 48 знаков: оно не помещается в рецепт и "
                                                "не принято"});
  EXPECT_STREQ(RecipeTarget(e), "BoilerHouse") << "the target kept";
  struct Case {
    int action;
    std::string dir;
    const char* file;
  } cases[] = {{11, conf + "/Trends/Formats", "boiler.fmt"}, {13, conf + "/Krel", "warmup.krl"}};
  for (const Case& c : cases) {
    Choose(1, ROW_ACTION, Action(c.action));
    gOp.files = PickFile(c.dir, c.file, true);
    PtTestClick(Cell(1, ROW_ASSIGN));
    PtTestWait(100);
    EXPECT_STREQ(RecipeTarget(e), c.file) << c.action;
  }
  // A file chosen in another directory is refused in words, the target kept: the program
  // would look for its name in its own directory.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const std::string other = c.dir + "/old";
    mkdir(other.c_str(), 0777);
    ts::WriteFile(other + "/old.fmt", "x");
    Choose(1, ROW_ACTION, Action(c.action));
    const std::string before = RecipeTarget(e);
    gOp.boxes.clear();
    gOp.files = [&](PtWidget_t* w) {
      PtTestSelectClicks(PtTestFind(w, "file_select"), FileRow(c.dir, "old", true), 2);
      PickFile(other, "old.fmt", true)(w);
    };
    PtTestClick(Cell(1, ROW_ASSIGN));
    PtTestWait(100);
    EXPECT_EQ(gOp.boxes, std::vector<std::string>{"Файл old.fmt не из каталога " + c.dir +
                                                  ": программа его не найдет; цель не изменена"});
    EXPECT_EQ(RecipeTarget(e), before);
  }
  // A report: the directory selector's tree of the report forms, the chosen one's base name.
  for (const std::string& d : {conf + "/data", conf + "/data/reports", conf + "/data/reports/DAILY",
                               conf + "/data/reports/SHIFT"})
    mkdir(d.c_str(), 0777);
  Choose(1, ROW_ACTION, Action(12));
  gOp.dirs = [](PtWidget_t* w) {
    PtWidget_t* tree = nullptr;
    for (PtWidget_t* c = PtWidgetFamily(w, nullptr); c; c = PtWidgetFamily(w, c))
      if (PtWidgetClass(c) == PtFileSel) tree = c;
    ASSERT_NE(tree, nullptr);
    PtTestSelectClicks(tree, 2, 1);  // "DAILY", "SHIFT"
    PtTestClick(PtTestFind(w, Shown(26501).c_str()));
  };
  PtTestClick(Cell(1, ROW_ASSIGN));
  PtTestWait(100);
  EXPECT_STREQ(RecipeTarget(e), "SHIFT");
  // A report whose directory is named in Cyrillic (CP866 on disk, shown in UTF-8): its name on
  // disk, by which ReportRun finds its forms.
  const std::string shop = "\x96\x85\x95";  // "ЦЕХ" in CP866
  mkdir((conf + "/data/reports/" + shop).c_str(), 0777);
  gOp.dirs = [](PtWidget_t* w) {
    PtWidget_t* tree = nullptr;
    for (PtWidget_t* c = PtWidgetFamily(w, nullptr); c; c = PtWidgetFamily(w, c))
      if (PtWidgetClass(c) == PtFileSel) tree = c;
    ASSERT_NE(tree, nullptr);
    PtTestSelectClicks(tree, 3, 1);  // "DAILY", "SHIFT", "ЦЕХ"
    PtTestClick(PtTestFind(w, Shown(26501).c_str()));
  };
  PtTestClick(Cell(1, ROW_ASSIGN));
  PtTestWait(100);
  EXPECT_EQ(std::string(RecipeTarget(e)), shop);
  EXPECT_EQ(std::string(PtTestText(Cell(1, ROW_ASSIGN))), "ЦЕХ");
  // The reports' directory itself in a directory named in Cyrillic in CP866 (the selector was
  // given the path's CP866 bytes and listed nothing), or in UTF-8 with a dash (an installation
  // under "Завод — 1": read as CP866, it named none): the selector lists its reports.
  const struct {
    std::string named, report;
  } plants[] = {{"\x8A\xAE\xE2\xA5\xAB", "WEEKLY"},
                {"Завод — 1", "MONTHLY"},
                {"Завод — 1/" + Utf8ToCp866("Котельная"), "DAILY"}};
  for (const auto& p : plants) {
    SCOPED_TRACE(PathToUtf8(p.named.c_str()));
    const std::string plant = conf + "/" + p.named;
    for (const std::string& d : {plant, plant + "/reports", plant + "/reports/" + p.report}) mkdir(d.c_str(), 0777);
    setenv("REPTPATH", plant.c_str(), 1);
    DovrelPathsReset();
    gOp.dirs = [](PtWidget_t* w) {
      PtWidget_t* tree = nullptr;
      for (PtWidget_t* c = PtWidgetFamily(w, nullptr); c; c = PtWidgetFamily(w, c))
        if (PtWidgetClass(c) == PtFileSel) tree = c;
      ASSERT_NE(tree, nullptr);
      PtTestSelectClicks(tree, 1, 1);  // the one report
      PtTestClick(PtTestFind(w, Shown(26501).c_str()));
    };
    PtTestClick(Cell(1, ROW_ASSIGN));
    PtTestWait(100);
    unsetenv("REPTPATH");
    DovrelPathsReset();
    EXPECT_EQ(std::string(RecipeTarget(e)), p.report);
  }
  // Below 10 the target button is off.
  Choose(1, ROW_ACTION, Action(9));
  EXPECT_TRUE(PtWidgetFlags(Cell(1, ROW_ASSIGN)) & Pt_BLOCKED);
}

}  // namespace

namespace {

// A recipe built here, saved, and run by the loader of the command line.
TEST_F(Smith, BuiltRecipeRunsInRecipeFeed) {
  ASSERT_TRUE(Start());
  PtTestType(Find("Recp_desc"), "Set point 90");
  PtTestKey(Find("Recp_desc"), Pk_Return, 0);
  Pick(Find("Recp_access"), "FirstOp");
  EXPECT_TRUE(CheckNodeBits(Recp.nodes, 1));  // node 1, where it is made
  EditMenu("Вставить после");
  Choose(1, ROW_ACTION, Action(3));
  AssignPoint(1, "BOILER", 1, "TEMP_SP");
  PtTestType(Cell(1, ROW_DATA), "90");
  PtTestKey(Cell(1, ROW_DATA), Pk_Return, 0);
  gOp.files = [](PtWidget_t* w) {
    PtTestType(PtTestFind(w, "file_select_name"), "BUILT");
    PtTestClick(PtTestFind(w, "file_select_apply"));
  };
  FileMenu("Сохранить как...");
  ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];

  ts::Child feed(ts::BinPath("RecipeFeed"), {"-f", "BUILT"});
  EXPECT_EQ(feed.Wait(60000), 0);
  std::string head(68, '\0');
  ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 1, "TEMP_SP", nullptr, nullptr, 68, head.data()), 1);
  double value = 0;
  std::memcpy(&value, head.data() + 12, sizeof value);
  EXPECT_EQ(value, 90);
  RecipeHeader* h = read_recipe_file(recipes_.c_str(), "BUILT", 1);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->loadUser, "eng");
  EXPECT_STREQ(h->description, "Set point 90");
  delete_recipe(&h, 0, 1);
}

double Value(const char* group, const char* record) {
  uint8_t head[68] = {};
  CSQuery(6, DemoServer::kName, group, 1, record, nullptr, nullptr, 68, head);
  return LeGetF64(head, 12);
}

// A recipe of two steps built here on an empty recipe, saved, then loaded by the operators'
// RecipePanel: its Apply runs both steps and records the load.
TEST_F(Smith, RecipeOfTwoStepsLoadsInRecipePanel) {
  ASSERT_TRUE(Start());
  PtTestType(Find("Recp_desc"), "Two steps");
  PtTestKey(Find("Recp_desc"), Pk_Return, 0);
  Pick(Find("Recp_access"), "FirstOp");
  EXPECT_TRUE(CheckNodeBits(Recp.nodes, 1));  // node 1, where it is made
  struct Step {
    const char* group;
    const char* record;
    const char* value;
  } steps[] = {{"BOILER", "TEMP_SP", "91"}, {"PUMPS", "FLOW", "55"}};
  for (int n = 1; n <= 2; ++n) {
    EditMenu("Вставить после");
    ASSERT_EQ(Recp.count, n);
    ASSERT_NE(Cell(n, ROW_ACTION), nullptr) << "the new row is shown";
    Choose(n, ROW_ACTION, Action(3));
    AssignPoint(n, steps[n - 1].group, 1, steps[n - 1].record);
    PtTestType(Cell(n, ROW_DATA), steps[n - 1].value);
    PtTestKey(Cell(n, ROW_DATA), Pk_Return, 0);
  }
  gOp.files = [](PtWidget_t* w) {
    PtTestType(PtTestFind(w, "file_select_name"), "TWO_STEPS");
    PtTestClick(PtTestFind(w, "file_select_apply"));
  };
  FileMenu("Сохранить как...");
  ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];

  std::vector<std::string> args = {"RecipePanel", "-f", "TWO_STEPS", "-1"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int status = 0;
  // Both programs keep their recipe in the library's one open recipe; here they share a process,
  // so RecipeSmith's is kept aside while the panel has it.
  const RecipeHeader smith = Recp;
  ASSERT_TRUE(RecpLInit(int(args.size()), argv.data(), &status)) << PW_err_msg;
  RecpLExit = RecordExit;
  PtWidget_t* panel = RecpLOpenWindow();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(std::string(PtTestText(PtTestFind(panel, "Recp_desc"))), "Two steps");
  PtTestClick(PtTestFind(panel, "Recp_apply"));
  EXPECT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  EXPECT_EQ(Value("BOILER", "TEMP_SP"), 91);
  EXPECT_EQ(Value("PUMPS", "FLOW"), 55);
  RecipeHeader* h = read_recipe_file(recipes_.c_str(), "TWO_STEPS", 1);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->loadUser, "eng");
  EXPECT_EQ(h->count, 2);
  delete_recipe(&h, 0, 1);
  PtDestroyWidget(panel);
  Recp = smith;

  // Opened again in RecipeSmith, it shows the load; a copy under another name has none yet.
  gOp.files = PickFile(recipes_, "TWO_STEPS");
  FileMenu("Открыть...");
  EXPECT_EQ(std::string(PtTestText(Find("Recp_load_user"))), "eng");
  gOp.files = [](PtWidget_t* w) {
    PtSetResource(PtTestFind(w, "file_select_name"), Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(PtTestFind(w, "file_select_name"), "TWO_COPY");
    PtTestClick(PtTestFind(w, "file_select_apply"));
  };
  FileMenu("Сохранить как...");
  EXPECT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  EXPECT_EQ(std::string(PtTestText(Find("Recp_load_user"))), "");
  h = read_recipe_file(recipes_.c_str(), "TWO_COPY", 1);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->loadUser, "");
  EXPECT_EQ(h->loadTime, 0);
  delete_recipe(&h, 0, 1);
}

// A load recorded while the recipe is open in RecipeSmith stays when it is saved: the save wrote
// the load record read at opening over it.
TEST_F(Smith, SavingKeepsALoadRecordedMeanwhile) {
  RecipeHeader* h = new_recipe_header();
  h->nodes[0] = 1;
  h->loadTime = 1.6e9;
  std::strcpy(h->loadUser, "old");
  create_recipe_entry(h, nullptr, 0);
  ASSERT_EQ(write_recipe_file(recipes_.c_str(), "LOADED", h, 0), 1);
  delete_recipe(&h, 0, 1);
  ASSERT_TRUE(Start());
  gOp.files = PickFile(recipes_, "LOADED");
  FileMenu("Открыть...");
  ASSERT_EQ(std::string(PtTestText(Find("Recp_load_user"))), "old");
  // A loader records its run, as the run does: the header only.
  RecipeHeader* run = read_recipe_file(recipes_.c_str(), "LOADED", 0);
  ASSERT_NE(run, nullptr);
  run->loadTime = 1.7e9;
  std::strcpy(run->loadUser, "op");
  ASSERT_EQ(write_recipe_file(recipes_.c_str(), "LOADED", run, 1), 1);
  delete_recipe(&run, 0, 1);
  PtTestType(Find("Recp_desc"), "Прогрев");
  PtTestKey(Find("Recp_desc"), Pk_Return, 0);
  FileMenu("Сохранить");
  ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  h = read_recipe_file(recipes_.c_str(), "LOADED", 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Utf8(h->description), "Прогрев");
  EXPECT_STREQ(h->loadUser, "op");
  EXPECT_DOUBLE_EQ(h->loadTime, 1.7e9);
  delete_recipe(&h, 0, 1);
  EXPECT_EQ(std::string(PtTestText(Find("Recp_load_user"))), "op");
}

// A recipe file named with a dash CP866 has no code for (put there by other means) is opened by
// its name on disk, shown whole and saved back under it; a new name typed with such a sign is
// refused in words under the name, as the recipe programs and dialog files name recipes in CP866.
TEST_F(Smith, ARecipeNamedWithADashIsKeptWholeAndANewOneRefused) {
  RecipeHeader* h = new_recipe_header();
  h->nodes[0] = 1;
  create_recipe_entry(h, nullptr, 0);
  ASSERT_EQ(write_recipe_file(recipes_.c_str(), "Котёл — 1", h, 0), 1);
  delete_recipe(&h, 0, 1);
  ASSERT_TRUE(Start());
  gOp.files = PickFile(recipes_, "Котёл — 1");
  FileMenu("Открыть...");
  ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  EXPECT_EQ(Recp.count, 1);
  EXPECT_EQ(std::string(PtTestText(Find("Recp_selected_file"))), recipes_ + "/Котёл — 1");
  PtTestType(Find("Recp_desc"), "Прогрев");
  PtTestKey(Find("Recp_desc"), Pk_Return, 0);
  FileMenu("Сохранить");
  ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  h = read_recipe_file(recipes_.c_str(), "Котёл — 1", 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Utf8(h->description), "Прогрев");
  delete_recipe(&h, 0, 1);

  std::string told;
  bool barred = false;
  gOp.files = [&](PtWidget_t* w) {
    PtTestType(PtTestFind(w, "file_select_name"), "Котёл — 2");
    told = PtTestText(PtTestFind(w, "file_select_message"));
    barred = PtWidgetFlags(PtTestFind(w, "file_select_apply")) & Pt_BLOCKED;
    PtTestClick(PtTestFind(w, "file_select_apply"));
    if (PtTestIsVisible(w)) PtTestClick(PtTestFind(w, "file_select_cancel"));
  };
  FileMenu("Сохранить как...");
  EXPECT_TRUE(barred);
  EXPECT_EQ(told, recipe_msg_utf8(29580));
  EXPECT_NE(access((recipes_ + "/Котёл — 2").c_str(), F_OK), 0);
  EXPECT_EQ(std::string(PtTestText(Find("Recp_selected_file"))), recipes_ + "/Котёл — 1");
}

// A recipe named in CP866 (as typed names are stored) in a recipe directory named in UTF-8 with
// a dash (an installation under "Завод — 1") is shown whole, each part as it is written: read
// whole, the CP866 name made the path no UTF-8 and the dash was shown as "тАФ".
TEST_F(Smith, ARecipeNamedInCp866IsShownWholeUnderADashedDirectory) {
  const std::string plant = tree_.path() + "/Завод — 1", boiler = Utf8ToCp866("Котёл");
  ASSERT_EQ(mkdir(plant.c_str(), 0777), 0);
  setenv("RECPPATH", plant.c_str(), 1);
  DovrelPathsReset();
  struct PathsAtEnd {
    ~PathsAtEnd() {
      unsetenv("RECPPATH");
      DovrelPathsReset();
    }
  } restore;
  RecipeHeader* h = new_recipe_header();
  h->nodes[0] = 1;
  create_recipe_entry(h, nullptr, 0);
  ASSERT_EQ(write_recipe_file(plant.c_str(), boiler.c_str(), h, 0), 1);
  delete_recipe(&h, 0, 1);
  ASSERT_TRUE(Start());
  gOp.files = PickFile(plant, boiler);
  FileMenu("Открыть...");
  ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  EXPECT_STREQ(RecpFSpec + kRecpFSpecName, boiler.c_str());
  EXPECT_EQ(std::string(PtTestText(Find("Recp_selected_file"))), plant + "/Котёл");
}

// File → New leaves no widget of the rows before: the rows' area holds nothing.
TEST_F(Smith, NewLeavesNoRowOfThePreviousRecipe) {
  ASSERT_TRUE(Start());
  // More rows than the list shows, the list scrolled to its end.
  for (int i = 0; i < 16; ++i) EditMenu("Вставить после");
  ASSERT_EQ(Recp.count, 16);
  PtWidget_t* items = Find("Recp_items");
  auto toggles = [&] {
    int n = 0;
    for (PtWidget_t* w = PtWidgetFamily(items, nullptr); w; w = PtWidgetFamily(items, w))
      if (PtWidgetClass(w) == PtToggleButton) ++n;
    return n;
  };
  EXPECT_EQ(toggles(), 16);
  PtTestKey(items, Pk_End, 0);
  const std::string blank = tree_.path() + "/blank.png", after = tree_.path() + "/after.png";
  FileMenu("Новый");
  EXPECT_EQ(Recp.count, 0);
  EXPECT_EQ(toggles(), 0);
  ASSERT_EQ(PtTestRender(items, after.c_str()), 0);
  PtDestroyWidget(window_);
  window_ = nullptr;
  Qv_detach();
  ASSERT_TRUE(Start());
  ASSERT_EQ(PtTestRender(Find("Recp_items"), blank.c_str()), 0);
  EXPECT_TRUE(ts::ReadFile(blank) == ts::ReadFile(after)) << "rows of the previous recipe are shown";
}

// A new recipe may be loaded on the node it was made on; one allowed on no node saves with a
// warning that says so.
TEST_F(Smith, ANewRecipeIsAllowedOnItsNodeOrTheSaveWarns) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(CheckNodeBits(Recp.nodes, getnid()));
  EditMenu("Вставить после");
  gOp.files = [](PtWidget_t* w) {
    PtTestType(PtTestFind(w, "file_select_name"), "TEST_SP");
    PtTestClick(PtTestFind(w, "file_select_apply"));
  };
  FileMenu("Сохранить");
  EXPECT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  std::memset(Recp.nodes, 0, sizeof Recp.nodes);
  FileMenu("Сохранить");
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{Msg(27738)});
  RecipeHeader* back = read_recipe_file(recipes_.c_str(), "TEST_SP", 1);
  ASSERT_NE(back, nullptr);  // saved all the same
  EXPECT_FALSE(CheckNodeBits(back->nodes, getnid()));
  delete_recipe(&back, 0, 1);
}

// An engineer below a recipe's minimum opens it, lowers the minimum and saves, or saves a new
// recipe over its name: refused, the file stays.
TEST_F(Smith, TheRecipesMinimumOnDiskGuardsItsName) {
  RecipeHeader* h = new_recipe_header();
  h->minLevel = 240;
  h->nodes[0] = 1;
  create_recipe_entry(h, nullptr, 0);
  AccessLevel = 255;
  ASSERT_EQ(write_recipe_file(recipes_.c_str(), "GUARDED", h, 0), 1);
  delete_recipe(&h, 0, 1);
  const std::string file = ts::ReadFile(recipes_ + "/GUARDED");
  ASSERT_TRUE(Start());
  gOp.files = PickFile(recipes_, "GUARDED");
  FileMenu("Открыть...");
  ASSERT_EQ(Recp.count, 1);
  Pick(Find("Recp_access"), "Manager");
  EXPECT_EQ(Recp.minLevel, 64);
  FileMenu("Сохранить");
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{Msg(27721)});
  EXPECT_EQ(ts::ReadFile(recipes_ + "/GUARDED"), file);
  gOp.boxes.clear();
  FileMenu("Новый");
  EditMenu("Вставить после");
  gOp.files = [](PtWidget_t* w) {
    PtTestType(PtTestFind(w, "file_select_name"), "GUARDED");
    PtTestClick(PtTestFind(w, "file_select_apply"));
  };
  gOp.button = 1;
  FileMenu("Сохранить как...");
  ASSERT_FALSE(gOp.boxes.empty());
  EXPECT_EQ(gOp.boxes.back(), Msg(27721));
  EXPECT_EQ(ts::ReadFile(recipes_ + "/GUARDED"), file);
}

// RecipeSmith left open by an engineer: after a logout, or with a user below the builders'
// level, a save writes nothing and says why.
class RightsAtTheAction : public Smith {};

TEST_F(RightsAtTheAction, RecipeSmithSave) {
  ASSERT_TRUE(Start());
  EditMenu("Вставить после");
  gOp.files = [](PtWidget_t* w) {
    PtTestType(PtTestFind(w, "file_select_name"), "MINE");
    PtTestClick(PtTestFind(w, "file_select_apply"));
  };
  FileMenu("Сохранить");
  ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  const std::string file = ts::ReadFile(recipes_ + "/MINE");
  std::strcpy(Recp.description, "changed");
  for (const char* user : {static_cast<const char*>(nullptr), "op"}) {
    const std::string label = user ? user : "logged out";
    if (user) {
      LogIn(user);
    } else {
      int level = 0;
      ASSERT_EQ(LogoutAM(&level, 0, DemoServer::kName), 1);
    }
    gOp.boxes.clear();
    FileMenu("Сохранить");
    ASSERT_EQ(gOp.boxes.size(), 1u) << label;
    EXPECT_EQ(gOp.boxes[0], "Недостаточно прав для сохранения рецепта: Недостаточно прав доступа") << label;
    EXPECT_EQ(ts::ReadFile(recipes_ + "/MINE"), file) << label;
    EXPECT_EQ(access((recipes_ + "/.MINE.bak").c_str(), F_OK) == 0 &&
                  ts::ReadFile(recipes_ + "/.MINE.bak") != file,
              false) << label;
  }
  LogIn("eng");
  gOp.boxes.clear();
  FileMenu("Сохранить");
  EXPECT_TRUE(gOp.boxes.empty());
  EXPECT_NE(ts::ReadFile(recipes_ + "/MINE"), file);
}

// A Save As refused (the user below the builders' level) or failed (the new file cannot be
// made) leaves the recipe as it was: its name shown, its load record, the row as typed, still
// unsaved; the new file is not written and the next Save goes to the recipe's own file. The
// recipe took the new name all the same, its load record cleared: the next Save wrote a file
// under that name.
TEST_F(Smith, ASaveAsRefusedOrFailedKeepsTheRecipeAsItWas) {
  struct Case {
    const char* label;
    bool barred;  // the user barred, else the new file cannot be made
  };
  for (const Case& c : {Case{"barred", true}, Case{"write fails", false}}) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(Start());
    EditMenu("Вставить после");
    AssignPoint(1, "BOILER", 1, "TEMP_SP");
    PtTestType(Cell(1, ROW_DATA), "12");
    PtTestKey(Cell(1, ROW_DATA), Pk_Return, 0);
    gOp.files = [](PtWidget_t* w) {
      PtTestType(PtTestFind(w, "file_select_name"), "OLD");
      PtTestClick(PtTestFind(w, "file_select_apply"));
    };
    FileMenu("Сохранить");
    ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
    // A loader's run recorded on the file, then the recipe opened with it.
    RecipeHeader* run = read_recipe_file(recipes_.c_str(), "OLD", 0);
    ASSERT_NE(run, nullptr);
    run->loadTime = 1.7e9;
    std::strcpy(run->loadUser, "op");
    ASSERT_EQ(write_recipe_file(recipes_.c_str(), "OLD", run, 1), 1);
    delete_recipe(&run, 0, 1);
    gOp.files = PickFile(recipes_, "OLD");
    FileMenu("Открыть...");
    ASSERT_EQ(std::string(PtTestText(Find("Recp_load_user"))), "op");
    PtWidget_t* data = Cell(1, ROW_DATA);
    PtTestKey(data, Pk_End, 0);
    PtTestKey(data, Pk_BackSpace, 0);
    PtTestKey(data, Pk_BackSpace, 0);
    PtTestType(data, "34");
    PtTestKey(data, Pk_Return, 0);
    ASSERT_STREQ(Entry(1)->value, "34");

    if (c.barred) LogIn("op");
    gOp.files = [](PtWidget_t* w) {
      PtWidget_t* name = PtTestFind(w, "file_select_name");
      PtTestKey(name, 'a', Pk_KM_Ctrl);  // over the recipe's own name, which it proposes
      PtTestType(name, "NEW");
      PtTestClick(PtTestFind(w, "file_select_apply"));
    };
    gOp.boxes.clear();
    {
      std::optional<ts::FailingWrites> failing;
      if (!c.barred) failing.emplace(recipes_ + "/NEW", "open");
      FileMenu("Сохранить как...");
    }
    ASSERT_EQ(gOp.boxes.size(), 1u);
    EXPECT_EQ(gOp.boxes[0], c.barred ? "Недостаточно прав для сохранения рецепта: Недостаточно прав доступа"
                                     : Utf8(QvSetErrMsg(25002, "NEW")));
    EXPECT_EQ(std::string(PtTestText(Find("Recp_selected_file"))), recipes_ + "/OLD");
    EXPECT_EQ(std::string(PtTestText(Find("Recp_load_user"))), "op");
    EXPECT_STREQ(Recp.loadUser, "op");
    EXPECT_EQ(std::string(PtTestText(Cell(1, ROW_DATA))), "34");
    EXPECT_STREQ(Entry(1)->value, "34");
    EXPECT_NE(access((recipes_ + "/NEW").c_str(), F_OK), 0);
    // Still unsaved: Exit asks about the work.
    gOp.boxes.clear();
    gOp.button = 2;
    FileMenu("Выход");
    EXPECT_EQ(gOp.boxes, std::vector<std::string>{Msg(27752)});
    gOp.button = 1;

    // The next Save writes the recipe's own file, its load record kept.
    LogIn("eng");
    gOp.boxes.clear();
    FileMenu("Сохранить");
    EXPECT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
    EXPECT_NE(access((recipes_ + "/NEW").c_str(), F_OK), 0);
    RecipeHeader* back = read_recipe_file(recipes_.c_str(), "OLD", 0);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->count, 1);
    EXPECT_STREQ(back->head->value, "34");
    EXPECT_STREQ(back->loadUser, "op");
    EXPECT_DOUBLE_EQ(back->loadTime, 1.7e9);
    delete_recipe(&back, 0, 1);

    clear_recipe(&Recp);
    PtDestroyWidget(window_);
    window_ = nullptr;
    Qv_detach();
    ASSERT_EQ(unlink((recipes_ + "/OLD").c_str()), 0);
    for (const char* left : {"/.OLD.bak", "/NEW"}) unlink((recipes_ + left).c_str());
  }
}

// A recipe file that lost entries opens with what could be read, and says it is damaged.
TEST_F(Smith, ADamagedRecipeOpensWithWordsOfItsDamage) {
  RecipeHeader* h = new_recipe_header();
  h->nodes[0] = 1;
  for (int i = 0; i < 3; ++i) create_recipe_entry(h, nullptr, i);
  AccessLevel = 255;
  ASSERT_EQ(write_recipe_file(recipes_.c_str(), "CUT", h, 0), 1);
  delete_recipe(&h, 0, 1);
  const std::string whole = ts::ReadFile(recipes_ + "/CUT");
  ASSERT_TRUE(ts::WriteFile(recipes_ + "/CUT", whole.substr(0, whole.size() - 892)));
  ASSERT_TRUE(Start());
  gOp.files = PickFile(recipes_, "CUT");
  FileMenu("Открыть...");
  EXPECT_EQ(Recp.count, 2);
  ASSERT_EQ(gOp.boxes.size(), 1u);
  EXPECT_NE(gOp.boxes[0].find(recipes_ + "/CUT"), std::string::npos) << gOp.boxes[0];
}

}  // namespace

// Every field of the recipe's head and of its rows typed at its maximum, minimum and middle
// and saved through the window's own menu is what the window shows when the file is opened
// again in a new window, and RecipePanel shows the head typed; opened and saved unchanged, the
// file keeps every byte but the save's time, which a save stamps.
TEST_F(Smith, EveryFieldTypedIsSavedAndOpensAgainTheSame) {
  // The numeric values of the first row and of the delay at each end and in the middle: the
  // field takes 15 signs of a number (the harness's letters are refused sign by sign, as the
  // field is told to).
  const char* numbers[] = {"-1.23456789E+10", "0", "12,5"};
  const char* delays[] = {"999999999999999", "0", "1500"};
  auto close = [&] {
    clear_recipe(&Recp);
    PtDestroyWidget(window_);
    window_ = nullptr;
    Qv_detach();
  };
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    const std::string name = "HARNESS" + std::to_string(int(choice)), path = recipes_ + "/" + name;
    // The rows, in a recipe opened in the window: a number and a text written to points, a
    // shell command and a delay.
    {
      ASSERT_EQ(WriteDescribed(name,
                               "level 32\nnodes 1\n"
                                         "entry 3 DEFSERVER.BOILER.N.TEMP_SP 1 \"\"\n"
                                         "entry 3 DEFSERVER.BOILER.S.MODE_TEXT 1 \"a\"\n"
                                         "entry 9 - 0 \"true\"\n"
                                         "entry 8 - 0 \"\"\n"), "");
    }
    ASSERT_TRUE(Start());
    gOp.files = PickFile(recipes_, name);
    FileMenu("Открыть...");
    ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
    ASSERT_EQ(Recp.count, 4);

    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(window_)), "");
    PtTestFillOptions options;
    options.choice = choice;
    options.edit_in_middle = pass.edit_in_middle;
    options.enter = true;
    // Left as chosen: the recipe's access level (a group above the engineer's own level is
    // refused at the save, with a box), the rows' actions (chosen above) and the numbers of the
    // first row and the delay (typed below).
    PtWidget_t* access = Find("Recp_access");
    PtWidget_t* number = Cell(1, ROW_DATA);
    PtWidget_t* delay = Cell(4, ROW_DATA);
    options.skip = [access, number, delay](PtWidget_t* w) {
      return w == access || w == number || w == delay ||
             std::strcmp(ApName(w) ? ApName(w) : "", "item_action") == 0;
    };
    const std::vector<PtTestField> typed = PtTestFillFields(window_, options);
    ASSERT_EQ(Entry(1)->kind, 'D');
    ASSERT_EQ(Entry(4)->kind, 'I');
    for (const auto& [field, text] : {std::pair{number, numbers[choice]}, std::pair{delay, delays[choice]}}) {
      PtTestType(field, text);
      PtTestKey(field, Pk_Return, 0);
    }
    FileMenu("Сохранить");
    ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
    std::string saved = PtTestFileBytes(path.c_str());
    ASSERT_GT(saved.size(), kRecipeEntriesOffset);
    close();

    // RecipePanel shows the recipe's head as typed.
    {
      std::vector<std::string> args = {"RecipePanel", "-f", name, "-1"};
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      int status = 0;
      ASSERT_TRUE(RecpLInit(int(args.size()), argv.data(), &status)) << PW_err_msg;
      RecpLExit = RecordExit;
      PtWidget_t* panel = RecpLOpenWindow();
      ASSERT_NE(panel, nullptr);
      auto desc = std::find_if(typed.begin(), typed.end(), [](const PtTestField& f) { return f.key == "Recp_desc"; });
      ASSERT_NE(desc, typed.end());
      EXPECT_EQ(std::string(PtTestText(PtTestFind(panel, "Recp_desc"))), desc->typed);
      PtDestroyWidget(panel);
      clear_recipe(&Recp);
      Qv_detach();
    }

    ASSERT_TRUE(Start());
    gOp.files = PickFile(recipes_, name);
    FileMenu("Открыть...");
    ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
    EXPECT_EQ(PtTestJoin(PtTestCompareFields(window_, typed)), "");
    EXPECT_EQ(std::string(PtTestText(Cell(1, ROW_DATA))), numbers[choice]);
    EXPECT_EQ(std::string(PtTestText(Cell(4, ROW_DATA))), delays[choice]);
    FileMenu("Сохранить");
    ASSERT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
    std::string again = PtTestFileBytes(path.c_str());
    ASSERT_EQ(again.size(), saved.size());
    for (std::string* bytes : {&saved, &again}) bytes->replace(kRecipeMagicSize + 36, 8, 8, '\0');
    EXPECT_EQ(PtTestBytesDifference(saved, again), "");
    close();
  }
}
