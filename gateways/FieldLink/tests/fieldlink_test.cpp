// FieldLink end to end: a scripted OPC peer against the real FieldLink and the real server.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "client/timestamp.h"
#include "client/AlarmEventRecord.h"
#include "client/access.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "gateways/FieldLink/tests/fieldlink_fixture.h"
#include "outside/Ledgerline/histfile.h"

namespace fieldlink_test {
namespace {

using bridge::GetF64;
using bridge::GetU16;
using bridge::PutF64;
using bridge::PutI16;
using bridge::PutI32;
using bridge::PutU16;
using bridge::PutU64;
using records_test::Image;

class FieldLinkTest : public FieldLinkEnv {
 protected:
  void StartAll(const std::vector<std::string>& args = {}) {
    FieldLinkEnv::StartAll(args);
    SetAppToSuper();
  }
};

std::string Name(const char* prefix, int i) {
  char b[64];
  std::snprintf(b, sizeof b, "%s%d", prefix, i);
  return b;
}

// A record of type 1 that I/O server ios changes through controls.
std::vector<std::uint8_t> ControlledValve(int ios) {
  std::vector<std::uint8_t> img = Image(1, 5.0);
  bridge::PutU16(img.data(), 270, std::uint16_t(ios));
  bridge::PutI16(img.data(), 264, 1);
  return img;
}

// The control bits of a record as read (all bits when the read failed).
std::uint32_t ControlFlags(const std::vector<std::uint8_t>& record) {
  if (record.size() < 68) return ~0u;
  return RecordData(const_cast<std::uint8_t*>(record.data()), record.size()).Flags() &
         (RecordFlag::ControlPending | RecordFlag::ControlFailed);
}

TEST_F(FieldLinkTest, UnknownTypesEchoAndClose) {
  StartAll();
  Msg m = M(999);
  for (std::size_t i = 4; i < m.size(); ++i) m[i] = std::uint8_t(i * 7);
  Msg r = peer_.Ask(m);
  EXPECT_EQ(Result(r), -999);
  EXPECT_TRUE(std::equal(m.begin() + 4, m.end(), r.begin() + 4));
  // Types without an operation among the file calls answer -999 as well.
  for (int type : {90, 104, 121, 122, 0, -5}) EXPECT_EQ(Result(peer_.Ask(M(type))), -999) << type;
  // The echo types come back exactly.
  PutI16(m.data(), 0, 10);
  PutI16(m.data(), 2, 1234);
  r = peer_.Ask(m);
  EXPECT_EQ(r, m);
  // 200 closes without a reply.
  ASSERT_TRUE(peer_.SendRaw(M(200).data(), bridge::kMessageSize));
  EXPECT_TRUE(peer_.ClosedWithin(5000));
  // Another connection is served as before.
  Peer again;
  ASSERT_TRUE(again.Connect(port_));
  EXPECT_EQ(Result(again.Ask(M(999))), -999);
}

TEST_F(FieldLinkTest, DatabaseRequestsAndIndexes) {
  StartAll();
  int flow = MakeRecord("PLANT", 1, "FLOW", Image(1, 12.5));
  int pump = MakeRecord("PLANT", 2, "PUMP", Image(2, 1));
  ASSERT_GT(flow, 0);
  ASSERT_GT(pump, 0);

  struct Case {
    int request;
    int result;
  } cases[] = {{0, -1}, {12, -1}, {-3, -1}, {2, 0}, {3, 0}, {5, 0}};
  for (const Case& c : cases) {
    Msg m = M(1);
    PutI32(m.data(), 4, c.request);
    EXPECT_EQ(Result(peer_.Ask(m)), c.result) << c.request;
  }
  // Read by names: the index and the first 500 bytes.
  Msg m = M(1);
  PutI32(m.data(), 4, 6);
  PutI16(m.data(), 8, 1);
  PutText(m, 10, 80, "PLANT");
  PutText(m, 90, 80, "FLOW");
  PutI32(m.data(), 170, 472);
  Msg r = peer_.Ask(m);
  EXPECT_EQ(Result(r), 1);
  EXPECT_EQ(GetU16(r.data(), 174), flow);
  EXPECT_EQ(GetF64(r.data(), 178 + 12), 12.5);
  // Write by index (type from byte 8), then read by index (type from 176).
  std::vector<std::uint8_t> img = Image(1, 99.25);
  m = M(1);
  PutI32(m.data(), 4, 9);
  PutI16(m.data(), 8, 1);
  PutI32(m.data(), 170, 68);
  PutU16(m.data(), 174, std::uint16_t(flow));
  std::memcpy(m.data() + 178, img.data(), 68);
  EXPECT_EQ(Result(peer_.Ask(m)), 1);
  m = M(1);
  PutI32(m.data(), 4, 7);
  PutI32(m.data(), 170, 100);
  PutU16(m.data(), 174, std::uint16_t(flow));
  PutU16(m.data(), 176, 1);
  r = peer_.Ask(m);
  EXPECT_EQ(Result(r), 1);
  EXPECT_EQ(GetF64(r.data(), 178 + 12), 99.25);

  // Indexes by names on the attached server (13) and on a named one (16); 0 when not found.
  struct Idx {
    int type;
    const char* group;
    const char* record;
    int index;
  } idx[] = {{1, "PLANT", "FLOW", flow}, {2, "PLANT", "PUMP", pump}, {1, "PLANT", "NONE", 0}};
  for (const Idx& c : idx) {
    m = M(13);
    PutI16(m.data(), 4, c.type);
    PutText(m, 6, 80, c.group);
    PutText(m, 86, 80, c.record);
    r = peer_.Ask(m);
    EXPECT_EQ(Result(r), 0);
    EXPECT_EQ(I16(r, 4), c.index) << c.record;
    m = M(16);
    PutI16(m.data(), 4, c.type);
    PutText(m, 6, 12, zarn_test::kServer);
    PutText(m, 18, 80, c.group);
    PutText(m, 98, 80, c.record);
    EXPECT_EQ(I16(peer_.Ask(m), 4), c.index) << c.record;
  }
  // 55: the value as text; 56: the read's status.
  m = M(55);
  PutText(m, 4, 22, "PLANT");
  PutText(m, 26, 20, "FLOW");
  PutI16(m.data(), 84, 1);
  r = peer_.Ask(m);
  EXPECT_EQ(Result(r), 1);
  EXPECT_EQ(Text(r, 46), "            99.25000");
  // A value too wide for the usual text comes whole, not cut to its first digits.
  ASSERT_EQ(WriteNumeric(flow, 1e70), 1);
  r = peer_.Ask(m);
  EXPECT_EQ(Result(r), 1);
  EXPECT_EQ(std::strtod(Text(r, 46).c_str(), nullptr), 1e70) << Text(r, 46);
  ASSERT_EQ(WriteNumeric(flow, 99.25), 1);
  PutText(m, 26, 20, "PUMP");
  PutI16(m.data(), 84, 2);
  r = peer_.Ask(m);
  EXPECT_EQ(Text(r, 46), "1");
  // Names filling their fields to the last byte are cut there, not read beyond.
  std::memset(m.data() + 4, 'G', 22);
  std::memset(m.data() + 26, 'R', 20);
  EXPECT_NE(Result(peer_.Ask(m)), 1);
  m = M(56);
  PutText(m, 4, 80, "PLANT");
  PutI16(m.data(), 84, 1);
  PutText(m, 86, 80, "FLOW");
  EXPECT_EQ(Result(peer_.Ask(m)), 1);
  PutText(m, 86, 80, "NONE");
  EXPECT_NE(Result(peer_.Ask(m)), 1);
  // 63: the attached server; 52: the server check; 15: pending controls.
  EXPECT_EQ(Text(peer_.Ask(M(63)), 4), zarn_test::kServer);
  r = peer_.Ask(M(52));
  EXPECT_EQ(Result(r), 0);
  EXPECT_EQ(I16(r, 4), 1);
  // Checking again and again attaches anew each time without gathering connections.
  auto fds = [&] {
    int n = 0;
    if (DIR* d = opendir(("/proc/" + std::to_string(link_.pid()) + "/fd").c_str())) {
      while (readdir(d)) ++n;
      closedir(d);
    }
    return n;
  };
  const int before = fds();
  for (int i = 0; i < 30; ++i) ASSERT_EQ(I16(peer_.Ask(M(52)), 4), 1);
  EXPECT_LE(fds(), before + 1);
  EXPECT_EQ(Result(peer_.Ask(M(15))), 1);
  // Without -i no control ever comes; a system event is logged and answered 0.
  r = peer_.Ask(M(4));
  EXPECT_EQ(Result(r), 0);
  EXPECT_EQ(I16(r, 4), 0);
  m = M(2);
  PutI32(m.data(), 4, 0);
  PutI32(m.data(), 8, 28917);
  PutI16(m.data(), 12, 1);
  PutText(m, 14, 12, zarn_test::kServer);
  PutText(m, 26, 159, "OPC side started");
  EXPECT_EQ(Result(peer_.Ask(m)), 0);
}

TEST_F(FieldLinkTest, MenusInPagesOf200) {
  StartAll();
  // Twenty groups of 21-character names.
  for (int i = 0; i < 20; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "GROUP_%02d_ABCDEFGHIJKL", i);
    ASSERT_GT(MakeRecord(name, 1, "R1", Image(1, i)), 0);
  }
  for (int i = 0; i < 5; ++i) ASSERT_GT(MakeRecord("GROUP_00_ABCDEFGHIJKL", 1, Name("X", i).c_str(), Image(1, i)), 0);
  char* menu = GroupMenu(nullptr, MENU_SELECT_ALL);
  ASSERT_TRUE(menu);
  const std::string whole = menu;
  std::free(menu);
  ASSERT_GT(whole.size(), 400u);
  std::string got;
  for (unsigned offset = 0; offset < whole.size(); offset += 200) {
    Msg m = M(11);
    PutText(m, 4, 12, "");
    PutU16(m.data(), 16, std::uint16_t(offset));
    Msg r = peer_.Ask(m);
    EXPECT_EQ(Result(r), int(whole.size()));
    got += std::string(reinterpret_cast<const char*>(r.data() + 4),
                       strnlen(reinterpret_cast<const char*>(r.data() + 4), 200));
  }
  EXPECT_EQ(got, whole);
  // An offset past the end gives an empty text and still the length.
  Msg m = M(11);
  PutU16(m.data(), 16, 60000);
  Msg r = peer_.Ask(m);
  EXPECT_EQ(Result(r), int(whole.size()));
  EXPECT_EQ(r[4], 0);
  // An unknown server: no menu.
  PutText(m, 4, 12, "NOSUCH");
  PutU16(m.data(), 16, 0);
  r = peer_.Ask(m);
  EXPECT_EQ(Result(r), 0);
  EXPECT_EQ(r[4], 0);

