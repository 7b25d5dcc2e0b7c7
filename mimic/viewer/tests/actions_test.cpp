// Action links and the object context menu: the argument builders, run commands, opening
// mimics with access checked, embedded trends, alarm acknowledgement, the mimic menu, and the
// context menu's member choice and tools. Programs started are caught with their arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/RecordHeader.h"
#include "client/access.h"
#include "client/paths.h"
#include "client/updm.h"
#include "client/records.h"
#include "client/RequestType.h"
#include "mimic/objects/dynvalues.h"
#include "mimic/viewer/panelview.h"
#include "mimic/viewer/pvactions.h"
#include "mimic/viewer/tests/pv_fixture.h"
#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"
#include "demo/testing/other_server.h"
#include "platform/testsupport/smallscreen.h"
#include "platform/testsupport/xdisplay.h"

namespace {

namespace ts = dovrel::test;
using pvtest::Mimic;
using pvtest::Viewer;

std::vector<std::string> gStarted;  // "path arg arg ..." of every program started
std::vector<std::string> gOwners;   // the owner window each was started with ("" none)
std::vector<std::string> gCommands;  // shell lines run

bool gSpawnFails = false;  // the programs asked for cannot be started
int CatchSpawn(int, const char* path, char* const argv[]) {
  std::string line = path;
  for (int i = 1; argv[i]; ++i) line += std::string(" ") + argv[i];
  gStarted.push_back(line);
  const char* owner = getenv("DOVREL_OWNER_WINDOW");
  gOwners.push_back(owner ? owner : "");
  return gSpawnFails ? -1 : pvtest::kNoSuchPid;
}
int CatchSystem(const char* line) {
  gCommands.push_back(line);
  return 0;
}

std::vector<std::string> Args(const char* options) {
  std::vector<std::string> args;
  args_from_LinkOptions(0, &args, options, 19);
  return args;
}

TEST(PanelViewOptionWords, PatternsOfTheViewerAndTheLink) {
  std::snprintf(SrvrReplacementStr, sizeof SrvrReplacementStr, "PLANT2");
  GrpReplacementStr[0] = RecReplacementStr[0] = '\0';
  EXPECT_EQ(Args("-D -G"), (std::vector<std::string>{"-D", "PLANT2"}));
  EXPECT_EQ(Args("x -G GRP1 -D"), (std::vector<std::string>{"-G", "GRP1", "-D", "PLANT2"}));
  EXPECT_EQ(Args("-R -x 5"), (std::vector<std::string>{"-x", "5"}));
  // Words beyond the array are dropped.
  std::vector<std::string> args;
  EXPECT_EQ(args_from_LinkOptions(17, &args, "-a 1 -b 2", 19), 19);
  EXPECT_EQ(args, (std::vector<std::string>{"-a", "1"}));

  EXPECT_EQ(replargs_from_options("-x 1 -D S -G -R R1 -q"), "-D S -G -R R1");
  EXPECT_EQ(replargs_from_options("-x 1"), "");

  update_global_replacement_strings("a-D X -G G2 -D SRV");
  EXPECT_STREQ(SrvrReplacementStr, "SRV");
  EXPECT_STREQ(GrpReplacementStr, "G2");
  update_global_replacement_strings("-G G3 -R");
  EXPECT_STREQ(GrpReplacementStr, "G3");
  EXPECT_STREQ(RecReplacementStr, "");
  std::snprintf(RecReplacementStr, sizeof RecReplacementStr, "old");
  update_global_replacement_strings("-R -G G4");
  EXPECT_STREQ(RecReplacementStr, "");
  // A pattern glued to its option, as the command line takes it.
  update_global_replacement_strings("-x 5 -DPLANT2 -GG5 -RR5");
  EXPECT_STREQ(SrvrReplacementStr, "PLANT2");
  EXPECT_STREQ(GrpReplacementStr, "G5");
  EXPECT_STREQ(RecReplacementStr, "R5");
  EXPECT_EQ(replargs_from_options("-x 1 -DS2 -G G6 -q"), "-DS2 -G G6");
  SrvrReplacementStr[0] = GrpReplacementStr[0] = RecReplacementStr[0] = '\0';
}

class PanelViewActions : public Viewer {
 protected:
  void SetUp() override {
    Viewer::SetUp();
    gStarted.clear();
    gOwners.clear();
    gCommands.clear();
    gSpawnFails = false;
    PvSpawnProc = CatchSpawn;
    PvSystemProc = CatchSystem;
    // The dialog lists are found from the working directory as ../Dial/PanelSmith/<name>.
    const std::string mvr = tree_.path() + "/mvr";
    mkdir((mvr + "/work").c_str(), 0777);
    ASSERT_EQ(symlink(DOVREL_SOURCE_DIR "/demo/install/Dial", (mvr + "/Dial").c_str()), 0);
    ASSERT_EQ(getcwd(cwd_, sizeof cwd_) != nullptr, true);
    ASSERT_EQ(chdir((mvr + "/work").c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(cwd_), 0);
    Viewer::TearDown();
  }
  // An action link's record: data from byte 20.
  static DynRec* Action(int32_t type) {
    DynRec* rec = AllocDynRec();
    rec->h.type = type;
    rec->h.length = kDynRecMaxData;
    return rec;
  }
  static void Put(DynRec* rec, int offset, const char* text) {
    std::memcpy(rec->data + offset - kDynRecHeaderSize, text, std::strlen(text) + 1);
  }
  // Clicks at the middle of the object.
  static void Click(Gob* gob) {
    const int x = (gob->extent.ul.x + gob->extent.lr.x) / 2, y = (gob->extent.ul.y + gob->extent.lr.y) / 2;
    PtTestClickAt(GstPV.window, x, y, Ph_BUTTON_SELECT, 1);
  }
  static void MenuClick(Gob* gob) {
    const int x = (gob->extent.ul.x + gob->extent.lr.x) / 2, y = (gob->extent.ul.y + gob->extent.lr.y) / 2;
    PtTestClickAt(GstPV.window, x, y, Ph_BUTTON_MENU, 1);
  }
  std::string Run() { return std::string(RunPath()); }
  char cwd_[4096];
};

// Items chosen one after another as the menus come up; the titles of the menus seen.
std::vector<std::string> gPicks;
std::vector<std::string> gTitles;
int PickItems(void*, unsigned) {
  // Its clicks process events, this timer's next tick too: not again inside itself.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  if (gPicks.empty()) return Pt_CONTINUE;
  PtWidget_t* item = PtTestFind(nullptr, gPicks.front().c_str());
  if (item == nullptr || !PtTestIsVisible(item)) return Pt_CONTINUE;
  gTitles.push_back(PtGetString(PtWidgetParent(item), Pt_ARG_MENU_TITLE));
  gPicks.erase(gPicks.begin());
  PtTestClick(item);
  return Pt_CONTINUE;
}

TEST_F(PanelViewActions, RunCommandsOpenMimicsAndTrends) {
  {
    Mimic second(200, 100, 0x000000);
    second.Save("Second");
    Mimic high(200, 100, 0x000000);
    high.Save("High", 100);
  }
  Mimic m(400, 300, 0xFFFFFF);
  struct Button {
    int32_t type;
    std::vector<std::pair<int, const char*>> texts;
    std::vector<std::pair<int, uint8_t>> bytes;
  } buttons[] = {
      {202, {{20, "tools/report.sh"}, {101, "-a 1"}}, {}},
      {202, {{20, "/usr/bin/printf"}, {101, "x"}}, {{222, 1}}},
      {201, {{20, "Second"}, {102, "-x 5 -D"}}, {}},
      {201, {{20, "High"}}, {{101, 1}}},
      {201, {{20, "Second"}, {102, "-R *_B"}}, {{101, 1}}},
  };
  int x = 10;
  for (const Button& b : buttons) {
    Gob* rect = m.Rect(x, 10, x + 40, 40, 0xC0C0C0);
    x += 60;
    DynRec* rec = Action(b.type);
    for (auto [offset, text] : b.texts) Put(rec, offset, text);
    for (auto [offset, byte] : b.bytes) rec->data[offset - kDynRecHeaderSize] = byte;
    m.Attach(rect, rec);
  }
  m.Save("Actions");
  // The operator's level is 16: "High" is above it.
  ASSERT_EQ(pvtest::LogInAs("oper", 16), 16);
  std::snprintf(SrvrReplacementStr, sizeof SrvrReplacementStr, "%s", "PLANT2");
  ASSERT_EQ(Start({"-f", "Actions", "-D", "PLANT2"}), -1000);
  PvQueryVisibleProc = [](unsigned, unsigned long, int, PhRect_t* rect) {
    *rect = PhRect_t{{0, 0}, {1023, 767}};
    return 0;
  };

  Click(FindGobId(1, &GstPV.drawing));
  Click(FindGobId(2, &GstPV.drawing));
  ASSERT_EQ(gCommands.size(), 2u);
  EXPECT_EQ(gCommands[0], Run() + "/tools/report.sh -a 1 &");
  EXPECT_EQ(gCommands[1], "/usr/bin/printf x");

  // Another window for "Second", with the viewer's server pattern and the display number.
  Click(FindGobId(3, &GstPV.drawing));
  ASSERT_EQ(gStarted.size(), 1u);
  EXPECT_EQ(gStarted[0], Run() + "/PanelView -f Second -x 5 -D PLANT2 -l 0");

  // Above the user's level: refused, the shown mimic stays.
  Click(FindGobId(4, &GstPV.drawing));
  ASSERT_EQ(pvtest::gBoxes.size(), 1u);
  EXPECT_EQ(pvtest::gBoxes[0], "PanelView|User access not valid");
  EXPECT_STREQ(GstPV.name, "Actions");
  EXPECT_STREQ(GstPV.mimic.name, "Actions");

  // In this window, with the link's record pattern.
  Click(FindGobId(5, &GstPV.drawing));
  EXPECT_STREQ(GstPV.name, "Second");
  EXPECT_STREQ(GstPV.mimic.name, "Second");
  EXPECT_STREQ(RecReplacementStr, "*_B");
  EXPECT_EQ(MimicBackgroundColor, 0x000000);

  // Embedded trends: the region, the drawing's id (the trend scrolls with the mimic), the
  // period; no 17th.
  gStarted.clear();
  EXPECT_EQ(StartTrend("Boiler.trd", 0, 11, 12, 100, 200, "-q -D S2"), pvtest::kNoSuchPid);
  ASSERT_EQ(gStarted.size(), 1u);
  EXPECT_EQ(gStarted[0], Run() + "/CurveWatch -f Boiler.trd -X 11 -Y 12 -H 100 -W 200 -A " +
                             std::to_string(PtWindowNativeId(GstPV.canvas)) + " -U 1000 -D S2");
  EXPECT_EQ(GnETCount, 1);
  GnETCount = 16;
  EXPECT_EQ(StartTrend("Boiler.trd", 0, 11, 12, 100, 200, nullptr), 0);
  EXPECT_EQ(gStarted.size(), 1u);
  GnETCount = 0;
  std::memset(GnETPid, 0, sizeof GnETPid);
  int level = 0;
  LogoutAM(&level, 0, nullptr);
}

// A link whose server pattern is longer than its field (36 characters; the link's options
// hold no group or record pattern beyond 240) opens nothing in this window: cut, it would name
// another server. Said in a box and in the system error log; the shown mimic and its patterns
// stay.
TEST_F(PanelViewActions, ALinkPatternLongerThanItsFieldOpensNothing) {
  {
    Mimic second(200, 100, 0x000000);
    second.Save("Second");
  }
  const std::string server36 = "BOILER_PLANT," + std::string(23, 'S');
  const std::string options[] = {"-D " + server36 + "2", "-x 5 -G G2 -D " + server36 + "2",
                                 "-x 5 -D" + server36 + "2"};
  Mimic m(400, 300, 0xFFFFFF);
  int x = 10;
  for (const std::string& o : options) {
    Gob* rect = m.Rect(x, 10, x + 40, 40, 0xC0C0C0);
    x += 60;
    DynRec* rec = Action(201);
    Put(rec, 20, "Second");
    Put(rec, 102, o.c_str());
    rec->data[101 - kDynRecHeaderSize] = 1;
    m.Attach(rect, rec);
  }
  m.Save("Actions");
  ASSERT_EQ(Start({"-f", "Actions", "-D", "PLANT2"}), -1000);
  for (int id = 1; id <= 3; ++id) {
    SCOPED_TRACE(id);
    pvtest::gBoxes.clear();
    Click(FindGobId(id, &GstPV.drawing));
    ASSERT_EQ(pvtest::gBoxes.size(), 1u);
    EXPECT_NE(pvtest::gBoxes[0].find("PanelView|Имя " + server36 + "2 длиннее 36"), std::string::npos)
        << pvtest::gBoxes[0];
    EXPECT_STREQ(GstPV.name, "Actions");
    EXPECT_STREQ(SrvrReplacementStr, "PLANT2");
    EXPECT_STREQ(GrpReplacementStr, "");
    EXPECT_TRUE(gStarted.empty());
  }
  const std::string log = ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat");
  EXPECT_NE(log.find(server36 + "2"), std::string::npos);
}

TEST_F(PanelViewActions, AcknowledgementAndTheMimicMenu) {
  {
    Mimic second(200, 100, 0x000000);
    second.Save("Second");
  }
  Mimic m(400, 300, 0xFFFFFF);
  Gob* lamp = m.Rect(10, 10, 50, 50, 0xFF0000);
  DynRec* flame = m.Link("BOILER", 2, "FLAME_FAIL");
  m.Entry(flame, pvtest::kColour, 1);
  m.Attach(lamp, flame);
  m.Attach(m.Rect(70, 10, 110, 50, 0xC0C0C0), Action(205));
  m.Attach(m.Rect(130, 10, 170, 50, 0xC0C0C0), Action(214));
  m.Attach(m.Rect(190, 10, 230, 50, 0xC0C0C0), Action(209));
  m.Save("Alarms");
  const uint32_t index = CSGetIndex(DemoServer::kName, "BOILER", 2, "FLAME_FAIL") & 0xFFFF;
  auto Unacknowledged = [&] {
    uint16_t idx = static_cast<uint16_t>(index);
    uint8_t head[68];
    if (CSQuery(REQ_READ_RECORD_BY_INDEX, DemoServer::kName, nullptr, 2, nullptr, &idx, nullptr,
                68, head) != 1)
      return false;
    uint32_t flags;
    std::memcpy(&flags, head + RecHead::Flags, 4);
    return (flags & RecordFlag::AlarmUnacknowledged) != 0;
  };
  ASSERT_EQ(Start({"-f", "Alarms"}), -1000);
  // The viewer's copy of the lamp's record shows the alarm not acknowledged.
  auto Seen = [] {
    return ts::WaitUntil(
        [] {
          PtTestWait(20);
          auto* node =
              static_cast<UpdmRecNode*>(FindGobInDynRecList(GstPV.links, 1)->first->watched);
          uint32_t flags;
          std::memcpy(&flags, node->head + RecHead::Flags, 4);
          return (flags & RecordFlag::AlarmUnacknowledged) != 0;
        },
        10000);
  };

  // An alarm not acknowledged: acknowledged by 205.
  ASSERT_EQ(HeaderBits(DemoServer::kName, static_cast<int>(index), 1, 1), 1);
  ASSERT_TRUE(Unacknowledged());
  ASSERT_TRUE(Seen());
  Click(FindGobId(2, &GstPV.drawing));
  EXPECT_FALSE(Unacknowledged());

  // 214: AlarmSweep for the server, then the mimic's own.
  ASSERT_EQ(HeaderBits(DemoServer::kName, static_cast<int>(index), 1, 1), 1);
  ASSERT_TRUE(Seen());
  Click(FindGobId(3, &GstPV.drawing));
  ASSERT_EQ(gStarted.size(), 1u);
  EXPECT_EQ(gStarted[0], Run() + "/AlarmSweep -S DEMO");
  EXPECT_FALSE(Unacknowledged());

  // The mimic menu loads the chosen mimic.
  gPicks = {" Second "};
  unsigned picker = PtAppAddTimer(30, 30, PickItems, nullptr);
  Click(FindGobId(4, &GstPV.drawing));
  PtAppRemoveTimer(picker);
  EXPECT_STREQ(GstPV.name, "Second");
}

// Acknowledging the mimic's alarms after records changed on the server, with no update period
// between: a record made again at another index is acknowledged there, shown at once with its
// values and followed by its updates; a record deleted is told, not passed over.
TEST_F(PanelViewActions, AcknowledgementFollowsARecordMadeAgainAndTellsADeletedOne) {
  const uint32_t sp = CSGetIndex(DemoServer::kName, "BOILER", 1, "TEMP_SP") & 0xFFFF;
  const uint32_t in = CSGetIndex(DemoServer::kName, "BOILER", 1, "TEMP_IN") & 0xFFFF;
  // Both alarms not acknowledged as the mimic opens.
  ASSERT_EQ(HeaderBits(DemoServer::kName, static_cast<int>(sp), 1, 1), 1);
  ASSERT_EQ(HeaderBits(DemoServer::kName, static_cast<int>(in), 1, 1), 1);
  Mimic m(400, 300, 0xFFFFFF);
  const char* records[] = {"TEMP_SP", "TEMP_IN"};
  for (int i = 0; i < 2; ++i) {
    Gob* number = m.Text("f000.0", 10, 10 + 50 * i, 0, 0x000000, 0xFFFFFF);
    DynRec* link = m.Link("BOILER", 1, records[i]);
    m.Entry(link, pvtest::kValue, 15);
    m.Attach(number, link);
  }
  m.Attach(m.Rect(200, 10, 240, 50, 0xC0C0C0), Action(205));
  m.Save("Remade", 0, 0, 3600000);  // no update period of its own during the test
  ASSERT_EQ(Start({"-f", "Remade"}), -1000);
  Gob* setpoint = FindGobId(1, &GstPV.drawing);
  ASSERT_STREQ(setpoint->text, "  82.0");

  // TEMP_SP made again at another index (its old one taken), its alarm not acknowledged;
  // TEMP_IN deleted.
  for (const char* name : {"TEMP_SP", "TEMP_IN"})
    ASSERT_EQ(CSQuery(5, DemoServer::kName, "BOILER", 1, name, nullptr, nullptr, 0, nullptr), 1);
  auto make = [](const char* name, double value, uint32_t flags) {
    std::vector<uint8_t> image(size_t(ZarnSizeof(1)), 0);
    LePutU16(image.data(), RecHead::Type, 1);
    LePutF64(image.data(), RecHead::Value, value);
    LePutU32(image.data(), RecHead::Flags, flags);
    uint16_t index = 0;
    EXPECT_EQ(CSQuery(8, DemoServer::kName, "BOILER", 1, name, &index, nullptr,
                      int(image.size()), image.data()), 1) << name;
    return uint32_t(index);
  };
  // Records made until the two indexes are taken by others.
  bool spTaken = false, inTaken = false;
  for (int k = 0; k < 200 && !(spTaken && inTaken); ++k) {
    const uint32_t index = make(("OTHER_" + std::to_string(k)).c_str(), 1.0, 0);
    ASSERT_NE(index, 0u);
    spTaken |= index == sp;
    inTaken |= index == in;
  }
  ASSERT_TRUE(spTaken && inTaken);
  const uint32_t again = make("TEMP_SP", 55.5, 0);
  ASSERT_NE(again, sp);
  ASSERT_EQ(HeaderBits(DemoServer::kName, static_cast<int>(again), 1, 1), 1);
  uint8_t head[68] = {};
  ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 1, "TEMP_SP", nullptr, nullptr, 68, head), 1);
  ASSERT_NE(LeGetU32(head, RecHead::Flags) & RecordFlag::AlarmUnacknowledged, 0u);

