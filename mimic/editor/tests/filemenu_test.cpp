// PanelSmith's File menu as the engineer uses it: the Tools and canvas windows up, the message
// manager serving the installation's texts (with a few made hostile: conversions the code does
// not pass), and the menus and boxes answered by a timer.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "editor_env.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "mimic/objects/extent.h"
#include "mimic/objects/gobdraw.h"
#include "mimic/objects/gobfile.h"
#include "platform/gui/events.h"
#include "platform/gui/image.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlcolorsel.h"
#include "suite/dvldial.h"
#include "suite/dvlpaths.h"
#include "suite/dvltesting.h"
#include "toolkit/qvinit.h"

namespace ts = dovrel::test;

namespace {

using editortest::BesideTheMenus;
using editortest::gConf;

// What the engineer answers, in order: a menu item by its text, or a box's button (1-3).
struct Answer {
  std::string item;
  int button;
};
std::deque<Answer> gAnswers;
std::vector<std::string> gBoxes;  // the texts of the boxes shown
PtWidget_t* gTools = nullptr;
PtWidget_t* gFrame = nullptr;

std::string Trimmed(const char* text) {
  std::string t = text != nullptr ? text : "";
  t.erase(0, t.find_first_not_of(' '));
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

PtWidget_t* ShownMenu() {
  for (PtWidget_t* root : {gTools, gFrame, PtTestFind(nullptr, "DispDynInfo")})
    for (PtWidget_t* w = PtWidgetFamily(root, nullptr); root && w; w = PtWidgetFamily(root, w))
      if (PtWidgetClass(w) == PtMenu && PtMenuIsUp(w)) return w;
  return nullptr;
}

// The first button of the window whose text holds the part.
PtWidget_t* ButtonWith(PtWidget_t* window, const std::string& part) {
  for (PtWidget_t* w = PtWidgetFamily(window, nullptr); w; w = PtWidgetFamily(window, w))
    if (PtWidgetClass(w) == PtButton && std::string(PtTestText(w)).find(part) != std::string::npos)
      return w;
  return nullptr;
}

// The link tree's first entry clicked, once the tree is up (a timer of its own: the menu the
// click opens is answered by the operator meanwhile).
int ClickTree(void*, unsigned) {
  PtWidget_t* tree = PtTestFind(nullptr, "DynTree");
  if (tree == nullptr || !PtTestIsVisible(tree)) return Pt_CONTINUE;
  PtTestClickAt(tree, 20, 8, Ph_BUTTON_SELECT, 1);
  return Pt_END;
}

int Operate(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  // The node selector: nodes 3 and 4 switched on, applied.
  if (!gAnswers.empty() && gAnswers.front().item == "#nodes") {
    PtWidget_t* node = PtTestFind(nullptr, "256");
    if (node == nullptr) return Pt_CONTINUE;
    PtWidget_t* window = PtGetWindow(node);
    gAnswers.pop_front();
    PtTestClick(ButtonWith(window, "3"));
    PtTestClick(ButtonWith(window, "4"));
    PtTestClick(ButtonWith(window, "Применить"));
    return Pt_CONTINUE;
  }
  // A file selector: the name answered (after "#file:"), then its first button.
  if (!gAnswers.empty() && gAnswers.front().item.rfind("#file:", 0) == 0) {
    PtWidget_t* selector = PtTestFind(nullptr, "selector");
    if (selector == nullptr || !PtTestIsVisible(selector)) return Pt_CONTINUE;
    PtWidget_t* window = PtGetWindow(selector);
    const std::string name = gAnswers.front().item.substr(6);
    gAnswers.pop_front();
    PtSetResource(PtTestFind(window, "name"), Pt_ARG_TEXT_STRING, name.c_str(), 0);
    PtTestClick(PtTestFind(window, "btn1"));
    return Pt_CONTINUE;
  }
  // A file selector: the name answered (after "#type:") typed into its field, then its first
  // button.
  if (!gAnswers.empty() && gAnswers.front().item.rfind("#type:", 0) == 0) {
    PtWidget_t* selector = PtTestFind(nullptr, "selector");
    if (selector == nullptr || !PtTestIsVisible(selector)) return Pt_CONTINUE;
    PtWidget_t* window = PtGetWindow(selector);
    const std::string name = gAnswers.front().item.substr(6);
    gAnswers.pop_front();
    PtWidget_t* field = PtTestFind(window, "name");
    PtTestClick(field);
    PtTestKey(field, 'a', Pk_KM_Ctrl);
    PtTestType(field, name.c_str());
    PtTestClick(PtTestFind(window, "btn1"));
    return Pt_CONTINUE;
  }
  // A file selector: the row of the name answered (after "#pick:") clicked, then its first
  // button; the rows are clicked from the top until the name field shows it.
  if (!gAnswers.empty() && gAnswers.front().item.rfind("#pick:", 0) == 0) {
    PtWidget_t* selector = PtTestFind(nullptr, "selector");
    if (selector == nullptr || !PtTestIsVisible(selector)) return Pt_CONTINUE;
    PtWidget_t* window = PtGetWindow(selector);
    const std::string name = "/" + gAnswers.front().item.substr(6);
    gAnswers.pop_front();
    for (int row = 1; PtTestSelect(selector, row) == 0; ++row) {
      const std::string shown = PtTestText(PtTestFind(window, "name"));
      if (shown.size() >= name.size() && shown.compare(shown.size() - name.size(), name.size(), name) == 0)
        break;
    }
    PtTestClick(PtTestFind(window, "btn1"));
    return Pt_CONTINUE;
  }
  if (PtWidget_t* message = PtTestFind(nullptr, "message")) {
    PtWidget_t* window = PtGetWindow(message);
    ApSetName(message, "");
    gBoxes.push_back(PtTestText(message));
    int button = 1;
    if (!gAnswers.empty() && gAnswers.front().item.empty()) {
      button = gAnswers.front().button;
      gAnswers.pop_front();
    }
    PtWidget_t* b = PtTestFind(window, ("btn" + std::to_string(button)).c_str());
    PtTestClick(b != nullptr ? b : PtTestFind(window, "btn1"));
    return Pt_CONTINUE;
  }
  if (PtWidget_t* menu = ShownMenu()) {
    const std::string want = !gAnswers.empty() ? gAnswers.front().item : "";
    if (!gAnswers.empty()) gAnswers.pop_front();
    for (PtWidget_t* w = PtWidgetFamily(menu, nullptr); w; w = PtWidgetFamily(menu, w))
      if (PtWidgetClass(w) == PtLabel && want == Trimmed(PtGetString(w, Pt_ARG_TEXT_STRING))) {
        PtTestClick(w);
        return Pt_CONTINUE;
      }
    PtTestKey(menu, Pk_Escape, 0);
  }
  return Pt_CONTINUE;
}

struct Exited {
  int status;
};
struct FormatObject;

class FileMenuSteps : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new ts::RunDir;
    tree_ = new ts::TempDir;
    mkdir((*tree_ / "default").c_str(), 0755);
    // Texts with conversions nobody passes come first (the first definition of a number wins).
    const std::string hostile =
        "30445,00000000,%s - %s %n%n%d%s%s%s%s%s\n29415,00000000,%n%s%s%d%s%s%s%s not saved\n";
    const std::string install = std::string(DOVREL_SOURCE_DIR) + "/demo/install/default/";
    ts::WriteFile(*tree_ / "default/SrvrMessages", hostile + ts::ReadFile(install + "SrvrMessages"));
    ts::WriteFile(*tree_ / "default/GUIMessages", ts::ReadFile(install + "GUIMessages"));
    manager_ = new ts::Child(ts::BinPath("RIZIV"), {},
                             {"MVRPATH=" + tree_->path(), "CONFPATH=" + gConf->path()});
    ts::WaitForName("RIZIV", 10000);
    GetMsgReset();
  }
  static void TearDownTestSuite() {
    delete manager_;
    delete tree_;
    delete run_;
    GetMsgReset();
  }
  void SetUp() override {
    if (access(ts::BinPath("RIZIV").c_str(), X_OK) != 0) GTEST_SKIP() << "RIZIV not built";
    FreeDrawing();
    FreeDynamix(&GstPS.links);
    GstPS.mimic = MimicRec{};
    GstPS.modified = 0;
    frame_ = gFrame = ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);
    tools_ = gTools = ApLinkWindow(nullptr, "Tools", InitTools, nullptr);
    ASSERT_NE(frame_, nullptr);
    ASSERT_NE(tools_, nullptr);
    gAnswers.clear();
    gBoxes.clear();
    timer_ = PtAppAddTimer(5, 5, Operate, nullptr);
    GPanelSmithExit = [](int status) { throw Exited{status}; };
    // No server here: the user in force is an engineer (the rights are tested on a server).
    GPanelSmithAccessLevel = [] { return 200; };
  }
  void TearDown() override {
    GPanelSmithAccessLevel = CurrentAccessLevelAM;
    PtAppRemoveTimer(timer_);
    FreeDynamix(&GstPS.links);
    FreeDrawing();
    if (tools_ != nullptr) PtDestroyWidget(tools_);
    if (frame_ != nullptr && PtWidgetIsAlive(frame_)) PtDestroyWidget(frame_);
    gTools = gFrame = nullptr;
    ps::ForgetWindows();
  }
  // A File menu command: the exit status, or -1 when the editor goes on.
  int File(const char* tag) {
    try {
      FileMenu(tag);
    } catch (const Exited& e) {
      return e.status;
    }
    return -1;
  }
  Gob* AddBox() {
    Gob* gob = AllocGob(GT_Rect);
    GobBox(gob)->x1 = 10, GobBox(gob)->y1 = 10, GobBox(gob)->x2 = 50, GobBox(gob)->y2 = 40;
    gob->id = ++GstPS.last_id;
    SetGobExtent(gob);
    AddGobToDrawing(gob, &GstPS.drawing);
    GstPS.modified = 1;
    return gob;
  }
  static std::string Pictures() { return *gConf / "Pictures"; }
  // An object drawn, its format dialog walked at the choice, saved and opened again.
  void FormatWalk(const FormatObject& o, const PtTestFillPass& pass);
  std::string Title() const { return PtGetString(frame_, Pt_ARG_WINDOW_TITLE); }

  static ts::RunDir* run_;
  static ts::TempDir* tree_;
  static ts::Child* manager_;
  PtWidget_t* frame_ = nullptr;
  PtWidget_t* tools_ = nullptr;
  unsigned timer_ = 0;
};
ts::RunDir* FileMenuSteps::run_ = nullptr;
ts::TempDir* FileMenuSteps::tree_ = nullptr;
ts::Child* FileMenuSteps::manager_ = nullptr;

// A save that fails is told in a box, and the drawing stays open and changed: neither a new
// mimic nor the end of the program drops it. Once the save can be made, Exit saves and ends.
TEST_F(FileMenuSteps, AFailedSaveKeepsTheDrawing) {
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Blocked");
  AddBox();
  const std::string in_the_way = Pictures() + "/Blocked.dyn";
  ASSERT_EQ(mkdir(in_the_way.c_str(), 0755), 0);  // the dynamics file cannot replace it

  EXPECT_EQ(File("S"), -1);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("not saved"), std::string::npos) << gBoxes[0];
  EXPECT_EQ(+GstPS.modified, 1);

  gAnswers = {{"", 1}};  // New: save first, yes
  EXPECT_EQ(File("N"), -1);
  EXPECT_EQ(gBoxes.size(), 3u);  // the question, then the failure
  EXPECT_NE(+GstPS.drawing.head, nullptr);
  EXPECT_STREQ(GstPS.mimic.name, "Blocked");
  EXPECT_EQ(+GstPS.modified, 1);

  gAnswers = {{"", 1}};
  EXPECT_EQ(File("E"), -1);  // still open
  EXPECT_NE(+GstPS.drawing.head, nullptr);
  EXPECT_EQ(+GstPS.modified, 1);

  ASSERT_EQ(rmdir(in_the_way.c_str()), 0);
  gAnswers = {{"", 1}};
  EXPECT_EQ(File("E"), 0);
  struct stat st;
  EXPECT_EQ(stat(in_the_way.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// A name the mimic menus cannot hold is not saved (the mimic could not be chosen from them
// again): the box says why, and nothing is written until the name is changed.
TEST_F(FileMenuSteps, ANameTheMenuCannotHoldIsNotSaved) {
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Boiler;2");
  AddBox();
  EXPECT_EQ(File("S"), -1);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("Boiler;2"), std::string::npos) << gBoxes[0];
  EXPECT_NE(gBoxes[0].find("; < > @ ^ |"), std::string::npos) << gBoxes[0];
  EXPECT_EQ(+GstPS.modified, 1);
  struct stat st;
  EXPECT_NE(stat((Pictures() + "/Boiler;2.dvp").c_str(), &st), 0);
  EXPECT_NE(stat((Pictures() + "/Boiler;2.dyn").c_str(), &st), 0);
  MimicRec record{};
  EXPECT_EQ(GetMimicData(&record, "Boiler;2"), 0);

  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Boiler 2");
  EXPECT_EQ(File("S"), -1);
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(+GstPS.modified, 0);
  EXPECT_EQ(GetMimicData(&record, "Boiler 2"), 1);
}

// A cut object can still be undone after a save that failed (by Save, or by the save of New):
// the undo buffer goes only with a save made.
TEST_F(FileMenuSteps, AFailedSaveKeepsWhatCanBeUndone) {
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Undoable");
  GstPS.mode = PS_MODE_EDIT;
  Gob* cut = AddBox();
  AddBox();
  const uint32_t id = cut->id;
  for (const char* command : {"S", "N"}) {
    SCOPED_TRACE(command);
    ps::ClearSelection();
    FindGobId(id, &GstPS.drawing)->flags |= GOB_SELECTED;
    Cut();
    ASSERT_EQ(FindGobId(id, &GstPS.drawing), nullptr);
    gBoxes.clear();
    {
      ts::FailingWrites failing(Pictures() + "/Undoable.dvp", "write");
      gAnswers = {{"", 1}};  // New: save first, yes
      EXPECT_EQ(File(command), -1);
    }
    EXPECT_FALSE(gBoxes.empty());
    EXPECT_STREQ(GstPS.mimic.name, "Undoable");
    Undo();
    EXPECT_NE(FindGobId(id, &GstPS.drawing), nullptr);
  }
  // Saved: the undo buffer is emptied, the cut object's links are dropped and not reported.
  ps::ClearSelection();
  FindGobId(id, &GstPS.drawing)->flags |= GOB_SELECTED;
  Cut();
  gBoxes.clear();
  EXPECT_EQ(File("S"), -1);
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_EQ(+GstPS.undo.head, nullptr);
}

// A links file that could not be read whole (another version, or cut short) is said when the
// mimic opens, and saving the mimic over it (with the links read only) is asked first; the
// default answer leaves the file as it was.
TEST_F(FileMenuSteps, LinksReadInPartAreNotSavedOverUnasked) {
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Partial");
  Gob* box = AddBox();
  for (const char* record : {"TEMP_OUT", "TEMP_SP"}) {
    DynRec db{};
    auto* link = DynDbLinkOf(&db);
    snprintf(link->server, sizeof link->server, "DEMO");
    snprintf(link->group, sizeof link->group, "BOILER");
    snprintf(link->record, sizeof link->record, "%s", record);
    link->record_type = 1;
    ASSERT_EQ(PSAddDynRec(&GstPS.links, box->id, box, DYN_DB_LINK, &db), 1);
  }
  ASSERT_EQ(SaveDynamix(nullptr, nullptr), 1);
  const std::string path = Pictures() + "/Partial.dyn";
  const std::string whole = ts::ReadFile(path);
  struct Case {
    const char* name;
    std::string damaged;
  } cases[] = {{"another version", "DYNDEF_9.99" + whole.substr(11)},
               {"cut short", whole.substr(0, whole.size() - 30)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ts::WriteFile(path, c.damaged));
    gBoxes.clear();
    ASSERT_EQ(OpenMimic("Partial"), 1);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(gBoxes[0].find("не полностью"), std::string::npos) << gBoxes[0];
    gAnswers = {{"", 2}};
    EXPECT_EQ(File("S"), -1);
    EXPECT_EQ(gBoxes.size(), 2u);
    EXPECT_EQ(ts::ReadFile(path), c.damaged);
    EXPECT_EQ(+GstPS.modified, 1);
    gAnswers = {{"", 1}};
    EXPECT_EQ(File("S"), -1);
    EXPECT_EQ(gBoxes.size(), 3u);
    EXPECT_NE(ts::ReadFile(path), c.damaged);
    EXPECT_EQ(+GstPS.modified, 0);
    // Read whole now: saved without a question.
    ASSERT_EQ(OpenMimic("Partial"), 1);
    EXPECT_EQ(File("S"), -1);
    EXPECT_EQ(gBoxes.size(), 3u);
  }
}

// A drawing or a group named in Cyrillic, chosen in the file selector (which shows the name on
// disk, CP866, in UTF-8) or typed there, is read and written by its name on disk: the selector's
// UTF-8 path named no file, so a drawing chosen was not loaded and one chosen to be replaced was
// written beside it under another name, without the question.
TEST_F(FileMenuSteps, ADrawingOrGroupNamedInCyrillicIsTheFileOnDisk) {
  const std::string pump = Utf8ToCp866("Насос"), boiler = Utf8ToCp866("Котёл");
  AddBox();
  ASSERT_EQ(SaveDrawing(&GstPS.drawing, Pictures().c_str(), pump.c_str()), 1);
  const std::string drawing = Pictures() + "/" + pump + ".dvp", saved = ts::ReadFile(drawing);
  NewMimic();
  gAnswers = {{"#pick:Насос.dvp", 0}};
  EXPECT_EQ(File("L"), -1);
  EXPECT_TRUE(gBoxes.empty()) << gBoxes.front();
  ASSERT_NE(GstPS.drawing.head, nullptr);
  AddBox();
  gAnswers = {{"#pick:Насос.dvp", 0}, {"", 2}};  // replaced? no
  EXPECT_EQ(File("P"), -1);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("Заменить"), std::string::npos) << gBoxes[0];
  EXPECT_EQ(ts::ReadFile(drawing), saved);
  // Typed, a new drawing and a new group are written under their names in CP866.
  gBoxes.clear();
  gAnswers = {{"#file:" + Pictures() + "/Котёл", 0}};
  EXPECT_EQ(File("P"), -1);
  EXPECT_TRUE(gBoxes.empty()) << gBoxes.front();
  EXPECT_EQ(access((Pictures() + "/" + boiler + ".dvp").c_str(), R_OK), 0);
  EXPECT_NE(access((Pictures() + "/Котёл.dvp").c_str(), F_OK), 0);
  ps::ClearSelection();
  GstPS.drawing.head->flags |= GOB_SELECTED;
  DoGroup();
  gAnswers = {{"#file:" + *gConf / "Gogs/Котёл", 0}};
  EXPECT_EQ(SaveGog(GstPS.drawing.tail), 1);
  EXPECT_EQ(access((*gConf / ("Gogs/" + boiler + ".gog")).c_str(), R_OK), 0);
  unlink((*gConf / ("Gogs/" + boiler + ".gog")).c_str());
  for (const std::string& name : {pump, boiler})
    for (const char* ext : {".dvp", ".dyn"}) unlink((Pictures() + "/" + name + ext).c_str());
}

// A configuration whose path has a Cyrillic directory (written on disk in CP866, as the suite
// names its files): the File menu's selector opens in its pictures' directory and a drawing
// chosen there is read; the group library's selector opens in the library and a group chosen
// there is replaced when said. The selector was given the directory's bytes as they stand, not
// the UTF-8 it takes, and listed nothing: nothing could be chosen.
TEST_F(FileMenuSteps, AFileIsChosenInAConfigurationNamedInCyrillic) {
  ts::TempDir tree;
  const std::string plant = tree.path() + "/" + Utf8ToCp866("Котельная");
  const std::string pictures = plant + "/Pictures", gogs = plant + "/Gogs";
  for (const std::string& dir : {plant, pictures, gogs}) ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  setenv("PICTURES", pictures.c_str(), 1);
  setenv("GOGS", gogs.c_str(), 1);
  DovrelPathsReset();
  AddBox();
  ASSERT_EQ(SaveDrawing(&GstPS.drawing, pictures.c_str(), "Pump"), 1);
  NewMimic();
  ASSERT_EQ(GstPS.drawing.head, nullptr);
  gAnswers = {{"#pick:Pump.dvp", 0}};
  EXPECT_EQ(File("L"), -1);
  EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);
  ASSERT_NE(GstPS.drawing.head, nullptr);
  ASSERT_TRUE(ts::WriteFile(gogs + "/Valve.gog", "the library's group"));
  ps::ClearSelection();
  GstPS.drawing.head->flags |= GOB_SELECTED;
  DoGroup();
  GstPS.gog_name[0] = '\0';  // none saved yet: the selector opens in the library
  gAnswers = {{"#pick:Valve.gog", 0}, {"", 1}};  // replaced? yes
  EXPECT_EQ(SaveGog(GstPS.drawing.tail), 1);
  ASSERT_EQ(gBoxes.size(), 1u) << PtTestJoin(gBoxes);
  EXPECT_NE(gBoxes[0].find("Valve.gog"), std::string::npos) << gBoxes[0];
  EXPECT_NE(ts::ReadFile(gogs + "/Valve.gog"), "the library's group");
  // Saved again, the name remembered: the selector opens in the directory of the group saved
  // last and lists it (given the group's file, it listed nothing). One in a directory of the
  // library opens in that directory.
  const std::string valves = gogs + "/" + Utf8ToCp866("Клапаны");
  ASSERT_EQ(mkdir(valves.c_str(), 0755), 0);
  ASSERT_TRUE(ts::WriteFile(valves + "/Gate.gog", "the library's group"));
  // The answers, each a save: the row picked (or the path typed) and "replaced? yes".
  const std::vector<std::string> picks = {"#pick:Valve.gog",
                                          "#file:" + Cp866ToUtf8(valves.c_str()) + "/Gate.gog",
                                          "#pick:Gate.gog"};
  for (const std::string& pick : picks) {
    SCOPED_TRACE(pick);
    gBoxes.clear();
    gAnswers = {{pick, 0}, {"", 1}};
    EXPECT_EQ(SaveGog(GstPS.drawing.tail), 1);
    EXPECT_EQ(gBoxes.size(), 1u) << PtTestJoin(gBoxes);
  }
  EXPECT_EQ(std::string(GstPS.gog_name), Utf8ToCp866("Клапаны/Gate.gog"));
  EXPECT_NE(ts::ReadFile(valves + "/Gate.gog"), "the library's group");
  unsetenv("PICTURES");
  unsetenv("GOGS");
  DovrelPathsReset();
}

// The group library's window, on a timer of its own (a box its field opens is answered by the
// operator's timer meanwhile): a path typed into its field and entered ("#gog:<path>"), the
// field's text before the first kept in gGogShown; "#take" takes the group shown (a press on it).
std::string gGogShown;
int GogSteps(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard || gAnswers.empty() || PtTestFind(nullptr, "message")) return Pt_CONTINUE;
  const std::string item = gAnswers.front().item;
  PtWidget_t* field = PtTestFind(nullptr, "GogFile");
  if (field == nullptr || !PtTestIsVisible(field)) return Pt_CONTINUE;
  if (item.rfind("#gog:", 0) == 0) {
    gAnswers.pop_front();
    if (gGogShown.empty()) gGogShown = PtTestText(field);
    PtTestClick(field);
    PtTestKey(field, 'a', Pk_KM_Ctrl);
    PtTestType(field, item.substr(5).c_str());
    PtTestKey(field, Pk_Return, 0);
  } else if (item == "#take") {
    gAnswers.pop_front();
    PtTestClickAt(PtTestFind(PtGetWindow(field), "GogArea"), 5, 5, Ph_BUTTON_SELECT, 1);
  }
  return Pt_CONTINUE;
}

