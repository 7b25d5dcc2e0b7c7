// AlarmBoard against the real server on a small plant: the lines at start and from the queue,
// the acknowledgement by the operator's rights and the lines in view, the button's colour, the
// server's loss and return, the format reloaded at a focus loss, and the single instance.
#include <gtest/gtest.h>
#include <mqueue.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <algorithm>
#include <cstring>
#include <memory>
#include <climits>
#include <ctime>
#include <string>
#include <tuple>
#include <vector>

#include "admin/AlarmBoard/alarmboard.h"
#include "client/RecordHeader.h"
#include "client/RequestType.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/iosmgr.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/updm.h"
#include "client/transport.h"
#include "client/valproc.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/shownwhole.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"
#include "demo/testing/other_server.h"
#include "demo/testing/users.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"

namespace {

namespace ts = dovrel::test;

struct Box {
  std::string title, text;
  int shown = 0;
};
Box gBox;
int AnswerBox(void*, unsigned) {
  // Its clicks process events, this timer's next tick too: not again inside itself.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message) return Pt_CONTINUE;
  PtWidget_t* window = PtGetWindow(message);
  gBox.title = PtGetString(window, Pt_ARG_WINDOW_TITLE);
  gBox.text = PtTestText(message);
  ++gBox.shown;
  PtTestClick(PtTestFind(window, "btn1"));
  return Pt_END;
}

class Banner : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server posts its alarm sounds on a queue of this test's own, which Chimed reads.
    queue_ = "/alarmboard_test_" + std::to_string(getpid());
    setenv("DOVREL_SOUND_QUEUE", queue_.c_str(), 1);
    problem_ = server_.Start(DOVREL_SOURCE_DIR, tree_.path(),
                             std::string(DOVREL_SOURCE_DIR) + "/admin/AlarmBoard/tests/plant.txt");
    if (!problem_.empty()) GTEST_SKIP() << problem_;
    AlarmListReset();
  }
  void TearDown() override {
    if (window_) PtDestroyWidget(window_);
    MainWindow_g = nullptr;
    AlarmListReset();
    unsetenv("DOVREL_SOUND_QUEUE");
    mq_unlink(queue_.c_str());
  }
  void Open() {
    char arg0[] = "AlarmBoard";
    char* args[] = {arg0, nullptr};
    ApInitialize(1, args);
    ASSERT_EQ(AlarmBoardInit(1, args), 0);
    window_ = AlarmBoardOpenWindow();
    ASSERT_NE(window_, nullptr);
  }
  int Index(const char* group, const char* record, int type = 1) {
    return int(CSGetIndex(DemoServer::kName, group, type, record) & 0xFFFF);
  }
  uint32_t Flags(const char* group, const char* record, int type = 1) {
    uint8_t head[68] = {};
    CSQuery(6, DemoServer::kName, group, type, record, nullptr, nullptr, 68, head);
    return LeGetU32(head, RecHead::Flags);
  }
  // The record names of the lines shown, in order.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (int i = 0; i < DisplayedAlarmsCount_g; ++i)
      out.push_back(DisplayedAlarms_g[i]->record.body.alarm.record);
    return out;
  }
  // The text of line n as the list shows it.
  std::string LineText(int n) {
    const DvlListItem* items = static_cast<const DvlListItem*>(
        PtGetData(AlmListWidget_g, Dvl_ARG_LIST_ITEMS, nullptr));
    return items && n < PtGenListItemCount(AlmListWidget_g) ? items[n].cells[0].text : "";
  }
  bool WaitLines(const std::function<bool(const std::vector<std::string>&)>& pred,
                 int ms = 4000) {
    return ts::WaitUntil(
        [&] {
          PtTestWait(100);
          return pred(Lines());
        },
        ms);
  }
  // The acknowledge button clicked as the operator clicks it, every box it brings answered and
  // counted until the list is settled (polls run meanwhile: a box at a poll is counted too).
  Box Acknowledge(const std::function<bool(const std::vector<std::string>&)>& settled) {
    gBox = Box{};
    const unsigned told = PtAppAddTimer(20, 20, AnswerBox, nullptr);
    PtTestClick(PtTestFind(window_, "BtnAcknowledge"));
    EXPECT_TRUE(WaitLines(settled)) << Lines().size() << " " << AlarmsToAck_g;
    PtAppRemoveTimer(told);
    return gBox;
  }
  // What the operator is told when a point's acknowledgement is held back (its lines named).
  static std::string HeldBack(const char* points) {
    char text[1024];
    QvFormatText(text, sizeof text, GetMsg(29260, nullptr), points);
    return Cp866ToUtf8(text) + "\n" + Cp866ToUtf8(GetMsg(29261, nullptr));
  }
  void AddUsers() {
    int level = 0;
    ASSERT_EQ(LoginAM("admin", "", 0, &level, DemoServer::kName), 1);  // no users yet
    ASSERT_EQ(AddTestUsers({{"guest", DemoServer::kName, 0, 8},
                            {"op", DemoServer::kName, 0x4, 0x40},
                            {"chief", DemoServer::kName, 0x4, 0xF0}},
                           "pw"),
              "");
  }
  void LogIn(const char* name) {
    int got = 0;
    ASSERT_EQ(LoginAM(name, "pw", 0, &got, DemoServer::kName), 1) << name;
  }

  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  std::string problem_, queue_;
  PtWidget_t* window_ = nullptr;
};

TEST_F(Banner, LinesFromTheDatabaseAndTheQueue) {
  // Raised before the start: from the database (and the queue's head).
  ASSERT_EQ(HeaderBits(DemoServer::kName, Index("OTHER", "M1"), 1, 1), 1);
  ASSERT_EQ(WriteNumeric(Index("AREA", "N1"), 150), 1);
  Open();
  EXPECT_TRUE(WaitLines([](auto& l) { return l.size() == 2; })) << Lines().size();
  EXPECT_EQ(PtGetLong(AckButton_g, Pt_ARG_FILL_COLOR), 0xFF0000);
  // A value past a limit shows within a poll, at the top.
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 95), 1);
  EXPECT_TRUE(WaitLines([](auto& l) { return !l.empty() && l[0] == "N2"; }, 1500));
  EXPECT_NE(LineText(0).find("N2"), std::string::npos);
  // The lines, laid out by character position, are drawn in a fixed-pitch font.
  const char* font = PtGetString(AlmListWidget_g, Pt_ARG_LIST_FONT);
  ASSERT_NE(font, nullptr);
  PhRect_t narrow{}, wide{};
  PhPoint_t at{0, 0};
  ASSERT_TRUE(PgExtentText(&narrow, &at, font, "iiiiiiii", 8));
  ASSERT_TRUE(PgExtentText(&wide, &at, font, "WWWWWWWW", 8));
  EXPECT_EQ(narrow.lr.x - narrow.ul.x, wide.lr.x - wide.ul.x) << font;
  // The group selector filters; a new batch brings it back to every group.
  PtWidget_t* group = PtTestFind(window_, "CbxGroup");
  int other = PtListItemPos(group, "OTHER");
  ASSERT_GT(other, 1);
  PtTestSelect(group, other);
  EXPECT_EQ(Lines(), std::vector<std::string>{"M1"});
  ASSERT_EQ(WriteNumeric(Index("AREA", "N3"), 1), 1);
  EXPECT_TRUE(WaitLines([](auto& l) { return l.size() == 4; }, 1500));
  EXPECT_STREQ(AlarmFilter_g.group, "*");
  // The level box and a hide switch.
  PtSetResource(PtTestFind(window_, "LevelA"), Pt_ARG_NUMERIC_VALUE, 3, 0);
  SeeEvLevelChanged(PtTestFind(window_, "LevelA"), nullptr, nullptr);
  EXPECT_EQ(Lines(), std::vector<std::string>{"M1"});
  PtSetResource(PtTestFind(window_, "LevelA"), Pt_ARG_NUMERIC_VALUE, 0, 0);
  SeeEvLevelChanged(PtTestFind(window_, "LevelA"), nullptr, nullptr);
  PtTestClick(PtTestFind(window_, "PtCleared"));
  EXPECT_EQ(Lines().size(), 3u);  // M1 is unacknowledged but not active
}

// A limit crossed and returned within a second, before anyone acknowledged it, stays on the
// list as the alarm it was (its value, limit and limit bit) in the colour the point has again,
// until it is acknowledged: whether the banner ran through it or started after it.
TEST_F(Banner, AnAlarmReturnedUnacknowledgedShowsWhatItWas) {
  // The limit crossed and the value back, both within a second; the colour of the return,
  // other than the alarm's.
  auto raiseAndReturn = [&](const char* record, uint32_t* colour) {
    const int index = Index("AREA", record);
    ASSERT_EQ(WriteNumeric(index, 150), 1);  // past the alarm limit of 100
    uint8_t head[68] = {};
    CSQuery(6, DemoServer::kName, "AREA", 1, record, nullptr, nullptr, 68, head);
    const uint32_t alarm = LeGetU32(head, RecHead::Colour);
    ASSERT_EQ(WriteNumeric(index, 50), 1);
    CSQuery(6, DemoServer::kName, "AREA", 1, record, nullptr, nullptr, 68, head);
    *colour = LeGetU32(head, RecHead::Colour);
    ASSERT_NE(*colour, alarm);
    ASSERT_EQ(Flags("AREA", record) & (AlarmBit::Active | AlarmBit::Unacknowledged),
              AlarmBit::Unacknowledged);
  };
  auto returned = [](const std::vector<std::string>& l) {
    for (int i = 0; i < int(l.size()); ++i)
      if (DisplayedAlarms_g[i]->record.flags & AlarmBit::Active) return false;
    return true;
  };
  uint32_t colour[2] = {};
  raiseAndReturn("N1", &colour[0]);  // before the banner starts: its list is built after it
  Open();
  ASSERT_TRUE(WaitLines([&](auto& l) { return l.size() == 1 && returned(l); })) << Lines().size();
  raiseAndReturn("N2", &colour[1]);  // while it runs
  ASSERT_TRUE(WaitLines([&](auto& l) { return l.size() == 2 && returned(l); })) << Lines().size();
  for (int i = 0; i < 2; ++i) {
    const AlarmEventRecord& shown = DisplayedAlarms_g[i]->record;
    const int which = std::string(shown.body.alarm.record) == "N1" ? 0 : 1;
    SCOPED_TRACE(shown.body.alarm.record);
    EXPECT_EQ(shown.value, 150);
    EXPECT_EQ(shown.body.alarm.detail.numeric.limit, 100);
    EXPECT_TRUE(shown.flags & RecordFlag::HighHigh);
    EXPECT_TRUE(shown.flags & AlarmBit::Unacknowledged);
    EXPECT_EQ(shown.colour, colour[which]);
    EXPECT_NE(LineText(i).find("150.0"), std::string::npos) << LineText(i);
    EXPECT_NE(LineText(i).find("100.0"), std::string::npos) << LineText(i);
  }
  EXPECT_EQ(AlarmsToAck_g, 2);
  EXPECT_EQ(PtGetLong(AckButton_g, Pt_ARG_FILL_COLOR), 0xFF0000);
  // Acknowledged, the alarm is over.
  ASSERT_EQ(HeaderBits(DemoServer::kName, Index("AREA", "N1"), 1, 0), 1);
  EXPECT_TRUE(WaitLines([](auto& l) { return l == std::vector<std::string>{"N2"}; }));
  EXPECT_EQ(AlarmsToAck_g, 1);
}