  pvtest::gBoxes.clear();
  Click(FindGobId(3, &GstPV.drawing));
  ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 1, "TEMP_SP", nullptr, nullptr, 68, head), 1);
  EXPECT_EQ(LeGetU32(head, RecHead::Flags) & RecordFlag::AlarmUnacknowledged, 0u);
  EXPECT_STREQ(setpoint->text, "  55.5");  // the record made again, not the deleted one's value
  EXPECT_EQ(pvtest::gBoxes,
            std::vector<std::string>{"PanelView|Тревога BOILER TEMP_IN не квитирована"});
  // Its changes reach the mimic.
  GstPV.mimic.updatePeriod = 100;
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, again, 66.6));
  EXPECT_TRUE(ts::WaitUntil(
      [&] {
        PtTestWait(20);
        return std::strcmp(setpoint->text, "  66.6") == 0;
      },
      10000))
      << setpoint->text;
}

// Programs the operator asks for that do not start are told, each by its name.
TEST_F(PanelViewActions, AProgramThatDoesNotStartIsTold) {
  Mimic m(400, 300, 0xFFFFFF);
  m.Attach(m.Rect(10, 10, 50, 50, 0xC0C0C0), Action(207));
  m.Attach(m.Rect(70, 10, 110, 50, 0xC0C0C0), Action(214));
  DynRec* other = Action(201);
  Put(other, 20, "Second");
  m.Attach(m.Rect(130, 10, 170, 50, 0xC0C0C0), other);
  DynRec* trend = Action(204);
  Put(trend, 20, "Boiler");
  m.Attach(m.Rect(190, 10, 230, 50, 0xC0C0C0), trend);
  m.Text("Second", 200, 100, 0, 0x000000, 0xFFFFFF);
  m.Save("Starts");
  {
    Mimic second(200, 100, 0x000000);
    second.Save("Second");
  }
  ASSERT_EQ(Start({"-f", "Starts"}), -1000);
  PvQueryVisibleProc = [](unsigned, unsigned long, int, PhRect_t* rect) {
    *rect = PhRect_t{{0, 0}, {1023, 767}};
    return 0;
  };
  gSpawnFails = true;
  pvtest::gBoxes.clear();
  for (int id = 1; id <= 4; ++id) Click(FindGobId(id, &GstPV.drawing));
  unsigned picker = PtAppAddTimer(30, 30, PickItems, nullptr);
  gPicks = {"Открыть мнемосхему"};
  MenuClick(FindGobId(m.last_id_, &GstPV.drawing));
  PtAppRemoveTimer(picker);
  ASSERT_EQ(gStarted.size(), 5u);
  const std::vector<std::string> told = {
      "PanelView|Программа Access не запущена", "PanelView|Программа AlarmSweep не запущена",
      "PanelView|Программа PanelView не запущена", "PanelView|Программа CurveWatch не запущена",
      "PanelView|Программа PanelView не запущена"};
  EXPECT_EQ(pvtest::gBoxes, told);
}

