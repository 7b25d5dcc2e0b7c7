// The fixture of CurveSmith's tests: the real server on a temporary tree with a small plant and a
// user logged in at the node, the builder's installed pictures and lists, and an operator that
// answers the dialogs a call opens, driven offscreen as the engineer would.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/codepage.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "trend/builder/curvesmith.h"
#include "trend/common/trenddefaults.h"
#include "trend/engine/tests/drivers_fixture.h"
#include "trend/engine/trendfile.h"

namespace drivers_test {

// The operator: acts once on the first window of the name that shows.
struct Operator {
  std::string window;
  std::function<void(PtWidget_t*)> act;
  bool done = false;
};
inline std::vector<Operator*> gOps;
inline int Act(void*, unsigned) {
  for (Operator* op : gOps) {
    if (op->done) continue;
    PtWidget_t* w = ApGetWidgetPtr(nullptr, op->window.c_str());
    if (!w || !PtTestIsVisible(w)) continue;
    op->done = true;
    op->act(w);
    break;
  }
  return Pt_CONTINUE;
}
// Runs body with the operators answering the dialogs it opens; each must have acted.
inline void WithOperators(std::vector<Operator> ops, const std::function<void()>& body) {
  gOps.clear();
  for (Operator& op : ops) gOps.push_back(&op);
  const unsigned timer = PtAppAddTimer(20, 20, Act, nullptr);
  body();
  // A dialog that is no modal loop (the trend format dialog) is answered after the call that
  // opened it has returned.
  PtTestWaitUntil([&] {
    for (const Operator& op : ops)
      if (!op.done) return false;
    return true;
  }, 5000);
  PtAppRemoveTimer(timer);
  for (const Operator& op : ops) EXPECT_TRUE(op.done) << op.window;
  gOps.clear();
}

// Every notice shown while it lives answered, its text kept in order.
class Notices {
 public:
  Notices() : timer_(PtAppAddTimer(20, 20, Tick, this)) {}
  ~Notices() { PtAppRemoveTimer(timer_); }
  std::vector<std::string> told;

 private:
  static int Tick(void* self, unsigned) {
    PtWidget_t* message = PtTestFind(nullptr, "message");
    if (message && PtTestIsVisible(message)) {
      static_cast<Notices*>(self)->told.push_back(PtTestText(message));
      PtTestClick(PtTestFind(nullptr, "btn1"));
    }
    return Pt_CONTINUE;
  }
  unsigned timer_;
};

// A text typed over what a combo box shows, ended with Enter or not.
inline void TypeOver(PtWidget_t* box, const char* utf8, bool enter) {
  PtTestType(box, "");  // the focus
  PtTestKey(box, 'a', Pk_KM_Ctrl);
  PtTestKey(box, Pk_Delete, 0);
  if (*utf8) PtTestType(box, utf8);
  if (enter) PtTestKey(box, Pk_Return, 0);
}

inline std::string Shown(int number) {
  char text[129], utf8[512];
  Qvmsgtxt(number, text, nullptr, 128);
  cp866_to_unc(text, utf8, sizeof utf8);
  return utf8;
}

class CurveSmithTest : public DriversEnv {
 protected:
  void SetUp() override {
    DriversEnv::SetUp();
    ASSERT_EQ(PtInit("curvesmith_test"), 0);
    ASSERT_NO_FATAL_FAILURE(StartPlant(false));
    ASSERT_GT(Make("FLOW", Image(1, 0).f64(336, 100).text(288, "m3/h")), 0);
    ASSERT_GT(Make("TEMP", Image(1, 0).f64(336, 200).text(288, "C")), 0);
    mvr_ = MvrPath();
    const std::string src = DOVREL_SOURCE_DIR;
    // The builder's installed pictures and lists.
    for (const char* dir : {"Pict/CurveSmith", "Dial/CurveSmith"})
      for (const auto& f : std::filesystem::directory_iterator(src + "/demo/install/" + dir))
        Copy(f.path().string(), mvr_ + "/" + dir + "/" + f.path().filename().string());
    Copy(src + "/toolkit/pict/Qvfile_select_window.wgtd", mvr_ + "/Pict/Qvfile_select_window.wgtd");
    // The programs look for their lists at ../Dial from their working directory.
    ASSERT_EQ(system(("mkdir -p " + mvr_ + "/bin " + mvr_ + "/Symbols").c_str()), 0);
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir((mvr_ + "/bin").c_str()), 0);
    int level = 0;
    ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  }
  void TearDown() override {
    if (TrakInfoWindow) PtDestroyWidget(TrakInfoWindow);
    TrakInfoWindow = nullptr;
    if (TrendWindow) PtDestroyWidget(TrendWindow);
    TrendWindow = PlotParentWidget = TrendWidget = TrendPopupMenu = TrendMenuBar = nullptr;
    TrendRid = 0;
    free_trend(&Trend);
    Trnd_ptr = nullptr;
    Plt_ptr = nullptr;
    Gr_ptr = nullptr;
    if (cwd_[0]) {
      EXPECT_EQ(chdir(cwd_), 0);
    }
    DriversEnv::TearDown();
  }
  static void Copy(const std::string& from, const std::string& to) {
    ASSERT_EQ(system(("mkdir -p " + to.substr(0, to.rfind('/'))).c_str()), 0);
    ts::WriteFile(to, ts::ReadFile(from));
  }
  int Init(std::vector<std::string> args, const std::string& root = "") {
    std::vector<std::string> all = {"CurveSmith", "-P", mvr_, "-p", root.empty() ? root_.path() : root};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    return init_trends(static_cast<int>(all.size()), argv.data());
  }
  // A trend of one graph with FLOW on Y1 written to path.
  void WriteBoiler(const std::string& path) {
    DB_id = ZARN_DRIVER_ID;
    ASSERT_EQ(system(("mkdir -p " + path.substr(0, path.rfind('/'))).c_str()), 0);
    ASSERT_EQ(set_trend_defaults(&Trend, 0), 1);
    GraphRec* g = Trend->plot->graphs[0];
    set_track_defaults(&g->tracks[0], 0, 0, 0, 3, 0);
    DbSelectInfo s = Selection(1, "FLOW");
    g->tracks[0]->slots[0] = static_cast<int16_t>(
        assign_data_structs(&s, 0, &Trend->used, 4, Trend->fields, Trend->dbinfos,
                            Trend->readinfos, Trend->count, TREND_POINTS));
    update_axis_trak_num_array(g->axes[2], 1, 'a');
    ASSERT_EQ(write_trend_file(path.c_str()), 1) << PW_err_msg;
    free_trend(&Trend);
  }
  bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  std::string mvr_;
  ts::TempDir root_;
  char cwd_[1024] = "";
};

}  // namespace drivers_test
