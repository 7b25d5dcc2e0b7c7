// Choosing a database point against the server running the demo plant: the lists of each
// level, the refresh of the selection and the modal chooser answered by an operator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"
#include "toolkit/dial.h"
#include "toolkit/qvdbpoint.h"
#include "toolkit/qvdbsel.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"

namespace {

using dovrel::test::TempDir;
using dovrel::test::WriteFile;

std::string Text(int number) {
  char text[129];
  return Qvmsgtxt(number, text, nullptr, 12);
}
std::string LongText(int number) {
  char text[129];
  return Qvmsgtxt(number, text, nullptr, 0);
}
std::string Utf8(const std::string& cp866) {
  std::vector<char> out(cp866.size() * 3 + 1);
  cp866_to_unc(cp866.c_str(), out.data(), static_cast<int>(out.size()));
  return out.data();
}

// A button's text as shown: UTF-8, without the '&'.
std::string Shown(int number) {
  std::string text = Utf8(LongText(number));
  size_t amp = text.find('&');
  if (amp != std::string::npos) text.erase(amp, 1);
  return text;
}

std::vector<std::string> Items(const char* list) {
  std::vector<std::string> items;
  for (int i = 0, n = dial_item_cnt(list, ';'); i < n; ++i)
    items.push_back(get_dial_item_by_index(list, i, 0));
  return items;
}

bool Has(const std::vector<std::string>& items, const std::string& item) {
  for (const std::string& i : items)
    if (i == item) return true;
  return false;
}

// The level's items for a point.
std::vector<std::string> List(DbSelectInfo& info, int level, const char* pattern = nullptr) {
  char* list = nullptr;
  int count = -1;
  EXPECT_EQ(GetZarnDBList(&info, level, &count, &list, pattern, 0), 1) << PW_err_msg;
  std::vector<std::string> items = Items(list);
  EXPECT_EQ(count, static_cast<int>(items.size()));
  return items;
}

// The records of the large group: long names, in the order the server lists them.
constexpr int kLarge = 620;
std::string LargeName(int i) {
  char name[40];
  snprintf(name, sizeof name, "POINT_OF_A_LARGE_GROUP_%03d", i);
  return name;
}

// The records of the edge group: 528 of 30 characters and a short last one, 16,374 characters
// listed with their separators.
constexpr int kEdge = 529;
std::string EdgeName(int i) {
  if (i == kEdge - 1) return "LAST1";
  char name[40];
  snprintf(name, sizeof name, "EDGE_RECORD_OF_THIRTY_CHAR%04d", i);
  return name;
}

DbSelectInfo Point(const char* server, const char* group, int type, const char* record) {
  DbSelectInfo info{};
  snprintf(info.server, sizeof info.server, "%s", server);
  snprintf(info.group, sizeof info.group, "%s", group);
  snprintf(info.record, sizeof info.record, "%s", record);
  info.type_index = static_cast<int16_t>(type);
  if (type) snprintf(info.type_text, sizeof info.type_text, "%s", LongText(28200 + type).c_str());
  return info;
}

// The operator acts once the chooser's window shows.
struct Operator {
  std::function<void(PtWidget_t*)> act;
  bool done = false;
};
int Act(void* data, unsigned) {
  auto* op = static_cast<Operator*>(data);
  PtWidget_t* w = op->done ? nullptr : ApGetWidgetPtr(nullptr, "DvlDBSelect");
  if (!w || !PtTestIsVisible(w)) return Pt_CONTINUE;
  op->done = true;
  op->act(w);
  return Pt_CONTINUE;
}

// The combo boxes of the chooser's window, in level order.
std::vector<PtWidget_t*> Boxes(PtWidget_t* window) {
  std::vector<PtWidget_t*> boxes;
  for (PtWidget_t* w = PtWidgetFamily(window, nullptr); w; w = PtWidgetFamily(window, w))
    if (PtWidgetClass(w) == PtComboBox) boxes.push_back(w);
  return boxes;
}
// The items of a combo box, as shown (UTF-8).
std::vector<std::string> BoxItems(PtWidget_t* box) {
  intptr_t n = 0;
  auto items = static_cast<const char* const*>(PtGetData(box, Pt_ARG_ITEMS, &n));
  return items ? std::vector<std::string>(items, items + n) : std::vector<std::string>{};
}
// The chooser's status line: its last label.
std::string Status(PtWidget_t* window) {
  PtWidget_t* last = nullptr;
  for (PtWidget_t* w = PtWidgetFamily(window, nullptr); w; w = PtWidgetFamily(window, w))
    if (PtWidgetClass(w) == PtLabel) last = w;
  return last && PtTestText(last) ? PtTestText(last) : "";
}
std::vector<std::string> Buttons(PtWidget_t* window) {
  std::vector<std::string> texts;
  for (PtWidget_t* w = PtWidgetFamily(window, nullptr); w; w = PtWidgetFamily(window, w))
    if (PtWidgetClass(w) == PtButton) texts.push_back(PtTestText(w));
  return texts;
}
// Picks the item of a combo box by its (CP866) text.
void Pick(PtWidget_t* box, const std::string& cp866) {
  int pos = PtListItemPos(box, Utf8(cp866).c_str());
  ASSERT_GT(pos, 0) << cp866;
  PtTestSelect(box, pos);
}

// A default server name longer than a server name can be is refused with its whole name: cut,
// it would name another server.
TEST(QvDbPointServer, ALongDefaultServerNameIsRefused) {
  setenv("SRVRNAME", "DEMO_SERVER_1", 1);
  DbSelectInfo info{};
  PW_err_msg[0] = '\0';
  EXPECT_EQ(GetZarnDBList(&info, DBSEL_LEVEL_GROUP, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_NE(std::string(PW_err_msg).find("DEMO_SERVER_1"), std::string::npos) << PW_err_msg;
  EXPECT_STREQ(info.server, "");
  unsetenv("SRVRNAME");
}

// Apply pressed on a chooser whose record box is empty is refused in words and the chooser
// stays; the operator's Escape then leaves the point as it was (an Apply that ended the
// chooser is left standing, so that its answer shows).
void ApplyIsRefused(PtWidget_t* parent, DbSelectInfo& info, const char* records,
                    std::string* told_at_open = nullptr) {
  const DbSelectInfo before = info;
  bool done = false;
  Operator op{[&](PtWidget_t* window) {
    if (told_at_open) *told_at_open = Status(window);
    PtTestClick(PtTestFind(window, Shown(25200).c_str()));
    EXPECT_EQ(Status(window), Utf8(LongText(25519)));
    if (Status(window) == Utf8(LongText(25519))) PtTestKey(window, Pk_Escape, 0);
    done = true;
  }};
  unsigned timer = PtAppAddTimer(20, 20, Act, &op);
  int result = DvlDBSelectDialog(parent, 0, nullptr, nullptr, nullptr, &info, nullptr, nullptr,
                                 nullptr, records, nullptr);
  PtAppRemoveTimer(timer);
  EXPECT_TRUE(done);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(memcmp(&info, &before, sizeof info), 0);
}

// The server not reached as the chooser first builds its lists: the chooser tells it and
// opens with empty boxes, and Apply is refused, so that a caller never takes a point without
// a record for one chosen. Runs before the demo server starts.
TEST(QvDbPointServer, ListsNotBuiltAreToldAndApplyIsRefused) {
  ASSERT_EQ(PtInit("qvdbpoint_test"), 0);
  setenv("SRVRNAME", "DEMO", 1);
  setenv("SRVRLIST", "DEMO,[1]/net/node1", 1);
  PtWidget_t* parent = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtRealizeWidget(parent);
  DbSelectInfo info{};  // a row with no point yet
  std::string told;
  ApplyIsRefused(parent, info, nullptr, &told);
  EXPECT_NE(told.find("DEMO"), std::string::npos) << told;  // the server not reached
  PtDestroyWidget(parent);
}

class QvDbPointTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(PtInit("qvdbpoint_test"), 0);
    // A messaging run directory of the test's own: tests run side by side, each with its DEMO.
    run_ = new dovrel::test::RunDir;
    server_ = new DemoServer;
    // The demo plant with a group of more records of one type than a list once held (500
    // items, 16384 characters).
    std::string plant = dovrel::test::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/demo/plant.txt");
    plant += "group LARGE\n";
    for (int i = 0; i < kLarge; ++i) plant += "N " + LargeName(i) + " value=1\n";
    // A group whose list fills the first list buffer all but a few characters.
    plant += "group EDGE\n";
    for (int i = 0; i < kEdge; ++i) plant += "N " + EdgeName(i) + " value=1\n";
    WriteFile(root_.path() + "/plant.txt", plant);
    error_ = server_->Start(DOVREL_SOURCE_DIR, root_.path(), root_.path() + "/plant.txt");
    // The data-is items from the installation's Dial directory.
    snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", root_.path().c_str());
    mkdir((root_.path() + "/Dial").c_str(), 0775);
    WriteFile(root_.path() + "/Dial/DataIs.dial",
              dovrel::test::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/demo/install/Dial/DataIs.dial"));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    delete run_;
    run_ = nullptr;
  }
  void SetUp() override {
    if (!error_.empty()) GTEST_SKIP() << error_;
    PhArea_t area{{40, 40}, {400, 300}};
    PtArg_t a[1];
    PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
    parent_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
    PtRealizeWidget(parent_);
  }
  void TearDown() override {
    if (parent_) PtDestroyWidget(parent_);
  }

  int Run(std::function<void(PtWidget_t*)> act, std::function<int()> dialog) {
    Operator op{std::move(act)};
    unsigned timer = PtAppAddTimer(20, 20, Act, &op);
    int result = dialog();
    PtAppRemoveTimer(timer);
    EXPECT_TRUE(op.done);
    return result;
  }

  static TempDir root_;
  static dovrel::test::RunDir* run_;
  static DemoServer* server_;
  static std::string error_;
  PtWidget_t* parent_ = nullptr;
};
TempDir QvDbPointTest::root_;
dovrel::test::RunDir* QvDbPointTest::run_ = nullptr;
DemoServer* QvDbPointTest::server_ = nullptr;
std::string QvDbPointTest::error_;

TEST_F(QvDbPointTest, ListsOfEachLevel) {
  DbSelectInfo info = Point("", "", 0, "");
  EXPECT_TRUE(Has(List(info, DBSEL_LEVEL_SERVER), "DEMO"));
  EXPECT_STREQ(info.server, "DEMO");  // an empty server becomes the default one

  // Another server with the default-server-only flag: the default one, alone.
  info = Point("OTHER", "", 0, "");
  info.flags = DBSEL_DEFAULT_SERVER_ONLY;
  EXPECT_EQ(List(info, DBSEL_LEVEL_SERVER), std::vector<std::string>{"DEMO"});
  EXPECT_STREQ(info.server, "DEMO");

  // Groups: the pseudo-group first unless flag bit 0 leaves it out.
  info = Point("DEMO", "", 0, "");
  std::vector<std::string> groups = List(info, DBSEL_LEVEL_GROUP);
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups[0], Text(25510));
  EXPECT_TRUE(Has(groups, "BOILER"));
  info.flags = DBSEL_NO_PSEUDO_GROUP;
  EXPECT_FALSE(Has(List(info, DBSEL_LEVEL_GROUP), Text(25510)));
  EXPECT_EQ(List(info, DBSEL_LEVEL_GROUP, "-PUMPS,-METERING,-GLOBALS,-LARGE,-EDGE"), std::vector<std::string>{"BOILER"});

  // Record types of BOILER (numeric, logical, text), filtered by signed letters.
  info = Point("DEMO", "BOILER", 0, "");
  std::vector<std::string> all = {LongText(28201), LongText(28202), LongText(28203)};
  EXPECT_EQ(List(info, DBSEL_LEVEL_TYPE), all);
  EXPECT_EQ(List(info, DBSEL_LEVEL_TYPE, "-S"), (std::vector<std::string>{all[0], all[1]}));
  EXPECT_EQ(List(info, DBSEL_LEVEL_TYPE, "+N+A+T"), std::vector<std::string>{all[0]});
  EXPECT_EQ(List(info, DBSEL_LEVEL_TYPE, "-SL"), std::vector<std::string>{all[0]});
  info = Point("DEMO", "BOILER", 1, "");
  EXPECT_TRUE(Has(List(info, DBSEL_LEVEL_RECORD), "TEMP_OUT"));
  EXPECT_TRUE(List(info, DBSEL_LEVEL_FIELD).empty());
  info.data_is_index = 1;  // UTC time of a numeric point: the time items
  EXPECT_EQ(List(info, DBSEL_LEVEL_FIELD),
            (std::vector<std::string>{Text(25512), Text(25513), Text(25514)}));

  // The pseudo-group: type 5 only, its fixed records and fields.
  info = Point("DEMO", Text(25510).c_str(), 0, "");
  EXPECT_EQ(List(info, DBSEL_LEVEL_TYPE), std::vector<std::string>{LongText(28205)});
  info.type_index = 5;
  EXPECT_EQ(List(info, DBSEL_LEVEL_RECORD),
            (std::vector<std::string>{Text(25516), Text(25517), Text(25518)}));
  EXPECT_EQ(List(info, DBSEL_LEVEL_FIELD),
            (std::vector<std::string>{Text(25512), Text(25513), Text(25514)}));
  // An accumulator's periods.
  info = Point("DEMO", "METERING", 4, "GAS_TOTAL");
  std::vector<std::string> periods = List(info, DBSEL_LEVEL_FIELD);
  ASSERT_EQ(periods.size(), 12u);
  EXPECT_EQ(periods[11], Text(28861));

  // A level out of range; a literal list.
  EXPECT_EQ(GetZarnDBList(&info, 5, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(List(info, DBSEL_LEVEL_GROUP, "A;B;C;"), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(QvDbPointTest, ListFromFileWithoutServer) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir.path() + "/groups.dial", "G1;G2;\nG3"));
  DbSelectInfo info = Point("NOWHERE", "", 0, "");
  std::string pattern = "@" + dir.path() + "/groups.dial";
  EXPECT_EQ(List(info, DBSEL_LEVEL_GROUP, pattern.c_str()), (std::vector<std::string>{"G1", "G2", "G3"}));
  EXPECT_STREQ(info.server, "NOWHERE");
}

TEST_F(QvDbPointTest, UnitsOfTheChosenPoint) {
  DbSelectInfo info = Point("DEMO", "BOILER", 1, "TEMP_OUT");
  GetZarnUnitsLabel(&info);
  EXPECT_STREQ(info.units, "degC");
  info = Point("DEMO", "BOILER", 3, "MODE_TEXT");
  strcpy(info.units, "x");
  GetZarnUnitsLabel(&info);
  EXPECT_STREQ(info.units, "");
  info = Point("DEMO", "BOILER", 1, "NO_SUCH");
  strcpy(info.units, "kept");
  GetZarnUnitsLabel(&info);
  EXPECT_STREQ(info.units, "kept");
}

// An accumulator (a record shorter than a numeric one) chosen in the chooser: its units and
// point text are read at its own size.
TEST_F(QvDbPointTest, AnAccumulatorChosenShowsItsUnits) {
  ASSERT_NE(ClientServerAttach(64000, "DEMO"), nullptr);
  const int size = ZarnSizeof(4);
  ASSERT_GT(size, 0);
  ASSERT_LT(size, 472);
  std::vector<uint8_t> image(static_cast<size_t>(size), 0);
  memcpy(image.data() + 288, "m3", 3);
  memcpy(image.data() + 229, "gas meter", 10);
  uint16_t index = 0;
  if (CSGetIndex("DEMO", "BOILER", 4, "GAS_METER") == 0)
    ASSERT_EQ(CSQuery(8, "DEMO", "BOILER", 4, "GAS_METER", &index, nullptr, size, image.data()), 1);
  DbSelectInfo info = Point("DEMO", "BOILER", 1, "TEMP_OUT");
  int result = Run(
      [&](PtWidget_t* window) {
        std::vector<PtWidget_t*> boxes = Boxes(window);
        ASSERT_EQ(boxes.size(), 6u);
        Pick(boxes[2], LongText(28204));
        Pick(boxes[3], "GAS_METER");
        PtTestClick(PtTestFind(window, Shown(25200).c_str()));
      },
      [&] { return DvlDBSelectDialog(parent_, 0, nullptr, nullptr, nullptr, &info, nullptr, nullptr, nullptr, nullptr, nullptr); });
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(info.record, "GAS_METER");
  EXPECT_EQ(info.type_index, 4);
  EXPECT_STREQ(info.units, "m3");
  EXPECT_STREQ(info.point_text, "gas meter");
}

TEST_F(QvDbPointTest, ApplyPicksAPointWithItsUnits) {
  DbSelectInfo info = Point("NOSUCH", "BOILER", 1, "TEMP_IN");
  info.data_is_index = 3;
  int result = Run(
      [&](PtWidget_t* window) {
        std::vector<PtWidget_t*> boxes = Boxes(window);
        ASSERT_EQ(boxes.size(), 6u);
        // 'i' with an unknown server: the first server, the rest cleared.
        EXPECT_STREQ(PtTestText(boxes[0]), "DEMO");
        Pick(boxes[1], "BOILER");
        Pick(boxes[2], LongText(28201));
        Pick(boxes[3], "TEMP_OUT");
        EXPECT_STREQ(PtTestText(boxes[3]), "TEMP_OUT");
        EXPECT_EQ(Buttons(window).size(), 3u);
        PtTestClick(PtTestFind(window, Shown(25200).c_str()));
      },
      [&] { return DvlDBSelectDialog(parent_, 0, nullptr, nullptr, nullptr, &info, nullptr, nullptr, nullptr, nullptr, nullptr); });
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(info.server, "DEMO");
  EXPECT_STREQ(info.group, "BOILER");
  EXPECT_STREQ(info.record, "TEMP_OUT");
  EXPECT_EQ(info.type_index, 1);
  EXPECT_EQ(info.data_is_index, 0);
  EXPECT_STREQ(info.units, "degC");
  EXPECT_EQ(PtWidgetFlags(parent_) & Pt_BLOCKED, 0);
}

// Another point applied whose units cannot be fetched (a record the server does not hold,
// offered by the caller's own list) is given no units, not those of the point before.
TEST_F(QvDbPointTest, ApplyWithoutUnitsKeepsNoneOfThePointBefore) {
  DbSelectInfo info = Point("DEMO", "BOILER", 1, "TEMP_OUT");
  strcpy(info.units, "degC");
  strcpy(info.point_text, "outlet");
  int result = Run(
      [&](PtWidget_t* window) {
        std::vector<PtWidget_t*> boxes = Boxes(window);
        ASSERT_EQ(boxes.size(), 6u);
        Pick(boxes[3], "NO_SUCH");
        PtTestClick(PtTestFind(window, Shown(25200).c_str()));
      },
      [&] {
        return DvlDBSelectDialog(parent_, 0, nullptr, nullptr, nullptr, &info, nullptr, nullptr,
                                 nullptr, "TEMP_OUT;NO_SUCH", nullptr);
      });
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(info.record, "NO_SUCH");
  EXPECT_STREQ(info.units, "");
  EXPECT_STREQ(info.point_text, "");
}

// A point whose server is listed but not answering (its state unknown, the menu marking it) as
// the chooser opens: the server box shows the point's own server by its name, and Apply gives
// that name back, neither the first server of the list nor the name with the menu's mark.
TEST_F(QvDbPointTest, AServerOfUnknownStateStaysThePointsOwn) {
  // The list runs in reverse order of SRVRLIST: GHOST after DEMO, then GHOST first.
  for (const char* servers : {"GHOST,[1]/net/node1,DEMO,[1]/net/node1",
                              "DEMO,[1]/net/node1,GHOST,[1]/net/node1"}) {
    SCOPED_TRACE(servers);
    setenv("SRVRLIST", servers, 1);
    ZarnServerListReset();
    ZarnTransportReset();
    ASSERT_NE(ClientServerAttach(64000, "DEMO"), nullptr);
    DbSelectInfo info = Point("GHOST", "BOILER", 1, "TEMP_OUT");
    std::vector<std::string> listed;
    int result = Run(
        [&](PtWidget_t* window) {
          std::vector<PtWidget_t*> boxes = Boxes(window);
          ASSERT_EQ(boxes.size(), 6u);
          EXPECT_STREQ(PtTestText(boxes[0]), "GHOST");
          listed = BoxItems(boxes[0]);
          PtTestClick(PtTestFind(window, Shown(25200).c_str()));
        },
        [&] { return DvlDBSelectDialog(parent_, 0, nullptr, nullptr, nullptr, &info, nullptr, nullptr, nullptr, nullptr, nullptr); });
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(info.server, "GHOST");
    // The server not answering lists none of them: the point's own stay.
    EXPECT_STREQ(info.group, "BOILER");
    EXPECT_STREQ(info.record, "TEMP_OUT");
    EXPECT_TRUE(Has(listed, "GHOST") && Has(listed, "DEMO")) << testing::PrintToString(listed);
  }
  setenv("SRVRLIST", "DEMO,[1]/net/node1", 1);
  ZarnServerListReset();
  ZarnTransportReset();
  ASSERT_NE(ClientServerAttach(64000, "DEMO"), nullptr);
}

// The default-server switch in a plant of two servers: switched on, the server box holds the
// default server alone; switched off, it lists every server again with the server shown still
// chosen, and the point chosen below it stays. The same for a chooser opened on a point of the
// default server.
TEST_F(QvDbPointTest, TheDefaultServerSwitchedOffListsEveryServerAgain) {
  setenv("SRVRLIST", "GHOST,[1]/net/node1,DEMO,[1]/net/node1", 1);
  ZarnServerListReset();
  ZarnTransportReset();
  ASSERT_NE(ClientServerAttach(64000, "DEMO"), nullptr);
  const std::vector<std::string> both = {"GHOST", "DEMO"}, alone = {"DEMO"};
  struct Case { uint32_t flags; std::vector<int> presses; };
  const Case cases[] = {
      {0, {1, 0}},                          // switched on, then off
      {DBSEL_DEFAULT_SERVER_ONLY, {0}},     // opened on the default server, switched off
  };
  auto sorted = [](std::vector<std::string> v) { std::sort(v.begin(), v.end()); return v; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    DbSelectInfo info = Point("DEMO", "BOILER", 1, "TEMP_OUT");
    info.flags = c.flags;
    int result = Run(
        [&](PtWidget_t* window) {
          std::vector<PtWidget_t*> boxes = Boxes(window);
          ASSERT_EQ(boxes.size(), 6u);
          PtWidget_t* sw = nullptr;
          for (PtWidget_t* w = PtWidgetFamily(window, nullptr); w; w = PtWidgetFamily(window, w))
            if (PtWidgetClass(w) == PtOnOffButton) sw = w;
          EXPECT_NE(sw, nullptr);
          EXPECT_EQ(sorted(BoxItems(boxes[0])), sorted(c.flags ? alone : both));
          for (int state : sw ? c.presses : std::vector<int>{}) {
            SCOPED_TRACE(state);
            PtTestClick(sw);
            EXPECT_EQ(PtTestIsSet(sw), state);
            EXPECT_EQ(sorted(BoxItems(boxes[0])), sorted(state ? alone : both));
            EXPECT_EQ((PtWidgetFlags(boxes[0]) & Pt_BLOCKED) != 0, state != 0);
            EXPECT_STREQ(PtTestText(boxes[0]), "DEMO");
            EXPECT_STREQ(PtTestText(boxes[1]), "BOILER");
            EXPECT_STREQ(PtTestText(boxes[3]), "TEMP_OUT");
          }
          PtTestClick(PtTestFind(window, Shown(25200).c_str()));
        },
        [&] {
          return DvlDBSelectDialog(parent_, DBSEL_DEFAULT_SERVER_SWITCH, nullptr, nullptr, nullptr,
                                   &info, nullptr, nullptr, nullptr, nullptr, nullptr);
        });
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(info.server, "DEMO");
    EXPECT_EQ(info.flags & DBSEL_DEFAULT_SERVER_ONLY, 0u);
    EXPECT_STREQ(info.record, "TEMP_OUT");
  }
  setenv("SRVRLIST", "DEMO,[1]/net/node1", 1);
  ZarnServerListReset();
  ZarnTransportReset();
  ASSERT_NE(ClientServerAttach(64000, "DEMO"), nullptr);
}

// Every record of a large group is listed and can be picked; the chooser opened on a point
// past where a list was once cut shows that point, and one whose record is gone keeps its
// own name: neither is replaced by the group's first record.
TEST_F(QvDbPointTest, EveryRecordOfALargeGroupAndThePointsOwnStay) {
  DbSelectInfo large = Point("DEMO", "LARGE", 1, "");
  std::vector<std::string> records = List(large, DBSEL_LEVEL_RECORD);
  EXPECT_EQ(records.size(), static_cast<size_t>(kLarge));
  const std::string last = LargeName(kLarge - 1), past = LargeName(kLarge - 2);
  struct Case { DbSelectInfo point; std::string pick, shown, applied; };
  const Case cases[] = {
      {Point("DEMO", "LARGE", 1, last.c_str()), "", last, last},       // opened past the cut
      {Point("DEMO", "LARGE", 1, LargeName(0).c_str()), past, past, past},  // picked past it
      {Point("DEMO", "BOILER", 1, "GONE"), "", "GONE", "GONE"},         // gone from the server
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point.record);
    DbSelectInfo info = c.point;
    std::vector<std::string> shown;
    int result = Run(
        [&](PtWidget_t* window) {
          std::vector<PtWidget_t*> boxes = Boxes(window);
          ASSERT_EQ(boxes.size(), 6u);
          if (!c.pick.empty()) Pick(boxes[3], c.pick);
          shown = {PtTestText(boxes[1]), PtTestText(boxes[3])};
          PtTestClick(PtTestFind(window, Shown(25200).c_str()));
        },
        [&] { return DvlDBSelectDialog(parent_, 0, nullptr, nullptr, nullptr, &info, nullptr, nullptr, nullptr, nullptr, nullptr); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(shown, (std::vector<std::string>{c.point.group, c.shown}));
    EXPECT_STREQ(info.group, c.point.group);
    EXPECT_EQ(info.record, c.applied);
  }
}

// The chooser opened on a point whose type text is missing (read from its designation, as
// CurveWatch does) or of another language (a recipe written elsewhere) and applied unchanged:
// the point comes back as it was, its record under its own type, never under the first type.
// A type the chooser does not list carries no record over to another type.
TEST_F(QvDbPointTest, ThePointsOwnTypeStandsByItsIndex) {
  struct Case { const char* designation; const char* type_text; unsigned flags; const char* types;
                const char* applied; int shown_type; };
  const unsigned watch = DBSEL_AT_POSITION | DBSEL_NO_DATA_IS | DBSEL_NO_RESET | DBSEL_DEFAULT_SERVER_SWITCH;
  const unsigned smith = DBSEL_AT_POSITION | DBSEL_DEFAULT_SERVER_SWITCH;
  const Case cases[] = {
      {"DEMO.BOILER.L.BURNER.0.0", "", watch, "-S", "DEMO.BOILER.L.BURNER.0.0", 2},
      {"DEMO.BOILER.L.GONE.0.0", "", watch, "-S", "DEMO.BOILER.L.GONE.0.0", 2},  // gone: kept
      {"DEMO.BOILER.N.TEMP_OUT.0.0", "Numeric", smith, nullptr, "DEMO.BOILER.N.TEMP_OUT.0.0", 1},
      {"DEMO.BOILER.L.BURNER.0.0", "Logical", smith, nullptr, "DEMO.BOILER.L.BURNER.0.0", 2},
      {"DEMO.BOILER.R.BURNER.0.0", "", watch, "-S", nullptr, 1},  // not listed: not under N
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.designation) + " " + c.type_text);
    DbSelectInfo info{};
    ASSERT_EQ(init_db_select_info_from_dbrec_string(c.designation, &info, '.'), 6);
    snprintf(info.type_text, sizeof info.type_text, "%s", c.type_text);
    std::vector<std::string> shown;
    int result = Run(
        [&](PtWidget_t* window) {
          std::vector<PtWidget_t*> boxes = Boxes(window);
          ASSERT_GE(boxes.size(), 4u);
          shown = {PtTestText(boxes[1]), PtTestText(boxes[2]), PtTestText(boxes[3])};
          PtTestClick(PtTestFind(window, Shown(25200).c_str()));
        },
        [&] {
          return DvlDBSelectDialog(parent_, c.flags, nullptr, nullptr, nullptr, &info, nullptr,
                                   nullptr, c.types, nullptr, nullptr);
        });
    EXPECT_EQ(result, 1);
    char text[DBREC_STRING_SIZE];
    make_dbrec_string_from_db_select_info(text, &info, '.', 1);
    EXPECT_EQ(info.type_index, c.shown_type);
    EXPECT_STREQ(info.type_text, LongText(28200 + c.shown_type).c_str());
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1], Utf8(LongText(28200 + c.shown_type)));
    if (c.applied) {
      EXPECT_STREQ(text, c.applied);
      EXPECT_EQ(shown[2], info.record);
    } else {
      EXPECT_STRNE(info.record, "BURNER");
    }
  }
}

