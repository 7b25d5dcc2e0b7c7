// Alarm and event lines: golden lines of every event kind with a fixture message file served
// by the message manager, the column layout file with its defaults, load and save (also the
// partner node's copy), and the date codes.
#include "client/alevformat.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/msgtext.h"
#include "client/paths.h"
#include "client/tests/zarn_fixture.h"
#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;

// 2024-03-07 14:05:09.250 UTC; the tests run in UTC.
constexpr double kTime = 1709769600.0 + 14 * 3600 + 5 * 60 + 9 + 0.25;

// The fixture texts, CP866 as the message files are ("Тревога" in CP866 bytes).
const char* kMessages =
    "28500,0,-\n28501,0,N\n28502,0,!\n28503,0,!!\n28504,0,!!!\n28505,0,K\n"
    "28013,0,%s System event\n29376,0,node\n"
    "28600,0,Value change\n28601,00FF0000,HH limit\n28602,0,H limit\n"
    "28605,00FF00FF,Out of range\n28610,0,Acknowledged\n28611,0,HH limit (ack)\n"
    "28701,00FF0000,\x92\xe0\xa5\xa2\xae\xa3\xa0\n28702,0,Alarm ack\n28705,00FF0000,Control failed\n"
    "28926,0,Operator value\n30001,0,Pump started\n"
    // 30002: "Тревога-" twelve times and "Тревога": 103 characters, 194 bytes in UTF-8.
    "30002,0,"
    "\x92\xe0\xa5\xa2\xae\xa3\xa0-" "\x92\xe0\xa5\xa2\xae\xa3\xa0-" "\x92\xe0\xa5\xa2\xae\xa3\xa0-"
    "\x92\xe0\xa5\xa2\xae\xa3\xa0-" "\x92\xe0\xa5\xa2\xae\xa3\xa0-" "\x92\xe0\xa5\xa2\xae\xa3\xa0-"
    "\x92\xe0\xa5\xa2\xae\xa3\xa0-" "\x92\xe0\xa5\xa2\xae\xa3\xa0-" "\x92\xe0\xa5\xa2\xae\xa3\xa0-"
    "\x92\xe0\xa5\xa2\xae\xa3\xa0-" "\x92\xe0\xa5\xa2\xae\xa3\xa0-" "\x92\xe0\xa5\xa2\xae\xa3\xa0-"
    "\x92\xe0\xa5\xa2\xae\xa3\xa0\n";

// Texts placed at character columns over blanks (texts before the last one are ASCII).
std::string Cols(const std::vector<std::pair<int, std::string>>& pieces) {
  std::string s;
  for (const auto& [col, text] : pieces) {
    if (int(s.size()) < col) s.resize(size_t(col), ' ');
    s.replace(size_t(col), std::min(text.size(), s.size() - size_t(col)), text);
  }
  return s;
}

std::string Trimmed(const char* line) {
  std::string s = line;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

AlarmEventRecord Numeric(uint32_t flags, double value, double limit, double second = 0) {
  AlarmEventRecord e{};
  e.kind = AlarmKind::RecordAlarm;
  e.index = 5;
  e.recordType = 1;
  e.timeStamp = kTime;
  e.value = value;
  e.flags = flags;
  e.level = 4;
  SetAlarmText(e.body.alarm.group, "BOILER");
  SetAlarmText(e.body.alarm.record, "TEMP");
  SetAlarmText(e.body.alarm.units, "degC");
  e.body.alarm.detail.numeric.limit = limit;
  e.body.alarm.detail.numeric.second = second;
  e.body.alarm.detail.numeric.precision = 2;
  return e;
}

class AlarmLines : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    mkdir((tmp_ / "mvr").c_str(), 0700);
    mkdir((tmp_ / "mvr/default").c_str(), 0700);
    mkdir((tmp_ / "conf").c_str(), 0700);
    mkdir((tmp_ / "conf/System").c_str(), 0700);
    ASSERT_TRUE(ts::WriteFile(tmp_ / "mvr/default/SrvrMessages", kMessages));
    setenv("MVRPATH", (tmp_ / "mvr").c_str(), 1);
    setenv("CONFPATH", (tmp_ / "conf").c_str(), 1);
    unsetenv("SRVRLIST");
    ZarnPathsReset();
    GetMsgReset();
    manager_ = ts::Child(ts::BinPath("RIZIV"));
    ASSERT_TRUE(manager_.ok());
    ASSERT_TRUE(ts::WaitForName(kMsgManagerName, 5000));
    AlEvFormat f{};
    LoadAlmEvCfg(0, &f, nullptr);  // no file: the defaults
  }
  void TearDown() override {
    manager_.Kill();
    GetMsgReset();
    for (const char* v : {"MVRPATH", "CONFPATH", "TZ"}) unsetenv(v);
    ZarnPathsReset();
  }
  std::string Line(AlarmEventRecord e, const char* server = "T1") {
    return Trimmed(ConstructAlmMsg(&e, server));
  }

  ts::RunDir run_;
  ts::TempDir tmp_;
  ts::Child manager_;
};

