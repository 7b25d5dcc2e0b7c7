// CurveWatch's pop-up menu and retrieval window dialog, offscreen: the menu's item states as a
// table, the menu opened by the menu button only, RTRV over a half or over the whole trend, the
// pointer modes and the on/off button; the dialog's fields, preset spans, units and its ends.
#include "trend/viewer/curvewatch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "client/access.h"
#include "client/codepage.h"
#include "client/ucformat.h"
#include "platform/gui/events.h"
#include "platform/gui/image.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/ipc/ipc.h"
#include "suite/dvlapp.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvtime.h"
#include "toolkit/qvunits.h"
#include "toolkit/tests/qvdialog_fixture.h"
#include "trend/common/mcontext.h"
#include "trend/common/trendsave.h"
#include "trend/engine/tests/trend_fixture.h"
#include "trend/engine/trendcontrols.h"
#include "trend/engine/trendfile.h"
#include "trend/engine/trendonline.h"
#include "trend/viewer/remotecontrol.h"
#include "trend/viewer/tests/curvewatch_fixture.h"

namespace drivers_test {
namespace {

TEST_F(CurveWatchGui, MenuItemStates) {
  ASSERT_NO_FATAL_FAILURE(Open());
  struct Case {
    const char* name;
    int online, zoom, cursor, annotate, mc, one_only, no_annotation;
    // enabled (1/0) and text of ZOOM, CURSOR, ANOTATE, MC; PRINT enabled
    int zoom_on, zoom_text, cursor_on, cursor_text, annotate_on, annotate_text, mc_on, mc_text, print;
  } cases[] = {
      {"offline, no mode", 0, 0, 0, 0, 0, 0, 0, 1, 26115, 1, 26117, 1, 26122, 1, 26124, 1},
      {"offline, zoom on", 0, 1, 0, 0, 1, 0, 0, 1, 26114, 1, 26117, 0, 26122, 1, 26123, 1},
      {"offline, annotate on", 0, 0, 0, 1, 0, 0, 0, 0, 26114, 0, 26116, 1, 26121, 0, 26123, 1},
      {"online", 1, 0, 1, 0, 0, 0, 0, 1, 26115, 1, 26116, 0, 26122, 1, 26124, 0},
      {"offline, a half without texts", 0, 0, 0, 1, 0, 0, 1, 1, 26115, 1, 26117, 0, 26122, 1, 26124, 1},
  };
  GraphRec* g = Trend->plot->graphs[0];
  for (const Case& c : cases) {
    OneOnly = c.one_only;
    g->annotation_block[0] = static_cast<uint8_t>(c.no_annotation);
    // Every item back to enabled first.
    update_popup_menu(TrendPopupMenu, 0, 0, 0, 0, 0);
    update_popup_menu(TrendPopupMenu, c.online, c.zoom, c.cursor, c.annotate, c.mc);
    const struct { const char* tag; int on, text; } items[] = {
        {"ZOOM", c.zoom_on, c.zoom_text}, {"CURSOR", c.cursor_on, c.cursor_text},
        {"ANOTATE", c.annotate_on, c.annotate_text}, {"MC", c.mc_on, c.mc_text}};
    for (const auto& it : items) {
      EXPECT_EQ(!Ghosted(Item(it.tag)), bool(it.on)) << c.name << " " << it.tag;
      EXPECT_EQ(PtTestText(Item(it.tag)), Text(it.text)) << c.name << " " << it.tag;
    }
    EXPECT_EQ(!Ghosted(Item("PRINT")), bool(c.print)) << c.name;
    EXPECT_EQ(PtTestText(Item("RTRV")), Text(26118)) << c.name;
  }
  g->annotation_block[0] = 0;
  // -1: no other instance may open or save under another name.
  OneOnly = 1;
  update_popup_menu(TrendPopupMenu, 0, -1, -1, -1, -1);
  EXPECT_TRUE(Ghosted(Item("OPEN")));
  EXPECT_TRUE(Ghosted(Item("SAVEAS")));
  EXPECT_FALSE(Ghosted(Item("SAVE")));
  OneOnly = 0;
  // A split graph with two halves names the current half.
  g->options |= GR_SEPARATE_WINDOWS;
  g->format = 1;
  Trend->plot->current_half = 1;
  update_popup_menu(TrendPopupMenu, 0, -1, -1, -1, -1);
  EXPECT_EQ(PtTestText(Item("RTRV")), Text(26120));
  Trend->plot->current_half = 0;
  update_popup_menu(TrendPopupMenu, 0, -1, -1, -1, -1);
  EXPECT_EQ(PtTestText(Item("RTRV")), Text(26119));
}

TEST_F(CurveWatchGui, OnlyTheMenuButtonOpensTheMenu) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const PhArea_t& d = Trend->plot->graphs[0]->data[0];
  Trend->plot->current_graph = 3;
  PtTestRelease(TrendWidget, d.pos.x + 20, d.pos.y + 20, Ph_BUTTON_SELECT);
  EXPECT_FALSE(PtMenuIsUp(TrendPopupMenu));
  EXPECT_EQ(Trend->plot->current_graph, 3);
  PtTestClickAt(TrendWidget, d.pos.x + 20, d.pos.y + 20, Ph_BUTTON_MENU, 1);
  EXPECT_TRUE(PtMenuIsUp(TrendPopupMenu));
  EXPECT_EQ(Trend->plot->current_graph, 0) << "the graph under the pointer";
  EXPECT_EQ(Trend->plot->last_hit, HIT_DATA);
  PtUnrealizeWidget(TrendPopupMenu);
}

TEST_F(CurveWatchGui, WindowOfAHalfOrOfTheWholeTrend) {
  ASSERT_NO_FATAL_FAILURE(Open());
  GraphRec* g = Trend->plot->graphs[0];
  Trend->rtrv = *g->rtrv[0];
  Trend->rtrv.window_start -= 7200;
  Trend->rtrv.window_stop -= 7200;
  const RtrvParams trend_before = Trend->rtrv;
  // Over the half's data area: only that half's window changes.
  Trend->plot->last_hit = HIT_DATA;
  Choose("RTRV", "rtrv_window", [&](PtWidget_t* w) {
    PtWidget_t* start = PtTestFind(w, "rtrtrv_exact_start");
    char text[30];
    Qvdstrftime(text, sizeof text, "%d/%m/%y %H:%M:%S.ttt", 't', t0_ + 600);
    EXPECT_EQ(PtTestText(start), [&] {
      char t[30];
      Qvdstrftime(t, sizeof t, "%d/%m/%y %H:%M:%S.ttt", 't', t0_);
      return std::string(t);
    }());
    PtSetResource(start, Pt_ARG_TEXT_STRING, text, 0);
    PtTestClick(PtTestFind(w, "rtrv_apply"));
  });
  EXPECT_DOUBLE_EQ(g->rtrv[0]->window_start, t0_ + 600);
  EXPECT_DOUBLE_EQ(g->rtrv[0]->span, 3000);
  EXPECT_DOUBLE_EQ(Trend->rtrv.window_start, trend_before.window_start);
  // Over a title: the trend's window, copied into every half.
  Trend->plot->last_hit = HIT_TITLE;
  Choose("RTRV", "rtrv_window", [](PtWidget_t* w) { PtTestClick(PtTestFind(w, "rtrv_apply")); });
  EXPECT_DOUBLE_EQ(g->rtrv[0]->window_start, trend_before.window_start);
  EXPECT_DOUBLE_EQ(g->rtrv[0]->window_stop, trend_before.window_stop);
  // Online after OK: the window ends now.
  OnlineOperation = 1;
  OnlineUpdateRate = 100000;
  Clock() = t0_ + 4000;
  Choose("RTRV", "rtrv_window", [](PtWidget_t* w) { PtTestClick(PtTestFind(w, "rtrv_apply")); });
  EXPECT_DOUBLE_EQ(g->rtrv[0]->window_stop, t0_ + 4000) << "the trend's clock";
  EXPECT_DOUBLE_EQ(g->rtrv[0]->span, trend_before.span);
  switch_online_offline(0);
}

TEST_F(CurveWatchGui, PointerModesAndTheOnOffButton) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(OnlineOfflineButton);
  GraphRec* g = Trend->plot->graphs[0];
  // ZOOM on, then again: the restore question; its second button keeps the scales.
  Choose("ZOOM");
  EXPECT_EQ(g->zoom_mode[0], 1);
  EXPECT_EQ(PlotUserMode, 1);
  EXPECT_TRUE(Ghosted(OnlineOfflineButton));
  EXPECT_EQ(PtGetLong(TrendWidget, Pt_ARG_CURSOR_TYPE), long(Ph_CURSOR_DRAG_HORIZONTAL));
  // The on/off button is ignored meanwhile.
  PtSetResource(OnlineOfflineButton, Pt_ARG_ONOFF_STATE, 1L, 0);
  online_offline_cb(OnlineOfflineButton, nullptr, nullptr);
  EXPECT_EQ(OnlineOperation, 0);
  PtSetResource(OnlineOfflineButton, Pt_ARG_ONOFF_STATE, 0L, 0);
  g->scaling[0][0].user_min = 5;  // stands for a zoomed scale
  const unsigned answer = PtAppAddTimer(20, 20, [](void*, unsigned) -> int {
    if (PtWidget_t* no = PtTestFind(nullptr, "btn2")) PtTestClick(no);
    return Pt_CONTINUE;
  }, nullptr);
  Choose("ZOOM");
  PtAppRemoveTimer(answer);
  EXPECT_EQ(g->zoom_mode[0], 0);
  EXPECT_DOUBLE_EQ(g->scaling[0][0].user_min, 5);
  EXPECT_EQ(PlotUserMode, 0);
  EXPECT_FALSE(Ghosted(OnlineOfflineButton));
  EXPECT_EQ(PtGetLong(TrendWidget, Pt_ARG_CURSOR_TYPE), long(Ph_CURSOR_POINTER));
  // ANOTATE while cursor mode is on stays off.
  Choose("CURSOR");
  Choose("ANOTATE");
  EXPECT_EQ(g->annotation_mode[0], 0);
  Choose("CURSOR");
  EXPECT_EQ(PlotUserMode, 0);
  // MC toggles the off-screen drawing.
  // Its item reads as the drawing is after the choice.
  const int mc = GetMcMode();
  Choose("MC");
  EXPECT_EQ(GetMcMode(), !mc);
  EXPECT_EQ(PtTestText(Item("MC")), Text(mc ? 26124 : 26123));
  Choose("MC");
  EXPECT_EQ(GetMcMode(), mc);
  EXPECT_EQ(PtTestText(Item("MC")), Text(mc ? 26123 : 26124));
  // Online by the button: the timer ticks; offline: it stops, the picture stays.
  OnlineUpdateRate = 30;
  int ticks = 0;
  PtAddEventHandler(TrendWidget, Ph_EV_TIMER, [](PtWidget_t*, void* n, PtCallbackInfo_t*) -> int {
    ++*static_cast<int*>(n);
    return Pt_CONTINUE;
  }, &ticks);
  PtSetResource(OnlineOfflineButton, Pt_ARG_ONOFF_STATE, 1L, 0);
  online_offline_cb(OnlineOfflineButton, nullptr, nullptr);
  EXPECT_EQ(OnlineOperation, 1);
  EXPECT_TRUE(Ghosted(Item("PRINT")));
  ts::WaitUntil([&] { PtTestWait(20); return ticks >= 3; }, 10000);
  EXPECT_GE(ticks, 3);
  PtSetResource(OnlineOfflineButton, Pt_ARG_ONOFF_STATE, 0L, 0);
  online_offline_cb(OnlineOfflineButton, nullptr, nullptr);
  EXPECT_EQ(OnlineOperation, 0);
  EXPECT_FALSE(Ghosted(Item("PRINT")));
  PtTestWait(100);
  const int stopped = ticks;
  PtTestWait(200);
  EXPECT_EQ(ticks, stopped);
  // A period beyond what the timer takes (2^32 + 30 ms from an option or a trend file) is held
  // at the longest one, not wrapped round to 30 ms.
  EXPECT_EQ((OnlineUpdateRate = 4294967326.0, online_timer_period()), 2147483647UL);
  EXPECT_EQ((OnlineUpdateRate = HUGE_VAL, online_timer_period()), 2147483647UL);
  EXPECT_EQ((OnlineUpdateRate = std::nan(""), online_timer_period()), 250UL);
  EXPECT_EQ((OnlineUpdateRate = 0.5, online_timer_period()), 1UL);
  OnlineUpdateRate = 4294967326.0;
  PtSetResource(OnlineOfflineButton, Pt_ARG_ONOFF_STATE, 1L, 0);
  online_offline_cb(OnlineOfflineButton, nullptr, nullptr);
  EXPECT_EQ(OnlineOperation, 1);
  PtTestWait(300);
  EXPECT_EQ(ticks, stopped) << "ticking every 30 ms";
  PtSetResource(OnlineOfflineButton, Pt_ARG_ONOFF_STATE, 0L, 0);
  online_offline_cb(OnlineOfflineButton, nullptr, nullptr);
}

