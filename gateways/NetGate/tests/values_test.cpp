// Point information (12), packed values (60), writes and controls (13) end to end: a scripted
// TCP client on 127.0.0.1 against the real NetGate, the real server on a tree of the test's
// own and the simulating I/O server carrying out controls.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "client/DatabaseMsgHeader.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/paths.h"
#include "client/transport.h"
#include "gateways/NetGate/netgate.h"
#include "gateways/NetGate/tests/values_fixture.h"

using namespace ngw_values_test;

namespace {

// The plant's control points carry this number in CommonRec::IoServerId, and the tests pass the
// same number to IOSim with -i. The two must agree, or an accepted control would never reach the
// record that the tests read back.
constexpr int kIos = 5;          // the simulator's id
// Used by N_ABSENT_IOS alone, whose control is expected to fail with -8 and any1 3. No test may
// start a simulator under this number.
constexpr int kIosAbsent = 7;    // an I/O server that never attaches
// Byte offset of a 16-bit field that decides how a point takes a value. As the case table below
// expects, 0 means direct writes, 1 means controls, and 2 lets either through depending on the
// user's rights.
constexpr int kControlLink = 264;

// Raw and engineering ranges are both 0 to 1000, so scaling between them leaves a value as it is
// and a control of 300 reads back as 300. The four limits all differ, so an answer that swapped
// two of them would be noticed.
void Numeric(RecordData& d, double value, int link = 0, int ios = 0, std::uint32_t flags = 0) {
  d.Put<double>(RecHead::Value, value);
  d.Put<std::uint32_t>(RecHead::Flags, flags);
  d.Put<std::int16_t>(kControlLink, std::int16_t(link));
  d.Put<std::uint16_t>(CommonRec::IoServerId, std::uint16_t(ios));
  d.Put<double>(NumericRec::RawLow, 0);
  d.Put<double>(NumericRec::RawHigh, 1000);
  d.Put<double>(NumericRec::EuLow, 0);
  d.Put<double>(NumericRec::EuHigh, 1000);
  d.Put<double>(NumericRec::HighHighLimit, 990);
  d.Put<double>(NumericRec::HighLimit, 980);
  d.Put<double>(NumericRec::LowLimit, 20);
  d.Put<double>(NumericRec::LowLowLimit, 10);
}

// The plant: one record per case the requests tell apart.
std::vector<PlantPoint> Plant() {
  // Each fill function runs on a zeroed image that already has its time stamp, so a field not set
  // here is zero: a point without a link takes direct writes, and one without flags is neither
  // overwritten nor inhibited.
  return {
      {"PLANT", 1, "N_INFO",
       [](RecordData& d) {
         // Has to come first: Numeric sets the raw and engineering ends too, and would undo the
         // special values put below.
         Numeric(d, 12.5);
         d.PutText(CommonRec::Description, CommonRec::DescriptionSize, "Давление в котле");
         d.PutText(NumericRec::Units, NumericRec::UnitsSize, "кгс/см2");
         d.Put<double>(NumericRec::RawLow, -1e6);      // held at -32768
         d.Put<double>(NumericRec::RawHigh, 40000.7);  // held at 32767
         d.Put<double>(NumericRec::EuLow, -5.5);
         d.Put<double>(NumericRec::EuHigh, 250.25);
       }},
      {"PLANT", 1, "N_RAW", [](RecordData& d) {
         Numeric(d, 1);
         // Fractions chosen to tell the ways of rounding apart: cutting toward zero gives -5 and
         // 123, rounding to nearest would give -6 and 124, and rounding down would give -6 and
         // 123.
         d.Put<double>(NumericRec::RawLow, -5.7);
         d.Put<double>(NumericRec::RawHigh, 123.9);
       }},
      {"PLANT", 1, "N_PLAIN", [](RecordData& d) { Numeric(d, 10); }},
      {"PLANT", 1, "N_LIMITS", [](RecordData& d) { Numeric(d, 500); }},
      {"PLANT", 1, "N_CTRL", [](RecordData& d) { Numeric(d, 100, 1, kIos); }},
      {"PLANT", 1, "N_CTRL_NOIOS", [](RecordData& d) { Numeric(d, 100, 1, 0); }},
      {"PLANT", 1, "N_LINK2", [](RecordData& d) { Numeric(d, 100, 2, 0); }},
      {"PLANT", 1, "N_ABSENT_IOS", [](RecordData& d) { Numeric(d, 100, 1, kIosAbsent); }},
      {"PLANT", 1, "N_OVER",
       [](RecordData& d) { Numeric(d, 100, 2, kIos, RecordFlag::Overwritten); }},
      {"PLANT", 1, "N_INHIB",
       [](RecordData& d) { Numeric(d, 100, 2, kIos, RecordFlag::ControlsInhibited); }},
      {"PLANT", 2, "L1",
       [](RecordData& d) {
         d.Put<std::uint8_t>(RecHead::State, 1);
         d.Put<std::uint8_t>(RecHead::AlarmLevel, 3);
         // Two state bits allow the states 0 to 3, which is why a write of 3 is accepted further
         // down and a write of 4 is refused.
         d.Put<std::int16_t>(LogicalRec::StateBits, 2);
         // A bit is set in each byte of the mask. The answer has room for one byte, so the
         // expected 0x04 shows that the low byte is the one sent.
         d.Put<std::uint16_t>(LogicalRec::AlarmStateMask, 0x0104);
         const char* texts[] = {"Закрыта", "Открыта", "Авария", "Ремонт"};
         for (int s = 0; s < 4; ++s)
           d.PutText(LogicalRec::StateText(size_t(s)), LogicalRec::StateTextSize, texts[s]);
         d.PutText(CommonRec::Description, CommonRec::DescriptionSize, "Задвижка");
       }},
      {"PLANT", 2, "L_CTRL",
       [](RecordData& d) {
         // One state bit leaves the states 0 and 1; the control test sends 1, the highest value
         // that passes.
         d.Put<std::int16_t>(LogicalRec::StateBits, 1);
         d.Put<std::int16_t>(kControlLink, 1);
         d.Put<std::uint16_t>(CommonRec::IoServerId, kIos);
       }},
      {"PLANT", 2, "L_NOBITS", [](RecordData& d) { d.Put<std::uint8_t>(RecHead::State, 1); }},
      {"PLANT", 3, "S1",
       [](RecordData& d) { d.PutText(TextRec::Value, TextRec::ValueSize, "старый текст"); }},
      {"PLANT", 4, "A1",
       [](RecordData& d) {
         d.Put<std::uint16_t>(AccumulatorRec::Mode, 1);  // counter: not a control link
         d.Put<std::uint16_t>(CommonRec::IoServerId, kIos);
         // The number sent as an accumulator's value in a packed answer: the 8 value bytes must
         // decode to 123.5.
         d.Put<double>(AccumulatorRec::Slot1, 123.5);
         // A 21-byte text at offset 288 of the record. Request 12 returns it at byte 165 of its
         // answer, the first byte after the description.
         d.PutText(288, 21, "м3 за сутки");
       }},
      {"PLANT", 6, "M1", [](RecordData& d) { d.Put<std::uint8_t>(RecHead::State, 2); }},
      {"PLANT", 6, "M_BITS", [](RecordData& d) { d.Put<std::int16_t>(MultiStateRec::StateBits, 2); }},
      {"PLANT", 1, "N_HIST", [](RecordData& d) { Numeric(d, 10, 0, 0, RecordFlag::Historian); }},
      {"PLANT", 1, "N_HIST_LIM", [](RecordData& d) { Numeric(d, 10, 0, 0, RecordFlag::Historian); }},
      {"PLANT", 3, "S_HIST", [](RecordData& d) { d.Put<std::uint32_t>(RecHead::Flags, RecordFlag::Historian); }},
      {"PLANT", 3, "S_CTRL",
       [](RecordData& d) {
         d.Put<std::int16_t>(kControlLink, 1);
         d.Put<std::uint16_t>(CommonRec::IoServerId, kIos);
       }},
      {"PLANT", 6, "M_CTRL",
       [](RecordData& d) {
         // Four state bits allow 0 to 15: the control tests send 9, which passes, and 16, the
         // first value refused.
         d.Put<std::int16_t>(MultiStateRec::StateBits, 4);
         d.Put<std::int16_t>(kControlLink, 1);
         d.Put<std::uint16_t>(CommonRec::IoServerId, kIos);
       }},
      // Kept in history: every write of them is fed to the historian.
      {"PLANT", 1, "N_HIST", [](RecordData& d) { Numeric(d, 50, 0, 0, RecordFlag::Historian); }},
      {"PLANT", 3, "S_HIST",
       [](RecordData& d) {
         d.Put<std::uint32_t>(RecHead::Flags, RecordFlag::Historian);
         d.PutText(TextRec::Value, TextRec::ValueSize, "до записи");
       }},
  };
}

// The operator events the server listed since the last call: "record|user|value|action" each.
std::vector<std::string> NewOperatorEvents() {
  // This process must have called AlarmsRegister first. Each call takes what is new, so tests
  // throw away the result of one call before their own requests and afterwards add up the results
  // of several calls.
  std::vector<std::string> found;
  std::vector<std::uint8_t> reply(62000);
  ServerListEntry* entry = ZarnServerLoc(zarn_test::kServer);
  // An unknown server gives the same empty list as no news, so a caller that polls simply runs
  // into its timeout.
  if (!entry) return found;
  _SetHeader(REQ_ALARM_READ, getnid(), 20, 0);
  if (ZARN_MsgSend(entry, GvpMessageBuffer, reply.data(), 20, int(reply.size())) != 0)
    return found;
  // The records start where the reply says its header ends, not at a fixed offset.
  int header = DbGetU16(reply.data(), DBMSG_OFF_HEADER_SIZE);
  int count = DbGetI16(reply.data(), 18);
  // The second condition keeps the reads inside the 62000-byte reply even if the count promises
  // more records than fit. A negative count gives no turns at all.
  for (int i = 0; i < count && header + (i + 1) * int(kAlarmEventRecordSize) <= 62000; ++i) {
    AlarmEventRecord e;
    DecodeAlarmEvent(reply.data() + header + std::size_t(i) * kAlarmEventRecordSize, e);
    // The list can hold other kinds of alarm entries too; those are passed over, because the
    // body.op fields are meaningful for operator events.
    if (e.kind == AlarmKind::OperatorEvent)
      found.push_back(std::string(e.body.op.record) + "|" + e.body.op.user + "|" +
                      e.body.op.value + "|" + e.body.op.action);
  }
  return found;
}

// Runs a server on a tree of its own for each test and leaves NetGate to the test, because the
// tests differ in its options. The test process is a client of the same server, so what NetGate
// wrote is read back without going through NetGate.
class Values : public ::testing::Test {
 protected:
  // The order matters: the plant's files must be complete before the server starts on them, the
  // rights file must exist before a test starts NetGate, and attaching as a client needs the
  // server running. An ASSERT that fails inside a helper such as WriteValuesPlant ends that
  // helper, not SetUp.
  void SetUp() override {
    WriteValuesPlant(run_.tree(), Plant());
    // The digit is a pair of bits: 1 is the write right, 2 the control right, 3 both and 0 none.
    // The last two lines serve the peer check: one names this machine by host name, the other an
    // address that the requests do not come from.
    WriteFile(run_.cfg(), RightsText({{"127.0.0.1", "writer", 1},
                                      {"127.0.0.1", "ctrl", 2},
                                      {"127.0.0.1", "both", 3},
                                      {"127.0.0.1", "none", 0},
                                      {"localhost", "host", 3},
                                      {"10.9.9.9", "far", 3}}));
    zarn_ = run_.tree().StartServing(ServerArgs(), {"SRVRLIST=T1,[0]/net/ngwnode"});
    BecomeClient(run_);
  }
  void TearDown() override {
    // BecomeClient put these into the environment of the test process, which outlives the test.
    // Left set, they would point the next test at a tree and a log directory that belong to this
    // one.
    for (const char* v : {"SRVRNAME", "CONFPATH", "MVRPATH", "DOVREL_NGW_LOGDIR"}) unsetenv(v);
  }