const std::string kDate = "07/03/24 14:05:09";

TEST_F(AlarmLines, RecordAlarmsWithTheDefaults) {
  // Numeric HH, unacknowledged: limit and text in the comment.
  EXPECT_EQ(Line(Numeric(0x6 | 0x1000000, 123.456, 120)),
            Cols({{0, kDate}, {18, "!!!"}, {22, "BOILER"}, {41, "TEMP"}, {78, "123.46"},
                  {91, "degC"}, {98, "120.00 HH limit"}}));
  // Acknowledged by a user: marker K, the user after the text.
  AlarmEventRecord acked = Numeric(0x2 | 0x1000000, 123.456, 120);
  acked.userNode = 3;
  SetAlarmText(acked.body.alarm.user, "ivanov");
  EXPECT_EQ(Line(acked), Cols({{0, kDate}, {18, "K"}, {22, "BOILER"}, {41, "TEMP"},
                               {78, "123.46"}, {91, "degC"}, {98, "120.00 HH limit (ack) (ivanov,3)"}}));
  // Out of range: value and raw value push the later columns; the event takes the text's colour.
  AlarmEventRecord oor = Numeric(0x6 | 0x40000000, 150.5, 100, 149);
  oor.body.alarm.detail.numeric.precision = 1;
  EXPECT_EQ(Line(oor), Cols({{0, kDate}, {18, "!"}, {22, "BOILER"}, {41, "TEMP"},
                             {78, "150.5 (149.0)"}, {92, "degC"}, {99, "100.0 Out of range"}}));
  AlarmEventRecord coloured = oor;
  ConstructAlmMsg(&coloured, "T1");
  EXPECT_EQ(coloured.colour, 0xFF00FFu);
  // A value too wide for its column in fixed form: three decimals of the exponent form.
  EXPECT_EQ(Line(Numeric(0x6 | 0x2000000, 1234567890123.0, 1)),
            Cols({{0, kDate}, {18, "!!"}, {22, "BOILER"}, {41, "TEMP"}, {78, "1.235e+12"},
                  {91, "degC"}, {98, "1.00 H limit"}}));
  // Logical: new state, " <- " and the old one; later columns 24 - 12 to the right.
  AlarmEventRecord logical{};
  logical.kind = AlarmKind::RecordAlarm;
  logical.index = 9;
  logical.recordType = 2;
  logical.timeStamp = kTime;
  logical.flags = 0x6;
  logical.level = 4;
  SetAlarmText(logical.body.alarm.group, "PUMPS");
  SetAlarmText(logical.body.alarm.record, "P1");
  SetAlarmText(logical.body.alarm.units, "OPEN");
  SetAlarmText(logical.body.alarm.detail.previousState, "CLOSED");
  EXPECT_EQ(Line(logical), Cols({{0, kDate}, {18, "!!!"}, {22, "PUMPS"}, {41, "P1"}, {78, "OPEN"},
                                 {88, " <- CLOSED"}, {110, "Тревога"}}));
  // A failed control without its text: the invalid mark.
  logical.flags = 0x6 | 0x200 | 0x100000;
  EXPECT_EQ(Line(logical), Cols({{0, kDate}, {18, "!"}, {22, "PUMPS"}, {41, "P1"}, {78, "OPEN"},
                                 {88, " <- CLOSED"}, {110, "** Invalid **"}}));
  // Index 0: the date alone.
  AlarmEventRecord none = Numeric(0x6, 1, 1);
  none.index = 0;
  EXPECT_EQ(Line(none), kDate);
}