// Online the newest point holds the value sampled at the tick; switched offline, the window
// shows what the history holds at its points.
TEST_F(CurveWatchGui, OfflineShowsTheHistoryOfTheLastWindow) {
  ASSERT_NO_FATAL_FAILURE(Open());
  OnlineUpdateRate = 100000;
  switch_online_offline(1);
  TrakRec* t = Trend->plot->graphs[0]->tracks[0];
  ReadInfo* r = Trend->readinfos[t->slots[0] - 1];
  const double current = 42;
  ASSERT_EQ(put_ZarnDBVal(kServer, 1, r->db_index, 12, &current, nullptr, nullptr, 0), 1);
  Clock() = t0_ + 3600 + 65;
  ASSERT_EQ(realtime_trak_data_update(nullptr, Trend->fields, Trend->readinfos, Trend->dbinfos),
            ONLINE_APPENDED);
  const uint32_t last = r->values[0].filled - 1;
  ASSERT_DOUBLE_EQ(r->values[0].array[last].value, 42) << "the current value";
  // The historian has 7 at the newest point's moment.
  ASSERT_EQ(Feed(r->db_index, t0_ + 3665, 7), 1);
  ASSERT_TRUE(WaitStored("FLOW", t0_ + 3665, t0_ + 3665, 1));
  switch_online_offline(0);
  ASSERT_GT(r->values[0].filled, 0u);
  EXPECT_DOUBLE_EQ(r->values[0].array[r->values[0].filled - 1].value, 7)
      << "read again from the history";
  EXPECT_DOUBLE_EQ(Trend->plot->graphs[0]->rtrv[0]->list_stop, t0_ + 3665) << "the window kept";
}

// A trend opened while a pointer mode was on is in none: its on/off button works again.
TEST_F(CurveWatchGui, OpenFromAPointerModeFreesTheOnOffButton) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(OnlineOfflineButton);
  ts::TempDir root;
  ASSERT_EQ(system(("mkdir -p " + (root / "Formats")).c_str()), 0);
  snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root.path().c_str());
  snprintf(TrendName, sizeof TrendName, "Flow");
  Choose("SAVE");
  ts::TempDir run;
  ASSERT_EQ(system(("mkdir -p " + (run / "Pict")).c_str()), 0);
  ts::WriteFile(run / "Pict/Qvfile_select_window.wgtd",
                ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/toolkit/pict/Qvfile_select_window.wgtd"));
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", run.path().c_str());
  for (const char* mode : {"ZOOM", "CURSOR"}) {
    Choose(mode);
    ASSERT_EQ(PlotUserMode, 1) << mode;
    ASSERT_TRUE(Ghosted(OnlineOfflineButton)) << mode;
    Choose("OPEN", "Qvfile_select_window", [](PtWidget_t* w) {
      PtTestClick(PtTestFind(w, "file_select_apply"));
    });
    EXPECT_EQ(PlotUserMode, 0) << mode;
    EXPECT_FALSE(Ghosted(OnlineOfflineButton)) << mode;
    EXPECT_FALSE(PtWidgetFlags(OnlineOfflineButton) & Pt_BLOCKED) << mode;
    EXPECT_EQ(PtGetLong(TrendWidget, Pt_ARG_CURSOR_TYPE), long(Ph_CURSOR_POINTER)) << mode;
    EXPECT_EQ(PtTestText(Item("ZOOM")), Text(26115)) << mode;
    EXPECT_EQ(PtTestText(Item("CURSOR")), Text(26117)) << mode;
    OnlineUpdateRate = 100000;
    PtSetResource(OnlineOfflineButton, Pt_ARG_ONOFF_STATE, 1L, 0);
    online_offline_cb(OnlineOfflineButton, nullptr, nullptr);
    EXPECT_EQ(OnlineOperation, 1) << mode;
    PtSetResource(OnlineOfflineButton, Pt_ARG_ONOFF_STATE, 0L, 0);
    online_offline_cb(OnlineOfflineButton, nullptr, nullptr);
  }
}

