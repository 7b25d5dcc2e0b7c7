// ./demo.sh on a real X display: an X server without a screen (Xvfb) with the openbox window
// manager, the suite started through the launcher on it, and what the operator meets checked
// with the X server's own view of the windows (xwininfo, xprop, xdotool): where the windows
// open (clear of the launcher's bar, not piled at one point), who has the keyboard while alarms
// arrive, the alarm list brought back from its icon and from the bar, balloons, Enter and
// Escape in dialogs, pop-up menus that take a choice and close on Escape, a report item added
// through ReportSmith's menu, and a trend shown inside a mimic's window. The launcher's
// shutdown stops the suite; what is left of it is killed, then the window manager and the X
// server. Without the X server or its tools the test is skipped with the reason.
//
// DOVREL_TEST_DISPLAYS ("first-last") limits the display numbers tried (default 50-99).
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/testsupport.h"

namespace ts = dovrel::test;

namespace {

constexpr int kScreenWidth = 1600, kScreenHeight = 1000;
// Bounded waits for what the suite does on a loaded two-core machine; the alarms of the demo
// plant come every few seconds.
constexpr int kWait = 60000;

// ---- running the X tools ----

// A command's standard output (through the shell; its errors dropped), trailing newlines off.
std::string Out(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool Ok(const std::string& command) { return system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool OnPath(const std::string& tool) {
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// ---- the X server's view ----

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Overlaps(const Rect& o) const {
    return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
  }
};

struct Window {
  unsigned long id = 0;
  Rect client;  // the program's canvas on the screen
  Rect frame;   // with the window manager's frame around it
  bool viewable = false;
};

long Field(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + key.size(), nullptr, 10);
}

Window Info(unsigned long id) {
  Window w;
  w.id = id;
  const std::string info = Out("xwininfo -id " + std::to_string(id));
  w.client = Rect{int(Field(info, "Absolute upper-left X:")), int(Field(info, "Absolute upper-left Y:")),
                  int(Field(info, "Width:")), int(Field(info, "Height:"))};
  w.viewable = info.find("IsViewable") != std::string::npos;
  // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
  int l = 0, r = 0, t = 0, b = 0;
  const std::string extents = Out("xprop -id " + std::to_string(id) + " _NET_FRAME_EXTENTS");
  const size_t eq = extents.find('=');
  if (eq != std::string::npos) std::sscanf(extents.c_str() + eq + 1, "%d, %d, %d, %d", &l, &r, &t, &b);
  w.frame = Rect{w.client.x - l, w.client.y - t, w.client.w + l + r, w.client.h + t + b};
  return w;
}

// The window ids in a text: decimal words (xdotool) or hexadecimal ones with "0x" (xprop,
// xwininfo, whose geometries and counts are passed over).
std::vector<unsigned long> Ids(const std::string& text, bool hex = false) {
  std::vector<unsigned long> ids;
  std::stringstream in(text);
  for (std::string word; in >> word;) {
    if (hex && word.rfind("0x", 0) != 0) continue;
    char* end = nullptr;
    const unsigned long id = std::strtoul(word.c_str(), &end, 0);
    if (id && (*end == 0 || *end == ',')) ids.push_back(id);
  }
  return ids;
}

// The shown windows whose title matches the pattern (a regular expression).
std::vector<Window> Titled(const std::string& pattern) {
  std::vector<Window> out;
  for (unsigned long id : Ids(Out("xdotool search --onlyvisible --name " + Quote(pattern))))
    out.push_back(Info(id));
  return out;
}

// The shown windows of a program (its class).
std::vector<Window> OfClass(const std::string& cls) {
  std::vector<Window> out;
  for (unsigned long id : Ids(Out("xdotool search --onlyvisible --class " + Quote("^" + cls + "$"))))
    out.push_back(Info(id));
  return out;
}

// The shown windows of a process (of some size, framed by the window manager: no pop-up).
std::vector<Window> OfProcess(pid_t pid) {
  std::vector<Window> out;
  for (unsigned long id : Ids(Out("xdotool search --onlyvisible --pid " + std::to_string(pid)))) {
    Window w = Info(id);
    if (w.viewable && w.client.w > 40 && w.client.h > 40 && w.frame.h > w.client.h) out.push_back(w);
  }
  return out;
}

// The one shown window titled exactly so (id 0 while there is none).
Window One(const std::string& title) {
  std::vector<Window> found = Titled("^" + title + "$");
  return found.size() == 1 ? found[0] : Window{};
}

bool Waited(const std::function<bool()>& pred) { return ts::WaitUntil(pred, kWait); }

unsigned long Focus() { return std::strtoul(Out("xdotool getwindowfocus").c_str(), nullptr, 10); }

// The managed windows from the bottom of the stack to its top.
std::vector<unsigned long> Stacking() {
  std::string s = Out("xprop -root _NET_CLIENT_LIST_STACKING");
  const size_t hash = s.find('#');
  if (hash == std::string::npos) return {};
  std::replace(s.begin(), s.end(), ',', ' ');
  return Ids(s.substr(hash + 1), true);
}

bool Above(unsigned long upper, unsigned long lower) {
  const std::vector<unsigned long> s = Stacking();
  auto u = std::find(s.begin(), s.end(), upper), l = std::find(s.begin(), s.end(), lower);
  return u != s.end() && l != s.end() && u > l;
}

std::string WmState(unsigned long id) {
  const std::string s = Out("xprop -id " + std::to_string(id) + " WM_STATE");
  return s.find("Iconic") != std::string::npos ? "Iconic" : s.find("Normal") != std::string::npos ? "Normal" : "";
}

// The override-redirect windows shown now (pop-up menus, balloons) and their kinds.
struct Popup {
  Window w;
  std::string type;  // _NET_WM_WINDOW_TYPE
};
std::vector<Popup> Popups() {
  std::vector<Popup> out;
  const std::string tree = Out("xwininfo -root -children");
  for (unsigned long id : Ids(tree, true)) {
    const std::string stats = Out("xwininfo -stats -id " + std::to_string(id));
    if (stats.find("IsViewable") == std::string::npos ||
        stats.find("Override Redirect State: yes") == std::string::npos)
      continue;
    Window w = Info(id);
    if (w.client.w <= 3 || w.client.h <= 3) continue;
    out.push_back({w, Out("xprop -id " + std::to_string(id) + " _NET_WM_WINDOW_TYPE")});
  }
  return out;
}

// A pop-up menu shown now (no balloon).
bool MenuUp(Window* menu) {
  for (const Popup& p : Popups())
    if (p.type.find("TOOLTIP") == std::string::npos) {
      if (menu) *menu = p.w;
      return true;
    }
  return false;
}

void Click(int x, int y, int button = 1) {
  Ok("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click " +
     std::to_string(button));
}
// Clicks the window at (dx, dy) from its frame's corner until done holds, the frame read anew
// at each try and the click made only while the window is shown: a click the window manager
// has not taken yet on a loaded machine, or a new alarm that raised the list meanwhile, is met
// by another try. before runs ahead of each click (to lay the windows out again). Bounded by
// the tests' wait.
bool ClickUntil(unsigned long id, int dx, int dy, const std::function<bool()>& done,
                const std::function<void()>& before = {}) {
  return ts::WaitUntil([&] {
    if (before) before();
    const Window w = Info(id);
    if (!w.viewable) return false;
    Click(w.frame.x + dx, w.frame.y + dy);
    return ts::WaitUntil(done, 5000);
  }, kWait);
}
void Key(const std::string& keys) { Ok("xdotool key --delay 60 " + keys); }

// A signature of the screen's pixels in a rectangle.
std::string Pixels(const Rect& r) {
  char geometry[64];
  std::snprintf(geometry, sizeof geometry, "%dx%d+%d+%d", r.w, r.h, r.x, r.y);
  return Out(std::string("import -silent -window root -crop ") + geometry + " -format '%#' info:");
}

// The processes whose program lies in the demo's installation.
std::vector<pid_t> DemoProcesses(const std::string& run, const char* name = nullptr) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    char exe[4096];
    const std::string link = std::string("/proc/") + e->d_name + "/exe";
    const ssize_t n = readlink(link.c_str(), exe, sizeof exe - 1);
    if (n <= 0) continue;
    exe[n] = 0;
    const std::string path = exe;
    if (path.rfind(run + "/", 0) != 0) continue;
    if (name && path.substr(path.rfind('/') + 1) != name) continue;
    found.push_back(std::atoi(e->d_name));
  }
  closedir(proc);
  return found;
}

// ---- the display ----

