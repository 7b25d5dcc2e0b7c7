// MsgSmith against the real server's message store: the order of the list, the numbers New
// proposes, a number given twice, an edit whose number changed, a deletion and the reload, and
// the save question at the close.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "admin/MsgSmith/msgsmith.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/gui/events.h"
#include "platform/ipc/ipc.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/shownwhole.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/answer_boxes.h"

namespace {

namespace ts = dovrel::test;

// What the operator does in the edit dialog when it comes up (the dialog's window given).
std::function<void(PtWidget_t*)> gInDialog;
std::string gDialogSeen;  // "number|text" the dialog showed

// The item of a pop-up menu the operator chooses when one is up (its text), or none.
const char* gMenuItem = nullptr;

// Non-zero: the boxes are put away, with Escape (1) or their close (2), not answered.
int gPutAway = 0;
int Operator(void*, unsigned) {
  PtWidget_t* message = gPutAway ? PtTestFind(nullptr, "message") : nullptr;
  if (PtWidget_t* box = message ? PtGetWindow(message) : nullptr;
      box && std::string(PtGetString(box, Pt_ARG_WINDOW_TITLE)) != "\1") {
    gBoxes.push_back(PtTestText(message));
    PtSetResource(box, Pt_ARG_WINDOW_TITLE, "\1", 0);
    if (gPutAway == 1) PtTestKey(box, Pk_Escape, 0);
    else PtTestWindowClose(box);
    return Pt_CONTINUE;
  }
  if (!gPutAway) AnswerBoxes(nullptr, 0);
  if (PtWidget_t* base = gMenuItem ? PtTestFind(nullptr, "MsgSmith") : nullptr) {
    for (PtWidget_t* m = PtWidgetFamily(base, nullptr); m; m = PtWidgetFamily(base, m)) {
      if (PtWidgetClass(m) != PtMenu || !PtMenuIsUp(m)) continue;
      for (PtWidget_t* i = PtWidgetFamily(m, nullptr); i; i = PtWidgetFamily(m, i))
        if (PtWidgetClass(i) == PtLabel && std::string(PtTestText(i)) == gMenuItem) {
          gMenuItem = nullptr;
          PtTestClick(i);
          return Pt_CONTINUE;
        }
    }
  }
  PtWidget_t* edit = PtTestFind(nullptr, "Edit");
  if (edit && gInDialog && PtWidgetIsRealized(edit)) {
    gDialogSeen = std::to_string(PtGetLong(ApGetWidgetPtr(edit, "MsgNumber"), Pt_ARG_NUMERIC_VALUE)) +
                  "|" + PtGetString(ApGetWidgetPtr(edit, "MsgEdit"), Pt_ARG_TEXT_STRING);
    auto act = gInDialog;
    gInDialog = nullptr;
    act(edit);
  }
  return Pt_CONTINUE;
}

// In the dialog: the number and the text given (negative number: kept), then Save.
std::function<void(PtWidget_t*)> Enter(int number, const char* text) {
  return [number, text](PtWidget_t* edit) {
    if (number > 0) {
      PtWidget_t* field = ApGetWidgetPtr(edit, "MsgNumber");
      PtTestClick(field);
      PtTestKey(field, 'a', Pk_KM_Ctrl);
      PtTestType(field, std::to_string(number).c_str());
      PtTestKey(field, Pk_Tab, 0);
    }
    if (text) {
      PtWidget_t* field = ApGetWidgetPtr(edit, "MsgEdit");
      PtSetResource(field, Pt_ARG_TEXT_STRING, "", 0);
      PtTestType(field, text);
    }
    PtTestClick(ApGetWidgetPtr(edit, "Save"));
  };
}

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"Zarn", "DemoPlant"})
      if (access(ts::BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
    conf_ = tmp_ / "conf";
    mvr_ = tmp_ / "mvr";
    for (const std::string& d : {conf_, conf_ + "/System", conf_ + "/Database", conf_ + "/Events",
                                 conf_ + "/History", mvr_, mvr_ + "/default", mvr_ + "/work"})
      mkdir(d.c_str(), 0755);
    ASSERT_EQ(symlink(DOVREL_BIN_DIR, (mvr_ + "/bin").c_str()), 0);
    ASSERT_EQ(symlink(DOVREL_SOURCE_DIR "/demo/install/Dial", (mvr_ + "/Dial").c_str()), 0);
    // The record types only: the store starts empty.
    const std::string demo = std::string(DOVREL_SOURCE_DIR) + "/demo/install/default/";
    for (const char* f : {"RecTypes.dat", "Numeric.rfd", "Logical.rfd", "Text.rfd",
                          "Accumulator.rfd", "Status.rfd"})
      ts::WriteFile(mvr_ + "/default/" + f, ts::ReadFile(demo + f));
    ts::WriteFile(tmp_ / "plant.txt", "group G\nN X desc=\"x\" value=1 units=C eu=0,10 prec=1\n");
    ts::Child build(ts::BinPath("DemoPlant"),
                    {"build", mvr_ + "/default", conf_ + "/Database", "S1", tmp_ / "plant.txt"});
    ASSERT_EQ(build.Wait(20000), 0);
    ts::SetEnvironment({"SRVRNAME=S1", "SRVRLIST=S1,[1]/net/node1", "MVRNODE=1",
                                 "DOVREL_NODENAME=node1"});
    setenv("CONFPATH", conf_.c_str(), 1);
    setenv("MVRPATH", mvr_.c_str(), 1);
    ZarnPathsReset();
    ZarnServerListReset();
    ZarnTransportReset();
    // The message manager the programs read their texts from.
    if (access(ts::BinPath("RIZIV").c_str(), X_OK) != 0) GTEST_SKIP() << "RIZIV not built";
    manager_ = ts::Child(ts::BinPath("RIZIV"));
    ASSERT_TRUE(ts::WaitForName(kMsgManagerName, 10000));
    GetMsgReset();
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir((mvr_ + "/bin").c_str()), 0);
    zarn_ = ts::Child(ts::BinPath("Zarn"), {"-d"});
    ASSERT_EQ(chdir((mvr_ + "/work").c_str()), 0);
    ASSERT_TRUE(ts::WaitForName("MRTDBS/S1", 30000));
    ASSERT_TRUE(ts::WaitUntil([] { return DefaultServerAttach(64000) != nullptr; }, 20000));
    ASSERT_EQ(PtInit("msgsmith_test"), 0);
    GMsgExit = [](int status) { throw Exited{status}; };
    gBoxes.clear();
    gAnswer = 1;
    gInDialog = nullptr;
    gMenuItem = nullptr;
    timer_ = PtAppAddTimer(30, 30, Operator, nullptr);
  }
  void TearDown() override {
    if (!alias_.empty()) unlink(alias_.c_str());
    PtAppRemoveTimer(timer_);
    if (window_) PtDestroyWidget(window_);
    FreeMsgList();
    if (cwd_[0]) EXPECT_EQ(chdir(cwd_), 0);
  }
  // The server under a second name, S1B: its store is read from the same disk file.
  void SecondName() {
    char real[4096];
    ASSERT_GE(ipc_real_path("/dev/name/local/MRTDBS/", real, sizeof real), 0);
    alias_ = std::string(real) + "S1B";
    ASSERT_EQ(symlink((std::string(real) + "S1").c_str(), alias_.c_str()), 0);
    setenv("SRVRLIST", "S1,[1]/net/node1,S1B,[1]/net/node1", 1);
    ZarnServerListReset();
  }
  void Open() {
    if (window_) PtDestroyWidget(window_);
    InitiMsgEdit();
    window_ = MsgSmithOpenWindow();
    ASSERT_NE(window_, nullptr);
  }
  // The window manager's close: the exit status, -1000 while the window stays.
  int Close() {
    try {
      PtTestWindowClose(window_);
    } catch (const Exited& e) {
      return e.status;
    }
    return -1000;
  }
  std::string Numbers() {
    std::string all;
    for (MsgNode* m = GspMsgList; m; m = m->next) all += std::to_string(m->number) + " ";
    return all;
  }
  MsgNode* Node(int number) {
    for (MsgNode* m = GspMsgList; m; m = m->next)
      if (m->number == number) return m;
    return nullptr;
  }
  std::string Stored(int number) {
    int attribute = 0;
    const char* text = ReadMsg("S1", number, &attribute);
    return text ? text : "(none)";
  }

  ts::RunDir run_;
  ts::TempDir tmp_;
  std::string conf_, mvr_, alias_;
  ts::Child manager_;
  ts::Child zarn_;
  char cwd_[4096] = "";
  unsigned timer_ = 0;
  PtWidget_t* window_ = nullptr;
};