TEST_F(CurveWatchGui, SaveAndOpen) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ts::TempDir root;
  ASSERT_EQ(system(("mkdir -p " + (root / "Formats")).c_str()), 0);
  snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root.path().c_str());
  snprintf(TrendName, sizeof TrendName, "Flow");
  Choose("SAVE");
  const std::string saved = ts::ReadFile(root / "Formats/Flow");
  ASSERT_FALSE(saved.empty());
  // Single-point mode: the file is named by the index.
  PointIndex = 12;
  Choose("SAVE");
  EXPECT_EQ(ts::ReadFile(root / "Formats/12"), saved);
  PointIndex = 0;
  // The file reads back as the trend it was.
  const RtrvParams window = *Trend->plot->graphs[0]->rtrv[0];
  ASSERT_TRUE(read_trend_file((root / "Formats/Flow").c_str())) << PW_err_msg;
  Trnd_ptr = Trend;
  GraphRec* read = Trend->plot->graphs[0];
  ASSERT_TRUE(read && read->tracks[0] && read->rtrv[0]);
  EXPECT_DOUBLE_EQ(read->rtrv[0]->window_start, window.window_start);
  EXPECT_DOUBLE_EQ(read->rtrv[0]->window_stop, window.window_stop);
  const QvField* f = trend_slot_field(Trend->fields, read->tracks[0]->slots[0]);
  ASSERT_TRUE(f && f->dbinfo);
  EXPECT_STREQ(f->dbinfo->record, "FLOW");
  // SAVEAS asks for the name even when the trend has one.
  ts::TempDir run;
  ASSERT_EQ(system(("mkdir -p " + (run / "Pict")).c_str()), 0);
  ts::WriteFile(run / "Pict/Qvfile_select_window.wgtd",
                ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/toolkit/pict/Qvfile_select_window.wgtd"));
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", run.path().c_str());
  Choose("SAVEAS", "Qvfile_select_window", [](PtWidget_t* w) {
    PtWidget_t* name = PtTestFind(w, "file_select_name");
    EXPECT_STREQ(PtTestText(name), "Flow");
    PtTestKey(name, Pk_End, 0);
    PtTestType(name, "2");
    PtTestClick(PtTestFind(w, "file_select_apply"));
  });
  EXPECT_STREQ(TrendName, "Flow2");
  EXPECT_FALSE(ts::ReadFile(root / "Formats/Flow2").empty());
  // OPEN keeps the window's geometry.
  Trend->plot->x = 33;
  Trend->plot->width = 410;
  Zoom[0] = 'b';  // the trend shown was zoomed twice
  Choose("OPEN", "Qvfile_select_window", [](PtWidget_t* w) {
    PtTestClick(PtTestFind(w, "file_select_apply"));
  });
  EXPECT_EQ(Zoom[0], 0) << "the trend read is not zoomed: its snapshots say so";
  EXPECT_EQ(Trend->plot->x, 33);
  EXPECT_EQ(Trend->plot->width, 410);
  EXPECT_STREQ(TrendName, "Flow2") << "the trend named in the selector";
  // An online trend is taken offline before another is read, unless it is online only (-h).
  OnlineUpdateRate = 100000;
  for (const int only : {1, 0}) {
    OnlineOnly = only;
    switch_online_offline(1);
    Choose("OPEN", "Qvfile_select_window", [](PtWidget_t* w) {
      PtTestClick(PtTestFind(w, "file_select_apply"));
    });
    EXPECT_EQ(OnlineOperation, only) << "online only " << only;
  }
  switch_online_offline(0);
  // A file that cannot be read leaves the trend on screen with its averaging.
  ts::WriteFile(root / "Formats/Broken", "not a trend");
  TrakRec* t = Trend->plot->graphs[0]->tracks[0];
  t->state |= TRS_AVERAGING;
  Zoom[0] = 'a';
  Choose("OPEN", "Qvfile_select_window", [](PtWidget_t* w) {
    PtWidget_t* files = PtTestFind(w, "file_select");
    for (int row = 1; row < 20 && strcmp(PtTestText(PtTestFind(w, "file_select_name")), "Broken"); ++row)
      PtTestSelect(files, row);
    EXPECT_STREQ(PtTestText(PtTestFind(w, "file_select_name")), "Broken");
    PtTestClick(PtTestFind(w, "file_select_apply"));
  });
  EXPECT_STREQ(TrendName, "Flow2");
  EXPECT_TRUE(Trend->plot->graphs[0]->tracks[0]->state & TRS_AVERAGING);
  EXPECT_EQ(Zoom[0], 'a');
}

// The box that tells a failed save, answered; its text, "" when none came up.
struct SaveBox {
  std::string text;
  static int Answer(void* data, unsigned) {
    auto* box = static_cast<SaveBox*>(data);
    PtWidget_t* message = PtTestFind(nullptr, "message");
    if (!message || !box->text.empty()) return Pt_CONTINUE;
    box->text = PtTestText(message);
    PtTestClick(PtTestFind(nullptr, "btn1"));
    return Pt_CONTINUE;
  }
};

TEST_F(CurveWatchGui, ASaveNameStaysInFormatsAndAFailedSaveIsTold) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ts::TempDir root;
  ASSERT_EQ(system(("mkdir -p " + (root / "Formats") + " " + (root / "System")).c_str()), 0);
  ts::WriteFile(root / "System/DovrelStart", "the launcher's start file");
  snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root.path().c_str());
  ts::TempDir run;
  ASSERT_EQ(system(("mkdir -p " + (run / "Pict")).c_str()), 0);
  ts::WriteFile(run / "Pict/Qvfile_select_window.wgtd",
                ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/toolkit/pict/Qvfile_select_window.wgtd"));
  std::string run_dir = PW_Run_Dir;
  // A name from the command line that climbs out of Formats: refused in a box, nothing
  // written anywhere, the title as it was.
  snprintf(TrendName, sizeof TrendName, "../System/DovrelStart");
  update_plot_window(TrendWindow, Trend->plot->flags, "Flow");
  SaveBox box;
  unsigned timer = PtAppAddTimer(20, 20, SaveBox::Answer, &box);
  Choose("SAVE");
  PtAppRemoveTimer(timer);
  EXPECT_NE(box.text.find("../System/DovrelStart"), std::string::npos) << box.text;
  EXPECT_TRUE(ts::ReadFile(root / "System/DovrelStart") == "the launcher's start file") << "replaced";
  EXPECT_EQ(system(("test -z \"$(ls -A " + (root / "Formats") + ")\"").c_str()), 0);
  EXPECT_STREQ(PtTestText(TrendWindow), "Flow");
  // Typed in the save dialog: not applied, nothing written.
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", run.path().c_str());
  bool blocked = false;
  Choose("SAVEAS", "Qvfile_select_window", [&](PtWidget_t* w) {
    PtWidget_t* name = PtTestFind(w, "file_select_name");
    PtTestKey(name, Pk_End, 0);
    for (int i = 0; i < 48; ++i) PtTestKey(name, Pk_BackSpace, 0);
    PtTestType(name, "../../System/DovrelStart");
    blocked = PtGetLong(PtTestFind(w, "file_select_apply"), Pt_ARG_FLAGS) & Pt_BLOCKED;
    PtTestClick(PtTestFind(w, "file_select_apply"));
    PtTestClick(PtTestFind(w, "file_select_cancel"));
  });
  EXPECT_TRUE(blocked);
  EXPECT_TRUE(ts::ReadFile(root / "System/DovrelStart") == "the launcher's start file") << "replaced";
  EXPECT_EQ(system(("test -z \"$(ls -A " + (root / "Formats") + ")\"").c_str()), 0);
  // A write that fails (no Formats directory) is told in a box; the trend keeps its name.
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", run_dir.c_str());
  ASSERT_EQ(system(("rmdir " + (root / "Formats")).c_str()), 0);
  snprintf(TrendName, sizeof TrendName, "Flow");
  box.text.clear();
  timer = PtAppAddTimer(20, 20, SaveBox::Answer, &box);
  Choose("SAVE");
  PtAppRemoveTimer(timer);
  EXPECT_FALSE(box.text.empty());
  EXPECT_STREQ(TrendName, "Flow");
  // A Cyrillic name (CP866, as names are stored) is the window's title in its own letters.
  ASSERT_EQ(system(("mkdir " + (root / "Formats")).c_str()), 0);
  snprintf(TrendName, sizeof TrendName, "%s", Utf8ToCp866("Котёл").c_str());
  Choose("SAVE");
  EXPECT_FALSE(ts::ReadFile(root / ("Formats/" + Utf8ToCp866("Котёл"))).empty());
  EXPECT_STREQ(PtTestText(TrendWindow), "Котёл");
  // A disk that fails at any stage of the write: told in a box, the saved trend on disk as it
  // was and nothing else beside it, the trend in the window as it is.
  const std::string kept = ts::ReadFile(root / ("Formats/" + Utf8ToCp866("Котёл")));
  strcpy(Trend->plot->description.text, "changed");
  for (const char* at : {"open", "write", "commit"}) {
    SCOPED_TRACE(at);
    box.text.clear();
    {
      ts::FailingWrites failing(root / "Formats", at);
      timer = PtAppAddTimer(20, 20, SaveBox::Answer, &box);
      Choose("SAVE");
      PtAppRemoveTimer(timer);
    }
    EXPECT_NE(box.text.find("Formats/"), std::string::npos) << box.text;
    EXPECT_TRUE(ts::ReadFile(root / ("Formats/" + Utf8ToCp866("Котёл"))) == kept);
    EXPECT_EQ(system(("test \"$(ls -A " + (root / "Formats") + " | wc -l)\" = 1").c_str()), 0);
    EXPECT_STREQ(Trend->plot->description.text, "changed");
    EXPECT_STREQ(PtTestText(TrendWindow), "Котёл");
  }
}

// A trend root whose Formats the file dialog cannot hold whole (255 characters): Open and Save
// As say so in a box and open no dialog. Cut, the dialog opened another directory, from which
// Open read the trend of the name proposed.
TEST_F(CurveWatchGui, AFormatsTooLongForTheFileDialogIsTold) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ts::TempDir top;
  const std::string root = top / std::string(249 - top.path().size(), 'r');
  ASSERT_EQ(root.size(), 250u);
  const std::string cut = (root + "/Formats").substr(0, 255);
  ASSERT_EQ(system(("mkdir -p '" + root + "/Formats' '" + cut + "'").c_str()), 0);
  snprintf(Trend->plot->description.text, sizeof Trend->plot->description.text, "other");
  ASSERT_EQ(write_trend_file((cut + "/Flow").c_str()), 1) << PW_err_msg;
  snprintf(Trend->plot->description.text, sizeof Trend->plot->description.text, "shown");
  snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root.c_str());
  snprintf(TrendName, sizeof TrendName, "Flow");
  ts::TempDir run;
  ASSERT_EQ(system(("mkdir -p " + (run / "Pict")).c_str()), 0);
  ts::WriteFile(run / "Pict/Qvfile_select_window.wgtd",
                ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/toolkit/pict/Qvfile_select_window.wgtd"));
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", run.path().c_str());
  for (const char* tag : {"OPEN", "SAVEAS"}) {
    SCOPED_TRACE(tag);
    SaveBox box;
    qvtest::Operator selector{"Qvfile_select_window", [](PtWidget_t* w) {
                                PtTestClick(PtTestFind(w, "file_select_apply"));
                              }};
    const unsigned answer = PtAppAddTimer(20, 20, SaveBox::Answer, &box);
    const unsigned apply = PtAppAddTimer(20, 20, qvtest::Act, &selector);
    Choose(tag);
    PtAppRemoveTimer(apply);
    PtAppRemoveTimer(answer);
    EXPECT_FALSE(selector.done) << "a dialog opened on " << cut;
    EXPECT_NE(box.text.find("каталог трендов не принят"), std::string::npos) << box.text;
    EXPECT_STREQ(Trend->plot->description.text, "shown");
    EXPECT_STREQ(TrendName, "Flow");
  }
  EXPECT_EQ(access((root + "/Formats/Flow").c_str(), F_OK), -1) << "nothing saved";
}