  // Virtual so that a derived fixture can start the server with other options. This works because
  // SetUp runs after construction; a call from the constructor would reach this version and not
  // the override.
  virtual std::vector<std::string> ServerArgs() const { return {"-d"}; }

  // Waits until NetGate has the server: request 52 answers 1.
  void WaitActive(TcpClient& c) {
    // Needed before the first real request, since NetGate may accept a connection before it has
    // found the server and would then answer -1. Each try reads its own answer, so the connection
    // is left with none pending.
    Answer a;
    ASSERT_TRUE(WaitUntil([&] { return Ask(c, Pack(52, 1), a) && a.h.ret_code == 1; }, 20000));
  }

  // Members are destroyed in reverse order, so zarn_ goes before run_, whose tree the server works
  // on. Keep run_ declared first.
  NetGateRun run_;
  Child zarn_;
};

// Copies the bytes because the floats sit at odd offsets such as 169, where reading through a
// float pointer would be misaligned. The caller checks the size of d beforehand.
float F32(const std::vector<std::uint8_t>& d, std::size_t at) {
  float f;
  std::memcpy(&f, d.data() + at, 4);
  return f;
}
// Reads a fixed-width field up to its first zero byte. Without a zero find gives npos and the
// whole width is returned, so a name that fills its field is not cut. The bytes from at to at +
// width must lie within d.
std::string Text(const std::vector<std::uint8_t>& d, std::size_t at, std::size_t width) {
  std::string s(reinterpret_cast<const char*>(d.data() + at), width);
  return s.substr(0, s.find('\0'));
}

// An answer with a point in it is 336 bytes for each type. The type, the index and the 161-byte
// description take the first 165 bytes, and what follows depends on the type. The unused rest must
// be zero, so that no stale bytes travel to the client.
TEST_F(Values, PointInformationForEachTypeAndItsRefusals) {
  Child ngw = run_.Start();
  TcpClient c(run_.port());
  ASSERT_TRUE(c.ok());
  WaitActive(c);
  Answer a;

  ASSERT_TRUE(Ask(c, ConstInfoReq(11, 1, "PLANT", "N_INFO"), a));
  EXPECT_EQ(a.h.msg_type, 12);
  EXPECT_EQ(a.h.pack_ID, 11);
  EXPECT_EQ(a.h.ret_code, 0);
  EXPECT_EQ(a.h.any1, 0);
  ASSERT_EQ(a.data.size(), 336u);
  EXPECT_EQ(NgwGetI16(a.data.data()), 1);
  // IndexOf asks the server directly, which makes it an independent check of the index that
  // NetGate reports.
  EXPECT_EQ(NgwGetI16(a.data.data() + 2), IndexOf("PLANT", 1, "N_INFO"));
  EXPECT_EQ(Text(a.data, 4, 161), "Давление в котле");
  // The raw ends travel as 16-bit integers. The record has -1e6 and 40000.7, both outside that
  // range, and they are held at its ends instead of wrapping around to an unrelated number.
  EXPECT_EQ(NgwGetI16(a.data.data() + 165), -32768);
  EXPECT_EQ(NgwGetI16(a.data.data() + 167), 32767);
  // The engineering ends shrink from f64 to f32. Both -5.5 and 250.25 are exact in either format.
  EXPECT_FLOAT_EQ(F32(a.data, 169), -5.5f);
  EXPECT_FLOAT_EQ(F32(a.data, 173), 250.25f);
  EXPECT_FLOAT_EQ(F32(a.data, 177), 980.f);   // high
  EXPECT_FLOAT_EQ(F32(a.data, 181), 990.f);   // high-high
  EXPECT_FLOAT_EQ(F32(a.data, 185), 20.f);    // low
  EXPECT_FLOAT_EQ(F32(a.data, 189), 10.f);    // low-low
  EXPECT_EQ(Text(a.data, 193, 21), "кгс/см2");
  // The units start at 193 and take 21 bytes, so 214 is the first byte that a numeric answer does
  // not use.
  for (std::size_t i = 214; i < 336; ++i) ASSERT_EQ(a.data[i], 0) << i;

  // Raw ends are cut toward zero.
  ASSERT_TRUE(Ask(c, ConstInfoReq(12, 1, "PLANT", "N_RAW"), a));
  ASSERT_EQ(a.data.size(), 336u);
  EXPECT_EQ(NgwGetI16(a.data.data() + 165), -5);
  EXPECT_EQ(NgwGetI16(a.data.data() + 167), 123);

  ASSERT_TRUE(Ask(c, ConstInfoReq(13, 2, "PLANT", "L1"), a));
  ASSERT_EQ(a.data.size(), 336u);
  EXPECT_EQ(NgwGetI16(a.data.data()), 2);
  EXPECT_EQ(Text(a.data, 4, 161), "Задвижка");
  // From here a logical point packs its fields as single bytes, where a numeric one has 16-bit raw
  // ends at the same place.
  EXPECT_EQ(a.data[165], 2);     // state bits
  EXPECT_EQ(a.data[166], 0x04);  // low byte of the alarm mask
  EXPECT_EQ(a.data[167], 3);     // alarm level
  const char* texts[] = {"Закрыта", "Открыта", "Авария", "Ремонт"};
  // State text s starts at 168 + 21 x s, that is at 168, 189, 210 and 231 for the four texts of
  // L1.
  for (int s = 0; s < 4; ++s) EXPECT_EQ(Text(a.data, 168 + 21 * size_t(s), 21), texts[s]);
  for (std::size_t i = 168 + 21 * 8; i < 336; ++i) ASSERT_EQ(a.data[i], 0) << i;

  ASSERT_TRUE(Ask(c, ConstInfoReq(14, 4, "PLANT", "A1"), a));
  ASSERT_EQ(a.data.size(), 336u);
  EXPECT_EQ(Text(a.data, 165, 21), "м3 за сутки");
  for (std::size_t i = 186; i < 336; ++i) ASSERT_EQ(a.data[i], 0) << i;

  // Text and multi-state points: nothing beyond the description.
  for (auto [type, name] : {std::pair{3, "S1"}, std::pair{6, "M1"}}) {
    ASSERT_TRUE(Ask(c, ConstInfoReq(15, type, "PLANT", name), a));
    ASSERT_EQ(a.data.size(), 336u) << name;
    EXPECT_EQ(NgwGetI16(a.data.data()), type);
    EXPECT_EQ(NgwGetI16(a.data.data() + 2), IndexOf("PLANT", type, name));
    // The type-dependent part of these two types is empty, so the zeros start right after the
    // description at 4 + 161 = 165.
    for (std::size_t i = 165; i < 336; ++i) ASSERT_EQ(a.data[i], 0) << name << " " << i;
  }

  // Refusals: ret_code and any1.
  struct Case {
    std::vector<std::uint8_t> req;
    int rc, any1;
  };
  std::vector<std::uint8_t> unterminated = ConstInfoReq(20, 1, "PLANT", "");
  // The point name starts after the 16-byte packet header and the 81-byte group name. With all 81
  // bytes set to 'A' the field has no terminating zero, which must be refused rather than read on
  // past its end.
  std::memset(unterminated.data() + 16 + 81, 'A', 81);
  std::vector<std::uint8_t> short_req = ConstInfoReq(20, 1, "PLANT", "N_INFO");
  short_req.pop_back();
  // The length field has to shrink together with the data. If it still said 162, NetGate would see
  // a packet whose last byte has yet to come, not a complete request of the wrong length.
  NgwPutI16(short_req.data() + TCPPACK_OFF_DATA_LEN, 161);
  // -2 is an unknown group and -3 a point not found under the given type, even if the name exists
  // under another. -4 is a malformed request, where any1 tells which part: 1 the length, 2 the
  // type, 3 a name that is empty or not terminated.
  Case cases[] = {
      {ConstInfoReq(20, 1, "NOGROUP", "N_INFO"), -2, 0},
      {ConstInfoReq(20, 1, "PLANT", "MISSING"), -3, 0},
      {ConstInfoReq(20, 2, "PLANT", "N_INFO"), -3, 0},
      {short_req, -4, 1},
      {ConstInfoReq(20, 5, "PLANT", "N_INFO"), -4, 2},
      {ConstInfoReq(20, 0, "PLANT", "N_INFO"), -4, 2},
      {ConstInfoReq(20, 1, "PLANT", ""), -4, 3},
      {ConstInfoReq(20, 1, "", "N_INFO"), -4, 3},
      {unterminated, -4, 3},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(Ask(c, k.req, a));
    EXPECT_EQ(a.h.ret_code, k.rc) << Text(k.req, 16 + 81, 81);
    EXPECT_EQ(a.h.any1, k.any1) << Text(k.req, 16 + 81, 81);
    EXPECT_EQ(a.data.size(), 0u);
  }
  EXPECT_TRUE(run_.LogHas("Log", "REQ_POINT_CONST_INFO(12).Ошибка ЗАПРОСА:ТипБД=5,any1=2"));

  // With the server gone: -1.
  zarn_.Kill();
  // The timeout is raised to 30 seconds, because the answer can wait until NetGate has noticed
  // that the server is gone.
  ASSERT_TRUE(Ask(c, ConstInfoReq(21, 1, "PLANT", "N_INFO"), a, 30000));
  EXPECT_EQ(a.h.ret_code, -1);
}

// One element of a 60 answer.
struct Elem {
  // With a nonzero rc the other fields keep these zeros, since a failed element carries nothing
  // else.
  int rc = 0, vsize = 0, seconds = 0, millis = 0;
  std::uint32_t flags = 0;
  std::vector<std::uint8_t> value;
};
// Splits the data of one packet into elements. A good one has 14 bytes of head (rc 2, value size
// 2, seconds 4, milliseconds 2, flags 4) and then its value; a failed one is its 2-byte rc alone.
// A numeric element is thus 14 + 8 = 22 bytes. The packet must hold whole elements, as the value
// size is taken from it as it stands.
std::vector<Elem> Elements(const std::vector<std::uint8_t>& d) {
  std::vector<Elem> out;
  std::size_t at = 0;
  while (at + 2 <= d.size()) {
    Elem e;
    e.rc = NgwGetI16(d.data() + at);
    if (e.rc != 0) {
      at += 2;
      out.push_back(e);
      continue;
    }
    e.vsize = NgwGetI16(d.data() + at + 2);
    e.seconds = NgwGetI32(d.data() + at + 4);
    e.millis = NgwGetI16(d.data() + at + 8);
    std::memcpy(&e.flags, d.data() + at + 10, 4);
    e.value.assign(d.begin() + long(at + 14), d.begin() + long(at + 14 + size_t(e.vsize)));
    at += 14 + size_t(e.vsize);
    out.push_back(e);
  }
  // The walk must end exactly at the end of the data; a stray byte or an element cut short shows
  // up here.
  EXPECT_EQ(at, d.size());
  return out;
}

// Four bytes per item: the type, a second byte, and the index with its low byte first. Index 65000
// is 0xFDE8 and goes out as E8 FD.
std::vector<std::uint8_t> Items(const std::vector<std::array<int, 3>>& items) {
  std::vector<std::uint8_t> d;
  for (auto& i : items) {
    d.push_back(std::uint8_t(i[0]));
    d.push_back(std::uint8_t(i[1]));
    d.push_back(std::uint8_t(i[2] & 0xFF));
    d.push_back(std::uint8_t(i[2] >> 8));
  }
  return d;
}

// The number of items travels in ret_code, the client's zone in any1. Answers come back in the
// order of the items, so elements are matched by position.
TEST_F(Values, PackedValuesFillPacketsAndReportBadItems) {
  Child ngw = run_.Start();
  // Taken before the second gateway starts, because port() then tells the port of the later one.
  int port = run_.port();
  // A second gateway with the zone correction: the server's zone 180 minutes west.
  Child zoned = run_.Start({"-r", "2", "-z"}, {"TZ=UTC+3"});
  int zoned_port = run_.port();
  TcpClient c(port);
  ASSERT_TRUE(c.ok());
  WaitActive(c);
  Answer a;
  int n = IndexOf("PLANT", 1, "N_PLAIN");
  int s = IndexOf("PLANT", 3, "S1");
  int acc = IndexOf("PLANT", 4, "A1");
  int m = IndexOf("PLANT", 6, "M1");
  int l = IndexOf("PLANT", 2, "L1");
  // IndexOf gives 0 for a point it cannot find, so this stops the test before it asks for a record
  // that is not the one meant.
  ASSERT_TRUE(n && s && acc && m && l);

  // 100 numeric items: 64 elements of 22 bytes fill the first packet, 36 the second.
  std::vector<std::array<int, 3>> hundred(100, {1, 0, n});
  ASSERT_TRUE(c.Send(Pack(60, 30, 100, 0, 0, Items(hundred))));
  Answer first, second;
  ASSERT_TRUE(c.Read(first));
  ASSERT_TRUE(c.Read(second));
  EXPECT_EQ(first.h.msg_type, 60);
  EXPECT_EQ(first.h.pack_ID, 30);
  EXPECT_EQ(first.h.packet_no, 1);
  // In packet_type 170 says that more packets follow and 1 marks the last. The split falls between
  // elements: 64 x 22 = 1408 bytes, then 36 x 22 = 792.
  EXPECT_EQ(first.h.packet_type, 170);
  EXPECT_EQ(first.h.data_len, 1408);
  EXPECT_EQ(second.h.packet_no, 2);
  EXPECT_EQ(second.h.packet_type, 1);
  EXPECT_EQ(second.h.data_len, 36 * 22);
  EXPECT_EQ(second.h.any2, 0);
  std::vector<Elem> e = Elements(first.data);
  ASSERT_EQ(e.size(), 64u);
  EXPECT_EQ(e[0].rc, 0);
  EXPECT_EQ(e[0].vsize, 8);
  // The plant stamps its records with 1700000000.25, which splits into whole seconds and 250
  // milliseconds.
  EXPECT_EQ(e[0].seconds, 1700000000);
  EXPECT_EQ(e[0].millis, 250);
  double v;
  std::memcpy(&v, e[0].value.data(), 8);
  EXPECT_EQ(v, 10.0);
  EXPECT_EQ(Elements(second.data).size(), 36u);

  // Every type, an unknown type among them and a record that cannot be read.
  ASSERT_TRUE(Ask(c, Pack(60, 31, 7, 0, 0,
                          Items({{1, 9, n}, {5, 0, n}, {3, 0, s}, {4, 0, acc}, {6, 0, m},
                                 {1, 0, 65000}, {2, 0, l}})),
                  a));
  // A bad item costs only its own element: the packet as a whole says 0, and the items after it
  // are still answered. The seven elements take 22 + 2 + 315 + 22 + 15 + 2 + 15 = 393 bytes, so
  // one packet holds them.
  EXPECT_EQ(a.h.packet_type, 1);
  EXPECT_EQ(a.h.ret_code, 0);
  e = Elements(a.data);
  ASSERT_EQ(e.size(), 7u);
  // The second byte of this item was 9 where the others have 0, and the item is answered all the
  // same.
  EXPECT_EQ(e[0].rc, 0);
  EXPECT_EQ(e[1].rc, -4);
  EXPECT_EQ(e[2].vsize, 301);
  EXPECT_EQ(Text(e[2].value, 0, 301), "старый текст");
  EXPECT_EQ(e[3].vsize, 8);
  std::memcpy(&v, e[3].value.data(), 8);
  EXPECT_EQ(v, 123.5);
  EXPECT_EQ(e[4].vsize, 1);
  EXPECT_EQ(e[4].value[0], 2);
  EXPECT_EQ(e[5].rc, -1);
  EXPECT_EQ(e[6].vsize, 1);
  EXPECT_EQ(e[6].value[0], 1);
  // The log counts elements from 1: the unknown type was e[1] here and is element 2 there.
  EXPECT_TRUE(run_.LogHas("Err", "REQ_PACK_DYN_VAL(60). Тип точки=5 ??. Элемент=2"));
  // An index whose record is of another type than the item's (the point removed and its index
  // given to a new record): unreadable, its bytes never sent as a value of the item's type.
  ASSERT_TRUE(Ask(c, Pack(60, 40, 3, 0, 0, Items({{1, 0, s}, {6, 0, n}, {2, 0, l}})), a));
  EXPECT_EQ(a.h.ret_code, 0);
  e = Elements(a.data);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].rc, -1);
  EXPECT_EQ(e[1].rc, -1);
  EXPECT_EQ(e[2].rc, 0);

  // data_len 9 with 2 items: the extra byte is ignored. A count that does not match: -4/1.
  std::vector<std::uint8_t> nine = Items({{1, 0, n}, {6, 0, m}});
  nine.push_back(0xEE);
  ASSERT_TRUE(Ask(c, Pack(60, 32, 2, 0, 0, nine), a));
  EXPECT_EQ(Elements(a.data).size(), 2u);
  // The count says 3 items, which need 12 bytes, but 2 items of 8 bytes are sent. The whole
  // request is refused, not answered for the two that are there.
  ASSERT_TRUE(Ask(c, Pack(60, 33, 3, 0, 0, Items({{1, 0, n}, {1, 0, n}})), a));
  EXPECT_EQ(a.h.ret_code, -4);
  EXPECT_EQ(a.h.any1, 1);
  EXPECT_EQ(a.data.size(), 0u);
  // No items: no answer at all; the next request's answer is the next to come.
  ASSERT_TRUE(c.Send(Pack(60, 34, 0, 0, 0, {1, 2, 3})));
  ASSERT_TRUE(Ask(c, Pack(63, 35), a));
  EXPECT_EQ(a.h.pack_ID, 35);

  // Zone correction only with -z and a client zone: seconds + (120 - 180) x 60.
  TcpClient z(zoned_port);
  ASSERT_TRUE(z.ok());
  WaitActive(z);
  ASSERT_TRUE(Ask(z, Pack(60, 36, 1, 120, 0, Items({{1, 0, n}})), a));
  // any2 tells the client whether its times were corrected: the server's zone, 180, if they were,
  // and 0 if they were left alone.
  EXPECT_EQ(a.h.any2, 180);
  EXPECT_EQ(Elements(a.data).at(0).seconds, 1700000000 - 3600);
  ASSERT_TRUE(Ask(z, Pack(60, 37, 1, 0, 0, Items({{1, 0, n}})), a));
  EXPECT_EQ(a.h.any2, 0);
  EXPECT_EQ(Elements(a.data).at(0).seconds, 1700000000);
  // Without -z the client's zone changes nothing.
  ASSERT_TRUE(Ask(c, Pack(60, 38, 1, 120, 0, Items({{1, 0, n}})), a));
  EXPECT_EQ(a.h.any2, 0);
  EXPECT_EQ(Elements(a.data).at(0).seconds, 1700000000);

  // The server gone: the packet says -1 and carries nothing; the rest is not answered.
  zarn_.Kill();
  // With the server up this request has two packets for an answer. Here one comes, and the answer
  // with ID 40 right after it proves that no second one was left in the stream.
  ASSERT_TRUE(c.Send(Pack(60, 39, 100, 0, 0, Items(hundred))));
  ASSERT_TRUE(c.Read(a, 30000));
  EXPECT_EQ(a.h.ret_code, -1);
  EXPECT_EQ(a.h.data_len, 0);
  EXPECT_EQ(a.h.packet_type, 1);
  ASSERT_TRUE(Ask(c, Pack(63, 40), a));
  EXPECT_EQ(a.h.pack_ID, 40);
}