// A limit crossed and followed by another limit of the same point before anyone acknowledged
// it (past the alarm limit, then back under it but still past the warning limit, then
// normal, each within a second) stays on the list as the alarm it was beside the one that
// followed, whether the banner ran through it or started after it; the point's
// acknowledgement, at the server or from the banner's button, takes both.
TEST_F(Banner, AnAlarmFollowedByAnotherOfItsPointStaysUntilAcknowledged) {
  auto crossBothAndReturn = [&](const char* record) {
    const int index = Index("AREA", record);
    ASSERT_EQ(WriteNumeric(index, 150), 1);  // past the alarm limit of 100
    ASSERT_EQ(WriteNumeric(index, 95), 1);   // under it, past the warning limit of 90
    ASSERT_EQ(WriteNumeric(index, 50), 1);   // normal
  };
  // The lines of one record: its value and limit, and whether it awaits acknowledgement.
  using Line = std::tuple<double, double, bool>;
  auto linesOf = [&](const char* record) {
    std::vector<Line> out;
    for (int i = 0; i < DisplayedAlarmsCount_g; ++i) {
      const AlarmEventRecord& r = DisplayedAlarms_g[i]->record;
      if (std::string(r.body.alarm.record) == record)
        out.emplace_back(r.value, r.body.alarm.detail.numeric.limit,
                         (r.flags & AlarmBit::Unacknowledged) != 0);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<Line> both = {Line{95, 90, true}, Line{150, 100, true}};
  crossBothAndReturn("N1");  // before the banner starts
  Open();
  ASSERT_TRUE(WaitLines([&](auto&) { return linesOf("N1") == both; })) << Lines().size();
  crossBothAndReturn("N2");  // while it runs
  ASSERT_TRUE(WaitLines([&](auto&) { return linesOf("N2") == both; })) << Lines().size();
  EXPECT_EQ(Lines().size(), 4u);
  EXPECT_EQ(AlarmsToAck_g, 4);
  for (int i = 0; i < DisplayedAlarmsCount_g; ++i) {
    const AlarmEventRecord& r = DisplayedAlarms_g[i]->record;
    SCOPED_TRACE(LineText(i));
    // Over, in the colour the point has now.
    uint8_t head[68] = {};
    CSQuery(6, DemoServer::kName, "AREA", 1, r.body.alarm.record, nullptr, nullptr, 68, head);
    EXPECT_EQ(r.colour, LeGetU32(head, RecHead::Colour));
    EXPECT_EQ(r.flags & AlarmBit::Active, 0u);
    EXPECT_NE(r.flags & (r.value == 150 ? RecordFlag::HighHigh : RecordFlag::High), 0u);
    EXPECT_NE(LineText(i).find(r.value == 150 ? "150.0" : "95.0"), std::string::npos);
  }
  // Acknowledged at the server (as from a mimic), the point's alarms are over.
  ASSERT_EQ(HeaderBits(DemoServer::kName, Index("AREA", "N1"), 1, 0), 1);
  ASSERT_TRUE(WaitLines([](auto& l) { return l == std::vector<std::string>{"N2", "N2"}; }))
      << Lines().size();
  EXPECT_EQ(AlarmsToAck_g, 2);
  // Acknowledged from the banner, the lines in view.
  PtTestClick(PtTestFind(window_, "BtnAcknowledge"));
  EXPECT_TRUE(WaitLines([](auto& l) { return l.empty(); })) << Lines().size();
  EXPECT_EQ(AlarmsToAck_g, 0);
  EXPECT_EQ(PtGetLong(AckButton_g, Pt_ARG_FILL_COLOR), 0xC0C0C0);
}

// Only the lines in view are acknowledged: a line kept for an alarm that another of its point
// followed, acknowledged in view while the point's newer alarm is out of view, goes from the
// list alone; the point stays unacknowledged at the server, its newer line red, for the
// operator to see (acknowledged at the server, the point's critical alarm went unseen). With
// the newer line in view too, the point is acknowledged at the server.
TEST_F(Banner, AKeptLineAcknowledgedInViewLeavesTheNewerAlarmOutOfViewUnacknowledged) {
  // N2 past the alarm limit, then under it past the warning limit, the other sensors' alarms
  // between. Newest first: N2 at 95, M1, N8 .. N3, N1, then N2's kept line at 150.
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 150), 1);
  for (const char* n : {"N1", "N3", "N4", "N5", "N6", "N7", "N8"})
    ASSERT_EQ(WriteNumeric(Index("AREA", n), 150), 1);
  ASSERT_EQ(WriteNumeric(Index("OTHER", "M1"), 150), 1);
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 95), 1);
  Open();
  const std::vector<std::string> all = {"N2", "M1", "N8", "N7", "N6",
                                        "N5", "N4", "N3", "N1", "N2"};
  ASSERT_TRUE(WaitLines([&](auto& l) { return l == all; })) << Lines().size();
  ASSERT_EQ(DisplayedAlarms_g[9]->record.value, 150);
  const int visible = int(PtGetLong(AlmListWidget_g, Pt_ARG_VISIBLE_COUNT));
  ASSERT_GE(visible, 1);
  ASSERT_LE(visible, 8);
  // The first page: N2's newer line in view, its kept alarm (past the alarm limit) out of
  // view. The other points in view are acknowledged; N2 is not, at the server or here: its
  // acknowledgement would take the alarm out of view with it unseen.
  // The operator is told why N2 stays red, once.
  PtSetResource(AlmListWidget_g, Pt_ARG_TOP_ITEM_POS, 1, 0);
  PtTestWait(50);
  Box told = Acknowledge(
      [&](auto& l) { return l == all && AlarmsToAck_g == 10 - (visible - 1); });
  EXPECT_EQ(told.shown, 1);
  EXPECT_EQ(told.title, "AlarmBoard");
  EXPECT_EQ(told.text, HeldBack("AREA.N2"));
  EXPECT_NE(Flags("AREA", "N2") & AlarmBit::Unacknowledged, 0u) << "acknowledged unseen";
  ASSERT_NE(DisplayedAlarms_g[9], nullptr);
  EXPECT_EQ(DisplayedAlarms_g[9]->record.value, 150);
  // The last page: N2's newer line out of view.
  // The other points in view acknowledged at the server, their records come back; N2's
  // newer line stays unacknowledged, with the lines between the two pages, and the operator
  // is told why.
  PtSetResource(AlmListWidget_g, Pt_ARG_TOP_ITEM_POS, 10 - visible + 1, 0);
  PtTestWait(50);
  told = Acknowledge([&](auto& l) {
    return l == std::vector<std::string>(all.begin(), all.end() - 1) &&
           AlarmsToAck_g == 1 + std::max(0, 10 - 2 * visible);
  });
  EXPECT_EQ(told.shown, 1);
  EXPECT_EQ(told.text, HeldBack("AREA.N2"));
  EXPECT_NE(Flags("AREA", "N2") & AlarmBit::Unacknowledged, 0u) << "acknowledged unseen";
  ASSERT_NE(DisplayedAlarms_g[0], nullptr);
  EXPECT_NE(DisplayedAlarms_g[0]->record.flags & AlarmBit::Unacknowledged, 0u);
  // The first page, N2's newer line in view: the point is acknowledged, nothing to tell.
  PtSetResource(AlmListWidget_g, Pt_ARG_TOP_ITEM_POS, 1, 0);
  PtTestWait(50);
  told = Acknowledge([&](auto&) { return AlarmsToAck_g == std::max(0, 10 - 2 * visible); });
  EXPECT_EQ(told.shown, 0) << told.text;
  EXPECT_EQ(Flags("AREA", "N2") & AlarmBit::Unacknowledged, 0u);
}

// A line kept beside a point's newer alarm that the operator's filter hides (cleared lines
// hidden: a kept line is over) is not waited for: the newer line acknowledged acknowledges the
// point. Waited for, it never came into view, and the point stayed red for good.
TEST_F(Banner, AKeptLineTheFilterHidesHoldsNoAcknowledgementBack) {
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 150), 1);
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 95), 1);
  Open();
  ASSERT_TRUE(WaitLines([&](auto& l) { return l == std::vector<std::string>{"N2", "N2"}; }));
  PtTestClick(PtTestFind(window_, "PtCleared"));
  ASSERT_TRUE(WaitLines([&](auto& l) { return l == std::vector<std::string>{"N2"}; }));
  const Box told = Acknowledge([&](auto&) { return AlarmsToAck_g == 0; });
  EXPECT_EQ(told.shown, 0) << told.text;
  EXPECT_EQ(Flags("AREA", "N2") & AlarmBit::Unacknowledged, 0u) << "held back by a hidden line";
}

// A point's newer, active alarm that the operator's filter hides (critical alarms hidden) is not
// acknowledged with the warning kept beside it in view: the kept line goes from the list alone
// and the critical alarm stays unacknowledged, to be seen when the filter is cleared.
TEST_F(Banner, AHiddenNewerAlarmIsNotAcknowledgedWithAKeptLineInView) {
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 95), 1);   // past the warning limit
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 150), 1);  // then past the alarm limit
  Open();
  ASSERT_TRUE(WaitLines([&](auto& l) { return l == std::vector<std::string>{"N2", "N2"}; }));
  PtTestClick(PtTestFind(window_, "PtCritical"));
  ASSERT_TRUE(WaitLines([&](auto& l) { return l == std::vector<std::string>{"N2"}; }));
  const Box told = Acknowledge([&](auto& l) { return l.empty() && AlarmsToAck_g == 1; });
  EXPECT_EQ(told.shown, 1);
  EXPECT_EQ(told.text, HeldBack("AREA.N2"));
  EXPECT_NE(Flags("AREA", "N2") & AlarmBit::Unacknowledged, 0u) << "acknowledged unseen";
  PtTestClick(PtTestFind(window_, "PtCritical"));
  EXPECT_TRUE(WaitLines([&](auto& l) {
    return l == std::vector<std::string>{"N2"} && DisplayedAlarms_g[0] &&
           DisplayedAlarms_g[0]->record.value == 150 && AlarmsToAck_g == 1;
  })) << AlarmsToAck_g;
}

// A kept alarm hidden by another filter than the cleared lines' (critical alarms hidden) holds
// the point's acknowledgement back as a newer one does: the warning acknowledged in view, the
// critical alarm kept beside it is there, unacknowledged, when the filter is cleared.
TEST_F(Banner, AKeptAlarmHiddenByItsKindHoldsTheAcknowledgementBack) {
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 150), 1);  // past the alarm limit
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 95), 1);   // back to the warning band
  Open();
  ASSERT_TRUE(WaitLines([&](auto& l) { return l == std::vector<std::string>{"N2", "N2"}; }));
  PtTestClick(PtTestFind(window_, "PtCritical"));
  ASSERT_TRUE(WaitLines([&](auto& l) { return l == std::vector<std::string>{"N2"}; }));
  const Box told = Acknowledge(
      [&](auto& l) { return l == std::vector<std::string>{"N2"} && AlarmsToAck_g == 2; });
  EXPECT_EQ(told.shown, 1);
  EXPECT_EQ(told.text, HeldBack("AREA.N2"));
  EXPECT_NE(Flags("AREA", "N2") & AlarmBit::Unacknowledged, 0u) << "acknowledged unseen";
  PtTestClick(PtTestFind(window_, "PtCritical"));
  EXPECT_TRUE(WaitLines([&](auto& l) {
    return l == std::vector<std::string>{"N2", "N2"} && DisplayedAlarms_g[1] &&
           DisplayedAlarms_g[1]->record.value == 150 && AlarmsToAck_g == 2;
  })) << AlarmsToAck_g;
}