// The rights of a change are those of the user logged in at the node when it is made: a user
// who logged in after the window opened and is barred from trends, or nobody, saves nothing.
class RightsAtTheAction : public CurveWatchGui {
 protected:
  void TearDown() override {
    set_trend_change_right(-1, 0);
    CurveWatchGui::TearDown();
  }
  static void AddUser(const char* name, uint8_t level, uint32_t functions) {
    UserRecord u{};
    snprintf(u.name, sizeof u.name, "%s", name);
    snprintf(u.password, sizeof u.password, "pw");
    memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
    u.functions = functions;
    ASSERT_EQ(AddUserAM(&u, level, nullptr), 1);
  }
};

TEST_F(RightsAtTheAction, ATrendIsSavedForTheUserLoggedInWhenSaving) {
  int level = 0;
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
    ASSERT_NO_FATAL_FAILURE(AddUser("op", 0x25, kUserBarTrends));
    ASSERT_NO_FATAL_FAILURE(AddUser("eng", 0x25, 0));
  }));
  set_trend_change_right(1, kUserBarTrends);  // as the start-up sets it
  ts::TempDir root;
  ASSERT_EQ(system(("mkdir -p " + (root / "Formats")).c_str()), 0);
  snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root.path().c_str());
  snprintf(TrendName, sizeof TrendName, "Flow");
  Choose("SAVE");
  const std::string saved = ts::ReadFile(root / "Formats/Flow");
  ASSERT_FALSE(saved.empty());
  strcpy(Trend->plot->description.text, "changed");
  auto refused = [&](const char* who) {
    SCOPED_TRACE(who);
    SaveBox box;
    const unsigned timer = PtAppAddTimer(20, 20, SaveBox::Answer, &box);
    Choose("SAVE");
    PtAppRemoveTimer(timer);
    EXPECT_NE(box.text.find("Недостаточно прав"), std::string::npos) << box.text;
    EXPECT_TRUE(ts::ReadFile(root / "Formats/Flow") == saved) << "written";
  };
  // The barred user logged in at the node since the window opened.
  ASSERT_EQ(LoginAM("op", "pw", 0, &level, nullptr), 1);
  refused("op");
  // Nobody logged in.
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  refused("nobody");
  // A user who may.
  ASSERT_EQ(LoginAM("eng", "pw", 0, &level, nullptr), 1);
  Choose("SAVE");
  EXPECT_FALSE(ts::ReadFile(root / "Formats/Flow") == saved) << "not written";
}

// A trend opened from a directory below Formats is saved back there: a trend of the same name
// in Formats itself is left alone. Save As into that directory keeps it too.
TEST_F(CurveWatchGui, SaveWritesBackWhereTheTrendWasOpened) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ts::TempDir root;
  ASSERT_EQ(system(("mkdir -p " + (root / "Formats/Plant")).c_str()), 0);
  snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root.path().c_str());
  ASSERT_EQ(write_trend_file((root / "Formats/Plant/Flow").c_str()), 1) << PW_err_msg;
  ts::WriteFile(root / "Formats/Flow", "another trend");
  ts::TempDir run;
  ASSERT_EQ(system(("mkdir -p " + (run / "Pict")).c_str()), 0);
  ts::WriteFile(run / "Pict/Qvfile_select_window.wgtd",
                ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/toolkit/pict/Qvfile_select_window.wgtd"));
  const std::string run_dir = PW_Run_Dir;
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", run.path().c_str());
  // Rows of Formats: "..", "Plant/", "Flow"; of Plant: "..", "Flow".
  Choose("OPEN", "Qvfile_select_window", [](PtWidget_t* w) {
    PtWidget_t* files = PtTestFind(w, "file_select");
    PtTestSelectClicks(files, 2, 2);
    PtTestSelectClicks(files, 2, 1);
    PtTestClick(PtTestFind(w, "file_select_apply"));
  });
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", run_dir.c_str());
  ASSERT_STREQ(TrendName, "Flow");
  ASSERT_EQ(remove((root / "Formats/Plant/Flow").c_str()), 0);
  Choose("SAVE");
  EXPECT_EQ(ts::ReadFile(root / "Formats/Flow"), "another trend");
  EXPECT_FALSE(ts::ReadFile(root / "Formats/Plant/Flow").empty());
  // Single-point mode: the index names the file, in Formats.
  PointIndex = 12;
  Choose("SAVE");
  EXPECT_FALSE(ts::ReadFile(root / "Formats/12").empty());
  PointIndex = 0;
  // Save As in Formats itself: Formats again from then on.
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", run.path().c_str());
  Choose("SAVEAS", "Qvfile_select_window", [](PtWidget_t* w) {
    PtWidget_t* files = PtTestFind(w, "file_select");
    PtTestSelectClicks(files, 1, 2);
    PtWidget_t* name = PtTestFind(w, "file_select_name");
    PtTestKey(name, Pk_End, 0);
    for (int i = 0; i < 48; ++i) PtTestKey(name, Pk_BackSpace, 0);
    PtTestType(name, "Other");
    PtTestClick(PtTestFind(w, "file_select_apply"));
  });
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", run_dir.c_str());
  EXPECT_STREQ(TrendName, "Other");
  EXPECT_FALSE(ts::ReadFile(root / "Formats/Other").empty());
  ASSERT_EQ(remove((root / "Formats/Other").c_str()), 0);
  Choose("SAVE");
  EXPECT_FALSE(ts::ReadFile(root / "Formats/Other").empty());
}

// Save checks the user in force at the node when it is chosen: the one who opened the viewer
// logged out; then a user barred from building trends logged in. Both times: refused in a box,
// nothing written.
TEST_F(RightsAtTheAction, CurveWatchSave) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ts::TempDir root;
  ASSERT_EQ(system(("mkdir -p " + (root / "Formats")).c_str()), 0);
  snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root.path().c_str());
  snprintf(TrendName, sizeof TrendName, "Flow");
  UserRecord u{};
  strcpy(u.name, "barred");
  strcpy(u.password, "pw");
  memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
  u.functions = kUserBarTrendBuilder;
  ASSERT_EQ(AddUserAM(&u, 0x25, nullptr), 1);
  strcpy(u.name, "engineer");
  u.functions = 0;
  ASSERT_EQ(AddUserAM(&u, 0x25, nullptr), 1);
  set_trend_change_right(1, kUserBarTrends);  // as the viewer's start sets it
  int level = 0;
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  for (const char* who : {"nobody logged in", "a user barred from building trends"}) {
    if (std::string(who) != "nobody logged in") ASSERT_EQ(LoginAM("barred", "pw", 0, &level, nullptr), 1);
    SaveBox box;
    const unsigned timer = PtAppAddTimer(20, 20, SaveBox::Answer, &box);
    Choose("SAVE");
    PtAppRemoveTimer(timer);
    EXPECT_FALSE(box.text.empty()) << who;
    EXPECT_TRUE(ts::ReadFile(root / "Formats/Flow").empty()) << who;
  }
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  ASSERT_EQ(LoginAM("engineer", "pw", 0, &level, nullptr), 1);
  Choose("SAVE");
  EXPECT_FALSE(ts::ReadFile(root / "Formats/Flow").empty());
}

// The rights read at Save that gets no answer (the server gone) refuses in words saying so, not
// as a bar, and nothing is written.
TEST_F(RightsAtTheAction, CurveWatchSaveWithTheRightsUnread) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ts::TempDir root;
  ASSERT_EQ(system(("mkdir -p " + (root / "Formats")).c_str()), 0);
  snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root.path().c_str());
  snprintf(TrendName, sizeof TrendName, "Flow");
  UserRecord u{};
  strcpy(u.name, "barred");
  strcpy(u.password, "pw");
  memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
  u.functions = kUserBarTrendBuilder;
  ASSERT_EQ(AddUserAM(&u, 0x25, nullptr), 1);
  set_trend_change_right(1, kUserBarTrends);  // as the viewer's start sets it
  int level = 0;
  ASSERT_EQ(LoginAM("barred", "pw", 0, &level, nullptr), 1);
  server_ = ts::Child();
  SaveBox box;
  const unsigned timer = PtAppAddTimer(20, 20, SaveBox::Answer, &box);
  Choose("SAVE");
  PtAppRemoveTimer(timer);
  EXPECT_NE(box.text.find("не прочитаны с сервера"), std::string::npos) << box.text;
  EXPECT_TRUE(ts::ReadFile(root / "Formats/Flow").empty());
}