// A value wider than its column is shown whole, on screen and on paper: in exponent form when
// the fixed form does not fit, and the later columns move right by what still does not fit. A
// value cut to the column would read as another number (1234567.0 as "123456", 1.235e+06 as
// "1.235").
TEST_F(AlarmLines, AValueWiderThanItsColumnIsShownWhole) {
  GstAlEvFormat.valueWidth = 6;
  AlarmEventRecord hh = Numeric(0x6 | 0x1000000, 1234567.0, 120);
  hh.body.alarm.detail.numeric.precision = 1;
  const std::string expected = Cols({{0, kDate}, {18, "!!!"}, {22, "BOILER"}, {41, "TEMP"},
                                     {78, "1.235e+06"}, {94, "degC"}, {101, "120.0 HH limit"}});
  EXPECT_EQ(Line(hh), expected);
  EXPECT_EQ(Trimmed(ConstructMP(&hh, "T1")->text),
            Cols({{0, kDate}, {18, "!!!"}, {22, "BOILER"}, {41, "TEMP"}, {78, "1.235e+06"},
                  {94, "degC"}, {101, "120.0    HH limit"}}));
  // A value that fits keeps its column and the layout.
  hh.value = 1234.5;
  EXPECT_EQ(Line(hh), Cols({{0, kDate}, {18, "!!!"}, {22, "BOILER"}, {41, "TEMP"},
                            {78, "1234.5"}, {91, "degC"}, {98, "120.0 HH limit"}}));
  // Out of range on paper: the value after the raw one is whole too.
  AlarmEventRecord oor = Numeric(0x6 | 0x40000000, 1234567.0, 100, 149);
  oor.body.alarm.detail.numeric.precision = 1;
  EXPECT_EQ(Trimmed(ConstructMP(&oor, "T1")->text),
            Cols({{0, kDate}, {18, "!"}, {22, "BOILER"}, {41, "TEMP"},
                  {78, "f(149.0) = 1.235e+06"}, {105, "degC"}, {112, "100.0    Out of range"}}));
}

// A system event's message text goes into the record as the record's texts are kept, in
// CP866: in UTF-8 a long Russian text would not fit the 160-byte description and would come
// back cut in the middle of a letter.
TEST_F(AlarmLines, ASystemEventKeepsItsLongRussianMessageWhole) {
  std::string word = "\x92\xe0\xa5\xa2\xae\xa3\xa0", text;  // "Тревога" in CP866
  for (int i = 0; i < 12; ++i) text += word + "-";
  text += word;
  std::string shown;
  for (int i = 0; i < 12; ++i) shown += "Тревога-";
  shown += "Тревога";
  AlarmEventRecord sys{};
  sys.kind = AlarmKind::SystemEvent;
  sys.timeStamp = kTime;
  sys.level = 1;
  sys.alarmCode = 30002;
  EXPECT_EQ(Trimmed(ConstructAlmMsg(&sys, "T1")),
            Cols({{0, kDate}, {18, "N"}, {22, "T1"}, {35, shown}}));
  EXPECT_EQ(std::string(sys.body.system.description), text);
}

// A value the operator holds on the point (flag 0x40) is said to be his, not set beside an
// alarm text and its limit as if the field had brought it.
TEST_F(AlarmLines, AnOperatorsValueIsSaidToBeHis) {
  AlarmEventRecord held = Numeric(0x6 | 0x2000000 | 0x40, 50, 95);
  held.userNode = 2;
  SetAlarmText(held.body.alarm.user, "petrov");
  EXPECT_EQ(Line(held), Cols({{0, kDate}, {18, "!!"}, {22, "BOILER"}, {41, "TEMP"}, {78, "50.00"},
                              {91, "degC"}, {98, "Operator value (petrov,2)"}}));
  AlarmEventRecord logical{};
  logical.kind = AlarmKind::RecordAlarm;
  logical.index = 9;
  logical.recordType = 2;
  logical.timeStamp = kTime;
  logical.flags = 0x6 | 0x40;
  logical.level = 4;
  SetAlarmText(logical.body.alarm.units, "OPEN");
  EXPECT_NE(Line(logical).find("Operator value"), std::string::npos) << Line(logical);
  // A control of the held point that failed is told as such.
  logical.flags = 0x6 | 0x40 | 0x200;
  EXPECT_NE(Line(logical).find("Control failed"), std::string::npos) << Line(logical);
}

