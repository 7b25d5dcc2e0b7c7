// CurveWatch: its configuration file and retrieve windows as tables with a set clock, the
// window utilities, and the program started against the real server on a temporary tree.
#include "trend/viewer/curvewatch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/ByteOrder.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/records.h"
#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/testsupport/deepdir.h"
#include "platform/gui/image.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvinit.h"
#include "trend/common/mcontext.h"
#include "toolkit/qvmsg.h"
#include "trend/common/trenddefaults.h"
#include "trend/engine/tests/drivers_fixture.h"
#include "trend/engine/trendfile.h"
#include "trend/engine/trendlayout.h"
#include "trend/engine/trendretrieve.h"

namespace drivers_test {
namespace {

double g_now = 0;
double TestNow() { return g_now; }

// 2026-12-13 hh:mm:ss UTC.
double At(int h, int m, int s) { return 1797120000.0 + h * 3600 + m * 60 + s; }

TEST(CurveWatchConfig, AppConfigKeys) {
  ts::TempDir dir;
  const std::string path = dir / "AppConfig.txt";
  struct Case {
    const char* name;
    std::string text;
    int result;
    const char* value;
  } cases[] = {
      {"joined by =", "[Trends]\nSCROLL_KEY_SIZE=BIG\n", 0, "BIG"},
      {"by blanks around =", "# c\n[ Trends ]\n  SCROLL_KEY_SIZE = BIG  \n", 0, "BIG"},
      {"by a blank", "[Trends]\nSCROLL_KEY_SIZE BIG\n", 0, "BIG"},
      {"in a later section", "[Trends]\n[Other]\nSCROLL_KEY_SIZE=big\n", 0, "big"},
      {"before the section", "SCROLL_KEY_SIZE=BIG\n[Trends]\n", -3, ""},
      {"no section", "[Other]\nSCROLL_KEY_SIZE=BIG\n", -2, ""},
      {"a header without ]", "[Trends\nSCROLL_KEY_SIZE=BIG\n", -2, ""},
      {"no value", "[Trends]\nSCROLL_KEY_SIZE=\n", -4, ""},
      {"a value too long", "[Trends]\nSCROLL_KEY_SIZE=0123456789012345678901234567890123\n", -4, ""},
      {"a long line's tail", "[Trends]\n#" + std::string(300, ' ') + "SCROLL_KEY_SIZE=BIG\n", -3, ""},
  };
  for (const Case& c : cases) {
    ts::WriteFile(path, c.text);
    char value[32] = "";
    int err = 0;
    EXPECT_EQ(app_cfg_parse(path.c_str(), "Trends", "SCROLL_KEY_SIZE", value, sizeof value, &err),
              c.result) << c.name;
    EXPECT_STREQ(value, c.value) << c.name;
  }
  EXPECT_EQ(app_cfg_parse((dir / "none").c_str(), "Trends", "X", nullptr, 1, nullptr), -1);
  char text[] = " \t a b \r\n";
  EXPECT_STREQ(strip(text), "a b");
}

// Under a configuration root of some 490 bytes the options come from the system's own
// AppConfig.txt, not from AppConfig.tx beside it, which the path cut to 511 bytes names.
TEST(CurveWatchConfig, AppConfigUnderALongRoot) {
  ts::TempDir dir;
  const std::string root = ts::DeepDir(dir.path(), 511 - strlen("/System/AppConfig.tx"));
  ASSERT_NE(root, "");
  ASSERT_EQ(mkdir((root + "/System").c_str(), 0755), 0);
  ASSERT_TRUE(ts::WriteFile(root + "/System/AppConfig.txt",
                            "[Trends]\nSCROLL_KEY_SIZE=BIG\nRIGHT_BUTTON_MOUSE=1\n"));
  ASSERT_TRUE(ts::WriteFile(root + "/System/AppConfig.tx", "[Trends]\nSCROLL_KEY_SIZE=SMALL\n"));
  const char* was = getenv("CONFPATH");
  const std::string conf = was ? was : "";
  setenv("CONFPATH", root.c_str(), 1);
  ZarnPathsReset();
  FlagRightButton = 0;
  def_add_trend_options();
  if (was) setenv("CONFPATH", conf.c_str(), 1);
  else unsetenv("CONFPATH");
  ZarnPathsReset();
  EXPECT_EQ(ScrollKeySize, 1);
  EXPECT_EQ(FlagRightButton, 1);
}

class CurveWatchWindows : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    reset_curvewatch_options();
    set_trend_clock(TestNow);
  }
  void TearDown() override {
    reset_curvewatch_options();
    set_trend_clock(nullptr);
    unsetenv("TZ");
  }
  static RtrvParams Time(double start, double stop) {
    RtrvParams w{};
    w.flags = 0x01;
    w.window_start = start;
    w.window_stop = stop;
    w.interval = 60;
    return w;
  }
};