// Xvfb on a free display number with openbox on it; both go with the object.
class Display {
 public:
  bool Start(std::string* why) {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import"})
      if (!OnPath(tool)) {
        *why = std::string(tool) + " is not installed (scripts/setup.sh installs it)";
        return false;
      }
    int first = 50, last = 99;
    if (const char* range = getenv("DOVREL_TEST_DISPLAYS")) std::sscanf(range, "%d-%d", &first, &last);
    for (int n = first; n <= last && number_ < 0; ++n) {
      // A number whose server runs is passed over; a lock left by a server that died is the
      // new server's to clear.
      const std::string lock = ts::ReadFile("/tmp/.X" + std::to_string(n) + "-lock");
      const pid_t owner = std::atoi(lock.c_str());
      if (owner > 0 && (kill(owner, 0) == 0 || errno == EPERM)) continue;
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      const std::string name = ":" + std::to_string(n);
      server_ = ts::Child("Xvfb", {name, "-screen", "0", std::to_string(kScreenWidth) + "x" +
                                                         std::to_string(kScreenHeight) + "x24",
                                   "-nolisten", "tcp"});
      if (!server_.ok()) continue;
      // Up when it answers on its socket; another server taking the number first ends this one.
      bool up = ts::WaitUntil([&] {
        return server_.Wait(0) != -1 || (Exists(socket) && Ok("xprop -display " + name + " -root"));
      }, 20000);
      if (up && server_.ok() && server_.Wait(0) == -1) number_ = n;
      else server_.Kill();
    }
    if (number_ < 0) {
      *why = "no X server could be started on the displays tried";
      return false;
    }
    setenv("DISPLAY", (":" + std::to_string(number_)).c_str(), 1);
    wm_ = ts::Child("openbox", {"--sm-disable"});
    if (!wm_.ok() || !ts::WaitUntil([] {
          return Out("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
        }, 20000)) {
      *why = "the window manager openbox did not start";
      return false;
    }
    return true;
  }
  int number() const { return number_; }
  // Stopped as they expect (the server removes its socket and lock), then killed if need be.
  ~Display() {
    for (ts::Child* c : {&wm_, &server_})
      if (c->ok() && c->Signal(SIGTERM)) c->Wait(10000);
  }

 private:
  int number_ = -1;
  ts::Child server_, wm_;
};

// ---- the suite on it ----

class OnDisplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The programs draw on the display, not off screen.
    for (const char* v : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DOVREL_SCREENSHOT_DIR"}) unsetenv(v);
    display_ = new Display;
    if (!display_->Start(&skip_)) return;
    dir_ = new ts::TempDir;
    run_ = *dir_ / "run";
    demo_ = new ts::Child(std::string(DOVREL_SOURCE_DIR) + "/demo.sh", {},
                          {"DOVREL_DEMO_DIR=" + run_, "DOVREL_BUILD_DIR=" DOVREL_BUILD_DIR,
                           "DOVREL_SOUND_FILE=" + *dir_ / "sounds.log",
                           std::string("DOVREL_DEMO_ENGINEER_PASSWORD=") + kEngineerPassword});
    // The bar, the alarm list, the mimic and the trend the start file opens.
    started_ = demo_->ok() && Waited([] {
      return Bar().id && One("Текущие тревоги").id && One("Котельная").id && One("Boiler").id;
    });
    // The engineer logs in from the bar's user button, whose rights reach every program of
    // the bar (the demo logs the operator in): the button shows the new name once the
    // launcher has seen the login.
    if (started_) {
      const Window bar = Bar();
      const Rect user{bar.client.x, bar.client.y, 110, bar.client.h};
      const std::string before = Pixels(user);
      ClickBar(kLoginButton);
      started_ = Waited([] { return One("Вход в систему").id != 0 && Focus() == One("Вход в систему").id; });
      if (started_) {
        Ok("xdotool type --delay 40 engineer");
        Key("Tab");
        Ok(std::string("xdotool type --delay 40 ") + kEngineerPassword);
        Key("Return");
        started_ = Waited([&] { return One("Вход в систему").id == 0 && Pixels(user) != before; });
      }
      // The launcher builds its menus again for the engineer: the tools menu comes up once
      // they are there (a press meanwhile may find none).
      started_ = started_ && Waited([] {
        ClickBar(kToolsButton);
        return ts::WaitUntil([] { return MenuUp(nullptr); }, 3000);
      });
      Key("Escape");
      started_ = started_ && Waited([] { return !MenuUp(nullptr); });
    }
  }
  static void TearDownTestSuite() {
    if (demo_) {
      // The launcher's shutdown (demo.sh's stop on TERM), then whatever is left is killed.
      demo_->Signal(SIGTERM);
      EXPECT_EQ(demo_->Wait(300000), 0) << ts::ReadFile(run_ + "/Dovrel.log");
      const std::vector<pid_t> left = DemoProcesses(run_);
      EXPECT_EQ(left, std::vector<pid_t>{}) << "left running after the launcher's shutdown";
      for (pid_t pid : left) kill(pid, SIGKILL);
      delete demo_;
    }
    delete dir_;
    delete display_;  // the window manager and the X server
    demo_ = nullptr, dir_ = nullptr, display_ = nullptr;
  }
  void TearDown() override {
    // What the screen showed when a check failed, for the one who reads the failure.
    if (HasFailure() && dir_) {
      const std::string shot = std::string(getenv("DOVREL_TEST_SHOTS") ? getenv("DOVREL_TEST_SHOTS") : ".") +
                               "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
      if (Ok("import -silent -window root " + Quote(shot))) std::printf("The screen: %s\n", shot.c_str());
    }
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_TRUE(started_) << "the demo's windows did not come up; see " << run_ << "/Dovrel.log";
  }

  // The launcher's bar: its window across the top of the screen.
  static Window Bar() {
    for (const Window& w : Titled("^Dovrel$"))
      if (w.client.w == kScreenWidth && w.client.h <= 40) return w;
    return Window{};
  }
  // A button of the bar by its place in UserMenu.dial: the left-packed elements, 10 pixels
  // apart from x = 0 (the login button 110 wide, then 30-wide icon buttons), and the
  // right-packed ones ending at the bar's right edge (status and server 105, clock 130, help 30).
  static void ClickBar(int x_centre) {
    const Window bar = Bar();
    Click(bar.client.x + x_centre, bar.client.y + bar.client.h / 2);
  }
  // The engineer's password, given to demo.sh.
  static constexpr const char* kEngineerPassword = "eng2026";
  static constexpr int kLoginButton = 55, kMimicButton = 135, kAlarmButton = 175,
                       kToolsButton = 345, kClockFromRight = 30 + 10 + 65;

  // The demo's environment, for a program started by the test as the launcher would.
  static std::string DemoShell(const std::string& command) {
    return "cd " + Quote(run_ + "/install/bin") + " && SRVRNAME=DEMO DOVREL_NODENAME=demo MVRNODE=1 " +
           "SRVRLIST='DEMO,[1]/net/demo' MVRPATH=" + Quote(run_ + "/install") +
           " CONFPATH=" + Quote(run_ + "/config") + " DOVREL_RUNDIR=" + Quote(run_ + "/ipc") +
           " HOME=" + Quote(run_ + "/config") + " exec " + command;
  }

  static Window first_tools_menu_;
  static Display* display_;
  static ts::TempDir* dir_;
  static ts::Child* demo_;
  static std::string run_, skip_;
  static bool started_;
};
Window OnDisplay::first_tools_menu_;
Display* OnDisplay::display_ = nullptr;
ts::TempDir* OnDisplay::dir_ = nullptr;
ts::Child* OnDisplay::demo_ = nullptr;
std::string OnDisplay::run_, OnDisplay::skip_;
bool OnDisplay::started_ = false;