// A run-command link runs for the user in force at the click: not once the operator who opened
// the mimic logged out, nor for a user barred from controls; each refusal in a box.
class RightsAtTheAction : public PanelViewActions {};

TEST_F(RightsAtTheAction, RunCommandAfterALogoutOrForABarredUser) {
  Mimic m(400, 300, 0xFFFFFF);
  Gob* button = m.Rect(10, 10, 50, 40, 0xC0C0C0);
  DynRec* rec = Action(202);
  Put(rec, 20, "tools/report.sh");
  m.Attach(button, rec);
  m.Save("Commands");
  ASSERT_TRUE(pvtest::AddUsers({{"oper", 16}, {"barred", 100, kUserBarControls}}));
  ASSERT_EQ(pvtest::LogIn("oper"), 16);
  ASSERT_EQ(Start({"-f", "Commands"}), -1000);
  Gob* shown = FindGobId(button->id, &GstPV.drawing);
  Click(shown);
  ASSERT_EQ(gCommands.size(), 1u);
  int level = 0;
  LogoutAM(&level, 0, nullptr);
  pvtest::gBoxes.clear();
  Click(shown);
  EXPECT_EQ(gCommands.size(), 1u);
  ASSERT_TRUE(pvtest::LogIn("barred") == 100);
  Click(shown);
  EXPECT_EQ(gCommands.size(), 1u);
  ASSERT_EQ(pvtest::gBoxes.size(), 2u);
  for (const std::string& box : pvtest::gBoxes) EXPECT_EQ(box.rfind("PanelView|", 0), 0u);
  LogoutAM(&level, 0, nullptr);
  ASSERT_EQ(pvtest::LogIn("oper"), 16);
  Click(shown);
  EXPECT_EQ(gCommands.size(), 2u);
  LogoutAM(&level, 0, nullptr);
}