// Save As judges the rights when the name is confirmed, not only when it is chosen: while the
// file dialog stands, a user barred from building trends logs in at the node, or nobody is
// logged in, or the rights cannot be read (the server gone). Each time the save is refused in
// words, nothing is written and the trend keeps its name. The save went through under the
// rights of the user who had opened the dialog.
TEST_F(RightsAtTheAction, SaveAsJudgesTheRightsWhenTheNameIsConfirmed) {
  int level = 0;
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    ASSERT_NO_FATAL_FAILURE(AddUser("engineer", 0x25, 0));
    ASSERT_NO_FATAL_FAILURE(AddUser("barred", 0x25, kUserBarTrendBuilder));
  }));
  set_trend_change_right(1, kUserBarTrends);  // as the viewer's start sets it
  ts::TempDir root;
  ASSERT_EQ(system(("mkdir -p " + (root / "Formats")).c_str()), 0);
  snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root.path().c_str());
  snprintf(TrendName, sizeof TrendName, "Flow");
  ts::TempDir run;
  ASSERT_EQ(system(("mkdir -p " + (run / "Pict")).c_str()), 0);
  ts::WriteFile(run / "Pict/Qvfile_select_window.wgtd",
                ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/toolkit/pict/Qvfile_select_window.wgtd"));
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", run.path().c_str());
  const struct {
    const char* meanwhile;
    std::function<void()> change;
    const char* said;
  } cases[] = {
      {"a user barred from building trends logged in",
       [&] { ASSERT_EQ(LoginAM("barred", "pw", 0, &level, nullptr), 1); }, "Недостаточно прав"},
      {"nobody logged in",
       [&] {
         // Each logout gives the node back to the user logged in there before.
         for (int i = 0; i < 8 && LogoutAM(&level, 0, nullptr) == 1;) ++i;
         UserRecord user{};
         ASSERT_EQ(CurrentAccessDataAM(&user, nullptr), 0) << user.name;
       },
       "Недостаточно прав"},
      {"the rights unread: the server gone", [this] { server_ = ts::Child(); },
       "не прочитаны с сервера"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meanwhile);
    snprintf(TrendName, sizeof TrendName, "Flow");
    unlink((root / "Formats/Flow2").c_str());
    ASSERT_EQ(LoginAM("engineer", "pw", 0, &level, nullptr), 1);
    SaveBox box;
    const unsigned timer = PtAppAddTimer(20, 20, SaveBox::Answer, &box);
    Choose("SAVEAS", "Qvfile_select_window", [&c](PtWidget_t* w) {
      PtWidget_t* name = PtTestFind(w, "file_select_name");
      PtTestKey(name, Pk_End, 0);
      PtTestType(name, "2");
      c.change();
      PtTestClick(PtTestFind(w, "file_select_apply"));
    });
    PtAppRemoveTimer(timer);
    EXPECT_NE(box.text.find(c.said), std::string::npos) << box.text;
    EXPECT_EQ(access((root / "Formats/Flow2").c_str(), F_OK), -1) << "written";
    EXPECT_STREQ(TrendName, "Flow");
  }
}

// A trend changed (here its retrieval window applied) is asked about before Open, Quit or the
// window's close would lose it, and Cancel keeps the trend and the window; nothing changed or
// saved since, nothing is asked. Open and Quit went on without a word, the work lost.
TEST_F(CurveWatchGui, ChangedWorkIsAskedAboutBeforeItIsLost) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ts::TempDir root;
  ASSERT_EQ(system(("mkdir -p " + (root / "Formats")).c_str()), 0);
  snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root.path().c_str());
  snprintf(TrendName, sizeof TrendName, "Flow");
  // The question's text, answered with Cancel; "" when none was asked.
  auto asked = [](const std::function<void()>& action) {
    std::string text;
    qvtest::Operator op{"message", [&text](PtWidget_t* message) {
                          text = PtTestText(message);
                          PtTestClick(PtTestFind(PtGetWindow(message), "btn3"));
                        }};
    const unsigned timer = PtAppAddTimer(20, 20, qvtest::Act, &op);
    action();
    PtTestWait(100);
    PtAppRemoveTimer(timer);
    return text;
  };
  auto open = [this] { Choose("OPEN"); };
  EXPECT_EQ(asked(open), "") << "nothing changed";

  Choose("RTRV", "rtrv_window", [](PtWidget_t* w) {
    PtWidget_t* interval = PtTestFind(w, "rtrv_interval");
    if (interval) {
      PtTestClick(interval);
      PtTestKey(interval, 'a', Pk_KM_Ctrl);
      PtTestType(interval, "120");
    }
    PtTestClick(PtTestFind(w, "rtrv_apply"));
  });
  const std::string unsaved = asked(open);
  EXPECT_NE(unsaved.find("Flow"), std::string::npos) << unsaved;
  EXPECT_NE(asked([this] { Choose("QUIT"); }), "") << "and Cancel: no exit";
  EXPECT_NE(asked([] { PtTestWindowClose(TrendWindow); }), "");
  EXPECT_TRUE(PtWidgetIsRealized(TrendWindow)) << "the window kept";

  Choose("SAVE");
  EXPECT_FALSE(ts::ReadFile(root / "Formats/Flow").empty());
  EXPECT_EQ(asked(open), "") << "saved since";
}

TEST_F(CurveWatchGui, QuitEndsWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EXIT(Choose("QUIT"), ::testing::ExitedWithCode(1), "");
}

// Whether the launcher's shutdown finds this process among the programs of the node that ask
// about their unsaved work at their end.
bool AmongThoseThatAsk() {
  pid_t pids[64];
  const int n = name_owners_under(kDvlAskingAtEnd, pids, 64);
  return std::find(pids, pids + n, getpid()) != pids + n;
}

// The trend root the viewer saves in; whether the trend is there is said on stderr when the
// process ends ("trend on disk: saved" or "trend on disk: nothing"), and the root goes.
std::string g_trend_root;
void SayWhetherTheTrendIsOnDisk() {
  const bool saved = !ts::ReadFile(g_trend_root + "/Formats/Flow").empty();
  fprintf(stderr, "trend on disk: %s\n", saved ? "saved" : "nothing");
  std::error_code ignored;
  std::filesystem::remove_all(g_trend_root, ignored);
}

// The launcher's shutdown sends the viewer its end signal; the question that comes is answered
// with button. Status 3 when the viewer stays with the trend changed and its window, 5 when the
// launcher's shutdown would not find it.
void EndedByTheLauncher(const char* button) {
  // Run in a process of its own: the name is taken once a process, in the registry in force.
  if (!AmongThoseThatAsk()) {
    fprintf(stderr, "not among the programs that ask\n");
    std::exit(5);
  }
  std::atexit(SayWhetherTheTrendIsOnDisk);
  qvtest::Operator op{"message", [button](PtWidget_t* message) {
                        PtTestClick(PtTestFind(PtGetWindow(message), button));
                      }};
  PtAppAddTimer(20, 20, qvtest::Act, &op);
  kill(getpid(), SIGTERM);
  PtTestWaitUntil([&op] { return op.done; }, 10000);
  PtTestWait(100);
  std::exit(op.done && TrendChanged && PtWidgetIsRealized(TrendWindow) ? 3 : 4);
}

// The launcher's shutdown finds the viewer among the programs that ask about their unsaved work
// at their end, and its end signal asks about a changed trend as the window's close does: saved
// and ended, ended without it, or kept with the window. The viewer was ended by the signal at
// once, the trend's changes lost without a word.
TEST_F(CurveWatchGui, TheLaunchersShutdownAsksAboutAChangedTrend) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_NO_FATAL_FAILURE(Open());
  ts::TempDir root;
  ASSERT_EQ(system(("mkdir -p " + (root / "Formats")).c_str()), 0);
  snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root.path().c_str());
  snprintf(TrendName, sizeof TrendName, "Flow");
  g_trend_root = root.path();
  Choose("RTRV", "rtrv_window", [](PtWidget_t* w) {
    PtWidget_t* interval = PtTestFind(w, "rtrv_interval");
    if (interval) {
      PtTestClick(interval);
      PtTestKey(interval, 'a', Pk_KM_Ctrl);
      PtTestType(interval, "120");
    }
    PtTestClick(PtTestFind(w, "rtrv_apply"));
  });
  ASSERT_TRUE(TrendChanged);
  const struct {
    const char* answer;
    const char* button;
    int status;
    const char* said;
  } cases[] = {
      {"save", "btn1", 0, "trend on disk: saved"},
      {"do not save", "btn2", 0, "trend on disk: nothing"},
      {"cancel: the viewer stays", "btn3", 3, "trend on disk: nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EXIT(EndedByTheLauncher(c.button), ::testing::ExitedWithCode(c.status), c.said);
  }
}