// The windows open where their programs put them, with the frame around the canvas, clear of
// the launcher's bar and of each other's corners; a second start of the mimic brings the first
// forward instead of opening over it.
TEST_F(OnDisplay, WindowsOpenClearOfTheBarAndOfEachOther) {
  const Window bar = Bar(), alarms = One("Текущие тревоги"), mimic = One("Котельная"),
               trend = One("Boiler");
  // The bar's canvas at the top of the screen (its title bar above it, off the screen).
  EXPECT_EQ(bar.client.x, 0);
  EXPECT_EQ(bar.client.y, 0);
  // Positions given are the canvas's: the mimic at its offsets, the trend at its file's place;
  // the alarm list's frame at the y offset of its line format, across the screen.
  EXPECT_EQ(mimic.frame.x, 0);  // its canvas at 0: the frame kept on the screen
  EXPECT_EQ(mimic.client.y, 240);
  EXPECT_EQ(trend.client.x, 904);
  EXPECT_EQ(trend.client.y, 240);
  EXPECT_EQ(alarms.frame.y, 30);
  EXPECT_EQ(alarms.frame.x, 0);
  EXPECT_EQ(alarms.frame.w, kScreenWidth);
  const Rect bar_area{0, 0, kScreenWidth, bar.client.y + bar.client.h};
  for (const Window& w : {alarms, mimic, trend}) {
    SCOPED_TRACE(w.id);
    EXPECT_FALSE(w.frame.Overlaps(bar_area));
    EXPECT_LE(w.frame.x + w.frame.w, kScreenWidth);
    EXPECT_LE(w.frame.y + w.frame.h, kScreenHeight);
  }
  EXPECT_FALSE(alarms.frame.Overlaps(mimic.frame));
  EXPECT_FALSE(mimic.frame.Overlaps(trend.frame));

  // The tools menu as it first comes up (its rows are checked again once the suite has run).
  ClickBar(kToolsButton);
  ASSERT_TRUE(Waited([] { return MenuUp(&first_tools_menu_); }));
  // Right under its button, over the alarm list's band (not pushed below the band).
  EXPECT_LE(first_tools_menu_.client.y, bar.client.y + bar.client.h + 4);
  Key("Escape");
  ASSERT_TRUE(Waited([] { return !MenuUp(nullptr); }));

  // The mimic menu of the bar, its first entry (this mimic) taken from the keyboard: the mimic
  // already shown comes to the front, no second one opens.
  Click(trend.frame.x + trend.frame.w / 2, trend.frame.y + 5);  // the trend's title bar: on top
  ASSERT_TRUE(Waited([&] { return Above(trend.id, mimic.id); }));
  ClickBar(kMimicButton);
  ASSERT_TRUE(Waited([] { return MenuUp(nullptr); }));
  Key("Down Return");
  EXPECT_TRUE(Waited([&] { return Above(mimic.id, trend.id); }));
  EXPECT_EQ(Titled("^Котельная$").size(), 1u);
}

// The keyboard stays in the window the operator clicked while alarms arrive: the alarm list
// comes to the front on a new alarm without taking it, and comes back from its icon so too.
TEST_F(OnDisplay, AlarmsComeToTheFrontWithoutTakingTheKeyboard) {
  const Window alarms = One("Текущие тревоги"), mimic = One("Котельная");
  // A click on the mimic's title bar gives it the keyboard and the top of the stack (clicked
  // again should an alarm have raised the list meanwhile).
  ASSERT_TRUE(ClickUntil(mimic.id, mimic.frame.w / 2, 5,
                         [&] { return Focus() == mimic.id && Above(mimic.id, alarms.id); }));
  // A new alarm: the burner's flame failure reset, then tripped again (and so again below).
  ASSERT_TRUE(Ok(DemoShell("./DemoPlant reset DEMO")));
  ASSERT_TRUE(Ok(DemoShell("./DemoPlant trip DEMO")));
  EXPECT_TRUE(Waited([&] { return Above(alarms.id, mimic.id); })) << "no new alarm raised the list";
  EXPECT_EQ(Focus(), mimic.id);

  ASSERT_TRUE(Ok("xdotool windowminimize --sync " + std::to_string(alarms.id)));
  ASSERT_EQ(WmState(alarms.id), "Iconic");
  ASSERT_TRUE(Ok(DemoShell("./DemoPlant reset DEMO")));
  ASSERT_TRUE(Ok(DemoShell("./DemoPlant trip DEMO")));
  EXPECT_TRUE(Waited([&] { return WmState(alarms.id) == "Normal"; })) << "the list stayed an icon";
  // The keyboard goes back to the mimic once the window manager has shown the list.
  EXPECT_TRUE(Waited([&] { return Focus() == mimic.id; }));

  // The bar's alarm button brings the running list forward: the list it starts ends at once.
  ASSERT_TRUE(Ok("xdotool windowminimize --sync " + std::to_string(alarms.id)));
  ClickBar(kAlarmButton);
  EXPECT_TRUE(Waited([&] {
    return ts::ReadFile(run_ + "/Dovrel.log").find("[AlarmBoard] - Exit 1") != std::string::npos;
  }));
  EXPECT_TRUE(Waited([&] { return WmState(alarms.id) == "Normal"; }));
  EXPECT_EQ(Titled("^Текущие тревоги$").size(), 1u);
  EXPECT_EQ(DemoProcesses(run_, "AlarmBoard").size(), 1u);
}

// A dialog the operator answers stays over the alarm list when a new alarm brings the list
// forward: the value dialog of a control (Control, as DataGrid starts it) opens clear of the
// list, and dragged over it, keeps the lines that name the point in view.
TEST_F(OnDisplay, AnAnsweredDialogStaysOverTheAlarmList) {
  const Window mimic = One("Котельная");
  // The list where it rests (not while the window manager still brings it back from its icon).
  Window alarms;
  ASSERT_TRUE(Waited([&] {
    const Window first = One("Текущие тревоги");
    usleep(300000);
    alarms = One("Текущие тревоги");
    return alarms.id && alarms.viewable && alarms.frame.y == first.frame.y &&
           alarms.frame.h == first.frame.h;
  }));
  ts::Child control("/bin/sh", {"-c", DemoShell("./Control -G BOILER -R TEMP_SP -T 1")});
  ASSERT_TRUE(Waited([] { return !OfClass("Control").empty(); }));
  Window dialog = OfClass("Control")[0];
  ASSERT_TRUE(Waited([&] { return (dialog = Info(dialog.id)).frame.h > dialog.client.h; }));
  EXPECT_GE(dialog.frame.y, alarms.frame.y + alarms.frame.h);
  EXPECT_LE(dialog.frame.y + dialog.frame.h, kScreenHeight);
  // Dragged over the list; the operator then goes back to the mimic.
  ASSERT_TRUE(Ok("xdotool windowmove --sync " + std::to_string(dialog.id) + " 300 60"));
  ASSERT_TRUE(Waited([&] { return (dialog = Info(dialog.id)).frame.Overlaps(alarms.frame); }))
      << dialog.frame.x << "," << dialog.frame.y << " " << alarms.id << " " << alarms.frame.y << "+"
      << alarms.frame.h;
  // The mimic's title bar left of the dialog (which reaches down to it over the list); the
  // dialog brought over the list again should an alarm have raised the list meanwhile.
  ASSERT_TRUE(ClickUntil(
      mimic.id, 40, 5, [&] { return Above(mimic.id, alarms.id) && Above(dialog.id, alarms.id); },
      [&] {
        if (!Above(dialog.id, alarms.id)) Ok("xdotool windowraise " + std::to_string(dialog.id));
      }));
  ASSERT_TRUE(Ok(DemoShell("./DemoPlant reset DEMO")));
  ASSERT_TRUE(Ok(DemoShell("./DemoPlant trip DEMO")));
  EXPECT_TRUE(Waited([&] { return Above(alarms.id, mimic.id); })) << "no new alarm raised the list";
  EXPECT_TRUE(Waited([&] { return Above(dialog.id, alarms.id); })) << "the list covers the dialog";
  control.Kill();
  EXPECT_TRUE(Waited([] { return OfClass("Control").empty(); }));
}

// The point dialogs opened from DataGrid's row menu, dragged onto the alarm band, stay over the
// list when a new alarm brings it forward, while the keyboard stays in them.
TEST_F(OnDisplay, PointDialogsStayOverTheAlarmList) {
  for (const char* command : {"./Lockout -D DEMO -G BOILER -R TEMP_SP -T 1",
                              "./Dizuvovaz -D DEMO -G BOILER -R TEMP_OUT -T 1"}) {
    SCOPED_TRACE(command);
    Window alarms;
    ASSERT_TRUE(Waited([&] {
      const Window first = One("Текущие тревоги");
      usleep(300000);
      alarms = One("Текущие тревоги");
      return alarms.id && alarms.viewable && alarms.frame.y == first.frame.y;
    }));
    ts::Child dialog_program("/bin/sh", {"-c", DemoShell(command)});
    Window dialog;
    ASSERT_TRUE(Waited([&] {
      const std::vector<Window> shown = OfProcess(dialog_program.pid());
      return !shown.empty() && (dialog = shown[0]).id && Focus() == dialog.id;
    }));
    ASSERT_TRUE(Ok("xdotool windowmove --sync " + std::to_string(dialog.id) + " 300 60"));
    ASSERT_TRUE(Waited([&] { return (dialog = Info(dialog.id)).frame.Overlaps(alarms.frame); }));
    // The mimic over the list and the dialog over both, the keyboard left in the dialog: the
    // alarm then has to bring the list forward.
    const Window mimic = One("Котельная");
    ASSERT_TRUE(ts::WaitUntil([&] {
      Ok("xdotool windowraise " + std::to_string(mimic.id));
      Ok("xdotool windowraise " + std::to_string(dialog.id));
      return ts::WaitUntil([&] {
        return Above(mimic.id, alarms.id) && Above(dialog.id, mimic.id) && Focus() == dialog.id;
      }, 5000);
    }, kWait));
    ASSERT_TRUE(Ok(DemoShell("./DemoPlant reset DEMO")));
    ASSERT_TRUE(Ok(DemoShell("./DemoPlant trip DEMO")));
    EXPECT_TRUE(Waited([&] { return Above(alarms.id, mimic.id); })) << "no new alarm raised the list";
    usleep(1500000);
    EXPECT_TRUE(Waited([&] { return Above(dialog.id, alarms.id); })) << "the list covers the dialog";
    EXPECT_EQ(Focus(), dialog.id);
    dialog_program.Kill();
    EXPECT_TRUE(Waited([&] { return OfProcess(dialog_program.pid()).empty(); }));
  }
}

