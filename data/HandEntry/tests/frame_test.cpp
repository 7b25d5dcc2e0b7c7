// The program frame, headless against the server: the modes and their ends, the refusals at
// start, focus loss, the picture menu, the time stamp and a second start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "client/ByteOrder.h"
#include "client/RecordHeader.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/histread.h"
#include "client/transport.h"
#include "client/serverlist.h"
#include "client/valproc.h"
#include "client/DatabaseMsgHeader.h"
#include "client/timestamp.h"
#include "data/DataGrid/datagrid.h"
#include "data/HandEntry/handentry.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/ipc/ipc.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/windowfit.h"
#include "suite/dvlapp.h"
#include "suite/dvllist.h"
#include "suite/dvlpaths.h"
#include "data/testing/op_events.h"
#include "demo/testing/demo_server.h"
#include "demo/testing/other_server.h"
#include "demo/testing/users.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "server/Zarn/tests/forked.h"

namespace {

namespace ts = dovrel::test;
const std::string kSource = DOVREL_SOURCE_DIR;

int gEnded = -1;
void RecordEnd(int status) { gEnded = status; }

std::string Utf8(const char* cp866) {
  char out[512];
  cp866_to_unc(cp866 ? cp866 : "", out, sizeof out);
  return out;
}

// Answers whatever comes up: a message box with its first button after noting its text; the
// pop-up menu holding an item gOp.pick, by choosing it (or Escape with cancel) after noting
// its items.
struct Operator {
  std::vector<std::pair<std::string, bool>> steps;  // item text, cancel the menu instead
  std::vector<std::string> items, greyed;
  std::string box;
  bool loseFocus = false;  // while a box is up, the window loses the focus
  const char* button = "btn1";  // the button pressed in a box
  std::vector<std::string> boxes;  // every box's text
};
Operator gOp;
// The program's run ended as each test leaves it, for the next start: detached, its state
// reset, its end and the operator's boxes caught afresh.
void EndRun() {
  Qv_detach();
  hnd_reset();
  HndEndProgram = RecordEnd;
  gEnded = -1;
  gOp = Operator{};
}
int Answer(void*, unsigned) {
  // Its clicks process events, this timer's next tick too: not again inside itself.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  if (PtWidget_t* message = PtTestFind(nullptr, "message")) {
    gOp.box = PtTestText(message);
    gOp.boxes.push_back(gOp.box);
    if (gOp.loseFocus && HndWindow) PtTestWindowEvent(HndWindow, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
    PtTestClick(PtTestFind(PtGetWindow(message), gOp.button));
    return Pt_CONTINUE;
  }
  if (gOp.steps.empty()) return Pt_CONTINUE;
  PtWidget_t* item = PtTestFind(nullptr, gOp.steps.front().first.c_str());
  PtWidget_t* menu = item ? PtWidgetParent(item) : nullptr;
  if (!menu || PtWidgetClass(menu) != PtMenu || !PtMenuIsUp(menu)) return Pt_CONTINUE;
  gOp.items.clear();
  gOp.greyed.clear();
  for (PtWidget_t* i = PtWidgetChildFront(menu); i; i = PtWidgetBrotherInFront(i)) {
    std::string text = PtGetString(i, Pt_ARG_TEXT_STRING);
    gOp.items.push_back(text);
    if (PtWidgetFlags(i) & (Pt_GHOST | Pt_BLOCKED)) gOp.greyed.push_back(text);
  }
  const bool cancel = gOp.steps.front().second;
  gOp.steps.erase(gOp.steps.begin());
  if (cancel) PtTestKey(menu, Pk_Escape, 0);
  else PtTestClick(item);
  return Pt_CONTINUE;
}

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    problem_ = server_.Start(kSource, tree_.path(), kSource + "/data/HandEntry/tests/plant.txt");
    if (!problem_.empty()) GTEST_SKIP() << problem_;
    ASSERT_EQ(PtInit("frame_test"), 0);
    const std::string mvr = tree_.path() + "/mvr", conf = tree_.path() + "/conf";
    for (const std::string& d : {mvr + "/Pict", mvr + "/Pict/HandEntry", mvr + "/Dial",
                                 mvr + "/Dial/HandEntry", mvr + "/work", conf + "/Dialogs"})
      mkdir(d.c_str(), 0777);
    ts::WriteFile(mvr + "/Pict/HandEntry/HandEntryWindow.wgtw",
                  ts::ReadFile(kSource + "/demo/install/Pict/HandEntry/HandEntryWindow.wgtw"));
    ts::WriteFile(mvr + "/Dial/HandEntry/HandEntry_file.dial",
                  ts::ReadFile(kSource + "/demo/install/Dial/HandEntry/HandEntry_file.dial"));
    ts::WriteFile(conf + "/Dialogs/HND_PictMenu.dial", "Boiler|boiler.pict;");
    ts::WriteFile(conf + "/Dialogs/boiler.pict", "<Boiler\nPressure|BOILER.N.PRESSURE.0\nBurner|BOILER.L.BURNER.0\n");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
    ASSERT_EQ(chdir((mvr + "/work").c_str()), 0);
    DovrelPathsReset();
    hnd_reset();
    HndEndProgram = RecordEnd;
    gEnded = -1;
    gOp = Operator{};
    timer_ = PtAppAddTimer(30, 30, Answer, nullptr);
  }
  void TearDown() override {
    if (timer_) PtAppRemoveTimer(timer_);
    if (HndWindow) PtDestroyWidget(HndWindow);
    Qv_detach();
    hnd_reset();
    if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << cwd_;
  }
  // Runs hnd_init on the words of args (the program name first).
  int Init(std::vector<std::string> args) {
    args.insert(args.begin(), "HandEntry");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    int rc = hnd_init(int(args.size()), argv.data());
    out_ = testing::internal::GetCapturedStdout();
    return rc;
  }
  void AddUsers() {
    int level = 0;
    ASSERT_EQ(LoginAM("admin", "", 0, &level, DemoServer::kName), 1);
    struct {
      const char* name;
      int level;
      uint32_t bits;
    } users[] = {{"guest", 8, 0}, {"op", 0x40, 0x200}, {"chief", 0xF0, 0x200}};
    for (const auto& x : users) {
      UserRecord u{};
      std::snprintf(u.name, sizeof u.name, "%s", x.name);
      std::snprintf(u.password, sizeof u.password, "pw");
      u.level = uint8_t(x.level);
      std::memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
      u.functions = x.bits;
      ASSERT_EQ(AddUserAM(&u, x.level, DemoServer::kName), 1) << x.name;
    }
  }
  void LogIn(const char* name) {
    int got = 0;
    ASSERT_EQ(LoginAM(name, "pw", 0, &got, DemoServer::kName), 1) << name;
  }
  PtWidget_t* Find(const char* name) { return HndWindow ? PtTestFind(HndWindow, name) : nullptr; }
  void FileMenu(const char* item) {
    gOp.steps.insert(gOp.steps.begin(), {item, false});
    PtTestClick(Find("hnd_file_button"));
    PtTestWait(50);
    gOp.steps.clear();
  }
  double Pressure() {
    uint8_t head[68] = {};
    CSQuery(6, DemoServer::kName, "BOILER", 1, "PRESSURE", nullptr, nullptr, 68, head);
    return LeGetF64(head, RecHead::Value);
  }

  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  std::string problem_, cwd_, out_;
  unsigned timer_ = 0;
};

TEST_F(Frame, NamedRecordRunsModeThreeAndEndsAfterSend) {
  ASSERT_EQ(Init({"-G", "BOILER", "-R", "PRESSURE", "-T", "1", "-i", "bad"}), 1) << out_;
  EXPECT_EQ(HndMode, 3);
  EXPECT_NEAR(DBIndexVal, double(std::time(nullptr)), 5);  // a bad -i: the current time
  ASSERT_EQ(hnd_setup(), 1);
  ASSERT_NE(HndWindow, nullptr);
  EXPECT_EQ(HndCount, 1);
  PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
  ASSERT_NE(value, nullptr);
  // The window is at least its 160 pixels high and holds the value row whole.
  PhArea_t window{}, field{}, units{};
  PtWidgetArea(HndWindow, &window);
  PtWidgetArea(value, &field);
  PtWidgetArea(HndRowWidgets[0][HND_UNITS], &units);
  EXPECT_GE(window.size.h, 160);
  EXPECT_LE(field.pos.y + field.size.h, window.size.h);
  EXPECT_LE(units.pos.y + units.size.h, window.size.h);
  PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(value, "8.25");
  PtTestKey(value, Pk_Return, 0);
  // A time stamp one second ahead is refused.
  char ahead[40];
  std::time_t t = std::time(nullptr) + 2;
  std::strftime(ahead, sizeof ahead, "%d/%m/%y %H:%M:%S.000", std::localtime(&t));
  PtSetResource(Find("hnd_tstamp"), Pt_ARG_TEXT_STRING, ahead, 0);
  FileMenu("Записать");
  EXPECT_NE(gOp.box.find(ahead), std::string::npos) << gOp.box;
  EXPECT_EQ(gEnded, -1);
  EXPECT_DOUBLE_EQ(Pressure(), 6.35);
  EXPECT_EQ(gOp.greyed, std::vector<std::string>{"Открыть"});  // no OPEN in mode 3

  PtTestClick(Find("hnd_tstamp_set"));
  FileMenu("Записать");
  EXPECT_EQ(gEnded, 0);
  EXPECT_EQ(HndWindow, nullptr);
  EXPECT_DOUBLE_EQ(Pressure(), 8.25);
}