// A hardcopy (-C) shows no window to ask from: it prints and ends, and the launcher's shutdown
// does not count it among the programs that ask.
TEST_F(CurveWatchGui, AHardcopyIsNotAmongTheProgramsThatAsk) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        HardcopyOnly = 1;
        Open();
        std::exit(AmongThoseThatAsk() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(CurveWatchGui, ResizeLaysThePageOutAgain) {
  ASSERT_NO_FATAL_FAILURE(Open());
  PtSetResource(TrendWindow, Pt_ARG_DIM, &(const PhDim_t&)PhDim_t{500, 360}, 0);
  PtTestWindowEvent(TrendWindow, Ph_WM_RESIZE, 0);
  PtTestWait(20);
  EXPECT_EQ(Trend->plot->page.size.w, 500);
  EXPECT_EQ(Trend->plot->page.size.h, 360);
  PhArea_t area{};
  PtWidgetArea(TrendWidget, &area);
  EXPECT_EQ(area.size.w, 500);
  const PhArea_t& outer = Trend->plot->graphs[0]->outer;
  EXPECT_GT(outer.pos.x + outer.size.w, 400) << "the graph spreads over the new width";
  const PhArea_t& d = Trend->plot->graphs[0]->data[0];
  EXPECT_GT(d.pos.x + d.size.w, 400);
}

TEST_F(CurveWatchGui, HelpAndMoveFromTheWindowManager) {
  ASSERT_NO_FATAL_FAILURE(Open());
  static std::string s_page;
  s_page.clear();
  DovrelSetHelpOpener([](const char* page) {
    s_page = page;
    return 0;
  });
  PtTestWindowEvent(TrendWindow, Ph_WM_HELP, 0);
  DovrelSetHelpOpener(nullptr);
  const std::string want = "/User Guide/curvewatch.html";
  EXPECT_TRUE(s_page.size() >= want.size() && s_page.compare(s_page.size() - want.size(), want.size(), want) == 0)
      << s_page;
  // A move keeps the window's new place in the plot; nothing else changes.
  const PhArea_t page = Trend->plot->page;
  const PhPoint_t to{140, 90};
  PtSetResource(TrendWindow, Pt_ARG_POS, &to, 0);
  PtTestWindowEvent(TrendWindow, Ph_WM_MOVE, 0);
  EXPECT_EQ(Trend->plot->x, 140);
  EXPECT_EQ(Trend->plot->y, 90);
  EXPECT_EQ(memcmp(&Trend->plot->page, &page, sizeof page), 0);
}

TEST_F(CurveWatchGui, ARemoteTitleAloneIsDrawn) {
  ASSERT_NO_FATAL_FAILURE(Open());
  PtTestWait(50);
  const PhArea_t outer = Trend->plot->graphs[0]->outer;
  // The window rendered once, its pixels read from the picture (a pixel at a time renders the
  // window for each).
  ts::TempDir shots;
  auto band = [&] {
    const std::string png = shots / "window.png";
    std::string pixels;
    if (PtTestRender(TrendWindow, png.c_str()) != 0) return pixels;
    PhImage_t* image = PxLoadImage(png.c_str(), nullptr);
    if (!image) return pixels;
    for (int y = outer.pos.y; y < outer.pos.y + 16; ++y)
      for (int x = outer.pos.x; x < outer.pos.x + outer.size.w; ++x)
        pixels += std::to_string(PiGetPixelRGB(image, x, y) & 0xFFFFFF) + ",";
    PhReleaseImage(image);
    free(image);
    return pixels;
  };
  const std::string before = band();
  // Offline, no new window, no mode: only the title changes, and shows.
  RemoteControlMsg m{};
  m.type = RC_MSG_TYPE;
  memcpy(m.title, "WWWWWWWW", 8);
  remote_control_msg_cb(nullptr, -1, &m, sizeof m);
  PtTestWait(50);
  EXPECT_STREQ(Trend->plot->graphs[0]->title.text, "WWWWWWWW");
  EXPECT_EQ(OnlineOperation, 0);
  EXPECT_NE(band(), before) << "the title drawn";
}

// The display unit chosen in the window dialog of a half is the one the dialog opens on again:
// it opened on the list's first unit ("ms", proposed always, is not listed), so Apply with nothing
// changed stored the first unit in place of the one chosen, and the trend was saved so.
TEST_F(CurveWatchGui, TheRetrievalDialogOpensOnTheDisplayUnitChosen) {
  if (access(dovrel::test::BinPath("QvUcServer").c_str(), X_OK) != 0) GTEST_SKIP() << "no units server";
  ts::TempDir tmp;
  // The time index's units are seconds ("с"), listed first.
  ts::WriteFile(tmp / "QvUnits.cfg", Utf8ToCp866("group time\nс 1 0\nмс 1000 0\nкс 0.001 0\n"));
  dovrel::test::Child server(dovrel::test::BinPath("QvUcServer"), {tmp / "QvUnits.cfg"});
  ASSERT_TRUE(dovrel::test::WaitForName(UC_SERVER_NAME, 10000));
  ASSERT_GT(link_uc_tab(), 0) << PW_err_msg;
  ASSERT_NO_FATAL_FAILURE(Open());
  ts::TempDir root;
  ASSERT_EQ(system(("mkdir -p " + (root / "Formats")).c_str()), 0);
  snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root.path().c_str());
  snprintf(TrendName, sizeof TrendName, "Flow");
  DbndxInfo* index = g_->dbndx[0];
  ASSERT_STREQ(index->units, Utf8ToCp866("с").c_str());
  auto held = [&] { return std::string(index->display_units, sizeof index->display_units); };
  const std::string ms = Utf8ToCp866("мс");
  Trend->plot->last_hit = HIT_DATA;
  // Milliseconds chosen (not the first unit): stored.
  Choose("RTRV", "rtrv_window", [](PtWidget_t* w) {
    PtWidget_t* units = PtTestFind(w, "rtrtrv_units");
    ASSERT_GT(PtListItemPos(units, "мс"), 1);
    PtTestSelect(units, PtListItemPos(units, "мс"));
    PtTestClick(PtTestFind(w, "rtrv_apply"));
  });
  ASSERT_EQ(std::string(index->display_units), ms);
  const RtrvParams window = *g_->rtrv[0];
  const std::string unit = held();
  Choose("SAVE");
  const std::string saved = ts::ReadFile(root / "Formats/Flow");
  ASSERT_FALSE(saved.empty());
  // Opened again: the list shows milliseconds, and the interval (60 s) is shown in them; the
  // span's parts are days to seconds whatever the unit (an hour, not 3600000 split as seconds).
  // Apply with nothing changed changes nothing, nor does the save after it.
  std::string text, suffix;
  double interval = 0, days = -1, hours = -1, minutes = -1, seconds = -1;
  Choose("RTRV", "rtrv_window", [&](PtWidget_t* w) {
    text = PtTestText(PtTestFind(w, "rtrtrv_units"));
    interval = PtGetDouble(PtTestFind(w, "rtrtrv_interval"), Pt_ARG_NUMERIC_VALUE);
    suffix = PtGetString(PtTestFind(w, "rtrtrv_interval"), Pt_ARG_NUMERIC_SUFFIX);
    days = PtGetDouble(PtTestFind(w, "rtrtrv_span"), Pt_ARG_NUMERIC_VALUE);
    hours = PtGetDouble(PtTestFind(w, "rtrtrv_hours_val"), Pt_ARG_NUMERIC_VALUE);
    minutes = PtGetDouble(PtTestFind(w, "rtrtrv_min_val"), Pt_ARG_NUMERIC_VALUE);
    seconds = PtGetDouble(PtTestFind(w, "rtrtrv_sec_val"), Pt_ARG_NUMERIC_VALUE);
    PtTestClick(PtTestFind(w, "rtrv_apply"));
  });
  EXPECT_EQ(text, "мс");
  EXPECT_DOUBLE_EQ(interval, 60000);
  EXPECT_EQ(suffix, "мс");
  EXPECT_EQ(days, 0);
  EXPECT_EQ(hours, 1);
  EXPECT_EQ(minutes, 0);
  EXPECT_EQ(seconds, 0);
  EXPECT_EQ(held(), unit);
  EXPECT_EQ(memcmp(g_->rtrv[0], &window, sizeof window), 0);
  Choose("SAVE");
  EXPECT_TRUE(ts::ReadFile(root / "Formats/Flow") == saved) << "the trend saved as it was";
  // Another unit chosen and the dialog cancelled: nothing changed, nothing to save.
  Choose("RTRV", "rtrv_window", [](PtWidget_t* w) {
    PtWidget_t* units = PtTestFind(w, "rtrtrv_units");
    PtTestSelect(units, PtListItemPos(units, "кс"));
    PtTestClick(PtTestFind(w, "rtrv_cancel"));
  });
  EXPECT_EQ(held(), unit);
  EXPECT_EQ(memcmp(g_->rtrv[0], &window, sizeof window), 0);
  EXPECT_FALSE(TrendChanged);
  // In milliseconds a part typed is the part as it stands: 30 minutes beside the hour make an
  // hour and a half, 2 hours make two (they were cut to nothing, or made the span 0).
  const struct { const char* field; const char* typed; double span; } parts[] = {
      {"rtrtrv_min_val", "30", 5400}, {"rtrtrv_hours_val", "2", 7200}};
  for (const auto& p : parts) {
    *g_->rtrv[0] = window;
    snprintf(index->display_units, sizeof index->display_units, "%s", ms.c_str());
    Choose("RTRV", "rtrv_window", [&](PtWidget_t* w) {
      PtWidget_t* field = PtTestFind(w, p.field);
      PtTestClick(field);
      PtTestKey(field, 'a', Pk_KM_Ctrl);
      PtTestType(field, p.typed);
      PtTestKey(field, Pk_Return, 0);
      PtTestClick(PtTestFind(w, "rtrv_apply"));
    });
    EXPECT_DOUBLE_EQ(g_->rtrv[0]->span, p.span) << p.field;
    EXPECT_DOUBLE_EQ(g_->rtrv[0]->window_stop - g_->rtrv[0]->window_start, p.span) << p.field;
    EXPECT_EQ(std::string(index->display_units), ms) << p.field;
  }
  uc_client_reset();
  server.Kill();
}

