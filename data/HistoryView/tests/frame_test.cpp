// The program frame, headless against the server: the tree of one record, the high-speed mark,
// the day and time fields, a server change, the balloon of text values and the settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/codepage.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/RequestType.h"
#include "client/transport.h"
#include "client/timestamp.h"
#include "data/HistoryView/historyview.h"
#include "demo/testing/histgen.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/windowfit.h"
#include "platform/testsupport/smallscreen.h"
#include "platform/testsupport/xdisplay.h"
#include "demo/testing/answer_boxes.h"
#include "demo/testing/demo_server.h"
#include "toolkit/qvmsg.h"
#include "trend/engine/dbdrivers.h"

// Counts the record-menu and group-menu requests (the linker's wrap of DoSend).
int gRecordMenus = 0, gGroupMenus = 0;
extern "C" int __real__Z6DoSendP15ServerListEntry(ServerListEntry* entry);
extern "C" int __wrap__Z6DoSendP15ServerListEntry(ServerListEntry* entry) {
  if (GvpMessageBuffer && GvpMessageBuffer[0] == REQ_RECORD_MENU) ++gRecordMenus;
  if (GvpMessageBuffer && GvpMessageBuffer[0] == REQ_GROUP_MENU) ++gGroupMenus;
  return __real__Z6DoSendP15ServerListEntry(entry);
}

namespace {

namespace ts = dovrel::test;
const std::string kSource = DOVREL_SOURCE_DIR;

int gEnded = -2;
void RecordEnd(int status) { gEnded = status; }

std::string Utf8(const char* cp866) {
  char out[400];
  cp866_to_unc(cp866 ? cp866 : "", out, sizeof out);
  return out;
}

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    problem_ = server_.Start(kSource, tree_.path(), plant_);
    if (!problem_.empty()) GTEST_SKIP() << problem_;
    const time_t now = std::time(nullptr) - 86400;
    day_ = double(SecsAtMidnight(&now));
    std::string error;
    for (const char* record : {"LEVEL", "FAST"}) {
      const uint16_t index = uint16_t(CSGetIndex(DemoServer::kName, "PLANT", 1, record) & 0xFFFF);
      ASSERT_TRUE(histgen::WriteHistory(tree_.path() + "/conf/History", index, 1,
                                        histgen::DailyCycle(day_, day_ + 3600, 60, 40, 5, 1, 1), &error))
          << error;
    }
    char arg0[] = "HistoryView";
    char* args[] = {arg0, nullptr};
    ApInitialize(1, args);
    hv_reset();
    HvEndProgram = RecordEnd;
    gEnded = -2;
  }
  void TearDown() override {
    if (HvWindow) PtDestroyWidget(HvWindow);
    hv_reset();
  }
  void Open(std::vector<std::string> args) {
    args.insert(args.begin(), "HistoryView");
    words_ = args;
    argv_.clear();
    for (std::string& a : words_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    ASSERT_EQ(hist_view_init(int(words_.size()), argv_.data()), 0);
    ASSERT_NE(HvOpenWindow(), nullptr);
    PtTestWait(50);
  }
  PtWidget_t* Find(const char* name) { return PtTestFind(HvWindow, name); }
  // The operator clicks the field, selects its text, types and presses Enter.
  void Enter(const char* name, const std::string& text) {
    PtWidget_t* w = Find(name);
    PtTestClick(w);
    PtTestKey(w, 'a', Pk_KM_Ctrl);
    PtTestType(w, text.c_str());
    PtTestKey(w, Pk_Return, 0);
  }
  const PhDim_t& Size(PtWidget_t* w) { return *static_cast<const PhDim_t*>(PtGetData(w, Pt_ARG_DIM, nullptr)); }

  std::string plant_ = kSource + "/data/HistoryView/tests/plant.txt";
  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  std::string problem_;
  std::vector<std::string> words_;
  std::vector<char*> argv_;
  double day_ = 0;
};

