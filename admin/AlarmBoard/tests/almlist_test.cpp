// The alarm list apart from the server: the merge, order and capacity of UpdateAlarmList, the
// lines made from the database, the filters and colours of the lines with a blocked display,
// and the placement's arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "admin/AlarmBoard/alarmboard.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RecordHeader.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"

namespace {

constexpr uint32_t kActive = AlarmBit::Active, kUnack = AlarmBit::Unacknowledged;
constexpr uint32_t kHH = 0x01000000, kH = 0x02000000;  // past the alarm, the warning limit

AlarmEventRecord Alarm(uint16_t index, double time, uint32_t flags, uint8_t level = 2,
                       const char* group = "G", uint32_t colour = 0xFF0000) {
  AlarmEventRecord r{};
  r.kind = AlarmKind::RecordAlarm;
  r.index = index;
  r.recordType = 1;
  r.timeStamp = time;
  r.flags = flags;
  r.level = level;
  r.colour = colour;
  SetAlarmText(r.body.alarm.group, group);
  return r;
}

std::vector<int> Order() {
  std::vector<int> out;
  for (AlarmListNode* n = GstAlmList.first; n; n = n->next) out.push_back(n->record.index);
  return out;
}

class BannerList : public ::testing::Test {
 protected:
  void SetUp() override {
    AlarmListReset();
    std::memset(&GstAlmFormat, 0, sizeof GstAlmFormat);
  }
  void TearDown() override { AlarmListReset(); }
};

TEST_F(BannerList, MergeOrderAndCapacity) {
  struct Step {
    uint16_t index;
    double time;
    uint32_t flags;
    uint8_t level;
    int added;
  };
  struct Case {
    const char* name;
    uint8_t flagsA, flagsB;
    int capacity;
    std::vector<Step> steps;
    std::vector<int> order;
    int toAck;
  } cases[] = {
      {"new alarms, newest first", 0, 0, 1000,
       {{1, 10, kActive | kUnack, 2, 1}, {2, 20, kActive | kUnack, 2, 1}}, {2, 1}, 2},
      {"a new active alarm moves and counts once", 0, 0, 1000,
       {{1, 10, kActive | kUnack, 2, 1}, {2, 20, kActive | kUnack, 2, 1},
        {1, 30, kActive | kUnack, 2, 1}},
       {1, 2}, 2},
      {"acknowledged while active, then cleared unacknowledged", 0, 0, 1000,
       {{1, 10, kActive | kUnack, 2, 1}, {1, 11, kActive, 2, 0}, {1, 12, kUnack, 2, 0}}, {1}, 1},
      {"cleared and acknowledged: removed; unlisted: ignored", 0, 0, 1000,
       {{1, 10, kActive | kUnack, 2, 1}, {2, 10, kActive, 2, 1}, {1, 11, 0, 2, 0},
        {3, 12, 0, 2, 0}},
       {2}, 0},
      {"another limit before acknowledgement: both stay", 0, 0, 1000,
       {{1, 10, kActive | kUnack | kHH, 2, 1}, {1, 11, kActive | kUnack | kH, 2, 1},
        {1, 12, kUnack, 2, 0}},
       {1, 1}, 2},
      {"the same limit again moves; the one it followed stays", 0, 0, 1000,
       {{1, 10, kActive | kUnack | kHH, 2, 1}, {1, 11, kActive | kUnack | kH, 2, 1},
        {1, 12, kActive | kUnack | kHH, 2, 1}},
       {1, 1}, 2},
      {"the point acknowledged: the alarm followed goes", 0, 0, 1000,
       {{1, 10, kActive | kUnack | kHH, 2, 1}, {1, 11, kActive | kUnack | kH, 2, 1},
        {1, 12, kActive | kH, 2, 0}},
       {1}, 0},
      {"another limit after acknowledgement takes the line", 0, 0, 1000,
       {{1, 10, kActive | kUnack | kHH, 2, 1}, {1, 11, kActive | kHH, 2, 0},
        {1, 12, kActive | kUnack | kH, 2, 1}},
       {1}, 1},
      {"record index 0 ignored", 0, 0, 1000, {{0, 10, kActive | kUnack, 2, 0}}, {}, 0},
      {"full, newest first: the oldest goes even for a last new one", 0, 0, 3,
       {{1, 1, kActive | kUnack, 2, 1}, {2, 2, kActive, 2, 1}, {3, 3, kActive, 2, 1},
        {4, 0, kActive, 2, 1}},
       {3, 2, 4}, 0},
      {"full, oldest first: the newest goes", 0, AlEvFlagB::OldestFirst, 3,
       {{1, 1, kActive, 2, 1}, {2, 2, kActive, 2, 1}, {3, 3, kActive | kUnack, 2, 1},
        {4, 4, kActive, 2, 1}},
       {1, 2, 4}, 0},
      {"equal stamps, newest first: later arrival above", 0, 0, 1000,
       {{1, 5, kActive, 2, 1}, {2, 5, kActive, 2, 1}}, {2, 1}, 0},
      {"equal stamps, oldest first: later arrival above", 0, AlEvFlagB::OldestFirst, 1000,
       {{1, 5, kActive, 2, 1}, {2, 5, kActive, 2, 1}}, {2, 1}, 0},
      {"by level, then by time", AlEvFlagA::SortByLevel, 0, 1000,
       {{1, 1, kActive, 2, 1}, {2, 2, kActive, 5, 1}, {3, 3, kActive, 2, 1},
        {4, 0, kActive, 5, 1}},
       {2, 4, 3, 1}, 0},
      {"by level, full: the oldest of the lowest level goes", AlEvFlagA::SortByLevel, 0, 3,
       {{1, 1, kActive, 2, 1}, {2, 2, kActive, 5, 1}, {3, 3, kActive, 2, 1},
        {4, 0, kActive, 9, 1}},
       {4, 2, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlarmListReset();
    GstAlmFormat.displayFlags = c.flagsA;
    GstAlmFormat.displayFlags2 = c.flagsB;
    for (const Step& s : c.steps) {
      AlarmEventRecord r = Alarm(s.index, s.time, s.flags, s.level);
      EXPECT_EQ(UpdateAlarmList("S1", &r, &GstAlmList, c.capacity), s.added) << s.index;
    }
    EXPECT_EQ(Order(), c.order);
    EXPECT_EQ(int(GstAlmList.count), int(c.order.size()));
    EXPECT_EQ(AlarmsToAck_g, c.toAck);
  }
}

// Each alarm state of a logical or a multi-state point is an alarm of its own: the point
// passing from one to another before acknowledgement leaves both on the list; the same state
// again moves to its new place.
TEST_F(BannerList, AnotherAlarmStateBeforeAcknowledgementKeepsBoth) {
  for (uint16_t type : {RecType::Logical, RecType::MultiState}) {
    SCOPED_TRACE(type);
    AlarmListReset();
    auto state = [&](double time, uint8_t s) {
      AlarmEventRecord r = Alarm(1, time, kActive | kUnack);
      r.recordType = type;
      std::memcpy(&r.value, &s, 1);
      return UpdateAlarmList("S1", &r, &GstAlmList, 1000);
    };
    EXPECT_EQ(state(10, 2), 1);
    EXPECT_EQ(state(11, 3), 1);
    EXPECT_EQ(GstAlmList.count, 2u);
    EXPECT_EQ(AlarmsToAck_g, 2);
    EXPECT_EQ(state(12, 3), 1);  // the same state again: moved, the one of state 2 stays
    EXPECT_EQ(GstAlmList.count, 2u);
    EXPECT_EQ(AlarmsToAck_g, 2);
  }
}

// A line made from the database stands in for the point during the queue's replay after the
// build: the replay's older records take its place. A record newer than it tells what came
// after it, and another alarm then leaves it on the list as the alarm it was.
TEST_F(BannerList, ALineFromTheDatabaseGivesWayOnlyToOlderRecords) {
  // A numeric point past its alarm limit (HH) at time 10, as the build reads it.
  std::vector<uint8_t> data(480, 0);
  DbPutU16(data.data(), RecHead::Index, 1);
  DbPutU16(data.data(), RecHead::Type, RecType::Numeric);
  DbPutF64(data.data(), RecHead::TimeStamp, 10);
  DbPutF64(data.data(), RecHead::Value, 150);
  DbPutU32(data.data(), RecHead::Flags, kActive | kUnack | kHH);
  DbPutU8(data.data(), RecHead::AlarmLevel, 2);
  struct Step {
    double time;
    uint32_t flags;
  };
  struct Case {
    const char* name;
    std::vector<Step> records;
    std::vector<double> stamps;  // the lines' times, in order
  } cases[] = {
      {"the replay: its records take the line's place", {{5, kActive | kUnack | kH},
        {10, kActive | kUnack | kHH}}, {10, 5}},
      {"after it: another alarm keeps the line", {{11, kActive | kUnack | kH}}, {11, 10}},
      {"after it: the same alarm again moves", {{11, kActive | kUnack | kHH}}, {11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlarmListReset();
    ProcessAlarm("S1", data.data(), "G", "P", RecType::Numeric);
    ASSERT_EQ(GstAlmList.count, 1u);
    for (const Step& s : c.records) {
      AlarmEventRecord r = Alarm(1, s.time, s.flags);
      UpdateAlarmList("S1", &r, &GstAlmList, 1000);
    }
    std::vector<double> stamps;
    for (AlarmListNode* n = GstAlmList.first; n; n = n->next)
      stamps.push_back(n->record.timeStamp);
    EXPECT_EQ(stamps, c.stamps);
    EXPECT_EQ(AlarmsToAck_g, int(c.stamps.size()));
  }
}

TEST_F(BannerList, NodesAreKeptPerServer) {
  AlarmEventRecord r = Alarm(7, 1, kActive | kUnack);
  UpdateAlarmList("S1", &r, &GstAlmList, 1000);
  UpdateAlarmList("S2", &r, &GstAlmList, 1000);
  EXPECT_EQ(GstAlmList.count, 2u);
  r.flags = 0;
  UpdateAlarmList("S2", &r, &GstAlmList, 1000);
  ASSERT_EQ(GstAlmList.count, 1u);
  EXPECT_STREQ(GstAlmList.first->server, "S1");
  EXPECT_EQ(DeleteAllAlarmFromList("S1", &GstAlmList), 1);
  EXPECT_EQ(GstAlmList.count, 0u);
  EXPECT_EQ(AlarmsToAck_g, 0);
}

// A line format whose order changed puts the list in the new order, so that the alarms that
// come next go in at their place; alarms that sort alike keep their order.
TEST_F(BannerList, TheListTakesANewOrder) {
  const struct {
    uint16_t index;
    double time;
    uint8_t level;
  } alarms[] = {{1, 1, 2}, {2, 2, 5}, {3, 2, 2}, {4, 3, 2}};
  for (const auto& a : alarms) {
    AlarmEventRecord r = Alarm(a.index, a.time, kActive, a.level);
    UpdateAlarmList("S1", &r, &GstAlmList, 1000);
  }
  ASSERT_EQ(Order(), (std::vector<int>{4, 3, 2, 1}));
  struct Step {
    const char* name;
    uint8_t flagsA, flagsB;
    std::vector<int> order;
  } steps[] = {
      {"oldest first", 0, AlEvFlagB::OldestFirst, {1, 3, 2, 4}},
      {"by level, oldest first", AlEvFlagA::SortByLevel, AlEvFlagB::OldestFirst, {2, 1, 3, 4}},
      {"by level, newest first", AlEvFlagA::SortByLevel, 0, {2, 4, 3, 1}},
      {"newest first: 2 and 3 as they stood", 0, 0, {4, 2, 3, 1}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    GstAlmFormat.displayFlags = s.flagsA;
    GstAlmFormat.displayFlags2 = s.flagsB;
    SortAlarmList(&GstAlmList);
    EXPECT_EQ(Order(), s.order);
    EXPECT_EQ(GstAlmList.count, 4u);
    EXPECT_EQ(GstAlmList.last->record.index, uint16_t(s.order.back()));
  }
  GstAlmFormat.displayFlags2 = AlEvFlagB::OldestFirst;
  SortAlarmList(&GstAlmList);
  AlarmEventRecord r = Alarm(5, 4, kActive);
  UpdateAlarmList("S1", &r, &GstAlmList, 1000);
  EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3, 4, 5}));
}

// A field bus is known by its number within its I/O server: bus 1 of two I/O servers are two
// alarms. The recovery of one, or its acknowledgement, leaves the other's line as it was.
TEST_F(BannerList, FieldBusesOfTwoIoServersAreTwoAlarms) {
  auto bus = [](uint16_t ios, uint32_t flags, double time) {
    AlarmEventRecord r{};
    r.kind = AlarmKind::IoServerEvent;
    r.index = 1;  // the field bus
    r.recordType = 99;
    r.timeStamp = time;
    r.flags = flags;
    r.level = 99;
    r.body.ioServer.ioServerId = ios;
    return r;
  };
  auto ioServers = [] {
    std::vector<int> out;
    for (AlarmListNode* n = GstAlmList.first; n; n = n->next)
      out.push_back(n->record.body.ioServer.ioServerId * 10 + int(n->record.flags & 7));
    return out;
  };
  constexpr uint32_t kFailed = 7, kAcked = 3, kOver = 0;
  AlarmEventRecord r = bus(5, kFailed, 1);
  EXPECT_EQ(UpdateAlarmList("S1", &r, &GstAlmList, 1000), 1);
  r = bus(6, kFailed, 2);
  EXPECT_EQ(UpdateAlarmList("S1", &r, &GstAlmList, 1000), 1);
  EXPECT_EQ(ioServers(), (std::vector<int>{67, 57}));
  EXPECT_EQ(AlarmsToAck_g, 2);
  r = bus(5, kAcked, 3);  // I/O server 5's bus acknowledged
  UpdateAlarmList("S1", &r, &GstAlmList, 1000);
  EXPECT_EQ(ioServers(), (std::vector<int>{67, 53}));
  EXPECT_EQ(AlarmsToAck_g, 1);
  r = bus(6, kOver, 4);  // I/O server 6's bus works again, unacknowledged no more
  UpdateAlarmList("S1", &r, &GstAlmList, 1000);
  EXPECT_EQ(ioServers(), (std::vector<int>{53}));
  EXPECT_EQ(AlarmsToAck_g, 0);
}

// An acknowledged alarm still active that the server sends again (an operator's value put in
// its place) shows what the server sent: the value, the alarm code, the texts and user, not
// only the flags; it stays where it was in the list.
TEST_F(BannerList, AcknowledgedActiveAlarmTakesTheEntrySent) {
  AlarmEventRecord a = Alarm(1, 10, kActive | kUnack), b = Alarm(2, 20, kActive | kUnack);
  a.value = 1.5;
  a.alarmCode = 3;
  UpdateAlarmList("S1", &a, &GstAlmList, 1000);
  UpdateAlarmList("S1", &b, &GstAlmList, 1000);
  a.flags = kActive;
  UpdateAlarmList("S1", &a, &GstAlmList, 1000);  // acknowledged
  AlarmEventRecord hand = Alarm(1, 30, kActive | 0x40, 2, "G", 0x00FF00);
  hand.value = 42.25;
  hand.alarmCode = 9;
  hand.userNode = 4;
  SetAlarmText(hand.body.alarm.user, "oper");
  SetAlarmText(hand.body.alarm.description, "hand");
  EXPECT_EQ(UpdateAlarmList("S1", &hand, &GstAlmList, 1000), 0);
  EXPECT_EQ(Order(), (std::vector<int>{2, 1}));
  const AlarmEventRecord& shown = GstAlmList.last->record;
  EXPECT_EQ(shown.value, 42.25);
  EXPECT_EQ(shown.alarmCode, 9);
  EXPECT_EQ(shown.flags, kActive | 0x40);
  EXPECT_EQ(shown.colour, 0x00FF00u);
  EXPECT_EQ(shown.userNode, 4);
  EXPECT_STREQ(shown.body.alarm.user, "oper");
  EXPECT_STREQ(shown.body.alarm.description, "hand");
  EXPECT_EQ(shown.timeStamp, 10);
  EXPECT_EQ(AlarmsToAck_g, 1);
}

// Only a record that brings a new alarm marks the poll for raising the window: the same alarm
// sent again while unacknowledged, its acknowledgement or its end leave the window be.
TEST_F(BannerList, OnlyANewAlarmRaisesTheWindow) {
  constexpr uint32_t kHigh = 0x10;  // another alarm bit of the record's flags
  struct Step {
    uint16_t index;
    uint32_t flags;
    int fresh;
  } steps[] = {
      {7, kActive | kUnack, 1},          // new
      {7, kActive | kUnack, 0},          // sent again, the same
      {7, kActive | kUnack, 0},          // and again
      {7, kActive | kUnack | kHigh, 1},  // its state changed: a new alarm of the record
      {7, kActive, 0},                   // acknowledged
      {7, kActive | kUnack, 1},          // awaiting acknowledgement again
      {8, kUnack, 1},                    // came and went before it was seen
      {8, 0, 0},                         // over
      {9, kActive, 0},                   // listed already acknowledged
  };
  double time = 1;
  for (const Step& s : steps) {
    NewAlarm_g = 0;
    AlarmEventRecord r = Alarm(s.index, time++, s.flags);
    UpdateAlarmList("S1", &r, &GstAlmList, 1000);
    EXPECT_EQ(NewAlarm_g, s.fresh) << "step at time " << time - 1;
  }
}

TEST_F(BannerList, FiltersAndColours) {
  struct Case {
    const char* name;
    AlarmFilter filter;
    std::vector<int> shown;
  } cases[] = {
      {"all", {"*", 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6}},
      {"level 5", {"*", 0, 0, 0, 0, 0, 5}, {2}},
      {"group", {"PUMPS", 0, 0, 0, 0, 0, 0}, {3}},
      {"hide acknowledged", {"*", 1, 0, 0, 0, 0, 0}, {1, 2, 3, 5}},
      {"hide cleared", {"*", 0, 1, 0, 0, 0, 0}, {1, 2, 3, 4, 6}},
      {"hide instrument failures", {"*", 0, 0, 1, 0, 0, 0}, {1, 2, 3, 4, 5}},
      {"hide warnings", {"*", 0, 0, 0, 1, 0, 0}, {1, 2, 5, 6}},
      {"hide critical", {"*", 0, 0, 0, 0, 1, 0}, {3, 4, 5, 6}},
  };
  const AlarmEventRecord alarms[] = {
      Alarm(1, 1, kActive | kUnack | 0x01000000),
      Alarm(2, 2, kActive | kUnack | 0x08000000, 5),
      Alarm(3, 3, kActive | kUnack | 0x02000000, 2, "PUMPS"),
      Alarm(4, 4, kActive | 0x04000000),
      Alarm(5, 5, kUnack),
      Alarm(6, 6, kActive | 0x40000000),
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlarmFilter_g = c.filter;
    std::vector<int> shown;
    for (const AlarmEventRecord& a : alarms) {
      AlarmListNode node{};
      node.record = a;
      if (FilterAlarm(&node)) shown.push_back(a.index);
    }
    EXPECT_EQ(shown, c.shown);
  }
  struct Colour {
    uint32_t flags, colour;
    int32_t text, fill;
  } colours[] = {
      {kActive | kUnack, 0x0000FF, 0xFFFFFF, 0x0000FF},  // blue: white text
      {kActive | kUnack, 0x000000, 0xFFFFFF, 0x000000},
      {kActive | kUnack, 0xFF0000, 0x000000, 0xFF0000},
      {kActive, 0x0000FF, -2, -1},  // acknowledged: on the list's background, lightened to read
      {kActive, 0x00FF00, 0x00FF00, -1},  // a colour that reads is kept
      {kUnack, 0xFFFF00, 0x000000, 0xFFFF00},
  };
  for (const Colour& c : colours) {
    int32_t text = 7, fill = 7;
    AlarmLineColours(Alarm(1, 1, c.flags, 2, "G", c.colour), &text, &fill);
    if (c.text == -2) EXPECT_GE(DvlContrast(text, 0x202020), 4.5) << std::hex << c.colour << " " << text;
    else EXPECT_EQ(text, c.text) << std::hex << c.colour;
    EXPECT_EQ(fill, c.fill) << std::hex << c.colour;
  }
}

TEST_F(BannerList, BlockedDisplayKeepsItsLinesButNotTheButtonColour) {
  char arg0[] = "almlist_test";
  char* args[] = {arg0, nullptr};
  ApInitialize(1, args);
  PtCreateDvlListClass();
  PtWidget_t* window = PtCreateWidget(PtWindow, nullptr, 0, nullptr);
  AlmListWidget_g = PtCreateWidget(PtDvlList, window, 0, nullptr);
  AckButton_g = PtCreateWidget(PtButton, window, 0, nullptr);
  PtRealizeWidget(window);
  AlarmEventRecord r = Alarm(1, 1, kActive);
  UpdateAlarmList("S1", &r, &GstAlmList, 1000);
  DisplayQueue();
  SetAlarmIndication();
  EXPECT_EQ(PtGenListItemCount(AlmListWidget_g), 1);
  EXPECT_EQ(PtGetLong(AckButton_g, Pt_ARG_FILL_COLOR), 0xC0C0C0);
  const std::string shown = ListItems_g[0].cells[0].text;
  NoDisplayAlarmMessages = 1;
  r = Alarm(2, 2, kActive | kUnack);
  UpdateAlarmList("S1", &r, &GstAlmList, 1000);
  DisplayQueue();
  SetAlarmIndication();
  EXPECT_EQ(PtGenListItemCount(AlmListWidget_g), 1);
  // The line on screen, its text and its alarm stay what the operator sees.
  EXPECT_EQ(DisplayedAlarmsCount_g, 1);
  EXPECT_EQ(DisplayedAlarms_g[0]->record.index, 1u);
  EXPECT_EQ(ListItems_g[0].cells[0].text, shown);
  EXPECT_EQ(PtGetLong(AckButton_g, Pt_ARG_FILL_COLOR), 0xFF0000);
  NoDisplayAlarmMessages = 0;
  DisplayQueue();
  EXPECT_EQ(PtGenListItemCount(AlmListWidget_g), 2);
  PtDestroyWidget(window);
}

TEST(Placement, Arithmetic) {
  // A 1024 x 768 console, frame 4 (title 24), lines of 20, a 800 x 152 window with a 90 list.
  AlarmBoardGeometry base{1024, 768, 1024, 768, 0, 0, 4, 24, 4, 4, 20, 800, 152, 90};
  struct Case {
    const char* name;
    int position, offset, lines, column;
    uint8_t flagsB;
    PhArea_t area;
  } cases[] = {
      {"bottom", 2, 0, 4, 0, 0, {{108, 768 - 142 - 28}, {800, 142}}},
      {"bottom, offset 20", 2, 20, 4, 0, 0, {{108, 768 - 142 - 28 + 20}, {800, 142}}},
      {"top, offset 30", 0, 30, 4, 0, 0, {{108, 30}, {800, 142}}},
      {"centre", 1, 0, 4, 0, 0, {{108, (768 - 142 - 28) / 2}, {800, 142}}},
      {"cut to the console", 2, 0, 60, 0, 0, {{108, -28}, {800, 768}}},
      {"full width on column 1", 0, 0, 4, 1, AlEvFlagB::FullWidth, {{1024, 0}, {1016, 142}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlarmBoardGeometry g = base;
    g.column = c.column;
    AlEvFormat f{};
    f.windowPosition = c.position;
    f.verticalOffset = c.offset;
    f.alarmLines = c.lines;
    f.displayFlags2 = c.flagsB;
    PhArea_t a = AlarmBoardArea(g, f);
    EXPECT_EQ(a.pos.x, c.area.pos.x);
    EXPECT_EQ(a.pos.y, c.area.pos.y);
    EXPECT_EQ(a.size.w, c.area.size.w);
    EXPECT_EQ(a.size.h, c.area.size.h);
  }
}

}  // namespace