// The display unit held is the one the dialog opens on only where it can show the values in it:
// a unit it cannot convert into (one no units server knows, or of another group) was shown as
// the units' text and beside the interval while the interval stood in seconds, and Apply stored
// it. Such a unit gives way to the one the values are in (the list's first, or the axis units
// where there is no list or none to choose); a unit the list lacks but the values convert into
// (named in other letters) stays. With no axis units no unit is shown beside the values.
TEST_F(CurveWatchGui, AHeldUnitTheValuesCannotBeShownInGivesWay) {
  if (access(dovrel::test::BinPath("QvUcServer").c_str(), X_OK) != 0) GTEST_SKIP() << "no units server";
  ts::TempDir tmp;
  ts::WriteFile(tmp / "QvUnits.cfg",
                Utf8ToCp866("group time\nс 1 0\nмс 1000 0\nds 10 0\ngroup length\nм 1 0\n"));
  dovrel::test::Child server(dovrel::test::BinPath("QvUcServer"), {tmp / "QvUnits.cfg"});
  ASSERT_TRUE(dovrel::test::WaitForName(UC_SERVER_NAME, 10000));
  ASSERT_GT(link_uc_tab(), 0) << PW_err_msg;
  ASSERT_NO_FATAL_FAILURE(Open());
  DbndxInfo* index = g_->dbndx[0];
  const RtrvParams window = *g_->rtrv[0];
  ASSERT_DOUBLE_EQ(window.interval, 60);
  Trend->plot->last_hit = HIT_DATA;
  const struct {
    const char* name;
    const char* axis;   // the index's units
    uint8_t flags;      // of the window
    const char* held;   // the display unit the index holds
    const char* text;   // the units' text the dialog opens on
    const char* suffix; // beside the interval
    double shown;       // the interval (60 s) shown
    const char* typed;  // typed as the interval, when it can be
    double interval;    // the interval Apply stores, in seconds
    const char* stored; // the display unit Apply stores
  } cases[] = {
      {"a unit no server knows", "с", 0x01, "furlong", "с", "с", 60, "120", 120, "с"},
      {"a unit of another group", "с", 0x01, "м", "с", "с", 60, "120", 120, "с"},
      {"a unit converted, though the list lacks it", "с", 0x01, "DS", "DS", "DS", 600, "1200", 120, "DS"},
      {"start only: no unit to choose", "с", 0x41, "furlong", "", "с", 60, nullptr, 60, "с"},
      {"axis units no server knows: no list", "сек", 0x01, "мс", "сек", "сек", 60, "120", 120, "сек"},
      {"no axis units", "", 0x01, "мс", "", "", 60, "120", 120, "мс"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    *g_->rtrv[0] = window;
    g_->rtrv[0]->flags = c.flags;
    snprintf(index->units, sizeof index->units, "%s", Utf8ToCp866(c.axis).c_str());
    snprintf(index->display_units, sizeof index->display_units, "%s", Utf8ToCp866(c.held).c_str());
    std::string text, suffix;
    double shown = -1;
    Choose("RTRV", "rtrv_window", [&](PtWidget_t* w) {
      text = PtTestText(PtTestFind(w, "rtrtrv_units"));
      PtWidget_t* interval = PtTestFind(w, "rtrtrv_interval");
      shown = PtGetDouble(interval, Pt_ARG_NUMERIC_VALUE);
      suffix = PtGetString(interval, Pt_ARG_NUMERIC_SUFFIX);
      if (c.typed) {
        PtTestClick(interval);
        PtTestKey(interval, 'a', Pk_KM_Ctrl);
        PtTestType(interval, c.typed);
        PtTestKey(interval, Pk_Return, 0);
      }
      PtTestClick(PtTestFind(w, "rtrv_apply"));
    });
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(suffix, c.suffix);
    EXPECT_DOUBLE_EQ(shown, c.shown);
    EXPECT_DOUBLE_EQ(g_->rtrv[0]->interval, c.interval);
    EXPECT_EQ(std::string(index->display_units), Utf8ToCp866(c.stored));
  }
  uc_client_reset();
  server.Kill();
}

// ---- The retrieval dialog ---------------------------------------------------------------------

class RetrievalDialog : public qvtest::DialogTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(PtInit("popup_test"), 0);
    snprintf(PW_exec_name, sizeof PW_exec_name, "CurveWatch");
    PhArea_t area{{200, 200}, {400, 300}};
    PtArg_t args[2];
    PtSetArg(&args[0], Pt_ARG_AREA, &area, 0);
    PtSetArg(&args[1], Pt_ARG_CURSOR_TYPE, Ph_CURSOR_CROSSHAIR, 0);
    parent_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 2, args);
    PtRealizeWidget(parent_);
    PtTestWait(20);
    snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s/demo/install", DOVREL_SOURCE_DIR);
    snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s/demo/install", DOVREL_SOURCE_DIR);
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    set_trend_clock(nullptr);
    uc_client_reset();
    PW_Root_Dir[0] = '\0';
    unsetenv("TZ");
    DialogTest::TearDown();
  }
  static RtrvParams Time(double start, double stop) {
    RtrvParams r{};
    r.flags = 0x01;
    r.window_start = r.list_start = start;
    r.window_stop = r.list_stop = stop;
    r.span = stop - start;
    r.interval = 60;
    r.update_rate = 1000;
    return r;
  }
  int Dialog(RtrvParams* r, const char* in, char* out, int online, std::function<void(PtWidget_t*)> act) {
    return Answered("rtrv_window", std::move(act), [&] {
      return disp_rtrv_parms_dial(parent_, nullptr, nullptr, nullptr, r, in, out, online);
    });
  }
  static void Numeric(PtWidget_t* w, double value) {
    PtSetResource(w, Pt_ARG_NUMERIC_VALUE, &value, 0);
    PtNumericFloatCallback_t data{value};
    PtCallbackInfo_t info{};
    info.reason = Pt_CB_NUMERIC_CHANGED;
    info.cbdata = &data;
    PtInvokeCallbackList(w, Pt_CB_NUMERIC_CHANGED, &info);
  }
};

TEST_F(RetrievalDialog, OneAtATimeAndItsEnds) {
  RtrvParams r = Time(1797120000, 1797123600);
  const RtrvParams before = r;
  char units[81] = "ms";
  int second = -1;
  bool blocked = false;
  EXPECT_EQ(Dialog(&r, "", units, 0, [&](PtWidget_t* w) {
              // Apply and Cancel lie in the window, below the pane.
              PtWidget_t* buttons = PtTestFind(w, "rtrv_buttons");
              EXPECT_EQ(PtWidgetParent(buttons), w);
              PhArea_t area{}, window{};
              PtWidgetArea(buttons, &area);
              PtWidgetArea(w, &window);
              EXPECT_LE(area.pos.y + area.size.h, window.size.h);
              EXPECT_LE(area.pos.x + area.size.w, window.size.w);
              bool text = false;  // the button's dark text crosses its middle row
              for (int x = area.pos.x; x < area.pos.x + 130 && !text; ++x)
                text = (PtTestPixel(w, x, area.pos.y + area.size.h / 2) & 0xFF) < 0x60;
              EXPECT_TRUE(text) << "the Apply button is drawn in the window";
              second = disp_rtrv_parms_dial(parent_, nullptr, nullptr, nullptr, &r, "", units, 0);
              blocked = ParentBlocked();
              Numeric(PtTestFind(w, "rtrtrv_interval"), 30);
              PtTestClick(PtTestFind(w, "rtrv_cancel"));
            }),
            0);
  EXPECT_EQ(second, 0);
  EXPECT_TRUE(blocked);
  EXPECT_TRUE(ParentFree());
  EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
  EXPECT_EQ(Dialog(&r, "", units, 0, [&](PtWidget_t* w) {
              Numeric(PtTestFind(w, "rtrtrv_interval"), 30);
              PtTestWindowClose(w);
            }),
            0);
  EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
  EXPECT_TRUE(ParentFree());
  // A negative interval or rate is refused; a good one comes back on Apply.
  double shown_interval = 0, shown_rate = 0;
  EXPECT_EQ(Dialog(&r, "", units, 0, [&](PtWidget_t* w) {
              Numeric(PtTestFind(w, "rtrtrv_interval"), -5);
              Numeric(PtTestFind(w, "rtrtrv_rate"), -1);
              shown_interval = PtGetDouble(PtTestFind(w, "rtrtrv_interval"), Pt_ARG_NUMERIC_VALUE);
              shown_rate = PtGetDouble(PtTestFind(w, "rtrtrv_rate"), Pt_ARG_NUMERIC_VALUE);
              Numeric(PtTestFind(w, "rtrtrv_rate"), 500);
              PtTestClick(PtTestFind(w, "rtrv_apply"));
            }),
            1);
  EXPECT_DOUBLE_EQ(shown_interval, 60);
  EXPECT_DOUBLE_EQ(shown_rate, 1000);
  EXPECT_DOUBLE_EQ(r.interval, 60);
  EXPECT_DOUBLE_EQ(r.update_rate, 500);
  // A missing value picture: -1.
  EXPECT_EQ(disp_rtrv_parms_dial(parent_, "none.wgtp", nullptr, nullptr, &r, "", units, 0), -1);
  EXPECT_EQ(RtrvDialActive, 0);
}

// A start or stop typed that is no time: Apply tells it and the dialog stays open with the text;
// the window is not changed.
TEST_F(RetrievalDialog, ATimeThatIsNoTimeIsTold) {
  RtrvParams r = Time(1797120000, 1797123600);
  const RtrvParams before = r;
  char units[81] = "";
  for (const char* field : {"rtrtrv_exact_start", "rtrtrv_exact_stop", "rtrtrv_list_stop"}) {
    SaveBox box;
    bool open_after = false;
    std::string kept;
    EXPECT_EQ(Dialog(&r, "", units, 0, [&](PtWidget_t* w) {
                PtSetResource(PtTestFind(w, field), Pt_ARG_TEXT_STRING, "завтра", 0);
                const unsigned answer = PtAppAddTimer(20, 20, SaveBox::Answer, &box);
                PtTestClick(PtTestFind(w, "rtrv_apply"));
                PtTestWait(100);
                PtAppRemoveTimer(answer);
                open_after = RtrvDialActive && PtTestFind(nullptr, "rtrv_window");
                kept = PtTestText(PtTestFind(w, field));
                PtTestClick(PtTestFind(w, "rtrv_cancel"));
              }),
              0)
        << field;
    EXPECT_FALSE(box.text.empty()) << field << ": told";
    EXPECT_TRUE(open_after) << field;
    EXPECT_EQ(kept, "завтра") << field;
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0) << field;
  }
}

