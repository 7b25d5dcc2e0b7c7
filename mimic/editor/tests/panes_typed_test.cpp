// The parameter panes of the database link dialog as the engineer fills them, against the demo
// plant's server: an object of a kind clicked on the canvas in the Links mode, the link dialog
// opened from its menu, a dynamics and a field chosen from their menus, every field of the pane
// typed (at its maximum, minimum and middle, left with Tab or Enter), the entry added and the
// link applied with the dialog's buttons, the mimic saved from the File menu, opened again from
// it and the link's entry chosen again in a new dialog: the pane shows what was typed, the
// viewer's loader reads the entry the editor saved, and saved again unchanged no byte changes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/faultlog.h"
#include "demo/testing/demo_server.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "mimic/objects/dynamix.h"
#include "mimic/objects/gauges.h"
#include "mimic/objects/tests/gob_fixture.h"
#include "platform/gui/events.h"
#include "platform/gui/image.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvsymbol.h"

namespace ps {
void ForgetWindows();
}

namespace ts = dovrel::test;
using gobtest::Arc;
using gobtest::Box;
using gobtest::Poly;
using gobtest::Text;

namespace {

// ---- the engineer: steps taken in turn as what each waits for comes up ----------------------

struct Step {
  std::string what;
  std::function<bool()> ready;  // none: at once
  std::function<void()> act;
  bool opens = true;  // the act may open a dialog or menu, whose steps follow within it
};
std::deque<Step> gSteps;
std::vector<std::string> gBoxes;  // the texts of the message boxes answered (first button)
std::deque<int> gAnswers;          // the buttons that answer the next boxes, in turn (none: the first)
PtWidget_t* gFrame = nullptr;
PtWidget_t* gTools = nullptr;

std::string Trimmed(const char* text) {
  std::string t = text != nullptr ? text : "";
  t.erase(0, t.find_first_not_of(' '));
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

PtWidget_t* Window(const char* widget) {
  PtWidget_t* w = PtTestFind(nullptr, widget);
  return w != nullptr ? PtGetWindow(w) : nullptr;
}

PtWidget_t* ShownMenu() {
  for (PtWidget_t* root : {gTools, gFrame, Window("DBSApply"), Window("DynTree"), Window("Access")})
    for (PtWidget_t* w = PtWidgetFamily(root, nullptr); root && w; w = PtWidgetFamily(root, w))
      if (PtWidgetClass(w) == PtMenu && PtMenuIsUp(w)) return w;
  return nullptr;
}

// Each step runs as soon as it is ready; a step that opens a modal dialog returns when the
// dialog ends, and the steps after it run meanwhile (the timer comes again within the dialog).
bool gBusy = false;  // a step that opens no dialog is running: the next ones wait for its end
// Since when the first step has not been ready (none: it was ready at the last look).
std::chrono::steady_clock::time_point gWaitingSince{};
int Operate(void*, unsigned) {
  if (PtWidget_t* message = PtTestFind(nullptr, "message")) {
    PtWidget_t* window = PtGetWindow(message);
    ApSetName(message, "");
    gBoxes.push_back(PtTestText(message));
    const std::string button = "btn" + std::to_string(gAnswers.empty() ? 1 : gAnswers.front());
    if (!gAnswers.empty()) gAnswers.pop_front();
    PtWidget_t* answer = PtTestFind(window, button.c_str());
    PtTestClick(answer != nullptr ? answer : PtTestFind(window, "btn1"));  // a box of one button
    return Pt_CONTINUE;
  }
  if (gBusy) return Pt_CONTINUE;
  if (gSteps.empty()) return Pt_CONTINUE;
  if (gSteps.front().ready && !gSteps.front().ready()) {
    // What never comes up fails the test, and whatever is up is closed as the engineer would.
    const auto now = std::chrono::steady_clock::now();
    if (gWaitingSince == std::chrono::steady_clock::time_point{}) gWaitingSince = now;
    if (now - gWaitingSince < std::chrono::seconds(10)) return Pt_CONTINUE;
    ADD_FAILURE() << "never ready: " << gSteps.front().what;
    gSteps.clear();
    gWaitingSince = {};
    if (PtWidget_t* menu = ShownMenu()) PtTestKey(menu, Pk_Escape, 0);
    for (const char* close : {"DBSCancel", "DynClose"})
      if (PtWidget_t* w = PtTestFind(nullptr, close); w != nullptr && PtTestIsVisible(w)) PtTestClick(w);
    return Pt_CONTINUE;
  }
  gWaitingSince = {};
  Step step = gSteps.front();
  gSteps.pop_front();
  gBusy = !step.opens;
  step.act();
  gBusy = false;
  return Pt_CONTINUE;
}

void Then(const std::string& what, std::function<bool()> ready, std::function<void()> act, bool opens = true) {
  gSteps.push_back({what, std::move(ready), std::move(act), opens});
}
// The item of the menu that comes up, by its text ("" the first item).
void Choose(const std::string& item) {
  Then("menu " + item, [] { return ShownMenu() != nullptr; }, [item] {
    PtWidget_t* menu = ShownMenu();
    for (PtWidget_t* w = PtWidgetFamily(menu, nullptr); w; w = PtWidgetFamily(menu, w))
      if (PtWidgetClass(w) == PtLabel &&
          (item.empty() ? !Trimmed(PtGetString(w, Pt_ARG_TEXT_STRING)).empty()
                        : item == Trimmed(PtGetString(w, Pt_ARG_TEXT_STRING)))) {
        PtTestClick(w);
        return;
      }
    std::string items;
    for (PtWidget_t* w = PtWidgetFamily(menu, nullptr); w; w = PtWidgetFamily(menu, w))
      if (PtWidgetClass(w) == PtLabel) items += " «" + Trimmed(PtGetString(w, Pt_ARG_TEXT_STRING)) + "»";
    ADD_FAILURE() << "no menu item " << item << " among" << items;
    PtTestKey(menu, Pk_Escape, 0);
  });
}
// A widget of a window that is up clicked once it takes the click: a button enabled by the
// choice in a menu is clicked after the menu is gone and the choice is made. A click that opens
// no dialog is one step whole: the window made active before the press runs the events pending,
// and a step after it run there (Apply) came before the press (Add).
void ClickWhenUp(const char* name, bool opens = true) {
  Then(std::string("click ") + name, [name] {
    PtWidget_t* w = PtTestFind(nullptr, name);
    return w != nullptr && PtTestIsVisible(w) && !(PtGetLong(w, Pt_ARG_FLAGS) & (Pt_BLOCKED | Pt_GHOST)) &&
           ShownMenu() == nullptr;
  }, [name] { PtTestClick(PtTestFind(nullptr, name)); }, opens);
}
bool Done(int msec = 20000) { return PtTestWaitUntil([] { return gSteps.empty(); }, msec); }
// A button whose menu runs a loop of its own (the dynamics, the fields), the item chosen in it,
// and the steps after wait until the button's callback has taken the choice: the menu is gone
// before its loop returns, and a busy machine may run the next step in between.
void ChooseFrom(const char* button, const std::string& item) {
  auto depth = std::make_shared<int>(0);
  Then(std::string("click ") + button, [button] {
    PtWidget_t* w = PtTestFind(nullptr, button);
    return w != nullptr && PtTestIsVisible(w) && !(PtGetLong(w, Pt_ARG_FLAGS) & (Pt_BLOCKED | Pt_GHOST)) &&
           ShownMenu() == nullptr;
  }, [button, depth] {
    *depth = PtModalDepth();
    PtTestClick(PtTestFind(nullptr, button));
  });
  Choose(item);
  Then(std::string("back from the menu of ") + button,
       [depth] { return ShownMenu() == nullptr && PtModalDepth() <= *depth; }, [] {}, false);
}

// The link dialog's parameter pane once it shows the entry or the field chosen: the pane of the
// dialog that is up, holding a pane's fields. Neither the editor's pane alone nor its family
// tells so: the pane of a dialog closed before may lie where a widget of the new one is made,
// and a family counts its root.
PtWidget_t* PaneShown() {
  PtWidget_t* pane = ps::Pane();
  PtWidget_t* window = Window("DBSApply");
  return pane != nullptr && window != nullptr && pane == ApGetWidgetPtr(window, "DispMoreData") &&
                 PtTestIsVisible(pane) && PtWidgetChildFront(pane) != nullptr
             ? pane
             : nullptr;
}
// The first entry of the link dialog's list chosen once the list is up. The click opens no
// dialog: it is one step whole, and the step after it sees the entry's pane, not what was up
// before the press.
void ChooseEntry() {
  Then("entry", [] { PtWidget_t* l = PtTestFind(nullptr, "FieldList"); return l != nullptr && PtTestIsVisible(l); },
       [] { PtTestSelectClicks(PtTestFind(nullptr, "FieldList"), 1, 1); }, false);
}

// The last link made, the template of the next: a link to the demo server's record.
void LastLinkMade(const char* group, const char* record, int type) {
  FreeFieldList(GstLastDynRec.fields);
  GstLastDynRec = DynRec{};
  auto* last = DynDbLinkOf(&GstLastDynRec);
  snprintf(last->server, sizeof last->server, "%s", DemoServer::kName);
  snprintf(last->group, sizeof last->group, "%s", group);
  snprintf(last->record, sizeof last->record, "%s", record);
  last->record_type = type;
}

// ---- the cases ----------------------------------------------------------------------------------

struct Case {
  int dyn_type;
  const char* dynamics;  // its item in the dynamics menu (the installation's table)
  int object;            // the kind of object clicked
};
// Every pane, on objects of every kind the panes are offered for; the picture object's animation
// list is of the library's symbols, chosen in the symbol chooser.
const Case kCases[] = {
    {4, "Движение по X", GT_Rect},          {5, "Движение по Y", GT_Line},
    {9, "Скрыть", GT_Ellipse},              {80, "Выбор из списка", GT_Bar},
    {81, "Ввод числа", GT_Dial},            {83, "Увеличение", GT_Arc},
    {84, "Уменьшение", GT_Poly},            {85, "Текст подсказки", GT_Bevel},
    {86, "Показ подсказок", GT_Pipe},       {87, "Заданное значение", GT_Bezier},
    {8, "Текст сообщения", GT_Text},        {83, "Увеличение", GT_Chord},
    {81, "Ввод числа", GT_Pie},             {25, "Текст по диапазону", GT_Text},
    {100, "Заливка по диапазону", GT_Pie},  {101, "Линия по диапазону", GT_Chord},
    {11, "Анимация", GT_Image},
};

// The symbol library of the animations: a group of three symbols, each with the value at which
// the engineer first lists it (the first with more decimals than a field shows by default).
constexpr const char* kSymbolGroup = "Pumps";
const std::pair<const char*, const char*> kSymbols[] = {{"PumpOff", "0.005"}, {"PumpOn", "1"}, {"PumpFault", "2"}};

// The symbol chooser's window once it lists every symbol of the group.
PtWidget_t* ChooserListing() {
  PtWidget_t* window = ApGetWidgetPtr(nullptr, "symbol_select_dial");
  if (window == nullptr || !PtTestIsVisible(window)) return nullptr;
  int listed = 0;
  for (PtWidget_t* w = PtWidgetChildFront(ApGetWidgetPtr(window, "symbol_display")); w; w = PtWidgetBrotherInFront(w))
    if (PtWidgetClass(w) == PtLabel) ++listed;
  return listed == static_cast<int>(std::size(kSymbols)) ? window : nullptr;
}

class TypedPanes : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    PtInit("PanelSmith");
    // A messaging run directory of its own: the tests of this suite run at once, each in its
    // process with a server of the same name.
    messaging_ = new ts::RunDir;
    tree_ = new ts::TempDir;
    server_ = new DemoServer;
    error_ = server_->Start(DOVREL_SOURCE_DIR, tree_->path());
    if (!error_.empty()) return;
    mkdir((tree_->path() + "/conf/Pictures").c_str(), 0777);
    // The symbol library: one group of small symbols, each of its own colour.
    const std::string group = tree_->path() + "/conf/Symbols/" + kSymbolGroup;
    mkdir((tree_->path() + "/conf/Symbols").c_str(), 0777);
    mkdir(group.c_str(), 0777);
    uint8_t shade = 0x40;
    for (const auto& [symbol, value] : kSymbols) {
      PhImage_t* image = PhCreateImage(nullptr, 16, 16, Pg_IMAGE_DIRECT_888, nullptr, 0, 0);
      memset(image->image, shade, static_cast<size_t>(image->bpl) * 16);
      shade = static_cast<uint8_t>(shade + 0x40);
      PxWriteImage((group + "/" + symbol + ".bmp").c_str(), image, nullptr, Pi_FORMAT_BMP, 0);
      PhReleaseImage(image);
      free(image);
    }
    DovrelPathsReset();
    snprintf(GszServer, sizeof GszServer, "%s", DemoServer::kName);
    // The editor runs from the installation's bin: its menus and table in ../Dial.
    run_ = new ts::TempDir;
    mkdir((*run_ / "bin").c_str(), 0755);
    symlink((std::string(DOVREL_SOURCE_DIR) + "/demo/install/Dial").c_str(), (*run_ / "Dial").c_str());
    symlink((std::string(DOVREL_SOURCE_DIR) + "/toolkit/pict").c_str(), (*run_ / "Pict").c_str());
    getcwd(cwd_, sizeof cwd_);
    chdir((*run_ / "bin").c_str());
    program_ = GszAppName;
    GszAppName = "PanelSmith";
    LoadDynToGobData();
  }
  static void TearDownTestSuite() {
    if (program_ != nullptr) GszAppName = program_;
    if (cwd_[0] != '\0') chdir(cwd_);
    if (server_ != nullptr) server_->Stop();
    delete server_;
    delete run_;
    delete tree_;
    delete messaging_;
  }
  void SetUp() override {
    if (!error_.empty()) GTEST_SKIP() << error_;
    FreeDrawing();
    FreeDynamix(&GstPS.links);
    GstPS.mimic = MimicRec{};
    gFrame = ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);
    gTools = ApLinkWindow(nullptr, "Tools", InitTools, nullptr);
    ASSERT_NE(gFrame, nullptr);
    ASSERT_NE(gTools, nullptr);
    gSteps.clear();
    gWaitingSince = {};
    gBoxes.clear();
    gAnswers.clear();
    // The engineer's next step is looked for at every millisecond: each step waits for what it
    // needs to be up, not for a tick.
    timer_ = PtAppAddTimer(1, 1, Operate, nullptr);
    GPanelSmithAccessLevel = [] { return 200; };
  }
  void TearDown() override {
    GPanelSmithAccessLevel = CurrentAccessLevelAM;
    PtAppRemoveTimer(timer_);
    FreeDynamix(&GstPS.links);
    FreeDrawing();
    FreeFieldList(GstLastDynRec.fields);
    GstLastDynRec = GstDynRec = DynRec{};
    for (PtWidget_t* w : {gTools, gFrame})
      if (w != nullptr && PtWidgetIsAlive(w)) PtDestroyWidget(w);
    gTools = gFrame = nullptr;
    ps::ForgetWindows();
  }

  // A mimic of one object of the kind, saved under the name; the point that clicks it.
  PhPoint_t NewMimicWith(int kind, const char* name) {
    Gob* gob = nullptr;
    switch (kind) {
      case GT_Line: case GT_Rect: case GT_Ellipse: case GT_Bevel:
        gob = Box(kind, 100, 100, 200, 160, kind == GT_Bevel ? 4 : 1);
        break;
      case GT_Bar:
        gob = Box(GT_Bar, 100, 100, 130, 260);
        gob->scale = AllocSegmentedScaleInfo();
        DvlInitialiseBar(GobBar(gob));
        break;
      case GT_Poly: case GT_Pipe: case GT_Bezier:
        gob = Poly(kind, {{100, 100}, {200, 100}, {200, 160}, {100, 160}}, kind == GT_Pipe ? 4 : 1);
        break;
      case GT_Arc: case GT_Chord: case GT_Pie:
        gob = Arc(kind, {150, 150}, {200, 150}, {150, 100});
        break;
      case GT_Dial:
        gob = Arc(GT_Dial, {150, 150}, {110, 190}, {190, 190});
        gob->scale = AllocSegmentedScaleInfo();
        DvlInitialiseDial(GobDial(gob));
        break;
      case GT_Text:
        gob = Text("Pump", 100, 100);
        break;
      case GT_Image: {
        gob = AllocGob(GT_Image);
        GobImageData* image = GobImage(gob);
        snprintf(image->group, sizeof image->group, "%s", kSymbolGroup);
        snprintf(image->name, sizeof image->name, "%s", kSymbols[0].first);
        snprintf(image->ext, sizeof image->ext, "bmp");
        image->key_colour = -1;
        image->anchor = {100, 100};
        gob->extent.ul = image->anchor;
        ps::TakeSymbolRoot();
        gob->symbol = QvFindSymbol(image->group, image->name, 1, image->ext, QV_SYMBOL_IMAGE | QV_SYMBOL_BITMAP,
                                   static_cast<PgColor_t>(-1), 0, 0);
        break;
      }
      default:
        break;
    }
    if (gob == nullptr) return {};
    if (kind != GT_Image) GobColours(gob)->fill = 0xFFFF00;
    gob->id = ++GstPS.last_id;
    if (kind == GT_Image) SetImageGobExtent(gob);
    else SetGobExtent(gob);
    AddGobToDrawing(gob, &GstPS.drawing);
    snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "%s", name);
    EXPECT_EQ(SaveDynamix(nullptr, nullptr), 1);
    // Where the click finds it: on its outline, where every kind is hit.
    PhPoint_t at{};
    switch (kind) {
      case GT_Arc: case GT_Chord: case GT_Pie: at = {200, 150}; break;
      case GT_Dial: at = {150, 150}; break;
      case GT_Text: at = {static_cast<short>(gob->extent.ul.x + 2), static_cast<short>(gob->extent.ul.y + 2)}; break;
      case GT_Bar: at = {115, 180}; break;
      case GT_Image: at = {108, 108}; break;
      default: at = {100, 130}; break;
    }
    EXPECT_EQ(FindGobAt(at.x, at.y), gob) << kind;
    return at;
  }
  // The files of the mimic directory and their bytes.
  static std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> out;
    const std::string dir = std::string(DovrelPictPath());
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') out[e->d_name] = PtTestFileBytes((dir + "/" + e->d_name).c_str());
      closedir(d);
    }
    return out;
  }
  // A File menu item chosen, then the items of the menus it brings up.
  void File(const char* item, const std::vector<std::string>& then = {}) {
    Choose(item);
    for (const std::string& next : then) Choose(next);
    PtTestClick(PtTestFind(gTools, "MFile"));
  }
  // The Links mode, chosen with its button.
  void LinksMode() {
    PtTestClickAt(PtTestFind(gTools, "Dynamic"), 6, 8, Ph_BUTTON_SELECT, 1);
    ASSERT_EQ(+GstPS.mode, PS_MODE_DYNAMIC);
  }

  static ts::RunDir* messaging_;
  static ts::TempDir* tree_;
  static ts::TempDir* run_;
  static DemoServer* server_;
  static std::string error_;
  static char cwd_[4096];
  static const char* program_;
  unsigned timer_ = 0;
};
ts::RunDir* TypedPanes::messaging_ = nullptr;
ts::TempDir* TypedPanes::tree_ = nullptr;
ts::TempDir* TypedPanes::run_ = nullptr;
DemoServer* TypedPanes::server_ = nullptr;
std::string TypedPanes::error_;
char TypedPanes::cwd_[4096] = {};
const char* TypedPanes::program_ = nullptr;