// A group listed through a filter that leaves every record in, its list filling the list
// buffer all but a few characters: every record is listed and the last can be picked.
TEST_F(QvDbPointTest, AFilteredListKeepsTheGroupsLastRecords) {
  DbSelectInfo info = Point("DEMO", "EDGE", 1, EdgeName(0).c_str());
  std::vector<std::string> listed;
  int result = Run(
      [&](PtWidget_t* window) {
        std::vector<PtWidget_t*> boxes = Boxes(window);
        ASSERT_EQ(boxes.size(), 6u);
        listed = BoxItems(boxes[3]);
        Pick(boxes[3], EdgeName(kEdge - 1));
        PtTestClick(PtTestFind(window, Shown(25200).c_str()));
      },
      [&] {
        return DvlDBSelectDialog(parent_, 0, nullptr, nullptr, nullptr, &info, nullptr, nullptr,
                                 nullptr, "-ZZZZ", nullptr);
      });
  EXPECT_EQ(result, 1);
  ASSERT_EQ(listed.size(), static_cast<size_t>(kEdge));
  EXPECT_EQ(listed.back(), EdgeName(kEdge - 1));
  EXPECT_EQ(info.record, EdgeName(kEdge - 1));
}

// The status line tells the state that stands: a refused Apply gives way once a record is
// chosen.
TEST_F(QvDbPointTest, TheStatusLineTellsTheStateThatStands) {
  // No numeric record passes the caller's list: Apply refused; the logical type has one.
  DbSelectInfo info = Point("DEMO", "BOILER", 1, "");
  std::vector<std::string> told;
  int result = Run(
      [&](PtWidget_t* window) {
        std::vector<PtWidget_t*> boxes = Boxes(window);
        ASSERT_EQ(boxes.size(), 6u);
        PtTestClick(PtTestFind(window, Shown(25200).c_str()));
        told.push_back(Status(window));
        Pick(boxes[2], LongText(28202));
        told.push_back(Status(window));
        PtTestClick(PtTestFind(window, Shown(25200).c_str()));
        if (!Status(window).empty()) PtTestKey(window, Pk_Escape, 0);  // refused again
      },
      [&] {
        return DvlDBSelectDialog(parent_, 0, nullptr, nullptr, nullptr, &info, nullptr, nullptr,
                                 nullptr, "+BURNER", nullptr);
      });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(told, (std::vector<std::string>{Utf8(LongText(25519)), ""}));
  EXPECT_STREQ(info.record, "BURNER");
}