// With the current value updated, a value written by hand is stamped when it is written, not
// when the window opened; a time the operator typed is kept.
TEST_F(Frame, ACurrentValueIsStampedWhenWritten) {
  for (const bool typed : {false, true}) {
    ASSERT_EQ(Init({"-G", "BOILER", "-R", "PRESSURE", "-T", "1"}), 1) << out_;
    ASSERT_EQ(hnd_setup(), 1);
    const std::time_t opened = std::time(nullptr);
    char given[40] = "";
    if (typed) {
      std::time_t t = opened - 3600;
      std::strftime(given, sizeof given, "%d/%m/%y %H:%M:%S.000", std::localtime(&t));
      PtSetResource(Find("hnd_tstamp"), Pt_ARG_TEXT_STRING, "", 0);
      PtTestType(Find("hnd_tstamp"), given);
      PtTestKey(Find("hnd_tstamp"), Pk_Return, 0);
    }
    if (!PtTestIsSet(Find("hnd_update_cv"))) PtTestClick(Find("hnd_update_cv"));
    ASSERT_TRUE(PtTestIsSet(Find("hnd_update_cv")));
    // The clock moves on while the window is open.
    PtTestWaitUntil([&] { return std::time(nullptr) >= opened + 2; }, 10000);
    PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
    PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(value, typed ? "7,5" : "3,5");
    PtTestKey(value, Pk_Return, 0);
    const std::time_t before = std::time(nullptr);
    FileMenu("Записать");
    ASSERT_EQ(gEnded, 0) << gOp.box;
    uint8_t head[68] = {};
    ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 1, "PRESSURE", nullptr, nullptr, 68, head), 1);
    EXPECT_DOUBLE_EQ(LeGetF64(head, RecHead::Value), typed ? 7.5 : 3.5);
    const std::time_t stamp = TimeStamp2Sec(LeGetF64(head, RecHead::TimeStamp));
    if (typed) EXPECT_EQ(stamp, opened - 3600);
    else EXPECT_GE(stamp, before);
    Qv_detach();
    hnd_reset();
    HndEndProgram = RecordEnd;
    gEnded = -1;
  }
}

// The field writes the point every second, as the simulated I/O server does (through the
// value processing, on connections of its own). The value an operator writes between two of
// its values, stamped a moment before the field's last one, is what was done: the history
// keeps it with its own time stamp, between the field's values, though the field's minimum
// interval and the order of the writes would have kept it out as a value of the field.
TEST_F(Frame, AValueWrittenBetweenTheFieldsIsKeptInHistory) {
  ASSERT_TRUE(ts::WaitForName("MVRHDQ", 20000)) << "no historian";
  uint16_t index = 0;
  uint8_t head[68] = {};
  ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 1, "PRESSURE", &index, nullptr, 68, head), 1);
  const std::time_t t = std::time(nullptr) - 600;
  auto field = [&](std::time_t seconds, double value) {
    zarn_forked::Forked writer([&] {
      ZarnServerListReset();
      ZarnTransportReset();
      if (!ClientServerAttach(64000, DemoServer::kName)) return std::vector<double>{};
      return std::vector<double>{double(DbWriteStored(ProcessData(index, 1, seconds, 100, &value, 0)))};
    });
    EXPECT_EQ(writer.Results(10000), std::vector<double>{1.0}) << value;
  };
  field(t, 6.1);
  ASSERT_EQ(Init({"-G", "BOILER", "-R", "PRESSURE", "-T", "1"}), 1) << out_;
  ASSERT_EQ(hnd_setup(), 1);
  char given[40];
  std::strftime(given, sizeof given, "%d/%m/%y %H:%M:%S.000", std::localtime(&t));
  PtSetResource(Find("hnd_tstamp"), Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(Find("hnd_tstamp"), given);
  PtTestKey(Find("hnd_tstamp"), Pk_Return, 0);
  PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
  PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(value, "0,5");
  PtTestKey(value, Pk_Return, 0);
  FileMenu("Записать");
  ASSERT_EQ(gEnded, 0) << gOp.box;
  EXPECT_DOUBLE_EQ(Pressure(), 0.5);
  field(t + 1, 6.2);

  const std::vector<std::pair<double, double>> want = {
      {double(t), 0.5}, {double(t) + 0.1, 6.1}, {double(t) + 1.1, 6.2}};
  std::vector<std::pair<double, double>> got;
  ts::WaitUntil([&] {
    got.clear();
    HistExportBuffer* h = HistExportByIndex(DemoServer::kName, index, 1, t - 1, t + 5, 0, 0);
    for (int i = 0; h && i < h->returned; ++i)
      got.push_back({std::round(HistExpSample(h, i)->time * 1000) / 1000,
                       double{HistExpSample(h, i)->value}});  // a copy: the field is packed
    std::free(h);
    return got.size() >= want.size();
  }, 20000);
  EXPECT_EQ(got, want);
}

// A history-only send keeps the current records as they are, their time stamps and status
// bits (an alarm not acknowledged, a control that failed) alike, but where the operator asked
// for it by clicking a row's toggle: a column break ('!') after a row is no click, nor is a row
// shown unchecked because its record was read so. The value typed goes to the history.
TEST_F(Frame, AHistoryOnlySendLeavesTheCurrentRecordsAlone) {
  ASSERT_TRUE(ts::WaitForName("MVRHDQ", 20000)) << "no historian";
  struct Head {
    uint16_t index = 0;
    uint8_t bytes[68] = {};
    double Stamp() const { return LeGetF64(bytes, RecHead::TimeStamp); }
    uint32_t Flags() const { return LeGetU32(bytes, RecHead::Flags); }
  };
  auto read = [](const char* record) {
    Head h;
    EXPECT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 1, record, &h.index, nullptr, 68, h.bytes), 1)
        << record;
    return h;
  };
  // Status bits as the field and the alarms left them; each record kept by the historian, so
  // that its history-only write is taken. The write itself is kept from the history.
  constexpr uint32_t kStatus = 0x80000 | 0x100000 | 0x400000;
  for (const auto& [record, inactive] : {std::pair{"PRESSURE", false}, {"STARTS", false},
                                         {"LEVEL", true}}) {
    Head h = read(record);
    const uint32_t flags = h.Flags() | kStatus | (inactive ? HND_STATUS_INACTIVE : 0) | 0x800 | 0x2000;
    LePutU32(h.bytes, RecHead::Flags, flags);
    ASSERT_EQ(CSQuery(9, DemoServer::kName, nullptr, 1, nullptr, &h.index, nullptr, 68, h.bytes), 1);
  }
  const Head before[] = {read("PRESSURE"), read("STARTS"), read("LEVEL")};
  ts::WriteFile(tree_.path() + "/conf/Dialogs/columns.pict",
                "<Columns\nPressure|BOILER.N.PRESSURE.0\n!\nStarts|BOILER.N.STARTS.0\n"
                "Level|BOILER.N.LEVEL.0\n");
  ASSERT_EQ(Init({"-d", "columns.pict"}), 1) << out_;
  ASSERT_EQ(hnd_setup(), 1);
  ASSERT_EQ(HndCount, 3);
  ASSERT_FALSE(PtTestIsSet(HndRowWidgets[2][HND_ACTIVE]));  // LEVEL was read inactive
  const std::time_t t = std::time(nullptr) - 600;
  char given[40];
  std::strftime(given, sizeof given, "%d/%m/%y %H:%M:%S.000", std::localtime(&t));
  PtSetResource(Find("hnd_tstamp"), Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(Find("hnd_tstamp"), given);
  PtTestKey(Find("hnd_tstamp"), Pk_Return, 0);
  if (PtTestIsSet(Find("hnd_update_cv"))) PtTestClick(Find("hnd_update_cv"));
  ASSERT_FALSE(PtTestIsSet(Find("hnd_update_cv")));
  PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
  PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(value, "4,5");
  PtTestKey(value, Pk_Return, 0);
  // STARTS's toggle clicked off and on again: the operator asks for its status.
  PtTestClick(HndRowWidgets[1][HND_ACTIVE]);
  PtTestClick(HndRowWidgets[1][HND_ACTIVE]);
  ASSERT_TRUE(PtTestIsSet(HndRowWidgets[1][HND_ACTIVE]));
  FileMenu("Записать");
  ASSERT_EQ(gOp.box, "");
  ASSERT_NE(HndWindow, nullptr);

  const Head after[] = {read("PRESSURE"), read("STARTS"), read("LEVEL")};
  for (int i : {0, 2}) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(after[i].Stamp(), before[i].Stamp());
    EXPECT_EQ(after[i].Flags() & (kStatus | HND_STATUS_INACTIVE),
              before[i].Flags() & (kStatus | HND_STATUS_INACTIVE));
    EXPECT_DOUBLE_EQ(LeGetF64(after[i].bytes, RecHead::Value), LeGetF64(before[i].bytes, RecHead::Value));
  }
  EXPECT_DOUBLE_EQ(Pressure(), 6.35);
  // The toggle clicked: the row's status (active) and the time stamp in its current record.
  EXPECT_DOUBLE_EQ(after[1].Stamp(), double(t));
  EXPECT_EQ(after[1].Flags() & (kStatus | HND_STATUS_INACTIVE), 0u);

  std::vector<std::pair<double, double>> got;
  ts::WaitUntil([&] {
    got.clear();
    HistExportBuffer* h = HistExportByIndex(DemoServer::kName, before[0].index, 1, t - 1, t + 1, 0, 0);
    for (int i = 0; h && i < h->returned; ++i)
      got.push_back({std::round(HistExpSample(h, i)->time * 1000) / 1000,
                     double{HistExpSample(h, i)->value}});  // a copy: the field is packed
    std::free(h);
    return !got.empty();
  }, 20000);
  EXPECT_EQ(got, (std::vector<std::pair<double, double>>{{double(t), 4.5}}));
}

