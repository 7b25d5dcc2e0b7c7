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
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/xdisplay.h"

namespace ts = dovrel::test;

namespace {

constexpr int kScreenWidth = 1600, kScreenHeight = 1000;
// Bounded waits for what the suite does on a loaded two-core machine; the alarms of the demo
// plant come every few seconds.
constexpr int kWait = 60000;

// ---- running the X tools ----

// A command's standard output (through the shell; its errors dropped), trailing newlines off.
std::string Out(const std::string& command) { return ts::XDisplay::Out(command); }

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

// Waits for the one shown window titled exactly so. A test acts on a window only once it has
// found it: one not found (not up yet, or two of that title) fails in words, where its empty
// place put clicks on whatever lies at the screen's corner (the bar's user button).
::testing::AssertionResult Shown(const std::string& title, Window* found) {
  size_t count = 0;
  if (Waited([&] {
        const std::vector<Window> shown = Titled("^" + title + "$");
        count = shown.size();
        if (count != 1 || !shown[0].viewable) return false;
        *found = shown[0];
        return true;
      }))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no one window titled \"" << title << "\" is shown ("
                                       << count << " found)";
}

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

// The xdotool command that puts the pointer at the screen point, the rest of the command to be
// added: a move waited for until the pointer has moved, or none when it is there already (a
// move waited for to where the pointer is waits for a motion that never comes, some 16 s).
std::string PointerTo(int x, int y) {
  const std::string where = Out("xdotool getmouselocation --shell");
  if (where.find("X=" + std::to_string(x) + "\nY=" + std::to_string(y) + "\n") == 0)
    return "xdotool sleep 0";
  return "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y);
}

void Click(int x, int y, int button = 1) {
  Ok(PointerTo(x, y) + " click " + std::to_string(button));
}
// The window manager's frame of a window: the child of the root that holds it (0 when gone).
unsigned long Frame(unsigned long id) {
  for (unsigned long w = id; w;) {
    const std::string tree = Out("xwininfo -tree -id " + std::to_string(w));
    const size_t at = tree.find("Parent window id: ");
    if (at == std::string::npos) return 0;
    const std::string parent = tree.substr(at, tree.find('\n', at) - at);
    if (parent.find("(the root window)") != std::string::npos) return w;
    w = std::strtoul(parent.c_str() + std::strlen("Parent window id: "), nullptr, 0);
  }
  return 0;
}

// The top-level window (a frame) under the screen point, the pointer moved there.
unsigned long FrameAt(int x, int y) {
  const std::string where = Out(PointerTo(x, y) + " getmouselocation --shell");
  const size_t at = where.find("WINDOW=");
  return at == std::string::npos ? 0 : std::strtoul(where.c_str() + at + 7, nullptr, 10);
}

// The window manager's answers so far: the size of what it has set on the root window for the
// stacking of its windows and the active window, written down as it comes by a spy on the root
// (Display::Start starts it). It grows with every raise, click on a frame or change of the
// keyboard the window manager handles, even one that leaves the stacking as it was, or one that
// a new alarm undoes at once (the list raised, the dialogs over it raised again: the stacking
// back where it was before).
std::string g_wm_answers;
long WmAnswers() {
  struct stat st;
  return g_wm_answers.empty() || stat(g_wm_answers.c_str(), &st) != 0 ? 0 : long(st.st_size);
}

// Does act until done holds. act lays the windows out (a click, a raise) and tells whether it
// could: it is done again only when the window manager has answered something since the last
// act (WmAnswers: a state the test reads could be the one before the act again by then, or the
// act could change nothing and still be handled) and done still does not hold (a new alarm
// raised the list meanwhile), and never within a second of the last (two clicks on a title bar
// within a double click's time maximize the window). Bounded by the tests' wait.
bool ActUntil(const std::function<bool()>& done, const std::function<bool()>& act) {
  bool pending = false;  // an act the window manager has not answered yet
  long answers = 0;
  auto last = std::chrono::steady_clock::now() - std::chrono::seconds(10);
  return Waited([&] {
    if (done()) return true;
    if (pending) {
      if (WmAnswers() == answers) return false;
      pending = false;
    }
    if (std::chrono::steady_clock::now() - last < std::chrono::seconds(1)) return false;
    answers = WmAnswers();
    if (!act()) return false;
    last = std::chrono::steady_clock::now();
    pending = true;
    return false;
  });
}

// Clicks the window at (dx, dy) from its frame's corner until done holds (ActUntil). The click
// is made only once the window can take it: shown, in its frame, no menu up (its grab would
// take the click) and nothing over it at that point. before runs ahead of each click (to lay
// the windows out again).
::testing::AssertionResult ClickUntil(unsigned long id, int dx, int dy,
                                      const std::function<bool()>& done,
                                      const std::function<void()>& before = {}) {
  if (!id) return ::testing::AssertionFailure() << "no window to click: it was not found";
  const bool reached = ActUntil(done, [&] {
    if (before) before();
    const Window w = Info(id);
    if (!w.viewable || w.frame.h <= w.client.h || MenuUp(nullptr)) return false;
    const unsigned long frame = Frame(id);
    if (!frame || FrameAt(w.frame.x + dx, w.frame.y + dy) != frame) return false;
    return Ok("xdotool click 1");  // the pointer is there already
  });
  if (reached) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "clicks at " << dx << "," << dy << " of window " << id
                                       << "'s frame did not bring the state wanted";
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
      // -noreset: the server would otherwise start itself again when its last client (the probe
      // below) leaves, and refuse the window manager connecting in that time.
      server_ = ts::Child("Xvfb", {name, "-screen", "0", std::to_string(kScreenWidth) + "x" +
                                                         std::to_string(kScreenHeight) + "x24",
                                   "-nolisten", "tcp", "-noreset"});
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
    // Ready once it runs its start-up command: it names itself on the root window before it
    // takes the windows to manage, and a window mapped in between is never framed.
    const std::string ready = wm_dir_ / "ready";
    wm_ = ts::Child("openbox", {"--sm-disable", "--startup", "touch " + Quote(ready)});
    if (!wm_.ok() || !ts::WaitUntil([&] { return Exists(ready) || wm_.Wait(0) != -1; }, 20000) ||
        !Exists(ready)) {
      *why = "the window manager openbox did not start";
      return false;
    }
    // The spy of the window manager's answers (WmAnswers), listening once it has written the
    // values it found.
    g_wm_answers = wm_dir_ / "answers";
    spy_ = ts::Child("/bin/sh", {"-c", "exec xprop -root -spy _NET_CLIENT_LIST_STACKING _NET_ACTIVE_WINDOW >" +
                                           Quote(g_wm_answers)});
    if (!spy_.ok() || !ts::WaitUntil([&] { return WmAnswers() > 0 || spy_.Wait(0) != -1; }, 20000) ||
        spy_.Wait(0) != -1) {
      *why = "xprop could not follow the window manager";
      return false;
    }
    return true;
  }
  int number() const { return number_; }
  // Stopped as they expect (the server removes its socket and lock), then killed if need be.
  ~Display() {
    for (ts::Child* c : {&spy_, &wm_, &server_})
      if (c->ok() && c->Signal(SIGTERM)) c->Wait(10000);
    g_wm_answers.clear();
  }

