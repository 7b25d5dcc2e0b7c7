// Windows of one kind from several programs on a real X display (Xvfb with the openbox window
// manager): each opens beside those already shown, clear of them; one started from another
// program's window stays over that window when the operator clicks it. Without
// the X server or its tools the test is skipped with the reason.
//
// DOVREL_TEST_DISPLAYS ("first-last") limits the display numbers tried (default 50-99).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/xdisplay.h"

namespace ts = dovrel::test;

namespace {

// Bounded waits for what a loaded two-core machine takes, under the sanitizers too (where the
// programs start several times slower).
constexpr int kWait = 60000;

std::string Out(const std::string& command) { return ts::XDisplay::Out(command); }

using Frame = ts::XDisplay::Frame;

class WindowKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    x_ = std::make_unique<ts::XDisplay>(1600, 1000);
    if (!x_->why().empty()) GTEST_SKIP() << x_->why();
    ASSERT_EQ(x_->error(), "");
    display_ = x_->name();
  }
  void TearDown() override { x_.reset(); }
  Frame FrameOf(const std::string&, unsigned long id) { return x_->FrameOf(id); }

  // A peer program's window as it comes up (with the arguments of a program it starts after it).
  unsigned long Open(ts::Child* peer, const std::string& program, const std::string& kind, int height,
                     const std::vector<std::string>& started = {}) {
    std::vector<std::string> args{program, kind, std::to_string(height)};
    args.insert(args.end(), started.begin(), started.end());
    *peer = ts::Child(std::string(DOVREL_BIN_DIR) + "/gui_window_peer", args,
                      {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"});
    return Shown(program);
  }
  // The shown window titled so, once it is framed (0 when none comes).
  unsigned long Shown(const std::string& title) {
    unsigned long id = 0;
    ts::WaitUntil([&] {
      id = std::strtoul(Out("DISPLAY=" + display_ + " xdotool search --onlyvisible --name '^" + title + "$'").c_str(), nullptr, 10);
      return id && FrameOf(display_, id).shown;
    }, kWait);
    return id;
  }
  // Whether upper is over lower in the window manager's stack.
  bool Above(unsigned long upper, unsigned long lower) {
    std::string s = Out("xprop -display " + display_ + " -root _NET_CLIENT_LIST_STACKING");
    const size_t hash = s.find('#');
    if (hash == std::string::npos) return false;
    std::vector<unsigned long> stack;
    std::stringstream in(s.substr(hash + 1));
    for (std::string word; in >> word;) stack.push_back(std::strtoul(word.c_str(), nullptr, 16));
    int u = -1, l = -1;
    for (size_t i = 0; i < stack.size(); ++i) {
      if (stack[i] == upper) u = int(i);
      if (stack[i] == lower) l = int(i);
    }
    return u >= 0 && l >= 0 && u > l;
  }

  // The window manager's frame of a window: the child of the root that holds it (0 when gone).
  unsigned long FrameWindow(unsigned long id) {
    for (unsigned long w = id; w;) {
      const std::string tree = Out("xwininfo -display " + display_ + " -tree -id " + std::to_string(w));
      const size_t at = tree.find("Parent window id: ");
      if (at == std::string::npos) return 0;
      const std::string parent = tree.substr(at, tree.find('\n', at) - at);
      if (parent.find("(the root window)") != std::string::npos) return w;
      w = std::strtoul(parent.c_str() + std::strlen("Parent window id: "), nullptr, 0);
    }
    return 0;
  }
  // Clicks the screen point once the window can take the click there: framed by the window
  // manager, and its frame the top-level window under the point (nothing over it).
  ::testing::AssertionResult ClickOn(unsigned long id, int x, int y) {
    const std::string dpy = "DISPLAY=" + display_ + " ";
    // The pointer moved once (a move waited for to where the pointer is already waits for a
    // motion that never comes), then the window under it read until it is the window's frame.
    const std::string where = "X=" + std::to_string(x) + "\nY=" + std::to_string(y) + "\n";
    if (Out(dpy + "xdotool getmouselocation --shell").find(where) != 0)
      system((dpy + "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
              " >/dev/null 2>&1").c_str());
    unsigned long under = 0, frame = 0;
    const bool ready = ts::WaitUntil([&] {
      const std::string at = Out(dpy + "xdotool getmouselocation --shell");
      const size_t w = at.find("WINDOW=");
      under = w == std::string::npos ? 0 : std::strtoul(at.c_str() + w + 7, nullptr, 10);
      frame = FrameWindow(id);
      return at.find(where) == 0 && frame && under == frame;
    }, kWait);
    if (!ready)
      return ::testing::AssertionFailure() << "window " << id << " (frame " << frame << ") never lay under "
                                           << x << "," << y << " (" << under << " there)";
    system((dpy + "xdotool click 1 >/dev/null 2>&1").c_str());
    return ::testing::AssertionSuccess();
  }

  std::unique_ptr<ts::XDisplay> x_;
  std::string display_;
};

// Three programs open their windows of one kind (the point dialogs, of one width and three
// heights) given no place, in the middle of the screen: each opens beside those already shown,
// clear of their frames, none hidden behind the next.
TEST_F(WindowKinds, WindowsOfAKindOpenClearOfEachOtherWhateverTheirProgram) {
  ts::Child peers[3];
  const char* programs[3] = {"KindFirst", "KindSecond", "KindThird"};
  const int heights[3] = {372, 330, 500};
  std::vector<Frame> frames;
  std::vector<std::string> classes;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(programs[i]);
    const unsigned long id = Open(&peers[i], programs[i], "point", heights[i]);
    ASSERT_NE(id, 0u) << "no window came up";
    frames.push_back(FrameOf(display_, id));
    classes.push_back(Out("xprop -display " + display_ + " -id " + std::to_string(id) + " WM_CLASS"));
  }
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) {
      SCOPED_TRACE(std::string(programs[j]) + " over " + programs[i]);
      EXPECT_NE(classes[i], classes[j]) << "the windows are of one program";
      const Frame &a = frames[i], &b = frames[j];
      EXPECT_FALSE(a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
          << "over it";
    }
  for (ts::Child& p : peers) p.Kill();
}

