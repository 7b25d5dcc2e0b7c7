// Dizuvovaz against the server: the keypad, overwriting numeric, logical and text points and
// removing the overwrite, with their operator events, and the refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/controls.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "data/Dizuvovaz/dizuvovaz.h"
#include "data/pointdlg/tests/pointdlg_fixture.h"

namespace {

using namespace pointdlg_test;

// The test is the I/O server 5 of the plant's served points, as a running plant has it: the
// overwrites are told to it through its control queue.
class Overwrite : public PointDialogTest {
 protected:
  Overwrite() : PointDialogTest("Dizuvovaz", Init, DzOpenWindow) {}
  void SetUp() override {
    PointDialogTest::SetUp();
    if (!IsSkipped()) ServerResumed();
  }
  void ServerResumed() override { ASSERT_NE(IOServerAttachCtrlMgr(DemoServer::kName, 5, 50), nullptr); }
  int Start(const char* record, int type) {
    return PointDialogTest::Start({"-D", "DEMO", "-G", "PLANT", "-R", record, "-T", std::to_string(type)});
  }
  // Types the keys on the keypad as the operator does; "E" is Enter, "C" the clear key.
  void Keys(const char* keys) {
    for (const char* k = keys; *k; ++k) {
      if (*k == 'E') PtTestKey(Find("B0"), Pk_Return, 0);
      else if (*k == 'C') PtTestClick(Find("BC"));
      else PtTestType(Find("B0"), std::string(1, *k).c_str());
    }
  }
};

// The node the server's event of a hold or its release on the point names, once that event is
// in the day's event file (-1 when none came).
int HoldEventNode(int index, bool held) {
  int node = -1;
  ts::WaitUntil([&] {
    char day[16];
    std::time_t now = std::time(nullptr);
    std::strftime(day, sizeof day, "%y%m%d", std::localtime(&now));
    const std::string file = ts::ReadFile(std::string(EventDataPath()) + "/" + day);
    for (size_t at = 0; at + sizeof(AlarmEventRecord) <= file.size(); at += sizeof(AlarmEventRecord)) {
      AlarmEventRecord e;
      std::memcpy(&e, file.data() + at, sizeof e);
      if (e.kind == AlarmKind::RecordAlarm && e.index == index &&
          bool(e.flags & RecordFlag::Overwritten) == held)
        node = e.userNode;
    }
    return node >= 0;
  }, 5000);
  return node;
}

// The box of an action whose I/O server was not told, for the reason given (UTF-8).
std::string UntoldBox(const char* record, const char* reason) {
  return std::string("Сервер ввода-вывода точки DEMO:PLANT.") + record +
         " не извещён об изменении: " + reason;
}
constexpr char kNoQueue[] = "сервер ввода-вывода не запущен или его очередь полна";

TEST_F(Overwrite, KeypadSequences) {
  ASSERT_EQ(Start("LEVEL", 1), 1);
  auto rec = Record(1, "LEVEL");
  const double low = LeGetF64(rec.data(), 328), high = LeGetF64(rec.data(), 336);
  struct Case {
    const char* keys;
    double value;
    const char* entry;
  } cases[] = {
      {"123", 123, "123"},      {"1.5", 1.5, "1.5"},  {"12C", 0, "0"},   {"5M", -5, "-5"},
      {"5MM", 5, "5"},          {"CM", 0, "0"},       {"1234567890123", 123456789012, "123456789012"},
      {"1.2.3", 1.23, "1.23"},  {"..5", 0.5, ".5"},   {"5M.5", -5.5, "-5.5"},
  };
  for (const Case& c : cases) {
    KeypadKey('C');
    for (const char* k = c.keys; *k; ++k) KeypadKey(*k);
    EXPECT_DOUBLE_EQ(GdEnteredValue, c.value) << c.keys;
    EXPECT_STREQ(PtTestText(Find("NUMBER")), c.entry) << c.keys;
  }
  // "E" takes a value within the record's limits, shown as the record keeps its values
  // (precision 1); one outside them is refused in words with the typing kept, never held to
  // the limit: Enter is the keypad's "E".
  ASSERT_LT(low, high);
  KeypadKey('C');
  for (const char* k = "20E"; *k; ++k) KeypadKey(*k);
  EXPECT_STREQ(PtTestText(Find("NewValue")), "20.0");
  EXPECT_STREQ(PtTestText(Find("NUMBER")), "");
  KeypadKey('C');
  gBox.clear();
  for (const char* k = "99999E"; *k; ++k) KeypadKey(*k);
  EXPECT_NE(gBox.find("99999"), std::string::npos) << gBox;
  EXPECT_DOUBLE_EQ(GdEnteredValue, 99999);
  EXPECT_STREQ(PtTestText(Find("NUMBER")), "99999");
  EXPECT_STREQ(PtTestText(Find("NewValue")), "20.0");
  gBox.clear();
  PtTestKey(Find("B3"), Pk_Return, 0);
  EXPECT_NE(gBox.find("99999"), std::string::npos) << gBox;
  EXPECT_STREQ(PtTestText(Find("NewValue")), "20.0");
  EXPECT_EQ(gEnded, -2);
  // The keys of the keypad reach it.
  KeypadKey('C');
  PtTestClick(Find("B7"));
  PtTestClick(Find("BDOT"));
  PtTestClick(Find("B5"));
  EXPECT_DOUBLE_EQ(GdEnteredValue, 7.5);
}

// The keyboard works the keypad as the operator expects: Enter is the keypad's Enter (not the
// key clicked last once more), digits and the decimal point ("." or ",") are typed into the
// entry, and the current value shown follows the point.
TEST_F(Overwrite, TheKeyboardWorksTheKeypad) {
  ASSERT_EQ(Start("LEVEL", 1), 1);
  PtTestClick(Find("B3"));
  PtTestKey(Find("B3"), Pk_Return, 0);
  EXPECT_STREQ(PtTestText(Find("NewValue")), "3.0");
  EXPECT_DOUBLE_EQ(GdEnteredValue, 3);
  for (const char* typed : {"3,5", "3.5"}) {
    KeypadKey('C');
    PtTestType(Find("B3"), typed);
    EXPECT_STREQ(PtTestText(Find("NUMBER")), "3.5") << typed;
    EXPECT_DOUBLE_EQ(GdEnteredValue, 3.5) << typed;
  }
  PtTestKey(Find("B3"), Pk_KP_Enter, 0);
  EXPECT_STREQ(PtTestText(Find("NewValue")), "3.5");
  // Another program changes the point: the current value shown follows it.
  uint16_t index = uint16_t(Index(1, "LEVEL"));
  uint8_t head[68];
  ASSERT_EQ(CSQuery(11, DemoServer::kName, nullptr, 1, nullptr, &index, nullptr, 68, head), 1);
  LePutF64(head, RecHead::Value, 57.5);
  ASSERT_EQ(CSQuery(9, DemoServer::kName, nullptr, 1, nullptr, &index, nullptr, 68, head), 1);
  EXPECT_TRUE(PtTestWaitUntil([&] { return std::string(PtTestText(Find("CurrValue"))) == "57.5"; }, 20000));
  PtTestClick(Find("DoDizuvovaz"));
  EXPECT_EQ(gEnded, 0);
  EXPECT_DOUBLE_EQ(LeGetF64(Record(1, "LEVEL").data(), RecHead::Value), 3.5);
}

TEST_F(Overwrite, NumericOverwriteAndRemove) {
  // The test is the point's I/O server 5: it is told of the overwrite through its queue.
  ASSERT_NE(IOServerAttachCtrlMgr(DemoServer::kName, 5, 10), nullptr);
  EXPECT_EQ(Start("LEVEL", 1), 1);
  EXPECT_STREQ(PtTestText(Find("CurrValue")), "42.5");
  // The point's own value is offered, alike in the keypad and as the new value.
  EXPECT_STREQ(PtTestText(Find("NewValue")), "42.5");
  EXPECT_STREQ(PtTestText(Find("NUMBER")), "42.5");
  EXPECT_DOUBLE_EQ(GdEnteredValue, 42.5);
  // Typed without "E", a value beyond the record's limits (0 to 100) is refused in words as
  // "E" would have held it; nothing is written, the window stays for another value.
  const auto before = Record(1, "LEVEL");
  for (const char* k = "123"; *k; ++k) KeypadKey(*k);
  gBox.clear();
  PtTestClick(Find("DoDizuvovaz"));
  EXPECT_EQ(gBox, "Точка DEMO:PLANT.LEVEL не изменена: значение 123.0 вне пределов точки от 0.0 до 100.0");
  EXPECT_EQ(gEnded, -2);
  EXPECT_EQ(Record(1, "LEVEL"), before);
  KeypadKey('C');
  for (const char* k = "73"; *k; ++k) KeypadKey(*k);
  PtTestClick(Find("DoDizuvovaz"));
  EXPECT_EQ(gEnded, 0);
  auto r = Record(1, "LEVEL");
  EXPECT_NE(LeGetU32(r.data(), RecHead::Flags) & 0x40, 0u);
  EXPECT_EQ(LeGetU32(r.data(), RecHead::Colour), 255u);
  EXPECT_DOUBLE_EQ(LeGetF64(r.data(), RecHead::Value), 73);
  EXPECT_TRUE(EventSeen("LEVEL", 28926, "73.0"));  // its one decimal place, as it keeps it
  // The server's event of the hold names this node, whose user it shows.
  EXPECT_EQ(HoldEventNode(Index(1, "LEVEL"), true), getnid() & 0x7F);
  uint8_t data[400] = {};
  auto* told = static_cast<uint8_t*>(GetControl(data, sizeof data));
  ASSERT_NE(told, nullptr);
  uint8_t head[24];
  std::memcpy(head, told, sizeof head);  // the next request reuses the buffer
  EXPECT_EQ(LeGetU16(head, 0), 206);
  EXPECT_EQ(LeGetU16(head, 18), Index(1, "LEVEL"));
  EXPECT_EQ(LeGetI16(head, 20), 1);
  EXPECT_DOUBLE_EQ(LeGetF64(data, RecHead::Value), 73);  // the 8 bytes of the value

  ASSERT_EQ(Start("LEVEL", 1), 1);
  EXPECT_STREQ(PtTestText(Find("DoDizuvovaz")), "Изменить");
  PtTestClick(Find("Remove"));
  EXPECT_EQ(gEnded, 0);
  r = Record(1, "LEVEL");
  EXPECT_EQ(LeGetU32(r.data(), RecHead::Flags) & 0x40, 0u);
  EXPECT_EQ(LeGetU32(r.data(), RecHead::Colour), LeGetU32(r.data(), RECFIELD_NORMAL_COLOUR));
  EXPECT_TRUE(EventSeen("LEVEL", 28925, ""));
  // Its release names none: an event with a user's node and no alarm is an acknowledgement.
  EXPECT_EQ(HoldEventNode(Index(1, "LEVEL"), false), 0);
  told = static_cast<uint8_t*>(GetControl(data, sizeof data));
  ASSERT_NE(told, nullptr);
  EXPECT_EQ(LeGetU16(told, 0), 207);
  IOServerDetachCtrlMgr();

  // Remove on a point that is not overwritten: nothing is written or logged.
  const size_t events = Events().size();
  const double stamp = LeGetF64(Record(1, "LEVEL").data(), RecHead::TimeStamp);
  ASSERT_EQ(Start("LEVEL", 1), 1);
  PtTestClick(Find("Remove"));
  EXPECT_EQ(gEnded, 0);
  PtTestWait(1500);
  EXPECT_EQ(Events().size(), events);
  EXPECT_DOUBLE_EQ(LeGetF64(Record(1, "LEVEL").data(), RecHead::TimeStamp), stamp);
}

// A point whose minimum and maximum make no range (both 0, or the minimum above the maximum):
// a typed value is written as typed, and "E" holds it as before.
TEST_F(Overwrite, LimitsWithoutARangeHoldNoTypedValue) {
  struct Case {
    double low, high;
    const char* keys;
    double written;
  } cases[] = {{0, 0, "73", 73}, {0, 0, "5M", -5}, {0, 0, "5E", 5}, {0, 0, "5M.5E", -5.5},
               {100, 0, "73", 73}, {100, 0, "150E", 150}};
  for (const Case& c : cases) {
    uint16_t index = uint16_t(Index(1, "LEVEL"));
    uint8_t rec[472];
    ASSERT_EQ(CSQuery(11, DemoServer::kName, nullptr, 1, nullptr, &index, nullptr, 472, rec), 1);
    LePutF64(rec, 328, c.low);
    LePutF64(rec, 336, c.high);
    LePutU32(rec, RecHead::Flags, LeGetU32(rec, RecHead::Flags) & ~0x40u);
    ASSERT_EQ(CSQuery(9, DemoServer::kName, nullptr, 1, nullptr, &index, nullptr, 472, rec), 1);
    ASSERT_EQ(Start("LEVEL", 1), 1) << c.keys;
    KeypadKey('C');
    for (const char* k = c.keys; *k; ++k) KeypadKey(*k);
    gBox.clear();
    PtTestClick(Find("DoDizuvovaz"));
    EXPECT_EQ(gBox, "") << c.low << " " << c.high << " " << c.keys;
    EXPECT_EQ(gEnded, 0) << c.keys;
    EXPECT_DOUBLE_EQ(LeGetF64(Record(1, "LEVEL").data(), RecHead::Value), c.written) << c.keys;
  }
}

// The point deleted while the window is open and its index taken by a record made since:
// the operator value does not reach that record, and the operator is told.
TEST_F(Overwrite, TheValueGoesToThePointNotItsFormerIndex) {
  ASSERT_EQ(Start("PUMP", 2), 1);
  ASSERT_NO_FATAL_FAILURE(GiveIndexAway(2, "PUMP", "VALVE"));
  PtTestClick(Find("L1"));
  PtTestClick(Find("DoDizuvovaz"));
  EXPECT_EQ(gBox, GoneBox("PUMP"));
  EXPECT_EQ(gEnded, -2);
  auto r = Record(2, "VALVE");
  EXPECT_EQ(LeGetU32(r.data(), RecHead::Flags) & 0x40, 0u);
  EXPECT_EQ(r[RecHead::State], 0);
}

TEST_F(Overwrite, LogicalButtonsAndTheSameState) {
  ASSERT_EQ(Start("PUMP", 2), 1);
  EXPECT_STREQ(PtTestText(Find("L0")), "Stopped");
  EXPECT_STREQ(PtTestText(Find("L1")), "Running");
  for (const char* gone : {"L2", "L3", "L4", "L7"}) EXPECT_EQ(ApGetWidgetPtr(window_, gone), nullptr) << gone;
  EXPECT_STREQ(PtTestText(Find("CurrValue")), "Running");
  const uint8_t previous = Record(2, "PUMP")[RecHead::PreviousState];
  PtTestClick(Find("L1"));  // the state it has
  PtTestClick(Find("DoDizuvovaz"));
  auto r = Record(2, "PUMP");
  EXPECT_NE(LeGetU32(r.data(), RecHead::Flags) & 0x40, 0u);
  EXPECT_EQ(r[RecHead::State], 1);
  EXPECT_EQ(r[RecHead::PreviousState], previous);
  EXPECT_TRUE(EventSeen("PUMP", 28926, "Running"));
  EXPECT_EQ(HoldEventNode(Index(2, "PUMP"), true), getnid() & 0x7F);

  ASSERT_EQ(Start("PUMP", 2), 1);
  // Untouched, the window ends as it loses the focus; a state chosen and not yet written keeps
  // it (another window opened over it loses nothing).
  PtTestWindowEvent(window_, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_EQ(gEnded, 0);
  ASSERT_EQ(Start("PUMP", 2), 1);
  PtTestClick(Find("L0"));
  EXPECT_STREQ(PtTestText(Find("NewValue")), "Stopped");
  PtTestWindowEvent(window_, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_EQ(gEnded, -2);
  PtTestClick(Find("DoDizuvovaz"));
  r = Record(2, "PUMP");
  EXPECT_EQ(r[RecHead::State], 0);
  EXPECT_EQ(r[RecHead::PreviousState], 1);
}

// The I/O server is told the state chosen, in the state's byte of the control: the state
// written as a double's 8 bytes reached it as state 0, whatever was chosen.
TEST_F(Overwrite, TheIoServerIsToldTheStateChosen) {
  const char* const texts[] = {"Off", "Slow", "Fast", "Reverse", "Jog", "Hold", "Wash", "Fault"};
  for (int state : {3, 1, 7, 0, 2, 6, 4, 5}) {
    SCOPED_TRACE(state);
    ASSERT_EQ(Start("MIXER", 2), 1);
    Click(("L" + std::to_string(state)).c_str());
    Click("DoDizuvovaz");
    EXPECT_EQ(gBox, "");
    EXPECT_EQ(gEnded, 0);
    EXPECT_EQ(Record(2, "MIXER")[RecHead::State], state);
    EXPECT_TRUE(EventSeen("MIXER", 28926, texts[state]));
    uint8_t data[400] = {};
    auto* told = static_cast<uint8_t*>(GetControl(data, sizeof data));
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(LeGetU16(told, 0), 206);
    EXPECT_EQ(LeGetI16(told, CTRL_OFF_KIND), CTRL_KIND_LOGICAL);
    EXPECT_EQ(LeGetU16(told, CTRL_OFF_INDEX), Index(2, "MIXER"));
    EXPECT_EQ(data[CTRL_DATA_VALUE], state);
  }
}

// An operator's value past an alarm limit is an alarm, as a field value or a hand-entered one
// past it is: 95 on LEVEL (high-high 90) raises the high-high alarm, which the alarm list keeps
// with the limit passed; the point shows the held value as before.
TEST_F(Overwrite, AValuePastAnAlarmLimitRaisesTheAlarm) {
  const int index = Index(1, "LEVEL");
  ASSERT_EQ(Start("LEVEL", 1), 1);
  Keys("C95E");
  PtTestClick(Find("DoDizuvovaz"));
  EXPECT_EQ(gEnded, 0);
  const auto r = Record(1, "LEVEL");
  EXPECT_DOUBLE_EQ(LeGetF64(r.data(), RecHead::Value), 95);
  const uint32_t flags = LeGetU32(r.data(), RecHead::Flags);
  EXPECT_NE(flags & RecordFlag::Overwritten, 0u);
  EXPECT_EQ(flags & (RecordFlag::HighHigh | RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged),
            RecordFlag::HighHigh | RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged);
  // The alarm in the day's alarm and event file, with the limit it passed.
  double limit = 0;
  EXPECT_TRUE(ts::WaitUntil([&] {
    char day[16];
    std::time_t now = std::time(nullptr);
    std::strftime(day, sizeof day, "%y%m%d", std::localtime(&now));
    const std::string file = ts::ReadFile(std::string(EventDataPath()) + "/" + day);
    for (size_t at = 0; at + sizeof(AlarmEventRecord) <= file.size(); at += sizeof(AlarmEventRecord)) {
      AlarmEventRecord e;
      std::memcpy(&e, file.data() + at, sizeof e);
      if (e.kind == AlarmKind::RecordAlarm && e.index == index && (e.flags & RecordFlag::HighHigh) &&
          e.value == 95)
        limit = e.body.alarm.detail.numeric.limit;
    }
    return limit != 0;
  }, 5000));
  EXPECT_EQ(limit, 90);
}

// A state the alarm-state mask has no bit for (a record holding state 40) raises no alarm when
// it is overwritten: the mask was shifted past its width, and state 40 took state 8's bit.
TEST_F(Overwrite, AStateBeyondTheAlarmMaskRaisesNoAlarm) {
  uint16_t index = uint16_t(Index(2, "MIXER"));
  uint8_t rec[500];
  ASSERT_EQ(CSQuery(11, DemoServer::kName, nullptr, 2, nullptr, &index, nullptr, 500, rec), 1);
  rec[RecHead::State] = 40;
  LePutU16(rec, 292, 0x0100);
  LePutU32(rec, RecHead::Flags, LeGetU32(rec, RecHead::Flags) & ~0x07u);
  ASSERT_EQ(CSQuery(9, DemoServer::kName, nullptr, 2, nullptr, &index, nullptr, 500, rec), 1);
  ASSERT_EQ(Start("MIXER", 2), 1);
  Click("DoDizuvovaz");
  EXPECT_EQ(gEnded, 0);
  const auto r = Record(2, "MIXER");
  EXPECT_EQ(r[RecHead::State], 40);
  EXPECT_NE(LeGetU32(r.data(), RecHead::Flags) & 0x40, 0u);
  EXPECT_EQ(LeGetU32(r.data(), RecHead::Flags) & 0x06, 0u);
}

// A value is shown, refused and logged with every digit it has (at least the point's own
// decimals): rounded to them, 12.25 showed and logged "12.2" while 12.25 was written.
TEST_F(Overwrite, AValueIsToldWithItsDigits) {
  struct Case {
    const char* keys;  // typed on the keypad
    const char* shown;  // the new value after them
    double written;
    const char* logged;
  } cases[] = {{"12.25E", "12.25", 12.25, "12.25"}, {"7E", "7.0", 7, "7.0"},
               {"0.125E", "0.125", 0.125, "0.125"}, {"99.99", "42.5", 99.99, "99.99"},
               {"5M.75E", "-5.75", -5.75, "-5.75"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    uint16_t index = uint16_t(Index(1, "LEVEL"));
    uint8_t rec[472];
    ASSERT_EQ(CSQuery(11, DemoServer::kName, nullptr, 1, nullptr, &index, nullptr, 472, rec), 1);
    LePutF64(rec, RecHead::Value, 42.5);
    LePutF64(rec, 328, -10);
    ASSERT_EQ(CSQuery(9, DemoServer::kName, nullptr, 1, nullptr, &index, nullptr, 472, rec), 1);
    ASSERT_EQ(Start("LEVEL", 1), 1);
    Keys("C");
    for (const char* k = c.keys; *k; ++k) {
      if (*k == 'M') Click("BPM");
      else Keys(std::string(1, *k).c_str());
    }
    EXPECT_STREQ(PtTestText(Find("NewValue")), c.shown);
    Click("DoDizuvovaz");
    EXPECT_EQ(gBox, "");
    EXPECT_EQ(gEnded, 0);
    EXPECT_DOUBLE_EQ(LeGetF64(Record(1, "LEVEL").data(), RecHead::Value), c.written);
    EXPECT_TRUE(EventSeen("LEVEL", 28926, c.logged));
  }
  // A value beyond the limits is refused with its digits; the point's own value is shown,
  // offered and written with its own.
  ASSERT_EQ(Start("LEVEL", 1), 1);
  Keys("C100.05E");
  EXPECT_EQ(gBox, "Точка DEMO:PLANT.LEVEL не изменена: значение 100.05 вне пределов точки от -10.0 до 100.0");
  EXPECT_STREQ(PtTestText(Find("NUMBER")), "100.05");
  uint16_t index = uint16_t(Index(1, "LEVEL"));
  uint8_t head[68];
  ASSERT_EQ(CSQuery(11, DemoServer::kName, nullptr, 1, nullptr, &index, nullptr, 68, head), 1);
  LePutF64(head, RecHead::Value, 57.25);
  ASSERT_EQ(CSQuery(9, DemoServer::kName, nullptr, 1, nullptr, &index, nullptr, 68, head), 1);
  EXPECT_TRUE(PtTestWaitUntil([&] { return std::string(PtTestText(Find("CurrValue"))) == "57.25"; }, 20000));
  // Offered: one too long for the keypad's entry leaves it empty, as after "E", and is written
  // as it is (it offered 0, which the button wrote).
  struct Offered {
    double value;
    const char *shown, *entry, *logged;
  } offered[] = {{57.25, "57.25", "57.25", "57.25"},
                 {12.345678901234, "12.345678901234", "", "12.345678901234"},
                 {1e20, "100000000000000000000.0", "", "1e+20"}};
  for (const Offered& o : offered) {
    SCOPED_TRACE(o.shown);
    ASSERT_EQ(CSQuery(11, DemoServer::kName, nullptr, 1, nullptr, &index, nullptr, 68, head), 1);
    LePutF64(head, RecHead::Value, o.value);
    ASSERT_EQ(CSQuery(9, DemoServer::kName, nullptr, 1, nullptr, &index, nullptr, 68, head), 1);
    ASSERT_EQ(Start("LEVEL", 1), 1);
    EXPECT_STREQ(PtTestText(Find("CurrValue")), o.shown);
    EXPECT_STREQ(PtTestText(Find("NewValue")), o.shown);
    EXPECT_STREQ(PtTestText(Find("NUMBER")), o.entry);
    Click("DoDizuvovaz");
    EXPECT_EQ(gBox, "");
    EXPECT_EQ(gEnded, 0);
    EXPECT_EQ(LeGetF64(Record(1, "LEVEL").data(), RecHead::Value), o.value);
    EXPECT_TRUE(EventSeen("LEVEL", 28926, o.logged));
  }
}

// An overwrite or its removal the I/O server could not be told of (it is not running, or its
// queue is full) is told in words: the point keeps the value written and its event, the window
// stays, and the same button tells the I/O server once it takes controls again.
TEST_F(Overwrite, AnIoServerNotToldIsToldAndTheWindowStays) {
  struct Case {
    const char* record;
    int type;
    const char* button;
    int capacity;  // of the I/O server's queue; -1: the I/O server is not running
    int request;   // told at last
  } cases[] = {{"LEVEL", 1, "DoDizuvovaz", -1, 206}, {"MIXER", 2, "DoDizuvovaz", 1, 206},
               {"NOTE", 3, "DoDizuvovaz", -1, 206}, {"LEVEL", 1, "Remove", -1, 207},
               {"MIXER", 2, "Remove", 1, 207}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record) + " " + c.button + " " + std::to_string(c.capacity));
    const bool remove = std::string(c.button) == "Remove";
    const std::string action = std::string(c.record) + ":" + GetMsg(remove ? 28925 : 28926, nullptr) + ":";
    const auto logged = [&] {
      size_t n = 0;
      for (const std::string& e : Events()) n += e.rfind(action, 0) == 0;
      return n;
    };
    const size_t before = logged() + (c.capacity > 0 && !remove);  // with the one filling the queue
    // The point overwritten before, for its removal; the queue left full.
    IOServerDetachCtrlMgr();
    if (c.capacity >= 0) ASSERT_NE(IOServerAttachCtrlMgr(DemoServer::kName, 5, c.capacity), nullptr);
    uint16_t index = uint16_t(Index(c.type, c.record));
    uint8_t head[68];
    ASSERT_EQ(CSQuery(11, DemoServer::kName, nullptr, c.type, nullptr, &index, nullptr, 68, head), 1);
    LePutU32(head, RecHead::Flags, (LeGetU32(head, RecHead::Flags) & ~0x40u) | (remove ? 0x40u : 0));
    ASSERT_EQ(CSQuery(9, DemoServer::kName, nullptr, c.type, nullptr, &index, nullptr, 68, head), 1);
    if (c.capacity > 0) {
      ASSERT_EQ(Start(c.record, c.type), 1);
      Click("DoDizuvovaz");
      ASSERT_EQ(gEnded, 0);
    }
    ASSERT_EQ(Start(c.record, c.type), 1);
    if (c.type == 1) Keys("C73");
    if (c.type == 2) Click("L5");
    if (c.type == 3) {
      PtSetResource(Find("TextEntry"), Pt_ARG_TEXT_STRING, "", 0);
      PtTestType(Find("TextEntry"), "насос в ремонте");
    }
    Click(c.button);
    EXPECT_EQ(gBox, UntoldBox(c.record, kNoQueue));
    EXPECT_EQ(gEnded, -2);
    const auto r = Record(c.type, c.record);
    EXPECT_EQ(LeGetU32(r.data(), RecHead::Flags) & 0x40, remove ? 0u : 0x40u);
    if (!remove && c.type == 1) EXPECT_DOUBLE_EQ(LeGetF64(r.data(), RecHead::Value), 73);
    if (!remove && c.type == 2) EXPECT_EQ(r[RecHead::State], 5);
    EXPECT_TRUE(ts::WaitUntil([&] { return logged() == before + 1; }, 5000));  // logged as made
    // The I/O server takes controls again: the same button tells it.
    ASSERT_NE(IOServerAttachCtrlMgr(DemoServer::kName, 5, 50), nullptr);
    gBox.clear();
    Click(c.button);
    EXPECT_EQ(gBox, "");
    EXPECT_EQ(gEnded, 0);
    uint8_t data[400] = {};
    auto* told = static_cast<uint8_t*>(GetControl(data, sizeof data));
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(LeGetU16(told, 0), c.request);
    if (!remove && c.type == 1) EXPECT_DOUBLE_EQ(LeGetF64(data, CTRL_DATA_VALUE), 73);
    if (!remove && c.type == 2) EXPECT_EQ(data[CTRL_DATA_VALUE], 5);
    EXPECT_EQ(LeGetU32(Record(c.type, c.record).data(), RecHead::Flags) & 0x40, remove ? 0u : 0x40u);
    EXPECT_TRUE(ts::WaitUntil([&] { return logged() == before + 2; }, 5000));
  }
}

// A text with signs the record's code page has not ("é") is neither stored as other letters
// nor cut nor emptied: it is refused in words, the record stays and the window stays open.
TEST_F(Overwrite, ATextWithoutCodesIsRefusedInWords) {
  ASSERT_EQ(Start("NOTE", 3), 1);
  const auto before = Record(3, "NOTE");
  PtWidget_t* text = Find("TextEntry");
  std::string typed;
  for (int i = 0; i < 160; ++i) typed += "é";
  PtSetResource(text, Pt_ARG_TEXT_STRING, typed.c_str(), 0);
  PtTestType(text, "x");
  gBox.clear();
  PtTestClick(Find("DoDizuvovaz"));
  char want[200];
  cp866_to_unc(GetMsg(29480, nullptr), want, sizeof want);
  EXPECT_EQ(gBox, want);
  EXPECT_EQ(gEnded, -2);
  EXPECT_EQ(Record(3, "NOTE"), before);
}

// The record's 303 characters are taken whole, a Russian letter typed in their middle
// included, and a text of 303 opened again is written back whole (it was cut to 300), on a
// point no I/O server has to be told of.
TEST_F(Overwrite, ATextOfTheRecordsWholeLengthIsKeptWhole) {
  const std::string full = std::string(150, 'x') + "аб" + std::string(151, 'y');
  char want[400];
  unc_to_cp866(full.c_str(), want, sizeof want);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Start("MEMO", 3), 1);
    PtWidget_t* text = Find("TextEntry");
    if (round == 0) {
      PtSetResource(text, Pt_ARG_TEXT_STRING, (std::string(150, 'x') + "б" + std::string(151, 'y')).c_str(), 0);
      PtTestKey(text, Pk_Home, 0);
      for (int i = 0; i < 150; ++i) PtTestKey(text, Pk_Right, 0);
      PtTestType(text, "а");
    }
    EXPECT_EQ(PtTestText(text), full);
    PtTestClick(Find("DoDizuvovaz"));
    EXPECT_EQ(gEnded, 0);
    auto r = Record(3, "MEMO");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + RECFIELD_TEXT)), want);
  }
}