// Today's history file stands for today from its local midnight, in a zone west of Greenwich
// too (where UTC's midnight comes first; to the east it does between midnight and the offset).
TEST(Days, TodaysFileBeginsAtLocalMidnight) {
  // A zone as far west as half the time since UTC's midnight: its date is still UTC's.
  ASSERT_TRUE(ts::WaitUntil([] { return std::time(nullptr) % 86400 >= 120; }, 130000));
  long west = long(std::time(nullptr) % 86400) / 2 / 60;  // minutes
  if (west > 12 * 60) west = 12 * 60;
  char zone[32];
  std::snprintf(zone, sizeof zone, "WST+%ld:%02ld", west / 60, west % 60);
  const char* was = std::getenv("TZ");
  const std::string saved = was ? was : "";
  setenv("TZ", zone, 1);
  tzset();
  const time_t now = std::time(nullptr);
  char name[16];
  std::strftime(name, sizeof name, "%d.%m.%y", std::localtime(&now));
  double day = 0;
  EXPECT_EQ(convert_hfile_to_double_time(name, &day), 1) << name;
  EXPECT_DOUBLE_EQ(day, double(SecsAtMidnight(&now))) << zone << " " << name;
  if (was) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// A server name typed into the selector goes through the shared conversion: one with a sign
// without a code (it was stored as other letters) or longer than a server name (cut, it named
// another server) is refused in words, and the server, its day and the record chosen stay.
TEST_F(Frame, AServerNameTypedThatIsNoServersIsRefusedInWords) {
  Open({"-D", "DEMO", "-G", "PLANT", "-T", "1", "-R", "FAST"});
  ASSERT_STREQ(CurrDBRec.record, "FAST");
  const double day = CurrDate;
  struct Case {
    const char* typed;
    std::string told;
  } cases[] = {
      {"DEMO«", Utf8(GetMsg(29580, nullptr))},
      {"DEMO—2", Utf8(GetMsg(29580, nullptr))},
      {"DEMO_BOILER_2X", "DEMO_BOILER_2X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_FALSE(c.told.empty());
    gBoxes.clear();
    const unsigned timer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
    Enter("hist_view_server", c.typed);
    PtAppRemoveTimer(timer);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(gBoxes[0].find(c.told), std::string::npos) << gBoxes[0];
    EXPECT_STREQ(CurrSrvr, "DEMO");
    EXPECT_EQ(std::string(PtTestText(Find("hist_view_server"))), "DEMO");
    EXPECT_STREQ(CurrDBRec.record, "FAST");
    EXPECT_DOUBLE_EQ(CurrDate, day);
  }
}

TEST_F(Frame, OneRecordsTreeAndTheHighSpeedMark) {
  // Nothing chosen: "get data" says so and keeps the table.
  Open({"-D", "DEMO", "-G", "PLANT"});
  ASSERT_EQ(CurrDBRec.record[0], 0);
  gBoxes.clear();
  const unsigned timer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  PtTestClick(Find("hist_view_get_data"));
  PtAppRemoveTimer(timer);
  EXPECT_EQ(gBoxes, std::vector<std::string>{Utf8(GetMsg(25012, nullptr))});
  PtDestroyWidget(HvWindow);
  hv_reset();
  // Started for one record (as the row menus start it): the record is chosen at once.
  Open({"-D", "DEMO", "-G", "PLANT", "-T", "1", "-R", "FAST"});
  EXPECT_STREQ(CurrDBRec.record, "FAST");
  EXPECT_NE(std::string(PtTestText(Find("hist_view_selection"))).find("FAST"), std::string::npos);
  PtTestSelect(HvTree, 3);  // the group, its type and the record, all opened
  EXPECT_STREQ(CurrDBRec.record, "FAST");
  EXPECT_EQ(FlagHiSp, 1);
  EXPECT_EQ(ShowMSECS, 1);  // kept by the high-speed historian: milliseconds
  // The toggle says so, and the operator's click on it turns them off.
  PtWidget_t* msecs = Find("hist_view_msecs");
  EXPECT_TRUE(PtWidgetFlags(msecs) & Pt_SET);
  PtTestClick(msecs);
  EXPECT_EQ(ShowMSECS, 0);
  auto* data = static_cast<DbListData*>(PtTreeItemData(PtTreeGetCurrent(HvTree)));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->highSpeed, 1);
  EXPECT_EQ(PtTestSelect(HvTree, 4), -1);  // nothing else
  EXPECT_NE(std::string(PtTestText(Find("hist_view_selection"))).find("FAST"), std::string::npos);
  PtTestSelect(HvTree, 2);
  EXPECT_EQ(std::string(PtTreeItemText(PtTreeGetCurrent(HvTree))), Utf8(GetMsg(30151, nullptr)));
}

// The trend button when CurveWatch cannot be started (not installed): told in a box and in the
// system error log, with or without the monitor option. It said so only with -m, on the console.
TEST_F(Frame, ATrendThatCannotStartIsTold) {
  Open({"-D", "DEMO", "-G", "PLANT", "-T", "1", "-R", "LEVEL"});
  ASSERT_STREQ(CurrDBRec.record, "LEVEL");
  const std::string root = tree_.path() + "/bare", mvr = getenv("MVRPATH");
  mkdir(root.c_str(), 0777);
  mkdir((root + "/bin").c_str(), 0777);
  ASSERT_EQ(symlink((mvr + "/default").c_str(), (root + "/default").c_str()), 0);
  setenv("MVRPATH", root.c_str(), 1);
  ZarnPathsReset();
  gBoxes.clear();
  const unsigned timer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  PtTestClick(Find("trend_view"));
  PtAppRemoveTimer(timer);
  setenv("MVRPATH", mvr.c_str(), 1);
  ZarnPathsReset();
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find(root + "/bin/CurveWatch"), std::string::npos) << gBoxes[0];
  EXPECT_NE(gBoxes[0].find("тренд не показан"), std::string::npos) << gBoxes[0];
  EXPECT_NE(ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat").find(root + "/bin/CurveWatch"),
            std::string::npos);
}