// A type of which no record passes the caller's record list: no record, Apply refused.
TEST_F(QvDbPointTest, ApplyWithoutARecordIsRefused) {
  DbSelectInfo info = Point("DEMO", "BOILER", 1, "");
  ApplyIsRefused(parent_, info, "+NO_SUCH_RECORD");
}

TEST_F(QvDbPointTest, PseudoGroupGivesTheTimePoints) {
  DbSelectInfo info = Point("DEMO", "BOILER", 1, "TEMP_OUT");
  int result = Run(
      [&](PtWidget_t* window) {
        std::vector<PtWidget_t*> boxes = Boxes(window);
        ASSERT_EQ(boxes.size(), 6u);
        Pick(boxes[1], Text(25510));
        // Only the status type, its fixed records and time items; data-is becomes the time.
        EXPECT_EQ(PtTestText(boxes[2]), Utf8(LongText(28205)));
        EXPECT_EQ(PtTestText(boxes[3]), Utf8(Text(25516)));
        Pick(boxes[4], Text(25514));
        EXPECT_EQ(PtGetLong(boxes[5], Pt_ARG_CBOX_SEL_ITEM), 2);
        PtTestClick(PtTestFind(window, Shown(25200).c_str()));
      },
      [&] { return DvlDBSelectDialog(parent_, 0, nullptr, nullptr, nullptr, &info, nullptr, nullptr, nullptr, nullptr, nullptr); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(info.type_index, 5);
  EXPECT_EQ(info.field_index, 2);
  EXPECT_EQ(info.data_is_index, 1);
  EXPECT_STREQ(info.record, Text(25516).c_str());
  EXPECT_STREQ(info.units, "");  // not a numeric point
}

TEST_F(QvDbPointTest, EscapeAndResetAndTwoButtons) {
  DbSelectInfo info = Point("DEMO", "BOILER", 1, "TEMP_OUT");
  DbSelectInfo before = info;
  PhPoint_t pos{30, 20};
  int result = Run(
      [&](PtWidget_t* window) {
        EXPECT_EQ(Boxes(window).size(), 5u);  // no data-is box
        EXPECT_EQ(Buttons(window).size(), 2u);
        PhPoint_t at{}, parent_at{};
        PtWidgetOffset(window, &at);
        PtWidgetOffset(parent_, &parent_at);
        // At the position given within the parent (the frame's few pixels aside).
        EXPECT_NEAR(at.x - parent_at.x, 30, 4);
        EXPECT_NEAR(at.y - parent_at.y, 20, 4);
        PtTestKey(window, Pk_Escape, 0);
      },
      [&] { return DvlDBSelectDialog(parent_, 0x1A, &pos, nullptr, nullptr, &info, nullptr, nullptr, nullptr, nullptr, nullptr); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(memcmp(&info, &before, sizeof info), 0);

  // Reset by its accelerator letter, on a parent blocked before: it stays blocked.
  info.flags = 0x10000;
  strcpy(info.point_text, "tag");
  PtSetResource(parent_, Pt_ARG_FLAGS, Pt_TRUE, Pt_BLOCKED);
  result = Run(
      [&](PtWidget_t* window) {
        std::string shown = Shown(25203);
        ASSERT_TRUE(PtTestFind(window, shown.c_str()));
        // The letter after '&', typed in lower case (ASCII or Cyrillic).
        std::string text = Utf8(LongText(25203));
        std::string letter = text.substr(text.find('&') + 1, 2);
        PtTestType(window, letter == "\xD0\xA1" ? "\xD1\x81" : letter.c_str());
      },
      [&] { return DvlDBSelectDialog(parent_, 0, nullptr, nullptr, nullptr, &info, nullptr, nullptr, nullptr, nullptr, nullptr); });
  EXPECT_EQ(result, -2);
  EXPECT_STREQ(info.server, "");
  EXPECT_STREQ(info.record, "");
  EXPECT_EQ(info.type_index, 0);
  EXPECT_EQ(info.flags, 0x10000u);
  EXPECT_STREQ(info.point_text, "tag");
  EXPECT_NE(PtWidgetFlags(parent_) & Pt_BLOCKED, 0);
}

}  // namespace