  // Record menu of a group (14) and an item of a menu (12).
  m = M(14);
  PutI16(m.data(), 4, 1);
  PutText(m, 6, 12, zarn_test::kServer);
  PutText(m, 18, 80, "GROUP_00_ABCDEFGHIJKL");
  PutI16(m.data(), 98, MENU_SELECT_ALL);
  r = peer_.Ask(m);
  const std::string records = Text(r, 4);
  EXPECT_EQ(Result(r), int(records.size()));
  EXPECT_EQ(MenuItemCount(records.c_str()), 6);
  struct Item {
    int n;
    const char* menu;
    const char* item;
  } items[] = {{0, "A;B|t;C;", "A"}, {1, "A;B|t;C;", "B"}, {3, "A;B|t;C;", ""}, {-1, "A;", ""}};
  for (const Item& c : items) {
    m = M(12);
    PutI32(m.data(), 4, c.n);
    PutText(m, 8, 200, c.menu);
    r = peer_.Ask(m);
    EXPECT_EQ(Result(r), 0);
    EXPECT_EQ(Text(r, 4), c.item) << c.n;
  }
}

TEST_F(FieldLinkTest, PackedReadsAndWrites) {
  StartAll();
  int flow = MakeRecord("PLANT", 1, "FLOW", Image(1, 12.5, 0));
  std::vector<std::uint8_t> logical = Image(2, 1);
  RecordData(logical.data(), logical.size()).Put<std::int16_t>(LogicalRec::StateBits, 1);
  int pump = MakeRecord("PLANT", 2, "PUMP", logical);
  int note = MakeRecord("PLANT", 3, "NOTE", Image(3, 0));
  ASSERT_GT(flow, 0);
  ASSERT_GT(pump, 0);
  ASSERT_GT(note, 0);
  std::vector<std::uint8_t> now = Image(1, 12.5, 0);
  now.resize(68);
  bridge::PutF64(now.data(), 4, 1700000000.0);
  ASSERT_EQ(WriteByIndex(flow, now), 1);

  for (int type : {60, 62}) {
    const std::size_t elem = type == 60 ? 20 : 18;
    const std::size_t off = type == 60 ? 4 : 2;
    Msg m = M(type);
    PutI16(m.data(), 4, 4);
    const int items[4][2] = {{1, flow}, {2, pump}, {3, note}, {1, 9999}};
    for (int i = 0; i < 4; ++i) {
      PutI16(m.data(), 6 + i * 4, items[i][0]);
      PutI16(m.data(), 8 + i * 4, items[i][1]);
    }
    Msg r = peer_.Ask(m);
    EXPECT_EQ(Result(r), 0);
    const std::uint8_t* e = r.data() + 4;
    EXPECT_EQ(bridge::GetI16(e, 0), 1);
    EXPECT_EQ(bridge::GetF32(e, off + 4), 1700000000.0f);
    EXPECT_EQ(bridge::GetF64(e, off + 8), 12.5);
    EXPECT_EQ(bridge::GetI16(e + elem, 0), 1);
    EXPECT_EQ(e[elem + off + 8], 1);
    EXPECT_EQ(bridge::GetI16(e + 2 * elem, 0), 1);               // text: head only
    EXPECT_EQ(bridge::GetU64(e + 2 * elem, off + 8), 0u);
    EXPECT_NE(bridge::GetI16(e + 3 * elem, 0), 1);               // no such record
    // An index whose record is of another type than asked (the point deleted and its index
    // given to a new record): not read, none of that record's bytes sent as the value.
    m = M(type);
    PutI16(m.data(), 4, 3);
    const int other[3][2] = {{2, flow}, {1, pump}, {4, flow}};
    for (int i = 0; i < 3; ++i) {
      PutI16(m.data(), 6 + i * 4, other[i][0]);
      PutI16(m.data(), 8 + i * 4, other[i][1]);
    }
    r = peer_.Ask(m);
    EXPECT_EQ(Result(r), 0);
    for (int i = 0; i < 3; ++i) {
      const std::uint8_t* x = r.data() + 4 + std::size_t(i) * elem;
      EXPECT_NE(bridge::GetI16(x, 0), 1) << type << " " << i;
      EXPECT_TRUE(std::all_of(x + 2, x + elem, [](std::uint8_t b) { return b == 0; }))
          << type << " " << i;
    }
    // A count of 60 gives 51 elements; the rest of the message stays as it came.
    m = M(type);
    PutI16(m.data(), 4, 60);
    for (int i = 0; i < 60; ++i) {
      PutI16(m.data(), 6 + std::size_t(i) * 4, 1);
      PutI16(m.data(), 8 + std::size_t(i) * 4, flow);
    }
    r = peer_.Ask(m);
    for (int i = 0; i < 51; ++i)
      EXPECT_EQ(bridge::GetF64(r.data() + 4 + std::size_t(i) * elem, off + 8), 12.5) << i;
    EXPECT_TRUE(std::equal(m.begin() + 4 + 51 * long(elem), m.end(), r.begin() + 4 + 51 * long(elem)));
    // Counts of 0 or less leave the message as it came.
    m = M(type);
    PutI16(m.data(), 4, -3);
    PutI16(m.data(), 6, 1);
    r = peer_.Ask(m);
    EXPECT_TRUE(std::equal(m.begin() + 4, m.end(), r.begin() + 4));
  }

  // 61: indexes by group position and name.
  char* groups = GroupMenu(nullptr, 1);
  ASSERT_TRUE(groups);
  int plantPos = -1;
  for (int i = 0; i < MenuItemCount(groups); ++i)
    if (std::string(GetMenuItem(groups, i)) == "PLANT") plantPos = i;
  std::free(groups);
  ASSERT_GE(plantPos, 0);
  Msg m = M(61);
  PutI16(m.data(), 4, 3);
  const struct { int pos, type; const char* name; int index; } look[] = {
      {plantPos, 1, "FLOW", flow}, {plantPos, 2, "PUMP", pump}, {plantPos + 50, 1, "FLOW", 0}};
  for (int i = 0; i < 3; ++i) {
    PutI16(m.data(), 6 + std::size_t(i) * 18, look[i].pos);
    PutI16(m.data(), 8 + std::size_t(i) * 18, look[i].type);
    PutText(m, 10 + std::size_t(i) * 18, 14, look[i].name);
  }
  Msg r = peer_.Ask(m);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(I16(r, 4 + std::size_t(i) * 2), look[i].index) << i;

  // 64: numeric with good quality and a FILETIME, logical, a missing record.
  m = M(64);
  PutI16(m.data(), 4, 3);
  std::uint64_t ft;
  bridge::ZARNtime_to_FILETIME(1700000100.25, &ft);
  auto item = [&](int i, int type, int index, int quality, double value) {
    std::uint8_t* e = m.data() + 6 + std::size_t(i) * 22;
    bridge::PutI16(e, 0, type);
    bridge::PutU16(e, 2, std::uint16_t(index));
    bridge::PutI16(e, 4, quality);
    bridge::PutU64(e, 6, ft);
    if (type == 2)
      e[14] = std::uint8_t(value);
    else
      bridge::PutF64(e, 14, value);
  };
  item(0, 1, flow, 0xC0, 42.0);
  item(1, 2, pump, 0xC0, 0);
  item(2, 1, 9999, 0xC0, 1);
  r = peer_.Ask(m);
  EXPECT_EQ(Result(r), 0);
  const int expect[3][3] = {{0, 1, flow}, {0, 2, pump}, {-1, 1, 9999}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(I16(r, 4 + std::size_t(i) * 6), expect[i][0]) << i;
    EXPECT_EQ(I16(r, 6 + std::size_t(i) * 6), expect[i][1]) << i;
    EXPECT_EQ(GetU16(r.data(), 8 + std::size_t(i) * 6), expect[i][2]) << i;
  }
  std::vector<std::uint8_t> back = Read(flow, 68);
  ASSERT_EQ(back.size(), 68u);
  EXPECT_EQ(bridge::GetF64(back.data(), 12), 42.0);
  EXPECT_NEAR(bridge::GetF64(back.data(), 4), 1700000100.25, 0.002);
  EXPECT_EQ(Read(pump, 68)[12], 0);
  // The millisecond of an OPC time (its 100 ns beyond it passed over) is the record's, though
  // the f64 of the time lies just below most milliseconds.
  for (int ms : {1, 7, 35, 123, 999}) for (std::uint64_t beyond : {0ull, 9999ull}) {
    m = M(64);
    PutI16(m.data(), 4, 1);
    ft = (1700000100ull + 11644473600ull) * 10000000ull + std::uint64_t(ms) * 10000ull + beyond;
    item(0, 1, flow, 0xC0, 43.0);
    r = peer_.Ask(m);
    ASSERT_EQ(I16(r, 4), 0) << ms;
    back = Read(flow, 68);
    ASSERT_EQ(back.size(), 68u);
    EXPECT_EQ(TimeStamp2Sec(bridge::GetF64(back.data(), 4)), 1700000100) << ms;
    EXPECT_EQ(TimeStamp2MSec(bridge::GetF64(back.data(), 4)), ms) << ms;
  }

  // A text element alone in its message: length at 20, text from 28.
  m = M(64);
  PutI16(m.data(), 4, 1);
  item(0, 3, note, 0xC0, 0);
  PutU16(m.data(), 20, 5);
  std::memcpy(m.data() + 28, "hello", 5);
  r = peer_.Ask(m);
  EXPECT_EQ(I16(r, 4), 0);
  std::vector<std::uint8_t> text = Read(note, 600);
  ASSERT_FALSE(text.empty());
  EXPECT_STREQ(reinterpret_cast<const char*>(text.data() + 288), "hello");
  // A text element beside others, or one longer than 300 bytes, is refused.
  PutU16(m.data(), 20, 301);
  r = peer_.Ask(m);
  EXPECT_LT(I16(r, 4), 0);
}

// A write the server stored, whose history no historian took, is answered as stored: the OPC
// side must not send it again (each copy would raise its alarm again).
TEST_F(FieldLinkTest, StoredWritesWithTheirHistoryMissedAnswerStored) {
  StartZarn({"-d", "-E", "-H"});
  StartLink({});
  SetAppToSuper();
  const int flow = MakeRecord("HIST", 1, "FLOW", Image(1, 0, RecordFlag::Historian));
  const int note = MakeRecord("HIST", 3, "NOTE", Image(3, 0, RecordFlag::Historian));
  ASSERT_GT(flow, 0);
  ASSERT_GT(note, 0);
  auto write = [&](int type, int index, double value, const char* text) {
    Msg m = M(64);
    PutI16(m.data(), 4, 1);
    std::uint8_t* e = m.data() + 6;
    bridge::PutI16(e, 0, type);
    bridge::PutU16(e, 2, std::uint16_t(index));
    bridge::PutI16(e, 4, 0xC0);
    if (text) {
      PutU16(m.data(), 20, std::uint16_t(std::strlen(text)));
      std::memcpy(m.data() + 28, text, std::strlen(text));
    } else {
      bridge::PutF64(e, 14, value);
    }
    return I16(peer_.Ask(m), 4);
  };
  EXPECT_EQ(write(1, flow, 7.5, nullptr), 0);
  EXPECT_EQ(bridge::GetF64(Read(flow, 68).data(), 12), 7.5);
  EXPECT_EQ(write(3, note, 0, "kept"), 0);
  std::vector<std::uint8_t> text = Read(note, 600);
  ASSERT_FALSE(text.empty());
  EXPECT_STREQ(reinterpret_cast<const char*>(text.data() + 288), "kept");
}

// Accumulators travel as i32 in packed reads: truncated toward zero, clamped.
TEST_F(FieldLinkTest, AccumulatorValuesAsIntegers) {
  // The test tree gets an accumulator type beside its own.
  const std::string conf = tree_.conf();
  const std::string recTypes = conf.substr(0, conf.rfind('/')) + "/mvr/default/RecTypes.dat";
  ASSERT_TRUE(ts::WriteFile(recTypes, ts::ReadFile(recTypes) + "Accumulator,4,480,14\n"));
  StartAll();
  const double values[] = {1234.9, -7.9, 1e12, -1e12};
  const std::int32_t sent[] = {1234, -7, 2147483647, -2147483647 - 1};
  Msg m = M(60);
  PutI16(m.data(), 4, 4);
  for (int i = 0; i < 4; ++i) {
    std::vector<std::uint8_t> img(480, 0);
    bridge::PutU16(img.data(), 2, 4);
    bridge::PutF64(img.data(), 12, values[i]);
    int idx = MakeRecord("ACCU", 4, Name("A", i).c_str(), img);
    ASSERT_GT(idx, 0) << i;
    PutI16(m.data(), 6 + std::size_t(i) * 4, 4);
    PutI16(m.data(), 8 + std::size_t(i) * 4, idx);
  }
  Msg r = peer_.Ask(m);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(I16(r, 4 + std::size_t(i) * 20), 1) << i;
    EXPECT_EQ(I32(r, 4 + std::size_t(i) * 20 + 12), sent[i]) << i;
    EXPECT_EQ(I32(r, 4 + std::size_t(i) * 20 + 16), 0) << i;
  }
  // And as text by names.
  m = M(55);
  PutText(m, 4, 22, "ACCU");
  PutText(m, 26, 20, "A1");
  PutI16(m.data(), 84, 4);
  EXPECT_EQ(Text(peer_.Ask(m), 46), "-7");
}