// Alarms acknowledged in view stay acknowledged when the banner registers again (another
// server chosen and back, as at its start or a reconnection): the server then sends its whole
// list of alarms again from the oldest, each alarm of the point and its acknowledgement, which
// takes the line kept for the alarm another followed as it takes the newer one. Outliving it,
// the kept line came back unacknowledged, the button red, at every registration.
TEST_F(Banner, AlarmsAcknowledgedInViewStayAcknowledgedWhenTheBannerRegistersAgain) {
  OtherServer other;
  std::string problem = other.Start(DOVREL_SOURCE_DIR, "group FAR\nN FAR1 desc=\"Far sensor\" value=50 units=C "
                                                     "eu=0,200 limits=100,90,10,5 prec=1 level=2\n");
  if (!problem.empty()) GTEST_SKIP() << problem;
  Open();
  const int index = Index("AREA", "N1");
  ASSERT_EQ(WriteNumeric(index, 95), 1);   // past the warning limit of 90
  ASSERT_EQ(WriteNumeric(index, 150), 1);  // past the alarm limit of 100
  ASSERT_TRUE(WaitLines([](auto& l) { return l == std::vector<std::string>{"N1", "N1"}; }))
      << Lines().size();
  PtTestClick(PtTestFind(window_, "BtnAcknowledge"));
  ASSERT_EQ(Flags("AREA", "N1") & AlarmBit::Unacknowledged, 0u);
  ASSERT_EQ(WriteNumeric(index, 50), 1);  // normal again
  ASSERT_TRUE(WaitLines([](auto& l) { return l.empty(); })) << Lines().size();
  ASSERT_EQ(AlarmsToAck_g, 0);
  PtWidget_t* servers = PtTestFind(window_, "CbxServer");
  PtTestSelect(servers, PtListItemPos(servers, OtherServer::kName));
  ASSERT_STREQ(GszServerName, OtherServer::kName);
  PtTestSelect(servers, PtListItemPos(servers, DemoServer::kName));
  ASSERT_STREQ(GszServerName, DemoServer::kName);
  // An alarm raised now comes after the server's whole list: when it shows, the list is read.
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 150), 1);
  ASSERT_TRUE(WaitLines([](auto& l) { return std::count(l.begin(), l.end(), "N2") == 1; }))
      << Lines().size();
  EXPECT_EQ(Lines(), std::vector<std::string>{"N2"});
  EXPECT_EQ(AlarmsToAck_g, 1);
}

// A kept line the operator's acknowledgement took from this banner alone (the point's newer
// alarm hidden, so the point stays unacknowledged) stays gone when the banner registers again
// (another server chosen and back, as at a reconnection): the server's list sent again whole
// brought it back, red, while its point awaited acknowledgement. An earlier alarm of the point,
// acknowledged and over, comes first in that list: its acknowledgement is older than the line
// taken, and does not make it come back either.
TEST_F(Banner, AKeptLineTakenFromTheBannerStaysGoneWhenTheBannerRegistersAgain) {
  OtherServer other;
  std::string problem = other.Start(DOVREL_SOURCE_DIR, "group FAR\nN FAR1 desc=\"Far sensor\" value=50 units=C "
                                                     "eu=0,200 limits=100,90,10,5 prec=1 level=2\n");
  if (!problem.empty()) GTEST_SKIP() << problem;
  Open();
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 95), 1);  // the earlier alarm, acknowledged, over
  ASSERT_TRUE(WaitLines([&](auto& l) { return l == std::vector<std::string>{"N2"}; }));
  ASSERT_EQ(HeaderBits(DemoServer::kName, Index("AREA", "N2"), 1, 0), 1);
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 50), 1);
  ASSERT_TRUE(WaitLines([&](auto& l) { return l.empty(); })) << Lines().size();
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 95), 1);   // past the warning limit
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 150), 1);  // then past the alarm limit
  ASSERT_TRUE(WaitLines([&](auto& l) { return l == std::vector<std::string>{"N2", "N2"}; }));
  // Critical alarms hidden: the kept warning alone in view goes from this banner's list.
  PtTestClick(PtTestFind(window_, "PtCritical"));
  ASSERT_TRUE(WaitLines([&](auto& l) { return l == std::vector<std::string>{"N2"}; }));
  Acknowledge([&](auto& l) { return l.empty() && AlarmsToAck_g == 1; });
  ASSERT_NE(Flags("AREA", "N2") & AlarmBit::Unacknowledged, 0u);
  PtTestClick(PtTestFind(window_, "PtCritical"));
  PtWidget_t* servers = PtTestFind(window_, "CbxServer");
  PtTestSelect(servers, PtListItemPos(servers, OtherServer::kName));
  ASSERT_STREQ(GszServerName, OtherServer::kName);
  PtTestSelect(servers, PtListItemPos(servers, DemoServer::kName));
  ASSERT_STREQ(GszServerName, DemoServer::kName);
  // An alarm raised now comes after the server's whole list: when it shows, the list is read.
  ASSERT_EQ(WriteNumeric(Index("AREA", "N3"), 150), 1);
  ASSERT_TRUE(WaitLines([](auto& l) { return std::count(l.begin(), l.end(), "N3") == 1; }))
      << Lines().size();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"N3", "N2"}));
  ASSERT_EQ(DisplayedAlarmsCount_g, 2);
  EXPECT_EQ(DisplayedAlarms_g[1]->record.value, 150);
  EXPECT_EQ(AlarmsToAck_g, 2);
  // Acknowledged at the server, the point's alarm goes; a warning after it is a new alarm,
  // shown again.
  ASSERT_EQ(HeaderBits(DemoServer::kName, Index("AREA", "N2"), 1, 0), 1);
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 95), 1);
  EXPECT_TRUE(WaitLines([](auto& l) {
    return l == std::vector<std::string>{"N2", "N3"} && DisplayedAlarms_g[0]->record.value == 95 &&
           AlarmsToAck_g == 2;
  })) << Lines().size() << " " << AlarmsToAck_g;
}

// A kept line taken from the banner stays gone at a registration whatever the point's history
// before it in the server's list and whatever the field's clock: the banner follows the list's
// order, in which the point's acknowledgements stand before or after the line taken. The field's
// time stamps and the acknowledging station's are of two clocks, and a warning come again
// after a return is the line of its last time. An acknowledgement at the server while the banner
// was away ends the line taken: the warning and the alarm raised after it are shown.
struct TakenLineCase {
  const char* name;
  int behind;                // seconds the field's clock is behind
  std::vector<double> before, away;  // N2's values, kAck its acknowledgement at the server
  std::vector<double> after;         // N2's lines at the registration again, their values
};
constexpr double kAck = -1;
void PrintTo(const TakenLineCase& c, std::ostream* out) { *out << c.name; }

class TakenKeptLine : public Banner, public ::testing::WithParamInterface<TakenLineCase> {
 protected:
  // N2's history: values at the field's time (the milliseconds keep their order), each
  // acknowledgement at this station's.
  void Run(const std::vector<double>& steps) {
    const int index = Index("AREA", "N2");
    for (double value : steps) {
      if (value == kAck) {
        ASSERT_EQ(HeaderBits(DemoServer::kName, index, 1, 0), 1);
        continue;
      }
      ASSERT_EQ(ProcessData(index, RecType::Numeric, std::time(nullptr) - GetParam().behind,
                            10 * ++step_, &value, 0),
                1);
    }
  }
  int step_ = 0;
};

TEST_P(TakenKeptLine, StaysGoneWhenTheBannerRegistersAgain) {
  OtherServer other;
  const std::string problem =
      other.Start(DOVREL_SOURCE_DIR, "group FAR\nN FAR1 desc=\"Far sensor\" value=50 units=C "
                                     "eu=0,200 limits=100,90,10,5 prec=1 level=2\n");
  if (!problem.empty()) GTEST_SKIP() << problem;
  Open();
  Run(GetParam().before);
  // The warning kept beside the alarm; critical alarms hidden, it goes from this banner alone.
  ASSERT_TRUE(WaitLines([&](auto& l) {
    return l == std::vector<std::string>{"N2", "N2"} && DisplayedAlarms_g[1]->record.value == 95;
  })) << Lines().size();
  PtTestClick(PtTestFind(window_, "PtCritical"));
  ASSERT_TRUE(WaitLines([&](auto& l) { return l == std::vector<std::string>{"N2"}; }));
  EXPECT_EQ(Acknowledge([&](auto& l) { return l.empty() && AlarmsToAck_g == 1; }).text,
            HeldBack("AREA.N2"));
  ASSERT_NE(Flags("AREA", "N2") & AlarmBit::Unacknowledged, 0u);
  PtTestClick(PtTestFind(window_, "PtCritical"));
  PtWidget_t* servers = PtTestFind(window_, "CbxServer");
  PtTestSelect(servers, PtListItemPos(servers, OtherServer::kName));
  ASSERT_STREQ(GszServerName, OtherServer::kName);
  // The field's writer goes on at the plant's server.
  ASSERT_NE(ClientServerAttach(64000, DemoServer::kName), nullptr);
  Run(GetParam().away);
  ASSERT_NE(ClientServerAttach(64000, OtherServer::kName), nullptr);
  PtTestSelect(servers, PtListItemPos(servers, DemoServer::kName));
  ASSERT_STREQ(GszServerName, DemoServer::kName);
  // An alarm raised now comes after the server's whole list: when it shows, the list is read.
  ASSERT_EQ(WriteNumeric(Index("AREA", "N3"), 150), 1);
  ASSERT_TRUE(WaitLines([](auto& l) { return std::count(l.begin(), l.end(), "N3") == 1; }))
      << Lines().size();
  std::vector<double> after;
  for (int i = 0; i < DisplayedAlarmsCount_g; ++i)
    if (std::string(DisplayedAlarms_g[i]->record.body.alarm.record) == "N2")
      after.push_back(DisplayedAlarms_g[i]->record.value);
  EXPECT_EQ(after, GetParam().after);
  EXPECT_EQ(Lines().size(), 1 + GetParam().after.size());
  EXPECT_EQ(AlarmsToAck_g, 1 + int(GetParam().after.size()));
  // Acknowledged at the server, the point's alarms go; a warning after it is a new alarm, shown.
  ASSERT_EQ(HeaderBits(DemoServer::kName, Index("AREA", "N2"), 1, 0), 1);
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 95), 1);
  EXPECT_TRUE(WaitLines([](auto& l) {
    return l == std::vector<std::string>{"N2", "N3"} && DisplayedAlarms_g[0]->record.value == 95 &&
           AlarmsToAck_g == 2;
  })) << Lines().size() << " " << AlarmsToAck_g;
}

