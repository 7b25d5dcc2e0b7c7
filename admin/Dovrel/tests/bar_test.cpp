// The launcher's button bar in process: the "UserMenu" parser, the packing of the elements, the
// per-user menus, the commands and the state label, with the spawner replaced.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "admin/Dovrel/dovrel.h"
#include "admin/Dovrel/tests/boxes.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/proc/proc.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"
#include "demo/testing/demo_server.h"
#include "outside/Access/access.h"

namespace {

namespace ts = dovrel::test;

std::string Cp866(const std::string& utf8) {
  std::string out(utf8.size() + 1, '\0');
  unc_to_cp866(utf8.c_str(), out.data(), static_cast<int>(out.size()));
  out.resize(strlen(out.c_str()));
  return out;
}

std::vector<UCMElem*> Elements() {
  std::vector<UCMElem*> all;
  for (UCMElem* e = GUCMList; e; e = e->next) all.push_back(e);
  return all;
}

TEST(UserMenuFile, RecordsAndKeys) {
  struct Case {
    const char* text;
    std::vector<std::string> names;  // of the elements parsed, in order
  };
  const Case cases[] = {
      {"BUTTON NAME=A; END_BUT BUTTON NAME=B; END_BUT", {"A", "B"}},
      // Comments are blanked, an unterminated one to the end.
      {"/* BUTTON NAME=X; END_BUT */ BUTTON NAME=Y; END_BUT /* BUTTON NAME=Z; END_BUT", {"Y"}},
      // A record needs both words; scanning stops at the first one missing.
      {"BUTTON NAME=A; END_BUT BUTTON NAME=B;", {"A"}},
      {"NAME=A; END_BUT", {}},
      // The key is found anywhere: FILENAME= gives the name.
      {"BUTTON FILENAME=abc; END_BUT", {"abc"}},
      {"BUTTON NAME=\"Two words\"; END_BUT", {"Two words"}},
      {"BUTTON NAME= \"a;b\" c ; END_BUT", {"a;bc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    UCM_RemoveComments(text.data());
    UCM_ParseDialog(text.c_str());
    std::vector<std::string> names;
    for (UCMElem* e : Elements()) names.push_back(e->name);
    EXPECT_EQ(names, c.names);
    UCM_DeleteList();
  }
  // A long comment inside a record is blanked: the keys after it still count.
  std::string text = "BUTTON NAME=A; /*" + std::string(1100, '-') + "*/ FILE_DIALOG=AlarmBoard; END_BUT";
  UCM_RemoveComments(text.data());
  UCM_ParseDialog(text.c_str());
  ASSERT_EQ(Elements().size(), 1u);
  EXPECT_STREQ(Elements()[0]->command, "AlarmBoard");
  UCM_DeleteList();
  // A missing key: 1 and an empty value.
  char value[8];
  EXPECT_EQ(UCM_GetSpRec("NAME=x;", value, sizeof value, "IMAGE="), 1);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(UCM_GetSpRec("NAME=abcdefghij;", value, sizeof value, "NAME="), 0);
  EXPECT_STREQ(value, "abcdefg");
}

TEST(UserMenuFile, ElementFields) {
  UCM_ParseDialog(
      "BUTTON NAME=\"Alarm list\"; FILE_DIALOG=AlarmBoard; X=LEFT; W=100; H=24; END_BUT"
      "BUTTON NAME=Tools; FILE_DIALOG=xDIALOG@Tools.dial; X=RIGHT; WIDGET_TYPE=PtLabel;"
      "       IMAGE_TEXT_POS=Pt_BALLOON_TOP; Pt_ARG_FLAGS=400; BALLOON=\"A menu\"; END_BUT"
      "BUTTON NAME=Abs; X=15; Y=3; IMAGE=a.png; IMAGE_TEXT_POS=elsewhere; END_BUT");
  std::vector<UCMElem*> e = Elements();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_STREQ(e[0]->name, "Alarm list");
  EXPECT_EQ(e[0]->plain, 1);
  EXPECT_STREQ(e[0]->command, "AlarmBoard");
  EXPECT_EQ(e[0]->alignment, 1);
  EXPECT_EQ(e[0]->w, 100);
  EXPECT_EQ(e[0]->h, 24);
  EXPECT_EQ(e[0]->widgetClass, PtButton);
  EXPECT_EQ(e[1]->plain, 0);
  EXPECT_STREQ(e[1]->command, "Tools.dial");
  EXPECT_EQ(e[1]->alignment, 2);
  EXPECT_EQ(e[1]->widgetClass, PtLabel);
  EXPECT_EQ(e[1]->textPos, Pt_BALLOON_TOP);
  EXPECT_EQ(e[1]->flags, 0x400u);
  EXPECT_STREQ(e[1]->balloon, "A menu");
  EXPECT_EQ(e[2]->alignment, 0);
  EXPECT_EQ(e[2]->x, 15);
  EXPECT_EQ(e[2]->y, 3);
  EXPECT_STREQ(e[2]->image, "a.png");
  EXPECT_EQ(e[2]->textPos, Pt_BALLOON_INPLACE);
  UCM_DeleteList();
}

// A launcher's installation and configuration with the bar file, the process in bin/.
class Bar : public ::testing::Test {
 protected:
  void SetUp() override {
    conf_ = tmp_ / "conf";
    mvr_ = tmp_ / "mvr";
    for (const std::string& d : {conf_, conf_ + "/System", conf_ + "/Pictures", mvr_,
                                 mvr_ + "/bin", mvr_ + "/default", mvr_ + "/Dial",
                                 mvr_ + "/Dial/Dovrel", mvr_ + "/Dial/Dovrel/Images"})
      mkdir(d.c_str(), 0755);
    setenv("SRVRNAME", "S1", 1);
    setenv("SRVRLIST", "S1,[7]/net/node7", 1);
    setenv("CONFPATH", conf_.c_str(), 1);
    setenv("MVRPATH", mvr_.c_str(), 1);
    setenv("MVRNODE", "7", 1);
    unsetenv("PICTURES");
    ZarnPathsReset();
    ZarnServerListReset();
    DovrelPathsReset();
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir((mvr_ + "/bin").c_str()), 0);
    GszAppName = "Dovrel";
    snprintf(GszServer, sizeof GszServer, "S1");
    ASSERT_EQ(PtInit("bar_test"), 0);
    GDovrelHooks = {FakeSpawn, [](int) {}, FakeExit};
    gSpawned.clear();
    gNextPid = 500;
    GuAccessLevel = 0;
  }
  void TearDown() override {
    if (GwBar) PtDestroyWidget(GwBar);
    GwBar = nullptr;
    UCM_DeleteList();
    DovrelReset();
    EXPECT_EQ(chdir(cwd_), 0);
  }
  void WriteBar(const std::string& utf8) {
    ts::WriteFile(mvr_ + "/Dial/Dovrel/UserMenu.dial", Cp866(utf8));
  }
  UCMElem* Element(const char* name) {
    for (UCMElem* e = GUCMList; e; e = e->next)
      if (strcmp(e->name, name) == 0) return e;
    return nullptr;
  }
  PhArea_t Area(PtWidget_t* widget) {
    PhArea_t area{};
    PtWidgetArea(widget, &area);
    return area;
  }
  // The texts of the items of a menu, ";" after each.
  std::string Items(PtWidget_t* menu) {
    std::string items;
    for (PtWidget_t* w = PtWidgetFamily(menu, nullptr); w; w = PtWidgetFamily(menu, w))
      if (PtWidgetClass(w) == PtLabel) items += std::string(PtTestText(w)) + ";";
    return items;
  }

  ts::RunDir run_;
  ts::TempDir tmp_;
  std::string conf_, mvr_;
  char cwd_[4096];
};

// A place or size that is no whole number of its field ("left", "24px", 70000) is not taken as
// another number: told in the system error log, and taken as not given.
TEST_F(Bar, NumbersThatAreNoNumbersAreNotGiven) {
  struct Case {
    const char* keys;
    int alignment, x, y, w, h, told;
  };
  const Case cases[] = {
      {"X=-32768; Y=32767; W=100; H=24;", 0, -32768, 32767, 100, 24, 0},
      {"X=LEFT; W=; H=;", 1, 0, 0, 0, 0, 0},
      {"X=left; W=70000; H=24px; Y=1e3;", 1, 0, 0, 0, 0, 4},
      {"X=32768; Y=-32769; W=4294967396;", 1, 0, 0, 0, 0, 3},
  };
  const std::string log = conf_ + "/System/FaultLog.dat";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    unlink(log.c_str());
    UCM_ParseDialog((std::string("BUTTON NAME=A; ") + c.keys + " END_BUT").c_str());
    ASSERT_EQ(Elements().size(), 1u);
    const UCMElem* e = Elements()[0];
    EXPECT_EQ(e->alignment, c.alignment);
    EXPECT_EQ(e->x, c.x);
    EXPECT_EQ(e->y, c.y);
    EXPECT_EQ(e->w, c.w);
    EXPECT_EQ(e->h, c.h);
    const std::string told = ts::ReadFile(log);
    EXPECT_EQ(told.size(), size_t(c.told) * kFaultLogLineSize);
    if (c.told) EXPECT_NE(told.find("UserMenu A: "), std::string::npos);
    UCM_DeleteList();
  }
}

TEST_F(Bar, ElementsArePackedLeftAndRight) {
  WriteBar(
      "BUTTON NAME=One; FILE_DIALOG=AlarmBoard; W=100; H=24; END_BUT\n"
      "BUTTON NAME=Two; FILE_DIALOG=EventBoard; X=LEFT; W=80; H=24; END_BUT\n"
      "BUTTON NAME=Three; X=LEFT; W=60; H=40; END_BUT\n"
      "BUTTON NAME=Fixed; X=400; W=30; H=20; END_BUT\n"
      "BUTTON NAME=Tools; FILE_DIALOG=DIALOG@Tools; X=RIGHT; W=70; H=24; END_BUT\n"
      "BUTTON NAME=_HELP_; X=RIGHT; W=30; H=24; BALLOON=\"Справка\"; END_BUT\n");
  ASSERT_NE(DovrelShowBar(), nullptr);
  PtWidget_t* bar = ApGetWidgetPtr(GwBar, "DVLMENU");
  int width = Area(bar).size.w;
  int height = Area(bar).size.h;
  struct Expect {
    const char* name;
    int x, y;
  };
  const Expect left[] = {{"One", 0, (height - 24) / 2}, {"Two", 110, (height - 24) / 2},
                         {"Three", 200, 0}, {"Fixed", 400, (height - 20) / 2}};
  for (const Expect& e : left) {
    SCOPED_TRACE(e.name);
    PhArea_t area = Area(Element(e.name)->widget);
    EXPECT_EQ(area.pos.x, e.x);
    EXPECT_EQ(area.pos.y, e.y);
  }
  // The right group at the bar's end, its elements packed in it.
  PhArea_t group = Area(UCM_RightGroup);
  EXPECT_EQ(group.pos.x + group.size.w, width);
  EXPECT_EQ(Area(Element("Tools")->widget).pos.x, 0);
  EXPECT_EQ(Area(Element("_HELP_")->widget).pos.x, 80);
  EXPECT_EQ(PtWidgetParent(Element("_HELP_")->widget), UCM_RightGroup);
  // The help button has no text, its balloon the text given.
  EXPECT_STREQ(PtTestText(Element("_HELP_")->widget), "");
  EXPECT_STREQ(PtTestBalloon(Element("_HELP_")->widget), "Справка");
  // Text-and-image elements: a picture that does not load leaves the text.
  EXPECT_STREQ(PtTestText(Element("One")->widget), "One");
}

TEST_F(Bar, CommandsStartPrograms) {
  WriteBar(
      "BUTTON NAME=\"Alarm list\"; FILE_DIALOG=AlarmBoard; X=LEFT; W=100; H=24; END_BUT\n"
      "BUTTON NAME=Clock; FILE_DIALOG=/opt/x/Clock; END_BUT\n"
      "BUTTON NAME=Reserved; FILE_DIALOG=_NOTHING_; END_BUT\n"
      "BUTTON NAME=_ACCESS_; END_BUT BUTTON NAME=_CLOCKSET_; END_BUT\n");
  ASSERT_NE(DovrelShowBar(), nullptr);
  PtTestClick(Element("Alarm list")->widget);
  ASSERT_EQ(gSpawned.size(), 1u);
  EXPECT_EQ(gSpawned[0].mode, P_NOWAIT);
  EXPECT_EQ(gSpawned[0].path, mvr_ + "/bin/AlarmBoard");
  EXPECT_EQ(gSpawned[0].args, std::vector<std::string>{"AlarmBoard"});
  ASSERT_NE(GEndList, nullptr);
  EXPECT_STREQ(GEndList->name, "AlarmBoard");
  EXPECT_EQ(GEndList->pid, 500);
  // A path as it stands; a start that fails is not kept; a reserved word starts nothing.
  gNextPid = 0;
  PtTestClick(Element("Clock")->widget);
  ASSERT_EQ(gSpawned.size(), 2u);
  EXPECT_EQ(gSpawned[1].path, "/opt/x/Clock");
  EXPECT_STREQ(GEndList->name, "AlarmBoard");
  PtTestClick(Element("Reserved")->widget);
  EXPECT_EQ(gSpawned.size(), 2u);
  // The login label starts Access with the server flag, kept apart from the task list; the
  // clock starts ClockSet outside the list.
  gNextPid = 700;
  ServerActive = 1;
  PtTestClick(Element("_ACCESS_")->widget);
  ASSERT_EQ(gSpawned.size(), 3u);
  EXPECT_EQ(gSpawned[2].path, mvr_ + "/bin/Access");
  EXPECT_EQ(gSpawned[2].args, (std::vector<std::string>{"Access", "-S1"}));
  EXPECT_EQ(nAccessPid, 700);
  PtTestClick(Element("_CLOCKSET_")->widget);
  ASSERT_EQ(gSpawned.size(), 4u);
  EXPECT_EQ(gSpawned[3].args, std::vector<std::string>{"ClockSet"});
  EXPECT_STREQ(GEndList->name, "AlarmBoard");

  // Tags through the handler: acknowledging all alarms needs a level above 0.
  PtWidget_t* item = PtCreateWidget(PtLabel, GwBar, 0, nullptr);
  auto run = [&](const char* tag) {
    PtSetResource(item, Pt_ARG_USER_DATA, tag, strlen(tag) + 1);
    HandleMenu(item);
  };
  // Nobody is logged in at the node (no server here), whatever level the launcher last read.
  gSpawned.clear();
  run("_ACK_ALL_ALARMS_");
  EXPECT_TRUE(gSpawned.empty());
  GuAccessLevel = 16;
  run("_ACK_ALL_ALARMS_");
  EXPECT_TRUE(gSpawned.empty());
  run("_USPD_STOP_S_");
  ASSERT_EQ(gSpawned.size(), 1u);
  EXPECT_EQ(gSpawned[0].mode, P_WAIT);
  EXPECT_EQ(gSpawned[0].path, mvr_ + "/bin/USPD_STOP_S");
  EXPECT_EQ(gSpawned[0].args, std::vector<std::string>{"USPD_STOP_S"});
}

// "?" opens the help page, and says so when it cannot; "About" shows the splash window until
// the operator closes it.
TEST_F(Bar, HelpAndAboutShow) {
  unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  char path[1024], root[1024];
  DovrelHelpLocation(path, root, sizeof path);
  const std::string page = std::string(root) + "/dovrel.html";
  // No page: told.
  gBoxes.clear();
  Help();
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find(page), std::string::npos) << gBoxes[0];
  EXPECT_TRUE(gSpawned.empty());
  // The page given to the desktop's opener; an opener that cannot start is told.
  mkdir(path, 0755);
  mkdir(root, 0755);
  ASSERT_TRUE(ts::WriteFile(page, "<html></html>"));
  gBoxes.clear();
  gNextPid = 900;
  Help();
  ASSERT_EQ(gSpawned.size(), 1u);
  EXPECT_EQ(gSpawned[0].args, (std::vector<std::string>{"xdg-open", page}));
  EXPECT_EQ(nHelpPid, 900);
  EXPECT_TRUE(gBoxes.empty());
  gNextPid = 0;
  Help();
  EXPECT_EQ(gBoxes.size(), 1u);
  // An opener that finds no program for the page ends with a failure: told when it is
  // collected.
  const std::string bin = tmp_ / "openers";
  mkdir(bin.c_str(), 0755);
  ASSERT_TRUE(ts::WriteFile(bin + "/xdg-open", "#!/bin/sh\nexit 3\n"));
  chmod((bin + "/xdg-open").c_str(), 0755);
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  GDovrelHooks.spawn = DovrelSpawnDefault;
  gBoxes.clear();
  Help();
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_GT(nHelpPid, 0);
  EXPECT_TRUE(ts::WaitUntil([] {
    Update(nullptr, nullptr, nullptr);
    PtTestWait(20);
    return !gBoxes.empty();
  }, 10000));
  EXPECT_EQ(nHelpPid, 0);