// An operator control on an object whose link names another server's point, and the
// acknowledgement of the mimic's alarms on that server, are judged by that server's bars where
// it holds the user, else by his own server's, his level being his own server's. Held there and
// barred there alone (clerk): refused in boxes, Control not started, the alarm left; not held
// there and barred at home (eng): refused; held there and let through there though barred at
// home (op): Control is started for that server's point, and the alarm is acknowledged.
TEST_F(RightsAtTheAction, ActionsOnAnotherServersPointsAreJudgedByThatServersBars) {
  OtherServer other;
  ASSERT_EQ(other.Start(DOVREL_SOURCE_DIR,
                        "group KEPT\nN K1 desc=\"Kept\" value=1 eu=0,100\n"
                        "N FAR1 desc=\"Far\" value=50 eu=0,200 limits=100,90,10,5 level=2\n"),
            "");
  auto onOther = [](DynRec* rec) {
    std::snprintf(DynDbLinkOf(rec)->server, sizeof DynDbLinkOf(rec)->server, "%s",
                  OtherServer::kName);
    return rec;
  };
  Mimic m(400, 300, 0xFFFFFF);
  Gob* control = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  m.Attach(control, onOther(m.Link("KEPT", 1, "K1", DYN_OPERATOR_CONTROL)));
  Gob* lamp = m.Rect(70, 10, 110, 50, 0xFF0000);
  DynRec* far = onOther(m.Link("KEPT", 1, "FAR1"));
  m.Entry(far, pvtest::kColour, 1);
  m.Attach(lamp, far);
  Gob* ack = m.Rect(130, 10, 170, 50, 0xC0C0C0);
  m.Attach(ack, Action(205));
  Gob* ackAll = m.Rect(190, 10, 230, 50, 0xC0C0C0);
  m.Attach(ackAll, Action(214));
  m.Save("Far");
  constexpr uint32_t kBars = kUserBarControls | kUserBarAlarmAck;
  ASSERT_TRUE(pvtest::AddUsers({{"clerk", 100}, {"eng", 100, kBars}, {"op", 100, kBars}}));
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, OtherServer::kName), 1);  // no users there yet
  for (const auto& [name, bars] : {std::pair{"clerk", kBars}, std::pair{"op", 0u}}) {
    UserRecord user{};
    std::snprintf(user.name, sizeof user.name, "%s", name);
    std::snprintf(user.password, sizeof user.password, "pw");
    std::memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
    user.functions = bars;
    ASSERT_EQ(AddUserAM(&user, 100, OtherServer::kName), 1) << name;
  }
  const int farIndex = int(CSGetIndex(OtherServer::kName, "KEPT", 1, "FAR1") & 0xFFFF);
  ASSERT_GT(farIndex, 0);
  ASSERT_EQ(HeaderBits(OtherServer::kName, farIndex, 1, 1), 1);
  auto unacknowledged = [&] {
    uint8_t head[68] = {};
    CSQuery(6, OtherServer::kName, "KEPT", 1, "FAR1", nullptr, nullptr, 68, head);
    uint32_t flags;
    std::memcpy(&flags, head + RecHead::Flags, 4);
    return (flags & RecordFlag::AlarmUnacknowledged) != 0;
  };
  ASSERT_TRUE(unacknowledged());
  ASSERT_EQ(pvtest::LogIn("clerk"), 100);
  ASSERT_EQ(Start({"-f", "Far"}), -1000);
  // The viewer's copy of the lamp's record shows the alarm not acknowledged.
  ASSERT_TRUE(ts::WaitUntil(
      [&] {
        PtTestWait(20);
        auto* node = static_cast<UpdmRecNode*>(FindGobInDynRecList(GstPV.links, lamp->id)->first->watched);
        uint32_t flags;
        std::memcpy(&flags, node->head + RecHead::Flags, 4);
        return (flags & RecordFlag::AlarmUnacknowledged) != 0;
      },
      10000));
  for (const char* name : {"clerk", "eng", "op"}) {
    SCOPED_TRACE(name);
    LogoutAM(&level, 0, nullptr);
    ASSERT_EQ(pvtest::LogIn(name), 100);
    const bool lets = std::strcmp(name, "op") == 0;
    gStarted.clear();
    pvtest::gBoxes.clear();
    Click(FindGobId(control->id, &GstPV.drawing));
    // The acknowledgement of all alarms sweeps this server and acknowledges the mimic's own
    // alarms on theirs: each bars one of the three (it acknowledged the other server's alarm for
    // the clerk, whom that server bars).
    Click(FindGobId(ackAll->id, &GstPV.drawing));
    Click(FindGobId(ack->id, &GstPV.drawing));
    PtTestWait(50);
    ASSERT_EQ(gStarted.size(), lets ? 1u : 0u);
    if (lets) {
      EXPECT_EQ(gStarted[0].rfind(Run() + "/Control -D OTHER -G KEPT -R K1 -T 1", 0), 0u)
          << gStarted[0];
    }
    ASSERT_EQ(pvtest::gBoxes.size(), lets ? 1u : 3u);
    for (const std::string& box : pvtest::gBoxes) EXPECT_EQ(box.rfind("PanelView|", 0), 0u);
    EXPECT_EQ(unacknowledged(), !lets);
  }
  LogoutAM(&level, 0, nullptr);
}

