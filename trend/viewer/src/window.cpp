// The trend window or embedded region, its drawing widget and buttons, the online switch and
// the drawing widget's events.
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "suite/dvlapp.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvtime.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvwindow.h"
#include "trend/common/mcontext.h"
#include "trend/engine/trendcontrols.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendfile.h"
#include "trend/engine/trendlayout.h"
#include "trend/engine/trendonline.h"
#include "trend/engine/trendretrieve.h"
#include "trend/viewer/curvewatch.h"

// Creates the trend's window, or a region for another program when EmbeddedPlot is set, puts the
// drawing widget and its buttons there, and turns window and button events into new layouts and
// redraws. create_trend_draw_region needs the window from create_trend_window unless embedded, and
// sets TrendRid, which the timer and the drawing depend on. Going online moves the retrieval
// windows to the present, reads, draws and then arms the timer; going offline stops the timer
// first and reads again. The functions share the trend in Trnd_ptr, and most do little or nothing
// without it.
PtWidget* TrendWindow = nullptr;
// Parent of the two buttons: the window itself, or the drawing region when embedded.
PtWidget* PlotParentWidget = nullptr;

namespace {

// The whole trend drawn, read first with retrieve.
void draw_all(int retrieve) {
  if (!Trnd_ptr || !Trnd_ptr->plot) return;
  trend_draw(TrendWidget, nullptr, 0, retrieve);
  draw_plot_traks(Trnd_ptr->plot, 1, 0, nullptr, Trnd_ptr->fields, Trnd_ptr->readinfos,
                  Trnd_ptr->dbinfos, nullptr);
}

// PhTimerArm gives a single timer event, so it has to be armed again for each further tick. Before
// the drawing widget exists TrendRid is 0 and nothing is armed.
void arm_timer() {
  if (TrendRid) PhTimerArm(TrendRid, online_timer_period());
}

// Window manager events: closing ends the viewer; help opens the viewer's page; a move keeps
// the new position; a new size lays the page out again.
int trend_window_events_cb(PtWidget* window, void*, PtCallbackInfo_t* info) {
  auto* we = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (!we) return Pt_CONTINUE;
  if (we->event_f == Ph_WM_CLOSE) {
    // The window manager does not close the window by itself, so when the unsaved work is not
    // settled the window simply stays open.
    if (unsaved_work_settled()) PtExit(0);
    return Pt_CONTINUE;
  }
  PlotRec* p = Trnd_ptr ? Trnd_ptr->plot : nullptr;
  if (we->event_f & Ph_WM_HELP) {
    char page[80];
    char name[49];
    snprintf(name, sizeof name, "%s", PW_exec_name);
    // tolower is undefined for negative values, which a plain char above 127 can have, hence the
    // cast. "Trend" gives the page "User Guide/trend.html".
    for (char* c = name; *c; ++c) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    snprintf(page, sizeof page, "User Guide/%s.html", name);
    DovrelHelp(page);
    return Pt_CONTINUE;
  }
  // Closing and help work without a loaded trend; what follows stores into the plot and needs one.
  if (!p) return Pt_CONTINUE;
  if (we->event_f & Ph_WM_MOVE) {
    p->x = we->pos.x;
    p->y = we->pos.y;
  }
  if (we->event_f & (Ph_WM_RESIZE | Ph_WM_MAX)) {
    // The position is read again as well, because maximizing can move the window without a
    // separate move event.
    PhArea_t area{};
    PtWidgetArea(window, &area);
    p->x = area.pos.x;
    p->y = area.pos.y;
    p->width = area.size.w;
    p->height = area.size.h;
    if (!EmbeddedPlot) {
      PhRect_t canvas{};
      PtWidgetCanvas(window, &canvas);
      // The canvas corners are inclusive, so 1 is added: 0 to 799 is 800 wide.
      const PhDim_t size{static_cast<unsigned short>(canvas.lr.x - canvas.ul.x + 1),
                         static_cast<unsigned short>(canvas.lr.y - canvas.ul.y + 1)};
      p->page = PhArea_t{{0, 0}, size};
      if (TrendWidget && TrendWidget != window) PtSetResource(TrendWidget, Pt_ARG_DIM, &size, 0);
    }
    // Comes after the page and the drawing widget have their new size, since the layout is
    // computed from them.
    redraw_whole_trend();
  }
  return Pt_CONTINUE;
}

// One widget of the picture "trend_disp.wgtw" at x, y with state and callback.
PtWidget* picture_button(PtWidget* parent, const char* name, int x, int y, long state,
                         PtCallbackF_t callback) {
  PtWidgetClassRef_t cls = PtOnOffButton;
  // The class must be registered before ApCreateWidget can build the button from the picture.
  ApAddClass("PtOnOffButton", &cls);
  char path[512];
  if (!QvGetAppPath(path, PW_Run_Dir[0] ? PW_Run_Dir : nullptr, "Pict", TREND_DISP_PICTURE, 1)) {
    QvConsoleMsg(nullptr);
    return nullptr;
  }
  ApDBase_t* db = ApOpenDBaseFile(path);
  if (!db) {
    QvSetErrMsg(25000, path);
    QvConsoleMsg(nullptr);
    return nullptr;
  }
  PtWidget_t* saved = PtSetParentWidget(parent);
  PtArg_t a[2];
  const PhPoint_t at{static_cast<short>(x), static_cast<short>(y)};
  PtSetArg(&a[0], Pt_ARG_POS, &at, 0);
  PtSetArg(&a[1], Pt_ARG_ONOFF_STATE, state, 0);
  PtWidget* w = ApCreateWidget(db, name, -1, -1, 2, a);
  PtSetParentWidget(saved);
  // Closed before the result is tested, so a failed creation releases the picture too.
  ApCloseDBase(db);
  if (!w) return nullptr;
  // Added after the state was given at creation, so setting the first state cannot start a switch.
  PtAddCallback(w, Pt_CB_ONOFF_NEW_VALUE, callback, nullptr);
  QvInitWidget(w);
  return w;
}

}  // namespace

