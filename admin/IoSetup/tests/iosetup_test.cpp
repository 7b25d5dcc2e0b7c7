// IoSetup on the demo plant's server: the slot list, the edit dialog of a free slot, the
// program chosen from the I/O server directory, the question on leaving and the settings.
#include <gtest/gtest.h>
#include <dirent.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "admin/IoSetup/iosetup.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/iosmgr.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/deepdir.h"
#include "platform/testsupport/shownwhole.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/smallscreen.h"
#include "platform/testsupport/xdisplay.h"
#include "suite/dvllist.h"
#include "demo/testing/demo_server.h"
#include "demo/testing/other_server.h"
#include "demo/testing/users.h"

namespace {

namespace ts = dovrel::test;

// Children of this process that ended and were not collected.
int ZombieChildren() {
  int zombies = 0;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      std::string stat = ts::ReadFile(std::string("/proc/") + e->d_name + "/stat");
      size_t close = stat.rfind(')');
      if (close == std::string::npos || close + 4 > stat.size()) continue;
      char state = stat[close + 2];
      int ppid = std::atoi(stat.c_str() + close + 4);
      zombies += state == 'Z' && ppid == getpid();
    }
    closedir(d);
  }
  return zombies;
}

struct Exited {
  int status;
};

// What the operator does: answers boxes with the button of that place, works the edit dialog
// with its script when it comes up, chooses a menu item by text.
struct Operator {
  std::vector<std::string> boxes;
  int button = 1;  // the button answering a box (1..3); 0 Escape, -1 the box's close
  std::function<void(PtWidget_t*)> dialog;
  bool dialog_seen = false;
  int dialogs = 0;
  const char* item = nullptr;
};
Operator gOp;

int Act(void*, unsigned) {
  if (PtWidget_t* message = PtTestFind(nullptr, "message")) {
    PtWidget_t* window = PtGetWindow(message);
    if (std::string(PtGetString(window, Pt_ARG_WINDOW_TITLE)) != "\1") {
      gOp.boxes.push_back(PtTestText(message));
      PtSetResource(window, Pt_ARG_WINDOW_TITLE, "\1", 0);
      if (gOp.button == 0) PtTestKey(window, Pk_Escape, 0);
      else if (gOp.button < 0) PtTestWindowClose(window);
      else if (PtWidget_t* b = PtTestFind(window, ("btn" + std::to_string(gOp.button)).c_str())) PtTestClick(b);
      else PtTestClick(PtTestFind(window, "btn1"));  // a box without that button
      return Pt_CONTINUE;
    }
  }
  if (PtWidget_t* dialog = PtTestFind(nullptr, "ServerDetails")) {
    // Each dialog that comes up once (one that comes back is a new one).
    if (std::string(PtGetString(dialog, Pt_ARG_WINDOW_TITLE)) != "\2" &&
        PtTestIsVisible(dialog)) {
      PtSetResource(dialog, Pt_ARG_WINDOW_TITLE, "\2", 0);
      gOp.dialog_seen = true;
      ++gOp.dialogs;
      if (gOp.dialog) gOp.dialog(dialog);
      return Pt_CONTINUE;
    }
  }
  if (PtWidget_t* base = PtTestFind(nullptr, "base")) {
    for (PtWidget_t* m = PtWidgetFamily(base, nullptr); m; m = PtWidgetFamily(base, m)) {
      if (PtWidgetClass(m) != PtMenu || !PtMenuIsUp(m)) continue;
      for (PtWidget_t* i = PtWidgetFamily(m, nullptr); i; i = PtWidgetFamily(m, i))
        if (PtWidgetClass(i) == PtLabel && gOp.item && std::string(PtTestText(i)) == gOp.item) {
          PtTestClick(i);
          return Pt_CONTINUE;
        }
      PtTestKey(m, Pk_Escape, 0);
    }
  }
  return Pt_CONTINUE;
}

std::string Utf8Msg(int number) {
  char utf8[512];
  cp866_to_unc(GetMsg(number, nullptr), utf8, sizeof utf8);
  return utf8;
}

class Setup : public ::testing::Test {
 protected:
  // The program ends by exit(), thrown through the toolkit here: see LeaksNotChecked.
  ts::LeaksNotChecked leaks_;
  void SetUp() override {
    std::string problem = server_.Start(DOVREL_SOURCE_DIR, tree_.path());
    if (problem.find("not built") != std::string::npos) GTEST_SKIP() << problem;
    ASSERT_EQ(problem, "");
    // The slot menus are found from the working directory as ../Dial/IoSetup/.
    mvr_ = tree_.path() + "/mvr";
    mkdir((mvr_ + "/work").c_str(), 0777);
    mkdir((mvr_ + "/IOServers").c_str(), 0777);
    ASSERT_EQ(symlink(DOVREL_SOURCE_DIR "/demo/install/Dial", (mvr_ + "/Dial").c_str()), 0);
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir((mvr_ + "/work").c_str()), 0);
    ASSERT_EQ(PtInit("iosetup_test"), 0);
    GIoSetupExit = [](int status) { throw Exited{status}; };
    gOp = Operator{};
    timer_ = PtAppAddTimer(30, 30, Act, nullptr);
  }
  void TearDown() override {
    PtAppRemoveTimer(timer_);
    if (window_) PtDestroyWidget(window_);
    if (cwd_[0]) EXPECT_EQ(chdir(cwd_), 0);
  }
  void Open() {
    window_ = IoSetupOpenWindow();
    ASSERT_NE(window_, nullptr);
  }
  // The cells of slot n (1-based) as the list holds them.
  const DvlListCell* Cells(int slot) {
    PtGenListItem_t* item = PtGenListFirstItem(ApGetWidgetPtr(window_, "IOSList"));
    for (int i = 1; item && i < slot; ++i) item = item->next;
    return item ? reinterpret_cast<DvlListItem*>(item)->cells : nullptr;
  }
  std::string Cell(int slot, int c) {
    const DvlListCell* cells = Cells(slot);
    return cells && cells[c].text ? cells[c].text : "";
  }
  // The slot's row clicked in the list, as the user chooses a slot.
  void Choose(int slot) { PtTestSelectClicks(ApGetWidgetPtr(window_, "IOSList"), slot, 1); }
  void AddProgram(const std::string& name) {
    ASSERT_TRUE(ts::WriteFile(mvr_ + "/IOServers/" + name, "#!/bin/sh\n"));
    chmod((mvr_ + "/IOServers/" + name).c_str(), 0755);
  }
  // Leaving through the Exit button: the exit status.
  int Leave() {
    try {
      PtTestClick(ApGetWidgetPtr(window_, "bExit"));
    } catch (const Exited& e) {
      return e.status;
    }
    return -1000;
  }

  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  std::string mvr_;
  char cwd_[4096] = "";
  unsigned timer_ = 0;
  PtWidget_t* window_ = nullptr;
};