TEST_F(Frame, ARecordNotHistorisedIsNotInTheTree) {
  // PUMP is served by I/O server 137, the number of the historised records' selector, which
  // the server's record menu lists by I/O server too.
  Open({"-D", "DEMO", "-G", "PLANT", "-T", "2", "-R", "PUMP"});
  EXPECT_STREQ(CurrDBRec.record, "");
  EXPECT_EQ(PtTestSelect(HvTree, 1), -1);  // no logical record is historised: the tree is empty
}

TEST_F(Frame, TheTreeAsksOneMoreRecordMenuForATypeWithHistorisedRecords) {
  // PLANT's types: numeric, logical and text records in the historised records' menu (PUMP by
  // its I/O server), the others with none. Each type's menu is asked for, and once more for
  // each of the three to tell the records kept by a historian.
  char* types = RecordTypeMenu(DemoServer::kName, "PLANT", MENU_SELECT_ALL);
  ASSERT_NE(types, nullptr);
  const int typeCount = MenuItemCount(types);
  std::free(types);
  gRecordMenus = 0;
  Open({"-D", "DEMO", "-G", "PLANT"});
  EXPECT_EQ(gRecordMenus, typeCount + 3);
}

TEST_F(Frame, DayTimeAndServerChoices) {
  Open({"-G", "PLANT"});
  const double newest = CurrDate;
  EXPECT_GT(newest, 0);
  // A day not among the history files is restored; the newest file's day is taken.
  Enter("hist_view_date", "01.01.99");
  EXPECT_DOUBLE_EQ(CurrDate, newest);
  char shown[16];
  const time_t at = time_t(newest);
  std::strftime(shown, sizeof shown, "%d.%m.%y", std::localtime(&at));
  EXPECT_STREQ(PtTestText(Find("hist_view_date")), shown);
  // "25:00:00" is restored; "01:00:00" is taken.
  Enter("hist_view_time", "25:00:00");
  EXPECT_STREQ(PtTestText(Find("hist_view_time")), "00:00:00");
  Enter("hist_view_time", "01:00:00");
  EXPECT_DOUBLE_EQ(CurrTime, 3600);

  // Pages of LEVEL from yesterday's midnight.
  const std::string yesterday = [&] {
    char t[16];
    const time_t y = time_t(day_);
    std::strftime(t, sizeof t, "%d.%m.%y", std::localtime(&y));
    return std::string(t);
  }();
  Enter("hist_view_date", yesterday.c_str());
  EXPECT_DOUBLE_EQ(CurrDate, day_);
  CurrTime = 0;
  PtTestSelect(HvTree, 1);  // opens the group
  PtTestSelect(HvTree, 2);  // and the type
  for (int row = 3; row <= 5 && std::strcmp(CurrDBRec.record, "LEVEL") != 0; ++row) PtTestSelect(HvTree, row);
  ASSERT_STREQ(CurrDBRec.record, "LEVEL");
  PtTestClick(Find("hist_view_get_data"));
  EXPECT_EQ(PrevPageNum, 1);
  EXPECT_TRUE(PtWidgetIsRealized(HDataArr[0].time));

  // Another server: the page history goes, the record chosen before is still read. No server
  // answers to that name: its lists are told as not had.
  gBoxes.clear();
  const unsigned timer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  change_server("ELSEWHERE");
  PtAppRemoveTimer(timer);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("ELSEWHERE"), std::string::npos) << gBoxes[0];
  EXPECT_EQ(PrevPageNum, 0);
  EXPECT_FALSE(PtWidgetIsRealized(HDataArr[0].time));
  EXPECT_STREQ(CurrDBRec.record, "");
  CurrDate = day_;
  PtTestClick(Find("hist_view_get_data"));
  EXPECT_EQ(PrevPageNum, 1);
  EXPECT_TRUE(PtWidgetIsRealized(HDataArr[0].time));

  // A time typed in is taken as it is typed, then Enter: the pages of the time before go.
  Enter("hist_view_time", "00:30:00");
  EXPECT_DOUBLE_EQ(CurrTime, 1800);
  EXPECT_EQ(PrevPageNum, 0);
  EXPECT_FALSE(PtWidgetIsRealized(HDataArr[0].time));
}