TEST_F(Messages, OrderNewAndSave) {
  // An empty store: New proposes number 1.
  Open();
  EXPECT_EQ(Numbers(), "");
  gInDialog = [](PtWidget_t* edit) { PtTestClick(ApGetWidgetPtr(edit, "Close")); };
  MsgOp("N");
  EXPECT_EQ(gDialogSeen, "1|");
  EXPECT_EQ(bDataChanged, 0);

  char five[] = "five", twelve[] = "twelve", big[] = "three thousand";
  ASSERT_EQ(PutMsg("S1", 3000, 0, big), 1);
  ASSERT_EQ(PutMsg("S1", 5, 0, five), 1);
  ASSERT_EQ(PutMsg("S1", 12, 0, twelve), 1);
  Open();
  EXPECT_EQ(Numbers(), "5 12 3000 ");
  // New without a selection proposes the last message; a second 12 lands after 3000.
  gInDialog = Enter(12, "again");
  MsgOp("N");
  EXPECT_EQ(gDialogSeen, "3000|three thousand");
  EXPECT_EQ(Numbers(), "5 12 3000 12 ");
  EXPECT_EQ(bDataChanged, 1);
  // Saved in list order: the later 12 is written last. The running message manager has the
  // saved texts at once: every program reads them.
  EXPECT_EQ(std::string(GetMsg(12, nullptr)), "M.E. 12");
  FileMenu("S");
  EXPECT_EQ(bDataChanged, 0);
  EXPECT_EQ(Stored(12), "again");
  EXPECT_EQ(Stored(3000), "three thousand");
  EXPECT_EQ(std::string(GetMsg(12, nullptr)), "again");
  EXPECT_EQ(std::string(GetMsg(3000, nullptr)), "three thousand");
  // Closing after a save asks nothing.
  gBoxes.clear();
  EXPECT_EQ(Close(), 0);
  EXPECT_TRUE(gBoxes.empty());
}