TEST_F(CurveWatchWindows, FromTheOptions) {
  struct Case {
    const char* name;
    const char *start, *stop;
    double span;
    int round;
    double now;
    int result;
    double want_start, want_stop;
  } cases[] = {
      {"-b now -c 15 -l 0.5", "now", "", 0.5, 15, At(10, 7, 30), 1, At(10, 0, 0), At(10, 30, 0)},
      {"-e now -c 15", "", "now", 0, 15, At(10, 7, 30), 1, At(9, 0, 0), At(10, 15, 0)},
      {"-e now -c 15 on the quarter", "", "now", 0, 15, At(10, 15, 0), 1, At(9, 0, 0), At(10, 30, 0)},
      {"-l 2 -e a time", "", "13/12/26 12:00:00", 2, 0, At(13, 0, 0), 1, At(10, 0, 0), At(12, 0, 0)},
      {"-l 2 alone: the stored start, two hours", "", "", 2, 0, At(13, 0, 0), 1, At(9, 0, 0), At(11, 0, 0)},
      {"-l 9000 refused", "", "", 9000, 0, At(13, 0, 0), 0, At(9, 0, 0), At(9, 30, 0)},
      {"-l -1 refused", "", "", -1, 0, At(13, 0, 0), 0, At(9, 0, 0), At(9, 30, 0)},
      {"a time that does not parse", "soon", "", 0, 0, At(13, 0, 0), 0, At(9, 0, 0), At(9, 30, 0)},
  };
  for (const Case& c : cases) {
    reset_curvewatch_options();
    snprintf(StartStr[0], sizeof StartStr[0], "%s", c.start);
    snprintf(StopStr[0], sizeof StopStr[0], "%s", c.stop);
    PlotSpan[0] = c.span;
    RoundConst = c.round;
    g_now = c.now;
    RtrvParams w = Time(At(9, 0, 0), At(9, 30, 0));
    EXPECT_EQ(update_rtrv_params_from_args(&w, 0), c.result) << c.name << ": " << PW_err_msg;
    EXPECT_DOUBLE_EQ(w.window_start, c.want_start) << c.name;
    if (c.result) {
      EXPECT_DOUBLE_EQ(w.window_stop, c.want_stop) << c.name;
    }
  }
}

// A number window's start and stop: a decimal comma taken as meant, a text that is no number
// refused (never cut to its number part or read as 0).
TEST_F(CurveWatchWindows, NumbersOfANumberWindow) {
  struct Case {
    const char *start, *stop;
    int result;
    double want_start, want_stop;
  } cases[] = {
      {"10,5", "20", 1, 10.5, 20},
      {"10.5", "20,25", 1, 10.5, 20.25},
      {"12a", "20", 0, 5, 50},
      {"10", "2O", 0, 10, 50},
      {"10", "1,5,0", 0, 10, 50},
  };
  g_now = At(13, 0, 0);
  for (const Case& c : cases) {
    reset_curvewatch_options();
    snprintf(StartStr[0], sizeof StartStr[0], "%s", c.start);
    snprintf(StopStr[0], sizeof StopStr[0], "%s", c.stop);
    RtrvParams w{};
    w.window_start = 5;
    w.window_stop = 50;
    w.interval = 1;
    EXPECT_EQ(update_rtrv_params_from_args(&w, 0), c.result) << c.start << " " << c.stop;
    EXPECT_DOUBLE_EQ(w.window_start, c.want_start) << c.start << " " << c.stop;
    EXPECT_DOUBLE_EQ(w.window_stop, c.want_stop) << c.start << " " << c.stop;
  }
}