// Redraws from the data already read (retrieve 0), within the same McStart and McStop pair that
// the online switch puts around its drawing.
int right_button_cb(PtWidget*, void*, PtCallbackInfo_t*) {
  McStart();
  draw_all(0);
  McStop();
  return Pt_CONTINUE;
}

PtWidget* create_trend_window(const PhArea_t* area) {
  PtArg_t a[7];
  int n = 0;
  // The second value gives the bits and the third the mask: the menu, minimize, maximize and
  // collapse buttons are in the mask alone, so they are switched off.
  PtSetArg(&a[n++], Pt_ARG_WINDOW_RENDER_FLAGS,
           long(Ph_WM_RENDER_RESIZE | Ph_WM_RENDER_CLOSE | Ph_WM_RENDER_HELP),
           long(Ph_WM_RENDER_RESIZE | Ph_WM_RENDER_CLOSE | Ph_WM_RENDER_HELP | Ph_WM_RENDER_MENU |
                Ph_WM_RENDER_MIN | Ph_WM_RENDER_MAX | Ph_WM_RENDER_COLLAPSE));
  const long notify = Ph_WM_CLOSE | Ph_WM_RESIZE | Ph_WM_MOVE | Ph_WM_MAX | Ph_WM_HELP;
  PtSetArg(&a[n++], Pt_ARG_WINDOW_NOTIFY_FLAGS, notify, notify);
  // Close is taken away from the window manager and only notified, which lets
  // trend_window_events_cb ask about unsaved work before the viewer ends.
  PtSetArg(&a[n++], Pt_ARG_WINDOW_MANAGED_FLAGS, 0L, long(Ph_WM_CLOSE));
  if (area) PtSetArg(&a[n++], Pt_ARG_AREA, area, 0);
  // Kept in a variable because the argument list holds only its pointer, which must stay valid
  // until the window is created.
  const std::string title = Cp866ToUtf8(TrendName);  // trend names are CP866, as stored
  PtSetArg(&a[n++], Pt_ARG_WINDOW_TITLE, title.c_str(), 0);
  PtCallback_t cb{trend_window_events_cb, nullptr};
  PtSetArg(&a[n++], Pt_CB_WINDOW, &cb, 1);
  PtWidget* w = PtCreateWidget(PtWindow, Pt_NO_PARENT, n, a);
  if (!w) {
    // The message is only set here; printing it is left to the caller, who gets null.
    QvSetErrMsg(25014, TrendName);
    return nullptr;
  }
  PtExtentWidgetFamily(w);
  if (Trnd_ptr && Trnd_ptr->plot) update_plot_window(w, Trnd_ptr->plot->flags, title.c_str());
  // The launcher's shutdown ends the viewer as its frame's close does: a changed trend is asked
  // about. A hardcopy shows no window to ask from; it prints and ends.
  if (!HardcopyOnly) DvlCloseOnSignal(w);
  return w;
}