TEST_F(Setup, SlotListAndAFreeSlotEdited) {
  Open();
  // The demo's slot 1 and free slots.
  EXPECT_EQ(Cell(1, 0), "01");
  EXPECT_EQ(Cell(1, 1), "IOSim       ");
  const DvlListCell* one = Cells(1);
  ASSERT_NE(one, nullptr);
  IOSConfigRecord* r1 = GetIOSData(nullptr, 1);
  ASSERT_NE(r1, nullptr);
  EXPECT_EQ(Cell(1, 3), Utf8Msg(r1->run ? 30381 : 30382));
  // Green and red darkened, keeping their hue, until they read (4.5:1) on the list's white
  // (pure green reads 1.4:1 on it).
  EXPECT_EQ(one[3].color, r1->run ? 0x007F00 : 0xDF0000);
  const long fill = PtGetLong(ApGetWidgetPtr(window_, "IOSList"), Pt_ARG_FILL_COLOR);
  EXPECT_GE(DvlContrast(one[3].color, int32_t(fill)), 4.5) << std::hex << fill;
  EXPECT_EQ(Cell(2, 0), "02");
  EXPECT_EQ(Cell(2, 1), "");
  EXPECT_EQ(Cell(255, 0), "255");

  // A free slot: the dialog at once with "-i 7"; Apply without a program leaves it free.
  std::string shownArgs;
  gOp.dialog = [&](PtWidget_t* d) {
    shownArgs = PtTestText(ApGetWidgetPtr(d, "IOSCMD"));
    PtTestClick(ApGetWidgetPtr(d, "Apply"));
  };
  Choose(7);
  EXPECT_TRUE(gOp.dialog_seen);
  EXPECT_EQ(shownArgs, "-i 7");
  EXPECT_EQ(GbDialog, -1);
  EXPECT_EQ(GetIOSData(nullptr, 7), nullptr);

  // A program chosen, a description typed: applied with the run flag cleared.
  AddProgram("TestIOS");
  AddProgram("ThirteenChIOS");
  gOp = Operator{};
  gOp.dialog = [&](PtWidget_t* d) {
    PtWidget_t* sel = ApGetWidgetPtr(d, "IOSSEL");
    PtTestSelectClicks(sel, 2, 1);  // 13 characters: refused
    PtTestSelectClicks(sel, 1, 1);
    PtTestType(ApGetWidgetPtr(d, "IOSDESC"), "Котельная");
    PtTestClick(ApGetWidgetPtr(d, "Apply"));
  };
  Choose(7);
  ASSERT_EQ(gOp.boxes.size(), 1u);
  EXPECT_NE(gOp.boxes[0].find("ThirteenChIOS"), std::string::npos) << gOp.boxes[0];
  EXPECT_NE(gOp.boxes[0].find("12"), std::string::npos) << gOp.boxes[0];
  IOSConfigRecord* r7 = GetIOSData(nullptr, 7);
  ASSERT_NE(r7, nullptr);
  EXPECT_STREQ(r7->program, "TestIOS");
  EXPECT_STREQ(r7->arguments, "-i 7");
  EXPECT_EQ(r7->run, 0);
  char cp866[64];
  unc_to_cp866("Котельная", cp866, sizeof cp866);
  EXPECT_STREQ(r7->description, cp866);
  EXPECT_EQ(Cell(7, 1), "TestIOS     ");
  EXPECT_EQ(Cell(7, 3), Utf8Msg(30382));

  // The dialog closed through its frame: cancelled, nothing sent.
  gOp = Operator{};
  gOp.dialog = [](PtWidget_t* d) { PtTestWindowClose(d); };
  Choose(9);
  EXPECT_TRUE(gOp.dialog_seen);
  EXPECT_EQ(GbDialog, -1);
  EXPECT_EQ(GetIOSData(nullptr, 9), nullptr);

  // Leaving after a change asks 30380; Yes has the server save its table.
  std::string file = tree_.path() + "/conf/Database/IOSMgr.dat";
  EXPECT_EQ(ts::ReadFile(file).find("TestIOS"), std::string::npos);
  gOp = Operator{};
  EXPECT_EQ(Leave(), 0);
  ASSERT_EQ(gOp.boxes.size(), 1u);
  EXPECT_EQ(gOp.boxes[0], Utf8Msg(30380));
  EXPECT_NE(ts::ReadFile(file).find("TestIOS"), std::string::npos);
}

// While a slot's dialog is up the slot list and the server box take nothing: another slot chosen
// meanwhile opened a second dialog over the first, and the first then sent the second's entry
// under its own slot.
TEST_F(Setup, TheListWaitsForTheSlotDialog) {
  Open();
  AddProgram("TestIOS");
  bool blocked = false;
  gOp.dialog = [&](PtWidget_t* d) {
    PtWidget_t* list = ApGetWidgetPtr(window_, "IOSList");
    blocked = PtWidgetIsBlocked(list) && PtWidgetIsBlocked(ApGetWidgetPtr(window_, "CbxServer"));
    if (blocked) Choose(9);  // taken by nothing
    PtTestSelectClicks(ApGetWidgetPtr(d, "IOSSEL"), 1, 1);
    PtTestClick(ApGetWidgetPtr(d, "Apply"));
  };
  Choose(7);
  EXPECT_TRUE(blocked);
  EXPECT_EQ(gOp.dialogs, 1);
  ASSERT_NE(GetIOSData(nullptr, 7), nullptr);
  EXPECT_STREQ(GetIOSData(nullptr, 7)->program, "TestIOS");
  EXPECT_EQ(GetIOSData(nullptr, 9), nullptr);
  EXPECT_FALSE(PtWidgetIsBlocked(ApGetWidgetPtr(window_, "IOSList")));  // free again after
}

// The table changed on one server, then another server chosen: its save is asked for the server
// left (Cancel stays there, nothing saved; Yes saves it there, then the other is shown). The
// question then belongs to the server chosen: leaving asks nothing.
TEST_F(Setup, AChangedTableIsSavedOnTheServerLeft) {
  OtherServer other;
  ASSERT_EQ(other.Start(DOVREL_SOURCE_DIR, "group G\nN X value=1\n"), "");
  Open();
  AddProgram("TestIOS");
  gOp.dialog = [](PtWidget_t* d) {
    PtTestSelectClicks(ApGetWidgetPtr(d, "IOSSEL"), 1, 1);
    PtTestClick(ApGetWidgetPtr(d, "Apply"));
  };
  Choose(7);
  ASSERT_TRUE(gOp.dialog_seen);
  ASSERT_NE(GetIOSData(nullptr, 7), nullptr);
  const std::string file = tree_.path() + "/conf/Database/IOSMgr.dat";
  PtWidget_t* box = ApGetWidgetPtr(window_, "CbxServer");
  const int pos = PtListItemPos(box, OtherServer::kName);
  ASSERT_GT(pos, 0);
  for (int button : {3, 1}) {
    SCOPED_TRACE(button);
    gOp = Operator{};
    gOp.button = button;
    PtTestSelect(box, pos);
    ASSERT_EQ(gOp.boxes.size(), 1u);
    EXPECT_EQ(gOp.boxes[0], Utf8Msg(30380));
    EXPECT_STREQ(GszServer, button == 1 ? OtherServer::kName : DemoServer::kName);
    EXPECT_STREQ(PtGetString(box, Pt_ARG_TEXT_STRING), GszServer);
    const bool saved = ts::WaitUntil(
        [&] { return ts::ReadFile(file).find("TestIOS") != std::string::npos; },
        button == 1 ? 5000 : 0);
    EXPECT_EQ(saved, button == 1);
  }
  gOp = Operator{};
  EXPECT_EQ(Leave(), 0);
  EXPECT_TRUE(gOp.boxes.empty());
}