// Each message's colour is seen as it is, the number's cell filled with it, so that messages of
// different colours never look alike (made to read on the list's white, pure, mid and dark green
// were all drawn 007300, white and the greys all 626262). The message's text reads on the list
// and, clicked, on the selection bar; the selected number keeps its colour, framed two pixels
// wide in a colour that reads on it.
TEST_F(Messages, EveryColourIsSeenAsItIsAndTheClickedMessageReadsOnTheBar) {
  const uint32_t colours[] = {0x00FF00, 0x00C000, 0x008000, 0x006000, 0xFFFFFF, 0xC0C0C0,
                              0x808080, 0x000000, 0xFFFF00, 0x808000, 0xFF0000, 0xC00000,
                              0x800000, 0x0000FF, 0x000080, 0xFF00FF, 0xFF8000};
  const int count = int(sizeof colours / sizeof colours[0]);
  int number = 100;
  for (uint32_t colour : colours) {
    char text[] = "colour";
    ASSERT_EQ(PutMsg("S1", ++number, int(colour), text), 1);
  }
  Open();
  PtWidget_t* list = ApGetWidgetPtr(window_, "MsgList");
  ASSERT_NE(list, nullptr);
  const long listFill = PtGetLong(list, Pt_ARG_FILL_COLOR);
  const long bar = PtGetLong(list, Pt_ARG_SELECTION_FILL_COLOR);
  const int border = int(PtGetLong(list, Pt_ARG_BORDER_WIDTH));
  const int h = PtGenListFirstItem(list)->size.h;
  const PtListColumn_t* columns = nullptr;
  ASSERT_EQ(PtGenListColumns(list, &columns), 2);
  const int textFrom = border + columns[1].from + 3, textTo = border + columns[1].to - 3;
  std::vector<long> seen;  // the colour each message's line shows
  int n = 0;
  for (MsgNode* m = GspMsgList; m; m = m->next, ++n) {
    SCOPED_TRACE(std::to_string(m->number));
    ASSERT_LT(n, count);
    EXPECT_EQ(m->attribute, int(colours[n]));  // the message's colour itself is kept
    const int top = border + n * h, bottom = top + h - 1, middle = top + h / 2;
    const long swatch = long(PtTestPixel(list, border + 2, middle));
    EXPECT_EQ(swatch, long(colours[n])) << std::hex << swatch;
    seen.push_back(swatch);
    EXPECT_GE(DvlContrast(int32_t(PtTestInk(list, textFrom, top + 2, textTo, bottom - 2, listFill)),
                          int32_t(listFill)), 4.5);
    PtTestClickAt(list, textFrom + 10, middle, Ph_BUTTON_SELECT, 1);
    ASSERT_EQ(PtGetLong(list, Dvl_ARG_LIST_CURRENT), n + 1);
    EXPECT_EQ(long(PtTestPixel(list, border + 2, middle)), long(colours[n]));  // inside the frame
    const long frame = long(PtTestPixel(list, border + 4, bottom));
    EXPECT_EQ(long(PtTestPixel(list, border + 4, bottom - 1)), frame);
    EXPECT_GE(DvlContrast(int32_t(frame), int32_t(colours[n])), 4.5) << std::hex << frame;
    EXPECT_EQ(long(PtTestPixel(list, textTo, middle)), bar);
    const long ink = long(PtTestInk(list, textFrom, top + 2, textTo, bottom - 2, bar));
    EXPECT_GE(DvlContrast(int32_t(ink), int32_t(bar)), 4.5) << std::hex << ink << " on " << bar;
  }
  EXPECT_EQ(n, count);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "two colours look alike";
}

// A new message typed into every field of the edit dialog (at the fields' longest, shortest and
// in between), saved with the dialog's button and the File menu, shows the same in the dialog
// of a new window once the server has read its file again; that dialog saved unchanged and the store saved again change no byte of the
// store's file.
TEST_F(Messages, EveryFieldTypedIsSavedAndOpensAgainTheSame) {
  const std::string file = conf_ + "/System/Messages";
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    Open();
    std::vector<PtTestField> typed;
    std::string unraised;
    gInDialog = [&](PtWidget_t* edit) {
      unraised = PtTestJoin(PtTestUnraisedCallbacks(edit));
      PtTestFillOptions options;
      options.choice = choice;
      options.edit_in_middle = pass.edit_in_middle;
      options.unlimited_length = kMsgTextMax;  // the longest text a message holds
      typed = PtTestFillFields(edit, options);
      PtTestClick(ApGetWidgetPtr(edit, "Save"));
    };
    gMenuItem = "&Новое";
    PtTestClick(ApGetWidgetPtr(window_, "Msg"));
    EXPECT_EQ(unraised, "");
    ASSERT_EQ(typed.size(), 2u);
    gBoxes.clear();
    gMenuItem = "&Сохранить на диск";
    PtTestClick(ApGetWidgetPtr(window_, "File"));
    ASSERT_EQ(gBoxes.size(), 1u);  // the question, answered yes
    const int number = std::stoi(typed[0].typed);
    Open();
    // The server reads its file again: what the list shows is what the file holds.
    gMenuItem = "&Загрузить с диска";
    PtTestClick(ApGetWidgetPtr(window_, "File"));
    int position = 0;
    for (MsgNode* m = GspMsgList; m; m = m->next)
      if (m->number == number) position = m->position;
    ASSERT_GT(position, 0);
    std::vector<std::string> wrong;
    gInDialog = [&](PtWidget_t* edit) {
      wrong = PtTestCompareFields(edit, typed);
      PtTestClick(ApGetWidgetPtr(edit, "Save"));
    };
    PtTestSelectClicks(ApGetWidgetPtr(window_, "MsgList"), position, 2);
    EXPECT_TRUE(wrong.empty()) << PtTestJoin(wrong);
    const std::string before = PtTestFileBytes(file.c_str());
    gMenuItem = "&Сохранить на диск";
    PtTestClick(ApGetWidgetPtr(window_, "File"));
    EXPECT_EQ(PtTestBytesDifference(before, PtTestFileBytes(file.c_str())), "");
    EXPECT_NE(before, "");
  }
}