  // About: shown, not closed by the window system's move as it appears, closed by the
  // operator.
  PtWidget_t* item = PtCreateWidget(PtLabel, Pt_NO_PARENT, 0, nullptr);
  PtSetResource(item, Pt_ARG_USER_DATA, "_ABOUT_", 8);
  HandleMenu(item);
  ASSERT_NE(GwSplash, nullptr);
  EXPECT_EQ(GnSplashOpen, 1);
  EXPECT_TRUE(PtWidgetIsRealized(GwSplash));
  PtTestWindowEvent(GwSplash, Ph_WM_MOVE, 0);
  EXPECT_EQ(GnSplashOpen, 1);
  EXPECT_TRUE(PtWidgetIsRealized(GwSplash));
  PtTestWindowEvent(GwSplash, Ph_WM_CLOSE, 0);
  EXPECT_EQ(GnSplashOpen, 0);
  EXPECT_FALSE(PtWidgetIsRealized(GwSplash));
  PtDestroyWidget(item);
  PtDestroyWidget(GwSplash);
  GwSplash = nullptr;
  PtAppRemoveTimer(answer);
}

TEST_F(Bar, MimicMenuStartsTheViewer) {
  WriteBar("BUTTON NAME=Mimics; FILE_DIALOG=_MIMIC_MENU_; END_BUT\n");
  MimicRec boiler{};
  snprintf(boiler.name, sizeof boiler.name, "BOILER");
  snprintf(boiler.title, sizeof boiler.title, "Boiler");
  memset(boiler.nodeBits, 0xFF, sizeof boiler.nodeBits);
  ASSERT_EQ(UpdateMimicIndexFile(&boiler), 1);
  ASSERT_NE(DovrelShowBar(), nullptr);
  ServerActive = 1;
  // The operator chooses the mimic from the pop-up menu.
  static std::string seen;
  seen.clear();
  unsigned timer = PtAppAddTimer(30, 30, [](void*, unsigned) -> int {
    for (PtWidget_t* w = PtWidgetFamily(GwBar, nullptr); w; w = PtWidgetFamily(GwBar, w))
      if (PtWidgetClass(w) == PtMenu && PtMenuIsUp(w))
        for (PtWidget_t* i = PtWidgetFamily(w, nullptr); i; i = PtWidgetFamily(w, i))
          if (PtWidgetClass(i) == PtLabel) {
            seen = PtTestText(i);
            PtTestClick(i);
            return Pt_END;
          }
    return Pt_CONTINUE;
  }, nullptr);
  PtTestClick(Element("Mimics")->widget);
  PtAppRemoveTimer(timer);
  EXPECT_NE(seen.find("Boiler"), std::string::npos);
  ASSERT_EQ(gSpawned.size(), 1u);
  EXPECT_EQ(gSpawned[0].path, mvr_ + "/bin/PanelView");
  EXPECT_EQ(gSpawned[0].args, (std::vector<std::string>{"PanelView", "-f", "BOILER", "-S1"}));
  ASSERT_NE(GEndList, nullptr);
  EXPECT_STREQ(GEndList->name, "PanelView");
}