// "Время записи" shows the time a current value is written with: while it is the clock's it
// follows the clock (it kept the time the window opened); a time the operator typed stays.
TEST_F(Frame, TheTimeShownFollowsTheClockUnlessGiven) {
  ASSERT_EQ(Init({"-G", "BOILER", "-R", "PRESSURE", "-T", "1"}), 1) << out_;
  ASSERT_EQ(hnd_setup(), 1);
  if (!PtTestIsSet(Find("hnd_update_cv"))) PtTestClick(Find("hnd_update_cv"));
  PtWidget_t* stamp = Find("hnd_tstamp");
  const std::string opened = PtTestText(stamp);
  EXPECT_TRUE(PtTestWaitUntil([&] { return opened != PtTestText(stamp); }, 10000)) << opened;
  const std::time_t now = std::time(nullptr);
  char shown[40];
  std::strftime(shown, sizeof shown, "%d/%m/%y %H:%M:%S", std::localtime(&now));
  EXPECT_EQ(std::string(PtTestText(stamp)).substr(0, 17).compare(0, 14, shown, 14), 0)
      << PtTestText(stamp) << " at " << shown;
  const std::time_t past = now - 3600;
  char given[40];
  std::strftime(given, sizeof given, "%d/%m/%y %H:%M:%S.000", std::localtime(&past));
  PtSetResource(stamp, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(stamp, given);
  PtTestKey(stamp, Pk_Return, 0);
  const std::time_t typed = std::time(nullptr);
  PtTestWaitUntil([&] { return std::time(nullptr) >= typed + 2; }, 10000);
  EXPECT_STREQ(PtTestText(stamp), given);
}

// The clock's time is written over the field only when it changes and not while the operator
// is in the field: each write put the caret at the end (every half second), so a time being
// edited had its caret moved and its selection dropped.
TEST_F(Frame, TheClockLeavesTheCaretOfTheTimeAlone) {
  ASSERT_EQ(Init({"-G", "BOILER", "-R", "PRESSURE", "-T", "1"}), 1) << out_;
  ASSERT_EQ(hnd_setup(), 1);
  if (!PtTestIsSet(Find("hnd_update_cv"))) PtTestClick(Find("hnd_update_cv"));
  PtWidget_t* stamp = Find("hnd_tstamp");
  auto caret = [&] { return int(PtGetLong(stamp, Pt_ARG_CURSOR_POSITION)); };
  // Out of the field: the caret stays while the second shown is the clock's.
  PtTestClick(HndRowWidgets[0][HND_VALUE]);
  std::string last = PtTestText(stamp);
  PtSetResource(stamp, Pt_ARG_CURSOR_POSITION, 2, 0);
  int changes = 0, moved = 0;
  const std::time_t from = std::time(nullptr);
  PtTestWaitUntil([&] {
    if (last != PtTestText(stamp)) {
      last = PtTestText(stamp);
      ++changes;
      PtSetResource(stamp, Pt_ARG_CURSOR_POSITION, 2, 0);
    } else if (caret() != 2) {
      ++moved;
      PtSetResource(stamp, Pt_ARG_CURSOR_POSITION, 2, 0);
    }
    return std::time(nullptr) >= from + 3;
  }, 10000);
  EXPECT_GE(changes, 1);
  EXPECT_EQ(moved, 0);
  // In the field: neither the text nor the caret moves; left, the field follows the clock again.
  PtTestClick(stamp);
  PtTestKey(stamp, Pk_Home, 0);
  PtTestKey(stamp, Pk_Right, 0);
  PtTestKey(stamp, Pk_Right, 0);
  ASSERT_EQ(caret(), 2);
  const std::string held = PtTestText(stamp);
  const std::time_t in = std::time(nullptr);
  PtTestWaitUntil([&] { return std::time(nullptr) >= in + 2; }, 10000);
  EXPECT_EQ(PtTestText(stamp), held);
  EXPECT_EQ(caret(), 2);
  PtTestClick(HndRowWidgets[0][HND_VALUE]);
  EXPECT_TRUE(PtTestWaitUntil([&] { return held != PtTestText(stamp); }, 10000));
}

// Escape closes the window, from the value being typed too; nothing is written.
TEST_F(Frame, EscapeClosesTheWindow) {
  ASSERT_EQ(Init({"-G", "BOILER", "-R", "PRESSURE", "-T", "1"}), 1) << out_;
  ASSERT_EQ(hnd_setup(), 1);
  PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
  PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(value, "9");
  PtTestKey(value, Pk_Escape, 0);
  EXPECT_EQ(HndWindow, nullptr);
  EXPECT_EQ(gEnded, 0);
  EXPECT_DOUBLE_EQ(Pressure(), 6.35);
}

// A value taken and not written is not dropped without a question: Escape, EXIT, the title
// bar's close and the loss of the focus closed the window and OPEN replaced the rows without
// a word. "Нет" keeps the window and the value; after a send nothing is asked.
TEST_F(Frame, ValuesNotWrittenAreAskedAboutBeforeTheyGo) {
  ASSERT_EQ(Init({}), 1) << out_;
  gOp.steps = {{"Boiler", false}};
  ASSERT_EQ(hnd_setup(), 1);
  ASSERT_NE(HndWindow, nullptr);
  PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
  PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(value, "9");
  PtTestKey(value, Pk_Return, 0);
  gOp.button = "btn2";
  PtTestKey(value, Pk_Escape, 0);
  PtTestWindowClose(HndWindow);
  FileMenu("Выход");
  FileMenu("Открыть");
  PtTestWindowEvent(HndWindow, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  PtTestWait(50);
  ASSERT_NE(HndWindow, nullptr);
  const std::string closing = Utf8(GetMsg(25036, nullptr)), other = Utf8(GetMsg(25037, nullptr));
  EXPECT_EQ(gOp.boxes, (std::vector<std::string>{closing, closing, closing, other}));
  EXPECT_EQ(gEnded, -1);
  EXPECT_STREQ(PtTestText(value), "9");
  gOp.boxes.clear();
  gOp.button = "btn1";
  FileMenu("Записать");
  EXPECT_DOUBLE_EQ(Pressure(), 9);
  PtTestKey(value, Pk_Escape, 0);
  EXPECT_TRUE(gOp.boxes.empty());
  EXPECT_EQ(HndWindow, nullptr);
}

// The launcher's shutdown (its end signal) closes the window as the title bar's close does: a
// value taken and not written is asked about, "Нет" keeps the window and the value, "Да" ends
// the program without writing it; the program is among those the shutdown waits for. The
// signal ended it at once, the value lost without a word. Run in a process of its own: the
// program registers once a process.
TEST_F(Frame, TheLaunchersShutdownAsksAboutValuesNotWritten) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_EQ(Init({"-G", "BOILER", "-R", "PRESSURE", "-T", "1"}), 1) << out_;
  ASSERT_EQ(hnd_setup(), 1);
  PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
  PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(value, "9");
  PtTestKey(value, Pk_Return, 0);
  const std::string closing = Utf8(GetMsg(25036, nullptr));
  EXPECT_EXIT(
      {
        pid_t pids[64];
        const int n = name_owners_under(kDvlAskingAtEnd, pids, 64);
        if (std::find(pids, pids + n, getpid()) == pids + n) {
          fprintf(stderr, "not among the programs that ask\n");
          std::exit(5);
        }
        gOp.button = "btn2";
        kill(getpid(), SIGTERM);
        PtTestWaitUntil([] { return !gOp.boxes.empty(); }, 10000);
        PtTestWait(100);
        if (gOp.boxes != std::vector<std::string>{closing} || gEnded != -1 || !HndWindow ||
            std::string(PtTestText(value)) != "9") {
          fprintf(stderr, "not kept\n");
          std::exit(6);
        }
        gOp.button = "btn1";
        kill(getpid(), SIGTERM);
        PtTestWaitUntil([] { return gEnded != -1; }, 10000);
        if (gOp.boxes.size() != 2 || gEnded != 0 || Pressure() != 6.35) {
          fprintf(stderr, "not ended as answered\n");
          std::exit(7);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Choosing a point in the database mode replaces the rows: a value taken and not written is
// asked about first, as OPEN does (it was dropped without a word); "Нет" keeps the point and
// its value, "Да" goes on to the chooser.
TEST_F(Frame, AnotherPointChosenAsksAboutValuesNotWritten) {
  ASSERT_EQ(Init({"-M", "2"}), 1) << out_;
  ASSERT_EQ(hnd_setup(), 1);
  ASSERT_NE(HndWindow, nullptr);
  // The operator at the chooser picks the next record of the list, then applies.
  static std::vector<const char*> records;
  records = {"PRESSURE", "STARTS"};
  const unsigned chooser = PtAppAddTimer(30, 30, [](void*, unsigned) -> int {
    static bool busy = false;
    PtTestNotWithin guard(busy);
    PtWidget_t* w = guard ? ApGetWidgetPtr(nullptr, "DvlDBSelect") : nullptr;
    if (!w || !PtTestIsVisible(w) || records.empty()) return Pt_CONTINUE;
    std::vector<PtWidget_t*> boxes;
    for (PtWidget_t* c = PtWidgetFamily(w, nullptr); c; c = PtWidgetFamily(w, c))
      if (PtWidgetClass(c) == PtComboBox) boxes.push_back(c);
    if (boxes.size() < 4) return Pt_CONTINUE;
    PtTestSelect(boxes[1], PtListItemPos(boxes[1], "BOILER"));
    PtTestSelect(boxes[2], 1);
    const int record = PtListItemPos(boxes[3], records.front());
    if (record <= 0) return Pt_CONTINUE;
    PtTestSelect(boxes[3], record);
    records.erase(records.begin());
    std::string apply = Utf8(GetMsg(25200, nullptr));
    if (const size_t amp = apply.find('&'); amp != std::string::npos) apply.erase(amp, 1);
    PtTestClick(PtTestFind(w, apply.c_str()));
    return Pt_CONTINUE;
  }, nullptr);
  PtWidget_t* choose = Find("hnd_dbselect_button");
  PtTestClick(choose);
  ASSERT_TRUE(PtTestWaitUntil([] { return HndCount == 1 && HndRowWidgets[0][HND_VALUE]; }, 10000));
  const std::string point = PtTestText(choose);
  EXPECT_NE(point.find("PRESSURE"), std::string::npos) << point;
  PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
  PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(value, "9");
  PtTestKey(value, Pk_Return, 0);
  gOp.button = "btn2";
  PtTestClick(choose);
  EXPECT_EQ(gOp.boxes, std::vector<std::string>{Utf8(GetMsg(25037, nullptr))});
  EXPECT_EQ(records.size(), 1u);  // the chooser did not open
  EXPECT_EQ(HndRowWidgets[0][HND_VALUE], value);
  EXPECT_STREQ(PtTestText(value), "9");
  EXPECT_EQ(PtTestText(choose), point);
  gOp.button = "btn1";
  PtTestClick(choose);
  ASSERT_TRUE(PtTestWaitUntil([] { return records.empty(); }, 10000));
  EXPECT_EQ(gOp.boxes.size(), 2u);
  EXPECT_NE(std::string(PtTestText(choose)).find("STARTS"), std::string::npos);
  PtAppRemoveTimer(chooser);
  EXPECT_DOUBLE_EQ(Pressure(), 6.35);
}

TEST_F(Frame, StartRefusals) {
  struct Case {
    std::vector<std::string> args;
    int text;
  } cases[] = {
      {{"-M", "3", "-G", "BOILER", "-T", "1"}, 25447},
      {{"-G", "BOILER", "-R", "PRESSURE", "-T", "6"}, 25447},
  };
  for (const Case& c : cases) {
    hnd_reset();
    gEnded = -1;
    EXPECT_EQ(Init(c.args), 0);
    EXPECT_EQ(gEnded, 1);
    std::string text = GetMsg(c.text, nullptr);
    // The console holds UTF-8, as the launcher's log does.
    EXPECT_NE(out_.find("HandEntry: " + Utf8(text.substr(0, 12).c_str())), std::string::npos) << out_;
    Qv_detach();
  }
  AddUsers();
  LogIn("guest");  // level 8
  hnd_reset();
  gEnded = -1;
  EXPECT_EQ(Init({"-M", "0"}), 0);
  EXPECT_EQ(gEnded, 1);
  EXPECT_NE(out_.find("HandEntry: "), std::string::npos);
  char want[129];
  cp866_to_unc(GetMsg(28901, nullptr), want, sizeof want);
  char got[512];
  cp866_to_unc(PW_err_msg, got, sizeof got);
  EXPECT_STREQ(got, want);

  LogIn("op");  // level 64 with the disable bit: the box and the fault log
  hnd_reset();
  gEnded = -1;
  EXPECT_EQ(Init({}), 0);
  EXPECT_EQ(gEnded, 1);
  EXPECT_EQ(gOp.box, "Недостаточно прав доступа");
  EXPECT_NE(ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat").find("HandEntry"), std::string::npos);

  LogIn("chief");  // the bit does not count at 240
  hnd_reset();
  gEnded = -1;
  EXPECT_EQ(Init({"-G", "BOILER", "-R", "PRESSURE", "-T", "1"}), 1) << out_;
  EXPECT_EQ(gEnded, -1);
}

// An installation root or dialog directory longer than the program's paths hold ends the
// start: cut, it names another directory (here one that holds the same files).
TEST_F(Frame, ADirectoryTooLongEndsTheStart) {
  const std::string mvr = tree_.path() + "/mvr", dialogs = tree_.path() + "/conf/Dialogs";
  const std::string other = tree_.path() + "/" + std::string(254 - tree_.path().size(), 'o');
  ASSERT_EQ(other.size(), 255u);
  struct Case {
    const char* variable;
    std::string copied;
  } cases[] = {{"MVRPATH", mvr}, {"DIALOGS", dialogs}};
  AddUsers();
  LogIn("chief");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    ASSERT_EQ(system(("rm -rf '" + other + "' '" + other + "2' && cp -r '" + c.copied + "' '" +
                      other + "' && cp -r '" + other + "' '" + other + "2'").c_str()),
              0);
    const char* was = getenv(c.variable);
    const std::string kept = was ? was : "";
    for (const std::string& path : {other + "2", other}) {
      setenv(c.variable, path.c_str(), 1);
      ZarnPathsReset();
      DovrelPathsReset();
      hnd_reset();
      gEnded = -1;
      const int rc = Init({"-G", "BOILER", "-R", "PRESSURE", "-T", "1"});
      if (path == other) {
        EXPECT_EQ(rc, 1) << "the directory that fits: " << out_;
        EXPECT_EQ(gEnded, -1);
      } else {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(gEnded, 1);
        char text[512];
        cp866_to_unc(out_.c_str(), text, sizeof text);
        EXPECT_NE(std::string(text).find("длиннее 255 символов"), std::string::npos) << text;
      }
      if (HndWindow) PtDestroyWidget(HndWindow);
      Qv_detach();
    }
    if (was) setenv(c.variable, kept.c_str(), 1);
    else unsetenv(c.variable);
    ZarnPathsReset();
    DovrelPathsReset();
  }
}

TEST_F(Frame, FocusLossEndsUnlessAskedOrABoxIsOpen) {
  ASSERT_EQ(Init({"-G", "BOILER", "-R", "PRESSURE", "-T", "1"}), 1);
  ASSERT_EQ(hnd_setup(), 1);
  // An error box is open: the window stays.
  gOp.loseFocus = true;
  PtSetResource(Find("hnd_tstamp"), Pt_ARG_TEXT_STRING, "99/99/99", 0);
  FileMenu("Записать");
  EXPECT_FALSE(gOp.box.empty());
  EXPECT_NE(HndWindow, nullptr);
  EXPECT_EQ(gEnded, -1);
  PtTestWindowEvent(HndWindow, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_EQ(HndWindow, nullptr);
  EXPECT_EQ(gEnded, 0);

  Qv_detach();
  hnd_reset();
  gEnded = -1;
  ASSERT_EQ(Init({"-q", "-G", "BOILER", "-R", "PRESSURE", "-T", "1"}), 1);
  ASSERT_EQ(hnd_setup(), 1);
  PtTestWindowEvent(HndWindow, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_NE(HndWindow, nullptr);
  EXPECT_EQ(gEnded, -1);
}

TEST_F(Frame, PictureModeMenuCancelAndOpen) {
  ASSERT_EQ(Init({"-i", "01/02/20 10:11:12.500"}), 1);
  EXPECT_DOUBLE_EQ(std::fmod(DBIndexVal, 1.0), 0.5);
  EXPECT_EQ(HndMode, 0);
  gOp.steps = {{"Boiler", true}};
  EXPECT_EQ(hnd_setup(), 0);  // the picture menu cancelled
  gOp.steps = {{"Boiler", false}};
  ASSERT_EQ(hnd_setup(), 1);
  EXPECT_STREQ(PictFile, "boiler.pict");
  EXPECT_EQ(HndCount, 2);
  ASSERT_NE(HndRowWidgets[1][HND_ACTIVE], nullptr);
  // OPEN cancelled: the window stays as it was, with no picture file set.
  gOp.steps = {{"Boiler", true}};
  FileMenu("Открыть");
  EXPECT_STREQ(PictFile, "");
  EXPECT_NE(HndWindow, nullptr);
  EXPECT_EQ(HndCount, 2);
  FileMenu("Выход");
  EXPECT_EQ(gEnded, 0);
}

TEST_F(Frame, AMenuTagLongerThanItsNameIsRefusedNotCut) {
  // Cut to 48 characters the picture name would open boiler.pict; cut to 249 the point's text
  // would name data class 1 where the menu says 12.
  const std::string conf = tree_.path() + "/conf/Dialogs/";
  const std::string picture = "boiler.pict" + std::string(40, '_') + ".pict";
  ts::WriteFile(conf + picture, "<Boiler\nPressure|BOILER.N.PRESSURE.0\n");
  ts::WriteFile(conf + "boiler.pict" + std::string(37, '_'), "<Cut\nBurner|BOILER.L.BURNER.0\n");
  const std::string spec = "BOILER" + std::string(230, ' ') + ".N.PRESSURE.12";
  const struct {
    const char* mode;
    const char* menu;
    std::string tag;
    const char* limit;
  } cases[] = {{"0", "HND_PictMenu.dial", picture, "48"},
               {"1", "HND_MainMenu.dial", spec, "249"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ts::WriteFile(conf + c.menu, "Long|" + c.tag + ";");
    Qv_detach();
    hnd_reset();
    ASSERT_EQ(Init({"-M", c.mode}), 1) << out_;
    gOp.steps = {{"Long", false}};
    EXPECT_EQ(hnd_setup(), -1);
    EXPECT_EQ(HndWindow, nullptr);
    EXPECT_EQ(HndCount, 0);
    EXPECT_STREQ(PictFile, "");
    const std::string told = Utf8(PW_err_msg);
    EXPECT_NE(told.find(c.limit), std::string::npos) << told;
  }
}

// The first one answers the wake-up from its start on: with its window, and while it still
// waits in its opening menu (the picture menu, the main menu).
TEST_F(Frame, SecondStartWakesTheFirstAndOpensItsOwn) {
  if (access(ts::BinPath("HandEntry").c_str(), X_OK) != 0) GTEST_SKIP() << "HandEntry not built";
  ts::WriteFile(tree_.path() + "/conf/Dialogs/HND_MainMenu.dial", "Pressure|BOILER.N.PRESSURE.0;");
  const std::vector<std::vector<std::string>> firsts = {
      {"-q", "-G", "BOILER", "-R", "PRESSURE", "-T", "1"}, {"-q", "-M", "0"}, {"-q", "-M", "1"}};
  for (const auto& args : firsts) {
    SCOPED_TRACE(args.back());
    if (HndWindow) PtDestroyWidget(HndWindow);
    Qv_detach();
    hnd_reset();
    gEnded = -1;
    ts::Child first(ts::BinPath("HandEntry"), args, {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(ts::WaitForName("qvas/HANDENTRY", 20000));
    ASSERT_EQ(Init({"-G", "BOILER", "-R", "BURNER", "-T", "2"}), 1) << out_;
    EXPECT_EQ(gEnded, -1);
    ASSERT_EQ(hnd_setup(), 1);
    EXPECT_NE(HndWindow, nullptr);
    EXPECT_EQ(first.Wait(300), -1);  // the first one still runs
    first.Signal(SIGTERM);
    first.Wait(5000);
  }
}

// A send the server does not take (refused, answered with an error such as a locked record,
// the server gone): the window stays with its value, the row is marked and the box says why;
// once the server takes the write, SEND ends the window as after any entry. (A write answered
// -6 was stored, its history alone missed: that is a written row.)
TEST_F(Frame, AFailedSendKeepsTheWindowAndSaysWhy) {
  struct Case {
    const char* refuse;  // DOVREL_TEST_REFUSE_REQUESTS of the server; null: the server stops
  } cases[] = {{"9"}, {"9:-12"}, {nullptr}};
  for (const Case& c : cases) {
    const std::string label = c.refuse ? c.refuse : "server stopped";
    if (c.refuse) {
      server_.Halt();
      setenv("DOVREL_TEST_REFUSE_REQUESTS", c.refuse, 1);
      const std::string problem = server_.Resume(true);
      unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
      ASSERT_EQ(problem, "") << label;
    }
    hnd_reset();
    HndEndProgram = RecordEnd;
    gEnded = -1;
    gOp.box.clear();
    ASSERT_EQ(Init({"-G", "BOILER", "-R", "PRESSURE", "-T", "1"}), 1) << out_;
    ASSERT_EQ(hnd_setup(), 1);
    PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
    PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(value, "8.25");
    PtTestKey(value, Pk_Return, 0);
    const double typed = HndList->cur_value;
    if (!c.refuse) server_.Halt();
    testing::internal::CaptureStdout();
    FileMenu("Записать");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(gEnded, -1) << label;
    ASSERT_NE(HndWindow, nullptr) << label;
    EXPECT_FALSE(gOp.box.empty()) << label;
    if (!c.refuse) {
      // The server's texts are gone with it: the installation's own (25452) tells it.
      EXPECT_EQ(gOp.box, "Нет подключения к серверу DEMO");
    } else {
      EXPECT_NE(gOp.box.find("Значения не записаны: Drum pressure"), std::string::npos)
          << label << ": " << gOp.box;
      EXPECT_NE(HndList->alarm_flags & HND_ROW_UNWRITTEN, 0) << label;
      EXPECT_NE(std::string(PtTestText(HndRowWidgets[0][HND_DESC])).find("не записано"),
                std::string::npos) << label;
      EXPECT_EQ(PtGetLong(HndRowWidgets[0][HND_DESC], Pt_ARG_COLOR), 0xFF0000L) << label;
    }
    EXPECT_DOUBLE_EQ(HndList->cur_value, typed) << label;  // the value is kept for another SEND
    // The server takes writes again (its values as it keeps them on disk): the same window
    // writes and ends.
    server_.Halt();
    ASSERT_EQ(server_.Resume(true), "") << label;
    EXPECT_NE(Pressure(), typed) << label;
    gOp.box.clear();
    FileMenu("Записать");
    EXPECT_EQ(gOp.box, "") << label;
    EXPECT_EQ(gEnded, 0) << label;
    EXPECT_EQ(HndWindow, nullptr) << label;
    EXPECT_DOUBLE_EQ(Pressure(), typed) << label;
    Qv_detach();
  }
}

// The rights are those of the user in force at SEND, not of the one who opened the window;
// a write that is taken is an event naming that user.
class RightsAtTheAction : public Frame {};

TEST_F(RightsAtTheAction, HandEntrySend) {
  AddUsers();
  LogIn("chief");  // 240: the bar 0x200 does not count
  ASSERT_TRUE(OperatorEventsStart(DemoServer::kName));
  ASSERT_EQ(Init({"-G", "BOILER", "-R", "PRESSURE", "-T", "1"}), 1) << out_;
  ASSERT_EQ(hnd_setup(), 1);
  PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
  PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(value, "8.25");
  PtTestKey(value, Pk_Return, 0);
  struct Case {
    const char* user;  // null: nobody logged in
    int text;
  } cases[] = {{nullptr, 28901}, {"guest", 28901}, {"op", 28030}};
  for (const Case& c : cases) {
    const std::string label = c.user ? c.user : "logged out";
    int level = 0;
    if (c.user) LogIn(c.user);
    else ASSERT_EQ(LogoutAM(&level, 0, DemoServer::kName), 1);
    gOp.box.clear();
    FileMenu("Записать");
    EXPECT_EQ(gOp.box, Utf8(GetMsg(c.text, nullptr))) << label;
    EXPECT_EQ(gEnded, -1) << label;
    EXPECT_NE(HndWindow, nullptr) << label;
    EXPECT_DOUBLE_EQ(Pressure(), 6.35) << label;
  }
  EXPECT_EQ(OperatorEvents(DemoServer::kName), std::vector<std::string>{});
  LogIn("chief");
  FileMenu("Записать");
  EXPECT_EQ(gEnded, 0);
  EXPECT_DOUBLE_EQ(Pressure(), 8.25);
  // The value as the record keeps it (precision 2).
  EXPECT_EQ(OperatorEvents(DemoServer::kName, "PRESSURE"), std::vector<std::string>{"chief=8.25"});
}

// The entry bar that cannot be read (the server does not give the user's stored record) bars
// as the bar does, told in words: the start of a user below 240 is refused, and SEND by one
// writes nothing, the window keeping its value.
TEST_F(RightsAtTheAction, HandEntryWithTheBitsUnread) {
  AddUsers();
  UserRecord clerk{};
  std::snprintf(clerk.name, sizeof clerk.name, "clerk");
  std::snprintf(clerk.password, sizeof clerk.password, "pw");
  std::memset(clerk.nodeBits, 0xFF, sizeof clerk.nodeBits);
  ASSERT_EQ(AddUserAM(&clerk, 0x40, DemoServer::kName), 1);
  server_.Halt();
  setenv("DOVREL_TEST_REFUSE_REQUESTS", "106", 1);
  const std::string resumed = server_.Resume(false);
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  ASSERT_EQ(resumed, "");
  ASSERT_TRUE(ts::WaitUntil([] {
    ZarnServerListReset();
    ZarnTransportReset();
    int got = 0;
    return ClientServerAttach(64000, DemoServer::kName) &&
           LoginAM("op", "pw", 0, &got, DemoServer::kName) == 1;
  }, 20000));
  const std::string told = " не прочитаны с сервера DEMO. Действие запрещено";
  hnd_reset();
  gEnded = -1;
  gOp.box.clear();
  EXPECT_EQ(Init({}), 0);
  EXPECT_EQ(gEnded, 1);
  EXPECT_EQ(gOp.box, "Права пользователя op" + told);

  LogIn("chief");  // 240 passes without the bits
  hnd_reset();
  gEnded = -1;
  ASSERT_EQ(Init({"-G", "BOILER", "-R", "PRESSURE", "-T", "1"}), 1) << out_;
  ASSERT_EQ(hnd_setup(), 1);
  PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
  PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(value, "8.25");
  PtTestKey(value, Pk_Return, 0);
  LogIn("clerk");
  gOp.box.clear();
  FileMenu("Записать");
  EXPECT_EQ(gOp.box, "Права пользователя clerk" + told);
  EXPECT_EQ(gEnded, -1);
  EXPECT_NE(HndWindow, nullptr);
  EXPECT_DOUBLE_EQ(Pressure(), 6.35);
  LogIn("chief");
  FileMenu("Записать");
  EXPECT_EQ(gEnded, 0);
  EXPECT_DOUBLE_EQ(Pressure(), 8.25);
  Qv_detach();
}

// A value written to a point of another server is judged by that server's bars on the user
// in force at the send when it holds him (clerk, barred from entry there alone: refused,
// nothing written), else by his own server's (eng, held on DEMO only: written).
TEST_F(RightsAtTheAction, HandEntryOnAnotherServersPoint) {
  OtherServer other;
  ASSERT_EQ(other.Start(kSource, "group KEPT\nN K1 desc=\"Kept\" value=1 eu=0,100 prec=2\n"), "");
  int level = 0;
  for (const char* server : {DemoServer::kName, OtherServer::kName})
    ASSERT_EQ(LoginAM("admin", "", 0, &level, server), 1) << server;
  ASSERT_EQ(AddTestUsers({{"clerk", DemoServer::kName, 0, 0x40},
                          {"clerk", OtherServer::kName, 0x200, 0x40},
                          {"eng", DemoServer::kName, 0, 0x40}},
                         "pw"),
            "");
  auto kept = [] {
    uint8_t head[68] = {};
    CSQuery(6, OtherServer::kName, "KEPT", 1, "K1", nullptr, nullptr, 68, head);
    return LeGetF64(head, RecHead::Value);
  };
  LogIn("eng");
  ASSERT_EQ(Init({"-D", OtherServer::kName, "-G", "KEPT", "-R", "K1", "-T", "1"}), 1) << out_;
  ASSERT_EQ(hnd_setup(), 1);
  PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
  PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(value, "4.5");
  PtTestKey(value, Pk_Return, 0);
  ASSERT_DOUBLE_EQ(HndList->cur_value, 4.5);
  LogIn("clerk");
  gOp.box.clear();
  FileMenu("Записать");
  EXPECT_EQ(gOp.box, Utf8(GetMsg(28030, nullptr)));
  EXPECT_EQ(gEnded, -1);
  EXPECT_NE(HndWindow, nullptr);
  EXPECT_DOUBLE_EQ(kept(), 1);
  LogIn("eng");
  gOp.box.clear();
  FileMenu("Записать");
  EXPECT_EQ(gOp.box, "");
  EXPECT_EQ(gEnded, 0);
  EXPECT_DOUBLE_EQ(kept(), 4.5);
  Qv_detach();
}

// The start on another server's point (-D, as the table's row menu starts it) reads the entry
// bar where each write will: on that server where it holds the user, else on his own. Held there
// and barred there alone (clerk): refused at the start, told; not held there and barred at home
// (eng): refused; held there and let through there though barred at home (op): the window opens
// and his value is written.
TEST_F(RightsAtTheAction, HandEntryStartOnAnotherServersPoint) {
  OtherServer other;
  ASSERT_EQ(other.Start(kSource, "group KEPT\nN K1 desc=\"Kept\" value=1 eu=0,100 prec=2\n"), "");
  int level = 0;
  for (const char* server : {DemoServer::kName, OtherServer::kName})
    ASSERT_EQ(LoginAM("admin", "", 0, &level, server), 1) << server;
  ASSERT_EQ(AddTestUsers({{"clerk", DemoServer::kName, 0, 0x40},
                          {"clerk", OtherServer::kName, 0x200, 0x40},
                          {"eng", DemoServer::kName, 0x200, 0x40},
                          {"op", DemoServer::kName, 0x200, 0x40},
                          {"op", OtherServer::kName, 0, 0x40}},
                         "pw"),
            "");
  for (const char* name : {"clerk", "eng", "op"}) {
    SCOPED_TRACE(name);
    const bool lets = std::strcmp(name, "op") == 0;
    LogIn(name);
    hnd_reset();
    gEnded = -1;
    gOp.box.clear();
    ASSERT_EQ(Init({"-D", OtherServer::kName, "-G", "KEPT", "-R", "K1", "-T", "1"}), lets ? 1 : 0)
        << out_;
    EXPECT_EQ(gEnded, lets ? -1 : 1);
    EXPECT_EQ(gOp.box, lets ? "" : Utf8(GetMsg(28030, nullptr)));
  }
  ASSERT_EQ(hnd_setup(), 1);
  PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
  PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(value, "4.5");
  PtTestKey(value, Pk_Return, 0);
  FileMenu("Записать");
  EXPECT_EQ(gOp.box, "");
  EXPECT_EQ(gEnded, 0);
  uint8_t head[68] = {};
  CSQuery(6, OtherServer::kName, "KEPT", 1, "K1", nullptr, nullptr, 68, head);
  EXPECT_DOUBLE_EQ(LeGetF64(head, RecHead::Value), 4.5);
  Qv_detach();
}

// A picture of rows on two servers, the other one stopped before the send: the user's bits
// there cannot be read, so its row alone is refused, told in words naming the server, and
// marked unwritten; the row of DEMO, which allows him, is written.
TEST_F(RightsAtTheAction, HandEntryWritesTheRowsOfTheServersThatAllowIt) {
  OtherServer other;
  ASSERT_EQ(other.Start(kSource, "group KEPT\nN K1 desc=\"Kept\" value=1 eu=0,100 prec=2\n"), "");
  AddUsers();
  UserRecord eng{};  // held on DEMO alone, without bars
  std::snprintf(eng.name, sizeof eng.name, "eng");
  std::snprintf(eng.password, sizeof eng.password, "pw");
  std::memset(eng.nodeBits, 0xFF, sizeof eng.nodeBits);
  ASSERT_EQ(AddUserAM(&eng, 0x40, DemoServer::kName), 1);
  ts::WriteFile(tree_.path() + "/conf/Dialogs/two.pict",
                "<Two\nPressure|BOILER.N.PRESSURE.0\nKept|OTHER.KEPT.N.K1.0\n");
  LogIn("eng");
  ASSERT_EQ(Init({"-d", "two.pict"}), 1) << out_;
  ASSERT_EQ(hnd_setup(), 1);
  ASSERT_EQ(HndCount, 2);
  for (const auto& [row, typed] : {std::pair{0, "7.5"}, std::pair{1, "4.5"}}) {
    PtWidget_t* value = HndRowWidgets[row][HND_VALUE];
    PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(value, typed);
    PtTestKey(value, Pk_Return, 0);
  }
  other.Halt();
  gOp.box.clear();
  FileMenu("Записать");
  EXPECT_DOUBLE_EQ(Pressure(), 7.5);
  EXPECT_NE(gOp.box.find("Права пользователя eng не прочитаны с сервера OTHER"), std::string::npos)
      << gOp.box;
  EXPECT_EQ(gEnded, -1);
  EXPECT_NE(HndWindow, nullptr);
  EXPECT_EQ(PtGetString(HndRowWidgets[0][HND_DESC], Pt_ARG_TEXT_STRING), std::string("Pressure"));
  EXPECT_EQ(PtGetString(HndRowWidgets[1][HND_DESC], Pt_ARG_TEXT_STRING),
            "Kept (" + Utf8(GetMsg(27568, nullptr)) + ")");
  Qv_detach();
}

// A number no record can hold is refused in words; the value typed before stays.
TEST_F(Frame, AnInfiniteNumberIsRefused) {
  ASSERT_EQ(Init({"-G", "BOILER", "-R", "PRESSURE", "-T", "1"}), 1) << out_;
  ASSERT_EQ(hnd_setup(), 1);
  PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
  PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(value, "7.5");
  PtTestKey(value, Pk_Return, 0);
  ASSERT_DOUBLE_EQ(HndList->cur_value, 7.5);
  PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(value, "1e999");
  gOp.box.clear();
  PtTestKey(value, Pk_Return, 0);
  PtTestWait(50);
  EXPECT_EQ(gOp.box, "Неверное значение: 1e999");
  EXPECT_DOUBLE_EQ(HndList->cur_value, 7.5);
}

// In picture mode the window stays after a send: a row marked as not written gets its own
// label and colour back once a send writes it.
TEST_F(Frame, AMarkedRowIsClearedByTheSendThatWritesIt) {
  server_.Halt();
  setenv("DOVREL_TEST_REFUSE_REQUESTS", "9", 1);
  const std::string problem = server_.Resume(true);
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  ASSERT_EQ(problem, "");
  ASSERT_EQ(Init({"-d", "boiler.pict"}), 1) << out_;
  ASSERT_EQ(hnd_setup(), 1);
  PtWidget_t* desc = HndRowWidgets[0][HND_DESC];
  const std::string label = PtTestText(desc);
  const long colour = PtGetLong(desc, Pt_ARG_COLOR);
  testing::internal::CaptureStdout();
  FileMenu("Записать");
  testing::internal::GetCapturedStdout();
  EXPECT_NE(gOp.box.find("Значения не записаны"), std::string::npos) << gOp.box;
  EXPECT_EQ(std::string(PtTestText(desc)), label + " (не записано)");
  server_.Halt();
  ASSERT_EQ(server_.Resume(true), "");
  gOp.box.clear();
  FileMenu("Записать");
  EXPECT_EQ(gOp.box, "");
  EXPECT_NE(HndWindow, nullptr);
  EXPECT_EQ(std::string(PtTestText(desc)), label);
  EXPECT_EQ(PtGetLong(desc, Pt_ARG_COLOR), colour);
}

// A record's value as DataGrid's table of its group shows it (blanks around it off).
std::string GridValue(const char* group, const char* record) {
  PtCreateDvlListClass();
  PhDim_t dim{690, 390};
  PtArg_t a[1];
  PtSetArg(&a[0], Pt_ARG_DIM, &dim, 0);
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  PtWidget_t* list = PtCreateWidget(PtDvlList, window, 1, a);
  std::snprintf(GszServer, sizeof GszServer, "%s", DemoServer::kName);
  std::snprintf(GszGroup, sizeof GszGroup, "%s", group);
  GnFilter = 0;
  DgResetMarkers();
  NDispList(list);
  std::string shown = "<no row>";
  for (int i = 0; i < GnItems; ++i) {
    const DvlListCell* c = GspItemList[i].cells;
    if (!c[0].text || std::string(c[0].text).find(record) == std::string::npos) continue;
    shown = c[2].text ? c[2].text : "";
    const size_t first = shown.find_first_not_of(' '), last = shown.find_last_not_of(' ');
    shown = first == std::string::npos ? "" : shown.substr(first, last - first + 1);
  }
  PtDestroyWidget(window);
  return shown;
}

// Every field of the window typed at its maximum, minimum and middle and written through the
// window's own menu is what the record holds and what the window shows opened again. Left to
// the test: the time stamp (a time, typed as one: letters are refused with a box), the choice of
// updating the current value (where the value goes, not a value kept; set, so that the record
// holds it) and a number's value (a text field the harness fills with letters: typed as the
// numbers of the record's range and precision).
TEST_F(Frame, EveryFieldTypedIsWrittenAndShownAgain) {
  struct Case {
    const char* record;
    const char* type;
    const char* number[3];  // at the maximum, minimum and middle
  };
  // First, every field changed (a number's value typed as a number), then the window left by
  // Escape or by its frame's close (it has no Cancel) and the values' loss confirmed in the box
  // that asks: the record keeps every byte, and the window opened again shows what it showed.
  for (const Case& c : {Case{"PRESSURE", "1", {"16.00", "0.00", "8.25"}}, Case{"BURNER", "2", {}},
                        Case{"NOTE", "3", {}}})
    for (PtTestLeaving how : {PtTestByEscape, PtTestByClose}) {
      SCOPED_TRACE(testing::Message() << c.record << " " << PtTestLeavingName(how));
      auto record = [&c] {
        std::vector<char> rec(600, 0);
        CSQuery(6, DemoServer::kName, "BOILER", std::atoi(c.type), c.record, nullptr, nullptr,
                ZarnSizeof(std::atoi(c.type)), rec.data());
        return std::string(rec.begin(), rec.end());
      };
      const std::string before = record();
      ASSERT_EQ(Init({"-G", "BOILER", "-R", c.record, "-T", c.type}), 1) << out_;
      ASSERT_EQ(hnd_setup(), 1);
      // (The time stamp shows the clock's time as the window opens.)
      std::vector<PtTestField> shown = PtTestReadFields(HndWindow);
      shown.erase(std::remove_if(shown.begin(), shown.end(),
                                 [](const PtTestField& f) { return f.key == "hnd_tstamp"; }),
                  shown.end());
      PtWidget_t* stamp = Find("hnd_tstamp");
      PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
      const bool number = c.number[0] != nullptr;
      PtTestFillOptions options;
      options.skip = [&](PtWidget_t* w) { return w == stamp || (number && w == value); };
      EXPECT_FALSE(PtTestFillFields(HndWindow, options).empty());
      if (number) {
        PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
        PtTestType(value, c.number[0]);
        PtTestKey(value, Pk_Return, 0);
      }
      gOp.boxes.clear();
      EXPECT_EQ(PtTestLeaveUnsaved(HndWindow, how), 0);
      EXPECT_EQ(gOp.boxes.size(), 1u) << "the loss asked about";
      EXPECT_EQ(HndWindow, nullptr);
      EXPECT_EQ(gEnded, 0);
      EXPECT_EQ(PtTestBytesDifference(before, record()), "");
      EndRun();
      ASSERT_EQ(Init({"-G", "BOILER", "-R", c.record, "-T", c.type}), 1) << out_;
      ASSERT_EQ(hnd_setup(), 1);
      EXPECT_EQ(PtTestJoin(PtTestCompareFields(HndWindow, shown)), "");
      PtDestroyWidget(HndWindow);
      EndRun();
    }
  for (const Case& c : {Case{"PRESSURE", "1", {"16.00", "0.00", "8.25"}}, Case{"BURNER", "2", {}},
                        Case{"NOTE", "3", {}}})
    for (const PtTestFillPass& pass : PtTestFillPasses()) {
      const PtTestChoice choice = pass.choice;
      SCOPED_TRACE(testing::Message() << c.record << " " << choice);
      ASSERT_EQ(Init({"-G", "BOILER", "-R", c.record, "-T", c.type}), 1) << out_;
      ASSERT_EQ(hnd_setup(), 1);
      EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(HndWindow)), "");
      PtWidget_t* stamp = Find("hnd_tstamp");
      PtWidget_t* update = Find("hnd_update_cv");
      PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
      const bool number = c.number[0] != nullptr;
      PtTestFillOptions options;
      options.choice = choice;
      options.edit_in_middle = pass.edit_in_middle;
      options.skip = [&](PtWidget_t* w) { return w == stamp || w == update || (number && w == value); };
      std::vector<PtTestField> typed = PtTestFillFields(HndWindow, options);
      if (number) {
        PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
        PtTestType(value, c.number[choice]);
        PtTestKey(value, Pk_Return, 0);
        typed.push_back(PtTestField{"hnd_vtext", "text", c.number[choice]});
      }
      // A time an hour ago, to the millisecond.
      char when[40];
      const std::time_t t = std::time(nullptr) - 3600 + 60 * int(choice);
      std::strftime(when, sizeof when, "%d/%m/%y %H:%M:%S.250", std::localtime(&t));
      PtSetResource(stamp, Pt_ARG_TEXT_STRING, "", 0);
      PtTestType(stamp, when);
      PtTestKey(stamp, Pk_Return, 0);
      if (!PtTestIsSet(update)) PtTestClick(update);
      ASSERT_EQ(gEnded, -1);
      FileMenu("Записать");
      ASSERT_EQ(gEnded, 0) << gOp.box;
      uint8_t rec[600] = {};
      ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", std::atoi(c.type), c.record, nullptr, nullptr,
                        ZarnSizeof(std::atoi(c.type)), rec), 1);
      EXPECT_DOUBLE_EQ(LeGetF64(rec, RecHead::TimeStamp), TimeStamp(t, 250));
      if (number) EXPECT_DOUBLE_EQ(LeGetF64(rec, RecHead::Value), std::atof(c.number[choice]));
      // DataGrid shows the value written as it was typed (the last field typed is the value's).
      EXPECT_EQ(GridValue("BOILER", c.record), number ? std::string(c.number[choice]) : typed.back().typed);
      EndRun();
      ASSERT_EQ(Init({"-G", "BOILER", "-R", c.record, "-T", c.type}), 1) << out_;
      ASSERT_EQ(hnd_setup(), 1);
      EXPECT_EQ(PtTestJoin(PtTestCompareFields(HndWindow, typed)), "");
      PtDestroyWidget(HndWindow);
      EndRun();
    }
}

// A new counter's first reading, typed, is its baseline: the meter's standing goes into no
// total (a meter at 123456 put all of it into its totals); the next reading adds its advance.
// Also for a counter made showing its total (slot 1) but never stamped.
TEST_F(Frame, ANewCountersFirstReadingTypedIsItsBaseline) {
  for (const auto& [record, shown] : {std::pair<const char*, uint8_t>{"METER", 0}, {"SHOWN", 1}}) {
    SCOPED_TRACE(record);
    std::vector<uint8_t> image(size_t(ZarnSizeof(4)), 0);
    image[RecHead::SlotShown] = shown;
    LePutU16(image.data(), AccumulatorRec::Mode, 1);
    LePutF64(image.data(), AccumulatorRec::WrapValue, 1e9);
    ASSERT_EQ(CSQuery(8, DemoServer::kName, "BOILER", 4, record, nullptr, nullptr, int(image.size()),
                      image.data()), 1);
    struct Case {
      const char* reading;
      double total;
    } cases[] = {{"123456", 0}, {"123460", 4}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.reading);
      ASSERT_EQ(Init({"-G", "BOILER", "-R", record, "-T", "4"}), 1) << out_;
      ASSERT_EQ(hnd_setup(), 1);
      PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
      ASSERT_NE(value, nullptr);
      PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
      PtTestType(value, c.reading);
      PtTestKey(value, Pk_Return, 0);
      if (!PtTestIsSet(Find("hnd_update_cv"))) PtTestClick(Find("hnd_update_cv"));
      FileMenu("Записать");
      ASSERT_EQ(gEnded, 0) << gOp.box;
      uint8_t rec[600] = {};
      ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 4, record, nullptr, nullptr, ZarnSizeof(4), rec), 1);
      EXPECT_DOUBLE_EQ(LeGetF64(rec, AccumulatorRec::PreviousReading), std::atof(c.reading));
      EXPECT_DOUBLE_EQ(LeGetF64(rec, AccumulatorRec::Slot1), c.total);
      for (size_t at : AccumulatorRec::PeriodTotals) EXPECT_DOUBLE_EQ(LeGetF64(rec, at), c.total) << at;
      EndRun();
    }
  }
}

// The same over a picture of three rows (a number, a state, a text), each with its active
// toggle: a row left active is written with its value, one cleared keeps its value and is
// marked inactive in the record, and the window opened again shows each row as written.
TEST_F(Frame, EveryRowOfAPictureTypedIsWrittenAndShownAgain) {
  ts::WriteFile(tree_.path() + "/conf/Dialogs/rows.pict",
                "<Rows\nPressure|BOILER.N.PRESSURE.0\nBurner|BOILER.L.BURNER.0\nNote|BOILER.S.NOTE.0\n");
  const char* numbers[] = {"16.00", "0.00", "8.25"};
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    ASSERT_EQ(Init({"-d", "rows.pict"}), 1) << out_;
    ASSERT_EQ(hnd_setup(), 1);
    ASSERT_EQ(HndCount, 3);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(HndWindow)), "");
    PtWidget_t* stamp = Find("hnd_tstamp");
    PtWidget_t* update = Find("hnd_update_cv");
    PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
    PtTestFillOptions options;
    options.choice = choice;
    options.edit_in_middle = pass.edit_in_middle;
    options.skip = [&](PtWidget_t* w) { return w == stamp || w == update || w == value; };
    std::vector<PtTestField> typed = PtTestFillFields(HndWindow, options);
    PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(value, numbers[choice]);
    PtTestKey(value, Pk_Return, 0);
    const bool active = PtTestIsSet(HndRowWidgets[0][HND_ACTIVE]);
    if (!active) {
      // Inactive rows keep their values: the window opened again shows the toggles as left.
      typed.erase(std::remove_if(typed.begin(), typed.end(),
                                 [](const PtTestField& f) { return f.key.rfind("hnd_active", 0) != 0; }),
                  typed.end());
    } else {
      typed.push_back(PtTestField{"hnd_vtext", "text", numbers[choice]});
    }
    const double before = Pressure();
    if (!PtTestIsSet(update)) PtTestClick(update);
    FileMenu("Записать");
    ASSERT_EQ(gOp.box, "");
    EXPECT_DOUBLE_EQ(Pressure(), active ? std::atof(numbers[choice]) : before);
    uint8_t head[68] = {};
    ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 1, "PRESSURE", nullptr, nullptr, 68, head), 1);
    EXPECT_EQ((LeGetU32(head, RecHead::Flags) & 0x800000) != 0, !active);
    PtDestroyWidget(HndWindow);
    EndRun();
    ASSERT_EQ(Init({"-d", "rows.pict"}), 1) << out_;
    ASSERT_EQ(hnd_setup(), 1);
    EXPECT_EQ(PtTestJoin(PtTestCompareFields(HndWindow, typed)), "");
    PtDestroyWidget(HndWindow);
    EndRun();
  }
}