// A message's dialog opened from its menu, every field changed, then left by its close button,
// Escape or the window's close: the message is as it was in the list and in the store, the
// store's file saved again keeps every byte, and the dialog opened again shows what it showed.
TEST_F(Messages, EveryFieldChangedAndLeftUnsavedKeepsTheMessage) {
  const std::string file = conf_ + "/System/Messages";
  char twelve[] = "twelve";
  ASSERT_EQ(PutMsg("S1", 12, 0, twelve), 1);
  ASSERT_EQ(SaveMsgFile("S1"), 1);
  const std::string before = PtTestFileBytes(file.c_str());
  Open();
  gMenuItem = "&Загрузить с диска";
  PtTestClick(ApGetWidgetPtr(window_, "File"));
  auto open_dialog = [&] {
    int position = 0;
    for (MsgNode* m = GspMsgList; m; m = m->next)
      if (m->number == 12) position = m->position;
    ASSERT_GT(position, 0);
    PtTestSelectClicks(ApGetWidgetPtr(window_, "MsgList"), position, 1);
    gMenuItem = "&Изменить";
    PtTestClick(ApGetWidgetPtr(window_, "Msg"));
  };
  for (PtTestLeaving how : PtTestLeavings) {
    SCOPED_TRACE(PtTestLeavingName(how));
    std::vector<PtTestField> shown;
    int left = 1;
    gBoxes.clear();
    gInDialog = [&](PtWidget_t* edit) {
      shown = PtTestReadFields(edit);
      PtTestFillOptions options;
      options.unlimited_length = kMsgTextMax;
      PtTestFillFields(edit, options);
      left = PtTestLeaveUnsaved(edit, how);
    };
    open_dialog();
    EXPECT_EQ(left, 0);
    EXPECT_FALSE(shown.empty());
    EXPECT_FALSE(PtWidgetIsRealized(PtTestFind(nullptr, "Edit")));
    EXPECT_EQ(Numbers(), "12 ");
    EXPECT_STREQ(Node(12)->text, "twelve");
    EXPECT_EQ(Stored(12), "twelve");
    std::vector<std::string> wrong;
    gInDialog = [&](PtWidget_t* edit) {
      wrong = PtTestCompareFields(edit, shown);
      PtTestClick(ApGetWidgetPtr(edit, "Close"));
    };
    open_dialog();
    EXPECT_EQ(PtTestJoin(wrong), "") << PtTestJoin(gBoxes);
  }
  gMenuItem = "&Сохранить на диск";
  PtTestClick(ApGetWidgetPtr(window_, "File"));
  EXPECT_EQ(PtTestBytesDifference(before, PtTestFileBytes(file.c_str())), "");
}

TEST_F(Messages, EditDeleteAndLoad) {
  char five[] = "five", twelve[] = "twelve";
  ASSERT_EQ(PutMsg("S1", 5, 0, five), 1);
  ASSERT_EQ(PutMsg("S1", 12, 0, twelve), 1);
  ASSERT_EQ(SaveMsgFile("S1"), 1);
  Open();
  // An edit whose number changed is refused in the dialog; closed, the message is as it was.
  GspSelected = Node(12);
  gBoxes.clear();
  gInDialog = [](PtWidget_t* edit) {
    Enter(13, "thirteen")(edit);
    PtTestClick(ApGetWidgetPtr(edit, "Close"));
  };
  MsgOp("E");
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gDialogSeen, "12|twelve");
  EXPECT_EQ(Numbers(), "5 12 ");
  EXPECT_STREQ(Node(12)->text, "twelve");
  // An edit of the text only changes it in the list.
  GspSelected = Node(12);
  gInDialog = Enter(-1, "dozen");
  MsgOp("E");
  EXPECT_STREQ(Node(12)->text, "dozen");
  EXPECT_EQ(Stored(12), "twelve");
  // Delete ("no", then "yes"): the store loses it at once.
  GspSelected = Node(5);
  gAnswer = 2;
  MsgOp("D");
  EXPECT_EQ(Numbers(), "5 12 ");
  gAnswer = 1;
  MsgOp("D");
  EXPECT_EQ(Numbers(), "12 ");
  EXPECT_EQ(Stored(5).rfind("MNI", 0), 0u) << Stored(5);
  // Load asks first (changes are pending; "no"), then the disk's store comes back.
  gBoxes.clear();
  gAnswer = 2;
  FileMenu("L");
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(Numbers(), "5 12 ");
  EXPECT_STREQ(Node(12)->text, "twelve");
  // Closing after an edit asks.
  GspSelected = Node(12);
  gInDialog = Enter(-1, "dozen");
  MsgOp("E");
  gBoxes.clear();
  EXPECT_EQ(Close(), 0);
  EXPECT_EQ(gBoxes.size(), 1u);
}

