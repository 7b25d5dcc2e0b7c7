// CurveWatch's remote control and embedding: a real viewer (monitor mode, its output in a file)
// on the demo's trends, steered by this test as its controlling process, in a window of its own
// or drawn into this process's window.
#include "trend/viewer/remotecontrol.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "client/ByteOrder.h"
#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/ipc/ipc.h"
#include "trend/engine/tests/drivers_fixture.h"
#include "trend/engine/trend.h"
#include "trend/engine/trendfile.h"
#include "trend/viewer/curvewatch.h"

namespace drivers_test {
namespace {

RemoteControlMsg Message(uint16_t graph, uint32_t flags, const char* title = "") {
  RemoteControlMsg m{};
  m.type = RC_MSG_TYPE;
  m.graph = graph;
  m.flags = flags;
  memcpy(m.title, title, std::min(strlen(title), sizeof m.title));
  return m;
}

void Window(RemoteControlMsg* m, int half, double start, double stop) {
  LePutF64(m->window[half], RC_WINDOW_START, start);
  LePutF64(m->window[half], RC_WINDOW_STOP, stop);
  LePutF64(m->window[half], RC_WINDOW_LIST_START, start);
  LePutF64(m->window[half], RC_WINDOW_LIST_STOP, stop);
}

// What the viewer printed after applying a message.
struct Applied {
  std::string mode, title;
  double start = 0, stop = 0;
};

class CurveWatchRemote : public DriversEnv {
 protected:
  void Start() {
    ASSERT_NO_FATAL_FAILURE(StartPlant(true));
    const std::string pict = MvrPath() + "/Pict/CurveWatch";
    ASSERT_EQ(system(("mkdir -p " + pict).c_str()), 0);
    ts::WriteFile(pict + "/trend_disp.wgtw",
                  ts::ReadFile(std::string(DOVREL_SOURCE_DIR) +
                               "/demo/install/Pict/CurveWatch/trend_disp.wgtw"));
    ts::Child make(ts::BinPath("DemoTrends"), {trends_.path(), MvrPath(), kServer});
    ASSERT_EQ(make.Wait(30000), 0);
    // A real-time only copy of Boiler.
    ASSERT_EQ(read_trend_file((trends_ / "Formats/Boiler").c_str()), 1) << PW_err_msg;
    Trend->plot->flags |= PL_REAL_TIME_ONLY;
    ASSERT_EQ(write_trend_file((trends_ / "Formats/RealTime").c_str()), 1) << PW_err_msg;
    free_trend(&Trend);
  }
  // The viewer in monitor mode with its output in out; the name its channel goes by.
  std::string Viewer(ts::Child* child, const std::vector<std::string>& options) {
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >" + out_, ts::BinPath("CurveWatch"), "-m", "-r"};
    args.insert(args.end(), options.begin(), options.end());
    *child = ts::Child("/bin/sh", args,
                       {"MVRPATH=" + MvrPath(), "TRNDPATH=" + trends_.path(), "QT_QPA_PLATFORM=offscreen"});
    return "CurveWatch-rc/" + std::to_string(child->pid());
  }
  // Sends m (size bytes) on name's channel; the status, the reply in reply.
  static long Send(const std::string& name, const void* m, size_t size, std::string* reply) {
    const int coid = name_open(name.c_str(), 0);
    if (coid <= 0) return -2;
    char buf[64] = {};
    const long status = MsgSendTimeout(coid, m, size, buf, sizeof buf, 20000);
    const int err = errno;
    if (reply) reply->assign(buf, status == -1 ? 0 : MsgSendReplyLength());
    name_close(coid);
    errno = err;
    return status;
  }
  std::vector<Applied> AppliedLines() {
    std::vector<Applied> lines;
    std::istringstream in(ts::ReadFile(out_));
    const std::string mark = "rc message applied: graph ";
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(mark, 0) != 0) continue;
      Applied a;
      std::istringstream l(line.substr(mark.size()));
      std::string graph, word;
      l >> graph >> a.mode >> word >> a.start >> a.stop;
      a.mode.pop_back();  // the comma
      const size_t q = line.find('"');
      a.title = line.substr(q + 1, line.rfind('"') - q - 1);
      lines.push_back(a);
    }
    return lines;
  }
  // Sends m and waits for what the viewer applied.
  Applied Apply(const std::string& name, const RemoteControlMsg& m) {
    const size_t before = AppliedLines().size();
    std::string reply;
    EXPECT_EQ(Send(name, &m, sizeof m, &reply), 0) << strerror(errno);
    EXPECT_EQ(reply, std::string(RC_REPLY, RC_REPLY_SIZE));
    ts::WaitUntil([&] { return AppliedLines().size() > before; }, 20000);
    std::vector<Applied> lines = AppliedLines();
    EXPECT_GT(lines.size(), before);
    return lines.empty() ? Applied{} : lines.back();
  }

  ts::TempDir trends_;
  std::string out_ = trends_ / "viewer.out";
};