INSTANTIATE_TEST_SUITE_P(
    Histories, TakenKeptLine,
    ::testing::Values(
        // Acknowledged and normal, then the warning and the alarm within the minute the
        // field's clock is behind: the acknowledgement's time is after the warning's.
        TakenLineCase{"FieldClockBehind", 60, {95, kAck, 50, 95, 150}, {}, {150}},
        // Past the warning limit, back, past it again, then the alarm.
        TakenLineCase{"WarningAgainAfterAReturn", 0, {95, 50, 95, 150}, {}, {150}},
        // Acknowledged at the server while the banner was away, then the warning and the alarm
        // again: both new, both shown.
        TakenLineCase{"AcknowledgedWhileAway", 0, {95, 150}, {kAck, 50, 95, 150}, {150, 95}}),
    [](const auto& info) { return std::string(info.param.name); });

// The plant's colours on the dark list, acknowledged lines in them as they have always been
// drawn (lightened, keeping their hue, by sixteenths until they read on the list's 0x202020),
// unacknowledged lines filled with them under a black or white text. Only the line clicked has
// its text made to read on the selection bar as well, where it is drawn; the others keep their
// colours (made for the bar as well, every line was pushed to pastels: red to pink, blue and
// navy nearly alike). A filled line keeps its fill when selected, framed two pixels wide in a
// colour that reads on it.
TEST_F(Banner, OnlyTheClickedLineIsColouredForTheBarInEveryColourOfThePlant) {
  Open();
  PtWidget_t* list = AlmListWidget_g;
  ASSERT_NE(list, nullptr);
  const long listFill = PtGetLong(list, Pt_ARG_FILL_COLOR);
  const long bar = PtGetLong(list, Pt_ARG_SELECTION_FILL_COLOR);
  ASSERT_EQ(listFill, 0x202020);
  const int border = int(PtGetLong(list, Pt_ARG_BORDER_WIDTH));
  const PhDim_t* dim = nullptr;
  PtGetResource(list, Pt_ARG_DIM, &dim, 0);
  ASSERT_NE(dim, nullptr);
  const int width = dim->w;
  const struct {
    uint32_t colour, onList;  // the acknowledged line's text colour
  } colours[] = {{0x00FF00, 0x00FF00}, {0xFF0000, 0xFF3F3F}, {0xFFFF00, 0xFFFF00},
                 {0x808080, 0x878787}, {0x0000FF, 0x7F7FFF}, {0xFFFFFF, 0xFFFFFF},
                 {0x000000, 0x8F8F8F}, {0x000080, 0x8F8FC7}, {0x006000, 0x5F9B5F},
                 {0x008000, 0x3F9F3F}, {0x00C000, 0x00C000}, {0x800000, 0xBF7F7F},
                 {0xC00000, 0xDB6F6F}, {0xFF00FF, 0xFF00FF}, {0xFF8000, 0xFF8000}};
  // The lines are of records the server does not hold: the look for records deleted under their
  // lines, made at a poll that finds the record set new to the program, would take them off
  // between one click and the next. It is taken as made, once the set stands (a server just
  // started tells a new set at every asking for a moment).
  uint32_t standing = 0;
  ASSERT_TRUE(PtTestWaitUntil(
      [&] {
        const uint32_t now = UpdmRecordSetGeneration(DemoServer::kName);
        const bool stands = now != 0 && now == standing;
        standing = now;
        if (!stands) PtTestWait(100);
        return stands;
      },
      10000));
  RecordSetChecked_g = standing;
  int index = 900;
  for (const auto& c : colours) {
    // Two alarms of a group of their own, the one acknowledged; the filter shows the group.
    char group[16];
    std::snprintf(group, sizeof group, "C%06X", c.colour);
    for (uint32_t flags : {AlarmBit::Active, AlarmBit::Active | AlarmBit::Unacknowledged}) {
      AlarmEventRecord r{};
      r.kind = AlarmKind::RecordAlarm;
      r.index = uint16_t(++index);
      r.recordType = 1;
      r.timeStamp = double(std::time(nullptr));
      r.flags = flags | 0x01000000;
      r.colour = c.colour;
      r.level = 1;
      std::snprintf(r.body.alarm.group, sizeof r.body.alarm.group, "%s", group);
      std::snprintf(r.body.alarm.record, sizeof r.body.alarm.record, "R%d", index);
      UpdateAlarmList(DemoServer::kName, &r, &GstAlmList, kAlarmListCapacity);
    }
    std::snprintf(AlarmFilter_g.group, sizeof AlarmFilter_g.group, "%s", group);
    DisplayQueue();
    ASSERT_EQ(DisplayedAlarmsCount_g, 2) << group;
    const int h = PtGenListFirstItem(list)->size.h;
    // The text drawn on line n: the colour standing out most from what is behind it.
    auto ink = [&](int n, long behind) {
      const int top = border + n * h;
      return long(PtTestInk(list, border + 3, top + 2, width - border - 4, top + h - 3, behind));
    };
    auto unacked = [](int n) { return DisplayedAlarms_g[n]->record.flags & AlarmBit::Unacknowledged; };
    // What is behind line n's text while it is not selected.
    auto back = [&](int n) { return unacked(n) ? long(c.colour) : listFill; };
    for (int n = 0; n < 2; ++n) {
      SCOPED_TRACE(std::string(group) + " line " + std::to_string(n));
      const DvlListCell& cell = ListItems_g[n].cells[0];
      if (unacked(n)) {
        EXPECT_EQ(cell.fill, long(c.colour));
        EXPECT_EQ(cell.color, DvlTextOnFill(int32_t(c.colour)));
      } else {
        EXPECT_EQ(cell.fill, -1);
        EXPECT_EQ(cell.color, long(c.onList)) << std::hex << cell.color;
      }
      const int top = border + n * h, bottom = top + h - 1;
      ASSERT_EQ(long(PtTestPixel(list, border + 2, top + h / 2)), back(n));
      EXPECT_EQ(ink(n, back(n)), cell.color) << std::hex << ink(n, back(n));
      PtTestClickAt(list, 40, top + h / 2, Ph_BUTTON_SELECT, 1);
      ASSERT_EQ(PtGetLong(list, Dvl_ARG_LIST_CURRENT), n + 1);
      // The other line is drawn as before.
      const int other = 1 - n;
      EXPECT_EQ(ink(other, back(other)), ListItems_g[other].cells[0].color);
      if (unacked(n)) {
        EXPECT_EQ(long(PtTestPixel(list, border + 2, top + h / 2)), back(n));  // inside the frame
        const long frame = long(PtTestPixel(list, border + 4, bottom));
        EXPECT_EQ(long(PtTestPixel(list, border + 4, bottom - 1)), frame);
        EXPECT_EQ(long(PtTestPixel(list, border + 1, top + h / 2)), frame);
        EXPECT_GE(DvlContrast(int32_t(frame), int32_t(back(n))), 4.5) << std::hex << frame;
        EXPECT_EQ(ink(n, back(n)), cell.color);
      } else {
        EXPECT_EQ(long(PtTestPixel(list, border + 2, top + h / 2)), bar);
        EXPECT_GE(DvlContrast(int32_t(ink(n, bar)), int32_t(bar)), 4.5)
            << std::hex << ink(n, bar) << " on " << bar;
      }
    }
  }
}

// A line made from the database at the start stands for its alarm once the queue's replay is
// over: another alarm of its point then leaves it on the list, even one whose time, the
// field's, lies before it.
TEST_F(Banner, ALineFromTheDatabaseStaysForAnotherAlarmAfterTheReplay) {
  // An alarm the queue does not bring (beyond the server's list): past the alarm limit in the
  // record, written whole as a configuration tool writes it, which sends no alarm record.
  const int size = ZarnSizeof(RecType::Numeric);
  std::vector<uint8_t> image(size_t(size), 0);
  ASSERT_EQ(CSQuery(REQ_READ_RECORD, DemoServer::kName, "AREA", 1, "N1", nullptr, nullptr, size,
                    image.data()),
            1);
  LePutF64(image.data(), RecHead::TimeStamp, double(std::time(nullptr)));
  LePutF64(image.data(), RecHead::Value, 150);
  LePutU32(image.data(), RecHead::Flags,
           AlarmBit::Active | AlarmBit::Unacknowledged | RecordFlag::HighHigh);
  ASSERT_EQ(CSQuery(REQ_WRITE_RECORD, DemoServer::kName, "AREA", 1, "N1", nullptr, nullptr,
                    size, image.data()),
            1);
  Open();
  ASSERT_TRUE(WaitLines([](auto& l) { return l == std::vector<std::string>{"N1"}; }));
  // Under the alarm limit, past the warning limit, at a field time an hour back.
  const double value = 95;
  ASSERT_EQ(ProcessData(Index("AREA", "N1"), RecType::Numeric, std::time(nullptr) - 3600, 0,
                        &value, 0),
            1);
  ASSERT_TRUE(WaitLines([](auto& l) { return l.size() == 2; })) << Lines().size();
  EXPECT_EQ(DisplayedAlarms_g[0]->record.value, 150);
  EXPECT_EQ(DisplayedAlarms_g[1]->record.value, 95);
  EXPECT_EQ(AlarmsToAck_g, 2);
}

// A multi-state point passing from one alarm state to another before anyone acknowledged it
// stays on the list with both: each state is an alarm of its own.
class MultiStateBanner : public Banner {
 protected:
  void SetUp() override {
    server_.extra_types = "MultiState,6,296,14\n";
    Banner::SetUp();
  }
};

TEST_F(MultiStateBanner, AnotherAlarmStateKeepsTheFirst) {
  // A valve of four states, 2 and 3 alarms.
  std::vector<uint8_t> image(size_t(ZarnSizeof(RecType::MultiState)), 0);
  ASSERT_GE(image.size(), MultiStateRec::AlarmStateMask + 2);
  LePutU16(image.data(), RecHead::Type, RecType::MultiState);
  LePutU8(image.data(), RecHead::AlarmLevel, 2);
  LePutU32(image.data(), RecHead::Colour, 0x00FF00);
  LePutU16(image.data(), MultiStateRec::StateBits, 2);
  LePutU16(image.data(), MultiStateRec::AlarmStateMask, (1u << 2) | (1u << 3));
  CSQuery(2, DemoServer::kName, "AREA", RecType::MultiState, nullptr, nullptr, nullptr, 0,
          nullptr);
  uint16_t index = 0;
  ASSERT_EQ(CSQuery(8, DemoServer::kName, "AREA", RecType::MultiState, "VALVE", &index, nullptr,
                    int(image.size()), image.data()),
            1);
  Open();
  for (uint8_t state : {2, 3})
    ASSERT_EQ(ProcessData(index, RecType::MultiState, 0, 0, &state, 0), 1);
  auto states = [] {
    std::vector<int> out;
    for (int i = 0; i < DisplayedAlarmsCount_g; ++i) {
      const AlarmEventRecord& r = DisplayedAlarms_g[i]->record;
      uint8_t state = 0;
      std::memcpy(&state, &r.value, 1);
      out.push_back((r.flags & AlarmBit::Unacknowledged) ? state : -1);
    }
    return out;
  };
  EXPECT_TRUE(WaitLines([&](auto&) { return states() == std::vector<int>{3, 2}; }))
      << states().size();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"VALVE", "VALVE"}));
  EXPECT_EQ(AlarmsToAck_g, 2);
}