TEST_F(CurveWatchWindows, TheWindowsAreaFromTheOptions) {
  ASSERT_EQ(PtInit("startup_test"), 0);
  int left = 0, top = 0, right = 0, bottom = 0;
  PtFrameSize(0x73F0, 0, &left, &top, &right, &bottom);
  ASSERT_GT(left + right, 0);
  ASSERT_GT(top + bottom, 0);
  struct Case {
    const char* name;
    short x, y, w, h;
    int fit, absolute;
    PhArea_t want;
  } cases[] = {
      {"the stored window", -1, -1, 0, 0, 0, 0, {{30, 40}, {500, 300}}},
      {"-W -H without -z", -1, -1, 800, 600, 0, 0, {{30, 40}, {500, 300}}},
      {"-z -W 800 -H 520: the frame taken off", -1, -1, 800, 520, 1, 0,
       {{30, 40}, {static_cast<unsigned short>(800 - left - right),
                  static_cast<unsigned short>(520 - top - bottom)}}},
      {"-z with -W alone", 0, 5, 640, 0, 1, 1,
       {{0, 5}, {static_cast<unsigned short>(640 - left - right), 300}}},
  };
  for (const Case& c : cases) {
    reset_curvewatch_options();
    TrendPosX = c.x;
    TrendPosY = c.y;
    TrendSizeW = c.w;
    TrendSizeH = c.h;
    ResizeTrend = c.fit;
    AbsPositioning = c.absolute;
    PlotRec plot{};
    plot.x = 30;
    plot.y = 40;
    plot.width = 500;
    plot.height = 300;
    const PhArea_t area = trend_window_area(&plot);
    EXPECT_EQ(area.size.w, c.want.size.w) << c.name;
    EXPECT_EQ(area.size.h, c.want.size.h) << c.name;
    EXPECT_EQ(plot.width, c.want.size.w) << c.name;
    EXPECT_EQ(plot.height, c.want.size.h) << c.name;
    EXPECT_EQ(plot.page.size.w, c.want.size.w) << c.name;
    EXPECT_EQ(plot.x, c.want.pos.x) << c.name << ": the plot keeps the position given";
    EXPECT_EQ(plot.y, c.want.pos.y) << c.name;
  }
}

TEST_F(CurveWatchWindows, WindowUtilities) {
  // The list window on the interval's grid.
  RtrvParams w{};
  w.interval = 30;
  w.window_start = 100;
  w.window_stop = 175;
  ASSERT_EQ(set_rtrv_list_vals(&w, 2), 1);
  EXPECT_DOUBLE_EQ(w.list_start, 90);
  EXPECT_DOUBLE_EQ(w.list_stop, 180);
  w.window_stop = 180;
  set_rtrv_list_vals(&w, 2);
  EXPECT_DOUBLE_EQ(w.list_stop, 180) << "a stop on a multiple stays";
  // Intervals: too small for a numeric window, enough for a time window; none at all.
  g_now = 5000;
  w.interval = 1e-6;
  EXPECT_EQ(set_rtrv_list_vals(&w, 1), 0);
  RtrvParams t = Time(1000, 2000);
  t.interval = 0.001;
  EXPECT_EQ(check_rtrv_params(&t, 15, 2, 0, 0), 1);
  t.interval = 0;
  EXPECT_EQ(check_rtrv_params(&t, 3, -1, 0, 0), 1);
  EXPECT_EQ(t.total, 0u) << "no sample count without an interval";
  // A window of more samples than the count holds, or an endless one: refused.
  RtrvParams n{};
  n.interval = 1e-5;
  n.window_start = 0;
  n.window_stop = 1e12;
  EXPECT_EQ(check_rtrv_params(&n, 15, 0, 0, 1e300), -1);
  n.interval = 1;
  n.window_stop = 1e6;
  EXPECT_EQ(check_rtrv_params(&n, 15, 0, 0, 1e300), 1);
  EXPECT_EQ(n.total, 1000001u);
  n.window_stop = HUGE_VAL;
  EXPECT_EQ(check_rtrv_params(&n, 15, 0, 0, HUGE_VAL), -1);
  // Equal bounds 0 and 0 on a time window: up to now.
  t = Time(1000, 6000);
  EXPECT_EQ(check_rtrv_params(&t, 3, 0, 0, 0), -1) << "a stop after now";
  t = Time(1000, 4000);
  EXPECT_EQ(check_rtrv_params(&t, 3, 0, 0, 0), 1);
  EXPECT_EQ(t.flags & 0x02, 0x02);
  // A start-only window: the rest follows the start.
  t.flags |= 0x40;
  t.window_start = 1500;
  EXPECT_EQ(check_rtrv_params(&t, 15, 2, 0, 0), 0);
  EXPECT_DOUBLE_EQ(t.window_stop, 1500);
  EXPECT_DOUBLE_EQ(t.span, 0);
  // Moved to end at a stop: the span kept, or 900 s and 100 when there is none.
  t = Time(1000, 4000);
  set_rtrv_from_stop_val(&t, 10000);
  EXPECT_DOUBLE_EQ(t.window_start, 7000);
  EXPECT_DOUBLE_EQ(t.list_stop, 10000);
  t = Time(1000, 1000);
  set_rtrv_from_stop_val(&t, 10000);
  EXPECT_DOUBLE_EQ(t.span, 900);
  w = RtrvParams{};
  set_rtrv_from_stop_val(&w, 50);
  EXPECT_DOUBLE_EQ(w.window_start, -50);
}

// ---- The program ------------------------------------------------------------------------------