// For numeric points only, as type 1 and its 472 bytes are fixed. A failed read gives -1e300, a
// number no test expects, so it fails a comparison and keeps a polling loop going instead of
// passing for a real value.
double ValueOf(int index) {
  std::vector<std::uint8_t> r = ReadRecord(index, 1, 472);
  return r.empty() ? -1e300 : NgwGetF64(r.data() + RecHead::Value);
}

// The answers tell two kinds of success apart: 0 means the value is in the record, 1 means a
// control was handed on and the record changes later. Direct writes are therefore read back at
// once, while controls are waited for.
TEST_F(Values, WritesAndControlsFollowRightsAndThePoint) {
  Child ngw = run_.Start({"-m", "1"});
  Child sim(BinPath("IOSim"), {"-i", std::to_string(kIos), "-v", "-S", "T1"}, run_.Env());
  ASSERT_TRUE(sim.ok());
  TcpClient c(run_.port());
  ASSERT_TRUE(c.ok());
  WaitActive(c);
  Answer a;
  const std::string pc = "127.0.0.1";
  // The simulator's queue is there once a control is accepted.
  ASSERT_TRUE(WaitUntil(
      [&] {
        // Repeating this is harmless, since each try asks for the same value and the loop ends
        // with the first one accepted.
        return Ask(c, WriteReq(1, 0, 1, "PLANT", "N_CTRL", NumberValue(300), pc, "ctrl"), a) &&
               a.h.ret_code == 1;
      },
      20000));
  EXPECT_TRUE(WaitUntil([&] { return ValueOf(IndexOf("PLANT", 1, "N_CTRL")) == 300; }, 10000));

  struct Case {
    const char* what;
    int limit, type;
    const char* point;
    std::vector<std::uint8_t> value;
    const char* user;
    int rc, any1;
  };
  // The reasons under -9, by any1: 1 the pair is not listed, 2 a limit without the write right, 3
  // no rights, 4 a control point without the control right, 5 a control right on a point without a
  // link, 6 and 7 a link without an I/O server. Under -4, 3 is a state out of range, 4 a text
  // length and 5 a number that is not finite. The order counts: the checks after the loop expect
  // the last accepted value of each point.
  const Case cases[] = {
      {"write right, no control link", 0, 1, "N_PLAIN", NumberValue(42), "writer", 0, 0},
      {"control right, no control link", 0, 1, "N_PLAIN", NumberValue(43), "ctrl", -9, 5},
      {"both rights, no control link", 0, 1, "N_PLAIN", NumberValue(44), "both", 0, 0},
      {"no rights", 0, 1, "N_PLAIN", NumberValue(45), "none", -9, 3},
      {"write right, control link 1", 0, 1, "N_CTRL", NumberValue(46), "writer", -9, 4},
      {"both rights, control link 1", 0, 1, "N_CTRL", NumberValue(310), "both", 1, 0},
      {"both rights, link 1, no I/O server", 0, 1, "N_CTRL_NOIOS", NumberValue(1), "both", -9, 7},
      {"control right, link 1, no I/O server", 0, 1, "N_CTRL_NOIOS", NumberValue(1), "ctrl", -9,
       6},
      {"both rights, link 2, no I/O server", 0, 1, "N_LINK2", NumberValue(77), "both", 0, 0},
      {"I/O server not attached", 0, 1, "N_ABSENT_IOS", NumberValue(1), "both", -8, 3},
      {"overwritten: no write", 0, 1, "N_OVER", NumberValue(5), "writer", -7, 0},
      {"overwritten: control", 0, 1, "N_OVER", NumberValue(320), "ctrl", 1, 0},
      {"inhibited: no control", 0, 1, "N_INHIB", NumberValue(5), "ctrl", -12, 0},
      {"inhibited: write", 0, 1, "N_INHIB", NumberValue(55), "writer", 0, 0},
      {"logical within 2 bits", 0, 2, "L1", StateValue(3), "writer", 0, 0},
      {"logical beyond 2 bits", 0, 2, "L1", StateValue(4), "writer", -4, 3},
      {"logical control", 0, 2, "L_CTRL", StateValue(1), "both", 1, 0},
      {"multi-state within 2 bits", 0, 6, "M_BITS", StateValue(3), "writer", 0, 0},
      {"multi-state beyond 2 bits", 0, 6, "M_BITS", StateValue(4), "writer", -4, 3},
      {"multi-state control beyond 4 bits", 0, 6, "M_CTRL", StateValue(16), "ctrl", -4, 3},
      {"text", 0, 3, "S1", TextValue("новый текст"), "writer", 0, 0},
      // Texts travel in CP866, as the record keeps them; a Russian one goes to the field whole.
      {"text control", 0, 3, "S_CTRL", TextValue(Utf8ToCp866("команда")), "ctrl", 1, 0},
      {"text control of 301 letters", 0, 3, "S_CTRL", TextValue(std::string(301, '\xAE')), "ctrl",
       -4, 4},
      {"text control of a sign not stored", 0, 3, "S_CTRL", TextValue("\x8D\xB0"), "ctrl", -8, 4},
      {"multi-state control", 0, 6, "M_CTRL", StateValue(9), "ctrl", 1, 0},
      {"accumulator mode is no control link", 0, 4, "A1", NumberValue(7), "ctrl", -9, 5},
      {"accumulator written directly", 0, 4, "A1", NumberValue(7), "both", 0, 0},
      {"limit without the write right", 3, 1, "N_LIMITS", NumberValue(1), "ctrl", -9, 2},
      {"limit 1: low-low", 1, 1, "N_LIMITS", NumberValue(11), "writer", 0, 0},
      {"limit 2: low", 2, 1, "N_LIMITS", NumberValue(21), "writer", 0, 0},
      {"limit 3: high", 3, 1, "N_LIMITS", NumberValue(901), "both", 0, 0},
      {"limit 5: high-high", 5, 1, "N_LIMITS", NumberValue(951), "writer", 0, 0},
      {"limit number on a logical point is ignored", 2, 2, "L1", StateValue(2), "writer", 0, 0},
      {"unknown pair", 0, 1, "N_PLAIN", NumberValue(1), "stranger", -9, 1},
      {"missing group", 0, 1, "NOPE", NumberValue(1), "writer", -2, 0},
      {"missing point", 0, 1, "NOPE", NumberValue(1), "writer", -3, 0},
      {"point of another type", 0, 2, "N_PLAIN", StateValue(1), "writer", -3, 0},
      {"text length 301", 0, 3, "S1", TextValue(std::string(301, 'x')), "writer", -4, 4},
      {"text length negative", 0, 3, "S1", TextValue("", -5), "writer", -4, 4},
      {"not a number", 0, 1, "N_PLAIN", NumberValue(std::nan("")), "writer", -4, 5},
      {"infinite limit", 3, 1, "N_LIMITS", NumberValue(HUGE_VAL), "writer", -4, 5},
      {"infinite control", 0, 1, "N_CTRL", NumberValue(-HUGE_VAL), "both", -4, 5},
  };
  for (const Case& k : cases) {
    // The group depends on the wording of the case, so renaming "missing group" would turn it into
    // a request for the group PLANT.
    std::string group = std::string(k.what) == "missing group" ? "NOGROUP" : "PLANT";
    ASSERT_TRUE(Ask(c, WriteReq(2, k.limit, k.type, group, k.point, k.value, pc, k.user), a))
        << k.what;
    EXPECT_EQ(a.h.msg_type, 13);
    EXPECT_EQ(a.h.pack_ID, 2);
    EXPECT_EQ(a.h.ret_code, k.rc) << k.what;
    EXPECT_EQ(a.h.any1, k.any1) << k.what;
    EXPECT_EQ(a.h.data_len, 0);
  }

  // What the writes did.
  EXPECT_EQ(ValueOf(IndexOf("PLANT", 1, "N_PLAIN")), 44);
  // Link 2 without an I/O server, asked by a user with both rights, ends as a direct write.
  EXPECT_EQ(ValueOf(IndexOf("PLANT", 1, "N_LINK2")), 77);
  EXPECT_EQ(ValueOf(IndexOf("PLANT", 1, "N_INHIB")), 55);
  // Still the plant's 100: the direct write of 5 was refused, and the accepted control of 320 does
  // not replace the value of an overwritten point.
  EXPECT_EQ(ValueOf(IndexOf("PLANT", 1, "N_OVER")), 100);
  // Waited for, because the control of 310 reaches the record only after the simulator has carried
  // it out.
  EXPECT_TRUE(WaitUntil([&] { return ValueOf(IndexOf("PLANT", 1, "N_CTRL")) == 310; }, 10000));
  std::vector<std::uint8_t> l1 = ReadRecord(IndexOf("PLANT", 2, "L1"), 2, 500);
  ASSERT_FALSE(l1.empty());
  // Of the writes to L1, 3 and then 2 were accepted and 4 was refused, so 2 is left.
  EXPECT_EQ(l1[RecHead::State], 2);
  std::vector<std::uint8_t> m1 = ReadRecord(IndexOf("PLANT", 6, "M_BITS"), 6, 296);
  ASSERT_FALSE(m1.empty());
  EXPECT_EQ(m1[RecHead::State], 3);
  std::vector<std::uint8_t> s1 = ReadRecord(IndexOf("PLANT", 3, "S1"), 3, 592);
  ASSERT_FALSE(s1.empty());
  EXPECT_EQ(Text(s1, TextRec::Value, 304), "новый текст");
  EXPECT_TRUE(WaitUntil(
      [&] {
        std::vector<std::uint8_t> r = ReadRecord(IndexOf("PLANT", 3, "S_CTRL"), 3, 592);
        return !r.empty() && Text(r, TextRec::Value, 304) == Utf8ToCp866("команда");
      },
      10000));
  std::vector<std::uint8_t> lim = ReadRecord(IndexOf("PLANT", 1, "N_LIMITS"), 1, 472);
  ASSERT_FALSE(lim.empty());
  RecordData ld(lim.data(), lim.size());
  // A limit write sets a colour along with the limit: 14 for the two outer limits and 10 for the
  // two inner ones. The plant leaves the colours at zero, so these numbers come from the writes.
  EXPECT_EQ(ld.Get<double>(NumericRec::LowLowLimit), 11);
  EXPECT_EQ(ld.Get<std::uint32_t>(NumericRec::LowLowColour), 14u);
  EXPECT_EQ(ld.Get<double>(NumericRec::LowLimit), 21);
  EXPECT_EQ(ld.Get<std::uint32_t>(NumericRec::LowColour), 10u);
  EXPECT_EQ(ld.Get<double>(NumericRec::HighLimit), 901);
  EXPECT_EQ(ld.Get<std::uint32_t>(NumericRec::HighColour), 10u);
  EXPECT_EQ(ld.Get<double>(NumericRec::HighHighLimit), 951);
  EXPECT_EQ(ld.Get<std::uint32_t>(NumericRec::HighHighColour), 14u);
  // The value is as the plant set it: writing a limit does not touch it.
  EXPECT_EQ(ld.Get<double>(RecHead::Value), 500);

  // The logs tell who asked and why a request was refused.
  EXPECT_TRUE(run_.LogHas("Log", "Упр.от 127.0.0.1('127.0.0.1';'ctrl') Нет условий на УПРАВЛЕНИЕ(rc=-9 a1=5)"));
  EXPECT_TRUE(run_.LogHas("Err", "Упр.от 127.0.0.1('127.0.0.1';'writer') На точке 'Ручная перезапись'"));
  EXPECT_TRUE(run_.LogHas("Err", "На точке 'Запрет УПРАВЛЕНИЯ'"));
  EXPECT_TRUE(run_.LogHas("Err", "Ош.УПРАВЛЕНИЯ, rc(ExecControl)=0(a1=3)"));
  EXPECT_TRUE(run_.LogHas("Log", "REQ_WRITE_CTRL(13). Ошибка в данных запроса. Знач=4,Допустимо:от 0 до 3"));
  EXPECT_TRUE(run_.LogHas("Log", "    Грп='PLANT',Тчк='N_PLAIN'(БД=1), Знач: 42.000000"));

  // A limit write that cannot have the record's lock writes nothing.
  int limits = IndexOf("PLANT", 1, "N_LIMITS");
  std::vector<std::uint8_t> held(472);
  std::uint16_t idx = std::uint16_t(limits);
  // The test process takes the record's lock for itself by reading it with the lock request;
  // CSQuery returns 1 on success. NetGate must then answer -11 with any1 2 instead of writing
  // without the lock.
  ASSERT_EQ(CSQuery(REQ_READ_RECORD_BY_INDEX_LOCK, "T1", nullptr, 1, nullptr, &idx, nullptr, 472,
                    held.data()),
            1);
  ASSERT_TRUE(Ask(c, WriteReq(3, 4, 1, "PLANT", "N_LIMITS", NumberValue(999), pc, "writer"), a));
  EXPECT_EQ(a.h.ret_code, -11);
  EXPECT_EQ(a.h.any1, 2);
  // A plain read still works while the record is locked, so the unchanged 951 can be checked
  // before the lock is given back.
  lim = ReadRecord(limits, 1, 472);
  ASSERT_EQ(lim.size(), 472u);
  EXPECT_EQ(RecordData(lim.data(), lim.size()).Get<double>(NumericRec::HighHighLimit), 951);
  // Set again because the query takes the index by pointer.
  idx = std::uint16_t(limits);
  // Writing the record back ends the lock. The image is the one read under it, so the record keeps
  // its values and the same limit write can now succeed. Number 4 sets the high-high limit, as 5
  // did in the table.
  ASSERT_EQ(CSQuery(REQ_WRITE_RECORD_BY_INDEX, "T1", nullptr, 1, nullptr, &idx, nullptr, 472,
                    held.data()),
            1);
  ASSERT_TRUE(Ask(c, WriteReq(4, 4, 1, "PLANT", "N_LIMITS", NumberValue(999), pc, "writer"), a));
  EXPECT_EQ(a.h.ret_code, 0);
  lim = ReadRecord(limits, 1, 472);
  EXPECT_EQ(RecordData(lim.data(), lim.size()).Get<double>(NumericRec::HighHighLimit), 999);

  // Malformed requests: lengths, the type, names not ended within their fields.
  std::vector<std::uint8_t> good = WriteData(1, "PLANT", "N_PLAIN", NumberValue(1), pc, "writer");
  std::vector<std::uint8_t> longer = good;
  longer.push_back('x');
  std::vector<std::uint8_t> no_user_end = good;
  // The last byte is the zero that ends the user name. The length stays right, so it is the
  // missing end that must be noticed.
  no_user_end.back() = 'x';
  std::vector<std::uint8_t> group_unended = good;
  std::memset(group_unended.data() + 2, 'G', 81);
  std::vector<std::uint8_t> point_unended = good;
  std::memset(point_unended.data() + 83, 'P', 81);
  std::vector<std::uint8_t> bad_type = good;
  bad_type[0] = 5;
  // The shortest logical request is 164 + 1 + 1 + 1 = 167 bytes, with both names empty. The resize
  // appends a zero, making it one byte too long.
  std::vector<std::uint8_t> tiny = WriteData(2, "P", "L", StateValue(0), "", "");
  tiny.resize(168);
  // The text says 300 bytes, a length that is allowed in itself, but three bytes and the two names
  // are what follows. It is therefore refused for the packet's length (1) and not for the text's
  // (4).
  std::vector<std::uint8_t> text_cut = WriteData(3, "PLANT", "S1", TextValue("abc", 300), pc, "w");
  struct Bad {
    const char* what;
    std::vector<std::uint8_t> data;
    int any1;
  };
  const Bad bads[] = {
      {"one byte more", longer, 1},       {"user not ended", no_user_end, 1},
      {"group not ended", group_unended, 1}, {"point not ended", point_unended, 1},
      {"type 5", bad_type, 2},            {"168 bytes", tiny, 1},
      {"text beyond the data", text_cut, 1},
  };
  for (const Bad& b : bads) {
    ASSERT_TRUE(Ask(c, Pack(13, 5, 0, 0, 0, b.data), a)) << b.what;
    EXPECT_EQ(a.h.ret_code, -4) << b.what;
    EXPECT_EQ(a.h.any1, b.any1) << b.what;
  }
  // The good request would have written 1; the 44 shows that none of its spoiled copies did.
  EXPECT_EQ(ValueOf(IndexOf("PLANT", 1, "N_PLAIN")), 44);

  // The server gone: -1.
  zarn_.Kill();
  ASSERT_TRUE(Ask(c, WriteReq(6, 0, 1, "PLANT", "N_PLAIN", NumberValue(1), pc, "writer"), a,
                  30000));
  EXPECT_EQ(a.h.ret_code, -1);
  EXPECT_EQ(a.h.any1, 0);
}