// The point dialogs of DataGrid's row menu, opened one after another while a Lockout is half
// done (its inhibit ticked and a reason half typed, not applied), each open beside the ones open,
// clear of their frames (not a title bar down and right of them, nor centred on them): the
// Lockout stays in view, not hidden behind the next one and forgotten. The control's value box
// is one of them.
TEST_F(OnDisplay, PointDialogsOpenBesideEachOther) {
  std::vector<ts::Child> programs;
  std::vector<Window> shown;
  for (const char* command :
       {"./Lockout -D DEMO -G BOILER -R TEMP_SP -T 1", "./AlarmGate -D DEMO -G BOILER -R TEMP_OUT -T 1",
        "./Dizuvovaz -D DEMO -G BOILER -R TEMP_OUT -T 1", "./Control -D DEMO -G BOILER -R TEMP_OUT -T 1"}) {
    SCOPED_TRACE(command);
    programs.emplace_back("/bin/sh", std::vector<std::string>{"-c", DemoShell(command)});
    Window w;
    ASSERT_TRUE(Waited([&] {
      const std::vector<Window> of = OfProcess(programs.back().pid());
      return !of.empty() && (w = of[0]).id;
    })) << "no window came up";
    for (const Window& before : shown) {
      if (!Info(before.id).viewable) continue;  // closed as it lost the keyboard (AlarmGate)
      EXPECT_FALSE(w.frame.Overlaps(before.frame)) << "over an open dialog";
    }
    if (shown.empty()) {
      // The Lockout's inhibit ticked (its toggle at 125, 180 of the canvas, 300 by 24) and a
      // reason half typed into its reason field (at 10, 234, 415 by 84): it stays open, waiting
      // for the rest.
      ASSERT_TRUE(Waited([&] { return Focus() == w.id; }));
      Click(w.client.x + 125 + 150, w.client.y + 180 + 12);
      const Rect reason{w.client.x + 10 + 4, w.client.y + 234 + 4, 200, 20};
      const std::string empty = Pixels(reason);
      Click(w.client.x + 10 + 200, w.client.y + 234 + 42);
      Ok("xdotool type --delay 40 Pump");
      ASSERT_TRUE(Waited([&] { return Pixels(reason) != empty; })) << "the reason typed is not shown";
    }
    shown.push_back(w);
  }
  const Window lockout = Info(shown[0].id);
  EXPECT_TRUE(lockout.viewable) << "the half-done Lockout closed";
  for (size_t i = 1; i < shown.size(); ++i) {
    const Window later = Info(shown[i].id);
    if (later.viewable) EXPECT_FALSE(later.frame.Overlaps(lockout.frame)) << i << ": the Lockout covered";
  }
  for (ts::Child& p : programs) p.Kill();
  for (const Window& w : shown) EXPECT_TRUE(Waited([&] { return !Info(w.id).viewable; }));
}

// A point dialog opened from DataGrid's row menu and left half done stays over the table while
// the operator right-clicks the table's next row: the window manager raises the table, not over
// the dialog.
TEST_F(OnDisplay, PointDialogsFromTheTableStayOverIt) {
  ts::Child table("/bin/sh", {"-c", DemoShell("./DataGrid -G BOILER")});
  Window grid;
  ASSERT_TRUE(Waited([&] {
    const std::vector<Window> shown = OfProcess(table.pid());
    return !shown.empty() && (grid = shown[0]).id && Focus() == grid.id;
  })) << "no table came up";
  // The rows under the heading "Аналоговый", 21 pixels apart: PRESSURE, TEMP_IN, TEMP_OUT,
  // TEMP_SP. The row menu's fifth entry is "Запрет управления" (Numeric.dial).
  const int row_x = grid.client.x + 50, temp_in_y = grid.client.y + 150, temp_sp_y = grid.client.y + 192;
  Click(row_x, temp_sp_y, 3);
  ASSERT_TRUE(Waited([] { return MenuUp(nullptr); })) << "no row menu";
  Key("Down Down Down Down Down Return");
  Window lockout;
  ASSERT_TRUE(Waited([&] {
    const std::vector<Window> shown = OfClass("Lockout");
    return shown.size() == 1 && (lockout = shown[0]).id && Focus() == lockout.id;
  })) << "no Lockout came up";
  // Its inhibit ticked and a reason half typed (as in the test above): it stays open, waiting for
  // the rest, when another window takes the keyboard.
  Click(lockout.client.x + 125 + 150, lockout.client.y + 180 + 12);
  const Rect reason{lockout.client.x + 10 + 4, lockout.client.y + 234 + 4, 200, 20};
  const std::string empty = Pixels(reason);
  Click(lockout.client.x + 10 + 200, lockout.client.y + 234 + 42);
  Ok("xdotool type --delay 40 Pump");
  ASSERT_TRUE(Waited([&] { return Pixels(reason) != empty; })) << "the reason typed is not shown";
  ASSERT_TRUE(Waited([&] { return Above(lockout.id, grid.id); }));
  ASSERT_FALSE(lockout.frame.Overlaps(Rect{row_x - 1, temp_in_y - 1, 3, 3})) << "the Lockout covers the row";
  Click(row_x, temp_in_y, 3);
  ASSERT_TRUE(Waited([] { return MenuUp(nullptr); })) << "no row menu";
  EXPECT_TRUE(Waited([&] { return Focus() == grid.id; }));
  EXPECT_TRUE(Above(lockout.id, grid.id)) << "the table covers the Lockout";
  Key("Escape");
  EXPECT_TRUE(Waited([] { return !MenuUp(nullptr); }));
  const pid_t lockout_pid = std::atoi(Out("xdotool getwindowpid " + std::to_string(lockout.id)).c_str());
  if (lockout_pid > 0) kill(lockout_pid, SIGTERM);
  table.Kill();
  EXPECT_TRUE(Waited([&] { return !Info(lockout.id).viewable && OfProcess(table.pid()).empty(); }));
}