class CurveWatchProgram : public DriversEnv {
 protected:
  void TearDown() override {
    free_trend(&Trend);
    Trnd_ptr = nullptr;
    DriversEnv::TearDown();
  }
  // The plant, the picture in the installation and a trend "Boiler" of FLOW in <root>/Formats.
  void Start() {
    ASSERT_NO_FATAL_FAILURE(StartPlant(true));
    ASSERT_TRUE(get_ZarnDBInfo(nullptr, nullptr, nullptr, 0, 0, 0, nullptr)) << PW_err_msg;
    ASSERT_GT(Make("FLOW", Image(1, 0x800).f64(336, 100)), 0);
    const std::string pict = MvrPath() + "/Pict/CurveWatch";
    ASSERT_EQ(system(("mkdir -p " + pict + " " + (root_ / "Formats")).c_str()), 0);
    ts::WriteFile(pict + "/trend_disp.wgtw",
                  ts::ReadFile(std::string(DOVREL_SOURCE_DIR) +
                               "/demo/install/Pict/CurveWatch/trend_disp.wgtw"));
    DB_id = 4;
    ASSERT_EQ(set_trend_defaults(&Trend, 0), 1);
    GraphRec* g = Trend->plot->graphs[0];
    set_track_defaults(&g->tracks[0], 0, 0, 0, 3, 0);
    DbSelectInfo s = Selection(1, "FLOW");
    g->tracks[0]->slots[0] = static_cast<int16_t>(
        assign_data_structs(&s, 0, &Trend->used, 4, Trend->fields, Trend->dbinfos,
                            Trend->readinfos, Trend->count, TREND_POINTS));
    update_axis_trak_num_array(g->axes[2], 1, 'a');
    snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root_.path().c_str());
    ASSERT_EQ(write_trend_file((root_ / "Formats/Boiler").c_str()), 1) << PW_err_msg;
  }
  int Run(const std::vector<std::string>& args, const std::string& trends = "") {
    // This process's environment names the server; the trends and the installation added.
    std::vector<std::string> env = {"MVRPATH=" + MvrPath(),
                                    "TRNDPATH=" + (trends.empty() ? root_.path() : trends),
                                    "QT_QPA_PLATFORM=offscreen"};
    ts::Child c(ts::BinPath("CurveWatch"), args, env);
    return c.Wait(30000);
  }

  ts::TempDir root_;
};

TEST_F(CurveWatchProgram, StartUpFailuresAndAHardcopy) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(Run({"-f", "Boiler", "-A", "5", "-X", "0", "-Y", "0", "-H", "100"}), 255)
      << "an embedded trend without -W";
  EXPECT_EQ(Run({"-Q"}), 255) << "a bad option";
  ts::TempDir empty;
  ASSERT_EQ(system(("mkdir -p " + (empty / "Formats")).c_str()), 0);
  EXPECT_EQ(Run({}, empty.path()), 255) << "nothing in Formats";
  EXPECT_EQ(Run({"-f", "Missing"}), 255);
  // A hardcopy of the trend into a BMP file, without a window.
  const std::string out = root_ / "out.bmp";
  EXPECT_EQ(Run({"-f", "Boiler", "-C", "-F", out, "-O"}), 0);
  PhImage_t* page = PxLoadImage(out.c_str(), nullptr);
  ASSERT_NE(page, nullptr) << out;
  EXPECT_GE(page->size.w, Trend->plot->width);
  const std::string kept = std::string(DOVREL_BIN_DIR) + "/../artefacts/curvewatch_hardcopy.png";
  ASSERT_EQ(system(("mkdir -p " + std::string(DOVREL_BIN_DIR) + "/../artefacts").c_str()), 0);
  PxWriteImage(kept.c_str(), page, nullptr, Pi_FORMAT_PNG, 0);
  PhReleaseImage(page);
  free(page);
  // A hardcopy file the disk refuses at any stage: the run fails, and the file printed before
  // stays as it was.
  const std::string printed = ts::ReadFile(out);
  for (const char* at : {"open", "write", "commit"}) {
    SCOPED_TRACE(at);
    ts::FailingWrites failing(out, at);
    EXPECT_EQ(Run({"-f", "Boiler", "-C", "-F", out, "-O"}), 255);
    EXPECT_TRUE(ts::ReadFile(out) == printed);
  }
  // Without -f: the first trend of Formats.
  const std::string first = root_ / "first.bmp";
  EXPECT_EQ(Run({"-C", "-F", first, "-O"}), 0);
  EXPECT_EQ(ts::ReadFile(first).substr(0, 2), "BM");
}