 private:
  int number_ = -1;
  ts::TempDir wm_dir_;
  ts::Child server_, wm_, spy_;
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
    if (!started_) why_ = "the demo's windows did not come up";
    // The engineer logs in from the bar's user button, whose rights reach every program of
    // the bar (the demo logs the operator in): the button shows the new name once the
    // launcher has seen the login.
    if (started_) {
      const Window bar = Bar();
      const Rect user{bar.client.x, bar.client.y, 110, bar.client.h};
      const std::string before = Pixels(user);
      ClickBar(kLoginButton);
      started_ = Waited([] { return One("Вход в систему").id != 0 && Focus() == One("Вход в систему").id; });
      if (!started_) why_ = "the login window did not come up with the keyboard";
      if (started_) {
        Ok("xdotool type --delay 40 engineer");
        Key("Tab");
        Ok(std::string("xdotool type --delay 40 ") + kEngineerPassword);
        Key("Return");
        // Taken once the login program has ended: a refused login keeps its window up, with a
        // box of the same title (so that no one window of that title is shown), and the
        // keyboard with them for every test after.
        started_ = Waited([&] {
          return OfClass("Access").empty() && DemoProcesses(run_, "Access").empty() &&
                 Pixels(user) != before;
        });
        if (!started_)
          why_ = OfClass("Access").size() > 1 ? "the engineer's login was refused"
                                              : "the engineer's login was not taken";
      }
      // The launcher builds its menus again for the engineer: the tools menu comes up once
      // they are there (a press meanwhile may find none). Pressed again only while no menu is
      // up (one that came late would take the press and close).
      started_ = started_ && Waited([] {
        if (MenuUp(nullptr)) return true;
        ClickBar(kToolsButton);
        return ts::WaitUntil([] { return MenuUp(nullptr); }, 3000);
      });
      if (!started_ && why_.empty()) why_ = "the bar's tools menu did not come up";
      Key("Escape");
      started_ = started_ && Waited([] { return !MenuUp(nullptr); });
      if (!started_ && why_.empty()) why_ = "the bar's tools menu did not close on Escape";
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
    ASSERT_TRUE(started_) << why_ << "; see " << run_ << "/Dovrel.log";
    ASSERT_TRUE(NoLoginLeft());
  }

  // Waits until no login window is up and its program has ended: one left over from an
  // earlier step holds the keyboard, and the keys and clicks of the next test go to it.
  static ::testing::AssertionResult NoLoginLeft() {
    if (Waited([] { return OfClass("Access").empty() && DemoProcesses(run_, "Access").empty(); }))
      return ::testing::AssertionSuccess();
    ::testing::AssertionResult left = ::testing::AssertionFailure();
    left << "a login window of an earlier step is still up:";
    for (const Window& w : OfClass("Access"))
      left << " \"" << Out("xdotool getwindowname " + std::to_string(w.id)) << "\"";
    return left << " (" << DemoProcesses(run_, "Access").size() << " login programs running)";
  }

