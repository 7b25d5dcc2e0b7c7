// ./demo.sh without a display, in the background: the whole suite comes up on the demo plant
// through the launcher, every main window is drawn into the screenshot folder, and SIGTERM
// ends it through the launcher's shutdown, which stops everything, the server saving its groups.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gui/events.h"
#include "platform/gui/image.h"
#include "platform/testsupport/testsupport.h"

namespace ts = dovrel::test;

namespace {

// One row per deliverable and main window: <program>-<window>.png. (PanelSmith's drawing
// window opens empty, as the editor starts on a new drawing: its tool window stands for it.)
const char* const kWindows[] = {
    "Dovrel-PBDOVREL",          "AlarmBoard-base",          "PanelView-BoilerHouse",
    "EventBoard-base",          "ClockSet-date_time_window", "ReportRun-СПИСОК ОТЧЕТОВ",
    "ReportView-SHIFT",         "RightSmith-base",          "MsgSmith-MsgSmith",
    "FaultLog-base",            "ServerBoard-base",         "DataGrid-DataGrid",
    "HistoryView-hist_view_window", "RecipePanel-RecpL_window", "DbForge-DbForge",
    "PanelSmith-Tools",         "PixelEdit-base",
    "CurveSmith-trends_window", "ReportSmith-Новый Отчет",  "RecipeSmith-RecpB_window",
    "AlarmSetup-AlmConf",       "IoSetup-base",             "IoStatus-base",
    "CurveWatch-Boiler",        "TallyPanel-TallyPanel",    "DialogSmith-eddial_window",
    "HandEntry-HandEntryWindow", "AlarmGate-AlarmGate",     "Lockout-Lockout",
    "Dizuvovaz-Dizuvovaz",      "DbTransfer-dbTransfer",    "CurveMenu-menu",
};

// The fill of the flame failure's unacknowledged alarm line: the colour of its failure state,
// red as every alarm state of the demo, so that the failure stands out.
constexpr uint32_t kAlarmLineColour = 0xFF0000;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row
};

bool Load(const std::string& path, Picture* out) {
  PhImage_t* image = PxLoadImage(path.c_str(), nullptr);
  if (image == nullptr) return false;
  out->width = image->size.w;
  out->height = image->size.h;
  const int bytes = out->width > 0 ? image->bpl / out->width : 0;
  if (bytes >= 3) {
    for (int y = 0; y < out->height; ++y)
      for (int x = 0; x < out->width; ++x) {
        const uint8_t* p = image->image + y * image->bpl + x * bytes;
        // Pixels as stored: blue, green, red (and alpha).
        out->pixels.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
      }
  }
  PhReleaseImage(image);
  free(image);
  return !out->pixels.empty();
}

size_t Colours(const Picture& p) {
  return std::set<uint32_t>(p.pixels.begin(), p.pixels.end()).size();
}

// The processes whose program lies in the demo's installation.
std::vector<std::string> DemoProcesses(const std::string& run) {
  std::vector<std::string> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    char exe[4096];
    const std::string link = std::string("/proc/") + e->d_name + "/exe";
    ssize_t n = readlink(link.c_str(), exe, sizeof exe - 1);
    if (n <= 0) continue;
    exe[n] = 0;
    if (std::string(exe).rfind(run + "/", 0) == 0) found.push_back(exe);
  }
  closedir(proc);
  return found;
}

// The programs a dialog file's items start: the tags, the launcher's own actions ("_EXIT_")
// left out.
std::vector<std::string> Programs(const std::string& dial) {
  std::vector<std::string> out;
  for (size_t at = 0; (at = dial.find('|', at)) != std::string::npos;) {
    const size_t end = dial.find_first_of(";\n", ++at);
    const std::string tag = dial.substr(at, end == std::string::npos ? end : end - at);
    if (!tag.empty() && tag[0] != '_') out.push_back(tag);
  }
  return out;
}

