// The live table against the server running the test plant: the records each filter chooses
// under their headings, the value, status and time texts, the colours, and the refresh.
#include <gtest/gtest.h>

#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/RecordHeader.h"
#include "client/codepage.h"
#include "client/RequestType.h"
#include "client/records.h"
#include "client/transport.h"
#include "client/serverlist.h"
#include "client/timestamp.h"
#include "data/DataGrid/datagrid.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

// The update reads to fail (each one counted down), the subscriptions sent, and the records
// looked up by their names.
int gFailUpdateReads = 0;
int gSubscriptions = 0;
int gUnsubscriptions = 0;
int gLookups = 0;
int gMultiReads = 0;
extern "C" int __real__Z6DoSendP15ServerListEntry(ServerListEntry* entry);
extern "C" int __wrap__Z6DoSendP15ServerListEntry(ServerListEntry* entry) {
  int type = GvpMessageBuffer ? GvpMessageBuffer[0] : 0;
  if (type == REQ_UPD_SUBSCRIBE) ++gSubscriptions;
  if (type == REQ_UPD_UNSUBSCRIBE) ++gUnsubscriptions;
  if (type == REQ_READ_RECORD) ++gLookups;
  if (type == REQ_MULTI_READ) ++gMultiReads;
  if (type == REQ_UPD_READ && gFailUpdateReads > 0) {
    --gFailUpdateReads;
    return -1;
  }
  return __real__Z6DoSendP15ServerListEntry(entry);
}

namespace {

namespace ts = dovrel::test;

struct Row {
  std::string name, description, value, status, time, units;
  bool heading;
};

std::vector<Row> Rows() {
  std::vector<Row> out;
  for (int i = 0; i < GnItems; ++i) {
    const DvlListCell* c = GspItemList[i].cells;
    auto t = [&](int k) { return std::string(c[k].text ? c[k].text : ""); };
    out.push_back({t(0), t(1), t(2), t(3), t(4), t(5), c[0].text == nullptr});
  }
  return out;
}

// "heading" or "name" per row, joined by blanks.
std::string Shape() {
  std::string s;
  for (const Row& r : Rows()) s += (s.empty() ? "" : " ") + (r.heading ? "[" + r.description + "]" : r.name);
  return s;
}

UpdmRecNode* Node(const char* name) {
  for (UpdmRecNode* n = GstSumm ? GstSumm->first : nullptr; n; n = n->next)
    if (std::strcmp(n->record, name) == 0) return n;
  return nullptr;
}
const PointRow* RowOf(const char* name) {
  UpdmRecNode* n = Node(name);
  return n ? static_cast<const PointRow*>(n->userData) : nullptr;
}
void SetHead(UpdmRecNode* n, uint32_t flags, uint32_t colour, uint16_t quality = 0) {
  std::memcpy(n->head + RecHead::Flags, &flags, 4);
  std::memcpy(n->head + RecHead::Colour, &colour, 4);
  std::memcpy(n->head + RecHead::QualityWord, &quality, 2);
}

class Table : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new ts::RunDir;  // a messaging space of this test's own
    tree_ = new ts::TempDir;
    server_ = new DemoServer;
    problem_ = server_->Start(DOVREL_SOURCE_DIR, tree_->path(),
                              std::string(DOVREL_SOURCE_DIR) + "/data/DataGrid/tests/plant.txt");
  }
  static void TearDownTestSuite() {
    delete server_;
    delete tree_;
    delete run_;
  }
  void SetUp() override {
    if (!problem_.empty()) GTEST_SKIP() << problem_;
    PtCreateDvlListClass();
    PhDim_t wd{700, 400};
    PtArg_t wa[1];
    PtSetArg(&wa[0], Pt_ARG_DIM, &wd, 0);
    win_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, wa);
    PhDim_t dim{690, 390};
    list_ = PtCreateWidget(PtDvlList, win_, 0, nullptr);
    PtSetResource(list_, Pt_ARG_DIM, &dim, 0);
    std::snprintf(GszServer, sizeof GszServer, "%s", DemoServer::kName);
    std::snprintf(GszGroup, sizeof GszGroup, "BOILER");
    GnFilter = 0;
    DgResetMarkers();
  }
  void TearDown() override {
    if (win_) PtDestroyWidget(win_);
  }
  void Build(int filter) {
    GnFilter = filter;
    NDispList(list_);
  }

  static ts::RunDir* run_;
  static ts::TempDir* tree_;
  static DemoServer* server_;
  static std::string problem_;
  PtWidget_t* win_ = nullptr;
  PtWidget_t* list_ = nullptr;
};
ts::RunDir* Table::run_;
ts::TempDir* Table::tree_;
DemoServer* Table::server_;
std::string Table::problem_;