TEST_F(PanelViewActions, LevelsAndBarsOnTheMimicMenuControlsAndAcknowledgement) {
  {
    Mimic high(200, 100, 0x000000);
    high.Save("High", 200);
  }
  Mimic m(400, 300, 0xFFFFFF);
  Gob* lamp = m.Rect(10, 10, 50, 50, 0xFF0000);
  DynRec* flame = m.Link("BOILER", 2, "FLAME_FAIL");
  m.Entry(flame, pvtest::kColour, 1);
  m.Attach(lamp, flame);
  m.Attach(m.Rect(70, 10, 110, 50, 0xC0C0C0), Action(205));
  m.Attach(m.Rect(130, 10, 170, 50, 0xC0C0C0), Action(209));
  Gob* toggle = m.Rect(190, 10, 230, 50, 0xC0C0C0);
  DynRec* burner = m.Link("BOILER", 2, "BURNER");
  m.Entry(burner, pvtest::kState, 82);
  m.Attach(toggle, burner);
  Gob* control = m.Rect(250, 10, 290, 50, 0xC0C0C0);
  m.Attach(control, m.Link("BOILER", 1, "TEMP_SP", DYN_OPERATOR_CONTROL));
  m.Save("Guarded");
  ASSERT_TRUE(pvtest::AddUsers({{"oper", 16},
                                {"barred", 100, kUserBarControls | kUserBarAlarmAck}}));
  const uint32_t flame_index = CSGetIndex(DemoServer::kName, "BOILER", 2, "FLAME_FAIL") & 0xFFFF;
  const uint32_t burner_index = CSGetIndex(DemoServer::kName, "BOILER", 2, "BURNER") & 0xFFFF;
  auto Unacknowledged = [&] {
    uint16_t idx = static_cast<uint16_t>(flame_index);
    uint8_t head[68];
    if (CSQuery(REQ_READ_RECORD_BY_INDEX, DemoServer::kName, nullptr, 2, nullptr, &idx, nullptr,
                68, head) != 1)
      return false;
    uint32_t flags;
    std::memcpy(&flags, head + RecHead::Flags, 4);
    return (flags & RecordFlag::AlarmUnacknowledged) != 0;
  };

  // The viewer's copy of the lamp's record shows the alarm not acknowledged.
  auto Seen = [] {
    return ts::WaitUntil(
        [] {
          PtTestWait(20);
          auto* node =
              static_cast<UpdmRecNode*>(FindGobInDynRecList(GstPV.links, 1)->first->watched);
          uint32_t flags;
          std::memcpy(&flags, node->head + RecHead::Flags, 4);
          return (flags & RecordFlag::AlarmUnacknowledged) != 0;
        },
        10000);
  };

  // A level-16 operator: the mimic menu lists the level-200 mimic, which is refused.
  ASSERT_EQ(pvtest::LogIn("oper"), 16);
  ASSERT_EQ(Start({"-f", "Guarded"}), -1000);
  pvtest::gBoxes.clear();
  gPicks = {" High "};
  unsigned picker = PtAppAddTimer(30, 30, PickItems, nullptr);
  Click(FindGobId(3, &GstPV.drawing));
  PtAppRemoveTimer(picker);
  EXPECT_TRUE(gPicks.empty());
  EXPECT_STREQ(GstPV.name, "Guarded");
  ASSERT_EQ(pvtest::gBoxes.size(), 1u);
  EXPECT_EQ(pvtest::gBoxes[0], "PanelView|User access not valid");

  // A user barred from controls and acknowledgement: the toggle writes nothing, Control is not
  // started, the alarm stays unacknowledged; each refusal in a box.
  int level = 0;
  LogoutAM(&level, 0, nullptr);
  ASSERT_EQ(pvtest::LogIn("barred"), 100);
  ASSERT_EQ(HeaderBits(DemoServer::kName, static_cast<int>(flame_index), 1, 1), 1);
  ASSERT_TRUE(Unacknowledged());
  ASSERT_TRUE(Seen());
  const int before = ReadLogical(DemoServer::kName, burner_index);
  pvtest::gBoxes.clear();
  Click(FindGobId(toggle->id, &GstPV.drawing));
  EXPECT_EQ(ReadLogical(DemoServer::kName, burner_index), before);
  Click(FindGobId(control->id, &GstPV.drawing));
  EXPECT_TRUE(gStarted.empty());
  Click(FindGobId(2, &GstPV.drawing));
  EXPECT_TRUE(Unacknowledged());
  EXPECT_EQ(pvtest::gBoxes.size(), 3u);
  for (const std::string& box : pvtest::gBoxes) EXPECT_EQ(box.rfind("PanelView|", 0), 0u);

  // The level-16 operator without bars acts.
  LogoutAM(&level, 0, nullptr);
  ASSERT_EQ(pvtest::LogIn("oper"), 16);
  Click(FindGobId(toggle->id, &GstPV.drawing));
  EXPECT_NE(ReadLogical(DemoServer::kName, burner_index), before);
  Click(FindGobId(control->id, &GstPV.drawing));
  EXPECT_EQ(gStarted.size(), 1u);
  ASSERT_TRUE(Seen());
  Click(FindGobId(2, &GstPV.drawing));
  EXPECT_FALSE(Unacknowledged());
  LogoutAM(&level, 0, nullptr);
}

TEST_F(PanelViewActions, ContextMenuOfGroupsAndTexts) {
  Mimic m(400, 300, 0xFFFFFF);
  // A group of two linked members and an unlinked one.
  Gob* start = AllocGob(GT_GroupStart);
  m.Add(start);
  const char* records[] = {"TEMP_OUT", "TEMP_IN"};
  for (int i = 0; i < 2; ++i) {
    Gob* member = m.Rect(10 + 40 * i, 10, 40 + 40 * i, 40, 0xC0C0C0);
    member->level = 1;
    DynRec* link = m.Link("BOILER", 1, records[i]);
    m.Entry(link, pvtest::kValue, 15);
    m.Attach(member, link);
  }
  Gob* plain = m.Rect(90, 10, 100, 40, 0x808080);
  plain->level = 1;
  Gob* end = AllocGob(GT_GroupEnd);
  m.Add(end);
  start->extent = end->extent = PhRect_t{{10, 10}, {100, 40}};
  // A group of one linked member.
  Gob* start2 = m.Add(AllocGob(GT_GroupStart));
  Gob* single = m.Rect(10, 100, 40, 130, 0xC0C0C0);
  single->level = 1;
  DynRec* pressure = m.Link("BOILER", 1, "PRESSURE");
  m.Entry(pressure, pvtest::kValue, 15);
  m.Attach(single, pressure);
  Gob* end2 = m.Add(AllocGob(GT_GroupEnd));
  start2->extent = end2->extent = PhRect_t{{10, 100}, {40, 130}};
  // An object whose point shows no value (no value or bar field).
  Gob* valueless = m.Rect(300, 200, 330, 230, 0xC0C0C0);
  m.Attach(valueless, m.Link("BOILER", 2, "BURNER"));
  // A text naming a mimic.
  m.Text("Second", 200, 100, 0, 0x000000, 0xFFFFFF);
  m.Save("Menu");
  ASSERT_EQ(Start({"-f", "Menu"}), -1000);
  const uint32_t in = CSGetIndex(DemoServer::kName, "BOILER", 1, "TEMP_IN") & 0xFFFF;
  const uint32_t pr = CSGetIndex(DemoServer::kName, "BOILER", 1, "PRESSURE") & 0xFFFF;
  unsigned picker = PtAppAddTimer(30, 30, PickItems, nullptr);

  // Two members: the member menu, then the object menu of the second.
  gTitles.clear();
  gPicks = {"BOILER : TEMP_IN", "Тренд точки"};
  MenuClick(FindGobId(end->id, &GstPV.drawing));
  ASSERT_EQ(gTitles.size(), 2u);
  EXPECT_EQ(gTitles[1], " BOILER : TEMP_IN");
  ASSERT_EQ(gStarted.size(), 1u);
  EXPECT_EQ(gStarted[0], Run() + "/CurveWatch -i " + std::to_string(in) + " -J DEMO");

  // One member: the object menu at once; the history and the configuration.
  gTitles.clear();
  gPicks = {"История точки"};
  MenuClick(FindGobId(end2->id, &GstPV.drawing));
  ASSERT_EQ(gTitles.size(), 1u);
  EXPECT_EQ(gTitles[0], " BOILER : PRESSURE");
  ASSERT_EQ(gStarted.size(), 2u);
  EXPECT_EQ(gStarted[1], Run() + "/HistoryView -D DEMO -G BOILER -T 1 -R PRESSURE");
  GstPV.clicked = FindGobId(single->id, &GstPV.drawing);
  menu_item_sel("0");
  menu_item_sel("7");
  ASSERT_EQ(gStarted.size(), 4u);
  EXPECT_EQ(gStarted[2], Run() + "/DbForge -D DEMO -G BOILER -R PRESSURE -T 1");
  EXPECT_EQ(gStarted[3], Run() + "/Dizuvovaz -D DEMO -G BOILER -R PRESSURE -T 1");
  (void)pr;

  // Hidden or disabled: the point's tools start nothing.
  for (uint16_t flag : {uint16_t{GOB_HIDDEN}, uint16_t{GOB_DISABLED}}) {
    GstPV.clicked->flags |= flag;
    for (const char* tag : {"0", "2", "3", "7"}) menu_item_sel(tag);
    GstPV.clicked->flags &= ~flag;
  }
  EXPECT_EQ(gStarted.size(), 4u);

  // A text naming a mimic: another viewer for it.
  gPicks = {"Открыть мнемосхему"};
  MenuClick(FindGobId(m.last_id_, &GstPV.drawing));
  ASSERT_EQ(gStarted.size(), 5u);
  EXPECT_EQ(gStarted[4], Run() + "/PanelView -f Second");
  // Each started with the mimic's window as the owner of its point dialogs and of what it
  // refuses before its window is up; PanelView itself is not.
  EXPECT_EQ(gOwners, std::vector<std::string>(5, std::to_string(PtWindowNativeId(GstPV.window))));
  EXPECT_EQ(getenv("DOVREL_OWNER_WINDOW"), nullptr);

  // A point that shows no value: its trend and history say so and start nothing.
  pvtest::gBoxes.clear();
  GstPV.clicked = FindGobId(valueless->id, &GstPV.drawing);
  menu_item_sel("2");
  menu_item_sel("3");
  EXPECT_EQ(gStarted.size(), 5u);
  EXPECT_EQ(pvtest::gBoxes,
            std::vector<std::string>(2, "PanelView|У объекта нет числовой или логической точки со "
                                        "значением: тренд и история точки не открываются"));
  PtAppRemoveTimer(picker);
}