// A row whose kind (its data class) is not how its record stores the value writes what the
// record stores: a number record shown as text takes the number its text reads (a text that is
// no number is refused in words, the value kept), a text record shown as a date the date's text.
TEST_F(Frame, ARowOfAnotherKindWritesWhatItsRecordStores) {
  struct Case {
    const char* record;
    const char* type;
    const char* dataClass;
    const char* shown;  // what the row shows first
    const char* typed;
  };
  for (const Case& c : {Case{"PRESSURE", "1", "3", "6.35", "7.25"},
                        Case{"NOTE", "3", "1", "ok", "01/02/24 10:20:30.000"}}) {
    SCOPED_TRACE(c.record);
    ASSERT_EQ(Init({"-G", "BOILER", "-R", c.record, "-T", c.type, "-I", c.dataClass}), 1) << out_;
    ASSERT_EQ(hnd_setup(), 1);
    PtWidget_t* value = HndRowWidgets[0][HND_VALUE];
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::string(PtTestText(value)), c.shown);
    const bool number = std::string(c.type) == "1";
    if (number) {
      PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
      PtTestType(value, "abc");
      gOp.box.clear();
      PtTestKey(value, Pk_Return, 0);
      PtTestWait(50);
      EXPECT_EQ(gOp.box, "Неверное значение: abc");
      EXPECT_DOUBLE_EQ(HndList->cur_value, 6.35);
    }
    PtSetResource(value, Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(value, c.typed);
    PtTestKey(value, Pk_Return, 0);
    PtTestClick(Find("hnd_tstamp_set"));
    gOp.box.clear();
    FileMenu("Записать");
    ASSERT_EQ(gEnded, 0) << gOp.box;
    if (number) EXPECT_DOUBLE_EQ(Pressure(), 7.25);
    EXPECT_EQ(GridValue("BOILER", c.record), c.typed);
    EndRun();
  }
}

}  // namespace