// A configuration under a directory named in UTF-8 with a dash ("Завод — 1"), its pictures'
// directory that one or one below it named in CP866 (as the suite names its own): the File
// menu's selector opens there and a drawing chosen is read (L); a drawing saved as a file of a
// new name typed there (P) is written under its name in CP866 and read back; a new name with a
// sign CP866 has no code for is refused in words, nothing written. Read whole, the mixed path
// showed "тАФ" for the dash (the selector listed nothing), and a path not yet on disk was
// turned into CP866 whole and refused for the dash.
TEST_F(FileMenuSteps, ADrawingIsChosenInAConfigurationNamedWithADash) {
  ts::TempDir tree;
  const std::string plant = tree.path() + "/Завод — 1";
  ASSERT_EQ(mkdir(plant.c_str(), 0755), 0);
  const std::string boiler = Utf8ToCp866("Котёл");
  for (const std::string& pictures : {plant, plant + "/" + Utf8ToCp866("Картины")}) {
    SCOPED_TRACE(PathToUtf8(pictures.c_str()));
    if (pictures != plant) ASSERT_EQ(mkdir(pictures.c_str(), 0755), 0);
    setenv("PICTURES", pictures.c_str(), 1);
    DovrelPathsReset();
    gBoxes.clear();
    AddBox();
    ASSERT_EQ(SaveDrawing(&GstPS.drawing, pictures.c_str(), "Pump"), 1);
    NewMimic();
    ASSERT_EQ(GstPS.drawing.head, nullptr);
    gAnswers = {{"#pick:Pump.dvp", 0}};
    EXPECT_EQ(File("L"), -1);
    EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);
    ASSERT_NE(GstPS.drawing.head, nullptr);
    gAnswers = {{"#type:Котёл", 0}};
    EXPECT_EQ(File("P"), -1);
    EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);
    EXPECT_EQ(access((pictures + "/" + boiler + ".dvp").c_str(), R_OK), 0);
    NewMimic();
    gAnswers = {{"#pick:Котёл.dvp", 0}};
    EXPECT_EQ(File("L"), -1);
    EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);
    EXPECT_NE(GstPS.drawing.head, nullptr);
    gAnswers = {{"#type:Котёл — 2", 0}};
    EXPECT_EQ(File("P"), -1);
    ASSERT_EQ(gBoxes.size(), 1u) << PtTestJoin(gBoxes);
    EXPECT_NE(gBoxes[0].find("без кода"), std::string::npos) << gBoxes[0];
    for (const auto& entry : std::filesystem::directory_iterator(pictures))
      EXPECT_EQ(entry.path().filename().string().find('2'), std::string::npos) << entry.path();
    NewMimic();
  }
  unsetenv("PICTURES");
  DovrelPathsReset();
}

// A group saved to the library under a Russian name, in a configuration whose path is Russian
// too (written on disk in CP866, alone or below an installation's directory named in UTF-8 with
// a dash), is found there again: the library's field shows its path, and the name typed there
// is the one saved. A name the library does not hold is told, its path whole.
TEST_F(FileMenuSteps, AGroupSavedUnderARussianNameIsLoadedBack) {
  for (const std::string& dir : {Utf8ToCp866("Котельная"), "Завод — 1/" + Utf8ToCp866("Котельная")}) {
    SCOPED_TRACE(PathToUtf8(dir.c_str()));
    ts::TempDir tree;
    const std::string gogs = tree.path() + "/" + dir;
    ASSERT_EQ(std::filesystem::create_directories(gogs), true);
    setenv("GOGS", gogs.c_str(), 1);
    DovrelPathsReset();
    struct PathsAtEnd {
      ~PathsAtEnd() {
        unsetenv("GOGS");
        DovrelPathsReset();
      }
    } restore;
    const std::string library = PathToUtf8(gogs.c_str());
    Gob* box = AddBox();
    ps::ClearSelection();
    box->flags |= GOB_SELECTED;
    DoGroup();
    gBoxes.clear();
    gAnswers = {{"#type:" + library + "/Насос", 0}};
    ASSERT_EQ(SaveGog(GstPS.drawing.tail), 1) << PtTestJoin(gBoxes);
    const std::string saved = gogs + "/" + Utf8ToCp866("Насос.gog");
    ASSERT_EQ(access(saved.c_str(), R_OK), 0);

    ClearCopyBuffer();
    gBoxes.clear();
    gGogShown.clear();
    gAnswers = {{"#gog:" + library + "/Нет", 0}, {"#gog:" + library + "/Насос", 0}, {"#take", 0}};
    const unsigned timer = PtAppAddTimer(5, 5, GogSteps, nullptr);
    LoadGog();
    PtAppRemoveTimer(timer);
    EXPECT_TRUE(gAnswers.empty());
    EXPECT_EQ(gGogShown, library);
    EXPECT_EQ(gBoxes.size(), 1u) << PtTestJoin(gBoxes);
    EXPECT_NE(PtTestJoin(gBoxes).find("Группа " + library + "/Нет не найдена"), std::string::npos)
        << PtTestJoin(gBoxes);
    EXPECT_EQ(+GstPS.dialog_result, 1);
    EXPECT_NE(GstPS.copy.head, nullptr);
    EXPECT_EQ(std::string(GstPS.gog_path), saved);
    ClearCopyBuffer();
    NewMimic();
  }
}

// A group of the library saved under the name of one already there: replaced only when the
// engineer says so.
TEST_F(FileMenuSteps, AGroupOfTheLibraryIsReplacedOnlyWhenSaid) {
  const std::string group = *gConf / "Gogs/taken.gog";
  ASSERT_TRUE(ts::WriteFile(group, "the library's group"));
  Gob* box = AddBox();
  box->flags |= GOB_SELECTED;
  DoGroup();
  Gob* end = GstPS.drawing.tail;
  ASSERT_EQ(+end->type, GT_GroupEnd);
  gBoxes.clear();
  gAnswers = {{"#file:" + group, 0}, {"", 2}};
  EXPECT_EQ(SaveGog(end), 0);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("Заменить"), std::string::npos) << gBoxes[0];
  EXPECT_EQ(ts::ReadFile(group), "the library's group");
  gAnswers = {{"#file:" + group, 0}, {"", 1}};
  EXPECT_EQ(SaveGog(end), 1);
  EXPECT_NE(ts::ReadFile(group), "the library's group");
  unlink(group.c_str());
}

// A group name longer than the editor holds is refused with a box, nothing written; one that
// fits is saved under its whole name.
TEST_F(FileMenuSteps, ALongGroupNameIsRefusedNotCut) {
  const std::string dir = *gConf / ("Gogs/" + std::string(200, 'a'));
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  Gob* box = AddBox();
  box->flags |= GOB_SELECTED;
  DoGroup();
  Gob* end = GstPS.drawing.tail;
  ASSERT_EQ(+end->type, GT_GroupEnd);
  gBoxes.clear();
  const std::string too_long = dir + "/" + std::string(60, 'b') + ".gog";
  gAnswers = {{"#file:" + too_long, 0}};
  EXPECT_EQ(SaveGog(end), 0);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("длиннее 258"), std::string::npos) << gBoxes[0];
  auto entries = [&] {
    std::vector<std::string> names;
    if (DIR* listing = opendir(dir.c_str())) {
      while (dirent* e = readdir(listing))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      closedir(listing);
    }
    return names;
  };
  EXPECT_TRUE(entries().empty());
  const std::string fits = dir + "/" + std::string(50, 'b') + ".gog";
  gAnswers = {{"#file:" + fits, 0}};
  EXPECT_EQ(SaveGog(end), 1);
  EXPECT_EQ(entries(), std::vector<std::string>{std::string(50, 'b') + ".gog"});
  unlink(fits.c_str());
  rmdir(dir.c_str());
}

// A group with a group inside, made as the engineer makes it: two boxes collected with Shift and
// grouped with Ctrl+G, that group and a third box grouped again. The markers of each group span
// all its members, those of the group inside too, and the handle and the area redrawn are the
// outer group's; saved from the File menu, the mimic opens again with the same nesting and
// extents, and saved unchanged it is the same bytes. The outer start marker kept the extent of
// the first object grouped and the inner one took the outer group's: opened again, the inner
// group's end was dropped and the outer group came back as one flat group.
TEST_F(FileMenuSteps, AGroupWithAGroupInsideOpensAgainTheSame) {
  BesideTheMenus beside;
  gAnswers = {{"Новая", 0}};
  PtTestClick(PtTestFind(tools_, "MFile"));
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Nested");
  snprintf(GstPS.mimic.title, sizeof GstPS.mimic.title, "Nested");
  gAnswers = {{"Рисование", 0}};
  PtTestClick(PtTestFind(tools_, "DMode"));
  PtTestClickAt(PtTestFind(tools_, "Box"), 6, 8, Ph_BUTTON_SELECT, 1);
  struct Corners {
    int x1, y1, x2, y2;
  };
  const Corners boxes[] = {{20, 20, 60, 50}, {100, 30, 140, 70}, {40, 120, 90, 160}};
  std::vector<Gob*> drawn;
  for (const Corners& b : boxes) {
    PtTestPress(frame_, b.x1, b.y1, Ph_BUTTON_SELECT);
    PtTestMove(frame_, b.x2, b.y2, Ph_BUTTON_SELECT);
    PtTestRelease(frame_, b.x2, b.y2, Ph_BUTTON_SELECT);
    ASSERT_NE(GstPS.drawing.tail, nullptr);
    drawn.push_back(GstPS.drawing.tail);
  }
  auto Union = [](std::initializer_list<const Gob*> gobs) {
    PhRect_t all = (*gobs.begin())->extent;
    for (const Gob* g : gobs) MaxExtent(&all, &g->extent);
    return all;
  };
  const PhRect_t inner = Union({drawn[0], drawn[1]}), outer = Union({drawn[0], drawn[1], drawn[2]});
  gAnswers = {{"Правка", 0}};
  PtTestClick(PtTestFind(tools_, "DMode"));
  PtTestClickWith(frame_, 30, 30, Ph_BUTTON_SELECT, 1, Pk_KM_Shift);
  PtTestClickWith(frame_, 110, 40, Ph_BUTTON_SELECT, 1, Pk_KM_Shift);
  PtTestKey(frame_, 'g', Pk_KM_Ctrl);
  PtTestClickWith(frame_, 30, 30, Ph_BUTTON_SELECT, 1, Pk_KM_Shift);  // the group
  PtTestClickWith(frame_, 50, 130, Ph_BUTTON_SELECT, 1, Pk_KM_Shift);
  PtTestKey(frame_, 'g', Pk_KM_Ctrl);

  // The drawing as a line per object: type, level, id and extent.
  auto Layout = [](const MimicDrawing& d) {
    std::vector<std::string> lines;
    for (const Gob* g = d.head; g != nullptr; g = g->next) {
      char line[120];
      snprintf(line, sizeof line, "type %d level %d id %u at %d,%d %d,%d", g->type, g->level, g->id,
               g->extent.ul.x, g->extent.ul.y, g->extent.lr.x, g->extent.lr.y);
      lines.push_back(line);
    }
    return lines;
  };
  auto Line = [](int type, int level, const Gob* g, PhRect_t at) {
    char line[120];
    snprintf(line, sizeof line, "type %d level %d id %u at %d,%d %d,%d", type, level,
             g != nullptr ? g->id : 0u, at.ul.x, at.ul.y, at.lr.x, at.lr.y);
    return std::string(line);
  };
  const std::vector<std::string> made = Layout(GstPS.drawing);
  ASSERT_EQ(made.size(), 7u) << PtTestJoin(made);
  std::vector<Gob*> at;
  for (Gob* g = GstPS.drawing.head; g != nullptr; g = g->next) at.push_back(g);
  // The members keep their paint order: the third box, then the group made first.
  const std::vector<std::string> want = {
      Line(GT_GroupStart, 0, at[0], outer),   Line(GT_Rect, 1, drawn[2], drawn[2]->extent),
      Line(GT_GroupStart, 1, at[2], inner),   Line(GT_Rect, 2, drawn[0], drawn[0]->extent),
      Line(GT_Rect, 2, drawn[1], drawn[1]->extent), Line(GT_GroupEnd, 1, at[5], inner),
      Line(GT_GroupEnd, 0, at[6], outer)};
  EXPECT_EQ(PtTestJoin(made), PtTestJoin(want));
  // The area redrawn is the whole group's; chosen again, its handle is at its corner.
  EXPECT_EQ(memcmp(&GstPS.area, &outer, sizeof outer), 0);
  PtTestClickAt(frame_, 50, 130, Ph_BUTTON_SELECT, 1);
  ASSERT_EQ(GstPS.selected, at[6]);
  ASSERT_GE(GstPS.handle_count, 1);
  EXPECT_EQ(GstPS.handles[0].rect.lr.x, outer.lr.x + 3);
  EXPECT_EQ(GstPS.handles[0].rect.lr.y, outer.lr.y + 3);

  gBoxes.clear();
  gAnswers = {{"Сохранить", 0}};
  PtTestClick(PtTestFind(tools_, "MFile"));
  EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);
  ASSERT_EQ(+GstPS.modified, 0);
  const std::string dvp = Pictures() + "/Nested.dvp", saved = PtTestFileBytes(dvp.c_str());
  gAnswers = {{"Новая", 0}};
  PtTestClick(PtTestFind(tools_, "MFile"));
  ASSERT_EQ(GstPS.drawing.head, nullptr);
  gAnswers = {{"Открыть", 0}, {"Nested", 0}};
  PtTestClick(PtTestFind(tools_, "MFile"));
  ASSERT_STREQ(GstPS.mimic.name, "Nested");
  EXPECT_EQ(PtTestJoin(Layout(GstPS.drawing)), PtTestJoin(want));
  // As PanelView reads it.
  MimicDrawing viewed{};
  ASSERT_EQ(LoadDrawing(&viewed, Pictures().c_str(), "Nested", nullptr), 1);
  EXPECT_EQ(PtTestJoin(Layout(viewed)), PtTestJoin(want));
  ClearList(&viewed.head, &viewed.tail);
  gAnswers = {{"Сохранить", 0}};
  PtTestClick(PtTestFind(tools_, "MFile"));
  EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(dvp.c_str())), "");
  for (const char* ext : {".dvp", ".dyn"}) unlink((Pictures() + "/Nested" + ext).c_str());
}

// While a property dialog edits an object, the Tools window takes no command (a new mimic would
// free the object under the dialog); afterwards it does again.
TEST_F(FileMenuSteps, TheToolsWindowWaitsForAPropertyDialog) {
  GstPS.selected = AddBox();
  static PtWidget_t* sTools;
  static int sBlocked;
  sTools = tools_, sBlocked = -1;
  const unsigned look = PtAppAddTimer(30, 30, [](void*, unsigned) -> int {
    PtWidget_t* cancel = PtTestFind(nullptr, "GFCancel");
    if (cancel == nullptr || !PtTestIsVisible(cancel) || sBlocked != -1) return Pt_CONTINUE;
    sBlocked = (PtGetLong(sTools, Pt_ARG_FLAGS) & Pt_BLOCKED) != 0;
    PtTestClick(cancel);
    return Pt_CONTINUE;
  }, nullptr);
  FormatSelectedObject();
  PtAppRemoveTimer(look);
  EXPECT_EQ(sBlocked, 1);
  EXPECT_FALSE(PtGetLong(tools_, Pt_ARG_FLAGS) & Pt_BLOCKED);
  GstPS.selected = nullptr;
}

// While the mimic's details are edited, the Tools window and the drawing take no command (an
// open or a new mimic would take the drawing's place under the dialog); afterwards they do.
TEST_F(FileMenuSteps, TheToolsWindowWaitsForTheDetails) {
  static PtWidget_t *sTools, *sFrame;
  static int sBlocked;
  sTools = tools_, sFrame = frame_, sBlocked = -1;
  const unsigned look = PtAppAddTimer(30, 30, [](void*, unsigned) -> int {
    PtWidget_t* det = PtTestFind(nullptr, "MimicDet");
    PtWidget_t* cancel = det != nullptr ? PtTestFind(det, "Cancel") : nullptr;
    if (cancel == nullptr || !PtTestIsVisible(cancel) || sBlocked != -1) return Pt_CONTINUE;
    sBlocked = (PtGetLong(sTools, Pt_ARG_FLAGS) & Pt_BLOCKED) != 0 &&
               (PtGetLong(sFrame, Pt_ARG_FLAGS) & Pt_BLOCKED) != 0;
    PtTestClick(cancel);
    return Pt_CONTINUE;
  }, nullptr);
  EXPECT_EQ(File("C"), -1);
  PtAppRemoveTimer(look);
  EXPECT_EQ(sBlocked, 1);
  EXPECT_FALSE(PtGetLong(tools_, Pt_ARG_FLAGS) & Pt_BLOCKED);
  EXPECT_FALSE(PtGetLong(frame_, Pt_ARG_FLAGS) & Pt_BLOCKED);
}

// A save writes the drawing, its dynamics and its index record together or leaves all three as
// they were: a failure of any one of them (made, written or committed) is told in a box, the
// drawing stays changed in the editor, and no file, temporary file or index record is left of
// it; a new mimic leaves no drawing, no dynamics and no name in the index.
TEST_F(FileMenuSteps, ASaveWritesDrawingLinksAndIndexTogether) {
  auto Link = [](Gob* gob, const char* record) {
    DynRec db{};
    auto* link = DynDbLinkOf(&db);
    snprintf(link->server, sizeof link->server, "DEMO");
    snprintf(link->group, sizeof link->group, "BOILER");
    snprintf(link->record, sizeof link->record, "%s", record);
    link->record_type = 1;
    ASSERT_EQ(PSAddDynRec(&GstPS.links, gob->id, gob, DYN_DB_LINK, &db), 1);
  };
  auto Files = [](const char* name) {
    std::string all;
    for (std::string path : {Pictures() + "/" + name + ".dvp", Pictures() + "/" + name + ".dyn",
                             Pictures() + "/Mimic.idx"}) {
      struct stat st;
      all += path + (stat(path.c_str(), &st) == 0 ? "=" + ts::ReadFile(path) : " missing") + "\n";
    }
    return all;
  };
  auto Temporaries = [] {
    std::string left;
    if (DIR* d = opendir(Pictures().c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] == '.' && std::strlen(e->d_name) > 2) left += std::string(e->d_name) + " ";
      closedir(d);
    }
    return left;
  };
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Pair");
  Link(AddBox(), "TEMP_OUT");
  EXPECT_EQ(File("S"), -1);
  ASSERT_TRUE(gBoxes.empty()) << gBoxes[0];
  ASSERT_EQ(+GstPS.modified, 0);
  const std::string saved = Files("Pair");
  Gob* second = AddBox();
  GobBox(second)->x1 = 60, GobBox(second)->x2 = 90;
  Link(second, "TEMP_SP");

  for (const char* target : {"Pair.dvp", "Pair.dyn", "Mimic.idx"})
    for (const char* at : {"open", "write", "commit"}) {
      SCOPED_TRACE(std::string(target) + " " + at);
      gBoxes.clear();
      {
        ts::FailingWrites failing(Pictures() + "/" + target, at);
        EXPECT_EQ(File("S"), -1);
      }
      ASSERT_EQ(gBoxes.size(), 1u);
      EXPECT_NE(gBoxes[0].find("not saved"), std::string::npos) << gBoxes[0];
      EXPECT_EQ(+GstPS.modified, 1);
      EXPECT_EQ(Files("Pair"), saved);
      EXPECT_EQ(Temporaries(), "");
    }

  // A new mimic whose index record cannot be written leaves nothing of itself.
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Fresh");
  const std::string none = Files("Fresh");
  for (const char* at : {"open", "write", "commit"}) {
    SCOPED_TRACE(at);
    gBoxes.clear();
    {
      ts::FailingWrites failing(Pictures() + "/Mimic.idx", at);
      EXPECT_EQ(File("S"), -1);
    }
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(Files("Fresh"), none);
    MimicRec out{};
    EXPECT_EQ(GetMimicData(&out, "Fresh"), 0);
    EXPECT_EQ(Temporaries(), "");
  }
  gBoxes.clear();
  EXPECT_EQ(File("S"), -1);
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_EQ(+GstPS.modified, 0);
  MimicRec out{};
  EXPECT_EQ(GetMimicData(&out, "Fresh"), 1);
}

// The drawing file, a group of the library and the preferences, each made, written or committed
// on a failing disk: the failure is told in a box, and nothing is left of the file.
TEST_F(FileMenuSteps, DrawingFileGroupAndPreferencesTellAFailedSave) {
  Gob* box = AddBox();
  const std::string drawing = Pictures() + "/Export.dvp";
  const std::string group = *gConf / "Gogs/pair.gog";
  const std::string pref = *gConf / "System/Pref.cfg";
  ASSERT_TRUE(ts::WriteFile(pref, "old settings"));
  // The preferences dialog: Save, then (its box answered) Cancel.
  static int sPrefStep;
  auto pref_steps = [](void*, unsigned) -> int {
    static bool busy = false;
    PtTestNotWithin guard(busy);
    if (!guard || PtTestFind(nullptr, "message")) return Pt_CONTINUE;
    PtWidget_t* save = PtTestFind(nullptr, "SavePref");
    if (save == nullptr || !PtTestIsVisible(save)) return Pt_CONTINUE;
    if (sPrefStep++ == 0)
      PtTestClick(save);
    else
      PtTestClick(PtTestFind(PtGetWindow(save), "GCancel"));
    return Pt_CONTINUE;
  };
  for (const char* at : {"open", "write", "commit"}) {
    SCOPED_TRACE(at);
    {
      ts::FailingWrites failing(drawing, at);
      gBoxes.clear();
      gAnswers = {{"#file:" + drawing, 0}};
      EXPECT_EQ(File("P"), -1);
      ASSERT_EQ(gBoxes.size(), 1u);
      EXPECT_NE(gBoxes[0].find("Не удалось записать рисунок"), std::string::npos) << gBoxes[0];
      EXPECT_NE(access(drawing.c_str(), F_OK), 0);
    }
    {
      ts::FailingWrites failing(group, at);
      ps::ClearSelection();
      box->flags |= GOB_SELECTED;
      DoGroup();
      Gob* end = GstPS.drawing.tail;
      ASSERT_EQ(+end->type, GT_GroupEnd);
      gBoxes.clear();
      gAnswers = {{"#file:" + group, 0}};
      EXPECT_EQ(SaveGog(end), 0);
      ASSERT_EQ(gBoxes.size(), 1u);
      EXPECT_NE(gBoxes[0].find("не записана"), std::string::npos) << gBoxes[0];
      EXPECT_NE(access(group.c_str(), F_OK), 0);
      box = GstPS.drawing.head;  // the grouped box, for the next round
      while (box != nullptr && box->type != GT_Rect) box = box->next;
      ASSERT_NE(box, nullptr);
    }
    {
      ts::FailingWrites failing(pref, at);
      gBoxes.clear();
      sPrefStep = 0;
      const unsigned steps = PtAppAddTimer(30, 30, pref_steps, nullptr);
      OpenPrefDialog();
      PtAppRemoveTimer(steps);
      ASSERT_EQ(gBoxes.size(), 1u);
      EXPECT_NE(gBoxes[0].find("Настройки не записаны"), std::string::npos) << gBoxes[0];
      EXPECT_EQ(ts::ReadFile(pref), "old settings");
    }
  }
}

// The name of a mimic already there, given in the details (save as) or as the drawing file:
// replaced only when the engineer says so; the default answer changes nothing.
TEST_F(FileMenuSteps, ANameAlreadyThereIsReplacedOnlyWhenSaid) {
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Taken");
  AddBox();
  ASSERT_EQ(SaveDynamix(nullptr, nullptr), 1);
  const std::string drawing = Pictures() + "/Taken.dvp";
  const std::string saved = ts::ReadFile(drawing);
  NewMimic();
  AddBox();
  AddBox();
  PtWidget_t* det = OpenMimicDet();
  ASSERT_NE(det, nullptr);
  PtTestType(ApGetWidgetPtr(det, "MimicName"), "Taken");
  gAnswers = {{"", 2}};
  PtTestClick(ApGetWidgetPtr(det, "Apply"));
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_STREQ(GstPS.mimic.name, "");
  gAnswers = {{"", 1}};
  PtTestClick(ApGetWidgetPtr(det, "Apply"));
  EXPECT_EQ(gBoxes.size(), 2u);
  EXPECT_STREQ(GstPS.mimic.name, "Taken");
  CloseMimicDet();
  // The drawing file over the mimic's drawing.
  gAnswers = {{"#file:" + drawing, 0}, {"", 2}};
  EXPECT_EQ(File("P"), -1);
  EXPECT_EQ(gBoxes.size(), 3u);
  EXPECT_EQ(ts::ReadFile(drawing), saved);
  gAnswers = {{"#file:" + drawing, 0}, {"", 1}};
  EXPECT_EQ(File("P"), -1);
  EXPECT_EQ(gBoxes.size(), 4u);
  EXPECT_NE(ts::ReadFile(drawing), saved);
}