TEST_F(AlarmLines, EventsOfTheOtherKinds) {
  AlarmEventRecord io{};
  io.kind = AlarmKind::IoServerEvent;
  io.timeStamp = kTime;
  io.level = 1;
  io.body.ioServer.ioServerId = 3;
  SetAlarmText(io.body.ioServer.program, "Modbus");
  SetAlarmText(io.body.ioServer.fieldBus, "BUS1");
  SetAlarmText(io.body.ioServer.text, "Link lost");
  EXPECT_EQ(Line(io), Cols({{0, kDate}, {18, "N"}, {25, "T1"}, {38, "3"}, {41, "Modbus"},
                            {55, "BUS1"}, {99, "Link lost"}}));

  AlarmEventRecord login{};
  login.kind = AlarmKind::LoginEvent;
  login.timeStamp = kTime;
  login.level = 1;
  SetAlarmText(login.body.login.title, "User Log:");
  SetAlarmText(login.body.login.user, "ivanov");
  SetAlarmText(login.body.login.node, "Node 2");
  SetAlarmText(login.body.login.action, "Login");
  EXPECT_EQ(Line(login), Cols({{0, kDate}, {18, "N"}, {22, "T1"}, {35, "User Log:"},
                               {48, "ivanov"}, {61, "Node 2"}, {74, "Login"}}));

  // A system event without a description takes its message's text, and keeps it.
  AlarmEventRecord sys{};
  sys.kind = AlarmKind::SystemEvent;
  sys.timeStamp = kTime;
  sys.level = 1;
  sys.alarmCode = 30001;
  EXPECT_EQ(Trimmed(ConstructAlmMsg(&sys, "T1")),
            Cols({{0, kDate}, {18, "N"}, {22, "T1"}, {35, "Pump started"}}));
  EXPECT_STREQ(sys.body.system.description, "Pump started");
  SetAlarmText(sys.body.system.source, "Zarn");
  EXPECT_EQ(Line(sys), Cols({{0, kDate}, {18, "N"}, {22, "T1"}, {35, "Zarn"}, {60, "Pump started"}}));
  // The record's own texts are CP866: the line shows them in UTF-8 like the message texts, the
  // columns still counted in characters (the expected line is laid out in bytes: the seven
  // letters take fourteen).
  SetAlarmText(sys.body.system.source, "\x91\xa8\xe1\xe2\xa5\xac\xa0");
  EXPECT_EQ(Line(sys), Cols({{0, kDate}, {18, "N"}, {22, "T1"}, {35, "Система"}, {67, "Pump started"}}));

  AlarmEventRecord op{};
  op.kind = AlarmKind::OperatorEvent;
  op.timeStamp = kTime;
  op.level = 2;
  SetAlarmText(op.body.op.group, "BOILER");
  SetAlarmText(op.body.op.record, "TEMP");
  SetAlarmText(op.body.op.value, "12.5");
  SetAlarmText(op.body.op.action, "Write");
  SetAlarmText(op.body.op.user, "ivanov");
  SetAlarmText(op.body.op.node, "2");
  EXPECT_EQ(Line(op), Cols({{0, kDate}, {18, "!"}, {22, "BOILER"}, {41, "TEMP"}, {78, "12.5"},
                            {98, "Write ivanov, node 2"}}));
  // A text value longer than its column (a text record's, its 20 bytes whole) is not cut: the
  // comment moves right by its excess (laid out in bytes: its 17 letters take 34).
  SetAlarmText(op.body.op.value,
               "\x8f\xe0\xae\xa3\xe0\xa5\xa2 \xaa\xae\xe2\xab\xa0: \xe3\xe1\xe2\xa0\xa2");
  EXPECT_EQ(Line(op), Cols({{0, kDate}, {18, "!"}, {22, "BOILER"}, {41, "TEMP"},
                            {78, "Прогрев котла: устав"}, {123, "Write ivanov, node 2"}}));

  AlarmEventRecord other{};
  other.kind = 7;
  other.timeStamp = kTime;
  EXPECT_EQ(std::string(ConstructAlmMsg(&other, "T1")), kDate + " System event");
}