// A start that fails says why on the operator's terminal in his language: the numbered text
// (stored CP866) and the path or name put into it (typed in UTF-8, or a directory named in
// CP866) read whole on a UTF-8 terminal, and so does the usage text of a bad option.
TEST_F(CurveWatchProgram, AFailedStartIsSaidReadablyOnAUtf8Terminal) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto text = [](int number) {  // the numbered text up to its first argument, in UTF-8
    const std::string utf8 = Cp866ToUtf8(Qvmsgtxt(number, nullptr, nullptr, 0));
    return utf8.substr(0, utf8.find('%'));
  };
  const std::string cp866Name = Utf8ToCp866("Котёл");
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string trends;             // TRNDPATH below the root ("": the root)
    std::vector<std::string> said;  // in the output, in UTF-8
  } cases[] = {
      {"a trend file not there", {"-f", "Котёл"}, "",
       {"CurveWatch: " + text(25000) + (root_ / "Formats/Котёл")}},
      {"a trend named in CP866", {"-f", cp866Name}, "",
       {"CurveWatch: " + text(25000) + (root_ / "Formats/Котёл")}},
      // Before the viewer has its server: the words of the installation's message files.
      {"a root named in CP866", {}, Utf8ToCp866("Тренды"),
       {"CurveWatch: " + text(25000) + (root_ / "Тренды")}},
      {"a root with signs CP866 has none for", {}, "«Котёл»—é",
       {"CurveWatch: " + text(25000) + (root_ / "«Котёл»—é")}},
      {"a bad option", {"-f", cp866Name, "-Q"}, "",
       {"CurveWatch: Invalid option 'Q'", "Name of trend format file (Value = Котёл)"}},
  };
  ASSERT_FALSE(text(25000).empty());
  ASSERT_TRUE(text(25000).rfind("Msg#", 0) == std::string::npos) << "the server's texts";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = root_ / "said.txt";
    const std::string trends = c.trends.empty() ? root_.path() : root_ / c.trends;
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >\"$OUT\" 2>&1",
                                     ts::BinPath("CurveWatch")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ts::Child child("/bin/sh", args,
                    {"MVRPATH=" + MvrPath(), "TRNDPATH=" + trends, "QT_QPA_PLATFORM=offscreen",
                     "OUT=" + out, "LANG=ru_RU.UTF-8", "LC_ALL=ru_RU.UTF-8"});
    ASSERT_TRUE(child.ok());
    const int status = child.Wait(30000);
    if (status < 0) child.Kill();
    EXPECT_EQ(status, 255);
    const std::string said = ts::ReadFile(out);
    EXPECT_TRUE(IsUtf8(said.c_str())) << said;
    for (const std::string& piece : c.said)
      EXPECT_NE(said.find(piece), std::string::npos) << piece << "\n" << said;
  }
}

// The trend of one point by its index (-i) on the template: a point that is not there ends the
// start-up rather than show the template's own point as if it were the one asked for.
// A trend root longer than the viewer's path holds is refused: cut, it names another root,
// whose trend of the same name would be shown.
TEST_F(CurveWatchProgram, ATrendRootTooLongIsRefused) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string other = root_.path() + "/" + std::string(254 - root_.path().size(), 'r');
  ASSERT_EQ(other.size(), 255u);
  ASSERT_EQ(system(("mkdir -p " + other + "/Formats && cp " + (root_ / "Formats/Boiler") + " " +
                    other + "/Formats/").c_str()),
            0);
  const std::string out = root_ / "other.bmp";
  EXPECT_EQ(Run({"-f", "Boiler", "-C", "-F", out, "-O"}, other + "2"), 255);
  EXPECT_NE(access(out.c_str(), F_OK), 0) << "no trend printed";
  EXPECT_EQ(Run({"-f", "Boiler", "-C", "-F", out, "-O"}, other), 0) << "the root that fits";
}

TEST_F(CurveWatchProgram, ThePointOfAnIndexThatIsNotThere) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(system(("mkdir -p " + MvrPath() + "/default").c_str()), 0);
  ASSERT_EQ(write_trend_file((MvrPath() + "/default/Dummy").c_str()), 1) << PW_err_msg;
  const int flow = static_cast<int>(CSGetIndex(kServer, "PLANT", 1, "FLOW") & 0xFFFF);
  ASSERT_GT(flow, 0);
  const std::string out = root_ / "point.bmp";
  EXPECT_EQ(Run({"-i", std::to_string(flow), "-J", kServer, "-C", "-F", out, "-O"}), 0);
  EXPECT_EQ(ts::ReadFile(out).substr(0, 2), "BM");
  const std::string none = root_ / "none.bmp";
  EXPECT_EQ(Run({"-i", "999", "-J", kServer, "-C", "-F", none, "-O"}), 255);
  EXPECT_TRUE(ts::ReadFile(none).empty());
  // An index beyond sixteen bits is refused, not wrapped onto another point (here FLOW's).
  const std::string wrapped = root_ / "wrapped.bmp";
  EXPECT_EQ(Run({"-i", std::to_string(flow + 65536), "-J", kServer, "-C", "-F", wrapped, "-O"}),
            255);
  EXPECT_TRUE(ts::ReadFile(wrapped).empty());
  // An index mistyped with a letter is refused, not read as its leading digits (FLOW's).
  const std::string typo = root_ / "typo.bmp";
  EXPECT_EQ(Run({"-i", std::to_string(flow) + "O", "-J", kServer, "-C", "-F", typo, "-O"}), 255);
  EXPECT_TRUE(ts::ReadFile(typo).empty());
}