// A control of a point whose controls are inhibited (by a Lockout from DataGrid's row menu) is
// refused before Control's value dialog opens, chosen from the table's row menu or with the
// mimic's set point button: the refusal is told in a box that is the window's it was chosen in
// for the window manager, named, over that window with the keyboard, and it stays over it when
// the operator clicks the window, not hidden behind it with Control waiting for its answer. The
// point is freed again at the end.
TEST_F(OnDisplay, AControlRefusedIsToldOverTheWindowItWasChosenIn) {
  const Window mimic = One("Котельная");
  ASSERT_NE(mimic.id, 0u);
  ts::Child table("/bin/sh", {"-c", DemoShell("./DataGrid -G BOILER")});
  Window grid;
  ASSERT_TRUE(Waited([&] {
    const std::vector<Window> shown = OfProcess(table.pid());
    return !shown.empty() && (grid = shown[0]).id && Focus() == grid.id;
  })) << "no table came up";
  // TEMP_SP's row (as in the tests above); the row menu's first entry is "Управление" and its
  // fifth "Запрет управления" (Numeric.dial).
  const int row_x = grid.client.x + 50, temp_sp_y = grid.client.y + 192;
  // The Lockout's inhibit toggle, ticked or cleared, and its Apply button (at 120, 328 of the
  // canvas, 100 by 30), which ends it.
  auto inhibit = [&](bool on) {
    Ok("xdotool windowactivate --sync " + std::to_string(grid.id));
    if (!Waited([&] { return Focus() == grid.id; })) return false;
    Click(row_x, temp_sp_y, 3);
    if (!Waited([] { return MenuUp(nullptr); })) return false;
    Key("Down Down Down Down Down Return");
    Window lockout;
    if (!Waited([&] {
          const std::vector<Window> shown = OfClass("Lockout");
          return shown.size() == 1 && (lockout = shown[0]).id && Focus() == lockout.id;
        }))
      return false;
    Click(lockout.client.x + 125 + 150, lockout.client.y + 180 + 12);
    if (on) {
      Click(lockout.client.x + 10 + 200, lockout.client.y + 234 + 42);
      Ok("xdotool type --delay 40 Pump");
    }
    Click(lockout.client.x + 120 + 50, lockout.client.y + 328 + 15);
    return Waited([] { return OfClass("Lockout").empty(); });
  };
  ASSERT_TRUE(inhibit(true)) << "the Lockout did not inhibit the point";
  // Freed again however the test ends: the other tests control the plant's points.
  struct Freed {
    std::function<bool(bool)> inhibit;
    ~Freed() { EXPECT_TRUE(inhibit(false)) << "the point was not freed"; }
  } freed{inhibit};

  struct Chosen {
    const char* where;
    Window window;
    std::function<void()> choose;
  } cases[] = {
      {"the table's row menu", grid,
       [&] {
         ASSERT_TRUE(Waited([&] { return Focus() == grid.id; }));
         Click(row_x, temp_sp_y, 3);
         ASSERT_TRUE(Waited([] { return MenuUp(nullptr); })) << "no row menu";
         Key("Down Return");
       }},
      // The mimic on top (its title bar), then its "+" of the set point (at 840, 466 of the
      // drawing), an operator control that gives Control the value.
      {"the mimic's set point button", mimic,
       [&] {
         Click(mimic.frame.x + 40, mimic.frame.y + 5);
         ASSERT_TRUE(Waited([&] { return Focus() == mimic.id; }));
         Click(mimic.client.x + 840 + 8, mimic.client.y + 466 + 8);
       }},
  };
  for (const Chosen& c : cases) {
    SCOPED_TRACE(c.where);
    c.choose();
    if (HasFatalFailure()) return;
    Window box;
    ASSERT_TRUE(Waited([&] {
      const std::vector<Window> shown = OfClass("Control");
      return shown.size() == 1 && (box = shown[0]).frame.h > box.client.h;
    })) << "no refusal told";
    EXPECT_EQ(Out("xdotool getwindowname " + std::to_string(box.id)), "Управление");
    EXPECT_LT(box.client.h, 150) << "the value dialog opened for an inhibited point";
    const std::string transient = Out("xprop -id " + std::to_string(box.id) + " WM_TRANSIENT_FOR");
    const std::vector<unsigned long> owners = Ids(transient.substr(transient.find('#') + 1), true);
    EXPECT_EQ(owners, std::vector<unsigned long>{c.window.id}) << "the box is not the window's: " << transient;
    EXPECT_TRUE(Waited([&] { return Focus() == box.id; })) << "the box has not the keyboard";
    EXPECT_TRUE(Above(box.id, c.window.id)) << "the box came up under the window";
    // The window's title bar, clear of the box.
    const int title_x = c.window.frame.x + 40, title_y = c.window.frame.y + 5;
    ASSERT_FALSE(box.frame.Overlaps(Rect{title_x - 1, title_y - 1, 3, 3})) << "the box covers the title";
    Click(title_x, title_y);
    ASSERT_TRUE(Waited([&] { return Focus() == c.window.id; })) << "the click did not reach the window";
    EXPECT_TRUE(Above(box.id, c.window.id)) << "the window covers the box";
    // Answered, the box goes.
    Ok("xdotool windowactivate --sync " + std::to_string(box.id));
    ASSERT_TRUE(Waited([&] { return Focus() == box.id; }));
    Key("Return");
    ASSERT_TRUE(Waited([&] { return OfClass("Control").empty(); }));
  }
}

// The value dialog of a control opened while a Lockout is half done opens beside it, as the
// other point dialogs do; a value it does not take is told in a box over the value dialog, which
// the window manager keeps over it, not in the middle of the screen over the Lockout. The value
// stays for the operator to type again.
TEST_F(OnDisplay, AControlsRefusalIsToldOverItsValueDialog) {
  ts::Child lockout_program("/bin/sh", {"-c", DemoShell("./Lockout -D DEMO -G BOILER -R TEMP_SP -T 1")});
  Window lockout;
  ASSERT_TRUE(Waited([&] {
    const std::vector<Window> of = OfProcess(lockout_program.pid());
    return !of.empty() && (lockout = of[0]).id;
  })) << "no Lockout came up";
  // Its inhibit ticked and a reason half typed, as in the point dialogs' test above.
  ASSERT_TRUE(Waited([&] { return Focus() == lockout.id; }));
  Click(lockout.client.x + 125 + 150, lockout.client.y + 180 + 12);
  Click(lockout.client.x + 10 + 200, lockout.client.y + 234 + 42);
  Ok("xdotool type --delay 40 Pump");

  ts::Child control("/bin/sh", {"-c", DemoShell("./Control -D DEMO -G BOILER -R TEMP_SP -T 1")});
  ASSERT_TRUE(Waited([] { return !OfClass("Control").empty(); }));
  Window dialog = OfClass("Control")[0];
  ASSERT_TRUE(Waited([&] { return (dialog = Info(dialog.id)).frame.h > dialog.client.h; }));
  EXPECT_FALSE(dialog.frame.Overlaps(lockout.frame)) << "the value dialog over the Lockout";
  ASSERT_TRUE(Waited([&] { return Focus() == dialog.id; }));
  Ok("xdotool type --delay 40 12a");
  Key("Return");
  Window box;
  ASSERT_TRUE(Waited([&] {
    for (const Window& w : OfClass("Control"))
      if (w.id != dialog.id && w.viewable) box = w;
    return box.id != 0;
  })) << "no refusal told";
  const std::string transient = Out("xprop -id " + std::to_string(box.id) + " WM_TRANSIENT_FOR");
  const std::vector<unsigned long> owners = Ids(transient.substr(transient.find('#') + 1), true);
  EXPECT_EQ(owners, std::vector<unsigned long>{dialog.id}) << transient;
  EXPECT_TRUE(Waited([&] { return Above(box.id, dialog.id); }));
  EXPECT_FALSE(box.frame.Overlaps(lockout.frame)) << "the refusal over the Lockout";
  EXPECT_TRUE(Info(lockout.id).viewable);
  // Answered, the value dialog stands again; Escape then cancels it.
  Key("Return");
  ASSERT_TRUE(Waited([&] { return !Info(box.id).viewable; }));
  EXPECT_TRUE(Info(dialog.id).viewable);
  ASSERT_TRUE(Waited([&] { return Focus() == dialog.id; }));
  Key("Escape");
  int status = -1;
  EXPECT_TRUE(Waited([&] { return (status = control.Wait(0)) != -1; }));
  EXPECT_EQ(status, 1) << "cancelled, nothing sent";
  lockout_program.Kill();
}

// Tab out of the control's value field goes to the buttons: nothing is sent, the dialog stays;
// Escape then cancels.
TEST_F(OnDisplay, TabInTheControlDialogSendsNothing) {
  ts::Child control("/bin/sh", {"-c", DemoShell("./Control -G BOILER -R TEMP_SP -T 1")});
  ASSERT_TRUE(Waited([] { return !OfClass("Control").empty(); }));
  const Window dialog = OfClass("Control")[0];
  ASSERT_TRUE(Waited([&] { return Focus() == dialog.id; }));
  Ok("xdotool type --delay 40 64");
  Key("Tab");
  usleep(2000000);
  EXPECT_EQ(control.Wait(0), -1) << "the control was sent as the field was left";
  EXPECT_EQ(OfClass("Control").size(), 1u);
  Key("Escape");
  int status = -1;
  EXPECT_TRUE(Waited([&] { return (status = control.Wait(0)) != -1; }));
  EXPECT_EQ(status, 1) << "cancelled, nothing sent";
}

// Escape closes the single-point dialogs and the accumulator display.
TEST_F(OnDisplay, EscapeClosesThePointDialogs) {
  for (const char* command :
       {"./AlarmGate -D DEMO -G BOILER -R TEMP_OUT -T 1", "./Lockout -D DEMO -G BOILER -R TEMP_SP -T 1",
        "./Dizuvovaz -D DEMO -G BOILER -R TEMP_OUT -T 1",
        "./TallyPanel -D DEMO -G METERING -R GAS_TOTAL -T 4"}) {
    SCOPED_TRACE(command);
    ts::Child program("/bin/sh", {"-c", DemoShell(command)});
    Window w;
    ASSERT_TRUE(Waited([&] {
      const std::vector<Window> shown = OfProcess(program.pid());
      return !shown.empty() && (w = shown[0]).id && Focus() == w.id;
    }));
    Key("Escape");
    EXPECT_TRUE(Waited([&] { return program.Wait(0) != -1; })) << "Escape did not close it";
    program.Kill();
  }
}