TEST_F(Table, FiltersChooseRecordsUnderHeadings) {
  Build(0);  // the group's records by type in the server's menu order, types without records skipped
  EXPECT_EQ(Shape(),
            "[Числовая] DEBT FLOW [Логическая] ODD VALVE [Текстовая] MODE NOTE [Счетчик] GAS "
            "[Состояние] STAT");
  Build(1);  // numeric records of every group, each group under its own heading
  EXPECT_EQ(Shape(), "[BOILER] DEBT FLOW [PUMPS] SPEED");
  Build(5);  // multi-state only: none in this plant
  EXPECT_EQ(Shape(), "");

  // Flag filters: alarms disabled (6), overwritten (7), controls inhibited (8), alarm (9). The
  // server lists for a selector the records of the I/O server of that number too (SPEED is
  // served by I/O server 129, PUMP by 134): those are no records of the filter.
  std::uint32_t flow = CSGetIndex(DemoServer::kName, "BOILER", 1, "FLOW") & 0xFFFF;
  std::uint32_t pump = CSGetIndex(DemoServer::kName, "PUMPS", 2, "PUMP") & 0xFFFF;
  ASSERT_NE(flow, 0u);
  ASSERT_EQ(HeaderBits(DemoServer::kName, int(flow), 2, 1), 1);   // alarms disabled
  ASSERT_EQ(HeaderBits(DemoServer::kName, int(pump), 4, 1), 1);   // controls inhibited
  Build(6);
  EXPECT_EQ(Shape(), "[BOILER] FLOW");
  Build(7);
  EXPECT_EQ(Shape(), "");
  // Built again from its empty list, it asks the server no unsubscribe for the record it
  // leaves out.
  gUnsubscriptions = 0;
  Build(7);
  EXPECT_EQ(Shape(), "");
  EXPECT_EQ(gUnsubscriptions, 0);
  Build(8);
  EXPECT_EQ(Shape(), "[PUMPS] PUMP");
  HeaderBits(DemoServer::kName, int(flow), 2, 0);
  HeaderBits(DemoServer::kName, int(pump), 4, 0);
  Build(9);
  EXPECT_EQ(Shape(), "");
}

TEST_F(Table, ValueTextsByType) {
  Build(0);
  struct Case {
    const char* name;
    const char* value;
    const char* units;
  } cases[] = {
      {"FLOW", "1234.50     ", "m3/h"}, {"DEBT", "-1.2e+11    ", "EUR"},
      {"VALVE", "Open", ""},            {"ODD", "????", ""},
      {"NOTE", "************", ""},     {"MODE", "Automatic", ""},
      {"GAS", "152340      ", ""},      {"STAT", "", ""},
  };
  for (const Case& c : cases) {
    const PointRow* r = RowOf(c.name);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_STREQ(r->value, c.value) << c.name;
    EXPECT_STREQ(r->units, c.units) << c.name;
  }
  EXPECT_STREQ(RowOf("FLOW")->description, "Flow");
}