// A mimic name typed longer than the index's 60 letters is refused in the details dialog, not
// cut into the name of another mimic; sixty Cyrillic letters (120 bytes of UTF-8) are taken.
TEST_F(FileMenuSteps, ALongMimicNameIsRefusedNotCut) {
  NewMimic();
  GstPS.mimic_edit = GstPS.mimic;
  PtWidget_t* det = OpenMimicDet();
  ASSERT_NE(det, nullptr);
  PtWidget_t* name = ApGetWidgetPtr(det, "MimicName");
  const std::string too_long(61, 'm');
  PtSetResource(name, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(name, too_long.c_str());
  PtTestClick(ApGetWidgetPtr(det, "Apply"));
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find(too_long + " длиннее 60"), std::string::npos) << gBoxes[0];
  EXPECT_STREQ(GstPS.mimic.name, "");
  std::string cyrillic;
  for (int i = 0; i < 60; ++i) cyrillic += "ж";
  PtSetResource(name, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(name, cyrillic.c_str());
  PtTestClick(ApGetWidgetPtr(det, "Apply"));
  CloseMimicDet();
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(std::string(GstPS.mimic.name), Utf8ToCp866(cyrillic.c_str()));
}

// A mimic name or title typed with a character that has no code is refused in words when the
// details are applied, and the mimic keeps its name and title; converted, the mimic menus and
// the window's title showed other letters.
TEST_F(FileMenuSteps, AMimicNameOrTitleWithoutACodeIsRefused) {
  for (const char* field : {"MimicName", "MenuNameAndTitle"}) {
    SCOPED_TRACE(field);
    NewMimic();
    snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Plant");
    snprintf(GstPS.mimic.title, sizeof GstPS.mimic.title, "Boilers");
    GstPS.mimic_edit = GstPS.mimic;
    gBoxes.clear();
    PtWidget_t* det = OpenMimicDet();
    ASSERT_NE(det, nullptr);
    PtWidget_t* w = ApGetWidgetPtr(det, field);
    PtTestClick(w);
    PtTestKey(w, Pk_End, 0);
    PtTestType(w, "—1");
    PtTestClick(ApGetWidgetPtr(det, "Apply"));
    CloseMimicDet();
    EXPECT_EQ(gBoxes.size(), 1u);
    EXPECT_STREQ(GstPS.mimic.name, "Plant");
    EXPECT_STREQ(GstPS.mimic.title, "Boilers");
  }
}

// Message texts are formats of their own: conversions the code does not pass change nothing
// but the text. The title after the details dialog is the system's own text.
TEST_F(FileMenuSteps, TextsWithOtherConversionsAndTheTitle) {
  NewMimic();  // the title of text 30445
  GstPS.mimic_edit = GstPS.mimic;
  PtWidget_t* det = OpenMimicDet();
  ASSERT_NE(det, nullptr);
  PtWidget_t* name = ApGetWidgetPtr(det, "MimicName");
  PtSetResource(name, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(name, "Plant2");
  PtTestClick(ApGetWidgetPtr(det, "Apply"));
  CloseMimicDet();
  EXPECT_STREQ(GstPS.mimic.name, "Plant2");
  EXPECT_EQ(Title().rfind("Plant2 - ", 0), 0u) << Title();
  EXPECT_EQ(Title().find("Mimic Name"), std::string::npos);
}

// The details of a new mimic, not yet named, show the drawing's size as it will be saved.
TEST_F(FileMenuSteps, TheDetailsOfANewMimicShowItsSize) {
  EXPECT_EQ(File("N"), -1);
  PtWidget_t* det = OpenMimicDet();
  ASSERT_NE(det, nullptr);
  EXPECT_EQ(PtGetLong(ApGetWidgetPtr(det, "PicWidth"), Pt_ARG_NUMERIC_VALUE), 796);
  EXPECT_EQ(PtGetLong(ApGetWidgetPtr(det, "PicHeight"), Pt_ARG_NUMERIC_VALUE), 480);
  CloseMimicDet();
  EXPECT_EQ(+GstPS.drawing.header.width, 796);
}

// The details dialog's nodes: chosen in the node selector, shown on the button, in the record.
TEST_F(FileMenuSteps, NodesOfTheDetails) {
  GstPS.mimic_edit = MimicRec{};
  PtWidget_t* det = OpenMimicDet();
  ASSERT_NE(det, nullptr);
  PtWidget_t* nodes = ApGetWidgetPtr(det, "Nodes");
  ASSERT_NE(nodes, nullptr);
  EXPECT_STREQ(PtTestText(nodes), "-");
  gAnswers = {{"#nodes", 0}};
  PtTestClick(nodes);
  EXPECT_TRUE(gAnswers.empty());
  EXPECT_EQ(+GstPS.mimic_edit.nodeBits[0], 0x0C);
  EXPECT_STREQ(PtTestText(nodes), "3, 4");
  CloseMimicDet();
}

// The link tree of an object: a click on an entry opens the menu of what to do with it (here
// Copy), and the list closes once it is done.
TEST_F(FileMenuSteps, LinkTreeEntryOpensItsMenu) {
  ts::TempDir run;
  for (const char* d : {"bin", "Dial", "Dial/PanelSmith"}) mkdir((run / d).c_str(), 0755);
  // The menu's dialog file as installed, found as the program finds it.
  const std::string file = "Dial/PanelSmith/EmdDynEdit.dial";
  ASSERT_TRUE(ts::WriteFile(run / file, ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/demo/install/" + file)));
  const char* program = GszAppName;
  GszAppName = "PanelSmith";
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir((run / "bin").c_str()), 0);
  DynToGobEntry row;
  ASSERT_TRUE(ParseDynToGobLine("203,20, ,Close,FFFF", &row));
  GstGobToDynList = new DynToGobEntry(row);
  Gob* box = AddBox();
  DynRec close{};
  close.h.key = 'q';
  ASSERT_EQ(PSAddDynRec(&GstPS.links, box->id, box, 203, &close), 1);
  GstCopyDynRec = DynRec{};
  gAnswers = {{"Копировать", 0}};
  const unsigned click = PtAppAddTimer(30, 30, ClickTree, nullptr);
  EXPECT_EQ(ShowDynData(20, 20), 1);
  PtAppRemoveTimer(click);
  EXPECT_TRUE(gAnswers.empty());
  EXPECT_EQ(+GstCopyDynRec.h.type, 203);
  EXPECT_EQ(+GstCopyDynRec.h.key, 'q');
  EXPECT_EQ(PtTestFind(nullptr, "DispDynInfo"), nullptr);
  GszAppName = program;
  ASSERT_EQ(chdir(cwd), 0);
  delete GstGobToDynList;
  GstGobToDynList = nullptr;
  GstCopyDynRec = DynRec{};
}

// An action link pasted onto an object is no template of the next database link: the database
// link dialog opened after it starts from the last database link, not from the action's texts
// read as a server, group and record.
TEST_F(FileMenuSteps, APastedActionLinkLeavesTheDatabaseLinkTemplate) {
  ts::TempDir run;
  for (const char* d : {"bin", "Dial", "Dial/PanelSmith"}) mkdir((run / d).c_str(), 0755);
  const std::string file = "Dial/PanelSmith/BaseDynType.dial";
  ASSERT_TRUE(ts::WriteFile(run / file, ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/demo/install/" + file)));
  const char* program = GszAppName;
  GszAppName = "PanelSmith";
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir((run / "bin").c_str()), 0);
  DynToGobEntry row;
  ASSERT_TRUE(ParseDynToGobLine("206,20, ,Ack,FFFF", &row));  // added without a pane
  GstGobToDynList = new DynToGobEntry(row);
  Gob* box = AddBox();
  FreeFieldList(GstLastDynRec.fields);
  GstLastDynRec = DynRec{};
  snprintf(DynDbLinkOf(&GstLastDynRec)->server, sizeof DynDbLink::server, "BOILER");
  GstCopyDynRec = DynRec{};
  GstCopyDynRec.h.type = 206;
  GstPS.mode = PS_MODE_DYNAMIC;
  gAnswers = {{"Вставить связь", 0}, {"Ack", 0}};
  PtTestPress(frame_, 20, 20, Ph_BUTTON_SELECT);
  PtTestRelease(frame_, 20, 20, Ph_BUTTON_SELECT);
  EXPECT_TRUE(gAnswers.empty());
  DynLinkNode* node = FindGobInDynRecList(GstPS.links, box->id);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->first, nullptr);
  EXPECT_EQ(+node->first->h.type, 206);
  EXPECT_EQ(+GstLastDynRec.h.type, 0);
  EXPECT_STREQ(DynDbLinkOf(&GstLastDynRec)->server, "BOILER");
  GstPS.mode = PS_MODE_DRAW;
  GszAppName = program;
  ASSERT_EQ(chdir(cwd), 0);
  delete GstGobToDynList;
  GstGobToDynList = nullptr;
  FreeFieldList(GstLastDynRec.fields);
  GstLastDynRec = GstCopyDynRec = GstDynRec = DynRec{};
}

// Every menu the editor pops up is found in the installation as the program looks it up.
TEST_F(FileMenuSteps, EveryMenuOfTheEditorIsInstalled) {
  BesideTheMenus beside;
  for (const char* menu : {"File.dial", "Mode.dial", "Edit.dial", "Tools.dial", "EmdDyn", "EmdEdit",
                           "EmdTools", "BaseDynType", "EmdDynEdit"}) {
    char* text = DvlLoadDialog(menu);
    EXPECT_NE(text, nullptr) << menu;
    free(text);
  }
}

// Delete: the mimic chosen from the index, then a question for each of its parts.
TEST_F(FileMenuSteps, DeleteAsksForEachPart) {
  for (const char* mimic : {"Second", "Third"}) {
    NewMimic();
    snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "%s", mimic);
    AddBox();
    ASSERT_EQ(SaveDynamix(nullptr, nullptr), 1);
  }
  NewMimic();
  // An index that cannot be rewritten: told in a box; the mimic stays named and whole.
  {
    ts::FailingWrites failing(Pictures() + "/Mimic.idx", "commit");
    gAnswers = {{"Second", 0}, {"", 1}};
    File("D");
    ASSERT_EQ(gBoxes.size(), 2u);
    EXPECT_NE(gBoxes[1].find("не удалена"), std::string::npos) << gBoxes[1];
    MimicRec kept{};
    EXPECT_EQ(GetMimicData(&kept, "Second"), 1);
    EXPECT_EQ(access((Pictures() + "/Second.dvp").c_str(), R_OK), 0);
    gBoxes.clear();
  }
  gAnswers = {{"Second", 0}, {"", 1}, {"", 2}, {"", 2}};
  File("D");
  MimicRec rec{};
  EXPECT_EQ(GetMimicData(&rec, "Second"), 0);
  EXPECT_EQ(access((Pictures() + "/Second.dvp").c_str(), R_OK), 0);
  EXPECT_EQ(access((Pictures() + "/Second.dyn").c_str(), R_OK), 0);
  gAnswers = {{"Third", 0}, {"", 1}, {"", 1}, {"", 1}};
  File("D");
  EXPECT_EQ(GetMimicData(&rec, "Third"), 0);
  EXPECT_NE(access((Pictures() + "/Third.dvp").c_str(), R_OK), 0);
  EXPECT_NE(access((Pictures() + "/Third.dyn").c_str(), R_OK), 0);
  EXPECT_EQ(gBoxes.size(), 6u);
}

// A part of a deleted mimic that cannot be removed is told with its path; the other goes.
TEST_F(FileMenuSteps, DeleteTellsAPartThatStays) {
  NewMimic();
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Fourth");
  AddBox();
  ASSERT_EQ(SaveDynamix(nullptr, nullptr), 1);
  NewMimic();
  // Something no unlink removes where the links file was.
  const std::string links = Pictures() + "/Fourth.dyn";
  ASSERT_EQ(unlink(links.c_str()), 0);
  ASSERT_EQ(mkdir(links.c_str(), 0755), 0);
  gAnswers = {{"Fourth", 0}, {"", 1}, {"", 1}, {"", 1}, {"", 1}};
  File("D");
  MimicRec rec{};
  EXPECT_EQ(GetMimicData(&rec, "Fourth"), 0);
  EXPECT_NE(access((Pictures() + "/Fourth.dvp").c_str(), F_OK), 0);
  ASSERT_EQ(gBoxes.size(), 4u);  // the mimic, the links file, the failure, the drawing
  EXPECT_NE(gBoxes[2].find("Fourth.dyn"), std::string::npos) << gBoxes[2];
  EXPECT_NE(gBoxes[2].find("не удалён"), std::string::npos) << gBoxes[2];
  rmdir(links.c_str());
}

// A symbol directory too long for the symbol library is told when a mimic is opened, which
// opens without its symbols.
TEST_F(FileMenuSteps, ARefusedSymbolDirectoryIsTold) {
  NewMimic();
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Fifth");
  AddBox();
  ASSERT_EQ(SaveDynamix(nullptr, nullptr), 1);
  NewMimic();
  const std::string symbols = *gConf / std::string(300, 's');
  setenv("SYMBOLS", symbols.c_str(), 1);
  DovrelPathsReset();
  gBoxes.clear();
  EXPECT_EQ(OpenMimic("Fifth"), 1);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("Каталог символов"), std::string::npos) << gBoxes[0];
  EXPECT_NE(gBoxes[0].find(std::string(300, 's')), std::string::npos) << gBoxes[0];
  unsetenv("SYMBOLS");
  DovrelPathsReset();
}

// The canvas window closed by its frame asks for a changed mimic as the Tools window does; it
// closed at once, the changes lost.
TEST_F(FileMenuSteps, ClosingTheCanvasAsksForTheChanges) {
  NewMimic();
  AddBox();
  static int status;
  status = -1;
  GPanelSmithExit = [](int s) { status = s; };
  gAnswers = {{"", 2}};  // not saved: the editor ends
  PtTestWindowClose(frame_);
  PtTestWaitUntil([] { return status != -1; }, 10000);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(status, 0);
}

// A messages file without the text of the save question, or with an empty one: the question
// is still asked, in the editor's own words, and "not saved" ends the editor. The box showed
// the manager's mark "M.E. 29750"; with the empty text no question came, and the editor could
// not be left with a changed mimic, nor another one opened.
TEST_F(FileMenuSteps, TheSaveQuestionWithoutItsTextStillLetsTheEditorEnd) {
  const std::string texts = *tree_ / "default/SrvrMessages";
  const std::string original = ts::ReadFile(texts);
  // The message manager serves the texts as they are when it starts.
  auto serve = [&](const std::string& content) {
    delete manager_;
    manager_ = nullptr;
    ASSERT_TRUE(ts::WriteFile(texts, content));
    manager_ = new ts::Child(ts::BinPath("RIZIV"), {},
                             {"MVRPATH=" + tree_->path(), "CONFPATH=" + gConf->path()});
    ASSERT_TRUE(ts::WaitForName("RIZIV", 10000));
    GetMsgReset();
  };
  for (const char* replacement : {"", "29750,00000000,\n"}) {
    SCOPED_TRACE(replacement);
    std::string changed = replacement;
    for (size_t at = 0; at < original.size();) {
      size_t end = original.find('\n', at);
      end = end == std::string::npos ? original.size() : end + 1;
      if (original.compare(at, 6, "29750,") != 0) changed += original.substr(at, end - at);
      at = end;
    }
    serve(changed);
    NewMimic();
    AddBox();
    gBoxes.clear();
    gAnswers = {{"", 2}};
    EXPECT_EQ(File("E"), 0);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], "Мнемосхема изменена. Сохранить?");
  }
  serve(original);
}

// Asked to end by a signal (the launcher's shutdown sends SIGTERM, a session's end SIGHUP), the
// editor asks for a changed mimic as File -> Exit does: a save that cannot be made keeps it
// open with the drawing; answered "not saved" it ends. It was killed, the changes lost.
TEST_F(FileMenuSteps, EndingBySignalAsksForTheChanges) {
  for (const int signo : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signo);
    NewMimic();
    snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Signalled");
    AddBox();
    static int status;
    status = -1;
    GPanelSmithExit = [](int s) { status = s; };
    GPanelSmithAccessLevel = [] { return 0; };  // the save is refused
    gBoxes.clear();
    gAnswers = {{"", 1}};
    ASSERT_EQ(kill(getpid(), signo), 0);
    PtTestWaitUntil([] { return gBoxes.size() >= 2; }, 10000);
    EXPECT_EQ(gBoxes.size(), 2u);  // the question, the refusal
    EXPECT_EQ(status, -1);
    EXPECT_EQ(+GstPS.modified, 1);
    EXPECT_NE(+GstPS.drawing.head, nullptr);
    GPanelSmithAccessLevel = [] { return 200; };
    gBoxes.clear();
    gAnswers = {{"", 2}};
    ASSERT_EQ(kill(getpid(), signo), 0);
    PtTestWaitUntil([] { return status != -1; }, 10000);
    EXPECT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(status, 0);
    frame_ = ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);  // the canvas went
    gFrame = frame_;
  }
}

// A saved mimic changed only from the Tools window and the keyboard (the object chosen by its
// number, never clicked on the canvas): each change counts, so the launcher's shutdown (SIGTERM)
// asks for it. A box moved to X = 500 that way ended the editor without a word, the move lost.
TEST_F(FileMenuSteps, ChangesMadeWithoutAClickOnTheCanvasAreAskedForAtTheEnd) {
  struct Change {
    const char* what;
    std::function<void(PtWidget_t* tools, PtWidget_t* frame)> make;
  };
  auto typed = [](const char* field, const char* text) {
    return [field, text](PtWidget_t* tools, PtWidget_t*) {
      PtWidget_t* w = PtTestFind(tools, field);
      PtTestClick(w);
      PtTestKey(w, 'a', Pk_KM_Ctrl);
      PtTestType(w, text);
      PtTestKey(w, Pk_Return, 0);
    };
  };
  auto key = [](unsigned long sym, unsigned long mods) {
    return [sym, mods](PtWidget_t*, PtWidget_t* frame) { PtTestKey(frame, sym, mods); };
  };
  const Change changes[] = {
      {"X typed", typed("X", "500")},   {"Y typed", typed("Y", "300")},
      {"W typed", typed("W", "90")},    {"H typed", typed("H", "70")},
      {"to the front", key('f', Pk_KM_Ctrl)}, {"to the back", key('b', Pk_KM_Ctrl)},
      {"rotated", key('r', Pk_KM_Ctrl)}, {"flipped", key('h', Pk_KM_Ctrl)},
      {"cut", key(Pk_Delete, 0)},       {"line width", typed("LineThickness", "4")},
  };
  static int status;
  GPanelSmithExit = [](int s) { status = s; };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    NewMimic();
    snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Moved");
    AddBox();
    AddBox();
    GstPS.modified = 0;  // as saved
    SetMode("2");
    // The object chosen by its number typed into the Tools window.
    typed("SelGobID", std::to_string(GstPS.drawing.head->id).c_str())(tools_, frame_);
    ASSERT_NE(GstPS.drawing.head->flags & GOB_SELECTED, 0u);
    c.make(tools_, frame_);
    status = -1;
    gBoxes.clear();
    gAnswers = {{"", 2}};  // not saved: the editor ends
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    PtTestWaitUntil([] { return status != -1; }, 10000);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], "Мнемосхема изменена. Сохранить?");
    frame_ = ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);  // the canvas went
    gFrame = frame_;
  }
}

// A saved mimic clicked on in the edit mode without a change (an object selected, the empty
// canvas, a selection by Shift or by a frame, a handle pressed and let go): nothing to save, so
// the exit asks nothing. Each click marked the mimic changed, and the exit asked to save a mimic
// nobody had changed. An object moved by a drag is asked for.
TEST_F(FileMenuSteps, ClicksThatChangeNothingAreNotAskedForAtTheEnd) {
  struct Case {
    const char* what;
    std::function<void(PtWidget_t* frame)> clicks;
    bool changed;
  } cases[] = {
      {"an object selected", [](PtWidget_t* f) { PtTestClickAt(f, 30, 25, Ph_BUTTON_SELECT, 1); }, false},
      {"the empty canvas", [](PtWidget_t* f) { PtTestClickAt(f, 400, 300, Ph_BUTTON_SELECT, 1); }, false},
      {"an object, then the empty canvas",
       [](PtWidget_t* f) {
         PtTestClickAt(f, 30, 25, Ph_BUTTON_SELECT, 1);
         PtTestClickAt(f, 400, 300, Ph_BUTTON_SELECT, 1);
       },
       false},
      {"two objects by Shift",
       [](PtWidget_t* f) {
         PtTestClickWith(f, 30, 25, Ph_BUTTON_SELECT, 1, Pk_KM_Shift);
         PtTestClickWith(f, 130, 125, Ph_BUTTON_SELECT, 1, Pk_KM_Shift);
       },
       false},
      {"a frame around both, then a click in it",
       [](PtWidget_t* f) {
         PtTestPress(f, 5, 5, Ph_BUTTON_SELECT);
         PtTestMove(f, 100, 100, Ph_BUTTON_SELECT);
         PtTestMove(f, 200, 200, Ph_BUTTON_SELECT);
         PtTestRelease(f, 200, 200, Ph_BUTTON_SELECT);
         PtTestClickAt(f, 30, 25, Ph_BUTTON_SELECT, 1);
       },
       false},
      {"a handle pressed and let go",
       [](PtWidget_t* f) {
         PtTestClickAt(f, 30, 25, Ph_BUTTON_SELECT, 1);
         PtTestClickAt(f, 50, 40, Ph_BUTTON_SELECT, 1);
       },
       false},
      {"an object dragged",
       [](PtWidget_t* f) {
         PtTestPress(f, 30, 25, Ph_BUTTON_SELECT);
         PtTestMove(f, 60, 45, Ph_BUTTON_SELECT);
         PtTestMove(f, 90, 65, Ph_BUTTON_SELECT);
         PtTestRelease(f, 90, 65, Ph_BUTTON_SELECT);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewMimic();
    snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Clicked");
    AddBox();
    Gob* second = AddBox();
    AdjustGobPosition(second, 100, 100);
    SetGobExtent(second);
    GstPS.modified = 0;  // as saved
    SetMode("2");
    c.clicks(frame_);
    gBoxes.clear();
    gAnswers = {{"", 2}};  // asked: not saved, the editor ends
    EXPECT_EQ(File("E"), 0);
    EXPECT_EQ(gBoxes.size(), c.changed ? 1u : 0u);
  }
}

// A group of the library is in the drawing from the press that places it. Its release lost
// (the menu button pressed while the select button is held, edit mode chosen from that menu),
// the exit asks about it; New drops it with the drawing and the next press places the group
// anew. The mimic was marked only at the release, and the exit dropped the group unasked; the
// group being placed stayed named after New, its memory freed.
TEST_F(FileMenuSteps, AGroupPlacedWithoutItsReleaseIsAskedForAtTheEnd) {
  BesideTheMenus beside;
  // A group of two boxes in the copy buffer, as the library's group is taken.
  NewMimic();
  for (Gob* box : {AddBox(), AddBox()}) box->flags |= GOB_SELECTED;
  AdjustGobPosition(GstPS.drawing.tail, 60, 50);
  SetGobExtent(GstPS.drawing.tail);
  SetMode("2");
  DoGroup();
  MarkGOBSelected(GstPS.drawing.tail);
  CopySelectedToCopyBuffer();
  for (Gob* g = GstPS.copy.head; g != nullptr; g = g->next) g->flags |= GOB_SELECTED;
  auto placed = [] {
    int n = 0;
    for (Gob* g = GstPS.drawing.head; g != nullptr; g = g->next) n += g->type == GT_GroupStart;
    return n;
  };
  // Then, in the edit mode, the group is left as it is, cut or taken apart before New: the
  // drawing mode's pointer to it went with the mode (kept, New freed the group a second time).
  enum Then { kExit, kNew, kCutThenNew, kUngroupThenNew };
  for (const Then then : {kExit, kNew, kCutThenNew, kUngroupThenNew}) {
    const bool exit = then == kExit;
    SCOPED_TRACE(then);
    NewMimic();
    snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Placed");
    GstPS.modified = 0;  // as saved
    SetMode("1");
    GstPS.tool = PS_TOOL_GOG;  // the library's group taken
    PtTestPress(frame_, 300, 200, Ph_BUTTON_SELECT);
    ASSERT_EQ(placed(), 1);
    Gob* group = GstPS.building;
    ASSERT_NE(group, nullptr);
    gAnswers = {{"Правка", 0}};
    PtTestClickAt(frame_, 400, 300, Ph_BUTTON_MENU, 1);
    ASSERT_EQ(+GstPS.mode, PS_MODE_EDIT);
    EXPECT_EQ(GstPS.building, nullptr);
    EXPECT_EQ(placed(), 1);
    if (then == kCutThenNew || then == kUngroupThenNew) {
      ps::ClearSelection();
      MarkGOBSelected(group);
      if (then == kCutThenNew) Cut(); else UnGroup();
      EXPECT_EQ(placed(), 0);
    }
    gBoxes.clear();
    gAnswers = {{"", 2}};  // asked: not saved
    if (exit) {
      EXPECT_EQ(File("E"), 0);
      EXPECT_EQ(gBoxes.size(), 1u);
      continue;
    }
    EXPECT_EQ(File("N"), -1);
    EXPECT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(GstPS.building, nullptr);
    EXPECT_EQ(placed(), 0);
    SetMode("1");
    GstPS.tool = PS_TOOL_GOG;
    PtTestClickAt(frame_, 200, 150, Ph_BUTTON_SELECT, 1);
    EXPECT_EQ(placed(), 1);
    EXPECT_EQ(GstPS.building, nullptr);
  }
  ClearCopyBuffer();
}

// A signal that comes while the details dialog is open waits for it: its edits are applied, not
// thrown away, and no second details dialog opens for the unnamed mimic; the question comes when
// the dialog has closed.
TEST_F(FileMenuSteps, ASignalWaitsForTheOpenDialog) {
  static int status;
  status = -1;
  GPanelSmithExit = [](int s) { status = s; };
  GPanelSmithAccessLevel = [] { return 200; };
  static int ticks;
  static size_t boxes_meanwhile;
  NewMimic();
  AddBox();
  gBoxes.clear();
  gAnswers = {{"", 2}};  // the end's question: not saved
  ticks = 0;
  boxes_meanwhile = 99;
  PtAppAddTimer(50, 50, [](void*, unsigned) -> int {
    PtWidget_t* name = PtTestFind(nullptr, "MimicName");
    if (name == nullptr) return Pt_CONTINUE;
    if (ticks++ == 0) {
      PtTestType(name, "Nachalo");
      kill(getpid(), SIGTERM);
      return Pt_CONTINUE;
    }
    if (ticks < 8) return Pt_CONTINUE;
    boxes_meanwhile = gBoxes.size();
    PtTestClick(PtTestFind(nullptr, "Apply"));
    return Pt_END;
  }, nullptr);
  EXPECT_EQ(File("C"), -1);
  EXPECT_EQ(boxes_meanwhile, 0u);
  EXPECT_STREQ(GstPS.mimic.name, "Nachalo");
  PtTestWaitUntil([] { return status != -1; }, 10000);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(PtTestFind(nullptr, "MimicName"), nullptr);

  frame_ = ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);  // the canvas went
  gFrame = frame_;
}

// The mimic being edited is kept when the mimic of its name is deleted: its drawing, with the
// changes not saved yet, stays on the canvas and can be saved again; only the index entry and
// the files chosen go.
TEST_F(FileMenuSteps, TheMimicBeingEditedIsKeptWhenItsNameIsDeleted) {
  NewMimic();
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Seventh");
  Gob* box = AddBox();
  GobBox(box)->shape.fill = 0x2060A0;
  ASSERT_EQ(SaveDynamix(nullptr, nullptr), 1);
  ASSERT_EQ(OpenMimic("Seventh"), 1);
  ASSERT_NE(GstPS.drawing.head, nullptr);
  GstPS.modified = 1;  // a change not saved yet
  PtTestWait(50);
  ASSERT_EQ(PtTestPixel(frame_, 30, 25), 0x2060A0u);
  gAnswers = {{"Seventh", 0}, {"", 1}, {"", 1}, {"", 1}};
  File("D");
  PtTestWait(50);
  MimicRec record{};
  EXPECT_NE(GetMimicData(&record, "Seventh"), 1);
  EXPECT_STREQ(GstPS.mimic.name, "Seventh");
  EXPECT_NE(GstPS.drawing.head, nullptr);
  EXPECT_EQ(+GstPS.modified, 1);
  EXPECT_EQ(PtTestPixel(frame_, 30, 25), 0x2060A0u);
}

}  // namespace