// Every change a remote client makes is an operator event naming its user and its computer;
// a refused or failed request changes nothing and leaves no event.
// No historian runs: a write the server stored with its history missed is done (0), with -6
// for the history, a text as a number; both values are in the records.
TEST_F(Values, AWriteStoredWithItsHistoryMissedIsDone) {
  // The empty Child is assigned first so that the old server is let go before the new one starts.
  // In a single assignment the right side is evaluated first, and two servers would meet on the
  // same tree.
  zarn_ = Child();
  zarn_ = run_.tree().StartServing({"-d", "-H"}, {"SRVRLIST=T1,[0]/net/ngwnode"});
  // This process attaches afresh to the server started now.
  ASSERT_TRUE(WaitUntil(
      [] {
        // SetUp attached this process to the former server, so the server list and the transport
        // are dropped before each try. Finding N_HIST as well shows that the new server answers
        // requests, not just that attaching worked.
        ZarnServerListReset();
        ZarnTransportReset();
        return ClientServerAttach(64000, zarn_test::kServer) != nullptr &&
               IndexOf("PLANT", 1, "N_HIST") > 0;
      },
      20000));
  Child ngw = run_.Start({"-m", "1"});
  TcpClient c(run_.port());
  ASSERT_TRUE(c.ok());
  WaitActive(c);
  Answer a;
  const std::string pc = "127.0.0.1";
  ASSERT_TRUE(Ask(c, WriteReq(1, 0, 1, "PLANT", "N_HIST", NumberValue(42.5), pc, "writer"), a));
  EXPECT_EQ(a.h.ret_code, 0);
  EXPECT_EQ(a.h.any1, -6);
  ASSERT_TRUE(Ask(c, WriteReq(2, 0, 3, "PLANT", "S_HIST", TextValue("новый"), pc, "writer"), a));
  EXPECT_EQ(a.h.ret_code, 0);
  EXPECT_EQ(a.h.any1, -6);
  ASSERT_TRUE(Ask(c, WriteReq(3, 3, 1, "PLANT", "N_HIST_LIM", NumberValue(900), pc, "writer"), a));
  EXPECT_EQ(a.h.ret_code, 0);  // a high limit
  EXPECT_EQ(a.h.any1, -6);
  // 68 bytes are enough here: the value lies in the head of the record, so the rest is not asked
  // for.
  std::vector<std::uint8_t> n = ReadRecord(IndexOf("PLANT", 1, "N_HIST"), 1, 68);
  ASSERT_EQ(n.size(), 68u);
  double v;
  std::memcpy(&v, n.data() + RecHead::Value, 8);
  EXPECT_EQ(v, 42.5);
  EXPECT_NE(ReadRecord(IndexOf("PLANT", 3, "S_HIST"), 3, 600).size(), 0u);
}