// -C on an online trend prints the windows ending now, as the screen would show them; -O
// prints the stored ones.
TEST_F(CurveWatchProgram, AHardcopyOfAnOnlineTrendEndsNow) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // FLOW held at 100 from a sample an hour back; the trend stored on a day long past, red.
  const int flow = static_cast<int>(CSGetIndex(kServer, "PLANT", 1, "FLOW") & 0xFFFF);
  std::vector<uint8_t> head(68, 0);
  LePutU16(head.data(), 2, 1);
  LePutF64(head.data(), 4, std::floor(double(std::time(nullptr))) - 3600);
  LePutF64(head.data(), 12, 100);
  LePutU32(head.data(), 20, 0x800 | 0x4000);
  ASSERT_EQ(WriteByIndex(flow, head, 0, 1), 1);
  GraphRec* g = Trend->plot->graphs[0];
  g->tracks[0]->colour = 0xFF0000;
  for (RtrvParams* w : {&Trend->rtrv, g->rtrv[0]}) {
    if (!w) continue;
    w->window_start = w->list_start = 978307200;  // 2001-01-01
    w->window_stop = w->list_stop = 978307200 + 3600;
    w->span = 3600;
  }
  ASSERT_EQ(write_trend_file((root_ / "Formats/Old").c_str()), 1) << PW_err_msg;
  auto red = [&](const std::vector<std::string>& mode) {
    const std::string out = root_ / "old.bmp";
    std::vector<std::string> args = {"-f", "Old", "-C", "-F", out};
    args.insert(args.end(), mode.begin(), mode.end());
    EXPECT_EQ(Run(args), 0);
    PhImage_t* page = PxLoadImage(out.c_str(), nullptr);
    if (!page) return -1;
    int n = 0;
    for (int y = 0; y < page->size.h; ++y)
      for (int x = 0; x < page->size.w; ++x) n += (PiGetPixelRGB(page, x, y) & 0xFFFFFF) == 0xFF0000;
    PhReleaseImage(page);
    free(page);
    return n;
  };
  // The legend and the axis take the track's colour in both; the line only where there is data.
  const int online = red({}), offline = red({"-O"});
  EXPECT_GT(online, offline + 100) << "online: the last hour, FLOW's line across it";
}

TEST_F(CurveWatchProgram, AUserBarredFromTrends) {
  ASSERT_NO_FATAL_FAILURE(Start());
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  UserRecord op{};
  strcpy(op.name, "op");
  strcpy(op.password, "pw");
  memset(op.nodeBits, 0xFF, sizeof op.nodeBits);
  op.functions = kUserBarTrends;
  ASSERT_EQ(AddUserAM(&op, 0x25, nullptr), 1);
  ASSERT_EQ(LoginAM("op", "pw", 0, &level, nullptr), 1);
  EXPECT_EQ(level, 0x25);
  const std::string out = root_ / "barred.bmp";
  EXPECT_EQ(Run({"-f", "Boiler", "-C", "-F", out, "-O"}), 255);
  EXPECT_EQ(ts::ReadFile(out), "") << "nothing printed";
  EXPECT_NE(ts::ReadFile(tree_.conf() + "/System/FaultLog.dat").find("CurveWatch"),
            std::string::npos);
}

// The server answers the viewer's first question of who is logged in, then refuses the next
// (busy): the bar of the user barred from trends cannot be checked, and the viewer does not
// start, saying why; it never takes the failed read for a user without bars.
TEST_F(CurveWatchProgram, AUserWhoseBarCannotBeReadIsNotLetThrough) {
  // Request 105 (who is logged in): this process's start and the viewer's attach are answered,
  // the viewer's check of the bar is refused.
  ts::SetEnvironment({"DOVREL_TEST_REFUSE_REQUESTS=105", "DOVREL_TEST_REFUSE_FROM=3"});
  Start();
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  unsetenv("DOVREL_TEST_REFUSE_FROM");
  if (HasFatalFailure()) return;
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  UserRecord op{};
  strcpy(op.name, "op");
  strcpy(op.password, "pw");
  memset(op.nodeBits, 0xFF, sizeof op.nodeBits);
  op.functions = kUserBarTrends;
  ASSERT_EQ(AddUserAM(&op, 0x25, nullptr), 1);
  ASSERT_EQ(LoginAM("op", "pw", 0, &level, nullptr), 1);
  const std::string out = root_ / "unread.bmp";
  EXPECT_EQ(Run({"-f", "Boiler", "-C", "-F", out, "-O"}), 255);
  EXPECT_EQ(ts::ReadFile(out), "") << "nothing printed";
  const std::string log = ts::ReadFile(tree_.conf() + "/System/FaultLog.dat");
  EXPECT_NE(log.find(Utf8ToCp866("Права пользователя op не прочитаны с сервера")), std::string::npos)
      << log;
}