void keep_trend_window_least_size() {
  PlotRec* p = Trnd_ptr ? Trnd_ptr->plot : nullptr;
  if (!TrendWindow || EmbeddedPlot || !p) return;
  // The page is the window's canvas: the window's least size is the least page with the border.
  PhDim_t least = least_plot_page(p);
  PhArea_t area{};
  PhRect_t canvas{};
  PtWidgetArea(TrendWindow, &area);
  PtWidgetCanvas(TrendWindow, &canvas);
  // The window's size less its canvas is the border: with a window 810 wide, a canvas of 800 and a
  // least page of 300, the least width is 310.
  least.w = static_cast<unsigned short>(least.w + area.size.w - (canvas.lr.x - canvas.ul.x + 1));
  least.h = static_cast<unsigned short>(least.h + area.size.h - (canvas.lr.y - canvas.ul.y + 1));
  PtWindowLeastSize(TrendWindow, &least);
}

PtWidget* create_trend_draw_region(PtWidget* window) {
  // The widget is created once; later calls return the same one and add no second set of handlers
  // or buttons.
  if (TrendWidget) return TrendWidget;
  PtArg_t a[2];
  if (EmbeddedPlot) {
    const PhArea_t area{{TrendPosX, TrendPosY},
                        {static_cast<unsigned short>(TrendSizeW), static_cast<unsigned short>(TrendSizeH)}};
    // The region's fields, flags, opaque and sensed events, owner and parent as the other
    // program's region expects them.
    PtArg_t r[7];
    PtSetArg(&r[0], Pt_ARG_REGION_FIELDS, 0x4DFL, 0x4DFL);
    PtSetArg(&r[1], Pt_ARG_REGION_FLAGS, 0x100001L, 0x100001L);
    PtSetArg(&r[2], Pt_ARG_REGION_OWNER, static_cast<long>(getpid()), 0);
    PtSetArg(&r[3], Pt_ARG_REGION_OPAQUE, 0x142FEL, 0x142FEL);
    PtSetArg(&r[4], Pt_ARG_REGION_SENSE, 0x1427EL, 0x1427EL);
    PtSetArg(&r[5], Pt_ARG_AREA, &area, 0);
    PtSetArg(&r[6], Pt_ARG_REGION_PARENT, TrendParentRid, 0);
    TrendWidget = PtCreateWidget(PtRegion, Pt_NO_PARENT, 7, r);
    if (!TrendWidget) return nullptr;
    PlotParentWidget = TrendWidget;
  } else {
    // The trend is drawn on a widget covering the window's canvas, under its buttons.
    PhArea_t area{};
    PtWidgetArea(window, &area);
    const PhArea_t canvas{{0, 0}, area.size};
    PtSetArg(&a[0], Pt_ARG_AREA, &canvas, 0);
    TrendWidget = PtCreateWidget(PtRaw, window, 1, a);
    if (!TrendWidget) return nullptr;
    PlotParentWidget = window;
  }
  create_trend_popup_menu(TrendWidget);
  if (TrendPopupMenu) PtAddEventHandler(TrendWidget, Ph_EV_BUT_RELEASE, trend_menu_button_cb, TrendPopupMenu);
  PtAddEventHandler(TrendWidget,
                    Ph_EV_BUT_RELEASE | Ph_EV_BUT_PRESS | Ph_EV_PTR_MOTION | Ph_EV_BOUNDARY |
                        Ph_EV_EXPOSE | Ph_EV_DRAG | Ph_EV_TIMER,
                    trend_raw_event_cb, TrendWidget);
  // A hardcopy shows nothing, so neither this widget nor the buttons are realized then.
  if (!HardcopyOnly) PtRealizeWidget(TrendWidget);
  // Read after realizing, because a widget gets its region only then.
  TrendRid = PtWidgetRid(TrendWidget);
  PtExtentWidget(TrendWidget);
  if (EmbeddedPlot) PtSetResource(TrendWidget, Pt_ARG_REGION_HANDLE, TrendWidget, 0);
  // The switch is offered only where both states are possible: not in an online-only viewer, not
  // for a real-time-only plot and not where online operation is barred.
  const bool realtime_only = Trnd_ptr && Trnd_ptr->plot && (Trnd_ptr->plot->flags & PL_REAL_TIME_ONLY);
  if (!OnlineOnly && !realtime_only && AllowOnlineOperation) {
    OnlineOfflineButton = create_online_offline_button(PlotParentWidget, 5, 5);
    if (OnlineOfflineButton && !HardcopyOnly) PtRealizeWidget(OnlineOfflineButton);
  }
  if (FlagRightButton) {
    RightButtonMouse = create_right_button(PlotParentWidget, 60, 5);
    if (RightButtonMouse && !HardcopyOnly) PtRealizeWidget(RightButtonMouse);
  }
  // Directs the default drawing context to the region, so it needs the TrendRid read above.
  PgSetRegionCx(PgDefaultContext(), TrendRid);
  setup_trak_dial(TrendWidget);
  return TrendWidget;
}