TEST_F(PanelViewActions, TrendWindowLoginBalloonsAndTheEnd) {
  Mimic m(400, 300, 0xFFFFFF);
  DynRec* trend = Action(204);
  Put(trend, 20, "Boiler.trd");
  Put(trend, 102, "-t 60");
  m.Attach(m.Rect(10, 10, 50, 50, 0xC0C0C0), trend);
  m.Attach(m.Rect(70, 10, 110, 50, 0xC0C0C0), Action(207));
  DynRec* balloons = Action(213);
  BalloonSettings settings{};
  settings.flags = BALLOON_LEFT | BALLOON_ABOVE;
  settings.text_colour = 0x0000FF;
  settings.fill_colour = 0xFFFF00;
  std::snprintf(settings.font, sizeof settings.font, "helv12");
  std::memcpy(balloons->data, reinterpret_cast<uint8_t*>(&settings) + kDynRecHeaderSize,
              sizeof settings - kDynRecHeaderSize);
  m.Attach(m.Rect(130, 10, 170, 50, 0xC0C0C0), balloons);
  Gob* lamp = m.Rect(200, 100, 240, 140, 0x00FF00);
  m.Attach(lamp, m.Link("BOILER", 2, "BURNER", kBalloonLink));
  m.Attach(m.Rect(190, 10, 230, 50, 0xC0C0C0), Action(203));
  m.Save("Others");
  ASSERT_EQ(Start({"-f", "Others"}), -1000);

  Click(FindGobId(1, &GstPV.drawing));
  Click(FindGobId(2, &GstPV.drawing));
  ASSERT_EQ(gStarted.size(), 2u);
  EXPECT_EQ(gStarted[0], Run() + "/CurveWatch -f Boiler.trd -t 60");
  EXPECT_EQ(gStarted[1], Run() + "/Access -C");

  // The balloon switch: its settings taken, the display on; off again on the next click.
  EXPECT_EQ(GnShowBalloons, 0);
  Click(FindGobId(3, &GstPV.drawing));
  EXPECT_EQ(GnShowBalloons, 1);
  EXPECT_EQ(GsBalloonInfo.text_colour, 0x0000FF);
  ASSERT_NE(BalloonFirstGob, nullptr);
  EXPECT_EQ(+GobText(BalloonFirstGob)->fill, 0xFFFF00);
  EXPECT_STREQ(BalloonFirstGob->font, "helv12");
  EXPECT_EQ(BalloonFirstGob->extent.ul.x, FindGobId(lamp->id, &GstPV.drawing)->extent.lr.x);
  Click(FindGobId(3, &GstPV.drawing));
  EXPECT_EQ(GnShowBalloons, 0);

  // Close: the viewer ends with status 0.
  int status = -1;
  Gob* close = FindGobId(5, &GstPV.drawing);
  GstPV.pos = PhPoint_t{static_cast<short>(close->extent.ul.x + 5),
                        static_cast<short>(close->extent.ul.y + 5)};
  try {
    GstPV.phase = PV_PHASE_SELECT;
    ProcessClick();
    GstPV.phase = PV_PHASE_RELEASE;
    ProcessClick();
  } catch (const pvtest::Exited& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 0);
}

// A window the operator makes smaller than its mimic scrolls it: the button at the mimic's
// bottom corner, out of sight, is scrolled to, shown where the window now has it and acts
// when clicked there.
TEST_F(PanelViewActions, AWindowSmallerThanItsMimicScrollsToItsBottomButton) {
  Mimic m(500, 600, 0xFFFFFF);
  DynRec* balloons = Action(213);
  BalloonSettings settings{};
  std::snprintf(settings.font, sizeof settings.font, "helv12");
  std::memcpy(balloons->data, reinterpret_cast<uint8_t*>(&settings) + kDynRecHeaderSize,
              sizeof settings - kDynRecHeaderSize);
  m.Attach(m.Rect(400, 540, 480, 580, 0x00C000), balloons);
  m.Save("Tall");
  ASSERT_EQ(Start({"-f", "Tall"}), -1000);
  ASSERT_EQ(PtTestWindowResize(GstPV.window, 250, 200), 0);
  PtTestWait(20);
  ASSERT_NE(GstPV.scroller, nullptr);
  // Scrolled to the bottom right (within the room the bars give).
  const PhPoint_t at{240, 410};
  PtSetResource(GstPV.scroller, Pt_ARG_SCROLL_AREA_POS, &at, 0);
  PtTestWait(20);
  // The button's middle (440, 560) of the mimic, where the scrolled window draws it.
  const int x = 440 - at.x, y = 560 - at.y;
  ASSERT_TRUE(x > 0 && x < 250 && y > 0 && y < 200) << x << "," << y;
  EXPECT_EQ(PtTestPixel(GstPV.window, x, y), 0x00C000u);
  EXPECT_EQ(GnShowBalloons, 0);
  PtTestClickAt(GstPV.window, x, y, Ph_BUTTON_SELECT, 1);
  EXPECT_EQ(GnShowBalloons, 1);
  EXPECT_EQ(GstPV.pos.x, 440);
  EXPECT_EQ(GstPV.pos.y, 560);
  // A click where the mimic's other part would stand unscrolled finds nothing there.
  PtTestClickAt(GstPV.window, x, y - 120, Ph_BUTTON_SELECT, 1);
  EXPECT_EQ(GnShowBalloons, 1);
}