TEST_F(RetrievalDialog, WhatCanBeEdited) {
  struct Case {
    const char* name;
    uint8_t flags;
    int online;
    bool start, stop, list, interval, rate, span, units, preset, auto_ghost;
  } cases[] = {
      {"offline", 0x01, 0, true, true, true, true, true, true, false, true, false},
      {"online", 0x01, 1, false, false, false, false, true, true, false, true, true},
      {"start only", 0x41, 0, true, false, false, false, false, true, false, false, false},
  };
  char units[81] = "";
  for (const Case& c : cases) {
    RtrvParams r = Time(1797120000, 1797123600);
    r.flags = c.flags;
    bool auto_on = false;
    EXPECT_EQ(Dialog(&r, "", units, c.online, [&](PtWidget_t* w) {
                auto free = [&](const char* n) { return !Ghosted(PtTestFind(w, n)); };
                EXPECT_EQ(free("rtrtrv_exact_start"), c.start) << c.name;
                EXPECT_EQ(free("rtrtrv_exact_stop"), c.stop) << c.name;
                EXPECT_EQ(free("rtrtrv_list_start"), c.list) << c.name;
                EXPECT_EQ(free("rtrtrv_interval"), c.interval) << c.name;
                EXPECT_EQ(free("rtrtrv_rate"), c.rate) << c.name;
                EXPECT_EQ(free("rtrtrv_hours_val"), c.span) << c.name;
                EXPECT_EQ(free("rtrtrv_units"), c.units) << c.name << ": no axis units";
                EXPECT_EQ(free("rtrtrv_set_exact_span"), c.preset) << c.name;
                EXPECT_EQ(Ghosted(PtTestFind(w, "rtrtrv_auto_interval")), c.auto_ghost) << c.name;
                auto_on = PtTestIsSet(PtTestFind(w, "rtrtrv_auto_interval"));
                PtTestClick(PtTestFind(w, "rtrv_cancel"));
              }),
              0);
    if (c.online) EXPECT_TRUE(auto_on);
  }
}

TEST_F(RetrievalDialog, SpanPartsAndPresets) {
  const double now = 1797120000.0 + 3 * 86400 + 5000;
  static double s_now;
  s_now = now;
  set_trend_clock([] { return s_now; });
  RtrvParams r = Time(1797120000, 1797123600);
  char units[81] = "";
  std::string hours;
  EXPECT_EQ(Dialog(&r, "", units, 0, [&](PtWidget_t* w) {
              hours = std::to_string(PtGetDouble(PtTestFind(w, "rtrtrv_hours_val"), Pt_ARG_NUMERIC_VALUE));
              // Two hours: the start moves back, the stop stays; a negative part is ignored.
              Numeric(PtTestFind(w, "rtrtrv_hours_val"), 2);
              Numeric(PtTestFind(w, "rtrtrv_min_val"), -3);
              PtTestClick(PtTestFind(w, "rtrv_apply"));
            }),
            1);
  EXPECT_EQ(std::stod(hours), 1);
  EXPECT_DOUBLE_EQ(r.window_stop, 1797123600);
  EXPECT_DOUBLE_EQ(r.window_start, 1797123600 - 7200);
  EXPECT_DOUBLE_EQ(r.span, 7200);
  // The preset of a day: the last whole day before now.
  EXPECT_EQ(Dialog(&r, "", units, 0, [&](PtWidget_t* w) {
              qvtest::Operator pick{nullptr, nullptr};
              const unsigned timer = PtAppAddTimer(20, 20, [](void*, unsigned) -> int {
                if (PtWidget_t* item = PtTestFind(nullptr, "86400 - сутки")) PtTestClick(item);
                return Pt_CONTINUE;
              }, &pick);
              rtrv_set_span_cb(PtTestFind(w, "rtrtrv_set_exact_span"), &TempRtrv, nullptr);
              PtAppRemoveTimer(timer);
              PtTestClick(PtTestFind(w, "rtrv_apply"));
            }),
            1);
  const double day_end = std::floor(now / 86400) * 86400;
  EXPECT_DOUBLE_EQ(r.window_stop, day_end);
  EXPECT_DOUBLE_EQ(r.window_start, day_end - 86400);
  EXPECT_DOUBLE_EQ(r.span, 86400);
  // A span of 0 does nothing, nor does one below a second up to now.
  RtrvParams z = r;
  update_span(&z, 0, 1);
  EXPECT_EQ(memcmp(&z, &r, sizeof z), 0);
  update_span(&z, 0.5, 1);
  EXPECT_EQ(memcmp(&z, &r, sizeof z), 0);
}

TEST_F(RetrievalDialog, ThePictureInAnotherWindow) {
  // The value picture built into a pane of another window, then shown again from a window
  // record that has moved on and is online.
  PhArea_t area{{0, 0}, {520, 280}};
  PtArg_t arg;
  PtSetArg(&arg, Pt_ARG_AREA, &area, 0);
  PtWidget_t* pane = PtCreateWidget(PtPane, parent_, 1, &arg);
  PtRealizeWidget(pane);
  RtrvParams r = Time(1797120000, 1797123600);
  // A display unit the axis's list does not hold gives way to the listed one, in which the
  // values are shown.
  char units[81] = "ms";
  ASSERT_EQ(draw_rtrv_picture(pane, nullptr, 1, &r, "s", units, 0), 1);
  EXPECT_STREQ(units, "s");
  EXPECT_STREQ(PtGetString(PtTestFind(pane, "rtrtrv_interval"), Pt_ARG_NUMERIC_SUFFIX), "s");
  PtWidget_t* start = PtTestFind(pane, "rtrtrv_exact_start");
  ASSERT_TRUE(start);
  EXPECT_FALSE(Ghosted(start));
  r = Time(1797123600, 1797130800);
  update_rtrv_picture(pane, &r, "s", units, 1);
  char text[30];
  Qvdstrftime(text, sizeof text, "%d/%m/%y %H:%M:%S.ttt", 't', 1797123600);
  EXPECT_STREQ(PtTestText(start), text);
  EXPECT_TRUE(Ghosted(start)) << "online";
  EXPECT_EQ(PtGetDouble(PtTestFind(pane, "rtrtrv_hours_val"), Pt_ARG_NUMERIC_VALUE), 2);
  EXPECT_TRUE(PtTestIsSet(PtTestFind(pane, "rtrtrv_auto_interval")));
  for (int i = 5; i < RTRV_DIAL_WIDGETS; ++i) RtrvDialW[i].widget = nullptr;
  PtDestroyWidget(pane);
}

TEST_F(RetrievalDialog, ValuesInAChosenUnit) {
  dovrel::test::RunDir run;
  if (access(dovrel::test::BinPath("QvUcServer").c_str(), X_OK) != 0) GTEST_SKIP() << "no units server";
  dovrel::test::TempDir tmp;
  dovrel::test::WriteFile(tmp / "QvUnits.cfg", "group length\nm 1 0\ncm 100 0\nkm 0.001 0\n" + Utf8ToCp866("мм 1000 0\n"));
  dovrel::test::Child units(dovrel::test::BinPath("QvUcServer"), {tmp / "QvUnits.cfg"});
  ASSERT_TRUE(dovrel::test::WaitForName(UC_SERVER_NAME, 10000));
  ASSERT_GT(link_uc_tab(), 0);
  // A numeric window 0 to 100 m shown in cm; the stop typed as 5000 cm goes back as 50 m.
  RtrvParams r{};
  r.window_stop = r.list_stop = r.span = 100;
  r.interval = 10;
  r.update_rate = 500;
  char out[81] = "cm";
  double shown_stop = 0, shown_rate = 0;
  std::string rate_suffix = "?";
  EXPECT_EQ(Dialog(&r, "m", out, 0, [&](PtWidget_t* w) {
              PtWidget_t* stop = PtTestFind(w, "nrtrv_exact_stop");
              shown_stop = PtGetDouble(stop, Pt_ARG_NUMERIC_VALUE);
              Numeric(stop, 5000);
              // The update rate stays in milliseconds.
              PtWidget_t* rate = PtTestFind(w, "nrtrv_rate");
              shown_rate = PtGetDouble(rate, Pt_ARG_NUMERIC_VALUE);
              rate_suffix = PtGetString(rate, Pt_ARG_NUMERIC_SUFFIX);
              Numeric(rate, 250);
              PtTestClick(PtTestFind(w, "rtrv_apply"));
            }),
            1);
  EXPECT_DOUBLE_EQ(shown_stop, 10000);
  EXPECT_DOUBLE_EQ(shown_rate, 500);
  EXPECT_EQ(rate_suffix, "");
  EXPECT_DOUBLE_EQ(r.update_rate, 250);
  EXPECT_NEAR(r.window_stop, 50, 1e-9);
  EXPECT_NEAR(r.span, 50, 1e-9);
  EXPECT_STREQ(out, "cm");
  // A unit named in Cyrillic: listed and shown in UTF-8, handed back in CP866.
  double shown_mm = 0;
  std::string suffix;
  EXPECT_EQ(Dialog(&r, "m", out, 0, [&](PtWidget_t* w) {
              PtWidget_t* list = PtTestFind(w, "nrtrv_units");
              for (int i = 1; i <= 4; ++i) {
                PtTestSelect(list, i);
                if (strcmp(out, Utf8ToCp866("мм").c_str()) == 0) break;
              }
              shown_mm = PtGetDouble(PtTestFind(w, "nrtrv_exact_stop"), Pt_ARG_NUMERIC_VALUE);
              suffix = PtGetString(PtTestFind(w, "nrtrv_exact_stop"), Pt_ARG_NUMERIC_SUFFIX);
              PtTestClick(PtTestFind(w, "rtrv_apply"));
            }),
            1);
  EXPECT_EQ(std::string(out), Utf8ToCp866("мм"));
  EXPECT_EQ(suffix, "мм");
  EXPECT_NEAR(shown_mm, 50000, 1e-6);
  units.Kill();
}

}  // namespace
}  // namespace drivers_test
