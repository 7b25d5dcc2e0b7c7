// A real X display for one test: an X server without a screen (Xvfb) of the size asked, with the
// openbox window manager, on the first free display number of DOVREL_TEST_DISPLAYS ("first-last",
// default 50-99). A test that opens its windows in its own process points the layer at it before
// PtInit (Use()); one that starts programs gives them Env(). Ended (window manager, then server)
// when the object goes. Without the X server or its tools, why() tells what is missing and the
// test skips with it:
//   ts::XDisplay display(800, 600);
//   if (!display.why().empty()) GTEST_SKIP() << display.why();
//   ASSERT_EQ(display.error(), "");
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/testsupport.h"

namespace dovrel::test {

class XDisplay {
 public:
  // border: the width of the window manager's border around each window (0: its theme's own).
  XDisplay(int width, int height, int border = 0) : width_(width), height_(height) {
    for (const char* tool : {"Xvfb", "openbox", "xprop", "xwininfo", "xdotool"})
      if (!OnPath(tool)) {
        why_ = std::string(tool) + " is not installed (scripts/setup.sh installs it)";
        return;
      }
    // A border of its own: the theme the window manager's settings name, as a theme of that
    // width, with settings that name it.
    std::vector<std::string> config;
    if (border > 0) {
      const std::string rc = ReadFile("/etc/xdg/openbox/rc.xml");
      const std::string theme = ReadFile("/usr/share/themes/Clearlooks/openbox-3/themerc");
      const size_t named = rc.find("<name>Clearlooks</name>"), width = theme.find("\nborder.width:");
      if (named == std::string::npos || width == std::string::npos) {
        why_ = "the openbox settings or its Clearlooks theme are not installed";
        return;
      }
      const size_t end = theme.find('\n', width + 1);
      const std::string thick = theme.substr(0, width) + "\nborder.width: " + std::to_string(border) +
                                (end == std::string::npos ? "\n" : theme.substr(end));
      const std::string dir = dir_ / "themes/Thick/openbox-3";
      std::error_code made;
      std::filesystem::create_directories(dir, made);
      if (made || !WriteFile(dir + "/themerc", thick) ||
          !WriteFile(dir_ / "rc.xml", std::string(rc).replace(named, 23, "<name>Thick</name>"))) {
        error_ = "the window manager's theme cannot be written";
        return;
      }
      config = {"--config-file", dir_ / "rc.xml", "XDG_DATA_HOME=" + dir_.path()};
    }
    int first = 50, last = 99;
    if (const char* range = getenv("DOVREL_TEST_DISPLAYS")) std::sscanf(range, "%d-%d", &first, &last);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    for (int n = first; n <= last && name_.empty(); ++n) {
      const pid_t owner = std::atoi(ReadFile("/tmp/.X" + std::to_string(n) + "-lock").c_str());
      if (owner > 0 && (kill(owner, 0) == 0 || errno == EPERM)) continue;
      const std::string name = ":" + std::to_string(n);
      // -noreset: the server would otherwise start itself again when its last client (the probe
      // below) leaves, and refuse the window manager connecting in that time.
      server_ = Child("Xvfb", {name, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
      if (!server_.ok()) continue;
      const bool up = WaitUntil([&] {
        return server_.Wait(0) != -1 ||
               system(("xprop -display " + name + " -root >/dev/null 2>&1").c_str()) == 0;
      }, 20000);
      // Ours only when its lock names our server: another test's server started on the same
      // number a moment before answers the probe while ours, refused the number, is ending.
      const pid_t locked = std::atoi(ReadFile("/tmp/.X" + std::to_string(n) + "-lock").c_str());
      if (up && server_.Wait(0) == -1 && locked == server_.pid()) name_ = name;
      else server_.Kill();
    }
    if (name_.empty()) {
      why_ = "no X server could be started on the displays tried";
      return;
    }
    // Ready once it runs its start-up command: it names itself on the root window before it
    // takes the windows to manage, and a window mapped in between is never framed.
    const std::string ready = dir_ / "ready";
    std::string quoted = "'";  // the command is split as a shell would, without a shell
    for (char c : ready) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    std::vector<std::string> args{"--sm-disable", "--startup", "touch " + quoted + "'"}, env{"DISPLAY=" + name_};
    if (!config.empty()) {  // its settings file, and where its theme is found
      args.insert(args.end(), config.begin(), config.begin() + 2);
      env.push_back(config[2]);
    }
    wm_ = Child("openbox", args, env);
    WaitUntil([&] { return access(ready.c_str(), F_OK) == 0 || wm_.Wait(0) != -1; }, 20000);
    if (access(ready.c_str(), F_OK) != 0) error_ = "the window manager openbox did not start";
  }
  ~XDisplay() {
    for (Child* c : {&wm_, &server_})
      if (c->ok() && c->Signal(SIGTERM)) c->Wait(10000);
  }
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // Why there is no display to test on (a tool missing, no display number free): the test skips.
  const std::string& why() const { return why_; }
  // What went wrong with the display started (its window manager did not come up): the test fails.
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }
  // The environment of a program shown on it.
  std::vector<std::string> Env() const { return {"DISPLAY=" + name_, "QT_QPA_PLATFORM=xcb"}; }
  // This process's windows go to it (before PtInit).
  void Use() const {
    setenv("DISPLAY", name_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }

  // A shown window's frame on the screen: its canvas and the window manager's extents around it
  // (shown false while it is not viewable or not framed yet).
  struct Frame {
    int x = 0, y = 0, w = 0, h = 0;
    bool shown = false;
  };
  Frame FrameOf(unsigned long id) const {
    Frame f;
    const std::string info = Out("xwininfo -display " + name_ + " -id " + std::to_string(id));
    if (info.find("IsViewable") == std::string::npos) return f;
    const std::string extents = Out("xprop -display " + name_ + " -id " + std::to_string(id) + " _NET_FRAME_EXTENTS");
    int l = 0, r = 0, t = 0, b = 0;
    const size_t eq = extents.find('=');
    if (eq == std::string::npos || std::sscanf(extents.c_str() + eq + 1, "%d, %d, %d, %d", &l, &r, &t, &b) != 4)
      return f;
    f.x = int(Field(info, "Absolute upper-left X:")) - l;
    f.y = int(Field(info, "Absolute upper-left Y:")) - t;
    f.w = int(Field(info, "Width:")) + l + r;
    f.h = int(Field(info, "Height:")) + t + b;
    f.shown = true;
    return f;
  }
  // The frame shown whole on the screen: no side of it past an edge.
  bool Whole(const Frame& f) const {
    return f.shown && f.x >= 0 && f.y >= 0 && f.x + f.w <= width_ && f.y + f.h <= height_;
  }
  // The whole screen as a PNG file (for a look at what the operator sees). 0 on success.
  int Shot(const std::string& png) const {
    return system(("import -display " + name_ + " -window root '" + png + "' >/dev/null 2>&1").c_str());
  }

  // A command's standard output (its errors dropped), trailing newlines off.
  static std::string Out(const std::string& command) {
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
  static long Field(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + key.size(), nullptr, 10);
  }
  static bool OnPath(const std::string& tool) {
    const char* path = getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
      if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    return false;
  }

 private:
  int width_, height_;
  std::string why_, error_, name_;
  TempDir dir_;
  Child server_, wm_;
};

}  // namespace dovrel::test