// A text record's value is shown whole: the 303 characters the record holds (it showed 301).
TEST_F(Table, ATextValueIsShownWhole) {
  const uint16_t index = uint16_t(CSGetIndex(DemoServer::kName, "BOILER", 3, "MODE") & 0xFFFF);
  std::vector<uint8_t> rec(592), before(592);
  ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 3, "MODE", nullptr, nullptr, 592, before.data()), 1);
  rec = before;
  const std::string full = std::string(150, 'x') + "№" + std::string(152, 'y');
  std::memset(rec.data() + TextRec::Value, 0, TextRec::ValueSize);
  unc_to_cp866(full.c_str(), reinterpret_cast<char*>(rec.data() + TextRec::Value), TextRec::ValueSize);
  uint16_t at = index;
  ASSERT_EQ(CSQuery(9, DemoServer::kName, nullptr, 3, nullptr, &at, nullptr, 592, rec.data()), 1);
  Build(0);
  const PointRow* r = RowOf("MODE");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(r->value), full);
  at = index;
  ASSERT_EQ(CSQuery(9, DemoServer::kName, nullptr, 3, nullptr, &at, nullptr, 592, before.data()), 1);
}

TEST_F(Table, StatusMarkers) {
  Build(0);
  UpdmRecNode* flow = Node("FLOW");
  UpdmRecNode* valve = Node("VALVE");
  ASSERT_TRUE(flow && valve);
  struct Case {
    UpdmRecNode* node;
    uint32_t flags;
    uint16_t quality;
    const char* status;
  } cases[] = {
      // The markers are the installation's texts.
      {flow, 0x2 | 0x4 | 0x01000000, 0, "НеКвит;ВВ"},
      {flow, 0x2 | 0x08000000 | 0x40000000, 0, "Квит;НН"},  // only the first limit marker
      {flow, 0x4, 0, "НеКв.Норм"},
      {flow, 0x20 | 0x40 | 0x10, 0x2000, "Недост;Ручн;Резерв;АвОткл"},
      {flow, 0x400 | 0x4, 0, "ЗапрУпр;НеКв.Норм"},  // controls inhibited
      {valve, 0x2 | 0x01000000, 0, "Квит"},                 // limit markers: numeric only
      {flow, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SetHead(c.node, c.flags, 0, c.quality);
    const char* status = MakeStatusString(c.node);
    ASSERT_NE(status, nullptr);
    char shown[128];
    ASSERT_GE(cp866_to_unc(status, shown, sizeof shown), 0);
    EXPECT_STREQ(shown, c.status) << std::hex << c.flags;
  }
  EXPECT_EQ(MakeStatusString(nullptr), nullptr);
}

TEST_F(Table, TimeTextsAndColours) {
  Build(0);
  UpdmRecNode* flow = Node("FLOW");
  ASSERT_NE(flow, nullptr);
  // Central European rule: summer time ends on the last Sunday of October at 03:00.
  setenv("TZ", "CET-1CEST-2,M3.5.0/2,M10.5.0/3", 1);
  tzset();
  parse_TZ();
  auto stamp = [&](double t) {
    std::memcpy(flow->head + RecHead::TimeStamp, &t, 8);
    DgMakeTime(flow);
    return std::string(RowOf("FLOW")->time);
  };
  // 2024-06-03 10:00:00.25 UTC is 12:00:00.250 summer time.
  EXPECT_EQ(stamp(1717408800.25), "03.06.2024 12:00:00.250");
  // 2024-10-27 00:30 UTC is 02:30 summer time, in the hour that comes again; 01:30 UTC is
  // 02:30 again, in winter time.
  EXPECT_EQ(stamp(1729989000.5), "27.10.2024* 02:30:00.500");
  EXPECT_EQ(stamp(1729992600.0), "27.10.2024 02:30:00.000");
  // The milliseconds of a stamp the server made, though its f64 lies just below most of them.
  for (int ms : {1, 35, 123, 999}) {
    char want[32];
    std::snprintf(want, sizeof want, "03.06.2024 12:00:00.%03d", ms);
    EXPECT_EQ(stamp(TimeStamp(1717408800, ms)), want);
  }

  struct Colour {
    uint16_t bits;
    int32_t colour;
  } colours[] = {{0, BitColor_00}, {0x40, BitColor_01}, {0x80, BitColor_10}, {0xC0, BitColor_11}};
  const PointRow* row = RowOf("FLOW");
  for (const Colour& c : colours) {
    SetHead(flow, 0, 0, c.bits);
    DgMakeTime(flow);
    EXPECT_EQ(row->cells[4].color, c.colour) << c.bits;
  }
  // A record never written shows no time.
  EXPECT_EQ(stamp(0.0), "");
  // Value cell: unacknowledged records are filled with their colour; black gets white text.
  // Text in the record's colour is made legible on the white list and on its selection bar
  // (4.5:1): pure green and white are darkened, blue stays; a record made without a colour
  // (all bits) is black.
  struct Fill {
    uint32_t flags, colour;
    bool refresh;
    int32_t text, fill;
  } fills[] = {
      {0x4, 0xFF0000, false, 0, 0xFF0000},   {0x4, 0x000000, false, 0xFFFFFF, 0},
      {0, 0x00FF00, false, 0x007300, -1},    {0x20, 0x00FF00, true, 0xFFFFFF, DG_INVALID_FILL},
      {0x24, 0xFFFFFF, true, 0, 0xFFFFFF},   {0x20, 0x00FF00, false, 0x007300, -1},
      {0, 0x0000FF, false, 0x0000FF, -1},    {0, 0xFFFFFF, false, 0x626262, -1},
      {0, 0xFFFFFFFF, false, 0, -1},         {0x4, 0xFFFFFFFF, false, 0xFFFFFF, 0},
      // Invalid in a refresh: white, on a fill white reads on (it was white on the white list,
      // and on a pale alarm colour): the alarm's own fill when white reads on it, else grey.
      {0x24, 0xFFFF00, true, 0xFFFFFF, DG_INVALID_FILL}, {0x24, 0x000080, true, 0xFFFFFF, 0x000080},
  };
  for (const Fill& f : fills) {
    SetHead(flow, f.flags, f.colour);
    DgMakeValue(flow, f.refresh);
    EXPECT_EQ(row->cells[2].color, f.text) << std::hex << f.flags << " " << f.colour;
    EXPECT_EQ(row->cells[2].fill, f.fill) << std::hex << f.flags << " " << f.colour;
  }
  unsetenv("TZ");
  tzset();
  parse_TZ();
}

// A value's colour is legible on the selection bar as on the list (4.5:1 against both): the
// layer's blue bar hid green and blue values.
TEST_F(Table, ValuesAreLegibleOnTheSelectionBar) {
  Build(0);
  UpdmRecNode* flow = Node("FLOW");
  ASSERT_NE(flow, nullptr);
  const long bar = PtGetLong(list_, Pt_ARG_SELECTION_FILL_COLOR);
  auto luminance = [](long rgb) {
    auto linear = [](double c) {
      c /= 255.0;
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(double((rgb >> 16) & 0xFF)) + 0.7152 * linear(double((rgb >> 8) & 0xFF)) +
           0.0722 * linear(double(rgb & 0xFF));
  };
  for (uint32_t colour : {0x00FF00u, 0x0000FFu, 0x00A000u, 0x00FFFFu, 0xFFFF00u, 0xFF0000u}) {
    SetHead(flow, 0, colour);
    DgMakeValue(flow, false);
    const long text = RowOf("FLOW")->cells[2].color;
    for (long back : {0xFFFFFFL, bar})
      EXPECT_GE((luminance(back) + 0.05) / (luminance(text) + 0.05), 4.5)
          << std::hex << colour << " as " << text << " on " << back;
  }
  // A record in unacknowledged alarm, its row selected: the text against what is drawn behind
  // it (white on a black or unset colour's fill was drawn on the pale bar).
  auto contrast = [&](long a, long b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  };
  const PtListColumn_t columns[DG_COLUMNS] = {{0, 79}, {80, 199}, {200, 299}, {300, 419},
                                              {420, 579}, {580, 679}};
  PtSetResource(list_, Pt_ARG_LIST_COLUMN_POS, columns, DG_COLUMNS);
  PtSetResource(list_, Pt_ARG_BORDER_WIDTH, 0, 0);
  PtRealizeWidget(win_);
  int pos = 0;
  for (int i = 0; i < GnItems; ++i)
    if (GspItemList[i].cells == RowOf("FLOW")->cells) pos = i + 1;
  ASSERT_GT(pos, 0);
  PtTestSelect(list_, pos);
  const int h = PtGenListFirstItem(list_)->size.h;
  for (uint32_t colour : {0x000000u, 0xFFFFFFFFu, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0x000080u, 0xA80000u}) {
    SetHead(flow, RecordFlag::AlarmUnacknowledged, colour);
    DgMakeValue(flow, false);
    DvlListUpdatePos(list_, pos - 1);
    PtTestWait(10);
    const long text = RowOf("FLOW")->cells[2].color;
    // Inside the frame that shows a filled cell's selection (two pixels wide).
    const long back = long(PtTestPixel(list_, columns[2].from + 2, pos * h - 3));
    EXPECT_GE(contrast(text, back), 4.5) << std::hex << colour << " as " << text << " on " << back;
  }
}

TEST_F(Table, RefreshRedrawsChangedRowsAndMarksAStoppedServer) {
  Build(0);
  const PointRow* flow = RowOf("FLOW");
  const PointRow* debt = RowOf("DEBT");
  ASSERT_TRUE(flow && debt);
  std::string debtTime = debt->time;
  int index = int(CSGetIndex(DemoServer::kName, "BOILER", 1, "FLOW") & 0xFFFF);
  ASSERT_EQ(WriteRawNumeric(DemoServer::kName, index, 77.25), 1);
  EXPECT_EQ(std::string(flow->value), "1234.50     ");  // not before the next tick
  ASSERT_TRUE(ts::WaitUntil(
      [&] {
        UpdateList(list_);
        return std::string(flow->value) == "77.25       ";
      },
      5000));
  EXPECT_EQ(std::string(debt->time), debtTime);
  EXPECT_EQ(std::string(debt->status), "");

  // A stopped server: every row is marked invalid.
  server_->Halt();
  UpdateList(list_);
  for (const Row& r : Rows())
    if (!r.heading) {
      EXPECT_EQ(r.status.rfind("Недост", 0), 0u) << r.name << ": " << r.status;
      const DvlListCell& value = RowOf(r.name.c_str())->cells[2];
      EXPECT_EQ(value.color, 0xFFFFFF) << r.name;
      EXPECT_GE(DvlContrast(value.color, value.fill < 0 ? 0xFFFFFF : value.fill), 4.5) << r.name;
    }
  // Started again: the values come back with the next reads, once the library looks for the
  // server again (every 30 seconds: its clock is moved on here).
  ASSERT_EQ(server_->Resume(), "");
  static std::uint32_t now = 1000;
  ZarnSetRescanClock([] { return now; });
  EXPECT_TRUE(ts::WaitUntil(
      [&] {
        now += 31;
        UpdateList(list_);
        PtTestWait(100);
        return std::string(flow->status).empty() && std::string(debt->status).empty();
      },
      30000)) << flow->status << "|" << debt->status << "|" << std::hex
                << LeGetU32(Node("FLOW")->head, RecHead::Flags);
  ZarnSetRescanClock(nullptr);
  EXPECT_EQ(std::string(debt->value), "-1.2e+11    ");
}

// Values change at every refresh and no record is added or deleted: once the server's record
// set has stood (two seconds), a refresh shows them without looking any record up by its names;
// it was asked at every change, one request a changed row.
TEST_F(Table, ChangedValuesAreNotLookedUpByNameAtEachRefresh) {
  Build(0);
  const int flow = int(CSGetIndex(DemoServer::kName, "BOILER", 1, "FLOW") & 0xFFFF);
  const int debt = int(CSGetIndex(DemoServer::kName, "BOILER", 1, "DEBT") & 0xFFFF);
  double value = 100;
  // Writes both values, refreshes and checks they are shown; the look-ups the refresh made.
  auto refresh = [&] {
    value += 1;
    EXPECT_EQ(WriteRawNumeric(DemoServer::kName, flow, value), 1);
    EXPECT_EQ(WriteRawNumeric(DemoServer::kName, debt, -value), 1);
    const int before = gLookups;
    UpdateList(list_);
    const int lookups = gLookups - before;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%-12.2f", value);
    EXPECT_STREQ(RowOf("FLOW")->value, shown);
    std::snprintf(shown, sizeof shown, "%-12.2f", -value);
    EXPECT_STREQ(RowOf("DEBT")->value, shown);
    return lookups;
  };
  ASSERT_TRUE(ts::WaitUntil([&] { return refresh() == 0; }, 10000));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(refresh(), 0) << i;
}

// While the server's record set may still change unseen (the first seconds after it was seen,
// or after a record was made or deleted), changed rows are checked by their names: all of a
// refresh together, in one request, not one request a row.
TEST_F(Table, ChangedRowsInDoubtAreCheckedTogether) {
  static std::uint64_t now = 9000000;
  UpdmSetRecordSetClock([] { return now; });  // the record set never stands
  Build(0);
  const char* names[] = {"FLOW", "DEBT"};
  double value = 300;
  for (int round = 0; round < 3; ++round) {
    value += 1;
    for (const char* name : names)
      ASSERT_EQ(WriteRawNumeric(DemoServer::kName,
                                int(CSGetIndex(DemoServer::kName, "BOILER", 1, name) & 0xFFFF),
                                value),
                1);
    const int lookups = gLookups, multi = gMultiReads;
    UpdateList(list_);
    EXPECT_EQ(gLookups - lookups, 0) << round;
    EXPECT_EQ(gMultiReads - multi, 1) << round;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%-12.2f", value);
    for (const char* name : names) EXPECT_STREQ(RowOf(name)->value, shown) << name;
  }
  UpdmSetRecordSetClock(nullptr);
}

// The update read that starts a build fails to send: the record list is built (and subscribed)
// again, and rows whose read failed come out marked invalid, as a refresh marks them.
TEST_F(Table, FailedSendAtTheBuildRebuildsAndMarksTheRows) {
  Build(0);
  int subscriptions = gSubscriptions;
  gFailUpdateReads = 2;
  NCreateList(list_);
  EXPECT_EQ(gFailUpdateReads, 0);
  EXPECT_GT(gSubscriptions, subscriptions);
  ASSERT_GT(GnItems, 0);
  for (const Row& r : Rows())
    if (!r.heading) EXPECT_EQ(r.status.rfind("Недост", 0), 0u) << r.name << ": " << r.status;
  // The next refresh reads every record again: the marks go.
  EXPECT_TRUE(ts::WaitUntil(
      [&] {
        UpdateList(list_);
        return std::string(RowOf("FLOW")->status).empty();
      },
      5000));
}

// A selection without records gives no rows; a group the server does not hold is no such
// selection: its one row says so.
TEST_F(Table, EmptySelectionGivesNoRows) {
  Build(6);
  EXPECT_EQ(GnItems, 0);
  EXPECT_EQ(FindSelectedItem(0), nullptr);
  EXPECT_STREQ(DgTableFailure(), "");
  std::snprintf(GszGroup, sizeof GszGroup, "NOGROUP");
  Build(0);
  ASSERT_EQ(GnItems, 1);
  EXPECT_EQ(FindSelectedItem(0), nullptr);
  const std::string row = GspItemList[0].cells[1].text ? GspItemList[0].cells[1].text : "";
  EXPECT_NE(row.find("группы NOGROUP нет на сервере"), std::string::npos) << row;
  EXPECT_EQ(GspItemList[0].cells[1].color, DG_FAILURE_COLOUR);
}

}  // namespace