// A mimic opened in the same window by a link, and the way back, keep the size the operator
// gave the window; the smaller window scrolls the larger mimic.
TEST_F(PanelViewActions, AMimicOpenedInTheSameWindowKeepsTheOperatorsSize) {
  for (const auto& [name, other] : {std::pair{"Main", "Account"}, std::pair{"Account", "Main"}}) {
    Mimic m(600, 500, 0xFFFFFF);
    DynRec* link = Action(201);
    Put(link, 20, other);
    link->data[101 - kDynRecHeaderSize] = 1;
    m.Attach(m.Rect(10, 10, 50, 50, 0xC0C0C0), link);
    m.Save(name);
  }
  ASSERT_EQ(Start({"-f", "Main"}), -1000);
  ASSERT_EQ(PtTestWindowResize(GstPV.window, 300, 250), 0);
  PtTestWait(20);
  auto size = [] {
    const auto* d = static_cast<const PhDim_t*>(PtGetData(GstPV.window, Pt_ARG_DIM, nullptr));
    return d ? std::pair<int, int>(d->w, d->h) : std::pair<int, int>(0, 0);
  };
  for (const char* shown : {"Account", "Main"}) {
    Click(GstPV.drawing.head);
    EXPECT_STREQ(GstPV.name, shown);
    EXPECT_EQ(size(), std::make_pair(300, 250)) << shown;
  }
}

// On a screen smaller than the mimic (800 by 600, under a window manager, its frame as its theme
// draws it and with a border thicker than the one guessed before the frame is known), the window
// opens within the screen, and so does a window a link makes larger for that mimic: the window
// scrolls the mimic, whose far corner is reached on the bars; a smaller mimic opened in the same
// window then gives the window its own size, the operator having sized nothing. (The size the
// screen made the window was kept as his; opened from the smaller mimic, the window grew to the
// larger one past the screen's right and bottom edges, its far part out of reach.)
class PanelViewActionsOnASmallScreen : public dovrel::test::OnASmallScreen<PanelViewActions> {};
INSTANTIATE_TEST_SUITE_P(Borders, PanelViewActionsOnASmallScreen, ::testing::Values(0, 8));
TEST_P(PanelViewActionsOnASmallScreen, AMimicLargerThanTheScreenScrollsInAWindowWithinIt) {
  // Main's link back stands at its far corner; Small's at its top left.
  Mimic main(1200, 900, 0xFFFFFF);
  DynRec* back = Action(201);
  Put(back, 20, "Small");
  back->data[101 - kDynRecHeaderSize] = 1;
  main.Attach(main.Rect(1100, 800, 1190, 890, 0x00C000), back);
  main.Save("Main");
  Mimic small(400, 300, 0xFFFFFF);
  DynRec* link = Action(201);
  Put(link, 20, "Main");
  link->data[101 - kDynRecHeaderSize] = 1;
  small.Attach(small.Rect(10, 10, 50, 50, 0xC0C0C0), link);
  small.Save("Small");
  auto size = [] {
    const auto* d = static_cast<const PhDim_t*>(PtGetData(GstPV.window, Pt_ARG_DIM, nullptr));
    return d ? std::pair<int, int>(d->w, d->h) : std::pair<int, int>(0, 0);
  };
  auto scrolled = [] {
    const auto* p =
        static_cast<const PhPoint_t*>(PtGetData(GstPV.scroller, Pt_ARG_SCROLL_AREA_POS, nullptr));
    return p ? std::pair<int, int>(p->x, p->y) : std::pair<int, int>(0, 0);
  };
  // Main shown: the window and its frame within the screen; the operator pages across and down
  // on the bars to the far corner, and clicks the link there back to Small, at its own size.
  auto main_shown_then_back = [&](const char* how) {
    SCOPED_TRACE(how);
    ASSERT_STREQ(GstPV.name, "Main");
    dovrel::test::XDisplay::Frame frame;
    ASSERT_TRUE(PtTestWaitUntil([&] { return display_->Whole(frame = display_->FrameOf(PtWindowNativeId(GstPV.window))); }, 20000))
        << frame.x << "," << frame.y << " " << frame.w << "x" << frame.h;
    const auto [w, h] = size();
    ASSERT_LT(w, 800);
    ASSERT_LT(h, 600);
    for (int page = 0; page < 20; ++page) {
      const auto before = scrolled();
      PtTestClickAt(GstPV.window, w - 40, h - 5, Ph_BUTTON_SELECT, 1);
      PtTestClickAt(GstPV.window, w - 5, h - 40, Ph_BUTTON_SELECT, 1);
      PtTestWait(20);
      if (scrolled() == before) break;
    }
    const auto [x, y] = scrolled();
    const int cx = 1145 - x, cy = 845 - y;  // the link's middle, where the scrolled window has it
    ASSERT_TRUE(cx > 0 && cx < w - 20 && cy > 0 && cy < h - 20) << cx << "," << cy;
    EXPECT_EQ(PtTestPixel(GstPV.window, cx, cy), 0x00C000u);
    PtTestClickAt(GstPV.window, cx, cy, Ph_BUTTON_SELECT, 1);
    EXPECT_STREQ(GstPV.name, "Small");
    EXPECT_EQ(size(), std::make_pair(400, 300));
  };
  ASSERT_EQ(Start({"-f", "Main"}), -1000);
  main_shown_then_back("opened with the larger mimic");
  Click(GstPV.drawing.head);
  main_shown_then_back("made larger by a link");
}

// A mimic opened in the same window opens at its top left corner, however far the operator
// had scrolled the one before.
TEST_F(PanelViewActions, AMimicOpenedInTheSameWindowOpensAtItsTopLeft) {
  for (const auto& [name, other] : {std::pair{"Main", "Account"}, std::pair{"Account", "Main"}}) {
    Mimic m(600, 500, 0xFFFFFF);
    m.Rect(0, 0, 40, 40, 0x0000C0);  // the corner, to be seen
    DynRec* link = Action(201);
    Put(link, 20, other);
    link->data[101 - kDynRecHeaderSize] = 1;
    m.Attach(m.Rect(60, 60, 590, 490, 0xC0C0C0), link);
    m.Save(name);
  }
  ASSERT_EQ(Start({"-f", "Main"}), -1000);
  ASSERT_EQ(PtTestWindowResize(GstPV.window, 300, 250), 0);
  PtTestWait(20);
  auto scrolled = [] {
    const auto* p =
        static_cast<const PhPoint_t*>(PtGetData(GstPV.scroller, Pt_ARG_SCROLL_AREA_POS, nullptr));
    return p ? std::pair<int, int>(p->x, p->y) : std::pair<int, int>(0, 0);
  };
  for (const char* shown : {"Account", "Main"}) {
    // The operator pages across and down on the bars.
    PtTestClickAt(GstPV.window, 200, 245, Ph_BUTTON_SELECT, 1);
    PtTestClickAt(GstPV.window, 295, 200, Ph_BUTTON_SELECT, 1);
    PtTestWait(20);
    ASSERT_NE(scrolled(), std::make_pair(0, 0));
    ASSERT_NE(PtTestPixel(GstPV.window, 20, 20), 0x0000C0u);
    PtTestClickAt(GstPV.window, 100, 100, Ph_BUTTON_SELECT, 1);
    EXPECT_STREQ(GstPV.name, shown);
    PtTestWait(20);
    EXPECT_EQ(scrolled(), std::make_pair(0, 0)) << shown;
    EXPECT_EQ(PtTestPixel(GstPV.window, 20, 20), 0x0000C0u) << shown;
  }
}