// A free slot's dialog opened from the list, a program chosen and every field typed (at the
// fields' longest, shortest and in between), applied with its button: the slot's dialog opened
// again from its menu shows what was typed. Opened and applied unchanged, the server's record
// keeps every byte.
TEST_F(Setup, EveryFieldTypedIsSavedAndOpensAgainTheSame) {
  Open();
  AddProgram("TestIOS");
  PtWidget_t* list = ApGetWidgetPtr(window_, "IOSList");
  int slot = 10;
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    ++slot;
    std::vector<PtTestField> typed;
    std::string unraised;
    gOp = Operator{};
    gOp.dialog = [&](PtWidget_t* d) {
      unraised = PtTestJoin(PtTestUnraisedCallbacks(d));
      // The program is chosen from the directory's files, not typed.
      PtWidget_t* sel = ApGetWidgetPtr(d, "IOSSEL");
      PtTestSelectClicks(sel, 1, 1);
      PtTestFillOptions options;
      options.choice = choice;
      options.edit_in_middle = pass.edit_in_middle;
      options.skip = [sel](PtWidget_t* w) { return w == sel; };
      typed = PtTestFillFields(d, options);
      PtTestClick(ApGetWidgetPtr(d, "Apply"));
    };
    PtTestSelectClicks(list, slot, 1);
    ASSERT_TRUE(gOp.dialog_seen);
    EXPECT_EQ(unraised, "");
    EXPECT_EQ(typed.size(), 2u);
    EXPECT_TRUE(gOp.boxes.empty()) << PtTestJoin(gOp.boxes);
    IOSConfigRecord* saved = GetIOSData(nullptr, slot);
    ASSERT_NE(saved, nullptr);
    EXPECT_STREQ(saved->program, "TestIOS");
    const std::string bytes(reinterpret_cast<const char*>(saved), sizeof *saved);
    std::vector<std::string> wrong;
    gOp = Operator{};
    gOp.item = "Изменить";
    gOp.dialog = [&](PtWidget_t* d) {
      wrong = PtTestCompareFields(d, typed);
      PtTestClick(ApGetWidgetPtr(d, "Apply"));
    };
    PtTestSelectClicks(list, slot, 1);
    ASSERT_TRUE(gOp.dialog_seen);
    EXPECT_TRUE(wrong.empty()) << PtTestJoin(wrong);
    saved = GetIOSData(nullptr, slot);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(PtTestBytesDifference(bytes, std::string(reinterpret_cast<const char*>(saved),
                                                       sizeof *saved)), "");
  }
}

// A slot's entry opened with "Изменить", every field changed and another program chosen, then
// the dialog left by Cancel, Escape or its frame's close: the server's entry keeps every byte,
// nothing is asked, and the dialog opened again shows what it showed.
TEST_F(Setup, EveryFieldChangedAndLeftUnappliedKeepsTheEntry) {
  Open();
  AddProgram("TestIOS");
  AddProgram("OtherIOS");
  PtWidget_t* list = ApGetWidgetPtr(window_, "IOSList");
  const int slot = 12;
  gOp = Operator{};
  gOp.dialog = [&](PtWidget_t* d) {
    PtTestSelectClicks(ApGetWidgetPtr(d, "IOSSEL"), 1, 1);
    PtTestFillOptions options;
    options.choice = PtTestMinimum;
    options.skip = [d](PtWidget_t* w) { return w == ApGetWidgetPtr(d, "IOSSEL"); };
    PtTestFillFields(d, options);
    PtTestClick(ApGetWidgetPtr(d, "Apply"));
  };
  PtTestSelectClicks(list, slot, 1);
  ASSERT_TRUE(gOp.dialog_seen);
  IOSConfigRecord* saved = GetIOSData(nullptr, slot);
  ASSERT_NE(saved, nullptr);
  const std::string bytes(reinterpret_cast<const char*>(saved), sizeof *saved);
  for (PtTestLeaving how : PtTestLeavings) {
    SCOPED_TRACE(PtTestLeavingName(how));
    std::vector<PtTestField> shown;
    int left = 1;
    gOp = Operator{};
    gOp.item = "Изменить";
    gOp.dialog = [&](PtWidget_t* d) {
      shown = PtTestReadFields(d);
      PtTestSelectClicks(ApGetWidgetPtr(d, "IOSSEL"), 2, 1);
      PtTestFillOptions options;
      options.skip = [d](PtWidget_t* w) { return w == ApGetWidgetPtr(d, "IOSSEL"); };
      PtTestFillFields(d, options);
      left = PtTestLeaveUnsaved(d, how);
    };
    PtTestSelectClicks(list, slot, 1);
    ASSERT_TRUE(gOp.dialog_seen);
    EXPECT_EQ(left, 0);
    EXPECT_TRUE(gOp.boxes.empty()) << PtTestJoin(gOp.boxes);
    saved = GetIOSData(nullptr, slot);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(PtTestBytesDifference(bytes, std::string(reinterpret_cast<const char*>(saved),
                                                       sizeof *saved)), "");
    std::vector<std::string> wrong;
    gOp = Operator{};
    gOp.item = "Изменить";
    gOp.dialog = [&](PtWidget_t* d) {
      wrong = PtTestCompareFields(d, shown);
      PtTestClick(ApGetWidgetPtr(d, "Cancel"));
    };
    PtTestSelectClicks(list, slot, 1);
    ASSERT_TRUE(gOp.dialog_seen);
    EXPECT_EQ(PtTestJoin(wrong), "");
  }
}

// An argument or description typed with a character that has no CP866 code, or a program file
// whose name has one, is refused in a box; the field keeps what it held and nothing of it is
// stored ("—" came back as other letters).
TEST_F(Setup, ACharacterWithoutACodeIsRefused) {
  Open();
  AddProgram("Насос—IOS");
  AddProgram("TestIOS");
  std::string cmd, desc, name;
  gOp.dialog = [&](PtWidget_t* d) {
    PtWidget_t* sel = ApGetWidgetPtr(d, "IOSSEL");
    PtTestSelectClicks(sel, 2, 1);  // TestIOS
    PtTestSelectClicks(sel, 1, 1);  // refused
    name = PtTestText(ApGetWidgetPtr(d, "IOSNAME"));
    for (const char* field : {"IOSCMD", "IOSDESC"}) {
      PtWidget_t* w = ApGetWidgetPtr(d, field);
      PtTestClick(w);
      PtTestKey(w, 'a', Pk_KM_Ctrl);
      PtTestType(w, "Пар—1");
    }
    cmd = PtTestText(ApGetWidgetPtr(d, "IOSCMD"));
    desc = PtTestText(ApGetWidgetPtr(d, "IOSDESC"));
    PtTestClick(ApGetWidgetPtr(d, "Apply"));
  };
  PtTestSelectClicks(ApGetWidgetPtr(window_, "IOSList"), 7, 1);
  ASSERT_TRUE(gOp.dialog_seen);
  ASSERT_EQ(gOp.boxes.size(), 3u);
  for (const std::string& box : gOp.boxes) EXPECT_EQ(box, Utf8Msg(29580));
  EXPECT_EQ(name, "TestIOS");
  EXPECT_EQ(cmd, "Пар1");
  EXPECT_EQ(desc, "Пар1");
  IOSConfigRecord* r7 = GetIOSData(nullptr, 7);
  ASSERT_NE(r7, nullptr);
  EXPECT_STREQ(r7->program, "TestIOS");
  EXPECT_EQ(std::string(r7->arguments), Utf8ToCp866("Пар1"));
  EXPECT_EQ(std::string(r7->description), Utf8ToCp866("Пар1"));
}