TEST_F(CurveWatchProgram, TheDemoTrends) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ts::TempDir trends;
  ts::Child make(ts::BinPath("DemoTrends"), {trends.path(), MvrPath(), kServer});
  ASSERT_EQ(make.Wait(30000), 0);
  EXPECT_EQ(ts::ReadFile(trends / "LastTrendFile"), "Boiler\n");
  EXPECT_EQ(ts::ReadFile(trends / "SnapshotDir"), trends / "Snapshots" + "\n");
  EXPECT_EQ(ts::ReadFile(MvrPath() + "/default/Dummy").substr(0, 11), TREND_FILE_HEADER);
  // Every demo trend opens below the launcher's bar and the alarm list (which end at y 190 on
  // the demo's screen), the single-point template too: none at the defaults' 20,20.
  for (const std::string& file : {trends / "Formats/Boiler", trends / "Formats/Pumps",
                                  trends / "Formats/BoilerDay", MvrPath() + "/default/Dummy"}) {
    ASSERT_EQ(read_trend_file(file.c_str()), 1) << file << ": " << PW_err_msg;
    EXPECT_GE(Trend->plot->y, 200) << file;
  }
  // The track dialog's point list: the numeric points as designations.
  const std::string points = ts::ReadFile(trends / "Dial/trend_trak.dial");
  EXPECT_EQ(points.substr(0, points.find(';')), std::string(kServer) + ".BOILER.N.TEMP_OUT.0.0");
  ASSERT_EQ(read_trend_file((trends / "Formats/BoilerDay").c_str()), 1) << PW_err_msg;
  EXPECT_DOUBLE_EQ(Trend->rtrv.span, 86400);
  EXPECT_GT(Trend->rtrv.window_stop, std::time(nullptr) - 3600.0);
  EXPECT_EQ(Trend->plot->ngraphs, 2);
  for (const char* name : {"Boiler", "Pumps", "BoilerDay"}) {
    const std::string out = root_ / (std::string(name) + ".bmp");
    EXPECT_EQ(Run({"-f", name, "-C", "-F", out, "-O"}, trends.path()), 0) << name;
    EXPECT_EQ(ts::ReadFile(out).substr(0, 2), "BM") << name;
  }
  // The trend of one point from the installation's template.
  const int index = static_cast<int>(CSGetIndex(kServer, "PLANT", 1, "FLOW") & 0xFFFF);
  ASSERT_GT(index, 0);
  const std::string out = root_ / "point.bmp";
  EXPECT_EQ(Run({"-i", std::to_string(index), "-J", kServer, "-C", "-F", out, "-O"}, trends.path()), 0);
  EXPECT_EQ(ts::ReadFile(out).substr(0, 2), "BM");
}

TEST_F(CurveWatchProgram, OneInstanceOfATrend) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<std::string> env = {"MVRPATH=" + MvrPath(), "TRNDPATH=" + root_.path(),
                                  "QT_QPA_PLATFORM=offscreen"};
  ts::Child first(ts::BinPath("CurveWatch"), {"-1", "-f", "Boiler", "-O"}, env);
  ASSERT_TRUE(first.ok());
  // The first one registers the trend's name early in its start-up (a loaded machine may take
  // a while to start it).
  ASSERT_TRUE(ts::WaitForName("CurveWatch/Boiler", 60000))
      << "the first one ended with " << first.Wait(0);
  // The second start of the same trend wakes the first and ends, no failure to whoever
  // started it.
  ts::Child second(ts::BinPath("CurveWatch"), {"-1", "-f", "Boiler", "-O"}, env);
  EXPECT_EQ(second.Wait(20000), QV_EXIT_RUNNING_COPY);
  EXPECT_EQ(first.Wait(0), -1) << "the first one goes on";
  first.Kill();
}