// A maximized window leaves the bar and the alarm list free: their bands are the window
// manager's struts. Restored, it goes back where it was.
TEST_F(OnDisplay, AMaximizedWindowLeavesTheBandsFree) {
  const Window alarms = One("Текущие тревоги");
  const int band_end = alarms.frame.y + alarms.frame.h;
  ts::Child events("/bin/sh", {"-c", DemoShell("./EventBoard")});
  ASSERT_TRUE(Waited([] { return One("Журнал событий").id != 0; }));
  const Window before = One("Журнал событий");
  Window board = before;
  auto maximized = [&] {
    return Out("xprop -id " + std::to_string(board.id) + " _NET_WM_STATE").find("MAXIMIZED_VERT") !=
           std::string::npos;
  };
  // A double click on the title bar maximizes and restores (openbox's own binding).
  const std::string title_bar = std::to_string(before.frame.x + before.frame.w / 2) + " " +
                                std::to_string(before.frame.y + 5);
  Ok("xdotool mousemove --sync " + title_bar + " click --repeat 2 --delay 80 1");
  EXPECT_TRUE(Waited([&] {
    board = Info(board.id);
    return maximized() && board.frame.w == kScreenWidth;
  }));
  EXPECT_GE(board.frame.y, band_end);
  EXPECT_EQ(board.frame.y + board.frame.h, kScreenHeight);
  EXPECT_EQ(Bar().client.y, 0);
  EXPECT_EQ(One("Текущие тревоги").frame.y, alarms.frame.y);
  Ok("xdotool mousemove --sync " + std::to_string(board.frame.x + board.frame.w / 2) + " " +
     std::to_string(board.frame.y + 5) + " click --repeat 2 --delay 80 1");
  EXPECT_TRUE(Waited([&] {
    board = Info(board.id);
    return !maximized() && board.frame.y == before.frame.y && board.frame.h == before.frame.h;
  }));
  events.Kill();
  EXPECT_TRUE(Waited([] { return One("Журнал событий").id == 0; }));
}

// A mimic resized by the operator keeps its whole picture, not only the objects that change
// after the resize (its title, vessels, pipes and buttons were gone while the buttons still
// took clicks); restored, it is the same.
TEST_F(OnDisplay, AResizedMimicKeepsItsPicture) {
  const Window mimic = One("Котельная");
  ASSERT_NE(mimic.id, 0u);
  // The mimic's title and the vessel: parts drawn once, never redrawn by a value.
  const Rect still{mimic.client.x + 10, mimic.client.y + 10, 140, 30};
  const std::string before = Pixels(still);
  const std::string id = std::to_string(mimic.id);
  Ok("xdotool windowsize --sync " + id + " " + std::to_string(mimic.client.w + 150) + " " +
     std::to_string(mimic.client.h + 60));
  EXPECT_TRUE(Waited([&] { return Info(mimic.id).client.w == mimic.client.w + 150; }));
  EXPECT_TRUE(Waited([&] {
    const Window now = Info(mimic.id);
    return Pixels(Rect{now.client.x + 10, now.client.y + 10, 140, 30}) == before;
  }));
  Ok("xdotool windowsize --sync " + id + " " + std::to_string(mimic.client.w) + " " +
     std::to_string(mimic.client.h));
  EXPECT_TRUE(Waited([&] {
    const Window now = Info(mimic.id);
    return now.client.w == mimic.client.w &&
           Pixels(Rect{now.client.x + 10, now.client.y + 10, 140, 30}) == before;
  }));
}

// Windows of the suite open clear of the bar and of the alarm list's band, with their frames
// on the screen, and two point trends do not cover each other.
TEST_F(OnDisplay, WindowsOpenOnTheScreenClearOfTheBands) {
  const Window alarms = One("Текущие тревоги");
  const int band_end = alarms.frame.y + alarms.frame.h;
  struct Started {
    std::string command;
    ts::Child* child;
    Window window;
  };
  std::vector<Started> started;
  // A new mimic as the editor saves it with its default parameters: the boiler house's drawing
  // under another name, its index record with no window position (the record's x and y
  // offsets, 16-bit at bytes 160 and 162, zero) and no window flags (bytes 164-167).
  const std::string pictures = run_ + "/config/Pictures/";
  for (const char* ext : {".dvp", ".dyn"})
    ASSERT_TRUE(ts::WriteFile(pictures + "NEWMIMIC" + ext, ts::ReadFile(pictures + "BoilerHouse" + ext)));
  std::string index = ts::ReadFile(pictures + "Mimic.idx");
  const size_t at = index.find(std::string("BoilerHouse") + '\0');
  ASSERT_NE(at, std::string::npos);
  std::string record = index.substr(at, 240);
  ASSERT_EQ(record.size(), 240u);
  record.replace(0, 61, std::string("NEWMIMIC") + std::string(53, '\0'));
  record.replace(61, 61, std::string(61, '\0'));
  record.replace(160, 8, std::string(8, '\0'));
  ASSERT_TRUE(ts::WriteFile(pictures + "Mimic.idx", index + record));
  for (const char* command :
       {"./CurveWatch -i 1 -J DEMO", "./CurveWatch -i 1 -J DEMO", "./CurveSmith", "./RightSmith",
        "./EventBoard", "./DbForge", "./PanelSmith", "./AlarmGate -D DEMO -G BOILER -R TEMP_OUT -T 1",
        "./Lockout -D DEMO -G BOILER -R TEMP_SP -T 1", "./HistoryView -D DEMO -G BOILER -R TEMP_OUT -T 1",
        "./PanelView -f NEWMIMIC"}) {
    SCOPED_TRACE(command);
    // The program's own window (by its process: another program's window may come up meanwhile,
    // and a window id is free for another program once its own has gone).
    auto* child = new ts::Child("/bin/sh", {"-c", DemoShell(command)});
    Window w;
    EXPECT_TRUE(Waited([&] {
      const std::vector<Window> shown = OfProcess(child->pid());
      if (shown.empty()) return false;
      w = shown[0];
      return true;
    })) << "no window came up";
    started.push_back({command, child, w});
    if (!w.id) continue;
    const std::string title = Out("xdotool getwindowname " + std::to_string(w.id));
    SCOPED_TRACE(title);
    if (std::strstr(command, "NEWMIMIC")) {
      EXPECT_EQ(title, "NEWMIMIC") << "the mimic itself, not a box";
    }
    EXPECT_GE(w.frame.y, band_end);
    EXPECT_GE(w.frame.x, 0);
    EXPECT_LE(w.frame.x + w.frame.w, kScreenWidth);
    if (w.frame.h <= kScreenHeight - band_end) {
      EXPECT_LE(w.frame.y + w.frame.h, kScreenHeight);
    }
  }
  ASSERT_GE(started.size(), 2u);
  EXPECT_FALSE(started[0].window.frame.x == started[1].window.frame.x &&
               started[0].window.frame.y == started[1].window.frame.y)
      << "the second trend covers the first";
  std::vector<pid_t> pids;
  for (Started& s : started) {
    pids.push_back(s.child->pid());
    s.child->Kill();
    delete s.child;
  }
  for (size_t i = 0; i < started.size(); ++i)
    EXPECT_TRUE(Waited([&] { return OfProcess(pids[i]).empty(); })) << started[i].command;
}

// The bar's icon buttons show their balloons while the pointer rests on them.
TEST_F(OnDisplay, TheBarsButtonsShowTheirBalloons) {
  const Window bar = Bar();
  // From elsewhere along the bar onto the button, as a hand moves the pointer.
  const int y = bar.client.y + bar.client.h / 2;
  for (int x : {kMimicButton, kAlarmButton - 8, kAlarmButton})
    Ok("xdotool mousemove --sync " + std::to_string(bar.client.x + x) + " " + std::to_string(y));
  Popup balloon;
  ASSERT_TRUE(Waited([&] {
    for (const Popup& p : Popups())
      if (p.type.find("TOOLTIP") != std::string::npos) {
        balloon = p;
        return true;
      }
    return false;
  }));
  // Beside the button, just under the bar.
  EXPECT_LT(std::abs(balloon.w.client.x - (bar.client.x + kAlarmButton)), 60);
  EXPECT_LT(balloon.w.client.y - (bar.client.y + bar.client.h), 40);
  Ok("xdotool mousemove --sync 800 900");
}

// The mimic's "Подсказки" switch shows the balloons of the demo mimic's dials (the measured
// values' descriptions beside them) and hides them again.
TEST_F(OnDisplay, AMimicsDialsShowTheirBalloons) {
  const Window mimic = One("Котельная");
  Click(mimic.frame.x + mimic.frame.w / 2, mimic.frame.y + 5);  // the mimic on top
  ASSERT_TRUE(Waited([&] { return Focus() == mimic.id; }));
  Ok("xdotool mousemove --sync 800 900");
  // Beside the pressure dial, where its balloon shows.
  const Rect beside{mimic.client.x + 195, mimic.client.y + 152, 100, 14};
  const std::string plain = Pixels(beside);
  Click(mimic.client.x + 463, mimic.client.y + 566);  // "Подсказки"
  EXPECT_TRUE(Waited([&] { return Pixels(beside) != plain; })) << "no balloon beside the dial";
  Click(mimic.client.x + 463, mimic.client.y + 566);
  EXPECT_TRUE(Waited([&] { return Pixels(beside) == plain; })) << "the balloon stayed";
  Ok("xdotool mousemove --sync 800 900");
}