// The edit dialog opened on the message chosen (Изменить), its text typed and Enter
// pressed in the number's field: the edit is saved, as Save does; opened again, typed and
// Escape: the message stays as it was. Neither key did anything.
// Made small by the operator, the window and the edit dialog keep their fields, buttons and the
// list whole.
TEST_F(Messages, WindowsMadeSmallKeepWhatTheyShow) {
  char five[] = "five";
  ASSERT_EQ(PutMsg("S1", 5, 0, five), 1);
  ASSERT_EQ(SaveMsgFile("S1"), 1);
  Open();
  ASSERT_EQ(PtTestWindowResize(window_, 200, 100), 0);
  EXPECT_EQ(ts::CutWidgets(window_), std::vector<std::string>{});
  std::vector<std::string> cut{"no dialog"};
  gInDialog = [&cut](PtWidget_t* edit) {
    PtTestWindowResize(edit, 150, 80);
    cut = ts::CutWidgets(edit);
    PtTestClick(ApGetWidgetPtr(edit, "Close"));
  };
  GspSelected = Node(5);
  gMenuItem = "&Изменить";
  PtTestClick(ApGetWidgetPtr(window_, "Msg"));
  gInDialog = nullptr;
  EXPECT_EQ(cut, std::vector<std::string>{});
}

TEST_F(Messages, EnterSavesTheEditAndEscapeDropsIt) {
  char five[] = "five";
  ASSERT_EQ(PutMsg("S1", 5, 0, five), 1);
  ASSERT_EQ(SaveMsgFile("S1"), 1);
  Open();
  const struct {
    unsigned long key;
    const char* typed;
    const char* kept;
  } cases[] = {{Pk_Return, "fifth", "fifth"}, {Pk_Escape, "sixth", "fifth"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key == Pk_Return ? "Enter" : "Escape");
    static bool stayed;
    stayed = false;
    gInDialog = [&c](PtWidget_t* edit) {
      PtWidget_t* text = ApGetWidgetPtr(edit, "MsgEdit");
      PtSetResource(text, Pt_ARG_TEXT_STRING, "", 0);
      PtTestType(text, c.typed);
      PtWidget_t* number = ApGetWidgetPtr(edit, "MsgNumber");
      PtTestClick(number);
      PtTestKey(number, c.key, 0);
      // Still up after the key: closed by the next tick, so that the test goes on.
      gInDialog = [](PtWidget_t* again) {
        stayed = true;
        PtTestClick(ApGetWidgetPtr(again, "Close"));
      };
    };
    GspSelected = Node(5);
    gMenuItem = "&Изменить";
    PtTestClick(ApGetWidgetPtr(window_, "Msg"));
    EXPECT_FALSE(stayed) << "the dialog stayed up after the key";
    gInDialog = nullptr;
    EXPECT_EQ(gDialogSeen, std::string("5|") + (c.key == Pk_Return ? "five" : "fifth"));
    EXPECT_STREQ(Node(5)->text, c.kept);
  }
}

// While the edit dialog is open the list takes no choice: the message edited is the one saved.
TEST_F(Messages, TheListWaitsForTheEditDialog) {
  char five[] = "five", twelve[] = "twelve";
  ASSERT_EQ(PutMsg("S1", 5, 0, five), 1);
  ASSERT_EQ(PutMsg("S1", 12, 0, twelve), 1);
  Open();
  GspSelected = Node(5);
  int chosen = 0;
  gInDialog = [&](PtWidget_t* edit) {
    chosen = PtTestSelect(PtTestFind(window_, "MsgList"), 2);  // message 12
    Enter(-1, "пятёрка")(edit);
  };
  MsgOp("E");
  EXPECT_EQ(chosen, -1);
  char expected[64];
  unc_to_cp866("пятёрка", expected, sizeof expected);
  EXPECT_STREQ(Node(5)->text, expected);
  EXPECT_STREQ(Node(12)->text, "twelve");
  EXPECT_EQ(bDataChanged, 1);
  // Closed, the dialog gives the list back.
  EXPECT_EQ(PtTestSelect(PtTestFind(window_, "MsgList"), 2), 0);
  EXPECT_EQ(GspSelected, Node(12));
}