// On a point its I/O server is told of, a text the control cannot carry whole (past 300
// characters, or with a box-drawing sign or "№" the control drops) is refused in words before
// anything is written or logged: the record would hold a text the I/O server never had.
TEST_F(Overwrite, ATextTheIoServerCannotBeToldIsRefused) {
  ASSERT_NE(IOServerAttachCtrlMgr(DemoServer::kName, 5, 10), nullptr);
  const std::string carried(300, 'x');
  char noCode[200];
  cp866_to_unc(GetMsg(29480, nullptr), noCode, sizeof noCode);
  const std::string cannot =
      "Точка DEMO:PLANT.NOTE не изменена: серверу ввода-вывода передаётся текст не длиннее 300 "
      "знаков, без псевдографики и знака №";
  struct Case {
    std::string typed, box;
  };
  for (const Case& c : {Case{carried + "y", cannot}, Case{carried + "yyy", cannot},
                        Case{"Смена №2", cannot}, Case{carried, ""},
                        Case{"a─b", noCode}}) {
    SCOPED_TRACE(c.typed);
    ASSERT_EQ(Start("NOTE", 3), 1);
    const auto before = Record(3, "NOTE");
    const size_t events = Events().size();
    PtWidget_t* text = Find("TextEntry");
    PtSetResource(text, Pt_ARG_TEXT_STRING, "", 0);
    PtTestPaste(text, c.typed.c_str());
    ASSERT_EQ(PtTestText(text), c.typed);
    gBox.clear();
    PtTestClick(Find("DoDizuvovaz"));
    EXPECT_EQ(gBox, c.box);
    if (!c.box.empty()) {
      EXPECT_EQ(gEnded, -2);
      EXPECT_EQ(Record(3, "NOTE"), before);
      EXPECT_EQ(Events().size(), events);
      EXPECT_EQ(GetControl(nullptr, 0), nullptr);
    } else {
      EXPECT_EQ(gEnded, 0);
      uint8_t data[400] = {};
      ASSERT_NE(GetControl(data, sizeof data), nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(data + CTRL_DATA_TEXT)), carried);
      // The write is logged; the next case counts the events after this one has landed.
      EXPECT_TRUE(ts::WaitUntil([&] { return Events().size() > events; }, 10000));
    }
  }
  IOServerDetachCtrlMgr();
}