TEST_F(FieldLinkTest, PointsExportInPages) {
  StartAll();
  for (int i = 0; i < 5; ++i)
    ASSERT_GT(MakeRecord("FIVE", 1, Name("N", i).c_str(), Image(1, i * 10.0)), 0);
  for (int i = 0; i < 15; ++i)
    ASSERT_GT(MakeRecord(Name("G", i).c_str(), 2, "L", Image(2, 0)), 0);
  char* groups = GroupMenu(nullptr, MENU_SELECT_ALL);
  ASSERT_TRUE(groups);
  const int nGroups = MenuItemCount(groups);
  std::free(groups);

  Msg m = M(17);
  PutI32(m.data(), 4, 1);
  PutI32(m.data(), 8, -2);
  PutText(m, 12, 81, "FIVE");
  Msg r = peer_.Ask(m);
  EXPECT_EQ(Result(r), 0);
  EXPECT_EQ(I32(r, 4), 5);
  EXPECT_EQ(I32(r, 8), -1);

  // Numeric records one a reply: the record's data, then its name.
  int pos = 0;
  std::vector<double> values;
  while (pos >= 0) {
    PutI32(m.data(), 8, pos);
    r = peer_.Ask(m);
    ASSERT_EQ(I32(r, 4), 1);
    values.push_back(GetF64(r.data(), 12 + 12));
    EXPECT_EQ(Text(r, 12 + 472), Name("N", int(values.size() - 1)));
    pos = I32(r, 8);
    ASSERT_LE(values.size(), 5u);
  }
  EXPECT_EQ(values, (std::vector<double>{0, 10, 20, 30, 40}));

  // Groups eight a reply.
  m = M(17);
  PutI32(m.data(), 4, 0);
  pos = 0;
  int seen = 0;
  std::vector<int> pages;
  while (pos >= 0) {
    PutI32(m.data(), 8, pos);
    r = peer_.Ask(m);
    ASSERT_EQ(Result(r), 0);
    pages.push_back(I32(r, 4));
    seen += I32(r, 4);
    pos = I32(r, 8);
    if (pos >= 0) {
      EXPECT_EQ(pos, seen);
    }
    ASSERT_LE(pages.size(), 10u);
  }
  EXPECT_EQ(seen, nGroups);
  for (std::size_t i = 0; i + 1 < pages.size(); ++i) EXPECT_EQ(pages[i], 8);
  // No records of the type: nothing, and -1.
  m = M(17);
  PutI32(m.data(), 4, 2);
  PutText(m, 12, 81, "FIVE");
  r = peer_.Ask(m);
  EXPECT_EQ(Result(r), 0);
  EXPECT_EQ(I32(r, 4), 0);
  EXPECT_EQ(I32(r, 8), -1);
}