// A text with a comma (which the message files cannot hold) is refused in the edit dialog,
// which stays with the text for the engineer to change.
TEST_F(Messages, ATextWithACommaIsRefusedWhileTheDialogIsOpen) {
  char five[] = "five";
  ASSERT_EQ(PutMsg("S1", 5, 0, five), 1);
  Open();
  GspSelected = Node(5);
  gBoxes.clear();
  gInDialog = [](PtWidget_t* edit) {
    PtWidget_t* field = ApGetWidgetPtr(edit, "MsgEdit");
    PtSetResource(field, Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(field, "пять, шесть");
    PtTestClick(ApGetWidgetPtr(edit, "Save"));
    PtSetResource(field, Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(field, "пять и шесть");
    PtTestClick(ApGetWidgetPtr(edit, "Save"));
  };
  MsgOp("E");
  ASSERT_EQ(gBoxes.size(), 1u);
  char expected[64];
  unc_to_cp866("пять и шесть", expected, sizeof expected);
  EXPECT_STREQ(Node(5)->text, expected);
  EXPECT_EQ(bDataChanged, 1);
}

// The number of a message being edited changed and saved: refused in words while the dialog is
// open; set back, the edit is taken. The edit was dropped at Save without a word.
TEST_F(Messages, AnEditedMessagesNumberChangedIsRefused) {
  char five[] = "five";
  ASSERT_EQ(PutMsg("S1", 5, 0, five), 1);
  Open();
  GspSelected = Node(5);
  gBoxes.clear();
  gInDialog = [](PtWidget_t* edit) {
    Enter(6, "пять")(edit);
    Enter(5, nullptr)(edit);
  };
  MsgOp("E");
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(Numbers(), "5 ");
  EXPECT_EQ(std::string(Node(5)->text), Utf8ToCp866("пять"));
  EXPECT_EQ(bDataChanged, 1);
}

// A text with a character the message files have no code for ("—", "«", "…") is refused in
// the edit dialog: stored, its bytes came back as other letters.
TEST_F(Messages, ATextWithACharacterWithoutACodeIsRefused) {
  char five[] = "five";
  ASSERT_EQ(PutMsg("S1", 5, 0, five), 1);
  Open();
  GspSelected = Node(5);
  gBoxes.clear();
  gInDialog = [](PtWidget_t* edit) {
    PtWidget_t* field = ApGetWidgetPtr(edit, "MsgEdit");
    for (const char* typed : {"Насос — стоп", "«Насос»", "Ждите…", "Насос №2 - стоп"}) {
      PtSetResource(field, Pt_ARG_TEXT_STRING, "", 0);
      PtTestType(field, typed);
      PtTestClick(ApGetWidgetPtr(edit, "Save"));
    }
  };
  MsgOp("E");
  EXPECT_EQ(gBoxes.size(), 3u);
  EXPECT_EQ(Node(5)->text, Utf8ToCp866("Насос №2 - стоп"));
}

// A text longer than a message holds is refused in the edit dialog, not stored cut: the
// dialog stays with the text for the engineer to shorten.
TEST_F(Messages, ATextTooLongIsRefusedWhileTheDialogIsOpen) {
  char five[] = "five";
  ASSERT_EQ(PutMsg("S1", 5, 0, five), 1);
  Open();
  GspSelected = Node(5);
  std::string longest, tooLong;
  for (int i = 0; i < kMsgTextMax; ++i) longest += "я";
  tooLong = longest + "ЯЯ";
  gBoxes.clear();
  gInDialog = [&](PtWidget_t* edit) {
    PtWidget_t* field = ApGetWidgetPtr(edit, "MsgEdit");
    for (const std::string* text : {&tooLong, &longest}) {
      PtSetResource(field, Pt_ARG_TEXT_STRING, "", 0);
      PtTestType(field, text->c_str());
      PtTestClick(ApGetWidgetPtr(edit, "Save"));
    }
  };
  MsgOp("E");
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("128"), std::string::npos) << gBoxes[0];
  EXPECT_EQ(Utf8ToCp866(longest.c_str()), Node(5)->text);
}

// A server change whose save question ends in a failed save stays on the server whose list
// it keeps, and the server box says so.
TEST_F(Messages, AServerChangeWhoseSaveFailsStaysOnTheServer) {
  char five[] = "five";
  ASSERT_EQ(PutMsg("S1", 5, 0, five), 1);
  SecondName();
  Open();
  snprintf(Node(5)->text, sizeof Node(5)->text, "%s", "five, six");  // the server refuses it
  bDataChanged = 1;
  PtWidget_t* box = ApGetWidgetPtr(window_, "ServerSel");
  PtSetResource(box, Pt_ARG_TEXT_STRING, "S1B", 0);  // as the box shows the server chosen
  gBoxes.clear();
  MsgSmithServer("S1B");
  EXPECT_EQ(gBoxes.size(), 2u);  // the question, then the failure
  EXPECT_STREQ(GszServer, "S1");
  EXPECT_STREQ(Node(5)->text, "five, six");
  EXPECT_STREQ(PtTestText(box), "S1");
}

// A save the server refuses is told; the changes, their mark and the disk file stay, and the
// close does not drop them. A deletion reaches the message manager with the next save.
TEST_F(Messages, ASaveThatFailsIsToldAndKeepsTheWork) {
  char five[] = "five", twelve[] = "twelve";
  ASSERT_EQ(PutMsg("S1", 5, 0, five), 1);
  ASSERT_EQ(PutMsg("S1", 12, 0, twelve), 1);
  ASSERT_EQ(SaveMsgFile("S1"), 1);
  const std::string disk = ts::ReadFile(conf_ + "/System/Messages");
  ASSERT_NE(disk.find("twelve"), std::string::npos);
  Open();
  // A comma ends a text in the store's file: the server refuses the text (the edit dialog
  // refuses one too; the list is given it here).
  snprintf(Node(5)->text, sizeof Node(5)->text, "%s", "five, six");
  bDataChanged = 1;
  gBoxes.clear();
  FileMenu("S");
  ASSERT_EQ(gBoxes.size(), 2u);  // the question, then the failure
  EXPECT_NE(gBoxes[1].find("S1"), std::string::npos) << gBoxes[1];
  EXPECT_EQ(bDataChanged, 1);
  EXPECT_STREQ(Node(5)->text, "five, six");
  EXPECT_EQ(ts::ReadFile(conf_ + "/System/Messages"), disk);
  gBoxes.clear();
  EXPECT_EQ(Close(), -1000);  // saved again at the close, failed again: the window stays
  EXPECT_EQ(gBoxes.size(), 2u);
  // Mended and saved, with a deletion: the manager follows.
  GspSelected = Node(5);
  gInDialog = Enter(-1, "five and six");
  MsgOp("E");
  ASSERT_EQ(MsgMgrPutMsg(12, 0, "twelve"), 1);  // as the manager read it from the disk file
  GspSelected = Node(12);
  MsgOp("D");
  gBoxes.clear();
  FileMenu("S");
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(bDataChanged, 0);
  EXPECT_EQ(std::string(GetMsg(5, nullptr)), "five and six");
  EXPECT_EQ(std::string(GetMsg(12, nullptr)), "M.E. 12");
}

// A server change asks first when the list holds changes, then reads that server's store
// from its disk file.
TEST_F(Messages, ServerChange) {
  char five[] = "five";
  ASSERT_EQ(PutMsg("S1", 5, 0, five), 1);
  ASSERT_EQ(SaveMsgFile("S1"), 1);
  SecondName();
  Open();
  GspSelected = Node(5);
  gInDialog = Enter(-1, "changed");
  MsgOp("E");
  EXPECT_EQ(bDataChanged, 1);
  gBoxes.clear();
  gAnswer = 2;
  MsgSmithServer("S1B");
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(bDataChanged, 0);
  EXPECT_EQ(Numbers(), "5 ");
  EXPECT_STREQ(Node(5)->text, "five");
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(window_, "ServerSel")), "S1B");
}