// A record deleted (as DbForge deletes it) takes its alarm line with it: nothing in the alarm
// list tells of it, and the line would stand for good, never to be acknowledged.
TEST_F(Banner, ADeletedRecordsAlarmGoes) {
  ASSERT_EQ(WriteNumeric(Index("AREA", "N1"), 150), 1);
  ASSERT_EQ(WriteNumeric(Index("AREA", "N1"), 95), 1);  // another alarm: its lines go too
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 150), 1);
  Open();
  ASSERT_TRUE(WaitLines([](auto& l) { return l.size() == 3; })) << Lines().size();
  ASSERT_EQ(CSQuery(5, DemoServer::kName, "AREA", 1, "N1", nullptr, nullptr, 0, nullptr), 1);
  EXPECT_TRUE(WaitLines([](auto& l) { return l == std::vector<std::string>{"N2"}; }))
      << Lines().size();
  EXPECT_EQ(AlarmsToAck_g, 1);
  EXPECT_EQ(PtGenListItemCount(AlmListWidget_g), 1);
}

// The group selector filled again (as for another server) says every group, and every group
// is shown: a group chosen before does not go on hiding the others' alarms behind the "*".
TEST_F(Banner, TheGroupSelectorFilledAgainShowsEveryGroup) {
  ASSERT_EQ(HeaderBits(DemoServer::kName, Index("OTHER", "M1"), 1, 1), 1);
  ASSERT_EQ(WriteNumeric(Index("AREA", "N1"), 150), 1);
  Open();
  ASSERT_TRUE(WaitLines([](auto& l) { return l.size() == 2; })) << Lines().size();
  PtWidget_t* group = PtTestFind(window_, "CbxGroup");
  PtTestSelect(group, PtListItemPos(group, "OTHER"));
  ASSERT_EQ(Lines(), std::vector<std::string>{"M1"});
  ChangeGroupList(GszServerName);
  DisplayQueue();
  EXPECT_STREQ(PtGetString(group, Pt_ARG_TEXT_STRING), "*");
  EXPECT_STREQ(AlarmFilter_g.group, "*");
  EXPECT_EQ(Lines().size(), 2u);
}

// A group filter typed with a sign without a code filtered on other letters, no group's, and the
// list showed no alarm without a word. Told once (Enter, then the focus leaving); the filter
// in force stays, and the selector shows it.
TEST_F(Banner, AGroupTypedWithASignWithoutACodeIsRefused) {
  Open();
  PtWidget_t* group = PtTestFind(window_, "CbxGroup");
  ASSERT_NE(group, nullptr);
  const std::string kept = AlarmFilter_g.group;
  const std::string noCode = Cp866ToUtf8(GetMsg(29580, nullptr));
  gBox = Box{};
  // Two answers: a second box would be counted, not left hanging.
  const unsigned told = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  const unsigned again = PtAppAddTimer(25, 25, AnswerBox, nullptr);
  PtTestClick(group);
  PtTestKey(group, 'a', Pk_KM_Ctrl);
  PtTestType(group, "OT«HER");
  PtTestKey(group, Pk_Return, 0);
  PtTestKey(group, Pk_Tab, 0);
  PtTestWait(100);
  PtAppRemoveTimer(told);
  PtAppRemoveTimer(again);
  EXPECT_EQ(gBox.shown, 1);
  EXPECT_NE(gBox.text.find(noCode), std::string::npos) << gBox.text;
  EXPECT_EQ(AlarmFilter_g.group, kept);
  EXPECT_EQ(PtGetString(group, Pt_ARG_TEXT_STRING), kept);
}

int CountFocus(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  ++*static_cast<int*>(data);
  return Pt_CONTINUE;
}

// Kept in front on a new alarm, the list leaves the focus in the window the operator works in
// (a single-point dialog ends when it loses the focus).
TEST_F(Banner, ANewAlarmKeepsTheListInFrontWithoutTakingTheFocus) {
  Open();
  ASSERT_TRUE(GstAlmFormat.displayFlags2 & AlEvFlagB::KeepToFront);
  PtWidget_t* work = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  int got = 0, lost = 0;
  PtAddCallback(work, Pt_CB_GOT_FOCUS, CountFocus, &got);
  PtAddCallback(work, Pt_CB_LOST_FOCUS, CountFocus, &lost);
  PtRealizeWidget(work);
  PtWindowFocus(work);
  ASSERT_TRUE(ts::WaitUntil([&] {
    PtTestWait(20);
    return got > 0;
  }, 5000));
  ASSERT_EQ(WriteNumeric(Index("AREA", "N1"), 150), 1);
  EXPECT_TRUE(WaitLines([](auto& l) { return l.size() == 1; }));
  PtTestWait(200);
  EXPECT_EQ(lost, 0);
  PtDestroyWidget(work);
}

TEST_F(Banner, AcknowledgeByRightsAndLinesInView) {
  for (const char* n : {"N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8"})
    ASSERT_EQ(WriteNumeric(Index("AREA", n), 150), 1);
  Open();
  ASSERT_TRUE(WaitLines([](auto& l) { return l.size() == 8; }));
  PtWidget_t* ack = PtTestFind(window_, "BtnAcknowledge");
  AddUsers();
  // Nobody logged in, and a level below 16: told, nothing acknowledged.
  for (const char* user : {"", "guest"}) {
    int level = 0;
    if (*user) LogIn(user);
    else LogoutAM(&level, 0, DemoServer::kName);
    gBox = {};
    unsigned told = PtAppAddTimer(20, 20, AnswerBox, nullptr);
    PtTestClick(ack);
    PtTestWait(100);
    PtAppRemoveTimer(told);
    EXPECT_EQ(gBox.shown, 1) << user;
    EXPECT_NE(Flags("AREA", "N8") & 0x4, 0u) << user;
  }

  LogIn("op");  // may not acknowledge: the log line and the box
  gBox = {};
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  PtTestClick(ack);
  PtTestWait(100);
  PtAppRemoveTimer(timer);
  EXPECT_EQ(gBox.shown, 1);
  EXPECT_EQ(gBox.title, "AlarmBoard");
  char text[100];
  unc_to_cp866("Недостаточно прав доступа", text, sizeof text);
  EXPECT_NE(ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat").find(text),
            std::string::npos);
  EXPECT_NE(Flags("AREA", "N8") & 0x4, 0u);

  LogIn("chief");  // the bit does not count at 240: the lines in view only
  long visible = PtGetLong(AlmListWidget_g, Pt_ARG_VISIBLE_COUNT);
  ASSERT_GE(visible, 2);
  ASSERT_LT(visible, 8);
  PtSetResource(AlmListWidget_g, Pt_ARG_TOP_ITEM_POS, 8 - visible + 1, 0);  // scrolled down
  PtTestWait(50);
  std::vector<std::string> lines = Lines();
  PtTestClick(ack);
  for (int i = 0; i < 8; ++i) {
    bool acked = i >= 8 - visible;
    EXPECT_TRUE(ts::WaitUntil(
        [&] { return ((Flags("AREA", lines[i].c_str()) & 0x4) == 0) == acked; }, 2000))
        << lines[i];
  }
  // The lines follow the server's records; the button stays red while some wait.
  ASSERT_TRUE(ts::WaitUntil(
      [&] {
        PtTestWait(100);
        return AlarmsToAck_g == 8 - visible;
      },
      3000));
  EXPECT_EQ(PtGetLong(AckButton_g, Pt_ARG_FILL_COLOR), 0xFF0000);
  int32_t text_colour = 0, fill = 0;
  AlarmLineColours(DisplayedAlarms_g[7]->record, &text_colour, &fill);
  EXPECT_EQ(fill, -1);  // acknowledged: on the list's background
  PtSetResource(AlmListWidget_g, Pt_ARG_TOP_ITEM_POS, 1, 0);
  PtTestWait(50);
  PtTestClick(ack);
  ASSERT_TRUE(ts::WaitUntil(
      [&] {
        PtTestWait(100);
        return AlarmsToAck_g == 0;
      },
      3000));
  EXPECT_EQ(PtGetLong(AckButton_g, Pt_ARG_FILL_COLOR), 0xC0C0C0);
}

// A blocked list shows, and acknowledges, the alarms on screen: an alarm that came since is
// neither drawn by a repaint nor acknowledged at the server.
TEST_F(Banner, ABlockedListAcknowledgesWhatItShows) {
  ASSERT_EQ(WriteNumeric(Index("AREA", "N1"), 150), 1);
  Open();
  ASSERT_TRUE(WaitLines([](auto& l) { return l.size() == 1; }));
  const std::string shown = LineText(0);
  ASSERT_NE(shown.find("N1"), std::string::npos);
  PtTestClick(PtTestFind(window_, "BlockDispl"));
  ASSERT_EQ(NoDisplayAlarmMessages, 1);
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 150), 1);  // newer: it would sort first
  ASSERT_TRUE(ts::WaitUntil(
      [] {
        PtTestWait(50);
        return GstAlmList.count == 2;
      },
      4000));
  PtDamageWidget(AlmListWidget_g);
  PtTestWait(100);
  EXPECT_EQ(PtGenListItemCount(AlmListWidget_g), 1);
  EXPECT_EQ(LineText(0), shown);
  PtTestClick(PtTestFind(window_, "BtnAcknowledge"));
  EXPECT_TRUE(ts::WaitUntil([&] { return (Flags("AREA", "N1") & 0x4) == 0; }, 2000));
  EXPECT_NE(Flags("AREA", "N2") & 0x4, 0u);
  // Released, the list shows at once the alarm that came while it was held: nothing more need
  // come from the server.
  PtTestClick(PtTestFind(window_, "BlockDispl"));
  ASSERT_EQ(NoDisplayAlarmMessages, 0);
  EXPECT_EQ(PtGenListItemCount(AlmListWidget_g), 2);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"N2", "N1"}));
}

// An acknowledgement the server does not take is told; the alarm stays unacknowledged.
TEST_F(Banner, AnAcknowledgementTheServerRefusesIsTold) {
  ASSERT_EQ(server_.Halt(), 0);
  ts::SetEnvironment({"DOVREL_TEST_REFUSE_REQUESTS=126"});  // a field bus's acknowledgement
  std::string resumed = server_.Resume(true);
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  ASSERT_EQ(resumed, "");
  // An I/O server whose field bus fails: its alarm comes through the queue.
  IOSConfigRecord ios{};
  ios.id = 5;
  std::strcpy(ios.program, "IOSim");
  ASSERT_EQ(WriteIOServerInfo(5, &ios, nullptr), 1);
  ASSERT_EQ(AddFBToStats(5, 1, "BUS-A"), 1);
  Open();
  UpdateFBStats(5, 1, 0x8000 | 3);
  ASSERT_TRUE(ts::WaitUntil(
      [] {
        PtTestWait(50);
        return DisplayedAlarmsCount_g == 1 && AlarmsToAck_g == 1;
      },
      4000));
  gBox = {};
  unsigned told = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  PtTestClick(PtTestFind(window_, "BtnAcknowledge"));
  PtTestWait(100);
  PtAppRemoveTimer(told);
  EXPECT_EQ(gBox.shown, 1);
  EXPECT_EQ(gBox.text, "Сервер DEMO не принял квитирование: 1 тревог(и) остались неквитированными");
  EXPECT_EQ(AlarmsToAck_g, 1);
  EXPECT_EQ(PtGetLong(AckButton_g, Pt_ARG_FILL_COLOR), 0xFF0000);
}