TEST_F(Overwrite, TextPoint) {
  // The test is the point's I/O server 5: the text typed reaches it whole, in CP866 as the
  // record keeps it.
  ASSERT_NE(IOServerAttachCtrlMgr(DemoServer::kName, 5, 10), nullptr);
  ASSERT_EQ(Start("NOTE", 3), 1);
  EXPECT_EQ(ApGetWidgetPtr(window_, "CurrValue"), nullptr);
  PtWidget_t* text = Find("TextEntry");
  EXPECT_STREQ(PtTestText(text), "all well");
  PtSetResource(text, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(text, "Смена принята");
  PtTestClick(Find("DoDizuvovaz"));
  EXPECT_EQ(gEnded, 0);
  auto r = Record(3, "NOTE");
  char want[100];
  unc_to_cp866("Смена принята", want, sizeof want);
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + RECFIELD_TEXT), want);
  EXPECT_NE(LeGetU32(r.data(), RecHead::Flags) & 0x40, 0u);
  EXPECT_EQ(LeGetU32(r.data(), RecHead::Colour), 16u);
  EXPECT_TRUE(EventSeen("NOTE", 28926, std::string(want).substr(0, 20)));
  uint8_t data[400] = {};
  auto* told = static_cast<uint8_t*>(GetControl(data, sizeof data));
  ASSERT_NE(told, nullptr);
  EXPECT_EQ(LeGetU16(told, 0), 206);
  EXPECT_STREQ(reinterpret_cast<const char*>(data + CTRL_DATA_TEXT), want);
  IOServerDetachCtrlMgr();
}