// A point dialog started from a table's window (DataGrid's row menu) and left half done, over
// the table: the operator clicks the table (its next row) and the window manager raises the
// table, but the dialog stays over it, not hidden behind it and forgotten.
TEST_F(WindowKinds, AWindowOfAKindStaysOverTheWindowThatStartedIt) {
  ts::Child table;
  const unsigned long table_id = Open(&table, "Table", "", 600, {"PointDialog", "point", "300"});
  ASSERT_NE(table_id, 0u) << "the table did not come up";
  const unsigned long dialog_id = Shown("PointDialog");
  ASSERT_NE(dialog_id, 0u) << "the dialog did not come up";
  const Frame t = FrameOf(display_, table_id), d = FrameOf(display_, dialog_id);
  // The table's title bar, left of the dialog or above it.
  const int x = t.x + 60, y = t.y + 5;
  ASSERT_FALSE(x >= d.x && x < d.x + d.w && y >= d.y && y < d.y + d.h) << "the dialog covers the title";
  const std::string dpy = "DISPLAY=" + display_ + " ";
  ASSERT_TRUE(ClickOn(table_id, x, y));
  ASSERT_TRUE(ts::WaitUntil([&] {
    return std::strtoul(Out(dpy + "xdotool getwindowfocus").c_str(), nullptr, 10) == table_id;
  }, kWait)) << "the click did not reach the table";
  EXPECT_TRUE(Above(dialog_id, table_id)) << "the table covers the dialog";
  const pid_t dialog_pid = std::atoi(Out(dpy + "xdotool getwindowpid " + std::to_string(dialog_id)).c_str());
  if (dialog_pid > 0) kill(dialog_pid, SIGTERM);
  table.Kill();
}

// A program started from a table's window that refuses before its own window is up (a control of
// a point not there, nobody logged in) tells it in a message box given no parent: the box is the
// table's, named, and comes up over it with the keyboard; the operator clicks the table and the
// box stays over it, not hidden behind it with the program waiting for an answer.
TEST_F(WindowKinds, AMessageBoxOfAProgramStartedFromAWindowStaysOverIt) {
  ts::Child table;
  const unsigned long table_id = Open(&table, "Table", "", 600, {"Refused", "box", "0"});
  ASSERT_NE(table_id, 0u) << "the table did not come up";
  const unsigned long box_id = Shown("Refused");
  ASSERT_NE(box_id, 0u) << "the box did not come up";
  const std::string dpy = "DISPLAY=" + display_ + " ";
  const std::string owner = Out("xprop -display " + display_ + " -id " + std::to_string(box_id) + " WM_TRANSIENT_FOR");
  const size_t hash = owner.find('#');
  EXPECT_EQ(hash == std::string::npos ? 0ul : std::strtoul(owner.c_str() + hash + 1, nullptr, 16), table_id)
      << "the box is not the table's: " << owner;
  EXPECT_TRUE(ts::WaitUntil([&] {
    return std::strtoul(Out(dpy + "xdotool getwindowfocus").c_str(), nullptr, 10) == box_id;
  }, kWait)) << "the box has not the keyboard";
  EXPECT_TRUE(Above(box_id, table_id)) << "the box came up under the table";
  const Frame t = FrameOf(display_, table_id), b = FrameOf(display_, box_id);
  // The table's title bar, clear of the box.
  const int x = t.x + 60, y = t.y + 5;
  ASSERT_FALSE(x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) << "the box covers the title";
  ASSERT_TRUE(ClickOn(table_id, x, y));
  ASSERT_TRUE(ts::WaitUntil([&] {
    return std::strtoul(Out(dpy + "xdotool getwindowfocus").c_str(), nullptr, 10) == table_id;
  }, kWait)) << "the click did not reach the table";
  EXPECT_TRUE(Above(box_id, table_id)) << "the table covers the box";
  const pid_t box_pid = std::atoi(Out(dpy + "xdotool getwindowpid " + std::to_string(box_id)).c_str());
  if (box_pid > 0) kill(box_pid, SIGTERM);
  table.Kill();
}

}  // namespace