time_t Modified(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

TEST(Demo, HeadlessRunDrawsEveryMainWindowAndStopsTheSuite) {
  ASSERT_EQ(PtInit(nullptr), 0);
  ts::TempDir dir;
  const std::string run = dir / "run";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("DOVREL_SCREENSHOT_DIR");
  unsetenv("QT_QPA_PLATFORM");
  // Started as a script starts it in the background: SIGINT ignored, its output in a file. Once
  // the plant is live, SIGTERM stops it as Ctrl-C does.
  const std::string out = dir / "demo.out";
  struct sigaction ignore = {}, saved = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &saved);
  ts::Child demo("/bin/sh", {"-c", "exec \"$0\" >\"$1\" 2>&1", std::string(DOVREL_SOURCE_DIR) + "/demo.sh", out},
                 {"DOVREL_DEMO_DIR=" + run, "DOVREL_BUILD_DIR=" DOVREL_BUILD_DIR,
                  "DOVREL_SOUND_FILE=" + dir / "sounds.log"});
  sigaction(SIGINT, &saved, nullptr);
  ASSERT_TRUE(demo.ok());
  // (The limits grow with the build's factor: a sanitizer build runs the suite slower.)
  const bool live = ts::WaitUntil(
      [&] { return ts::ReadFile(out).find("The demo plant is live") != std::string::npos; },
      480000 * DOVREL_TEST_TIME_FACTOR);
  EXPECT_TRUE(live) << ts::ReadFile(out);
  // The console's record table, shown once the plant is live: its columns stand in line
  // whatever the texts (Russian state texts too), counted in letters.
  const std::string table = "  flags ";
  EXPECT_TRUE(ts::WaitUntil([&] { return ts::ReadFile(out).find(table) != std::string::npos; },
                            120000 * DOVREL_TEST_TIME_FACTOR));
  {
    std::set<size_t> columns;
    std::istringstream lines(ts::ReadFile(out));
    std::string shown;
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find(table);
      // (A text record's text may be longer than its column and move the rest along.)
      if (at == std::string::npos || line.find(".S.") != std::string::npos) continue;
      size_t letters = 0;
      for (size_t i = 0; i < at; ++i) letters += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
      columns.insert(letters);
      shown += line + "\n";
    }
    EXPECT_EQ(columns.size(), 1u) << shown;
  }
  EXPECT_TRUE(demo.Signal(SIGTERM));
  ASSERT_EQ(demo.Wait(110000 * DOVREL_TEST_TIME_FACTOR), 0)
      << ts::ReadFile(out) << ts::ReadFile(run + "/Dovrel.log");
  EXPECT_NE(ts::ReadFile(out).find("Stopped."), std::string::npos) << ts::ReadFile(out);

  const std::string shots = run + "/screenshots";
  for (const char* window : kWindows) {
    SCOPED_TRACE(window);
    Picture picture;
    ASSERT_TRUE(Load(shots + "/" + window + ".png", &picture));
    EXPECT_GE(Colours(picture), 3u);
  }

  // The alarm list opened on the flame failure's alarm line, in the alarm colour.
  Picture alarms;
  ASSERT_TRUE(Load(shots + "/AlarmBoard-base.png", &alarms));
  EXPECT_GT(std::count(alarms.pixels.begin(), alarms.pixels.end(), kAlarmLineColour), 2000);

  // Every program the bar's menus, DataGrid's row menus and the mimics start is installed.
  std::vector<std::string> reached = {"Access", "AlarmSweep", "Control", "CurveWatch",
                                      "HistoryView", "DbForge", "Dizuvovaz", "TallyPanel",
                                      "DialogSmith", "ReportView"};
  for (const char* dial : {"Dovrel/Tools.SuperUser.dial", "Dovrel/Tools.Viewer.dial",
                           "Dovrel/Tools.FirstOp.dial",
                           "DataGrid/Numeric.dial", "DataGrid/Logical.dial", "DataGrid/Text.dial",
                           "DataGrid/Accumulator.dial", "DataGrid/Status.dial"}) {
    const std::vector<std::string> programs = Programs(ts::ReadFile(run + "/install/Dial/" + dial));
    EXPECT_FALSE(programs.empty()) << dial;
    reached.insert(reached.end(), programs.begin(), programs.end());
  }
  for (const std::string& program : reached)
    EXPECT_EQ(access((run + "/install/bin/" + program).c_str(), X_OK), 0) << program;

  // Nothing of the demo is left running, the server saved its groups on the way out, and no
  // program of the start file failed to start.
  EXPECT_EQ(DemoProcesses(run), std::vector<std::string>{});
  const time_t started = Modified(run + "/install/default/DovrelStart");
  for (const char* group : {"BOILER", "PUMPS", "METERING", "GLOBALS"})
    EXPECT_GT(Modified(run + "/config/Database/" + group + ".Group"), started) << group;
  const std::string faults = ts::ReadFile(run + "/config/System/FaultLog.dat");
  EXPECT_EQ(faults.find("\x8d\xa5 \xe3\xa4\xa0\xab\xae\xe1\xec \xa7\xa0\xaf\xe3\xe1\xe2\xa8\xe2\xec"),
            std::string::npos)
      << faults;
  // The programs' output, kept in the launcher's log, tells of no fault (in a sanitizer build
  // a program's report goes there).
  const std::string log = ts::ReadFile(run + "/Dovrel.log");
  for (const char* fault : {"runtime error:", "Sanitizer"})
    EXPECT_EQ(log.find(fault), std::string::npos) << fault << " in the launcher's log:\n" << log;
}

}  // namespace
