// CurveWatch's window offscreen on the real server: the trend of FLOW over the last hour in a
// window of its own with its pop-up menu, and the menu's items chosen as the operator does.
#pragma once

#include "client/access.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/codepage.h"
#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/tests/qvdialog_fixture.h"
#include "trend/common/mcontext.h"
#include "trend/engine/tests/trend_fixture.h"
#include "trend/viewer/curvewatch.h"

namespace drivers_test {
namespace {

bool Ghosted(PtWidget_t* w) { return w && (PtWidgetFlags(w) & Pt_GHOST); }
std::string Text(int number) {
  char cp[129] = "";
  Qvmsgtxt(number, cp, nullptr, 128);
  return Cp866ToUtf8(cp);
}

// The demo installation as run directory; a window as parent.
class CurveWatchGui : public TrendEnv {
 protected:
  void SetUp() override {
    TrendEnv::SetUp();
    ASSERT_EQ(PtInit("popup_test"), 0);
    snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s/demo/install", DOVREL_SOURCE_DIR);
    snprintf(PW_exec_name, sizeof PW_exec_name, "CurveWatch");
    reset_curvewatch_options();
  }
  void TearDown() override {
    if (TrendPopupMenu) PtDestroyWidget(TrendPopupMenu);
    TrendPopupMenu = nullptr;
    if (TrendWindow) PtDestroyWidget(TrendWindow);
    TrendWindow = TrendWidget = nullptr;
    TrakAddMenu = nullptr;  // a child of the drawing widget
    TrakDialActive = mode_changed = 0;
    OnlineOfflineButton = RightButtonMouse = nullptr;
    PlotUserMode = 0;
    TrendChanged = false;  // no question left over for the next test's Open or Quit
    PtTestWait(10);
    McDestroy();
    reset_curvewatch_options();
    PW_Run_Dir[0] = PW_Root_Dir[0] = '\0';
    TrendEnv::TearDown();
  }
  // The trend of FLOW over the last hour in a window of its own with its menu.
  // more: further records and tracks before the window opens.
  void Open(const std::function<void()>& more = nullptr) {
    ASSERT_NO_FATAL_FAILURE(StartTrend(PhArea_t{{10, 10}, {121, 101}}));
    // An engineer logged in at the node, as where trends are saved.
    int level = 0;
    ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
    ASSERT_GT(Make("FLOW", Image(1, kHist).f64(336, 100).text(68, "Flow")), 0);
    Window(t0_, t0_ + 3600, 60, 0x01);
    Track(0, "FLOW", 3);
    if (more) ASSERT_NO_FATAL_FAILURE(more());
    PlotRec* p = Trend->plot;
    p->width = 400;
    p->height = 300;
    p->page = PhArea_t{{0, 0}, {400, 300}};
    const PhArea_t area{{0, 0}, {400, 300}};
    AllowOnlineOperation = 1;
    OnlineOperation = 0;
    TrendWindow = create_trend_window(&area);
    ASSERT_TRUE(TrendWindow);
    PtRealizeWidget(TrendWindow);
    set_plot_areas(p);
    ASSERT_TRUE(create_trend_draw_region(TrendWindow));
    ASSERT_TRUE(TrendPopupMenu) << "the menu from the installation's list";
    McInit(TrendWidget);
    McStop();
    PtTestWait(20);
  }
  PtWidget_t* Item(const char* tag) { return QvFindTaggedItem(TrendPopupMenu, tag, 0); }
  // The menu's item of tag chosen, the operator acting on the dialog that it opens.
  void Choose(const char* tag, const char* window = nullptr,
              std::function<void(PtWidget_t*)> act = nullptr) {
    qvtest::Operator op{window, std::move(act)};
    const unsigned timer = window ? PtAppAddTimer(20, 20, qvtest::Act, &op) : 0;
    PtCallbackInfo_t info{};
    PhEvent_t ev{};
    PhPointerEvent_t pe{};
    ev.type = Ph_EV_BUT_RELEASE;
    ev.data = &pe;
    info.event = &ev;
    file_popup_menu_cb(Item(tag), nullptr, &info);
    if (timer) PtAppRemoveTimer(timer);
    if (window) EXPECT_TRUE(op.done) << tag;
  }
};

}  // namespace
}  // namespace drivers_test