// A server name typed that is refused (a sign without a code, no server of that name): told
// once, the list and its changes kept, no save question. The box then shows the server in
// force and reports it again when it loses the focus: that changes nothing.
TEST_F(Messages, ARefusedServerNameIsToldOnceAndChangesNothing) {
  char five[] = "five";
  ASSERT_EQ(PutMsg("S1", 5, 0, five), 1);
  Open();
  snprintf(Node(5)->text, sizeof Node(5)->text, "%s", "changed");
  bDataChanged = 1;
  PtWidget_t* box = ApGetWidgetPtr(window_, "ServerSel");
  const std::string noCode = Cp866ToUtf8(GetMsg(29580, nullptr));
  ASSERT_FALSE(noCode.empty());
  for (const char* typed : {"S«1", "S1XXXXXXXXXXXXX", "NOSUCH"}) {
    SCOPED_TRACE(typed);
    gBoxes.clear();
    gAnswer = 1;
    PtTestClick(box);
    PtTestKey(box, 'a', Pk_KM_Ctrl);
    PtTestType(box, typed);
    PtTestKey(box, Pk_Return, 0);
    PtTestKey(box, Pk_Tab, 0);
    PtTestWait(100);
    ASSERT_EQ(gBoxes.size(), 1u);
    if (typed[1] == '\xC2') EXPECT_NE(gBoxes[0].find(noCode), std::string::npos) << gBoxes[0];
    else EXPECT_NE(gBoxes[0].find(typed), std::string::npos) << gBoxes[0];
    EXPECT_STREQ(GszServer, "S1");
    EXPECT_STREQ(PtTestText(box), "S1");
    EXPECT_EQ(bDataChanged, 1);
    EXPECT_STREQ(Node(5)->text, "changed");
  }
}

// The save question put away (Escape, its close) before another server or the end keeps the
// changes and goes not on. It was taken as "no": the changes dropped.
TEST_F(Messages, TheSaveQuestionPutAwayGoesNotOn) {
  char five[] = "five";
  ASSERT_EQ(PutMsg("S1", 5, 0, five), 1);
  Open();
  GspSelected = Node(5);
  gInDialog = Enter(-1, "changed");
  MsgOp("E");
  ASSERT_EQ(bDataChanged, 1);
  for (int way : {1, 2}) {
    for (bool close : {false, true}) {
      SCOPED_TRACE(std::to_string(way) + (close ? " close" : " server"));
      gBoxes.clear();
      gPutAway = way;
      int status = -1000;
      PtWidget_t* box = ApGetWidgetPtr(window_, "ServerSel");
      if (close) {
        status = Close();
      } else {  // S2 typed into the server box
        PtTestClick(box);
        PtTestKey(box, 'a', Pk_KM_Ctrl);
        PtTestType(box, "S2");
        PtTestKey(box, Pk_Return, 0);
      }
      gPutAway = 0;
      EXPECT_EQ(status, -1000);
      EXPECT_EQ(gBoxes.size(), 1u);
      EXPECT_STREQ(GszServer, "S1");
      EXPECT_STREQ(PtTestText(box), "S1");
      EXPECT_EQ(bDataChanged, 1);
      EXPECT_STREQ(Node(5)->text, "changed");
    }
  }
}