TEST_F(Setup, SlotMenusAndLeavingAfterViewing) {
  // The used slot's menu: stop or start, then delete.
  IOSConfigRecord r{};
  r.id = 4;
  std::strcpy(r.program, "IOSim");
  ASSERT_EQ(WriteIOServerInfo(4, &r, nullptr), 1);
  r.id = 6;
  ASSERT_EQ(WriteIOServerInfo(6, &r, nullptr), 1);
  Open();
  gOp.item = "Удалить";
  Choose(4);
  EXPECT_EQ(GetIOSData(nullptr, 4), nullptr);
  EXPECT_EQ(Cell(4, 1), "");
  // A program name leaving the I/O server directory: its help page and parameter tool are
  // refused with 30264. No file the chooser lists has such a name, and the server keeps none:
  // the entry is put in place of the chosen one, and the dialog's buttons clicked.
  gOp = Operator{};
  gOp.dialog = [](PtWidget_t* d) {
    std::strcpy(GstTempRec.program, "../IOSim");
    PtTestClick(ApGetWidgetPtr(d, "IOSHELP"));
    PtTestClick(ApGetWidgetPtr(d, "IOSPARAM"));
    PtTestClick(ApGetWidgetPtr(d, "Cancel"));
  };
  Choose(5);
  ASSERT_TRUE(gOp.dialog_seen);
  ASSERT_EQ(gOp.boxes.size(), 2u);
  EXPECT_NE(gOp.boxes[0].find("IOSim.html"), std::string::npos);
  EXPECT_NE(gOp.boxes[1].find("IOSim_cfg"), std::string::npos);
  EXPECT_EQ(GetIOSData(nullptr, 5), nullptr);
  // The parameter tool is started for the slot from its dialog's button and collected when it
  // ends: no zombie stays.
  ASSERT_TRUE(ts::WriteFile(mvr_ + "/IOServers/IOSim_cfg",
                            "#!/bin/sh\necho \"$@\" > " + tree_.path() + "/tool.ran\n"));
  chmod((mvr_ + "/IOServers/IOSim_cfg").c_str(), 0755);
  gOp = Operator{};
  gOp.item = "Изменить";
  gOp.dialog = [](PtWidget_t* d) {
    PtTestClick(ApGetWidgetPtr(d, "IOSPARAM"));
    PtTestClick(ApGetWidgetPtr(d, "Cancel"));
  };
  Choose(6);
  ASSERT_TRUE(gOp.dialog_seen);
  EXPECT_TRUE(gOp.boxes.empty()) << PtTestJoin(gOp.boxes);
  EXPECT_TRUE(ts::WaitUntil([&] { return ts::ReadFile(tree_.path() + "/tool.ran") == "-i 6\n"; },
                            10000));
  EXPECT_TRUE(ts::WaitUntil([&] {
    PtTestWait(100);
    return ZombieChildren() == 0;
  }, 10000));
  EXPECT_EQ(IoSetupToolsRunning(), 0);
  // Viewing only: no question (GbDataChanged was set by the delete, so a fresh window).
  PtDestroyWidget(window_);
  window_ = nullptr;
  Open();
  gOp = Operator{};
  EXPECT_EQ(Leave(), 0);
  EXPECT_TRUE(gOp.boxes.empty());
}

// Changes sent to the server and not saved to its disk are asked about before the server is
// left: another server chosen, the Exit button, the window's close. Cancel, Escape and the
// box's close stay with the server, still changed; "no" goes on and asks nothing more.
TEST_F(Setup, UnsavedChangesAreAskedAboutBeforeTheServerIsLeft) {
  OtherServer other;
  ASSERT_EQ(other.Start(DOVREL_SOURCE_DIR, "group G\nN X value=1\n"), "");
  IOSConfigRecord r{};
  r.id = 4;
  std::strcpy(r.program, "IOSim");
  ASSERT_EQ(WriteIOServerInfo(4, &r, nullptr), 1);
  Open();
  gOp.item = "Удалить";
  Choose(4);
  ASSERT_EQ(GbDataChanged, 1);
  PtWidget_t* servers = ApGetWidgetPtr(window_, "CbxServer");
  const int pos = PtListItemPos(servers, OtherServer::kName);
  ASSERT_GT(pos, 0);
  // The way the server is left: the exit status, or -1000 while the program stays.
  auto leave = [&](const std::string& way) {
    try {
      if (way == "server") PtTestSelect(servers, pos);
      else if (way == "exit") PtTestClick(ApGetWidgetPtr(window_, "bExit"));
      else PtTestWindowClose(window_);
      PtTestWait(50);
    } catch (const Exited& e) {
      return e.status;
    }
    return -1000;
  };
  for (const char* way : {"server", "exit", "close"}) {
    for (int button : {3, 0, -1}) {
      SCOPED_TRACE(std::string(way) + " " + std::to_string(button));
      gOp = Operator{};
      gOp.button = button;
      EXPECT_EQ(leave(way), -1000);
      ASSERT_EQ(gOp.boxes.size(), 1u) << PtTestJoin(gOp.boxes);
      EXPECT_EQ(GbDataChanged, 1);
      EXPECT_TRUE(PtTestIsVisible(window_));
      EXPECT_STREQ(PtTestText(servers), "DEMO");
    }
  }
  gOp = Operator{};
  gOp.button = 2;
  EXPECT_EQ(leave("server"), -1000);
  EXPECT_EQ(gOp.boxes.size(), 1u);
  EXPECT_EQ(GbDataChanged, 0);
  gOp = Operator{};
  EXPECT_EQ(leave("exit"), 0);
  EXPECT_TRUE(gOp.boxes.empty()) << PtTestJoin(gOp.boxes);
}

// Another server's name typed into the server box with Enter, the question put away with
// Cancel: asked once, the box shows the server in force and the changes stay. The server in
// force typed again asks nothing and changes nothing.
TEST_F(Setup, AServerTypedAndCancelledIsAskedOnce) {
  OtherServer other;
  ASSERT_EQ(other.Start(DOVREL_SOURCE_DIR, "group G\nN X value=1\n"), "");
  IOSConfigRecord r{};
  r.id = 4;
  std::strcpy(r.program, "IOSim");
  ASSERT_EQ(WriteIOServerInfo(4, &r, nullptr), 1);
  Open();
  gOp.item = "Удалить";
  Choose(4);
  ASSERT_EQ(GbDataChanged, 1);
  PtWidget_t* box = ApGetWidgetPtr(window_, "CbxServer");
  for (const char* typed : {OtherServer::kName, DemoServer::kName}) {
    SCOPED_TRACE(typed);
    gOp = Operator{};
    gOp.button = 3;
    PtTestClick(box);
    PtTestKey(box, 'a', Pk_KM_Ctrl);
    PtTestType(box, typed);
    PtTestKey(box, Pk_Return, 0);
    PtTestKey(box, Pk_Tab, 0);
    PtTestWait(300);
    EXPECT_EQ(gOp.boxes.size(), typed == OtherServer::kName ? 1u : 0u) << PtTestJoin(gOp.boxes);
    EXPECT_STREQ(GszServer, DemoServer::kName);
    EXPECT_STREQ(PtTestText(box), DemoServer::kName);
    EXPECT_EQ(GbDataChanged, 1);
  }
  gOp = Operator{};
  gOp.button = 2;
  EXPECT_EQ(Leave(), 0);
  EXPECT_EQ(gOp.boxes.size(), 1u) << PtTestJoin(gOp.boxes);
}