TEST_F(Frame, TextSamplesShowTheirBalloon) {
  // The server hands a text sample to the historian writer as it is written and keeps no copy:
  // one written before the writer (started by the server, beside it) has its names is lost, and
  // a history-only write tells no failure. The writer takes its direct name first: the queue's
  // name tells that both are there.
  ASSERT_TRUE(ts::WaitForName("MVRHDQ", 20000)) << "no historian";
  const int index = int(CSGetIndex(DemoServer::kName, "PLANT", 3, "NOTE") & 0xFFFF);
  const std::string text = "The second feed pump was started by hand after the first one tripped";
  struct timespec at{time_t(day_ + 120), 0};
  uint32_t status = 0;
  ASSERT_EQ(put_ZarnDBVal(DemoServer::kName, 3, index, 14, text.c_str(), &status, &at, 0), 1) << PW_err_msg;
  Open({"-D", "DEMO", "-G", "PLANT", "-T", "3", "-R", "NOTE"});
  CurrDate = day_;
  PtTestSelect(HvTree, 3);
  ASSERT_STREQ(CurrDBRec.record, "NOTE");
  ASSERT_TRUE(ts::WaitUntil([&] {
    PtTestClick(Find("hist_view_get_data"));
    return PrevPageNum > 0 || (Fld && Fld->readinfo->times[4].filled > 0);
  }, 30000));  // taken by the writer, the sample is in its file at once; the reader may still start
  PtWidget_t* value = HDataArr[0].value;
  EXPECT_EQ(std::string(PtTestText(value)), text);
  PtWidget_t* balloon = PtTestRest(value);
  ASSERT_NE(balloon, nullptr);
  EXPECT_EQ(std::string(PtTestText(balloon)), text);
  EXPECT_EQ(Size(balloon).w, 300);
  PtTestLeave(value);
  EXPECT_FALSE(PtWidgetIsAlive(balloon));
  EXPECT_EQ(PtTestRest(HDataArr[0].time), nullptr);
}