TEST_F(AlarmLines, CutLineForPrinting) {
  AlmMsgPieces* p = ConstructMP(nullptr, "T1");
  AlarmEventRecord hh = Numeric(0x6 | 0x1000000, 123.456, 120);
  p = ConstructMP(&hh, "T1");
  EXPECT_EQ(p->text[322], 0);
  EXPECT_EQ(Trimmed(p->text), Cols({{0, kDate}, {18, "!!!"}, {22, "BOILER"}, {41, "TEMP"},
                                    {78, "123.46"}, {91, "degC"}, {98, "120.00    HH limit"}}));
  std::vector<int> columns, chars;
  for (int i = 0; i < 10 && p->inUse[i]; ++i) {
    columns.push_back(p->startColumn[i]);
    chars.push_back(p->chars[i]);
  }
  EXPECT_EQ(columns, (std::vector<int>{0, 18, 22, 41, 78, 91, 98}));
  EXPECT_EQ(chars, (std::vector<int>{17, 3, 6, 4, 12, 4, 18}));

  // Out of range: "f(raw) = value", later columns moved by the raw value's length + 6.
  AlarmEventRecord oor = Numeric(0x6 | 0x40000000, 150.5, 100, 149);
  oor.body.alarm.detail.numeric.precision = 1;
  p = ConstructMP(&oor, "T1");
  EXPECT_EQ(Trimmed(p->text), Cols({{0, kDate}, {18, "!"}, {22, "BOILER"}, {41, "TEMP"},
                                    {78, "f(149.0) = 150.5"}, {102, "degC"},
                                    {109, "100.0    Out of range"}}));
  // I/O-server events in columns; other kinds: their text as a piece after the date.
  AlarmEventRecord io{};
  io.kind = AlarmKind::IoServerEvent;
  io.timeStamp = kTime;
  io.level = 1;
  io.body.ioServer.ioServerId = 3;
  SetAlarmText(io.body.ioServer.program, "Modbus");
  SetAlarmText(io.body.ioServer.fieldBus, "BUS1");
  SetAlarmText(io.body.ioServer.text, "Link lost");
  p = ConstructMP(&io, "T1");
  EXPECT_EQ(Trimmed(p->text), Cols({{0, kDate}, {18, "N"}, {22, "T1"}, {35, "3  Modbus"},
                                    {48, "BUS1"}, {74, "Link lost"}}));
  AlarmEventRecord other{};
  other.kind = 9;
  other.timeStamp = kTime;
  p = ConstructMP(&other, "T1");
  EXPECT_EQ(Trimmed(p->text), kDate + " System event");
  EXPECT_EQ(p->startColumn[1], 18);
  // Characters and bytes of a Cyrillic piece.
  AlarmEventRecord logical{};
  logical.kind = AlarmKind::RecordAlarm;
  logical.index = 9;
  logical.recordType = 2;
  logical.timeStamp = kTime;
  logical.flags = 0x6;
  logical.level = 4;
  SetAlarmText(logical.body.alarm.units, "OPEN");
  p = ConstructMP(&logical, "T1");
  int last = 0;
  while (last + 1 < 10 && p->inUse[last + 1]) ++last;
  EXPECT_EQ(p->startColumn[last], 110);
  EXPECT_EQ(p->chars[last], 7);
  EXPECT_EQ(p->bytes[last], 14);
  EXPECT_EQ(std::string(p->text + p->startByte[last], size_t(p->bytes[last])), "Тревога");
  // The date with milliseconds: two pieces.
  GstAlEvFormat.millisWidth = 1;
  GstAlEvFormat.markerWidth = 0;  // the default marker column would overlap them
  p = ConstructMP(&logical, "T1");
  EXPECT_EQ(std::string(p->text, 21), kDate + ".250");
  EXPECT_EQ(p->startColumn[1], 17);
  EXPECT_EQ(p->chars[1], 4);
}