// An entry's dialog edited in the middle (a Russian letter typed between two others, a paste
// into the middle): put away with Cancel, Escape or its close it changes nothing the server
// holds, byte for byte, and marks nothing; applied, what is stored is what was shown.
TEST_F(Setup, AnEntryEditedInTheMiddleIsStoredAsShownOrNotAtAll) {
  IOSConfigRecord r{};
  r.id = 4;
  std::strcpy(r.program, "IOSim");
  std::strcpy(r.arguments, "-i 4");
  unc_to_cp866("Насос", r.description, sizeof r.description);
  ASSERT_EQ(WriteIOServerInfo(4, &r, nullptr), 1);
  Open();
  auto held = [] {
    IOSConfigRecord* now = GetIOSData(nullptr, 4);
    return now ? std::string(reinterpret_cast<const char*>(now), sizeof *now) : std::string();
  };
  const std::string before = held();
  ASSERT_FALSE(before.empty());
  static std::string shownArgs, shownDesc;
  for (const char* way : {"Cancel", "Escape", "close", "Apply"}) {
    SCOPED_TRACE(way);
    static std::string how;
    how = way;
    gOp = Operator{};
    gOp.item = "Изменить";
    gOp.dialog = [](PtWidget_t* d) {
      PtWidget_t* desc = ApGetWidgetPtr(d, "IOSDESC");
      PtSetResource(desc, Pt_ARG_CURSOR_POSITION, 2L, 0);
      PtTestType(desc, "ж");
      PtWidget_t* args = ApGetWidgetPtr(d, "IOSCMD");
      PtSetResource(args, Pt_ARG_CURSOR_POSITION, 2L, 0);
      PtTestPaste(args, "Ф7 ");
      shownArgs = PtGetString(args, Pt_ARG_TEXT_STRING);
      shownDesc = PtGetString(desc, Pt_ARG_TEXT_STRING);
      if (how == "Escape") {
        PtTestKey(d, Pk_Escape, 0);
        // Not taken: told by the test, the dialog cancelled so that it ends.
        if (GbDialog == 0) {
          ADD_FAILURE() << "Escape left the dialog open";
          PtTestClick(ApGetWidgetPtr(d, "Cancel"));
        }
      } else if (how == "close") PtTestWindowClose(d);
      else PtTestClick(ApGetWidgetPtr(d, how.c_str()));
    };
    Choose(4);
    ASSERT_TRUE(gOp.dialog_seen);
    EXPECT_FALSE(PtTestFind(nullptr, "ServerDetails")) << "the dialog stays";
    EXPECT_TRUE(gOp.boxes.empty()) << PtTestJoin(gOp.boxes);
    if (how != "Apply") {
      EXPECT_EQ(PtTestBytesDifference(before, held()), "");
      EXPECT_EQ(GbDataChanged, 0);
    }
  }
  EXPECT_EQ(shownDesc, "Наж" "сос");
  EXPECT_EQ(shownArgs, "-iФ7  4");
  IOSConfigRecord* now = GetIOSData(nullptr, 4);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(Cp866ToUtf8(now->description), shownDesc);
  EXPECT_EQ(Cp866ToUtf8(now->arguments), shownArgs);
  EXPECT_EQ(GbDataChanged, 1);
}

// An entry's dialog with its description typed and Enter pressed there is applied, as Apply
// does: what is stored is what was shown. Enter did nothing.
TEST_F(Setup, EnterAppliesAnEntrysDialog) {
  IOSConfigRecord r{};
  r.id = 4;
  std::strcpy(r.program, "IOSim");
  std::strcpy(r.description, "Pump");
  ASSERT_EQ(WriteIOServerInfo(4, &r, nullptr), 1);
  Open();
  gOp = Operator{};
  gOp.item = "Изменить";
  gOp.dialog = [](PtWidget_t* d) {
    PtWidget_t* desc = ApGetWidgetPtr(d, "IOSDESC");
    PtTestClick(desc);
    PtTestKey(desc, Pk_End, 0);
    PtTestType(desc, " 2");
    PtTestKey(desc, Pk_Return, 0);
    // Not taken: told by the test, the dialog cancelled so that it ends.
    if (GbDialog == 0) {
      ADD_FAILURE() << "Enter left the dialog open";
      PtTestClick(ApGetWidgetPtr(d, "Cancel"));
    }
  };
  Choose(4);
  ASSERT_TRUE(gOp.dialog_seen);
  EXPECT_FALSE(PtTestFind(nullptr, "ServerDetails")) << "the dialog stays";
  EXPECT_TRUE(gOp.boxes.empty()) << PtTestJoin(gOp.boxes);
  IOSConfigRecord* now = GetIOSData(nullptr, 4);
  ASSERT_NE(now, nullptr);
  EXPECT_STREQ(now->description, "Pump 2");
  EXPECT_EQ(GbDataChanged, 1);
}

// A slot whose argument string and description are longer than the dialog's fields take (the
// record holds more) is edited without losing their ends: a typo at the end mended is the
// whole text mended.
TEST_F(Setup, LongArgumentsAndDescriptionAreEditedWhole) {
  IOSConfigRecord r{};
  r.id = 4;
  std::strcpy(r.program, "IOSim");
  std::string arguments = "-i 4", description = "Насосная станция";
  while (arguments.size() < 120) arguments += " -p" + std::to_string(arguments.size());
  while (description.size() < 60 * 2) description += " насос";
  std::snprintf(r.arguments, sizeof r.arguments, "%s", (arguments + "Z").c_str());
  unc_to_cp866((description + "Z").c_str(), r.description, sizeof r.description);
  ASSERT_GT(std::strlen(r.arguments), size_t(kIOSArgsField));
  ASSERT_GT(std::strlen(r.description), size_t(kIOSDescField));
  ASSERT_EQ(WriteIOServerInfo(4, &r, nullptr), 1);
  Open();
  gOp.item = "Изменить";
  gOp.dialog = [](PtWidget_t* d) {
    for (const char* field : {"IOSCMD", "IOSDESC"}) {
      PtWidget_t* w = ApGetWidgetPtr(d, field);
      PtSetResource(w, Pt_ARG_CURSOR_POSITION, 1000L, 0);
      PtTestKey(w, Pk_BackSpace, 0);
      PtTestType(w, "!");
    }
    PtTestClick(ApGetWidgetPtr(d, "Apply"));
  };
  Choose(4);
  ASSERT_TRUE(gOp.dialog_seen);
  IOSConfigRecord* r4 = GetIOSData(nullptr, 4);
  ASSERT_NE(r4, nullptr);
  EXPECT_EQ(std::string(r4->arguments), arguments + "!");
  char cp866[256];
  unc_to_cp866((description + "!").c_str(), cp866, sizeof cp866);
  EXPECT_STREQ(r4->description, cp866);
}