TEST_F(TypedPanes, EveryPaneTypedIsSavedAndOpensAgainTheSame) {
  int n = 0;
  for (const Case& c : kCases) {
    for (const PtTestFillPass& pass : PtTestFillPasses()) {
      const PtTestChoice choice = pass.choice;
      const bool enter = (n++ % 2) == 1;
      SCOPED_TRACE(std::string(c.dynamics) + " on object type " + std::to_string(c.object) + ", choice " +
                   std::to_string(choice) + (enter ? ", Enter" : ", Tab") +
                   (pass.edit_in_middle ? ", edited in the middle" : ""));
      FreeDrawing();
      FreeDynamix(&GstPS.links);
      GstPS.mimic = MimicRec{};
      const std::string name = "Panes" + std::to_string(n);
      const PhPoint_t at = NewMimicWith(c.object, name.c_str());
      const uint32_t id = GstPS.drawing.tail->id;
      // The mimic opened from the File menu as the engineer finds it. (A bar or dial made and
      // saved at once holds the value it was drawn with, 25 or 50, which the loader sets to
      // the gauge's minimum: its first reopening and saving changes that value's bytes.)
      File("Открыть", {name});
      ASSERT_TRUE(Done());
      ASSERT_STREQ(GstPS.mimic.name, name.c_str());
      // The last link made is the template of the next: the boiler's outlet temperature.
      LastLinkMade("BOILER", "TEMP_OUT", 1);
      LinksMode();

      // The link made: the dialog from the object's menu, the dynamics and the field from theirs.
      std::vector<PtTestField> typed;
      std::vector<std::string> unraised;
      Choose("Связь с базой данных");
      ChooseFrom("TypeSelect", c.dynamics);
      ChooseFrom("FldType", "");
      // An animation's symbols: each chosen by its name in the library's chooser (no colour
      // picked), its value typed and the symbol added to the list; the walk chooses among them.
      if (c.object == GT_Image)
        for (const auto& [symbol, value] : kSymbols) {
          const std::string name = symbol, number = value;
          ClickWhenUp("SymbolSelect");
          Then("choose " + name, [] { return ChooserListing() != nullptr; }, [name] {
            PtWidget_t* window = ChooserListing();
            for (PtWidget_t* w = PtWidgetChildFront(ApGetWidgetPtr(window, "symbol_display")); w;
                 w = PtWidgetBrotherInFront(w))
              if (PtWidgetClass(w) == PtLabel && name + ".bmp" == PtGetString(w, Pt_ARG_TEXT_STRING)) {
                PhArea_t area{};
                PtWidgetArea(w, &area);
                PtTestClickAt(w, area.size.w / 2, area.size.h - 3, Ph_BUTTON_SELECT, 1);
              }
            PtTestClick(ApGetWidgetPtr(window, "symbol_select_apply"));
          }, false);
          Then("add " + name, [name] {
            PtWidget_t* shown = ps::PaneWidget("SymName");
            return shown != nullptr && name == PtTestText(shown) && ChooserListing() == nullptr;
          }, [number] {
            PtWidget_t* field = ps::PaneWidget("AnimateValue");
            PtTestClick(field);
            PtTestKey(field, 'a', Pk_KM_Ctrl);
            PtTestType(field, number.c_str());
            PtTestKey(field, Pk_Tab, 0);
            PtTestClick(ps::PaneWidget("AddSymbolToList"));
          }, false);
        }
      Then("fill", [] { return PaneShown() != nullptr; }, [&] {
        unraised = PtTestUnraisedCallbacks(ps::Pane());
        PtTestFillOptions options;
        options.choice = choice;
        options.edit_in_middle = pass.edit_in_middle;
        options.enter = enter;
        // A canned value for a numeric field is a number: a text is refused in words. The
        // number is typed into it, as the record keeps it, the rest by the walk.
        PtWidget_t* canned = ps::PaneWidget("CVText");
        // A range list is filled by its Add button with the range typed: the list itself is
        // chosen from when the link is edited again.
        PtWidget_t* lists[] = {ps::PaneWidget("RangeList"), ps::PaneWidget("RangeListText")};
        options.skip = [canned, lists](PtWidget_t* w) {
          return w == canned || (w != nullptr && (w == lists[0] || w == lists[1]));
        };
        typed = PtTestFillFields(ps::Pane(), options);
        if (canned != nullptr) {
          PtTestClick(canned);
          PtTestKey(canned, 'a', Pk_KM_Ctrl);
          PtTestType(canned, "-1234,5");
          PtTestKey(canned, enter ? Pk_Return : Pk_Tab, 0);
          typed.push_back({"CVText", "text", "-1234.500000000", 0});
        }
        for (const char* add : {"AddRangeToList", "AddRangeToListT"})
          if (PtWidget_t* w = ps::PaneWidget(add)) PtTestClick(w);
        // The symbol chosen in the animation's list takes the value typed with its Update
        // button: its item then reads the value typed and the symbol's name.
        if (PtWidget_t* update = ps::PaneWidget("UpdateSymbolToList")) {
          PtTestClick(update);
          std::string value;
          for (const PtTestField& f : typed)
            if (f.key == "AnimateValue") value = f.typed;
          for (PtTestField& f : typed)
            if (f.key == "SymbolList") {
              std::vector<char> number(400);
              snprintf(number.data(), number.size(), "%f", std::strtod(value.c_str(), nullptr));
              f.typed = number.data() + f.typed.substr(f.typed.find('\t'));
            }
        }
        // A balloon's alignments, the balloons' text source and a range's colour or gradient are
        // groups of exclusive choices: each one set clears the others of its group, so the
        // choice expected is the group's last one set.
        for (PtTestField& f : typed)
          for (const char* exclusive : {"BLeft", "BRight", "BCenter", "BTop", "BBottom", "BMiddle",
                                        "UseCustText", "UseRecName", "UseDynText", "tg_color",
                                        "tg_gradient", "AnimateNo", "AnimateRamp", "AnimateRotate",
                                        "Animate0Off1Rotate"})
            if (f.key == exclusive) f.typed = PtTestIsSet(ps::PaneWidget(exclusive)) ? "1" : "0";
      }, false);
      ClickWhenUp("FieldAdd", false);
      ClickWhenUp("DBSApply");
      PtTestPress(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
      PtTestRelease(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
      ASSERT_TRUE(Done()) << gSteps.front().what;
      EXPECT_TRUE(unraised.empty()) << PtTestJoin(unraised);
      EXPECT_FALSE(typed.empty());
      DynLinkNode* node = FindGobInDynRecList(GstPS.links, id);
      ASSERT_NE(node, nullptr);
      ASSERT_NE(node->first, nullptr);
      ASSERT_NE(node->first->fields, nullptr);
      EXPECT_EQ(+node->first->fields->e.dyn_type, c.dyn_type);
      File("Сохранить");
      ASSERT_TRUE(Done());
      const std::vector<uint8_t> saved(node->first->fields->values,
                                       node->first->fields->values + node->first->fields->e.elem_size *
                                                                          node->first->fields->e.elem_count);

      // Opened again: a new drawing, the link's entry chosen in a new dialog from the link tree.
      FreeDrawing();
      FreeDynamix(&GstPS.links);
      File("Открыть", {name});
      ASSERT_TRUE(Done());
      ASSERT_STREQ(GstPS.mimic.name, name.c_str());
      LinksMode();
      std::vector<std::string> wrong;
      Then("tree", [] { PtWidget_t* t = PtTestFind(nullptr, "DynTree"); return t != nullptr && PtTestIsVisible(t); },
           [] { PtTestClickAt(PtTestFind(nullptr, "DynTree"), 20, 8, Ph_BUTTON_SELECT, 1); });
      Choose("Изменить");
      ChooseEntry();
      Then("compare", [] { return PaneShown() != nullptr; },
           [&] {
             // A range shows in the fields once chosen in its list, and so does the animation's
             // symbol the walk chose.
             for (const char* list : {"RangeList", "RangeListText"})
               if (PtWidget_t* w = ps::PaneWidget(list)) PtTestSelectClicks(w, 1, 1);
             if (PtWidget_t* w = ps::PaneWidget("SymbolList"))
               PtTestSelectClicks(w, choice == PtTestMaximum ? 3 : choice == PtTestMinimum ? 1 : 2, 1);
             wrong = PtTestCompareFields(ps::Pane(), typed);
           }, false);
      ClickWhenUp("DBSCancel");
      // The tree closes once its command is done.
      PtTestClickAt(gFrame, at.x, at.y, Ph_BUTTON_MENU, 1);
      ASSERT_TRUE(Done()) << gSteps.front().what;
      EXPECT_TRUE(wrong.empty()) << PtTestJoin(wrong);

      // The viewer's loader reads the entry as saved.
      DynLinkNode* read = nullptr;
      LoadDynRecs(&read, name.c_str(), &GstPS.drawing);
      ASSERT_NE(read, nullptr);
      ASSERT_NE(read->first, nullptr);
      ASSERT_NE(read->first->fields, nullptr);
      const DynField* f = read->first->fields;
      EXPECT_EQ(std::vector<uint8_t>(f->values, f->values + f->e.elem_size * f->e.elem_count), saved);
      FreeDynamix(&read);

      // Saved again unchanged: no byte of the mimic's files changes.
      const auto before = Files();
      File("Сохранить");
      ASSERT_TRUE(Done());
      const auto after = Files();
      ASSERT_EQ(before.size(), after.size());
      for (const auto& [file, bytes] : before) EXPECT_EQ(PtTestBytesDifference(bytes, after.at(file)), "") << file;
      EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);
      gBoxes.clear();

      // Once (at the maximum), the entry opened again from the link tree, every field changed,
      // then the dialog left by its Cancel, by Escape or by its frame's close: the mimic saved
      // keeps every byte, and the entry opened again shows what it showed.
      for (PtTestLeaving how : PtTestLeavings) {
        if (choice != PtTestMaximum) break;
        SCOPED_TRACE(PtTestLeavingName(how));
        std::vector<PtTestField> shown;
        int left = 1;
        auto entry = [&](std::function<void()> act) {
          Then("tree", [] { PtWidget_t* t = PtTestFind(nullptr, "DynTree"); return t != nullptr && PtTestIsVisible(t); },
               [] { PtTestClickAt(PtTestFind(nullptr, "DynTree"), 20, 8, Ph_BUTTON_SELECT, 1); });
          Choose("Изменить");
          ChooseEntry();
          Then("act", [] { return PaneShown() != nullptr; },
               std::move(act));
          PtTestClickAt(gFrame, at.x, at.y, Ph_BUTTON_MENU, 1);
          ASSERT_TRUE(Done()) << gSteps.front().what;
        };
        entry([&] {
          shown = PtTestReadFields(ps::Pane());
          PtTestFillOptions options;
          options.choice = PtTestMinimum;
          // (A canned value is a number: a text there is refused in words as it is left.)
          PtWidget_t* canned = ps::PaneWidget("CVText");
          options.skip = [canned](PtWidget_t* w) { return canned != nullptr && w == canned; };
          PtTestFillFields(ps::Pane(), options);
          left = PtTestLeaveUnsaved(ps::Pane(), how);
        });
        EXPECT_EQ(left, 0);
        File("Сохранить");
        ASSERT_TRUE(Done());
        const auto left_files = Files();
        for (const auto& [file, bytes] : before)
          EXPECT_EQ(PtTestBytesDifference(bytes, left_files.at(file)), "") << file;
        wrong.clear();
        entry([&] {
          wrong = PtTestCompareFields(ps::Pane(), shown);
          PtTestClick(PtTestFind(nullptr, "DBSCancel"));
        });
        EXPECT_EQ(PtTestJoin(wrong), "");
        EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);
        gBoxes.clear();
      }
      if (HasFailure()) return;
    }
  }
}

}  // namespace