// Escape cancels a dialog and Enter presses its default button: the clock setter and the login
// window with its error box.
TEST_F(OnDisplay, EnterAndEscapeInDialogs) {
  const Window bar = Bar();
  Click(bar.client.x + bar.client.w - kClockFromRight, bar.client.y + bar.client.h / 2);
  ASSERT_TRUE(Waited([] { return !OfClass("ClockSet").empty(); }));
  const Window clock = OfClass("ClockSet")[0];
  ASSERT_TRUE(Waited([&] { return Focus() == clock.id; }));
  Key("Escape");
  EXPECT_TRUE(Waited([&] { return OfClass("ClockSet").empty() && DemoProcesses(run_, "ClockSet").empty(); }));

  ClickBar(kLoginButton);
  ASSERT_TRUE(Waited([] { return One("Вход в систему").id != 0; }));
  const Window login = One("Вход в систему");
  const std::vector<pid_t> access = DemoProcesses(run_, "Access");
  ASSERT_EQ(access.size(), 1u);
  ASSERT_TRUE(Waited([&] { return Focus() == login.id; }));
  // Enter logs in with no name: refused, in a box whose default button Enter presses.
  Key("Return");
  ASSERT_TRUE(Waited([] { return OfClass("Access").size() == 2; }));
  for (const Window& box : OfClass("Access"))  // over the login window, wherever that is
    if (box.id != login.id) {
      EXPECT_TRUE(box.frame.Overlaps(login.frame));
    }
  Key("Return");
  EXPECT_TRUE(Waited([] { return OfClass("Access").size() == 1; }));
  ASSERT_TRUE(Waited([&] { return Focus() == login.id; }));
  Key("Escape");
  EXPECT_TRUE(Waited([&] { return OfClass("Access").empty() && DemoProcesses(run_, "Access").empty(); }));
  // Gone for the launcher too (it reads the user and builds the menus again as it sees that).
  EXPECT_TRUE(Waited([&] { return !Exists("/proc/" + std::to_string(access[0])); }));
}

// Enter and Escape in more dialogs, each opened over its owner or in the work area: EventBoard's
// print window (Escape closes it, Enter prints the day) and ReportRun's report dialog (Escape
// cancels; Enter, with "Печать" just ticked, makes the report, which ReportView shows clear of
// the bar and of the alarm list).
TEST_F(OnDisplay, EnterAndEscapeInThePrintAndReportDialogs) {
  const Window alarms = One("Текущие тревоги");
  const int band_end = alarms.frame.y + alarms.frame.h;
  ts::Child events("/bin/sh", {"-c", DemoShell("./EventBoard")});
  ASSERT_TRUE(Waited([] { return One("Журнал событий").id != 0; }));
  const Window board = One("Журнал событий");
  EXPECT_GE(board.frame.y, band_end);
  EXPECT_LE(board.frame.y + board.frame.h, kScreenHeight);
  // "Печать" drops its menu; the second row opens the print window.
  auto open_print = [&] {
    Click(board.client.x + 647, board.client.y + 31);
    if (!Waited([] { return MenuUp(nullptr); })) return Window{};
    Key("Down Down Return");
    Window print;
    Waited([&] { return (print = One("Печать журнала событий")).id != 0 && Focus() == print.id; });
    return print;
  };
  Window print = open_print();
  ASSERT_NE(print.id, 0u);
  EXPECT_TRUE(print.frame.Overlaps(board.frame));
  Key("Escape");
  EXPECT_TRUE(Waited([] { return One("Печать журнала событий").id == 0; }));
  print = open_print();
  ASSERT_NE(print.id, 0u);
  const std::string spool = run_ + "/config/.dovrel/spool";
  auto jobs = [&] { return Out("ls " + Quote(spool) + " | grep -c bmp"); };
  const std::string before = jobs();
  Key("Return");
  EXPECT_TRUE(Waited([] { return One("Печать журнала событий").id == 0; }));
  EXPECT_TRUE(Waited([&] { return jobs() != before; })) << "nothing printed";
  events.Kill();

  ts::Child report("/bin/sh", {"-c", DemoShell("./ReportRun -F SHIFT")});
  ASSERT_TRUE(Waited([] { return One("SHIFT").id != 0; }));
  Window dialog = One("SHIFT");
  ASSERT_TRUE(Waited([&] { return Focus() == dialog.id; }));
  Key("Escape");
  EXPECT_TRUE(Waited([&] { return report.Wait(0) != -1; })) << "Escape did not cancel";
  ts::Child again("/bin/sh", {"-c", DemoShell("./ReportRun -F SHIFT")});
  ASSERT_TRUE(Waited([] { return One("SHIFT").id != 0; }));
  dialog = One("SHIFT");
  ASSERT_TRUE(Waited([&] { return Focus() == dialog.id; }));
  Click(dialog.client.x + 297, dialog.client.y + 146);  // "Печать"
  Key("Return");
  // ReportView in the same window, the report at its size.
  Window shown;
  EXPECT_TRUE(Waited([&] { return (shown = One("SHIFT")).id != 0 && shown.client.w > 600; }))
      << "Enter did not make the report";
  EXPECT_GE(shown.frame.y, band_end);
  EXPECT_LE(shown.frame.y + shown.frame.h, kScreenHeight);
  again.Kill();
}

// Pop-up menus take a choice and close on Escape, their rows keeping their height: the bar's
// tools menu starts ReportSmith, whose item menu on an empty line adds a value item there.
TEST_F(OnDisplay, MenusTakeAChoiceAndAReportItemIsAdded) {
  // The tools menu after the mimic menu, a login window and the other programs: its rows as
  // they were. The report editor is its thirteenth entry (Tools.SuperUser.dial).
  Window tools;
  ClickBar(kToolsButton);
  ASSERT_TRUE(Waited([&] { return MenuUp(&tools); }));
  EXPECT_EQ(tools.client.h, first_tools_menu_.client.h);
  EXPECT_EQ(tools.client.w, first_tools_menu_.client.w);
  Key("Down Down Down Down Down Down Down Down Down Down Down Down Down Return");
  ASSERT_TRUE(Waited([] { return One("Новый Отчет").id != 0; }));
  const Window editor = One("Новый Отчет");
  EXPECT_FALSE(editor.frame.Overlaps(Rect{0, 0, kScreenWidth, Bar().client.h}));

  // Empty lines of the report's body (its third and fourth, under the header's five): a click
  // into one pops up the item menu, which Escape closes for good; into the next, a value item.
  const int line_x = editor.client.x + 316, line_y = editor.client.y + 163, next_y = line_y + 15;
  const Rect item_place{line_x + 8, next_y - 3, 120, 6};
  const std::string empty_line = Pixels(item_place);
  Click(line_x, line_y);
  Window kinds;
  ASSERT_TRUE(Waited([&] { return MenuUp(&kinds); }));
  Key("Escape");
  ASSERT_TRUE(Waited([] { return !MenuUp(nullptr); }));
  EXPECT_FALSE(MenuUp(nullptr));
  Click(line_x, next_y);
  ASSERT_TRUE(Waited([&] { return MenuUp(&kinds); }));
  Click(kinds.client.x + kinds.client.w / 2, kinds.client.y + 9);  // "ЗНАЧЕНИЕ"
  ASSERT_TRUE(Waited([] { return One("БЛАНК ТОЧЕК БД").id != 0; })) << "the choice was not taken";
  const Window dialog = One("БЛАНК ТОЧЕК БД");
  EXPECT_FALSE(MenuUp(nullptr));
  // The record-type pane over the dialog: numeric.
  Window pane;
  ASSERT_TRUE(Waited([&] {
    for (const Window& w : OfClass("dovrel"))
      if (w.client.w == 160 && w.client.h == 92) return pane = w, true;
    return false;
  }));
  EXPECT_TRUE(pane.client.Overlaps(dialog.client));
  Click(pane.client.x + 75, pane.client.y + 12);
  ASSERT_TRUE(Waited([&] { return !Info(pane.id).viewable; }));
  // The group from its menu (BOILER, the first cell of its grid), the point from the picker
  // (TEMP_OUT).
  Click(dialog.client.x + 288, dialog.client.y + 75);
  Window groups;
  ASSERT_TRUE(Waited([&] { return MenuUp(&groups); }));
  Click(groups.client.x + groups.client.w / 8, groups.client.y + 9);  // first of four columns
  ASSERT_TRUE(Waited([] { return !MenuUp(nullptr); }));
  // The point picker is a pane over the dialog's fields: seen as they change.
  const Rect fields{dialog.client.x + 4, dialog.client.y + 28, 200, 20};
  const std::string plain_fields = Pixels(fields);
  Click(dialog.client.x + 288, dialog.client.y + 102);
  ASSERT_TRUE(Waited([&] { return Pixels(fields) != plain_fields; }));
  const std::string picker = Pixels(fields);
  Click(dialog.client.x + 139, dialog.client.y + 36);
  ASSERT_TRUE(Waited([&] { return Pixels(fields) != picker; }));
  // "ВЫПОЛНИТЬ": the item goes onto the line and the dialog closes; no menu comes back.
  Click(dialog.client.x + 59, dialog.client.y + 16);
  EXPECT_TRUE(Waited([] { return One("БЛАНК ТОЧЕК БД").id == 0; }));
  EXPECT_FALSE(MenuUp(nullptr));
  EXPECT_TRUE(Waited([&] { return Pixels(item_place) != empty_line; })) << "no item on the line";
}