namespace {

// What the operator does in a dialog once it is up (found by a widget of its own), in order.
struct InDialog {
  std::string window;
  std::function<void(PtWidget_t*)> act;
};
std::deque<InDialog> gInDialogs;

int ActInDialogs(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard || gInDialogs.empty()) return Pt_CONTINUE;
  // A file selector in place of the dialog waited for: closed, and the walk fails.
  if (PtWidget_t* selector = PtTestFind(nullptr, "selector"); selector != nullptr && PtTestIsVisible(selector)) {
    ADD_FAILURE() << "a file selector opened instead of " << gInDialogs.front().window;
    gInDialogs.clear();
    PtTestWindowClose(PtGetWindow(selector));
    return Pt_CONTINUE;
  }
  PtWidget_t* mark = PtTestFind(nullptr, gInDialogs.front().window.c_str());
  if (mark == nullptr || !PtTestIsVisible(mark)) return Pt_CONTINUE;
  PtWidget_t* window = PtGetWindow(mark);
  const InDialog step = gInDialogs.front();
  gInDialogs.pop_front();
  step.act(window);
  return Pt_CONTINUE;
}

}  // namespace

namespace {

// Dialogs opened from a dialog the operator is in (a format dialog's gradient, a colour selector
// over either): each level is answered by a timer of its own while the one below waits in its
// modal loop.
std::deque<InDialog> gInNested[2];

template <int kLevel>
int ActInNested(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard || gInNested[kLevel].empty()) return Pt_CONTINUE;
  PtWidget_t* mark = PtTestFind(nullptr, gInNested[kLevel].front().window.c_str());
  if (mark == nullptr || !PtTestIsVisible(mark)) return Pt_CONTINUE;
  const InDialog step = gInNested[kLevel].front();
  gInNested[kLevel].pop_front();
  step.act(PtGetWindow(mark));
  return Pt_CONTINUE;
}

// A colour button of a dialog answered in the colour selector (known by its model's label, a
// text no dialog of the editor shows) at the given level: the palette's swatch n double-clicked.
void PickSwatch(PtWidget_t* button, int n, int level) {
  gInNested[level] = {{ps::Msg(29987), [n](PtWidget_t* window) {
                         if (PtWidget_t* w = DvlColorSelSwatch(window, n))
                           return (void)PtTestClickAt(w, 4, 4, Ph_BUTTON_SELECT, 2);
                         ADD_FAILURE() << "no swatch " << n;
                       }}};
  PtTestClick(button);
  EXPECT_TRUE(gInNested[level].empty()) << ApName(button);
  gInNested[level].clear();
}

// The swatch picked at each choice: the palette's last, its first (none: transparent) and one
// between; and the colour a button shows of it.
int SwatchOf(PtTestChoice choice) {
  return choice == PtTestMaximum ? kRGBPaletteSize - 1 : choice == PtTestMinimum ? 0 : 30;
}
long ShownColour(int swatch) { return swatch == 0 ? static_cast<long>(Pg_TRANSPARENT) : RGB_Index2RGB(swatch); }

// A format dialog's object as the engineer draws it.
enum class Drawn { kStroke, kTwoStrokes, kPoints, kText };
struct FormatObject {
  const char* tool;    // the Tools window's button
  Drawn drawn;
  const char* apply;   // the dialog's buttons
  const char* cancel;
  const char* maximum;  // a gauge's scale's upper end
  const char* gradient;  // the gradient switch and its parameters' button
  const char* params;
  std::vector<const char*> colours;  // the colour buttons
};

// The whole numbers typed as texts, which Apply refuses when they are none
// (Format.TextThatIsNoWholeNumberIsRefused): the harness's words are not typed there but numbers,
// at the ends of the range a drawing's coordinates take, an arc's radius and its angles in
// degrees.
const char* NumberFor(const std::string& name, PtTestChoice choice) {
  static const struct {
    const char* name;
    const char* value[3];  // maximum, minimum, middle
  } kNumbers[] = {
      {"GFX", {"16000", "1", "123"}},   {"GFY", {"16000", "1", "123"}},
      {"GFW", {"16000", "1", "123"}},   {"GFH", {"16000", "1", "123"}},
      {"GFX_C", {"16000", "1", "123"}}, {"GFY_C", {"16000", "1", "123"}},
      {"GFR", {"16000", "1", "123"}},   {"GFAS", {"359", "0", "45"}},
      {"GFAE", {"358", "0", "123"}},
  };
  for (const auto& n : kNumbers)
    if (name == n.name) return n.value[choice];
  return nullptr;
}

// A text's words at each choice: the 255 characters it keeps (a "№" among them, and lines), a
// "№" alone, and two lines between.
std::string TextOfLines(PtTestChoice choice) {
  if (choice == PtTestMinimum) return "№";
  if (choice == PtTestMiddle) return "Котёл №2\nдавление пара";
  const std::u32string letters = U"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя";
  std::u32string text = U"№";
  for (size_t i = 0; text.size() < 255; ++i) text += i % 40 == 39 ? U'\n' : letters[i % letters.size()];
  std::string utf8;
  for (char32_t c : text) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6)), utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xE0 | (c >> 12)), utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

bool Blocked(PtWidget_t* w) { return (PtGetLong(w, Pt_ARG_FLAGS) & Pt_BLOCKED) != 0; }

}  // namespace

// A mimic with links on several objects (one of them with two), opened and saved unchanged from
// the File menu, keeps the bytes of its files: PanelView reads its links in the order it read them
// before (of two objects with one hot key the first acts; of a group's colour and a member's
// own, the one applied last shows).
TEST_F(FileMenuSteps, LinksOfSeveralObjectsKeepTheirOrderWhenSavedUnchanged) {
  BesideTheMenus beside;
  gAnswers = {{"Новая", 0}};
  PtTestClick(PtTestFind(tools_, "MFile"));
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Order");
  snprintf(GstPS.mimic.title, sizeof GstPS.mimic.title, "Order");
  short x = 0;
  for (const char* records : {"TEMP_OUT", "TEMP_SP,LEVEL", "PUMP_ON"}) {
    Gob* gob = AddBox();
    x = static_cast<short>(x + 60);
    GobBox(gob)->x1 = x, GobBox(gob)->x2 = static_cast<short>(x + 40);
    SetGobExtent(gob);
    std::string names = records;
    for (size_t at = 0; at != std::string::npos;) {
      const size_t comma = names.find(',', at);
      DynRec db{};
      DynDbLink* link = DynDbLinkOf(&db);
      snprintf(link->server, sizeof link->server, "DEMO");
      snprintf(link->group, sizeof link->group, "BOILER");
      snprintf(link->record, sizeof link->record, "%s", names.substr(at, comma - at).c_str());
      link->record_type = 1;
      ASSERT_EQ(PSAddDynRec(&GstPS.links, gob->id, gob, DYN_DB_LINK, &db), 1);
      at = comma == std::string::npos ? comma : comma + 1;
    }
  }
  // The objects and records in the order the viewer reads and acts on them.
  auto Read = [] {
    MimicDrawing drawing{};
    std::string order;
    if (LoadDrawing(&drawing, Pictures().c_str(), "Order", nullptr) != 1) return order;
    DynLinkNode* read = nullptr;
    LoadDynRecs(&read, "Order", &drawing);
    for (DynLinkNode* node = read; node != nullptr; node = node->next)
      for (DynRec* r = node->first; r != nullptr; r = r->next)
        order += std::to_string(node->uGobId) + ":" + DynDbLinkOf(r)->record + " ";
    FreeDynamix(&read);
    ClearList(&drawing.head, &drawing.tail);
    return order;
  };
  const std::string dvp = Pictures() + "/Order.dvp", dyn = Pictures() + "/Order.dyn";
  gAnswers = {{"Сохранить", 0}};
  PtTestClick(PtTestFind(tools_, "MFile"));
  ASSERT_EQ(+GstPS.modified, 0) << PtTestJoin(gBoxes);
  const std::string drawing = PtTestFileBytes(dvp.c_str()), links = PtTestFileBytes(dyn.c_str());
  const std::string order = Read();
  ASSERT_EQ(std::count(order.begin(), order.end(), ' '), 4) << order;
  gAnswers = {{"Новая", 0}};
  PtTestClick(PtTestFind(tools_, "MFile"));
  gAnswers = {{"Открыть", 0}, {"Order", 0}};
  PtTestClick(PtTestFind(tools_, "MFile"));
  ASSERT_STREQ(GstPS.mimic.name, "Order");
  gAnswers = {{"Сохранить", 0}};
  PtTestClick(PtTestFind(tools_, "MFile"));
  EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);
  EXPECT_EQ(PtTestBytesDifference(drawing, PtTestFileBytes(dvp.c_str())), "");
  EXPECT_EQ(PtTestBytesDifference(links, PtTestFileBytes(dyn.c_str())), "");
  EXPECT_EQ(Read(), order);
}

// Each object's format dialog opened from the Edit menu as the engineer does, every field typed
// at its maximum, minimum and a middle value, its gradient's parameters and colours picked in
// their own dialogs, applied and the mimic saved from the File menu: opened again from the File
// menu, the dialog shows what was typed, the drawing file read as PanelView reads it holds the
// object as the editor held it, and a save of the mimic unchanged leaves its files as they were.
// The selected object's format dialog opened from Edit › Свойства and applied as it shows:
// whether it closed (cancelled where it stayed open); the boxes told are in gBoxes.
bool AppliedUnchanged(PtWidget_t* tools) {
  bool closed = false;
  gBoxes.clear();
  gInDialogs = {{"GFApply", [&](PtWidget_t* window) {
                   PtTestClick(PtTestFind(window, "GFApply"));
                   closed = !PtWidgetIsAlive(window) || !PtTestIsVisible(window);
                   if (!closed) PtTestClick(PtTestFind(window, "GFCancel"));
                 }}};
  gAnswers = {{"Свойства", 0}};
  PtTestClick(PtTestFind(tools, "MEdit"));
  EXPECT_TRUE(gInDialogs.empty());
  gInDialogs.clear();
  return closed;
}

// An object as the editor holds it, less the run-time marks of having been drawn and of being
// selected (for its dialog).
std::string HeldUnmarked(Gob* gob) {
  std::string bytes;
  const uint16_t flags = gob->flags;
  gob->flags &= ~(GOB_DRAWN | GOB_SELECTED);
  EXPECT_EQ(WriteGob(&bytes, gob), 1);
  gob->flags = flags;
  return bytes;
}

// The timers that answer a format walk's dialogs: the dialog itself, a gradient dialog over it
// and a colour selector over either, while the test runs.
struct FormatAnswerers {
  const unsigned acting = PtAppAddTimer(5, 5, ActInDialogs, nullptr);
  const unsigned gradient = PtAppAddTimer(5, 5, ActInNested<0>, nullptr);
  const unsigned colour = PtAppAddTimer(5, 5, ActInNested<1>, nullptr);
  ~FormatAnswerers() {
    PtAppRemoveTimer(colour);
    PtAppRemoveTimer(gradient);
    PtAppRemoveTimer(acting);
  }
};

void FileMenuSteps::FormatWalk(const FormatObject& o, const PtTestFillPass& pass) {
  const PtTestChoice choice = pass.choice;
  gAnswers = {{"Новая", 0}};
  PtTestClick(PtTestFind(tools_, "MFile"));
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Harness");
  snprintf(GstPS.mimic.title, sizeof GstPS.mimic.title, "Harness");
  gAnswers = {{"Рисование", 0}};
  PtTestClick(PtTestFind(tools_, "DMode"));
  PtTestClickAt(PtTestFind(tools_, o.tool), 6, 8, Ph_BUTTON_SELECT, 1);  // on its box, as the engineer clicks a tool
  if (o.drawn == Drawn::kText) {
    // Placed, the text's dialog opens at once: a word typed and applied finishes it.
    gInDialogs = {{o.apply, [&](PtWidget_t* window) {
                     PtWidget_t* text = ApGetWidgetPtr(window, "TTEXT");
                     PtTestClick(text);
                     PtTestType(text, "Котёл");
                     PtTestClick(PtTestFind(window, o.apply));
                   }}};
    PtTestClickAt(frame_, 100, 100, Ph_BUTTON_SELECT, 1);
    EXPECT_TRUE(gInDialogs.empty());
  } else {
    PtTestPress(frame_, 100, 100, Ph_BUTTON_SELECT);
    PtTestMove(frame_, 150, 200, Ph_BUTTON_SELECT);
    PtTestMove(frame_, 200, 300, Ph_BUTTON_SELECT);
    PtTestRelease(frame_, 200, 300, Ph_BUTTON_SELECT);
    // A dial and an arc end with a second stroke (a click), a polygon with the menu button.
    if (o.drawn == Drawn::kTwoStrokes) PtTestClickAt(frame_, 100, 300, Ph_BUTTON_SELECT, 1);
    if (o.drawn == Drawn::kPoints) PtTestPress(frame_, 200, 300, Ph_BUTTON_MENU);
  }
  ASSERT_NE(GstPS.drawing.tail, nullptr);
  ASSERT_EQ(GstPS.building, nullptr);
  // The object drawn is of the tool clicked (a click that missed the tool's button would draw
  // the last one's again).
  const std::map<std::string, int> kTypeOfTool = {
      {"Box", GT_Rect},    {"Bevel", GT_Bevel},   {"Circle", GT_Ellipse}, {"ArcChord", GT_Chord},
      {"ArcPie", GT_Pie},  {"Arc", GT_Arc},       {"Poly", GT_Poly},      {"Bezier", GT_Bezier},
      {"Dial", GT_Dial},   {"Bar", GT_Bar},       {"Text", GT_Text},      {"Line", GT_Line},
      {"Pipe", GT_Pipe}};
  ASSERT_EQ(kTypeOfTool.count(o.tool), 1u) << o.tool;
  ASSERT_EQ(+GstPS.drawing.tail->type, kTypeOfTool.at(o.tool)) << o.tool;
  // The Edit mode, the object chosen by its number (what is typed may move it off the
  // canvas) and its properties asked for from the Edit menu.
  auto Properties = [&](std::function<void(PtWidget_t*)> act) {
    gAnswers = {{"Правка", 0}};
    PtTestClick(PtTestFind(tools_, "DMode"));
    PtWidget_t* number = PtTestFind(tools_, "SelGobID");
    PtTestClick(number);
    PtTestKey(number, 'a', Pk_KM_Ctrl);
    PtTestType(number, std::to_string(GstPS.drawing.tail->id).c_str());
    PtTestKey(number, Pk_Return, 0);
    ASSERT_EQ(GstPS.selected, GstPS.drawing.tail);
    gInDialogs = {{o.apply, act}};
    gAnswers = {{"Свойства", 0}};
    PtTestClick(PtTestFind(tools_, "MEdit"));
    EXPECT_TRUE(gInDialogs.empty());
  };
  // The gradient's parameters opened from the dialog's own button (switched on for it).
  auto Gradient = [&](PtWidget_t* window, std::function<void(PtWidget_t*)> act) {
    if (o.gradient == nullptr) return;
    PtWidget_t* on = ApGetWidgetPtr(window, o.gradient);
    const bool was = PtTestIsSet(on);
    // (A toggle takes a click on its box or its words, at its left.)
    if (!was) PtTestClickAt(on, 6, 8, Ph_BUTTON_SELECT, 1);
    gInNested[0] = {{"btn_grad_apply", act}};
    PtTestClick(ApGetWidgetPtr(window, o.params));
    EXPECT_TRUE(gInNested[0].empty());
    gInNested[0].clear();
    if (!was) PtTestClickAt(on, 6, 8, Ph_BUTTON_SELECT, 1);
  };
  const int swatch = SwatchOf(choice);
  auto skip = [&](PtWidget_t* w) {
    const char* name = ApName(w);
    if (name == nullptr) return false;
    // An arc moves with its centre: its corner is shown, and what is typed there moves
    // nothing (its size follows from its radius).
    if (o.drawn == Drawn::kTwoStrokes && (strcmp(name, "GFX") == 0 || strcmp(name, "GFY") == 0)) return true;
    // A line feed typed at the end of the text applies the dialog (the engineer ends a
    // one-line text with Enter): a text of several lines is pasted below.
    if (strcmp(name, "TTEXT") == 0) return true;
    return NumberFor(name, choice) != nullptr;
  };
  // First left unapplied (once, at the maximum): every field changed, the colours picked and the
  // gradient's parameters applied in their own dialog, then the dialog left by its Cancel, by
  // Escape or by its frame's close: the object is as it was, byte for byte, the mimic is not
  // marked changed, and the dialog opened again shows what it showed.
  if (choice == PtTestMaximum && !pass.edit_in_middle)
    for (PtTestLeaving how : PtTestLeavings) {
      SCOPED_TRACE(PtTestLeavingName(how));
      const std::string before = HeldUnmarked(GstPS.drawing.tail);
      const int modified = GstPS.modified;
      std::vector<PtTestField> shown, shown_gradient;
      int left = 1;
      Properties([&](PtWidget_t* window) {
        shown = PtTestReadFields(window);
        PtTestFillOptions options;
        options.skip = skip;
        PtTestFillFields(window, options);
        if (PtWidget_t* text = ApGetWidgetPtr(window, "TTEXT")) {
          PtTestClick(text);
          PtTestKey(text, 'a', Pk_KM_Ctrl);
          PtTestPaste(text, TextOfLines(choice).c_str());
        }
        for (const char* colour : o.colours)
          if (PtWidget_t* w = ApGetWidgetPtr(window, colour); w != nullptr && !Blocked(w)) PickSwatch(w, swatch, 0);
        Gradient(window, [&](PtWidget_t* grad) {
          shown_gradient = PtTestReadFields(grad);
          PtTestFillFields(grad);
          for (const char* colour : {"bclr1", "bclr2", "bclr3", "bclr4"})
            PickSwatch(ApGetWidgetPtr(grad, colour), swatch, 1);
          PtTestClick(PtTestFind(grad, "btn_grad_apply"));
        });
        left = PtTestLeaveUnsaved(window, how);
      });
      EXPECT_EQ(left, 0);
      EXPECT_EQ(PtTestBytesDifference(before, HeldUnmarked(GstPS.drawing.tail)), "");
      EXPECT_EQ(+GstPS.modified, modified);
      std::vector<std::string> wrong, wrong_gradient;
      Properties([&](PtWidget_t* window) {
        wrong = PtTestCompareFields(window, shown);
        Gradient(window, [&](PtWidget_t* grad) {
          wrong_gradient = PtTestCompareFields(grad, shown_gradient);
          PtTestClick(PtTestFind(grad, "btn_grad_cancel"));
        });
        PtTestClick(PtTestFind(window, o.cancel));
      });
      EXPECT_EQ(PtTestJoin(wrong), "");
      EXPECT_EQ(PtTestJoin(wrong_gradient), "");
    }
  std::vector<PtTestField> typed, gradient;
  std::vector<std::string> unraised;
  std::string font_typed;  // a text's font (the harness walks no font selector)
  Properties([&](PtWidget_t* window) {
    unraised = PtTestUnraisedCallbacks(window);
    PtTestFillOptions options;
    options.choice = choice;
    options.edit_in_middle = pass.edit_in_middle;
    options.skip = skip;
    typed = PtTestFillFields(window, options);
    if (PtWidget_t* text = ApGetWidgetPtr(window, "TTEXT")) {
      const std::string words = TextOfLines(choice);
      PtTestClick(text);
      PtTestKey(text, 'a', Pk_KM_Ctrl);
      PtTestPaste(text, words.c_str());
      typed.push_back({"TTEXT", "multitext", words, 0});
    }
    // The text's font typed into the font selector's box.
    if (PtWidget_t* font = ApGetWidgetPtr(window, "TFONTSEL")) {
      const char* const fonts[] = {"TextFont14", "helv8", "courier"};
      PtTestClick(font);
      PtTestKey(font, 'a', Pk_KM_Ctrl);
      PtTestType(font, fonts[choice]);
      font_typed = fonts[choice];
    }
    for (const char* name : {"GFX", "GFY", "GFW", "GFH", "GFX_C", "GFY_C", "GFR", "GFAS", "GFAE"}) {
      PtWidget_t* w = ApGetWidgetPtr(window, name);
      if (w == nullptr || !PtTestIsVisible(w) || Blocked(w)) continue;
      if (o.drawn == Drawn::kTwoStrokes && (strcmp(name, "GFX") == 0 || strcmp(name, "GFY") == 0)) continue;
      // A polygon's corner is its extent's, its points widened by its line width: with the
      // widest line (32767) the extent lies beyond the drawing's coordinates wherever the
      // points are, and its corner is typed at the other choices only.
      if (o.drawn == Drawn::kPoints && choice == PtTestMaximum) continue;
      const char* value = NumberFor(name, choice);
      PtTestClick(w);
      PtTestKey(w, 'a', Pk_KM_Ctrl);
      PtTestType(w, value);
      PtTestKey(w, Pk_Tab, 0);
      typed.push_back({name, "text", value, 0});
    }
    for (const char* colour : o.colours)
      if (PtWidget_t* w = ApGetWidgetPtr(window, colour); w != nullptr && !Blocked(w)) PickSwatch(w, swatch, 0);
    // The gradient's parameters, with the switch as typed once they are applied.
    Gradient(window, [&](PtWidget_t* grad) {
      const std::vector<std::string> more = PtTestUnraisedCallbacks(grad);
      unraised.insert(unraised.end(), more.begin(), more.end());
      PtTestFillOptions options;
      options.choice = choice;
      options.edit_in_middle = pass.edit_in_middle;
      gradient = PtTestFillFields(grad, options);
      for (const char* colour : {"bclr1", "bclr2", "bclr3", "bclr4"})
        PickSwatch(ApGetWidgetPtr(grad, colour), swatch, 1);
      PtTestClick(PtTestFind(grad, "btn_grad_apply"));
    });
    // A choice of several toggles (the dial's multiplier, its needle) keeps one of them set,
    // and the bar's value line clears "centred", which sets the automatic middle value: what
    // the dialog shows of its toggles once the walk is done is what Apply takes.
    for (PtTestField& f : typed)
      if (f.kind == "toggle") f.typed = PtTestIsSet(ApGetWidgetPtr(window, f.key.c_str())) ? "1" : "0";
    // At the same choice a gauge's two ends are one value, and Apply makes such a scale 100
    // wide (its maximum the minimum + 100): another maximum is typed, so both ends are typed.
    if (o.maximum != nullptr) {
      PtWidget_t* maximum = ApGetWidgetPtr(window, o.maximum);
      PtTestClick(maximum);
      PtTestKey(maximum, 'a', Pk_KM_Ctrl);
      PtTestType(maximum, "1000.5");
      PtTestKey(maximum, Pk_Tab, 0);
      for (PtTestField& f : typed)
        if (f.key == o.maximum) f.typed = f.decimals > 0 ? "1000.5" + std::string(f.decimals - 1, '0') : "1000";
    }
    PtTestClick(PtTestFind(window, o.apply));
    // Refused, the dialog stays: it is left so that the walk goes on.
    if (PtWidgetIsAlive(window) && PtTestIsVisible(window)) {
      ADD_FAILURE() << "Apply refused: " << (gBoxes.empty() ? "" : gBoxes.back());
      PtTestClick(PtTestFind(window, o.cancel));
    }
  });
  EXPECT_EQ(PtTestJoin(unraised), "");
  EXPECT_FALSE(typed.empty());
  if (o.gradient != nullptr) EXPECT_FALSE(gradient.empty());
  // The line width and a gauge's tick length take none below 0, and a dial's needle is 1 to
  // 15 pixels wide.
  for (const PtTestField& f : typed) {
    if (f.key == "GFLineWidth" || f.key == "TickLen" || f.key == "BarMajTickLen" || f.key == "LineWidth")
      EXPECT_GE(atoi(f.typed.c_str()), 0) << f.key;
    if (f.key == "Needle") EXPECT_TRUE(atoi(f.typed.c_str()) >= 1 && atoi(f.typed.c_str()) <= 15) << f.typed;
  }
  gBoxes.clear();
  gAnswers = {{"Сохранить", 0}};
  PtTestClick(PtTestFind(tools_, "MFile"));
  EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
  ASSERT_EQ(+GstPS.modified, 0);
  // The object as the editor holds it (less the run-time mark of having been drawn).
  std::string held;
  const uint16_t flags = GstPS.drawing.tail->flags;
  GstPS.drawing.tail->flags &= ~GOB_DRAWN;
  ASSERT_EQ(WriteGob(&held, GstPS.drawing.tail), 1);
  GstPS.drawing.tail->flags = flags;
  const std::string dvp = Pictures() + "/Harness.dvp", dyn = Pictures() + "/Harness.dyn";
  const std::string saved = PtTestFileBytes(dvp.c_str()), links = PtTestFileBytes(dyn.c_str());

  // Read as PanelView reads it: the object as the editor held it. (A gauge read is marked
  // to be built anew when drawn and shows its scale's minimum until a value comes: its
  // scale is compared here, and its bytes by the save unchanged below.)
  const bool gauge = o.maximum != nullptr;
  {
    MimicDrawing drawing{};
    ASSERT_EQ(LoadDrawing(&drawing, Pictures().c_str(), "Harness", nullptr), 1);
    ASSERT_NE(drawing.tail, nullptr);
    Gob* held_gob = GstPS.drawing.tail;
    if (!gauge) {
      std::string read;
      ASSERT_EQ(WriteGob(&read, drawing.tail), 1);
      EXPECT_EQ(PtTestBytesDifference(held, read), "");
      if (!font_typed.empty()) EXPECT_STREQ(drawing.tail->font, font_typed.c_str());
    } else if (held_gob->type == GT_Dial) {
      // The scale typed is the scale the viewer reads, to the last decimal.
      EXPECT_EQ(+GobDial(drawing.tail)->minimum, +GobDial(held_gob)->minimum);
      EXPECT_EQ(+GobDial(drawing.tail)->maximum, +GobDial(held_gob)->maximum);
      EXPECT_EQ(+GobDial(drawing.tail)->maximum, 1000.5);
    } else {
      EXPECT_EQ(+GobBar(drawing.tail)->minimum, +GobBar(held_gob)->minimum);
      EXPECT_EQ(+GobBar(drawing.tail)->maximum, +GobBar(held_gob)->maximum);
      EXPECT_EQ(+GobBar(drawing.tail)->mid, +GobBar(held_gob)->mid);
      EXPECT_EQ(+GobBar(drawing.tail)->maximum, 1000.5);
    }
    ClearList(&drawing.head, &drawing.tail);
  }

  gAnswers = {{"Новая", 0}};
  PtTestClick(PtTestFind(tools_, "MFile"));
  gAnswers = {{"Открыть", 0}, {"Harness", 0}};
  PtTestClick(PtTestFind(tools_, "MFile"));
  ASSERT_STREQ(GstPS.mimic.name, "Harness");
  // Opened, the object is drawn: its extent is no rectangle turned inside out.
  const PhRect_t opened = GstPS.drawing.tail->extent;
  EXPECT_TRUE(opened.ul.x <= opened.lr.x && opened.ul.y <= opened.lr.y)
      << opened.ul.x << "," << opened.ul.y << " " << opened.lr.x << "," << opened.lr.y;
  if (gauge) EXPECT_NE(GstPS.drawing.tail->flags & GOB_DRAWN, 0);
  std::vector<std::string> wrong, wrong_gradient;
  std::string maximum;
  // An arc is kept as its centre and two points in whole coordinates, its radius and angles
  // taken from them (by truncation) whenever it is drawn, here as in PanelView: a radius or
  // angle typed comes back as the one its points give, within a unit.
  std::vector<PtTestField> exact, near;
  for (const PtTestField& f : typed)
    (f.key == "GFR" || f.key == "GFAS" || f.key == "GFAE" ? near : exact).push_back(f);
  Properties([&](PtWidget_t* window) {
    wrong = PtTestCompareFields(window, exact);
    if (PtWidget_t* font = ApGetWidgetPtr(window, "TFONTSEL"); font != nullptr && font_typed != PtTestText(font))
      wrong.push_back("TFONTSEL: typed " + font_typed + ", shows " + PtTestText(font));
    for (const PtTestField& f : near) {
      const int shown = atoi(PtTestText(ApGetWidgetPtr(window, f.key.c_str()))), want = atoi(f.typed.c_str());
      const int off = std::abs(shown - want) % 360;
      if (std::min(off, 360 - off) > 1) wrong.push_back(f.key + ": typed " + f.typed + ", shows " + std::to_string(shown));
    }
    // The scale's end shown with the decimals it needs, not nine cut at the field's edge.
    if (o.maximum != nullptr) maximum = PtTestText(ApGetWidgetPtr(window, o.maximum));
    for (const char* colour : o.colours)
      if (PtWidget_t* w = ApGetWidgetPtr(window, colour); w != nullptr && !Blocked(w))
        if (PtGetLong(w, Pt_ARG_FILL_COLOR) != ShownColour(swatch)) wrong.push_back(colour);
    Gradient(window, [&](PtWidget_t* grad) {
      wrong_gradient = PtTestCompareFields(grad, gradient);
      for (const char* colour : {"bclr1", "bclr2", "bclr3", "bclr4"})
        if (PtGetLong(ApGetWidgetPtr(grad, colour), Pt_ARG_FILL_COLOR) != ShownColour(swatch))
          wrong_gradient.push_back(colour);
      PtTestClick(PtTestFind(grad, "btn_grad_cancel"));
    });
    PtTestClick(PtTestFind(window, o.cancel));
  });
  EXPECT_EQ(PtTestJoin(wrong), "");
  EXPECT_EQ(PtTestJoin(wrong_gradient), "");
  if (o.maximum != nullptr) EXPECT_EQ(maximum, "1000.5");
  gAnswers = {{"Сохранить", 0}};
  PtTestClick(PtTestFind(tools_, "MFile"));
  EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(dvp.c_str())), "");
  EXPECT_EQ(PtTestBytesDifference(links, PtTestFileBytes(dyn.c_str())), "");
}