TEST_F(CurveWatchProgram, AnEmbeddedRegion) {
  ASSERT_EQ(PtInit("startup_test"), 0);
  reset_curvewatch_options();
  TrendParentRid = 77;
  TrendPosX = 10;
  TrendPosY = 20;
  TrendSizeW = 300;
  TrendSizeH = 200;
  EmbeddedPlot = 1;
  AllowOnlineOperation = 0;
  PtWidget_t* region = create_trend_draw_region(nullptr);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(PtWidgetClass(region), PtRegion);
  EXPECT_EQ(PtGetLong(region, Pt_ARG_REGION_FIELDS) & 0x4DF, 0x4DF);
  EXPECT_EQ(PtGetLong(region, Pt_ARG_REGION_FLAGS) & 0x100001, 0x100001);
  EXPECT_EQ(PtGetLong(region, Pt_ARG_REGION_SENSE) & 0x1427E, 0x1427E);
  EXPECT_EQ(PtGetLong(region, Pt_ARG_REGION_PARENT), 77);
  EXPECT_EQ(PtGetLong(region, Pt_ARG_REGION_OWNER), getpid());
  PhArea_t area{};
  PtWidgetArea(region, &area);
  EXPECT_EQ(area.size.w, 300);
  EXPECT_EQ(TrendRid, PtWidgetRid(region));
  PtDestroyWidget(region);
  TrendWidget = nullptr;
  EmbeddedPlot = 0;
  reset_curvewatch_options();
}

TEST_F(CurveWatchProgram, AValueWrittenShowsAtTheNextTick) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(PtInit("startup_test"), 0);
  reset_curvewatch_options();
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", MvrPath().c_str());
  // The trend in a window, the last ten minutes a point a minute, FLOW on a fixed 0-100 scale.
  TrakRec* t = Trend->plot->graphs[0]->tracks[0];
  t->state |= TRS_VISIBLE;
  t->dependent.method = 0;
  t->colour = Pg_RED;
  Trend->plot->width = 400;
  Trend->plot->height = 300;
  const PhArea_t area{{0, 0}, {400, 300}};
  Trend->plot->page = area;
  TrendWindow = create_trend_window(&area);
  ASSERT_TRUE(TrendWindow);
  PtRealizeWidget(TrendWindow);
  set_plot_areas(Trend->plot);
  ASSERT_TRUE(create_trend_draw_region(TrendWindow));
  install_trend_program_hooks();
  McInit(TrendWidget);
  McStop();
  const int index = Trend->dbinfos[t->slots[0] - 1]->db_index;
  double v = 90;
  ASSERT_EQ(put_ZarnDBVal(kServer, 1, index, 12, &v, nullptr, nullptr, 0), 1);
  // FLOW's history of the last 40 minutes, a sample a minute, at 50.
  const double now = std::floor(double(std::time(nullptr)));
  for (int j = 0; j <= 40; ++j) {
    std::vector<uint8_t> head(68, 0);
    LePutU16(head.data(), 2, 1);
    LePutF64(head.data(), 4, now - 2400 + 60 * j);
    LePutF64(head.data(), 12, 50);
    LePutU32(head.data(), 20, 0x800 | 0x4000);
    ASSERT_EQ(WriteByIndex(index, head, 0, 1), 1);
  }
  OnlineUpdateRate = 100000;  // ticks are driven by the test
  const PhArea_t& d = Trend->plot->graphs[0]->data[0];
  const TrakPixels& b = t->pixels[0];
  ts::WaitUntil([&] {
    OnlineOperation = 0;
    switch_online_offline(1);
    return b.count > 10;
  }, 10000);
  ASSERT_GT(b.count, 10);
  // The newest value at the next tick: the last point drawn at 90 of 100.
  v = 10;
  ASSERT_EQ(put_ZarnDBVal(kServer, 1, index, 12, &v, nullptr, nullptr, 0), 1);
  Trend->plot->graphs[0]->sample_step[0] = std::max(Trend->plot->graphs[0]->sample_step[0], 1.0);
  g_now = Trend->plot->graphs[0]->dbndx[0]->points[b.count - 1].value +
          Trend->plot->graphs[0]->sample_step[0] * 1.5;
  set_trend_clock(TestNow);
  PhEvent_t ev{};
  ev.type = Ph_EV_TIMER;
  PtCallbackInfo_t info{};
  info.event = &ev;
  trend_raw_event_cb(TrendWidget, nullptr, &info);
  PtTestWait(50);
  const PhPoint_t last = b.current[b.count - 1];
  EXPECT_EQ(last.y, d.size.h - 1 - static_cast<int>(10 * d.size.h / 100.0)) << "at 10 of 100";
  EXPECT_EQ(PtTestPixel(TrendWidget, d.pos.x + last.x, d.pos.y + last.y), Pg_RED);
  set_trend_clock(nullptr);
  McDestroy();
  PtDestroyWidget(TrendWindow);
  TrendWindow = TrendWidget = nullptr;
  OnlineOfflineButton = nullptr;
  OnlineOperation = 0;
  reset_trend_hooks();
}

}  // namespace
}  // namespace drivers_test