// A server name typed into the server box that is no server's (a sign without a code, longer
// than a server name) is refused once with Enter; the box, put back, is then left with Tab:
// no second box, no save question, the server and the changes as they were.
TEST_F(Messages, ARefusedServerNameTypedIsToldOnce) {
  char five[] = "five";
  ASSERT_EQ(PutMsg("S1", 5, 0, five), 1);
  Open();
  GspSelected = Node(5);
  gInDialog = Enter(-1, "changed");
  MsgOp("E");
  ASSERT_EQ(bDataChanged, 1);
  PtWidget_t* box = ApGetWidgetPtr(window_, "ServerSel");
  for (const char* typed : {"S—1", "S1234567890123456789"}) {
    SCOPED_TRACE(typed);
    gBoxes.clear();
    PtTestClick(box);
    PtTestKey(box, 'a', Pk_KM_Ctrl);
    PtTestType(box, typed);
    PtTestKey(box, Pk_Return, 0);
    PtTestKey(box, Pk_Tab, 0);
    PtTestWait(50);
    ASSERT_EQ(gBoxes.size(), 1u) << PtTestJoin(gBoxes);
    EXPECT_EQ(gBoxes[0].find("сохранить"), std::string::npos) << gBoxes[0];
    EXPECT_STREQ(GszServer, "S1");
    EXPECT_STREQ(PtTestText(box), "S1");
    EXPECT_EQ(bDataChanged, 1);
    EXPECT_STREQ(Node(5)->text, "changed");
  }
}

// The save and the deletion check the user in force at the node when chosen: the window was
// opened by an editor; then nobody, then a viewer (level 127). Refused in a box, the store
// unchanged, the changes kept.
class RightsAtTheAction : public Messages {};
TEST_F(RightsAtTheAction, MsgSmithSaveAndDelete) {
  char five[] = "five";
  ASSERT_EQ(PutMsg("S1", 5, 0, five), 1);
  ASSERT_EQ(SaveMsgFile("S1"), 1);
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  UserRecord user{};
  std::snprintf(user.name, sizeof user.name, "viewer");
  std::memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
  ASSERT_EQ(AddUserAM(&user, 127, nullptr), 1);
  Open();
  const std::string disk = ts::ReadFile(conf_ + "/System/Messages");
  GspSelected = Node(5);
  gInDialog = Enter(-1, "five changed");
  MsgOp("E");
  const std::string refused = Cp866ToUtf8(GetMsg(28030, nullptr));
  for (const char* who : {"", "viewer"}) {
    SCOPED_TRACE(*who ? who : "nobody");
    LogoutAM(&level, 0, nullptr);
    if (*who) ASSERT_EQ(LoginAM(who, "", 0, &level, nullptr), 1);
    gBoxes.clear();
    FileMenu("S");
    ASSERT_EQ(gBoxes.size(), 2u);  // the question, then the refusal
    EXPECT_EQ(gBoxes[1], refused);
    EXPECT_EQ(bDataChanged, 1);
    gBoxes.clear();
    GspSelected = Node(5);
    MsgOp("D");
    ASSERT_EQ(gBoxes.size(), 2u);
    EXPECT_EQ(gBoxes[1], refused);
    EXPECT_NE(Node(5), nullptr);
    EXPECT_EQ(ts::ReadFile(conf_ + "/System/Messages"), disk);
    EXPECT_STREQ(ReadMsg("S1", 5, nullptr), "five");
  }
}

// Load has the server reload its store from disk, which drops what was put and not saved:
// refused for a user in force below the editors' level, as a save is; the store stays.
TEST_F(RightsAtTheAction, MsgSmithLoad) {
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  UserRecord user{};
  std::snprintf(user.name, sizeof user.name, "viewer");
  std::memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
  ASSERT_EQ(AddUserAM(&user, 127, nullptr), 1);
  Open();
  char five[] = "five";
  ASSERT_EQ(PutMsg("S1", 5, 0, five), 1);  // in the store, not yet on disk
  const std::string refused = Cp866ToUtf8(GetMsg(28030, nullptr));
  for (const char* who : {"", "viewer"}) {
    SCOPED_TRACE(*who ? who : "nobody");
    LogoutAM(&level, 0, nullptr);
    if (*who) ASSERT_EQ(LoginAM(who, "", 0, &level, nullptr), 1);
    gBoxes.clear();
    FileMenu("L");
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], refused);
    EXPECT_STREQ(ReadMsg("S1", 5, nullptr), "five");
  }
}

// A deletion the server refuses is told; the message stays in the list and in the store. A
// message only the editor holds yet goes without a question to the server's answer.
class RefusedDelete : public Messages {
 protected:
  void SetUp() override {
    setenv("DOVREL_TEST_REFUSE_REQUESTS", "243", 1);  // the server started now refuses deletes
    Messages::SetUp();
    unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  }
};
TEST_F(RefusedDelete, IsToldAndTheMessageStays) {
  char five[] = "five";
  ASSERT_EQ(PutMsg("S1", 5, 0, five), 1);
  Open();
  gBoxes.clear();
  GspSelected = Node(5);
  MsgOp("D");
  ASSERT_EQ(gBoxes.size(), 2u);  // the question, then the failure
  EXPECT_NE(gBoxes[1].find("S1"), std::string::npos) << gBoxes[1];
  EXPECT_NE(Node(5), nullptr);
  EXPECT_STREQ(ReadMsg("S1", 5, nullptr), "five");
  GspSelected = Node(5);
  gInDialog = Enter(6, "six");
  MsgOp("N");
  ASSERT_NE(Node(6), nullptr);
  gBoxes.clear();
  GspSelected = Node(6);
  MsgOp("D");
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(Node(6), nullptr);
}

}  // namespace