// The first state follows OnlineOperation, so a viewer started online shows the button switched
// on.
PtWidget* create_online_offline_button(PtWidget* parent, int x, int y) {
  return picture_button(parent, "online_offline_button", x, y, OnlineOperation, online_offline_cb);
}

PtWidget* create_right_button(PtWidget* parent, int x, int y) {
  return picture_button(parent, "rightButton", x, y, 0, right_button_cb);
}

void end_rtrv_windows_at(double now) {
  if (!Trnd_ptr) return;
  set_rtrv_from_stop_val(&Trnd_ptr->rtrv, now);
  if (PlotRec* p = Trnd_ptr->plot)
    for (GraphRec* g : p->graphs) {
      if (!g) continue;
      // A graph has up to two retrievals, and either may be the trend's own, which was set above
      // and is skipped here.
      for (int h = 0; h < 2; ++h)
        if (g->rtrv[h] && g->rtrv[h] != &Trnd_ptr->rtrv) set_rtrv_from_stop_val(g->rtrv[h], now);
    }
}

PhArea_t trend_window_area(PlotRec* p) {
  PhArea_t area{};
  if (!p) return area;
  int left = 0, top = 0, right = 0, bottom = 0;
  PtFrameSize(0x73F0, 0, &left, &top, &right, &bottom);
  // A position of 0 or more from the command line wins over the one stored in the plot; a negative
  // one counts as not given.
  area.pos.x = TrendPosX >= 0 ? TrendPosX : p->x;
  area.pos.y = TrendPosY >= 0 ? TrendPosY : p->y;
  // -W and -H with -z are the window's outer size: the canvas is what the frame leaves.
  auto inner = [](int outer, int frame) {
    // An outer size of 800 with 12 for the frame leaves 788; a size smaller than the frame gives
    // 1, not a negative number turned into a huge unsigned one.
    return static_cast<unsigned short>(outer - frame > 1 ? outer - frame : 1);
  };
  area.size.w = ResizeTrend && TrendSizeW > 0 ? inner(TrendSizeW, left + right) : p->width;
  area.size.h = ResizeTrend && TrendSizeH > 0 ? inner(TrendSizeH, top + bottom) : p->height;
  // Stored back so that the plot's layout agrees with the window about to be made.
  p->x = area.pos.x;
  p->y = area.pos.y;
  p->width = area.size.w;
  p->height = area.size.h;
  p->page.size = area.size;
  // Done after the position was stored, so the plot keeps the unshifted values and only the
  // returned area is moved.
  if (!AbsPositioning) Qvset_pos_relative(&area.pos, 0);
  return area;
}