TEST_F(Values, RemoteChangesAreOperatorEventsNamingTheUser) {
  // The events go to the server NetGate serves, also when it is not the default one.
  Child ngw = run_.Start({"-S", "T1"}, {"SRVRNAME=OTHER"});
  Child sim(BinPath("IOSim"), {"-i", std::to_string(kIos), "-v", "-S", "T1"}, run_.Env());
  ASSERT_TRUE(sim.ok());
  TcpClient c(run_.port());
  ASSERT_TRUE(c.ok());
  WaitActive(c);
  ASSERT_EQ(AlarmsRegister(zarn_test::kServer, 0, 0), 0);
  // Throws away events listed before the test's own requests, so that the exact comparison at the
  // end sees only those.
  NewOperatorEvents();
  Answer a;
  const std::string pc = "127.0.0.1";
  // A value of more digits than "%g" keeps is told with them all.
  ASSERT_TRUE(Ask(c, WriteReq(1, 0, 1, "PLANT", "N_PLAIN", NumberValue(42.123456789012), pc,
                              "writer"), a));
  ASSERT_EQ(a.h.ret_code, 0);
  ASSERT_TRUE(Ask(c, WriteReq(2, 3, 1, "PLANT", "N_LIMITS", NumberValue(901), pc, "both"), a));
  ASSERT_EQ(a.h.ret_code, 0);
  // Refused for lack of rights; the list expected below has no entry for it, nor for the write to
  // L_NOBITS.
  ASSERT_TRUE(Ask(c, WriteReq(3, 0, 1, "PLANT", "N_PLAIN", NumberValue(7), pc, "none"), a));
  ASSERT_EQ(a.h.ret_code, -9);
  // A logical point without state bits takes no value: the client is told so.
  ASSERT_TRUE(Ask(c, WriteReq(3, 0, 2, "PLANT", "L_NOBITS", StateValue(0), pc, "writer"), a));
  EXPECT_EQ(a.h.ret_code, -10);
  EXPECT_EQ(ReadRecord(IndexOf("PLANT", 2, "L_NOBITS"), 2, 500).at(RecHead::State), 1);
  // Tries refused while the simulator is still starting leave no event, and the loop stops at the
  // first acceptance, so N_CTRL appears once in the list.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return Ask(c, WriteReq(4, 0, 1, "PLANT", "N_CTRL", NumberValue(300), pc, "ctrl"), a) &&
               a.h.ret_code == 1;
      },
      20000));
  // Record, user, value and action, in the order of the requests. The action tells a value, a
  // limit and a control apart and ends with the computer.
  const std::vector<std::string> want = {
      "N_PLAIN|writer|42.123456789012|NetGate: 127.0.0.1",
      "N_LIMITS|both|901|NetGate limit H: 127.0.0.1",
      "N_CTRL|ctrl|300|NetGate control: 127.0.0.1",
  };
  std::vector<std::string> events;
  EXPECT_TRUE(WaitUntil(
      [&] {
        // Each call lists just the new events, so they are collected over the tries. The loop
        // stops at the expected number or more, and the comparison after it catches an extra event
        // or a wrong order.
        for (const std::string& e : NewOperatorEvents()) events.push_back(e);
        return events.size() >= want.size();
      },
      10000));
  EXPECT_EQ(events, want);
}