// ';' and '|' in a description would split the I/O server menu that shows it: each is refused
// in words (30389), the description keeps what it had, and the rest typed is taken.
TEST_F(Setup, MenuSeparatorsInADescriptionAreRefused) {
  IOSConfigRecord r{};
  r.id = 4;
  std::strcpy(r.program, "IOSim");
  std::strcpy(r.description, "A");
  ASSERT_EQ(WriteIOServerInfo(4, &r, nullptr), 1);
  Open();
  gOp.item = "Изменить";
  std::string desc;
  gOp.dialog = [&](PtWidget_t* d) {
    PtWidget_t* w = ApGetWidgetPtr(d, "IOSDESC");
    PtSetResource(w, Pt_ARG_CURSOR_POSITION, 1000L, 0);
    PtTestType(w, "Б;В|Г");
    desc = PtTestText(w);
    PtTestClick(ApGetWidgetPtr(d, "Apply"));
  };
  Choose(4);
  ASSERT_TRUE(gOp.dialog_seen);
  ASSERT_EQ(gOp.boxes.size(), 2u);
  for (const std::string& box : gOp.boxes) EXPECT_EQ(box, Utf8Msg(30389));
  EXPECT_EQ(desc, "AБВГ");
  IOSConfigRecord* r4 = GetIOSData(nullptr, 4);
  ASSERT_NE(r4, nullptr);
  EXPECT_EQ(std::string(r4->description), Utf8ToCp866("AБВГ"));
}

// A record the server refuses (a program outside the I/O server directory) is told; the dialog
// comes back with the entry for correction, and the list never shows it as saved.
TEST_F(Setup, ARefusedEntryIsToldAndKeptForCorrection) {
  Open();
  std::string kept, listed;
  gOp.dialog = [&](PtWidget_t* d) {
    if (gOp.dialogs == 1) {
      std::strcpy(GstTempRec.program, "/bin/sh");
      PtTestType(ApGetWidgetPtr(d, "IOSDESC"), "Насосная");
      PtTestClick(ApGetWidgetPtr(d, "Apply"));
    } else {
      kept = PtTestText(ApGetWidgetPtr(d, "IOSNAME"));
      listed = Cell(7, 1);
      PtTestClick(ApGetWidgetPtr(d, "Cancel"));
    }
  };
  Choose(7);
  EXPECT_EQ(gOp.dialogs, 2);
  ASSERT_EQ(gOp.boxes.size(), 1u);
  EXPECT_NE(gOp.boxes[0].find("/bin/sh"), std::string::npos) << gOp.boxes[0];
  EXPECT_EQ(kept, "/bin/sh");
  EXPECT_EQ(listed, "");
  EXPECT_EQ(Cell(7, 1), "");
  EXPECT_EQ(GetIOSData(nullptr, 7), nullptr);

}

// A start, a delete and a save the server does not carry out are told.
TEST_F(Setup, ControlsTheServerRefusesAreTold) {
  ASSERT_EQ(server_.Halt(), 0);
  ts::SetEnvironment({"DOVREL_TEST_REFUSE_REQUESTS=121,123,124"});
  std::string resumed = server_.Resume(true);
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  ASSERT_EQ(resumed, "");
  IOSConfigRecord r{};
  r.id = 4;
  std::strcpy(r.program, "IOSim");
  ASSERT_EQ(WriteIOServerInfo(4, &r, nullptr), 1);
  Open();
  for (const char* item : {"Запустить", "Удалить"}) {
    gOp = Operator{};
    gOp.item = item;
    Choose(4);
    ASSERT_EQ(gOp.boxes.size(), 1u) << item;
    EXPECT_NE(gOp.boxes[0].find("4"), std::string::npos) << gOp.boxes[0];
    EXPECT_EQ(Cell(4, 1), "IOSim       ") << item;
    EXPECT_EQ(Cell(4, 3), Utf8Msg(30382)) << item;
  }
  gOp = Operator{};
  EXPECT_EQ(Leave(), -1000);  // the save failed: the program stays, its changes unsaved
  ASSERT_EQ(gOp.boxes.size(), 2u);  // the question, then the refusal
  EXPECT_EQ(gOp.boxes[1], Utf8Msg(30386).replace(Utf8Msg(30386).find("%s"), 2, "DEMO"));
  gOp = Operator{};
  gOp.button = 2;  // left unsaved
  EXPECT_EQ(Leave(), 0);
  EXPECT_EQ(gOp.boxes.size(), 1u);
}

// The server chosen again in the server box while it refuses its I/O server table: the table
// shown before is not left standing as this server's, the list is emptied and the failure told;
// a slot clicked then opens nothing that could be written over what the server holds.
TEST_F(Setup, ATableTheServerDoesNotGiveIsToldNotLeftFromBefore) {
  Open();
  ASSERT_EQ(Cell(1, 1), "IOSim       ");
  ASSERT_EQ(server_.Halt(), 0);
  ts::SetEnvironment({"DOVREL_TEST_REFUSE_REQUESTS=127"});
  std::string resumed = server_.Resume(true);
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  ASSERT_EQ(resumed, "");
  PtWidget_t* box = ApGetWidgetPtr(window_, "CbxServer");
  ASSERT_NE(box, nullptr);
  PtTestSelect(box, 1);
  PtTestWait(50);
  EXPECT_STREQ(PtTestText(box), "DEMO");
  std::string told = Utf8Msg(31300);
  told.replace(told.find("%s"), 2, "DEMO");
  ASSERT_EQ(gOp.boxes.size(), 1u);
  EXPECT_EQ(gOp.boxes[0], told);
  for (int c = 1; c < 4; ++c) EXPECT_EQ(Cell(1, c), "") << c;
  EXPECT_EQ(Cell(1, 0), "01");
  gOp = Operator{};
  PtTestSelectClicks(ApGetWidgetPtr(window_, "IOSList"), 1, 1);
  PtTestWait(50);
  EXPECT_FALSE(gOp.dialog_seen);
  ASSERT_EQ(gOp.boxes.size(), 1u);
  EXPECT_EQ(gOp.boxes[0], told);
}

// A server name typed that is no server's was taken as SRVRNAME's server without a word while
// the box showed the name typed. Refused once in words; the server, its table and the box stay.
TEST_F(Setup, AServerNameTypedThatIsNoServersIsRefusedInWords) {
  Open();
  PtWidget_t* box = ApGetWidgetPtr(window_, "CbxServer");
  ASSERT_NE(box, nullptr);
  const std::string server = GszServer, slot = Cell(1, 1);
  gOp = Operator{};
  PtTestClick(box);
  PtTestKey(box, 'a', Pk_KM_Ctrl);
  PtTestType(box, "NOSUCH");
  PtTestKey(box, Pk_Return, 0);
  PtTestKey(box, Pk_Tab, 0);
  PtTestWait(50);
  ASSERT_EQ(gOp.boxes.size(), 1u);
  EXPECT_NE(gOp.boxes[0].find("NOSUCH"), std::string::npos) << gOp.boxes[0];
  EXPECT_EQ(std::string(GszServer), server);
  EXPECT_EQ(std::string(PtTestText(box)), server);
  EXPECT_EQ(Cell(1, 1), slot);
}