void switch_online_offline(int on) {
  if (on) {
    // Tested before OnlineOperation is set: only a real change from offline asks for the initial
    // step, not a repeated call.
    if (!OnlineOperation) InitOnlineOperation = 1;
    OnlineOperation = 1;
    // The windows must end at the present before draw_all reads, or it would fetch the old period.
    end_rtrv_windows_at(trend_now());
    end_annotation_mode();
    McStart();
    draw_all(1);
    McStop();
    // Armed after the read and the drawing, so the first period starts when they are done, however
    // long they took.
    arm_timer();
    update_popup_menu(TrendPopupMenu, 1, -1, -1, 0, -1);
  } else {
    // Comes before the read, so that the data is fetched with OnlineOperation already 0.
    stop_online_operation();
    // Online the points hold the values sampled at each tick; offline the last window shows
    // what the history holds, with the times that the annotations are edited at.
    McStart();
    draw_all(1);
    McStop();
  }
}

void stop_online_operation() {
  InitOnlineOperation = 0;
  OnlineOperation = 0;
  // A time of 0 cancels a tick that is still pending.
  if (TrendRid) PhTimerArm(TrendRid, 0);
  // Brings the button in line when the stop did not come from it. online_offline_cb compares the
  // state with OnlineOperation, already 0, so this cannot start another switch.
  if (OnlineOfflineButton) PtSetResource(OnlineOfflineButton, Pt_ARG_ONOFF_STATE, 0L, 0);
  if (Trnd_ptr && Trnd_ptr->plot) draw_plots_scrolling_controls(Trnd_ptr->plot);
  // -1 stays when there is no current graph. Otherwise the menu gets the annotation mode of the
  // current half: half 1 reads the second entry, any other value the first.
  int16_t annotate = -1;
  if (PlotRec* p = Trnd_ptr ? Trnd_ptr->plot : nullptr)
    if (p->current_graph < TREND_MAX_GRAPHS && p->graphs[p->current_graph])
      annotate = p->graphs[p->current_graph]->annotation_mode[p->current_half == 1 ? 1 : 0];
  update_popup_menu(TrendPopupMenu, 0, -1, -1, annotate, -1);
}

// Ignored in PlotUserMode. A state equal to the present one does nothing, which avoids a needless
// read of the history.
int online_offline_cb(PtWidget* widget, void*, PtCallbackInfo_t*) {
  if (PlotUserMode) return Pt_CONTINUE;
  const int state = PtGetLong(widget, Pt_ARG_ONOFF_STATE) ? 1 : 0;
  if (state != OnlineOperation) switch_online_offline(state);
  return Pt_CONTINUE;
}

// The file is opened once just to see whether it is there, so a missing format gives 0 without
// read_trend_file being called. Index 7 looks for Formats/7 under the root directory.
int chk_trend_file(int index) {
  char path[512];
  snprintf(path, sizeof path, "%s/Formats/%d", PW_Root_Dir, index);
  FILE* f = fopen(path, "r");
  if (!f) return 0;
  fclose(f);
  return read_trend_file(path) ? 1 : 0;
}

// The result is never 0, because arming the timer with 0 would stop it: 0.5 gives 1 and 99.9 gives
// 99. Converting NaN or a value too large for the integer is undefined, so NaN gives 250 and large
// rates are capped first.
unsigned long online_timer_period() {
  const double rate = OnlineUpdateRate;
  if (std::isnan(rate)) return 250;
  if (rate < 1) return 1;
  if (rate > 2147483647.0) return 2147483647UL;
  return static_cast<unsigned long>(rate);
}