// A dialog opens over its owner with the keyboard, whatever window the operator used last:
// RecipeSmith's file menu, its "Открыть..." chosen with the mouse, brings the file selector up
// over the recipe editor; Escape closes it.
TEST_F(OnDisplay, ADialogChosenByMouseOpensOverItsOwner) {
  // The recipe editor: the fourteenth entry of the tools menu.
  ClickBar(kToolsButton);
  ASSERT_TRUE(Waited([] { return MenuUp(nullptr); }));
  Key("Down Down Down Down Down Down Down Down Down Down Down Down Down Down Return");
  ASSERT_TRUE(Waited([] { return One("Составление рецептов").id != 0; }));
  const Window editor = One("Составление рецептов");
  ASSERT_TRUE(Waited([&] { return Focus() == editor.id; }));
  // Its "Файл" button drops the file menu at the pointer; the second row opens a recipe.
  Click(editor.client.x + 40, editor.client.y + 15);
  Window menu;
  ASSERT_TRUE(Waited([&] { return MenuUp(&menu); }));
  Click(menu.client.x + menu.client.w / 2, menu.client.y + 27);
  ASSERT_TRUE(Waited([] { return One("Открыть файл").id != 0; })) << "the choice was not taken";
  const Window selector = One("Открыть файл");
  EXPECT_TRUE(Waited([&] { return Above(selector.id, editor.id) && Focus() == selector.id; }));
  Key("Escape");
  EXPECT_TRUE(Waited([] { return One("Открыть файл").id == 0; }));
  for (pid_t pid : DemoProcesses(run_, "RecipeSmith")) kill(pid, SIGTERM);
  EXPECT_TRUE(Waited([] { return One("Составление рецептов").id == 0; }));
}

// A file saved under a new name takes the name typed: RecipeSmith's "Сохранить как" opens its
// selector with the keyboard in the name field, so Ctrl+A, a name and Enter save the recipe
// under that name; the keys went to the selector, and Enter saved over the recipe opened.
TEST_F(OnDisplay, ANameTypedIntoTheSaveDialogIsTheFileSaved) {
  const std::string recipes = run_ + "/config/Recipes/";
  const std::string eco = ts::ReadFile(recipes + "BOILER_ECO");
  ASSERT_FALSE(eco.empty());
  ClickBar(kToolsButton);
  ASSERT_TRUE(Waited([] { return MenuUp(nullptr); }));
  Key("Down Down Down Down Down Down Down Down Down Down Down Down Down Down Return");
  ASSERT_TRUE(Waited([] { return One("Составление рецептов").id != 0; }));
  const Window editor = One("Составление рецептов");
  ASSERT_TRUE(Waited([&] { return Focus() == editor.id; }));
  // The file menu's rows: "Новый", "Открыть...", "Сохранить", "Сохранить как...".
  auto file_menu_row = [&](int row) {
    Click(editor.client.x + 40, editor.client.y + 15);
    Window menu;
    ASSERT_TRUE(Waited([&] { return MenuUp(&menu); }));
    Click(menu.client.x + menu.client.w / 2, menu.client.y + 9 + 18 * (row - 1));
  };
  // BOILER_ECO, the selector's first row, opened by a double click.
  file_menu_row(2);
  ASSERT_TRUE(Waited([] { return One("Открыть файл").id != 0; }));
  const Window opener = One("Открыть файл");
  Ok("xdotool mousemove --sync " + std::to_string(opener.client.x + 50) + " " +
     std::to_string(opener.client.y + 33) + " click --repeat 2 --delay 100 1");
  ASSERT_TRUE(Waited([] { return One("Открыть файл").id == 0; }));
  file_menu_row(4);
  ASSERT_TRUE(Waited([] { return One("Сохранить файл").id != 0 && Focus() == One("Сохранить файл").id; }));
  Key("ctrl+a");
  Ok("xdotool type --delay 80 SHIFTREC");
  Key("Return");
  EXPECT_TRUE(Waited([] { return One("Сохранить файл").id == 0; }));
  EXPECT_TRUE(Waited([&] { return Exists(recipes + "SHIFTREC"); })) << "the name typed was not taken";
  EXPECT_TRUE(ts::ReadFile(recipes + "BOILER_ECO") == eco) << "the recipe opened was saved over";
  for (pid_t pid : DemoProcesses(run_, "RecipeSmith")) kill(pid, SIGTERM);
  EXPECT_TRUE(Waited([] { return One("Составление рецептов").id == 0; }));
}

// A trend started for a mimic's window (CurveWatch -A with the window's id) is a child window
// of it, at its place over the mimic's canvas.
TEST_F(OnDisplay, AnEmbeddedTrendIsAChildOfTheMimicsWindow) {
  const Window mimic = One("Котельная");
  ts::Child trend("/bin/sh", {"-c", DemoShell("./CurveWatch -f Boiler -X 20 -Y 40 -W 320 -H 200 -A " +
                                              std::to_string(mimic.id) + " -U 1000")});
  ASSERT_TRUE(trend.ok());
  std::string children;
  EXPECT_TRUE(Waited([&] {
    children = Out("xwininfo -children -id " + std::to_string(mimic.id));
    return children.find("320x200+20+40") != std::string::npos;
  })) << children;
  trend.Kill();
}

// PanelSmith's tool window, which holds its menus, stays over the drawing while the engineer
// draws in it.
TEST_F(OnDisplay, TheEditorsToolsStayOverItsDrawing) {
  ts::Child editor("/bin/sh", {"-c", DemoShell("./PanelSmith")});
  ASSERT_TRUE(editor.ok());
  Window tools, canvas;
  ASSERT_TRUE(Waited([&] {
    tools = One("Инструменты PanelSmith");
    canvas = One("PanelSmith - новая мнемосхема");
    return tools.id && canvas.id;
  }));
  // A click on the canvas beside the tool window brings the canvas forward, not over the tools.
  const int x = canvas.client.x + 20, y = canvas.client.y + canvas.client.h - 20;
  ASSERT_FALSE(tools.frame.Overlaps(Rect{x - 1, y - 1, 3, 3}));
  Click(x, y);
  EXPECT_TRUE(Waited([&] { return Focus() == canvas.id; }));
  EXPECT_TRUE(Above(tools.id, canvas.id));
  editor.Kill();
  EXPECT_TRUE(Waited([&] { return OfProcess(editor.pid()).empty(); }));
}

// PanelSmith's tool window dragged onto the alarm band stays over the list when a new alarm
// brings the list forward while another program (the mimic) has the keyboard.
TEST_F(OnDisplay, TheEditorsToolsStayOverTheAlarmList) {
  Window alarms;
  ASSERT_TRUE(Waited([&] {
    const Window first = One("Текущие тревоги");
    usleep(300000);
    alarms = One("Текущие тревоги");
    return alarms.id && alarms.viewable && alarms.frame.y == first.frame.y;
  }));
  ts::Child editor("/bin/sh", {"-c", DemoShell("./PanelSmith")});
  ASSERT_TRUE(editor.ok());
  Window tools;
  ASSERT_TRUE(Waited([&] { return (tools = One("Инструменты PanelSmith")).id != 0; }));
  ASSERT_TRUE(Ok("xdotool windowmove --sync " + std::to_string(tools.id) + " 300 60"));
  ASSERT_TRUE(Waited([&] { return (tools = Info(tools.id)).frame.Overlaps(alarms.frame); }));
  // The mimic takes the keyboard (its title bar left of the tools), over the list, under them.
  const Window mimic = One("Котельная");
  ASSERT_TRUE(ClickUntil(
      mimic.id, 40, 5,
      [&] { return Focus() == mimic.id && Above(mimic.id, alarms.id) && Above(tools.id, alarms.id); },
      [&] {
        if (!Above(tools.id, alarms.id)) Ok("xdotool windowraise " + std::to_string(tools.id));
      }));
  ASSERT_TRUE(Ok(DemoShell("./DemoPlant reset DEMO")));
  ASSERT_TRUE(Ok(DemoShell("./DemoPlant trip DEMO")));
  EXPECT_TRUE(Waited([&] { return Above(alarms.id, mimic.id); })) << "no new alarm raised the list";
  usleep(1500000);
  EXPECT_TRUE(Waited([&] { return Above(tools.id, alarms.id); })) << "the list covers the tools";
  EXPECT_EQ(Focus(), mimic.id);
  editor.Kill();
  EXPECT_TRUE(Waited([&] { return OfProcess(editor.pid()).empty(); }));
}

}  // namespace