TEST_F(Frame, SettingsFile) {
  const std::string file = tree_.path() + "/conf/System/HistoryView.ini";
  ASSERT_TRUE(ts::WriteFile(file, "[Columns]\nTree=250\n"));
  Open({"-G", "PLANT"});
  EXPECT_EQ(Size(HvTree).w, 250);
  EXPECT_EQ(Size(HvWindow).w, 750);
  EXPECT_EQ(Size(HvWindow).h, 460);
  // Values differs from its default: written at the end.
  close_win();
  EXPECT_EQ(ts::ReadFile(file), "[Columns]\nTree=250\nValues=494\n\n[Window]\nWidth=750\nHeight=460\n");
  // Unchanged sizes: nothing is written.
  const std::string before = ts::ReadFile(file) + "[Misc]\n";
  ASSERT_TRUE(ts::WriteFile(file, before));
  close_win();
  EXPECT_EQ(ts::ReadFile(file), before);
  // The focus lost ends the program only with -q.
  PtTestWindowEvent(HvWindow, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_EQ(gEnded, -2);
  HvCloseOnFocusLoss = 1;
  PtTestWindowEvent(HvWindow, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_EQ(gEnded, 0);
}

// A size of the settings file below the window's least opens at the least size, and is not
// written back over the file's at the end: the least size was (the operator's size lost to one
// the layout chose). Resized by the operator, the window's size is written.
TEST_F(Frame, ASizeTheOperatorDidNotChooseIsNotWritten) {
  const std::string file = tree_.path() + "/conf/System/HistoryView.ini";
  ASSERT_TRUE(ts::WriteFile(file, "[Columns]\nTree=400\n\n[Window]\nWidth=500\nHeight=200\n"));
  Open({"-G", "PLANT"});
  ASSERT_GT(Size(HvWindow).w, 500);
  close_win();
  std::string saved = ts::ReadFile(file);
  EXPECT_NE(saved.find("Width=500\nHeight=200\n"), std::string::npos) << saved;
  ASSERT_EQ(PtTestWindowResize(HvWindow, 800, 520), 0);
  close_win();
  saved = ts::ReadFile(file);
  EXPECT_NE(saved.find("Width=800\nHeight=520\n"), std::string::npos) << saved;
}

// On a screen smaller than the size the settings file gives (800 by 600, under a window
// manager, its frame as its theme draws it and with a border thicker than the one guessed before
// the frame is known), the window opens no larger than the screen, laid out to it; closed with
// Выход without the operator sizing it, it leaves the file as it was (the screen's size and the
// samples' width in it were written as his, and on a larger screen the window opened small; under
// the thicker border, the size it was fitted to again once its frame was known).
class FrameOnASmallScreen : public dovrel::test::OnASmallScreen<Frame> {};
INSTANTIATE_TEST_SUITE_P(Borders, FrameOnASmallScreen, ::testing::Values(0, 8));
TEST_P(FrameOnASmallScreen, OpensWithinItAndKeepsTheFilesSize) {
  const std::string file = tree_.path() + "/conf/System/HistoryView.ini";
  const std::string settings = "[Columns]\nTree=320\nValues=874\n\n[Window]\nWidth=1200\nHeight=800\n";
  ASSERT_TRUE(ts::WriteFile(file, settings));
  Open({"-G", "PLANT"});
  // Whole on the screen once the window manager's own frame is known (it was fitted again to it
  // after the size it showed at was taken, and that was written as the operator's).
  ts::XDisplay::Frame frame;
  ASSERT_TRUE(PtTestWaitUntil([&] { return display_->Whole(frame = display_->FrameOf(PtWindowNativeId(HvWindow))); }, 20000))
      << frame.x << "," << frame.y << " " << frame.w << "x" << frame.h;
  EXPECT_LE(frame.w, 800);
  EXPECT_LE(frame.h, 600);
  EXPECT_EQ(PtTestJoin(ts::ControlsNotWhole(HvWindow)), "");
  PtTestClick(Find("b_exit"));
  EXPECT_EQ(gEnded, 0);
  EXPECT_EQ(ts::ReadFile(file), settings);
}

// Made as small as the operator can make it, the window keeps its buttons and fields whole,
// with the tree and a strip of the samples below them; made larger, the tree and the samples
// take the room. The window was cut, Тренд and the page buttons out of reach, and the samples'
// area kept its size in a larger window. Sized from the picture and from the settings file, one
// written smaller than the window can be made too: it opens at its least size, laid out for it
// (it kept the panes of the size written, Тренд and the page buttons cut).
TEST_F(Frame, TheWindowMadeSmallKeepsEveryControlWholeAndTheSamplesTakeTheRoom) {
  const std::string file = tree_.path() + "/conf/System/HistoryView.ini";
  const struct {
    const char* settings;
    int narrowest;  // the window made as small as it goes is no wider
  } cases[] = {
      {"", 711},
      {"[Columns]\nTree=400\n\n[Window]\nWidth=900\nHeight=560\n", 711},
      {"[Columns]\nTree=400\n\n[Window]\nWidth=500\nHeight=200\n", 711},
      {"[Columns]\nTree=700\n\n[Window]\nWidth=750\n", 6 + 700 + 150},
  };
  // The divider to the window's bottom, and the samples to its border at the right.
  auto laid_out = [&](PhDim_t window) {
    PhArea_t values{}, divider{};
    PtWidgetArea(Find("hist_view_scrollarea"), &values);
    PtWidgetArea(Find("hist_view_divider"), &divider);
    const int border = int(PtGetLong(Find("hist_view_divider"), Pt_ARG_BORDER_WIDTH));
    EXPECT_EQ(divider.pos.y + divider.size.h, window.h);
    EXPECT_EQ(values.pos.x + values.size.w + border, divider.size.w);
    EXPECT_EQ(divider.size.w, window.w - 6 + 2 * border);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    if (*c.settings) ASSERT_TRUE(ts::WriteFile(file, c.settings));
    Open({"-G", "PLANT"});
    EXPECT_EQ(PtTestJoin(ts::ControlsNotWhole(HvWindow)), "") << "as opened";
    {
      SCOPED_TRACE("as opened");
      laid_out(Size(HvWindow));
    }
    ASSERT_EQ(PtTestWindowResize(HvWindow, 40, 40), 0);
    EXPECT_EQ(PtTestJoin(ts::ControlsNotWhole(HvWindow)), "") << "made small";
    EXPECT_LE(Size(HvWindow).w, c.narrowest);
    const PhDim_t small = Size(HvWindow);
    ASSERT_EQ(PtTestWindowResize(HvWindow, small.w + 100, small.h + 80), 0);
    {
      SCOPED_TRACE("made larger");
      laid_out(PhDim_t{static_cast<unsigned short>(small.w + 100),
                       static_cast<unsigned short>(small.h + 80)});
    }
    EXPECT_EQ(PtTestJoin(ts::ControlsNotWhole(HvWindow)), "") << "made larger";
    PtDestroyWidget(HvWindow);
    hv_reset();
    unlink(file.c_str());
  }
}

TEST_F(Frame, NoFileIsCreatedAtTheEnd) {
  const std::string file = tree_.path() + "/conf/System/HistoryView.ini";
  Open({"-G", "PLANT"});
  PtTestClick(Find("b_exit"));
  EXPECT_EQ(gEnded, 0);
  EXPECT_EQ(ts::ReadFile(file).substr(0, 9), "[Window]\n");  // made with MIN .. Y, then the sizes
}

// A settings file that cannot be written at the end stays as it was, and the failure is told.
TEST_F(Frame, ASettingsFileThatCannotBeWrittenIsTold) {
  const std::string file = tree_.path() + "/conf/System/HistoryView.ini";
  ASSERT_TRUE(ts::WriteFile(file, "[Columns]\nTree=250\n"));
  Open({"-G", "PLANT"});
  for (const char* at : {"open", "write", "commit"}) {
    ts::FailingWrites failing(file, at);
    testing::internal::CaptureStdout();
    EXPECT_EQ(close_win(), -1) << at;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("HistoryView.ini"), std::string::npos) << at << ": " << out;
    EXPECT_EQ(ts::ReadFile(file), "[Columns]\nTree=250\n") << at;
    EXPECT_NE(ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat").find("HistoryView.ini"),
              std::string::npos) << at;
  }
  // The sizes were not taken as saved: the next end writes them.
  EXPECT_EQ(close_win(), 0);
  EXPECT_NE(ts::ReadFile(file), "[Columns]\nTree=250\n");
}

// A group list and a day list the server does not give for being busy are told once, with the
// server and the reason, not shown as a server without records or days; they are read again
// each second and shown when the server gives them.
TEST_F(Frame, ListsTheServerDoesNotGiveAreToldAndFilledWhenItDoes) {
  server_.Halt();
  setenv("DOVREL_TEST_REFUSE_REQUESTS", "25,67:10", 1);
  const std::string problem = server_.Resume();  // attached again it would ask for the groups
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  ASSERT_EQ(problem, "");
  // The library found the server again before the window asks (it looks for a lost server
  // after 30 seconds of its clock): the refusals are the server's, not a server not reached.
  static uint32_t now = 1000;
  ZarnSetRescanClock([] { return now; });
  struct SystemClockAtEnd {
    ~SystemClockAtEnd() { ZarnSetRescanClock(nullptr); }
  } restore;
  ASSERT_TRUE(ts::WaitUntil([] {
    now += 31;
    return (CSGetIndex(DemoServer::kName, "PLANT", 1, "LEVEL") & 0xFFFF) != 0;
  }, 20000));
  gBoxes.clear();
  const unsigned timer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  Open({"-D", "DEMO"});
  PtTestWait(1500);  // a read again or more while the server still refuses: not told again
  PtAppRemoveTimer(timer);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0],
            "Группы сервера DEMO не получены: сервер отказал в запросе (код 10)\n"
            "Список дней истории сервера DEMO не получен: сервер отказал в запросе (код 10)");
  EXPECT_EQ(PtTestSelect(HvTree, 1), -1);
  EXPECT_STREQ(PtTestText(Find("hist_view_date")), "");
  EXPECT_EQ(CurrDate, 0);
  server_.Halt();
  ASSERT_EQ(server_.Resume(), "");
  // The library looks for a lost server again after 30 seconds: a clock that runs fast.
  ZarnSetRescanClock([] {
    static uint32_t now = 100000;
    return now += 31;
  });
  EXPECT_TRUE(PtTestWaitUntil([&] { return CurrDate > 0; }, 10000));
  EXPECT_STRNE(PtTestText(Find("hist_view_date")), "");
  EXPECT_TRUE(PtTestWaitUntil([&] { return PtTestSelect(HvTree, 1) != -1; }, 10000));  // the group
  ZarnSetRescanClock(nullptr);
  EXPECT_EQ(gBoxes.size(), 1u);
}