TEST_F(Values, TheNamedComputerMustBeThePeer) {
  Child checked = run_.Start();
  // Read before the second gateway is started, since port() gives the port of the latest one.
  int checked_port = run_.port();
  Child open = run_.Start({"-r", "2", "-a"});
  TcpClient c(checked_port), o(run_.port());
  ASSERT_TRUE(c.ok() && o.ok());
  WaitActive(c);
  WaitActive(o);
  Answer a;
  struct Case {
    TcpClient* client;
    const char* computer;
    const char* user;
    int rc, any1;
  };
  const Case cases[] = {
      {&c, "127.0.0.1", "both", 0, 0},  // the address itself
      {&c, "localhost", "host", 0, 0},  // a name of the hosts database for it
      {&c, "LOCALHOST", "host", -9, 1}, // the pair is listed with "localhost" only
      {&c, "10.9.9.9", "far", -9, 1},   // listed, but not where the request comes from
      {&c, "no-such-host", "far", -9, 1},
      {&o, "10.9.9.9", "far", 0, 0},    // -a: the computer is taken as named
      {&o, "10.9.9.9", "both", -9, 1},  // still only listed pairs
  };
  double v = 60;
  // Each request writes a number of its own, 61 to 67, so the final value tells which write came
  // last. The sixth case is the last one accepted, hence 66; the seventh, with 67, is refused.
  for (const Case& k : cases) {
    ASSERT_TRUE(Ask(*k.client, WriteReq(7, 0, 1, "PLANT", "N_PLAIN", NumberValue(++v),
                                        k.computer, k.user),
                    a));
    EXPECT_EQ(a.h.ret_code, k.rc) << k.computer << " " << k.user;
    EXPECT_EQ(a.h.any1, k.any1) << k.computer << " " << k.user;
  }
  EXPECT_TRUE(run_.LogHas("Err", "    Компьютер '10.9.9.9' не имеет адреса 127.0.0.1"));
  EXPECT_EQ(ValueOf(IndexOf("PLANT", 1, "N_PLAIN")), 66);
}