TEST_F(CurveWatchRemote, TheControllingProcessSteersAViewer) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ts::Child viewer;
  const std::string name = Viewer(&viewer, {"-I", std::to_string(getpid()), "-f", "Boiler", "-O"});
  ASSERT_TRUE(ts::WaitForName(name, 60000)) << "the viewer ended with " << viewer.Wait(0);
  // A graph that is not there: acknowledged, nothing changes.
  std::string reply;
  RemoteControlMsg none = Message(5, RC_ONLINE, "Nowhere");
  ASSERT_EQ(Send(name, &none, sizeof none, &reply), 0);
  EXPECT_EQ(reply, std::string("QvPM_RECV_OK\0", 13));
  Applied a = Apply(name, Message(0, 0));
  EXPECT_EQ(a.mode, "offline");
  EXPECT_EQ(a.title, "Температуры и давление");
  // Online and online again.
  EXPECT_EQ(Apply(name, Message(0, RC_ONLINE)).mode, "online");
  EXPECT_EQ(Apply(name, Message(0, RC_ONLINE)).mode, "online");
  // A window that stops before it starts: the half keeps its window; offline.
  const double now = std::floor(double(std::time(nullptr)));
  RemoteControlMsg bad = Message(0, RC_NEW_WINDOW0);
  Window(&bad, 0, now - 600, now - 1200);
  a = Apply(name, bad);
  EXPECT_EQ(a.mode, "offline");
  EXPECT_LT(a.start, a.stop);
  EXPECT_NE(a.start, now - 600);
  // A window taken; a title of 80 characters without its NUL taken whole.
  RemoteControlMsg good = Message(0, RC_NEW_WINDOW0, std::string(80, 'T').c_str());
  Window(&good, 0, now - 7200, now - 3600);
  a = Apply(name, good);
  EXPECT_EQ(a.mode, "offline");
  EXPECT_EQ(a.start, now - 7200);
  EXPECT_EQ(a.stop, now - 3600);
  EXPECT_EQ(a.title, std::string(80, 'T'));
  // Windows no retrieval can cover (not a number, endless): the half keeps its window.
  const double nan = std::nan(""), inf = HUGE_VAL;
  const double bad_windows[][2] = {{nan, now}, {now - 600, nan}, {now - 600, inf}, {-inf, now},
                                   {-inf, inf}};
  for (const auto& w : bad_windows) {
    RemoteControlMsg endless = Message(0, RC_NEW_WINDOW0);
    Window(&endless, 0, w[0], w[1]);
    a = Apply(name, endless);
    EXPECT_EQ(a.start, now - 7200) << w[0] << " " << w[1];
    EXPECT_EQ(a.stop, now - 3600) << w[0] << " " << w[1];
  }
  // Refused at once: another message type, a short message, another process's message.
  RemoteControlMsg other = Message(0, 0);
  other.type = 0x200;
  EXPECT_EQ(Send(name, &other, sizeof other, nullptr), -1);
  EXPECT_EQ(errno, ENOSYS);
  EXPECT_EQ(Send(name, &good, 100, nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
  const pid_t child = fork();
  if (child == 0) {
    RemoteControlMsg m = Message(0, RC_ONLINE);
    const long status = Send(name, &m, sizeof m, nullptr);
    _exit(status == -1 && errno == EPERM ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "another process is refused";
  EXPECT_EQ(Apply(name, Message(0, 0)).mode, "offline") << "and changed nothing";
  viewer.Kill();
}

TEST_F(CurveWatchRemote, OneViewerPerTrendTakesItOnItsName) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Any process with -I 0; a real-time only plot stays online.
  ts::Child viewer;
  Viewer(&viewer, {"-1", "-I", "0", "-f", "RealTime"});
  ASSERT_TRUE(ts::WaitForName("CurveWatch/RealTime", 60000)) << "ended with " << viewer.Wait(0);
  EXPECT_EQ(Apply("CurveWatch/RealTime", Message(0, 0)).mode, "online");
  viewer.Kill();
}

TEST_F(CurveWatchRemote, AnEmbeddedTrendSteeredByItsParent) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // This process's window, and the trend drawn at 20,30 in it, 300 x 200.
  ASSERT_EQ(PtInit("remote_test"), 0);
  const PhArea_t at{{60, 40}, {500, 400}};
  PtArg_t arg;
  PtSetArg(&arg, Pt_ARG_AREA, &at, 0);
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &arg);
  PtRealizeWidget(window);
  PtTestWait(50);
  const unsigned long id = PtWindowNativeId(window);
  ts::Child viewer;
  const std::string name = Viewer(&viewer, {"-I", std::to_string(getpid()), "-f", "Boiler", "-O", "-A",
                                            std::to_string(id), "-X", "20", "-Y", "30", "-W", "300", "-H", "200"});
  ASSERT_TRUE(ts::WaitForName(name, 60000)) << "the viewer ended with " << viewer.Wait(0);
  PhPoint_t origin{};
  PtWidgetOffset(window, &origin);
  PhArea_t region{};
  bool placed = false;
  for (int i = 0; i < 200 && !placed; ++i) {
    placed = PtTestEmbeddedArea(id, &region) == 0 && region.pos.x == origin.x + 20 &&
             region.pos.y == origin.y + 30;
    if (!placed) PtTestWait(50);
  }
  EXPECT_TRUE(placed) << region.pos.x << "," << region.pos.y << " over " << origin.x << "," << origin.y;
  EXPECT_EQ(region.size.w, 300);
  EXPECT_EQ(region.size.h, 200);
  // Steered by this process: online with a new title.
  const Applied a = Apply(name, Message(0, RC_ONLINE, "Embedded"));
  EXPECT_EQ(a.mode, "online");
  EXPECT_EQ(a.title, "Embedded");
  viewer.Kill();
  PtDestroyWidget(window);
}

}  // namespace
}  // namespace drivers_test