TEST_F(Bar, MenusFollowTheUser) {
  WriteBar(
      "BUTTON NAME=Tools; FILE_DIALOG=DIALOG@Tools; X=RIGHT; END_BUT\n"
      "BUTTON NAME=Same; FILE_DIALOG=DIALOG@Tools.dial; END_BUT\n"
      "BUTTON NAME=Plain; FILE_DIALOG=AlarmBoard; END_BUT\n");
  ts::WriteFile(conf_ + "/System/Tools.Engineer.dial", "System item|FaultLog;");
  ts::WriteFile(mvr_ + "/Dial/Dovrel/Tools.Engineer.dial", "Installed item|DataGrid");
  ts::WriteFile(mvr_ + "/Dial/Dovrel/Tools.SuperUser.dial", "Super item|RightSmith");
  ASSERT_NE(DovrelShowBar(), nullptr);
  UCMElem* tools = Element("Tools");
  UCMElem* same = Element("Same");
  struct Case {
    const char* set;
    bool system_file;
    const char* items;  // "" no menu
  };
  const Case cases[] = {
      {"Engineer", true, "System item;"},
      {"Engineer", false, "Installed item;"},
      {"            ", false, "Super item;"},
      {"Nobody", false, ""},
      {"../Dovrel/Tools", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    if (!c.system_file) unlink((conf_ + "/System/Tools.Engineer.dial").c_str());
    for (UCMElem* e : {tools, same}) {
      LoadDialogMenu(c.set, e);
      EXPECT_EQ(e->menu ? Items(e->menu) : "", c.items);
      // Without a menu the element is greyed, not a button that does nothing.
      EXPECT_EQ((PtWidgetFlags(e->widget) & Pt_GHOST) != 0, *c.items == '\0');
    }
  }
  LoadDialogMenu("Plain", Element("Plain"));
  EXPECT_EQ(Element("Plain")->menu, nullptr);

  // Pressing the element pops its menu up; an item runs its tag, when the menu is the one of
  // the user in force now (no server here: nobody, the "Viewer" menus).
  ts::WriteFile(mvr_ + "/Dial/Dovrel/Tools.Viewer.dial", "Viewer item|FaultLog");
  LoadDialogMenu("Viewer", tools);
  ASSERT_NE(tools->menu, nullptr);
  PtTestClick(tools->widget);
  EXPECT_TRUE(PtMenuIsUp(tools->menu));
  PtTestClick(PtWidgetChildFront(tools->menu));
  ASSERT_EQ(gSpawned.size(), 1u);
  EXPECT_EQ(gSpawned[0].path, mvr_ + "/bin/FaultLog");
  // The super-user's menu left from a user gone: nothing runs, the menus become nobody's.
  LoadDialogMenu("SuperUser", tools);
  ASSERT_NE(tools->menu, nullptr);
  gBoxes.clear();
  unsigned timer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  PtTestClick(tools->widget);
  PtTestClick(PtWidgetChildFront(tools->menu));
  PtAppRemoveTimer(timer);
  EXPECT_EQ(gSpawned.size(), 1u);
  EXPECT_EQ(gBoxes.size(), 1u) << "the refusal told";
  ASSERT_TRUE(ts::WaitUntil([&] {
    PtProcessPending();
    return tools->menu && Items(tools->menu) == "Viewer item;";
  }, 10000));
  EXPECT_STREQ(GszDialogMenu, "Viewer");
  ASSERT_NE(tools->menu, nullptr);
  EXPECT_EQ(Items(tools->menu), "Viewer item;");
  // A menu element without a menu does nothing.
  LoadDialogMenu("Nobody", same);
  PtTestClick(same->widget);
  EXPECT_EQ(gSpawned.size(), 1u);
}

// The bar's widgets pressed at every wait of a shutdown.
std::vector<PtWidget_t*> gPressedWhileEnding;
void PressTheBar(int) {
  for (PtWidget_t* w : gPressedWhileEnding)
    if (PtWidgetIsAlive(w)) PtTestClick(w);
}

// The bar stays up until the process ends, its list freed in the last seconds: pressed then,
// its buttons, the login and clock labels, the help button and an item of a menu left open
// start nothing and show nothing. A button's press read its freed element and could start a
// program that outlived the launcher.
TEST_F(Bar, PressedWhileTheRunEndsTheBarDoesNothing) {
  WriteBar(
      "BUTTON NAME=Plain; FILE_DIALOG=AlarmBoard; END_BUT\n"
      "BUTTON NAME=Tools; FILE_DIALOG=DIALOG@Tools; END_BUT\n"
      "BUTTON NAME=_ACCESS_; END_BUT BUTTON NAME=_CLOCKSET_; END_BUT BUTTON NAME=_HELP_; END_BUT\n");
  ts::WriteFile(mvr_ + "/Dial/Dovrel/Tools.Viewer.dial", "Viewer item|FaultLog");
  ASSERT_NE(DovrelShowBar(), nullptr);
  UCMElem* tools = Element("Tools");
  LoadDialogMenu("Viewer", tools);
  ASSERT_NE(tools->menu, nullptr);
  PtTestClick(tools->widget);
  ASSERT_TRUE(PtMenuIsUp(tools->menu));
  gPressedWhileEnding = {PtWidgetChildFront(tools->menu)};
  for (const char* name : {"Plain", "Tools", "_ACCESS_", "_CLOCKSET_", "_HELP_"})
    gPressedWhileEnding.push_back(Element(name)->widget);
  unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  gBoxes.clear();
  gSpawned.clear();
  GnWorkstation = 1;
  GDovrelHooks.sleep = PressTheBar;
  EXPECT_EQ(ExitStatus([] { Shutdown(0); }), 0);
  PtAppRemoveTimer(answer);
  EXPECT_TRUE(gSpawned.empty()) << gSpawned.front().path;
  EXPECT_EQ(PtTestJoin(gBoxes), "");
  EXPECT_EQ(GUCMList, nullptr);
}

// The first tick loads the menus and shows the user; when the login program ends, the next
// tick reads the user again (no server here: nobody, the "Viewer" menus).
TEST_F(Bar, LoginProgramsEndChangesUserAndMenus) {
  WriteBar("BUTTON NAME=_ACCESS_; END_BUT BUTTON NAME=Tools; FILE_DIALOG=DIALOG@Tools; END_BUT\n");
  ts::WriteFile(mvr_ + "/Dial/Dovrel/Tools.Engineer.dial", "Engineer item|DataGrid");
  ts::WriteFile(mvr_ + "/Dial/Dovrel/Tools.Viewer.dial", "Viewer item|FaultLog");
  snprintf(GszDialogMenu, sizeof GszDialogMenu, "Engineer");
  snprintf(GszUserName, sizeof GszUserName, "chief");
  ASSERT_NE(DovrelShowBar(), nullptr);
  UCMElem* tools = Element("Tools");
  EXPECT_EQ(tools->menu, nullptr);
  Update(nullptr, nullptr, nullptr);
  EXPECT_EQ(GnMenuAssigned, 1);
  ASSERT_NE(tools->menu, nullptr);
  EXPECT_EQ(Items(tools->menu), "Engineer item;");
  EXPECT_STREQ(PtTestText(UCM_ReservedButtons.access), "chief");
  EXPECT_TRUE(PtWidgetIsClass(UCM_ReservedButtons.access, PtButton));  // framed, not a label
  // The login program: a real child that ends at once.
  char name[] = "Access", done[] = "--exit";
  char* argv[] = {name, done, nullptr};
  nAccessPid = spawnvp(P_NOWAIT, ts::BinPath("dovrel_stub").c_str(), argv);
  ASSERT_GT(nAccessPid, 0);
  ASSERT_TRUE(ts::WaitUntil([] {
    Update(nullptr, nullptr, nullptr);
    return nAccessPid == 0;
  }, 10000));
  EXPECT_STREQ(GszDialogMenu, "Viewer");
  EXPECT_STREQ(PtTestText(UCM_ReservedButtons.access), "Вход");  // nobody logged in
  ASSERT_NE(tools->menu, nullptr);
  EXPECT_EQ(Items(tools->menu), "Viewer item;");
}

// The state label from the server's entry, the prime node and the pair's kind, with the texts
// from the message manager.
TEST_F(Bar, StateLabel) {
  if (access(ts::BinPath("RIZIV").c_str(), X_OK) != 0) GTEST_SKIP() << "RIZIV not built";
  ts::WriteFile(mvr_ + "/default/SrvrMessages",
                Cp866("29206,00000000,Active\n29207,00000000,Standby\n29208,00000000,Station\n"));
  ts::Child riziv(ts::BinPath("RIZIV"), {}, {"MVRPATH=" + mvr_, "CONFPATH=" + conf_});
  ASSERT_TRUE(ts::WaitForName("RIZIV", 10000));
  GetMsgReset();
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtWidget_t* label = PtCreateWidget(PtLabel, window, 0, nullptr);
  const char* host = ZarnOwnHostName();
  ASSERT_TRUE(host && *host);
  const int own = getnid();
  struct Case {
    const char* what;
    int workstation, slots, here, state, partnerConnection, prime, standbyType;
    bool entry;
    const char* text;
    PgColor_t fill;
    int active;
  };
  // here: the slot index naming this host (-1 none).
  const Case cases[] = {
      {"workstation", 1, 2, 0, 1, 3, 0, 1, true, "Station", 0x0000FF, 0},
      {"active, QNX pair", 0, 2, 0, 1, 3, 0, 1, true, "Active [Q]", 0xFF00FF, 1},
      {"standby, TCP pair", 0, 2, 1, 0, 3, 0, 2, true, "Standby [T]", 0x0000FF, 0},
      {"one node", 0, 2, 0, 1, 3, 0, 0, true, "Active [S]", 0xFF00FF, 1},
      {"partner away", 0, 2, 0, 1, -1, 0, 1, true, "Active [S]", 0xFF00FF, 1},
      {"prime here", 0, 2, -1, 0, 4, own, 1, true, "Active [Q]", 0xFF00FF, 1},
      {"prime elsewhere", 0, 2, -1, 0, 4, own + 1, 2, true, "Standby [T]", 0x0000FF, 0},
      {"no entry, prime here", 0, 0, -1, 0, 0, own, 1, false, "Active [S]", 0xFF00FF, 1},
      {"no entry, no prime", 0, 0, -1, 0, 0, 0, 1, false, "Active [S]", 0xFF00FF, 1},
      {"no entry, prime away", 0, 0, -1, 0, 0, own + 1, 1, false, "Standby [S]", 0x0000FF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ServerListEntry entry{};
    entry.slotCount = c.slots;
    for (int i = 0; i < 2; ++i) {
      ServerSlot& slot = entry.slot[i];
      slot.kind = SLOT_KIND_TCP;
      slot.node = i == 0 ? (c.here < 0 ? own + 1 : own) : own + 2;
      slot.connection = c.partnerConnection;
      snprintf(slot.host, sizeof slot.host, "%s", i == c.here ? host : "elsewhere");
      slot.state = i == c.here ? c.state : !c.state;
    }
    if (c.here < 0 && c.prime == own) entry.slot[0].node = own;
    GnWorkstation = c.workstation;
    GnPrime = c.prime;
    StandbyType = c.standbyType;
    ServerActive = 9;
    PtSetResource(label, Pt_ARG_FILL_COLOR, 0x0000FF, 0);
    ShowStateOf(label, c.entry ? &entry : nullptr);
    EXPECT_STREQ(PtGetString(label, Pt_ARG_TEXT_STRING), c.text);
    EXPECT_EQ(static_cast<PgColor_t>(PtGetLong(label, Pt_ARG_FILL_COLOR)), c.fill);
    EXPECT_EQ(ServerActive, c.active);
  }
  PtDestroyWidget(window);
}

// A menu item runs with the rights of whoever is logged in at the node at the click: the
// engineer's menu, built while he was logged in, runs nothing after his logout (refused in a
// box, the menus made anew for nobody); acknowledging all alarms needs someone logged in now.
TEST(RightsAtTheAction, LauncherMenuCommands) {
  ts::RunDir runDir;
  ts::TempDir tree;
  DemoServer server;
  std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path());
  if (problem.find("not built") != std::string::npos) GTEST_SKIP() << problem;
  ASSERT_EQ(problem, "");
  const std::string mvr = tree.path() + "/mvr", conf = tree.path() + "/conf";
  for (const std::string& d : {mvr + "/Dial", mvr + "/Dial/Dovrel", mvr + "/work"})
    mkdir(d.c_str(), 0755);
  // The launcher finds its dialog files beside its working directory.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir((mvr + "/work").c_str()), 0);
  ts::WriteFile(mvr + "/Dial/Dovrel/UserMenu.dial",
                "BUTTON NAME=Tools; FILE_DIALOG=DIALOG@Tools; X=RIGHT; END_BUT\n");
  ts::WriteFile(conf + "/System/Tools.Engineer.dial", "Rights|RightSmith;");
  ts::WriteFile(conf + "/System/Tools.Viewer.dial", "Faults|FaultLog;");
  DovrelPathsReset();
  GszAppName = "Dovrel";
  snprintf(GszServer, sizeof GszServer, "%s", DemoServer::kName);
  ASSERT_EQ(PtInit("bar_test"), 0);
  GDovrelHooks = {FakeSpawn, [](int) {}, FakeExit};
  gSpawned.clear();
  gNextPid = 500;
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  UserRecord user{};
  snprintf(user.name, sizeof user.name, "eng");
  memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
  snprintf(user.title, sizeof user.title, "Engineer");
  ASSERT_EQ(AddUserAM(&user, 200, nullptr), 1);
  ASSERT_EQ(LoginAM("eng", "", 0, &level, nullptr), 1);
  DoUserStuff();
  EXPECT_STREQ(GszDialogMenu, "Engineer");
  ASSERT_NE(DovrelShowBar(), nullptr);
  DovrelLoadMenus();
  UCMElem* tools = GUCMList;
  ASSERT_NE(tools, nullptr);
  ASSERT_NE(tools->menu, nullptr);
  PtWidget_t* item = PtCreateWidget(PtLabel, GwBar, 0, nullptr);
  auto run = [&](const char* tag) {
    PtSetResource(item, Pt_ARG_USER_DATA, tag, strlen(tag) + 1);
    HandleMenu(item);
  };
  run("_ACK_ALL_ALARMS_");
  ASSERT_EQ(gSpawned.size(), 1u);
  EXPECT_EQ(gSpawned[0].args[0], "AlarmSweep");
  // The engineer logs out (from another program): the menu still shows his items.
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  gBoxes.clear();
  unsigned timer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  PtTestClick(tools->widget);
  PtTestClick(PtWidgetChildFront(tools->menu));
  PtAppRemoveTimer(timer);
  EXPECT_EQ(gSpawned.size(), 1u) << "RightSmith not started";
  EXPECT_EQ(gBoxes.size(), 1u);
  ASSERT_TRUE(ts::WaitUntil([&] {
    PtProcessPending();
    return std::string(GszDialogMenu) == "Viewer" && tools->menu;
  }, 10000));
  run("_ACK_ALL_ALARMS_");
  EXPECT_EQ(gSpawned.size(), 1u) << "nobody logged in: no acknowledgement";
  PtDestroyWidget(GwBar);
  GwBar = nullptr;
  UCM_DeleteList();
  DovrelReset();
  EXPECT_EQ(chdir(cwd), 0);
}

// The bar shows the user in force at the node, whoever made the user and wherever the login
// was made: a user saved as RightSmith saves one (a group, no menu title) who logs in through
// the login window gets, within the bar's ticks, his name on the login button and his group's
// menus in place of the administrator's. A click on the login button while the login window
// is open keeps that window as the bar's: the start it makes only brings it to the front.
TEST(BarFollowsTheUser, ALoginMadeAnywhere) {
  ts::RunDir runDir;
  ts::TempDir tree;
  DemoServer server;
  std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path());
  if (problem.find("not built") != std::string::npos) GTEST_SKIP() << problem;
  ASSERT_EQ(problem, "");
  const std::string mvr = tree.path() + "/mvr", conf = tree.path() + "/conf";
  for (const std::string& d : {mvr + "/Dial", mvr + "/Dial/Dovrel", mvr + "/work"})
    mkdir(d.c_str(), 0755);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir((mvr + "/work").c_str()), 0);
  ts::WriteFile(mvr + "/Dial/Dovrel/UserMenu.dial",
                "BUTTON NAME=_ACCESS_; END_BUT\n"
                "BUTTON NAME=Tools; FILE_DIALOG=DIALOG@Tools; END_BUT\n");
  ts::WriteFile(conf + "/System/Tools.SuperUser.dial", "Rights|RightSmith;");
  ts::WriteFile(conf + "/System/Tools.FirstOp.dial", "Tables|DataGrid;");
  ts::WriteFile(conf + "/System/Tools.Viewer.dial", "Faults|FaultLog;");
  DovrelPathsReset();
  GszAppName = "Dovrel";
  snprintf(GszServer, sizeof GszServer, "%s", DemoServer::kName);
  ASSERT_EQ(PtInit("bar_test"), 0);
  GDovrelHooks = {FakeSpawn, [](int) {}, FakeExit};
  gSpawned.clear();
  gNextPid = 500;
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  UserRecord chief{};
  snprintf(chief.name, sizeof chief.name, "chief");
  memset(chief.nodeBits, 0xFF, sizeof chief.nodeBits);
  ASSERT_EQ(AddUserAM(&chief, kSuperUserLevel, nullptr), 1);
  UserRecord ivanov{};
  snprintf(ivanov.name, sizeof ivanov.name, "ivanov");
  snprintf(ivanov.password, sizeof ivanov.password, "iv1");
  memset(ivanov.nodeBits, 0xFF, sizeof ivanov.nodeBits);
  ASSERT_EQ(AddUserAM(&ivanov, 0x20, nullptr), 1);  // FirstOp
  ASSERT_EQ(LoginAM("chief", "", 0, &level, nullptr), 1);
  DoUserStuff();
  ASSERT_NE(DovrelShowBar(), nullptr);
  UCMElem* tools = GUCMList ? GUCMList->next : nullptr;
  ASSERT_NE(tools, nullptr);
  auto items = [&] {
    std::string all;
    if (tools->menu)
      for (PtWidget_t* w = PtWidgetFamily(tools->menu, nullptr); w; w = PtWidgetFamily(tools->menu, w))
        if (PtWidgetClass(w) == PtLabel) all += std::string(PtTestText(w)) + ";";
    return all;
  };
  auto shows = [&](const char* name, const char* menu) {
    return ts::WaitUntil([&] {
      PtProcessPending();
      return std::string(PtTestText(UCM_ReservedButtons.access)) == name && items() == menu;
    }, 10000);
  };
  ASSERT_TRUE(shows("chief", "Rights;"));
  // ivanov logs in through the login window.
  static int ended = -1;
  GAccessExit = [](int status) { ended = status; };
  PtWidget_t* login = AccessOpenWindow();
  ASSERT_NE(login, nullptr);
  PtTestType(ApGetWidgetPtr(login, "User"), "ivanov");
  PtTestType(ApGetWidgetPtr(login, "Password"), "iv1");
  PtTestClick(ApGetWidgetPtr(login, "Login"));
  EXPECT_EQ(ended, 0) << "the login window did not log ivanov in";
  PtDestroyWidget(login);
  EXPECT_TRUE(shows("ivanov", "Tables;")) << PtTestText(UCM_ReservedButtons.access) << " " << items();
  EXPECT_STREQ(GszDialogMenu, "FirstOp");
  // He logs out: the administrator, still logged in here, is in force again.
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  EXPECT_TRUE(shows("chief", "Rights;"));

  // The login window open (a real child): another click starts Access to bring it to the
  // front (Access itself opens no second window); the open one stays the bar's.
  char name[] = "Access";
  char* argv[] = {name, nullptr};
  const int open = nAccessPid = spawnvp(P_NOWAIT, ts::BinPath("dovrel_stub").c_str(), argv);
  ASSERT_GT(nAccessPid, 0);
  gSpawned.clear();
  PtTestClick(UCM_ReservedButtons.access);
  ASSERT_EQ(gSpawned.size(), 1u) << "the open login window not brought forward";
  EXPECT_EQ(gSpawned[0].args[0], "Access");
  EXPECT_EQ(nAccessPid, open);
  proc_signal(nAccessPid, SIGTERM);
  int code = 0;
  EXPECT_EQ(proc_reap(nAccessPid, &code, true), nAccessPid);
  gSpawned.clear();
  PtTestClick(UCM_ReservedButtons.access);
  ASSERT_EQ(gSpawned.size(), 1u) << "the window closed: a click opens it";
  EXPECT_EQ(gSpawned[0].args[0], "Access");
  EXPECT_NE(nAccessPid, open);
  PtDestroyWidget(GwBar);
  GwBar = nullptr;
  UCM_DeleteList();
  DovrelReset();
  EXPECT_EQ(chdir(cwd), 0);
}

}  // namespace