// A point of a type without an operator value (accumulator, status) is not changed, and that
// is told; no event says it was.
TEST_F(Overwrite, APointWithoutAnOperatorValueIsNotLoggedAsChanged) {
  for (const auto& [type, record] : {std::pair{4, "TOTAL"}, std::pair{5, "WORD"}}) {
    const std::vector<uint8_t> before = Record(type, record);
    ASSERT_EQ(Start(record, type), 1) << record;
    PtTestClick(Find("DoDizuvovaz"));
    EXPECT_EQ(gBox, std::string("Точка DEMO:PLANT.") + record +
                        " не изменена: у точек этого типа нет ручного значения");
    EXPECT_EQ(gEnded, -2) << record;
    EXPECT_EQ(Record(type, record), before) << record;
  }
  // An overwrite taken afterwards is logged; the refused ones before it were not.
  ASSERT_EQ(Start("LEVEL", 1), 1);
  KeypadKey('7');
  PtTestClick(Find("DoDizuvovaz"));
  ASSERT_TRUE(EventSeen("LEVEL", 28926, "7.0"));
  for (const std::string& e : Events())
    EXPECT_TRUE(e.rfind("TOTAL:", 0) != 0 && e.rfind("WORD:", 0) != 0) << e;
}

TEST_F(Overwrite, ARecordLockedElsewhereIsNotChanged) {
  // Another client holds the record locked.
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t child = fork();
  if (child == 0) {
    ZarnServerListReset();
    ZarnTransportReset();
    int rc = 1;
    if (ClientServerAttach(64000, DemoServer::kName)) {
      uint16_t index = uint16_t(Index(1, "LEVEL"));
      uint8_t head[300];
      rc = CSQuery(11, DemoServer::kName, nullptr, 1, nullptr, &index, nullptr, 288, head) == 1 ? 0 : 2;
    }
    char c = char('0' + rc);
    if (write(pipefd[1], &c, 1) != 1) _exit(3);
    sleep(4);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(pipefd[0], &c, 1), 1);
  ASSERT_EQ(c, '0');
  ASSERT_EQ(Start("LEVEL", 1), 1);
  const size_t events = Events().size();
  for (const char* k = "7"; *k; ++k) KeypadKey(*k);
  PtTestClick(Find("DoDizuvovaz"));
  EXPECT_EQ(gEnded, -2);  // the window stays with the value typed
  EXPECT_EQ(gBox, "Точка DEMO:PLANT.LEVEL не изменена: запись заблокирована другой программой");
  EXPECT_EQ(Flags(1, "LEVEL") & 0x40, 0u);
  PtTestWait(1500);
  EXPECT_EQ(Events().size(), events);
  EXPECT_NE(ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat").find("DEMO:PLANT.LEVEL"),
            std::string::npos);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// An overwrite the server does not take (its read with lock or its write refused, or the
// server gone) is told with the point and the server's reason; the window stays with the value
// and nothing is logged.
TEST_F(Overwrite, AnOverwriteTheServerDoesNotTakeIsTold) {
  ExpectRefusedWritesTold({{"11", "сервер отказал в запросе (код 0)"},  // the read with lock
                           {"9", "сервер отказал в запросе (код 0)"},   // the write
                           {"9:10", "сервер отказал в запросе (код 10)"},
                           {nullptr, "нет связи с сервером"}},
                          {"-D", "DEMO", "-G", "PLANT", "-R", "LEVEL", "-T", "1"}, 1, "LEVEL",
                          [] { KeypadKey('7'); }, "DoDizuvovaz", 28926);
}

TEST_F(Overwrite, Refusals) {
  ExpectRefusals(0x100, {"-D", "DEMO", "-G", "PLANT", "-R", "LEVEL", "-T", "1"});
}

// The rights are those of the user in force at the overwrite, not of the one who opened the
// window.
class RightsAtTheAction : public Overwrite {};

TEST_F(RightsAtTheAction, DizuvovazOverwrite) {
  ExpectRefusedAtTheAction(0x100, {"-D", "DEMO", "-G", "PLANT", "-R", "LEVEL", "-T", "1"}, 1,
                           "LEVEL", [] { for (const char* k = "77"; *k; ++k) KeypadKey(*k); },
                           "DoDizuvovaz");
}

// The user's disable bits are read on the point's server when it holds him, else on his own:
// bits no server gives (no answer, or held on neither) overwrites nothing.
// A point no I/O server serves (OTHER has none to tell): the rights alone decide. The state
// chosen is the other one, so that an overwrite taken changes the record.
TEST_F(RightsAtTheAction, ReadOnThePointsServer) {
  ExpectRightsReadAtThePointsServer(0x100, 2, "PUMP", [this] {
    std::vector<uint8_t> r(size_t(ZarnSizeof(2)));
    ASSERT_EQ(CSQuery(6, OtherServer::kName, "PLANT", 2, "PUMP", nullptr, nullptr, int(r.size()),
                      r.data()),
              1);
    PtTestClick(Find(r[RecHead::State] ? "L0" : "L1"));
  }, "DoDizuvovaz");
}

TEST_F(RightsAtTheAction, DizuvovazRemove) {
  // The point is overwritten before the window opens.
  uint16_t index = uint16_t(Index(1, "LEVEL"));
  uint8_t head[68];
  ASSERT_EQ(CSQuery(11, DemoServer::kName, nullptr, 1, nullptr, &index, nullptr, 68, head), 1);
  LePutU32(head, RecHead::Flags, LeGetU32(head, RecHead::Flags) | 0x40);
  ASSERT_EQ(CSQuery(9, DemoServer::kName, nullptr, 1, nullptr, &index, nullptr, 68, head), 1);
  ExpectRefusedAtTheAction(0x100, {"-D", "DEMO", "-G", "PLANT", "-R", "LEVEL", "-T", "1"}, 1,
                           "LEVEL", [] {}, "Remove");
}

}  // namespace