  // The launcher's bar: its window across the top of the screen.
  static Window Bar() {
    for (const Window& w : Titled("^Dovrel$"))
      if (w.client.w == kScreenWidth && w.client.h <= 40) return w;
    return Window{};
  }
  // Waits for the bar (as Shown does for a window by its title).
  static ::testing::AssertionResult BarShown(Window* bar) {
    if (Waited([&] { return (*bar = Bar()).id != 0; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the launcher's bar is not shown";
  }
  // A button of the bar by its place in UserMenu.dial: the left-packed elements, 10 pixels
  // apart from x = 0 (the login button 110 wide, then 30-wide icon buttons), and the
  // right-packed ones ending at the bar's right edge (status and server 105, clock 130, help 30).
  // The press is made once the bar can take it: shown, nothing over the button (the bar's
  // frame under the pointer there) and no menu up (its grab would take the press and close).
  static ::testing::AssertionResult ClickBar(int x_centre) {
    Window bar;
    if (Waited([&] {
          bar = Bar();
          if (!bar.id || !bar.viewable || MenuUp(nullptr)) return false;
          const unsigned long frame = Frame(bar.id);
          return frame && FrameAt(bar.client.x + x_centre, bar.client.y + bar.client.h / 2) == frame;
        }))
      return ::testing::AssertionResult(Ok("xdotool click 1"));  // the pointer is there already
    return ::testing::AssertionFailure() << "the launcher's bar cannot take a press at " << x_centre
                                         << (bar.id ? "" : ": it is not shown");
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
  static std::string run_, skip_, why_;
  static bool started_;
};
Window OnDisplay::first_tools_menu_;
Display* OnDisplay::display_ = nullptr;
ts::TempDir* OnDisplay::dir_ = nullptr;
ts::Child* OnDisplay::demo_ = nullptr;
std::string OnDisplay::run_, OnDisplay::skip_, OnDisplay::why_;
bool OnDisplay::started_ = false;

// The windows open where their programs put them, with the frame around the canvas, clear of
// the launcher's bar and of each other's corners; a second start of the mimic brings the first
// forward instead of opening over it.
TEST_F(OnDisplay, WindowsOpenClearOfTheBarAndOfEachOther) {
  Window bar, alarms, mimic, trend;
  ASSERT_TRUE(BarShown(&bar));
  ASSERT_TRUE(Shown("Текущие тревоги", &alarms));
  ASSERT_TRUE(Shown("Котельная", &mimic));
  ASSERT_TRUE(Shown("Boiler", &trend));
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
  ASSERT_TRUE(ClickBar(kToolsButton));
  ASSERT_TRUE(Waited([] { return MenuUp(&first_tools_menu_); }));
  // Right under its button, over the alarm list's band (not pushed below the band).
  EXPECT_LE(first_tools_menu_.client.y, bar.client.y + bar.client.h + 4);
  Key("Escape");
  ASSERT_TRUE(Waited([] { return !MenuUp(nullptr); }));

  // The mimic menu of the bar, its first entry (this mimic) taken from the keyboard: the mimic
  // already shown comes to the front, no second one opens.
  // The trend's title bar: on top.
  ASSERT_TRUE(ClickUntil(trend.id, trend.frame.w / 2, 5, [&] { return Above(trend.id, mimic.id); }));
  ASSERT_TRUE(ClickBar(kMimicButton));
  ASSERT_TRUE(Waited([] { return MenuUp(nullptr); }));
  Key("Down Return");
  EXPECT_TRUE(Waited([&] { return Above(mimic.id, trend.id); }));
  EXPECT_EQ(Titled("^Котельная$").size(), 1u);
}

// The keyboard stays in the window the operator clicked while alarms arrive: the alarm list
// comes to the front on a new alarm without taking it, and comes back from its icon so too.
TEST_F(OnDisplay, AlarmsComeToTheFrontWithoutTakingTheKeyboard) {
  Window alarms, mimic;
  ASSERT_TRUE(Shown("Текущие тревоги", &alarms));
  ASSERT_TRUE(Shown("Котельная", &mimic));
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
  ASSERT_TRUE(ClickBar(kAlarmButton));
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
  Window mimic;
  ASSERT_TRUE(Shown("Котельная", &mimic));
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
    Window mimic;
    ASSERT_TRUE(Shown("Котельная", &mimic));
    ASSERT_TRUE(ActUntil(
        [&] { return Above(mimic.id, alarms.id) && Above(dialog.id, mimic.id) && Focus() == dialog.id; },
        [&] {
          return Ok("xdotool windowraise " + std::to_string(mimic.id)) &&
                 Ok("xdotool windowraise " + std::to_string(dialog.id));
        }));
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
  // The rows under the heading "Числовая", 21 pixels apart: PRESSURE, TEMP_IN, TEMP_OUT,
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
  Window mimic;
  ASSERT_TRUE(Shown("Котельная", &mimic));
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
         ASSERT_TRUE(ClickUntil(mimic.id, 40, 5, [&] { return Focus() == mimic.id; }));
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
    ASSERT_TRUE(ClickUntil(c.window.id, title_x - c.window.frame.x, title_y - c.window.frame.y,
                           [&] { return Focus() == c.window.id; }))
        << "the click did not reach the window";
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
  Window alarms;
  ASSERT_TRUE(Shown("Текущие тревоги", &alarms));
  const int band_end = alarms.frame.y + alarms.frame.h;
  ts::Child events("/bin/sh", {"-c", DemoShell("./EventBoard")});
  Window before;
  ASSERT_TRUE(Shown("Журнал событий", &before));
  Window board = before;
  auto maximized = [&] {
    return Out("xprop -id " + std::to_string(board.id) + " _NET_WM_STATE").find("MAXIMIZED_VERT") !=
           std::string::npos;
  };
  // A double click on the title bar maximizes and restores (openbox's own binding).
  Ok(PointerTo(before.frame.x + before.frame.w / 2, before.frame.y + 5) +
     " click --repeat 2 --delay 80 1");
  EXPECT_TRUE(Waited([&] {
    board = Info(board.id);
    return maximized() && board.frame.w == kScreenWidth;
  }));
  EXPECT_GE(board.frame.y, band_end);
  EXPECT_EQ(board.frame.y + board.frame.h, kScreenHeight);
  EXPECT_EQ(Bar().client.y, 0);
  EXPECT_EQ(One("Текущие тревоги").frame.y, alarms.frame.y);
  Ok(PointerTo(board.frame.x + board.frame.w / 2, board.frame.y + 5) +
     " click --repeat 2 --delay 80 1");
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
  Window mimic;
  ASSERT_TRUE(Shown("Котельная", &mimic));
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

// A mimic made smaller than its drawing scrolls: its bottom row of buttons, cut off at first, is
// reached with the wheel and takes the click ("Учёт >>" opens the metering mimic in the same
// window); the window keeps the operator's size there and back ("<< Котельная").
TEST_F(OnDisplay, AMimicMadeSmallScrollsToItsButtonsAndKeepsItsSizeThereAndBack) {
  Window mimic;
  ASSERT_TRUE(Shown("Котельная", &mimic));
  const std::string id = std::to_string(mimic.id);
  const std::string name = "xdotool getwindowname " + id;
  // Narrow enough to cut the bottom row (at 560 of the 900 by 600 drawing), wide enough to show
  // "Учёт >>" (at 560..620) across.
  const int w = 700, h = 350;
  Ok("xdotool windowsize " + id + " " + std::to_string(w) + " " + std::to_string(h));
  ASSERT_TRUE(Waited([&] {
    const Window now = Info(mimic.id);
    return now.client.w == w && now.client.h == h;
  }));
  // Put back however the test ends: the other tests click the mimic where its drawing stands.
  struct Restored {
    std::string id;
    Window was;
    ~Restored() {
      Ok("xdotool windowsize " + id + " " + std::to_string(was.client.w) + " " + std::to_string(was.client.h));
    }
  } restored{id, mimic};
  const Window small = Info(mimic.id);
  // The wheel over the drawing scrolls it to its bottom; the button then stands its own height
  // and the horizontal scroll bar (about 16) above the window's bottom.
  Ok("xdotool mousemove --sync " + std::to_string(small.client.x + 200) + " " +
     std::to_string(small.client.y + 150) + " click --repeat 12 --delay 50 5");
  const int button_x = small.client.x + 560 + 25, button_y = small.client.y + h - 16 - (600 - 568);
  ASSERT_TRUE(ActUntil([&] { return Out(name) == "Учёт"; }, [&] {
    Click(button_x, button_y);
    return true;
  })) << "\"Учёт >>\" not reached in the window made small";
  Window now = Info(mimic.id);
  EXPECT_EQ(now.client.w, w) << "the metering mimic took its own size";
  EXPECT_EQ(now.client.h, h);
  // Back: its button at 40, 350 of the 640 by 400 metering drawing, cut off too; scrolled to
  // the bottom (no scroll bar across), it stands 40 above the window's bottom.
  Ok("xdotool mousemove --sync " + std::to_string(now.client.x + 200) + " " +
     std::to_string(now.client.y + 150) + " click --repeat 12 --delay 50 5");
  ASSERT_TRUE(ActUntil([&] { return Out(name) == "Котельная"; }, [&] {
    Click(now.client.x + 40 + 40, now.client.y + h - (400 - 360));
    return true;
  })) << "\"<< Котельная\" not reached";
  now = Info(mimic.id);
  EXPECT_EQ(now.client.w, w) << "the size the operator gave was dropped";
  EXPECT_EQ(now.client.h, h);
}

// DataGrid made small cannot be made smaller than its row of boxes and buttons with a few rows of
// the table: Выход (at 696, 28 of the canvas, 88 by 30), cut off before, takes the click and ends
// the program. Maximized, the table follows the window: a row's menu comes up from its right end.
TEST_F(OnDisplay, TheTableMadeSmallReachesItsButtonsAndFollowsItsWindowMaximized) {
  // The settings file the program writes at its end is put back: the other tests click the
  // table's rows where its designed size puts them.
  const std::string settings = run_ + "/config/System/DataGrid.ini";
  const bool had = Exists(settings);
  const std::string before = had ? ts::ReadFile(settings) : "";
  struct Put {
    std::string path, text;
    bool had;
    ~Put() {
      if (had) ts::WriteFile(path, text);
      else unlink(path.c_str());
    }
  } put{settings, before, had};
  ts::Child table("/bin/sh", {"-c", DemoShell("./DataGrid -G BOILER")});
  Window grid;
  ASSERT_TRUE(Waited([&] {
    const std::vector<Window> shown = OfProcess(table.pid());
    return !shown.empty() && (grid = shown[0]).id && Focus() == grid.id;
  })) << "no table came up";
  const std::string id = std::to_string(grid.id);
  // Maximized (openbox's double click on the title bar), a row's right end takes the menu.
  Ok("xdotool mousemove --sync " + std::to_string(grid.frame.x + grid.frame.w / 2) + " " +
     std::to_string(grid.frame.y + 5) + " click --repeat 2 --delay 80 1");
  Window big;
  ASSERT_TRUE(Waited([&] {
    big = Info(grid.id);
    return big.frame.w == kScreenWidth && Out("xprop -id " + id + " _NET_WM_STATE").find("MAXIMIZED_HORZ") != std::string::npos;
  }));
  // TEMP_SP's row (as in the tests above), near the window's right edge.
  Click(big.client.x + big.client.w - 60, big.client.y + 192, 3);
  EXPECT_TRUE(Waited([] { return MenuUp(nullptr); })) << "no row at the right of the maximized window";
  Key("Escape");
  ASSERT_TRUE(Waited([] { return !MenuUp(nullptr); }));
  Ok("xdotool mousemove --sync " + std::to_string(big.frame.x + big.frame.w / 2) + " " +
     std::to_string(big.frame.y + 5) + " click --repeat 2 --delay 80 1");
  ASSERT_TRUE(Waited([&] {
    return Out("xprop -id " + id + " _NET_WM_STATE").find("MAXIMIZED") == std::string::npos &&
           Info(grid.id).client.w == grid.client.w;
  }));
  // Made small: the window manager keeps it to the least size the program asks.
  Ok("xdotool windowsize " + id + " 300 150");
  Window small;
  ASSERT_TRUE(Waited([&] { return (small = Info(grid.id)).client.w != grid.client.w; }));
  const int exit_x = small.client.x + 696 + 44, exit_y = small.client.y + 28 + 15;
  ASSERT_LT(exit_x, small.client.x + small.client.w) << "Выход cut off: the window is " << small.client.w << " wide";
  ASSERT_LT(exit_y, small.client.y + small.client.h);
  Click(exit_x, exit_y);
  EXPECT_TRUE(Waited([&] { return table.Wait(0) != -1; })) << "Выход did not end the table";
}

// A point trend made small keeps its times apart: the window manager keeps it to the least size
// the trend asks (it was 300 by 150 with the times of its axis run into each other).
TEST_F(OnDisplay, APointTrendMadeSmallKeepsItsLeastSize) {
  ts::Child trend("/bin/sh", {"-c", DemoShell("./CurveWatch -i 1 -J DEMO")});
  Window w;
  ASSERT_TRUE(Waited([&] {
    const std::vector<Window> shown = OfProcess(trend.pid());
    return !shown.empty() && (w = shown[0]).id;
  })) << "no trend came up";
  Ok("xdotool windowsize " + std::to_string(w.id) + " 300 150");
  Window small;
  ASSERT_TRUE(Waited([&] { return (small = Info(w.id)).client.w != w.client.w; }));
  // Its least size: "program specified minimum size: W by H".
  const std::string hints = Out("xprop -id " + std::to_string(w.id) + " WM_NORMAL_HINTS");
  int least_w = 0, least_h = 0;
  const size_t at = hints.find("minimum size:");
  if (at != std::string::npos) std::sscanf(hints.c_str() + at, "minimum size: %d by %d", &least_w, &least_h);
  EXPECT_GT(least_w, 300) << hints;
  EXPECT_GT(least_h, 150) << hints;
  EXPECT_EQ(small.client.w, least_w);
  EXPECT_EQ(small.client.h, least_h);
  trend.Kill();
  EXPECT_TRUE(Waited([&] { return OfProcess(trend.pid()).empty(); }));
}

// Windows of the suite open clear of the bar and of the alarm list's band, with their frames
// on the screen, and two point trends do not cover each other.
TEST_F(OnDisplay, WindowsOpenOnTheScreenClearOfTheBands) {
  Window alarms;
  ASSERT_TRUE(Shown("Текущие тревоги", &alarms));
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
  Window bar;
  ASSERT_TRUE(BarShown(&bar));
  // From elsewhere along the bar onto the button, as a hand moves the pointer.
  const int y = bar.client.y + bar.client.h / 2;
  for (int x : {kMimicButton, kAlarmButton - 8, kAlarmButton})
    Ok(PointerTo(bar.client.x + x, y));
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
  Ok(PointerTo(800, 900));
}

// The mimic's "Подсказки" switch shows the balloons of the demo mimic's dials (the measured
// values' descriptions beside them) and hides them again.
TEST_F(OnDisplay, AMimicsDialsShowTheirBalloons) {
  Window mimic;
  ASSERT_TRUE(Shown("Котельная", &mimic));
  // The mimic on top.
  ASSERT_TRUE(ClickUntil(mimic.id, mimic.frame.w / 2, 5, [&] { return Focus() == mimic.id; }));
  Ok(PointerTo(800, 900));
  // Beside the pressure dial, where its balloon shows.
  const Rect beside{mimic.client.x + 195, mimic.client.y + 152, 100, 14};
  const std::string plain = Pixels(beside);
  Click(mimic.client.x + 463, mimic.client.y + 566);  // "Подсказки"
  EXPECT_TRUE(Waited([&] { return Pixels(beside) != plain; })) << "no balloon beside the dial";
  // The second press as a user's is, apart from the first by more than the double-click time:
  // the pointer no longer waits at the switch between them, and the two made a double click.
  Ok(PointerTo(800, 900) + " sleep 0.6");
  Click(mimic.client.x + 463, mimic.client.y + 566);
  EXPECT_TRUE(Waited([&] { return Pixels(beside) == plain; })) << "the balloon stayed";
  Ok(PointerTo(800, 900));
}

// Escape cancels a dialog and Enter presses its default button: the clock setter and the login
// window with its error box.
TEST_F(OnDisplay, EnterAndEscapeInDialogs) {
  Window bar;
  ASSERT_TRUE(BarShown(&bar));
  Click(bar.client.x + bar.client.w - kClockFromRight, bar.client.y + bar.client.h / 2);
  Window clock;
  ASSERT_TRUE(Waited([&] {
    const std::vector<Window> shown = OfClass("ClockSet");
    return shown.size() == 1 && (clock = shown[0]).id;
  })) << "no clock setter came up";
  ASSERT_TRUE(Waited([&] { return Focus() == clock.id; })) << "the clock setter has not the keyboard";
  Key("Escape");
  EXPECT_TRUE(Waited([&] { return OfClass("ClockSet").empty() && DemoProcesses(run_, "ClockSet").empty(); }));

  ASSERT_TRUE(ClickBar(kLoginButton));
  Window login;
  ASSERT_TRUE(Shown("Вход в систему", &login));
  const std::vector<pid_t> access = DemoProcesses(run_, "Access");
  ASSERT_EQ(access.size(), 1u);
  ASSERT_TRUE(Waited([&] { return Focus() == login.id; })) << "the login window has not the keyboard";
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
  Window alarms;
  ASSERT_TRUE(Shown("Текущие тревоги", &alarms));
  const int band_end = alarms.frame.y + alarms.frame.h;
  ts::Child events("/bin/sh", {"-c", DemoShell("./EventBoard")});
  Window board;
  ASSERT_TRUE(Shown("Журнал событий", &board));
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
  Window dialog;
  ASSERT_TRUE(Shown("SHIFT", &dialog));
  ASSERT_TRUE(Waited([&] { return Focus() == dialog.id; }));
  Key("Escape");
  EXPECT_TRUE(Waited([&] { return report.Wait(0) != -1; })) << "Escape did not cancel";
  ts::Child again("/bin/sh", {"-c", DemoShell("./ReportRun -F SHIFT")});
  ASSERT_TRUE(Shown("SHIFT", &dialog));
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
  ASSERT_TRUE(ClickBar(kToolsButton));
  ASSERT_TRUE(Waited([&] { return MenuUp(&tools); }));
  EXPECT_EQ(tools.client.h, first_tools_menu_.client.h);
  EXPECT_EQ(tools.client.w, first_tools_menu_.client.w);
  Key("Down Down Down Down Down Down Down Down Down Down Down Down Down Return");
  Window editor;
  ASSERT_TRUE(Shown("Новый Отчет", &editor));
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
  Window dialog;
  ASSERT_TRUE(Shown("БЛАНК ТОЧЕК БД", &dialog)) << "the choice was not taken";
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
  ASSERT_TRUE(ClickBar(kToolsButton));
  ASSERT_TRUE(Waited([] { return MenuUp(nullptr); }));
  Key("Down Down Down Down Down Down Down Down Down Down Down Down Down Down Return");
  Window editor;
  ASSERT_TRUE(Shown("Составление рецептов", &editor));
  ASSERT_TRUE(Waited([&] { return Focus() == editor.id; }));
  // Its "Файл" button drops the file menu at the pointer; the second row opens a recipe.
  Click(editor.client.x + 40, editor.client.y + 15);
  Window menu;
  ASSERT_TRUE(Waited([&] { return MenuUp(&menu); }));
  Click(menu.client.x + menu.client.w / 2, menu.client.y + 27);
  Window selector;
  ASSERT_TRUE(Shown("Открыть файл", &selector)) << "the choice was not taken";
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
  ASSERT_TRUE(ClickBar(kToolsButton));
  ASSERT_TRUE(Waited([] { return MenuUp(nullptr); }));
  Key("Down Down Down Down Down Down Down Down Down Down Down Down Down Down Return");
  Window editor;
  ASSERT_TRUE(Shown("Составление рецептов", &editor));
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
  Window opener;
  ASSERT_TRUE(Shown("Открыть файл", &opener));
  Ok(PointerTo(opener.client.x + 50, opener.client.y + 33) + " click --repeat 2 --delay 100 1");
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
  Window mimic;
  ASSERT_TRUE(Shown("Котельная", &mimic));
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

// CurveSmith started on the trend the live CurveWatch shows opens titled as the trend's editor,
// with its menu bar in sight, which drops its menu down at a click: it opened at the place the
// trend keeps, over the live trend, untitled as an editor and with no bar, and looked like that
// trend with its data lost.
TEST_F(OnDisplay, TheTrendEditorOverTheLiveTrendIsToldApartByItsTitleAndMenuBar) {
  Window live;
  ASSERT_TRUE(Shown("Boiler", &live));
  ts::Child editor("/bin/sh", {"-c", DemoShell("./CurveSmith -f Boiler")});
  ASSERT_TRUE(editor.ok());
  Window w;
  ASSERT_TRUE(Waited([&] {
    const std::vector<Window> shown = OfProcess(editor.pid());
    if (shown.empty()) return false;
    w = shown[0];
    return true;
  })) << "CurveSmith's window did not come up";
  const std::string title = Out("xdotool getwindowname " + std::to_string(w.id));
  EXPECT_NE(title.find("Boiler"), std::string::npos) << title;
  EXPECT_NE(title.find("CurveSmith"), std::string::npos) << title;
  // The bar's button, at the canvas's upper left corner, drops the menu down.
  EXPECT_TRUE(ClickUntil(w.id, w.client.x - w.frame.x + 40, w.client.y - w.frame.y + 15,
                         [] { return MenuUp(nullptr); }));
  Key("Escape");
  EXPECT_TRUE(Waited([] { return !MenuUp(nullptr); }));
  const pid_t pid = editor.pid();
  editor.Kill();
  EXPECT_TRUE(Waited([&] { return OfProcess(pid).empty(); }));
}

// PixelEdit's drawing colour is picked from the palette with the mouse, as an engineer does: the
// pointer rests on a swatch of the first row, whose balloon ("R:0 G:160 B:0") opens below it,
// over the second row, then goes down to the red swatch there and clicks it. The balloon took
// the click, and only black could be drawn. The dialog says what it picks.
TEST_F(OnDisplay, APaletteColourIsPickedWithTheMouseUnderABalloon) {
  ts::Child editor("/bin/sh", {"-c", DemoShell("./PixelEdit")});
  ASSERT_TRUE(editor.ok());
  Window base;
  ASSERT_TRUE(Waited([&] {
    base = One("PixelEdit");
    return base.id != 0 && base.viewable;
  }));
  // The colour button (340,4 40x24 in the window), black at start.
  const int bx = base.client.x + 360, by = base.client.y + 16;
  auto colour_at = [](int x, int y) {
    return Out("import -silent -window root -crop 1x1+" + std::to_string(x) + "+" +
               std::to_string(y) + " -depth 8 txt:-");
  };
  Window dialog;
  ASSERT_TRUE(ClickUntil(base.id, bx - base.frame.x, by - base.frame.y, [&] {
    dialog = One("Цвет рисования");
    return dialog.id != 0 && dialog.viewable;
  })) << "no dialog titled for the drawing colour";
  // The palette pane at (191,1); swatches 16 wide, 22 apart, rows at 4 and 24.
  const int x = dialog.client.x + 191 + 8 + 22 * 7 + 8;
  const int y8 = dialog.client.y + 1 + 4 + 8, y16 = dialog.client.y + 1 + 24 + 8;
  const Rect second_row{dialog.client.x + 191, dialog.client.y + 1 + 22, 188, 20};
  const std::string row = Pixels(second_row);
  Ok(PointerTo(x, y8));
  ASSERT_TRUE(Waited([&] { return Pixels(second_row) != row; })) << "no balloon over the next row";
  Ok(PointerTo(x, y16) + " click 1");
  // Apply (298,255 80x27).
  Click(dialog.client.x + 338, dialog.client.y + 268);
  EXPECT_TRUE(Waited([] { return One("Цвет рисования").id == 0; }));
  // The button shows the colour picked, shaded by the style: red, no longer black.
  auto red = [&] {
    int r = 0, g = 0, b = 0;
    const std::string pixel = colour_at(bx, by);
    const size_t at = pixel.find("0,0: (");
    return at != std::string::npos &&
           std::sscanf(pixel.c_str() + at, "0,0: (%d,%d,%d)", &r, &g, &b) == 3 && r > 200 &&
           g < 160 && b < 160;
  };
  EXPECT_TRUE(Waited(red)) << colour_at(bx, by);
  editor.Kill();
  EXPECT_TRUE(Waited([&] { return OfProcess(editor.pid()).empty(); }));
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

// PanelSmith's Symbol tool on the demo's symbols: the boiler chosen, pressed on the canvas and the
// menu button clicked while the select button is held (the canvas's menu takes the release),
// the menu's "Символ" and the first pump chosen, then a click on the canvas: the pump is placed
// there, and nothing where the boiler was pressed. The boiler pressed before stayed under
// construction and the click placed it instead of the pump. The top of the canvas, clear of
// objects, shows its background throughout.
TEST_F(OnDisplay, TheEditorPlacesTheSymbolChosenLastAfterAPressLostItsRelease) {
  ts::Child editor("/bin/sh", {"-c", DemoShell("./PanelSmith")});
  ASSERT_TRUE(editor.ok());
  Window tools, canvas;
  ASSERT_TRUE(Waited([&] {
    tools = One("Инструменты PanelSmith");
    canvas = One("PanelSmith - новая мнемосхема");
    return tools.id && canvas.id && tools.viewable && canvas.viewable;
  }));
  auto rgb = [](int x, int y) {
    int r = -1, g = -1, b = -1;
    const std::string pixel = Out("import -silent -window root -crop 1x1+" + std::to_string(x) + "+" +
                                  std::to_string(y) + " -depth 8 txt:-");
    const size_t at = pixel.find("0,0: (");
    if (at != std::string::npos) std::sscanf(pixel.c_str() + at, "0,0: (%d,%d,%d)", &r, &g, &b);
    return (r << 16) | (g << 8) | b;
  };
  // Each symbol's pixel (16, 24): the boiler's red body, the pump's grey casing.
  constexpr int kBoiler = 0xB04030, kPump = 0x969696;
  // The chooser: a group's row in its list, then the first symbol's name in the gallery (no
  // transparent colour picked) once the gallery shows it (its image's top left at 185,17 for the
  // pump, 178,17 for the boiler), then Apply.
  struct Pick {
    int row_y, name_x, name_y, image_x, colour;
  };
  const Pick boiler{10, 194, 71, 178, kBoiler}, pump{38, 201, 55, 185, kPump};
  auto choose = [&](const Pick& p) -> ::testing::AssertionResult {
    Window chooser;
    if (!Shown("Выбор символа", &chooser)) return ::testing::AssertionFailure() << "no chooser";
    const int x = chooser.client.x, y = chooser.client.y;
    Click(x + 25, y + p.row_y);
    if (!Waited([&] { return rgb(x + p.image_x + 16, y + 17 + 24) == p.colour; }))
      return ::testing::AssertionFailure() << "the group's symbols were not shown";
    Click(x + p.name_x, y + p.name_y);
    Click(x + 245, y + 487);
    if (!Waited([] { return Titled("^Выбор символа$").empty(); }))
      return ::testing::AssertionFailure() << "the chooser stayed";
    return ::testing::AssertionSuccess();
  };
  // Left of the tool window, which opens over the canvas's middle.
  const int x1 = canvas.client.x + 60, y1 = canvas.client.y + 150;
  const int x2 = canvas.client.x + 60, y2 = canvas.client.y + 400;
  const Rect band{canvas.client.x, canvas.client.y, canvas.client.w, 40};
  for (const Rect& r : {Rect{x1, y1, 40, 60}, Rect{x2, y2, 40, 60}, band})
    ASSERT_FALSE(tools.frame.Overlaps(r)) << "the tool window lies over the places clicked";
  const int ground = rgb(x2 + 16, y2 + 24);
  const std::string empty_band = Pixels(band);
  // The Symbol tool in the Tools window (220,208 106x22), its box at the left.
  Click(tools.client.x + 226, tools.client.y + 219);
  ASSERT_TRUE(choose(boiler));
  Ok("xdotool mousemove --sync " + std::to_string(x1) + " " + std::to_string(y1) + " mousedown 1");
  Ok("xdotool click 3");
  Window menu;
  ASSERT_TRUE(Waited([&] { return MenuUp(&menu); })) << "no canvas menu";
  Ok("xdotool mouseup 1");
  // "Символ", the last item but one.
  Key("Up Up Return");
  ASSERT_TRUE(choose(pump));
  Click(x2, y2);
  EXPECT_TRUE(Waited([&] { return rgb(x2 + 16, y2 + 24) != ground; })) << "nothing placed";
  EXPECT_EQ(rgb(x2 + 16, y2 + 24), kPump) << "not the pump chosen last";
  EXPECT_NE(rgb(x1 + 16, y1 + 24), kBoiler) << "the boiler pressed before was placed";
  EXPECT_EQ(Pixels(band), empty_band) << "the top of the canvas changed";
  editor.Kill();
  EXPECT_TRUE(Waited([&] { return OfProcess(editor.pid()).empty(); }));
}

// PanelSmith's group library, opened from its button in the tool window, comes up with the
// keyboard and Escape closes it (nothing is placed); it took no Escape.
TEST_F(OnDisplay, EscapeClosesTheEditorsGroupLibrary) {
  ts::Child editor("/bin/sh", {"-c", DemoShell("./PanelSmith")});
  ASSERT_TRUE(editor.ok());
  Window tools;
  ASSERT_TRUE(Waited([&] { return (tools = One("Инструменты PanelSmith")).id != 0; }));
  // The "Gog" button of the tool window (its place in the window's picture).
  Click(tools.client.x + 112 + 53, tools.client.y + 208 + 11);
  Window library;
  ASSERT_TRUE(Waited([&] { return (library = One("Библиотека групп")).id && Focus() == library.id; }));
  Key("Escape");
  EXPECT_TRUE(Waited([] { return One("Библиотека групп").id == 0; })) << "Escape did not close it";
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
  Window mimic;
  ASSERT_TRUE(Shown("Котельная", &mimic));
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

// The set point under "Уставка подачи" (a keypad of 40.0 to 110.0 on an operator control that
// carries its value) worked from the keyboard as the keypad opens, the keys reaching it through
// its hot keys: a decimal comma, on the main keys or as the number pad's separator of a Russian
// layout, is the point; a value past the range is refused in a box over the keypad, which stays
// with the typing (Backspace then goes on from it); Отмена sends nothing and opens nothing. What
// reached the point is read from the server.
TEST_F(OnDisplay, TheSetPointKeypadTakesACommaAndRefusesAValuePastItsRange) {
  const Window mimic = One("Котельная");
  ASSERT_NE(mimic.id, 0u);
  const char* const kTitle = "BOILER TEMP_SP";
  // The set point as the server holds it ("62.50"), from the plant's listing.
  auto held = [&] {
    const std::string all = Out(DemoShell("./DemoPlant show DEMO"));
    const size_t at = all.find(".TEMP_SP");
    if (at == std::string::npos) return std::string();
    std::stringstream line(all.substr(at + 8));
    std::string value;
    line >> value;
    return value;
  };
  // The keypad opened with a click on the set point's value (right-aligned at 800, 470 of the
  // drawing), made only once the mimic can take it: the control the last keypad sent has ended
  // (Control, started by the mimic, may hold a window of its own over it), the mimic is on top
  // with the keyboard, and nothing lies over the value (ClickUntil). The keypad is then waited
  // for until it is shown and has the keyboard: no key is typed before.
  auto open = [&](Window* keypad) -> ::testing::AssertionResult {
    if (!Waited([&] { return DemoProcesses(run_, "Control").empty() && OfClass("Control").empty(); }))
      return ::testing::AssertionFailure() << "the last control did not end";
    if (!ClickUntil(mimic.id, 40, 5, [&] { return Focus() == mimic.id; }))
      return ::testing::AssertionFailure() << "the mimic did not take the keyboard";
    const int dx = mimic.client.x - mimic.frame.x + 780, dy = mimic.client.y - mimic.frame.y + 478;
    return ClickUntil(mimic.id, dx, dy, [&] {
      *keypad = One(kTitle);
      return keypad->id != 0 && keypad->viewable && Focus() == keypad->id;
    });
  };
  auto closed = [&] { return Waited([&] { return Titled("^" + std::string(kTitle) + "$").empty(); }); };
  struct Typed {
    const char* how;
    const char* keys;  // xdotool key names
    const char* value;
  } cases[] = {
      {"a comma on the main keys", "6 2 comma 5", "62.50"},
      {"the number pad's separator", "7 1 KP_Separator 5", "71.50"},
  };
  for (const Typed& c : cases) {
    SCOPED_TRACE(c.how);
    Window keypad;
    ASSERT_TRUE(open(&keypad)) << "no keypad";
    Key(std::string(c.keys) + " Return");
    ASSERT_TRUE(closed()) << "the keypad stayed";
    EXPECT_TRUE(Waited([&] { return held() == c.value; })) << held();
  }
  // Past the range: refused in a box over the keypad (the box bears its title), nothing sent.
  Window keypad;
  ASSERT_TRUE(open(&keypad));
  Key("6 2 5 Return");
  Window box;
  ASSERT_TRUE(Waited([&] {
    for (const Window& w : Titled("^" + std::string(kTitle) + "$"))
      if (w.id != keypad.id && Focus() == w.id) box = w;
    return box.id != 0;
  })) << "no refusal told";
  EXPECT_TRUE(Info(keypad.id).viewable) << "the keypad closed on a value past its range";
  Key("Return");
  ASSERT_TRUE(Waited([&] { return !Info(box.id).viewable && Focus() == keypad.id; }));
  EXPECT_EQ(held(), "71.50") << "a value past the range was sent";
  // The typing was kept: 625 less its last digit is 62.
  Key("BackSpace Return");
  ASSERT_TRUE(closed());
  EXPECT_TRUE(Waited([&] { return held() == "62.00"; })) << held();
  // Отмена (the right one of the keypad's buttons, 7, 281 of its canvas, 232 by 30) after a value
  // typed: the keypad goes, no Control opens to ask for a value and nothing is sent.
  ASSERT_TRUE(open(&keypad));
  Key("9 0");
  Click(keypad.client.x + 7 + 232 - 30, keypad.client.y + 281 + 15);
  ASSERT_TRUE(closed()) << "Отмена left the keypad";
  EXPECT_FALSE(ts::WaitUntil([] { return !OfClass("Control").empty(); }, 3000)) << "Control opened";
  EXPECT_EQ(held(), "62.00");
}

// One login window at a time: the bar's user button pressed while the login window is open and
// hidden behind the mimic brings that window to the front; no second one opens. Cancel takes it
// away and leaves the engineer logged in.
TEST_F(OnDisplay, TheLoginWindowIsOneAndComesForward) {
  const Window mimic = One("Котельная");
  ASSERT_NE(mimic.id, 0u);
  ClickBar(kLoginButton);
  Window login;
  ASSERT_TRUE(Waited([&] { return (login = One("Вход в систему")).id != 0; }));
  ASSERT_TRUE(ClickUntil(mimic.id, mimic.frame.w / 2, 5, [&] { return Above(mimic.id, login.id); }));
  ClickBar(kLoginButton);
  EXPECT_TRUE(Waited([&] { return Above(login.id, mimic.id); })) << "the login window stayed behind";
  // The start the click made has ended, the open window is the one.
  EXPECT_TRUE(Waited([&] { return DemoProcesses(run_, "Access").size() == 1; }));
  EXPECT_EQ(Titled("^Вход в систему$").size(), 1u);
  // Its Cancel button (at 200, 88 in the window, 90 by 28).
  login = Info(login.id);
  EXPECT_TRUE(ClickUntil(login.id, login.client.x - login.frame.x + 245,
                         login.client.y - login.frame.y + 102,
                         [] { return One("Вход в систему").id == 0; }));
  EXPECT_TRUE(Waited([&] { return DemoProcesses(run_, "Access").empty(); }));
}

// A point deleted while the mimic shows it loses its needle on the screen, as its number shows
// the stars: the boiler's pressure dial, whose link carries its balloon's description (a field
// past the record's head) besides the value. The pressure is written just before the delete,
// as the I/O server writes it every second, so that the update period gets both. The point is
// put back as the plant has it, and the needle comes back: the tests after find the plant whole.
TEST_F(OnDisplay, ADeletedPointsDialLosesItsNeedle) {
  const Window mimic = One("Котельная");
  ASSERT_NE(mimic.id, 0u);
  // The dial's face above its centre (120, 160 on the mimic; radius 70, bands 7 wide): the
  // needle's pixels in its colour, none of the scale's.
  const Rect face{mimic.client.x + 120 - 45, mimic.client.y + 160 - 45, 90, 50};
  auto needle = [&] {
    char geometry[64];
    std::snprintf(geometry, sizeof geometry, "%dx%d+%d+%d", face.w, face.h, face.x, face.y);
    const std::string histogram = Out(std::string("import -silent -window root -crop ") +
                                      geometry + " -depth 8 -format %c histogram:info:");
    const size_t at = histogram.find("#C00000");
    if (at == std::string::npos) return 0L;
    const size_t line = histogram.rfind('\n', at);
    return std::strtol(histogram.c_str() + (line == std::string::npos ? 0 : line + 1), nullptr, 10);
  };
  ASSERT_TRUE(Waited([&] {
    Ok("xdotool windowraise " + std::to_string(mimic.id));
    return needle() > 20;
  })) << "no needle on the pressure dial";
  ASSERT_TRUE(Ok(DemoShell("./DemoPlant write DEMO BOILER PRESSURE 6.8")));
  ASSERT_TRUE(Ok(DemoShell("./DemoPlant delete DEMO BOILER 1 PRESSURE")));
  EXPECT_TRUE(Waited([&] {
    Ok("xdotool windowraise " + std::to_string(mimic.id));
    return needle() == 0;
  })) << needle() << " pixels of the needle stay";
  ASSERT_TRUE(Ok(DemoShell("./DemoPlant make DEMO " +
                           Quote(std::string(DOVREL_SOURCE_DIR) + "/demo/plant.txt") +
                           " BOILER PRESSURE")));
  EXPECT_TRUE(Waited([&] {
    Ok("xdotool windowraise " + std::to_string(mimic.id));
    return needle() > 20;
  })) << "the pressure put back shows no needle";
}

}  // namespace