// With nobody logged in the server gives no groups: told as no rights, not as a server lost,
// and not asked again each second (the refusal stands).
TEST_F(Frame, GroupsRefusedForWantOfRightsAreToldSoAndNotAskedAgain) {
  // The first user added ends the super-user a new installation gives every node.
  UserRecord op{};
  std::strncpy(op.name, "op", sizeof op.name - 1);
  ASSERT_EQ(AddUserAM(&op, 0x25, nullptr), 1);
  gBoxes.clear();
  const unsigned timer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  Open({"-D", "DEMO"});
  const int asked = gGroupMenus;
  PtTestWait(1500);  // the reading again would come within a second
  PtAppRemoveTimer(timer);
  EXPECT_EQ(gGroupMenus, asked);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0],
            "Группы сервера DEMO не получены: нет прав: сервер не даёт список этому пользователю "
            "(никто не вошёл или мал уровень доступа)");
}

// A tree the server gave partway (one group's types, not the other's) is told and left as it
// is: the branch the user chose stays chosen.
class TwoGroups : public Frame {
 protected:
  void SetUp() override {
    plant_ = dir_.path() + "/plant.txt";
    ASSERT_TRUE(ts::WriteFile(plant_,
                              "group AREA\nN FLOW desc=\"Flow\" value=1 units=m eu=0,10 prec=1 hist=1\n"
                              "group PLANT\nN LEVEL desc=\"Level\" value=1 units=m eu=0,10 prec=1 hist=1\n"));
    setenv("DOVREL_TEST_REFUSE_REQUESTS", "27:10", 1);  // busy from the second type list on
    setenv("DOVREL_TEST_REFUSE_FROM", "2", 1);
    Frame::SetUp();
    unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
    unsetenv("DOVREL_TEST_REFUSE_FROM");
  }
  ts::TempDir dir_;
};