// A text point's value changed, then the window left by Cancel, Escape or its close: the record
// is as it was, and the window shows it so.
TEST_F(Overwrite, EveryFieldChangedAndLeftUnwrittenKeepsThePoint) {
  ExpectLeftUnsavedKeeps({"-D", "DEMO", "-G", "PLANT", "-R", "MEMO", "-T", "3"},
                         [this] { return RecordBytes(3, "MEMO"); });
  IOServerDetachCtrlMgr();
}

// A text point's value typed at the field's maximum, minimum and middle and written with the
// window's own button is what the record holds and what the window shows when opened again,
// on a text point no I/O server is told of (one that is takes only what a control carries).
// (A numeric or logical point's value is worked on the keypad's buttons, which the keypad
// tests drive: the window has no field to type into for them.)
TEST_F(Overwrite, EveryFieldTypedIsKept) {
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    ASSERT_EQ(Start("MEMO", 3), 1);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(window_)), "");
    PtTestFillOptions options;
    options.choice = choice;
    options.edit_in_middle = pass.edit_in_middle;
    const std::vector<PtTestField> typed = PtTestFillFields(window_, options);
    ASSERT_EQ(typed.size(), 1u);
    PtTestClick(Find("DoDizuvovaz"));
    ASSERT_EQ(gEnded, 0) << gBox;
    char want[400];
    unc_to_cp866(typed[0].typed.c_str(), want, sizeof want);
    EXPECT_STREQ(reinterpret_cast<const char*>(Record(3, "MEMO").data() + RECFIELD_TEXT), want);
    ASSERT_EQ(Start("MEMO", 3), 1);
    EXPECT_EQ(PtTestJoin(PtTestCompareFields(window_, typed)), "");
  }
  IOServerDetachCtrlMgr();
}