namespace {

// An animation's symbol chosen from another group of the library, and the link dialog left by
// its Cancel, by Escape or by its window's close: the image object keeps its group, and the
// mimic saved keeps every byte.
TEST_F(TypedPanes, AnAnimationSymbolChosenAndCancelledChangesNothing) {
  const std::string valves = tree_->path() + "/conf/Symbols/Valves";
  mkdir(valves.c_str(), 0777);
  PhImage_t* image = PhCreateImage(nullptr, 16, 16, Pg_IMAGE_DIRECT_888, nullptr, 0, 0);
  memset(image->image, 0x30, static_cast<size_t>(image->bpl) * 16);
  PxWriteImage((valves + "/Valve.bmp").c_str(), image, nullptr, Pi_FORMAT_BMP, 0);
  PhReleaseImage(image);
  free(image);
  const std::function<void()> ways[] = {
      [] { PtTestClick(PtTestFind(nullptr, "DBSCancel")); },
      [] {
        PtWidget_t* list = ps::PaneWidget("SymbolList");
        PtTestClick(list);
        PtTestKey(list, Pk_Escape, 0);
      },
      [] { PtTestWindowClose(Window("DBSCancel")); },
  };
  for (size_t way = 0; way < std::size(ways); ++way) {
    SCOPED_TRACE("way " + std::to_string(way));
    FreeDrawing();
    FreeDynamix(&GstPS.links);
    GstPS.mimic = MimicRec{};
    const std::string name = "AnimCancel" + std::to_string(way);
    const PhPoint_t at = NewMimicWith(GT_Image, name.c_str());
    Gob* gob = GstPS.drawing.tail;
    const auto before = Files();
    LastLinkMade("BOILER", "TEMP_OUT", 1);
    LinksMode();
    Choose("Связь с базой данных");
    ChooseFrom("TypeSelect", "Анимация");
    ChooseFrom("FldType", "");
    ClickWhenUp("SymbolSelect");
    Then("choose Valve", [] {
      PtWidget_t* window = ApGetWidgetPtr(nullptr, "symbol_select_dial");
      return window != nullptr && PtTestIsVisible(window);
    }, [] {
      PtWidget_t* window = ApGetWidgetPtr(nullptr, "symbol_select_dial");
      PtWidget_t* groups = ApGetWidgetPtr(window, "symbol_group");
      PtTestSelect(groups, PtListItemPos(groups, "Valves"));
      PtTestClick(ApGetWidgetPtr(window, "symbol_select_apply"));
    }, false);
    Then("cancel", [] {
      PtWidget_t* shown = ps::PaneWidget("SymName");
      PtWidget_t* cancel = PtTestFind(nullptr, "DBSCancel");
      return shown != nullptr && std::string("Valve") == PtTestText(shown) &&
             ApGetWidgetPtr(nullptr, "symbol_select_dial") == nullptr && cancel != nullptr &&
             !(PtGetLong(cancel, Pt_ARG_FLAGS) & (Pt_BLOCKED | Pt_GHOST)) &&
             !(PtGetLong(PtGetWindow(cancel), Pt_ARG_FLAGS) & Pt_BLOCKED);
    }, ways[way], false);
    PtTestPress(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
    PtTestRelease(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
    ASSERT_TRUE(Done()) << gSteps.front().what;
    EXPECT_EQ(PtTestFind(nullptr, "DBSCancel"), nullptr);
    EXPECT_STREQ(GobImage(gob)->group, "Pumps");
    File("Сохранить");
    ASSERT_TRUE(Done());
    const auto after = Files();
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [file, bytes] : before) EXPECT_EQ(PtTestBytesDifference(bytes, after.at(file)), "") << file;
    EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);
    gBoxes.clear();
    if (HasFailure()) return;
  }
}

// A Cyrillic dialog file (its name on disk in CP866, as DialogSmith writes it) chosen in the
// dialog-list pane's selector as the engineer does: its directory opened with a double click,
// the file clicked; the link applied and the mimic saved from the File menu, opened again: the
// pane shows the name as chosen, the viewer's loader reads it in CP866, the name it keeps, and
// that name finds the file the viewer offers as its list.
TEST_F(TypedPanes, ACyrillicDialogFileChosenIsSavedAndOpensAgainTheSame) {
  const std::string dialogs = DovrelDialPath(), file = Utf8ToCp866("Котлы/Насосы.dial");
  mkdir(dialogs.c_str(), 0777);
  mkdir((dialogs + "/" + Utf8ToCp866("Котлы")).c_str(), 0777);
  ASSERT_TRUE(ts::WriteFile(dialogs + "/" + file, Utf8ToCp866("Пуск|1;Стоп|0;")));
  // The directory's row: the directories come first, by name, the Cyrillic one after the others.
  int row = 0;
  if (DIR* d = opendir(dialogs.c_str())) {
    while (dirent* e = readdir(d)) {
      struct stat st;
      if (e->d_name[0] != '.' && stat((dialogs + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ++row;
    }
    closedir(d);
  }
  const PhPoint_t at = NewMimicWith(GT_Rect, "CyrillicList");
  const uint32_t id = GstPS.drawing.tail->id;
  File("Открыть", {"CyrillicList"});
  ASSERT_TRUE(Done());
  LastLinkMade("BOILER", "TEMP_SP", 1);
  LinksMode();
  Choose("Связь с базой данных");
  ChooseFrom("TypeSelect", "Выбор из списка");
  ChooseFrom("FldType", "");
  Then("choose", [] { return ps::PaneWidget("DialSel") != nullptr; }, [row] {
    PtWidget_t* sel = ps::PaneWidget("DialSel");
    PtTestSelectClicks(sel, row, 2);
    PtTestSelect(sel, 2);  // after ".."
  }, false);
  ClickWhenUp("FieldAdd", false);
  ClickWhenUp("DBSApply");
  PtTestPress(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
  PtTestRelease(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
  ASSERT_TRUE(Done()) << gSteps.front().what;
  File("Сохранить");
  ASSERT_TRUE(Done());

  FreeDrawing();
  FreeDynamix(&GstPS.links);
  File("Открыть", {"CyrillicList"});
  ASSERT_TRUE(Done());
  LinksMode();
  std::string shown;
  Then("tree", [] { PtWidget_t* t = PtTestFind(nullptr, "DynTree"); return t != nullptr && PtTestIsVisible(t); },
       [] { PtTestClickAt(PtTestFind(nullptr, "DynTree"), 20, 8, Ph_BUTTON_SELECT, 1); });
  Choose("Изменить");
  ChooseEntry();
  Then("shown", [] { return ps::PaneWidget("DialFile") != nullptr; },
       [&] { shown = PtTestText(ps::PaneWidget("DialFile")); }, false);
  ClickWhenUp("DBSCancel");
  PtTestClickAt(gFrame, at.x, at.y, Ph_BUTTON_MENU, 1);
  ASSERT_TRUE(Done()) << gSteps.front().what;
  EXPECT_EQ(shown, "Котлы/Насосы.dial");
  EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);

  DynLinkNode* read = nullptr;
  LoadDynRecs(&read, "CyrillicList", &GstPS.drawing);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->uGobId, id);
  ASSERT_NE(read->first->fields, nullptr);
  const DialogListInfo* list = DynValue<DialogListInfo>(read->first->fields);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::string(list->file), file);
  EXPECT_EQ(ts::ReadFile(dialogs + "/" + list->file), Utf8ToCp866("Пуск|1;Стоп|0;"));
  FreeDynamix(&read);
}

}  // namespace

namespace {

// A database link as an object holds it when its mimic is opened: the server, group, type and
// record, the flags, one entry (the fill by the record's colour).
DynRec* LinkObject(Gob* gob, const char* group, int type, const char* record, int32_t flags) {
  DynRec made{};
  auto* link = DynDbLinkOf(&made);
  snprintf(link->server, sizeof link->server, "%s", DemoServer::kName);
  snprintf(link->group, sizeof link->group, "%s", group);
  snprintf(link->record, sizeof link->record, "%s", record);
  link->record_type = static_cast<int16_t>(type);
  link->field_count = 1;
  made.h.flags = flags;
  made.fields = AllocDynField();
  made.fields->e.dyn_type = 1;
  made.fields->e.field = 16;
  EXPECT_EQ(PSAddDynRec(&GstPS.links, gob->id, gob, DYN_DB_LINK, &made), 1);
  DynLinkNode* node = FindGobInDynRecList(GstPS.links, gob->id);
  DynRec* last = node != nullptr ? node->first : nullptr;
  while (last != nullptr && last->next != nullptr) last = last->next;
  return last;
}

int CountDbLinks(uint32_t id) {
  int n = 0;
  if (DynLinkNode* node = FindGobInDynRecList(GstPS.links, id))
    for (DynRec* r = node->first; r != nullptr; r = r->next) n += r->h.type == DYN_DB_LINK;
  return n;
}

struct Shown {
  std::string group, type, record;
  bool control = false;
  int entries = 0;
};
// What the link dialog shows once it is up.
void ReadDialog(Shown* shown) {
  Then("dialog", [] { PtWidget_t* w = PtTestFind(nullptr, "DBSApply"); return w != nullptr && PtTestIsVisible(w); },
       [shown] {
         PtWidget_t* window = Window("DBSApply");
         shown->group = PtTestText(ApGetWidgetPtr(window, "SelGroup"));
         shown->type = Trimmed(PtTestText(ApGetWidgetPtr(window, "SelType")));
         shown->record = PtTestText(ApGetWidgetPtr(window, "SelRecord"));
         shown->control = PtTestIsSet(ApGetWidgetPtr(window, "SelCtrl"));
         PtArg_t items;
         PtSetArg(&items, Pt_ARG_ITEMS, 0, 0);
         PtGetResources(ApGetWidgetPtr(window, "FieldList"), 1, &items);
         shown->entries = static_cast<int>(items.len);
       }, false);
}

// The link dialog opened from the menu of an object that has a database link shows that link,
// every field of it, whatever link was made last; applied as it shows, the object keeps its one
// link as it was. The mimic is marked changed only when something changed.
TEST_F(TypedPanes, AnObjectsLinkDialogOpensOnItsOwnLink) {
  const PhPoint_t at = NewMimicWith(GT_Rect, "OwnLink");
  Gob* gob = GstPS.drawing.tail;
  LinkObject(gob, "BOILER", 1, "TEMP_IN", 0x1000);
  // The last link made elsewhere: another record, no flags, no entries.
  LastLinkMade("PUMPS", "PUMP1", 2);
  LinksMode();
  Shown shown;
  Choose("Связь с базой данных");
  ReadDialog(&shown);
  ClickWhenUp("DBSApply");
  PtTestPress(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
  PtTestRelease(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
  ASSERT_TRUE(Done()) << gSteps.front().what;
  EXPECT_EQ(shown.group, "BOILER");
  EXPECT_EQ(shown.type, "Числовая");
  EXPECT_EQ(shown.record, "TEMP_IN");
  EXPECT_TRUE(shown.control);
  EXPECT_EQ(shown.entries, 1);
  ASSERT_EQ(CountDbLinks(gob->id), 1);
  DynRec* kept = FindGobInDynRecList(GstPS.links, gob->id)->first;
  EXPECT_STREQ(DynDbLinkOf(kept)->record, "TEMP_IN");
  EXPECT_EQ(+DynDbLinkOf(kept)->field_count, 1);
  ASSERT_NE(kept->fields, nullptr);
  EXPECT_EQ(+kept->fields->e.field, 16);
  // Asked whether to edit that link or add another, answered edit (the first button).
  ASSERT_EQ(gBoxes.size(), 1u) << PtTestJoin(gBoxes);
  EXPECT_EQ(gBoxes[0], ps::Msg(29445));
}

}  // namespace

namespace {

// A name typed into a box of the link dialog as the engineer types it, taken with Enter.
void TypeName(const char* box, const std::string& text) {
  Then(std::string("type ") + box + " " + text,
       [] { PtWidget_t* w = PtTestFind(nullptr, "DBSApply"); return w != nullptr && PtTestIsVisible(w) && ShownMenu() == nullptr; },
       [box, text] {
         PtWidget_t* w = ApGetWidgetPtr(Window("DBSApply"), box);
         PtTestClick(w);
         PtTestKey(w, 'a', Pk_KM_Ctrl);
         PtTestType(w, text.c_str());
         PtTestKey(w, Pk_Return, 0);
       }, false);
}

// On an object that has a database link another one can be added (one record filling it,
// another hiding it): answered add, the dialog opens on the template, Apply adds the link beside
// the first and the template becomes a copy of it; the question closed, nothing is done.
TEST_F(TypedPanes, AnObjectWithADatabaseLinkGetsAnotherOneWhenAsked) {
  for (const int answer : {2, 3}) {
    SCOPED_TRACE(answer);
    const PhPoint_t at = NewMimicWith(GT_Rect, "SecondLink");
    Gob* gob = GstPS.drawing.tail;
    LinkObject(gob, "BOILER", 1, "TEMP_IN", 0x1000);
    LastLinkMade("PUMPS", "PUMP1", 2);
    gBoxes.clear();
    gAnswers = {answer};
    LinksMode();
    Shown shown;
    Choose("Связь с базой данных");
    if (answer == 2) {
      ReadDialog(&shown);
      TypeName("SelRecord", "PUMP2");
      ClickWhenUp("DBSApply");
    }
    // The link dialog is gone by now (a refused Apply or a dialog that should not have opened
    // is closed, as a failure).
    Then("no dialog", [] { return ShownMenu() == nullptr; }, [] {
      if (PtWidget_t* w = PtTestFind(nullptr, "DBSCancel"); w != nullptr && PtTestIsVisible(w)) {
        ADD_FAILURE() << "the link dialog is up";
        PtTestClick(w);
      }
    });
    PtTestPress(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
    PtTestRelease(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
    ASSERT_TRUE(Done()) << gSteps.front().what;
    ASSERT_EQ(gBoxes.size(), 1u) << PtTestJoin(gBoxes);
    EXPECT_EQ(gBoxes[0], ps::Msg(29445));
    EXPECT_EQ(PtTestFind(nullptr, "DBSApply"), nullptr);
    DynRec* first = FindGobInDynRecList(GstPS.links, gob->id)->first;
    EXPECT_STREQ(DynDbLinkOf(first)->record, "TEMP_IN");
    if (answer == 3) {
      EXPECT_EQ(CountDbLinks(gob->id), 1);
      EXPECT_STREQ(DynDbLinkOf(&GstLastDynRec)->record, "PUMP1");
      continue;
    }
    EXPECT_EQ(shown.group, "PUMPS");
    EXPECT_EQ(shown.record, "PUMP1");
    ASSERT_EQ(CountDbLinks(gob->id), 2);
    DynRec* added = first->next;
    ASSERT_NE(added, nullptr);
    EXPECT_STREQ(DynDbLinkOf(added)->record, "PUMP2");
    EXPECT_STREQ(DynDbLinkOf(&GstLastDynRec)->record, "PUMP2");
    EXPECT_EQ(DynDbLinkOf(&GstLastDynRec)->record_type, DynDbLinkOf(added)->record_type);
  }
}
// Read once no menu is up: a choice made in a menu is taken when the menu has gone.
void Read(const char* name, std::string* into) {
  Then(std::string("read ") + name, [] { return ShownMenu() == nullptr; },
       [name, into] { *into = Trimmed(PtTestText(ApGetWidgetPtr(Window("DBSApply"), name))); }, false);
}

// The record type follows the record typed (a logical record after a numeric one reads
// "Логическая"); a record the group does not hold is told and refused; the kind of dynamic
// chosen stays through a change of record and type; after another group and back the field
// menu lists the record's fields.
TEST_F(TypedPanes, TheLinkDialogFollowsTheRecordTyped) {
  const PhPoint_t at = NewMimicWith(GT_Rect, "Follows");
  FreeFieldList(GstLastDynRec.fields);
  GstLastDynRec = DynRec{};
  LinksMode();
  std::string numeric, logical, refused, dynamics, after_group, field, field_kind;
  Choose("Связь с базой данных");
  TypeName("SelGroup", "BOILER");
  TypeName("SelRecord", "TEMP_OUT");
  Read("SelType", &numeric);
  ChooseFrom("TypeSelect", "Скрыть");
  TypeName("SelRecord", "BURNER");
  Read("SelType", &logical);
  Read("ShowDynType", &dynamics);
  TypeName("SelRecord", "NO_SUCH");
  Read("SelRecord", &refused);
  TypeName("SelGroup", "PUMPS");
  TypeName("SelGroup", "BOILER");
  TypeName("SelRecord", "BURNER");
  Read("SelType", &after_group);
  ChooseFrom("FldType", "");
  Read("ShowFieldType", &field);
  Read("ShowDynType", &field_kind);
  ClickWhenUp("DBSCancel");
  PtTestPress(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
  PtTestRelease(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
  ASSERT_TRUE(Done()) << gSteps.front().what;
  EXPECT_EQ(numeric, "Числовая");
  EXPECT_EQ(logical, "Логическая");
  EXPECT_EQ(dynamics, "Скрыть");
  EXPECT_EQ(refused, "BURNER");
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("NO_SUCH"), std::string::npos) << gBoxes[0];
  EXPECT_EQ(after_group, "Логическая");
  EXPECT_NE(field, "");
  EXPECT_EQ(field_kind, "Скрыть");
  EXPECT_EQ(CountDbLinks(GstPS.drawing.tail->id), 0);  // cancelled
}

}  // namespace

namespace {

// Every path that changes an object's links marks the mimic changed, so that New, Open and
// Exit ask before the change is lost: the link tree's Delete, Clear fields and Edit applied.
TEST_F(TypedPanes, EveryLinkTreeChangeMarksTheMimicChanged) {
  const std::vector<std::string> kCommands = {"Удалить", "Очистить поля", "Изменить"};
  for (const std::string& command : kCommands) {
    SCOPED_TRACE(command);
    FreeDrawing();
    FreeDynamix(&GstPS.links);
    const PhPoint_t at = NewMimicWith(GT_Rect, "TreeChanged");
    LinkObject(GstPS.drawing.tail, "BOILER", 1, "TEMP_IN", 0);
    LinksMode();
    GstPS.modified = 0;
    Then("tree", [] { PtWidget_t* t = PtTestFind(nullptr, "DynTree"); return t != nullptr && PtTestIsVisible(t); },
         [] { PtTestClickAt(PtTestFind(nullptr, "DynTree"), 20, 8, Ph_BUTTON_SELECT, 1); });
    Choose(command);
    if (command == "Изменить") ClickWhenUp("DBSApply");
    PtTestClickAt(gFrame, at.x, at.y, Ph_BUTTON_MENU, 1);
    ASSERT_TRUE(Done()) << gSteps.front().what;
    EXPECT_EQ(+GstPS.modified, 1);
  }
  // Search and replace from the canvas's menu: the group of every link replaced.
  GstPS.modified = 0;
  Choose("Поиск и замена");
  for (const auto& [box, text] : {std::pair<const char*, const char*>{"SrchGroup", "BOILER"}, {"ReplGroup", "PUMPS"}})
    Then(std::string("type ") + box, [box] { PtWidget_t* w = PtTestFind(nullptr, box); return w != nullptr && PtTestIsVisible(w); },
         [box, text] {
           PtWidget_t* w = PtTestFind(nullptr, box);
           PtTestClick(w);
           PtTestKey(w, 'a', Pk_KM_Ctrl);
           PtTestType(w, text);
           PtTestKey(w, Pk_Tab, 0);
         }, false);
  ClickWhenUp("SysApply");
  PtTestClickAt(gFrame, 400, 400, Ph_BUTTON_MENU, 1);
  ASSERT_TRUE(Done()) << gSteps.front().what;
  EXPECT_STREQ(DynDbLinkOf(FindGobInDynRecList(GstPS.links, GstPS.drawing.tail->id)->first)->group, "PUMPS");
  EXPECT_EQ(+GstPS.modified, 1);
  EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);
}

// A replacement group typed in search and replace with a character that has no code is told
// and refused: no link is changed; converted, every link named another group.
TEST_F(TypedPanes, AReplacementNameWithoutACodeIsRefused) {
  NewMimicWith(GT_Rect, "ReplaceRefused");
  LinkObject(GstPS.drawing.tail, "BOILER", 1, "TEMP_IN", 0);
  LinksMode();
  GstPS.modified = 0;
  Choose("Поиск и замена");
  for (const auto& [box, text] : {std::pair<const char*, const char*>{"SrchGroup", "BOILER"}, {"ReplGroup", "КОТЁЛ—2"}})
    Then(std::string("type ") + box, [box] { PtWidget_t* w = PtTestFind(nullptr, box); return w != nullptr && PtTestIsVisible(w); },
         [box, text] {
           PtWidget_t* w = PtTestFind(nullptr, box);
           PtTestClick(w);
           PtTestKey(w, 'a', Pk_KM_Ctrl);
           PtTestType(w, text);
           PtTestKey(w, Pk_Tab, 0);
         }, false);
  ClickWhenUp("SysApply");
  PtTestClickAt(gFrame, 400, 400, Ph_BUTTON_MENU, 1);
  ASSERT_TRUE(Done()) << gSteps.front().what;
  EXPECT_EQ(gBoxes.size(), 1u) << PtTestJoin(gBoxes);
  EXPECT_STREQ(DynDbLinkOf(FindGobInDynRecList(GstPS.links, GstPS.drawing.tail->id)->first)->group, "BOILER");
  EXPECT_EQ(+GstPS.modified, 0);
}

// Two entries of a link, each of the same dynamics: the first entry's pane half-typed, then the
// second chosen in the entry list, then the first again. The pane edits the entry chosen as it
// is typed: the second shows its own values, nothing of the first's, and the first what was
// typed.
TEST_F(TypedPanes, AnotherEntryChosenHalfWayShowsItsOwnValues) {
  for (const Case& c : kCases) {
    // A range or animation entry holds its list alone: its fields are the next list item's.
    if (c.dyn_type == 25 || c.dyn_type == 100 || c.dyn_type == 101 || c.dyn_type == 11) continue;
    const char* dynamics = c.dynamics;
    SCOPED_TRACE(std::string(dynamics) + " on object type " + std::to_string(c.object));
    FreeDrawing();
    FreeDynamix(&GstPS.links);
    GstPS.mimic = MimicRec{};
    const PhPoint_t at = NewMimicWith(c.object, "Switch");
    const uint32_t id = GstPS.drawing.tail->id;
    LastLinkMade("BOILER", "TEMP_OUT", 1);
    LinksMode();
    Choose("Связь с базой данных");
    for (int entry = 0; entry < 2; ++entry) {
      ChooseFrom("TypeSelect", dynamics);
      ChooseFrom("FldType", "");
      ClickWhenUp("FieldAdd", false);
    }
    std::string wrong = "not run";
    Then("switch", [] {
      PtWidget_t* l = PtTestFind(nullptr, "FieldList");
      return l != nullptr && PtTestIsVisible(l) && GstFieldList != nullptr && GstFieldList->next != nullptr;
    }, [&] {
      PtTestSwitch how;
      how.fields = [] { return ps::Pane(); };
      how.choose_first = [] { PtTestSelectClicks(PtTestFind(nullptr, "FieldList"), 1, 1); };
      how.choose_other = [] { PtTestSelectClicks(PtTestFind(nullptr, "FieldList"), 2, 1); };
      how.options.choice = PtTestMiddle;
      // Left alone: a canned value for a numeric field refuses the walk's letters, and a toggle
      // of an exclusive group is cleared by the next one the walk sets.
      how.options.skip = [](PtWidget_t* w) {
        const std::string name = ApName(w) ? ApName(w) : "";
        for (const char* left : {"CVText", "BLeft", "BRight", "BCenter", "BTop", "BBottom", "BMiddle",
                                 "UseCustText", "UseRecName", "UseDynText"})
          if (name == left) return true;
        return false;
      };
      how.answer = PtTestSwitchUnasked;
      wrong = PtTestJoin(PtTestSwitchHalfWay(how));
    }, false);
    ClickWhenUp("DBSCancel");
    PtTestPress(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
    PtTestRelease(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
    ASSERT_TRUE(Done()) << gSteps.front().what;
    EXPECT_EQ(wrong, "");
    EXPECT_EQ(FindGobInDynRecList(GstPS.links, id), nullptr) << "cancelled: no link";
  }
}

// The same for entries that hold a list (ranges): a range added to the first entry's list, then
// the second entry chosen, shows the second's empty list, and the first again its one range.
TEST_F(TypedPanes, AnotherEntryChosenShowsItsOwnRanges) {
  const struct {
    const char* dynamics;
    int object;
    const char* value;
    const char* add;
    const char* list;
  } cases[] = {{"Текст по диапазону", GT_Text, "RangeValueT", "AddRangeToListT", "RangeListText"},
               {"Заливка по диапазону", GT_Pie, "RangeValue", "AddRangeToList", "RangeList"},
               {"Линия по диапазону", GT_Chord, "RangeValue", "AddRangeToList", "RangeList"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dynamics);
    FreeDrawing();
    FreeDynamix(&GstPS.links);
    GstPS.mimic = MimicRec{};
    const PhPoint_t at = NewMimicWith(c.object, "SwitchRanges");
    LastLinkMade("BOILER", "TEMP_OUT", 1);
    LinksMode();
    Choose("Связь с базой данных");
    for (int entry = 0; entry < 2; ++entry) {
      ChooseFrom("TypeSelect", c.dynamics);
      ChooseFrom("FldType", "");
      ClickWhenUp("FieldAdd", false);
    }
    std::vector<long> counts;
    Then("switch", [] {
      PtWidget_t* l = PtTestFind(nullptr, "FieldList");
      return l != nullptr && PtTestIsVisible(l) && GstFieldList != nullptr && GstFieldList->next != nullptr;
    }, [&] {
      auto entry = [](int n) { PtTestSelectClicks(PtTestFind(nullptr, "FieldList"), n, 1); };
      // The rows the list shows: each one chosen as the engineer chooses it.
      auto count = [&] {
        long rows = 0;
        while (rows < 10 && PtTestSelect(ps::PaneWidget(c.list), int(rows) + 1) == 0) ++rows;
        counts.push_back(rows);
      };
      entry(1);
      PtWidget_t* value = ps::PaneWidget(c.value);
      PtTestClick(value);
      PtTestKey(value, 'a', Pk_KM_Ctrl);
      PtTestType(value, "5");
      PtTestKey(value, Pk_Tab, 0);
      PtTestClick(ps::PaneWidget(c.add));
      count();
      entry(2);
      count();
      entry(1);
      count();
    }, false);
    ClickWhenUp("DBSCancel");
    PtTestPress(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
    PtTestRelease(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
    ASSERT_TRUE(Done()) << gSteps.front().what;
    EXPECT_EQ(counts, (std::vector<long>{1, 0, 1}));
  }
}

// In the link dialog an entry chosen in the list, a new entry added, then Delete: the entry
// chosen goes, not the one that took its place in the list.
TEST_F(TypedPanes, DeleteAfterAddRemovesTheEntryChosen) {
  const PhPoint_t at = NewMimicWith(GT_Rect, "DeleteAfterAdd");
  Gob* gob = GstPS.drawing.tail;
  LinkObject(gob, "BOILER", 1, "TEMP_IN", 0);
  LinksMode();
  Choose("Связь с базой данных");
  ChooseEntry();
  ChooseFrom("TypeSelect", "Скрыть");
  ChooseFrom("FldType", "");
  ClickWhenUp("FieldAdd", false);
  ClickWhenUp("DeleteField", false);
  ClickWhenUp("DBSApply");
  PtTestPress(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
  PtTestRelease(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
  ASSERT_TRUE(Done()) << gSteps.front().what;
  DynLinkNode* node = FindGobInDynRecList(GstPS.links, gob->id);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->first->fields, nullptr);
  EXPECT_EQ(node->first->fields->next, nullptr);
  EXPECT_EQ(+node->first->fields->e.dyn_type, 9);  // the new entry stays, the fill chosen went
  // Nothing told: the one box is the question, answered edit the link the object has.
  EXPECT_EQ(gBoxes, std::vector<std::string>{ps::Msg(29445)});
}

}  // namespace

namespace {

// A group or record name typed or pasted that the link cannot keep as shown, longer than it
// holds or with a character that has no code, is told and refused: the box shows the name kept,
// never its prefix or other letters.
TEST_F(TypedPanes, ALinkNameTheLinkCannotHoldIsRefusedInWords) {
  const PhPoint_t at = NewMimicWith(GT_Rect, "LongNames");
  FreeFieldList(GstLastDynRec.fields);
  GstLastDynRec = DynRec{};
  LinksMode();
  const std::string longest = "BOILER" + std::string(80, 'X');
  std::string group_long, record_dash;
  Choose("Связь с базой данных");
  TypeName("SelGroup", "BOILER");
  TypeName("SelRecord", "TEMP_OUT");
  TypeName("SelGroup", longest);
  Read("SelGroup", &group_long);
  Then("paste", nullptr, [] {
    PtWidget_t* w = ApGetWidgetPtr(Window("DBSApply"), "SelRecord");
    PtTestClick(w);
    PtTestKey(w, Pk_End, 0);
    PtTestPaste(w, "—2");
    PtTestKey(w, Pk_Return, 0);
  }, false);
  Read("SelRecord", &record_dash);
  ClickWhenUp("DBSApply");
  PtTestPress(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
  PtTestRelease(gFrame, at.x, at.y, Ph_BUTTON_SELECT);
  ASSERT_TRUE(Done()) << gSteps.front().what;
  EXPECT_EQ(group_long, "BOILER");
  EXPECT_EQ(record_dash, "TEMP_OUT");
  EXPECT_EQ(gBoxes.size(), 2u) << PtTestJoin(gBoxes);
  DynLinkNode* node = FindGobInDynRecList(GstPS.links, GstPS.drawing.tail->id);
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(DynDbLinkOf(node->first)->group, "BOILER");
  EXPECT_STREQ(DynDbLinkOf(node->first)->record, "TEMP_OUT");
}

// ---- colours picked with the mouse ----

// The colour dialog up: its window (the one holding the transparent strip's text).
PtWidget_t* ColourDialog() {
  PtWidget_t* strip = PtTestFind(nullptr, "Прозрачный");
  return strip != nullptr && PtTestIsVisible(strip) ? PtGetWindow(strip) : nullptr;
}

// A swatch of the colour dialog by its palette index.
PtWidget_t* SwatchOf(PtWidget_t* dialog, int index) {
  for (PtWidget_t* w = PtWidgetFamily(dialog, nullptr); w; w = PtWidgetFamily(dialog, w)) {
    intptr_t len = 0;
    const void* data = PtGetData(w, Pt_ARG_USER_DATA, &len);
    int n = -1;
    if (PtWidgetClass(w) == PtRect && data != nullptr && len == sizeof n) {
      memcpy(&n, data, sizeof n);
      if (n == index) return w;
    }
  }
  return nullptr;
}

bool Contains(PtWidget_t* window, PhPoint_t p) {
  PhArea_t a{};
  PtWidgetArea(window, &a);
  return p.x >= a.pos.x && p.x < a.pos.x + a.size.w && p.y >= a.pos.y && p.y < a.pos.y + a.size.h;
}

// The engineer in the colour dialog: the pointer rests on swatch 8 of the first row, whose
// balloon lies over swatch 16 below it, and clicks swatch 16; then applies.
void PickSixteenUnderABalloon(const std::string& where, PhPoint_t* press, bool* placed) {
  Then(where + ": the colour dialog", [] { return ColourDialog() != nullptr; }, [press, placed] {
    PtWidget_t* dialog = ColourDialog();
    // Opened where the button was pressed, over the window it belongs to.
    *placed = Contains(dialog, *press);
    PtTestMove(SwatchOf(dialog, 8), 8, 8, 0);
    PtWidget_t* sixteen = SwatchOf(dialog, 16);
    PhArea_t a{};
    PtWidgetArea(sixteen, &a);
    PtTestClickAt(PtWidgetParent(sixteen), a.pos.x + 8, a.pos.y + 8, Ph_BUTTON_SELECT, 1);
    PtTestClick(PtTestFind(dialog, "Применить"));
  }, false);
}

// The line colour of the tool window and the grid colour of the preferences are picked from
// the palette with the mouse, though a balloon lies over the swatch clicked; the colour dialog
// and the preferences open where they were asked for, over their window: they opened in the
// middle of the screen, far from it.
TEST_F(TypedPanes, AColourIsPickedWithTheMouseInADialogOverItsWindow) {
  const int red = 0xFF0000;  // swatch 16 of the palette
  GstPS.stroke = 0x000000;
  PhPoint_t press{};
  bool placed = false;
  Then("press the line colour", nullptr, [&] {
    PtTestClickAt(PtTestFind(gTools, "Stroke"), 4, 4, Ph_BUTTON_SELECT, 1);
  });
  // The press is read once the dialog is up, as the engineer's press that opened it.
  Then("read the press", [] { return ColourDialog() != nullptr; }, [&] { press = PtLastPointerPress(); }, false);
  PickSixteenUnderABalloon("line", &press, &placed);
  ASSERT_TRUE(PtTestWaitUntil([] { return gSteps.empty() && ColourDialog() == nullptr; }, 20000));
  EXPECT_TRUE(placed) << "the colour dialog opened away from the press at " << press.x << "," << press.y;
  EXPECT_EQ(static_cast<int>(GstPS.stroke), red);

  GstPS.grid.colour = 0x000000;
  bool pref_placed = false;
  PhPoint_t pref_press{};
  placed = false;
  Then("press the preferences", nullptr, [&] {
    PtTestClickAt(PtTestFind(gTools, "Pref"), 4, 4, Ph_BUTTON_SELECT, 1);
  });
  Then("the preferences", [] {
    PtWidget_t* grid = PtTestFind(nullptr, "GridColor");
    return grid != nullptr && PtTestIsVisible(grid);
  }, [&] {
    PtWidget_t* grid = PtTestFind(nullptr, "GridColor");
    pref_press = PtLastPointerPress();
    pref_placed = Contains(PtGetWindow(grid), pref_press);
    PtTestClickAt(grid, 4, 4, Ph_BUTTON_SELECT, 1);
  });
  Then("read the press", [] { return ColourDialog() != nullptr; }, [&] { press = PtLastPointerPress(); }, false);
  PickSixteenUnderABalloon("grid", &press, &placed);
  Then("apply the preferences", [] { return ColourDialog() == nullptr && PtTestFind(nullptr, "GApply") != nullptr; },
       [] { PtTestClick(PtTestFind(nullptr, "GApply")); }, false);
  ASSERT_TRUE(PtTestWaitUntil([] { return gSteps.empty() && PtTestFind(nullptr, "GApply") == nullptr; }, 20000));
  EXPECT_TRUE(pref_placed) << "the preferences opened away from the press at " << pref_press.x << "," << pref_press.y;
  EXPECT_TRUE(placed) << "the colour dialog opened away from the press at " << press.x << "," << press.y;
  EXPECT_EQ(static_cast<int>(GstPS.grid.colour), red);
}

}  // namespace

namespace {

// The object of the open mimic linked to the record, of the kind; null when none.
Gob* LinkedTo(const char* record, int kind) {
  for (DynLinkNode* node = GstPS.links; node != nullptr; node = node->next)
    for (DynRec* r = node->first; r != nullptr; r = r->next)
      if (r->h.type == DYN_DB_LINK && strcmp(DynDbLinkOf(r)->record, record) == 0)
        if (Gob* gob = FindGobId(node->uGobId, &GstPS.drawing); gob != nullptr && gob->type == kind) return gob;
  return nullptr;
}
// The text object of the open mimic reading the text (UTF-8); null when none.
Gob* TextReading(const char* utf8) {
  const std::string text = Utf8ToCp866(utf8);
  for (Gob* gob = GstPS.drawing.head; gob != nullptr; gob = gob->next)
    if (gob->type == GT_Text && gob->text != nullptr && text == gob->text) return gob;
  return nullptr;
}
// Where a click finds the object: its middle.
PhPoint_t Middle(const Gob* gob) {
  return {static_cast<short>((gob->extent.ul.x + gob->extent.lr.x) / 2),
          static_cast<short>((gob->extent.ul.y + gob->extent.lr.y) / 2)};
}

struct Seen {
  std::string group, type, record, first_entry;
  bool control = false;
  int entries = -1;
};
// What the link dialog shows once it is up, its first entry's text as well.
void ReadLink(Seen* seen) {
  Then("dialog", [] { PtWidget_t* w = PtTestFind(nullptr, "DBSApply"); return w != nullptr && PtTestIsVisible(w); },
       [seen] {
         PtWidget_t* window = Window("DBSApply");
         seen->group = PtTestText(ApGetWidgetPtr(window, "SelGroup"));
         seen->type = Trimmed(PtTestText(ApGetWidgetPtr(window, "SelType")));
         seen->record = PtTestText(ApGetWidgetPtr(window, "SelRecord"));
         seen->control = PtTestIsSet(ApGetWidgetPtr(window, "SelCont"));
         PtArg_t items;
         PtSetArg(&items, Pt_ARG_ITEMS, 0, 0);
         PtGetResources(ApGetWidgetPtr(window, "FieldList"), 1, &items);
         seen->entries = static_cast<int>(items.len);
         const auto* texts = reinterpret_cast<const char* const*>(items.value);
         if (items.len > 0 && texts != nullptr && texts[0] != nullptr) seen->first_entry = texts[0];
       }, false);
}

// The demo plant's boiler house as the engineer opens it in the editor: the link dialog opened
// on each of two linked objects (the return temperature's number, a pump's control button) shows
// that object's own link, in the user's words (the field "Value" shown as "Значение"), before and
// after the mimic is saved and opened again, whatever link was made last; an object without a
// link opens on the template (the last link added, until a dialog is cancelled, which empties
// it); a record the group does not hold is refused in words; and the dialogs cancelled leave the
// saved mimic the same bytes.
TEST_F(TypedPanes, TheBoilerHousesLinksOpenEachOnItsOwn) {
  mkdir((tree_->path() + "/conf/Dialogs").c_str(), 0777);
  ts::Child mimics(ts::BinPath("DemoPlant"), {"mimics", tree_->path() + "/mvr/default"});
  ASSERT_EQ(mimics.Wait(20000), 0);
  FreeFieldList(GstLastDynRec.fields);
  GstLastDynRec = DynRec{};
  GstPS.modified = 0;  // the mimic of the test before is not asked about
  File("Открыть", {"Котельная"});
  ASSERT_TRUE(Done());
  ASSERT_STREQ(GstPS.mimic.name, "BoilerHouse");
  LinksMode();
  // The mimic's title linked anew: the last link made is then the outlet temperature.
  Gob* title = TextReading("Котельная");
  ASSERT_NE(title, nullptr);
  ASSERT_EQ(FindGobAt(Middle(title).x, Middle(title).y), title);
  Choose("Связь с базой данных");
  TypeName("SelGroup", "BOILER");
  TypeName("SelRecord", "TEMP_OUT");
  ClickWhenUp("DBSApply");
  PtTestPress(gFrame, Middle(title).x, Middle(title).y, Ph_BUTTON_SELECT);
  PtTestRelease(gFrame, Middle(title).x, Middle(title).y, Ph_BUTTON_SELECT);
  ASSERT_TRUE(Done()) << gSteps.front().what;
  const uint32_t title_id = title->id;
  DynLinkNode* title_links = FindGobInDynRecList(GstPS.links, title_id);
  ASSERT_NE(title_links, nullptr);
  ASSERT_STREQ(DynDbLinkOf(title_links->first)->record, "TEMP_OUT");
  File("Сохранить");
  ASSERT_TRUE(Done());
  const std::map<std::string, std::string> saved = Files();

  for (const bool reopened : {false, true}) {
    SCOPED_TRACE(reopened ? "reopened" : "before saving");
    if (reopened) {
      File("Открыть", {"Котельная"});
      ASSERT_TRUE(Done());
      LinksMode();
    }
    gBoxes.clear();
    Gob* number = LinkedTo("TEMP_IN", GT_Text);
    Gob* button = LinkedTo("PUMP1", GT_Text);
    Gob* label = TextReading("Обратка");
    for (Gob* gob : {number, button, label}) {
      ASSERT_NE(gob, nullptr);
      ASSERT_EQ(FindGobAt(Middle(gob).x, Middle(gob).y), gob);
    }
    Seen on_number, on_button, on_label;
    std::string refused;
    for (Gob* gob : {number, button, label}) {
      Seen* seen = gob == number ? &on_number : gob == button ? &on_button : &on_label;
      Choose("Связь с базой данных");
      ReadLink(seen);
      if (gob == label) {
        TypeName("SelGroup", "BOILER");
        TypeName("SelRecord", "NO_SUCH");
        Read("SelRecord", &refused);
      }
      ClickWhenUp("DBSCancel");
      PtTestPress(gFrame, Middle(gob).x, Middle(gob).y, Ph_BUTTON_SELECT);
      PtTestRelease(gFrame, Middle(gob).x, Middle(gob).y, Ph_BUTTON_SELECT);
      ASSERT_TRUE(Done()) << gSteps.front().what;
    }
    EXPECT_EQ(on_number.group, "BOILER");
    EXPECT_EQ(on_number.type, "Числовая");
    EXPECT_EQ(on_number.record, "TEMP_IN");
    EXPECT_FALSE(on_number.control);
    EXPECT_EQ(on_number.entries, 1);
    EXPECT_EQ(on_number.first_entry, "Число\tЗначение");
    EXPECT_EQ(on_button.group, "PUMPS");
    EXPECT_EQ(on_button.type, "Логическая");
    EXPECT_EQ(on_button.record, "PUMP1");
    EXPECT_TRUE(on_button.control);
    EXPECT_EQ(on_button.entries, 0);
    // Before saving the template is the title's link, added last; its dialog cancelled emptied
    // it, so after reopening the object without a link opens empty.
    EXPECT_EQ(on_label.group, reopened ? "" : "BOILER");
    EXPECT_EQ(on_label.type, reopened ? "" : "Числовая");
    EXPECT_EQ(on_label.record, reopened ? "" : "TEMP_OUT");
    EXPECT_FALSE(on_label.control);
    EXPECT_EQ(on_label.entries, 0);
    EXPECT_EQ(refused, on_label.record);  // not taken: the box shows the record it had
    // Asked to edit or add on each linked object (answered edit), told the record refused.
    ASSERT_EQ(gBoxes.size(), 3u) << PtTestJoin(gBoxes);
    EXPECT_EQ(gBoxes[0], ps::Msg(29445));
    EXPECT_EQ(gBoxes[1], ps::Msg(29445));
    EXPECT_NE(gBoxes[2].find("NO_SUCH"), std::string::npos) << gBoxes[2];
    title_links = FindGobInDynRecList(GstPS.links, title_id);
    ASSERT_NE(title_links, nullptr);
    EXPECT_STREQ(DynDbLinkOf(title_links->first)->record, "TEMP_OUT");
    EXPECT_EQ(FindGobInDynRecList(GstPS.links, label->id), nullptr);
    File("Сохранить");
    ASSERT_TRUE(Done());
    EXPECT_EQ(Files(), saved);
  }
}

}  // namespace

namespace {

// The mimic's access level in the details is shown and chosen by its group's name in the user's
// words ("Инженер-технолог", not the stored "Engineer"); the level chosen is the group's.
TEST_F(TypedPanes, TheMimicsAccessLevelIsShownInWords) {
  GstPS.mimic_edit = MimicRec{};
  GstPS.mimic_edit.accessLevel = 0x80;
  PtWidget_t* det = OpenMimicDet();
  ASSERT_NE(det, nullptr);
  const std::string shown = PtTestText(ApGetWidgetPtr(det, "Access"));
  Choose("Начальник смены");
  Then("clicked", nullptr, [] {}, false);
  PtTestClick(ApGetWidgetPtr(det, "Access"));
  ASSERT_TRUE(Done()) << gSteps.front().what;
  const std::string chosen = PtTestText(ApGetWidgetPtr(det, "Access"));
  const int level = GstPS.mimic_edit.accessLevel;
  CloseMimicDet();
  EXPECT_EQ(shown, "Инженер-технолог");
  EXPECT_EQ(chosen, "Начальник смены");
  EXPECT_EQ(level, 0x40);
}

}  // namespace
