// curvewatch_shot <source dir> <trend> [menu|rtrv|zoom|axis|trak|avg] <png>: CurveWatch's window on
// one of the demo's trends, drawn from the history of a server on the demo plant (two days of
// made-up history) in a temporary tree, rendered headless for the screenshots; with "menu" its
// open pop-up menu, with "rtrv" the retrieval window dialog over it, with "axis" the dialog of
// the first graph's Y1 axis, with "trak" the track dialog opened from it, with "avg" the first
// track shown as hourly averages, with "zoom" zoomed by a band with the alarm-limit lines
// shown. A trend named <group>.<record> is that point's own trend (options -i and -J).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "client/codepage.h"
#include "client/records.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvmenu.h"
#include "demo/testing/report_plant.h"
#include "trend/common/avg.h"
#include "trend/viewer/curvewatch.h"
#include "trend/viewer/paramdial.h"

using dovrel::test::ReadFile;
using dovrel::test::WriteFile;

namespace {

const char* g_out = nullptr;
std::string g_mode;
int g_status = 1;

// The dialog named by data rendered once it shows, then cancelled.
struct Shown {
  const char* window;
  const char* cancel;
  bool done;  // the timer fires again while this waits
};
int RenderDialog(void* data, unsigned) {
  auto* d = static_cast<Shown*>(data);
  PtWidget_t* w = ApGetWidgetPtr(nullptr, d->window);
  if (d->done) return Pt_END;
  if (!w || !PtTestIsVisible(w)) return Pt_CONTINUE;
  d->done = true;
  PtTestWait(100);
  g_status = PtTestRender(w, g_out) == 0 ? 0 : 1;
  PtTestClick(PtTestFind(w, d->cancel));
  return Pt_END;
}
Shown kRtrv{"rtrv_window", "rtrv_cancel", false}, kAxis{"axis_dialog", "axis_cancel", false},
    kTrak{"trak_dialog", "trak_cancel", false};

// The axis dialog's track button pressed once it shows; the axis dialog cancelled after.
int OpenTrack(void*, unsigned) {
  static bool done = false;
  PtWidget_t* w = ApGetWidgetPtr(nullptr, "axis_dialog");
  if (done) return Pt_END;
  if (!w || !PtTestIsVisible(w)) return Pt_CONTINUE;
  done = true;
  PtAppAddTimer(100, 100, RenderDialog, &kTrak);
  PtTestClick(PtTestFind(w, "trak_info_button"));
  PtTestClick(PtTestFind(w, "axis_cancel"));
  return Pt_END;
}

// The first track of the first graph as hourly averages.
void Average() {
  TrakRec* t = Trnd_ptr->plot->graphs[0]->tracks[0];
  if (!t) return;
  AvgInfo* a = new_avg_info();
  a->saved_style = t->style;
  a->flags = (1 << 1) | AVG_SET_PERIOD;
  t->averaging = a;
  t->style = 2;
  t->state |= TRS_AVERAGING | TRS_AVERAGES_PENDING | 0x40;
  redraw_whole_trend();
  PtTestWait(100);
}

// Renders the trend window once the first picture is shown, then leaves the main loop.
int RenderThenQuit(void*, unsigned) {
  static bool done = false, busy = false;
  if (busy) return Pt_CONTINUE;
  if (done) {
    // Again until the main loop runs: the first picture may still be on its way.
    PtMainLoopQuit();
    return Pt_CONTINUE;
  }
  if (!TrendWindow || !PtTestIsVisible(TrendWindow)) return Pt_CONTINUE;
  busy = true;
  PtTestWait(100);
  if (g_mode == "menu" && TrendPopupMenu) {
    const PhArea_t& d = Trnd_ptr->plot->graphs[0]->data[0];
    PtTestClickAt(TrendWidget, d.pos.x + d.size.w / 3, d.pos.y + d.size.h / 3, Ph_BUTTON_MENU, 1);
    PtTestWait(100);
    g_status = PtTestRender(TrendPopupMenu, g_out) == 0 ? 0 : 1;
    PtUnrealizeWidget(TrendPopupMenu);
  } else if (g_mode == "zoom" && TrendPopupMenu) {
    // The middle of the window zoomed by a band dragged over it, every alarm-limit line shown.
    file_popup_menu_cb(QvFindTaggedItem(TrendPopupMenu, "ZOOM", 0), nullptr, nullptr);
    GraphRec* g = Trnd_ptr->plot->graphs[0];
    const PhArea_t& d = g->data[0];
    const int x0 = d.pos.x + d.size.w * 3 / 10, x1 = d.pos.x + d.size.w * 7 / 10;
    PtTestPress(TrendWidget, x0, d.pos.y + 1, Ph_BUTTON_SELECT);
    PtTestMove(TrendWidget, x1, d.pos.y + d.size.h - 2, Ph_BUTTON_SELECT);
    PtTestRelease(TrendWidget, x1, d.pos.y + d.size.h - 2, Ph_BUTTON_SELECT);
    PtTestWait(100);
    for (TrakRec* t : g->tracks)
      if (t) t->state |= TRS_ALARM_LINES;
    redraw_whole_trend();
    PtTestWait(100);
    g_status = PtTestRender(TrendWindow, g_out) == 0 ? 0 : 1;
  } else if (g_mode == "rtrv" && TrendPopupMenu) {
    PtAppAddTimer(100, 100, RenderDialog, &kRtrv);
    file_popup_menu_cb(QvFindTaggedItem(TrendPopupMenu, "RTRV", 0), nullptr, nullptr);
  } else if (g_mode == "axis" || g_mode == "trak") {
    Gr_ptr = Trnd_ptr->plot->graphs[0];
    Gr_id = 0;
    if (g_mode == "axis") PtAppAddTimer(100, 100, RenderDialog, &kAxis);
    else PtAppAddTimer(100, 100, OpenTrack, nullptr);
    const PhPoint_t at{40, 40};
    if (disp_axis_parms_dial(TrendWindow, nullptr, &at, 2) != 1)
      fprintf(stderr, "curvewatch_shot: no axis dialog: %s\n", ConsoleText(PW_err_msg).c_str());
  } else {
    if (g_mode == "avg") Average();
    g_status = PtTestRender(TrendWindow, g_out) == 0 ? 0 : 1;
  }
  done = true;
  busy = false;
  PtMainLoopQuit();
  return Pt_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    fprintf(stderr, "usage: curvewatch_shot <source dir> <trend> [menu|rtrv|zoom|axis|trak|avg] <png>\n");
    return 2;
  }
  const std::string src = argv[1];
  g_out = argv[argc - 1];
  if (argc == 5) g_mode = argv[3];
  dovrel::test::RunDir run;
  dovrel::test::TempDir tmp;
  const std::string plant = dovrel::test::DemoPlantWithoutIo(src);
  dovrel::test::ReportPlant demo(tmp.path(), plant, "Demo", 2);
  const std::string trends = tmp / "Trends";
  if (!demo.ok() || !demo.Start()) {
    fprintf(stderr, "curvewatch_shot: the demo plant's server did not start\n");
    return 1;
  }
  const std::string pict = demo.mvr() + "/Pict/CurveWatch/";
  std::filesystem::create_directories(pict);
  for (const char* name : {"trend_disp.wgtw", "rtrv_window.wgtd", "rtrv_rt.wgtp", "rtrv_num.wgtp",
                           "axis_dialog.wgtd", "scaling_rt.wgtp", "scaling_num.wgtp",
                           "trak_dialog.wgtd"})
    WriteFile(pict + name, ReadFile(src + "/demo/install/Pict/CurveWatch/" + name));
  const std::string dial = demo.mvr() + "/Dial/CurveWatch/";
  std::filesystem::create_directories(dial);
  for (const char* name : {"CurveWatch_popup.dial", "TrendEmbed_popup.dial", "rtrv_spans.dial",
                           "scale_type.dial", "scale_method.dial", "trak_type.dial",
                           "fit_method.dial", "trak_dassign.dial", "axis_edit.dial",
                           "trak_add.dial"})
    WriteFile(dial + name, ReadFile(src + "/demo/install/Dial/CurveWatch/" + name));
  dovrel::test::Child make(dovrel::test::BinPath("DemoTrends"), {trends, demo.mvr(), "Demo"});
  if (make.Wait(60000) != 0) {
    fprintf(stderr, "curvewatch_shot: DemoTrends failed\n");
    return 1;
  }
  setenv("TRNDPATH", trends.c_str(), 1);
  PtInit("CurveWatch");
  PtAppAddTimer(300, 200, RenderThenQuit, nullptr);
  // A point's trend: -i with the index of the point named group.record, -J the server.
  std::string index;
  const char* point = argv[2];
  if (const char* dot = strchr(point, '.')) {
    const std::string group(point, dot);
    index = std::to_string(CSGetIndex("Demo", group.c_str(), 1, dot + 1) & 0xFFFF);
  }
  const char* args[] = {"CurveWatch", "-f", point, "-O", "-X", "0", "-Y", "0", "-T", "3"};
  const char* point_args[] = {"CurveWatch", "-i", index.c_str(), "-J", "Demo", "-O", "-X", "0", "-Y", "0"};
  if (index.empty()) curvewatch_main(10, const_cast<char**>(args));
  else curvewatch_main(10, const_cast<char**>(point_args));
  demo.Stop();
  if (g_status != 0) fprintf(stderr, "curvewatch_shot: nothing rendered to %s\n", g_out);
  return g_status;
}