// Made as small as the operator can make it, the window keeps its time stamp, its buttons, the
// point chooser and the rows whole in every mode; in the picture mode the rows scroll within
// it. The window was cut, its Set button and values out of reach.
TEST_F(Frame, TheWindowMadeSmallKeepsEveryControlWhole) {
  ts::WriteFile(tree_.path() + "/conf/Dialogs/rows.pict",
                "<Rows\nPressure|BOILER.N.PRESSURE.0\nBurner|BOILER.L.BURNER.0\nNote|BOILER.S.NOTE.0\n");
  ts::WriteFile(tree_.path() + "/conf/Dialogs/HND_MainMenu.dial", "Pressure|BOILER.N.PRESSURE.0;");
  struct Case {
    std::vector<std::string> args;
    const char* menu;  // the item chosen in the opening menu, or none
  } cases[] = {
      {{"-d", "rows.pict"}, nullptr},
      {{"-M", "1"}, "Pressure"},
      {{"-M", "2"}, nullptr},
      {{"-G", "BOILER", "-R", "PRESSURE", "-T", "1"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PtTestJoin(c.args));
    ASSERT_EQ(Init(c.args), 1) << out_;
    if (c.menu) gOp.steps = {{c.menu, false}};
    ASSERT_EQ(hnd_setup(), 1);
    ASSERT_NE(HndWindow, nullptr);
    EXPECT_EQ(PtTestJoin(ts::ControlsNotWhole(HndWindow)), "") << "as opened";
    ASSERT_EQ(PtTestWindowResize(HndWindow, 40, 40), 0);
    EXPECT_EQ(PtTestJoin(ts::ControlsNotWhole(HndWindow)), "") << "made small";
    if (HndMode == 0) {
      // The rows' area takes the window below the time stamp and scrolls to the rows.
      PhArea_t window{}, area{};
      PtWidgetArea(HndWindow, &window);
      PtWidgetArea(Find("hnd_scrollarea"), &area);
      EXPECT_EQ(area.pos.y + area.size.h, window.size.h);
      EXPECT_EQ(area.size.w, window.size.w);
    }
    PtDestroyWidget(HndWindow);
    ASSERT_TRUE(PtTestWaitUntil([] { return HndWindow == nullptr; }, 5000));
    Qv_detach();
    hnd_reset();
    HndEndProgram = RecordEnd;
    gEnded = -1;
  }
}