const std::vector<const char*> kShapeColours = {"GFStroke", "GFFill", "GFBottomStroke"};

// The boxes and gauges.
TEST_F(FileMenuSteps, EveryFieldOfAFormatDialogTypedIsSavedAndOpensAgainTheSame) {
  BesideTheMenus beside;
  FormatAnswerers answering;
  const FormatObject objects[] = {
      {"Box", Drawn::kStroke, "GFApply", "GFCancel", nullptr, "GFGradient", "GFParamsGradient", kShapeColours},
      {"Bevel", Drawn::kStroke, "GFApply", "GFCancel", nullptr, "GFGradient", "GFParamsGradient", kShapeColours},
      {"Dial", Drawn::kTwoStrokes, "DialsApply", "DialsCancel", "MaxScale", nullptr, nullptr, {}},
      {"Bar", Drawn::kStroke, "BarApply", "BarCancel", "BarMaxScale", nullptr, nullptr, {}},
  };
  for (const FormatObject& o : objects)
    for (const PtTestFillPass& pass : PtTestFillPasses()) {
      const PtTestChoice choice = pass.choice;
      SCOPED_TRACE(std::string(o.tool) + " choice " + std::to_string(choice) +
                   (pass.edit_in_middle ? " edited in the middle" : ""));
      FormatWalk(o, pass);
    }
}

// The ellipse, the arcs, the polygon and the Bezier curve: their centre, radius and angles, or
// their points moved.
TEST_F(FileMenuSteps, EveryFieldOfTheShapesFormatTypedIsSavedAndOpensAgainTheSame) {
  BesideTheMenus beside;
  FormatAnswerers answering;
  const FormatObject objects[] = {
      {"Circle", Drawn::kStroke, "GFApply", "GFCancel", nullptr, "GFGradient", "GFParamsGradient", kShapeColours},
      {"ArcChord", Drawn::kTwoStrokes, "GFApply", "GFCancel", nullptr, "GFGradient", "GFParamsGradient", kShapeColours},
      {"ArcPie", Drawn::kTwoStrokes, "GFApply", "GFCancel", nullptr, "GFGradient", "GFParamsGradient", kShapeColours},
      {"Arc", Drawn::kTwoStrokes, "GFApply", "GFCancel", nullptr, "GFGradient", "GFParamsGradient", kShapeColours},
      {"Poly", Drawn::kPoints, "GFApply", "GFCancel", nullptr, "GFGradient", "GFParamsGradient", kShapeColours},
      {"Bezier", Drawn::kPoints, "GFApply", "GFCancel", nullptr, "GFGradient", "GFParamsGradient", kShapeColours},
  };
  for (const FormatObject& o : objects)
    for (const PtTestFillPass& pass : PtTestFillPasses()) {
      const PtTestChoice choice = pass.choice;
      SCOPED_TRACE(std::string(o.tool) + " choice " + std::to_string(choice) +
                   (pass.edit_in_middle ? " edited in the middle" : ""));
      FormatWalk(o, pass);
    }
}

// A box's corner or size, or an arc's centre or radius, typed in its format dialog opened from
// the Edit menu so far that a side or a point would leave the drawing's coordinates is told,
// as a number past them is, and the dialog stays open (the far side or the arc's points were
// wrapped to the other side of the drawing, and Apply closed the dialog): a value typed then
// that keeps the object within them is taken as typed.
TEST_F(FileMenuSteps, AShapeTypedPastTheDrawingsCoordinatesIsRefused) {
  BesideTheMenus beside;
  const unsigned acting = PtAppAddTimer(5, 5, ActInDialogs, nullptr);
  auto S = [](int v) { return static_cast<short>(v); };
  auto P = [](PhPoint_t p) { return std::to_string(p.x) + "," + std::to_string(p.y); };
  struct Case {
    const char* tool;
    bool arc;
    const char* field;
    const char* refused;
    const char* taken;
  } cases[] = {
      {"Box", false, "GFX", "32700", "32600"},    {"Box", false, "GFH", "32700", "32600"},
      {"Bevel", false, "GFW", "32700", "32600"},  {"Circle", false, "GFY", "32600", "32500"},
      {"ArcChord", true, "GFX_C", "32760", "16000"}, {"ArcPie", true, "GFY_C", "32760", "16000"},
      {"ArcPie", true, "GFR", "32767", "300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.field + " " + c.refused);
    GstPS.modified = 0;  // the last case's drawing is dropped unsaved
    gAnswers = {{"Новая", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    gAnswers = {{"Рисование", 0}};
    PtTestClick(PtTestFind(tools_, "DMode"));
    PtTestClickAt(PtTestFind(tools_, c.tool), 6, 8, Ph_BUTTON_SELECT, 1);  // on its box, as the engineer clicks a tool
    PtTestPress(frame_, 100, 100, Ph_BUTTON_SELECT);
    PtTestMove(frame_, 150, 200, Ph_BUTTON_SELECT);
    PtTestMove(frame_, 200, 300, Ph_BUTTON_SELECT);
    PtTestRelease(frame_, 200, 300, Ph_BUTTON_SELECT);
    if (c.arc) PtTestClickAt(frame_, 100, 300, Ph_BUTTON_SELECT, 1);
    ASSERT_NE(GstPS.drawing.tail, nullptr);
    ASSERT_EQ(GstPS.building, nullptr);
    gAnswers = {{"Правка", 0}};
    PtTestClick(PtTestFind(tools_, "DMode"));
    PtWidget_t* number = PtTestFind(tools_, "SelGobID");
    PtTestClick(number);
    PtTestKey(number, 'a', Pk_KM_Ctrl);
    PtTestType(number, std::to_string(GstPS.drawing.tail->id).c_str());
    PtTestKey(number, Pk_Return, 0);
    ASSERT_EQ(GstPS.selected, GstPS.drawing.tail);
    const GobBoxData box = !c.arc ? *GobBox(GstPS.drawing.tail) : GobBoxData{};
    const GobArcData arc = c.arc ? *GobArc(GstPS.drawing.tail) : GobArcData{};
    bool stayed = false;
    gInDialogs = {{"GFApply", [&](PtWidget_t* window) {
                     auto TypeInto = [&](const char* text) {
                       PtWidget_t* field = ApGetWidgetPtr(window, c.field);
                       PtTestClick(field);
                       PtTestKey(field, 'a', Pk_KM_Ctrl);
                       PtTestType(field, text);
                       PtTestKey(field, Pk_Tab, 0);
                     };
                     TypeInto(c.refused);
                     gBoxes.clear();
                     PtTestClick(PtTestFind(window, "GFApply"));
                     EXPECT_EQ(gBoxes.size(), 1u) << PtTestJoin(gBoxes);
                     EXPECT_NE(PtTestJoin(gBoxes).find(c.refused), std::string::npos) << PtTestJoin(gBoxes);
                     stayed = PtWidgetIsAlive(window) && PtTestIsVisible(window);
                     if (!stayed) return;
                     TypeInto(c.taken);
                     PtTestClick(PtTestFind(window, "GFApply"));
                   }}};
    gAnswers = {{"Свойства", 0}};
    PtTestClick(PtTestFind(tools_, "MEdit"));
    EXPECT_TRUE(gInDialogs.empty());
    gInDialogs.clear();
    EXPECT_TRUE(stayed);
    Gob* gob = GstPS.drawing.tail;
    ASSERT_NE(gob, nullptr);
    const int taken = atoi(c.taken);
    if (!c.arc) {
      // The corner and size as typed, the other sides where they were.
      const GobBoxData* b = GobBox(gob);
      const int w = box.x2 - box.x1, h = box.y2 - box.y1;
      const std::string f = c.field;
      const int x1 = f == "GFX" ? taken : box.x1, y1 = f == "GFY" ? taken : box.y1;
      const int x2 = x1 + (f == "GFW" ? taken : w), y2 = y1 + (f == "GFH" ? taken : h);
      EXPECT_EQ(P({b->x1, b->y1}) + " " + P({b->x2, b->y2}),
                P({S(x1), S(y1)}) + " " + P({S(x2), S(y2)}));
    } else {
      // The arc moved to the centre typed, or drawn on the radius typed about its centre.
      const GobArcData* a = GobArc(gob);
      const std::string f = c.field;
      const int dx = f == "GFX_C" ? taken - arc.centre.x : 0, dy = f == "GFY_C" ? taken - arc.centre.y : 0;
      EXPECT_EQ(P(a->centre), P({S(arc.centre.x + dx), S(arc.centre.y + dy)}));
      if (f == "GFR") {
        EXPECT_NEAR(a->radius.x, taken, 1);
      } else {
        EXPECT_EQ(P(a->start), P({S(arc.start.x + dx), S(arc.start.y + dy)}));
        EXPECT_EQ(P(a->end), P({S(arc.end.x + dx), S(arc.end.y + dy)}));
      }
      for (const PhPoint_t& p : {a->start, a->end}) {
        EXPECT_LE(std::abs(p.x - a->centre.x), std::abs(a->radius.x) + 1) << P(p);
        EXPECT_LE(std::abs(p.y - a->centre.y), std::abs(a->radius.x) + 1) << P(p);
      }
    }
  }
  PtAppRemoveTimer(acting);
}

// An arc moved with the Tools window's position as far down as its extent goes, its circle
// (not drawn below its ends) past the drawing's lower edge, opened in its format dialog and
// applied unchanged: Apply takes it as it stands, its points where they were (it was refused,
// as a centre past the coordinates, whatever the engineer did in the dialog).
TEST_F(FileMenuSteps, AnArcWhoseCirclePassesTheEdgeIsAppliedAsItStands) {
  BesideTheMenus beside;
  const unsigned acting = PtAppAddTimer(5, 5, ActInDialogs, nullptr);
  auto P = [](PhPoint_t p) { return std::to_string(p.x) + "," + std::to_string(p.y); };
  gAnswers = {{"Новая", 0}};
  PtTestClick(PtTestFind(tools_, "MFile"));
  gAnswers = {{"Рисование", 0}};
  PtTestClick(PtTestFind(tools_, "DMode"));
  PtTestClickAt(PtTestFind(tools_, "Arc"), 6, 8, Ph_BUTTON_SELECT, 1);  // on its box, as the engineer clicks a tool
  PtTestPress(frame_, 100, 100, Ph_BUTTON_SELECT);
  PtTestMove(frame_, 100, 20, Ph_BUTTON_SELECT);
  PtTestRelease(frame_, 100, 20, Ph_BUTTON_SELECT);
  PtTestClickAt(frame_, 180, 100, Ph_BUTTON_SELECT, 1);
  ASSERT_NE(GstPS.drawing.tail, nullptr);
  ASSERT_EQ(GstPS.building, nullptr);
  ASSERT_EQ(+GstPS.drawing.tail->type, +GT_Arc);
  gAnswers = {{"Правка", 0}};
  PtTestClick(PtTestFind(tools_, "DMode"));
  PtWidget_t* number = PtTestFind(tools_, "SelGobID");
  PtTestClick(number);
  PtTestKey(number, 'a', Pk_KM_Ctrl);
  PtTestType(number, std::to_string(GstPS.drawing.tail->id).c_str());
  PtTestKey(number, Pk_Return, 0);
  ASSERT_EQ(GstPS.selected, GstPS.drawing.tail);
  Gob* gob = GstPS.drawing.tail;
  const int lowest = INT16_MAX - (gob->extent.lr.y - GobArc(gob)->centre.y);
  PtWidget_t* y = PtTestFind(tools_, "Y");
  PtTestClick(y);
  PtTestKey(y, 'a', Pk_KM_Ctrl);
  PtTestType(y, std::to_string(lowest).c_str());
  PtTestKey(y, Pk_Return, 0);
  ASSERT_EQ(GobArc(gob)->centre.y, lowest);
  const GobArcData arc = *GobArc(gob);
  ASSERT_GT(arc.centre.y + std::abs(arc.radius.x), INT16_MAX) << P(arc.centre) << " r " << arc.radius.x << " " << P(arc.start) << " " << P(arc.end) << " " << P(gob->extent.ul) << " " << P(gob->extent.lr);
  EXPECT_TRUE(AppliedUnchanged(tools_));
  EXPECT_EQ(PtTestJoin(gBoxes), "");
  const GobArcData* a = GobArc(GstPS.drawing.tail);
  EXPECT_EQ(P(a->centre) + " " + P(a->start) + " " + P(a->end), P(arc.centre) + " " + P(arc.start) + " " + P(arc.end));
  GstPS.modified = 0;
  PtAppRemoveTimer(acting);
}

// A box made wider than half the drawing's coordinates with the Tools window's position and
// size, opened in its format dialog and applied unchanged: Apply takes it as it stands (its
// width was no number the dialog took, and it was refused whatever the engineer did).
TEST_F(FileMenuSteps, ABoxWiderThanHalfTheCoordinatesIsAppliedAsItStands) {
  BesideTheMenus beside;
  const unsigned acting = PtAppAddTimer(5, 5, ActInDialogs, nullptr);
  gAnswers = {{"Новая", 0}};
  PtTestClick(PtTestFind(tools_, "MFile"));
  gAnswers = {{"Рисование", 0}};
  PtTestClick(PtTestFind(tools_, "DMode"));
  PtTestClickAt(PtTestFind(tools_, "Box"), 6, 8, Ph_BUTTON_SELECT, 1);  // on its box, as the engineer clicks a tool
  PtTestPress(frame_, 100, 100, Ph_BUTTON_SELECT);
  PtTestMove(frame_, 200, 300, Ph_BUTTON_SELECT);
  PtTestRelease(frame_, 200, 300, Ph_BUTTON_SELECT);
  ASSERT_NE(GstPS.drawing.tail, nullptr);
  ASSERT_EQ(+GstPS.drawing.tail->type, +GT_Rect);
  gAnswers = {{"Правка", 0}};
  PtTestClick(PtTestFind(tools_, "DMode"));
  PtWidget_t* number = PtTestFind(tools_, "SelGobID");
  PtTestClick(number);
  PtTestKey(number, 'a', Pk_KM_Ctrl);
  PtTestType(number, std::to_string(GstPS.drawing.tail->id).c_str());
  PtTestKey(number, Pk_Return, 0);
  ASSERT_EQ(GstPS.selected, GstPS.drawing.tail);
  for (const auto& [field, text] : {std::pair{"X", "-20000"}, std::pair{"W", "40000"}}) {
    PtWidget_t* w = PtTestFind(tools_, field);
    PtTestClick(w);
    PtTestKey(w, 'a', Pk_KM_Ctrl);
    PtTestType(w, text);
    PtTestKey(w, Pk_Return, 0);
  }
  const GobBoxData box = *GobBox(GstPS.drawing.tail);
  ASSERT_EQ(box.x1, -20000);
  ASSERT_GT(box.x2 - box.x1, INT16_MAX);
  EXPECT_TRUE(AppliedUnchanged(tools_));
  EXPECT_EQ(PtTestJoin(gBoxes), "");
  const GobBoxData* b = GobBox(GstPS.drawing.tail);
  EXPECT_EQ(std::to_string(b->x1) + " " + std::to_string(b->x2) + " " + std::to_string(b->y1) + " " + std::to_string(b->y2),
            std::to_string(box.x1) + " " + std::to_string(box.x2) + " " + std::to_string(box.y1) + " " + std::to_string(box.y2));
  GstPS.modified = 0;
  PtAppRemoveTimer(acting);
}

// A text placed with the Text tool (its dialog opens as it is placed), then its properties.
TEST_F(FileMenuSteps, EveryFieldOfATextsFormatTypedIsSavedAndOpensAgainTheSame) {
  BesideTheMenus beside;
  FormatAnswerers answering;
  const FormatObject text = {"Text", Drawn::kText, "TEXTAPPLY", "TEXTCANCEL", nullptr, "btn_gradient",
                             "btn_params_gradient", {"TSTROKE", "TFILL", "TBTOP", "TBBOT"}};
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE("choice " + std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    FormatWalk(text, pass);
  }
}

namespace {

// A 16 x 16 BMP of one bit per pixel, white with a black X.
std::string SymbolBmp() {
  std::string pixels;
  for (int y = 15; y >= 0; --y) {
    unsigned char bytes[4] = {};
    for (int x = 0; x < 16; ++x)
      if (x == y || x == 15 - y) bytes[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    pixels.append(reinterpret_cast<const char*>(bytes), 4);
  }
  std::string out = "BM";
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i)); };
  auto u16 = [&](uint16_t v) { out += static_cast<char>(v), out += static_cast<char>(v >> 8); };
  const uint32_t offset = 14 + 40 + 8;
  u32(offset + static_cast<uint32_t>(pixels.size())), u16(0), u16(0), u32(offset);
  u32(40), u32(16), u32(16), u16(1), u16(1), u32(0), u32(static_cast<uint32_t>(pixels.size()));
  u32(2835), u32(2835), u32(2), u32(0);
  out += std::string("\xFF\xFF\xFF\x00\x00\x00\x00\x00", 8);  // white, black
  return out + pixels;
}

// The symbol chooser answered as the engineer does: once the group is listed, the symbol named
// gSymbol clicked on its white (its transparent colour), then Apply.
std::string gSymbol;
int ChooseSymbol(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard || gSymbol.empty()) return Pt_CONTINUE;
  PtWidget_t* window = ApGetWidgetPtr(nullptr, "symbol_select_dial");
  if (window == nullptr || !PtTestIsVisible(window)) return Pt_CONTINUE;
  PtWidget_t* display = ApGetWidgetPtr(window, "symbol_display");
  for (PtWidget_t* w = PtWidgetChildFront(display); w; w = PtWidgetBrotherInFront(w))
    if (PtWidgetClass(w) == PtLabel && gSymbol == PtGetString(w, Pt_ARG_TEXT_STRING)) {
      PhArea_t area{};
      PtWidgetArea(w, &area);
      PtTestClickAt(w, area.size.w / 2, 2, Ph_BUTTON_SELECT, 1);  // the image's pixel (8, 2): white
      PtTestClick(ApGetWidgetPtr(window, "symbol_select_apply"));
      gSymbol.clear();
      return Pt_CONTINUE;
    }
  return Pt_CONTINUE;
}

}  // namespace