// An alarm's line whose record was deleted meanwhile, its index given to a record made since:
// the acknowledgement does not reach the new record, whose alarm the operator never saw; the
// operator is told that it was not taken.
TEST_F(Banner, AnAcknowledgementGoesOnlyToTheRecordTheLineNames) {
  ASSERT_EQ(WriteNumeric(Index("AREA", "N1"), 150), 1);
  const int index = Index("AREA", "N1");
  Open();
  ASSERT_TRUE(WaitLines([](auto& l) { return l == std::vector<std::string>{"N1"}; }));
  ASSERT_EQ(CSQuery(5, DemoServer::kName, "AREA", 1, "N1", nullptr, nullptr, 0, nullptr), 1);
  // Made and awaiting acknowledgement (of level 0: the list is not sent its alarm).
  std::vector<uint8_t> image(size_t(ZarnSizeof(1)), 0);
  uint16_t made = 0;
  ASSERT_EQ(CSQuery(8, DemoServer::kName, "OTHER", 1, "N9", &made, nullptr, int(image.size()),
                    image.data()),
            1);
  ASSERT_EQ(made, index);
  ASSERT_EQ(HeaderBits(DemoServer::kName, made, 1, 1), 1);
  ASSERT_NE(Flags("OTHER", "N9") & 0x4, 0u);
  ASSERT_EQ(Lines(), std::vector<std::string>{"N1"});
  gBox = {};
  unsigned told = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  PtTestClick(PtTestFind(window_, "BtnAcknowledge"));
  ts::WaitUntil([] {
    PtTestWait(20);
    return gBox.shown > 0;
  }, 2000);
  PtAppRemoveTimer(told);
  EXPECT_EQ(gBox.shown, 1);
  EXPECT_NE(Flags("OTHER", "N9") & 0x4, 0u);
  EXPECT_EQ(AlarmsToAck_g, 1);
}

// Two I/O servers, each with its field bus 1: both failures are listed; one bus working again
// takes its own line away, not the other's, and the acknowledgement reaches each.
TEST_F(Banner, FieldBusesOfTwoIoServersAreListedApart) {
  for (int id : {5, 6}) {
    IOSConfigRecord ios{};
    ios.id = uint16_t(id);
    std::strcpy(ios.program, "IOSim");
    ASSERT_EQ(WriteIOServerInfo(id, &ios, nullptr), 1);
    ASSERT_EQ(AddFBToStats(id, 1, id == 5 ? "BUS-A" : "BUS-B"), 1);
  }
  Open();
  auto buses = [] {
    std::vector<std::string> out;
    for (int i = 0; i < DisplayedAlarmsCount_g; ++i)
      out.push_back(DisplayedAlarms_g[i]->record.body.ioServer.fieldBus);
    return out;
  };
  auto waitBuses = [&](const std::vector<std::string>& want, int toAck) {
    return ts::WaitUntil(
        [&] {
          PtTestWait(50);
          return buses() == want && AlarmsToAck_g == toAck;
        },
        4000);
  };
  UpdateFBStats(5, 1, 0x8000 | 3);
  ASSERT_TRUE(waitBuses({"BUS-A"}, 1));
  UpdateFBStats(6, 1, 0x8000 | 3);
  EXPECT_TRUE(waitBuses({"BUS-B", "BUS-A"}, 2)) << buses().size() << " " << AlarmsToAck_g;
  UpdateFBStats(6, 1, 0);  // I/O server 6's bus works again
  EXPECT_TRUE(waitBuses({"BUS-A"}, 1)) << buses().size() << " " << AlarmsToAck_g;
  PtTestClick(PtTestFind(window_, "BtnAcknowledge"));
  EXPECT_TRUE(waitBuses({"BUS-A"}, 0)) << buses().size() << " " << AlarmsToAck_g;
}

// The list opened by a user who may acknowledge; a logout, then a user below the acknowledging
// level, then one barred from acknowledging: each press is refused with 28030 and nothing is
// acknowledged at the server.
class RightsAtTheAction : public Banner {};
TEST_F(RightsAtTheAction, AlarmBoardAcknowledge) {
  ASSERT_EQ(WriteNumeric(Index("AREA", "N1"), 150), 1);
  AddUsers();
  LogIn("chief");
  Open();
  ASSERT_TRUE(WaitLines([](auto& l) { return l.size() == 1; }));
  int level = 0;
  ASSERT_EQ(LogoutAM(&level, 0, DemoServer::kName), 1);
  for (const char* then : {"", "guest", "op"}) {
    if (*then) LogIn(then);
    GuAccessLevel = 0xF0;  // the level this program had when it opened
    gBox = {};
    unsigned told = PtAppAddTimer(20, 20, AnswerBox, nullptr);
    PtTestClick(PtTestFind(window_, "BtnAcknowledge"));
    PtTestWait(100);
    PtAppRemoveTimer(told);
    EXPECT_EQ(gBox.shown, 1) << then;
    EXPECT_EQ(gBox.text, "Недостаточно прав доступа") << then;
    EXPECT_NE(Flags("AREA", "N1") & 0x4, 0u) << then;
  }
}

// The bar that cannot be read (the server does not give the user's record) bars too, told in
// words; the super-user, who passes without the bits, still acknowledges.
TEST_F(RightsAtTheAction, AlarmBoardAcknowledgeWithTheBitsUnread) {
  ASSERT_EQ(server_.Halt(), 0);
  ts::SetEnvironment({"DOVREL_TEST_REFUSE_REQUESTS=106"});
  std::string resumed = server_.Resume(true);
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  ASSERT_EQ(resumed, "");
  ASSERT_EQ(WriteNumeric(Index("AREA", "N1"), 150), 1);
  AddUsers();
  LogIn("op");
  Open();
  ASSERT_TRUE(WaitLines([](auto& l) { return l.size() == 1; }));
  gBox = {};
  unsigned told = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  PtTestClick(PtTestFind(window_, "BtnAcknowledge"));
  EXPECT_EQ(gBox.text, "Права пользователя op не прочитаны с сервера DEMO. Действие запрещено");
  EXPECT_NE(Flags("AREA", "N1") & 0x4, 0u);
  LogIn("chief");
  gBox = {};
  PtTestClick(PtTestFind(window_, "BtnAcknowledge"));
  EXPECT_TRUE(ts::WaitUntil([&] { return (Flags("AREA", "N1") & 0x4) == 0; }, 5000));
  PtAppRemoveTimer(told);
  EXPECT_EQ(gBox.shown, 0);
}

// The banner turned to another server: the acknowledgement of its alarms is judged by that
// server's bar where it holds the user, else by his own server's, as he presses. Held there and
// barred there alone (clerk): refused, nothing acknowledged; not held there and barred at home
// (eng): refused; held there and let through there though barred at home (op): acknowledged.
TEST_F(RightsAtTheAction, AlarmBoardAcknowledgeOnAnotherServer) {
  OtherServer other;
  std::string problem = other.Start(DOVREL_SOURCE_DIR, "group FAR\nN FAR1 desc=\"Far sensor\" value=50 units=C "
                                                     "eu=0,200 limits=100,90,10,5 prec=1 level=2\n");
  if (!problem.empty()) GTEST_SKIP() << problem;
  const int far = int(CSGetIndex(OtherServer::kName, "FAR", 1, "FAR1") & 0xFFFF);
  ASSERT_NE(far, 0);
  ASSERT_EQ(HeaderBits(OtherServer::kName, far, 1, 1), 1);
  auto unacked = [] {
    uint8_t head[68] = {};
    CSQuery(6, OtherServer::kName, "FAR", 1, "FAR1", nullptr, nullptr, 68, head);
    return (LeGetU32(head, RecHead::Flags) & AlarmBit::Unacknowledged) != 0;
  };
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, OtherServer::kName), 1);  // no users there yet
  AddUsers();
  ASSERT_EQ(AddTestUsers({{"clerk", DemoServer::kName, 0, 0x40},
                          {"clerk", OtherServer::kName, 0x4, 0x40},
                          {"eng", DemoServer::kName, 0x4, 0x40},
                          {"op", OtherServer::kName, 0, 0x40}},
                         "pw"),
            "");
  LogIn("chief");
  Open();
  PtWidget_t* servers = PtTestFind(window_, "CbxServer");
  PtTestSelect(servers, PtListItemPos(servers, OtherServer::kName));
  ASSERT_STREQ(GszServerName, OtherServer::kName);
  ASSERT_TRUE(WaitLines([](auto& l) { return l == std::vector<std::string>{"FAR1"}; }))
      << Lines().size();
  for (const char* name : {"clerk", "eng", "op"}) {
    SCOPED_TRACE(name);
    LogIn(name);
    const bool lets = std::strcmp(name, "op") == 0;
    const Box told = Acknowledge([&](auto&) { return lets ? AlarmsToAck_g == 0 : gBox.shown > 0; });
    EXPECT_EQ(told.text, lets ? "" : "Недостаточно прав доступа");
    EXPECT_EQ(unacked(), !lets);
  }
}