// The groups export reads each group by its name: the server's group file saved after it is
// the one saved before (no empty item left in the group by the read); a record written by
// name of a type the group does not hold yet is made, with its item.
TEST_F(FieldLinkTest, GroupsExportLeavesTheGroupFilesAsTheyWere) {
  StartAll();
  ASSERT_GT(MakeRecord("ONE", 1, "N", Image(1, 1.0)), 0);
  const std::string file = tree_.conf() + "/Database/ONE.Group";
  auto saved = [&] {
    unlink(file.c_str());
    EXPECT_EQ(ZarnQuery(14, nullptr, "ONE", 0, nullptr, nullptr, nullptr, 0, 0, nullptr), 1);
    EXPECT_TRUE(ts::WaitUntil([&] { return access(file.c_str(), F_OK) == 0; }, 10000)) << file;
    return ts::ReadFile(file);
  };
  const std::string before = saved();
  ASSERT_FALSE(before.empty());
  Msg m = M(17);
  PutI32(m.data(), 4, 0);
  for (int pos = 0, pages = 0; pos >= 0; ++pages) {
    ASSERT_LT(pages, 10);
    PutI32(m.data(), 8, pos);
    Msg r = peer_.Ask(m);
    ASSERT_EQ(Result(r), 0);
    pos = I32(r, 8);
  }
  const std::string after = saved();
  EXPECT_TRUE(after == before) << "the group file changed: " << before.size() << " bytes, now "
                               << after.size();
  std::vector<std::uint8_t> logical = Image(2, 0);
  std::uint16_t index = 0;
  ASSERT_EQ(ZarnQuery(8, nullptr, "ONE", 2, "L", &index, nullptr, int(logical.size()), 0,
                      logical.data()),
            1);
  EXPECT_EQ(CSGetIndex(nullptr, "ONE", 2, "L"), 0xFFFF0000u + index);
}

TEST_F(FieldLinkTest, HistoryInPagesOf63) {
  StartAll();
  ASSERT_TRUE(ts::WaitForName("MVRHDQ", 10000));
  int idx = MakeRecord("HIST", 1, "FLOW", Image(1, 0, RecordFlag::Historian));
  ASSERT_GT(idx, 0);
  const double t0 = std::floor(double(std::time(nullptr))) - 3600;
  const std::uint32_t f = RecordFlag::Historian | RecordFlag::HistorianOnlyWrite;
  for (int i = 0; i < 100; ++i) {
    std::vector<std::uint8_t> head = Image(1, i * 2.0, f);
    head.resize(68);
    bridge::PutF64(head.data(), 4, t0 + i);
    ASSERT_EQ(WriteByIndex(idx, head), 1);
  }
  Msg m = M(18);
  PutI32(m.data(), 4, 1);
  PutI32(m.data(), 12, std::int32_t(t0));
  PutI32(m.data(), 16, std::int32_t(t0 + 99));
  PutText(m, 24, 81, "HIST");
  PutText(m, 105, 81, "FLOW");
  // The writer stores behind its queue: read again until all 100 are kept.
  Msg r;
  ASSERT_TRUE(ts::WaitUntil([&] {
    PutI32(m.data(), 20, 0);
    r = peer_.Ask(m);
    Msg m2 = m;
    PutI32(m2.data(), 20, 63);
    return I32(r, 4) == 63 && I32(peer_.Ask(m2), 4) == 37;
  }, 10000)) << I32(r, 4);
  EXPECT_EQ(I32(r, 8), 63);
  for (int i = 0; i < 63; ++i) {
    EXPECT_EQ(GetF64(r.data(), 12 + std::size_t(i) * 16), t0 + i);
    EXPECT_EQ(GetF64(r.data(), 20 + std::size_t(i) * 16), i * 2.0);
  }
  PutI32(m.data(), 20, 63);
  r = peer_.Ask(m);
  EXPECT_EQ(I32(r, 4), 37);
  EXPECT_EQ(I32(r, 8), -1);
  EXPECT_EQ(GetF64(r.data(), 12 + 36 * 16 + 8), 99 * 2.0);
  // A second connection has its own store: its pages do not mix with the first.
  Peer other;
  ASSERT_TRUE(other.Connect(port_));
  PutI32(m.data(), 20, 63);
  r = other.Ask(m);
  EXPECT_EQ(I32(r, 4), 0);
  EXPECT_EQ(I32(r, 8), -1);
  // A failed read: -1 and -1, result -1; the first connection's store stays.
  Msg bad = m;
  PutText(bad, 105, 81, "NONE");
  PutI32(bad.data(), 20, 0);
  r = peer_.Ask(bad);
  EXPECT_EQ(Result(r), -1);
  EXPECT_EQ(I32(r, 4), -1);
  EXPECT_EQ(I32(r, 8), -1);
  PutI32(m.data(), 20, 60);
  EXPECT_EQ(I32(peer_.Ask(m), 4), 40);
}

// A multi-state point's history goes out as its states, as a logical point's does.
TEST_F(FieldLinkTest, MultiStateHistoryAsStates) {
  std::string mvr;
  for (const std::string& e : tree_.Env())
    if (e.rfind("MVRPATH=", 0) == 0) mvr = e.substr(8);
  ASSERT_TRUE(ts::WriteFile(mvr + "/default/RecTypes.dat",
                            std::string(zarn_test::kRecTypes) + "MultiState,6,296,6\n"));
  StartAll();
  ASSERT_TRUE(ts::WaitForName("MVRHDQ", 10000));
  std::vector<std::uint8_t> valve(296, 0);
  bridge::PutU16(valve.data(), RecHead::Type, 6);
  bridge::PutI32(valve.data(), RecHead::Flags, std::int32_t(RecordFlag::Historian));
  int idx = MakeRecord("HIST", 6, "VALVE", valve);
  ASSERT_GT(idx, 0);
  const double t0 = std::floor(double(std::time(nullptr))) - 3600;
  const std::uint8_t states[] = {0, 1, 2, 3, 1};
  for (int i = 0; i < 5; ++i) {
    std::vector<std::uint8_t> head(valve.begin(), valve.begin() + 68);
    head[RecHead::State] = states[i];
    bridge::PutI32(head.data(), RecHead::Flags,
                   std::int32_t(RecordFlag::Historian | RecordFlag::HistorianOnlyWrite));
    bridge::PutF64(head.data(), RecHead::TimeStamp, t0 + i);
    ASSERT_EQ(WriteByIndex(idx, head, 0, 6), 1);
  }
  Msg m = M(18);
  PutI32(m.data(), 4, 6);
  PutI32(m.data(), 12, std::int32_t(t0));
  PutI32(m.data(), 16, std::int32_t(t0 + 4));
  PutText(m, 24, 81, "HIST");
  PutText(m, 105, 81, "VALVE");
  Msg r;
  ASSERT_TRUE(ts::WaitUntil([&] { return I32(r = peer_.Ask(m), 4) == 5; }, 10000)) << I32(r, 4);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(GetF64(r.data(), 12 + std::size_t(i) * 16), t0 + i);
    EXPECT_EQ(GetF64(r.data(), 20 + std::size_t(i) * 16), double(states[i])) << i;
  }
}