TEST_F(TwoGroups, ATreeGivenPartwayKeepsWhatTheUserChose) {
  gBoxes.clear();
  const unsigned timer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  Open({"-D", "DEMO"});
  PtAppRemoveTimer(timer);
  ASSERT_EQ(gBoxes.size(), 1u);
  ASSERT_NE(PtTestSelect(HvTree, 1), -1);  // the group given
  PtTreeItem_t* chosen = PtTreeGetCurrent(HvTree);
  ASSERT_NE(chosen, nullptr);
  const int asked = gGroupMenus;
  PtTestWait(1500);  // the reading again would come within a second
  EXPECT_EQ(gGroupMenus, asked);
  EXPECT_EQ(PtTreeGetCurrent(HvTree), chosen);
}

// A historian that fails a read is told, not taken for a day without history.
class FailingHistorian : public Frame {
 protected:
  void SetUp() override {
    setenv("DOVREL_TEST_REFUSE_REQUESTS", "60:-1", 1);  // as the reader fails every read
    Frame::SetUp();
    unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  }
};

TEST_F(FailingHistorian, AReadThatFailsIsTold) {
  Open({"-D", "DEMO", "-G", "PLANT", "-T", "1", "-R", "LEVEL"});
  CurrDate = day_;
  CurrTime = 0;
  PtTestSelect(HvTree, 3);
  ASSERT_STREQ(CurrDBRec.record, "LEVEL");
  gBoxes.clear();
  const unsigned timer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  PtTestClick(Find("hist_view_get_data"));
  PtAppRemoveTimer(timer);
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(PrevPageNum, 0);
  EXPECT_FALSE(PtWidgetIsRealized(HDataArr[0].time));
}

}  // namespace