TEST_F(Banner, ServerLossAndReturnAndFormatReload) {
  ASSERT_EQ(WriteNumeric(Index("AREA", "N1"), 150), 1);
  Open();
  ASSERT_TRUE(WaitLines([](auto& l) { return l.size() == 1; }));
  const std::string before = LineText(0);
  // A layout saved meanwhile takes effect when the window loses the focus.
  AlEvFormat format;
  DefaultAlmEvCfg(&format);
  format.recordPos = 0;
  format.recordWidth = 10;
  format.groupWidth = 0;
  SaveAlmEvCfg(0, &format, nullptr);
  PtTestWindowEvent(window_, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_EQ(LineText(0).rfind("N1", 0), 0u) << LineText(0);
  EXPECT_NE(LineText(0), before);
  // The server stops (saving its values): its lines go, and the one line left says that the
  // server is not reached (an empty list reads as "no alarms"); it comes back: the list is
  // built again.
  ExitServer();
  server_.Halt();
  EXPECT_TRUE(ts::WaitUntil([&] {
    PtTestWait(100);
    return PtGenListItemCount(AlmListWidget_g) == 1 &&
           LineText(0).find("нет связи с сервером") != std::string::npos;
  }, 5000)) << LineText(0);
  EXPECT_NE(LineText(0).find(DemoServer::kName), std::string::npos) << LineText(0);
  EXPECT_TRUE(Lines().empty());
  ASSERT_EQ(server_.Resume(), "");
  // The library looks for a lost server again after 30 seconds: a clock that runs fast.
  ZarnSetRescanClock([] {
    static uint32_t now = 100000;
    return now += 31;
  });
  EXPECT_TRUE(WaitLines([](auto& l) { return l.size() == 1; }, 10000));
  ZarnSetRescanClock(nullptr);
}

// A format saved with the other time order, taking effect at a focus loss, turns the list
// round; the next alarm goes in at its place in the new order.
TEST_F(Banner, AFormatWithAnotherOrderTurnsTheListRound) {
  ASSERT_EQ(WriteNumeric(Index("AREA", "N1"), 150), 1);
  Open();
  ASSERT_TRUE(WaitLines([](auto& l) { return l.size() == 1; }));
  ASSERT_EQ(WriteNumeric(Index("AREA", "N2"), 150), 1);
  const bool oldest = GstAlmFormat.displayFlags2 & AlEvFlagB::OldestFirst;
  using Names = std::vector<std::string>;
  const Names before = oldest ? Names{"N1", "N2"} : Names{"N2", "N1"};
  ASSERT_TRUE(WaitLines([&](auto& l) { return l == before; })) << Lines().size();
  AlEvFormat format = GstAlmFormat;
  format.displayFlags2 ^= AlEvFlagB::OldestFirst;
  ASSERT_EQ(SaveAlmEvCfg(0, &format, nullptr), 1);
  PtTestWindowEvent(window_, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_EQ(Lines(), (Names{before[1], before[0]}));
  ASSERT_EQ(WriteNumeric(Index("AREA", "N3"), 150), 1);
  const Names after = oldest ? Names{"N3", "N2", "N1"} : Names{"N1", "N2", "N3"};
  EXPECT_TRUE(WaitLines([&](auto& l) { return l == after; })) << Lines().size();
}

// Made small by the operator, the banner keeps its controls whole and a few lines of its list
// (Квитировать and the switches at the right were cut off and could not be reached), whichever
// controls its format leaves; made large, the list takes the room. A format saved meanwhile
// with more lines, taking effect at a focus loss, keeps more lines.
struct LeastCase {
  const char* name;
  int32_t noAckButton;
  uint8_t flags2;
  int32_t lines;
};
void PrintTo(const LeastCase& c, std::ostream* out) { *out << c.name; }

class BannerMadeSmall : public Banner, public ::testing::WithParamInterface<LeastCase> {};

TEST_P(BannerMadeSmall, KeepsItsControlsAndAFewLines) {
  AlEvFormat format;
  DefaultAlmEvCfg(&format);
  format.noAckButton = GetParam().noAckButton;
  format.displayFlags2 |= GetParam().flags2;
  format.alarmLines = GetParam().lines;
  ASSERT_EQ(SaveAlmEvCfg(0, &format, nullptr), 1);
  Open();
  auto check = [&](int lines) {
    for (const PhDim_t size : {PhDim_t{200, 40}, PhDim_t{1000, 500}, PhDim_t{300, 60}}) {
      SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
      ASSERT_EQ(PtTestWindowResize(window_, size.w, size.h), 0);
      PhArea_t window{}, list{};
      PtWidgetArea(window_, &window);
      PtWidgetArea(AlmListWidget_g, &list);
      EXPECT_EQ(ts::CutWidgets(window_), std::vector<std::string>{});
      EXPECT_GE(list.size.h, DvlListHeightFor(AlmListWidget_g, lines));
      EXPECT_EQ(list.pos.y + list.size.h, window.size.h) << "the list follows the window";
      EXPECT_EQ(list.size.w, window.size.w);
    }
  };
  check(std::min(GetParam().lines, 3));
  format.alarmLines = 8;
  ASSERT_EQ(SaveAlmEvCfg(0, &format, nullptr), 1);
  PtTestWindowEvent(window_, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  check(3);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BannerMadeSmall,
    ::testing::Values(LeastCase{"EveryControl", 0, 0, 4},
                      LeastCase{"NoAcknowledgeButton", 1, 0, 4},
                      LeastCase{"NoGroupSelector", 0, AlEvFlagB::NoGroupSelector, 4},
                      LeastCase{"OneLine", 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Banner, ChimedRepeatsUntilTheBannerAcknowledges) {
  const std::string sounds = std::string(DOVREL_BIN_DIR) + "/../sounds";
  if (access((sounds + "/1103.wav").c_str(), R_OK) != 0) GTEST_SKIP() << "no alarm sounds built";
  const std::string played = tree_.path() + "/played.log";
  ts::Child chimed(ts::BinPath("Chimed"), {},
                   {"DOVREL_SOUND_DIR=" + sounds, "DOVREL_SOUND_QUEUE=" + queue_,
                    "DOVREL_SOUND_FILE=" + played});
  ASSERT_TRUE(chimed.ok());
  Open();
  auto plays = [&] {
    std::string log = ts::ReadFile(played);
    return int(std::count(log.begin(), log.end(), '\n'));
  };
  // A value past the high alarm limit, as an I/O server writes it: the banner shows it and
  // Chimed repeats its sound (code 1100) while it waits.
  ASSERT_EQ(WriteNumeric(Index("AREA", "N1"), 150), 1);
  ASSERT_TRUE(WaitLines([](auto& l) { return l.size() == 1; }));
  EXPECT_TRUE(ts::WaitUntil([&] {
    PtTestWait(100);
    return plays() >= 2;
  }, 15000)) << plays();
  EXPECT_EQ(PtGetLong(AckButton_g, Pt_ARG_FILL_COLOR), 0xFF0000);
  // Acknowledged from the banner: the line on the list's background, the button grey, and
  // the repeats stop.
  PtTestClick(PtTestFind(window_, "BtnAcknowledge"));
  ASSERT_TRUE(ts::WaitUntil([&] {
    PtTestWait(100);
    return AlarmsToAck_g == 0;
  }, 3000));
  EXPECT_EQ(PtGetLong(AckButton_g, Pt_ARG_FILL_COLOR), 0xC0C0C0);
  int32_t text = 0, fill = 0;
  ASSERT_EQ(DisplayedAlarmsCount_g, 1);
  AlarmLineColours(DisplayedAlarms_g[0]->record, &text, &fill);
  EXPECT_EQ(fill, -1);
  PtTestWait(1500);  // a sound begun may still end
  int after = plays();
  PtTestWait(4000);
  EXPECT_EQ(plays(), after);
}

TEST_F(Banner, StartRefusesAFormatFileWithAPath) {
  char arg0[] = "AlarmBoard", f[] = "-f", name[] = "../System/AlmMsgCfg.dat";
  char* args[] = {arg0, f, name, nullptr};
  ApInitialize(3, args);
  EXPECT_EQ(AlarmBoardInit(3, args), 1);
  Fname[0] = 0;
}

// A value too long for its option would name another format file or another single instance
// once cut: the start is refused, the name as it was.
TEST_F(Banner, StartRefusesAValueTooLongForItsOption) {
  const std::string longFile(300, 'a'), cutFile(255, 'a');
  // The cut name is a readable format file: only the refusal keeps it from being taken.
  ASSERT_TRUE(ts::WriteFile(std::string(SystemDataPath()) + "/" + cutFile, ""));
  const std::string longName = "qvas/ALARMBOARD_OF_THE_BOILER_HOUSE_2";
  const struct {
    const char* option;
    std::string value;
  } cases[] = {{"-f", longFile}, {"-n", longName}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    std::string arg0 = "AlarmBoard", option = c.option, value = c.value;
    char* args[] = {arg0.data(), option.data(), value.data(), nullptr};
    ApInitialize(3, args);
    EXPECT_EQ(AlarmBoardInit(3, args), 1);
    EXPECT_STREQ(Fname, "");
    EXPECT_STREQ(ALProcName, "QVASALMBOARD");
  }
}

// A message level is one of 0-9: a text that is no such number is a bad option (the usage text,
// and the start ends) instead of a level 0 or a wrapped one (65538 was taken as 2, monitor mode).
// A level taken lets the start go on (to the format file, refused here for its path).
TEST_F(Banner, StartRefusesAMessageLevelThatIsNoLevel) {
  const struct {
    const char* given;
    int level;  // -1: refused
  } cases[] = {{"abc", -1}, {"2x", -1}, {"65538", -1}, {"10", -1}, {"-1", -1},
               {"", -1},    {"0", 0},   {"1", 1},      {"9", 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    std::string arg0 = "AlarmBoard", m = "-M", level = c.given, f = "-f", file = "../none";
    char* args[] = {arg0.data(), m.data(), level.data(), f.data(), file.data(), nullptr};
    ApInitialize(5, args);
    testing::internal::CaptureStdout();
    EXPECT_EQ(AlarmBoardInit(5, args), 1);
    std::fflush(stdout);
    const std::string said = testing::internal::GetCapturedStdout();
    const bool usage = said.find("Show alarms from an Zarn server") != std::string::npos;
    EXPECT_EQ(usage, c.level < 0) << said;
    EXPECT_EQ(MessageLevel_g, c.level < 0 ? 0 : c.level);
    EXPECT_EQ(Monitor_g, c.level > 1 ? 1 : 0);
    MessageLevel_g = Monitor_g = 0;
    Fname[0] = 0;
  }
}

// -D longer than a server name may be: refused, never cut into the name of the server whose
// name is its first 12 characters.
TEST(BannerStart, AServerNameTooLongIsRefusedNotCut) {
  ts::RunDir run;
  ts::TempDir tmp;
  ts::SetEnvironment({"MVRNODE=1", "DOVREL_NODENAME=node1"});
  const std::string log = tmp.path() + "/requests";
  ts::Child other(ts::BinPath("zarn_script_server"), {"-n", "PLANT_BOILER", "-l", log},
                  {"MVRNODE=1", "DOVREL_NODENAME=node1"});
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(ts::WaitForName("MRTDBS/PLANT_BOILER", 10000));
  ts::Child board(ts::BinPath("AlarmBoard"), {"-D", "PLANT_BOILER_B"},
                  {"SRVRNAME=PLANT_BOILER",
                   "SRVRLIST=PLANT_BOILER,[1]/net/node1,PLANT_BOILER_B,[1]/net/node1",
                   "MVRNODE=1", "DOVREL_NODENAME=node1"});
  ASSERT_TRUE(board.ok());
  int status = board.Wait(10000);
  if (status < 0) board.Kill();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(ts::ReadFile(log), "");  // PLANT_BOILER was never asked
  other.Kill();
}

// The banner turned to another server shows the alarms that server holds, also those it raised
// before its last start (in its database, not in its list of alarms for subscribers).
TEST_F(Banner, AnotherServerChosenShowsItsCurrentAlarms) {
  OtherServer other;
  std::string problem = other.Start(DOVREL_SOURCE_DIR, "group FAR\nN FAR1 desc=\"Far sensor\" value=50 units=C "
                                                     "eu=0,200 limits=100,90,10,5 prec=1 level=2\n");
  if (!problem.empty()) GTEST_SKIP() << problem;
  uint32_t far = CSGetIndex(OtherServer::kName, "FAR", 1, "FAR1") & 0xFFFF;
  ASSERT_NE(far, 0u);
  ASSERT_EQ(HeaderBits(OtherServer::kName, int(far), 1, 1), 1);
  ASSERT_EQ(ZarnQuery(REQ_SAVE, OtherServer::kName, "FAR", 0, nullptr, nullptr, nullptr, 0, 0,
                      nullptr), 1);
  ASSERT_EQ(other.Restart(), "");
  uint8_t head[68] = {};
  ASSERT_EQ(CSQuery(6, OtherServer::kName, "FAR", 1, "FAR1", nullptr, nullptr, 68, head), 1);
  ASSERT_NE(LeGetU32(head, RecHead::Flags) & AlarmBit::Unacknowledged, 0u);
  Open();
  PtListCallback_t chosen{};
  std::string item = OtherServer::kName;
  chosen.item = item.c_str();
  PtCallbackInfo_t info{};
  info.reason_subtype = Pt_LIST_SELECTION_FINAL;
  info.cbdata = &chosen;
  ServerChanged(nullptr, nullptr, &info);
  EXPECT_STREQ(GszServerName, OtherServer::kName);
  EXPECT_TRUE(WaitLines([](auto& l) {
    return std::find(l.begin(), l.end(), "FAR1") != l.end();
  }, 3000)) << Lines().size();
}

// Another server chosen in the selector: the list is that server's alone. The lines of the
// server left stood on it, never updated, counted in the button's red, acknowledged nowhere.
TEST_F(Banner, AnotherServerChosenShowsOnlyItsAlarms) {
  OtherServer other;
  std::string problem = other.Start(DOVREL_SOURCE_DIR, "group FAR\nN FAR1 desc=\"Far sensor\" value=50 units=C "
                                                     "eu=0,200 limits=100,90,10,5 prec=1 level=2\n");
  if (!problem.empty()) GTEST_SKIP() << problem;
  uint32_t far = CSGetIndex(OtherServer::kName, "FAR", 1, "FAR1") & 0xFFFF;
  ASSERT_NE(far, 0u);
  ASSERT_EQ(HeaderBits(OtherServer::kName, int(far), 1, 1), 1);
  ASSERT_EQ(HeaderBits(DemoServer::kName, Index("OTHER", "M1"), 1, 1), 1);
  Open();
  ASSERT_TRUE(WaitLines([](auto& l) { return l == std::vector<std::string>{"M1"}; })) << Lines().size();
  PtWidget_t* servers = PtTestFind(window_, "CbxServer");
  const int pos = PtListItemPos(servers, OtherServer::kName);
  ASSERT_GT(pos, 0);
  PtTestSelect(servers, pos);
  ASSERT_STREQ(GszServerName, OtherServer::kName);
  EXPECT_TRUE(WaitLines([](auto& l) { return l == std::vector<std::string>{"FAR1"}; }))
      << Lines().size();
  for (AlarmListNode* n = GstAlmList.first; n; n = n->next)
    EXPECT_STREQ(n->server, OtherServer::kName) << n->record.body.alarm.record;
  EXPECT_EQ(AlarmsToAck_g, 1);
  // And back: the first server's alarm again, the other's gone.
  PtTestSelect(servers, PtListItemPos(servers, DemoServer::kName));
  EXPECT_TRUE(WaitLines([](auto& l) { return l == std::vector<std::string>{"M1"}; }))
      << Lines().size();
  EXPECT_EQ(AlarmsToAck_g, 1);
}

// The server chosen, lost and back, is the one the banner attaches to again: attaching again
// copied the server's name onto itself, which left it empty, and the banner went over to
// SRVRNAME's server while the selector still named the one chosen.
TEST_F(Banner, TheServerChosenIsAttachedAgainAfterItsLoss) {
  OtherServer other;
  std::string problem = other.Start(DOVREL_SOURCE_DIR, "group FAR\nN FAR1 desc=\"Far sensor\" value=50 units=C "
                                                     "eu=0,200 limits=100,90,10,5 prec=1 level=2\n");
  if (!problem.empty()) GTEST_SKIP() << problem;
  ASSERT_EQ(HeaderBits(OtherServer::kName,
                       int(CSGetIndex(OtherServer::kName, "FAR", 1, "FAR1") & 0xFFFF), 1, 1), 1);
  ASSERT_EQ(ZarnQuery(REQ_SAVE, OtherServer::kName, "FAR", 0, nullptr, nullptr, nullptr, 0, 0,
                      nullptr), 1);
  ASSERT_EQ(HeaderBits(DemoServer::kName, Index("OTHER", "M1"), 1, 1), 1);
  Open();
  ASSERT_TRUE(WaitLines([](auto& l) { return l == std::vector<std::string>{"M1"}; }));
  PtWidget_t* servers = PtTestFind(window_, "CbxServer");
  PtTestSelect(servers, PtListItemPos(servers, OtherServer::kName));
  ASSERT_TRUE(WaitLines([](auto& l) { return l == std::vector<std::string>{"FAR1"}; }));
  other.Halt();
  EXPECT_TRUE(WaitLines([](auto& l) { return l.empty(); }, 5000)) << Lines().size();
  ASSERT_EQ(other.Resume(), "");
  ZarnSetRescanClock([] {
    static uint32_t now = 100000;
    return now += 31;
  });
  EXPECT_TRUE(WaitLines([](auto& l) { return l == std::vector<std::string>{"FAR1"}; }, 10000))
      << Lines().size();
  ZarnSetRescanClock(nullptr);
  EXPECT_STREQ(GszServerName, OtherServer::kName);
  EXPECT_STREQ(PtTestText(servers), OtherServer::kName);
}

// A server name typed into the selector longer than a server name is refused in a box (28008);
// the banner goes on with its server. It was taken for the server to attach to, whose refusal
// of so long a name ended the program.
TEST_F(Banner, AServerNameTypedTooLongIsRefused) {
  Open();
  const std::string kept = GszServerName;
  PtListCallback_t chosen{};
  const std::string typed = "DEMO_BOILER_2X";
  chosen.item = typed.c_str();
  PtCallbackInfo_t info{};
  info.reason_subtype = Pt_LIST_SELECTION_FINAL;
  info.cbdata = &chosen;
  gBox = Box{};
  const unsigned told = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  ServerChanged(nullptr, nullptr, &info);
  PtAppRemoveTimer(told);
  EXPECT_EQ(gBox.shown, 1);
  EXPECT_NE(gBox.text.find(typed), std::string::npos) << gBox.text;
  EXPECT_EQ(GszServerName, kept);
  EXPECT_EQ(PtGetString(ApGetWidgetPtr(MainWindow_g, "CbxServer"), Pt_ARG_TEXT_STRING), kept);
}

// A server name typed with a sign without a code was taken as other letters, a name of no
// server. Refused in a box (29580) once, Enter then the focus leaving; the banner goes on with
// its server.
TEST_F(Banner, AServerNameTypedWithASignWithoutACodeIsRefused) {
  Open();
  const std::string kept = GszServerName;
  PtWidget_t* servers = PtTestFind(window_, "CbxServer");
  ASSERT_NE(servers, nullptr);
  const std::string noCode = Cp866ToUtf8(GetMsg(29580, nullptr));
  ASSERT_FALSE(noCode.empty());
  gBox = Box{};
  // Two answers: a second box would be counted, not left hanging.
  const unsigned told = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  const unsigned again = PtAppAddTimer(25, 25, AnswerBox, nullptr);
  PtTestClick(servers);
  PtTestKey(servers, 'a', Pk_KM_Ctrl);
  PtTestType(servers, "DE«MO");
  PtTestKey(servers, Pk_Return, 0);
  PtTestKey(servers, Pk_Tab, 0);
  PtTestWait(100);
  PtAppRemoveTimer(told);
  PtAppRemoveTimer(again);
  EXPECT_EQ(gBox.shown, 1);
  EXPECT_NE(gBox.text.find(noCode), std::string::npos) << gBox.text;
  EXPECT_EQ(GszServerName, kept);
  EXPECT_EQ(PtGetString(servers, Pt_ARG_TEXT_STRING), kept);
}

// A group or server name typed into its selector is taken whole or refused in words: one with
// a sign without a code filtered by other letters (or named no server), one too long for the
// group filter was cut, blanks and all, into another group's name. The filter shown stays the
// filter in force, and so do the lines.
TEST_F(Banner, ATypedNameWithoutCodeOrTooLongIsRefusedInWords) {
  ASSERT_EQ(HeaderBits(DemoServer::kName, Index("OTHER", "M1"), 1, 1), 1);
  ASSERT_EQ(WriteNumeric(Index("AREA", "N1"), 150), 1);
  Open();
  ASSERT_TRUE(WaitLines([](auto& l) { return l.size() == 2; })) << Lines().size();
  PtWidget_t* groups = PtTestFind(window_, "CbxGroup");
  PtWidget_t* servers = PtTestFind(window_, "CbxServer");
  PtTestSelect(groups, PtListItemPos(groups, "OTHER"));
  ASSERT_EQ(Lines(), std::vector<std::string>{"M1"});
  const std::string noCode = Cp866ToUtf8(GetMsg(29580, nullptr));
  const std::string noServer = Cp866ToUtf8(GetMsg(28192, nullptr)) + ": DEMX";
  ASSERT_FALSE(noCode.empty());
  const struct {
    PtWidget_t* box;
    std::string typed, told;
  } cases[] = {{groups, "AR€EA", noCode},
               {groups, "AR«EA", noCode},
               {groups, "AREA" + std::string(77, ' ') + "2", "80"},
               {servers, "DE€MO", noCode},
               {servers, "DEMX", noServer}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string shown = PtTestText(c.box);
    gBox = Box{};
    const unsigned told = PtAppAddTimer(20, 20, AnswerBox, nullptr);
    PtTestClick(c.box);
    PtTestKey(c.box, 'a', Pk_KM_Ctrl);
    PtTestType(c.box, c.typed.c_str());
    PtTestKey(c.box, Pk_Return, 0);
    PtAppRemoveTimer(told);
    EXPECT_EQ(gBox.shown, 1);
    EXPECT_NE(gBox.text.find(c.told), std::string::npos) << gBox.text;
    EXPECT_EQ(PtTestText(c.box), shown);
    EXPECT_STREQ(AlarmFilter_g.group, "OTHER");
    EXPECT_STREQ(PtTestText(groups), "OTHER");
    EXPECT_STREQ(GszServerName, DemoServer::kName);
    EXPECT_EQ(Lines(), std::vector<std::string>{"M1"});
  }
  // A name typed whole is the filter.
  PtTestClick(groups);
  PtTestKey(groups, 'a', Pk_KM_Ctrl);
  PtTestType(groups, "AREA");
  PtTestKey(groups, Pk_Return, 0);
  EXPECT_STREQ(AlarmFilter_g.group, "AREA");
  EXPECT_EQ(Lines(), std::vector<std::string>{"N1"});
}

TEST_F(Banner, SecondStartRaisesTheFirstAndEnds) {
  // The second start as -1 asks, and bare, as the launcher's alarm button starts it.
  const struct {
    std::vector<std::string> first, second;
    const char* name;
  } cases[] = {{{"-1", "-n", "qvas/TESTBOARD"}, {"-1", "-n", "qvas/TESTBOARD"}, "qvas/TESTBOARD"},
               {{"-1"}, {}, "QVASALMBOARD"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ts::Child first(ts::BinPath("AlarmBoard"), c.first);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(ts::WaitForName(c.name, 10000));
    ts::Child second(ts::BinPath("AlarmBoard"), c.second);
    EXPECT_EQ(second.Wait(10000), QV_EXIT_RUNNING_COPY);  // not a failure to whoever started it
    EXPECT_EQ(first.Wait(200), -1);  // still running
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(5000), 0);
  }
}

}  // namespace