// The samples of a record written into its day files, as the historian's writer stores them.
struct StoredSample {
  double time;
  double value;
  std::string text;
};
void WriteHistory(const std::string& conf, int index, int type,
                  const std::vector<StoredSample>& samples) {
  const std::string root = conf + "/History";
  ::mkdir(root.c_str(), 0777);
  std::map<std::string, std::string> files;
  for (const StoredSample& s : samples) {
    std::string rec(histfile::StoredSize(std::uint16_t(type)), '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(rec.data());
    PutF64(p, RecHead::TimeStamp - 4, s.time);
    PutF64(p, RecHead::Value - 4, s.value);
    if (type == histfile::kTextType)
      std::memcpy(p + histfile::kStoredHead, s.text.c_str(), s.text.size() + 1);
    files[histfile::DayName(s.time)] += rec;
  }
  for (auto& [day, bytes] : files) {
    ::mkdir((root + "/" + day).c_str(), 0777);
    ASSERT_TRUE(ts::WriteFile(root + "/" + day + "/" +
                                  histfile::FileName(std::uint16_t(index), std::uint16_t(type)),
                              bytes));
  }
}

// n samples 10 s apart from t0, the ones from same to same + 6 all at one time stamp (where
// one export of the historian ends), each with its number as value or text.
std::vector<StoredSample> LongHistory(double t0, int n, int same) {
  std::vector<StoredSample> v;
  for (int i = 0; i < n; ++i) {
    const int at = i >= same && i <= same + 6 ? same : i;
    v.push_back({t0 + 10.0 * at, double(i), "text " + std::to_string(i)});
  }
  return v;
}

// A history read paged as the peer pages it: from position 0 on by the next positions given.
struct HistPages {
  std::vector<StoredSample> got;
  int result = 0, count = 0, next = 0;   // of the last reply
};
HistPages ReadHistoryPages(Peer& peer, int type, const char* record, double from, double to,
                           int maxPages) {
  HistPages h;
  Msg m = M(18);
  PutI32(m.data(), 4, type);
  PutI32(m.data(), 12, std::int32_t(from));
  PutI32(m.data(), 16, std::int32_t(to));
  PutText(m, 24, 81, "HIST");
  PutText(m, 105, 81, record);
  const bool text = type == 3;
  for (int page = 0; page < maxPages; ++page) {
    PutI32(m.data(), 20, h.next);
    Msg r = peer.Ask(m);
    h.result = Result(r);
    h.count = I32(r, 4);
    h.next = I32(r, 8);
    for (int i = 0; i < h.count && i < (text ? 3 : 63); ++i) {
      const std::size_t at = 12 + std::size_t(i) * (text ? 312 : 16);
      StoredSample s{GetF64(r.data(), at), 0, {}};
      if (text)
        s.text = Text(r, at + 8);
      else
        s.value = GetF64(r.data(), at + 8);
      h.got.push_back(s);
    }
    if (h.result != 0 || h.next <= 0) break;
  }
  return h;
}

// A history longer than one export of the historian (1600 samples, 150 texts) comes whole,
// in order and without repeats, also where samples at one time stamp straddle the exports'
// border; -1 comes at the true end only.
TEST_F(FieldLinkTest, LongHistoryComesWhole) {
  StartAll();
  struct Case {
    int type;
    const char* name;
    int n, same;
  } cases[] = {{1, "FLOW", 3500, 1597}, {3, "NOTE", 320, 147}};
  const double t0 = std::floor(double(std::time(nullptr))) - 3 * 86400.0;
  for (const Case& c : cases) {
    const int idx = MakeRecord("HIST", c.type, c.name, Image(c.type, 0, RecordFlag::Historian));
    ASSERT_GT(idx, 0);
    const std::vector<StoredSample> want = LongHistory(t0, c.n, c.same);
    ASSERT_NO_FATAL_FAILURE(WriteHistory(tree_.conf(), idx, c.type, want));
    const int per = c.type == 3 ? 3 : 63;
    HistPages h = ReadHistoryPages(peer_, c.type, c.name, t0, t0 + 10.0 * c.n, c.n / per + 10);
    EXPECT_EQ(h.result, 0) << c.name;
    EXPECT_EQ(h.next, -1) << c.name;
    EXPECT_EQ(h.got.size(), want.size()) << c.name;
    // The first sample that differs, if any: each number once, in order.
    std::size_t i = 0;
    while (i < want.size() && i < h.got.size() && h.got[i].time == want[i].time &&
           (c.type == 3 ? h.got[i].text == want[i].text : h.got[i].value == want[i].value))
      ++i;
    EXPECT_EQ(i, std::min(want.size(), h.got.size())) << c.name;
  }
}

// A historian that says more samples follow but does not move on ends the read as failed, and
// the gateway's log tells it: the history read so far is not passed off as whole.
TEST_F(FieldLinkTest, HistoryReaderThatDoesNotMoveOnEnds) {
  // The first history read is served; every later one answers "more" without a sample.
  ts::SetEnvironment({"DOVREL_TEST_REFUSE_REQUESTS=60:2", "DOVREL_TEST_REFUSE_FROM=2"});
  FieldLinkEnv::StartAll();
  SetAppToSuper();
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  unsetenv("DOVREL_TEST_REFUSE_FROM");
  const double t0 = std::floor(double(std::time(nullptr))) - 3 * 86400.0;
  const int idx = MakeRecord("HIST", 1, "FLOW", Image(1, 0, RecordFlag::Historian));
  ASSERT_GT(idx, 0);
  ASSERT_NO_FATAL_FAILURE(WriteHistory(tree_.conf(), idx, 1, LongHistory(t0, 2000, 1597)));
  // The historian's reader is waiting: the first history read is not answered busy (a busy
  // answer asked again would be the refused second read).
  ASSERT_TRUE(ts::WaitUntil([] {
    char* menu = HistFileMenu(nullptr);
    std::free(menu);
    return menu != nullptr;
  }, 10000));
  HistPages h = ReadHistoryPages(peer_, 1, "FLOW", t0, t0 + 20000, 100);
  EXPECT_EQ(h.result, -1);
  EXPECT_EQ(h.count, -1);
  EXPECT_EQ(h.next, -1);
  EXPECT_EQ(h.got.size(), 1575u);   // the pages before the export's end, then the failure
  // The page that failed asked again: the historian is asked again and the failure stands, never
  // the rest of the store passed off as the history's end.
  Msg again = M(18);
  PutI32(again.data(), 4, 1);
  PutI32(again.data(), 12, std::int32_t(t0));
  PutI32(again.data(), 16, std::int32_t(t0 + 20000));
  PutText(again, 24, 81, "HIST");
  PutText(again, 105, 81, "FLOW");
  PutI32(again.data(), 20, 1575);
  const Msg r = peer_.Ask(again);
  EXPECT_EQ(Result(r), -1);
  EXPECT_EQ(I32(r, 8), -1);
  bool told = false;
  for (const std::string& line : tree_.FaultLines())
    told = told || (line.find("FieldLink") != std::string::npos &&
                    line.find("HIST/FLOW") != std::string::npos &&
                    line.find("does not move on") != std::string::npos);
  EXPECT_TRUE(told);
}

// A history or event reader that fails is an error answer at once, not an interval without
// samples or a day without events passed over.
TEST_F(FieldLinkTest, AFailingReaderIsAnError) {
  const std::time_t now = std::time(nullptr);
  ts::SetEnvironment({"DOVREL_TEST_REFUSE_REQUESTS=60,80"});
  FieldLinkEnv::StartAll();
  SetAppToSuper();
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  ASSERT_GT(MakeRecord("HIST", 1, "FLOW", Image(1, 0, RecordFlag::Historian)), 0);
  Msg m = M(18);
  PutI32(m.data(), 4, 1);
  PutI32(m.data(), 12, std::int32_t(now - 3600));
  PutI32(m.data(), 16, std::int32_t(now));
  PutText(m, 24, 81, "HIST");
  PutText(m, 105, 81, "FLOW");
  Msg r = peer_.Ask(m);
  EXPECT_EQ(Result(r), -1);
  EXPECT_EQ(I32(r, 4), -1);
  EXPECT_EQ(I32(r, 8), -1);
  // Today's events: a refused read is not a day without events so far.
  m = M(20);
  PutI32(m.data(), 4, std::int32_t(now));
  r = peer_.Ask(m);
  EXPECT_EQ(Result(r), 1);
  EXPECT_EQ(I32(r, 4), -1);
  EXPECT_EQ(I32(r, 8), -1);
}

TEST_F(FieldLinkTest, TimeCalls) {
  StartZarn({"-d"});
  StartLink({}, {"TZ=EST5EDT"});
  const std::time_t before = std::time(nullptr);
  Msg r = peer_.Ask(M(19));
  EXPECT_EQ(Result(r), 0);
  EXPECT_GE(I32(r, 4), before);
  EXPECT_LE(I32(r, 4), before + 5);
  r = peer_.Ask(M(120));
  EXPECT_NEAR(I32(r, 4), before, 5);
  r = peer_.Ask(M(123));
  EXPECT_EQ(Result(r), 0);
  EXPECT_EQ(I16(r, 4), 5 * 3600);
  // Local standard time: now minus five hours, with the year since 1900.
  r = peer_.Ask(M(125));
  std::time_t t = std::time(nullptr) - 5 * 3600;
  struct tm tm {};
  gmtime_r(&t, &tm);
  std::string text = Text(r, 4);
  ASSERT_EQ(text.size(), 18u) << text;
  EXPECT_EQ(std::atoi(text.substr(0, 2).c_str()), tm.tm_mon + 1);
  EXPECT_EQ(std::atoi(text.substr(6, 3).c_str()), tm.tm_year);  // 126 in 2026
  EXPECT_EQ(I32(peer_.Ask(M(126)), 4), 0);
}

TEST_F(FieldLinkTest, EnvironmentAllowListAndRawMessages) {
  StartZarn({"-d"});
  StartLink({}, {"KRELPATH=/opt/krel", "SECRET_TOKEN=abc"});
  struct Case {
    const char* name;
    std::string value;
  } cases[] = {{"SRVRNAME", zarn_test::kServer}, {"KRELPATH", "/opt/krel"},
               {"SECRET_TOKEN", ""}, {"PATH", ""}, {"", ""}};
  for (const Case& c : cases) {
    Msg m = M(124);
    PutText(m, 4, 50, c.name);
    Msg r = peer_.Ask(m);
    EXPECT_EQ(Result(r), 0);
    EXPECT_EQ(Text(r, 54), c.value) << c.name;
  }
  // Raw messages are refused without -Q.
  Msg m = M(127);
  PutI32(m.data(), 6, 1);
  PutI16(m.data(), 10, 20);
  PutI16(m.data(), 12, 20);
  PutU16(m.data(), 14, 23);
  Msg r = peer_.Ask(m);
  EXPECT_EQ(Result(r), 0);
  EXPECT_EQ(I16(r, 4), -1);
}

// A raw message with -Q: only to the attached server's connection, only read requests, at most
// 300 bytes each way.
TEST_F(FieldLinkTest, RawMessagesOnlyReadsToTheServer) {
  StartZarn({"-d"});
  StartLink({"-Q"});
  auto raw = [&](int coid, int request, int sendLen, int replyLen) {
    Msg m = M(127);
    PutI32(m.data(), 6, coid);
    PutI16(m.data(), 10, sendLen);
    PutI16(m.data(), 12, replyLen);
    PutU16(m.data(), 14, std::uint16_t(request));
    PutU16(m.data(), 16, 20);  // header size
    return peer_.Ask(m);
  };
  // The bridge's own connection to the server is one of the first ids.
  int coid = 0;
  for (int c = 1; c < 64 && !coid; ++c)
    if (I16(raw(c, 23, 20, 20), 4) >= 0) coid = c;
  ASSERT_GT(coid, 0);
  Msg r = raw(coid, 23, 20, 20);
  EXPECT_EQ(Result(r), 0);
  EXPECT_EQ(I16(r, 14 + 20 + 6), 1);   // the server's status in the reply behind the request
  EXPECT_EQ(r[14 + 20 + 12], 1);       // active
  struct Case {
    int coid, request, sendLen, replyLen;
  } refused[] = {{coid, 8, 20, 20},  {coid, 9, 20, 20},  {coid, 100, 20, 20},
                 {coid, 23, 301, 20}, {coid, 23, 20, 301}, {coid, 23, 4, 20},
                 {coid, 23, 20, -1},  {coid + 100, 23, 20, 20}};
  for (const Case& c : refused)
    EXPECT_EQ(I16(raw(c.coid, c.request, c.sendLen, c.replyLen), 4), -1)
        << c.request << " " << c.sendLen << " " << c.replyLen;
}

TEST_F(FieldLinkTest, FileCallsWithoutBaseAreRefused) {
  StartZarn({"-d"});
  StartLink({});
  Msg m = M(81);
  PutText(m, 6, 100, "/tmp/x");
  PutText(m, 106, 10, "w");
  EXPECT_EQ(I16(peer_.Ask(m), 4), 0);
  // With no file, the fixed answers; the data bytes of a read stay.
  m = M(83);
  PutI16(m.data(), 4, 1);
  PutI16(m.data(), 6, 10);
  std::memcpy(m.data() + 10, "unchanged", 9);
  Msg r = peer_.Ask(m);
  EXPECT_EQ(I16(r, 8), 0);
  EXPECT_EQ(Text(r, 10), "unchanged");
  const struct { int type; std::size_t at; int value; } none[] = {
      {82, 4, 0}, {85, 4, 1}, {86, 4, 1}, {87, 4, 1}, {89, 4, 0}, {94, 4, 1}, {95, 4, 1},
      {99, 4, 1}, {103, 4, 0}, {101, 10, 0}};
  for (const auto& c : none) {
    r = peer_.Ask(M(c.type));
    EXPECT_EQ(Result(r), 0) << c.type;
    EXPECT_EQ(I16(r, c.at), c.value) << c.type;
  }
}

TEST_F(FieldLinkTest, FileSandbox) {
  ts::TempDir files;
  ts::TempDir outside;
  ::mkdir((files / "sub").c_str(), 0755);
  ts::WriteFile(outside / "secret", "secret\n");
  ASSERT_EQ(::symlink((outside / "secret").c_str(), (files / "out").c_str()), 0);
  ts::WriteFile(files / "lines", "first\nsecond\n");
  ASSERT_EQ(::symlink((files / "lines").c_str(), (files / "in").c_str()), 0);
  ASSERT_EQ(::mkfifo((files / "pipe").c_str(), 0644), 0);
  StartZarn({"-d"});
  StartLink({"-F", files.path()});
  auto open = [&](const std::string& name, const char* mode) {
    Msg m = M(81);
    PutText(m, 6, 100, name.c_str());
    PutText(m, 106, 10, mode);
    return I16(peer_.Ask(m), 4);
  };
  struct Case {
    std::string name;
    const char* mode;
    int opened;
  } cases[] = {
      {"lines", "r", 1},           {"sub/new", "w", 1},        {files / "lines", "rb", 1},
      {"in", "r", 1},              {"../x", "w", 0},           {"sub/../lines", "r", 0},
      {outside / "secret", "r", 0}, {"out", "r", 0},           {"missing", "r", 0},
      {"lines", "rw", 0},          {"lines", "x", 0},          {"lines", "r+b", 1},
      {"sub", "r", 0},             {"", "r", 0},
      // Not a regular file: refused without waiting for a writer or a reader.
      {"pipe", "r", 0},            {"pipe", "w", 0},
      // A mode fdopen refuses must not create or empty the file first.
      {"lines", "bw", 0},          {"made", "ba", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(open(c.name, c.mode), c.opened) << c.name << " " << c.mode;
  EXPECT_EQ(ts::ReadFile(outside / "secret"), "secret\n");
  EXPECT_EQ(ts::ReadFile(files / "lines"), "first\nsecond\n");
  EXPECT_NE(::access((files / "made").c_str(), F_OK), 0);

  // Write, position, read back.
  ASSERT_EQ(open("data", "w+"), 1);
  // Another connection has no file of its own open; closing it leaves this one's.
  {
    Peer other;
    ASSERT_TRUE(other.Connect(port_));
    EXPECT_EQ(I16(other.Ask(M(85)), 4), 1);
    EXPECT_EQ(I16(other.Ask(M(82)), 4), 0);
  }
  Msg m = M(84);
  PutI16(m.data(), 4, 2);
  PutI16(m.data(), 6, 5);
  std::memcpy(m.data() + 10, "0123456789", 10);
  EXPECT_EQ(I16(peer_.Ask(m), 8), 5);
  EXPECT_EQ(I32(peer_.Ask(M(103)), 4), 10);
  m = M(101);
  PutI32(m.data(), 4, 2);
  PutI16(m.data(), 8, 0);
  EXPECT_EQ(I16(peer_.Ask(m), 10), 0);
  Msg pos = peer_.Ask(M(91));
  EXPECT_EQ(I16(pos, 4), 0);
  EXPECT_EQ(bridge::GetU64(pos.data(), 6), 2u);
  m = M(83);
  PutI16(m.data(), 4, 1);
  PutI16(m.data(), 6, 3);
  Msg r = peer_.Ask(m);
  EXPECT_EQ(I16(r, 8), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.data() + 10), 3), "234");
  m = M(102);
  std::memcpy(m.data() + 6, pos.data() + 6, 16);
  EXPECT_EQ(I16(peer_.Ask(m), 4), 0);
  EXPECT_EQ(I16(peer_.Ask(M(89)), 4), '2');
  // A bad whence, a read larger than the message.
  m = M(101);
  PutI16(m.data(), 8, 7);
  EXPECT_EQ(I16(peer_.Ask(m), 10), -1);
  m = M(83);
  PutI16(m.data(), 4, 1000);
  PutI16(m.data(), 6, 30000);
  EXPECT_EQ(I16(peer_.Ask(m), 8), 0);  // a 1000-byte item at position 3 of 10 bytes
  EXPECT_EQ(I16(peer_.Ask(M(82)), 4), 0);
  EXPECT_EQ(ts::ReadFile(files / "data"), "0123456789");

  // Lines, and the puts and putc forms.
  ASSERT_EQ(open("lines", "r"), 1);
  m = M(88);
  PutI16(m.data(), 4, 100);
  r = peer_.Ask(m);
  EXPECT_EQ(I16(r, 6), 0);
  EXPECT_EQ(Text(r, 8), "first\n");
  ASSERT_EQ(open("log", "a"), 1);
  m = M(98);
  PutText(m, 6, 100, "ab");
  EXPECT_GE(I16(peer_.Ask(m), 4), 0);
  m = M(96);
  PutText(m, 8, 100, "cd");
  EXPECT_GE(I16(peer_.Ask(m), 6), 0);
  m = M(97);
  PutI16(m.data(), 4, 'e');
  EXPECT_EQ(I16(peer_.Ask(m), 6), 'e');
  // A failed open closes the file that was open.
  EXPECT_EQ(open("../nope", "r"), 0);
  EXPECT_EQ(I16(peer_.Ask(M(85)), 4), 1);
  EXPECT_EQ(ts::ReadFile(files / "log"), "abcde");
}

TEST_F(FieldLinkTest, RefusedPeerAndBindAddress) {
  StartZarn({"-d"});
  port_ = FreePort();
  link_ = ts::Child(ts::BinPath("FieldLink"),
                    {"-p", std::to_string(port_), "-A", "127.0.0.2", "-B", "127.0.0.1", "-t", "20"});
  ASSERT_TRUE(link_.ok());
  ASSERT_TRUE(ts::WaitUntil([&] {
    Peer probe;
    return probe.Connect(port_, "127.0.0.2") && bridge::GetI16(probe.Ask(M(9)).data(), 0) == 9;
  }, 20000));
  // From an address not named: closed at once, nothing answered.
  Peer stranger;
  ASSERT_TRUE(stranger.Connect(port_, "127.0.0.1"));
  EXPECT_TRUE(stranger.ClosedWithin(5000));
  // The named host is served; the listener is on 127.0.0.1 only.
  Peer opc;
  ASSERT_TRUE(opc.Connect(port_, "127.0.0.2"));
  EXPECT_EQ(Result(opc.Ask(M(999))), -999);
  Peer elsewhere;
  EXPECT_FALSE(elsewhere.Connect(port_, nullptr, "127.0.0.3"));
}

TEST_F(FieldLinkTest, PartialMessageIsCutOffByTheTimeOut) {
  StartZarn({"-d"});
  StartLink({"-t", "10"});  // half a second
  // A peer that sends nothing stays connected.
  Peer quiet;
  ASSERT_TRUE(quiet.Connect(port_));
  // A peer that sends half a message is disconnected.
  ASSERT_TRUE(peer_.SendRaw(M(19).data(), 500));
  EXPECT_TRUE(peer_.ClosedWithin(5000));
  EXPECT_FALSE(quiet.ClosedWithin(300));
  EXPECT_EQ(Result(quiet.Ask(M(999))), -999);
}

TEST_F(FieldLinkTest, EventSlicesDayByDay) {
  setenv("TZ", "UTC0", 1);
  tzset();
  StartZarn({"-d"});
  StartLink({}, {"TZ=UTC0"});
  const std::string dir = tree_.conf() + "/Events";
  ::mkdir(dir.c_str(), 0777);
  const std::time_t now = std::time(nullptr);
  const std::time_t today = now - now % 86400;
  auto name = [](std::time_t t) {
    char b[8];
    bridge::get_filename(t, b);
    return std::string(b);
  };
  auto events = [](int n, double first) {
    std::string bytes;
    for (int i = 0; i < n; ++i) {
      AlarmEventRecord r{};
      r.kind = AlarmKind::SystemEvent;
      r.timeStamp = first + i;
      SetAlarmText(r.body.system.description, Name("event ", i).c_str());
      bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return bytes;
  };
  // Four days ago an empty file, three days ago three events, nothing two days ago and
  // yesterday; today's file is the event logger's.
  ts::WriteFile(dir + "/" + name(today - 4 * 86400), "");
  ts::WriteFile(dir + "/" + name(today - 3 * 86400), events(3, double(today - 3 * 86400 + 60)));

  Msg m = M(20);
  PutI32(m.data(), 4, 1);
  Msg r = peer_.Ask(m);
  ASSERT_EQ(Result(r), 0);
  EXPECT_EQ(I32(r, 4), 2);
  EXPECT_EQ(I32(r, 8), 2);
  EXPECT_EQ(I32(r, 12), 0);  // a shorter slice of an older day
  AlarmEventRecord e{};
  std::memcpy(&e, r.data() + 16, sizeof e);
  EXPECT_EQ(e.timeStamp, double(today - 3 * 86400 + 60));
  std::memcpy(&e, r.data() + 16 + 436, sizeof e);
  EXPECT_STREQ(e.body.system.description, "event 1");
  PutI32(m.data(), 8, 2);
  r = peer_.Ask(m);
  EXPECT_EQ(I32(r, 4), 1);
  EXPECT_EQ(I32(r, 8), -1);
  PutI32(m.data(), 8, 3);
  r = peer_.Ask(m);
  EXPECT_EQ(I32(r, 4), 0);
  EXPECT_EQ(I32(r, 8), -1);
  // Two days ago has no file: passed over up to today, the last file, paged two at a time.
  for (std::time_t start : {today - 2 * 86400, today + 10}) {
    m = M(20);
    PutI32(m.data(), 4, std::int32_t(start));
    int pos = 0, pages = 0;
    do {
      PutI32(m.data(), 8, pos);
      r = peer_.Ask(m);
      ASSERT_EQ(Result(r), 0);
      EXPECT_LE(I32(r, 4), 2);
      pos = I32(r, 8);
      ASSERT_LT(++pages, 80);
    } while (pos > 0);
    EXPECT_EQ(pos, -2);
  }
  // A start of 0 with every other byte 0: only the days that have event files are asked of
  // the server, so the answer comes at once and another connection is not kept waiting.
  Peer other;
  ASSERT_TRUE(other.Connect(port_));
  const auto asked = std::chrono::steady_clock::now();
  r = peer_.Ask(M(20));
  const auto took = std::chrono::steady_clock::now() - asked;
  ASSERT_EQ(Result(r), 0);
  EXPECT_EQ(I32(r, 4), 2);
  std::memcpy(&e, r.data() + 16, sizeof e);
  EXPECT_EQ(e.timeStamp, double(today - 3 * 86400 + 60));
  EXPECT_EQ(Result(other.Ask(M(19))), 0);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1000);
  unsetenv("TZ");
  tzset();
}

// A day whose event file cannot be read (a directory under its name) fails the event export,
// told in the log with the day and why: it was passed over as a day without events, and the
// export went on to the next day as if it had them all.
TEST_F(FieldLinkTest, ADayThatCannotBeReadFailsTheEventExport) {
  setenv("TZ", "UTC0", 1);
  tzset();
  StartZarn({"-d"});
  StartLink({}, {"TZ=UTC0"});
  const std::string dir = tree_.conf() + "/Events";
  ::mkdir(dir.c_str(), 0777);
  const std::time_t now = std::time(nullptr);
  const std::time_t today = now - now % 86400;
  char broken[8], next[8];
  bridge::get_filename(today - 2 * 86400, broken);
  bridge::get_filename(today - 86400, next);
  ASSERT_EQ(::mkdir((dir + "/" + broken).c_str(), 0700), 0);
  AlarmEventRecord later{};
  later.kind = AlarmKind::SystemEvent;
  later.timeStamp = double(today - 86400 + 60);
  ASSERT_TRUE(ts::WriteFile(dir + "/" + next, std::string(reinterpret_cast<const char*>(&later), sizeof later)));
  Msg m = M(20);
  PutI32(m.data(), 4, std::int32_t(today - 2 * 86400));
  Msg r = peer_.Ask(m);
  EXPECT_EQ(I32(r, 4), -1);
  EXPECT_EQ(I32(r, 8), -1);
  const std::string log = ts::ReadFile(tree_.conf() + "/System/FaultLog.dat");
  EXPECT_NE(log.find(std::string("Events of day ") + broken + " not read: the day's event file is no file"),
            std::string::npos) << log;
  unsetenv("TZ");
  tzset();
}

TEST_F(FieldLinkTest, UsageAndOptions) {
  ts::TempDir dir;
  ts::Child help(ts::BinPath("FieldLink"), {"-?"}, {"SRVRNAME="});
  EXPECT_EQ(help.Wait(10000), 0);
  // Without SRVRNAME nothing is served.
  ts::Child noName(ts::BinPath("FieldLink"), {"-p", std::to_string(FreePort())});
  unsetenv("SRVRNAME");
  EXPECT_NE(noName.Wait(10000), 0);
  ts::Child bad(ts::BinPath("FieldLink"), {"-p", "notaport"});
  EXPECT_EQ(bad.Wait(10000), 1);
  // An I/O server number beyond 16 bits is refused, not wrapped onto another I/O server's
  // queue (70000 would be 4464).
  for (const char* queue : {"70000", "65537", "-40000"}) {
    ts::Child wide(ts::BinPath("FieldLink"), {"-i", queue, "-p", std::to_string(FreePort())},
                   {"SRVRNAME=NOSUCH"});
    EXPECT_EQ(wide.Wait(10000), 1) << queue;
  }
}

TEST_F(FieldLinkTest, ControlsThroughTheControlManager) {
  StartZarn({"-d"});
  StartLink({"-i", "7", "-C"});
  // Without a control queued nothing comes.
  Msg r = peer_.Ask(M(4));
  EXPECT_EQ(Result(r), 0);
  EXPECT_EQ(I16(r, 4), 0);
  std::vector<std::uint8_t> img = Image(1, 5.0);
  bridge::PutU16(img.data(), 270, 7);  // served by I/O server 7
  bridge::PutI16(img.data(), 264, 1);  // changed through controls
  int valve = MakeRecord("PLANT", 1, "VALVE", img);
  ASSERT_GT(valve, 0);
  Msg m = M(6);
  PutI16(m.data(), 16, 1);
  PutI16(m.data(), 18, valve);
  PutI16(m.data(), 20, 0);
  PutF64(m.data(), 22, 33.5);
  r = peer_.Ask(m);
  EXPECT_EQ(Result(r), 1);
  r = peer_.Ask(M(4));
  ASSERT_EQ(I16(r, 4), 1);
  EXPECT_EQ(I16(r, 0), 4);
  EXPECT_EQ(I16(r, 6), 205);
  EXPECT_EQ(I16(r, 10), 1);
  EXPECT_EQ(I16(r, 12), valve);
  EXPECT_EQ(GetF64(r.data(), 14), 33.5);
  m = M(5);
  m[4] = std::uint8_t(I16(r, 8));
  m[6] = 0;
  EXPECT_EQ(Result(peer_.Ask(m)), 0);
  // The completion took effect: nothing pending, nothing failed.
  EXPECT_EQ(ControlFlags(Read(valve, 68)), 0u);
  // A number that is none is refused and queues nothing.
  m = M(6);
  PutI16(m.data(), 16, 1);
  PutI16(m.data(), 18, valve);
  PutF64(m.data(), 22, std::nan(""));
  EXPECT_EQ(Result(peer_.Ask(m)), 0);
  EXPECT_EQ(I16(peer_.Ask(M(4)), 4), 0);
  // Field-bus statistics.
  m = M(7);
  PutI16(m.data(), 4, 7);
  PutI16(m.data(), 6, 1);
  PutText(m, 8, 81, "BUS1");
  r = peer_.Ask(m);
  EXPECT_EQ(Result(r), 0);
  EXPECT_EQ(I16(r, 4), 1);
  m = M(8);
  PutI16(m.data(), 4, 7);
  PutI16(m.data(), 6, 1);
  PutI32(m.data(), 8, 0);
  EXPECT_EQ(I16(peer_.Ask(m), 4), 1);
  // The peer attaches another queue itself.
  m = M(3);
  PutText(m, 4, 12, zarn_test::kServer);
  PutI16(m.data(), 16, 8);
  PutI32(m.data(), 18, 10);
  EXPECT_EQ(Result(peer_.Ask(m)), 0);
}

// The OPC side names a control in its completion by one byte, while the server counts the
// ids of a queue in 16 bits: the 128th control on, and the 256th on, still complete as the
// control handed out, also when two are out at once and come back in the other order.
TEST_F(FieldLinkTest, EveryControlCompletesByItsIdByte) {
  StartZarn({"-d"});
  StartLink({"-i", "7"});
  const int valve = MakeRecord("PLANT", 1, "VALVE", ControlledValve(7));
  ASSERT_GT(valve, 0);
  Subscribe();
  auto queue = [&](double value) {
    Msg m = M(6);
    PutI16(m.data(), 16, 1);
    PutI16(m.data(), 18, valve);
    PutF64(m.data(), 22, value);
    return Result(peer_.Ask(m));
  };
  auto complete = [&](int idByte) {
    Msg m = M(5);
    m[4] = std::uint8_t(idByte);
    return Result(peer_.Ask(m));
  };
  // A completion naming no control handed out completes none: the control queued is still
  // handed out afterwards.
  ASSERT_EQ(queue(-1), 1);
  EXPECT_EQ(complete(1), 0);
  EXPECT_EQ(ControlFlags(Read(valve, 68)), RecordFlag::ControlPending);
  Msg waiting = peer_.Ask(M(4));
  ASSERT_EQ(I16(waiting, 4), 1);
  EXPECT_EQ(I16(waiting, 8), 1);
  EXPECT_EQ(complete(1), 0);
  for (int round = 0; round < 150; ++round) {
    ASSERT_EQ(queue(round), 1) << round;
    ASSERT_EQ(queue(round + 0.5), 1) << round;
    Msg first = peer_.Ask(M(4)), second = peer_.Ask(M(4));
    ASSERT_EQ(I16(first, 4), 1) << round;
    ASSERT_EQ(I16(second, 4), 1) << round;
    EXPECT_EQ(GetF64(second.data(), 14), round + 0.5);
    EXPECT_EQ(complete(I16(second, 8) & 0xFF), 0);
    EXPECT_EQ(complete(I16(first, 8) & 0xFF), 0);
    ASSERT_EQ(ControlFlags(Read(valve, 68)), 0u) << "round " << round << ", ids "
                                                 << I16(first, 8) << " and " << I16(second, 8);
  }
  EXPECT_TRUE(NewAlarms(valve).empty());
}

// The server restarts under FieldLink: the control queue is gone with it, and so is the
// connection FieldLink had. The next poll for a control attaches the queue again, and the
// controls queued from then on are handed out: also when the OPC side's server check found the
// server again first, over a connection that got the lost one's id.
TEST_F(FieldLinkTest, ControlQueueAttachedAgainAfterServerRestart) {
  StartZarn({"-d"});
  StartLink({"-i", "7"});
  for (bool askedFirst : {false, true}) {
    SCOPED_TRACE(askedFirst ? "after another request" : "polled first");
    server_ = ts::Child();
    StartZarn({"-d"});
    const int valve = MakeRecord("PLANT", 1, "VALVE", ControlledValve(7));
    ASSERT_GT(valve, 0);
    // The OPC side's server check attaches FieldLink to the server again.
    if (askedFirst) {
      ASSERT_TRUE(ts::WaitUntil([&] { return I16(peer_.Ask(M(52)), 4) == 1; }, 20000));
    }
    Msg r = peer_.Ask(M(4));
    EXPECT_EQ(Result(r), 0);
    EXPECT_EQ(I16(r, 4), 0);
    Msg m = M(6);
    PutI16(m.data(), 16, 1);
    PutI16(m.data(), 18, valve);
    PutF64(m.data(), 22, 42.0);
    ASSERT_EQ(Result(peer_.Ask(m)), 1);
    r = peer_.Ask(M(4));
    ASSERT_EQ(I16(r, 4), 1);
    EXPECT_EQ(I16(r, 12), valve);
    EXPECT_EQ(GetF64(r.data(), 14), 42.0);
    m = M(5);
    m[4] = std::uint8_t(I16(r, 8));
    EXPECT_EQ(Result(peer_.Ask(m)), 0);
    EXPECT_EQ(ControlFlags(Read(valve, 68)), 0u);
  }
  // Each loss and each new attach is in the system error log.
  const std::string lost = GetMsg(28301, nullptr), again = GetMsg(28302, nullptr);
  ASSERT_FALSE(lost.empty());
  int losses = 0, attaches = 0;
  for (const std::string& line : tree_.FaultLines()) {
    if (line.find("FieldLink") == std::string::npos) continue;
    losses += line.find(lost) != std::string::npos;
    attaches += line.find(again) != std::string::npos;
  }
  EXPECT_EQ(losses, 2);
  EXPECT_EQ(attaches, 2);
}

}  // namespace
}  // namespace fieldlink_test