// Start, delete and an applied edit are sent only while the user in force at the node may set
// up I/O servers: after a logout, or another user's login, they are refused and told.
class RightsAtTheAction : public Setup {};
TEST_F(RightsAtTheAction, IoSetupStartDeleteAndApply) {
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, DemoServer::kName), 1);
  ASSERT_EQ(AddTestUsers({{"eng", DemoServer::kName, 0, 0xF0}, {"op", DemoServer::kName, 0, 0x40}},
                         "pw"),
            "");
  ASSERT_EQ(LoginAM("eng", "pw", 0, &level, DemoServer::kName), 1);
  IOSConfigRecord r{};
  r.id = 4;
  std::strcpy(r.program, "IOSim");
  ASSERT_EQ(WriteIOServerInfo(4, &r, nullptr), 1);
  Open();
  AddProgram("TestIOS");
  const std::string refused = Utf8Msg(28030);
  ASSERT_EQ(LogoutAM(&level, 0, DemoServer::kName), 1);
  for (const char* then : {"", "op"}) {
    if (*then) ASSERT_EQ(LoginAM(then, "pw", 0, &level, DemoServer::kName), 1);
    // The logout and the login came from another program: this one still holds the level it
    // had at its start.
    for (const char* item : {"Запустить", "Удалить"}) {
      gOp = Operator{};
      gOp.item = item;
      GuAccessLevel = 0xF0;
      Choose(4);
      ASSERT_EQ(gOp.boxes.size(), 1u) << then << item;
      EXPECT_EQ(gOp.boxes[0], refused);
      IOSConfigRecord* now = GetIOSData(nullptr, 4);
      ASSERT_NE(now, nullptr) << then << item;
      EXPECT_EQ(now->run, 0) << then << item;
    }
    gOp = Operator{};
    gOp.dialog = [&](PtWidget_t* d) {
      PtTestSelectClicks(ApGetWidgetPtr(d, "IOSSEL"), 1, 1);
      PtTestClick(ApGetWidgetPtr(d, "Apply"));
    };
    GuAccessLevel = 0xF0;
    Choose(8);
    ASSERT_EQ(gOp.boxes.size(), 1u) << then;
    EXPECT_EQ(gOp.boxes[0], refused);
    EXPECT_EQ(GetIOSData(nullptr, 8), nullptr) << then;
    EXPECT_EQ(Cell(8, 1), "") << then;
  }
  // Leaving with the slot edited while entitled: the save on disk asked for is refused too.
  const std::string file = tree_.path() + "/conf/Database/IOSMgr.dat";
  const std::string before = ts::ReadFile(file);
  GbDataChanged = 1;
  gOp = Operator{};
  EXPECT_EQ(Leave(), -1000);  // refused: the program stays, its changes unsaved
  EXPECT_EQ(gOp.boxes, (std::vector<std::string>{Utf8Msg(30380), refused}));
  EXPECT_EQ(ts::ReadFile(file), before);
  gOp = Operator{};
  gOp.button = 2;  // left unsaved
  EXPECT_EQ(Leave(), 0);
  EXPECT_EQ(ts::ReadFile(file), before);
}

TEST_F(Setup, SettingsWithoutState) {
  const std::string ini = tree_.path() + "/conf/System/IoSetup.ini";
  ASSERT_TRUE(ts::WriteFile(ini,
                            "[Columns]\nID_Server=80\nName_Server=90\nDescription=200\n"
                            "[Window]\nWidth=700\nHeight=400\n"));
  Open();
  EXPECT_EQ(GnConfigOpened, 1);
  auto width = [&](const char* name) {
    PhArea_t a{};
    PtWidgetArea(ApGetWidgetPtr(window_, name), &a);
    return int(a.size.w);
  };
  EXPECT_EQ(width("LL1"), 80);
  EXPECT_EQ(width("LL3"), 200);
  // No narrower than its controls (Выход was cut off at 700): the state column takes the rest.
  PhArea_t opened{};
  PtWidgetArea(window_, &opened);
  const int shown = opened.size.w;
  EXPECT_GT(shown, 700);
  EXPECT_EQ(width("LL7"), shown - 2 - 370 - 10);
  EXPECT_EQ(GstSettings.state, 100);
  // Resized by the operator, leaving writes the size and the widths as they stand; a file that
  // cannot take them is told and stays.
  ASSERT_EQ(PtTestWindowResize(window_, shown + 40, 420), 0);
  {
    ts::FailingWrites broken(ini, "commit");
    EXPECT_EQ(Leave(), 0);
    ASSERT_EQ(gOp.boxes.size(), 1u);
    EXPECT_EQ(gOp.boxes[0], "Размеры окна не сохранены в файле " + ini);
    EXPECT_EQ(ts::ReadFile(ini).find("State="), std::string::npos);
  }
  EXPECT_EQ(close_win(), 1);  // the next try writes them
  std::string saved = ts::ReadFile(ini);
  EXPECT_NE(saved.find("State=" + std::to_string(shown + 40 - 2 - 370 - 10) + "\n"),
            std::string::npos)
      << saved;
  EXPECT_NE(saved.find("Width=" + std::to_string(shown + 40) + "\n"), std::string::npos) << saved;
}

// The window's size is the operator's: left without resizing it, the settings file stays as it
// was, also when the window came up larger than the file says (at the least size that shows its
// controls), where the least size was written over the operator's. Resized, the size is written.
TEST_F(Setup, TheSizeIsWrittenOnlyWhenTheOperatorResizedTheWindow) {
  const std::string ini = tree_.path() + "/conf/System/IoSetup.ini";
  for (const char* settings : {"[Columns]\nID_Server=80\nName_Server=90\nDescription=200\n"
                               "State=100\n[Window]\nWidth=300\nHeight=150\n",
                               "[Columns]\nID_Server=80\nName_Server=90\nDescription=200\n"
                               "State=100\n[Window]\nWidth=780\nHeight=500\n"}) {
    SCOPED_TRACE(settings);
    ASSERT_TRUE(ts::WriteFile(ini, settings));
    Open();
    EXPECT_EQ(Leave(), 0);
    EXPECT_EQ(ts::ReadFile(ini), settings);
    PtDestroyWidget(window_);
    window_ = nullptr;
  }
  Open();
  ASSERT_EQ(PtTestWindowResize(window_, 760, 520), 0);
  EXPECT_EQ(Leave(), 0);
  const std::string saved = ts::ReadFile(ini);
  EXPECT_NE(saved.find("Width=760\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Height=520\n"), std::string::npos) << saved;
  EXPECT_TRUE(gOp.boxes.empty());
}