// A symbol placed with the Symbol tool (chosen in the chooser as the engineer does), its image
// dialog opened from the Edit menu, every switch set at the maximum, cleared at the minimum and
// half of them between, applied and the mimic saved from the File menu: opened again, the dialog
// shows what was set, the drawing read as PanelView reads it holds the object as the editor held
// it, and a save unchanged keeps the files' bytes.
TEST_F(FileMenuSteps, EveryFieldOfTheImageDialogTypedIsSavedAndOpensAgainTheSame) {
  BesideTheMenus beside;
  ts::TempDir install;
  mkdir((install / "Pict").c_str(), 0755);
  ASSERT_TRUE(ts::WriteFile(install / "Pict/symbol_select_dial.wgtd",
                            ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/toolkit/pict/symbol_select_dial.wgtd")));
  const std::string run_dir = PW_Run_Dir;
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", install.path().c_str());
  mkdir((*gConf / "Symbols").c_str(), 0755);
  mkdir((*gConf / "Symbols/marks").c_str(), 0755);
  ASSERT_TRUE(ts::WriteFile(*gConf / "Symbols/marks/cross.bmp", SymbolBmp()));
  ASSERT_TRUE(ts::WriteFile(*gConf / "Symbols/marks/dot.bmp", SymbolBmp()));
  DovrelPathsReset();
  const unsigned acting = PtAppAddTimer(5, 5, ActInDialogs, nullptr);
  const unsigned choosing = PtAppAddTimer(5, 5, ChooseSymbol, nullptr);
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE("choice " + std::to_string(choice));
    gAnswers = {{"Новая", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Harness");
    snprintf(GstPS.mimic.title, sizeof GstPS.mimic.title, "Harness");
    gAnswers = {{"Рисование", 0}};
    PtTestClick(PtTestFind(tools_, "DMode"));
    GstPS.image_template.ext[0] = '\0';  // every kind of image offered
    gSymbol = "cross.bmp";
    PtTestClick(PtTestFind(tools_, "Symbol"));
    ASSERT_TRUE(gSymbol.empty());
    ASSERT_EQ(+GstPS.tool, GT_Image);
    PtTestPress(frame_, 100, 100, Ph_BUTTON_SELECT);
    PtTestRelease(frame_, 100, 100, Ph_BUTTON_SELECT);
    ASSERT_NE(GstPS.drawing.tail, nullptr);
    ASSERT_EQ(+GstPS.drawing.tail->type, GT_Image);
    const uint32_t id = GstPS.drawing.tail->id;
    auto Properties = [&](std::function<void(PtWidget_t*)> act) {
      gAnswers = {{"Правка", 0}};
      PtTestClick(PtTestFind(tools_, "DMode"));
      PtWidget_t* number = PtTestFind(tools_, "SelGobID");
      PtTestClick(number);
      PtTestKey(number, 'a', Pk_KM_Ctrl);
      PtTestType(number, std::to_string(id).c_str());
      PtTestKey(number, Pk_Return, 0);
      ASSERT_EQ(GstPS.selected, GstPS.drawing.tail);
      gInDialogs = {{"ImageApply", act}};
      gAnswers = {{"Свойства", 0}};
      PtTestClick(PtTestFind(tools_, "MEdit"));
      EXPECT_TRUE(gInDialogs.empty());
    };
    // Once (at the maximum), another symbol chosen and every field changed, then the dialog left
    // by its Cancel, by Escape or by its frame's close: the image is as it was, byte for byte,
    // the mimic is not marked changed, and the dialog opened again shows what it showed.
    for (PtTestLeaving how : PtTestLeavings) {
      if (choice != PtTestMaximum) break;
      SCOPED_TRACE(PtTestLeavingName(how));
      const std::string before = HeldUnmarked(GstPS.drawing.tail);
      const int modified = GstPS.modified;
      std::vector<PtTestField> shown;
      std::string name;
      int left = 1;
      Properties([&](PtWidget_t* window) {
        shown = PtTestReadFields(window);
        name = PtTestText(ApGetWidgetPtr(window, "ImageName"));
        gSymbol = "dot.bmp";
        PtTestClick(ApGetWidgetPtr(window, "ImageView"));
        PtTestFillFields(window);
        left = PtTestLeaveUnsaved(window, how);
      });
      EXPECT_EQ(left, 0);
      EXPECT_EQ(PtTestBytesDifference(before, HeldUnmarked(GstPS.drawing.tail)), "");
      EXPECT_EQ(+GstPS.modified, modified);
      std::vector<std::string> wrong;
      Properties([&](PtWidget_t* window) {
        wrong = PtTestCompareFields(window, shown);
        if (name != PtTestText(ApGetWidgetPtr(window, "ImageName")))
          wrong.push_back("ImageName: showed " + name + ", shows " + PtTestText(ApGetWidgetPtr(window, "ImageName")));
        PtTestClick(PtTestFind(window, "ImageCancel"));
      });
      EXPECT_EQ(PtTestJoin(wrong), "");
    }
    std::vector<PtTestField> typed;
    std::vector<std::string> unraised;
    std::string image;  // the symbol's name the dialog shows
    Properties([&](PtWidget_t* window) {
      unraised = PtTestUnraisedCallbacks(window);
      // Another symbol chosen with the dialog's own button (at the minimum, the one placed kept).
      if (choice != PtTestMinimum) {
        gSymbol = "dot.bmp";
        PtTestClick(ApGetWidgetPtr(window, "ImageView"));
        EXPECT_TRUE(gSymbol.empty());
      }
      image = PtTestText(ApGetWidgetPtr(window, "ImageName"));
      EXPECT_NE(image.find(choice != PtTestMinimum ? "dot" : "cross"), std::string::npos) << image;
      PtTestFillOptions options;
      options.choice = choice;
      options.edit_in_middle = pass.edit_in_middle;
      typed = PtTestFillFields(window, options);
      // The switches are choices of one (transparent or opaque, an alignment of each kind, a
      // rotation): what the dialog shows once the walk is done is what Apply takes.
      for (PtTestField& f : typed)
        if (f.kind == "toggle") f.typed = PtTestIsSet(ApGetWidgetPtr(window, f.key.c_str())) ? "1" : "0";
      PtTestClick(PtTestFind(window, "ImageApply"));
    });
    EXPECT_EQ(PtTestJoin(unraised), "");
    EXPECT_FALSE(typed.empty());
    gBoxes.clear();
    gAnswers = {{"Сохранить", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
    ASSERT_EQ(+GstPS.modified, 0);
    std::string held;
    const uint16_t flags = GstPS.drawing.tail->flags;
    GstPS.drawing.tail->flags &= ~GOB_DRAWN;
    ASSERT_EQ(WriteGob(&held, GstPS.drawing.tail), 1);
    GstPS.drawing.tail->flags = flags;
    const std::string dvp = Pictures() + "/Harness.dvp", dyn = Pictures() + "/Harness.dyn";
    const std::string saved = PtTestFileBytes(dvp.c_str()), links = PtTestFileBytes(dyn.c_str());
    {
      MimicDrawing drawing{};
      ASSERT_EQ(LoadDrawing(&drawing, Pictures().c_str(), "Harness", nullptr), 1);
      ASSERT_NE(drawing.tail, nullptr);
      std::string read;
      ASSERT_EQ(WriteGob(&read, drawing.tail), 1);
      EXPECT_EQ(PtTestBytesDifference(held, read), "");
      ClearList(&drawing.head, &drawing.tail);
    }
    gAnswers = {{"Новая", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    gAnswers = {{"Открыть", 0}, {"Harness", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    ASSERT_STREQ(GstPS.mimic.name, "Harness");
    std::vector<std::string> wrong;
    Properties([&](PtWidget_t* window) {
      wrong = PtTestCompareFields(window, typed);
      if (image != PtTestText(ApGetWidgetPtr(window, "ImageName")))
        wrong.push_back("ImageName: chosen " + image + ", shows " + PtTestText(ApGetWidgetPtr(window, "ImageName")));
      PtTestClick(PtTestFind(window, "ImageCancel"));
    });
    EXPECT_EQ(PtTestJoin(wrong), "");
    gAnswers = {{"Сохранить", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(dvp.c_str())), "");
    EXPECT_EQ(PtTestBytesDifference(links, PtTestFileBytes(dyn.c_str())), "");
  }
  PtAppRemoveTimer(choosing);
  PtAppRemoveTimer(acting);
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", run_dir.c_str());
  DovrelPathsReset();
}

// The mimic details dialog opened from the File menu, every field typed at its maximum, minimum
// and a middle value, applied and the mimic saved: opened again, the dialog shows what was
// typed, and a save unchanged leaves the drawing, the links and the index as they were.
TEST_F(FileMenuSteps, EveryFieldOfTheMimicDetailsTypedIsSavedAndOpensAgainTheSame) {
  BesideTheMenus beside;
  const unsigned acting = PtAppAddTimer(40, 40, ActInDialogs, nullptr);
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE("choice " + std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    gAnswers = {{"Новая", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    AddBox();
    std::vector<PtTestField> typed;
    std::vector<std::string> unraised;
    std::string title;
    const std::string mimic = "Details" + std::to_string(choice) + (pass.edit_in_middle ? "m" : "");
    auto Details = [&](std::function<void(PtWidget_t*)> act) {
      gInDialogs = {{"MimicName", act}};
      gAnswers = {{"Параметры мнемосхемы", 0}};
      PtTestClick(PtTestFind(tools_, "MFile"));
      EXPECT_TRUE(gInDialogs.empty());
    };
    Details([&](PtWidget_t* window) {
      unraised = PtTestUnraisedCallbacks(window);
      PtTestFillOptions options;
      options.choice = choice;
      options.edit_in_middle = pass.edit_in_middle;
      // The name is a file's name, typed so (the harness's words hold a "№").
      options.skip = [](PtWidget_t* w) { return ApName(w) != nullptr && std::string(ApName(w)) == "MimicName"; };
      typed = PtTestFillFields(window, options);
      PtWidget_t* name = ApGetWidgetPtr(window, "MimicName");
      PtTestClick(name);
      PtTestKey(name, 'a', Pk_KM_Ctrl);
      PtTestType(name, mimic.c_str());
      PtTestKey(name, Pk_Tab, 0);
      typed.push_back({"MimicName", "text", mimic, 0});
      title = PtTestText(ApGetWidgetPtr(window, "MenuNameAndTitle"));
      gBoxes.clear();
      PtTestClick(PtTestFind(window, "Apply"));
      // The dialog closes once its modal loop sees Apply done; a refusal is told in a box.
      if (!gBoxes.empty()) {
        ADD_FAILURE() << "Apply refused: " << gBoxes.back();
        PtTestClick(PtTestFind(window, "Cancel"));
      }
    });
    EXPECT_EQ(PtTestJoin(unraised), "");
    ASSERT_EQ(std::string(GstPS.mimic.name), mimic);
    gBoxes.clear();
    gAnswers = {{"Сохранить", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
    const std::string dvp = Pictures() + "/" + mimic + ".dvp", dyn = Pictures() + "/" + mimic + ".dyn",
                      idx = Pictures() + "/Mimic.idx";
    const std::string saved = PtTestFileBytes(dvp.c_str()) + PtTestFileBytes(dyn.c_str()),
                      index = PtTestFileBytes(idx.c_str());

    gAnswers = {{"Новая", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    gAnswers = {{"Открыть", 0}, {title.empty() ? mimic : title, 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    ASSERT_EQ(std::string(GstPS.mimic.name), mimic);
    std::vector<std::string> wrong;
    Details([&](PtWidget_t* window) {
      wrong = PtTestCompareFields(window, typed);
      PtTestClick(PtTestFind(window, "Cancel"));
    });
    EXPECT_EQ(PtTestJoin(wrong), "");
    // Once (at the maximum), every field changed, then the dialog left by its Cancel, by Escape
    // or by its frame's close: the mimic is not marked changed, the dialog opened again shows
    // what it showed, and the save below leaves the files as they were.
    for (PtTestLeaving how : PtTestLeavings) {
      if (choice != PtTestMaximum) break;
      SCOPED_TRACE(PtTestLeavingName(how));
      std::vector<PtTestField> shown;
      int left = 1;
      Details([&](PtWidget_t* window) {
        shown = PtTestReadFields(window);
        PtTestFillOptions options;
        options.choice = PtTestMinimum;
        PtTestFillFields(window, options);
        left = PtTestLeaveUnsaved(window, how);
      });
      EXPECT_EQ(left, 0);
      EXPECT_EQ(+GstPS.modified, 0);
      Details([&](PtWidget_t* window) {
        wrong = PtTestCompareFields(window, shown);
        PtTestClick(PtTestFind(window, "Cancel"));
      });
      EXPECT_EQ(PtTestJoin(wrong), "");
    }
    gAnswers = {{"Сохранить", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(dvp.c_str()) + PtTestFileBytes(dyn.c_str())), "");
    EXPECT_EQ(PtTestBytesDifference(index, PtTestFileBytes(idx.c_str())), "");
  }
  PtAppRemoveTimer(acting);
}

// The details dialog edits a copy: a field typed and applied is a change of the mimic, which
// Open then asks about; typed and cancelled, nothing changes and nothing is asked.
TEST_F(FileMenuSteps, DetailsAppliedAreAChangeAskedForAndCancelledAreNone) {
  BesideTheMenus beside;
  const unsigned acting = PtAppAddTimer(40, 40, ActInDialogs, nullptr);
  struct Case {
    const char* field;
    const char* typed;
    const char* button;
  } cases[] = {{"XOffset", "40", "Apply"},    {"UpdateRate", "500", "Apply"},
               {"PicWidth", "640", "Apply"},  {"PicWidth", "640", "Cancel"},
               {"XOffset", "40", "Cancel"},   {"MenuNameAndTitle", "Котельная", "Cancel"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.button);
    FreeDrawing();
    GstPS.mimic = MimicRec{};
    snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Asked");
    AddBox();
    gBoxes.clear();
    ASSERT_EQ(File("S"), -1);
    ASSERT_EQ(+GstPS.modified, 0);
    const MimicRec record = GstPS.mimic;
    const int16_t width = GstPS.drawing.header.width;
    gInDialogs = {{"MimicName", [&](PtWidget_t* window) {
                     PtWidget_t* f = ApGetWidgetPtr(window, c.field);
                     PtTestClick(f);
                     PtTestKey(f, 'a', Pk_KM_Ctrl);
                     PtTestType(f, c.typed);
                     PtTestKey(f, Pk_Tab, 0);
                     PtTestClick(PtTestFind(window, c.button));
                   }}};
    gAnswers = {{"Параметры мнемосхемы", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    EXPECT_TRUE(gInDialogs.empty());
    const bool applied = std::string(c.button) == "Apply";
    EXPECT_EQ(+GstPS.modified, applied ? 1 : 0);
    if (!applied) {
      EXPECT_EQ(memcmp(&record, &GstPS.mimic, sizeof record), 0);
      EXPECT_EQ(+GstPS.drawing.header.width, width);
    }
    // Open: the question of the changes (not saved), then the mimic menu dismissed.
    gBoxes.clear();
    gAnswers = {{"Открыть", 0}, {"", 2}, {"", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    EXPECT_EQ(gBoxes.size(), applied ? 1u : 0u);
  }
  PtAppRemoveTimer(acting);
}

// Save As cancelled by its Cancel, by Escape or by the window's close saves nothing: no file
// under either name, the mimic keeps its name and stays changed.
TEST_F(FileMenuSteps, SaveAsCancelledSavesNothing) {
  BesideTheMenus beside;
  const unsigned acting = PtAppAddTimer(40, 40, ActInDialogs, nullptr);
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Kept");
  AddBox();
  const std::function<void(PtWidget_t*)> ways[] = {
      [](PtWidget_t* window) { PtTestClick(PtTestFind(window, "Cancel")); },
      [](PtWidget_t* window) { PtTestKey(ApGetWidgetPtr(window, "MimicName"), Pk_Escape, 0); },
      [](PtWidget_t* window) { PtTestWindowClose(window); },
  };
  for (size_t way = 0; way < std::size(ways); ++way) {
    SCOPED_TRACE("way " + std::to_string(way));
    gInDialogs = {{"MimicName", [&](PtWidget_t* window) {
                     PtWidget_t* name = ApGetWidgetPtr(window, "MimicName");
                     PtTestClick(name);
                     PtTestKey(name, 'a', Pk_KM_Ctrl);
                     PtTestType(name, "Other");
                     ways[way](window);
                   }}};
    gAnswers = {{"Сохранить как", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    EXPECT_TRUE(gInDialogs.empty());
    PtTestWaitUntil([] { return GbInDialog == 0; }, 10000);
    for (const char* name : {"Kept", "Other"}) {
      struct stat st;
      EXPECT_NE(stat((Pictures() + "/" + name + ".dvp").c_str(), &st), 0) << name;
      MimicRec out{};
      EXPECT_EQ(GetMimicData(&out, name), 0) << name;
    }
    EXPECT_STREQ(GstPS.mimic.name, "Kept");
    EXPECT_EQ(+GstPS.modified, 1);
  }
  PtAppRemoveTimer(acting);
}

// Save As refused (the user below the editors' level) or failed (the files cannot be made)
// leaves the mimic under its own name, in the canvas's title too, and
// changed: nothing is written under the name typed, and the next Save writes the mimic's own
// drawing. The mimic took the name typed all the same, and the next Save wrote under it.
TEST_F(FileMenuSteps, ASaveAsRefusedOrFailedKeepsTheMimicsName) {
  BesideTheMenus beside;
  const unsigned acting = PtAppAddTimer(40, 40, ActInDialogs, nullptr);
  for (const bool barred : {true, false}) {
    SCOPED_TRACE(barred ? "barred" : "write fails");
    const std::string own = barred ? "OwnA" : "OwnB", other = barred ? "OtherA" : "OtherB";
    FreeDrawing();
    GstPS.mimic = MimicRec{};
    snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "%s", own.c_str());
    AddBox();
    ASSERT_EQ(File("S"), -1);
    ASSERT_EQ(+GstPS.modified, 0);
    const std::string drawing = Pictures() + "/" + own + ".dvp";
    const std::string saved = ts::ReadFile(drawing);
    AddBox();
    std::optional<ts::FailingWrites> failing;
    if (barred) GPanelSmithAccessLevel = [] { return 0; };
    else failing.emplace(Pictures() + "/" + other, "open");
    gInDialogs = {{"MimicName", [&](PtWidget_t* window) {
                     PtWidget_t* name = ApGetWidgetPtr(window, "MimicName");
                     PtTestClick(name);
                     PtTestKey(name, 'a', Pk_KM_Ctrl);
                     PtTestType(name, other.c_str());
                     PtTestKey(name, Pk_Tab, 0);
                     PtTestClick(PtTestFind(window, "Apply"));
                   }}};
    gBoxes.clear();
    gAnswers = {{"Сохранить как", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    EXPECT_TRUE(gInDialogs.empty());
    PtTestWaitUntil([] { return GbInDialog == 0; }, 10000);
    GPanelSmithAccessLevel = [] { return 200; };
    failing.reset();
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(gBoxes[0].find(barred ? "Недостаточно прав доступа" : "not saved"), std::string::npos)
        << gBoxes[0];
    EXPECT_STREQ(GstPS.mimic.name, own.c_str());
    EXPECT_NE(Title().find(own), std::string::npos) << Title();
    EXPECT_EQ(Title().find(other), std::string::npos) << Title();
    EXPECT_EQ(+GstPS.modified, 1);
    struct stat st;
    EXPECT_NE(stat((Pictures() + "/" + other + ".dvp").c_str(), &st), 0);
    MimicRec out{};
    EXPECT_EQ(GetMimicData(&out, other.c_str()), 0);
    gBoxes.clear();
    EXPECT_EQ(File("S"), -1);
    EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
    EXPECT_EQ(+GstPS.modified, 0);
    EXPECT_NE(ts::ReadFile(drawing), saved);
    EXPECT_NE(stat((Pictures() + "/" + other + ".dvp").c_str(), &st), 0);
  }
  PtAppRemoveTimer(acting);
}

// The preferences dialog opened from the Tools window, every field typed at its maximum, minimum
// and a middle value, saved with its own Save and applied: opened again the dialog shows what was
// typed, and saved again unchanged the preferences file keeps its bytes.
TEST_F(FileMenuSteps, EveryFieldOfThePreferencesTypedIsSavedAndOpensAgainTheSame) {
  const std::string pref = *gConf / "System/Pref.cfg";
  const std::string kept = ts::ReadFile(pref);
  const unsigned acting = PtAppAddTimer(40, 40, ActInDialogs, nullptr);
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE("choice " + std::to_string(choice));
    std::vector<PtTestField> typed;
    std::vector<std::string> unraised;
    auto Preferences = [&](std::function<void(PtWidget_t*)> act) {
      gInDialogs = {{"SavePref", act}};
      PtTestClick(PtTestFind(tools_, "Pref"));
      EXPECT_TRUE(gInDialogs.empty());
    };
    gBoxes.clear();
    Preferences([&](PtWidget_t* window) {
      unraised = PtTestUnraisedCallbacks(window);
      PtTestFillOptions options;
      options.choice = choice;
      options.edit_in_middle = pass.edit_in_middle;
      typed = PtTestFillFields(window, options);
      PtTestClick(PtTestFind(window, "SavePref"));
      PtTestClick(PtTestFind(window, "GApply"));
    });
    EXPECT_EQ(PtTestJoin(unraised), "");
    EXPECT_FALSE(typed.empty());
    EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
    const std::string saved = PtTestFileBytes(pref.c_str());
    EXPECT_FALSE(saved.empty());
    std::vector<std::string> wrong;
    Preferences([&](PtWidget_t* window) {
      PtTestClick(PtTestFind(window, "LoadPref"));
      wrong = PtTestCompareFields(window, typed);
      PtTestClick(PtTestFind(window, "SavePref"));
      PtTestClick(PtTestFind(window, "GCancel"));
    });
    EXPECT_EQ(PtTestJoin(wrong), "");
    EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(pref.c_str())), "");
    // Once (at the maximum), every field changed, then the dialog left by its Cancel, by Escape
    // or by its frame's close: the grid in force and the preferences file are as they were,
    // and the dialog opened again shows what it showed.
    for (PtTestLeaving how : PtTestLeavings) {
      if (choice != PtTestMaximum) break;
      SCOPED_TRACE(PtTestLeavingName(how));
      const PsGridSettings grid = GstPS.grid;
      std::vector<PtTestField> shown;
      int left = 1;
      Preferences([&](PtWidget_t* window) {
        shown = PtTestReadFields(window);
        PtTestFillOptions options;
        options.choice = PtTestMinimum;
        PtTestFillFields(window, options);
        left = PtTestLeaveUnsaved(window, how);
      });
      EXPECT_EQ(left, 0);
      EXPECT_EQ(memcmp(&grid, &GstPS.grid, sizeof grid), 0);
      EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(pref.c_str())), "");
      Preferences([&](PtWidget_t* window) {
        wrong = PtTestCompareFields(window, shown);
        PtTestClick(PtTestFind(window, "GCancel"));
      });
      EXPECT_EQ(PtTestJoin(wrong), "");
    }
  }
  PtAppRemoveTimer(acting);
  ts::WriteFile(pref, kept);
}

// Preferences loaded with the dialog's Load: the stroke, fill and line width they hold are shown
// in the Tools window, which the next object takes; the grid loaded is the dialog's, and Cancel
// keeps the grid in force. A grid step below 1 is not taken.
TEST_F(FileMenuSteps, LoadedPreferencesShowInTheToolsAndCancelKeepsTheGrid) {
  const std::string pref = *gConf / "System/Pref.cfg";
  const std::string kept = ts::ReadFile(pref);
  uint8_t bytes[36] = {};
  const int32_t grid[5] = {7, 9, 1, 0, 0x00FF00};
  memcpy(bytes, grid, 20);
  const int32_t background = 0x101010, stroke = 0x0000FF, fill = 0x00FF00, width = 3;
  memcpy(bytes + 20, &background, 4);
  memcpy(bytes + 24, &stroke, 4);
  memcpy(bytes + 28, &fill, 4);
  memcpy(bytes + 32, &width, 4);
  ASSERT_TRUE(ts::WriteFile(pref, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes)));
  GstPS.grid = PsGridSettings{20, 20, 0, 0, 0x0000FF};
  GstPS.stroke = 0, GstPS.fill = 0xFFFFFF, GstPS.line_width = 1;
  long step = 0;
  const unsigned acting = PtAppAddTimer(40, 40, ActInDialogs, nullptr);
  gInDialogs = {{"SavePref", [&](PtWidget_t* window) {
                   PtTestClick(PtTestFind(window, "LoadPref"));
                   PtWidget_t* x = PtTestFind(window, "XGrid");
                   PtTestClick(x);
                   PtTestKey(x, 'a', Pk_KM_Ctrl);
                   PtTestType(x, "-5");
                   PtTestKey(x, Pk_Tab, 0);
                   step = PtGetLong(x, Pt_ARG_NUMERIC_VALUE);
                   PtTestClick(PtTestFind(window, "GCancel"));
                 }}};
  PtTestClick(PtTestFind(tools_, "Pref"));
  PtAppRemoveTimer(acting);
  EXPECT_TRUE(gInDialogs.empty());
  EXPECT_GE(step, 1);
  EXPECT_EQ(+GstPS.grid.x, 20);
  EXPECT_EQ(+GstPS.grid.on, 0);
  EXPECT_EQ(PtGetLong(PtTestFind(tools_, "Stroke"), Pt_ARG_FILL_COLOR), stroke);
  EXPECT_EQ(PtGetLong(PtTestFind(tools_, "Fill"), Pt_ARG_FILL_COLOR), fill);
  EXPECT_EQ(PtGetLong(PtTestFind(tools_, "LineThickness"), Pt_ARG_NUMERIC_VALUE), width);
  ts::WriteFile(pref, kept);
}

// A grid step typed with a decimal comma is refused in words, not read as its digits run
// together ("12,5" was saved as 125): the field keeps the typing, and the preferences saved and
// applied keep the step they had (the file's bytes unchanged).
TEST_F(FileMenuSteps, AGridStepTypedWithAFractionIsRefusedAndNothingIsSaved) {
  const std::string pref = *gConf / "System/Pref.cfg";
  const std::string kept = ts::ReadFile(pref);
  // The preferences as the dialog opens on them: the grid and the drawing's background.
  GstPS.grid = GstPS.grid_edit = PsGridSettings{20, 20, 0, 0, 0x0000FF};
  GnNewBackgroundColour = static_cast<uint32_t>(GstPS.drawing.header.background);
  ASSERT_TRUE(SavePreferences());
  const std::string before = PtTestFileBytes(pref.c_str());
  std::string shown;
  const unsigned acting = PtAppAddTimer(40, 40, ActInDialogs, nullptr);
  gInDialogs = {{"SavePref", [&](PtWidget_t* window) {
                   PtWidget_t* x = PtTestFind(window, "XGrid");
                   PtTestClick(x);
                   PtTestKey(x, 'a', Pk_KM_Ctrl);
                   PtTestType(x, "12,5");
                   PtTestKey(x, Pk_Return, 0);
                   shown = PtTestText(x);
                   PtTestClick(PtTestFind(window, "SavePref"));
                   PtTestClick(PtTestFind(window, "GApply"));
                 }}};
  gBoxes.clear();
  PtTestClick(PtTestFind(tools_, "Pref"));
  PtAppRemoveTimer(acting);
  EXPECT_TRUE(gInDialogs.empty());
  EXPECT_EQ(shown, "12,5");
  ASSERT_FALSE(gBoxes.empty());
  EXPECT_NE(gBoxes[0].find("12,"), std::string::npos) << gBoxes[0];
  EXPECT_NE(gBoxes[0].find("целое число"), std::string::npos) << gBoxes[0];
  EXPECT_EQ(PtTestBytesDifference(before, PtTestFileBytes(pref.c_str())), "");
  EXPECT_EQ(+GstPS.grid.x, 20);
  ts::WriteFile(pref, kept);
}

// A background applied in the preferences is the drawing's, saved with it: leaving the mimic asks
// about it (it was lost without a word); one loaded and cancelled changes nothing and asks nothing.
TEST_F(FileMenuSteps, ABackgroundAppliedInThePreferencesIsAskedAboutOnExit) {
  const std::string pref = *gConf / "System/Pref.cfg";
  const std::string kept = ts::ReadFile(pref);
  uint8_t bytes[36] = {};
  const int32_t grid[5] = {10, 10, 0, 0, 0x00FF00};
  memcpy(bytes, grid, 20);
  const int32_t background = 0x101010, stroke = 0x0000FF, fill = 0x00FF00, width = 1;
  memcpy(bytes + 20, &background, 4);
  memcpy(bytes + 24, &stroke, 4);
  memcpy(bytes + 28, &fill, 4);
  memcpy(bytes + 32, &width, 4);
  ASSERT_TRUE(ts::WriteFile(pref, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes)));
  const unsigned acting = PtAppAddTimer(40, 40, ActInDialogs, nullptr);
  for (const char* end : {"GCancel", "GApply"}) {
    SCOPED_TRACE(end);
    NewMimic();
    ASSERT_EQ(GstPS.modified, 0);
    const int32_t before = GstPS.drawing.header.background;
    ASSERT_NE(before, background);
    gInDialogs = {{"SavePref", [&](PtWidget_t* window) {
                     PtTestClick(PtTestFind(window, "LoadPref"));
                     PtTestClick(PtTestFind(window, end));
                   }}};
    PtTestClick(PtTestFind(tools_, "Pref"));
    EXPECT_TRUE(gInDialogs.empty());
    const bool applied = std::string(end) == "GApply";
    EXPECT_EQ(static_cast<int32_t>(GstPS.drawing.header.background), applied ? background : before);
    gBoxes.clear();
    gAnswers = {{"", 2}};
    EXPECT_EQ(File("E"), 0);
    if (applied) {
      ASSERT_EQ(gBoxes.size(), 1u);
      EXPECT_EQ(gBoxes[0], "Мнемосхема изменена. Сохранить?");
    } else {
      EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
    }
  }
  PtAppRemoveTimer(acting);
  ts::WriteFile(pref, kept);
}

// A line width loaded, within what an object keeps or not (past 16 bits, below 0), with the
// bevel tool chosen or another: the width in force is the one the Tools window shows, and the
// next box drawn takes it.
TEST_F(FileMenuSteps, LoadedLineWidthInForceIsTheOneShown) {
  const std::string pref = *gConf / "System/Pref.cfg";
  const std::string kept = ts::ReadFile(pref);
  struct Case {
    const char* tool;
    int32_t width, in_force;
  } cases[] = {{"Bevel", 20, 20}, {"Box", 100000, INT16_MAX}, {"Box", -3, 0}, {"Line", 7, 7}};
  const unsigned acting = PtAppAddTimer(40, 40, ActInDialogs, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + std::to_string(c.width));
    uint8_t bytes[36] = {};
    const int32_t grid[5] = {10, 10, 0, 0, 0x00FF00};
    memcpy(bytes, grid, 20);
    const int32_t background = 0xC0C0C0, stroke = 0x0000FF, fill = 0x00FF00;
    memcpy(bytes + 20, &background, 4);
    memcpy(bytes + 24, &stroke, 4);
    memcpy(bytes + 28, &fill, 4);
    memcpy(bytes + 32, &c.width, 4);
    ASSERT_TRUE(ts::WriteFile(pref, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes)));
    PtTestClickAt(PtTestFind(tools_, c.tool), 6, 8, Ph_BUTTON_SELECT, 1);
    gInDialogs = {{"SavePref", [&](PtWidget_t* window) {
                     PtTestClick(PtTestFind(window, "LoadPref"));
                     PtTestClick(PtTestFind(window, "GCancel"));
                   }}};
    PtTestClick(PtTestFind(tools_, "Pref"));
    EXPECT_TRUE(gInDialogs.empty());
    const long shown = PtGetLong(PtTestFind(tools_, "LineThickness"), Pt_ARG_NUMERIC_VALUE);
    EXPECT_EQ(shown, c.in_force);
    EXPECT_EQ(GstPS.line_width, shown);
    PtTestClickAt(PtTestFind(tools_, "Box"), 6, 8, Ph_BUTTON_SELECT, 1);
    EXPECT_EQ(PtGetLong(PtTestFind(tools_, "LineThickness"), Pt_ARG_NUMERIC_VALUE), shown);
    PtTestPress(frame_, 100, 100, Ph_BUTTON_SELECT);
    PtTestMove(frame_, 200, 160, Ph_BUTTON_SELECT);
    PtTestRelease(frame_, 200, 160, Ph_BUTTON_SELECT);
    ASSERT_NE(GstPS.drawing.tail, nullptr);
    ASSERT_EQ(+GstPS.drawing.tail->type, GT_Rect);
    EXPECT_EQ(static_cast<GobShape*>(GstPS.drawing.tail->data)->width, shown);
  }
  PtAppRemoveTimer(acting);
  ts::WriteFile(pref, kept);
}

// The Tools window's fields typed at their maximum, minimum and a middle value on a box, a line,
// a bevel and a pipe drawn as the engineer draws them, the mimic saved from the File menu: the
// drawing read as PanelView reads it holds the object as the editor held it, the object chosen
// again once the mimic is opened shows in the Tools window what was typed, and a save unchanged
// keeps the drawing's bytes.
TEST_F(FileMenuSteps, EveryFieldOfTheToolsWindowTypedIsSavedAndOpensAgainTheSame) {
  BesideTheMenus beside;
  const unsigned acting = PtAppAddTimer(40, 40, ActInDialogs, nullptr);
  // A colour patch answered in the colour selector: the palette's swatch n double-clicked.
  std::string apply = ps::Msg(30241);  // the selector's button, shown without its "&"
  apply.erase(std::remove(apply.begin(), apply.end(), '&'), apply.end());
  auto Colour = [&](const char* patch, int n) {
    gInDialogs = {{apply, [n](PtWidget_t* window) {
                     for (PtWidget_t* w = PtWidgetFamily(window, nullptr); w; w = PtWidgetFamily(window, w)) {
                       intptr_t len = 0;
                       const void* data = PtGetData(w, Pt_ARG_USER_DATA, &len);
                       int v = -1;
                       if (PtWidgetClass(w) != PtRect || data == nullptr || len != sizeof v) continue;
                       memcpy(&v, data, sizeof v);
                       if (v == n) return (void)PtTestClickAt(w, 4, 4, Ph_BUTTON_SELECT, 2);
                     }
                     ADD_FAILURE() << "no swatch " << n;
                   }}};
    PtTestClick(PtTestFind(tools_, patch));
    EXPECT_TRUE(gInDialogs.empty());
  };
  // The tool and mode buttons choose what the next press draws, the group switch how the
  // canvas picks, and the object's number which object is chosen: none is kept in the mimic.
  // The position and size are typed as numbers below (the harness's words are no numbers),
  // each left with Tab.
  const std::vector<std::string> numbers = {"X", "Y", "W", "H"};
  auto Choose = [&](uint32_t id) {
    gAnswers = {{"Правка", 0}};
    PtTestClick(PtTestFind(tools_, "DMode"));
    PtWidget_t* number = PtTestFind(tools_, "SelGobID");
    PtTestClick(number);
    PtTestKey(number, 'a', Pk_KM_Ctrl);
    PtTestType(number, std::to_string(id).c_str());
    PtTestKey(number, Pk_Return, 0);
  };
  for (const char* tool : {"Box", "Line", "Bevel", "Pipe"})
  for (PtTestChoice choice : {PtTestMaximum, PtTestMinimum, PtTestMiddle}) {
    SCOPED_TRACE(std::string(tool) + " choice " + std::to_string(choice));
    gAnswers = {{"Новая", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "ToolsHarness");
    snprintf(GstPS.mimic.title, sizeof GstPS.mimic.title, "ToolsHarness");
    gAnswers = {{"Рисование", 0}};
    PtTestClick(PtTestFind(tools_, "DMode"));
    PtTestClick(PtTestFind(tools_, tool));
    PtTestPress(frame_, 100, 100, Ph_BUTTON_SELECT);
    PtTestMove(frame_, 150, 150, Ph_BUTTON_SELECT);
    PtTestRelease(frame_, 200, 180, Ph_BUTTON_SELECT);
    const bool pipe = std::string(tool) == "Pipe";
    if (pipe) PtTestPress(frame_, 200, 180, Ph_BUTTON_MENU);  // the pipe ends there
    ASSERT_NE(GstPS.drawing.tail, nullptr);
    const uint32_t id = GstPS.drawing.tail->id;
    Choose(id);
    ASSERT_EQ(GstPS.selected, GstPS.drawing.tail);

    // Placed and sized first: a box widened to the edge of the drawing's coordinates has no
    // room left to move, and the position is then refused (and told).
    std::vector<PtTestField> numbered;
    gBoxes.clear();
    const char* value = choice == PtTestMaximum ? "16000" : choice == PtTestMinimum ? "1" : "123";
    // A pipe's readout is its extent, its width included, where X and Y take its first point:
    // its numbers are not typed.
    for (const std::string& name : numbers) {
      if (pipe) break;
      PtWidget_t* w = ApGetWidgetPtr(tools_, name.c_str());
      PtTestClick(w);
      PtTestKey(w, 'a', Pk_KM_Ctrl);
      PtTestType(w, value);
      PtTestKey(w, Pk_Tab, 0);
      // The readout shows its numbers right-aligned in five places.
      char shown[16];
      snprintf(shown, sizeof shown, "%5d", atoi(value));
      numbered.push_back({name, "text", shown, 0});
    }
    EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(tools_)), "");
    PtTestFillOptions options;
    options.choice = choice;
    options.skip = [&](PtWidget_t* w) {
      const char* name = ApName(w);
      const std::string n = name != nullptr ? name : "";
      if (PtWidgetClass(w) == PtToggleButton) return n != "FillOnOff";
      return n == "SelGobID" || std::find(numbers.begin(), numbers.end(), n) != numbers.end();
    };
    std::vector<PtTestField> typed = PtTestFillFields(tools_, options);
    typed.insert(typed.end(), numbered.begin(), numbered.end());
    // The colours from the palette's last swatch, its first (none: transparent) and one between.
    const int swatch = choice == PtTestMaximum ? kRGBPaletteSize - 1 : choice == PtTestMinimum ? 0 : 30;
    const int32_t colour = swatch == 0 ? -1 : RGB_Index2RGB(swatch);
    Colour("Stroke", swatch);
    Colour("Fill", swatch);
    EXPECT_EQ(GobColours(GstPS.drawing.tail)->colour, colour);
    EXPECT_EQ(GobColours(GstPS.drawing.tail)->fill, colour);
    ASSERT_EQ(typed.size(), pipe ? 2u : 6u);  // the line width, the fill switch and the numbers
    const GobShape* shape = static_cast<const GobShape*>(GstPS.drawing.tail->data);
    const int width = atoi(typed[0].typed.c_str());
    EXPECT_EQ(shape->width, width);
    // A line narrower than none is no line: the least width the field takes is 0.
    if (choice == PtTestMinimum) EXPECT_EQ(width, 0);
    gBoxes.clear();
    gAnswers = {{"Сохранить", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
    ASSERT_EQ(+GstPS.modified, 0);
    std::string held;
    ASSERT_EQ(WriteGob(&held, GstPS.drawing.tail), 1);
    const std::string dvp = Pictures() + "/ToolsHarness.dvp";
    const std::string saved = PtTestFileBytes(dvp.c_str());
    {
      MimicDrawing drawing{};
      ASSERT_EQ(LoadDrawing(&drawing, Pictures().c_str(), "ToolsHarness", nullptr), 1);
      ASSERT_NE(drawing.tail, nullptr);
      std::string read;
      ASSERT_EQ(WriteGob(&read, drawing.tail), 1);
      EXPECT_EQ(PtTestBytesDifference(held, read), "");
      EXPECT_EQ(static_cast<const GobShape*>(drawing.tail->data)->width, width);
      EXPECT_EQ(GobColours(drawing.tail)->colour, colour);
      EXPECT_EQ(GobColours(drawing.tail)->fill, colour);
      ClearList(&drawing.head, &drawing.tail);
    }

    gAnswers = {{"Новая", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    gAnswers = {{"Открыть", 0}, {"ToolsHarness", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    ASSERT_STREQ(GstPS.mimic.name, "ToolsHarness");
    Choose(id);
    EXPECT_EQ(PtTestJoin(PtTestCompareFields(tools_, typed)), "");
    // The patches show the object's colours (none shows as transparent).
    const long patch_colour = colour == -1 ? static_cast<long>(Pg_TRANSPARENT) : colour;
    EXPECT_EQ(PtGetLong(PtTestFind(tools_, "Stroke"), Pt_ARG_FILL_COLOR), patch_colour);
    EXPECT_EQ(PtGetLong(PtTestFind(tools_, "Fill"), Pt_ARG_FILL_COLOR), patch_colour);
    gAnswers = {{"Сохранить", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(dvp.c_str())), "");
    // Once (at the maximum), each colour patch's selector with every field changed, then left
    // by its Cancel, by Escape or by its frame's close: the object and the patch keep their
    // colour, the mimic is no more changed than it was and saved keeps every byte, and the
    // selector opened again shows what it showed.
    for (const char* patch : {"Stroke", "Fill"})
      for (PtTestLeaving how : PtTestLeavings) {
        if (choice != PtTestMaximum) break;
        SCOPED_TRACE(std::string(patch) + " " + PtTestLeavingName(how));
        std::vector<PtTestField> shown;
        int left = 1;
        gInDialogs = {{apply, [&](PtWidget_t* window) {
                         shown = PtTestReadFields(window);
                         PtTestFillFields(window);
                         left = PtTestLeaveUnsaved(window, how);
                         // Still up after it (the key did nothing): closed by its Cancel, and
                         // the test fails.
                         if (PtWidgetIsAlive(window) && PtTestIsVisible(window)) {
                           left = -2;
                           PtTestClick(PtTestFindCancel(window));
                         }
                       }}};
        PtTestClick(PtTestFind(tools_, patch));
        EXPECT_TRUE(gInDialogs.empty()) << "the selector did not open";
        gInDialogs.clear();
        EXPECT_EQ(left, 0);
        EXPECT_EQ(GobColours(GstPS.selected)->colour, colour);
        EXPECT_EQ(GobColours(GstPS.selected)->fill, colour);
        EXPECT_EQ(PtGetLong(PtTestFind(tools_, patch), Pt_ARG_FILL_COLOR), patch_colour);
        EXPECT_EQ(+GstPS.modified, 0);
        std::vector<std::string> wrong{"not opened again"};
        gInDialogs = {{apply, [&](PtWidget_t* window) {
                         wrong = PtTestCompareFields(window, shown);
                         PtTestClick(PtTestFindCancel(window));
                       }}};
        PtTestClick(PtTestFind(tools_, patch));
        gInDialogs.clear();
        EXPECT_EQ(PtTestJoin(wrong), "");
        gAnswers = {{"Сохранить", 0}};
        PtTestClick(PtTestFind(tools_, "MFile"));
        EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(dvp.c_str())), "");
      }
  }
  PtAppRemoveTimer(acting);
}

// A bevel chosen limits the line width field to the 15 pixels of depth it keeps; a tool chosen
// then gives the field back the widths an object of that tool keeps: a box is drawn 20 wide as
// typed, and a bevel or pipe drawn is no wider than it keeps, whatever was typed for the tool
// before.
TEST_F(FileMenuSteps, TheLineWidthTakesWhatTheToolsNextObjectKeeps) {
  PtWidget_t* width = PtTestFind(tools_, "LineThickness");
  auto Type = [&](PtWidget_t* w, const std::string& text) {
    PtTestClick(w);
    PtTestKey(w, 'a', Pk_KM_Ctrl);
    PtTestType(w, text.c_str());
    PtTestKey(w, Pk_Return, 0);
  };
  auto Draw = [&](const char* tool) {
    PtTestClick(PtTestFind(tools_, tool));
    PtTestPress(frame_, 100, 100, Ph_BUTTON_SELECT);
    PtTestMove(frame_, 150, 150, Ph_BUTTON_SELECT);
    PtTestRelease(frame_, 200, 180, Ph_BUTTON_SELECT);
    if (std::string(tool) == "Pipe") PtTestPress(frame_, 200, 180, Ph_BUTTON_MENU);
    return GstPS.drawing.tail;
  };
  // The width typed with one tool, the object drawn with the same or another.
  struct Case {
    const char* tool;
    const char* typed;
    const char* drawn;
    int16_t kept;
  } cases[] = {{"Box", "20", "Box", 20}, {"Line", "40", "Line", 40},
               {"Box", "20", "Bevel", kMaxBevelDepth}, {"Line", "40", "Pipe", kMaxPipeHalfWidth}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.drawn);
    gAnswers = {{"Рисование", 0}};
    PtTestClick(PtTestFind(tools_, "DMode"));
    Gob* bevel = Draw("Bevel");
    ASSERT_NE(bevel, nullptr);
    gAnswers = {{"Правка", 0}};
    PtTestClick(PtTestFind(tools_, "DMode"));
    Type(PtTestFind(tools_, "SelGobID"), std::to_string(bevel->id));
    ASSERT_EQ(GstPS.selected, bevel);
    PtTestClickAt(PtTestFind(tools_, c.tool), 6, 8, Ph_BUTTON_SELECT, 1);  // on its box, as the engineer clicks a tool
    Type(width, c.typed);
    EXPECT_EQ(PtTestText(width), std::string(c.typed));
    Gob* drawn = Draw(c.drawn);
    ASSERT_NE(drawn, bevel);
    EXPECT_EQ(static_cast<const GobShape*>(drawn->data)->width, c.kept);
  }
}

// A dial or a bar drawn, grouped and saved to the library is held at its scale's minimum, as a
// group placed from the library shows it and as a mimic saved holds it (it was held at the
// value it was drawn at, which a group placed and saved again did not keep).
TEST_F(FileMenuSteps, AGroupOfTheLibraryHoldsItsGaugesAsPlaced) {
  const std::string group = *gConf / "Gogs/gauge.gog";
  auto Choose = [&](uint32_t id) {
    PtTestClick(PtTestFind(tools_, "Edit"));
    PtWidget_t* number = PtTestFind(tools_, "SelGobID");
    PtTestClick(number);
    PtTestKey(number, 'a', Pk_KM_Ctrl);
    PtTestType(number, std::to_string(id).c_str());
    PtTestKey(number, Pk_Return, 0);
  };
  for (const char* tool : {"Dial", "Bar"}) {
    SCOPED_TRACE(tool);
    PtTestClick(PtTestFind(tools_, tool));
    PtTestPress(frame_, 100, 100, Ph_BUTTON_SELECT);
    PtTestMove(frame_, 150, 200, Ph_BUTTON_SELECT);
    PtTestRelease(frame_, 200, 300, Ph_BUTTON_SELECT);
    if (std::string(tool) == "Dial") PtTestClickAt(frame_, 100, 300, Ph_BUTTON_SELECT, 1);
    Gob* gauge = GstPS.drawing.tail;
    ASSERT_NE(gauge, nullptr);
    ASSERT_TRUE(GobDial(gauge) != nullptr || GobBar(gauge) != nullptr);
    Choose(gauge->id);
    ASSERT_EQ(GstPS.selected, gauge);
    PtTestClick(PtTestFind(tools_, "DoGroup"));
    ASSERT_EQ(+GstPS.drawing.tail->type, GT_GroupEnd);
    Choose(GstPS.drawing.tail->id);
    ASSERT_EQ(GstPS.selected, GstPS.drawing.tail);
    gAnswers = {{"#file:" + group, 0}, {"", 1}};
    PtTestClick(PtTestFind(tools_, "Gog"));
    const std::string saved = PtTestFileBytes(group.c_str());
    // The gauge's record: its value (at 94 of a dial, 70 of a bar), then its scale's minimum.
    const size_t at = kGobFileHeaderSize + 2 * sizeof(GobRecordHeader);
    ASSERT_GT(saved.size(), at + 110);
    ASSERT_EQ(saved.compare(kGobFileHeaderSize + sizeof(GobRecordHeader), 2,
                            reinterpret_cast<const char*>(&gauge->type), 2), 0);
    const size_t value = GobDial(gauge) ? offsetof(GobDialData, value) : offsetof(GobBarData, value);
    double kept, minimum;
    memcpy(&kept, saved.data() + at + value, sizeof kept);
    memcpy(&minimum, saved.data() + at + value + sizeof kept, sizeof minimum);
    EXPECT_EQ(kept, minimum);
    unlink(group.c_str());
  }
}

// An action link made as the engineer makes it: the links mode, a click on the object, "Action"
// and the link's type picked in the menus, the pane of its type (open a mimic, run a command, a
// trend) filled with the harness at the maximum, the minimum and a middle choice, its key given
// (none at the minimum) and applied;
// the mimic saved from the File menu. The viewer reads the link's texts as typed, the pane opened
// again on the link read back shows what was typed, and a save unchanged keeps the files' bytes.
// A field takes no more than its link holds (one CP866 byte a letter): a longer text was cut into
// another without a word while the field showed it whole.
TEST_F(FileMenuSteps, EveryFieldOfAnActionLinkTypedIsSavedAndOpensAgainTheSame) {
  BesideTheMenus beside;
  struct Case {
    uint32_t type;
    const char* label;  // its item in the menu of action types
    const char* mark;   // a field of its pane
    int text_at, args_at;
  } cases[] = {{201, "Open mimic", "MimicName", 20, 102},
               {202, "Run command", "Command", 20, 101},
               {204, "Trend", "TrendName", 20, 102}};
  {
    DynToGobEntry** tail = &GstGobToDynList;
    for (const char* line : {"201,224, ,Open mimic,FFFF", "202,224, ,Run command,FFFF", "204,224, ,Trend,FFFF"}) {
      DynToGobEntry row;
      ASSERT_TRUE(ParseDynToGobLine(line, &row));
      *tail = new DynToGobEntry(row);
      tail = &(*tail)->next;
    }
  }
  const unsigned acting = PtAppAddTimer(5, 5, ActInDialogs, nullptr);
  for (const Case& c : cases)
    for (const PtTestFillPass& pass : PtTestFillPasses()) {
      const PtTestChoice choice = pass.choice;
      SCOPED_TRACE(std::to_string(c.type) + " choice " + std::to_string(choice));
      gAnswers = {{"Новая", 0}};
      PtTestClick(PtTestFind(tools_, "MFile"));
      snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Action");
      snprintf(GstPS.mimic.title, sizeof GstPS.mimic.title, "Action");
      Gob* box = AddBox();
      const uint32_t id = box->id;
      gAnswers = {{"Связи", 0}};
      PtTestClick(PtTestFind(tools_, "DMode"));
      ASSERT_EQ(+GstPS.mode, PS_MODE_DYNAMIC);
      std::vector<PtTestField> typed;
      std::vector<std::string> unraised;
      const char key = "q\0w"[choice];  // none at the minimum
      std::string key_shown;  // (the key's box is no field the harness types in)
      gInDialogs = {{c.mark, [&](PtWidget_t* window) {
                       unraised = PtTestUnraisedCallbacks(window);
                       PtTestFillOptions options;
                       options.choice = choice;
                       options.edit_in_middle = pass.edit_in_middle;
                       // A field that sets no limit of its own is typed longer than any text a
                       // link holds: what it takes is what the link keeps.
                       options.unlimited_length = 200;
                       // The trend's selector lists the formats on disk: the name is typed.
                       options.skip = [](PtWidget_t* w) { return strcmp(ApName(w), "TrendSel") == 0; };
                       typed = PtTestFillFields(window, options);
                       // The link's key as the engineer gives it: its button, then the key.
                       if (key != 0) {
                         PtTestClick(ApGetWidgetPtr(window, "KeySel"));
                         PtTestKey(ApGetWidgetPtr(window, "KeyCode"), static_cast<unsigned long>(key), 0);
                         key_shown = PtTestText(ApGetWidgetPtr(window, "KeyCode"));
                       }
                       PtTestClick(ApGetWidgetPtr(window, "SysApply"));
                     }}};
      gBoxes.clear();
      gAnswers = {{"Действие", 0}, {c.label, 0}};
      PtTestPress(frame_, 20, 20, Ph_BUTTON_SELECT);
      PtTestRelease(frame_, 20, 20, Ph_BUTTON_SELECT);
      EXPECT_TRUE(gAnswers.empty());
      ASSERT_TRUE(gInDialogs.empty()) << "the pane did not open";
      EXPECT_EQ(PtTestJoin(unraised), "");
      EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
      ASSERT_FALSE(typed.empty());
      std::string text, args;
      for (const PtTestField& f : typed) {
        if (f.key == c.mark) text = f.typed;
        if (f.key == "Args") args = f.typed;
      }
      DynLinkNode* node = FindGobInDynRecList(GstPS.links, id);
      ASSERT_NE(node, nullptr);
      ASSERT_NE(node->first, nullptr);
      ASSERT_EQ(+node->first->h.type, static_cast<int32_t>(c.type));
      const DynRec made = *node->first;
      gAnswers = {{"Рисование", 0}};
      PtTestClick(PtTestFind(tools_, "DMode"));
      gAnswers = {{"Сохранить", 0}};
      PtTestClick(PtTestFind(tools_, "MFile"));
      EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
      ASSERT_EQ(+GstPS.modified, 0);
      const std::string dvp = Pictures() + "/Action.dvp", dyn = Pictures() + "/Action.dyn";
      const std::string saved = PtTestFileBytes(dvp.c_str()), links = PtTestFileBytes(dyn.c_str());
      // As the viewer reads it: the link's texts are those typed, its bytes those made.
      {
        MimicDrawing drawing{};
        ASSERT_EQ(LoadDrawing(&drawing, Pictures().c_str(), "Action", nullptr), 1);
        DynLinkNode* read = nullptr;
        LoadDynRecs(&read, "Action", &drawing);
        ASSERT_NE(read, nullptr);
        ASSERT_NE(read->first, nullptr);
        EXPECT_EQ(read->uGobId, id);
        const char* data = reinterpret_cast<const char*>(read->first->data);
        EXPECT_EQ(Cp866ToUtf8(data + c.text_at - 20), text);
        EXPECT_EQ(Cp866ToUtf8(data + c.args_at - 20), args);
        EXPECT_EQ(+read->first->h.key, key);
        EXPECT_EQ(PtTestBytesDifference(std::string(reinterpret_cast<const char*>(made.data), sizeof made.data),
                                        std::string(data, sizeof made.data)),
                  "");
        FreeDynamix(&read);
        ClearList(&drawing.head, &drawing.tail);
      }
      gAnswers = {{"Новая", 0}};
      PtTestClick(PtTestFind(tools_, "MFile"));
      gAnswers = {{"Открыть", 0}, {"Action", 0}};
      PtTestClick(PtTestFind(tools_, "MFile"));
      ASSERT_STREQ(GstPS.mimic.name, "Action");
      node = FindGobInDynRecList(GstPS.links, id);
      ASSERT_NE(node, nullptr);
      // The pane opened again on the link read back.
      GuDynType = c.type;
      GstDynRec = *node->first;
      GstDynRec.fields = nullptr;
      PtWidget_t* w = OpenSystemLink();
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(PtTestJoin(PtTestCompareFields(w, typed)), "");
      EXPECT_EQ(PtTestText(ApGetWidgetPtr(w, "KeyCode")), key_shown);
      PtTestClick(ApGetWidgetPtr(w, "SysCancel"));
      CloseSystemLink();
      GstDynRec = DynRec{};
      gAnswers = {{"Сохранить", 0}};
      PtTestClick(PtTestFind(tools_, "MFile"));
      EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(dvp.c_str())), "");
      EXPECT_EQ(PtTestBytesDifference(links, PtTestFileBytes(dyn.c_str())), "");
      // Once (at the longest), the link opened as the engineer opens it again (the object's menu
      // button, its entry in the link tree, "Изменить"), every field changed, then the pane left
      // by its Cancel, by Escape or by its frame's close: the link and the mimic are unchanged,
      // the files saved keep every byte, and the pane opened again shows what it showed.
      if (choice != PtTestMaximum || pass.edit_in_middle) continue;
      gAnswers = {{"Связи", 0}};
      PtTestClick(PtTestFind(tools_, "DMode"));
      ASSERT_EQ(+GstPS.mode, PS_MODE_DYNAMIC);
      auto edit = [&](std::function<void(PtWidget_t*)> act) {
        bool opened = false;
        gInDialogs = {{c.mark, [&](PtWidget_t* window) {
                         opened = true;
                         act(window);
                       }}};
        gAnswers = {{"Изменить", 0}};
        const unsigned click = PtAppAddTimer(30, 30, ClickTree, nullptr);
        PtTestPress(frame_, 20, 20, Ph_BUTTON_MENU);
        PtTestRelease(frame_, 20, 20, Ph_BUTTON_MENU);
        PtAppRemoveTimer(click);
        EXPECT_TRUE(opened) << "the pane did not open";
        gInDialogs.clear();
        EXPECT_EQ(PtTestFind(nullptr, "DispDynInfo"), nullptr);
      };
      for (PtTestLeaving how : PtTestLeavings) {
        SCOPED_TRACE(PtTestLeavingName(how));
        std::vector<PtTestField> shown;
        int left = 1;
        edit([&](PtWidget_t* window) {
          shown = PtTestReadFields(window);
          PtTestFillOptions options;
          options.choice = PtTestMinimum;
          options.skip = [](PtWidget_t* w) { return strcmp(ApName(w), "TrendSel") == 0; };
          PtTestFillFields(window, options);
          left = PtTestLeaveUnsaved(window, how);
          // Still up a tick after it (the key did nothing): closed by its Cancel, and the test
          // fails rather than waits.
          gInDialogs.push_back({c.mark, [&left](PtWidget_t* still) {
                                  left = -2;
                                  PtTestClick(PtTestFindCancel(still));
                                }});
        });
        EXPECT_EQ(left, 0);
        EXPECT_EQ(+GstPS.modified, 0);
        node = FindGobInDynRecList(GstPS.links, id);
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->first, nullptr);
        EXPECT_EQ(PtTestBytesDifference(std::string(reinterpret_cast<const char*>(made.data), sizeof made.data),
                                        std::string(reinterpret_cast<const char*>(node->first->data),
                                                    sizeof made.data)),
                  "");
        gAnswers = {{"Сохранить", 0}};
        PtTestClick(PtTestFind(tools_, "MFile"));
        EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(dvp.c_str())), "");
        EXPECT_EQ(PtTestBytesDifference(links, PtTestFileBytes(dyn.c_str())), "");
        std::vector<std::string> wrong{"not opened again"};
        edit([&](PtWidget_t* window) {
          wrong = PtTestCompareFields(window, shown);
          PtTestClick(PtTestFindCancel(window));
        });
        EXPECT_EQ(PtTestJoin(wrong), "");
        EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
      }
      gAnswers = {{"Рисование", 0}};
      PtTestClick(PtTestFind(tools_, "DMode"));
    }
  PtAppRemoveTimer(acting);
  while (GstGobToDynList != nullptr) {
    DynToGobEntry* next = GstGobToDynList->next;
    delete GstGobToDynList;
    GstGobToDynList = next;
  }
  GstPS.mode = PS_MODE_DRAW;
  FreeFieldList(GstLastDynRec.fields);
  GstLastDynRec = GstCopyDynRec = GstDynRec = DynRec{};
}

// A text typed into an action link's pane with a character CP866 has no code for ("«") is told
// and refused, the link keeping the text it had and the field what was typed, to be mended; it
// was kept converted into other letters without a word. Told once, on leaving the field, not at
// each key.
TEST_F(FileMenuSteps, AnActionLinksTextWithoutACodeIsToldAndRefused) {
  struct Case {
    uint32_t type;
    const char* field;
    int at;
  } cases[] = {{201, "MimicName", 20}, {201, "Args", 102}, {202, "Command", 20},
               {202, "Args", 101},     {204, "Args", 102}};
  const std::string told = ps::Msg(29580);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.field);
    GuDynType = c.type;
    GstDynRec = DynRec{};
    snprintf(reinterpret_cast<char*>(GstDynRec.data) + c.at - 20, 8, "kept");
    PtWidget_t* w = OpenSystemLink();
    ASSERT_NE(w, nullptr);
    PtWidget_t* field = ApGetWidgetPtr(w, c.field);
    gBoxes.clear();
    PtTestClick(field);
    PtTestKey(field, 'a', Pk_KM_Ctrl);
    PtTestType(field, "«Котёл»");
    PtTestKey(field, Pk_Tab, 0);
    EXPECT_EQ(gBoxes, std::vector<std::string>{told});
    EXPECT_STREQ(PtTestText(field), "«Котёл»");
    PtTestClick(ApGetWidgetPtr(w, "SysApply"));
    EXPECT_EQ(+GstPS.dialog_result, 1);
    CloseSystemLink();
    EXPECT_STREQ(reinterpret_cast<const char*>(GstDynRec.data) + c.at - 20, "kept");
  }
  GstDynRec = DynRec{};
}

// Enter and Escape in the editor's dialogs, each opened as the engineer opens it (a menu, a
// button of the Tools window, a click on the canvas): what is typed (or a switch clicked) and
// Enter is applied, as the dialog's Apply does; opened again, typed and Escape changes nothing,
// the mimic saved after it the same byte for byte. The action links' texts took Enter for
// themselves and nothing was applied; the link list and the group library took no Escape. Enter
// stays with the link list's tree (an entry's menu) and the group library's path (its preview).
TEST_F(FileMenuSteps, EnterAppliesAndEscapeCancelsEveryDialog) {
  BesideTheMenus beside;
  {
    DynToGobEntry** tail = &GstGobToDynList;
    for (const char* line : {"201,224, ,Open mimic,FFFF", "202,224, ,Run command,FFFF", "204,224, ,Trend,FFFF"}) {
      DynToGobEntry row;
      ASSERT_TRUE(ParseDynToGobLine(line, &row));
      *tail = new DynToGobEntry(row);
      tail = &(*tail)->next;
    }
  }
  const std::string group = *gConf / "Gogs/keys.gog";
  auto Mode = [&](const char* mode) {
    gAnswers = {{mode, 0}};
    PtTestClick(PtTestFind(tools_, "DMode"));
  };
  // What the dialogs change, as text: the mimic's title, the last object's data, the links.
  auto Title = [] { return Cp866ToUtf8(GstPS.mimic.title); };
  auto Major = [] {
    Gob* g = GstPS.drawing.tail;
    return std::to_string(GobDial(g) ? GobDial(g)->major : GobBar(g) ? GobBar(g)->major : -1);
  };
  auto Alignment = [] { return std::to_string(GobImage(GstPS.drawing.tail)->image_flags); };
  auto Links = [] {
    std::string links;
    for (DynLinkNode* node = GstPS.links; node != nullptr; node = node->next)
      for (DynRec* r = node->first; r != nullptr; r = r->next) {
        const char* data = reinterpret_cast<const char*>(r->data);
        links += std::to_string(r->h.type) + ":";
        if (r->h.type == DYN_DB_LINK)
          links += std::string(DynDbLinkOf(r)->server) + "/" + DynDbLinkOf(r)->group + " ";
        else
          links += std::string(data) + "/" + (data + 81) + "/" + (data + 82) + " ";
      }
    return links;
  };
  auto Placed = [] {
    int n = 0;
    for (Gob* g = GstPS.copy.head; g != nullptr; g = g->next) ++n;
    return std::to_string(n) + " to place";
  };
  // How each is opened.
  auto Properties = [&] {
    Mode("Правка");
    PtWidget_t* number = PtTestFind(tools_, "SelGobID");
    PtTestClick(number);
    PtTestKey(number, 'a', Pk_KM_Ctrl);
    PtTestType(number, std::to_string(GstPS.drawing.tail->id).c_str());
    PtTestKey(number, Pk_Return, 0);
    gAnswers = {{"Свойства", 0}};
    PtTestClick(PtTestFind(tools_, "MEdit"));
  };
  auto Action = [&](const char* label) {
    return [&, label] {
      Mode("Связи");
      gAnswers = {{"Действие", 0}, {label, 0}};
      PtTestPress(frame_, 20, 20, Ph_BUTTON_SELECT);
      PtTestRelease(frame_, 20, 20, Ph_BUTTON_SELECT);
    };
  };
  auto MenuOnCanvas = [&](int x, int y, const char* item) {
    Mode("Связи");
    gAnswers = {{item, 0}};
    PtTestPress(frame_, x, y, Ph_BUTTON_MENU);
    PtTestRelease(frame_, x, y, Ph_BUTTON_MENU);
  };
  // What each is opened on.
  auto Drawn = [&](const char* tool) {
    return [&, tool] {
      PtTestClick(PtTestFind(tools_, tool));
      PtTestPress(frame_, 100, 100, Ph_BUTTON_SELECT);
      PtTestMove(frame_, 150, 200, Ph_BUTTON_SELECT);
      PtTestRelease(frame_, 200, 300, Ph_BUTTON_SELECT);
      if (std::string(tool) == "Dial") PtTestClickAt(frame_, 100, 300, Ph_BUTTON_SELECT, 1);
    };
  };
  auto Image = [&] {
    Gob* gob = AllocGob(GT_Image);
    GobImageData* im = GobImage(gob);
    snprintf(im->group, sizeof im->group, "Pumps");
    snprintf(im->name, sizeof im->name, "Missing");
    snprintf(im->ext, sizeof im->ext, "bmp");
    im->image_flags = IMAGE_LEFT | IMAGE_TOP;
    im->rect = PhRect_t{{10, 10}, {40, 40}};
    gob->id = ++GstPS.last_id;
    SetGobExtent(gob);
    AddGobToDrawing(gob, &GstPS.drawing);
  };
  auto Linked = [&] {
    Gob* box = AddBox();
    DynRec db{};
    auto* link = DynDbLinkOf(&db);
    snprintf(link->server, sizeof link->server, "DEMO");
    snprintf(link->group, sizeof link->group, "BOILER");
    snprintf(link->record, sizeof link->record, "TEMP");
    link->record_type = 1;
    ASSERT_EQ(PSAddDynRec(&GstPS.links, box->id, box, DYN_DB_LINK, &db), 1);
  };
  auto Grouped = [&] {
    Gob* box = AddBox();
    ps::ClearSelection();
    box->flags |= GOB_SELECTED;
    DoGroup();
    ASSERT_EQ(SaveGroup(GstPS.drawing.tail, group.c_str()), 1);
    ps::ClearSelection();
    Mode("Рисование");
  };
  struct Typed {
    const char* field;
    const char* text;  // kClick: the switch is clicked; "": the focus given
  };
  const char* const kClick = nullptr;
  const struct Case {
    const char* dialog;
    std::function<void()> made, open;
    const char* mark;  // a widget of the dialog
    std::vector<Typed> typed;  // the key is pressed in the last
    std::function<std::string()> state;
    std::string entered;  // the state after Enter; empty: Enter leaves the dialog up
  } cases[] = {
      {"MimicDet", [] {}, [&] { File("C"); }, "MenuNameAndTitle", {{"MenuNameAndTitle", "Котельная"}}, Title, "Котельная"},
      {"DialSetup", Drawn("Dial"), Properties, "DialsApply", {{"MajorInt", "7"}}, Major, "7"},
      {"BarSetup", Drawn("Bar"), Properties, "BarApply", {{"BarMajInt", "7"}}, Major, "7"},
      {"ImageInfo", Image, Properties, "ImageApply", {{"ImageCenter", kClick}}, Alignment, std::to_string(IMAGE_CENTRE | IMAGE_TOP)},
      {"SystemLink mimic", [&] { AddBox(); }, Action("Open mimic"), "SysApply", {{"MimicName", "Boiler"}}, Links, "201:Boiler// "},
      {"SystemLink arguments", [&] { AddBox(); }, Action("Open mimic"), "SysApply", {{"Args", "-x"}}, Links, "201://-x "},
      {"SystemLink command", [&] { AddBox(); }, Action("Run command"), "SysApply", {{"Command", "ls"}}, Links, "202:ls// "},
      {"SystemLink trend", [&] { AddBox(); }, Action("Trend"), "SysApply", {{"TrendName", "Flow"}}, Links, "204:Flow// "},
      // A text without a code is told and refused: the window stays, to mend it.
      {"SystemLink refused", [&] { AddBox(); }, Action("Open mimic"), "SysApply", {{"MimicName", "«Котёл»"}}, Links, ""},
      {"SrchRepl", Linked, [&] { MenuOnCanvas(400, 400, "Поиск и замена"); }, "SrchServer",
       {{"SrchServer", "DEMO"}, {"SrchGroup", "BOILER"}, {"ReplServer", "DEMO"}, {"ReplGroup", "PUMPS"}}, Links, "0:DEMO/PUMPS "},
      {"DispDynInfo", Linked, [&] { MenuOnCanvas(20, 20, ""); }, "DynClose", {{"DynTree", ""}}, Links, ""},
      {"GogSelect", Grouped, [&] { PtTestClick(PtTestFind(tools_, "Gog")); }, "GogFile", {{"GogFile", group.c_str()}}, Placed, ""},
  };
  const unsigned acting = PtAppAddTimer(5, 5, ActInDialogs, nullptr);
  const std::string dvp = Pictures() + "/Keys.dvp", dyn = Pictures() + "/Keys.dyn";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    gAnswers = {{"Новая", 0}};
    PtTestClick(PtTestFind(tools_, "MFile"));
    snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Keys");
    GstDynRec = DynRec{};  // a new action link starts as the last one of its type
    c.made();
    const std::string before = c.state();
    for (unsigned long key : {Pk_Return, Pk_Escape}) {
      SCOPED_TRACE(key == Pk_Return ? "Enter" : "Escape");
      gAnswers = {{"Сохранить", 0}};
      PtTestClick(PtTestFind(tools_, "MFile"));
      ASSERT_EQ(+GstPS.modified, 0) << PtTestJoin(gBoxes);
      const std::string drawing = PtTestFileBytes(dvp.c_str()), links = PtTestFileBytes(dyn.c_str());
      gBoxes.clear();
      gInDialogs = {{c.mark, [&](PtWidget_t* window) {
                       for (const Typed& t : c.typed) {
                         PtWidget_t* w = ApGetWidgetPtr(window, t.field);
                         ASSERT_NE(w, nullptr) << t.field;
                         if (t.text == kClick) {
                           PtTestClickAt(w, 6, 8, Ph_BUTTON_SELECT, 1);
                           continue;
                         }
                         if (t.text[0] == '\0') {
                           PtGiveFocus(w, nullptr);
                           continue;
                         }
                         PtTestClick(w);
                         PtTestKey(w, 'a', Pk_KM_Ctrl);
                         PtTestType(w, t.text);
                       }
                       PtTestKey(ApGetWidgetPtr(window, c.typed.back().field), key, 0);
                     }},
                    // Still up after the key: closed here, so that the test goes on.
                    {c.mark, [](PtWidget_t* window) { PtTestWindowClose(window); }}};
      c.open();
      const bool closed = gInDialogs.size() == 1;
      EXPECT_NE(gInDialogs.size(), 2u) << "the dialog did not open";
      gInDialogs.clear();
      if (key == Pk_Return && !c.entered.empty()) {
        EXPECT_TRUE(closed) << "the dialog stayed up after Enter";
        EXPECT_EQ(c.state(), c.entered);
        EXPECT_EQ(+GstPS.modified, 1);
        continue;
      }
      EXPECT_EQ(closed, key == Pk_Escape);
      EXPECT_EQ(c.state(), key == Pk_Escape && !c.entered.empty() ? c.entered : before);
      gAnswers = {{"Сохранить", 0}};
      PtTestClick(PtTestFind(tools_, "MFile"));
      EXPECT_EQ(PtTestBytesDifference(drawing, PtTestFileBytes(dvp.c_str())), "");
      EXPECT_EQ(PtTestBytesDifference(links, PtTestFileBytes(dyn.c_str())), "");
    }
  }
  PtAppRemoveTimer(acting);
  unlink(group.c_str());
  while (GstGobToDynList != nullptr) {
    DynToGobEntry* next = GstGobToDynList->next;
    delete GstGobToDynList;
    GstGobToDynList = next;
  }
  ClearCopyBuffer();
  GstPS.mode = PS_MODE_DRAW;
  GstPS.tool = 0;
  GstLastDynRec = GstCopyDynRec = GstDynRec = DynRec{};
}