TEST_F(AlarmLines, LayoutFileDefaultsLoadAndSave) {
  AlEvFormat d;
  std::memset(&d, 0xAB, sizeof d);
  DefaultAlmEvCfg(&d);
  EXPECT_STREQ(d.dateFormat, "0/1/2 3:4:5");
  EXPECT_EQ(uint8_t(d.dateFormat[12]), 0xAB);  // 12 bytes written, the rest as it was
  EXPECT_EQ(d.defaultsMark28, 2);
  EXPECT_EQ(d.alarmLines, 4);
  EXPECT_EQ(d.displayFlags, (0xAB & ~0x1) | 0x6);
  EXPECT_EQ(d.displayFlags2, 0xAB | 0x50);
  EXPECT_EQ(d.noAckButton, int32_t(0xABABABAB));  // no default: kept
  EXPECT_EQ(d.unused116, 0);

  // A custom layout saved and loaded back: date codes, milliseconds, a server column.
  AlEvFormat c{};
  DefaultAlmEvCfg(&c);
  std::strcpy(c.dateFormat, "0.1.8 3:4:5");
  c.millisWidth = 1;
  c.markerWidth = 0;
  c.serverWidth = 4, c.serverPos = 26;
  c.groupWidth = 10, c.groupPos = 31;
  c.recordWidth = 0;
  c.valueWidth = 8, c.valuePos = 42;
  c.unitsWidth = 4, c.unitsPos = 51;
  c.commentWidth = 20, c.commentPos = 56;
  SaveAlmEvCfg(0, &c, nullptr);
  std::string bytes = ts::ReadFile(tmp_ / "conf/System/AlmMsgCfg.dat");
  ASSERT_EQ(bytes.size(), 300u);
  EXPECT_EQ(std::memcmp(bytes.data(), &c, 300), 0);
  AlEvFormat back{};
  LoadAlmEvCfg(0, &back, "");
  EXPECT_EQ(std::memcmp(&back, &c, 300), 0);
  EXPECT_EQ(sort(), 6);
  AlarmEventRecord hh = Numeric(0x6 | 0x1000000, 123.456, 120);
  EXPECT_EQ(Line(hh), Cols({{0, "07.03.2024 14:05:09.250"}, {26, "T1"}, {31, "BOILER"},
                            {42, "123.46"}, {51, "degC"}, {56, "120.00 HH limit"}}));

  // A short file changes nothing; a null buffer loads nothing.
  ASSERT_TRUE(ts::WriteFile(tmp_ / "conf/System/Short.dat", std::string(100, 'x')));
  AlEvFormat untouched{};
  untouched.alarmLines = 77;
  LoadAlmEvCfg(0, &untouched, "Short.dat");
  EXPECT_EQ(untouched.alarmLines, 77);
  EXPECT_EQ(std::memcmp(&GstAlEvFormat, &c, 300), 0);
  LoadAlmEvCfg(0, nullptr, "Missing.dat");
  EXPECT_EQ(std::memcmp(&GstAlEvFormat, &c, 300), 0);
  SaveAlmEvCfg(0, nullptr, "Null.dat");
  EXPECT_EQ(ts::ReadFile(tmp_ / "conf/System/Null.dat"), "");
}

TEST(AlarmDates, FormatCodes) {
  setenv("TZ", "UTC0", 1);
  tzset();
  char out[100];
  struct Case {
    const char* codes;
    int limit;
    const char* want;
  } cases[] = {
      {"0/1/2 3:4:5", 80, "07/03/24 14:05:09"},
      {"x1/2", 80, "07/03/24 14:05:09"},
      {"", 80, "07/03/24 14:05:09"},
      {"8-1-0", 80, "2024-03-07"},
      {"0a1", 80, "07.03"},
      {"3:4:5", 6, "14:05"},
      {"3:4:5", 5, "14:"},
      {"0 1_2", 80, "07 03_24"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(fmt_date(out, c.limit, c.codes, time_t(kTime)), c.want) << c.codes;
  unsetenv("TZ");
}

// On the prime node of a pair the layout goes to the backup node too.
class AlarmLayoutPair : public zarn_test::ClientEnv {};

TEST_F(AlarmLayoutPair, SavedOnThePartnerNode) {
  ts::Child prime = StartServer("T1", 1, 1);
  ts::Child backup = StartServer("T1", 2, 0);
  setenv("SRVRLIST", "T1,[1]/net/node1,[2]/net/node2", 1);
  setenv("SRVRNAME", "T1", 1);
  // The partner's copy of the configuration directory, under its node root.
  char real[4096];
  std::string system = tmp_ / "conf/System";
  ASSERT_GT(ipc_real_path(("/net/node2" + system).c_str(), real, sizeof real), 0);
  ASSERT_EQ(std::system(("mkdir -p '" + std::string(real) + "'").c_str()), 0);
  AlEvFormat f{};
  DefaultAlmEvCfg(&f);
  f.alarmLines = 9;
  SaveAlmEvCfg(0, &f, nullptr);
  std::string local = ts::ReadFile(system + "/AlmMsgCfg.dat");
  std::string partner = ts::ReadFile(std::string(real) + "/AlmMsgCfg.dat");
  ASSERT_EQ(local.size(), 300u);
  EXPECT_EQ(partner, local);
}

}  // namespace