// Controls inhibited on the point after NetGate read its record: the server refuses the
// control, and the client is answered as when NetGate saw the flag itself.
TEST_F(Values, AControlRefusedByTheServerAsInhibitedIsAnsweredAsInhibited) {
  // control_val is called in this process, without a NetGate process, so the logs, the server name
  // and the access level that it works with are set up here. The log files go to the directory
  // that BecomeClient put into the environment.
  make_log_files(1);
  std::snprintf(GszServerName, sizeof GszServerName, "%s", zarn_test::kServer);
  GuAccessLevel = 240;
  const int index = IndexOf("PLANT", 1, "N_INHIB");
  ASSERT_GT(index, 0);
  std::vector<std::uint8_t> image = ReadRecord(index, 1, 472);
  ASSERT_EQ(image.size(), 472u);
  RecordData rec(image.data(), image.size());
  // Makes sure the server's record really has the flag. Without it, clearing the flag in the copy
  // would prove nothing.
  ASSERT_TRUE(rec.Flags() & RecordFlag::ControlsInhibited);
  // The record as read before the flag was set.
  rec.Put<std::uint32_t>(RecHead::Flags, rec.Flags() & ~RecordFlag::ControlsInhibited);
  // The request is built by hand, so the rights and the peer are not checked here; the text passed
  // along with it merely appears in the log line.
  WriteCtrlRequest r;
  r.type = RecType::Numeric;
  r.number = 5;
  // The copy says that controls are allowed and the server's record says they are not, so the
  // refusal has to come from the server. It must be turned into -12 with any1 0, the same answer
  // as for the inhibited case in the table above.
  NgwOutcome o = control_val(r, std::uint16_t(index), rec, "Упр.от 127.0.0.1('pc';'ctrl')");
  EXPECT_EQ(o.rc, -12);
  EXPECT_EQ(o.any1, 0);
  EXPECT_TRUE(run_.LogHas("Err", "Упр.от 127.0.0.1('pc';'ctrl') На точке 'Запрет УПРАВЛЕНИЯ'"));
  EXPECT_EQ(ValueOf(index), 100);
}