// On a screen smaller than the size the settings file gives (800 by 600, under a window
// manager, its frame as its theme draws it and with a border thicker than the one guessed before
// the frame is known), the window opens within the screen, and left without the operator
// resizing it leaves the file as it was (the size the window was fitted to again once its frame
// was known was written as his).
class SetupOnASmallScreen : public dovrel::test::OnASmallScreen<Setup> {};
INSTANTIATE_TEST_SUITE_P(Borders, SetupOnASmallScreen, ::testing::Values(0, 8));
TEST_P(SetupOnASmallScreen, OpensWithinItAndKeepsTheFilesSize) {
  const std::string ini = tree_.path() + "/conf/System/IoSetup.ini";
  const std::string settings = "[Columns]\nID_Server=80\nName_Server=90\nDescription=200\n"
                               "State=100\n[Window]\nWidth=1200\nHeight=800\n";
  ASSERT_TRUE(ts::WriteFile(ini, settings));
  Open();
  ts::XDisplay::Frame frame;
  ASSERT_TRUE(PtTestWaitUntil([&] { return display_->Whole(frame = display_->FrameOf(PtWindowNativeId(window_))); }, 20000))
      << frame.x << "," << frame.y << " " << frame.w << "x" << frame.h;
  EXPECT_EQ(Leave(), 0);
  EXPECT_EQ(ts::ReadFile(ini), settings);
}

// Made small by the operator, the window keeps the server box, Выход, the headings with the
// state column whole and a few rows of the list (Выход was cut off and could not be reached);
// made large, the list and the state column take the room. Columns the settings make wide make
// the least width wider. The slot dialog keeps its fields and buttons.
TEST_F(Setup, AWindowMadeSmallKeepsItsControlsHeadingsAndAFewRows) {
  const std::string ini = tree_.path() + "/conf/System/IoSetup.ini";
  for (const char* settings :
       {"", "[Columns]\nID_Server=150\nName_Server=150\nDescription=350\n"
            "[Window]\nWidth=300\nHeight=150\n"}) {
    SCOPED_TRACE(settings);
    if (*settings) ASSERT_TRUE(ts::WriteFile(ini, settings));
    Open();
    PtWidget_t* list = ApGetWidgetPtr(window_, "IOSList");
    for (const PhDim_t size : {PhDim_t{200, 100}, PhDim_t{1000, 700}, PhDim_t{400, 150}}) {
      SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
      ASSERT_EQ(PtTestWindowResize(window_, size.w, size.h), 0);
      PhArea_t window{}, rows{}, state{};
      PtWidgetArea(window_, &window);
      PtWidgetArea(list, &rows);
      PtWidgetArea(ApGetWidgetPtr(window_, "LL7"), &state);
      EXPECT_EQ(ts::CutWidgets(window_), std::vector<std::string>{});
      EXPECT_GE(rows.size.h, DvlListHeightFor(list, 3));
      EXPECT_EQ(rows.pos.y + rows.size.h, window.size.h - 4) << "the list follows the window";
      EXPECT_GE(state.size.w, 100);
    }
    PtDestroyWidget(window_);
    window_ = nullptr;
  }
  // The slot dialog made small keeps every field and button whole.
  Open();
  std::vector<std::string> cut{"no dialog"};
  gOp.dialog = [&](PtWidget_t* d) {
    PtTestWindowResize(d, 200, 100);
    cut = ts::CutWidgets(d);
    PtTestClick(ApGetWidgetPtr(d, "Cancel"));
  };
  Choose(7);
  EXPECT_EQ(cut, std::vector<std::string>{});
}

// An installation under a Cyrillic name (CP866 on disk, as the system names files): the
// program selector lists the I/O server directory and a program chosen from it is taken. Given
// the CP866 path where it takes UTF-8, it listed nothing.
TEST_F(Setup, TheProgramSelectorListsAnInstallationUnderACyrillicName) {
  const std::string root = tree_.path() + "/" + Utf8ToCp866("Установка");
  ASSERT_EQ(symlink(mvr_.c_str(), root.c_str()), 0);
  AddProgram("TestIOS");
  const std::string mvr = getenv("MVRPATH");
  setenv("MVRPATH", root.c_str(), 1);
  ZarnPathsReset();
  Open();
  gOp.dialog = [&](PtWidget_t* d) {
    PtWidget_t* sel = ApGetWidgetPtr(d, "IOSSEL");
    PtTestSelectClicks(sel, 1, 1);
    PtTestClick(ApGetWidgetPtr(d, "Apply"));
  };
  Choose(7);
  setenv("MVRPATH", mvr.c_str(), 1);
  ZarnPathsReset();
  EXPECT_TRUE(gOp.dialog_seen);
  EXPECT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  IOSConfigRecord* r7 = GetIOSData(nullptr, 7);
  ASSERT_NE(r7, nullptr);
  EXPECT_STREQ(r7->program, "TestIOS");
}

// An installation path ending in "/" (or being "/") made the directory "<root>//IOServers";
// the selector gives the chosen program as "<root>/IOServers/<name>", which was not found below
// it and was refused whole as a name too long: no program could be chosen.
TEST_F(Setup, AProgramIsChosenUnderARootEndingInASlash) {
  AddProgram("TestIOS");
  const std::string mvr = getenv("MVRPATH");
  setenv("MVRPATH", (mvr + "/").c_str(), 1);
  ZarnPathsReset();
  Open();
  gOp.dialog = [&](PtWidget_t* d) {
    PtTestSelectClicks(ApGetWidgetPtr(d, "IOSSEL"), 1, 1);
    PtTestClick(ApGetWidgetPtr(d, "Apply"));
  };
  Choose(7);
  setenv("MVRPATH", mvr.c_str(), 1);
  ZarnPathsReset();
  EXPECT_TRUE(gOp.dialog_seen);
  EXPECT_TRUE(gOp.boxes.empty()) << gOp.boxes[0];
  IOSConfigRecord* r7 = GetIOSData(nullptr, 7);
  ASSERT_NE(r7, nullptr);
  EXPECT_STREQ(r7->program, "TestIOS");
}

// An installation root so long that its I/O server directory does not fit: cut, the directory
// would be <root>/IO, another one, whose parameter tool would be run for the slot's program.
// The start is refused, and the reason logged.
TEST_F(Setup, AnIOServerDirectoryTooLongIsRefusedNotCut) {
  const std::string root = ts::DeepDir(tree_.path(), sizeof GszIOSDir - 1 - strlen("/IO"));
  ASSERT_NE(root, "");
  ASSERT_EQ(mkdir((root + "/IO").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((root + "/IOServers").c_str(), 0777), 0);
  ASSERT_TRUE(ts::WriteFile(root + "/IO/Pump_cfg", "#!/bin/sh\n"));
  const std::string mvr = getenv("MVRPATH");
  setenv("MVRPATH", root.c_str(), 1);
  ZarnPathsReset();
  int status = 1000;
  try {
    window_ = IoSetupOpenWindow();
  } catch (const Exited& e) {
    status = e.status;
    window_ = PtTestFind(nullptr, "base");  // made before the start ended: destroyed at teardown
  }
  setenv("MVRPATH", mvr.c_str(), 1);
  ZarnPathsReset();
  EXPECT_EQ(status, -1);
  EXPECT_NE(std::string(GszIOSDir), root + "/IO");
  const std::string log = ts::ReadFile(tree_.path() + "/conf/System/FaultLog.dat");
  EXPECT_NE(log.find("511"), std::string::npos) << log;
}

}  // namespace