// A link to a mimic whose drawing is missing or is no drawing, clicked in the running window:
// the program runs on with the shown mimic, live, its trends and patterns as they were. The
// operator is told in a box, the mimic's name and its file whole, and the system error log has
// it. A link to a mimic that can be read opens it after.
TEST_F(PanelViewActions, AMimicThatCannotBeReadLeavesTheShownOneWorking) {
  const std::string missing = "Котёл", damaged = "Broken";
  {
    Mimic other(200, 100, 0x000000);
    other.Save(missing.c_str());
    other.Save(damaged.c_str());
    other.Save("Second");
  }
  const std::string pict = DovrelPictPath();
  ASSERT_EQ(unlink((pict + "/" + missing + ".dvp").c_str()), 0);
  ASSERT_TRUE(ts::WriteFile(pict + "/" + damaged + ".dvp", "no drawing at all"));
  Mimic m(400, 300, 0xFFFFFF);
  Gob* number = m.Text("f000.0", 10, 10, 0, 0x000000, 0xFFFFFF);
  DynRec* value = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(value, pvtest::kValue, 15);
  m.Attach(number, value);
  int x = 100;
  for (const std::string& name : {missing, damaged, std::string("Second")}) {
    DynRec* link = Action(201);
    Put(link, 20, name.c_str());
    Put(link, 102, "-R QQ,RR");
    link->data[101 - kDynRecHeaderSize] = 1;
    m.Attach(m.Rect(x, 10, x + 40, 50, 0xC0C0C0), link);
    x += 60;
  }
  m.Save("Links", 0, 0, 3600000);  // no update period of its own during the test
  ASSERT_EQ(Start({"-f", "Links", "-R", "XX,YY"}), -1000);
  ASSERT_EQ(StartTrend("Boiler.trd", 0, 11, 12, 100, 200, nullptr), pvtest::kNoSuchPid);
  const Gob* shownNumber = FindGobId(1, &GstPV.drawing);
  ASSERT_STREQ(shownNumber->text, "  82.0");
  const pvtest::Shown before(tree_.path() + "/before.png");
  ASSERT_NE(before.image, nullptr);
  for (const std::string& name : {missing, damaged}) {
    SCOPED_TRACE(name);
    pvtest::gBoxes.clear();
    try {
      Click(FindGobId(name == missing ? 2 : 3, &GstPV.drawing));
    } catch (const pvtest::Exited& e) {
      FAIL() << "the program ended, status " << e.status;
    }
    EXPECT_STREQ(GstPV.name, "Links");
    EXPECT_STREQ(GstPV.mimic.name, "Links");
    EXPECT_STREQ(RecReplacementStr, "XX,YY");
    EXPECT_EQ(GnETCount, 1);
    EXPECT_EQ(GnETPid[0], pvtest::kNoSuchPid);
    const pvtest::Shown after(tree_.path() + "/after.png");
    EXPECT_EQ(after.Differing(before), 0);
    // The last box is the viewer's own (a file of another version is told by the drawing's
    // reader first).
    ASSERT_FALSE(pvtest::gBoxes.empty());
    const std::string told = "PanelView|Мнемосхема " + name + " не открыта: файл " + pict + "/" +
                             name + ".dvp не прочитан";
    EXPECT_EQ(pvtest::gBoxes.back().rfind(told, 0), 0u) << pvtest::gBoxes.back();
    const std::string log = ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat");
    EXPECT_NE(log.find(name + ".dvp"), std::string::npos);
  }
  // The mimic shown is live: its value follows the record.
  GstPV.mimic.updatePeriod = 100;
  const uint32_t sp = CSGetIndex(DemoServer::kName, "BOILER", 1, "TEMP_SP") & 0xFFFF;
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, sp, 66.6));
  EXPECT_TRUE(ts::WaitUntil(
      [&] {
        PtTestWait(20);
        return std::strcmp(shownNumber->text, "  66.6") == 0;
      },
      10000))
      << shownNumber->text;
  Click(FindGobId(4, &GstPV.drawing));
  EXPECT_STREQ(GstPV.name, "Second");
  EXPECT_STREQ(RecReplacementStr, "QQ,RR");
  EXPECT_EQ(GnETCount, 0);
}

}  // namespace

// The user who may open a mimic is asked of the server at the click: a server that does not
// answer knows nobody, and the level an earlier answer gave opens nothing above level 0.
TEST_F(PanelViewActions, AMimicAboveLevelZeroOpensNothingWhenTheUserCannotBeAsked) {
  {
    Mimic high(200, 100, 0x000000);
    high.Save("High", 100);
  }
  Mimic m(400, 300, 0xFFFFFF);
  Gob* rect = m.Rect(10, 10, 50, 40, 0xC0C0C0);
  DynRec* rec = Action(201);
  Put(rec, 20, "High");
  rec->data[101 - kDynRecHeaderSize] = 1;
  m.Attach(rect, rec);
  m.Save("Opener");
  ASSERT_EQ(pvtest::LogInAs("chief", 200), 200);
  ASSERT_EQ(Start({"-f", "Opener"}), -1000);
  ASSERT_EQ(server_.Halt(), 0);
  pvtest::gBoxes.clear();
  Click(FindGobId(1, &GstPV.drawing));
  EXPECT_STREQ(GstPV.name, "Opener");
  ASSERT_EQ(pvtest::gBoxes.size(), 1u);
  EXPECT_EQ(pvtest::gBoxes[0], "PanelView|User access not valid");
}

// The operator sizes the window; a link opens a mimic that may not be resized, which takes its
// own size; a link from it opens an ordinary mimic, which takes its own size too, not the fixed
// one's (that size was kept as the operator's).
TEST_F(PanelViewActions, AMimicOpenedAfterAFixedOneTakesItsOwnSize) {
  const struct { const char* name; const char* other; int w, h; uint32_t flags; } mimics[] = {
      {"Main", "Fixed", 600, 500, 0}, {"Fixed", "Other", 350, 220, kMimicNoResize}, {"Other", "Main", 700, 520, 0}};
  for (const auto& c : mimics) {
    Mimic m(c.w, c.h, 0xFFFFFF);
    DynRec* link = Action(201);
    Put(link, 20, c.other);
    link->data[101 - kDynRecHeaderSize] = 1;
    m.Attach(m.Rect(10, 10, 50, 50, 0xC0C0C0), link);
    m.Save(c.name, 0, c.flags);
  }
  ASSERT_EQ(Start({"-f", "Main"}), -1000);
  ASSERT_EQ(PtTestWindowResize(GstPV.window, 300, 250), 0);
  auto size = [] {
    const auto* d = static_cast<const PhDim_t*>(PtGetData(GstPV.window, Pt_ARG_DIM, nullptr));
    return d ? std::pair<int, int>(d->w, d->h) : std::pair<int, int>(0, 0);
  };
  ASSERT_TRUE(PtTestWaitUntil([&] { return size() == std::pair<int, int>(300, 250); }, 5000));
  Click(GstPV.drawing.head);
  ASSERT_STREQ(GstPV.name, "Fixed");
  EXPECT_EQ(size(), (std::pair<int, int>(350, 220)));
  Click(GstPV.drawing.head);
  ASSERT_STREQ(GstPV.name, "Other");
  EXPECT_EQ(size(), (std::pair<int, int>(700, 520)));
}