// The server runs without its historian: every write of a point kept in history is stored
// and answered "stored, history missed" (28153).
class ValuesNoHistorian : public Values {
 protected:
  std::vector<std::string> ServerArgs() const override { return {"-d", "-H"}; }
};

// A write the server stored is done for the client, whatever the history made of it: it is
// answered 0 with any1 -6 and logged as an operator event once, never as a failure that the
// client would send again.
TEST_F(ValuesNoHistorian, AWriteStoredWithoutItsHistoryIsDoneAndSaysSo) {
  Child ngw = run_.Start();
  TcpClient c(run_.port());
  ASSERT_TRUE(c.ok());
  WaitActive(c);
  ASSERT_EQ(AlarmsRegister(zarn_test::kServer, 0, 0), 0);
  // Drops earlier events, so that the list compared at the end holds the three writes of this
  // test.
  NewOperatorEvents();
  const std::string pc = "127.0.0.1";
  struct Case {
    const char* what;
    int limit, type;
    const char* point;
    std::vector<std::uint8_t> value;
  };
  const Case cases[] = {
      // The limit first: the value's write makes the next one of the same time stamp too soon
      // for the history.
      {"limit", 3, 1, "N_HIST", NumberValue(901)},
      {"value", 0, 1, "N_HIST", NumberValue(42.5)},
      {"text", 0, 3, "S_HIST", TextValue("итог")},
  };
  int id = 0;
  for (const Case& k : cases) {
    Answer a;
    ASSERT_TRUE(Ask(c, WriteReq(++id, k.limit, k.type, "PLANT", k.point, k.value, pc, "writer"), a))
        << k.what;
    // Both fields matter: ret_code 0 keeps a client from sending the write again, and any1 -6
    // tells it that the history has a gap.
    EXPECT_EQ(a.h.ret_code, 0) << k.what;
    EXPECT_EQ(a.h.any1, -6) << k.what;
  }
  EXPECT_EQ(ValueOf(IndexOf("PLANT", 1, "N_HIST")), 42.5);
  std::vector<std::uint8_t> text = ReadRecord(IndexOf("PLANT", 3, "S_HIST"), 3, 592);
  ASSERT_EQ(text.size(), 592u);
  EXPECT_EQ(Text(text, TextRec::Value, 40), "итог");
  std::vector<std::uint8_t> num = ReadRecord(IndexOf("PLANT", 1, "N_HIST"), 1, 472);
  ASSERT_EQ(num.size(), 472u);
  RecordData rec(num.data(), num.size());
  // The limit was written before the value of the same record, so this also shows that the later
  // write of 42.5 left the limit alone.
  EXPECT_EQ(rec.Get<double>(NumericRec::HighLimit), 901);
  const std::vector<std::string> want = {
      "N_HIST|writer|901|NetGate limit H: 127.0.0.1",
      "N_HIST|writer|42.5|NetGate: 127.0.0.1",
      "S_HIST|writer|итог|NetGate: 127.0.0.1",
  };
  std::vector<std::string> events;
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (const std::string& e : NewOperatorEvents()) events.push_back(e);
        return events.size() >= want.size();
      },
      10000));
  // Compares the whole list, so a write listed twice or left out because of its missed history
  // would fail here.
  EXPECT_EQ(events, want);
  // The server's own code, 28153, goes to the log with the name of the call that returned it; the
  // client sees -6 instead.
  EXPECT_TRUE(run_.LogHas("Err", "Записано, архив не принял: rc(WriteText)=28153"));
}

}  // namespace
